// English phrase-break prediction.
//
// The fixture section and tree come from the project's writers
// (tools/englex's rule files through tools/irf): phrase costs 1..14 =
// 30000 20000 12000 6000 2500 600 0 0 0 600 2500 6000 12000 20000, pairs and
// triples their sums. Every expected cost and choice below is worked out by
// hand in the case's comment from those numbers (pair extra 6,500, triple
// extra 12,000). Then the whole module on hand-built sentences (scores read
// back from the scratch arena where the module leaves them), the word lists,
// and hostile sections made by the writers and cut or patched here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "speech/engine/data/sy_en_classes.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/english/sy_en_break.h"
#include "speech/engine/english/sy_en_label.h"
#include "speech/engine/english/sy_en_pipe.h"
#include "speech/engine/english/sy_en_utt.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_res.h"
#include "tests/speech/engine/en_pipe_rig.h"
#include "tests/speech/engine/pack_fixture.h"
#include "tools/englex/breakdata.h"
#include "tools/irf/container.h"
#include "tools/irf/lexicons.h"
#include "tools/irf/dtree.h"

namespace {

using navi::speechtest::MemoryPack;
using Bytes = std::vector<uint8_t>;

const char *const kRules =
    "phrase 30000 20000 12000 6000 2500 600 0 0 0 600 2500 6000 12000 20000\n"
    "before CC IN TO WDT WP WRB\n"
    "min-syllables 4\n"
    "break-confidence 200\n"
    "keep-confidence 60\n";

navi::englex::BreakRules rules(const std::string &extra = "")
{
    std::string error;
    auto r = navi::englex::parseBreakRules(std::string(kRules) + extra, &error);
    EXPECT_TRUE(r.has_value()) << error;
    return r.value_or(navi::englex::BreakRules{});
}

struct Sections {
    Bytes section;
    Bytes tree;
};

Sections sections(const navi::englex::BreakRules &r)
{
    std::string error;
    auto s = navi::irf::writeEnBreak(r.costs, navi::englex::breakTree(r), navi::irf::DecisionTreeOptions{}, &error);
    EXPECT_TRUE(s.has_value()) << error;
    return s ? Sections{s->section, s->tree} : Sections{};
}

Bytes pack(const Sections &s, const navi::irf::EnLexSections *lex = nullptr)
{
    navi::irf::PackWriter w;
    if (lex != nullptr) {
        w.add(syId_EnLexiconIndex, lex->index);
        w.add(syId_EnLexiconEntries, lex->entries);
    }
    w.add(syId_EnPhraseBreak, s.section);
    w.add(syId_EnBreakTree, s.tree);
    return w.bytes();
}

struct Rig {
    std::vector<uint64_t> heap = std::vector<uint64_t>(1u << 14);
    MemoryPack memory;
    syResPack resPack{};
    syEnv *env = nullptr;
    syResPackList *list = nullptr;
    syEnBreak brk{};
    std::unique_ptr<syEnUtt> utt = std::make_unique<syEnUtt>();
    std::string text;

    explicit Rig(Bytes bytes)
    {
        memory.bytes = std::move(bytes);
        syHeap_Open(&env, heap.data(), static_cast<uint32_t>(heap.size() * 8));
        const syResPackDesc desc = memory.desc();
        syRes_PackOpen(&resPack, &desc);
        list = syRes_OpenPackList(env, &resPack, 1);
        syEnBreak_Init(env, &brk, list);
    }
    Rig(const Rig &) = delete;
    Rig &operator=(const Rig &) = delete;
    ~Rig()
    {
        syEnBreak_Release(env, &brk);
        syRes_ClosePackList(env, list);
        syHeap_Close(env);
    }
    bool ok() const { return syEnv_Ok(env) != 0; }

    // A sentence of words (letters, tag, syllables), one prosodic word
    // each, syllables from 3 on, three sentinels after.
    struct Word {
        const char *letters;
        uint8_t tag;
        uint8_t syllables;
    };
    void sentence(const std::vector<Word> &words)
    {
        std::memset(utt.get(), 0, sizeof(syEnUtt));
        text.clear();
        int32_t s = 3;
        utt->wordCount = static_cast<int32_t>(words.size());
        for (size_t i = 0; i < words.size(); ++i) {
            syEnWord &w = utt->words[i];
            w.text = static_cast<uint32_t>(text.size());
            w.letters = static_cast<uint8_t>(std::strlen(words[i].letters));
            text += words[i].letters;
            text += ' ';
            w.tag = words[i].tag;
            w.syllables = words[i].syllables;
            w.firstSyllable = static_cast<uint16_t>(s);
            utt->pwordStarts[i] = static_cast<uint16_t>(s);
            s += words[i].syllables;
        }
        utt->pwordCount = static_cast<int32_t>(words.size());
        utt->pwordStarts[words.size()] = static_cast<uint16_t>(s);
        utt->syllableCount = s + 3;
        for (int32_t i = 0; i < utt->syllableCount; ++i)
            utt->syllables[i].stress = SY_EN_STRESS_ONESYL;
    }
    const syEnLex *lex = nullptr;
    void run() { syEnBreak_Run(env, &brk, lex, utt.get(), reinterpret_cast<const uint8_t *>(text.c_str())); }
    // The syllables whose break level is 4 or more.
    std::vector<int32_t> breaks() const
    {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < utt->syllableCount; ++i)
            if (utt->syllables[i].breakAfter >= SY_EN_BREAK_PHRASE)
                out.push_back(i);
        return out;
    }
    // The score the module left for position p (the array sits at the
    // arena's base).
    int32_t score(int32_t p) const
    {
        int32_t v = 0;
        std::memcpy(&v, utt->scratch + 4 * p, 4);
        return v;
    }
};

