// The host services around the players: the audio session and its
// interruptions, phone-call events, lifecycle notifications and the host's
// Documents and navigation data folders.
#include "platform/audio/audio_session.h"
#include "platform/audio/recording_sink.h"
#include "platform/host/app_lifecycle.h"
#include "platform/host/call_center.h"
#include "platform/host/host_env.h"
#include "platform/runloop/runloop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

using navi::platform::AppEvent;
using navi::platform::AppLifecycle;
using navi::platform::AudioSession;
using navi::platform::CallCenter;
using navi::platform::CallState;
using navi::platform::RecordingSink;
using navi::platform::RunLoop;
using End = AudioSession::InterruptionEnd;

// Everything these services deliver goes through the main loop, which the
// tests turn by hand on the virtual clock.
class HostServicesTest : public ::testing::Test {
protected:
    // The services and the main loop are process-wide singletons, so anything one test leaves
    // registered or posted would reach the next. Resetting before as well as after means a test
    // need not rely on the one that ran before it.
    void SetUp() override { resetAll(); }
    void TearDown() override { resetAll(); }

    // The loop is reset first, which drops deliveries still queued from the previous test before
    // the services themselves are cleared.
    static void resetAll() {
        RunLoop::main().reset(RunLoop::ClockMode::Virtual);
        // The loop thread is the one that was bound or that ran the loop last. Binding here makes
        // isLoopThread() answer true on the test thread even if an earlier test ran the loop
        // elsewhere.
        RunLoop::main().bindToCurrentThread();
        AudioSession::shared().reset();
        AppLifecycle::shared().reset();
        CallCenter::shared().reset();
    }

    // Joins before returning, so the work may capture locals by reference, and whatever it posted
    // is already queued when the test goes on. Checks made between this call and runUntilIdle()
    // therefore don't depend on thread timing.
    static void onWorker(const std::function<void()> &work) { std::thread(work).join(); }

    // Counts only the Pause entries in the sink's record of calls, so other calls on the sink
    // don't disturb the expected numbers.
    static std::size_t pauses(const RecordingSink &sink) {
        std::size_t count = 0;
        for (const RecordingSink::Call &call : sink.calls()) {
            count += call.kind == RecordingSink::Call::Pause ? 1 : 0;
        }
        return count;
    }
};

// ---- Audio session ----------------------------------------------------------

TEST_F(HostServicesTest, SessionKeepsItsSettingsAndRecordsThemInOrder) {
    AudioSession &session = AudioSession::shared();
    session.setCategory(AudioSession::Category::Playback);
    session.setProperty(AudioSession::Property::DuckOthers, 1);
    session.setProperty(AudioSession::Property::MixWithOthers, 1);
    session.setActive(true);
    session.setActive(false);
    // This one changes a readable flag but leaves no event: the expected list below ends with the
    // second setActive.
    session.setOtherAudioPlaying(true);

    // Copied into plain pairs so that a single comparison checks the names, the values, the order
    // and the absence of extra events.
    std::vector<std::pair<std::string, int>> events;
    for (const AudioSession::Event &event : session.events()) {
        events.emplace_back(event.what, event.value);
    }
    EXPECT_EQ(events, (std::vector<std::pair<std::string, int>>{
                          {"category", static_cast<int>(AudioSession::Category::Playback)},
                          {"duck", 1},
                          {"mix", 1},
                          {"active", 1},
                          {"active", 0}}));
    EXPECT_EQ(session.category(), AudioSession::Category::Playback);
    EXPECT_EQ(session.property(AudioSession::Property::DuckOthers), 1);
    EXPECT_EQ(session.property(AudioSession::Property::MixWithOthers), 1);
    EXPECT_FALSE(session.isActive());
    EXPECT_TRUE(session.otherAudioIsPlaying());

    session.reset();
    EXPECT_EQ(session.category(), AudioSession::Category::Ambient);
    EXPECT_EQ(session.property(AudioSession::Property::DuckOthers), 0);
    EXPECT_EQ(session.property(AudioSession::Property::MixWithOthers), 0);
    EXPECT_FALSE(session.otherAudioIsPlaying());
    EXPECT_TRUE(session.events().empty());
}

