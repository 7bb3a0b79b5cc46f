// The Chinese processor: settings and bids of the class, the chunks of an
// instance (punctuation, run limits, numbers, tags, kana, readings), the
// sentences it hands to the back end, and the engine's creation over a
// malformed Chinese section. Expectations are worked out by hand from the
// processor's rules; the recording back end's log is the observation point.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "speech/engine/api/sy_tts_instance.h"
#include "speech/engine/chain/sy_router.h"
#include "speech/engine/chinese/sy_cn_debug.h"
#include "tests/speech/engine/cn_rig.h"

namespace {

using navi::fake::speechback::Sentence;
using navi::fake::speechback::sentences;
using navi::fake::speechfront::toGbk;
using navi::speechtest::ApiHost;
using namespace navi::speechtest::cn;

std::vector<uint8_t> bytesOf(std::initializer_list<uint8_t> b)
{
    return std::vector<uint8_t>(b);
}

std::vector<uint8_t> code(uint16_t c)
{
    return {static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c & 0xFF)};
}

std::vector<uint8_t> ascii(const std::string &s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

class CnProc : public ::testing::Test {
protected:
    CnRig r;
    void SetUp() override { r.open(); }
    void TearDown() override { r.close(); }
};

// ---- Class: settings and bids ----

TEST_F(CnProc, SpeakerProbesSetTheVoiceFlags)
{
    // Speaker 3 has a sub-pack: models 1 and 2 present, 5 absent.
    EXPECT_EQ(r.klass()->speakerId, 3u);
    EXPECT_EQ(r.klass()->chineseVoice, -1);
    EXPECT_EQ(r.klass()->latinVoice, -1);
    // Speaker 5 has none.
    r.speaker(5);
    EXPECT_EQ(r.klass()->speakerId, 5u);
    EXPECT_EQ(r.klass()->chineseVoice, 0);
    EXPECT_EQ(r.klass()->latinVoice, 0);
    // A voice with the "no Latin" model reads no Latin in Chinese.
    navi::fake::setHook("voiceHasModel",
                        [](const navi::fake::Call &c) { return c.args[0] == "5" || c.args[0] == "1" ? -1 : 0; });
    r.speaker(3);
    EXPECT_EQ(r.klass()->chineseVoice, -1);
    EXPECT_EQ(r.klass()->latinVoice, 0);
    // The Chinese speaker setting probes too.
    navi::fake::setHook("voiceHasModel", [](const navi::fake::Call &) { return 0; });
    r.rig.broadcast(syProp_ChineseSpeaker, reinterpret_cast<intptr_t>(syData_SpeakerId(3)));
    EXPECT_EQ(r.klass()->chineseVoice, 0);
}

TEST_F(CnProc, SettingsAreStored)
{
    struct Row {
        const char *name;
        intptr_t value;
        intptr_t syCnClass::*wide;
        uint8_t syCnClass::*narrow;
        intptr_t expected;
    };
    const Row rows[] = {
        {syProp_Style, 7, &syCnClass::style, nullptr, 7},
        {syProp_TextRange, 0x10002, &syCnClass::textRange, nullptr, 0x10002},
        {syProp_NumberStrategy, 2, nullptr, &syCnClass::numberStrategy, 2},
        {syProp_ChineseOne, 1, nullptr, &syCnClass::numberOne, 1},
        {syProp_EnglishWords, 3, &syCnClass::englishMode, nullptr, 3},
        {syProp_State, 0, &syCnClass::state, nullptr, 0},
        {syProp_Volume, 1234, &syCnClass::volume, nullptr, 1234},
        {syProp_DisableL3, -1, nullptr, &syCnClass::disableL3, 1},
        {syProp_GivenProsody, 7, nullptr, &syCnClass::prosodyGiven, 1},
        {syProp_GivenProsody, 0, nullptr, &syCnClass::prosodyGiven, 0},
        {syProp_TaiwanRules, -1, nullptr, &syCnClass::taiwan, 1},
        {syProp_NameReading, 5, nullptr, &syCnClass::nameReading, 1},
        {syProp_UserMode, 2, nullptr, &syCnClass::userMode, 2},
        {syProp_UserMode, 3, nullptr, &syCnClass::userMode, 0},
    };
    for (const Row &row : rows) {
        r.rig.broadcast(row.name, row.value);
        const intptr_t got = row.wide != nullptr ? r.klass()->*row.wide : r.klass()->*row.narrow;
        EXPECT_EQ(got, row.expected) << navi::fake::speechfront::propName(row.name) << " " << row.value;
    }
    // The back end's prosody follows the run state and the volume.
    EXPECT_EQ(r.klass()->prosody.running, 0);
    EXPECT_EQ(r.klass()->prosody.volume, 1234);
    // Other keys change nothing.
    const syCnClass before = *r.klass();
    r.rig.broadcast(syProp_PromptTones, 1);
    r.rig.broadcast(syProp_EnglishZero, 1);
    EXPECT_EQ(std::memcmp(&before, r.klass(), sizeof before), 0);
}

TEST_F(CnProc, SpeedPitchAndTimbreFactors)
{
    // The broadcast hands speed as a 1,024-based and pitch as a 128-based
    // factor; the timbre value is scaled here (0 -> 128, 32767 -> 64).
    struct Step {
        const char *name;
        intptr_t raw;
        uint16_t speed, pitch, timbre;
    };
    const Step steps[] = {
        {syProp_Timbre, 0, 1024, 128, 128},
        {syProp_Speed, 32767, 512, 128, 128},      // speed 512 x 128 / 128
        {syProp_Timbre, 32767, 256, 256, 64},      // 64 x 512 / 128; 128 x 128 / 64
        {syProp_Speed, 0, 512, 256, 64},           // 1024 x 64 / 128
        {syProp_PitchCE, 0, 512, 256, 64},         // 128 x 128 / 64
        {syProp_TimbreCE, 0, 512, 256, 128},       // 128 x 512 / 128; 256 x 128 / 128
    };
    EXPECT_EQ(r.klass()->speed, 1024);
    EXPECT_EQ(r.klass()->pitch, 128);
    EXPECT_EQ(r.klass()->timbre, 128);
    for (const Step &s : steps) {
        r.rig.broadcast(s.name, s.raw);
        EXPECT_EQ(r.klass()->speed, s.speed) << navi::fake::speechfront::propName(s.name) << " " << s.raw;
        EXPECT_EQ(r.klass()->pitch, s.pitch) << navi::fake::speechfront::propName(s.name) << " " << s.raw;
        EXPECT_EQ(r.klass()->timbre, s.timbre) << navi::fake::speechfront::propName(s.name) << " " << s.raw;
        EXPECT_EQ(r.klass()->prosody.speed, s.speed);
    }
}

TEST_F(CnProc, Bids)
{
    struct Row {
        const char *what;
        int32_t speaker;
        const uint8_t *lang;
        uint32_t category, arg, bid;
    };
    static const uint8_t kNoLatin[3] = {0, 1, 0};
    const Row rows[] = {
        {"Chinese text", 3, syData_LangChinese, SY_CAT_CHINESE, 0, 3},
        {"Chinese text, no voice", 5, syData_LangChinese, SY_CAT_CHINESE, 0, 0},
        {"Latin text", 3, syData_LangChinese, SY_CAT_ENGLISH, 0, 1},
        {"Latin text, third byte 0", 3, kNoLatin, SY_CAT_ENGLISH, 0, 0},
        {"Latin text, no voice", 5, syData_LangChinese, SY_CAT_ENGLISH, 0, 0},
        {"range 0x1xxxx", 3, syData_LangChinese, SY_CAT_RANGE, 0x10002, 3},
        {"range 0x11xxxx", 3, syData_LangChinese, SY_CAT_RANGE, 0x110000, 1},
        {"range 0x2xxxx", 3, syData_LangChinese, SY_CAT_RANGE, 0x20000, 0},
        {"range, no voice", 5, syData_LangChinese, SY_CAT_RANGE, 0x10001, 0},
        {"tags", 3, syData_LangChinese, SY_CAT_MARKUP, 0, 0},
        {"symbols", 3, syData_LangChinese, SY_CAT_SYMBOLS, 0, 0},
    };
    for (const Row &row : rows) {
        r.speaker(row.speaker);
        r.rig.broadcast(syProp_InternalLanguage, reinterpret_cast<intptr_t>(row.lang));
        EXPECT_EQ(r.cls->ops->bid(r.cls, row.category, row.arg), row.bid) << row.what;
    }
}

TEST_F(CnProc, UtteranceFitsTheRouterScratch)
{
    std::printf("syCnUtt %zu bytes, syCnInst %zu bytes, router arena %u bytes\n", sizeof(syCnUtt), sizeof(syCnInst),
                SY_ROUTER_ARENA_BYTES);
    EXPECT_LT(sizeof(syCnUtt) + sizeof(syCnInst), SY_ROUTER_ARENA_BYTES / 2);
    // A scratch buffer too small fails the instance instead of overrunning.
    syProc *proc = r.cls->ops->create(r.cls);
    ASSERT_NE(proc, nullptr);
    proc->ops->begin(proc, r.scratch.data(), sizeof(syCnUtt) - 1);
    EXPECT_FALSE(syEnv_Ok(r.rig.env));
    EXPECT_EQ(proc->ops->feed(proc, SY_CHUNK_CHINESE, toGbk("中").data(), 2), SY_FEED_DECLINED);
    r.rig.env->status = 1;
    proc->ops->release(proc);
}

// ---- Punctuation ----

TEST_F(CnProc, PunctuationMarksTheNextSyllable)
{
    struct Row {
        const char *mark;
        int32_t result;
        uint16_t flags;     // on the slot after the run's last one
        uint8_t breakLevel; // its break
        bool flushed;       // the pending text went to segmentation
        std::vector<uint8_t> spokenBreaks;
    };
    const Row rows[] = {
        {"“", SY_FEED_TAKEN, 0x110, 2, true, {10, 0, 2}},
        {"』", SY_FEED_TAKEN, 0x110, 2, true, {10, 0, 2}},
        {"《", SY_FEED_TAKEN, 0x110, 2, true, {10, 0, 2}},
        {"﹃", SY_FEED_TAKEN, 0x110, 2, true, {10, 0, 2}},
        {"、", SY_FEED_TAKEN, 0x60, 4, true, {10, 0, 4}},
        {"—", SY_FEED_TAKEN, 0x60, 4, true, {10, 0, 4}},
        {"（", SY_FEED_TAKEN, 0x60, 4, true, {10, 0, 4}},
        {"）", SY_FEED_TAKEN, 0x60, 4, true, {10, 0, 4}},
        {"〕", SY_FEED_TAKEN, 0, 0, false, {10, 0, 0}},
        {"﹚", SY_FEED_TAKEN, 0, 0, false, {10, 0, 0}},
        {"　", SY_FEED_TAKEN, 0, 0, true, {10, 0, 0}},
        {"，", SY_FEED_DECLINED, 0, 0, false, {10, 0, 0}},
        {"＊", SY_FEED_DECLINED, 0, 0, false, {10, 0, 0}},  // without the given prosody
    };
    for (const Row &row : rows) {
        navi::fake::reset();
        r.start();
        ASSERT_EQ(r.feed(SY_CHUNK_CHINESE, "中国"), SY_FEED_TAKEN);
        EXPECT_EQ(r.feed(SY_CHUNK_SYMBOL, row.mark), row.result) << row.mark;
        const syCnRun &run = r.utt()->run;
        EXPECT_EQ(run.slotCount, row.flushed ? 2 : 0) << row.mark;
        EXPECT_EQ(run.slots[run.slotCount].flags, row.flags) << row.mark;
        EXPECT_EQ(run.slots[run.slotCount].syl.breakBefore, row.breakLevel) << row.mark;
        ASSERT_EQ(r.feed(SY_CHUNK_CHINESE, "你"), SY_FEED_TAKEN);
        r.end();
        const std::vector<Sentence> s = sentences();
        ASSERT_EQ(s.size(), 1u) << row.mark;
        std::vector<uint8_t> breaks;
        for (const syCnSylView &v : s[0].syllables)
            breaks.push_back(v.breakBefore);
        EXPECT_EQ(breaks, row.spokenBreaks) << row.mark;
        EXPECT_EQ(textOf(s[0]), "中国你") << row.mark;
        r.proc->ops->release(r.proc);
        r.proc = nullptr;
    }
}

TEST_F(CnProc, LineBreakEndsTheRunAndAMarkWithNothingPendingIsIgnored)
{
    r.start();
    EXPECT_EQ(r.feed(SY_CHUNK_SYMBOL, code(0xDC87)), SY_FEED_DECLINED);  // nothing pending
    EXPECT_EQ(r.feed(SY_CHUNK_SYMBOL, "“"), SY_FEED_DECLINED);
    EXPECT_EQ(r.feed(SY_CHUNK_SYMBOL, "、"), SY_FEED_DECLINED);
    ASSERT_EQ(r.feed(SY_CHUNK_CHINESE, "中"), SY_FEED_TAKEN);
    EXPECT_EQ(r.feed(SY_CHUNK_SYMBOL, code(0xDC87)), SY_FEED_TAKEN);
    EXPECT_EQ(r.utt()->run.kind, 0);
    EXPECT_EQ(r.utt()->run.kindStart, 2);
    EXPECT_EQ(r.utt()->run.slotCount, 1);
    r.end();
    EXPECT_EQ(spoken(), "中");
}

// ---- Run limits and sentences ----

TEST_F(CnProc, ARunHolds108Bytes)
{
    struct Row {
        uint32_t characters;
        std::vector<size_t> syllables;  // per sentence
    };
    const Row rows[] = {
        {54, {54}},
        {55, {54, 1}},
        {108, {54, 54}},
    };
    for (const Row &row : rows) {
        navi::fake::reset();
        r.start();
        std::string text;
        for (uint32_t i = 0; i < row.characters; ++i)
            text += i % 2 == 0 ? "中" : "国";
        ASSERT_EQ(r.feed(SY_CHUNK_CHINESE, text), SY_FEED_TAKEN);
        r.end();
        const std::vector<Sentence> s = sentences();
        std::vector<size_t> counts;
        for (const Sentence &one : s)
            counts.push_back(one.syllables.size());
        EXPECT_EQ(counts, row.syllables) << row.characters;
        // Only the last sentence ends the text.
        ASSERT_FALSE(s.empty());
        for (size_t i = 0; i + 1 < s.size(); ++i)
            EXPECT_EQ(s[i].textEnd, 0);
        EXPECT_EQ(s.back().textEnd, -1);
        r.proc->ops->release(r.proc);
        r.proc = nullptr;
    }
}

TEST_F(CnProc, TextThatDoesNotFitStartsTheNextSentence)
{
    // 100 bytes pending, then 10 more: the second chunk goes whole into a
    // new sentence (no character is cut).
    r.start();
    std::string fifty;
    for (int i = 0; i < 50; ++i)
        fifty += "国";
    ASSERT_EQ(r.feed(SY_CHUNK_CHINESE, fifty), SY_FEED_TAKEN);
    ASSERT_EQ(r.feed(SY_CHUNK_CHINESE, "中中中中中"), SY_FEED_TAKEN);
    r.end();
    const std::vector<Sentence> s = sentences();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].syllables.size(), 50u);
    EXPECT_EQ(textOf(s[1]), "中中中中中");
    // The continuation's first syllable carries the break after the last
    // one (0); the text's first syllable starts at 10.
    EXPECT_EQ(s[0].syllables[0].breakBefore, 10);
    EXPECT_EQ(s[1].syllables[0].breakBefore, 0);
}