constexpr int32_t kUnscored = 655350;
constexpr int32_t kBreakLeaf = -200 * 256;
constexpr int32_t kKeepLeaf = 60 * 256;

// A cost array of n positions, every position unscored but those listed.
std::vector<int32_t> costs(int32_t n, std::initializer_list<std::pair<int32_t, int32_t>> set)
{
    std::vector<int32_t> c(static_cast<size_t>(n), kUnscored);
    for (const auto &[p, v] : set)
        c[static_cast<size_t>(p)] = v;
    return c;
}

TEST(EnBreakCosts, TablesAddTheirExtrasAndRefuseLengthsOutside)
{
    Rig rig(pack(sections(rules())));
    ASSERT_TRUE(rig.ok());
    struct Row {
        int32_t got, want;
    };
    const Row rows[] = {
        {syEnBreak_LenCost(rig.env, &rig.brk, 1), 30000},
        {syEnBreak_LenCost(rig.env, &rig.brk, 8), 0},
        {syEnBreak_LenCost(rig.env, &rig.brk, 14), 20000},
        {syEnBreak_LenCost(rig.env, &rig.brk, 0), 65535000},
        {syEnBreak_LenCost(rig.env, &rig.brk, 15), 65535000},
        {syEnBreak_PairCost(rig.env, &rig.brk, 5, 4), 2500 + 6000 + 6500},
        {syEnBreak_PairCost(rig.env, &rig.brk, 1, 1), 60000 + 6500},  // two 30000s
        {syEnBreak_PairCost(rig.env, &rig.brk, 11, 12), 65535000},
        {syEnBreak_PairCost(rig.env, &rig.brk, 0, 3), 65535000},
        {syEnBreak_TrioCost(rig.env, &rig.brk, 2, 6, 6), 20000 + 600 + 600 + 12000},
        {syEnBreak_TrioCost(rig.env, &rig.brk, 1, 1, 1), 65535 + 12000},  // 90000 clipped to 16 bits
        {syEnBreak_TrioCost(rig.env, &rig.brk, 3, 12, 1), 65535000},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i)
        EXPECT_EQ(rows[i].got, rows[i].want) << "row " << i;
    EXPECT_TRUE(rig.ok());
}

TEST(EnBreakChoice, TenSyllablesThroughTheTwoWayChooser)
{
    Rig rig(pack(sections(rules())));
    ASSERT_TRUE(rig.ok());
    // Span k = 3 .. E = 13. Position 8 (within k + 5) has a break score,
    // position 10 a weak one. Both lie within 6 of E: kept as (8, 10).
    // No inner break: LenCost(10) - 6500 = -5900. At 8: -51200 +
    // PairCost(5, 5) = -51200 + 11500 = -39700 wins. At 10: 15360 +
    // PairCost(7, 3) = 15360 + 18500 = 33860 does not.
    {
        const auto c = costs(30, {{8, kBreakLeaf}, {10, kKeepLeaf}, {13, 1}});
        int32_t cand[3], out[3];
        syEnBreak_Candidates(c.data(), 30, 3, 13, cand);
        EXPECT_EQ(std::vector<int32_t>(cand, cand + 3), (std::vector<int32_t>{8, 10, 0}));
        syEnBreak_Choose2(rig.env, &rig.brk, c.data(), 3, 13, cand, out);
        EXPECT_EQ(std::vector<int32_t>(out, out + 3), (std::vector<int32_t>{8, 13, 0}));
    }
    // Score 0 at 8: 0 + 11500 = 11500 is worse than -5900: no inner break.
    {
        const auto c = costs(30, {{8, 0}, {10, kKeepLeaf}, {13, 1}});
        int32_t cand[3], out[3];
        syEnBreak_Candidates(c.data(), 30, 3, 13, cand);
        EXPECT_EQ(cand[0], 8);
        syEnBreak_Choose2(rig.env, &rig.brk, c.data(), 3, 13, cand, out);
        EXPECT_EQ(std::vector<int32_t>(out, out + 3), (std::vector<int32_t>{13, 0, 0}));
    }
    // Only the second candidate is tried when the best beat no inner break:
    // best 8 at -10000 + 11500 = 1500 loses to -5900, so the second at 11
    // (-60000 + PairCost(8, 2) = -60000 + 26500 = -33500) is never tried.
    {
        const auto c = costs(30, {{8, -10000}, {11, -6000}, {13, 1}});
        int32_t cand[3] = {8, 11, 0}, out[3];
        std::vector<int32_t> c2 = c;
        c2[11] = -60000;
        syEnBreak_Choose2(rig.env, &rig.brk, c2.data(), 3, 13, cand, out);
        EXPECT_EQ(std::vector<int32_t>(out, out + 3), (std::vector<int32_t>{13, 0, 0}));
    }
    EXPECT_TRUE(rig.ok());
}

