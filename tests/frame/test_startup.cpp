// Engine start-up and shut-down: module orders, conditions, failures and the
// application path.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "Engine/frame/business/glinkq.h"
#include "Engine/frame/business/gpub.h"
#include "Engine/frame/business/gslots.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/location/loc_services.h"
#include "Engine/traffic/traffic_services.h"
#include "tests/fakes/fake_modules.h"
#include "tests/frame/engine_host.h"

namespace navi::test {
namespace {

using ::testing::ElementsAreArray;

const std::vector<std::string> kManagersStart = {
    "LOC_Startup", "FAV_Startup", "TRC_Startup", "MAPPUB_Startup", "CFG_UpdateParams", "SAF_Startup",
    "POI_Startup", "GUD_Startup", "ROU_Startup", "DET_Startup",    "MDL_Startup",      "TRV_Startup",
    "DMO_Startup", "JNY_Startup", "USA_Startup", "PRI_Startup",    "TMC_Startup",      "TPEG_Startup",
    "UGC_Startup", "MCC_Startup", "TFB_Startup", "TIR_Startup"};

std::vector<std::string> expectedStart(bool bus, bool probe, bool boards)
{
    std::vector<std::string> order = {"VMNET_Init", "CFG_Startup", "MEK_Init"};
    for (const std::string &m : kManagersStart) {
        if (m == "USA_Startup") {
            if (bus) order.push_back("BUS_Startup");
            if (probe) order.push_back("PCD_Startup");
        }
        order.push_back(m);
    }
    for (const char *m : {"GMAP_Startup", "GPOI_Startup", "GDMO_Startup", "GTTS_Startup", "GDIG_Startup",
                          "GLOC_Startup", "GROU_Startup", "GGUD_Startup", "GMCC_Startup", "GTRC_Startup",
                          "GUGC_Startup", "VMNET_UGC_Init", "VMNET_POI_Init", "VMNET_BUS_Init",
                          "VMNET_NM_Init", "GTMC_Startup"}) {
        order.push_back(m);
    }
    if (bus) order.push_back("GBUS_Startup");
    if (probe) order.push_back("GPCD_Startup");
    if (boards) order.push_back("GTFB_Startup");
    order.push_back("GTIR_Startup");
    order.push_back("GWTH_Startup");
    return order;
}

std::vector<std::string> expectedStop(bool bus, bool probe)
{
    std::vector<std::string> order = {"GTTS_UnInit",  "GMAP_Cleanup", "GPOI_Cleanup",  "GROU_Cleanup",
                                      "GLOC_Cleanup", "GTRC_Cleanup", "GDIG_Clearup",  "GMCC_Cleanup",
                                      "MDL_Cleanup",  "DMO_Cleanup",  "CFG_Cleanup",   "JNY_Cleanup",
                                      "POI_Cleanup",  "GUD_Cleanup",  "FAV_Cleanup",   "MAPSATEL_Destroy",
                                      "MAPPUB_Cleanup", "SAF_Cleanup", "USA_Cleanup",  "ROU_Cleanup",
                                      "DET_Cleanup",  "TRC_Cleanup",  "TRV_Cleanup",   "LOC_Cleanup"};
    if (bus) order.push_back("BUS_Cleanup");
    for (const char *m : {"PCD_Cleanup", "TFB_Cleanup", "TIR_Cleanup", "TMC_Cleanup", "PRI_Cleanup",
                          "UGC_Cleanup", "TPEG_Cleanup", "MEK_Uninit", "GUGC_Cleanup", "GTMC_Cleanup",
                          "GWTH_Cleanup"}) {
        order.push_back(m);
    }
    if (bus) order.push_back("GBUS_Clearup");
    if (probe) order.push_back("GPCD_Clearup");
    for (const char *m : {"GTFB_Cleanup", "GTIR_Cleanup", "VMNET_UGC_Uninit", "VMNET_POI_Uninit",
                          "VMNET_BUS_Uninit", "VMNET_Uninit"}) {
        order.push_back(m);
    }
    return order;
}

std::vector<std::string> lifecycleCalls() { return fake::callNames(isLifecycleCall); }

class StartupTest : public EngineHostTest {};

TEST_F(StartupTest, StartsAndStopsModulesInOrderForEveryOptionalService)
{
    struct Case {
        bool bus, probe, boards;
    };
    for (const Case c : {Case{false, false, false}, Case{true, true, true}, Case{true, false, true}}) {
        SCOPED_TRACE(::testing::Message() << "bus " << c.bus << " probe " << c.probe << " boards " << c.boards);
        fake::reset();
        SetUp();
        fake::setResult("VMMID_IsSupportBus", c.bus);
        fake::setResult("CFG_IsSupportBus", c.bus);
        fake::setIntParam(G_PCD_ON, c.probe);
        fake::setIntParam(G_TFB_ON, c.boards);

        ASSERT_EQ(startEngine(), 0);
        EXPECT_THAT(lifecycleCalls(), ElementsAreArray(expectedStart(c.bus, c.probe, c.boards)));
        EXPECT_EQ(g_bStartup, 1);

        fake::reset();
        fake::setResult("VMMID_IsSupportBus", c.bus);
        fake::setResult("CFG_IsSupportBus", c.bus);
        fake::setIntParam(G_PCD_ON, c.probe);
        EXPECT_EQ(stopEngine(), 0);
        EXPECT_THAT(lifecycleCalls(), ElementsAreArray(expectedStop(c.bus, c.probe)));
        EXPECT_EQ(g_bStartup, 0);
    }
}

// The engine's own modules, locks, timer and queue come up between the
// neighbours at the places the start order gives them.
TEST_F(StartupTest, OwnLocksTimerAndQueueAppearInStartOrder)
{
    std::vector<std::string> problems;
    auto check = [&](const char *at, bool ok) {
        if (!ok) problems.push_back(at);
    };
    fake::setHook("VMNET_Init", [&](const fake::Call &) {
        check("main-message lock before network core", g_stVMBLLock[GLOCK_MAINMSG] != nullptr);
        return 0;
    });
    fake::setHook("GGUD_Startup", [&](const fake::Call &) {
        check("journey lock after guidance", g_stVMBLLock[GLOCK_JOURNEY] == nullptr);
        return 0;
    });
    fake::setHook("GMCC_Startup", [&](const fake::Call &) {
        check("journey lock before secondary POI", g_stVMBLLock[GLOCK_JOURNEY] != nullptr);
        check("detour locks after secondary POI", g_stVMBLLock[GLOCK_DETOUR1] == nullptr);
        return 0;
    });
    fake::setHook("GTRC_Startup", [&](const fake::Call &) {
        check("detour locks before tracks",
              g_stVMBLLock[GLOCK_DETOUR1] != nullptr && g_stVMBLLock[GLOCK_DETOUR2] != nullptr);
        return 0;
    });
    fake::setHook("VMNET_SetResultNotifyCallBack", [&](const fake::Call &) {
        check("no timer before the result callback", gpi::liveTimerCount() == 0);
        check("no queue before the timer", g_pstMainMSGLinkQueue == nullptr);
        return 0;
    });
    fake::setHook("GTMC_Startup", [&](const fake::Call &) {
        check("main-message timer before traffic", g_stVMBLTimer[GTIMER_MAINMSG] > 0);
        check("one second period", gpi::timerInterval(g_stVMBLTimer[GTIMER_MAINMSG]) == 1.0f);
        check("main queue before traffic", g_pstMainMSGLinkQueue != nullptr);
        return 0;
    });
    ASSERT_EQ(startEngine(), 0);
    EXPECT_EQ(fake::resultCallback(), &GPUB_NetNotifyCB);

    fake::setHook("GLOC_Cleanup", [&](const fake::Call &) {
        check("journey stops after location", g_stVMBLLock[GLOCK_JOURNEY] != nullptr);
        return 0;
    });
    fake::setHook("GTRC_Cleanup", [&](const fake::Call &) {
        check("journey and detour stopped before tracks",
              g_stVMBLLock[GLOCK_JOURNEY] == nullptr && g_stVMBLLock[GLOCK_DETOUR1] == nullptr);
        return 0;
    });
    fake::setHook("GTIR_Cleanup", [&](const fake::Call &) {
        check("timer still runs while traffic events stop", gpi::liveTimerCount() == 1);
        return 0;
    });
    fake::setHook("VMNET_UGC_Uninit", [&](const fake::Call &) {
        check("timer gone before the services stop",
              gpi::liveTimerCount() == 0 && g_stVMBLTimer[GTIMER_MAINMSG] == -1);
        check("queue and lock gone", g_pstMainMSGLinkQueue == nullptr && g_stVMBLLock[GLOCK_MAINMSG] == nullptr);
        return 0;
    });
    EXPECT_EQ(stopEngine(), 0);
    EXPECT_THAT(problems, ::testing::IsEmpty());
}

TEST_F(StartupTest, HandsPathsVersionsAndModuleMaskDown)
{
    ASSERT_EQ(startEngine(), 0);
    std::vector<fake::Call> calls = fake::calls();
    auto find = [&](const std::string &name) {
        for (const fake::Call &c : calls) {
            if (c.name == name) return c;
        }
        ADD_FAILURE() << name << " not called";
        return fake::Call{};
    };
    // Network start block: net path, map path, data version, engine version, app path.
    EXPECT_THAT(find("VMNET_Init").args,
                ElementsAreArray({"/data/navi/net/", "/data/navi/map/", "V 7.1.000456.0002",
                                  "V 7.1.000123.0001", "/data/navi/800x480/"}));
    EXPECT_THAT(find("CFG_Startup").args, ElementsAreArray({"/data/navi/800x480/"}));
    EXPECT_THAT(find("MEK_LOG_SetPath").args, ElementsAreArray({"/data/navi/800x480/"}));
    // Online map data is off unless configured: bit 16 of the module mask is clear.
    EXPECT_THAT(find("MEK_Init").args,
                ElementsAreArray(std::vector<std::string>{std::to_string(0xFFFEFFFFu), "/data/navi/map/", "/data/navi/poi/",
                                  "/data/navi/fav/address/", "/data/navi/fav/trc/", "/data/navi/fav/ugc/",
                                  "/data/navi/fav/usafe/", "/data/navi/res/", "/data/navi/net/", "0", "0", "0",
                                  "1"}));
    std::vector<std::string> folders;
    for (const fake::Call &c : calls) {
        if (c.name == "Gmkdir") folders.push_back(c.args.at(0));
    }
    EXPECT_THAT(folders, ElementsAreArray({"/data/navi/fav/", "/data/navi/fav/address/", "/data/navi/fav/trc/",
                                           "/data/navi/fav/ugc/", "/data/navi/fav/usafe/", "/data/navi/res/",
                                           "/data/navi/net/"}));
}

TEST_F(StartupTest, OnlineMapDataSwitchesKernelBit16)
{
    fake::setIntParam(G_NET_DATA_ON, 1);
    ASSERT_EQ(startEngine(), 0);
    for (const fake::Call &c : fake::calls()) {
        if (c.name == "MEK_Init") {
            EXPECT_EQ(c.args.at(0), std::to_string(0xFFFFFFFFu));
        }
    }
}

// A failed start returns the middle layer's code and leaves nothing running:
// what was started is stopped again, in reverse order.
TEST_F(StartupTest, FailedStartUnwindsWhatItStarted)
{
    struct Case {
        const char *failing;
        int32_t code;
        int32_t expected;
        std::vector<std::string> unwound;  // stop calls after the failure, in order
    };
    const std::vector<Case> cases = {
        {"MEK_Init", 3, 3, {"CFG_Cleanup", "VMNET_Uninit"}},
        {"MEK_Init", 7, -1, {"CFG_Cleanup", "VMNET_Uninit"}},
        {"LOC_Startup", 2, 2, {"MEK_Uninit", "CFG_Cleanup", "VMNET_Uninit"}},
        {"MAPPUB_Startup", 3, 3,
         {"TRC_Cleanup", "FAV_Cleanup", "LOC_Cleanup", "MEK_Uninit", "CFG_Cleanup", "VMNET_Uninit"}},
        {"DET_Startup", 2, 2,
         {"ROU_Cleanup", "GUD_Cleanup", "POI_Cleanup", "SAF_Cleanup", "MAPPUB_Cleanup", "TRC_Cleanup",
          "FAV_Cleanup", "LOC_Cleanup", "MEK_Uninit", "CFG_Cleanup", "VMNET_Uninit"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failing);
        fake::reset();
        SetUp();
        fake::setResult(c.failing, c.code);
        EXPECT_EQ(startEngine(), c.expected);

        std::vector<std::string> after;
        bool failed = false;
        for (const fake::Call &call : fake::calls()) {
            if (failed && isLifecycleCall(call.name)) after.push_back(call.name);
            failed = failed || call.name == c.failing;
        }
        EXPECT_THAT(after, ElementsAreArray(c.unwound));
        EXPECT_EQ(g_stVMBLLock[GLOCK_MAINMSG], nullptr);
        EXPECT_EQ(gpi::liveTimerCount(), 0);
        EXPECT_EQ(fake::callCount("GMAP_Startup"), 0);

        // A clean-up after a failed start has nothing to stop.
        fake::reset();
        EXPECT_EQ(VMBL_Cleanup(), 0);
        EXPECT_THAT(fake::callNames(), ::testing::IsEmpty());
    }
}

TEST_F(StartupTest, ManagersThatMayFailDoNotStopTheStart)
{
    fake::setResult("SAF_Startup", 2);
    fake::setResult("TIR_Startup", 0);
    fake::setResult("GMAP_Startup", -1);
    EXPECT_EQ(startEngine(), 0);
    EXPECT_EQ(fake::callCount("GWTH_Startup"), 1);
}

TEST_F(StartupTest, ProbeCleanupFollowsTheParameterAtCleanupTime)
{
    fake::setIntParam(G_PCD_ON, 0);
    ASSERT_EQ(startEngine(), 0);
    EXPECT_EQ(fake::callCount("GPCD_Startup"), 0);
    fake::setIntParam(G_PCD_ON, 1);
    EXPECT_EQ(stopEngine(), 0);
    EXPECT_EQ(fake::callCount("GPCD_Clearup"), 1);
    EXPECT_EQ(fake::callCount("GTFB_Cleanup"), 1);
}

TEST_F(StartupTest, UgcAccountComesFromSettingsAndIsNotLogged)
{
    setenv("NAVI_UGC_ACCOUNT", "driver01", 1);
    unsetenv("NAVI_UGC_PASSWORD");
    ASSERT_EQ(startEngine(), 0);
    EXPECT_EQ(fake::lastUgcPassword(), "907358");
    for (const fake::Call &c : fake::calls()) {
        if (c.name == "VMNET_UGC_Init") {
            EXPECT_THAT(c.args, ElementsAreArray({"1", "driver01"}));
        }
        for (const std::string &a : c.args) {
            EXPECT_EQ(a.find("907358"), std::string::npos) << c.text();
        }
    }
    stopEngine();

    setenv("NAVI_UGC_PASSWORD", "s3cret", 1);
    fake::reset();
    SetUp();
    ASSERT_EQ(startEngine(), 0);
    EXPECT_EQ(fake::lastUgcPassword(), "s3cret");
    unsetenv("NAVI_UGC_ACCOUNT");
    unsetenv("NAVI_UGC_PASSWORD");
}

TEST_F(StartupTest, UserPoiFlagsAreClearedAfterItsStart)
{
    fake::setHook("GUGC_Startup", [](const fake::Call &) {
        g_pstBLUGC->bLoggedIn = 1;
        g_pstBLUGC->bRequestPending = 1;
        return 0;
    });
    ASSERT_EQ(startEngine(), 0);
    EXPECT_EQ(g_pstBLUGC->bLoggedIn, 0);
    EXPECT_EQ(g_pstBLUGC->bRequestPending, 0);
}

TEST_F(StartupTest, ViewCreationLetsTheCarTimerDraw)
{
    ASSERT_EQ(startEngine(), 0);
    fake::setResult("VMMID_CreateView", -1);
    EXPECT_EQ(VMBL_CreateView(), -1);
    EXPECT_EQ(g_pstBLLoc->bRefresh, 0);
    fake::setResult("VMMID_CreateView", 0);
    EXPECT_EQ(VMBL_CreateView(), 0);
    EXPECT_EQ(g_pstBLLoc->bRefresh, 1);
    EXPECT_EQ(VMBL_DestroyView(), 0);
}

TEST_F(StartupTest, InputMethodsGetTheResourceIMFolder)
{
    // The stubs accept the folder; start-up must not fail without resources either.
    fake::setText("CFG_GetResPath", u"");
    EXPECT_EQ(startEngine(), 0);
}

TEST(AppPathTest, CopiesAtMost260UnitsAndKeepsATerminator)
{
    struct Case {
        size_t length;
        int32_t units;
        size_t expected;
    };
    for (const Case c : {Case{10, 260, 10}, Case{259, 260, 259}, Case{300, 300, 260}, Case{40, 20, 20}}) {
        SCOPED_TRACE(c.length);
        std::vector<GCHAR> path(std::max<size_t>(c.length + 1, c.units), 0);
        for (size_t i = 0; i < c.length; ++i) path[i] = static_cast<GCHAR>('a' + i % 26);
        EXPECT_EQ(VMBL_SetAppPath(path.data(), c.units), 0);
        size_t n = 0;
        while (g_szAppPath[n]) ++n;
        EXPECT_EQ(n, c.expected);
        GCHAR out[GMAX_PATH + 1];
        GPUB_GetAppPath(out, GMAX_PATH + 1);
        EXPECT_EQ(std::memcmp(out, g_szAppPath, sizeof(GCHAR) * (c.expected + 1)), 0);
    }
    EXPECT_EQ(VMBL_SetAppPath(nullptr, 10), 1);
}

TEST(AppPathTest, EmptyPathFallsBackToTheHostWhichHasNone)
{
    GCHAR empty[1] = {0};
    VMBL_SetAppPath(empty, 1);
    GCHAR out[8] = {'x', 'x', 'x', 0};
    GPUB_GetAppPath(out, 8);
    EXPECT_EQ(out[0], 0);
}

}  // namespace
}  // namespace navi::test
