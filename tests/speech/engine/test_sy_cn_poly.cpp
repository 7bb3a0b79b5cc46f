// Polyphone choice by context: sections written by tools/irf's
// writePolyphones (byte-patched or laid out by hand for the hostile ones)
// inside a pack held in memory, applied to runs built by hand. Expected
// readings are worked out by hand in each row's comment: a passing rule adds
// its weight to its candidate, the reading the slot already has adds 100,
// the first of equal scores wins; the word's own part-of-speech letter adds
// 100 to its vote class and a class must pass 100 to change the code.
//
// Also: windows (cut to the run, negative lengths ending before the anchor,
// chained starts), the three modes of a two-character word, the surname
// reading under the name flag, Cantonese, readings fixed by tags, the
// section's checks at open (refused sections leave the status word set, give
// the arena back and fail the engine's creation with 32776), failed reads,
// and the readings a sentence carries through the engine with and without
// the section.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/cn_section_parts.h"
#include "speech/engine/chinese/sy_cn_debug.h"
#include "speech/engine/chinese/sy_cn_lex.h"
#include "speech/engine/chinese/sy_cn_poly.h"
#include "speech/engine/chinese/sy_cn_private.h"
#include "speech/engine/data/sy_cn_syllables.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_layouts.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_res.h"
#include "tests/speech/engine/cn_rig.h"
#include "tools/irf/container.h"
#include "tools/irf/lexicons.h"
#include "tools/irf/rules.h"