TEST(EnBreakChoice, FourteenSyllablesThroughTheThreeWayChooser)
{
    Rig rig(pack(sections(rules())));
    ASSERT_TRUE(rig.ok());
    // Span k = 3 .. E = 17 (14 syllables). Candidates: 5 (-60000, within
    // k + 5), then 11 (-10000): (5, 11, 0); E - 5 = 12, so not both near the
    // end; D = 14 keeps the second.
    // Choices: none inside: LenCost(14) = 20000. Single 5: PairCost(2, 12) is
    // out of range. Single 11: -10000 + PairCost(8, 6) = -10000 + 7100 =
    // -2900. Pair (5, 11): -60000 + TrioCost(2, 6, 6) = -60000 + 33200 =
    // -26800: (5, 11, 17) wins.
    const auto cand3 = [](const std::vector<int32_t> &c) {
        std::vector<int32_t> out(3);
        syEnBreak_Candidates(c.data(), static_cast<int32_t>(c.size()), 3, 17, out.data());
        return out;
    };
    {
        // E's own score -100,000 (an existing break): the choice stands.
        const auto c = costs(30, {{5, -60000}, {11, -10000}, {17, -100000}});
        auto cand = cand3(c);
        EXPECT_EQ(cand, (std::vector<int32_t>{5, 11, 0}));
        int32_t out[3];
        syEnBreak_Choose3(rig.env, &rig.brk, c.data(), 3, 17, cand.data(), out);
        EXPECT_EQ(std::vector<int32_t>(out, out + 3), (std::vector<int32_t>{5, 11, 17}));
    }
    {
        // E scores 1 (the sentence end): its break scores worse than 11's and
        // is dropped; E' = 11 (no third candidate), and 5 alone before it:
        // -60000 + PairCost(2, 6) = -60000 + 27100 = -32900 beats -26800.
        const auto c = costs(30, {{5, -60000}, {11, -10000}, {17, 1}});
        auto cand = cand3(c);
        int32_t out[3];
        syEnBreak_Choose3(rig.env, &rig.brk, c.data(), 3, 17, cand.data(), out);
        EXPECT_EQ(std::vector<int32_t>(out, out + 3), (std::vector<int32_t>{5, 11, 0}));
    }
    {
        // Three candidates 7 (-51200), 10 (-30000), 13 (5000): single 7 =
        // -51200 + PairCost(4, 10) = -38100 beats single 10 (-23500), single
        // 13 (18100), (7, 10) (-21200), (10, 13) (0) and (7, 13) (-26600).
        // E = 1: E' = 13; 13 - 3 = 10 is below 12 (no three-break try);
        // single 7 before 13: -51200 + PairCost(4, 6) = -38100, not lower;
        // LenCost(10) = 600 neither.
        const auto c = costs(30, {{7, kBreakLeaf}, {10, -30000}, {13, 5000}, {15, kKeepLeaf}, {17, 1}});
        auto cand = cand3(c);
        EXPECT_EQ(cand, (std::vector<int32_t>{7, 10, 13}));
        int32_t out[3];
        syEnBreak_Choose3(rig.env, &rig.brk, c.data(), 3, 17, cand.data(), out);
        EXPECT_EQ(std::vector<int32_t>(out, out + 3), (std::vector<int32_t>{7, 17, 0}));
    }
    EXPECT_TRUE(rig.ok());
}

TEST(EnBreakChoice, CandidateFilters)
{
    struct Row {
        const char *name;
        std::vector<int32_t> c;
        int32_t k, end;
        std::vector<int32_t> want;
    };
    const std::vector<Row> rows = {
        // Near the start only non-positive scores count, the lowest kept.
        {"near start", costs(30, {{4, 100}, {5, -5}, {6, -7}, {7, -7}}), 3, 9, {6, 0, 0}},
        // Further on scores above 24,000 are ignored.
        {"limit", costs(30, {{10, 24001}, {11, 24000}}), 3, 16, {11, 0, 0}},
        // A new lowest shifts the others down.
        {"order", costs(30, {{10, 300}, {11, 200}, {12, 100}, {13, 50}}), 3, 16, {13, 12, 11}},
        // Best 7+ before the end, span of at most 11, second above 12,000:
        // second and third dropped.
        {"lone best", costs(30, {{7, -900}, {10, 12001}, {11, 13000}}), 3, 14, {7, 0, 0}},
        // Span of at most 14: a third of 12,001 or more is dropped.
        {"third", costs(30, {{9, -900}, {10, 100}, {11, 12001}}), 3, 17, {9, 10, 0}},
        // Best and second both within 6 of the end: used unchanged.
        {"both near", costs(30, {{11, -900}, {12, 12001}, {13, 12002}}), 3, 17, {11, 12, 13}},
    };
    for (const Row &row : rows) {
        int32_t out[3];
        syEnBreak_Candidates(row.c.data(), static_cast<int32_t>(row.c.size()), row.k, row.end, out);
        EXPECT_EQ(std::vector<int32_t>(out, out + 3), row.want) << row.name;
    }
}

