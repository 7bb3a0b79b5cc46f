// Parameters of a speech engine instance: every id group with values inside
// and outside its set (a refused value leaves the setting as it was), the
// read-only, reserved and unknown ids, the values the modules are told (as
// the stand-in preprocessor's listener hears them), the speaker rules, the
// pull-mode settings, the busy rule from inside an output callback, and the
// parameter-change callback: silent for the host's own settings, told of a
// speaker chosen by a tag in the text (a plain speaker is never reported as
// the voice-change variant "50").
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "speech/engine/sytts.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/fakes/fake_speechfront.h"
#include "tests/speech/engine/api_packs.h"
#include "tests/speech/engine/pack_fixture.h"

namespace navi::speechtest {
namespace {

namespace sf = navi::fake::speechfront;

// An instance over a pack of the given options on a 200,000-byte heap.
struct Engine {
    MemoryPack pack;
    std::vector<uint8_t> heap = std::vector<uint8_t>(200000);
    syHandle h = nullptr;
    std::vector<std::pair<uint32_t, intptr_t>> changes;  // parameter-change callback
    int changeResult = 0;
    std::vector<std::pair<uint32_t, syStatus>> busyResults;  // from inside an output callback

    explicit Engine(const PackOptions &options = PackOptions{}) : pack(buildPack(options))
    {
        pack.bound = 512;
        navi::fake::reset();
        const syResPackDesc desc = pack.desc();
        EXPECT_EQ(syTTS_CreateG(&h, heap.data(), static_cast<uint32_t>(heap.size()), this, &desc, 1, 0), SYTTS_OK);
    }
    ~Engine()
    {
        if (h != nullptr) {
            EXPECT_EQ(syTTS_Destroy(h), SYTTS_OK);
        }
    }

