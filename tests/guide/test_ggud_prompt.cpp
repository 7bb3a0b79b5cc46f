// The sound callback of business-layer guidance on the virtual clock: every
// prompt reaches the recording prompt player through the speech module and
// the platform's speak hook; the destination prompt waits on its 15 ms timer
// while the player speaks; muted speech reaches nothing.
//
// The middle layer is the recording fake (the callbacks are called here
// directly, as the middle layer calls them); the speech module's text road and
// the platform are real. Parameter reads pass through a double that can make
// the mute setting unreadable.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Engine/GPI_CODE/gpi_host.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/base/gtext.h"
#include "Engine/frame/business/gslots.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/guide/business/ggud.h"
#include "platform/audio/prompt_player.h"
#include "platform/runloop/runloop.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/guide/player_stage.h"
#include "vmbl_forward_targets.h"

using ::testing::ElementsAre;
using navi::platform::RecordingPromptPlayer;
using navi::platform::RunLoop;

namespace {
bool g_muteUnreadable = false;
}  // namespace

extern "C" {
int32_t __real_VMMID_GetParam(int32_t id, void *value);
int32_t __wrap_VMMID_GetParam(int32_t id, void *value)
{
    if (id == G_SOUND_MUTE && g_muteUnreadable) return GCFG_ERR_ARGUMENT;
    return __real_VMMID_GetParam(id, value);
}
}

namespace {

const GCHAR *const kTurn = GSTR(u"前方路口左转");
const char kTurnUtf8[] = "\xE5\x89\x8D\xE6\x96\xB9\xE8\xB7\xAF\xE5\x8F\xA3\xE5\xB7\xA6\xE8\xBD\xAC";
const GCHAR *const kArrive = GSTR(u"You have arrived");
const GCHAR *const kArriveSoon = GSTR(u"Your destination is ahead");

class GuideSound : public ::testing::Test {
protected:
    void SetUp() override
    {
        player_ = navi::gudtest::stageRecordingPlayer();
        g_muteUnreadable = false;
        setMute(0);
        ASSERT_EQ(GGUD_Startup(), 0);
    }
    void TearDown() override
    {
        GGUD_Cleanup();
        navi::platform::setPromptPlayer(nullptr);
        g_muteUnreadable = false;
        setMute(0);
        navi::gpi::resetForTests();
    }

    static void setMute(int32_t mute) { ASSERT_EQ(CFG_SetParam(G_SOUND_MUTE, &mute), 0); }

    // The texts the player received, each with its priority.
    std::vector<std::string> spoken() const
    {
        std::vector<std::string> out;
        for (const RecordingPromptPlayer::Request &r : player_->requests()) {
            out.push_back((r.kind == RecordingPromptPlayer::Request::Text ? "text:" : "file:") + r.value + "@" +
                          std::to_string(r.priority));
        }
        return out;
    }
    static std::string text(const char *utf8) { return std::string("text:") + utf8 + "@0"; }