TEST(EnBreakRun, TwentySyllablesAreCutBeforeAPreposition)
{
    Rig rig(pack(sections(rules())));
    ASSERT_TRUE(rig.ok());
    // Ten nouns of two syllables, the sixth word "with" (a flagged
    // preposition). Word i holds syllables 3 + 2i, 4 + 2i; its boundary is
    // position 5 + 2i. Tree: the boundary before "with" (position 13) has
    // IN after it, a prosodic word of 2 before and one of 2 before that
    // (4 syllables): break leaf -51200; every other boundary 15360; the end
    // (23) 1. Function words: "with" adds 327,675 after itself (15) and,
    // flagged, takes 32,767 off the boundary before it (13).
    std::vector<Rig::Word> words(10, {"road", SY_EN_TAG_NN, 2});
    words[5] = {"With", SY_EN_TAG_IN, 2};
    rig.sentence(words);
    rig.run();
    ASSERT_TRUE(rig.ok());
    EXPECT_EQ(rig.score(5), kKeepLeaf);
    EXPECT_EQ(rig.score(6), kUnscored);
    EXPECT_EQ(rig.score(13), kBreakLeaf - 32767);
    EXPECT_EQ(rig.score(15), kKeepLeaf + 327675);
    EXPECT_EQ(rig.score(23), 1);
    // Walk: k = 3, span 20 > 16: prosodic-word starts d = 4..14 from k:
    // penalty + score: d 4: 8576 + 15360, d 6: 2116 + 15360, d 8: 0 + 15360,
    // d 10: 1000 - 83967 (lowest), d 12: 5846 + 343035, d 14: 14692 + 15360.
    // Span 3 .. 13: candidates 9, 11 (15360 each, both near 13); 9: 15360 +
    // PairCost(6, 4) = 28460 loses to LenCost(10) - 6500 = -5900: break at
    // 13 (after syllable 12). Span 13 .. 23: candidates 19, 21, the same
    // sums: break at 23 (after syllable 22).
    EXPECT_EQ(rig.breaks(), (std::vector<int32_t>{12, 22}));
}

TEST(EnBreakRun, TenAndFourteenSyllablesThroughBothChoosers)
{
    Rig rig(pack(sections(rules())));
    ASSERT_TRUE(rig.ok());
    // Two-syllable nouns with "with" (IN, flagged) third or fourth. The
    // boundary before "with" breaks in the tree (two prosodic words of 2
    // before it) and loses 32,767: -83967; after "with" +327,675; the rest
    // 15360; the end 1.
    {
        // 10 syllables (3..12), "with" third: -83967 at 7, 343035 at 9.
        // Candidates (7, 11), both within 6 of 13. Two-way: none inside
        // -5900; at 7: -83967 + PairCost(4, 6) = -70867 wins; at 11: 15360 +
        // PairCost(8, 2) = 41860 does not.
        std::vector<Rig::Word> words(5, {"road", SY_EN_TAG_NN, 2});
        words[2] = {"with", SY_EN_TAG_IN, 2};
        rig.sentence(words);
        rig.run();
        ASSERT_TRUE(rig.ok());
        EXPECT_EQ(rig.score(7), kBreakLeaf - 32767);
        EXPECT_EQ(rig.score(9), kKeepLeaf + 327675);
        EXPECT_EQ(rig.breaks(), (std::vector<int32_t>{6, 12}));
    }
    {
        // 14 syllables (3..16), "with" fourth: -83967 at 9, 343035 at 11.
        // Candidates: 9, then 13 and 15 (15360 each); the third dropped (span
        // 14, above 12,000): (9, 13). Three-way: whole LenCost(14) = 20000;
        // at 9: -83967 + PairCost(6, 8) = -76867 wins over 13 (28460) and
        // (9, 13) (-83967 + TrioCost(6, 4, 4) = -59367). The end scores 1:
        // 9 before 13 (-83967 + PairCost(6, 4) = -70867) is no better.
        std::vector<Rig::Word> words(7, {"road", SY_EN_TAG_NN, 2});
        words[3] = {"with", SY_EN_TAG_IN, 2};
        rig.sentence(words);
        rig.run();
        ASSERT_TRUE(rig.ok());
        EXPECT_EQ(rig.score(9), kBreakLeaf - 32767);
        EXPECT_EQ(rig.score(13), kKeepLeaf);
        EXPECT_EQ(rig.breaks(), (std::vector<int32_t>{8, 16}));
    }
}

TEST(EnBreakRun, ThirteenSyllablesWithoutACandidateKeepNoInnerBreak)
{
    // keep-confidence 100: every boundary scores 25600, above the 24,000
    // candidate limit. Span 3 .. 16 has no candidate: one break at its end.
    Rig rig(pack(sections(rules("keep-confidence 100\n"))));
    ASSERT_TRUE(rig.ok());
    rig.sentence(std::vector<Rig::Word>(13, {"road", SY_EN_TAG_NN, 1}));
    rig.run();
    ASSERT_TRUE(rig.ok());
    EXPECT_EQ(rig.score(8), 25600);
    EXPECT_EQ(rig.breaks(), (std::vector<int32_t>{15}));
}

TEST(EnBreakRun, ExistingBreaksScoreMinusOneHundredThousandAndEndTheSpan)
{
    Rig rig(pack(sections(rules())));
    ASSERT_TRUE(rig.ok());
    // Six one-syllable nouns, a comma after the third (break 4 after
    // syllable 5). Positions 4, 5, 7, 8 score 15360, position 6 -100,000.
    // Walk: k = 3, span ends after syllable 5 (u = 3): no candidate near
    // (positions 4, 5 positive): break at 6 (already there). k = 6: span
    // to the end (u = 3): break after syllable 8.
    rig.sentence(std::vector<Rig::Word>(6, {"road", SY_EN_TAG_NN, 1}));
    rig.utt->syllables[5].breakAfter = 4;
    rig.run();
    ASSERT_TRUE(rig.ok());
    EXPECT_EQ(rig.score(6), -100000);
    EXPECT_EQ(rig.score(4), kKeepLeaf);
    EXPECT_EQ(rig.score(9), 1);
    EXPECT_EQ(rig.breaks(), (std::vector<int32_t>{5, 8}));
}

