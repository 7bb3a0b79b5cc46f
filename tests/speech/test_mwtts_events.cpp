// The prompt player around its prompts: stop, the ends of a prompt that
// fails, the car link, calls, audio interruptions, the background notice,
// the audio session, a player that goes away, and posts from many threads.
#include "tests/speech/mwtts_fixture.h"

#include <algorithm>
#include <atomic>
#include <functional>

namespace navi::test {
namespace {

using Event = AudioSession::Event;

void fireFrom(CallState state)
{
    std::thread([state] { CallCenter::shared().fire(state); }).join();
}

class EventsTest : public MwttsTest {
protected:
    // "playing" sounds with "waiting" queued behind it when a call comes in;
    // the playing prompt's synthesis then finishes during the call.
    void callComesInWhilePlayingWithOneWaiting()
    {
        speak("playing", 0);
        settle();
        speak("waiting", 2);
        settle();
        fireFrom(CallState::Incoming);
        settle();
        finish();
    }
};

std::vector<std::string> sessionEvents()
{
    std::vector<std::string> out;
    for (const Event &e : AudioSession::shared().events()) out.push_back(e.what + "=" + std::to_string(e.value));
    return out;
}

// stop() during a synthesis: status is 0 at once, the file made is never
// played, and no second synthesis starts before the first has ended (it
// would write the same wave file); the prompt that waited then starts. A
// synthesis that fails after the stop must not swallow the next prompt.
TEST_F(EventsTest, StopDuringSynthesisDiscardsItsFileAndTheNextPromptFollows)
{
    for (const tts::Outcome end : {tts::Outcome::Complete, tts::Outcome::Fail}) {
        SCOPED_TRACE(end == tts::Outcome::Complete ? "synthesis completes" : "synthesis fails");
        TearDown();
        SetUp();
        tts::script({tts::Outcome::Block});
        speak("first", 2);
        idle();
        ASSERT_TRUE(tts::waitUntilBlocked());
        player->stop();
        EXPECT_EQ(player->status(), 0);
        EXPECT_EQ(OrbecListener::soundStatuses(), (std::vector<int>{1, 0}));

        // Were a second synthesis to start now, it would wait for the first
        // one's thread: a watchdog then ends the first, so that the test
        // fails on the count instead of hanging.
        std::atomic<bool> queued{false};
        std::thread watchdog([&queued, end] {
            for (int i = 0; i < 2000 && !queued.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (!queued.load()) tts::release(end);
        });
        speak("second", 2);
        idle();
        queued = true;
        watchdog.join();
        EXPECT_EQ(tts::callCount(), 1u);
        tts::release(end);
        settle();
        EXPECT_EQ(synthesised(), (std::vector<std::string>{"[z1]first", "[z1]second"}));
        EXPECT_EQ(playedPrompts(), std::vector<std::string>{"[z1]second"});
        EXPECT_EQ(opened().size(), 1u);
        EXPECT_EQ(tts::maxConcurrent(), 1u);
        EXPECT_EQ(player->status(), 1);
        finish();
        EXPECT_EQ(OrbecListener::soundStatuses().back(), 0);
    }
}

// stop() during a playback stops the file with no finish to follow; the
// queue keeps its items, as the stop leaves them.
TEST_F(EventsTest, StopDuringPlaybackEndsItWithoutAFinish)
{
    speak("first", 2);
    settle();
    speak("waiting", 1);
    settle();
    sink->fireFinish(true);  // would be delivered after the stop: it is not
    player->stop();
    settle();
    EXPECT_EQ(count(Kind::Stop), 1u);
    EXPECT_FALSE(sink->isPlaying());
    EXPECT_EQ(player->status(), 0);
    EXPECT_EQ(OrbecListener::soundStatuses(), (std::vector<int>{1, 0}));
    EXPECT_EQ(queue(), (std::vector<std::string>{"first/p2/s2", "waiting/p1/s0"}));
    EXPECT_EQ(tts::callCount(), 1u);

    // The next prompt starts the queue again, most urgent first.
    speak("next", 2);
    settle();
    EXPECT_EQ(playedPrompts(), (std::vector<std::string>{"[z1]first", "[z1]next"}));
    finish();
    EXPECT_EQ(playedPrompts().back(), "[z1]waiting");
}

// Whatever ends a prompt without a finish (the synthesis fails, the file is
// missing, the sink refuses to open, prepare or play it, or the samples do
// not decode), the claim is given back, the car link hears the end, the
// marked item leaves, and the prompt that waited starts.
TEST_F(EventsTest, EveryFailedPromptGivesWayToTheNextOne)
{
    enum Fault { SynthesisFails, FileMissing, OpenFails, PrepareFails, PlayFails, DecodeError };
    const std::vector<std::pair<Fault, const char *>> rows = {
        {SynthesisFails, "synthesis fails"}, {FileMissing, "file missing"}, {OpenFails, "open fails"},
        {PrepareFails, "prepare fails"},     {PlayFails, "play fails"},     {DecodeError, "decode error"},
    };
    for (const auto &[fault, name] : rows) {
        SCOPED_TRACE(name);
        TearDown();
        SetUp();
        tts::script({tts::Outcome::Block, tts::Outcome::Block});
        speak("failing", 2);
        idle();
        ASSERT_TRUE(tts::waitUntilBlocked());
        speak("waiting", 2);
        idle();

        switch (fault) {
        case SynthesisFails:
            tts::release(tts::Outcome::Fail);
            break;
        case FileMissing:
            tts::release();
            waitForSynthesisEnd();
            fs::remove(voiceFile());
            break;
        case OpenFails:
            sink->setOpenResult(false);
            tts::release();
            break;
        case PrepareFails:
            sink->prepareResult = false;
            tts::release();
            break;
        case PlayFails:
            sink->setPlayResult(false);
            tts::release();
            break;
        case DecodeError:
            tts::release();
            waitForSynthesisEnd();
            idle();
            ASSERT_TRUE(sink->isPlaying());
            sink->fireDecodeError(platform::WaveError::NotPcm);
            break;
        }
        waitForSynthesisEnd();
        idle();
        ASSERT_TRUE(tts::waitUntilBlocked());
        EXPECT_EQ(OrbecListener::soundStatuses(), (std::vector<int>{1, 0, 1}));
        EXPECT_EQ(queue(), std::vector<std::string>{"waiting/p2/s2"});
        EXPECT_EQ(player->status(), 1);

        sink->setOpenResult(true);
        sink->prepareResult = true;
        sink->setPlayResult(true);
        tts::release();
        settle();
        EXPECT_EQ(synthesised(), (std::vector<std::string>{"[z1]failing", "[z1]waiting"}));
        EXPECT_EQ(playedPrompts().back(), "[z1]waiting");
        EXPECT_TRUE(sink->isPlaying());
        finish();
        EXPECT_EQ(OrbecListener::soundStatuses(), (std::vector<int>{1, 0, 1, 0}));
        EXPECT_TRUE(queue().empty());
    }
}

// A wave prompt is played as it is: no synthesis, no car link start.
TEST_F(EventsTest, WavePromptPlaysTheFileAtFullVolume)
{
    const std::string path = wave("ding.wav");
    sound(path, 0);
    settle();
    const auto calls = sink->calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].kind, Kind::Open);
    EXPECT_EQ(calls[0].path, path);
    EXPECT_EQ(calls[1].kind, Kind::SetVolume);
    EXPECT_EQ(calls[1].volume, 1.0f);
    EXPECT_EQ(calls[2].kind, Kind::Prepare);
    EXPECT_EQ(calls[3].kind, Kind::Play);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].type, 1);
    EXPECT_EQ(tts::callCount(), 0u);
    finish();
    EXPECT_EQ(OrbecListener::soundStatuses(), std::vector<int>{0});
    EXPECT_EQ(player->status(), 0);
}

