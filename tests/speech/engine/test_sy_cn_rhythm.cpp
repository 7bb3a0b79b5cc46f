// Rhythm rules: sections written by tools/irf's rhythm-rule writer inside a
// pack held in memory, applied to runs built by hand: without a lexicon (the
// words carry no tag letters, so the built-in letters of the virtual words
// and the letters s, q, r, o and n decide), and with a lexicon written by
// writeChineseLexicon (tag letters and their score bytes, extra costs, the
// "x" mark and the surname reading under part of speech 20).
//
// Scores are checked by their thresholds: a node with the score word's
// threshold one below the expected running score forms the unit, one at it
// does not. Candidates are compared through the part-of-speech code the
// winner writes. Unit layouts, the word list after each unit, the first slot
// argument, a missing section, hostile sections (refused at open with the
// status word left set), children that loop back and failed reads.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "speech/engine/chinese/sy_cn_lex.h"
#include "speech/engine/chinese/sy_cn_private.h"
#include "speech/engine/chinese/sy_cn_rules.h"
#include "speech/engine/data/sy_cn_syllables.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_layouts.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_res.h"
#include "tests/speech/engine/cn_rig.h"
#include "tests/speech/engine/pack_fixture.h"
#include "tools/irf/container.h"
#include "tools/irf/lexicons.h"
#include "tools/irf/rules.h"

namespace {

using navi::irf::RhythmNode;
using navi::irf::RhythmScore;
using navi::speechtest::MemoryPack;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kPosBefore = SY_CN_POS_NOUN;  // what the run's slots carry
constexpr uint32_t kAllWords = 15;              // a word count past any run here

std::vector<uint8_t> gbk(const std::string &utf8)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter *cnv = ucnv_open("GBK", &status);
    EXPECT_TRUE(U_SUCCESS(status));
    ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    std::vector<char> out(utf8.size() * 2 + 8);
    const int32_t n = ucnv_fromAlgorithmic(cnv, UCNV_UTF8, out.data(), static_cast<int32_t>(out.size()), utf8.data(),
                                           static_cast<int32_t>(utf8.size()), &status);
    ucnv_close(cnv);
    EXPECT_TRUE(U_SUCCESS(status)) << utf8 << ": " << u_errorName(status);
    if (U_FAILURE(status))
        return {};
    return std::vector<uint8_t>(out.begin(), out.begin() + n);
}

// ---- Trees ----

RhythmNode node(char letter, std::vector<RhythmNode> children = {})
{
    RhythmNode n;
    n.letter = static_cast<uint8_t>(letter);
    n.children = std::move(children);
    return n;
}

RhythmNode scored(char letter, uint16_t threshold, uint8_t pos, uint8_t first = 1, uint8_t count = kAllWords,
                  std::vector<RhythmNode> children = {})
{
    RhythmNode n = node(letter, std::move(children));
    n.score = RhythmScore{threshold, pos, first, count};
    return n;
}

// A chain of nodes, one per letter, the last with a score word.
RhythmNode chain(const std::string &letters, uint16_t threshold, uint8_t pos)
{
    RhythmNode last = scored(letters.back(), threshold, pos);
    for (size_t i = letters.size() - 1; i-- > 0;)
        last = node(letters[i], {last});
    return last;
}

Bytes section(const std::vector<RhythmNode> &roots)
{
    std::string error;
    const auto bytes = navi::irf::writeRhythmRules(roots, &error);
    EXPECT_TRUE(bytes.has_value()) << error;
    return bytes.value_or(Bytes{});
}

void putU32(Bytes &b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A raw section: the header with count, then the words.
Bytes rawSection(uint16_t count, const std::vector<uint32_t> &words)
{
    Bytes b = {0, 0, static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)};
    for (uint32_t w : words)
        putU32(b, w);
    return b;
}

uint32_t nodeWord(char letter, uint32_t children, uint32_t offset, bool score = false)
{
    return static_cast<uint8_t>(letter) | children << SY_RHYTHM_CHILD_COUNT_SHIFT | offset << SY_RHYTHM_OFFSET_SHIFT |
           (score ? SY_RHYTHM_SCORE_BIT : 0u);
}

// ---- The rig ----

// A pack holding the rhythm section (or none), a Mandarin pipeline without a
// lexicon, and a run laid out from a text and its word lengths.
struct RhythmRig : navi::speechtest::cn::StepRig {
    bool lexicon = false;

    explicit RhythmRig(const std::optional<Bytes> &rules, const std::optional<Bytes> &lex = std::nullopt)
        : StepRig(4096)
    {
        navi::irf::PackWriter writer;
        writer.add(syId_MergeRules, Bytes(18, 0));
        if (rules)
            writer.add(syId_Rhythm, *rules);
        if (lex) {
            writer.add(syId_LexiconMandarin, *lex);
            lexicon = true;
        }
        openPack(writer.bytes());
    }

    // The lexicon first (when the pack has one), then the rules.
    int32_t open()
    {
        if (lexicon)
            openLexicon();
        return syCnRhythm_Open(env, &pipe.rhythm, list);
    }

    // Every word of one or two syllables gets its lexicon entry.
    void attachEntries()
    {
        for (uint32_t i = 0; i < run->slotCount; ++i) {
            const int len = run->slots[i].wordLen;
            if (len != 1 && len != 2)
                continue;
            run->slots[i].lexRef = entryAt(run->slots[i].syl.textOffset, static_cast<uint32_t>(len));
            ASSERT_NE(run->slots[i].lexRef, 0u) << "slot " << i;
        }
    }