    intptr_t get(uint32_t id)
    {
        intptr_t v = -12345;
        EXPECT_EQ(syTTS_GetParam(h, id, &v), SYTTS_OK) << id;
        return v;
    }
};

// What the stand-in preprocessor's listener heard from call number `from`
// of the fake log on: "Name value", or "Name readable" for descriptors and
// speakers.
std::vector<std::string> heardSince(size_t from)
{
    std::vector<std::string> out;
    const std::vector<navi::fake::Call> calls = navi::fake::calls();
    for (size_t i = from; i < calls.size(); ++i) {
        const navi::fake::Call &call = calls[i];
        if (call.name != "preprocessor.param")
            continue;
        out.push_back(call.args[0] + " " + (call.args.size() > 2 ? call.args[2] : call.args[1]));
    }
    return out;
}

size_t logSize()
{
    return navi::fake::calls().size();
}

struct ValueRow {
    uint32_t id;
    intptr_t value;
    syStatus status;
    std::optional<intptr_t> readBack;  // after success; unset: the value itself
};

TEST(SyttsParam, EachIdTakesItsValuesAndRefusesOthersUnchanged)
{
    const std::vector<ValueRow> rows = {
        {SYTTS_PARAM_LANGUAGE, 2, SYTTS_OK, {}},
        {SYTTS_PARAM_LANGUAGE, 3, SYTTS_ERR_UNSUPPORTED, {}},
        {SYTTS_PARAM_LANGUAGE, -1, SYTTS_ERR_PARAM_VALUE, {}},
        {SYTTS_PARAM_LANGUAGE, 1, SYTTS_OK, {}},
        {SYTTS_PARAM_CODE_PAGE, 65001, SYTTS_OK, {}},
        {SYTTS_PARAM_CODE_PAGE, 1252, SYTTS_ERR_PARAM_VALUE, {}},
        {SYTTS_PARAM_CODE_PAGE, 0, SYTTS_ERR_PARAM_VALUE, {}},
        {SYTTS_PARAM_CODE_PAGE, 1201, SYTTS_OK, {}},
        {SYTTS_PARAM_CODE_PAGE, 437, SYTTS_OK, {}},
        {SYTTS_PARAM_TEXT_MARKUP, 0, SYTTS_OK, {}},
        {SYTTS_PARAM_TEXT_MARKUP, 2, SYTTS_ERR_UNSUPPORTED, {}},
        {SYTTS_PARAM_TEXT_MARKUP, 3, SYTTS_ERR_PARAM_VALUE, {}},
        {SYTTS_PARAM_TEXT_RANGE, 3, SYTTS_OK, {}},
        {SYTTS_PARAM_TEXT_RANGE, 4, SYTTS_ERR_PARAM_VALUE, {}},
        {SYTTS_PARAM_TEXT_RANGE, 1, SYTTS_OK, {}},
        {SYTTS_PARAM_PROMPT_TONES, 5, SYTTS_OK, 1},
        {SYTTS_PARAM_PROMPT_TONES, 0, SYTTS_OK, 0},
        {SYTTS_PARAM_PINYIN_INPUT, 7, SYTTS_OK, 1},
        {SYTTS_PARAM_INPUT_MODE, 1, SYTTS_OK, {}},
        {SYTTS_PARAM_INPUT_MODE, 2, SYTTS_ERR_PARAM_VALUE, {}},
        {SYTTS_PARAM_INPUT_MODE, 0, SYTTS_OK, {}},
        {SYTTS_PARAM_TEXT_LENGTH, 77, SYTTS_OK, {}},
        {SYTTS_PARAM_TEXT_LENGTH, -1, SYTTS_ERR_PARAM_VALUE, {}},
        {SYTTS_PARAM_NAME_READING, 5, SYTTS_OK, {}},
        {SYTTS_PARAM_NUMBER_STRATEGY, 2, SYTTS_OK, {}},
        {SYTTS_PARAM_NUMBER_STRATEGY, 3, SYTTS_ERR_PARAM_VALUE, {}},
        {SYTTS_PARAM_CHINESE_ONE, 1, SYTTS_OK, {}},
        {SYTTS_PARAM_CHINESE_ONE, 2, SYTTS_ERR_PARAM_VALUE, {}},
        {SYTTS_PARAM_GIVEN_PROSODY, 9, SYTTS_OK, {}},
        {SYTTS_PARAM_ENGLISH_ZERO, 1, SYTTS_OK, {}},
        {SYTTS_PARAM_ENGLISH_ZERO, -1, SYTTS_ERR_PARAM_VALUE, {}},
        {SYTTS_PARAM_ENGLISH_WORDS, 4, SYTTS_OK, {}},
        {SYTTS_PARAM_OUTPUT_VOICE, 0, SYTTS_OK, {}},
        {SYTTS_PARAM_OUTPUT_VOICE, 7, SYTTS_OK, 1},
        {SYTTS_PARAM_STYLE, 2, SYTTS_OK, {}},
        {SYTTS_PARAM_STYLE, 3, SYTTS_ERR_PARAM_VALUE, {}},
        {SYTTS_PARAM_SPEED, 32767, SYTTS_OK, {}},
        {SYTTS_PARAM_SPEED, 32768, SYTTS_ERR_PARAM_VALUE, {}},
        {SYTTS_PARAM_SPEED, -32768, SYTTS_OK, {}},
        {SYTTS_PARAM_SPEED, -32769, SYTTS_ERR_PARAM_VALUE, {}},
        {SYTTS_PARAM_PITCH, -32768, SYTTS_OK, {}},
        {SYTTS_PARAM_PITCH, 32768, SYTTS_ERR_PARAM_VALUE, {}},
        {SYTTS_PARAM_VOLUME, 32767, SYTTS_OK, {}},
        {SYTTS_PARAM_VOLUME, -32769, SYTTS_ERR_PARAM_VALUE, {}},
        {SYTTS_PARAM_GAIN, 10, SYTTS_OK, {}},
        {SYTTS_PARAM_GAIN, 11, SYTTS_ERR_PARAM_VALUE, {}},
        {SYTTS_PARAM_GAIN, -1, SYTTS_ERR_PARAM_VALUE, {}},
        {SYTTS_PARAM_USER_MODE, 3, SYTTS_OK, {}},
        {SYTTS_PARAM_USER_MODE, 1, SYTTS_ERR_NOT_PRESENT, {}},
        {SYTTS_PARAM_USER_MODE, 4, SYTTS_ERR_PARAM_VALUE, {}},
        {SYTTS_PARAM_PULL_PREFETCH, 1, SYTTS_ERR_PARAM_VALUE, {}},  // no pull buffer yet
    };
    Engine e;
    for (const ValueRow &row : rows) {
        SCOPED_TRACE(std::to_string(row.id) + " = " + std::to_string(row.value));
        const intptr_t before = e.get(row.id);
        EXPECT_EQ(syTTS_SetParam(e.h, row.id, row.value), row.status);
        const intptr_t expected = row.status == SYTTS_OK ? row.readBack.value_or(row.value) : before;
        EXPECT_EQ(e.get(row.id), expected);
    }
}

TEST(SyttsParam, TheDefaultsAfterCreation)
{
    const std::vector<std::pair<uint32_t, intptr_t>> rows = {
        {SYTTS_PARAM_LANGUAGE, 0},      {SYTTS_PARAM_CODE_PAGE, 936},  {SYTTS_PARAM_TEXT_MARKUP, 1},
        {SYTTS_PARAM_TEXT_RANGE, 0},    {SYTTS_PARAM_PROMPT_TONES, -1}, {SYTTS_PARAM_OUTPUT_VOICE, 1},
        {SYTTS_PARAM_SPEAKER, 3},       {SYTTS_PARAM_STYLE, 1},         {SYTTS_PARAM_SPEED, 0},
        {SYTTS_PARAM_PITCH, 0},         {SYTTS_PARAM_VOLUME, 0},        {SYTTS_PARAM_GAIN, 0},
        {SYTTS_PARAM_USER_MODE, 0},     {SYTTS_PARAM_INPUT_MODE, 0},    {SYTTS_PARAM_PULL_PREFETCH, -1},
        {SYTTS_PARAM_PULL_BUFFER, 0},   {SYTTS_PARAM_PROGRESS_POS, 0},  {SYTTS_PARAM_PROGRESS_LEN, 0},
    };
    Engine e;
    for (const auto &[id, value] : rows)
        EXPECT_EQ(e.get(id), value) << id;
}

TEST(SyttsParam, ReadOnlyReservedAndUnknownIds)
{
    Engine e;
    intptr_t v = 0;
    // The progress pair is read, never set.
    for (uint32_t id : {SYTTS_PARAM_PROGRESS_POS, SYTTS_PARAM_PROGRESS_LEN}) {
        EXPECT_EQ(syTTS_SetParam(e.h, id, 1), SYTTS_ERR_NOT_PRESENT) << id;
        EXPECT_EQ(syTTS_GetParam(e.h, id, &v), SYTTS_OK) << id;
    }
    for (uint32_t id : {768u, 1026u, 1027u, 1536u, 1537u, 1538u, 1539u, 1540u, 1541u}) {
        EXPECT_EQ(syTTS_SetParam(e.h, id, 0), SYTTS_ERR_NOT_PRESENT) << id;
        EXPECT_EQ(syTTS_GetParam(e.h, id, &v), SYTTS_ERR_NOT_PRESENT) << id;
    }
    for (uint32_t id : {1u, 255u, 262u, 511u, 519u, 767u, 775u, 1023u, 1028u, 1100u, 1279u, 1286u, 1295u, 1298u,
                        1535u, 1542u, 1792u, 1794u, 4096u, 4101u, 0xFFFFFFFFu}) {
        EXPECT_EQ(syTTS_SetParam(e.h, id, 0), SYTTS_ERR_PARAM_ID) << id;
        EXPECT_EQ(syTTS_GetParam(e.h, id, &v), SYTTS_ERR_PARAM_ID) << id;
    }
    EXPECT_EQ(syTTS_GetParam(e.h, SYTTS_PARAM_SPEED, nullptr), SYTTS_ERR_ARGUMENT);
}

// The properties the modules are told, in the order they hear them.
TEST(SyttsParam, SettingsReachTheModulesAsTheirProperties)
{
    struct Row {
        uint32_t id;
        intptr_t value;
        std::vector<std::string> heard;
    };
    const std::vector<Row> rows = {
        {SYTTS_PARAM_TEXT_RANGE, 2, {"TextRange 65538"}},
        {SYTTS_PARAM_TEXT_RANGE, 3, {"TextRange 65541"}},
        {SYTTS_PARAM_LANGUAGE, 2, {"Language lang 010101", "InternalLanguage lang 010101"}},
        {SYTTS_PARAM_LANGUAGE, 0, {"Language lang ff0101", "InternalLanguage lang 000101"}},
        {SYTTS_PARAM_PROMPT_TONES, 5, {"PromptTones -1"}},
        {SYTTS_PARAM_PINYIN_INPUT, 0, {"Pinyin 0"}},
        {SYTTS_PARAM_TEXT_MARKUP, 0, {"TextMarkup 0"}},
        {SYTTS_PARAM_OUTPUT_VOICE, 0, {"OutputVoice 0"}},
        {SYTTS_PARAM_USER_MODE, 3, {"UserMode 3"}},
        {SYTTS_PARAM_VOLUME, -300, {"Volume -300"}},
        {SYTTS_PARAM_NUMBER_STRATEGY, 1, {"NumberStrategy 1"}},
        {SYTTS_PARAM_STYLE, 0, {"Style 0"}},
        // Refused values and settings of the instance alone tell nobody.
        {SYTTS_PARAM_SPEED, 40000, {}},
        {SYTTS_PARAM_GAIN, 3, {}},
        {SYTTS_PARAM_CODE_PAGE, 950, {}},
    };
    Engine e;
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.id) + " = " + std::to_string(row.value));
        const size_t from = logSize();
        syTTS_SetParam(e.h, row.id, row.value);
        EXPECT_EQ(heardSince(from), row.heard);
    }
}

