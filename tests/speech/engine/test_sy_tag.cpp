// The control-tag processor: what each tag letter broadcasts with a good and
// an out-of-range argument, the speed/pitch/volume levels, speaker selection
// (section mask, families, Taiwan rules, voice changes 51-56) and how a tag's
// speed survives a speaker change, the pause tag's silence and its limit,
// and the class's bid. Values expected here come from the tag table and the
// duration and pitch curves worked out by the test itself. Through the
// interface (stand-in preprocessor and language classes): mark-up off leaves
// a tag as text, and a host's voice change sounds exactly as the tag's.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "speech/engine/chain/sy_tag.h"
#include "speech/engine/data/sy_engine_data.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_props.h"
#include "speech/engine/frame/sy_res.h"
#include "speech/engine/sytts.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/fakes/fake_speechfront.h"
#include "tests/speech/engine/api_packs.h"
#include "tests/speech/engine/pack_fixture.h"
#include "tests/speech/engine/proc_rig.h"

namespace {

using navi::speechtest::Heard;
using navi::speechtest::MemoryPack;
using navi::speechtest::PackOptions;
using navi::speechtest::ProcRig;
using navi::speechtest::ProcTest;
using navi::speechtest::tagBytes;

// Bit of speaker n in the section mask.
uint32_t bit(uint32_t n)
{
    return n == 99 ? 1u : 1u << (32 - n);
}

// The duration factor (base 1024) of speed parameter v, worked out in 64 bits
// from the curve's definition: t = (3a + ((-a v) >> 15)) >>> 1, factor =
// (a + ((-(v >>> 1)) t) >>> 15) & 0xFFFF, products modulo 2^32.
int32_t durationFactor(int32_t v)
{
    const int64_t a = 1024;
    const int64_t av = -a * v;  // fits in 32 bits for 16-bit v
    const int64_t shifted = av >= 0 ? av / 32768 : -((-av + 32767) / 32768);  // arithmetic shift
    const uint64_t t = static_cast<uint64_t>(3 * a + shifted) & 0xFFFFFFFFu;
    const uint64_t half = (static_cast<uint64_t>(static_cast<uint32_t>(v)) >> 1);
    const uint64_t negHalf = (0x100000000ull - half) & 0xFFFFFFFFull;
    const uint64_t product = (negHalf * (t >> 1)) & 0xFFFFFFFFull;
    return static_cast<int32_t>((static_cast<uint64_t>(a) + (product >> 15)) & 0xFFFF);
}

// The pitch factor (base 128): x = (v >> 2) + 0x3000 as 16 bits, 56 + x^2 / 2^21.
int32_t pitchFactor(int32_t v)
{
    const int64_t quarter = v >= 0 ? v / 4 : -((-static_cast<int64_t>(v) + 3) / 4);
    const int64_t x = quarter + 0x3000;
    return static_cast<int32_t>(56 + (x * x) / (1 << 21));
}

TEST(TagCurves, DurationAndPitchFactorsMatchThePrintedPoints)
{
    // The curve's own points: the test's formula is right before it judges.
    const std::vector<std::pair<int32_t, int32_t>> speed = {
        {-32768, 2048}, {-16384, 1472}, {-8192, 1232}, {0, 1024}, {8192, 848}, {16384, 704}, {32767, 512}};
    for (const auto &[v, f] : speed)
        EXPECT_EQ(durationFactor(v), f) << v;
    EXPECT_EQ(pitchFactor(0), 128);
}

class Tag : public ProcTest {
protected:
    void SetUp() override
    {
        rig.open();
        start(createTagClass(rig.env, &rig.ch, rig.filter, &rig.head), true);
    }

    // Feeds one tag; returns what was heard.
    std::vector<Heard> tag(const std::string &inner)
    {
        rig.heard.clear();
        EXPECT_EQ(navi::speechtest::feedOne(proc, SY_CHUNK_TAG, tagBytes(inner)), SY_FEED_TAKEN) << inner;
        return rig.heard;
    }