    void build(const std::string &utf8, const std::vector<int> &words)
    {
        const Bytes bytes = gbk(utf8);
        ASSERT_LE(bytes.size(), SY_CN_RUN_BYTES);
        const size_t count = setText(bytes);
        size_t at = 0;
        for (int len : words) {
            ASSERT_LE(at + static_cast<size_t>(len), count);
            for (int k = 0; k < len; ++k) {
                syCnSlot &s = run->slots[at + static_cast<size_t>(k)];
                s.syl.textOffset = static_cast<uint8_t>(2 * (at + static_cast<size_t>(k)));
                s.syl.script = SY_CN_SCRIPT_CHINESE;
                s.syl.tone = SY_CN_TONE_1;
                s.syl.pos = kPosBefore;
                s.wordLen = static_cast<int8_t>(k == 0 ? len : -k);
                s.rhythm = s.wordLen;
                s.stage = SY_CN_STAGE_SEGMENTED;
            }
            at += static_cast<size_t>(len);
        }
        ASSERT_EQ(at, count) << "words must cover the run";
    }

    // Builds a run of n one-syllable words from a repeated character.
    void singles(uint32_t n)
    {
        std::string t;
        for (uint32_t i = 0; i < n; ++i)
            t += "好";
        build(t, std::vector<int>(n, 1));
    }

    int32_t apply(uint32_t first = 0) { return syCnRhythm_Apply(env, &pipe, run.get(), first); }

    std::vector<int> rhythm() const
    {
        return column([](const syCnSlot &s) { return s.rhythm; });
    }
    std::vector<int> wordLens() const
    {
        return column([](const syCnSlot &s) { return s.wordLen; });
    }
    std::vector<int> pos() const
    {
        return column([](const syCnSlot &s) { return s.syl.pos; });
    }
};

// ---- Scores ----

struct ScoreRow {
    const char *what;
    const char *letters;   // one node per word from the anchor on
    const char *text;
    std::vector<int> words;
    int running;           // the running score at the last node; -1: it never matches
};

TEST(SyCnRhythm, ScoreChangesByLetter)
{
    const ScoreRow rows[] = {
        {"q on the anchor", "q", "好", {1}, 183},
        {"r on the anchor", "r", "好", {1}, 183},
        {"s on the anchor (no syllables)", "s", "好", {1}, 178},
        {"n on the anchor", "n", "好", {1}, -1},
        {"o on the anchor", "o", "好", {1}, -1},
        {"s on a one-syllable word", "qs", "好", {1}, 191},
        {"s on a two-syllable word", "qs", "你好", {2}, 183},
        {"q on a word", "qq", "好", {1}, 183},
        {"r on a word", "qr", "你好", {2}, 183},
        {"o on two equal characters", "qo", "谢谢", {2}, 183},
        {"o on two characters", "qo", "你好", {2}, 156},
        {"o on one syllable", "qo", "好", {1}, -1},
        {"o on three syllables", "qo", "展览馆", {3}, -1},
        {"k on a word without tags", "qk", "好", {1}, -1},
        {"x on a word without tags", "qx", "好", {1}, -1},
        {"an unknown letter", "qz", "好", {1}, -1},
        {"d on a word without an entry", "qd", "好", {1}, -1},
        {"m on a word without an entry", "qm", "好", {1}, -1},
        {"n without a repeat or an entry", "qsn", "好人", {1, 1}, -1},
        {"n on a repeat after s (2 - 8, at least 0)", "qsn", "好好", {1, 1}, 191},
        {"n on a repeat after q (2 - 0)", "qqn", "好好", {1, 1}, 185},
        {"n on a repeated two-syllable word", "qsn", "谢谢谢谢", {2, 2}, 185},
        {"n: same characters, other length", "qsn", "好好好", {1, 2}, -1},
        {"k on the closing word", "qsk", "好", {1}, 237},
        {"s on the closing word", "qss", "好", {1}, 191},
        {"q beyond the last word", "qsq", "好", {1}, -1},
        {"o beyond the last word", "qso", "好", {1}, -1},
        {"a longer path to the closing word", "qssk", "你好吗", {2, 1}, 237},
    };
    for (const ScoreRow &row : rows) {
        SCOPED_TRACE(row.what);
        for (int delta : {1, 0}) {
            const int threshold = row.running < 0 ? 0 : row.running - delta;
            RhythmRig rig(section({chain(row.letters, static_cast<uint16_t>(threshold), 9)}));
            ASSERT_EQ(rig.open(), -1);
            rig.build(row.text, row.words);
            EXPECT_EQ(rig.apply(), -1);
            EXPECT_EQ(rig.env->status, 1);
            const bool formed = row.running >= 0 && delta == 1;
            EXPECT_EQ(rig.run->slots[0].syl.pos, formed ? 9 : kPosBefore) << "threshold " << threshold;
            if (formed) {
                EXPECT_EQ(rig.run->slots[0].wordLen, static_cast<int>(std::strlen(row.text) / 3));
            }
        }
    }
}

// Two rules compete: the first with candidate score c (a root "r" on the
// anchor: 183 - threshold), the second as given; the winner's code says
// which won.
struct CompeteRow {
    const char *what;
    const char *text;
    std::vector<int> words;
    RhythmNode second;
    int firstScore;
    int winner;  // 3 the first, 4 the second
};