// A report from another thread is delivered on the loop: at a beginning the
// registered sinks are paused first, then the observers hear it; at an end
// (any of the three) the observers hear it and no sink is touched.
TEST_F(HostServicesTest, InterruptionPausesRegisteredSinksThenTellsObserversOnTheLoop) {
    AudioSession &session = AudioSession::shared();
    RecordingSink first, second, notRegistered, unregistered;
    // Sinks are registered by address and live on this test's stack, so each must be unregistered
    // before the test returns.
    session.registerSink(&first);
    session.registerSink(&second);
    session.registerSink(&first);  // twice: still paused once
    session.registerSink(&unregistered);

    // What the observer could see at the moment it ran. Checking the counts only after the loop is
    // idle could not tell whether the pause came before or after the observer.
    struct Heard {
        bool began;
        End end;
        std::size_t pausesSeen;  // of `first` when the observer ran
        bool onLoop;
    };
    std::vector<Heard> heard;
    session.addInterruptionObserver([&](bool began, End end) {
        heard.push_back({began, end, pauses(first), RunLoop::main().isLoopThread()});
    });

    onWorker([&] { session.beginInterruption(); });
    // The report is already queued here, yet this sink must end with 0 pauses: the sinks to pause
    // are those registered at delivery, not at the time of the report.
    session.unregisterSink(&unregistered);  // gone before the report is delivered
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(pauses(first), 0u);
    // Up to here the report has had no effect. This turn delivers it: `first` is paused, then the
    // observer runs and reads a pause count of 1.
    RunLoop::main().runUntilIdle();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(heard[0].began);
    EXPECT_EQ(heard[0].pausesSeen, 1u);
    EXPECT_TRUE(heard[0].onLoop);
    EXPECT_EQ(pauses(first), 1u);
    EXPECT_EQ(pauses(second), 1u);
    EXPECT_EQ(pauses(notRegistered), 0u);
    EXPECT_EQ(pauses(unregistered), 0u);

    for (End end : {End::ShouldResume, End::ShouldNotResume, End::Unspecified}) {
        SCOPED_TRACE(static_cast<int>(end));
        // Cleared for each kind of end, so a size of 1 means one delivery for this end alone. The
        // pause count is not cleared and has to stay at 1 from the beginning reported above.
        heard.clear();
        onWorker([&] { session.endInterruption(end); });
        RunLoop::main().runUntilIdle();
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_FALSE(heard[0].began);
        EXPECT_EQ(heard[0].end, end);
        EXPECT_TRUE(heard[0].onLoop);
        EXPECT_EQ(pauses(first), 1u);
    }
    session.unregisterSink(&first);
    session.unregisterSink(&second);
}

// Observers may remove themselves or others while a report is delivered; a
// removed observer is not called, and one added meanwhile hears the next
// report only.
TEST_F(HostServicesTest, InterruptionObserversMayChangeTheListWhileCalled) {
    AudioSession &session = AudioSession::shared();
    std::vector<std::string> log;
    // Declared ahead of the lambdas and captured by reference, because the ids are known only once
    // addInterruptionObserver returns, after the first lambda has been built.
    AudioSession::ObserverId self = 0, victim = 0;
    self = session.addInterruptionObserver([&](bool, End) {
        log.push_back("self");
        // The lambda goes on using its captures after removing itself, so the session has to keep
        // the callable alive until this call returns.
        session.removeInterruptionObserver(self);
        session.removeInterruptionObserver(victim);
        session.addInterruptionObserver([&](bool, End) { log.push_back("late"); });
    });
    victim = session.addInterruptionObserver([&](bool, End) { log.push_back("victim"); });
    session.addInterruptionObserver([&](bool, End) { log.push_back("stays"); });

    // Both reports are queued before either is delivered. The first delivery logs "self", skips
    // "victim", logs "stays" and leaves "late" out; the second, though posted before "late" was
    // added, logs "stays" then "late".
    session.beginInterruption();
    session.endInterruption(End::ShouldResume);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"self", "stays", "stays", "late"}));
}