TEST_F(CnProc, NumbersInARowAreSentencesOfTheirOwn)
{
    struct Row {
        std::vector<navi::fake::speechfront::Chunk> chunks;
        std::string spoken;
    };
    using navi::fake::speechfront::Chunk;
    const Row rows[] = {
        {{{SY_CHUNK_DIGITS, ascii("12")}, {SY_CHUNK_DIGITS, ascii("34")}}, "十二|三十四"},
        {{{SY_CHUNK_DIGITS, ascii("12")}, {SY_CHUNK_CHINESE, toGbk("中")}}, "十二中"},
        {{{SY_CHUNK_CHINESE, toGbk("中")}, {SY_CHUNK_DIGITS, ascii("12")}}, "中十二"},
        {{{SY_CHUNK_DIGITS, ascii("12")}, {SY_CHUNK_CHINESE, toGbk("中")}, {SY_CHUNK_DIGITS, ascii("3")}},
         "十二中三"},
    };
    for (const Row &row : rows) {
        navi::fake::reset();
        r.start();
        for (const Chunk &c : row.chunks)
            ASSERT_EQ(r.feed(c.type, c.bytes), SY_FEED_TAKEN);
        r.end();
        EXPECT_EQ(spoken(), row.spoken);
        r.proc->ops->release(r.proc);
        r.proc = nullptr;
    }
}