// Speakers 3, 10, 15 and 22 in the packs.
TEST(SyttsParam, SpeakersFollowThePacksAndTheVoiceChangeRules)
{
    struct Row {
        intptr_t n;
        syStatus status;
    };
    const std::vector<Row> rows = {
        {3, SYTTS_OK},
        {4, SYTTS_ERR_NOT_PRESENT},
        {26, SYTTS_ERR_NOT_PRESENT},
        {31, SYTTS_ERR_NOT_PRESENT},
        {32, SYTTS_ERR_NOT_PRESENT},
        {50, SYTTS_ERR_NOT_PRESENT},
        {51, SYTTS_OK},
        {55, SYTTS_OK},
        {56, SYTTS_OK},
        {57, SYTTS_ERR_NOT_PRESENT},
        {98, SYTTS_ERR_NOT_PRESENT},
        {99, SYTTS_ERR_NOT_PRESENT},
        {0, SYTTS_ERR_PARAM_VALUE},
        {100, SYTTS_ERR_PARAM_VALUE},
        {-1, SYTTS_ERR_PARAM_VALUE},
        {15, SYTTS_OK},
        {10, SYTTS_OK},
        {22, SYTTS_OK},
    };
    PackOptions options;
    options.speakers = {3, 10, 15, 22};
    Engine e(options);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.n);
        const intptr_t before = e.get(SYTTS_PARAM_SPEAKER);
        EXPECT_EQ(syTTS_SetParam(e.h, SYTTS_PARAM_SPEAKER, row.n), row.status);
        // A voice-change variant reads back as its id (50 + the variant).
        EXPECT_EQ(e.get(SYTTS_PARAM_SPEAKER), row.status == SYTTS_OK ? row.n : before);
    }
    // The Chinese and English speakers are their own settings.
    ASSERT_EQ(syTTS_SetParam(e.h, SYTTS_PARAM_SPEAKER, 3), SYTTS_OK);
    EXPECT_EQ(syTTS_SetParam(e.h, SYTTS_PARAM_CN_SPEAKER, 15), SYTTS_OK);
    EXPECT_EQ(syTTS_SetParam(e.h, SYTTS_PARAM_EN_SPEAKER, 22), SYTTS_OK);
    EXPECT_EQ(syTTS_SetParam(e.h, SYTTS_PARAM_EN_SPEAKER, 4), SYTTS_ERR_NOT_PRESENT);
    EXPECT_EQ(e.get(SYTTS_PARAM_CN_SPEAKER), 15);
    EXPECT_EQ(e.get(SYTTS_PARAM_EN_SPEAKER), 22);
    EXPECT_EQ(e.get(SYTTS_PARAM_SPEAKER), 3);
}

