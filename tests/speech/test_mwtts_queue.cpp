// The prompt player's queue: which prompts are refused, which cut into a
// playing one, which plays next, how identical prompts are spoken once, what
// text and voice reach the synthesis, and the wave path's limit.
#include "tests/speech/mwtts_fixture.h"

#include <functional>
#include <optional>

namespace navi::test {
namespace {

using QueueTest = MwttsTest;

// Each refusal rule alone refuses; the engine's route and background flags
// count by their first byte, the mute flag by its whole word, and a value
// that cannot be read counts as 0. A refused prompt is not queued, and a
// refused urgent prompt does not cut into the one playing.
TEST_F(QueueTest, RefusesPromptsByTheRulesAndReadsTheFlagsAsTheEngineStoresThem)
{
    struct Row {
        const char *name;
        std::string text;
        int priority;
        std::function<void(QueueTest &)> arrange;
        bool refused;
    };
    // The later rules' conditions hold too in each refusing row, so that a
    // rule checked too late still shows.
    const auto warning = [](QueueTest &) { VAParamValue::sharedInstance().setIsWarningView(true); };
    const auto noRouteInBackground = [warning](QueueTest &t) {
        warning(t);
        t.setParam(G_GUIDE_HAS_ROUTE, 0);
        t.setParam(G_SYS_BACKGROUND, 1);
    };
    const auto muted = [noRouteInBackground](QueueTest &t) {
        noRouteInBackground(t);
        t.setParam(G_SOUND_MUTE, 1);
    };
    const std::vector<Row> rows = {
        {"empty text", "", 2, muted, true},
        {"in a call", "a", 2,
         [muted](QueueTest &t) {
             muted(t);
             CallCenter::shared().fire(CallState::Incoming);
         },
         true},
        {"muted", "a", 2, muted, true},
        {"muted in the high byte only", "a", 2, [](QueueTest &t) { t.setParam(G_SOUND_MUTE, 0x100); }, true},
        {"no route in the background", "a", 2, noRouteInBackground, true},
        {"route flag only in its high byte, in the background", "a", 2,
         [](QueueTest &t) {
             t.setParam(G_GUIDE_HAS_ROUTE, 0x100);
             t.setParam(G_SYS_BACKGROUND, 1);
         },
         true},
        {"unreadable route in the background", "a", 2,
         [](QueueTest &t) {
             t.makeUnreadable(G_GUIDE_HAS_ROUTE);
             t.setParam(G_SYS_BACKGROUND, 1);
         },
         true},
        {"warning screen", "a", 2, warning, true},
        {"background flag only in its high byte, no route", "a", 2,
         [](QueueTest &t) {
             t.setParam(G_GUIDE_HAS_ROUTE, 0);
             t.setParam(G_SYS_BACKGROUND, 0x100);
         },
         false},
        {"no route in the foreground", "a", 2, [](QueueTest &t) { t.setParam(G_GUIDE_HAS_ROUTE, 0); }, false},
        {"route in the background", "a", 2, [](QueueTest &t) { t.setParam(G_SYS_BACKGROUND, 1); }, false},
        {"nothing readable", "a", 0,
         [](QueueTest &t) {
             t.makeUnreadable(G_SOUND_MUTE);
             t.makeUnreadable(G_GUIDE_HAS_ROUTE);
             t.makeUnreadable(G_SYS_BACKGROUND);
         },
         false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        row.arrange(*this);
        settle();
        speak(row.text, row.priority);
        settle();
        if (row.refused) {
            ASSERT_EQ(dropped.size(), 1u);
            EXPECT_EQ(dropped[0].value, row.text);
            EXPECT_EQ(dropped[0].type, 0);
            EXPECT_EQ(dropped[0].priority, row.priority);
            EXPECT_TRUE(queue().empty());
            EXPECT_EQ(tts::callCount(), 0u);
        } else {
            EXPECT_TRUE(dropped.empty());
            EXPECT_EQ(synthesised(), std::vector<std::string>{"[z1]a"});
            EXPECT_EQ(opened(), std::vector<std::string>{voiceFile()});
        }
    }

    // A refused 4 leaves the playing 3 alone (refusal comes before cutting in).
    TearDown();
    SetUp();
    sound(wave("three.wav"), 3);
    settle();
    VAParamValue::sharedInstance().setIsWarningView(true);
    sound(wave("four.wav"), 4);
    settle();
    EXPECT_EQ(count(Kind::Stop), 0u);
    EXPECT_TRUE(sink->isPlaying());
    EXPECT_EQ(droppedValues(), std::vector<std::string>{(dir_ / "four.wav").string()});
}

// Priority 0 is never queued behind a prompt in progress, whether it is
// being synthesised or played; a 2 waits and plays right after.
TEST_F(QueueTest, PriorityZeroIsDroppedWhileBusyAndTwoPlaysNext)
{
    tts::script({tts::Outcome::Block});
    speak("first", 0);
    idle();
    ASSERT_TRUE(tts::waitUntilBlocked());
    speak("during synthesis", 0);
    idle();
    tts::release();
    settle();
    EXPECT_EQ(playedPrompts(), std::vector<std::string>{"[z1]first"});
    speak("during playback", 0);
    speak("second", 2);
    settle();
    EXPECT_EQ(droppedValues(), (std::vector<std::string>{"during synthesis", "during playback"}));
    EXPECT_EQ(synthesised(), std::vector<std::string>{"[z1]first"});

    finish();
    EXPECT_EQ(synthesised(), (std::vector<std::string>{"[z1]first", "[z1]second"}));
    EXPECT_EQ(playedPrompts(), (std::vector<std::string>{"[z1]first", "[z1]second"}));
    finish();
    EXPECT_TRUE(queue().empty());
    EXPECT_EQ(player->status(), 0);
}

// Cutting in: a 4 or 5 stops a playing file unless it is a 5; a 3 stops only
// a playing 3. The cut prompt leaves the queue and the newcomer plays at once;
// otherwise the newcomer waits for the finish.
TEST_F(QueueTest, UrgentPromptsCutIntoAPlayingFileByPriority)
{
    struct Row {
        int playing;
        int arriving;
        bool cuts;
    };
    const std::vector<Row> rows = {
        {3, 4, true},  {0, 4, true},  {2, 5, true},  {4, 5, true},  {4, 4, true},  {3, 3, true},
        {5, 4, false}, {5, 5, false}, {2, 3, false}, {4, 3, false}, {5, 3, false}, {3, 2, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE("playing " + std::to_string(row.playing) + ", arriving " + std::to_string(row.arriving));
        TearDown();
        SetUp();
        const std::string first = wave("first.wav");
        const std::string next = wave("next.wav");
        sound(first, row.playing);
        settle();
        ASSERT_TRUE(sink->isPlaying());
        sound(next, row.arriving);
        settle();
        if (row.cuts) {
            EXPECT_EQ(opened(), (std::vector<std::string>{first, next}));
            EXPECT_EQ(queue(), std::vector<std::string>{next + "/p" + std::to_string(row.arriving) + "/s2"});
        } else {
            EXPECT_EQ(opened(), std::vector<std::string>{first});
            EXPECT_EQ(count(Kind::Stop), 0u);
            finish();
            EXPECT_EQ(opened(), (std::vector<std::string>{first, next}));
        }
        EXPECT_TRUE(sink->isPlaying());
        EXPECT_EQ(player->status(), 1);
    }
}

// A turn prompt (priority 1) is not dropped behind a lesser prompt: a 0
// playing is cut when its speech reaches the next gap between words (the
// sink tells how far that is), and the turn plays at once after; a 0 still
// being synthesised never sounds. Behind a 1 or higher the turn waits for
// the finish; a 0 that comes while the turn plays is dropped as before.
TEST_F(QueueTest, ATurnPromptCutsALesserPromptAtItsNextWordGap)
{
    struct Row {
        const char *name;
        int playing;
        int64_t msToGap;
        bool cuts;
    };
    const std::vector<Row> rows = {
        {"a 0 at a word gap now", 0, 0, true},
        {"a 0 that reaches a gap in 420 ms", 0, 420, true},
        {"another turn", 1, 420, false},
        {"a notice of priority 2", 2, 0, false},
        {"a summary of priority 3", 3, 0, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        sink->setMsToWordGap(row.msToGap);
        speak("start", row.playing);
        settle();
        ASSERT_EQ(playedPrompts(), std::vector<std::string>{"[z1]start"});
        speak("turn", 1);
        settle();
        EXPECT_TRUE(droppedValues().empty());
        if (row.cuts) {
            if (row.msToGap > 0) {
                loop().advance(row.msToGap - 1);
                EXPECT_EQ(count(Kind::Stop), 0u) << "the start goes on to the gap";
                EXPECT_EQ(playedPrompts().size(), 1u);
                loop().advance(1);
            }
            EXPECT_EQ(playedPrompts(), (std::vector<std::string>{"[z1]start", "[z1]turn"}));
            EXPECT_EQ(queue(), std::vector<std::string>{"turn/p1/s2"});
        } else {
            loop().advance(2000);
            EXPECT_EQ(count(Kind::Stop), 0u);
            EXPECT_EQ(playedPrompts().size(), 1u);
            finish();
            EXPECT_EQ(playedPrompts(), (std::vector<std::string>{"[z1]start", "[z1]turn"}));
        }
        speak("information", 0);
        settle();
        EXPECT_EQ(droppedValues(), std::vector<std::string>{"information"});
        finish();
        EXPECT_TRUE(queue().empty());
        EXPECT_EQ(player->status(), 0);
    }
}

// The start prompt still being synthesised when the turn comes: its file is
// never played, and the turn plays as soon as the synthesis has ended.
TEST_F(QueueTest, ATurnPromptThrowsAwayALesserPromptStillBeingSynthesised)
{
    tts::script({tts::Outcome::Block});
    speak("start", 0);
    idle();
    ASSERT_TRUE(tts::waitUntilBlocked());
    speak("turn", 1);
    idle();
    tts::release();
    settle();
    EXPECT_EQ(synthesised(), (std::vector<std::string>{"[z1]start", "[z1]turn"}));
    EXPECT_EQ(playedPrompts(), std::vector<std::string>{"[z1]turn"});
    EXPECT_EQ(opened(), std::vector<std::string>{voiceFile()});
    finish();
    EXPECT_TRUE(queue().empty());
}

// The lesser prompt ends by itself before its gap: the turn plays after it,
// and the timed cut does not touch the turn.
TEST_F(QueueTest, ALesserPromptEndingBeforeItsGapIsNotCutAndTheTurnFollows)
{
    sink->setMsToWordGap(500);
    speak("start", 0);
    settle();
    speak("turn", 1);
    settle();
    loop().advance(200);
    finish();
    EXPECT_EQ(playedPrompts(), (std::vector<std::string>{"[z1]start", "[z1]turn"}));
    const std::size_t stops = count(Kind::Stop);
    loop().advance(1000);
    EXPECT_EQ(count(Kind::Stop), stops);
    EXPECT_TRUE(sink->isPlaying());
    EXPECT_EQ(queue(), std::vector<std::string>{"turn/p1/s2"});
}

// A text being synthesised is never cut: the 5 waits for its playback.
TEST_F(QueueTest, UrgentPromptWaitsForATextBeingSynthesised)
{
    tts::script({tts::Outcome::Block});
    speak("slow", 0);
    idle();
    ASSERT_TRUE(tts::waitUntilBlocked());
    const std::string urgent = wave("urgent.wav");
    sound(urgent, 5);
    idle();
    tts::release();
    settle();
    EXPECT_EQ(opened(), std::vector<std::string>{voiceFile()});
    EXPECT_EQ(count(Kind::Stop), 0u);
    finish();
    EXPECT_EQ(opened(), (std::vector<std::string>{voiceFile(), urgent}));
}

// Two identical texts queued while a third plays are spoken once, and both
// leave the queue with that playback.
TEST_F(QueueTest, IdenticalPromptsAreSpokenOnce)
{
    speak("third", 2);
    settle();
    speak("twice", 2);
    speak("twice", 1);
    const std::string path = wave("twice.wav");
    sound(path, 2);
    sound(path, 2);
    settle();
    finish();
    EXPECT_EQ(synthesised(), (std::vector<std::string>{"[z1]third", "[z1]twice"}));
    EXPECT_EQ(queue(), (std::vector<std::string>{"twice/p2/s2", "twice/p1/s2", path + "/p2/s0", path + "/p2/s0"}));
    finish();
    EXPECT_EQ(playedPrompts(), (std::vector<std::string>{"[z1]third", "[z1]twice", path}));
    finish();
    EXPECT_TRUE(queue().empty());
    EXPECT_EQ(tts::callCount(), 2u);
}

// The next prompt is the earliest waiting one of the highest priority;
// priorities outside 0..5 stay queued and are never taken.
TEST_F(QueueTest, TakesTheEarliestOfTheHighestPriority)
{
    speak("busy", 2);
    settle();
    for (const auto &[text, priority] : std::vector<std::pair<std::string, int>>{
             {"one-a", 1}, {"six", 6}, {"two-a", 2}, {"minus", -1}, {"one-b", 1}, {"two-b", 2}}) {
        speak(text, priority);
    }
    settle();
    for (int i = 0; i < 5; ++i) finish();
    EXPECT_EQ(synthesised(),
              (std::vector<std::string>{"[z1]busy", "[z1]two-a", "[z1]two-b", "[z1]one-a", "[z1]one-b"}));
    EXPECT_EQ(queue(), (std::vector<std::string>{"six/p6/s0", "minus/p-1/s0"}));
    EXPECT_EQ(player->status(), 0);
}

// Every text reaches the engine behind the prosody tag, once.
TEST_F(QueueTest, TextsReachTheEngineBehindOneProsodyTag)
{
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"abc", "[z1]abc"},
        {"[z1]abc", "[z1]abc"},
        {"x[z1]", "[z1]x[z1]"},
        {"[z1", "[z1][z1"},
        {"前方路口右转", "[z1]前方路口右转"},
    };
    for (const auto &[text, engineText] : rows) {
        SCOPED_TRACE(text);
        speak(text, 2);
        settle();
        ASSERT_FALSE(tts::calls().empty());
        EXPECT_EQ(tts::calls().back().text, engineText);
        finish();
    }
}

// The synthesis gets the wave file, UTF-8 coding, the role's voice folder
// (built-in voices for roles 20, 3 and 0, downloaded ones otherwise), the
// role, speed and prompt-tone switch; role 0 means the language's default.
TEST_F(QueueTest, SynthesisGetsTheVoiceOfTheRoleAndItsFolder)
{
    struct Row {
        int uiLanguage;
        std::optional<int> set;  // none: never set
        int role;                // handed to the synthesis
        int reported;            // GetTTSRole
        bool builtIn;
    };
    const std::vector<Row> rows = {
        {0, std::nullopt, 0, 3, true}, {2, std::nullopt, 0, 20, true}, {0, 0, 3, 3, true},
        {2, 0, 20, 20, true},          {1, 0, 3, 3, true},             {0, 20, 20, 20, true},
        {2, 3, 3, 3, true},            {0, 17, 17, 17, false},         {0, 99, 99, 99, false},
        {0, 4, 4, 4, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE("language " + std::to_string(row.uiLanguage) + " role " +
                     (row.set ? std::to_string(*row.set) : std::string("unset")));
        TearDown();
        SetUp();
        MWPreference::sharedInstance().setValue(MWPreference::UILanguage, row.uiLanguage);
        if (row.set) player->SetTTSRole(*row.set);
        player->SetTTSSpeed(-500);
        player->SetTTSUsePrompts(true);
        EXPECT_EQ(player->GetTTSRole(), row.reported);
        speak("voice", 2);
        settle();
        const auto calls = tts::calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].wavePath, voiceFile());
        EXPECT_EQ(calls[0].coding, 1);
        EXPECT_EQ(calls[0].role, row.role);
        EXPECT_EQ(calls[0].speed, -500);
        EXPECT_EQ(calls[0].promptTones, 1);
        EXPECT_EQ(calls[0].resourceFolder,
                  row.builtIn ? (dir_ / "navi").string() + "/Dialect" : (dir_ / "Documents").string() + "/Dialect/");
    }
}

// The wave path may take 511 bytes; at 512 the synthesis is not tried, the
// prompt ends (car link told) and the next waiting prompt is not held up.
TEST_F(QueueTest, WavePathOf511BytesIsTheLimit)
{
    const std::string fileName = "/VoiceData.wav";
    for (const std::size_t total : {std::size_t{511}, std::size_t{512}}) {
        SCOPED_TRACE(total);
        TearDown();
        SetUp();
        // A Documents folder of nested short names making the path total bytes.
        std::string folder = dir_.string();
        while (total - fileName.size() - folder.size() - 1 > 150) folder += "/" + std::string(100, 'd');
        folder += "/" + std::string(total - fileName.size() - folder.size() - 1, 'e');
        ASSERT_EQ(folder.size() + fileName.size(), total);
        platform::setDocumentsFolder(folder);

        speak("long", 2);
        settle();
        if (total == 511) {
            ASSERT_EQ(tts::callCount(), 1u);
            EXPECT_EQ(tts::calls()[0].wavePath, folder + fileName);
            EXPECT_EQ(opened(), std::vector<std::string>{folder + fileName});
        } else {
            EXPECT_EQ(tts::callCount(), 0u);
            EXPECT_TRUE(opened().empty());
            EXPECT_EQ(player->status(), 0);
            EXPECT_EQ(OrbecListener::soundStatuses(), (std::vector<int>{1, 0}));
            EXPECT_TRUE(queue().empty());
        }
    }
}

}  // namespace
}  // namespace navi::test