TEST(EnBreakRun, BoundariesInsideAProsodicWordAreNotScored)
{
    Rig rig(pack(sections(rules())));
    ASSERT_TRUE(rig.ok());
    // "of" joined to the word after it: one prosodic word of syllables 4..5.
    rig.sentence(
        {{"road", SY_EN_TAG_NN, 1}, {"of", SY_EN_TAG_OF, 1}, {"gold", SY_EN_TAG_NN, 1}, {"road", SY_EN_TAG_NN, 1}});
    rig.utt->pwordCount = 3;
    rig.utt->pwordStarts[0] = 3;
    rig.utt->pwordStarts[1] = 4;
    rig.utt->pwordStarts[2] = 6;
    rig.utt->pwordStarts[3] = 7;
    rig.run();
    ASSERT_TRUE(rig.ok());
    EXPECT_EQ(rig.score(4), kKeepLeaf);
    // Inside the prosodic word: unscored, plus the function word's 327,675.
    EXPECT_EQ(rig.score(5), kUnscored + 327675);
    EXPECT_EQ(rig.score(6), kKeepLeaf);
}

TEST(EnBreakRun, AOneWordSentenceIsLeftAlone)
{
    Rig rig(pack(sections(rules())));
    ASSERT_TRUE(rig.ok());
    rig.sentence({{"attention", SY_EN_TAG_NN, 3}});
    const syEnUtt before = *rig.utt;
    rig.run();
    EXPECT_TRUE(rig.ok());
    EXPECT_EQ(std::memcmp(&before, rig.utt.get(), sizeof(syEnUtt)), 0);
}

TEST(EnBreakRun, ContextPairsAndTriplesKeepWordsTogether)
{
    // "so" carries a context list: the pair (5, 7) and the single 9 (word
    // numbers: the low 19 bits of the following words' entry references,
    // set by hand here).
    navi::irf::EnPronunciation so;
    so.phones = {1, 40};
    so.stress = 1;
    so.syllables = 1;
    so.contextPairs = {{5, 7}};
    so.contextSingles = {9};
    navi::irf::EnPronunciation road;
    road.phones = {10, 40, 19};
    road.stress = 1;
    road.syllables = 1;
    std::string error;
    auto lexicon = navi::irf::writeEnglishLexicon({{"road", road}, {"so", so}}, {}, navi::irf::EnLexOptions{}, &error);
    ASSERT_TRUE(lexicon.has_value()) << error;
    Rig rig(pack(sections(rules()), &*lexicon));
    ASSERT_TRUE(rig.ok());
    syEnLex lex{};
    ASSERT_EQ(syEnLex_Open(rig.env, &lex, rig.list), -1);
    syEnLexItem items[SY_EN_LEX_MAX_ITEMS];
    ASSERT_EQ(syEnLex_Lookup(rig.env, &lex, "so", 2, items), 1u);
    const uint32_t reference = items[0].reference;
    ASSERT_NE(reference & SY_EN_ENTRY_HAS_CONTEXT, 0u);
    rig.lex = &lex;
    // Five one-syllable words, "so" second: its boundary is position 5, the
    // next word's 6. Every boundary scores 15360 from the tree.
    struct Row {
        const char *name;
        uint32_t next, after;
        int32_t at5, at6;
    };
    const int32_t add = 327675;
    const Row rows[] = {
        {"triple (5, 7): both boundaries", 5, 7, kKeepLeaf + add, kKeepLeaf + add},
        {"pair: the single 9, no entry after", 9, 0, kKeepLeaf + add, kKeepLeaf},
        {"triple (9, 7): the single only", 9, 7, kKeepLeaf + add, kKeepLeaf},
        {"pair: 9 before a flagged entry", 9, 0x20000007u, kKeepLeaf + add, kKeepLeaf},
        {"no match", 6, 7, kKeepLeaf, kKeepLeaf},
        {"next entry flagged: no test", 0x20000005u, 7, kKeepLeaf, kKeepLeaf},
        {"next entry negative: no test", 0x80000005u, 7, kKeepLeaf, kKeepLeaf},
    };
    for (const Row &row : rows) {
        rig.sentence(std::vector<Rig::Word>(5, {"road", SY_EN_TAG_NN, 1}));
        rig.utt->words[1].entry = reference;
        rig.utt->words[2].entry = row.next;
        rig.utt->words[3].entry = row.after;
        rig.run();
        ASSERT_TRUE(rig.ok()) << row.name;
        EXPECT_EQ(rig.score(5), row.at5) << row.name;
        EXPECT_EQ(rig.score(6), row.at6) << row.name;
    }
    syEnLex_Close(rig.env, &lex);
}