// A call reported from another thread blocks every new prompt until it is
// disconnected; dialling turns a pending service-centre request (1) into 2.
TEST_F(EventsTest, CallsBlockPromptsUntilDisconnected)
{
    fireFrom(CallState::Incoming);
    settle();
    speak("ringing", 2);
    settle();
    fireFrom(CallState::Connected);
    settle();
    speak("talking", 2);
    settle();
    EXPECT_EQ(droppedValues(), (std::vector<std::string>{"ringing", "talking"}));
    fireFrom(CallState::Disconnected);
    settle();
    speak("after", 2);
    settle();
    EXPECT_EQ(synthesised(), std::vector<std::string>{"[z1]after"});

    struct Row {
        CallState state;
        int before;
        int after;
    };
    for (const Row &row : std::vector<Row>{{CallState::Dialing, 1, 2},
                                           {CallState::Dialing, 0, 0},
                                           {CallState::Dialing, 2, 2},
                                           {CallState::Incoming, 1, 1}}) {
        VAParamValue::sharedInstance().setIsReqOrvidDes(row.before);
        fireFrom(row.state);
        settle();
        EXPECT_EQ(VAParamValue::sharedInstance().isReqOrvidDes(), row.after) << row.before;
        speak("blocked", 2);
        settle();
        EXPECT_EQ(dropped.back().value, "blocked");
        fireFrom(CallState::Disconnected);
        settle();
    }
}

