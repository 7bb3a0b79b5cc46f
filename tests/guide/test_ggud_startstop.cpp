// Start and stop through the public API: the start prompt travels the whole
// road of a spoken prompt (middle-layer guidance, the business layer's sound
// callback, the public speak call, the speech module, the platform's speak
// hook) and reaches the recording prompt player at priority 0; the guiding
// flag follows the outcome; start-up, start, a warning sound, stop and
// clean-up repeat without leaks (AddressSanitizer's leak check at exit).
//
// The guidance kernel is the scripted one of the middle-layer suites; the
// middle layer, the route module's start of guidance, the business layer and
// the platform are real.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/guide/business/ggud.h"
#include "Engine/guide/maneuvercodes.h"
#include "Engine/guide/middle/gud.h"
#include "Engine/guide/middle/gud_state.h"
#include "Engine/location/loc_services.h"
#include "platform/audio/prompt_player.h"
#include "platform/runloop/runloop.h"
#include "tests/guide/gud_fixture.h"
#include "tests/guide/player_stage.h"

using ::testing::ElementsAre;
using navi::gudtest::kernel;
using navi::gudtest::routeHandle;
using navi::platform::RecordingPromptPlayer;
using navi::platform::RunLoop;

namespace {

// The kernel's start prompt and its UTF-8 form, written out independently.
const std::u16string kStartPrompt = u"请沿当前道路行驶";
const std::string kStartPromptUtf8 =
    "\xE8\xAF\xB7\xE6\xB2\xBF\xE5\xBD\x93\xE5\x89\x8D\xE9\x81\x93\xE8\xB7\xAF\xE8\xA1\x8C\xE9\xA9\xB6";

class GuideStartStop : public navi::gudtest::GudTest {
protected:
    void SetUp() override
    {
        navi::gudtest::GudTest::SetUp();
        player_ = navi::gudtest::stageRecordingPlayer();
        setParam(G_SOUND_MUTE, 0);
        g_IsStartGuiding = 0;
        // The business layer's callbacks replace the suite's recording one.
        ASSERT_EQ(GGUD_Startup(), 0);
    }
    void TearDown() override
    {
        GGUD_Cleanup();
        RunLoop::main().runUntilIdle();
        navi::platform::setPromptPlayer(nullptr);
        navi::gudtest::GudTest::TearDown();
        g_IsStartGuiding = 0;
    }

    std::vector<std::string> heard() const
    {
        std::vector<std::string> out;
        for (const RecordingPromptPlayer::Request &r : player_->requests()) {
            out.push_back((r.kind == RecordingPromptPlayer::Request::Text ? "text:" : "file:") + r.value + "@" +
                          std::to_string(r.priority));
        }
        return out;
    }