TEST_F(HostServicesTest, SessionResetDropsReportsPostedBeforeIt) {
    AudioSession &session = AudioSession::shared();
    RecordingSink sink;
    session.beginInterruption();
    // Only the session is reset, not the loop, so the session itself must make the queued report
    // harmless. The observer and the sink are added after the reset so that a stale delivery would
    // show up in their counts.
    session.reset();
    int calls = 0;
    session.addInterruptionObserver([&](bool, End) { ++calls; });
    session.registerSink(&sink);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(pauses(sink), 0u);

    session.beginInterruption();  // reports made after the reset are delivered
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(pauses(sink), 1u);
    session.unregisterSink(&sink);
}

// Reports and settings from several threads at once: each report is delivered
// once, none lost (run under the address and undefined-behaviour checkers).
TEST_F(HostServicesTest, ConcurrentReportsAreEachDeliveredOnce) {
    constexpr int kThreads = 4;
    constexpr int kReports = 50;
    AudioSession &session = AudioSession::shared();
    // Plain ints are enough: the workers only post, and the increments happen inside
    // runUntilIdle() on the test thread after the workers have been joined.
    int began = 0, ended = 0;  // loop thread only
    session.addInterruptionObserver([&](bool b, End) { ++(b ? began : ended); });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&session] {
            for (int i = 0; i < kReports; ++i) {
                session.beginInterruption();
                // Mixed in to make settings and reports compete for the session's state. Each call
                // records one event even when the value repeats, while interruptions record none,
                // so the event count at the end is 4 * 50 = 200.
                session.setActive(i % 2 == 0);
                session.endInterruption(End::Unspecified);
            }
        });
    }
    // With the workers joined, all 400 reports are queued before the loop turns, so one
    // runUntilIdle() must deliver 200 beginnings and 200 ends.
    for (std::thread &thread : threads) {
        thread.join();
    }
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(began, kThreads * kReports);
    EXPECT_EQ(ended, kThreads * kReports);
    EXPECT_EQ(session.events().size(), static_cast<std::size_t>(kThreads * kReports));
}

// ---- Phone calls --------------------------------------------------------------

TEST_F(HostServicesTest, CallEventsReachEveryHandlerOnTheReportingThread) {
    // Two handlers (two players): each hears every state, in order, on the
    // thread that fired it.
    std::vector<std::string> log;
    std::vector<std::thread::id> threads;
    // Builds a handler that logs its name followed by the state's number, such as "a0" for
    // Incoming. The name is captured by value because the parameter is gone once the factory
    // returns; the two vectors outlive the handlers' use and are captured by reference.
    auto handler = [&](const std::string &name) {
        return [&log, &threads, name](CallState state) {
            log.push_back(name + std::to_string(static_cast<int>(state)));
            threads.push_back(std::this_thread::get_id());
        };
    };
    const CallCenter::Token first = CallCenter::shared().addCallEventHandler(handler("a"));
    const CallCenter::Token second = CallCenter::shared().addCallEventHandler(handler("b"));
    // No handler gets token 0, which leaves 0 free to mean that none is registered.
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);
    const std::vector<CallState> fired = {CallState::Incoming, CallState::Dialing, CallState::Connected,
                                          CallState::Disconnected};
    // Written on the worker and read here only after the join, so it needs no lock; the same holds
    // for the two vectors.
    std::thread::id worker;
    onWorker([&] {
        worker = std::this_thread::get_id();
        for (CallState state : fired) {
            CallCenter::shared().fire(state);
        }
    });
    EXPECT_EQ(log, (std::vector<std::string>{"a0", "b0", "a1", "b1", "a2", "b2", "a3", "b3"}));
    // Compares against a vector holding the worker's id once per log entry, 8 in all, so a single
    // call made on another thread fails the check.
    EXPECT_EQ(threads, std::vector<std::thread::id>(log.size(), worker));
    EXPECT_EQ(RunLoop::main().pendingTaskCount(), 0u);  // nothing goes through the loop

    // A removed handler hears nothing more; the other still does.
    CallCenter::shared().removeCallEventHandler(first);
    CallCenter::shared().removeCallEventHandler(first);  // twice: ignored
    CallCenter::shared().fire(CallState::Incoming);
    // The log grows from 8 entries to 9: only the second handler ran, straight inside fire() on
    // this thread.
    EXPECT_EQ(log.back(), "b0");
    EXPECT_EQ(log.size(), 9u);
    CallCenter::shared().removeCallEventHandler(second);
    EXPECT_EQ(CallCenter::shared().handlerCount(), 0u);
    CallCenter::shared().fire(CallState::Incoming);
    EXPECT_EQ(log.size(), 9u);
}