// A synthesis that ends during a call is not played; a prompt that waited
// through the call starts when it is disconnected.
TEST_F(EventsTest, CallsDiscardTheirSynthesisAndReleaseTheWaitingPrompts)
{
    tts::script({tts::Outcome::Block});
    speak("interrupted", 2);
    idle();
    ASSERT_TRUE(tts::waitUntilBlocked());
    fireFrom(CallState::Incoming);
    idle();
    tts::release();
    settle();
    EXPECT_TRUE(opened().empty());
    EXPECT_EQ(player->status(), 0);
    EXPECT_EQ(OrbecListener::soundStatuses(), (std::vector<int>{1, 0}));
    fireFrom(CallState::Disconnected);
    settle();

    callComesInWhilePlayingWithOneWaiting();
    EXPECT_EQ(synthesised(), (std::vector<std::string>{"[z1]interrupted", "[z1]playing"}));
    fireFrom(CallState::Disconnected);
    settle();
    EXPECT_EQ(synthesised().back(), "[z1]waiting");
    EXPECT_EQ(playedPrompts().back(), "[z1]waiting");
}

// An audio interruption pauses the playing prompt (the session pauses the
// sink) and blocks new ones; any of its three ends resumes it, and its
// finish moves the queue on.
TEST_F(EventsTest, InterruptionPausesAndItsEndResumes)
{
    for (const auto end : {AudioSession::InterruptionEnd::ShouldResume, AudioSession::InterruptionEnd::ShouldNotResume,
                           AudioSession::InterruptionEnd::Unspecified}) {
        SCOPED_TRACE(static_cast<int>(end));
        TearDown();
        SetUp();
        speak("playing", 2);
        settle();
        speak("waiting", 2);
        settle();
        AudioSession::shared().beginInterruption();
        settle();
        EXPECT_EQ(sink->calls().back().kind, Kind::Pause);
        EXPECT_EQ(player->status(), 0);
        EXPECT_EQ(OrbecListener::soundStatuses(), (std::vector<int>{1, 0}));
        speak("during", 2);
        settle();
        EXPECT_EQ(droppedValues(), std::vector<std::string>{"during"});

        AudioSession::shared().endInterruption(end);
        settle();
        const auto calls = sink->calls();
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[calls.size() - 2].kind, Kind::Prepare);
        EXPECT_EQ(calls.back().kind, Kind::Resume);
        EXPECT_TRUE(sink->isPlaying());
        EXPECT_TRUE(AudioSession::shared().isActive());
        EXPECT_EQ(player->status(), 1);
        EXPECT_EQ(tts::callCount(), 1u);

        finish();
        EXPECT_EQ(playedPrompts(), (std::vector<std::string>{"[z1]playing", "[z1]waiting"}));
        finish();
        EXPECT_EQ(OrbecListener::soundStatuses().back(), 0);
        EXPECT_EQ(player->status(), 0);
    }
}