TEST_F(CnProc, NumberKindsByStrategy)
{
    struct Row {
        uint32_t type;
        intptr_t strategy;
        intptr_t one;        // "TTS 汉语号码1读法": 0 gives 幺
        intptr_t range;
        const char *digits;
        const char *spoken;
    };
    const Row rows[] = {
        {SY_CHUNK_5, 0, 0, 0, "110", "幺幺零"},
        {SY_CHUNK_5, 1, 0, 0, "110", "幺幺零"},
        {SY_CHUNK_5, 2, 0, 0, "110", "一百一十"},
        {SY_CHUNK_5, 0, 1, 0, "110", "一一零"},
        {SY_CHUNK_6, 0, 0, 0, "110", "一一零"},
        {SY_CHUNK_6, 1, 0, 0, "110", "幺幺零"},
        {SY_CHUNK_6, 2, 0, 0, "110", "一百一十"},
        {SY_CHUNK_6, 0, 0, 0, "2008", "二零零八"},
        {SY_CHUNK_DIGITS, 0, 0, 0, "110", "一百一十"},
        {SY_CHUNK_DIGITS, 1, 0, 0, "110", "幺幺零"},
        {SY_CHUNK_DIGITS, 2, 0, 0, "110", "一百一十"},
        {SY_CHUNK_DIGITS, 0, 0, 0, "3.14", "三点一四"},
        {SY_CHUNK_DIGITS, 0, 0, 0, "200", "两百"},
        {SY_CHUNK_12, 0, 0, 0, "110", "一百一十"},
        {SY_CHUNK_12, 1, 0, 0, "110", "幺幺零"},
        {SY_CHUNK_12, 2, 0, 0, "110", "一百一十"},
        {SY_CHUNK_12, 0, 0, 0, "14", "十四"},
        {SY_CHUNK_12, 0, 0, 0, "05", "零五"},
        {SY_CHUNK_12, 0, 0, 0, "0012", "零零十二"},
        {SY_CHUNK_12, 0, 0, 0, "00", "零零"},
        // The text range forces a strategy.
        {SY_CHUNK_DIGITS, 2, 0, 0x10001, "110", "幺幺零"},
        {SY_CHUNK_5, 1, 0, 0x10002, "110", "一百一十"},
    };
    for (const Row &row : rows) {
        navi::fake::reset();
        r.rig.broadcast(syProp_NumberStrategy, row.strategy);
        r.rig.broadcast(syProp_ChineseOne, row.one);
        r.rig.broadcast(syProp_TextRange, row.range);
        r.start();
        ASSERT_EQ(r.feed(row.type, ascii(row.digits)), SY_FEED_TAKEN);
        r.end();
        EXPECT_EQ(spoken(), row.spoken) << "type " << row.type << " strategy " << row.strategy << " " << row.digits;
        r.proc->ops->release(r.proc);
        r.proc = nullptr;
    }
    // Not a number: declined.
    r.start();
    EXPECT_EQ(r.feed(SY_CHUNK_DIGITS, ascii("1a")), SY_FEED_DECLINED);
}

// Runs of zero samples at least n long in the output.
size_t silences(const std::vector<int16_t> &samples, size_t n)
{
    size_t found = 0, run = 0;
    for (int16_t s : samples) {
        if (s == 0) {
            ++run;
            continue;
        }
        found += run >= n ? 1 : 0;
        run = 0;
    }
    return found + (run >= n ? 1 : 0);
}

TEST_F(CnProc, LongDigitStringsAreSpokenInGroups)
{
    // One tone per syllable is 60 ms of sine and 40 ms of zeros (640
    // samples at 16 kHz); 50 ms more (800) between groups.
    constexpr size_t kBetweenGroups = 640 + 800;
    struct Row {
        uint32_t type;
        const char *digits;
        std::vector<std::string> groups;
    };
    const Row rows[] = {
        {SY_CHUNK_5, "13812345678", {"幺三八", "幺二三四", "五六七八"}},
        {SY_CHUNK_5, "12345", {"幺二", "三四五"}},
        {SY_CHUNK_5, "4008123456", {"四零零", "八幺二", "三四五六"}},
        // More than 27 digits as a value: one by one, without 幺.
        {SY_CHUNK_DIGITS, "1234567890123456789012345678",
         {"一二三四", "五六七八", "九零一二", "三四五六", "七八九零", "一二三四", "五六七八"}},
    };
    for (const Row &row : rows) {
        navi::fake::reset();
        r.rig.blocks.clear();
        r.start();
        ASSERT_EQ(r.feed(row.type, ascii(row.digits)), SY_FEED_TAKEN);
        r.end();
        const std::vector<Sentence> s = sentences();
        std::vector<std::string> texts;
        for (const Sentence &one : s)
            texts.push_back(textOf(one));
        EXPECT_EQ(texts, row.groups) << row.digits;
        // Every group but the first starts after the end flag: break 10.
        for (const Sentence &one : s) {
            ASSERT_FALSE(one.syllables.empty());
            EXPECT_EQ(one.syllables[0].breakBefore, 10) << row.digits;
        }
        const std::vector<int16_t> samples = r.rig.samples();
        EXPECT_EQ(silences(samples, kBetweenGroups - 10), row.groups.size() - 1) << row.digits;
        EXPECT_EQ(silences(samples, 2 * kBetweenGroups), 0u) << row.digits;
        r.proc->ops->release(r.proc);
        r.proc = nullptr;
    }
}

TEST_F(CnProc, TwentySevenDigitsAreStillAValue)
{
    // 27 digits fit a run at 4 bytes each: one place-value reading. 1 and
    // 26 zeros: groups of 3, 4 x 6; 一百, then 亿 after 24 digits to come,
    // 万 left out after zero groups, 亿 never.
    r.start();
    ASSERT_EQ(r.feed(SY_CHUNK_DIGITS, ascii("1" + std::string(26, '0'))), SY_FEED_TAKEN);
    r.end();
    EXPECT_EQ(spoken(), "一百亿亿亿");
}

// ---- Tags ----

