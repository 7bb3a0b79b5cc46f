// Prompts handed to the sound callback: the prompt of each position tick
// (kind 0; 8 for a turn ahead, 7 for the destination prompt), voice off, repeat (kind 2),
// the prompt on demand (kind 1), and the size of the prompt buffers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/frame/config/gparam.h"
#include "Engine/guide/maneuvercodes.h"
#include "Engine/guide/middle/gud.h"
#include "Engine/guide/middle/gud_state.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/guide/gud_fixture.h"

namespace {

using navi::gudtest::kernel;
using navi::gudtest::routeHandle;
using navi::gudtest::spoken;
using navi::gudtest::u16;

constexpr int32_t kDestinationCode = static_cast<int32_t>(navi::maneuvercodes::kCodeFinalApproach);

class GudPrompts : public navi::gudtest::GudTest {
protected:
    void SetUp() override
    {
        GudTest::SetUp();
        kernel().guided = routeHandle(0);
    }
    // One position tick with a due prompt.
    static void tick(const std::string &text, int32_t code = 0)
    {
        kernel().pending = u16(text);
        kernel().pendingCode = code;
        ASSERT_EQ(GUD_PlayNaviSound(), 0);
    }
};

TEST_F(GudPrompts, TickPromptsReachTheCallbackWithTheirKind)
{
    struct Row {
        std::string text;
        int32_t code;
        int32_t kind;
    };
    using navi::maneuvercodes::codeOf;
    using navi::maneuvercodes::Turn;
    auto code = [](uint32_t c) { return static_cast<int32_t>(c); };
    const std::vector<Row> rows = {
        {"In 300 metres turn left", code(codeOf(Turn::Left)), GUD_SOUND_MANEUVER},
        {"Take the 2nd exit", code(codeOf(Turn::Roundabout, 2)), GUD_SOUND_MANEUVER},
        {"Make a U-turn", code(navi::maneuvercodes::kCodeSameRoadTurn), GUD_SOUND_MANEUVER},
        {"You have reached your destination", kDestinationCode, GUD_SOUND_DESTINATION},
        {"Via point ahead", code(navi::maneuvercodes::kCodeWayPointFirst), GUD_SOUND_TICK},
        {"Follow the road", code(navi::maneuvercodes::kCodeStart), GUD_SOUND_TICK},
        {"An unknown code", 12, GUD_SOUND_TICK},
        {"Keep right", 0, GUD_SOUND_TICK},
    };
    for (const Row &r : rows) tick(r.text, r.code);
    ASSERT_EQ(spoken().size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(spoken()[i].text, u16(rows[i].text)) << i;
        EXPECT_EQ(spoken()[i].kind, rows[i].kind) << i;
    }
    // Nothing due: nothing spoken, and the tick buffer is left empty.
    ASSERT_EQ(GUD_PlayNaviSound(), 0);
    EXPECT_EQ(spoken().size(), rows.size());
    EXPECT_EQ(g_stguidance.szPrompt[0], 0);
    // The last one is what repeat speaks, with kind 2.
    ASSERT_EQ(GUD_RepeatNaviSound(), 0);
    EXPECT_EQ(spoken().back().text, u16("Keep right"));
    EXPECT_EQ(spoken().back().kind, GUD_SOUND_REPEAT);
}

TEST_F(GudPrompts, VoiceOffDropsThePromptAndKeepsTheOlderLastPrompt)
{
    tick("Turn right");
    setParam(G_GUIDE_VOICE_ON, 0);
    tick("Turn left");
    ASSERT_EQ(spoken().size(), 1u);
    EXPECT_EQ(kernel().pending, u16(""));  // fetched all the same
    ASSERT_EQ(GUD_RepeatNaviSound(), 0);
    ASSERT_EQ(spoken().size(), 2u);
    EXPECT_EQ(spoken()[1].text, u16("Turn right"));
    EXPECT_EQ(spoken()[1].kind, GUD_SOUND_REPEAT);
}

TEST_F(GudPrompts, OnDemandIgnoresVoiceAndIsNotStored)
{
    tick("Turn right");
    setParam(G_GUIDE_VOICE_ON, 0);
    kernel().composed = u16("In 2 km the destination");
    ASSERT_EQ(GUD_SpeakNaviSound(), 0);
    ASSERT_EQ(spoken().size(), 2u);
    EXPECT_EQ(spoken()[1].text, u16("In 2 km the destination"));
    EXPECT_EQ(spoken()[1].kind, GUD_SOUND_ON_DEMAND);
    ASSERT_EQ(GUD_RepeatNaviSound(), 0);
    EXPECT_EQ(spoken()[2].text, u16("Turn right"));
    // The kernel composing nothing gives 3.
    kernel().composeFails = 1;
    EXPECT_EQ(GUD_SpeakNaviSound(), GUD_ERR_DATA);
    EXPECT_EQ(spoken().size(), 3u);
}

TEST_F(GudPrompts, LongPromptsArriveWholeOnEveryPath)
{
    // 200 units: more than half of the 261-unit buffer, which a size given in
    // units instead of bytes would refuse.
    std::string longText;
    while (longText.size() < 200) longText += "Then keep left onto the ring road. ";
    longText.resize(200);
    tick(longText);
    kernel().composed = u16(longText);
    ASSERT_EQ(GUD_SpeakNaviSound(), 0);
    ASSERT_EQ(GUD_RepeatNaviSound(), 0);
    ASSERT_EQ(spoken().size(), 3u);
    for (const navi::gudtest::Spoken &s : spoken()) EXPECT_EQ(s.text, u16(longText));
    for (int32_t bytes : kernel().soundBytes) EXPECT_EQ(bytes, GUD_PROMPT_UNITS * 2);
}

TEST_F(GudPrompts, RefusalsWithoutRouteCallbackOrPrompt)
{
    EXPECT_EQ(GUD_RepeatNaviSound(), GUD_ERR_DATA);  // nothing spoken yet
    EXPECT_EQ(GUD_SetSoundCallback(nullptr), GUD_ERR_ARGUMENT);
    EXPECT_EQ(GUD_SetPlayWaveCallback(nullptr), GUD_ERR_ARGUMENT);
    kernel().guided = nullptr;
    EXPECT_EQ(GUD_SpeakNaviSound(), GUD_ERR_NOT_GUIDING);
    EXPECT_EQ(GUD_RepeatNaviSound(), GUD_ERR_NOT_GUIDING);
    // Without a sound callback: -1, and a due prompt is not stored.
    kernel().guided = routeHandle(0);
    g_stguidance.pfnSound = nullptr;
    EXPECT_EQ(GUD_SpeakNaviSound(), GUD_ERR_FAIL);
    tick("Turn left");
    EXPECT_EQ(g_stguidance.szLastPrompt[0], 0);
    EXPECT_EQ(GUD_RepeatNaviSound(), GUD_ERR_FAIL);
    EXPECT_TRUE(spoken().empty());
}

TEST_F(GudPrompts, ClearPromptTextEmptiesTheTickBuffer)
{
    g_stguidance.szPrompt[0] = 'x';
    setParam(G_GUIDE_VOICE_ON, 0);  // the configuration clears it on voice off
    EXPECT_EQ(g_stguidance.szPrompt[0], 0);
}

}  // namespace