    std::shared_ptr<RecordingPromptPlayer> player_;
};

TEST_F(GuideSound, StartUpRegistersBothCallbacksWithTheMiddleLayer)
{
    GGUD_Cleanup();
    navi::fake::reset();
    ASSERT_EQ(GGUD_Startup(), 0);
    EXPECT_THAT(navi::fake::callNames(), ElementsAre("GUD_SetSoundCallback", "GUD_SetPlayWaveCallback"));
    const std::vector<navi::fake::Call> calls = navi::fake::calls();
    EXPECT_EQ(calls[0].args[0], navi::fake::argValue(&GGUD_SoundFun));
    EXPECT_EQ(calls[1].args[0], navi::fake::argValue(&GGUD_PlayWavFun));

    // A refused sound callback is the result; the wave callback is then not offered.
    GGUD_Cleanup();
    navi::fake::reset();
    navi::fake::setResult("GUD_SetSoundCallback", 1);
    EXPECT_EQ(GGUD_Startup(), 1);
    EXPECT_THAT(navi::fake::callNames(), ElementsAre("GUD_SetSoundCallback"));
}

TEST_F(GuideSound, EveryKindReachesThePlayerAtPriorityZero)
{
    // Kinds of the middle layer, location and safety: all alike when the
    // player is silent; only the destination prompt waits while it speaks.
    struct Case {
        int32_t kind;
        int speaking;
        bool atOnce;
    };
    const Case cases[] = {{0, 0, true}, {1, 0, true}, {2, 0, true}, {3, 0, true}, {4, 0, true}, {7, 0, true},
                          {0, 1, true}, {1, 1, true}, {2, 1, true}, {3, 1, true}, {4, 1, true}, {7, 1, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " speaking " + std::to_string(c.speaking));
        player_->clear();
        player_->setStatus(c.speaking);
        const int32_t result = GGUD_SoundFun(kTurn, c.kind);
        if (c.atOnce) {
            EXPECT_EQ(result, 0);
            EXPECT_THAT(spoken(), ElementsAre(text(kTurnUtf8)));
        } else {
            EXPECT_GT(result, 0);  // the timer's id
            EXPECT_THAT(spoken(), ElementsAre());
            player_->setStatus(0);
            RunLoop::main().advance(GGUD_END_SOUND_PERIOD_MS);
            EXPECT_THAT(spoken(), ElementsAre(text(kTurnUtf8)));
        }
        EXPECT_EQ(navi::gpi::liveTimerCount(), 0);
    }
    EXPECT_EQ(GGUD_SoundFun(nullptr, 0), 0);
    EXPECT_EQ(GGUD_SoundFun(nullptr, GUD_SOUND_DESTINATION), 0);
}

// A prompt for a turn ahead reaches the player at the turn's priority,
// whether or not the player speaks, so that the player can cut a lesser
// prompt for it; muted, it reaches nothing.
TEST_F(GuideSound, TurnPromptsReachThePlayerAtTheTurnPriority)
{
    const std::string atTurnPriority = std::string("text:") + kTurnUtf8 + "@1";
    for (int speaking : {0, 1}) {
        player_->clear();
        player_->setStatus(speaking);
        EXPECT_EQ(GGUD_SoundFun(kTurn, GUD_SOUND_MANEUVER), 0);
        EXPECT_THAT(spoken(), ElementsAre(atTurnPriority)) << speaking;
    }
    EXPECT_EQ(navi::gpi::liveTimerCount(), 0);
    player_->clear();
    setMute(1);
    EXPECT_EQ(GGUD_SoundFun(kTurn, GUD_SOUND_MANEUVER), 1);
    EXPECT_THAT(spoken(), ElementsAre());
}

TEST_F(GuideSound, DestinationPromptWaitsUntilThePlayerIsSilent)
{
    player_->setStatus(1);
    const int32_t timer = GGUD_SoundFun(kArrive, GUD_SOUND_DESTINATION);
    ASSERT_GT(timer, 0);
    EXPECT_EQ(navi::gpi::liveTimerCount(), 1);
    EXPECT_FLOAT_EQ(navi::gpi::timerInterval(timer), 0.015f);

    // Many periods while the player speaks: nothing is spoken, nothing lost.
    RunLoop::main().advance(40 * GGUD_END_SOUND_PERIOD_MS);
    EXPECT_THAT(spoken(), ElementsAre());
    EXPECT_EQ(navi::gpi::liveTimerCount(), 1);

    player_->setStatus(0);
    RunLoop::main().advance(GGUD_END_SOUND_PERIOD_MS - 1);
    RunLoop::main().advance(GGUD_END_SOUND_PERIOD_MS);
    EXPECT_THAT(spoken(), ElementsAre(text("You have arrived")));
    EXPECT_EQ(navi::gpi::liveTimerCount(), 0);

    // Spoken once: the timer is gone.
    RunLoop::main().advance(20 * GGUD_END_SOUND_PERIOD_MS);
    EXPECT_THAT(spoken(), ElementsAre(text("You have arrived")));
}

TEST_F(GuideSound, SecondDestinationPromptReplacesTheWaitingOne)
{
    player_->setStatus(1);
    ASSERT_GT(GGUD_SoundFun(kArriveSoon, GUD_SOUND_DESTINATION), 0);
    RunLoop::main().advance(2 * GGUD_END_SOUND_PERIOD_MS);
    ASSERT_GT(GGUD_SoundFun(kArrive, GUD_SOUND_DESTINATION), 0);
    EXPECT_EQ(navi::gpi::liveTimerCount(), 1);
    // A prompt of another kind goes to the player's own rules at once.
    EXPECT_EQ(GGUD_SoundFun(kTurn, GUD_SOUND_TICK), 0);
    player_->setStatus(0);
    RunLoop::main().advance(5 * GGUD_END_SOUND_PERIOD_MS);
    EXPECT_THAT(spoken(), ElementsAre(text(kTurnUtf8), text("You have arrived")));
    EXPECT_EQ(navi::gpi::liveTimerCount(), 0);
}

TEST_F(GuideSound, DestinationPromptIsSpokenAtOnceWhenNoTimerIsFree)
{
    std::vector<int32_t> taken;
    for (int i = 0; i < GPI_MAX_TIMERS; ++i) taken.push_back(GPI_CreateTimer(1000, nullptr));
    ASSERT_EQ(navi::gpi::liveTimerCount(), GPI_MAX_TIMERS);
    player_->setStatus(1);
    EXPECT_EQ(GGUD_SoundFun(kArrive, GUD_SOUND_DESTINATION), 0);
    EXPECT_THAT(spoken(), ElementsAre(text("You have arrived")));

    // Nothing waits behind it: freed timers do not bring it back.
    for (int32_t id : taken) GPI_DestroyTimer(id);
    player_->setStatus(0);
    RunLoop::main().advance(10 * GGUD_END_SOUND_PERIOD_MS);
    EXPECT_THAT(spoken(), ElementsAre(text("You have arrived")));
    EXPECT_EQ(navi::gpi::liveTimerCount(), 0);
}

TEST_F(GuideSound, WaitingDestinationPromptKeepsAtMost259Units)
{
    std::u16string longText(300, u'a');
    for (size_t i = 0; i < longText.size(); ++i) longText[i] = static_cast<char16_t>(u'a' + i % 26);
    player_->setStatus(1);
    ASSERT_GT(GGUD_SoundFun(reinterpret_cast<const GCHAR *>(longText.c_str()), GUD_SOUND_DESTINATION), 0);
    player_->setStatus(0);
    RunLoop::main().advance(GGUD_END_SOUND_PERIOD_MS);
    std::string expected;
    for (size_t i = 0; i < 259; ++i) expected.push_back(static_cast<char>('a' + i % 26));
    EXPECT_THAT(spoken(), ElementsAre(text(expected.c_str())));
}

TEST_F(GuideSound, MutedSpeechReachesNothing)
{
    setMute(1);
    for (int32_t kind : {0, 1, 2, 3, 4, 7}) {
        player_->setStatus(kind == 7 ? 1 : 0);
        EXPECT_EQ(GGUD_SoundFun(kTurn, kind), 1) << kind;
    }
    EXPECT_EQ(navi::gpi::liveTimerCount(), 0);
    // The speech module drops the text too when called directly.
    EXPECT_EQ(GTTS_PlayText(const_cast<GCHAR *>(kTurn)), 0);
    player_->setStatus(0);
    RunLoop::main().advance(10 * GGUD_END_SOUND_PERIOD_MS);
    EXPECT_THAT(spoken(), ElementsAre());

    // A destination prompt waiting when speech is muted is dropped by the speech module.
    setMute(0);
    player_->setStatus(1);
    ASSERT_GT(GGUD_SoundFun(kArrive, GUD_SOUND_DESTINATION), 0);
    setMute(1);
    player_->setStatus(0);
    RunLoop::main().advance(GGUD_END_SOUND_PERIOD_MS);
    EXPECT_THAT(spoken(), ElementsAre());
    EXPECT_EQ(navi::gpi::liveTimerCount(), 0);
}

TEST_F(GuideSound, UnreadableMuteSettingSilencesOnlyTheSpeechModule)
{
    // Guidance takes an unreadable setting as "not muted" (the prompt goes on
    // and a destination prompt still waits); the speech module takes it as
    // muted, so nothing is heard.
    g_muteUnreadable = true;
    EXPECT_EQ(GGUD_SoundFun(kTurn, GUD_SOUND_TICK), 0);
    player_->setStatus(1);
    EXPECT_GT(GGUD_SoundFun(kArrive, GUD_SOUND_DESTINATION), 0);
    player_->setStatus(0);
    RunLoop::main().advance(GGUD_END_SOUND_PERIOD_MS);
    EXPECT_EQ(navi::gpi::liveTimerCount(), 0);
    EXPECT_THAT(spoken(), ElementsAre());
}

TEST_F(GuideSound, SpeechModuleResults)
{
    struct Case {
        const GCHAR *text;
        int32_t mute;
        bool unreadable;
        int32_t result;
        bool heard;
    };
    const Case cases[] = {{nullptr, 0, false, 1, false}, {kTurn, 0, false, 0, true}, {kTurn, 1, false, 0, false},
                          {kTurn, 0, true, 0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE("mute " + std::to_string(c.mute) + (c.unreadable ? " unreadable" : ""));
        player_->clear();
        setMute(c.mute);
        g_muteUnreadable = c.unreadable;
        EXPECT_EQ(GTTS_PlayText(const_cast<GCHAR *>(c.text)), c.result);
        EXPECT_EQ(spoken().size(), c.heard ? 1u : 0u);
    }
}

TEST_F(GuideSound, CleanUpDropsAWaitingDestinationPrompt)
{
    player_->setStatus(1);
    ASSERT_GT(GGUD_SoundFun(kArrive, GUD_SOUND_DESTINATION), 0);
    GGUD_Cleanup();
    EXPECT_EQ(navi::gpi::liveTimerCount(), 0);
    player_->setStatus(0);
    RunLoop::main().advance(10 * GGUD_END_SOUND_PERIOD_MS);
    EXPECT_THAT(spoken(), ElementsAre());
    ASSERT_EQ(GGUD_Startup(), 0);
}

}  // namespace
