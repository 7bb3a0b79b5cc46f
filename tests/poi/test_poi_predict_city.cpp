// The input prediction on the sample city of the build tree's data set
// (build/<preset>/navi-data): typing a street's name followed by "-" in the
// crossing search offers the first words of the roads that cross it. The
// truth is the city builder's road file itself, read by the same reader the
// data set's writer used, with the crossings found in it (each crossing is
// stored with the first of its two roads).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Engine/poi/poi_kernel.h"
#include "Engine/poi/poi_se_nextchar.h"
#include "Engine/poi/poi_se_predict.h"
#include "Engine/poi/poi_se_search.h"
#include "Engine/poi/poi_se_state.h"
#include "Engine/poi/poil.h"
#include "tools/poibuild/poibuild_dataset.h"
#include "tools/poibuild/poibuild_source.h"

namespace {

namespace fs = std::filesystem;
namespace pb = navi::poibuild;

constexpr int32_t kSampleCity = 370200;

bool asciiWord(const std::string &w)
{
    if (w.empty() || w.size() > POI_PRED_WORD_UNITS || !std::isupper(static_cast<unsigned char>(w[0]))) return false;
    return std::all_of(w.begin(), w.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

bool asciiText(const std::string &s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string firstWord(const std::string &name)
{
    const size_t end = name.find_first_of(" ()");
    return name.substr(0, end);
}

std::string lower(std::string s)
{
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

TEST(PoiPredictCity, StreetWithHyphenOffersTheRoadsThatCrossIt)
{
    const fs::path data = NAVI_DATA;
    if (!fs::exists(data / "data" / "chn" / "overall" / "poi" / "poistat.dat"))
        GTEST_SKIP() << "no POI data set at " << data;
    pb::SourceCity city;
    std::string error;
    ASSERT_TRUE(pb::readCityRoads(NAVI_SAMPLE_ROADS, &city, &error)) << error;
    if (city.crossings.empty()) city.crossings = pb::findCrossings(city.roads);
    ASSERT_FALSE(city.crossings.empty());

    // The street: the one with the most crossings stored with it whose name
    // and crossing roads' first words are plain ASCII words, and whose name
    // no other road's name holds.
    std::map<uint32_t, std::vector<uint32_t>> others;
    for (const pb::SourceCrossing &c : city.crossings) others[c.roadA].push_back(c.roadB);
    uint32_t street = UINT32_MAX;
    size_t best = 0;
    for (const auto &[road, list] : others) {
        const std::string name = city.roads[road].nameEn;
        if (name.empty() || !asciiText(name) || name.size() > 40 || list.size() <= best) continue;
        bool plain = true;
        for (uint32_t o : list) plain = plain && asciiWord(firstWord(city.roads[o].nameEn));
        for (size_t r = 0; r < city.roads.size() && plain; ++r)
            if (r != road && lower(city.roads[r].nameEn).find(lower(name)) != std::string::npos) plain = false;
        if (!plain) continue;
        street = road;
        best = list.size();
    }
    ASSERT_NE(street, UINT32_MAX) << "no street fits";
    ASSERT_GE(best, 2u);
    std::map<std::u16string, int32_t> want;
    int32_t wantTotal = 0;
    for (uint32_t o : others[street]) {
        const std::string w = firstWord(city.roads[o].nameEn);
        ++want[std::u16string(w.begin(), w.end())];
        ++wantTotal;
    }

    const std::string root = pb::dataRoot(data.string());
    tagPOILINITPARAM p{};
    for (size_t i = 0; i < root.size() && i + 1 < POIL_PATH_UNITS; ++i) p.szRootPath[i] = static_cast<GCHAR>(root[i]);
    p.lLanguage = POIL_LANG_SIMPLIFIED;
    ASSERT_GT(poil_Init(&p), 0);
    ASSERT_EQ(poi_Init(), 0);
    ASSERT_EQ(poi_SetParam(POI_PARAM_LANGUAGE, POI_LANG_ENGLISH), 0);

    const std::string keyword = lower(city.roads[street].nameEn) + "-";
    std::vector<GCHAR> text(keyword.begin(), keyword.end());
    text.push_back(0);
    tagVMSEARCHCONDITION c{};
    c.lKind = POI_KIND_NAME;
    c.lSubKind = POI_SUB_CROSSING;
    c.lAdminCode = kSampleCity;
    c.pszKeyword = text.data();
    int32_t count = 0;
    void *set = nullptr;
    const int32_t total = poi_GetNextEngCharSet(&c, &count, &set);
    std::map<std::u16string, int32_t> got;
    for (int32_t i = 0; i < count && set != nullptr; ++i) {
        const tagVMNEXTWORD &w = static_cast<const tagVMNEXTWORD *>(set)[i];
        std::u16string s;
        for (const GCHAR *u = w.szWord; *u != 0; ++u) s.push_back(static_cast<char16_t>(*u));
        got[s] += w.lCount;
    }
    std::printf("street \"%s\": %d crossings stored with it, %zu distinct first words\n",
                city.roads[street].nameEn.c_str(), wantTotal, want.size());
    EXPECT_EQ(got, want) << "street " << city.roads[street].nameEn;
    EXPECT_EQ(total, wantTotal);

    poi_Uninit();
    poil_Uninit();
}

}  // namespace
