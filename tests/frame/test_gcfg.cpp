// The business layer's parameter side effects (automatic day/night timer,
// traffic state and source, speech mute and volume) and the detour module's
// locks, in a started engine on the virtual clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Engine/frame/business/gcfg.h"
#include "Engine/frame/business/gdet.h"
#include "Engine/frame/business/gslots.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/middle/vmmid.h"
#include "platform/audio/prompt_player.h"
#include "tests/frame/engine_host.h"
#include "tests/frame/lock_probe.h"
#include "vmbl_calls_targets.h"

namespace {

using ::testing::ElementsAre;
using navi::fake::Call;
using navi::platform::RecordingPromptPlayer;
using navi::platform::RunLoop;
using navi::test::LockProbe;
using navi::test::ptrText;

// Checks the business layer's parameter setters and detour calls by watching what they do to the
// layers below, which are fakes that record calls and can be given scripted results or hooks. Each
// test gets a started engine, a recording prompt player and an empty call log, makes its calls,
// then compares results, stored values and the order of logged calls. The global timer slot and
// lock handles are read directly, since they show what the engine holds at a given moment. Timer
// tests move time by advancing the main run loop; the lock order test uses real threads and the
// steady clock.
class GcfgTest : public navi::test::EngineHostTest {
protected:
    void SetUp() override
    {
        EngineHostTest::SetUp();
        ASSERT_EQ(startEngine(), 0);
        navi::platform::setPromptPlayer(player_);
        // Start-up makes calls of its own; clearing the log here lets tests compare whole call
        // lists with ElementsAre.
        navi::fake::reset();
        // Timers already alive after start-up are the baseline, so tests check for this count or
        // this count plus one rather than for fixed totals.
        timersAtStart_ = navi::gpi::liveTimerCount();
    }
    void TearDown() override
    {
        // Nothing in the engine's clean-up stops the automatic day/night timer.
        GPI_DestroyTimer(g_stVMBLTimer[GTIMER_DAYNIGHT]);
        // The slot is a global that outlives the fixture, and -1 marks it as empty. A later test
        // expects -1 without having set a mode itself.
        g_stVMBLTimer[GTIMER_DAYNIGHT] = -1;
        navi::platform::setPromptPlayer(nullptr);
        EngineHostTest::TearDown();
    }

    static int32_t param(int32_t id)
    {
        // An unlikely start value: a getter that reports success without writing the result then
        // shows up as a mismatch in the caller's check.
        int32_t value = -12345;
        EXPECT_EQ(VMBL_GetParam(id, &value), 0);
        return value;
    }
    // Position of the first call with this name. A name that was not called yields the list's
    // size, so in an EXPECT_LT a missing left-hand call fails the check, while a missing
    // right-hand one counts as last.
    static size_t indexOf(const std::string &name)
    {
        const std::vector<std::string> names = navi::fake::callNames();
        return static_cast<size_t>(std::find(names.begin(), names.end(), name) - names.begin());
    }
    // Collects the first argument of each matching call, in call order. A call without arguments
    // adds an empty string, so the result has one entry per call and its length can be relied on.
    static std::vector<std::string> argsOf(const std::string &name)
    {
        std::vector<std::string> out;
        for (const Call &c : navi::fake::calls()) {
            if (c.name == name) {
                out.push_back(c.args.empty() ? "" : c.args[0]);
            }
        }
        return out;
    }
    // Counts the stop requests since the player was last cleared; callers clear it first when they
    // need the count for a single step.
    size_t stops() const
    {
        size_t n = 0;
        for (const RecordingPromptPlayer::Request &r : player_->requests()) {
            n += r.kind == RecordingPromptPlayer::Request::Stop ? 1 : 0;
        }
        return n;
    }