namespace {

using navi::cnparts::rule;
using navi::fake::speechfront::toGbk;
using navi::irf::PolyBlock;
using navi::irf::PolyCondition;
using navi::irf::PolyRule;
using navi::irf::PolyRules;
using navi::speechtest::ApiHost;
using navi::speechtest::MemoryPack;
using navi::speechtest::cn::gbk;
using navi::speechtest::cn::syllable;
using Bytes = std::vector<uint8_t>;

// Part-of-speech codes.
constexpr uint8_t N = 6, P = 8, U = 12, V = 13;
// Vote class indexes of the fixtures' class list "nvu".
constexpr uint8_t kVoteN = 0, kVoteV = 1, kVoteU = 2;

// ---- Section fixtures ----

std::string gbkString(const std::string &utf8)
{
    const Bytes b = toGbk(utf8);
    return std::string(b.begin(), b.end());
}

PolyCondition test(uint8_t kind, uint8_t start, int8_t length)
{
    PolyCondition c;
    c.kind = kind;
    c.start = start;
    c.length = length;
    return c;
}

PolyCondition posTest(uint8_t kind, uint8_t start, int8_t length, const std::string &letters)
{
    PolyCondition c = test(kind, start, length);
    c.letters = letters;
    return c;
}

PolyCondition wordTest(uint8_t kind, uint8_t start, int8_t length, const std::vector<std::string> &words)
{
    PolyCondition c = test(kind, start, length);
    for (const std::string &w : words)
        c.words.push_back(gbkString(w));
    return c;
}

PolyCondition charTest(uint8_t kind, uint8_t start, int8_t length, const std::vector<uint16_t> &chars)
{
    PolyCondition c = test(kind, start, length);
    c.characters = chars;
    return c;
}


PolyBlock block(const std::vector<std::string> &key, std::vector<uint16_t> first, std::vector<PolyRule> rules,
                std::vector<uint16_t> second = {})
{
    PolyBlock b;
    for (const std::string &ch : key)
        b.key.push_back(gbk(ch));
    b.firstCandidates = std::move(first);
    b.secondCandidates = std::move(second);
    b.rules = std::move(rules);
    return b;
}

Bytes write(const PolyRules &rules)
{
    std::string error;
    const auto bytes = navi::irf::writePolyphones(rules, &error);
    EXPECT_TRUE(bytes.has_value()) << error;
    return bytes.value_or(Bytes{});
}

const uint16_t kWei2 = syllable("wei", 2), kWei4 = syllable("wei", 4);

// P1: 为 [wei2, wei4]; 150 for wei2 (vote v) after the word 成, 200 for wei4
// (vote n) before the word 您. Class list "nvu".
PolyRules fixtureP1(uint16_t firstWeight = 150)
{
    PolyRules r;
    r.voteClasses = "nvu";
    r.blocks.push_back(block({"为"}, {kWei2, kWei4},
                             {rule(firstWeight, kVoteV, 0, {wordTest(SY_POLY_TEST_WORD, 0, -1, {"成"})}),
                              rule(200, kVoteN, 1, {wordTest(SY_POLY_TEST_WORD, 1, 1, {"您"})})}));
    return r;
}

// 为 [wei2, wei4] with the given rules, class list "nvu".
PolyRules weiRules(std::vector<PolyRule> rules, const std::string &votes = "nvu")
{
    PolyRules r;
    r.voteClasses = votes;
    r.blocks.push_back(block({"为"}, {kWei2, kWei4}, std::move(rules)));
    return r;
}

// ---- Raw sections ----

void putU16(Bytes &b, uint16_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// One one-character key 为, no two-character keys, the vote letters, one
// block: the count byte, the candidate codes, then the rule bytes as given.
Bytes rawSection(uint8_t counts, const std::vector<uint16_t> &codes, const Bytes &rules,
                 const std::string &votes = "nvu")
{
    const uint16_t keys = SY_POLY_HEADER_BYTES, offsets = keys + 2, votesAt = offsets + 4;
    const uint16_t start = static_cast<uint16_t>(votesAt + votes.size());
    const uint16_t end = static_cast<uint16_t>(start + 1 + 2 * codes.size() + rules.size());
    Bytes b;
    b.push_back(1);
    putU16(b, keys);
    putU16(b, offsets);
    b.push_back(0);
    putU16(b, start);  // an empty list may point anywhere inside
    putU16(b, start);
    b.push_back(static_cast<uint8_t>(votes.size()));
    putU16(b, votesAt);
    const uint16_t wei = gbk("为");
    b.push_back(static_cast<uint8_t>(wei >> 8));
    b.push_back(static_cast<uint8_t>(wei));
    putU16(b, start);
    putU16(b, end);
    b.insert(b.end(), votes.begin(), votes.end());
    b.push_back(counts);
    for (uint16_t c : codes)
        putU16(b, c);
    b.insert(b.end(), rules.begin(), rules.end());
    return b;
}

// A rule's bytes: length, conditions, end mark, weight, vote, candidates.
Bytes rawRule(const Bytes &conditions, uint16_t weight, uint8_t vote, uint8_t cand)
{
    Bytes b = {static_cast<uint8_t>(conditions.size() + 5)};
    b.insert(b.end(), conditions.begin(), conditions.end());
    b.push_back(SY_POLY_COND_END);
    putU16(b, weight);
    b.push_back(vote);
    b.push_back(cand);
    return b;
}

uint16_t u16At(const Bytes &b, size_t at)
{
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// ---- The rig ----

struct Reading {
    uint8_t initial = 0, final_ = 0, tone = 0;
    bool operator==(const Reading &o) const
    {
        return initial == o.initial && final_ == o.final_ && tone == o.tone;
    }
};

Reading decoded(uint16_t code, uint8_t kind = SY_CN_LANG_MANDARIN)
{
    Reading r;
    if (kind == SY_CN_LANG_CANTONESE)
        sySyl_DecodeCantonese(code, &r.initial, &r.final_, &r.tone);
    else
        sySyl_DecodeMandarin(code, &r.initial, &r.final_, &r.tone);
    return r;
}

// "wei2": the form and tone digit of a Mandarin reading.
Reading pinyin(const std::string &s)
{
    return decoded(syllable(s.substr(0, s.size() - 1).c_str(), static_cast<uint32_t>(s.back() - '0')));
}

std::string spell(const Reading &r)
{
    const uint32_t row = sySyl_ByPhonesMandarin(r.initial, r.final_);
    char buf[SY_CN_FORM_BYTES] = {};
    if (row == SY_CN_NONE || sySyl_SpellMandarin(row, buf) == 0)
        return "?" + std::to_string(r.initial) + "/" + std::to_string(r.final_);
    return std::string(buf) + std::to_string(r.tone - SY_CN_TONE_1 + 1);
}

// A reader that fails every read after the first `left` ones.
struct FailingPack {
    MemoryPack *memory = nullptr;
    int left = 0;
    static int read(void *host, void *dest, uint32_t offset, uint32_t length)
    {
        auto *self = static_cast<FailingPack *>(host);
        if (self->left <= 0)
            return 0;
        --self->left;
        return MemoryPack::read(self->memory, dest, offset, length);
    }
};

// A pack holding the given polyphone sections (or none), a pipeline of the
// given language without a lexicon, and a run laid out by hand.
struct PolyRig : navi::speechtest::cn::StepRig {
    FailingPack failing;

    explicit PolyRig(const std::optional<Bytes> &mandarin, const std::optional<Bytes> &cantonese = std::nullopt,
                     uint8_t kind = SY_CN_LANG_MANDARIN, std::optional<int> readsAllowed = std::nullopt)
        : StepRig(4096)
    {
        navi::irf::PackWriter writer;
        writer.add(syId_MergeRules, Bytes(18, 0));
        if (mandarin)
            writer.add(syId_PolyphonesMandarin, *mandarin);
        if (cantonese)
            writer.add(syId_PolyphonesCantonese, *cantonese);
        if (readsAllowed) {
            failing.memory = &memory;
            failing.left = *readsAllowed;
        }
        openPack(writer.bytes(), kind, &failing, readsAllowed ? &FailingPack::read : nullptr);
    }

    int32_t open() { return syCnPoly_Open(env, &pipe.poly, list, pipe.kind); }

    int32_t apply(int32_t nameFlag = 0) { return syCnPoly_Run(env, &pipe, run.get(), nameFlag); }

    // The text's characters become slots, grouped into words of the given
    // lengths; every slot reads as given ("wei4"), part of speech n, but P
    // for 为 and V for 成 (what a lexicon with those letters gives).
    void build(const std::string &utf8, const std::vector<int> &words, const std::vector<std::string> &readings)
    {
        const Bytes bytes = toGbk(utf8);
        ASSERT_LE(bytes.size(), SY_CN_RUN_BYTES);
        const size_t count = setText(bytes);
        ASSERT_EQ(readings.size(), count);
        size_t at = 0;
        for (int len : words) {
            ASSERT_LE(at + static_cast<size_t>(len), count);
            for (int k = 0; k < len; ++k) {
                const size_t i = at + static_cast<size_t>(k);
                syCnSlot &s = run->slots[i];
                s.syl.textOffset = static_cast<uint8_t>(2 * i);
                s.syl.script = SY_CN_SCRIPT_CHINESE;
                const uint16_t ch = static_cast<uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
                s.syl.pos = ch == gbk("为") ? P : ch == gbk("成") ? V : N;
                s.wordLen = static_cast<int8_t>(k == 0 ? len : -k);
                s.rhythm = s.wordLen;
                s.stage = SY_CN_STAGE_SEGMENTED;
                setReading(i, pipe.kind == SY_CN_LANG_MANDARIN ? pinyin(readings[i]) : Reading{});
            }
            at += static_cast<size_t>(len);
        }
        ASSERT_EQ(at, count);
    }

    void setReading(size_t slot, const Reading &r)
    {
        run->slots[slot].initial = r.initial;
        run->slots[slot].final_ = r.final_;
        run->slots[slot].syl.tone = r.tone;
    }

    // A Latin letter in place of slot i: a word of one slot (the text bytes
    // stay as built).
    void latin(size_t i)
    {
        syCnSlot &s = run->slots[i];
        s.syl.script = SY_CN_SCRIPT_LATIN;
        s.syl.pos = 0;
        s.wordLen = 0;
        s.rhythm = 0;
        s.initial = 0;
        s.final_ = 0;
        s.syl.tone = 2;
    }

    Reading reading(size_t slot) const
    {
        const syCnSlot &s = run->slots[slot];
        return {s.initial, s.final_, s.syl.tone};
    }

    std::string spelled(size_t slot) const { return spell(reading(slot)); }

    std::vector<std::string> readings() const
    {
        std::vector<std::string> out;
        for (size_t i = 0; i < run->slotCount; ++i)
            out.push_back(spelled(i));
        return out;
    }

    ~PolyRig()
    {
        syCnPoly_Close(env, &pipe.poly);
        if (list != nullptr)
            syRes_ClosePackList(env, list);
    }
};

// Builds, opens (expecting success) and runs; the readings afterwards.
struct Case {
    const char *what;
    PolyRules rules;
    std::string text;
    std::vector<int> words;
    std::vector<std::string> before;
    std::vector<std::string> after;
};

void runCases(const std::vector<Case> &cases)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PolyRig rig(write(c.rules));
        ASSERT_EQ(rig.open(), -1);
        ASSERT_NE(rig.pipe.poly.item, nullptr);
        rig.build(c.text, c.words, c.before);
        EXPECT_EQ(rig.apply(), -1);
        EXPECT_TRUE(syEnv_Ok(rig.env));
        EXPECT_EQ(rig.readings(), c.after);
    }
}

// ---- Readings and votes ----

TEST(SyCnPoly, RulesOutweighTheReadingAlreadyGiven)
{
    const struct {
        const char *what;
        uint16_t firstWeight;
        std::string text;
        std::vector<int> words;
        std::string weiBefore;
        uint16_t flags;
        std::string weiAfter;
        uint8_t posAfter;
    } rows[] = {
        // wei2 150 (after 成), wei4 0 + 100; vote v 150 > 100: pos v.
        {"成为", 150, "成为", {1, 1}, "wei4", 0, "wei2", V},
        // wei4 200 + 100 (before 您); vote n 200: pos n.
        {"为您", 150, "为您", {1, 1}, "wei4", 0, "wei4", N},
        // wei2 100 against wei4 100: the first wins; vote v 100 is no gain.
        {"a tie", 100, "成为", {1, 1}, "wei4", 0, "wei2", P},
        // wei2 99 against 100.
        {"one short", 99, "成为", {1, 1}, "wei4", 0, "wei4", P},
        // No rule passes: 0 against 100.
        {"alone", 150, "为", {1}, "wei4", 0, "wei4", P},
        // wai4 is no candidate: both 0, the first is written.
        {"a reading not listed", 150, "为", {1}, "wai4", 0, "wei2", P},
        // A reading fixed by a tag stays; the vote still counts.
        {"fixed", 150, "成为", {1, 1}, "wei4", SY_CN_FLAG_FIXED, "wei4", V},
        // A tone-only tag: the winner's tone when initial and final agree.
        {"tone only, same syllable", 150, "成为", {1, 1}, "wei4", SY_CN_FLAG_TAG_PLUS, "wei2", V},
        {"tone only, other syllable", 150, "成为", {1, 1}, "wai4", SY_CN_FLAG_TAG_PLUS, "wai4", V},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        PolyRig rig(write(fixtureP1(row.firstWeight)));
        ASSERT_EQ(rig.open(), -1);
        std::vector<std::string> before(row.words.size(), "cheng2");
        const size_t wei = row.words.size() == 2 && row.text == "成为" ? 1 : 0;
        before[wei] = row.weiBefore;
        if (row.text == "为您")
            before[1] = "nin2";
        rig.build(row.text, row.words, before);
        rig.run->slots[wei].flags = row.flags;
        EXPECT_EQ(rig.apply(), -1);
        EXPECT_EQ(rig.spelled(wei), row.weiAfter);
        EXPECT_EQ(rig.run->slots[wei].syl.pos, row.posAfter);
        if (row.words.size() == 2) {
            const size_t other = 1 - wei;
            EXPECT_EQ(rig.spelled(other), before[other]);
            EXPECT_EQ(rig.run->slots[other].syl.pos, row.text == "成为" ? V : N);
        }
    }
}

TEST(SyCnPoly, ScoresDoNotWrapAt16Bits)
{
    // wei2 65535 + 1 = 65536 against wei4 100 (a 16-bit sum would be 0).
    runCases({{"65535 + 1", weiRules({rule(65535, kVoteN, 0), rule(1, kVoteN, 0)}), "为", {1}, {"wei4"}, {"wei2"}}});
}

TEST(SyCnPoly, VotesChangeThePartOfSpeech)
{
    const struct {
        const char *what;
        PolyRules rules;
        uint8_t posBefore;
        uint8_t posAfter;
    } rows[] = {
        // n 100 against the word's own v 100: the first maximum is n, but
        // only a score above 100 changes the code.
        {"n 100 against own v", weiRules({rule(100, kVoteN, 0)}), V, V},
        // n 101 > v 100.
        {"n 101 against own v", weiRules({rule(101, kVoteN, 0)}), V, N},
        // v 60 + 60 = 120 against the word's own u 100.
        {"two rules add up", weiRules({rule(60, kVoteV, 0), rule(60, kVoteV, 0)}), U, V},
        // A class letter without a code of its own becomes n.
        {"unknown letter", weiRules({rule(200, 0, 0)}, "xv"), V, N},
        // u 150 against nothing: a word whose code has no letter adds none.
        {"no letter of its own", weiRules({rule(150, kVoteU, 0)}), 0, U},
        {"code past the letters", weiRules({rule(150, kVoteU, 0)}), 21, U},
        // A word without a letter adds nothing, not even to a class whose
        // letter byte is 0: 50 stays below 100.
        {"letter byte 0", weiRules({rule(50, 0, 0)}, std::string("\0v", 2)), 0, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        PolyRig rig(write(row.rules));
        ASSERT_EQ(rig.open(), -1);
        rig.build("为", {1}, {"wei4"});
        rig.run->slots[0].syl.pos = row.posBefore;
        EXPECT_EQ(rig.apply(), -1);
        EXPECT_EQ(rig.run->slots[0].syl.pos, row.posAfter);
    }
}

// A vote index past the class list (but below 16) is accepted and never
// compared: 500 for index 3 with classes "nv" changes nothing.
TEST(SyCnPoly, AVoteOutsideTheClassesIsNeverCompared)
{
    const uint16_t wei2 = kWei2, wei4 = kWei4;
    PolyRig rig(rawSection(2, {wei2, wei4}, rawRule({}, 500, 3, 1), "nv"));
    ASSERT_EQ(rig.open(), -1);
    rig.build("为", {1}, {"wei2"});
    EXPECT_EQ(rig.apply(), -1);
    EXPECT_EQ(rig.spelled(0), "wei4");  // wei4 500 against wei2 100
    EXPECT_EQ(rig.run->slots[0].syl.pos, P);
}

// ---- Conditions and windows ----

TEST(SyCnPoly, EveryKindOnAnEmptyWindowOnlyEmptyPasses)
{
    // 为 alone: the window before it is empty. Each rule gives wei2 200.
    const std::string all = SY_CN_POS_LETTERS;
    const PolyCondition conditions[] = {
        test(SY_POLY_TEST_ANY, 0, -1),
        test(SY_POLY_TEST_EMPTY, 0, -1),
        posTest(SY_POLY_TEST_POS, 0, -1, all),
        posTest(SY_POLY_TEST_NO_POS, 0, -1, all),
        wordTest(SY_POLY_TEST_WORD, 0, -1, {"为"}),
        wordTest(SY_POLY_TEST_NO_WORD, 0, -1, {"为"}),
        charTest(SY_POLY_TEST_CHAR, 0, -1, {gbk("为")}),
        charTest(SY_POLY_TEST_NO_CHAR, 0, -1, {gbk("为")}),
    };
    for (const PolyCondition &c : conditions) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        runCases({{"", weiRules({rule(200, kVoteN, 0, {c})}), "为", {1}, {"wei4"},
                   {c.kind == SY_POLY_TEST_EMPTY ? "wei2" : "wei4"}}});
    }
}

TEST(SyCnPoly, EveryKindOnTheWordBefore)
{
    // 成为: the window before 为 holds 成 (part of speech v). A passing rule
    // gives wei2 200 against wei4 100.
    const struct {
        PolyCondition c;
        bool passes;
    } rows[] = {
        {test(SY_POLY_TEST_ANY, 0, -1), true},
        {test(SY_POLY_TEST_EMPTY, 0, -1), false},
        {posTest(SY_POLY_TEST_POS, 0, -1, "av"), true},
        {posTest(SY_POLY_TEST_POS, 0, -1, "n"), false},
        {posTest(SY_POLY_TEST_NO_POS, 0, -1, "n"), true},
        {posTest(SY_POLY_TEST_NO_POS, 0, -1, "pv"), false},
        {wordTest(SY_POLY_TEST_WORD, 0, -1, {"好", "成"}), true},
        {wordTest(SY_POLY_TEST_WORD, 0, -1, {"成为"}), false},
        {wordTest(SY_POLY_TEST_NO_WORD, 0, -1, {"成为", "好"}), true},
        {wordTest(SY_POLY_TEST_NO_WORD, 0, -1, {"成"}), false},
        {charTest(SY_POLY_TEST_CHAR, 0, -1, {gbk("好"), gbk("成")}), true},
        {charTest(SY_POLY_TEST_CHAR, 0, -1, {gbk("好")}), false},
        {charTest(SY_POLY_TEST_NO_CHAR, 0, -1, {gbk("好")}), true},
        {charTest(SY_POLY_TEST_NO_CHAR, 0, -1, {gbk("成")}), false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE("kind " + std::to_string(row.c.kind) + (row.passes ? " passing" : " failing"));
        runCases({{"", weiRules({rule(200, kVoteN, 0, {row.c})}), "成为", {1, 1}, {"cheng2", "wei4"},
                   {"cheng2", row.passes ? "wei2" : "wei4"}}});
    }
}

TEST(SyCnPoly, WordsAndCharactersInsideLongerWords)
{
    // 好成 is one word before 为: it contains 成 but is not the word 成; the
    // bytes C3 B3 straddle its two characters and are no character of it.
    const struct {
        const char *what;
        PolyCondition c;
        bool passes;
    } rows[] = {
        {"character 成", charTest(SY_POLY_TEST_CHAR, 0, -1, {gbk("成")}), true},
        {"word 成", wordTest(SY_POLY_TEST_WORD, 0, -1, {"成"}), false},
        {"word 好成", wordTest(SY_POLY_TEST_WORD, 0, -1, {"成", "好成"}), true},
        {"straddling bytes", charTest(SY_POLY_TEST_CHAR, 0, -1, {0xC3B3}), false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        runCases({{"", weiRules({rule(200, kVoteN, 0, {row.c})}), "好成为", {2, 1}, {"hao3", "cheng2", "wei4"},
                   {"hao3", "cheng2", row.passes ? "wei2" : "wei4"}}});
    }
}

TEST(SyCnPoly, WindowsAreCutAnchoredAndChained)
{
    const auto word = [](uint8_t start, int8_t length, const char *w) {
        return wordTest(SY_POLY_TEST_WORD, start, length, {w});
    };
    const std::vector<Case> cases = {
        // (0,-3) at word 1 reaches words -2..0: cut to word 0, 成.
        {"cut at the start", weiRules({rule(200, kVoteN, 0, {word(0, -3, "成")})}), "成为", {1, 1},
         {"cheng2", "wei4"}, {"cheng2", "wei2"}},
        // (0,0) holds no word.
        {"length 0 is empty", weiRules({rule(200, kVoteN, 0, {test(SY_POLY_TEST_EMPTY, 0, 0)})}), "成为", {1, 1},
         {"cheng2", "wei4"}, {"cheng2", "wei2"}},
        {"length 0 holds nothing", weiRules({rule(200, kVoteN, 0, {test(SY_POLY_TEST_ANY, 0, 0)})}), "成为",
         {1, 1}, {"cheng2", "wei4"}, {"cheng2", "wei4"}},
        // (1,1) after the last word: cut to nothing.
        {"cut at the end", weiRules({rule(200, kVoteN, 0, {test(SY_POLY_TEST_ANY, 1, 1)})}), "成为", {1, 1},
         {"cheng2", "wei4"}, {"cheng2", "wei4"}},
        // (1,-1): the words before the anchor w + 1, i.e. 为 itself.
        {"negative length ends before the anchor", weiRules({rule(200, kVoteN, 0, {word(1, -1, "为")})}), "为您",
         {1, 1}, {"wei4", "nin2"}, {"wei2", "nin2"}},
        {"the anchor itself is left out", weiRules({rule(200, kVoteN, 0, {word(1, -1, "您")})}), "为您", {1, 1},
         {"wei4", "nin2"}, {"wei4", "nin2"}},
        // (0,1) is the word itself; (2,1) two words on.
        {"self", weiRules({rule(200, kVoteN, 0, {word(0, 1, "为")})}), "为", {1}, {"wei4"}, {"wei2"}},
        {"two on", weiRules({rule(200, kVoteN, 0, {word(2, 1, "好")})}), "为您好", {1, 1, 1},
         {"wei4", "nin2", "hao3"}, {"wei2", "nin2", "hao3"}},
        // Chained: 您 at w + 1, then (+1,1) from that anchor: w + 2.
        {"chained, passing", weiRules({rule(200, kVoteN, 0, {word(1, 1, "您"), word(51, 1, "好")})}), "为您好",
         {1, 1, 1}, {"wei4", "nin2", "hao3"}, {"wei2", "nin2", "hao3"}},
        {"chained, failing", weiRules({rule(200, kVoteN, 0, {word(1, 1, "您"), word(51, 1, "好")})}), "为您吗",
         {1, 1, 1}, {"wei4", "nin2", "ma5"}, {"wei4", "nin2", "ma5"}},
        // A first condition chains from the word itself.
        {"chained first condition", weiRules({rule(200, kVoteN, 0, {word(51, 1, "您")})}), "为您", {1, 1},
         {"wei4", "nin2"}, {"wei2", "nin2"}},
        // Every rule starts its chain afresh: the second rule's (+1,1) is
        // 您 again, not the word after the first rule's last anchor.
        {"chains restart per rule",
         weiRules({rule(200, kVoteN, 1, {word(1, 1, "您"), word(51, 1, "好")}),
                   rule(300, kVoteN, 0, {word(51, 1, "您")})}),
         "为您吗", {1, 1, 1}, {"wei4", "nin2", "ma5"}, {"wei2", "nin2", "ma5"}},
        // A failing condition stops the rule (the second would pass).
        {"conditions all must pass",
         weiRules({rule(200, kVoteN, 0, {word(1, 1, "好"), test(SY_POLY_TEST_ANY, 1, 1)})}), "为您", {1, 1},
         {"wei4", "nin2"}, {"wei4", "nin2"}},
    };
    runCases(cases);
}

TEST(SyCnPoly, LatinWordsCountButMatchNothing)
{
    // Slot 0 is a Latin letter (its text bytes still those of 成): a word
    // for the window, but no listed word or character.
    const struct {
        const char *what;
        PolyCondition c;
        bool passes;
    } rows[] = {
        {"any word before", test(SY_POLY_TEST_ANY, 0, -1), true},
        {"word 成 before", wordTest(SY_POLY_TEST_WORD, 0, -1, {"成"}), false},
        {"character 成 before", charTest(SY_POLY_TEST_CHAR, 0, -1, {gbk("成")}), false},
        {"no word 成 before", wordTest(SY_POLY_TEST_NO_WORD, 0, -1, {"成"}), true},
        {"no letter of its own", posTest(SY_POLY_TEST_POS, 0, -1, SY_CN_POS_LETTERS), false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        PolyRig rig(write(weiRules({rule(200, kVoteN, 0, {row.c})})));
        ASSERT_EQ(rig.open(), -1);
        rig.build("成为", {1, 1}, {"cheng2", "wei4"});
        rig.latin(0);
        EXPECT_EQ(rig.apply(), -1);
        EXPECT_EQ(rig.spelled(1), row.passes ? "wei2" : "wei4");
        EXPECT_EQ(rig.run->slots[0].syl.pos, 0);
        EXPECT_EQ(rig.run->slots[0].syl.script, SY_CN_SCRIPT_LATIN);
    }
}

// ---- Words of two characters ----

// 得了 [de2 de5 dei3 / le5 liao3]: 150 for de5 and liao3; 得 alone: dei3 300
// when a word follows; 了 alone: le5 60. Every vote goes to u.
PolyRules deLe(std::vector<uint16_t> second = {syllable("le", 5), syllable("liao", 3)})
{
    const std::vector<uint16_t> de = {syllable("de", 2), syllable("de", 5), syllable("dei", 3)};
    PolyRules r;
    r.voteClasses = "nvu";
    r.blocks.push_back(block({"得", "了"}, de, {rule(150, kVoteU, 1, {}, second.empty() ? 0 : 1)}, second));
    r.blocks.push_back(block({"得"}, de, {rule(300, kVoteU, 2, {test(SY_POLY_TEST_ANY, 1, 1)})}));
    r.blocks.push_back(block({"了"}, {syllable("le", 5), syllable("liao", 3)}, {rule(60, kVoteU, 0)}));
    return r;
}

TEST(SyCnPoly, TwoCharacterWordsAddTheirCharactersRules)
{
    const std::vector<Case> cases = {
        // 得: de2 100, de5 150, dei3 0 (no word follows) -> de5.
        // 了: le5 60 + 100, liao3 150 -> le5.
        {"得了", deLe(), "得了", {2}, {"de2", "le5"}, {"de5", "le5"}},
        // 得: dei3 300 now that 吗 follows.
        {"得了吗", deLe(), "得了吗", {2, 1}, {"de2", "le5", "ma5"}, {"dei3", "le5", "ma5"}},
        // Without candidates of its own the second character stays, even
        // though 了 alone passes a rule.
        {"no second candidates", deLe({}), "得了", {2}, {"de2", "liao3"}, {"de5", "liao3"}},
        // The same characters as two words: each its own key. 得: dei3 300
        // (了 follows); 了: le5 60, liao3 100 -> liao3.
        {"two words", deLe(), "得了", {1, 1}, {"de2", "liao3"}, {"dei3", "liao3"}},
        // No two-character key 了得: nothing at all, though both characters
        // are keys.
        {"no key for the pair", deLe(), "了得", {2}, {"liao3", "de2"}, {"liao3", "de2"}},
    };
    runCases(cases);
    // Every slot of the word takes the vote: u 150 + 60 against n 100.
    PolyRig rig(write(deLe()));
    ASSERT_EQ(rig.open(), -1);
    rig.build("得了", {2}, {"de2", "le5"});
    EXPECT_EQ(rig.apply(), -1);
    EXPECT_EQ(rig.run->slots[0].syl.pos, U);
    EXPECT_EQ(rig.run->slots[1].syl.pos, U);
}

TEST(SyCnPoly, OnlyWordsOfOneOrTwoCharactersAreKeys)
{
    const PolyRules always = weiRules({rule(500, kVoteN, 0)});
    const std::vector<Case> cases = {
        {"three characters", always, "为人民", {3}, {"wei4", "ren2", "min2"}, {"wei4", "ren2", "min2"}},
        {"two, no key", always, "为人", {2}, {"wei4", "ren2"}, {"wei4", "ren2"}},
        {"one", always, "为人民", {1, 2}, {"wei4", "ren2", "min2"}, {"wei2", "ren2", "min2"}},
        {"every word in turn", always, "为人为", {1, 1, 1}, {"wei4", "ren2", "wei4"}, {"wei2", "ren2", "wei2"}},
    };
    runCases(cases);
}

// Words are decided left to right: a vote on the first 为 is seen by the
// second's part-of-speech test.
TEST(SyCnPoly, LaterWordsSeeEarlierVotes)
{
    // Rule A: v 300 for wei4 at the run's start; rule B: wei2 200 when the
    // word before has letter v. First 为 (pos p): A passes -> pos v. Second
    // 为: B passes -> wei2.
    const PolyRules rules = weiRules({rule(300, kVoteV, 1, {test(SY_POLY_TEST_EMPTY, 0, -1)}),
                                      rule(200, kVoteN, 0, {posTest(SY_POLY_TEST_POS, 0, -1, "v")})});
    runCases({{"为为", rules, "为为", {1, 1}, {"wei4", "wei4"}, {"wei4", "wei2"}}});
}

// ---- The name reading ----

TEST(SyCnPoly, TheNameFlagGivesTheSurnameReading)
{
    const PolyRules always = weiRules({rule(500, kVoteN, 0)});
    const struct {
        const char *what;
        std::optional<PolyRules> rules;
        std::string text;
        std::vector<std::string> before;
        uint16_t flags;
        int32_t nameFlag;
        std::vector<std::string> after;
    } rows[] = {
        {"单", std::nullopt, "单田", {"dan1", "tian2"}, 0, -1, {"shan4", "tian2"}},
        {"曾", std::nullopt, "曾", {"ceng2"}, 0, -1, {"zeng1"}},
        {"解", std::nullopt, "解", {"jie3"}, 0, -1, {"xie4"}},
        {"朴", std::nullopt, "朴", {"pu3"}, 0, -1, {"piao2"}},
        {"only the first syllable", std::nullopt, "田单", {"tian2", "dan1"}, 0, -1, {"tian2", "dan1"}},
        // No rule runs for the run: 为 keeps wei4 against an unconditional
        // rule.
        {"no rules with it", always, "曾为", {"ceng2", "wei4"}, 0, -1, {"zeng1", "wei4"}},
        {"the rules without it", always, "曾为", {"ceng2", "wei4"}, 0, 0, {"ceng2", "wei2"}},
        {"with the section", always, "单", {"dan1"}, 0, -1, {"shan4"}},
        {"a tone-only tag, other syllable", std::nullopt, "单", {"dan4"}, SY_CN_FLAG_TAG_PLUS, -1, {"dan4"}},
        {"a tone-only tag, same syllable", std::nullopt, "单", {"shan1"}, SY_CN_FLAG_TAG_PLUS, -1, {"shan4"}},
        {"a fixed reading", std::nullopt, "单", {"dan1"}, SY_CN_FLAG_FIXED, -1, {"dan1"}},
        {"flag off", std::nullopt, "单", {"dan1"}, 0, 0, {"dan1"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        PolyRig rig(row.rules ? std::optional<Bytes>(write(*row.rules)) : std::nullopt);
        ASSERT_EQ(rig.open(), -1);
        EXPECT_EQ(rig.pipe.poly.item != nullptr, row.rules.has_value());
        rig.build(row.text, std::vector<int>(row.before.size(), 1), row.before);
        rig.run->slots[0].flags = row.flags;
        EXPECT_EQ(rig.apply(row.nameFlag), -1);
        EXPECT_EQ(rig.readings(), row.after);
    }
}

// ---- Cantonese ----

struct Cantonese {
    uint16_t a = 0, b = 0, aOther = 0;  // two rows; a with another tone digit
};

Cantonese cantoneseCodes()
{
    // Two rows of the Cantonese table, by number (any two will do).
    Cantonese c;
    c.a = static_cast<uint16_t>(11u << 4 | 1u);
    c.aOther = static_cast<uint16_t>(11u << 4 | 4u);
    c.b = static_cast<uint16_t>(40u << 4 | 3u);
    return c;
}

TEST(SyCnPoly, CantoneseOpensItsOwnSectionAndIgnoresTheNameFlag)
{
    const Cantonese c = cantoneseCodes();
    ASSERT_FALSE(decoded(c.a, SY_CN_LANG_CANTONESE) == decoded(c.b, SY_CN_LANG_CANTONESE));
    ASSERT_NE(decoded(c.a, SY_CN_LANG_CANTONESE).tone, decoded(c.aOther, SY_CN_LANG_CANTONESE).tone);
    ASSERT_EQ(decoded(c.a, SY_CN_LANG_CANTONESE).final_, decoded(c.aOther, SY_CN_LANG_CANTONESE).final_);
    PolyRules rules;
    rules.voteClasses = "nvu";
    rules.blocks.push_back(block({"单"}, {c.a, c.b}, {rule(200, kVoteN, 0)}));
    const Bytes cantonese = write(rules);
    Bytes hostile = write(fixtureP1());
    hostile[SY_POLY_VOTE_COUNT_OFFSET] = 17;

    // The Mandarin section is not read by a Cantonese pipeline.
    {
        PolyRig rig(hostile, cantonese, SY_CN_LANG_CANTONESE);
        ASSERT_EQ(rig.open(), -1);
        ASSERT_NE(rig.pipe.poly.item, nullptr);
        const struct {
            const char *what;
            uint16_t before;
            uint16_t flags;
            uint16_t after;
        } rows[] = {
            // a 200 against b 100; the name flag changes nothing here.
            {"rules run", c.b, 0, c.a},
            // A tone-only tag keeps its reading in Cantonese.
            {"tone-only tag", c.aOther, SY_CN_FLAG_TAG_PLUS, c.aOther},
        };
        for (const auto &row : rows) {
            SCOPED_TRACE(row.what);
            rig.build("单", {1}, {"-"});
            rig.setReading(0, decoded(row.before, SY_CN_LANG_CANTONESE));
            rig.run->slots[0].flags = row.flags;
            EXPECT_EQ(rig.apply(-1), -1);
            EXPECT_TRUE(rig.reading(0) == decoded(row.after, SY_CN_LANG_CANTONESE));
        }
    }
    {
        PolyRig rig(hostile, std::nullopt, SY_CN_LANG_CANTONESE);
        EXPECT_EQ(rig.open(), -1);
        EXPECT_EQ(rig.pipe.poly.item, nullptr);
    }
    {
        PolyRig rig(cantonese, cantonese, SY_CN_LANG_MANDARIN);
        ASSERT_EQ(rig.open(), -1);
        PolyRig refused(hostile, cantonese, SY_CN_LANG_MANDARIN);
        EXPECT_EQ(refused.open(), 0);
    }
}

// ---- Missing section, failed reads ----

TEST(SyCnPoly, WithoutTheSectionTheRunStaysAsItWas)
{
    PolyRig rig(std::nullopt);
    ASSERT_EQ(rig.open(), -1);
    EXPECT_EQ(rig.pipe.poly.item, nullptr);
    rig.build("成为您", {1, 1, 1}, {"cheng2", "wai4", "nin2"});
    rig.run->slots[1].syl.pos = 110;
    Bytes before(sizeof(syCnRun));
    std::memcpy(before.data(), rig.run.get(), sizeof(syCnRun));
    EXPECT_EQ(rig.apply(), -1);
    EXPECT_EQ(std::memcmp(before.data(), rig.run.get(), sizeof(syCnRun)), 0);
}

TEST(SyCnPoly, EmptyRunsAndTheStatusWord)
{
    PolyRig rig(write(fixtureP1()));
    ASSERT_EQ(rig.open(), -1);
    EXPECT_EQ(rig.apply(), -1);  // no slots
    rig.build("成为", {1, 1}, {"cheng2", "wei4"});
    syEnv_Fail(rig.env);
    EXPECT_EQ(rig.apply(), 0);
    EXPECT_EQ(rig.spelled(1), "wei4");
}

TEST(SyCnPoly, FailedReadsStopTheStepWithTheStatusWord)
{
    // Every count of reads that succeed before the rest fail: opening and
    // running either finish as without failures or answer 0 with the
    // status word 0; never a read outside the pack (MemoryPack checks).
    const Bytes section = write(deLe());
    bool finished = false;
    for (int allowed = 0; allowed < 400 && !finished; ++allowed) {
        SCOPED_TRACE(allowed);
        PolyRig rig(section, std::nullopt, SY_CN_LANG_MANDARIN, allowed);
        if (rig.list == nullptr)
            continue;
        const int32_t opened = rig.open();
        if (opened == 0) {
            EXPECT_FALSE(syEnv_Ok(rig.env));
            EXPECT_EQ(rig.pipe.poly.item, nullptr);
            continue;
        }
        rig.build("得了吗得了", {2, 1, 2}, {"de2", "le5", "ma5", "de2", "le5"});
        const int32_t ran = rig.apply();
        if (ran == 0) {
            EXPECT_FALSE(syEnv_Ok(rig.env));
            continue;
        }
        EXPECT_TRUE(syEnv_Ok(rig.env));
        EXPECT_EQ(rig.readings(), (std::vector<std::string>{"dei3", "le5", "ma5", "de5", "le5"}));
        finished = true;
    }
    EXPECT_TRUE(finished);
}

// ---- Checks at open ----

struct Hostile {
    const char *what;
    Bytes section;
};

// Where the written P1-like fixture keeps its parts (two one-character keys
// 了 为, one two-character key 得了).
struct Layout {
    uint16_t k1, b1, k2, b2, vl;
    uint16_t block(const Bytes &b, int list, int i) const { return u16At(b, (list == 1 ? b1 : b2) + 2 * i); }
};

Layout layoutOf(const Bytes &b)
{
    return {u16At(b, SY_POLY_ONE_KEYS_OFFSET), u16At(b, SY_POLY_ONE_BLOCKS_OFFSET), u16At(b, SY_POLY_TWO_KEYS_OFFSET),
            u16At(b, SY_POLY_TWO_BLOCKS_OFFSET), u16At(b, SY_POLY_VOTES_OFFSET)};
}

PolyRules checkFixture()
{
    PolyRules r = fixtureP1();
    r.blocks[0].rules.push_back(rule(1, kVoteU, 0, {charTest(SY_POLY_TEST_CHAR, 1, 1, {gbk("好")})}));
    r.blocks.push_back(block({"了"}, {syllable("le", 5), syllable("liao", 3)}, {}));
    r.blocks.push_back(block({"得", "了"}, {syllable("de", 2)}, {rule(1, kVoteN, 0, {}, 1)},
                             {syllable("le", 5), syllable("liao", 3)}));
    return r;
}

std::vector<Hostile> hostileSections()
{
    const Bytes good = write(checkFixture());
    const Layout at = layoutOf(good);
    const uint16_t le = at.block(good, 1, 0), wei = at.block(good, 1, 1);
    // 为's first rule: length, then kind 4 (0, -1), total 3, {2, 成}.
    const uint16_t rule1 = static_cast<uint16_t>(wei + 1 + 4);
    const auto patched = [&](std::initializer_list<std::pair<size_t, uint8_t>> bytes) {
        Bytes b = good;
        for (const auto &[offset, value] : bytes)
            b[offset] = value;
        return b;
    };
    const auto header16 = [&](size_t field, uint32_t value) {
        return patched({{field, static_cast<uint8_t>(value)}, {field + 1, static_cast<uint8_t>(value >> 8)}});
    };
    const uint16_t size = static_cast<uint16_t>(good.size());
    const uint16_t wei2 = kWei2, wei4 = kWei4;
    std::vector<Hostile> rows = {
        {"12 bytes", Bytes(good.begin(), good.begin() + 12)},
        {"key list past the end", header16(SY_POLY_ONE_KEYS_OFFSET, size - 3u)},
        {"offset list past the end", header16(SY_POLY_ONE_BLOCKS_OFFSET, size - 5u)},
        {"two-character offsets past the end", header16(SY_POLY_TWO_BLOCKS_OFFSET, size - 3u)},
        {"vote list past the end", header16(SY_POLY_VOTES_OFFSET, size - 2u)},
        {"17 vote classes", patched({{SY_POLY_VOTE_COUNT_OFFSET, 17}})},
        {"keys unsorted",
         patched({{at.k1, good[at.k1 + 2u]}, {at.k1 + 1u, good[at.k1 + 3u]}, {at.k1 + 2u, good[at.k1]},
                  {at.k1 + 3u, good[at.k1 + 1u]}})},
        {"a key twice", patched({{at.k1 + 2u, good[at.k1]}, {at.k1 + 3u, good[at.k1 + 1u]}})},
        {"offsets decreasing",
         patched({{at.b1 + 2u, static_cast<uint8_t>(le - 1)}, {at.b1 + 3u, static_cast<uint8_t>((le - 1) >> 8)}})},
        {"last offset past the end", patched({{at.b2 + 2u, static_cast<uint8_t>(size + 1)},
                                              {at.b2 + 3u, static_cast<uint8_t>((size + 1) >> 8)}})},
        {"block shorter than its candidates", patched({{le, 3}})},  // 了: 5 bytes, 3 candidates need 7
        {"7 candidates", patched({{wei, 7}})},
        {"second candidates of a one-character key", patched({{wei, 0x12}})},
        {"candidate code 0", patched({{wei + 1u, 0}, {wei + 2u, 0}})},
        {"candidate code past the table",
         patched({{wei + 1u, static_cast<uint8_t>(697u << 4)}, {wei + 2u, static_cast<uint8_t>((697u << 4) >> 8)}})},
        {"rule past its block", patched({{rule1, 0xF0}})},
        {"operand past its rule", patched({{rule1 + 4u, 0x40}})},
        {"kind 8", patched({{rule1 + 1u, 8}})},
        {"word lengths not adding up", patched({{rule1 + 5u, 1}})},
        {"candidate 2 of 2 (two-character key, second)",
         patched({{static_cast<size_t>(good.size() - 1), 0x20}})},
        // Laid out by hand.
        {"odd character operand", rawSection(2, {wei2, wei4}, rawRule({6, 1, 1, 1, 0xBA}, 100, 0, 0))},
        {"no end mark", rawSection(2, {wei2, wei4}, {3, 0, 1, 1})},
        {"a condition cut short", rawSection(2, {wei2, wei4}, {2, 0, 1})},
        {"slack after the tail", rawSection(2, {wei2, wei4}, {6, 9, 100, 0, 0, 0, 0})},
        {"tail cut short", rawSection(2, {wei2, wei4}, {4, 9, 100, 0, 0})},
        {"vote 16", rawSection(2, {wei2, wei4}, rawRule({}, 100, 16, 0))},
        {"candidate 2 of 2", rawSection(2, {wei2, wei4}, rawRule({}, 100, 0, 2))},
        {"second candidate without second candidates", rawSection(2, {wei2, wei4}, rawRule({}, 100, 0, 0x10))},
        {"rule length past the block", rawSection(2, {wei2, wei4}, {9, 9, 100, 0, 0, 0})},
        {"candidate count without the candidates", rawSection(2, {}, {})},
        {"an empty block",
         patched({{at.b1 + 2u, static_cast<uint8_t>(le)}, {at.b1 + 3u, static_cast<uint8_t>(le >> 8)}})},
        {"word operand one short", rawSection(2, {wei2, wei4}, rawRule({4, 0, 0xFF, 2, 2, 0xB3}, 100, 0, 0))},
    };
    return rows;
}

TEST(SyCnPoly, HostileSectionsAreRefusedAtOpen)
{
    // The unpatched fixture and the hand layout with a good rule open.
    {
        PolyRig rig(write(checkFixture()));
        EXPECT_EQ(rig.open(), -1);
        EXPECT_NE(rig.pipe.poly.item, nullptr);
        PolyRig raw(rawSection(2, {kWei2, kWei4}, rawRule({4, 0, 0xFF, 3, 2, 0xB3, 0xC9}, 100, 0, 0)));
        EXPECT_EQ(raw.open(), -1);
        EXPECT_NE(raw.pipe.poly.item, nullptr);
    }
    for (const Hostile &row : hostileSections()) {
        SCOPED_TRACE(row.what);
        PolyRig rig(row.section);
        const uint32_t free = syHeap_FreeSpace(rig.env->arena);
        EXPECT_EQ(rig.open(), 0);
        EXPECT_TRUE(syEnv_Ok(rig.env));
        EXPECT_EQ(rig.pipe.poly.item, nullptr);
        EXPECT_EQ(syHeap_FreeSpace(rig.env->arena), free);
    }
}

TEST(SyCnPoly, EdgeSectionsAreAccepted)
{
    const uint16_t wei2 = kWei2, wei4 = kWei4;
    Bytes empty = {0, 13, 0, 13, 0, 0, 13, 0, 13, 0, 0, 13, 0};
    const struct {
        const char *what;
        Bytes section;
    } rows[] = {
        {"13 bytes, no keys", empty},
        {"vote 3 of 2 classes", rawSection(2, {wei2, wei4}, rawRule({}, 100, 3, 1), "nv")},
        {"a block without candidates", rawSection(0, {}, {})},
        {"Mandarin's last row", rawSection(1, {static_cast<uint16_t>(SY_CN_MANDARIN_ROWS << 4 | 1)}, {})},
        {"trailing bytes after the blocks", [&] {
             Bytes b = write(fixtureP1());
             b.insert(b.end(), 7, 0xEE);
             return b;
         }()},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        PolyRig rig(row.section);
        EXPECT_EQ(rig.open(), -1);
        EXPECT_NE(rig.pipe.poly.item, nullptr);
        rig.build("为", {1}, {"wei4"});
        EXPECT_EQ(rig.apply(), -1);
        EXPECT_TRUE(syEnv_Ok(rig.env));
    }
    // The same code is past the shorter Cantonese table.
    const Bytes lastRow = rawSection(1, {static_cast<uint16_t>(SY_CN_MANDARIN_ROWS << 4 | 1)}, {});
    PolyRig cantonese(std::nullopt, lastRow, SY_CN_LANG_CANTONESE);
    EXPECT_EQ(cantonese.open(), 0);
    EXPECT_TRUE(syEnv_Ok(cantonese.env));
}

// ---- Through the engine ----

// 成 cheng2, 为 wei4 (then wei2), 您 nin2, 单 dan1: words of one character
// each.
Bytes engineLexicon()
{
    navi::irf::CnLexicon lex;
    lex.posStrings = {"n"};
    navi::irf::CnChar cheng;
    cheng.code = gbk("成");
    cheng.readings = {syllable("cheng", 2)};
    navi::irf::CnChar wei;
    wei.code = gbk("为");
    wei.readings = {kWei4, kWei2};
    navi::irf::CnChar nin;
    nin.code = gbk("您");
    nin.readings = {syllable("nin", 2)};
    navi::irf::CnChar dan;
    dan.code = gbk("单");
    dan.readings = {syllable("dan", 1)};
    lex.characters = {wei, nin, cheng, dan};
    std::sort(lex.characters.begin(), lex.characters.end(),
              [](const navi::irf::CnChar &a, const navi::irf::CnChar &b) { return a.code < b.code; });
    std::string error;
    const auto bytes = navi::irf::writeChineseLexicon(lex, &error);
    EXPECT_TRUE(bytes.has_value()) << error;
    return bytes.value_or(Bytes{});
}

TEST(SyCnPoly, AHostileSectionFailsTheEnginesCreation)
{
    Bytes hostile = write(fixtureP1());
    hostile[SY_POLY_VOTE_COUNT_OFFSET] = 17;
    const struct {
        const char *what;
        const syResId *id;
        Bytes section;
        syStatus status;
    } rows[] = {
        {"Mandarin, good", &syId_PolyphonesMandarin, write(fixtureP1()), SYTTS_OK},
        {"Mandarin, hostile", &syId_PolyphonesMandarin, hostile, SYTTS_ERR_RESOURCE},
        {"Cantonese, good", &syId_PolyphonesCantonese, write(fixtureP1()), SYTTS_OK},
        {"Cantonese, hostile", &syId_PolyphonesCantonese, hostile, SYTTS_ERR_RESOURCE},
        {"Mandarin, 12 bytes", &syId_PolyphonesMandarin, Bytes(12, 0), SYTTS_ERR_RESOURCE},
    };
    EXPECT_EQ(static_cast<int>(SYTTS_ERR_RESOURCE), 32776);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        navi::fake::reset();
        ApiHost host(navi::speechtest::cn::cnPack(engineLexicon(), {{row.id, row.section}}));
        EXPECT_EQ(host.create(), row.status);
    }
}

TEST(SyCnPoly, ReadingsReachTheSentence)
{
    // 成为您: segmentation gives 为 its first reading, wei4. With P1, 为
    // has wei2 150 (after 成) and wei4 200 + 100 (before 您): wei4; in 成为
    // alone wei2 150 against 100.
    const struct {
        const char *what;
        std::optional<Bytes> section;
        std::string text;
        std::string wei;
    } rows[] = {
        {"成为 without the section", std::nullopt, "成为", "wei4"},
        {"成为 with the section", write(fixtureP1()), "成为", "wei2"},
        {"成为您 with the section", write(fixtureP1()), "成为您", "wei4"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        navi::fake::reset();
        std::vector<navi::speechtest::cn::Section> extra;
        if (row.section)
            extra.push_back({&syId_PolyphonesMandarin, *row.section});
        ApiHost host(navi::speechtest::cn::cnPack(engineLexicon(), extra));
        ASSERT_EQ(host.create(), SYTTS_OK);
        ASSERT_EQ(syTTS_SetParam(host.h, SYTTS_PARAM_SPEAKER, 3), SYTTS_OK);
        const Bytes text = toGbk(row.text);
        ASSERT_EQ(syTTS_SynthText(host.h, text.data(), static_cast<int32_t>(text.size())), SYTTS_OK);
        const auto s = navi::fake::speechback::sentences();
        ASSERT_EQ(s.size(), 1u);
        ASSERT_GE(s[0].syllables.size(), 2u);
        const syCnSylView &v = s[0].syllables[1];
        EXPECT_EQ(spell({v.initial, v.final_, v.tone}), row.wei);
        EXPECT_EQ(spell({s[0].syllables[0].initial, s[0].syllables[0].final_, s[0].syllables[0].tone}), "cheng2");
    }
}

// The name reading needs no section: with the engine's name reading on, the
// first character of a text takes its surname reading (单 shan4), the rest
// keeps the lexicon's (单 dan1 second).
TEST(SyCnPoly, TheNameReadingReachesTheSentenceWithoutTheSection)
{
    const struct {
        const char *what;
        intptr_t nameReading;
        std::vector<std::string> readings;
    } rows[] = {
        {"name reading on", 1, {"shan4", "dan1"}},
        {"name reading off", 0, {"dan1", "dan1"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        navi::fake::reset();
        ApiHost host(navi::speechtest::cn::cnPack(engineLexicon()));
        ASSERT_EQ(host.create(), SYTTS_OK);
        ASSERT_EQ(syTTS_SetParam(host.h, SYTTS_PARAM_SPEAKER, 3), SYTTS_OK);
        ASSERT_EQ(syTTS_SetParam(host.h, SYTTS_PARAM_NAME_READING, row.nameReading), SYTTS_OK);
        const Bytes text = toGbk("单单");
        ASSERT_EQ(syTTS_SynthText(host.h, text.data(), static_cast<int32_t>(text.size())), SYTTS_OK);
        const auto s = navi::fake::speechback::sentences();
        ASSERT_EQ(s.size(), 1u);
        std::vector<std::string> readings;
        for (const syCnSylView &v : s[0].syllables)
            readings.push_back(spell({v.initial, v.final_, v.tone}));
        EXPECT_EQ(readings, row.readings);
    }
}

}  // namespace
