// The prompt player's cut outcome, as the host sees it: which prompts are
// reported as stopped before their end (by stop(), muting, a more urgent
// prompt, or the app's return stopping the background notice), with what
// text or path, whether their file was playing, and that
// each is reported once and a prompt that plays to its end never is.
#include "tests/speech/mwtts_fixture.h"

#include <functional>

namespace navi::test {
namespace {

class CutTest : public MwttsTest {
protected:
    // The bench's player, with the cut outcome recorded as
    // "<text or path>/t<type>/<playing|never>".
    void createPlayer() override
    {
        cuts.clear();
        playedAtCut.clear();
        speech::PlayerSeams s = seams();
        s.outcomes.cut = [this](const std::string &value, int type, bool wasPlaying) {
            EXPECT_TRUE(loop().isLoopThread());
            cuts.push_back(value + "/t" + std::to_string(type) + (wasPlaying ? "/playing" : "/never"));
            playedAtCut.push_back(played.size());
        };
        player = std::make_unique<MWTTS>(s);
    }

    // The app in the background with navigation going on, speaking English:
    // going to the background queues the notice.
    void inTheBackgroundInEnglish()
    {
        isEngineInit = 1;
        setParam(G_SYS_BACKGROUND, 1);
        setParam(G_SYS_LANGUAGE, 1);
        MWPreference::sharedInstance().setValue(MWPreference::backgroundNavi, 1);
    }