// Nothing is resumed that the interruption did not pause in play: a text
// being synthesised is discarded, a prompt stopped meanwhile stays stopped.
TEST_F(EventsTest, InterruptionEndResumesOnlyAPausedPlayback)
{
    // The sink still holds the file of an earlier prompt.
    speak("earlier", 2);
    settle();
    finish();
    tts::script({tts::Outcome::Block});
    speak("synthesising", 2);
    idle();
    ASSERT_TRUE(tts::waitUntilBlocked());
    speak("waiting", 1);
    idle();
    AudioSession::shared().beginInterruption();
    idle();
    EXPECT_EQ(player->status(), 0);
    tts::release();
    settle();
    EXPECT_EQ(opened().size(), 1u);
    AudioSession::shared().endInterruption(AudioSession::InterruptionEnd::ShouldResume);
    settle();
    EXPECT_EQ(count(Kind::Resume), 0u);
    EXPECT_EQ(playedPrompts(), (std::vector<std::string>{"[z1]earlier", "[z1]waiting"}));

    AudioSession::shared().beginInterruption();
    settle();
    player->stop();
    AudioSession::shared().endInterruption(AudioSession::InterruptionEnd::ShouldResume);
    settle();
    EXPECT_EQ(count(Kind::Resume), 0u);
    EXPECT_FALSE(sink->isPlaying());
    EXPECT_EQ(player->status(), 0);
}