    std::vector<const char *> names(const std::vector<Heard> &h)
    {
        std::vector<const char *> n;
        for (const Heard &x : h)
            n.push_back(x.name);
        return n;
    }
};

TEST_F(Tag, BidsOnlyForMarkup)
{
    EXPECT_EQ(cls->ops->bid(cls, SY_CAT_MARKUP, 0), 2u);
    for (uint32_t c : {SY_CAT_SOUNDS, SY_CAT_SYMBOLS, SY_CAT_RANGE, SY_CAT_CHINESE, SY_CAT_ENGLISH, 0u, 99u})
        EXPECT_EQ(cls->ops->bid(cls, c, 0), 0u) << c;
}

TEST_F(Tag, TakesEveryTagChunkAndNothingElse)
{
    const std::vector<uint8_t> t = tagBytes("b1");
    EXPECT_EQ(proc->ops->feed(proc, SY_CHUNK_CHINESE, t.data(), static_cast<uint32_t>(t.size())), SY_FEED_DECLINED);
    EXPECT_EQ(proc->ops->feed(proc, SY_CHUNK_SYMBOL, t.data(), static_cast<uint32_t>(t.size())), SY_FEED_DECLINED);
    EXPECT_TRUE(rig.heard.empty());
    // Short, unknown and malformed tags are consumed and change nothing.
    const std::vector<std::vector<uint8_t>> ignored = {
        {0xA3, 0xDB, 0xA3, 0xDD},                 // "［］": 4 bytes
        {0xA3, 0xDB, 'b'},                        // cut short
        {0xA3, 0xDB, 'b', '1', 0xA3, 0xDE},       // wrong closing bracket
        {'[', 'b', '1', ']', ' '},                // ASCII brackets
        tagBytes("q1"),                           // no such letter
        tagBytes("B1"),                           // upper case
        tagBytes("b 1"),                          // a blank in the argument
        tagBytes("b+1"),                          // a sign
        tagBytes("b01"),                          // two digits where one is taken
    };
    for (const auto &bytes : ignored) {
        rig.heard.clear();
        EXPECT_EQ(proc->ops->feed(proc, SY_CHUNK_TAG, bytes.data(), static_cast<uint32_t>(bytes.size())),
                  SY_FEED_TAKEN);
        EXPECT_TRUE(rig.heard.empty()) << bytes.size();
    }
    EXPECT_EQ(proc->ops->feed(proc, SY_CHUNK_TAG, nullptr, 0), SY_FEED_TAKEN);
}

// Every letter with a good argument and one outside its range (those change
// nothing). Speed and pitch, which the list hears as factors, have their
// own tests.
TEST_F(Tag, EachLetterGoodAndOutOfRange)
{
    const auto lang = [](int i) { return reinterpret_cast<intptr_t>(syData_Lang[i]); };
    struct Row {
        std::string inner;
        std::vector<Heard> expected;
    };
    const std::vector<Row> rows = {
        {"b1", {{syProp_ReadPunctuation, -1}}},
        {"b0", {{syProp_ReadPunctuation, 0}}},
        {"b2", {}},
        {"e7", {{syProp_SoundEffect, 7}}},
        {"e0", {{syProp_SoundEffect, 0}}},
        {"e8", {}},
        {"f2", {{syProp_Style, 2}}},
        {"f3", {}},
        {"g0", {{syProp_Language, lang(0)}}},
        {"g1", {{syProp_Language, lang(1)}, {syProp_InternalLanguage, lang(1)}}},
        {"g2", {{syProp_Language, lang(2)}, {syProp_InternalLanguage, lang(2)}}},
        {"g3", {{syProp_Language, lang(3)}, {syProp_InternalLanguage, lang(3)}}},
        {"g4", {}},
        {"h2", {{syProp_EnglishWords, 2}}},
        {"h3", {}},
        {"j1", {{syProp_TaiwanRules, -1}}},
        {"j0", {{syProp_TaiwanRules, 0}}},
        {"j2", {}},
        {"k3", {{syProp_UserMode, 3}}},
        {"k4", {}},
        {"n2", {{syProp_NumberStrategy, 2}}},
        {"n3", {}},
        {"o0", {{syProp_EnglishZero, 1}}},
        {"o1", {{syProp_EnglishZero, 0}}},
        {"o2", {}},
        {"r1", {{syProp_NameReading, -1}}},
        {"r2", {}},
        {"v10", {{syProp_Volume, 32765}}},
        {"v5", {{syProp_Volume, 0}}},
        {"v0", {{syProp_Volume, -32765}}},
        {"v11", {}},
        {"v010", {}},
        {"v05", {}},
        {"w", {{syProp_DisableL3, 0}}},
        {"w1", {}},
        {"x0", {{syProp_PromptTones, 0}}},
        {"x1", {{syProp_PromptTones, -1}}},
        {"x2", {}},
        {"y1", {{syProp_ChineseOne, 1}}},
        {"y2", {}},
        {"z1", {{syProp_GivenProsody, -1}}},
        {"z2", {}},
        {"d5", {}},
        {"s11", {}},
        {"t11", {}},
        {"s", {}},
        {"p", {}},
        {"m", {}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(tag(row.inner), row.expected) << row.inner;
}

TEST_F(Tag, LanguageDescriptorsAreTheFourRows)
{
    const uint8_t expected[4][3] = {{0xFF, 1, 1}, {0x00, 1, 1}, {0x01, 1, 1}, {0x01, 1, 2}};
    for (int g = 0; g < 4; ++g) {
        const std::vector<Heard> h = tag("g" + std::to_string(g));
        ASSERT_FALSE(h.empty());
        const auto *d = reinterpret_cast<const uint8_t *>(h[0].value);
        EXPECT_EQ(std::vector<uint8_t>(d, d + 3), std::vector<uint8_t>(expected[g], expected[g] + 3)) << g;
    }
}

TEST_F(Tag, SpeedAndPitchLevelsAreUserLevel)
{
    // s/t n -> n x 6553 - 32765 as the public value; the channel's speed
    // factor is the user factor (voice factor neutral).
    const std::vector<std::pair<int, int32_t>> levels = {{10, 32765}, {5, 0}, {0, -32765}, {8, 19659}, {3, -13106}};
    for (const auto &[n, value] : levels) {
        tag("s" + std::to_string(n));
        EXPECT_EQ(rig.publicValues.speed, value) << n;
        EXPECT_NE(rig.env->userLevel, 0);
        EXPECT_EQ(rig.ch.speedFactor, durationFactor(value)) << n;
        tag("t" + std::to_string(n));
        EXPECT_EQ(rig.publicValues.pitch, value) << n;
        EXPECT_EQ(rig.env->userPitch, pitchFactor(value)) << n;
    }
    // Out of range: nothing moves.
    tag("s8");
    tag("s11");
    EXPECT_EQ(rig.publicValues.speed, 19659);
}

TEST_F(Tag, DefaultsRestoreTheReadingSettings)
{
    tag("s9");
    tag("t1");
    tag("v2");
    rig.env->userLevel = 0;
    const std::vector<Heard> h = tag("d");
    const std::vector<const char *> expected = {
        syProp_ReadPunctuation, syProp_Style,  syProp_NumberStrategy, syProp_NameReading,
        syProp_GivenProsody,    syProp_EnglishWords, syProp_UserMode,  syProp_Speed,
        syProp_Pitch,           syProp_Volume, syProp_ChineseOne,     syProp_EnglishZero,
        syProp_PromptTones};
    EXPECT_EQ(names(h), expected);
    ASSERT_EQ(h.size(), expected.size());
    EXPECT_EQ(h[1].value, 1);    // style 1
    EXPECT_EQ(h[6].value, 0);    // the default user mode (none set: 0)
    EXPECT_EQ(h[9].value, 0);    // volume
    EXPECT_EQ(h[12].value, -1);  // prompt sounds on
    // Speed and pitch back to 0 at user level.
    EXPECT_EQ(rig.publicValues.speed, 0);
    EXPECT_EQ(rig.publicValues.pitch, 0);
    EXPECT_EQ(rig.ch.speedFactor, 1024);
    EXPECT_NE(rig.env->userLevel, 0);

    syTag_SetDefaultUserMode(cls, 2);
    const std::vector<Heard> again = tag("d");
    ASSERT_EQ(again.size(), expected.size());
    EXPECT_EQ(again[6], (Heard{syProp_UserMode, 2}));
}

TEST_F(Tag, SpeakerNeedsItsSection)
{
    syTag_SetSectionMask(cls, bit(3) | bit(22) | bit(99));
    // Absent speakers, numbers without a speaker, variants whose base is
    // absent: nothing at all.
    for (const char *inner : {"m15", "m1", "m25", "m26", "m30", "m31", "m50", "m56", "m57", "m98", "mc15", "me4",
                              "mx3", "m3a", "mc", "m-3"})
        EXPECT_TRUE(tag(inner).empty()) << inner;
    // 0 and numbers above 99 only switch the Taiwan rules off.
    for (const char *inner : {"m0", "m100", "m4294967296", "m99999999999999999999999999999999"})
        EXPECT_EQ(tag(inner), (std::vector<Heard>{{syProp_TaiwanRules, 0}})) << inner;
    // Without speaker 3, no variant 51-55.
    syTag_SetSectionMask(cls, bit(15));
    EXPECT_TRUE(tag("m51").empty());
    EXPECT_TRUE(tag("m3").empty());
    EXPECT_FALSE(tag("m56").empty());
}

TEST_F(Tag, SpeakerFamiliesBroadcastTheirOwnProperties)
{
    syTag_SetSectionMask(cls, bit(3) | bit(15) | bit(22) | bit(99));
    struct Row {
        std::string inner;
        std::vector<const char *> names;
        const syResId *id;
        intptr_t taiwan;
    };
    const std::vector<Row> rows = {
        {"m3",
         {syProp_TaiwanRules, syProp_Speaker, syProp_Timbre, syProp_Speed, syProp_Pitch, syProp_VoiceChangeSpeaker},
         &syId_Speaker3,
         0},
        {"m22",
         {syProp_TaiwanRules, syProp_Speaker, syProp_Timbre, syProp_Speed, syProp_Pitch, syProp_VoiceChangeSpeaker},
         &syId_Speaker22,
         -1},
        {"m99",
         {syProp_TaiwanRules, syProp_Speaker, syProp_Timbre, syProp_Speed, syProp_Pitch, syProp_VoiceChangeSpeaker},
         &syId_Speaker99,
         0},
        {"mc15",
         {syProp_TaiwanRules, syProp_ChineseSpeaker, syProp_TimbreCE, syProp_SpeedCE, syProp_PitchCE,
          syProp_VoiceChangeChineseSpeaker},
         &syId_Speaker15,
         0},
        {"me3",
         {syProp_TaiwanRules, syProp_EnglishSpeaker, syProp_TimbrePE, syProp_SpeedPE, syProp_PitchPE,
          syProp_VoiceChangeEnglishSpeaker},
         &syId_Speaker3,
         0},
    };
    for (const Row &row : rows) {
        const std::vector<Heard> h = tag(row.inner);
        EXPECT_EQ(names(h), row.names) << row.inner;
        ASSERT_EQ(h.size(), 6u) << row.inner;
        EXPECT_EQ(h[0].value, row.taiwan) << row.inner;
        EXPECT_EQ(h[1].value, reinterpret_cast<intptr_t>(row.id)) << row.inner;
        EXPECT_EQ(h[2].value, 0) << row.inner;  // timbre
        EXPECT_EQ(h[5].value, 0) << row.inner;  // no voice change
        EXPECT_EQ(rig.env->userLevel, 0) << row.inner;
    }
}

TEST_F(Tag, TagSpeedSurvivesASpeakerChange)
{
    syTag_SetSectionMask(cls, bit(3) | bit(21));
    tag("s8");
    const int32_t user = durationFactor(19659);
    EXPECT_EQ(rig.ch.speedFactor, user);
    // A plain speaker resets the voice factor only: the user's stays.
    tag("m3");
    EXPECT_EQ(rig.ch.speedFactor, user);
    EXPECT_EQ(rig.publicValues.speed, 19659);
    // Speaker 21 speaks faster at voice level: voice x user / 1024.
    tag("m21");
    EXPECT_EQ(rig.env->voiceSpeed, durationFactor(9830));
    EXPECT_EQ(rig.ch.speedFactor, durationFactor(9830) * user / 1024);
    EXPECT_EQ(rig.publicValues.speed, 19659);
    // And back.
    tag("m3");
    EXPECT_EQ(rig.ch.speedFactor, user);
}

TEST_F(Tag, VoiceChangesApplyTheirTable)
{
    syTag_SetSectionMask(cls, bit(3) | bit(15));
    struct Row {
        int n;
        const syResId *base;
        int32_t timbre;
        int32_t pitch;
    };
    const std::vector<Row> rows = {
        {51, &syId_Speaker3, -10549, -24149}, {52, &syId_Speaker3, -13600, -32768},
        {53, &syId_Speaker3, -4981, -3942},   {54, &syId_Speaker3, 9786, -13600},
        {55, &syId_Speaker3, 9786, 9401},     {56, &syId_Speaker15, -10000, -30000},
    };
    for (const Row &row : rows) {
        const std::vector<Heard> h = tag("m" + std::to_string(row.n));
        const std::vector<const char *> expected = {syProp_TaiwanRules, syProp_Speaker, syProp_Timbre,
                                                    syProp_Speed,       syProp_Pitch,   syProp_VoiceChangeSpeaker};
        EXPECT_EQ(names(h), expected) << row.n;
        ASSERT_EQ(h.size(), expected.size());
        EXPECT_EQ(h[1].value, reinterpret_cast<intptr_t>(row.base)) << row.n;
        EXPECT_EQ(h[2].value, row.timbre) << row.n;
        EXPECT_EQ(h[5].value, row.n - 50) << row.n;
        EXPECT_EQ(rig.env->voiceSpeed, 1024) << row.n;
        EXPECT_EQ(rig.env->voicePitch, pitchFactor(row.pitch)) << row.n;
    }
    // A plain speaker afterwards undoes the variant's timbre and pitch.
    tag("m3");
    EXPECT_EQ(rig.env->voicePitch, 128);
    EXPECT_EQ(rig.ch.timbre[0], SY_TIMBRE_NEUTRAL);
}

TEST_F(Tag, SelectSpeakerForTheInterface)
{
    syTag_SetSectionMask(cls, bit(3) | bit(15));
    // A plain speaker: the interface broadcast the identifier; the class
    // resets the voice-level values of the family.
    rig.heard.clear();
    syTag_SelectSpeaker(cls, SY_TAG_SPEAKER_CN, 0, 15);
    EXPECT_EQ(names(rig.heard), (std::vector<const char *>{syProp_TimbreCE, syProp_SpeedCE, syProp_PitchCE,
                                                           syProp_VoiceChangeChineseSpeaker}));
    // A variant sounds as the tag's: base speaker, table values, number.
    rig.heard.clear();
    syTag_SelectSpeaker(cls, SY_TAG_SPEAKER_ANY, 3, 56);
    ASSERT_EQ(rig.heard.size(), 5u);
    EXPECT_EQ(rig.heard[0], (Heard{syProp_Speaker, reinterpret_cast<intptr_t>(&syId_Speaker15)}));
    EXPECT_EQ(rig.heard[1], (Heard{syProp_Timbre, -10000}));
    EXPECT_EQ(rig.heard[4], (Heard{syProp_VoiceChangeSpeaker, 6}));
    EXPECT_EQ(rig.env->voicePitch, pitchFactor(-30000));
    // Numbers the packs cannot serve change nothing.
    rig.heard.clear();
    syTag_SelectSpeaker(cls, SY_TAG_SPEAKER_ANY, 3, 22);
    syTag_SelectSpeaker(cls, SY_TAG_SPEAKER_ANY, 3, 0);
    syTag_SelectSpeaker(cls, 7, 3, 3);
    EXPECT_TRUE(rig.heard.empty());
}

TEST_F(Tag, PauseTagWritesSilenceUpToTenSeconds)
{
    struct Row {
        std::string inner;
        size_t bytes;
    };
    // 16 kHz, 16-bit, speed factor 1024: 32 bytes a millisecond.
    const std::vector<Row> rows = {
        {"p10000", 10000u * 32u}, {"p250", 250u * 32u},  {"p0", 0},
        {"p10001", 0},            {"p99999999999999", 0}, {"p1x", 0},
    };
    for (const Row &row : rows) {
        rig.broadcast(syProp_State, 1);  // each row a run of its own
        rig.blocks.clear();
        tag(row.inner);
        EXPECT_EQ(rig.pcmBytes(), row.bytes) << row.inner;
        for (const auto &b : rig.blocks)
            EXPECT_EQ(b.code, SYTTS_FORMAT_16K_S16);
    }
    // The output voice off: the filter holds the silence back.
    rig.broadcast(syProp_OutputVoice, 0);
    rig.blocks.clear();
    tag("p500");
    EXPECT_EQ(rig.pcmBytes(), 0u);
}

// The pause tags of one run write ten seconds of silence at most, the tag
// that crosses the limit cut to it; the next run starts afresh.
TEST_F(Tag, PauseTagsOfOneRunStopAtTenSeconds)
{
    constexpr size_t kBytesPerMs = 32;
    struct Row {
        std::vector<std::string> tags;
        size_t ms;
    };
    const std::vector<Row> rows = {
        {{"p10000", "p10000", "p10000", "p10000", "p10000"}, 10000},
        {{"p4000", "p4000", "p4000"}, 10000},
        {{"p4000", "p4000"}, 8000},
        {{"p9999", "p1", "p1"}, 10000},
    };
    for (const Row &row : rows) {
        rig.broadcast(syProp_State, 1);
        rig.blocks.clear();
        for (const std::string &t : row.tags)
            tag(t);
        EXPECT_EQ(rig.pcmBytes(), row.ms * kBytesPerMs) << row.tags.size() << " tags from " << row.tags[0];
    }
}

TEST_F(Tag, PauseTagAsksForTheCurrentVoiceWhenPacksAreKnown)
{
    // A channel without a format yet (nothing spoken before the tag).
    rig.ch.format = 0;
    // No packs given: no voice probe, and without a format no silence.
    navi::fake::reset();
    rig.blocks.clear();
    tag("p100");
    EXPECT_EQ(navi::fake::callCount("probeVoice"), 0);
    EXPECT_EQ(rig.pcmBytes(), 0u);
    // With the packs: the current speaker (followed from the speaker
    // broadcasts) is probed and its format set before the silence.
    MemoryPack pack(navi::speechtest::minimalPack());
    const syResPackDesc desc = pack.desc();
    syResPack resPack{};
    syRes_PackOpen(&resPack, &desc);
    syResPackList *list = syRes_OpenPackList(rig.env, &resPack, 1);
    ASSERT_NE(list, nullptr);
    syTag_SetPacks(cls, list);
    syTag_SetSectionMask(cls, bit(3));
    tag("m3");
    navi::fake::reset();
    rig.blocks.clear();
    tag("p100");
    const std::vector<navi::fake::Call> calls = navi::fake::calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "probeVoice");
    ASSERT_GE(calls[0].args.size(), 2u);
    EXPECT_EQ(calls[0].args[1], "3");
    EXPECT_EQ(rig.ch.format, SYTTS_FORMAT_16K_S16);
    EXPECT_EQ(rig.pcmBytes(), 100u * 32u);
    syTag_SetPacks(cls, nullptr);
    syRes_ClosePackList(rig.env, list);
}

// ---- Through the interface (the stand-in preprocessor cuts the text) ----

// With mark-up on, "［v0］" is a tag and turns the volume down; with mark-up
// off the same bytes are text: the volume stays and a processor speaks "v0".
TEST(TagThroughInterface, MarkupOffLeavesTagsAsText)
{
    namespace sf = navi::fake::speechfront;
    struct Row {
        intptr_t markup;
        intptr_t volume;
        bool tagChunk;
    };
    for (const Row row : {Row{1, -32765, true}, Row{0, 0, false}}) {
        navi::fake::reset();
        navi::speechtest::ApiHost host(navi::speechtest::minimalPack());
        ASSERT_EQ(host.create(), SYTTS_OK);
        ASSERT_EQ(navi::fake::callCount("createTextPreprocessor"), 1);  // the stand-in ran
        ASSERT_EQ(syTTS_SetParam(host.h, SYTTS_PARAM_TEXT_MARKUP, row.markup), SYTTS_OK);
        const std::vector<uint8_t> text = sf::toGbk("［v0］你好");
        ASSERT_EQ(syTTS_SynthText(host.h, text.data(), static_cast<int32_t>(text.size())), SYTTS_OK);
        intptr_t volume = 1;
        ASSERT_EQ(syTTS_GetParam(host.h, SYTTS_PARAM_VOLUME, &volume), SYTTS_OK);
        EXPECT_EQ(volume, row.volume) << row.markup;
        bool sawTag = false;
        bool spokeV0 = false;
        for (const navi::fake::Call &c : navi::fake::calls()) {
            if (c.name == "preprocessor.chunk" && !c.args.empty() && c.args[0] == "1")
                sawTag = true;
            if ((c.name == "chinese.feed" || c.name == "english.feed") && c.args.size() >= 3 &&
                c.args[1] == "v0" && c.args[2] == "taken")
                spokeV0 = true;
        }
        EXPECT_EQ(sawTag, row.tagChunk) << row.markup;
        EXPECT_EQ(spokeV0, !row.tagChunk) << row.markup;
    }
}

// Five ten-second pause tags before two words give the words and ten
// seconds of silence, run after run on one instance.
TEST(TagThroughInterface, PauseTagsAddUpToTenSecondsAText)
{
    namespace sf = navi::fake::speechfront;
    navi::fake::reset();
    navi::speechtest::ApiHost host(navi::speechtest::minimalPack());
    ASSERT_EQ(host.create(), SYTTS_OK);
    const auto speak = [&](const std::string &utf8) {
        const size_t before = host.samples().size();
        const std::vector<uint8_t> text = sf::toGbk(utf8);
        EXPECT_EQ(syTTS_SynthText(host.h, text.data(), static_cast<int32_t>(text.size())), SYTTS_OK);
        return host.samples().size() - before;
    };
    const size_t words = speak("到了");
    ASSERT_GT(words, 0u);
    const std::string tags = "［p10000］［p10000］［p10000］［p10000］［p10000］";
    for (int run = 0; run < 2; ++run)
        EXPECT_EQ(speak(tags + "到了"), words + 10 * 16000) << run;
}

// A host's voice change (parameter 1280 = 51..56) sounds as the tag's: the
// same text gives the same samples after syTTS_SetParam(1280, n) as after
// "［mn］", and a plain speaker set afterwards sounds as it did before.
TEST(TagThroughInterface, HostVoiceChangeSoundsAsTheTag)
{
    namespace sf = navi::fake::speechfront;
    const std::vector<uint8_t> words = sf::toGbk("你好");
    const auto speak = [&](const std::vector<intptr_t> &speakers, const std::string &prefix) {
        navi::fake::reset();
        PackOptions options;
        options.speakers = {3, 15};
        navi::speechtest::ApiHost host(navi::speechtest::buildPack(options));
        EXPECT_EQ(host.create(), SYTTS_OK);
        for (intptr_t n : speakers)
            EXPECT_EQ(syTTS_SetParam(host.h, SYTTS_PARAM_SPEAKER, n), SYTTS_OK) << n;
        std::vector<uint8_t> text = sf::toGbk(prefix);
        text.insert(text.end(), words.begin(), words.end());
        EXPECT_EQ(syTTS_SynthText(host.h, text.data(), static_cast<int32_t>(text.size())), SYTTS_OK);
        return host.samples();
    };
    const std::vector<int16_t> plain = speak({}, "");
    ASSERT_FALSE(plain.empty());
    for (int n = 51; n <= 56; ++n) {
        const std::vector<int16_t> byTag = speak({}, "［m" + std::to_string(n) + "］");
        const std::vector<int16_t> byHost = speak({n}, "");
        EXPECT_NE(byTag, plain) << n;
        EXPECT_EQ(byHost, byTag) << n;
    }
    EXPECT_EQ(speak({56, 3}, ""), plain);
}

}  // namespace