// Variants 51-55 are made from speaker 3, 56 from speaker 15.
TEST(SyttsParam, AVoiceChangeNeedsItsBaseSpeaker)
{
    struct Row {
        std::vector<uint32_t> speakers;
        intptr_t n;
        syStatus status;
    };
    const std::vector<Row> rows = {
        {{15}, 51, SYTTS_ERR_NOT_PRESENT}, {{15}, 55, SYTTS_ERR_NOT_PRESENT}, {{15}, 56, SYTTS_OK},
        {{3}, 56, SYTTS_ERR_NOT_PRESENT},  {{3}, 51, SYTTS_OK},               {{3}, 55, SYTTS_OK},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.speakers) + " " + std::to_string(row.n));
        PackOptions options;
        options.speakers = row.speakers;
        Engine e(options);
        EXPECT_EQ(syTTS_SetParam(e.h, SYTTS_PARAM_SPEAKER, row.n), row.status);
    }
}

// A speaker clears both Taiwan rules before it is broadcast; 10 and 22 then
// switch them on.
TEST(SyttsParam, Speakers10And22SwitchTheTaiwanRulesOn)
{
    PackOptions options;
    options.speakers = {3, 10, 22};
    Engine e(options);
    struct Row {
        intptr_t n;
        std::vector<std::string> heard;
    };
    const std::vector<Row> rows = {
        {10, {"TaiwanRules 0", "TaiwanTextRules 0", "Speaker speaker 10", "TaiwanRules -1", "TaiwanTextRules -1"}},
        {3, {"TaiwanRules 0", "TaiwanTextRules 0", "Speaker speaker 3"}},
        {22, {"TaiwanRules 0", "TaiwanTextRules 0", "Speaker speaker 22", "TaiwanRules -1", "TaiwanTextRules -1"}},
        {4, {}},  // absent: nothing happens
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.n);
        const size_t from = logSize();
        syTTS_SetParam(e.h, SYTTS_PARAM_SPEAKER, row.n);
        // Only the rule and speaker properties (the speaker settings may add
        // their voice values after them).
        std::vector<std::string> heard;
        for (const std::string &line : heardSince(from)) {
            if (line.rfind("Taiwan", 0) == 0 || line.rfind("Speaker ", 0) == 0)
                heard.push_back(line);
        }
        EXPECT_EQ(heard, row.heard);
    }
}

