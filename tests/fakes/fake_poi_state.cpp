// The POI search state (its current result record, scripted by a test), for
// programs without the real POI search: zeroed at each fake reset. Kept
// apart so that this object is linked only when nothing else defines it.
#include "Engine/poi/poi_services.h"
#include "tests/fakes/fake_recorder.h"

namespace {
tagGPOISEARCHSTATE s_stPoiSearch;
const bool s_registered = navi::fake::onReset([] {
    s_stPoiSearch = tagGPOISEARCHSTATE{};
    g_pstPoiSearch = &s_stPoiSearch;
});
}  // namespace

tagGPOISEARCHSTATE *g_pstPoiSearch = &s_stPoiSearch;