// Handlers run outside the centre's lock: one may remove itself or another
// and add a new one while called. A handler removed during a report is not
// called by it; one added during a report first hears the next.
TEST_F(HostServicesTest, CallHandlersMayChangeTheHandlersWhileCalled) {
    std::vector<std::string> log;
    CallCenter &center = CallCenter::shared();
    // Captured by reference and filled in after registration, so the handler finds its own token
    // and the other's when it runs.
    CallCenter::Token first = 0;
    CallCenter::Token doomed = 0;
    first = center.addCallEventHandler([&](CallState) {
        log.push_back("first");
        center.removeCallEventHandler(first);
        center.removeCallEventHandler(doomed);
        center.addCallEventHandler([&](CallState) { log.push_back("added"); });
    });
    doomed = center.addCallEventHandler([&](CallState) { log.push_back("doomed"); });
    center.addCallEventHandler([&](CallState) { log.push_back("last"); });
    // fire() calls the handlers before it returns, so the first report is over when the second
    // starts. The first logs "first" and "last", passing over "doomed"; the second logs "last" and
    // "added".
    center.fire(CallState::Incoming);
    center.fire(CallState::Disconnected);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "last", "last", "added"}));
}

// A report from one thread while another registers and removes handlers:
// every call goes to a whole, registered handler (ASan/UBSan watch it).
TEST_F(HostServicesTest, CallReportsRaceWithRegistrationSafely) {
    std::atomic<int> heard{0};
    std::atomic<bool> done{false};
    // Registered before the churn starts and removed after it ends, so it must hear every report.
    // The counter is atomic because the handler runs on the firing thread.
    const CallCenter::Token steady = CallCenter::shared().addCallEventHandler([&](CallState) { ++heard; });
    std::thread churn([&] {
        while (!done.load()) {
            // The short-lived handler does nothing, so however often it is caught by a report the
            // expected count stays exact.
            const CallCenter::Token t = CallCenter::shared().addCallEventHandler([](CallState) {});
            CallCenter::shared().removeCallEventHandler(t);
        }
    });
    constexpr int kReports = 2000;
    onWorker([] {
        for (int i = 0; i < kReports; ++i) CallCenter::shared().fire(CallState::Connected);
    });
    // Set only once all the reports have been fired, so the handler list may keep changing for the
    // whole of the firing. Without it the join below would never return.
    done = true;
    churn.join();
    EXPECT_EQ(heard.load(), kReports);
    CallCenter::shared().removeCallEventHandler(steady);
}

// ---- Lifecycle -----------------------------------------------------------------