    std::shared_ptr<RecordingPromptPlayer> player_;
};

TEST_F(GuideStartStop, StartPromptReachesThePlayerThroughTheWholeRoad)
{
    void *route = routeHandle(0);
    ASSERT_EQ(VMBL_AddGuideRoute(route), 0);
    kernel().pending = kStartPrompt;
    EXPECT_EQ(VMBL_StartGuide(route), 0);
    EXPECT_EQ(g_IsStartGuiding, 1);
    EXPECT_EQ(kernel().guided, route);
    EXPECT_THAT(heard(), ElementsAre("text:" + kStartPromptUtf8 + "@0"));

    EXPECT_EQ(VMBL_StopGuide(1), 0);
    EXPECT_EQ(g_IsStartGuiding, 0);
    EXPECT_EQ(kernel().guided, nullptr);
    EXPECT_THAT(heard(), ElementsAre("text:" + kStartPromptUtf8 + "@0"));
}

// Prompts of the position tick and on request, from the kernel to the player:
// the destination prompt of a tick waits while the player speaks and follows
// once it is silent; a turn prompt, the repeat and the prompt on demand go at once.
TEST_F(GuideStartStop, TickAndRequestedPromptsReachThePlayer)
{
    void *route = routeHandle(0);
    ASSERT_EQ(VMBL_AddGuideRoute(route), 0);
    ASSERT_EQ(VMBL_StartGuide(route), 0);

    player_->setStatus(1);
    kernel().pending = u"Turn left";
    kernel().pendingCode = 0;
    EXPECT_EQ(GUD_PlayNaviSound(), 0);
    kernel().pending = u"Your destination is ahead";
    kernel().pendingCode = static_cast<int32_t>(navi::maneuvercodes::kCodeFinalApproach);
    EXPECT_EQ(GUD_PlayNaviSound(), 0);
    RunLoop::main().advance(10 * GGUD_END_SOUND_PERIOD_MS);
    EXPECT_THAT(heard(), ElementsAre("text:Turn left@0"));
    player_->setStatus(0);
    RunLoop::main().advance(GGUD_END_SOUND_PERIOD_MS);
    EXPECT_THAT(heard(), ElementsAre("text:Turn left@0", "text:Your destination is ahead@0"));

    // The repeat is the last prompt again; the prompt on demand is composed.
    player_->clear();
    player_->setStatus(1);
    EXPECT_EQ(VMBL_RepeatNaviSound(), 0);
    kernel().composed = u"In 300 metres turn right";
    EXPECT_EQ(VMBL_SpeakNaviSound(), 0);
    EXPECT_THAT(heard(), ElementsAre("text:Your destination is ahead@0", "text:In 300 metres turn right@0"));
    EXPECT_EQ(VMBL_StopGuide(1), 0);
}

TEST_F(GuideStartStop, RefusedStartLeavesTheFlagAndSaysNothing)
{
    void *route = routeHandle(0);
    ASSERT_EQ(VMBL_AddGuideRoute(route), 0);
    kernel().pending = kStartPrompt;
    kernel().simulating = 1;  // a simulated drive runs
    EXPECT_EQ(VMBL_StartGuide(route), GUD_ERR_REFUSED);
    EXPECT_EQ(g_IsStartGuiding, 0);
    EXPECT_THAT(heard(), ElementsAre());

    // The kernel refusing the route: the route module's code, still not guiding.
    kernel().simulating = 0;
    kernel().startResult = 1;
    EXPECT_NE(VMBL_StartGuide(route), 0);
    EXPECT_EQ(g_IsStartGuiding, 0);
    EXPECT_THAT(heard(), ElementsAre());
}

TEST_F(GuideStartStop, MutedStartIsSilent)
{
    void *route = routeHandle(0);
    ASSERT_EQ(VMBL_AddGuideRoute(route), 0);
    kernel().pending = kStartPrompt;
    setParam(G_SOUND_MUTE, 1);
    EXPECT_EQ(VMBL_StartGuide(route), 0);
    EXPECT_EQ(g_IsStartGuiding, 1);
    g_pstguidance->pfnPlayWave(GUD_WAVE_CAMERA);
    GGUD_Cleanup();  // the worker has handed on whatever it was given
    RunLoop::main().runUntilIdle();
    EXPECT_THAT(heard(), ElementsAre());
    ASSERT_EQ(GGUD_Startup(), 0);
}

TEST_F(GuideStartStop, HundredCyclesOfStartUpStartStopAndCleanUp)
{
    GGUD_Cleanup();
    void *route = routeHandle(0);
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE("cycle " + std::to_string(i));
        ASSERT_EQ(GGUD_Startup(), 0);
        ASSERT_EQ(VMBL_AddGuideRoute(route), 0);
        kernel().pending = kStartPrompt;
        ASSERT_EQ(VMBL_StartGuide(route), 0);
        ASSERT_EQ(g_IsStartGuiding, 1);
        // A warning sound on the way: the worker of this start-up hands it on.
        ASSERT_NE(g_pstguidance->pfnPlayWave, nullptr);
        g_pstguidance->pfnPlayWave(GUD_WAVE_OVERSPEED);
        ASSERT_EQ(VMBL_StopGuide(1), 0);
        ASSERT_EQ(g_IsStartGuiding, 0);
        ASSERT_EQ(GGUD_Cleanup(), 0);
        RunLoop::main().runUntilIdle();
    }
    int texts = 0;
    int files = 0;
    for (const RecordingPromptPlayer::Request &r : player_->requests()) {
        if (r.kind == RecordingPromptPlayer::Request::Text && r.value == kStartPromptUtf8 && r.priority == 0) ++texts;
        if (r.kind == RecordingPromptPlayer::Request::File && r.priority == 0) ++files;
    }
    EXPECT_EQ(texts, 100);
    EXPECT_EQ(files, 100);
    ASSERT_EQ(GGUD_Startup(), 0);
}

}  // namespace
