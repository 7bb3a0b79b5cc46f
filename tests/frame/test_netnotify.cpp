// Network results: the message each task and status gives, the queue that
// the main-message timer drains one entry a tick, and the traffic-board picture.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "Engine/frame/api/gmsg.h"
#include "Engine/frame/business/gpub.h"
#include "Engine/map/map_services.h"
#include "Engine/traffic/traffic_services.h"
#include "tests/fakes/fake_modules.h"
#include "tests/frame/engine_host.h"
#include "tests/frame/lock_probe.h"

namespace navi::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Starts the engine for each test and feeds results straight into GPUB_NetNotifyCB, whose
// arguments after the pointer are the status and then the task. Some results are answered inside
// that call; others wait in a queue until tick() runs. messages() hands over what was posted since
// it was last read, so a test can check each step on its own.
class NetNotifyTest : public EngineHostTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first because startEngine() builds on it. A failed start
        // ends the set-up here, before the fakes are touched.
        EngineHostTest::SetUp();
        ASSERT_EQ(startEngine(), 0);
        // Start-up makes module calls and may post messages of its own. Clearing the log and
        // reading the messages once keeps both out of the tests' exact comparisons.
        fake::reset();
        messages();
    }

    // One tick of the main-message timer on the virtual clock.
    void tick() { platform::RunLoop::main().advance(1000); }

    // Filters the call log by name but keeps the order in which the calls were made, whatever the
    // order of the names. That lets a test check the sequence across several modules while
    // ignoring unrelated calls.
    std::vector<std::string> callsNamed(std::initializer_list<const char *> names)
    {
        std::vector<std::string> out;
        for (const fake::Call &c : fake::calls()) {
            for (const char *n : names) {
                if (c.name == n) out.push_back(c.text());
            }
        }
        return out;
    }
};

// One row of the message table. Each expected entry is the message number followed by its two
// parameters, and an empty list demands that nothing is posted.
struct MessageCase {
    int32_t task;
    int32_t status;
    std::function<void()> setup;
    std::vector<EngineMessage> expected;
};

