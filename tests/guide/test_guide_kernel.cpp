// The guidance kernel's life cycle, parameters, fixed texts, deviation
// parameters and the position tick's own steps (recording the car, the
// recalculation clock, the speed model), against the numbers of the
// parameter table and the tick's rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Engine/data/roadcodes.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/guide/kernel/guide.h"
#include "Engine/guide/kernel/guide_query.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/guide/guide_fixture.h"

namespace {

namespace gt = navi::guidetest;
namespace rc = navi::roadcodes;
namespace mc = navi::maneuvercodes;

using navi::guidetest::utf8;

class GuideKernel : public ::testing::Test {
protected:
    void SetUp() override
    {
        navi::fake::reset();
        tagGINITPATHS paths{};
        Gutf8towcs(paths.szPath[GINITPATH_RES], GMAX_PATH - 1, "/res/");
        ASSERT_EQ(guide_Init(&paths), GUIDE_OK);
    }
    void TearDown() override
    {
        guide_StopGuide();
        guide_Uninit();
    }
    // A straight two-road route east, guided.
    gt::RoutePtr startStraight(uint8_t cls = rc::kClassPrimary)
    {
        gt::RouteSpec spec;
        gt::RoadSpec a;
        a.points = gt::line(gt::kOrigin, 11, 20.0, 0.0);
        a.cls = cls;
        gt::RoadSpec b;
        b.points = gt::line(a.points.back(), 11, 20.0, 0.0);
        b.cls = cls;
        spec.roads = {a, b};
        gt::RoutePtr route = gt::buildRoute(spec);
        if (route != nullptr) guide_StartGuide(route.get());
        return route;
    }
    // A full tick with the car on the route's first road at speed km/h.
    int32_t tick(uint32_t time, float kmh, int32_t intermediate = 0)
    {
        tagVMCARLOC car{};
        car.bValid = 1;
        const tagGPOINT p = gt::offset(gt::kOrigin, 60.0, 0.0);
        car.x = p.x;
        car.y = p.y;
        car.fHeading = 0.0f;
        car.fSpeed = kmh;
        return guide_SetLocInfo(time, &car, nullptr, intermediate);
    }
};

// The four records and the work buffer lie in one arena in the table's
// order, the work buffer (41,984 bytes) last; the defaults are the table's.
TEST_F(GuideKernel, ArenaOrderAndDefaults)
{
    const auto *base = g_pu8guideBuf;
    ASSERT_NE(base, nullptr);
    const auto at = [&](const void *p) { return static_cast<const uint8_t *>(p) - base; };
    EXPECT_EQ(at(g_pstGuideInfo), 0);
    EXPECT_GE(at(g_pstGuideDataEx), static_cast<ptrdiff_t>(sizeof(tagVMGUIDEINFO)));
    EXPECT_GE(at(g_pstGuideState), at(g_pstGuideDataEx) + static_cast<ptrdiff_t>(sizeof(tagVMGUIDEDATAEX)));
    EXPECT_GE(at(g_pstGuideParam), at(g_pstGuideState) + static_cast<ptrdiff_t>(sizeof(tagVMGUIDESTATE)));
    EXPECT_GE(at(g_pstGuideDataEx->pucWork), at(g_pstGuideParam) + static_cast<ptrdiff_t>(sizeof(tagVMGUIDEPARAM)));
    // The whole work buffer is writable inside the arena (ASan checks it).
    std::memset(g_pstGuideDataEx->pucWork, 0xA5, GUIDE_WORK_BUFFER_BYTES);
    EXPECT_EQ(g_pstGuideInfo->stZoom.nRoad, -1);
    EXPECT_EQ(g_pstGuideDataEx->pstRoute, nullptr);

    struct Default {
        int32_t id;
        int32_t value;
    };
    const Default defaults[] = {
        {GUIDE_PARAM_ZOOM_SIZE, 390 | 390 << 16}, {GUIDE_PARAM_ZOOM_PERMITTED, 1}, {GUIDE_PARAM_ZOOM_SHOWN, 0},
        {GUIDE_PARAM_HIGHWAY_LIMIT, 120}, {GUIDE_PARAM_OTHER_LIMIT, 80}, {GUIDE_PARAM_OVERSPEED_ON, 1},
        {GUIDE_PARAM_PROMPT_FREQ, 1}, {8, 1}, {12, 1}, {GUIDE_PARAM_BRANCH_ROADS, 1}, {GUIDE_PARAM_VALUE14, 500},
        {GUIDE_PARAM_POST_KINDS, 7}, {GUIDE_PARAM_FLAG16, 1}, {GUIDE_PARAM_BRANCH_WINDOW, 10000},
        {GUIDE_PARAM_BRANCH_DISTANCE, 2000}, {GUIDE_PARAM_FLAG19, 0}, {GUIDE_PARAM_LANGUAGE, 0},
        {GUIDE_PARAM_ZOOM_DIST1, 510}, {GUIDE_PARAM_ZOOM_DIST2, 310}, {GUIDE_PARAM_ZOOM_DIST3, 210},
        {GUIDE_PARAM_VALUE25, 80}, {GUIDE_PARAM_VALUE26, 0},
        // Set-only and refused ids read 0.
        {GUIDE_PARAM_SECOND_SIZE, 0}, {GUIDE_PARAM_REFUSED, 0}, {GUIDE_PARAM_PALETTE, 0}, {28, 0}, {-1, 0},
    };
    for (const Default &d : defaults) EXPECT_EQ(guide_GetParam(d.id), d.value) << "id " << d.id;
    EXPECT_EQ(g_pstGuideParam->nDeviateLevels, 4);
    EXPECT_EQ(g_pstGuideParam->nWideSearch, 300);
    EXPECT_EQ(g_pstGuideParam->nOnRoute, 40);
    EXPECT_EQ(g_pstGuideParam->nMissCount, 15);
    EXPECT_EQ(g_pstGuideParam->nRadiusMargin, 5);
    EXPECT_EQ(g_pstGuideParam->nFarDistance, 200);
    EXPECT_EQ(g_pstGuideParam->nSecondWidth, 100);
    EXPECT_EQ(g_pstGuideParam->nSecondHeight, 100);
    // The sound configuration was read from the resource path.
    EXPECT_EQ(std::string(g_scResPath), "/res/");
    EXPECT_NE(g_pstGuideSouConfig, nullptr);
}

// Setting parameters: what is stored, what is refused and ignored, and the
// side effects the table gives.
TEST_F(GuideKernel, SetParamTable)
{
    struct Case {
        int32_t id;
        int32_t value;
        int32_t result;
        int32_t read;  // guide_GetParam(id) afterwards
    };
    const Case cases[] = {
        {GUIDE_PARAM_REFUSED, 5, GUIDE_FAIL, 0},
        {28, 5, GUIDE_FAIL, 0},
        {-1, 5, GUIDE_FAIL, 0},
        {GUIDE_PARAM_ZOOM_DIST1, 0, GUIDE_OK, 510},    // 0 or less ignored
        {GUIDE_PARAM_ZOOM_DIST2, -7, GUIDE_OK, 310},
        {GUIDE_PARAM_ZOOM_DIST3, 99, GUIDE_OK, 99},
        {GUIDE_PARAM_VALUE25, 0, GUIDE_OK, 80},
        {GUIDE_PARAM_VALUE25, 81, GUIDE_OK, 81},
        {GUIDE_PARAM_HIGHWAY_LIMIT, 110, GUIDE_OK, 110},
        {GUIDE_PARAM_OTHER_LIMIT, 0x10050, GUIDE_OK, 0x50},  // a 16-bit value
        {9, 0, GUIDE_OK, 0},                               // ids 8-12: one bit each
        {9, 1, GUIDE_OK, 1},
        {10, 2, GUIDE_OK, 0},                              // any value but 1 clears
        {GUIDE_PARAM_SECOND_SIZE, 640 | 480 << 16, GUIDE_OK, 0},
        {GUIDE_PARAM_PALETTE, 3, GUIDE_OK, 0},
        {GUIDE_PARAM_VALUE26, -4, GUIDE_OK, -4},
        {GUIDE_PARAM_FLAG19, 1, GUIDE_OK, 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(guide_SetParam(c.id, c.value), c.result) << "id " << c.id;
        EXPECT_EQ(guide_GetParam(c.id), c.read) << "id " << c.id;
    }
    EXPECT_EQ(g_pstGuideParam->ucPromptKinds, 63 & ~(1 << 3));  // bit of id 10 cleared
    EXPECT_EQ(g_pstGuideParam->nSecondWidth, 640);
    EXPECT_EQ(g_pstGuideParam->nSecondHeight, 480);
    EXPECT_EQ(g_pstGuideParam->ucPalette, 3);

    // Id 0: the default size changes nothing; another size clears the cache.
    g_pstGuideParam->anZoomCache[0] = 11;
    g_pstGuideParam->anZoomCache[1] = 12;
    EXPECT_EQ(guide_SetParam(GUIDE_PARAM_ZOOM_SIZE, 390 | 390 << 16), GUIDE_OK);
    EXPECT_EQ(g_pstGuideParam->anZoomCache[0], 11);
    EXPECT_EQ(guide_SetParam(GUIDE_PARAM_ZOOM_SIZE, 400 | 0xFFFF << 16), GUIDE_OK);
    EXPECT_EQ(g_pstGuideParam->anZoomCache[0], 0);
    EXPECT_EQ(g_pstGuideParam->anZoomCache[1], 0);
    EXPECT_EQ(g_pstGuideParam->nZoomWidth, 400);
    EXPECT_EQ(g_pstGuideParam->nZoomHeight, 0xFFFF);  // height unsigned
    EXPECT_EQ(static_cast<uint32_t>(guide_GetParam(GUIDE_PARAM_ZOOM_SIZE)), 400u | 0xFFFFu << 16);

    // Id 7 reads the configuration again only when the kind of file changes.
    navi::fake::reset();
    EXPECT_EQ(guide_SetParam(GUIDE_PARAM_PROMPT_FREQ, 1), GUIDE_OK);  // loaded as frequent already
    EXPECT_EQ(navi::fake::callCount("RouteSouEx_ReadSoundCfig"), 0);
    EXPECT_EQ(guide_SetParam(GUIDE_PARAM_PROMPT_FREQ, 0), GUIDE_OK);
    EXPECT_EQ(guide_GetParam(GUIDE_PARAM_PROMPT_FREQ), 0);
    EXPECT_EQ(navi::fake::callCount("RouteSouEx_ReadSoundCfig"), 1);
    EXPECT_EQ(guide_SetParam(GUIDE_PARAM_PROMPT_FREQ, 3), GUIDE_OK);  // not 1: still the simple file
    EXPECT_EQ(navi::fake::callCount("RouteSouEx_ReadSoundCfig"), 1);
}

// The fixed texts in the three languages: the slots the table singles out.
TEST_F(GuideKernel, FixedTextsByLanguage)
{
    struct Case {
        int32_t language;
        int32_t slot;
        const char *text;
    };
    const Case cases[] = {
        {0, GUIDE_TEXT_UNKNOWN_ROAD, "未知道路"},
        {0, GUIDE_TEXT_TOLL, "收费站"},
        {0, GUIDE_TEXT_SEPARATOR, "："},
        {0, GUIDE_TEXT_EMPTY, ""},
        {0, GUIDE_TEXT_OVERSPEED, "您已超速行驶"},
        {0, GUIDE_TEXT_LANE_CHANGE, "请注意变换车道"},
        {2, GUIDE_TEXT_TOLL, "收費站"},
        {2, GUIDE_TEXT_DISTANCE_PREFIX, "前方"},
        {2, GUIDE_TEXT_START, "出發地"},
        {2, GUIDE_TEXT_DEST_RIGHT, "目的地位于道路右側"},
        {2, GUIDE_TEXT_THEN, "随后"},
        {2, GUIDE_TEXT_DEVIATED, "您已偏离引导路线"},
        {1, GUIDE_TEXT_UNKNOWN_ROAD, "No Defined Road"},
        {1, GUIDE_TEXT_DIRECTION, " direction"},
        {1, GUIDE_TEXT_SEPARATOR, ""},
        {1, GUIDE_TEXT_KILOMETRES, " kilometers"},
        {1, GUIDE_TEXT_TOWARD, "toward "},
        {1, GUIDE_TEXT_AT, "onto "},
        {1, GUIDE_TEXT_OVERSPEED, "Attention!Speeding warning."},
        {1, GUIDE_TEXT_DEVIATED, "Attention!Deviating from the route."},
        {1, GUIDE_TEXT_LANE_CHANGE, ""},
        {7, GUIDE_TEXT_ROUNDABOUT, "环岛"},  // any other language: simplified
    };
    for (const Case &c : cases) {
        ASSERT_EQ(guide_SetParam(GUIDE_PARAM_LANGUAGE, c.language), GUIDE_OK);
        EXPECT_EQ(utf8(g_pstGuideDataEx->aszText[c.slot]), c.text) << "language " << c.language << " slot " << c.slot;
    }
    // Slots 0 and 13-23 are the same in both Chinese sets.
    for (int32_t slot : {0, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}) {
        guide_SetParam(GUIDE_PARAM_LANGUAGE, 0);
        const std::string simplified = utf8(g_pstGuideDataEx->aszText[slot]);
        guide_SetParam(GUIDE_PARAM_LANGUAGE, 2);
        EXPECT_EQ(utf8(g_pstGuideDataEx->aszText[slot]), simplified) << "slot " << slot;
    }
}

// The six deviation values are checked in order; a failure stores nothing.
TEST_F(GuideKernel, DeviateParamChecks)
{
    EXPECT_EQ(guide_SetDeviateParam(nullptr), GUIDE_FAIL);
    struct Case {
        tagVMDEVIATEPARAM p;
        int32_t result;
    };
    const Case cases[] = {
        {{2, 300, 40, 15, 5, 200}, GUIDE_FAIL},   // levels 3-20
        {{21, 300, 40, 15, 5, 200}, GUIDE_FAIL},
        {{4, 300, 40, 15, 5, 0}, GUIDE_FAIL},     // far distance > 0
        {{4, 10, 10, 15, 5, 200}, GUIDE_FAIL},    // wide search > 10
        {{4, 300, 10, 15, 5, 200}, GUIDE_FAIL},   // on-route > 10
        {{4, 40, 50, 15, 5, 200}, GUIDE_FAIL},    // on-route not above wide search
        {{4, 300, 40, 0, 5, 200}, GUIDE_FAIL},    // miss count > 0
        {{4, 300, 40, 15, 0, 200}, GUIDE_FAIL},   // margin > 0
        {{3, 11, 11, 1, 1, 1}, GUIDE_OK},
        {{20, 500, 60, 9, 7, 250}, GUIDE_OK},
    };
    tagVMGUIDEPARAM before = *g_pstGuideParam;
    for (const Case &c : cases) {
        tagVMDEVIATEPARAM p = c.p;
        EXPECT_EQ(guide_SetDeviateParam(&p), c.result) << "levels " << p.nLevels << " on-route " << p.nOnRoute;
        if (c.result == GUIDE_FAIL) {
            EXPECT_EQ(std::memcmp(&before, g_pstGuideParam, sizeof before), 0);
        }
        before = *g_pstGuideParam;
    }
    EXPECT_EQ(g_pstGuideParam->nDeviateLevels, 20);
    EXPECT_EQ(g_pstGuideParam->nWideSearch, 500);
    EXPECT_EQ(g_pstGuideParam->nOnRoute, 60);
    EXPECT_EQ(g_pstGuideParam->nMissCount, 9);
    EXPECT_EQ(g_pstGuideParam->nRadiusMargin, 7);
    EXPECT_EQ(g_pstGuideParam->nFarDistance, 250);
}

// Outside guidance a tick only records the car: 0 with a record, failure
// with none; the 3D record alone also counts.
TEST_F(GuideKernel, TickOutsideGuidanceRecordsTheCar)
{
    tagVMCARLOC car{};
    car.bValid = 1;
    car.x = 11930123;
    car.y = 57700456;
    car.fSpeed = 33.0f;
    EXPECT_EQ(guide_SetLocInfo(5000, &car, nullptr, 0), GUIDE_OK);
    EXPECT_EQ(g_pstGuideState->stCar.x, 11930123);
    EXPECT_EQ(g_pstGuideState->stCar.y, 57700456);
    EXPECT_EQ(guide_SetLocInfo(5000, nullptr, nullptr, 0), GUIDE_FAIL);
    tagVMCARLOC3D car3d{};
    car3d.x = 7;
    EXPECT_EQ(guide_SetLocInfo(5000, nullptr, &car3d, 1), GUIDE_OK);
    EXPECT_EQ(g_pstGuideState->stCar3D.x, 7);
    EXPECT_EQ(g_pstGuideState->stProgress.nTicks, 0);
}

// A stop without a route returns null and still clears the state; after a
// stop the junction view reads not shown and permitted again.
TEST_F(GuideKernel, StopClearsTheState)
{
    g_pstGuideParam->ucZoomShown = 1;
    g_pstGuideParam->ucZoomPermitted = 0;
    g_pstGuideState->stProgress.nOverSpeed = 5;
    g_pstGuideState->stProgress.szPending[0] = 'x';
    g_pstGuideInfo->stNavi.nCode = 96;
    EXPECT_EQ(guide_StopGuide(), nullptr);
    EXPECT_EQ(guide_GetParam(GUIDE_PARAM_ZOOM_SHOWN), 0);
    EXPECT_EQ(guide_GetParam(GUIDE_PARAM_ZOOM_PERMITTED), 1);
    EXPECT_EQ(g_pstGuideState->stProgress.nOverSpeed, 0);
    EXPECT_EQ(g_pstGuideState->stProgress.szPending[0], 0);
    EXPECT_EQ(g_pstGuideInfo->stNavi.nCode, 0);
    EXPECT_EQ(guide_GetCurrentGuideRoute(), nullptr);
    EXPECT_EQ(guide_SetDetour(100), GUIDE_FAIL);
    EXPECT_EQ(guide_StartGuide(nullptr), GUIDE_FAIL);
    EXPECT_EQ(guide_HandleBidirectionalRoad(nullptr), GUIDE_OK);
}

// Start, then stop: the route is guided in between and handed back at stop;
// the stop does not release it.
TEST_F(GuideKernel, StartAndStop)
{
    gt::RoutePtr route = startStraight();
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(guide_GetCurrentGuideRoute(), route.get());
    EXPECT_EQ(g_pstGuideParam->ucGuiding, 1);
    EXPECT_NE(route->pstEx, nullptr);
    EXPECT_EQ(guide_SetDetour(100), GUIDE_OK);
    EXPECT_EQ(guide_StopGuide(), route.get());
    EXPECT_EQ(g_pstGuideParam->ucGuiding, 0);
    EXPECT_EQ(guide_GetCurrentGuideRoute(), nullptr);
    EXPECT_EQ(route->nRoadCount, 2);  // still a whole route
}

// The recalculation counters are cleared when more than 10,999 ms passed
// since the last clearing (unsigned, across the wrap too), whatever the match.
TEST_F(GuideKernel, RecalculationClock)
{
    gt::RoutePtr route = startStraight();
    ASSERT_NE(route, nullptr);
    struct Case {
        uint32_t lastClear;
        uint32_t now;
        bool cleared;
    };
    const Case cases[] = {
        {1000, 1000 + 10999, false},
        {1000, 1000 + 11000, true},
        {0xFFFFF000u, 0xFFFFF000u + 10999u, false},
        {0xFFFFF000u, 0xFFFFF000u + 11000u, true},
    };
    for (const Case &c : cases) {
        tagVMGUIDESTATE *s = g_pstGuideState;
        s->unLastClear = c.lastClear;
        s->nRecalcCount = 3;
        s->nKind78Count = 2;
        s->nBranchCount = 1;
        tick(c.now, 40.0f);
        EXPECT_EQ(s->unLastTick, c.now);
        EXPECT_EQ(s->nRecalcCount, c.cleared ? 0 : 3) << c.now - c.lastClear;
        EXPECT_EQ(s->nKind78Count, c.cleared ? 0 : 2);
        EXPECT_EQ(s->nBranchCount, c.cleared ? 0 : 1);
        EXPECT_EQ(s->unLastClear, c.cleared ? c.now : c.lastClear);
    }
}

// While guiding, a tick without records runs on the car stored by the last
// tick (its count and clock advance; the stored car matches, so 0).
TEST_F(GuideKernel, TickWithoutRecordsWhileGuiding)
{
    gt::RoutePtr route = startStraight();
    ASSERT_NE(route, nullptr);
    ASSERT_EQ(tick(1000, 30.0f), GUIDE_OK);
    const int32_t ticks = g_pstGuideState->stProgress.nTicks;
    EXPECT_EQ(guide_SetLocInfo(2000, nullptr, nullptr, 0), GUIDE_OK);
    EXPECT_EQ(g_pstGuideState->stProgress.nTicks, ticks + 1);
    EXPECT_EQ(g_pstGuideState->unLastTick, 2000u);
    EXPECT_EQ(g_pstGuideState->stProgress.nRoad, 0);
}

// The speed model on full ticks: a sample at or above the class minimum
// enters the class's last 20 samples and the average is their mean; class 0
// and classes above 20 use the entry of class 13.
TEST_F(GuideKernel, SpeedModel)
{
    struct Case {
        uint8_t cls;
        int32_t entry;
    };
    for (const Case &c : {Case{rc::kClassPrimary, rc::kClassPrimary - 1}, Case{0, 12}, Case{25, 12}}) {
        SCOPED_TRACE(static_cast<int>(c.cls));
        gt::RoutePtr route = startStraight(c.cls);
        ASSERT_NE(route, nullptr);
        tagVMGUIDESTATE *s = g_pstGuideState;
        tagVMSPEEDENTRY &e = s->astSpeed[c.entry];
        e.nAvg = 60;
        e.nMin = 10;
        std::memset(s->aucHistory[c.entry], 60, GUIDE_SPEED_SAMPLES);
        s->aucHistoryNext[c.entry] = 0;
        uint32_t time = 100000;
        // Below the minimum: nothing recorded. Intermediate: nothing either.
        ASSERT_EQ(tick(time += 1000, 9.9f), GUIDE_OK);
        EXPECT_EQ(e.nAvg, 60);
        ASSERT_EQ(tick(time += 200, 100.0f, 1), GUIDE_OK);
        EXPECT_EQ(e.nAvg, 60);
        // First sample s: (19 x 60 + s) / 20, truncated.
        ASSERT_EQ(tick(time += 1000, 79.9f), GUIDE_OK);
        EXPECT_EQ(e.nAvg, (19 * 60 + 79) / 20);
        // Regular ticks (times 1,000 ms apart) still fill 20 different samples.
        for (int32_t k = 1; k < 20; ++k) ASSERT_EQ(tick(time += 1000, 80.0f), GUIDE_OK);
        EXPECT_EQ(e.nAvg, (79 + 19 * 80) / 20);
        // Sample 21 replaces sample 1.
        ASSERT_EQ(tick(time += 1000, 80.0f), GUIDE_OK);
        EXPECT_EQ(e.nAvg, 80);
        guide_StopGuide();
    }
}

// While guiding, the junction-view-shown flag reads 0 on a road whose class
// is above 20 (the view is not shown there), and the stored flag otherwise.
TEST_F(GuideKernel, ShownFlagOnHighClassRoads)
{
    for (uint8_t cls : {uint8_t{5}, uint8_t{21}}) {
        SCOPED_TRACE(static_cast<int>(cls));
        gt::RoutePtr route = startStraight(cls);
        ASSERT_NE(route, nullptr);
        ASSERT_EQ(tick(1000, 30.0f), GUIDE_OK);
        ASSERT_EQ(g_pstGuideState->stProgress.nRoad, 0);
        g_pstGuideParam->ucZoomShown = 1;
        g_pstGuideParam->ucZoomPermitted = 1;
        EXPECT_EQ(guide_GetParam(GUIDE_PARAM_ZOOM_SHOWN), cls > 20 ? 0 : 1);
        g_pstGuideParam->ucZoomPermitted = 0;  // the rule needs the view permitted
        EXPECT_EQ(guide_GetParam(GUIDE_PARAM_ZOOM_SHOWN), 1);
        guide_StopGuide();
        EXPECT_EQ(guide_GetParam(GUIDE_PARAM_ZOOM_SHOWN), 0);
    }
}

// A language change while guiding rebuilds the texts, re-reads the route's
// names in the new language and runs one intermediate tick on the stored car.
TEST_F(GuideKernel, LanguageChangeWhileGuiding)
{
    gt::RouteSpec spec;
    gt::RoadSpec a;
    a.points = gt::line(gt::kOrigin, 11, 20.0, 0.0);
    a.code = static_cast<int32_t>(mc::codeOf(mc::Turn::Left));
    a.nameWord = 3;
    gt::RoadSpec b;
    b.points = gt::line(a.points.back(), 11, 20.0, 90.0);
    b.code = static_cast<int32_t>(mc::kCodeDestination);
    spec.roads = {a, b};
    gt::RoutePtr route = gt::buildRoute(spec);
    ASSERT_NE(route, nullptr);
    ASSERT_EQ(guide_StartGuide(route.get()), GUIDE_OK);
    ASSERT_EQ(tick(1000, 30.0f), GUIDE_OK);
    ASSERT_EQ(g_pstGuideState->stProgress.nRoad, 0);
    ASSERT_GE(route->pstEx->pstRoads[0].nNextManeuver, 0);
    ASSERT_NE(route->pstEx->pstNames, nullptr);
    const int32_t ticks = g_pstGuideState->stProgress.nTicks;
    EXPECT_EQ(guide_SetParam(GUIDE_PARAM_LANGUAGE, GUIDE_LANG_ENGLISH), GUIDE_OK);
    EXPECT_EQ(g_pstGuideState->stProgress.nTicks, ticks + 1);
    EXPECT_EQ(g_pstGuideState->unLastTick, 1000u);
    EXPECT_EQ(route->pstEx->pstNames->ucLanguage, GUIDE_LANG_ENGLISH);
    EXPECT_EQ(utf8(g_pstGuideDataEx->aszText[GUIDE_TEXT_UNKNOWN_ROAD]), "No Defined Road");
    // Not guiding: only the texts change.
    guide_StopGuide();
    EXPECT_EQ(guide_SetParam(GUIDE_PARAM_LANGUAGE, GUIDE_LANG_SIMPLIFIED), GUIDE_OK);
    EXPECT_EQ(utf8(g_pstGuideDataEx->aszText[GUIDE_TEXT_UNKNOWN_ROAD]), "未知道路");
}

// A new junction-view size while a view is open and shown closes the view
// and builds it again for the same junction road; a failed rebuild leaves it
// not shown. The same size does nothing.
TEST_F(GuideKernel, ZoomSizeRebuildsAnOpenView)
{
    gt::RoutePtr route = startStraight();
    ASSERT_NE(route, nullptr);
    g_pstGuideInfo->stZoom.nRoad = 1;
    g_pstGuideParam->ucZoomShown = 1;
    navi::fake::reset();
    const auto zoomCalls = [] {
        return navi::fake::callNames([](const std::string &n) { return n.rfind("RouteMap_", 0) == 0; });
    };
    EXPECT_EQ(guide_SetParam(GUIDE_PARAM_ZOOM_SIZE, 390 | 390 << 16), GUIDE_OK);
    EXPECT_TRUE(zoomCalls().empty());
    EXPECT_EQ(guide_SetParam(GUIDE_PARAM_ZOOM_SIZE, 300 | 200 << 16), GUIDE_OK);
    EXPECT_EQ(zoomCalls(), (std::vector<std::string>{"RouteMap_FreeZoom", "RouteMap_Zoom"}));
    const std::vector<navi::fake::Call> calls = navi::fake::calls();
    for (const navi::fake::Call &c : calls) {
        if (c.name == "RouteMap_Zoom") {
            EXPECT_EQ(c.args.back(), "1");  // the same junction road
        }
    }
    EXPECT_EQ(guide_GetParam(GUIDE_PARAM_ZOOM_SHOWN), 0);  // the stand-in builds no view
}

// The city hooks ask nothing of the data layer for a null city, nor for
// files guidance has no handle of.
TEST_F(GuideKernel, CityHooksWithoutHandles)
{
    tagGADMINCODE city{};
    navi::fake::reset();
    EXPECT_EQ(guide_PrepareUpdateCityDB(nullptr), GUIDE_OK);
    EXPECT_EQ(guide_DeleteCityDB(&city), GUIDE_OK);
    EXPECT_EQ(guide_UpdateCityDBFinished(), GUIDE_OK);
    EXPECT_EQ(navi::fake::callCount("imgl_IsCloseFile"), 0);
    EXPECT_EQ(navi::fake::callCount("m2dl_IsCloseFile"), 0);
    EXPECT_EQ(navi::fake::callCount("m3dl_IsClose3DGeoFile"), 0);
}

// Way-point numbers: the missed one is handed out once.
TEST_F(GuideKernel, WayPointNumbers)
{
    g_pstGuideState->stProgress.nMissedWay = 2;
    g_pstGuideState->stProgress.nPassedWay = 3;
    EXPECT_EQ(guide_GetLastMissedWaypoint(), 2);
    EXPECT_EQ(guide_GetLastMissedWaypoint(), 0);
    EXPECT_EQ(guide_GetLastPassedWaypoint(), 3);
    EXPECT_EQ(guide_GetLastPassedWaypoint(), 3);
}

}  // namespace