TEST(SyCnRhythm, BestCandidateAndBonuses)
{
    // q (183) s on a one-syllable word (191) k on the closing word (237):
    // threshold 236 leaves 1, plus 35 at the closing word.
    const RhythmNode closing = node('q', {node('s', {scored('k', 236, 4)})});
    // q (183) s on a two-syllable word (183): threshold 182 leaves 1, plus 7.
    const RhythmNode twoSyllables = node('q', {scored('s', 182, 4)});
    // The bonus stays in the running score for the children: k on the
    // closing word then stands at 183 + 7 + 46 = 236.
    const RhythmNode kept = node('q', {scored('s', 182, 5, 1, kAllWords, {scored('k', 235, 4)})});
    const RhythmNode keptAt = node('q', {scored('s', 182, 5, 1, kAllWords, {scored('k', 236, 4)})});
    // Without a candidate at s there is no bonus: k stands at 229.
    const RhythmNode noBonus = node('q', {scored('s', 183, 5, 1, kAllWords, {scored('k', 228, 4)})});
    const RhythmNode noBonusAt = node('q', {scored('s', 183, 5, 1, kAllWords, {scored('k', 229, 4)})});
    // A one-syllable word earns no bonus: q s stands at 191, candidate 1.
    const RhythmNode oneSyllable = node('q', {scored('s', 190, 4)});

    const CompeteRow rows[] = {
        {"closing bonus beats 35", "好", {1}, closing, 35, 4},
        {"closing bonus ties 36: the first wins", "好", {1}, closing, 36, 3},
        {"two-syllable bonus beats 7", "你好", {2}, twoSyllables, 7, 4},
        {"two-syllable bonus ties 8: the first wins", "你好", {2}, twoSyllables, 8, 3},
        {"one-syllable word: no bonus", "好", {1}, oneSyllable, 1, 3},
        {"one-syllable word beats 0", "好", {1}, oneSyllable, 0, 4},
        {"bonus kept for the children", "你好", {2}, kept, 35, 4},
        {"bonus kept for the children, at the threshold", "你好", {2}, keptAt, 35, 3},
        {"no bonus without a candidate", "你好", {2}, noBonus, 35, 4},
        {"no bonus without a candidate, at the threshold", "你好", {2}, noBonusAt, 35, 3},
    };
    for (const CompeteRow &row : rows) {
        SCOPED_TRACE(row.what);
        const uint16_t threshold = static_cast<uint16_t>(183 - row.firstScore);
        std::vector<RhythmNode> roots = {scored('r', threshold, 3), row.second};
        if (row.firstScore == 0)
            roots = {scored('r', 183, 3), row.second};  // never a candidate
        RhythmRig rig(section(roots));
        ASSERT_EQ(rig.open(), -1);
        rig.build(row.text, row.words);
        EXPECT_EQ(rig.apply(), -1);
        EXPECT_EQ(rig.run->slots[0].syl.pos, row.winner);
    }
}

TEST(SyCnRhythm, EqualCandidatesKeepTheFirst)
{
    for (bool swap : {false, true}) {
        std::vector<RhythmNode> roots = {scored('q', 180, 3), scored('r', 180, 4)};
        if (swap)
            std::swap(roots[0], roots[1]);
        RhythmRig rig(section(roots));
        ASSERT_EQ(rig.open(), -1);
        rig.build("好", {1});
        rig.apply();
        EXPECT_EQ(rig.run->slots[0].syl.pos, swap ? 4 : 3);
    }
    // A deeper node with a higher candidate wins over its parent.
    RhythmRig rig(section({scored('q', 182, 3, 1, kAllWords, {scored('s', 182, 4)})}));
    ASSERT_EQ(rig.open(), -1);
    rig.build("好", {1});
    rig.apply();
    EXPECT_EQ(rig.run->slots[0].syl.pos, 4);
}

// Returning from a node takes its change back out of the running score: a
// deep path first, then a rule that stands at 191 only when the path's +5
// +8 +8 are gone.
TEST(SyCnRhythm, ReturningUndoesTheScore)
{
    for (const auto &[threshold, winner] : {std::pair<uint16_t, int>{188, 5}, {190, 3}}) {
        SCOPED_TRACE(threshold);
        RhythmRig rig(section({scored('q', 181, 3), node('q', {node('s', {node('s')})}),
                               node('r', {scored('s', threshold, 5)})}));
        ASSERT_EQ(rig.open(), -1);
        rig.build("好好", {1, 1});
        rig.apply();
        EXPECT_EQ(rig.run->slots[0].syl.pos, winner);
    }
}

// ---- With a lexicon ----

uint16_t code(const char *utf8)
{
    const Bytes b = gbk(utf8);
    EXPECT_EQ(b.size(), 2u) << utf8;
    return b.size() == 2 ? static_cast<uint16_t>(b[0] << 8 | b[1]) : 0;
}

uint16_t syllable(const char *form, uint32_t digit)
{
    const uint32_t row = sySyl_FindMandarin(form, static_cast<uint32_t>(std::strlen(form)));
    EXPECT_NE(row, SY_CN_NONE) << form;
    return static_cast<uint16_t>((row + 1u) << 4 | digit);
}

// Tag strings of the fixture lexicon (index 0: none).
enum Tags : uint8_t { kNoTags = 0, kX = 1, kXA = 2, kThirteen = 3, kN = 4 };

