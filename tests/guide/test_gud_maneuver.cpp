// The next-maneuver panel and the turn list on sample-city routes from the
// planner (two way points), driven with car records, in English and
// Chinese; the next maneuvers with their minutes. Expected values are read
// from the kernel separately (its next-maneuver block, statistics and route
// list records) and from the route's own roads.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Engine/frame/config/gstr_language.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/guide/guide_route.h"
#include "Engine/guide/kernel/guide.h"
#include "Engine/guide/kernel/routemap.h"
#include "Engine/guide/kernel/rsx_config.h"
#include "Engine/guide/middle/gud.h"
#include "Engine/guide/middle/gud_state.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/guide/gud_c_support.h"
#include "tests/guide/guide_fixture.h"
#include "tools/soundcfg/soundcfg_source.h"
#include "tools/soundcfg/soundcfg_write.h"

namespace {

namespace gt = navi::guidetest;
namespace sc = navi::soundcfg;
using navi::test::gudc::ConfigFolder;
using navi::test::gudc::u16;

// A planned route of at most 5 km (the plain form) with two way points. Its
// length is that of its roads: the kernel's statistics are filled only when
// guidance starts.
std::shared_ptr<tagGUIDEROUTE> plainCityRoute()
{
    for (uint32_t seed : {3u, 5u, 7u, 11u, 13u, 17u}) {
        for (const auto &r : gt::cityRoutes(4, seed, 2)) {
            int64_t length = 0;
            for (int32_t i = 0; r != nullptr && i < r->nRoadCount; ++i) length += r->stMem.pstRoads[i].usLength;
            if (r != nullptr && r->nPointCount == 4 && length <= GUD_MAIN_ROAD_METRES) return r;
        }
    }
    return nullptr;
}

class CityPanels : public ::testing::Test {
protected:
    void SetUp() override
    {
        route_ = plainCityRoute();
        if (route_ == nullptr) GTEST_SKIP() << "no sample city in this build tree";
        ASSERT_TRUE(config_.ok());
        navi::fake::reset();
        std::memset(&g_stguidance, 0, sizeof g_stguidance);
        GUD_FreeTurnIconMem();
    }
    // Sets the language (the configuration's language change reaches the
    // kernel, so it comes first), then starts the kernel on the route.
    void start(int32_t l)
    {
        ConfigFolder::setLanguage(l);
        guide_StopGuide();
        guide_Uninit();
        ASSERT_EQ(guide_Init(nullptr), GUIDE_OK);
        ASSERT_EQ(guide_SetParam(GUIDE_PARAM_LANGUAGE, l == 1 ? 1 : 0), GUIDE_OK);
        // The authored configuration: its turn pictures are the ones the
        // turn list looks for (the destination picture 6).
        sc::Source src;
        std::string error;
        ASSERT_TRUE(sc::loadSource(NAVI_SOUND_SOURCE, &src, &error)) << error;
        const std::vector<uint8_t> bytes = sc::write(src.model(false));
        ASSERT_EQ(RouteSouEx_ParseSoundCfig(bytes.data(), static_cast<uint32_t>(bytes.size()), 0), 1);
        ASSERT_EQ(guide_StartGuide(route_.get()), GUIDE_OK);
    }
    void TearDown() override
    {
        if (route_ == nullptr) return;
        GUD_FreeManeuverText();
        guide_StopGuide();
        guide_Uninit();
        navi::fake::reset();
    }
    // Drives to about metres along the route (noise-free records).
    void driveTo(double metres)
    {
        gt::CarWalk walk(*route_, 50.0, 200, 0.0, 1);
        gt::CarStep s;
        while (walk.next(&s) && s.along < metres) {
            tagVMCARLOC car = s.loc;
            (void)guide_SetLocInfo(s.time, &car, nullptr, s.intermediate);
        }
    }
    // The kernel's route list records of the route.
    std::vector<tagVMROUTELISTREC> records()
    {
        tagVMROUTELISTREC *recs = nullptr;
        const int32_t n = MEK_GUIDE_GetStaticRoadList(route_.get(), &recs);
        return n > 0 && recs != nullptr ? std::vector<tagVMROUTELISTREC>(recs, recs + n)
                                        : std::vector<tagVMROUTELISTREC>{};
    }
    std::vector<tagGMANEUVERTEXT> turnList()
    {
        tagGMANEUVERTEXTLIST l{};
        int32_t main = -1;
        EXPECT_EQ(GUD_GetManeuverTextList(nullptr, &l, &main), GUD_OK);
        EXPECT_EQ(main, 0);
        return std::vector<tagGMANEUVERTEXT>(l.pstItems, l.pstItems + l.ulCount);
    }

