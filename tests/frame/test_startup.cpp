// Engine start-up and shut-down: module orders, conditions, failures and the
// application path.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Engine/frame/api/gmsg.h"
#include "Engine/frame/business/glinkq.h"
#include "Engine/frame/business/gpub.h"
#include "Engine/frame/business/gslots.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/config/gstr_language.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/frame/net/vmnet_settings.h"
#include "Engine/location/loc_services.h"
#include "Engine/traffic/traffic_services.h"
#include "tests/fakes/fake_modules.h"
#include "tests/frame/engine_host.h"

namespace navi::test {
namespace {

using ::testing::ElementsAreArray;

// The configuration and the kernel facade are real: the configuration's start,
// its parameter push (after MAPPUB_Startup) and its clean-up do not show in the
// call log; the kernel shows as the modules it starts and stops.
const std::vector<std::string> kManagersStart = {
    "LOC_Startup", "FAV_Startup", "TRC_Startup", "MAPPUB_Startup", "SAF_Startup",  "POI_Startup",
    "GUD_Startup", "ROU_Startup", "DET_Startup", "MDL_Startup",    "TRV_Startup",  "DMO_Startup",
    "JNY_Startup", "USA_Startup", "PRI_Startup", "TMC_Startup",    "TPEG_Startup", "UGC_Startup",
    "MCC_Startup", "TFB_Startup", "TIR_Startup"};

std::vector<std::string> expectedStart(bool bus, bool probe, bool boards)
{
    std::vector<std::string> order = {"VMNET_Init"};
    order.insert(order.end(), kernelStartCalls().begin(), kernelStartCalls().end());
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
                                      "MDL_Cleanup",  "DMO_Cleanup",  "JNY_Cleanup",
                                      "POI_Cleanup",  "GUD_Cleanup",  "FAV_Cleanup",   "MAPSATEL_Destroy",
                                      "MAPPUB_Cleanup", "SAF_Cleanup", "USA_Cleanup",  "ROU_Cleanup",
                                      "DET_Cleanup",  "TRC_Cleanup",  "TRV_Cleanup",   "LOC_Cleanup"};
    if (bus) order.push_back("BUS_Cleanup");
    for (const char *m : {"PCD_Cleanup", "TFB_Cleanup", "TIR_Cleanup", "TMC_Cleanup", "PRI_Cleanup",
                          "UGC_Cleanup", "TPEG_Cleanup"}) {
        order.push_back(m);
    }
    order.insert(order.end(), kernelStopCalls().begin(), kernelStopCalls().end());
    for (const char *m : {"GUGC_Cleanup", "GTMC_Cleanup", "GWTH_Cleanup"}) {
        order.push_back(m);
    }
    if (bus) order.push_back("GBUS_Clearup");
    if (probe) order.push_back("GPCD_Clearup");
    for (const char *m : {"GTFB_Cleanup", "GTIR_Cleanup", "VMNET_UGC_Uninit", "VMNET_POI_Uninit",
                          "VMNET_BUS_Uninit", "VMNET_Uninit", "VMNET_TMC_Uninit", "VMNET_MTR_Uninit"}) {
        order.push_back(m);
    }
    return order;
}

std::vector<std::string> lifecycleCalls() { return fake::callNames(isLifecycleCall); }

// The network core's stop as the log shows it: the business layer's call, then
// the traffic and MTR clients the core stops.
const std::vector<std::string> kNetworkStop = {"VMNET_Uninit", "VMNET_TMC_Uninit", "VMNET_MTR_Uninit"};

// names, with the kernel's stop calls in place of "kernel stop" and the
// network core's in place of "network stop".
std::vector<std::string> withKernelStop(const std::vector<std::string> &names)
{
    std::vector<std::string> out;
    for (const std::string &name : names) {
        if (name == "kernel stop") {
            out.insert(out.end(), kernelStopCalls().begin(), kernelStopCalls().end());
        } else if (name == "network stop") {
            out.insert(out.end(), kNetworkStop.begin(), kNetworkStop.end());
        } else {
            out.push_back(name);
        }
    }
    return out;
}

class StartupTest : public EngineHostTest {
protected:
    // Bus support, probe upload and traffic boards as the configuration gives them.
    void configure(bool bus, bool probe, bool boards)
    {
        config().working.setI32(configwriter::off::kSupportBus, bus);
        config().working.setI32(kProbeOn, probe);
        config().working.setI32(kBoardsOn, boards);
    }
    bool exists(const std::string &relative) const { return std::filesystem::is_directory(appDir() + relative); }

