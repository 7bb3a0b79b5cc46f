// The loaders the data-base layer starts and stops, as it calls them: every
// call to a loader's Init or Uninit passes through a spy (linker wrapping)
// on its way to the loader, real or recording fake. The POI data library is
// real and not spied on: the spy reads its state through its getters at each
// loader call and when the layer asks a point's admin codes, which shows when
// the layer starts and stops it.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace navi::test {

// "name(path)" for each Init with a load record ("net_m2dl_Init(path, n)" with
// the online loader's parameter), "name" for each Uninit, followed by " +poi"
// when the POI data library was fully started at that call; cleared by
// clearLoaderLog().
const std::vector<std::string> &loaderLog();
void clearLoaderLog();

// The POI data library's state as its getters answer.
struct PoiState {
    int32_t language = -1;  // poil_GetLanguage: -1 unless fully started
    int32_t categories = 0; // poil_GetCategoryList: top-level categories, 0 without its tables
};
inline bool operator==(const PoiState &a, const PoiState &b)
{
    return a.language == b.language && a.categories == b.categories;
}
inline void PrintTo(const PoiState &s, std::ostream *os)
{
    *os << "{language " << s.language << ", categories " << s.categories << "}";
}
PoiState poiState();
// The state while the layer last asked a point's admin codes
// (dblpub_GetAdmincodes); {-1, 0} after clearLoaderLog().
PoiState poiStateAtPointCodes();

}  // namespace navi::test
