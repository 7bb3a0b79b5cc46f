// The main-road form of the turn list on sample-city routes from the planner,
// guided by the real kernel with the authored sound configuration; the
// province codes come from the real data layer reading the sample city's
// data set. Expected names are the map's own names of the route's roads
// (read from the map by name id) or the kernel's fixed texts where the map
// has none, expected phrases the configuration writer's phrase table.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Engine/data/dbl_services.h"
#include "Engine/data/m2dl_loader.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/cfg_block.h"
#include "Engine/guide/guide_route.h"
#include "Engine/guide/kernel/guide.h"
#include "Engine/guide/kernel/rsx_config.h"
#include "Engine/guide/middle/gud.h"
#include "Engine/guide/middle/gud_roads.h"
#include "Engine/guide/middle/gud_state.h"
#include "dbl_forward.h"
#include "mek_forward.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/guide/gud_c_support.h"
#include "tests/guide/guide_fixture.h"
#include "tools/configwriter/configwriter.h"
#include "tools/soundcfg/soundcfg_source.h"
#include "tools/soundcfg/soundcfg_write.h"

namespace {

namespace gt = navi::guidetest;
namespace sc = navi::soundcfg;
using navi::test::gudc::ConfigFolder;

constexpr int32_t kChinese = 0;
constexpr int32_t kEnglish = 1;

// The writer's phrase of the language.
std::string phrase(int32_t language, int32_t index)
{
    return navi::configwriter::defaultPhrases().at(static_cast<size_t>(language)).at(static_cast<size_t>(index));
}

// A planned route of at most 5 km without way points.
std::shared_ptr<tagGUIDEROUTE> shortCityRoute()
{
    for (uint32_t seed : {3u, 5u, 7u, 11u}) {
        for (const auto &r : gt::cityRoutes(6, seed, 0)) {
            int64_t length = 0;
            for (int32_t i = 0; r != nullptr && i < r->nRoadCount; ++i) length += r->stMem.pstRoads[i].usLength;
            if (r != nullptr && length > 0 && length <= GUD_MAIN_ROAD_METRES) return r;
        }
    }
    return nullptr;
}

class MainRoadCity : public ::testing::Test {
protected:
    void SetUp() override
    {
        cross_ = gt::cityCrossRoute();
        if (cross_ == nullptr) GTEST_SKIP() << "no sample city in this build tree";
        ASSERT_TRUE(config_.ok());
        // The province codes are read from the map path: the sample city.
        const std::string city = NAVI_CITY_DATA;
        const std::u16string units(city.begin(), city.end());
        Gstrlcpy(g_stCFGConfig.stText.szMapPath, reinterpret_cast<const GCHAR *>(units.c_str()), GMAX_PATH);
        navi::fake::reset();
        std::memset(&g_stguidance, 0, sizeof g_stguidance);
        ASSERT_EQ(GUD_Startup(), 0);
    }
    void TearDown() override
    {
        if (cross_ == nullptr) return;
        GUD_FreeManeuverText();
        gud_FreeMainRoadCache(nullptr);
        guide_StopGuide();
        guide_Uninit();
        std::memset(g_stguidance.astSlots, 0, sizeof(g_stguidance.astSlots));
        GUD_Cleanup();
        navi::fake::reset();
    }
    // Sets the language, then starts the kernel on route with the authored
    // sound configuration.
    void guide(tagGUIDEROUTE *route, int32_t language)
    {
        GUD_FreeManeuverText();
        ConfigFolder::setLanguage(language);
        guide_StopGuide();
        guide_Uninit();
        ASSERT_EQ(guide_Init(nullptr), GUIDE_OK);
        ASSERT_EQ(guide_SetParam(GUIDE_PARAM_LANGUAGE, language), GUIDE_OK);
        sc::Source src;
        std::string error;
        ASSERT_TRUE(sc::loadSource(NAVI_SOUND_SOURCE, &src, &error)) << error;
        const std::vector<uint8_t> bytes = sc::write(src.model(false));
        ASSERT_EQ(RouteSouEx_ParseSoundCfig(bytes.data(), static_cast<uint32_t>(bytes.size()), 0), 1);
        ASSERT_EQ(guide_StartGuide(route), GUIDE_OK);
    }
    // The map's names of the route's roads, by road index ("" for none).
    static std::vector<std::string> mapNames(const tagGUIDEROUTE &route)
    {
        std::vector<std::string> out;
        void *handle = dbl_m2dl_CreateAssociationID();
        EXPECT_NE(handle, nullptr);
        for (int32_t i = 0; i < route.nRoadCount; ++i) {
            const tagGUIDEROAD &road = route.stMem.pstRoads[i];
            GCHAR text[256] = {0};
            tagGVAEOBJECTID id = road.stKey;
            id.u8LayerID = GUIDE_ROAD_LAYER;
            id.unObjectID = static_cast<uint32_t>(road.nNameWord);
            if (handle == nullptr || road.nNameWord == 0 || m2dl_GetName(handle, &id, 255, text) != 0) text[0] = 0;
            text[GUIDE_NAME_UNITS] = 0;
            out.push_back(gt::utf8(text));
        }
        if (handle != nullptr) dbl_m2dl_ReleaseAssociationID(handle);
        return out;
    }
    static int64_t lengthOf(const tagGUIDEROUTE &route)
    {
        int64_t length = 0;
        for (int32_t i = 0; i < route.nRoadCount; ++i) length += route.stMem.pstRoads[i].usLength;
        return length;
    }