TEST_F(NetNotifyTest, EachTaskGivesItsMessage)
{
    // Just the address matters: the fakes hand it out as the received data. Being static, it can
    // be used in the lambdas without a capture.
    static int dummy = 0;
    const auto noSetup = [] {};
    // The import's result becomes the last parameter: with this data and a result of 7, task 20020
    // posts {1031, 0, 7}, while without data it posts {1031, 0, -1}.
    const auto busData = [] { fake::setOutData("VMNET_BUS_GetData", 1, &dummy, 4); fake::setResult("BUS_ImportData", 7); };
    // The second argument of setOutData is the data kind, here 1. A search that asks for another
    // kind finds nothing, which is how the 30033 row with this set-up ends in 23.
    const auto poiData = [] { fake::setOutData("VMNET_POI_GetData", 1, &dummy, 9); fake::setResult("POI_GetNetPoiData", 0); };
    const auto poiData2 = [] { fake::setOutData("VMNET_POI_GetData", 2, &dummy, 9); fake::setResult("POI_GetNetPoiData", 3); };
    // Builds a set-up for status 30008 with suggested areas of kind 4. The inner lambda copies r
    // because it runs after the outer call has returned. A result of 0 leads to 28, and a result
    // of 2 is passed on as 2.
    const auto areas = [](int32_t r) {
        return [r] { fake::setOutData("VMNET_POI_GetData", 4, &dummy, 5); fake::setResult("POI_GetSuggestArea", r); };
    };
    // Two patterns run through the table. Messages 1037, 1038, 1040, 1041 and 1042 carry task and
    // status unchanged, while 1028, 1031 and 1033 translate the status, for example 3 into 26 and
    // 1 into 27. Success of 10002, 10003 and 70002 is absent because those results wait for a
    // tick.
    const std::vector<MessageCase> cases = {
        {10001, 0, noSetup, {}},
        {10001, 1, noSetup, {{1037, 10001, 1}}},
        {70001, 3, noSetup, {{1037, 70001, 3}}},
        {10002, 2, noSetup, {{1037, 10002, 2}}},
        {10003, 4, noSetup, {{1037, 10003, 4}}},
        {70002, 1, noSetup, {{1037, 70002, 1}}},
        {20020, 3, noSetup, {{1031, 3, 26}}},
        {20020, 1, noSetup, {{1031, 3, 27}}},
        {20020, 0, noSetup, {{1031, 0, -1}}},
        {20020, 0, busData, {{1031, 0, 7}}},
        {30032, 0, noSetup, {{1028, 3, 23}}},
        {30032, 0, poiData, {{1028, 3, 0}}},
        {30033, 0, poiData2, {{1028, 3, 3}}},
        {30033, 0, poiData, {{1028, 3, 23}}},  // the second search reads kind 2
        {30032, 3, noSetup, {{1028, 3, 26}}},
        {30032, 30001, noSetup, {{1028, 3, 3}}},
        {30033, 30009, noSetup, {{1028, 3, 3}}},
        {30033, 30008, noSetup, {{1028, 2, 3}}},
        {30032, 30008, noSetup, {{1028, 2, 23}}},
        {30032, 30008, areas(0), {{1028, 2, 28}}},
        {30032, 30008, areas(2), {{1028, 2, 2}}},
        {30032, 1, noSetup, {{1028, 3, 27}}},
        {30033, 4, noSetup, {{1028, 3, 27}}},
        {40003, 0, noSetup, {}},
        {40004, 1, noSetup, {}},
        {40005, 0, noSetup, {}},
        {40006, 1, noSetup, {}},
        {40008, 1, noSetup, {}},
        {40007, 3, noSetup, {{1040, 40007, 3}}},
        {50001, 1, noSetup, {{1033, 3, 27}}},
        {50001, 0, noSetup, {}},
        {50002, 3, noSetup, {{1033, 3, 26}}},
        {50002, 1, noSetup, {{1033, 3, 27}}},
        {50002, 0, noSetup, {}},
        {60001, 3, noSetup, {}},
        {80020, 0, noSetup, {{1038, 80020, 0}}},
        {80030, 1, noSetup, {{1038, 80030, 1}}},
        {80040, 3, noSetup, {{1038, 80040, 3}}},
        {80001, 0, noSetup, {}},
        {90001, 0, noSetup, {{1042, 90001, 0}}},
        {90001, 3, noSetup, {{1042, 90001, 3}}},
        {90002, 0, noSetup, {{1042, 90002, 0}}},
        {90002, 1, noSetup, {{1042, 90002, 1}}},
        {100001, 0, noSetup, {{1041, 100001, 0}}},
        {100002, 3, noSetup, {{1041, 100002, 3}}},
        {12345, 0, noSetup, {}},
    };
    for (const MessageCase &c : cases) {
        SCOPED_TRACE(::testing::Message() << "task " << c.task << " status " << c.status);
        // Without this the data and results scripted by one row would still answer in the next,
        // and a noSetup row would not really run without data.
        fake::reset();
        c.setup();
        GPUB_NetNotifyCB(nullptr, c.status, c.task);
        // Reading the messages also empties them, so a row is compared with its own messages
        // alone. An unexpected extra message fails the row too.
        EXPECT_THAT(messages(), ElementsAreArray(c.expected));
    }
}

TEST_F(NetNotifyTest, SuggestedAreasAreCutTo200)
{
    static int areas = 0;
    // Offers 250 areas, above the limit, so the count handed on must drop to 200 while the pointer
    // stays the same.
    fake::setOutData("VMNET_POI_GetData", 4, &areas, 250);
    GPUB_NetNotifyCB(nullptr, 30008, 30032);
    // Stops the test if the call was not made; otherwise the loop below would find nothing to
    // compare and pass.
    ASSERT_EQ(fake::callCount("POI_GetSuggestArea"), 1);
    for (const fake::Call &c : fake::calls()) {
        if (c.name == "POI_GetSuggestArea") {
            EXPECT_EQ(c.args, (std::vector<std::string>{fake::argValue(&areas), "200"}));
        }
    }
}

// Covers results handed to a module during the notification itself; no tick is run. The callbacks
// GROU_NetCalROUCallBack and GPCD_ResultCallBack get status then task, while the braces in the
// traffic event show the task first.
TEST_F(NetNotifyTest, ResultsGoToTheirModules)
{
    static int serverTime = 0, pois = 0;
    GPUB_NetNotifyCB(nullptr, 5, 60002);
    GPUB_NetNotifyCB(nullptr, 1, 40002);
    GPUB_NetNotifyCB(nullptr, 0, 90002);
    // Both kinds of user data are provided, so the one 50002 result leads to the version call and
    // the download check, after the temporary data has been freed.
    fake::setOutData("VMNET_UGC_GetUGCData", 4, &serverTime, 1);
    fake::setOutData("VMNET_UGC_GetUGCData", 1, &pois, 3);
    GPUB_NetNotifyCB(nullptr, 0, 50002);
    EXPECT_THAT(callsNamed({"GROU_NetCalROUCallBack", "GPCD_ResultCallBack", "GTIR_TrafficEventNetToBl",
                            "GFreeUGCTemp", "GUGC_SetDataVerion", "GUGC_CheckDownLoad"}),
                ElementsAre("GROU_NetCalROUCallBack(5, 60002)", "GPCD_ResultCallBack(1, 40002)",
                            "GTIR_TrafficEventNetToBl({90002,0}, ptr)", "GFreeUGCTemp()", "GUGC_SetDataVerion(ptr)",
                            "GUGC_CheckDownLoad(ptr)"));
}