// Characters with tag letters, score bytes and extra costs: 单 and 王 carry
// "x" (score bytes 200, 190), 大 "xa" (200, 0), 人 the byte 13 with cost
// 231, 中 "n" (190), 好 "n" with score byte 0; 甲 ... 丑 carry the extra
// costs at both edges of every band.
Bytes fixtureLexicon()
{
    navi::irf::CnLexicon lex;
    lex.posStrings = {"n"};
    lex.tagStrings = {"", "x", "xa", "\x0D", "n"};
    auto add = [&](const char *c, uint8_t cost, uint8_t tags, std::vector<uint8_t> scores) {
        navi::irf::CnChar ch;
        ch.code = code(c);
        ch.cost = cost;
        ch.readings = {syllable("a", 1)};
        ch.tags.index = tags;
        ch.tags.scores = std::move(scores);
        lex.characters.push_back(ch);
    };
    add("单", 150, kX, {200});
    navi::irf::CnWord danXian;  // 单先, tagged "x" like a surname
    danXian.rest = {code("先")};
    danXian.tags.index = kX;
    danXian.tags.scores = {200};
    lex.characters.back().words.push_back(danXian);
    add("王", 150, kX, {190});
    add("大", 150, kXA, {200, 0});
    add("人", 231, kThirteen, {180});
    add("中", 150, kN, {190});
    add("好", 150, kN, {0});
    const char *const costChars[] = {"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬", "癸", "子", "丑"};
    const uint8_t costs[] = {231, 230, 168, 167, 139, 138, 111, 110, 84, 83, 20, 19};
    for (size_t i = 0; i < 12; ++i)
        add(costChars[i], costs[i], kNoTags, {});
    add("先", 150, kNoTags, {});
    add("生", 150, kNoTags, {});
    std::string error;
    const auto bytes = navi::irf::writeChineseLexicon(lex, &error);
    EXPECT_TRUE(bytes.has_value()) << error;
    return bytes.value_or(Bytes{});
}

TEST(SyCnRhythm, ScoreChangesFromTheLexicon)
{
    const ScoreRow rows[] = {
        {"x by its score byte", "qx", "单", {1}, 183 + 22},
        {"x by another score byte", "qx", "王", {1}, 183 + 12},
        {"a tag with score byte 0", "qa", "大", {1}, -1},
        {"the other tag of the same word", "qx", "大", {1}, 183 + 22},
        {"n by its tag", "qn", "中", {1}, 183 + 12},
        {"n tag with score byte 0: no match, no cost", "qn", "好", {1}, -1},
        {"n repeat before the tag", "qsn", "好好", {1, 1}, 191},
        {"d, cost 231", "qd", "甲", {1}, 183 + 48},
        {"d, cost 230", "qd", "乙", {1}, 183 + 41},
        {"d, cost 168", "qd", "丙", {1}, 183 + 41},
        {"d, cost 167", "qd", "丁", {1}, 183 + 30},
        {"d, cost 139", "qd", "戊", {1}, 183 + 30},
        {"d, cost 138", "qd", "己", {1}, 183 + 12},
        {"d, cost 111", "qd", "庚", {1}, 183 + 12},
        {"d, cost 110", "qd", "辛", {1}, 183 - 17},
        {"d, cost 84", "qd", "壬", {1}, 183 - 17},
        {"d, cost 83", "qd", "癸", {1}, 183 - 56},
        {"d, cost 20", "qd", "子", {1}, 183 - 56},
        {"d, cost 19", "qd", "丑", {1}, 183 - 90},
        {"m, cost 231", "qm", "甲", {1}, 183 + 48},
        {"n, cost 231", "qn", "甲", {1}, 183 + 48},
        {"d with the byte 13", "qd", "人", {1}, 183 + 48},
        {"m with the byte 13", "qm", "人", {1}, 183 + 48 - 20},
        {"n with the byte 13", "qn", "人", {1}, 183 + 48 - 10},
        {"s on a word with tags", "qs", "单", {1}, 191},
    };
    for (const ScoreRow &row : rows) {
        SCOPED_TRACE(row.what);
        for (int delta : {1, 0}) {
            const int threshold = row.running < 0 ? 0 : row.running - delta;
            RhythmRig rig(section({chain(row.letters, static_cast<uint16_t>(threshold), 9)}), fixtureLexicon());
            ASSERT_EQ(rig.open(), -1);
            rig.build(row.text, row.words);
            rig.attachEntries();
            EXPECT_EQ(rig.apply(), -1);
            EXPECT_EQ(rig.env->status, 1);
            const bool formed = row.running >= 0 && delta == 1;
            EXPECT_EQ(rig.run->slots[0].syl.pos, formed ? 9 : kPosBefore) << "threshold " << threshold;
        }
    }
}