    // The fixture keeps its own reference so that tests can read the requests after the same
    // player has been handed to the engine.
    std::shared_ptr<RecordingPromptPlayer> player_ = std::make_shared<RecordingPromptPlayer>();
    int timersAtStart_ = 0;
};

// ---- Day/night mode ---------------------------------------------------------------

TEST_F(GcfgTest, AutomaticModeSetTwiceRunsExactlyOneTenSecondTimer)
{
    const int32_t automatic = 2;
    ASSERT_EQ(GCFG_SetParam(G_PALETTE_MODE, &automatic), 0);
    // The second call must replace the first timer. If it added one, the live count would be two
    // above the baseline and the slot would hold just the newer handle.
    ASSERT_EQ(GCFG_SetParam(G_PALETTE_MODE, &automatic), 0);

    const int32_t timer = g_stVMBLTimer[GTIMER_DAYNIGHT];
    EXPECT_EQ(navi::gpi::liveTimerCount(), timersAtStart_ + 1);
    // The interval is in seconds while the run loop advances in milliseconds, hence 10.0 here and
    // 9999 + 1 below.
    EXPECT_EQ(navi::gpi::timerInterval(timer), 10.0f);
    EXPECT_EQ(param(G_PALETTE_MODE), 2);
    // Each time: unregister, then register the map's notifier and apply the
    // palette for the time of day at once.
    const std::string notifier = navi::fake::argValue(&GMAP_AutoMode);
    EXPECT_THAT(argsOf("MAPPUB_SetAutoModeCB"), ElementsAre("null", notifier, "null", notifier));
    EXPECT_EQ(navi::fake::callCount("MAPPUB_SetAutoModePalette"), 2);

    navi::fake::reset();
    // One millisecond short of the period must not fire; the next millisecond reaches 10,000 and
    // fires once. A further 10,000 proves that the timer repeats.
    RunLoop::main().advance(9999);
    EXPECT_EQ(navi::fake::callCount("GAutoModeTimerProc"), 0);
    RunLoop::main().advance(1);
    EXPECT_EQ(navi::fake::callCount("GAutoModeTimerProc"), 1);
    RunLoop::main().advance(10000);
    EXPECT_EQ(navi::fake::callCount("GAutoModeTimerProc"), 2);
}

TEST_F(GcfgTest, LeavingAutomaticModeStopsTheTimerAndNotifierBeforeStoring)
{
    // Both fixed modes must stop the automatic one. Each pass enters automatic mode again because
    // the previous pass left it.
    for (int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        navi::fake::reset();
        const int32_t automatic = 2;
        ASSERT_EQ(GCFG_SetParam(G_PALETTE_MODE, &automatic), 0);
        const int32_t timer = g_stVMBLTimer[GTIMER_DAYNIGHT];
        // Proves that the handle is live now, so the zero interval seen later means destroyed and
        // not never created.
        ASSERT_GT(navi::gpi::timerInterval(timer), 0.0f);

        navi::fake::reset();
        // Both start values differ from the expected -1 and 0.0, so the checks fail if the hook
        // never runs.
        int32_t slotAtStore = 0;
        float intervalAtStore = -1.0f;
        // The configuration hands the stored mode to the map's palette.
        navi::fake::setHook("MAPPALETTE_ChangePaletteMode", [&](const Call &) {
            slotAtStore = g_stVMBLTimer[GTIMER_DAYNIGHT];
            intervalAtStore = navi::gpi::timerInterval(timer);
            // Zero lets the palette load, so the store accepts the mode.
            return 0;
        });
        EXPECT_EQ(GCFG_SetParam(G_PALETTE_MODE, &mode), 0);

        EXPECT_EQ(slotAtStore, -1);
        // Queried through the saved handle, because the slot has already been set to -1 by then.
        EXPECT_EQ(intervalAtStore, 0.0f);
        EXPECT_THAT(argsOf("MAPPUB_SetAutoModeCB"), ElementsAre("null"));
        EXPECT_LT(indexOf("MAPPUB_SetAutoModeCB"), indexOf("MAPPALETTE_ChangePaletteMode"));
        EXPECT_EQ(navi::fake::callCount("MAPPUB_SetAutoModePalette"), 0);
        EXPECT_EQ(param(G_PALETTE_MODE), mode);
        EXPECT_EQ(navi::gpi::liveTimerCount(), timersAtStart_);
        RunLoop::main().advance(20000);
        EXPECT_EQ(navi::fake::callCount("GAutoModeTimerProc"), 0);
    }
}

// A mode whose palette the map cannot load is refused by the store, which
// keeps the mode it had; the automatic mode then runs exactly when it ran
// before the call.
TEST_F(GcfgTest, RefusedPaletteModeChangesNothing)
{
    const int32_t automatic = 2;
    const int32_t night = 1;
    const std::string notifier = navi::fake::argValue(&GMAP_AutoMode);

    // Automatic mode runs; leaving it fails (a scripted non-zero result makes
    // the palette's fake answer 0, "cannot load"): it keeps running.
    ASSERT_EQ(GCFG_SetParam(G_PALETTE_MODE, &automatic), 0);
    navi::fake::reset();
    navi::fake::setResult("MAPPALETTE_ChangePaletteMode", 3);
    EXPECT_NE(GCFG_SetParam(G_PALETTE_MODE, &night), 0);
    EXPECT_EQ(param(G_PALETTE_MODE), automatic);
    EXPECT_EQ(navi::gpi::liveTimerCount(), timersAtStart_ + 1);
    // The slot is read afresh instead of being compared with an earlier handle: stopping the timer
    // and starting a new one also counts as still running. The same goes for the notifier, where
    // the last registration decides.
    EXPECT_EQ(navi::gpi::timerInterval(g_stVMBLTimer[GTIMER_DAYNIGHT]), 10.0f);
    ASSERT_FALSE(argsOf("MAPPUB_SetAutoModeCB").empty());
    EXPECT_EQ(argsOf("MAPPUB_SetAutoModeCB").back(), notifier) << "the notifier stays registered";
    RunLoop::main().advance(10000);
    EXPECT_EQ(navi::fake::callCount("GAutoModeTimerProc"), 1);

    // From a fixed mode, a refused automatic mode starts nothing.
    navi::fake::setResult("MAPPALETTE_ChangePaletteMode", 0);
    ASSERT_EQ(GCFG_SetParam(G_PALETTE_MODE, &night), 0);
    navi::fake::reset();
    navi::fake::setResult("MAPPALETTE_ChangePaletteMode", 3);
    EXPECT_NE(GCFG_SetParam(G_PALETTE_MODE, &automatic), 0);
    EXPECT_EQ(param(G_PALETTE_MODE), night);
    EXPECT_EQ(g_stVMBLTimer[GTIMER_DAYNIGHT], -1);
    EXPECT_EQ(navi::gpi::liveTimerCount(), timersAtStart_);
    // The notifier is still unregistered before the store, but nothing is registered after the
    // refusal.
    EXPECT_THAT(argsOf("MAPPUB_SetAutoModeCB"), ElementsAre("null"));
    EXPECT_EQ(navi::fake::callCount("MAPPUB_SetAutoModePalette"), 0);
    RunLoop::main().advance(20000);
    EXPECT_EQ(navi::fake::callCount("GAutoModeTimerProc"), 0);
}

// ---- Traffic ----------------------------------------------------------------------

TEST_F(GcfgTest, TrafficSwitchGoesToTheTrafficModuleAndIsNotStoredHere)
{
    // An arbitrary non-zero result, to show that the traffic module's answer is passed back
    // unchanged.
    navi::fake::setResult("GTMC_SetState", 6);
    const int32_t on = 1;
    EXPECT_EQ(GCFG_SetParam(G_TMC_ON, &on), 6);
    EXPECT_THAT(navi::fake::callNames(), ElementsAre("GTMC_SetState"));
    EXPECT_EQ(navi::fake::calls()[0].args, std::vector<std::string>{"1"});
}

TEST_F(GcfgTest, TrafficSourceSwitchesTheClientOnlyWhileTrafficRuns)
{
    // One row per path. trafficOn and httpClientMade are scripted answers of the fakes, supported
    // is the configuration flag, and clientCalls lists the expected client calls in order.
    struct Case {
        const char *what;
        int32_t trafficOn;
        int32_t supported;
        int32_t source;
        int32_t httpClientMade;
        int32_t result;
        std::vector<std::string> clientCalls;
    };
    // Both clients are stopped before the chosen one starts, whatever the new source, so these two
    // calls open each non-empty list.
    const std::vector<std::string> stopBoth = {"VMNET_TMC_Uninit", "VMNET_TPEG_Uninit"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> all = stopBoth;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    constexpr uint32_t kSupportTMC = 7608;  // the traffic feature flag in the working block
    int32_t supported = 1;                  // as the default configuration has it
    const std::vector<Case> cases = {
        {"traffic off: only stored", 0, 1, 1, 1, 0, {}},
        {"traffic not supported", 1, 0, 1, 1, 0, {}},
        {"to TPEG: an immediate request", 1, 1, 1, 1, 8, with({"GTMC_TPEGInit", "GTMC_TPEGReflush"})},
        {"to HTTP: the city is selected", 1, 1, 0, 1, 5, with({"VMNET_TMC_Init", "GTMC_SelectCity"})},
        {"to HTTP without a client", 1, 1, 0, 0, -1, with({"VMNET_TMC_Init"})},
        {"unknown source: both stopped", 1, 1, 7, 1, 0, stopBoth},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Whether traffic is supported is the configuration's feature flag.
        if (c.supported != supported) {
            // The flag is changed while the engine is down so that the next start picks it up. Row
            // two switches it off and row three on again, which makes two restarts.
            stopEngine();
            config().working.setI32(kSupportTMC, c.supported);
            ASSERT_EQ(startEngine(), 0);
            supported = c.supported;
        }
        navi::fake::reset();
        navi::fake::setResult("traf_GetParam", c.trafficOn);
        navi::fake::setResult("VMNET_TMC_Init", c.httpClientMade);
        // Distinct results show which call decides the outcome: 8 comes from the TPEG request, 5
        // from selecting the city, and -1 when no HTTP client could be made.
        navi::fake::setResult("GTMC_TPEGReflush", 8);
        navi::fake::setResult("GTMC_SelectCity", 5);

        EXPECT_EQ(GCFG_SetParam(G_TMC_SOURCE, &c.source), c.result);
        // The traffic state is read before the source is stored; the store
        // (the traffic kernel gets the source) comes before any client change.
        EXPECT_LT(indexOf("traf_GetParam"), indexOf("traf_SetParam"));
        // Keeps names that start with either prefix; rfind with position 0 is a starts-with test.
        // The traf_ calls drop out and are checked by order instead.
        const std::vector<std::string> clientCalls = navi::fake::callNames([](const std::string &n) {
            return n.rfind("VMNET_", 0) == 0 || n.rfind("GTMC_", 0) == 0;
        });
        EXPECT_EQ(clientCalls, c.clientCalls);
        if (!clientCalls.empty()) {
            EXPECT_LT(indexOf("traf_SetParam"), indexOf(clientCalls.front()));
        }
        // Each also holds for an empty list, so rows that select no city pass.
        EXPECT_THAT(argsOf("GTMC_SelectCity"), testing::Each("0"));
    }
}

// ---- Speech ---------------------------------------------------------------------

TEST_F(GcfgTest, MutingStopsTheSpeechAtOnce)
{
    for (int32_t mute : {1, 0}) {
        SCOPED_TRACE(mute);
        player_->clear();
        EXPECT_EQ(GCFG_SetParam(G_SOUND_MUTE, &mute), 0);
        // Unmuting must not send a stop; the clear above keeps the first pass's stop out of this
        // count.
        EXPECT_EQ(stops(), mute == 1 ? 1u : 0u);
        EXPECT_EQ(param(G_SOUND_MUTE), mute);
    }
}

TEST_F(GcfgTest, VolumeLevelsSpanTheSpeechVolumeRange)
{
    struct Case {
        int32_t level, volume;
    };
    // Each level adds 6553 to -32768: level 5 gives 32765 - 32768 = -3 and level 10 gives 32762.
    // Levels outside 0 to 10 are clamped, so 11 equals 10 and -1 equals 0.
    const Case cases[] = {{0, -32768}, {10, 32762}, {5, -3}, {11, 32762}, {-1, -32768}};
    for (const Case &c : cases) {
        EXPECT_EQ(GCFG_SpeechVolume(c.level), c.volume) << "level " << c.level;
    }
    // The level is stored whether or not the speech volume follows it.
    for (int32_t follows : {1, 0}) {
        ASSERT_EQ(VMMID_SetParam(G_SOUND_VOLUME_ON, &follows), 0);
        // Gives 8 and then 7, so the second pass cannot succeed on the value left by the first.
        const int32_t level = 7 + follows;
        EXPECT_EQ(GCFG_SetParam(G_SOUND_VOLUME, &level), 0);
        EXPECT_EQ(param(G_SOUND_VOLUME), level);
    }
}

// ---- Other ids and missing values -----------------------------------------------------

TEST_F(GcfgTest, OtherIdsAreStoredAndMissingValuesChangeNothing)
{
    const int32_t on = 1;
    EXPECT_EQ(VMBL_SetParam(G_NET_DATA_ON, &on), 0);
    EXPECT_EQ(param(G_NET_DATA_ON), 1);

    for (int32_t id : {G_PALETTE_MODE, G_TMC_ON, G_TMC_SOURCE, G_SOUND_MUTE, G_SOUND_VOLUME, G_NET_DATA_ON}) {
        SCOPED_TRACE(id);
        navi::fake::reset();
        player_->clear();
        // A missing value returns 1 before any side effect: no lower layer call, no stop request
        // and no timer, for the specially handled ids and the plain one alike.
        EXPECT_EQ(GCFG_SetParam(id, nullptr), 1);
        EXPECT_TRUE(navi::fake::calls().empty());
        EXPECT_EQ(stops(), 0u);
        EXPECT_EQ(g_stVMBLTimer[GTIMER_DAYNIGHT], -1);
    }
}

// ---- Detours ------------------------------------------------------------------------

TEST_F(GcfgTest, DetourWritersHoldBothLocksAndReadersOnlyTheFirst)
{
    char road[4] = {};
    char list[4] = {};
    uint32_t ids[2] = {4, 9};
    int32_t detoured = 0;
    // A road id: its four 32-bit words go to the middle layer one by one.
    const uint32_t roadId[4] = {0x01020304u, 22, 33, 0xFFFFFFFFu};
    const auto *id = reinterpret_cast<const tagGOBJECTID *>(roadId);
    struct Case {
        std::string target;
        std::function<int32_t()> call;
        std::vector<std::string> args;
        bool writer;
    };
    // Adding and editing share one middle layer target, so an edit is expected to arrive as a
    // single add call.
    const std::vector<Case> cases = {
        {"DET_AddDetourRoad", [&] { return VMBL_AddDetourRoad(road); }, {ptrText(road)}, true},
        {"DET_AddDetourRoad", [&] { return VMBL_EditDetourRoad(road); }, {ptrText(road)}, true},
        {"DET_DelDetourRoad", [&] { return VMBL_DelDetourRoad(ids, 2); }, {ptrText(ids), "2"}, true},
        {"DET_ClearDetourRoad", [] { return VMBL_ClearDetourRoad(); }, {}, true},
        {"DET_GetDetourRoadList", [&] { return VMBL_GetDetourRoadList(list); }, {ptrText(list)}, false},
        {"DET_IsDetoured", [&] { return VMBL_IsDetoured(id, &detoured); },
         {"16909060", "22", "33", "-1", ptrText(&detoured)}, false},
    };
    GHANDLE lock1 = g_stVMBLLock[GLOCK_DETOUR1];
    GHANDLE lock2 = g_stVMBLLock[GLOCK_DETOUR2];
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        navi::fake::reset();
        LockProbe probe;
        bool held1 = false;
        bool lock2AsExpected = false;
        navi::fake::setHook(c.target, [&](const Call &) {
            held1 = probe.isHeld(lock1);
            // Locks are probed from inside the middle layer call. For readers lock 2 has to be
            // free, so a holder of that lock does not block them.
            lock2AsExpected = c.writer ? probe.isHeld(lock2) : probe.isFree(lock2);
            return 31;
        });
        EXPECT_EQ(c.call(), 31);
        EXPECT_TRUE(held1);
        EXPECT_TRUE(lock2AsExpected);
        ASSERT_EQ(navi::fake::calls().size(), 1u);
        EXPECT_EQ(navi::fake::calls()[0].args, c.args);
        // Both locks must be free again after the call, for readers and writers.
        EXPECT_TRUE(probe.isFree(lock1));
        EXPECT_TRUE(probe.isFree(lock2));
    }

    navi::fake::reset();
    // A null id is refused with 1 before the middle layer is called.
    EXPECT_EQ(VMBL_IsDetoured(nullptr, &detoured), 1);
    EXPECT_TRUE(navi::fake::calls().empty());
}

TEST_F(GcfgTest, DetourWritersTakeLockOneBeforeLockTwo)
{
    GHANDLE lock1 = g_stVMBLLock[GLOCK_DETOUR1];
    GHANDLE lock2 = g_stVMBLLock[GLOCK_DETOUR2];
    struct Case {
        std::string target;
        std::function<int32_t()> call;
    };
    const std::vector<Case> cases = {
        {"DET_AddDetourRoad", [] { return VMBL_AddDetourRoad(nullptr); }},
        {"DET_AddDetourRoad", [] { return VMBL_EditDetourRoad(nullptr); }},
        {"DET_DelDetourRoad", [] { return VMBL_DelDetourRoad(nullptr, 0); }},
        {"DET_ClearDetourRoad", [] { return VMBL_ClearDetourRoad(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        navi::fake::reset();
        // A route calculation holds detour lock 2 while the writer arrives.
        std::promise<void> holding;
        std::promise<void> release;
        std::thread calculation([&] {
            GPI_Lock(lock2);
            holding.set_value();
            release.get_future().wait();
            GPI_UnLock(lock2);
        });
        // Without this wait the writer could take lock 2 first and run through, and the check for
        // zero calls below would fail at random.
        holding.get_future().wait();
        std::thread writer([&] { c.call(); });
        {
            // The writer waits for lock 2 while it holds lock 1.
            LockProbe probe;
            bool lock1Held = false;
            // Real threads need real time. The deadline ends the loop if lock 1 is never taken, as
            // would happen with a writer that asked for lock 2 first and blocked there.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!lock1Held && std::chrono::steady_clock::now() < deadline) {
                lock1Held = probe.isHeld(lock1);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // EXPECT, not ASSERT: an early return would destroy threads that are still joinable,
            // which terminates the program.
            EXPECT_TRUE(lock1Held);
            EXPECT_EQ(navi::fake::callCount(c.target), 0);
            // Must come before the joins, since the writer is still waiting for lock 2 and the
            // calculation for this signal.
            release.set_value();
            writer.join();
            calculation.join();
        }
        EXPECT_EQ(navi::fake::callCount(c.target), 1);
    }
}

TEST_F(GcfgTest, CloudAvoidDataIsRefusedDuringARouteCalculation)
{
    const GCHAR path[] = {'c', 'l', 'o', 'u', 'd', 0};
    navi::fake::setResult("GROU_IsRouteCalculating", 1);
    EXPECT_EQ(VMBL_UpdateCloudAvoidInfo(path), GDET_ERR_ROUTE_CALCULATING);
    // The refusal comes straight after the query, so the data never reaches the detour module.
    EXPECT_THAT(navi::fake::callNames(), ElementsAre("GROU_IsRouteCalculating"));

    navi::fake::reset();
    navi::fake::setResult("DET_UpdateCloudAvoidInfo", 14);
    EXPECT_EQ(VMBL_UpdateCloudAvoidInfo(path), 14);
    EXPECT_THAT(navi::fake::callNames(), ElementsAre("GROU_IsRouteCalculating", "DET_UpdateCloudAvoidInfo"));
    EXPECT_EQ(navi::fake::calls()[1].args, std::vector<std::string>{ptrText(path)});
}

}  // namespace