// Task 50001 sets the flag on status 0; a failure leaves the 0 it finds. Data is requested after a
// login if a request was pending.
TEST_F(NetNotifyTest, UserPoiLoginKeepsOrSetsTheLoggedInFlag)
{
    g_pstBLUGC->bLoggedIn = 0;
    GPUB_NetNotifyCB(nullptr, 1, 50001);
    EXPECT_EQ(g_pstBLUGC->bLoggedIn, 0);

    GPUB_NetNotifyCB(nullptr, 0, 50001);
    EXPECT_EQ(g_pstBLUGC->bLoggedIn, 1);
    EXPECT_EQ(fake::callCount("GUGC_RequestUgcData"), 0);

    // The flag is already 1 by now, so this shows that the request depends on bRequestPending and
    // not on the change of the login flag.
    g_pstBLUGC->bRequestPending = 1;
    GPUB_NetNotifyCB(nullptr, 0, 50001);
    EXPECT_EQ(fake::callCount("GUGC_RequestUgcData"), 1);
}

TEST_F(NetNotifyTest, QueuedTrafficIsAppliedOneATickInArrivalOrder)
{
    // A stand-alone address for the current view. It appears in the log as ptr, and the view type
    // 3 as the second argument of each redraw.
    static int view = 0;
    g_pstMapData->pCurView = &view;
    g_pstMapData->eCurViewType = 3;
    GPUB_NetNotifyCB(nullptr, 0, 10002);
    GPUB_NetNotifyCB(nullptr, 0, 70002);
    GPUB_NetNotifyCB(nullptr, 0, 10003);
    EXPECT_THAT(messages(), IsEmpty());

    // Makes just the middle update fail, so the test can show that a failure neither blocks the
    // entries behind it nor skips the redraw.
    fake::setHook("GTMC_TMCUpdate", [](const fake::Call &c) { return c.args.at(0) == "{70002,0}" ? 9 : 0; });
    tick();
    EXPECT_THAT(messages(), ElementsAre(EngineMessage{1037, 10002, 0}));
    tick();
    // A failed update is posted with the failure code: the host drops every
    // message whose lParam is 5.
    EXPECT_THAT(messages(), ElementsAre(EngineMessage{1037, 70002, GMSG_RES_FAILED}));
    tick();
    EXPECT_THAT(messages(), ElementsAre(EngineMessage{1037, 10003, 0}));
    // The queue is empty after three ticks, so a fourth must neither post again nor repeat an
    // update.
    tick();
    EXPECT_THAT(messages(), IsEmpty());
    // Each update is followed by its own redraw, including the failed one for 70002, and the three
    // stay in arrival order.
    EXPECT_THAT(callsNamed({"GTMC_TMCUpdate", "GMAP_ShowMapView"}),
                ElementsAre("GTMC_TMCUpdate({10002,0})", "GMAP_ShowMapView(ptr, 3)", "GTMC_TMCUpdate({70002,0})",
                            "GMAP_ShowMapView(ptr, 3)", "GTMC_TMCUpdate({10003,0})", "GMAP_ShowMapView(ptr, 3)"));
}

TEST_F(NetNotifyTest, QueuedBoardResultsReachTheBoardModuleWithTheTickTime)
{
    GPUB_NetNotifyCB(nullptr, 0, 40002);
    GPUB_NetNotifyCB(nullptr, 0, 40008);
    tick();
    // Read between the two ticks, because the clock moves on 1000 ms with the second one and the
    // expected argument is the time at which the first entry was handled.
    const uint32_t firstTick = static_cast<uint32_t>(platform::RunLoop::main().nowMs());
    tick();
    EXPECT_THAT(callsNamed({"GTFB_PcdRoadDescription", "GTFB_BoardListNetToBl"}),
                ElementsAre("GTFB_PcdRoadDescription({40002,0}, " + std::to_string(firstTick) + ")",
                            "GTFB_BoardListNetToBl({40008,0}, probe)"));
}