TEST_F(CnProc, ReadingTagsFixTheLastCharacter)
{
    struct Row {
        const char *tag;
        uint8_t initial, final_, tone;
        uint16_t flags;
    };
    const Row rows[] = {
        {"＝zhong1", 4, 41, 5, 0x2},
        {"＝zhong", 4, 41, 9, 0x2},     // no digit: neutral
        {"＋zhong3", 4, 41, 7, 0x202},
        {"=guo2", 16, 24, 6, 0x2},      // the ASCII sign
        {"＝lue4", 21, 59, 8, 0x2},     // typed spelling of lve
        {"＝xyz1", 0, 0, 0, 0},          // no syllable: nothing changes
        {"＝zhong6", 0, 0, 0, 0},        // no such tone
    };
    for (const Row &row : rows) {
        navi::fake::reset();
        r.start();
        ASSERT_EQ(r.feed(SY_CHUNK_CHINESE, "国中"), SY_FEED_TAKEN);
        std::vector<uint8_t> tag{0xA3, 0xDB};
        const std::vector<uint8_t> inner = toGbk(row.tag);
        tag.insert(tag.end(), inner.begin(), inner.end());
        tag.push_back(0xA3);
        tag.push_back(0xDD);
        EXPECT_EQ(r.feed(SY_CHUNK_TAG, tag), SY_FEED_TAKEN) << row.tag;
        // The reading waits on the slot 中 will get.
        const syCnSlot &slot = r.utt()->run.slots[1];
        EXPECT_EQ(slot.initial, row.initial) << row.tag;
        EXPECT_EQ(slot.final_, row.final_) << row.tag;
        EXPECT_EQ(slot.syl.tone, row.tone) << row.tag;
        EXPECT_EQ(slot.flags, row.flags) << row.tag;
        EXPECT_EQ(r.utt()->run.slots[0].flags, 0) << row.tag;
        r.proc->ops->release(r.proc);
        r.proc = nullptr;
    }
}

TEST_F(CnProc, CantoneseReadingTagsNeedTheirDigit)
{
    struct Row {
        const char *tag;
        uint8_t initial, final_, tone;
        uint16_t flags;
    };
    const Row rows[] = {
        {"=ni", 0, 0, 0, 0},          // no digit: the reading stays
        {"=ni4", 134, 172, 17, 0x2},  // the Cantonese row "ni", digit 4
    };
    for (const Row &row : rows) {
        r.start();
        r.inst()->pipe.kind = SY_CN_LANG_CANTONESE;
        ASSERT_EQ(r.feed(SY_CHUNK_CHINESE, "你"), SY_FEED_TAKEN);
        EXPECT_EQ(r.feed(SY_CHUNK_TAG, navi::speechtest::tagBytes(row.tag)), SY_FEED_TAKEN) << row.tag;
        const syCnSlot &slot = r.utt()->run.slots[0];
        EXPECT_EQ(slot.initial, row.initial) << row.tag;
        EXPECT_EQ(slot.final_, row.final_) << row.tag;
        EXPECT_EQ(slot.syl.tone, row.tone) << row.tag;
        EXPECT_EQ(slot.flags, row.flags) << row.tag;
        r.proc->ops->release(r.proc);
        r.proc = nullptr;
    }
}

TEST_F(CnProc, TagsThatAreNoneOfOursAreDeclined)
{
    r.start();
    // A reading with no Chinese characters before it.
    EXPECT_EQ(r.feed(SY_CHUNK_TAG, navi::speechtest::tagBytes("=zhong1")), SY_FEED_DECLINED);
    ASSERT_EQ(r.feed(SY_CHUNK_CHINESE, "中"), SY_FEED_TAKEN);
    EXPECT_EQ(r.feed(SY_CHUNK_TAG, navi::speechtest::tagBytes("s5")), SY_FEED_DECLINED);
    EXPECT_EQ(r.feed(SY_CHUNK_TAG, bytesOf({0xA3, 0xDB, 'z', '1'})), SY_FEED_DECLINED);  // no closing bracket
    // ［w］ remembers the pending count and lets L3 through.
    r.rig.heard.clear();
    EXPECT_EQ(r.feed(SY_CHUNK_TAG, navi::speechtest::tagBytes("w")), SY_FEED_TAKEN);
    EXPECT_EQ(r.inst()->wMark, 2);
    ASSERT_EQ(r.rig.heard.size(), 1u);
    EXPECT_EQ(r.rig.heard[0].name, syProp_DisableL3);
    EXPECT_EQ(r.rig.heard[0].value, 0);
}

TEST_F(CnProc, GivenProsodyTagAndMarks)
{
    r.start();
    ASSERT_EQ(r.feed(SY_CHUNK_CHINESE, "中国"), SY_FEED_TAKEN);
    r.rig.heard.clear();
    ASSERT_EQ(r.feed(SY_CHUNK_TAG, navi::speechtest::tagBytes("z1")), SY_FEED_TAKEN);
    // The run moved into the sentence; the setting went out with 1.
    EXPECT_EQ(r.utt()->sylCount, 4);
    EXPECT_EQ(r.utt()->run.pending, 0);
    ASSERT_EQ(r.rig.heard.size(), 1u);
    EXPECT_EQ(r.rig.heard[0].name, syProp_GivenProsody);
    EXPECT_EQ(r.rig.heard[0].value, 1);
    EXPECT_EQ(r.klass()->prosodyGiven, 1);
    // Carried on: the break of the record two before the count (中's, 0).
    EXPECT_EQ(r.utt()->carriedBreak, 0);

    ASSERT_EQ(r.feed(SY_CHUNK_CHINESE, "你们"), SY_FEED_TAKEN);
    EXPECT_EQ(r.feed(SY_CHUNK_SYMBOL, "＊"), SY_FEED_TAKEN);
    ASSERT_EQ(r.feed(SY_CHUNK_CHINESE, "好好"), SY_FEED_TAKEN);
    EXPECT_EQ(r.feed(SY_CHUNK_SYMBOL, "＃"), SY_FEED_TAKEN);
    ASSERT_EQ(r.feed(SY_CHUNK_CHINESE, "吗"), SY_FEED_TAKEN);
    r.end();
    const std::vector<Sentence> s = sentences();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(textOf(s[0]), "中国你们好好吗");
    std::vector<int> breaks, rhythm;
    for (const syCnSylView &v : s[0].syllables) {
        breaks.push_back(v.breakBefore);
        rhythm.push_back(v.rhythm);
    }
    // 中 takes the carried break; ＊ gives 2, ＃ 4.
    EXPECT_EQ(breaks, (std::vector<int>{0, 0, 0, 0, 2, 0, 4}));
    // Stretches 你们 and 好好 get 0x10 + 2, -1; 吗 alone keeps its code.
    EXPECT_EQ(rhythm[2], 0x12);
    EXPECT_EQ(rhythm[3], -1);
    EXPECT_EQ(rhythm[4], 0x12);
    EXPECT_EQ(rhythm[5], -1);
    // One pause unit: before 吗 (break 4), mapped to the syllable before it
    // (sentence index 7: two sentinels, then 中 国 你 们 好 好).
    size_t pauses = 0;
    for (const auto &u : s[0].units) {
        if (u.code == SY_CN_UNIT_PAUSE) {
            ++pauses;
            EXPECT_EQ(u.syllable, 7u);
        }
    }
    EXPECT_EQ(pauses, 1u);
}

// ---- Kana, readings without characters, Latin ----