uint8_t gPullBuffer[4096];

TEST(SyttsParam, PullSettings)
{
    Engine e;
    EXPECT_EQ(syTTS_SetParam(e.h, SYTTS_PARAM_PULL_BUFFER, reinterpret_cast<intptr_t>(gPullBuffer)), SYTTS_OK);
    // Too small to hold a sample besides the ring's free byte.
    EXPECT_EQ(syTTS_SetParam(e.h, SYTTS_PARAM_PULL_BUFFER_SIZE, 4), SYTTS_ERR_PARAM_VALUE);
    EXPECT_EQ(syTTS_SetParam(e.h, SYTTS_PARAM_PULL_BUFFER_SIZE, -1), SYTTS_ERR_PARAM_VALUE);
    EXPECT_EQ(syTTS_SetParam(e.h, SYTTS_PARAM_PULL_BUFFER_SIZE, sizeof gPullBuffer), SYTTS_OK);
    // The prefetch is compared with the buffer's size in bytes.
    const std::vector<std::pair<intptr_t, syStatus>> prefetch = {
        {0, SYTTS_ERR_PARAM_VALUE}, {4097, SYTTS_ERR_PARAM_VALUE}, {-1, SYTTS_ERR_PARAM_VALUE},
        {4096, SYTTS_OK},           {1, SYTTS_OK},                 {100, SYTTS_OK},
    };
    intptr_t last = -1;
    for (const auto &[ms, status] : prefetch) {
        EXPECT_EQ(syTTS_SetParam(e.h, SYTTS_PARAM_PULL_PREFETCH, ms), status) << ms;
        if (status == SYTTS_OK) {
            last = ms;
        }
        EXPECT_EQ(e.get(SYTTS_PARAM_PULL_PREFETCH), last) << ms;
    }
    EXPECT_EQ(e.get(SYTTS_PARAM_PULL_BUFFER), reinterpret_cast<intptr_t>(gPullBuffer));
    EXPECT_EQ(e.get(SYTTS_PARAM_PULL_BUFFER_SIZE), 4096);
    // An output callback turns pull mode off: no data to get.
    EXPECT_EQ(syTTS_SetParam(e.h, SYTTS_PARAM_OUTPUT_CB, 0), SYTTS_OK);
    uint8_t data[16];
    uint32_t length = sizeof data;
    EXPECT_EQ(syTTS_GetData(e.h, data, &length), SYTTS_ERR_BUSY);
    EXPECT_EQ(length, 0u);
}