// Going to the background queues the continuation notice at priority 2 only
// when the engine runs, a route is guided, background navigation is on, no
// call is in progress and the engine is told it is in the background; in
// English when the engine speaks English.
TEST_F(EventsTest, BackgroundNoticeOnlyWhenNavigationGoesOn)
{
    struct Row {
        const char *name;
        int init;
        int route;
        int preference;
        bool inCall;
        int background;
        int language;
        const char *notice;  // null: none
    };
    const char *english = "[z1]Velmoran will continue for your navigation";
    const char *chinese = "[z1]Velmoran导航持续为[=wei4]您服务";
    const std::vector<Row> rows = {
        {"English", 1, 1, 1, false, 1, 1, english},
        {"Chinese", 1, 1, 1, false, 1, 0, chinese},
        {"Traditional Chinese", 1, 1, 1, false, 1, 2, chinese},
        {"engine not started", 0, 1, 1, false, 1, 1, nullptr},
        {"no route", 1, 0, 1, false, 1, 1, nullptr},
        {"route flag in the high byte only", 1, 0x100, 1, false, 1, 1, nullptr},
        {"background navigation off", 1, 1, 0, false, 1, 1, nullptr},
        {"in a call", 1, 1, 1, true, 1, 1, nullptr},
        {"engine not told of the background", 1, 1, 1, false, 0, 1, nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        isEngineInit = row.init;
        setParam(G_GUIDE_HAS_ROUTE, row.route);
        setParam(G_SYS_BACKGROUND, row.background);
        setParam(G_SYS_LANGUAGE, row.language);
        MWPreference::sharedInstance().setValue(MWPreference::backgroundNavi, row.preference);
        if (row.inCall) fireFrom(CallState::Incoming);
        settle();
        AppLifecycle::shared().post(AppEvent::DidEnterBackground);
        settle();
        if (row.notice == nullptr) {
            EXPECT_EQ(tts::callCount(), 0u);
            EXPECT_TRUE(queue().empty());
        } else {
            EXPECT_EQ(synthesised(), std::vector<std::string>{row.notice});
            EXPECT_EQ(queue(), std::vector<std::string>{std::string(row.notice) + "/p2/s2"});
        }
    }
}

// The notice comes once per stay in the background; becoming active stops
// it (and only it) and arms it for the next stay.
TEST_F(EventsTest, BackgroundNoticeOncePerStayAndStoppedOnReturn)
{
    isEngineInit = 1;
    setParam(G_SYS_BACKGROUND, 1);
    setParam(G_SYS_LANGUAGE, 1);
    MWPreference::sharedInstance().setValue(MWPreference::backgroundNavi, 1);
    const std::string notice = "[z1]Velmoran will continue for your navigation";

    AppLifecycle::shared().post(AppEvent::DidEnterBackground);
    settle();
    finish();
    AppLifecycle::shared().post(AppEvent::DidEnterBackground);
    settle();
    EXPECT_EQ(synthesised(), std::vector<std::string>{notice});

    AppLifecycle::shared().post(AppEvent::DidBecomeActive);
    settle();
    EXPECT_EQ(count(Kind::Stop), 1u);  // the release after the finish only
    AppLifecycle::shared().post(AppEvent::DidEnterBackground);
    settle();
    EXPECT_EQ(synthesised(), (std::vector<std::string>{notice, notice}));
    ASSERT_TRUE(sink->isPlaying());
    AppLifecycle::shared().post(AppEvent::DidBecomeActive);
    settle();
    EXPECT_FALSE(sink->isPlaying());
    EXPECT_EQ(player->status(), 0);
    EXPECT_EQ(OrbecListener::soundStatuses().back(), 0);

    // Another prompt keeps playing when the app becomes active.
    speak("turn left", 2);
    settle();
    AppLifecycle::shared().post(AppEvent::DidBecomeActive);
    settle();
    EXPECT_TRUE(sink->isPlaying());
    EXPECT_EQ(player->status(), 1);
}

// Becoming active ends a call's block and activates the session unless
// other audio plays; a prompt that waited starts.
TEST_F(EventsTest, BecomingActiveLiftsTheBlockAndActivatesTheSession)
{
    for (const bool otherAudio : {false, true}) {
        SCOPED_TRACE(otherAudio ? "other audio plays" : "no other audio");
        TearDown();
        SetUp();
        AudioSession::shared().setOtherAudioPlaying(otherAudio);
        callComesInWhilePlayingWithOneWaiting();
        EXPECT_EQ(tts::callCount(), 1u);
        const std::size_t before = AudioSession::shared().events().size();
        AudioSession::shared().setActive(false);
        AppLifecycle::shared().post(AppEvent::DidBecomeActive);
        settle();
        EXPECT_EQ(synthesised().back(), "[z1]waiting");
        // The return activates the session (posted, so before the waiting
        // prompt's playback does) only when no other audio plays.
        const auto events = sessionEvents();
        const std::vector<std::string> after(events.begin() + static_cast<std::ptrdiff_t>(before), events.end());
        std::vector<std::string> expected = {"active=0"};
        if (!otherAudio) expected.push_back("active=1");
        for (const char *e : {"category=0", "duck=1", "active=1"}) expected.push_back(e);
        EXPECT_EQ(after, expected);
    }
}

// Each playback sets the category by the background-navigation preference,
// ducks other audio and activates the session before play(); the finish
// deactivates the session only when other audio plays.
TEST_F(EventsTest, SessionIsSetBeforePlayAndLetGoForOtherAudio)
{
    struct Row {
        int preference;
        bool otherAudio;
        AudioSession::Category category;
    };
    for (const Row &row : std::vector<Row>{{0, false, AudioSession::Category::Ambient},
                                           {1, false, AudioSession::Category::Playback},
                                           {0, true, AudioSession::Category::Ambient},
                                           {1, true, AudioSession::Category::Playback}}) {
        SCOPED_TRACE("preference " + std::to_string(row.preference) + (row.otherAudio ? ", other audio" : ""));
        TearDown();
        SetUp();
        MWPreference::sharedInstance().setValue(MWPreference::backgroundNavi, row.preference);
        AudioSession::shared().setOtherAudioPlaying(row.otherAudio);
        std::vector<std::string> atPlay;
        player.reset();
        speech::PlayerSeams s = seams();
        s.outcomes.playing = [&atPlay](const std::string &, int, const std::string &) { atPlay = sessionEvents(); };
        player = std::make_unique<MWTTS>(s);

        speak("prompt", 2);
        settle();
        const std::string category = "category=" + std::to_string(static_cast<int>(row.category));
        EXPECT_EQ(atPlay, (std::vector<std::string>{category, "duck=1", "active=1"}));
        EXPECT_EQ(sink->calls().back().kind, Kind::Play);
        finish();
        std::vector<std::string> expected = {category, "duck=1", "active=1"};
        if (row.otherAudio) expected.push_back("active=0");
        EXPECT_EQ(sessionEvents(), expected);
    }
}

// Ducking on sets the duck property, off the mix property; muting while a
// prompt plays stops it and then deactivates the session, muting while idle
// changes nothing.
TEST_F(EventsTest, DuckAndMute)
{
    player->setOtherMixableAudioShouldDuck(true);
    player->setOtherMixableAudioShouldDuck(false);
    EXPECT_EQ(sessionEvents(), (std::vector<std::string>{"duck=1", "mix=1"}));

    player->isMuted(true);
    settle();
    EXPECT_EQ(sessionEvents().size(), 2u);
    EXPECT_TRUE(sink->calls().empty());

    speak("prompt", 2);
    settle();
    player->isMuted(true);
    EXPECT_FALSE(sink->isPlaying());
    EXPECT_EQ(player->status(), 0);
    EXPECT_EQ(sessionEvents().back(), "active=1");  // the deactivation comes after
    settle();
    EXPECT_EQ(sessionEvents().back(), "active=0");
    EXPECT_EQ(OrbecListener::soundStatuses().back(), 0);
}

// A player built without a synthesis, a sink or a parameter reader fails
// every prompt and goes on: the claim is given back each time.
TEST_F(EventsTest, MissingSeamsFailEveryPromptSafely)
{
    player.reset();
    player = std::make_unique<MWTTS>(speech::PlayerSeams{});
    speak("no synthesis", 2);
    settle();
    EXPECT_EQ(player->status(), 0);
    EXPECT_EQ(OrbecListener::soundStatuses(), (std::vector<int>{1, 0}));
    sound(wave("ding.wav"), 2);
    settle();
    EXPECT_EQ(player->status(), 0);
    EXPECT_TRUE(player->playList().empty());
    EXPECT_TRUE(sink->calls().empty());
}

// A player that goes away takes nothing with it: a synthesis result or a
// finish still on its way reaches no one, and the sink is stopped.
TEST_F(EventsTest, APlayerThatIsGoneHearsNothing)
{
    tts::script({tts::Outcome::Block});
    speak("pending", 2);
    idle();
    ASSERT_TRUE(tts::waitUntilBlocked());
    tts::release();
    waitForSynthesisEnd();
    player.reset();
    settle();
    EXPECT_TRUE(sink->calls().empty());

    player = std::make_unique<MWTTS>(seams());
    speak("playing", 2);
    settle();
    ASSERT_TRUE(sink->isPlaying());
    sink->fireFinish(true);
    player.reset();
    settle();
    EXPECT_FALSE(sink->isPlaying());
    EXPECT_EQ(sink->calls().back().kind, Kind::Stop);
    AudioSession::shared().beginInterruption();
    CallCenter::shared().fire(CallState::Incoming);
    AppLifecycle::shared().post(AppEvent::DidEnterBackground);
    settle();
    EXPECT_EQ(sink->calls().back().kind, Kind::Stop);
}

// Posts from four threads at once (queueing texts and files, stopping,
// reading the status, changing the voice) while the loop plays and finishes:
// never two syntheses at once, and the player still speaks afterwards.
// (Run under the address and undefined-behaviour sanitizers in CI; the
// thread sanitizer is not part of CI.)
TEST_F(EventsTest, PostsFromManyThreads)
{
    const std::string path = wave("ding.wav");
    std::atomic<int> running{4};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t, &running, path] {
            for (int i = 0; i < 50; ++i) {
                const int priority = (t + i) % 6;
                switch ((t + i) % 5) {
                case 0:
                    speak("text " + std::to_string(t) + "-" + std::to_string(i), priority);
                    break;
                case 1:
                    sound(path, priority);
                    break;
                case 2:
                    player->stop();
                    break;
                case 3:
                    (void)player->status();
                    player->SetTTSRole(i % 2 == 0 ? 0 : 17);
                    break;
                default:
                    player->SetTTSSpeed(i);
                    player->SetTTSUsePrompts(i % 2 == 0);
                    speak("same", priority);
                    break;
                }
            }
            --running;
        });
    }
    // Plays every prompt to its end until nothing is left in progress.
    const auto drain = [this] {
        for (int i = 0; i < 2000; ++i) {
            settle();
            if (sink->isPlaying()) {
                sink->fireFinish(true);
            } else if (player->status() == 0 && loop().clockHolds() == 0 && loop().pendingTaskCount() == 0) {
                return true;
            }
        }
        return false;
    };
    while (running.load() > 0) {
        settle();
        if (sink->isPlaying()) sink->fireFinish(true);
    }
    for (auto &thread : threads) thread.join();
    ASSERT_TRUE(drain());
    EXPECT_EQ(tts::maxConcurrent(), 1u);
    for (const auto &call : tts::calls()) EXPECT_EQ(call.wavePath, voiceFile());

    // Whatever the stops left waiting plays once the next prompt comes.
    speak("afterwards", 5);
    ASSERT_TRUE(drain());
    const auto texts = synthesised();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "[z1]afterwards"), texts.end());
    EXPECT_TRUE(queue().empty());
    EXPECT_EQ(tts::maxConcurrent(), 1u);
}

}  // namespace
}  // namespace navi::test