TEST_F(CnProc, KanaTakeTheirTableReading)
{
    struct Row {
        uint16_t code;
        int32_t result;
        uint8_t initial, final_;
    };
    const Row rows[] = {
        {0xA4AB, SY_FEED_TAKEN, 17, 22},  // か
        {0xA5AB, SY_FEED_TAKEN, 17, 22},  // カ
        {0xA4E6, SY_FEED_TAKEN, 0, 34},   // ゆ
        {0xA4E8, SY_FEED_TAKEN, 0, 64},   // よ
        {0xA4F3, SY_FEED_TAKEN, 0, 62},   // ん
        {0xA4A1, SY_FEED_TAKEN, 0, 22},   // ぁ
        {0xA5F4, SY_FEED_TAKEN, 0, 28},   // ヴ
        {0xA5F6, SY_FEED_TAKEN, 17, 60},  // ヶ
        {0xA4F4, SY_FEED_DECLINED, 0, 0}, // past the hiragana
        {0xA5F7, SY_FEED_DECLINED, 0, 0},
        {0xA6A1, SY_FEED_DECLINED, 0, 0}, // Greek
    };
    for (const Row &row : rows) {
        navi::fake::reset();
        r.start();
        ASSERT_EQ(r.feed(SY_CHUNK_CHINESE, "中"), SY_FEED_TAKEN);
        EXPECT_EQ(r.feed(SY_CHUNK_KANA, code(row.code)), row.result) << std::hex << row.code;
        if (row.result == SY_FEED_TAKEN) {
            const syCnRun &run = r.utt()->run;
            EXPECT_EQ(run.pending, 4);
            EXPECT_EQ(run.text[2], row.code >> 8);
            EXPECT_EQ(run.text[3], row.code & 0xFF);
            const syCnSlot &slot = run.slots[1];
            EXPECT_EQ(slot.initial, row.initial) << std::hex << row.code;
            EXPECT_EQ(slot.final_, row.final_) << std::hex << row.code;
            EXPECT_EQ(slot.syl.tone, 9);
            EXPECT_EQ(slot.flags, 0x2);
            r.end();
            const std::vector<Sentence> s = sentences();
            ASSERT_EQ(s.size(), 1u);
            ASSERT_EQ(s[0].syllables.size(), 2u);
            EXPECT_EQ(s[0].syllables[1].text[0], row.code >> 8);
            EXPECT_EQ(s[0].syllables[1].text[1], row.code & 0xFF);
            // The segmentation keeps the fixed reading.
            EXPECT_EQ(s[0].syllables[1].initial, row.initial) << std::hex << row.code;
            EXPECT_EQ(s[0].syllables[1].final_, row.final_) << std::hex << row.code;
            EXPECT_EQ(s[0].syllables[1].tone, 9) << std::hex << row.code;
        }
        r.proc->ops->release(r.proc);
        r.proc = nullptr;
    }
}

TEST_F(CnProc, AReadingWithoutACharacterIsASentence)
{
    r.start();
    ASSERT_EQ(r.feed(SY_CHUNK_CHINESE, "中"), SY_FEED_TAKEN);
    ASSERT_EQ(r.feed(SY_CHUNK_PINYIN, ascii("guo2")), SY_FEED_TAKEN);
    ASSERT_EQ(r.feed(SY_CHUNK_CHINESE, "你"), SY_FEED_TAKEN);
    r.end();
    const std::vector<Sentence> s = sentences();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(textOf(s[0]), "中");
    EXPECT_EQ(s[1].text, std::string("\xCC\xCC"));
    EXPECT_EQ(textOf(s[2]), "你");
    // The reading's sentence ends with the end flag: the next starts at 10.
    EXPECT_EQ(s[2].syllables[0].breakBefore, 10);
}

TEST_F(CnProc, TheBreakAfterASentenceCarriesOn)
{
    struct Row {
        const char *mark;
        uint8_t carried;  // the next sentence's first break
    };
    const Row rows[] = {
        {"“", 2},  // a quotation mark pending for the next syllable
        {"、", 4},
        {"〕", 0},
    };
    for (const Row &row : rows) {
        navi::fake::reset();
        r.start();
        ASSERT_EQ(r.feed(SY_CHUNK_CHINESE, "中"), SY_FEED_TAKEN);
        ASSERT_EQ(r.feed(SY_CHUNK_SYMBOL, row.mark), SY_FEED_TAKEN);
        // A reading without a character finishes the sentence without the
        // end flag first.
        ASSERT_EQ(r.feed(SY_CHUNK_PINYIN, ascii("guo2")), SY_FEED_TAKEN);
        const std::vector<Sentence> s = sentences();
        ASSERT_EQ(s.size(), 2u) << row.mark;
        EXPECT_EQ(s[0].syllables[0].breakBefore, 10) << row.mark;
        EXPECT_EQ(s[1].syllables[0].breakBefore, row.carried) << row.mark;
        r.proc->ops->release(r.proc);
        r.proc = nullptr;
    }
}

TEST_F(CnProc, EnglishOnlyRefusesLatinChunks)
{
    r.start();
    r.rig.broadcast(syProp_InternalLanguage, reinterpret_cast<intptr_t>(syData_LangEnglish));
    EXPECT_EQ(r.feed(SY_CHUNK_LATIN, ascii("GPS")), SY_FEED_DECLINED);
    EXPECT_EQ(r.feed(SY_CHUNK_PHONES, ascii("abc")), SY_FEED_DECLINED);
    EXPECT_EQ(r.feed(SY_CHUNK_14, ascii("G")), SY_FEED_DECLINED);
    EXPECT_EQ(r.feed(SY_CHUNK_CHINESE, "中"), SY_FEED_TAKEN);
    EXPECT_TRUE(navi::fake::speechback::latinCalls().empty());
    r.rig.broadcast(syProp_InternalLanguage, reinterpret_cast<intptr_t>(syData_LangChinese));
    EXPECT_EQ(r.feed(SY_CHUNK_LATIN, ascii("GPS")), SY_FEED_TAKEN);
}

TEST_F(CnProc, LatinWordsGoToTheLatinReader)
{
    r.start();
    ASSERT_EQ(r.feed(SY_CHUNK_CHINESE, "中"), SY_FEED_TAKEN);
    ASSERT_EQ(r.feed(SY_CHUNK_LATIN, ascii("ABCDEFGHIJKLMNOPQ")), SY_FEED_TAKEN);
    const auto calls = navi::fake::speechback::latinCalls();
    ASSERT_EQ(calls.size(), 2u);  // steps of 15 bytes
    EXPECT_EQ(calls[0].bytes, "ABCDEFGHIJKLMNO");
    EXPECT_EQ(calls[1].bytes, "PQ");
    r.end();
    const std::vector<Sentence> s = sentences();
    ASSERT_EQ(s.size(), 1u);
    ASSERT_EQ(s[0].syllables.size(), 18u);
    EXPECT_EQ(s[0].models[0], SY_CN_SCRIPT_CHINESE);
    EXPECT_EQ(s[0].models[1], SY_CN_SCRIPT_LATIN);
    // The edges around the sentence take the nearest real syllable's model.
    EXPECT_EQ(s[0].startEdgeModel, SY_CN_SCRIPT_CHINESE);
    EXPECT_EQ(s[0].endEdgeModel, SY_CN_SCRIPT_LATIN);
    EXPECT_EQ(s[0].syllables[1].tone, 2);
    EXPECT_EQ(s[0].syllables[2].tone, 1);
    EXPECT_EQ(s[0].syllables[16].tone, 1);  // P continues the word
}

