// The context questions over the English utterance: a sentence laid out
// slot by slot as the sentence source leaves it and indexed as the pipeline
// does, asked as the back end's tree walk asks (the syllable from the
// phone-to-syllable map); every expectation is worked out by hand from the
// sentence drawn below. Also: the ids English never asks, ids past the
// table, the parameter byte, indices and records outside the layout (the
// address sanitizer proves no read leaves the record), syllable indexes
// past 255, and a sentence the pipeline made from text over a fixture
// lexicon.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "speech/engine/backend/sy_synth.h"
#include "speech/engine/data/sy_en_classes.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_questions.h"
#include "speech/engine/data/sy_units.h"
#include "speech/engine/english/sy_en_pipe.h"
#include "speech/engine/english/sy_en_question.h"
#include "speech/engine/english/sy_en_utt.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_res.h"
#include "tests/speech/engine/en_pipe_rig.h"
#include "tests/speech/engine/pack_fixture.h"
#include "tools/irf/container.h"
#include "tools/irf/lexicons.h"
#include "tools/irf/tables.h"

namespace {

// Phone codes of the sentence and the units they map to.
enum : uint8_t { S = 1, SH = 3, T = 7, D = 19, G = 20, N = 22, AW = 30, EY = 37, AX = 39, OW = 40 };
constexpr uint8_t PAUSE = SY_EN_PHONE_PAUSE;

struct SylSpec {
    std::vector<uint8_t> phones;
    uint8_t stress;
    uint8_t breakAfter;
    uint8_t label;
    uint8_t phraseLabel;
};

struct WordSpec {
    uint16_t firstSyllable;
    uint8_t syllables;
    uint8_t letterFlag;
};

// Lays out a sentence as the sentence source does (three sentinel syllables
// and two sentinel phones on either side) and indexes it as the pipeline
// does before the hand-off.
std::unique_ptr<syEnUtt> makeUtt(const std::vector<SylSpec> &syls, const std::vector<WordSpec> &words,
                                 const std::vector<uint16_t> &pwordStarts)
{
    std::unique_ptr<syEnUtt> u = std::make_unique<syEnUtt>();
    std::memset(u.get(), 0, sizeof *u);
    u->phones[0] = 0;
    u->phones[1] = SY_EN_PHONE_START;
    int32_t pc = 2;
    for (int k = 0; k < 3; ++k) {
        u->syllables[k].stress = SY_EN_STRESS_SENTINEL;
        u->syllables[k].phraseLabel = 255;
    }
    u->syllables[2].firstPhone = 1;
    int32_t sc = 3;
    for (const SylSpec &s : syls) {
        syEnSyllable &r = u->syllables[sc++];
        r.firstPhone = static_cast<uint16_t>(pc);
        r.stress = s.stress;
        r.breakAfter = s.breakAfter;
        r.syllableLabel = s.label;
        r.phraseLabel = s.phraseLabel;
        for (uint8_t p : s.phones)
            u->phones[pc++] = p;
    }
    for (int k = 0; k < 3; ++k) {
        syEnSyllable &r = u->syllables[sc + k];
        r.stress = SY_EN_STRESS_SENTINEL;
        r.phraseLabel = 255;
        r.firstPhone = static_cast<uint16_t>(pc + (k == 0 ? 0 : 1));
    }
    sc += 3;
    u->phones[pc++] = SY_EN_PHONE_END;
    u->phones[pc++] = 0;
    u->phoneCount = pc;
    u->syllableCount = sc;
    u->wordCount = static_cast<int32_t>(words.size());
    for (size_t i = 0; i < words.size(); ++i) {
        u->words[i].firstSyllable = words[i].firstSyllable;
        u->words[i].syllables = words[i].syllables;
        u->words[i].letterFlag = words[i].letterFlag;
        u->words[i].letters = 1;
    }
    u->pwordCount = static_cast<int32_t>(pwordStarts.size()) - 1;
    for (size_t i = 0; i < pwordStarts.size(); ++i)
        u->pwordStarts[i] = pwordStarts[i];
    syEnv env{};
    env.status = 1;
    syEnPipe_Index(&env, u.get());
    EXPECT_EQ(env.status, 1);
    return u;
}

// "A station, go downtown." with "a" read as a letter and joined to
// "station", a clause pause after "station", "go" and "downtown" two
// prosodic words of the second phrase:
//
//   phone  0  1   2  | 3 4 5  | 6  7  8 |  9  | 10 11 | 12 13 14 | 15 16 17 | 18  19
//   code   0 252 ey  | s t ey | sh ax n | 254 | g  ow | d  aw n  | t  aw n  | 253 0
//   syl       2   3  |   4    |    5    |  6  |   7   |    8     |    9     | 10
//   stress        1  |   10   |    0    | 255 |   1   |    9     |    10    |
//   break after   1  |   0    |    8    |  8  |   2   |    0     |    10    |
//   label         0  |   1    |    0    |  0  |   1   |    0     |    1     |
//   phrase label 255 |  255   |    1    |  0  |  255  |   255    |    0     |
//   word          a  | station (with the pause)  | go    | downtown           |
//   prosodic word    0                          | 1     | 2                  |
//
// Level units (breaks after of at least L end one), real syllables:
//   L1: [3] [4 5] [6] [7] [8 9]   L2: [3 4 5] [6] [7] [8 9]
//   L4 (phrases): [3 4 5] [6] [7 8 9]   L10: [3 .. 9]
std::unique_ptr<syEnUtt> sentence()
{
    const std::vector<SylSpec> syls = {
        {{EY}, SY_EN_STRESS_ONESYL, 1, 0, 255},            // 3
        {{S, T, EY}, SY_EN_STRESS_PRIMARY, 0, 1, 255},     // 4
        {{SH, AX, N}, SY_EN_STRESS_LIGHT, 8, 0, 1},        // 5
        {{PAUSE}, SY_EN_STRESS_SENTINEL, 8, 0, 0},         // 6
        {{G, OW}, SY_EN_STRESS_ONESYL, 2, 1, 255},         // 7
        {{D, AW, N}, SY_EN_STRESS_SECOND, 0, 0, 255},      // 8
        {{T, AW, N}, SY_EN_STRESS_PRIMARY, 10, 1, 0},      // 9
    };
    // The clause pause leaves two empty words behind it.
    const std::vector<WordSpec> words = {{3, 1, 1}, {4, 3, 0}, {7, 0, 0}, {7, 0, 0}, {7, 1, 0}, {8, 2, 0}};
    return makeUtt(syls, words, {3, 7, 8, 10});
}

// Asks id about phone p with value v as the tree walk does.
int32_t ask(syEnUtt *u, uint32_t id, uint32_t p, uint32_t v, syQuery *out = nullptr)
{
    syQuery q;
    std::memset(&q, 0, sizeof q);
    q.utt = u;
    q.phone = static_cast<uint16_t>(p);
    q.syl = p < static_cast<uint32_t>(u->phoneCount) ? static_cast<uint8_t>(u->phoneToSyllable[p])
                                                      : static_cast<uint8_t>(SY_BACK_NO_SYLLABLE);
    q.v = static_cast<uint8_t>(v);
    q.k = 0xEE;  // overwritten by the routine
    const int32_t answer = syEnQuestion_Ask(u, &q, id);
    if (out != nullptr)
        *out = q;
    return answer;
}

// Ids that the English routine never asks.
const std::set<uint32_t> &neverAsked()
{
    static const std::set<uint32_t> ids = {0,  1,  16, 17, 18, 24, 25, 34, 35, 37,
                                           38, 39, 40, 41, 42, 43, 44, 45, 46};
    return ids;
}

struct Row {
    uint32_t id, phone, v;
    int32_t yes;
};

// Units: s 81, t 95, sh 88, g 96, d 94, n 102, ey 117, ax 119, ow 120,
// aw 110; the pause and the edges 243; the outer phones 0.
const Row kRows[] = {
    // 2-4: the unit at p-1, p, p+1.
    {3, 4, 95, 1}, {3, 4, 94, 0}, {2, 4, 81, 1}, {2, 4, 95, 0}, {4, 4, 117, 1}, {4, 8, 243, 1}, {4, 8, 0, 0},
    {3, 1, 243, 1}, {3, 18, 243, 1}, {3, 9, 243, 1}, {2, 1, 0, 1}, {4, 19, 0, 1}, {4, 19, 243, 0},
    // 5-7: unit sets (52 voiceless stops, 72 diphthongs, 251 the pause,
    // 252 the Chinese edge unit, 255 any unit, 20 Mandarin obstruents).
    {6, 4, 52, 1}, {6, 3, 52, 0}, {5, 5, 52, 1}, {7, 4, 72, 1}, {7, 5, 72, 0}, {7, 8, 251, 1}, {5, 2, 251, 1},
    {5, 2, 252, 0}, {6, 10, 255, 1}, {6, 19, 255, 0}, {5, 4, 20, 0},
    // 8-12: stress of s-2 .. s+2 (v 1 light 0, 2 primary 10, 3 secondary 9,
    // 4 one-syllable 1, else the sentinel 255).
    {10, 5, 2, 1}, {10, 5, 1, 0}, {10, 6, 1, 1}, {10, 13, 3, 1}, {10, 2, 4, 1}, {10, 2, 2, 0}, {10, 9, 0, 1},
    {10, 9, 7, 1}, {10, 9, 1, 0}, {8, 5, 0, 1}, {8, 5, 4, 0}, {9, 5, 4, 1}, {9, 5, 2, 0}, {11, 5, 1, 1},
    {11, 5, 2, 0}, {12, 10, 2, 1}, {12, 10, 3, 0}, {12, 15, 0, 1},
    // 13-15, 47, 48: the stress code in tone set v (5 {8,9}, 7 {10..13},
    // 16 {5,10}; set 20 holds nothing).
    {14, 13, 5, 1}, {14, 13, 7, 0}, {14, 5, 7, 1}, {14, 5, 16, 1}, {14, 5, 5, 0}, {14, 5, 20, 0},
    {13, 15, 5, 1}, {13, 15, 7, 0}, {15, 12, 7, 1}, {15, 12, 5, 0}, {47, 9, 7, 1}, {47, 9, 5, 0}, {48, 10, 7, 1},
    {48, 5, 7, 0},
    // 19: position in the syllable.
    {19, 3, 72, 1}, {19, 4, 77, 1}, {19, 5, 84, 1}, {19, 5, 77, 0}, {19, 2, 65, 1}, {19, 9, 65, 1},
    {19, 10, 72, 1}, {19, 11, 84, 1}, {19, 1, 65, 1}, {19, 18, 65, 1},
    // 20-23, 49, 50: position of the level-lo unit in the level-hi unit
    // (0x20, 0x42, 0xA2, 0xA4, 0x40, 0xA0; nibble 0 is level 1).
    {20, 2, 72, 1}, {20, 2, 65, 0}, {20, 5, 84, 1}, {20, 9, 65, 1}, {20, 13, 65, 1}, {20, 1, 65, 1},
    {21, 2, 65, 1}, {21, 10, 72, 1}, {21, 13, 84, 1}, {21, 13, 77, 0},
    {22, 2, 72, 1}, {22, 9, 77, 1}, {22, 10, 77, 1}, {22, 16, 84, 1}, {22, 16, 65, 0},
    {23, 5, 72, 1}, {23, 9, 77, 1}, {23, 10, 84, 1}, {23, 10, 77, 0}, {23, 18, 65, 1},
    {49, 2, 72, 1}, {49, 6, 84, 1}, {49, 10, 72, 1}, {49, 16, 84, 1}, {49, 9, 65, 1}, {49, 9, 72, 0},
    {50, 2, 72, 1}, {50, 5, 77, 1}, {50, 10, 77, 1}, {50, 13, 84, 1}, {50, 13, 77, 0},
    // 26-29, 51: index from the start at most v.
    {26, 5, 2, 1}, {26, 5, 1, 0}, {26, 2, 1, 1}, {27, 13, 2, 1}, {27, 13, 1, 0}, {27, 10, 1, 1},
    {28, 10, 3, 1}, {28, 10, 2, 0}, {28, 16, 4, 1}, {28, 16, 3, 0}, {29, 9, 2, 1}, {29, 9, 1, 0},
    {29, 13, 3, 1}, {29, 13, 2, 0}, {51, 5, 2, 1}, {51, 5, 1, 0}, {51, 13, 1, 1},
    // 30-33, 52: index from the end at most v.
    {30, 2, 2, 1}, {30, 2, 1, 0}, {30, 13, 1, 1}, {31, 10, 2, 1}, {31, 10, 1, 0}, {32, 2, 4, 1}, {32, 2, 3, 0},
    {32, 9, 3, 1}, {32, 9, 2, 0}, {33, 2, 3, 1}, {33, 2, 2, 0}, {52, 2, 2, 1}, {52, 2, 1, 0}, {52, 5, 1, 1},
    // 36: at or after the nucleus (pause and edge phones: no answer).
    {36, 3, 0, 1}, {36, 3, 1, 0}, {36, 5, 1, 1}, {36, 5, 0, 0}, {36, 8, 1, 1}, {36, 6, 0, 1}, {36, 9, 0, 0},
    {36, 9, 1, 0}, {36, 1, 0, 0}, {36, 1, 1, 0}, {36, 2, 1, 1},
    // 53-55: phones of s-1, s, s+1 at most v; across a break of 8 or more
    // and at edges whether v is 0.
    {54, 5, 3, 1}, {54, 5, 2, 0}, {54, 9, 0, 1}, {54, 9, 1, 0}, {54, 1, 0, 1}, {54, 1, 5, 0},
    {53, 10, 0, 1}, {53, 10, 3, 0}, {53, 6, 3, 1}, {53, 6, 2, 0}, {53, 2, 0, 1}, {53, 16, 3, 1},
    {55, 5, 3, 1}, {55, 5, 2, 0}, {55, 6, 0, 1}, {55, 6, 3, 0}, {55, 16, 0, 1}, {55, 10, 3, 1}, {55, 10, 2, 0},
    // 56-58: syllables of the prosodic word k away, positive and at most v
    // (4, 1, and 1 for the last: the measure leaves out one syllable before
    // the sentence-end sentinel phone).
    {57, 2, 4, 1}, {57, 2, 3, 0}, {57, 13, 1, 1}, {57, 13, 0, 0}, {56, 10, 4, 1}, {56, 10, 3, 0},
    {56, 2, 255, 0}, {58, 10, 1, 1}, {58, 13, 255, 0}, {58, 1, 4, 1}, {58, 1, 3, 0}, {56, 18, 1, 1},
    // 59, 60: break before / after s in the range packed in v.
    {59, 5, 0x11, 1}, {59, 5, 0x22, 0}, {59, 5, 0x10, 1}, {59, 2, 0xAA, 1}, {59, 2, 0x98, 0}, {59, 10, 0x88, 1},
    {60, 6, 0x88, 1}, {60, 6, 0xA4, 1}, {60, 6, 0x47, 0}, {60, 10, 0x22, 1}, {60, 10, 0x33, 0},
    {60, 1, 0xAA, 1},
    // 61, 62: break before / after the prosodic word (10, 8, 2 before;
    // 8, 2, 10 after; 15 for the pause and the edges).
    {61, 13, 0x22, 1}, {61, 13, 0x33, 0}, {61, 10, 0x88, 1}, {61, 5, 0xAA, 1}, {61, 5, 0x88, 0},
    {62, 5, 0x88, 1}, {62, 5, 0x99, 0}, {62, 10, 0x22, 1}, {62, 16, 0xAA, 1}, {61, 9, 0xFF, 1},
    {62, 9, 0x88, 0}, {62, 9, 0xFF, 1}, {61, 1, 0xFF, 1}, {61, 1, 0xAA, 0},
    // 63-66: relative position (320 (i - 1) / (i + j - 2) + 16) / 32.
    {63, 5, 0xAA, 1}, {63, 5, 0x99, 0}, {63, 2, 0x00, 1}, {63, 2, 0x11, 0}, {63, 9, 0x00, 1},
    {64, 5, 0x33, 1}, {64, 5, 0x44, 0}, {64, 9, 0x55, 1}, {64, 9, 0x44, 0}, {64, 10, 0x88, 1},
    {64, 10, 0x99, 0}, {64, 13, 0xA9, 1}, {64, 2, 0x20, 1},
    {65, 13, 0xAA, 1}, {65, 10, 0x00, 1}, {65, 10, 0x11, 0},
    {66, 9, 0x33, 1}, {66, 9, 0x22, 0}, {66, 10, 0x77, 1}, {66, 10, 0x66, 0},
    // 67-70: stressed syllables (9, 10) in the phrase: before and after s
    // (both counting s), distance back and ahead (0: none); 255 at edges.
    {67, 16, 2, 1}, {67, 16, 1, 0}, {67, 2, 0, 1}, {67, 10, 0, 1}, {67, 13, 1, 1}, {67, 13, 0, 0},
    {68, 10, 2, 1}, {68, 10, 1, 0}, {68, 6, 0, 1}, {68, 3, 1, 1}, {68, 3, 0, 0},
    {69, 6, 1, 1}, {69, 6, 0, 0}, {69, 5, 0, 1}, {69, 16, 1, 1}, {69, 16, 0, 0},
    {70, 2, 1, 1}, {70, 2, 0, 0}, {70, 5, 0, 1}, {70, 10, 1, 1}, {70, 10, 0, 0},
    {67, 9, 255, 1}, {67, 9, 254, 0}, {69, 9, 255, 1}, {70, 1, 255, 1}, {70, 1, 15, 0}, {68, 18, 255, 1},
    // 71, 72: the nucleus's unit.
    {71, 5, 117, 1}, {71, 5, 119, 0}, {71, 7, 119, 1}, {71, 13, 110, 1}, {71, 9, 0, 1}, {71, 1, 0, 1},
    {72, 5, 72, 1}, {72, 7, 72, 0}, {72, 5, 246, 1}, {72, 5, 247, 0}, {72, 9, 246, 0},
    // 73-77: syllable label of s-2 .. s+2 nonzero exactly when v is; 255 for
    // sentinels and the pause.
    {75, 5, 1, 1}, {75, 5, 0, 0}, {75, 5, 255, 0}, {75, 5, 7, 1}, {75, 6, 0, 1}, {75, 6, 1, 0}, {75, 1, 255, 1},
    {73, 5, 255, 1}, {73, 5, 0, 0}, {74, 10, 255, 1}, {74, 10, 0, 0}, {74, 6, 1, 1}, {76, 5, 0, 1},
    {76, 5, 255, 0}, {77, 10, 1, 1}, {77, 10, 0, 0}, {77, 13, 255, 1}, {77, 2, 0, 1},
    // 83-86: labelled syllables in the phrase, as 67-70.
    {83, 16, 2, 1}, {83, 16, 1, 0}, {83, 2, 0, 1}, {83, 5, 1, 1}, {83, 5, 0, 0},
    {84, 10, 2, 1}, {84, 10, 1, 0}, {84, 6, 0, 1}, {84, 13, 1, 1}, {84, 13, 0, 0},
    {85, 16, 2, 1}, {85, 16, 1, 0}, {85, 6, 1, 1}, {85, 10, 0, 1},
    {86, 10, 2, 1}, {86, 10, 1, 0}, {86, 2, 1, 1}, {86, 2, 0, 0}, {86, 16, 0, 1},
    {83, 9, 255, 1}, {83, 9, 0, 0}, {86, 18, 255, 1},
    // 87: the letter flag of the word holding s.
    {87, 2, 1, 1}, {87, 2, 0, 0}, {87, 5, 0, 1}, {87, 5, 1, 0}, {87, 1, 0, 1}, {87, 1, 1, 0}, {87, 9, 0, 1},
};

TEST(SyEnQuestion, SentenceTable)
{
    std::unique_ptr<syEnUtt> u = sentence();
    ASSERT_EQ(u->phoneCount, 20);
    ASSERT_EQ(u->syllableCount, 13);
    for (const Row &r : kRows) {
        syQuery q;
        EXPECT_EQ(ask(u.get(), r.id, r.phone, r.v, &q), r.yes)
            << "id " << r.id << " phone " << r.phone << " v " << r.v;
        EXPECT_EQ(q.k, syQuestion_Param(r.id)) << "id " << r.id;
    }
}

TEST(SyEnQuestion, TableCoversEveryAskedIdBothWays)
{
    std::set<uint32_t> yes, no;
    for (const Row &r : kRows)
        (r.yes != 0 ? yes : no).insert(r.id);
    for (uint32_t id = 0; id < SY_QUESTION_COUNT; ++id) {
        if (neverAsked().count(id) != 0 || (id >= 78 && id <= 82))
            continue;
        EXPECT_EQ(yes.count(id), 1u) << "id " << id << " has no yes case";
        EXPECT_EQ(no.count(id), 1u) << "id " << id << " has no no case";
    }
    for (uint32_t id : neverAsked())
        EXPECT_EQ(yes.count(id) + no.count(id), 0u) << "id " << id;
}

TEST(SyEnQuestion, PhraseLabelIgnoresItsParameter)
{
    // Phrase label of the phrase holding the phone: phones 2..8 end at
    // syllable 5 (1), the pause at 6 (0), 10..17 at 9 (0); the edge phones
    // count with the nearest real phone.
    std::unique_ptr<syEnUtt> u = sentence();
    struct Case {
        uint32_t phone, v;
        int32_t yes;
    };
    const Case cases[] = {{3, 1, 1}, {3, 0, 0}, {8, 9, 1}, {9, 0, 1},  {9, 1, 0},
                          {13, 0, 1}, {13, 1, 0}, {1, 1, 1}, {18, 0, 1}, {18, 1, 0}};
    for (uint32_t id = 78; id <= 82; ++id)
        for (const Case &c : cases)
            EXPECT_EQ(ask(u.get(), id, c.phone, c.v), c.yes) << "id " << id << " phone " << c.phone;
}

TEST(SyEnQuestion, IsolatedSpanEdges)
{
    // Syllable 8 ("down", phones 12..14) spoken as a span of its own: the
    // phones just outside it become 252 and 253, the syllables holding them
    // edges (stress 255).
    std::unique_ptr<syEnUtt> u = sentence();
    EXPECT_EQ(ask(u.get(), 19, 10, 72), 1);  // g first in "go" before
    u->phones[11] = SY_EN_PHONE_START;
    u->phones[15] = SY_EN_PHONE_END;
    u->syllables[7].stress = SY_EN_STRESS_SENTINEL;
    u->syllables[9].stress = SY_EN_STRESS_SENTINEL;
    struct Case {
        uint32_t id, phone, v;
        int32_t yes;
    };
    const Case cases[] = {
        {2, 12, 243, 1}, {4, 14, 243, 1}, {5, 12, 251, 1}, {3, 11, 120, 0},
        // "go" now ends in an edge code: g is its only phone that counts.
        {19, 10, 65, 1}, {19, 10, 72, 0}, {19, 11, 65, 1},
        // An edge code at the start of "town" does not shorten it.
        {19, 16, 77, 1},
        // The neighbours are edge syllables.
        {74, 13, 255, 1}, {74, 13, 0, 0}, {76, 13, 255, 1}, {75, 13, 0, 1}, {54, 10, 0, 1}, {54, 10, 2, 0},
        {10, 10, 0, 1}, {67, 10, 255, 1}, {83, 16, 255, 1}, {54, 13, 3, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ask(u.get(), c.id, c.phone, c.v), c.yes) << "id " << c.id << " phone " << c.phone << " v " << c.v;
}

TEST(SyEnQuestion, NeverAskedAndOutOfTableIdsAnswerNo)
{
    std::unique_ptr<syEnUtt> u = sentence();
    for (uint32_t p = 0; p < 22; ++p) {
        for (uint32_t v = 0; v < 256; ++v) {
            for (uint32_t id : neverAsked())
                ASSERT_EQ(ask(u.get(), id, p, v), 0) << "id " << id << " phone " << p << " v " << v;
            for (uint32_t id : {88u, 100u, 127u, 255u, 100000u}) {
                syQuery q;
                ASSERT_EQ(ask(u.get(), id, p, v, &q), 0) << "id " << id;
                ASSERT_EQ(q.k, 0u);
            }
        }
    }
    // The parameter byte is set for every id, also without an utterance.
    syQuery q;
    std::memset(&q, 0, sizeof q);
    for (uint32_t id = 0; id < SY_QUESTION_COUNT; ++id) {
        q.k = 0xEE;
        EXPECT_EQ(syEnQuestion_Ask(nullptr, &q, id), 0);
        EXPECT_EQ(q.k, syQuestion_Param(id)) << "id " << id;
    }
    EXPECT_EQ(syQuestion_Param(21), 0x42u);
    EXPECT_EQ(syQuestion_Param(73), 254u);
    EXPECT_EQ(syEnQuestion_Ask(u.get(), nullptr, 3), 0);
}

TEST(SyEnQuestion, EnglishLevelNibbles)
{
    const uint32_t levels[16] = {1, 0, 2, 3, 4, 0, 0, 0, 8, 0, 10, 0, 0, 0, 0, 0};
    for (uint32_t n = 0; n < 16; ++n)
        EXPECT_EQ(syQuestion_EnglishLevel(n), levels[n]) << "nibble " << n;
    EXPECT_EQ(syQuestion_PositionCode(1, 1), 65u);
    EXPECT_EQ(syQuestion_PositionCode(1, 0), 72u);
    EXPECT_EQ(syQuestion_PositionCode(0, 0), 77u);
    EXPECT_EQ(syQuestion_PositionCode(0, 1), 84u);
}

TEST(SyEnQuestion, SyllableWithoutVowelHasNoNucleus)
{
    // "button" with a syllabic n: [b ax] [t n]. The second syllable has no
    // vowel, and no unit of kind 2 either (among the English units only the
    // vowels are), so none of its phones is at or after a nucleus.
    const std::vector<SylSpec> syls = {{{18, AX}, SY_EN_STRESS_PRIMARY, 0, 1, 255},
                                       {{T, N}, SY_EN_STRESS_LIGHT, 10, 0, 1}};
    std::unique_ptr<syEnUtt> u = makeUtt(syls, {{3, 2, 0}}, {3, 5});
    // phones: 0 252 | b ax | t n | 253 0
    ASSERT_EQ(syUnit_Class4(SY_UNIT_EN_N), 3u);
    EXPECT_EQ(ask(u.get(), 36, 4, 0), 1);
    EXPECT_EQ(ask(u.get(), 36, 4, 1), 0);
    EXPECT_EQ(ask(u.get(), 36, 5, 0), 1);
    EXPECT_EQ(ask(u.get(), 36, 5, 1), 0);
    EXPECT_EQ(ask(u.get(), 36, 2, 0), 1);  // b before ax
    EXPECT_EQ(ask(u.get(), 36, 3, 1), 1);
    // Its missing nucleus maps to 0 for 71.
    EXPECT_EQ(ask(u.get(), 71, 5, 0), 1);
    EXPECT_EQ(ask(u.get(), 71, 2, SY_UNIT_EN_AX), 1);
}

TEST(SyEnQuestion, DistancesStopAtFifteenAndSyllablesPast255)
{
    // One long word of 280 one-phone syllables: secondary stress on the
    // first, primary on syllable 260 (record index), label 1 on syllable 10.
    std::vector<SylSpec> syls(280, SylSpec{{AX}, SY_EN_STRESS_LIGHT, 0, 0, 255});
    syls[0].stress = SY_EN_STRESS_SECOND;
    syls[260 - 3].stress = SY_EN_STRESS_PRIMARY;
    syls[10 - 3].label = 1;
    syls.back().breakAfter = 10;
    syls.back().phraseLabel = 1;
    std::unique_ptr<syEnUtt> u = makeUtt(syls, {}, {3, 283});
    ASSERT_EQ(u->syllableCount, 286);
    // Syllable s has phone s - 1.
    ASSERT_EQ(u->phoneToSyllable[259], 260);
    // The query holds 260 & 0xFF = 4; the routine reads syllable 260.
    EXPECT_EQ(ask(u.get(), 10, 259, 2), 1);
    EXPECT_EQ(ask(u.get(), 10, 259, 1), 0);
    EXPECT_EQ(ask(u.get(), 10, 3, 1), 1);  // syllable 4 itself: light
    // Distance back from syllable 30 to syllable 3: 27, read as 15.
    EXPECT_EQ(ask(u.get(), 69, 29, 15), 1);
    EXPECT_EQ(ask(u.get(), 69, 29, 14), 0);
    // Ahead from syllable 240 to 260: 20, read as 15; from 250: 10.
    EXPECT_EQ(ask(u.get(), 70, 239, 15), 1);
    EXPECT_EQ(ask(u.get(), 70, 239, 14), 0);
    EXPECT_EQ(ask(u.get(), 70, 249, 10), 1);
    EXPECT_EQ(ask(u.get(), 70, 249, 9), 0);
    // Labelled syllable 10, 20 back from syllable 30 and 6 ahead of 4.
    EXPECT_EQ(ask(u.get(), 85, 29, 15), 1);
    EXPECT_EQ(ask(u.get(), 85, 29, 14), 0);
    EXPECT_EQ(ask(u.get(), 86, 3, 6), 1);
    EXPECT_EQ(ask(u.get(), 86, 3, 5), 0);
    // Two stressed syllables in the phrase: up to 260 both, after 261 none.
    EXPECT_EQ(ask(u.get(), 67, 259, 2), 1);
    EXPECT_EQ(ask(u.get(), 67, 259, 1), 0);
    EXPECT_EQ(ask(u.get(), 68, 260, 0), 1);
}

TEST(SyEnQuestion, IndicesAndRecordsOutsideTheLayoutAreNeverRead)
{
    std::unique_ptr<syEnUtt> good = sentence();
    // Phones and syllables past the counts, on a good record.
    for (uint32_t id = 0; id < 90; ++id) {
        for (uint32_t p : {0u, 19u, 20u, 400u, 787u, 788u, 65535u}) {
            for (uint32_t s : {0u, 12u, 13u, 200u, 255u}) {
                for (uint32_t v : {0u, 1u, 65u, 255u}) {
                    syQuery q;
                    std::memset(&q, 0, sizeof q);
                    q.phone = static_cast<uint16_t>(p);
                    q.syl = static_cast<uint8_t>(s);
                    q.v = static_cast<uint8_t>(v);
                    (void)syEnQuestion_Ask(good.get(), &q, id);
                }
            }
        }
    }
    // A phone past the count reads as code 0.
    EXPECT_EQ(ask(good.get(), 3, 25, 0), 1);
    EXPECT_EQ(ask(good.get(), 6, 25, 255), 0);
    // A syllable past the record reads as a sentinel.
    syQuery q;
    std::memset(&q, 0, sizeof q);
    q.phone = 400;
    q.syl = 200;
    q.v = 0;
    EXPECT_EQ(syEnQuestion_Ask(good.get(), &q, 10), 1);
    q.v = 255;
    EXPECT_EQ(syEnQuestion_Ask(good.get(), &q, 75), 1);

    // Records whose counts and indexes break the layout.
    std::unique_ptr<syEnUtt> bad = std::make_unique<syEnUtt>();
    for (int32_t variant = 0; variant < 3; ++variant) {
        std::memset(bad.get(), variant == 0 ? 0xFF : 0x7F, sizeof *bad);
        if (variant == 0) {
            bad->phoneCount = 100000;
            bad->syllableCount = 100000;
            bad->pwordCount = 100000;
            bad->wordCount = 100000;
        } else if (variant == 1) {
            bad->phoneCount = -5;
            bad->syllableCount = -5;
            bad->pwordCount = -5;
            bad->wordCount = -5;
        } else {
            bad->phoneCount = 3;
            bad->syllableCount = 2;
            bad->pwordCount = 1;
            bad->wordCount = 1;
        }
        for (uint32_t id = 0; id < 88; ++id)
            for (uint32_t p : {0u, 1u, 2u, 5u, 700u, 787u, 65535u})
                for (uint32_t s : {0u, 1u, 3u, 100u, 255u}) {
                    std::memset(&q, 0, sizeof q);
                    q.phone = static_cast<uint16_t>(p);
                    q.syl = static_cast<uint8_t>(s);
                    q.v = 1;
                    (void)syEnQuestion_Ask(bad.get(), &q, id);
                }
    }
}

// ---- A sentence the pipeline made ----

// The fixture lexicon: one stressed syllable each ("turn", "left", "road"),
// two with the first stressed ("onto"), one unstressed ("the").
std::vector<uint8_t> lexiconPack()
{
    using navi::speechtest::enLexWord;
    const std::vector<navi::irf::EnLexWord> entries = {
        enLexWord("turn", {T, 41, N}, 1, 1),      enLexWord("left", {23, 36, 5, T}, 1, 1),
        enLexWord("onto", {29, N, T, 45}, 0, 2),  enLexWord("the", {14, 29}, 46, 1),
        enLexWord("road", {10, OW, D}, 1, 1),
    };
    std::string error;
    navi::irf::PackWriter writer;
    const auto sections = navi::irf::writeEnglishLexicon(entries, {}, {}, &error);
    EXPECT_TRUE(sections.has_value()) << error;
    if (sections) {
        writer.add(syId_EnLexiconIndex, sections->index);
        writer.add(syId_EnLexiconEntries, sections->entries);
    }
    const auto cube = navi::irf::writePosCube(100, {}, &error);
    EXPECT_TRUE(cube.has_value()) << error;
    if (cube)
        writer.add(syId_PosCube, *cube);
    return writer.bytes();
}

TEST(SyEnQuestion, SentenceFromThePipeline)
{
    navi::speechtest::EnPipeRig rig(lexiconPack());
    ASSERT_TRUE(syEnv_Ok(rig.env));
    rig.run("Turn left, onto the road.");
    ASSERT_TRUE(syEnv_Ok(rig.env));
    ASSERT_EQ(rig.handed.size(), 1u);
    syEnUtt *u = rig.handed[0].get();
    // 0 252 | t er n | l eh f t | pause | ah n t uh | dh ah | r ow d | 253 0
    ASSERT_EQ(u->phoneCount, 21);
    const uint32_t units[] = {0,   243, 95,  121, 102, 103, 116, 90,  95,  243, 109,
                              102, 95,  125, 82,  109, 89,  120, 94,  243, 0};
    for (uint32_t p = 0; p < 21; ++p) {
        EXPECT_EQ(ask(u, 3, p, units[p]), 1) << "phone " << p;
        EXPECT_EQ(ask(u, 3, p, units[p] + 1), 0) << "phone " << p;
    }
    // Position in the syllable and the nucleus: "turn", "left", "road".
    struct Case {
        uint32_t phone, position, afterNucleus;
    };
    const Case cases[] = {{2, 72, 0},  {3, 77, 1},  {4, 84, 1},  {5, 72, 0},  {6, 77, 1},
                          {7, 77, 1},  {8, 84, 1},  {16, 72, 0}, {17, 77, 1}, {18, 84, 1}};
    for (const Case &c : cases) {
        EXPECT_EQ(ask(u, 19, c.phone, c.position), 1) << "phone " << c.phone;
        EXPECT_EQ(ask(u, 36, c.phone, c.afterNucleus), 1) << "phone " << c.phone;
        EXPECT_EQ(ask(u, 36, c.phone, 1 - c.afterNucleus), 0) << "phone " << c.phone;
    }
    EXPECT_EQ(ask(u, 19, 9, 65), 1);  // the pause alone in its syllable
    EXPECT_EQ(ask(u, 36, 9, 0), 0);
    EXPECT_EQ(ask(u, 36, 9, 1), 0);
    // The clause pause: a major break on both sides, an edge syllable.
    EXPECT_EQ(ask(u, 55, 8, 0), 1);
    EXPECT_EQ(ask(u, 55, 8, 4), 0);
    EXPECT_EQ(ask(u, 53, 10, 0), 1);
    EXPECT_EQ(ask(u, 54, 5, 4), 1);
    EXPECT_EQ(ask(u, 54, 5, 3), 0);
    EXPECT_EQ(ask(u, 75, 9, 255), 1);
    EXPECT_EQ(ask(u, 67, 9, 255), 1);
    // Sentence edges around the first and last real syllables.
    EXPECT_EQ(ask(u, 59, 2, 0xAA), 1);
    EXPECT_EQ(ask(u, 60, 18, 0xAA), 1);
    EXPECT_EQ(ask(u, 60, 2, 0xAA), 0);
    EXPECT_EQ(ask(u, 71, 2, SY_UNIT_EN_ER), 1);
    EXPECT_EQ(ask(u, 71, 17, SY_UNIT_EN_OW), 1);
    // The pack has no labelling trees: every label is class 0.
    for (uint32_t p : {2u, 6u, 12u, 18u}) {
        EXPECT_EQ(ask(u, 75, p, 0), 1) << "phone " << p;
        EXPECT_EQ(ask(u, 75, p, 1), 0) << "phone " << p;
        EXPECT_EQ(ask(u, 80, p, 0), 1) << "phone " << p;
        EXPECT_EQ(ask(u, 87, p, 0), 1) << "phone " << p;
    }
    // Every id on every phone the back end can ask about, and beyond.
    for (uint32_t id = 0; id < 90; ++id)
        for (uint32_t p = 0; p < 24; ++p)
            for (uint32_t v : {0u, 1u, 72u, 243u, 255u}) {
                syQuery q;
                (void)ask(u, id, p, v, &q);
                ASSERT_EQ(q.k, syQuestion_Param(id));
            }
}

}  // namespace