TEST_F(HostServicesTest, LifecycleDeliversOnTheLoopToThatEventsObserversInOrder) {
    AppLifecycle &lifecycle = AppLifecycle::shared();
    std::vector<std::string> log;
    // Tags the name when it runs on the wrong thread, so the comparisons of the log check the
    // thread as well as the order.
    auto record = [&](const std::string &name) {
        return [&log, name] { log.push_back(name + (RunLoop::main().isLoopThread() ? "" : "(off loop)")); };
    };
    const AppLifecycle::Token a = lifecycle.addObserver(AppEvent::DidEnterBackground, record("bg-a"));
    const AppLifecycle::Token b = lifecycle.addObserver(AppEvent::DidBecomeActive, record("active"));
    const AppLifecycle::Token c = lifecycle.addObserver(AppEvent::DidEnterBackground, record("bg-c"));
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_EQ(lifecycle.observerCount(AppEvent::DidEnterBackground), 2u);
    EXPECT_EQ(lifecycle.observerCount(AppEvent::WillResignActive), 0u);

    struct Case {
        AppEvent event;
        std::vector<std::string> log;
    };
    const std::vector<Case> cases = {
        {AppEvent::DidEnterBackground, {"bg-a", "bg-c"}},
        {AppEvent::DidBecomeActive, {"active"}},
        {AppEvent::WillResignActive, {}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(static_cast<int>(row.event));
        log.clear();
        // The post is complete once onWorker returns, so the empty log on the next line shows that
        // posting never calls observers directly.
        onWorker([&] { lifecycle.post(row.event); });
        EXPECT_TRUE(log.empty());
        RunLoop::main().runUntilIdle();
        EXPECT_EQ(log, row.log);
    }

    // The observers are those registered when the delivery runs.
    log.clear();
    // Posted with bg-a and bg-c registered, delivered with bg-c and bg-d: removing `a` still takes
    // effect on a delivery already queued, and so does the addition.
    lifecycle.post(AppEvent::DidEnterBackground);
    lifecycle.removeObserver(a);
    lifecycle.addObserver(AppEvent::DidEnterBackground, record("bg-d"));
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"bg-c", "bg-d"}));
}

TEST_F(HostServicesTest, LifecycleObserversMayChangeTheListWhileCalled) {
    AppLifecycle &lifecycle = AppLifecycle::shared();
    std::vector<std::string> log;
    AppLifecycle::Token self = 0, victim = 0;
    self = lifecycle.addObserver(AppEvent::DidEnterBackground, [&] {
        log.push_back("self");
        // Both removals happen while the list is being delivered, and `victim` comes later in it,
        // so the delivery has to notice the removal before reaching it.
        lifecycle.removeObserver(self);
        lifecycle.removeObserver(victim);
        lifecycle.removeObserver(victim);  // already gone: ignored
        lifecycle.removeObserver(12345);   // never given: ignored
        lifecycle.addObserver(AppEvent::DidEnterBackground, [&] { log.push_back("late"); });
    });
    victim = lifecycle.addObserver(AppEvent::DidEnterBackground, [&] { log.push_back("victim"); });
    lifecycle.addObserver(AppEvent::DidEnterBackground, [&] { log.push_back("stays"); });

    lifecycle.post(AppEvent::DidEnterBackground);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"self", "stays"}));
    // Four were registered in all, "self", "victim", "stays" and "late", and two of them removed.
    EXPECT_EQ(lifecycle.observerCount(AppEvent::DidEnterBackground), 2u);

    log.clear();
    lifecycle.post(AppEvent::DidEnterBackground);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"stays", "late"}));
}

TEST_F(HostServicesTest, LifecycleResetDropsObserversAndPostedDeliveries) {
    AppLifecycle &lifecycle = AppLifecycle::shared();
    int before = 0, after = 0;
    lifecycle.addObserver(AppEvent::DidBecomeActive, [&] { ++before; });
    lifecycle.post(AppEvent::DidBecomeActive);
    // The loop keeps its queue here, so the delivery posted above has to be dropped by the reset
    // itself. The new observer listens for the same event, which would expose a delivery that
    // merely looked up the current observers.
    lifecycle.reset();
    EXPECT_EQ(lifecycle.observerCount(AppEvent::DidBecomeActive), 0u);
    lifecycle.addObserver(AppEvent::DidBecomeActive, [&] { ++after; });
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(before, 0);
    EXPECT_EQ(after, 0);

    lifecycle.post(AppEvent::DidBecomeActive);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(after, 1);
}