    // Checks the main-road form of the cross-city route in language.
    void checkMainRoadForm(int32_t language);

    ConfigFolder config_;
    std::shared_ptr<tagGUIDEROUTE> cross_;
};

void MainRoadCity::checkMainRoadForm(int32_t language)
{
    SCOPED_TRACE(language == kEnglish ? "English" : "Chinese");
    const tagGUIDEROUTE &route = *cross_;
    ASSERT_EQ(route.nPointCount, 2);
    const std::vector<std::string> names = mapNames(route);
    // Record 0 is the start, record k carries road k - 1.
    // The kernel's records carry its fixed texts where the map has no name.
    const std::string unknownRoad = language == kEnglish ? "No Defined Road" : "未知道路";
    const std::string start = language == kEnglish ? "Start" : "出发地";
    auto recordName = [&](uint32_t record) {
        const std::string n = record >= 1 && record <= names.size() ? names[record - 1] : std::string();
        return n.empty() ? unknownRoad : n;
    };
    guide(cross_.get(), language);

    tagGMANEUVERTEXTLIST list{};
    int32_t main = -1;
    ASSERT_EQ(GUD_GetManeuverTextList(nullptr, &list, &main), GUD_OK);
    ASSERT_EQ(main, 1);
    ASSERT_GE(list.ulCount, 4u);  // start, its second entry, at least one more main road, destination
    const tagGMANEUVERTEXT *items = list.pstItems;
    const uint32_t last = list.ulCount - 1;

    // The start entry carries the start record's text; the destination its road's name.
    EXPECT_EQ(items[0].ulRecord, 0u);
    EXPECT_EQ(gt::utf8(items[0].szText), start);
    EXPECT_EQ(gt::utf8(items[last].szText), recordName(static_cast<uint32_t>(route.nRoadCount)));

    // The start's second entry: towards the first main road, or on along
    // the start road when that is the first main road.
    const std::string sep = language == kEnglish ? " " : "";
    const std::string second = gt::utf8(items[1].szText);
    const std::string towards = phrase(language, 41) + sep + phrase(language, 56) + sep + phrase(language, 63) + sep;
    uint32_t firstMain = 2;
    if (second.rfind(towards, 0) == 0) {
        EXPECT_EQ(second, towards + recordName(items[2].ulRecord));
    } else {
        EXPECT_EQ(second, phrase(language, 41) + sep + recordName(1) + sep + phrase(language, 64));
        firstMain = 1;
    }
    // Entries 2 to last - 1 are main roads; entry 1 is one too when it covers the first.
    const uint32_t mainRoads = last - 2 + (firstMain == 1 ? 1u : 0u);
    EXPECT_GE(mainRoads, 2u) << "a classification has at least two main roads";

    // Every main road after the start is named after its road in the map,
    // they follow the route in order, and each one's turn-list entries lie
    // on its own stretch.
    std::set<std::string> mainNames;
    uint32_t previous = items[1].ulRecord;
    for (uint32_t i = 2; i < last; ++i) {
        const tagGMANEUVERTEXT &e = items[i];
        SCOPED_TRACE(i);
        EXPECT_GT(e.ulRecord, previous);
        previous = e.ulRecord;
        EXPECT_EQ(gt::utf8(e.szText), recordName(e.ulRecord));
        EXPECT_GT(e.lDistance, 0);
        mainNames.insert(gt::utf8(e.szText));
        const uint32_t end = i + 1 < last ? items[i + 1].ulRecord : static_cast<uint32_t>(route.nRoadCount) + 1;
        for (uint32_t k = 0; k < e.ulSubCount; ++k) {
            EXPECT_GE(e.pstSub[k].ulRecord, e.ulRecord);
            EXPECT_LT(e.pstSub[k].ulRecord, end);
        }
    }
    if (firstMain == 1) mainNames.insert(recordName(1));  // the start road is the first main road
    ASSERT_FALSE(mainNames.empty());

    // A road of one name that alone carries a fifth of the route (more than
    // the largest share any class needs, 18 %) is one of the main roads.
    const int64_t total = lengthOf(route);
    int32_t heavy = 0;
    for (size_t k = 0; k < names.size();) {
        size_t j = k;
        int64_t run = 0;
        for (; j < names.size() && names[j] == names[k]; ++j) run += route.stMem.pstRoads[j].usLength;
        if (!names[k].empty() && run * 5 >= total) {
            ++heavy;
            EXPECT_EQ(mainNames.count(names[k]), 1u) << names[k] << " carries " << run << " of " << total << " m";
        }
        k = j;
    }
    EXPECT_GT(heavy, 0) << "the cross-city route has no road of a fifth of its length";
}

TEST_F(MainRoadCity, CrossCityRouteGetsTheMainRoadFormInBothLanguages)
{
    ASSERT_GT(lengthOf(*cross_), GUD_MAIN_ROAD_METRES);
    // The data layer itself answers the classification's code look-up: both
    // ends lie in the sample city, built under code 370200.
    for (const tagGUIDEROUTEPOINT &p : {cross_->astPoint[0], cross_->astPoint[cross_->nPointCount - 1]}) {
        const tagGCOORD at = {p.nX, p.nY};
        tagDBADCODEREQUEST request{};
        request.lLevel = 3;
        ASSERT_GT(MEK_DAT_GetAdmincode(CFG_GetMapPath(), &at, &request), 0);
        ASSERT_NE(request.pstCodes, nullptr);
        EXPECT_EQ(request.pstCodes[0].lAdminCode, 370200);
    }
    // Listed in the guidance slots as the application lists its routes.
    ASSERT_EQ(GUD_AddGuideRoute(cross_.get()), 0);
    checkMainRoadForm(kEnglish);
    checkMainRoadForm(kChinese);
    // The classification is kept: the listed handle finds the same entry.
    tagGUDROADDATA data{};
    ASSERT_EQ(gud_ReadRoadData(cross_.get(), GUD_READ_ROADS, &data), GUD_OK);
    const int32_t entry = GUD_GetMainRoadIndex(cross_.get(), &data);
    EXPECT_GE(entry, 0);
    EXPECT_EQ(GUD_GetMainRoadIndex(nullptr, &data), entry);
    gud_ReleaseRoadData(&data);
}

// The turn list of the guided route (null handle) does not depend on the
// route being listed in the guidance slots.
TEST_F(MainRoadCity, GuidedRouteOutsideTheSlotsGetsTheMainRoadForm)
{
    ASSERT_EQ(GUD_IsValidateRouteHandle(cross_.get()), 0);
    checkMainRoadForm(kEnglish);
}

TEST_F(MainRoadCity, RouteOfAtMostFiveKilometresGetsThePlainForm)
{
    const std::shared_ptr<tagGUIDEROUTE> route = shortCityRoute();
    ASSERT_NE(route, nullptr) << "no sample-city route of at most 5 km";
    ASSERT_EQ(GUD_AddGuideRoute(route.get()), 0);
    for (int32_t language : {kEnglish, kChinese}) {
        guide(route.get(), language);
        ASSERT_LE(route->stGuideWork.anStat[GUIDE_STAT_TOTAL], GUD_MAIN_ROAD_METRES);
        tagGMANEUVERTEXTLIST list{};
        int32_t main = -1;
        ASSERT_EQ(GUD_GetManeuverTextList(route.get(), &list, &main), GUD_OK);
        EXPECT_EQ(main, 0);
        ASSERT_GT(list.ulCount, 0u);
        for (uint32_t i = 0; i < list.ulCount; ++i) EXPECT_EQ(list.pstItems[i].ulSubCount, 0u) << i;
    }
    tagGUDROADDATA data{};
    ASSERT_EQ(gud_ReadRoadData(route.get(), GUD_READ_ROADS, &data), GUD_OK);
    EXPECT_EQ(GUD_GetMainRoadIndex(route.get(), &data), -1);
    gud_ReleaseRoadData(&data);
}

}  // namespace