TEST_F(CnProc, TheLetterAIsReadAsItsName)
{
    using navi::fake::speechfront::Chunk;
    struct Row {
        std::vector<Chunk> chunks;
        size_t slot;    // the syllable of the a
        uint32_t unit;  // its first unit
    };
    const Row rows[] = {
        {{{SY_CHUNK_LATIN, ascii("a")}}, 0, SY_CN_UNIT_LETTER_A},
        {{{SY_CHUNK_CHINESE, toGbk("中")}, {SY_CHUNK_LATIN, ascii("A")}, {SY_CHUNK_CHINESE, toGbk("国")}}, 1,
         SY_CN_UNIT_LETTER_A},
        {{{SY_CHUNK_CHINESE, toGbk("中")}, {SY_CHUNK_LATIN, ascii("a")}}, 1, SY_CN_UNIT_LETTER_A},
        {{{SY_CHUNK_LATIN, ascii("ab")}}, 0, 'a'},
        // Letters read one by one: "a" followed by another one-letter word.
        {{{SY_CHUNK_14, ascii("a")}, {SY_CHUNK_14, ascii("b")}, {SY_CHUNK_CHINESE, toGbk("中")}}, 0,
         SY_CN_UNIT_LETTER_A},
        // "a" before a longer word, after a character: the article stays.
        {{{SY_CHUNK_CHINESE, toGbk("中")}, {SY_CHUNK_LATIN, ascii("a")}, {SY_CHUNK_LATIN, ascii("bc")}}, 1, 'a'},
    };
    for (const Row &row : rows) {
        navi::fake::reset();
        r.start();
        for (const Chunk &c : row.chunks)
            ASSERT_EQ(r.feed(c.type, c.bytes), SY_FEED_TAKEN);
        r.end();
        const std::vector<Sentence> s = sentences();
        ASSERT_EQ(s.size(), 1u);
        ASSERT_GT(s[0].syllables.size(), row.slot);
        ASSERT_GE(s[0].syllables[row.slot].unitCount, 1);
        EXPECT_EQ(s[0].syllables[row.slot].units[0], row.unit) << row.chunks.size();
        r.proc->ops->release(r.proc);
        r.proc = nullptr;
    }
}

TEST_F(CnProc, APhoneTagRereadsTheLastLatinWord)
{
    r.start();
    ASSERT_EQ(r.feed(SY_CHUNK_LATIN, ascii("GPS")), SY_FEED_TAKEN);
    ASSERT_EQ(r.feed(SY_CHUNK_TAG, navi::speechtest::tagBytes("=ji")), SY_FEED_TAKEN);
    const auto calls = navi::fake::speechback::latinCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[1].phones);
    EXPECT_EQ(calls[1].bytes, "ji");
    EXPECT_NE(calls[1].reread, 0);
    const syCnRun &run = r.utt()->run;
    ASSERT_EQ(run.slotCount, 2);
    EXPECT_EQ(run.slots[0].syl.label, 2);
    EXPECT_EQ(run.slots[1].syl.label, 0);
    EXPECT_EQ(run.slots[0].syl.breakBefore, 2);
    EXPECT_EQ(run.slots[1].syl.breakBefore, 2);
}

TEST_F(CnProc, BreaksBetweenLatinAndChinese)
{
    using navi::fake::speechfront::Chunk;
    const Chunk star{SY_CHUNK_SYMBOL, toGbk("＊")};
    struct Row {
        const char *what;
        bool given;
        std::vector<Chunk> chunks;
        std::vector<int> breaks;
        std::vector<uint32_t> pauses;  // the sentence syllable each pause unit follows
    };
    const Row rows[] = {
        // One syllable on each side: joined (break 2 before the left one,
        // 0 before the right one), at both boundaries.
        {"single letter between characters",
         false,
         {{SY_CHUNK_CHINESE, toGbk("中")}, {SY_CHUNK_LATIN, ascii("A")}, {SY_CHUNK_CHINESE, toGbk("国")}},
         {10, 2, 0},
         {}},
        // 们们 | GP: the left word is two syllables back to a break of 2, with
        // three such breaks walked; right of it G P, then S and Q after
        // minor marks, three break-afters of 2: a pause unit before G.
        // Q | 好 are single on both sides: joined (好 0).
        {"phrases on both sides",
         true,
         {{SY_CHUNK_CHINESE, toGbk("中")}, star, {SY_CHUNK_CHINESE, toGbk("国")}, star,
          {SY_CHUNK_CHINESE, toGbk("你")}, star, {SY_CHUNK_CHINESE, toGbk("们们")}, {SY_CHUNK_LATIN, ascii("GP")},
          star, {SY_CHUNK_LATIN, ascii("S")}, star, {SY_CHUNK_LATIN, ascii("Q")}, star,
          {SY_CHUNK_CHINESE, toGbk("好")}},
         {10, 2, 2, 2, 0, 0, 0, 2, 2, 0},
         {6}},
        // Fewer than three breaks on the left: a minor break, no pause.
        {"short left side",
         false,
         {{SY_CHUNK_CHINESE, toGbk("你们")}, {SY_CHUNK_LATIN, ascii("GPS")}},
         {10, 0, 2, 0, 0},
         {}},
    };
    for (const Row &row : rows) {
        navi::fake::reset();
        r.start();
        if (row.given) {
            ASSERT_EQ(r.feed(SY_CHUNK_TAG, navi::speechtest::tagBytes("z1")), SY_FEED_TAKEN);
        }
        for (const Chunk &c : row.chunks)
            ASSERT_EQ(r.feed(c.type, c.bytes), SY_FEED_TAKEN) << row.what;
        r.end();
        const std::vector<Sentence> s = sentences();
        ASSERT_EQ(s.size(), 1u) << row.what;
        std::vector<int> breaks;
        for (const syCnSylView &v : s[0].syllables)
            breaks.push_back(v.breakBefore);
        EXPECT_EQ(breaks, row.breaks) << row.what;
        std::vector<uint32_t> pauses;
        for (const auto &u : s[0].units) {
            if (u.code == SY_CN_UNIT_PAUSE)
                pauses.push_back(u.syllable);
        }
        EXPECT_EQ(pauses, row.pauses) << row.what;
        r.proc->ops->release(r.proc);
        r.proc = nullptr;
        r.rig.broadcast(syProp_GivenProsody, 0);
    }
}

TEST_F(CnProc, PhoneSymbolsAreASentence)
{
    r.start();
    ASSERT_EQ(r.feed(SY_CHUNK_CHINESE, "中"), SY_FEED_TAKEN);
    ASSERT_EQ(r.feed(SY_CHUNK_PHONES, ascii("xy")), SY_FEED_TAKEN);
    ASSERT_EQ(r.feed(SY_CHUNK_CHINESE, "国"), SY_FEED_TAKEN);
    r.end();
    const std::vector<Sentence> s = sentences();
    ASSERT_EQ(s.size(), 3u);
    ASSERT_EQ(s[1].syllables.size(), 2u);
    EXPECT_EQ(s[1].syllables[0].units[0], 'x');
    EXPECT_EQ(s[1].syllables[1].units[0], 'y');
    // Finished without the end flag: 国 carries the break after y (0).
    EXPECT_EQ(s[2].syllables[0].breakBefore, 0);
}

// ---- The accessor table ----

TEST_F(CnProc, AccessorTableOfASentence)
{
    r.start();
    ASSERT_EQ(r.feed(SY_CHUNK_CHINESE, "中"), SY_FEED_TAKEN);
    r.end();
    std::vector<Sentence> s = sentences();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].language, SY_CN_LANG_MANDARIN);
    EXPECT_EQ(s[0].uttLanguage, SY_CN_LANG_MANDARIN);
    EXPECT_EQ(s[0].textStart, -1);
    EXPECT_EQ(s[0].textEnd, -1);
    EXPECT_EQ(s[0].slowDown, 1u);  // one real syllable
    EXPECT_EQ(s[0].firstUnit, 1u);
    // Units: two edges in front, the syllable's, two edges behind; the
    // table ends two before the count.
    ASSERT_FALSE(s[0].units.empty());
    EXPECT_EQ(s[0].units.front().code, SY_CN_UNIT_EDGE);
    EXPECT_EQ(s[0].units.back().code, SY_CN_UNIT_EDGE);
    EXPECT_EQ(s[0].units.back().syllable, 3u);  // the first closing sentinel
    EXPECT_EQ(s[0].style, 0u);

    navi::fake::reset();
    r.rig.broadcast(syProp_Style, 1);
    ASSERT_EQ(r.feed(SY_CHUNK_CHINESE, "中国"), SY_FEED_TAKEN);
    r.proc->ops->end(r.proc);
    s = sentences();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].slowDown, 0u);
    EXPECT_EQ(s[0].style, 1u);
    EXPECT_EQ(s[0].textStart, 0);  // the flags were cleared at the last hand-off
    EXPECT_EQ(s[0].textEnd, 0);
    EXPECT_EQ(r.rig.ch.voiceClass, 1);
}