// 单 (surname reading shan4) marked by "x" under a rule of part of speech
// 20: its reading becomes the surname's.
TEST(SyCnRhythm, SurnameReadingUnderAName)
{
    uint8_t shanInitial = 0, shanFinal = 0, danInitial = 0, danFinal = 0, tone = 0;
    sySyl_DecodeMandarin(syllable("shan", 4), &shanInitial, &shanFinal, &tone);
    ASSERT_EQ(tone, SY_CN_TONE_4);
    sySyl_DecodeMandarin(syllable("dan", 1), &danInitial, &danFinal, nullptr);
    ASSERT_NE(shanInitial, danInitial);

    const RhythmNode name = node('q', {node('x', {scored('s', 0, SY_CN_POS_NAME, 1, 2)})});
    const RhythmNode other = node('q', {node('x', {scored('s', 0, 19, 1, 2)})});
    const RhythmNode undone =
        node('q', {node('s', {scored('s', 0, SY_CN_POS_NAME, 1, 2)})});  // after q x z, which marks and fails
    const RhythmNode twoMarks = node('q', {node('x', {scored('x', 0, SY_CN_POS_NAME, 1, 2)})});
    struct Row {
        const char *what;
        std::vector<RhythmNode> roots;
        const char *text;
        uint8_t kind;
        uint16_t flags;      // on the first slot
        bool shanBefore;     // the first slot reads shan1 before, else dan1
        bool surname;        // the first slot reads shan4 after
        int pos;             // the unit's part of speech
        std::vector<int> words = {1, 1};
    };
    const int kName = SY_CN_POS_NAME;
    const Row rows[] = {
        {"a free reading", {name}, "单先", SY_CN_LANG_MANDARIN, 0, false, true, kName},
        {"tone only, initial and final agree", {name}, "单先", SY_CN_LANG_MANDARIN, SY_CN_FLAG_TAG_PLUS, true, true,
         kName},
        {"tone only, initial and final differ", {name}, "单先", SY_CN_LANG_MANDARIN, SY_CN_FLAG_TAG_PLUS, false,
         false, kName},
        {"fixed by a tag", {name}, "单先", SY_CN_LANG_MANDARIN, SY_CN_FLAG_FIXED, false, false, kName},
        {"Cantonese", {name}, "单先", SY_CN_LANG_CANTONESE, 0, false, false, kName},
        {"another part of speech", {other}, "单先", SY_CN_LANG_MANDARIN, 0, false, false, 19},
        // The mark is taken back with the node: the winner has none.
        {"mark undone on return", {node('q', {node('x', {node('z')})}), undone}, "单先", SY_CN_LANG_MANDARIN, 0,
         false, false, kName},
        {"mark undone on return from a leaf", {node('q', {node('x')}), undone}, "单先", SY_CN_LANG_MANDARIN, 0,
         false, false, kName},
        // The marked word 单先 has two syllables: no surname reading.
        {"a two-syllable word marked", {name}, "单先生", SY_CN_LANG_MANDARIN, 0, false, false, kName, {2, 1}},
        // The first x marks: 王 (no surname reading), not 单.
        {"the first mark holds", {twoMarks}, "王单", SY_CN_LANG_MANDARIN, 0, false, false, kName},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        RhythmRig rig(section(row.roots), fixtureLexicon());
        ASSERT_EQ(rig.open(), -1);
        rig.pipe.kind = row.kind;
        rig.build(row.text, row.words);
        rig.attachEntries();
        for (uint32_t i = 0; i < 2; ++i) {
            syCnSlot &s = rig.run->slots[i];
            s.initial = row.shanBefore ? shanInitial : danInitial;
            s.final_ = row.shanBefore ? shanFinal : danFinal;
            s.syl.tone = SY_CN_TONE_1;
        }
        rig.run->slots[0].flags = row.flags;
        EXPECT_EQ(rig.apply(), -1);
        EXPECT_EQ(rig.run->slots[0].syl.pos, row.pos);
        const syCnSlot &first = rig.run->slots[0];
        if (row.surname) {
            EXPECT_EQ(first.initial, shanInitial);
            EXPECT_EQ(first.final_, shanFinal);
            EXPECT_EQ(first.syl.tone, SY_CN_TONE_4);
        } else {
            EXPECT_EQ(first.initial, row.shanBefore ? shanInitial : danInitial);
            EXPECT_EQ(first.syl.tone, SY_CN_TONE_1);
        }
        // The second slot never changes.
        EXPECT_EQ(rig.run->slots[1].initial, row.shanBefore ? shanInitial : danInitial);
        EXPECT_EQ(rig.run->slots[1].syl.tone, SY_CN_TONE_1);
        EXPECT_EQ(rig.run->slots[0].wordLen, static_cast<int>(rig.run->slotCount));
    }
}

// ---- Units ----

struct LayoutRow {
    const char *what;
    const char *text;
    std::vector<int> words;
    std::vector<int> rhythm;
    int fourCode = 0;  // rhythm code given to a four-syllable word first (0: its length)
};