// The parameter-change callback: what it was told, and what it answers.
int recordChange(void *user, uint32_t id, intptr_t value)
{
    auto *e = static_cast<Engine *>(user);
    e->changes.emplace_back(id, value);
    return e->changeResult;
}

// Reports of the speaker ids only (speed and pitch may be reported too).
std::vector<std::pair<uint32_t, intptr_t>> speakerReports(const Engine &e)
{
    std::vector<std::pair<uint32_t, intptr_t>> out;
    for (const auto &c : e.changes) {
        if (c.first == SYTTS_PARAM_SPEAKER || c.first == SYTTS_PARAM_CN_SPEAKER || c.first == SYTTS_PARAM_EN_SPEAKER)
            out.push_back(c);
    }
    return out;
}

TEST(SyttsParam, TheChangeCallbackHearsNothingOfTheHostsOwnSettings)
{
    PackOptions options;
    options.speakers = {3, 15};
    Engine e(options);
    ASSERT_EQ(syTTS_SetParam(e.h, SYTTS_PARAM_CHANGE_CB, reinterpret_cast<intptr_t>(&recordChange)), SYTTS_OK);
    EXPECT_EQ(syTTS_SetParam(e.h, SYTTS_PARAM_SPEAKER, 15), SYTTS_OK);
    EXPECT_EQ(syTTS_SetParam(e.h, SYTTS_PARAM_SPEAKER, 51), SYTTS_OK);
    EXPECT_EQ(syTTS_SetParam(e.h, SYTTS_PARAM_SPEED, 100), SYTTS_OK);
    EXPECT_EQ(syTTS_SetParam(e.h, SYTTS_PARAM_VOLUME, 100), SYTTS_OK);
    EXPECT_EQ(syTTS_SetParam(e.h, SYTTS_PARAM_TEXT_RANGE, 2), SYTTS_OK);
    EXPECT_EQ(syTTS_SetParam(e.h, SYTTS_PARAM_LANGUAGE, 2), SYTTS_OK);
    EXPECT_TRUE(e.changes.empty());
    EXPECT_EQ(e.get(SYTTS_PARAM_SPEAKER), 51);
}