TEST_F(CnProc, AccessorsSearchIsolateAndRestore)
{
    // 中国“你好: breaks 10 0 2 0 at sentence indices 2..5; units 0-1 edges,
    // 中 2-3, 国 4-5, 你 6-7, 好 8-9, edges 10-11.
    struct Probe {
        std::vector<uint32_t> starts, ends;
        std::string text4;
        std::vector<uint32_t> isolated, restored;
        std::vector<uint32_t> isolatedBreaks, restoredBreaks;
        int32_t question = -1;
        bool ran = false;
    } p;
    navi::fake::speechback::onSpeak([&p](const syBackAccess *a) {
        void *u = a->utt;
        p.ran = true;
        p.starts = {a->unitStart(u, 5, 2), a->unitStart(u, 3, 2), a->unitStart(u, 5, 11), a->unitStart(u, 4, 2)};
        p.ends = {a->unitEnd(u, 2, 2), a->unitEnd(u, 4, 2), a->unitEnd(u, 2, 11), a->unitEnd(u, 3, 2)};
        const uint8_t *t = a->syllableText(u, 4);
        p.text4 = navi::fake::speechfront::fromGbk(t, 2);
        a->unitDone(u, 6);
        syQuery q{u, a->query, 0, 0, 0, 0};
        p.question = a->askQuestion(u, &q, 88);
        const auto *utt = static_cast<const syCnUtt *>(u);
        a->isolateSpan(u, 6, 7);
        p.isolated = {a->unitCode(u, 5), a->unitCode(u, 6), a->unitCode(u, 7), a->unitCode(u, 8)};
        p.isolatedBreaks = {utt->syl[4].breakBefore, utt->syl[5].breakBefore};
        a->restoreSpan(u, 6, 7);
        p.restored = {a->unitCode(u, 5), a->unitCode(u, 6), a->unitCode(u, 7), a->unitCode(u, 8)};
        p.restoredBreaks = {utt->syl[4].breakBefore, utt->syl[5].breakBefore};
    });
    r.start();
    ASSERT_EQ(r.feed(SY_CHUNK_CHINESE, "中国"), SY_FEED_TAKEN);
    ASSERT_EQ(r.feed(SY_CHUNK_SYMBOL, "“"), SY_FEED_TAKEN);
    ASSERT_EQ(r.feed(SY_CHUNK_CHINESE, "你好"), SY_FEED_TAKEN);
    r.end();
    ASSERT_TRUE(p.ran);
    EXPECT_EQ(p.starts, (std::vector<uint32_t>{4, 2, 2, 4}));
    EXPECT_EQ(p.ends, (std::vector<uint32_t>{3, 5, 5, 3}));
    EXPECT_EQ(p.text4, "你");
    EXPECT_EQ(p.question, 0);
    // uo (24) and h (18) around 你's n i (20 26) become edges, then return.
    EXPECT_EQ(p.isolated, (std::vector<uint32_t>{SY_CN_UNIT_EDGE, 20, 26, SY_CN_UNIT_EDGE}));
    EXPECT_EQ(p.isolatedBreaks, (std::vector<uint32_t>{10, 10}));
    EXPECT_EQ(p.restored, (std::vector<uint32_t>{24, 20, 26, 18}));
    EXPECT_EQ(p.restoredBreaks, (std::vector<uint32_t>{2, 0}));
}

TEST_F(CnProc, VoiceFlagsGateTheChunks)
{
    struct Row {
        const char *what;
        int32_t speaker;
        bool latinOff;  // the voice holds model 5
        uint32_t type;
        std::vector<uint8_t> bytes;
        int32_t result;
    };
    const Row rows[] = {
        {"Chinese", 3, false, SY_CHUNK_CHINESE, toGbk("中"), SY_FEED_TAKEN},
        {"Chinese, no voice", 5, false, SY_CHUNK_CHINESE, toGbk("中"), SY_FEED_DECLINED},
        {"digits, no voice", 5, false, SY_CHUNK_DIGITS, ascii("12"), SY_FEED_DECLINED},
        {"digits 5, no voice", 5, false, SY_CHUNK_5, ascii("12"), SY_FEED_DECLINED},
        {"reading, no voice", 5, false, SY_CHUNK_PINYIN, ascii("zhong1"), SY_FEED_DECLINED},
        {"kana, no voice", 5, false, SY_CHUNK_KANA, code(0xA4AB), SY_FEED_DECLINED},
        {"Latin", 3, false, SY_CHUNK_LATIN, ascii("GPS"), SY_FEED_TAKEN},
        {"Latin, model 5", 3, true, SY_CHUNK_LATIN, ascii("GPS"), SY_FEED_DECLINED},
        {"letters, model 5", 3, true, SY_CHUNK_14, ascii("G"), SY_FEED_DECLINED},
        {"phones, model 5", 3, true, SY_CHUNK_PHONES, ascii("ab"), SY_FEED_DECLINED},
        {"Chinese, model 5", 3, true, SY_CHUNK_CHINESE, toGbk("中"), SY_FEED_TAKEN},
        {"type 8", 3, false, SY_CHUNK_8, ascii("x"), SY_FEED_DECLINED},
        {"type 11", 3, false, SY_CHUNK_SOUND, bytesOf({1, 0, 0, 0}), SY_FEED_DECLINED},
        {"empty Chinese", 3, false, SY_CHUNK_CHINESE, {}, SY_FEED_DECLINED},
    };
    for (const Row &row : rows) {
        navi::fake::reset();
        if (row.latinOff)
            navi::fake::setHook("voiceHasModel", [](const navi::fake::Call &) { return -1; });
        r.speaker(row.speaker);
        r.start();
        EXPECT_EQ(r.feed(row.type, row.bytes), row.result) << row.what;
        r.proc->ops->release(r.proc);
        r.proc = nullptr;
    }
}

TEST_F(CnProc, AFailedStatusWordStopsEverything)
{
    r.start();
    ASSERT_EQ(r.feed(SY_CHUNK_CHINESE, "中"), SY_FEED_TAKEN);
    r.rig.env->status = 0;
    EXPECT_EQ(r.feed(SY_CHUNK_CHINESE, "国"), SY_FEED_DECLINED);
    r.end();
    EXPECT_TRUE(sentences().empty());
    r.rig.env->status = 1;
}

TEST_F(CnProc, AFailedReadFailsTheInstanceAndLeavesTheHeapAsItWas)
{
    const uint32_t before = syHeap_FreeSpace(r.rig.env->arena);
    r.pack.failReads = true;
    EXPECT_EQ(r.cls->ops->create(r.cls), nullptr);
    EXPECT_FALSE(syEnv_Ok(r.rig.env));
    EXPECT_EQ(syHeap_FreeSpace(r.rig.env->arena), before);
    r.pack.failReads = false;
    r.rig.env->status = 1;
    // The next creation works.
    r.start();
    EXPECT_EQ(r.feed(SY_CHUNK_CHINESE, "中"), SY_FEED_TAKEN);
}

