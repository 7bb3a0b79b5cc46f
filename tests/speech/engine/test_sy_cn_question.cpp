// The context questions: the inventory's tables and the Chinese question
// routine over closed sentences built slot by slot as the front end lays
// them out (two sentinel syllables with edge units at each end, a pause unit
// belonging to the syllable before the break it marks), and over a sentence
// the Chinese processor made, asked through its accessor table. Every
// expectation is worked out by hand from the sentence drawn above its case
// table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "speech/engine/chinese/sy_cn_private.h"
#include "speech/engine/chinese/sy_cn_question.h"
#include "speech/engine/data/sy_questions.h"
#include "tests/fakes/fake_speechfront_back.h"
#include "tests/speech/engine/cn_rig.h"

namespace {

// ---- The inventory ----

TEST(SyQuestions, ParameterBytes)
{
    // (first id, parameter bytes of it and the ids after it)
    const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> rows = {
        {0, {0, 0}},
        {2, {255, 0, 1}},
        {5, {255, 0, 1}},
        {8, {254, 255, 0, 1, 2}},
        {13, {255, 0, 1}},
        {16, {0, 255}},
        {18, {0, 0}},
        {20, {0x20, 0x42, 0xA2, 0xA4}},
        {24, {4, 10}},
        {26, {0x40, 0x42, 0xA2, 0xA4}},
        {30, {0x40, 0x42, 0xA2, 0xA4}},
        {34, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {45, {10, 10}},
        {47, {254, 2}},
        {49, {0x40, 0xA0}},
        {51, {0x20, 0x20}},
        {53, {255, 0, 1}},
        {56, {255, 0, 1}},
        {59, {0, 0, 0, 0}},
        {63, {0x40, 0xA0, 0x42, 0xA2}},
        {67, {0, 0, 0, 0, 0, 0}},
        {73, {254, 255, 0, 1, 2}},
        {78, {254, 255, 0, 1, 2}},
        {83, {0x40, 0x40, 0x40, 0x40}},
        {87, {0}},
    };
    uint32_t next = 0;
    for (const auto &[first, bytes] : rows) {
        ASSERT_EQ(first, next) << "rows leave a gap";
        for (size_t i = 0; i < bytes.size(); ++i)
            EXPECT_EQ(syQuestion_Param(first + static_cast<uint32_t>(i)), bytes[i]) << "id " << first + i;
        next = first + static_cast<uint32_t>(bytes.size());
    }
    EXPECT_EQ(next, SY_QUESTION_COUNT);
    EXPECT_EQ(syQuestion_Param(88), 0u);
    EXPECT_EQ(syQuestion_Param(255), 0u);
    EXPECT_EQ(syQuestion_Offset(254), -2);
    EXPECT_EQ(syQuestion_Offset(255), -1);
    EXPECT_EQ(syQuestion_Offset(2), 2);
}

TEST(SyQuestions, ToneSets)
{
    const std::vector<std::set<uint32_t>> sets = {
        {5, 6},   {5, 7},   {5, 8},   {6, 7},   {7, 8},   {8, 9},   {5, 6, 8}, {10, 11, 12, 13}, {2, 3},  {14, 15},
        {14, 16}, {15, 16}, {15, 18}, {16, 18}, {17, 18}, {17, 19}, {5, 10},   {6, 11},          {7, 12}, {8, 13},
    };
    ASSERT_EQ(sets.size(), SY_TONE_SETS);
    for (uint32_t s = 0; s < 22; ++s)
        for (uint32_t tone = 0; tone < 256; ++tone)
            EXPECT_EQ(syToneSet_Contains(s, tone), s < sets.size() && sets[s].count(tone) != 0 ? 1 : 0)
                << "set " << s << " tone " << tone;
}

TEST(SyQuestions, PartOfSpeechRanges)
{
    const uint32_t ranges[12][2] = {{21, 41}, {21, 23}, {24, 29}, {30, 33}, {35, 38}, {39, 41},
                                    {42, 52}, {42, 44}, {45, 49}, {50, 51}, {53, 54}, {77, 84}};
    for (uint32_t r = 0; r < 12; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(syPosRange_Contains(r, ranges[r][0] - 1), 0);
        EXPECT_EQ(syPosRange_Contains(r, ranges[r][0]), 1);
        EXPECT_EQ(syPosRange_Contains(r, ranges[r][1]), 1);
        EXPECT_EQ(syPosRange_Contains(r, ranges[r][1] + 1), 0);
    }
    EXPECT_EQ(syPosRange_Contains(12, 30), 0);
    EXPECT_EQ(syPosRange_Contains(255, 30), 0);
}

// ---- Sentences ----

constexpr uint8_t E = SY_CN_UNIT_EDGE;
constexpr uint8_t P = SY_CN_UNIT_PAUSE;

struct Syl {
    std::vector<uint8_t> units;  // initial and final, or a Latin syllable's units
    uint8_t tone;
    uint8_t breakBefore;
    uint8_t pos = 0;
    uint8_t script = SY_CN_SCRIPT_CHINESE;
    uint8_t label = 0;
    bool pauseBefore = false;    // a pause unit ends the syllable before
};

// A closed sentence laid out as the Chinese front end lays it out.
std::unique_ptr<syCnUtt> sentence(const std::vector<Syl> &syls, uint8_t breakAfter)
{
    auto utt = std::make_unique<syCnUtt>();
    std::memset(utt.get(), 0, sizeof *utt);
    syCnUtt_ClearSentence(utt.get(), SY_CN_LANG_MANDARIN);
    for (const Syl &s : syls) {
        const uint32_t k = utt->sylCount;
        if (s.pauseBefore) {
            utt->units[utt->unitCount] = P;
            utt->unitSyllable[utt->unitCount] = static_cast<uint8_t>(k - 1);
            ++utt->unitCount;
        }
        syCnSyl &r = utt->syl[k];
        r.firstUnit = utt->unitCount;
        r.breakBefore = s.breakBefore;
        r.script = s.script;
        r.tone = s.tone;
        r.pos = s.pos;
        r.label = s.label;
        for (uint8_t u : s.units) {
            utt->units[utt->unitCount] = u;
            utt->unitSyllable[utt->unitCount] = static_cast<uint8_t>(k);
            ++utt->unitCount;
        }
        utt->sylCount = static_cast<uint8_t>(k + 1);
    }
    const uint32_t k = utt->sylCount;
    for (uint32_t i = 0; i < SY_CN_SENTINELS; ++i) {
        utt->syl[k + i] = syCnSyl{};
        utt->syl[k + i].firstUnit = utt->unitCount;
        utt->units[utt->unitCount] = E;
        utt->unitSyllable[utt->unitCount] = static_cast<uint8_t>(k + i);
        ++utt->unitCount;
    }
    utt->syl[k].breakBefore = breakAfter;
    utt->sylCount = static_cast<uint8_t>(k + SY_CN_SENTINELS);
    utt->syl[SY_CN_SENTINELS - 1].label = utt->syl[SY_CN_SENTINELS].label;
    return utt;
}

int32_t ask(syCnUtt *utt, uint32_t unit, uint32_t id, uint8_t v)
{
    syQuery q{};
    q.utt = utt;
    q.phone = static_cast<uint16_t>(unit);
    q.syl = unit < utt->unitCount ? utt->unitSyllable[unit] : 0;
    q.v = v;
    return syCnQuestion_Ask(utt, &q, id);
}

struct Case {
    uint32_t unit;
    uint32_t id;
    uint8_t v;
    bool yes;
};

void run(syCnUtt *utt, const std::vector<Case> &cases)
{
    for (const Case &c : cases) {
        EXPECT_EQ(ask(utt, c.unit, c.id, c.v) != 0, c.yes)
            << "unit " << c.unit << " (code " << static_cast<int>(utt->units[c.unit]) << ") id " << c.id << " v "
            << static_cast<int>(c.v);
    }
}

// Mandarin codes used below (initials z1 zh4 j7 q8 b11 f13 g16 h18 m19 l21;
// finals uo24 i26 u27 ai29 ao33 iou34 ang39 ian43 ing46 uan49).

// 前方五百米右转 "qian2 fang1 | wu2 bai3 mi3 || you4 zhuan3", a pause
// before 右:
//   units  0 E  1 E | 2 q 3 ian | 4 f 5 ang | 6 u | 7 b 8 ai | 9 m 10 i 11 pause | 12 iou | 13 zh 14 uan | 15 E 16 E
//   syl    0, 1 sentinels; 2 qian .. 8 zhuan; 9, 10 sentinels
//   breaks before 2..8: 10 0 2 0 1 4 0, after the last 10
//   level-1 units [2-3] [4-5] [6] [7-8]; level-2 [2-3] [4-6] [7-8];
//   level-4 [2-6] [7-8]; level-10 [2-8]
std::unique_ptr<syCnUtt> qianFang()
{
    return sentence({{{8, 43}, 6, 10, 10},
                     {{13, 39}, 5, 0, 10},
                     {{27}, 6, 2, 15},
                     {{11, 29}, 7, 0, 15},
                     {{19, 26}, 7, 1, 16},
                     {{34}, 8, 4, 3, SY_CN_SCRIPT_CHINESE, 0, true},
                     {{4, 49}, 7, 0, 3}},
                    10);
}

TEST(SyCnQuestion, SentenceLayoutOfTheFixture)
{
    auto utt = qianFang();
    const std::vector<uint8_t> units = {E, E, 8, 43, 13, 39, 27, 11, 29, 19, 26, P, 34, 4, 49, E, E};
    ASSERT_EQ(utt->unitCount, units.size());
    EXPECT_EQ(std::vector<uint8_t>(utt->units, utt->units + utt->unitCount), units);
    EXPECT_EQ(utt->sylCount, 11);
    EXPECT_EQ(utt->unitSyllable[11], 6);  // the pause ends 米
}

const std::vector<Case> kPhoneCases = {
    // 0: a vowel after a non-consonant
    {3, 0, 0, false},   // ian after q
    {6, 0, 0, true},    // u after ang
    {12, 0, 0, true},   // iou after the pause
    {2, 0, 0, false},   // q
    // 1: kind 1 (Mandarin sonorant) v places after p
    {2, 1, 1, true},    // ian
    {2, 1, 0, false},   // q itself
    {7, 1, 2, true},    // m
    {10, 1, 1, false},  // the pause
    {14, 1, 200, false},  // past the end: an edge
    // 2-4: codes at p-1, p, p+1
    {3, 2, 8, true},
    {3, 2, 43, false},
    {12, 2, P, true},
    {2, 2, E, true},
    {3, 3, 43, true},
    {3, 3, 8, false},
    {14, 4, E, true},
    {10, 4, P, true},
    {10, 4, 34, false},
    // 5-7: unit sets at p-1, p, p+1
    {3, 5, 6, true},     // q is palatal
    {3, 5, 7, false},    // not velar
    {2, 5, 252, true},   // the edge before the first phone
    {8, 5, 20, true},    // set 20 tests the phone before (b)
    {10, 5, 20, false},  // m is no obstruent
    {11, 6, 251, true},
    {9, 6, 17, true},
    {9, 6, 246, false},
    {10, 7, 253, true},
    {13, 7, 36, true},   // uan: coda n
    {13, 7, 37, false},
    // 19: position of the phone in its syllable
    {2, 19, 72, true},
    {3, 19, 84, true},
    {6, 19, 65, true},
    {9, 19, 72, true},
    {9, 19, 77, false},
    {10, 19, 84, true},  // last before the pause
    {11, 19, 84, true},  // the pause goes with the phone before it
    // 36: no answer for Mandarin units
    {3, 36, 0, false},
    {3, 36, 1, false},
    {11, 36, 0, false},
};

TEST(SyCnQuestion, PhonesAndUnitSets)
{
    auto utt = qianFang();
    run(utt.get(), kPhoneCases);
}

const std::vector<Case> kToneCases = {
    {5, 8, 0, true},   // 方: s-2 is a sentinel
    {5, 8, 5, false},
    {7, 8, 5, true},   // 百: s-2 = 方
    {7, 9, 6, true},
    {7, 9, 7, false},
    {7, 10, 7, true},
    {7, 10, 8, false},
    {7, 11, 7, true},
    {7, 11, 8, false},
    {7, 12, 8, true},
    {14, 12, 0, true},  // past 转: a sentinel
    {7, 12, 7, false},
    // tone sets
    {12, 13, 4, true},   // 米 7 in {7, 8}
    {12, 13, 0, false},
    {7, 14, 1, true},    // 7 in {5, 7}
    {7, 14, 0, false},
    {7, 14, 20, false},  // no set 20
    {7, 14, 18, true},   // {7, 12}
    {2, 15, 16, true},   // 方 5 in {5, 10}
    {2, 15, 17, false},
    {7, 47, 0, true},    // 方 5 in {5, 6}
    {7, 47, 3, false},
    {7, 48, 4, true},    // 右 8 in {7, 8}
    {7, 48, 3, false},
    // 16: this and the next syllable; 17: the one before and this
    {7, 16, 7, true},     // 百 7, 米 7
    {7, 16, 0x77, true},
    {7, 16, 0x87, false},
    {9, 16, 0x87, true},  // 米 7, 右 8
    {9, 16, 7, false},
    {11, 16, 0x87, false},  // never for the pause
    {12, 17, 0x87, true},
    {12, 17, 0x78, false},
};

TEST(SyCnQuestion, TonesAndTonePairs)
{
    // tones of syllables 2..8: 6 5 6 7 7 8 7; sentinels 0
    auto utt = qianFang();
    run(utt.get(), kToneCases);
}

const std::vector<Case> kClassCases = {
    {2, 18, 1, true},  // 前: b 10, a 0, seven syllables
    {2, 18, 128, true},
    {2, 18, 129, false},
    {4, 18, 7, true},  // 方: b 0, a 2
    {4, 18, 129, true},
    {4, 18, 128, false},
    {6, 18, 6, true},  // 五: b 2, a 0
    {6, 18, 128, true},
    {6, 18, 130, false},
    {7, 18, 8, true},  // 百: b 0, a 1
    {9, 18, 5, true},  // 米: b 1, a 4
    {9, 18, 131, true},
    {12, 18, 4, true},  // 右: b 4, a 0
    {12, 18, 130, true},
    {13, 18, 2, true},  // 转: b 0, a 10
    {13, 18, 131, true},
    {13, 18, 132, false},
};
const std::vector<Case> kThreeSyllableClassCases = {
    {2, 18, 10, true}, {4, 18, 9, true}, {4, 18, 10, false}, {6, 18, 2, true}};
const std::vector<Case> kTwoSyllableClassCases = {{2, 18, 4, true}, {2, 18, 1, false}, {3, 18, 2, true}};

TEST(SyCnQuestion, PositionClasses)
{
    auto utt = qianFang();
    run(utt.get(), kClassCases);
    // 请左转 (b 10 a 2; b 2 a 3; b 3 a 10) and 右转 (b 10 a 0 in a
    // sentence of two; b 0 a 10).
    auto three = sentence({{{8, 46}, 7, 10}, {{1, 24}, 7, 2}, {{4, 49}, 7, 3}}, 10);
    run(three.get(), kThreeSyllableClassCases);
    auto two = sentence({{{34}, 8, 10}, {{4, 49}, 7, 0}}, 10);
    run(two.get(), kTwoSyllableClassCases);
}

const std::vector<Case> kLevelCases = {
    // positions (72 H, 77 M, 84 T, 65 A)
    {7, 20, 77, true},   // 百 in 五百米
    {7, 20, 72, false},
    {6, 20, 72, true},
    {10, 20, 84, true},
    {7, 21, 84, true},   // 五百米 ends the phrase 前方五百米
    {7, 21, 65, false},
    {2, 21, 72, true},
    {13, 21, 65, true},  // 右转 is its phrase
    {7, 22, 77, true},
    {7, 22, 84, false},
    {13, 22, 84, true},
    {7, 23, 72, true},
    {13, 23, 84, true},
    {13, 23, 65, false},
    {7, 49, 77, true},
    {2, 49, 72, true},
    {9, 49, 84, true},
    {9, 49, 77, false},
    {13, 50, 84, true},
    {2, 50, 72, true},
    {7, 50, 77, true},
    {7, 50, 72, false},
    // syllable counts
    {7, 24, 5, true},
    {7, 24, 4, false},
    {7, 25, 7, true},
    {7, 25, 6, false},
    // index from the start
    {7, 26, 4, true},
    {7, 26, 3, false},
    {7, 27, 2, true},
    {7, 27, 1, false},
    {12, 28, 3, true},
    {12, 28, 2, false},
    {12, 29, 2, true},
    {12, 29, 1, false},
    {7, 51, 2, true},
    {7, 51, 1, false},
    // index from the end
    {7, 30, 2, true},
    {7, 30, 1, false},
    {2, 31, 2, true},
    {2, 31, 1, false},
    {2, 32, 3, true},
    {2, 32, 2, false},
    {2, 33, 2, true},
    {2, 33, 1, false},
    {6, 52, 3, true},
    {6, 52, 2, false},
    // sentence-level unit: seven syllables
    {7, 45, 0x97, true},
    {7, 45, 0x98, false},
    {7, 45, 0x70, true},
    {7, 45, 0x60, false},
    {7, 46, 7, true},
    {7, 46, 8, false},
};

TEST(SyCnQuestion, LevelUnits)
{
    auto utt = qianFang();
    run(utt.get(), kLevelCases);
}

const std::vector<Case> kBreakCases = {
    {6, 37, 2, true},
    {6, 37, 4, false},
    {6, 38, 2, true},
    {6, 38, 1, false},
    {9, 39, 4, true},
    {9, 39, 1, false},
    {13, 39, 10, true},
    {9, 40, 4, true},
    {9, 40, 3, false},
    {7, 34, 15, true},
    {7, 34, 16, false},
    {7, 87, 0, true},
    {7, 87, 2, false},
    // Latin questions on a Chinese syllable
    {2, 41, 10, false},
    {2, 43, 0, false},
};

TEST(SyCnQuestion, BreaksPartOfSpeechAndLabels)
{
    auto utt = qianFang();
    run(utt.get(), kBreakCases);
}

// 经过 map G S 路 "jing1 guo4 || map | G S || lu4", Latin syllables
// (script 2, label 2) with stress codes 2 2 1; pauses before map and 路:
//   units 0 E 1 E | 2 j 3 ing | 4 g 5 uo 6 pause | 7 m 8 ae 9 p | 10 jh 11 iy
//         | 12 eh 13 s 14 pause | 15 l 16 u | 17 E 18 E
//   breaks before 2..7: 10 0 4 2 1 4, after 4; parts of speech 22 45 6 6 6 6
std::unique_ptr<syCnUtt> latinMix()
{
    constexpr uint8_t L = SY_CN_SCRIPT_LATIN;
    return sentence({{{7, 46}, 5, 10, 22},
                     {{16, 24}, 8, 0, 45},
                     {{101, 115, 93}, 2, 4, 6, L, 2, true},
                     {{85, 124}, 2, 2, 6, L, 2},
                     {{116, 81}, 1, 1, 6, L, 2},
                     {{21, 27}, 8, 4, 6, SY_CN_SCRIPT_CHINESE, 0, true}},
                    4);
}

const std::vector<Case> kLatinCases = {
    {8, 19, 77, true},  // ae in the middle of map
    {7, 19, 72, true},
    {9, 19, 84, true},
    {13, 19, 84, true},
    {14, 19, 84, true},
    // nucleus: the first vowel
    {7, 36, 0, true},   // m before ae
    {7, 36, 1, false},
    {8, 36, 1, true},
    {9, 36, 1, true},
    {13, 36, 1, true},
    {13, 36, 0, false},
    {14, 36, 1, true},  // the pause: judged by s
    {2, 36, 0, false},  // Mandarin: no answer
    {2, 36, 1, false},
    {6, 36, 0, false},  // the pause after uo
    // nearest break above 1 before / after
    {10, 41, 2, true},
    {10, 41, 4, false},
    {12, 41, 2, true},  // S: break 1, then G's 2
    {7, 41, 4, true},
    {12, 42, 2, true},
    {12, 42, 1, false},
    {7, 43, 2, true},
    {12, 43, 4, true},
    {12, 43, 2, false},
    {12, 44, 4, true},
    {12, 44, 3, false},
    {15, 43, 4, false},  // 路 is Chinese
    // the rest on Latin syllables
    {8, 0, 0, false},   // ae after m
    {12, 0, 0, true},   // eh after iy
    {7, 1, 1, false},   // ae is kind 2, not 1
    {2, 1, 1, true},    // ing
    {10, 10, 2, true},  // stress code of G
    {12, 10, 1, true},
    {7, 87, 2, true},
    {7, 87, 0, false},
    // parts of speech 22 and 45
    {2, 35, 0, true},
    {2, 35, 1, true},
    {2, 35, 2, false},
    {2, 35, 12, false},
    {4, 35, 6, true},
    {4, 35, 8, true},
    {4, 35, 7, false},
    {4, 34, 45, true},
    {7, 45, 0x66, true},
};

TEST(SyCnQuestion, LatinSyllables)
{
    auto utt = latinMix();
    ASSERT_EQ(utt->unitCount, 19);
    ASSERT_EQ(utt->units[14], P);
    run(utt.get(), kLatinCases);
}

// A sentence of two Latin syllables carried in without breaks: "o" (ow)
// and a lone m, breaks 0 and 1, 0 after: the nearest breaks are the edges.
const std::vector<Case> kLatinEdgeCases = {
    {2, 41, 10, true},
    {3, 41, 10, true},
    {3, 43, 10, true},
    {3, 43, 1, false},
    {3, 36, 0, true},  // no vowel, no unit of kind 2: no nucleus
    {3, 36, 1, false},
    {2, 19, 65, true},
};

TEST(SyCnQuestion, LatinAtTheSentenceEdges)
{
    constexpr uint8_t L = SY_CN_SCRIPT_LATIN;
    auto utt = sentence({{{120}, 2, 0, 0, L, 2}, {{101}, 1, 1, 0, L, 0}}, 0);
    run(utt.get(), kLatinEdgeCases);
}

// 好 alone: units 0 E 1 E | 2 h 3 ao | 4 E 5 E; break 10 on both sides.
const std::vector<Case> kOneSyllableCases = {
    {2, 21, 65, true},
    {2, 21, 72, false},
    {2, 21, 77, false},
    {2, 21, 84, false},
    {3, 20, 65, true},
    {2, 18, 3, true},  // b 10, a 10
    {2, 18, 128, false},
    {2, 45, 0x11, true},
    {2, 45, 0x22, false},
    {2, 24, 1, true},
    {2, 24, 0, false},
    {2, 26, 1, true},
    {2, 30, 1, true},
    {2, 8, 0, true},   // sentinels have tone 0
    {3, 12, 0, true},
    {1, 2, E, true},   // edge units
    {0, 2, E, true},   // before the first unit: an edge
};

TEST(SyCnQuestion, OneSyllableSentence)
{
    auto utt = sentence({{{18, 33}, 7, 10}}, 10);
    run(utt.get(), kOneSyllableCases);
}

// Indices outside the sentence read as edges and never reach past it.
TEST(SyCnQuestion, OutOfRangeQueriesAreSafe)
{
    auto utt = sentence({{{18, 33}, 7, 10}}, 10);
    syQuery q{};
    q.utt = utt.get();
    q.phone = 4000;
    q.syl = 250;
    const std::vector<std::pair<uint32_t, uint8_t>> yes = {
        {3, E}, {2, E}, {4, E}, {6, 252}, {10, 0}, {9, 0}, {37, 10}, {39, 10}, {24, 1}, {25, 1}, {87, 0}};
    for (const auto &[id, v] : yes) {
        q.v = v;
        EXPECT_EQ(syCnQuestion_Ask(utt.get(), &q, id), 1) << "id " << id;
    }
    for (uint32_t id = 0; id < 120; ++id)
        for (uint8_t v : {0, 1, 65, 84, 128, 255}) {
            q.v = v;
            syCnQuestion_Ask(utt.get(), &q, id);  // answers without reading past the records
        }
    q.phone = 0xFFFF;
    q.syl = 255;
    for (uint32_t id = 0; id < 88; ++id) {
        q.v = 1;
        syCnQuestion_Ask(utt.get(), &q, id);
    }
    EXPECT_EQ(syCnQuestion_Ask(nullptr, &q, 3), 0);
}

TEST(SyCnQuestion, EnglishOnlyIdsAndEmptySlotsAnswerNo)
{
    auto a = qianFang();
    auto b = latinMix();
    for (syCnUtt *utt : {a.get(), b.get()})
        for (uint32_t unit = 0; unit < utt->unitCount; ++unit)
            for (uint32_t id : {53u, 54u, 55u, 56u, 57u, 58u, 59u, 60u, 61u, 62u, 63u, 64u, 65u, 66u, 67u, 68u, 69u,
                                70u, 71u, 72u, 73u, 74u, 75u, 76u, 77u, 78u, 79u, 80u, 81u, 82u, 83u, 84u, 85u, 86u,
                                88u, 100u, 127u, 255u})
                for (uint32_t v = 0; v < 256; v += 5)
                    ASSERT_EQ(ask(utt, unit, id, static_cast<uint8_t>(v)), 0) << "id " << id << " unit " << unit;
}

// Tone-set numbers from 20 on hold nothing, whatever the tones around.
TEST(SyCnQuestion, ToneSetQuestionsAboveSet19AnswerNo)
{
    auto utt = qianFang();
    for (uint32_t unit = 0; unit < utt->unitCount; ++unit)
        for (uint32_t id : {13u, 14u, 15u, 47u, 48u})
            for (uint32_t v = 20; v < 256; ++v)
                ASSERT_EQ(ask(utt.get(), unit, id, static_cast<uint8_t>(v)), 0) << "id " << id << " unit " << unit;
}

TEST(SyCnQuestion, AskStoresTheParameterByte)
{
    auto utt = qianFang();
    syQuery q{};
    q.phone = 7;
    q.syl = 5;
    for (uint32_t id : {2u, 8u, 21u, 47u, 87u, 88u}) {
        q.k = 99;
        syCnQuestion_Ask(utt.get(), &q, id);
        EXPECT_EQ(q.k, syQuestion_Param(id)) << "id " << id;
    }
}

// 前方、右转 through the Chinese processor (a lexicon of the four characters,
// one reading each; no prosody sections): the mark 、 puts break 4 before
// 右, the sentence starts at 10, nothing else breaks, and the break after the
// last syllable is 0.
//   units 0 E 1 E | 2 q 3 ian | 4 f 5 ang | 6 iou | 7 zh 8 uan | 9 E 10 E
//   tones 6 5 8 7; level-2 and level-4 units [2-3] [4-5]; level-10 [2-5]
const std::vector<Case> kProcessorCases = {
    {3, 3, 43, true},    {2, 2, E, true},     {2, 2, 8, false},    {6, 14, 2, true},   {6, 14, 0, false},
    {6, 9, 5, true},     {2, 11, 5, true},    {4, 16, 0x85, true}, {4, 16, 0x58, false}, {6, 37, 4, true},
    {4, 37, 0, true},    {4, 39, 4, true},    {2, 21, 65, true},   {2, 23, 72, true},  {7, 23, 84, true},
    {6, 24, 2, true},    {6, 24, 1, false},   {6, 25, 4, true},    {6, 25, 3, false},  {2, 18, 1, true},
    {4, 18, 5, true},    {6, 18, 4, true},    {8, 18, 8, true},    {7, 19, 72, true},  {6, 19, 65, true},
    {8, 26, 2, true},    {8, 26, 1, false},   {6, 46, 4, true},    {6, 46, 5, false},  {7, 36, 0, false},
};

TEST(SyCnQuestion, SentenceOfTheChineseProcessor)
{
    using navi::speechtest::cn::CnRig;
    using navi::speechtest::cn::gbk;
    using navi::speechtest::cn::syllable;
    navi::irf::CnLexicon lex;
    lex.posStrings = {"n"};
    const std::vector<std::pair<const char *, uint16_t>> readings = {
        {"前", syllable("qian", 2)}, {"方", syllable("fang", 1)}, {"右", syllable("you", 4)},
        {"转", syllable("zhuan", 3)}};
    for (const auto &[character, reading] : readings) {
        navi::irf::CnChar c;
        c.code = gbk(character);
        c.readings = {reading};
        lex.characters.push_back(c);
    }
    std::sort(lex.characters.begin(), lex.characters.end(),
              [](const navi::irf::CnChar &a, const navi::irf::CnChar &b) { return a.code < b.code; });
    std::string error;
    const std::vector<uint8_t> lexicon =
        navi::speechtest::cn::must(navi::irf::writeChineseLexicon(lex, &error), error, "lexicon");

    CnRig r;
    r.open(navi::speechtest::cn::cnPack(lexicon));
    struct Answer {
        Case c;
        int32_t answer;
    };
    std::vector<Answer> answers;
    std::vector<uint8_t> units;
    navi::fake::speechback::onSpeak([&](const syBackAccess *a) {
        const auto *utt = static_cast<const syCnUtt *>(a->utt);
        units.assign(utt->units, utt->units + utt->unitCount);
        for (const Case &c : kProcessorCases) {
            syQuery q{a->utt, a->query, static_cast<uint16_t>(c.unit),
                      static_cast<uint8_t>(a->unitSyllable(a->utt, c.unit)), 0, c.v};
            answers.push_back({c, a->askQuestion(a->utt, &q, c.id)});
        }
    });
    r.start();
    ASSERT_EQ(r.feed(SY_CHUNK_CHINESE, "前方"), SY_FEED_TAKEN);
    ASSERT_EQ(r.feed(SY_CHUNK_SYMBOL, "、"), SY_FEED_TAKEN);
    ASSERT_EQ(r.feed(SY_CHUNK_CHINESE, "右转"), SY_FEED_TAKEN);
    r.end();
    EXPECT_EQ(units, (std::vector<uint8_t>{E, E, 8, 43, 13, 39, 34, 4, 49, E, E}));
    ASSERT_EQ(answers.size(), kProcessorCases.size());
    for (const Answer &a : answers)
        EXPECT_EQ(a.answer != 0, a.c.yes) << "unit " << a.c.unit << " id " << a.c.id << " v "
                                          << static_cast<int>(a.c.v);
    r.close();
}

// Every id the Chinese side asks is seen answering yes and no in the tables
// above.
TEST(SyCnQuestion, TablesCoverEveryChineseId)
{
    std::map<uint32_t, std::pair<bool, bool>> seen;
    const std::vector<const std::vector<Case> *> tables = {
        &kPhoneCases, &kToneCases,  &kClassCases,  &kThreeSyllableClassCases, &kTwoSyllableClassCases,
        &kLevelCases, &kBreakCases, &kLatinCases,  &kLatinEdgeCases,          &kOneSyllableCases,
        &kProcessorCases};
    for (const std::vector<Case> *table : tables)
        for (const Case &c : *table)
            (c.yes ? seen[c.id].first : seen[c.id].second) = true;
    std::vector<uint32_t> ids;
    for (uint32_t id = 0; id <= 52; ++id)
        ids.push_back(id);
    ids.push_back(87);
    for (uint32_t id : ids) {
        const auto it = seen.find(id);
        ASSERT_NE(it, seen.end()) << "id " << id << " not asked";
        EXPECT_TRUE(it->second.first) << "id " << id << " never yes";
        EXPECT_TRUE(it->second.second) << "id " << id << " never no";
    }
}

}  // namespace