    std::vector<std::string> cuts;
    // How many files had been announced as playing when each cut came.
    std::vector<std::size_t> playedAtCut;
};

using Cuts = std::vector<std::string>;

// stop() or muting while a prompt is in progress reports it cut: a file that
// plays (or that an interruption holds) as playing, a text still being
// synthesised as never played; the text as synthesised, a wave by its path.
// On the loop's thread the report comes at once. A second stop, the end of
// the stopped synthesis or of the interruption, and the next prompt, which
// plays to its end, report nothing more.
TEST_F(CutTest, StoppingThePromptInProgressReportsItOnce)
{
    enum Stage { TextPlays, WavePlays, Synthesised, HeldByInterruption };
    enum How { Stop, StopFromAnotherThread, Mute };
    struct Row {
        const char *name;
        Stage stage;
        How how;
        tts::Outcome synthesisEnd;  // Synthesised only
        bool wasPlaying;
    };
    const std::vector<Row> rows = {
        {"text plays, stop()", TextPlays, Stop, tts::Outcome::Complete, true},
        {"text plays, stop() from another thread", TextPlays, StopFromAnotherThread, tts::Outcome::Complete, true},
        {"text plays, muted", TextPlays, Mute, tts::Outcome::Complete, true},
        {"wave plays, stop()", WavePlays, Stop, tts::Outcome::Complete, true},
        {"wave plays, muted", WavePlays, Mute, tts::Outcome::Complete, true},
        {"text synthesised, stop(), synthesis completes", Synthesised, Stop, tts::Outcome::Complete, false},
        {"text synthesised, stop(), synthesis fails", Synthesised, Stop, tts::Outcome::Fail, false},
        {"text synthesised, stop() from another thread", Synthesised, StopFromAnotherThread, tts::Outcome::Complete,
         false},
        {"text synthesised, muted", Synthesised, Mute, tts::Outcome::Complete, false},
        {"text held by an interruption, stop()", HeldByInterruption, Stop, tts::Outcome::Complete, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        const std::string path = wave("first.wav");
        if (row.stage == Synthesised) tts::script({tts::Outcome::Block});
        if (row.stage == WavePlays) {
            sound(path, 2);
        } else {
            speak("first", 2);
        }
        if (row.stage == Synthesised) {
            idle();
            ASSERT_TRUE(tts::waitUntilBlocked());
        } else {
            settle();
            ASSERT_TRUE(sink->isPlaying());
        }
        if (row.stage == HeldByInterruption) {
            AudioSession::shared().beginInterruption();
            idle();
            ASSERT_FALSE(sink->isPlaying());
        }
        const Cuts expected = {(row.stage == WavePlays ? path + "/t1" : "[z1]first/t0") +
                               (row.wasPlaying ? "/playing" : "/never")};

        switch (row.how) {
        case Stop:
            player->stop();
            EXPECT_EQ(cuts, expected);
            break;
        case StopFromAnotherThread:
            std::thread([this] { player->stop(); }).join();
            idle();
            break;
        case Mute:
            player->isMuted(true);
            EXPECT_EQ(cuts, expected);
            break;
        }
        idle();
        EXPECT_EQ(cuts, expected);
        EXPECT_FALSE(sink->isPlaying());
        EXPECT_EQ(player->status(), 0);

        // A second stop while the synthesis still runs or the interruption
        // still holds, then the end of either, then a stop after that.
        player->stop();
        idle();
        EXPECT_EQ(cuts, expected);
        if (row.stage == Synthesised) tts::release(row.synthesisEnd);
        if (row.stage == HeldByInterruption) {
            AudioSession::shared().endInterruption(AudioSession::InterruptionEnd::ShouldResume);
        }
        settle();
        EXPECT_EQ(count(Kind::Resume), 0u);
        player->stop();
        settle();
        EXPECT_EQ(cuts, expected);
        EXPECT_FALSE(sink->isPlaying());

        // The next prompt plays to its end and is not reported.
        player->isMuted(false);
        settle();
        speak("next", 2);
        settle();
        ASSERT_FALSE(playedPrompts().empty());
        EXPECT_EQ(playedPrompts().back(), "[z1]next");
        finish();
        player->stop();
        settle();
        EXPECT_EQ(cuts, expected);
    }
}

// A prompt that pre-empts a playing file reports the pre-empted one cut
// (as playing, under its own text or path, not the newcomer's), before the
// newcomer plays; the newcomer, played to its end, is not reported. A prompt
// not urgent enough to pre-empt cuts nothing. A 4 or 5 pre-empts anything
// but a 5, a 3 only a 3.
TEST_F(CutTest, PreemptedPromptIsReportedAndTheNewcomerIsNot)
{
    struct Row {
        int playing;
        int arriving;
        bool textPlays;  // else a wave plays and a text arrives
        bool cuts;
    };
    const std::vector<Row> rows = {
        {3, 4, true, true},  {0, 4, false, true},  {2, 5, true, true},  {4, 5, false, true},
        {4, 4, true, true},  {3, 3, false, true},  {5, 4, true, false}, {5, 5, false, false},
        {2, 3, true, false}, {4, 3, false, false}, {3, 2, true, false}, {0, 3, false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE("playing " + std::to_string(row.playing) + (row.textPlays ? " (text)" : " (wave)") +
                     ", arriving " + std::to_string(row.arriving));
        TearDown();
        SetUp();
        const std::string path = wave("prompt.wav");
        std::string playingPrompt;
        std::string arrivingPrompt;
        if (row.textPlays) {
            speak("first", row.playing);
            playingPrompt = "[z1]first";
        } else {
            sound(path, row.playing);
            playingPrompt = path;
        }
        settle();
        ASSERT_TRUE(sink->isPlaying());
        if (row.textPlays) {
            sound(path, row.arriving);
            arrivingPrompt = path;
        } else {
            speak("urgent", row.arriving);
            arrivingPrompt = "[z1]urgent";
        }
        settle();
        const std::string playingCut = playingPrompt + (row.textPlays ? "/t0" : "/t1") + "/playing";
        if (row.cuts) {
            EXPECT_EQ(cuts, Cuts{playingCut});
            ASSERT_EQ(playedAtCut.size(), 1u);
            EXPECT_EQ(playedAtCut[0], 1u);
            EXPECT_EQ(playedPrompts(), (std::vector<std::string>{playingPrompt, arrivingPrompt}));
            finish();
        } else {
            EXPECT_TRUE(cuts.empty());
            finish();
            EXPECT_EQ(playedPrompts(), (std::vector<std::string>{playingPrompt, arrivingPrompt}));
            finish();
        }
        EXPECT_EQ(player->status(), 0);
        player->stop();
        settle();
        EXPECT_EQ(cuts, row.cuts ? Cuts{playingCut} : Cuts{});
    }
}

// A prompt that plays to its end is never reported cut, whatever follows
// its finish: stop(), muting, an interruption, a more urgent prompt (also
// one queued while the finish is on its way, or while the prompt was still
// being synthesised). A stop after the finish cuts only the prompt that
// plays then.
TEST_F(CutTest, PromptPlayedToItsEndIsNeverReported)
{
    struct Row {
        const char *name;
        std::function<void()> scenario;
        Cuts expected;
    };
    const std::vector<Row> rows = {
        {"text finishes, then stop() twice",
         [this] {
             speak("first", 2);
             settle();
             finish();
             player->stop();
             player->stop();
             settle();
         },
         {}},
        {"wave finishes, then stop()",
         [this] {
             sound(wave("first.wav"), 2);
             settle();
             finish();
             player->stop();
             settle();
         },
         {}},
        {"text finishes, then muted",
         [this] {
             speak("first", 5);
             settle();
             finish();
             player->isMuted(true);
             settle();
         },
         {}},
        {"text finishes, then an interruption comes and goes, then stop()",
         [this] {
             speak("first", 2);
             settle();
             finish();
             AudioSession::shared().beginInterruption();
             settle();
             player->stop();
             AudioSession::shared().endInterruption(AudioSession::InterruptionEnd::ShouldResume);
             settle();
             player->stop();
             settle();
         },
         {}},
        {"text paused by an interruption, resumed, finishes, then stop()",
         [this] {
             speak("first", 2);
             settle();
             AudioSession::shared().beginInterruption();
             settle();
             AudioSession::shared().endInterruption(AudioSession::InterruptionEnd::ShouldResume);
             settle();
             ASSERT_TRUE(sink->isPlaying());
             finish();
             player->stop();
             settle();
         },
         {}},
        {"text's finish is on its way when a 5 arrives",
         [this] {
             speak("first", 2);
             settle();
             sink->fireFinish(true);
             sound(wave("urgent.wav"), 5);
             settle();
             ASSERT_EQ(played.size(), 2u);
             finish();
         },
         {}},
        {"a 5 arrives while the text is synthesised; both play to their end",
         [this] {
             tts::script({tts::Outcome::Block});
             speak("first", 0);
             idle();
             ASSERT_TRUE(tts::waitUntilBlocked());
             sound(wave("urgent.wav"), 5);
             idle();
             tts::release();
             settle();
             finish();
             ASSERT_EQ(played.size(), 2u);
             finish();
             player->stop();
             settle();
         },
         {}},
        {"text finishes with the next one waiting, then stop()",
         [this] {
             speak("first", 2);
             settle();
             speak("next", 1);
             settle();
             finish();
             ASSERT_EQ(playedPrompts().back(), "[z1]next");
             player->stop();
             settle();
         },
         {"[z1]next/t0/playing"}},
        {"wave finishes with a text waiting, then stop() during its synthesis",
         [this] {
             sound(wave("first.wav"), 2);
             settle();
             tts::script({tts::Outcome::Block});
             speak("next", 1);
             settle();
             sink->fireFinish(true);
             idle();
             ASSERT_TRUE(tts::waitUntilBlocked());
             player->stop();
             tts::release();
             settle();
         },
         {"[z1]next/t0/never"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        row.scenario();
        EXPECT_EQ(cuts, row.expected);
    }
}

// Becoming active stops the background notice in progress and reports it
// cut (as never played while it is still synthesised); a prompt playing
// after the notice has finished is left alone.
TEST_F(CutTest, BecomingActiveCutsTheNoticeOnly)
{
    enum Stage { NoticeSynthesised, NoticePlays, TextAfterNotice };
    struct Row {
        const char *name;
        Stage stage;
        Cuts expected;
    };
    const std::string notice = "[z1]Velmoran will continue for your navigation";
    const std::vector<Row> rows = {
        {"notice synthesised", NoticeSynthesised, {notice + "/t0/never"}},
        {"notice plays", NoticePlays, {notice + "/t0/playing"}},
        {"text plays after the notice", TextAfterNotice, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        inTheBackgroundInEnglish();
        if (row.stage == NoticeSynthesised) tts::script({tts::Outcome::Block});
        AppLifecycle::shared().post(AppEvent::DidEnterBackground);
        if (row.stage == NoticeSynthesised) {
            idle();
            ASSERT_TRUE(tts::waitUntilBlocked());
        } else {
            settle();
            ASSERT_EQ(playedPrompts(), std::vector<std::string>{notice});
        }
        if (row.stage == TextAfterNotice) {
            finish();
            speak("turn left", 2);
            settle();
            ASSERT_TRUE(sink->isPlaying());
        }
        AppLifecycle::shared().post(AppEvent::DidBecomeActive);
        idle();
        EXPECT_EQ(cuts, row.expected);
        if (row.stage == NoticeSynthesised) tts::release();
        settle();
        EXPECT_EQ(cuts, row.expected);
    }
}

// A wave prompt that plays after the notice has played to its end is not
// the notice: becoming active must neither stop it nor report it cut.
TEST_F(CutTest, BecomingActiveLeavesAWaveAfterTheNoticePlaying)
{
    inTheBackgroundInEnglish();
    AppLifecycle::shared().post(AppEvent::DidEnterBackground);
    settle();
    ASSERT_EQ(played.size(), 1u);
    finish();
    sound(wave("ding.wav"), 2);
    settle();
    ASSERT_TRUE(sink->isPlaying());
    AppLifecycle::shared().post(AppEvent::DidBecomeActive);
    settle();
    EXPECT_TRUE(sink->isPlaying());
    EXPECT_TRUE(cuts.empty());
}

// A prompt paused by an audio interruption is not lost silently when
// something else lifts the block first (the app becoming active, a call
// that ends) and the prompt that waited starts: the paused one either
// resumes and plays to its end, or is reported cut (as playing) once.
TEST_F(CutTest, PromptPausedByAnInterruptionIsNotLostSilently)
{
    enum Lift { BecomingActive, CallEnds };
    for (const Lift lift : {BecomingActive, CallEnds}) {
        SCOPED_TRACE(lift == BecomingActive ? "app becomes active" : "call ends");
        TearDown();
        SetUp();
        speak("paused", 2);
        settle();
        speak("waiting", 2);
        settle();
        AudioSession::shared().beginInterruption();
        settle();
        ASSERT_FALSE(sink->isPlaying());
        if (lift == BecomingActive) {
            AppLifecycle::shared().post(AppEvent::DidBecomeActive);
        } else {
            CallCenter::shared().fire(CallState::Incoming);
            settle();
            CallCenter::shared().fire(CallState::Disconnected);
        }
        settle();
        AudioSession::shared().endInterruption(AudioSession::InterruptionEnd::ShouldResume);
        settle();
        for (int i = 0; i < 4 && sink->isPlaying(); ++i) finish();

        const bool resumed = count(Kind::Resume) == 1;
        EXPECT_NE(resumed, cuts == Cuts{"[z1]paused/t0/playing"})
            << "resumes " << count(Kind::Resume) << ", cuts " << ::testing::PrintToString(cuts);
        EXPECT_EQ(playedPrompts().back(), "[z1]waiting");
    }
}

}  // namespace
}  // namespace navi::test