TEST_F(NetNotifyTest, BoardPictureShowsAndGoesWhenTheBoardModuleSays)
{
    g_stTfbParam.bPicShown = 0;
    GPUB_NetNotifyCB(nullptr, 0, 40006);
    // Scripted before the tick because the answer is asked for when the queue is drained, not when
    // the result arrives. The value 1 lets the picture show.
    fake::setResult("GTFB_bShowTrafficBoardPic", 1);
    tick();
    EXPECT_EQ(g_stTfbParam.bPicShown, 1);
    EXPECT_THAT(callsNamed({"GTFB_BoardNetToBl", "GTFB_ShowTrafficBoardPic", "GMAP_ShowMapView"}),
                ElementsAre("GTFB_BoardNetToBl({40006,0}, shown, 1)", "GTFB_ShowTrafficBoardPic(ptr)",
                            "GMAP_ShowMapView(null, 0)"));

    // Nothing queued: the picture still goes on the first tick the module says so.
    tick();
    // A second tick with the answer still 1 must leave the picture alone: no hiding, and no new
    // result to show.
    EXPECT_EQ(g_stTfbParam.bPicShown, 1);
    EXPECT_EQ(fake::callCount("GTFB_TrafficboardPicDisappear"), 0);
    fake::setResult("GTFB_bShowTrafficBoardPic", 0);
    tick();
    EXPECT_EQ(g_stTfbParam.bPicShown, 0);
    EXPECT_EQ(fake::callCount("GTFB_TrafficboardPicDisappear"), 1);
    // The count covers the whole test: one redraw when the picture appeared and one when it went.
    EXPECT_EQ(fake::callCount("GMAP_ShowMapView"), 2);
}

TEST_F(NetNotifyTest, NewBoardPictureWhileTheOldShouldGoOnlyHidesTheOld)
{
    // Starts with a picture on screen, so the tick has both an old picture to remove and a new
    // result waiting.
    g_stTfbParam.bPicShown = 1;
    fake::setResult("GTFB_bShowTrafficBoardPic", 2);  // neither "keep" nor "hide"
    GPUB_NetNotifyCB(nullptr, 0, 40006);
    tick();
    EXPECT_EQ(fake::callCount("GTFB_TrafficboardPicDisappear"), 1);
    // In this tick hiding wins: the queued result is not passed to the board module, and the shown
    // flag ends at 0.
    EXPECT_EQ(fake::callCount("GTFB_BoardNetToBl"), 0);
    EXPECT_EQ(g_stTfbParam.bPicShown, 0);
}

TEST_F(NetNotifyTest, BoardStatusKeepsItsArrivalTick)
{
    // A non-zero answer from the board module leaves the tick at 0; the 0 scripted next records
    // one. The same message is posted either way, and without waiting for the timer.
    fake::setResult("GTFB_BoardNetToBl", 1);
    GPUB_NetNotifyCB(nullptr, 0, 40007);
    EXPECT_EQ(g_stTfbParam.uStatusTick, 0u);
    fake::setResult("GTFB_BoardNetToBl", 0);
    GPUB_NetNotifyCB(nullptr, 0, 40007);
    EXPECT_NE(g_stTfbParam.uStatusTick, 0u);
    EXPECT_THAT(messages(), ElementsAre(EngineMessage{1040, 40007, 0}, EngineMessage{1040, 40007, 0}));
    EXPECT_THAT(callsNamed({"GTFB_BoardNetToBl"}), ElementsAre("GTFB_BoardNetToBl({40007,0}, status, 0)",
                                                               "GTFB_BoardNetToBl({40007,0}, status, 0)"));
}