// A speaker chosen by a tag in the text is reported under its public id; a
// voice-change variant as 50 + the variant after its base speaker; a plain
// speaker never as "50".
TEST(SyttsParam, ASpeakerTagIsReportedToTheHost)
{
    struct Row {
        std::string text;
        std::vector<std::pair<uint32_t, intptr_t>> reports;
        intptr_t speaker;  // syTTS_GetParam 1280 afterwards
    };
    const std::vector<Row> rows = {
        {"［m15］", {{SYTTS_PARAM_SPEAKER, 15}}, 15},
        {"［m51］", {{SYTTS_PARAM_SPEAKER, 3}, {SYTTS_PARAM_SPEAKER, 51}}, 51},
        {"［m3］", {{SYTTS_PARAM_SPEAKER, 3}}, 3},
        {"［mc15］", {{SYTTS_PARAM_CN_SPEAKER, 15}}, 3},
        {"［m56］［m3］", {{SYTTS_PARAM_SPEAKER, 15}, {SYTTS_PARAM_SPEAKER, 56}, {SYTTS_PARAM_SPEAKER, 3}}, 3},
    };
    PackOptions options;
    options.speakers = {3, 15};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        Engine e(options);
        ASSERT_EQ(syTTS_SetParam(e.h, SYTTS_PARAM_CHANGE_CB, reinterpret_cast<intptr_t>(&recordChange)), SYTTS_OK);
        const std::vector<uint8_t> gbk = sf::toGbk(row.text);
        EXPECT_EQ(syTTS_SynthText(e.h, gbk.data(), static_cast<int32_t>(gbk.size())), SYTTS_OK);
        EXPECT_EQ(speakerReports(e), row.reports);
        EXPECT_EQ(e.get(SYTTS_PARAM_SPEAKER), row.speaker);
    }
}