TEST_F(CnProc, UserModeSwitchesAtTheNextChunk)
{
    r.start();
    EXPECT_EQ(r.inst()->pipe.userMode, 0);
    // Mode 1 is asked for; the pack has no mode-1 dictionary, so the
    // dictionary reports mode 0 and the class keeps that.
    r.rig.broadcast(syProp_UserMode, 1);
    EXPECT_EQ(r.klass()->userMode, 1);
    EXPECT_EQ(r.feed(SY_CHUNK_CHINESE, "中"), SY_FEED_TAKEN);
    EXPECT_EQ(r.klass()->userMode, 0);
    EXPECT_EQ(r.inst()->pipe.userMode, 0);
}

// ---- Readings through the lexicon and segmentation ----

TEST_F(CnProc, LabelledTextReadsBackItsSyllables)
{
    // 中[=zhong1]国[=guo1] as the labelling writes it (guo1 against the lexicon's guo2) reaches
    // the processor as text and tag chunks (the ASCII brackets and sign become full-width).
    r.start();
    ASSERT_EQ(r.feed(SY_CHUNK_CHINESE, "中"), SY_FEED_TAKEN);
    ASSERT_EQ(r.feed(SY_CHUNK_TAG, bytesOf({0xA3, 0xDB, 0xA3, 0xBD, 'z', 'h', 'o', 'n', 'g', '1', 0xA3, 0xDD})),
              SY_FEED_TAKEN);
    ASSERT_EQ(r.feed(SY_CHUNK_CHINESE, "国"), SY_FEED_TAKEN);
    ASSERT_EQ(r.feed(SY_CHUNK_TAG, bytesOf({0xA3, 0xDB, 0xA3, 0xBD, 'g', 'u', 'o', '1', 0xA3, 0xDD})), SY_FEED_TAKEN);
    r.end();
    const std::vector<Sentence> s = sentences();
    ASSERT_EQ(s.size(), 1u);
    ASSERT_EQ(s[0].syllables.size(), 2u);
    const syCnSylView &zhong = s[0].syllables[0];
    const syCnSylView &guo = s[0].syllables[1];
    EXPECT_EQ(zhong.initial, 4);   // zh
    EXPECT_EQ(zhong.final_, 41);   // ong
    EXPECT_EQ(zhong.tone, 5);      // the tag's first tone, not the lexicon's zhong4
    EXPECT_EQ(guo.initial, 16);    // g
    EXPECT_EQ(guo.final_, 24);     // uo
    EXPECT_EQ(guo.tone, 5);        // guo1 as tagged, not the lexicon's guo2
    EXPECT_EQ(zhong.unitCount, 2);
    EXPECT_EQ(zhong.units[0], 4);
    EXPECT_EQ(zhong.units[1], 41);
}

TEST_F(CnProc, ReadingsComeFromTheLexiconThenTheToneRules)
{
    struct Syl {
        uint8_t initial, final_, tone;
        bool operator==(const Syl &o) const { return initial == o.initial && final_ == o.final_ && tone == o.tone; }
    };
    struct Row {
        const char *text;
        std::vector<Syl> syllables;
    };
    const Row rows[] = {
        {"中国", {{4, 41, 5}, {16, 24, 6}}},   // the word's readings: zhong1 guo2
        {"中", {{4, 41, 8}}},                  // alone: the character's first reading, zhong4
        {"你好", {{20, 26, 6}, {18, 33, 7}}},  // ni3 hao3, third-tone sandhi: ni2 hao3
    };
    for (const Row &row : rows) {
        navi::fake::reset();
        r.start();
        ASSERT_EQ(r.feed(SY_CHUNK_CHINESE, row.text), SY_FEED_TAKEN);
        r.end();
        const std::vector<Sentence> s = sentences();
        ASSERT_EQ(s.size(), 1u) << row.text;
        std::vector<Syl> got;
        for (const syCnSylView &v : s[0].syllables)
            got.push_back({v.initial, v.final_, v.tone});
        EXPECT_TRUE(got == row.syllables) << row.text;
        for (size_t i = 0; i < got.size() && i < s[0].syllables.size(); ++i) {
            EXPECT_EQ(s[0].syllables[i].units[0], row.syllables[i].initial) << row.text;
            EXPECT_EQ(s[0].syllables[i].units[1], row.syllables[i].final_) << row.text;
        }
        r.proc->ops->release(r.proc);
        r.proc = nullptr;
    }
}

// ---- The engine's creation ----

TEST(CnCreate, AMalformedChineseSectionFailsCreation)
{
    struct Row {
        const char *what;
        std::vector<uint8_t> lexicon;
        std::vector<Section> extra;
        syStatus status;
        bool cantonese = false;  // speaker 3's voice reads Cantonese
    };
    std::vector<uint8_t> truncated = fixtureLexicon();
    truncated.resize(12);
    std::vector<uint8_t> garbage(64, 0xFF);
    const Row rows[] = {
        {"good lexicon", fixtureLexicon(), {}, SYTTS_OK},
        {"no lexicon", {}, {}, SYTTS_OK},
        {"truncated lexicon", truncated, {}, SYTTS_ERR_RESOURCE},
        {"garbage lexicon", garbage, {}, SYTTS_ERR_RESOURCE},
        {"garbage rhythm rules", fixtureLexicon(), {{&syId_Rhythm, garbage}}, SYTTS_ERR_RESOURCE},
        {"garbage user dictionary 1", fixtureLexicon(), {{&syId_UserDictMode1, garbage}}, SYTTS_ERR_RESOURCE},
        {"garbage user dictionary 2", fixtureLexicon(), {{&syId_UserDictMode2, garbage}}, SYTTS_ERR_RESOURCE},
        {"garbage Cantonese lexicon, no Cantonese voice", fixtureLexicon(), {{&syId_LexiconCantonese, garbage}},
         SYTTS_OK},
        {"garbage Cantonese lexicon, a Cantonese voice", fixtureLexicon(), {{&syId_LexiconCantonese, garbage}},
         SYTTS_ERR_RESOURCE, true},
    };
    for (const Row &row : rows) {
        navi::fake::reset();
        ApiHost host(cnPack(row.lexicon, row.extra, row.cantonese));
        EXPECT_EQ(host.create(), row.status) << row.what;
    }
}

TEST(CnCreate, ATextThroughTheEngine)
{
    navi::fake::reset();
    ApiHost host(cnPack(fixtureLexicon()));
    ASSERT_EQ(host.create(), SYTTS_OK);
    ASSERT_EQ(syTTS_SetParam(host.h, SYTTS_PARAM_SPEAKER, 3), SYTTS_OK);
    const std::vector<uint8_t> text = toGbk("中国");
    ASSERT_EQ(syTTS_SynthText(host.h, text.data(), static_cast<int32_t>(text.size())), SYTTS_OK);
    EXPECT_EQ(spoken(), "中国");
    const syTTS *tts = syTTS_check(host.h);
    ASSERT_NE(tts, nullptr);
    ASSERT_NE(tts->router, nullptr);
    std::printf("router scratch %u bytes, syCnUtt %zu bytes\n", tts->router->scratchSize, sizeof(syCnUtt));
    EXPECT_GE(tts->router->scratchSize, sizeof(syCnUtt));
    EXPECT_FALSE(host.samples().empty());

    // A labelled text through the text intake: its reading tags reach the
    // processor after their characters and win over the lexicon.
    navi::fake::reset();
    const std::vector<uint8_t> labelled = toGbk("中[=zhong1]国[=guo1]");
    ASSERT_EQ(syTTS_SynthText(host.h, labelled.data(), static_cast<int32_t>(labelled.size())), SYTTS_OK);
    const std::vector<Sentence> s = sentences();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(textOf(s[0]), "中国");
    ASSERT_EQ(s[0].syllables.size(), 2u);
    EXPECT_EQ(s[0].syllables[0].tone, 5);
    EXPECT_EQ(s[0].syllables[1].initial, 16);
    EXPECT_EQ(s[0].syllables[1].final_, 24);
    EXPECT_EQ(s[0].syllables[1].tone, 5);
}

}  // namespace