    ConfigFolder config_;
    std::shared_ptr<tagGUIDEROUTE> route_;
};

TEST_F(CityPanels, NextManeuverAgreesWithTheKernel)
{
    start(1);
    const double total = route_->stGuideWork.anStat[GUIDE_STAT_TOTAL];
    ASSERT_GT(total, 0);
    int32_t checked = 0;
    for (int32_t l : {1, 0})
    for (double at : {total * 0.15, total * 0.4, total * 0.7}) {
        if (at == total * 0.15) start(l);
        driveTo(at);
        tagGMANEUVERINFO *m = nullptr;
        ASSERT_EQ(GUD_GetManeuverInfo(&m), GUD_OK);
        ASSERT_EQ(m, &g_stguidance.stManeuver);
        // The kernel's own view, read separately.
        tagVMNAVIINFO navi{};
        tagVMMANEUVERITEM first{};
        ASSERT_GE(MEK_GUIDE_GetManeuvers(1, 0, &first, &navi), 1);
        tagGUIDESTATREC stat{};
        ASSERT_EQ(MEK_GUIDE_GetPathStatisticInfo(nullptr, 1, &stat), GUIDE_OK);
        EXPECT_EQ(m->lDistance, navi.nToManeuver);
        EXPECT_EQ(m->lRemainDistance, navi.nRemain);
        EXPECT_EQ(m->lMinutes, GUD_Second2Minute(navi.nTime));
        EXPECT_EQ(m->lRemainMinutes, GUD_Second2Minute(stat.anStat[GUIDE_STAT_REMAIN_TIME]));
        EXPECT_EQ(m->ulTurnKind, first.unPicture);
        EXPECT_EQ(u16(m->szRoadName), navi.pszCurName != nullptr ? u16(navi.pszCurName) : u16(gud_String(GSTR_NO_NAME)));
        // The next-turn text of an ordinary road: the name the car turns onto.
        tagVMCURCARINFO car{};
        ASSERT_EQ(MEK_GUIDE_GetCurCarInfo(&car), GUIDE_OK);
        const auto recs = records();
        ASSERT_LT(car.nRoad + 1, static_cast<int32_t>(recs.size()));
        const tagVMROUTELISTREC &r = recs[static_cast<size_t>(car.nRoad + 1)];
        const bool ordinary = (r.ucNextKind == 1 || r.ucNextKind == 5 || r.ucNextKind == 7 || r.ucNextKind == 15) &&
                              r.nCode < 86 && (r.unImage & 0x7FFFFFFFu) != 6 && r.nRecord != 1 &&
                              (r.unImage & 0x7FFFFFFFu) != 11;
        if (ordinary && r.pszNextName != nullptr && r.pszNextName[0] != 0) {
            EXPECT_EQ(u16(m->szNextName), u16(r.pszNextName)) << "at " << at << " language " << l;
            ++checked;
        }
        EXPECT_NE(m->szNextName[0], 0);
    }
    EXPECT_GE(checked, 2);
}

TEST_F(CityPanels, TurnListNamesTheRoadsAndNumbersTheWayPoints)
{
    for (int32_t l : {1, 0}) {
        start(l);
        driveTo(200);
        const auto items = turnList();
        const auto recs = records();
        ASSERT_GE(items.size(), 7u);
        // Names of the route's roads as the records give them.
        std::set<std::u16string> names;
        for (const auto &r : recs) {
            if (r.pszName != nullptr) names.insert(u16(r.pszName));
            if (r.pszNextName != nullptr) names.insert(u16(r.pszNextName));
        }
        int32_t spans = 0;
        int32_t wayPoints = 0;
        for (size_t i = 0; i < items.size(); ++i) {
            const std::u16string text = u16(items[i].szText);
            ASSERT_FALSE(text.empty());
            // Every [c] span is the name of a route road.
            for (size_t at = text.find(u"[c]"); at != std::u16string::npos; at = text.find(u"[c]", at + 3)) {
                const size_t end = text.find(u"[c]", at + 3);
                ASSERT_NE(end, std::u16string::npos) << "unclosed span";
                std::u16string name = text.substr(at + 3, end - at - 3);
                if (l == 1 && !name.empty() && name[0] == u' ') name.erase(0, 1);
                EXPECT_TRUE(names.count(name) == 1) << "entry " << i;
                ++spans;
                at = end;
            }
            const std::u16string wp = l == 1 ? u"Waypoint " : u"途经点";
            for (int32_t k = 1; k <= 2; ++k) {
                if (text.find(wp + static_cast<char16_t>(u'0' + k) + u"[n]") == std::u16string::npos) continue;
                ++wayPoints;
                // The way point's entry shows kind 17; the next one its name.
                EXPECT_EQ(items[i].ulTurnKind & ~GUD_TURN_SIDE_BIT, static_cast<uint32_t>(GUD_TURN_BEFORE_POINT));
                ASSERT_LT(i + 1, items.size());
                EXPECT_EQ(items[i + 1].ulRecord, items[i].ulRecord);
            }
        }
        EXPECT_GE(spans, 2);
        EXPECT_EQ(wayPoints, 2);
        // The last two entries: the destination's entry (kind 17) and its name.
        EXPECT_EQ(items[items.size() - 2].ulTurnKind & ~GUD_TURN_SIDE_BIT, static_cast<uint32_t>(GUD_TURN_BEFORE_POINT));
        EXPECT_EQ(items.back().ulTurnKind & ~GUD_TURN_SIDE_BIT, static_cast<uint32_t>(GUD_TURN_DESTINATION));
        // Entry distances add up to the route: every record's length counted once.
        int64_t sum = 0;
        for (const auto &e : items) sum += e.lDistance;
        EXPECT_LE(sum, route_->stGuideWork.anStat[GUIDE_STAT_TOTAL]);
        EXPECT_GT(sum, route_->stGuideWork.anStat[GUIDE_STAT_TOTAL] / 2);
        // The next maneuver is marked once (twice when it is a way point).
        int32_t next = 0;
        for (const auto &e : items) next += (e.lFlags & GUD_FLAG_NEXT) != 0 ? 1 : 0;
        EXPECT_GE(next, 1);
        EXPECT_LE(next, 2);  // a way point's entry and its name share the record
        GUD_FreeManeuverText();
    }
}

TEST_F(CityPanels, NextManeuversGetMinutes)
{
    start(1);
    driveTo(100);
    tagVMMANEUVERITEM raw[3] = {};
    tagVMNAVIINFO navi{};
    const int32_t n = MEK_GUIDE_GetManeuvers(3, 0, raw, &navi);
    ASSERT_GE(n, 1);
    for (int32_t count : {5, -1, 0, 3}) {
        tagGMANEUVERINFO items[3];
        int32_t filled = -1;
        ASSERT_EQ(GUD_GetMultiManeuverInfo(items, count, 0, &filled), GUD_OK) << count;
        EXPECT_EQ(filled, n);
        for (int32_t i = 0; i < filled; ++i) {
            EXPECT_EQ(items[i].lDistance, raw[i].nDistance);
            EXPECT_EQ(items[i].lMinutes, GUD_Second2Minute(raw[i].nTime));
            EXPECT_EQ(items[i].lRemainMinutes, GUD_Second2Minute(raw[i].nAfterTime));
            EXPECT_EQ(items[i].lRemainDistance, raw[i].nAfterDis);
            EXPECT_EQ(u16(items[i].szNextName), u16(raw[i].szNextName));
        }
    }
    tagGMANEUVERINFO one[1];
    int32_t filled = 0;
    ASSERT_EQ(GUD_GetMultiManeuverInfo(one, 1, 0, &filled), GUD_OK);
    EXPECT_EQ(filled, 1);
    EXPECT_EQ(GUD_GetMultiManeuverInfo(nullptr, 3, 0, &filled), GUD_ERR_ARGUMENT);
    EXPECT_EQ(GUD_GetMultiManeuverInfo(one, 3, 0, nullptr), GUD_ERR_ARGUMENT);
}

TEST_F(CityPanels, NothingGuided)
{
    start(1);
    guide_StopGuide();
    tagGMANEUVERINFO *m = nullptr;
    EXPECT_EQ(GUD_GetManeuverInfo(&m), GUD_ERR_NOT_GUIDING);
    EXPECT_EQ(GUD_GetManeuverInfo(nullptr), GUD_ERR_ARGUMENT);
    tagGMANEUVERINFO items[3];
    int32_t filled = 9;
    EXPECT_EQ(GUD_GetMultiManeuverInfo(items, 3, 0, &filled), GUD_ERR_NOT_GUIDING);
    EXPECT_EQ(filled, 0);
    tagGHIGHWAYMANEUVERINFO *h = nullptr;
    EXPECT_EQ(GUD_GetHighwayManeuverInfo(&h), GUD_ERR_NOT_GUIDING);
    EXPECT_EQ(GUD_GetHighwayManeuverInfo(nullptr), GUD_ERR_ARGUMENT);
}

}  // namespace