TEST(SyCnRhythm, UnitLayouts)
{
    const LayoutRow rows[] = {
        {"one word of one", "好", {1}, {1}},
        {"1 + 1", "你好", {1, 1}, {2, -1}},
        {"one word of two", "你好", {2}, {2, -1}},
        {"1 + 2", "小老虎", {1, 2}, {19, -1, -2}},
        {"2 + 1", "展览馆", {2, 1}, {3, -1, -2}},
        {"1 + 1 + 1", "展览馆", {1, 1, 1}, {3, -1, -2}},
        {"one word of three", "展览馆", {3}, {3, -1, -2}},
        {"1 + 3", "去展览馆", {1, 3}, {20, -1, -2, -3}},
        {"3 + 1", "展览馆去", {3, 1}, {36, -1, -2, -3}},
        {"2 + 2", "我们你们", {2, 2}, {36, -1, -2, -3}},
        {"1 + 1 + 2", "我去北京", {1, 1, 2}, {36, -1, -2, -3}},
        {"1 + 2 + 1", "去北京吧", {1, 2, 1}, {36, -1, -2, -3}},
        {"one word of four", "中华人民", {4}, {36, -1, -2, -3}},
        // More than four: word by word, a last single joined to the word
        // before it.
        {"2 + 2 + 1: 2 + 1 joins", "我们去北京", {2, 2, 1}, {2, -1, 3, -1, -2}},
        {"2 + 3 + 1: 3 + 1 joins", "我们展览馆去", {2, 3, 1}, {2, -1, 36, -1, -2, -3}},
        {"1 + 4 + 1, the four coded 36: 2 + 3", "去中华人民吧", {1, 4, 1}, {1, 2, -1, 3, -1, -2}, 36},
        {"1 + 4 + 1, the four coded 4: 3 + 2", "去中华人民吧", {1, 4, 1}, {1, 3, -1, -2, 2, -1}},
        {"1 + 1 + 2 + 1: 2 + 1 joins, two singles", "我去北京吧", {1, 1, 2, 1}, {2, -1, 3, -1, -2}},
        {"1 + 3 + 1: 3 + 1 joins", "去展览馆吧", {1, 3, 1}, {1, 36, -1, -2, -3}},
        {"4 + 2", "中华人民你们", {4, 2}, {36, -1, -2, -3, 2, -1}},
        {"1 + 1 + 3", "我去展览馆", {1, 1, 3}, {2, -1, 3, -1, -2}},
        {"3 + 1 + 1: no join after a single", "展览馆去吧", {3, 1, 1}, {3, -1, -2, 2, -1}},
        {"2 + 1 + 1 + 1", "我们去去去", {2, 1, 1, 1}, {2, -1, 3, -1, -2}},
        {"1 + 1 + 1 + 1 + 2", "我去去去北京", {1, 1, 1, 1, 2}, {36, -1, -2, -3, 2, -1}},
        // The single before a two-syllable word keeps a unit of its own.
        {"1 + 2 + 2", "去北京你们", {1, 2, 2}, {1, 2, -1, 2, -1}},
        {"1 + 2 + 1 + 1", "去北京去吧", {1, 2, 1, 1}, {1, 2, -1, 2, -1}},
        // Stretches of singles.
        {"five, third 斯: 2 + 3", "克里斯蒂娜", {1, 1, 1, 1, 1}, {2, -1, 3, -1, -2}},
        {"five, third 尔: 2 + 3", "甲乙尔丙丁", {1, 1, 1, 1, 1}, {2, -1, 3, -1, -2}},
        {"five, third 特: 2 + 3", "甲乙特丙丁", {1, 1, 1, 1, 1}, {2, -1, 3, -1, -2}},
        {"five, third 卡: 3 + 2", "甲乙卡丙丁", {1, 1, 1, 1, 1}, {3, -1, -2, 2, -1}},
        {"five: 3 + 2", "甲乙丙丁戊", {1, 1, 1, 1, 1}, {3, -1, -2, 2, -1}},
        {"six, third 卡: 2 + 2 + 2", "甲乙卡丙丁戊", {1, 1, 1, 1, 1, 1}, {2, -1, 2, -1, 2, -1}},
        {"six, third 斯: 2 + 2 + 2", "甲乙斯丙丁戊", {1, 1, 1, 1, 1, 1}, {2, -1, 2, -1, 2, -1}},
        {"six, third 尔: 2 + 2 + 2", "甲乙尔丙丁戊", {1, 1, 1, 1, 1, 1}, {2, -1, 2, -1, 2, -1}},
        {"six, third 特: 2 + 2 + 2", "甲乙特丙丁戊", {1, 1, 1, 1, 1, 1}, {2, -1, 2, -1, 2, -1}},
        {"six: 3 + 3", "甲乙丙丁戊己", {1, 1, 1, 1, 1, 1}, {3, -1, -2, 3, -1, -2}},
        {"seven: 2, then five with 尔 third", "甲乙丙丁尔戊己", {1, 1, 1, 1, 1, 1, 1}, {2, -1, 2, -1, 3, -1, -2}},
        {"seven: 2, then 3 + 2", "甲乙尔丁戊己庚", {1, 1, 1, 1, 1, 1, 1}, {2, -1, 3, -1, -2, 2, -1}},
        {"eight: 2, then six with 卡 third", "甲乙丙丁卡戊己庚", {1, 1, 1, 1, 1, 1, 1, 1},
         {2, -1, 2, -1, 2, -1, 2, -1}},
        {"nine: 2 + 2, then 3 + 2", "甲乙丙丁戊己庚辛壬", {1, 1, 1, 1, 1, 1, 1, 1, 1},
         {2, -1, 2, -1, 3, -1, -2, 2, -1}},
        {"singles then a word", "甲乙丙丁戊你们", {1, 1, 1, 1, 1, 2}, {3, -1, -2, 2, -1, 2, -1}},
    };
    for (const LayoutRow &row : rows) {
        SCOPED_TRACE(row.what);
        RhythmRig rig(section({scored('q', 0, 7)}));
        ASSERT_EQ(rig.open(), -1);
        rig.build(row.text, row.words);
        uint32_t at = 0;
        for (int len : row.words) {
            rig.run->slots[at].lexRef = 0x01000000u | (at + 1);
            if (len == 4 && row.fourCode != 0)
                rig.run->slots[at].rhythm = static_cast<int8_t>(row.fourCode);
            at += static_cast<uint32_t>(len);
        }
        EXPECT_EQ(rig.apply(), -1);
        EXPECT_EQ(rig.rhythm(), row.rhythm);
        // The unit is one word now.
        const int n = static_cast<int>(at);
        std::vector<int> lens = {n};
        for (int i = 1; i < n; ++i)
            lens.push_back(-i);
        EXPECT_EQ(rig.wordLens(), lens);
        EXPECT_EQ(rig.pos(), std::vector<int>(at, 7));
        for (uint32_t i = 0; i < at; ++i)
            EXPECT_EQ(rig.run->slots[i].lexRef, 0u) << i;
    }
}