TEST(EnBreakWords, FunctionWordsAreFoundInAnyCaseAndOnlyWhole)
{
    struct Row {
        const char *word;
        bool found;
        bool opener;
    };
    const Row rows[] = {
        {"with", true, true},   {"WITH", true, true}, {"With", true, true},   {"wItH", true, true},
        {"within", false, false}, {"wit", false, false}, {"a", true, false},  {"your", true, false},
        {"according", true, true}, {"the", true, false}, {"zebra", false, false}, {"", false, false},
    };
    for (const Row &row : rows) {
        const int32_t i = syEnBreak_FindFunctionWord(row.word, static_cast<uint32_t>(std::strlen(row.word)));
        EXPECT_EQ(i >= 0, row.found) << row.word;
        if (i >= 0) {
            EXPECT_EQ(syEnBreak_FunctionWords[i].opener != 0, row.opener) << row.word;
        }
    }
    // The table is sorted and its lengths are right (the search needs both).
    for (int32_t i = 0; i < SY_EN_FUNCTION_WORDS; ++i) {
        EXPECT_EQ(std::strlen(syEnBreak_FunctionWords[i].word), syEnBreak_FunctionWords[i].length);
        if (i > 0) {
            EXPECT_LT(std::strcmp(syEnBreak_FunctionWords[i - 1].word, syEnBreak_FunctionWords[i].word), 0);
        }
        EXPECT_EQ(syEnBreak_FindFunctionWord(syEnBreak_FunctionWords[i].word, syEnBreak_FunctionWords[i].length), i);
    }
}

// ---- The rule files ----

TEST(EnBreakData, TheRulesTreeBreaksBeforeTheListedTagsOnceThePhraseIsLongEnough)
{
    const navi::englex::BreakRules r = rules();
    const navi::irf::TreeDesc tree = navi::englex::breakTree(r);
    // Features: 7 the next word's tag, 15 the prosodic word before the
    // boundary, 17 the one before that, 9 the word two before the
    // boundary's. The independent evaluator walks
    // the description; the engine walks its bytes in the run tests.
    struct Row {
        uint8_t next, before, twoBack, wordTwoBack;
        uint8_t cls, confidence;
    };
    const Row rows[] = {
        {SY_EN_TAG_IN, 4, 0, 0, 1, 200},  {SY_EN_TAG_CC, 3, 1, 0, 1, 200}, {SY_EN_TAG_TO, 2, 2, 0, 1, 200},
        {SY_EN_TAG_WRB, 1, 3, 0, 1, 200}, {SY_EN_TAG_WP, 1, 2, 0, 0, 60},  {SY_EN_TAG_WP, 1, 2, 1, 1, 200},
        {SY_EN_TAG_IN, 2, 1, 1, 1, 200},  {SY_EN_TAG_IN, 1, 1, 1, 0, 60},  {SY_EN_TAG_IN, 1, 1, 2, 1, 200},
        {SY_EN_TAG_WDT, 2, 1, 0, 0, 60},  {SY_EN_TAG_IN, 0, 0, 9, 0, 60},  {SY_EN_TAG_NN, 9, 9, 9, 0, 60},
        {SY_EN_TAG_DT, 5, 0, 0, 0, 60},
    };
    for (const Row &row : rows) {
        uint8_t f[20] = {0};
        f[7] = row.next;
        f[15] = row.before;
        f[17] = row.twoBack;
        f[9] = row.wordTwoBack;
        const navi::irf::TreeOutcome o = navi::irf::evaluateTree(tree, f);
        EXPECT_EQ(o.cls, row.cls) << int(row.next) << " " << int(row.before) << "+" << int(row.twoBack) << "+"
                                  << int(row.wordTwoBack);
        EXPECT_EQ(o.confidence, row.confidence);
    }
    // Pairs and triples are the sums of the phrase costs, cut at 65535.
    EXPECT_EQ(r.costs.pair[4 * 11 + 3], 2500 + 6000);
    EXPECT_EQ(r.costs.triple[1 * 121 + 5 * 11 + 5], 20000 + 600 + 600);
    EXPECT_EQ(r.costs.triple[0], 65535);
}