    static constexpr uint32_t kProbeOn = 7620;    // G_PCD_ON in the working block
    static constexpr uint32_t kBoardsOn = 7636;   // G_TFB_ON
    static constexpr uint32_t kNetDataOn = 7640;  // G_NET_DATA_ON
};

TEST_F(StartupTest, StartsAndStopsModulesInOrderForEveryOptionalService)
{
    struct Case {
        bool bus, probe, boards;
    };
    for (const Case c : {Case{false, false, false}, Case{true, true, true}, Case{true, false, true}}) {
        SCOPED_TRACE(::testing::Message() << "bus " << c.bus << " probe " << c.probe << " boards " << c.boards);
        fake::reset();
        SetUp();
        configure(c.bus, c.probe, c.boards);

        ASSERT_EQ(startEngine(), 0);
        EXPECT_THAT(lifecycleCalls(), ElementsAreArray(expectedStart(c.bus, c.probe, c.boards)));
        EXPECT_EQ(g_bStartup, 1);
        // The stored parameters are pushed once, after the map managers and
        // before safety (the push sets the main view's mode).
        const std::vector<std::string> names = fake::callNames();
        const auto pos = [&](const char *n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
        EXPECT_EQ(fake::callCount("MAPPUB_SetMainViewMode"), 1);
        EXPECT_LT(pos("MAPPUB_Startup"), pos("MAPPUB_SetMainViewMode"));
        EXPECT_LT(pos("MAPPUB_SetMainViewMode"), pos("SAF_Startup"));

        fake::reset();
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
    // The core hands the services' results to the business layer: a failed
    // weather request becomes the weather message.
    messages();
    VMNET_NetRetNotifyCallback(VMNET_STATUS_FAILED, VMNET_TASK_WEATHER);
    EXPECT_THAT(messages(), ElementsAreArray({EngineMessage{GMSG_WEATHER, VMNET_TASK_WEATHER, VMNET_STATUS_FAILED}}));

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
    for (const char *folder : {"fav", "net"}) {
        ASSERT_FALSE(exists(folder)) << folder;
    }
    KernelStart kernel;
    captureKernelStart(&kernel);
    ASSERT_EQ(startEngine(), 0);
    const std::string app = appDir();
    std::vector<fake::Call> calls = fake::calls();
    auto find = [&](const std::string &name) {
        for (const fake::Call &c : calls) {
            if (c.name == name) return c;
        }
        ADD_FAILURE() << name << " not called";
        return fake::Call{};
    };
    // Network start block: net path, map path, data version, engine version,
    // app path. The business layer reads the two paths before the middle
    // layer has loaded the configuration, so they arrive empty.
    EXPECT_THAT(find("VMNET_Init").args,
                ElementsAreArray({"", "", "V 7.1.000456.0002", "V 7.1.000123.0001", app.c_str()}));
    // The core refuses a block without paths and keeps none: its project
    // configuration has no cache file to read and sends nothing.
    EXPECT_EQ(VMNET_GetInitParam(), nullptr);
    EXPECT_EQ(gpi::netRequestCount(), 0u);
    // The kernel gets the configured paths resolved against the application
    // folder and hands the block on unchanged: to the data-base layer with the
    // module mask (online map data is off unless configured: bit 16 is
    // clear), to guidance, and to the user-file managers with the mask.
    ASSERT_EQ(kernel.calls, 1);
    EXPECT_EQ(kernel.flags, std::to_string(0xFFFEFFFFu));
    EXPECT_THAT(kernel.paths, ElementsAreArray({app + "map/", app + "poi/", app + "fav/address/", app + "fav/trc/",
                                                app + "fav/ugc/", app + "fav/usafe/", app + "PathorRes/",
                                                app + "net/"}));
    EXPECT_THAT(kernel.loaderWords, ElementsAreArray({0, 0, 0, 1}));
    EXPECT_THAT(find("guide_Init").args, ElementsAreArray({kernel.block}));
    EXPECT_THAT(find("udm_Init").args, ElementsAreArray({kernel.flags, kernel.block}));
    // The favourites folders and the network folder are created on disk.
    for (const char *folder : {"fav", "fav/address", "fav/trc", "fav/ugc", "fav/usafe", "PathorRes", "net"}) {
        EXPECT_TRUE(exists(folder)) << folder;
    }
    // Paths reach the engine through the configuration's getters as well.
    GCHAR map[GMAX_PATH] = {};
    ASSERT_EQ(VMBL_GetParam(G_PATH_MAP, map), 0);
    EXPECT_EQ(fake::arg(map), app + "map/");
}

TEST_F(StartupTest, OnlineMapDataSwitchesKernelBit16)
{
    config().working.setI32(kNetDataOn, 1);
    ASSERT_EQ(startEngine(), 0);
    EXPECT_EQ(fake::callCount("dbl_Init"), 1);
    for (const fake::Call &c : fake::calls()) {
        if (c.name == "dbl_Init" || c.name == "udm_Init") {
            EXPECT_EQ(c.args.at(0), std::to_string(0xFFFFFFFFu)) << c.name;
        }
    }
    // The same modules start as without online data: only the data-base
    // layer reads bit 16.
    const std::vector<std::string> names = lifecycleCalls();
    const auto from = std::find(names.begin(), names.end(), "VMNET_Init");
    const auto to = std::find(names.begin(), names.end(), "LOC_Startup");
    ASSERT_TRUE(from != names.end() && to != names.end());
    EXPECT_THAT(std::vector<std::string>(from + 1, to), ElementsAreArray(kernelStartCalls()));
}

// A failed start returns the middle layer's code and leaves nothing running:
// what was started is stopped again, in reverse order, and the configuration
// is unloaded (its user file saved, its paths gone). Only the data-base layer
// can stop the kernel's start: then no other module starts, 3 (data missing)
// stays 3 and any other error becomes -1.
TEST_F(StartupTest, FailedStartUnwindsWhatItStarted)
{
    struct Case {
        const char *failing;
        int32_t code;
        int32_t expected;
        std::vector<std::string> unwound;  // stop calls after the failure, in order
    };
    const std::vector<Case> cases = {
        {"dbl_Init", 3, 3, kNetworkStop},
        {"dbl_Init", 7, -1, kNetworkStop},
        {"LOC_Startup", 2, 2, withKernelStop({"kernel stop", "network stop"})},
        {"MAPPUB_Startup", 3, 3,
         withKernelStop({"TRC_Cleanup", "FAV_Cleanup", "LOC_Cleanup", "kernel stop", "network stop"})},
        {"DET_Startup", 2, 2,
         withKernelStop({"ROU_Cleanup", "GUD_Cleanup", "POI_Cleanup", "SAF_Cleanup", "MAPPUB_Cleanup", "TRC_Cleanup",
                         "FAV_Cleanup", "LOC_Cleanup", "kernel stop", "network stop"})},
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
        EXPECT_TRUE(std::filesystem::exists(appDir() + "Config/GconfigUser.dat"));
        EXPECT_EQ(CFG_IsLoaded(), 0);
        EXPECT_EQ(CFG_GetMapPath()[0], 0);
        EXPECT_EQ(g_stVMBLLock[GLOCK_MAINMSG], nullptr);
        EXPECT_EQ(gpi::liveTimerCount(), 0);
        EXPECT_EQ(fake::callCount("GMAP_Startup"), 0);

        // A clean-up after a failed start has nothing to stop.
        fake::reset();
        EXPECT_EQ(VMBL_Cleanup(), 0);
        EXPECT_THAT(fake::callNames(), ::testing::IsEmpty());
    }
}

// The configuration shuts down early in the middle layer's clean-up; the
// managers after it (favourites, user POIs, tracks, location, the kernel) and
// the business modules after those still find its paths and phrases. Once the
// clean-up is over the paths go (a later start reads its own).
TEST_F(StartupTest, CleanupsAfterTheConfigurationStillReadItsPathsAndPhrases)
{
    ASSERT_EQ(startEngine(), 0);
    const std::string app = appDir();
    const std::string phrase = fake::arg(GSTR_GetString(39));
    ASSERT_NE(phrase, "");
    std::vector<std::string> seen;
    auto look = [&](const fake::Call &call) {
        seen.push_back(call.name + " " + fake::arg(CFG_GetMapPath()) + " " + fake::arg(CFG_GetFavPath()) + " " +
                       fake::arg(CFG_GetResPath()) + " " + fake::arg(CFG_GetNetPath()) + " " +
                       fake::arg(GSTR_GetString(39)));
        return 0;
    };
    for (const char *cleanup :
         {"FAV_Cleanup", "TRC_Cleanup", "LOC_Cleanup", "UGC_Cleanup", "dbl_Uninit", "GUGC_Cleanup", "GTIR_Cleanup"}) {
        fake::setHook(cleanup, look);
    }
    EXPECT_EQ(stopEngine(), 0);
    const std::string paths = app + "map/ " + app + "fav/ " + app + "PathorRes/ " + app + "net/ " + phrase;
    EXPECT_THAT(seen, ElementsAreArray({"FAV_Cleanup " + paths, "TRC_Cleanup " + paths, "LOC_Cleanup " + paths,
                                        "UGC_Cleanup " + paths, "dbl_Uninit " + paths, "GUGC_Cleanup " + paths,
                                        "GTIR_Cleanup " + paths}));
    EXPECT_EQ(CFG_IsLoaded(), 0);
    EXPECT_EQ(fake::arg(CFG_GetMapPath()), "");
    EXPECT_EQ(fake::arg(CFG_GetNetPath()), "");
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
    configure(false, false, false);
    ASSERT_EQ(startEngine(), 0);
    EXPECT_EQ(fake::callCount("GPCD_Startup"), 0);
    const int32_t on = 1;
    ASSERT_EQ(VMMID_SetParam(G_PCD_ON, &on), 0);
    EXPECT_EQ(fake::callCount("PCD_Startup"), 1);  // the setting starts the probe manager
    EXPECT_EQ(stopEngine(), 0);
    EXPECT_EQ(fake::callCount("GPCD_Clearup"), 1);
    EXPECT_EQ(fake::callCount("GTFB_Cleanup"), 1);
}

// The user-POI account comes from the settings beside each other: the user
// name (no default) and the password (the service's default unless set).
// Without a user name, or with a setting too long for its field, the service
// is handed no credentials. The password shows in no recorded call and in
// nothing the engine prints.
TEST_F(StartupTest, UgcAccountComesFromSettingsAndIsNeverLogged)
{
    unsetenv(VMNET_UGC_PASSWORD_ENV);
    char fallback[64] = {};
    ASSERT_GT(VMNET_GetUgcPassword(fallback, sizeof fallback), 0) << "the service has a default password";
    const std::string defaultPassword = fallback;
    const std::string tooLong(64, 'x');  // the fields hold 63 characters
    struct Case {
        const char *what;
        const char *account;   // null: not set
        const char *password;  // null: not set
        std::string identitySent;
        std::string passwordSent;
    };
    const std::vector<Case> cases = {
        {"account, default password", "driver01", nullptr, "driver01", defaultPassword},
        {"account and password", "driver01", "s3cret", "driver01", "s3cret"},
        {"no account", nullptr, nullptr, "", ""},
        {"a password without an account", nullptr, "s3cret", "", ""},
        {"an empty account", "", "s3cret", "", ""},
        {"account too long", tooLong.c_str(), "s3cret", "", ""},
        {"password too long", "driver01", tooLong.c_str(), "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto put = [](const char *name, const char *value) {
            if (value != nullptr) {
                setenv(name, value, 1);
            } else {
                unsetenv(name);
            }
        };
        put(VMNET_UGC_ACCOUNT_ENV, c.account);
        put(VMNET_UGC_PASSWORD_ENV, c.password);
        fake::reset();
        SetUp();
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int32_t started = startEngine();
        const int32_t stopped = stopEngine();
        const std::string printed =
            ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(started, 0);
        EXPECT_EQ(stopped, 0);
        EXPECT_EQ(fake::lastUgcPassword(), c.passwordSent);
        EXPECT_EQ(fake::callCount("VMNET_UGC_Init"), 1);
        for (const fake::Call &call : fake::calls()) {
            if (call.name == "VMNET_UGC_Init") {
                EXPECT_THAT(call.args, ElementsAreArray({std::string("1"), c.identitySent}));
            }
            for (const std::string &password : {defaultPassword, std::string("s3cret")}) {
                for (const std::string &a : call.args) {
                    EXPECT_EQ(a.find(password), std::string::npos) << call.text();
                }
            }
        }
        EXPECT_EQ(printed.find(defaultPassword), std::string::npos);
        EXPECT_EQ(printed.find("s3cret"), std::string::npos);
    }
    unsetenv(VMNET_UGC_ACCOUNT_ENV);
    unsetenv(VMNET_UGC_PASSWORD_ENV);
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
    // The graphics interface does not start: no view.
    fake::setResult("GGI_Initialize", 1);
    EXPECT_EQ(VMBL_CreateView(), -1);
    EXPECT_EQ(g_pstBLLoc->bRefresh, 0);
    fake::setResult("GGI_Initialize", 0);
    EXPECT_EQ(VMBL_CreateView(), 0);
    EXPECT_EQ(g_pstBLLoc->bRefresh, 1);
    EXPECT_EQ(VMBL_DestroyView(), 0);
}

// Without Gconfig.dat the engine still starts: every path is empty (no
// resource folder for the input methods either) and online data is off.
TEST_F(StartupTest, StartsWithoutAnyConfiguration)
{
    ASSERT_TRUE(configwriter::writeConfigSet(appDir(), config()));
    std::filesystem::remove(appDir() + "PathorRes/Gconfig.dat");
    GCHAR path[GMAX_PATH] = {};
    for (size_t i = 0; i < appDir().size(); ++i) path[i] = static_cast<GCHAR>(appDir()[i]);
    VMBL_SetAppPath(path, GMAX_PATH);
    // With an empty favourites path the folders are made relative to the
    // working directory: keep them inside the test's folder.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(appDir());
    KernelStart kernel;
    captureKernelStart(&kernel);
    const int32_t result = VMBL_Startup(0);
    std::filesystem::current_path(before);
    ASSERT_EQ(result, 0);
    started_ = true;
    ASSERT_EQ(kernel.calls, 1);
    EXPECT_EQ(kernel.flags, std::to_string(0xFFFEFFFFu));
    EXPECT_THAT(kernel.paths, ElementsAreArray({"", "", "address/", "trc/", "ugc/", "usafe/", "", ""}));
    EXPECT_THAT(kernel.loaderWords, ElementsAreArray({0, 0, 0, 1}));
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