// The first entry of a city's list gets the name of the whole city. The four municipality-style
// and ordinary codes separate the two naming rules: 110105 takes the province name, 320100 the
// city name.
TEST_F(NetNotifyTest, CityBoardListNamesItsWholeCityEntry)
{
    struct Case {
        int32_t areaCode;
        std::u16string expected;
    };
    std::vector<tagGADMINCODE> asked;
    for (const Case &c : {Case{110105, u"北京市全城路况"}, Case{500112, u"重庆市全城路况"},
                          Case{320100, u"南京市全城路况"}, Case{310000, u"上海市全城路况"}}) {
        SCOPED_TRACE(c.areaCode);
        // The list points at this local array, so it is emptied again at the end of each round,
        // before the array goes out of scope.
        tagTFBBOARD boards[2] = {};
        g_stTfbParam.stUserList = {2, boards};
        g_stTfbParam.lUserListCity = c.areaCode;
        tagGADAREAINFOEX area = {};
        area.lAdminCode = c.areaCode;
        // 320100 / 10000 is 32, which gets separate province and city names. The other codes take
        // the first three characters of the expected text as province, with a dummy district as
        // city, so choosing the wrong field would show.
        const std::u16string prov = c.areaCode / 10000 == 32 ? u"江苏省" : c.expected.substr(0, 3);
        const std::u16string city = c.areaCode / 10000 == 32 ? u"南京市" : u"某区";
        // The copies bring no terminator; the zero-initialised area supplies it after each name.
        std::copy(prov.begin(), prov.end(), area.szProvName);
        std::copy(city.begin(), city.end(), area.szCityName);
        area.coorCenter = {118796877, 32060255};
        // The POI module's area, and the code it was asked for.
        fake::setHook("POIADA_GetAdareaInfoEx", [area, &asked](const fake::Call &call) {
            // Copies the requested code, since the pointer is just good for the duration of the
            // call.
            asked.push_back(*pointerArg<const tagGADMINCODE>(call, 0));
            *pointerArg<tagGADAREAINFOEX>(call, 1) = area;
            return 0;
        });

        GPUB_NetNotifyCB(nullptr, 0, 40009);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(boards[0].szDescription)), c.expected);
        EXPECT_EQ(boards[0].x, 118796877);
        EXPECT_EQ(boards[0].y, 32060255);
        // Naming touches the first entry alone; the second keeps its empty description.
        EXPECT_EQ(boards[1].szDescription[0], 0);
        EXPECT_EQ(g_stTfbParam.bUserListValid, 1);
        EXPECT_THAT(messages(), ElementsAre(EngineMessage{1040, 40009, 0}));
        g_stTfbParam.stUserList = {};
    }
    ASSERT_FALSE(asked.empty());
    // The lookup is made with the full district code 110105 and country 156, not with the code cut
    // down to 110000.
    EXPECT_EQ(asked.at(0).lCountryCode, 156);
    EXPECT_EQ(asked.at(0).lAdminCode, 110105);
}

// A failed list must not leave the old one usable: both the valid flag and the city are cleared,
// and the failure status is still posted.
TEST_F(NetNotifyTest, FailedCityBoardListInvalidatesTheList)
{
    g_stTfbParam.bUserListValid = 1;
    g_stTfbParam.lUserListCity = 320100;
    GPUB_NetNotifyCB(nullptr, 3, 40009);
    EXPECT_EQ(g_stTfbParam.bUserListValid, 0);
    EXPECT_EQ(g_stTfbParam.lUserListCity, 0);
    EXPECT_THAT(messages(), ElementsAre(EngineMessage{1040, 40009, 3}));
    EXPECT_EQ(fake::callCount("GTFB_BoardListNetToBl"), 0);
}

// With no first entry there is nothing to name, so the area lookup must be skipped, yet the sort
// is still called once.
TEST_F(NetNotifyTest, EmptyCityBoardListIsSortedButNotNamed)
{
    g_stTfbParam.stUserList = {};
    GPUB_NetNotifyCB(nullptr, 0, 40009);
    EXPECT_EQ(fake::callCount("POIADA_GetAdareaInfoEx"), 0);
    EXPECT_EQ(fake::callCount("GTFB_SortTrafficBoardList"), 1);
}

TEST_F(NetNotifyTest, QueuedResultsLeftAtCleanupAreFreed)
{
    // No tick follows, so all five records are still queued when the engine stops and clean-up has
    // to release them.
    for (int i = 0; i < 5; ++i) {
        GPUB_NetNotifyCB(nullptr, 0, 10002);
    }
    // Leak checking (AddressSanitizer) fails the run if the records are not freed.
    EXPECT_EQ(stopEngine(), 0);
    GPUB_NetNotifyCB(nullptr, 0, 10002);  // after clean-up: dropped, not crashed
}

// Codes starting with 11, 12, 31 or 50 lose their last four digits, others their last two. So
// 500112 becomes 500000, but 510104 becomes 510100. Codes that already end in zeros stay as they
// are.
TEST(ProvincialAdcodeTest, TruncatesMunicipalitiesToProvinceAndOthersToCity)
{
    const std::pair<int32_t, int32_t> cases[] = {
        {110105, 110000}, {119999, 110000}, {120101, 120000}, {310115, 310000}, {500112, 500000},
        {509999, 500000}, {510104, 510100}, {320105, 320100}, {130000, 130000}, {100000, 100000},
    };
    for (auto [code, expected] : cases) {
        // The function overwrites its argument, so it works on a copy and the original remains for
        // the failure text.
        int32_t c = code;
        GPUB_GetProvincialAdcode(&c);
        EXPECT_EQ(c, expected) << code;
    }
    // A null pointer has to be accepted; the test passes if the call simply returns.
    GPUB_GetProvincialAdcode(nullptr);
}

}  // namespace
}  // namespace navi::test