// The next search is anchored on the word just searched, a unit formed
// there counting as one word; the score word's first word counts from the
// anchor (0 is the anchor itself).
TEST(SyCnRhythm, UnitsAlongTheRun)
{
    struct Row {
        const char *what;
        uint32_t singles;
        uint8_t first, count;
        std::vector<int> rhythm;
        std::vector<int> pos;
    };
    const int k = kPosBefore;
    const Row rows[] = {
        {"pairs", 4, 1, 2, {2, -1, 2, -1}, {7, 7, 7, 7}},
        {"three, then two", 5, 1, 3, {3, -1, -2, 2, -1}, {7, 7, 7, 7, 7}},
        {"pairs, one left", 5, 1, 2, {2, -1, 2, -1, 1}, {7, 7, 7, 7, 7}},
        {"from the second word", 4, 2, 2, {1, 2, -1, 1}, {k, 7, 7, 7}},
        {"from the anchor", 4, 0, 2, {2, -1, 2, -1}, {7, 7, 7, 7}},
        {"no words", 3, 1, 0, {1, 1, 1}, {k, k, k}},
        {"past the run's end", 2, 4, 2, {1, 1}, {k, k}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        RhythmRig rig(section({scored('q', 0, 7, row.first, row.count)}));
        ASSERT_EQ(rig.open(), -1);
        rig.singles(row.singles);
        EXPECT_EQ(rig.apply(), -1);
        EXPECT_EQ(rig.rhythm(), row.rhythm);
        EXPECT_EQ(rig.wordLens(), row.rhythm);
        EXPECT_EQ(rig.pos(), row.pos);
    }
}

TEST(SyCnRhythm, FromTheFirstSlotGiven)
{
    RhythmRig rig(section({scored('q', 0, 7)}));
    ASSERT_EQ(rig.open(), -1);
    rig.singles(4);
    EXPECT_EQ(rig.apply(2), -1);
    EXPECT_EQ(rig.rhythm(), (std::vector<int>{1, 1, 2, -1}));
    EXPECT_EQ(rig.pos(), (std::vector<int>{kPosBefore, kPosBefore, 7, 7}));

    EXPECT_EQ(rig.apply(4), -1);  // nothing left
    EXPECT_EQ(rig.rhythm(), (std::vector<int>{1, 1, 2, -1}));
}

// Without a candidate, without rules or without a section nothing changes.
TEST(SyCnRhythm, NothingChanges)
{
    struct Row {
        const char *what;
        std::optional<Bytes> rules;
    };
    const Row rows[] = {
        {"no section", std::nullopt},
        {"no rules", section({})},
        {"no candidate", section({scored('q', 183, 7), node('q', {scored('s', 191, 8)})})},
        {"scores without a score word", section({node('q', {node('s', {node('s', {node('k')})})})})},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        RhythmRig rig(row.rules);
        EXPECT_EQ(rig.open(), -1);
        EXPECT_EQ(rig.pipe.rhythm.item == nullptr, !row.rules.has_value());
        rig.build("你好展览馆去", {2, 3, 1});
        Bytes before(sizeof(syCnRun));
        std::memcpy(before.data(), rig.run.get(), sizeof(syCnRun));
        EXPECT_EQ(rig.apply(), -1);
        EXPECT_EQ(std::memcmp(before.data(), rig.run.get(), sizeof(syCnRun)), 0);
        EXPECT_EQ(rig.env->status, 1);
        syCnRhythm_Close(rig.env, &rig.pipe.rhythm);
        EXPECT_EQ(rig.pipe.rhythm.item, nullptr);
    }
}

// ---- Hostile sections ----

TEST(SyCnRhythm, MalformedSectionsAreRefused)
{
    struct Row {
        const char *what;
        Bytes bytes;
    };
    const Row rows[] = {
        {"shorter than the header", {0, 0, 1}},
        {"root count past the section", rawSection(2, {nodeWord('q', 0, 0)})},
        {"root's children past the section", rawSection(1, {nodeWord('q', 1, 0x100)})},
        {"children cut by the end", rawSection(1, {nodeWord('q', 3, 8), nodeWord('s', 0, 0), nodeWord('s', 0, 0)})},
        {"score word past the section", rawSection(1, {nodeWord('q', 0, 8, true)})},
        {"score word fits, the child not", rawSection(1, {nodeWord('q', 1, 8, true), 0x00070000u})},
        {"a deeper node's children past the section",
         rawSection(1, {nodeWord('q', 1, 8), nodeWord('s', 2, 0x7FF0)})},
        {"a deeper node's score word past the section",
         rawSection(1, {nodeWord('q', 1, 8), nodeWord('s', 0, 12, true)})},
        {"a block off the 32-bit grid", rawSection(1, {nodeWord('q', 1, 6), nodeWord('s', 0, 0), 0})},
        {"a child beside a loop back, its children past the section",
         rawSection(1, {nodeWord('q', 2, 4), nodeWord('s', 1, 0x400)})},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        RhythmRig rig(row.bytes);
        const uint32_t free = syHeap_FreeSpace(rig.env->arena);
        EXPECT_EQ(rig.open(), 0);
        EXPECT_EQ(rig.env->status, 1);
        EXPECT_EQ(rig.pipe.rhythm.item, nullptr);
        EXPECT_EQ(syHeap_FreeSpace(rig.env->arena), free);
        rig.singles(3);
        EXPECT_EQ(rig.apply(), -1);
        EXPECT_EQ(rig.rhythm(), (std::vector<int>{1, 1, 1}));
    }
}

TEST(SyCnRhythm, BoundaryAndLoopingSectionsOpen)
{
    struct Row {
        const char *what;
        Bytes bytes;
        std::vector<int> rhythm;  // after the rules on three singles
    };
    const Row rows[] = {
        {"children end at the section's end",
         rawSection(1, {nodeWord('q', 2, 8), nodeWord('s', 0, 0), nodeWord('s', 0, 0)}), {1, 1, 1}},
        // q on the anchor with its score word last: threshold 100, part of
        // speech 0, from word 1 over seven words (up to the run's last).
        {"score word at the section's end", rawSection(1, {nodeWord('q', 0, 8, true), 0x71000064u}), {3, -1, -2}},
        {"a node whose children are itself",
         rawSection(1, {nodeWord('s', 1, 4)}), {1, 1, 1}},
        {"children that loop back to the roots",
         rawSection(2, {nodeWord('q', 2, 4), nodeWord('s', 2, 4)}), {1, 1, 1}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        RhythmRig rig(row.bytes);
        EXPECT_EQ(rig.open(), -1);
        ASSERT_NE(rig.pipe.rhythm.item, nullptr);
        rig.singles(3);
        EXPECT_EQ(rig.apply(), -1);
        EXPECT_EQ(rig.env->status, 1);
        EXPECT_EQ(rig.rhythm(), row.rhythm);
        const uint32_t free = syHeap_FreeSpace(rig.env->arena);
        syCnRhythm_Close(rig.env, &rig.pipe.rhythm);
        EXPECT_GT(syHeap_FreeSpace(rig.env->arena), free);
    }
}

// 127 roots whose children are the roots again: every node matches every
// word, so an unbounded search over a run of 54 words (the most a run's
// text holds) would never end; the search stops after as many nodes as the
// section holds.
TEST(SyCnRhythm, LoopingChildrenStayBounded)
{
    constexpr uint32_t kWords = SY_CN_RUN_BYTES / 2;
    std::vector<uint32_t> roots(127, nodeWord('s', 127, 4));
    RhythmRig rig(rawSection(127, roots));
    ASSERT_EQ(rig.open(), -1);
    rig.singles(kWords);
    EXPECT_EQ(rig.apply(), -1);
    EXPECT_EQ(rig.env->status, 1);
    EXPECT_EQ(rig.rhythm(), std::vector<int>(kWords, 1));

    // The same loop, every node scored: its score word is the first root
    // itself (threshold 0x7E73: never below the running score).
    std::vector<uint32_t> scoredRoots(127, nodeWord('s', 126, 4, true));
    RhythmRig scoredRig(rawSection(127, scoredRoots));
    ASSERT_EQ(scoredRig.open(), -1);
    scoredRig.singles(kWords);
    EXPECT_EQ(scoredRig.apply(), -1);
    EXPECT_EQ(scoredRig.env->status, 1);
    EXPECT_EQ(scoredRig.rhythm(), std::vector<int>(kWords, 1));

    // A node that is its own child, scored with threshold 0 over fifteen
    // words from the first: the searches still end, and each position
    // forms a unit of fifteen words (the last one of the nine left).
    const uint32_t self = nodeWord('s', 1, 8, true);
    RhythmRig oneRig(rawSection(1, {self, 0xF1000000u, self}));
    ASSERT_EQ(oneRig.open(), -1);
    oneRig.singles(kWords);
    EXPECT_EQ(oneRig.apply(), -1);
    EXPECT_EQ(oneRig.env->status, 1);
    for (uint32_t at : {0u, 15u, 30u})
        EXPECT_EQ(oneRig.run->slots[at].wordLen, 15) << at;
    EXPECT_EQ(oneRig.run->slots[45].wordLen, 9);
}

TEST(SyCnRhythm, FailedReadsSetTheStatusWord)
{
    {
        RhythmRig rig(section({scored('q', 0, 7)}));
        rig.memory.failReads = true;
        EXPECT_EQ(rig.open(), 0);
        EXPECT_EQ(rig.env->status, 0);
        EXPECT_EQ(rig.pipe.rhythm.item, nullptr);
    }
    {
        RhythmRig rig(section({scored('q', 0, 7)}));
        ASSERT_EQ(rig.open(), -1);
        rig.singles(3);
        rig.memory.failReads = true;
        EXPECT_EQ(rig.apply(), 0);
        EXPECT_EQ(rig.env->status, 0);
        EXPECT_EQ(rig.rhythm(), (std::vector<int>{1, 1, 1}));
        // A failed environment: the step returns at once.
        rig.memory.failReads = false;
        EXPECT_EQ(rig.apply(), 0);
        syCnRhythm_Close(rig.env, &rig.pipe.rhythm);
        EXPECT_EQ(rig.pipe.rhythm.item, nullptr);
    }
}

}  // namespace