TEST(EnBreakData, MistakesInTheRuleFilesAreErrors)
{
    const char *const bad[] = {
        "before IN\n",                                     // no phrase costs
        "phrase 1 2 3\n",                                  // too few
        "phrase 1 2 3 4 5 6 7 8 9 10 11 12 13 70000\n",    // too large
        "phrase 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n",    // too many
        "phrase 1 2 3 4 5 6 7 8 9 10 11 12 13 14\nbefore XX\n",
        "phrase 1 2 3 4 5 6 7 8 9 10 11 12 13 14\nmin-syllables 0\n",
        "phrase 1 2 3 4 5 6 7 8 9 10 11 12 13 14\nbreak-confidence 256\n",
        "phrase 1 2 3 4 5 6 7 8 9 10 11 12 13 14\nbreaks IN\n",
    };
    for (const char *text : bad) {
        std::string error;
        EXPECT_FALSE(navi::englex::parseBreakRules(text, &error).has_value()) << text;
        EXPECT_NE(error.find("line "), std::string::npos) << text;
    }
    std::string error;
    EXPECT_FALSE(navi::englex::parseLabelRules("content NN QQ\n", &error).has_value());
    EXPECT_FALSE(navi::englex::parseLabelRules("phrase-end now\n", &error).has_value());
    EXPECT_FALSE(navi::englex::buildProsodySections("/nonexistent/breaks.txt", "/nonexistent/labels.txt", &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos);
}

// ---- In the pipeline ----

// A pack with a small lexicon (every word one noun class), the project's
// break and label data, and optionally the break section cut short.
Bytes pipelinePack(bool cutBreakSection)
{
    struct W {
        const char *letters;
        Bytes phones;
        uint8_t pattern;  // 1 "y", 0 "ya"
        uint16_t syllables;
    };
    const W words[] = {
        {"keep", {8, 44, 6}, 1, 1},    {"left", {23, 36, 5, 7}, 1, 1}, {"onto", {29, 22, 7, 45}, 0, 2},
        {"the", {14, 29}, 1, 1},       {"road", {10, 40, 19}, 1, 1},   {"and", {35, 22, 19}, 1, 1},
        {"turn", {7, 41, 22}, 1, 1},   {"right", {10, 31, 7}, 1, 1},   {"at", {35, 7}, 1, 1},
        {"exit", {36, 8, 1, 42, 7}, 0, 2},
    };
    std::vector<navi::irf::EnLexWord> lexWords;
    for (const W &w : words)
        lexWords.push_back(navi::speechtest::enLexWord(w.letters, w.phones, w.pattern, w.syllables));
    std::string error;
    auto lexicon = navi::irf::writeEnglishLexicon(lexWords, {}, {}, &error);
    EXPECT_TRUE(lexicon.has_value()) << error;
    auto prosody = navi::englex::buildProsodySections(std::string(NAVI_SOURCE_DIR) + "/data/speech/en/breaks.txt",
                                                      std::string(NAVI_SOURCE_DIR) + "/data/speech/en/labels.txt",
                                                      &error);
    EXPECT_TRUE(prosody.has_value()) << error;
    navi::irf::PackWriter w;
    if (lexicon) {
        w.add(syId_EnLexiconIndex, lexicon->index);
        w.add(syId_EnLexiconEntries, lexicon->entries);
    }
    if (prosody) {
        Bytes section = prosody->breakSection;
        if (cutBreakSection)
            section.resize(100);
        w.add(syId_EnPhraseBreak, section);
        w.add(syId_EnBreakTree, prosody->breakTree);
        w.add(syId_EnSyllableLabels, prosody->syllableLabels);
        w.add(syId_EnPhraseLabels, prosody->phraseLabels);
    }
    return w.bytes();
}

struct PipeRig {
    std::vector<uint64_t> heap = std::vector<uint64_t>(1u << 15);
    MemoryPack memory;
    syResPack resPack{};
    syResPackList *list = nullptr;
    syEnv *env = nullptr;
    syEnPipe pipe{};
    std::unique_ptr<syEnUtt> utt = std::make_unique<syEnUtt>();
    std::vector<syEnUtt> handed;

    explicit PipeRig(Bytes bytes)
    {
        memory.bytes = std::move(bytes);
        syHeap_Open(&env, heap.data(), static_cast<uint32_t>(heap.size() * 8));
        const syResPackDesc desc = memory.desc();
        syRes_PackOpen(&resPack, &desc);
        list = syRes_OpenPackList(env, &resPack, 1);
        syEnPipe_Init(env, &pipe, list);
    }
    PipeRig(const PipeRig &) = delete;
    PipeRig &operator=(const PipeRig &) = delete;
    ~PipeRig()
    {
        syEnPipe_Release(env, &pipe);
        syRes_ClosePackList(env, list);
        syHeap_Close(env);
    }
    static void handOff(syEnv *, void *instance)
    {
        auto *self = static_cast<PipeRig *>(instance);
        self->handed.push_back(*self->utt);
    }
    void run(const char *text)
    {
        handed.clear();
        syEnPipe_Run(env, &pipe, utt.get(), reinterpret_cast<const uint8_t *>(text), &PipeRig::handOff, this, 0);
    }
};

TEST(EnBreakPipeline, BreaksAreSkippedWhenTheCallerGivesTheProsody)
{
    PipeRig rig(pipelinePack(false));
    ASSERT_TRUE(syEnv_Ok(rig.env));
    ASSERT_NE(rig.pipe.brk.item, nullptr);
    // "Keep left onto the road and turn right at the exit": 13 syllables
    // (3 .. 15), "road" syllable 8. Scores: 15360 at plain boundaries, the
    // function words "the", "and", "at" add 327,675 after themselves, and
    // flagged "and" takes 32,767 off the boundary before it: -17407 at 9.
    // Span 3 .. 16: candidates 9 and 11 (15360), the third (12, 15360)
    // dropped (span 13, cost above 12,000). Three-way: whole LenCost(13) =
    // 12000; at 9: -17407 + PairCost(6, 7) = -10307 wins (at 11: 24360;
    // 9 and 11: 17693; 9 before 11: 9693). Break after syllable 8.
    const char *text = "Keep left onto the road and turn right at the exit";
    rig.run(text);
    ASSERT_TRUE(syEnv_Ok(rig.env));
    ASSERT_EQ(rig.handed.size(), 1u);
    const syEnUtt &u = rig.handed[0];
    ASSERT_EQ(u.syllableCount, 19);
    EXPECT_GE(u.syllables[8].breakAfter, SY_EN_BREAK_PHRASE);
    for (int32_t s = 3; s < 15; ++s)
        if (s != 8) {
            EXPECT_LT(u.syllables[s].breakAfter, SY_EN_BREAK_PHRASE) << s;
        }
    // Labelling ran after the breaks: the new phrase's end gets 0 (not the
    // last of the major phrase), the sentence end 1, inner syllables 255.
    EXPECT_EQ(u.syllables[8].phraseLabel, 0);
    EXPECT_EQ(u.syllables[15].phraseLabel, 1);
    EXPECT_EQ(u.syllables[7].phraseLabel, 255);
    EXPECT_EQ(u.syllables[3].syllableLabel, 1);  // "keep": a noun here, one syllable

    rig.pipe.givenProsody = 1;
    rig.run(text);
    ASSERT_EQ(rig.handed.size(), 1u);
    for (int32_t s = 3; s < 15; ++s)
        EXPECT_LT(rig.handed[0].syllables[s].breakAfter, SY_EN_BREAK_PHRASE) << s;
    EXPECT_EQ(rig.handed[0].syllables[15].phraseLabel, 1);
}

TEST(EnBreakPipeline, ABrokenBreakSectionStopsInitBeforeLetterToSound)
{
    PipeRig rig(pipelinePack(true));
    EXPECT_FALSE(syEnv_Ok(rig.env));
    EXPECT_NE(rig.pipe.lex.index, nullptr);
    EXPECT_EQ(rig.pipe.pos.item, nullptr);
    EXPECT_EQ(rig.pipe.label.syllable.item, nullptr);
}

// ---- Hostile sections ----

void putU32(Bytes &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

TEST(EnBreakHostile, BrokenSectionsGiveStatusZeroAndNeverAHang)
{
    const Sections good = sections(rules());
    ASSERT_GE(good.section.size(), 44u + 28 + 242 + 2662);
    struct Row {
        const char *name;
        Sections s;
    };
    std::vector<Row> rows;
    {
        Sections s = good;
        putU32(s.section, 32, static_cast<uint32_t>(s.section.size()));  // length table past the end
        rows.push_back({"length offset past the end", s});
    }
    {
        Sections s = good;
        putU32(s.section, 40, 0xFFFFFFF0u);  // triple table far past the end
        rows.push_back({"triple offset wraps", s});
    }
    {
        Sections s = good;
        s.section.resize(s.section.size() - 1);  // triple table cut short
        rows.push_back({"triple table cut short", s});
    }
    {
        Sections s = good;
        s.section.resize(40);  // head and two offsets only
        rows.push_back({"offsets cut short", s});
    }
    {
        Sections s = good;
        putU32(s.tree, 4, 33);  // 33 features
        rows.push_back({"33 features", s});
    }
    for (const Row &row : rows) {
        Rig rig(pack(row.s));
        EXPECT_FALSE(rig.ok()) << row.name;
        // A run after the failure changes nothing.
        rig.sentence(std::vector<Rig::Word>(5, {"road", SY_EN_TAG_NN, 1}));
        rig.run();
        EXPECT_TRUE(rig.breaks().empty()) << row.name;
    }
}

TEST(EnBreakHostile, RandomRecordsStayInsideTheirTables)
{
    // Records with random words, prosodic-word starts, break levels, tags
    // and stresses, some of them past every limit: the break and label
    // runs read and write only inside the record (the sanitizers watch) and
    // always end.
    Rig rig(pack(sections(rules())));
    ASSERT_TRUE(rig.ok());
    std::mt19937 rng(47);
    syEnLabel label{};
    for (int round = 0; round < 400; ++round) {
        std::vector<Rig::Word> words;
        const int n = 1 + static_cast<int>(rng() % 40);
        for (int i = 0; i < n; ++i)
            words.push_back({i % 3 == 0 ? "with" : "road", static_cast<uint8_t>(rng() % 40),
                             static_cast<uint8_t>(rng() % 4)});
        rig.sentence(words);
        syEnUtt &u = *rig.utt;
        for (int32_t s = 0; s < u.syllableCount; ++s) {
            u.syllables[s].breakAfter = static_cast<uint8_t>(rng() % 3 == 0 ? rng() % 12 : 0);
            u.syllables[s].stress = static_cast<uint8_t>(rng() % 12);
            u.syllables[s].firstPhone = static_cast<uint16_t>(rng() % 900);
        }
        u.phoneCount = static_cast<int32_t>(rng() % 800);
        if (round % 2 == 1) {
            u.pwordCount = static_cast<int32_t>(rng() % 99) + 1;
            for (int32_t p = 0; p <= u.pwordCount; ++p)
                u.pwordStarts[p] = static_cast<uint16_t>(rng() % 400);
        }
        if (round % 7 == 3)
            u.syllableCount = static_cast<int32_t>(rng() % 400);
        rig.run();
        syEnLabel_Run(rig.env, &label, &u);
        ASSERT_TRUE(rig.ok()) << "round " << round;
    }
}

TEST(EnBreakHostile, MissingSectionLeavesSentencesAlone)
{
    navi::irf::PackWriter w;
    w.add(syId_PosCube, Bytes(8, 0));
    Rig rig(w.bytes());
    EXPECT_TRUE(rig.ok());
    EXPECT_EQ(rig.brk.item, nullptr);
    rig.sentence(std::vector<Rig::Word>(5, {"road", SY_EN_TAG_NN, 1}));
    rig.run();
    EXPECT_TRUE(rig.ok());
    EXPECT_TRUE(rig.breaks().empty());
}

}  // namespace