// ---- Folders ---------------------------------------------------------------------

class HostFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the unique name over the X characters in place, so this must be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/navi-host-folders-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        // Puts the default folders under the temporary root, so that tests which set nothing else
        // still write only there.
        navi::platform::setDataFolder(root + "/data");
    }
    void TearDown() override {
        // The three settings belong to the process, not to the fixture; left alone they would
        // point later tests at a folder deleted below.
        navi::platform::setDocumentsFolder("");
        navi::platform::setNaviDataFolder("");
        navi::platform::setDataFolder("");
        // Selects the overload that reports failure through the code instead of throwing, so a
        // failed cleanup doesn't fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    // The permission bits a folder made now gets: 0755 narrowed by the umask.
    static mode_t expectedMode() {
        // umask can be read only by setting it, so it is set to 0 and put back at once. A mask of
        // 022 leaves 0755 as it is, while 027 gives 0750. The mask is shared by the whole process,
        // so no other thread should create files between the two calls.
        const mode_t mask = umask(0);
        umask(mask);
        return 0755 & ~mask;
    }
    static bool isFolderWithMode(const std::string &path, mode_t mode) {
        struct stat info {};
        // The fields of `info` are read only if stat succeeded. Masking with 0777 leaves the file
        // type and the special bits out of the comparison.
        return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & 0777) == mode;
    }

    std::string root;
};

TEST_F(HostFoldersTest, FoldersFollowTheHostSettingsAndAreCreatedOnUse) {
    struct Case {
        const char *name;
        std::string documentsSetting;  // relative to root; "" for the default
        std::string naviSetting;
        std::string documents;  // expected, relative to root
        std::string navi;
    };
    // The rows run in order on the same settings, so the last one also checks that going back to
    // the defaults works after both folders have been set.
    const std::vector<Case> cases = {
        {"defaults", "", "", "/data/Documents", "/data/Documents/navi"},
        // The navigation folder follows a Documents folder set by the host.
        {"documents set", "/docs/a/b", "", "/docs/a/b", "/docs/a/b/navi"},
        {"trailing slashes dropped", "/docs2//", "/navi2/", "/docs2", "/navi2"},
        {"navi set alone", "", "/x/y/navi", "/data/Documents", "/x/y/navi"},
        {"both back to the defaults", "", "", "/data/Documents", "/data/Documents/navi"},
    };
    const mode_t mode = expectedMode();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The root is added only to a setting that is given; otherwise the default rows would set
        // the root itself as the folder.
        navi::platform::setDocumentsFolder(c.documentsSetting.empty() ? "" : root + c.documentsSetting);
        navi::platform::setNaviDataFolder(c.naviSetting.empty() ? "" : root + c.naviSetting);
        // Asking for the path is what creates the folder, including missing parents as in
        // /docs/a/b, so both calls must come before the mode checks.
        const std::string documents = navi::platform::documentsFolder();
        const std::string navi = navi::platform::naviDataFolder();
        EXPECT_EQ(documents, root + c.documents);
        EXPECT_EQ(navi, root + c.navi);
        EXPECT_TRUE(isFolderWithMode(documents, mode));
        EXPECT_TRUE(isFolderWithMode(navi, mode));
    }
}

// A folder removed behind the host's back is made again at the next use.
TEST_F(HostFoldersTest, RemovedFolderIsMadeAgainWhenAskedFor) {
    const std::string navi = navi::platform::naviDataFolder();
    // Takes away the navigation folder together with its parents, so the next call has to rebuild
    // the whole chain and not just the last level.
    std::filesystem::remove_all(root + "/data");
    EXPECT_FALSE(std::filesystem::exists(navi));
    EXPECT_EQ(navi::platform::naviDataFolder(), navi);
    EXPECT_TRUE(std::filesystem::is_directory(navi));
}

}  // namespace