// Other tags reach the host under their public ids with the public value
// (s, t and v: n x 6553 - 32765), and syTTS_GetParam reads it back. The
// sound effect has no setting here: it is reported, nothing else.
TEST(SyttsParam, OtherTagsAreReportedUnderTheirIds)
{
    struct Row {
        const char *text;
        uint32_t id;
        intptr_t value;
        bool readable;
    };
    const std::vector<Row> rows = {
        {"［s10］", SYTTS_PARAM_SPEED, 32765, true},  {"［t0］", SYTTS_PARAM_PITCH, -32765, true},
        {"［v5］", SYTTS_PARAM_VOLUME, 0, true},      {"［v1］", SYTTS_PARAM_VOLUME, -26212, true},
        {"［f2］", SYTTS_PARAM_STYLE, 2, true},       {"［g2］", SYTTS_PARAM_LANGUAGE, 2, true},
        {"［e3］", SYTTS_PARAM_SOUND_EFFECT, 3, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        Engine e;
        ASSERT_EQ(syTTS_SetParam(e.h, SYTTS_PARAM_CHANGE_CB, reinterpret_cast<intptr_t>(&recordChange)), SYTTS_OK);
        const std::vector<uint8_t> gbk = sf::toGbk(row.text);
        EXPECT_EQ(syTTS_SynthText(e.h, gbk.data(), static_cast<int32_t>(gbk.size())), SYTTS_OK);
        const auto reported = std::find(e.changes.begin(), e.changes.end(), std::make_pair(row.id, row.value));
        EXPECT_NE(reported, e.changes.end()) << testing::PrintToString(e.changes);
        if (row.readable) {
            EXPECT_EQ(e.get(row.id), row.value);
        }
    }
}

// A nonzero answer of the change callback stops the run with that result.
TEST(SyttsParam, AChangeCallbackAnsweringNonzeroStopsTheRun)
{
    PackOptions options;
    options.speakers = {3, 15};
    Engine e(options);
    e.changeResult = 9;
    ASSERT_EQ(syTTS_SetParam(e.h, SYTTS_PARAM_CHANGE_CB, reinterpret_cast<intptr_t>(&recordChange)), SYTTS_OK);
    const std::vector<uint8_t> gbk = sf::toGbk("［m15］你好");
    EXPECT_EQ(syTTS_SynthText(e.h, gbk.data(), static_cast<int32_t>(gbk.size())), 9u);
    ASSERT_FALSE(e.changes.empty());
    EXPECT_EQ(e.changes.front(), std::make_pair(static_cast<uint32_t>(SYTTS_PARAM_SPEAKER), intptr_t{15}));
    // The next run starts afresh.
    e.changeResult = 0;
    EXPECT_EQ(syTTS_SynthText(e.h, gbk.data(), static_cast<int32_t>(gbk.size())), SYTTS_OK);
}

// Destroying after a pull-mode run (the ring drained to its end) gives the
// whole heap back in order, like after a push-mode run.
TEST(SyttsParam, PullModeRunThenDestroy)
{
    Engine e;
    std::vector<uint8_t> ring(1 << 20);
    ASSERT_EQ(syTTS_SetParam(e.h, SYTTS_PARAM_PULL_BUFFER, reinterpret_cast<intptr_t>(ring.data())), SYTTS_OK);
    ASSERT_EQ(syTTS_SetParam(e.h, SYTTS_PARAM_PULL_BUFFER_SIZE, static_cast<intptr_t>(ring.size())), SYTTS_OK);
    const std::vector<uint8_t> gbk = sf::toGbk("你好");
    EXPECT_EQ(syTTS_SynthText(e.h, gbk.data(), static_cast<int32_t>(gbk.size())), SYTTS_OK);
    uint8_t block[4096];
    uint32_t total = 0;
    for (int i = 0; i < 10000; ++i) {
        uint32_t length = sizeof block;
        const syStatus status = syTTS_GetData(e.h, block, &length);
        if (status == SYTTS_END_OF_DATA)
            break;
        ASSERT_EQ(status, SYTTS_OK);
        total += length;
    }
    EXPECT_GT(total, 0u);
}

// From inside the output callback (a run in progress): the run-time ids and
// destruction are busy, the others may change.
int busyProbe(void *user, uint32_t code, const void *, uint32_t)
{
    auto *e = static_cast<Engine *>(user);
    if (code == SYTTS_FORMAT_NOTICE || !e->busyResults.empty())
        return 0;
    for (uint32_t id : {0u, 256u, 257u, 512u, 513u, 514u, 515u, 518u, 1025u, 4097u, 4098u, 4099u, 4100u}) {
        intptr_t current = 0;
        syTTS_GetParam(e->h, id, &current);
        e->busyResults.emplace_back(id, syTTS_SetParam(e->h, id, current));
    }
    e->busyResults.emplace_back(SYTTS_PARAM_VOLUME, syTTS_SetParam(e->h, SYTTS_PARAM_VOLUME, 0));
    e->busyResults.emplace_back(1, syTTS_Destroy(e->h));
    return 0;
}

TEST(SyttsParam, RunTimeSettingsAndDestroyAreBusyDuringARun)
{
    Engine e;
    ASSERT_EQ(syTTS_SetParam(e.h, SYTTS_PARAM_OUTPUT_CB, reinterpret_cast<intptr_t>(&busyProbe)), SYTTS_OK);
    const std::vector<uint8_t> gbk = sf::toGbk("你好");
    EXPECT_EQ(syTTS_SynthText(e.h, gbk.data(), static_cast<int32_t>(gbk.size())), SYTTS_OK);
    ASSERT_EQ(e.busyResults.size(), 15u);
    for (size_t i = 0; i < 13; ++i)
        EXPECT_EQ(e.busyResults[i].second, SYTTS_ERR_BUSY) << e.busyResults[i].first;
    EXPECT_EQ(e.busyResults[13].second, SYTTS_OK);
    EXPECT_EQ(e.busyResults[14].second, SYTTS_ERR_BUSY);  // destroy
    // After the run everything may change again.
    EXPECT_EQ(syTTS_SetParam(e.h, SYTTS_PARAM_CODE_PAGE, 65001), SYTTS_OK);
}

}  // namespace
}  // namespace navi::speechtest
