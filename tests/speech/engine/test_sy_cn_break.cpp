// Phrase breaks: a scoring tree and a length-cost section written by
// tools/irf's writers inside a pack held in memory, applied to runs built by
// hand (word lengths, tags, tones, break levels and flags per slot).
//
// The cutting cases use one tree, T1, that switches on the tag of the word
// before the boundary, and one cost set, C1: phrase(n) = 1000 |n - 6|, a pair
// or triple costs the sum of its phrases; some rows change single costs to
// make one rule decide. Every expectation below was worked out by hand from
// the scores the tree gives (see each row's note). Feature vectors and tree
// walks go through the scoring entry with trees whose leaf score names the
// value read. Hostile sections are raw bytes: refused at open with the
// status word left set, and at engine creation with 32776.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/cn_section_parts.h"
#include "speech/engine/api/sy_tts_instance.h"
#include "speech/engine/chinese/sy_cn_break.h"
#include "speech/engine/chinese/sy_cn_private.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_layouts.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_res.h"
#include "tests/speech/engine/cn_rig.h"
#include "tests/speech/engine/pack_fixture.h"
#include "tools/irf/breaksrc.h"
#include "tools/irf/container.h"
#include "tools/irf/tables.h"
#include "tools/irf/breaktree.h"

namespace {

using navi::cnparts::cat;
using navi::irf::BreakTree;
using navi::speechtest::MemoryPack;
using Node = navi::irf::BreakTreeNode;
using Bytes = std::vector<uint8_t>;

// Part-of-speech codes of the lexicon's letters.
constexpr uint8_t kC = 2, kD = 3, kF = 4, kM = 5, kN = 6, kP = 8, kQ = 9, kT = 11, kV = 13;
constexpr int32_t kNever = 0xFFFF;

// ---- Sections ----

Bytes encode(const BreakTree &tree)
{
    std::string error;
    const auto bytes = navi::irf::encodeBreakTree(tree, &error);
    EXPECT_TRUE(bytes.has_value()) << error;
    return bytes.value_or(Bytes{});
}

Node leaf(uint16_t score, uint16_t bonus = 1)
{
    Node n;
    n.score = score;
    n.bonus = bonus;
    return n;
}

// A table on feature f, one leaf per value (padded to the feature's range):
// value v reaches leafFor(v).
BreakTree tableTree(uint8_t f, const std::function<Node(uint32_t)> &leafFor)
{
    BreakTree tree;
    Node root;
    root.kind = Node::Kind::Table;
    root.feature = f;
    tree.nodes.push_back(root);
    for (uint32_t v = 0; v < syBreakFeatureRange[f]; ++v) {
        tree.nodes[0].children.push_back(static_cast<uint32_t>(tree.nodes.size()));
        tree.nodes.push_back(leafFor(v));
    }
    return tree;
}

// T1: the tag of the word before the boundary decides.
Bytes treeT1(uint16_t tScore = 0)
{
    return encode(tableTree(0, [&](uint32_t tag) {
        switch (tag) {
        case kT: return leaf(tScore);
        case kC: return leaf(100);
        case kF: return leaf(300);
        case kQ: return leaf(500);
        case kP: return leaf(2000);
        case kD: return leaf(8000);
        default: return leaf(20000);
        }
    }));
}

uint16_t phraseC1(uint32_t n)
{
    return static_cast<uint16_t>(1000 * (n > 6 ? n - 6 : 6 - n));
}

navi::irf::LengthCosts costsC1()
{
    navi::irf::LengthCosts c;
    for (uint32_t n = 1; n <= 14; ++n)
        c.phrase[n - 1] = phraseC1(n);
    for (uint32_t a = 1; a <= 11; ++a)
        for (uint32_t b = 1; b <= 11; ++b) {
            c.pair[(a - 1) * 11 + (b - 1)] = static_cast<uint16_t>(phraseC1(a) + phraseC1(b));
            for (uint32_t d = 1; d <= 11; ++d)
                c.triple[(a - 1) * 121 + (b - 1) * 11 + (d - 1)] =
                    static_cast<uint16_t>(phraseC1(a) + phraseC1(b) + phraseC1(d));
        }
    return c;
}

Bytes costsBytes(const navi::irf::LengthCosts &c = costsC1())
{
    return navi::irf::writeLengthCosts(c);
}

void putU32(Bytes &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Raw tree nodes: kind, feature, bytes 2..5, then the offsets after it.
Bytes rawNode(uint8_t kind, uint8_t feature, uint16_t a, uint16_t b, const std::vector<uint16_t> &next = {})
{
    Bytes n = {kind, feature, static_cast<uint8_t>(a), static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(b),
               static_cast<uint8_t>(b >> 8)};
    for (uint16_t o : next) {
        n.push_back(static_cast<uint8_t>(o));
        n.push_back(static_cast<uint8_t>(o >> 8));
    }
    return n;
}


// ---- The rig ----

struct WordSpec {
    int len;
    uint8_t tag;
};

struct BreakRig : navi::speechtest::cn::StepRig {
    syCnBreak brk{};

    BreakRig(const std::optional<Bytes> &tree, const std::optional<Bytes> &costs) : StepRig(8192)
    {
        navi::irf::PackWriter writer;
        if (tree)
            writer.add(syId_ZhBreakTree, *tree);
        if (costs)
            writer.add(syId_ZhLengthCosts, *costs);
        writer.add(syId_MergeRules, Bytes(18, 0));
        openPack(writer.bytes());
    }

    ~BreakRig() { syCnBreak_Release(env, &brk); }

    int32_t open() { return syCnBreak_Init(env, &brk, list); }

    // Words over characters of utf8 (one per slot; a character repeated
    // when the text is shorter). Word starts carry break 2, the rest 0.
    void build(const std::vector<WordSpec> &words, const std::string &utf8 = "路")
    {
        const Bytes chars = navi::fake::speechfront::toGbk(utf8);
        size_t count = 0;
        for (const WordSpec &w : words)
            count += static_cast<size_t>(w.len);
        ASSERT_LE(2 * count, SY_CN_RUN_BYTES);
        for (size_t i = 0; i < count; ++i) {
            const size_t c = 2 * i < chars.size() ? 2 * i : chars.size() - 2;
            text[2 * i] = chars[c];
            text[2 * i + 1] = chars[c + 1];
        }
        run->pending = static_cast<uint8_t>(2 * count);
        run->slotCount = static_cast<uint8_t>(count);
        size_t at = 0;
        for (const WordSpec &w : words) {
            for (int k = 0; k < w.len; ++k) {
                syCnSlot &s = run->slots[at + static_cast<size_t>(k)];
                s.syl.textOffset = static_cast<uint8_t>(2 * (at + static_cast<size_t>(k)));
                s.syl.script = SY_CN_SCRIPT_CHINESE;
                s.syl.tone = SY_CN_TONE_1;
                s.syl.pos = w.tag;
                s.syl.breakBefore = k == 0 ? 2 : 0;
                s.wordLen = static_cast<int8_t>(k == 0 ? w.len : -k);
                s.rhythm = s.wordLen;
            }
            at += static_cast<size_t>(w.len);
        }
    }

    syCnSlot &slot(size_t i) { return run->slots[i]; }

    // Positions at level 4.
    std::vector<int> breaks() const
    {
        std::vector<int> out;
        for (int i = 0; i < run->slotCount; ++i)
            if (run->slots[i].syl.breakBefore >= 4)
                out.push_back(i);
        return out;
    }

    void score(std::vector<int32_t> &s, std::vector<int16_t> &b)
    {
        s.assign(SY_CN_RUN_SLOTS + 1, -7);
        b.assign(SY_CN_RUN_SLOTS + 1, -7);
        ASSERT_EQ(syCnBreak_Score(env, &brk, run.get(), s.data(), b.data()), -1);
    }
};

// ---- Cutting ----

struct CutCase {
    const char *name;
    std::vector<WordSpec> words;
    std::function<void(BreakRig &)> adjust;  // flags and levels after build
    uint16_t tScore;                          // T1's leaf for "t"
    std::function<void(navi::irf::LengthCosts &)> costs;
    std::vector<int> expected;                // positions at level 4 after the run
};

const std::vector<WordSpec> kB10 = {{2, kN}, {2, kN}, {1, kT}, {2, kV}, {3, kN}};
const std::vector<WordSpec> kB14 = {{2, kN}, {2, kV}, {1, kQ}, {2, kN}, {2, kC}, {1, kD}, {2, kV}, {2, kN}};

// Scores from T1 (tag of the word before): n, v, m 20000; t 0; c 100; f 300;
// q 500; p 2000; d 8000. Bonus 1 everywhere, -1 at the run's end; b = base.
std::vector<CutCase> cutCases()
{
    auto none = [](BreakRig &) {};
    auto c1 = [](navi::irf::LengthCosts &) {};
    return {
        // @2 20000, @4 20000, @5 0, @7 20000; best 5, second 7 (both near the
        // end). Whole: 4000 + 6,553,500 = 6,557,500; at 5: pair(5,5) 2000 +
        // 2000 + 0 - 1 + 6,553,500 = 6,557,499.
        {"B10", kB10, none, 0, c1, {5}},
        // "t" scores 1: at 5 = 6,557,500 = whole; strictly smaller only.
        {"B10-tie", kB10, none, 1, c1, {}},
        // Chosen but flag 0x20: not written (slot 5 keeps 2).
        {"B10-fixed", kB10, [](BreakRig &r) { r.slot(5).flags = SY_CN_FLAG_BREAK_FIXED; }, 0, c1, {}},
        // User word at 5: 0xFFFF; best 7 (20000), second 5; whole wins.
        {"B10-user", kB10, [](BreakRig &r) { r.slot(5).flags = SY_CN_FLAG_USER_WORD; }, 0, c1, {}},
        // Every boundary below level 2: all 0xFFFF, no break.
        {"B10-flat", kB10,
         [](BreakRig &r) {
             for (int i = 0; i < 10; ++i)
                 r.slot(static_cast<size_t>(i)).syl.breakBefore = 0;
         },
         0, c1, {}},
        // The same under the costs most in favour of a break (whole 65535,
        // every pair 0): a break still costs 0 + 2000 + 65535 - 1, 1999 more.
        {"B10-flat-worst-costs", kB10,
         [](BreakRig &r) {
             for (int i = 0; i < 10; ++i)
                 r.slot(static_cast<size_t>(i)).syl.breakBefore = 0;
         },
         0,
         [](navi::irf::LengthCosts &c) {
             c.phrase[9] = 65535;
             c.pair.fill(0);
         },
         {}},
        // @5 500, @7 20000, @9 100, @10 8000, @12 20000: best 9, second 5,
        // third 10 (8000 kept: not above 20000). b + whole 8000, @5 6499,
        // @9 6099, @10 15999, (5,9) 9598, (9,10) 23098, (5,10) 17498.
        {"B14", kB14, none, 0, c1, {9}},
        // B14 with a punctuation break at 7 (0 / -1, fixed): best 7, second
        // 9, third 5; @7 pair(7,7) 2000 + 2000 + 0 + 1 = 4001 beats @9 6099,
        // (5,9) 9598. 7 stays 4 (not rewritten), 9 is not broken.
        {"B-punct", kB14,
         [](BreakRig &r) {
             r.slot(7).syl.breakBefore = 4;
             r.slot(7).flags = SY_CN_FLAG_BREAK_FIXED | SY_CN_FLAG_MAJOR;
         },
         0, c1, {7}},
        // 20 positions: the end window starts at 7 (end of the word over 5):
        // 7 85535, 9 65835, 11 85535, 12 66035, 14 21000, 16 100, 18 22116,
        // 20 8576: the stretch ends at 16. Inner best 9 (300), second 5
        // (500), third 12 (500 displaces 7's 20000; 11 equal to 7 does not).
        // @5 8499, @9 6299, @12 out of range, (5,9) 9798, (9,12) 13798, (5,12)
        // 9998. The rest (16..20) has no candidate below 16001 and stays whole.
        {"B20",
         {{2, kN}, {2, kV}, {1, kQ}, {2, kN}, {2, kF}, {2, kV}, {1, kQ}, {2, kN}, {2, kC}, {2, kV}, {2, kN}},
         none, 0, c1, {9, 16}},
        // Ends at 16 (2000 + 0). Best 10 (100), second 5 (300), third 7;
        // (5,10): triple(5,5,6) = 0 -> 5398 beats @10 6099 -> {5,10,16}; the
        // end scores 2000 > 1540 and 10's 100 < 5's 300: cut back to {5,10}.
        // From 10: 12 positions, whole 3000 + 2 beats @16 0 + 2000 + 2000 - 1 + 2.
        {"B22-cut",
         {{2, kN}, {2, kN}, {1, kF}, {2, kN}, {3, kC}, {3, kN}, {3, kP}, {3, kN}, {3, kN}},
         none, 0,
         [](navi::irf::LengthCosts &c) {
             c.triple[4 * 121 + 4 * 11 + 5] = 0;
             c.phrase[11] = 3000;
         },
         {5, 10}},
        // A user word at 15 (0xFFFF) is still the cheapest stretch end: 7
        // (d0) 85535, 9 (d2) 85535, 15 (d8) 65535. Inner best 5, second 7,
        // third 9 (all 20000: equal scores keep their order); @5 26999, @7
        // 24999, @9 24999 (the tie keeps 7), pairs 51998 / 49998 / 47998.
        // Equal scores keep the earlier candidate's rank. @5 300 (best), @6 500
        // (second), @8 500 (third, not second). Costs: pair(5,5) 60000,
        // pair(6,4) 0: at 6 = 0 + 2000 + 500 - 1 beats whole (4000); were 8
        // second, at 8 = 6000 + 2000 + 499 would lose to whole.
        {"B10-equal-second", {{2, kN}, {2, kN}, {1, kF}, {1, kQ}, {2, kQ}, {2, kN}}, none, 0,
         [](navi::irf::LengthCosts &c) {
             c.pair[4 * 11 + 4] = 60000;
             c.pair[5 * 11 + 3] = 0;
         },
         {6}},
        // @5 0, @7 100, @9 500, @11 500 (equal: 9 stays third). Costs:
        // triple(7,2,5) 0, pair(7,7) 9000. Options (b left out): whole 8000,
        // @5 5999, @7 11099, @9 6499, (5,7) 11098, (7,9) 5598, (5,9) 9498.
        // With 11 as third, @5 would win.
        {"B14-equal-third", {{2, kN}, {2, kN}, {1, kT}, {2, kC}, {2, kQ}, {2, kQ}, {1, kN}, {2, kN}}, none, 0,
         [](navi::irf::LengthCosts &c) {
             c.triple[6 * 121 + 1 * 11 + 4] = 0;
             c.pair[6 * 11 + 6] = 9000;
         },
         {7, 9}},
        // End window from 7: 15 (d8) and 16 (d9) both sum 100; the first wins.
        // Inner [0,15): 5 and 7 (20000); @7 pair(7,8) 24999 beats @5 26999 and
        // (5,7) 51998. From 15: 9 positions, @16 7000 + 2000 + 99 + 6,553,500
        // loses to whole 3000 + 6,551,500. (Ending at 16 would give {7, 16}.)
        {"B24-end-tie", {{2, kN}, {2, kN}, {1, kN}, {2, kN}, {8, kC}, {1, kC}, {8, kN}}, none, 0, c1, {7, 15}},
        // The same with pair(1,8) = 0: from 15, at 16 = 0 + 2000 + 99 +
        // 6,553,500 still loses to whole 3000 + 6,551,500 (a stretch that does
        // not start the run is left whole for 2000 less).
        {"B24-later-stretch", {{2, kN}, {2, kN}, {1, kN}, {2, kN}, {8, kC}, {1, kC}, {8, kN}}, none, 0,
         [](navi::irf::LengthCosts &c) { c.pair[0 * 11 + 7] = 0; }, {7, 15}},
        // Early candidates (start + 1 .. + 4) need a score below 16001. Run
        // 1n 1t 2n 2n 2n 2n; phrase(10) 30000, pair(2,8) 0. "t" 16000: best 2
        // (early), at 2 = 0 + 2000 + 15999 beats at 6 (2000 + 2000 + 19999).
        {"B10-early", {{1, kN}, {1, kT}, {2, kN}, {2, kN}, {2, kN}, {2, kN}}, none, 16000,
         [](navi::irf::LengthCosts &c) {
             c.phrase[9] = 30000;
             c.pair[1 * 11 + 7] = 0;
         },
         {2}},
        // "t" 16001: 2 takes no part; best 6, at 6 = 23999 < 30000.
        {"B10-early-limit", {{1, kN}, {1, kT}, {2, kN}, {2, kN}, {2, kN}, {2, kN}}, none, 16001,
         [](navi::irf::LengthCosts &c) {
             c.phrase[9] = 30000;
             c.pair[1 * 11 + 7] = 0;
         },
         {6}},
        // Two early candidates of equal score: the first is the best. Run 1t
        // 1t 2n 2n 2n 2n, pair(1,9) 0: at 1 = 0 + 2000 - 1 < whole 4000 (at 2
        // would be 6000 + 1999).
        {"B10-early-tie", {{1, kT}, {1, kT}, {2, kN}, {2, kN}, {2, kN}, {2, kN}}, none, 0,
         [](navi::irf::LengthCosts &c) { c.pair[0 * 11 + 8] = 0; }, {1}},
        // A best far from the end keeps a second of 20000 (only above 20000 is
        // dropped): best 2 (0), second 6 (20000); phrase(10) 30000, pair(2,8)
        // 60000: at 6 = pair(6,4) 2000 + 2000 + 19999 wins.
        {"B10-second-kept", {{1, kN}, {1, kT}, {2, kN}, {2, kN}, {2, kN}, {2, kN}}, none, 0,
         [](navi::irf::LengthCosts &c) {
             c.phrase[9] = 30000;
             c.pair[1 * 11 + 7] = 60000;
         },
         {6}},
        // "Within the last 7" includes 7: best 7 (100), second 10 (500), third
        // 12 ("t" 20001) all stay in a stretch of 14. Costs: phrase(14) 60000,
        // pair(7,7) 30000, pair(10,4) 60000, triple(7,3,4) 60000,
        // triple(7,5,2) 0: (7,12) = 0 + 5000 + 100 + 20001 - 2 = 25099 beats
        // @7 32099, (10,12) 37499, @10 62499.
        {"B14-best-seven-from-end", {{2, kN}, {2, kN}, {3, kC}, {3, kQ}, {2, kT}, {2, kN}}, none, 20001,
         [](navi::irf::LengthCosts &c) {
             c.phrase[13] = 60000;
             c.pair[6 * 11 + 6] = 30000;
             c.pair[9 * 11 + 3] = 60000;
             c.triple[6 * 121 + 2 * 11 + 3] = 60000;
             c.triple[6 * 121 + 4 * 11 + 1] = 0;
         },
         {7, 12}},
        // The end window's last place (d15, weight 22844): from 7 only 7
        // (85535) and 22 (42844) are word ends, so the stretch ends at 22.
        // Inner 5 and 7 (20000): every option is out of range (parts over 11)
        // and equal, the first (at 5) stays. The rest (8) is left whole.
        {"B30-far-end", {{2, kN}, {2, kN}, {1, kN}, {2, kN}, {15, kN}, {8, kN}}, none, 0, c1, {5, 22}},
        {"B-forbidden",
         {{2, kN}, {2, kN}, {1, kN}, {2, kN}, {2, kN}, {6, kN}, {9, kN}},
         [](BreakRig &r) { r.slot(15).flags = SY_CN_FLAG_USER_WORD; }, 0, c1, {7, 15}},
    };
}

TEST(CnBreak, CutsStretchesByScoresAndLengthCosts)
{
    for (const CutCase &c : cutCases()) {
        SCOPED_TRACE(c.name);
        navi::irf::LengthCosts costs = costsC1();
        c.costs(costs);
        BreakRig rig(treeT1(c.tScore), costsBytes(costs));
        ASSERT_EQ(rig.open(), -1);
        ASSERT_NE(rig.brk.tree, nullptr);
        rig.build(c.words);
        c.adjust(rig);
        EXPECT_EQ(syCnBreak_Run(rig.env, &rig.brk, rig.run.get()), -1);
        EXPECT_EQ(rig.breaks(), c.expected);
        EXPECT_NE(rig.env->status, 0);
    }
}

// The cut-back rule alone: B22 with the end score below 1540 keeps the end.
TEST(CnBreak, CutBackNeedsAStretchEndScoringAbove1540)
{
    navi::irf::LengthCosts costs = costsC1();
    costs.triple[4 * 121 + 4 * 11 + 5] = 0;
    costs.phrase[11] = 3000;
    // "p" scores 1540 now: the end at 16 has sum 1540 (d9), still the least
    // (next: 20 at d13 8576); the rest as B22-cut, but no cut back. From 16:
    // 6 positions, no candidate -> whole.
    const Bytes tree = encode(tableTree(0, [](uint32_t tag) {
        switch (tag) {
        case kC: return leaf(100);
        case kF: return leaf(300);
        case kP: return leaf(1540);
        default: return leaf(20000);
        }
    }));
    BreakRig rig(tree, costsBytes(costs));
    ASSERT_EQ(rig.open(), -1);
    rig.build({{2, kN}, {2, kN}, {1, kF}, {2, kN}, {3, kC}, {3, kN}, {3, kP}, {3, kN}, {3, kN}});
    ASSERT_EQ(syCnBreak_Run(rig.env, &rig.brk, rig.run.get()), -1);
    EXPECT_EQ(rig.breaks(), (std::vector<int>{5, 10, 16}));
}

TEST(CnBreak, ShortRunsAndMissingSectionsChangeNothing)
{
    struct Row {
        const char *name;
        bool tree, costs;
        int slots;
    };
    const Row rows[] = {{"no tree", false, true, 10}, {"no costs", true, false, 10}, {"one slot", true, true, 1}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        BreakRig rig(row.tree ? std::optional<Bytes>(treeT1()) : std::nullopt,
                     row.costs ? std::optional<Bytes>(costsBytes()) : std::nullopt);
        const uint32_t free = syHeap_FreeSpace(rig.env->arena);
        ASSERT_EQ(rig.open(), -1);
        if (!row.tree || !row.costs) {
            EXPECT_EQ(rig.brk.tree, nullptr);
            EXPECT_EQ(rig.brk.costs, nullptr);
            EXPECT_EQ(syHeap_FreeSpace(rig.env->arena), free);
        }
        rig.build(row.slots == 1 ? std::vector<WordSpec>{{1, kT}} : kB10);
        rig.slot(0).syl.breakBefore = 4;
        const syCnRun before = *rig.run;
        EXPECT_EQ(syCnBreak_Run(rig.env, &rig.brk, rig.run.get()), -1);
        EXPECT_EQ(std::memcmp(&before, rig.run.get(), sizeof(syCnRun)), 0);
    }
}

// A read that fails while the run is scored: the status word goes 0, the
// run keeps its breaks.
TEST(CnBreak, AFailedReadStopsTheRun)
{
    BreakRig rig(treeT1(), costsBytes());
    ASSERT_EQ(rig.open(), -1);
    rig.build(kB14);
    const syCnRun before = *rig.run;
    rig.memory.failReads = true;
    EXPECT_EQ(syCnBreak_Run(rig.env, &rig.brk, rig.run.get()), 0);
    EXPECT_EQ(rig.env->status, 0);
    EXPECT_EQ(std::memcmp(&before, rig.run.get(), sizeof(syCnRun)), 0);
    EXPECT_EQ(syCnBreak_Run(rig.env, &rig.brk, rig.run.get()), 0);
}

// ---- Scores ----

TEST(CnBreak, NoBreakInsideANumberAfterTenHundredThousandOrPoint)
{
    struct Row {
        const char *text;
        int at;
        int32_t score;
    };
    // Singles tagged m, break 2: T1 gives 20000 unless the number rule holds.
    const Row rows[] = {
        {"三百五十", 2, kNever},  // 五 after 百
        {"三百五十", 3, 20000},   // 十 is no digit
        {"一万五千", 2, 20000},   // after 万 the tree decides
        {"三亿五千", 2, 20000},   // after 亿 the tree decides
        {"十点五", 2, kNever},    // after 点
        {"一千两百", 2, kNever},  // 两 after 千
        {"二十一", 2, kNever},    // after 十
        {"五十米", 2, 20000},     // 米 is no digit
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        BreakRig rig(treeT1(), costsBytes());
        ASSERT_EQ(rig.open(), -1);
        const size_t n = navi::fake::speechfront::toGbk(row.text).size() / 2;
        rig.build(std::vector<WordSpec>(n, WordSpec{1, kM}), row.text);
        std::vector<int32_t> s;
        std::vector<int16_t> b;
        rig.score(s, b);
        EXPECT_EQ(s[static_cast<size_t>(row.at)], row.score);
        EXPECT_EQ(b[static_cast<size_t>(row.at)], 1);
        EXPECT_EQ(s[n], 0);
        EXPECT_EQ(b[n], -1);
        EXPECT_EQ(s[0], 0);
        EXPECT_EQ(b[0], 0);
    }
}

TEST(CnBreak, FixedScoresBeforeTheTree)
{
    BreakRig rig(treeT1(), costsBytes());
    ASSERT_EQ(rig.open(), -1);
    rig.build(kB14);
    rig.slot(2).syl.breakBefore = 1;                  // below 2: never
    rig.slot(4).syl.breakBefore = 5;                  // 4 or more: existing break
    rig.slot(5).flags = SY_CN_FLAG_USER_WORD;         // user word: never
    rig.slot(7).syl.breakBefore = 4;
    rig.slot(7).flags = SY_CN_FLAG_USER_WORD;         // the user word wins
    std::vector<int32_t> s;
    std::vector<int16_t> b;
    rig.score(s, b);
    const int32_t wantS[15] = {0, 0, kNever, 0, 0, kNever, 0, kNever, 0, 100, 8000, 0, 20000, 0, 0};
    const int16_t wantB[15] = {0, 0, 1, 0, -1, 1, 0, 1, 0, 1, 1, 0, 1, 0, -1};
    for (size_t p = 0; p < 15; ++p) {
        EXPECT_EQ(s[p], wantS[p]) << "@" << p;
        EXPECT_EQ(b[p], wantB[p]) << "@" << p;
    }
}

// The feature vector: one tree per feature (a table on it whose leaf score
// is the value), over W0 (2, n, tones 1 4) W1 (1, q, tone 3, label 3) W2
// (3, v, tones 2 2 neutral) W3 (8 characters, s, tone 1) W4 (2, tag 21, tones
// 4 3). Codes: tones 5..9, tags n 6, q 9, v 13, s 10; 21 (above 20) counts
// as 6, 8 characters as 7.
TEST(CnBreak, FeatureVectorOfABoundary)
{
    const uint8_t beforeW3[15] = {13, 3, 9, 0, 9, 1, 7, 3, 10, 7, 5, 6, 2, 6, 2};
    const uint8_t beforeW1[15] = {6, 2, 8, 0, 0, 0, 0, 0, 9, 1, 7, 0, 0, 13, 3};
    const uint8_t beforeW2[15] = {9, 1, 7, 3, 6, 2, 8, 0, 13, 3, 6, 0, 0, 10, 7};
    for (uint8_t f = 0; f < SY_BREAK_FEATURES; ++f) {
        SCOPED_TRACE(static_cast<int>(f));
        const Bytes tree = encode(tableTree(f, [](uint32_t v) { return leaf(static_cast<uint16_t>(v), 0); }));
        BreakRig rig(tree, costsBytes());
        ASSERT_EQ(rig.open(), -1);
        rig.build({{2, kN}, {1, kQ}, {3, kV}, {8, SY_CN_POS_PLACE}, {2, 21}});
        const uint8_t tones[16] = {5, 8, 7, 6, 6, 9, 5, 5, 5, 5, 5, 5, 5, 5, 8, 7};
        for (size_t i = 0; i < 16; ++i)
            rig.slot(i).syl.tone = tones[i];
        rig.slot(2).syl.label = 3;
        rig.slot(1).syl.label = 200;  // inside a word: never read
        rig.slot(4).syl.label = 201;
        std::vector<int32_t> s;
        std::vector<int16_t> b;
        rig.score(s, b);
        EXPECT_EQ(s[2], beforeW1[f]);
        EXPECT_EQ(s[3], beforeW2[f]);
        EXPECT_EQ(s[6], beforeW3[f]);
        EXPECT_EQ(b[6], 1);  // a leaf bonus of 0 counts as 1
    }
}

// Latin slots carry no word length: a word starts at the syllable whose
// label is 2 and counts as one character; it reaches up to the next word, so
// its last syllable's tone is the one before the next boundary. Run: 路路 (n)
// | three Latin syllables (tones 2 1 1, labels 2 0 0) | 路 (v).
TEST(CnBreak, LatinWordsStartAtTheirLabel)
{
    struct Row {
        uint8_t feature;
        int32_t at2, at5;  // scores at the Latin word's start and after it
    };
    const Row rows[] = {
        {1, 2, 1},   // length of the word before
        {2, 5, 1},   // tone of its last syllable
        {3, 0, 2},   // label of its first syllable
        {9, 1, 1},   // length of the word after
        {13, 13, 0}, // tag of the second word after
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(static_cast<int>(row.feature));
        const Bytes tree = encode(tableTree(row.feature, [](uint32_t v) { return leaf(static_cast<uint16_t>(v)); }));
        BreakRig rig(tree, costsBytes());
        ASSERT_EQ(rig.open(), -1);
        rig.build({{2, kN}, {1, kN}, {1, kN}, {1, kN}, {1, kV}});
        const uint8_t tones[3] = {2, 1, 1};
        for (size_t i = 2; i < 5; ++i) {
            syCnSlot &sl = rig.slot(i);
            sl.syl.script = SY_CN_SCRIPT_LATIN;
            sl.syl.tone = tones[i - 2];
            sl.syl.label = i == 2 ? 2 : 0;
            sl.wordLen = 0;
            sl.rhythm = 0;
        }
        std::vector<int32_t> s;
        std::vector<int16_t> b;
        rig.score(s, b);
        EXPECT_EQ(s[2], row.at2);
        EXPECT_EQ(s[5], row.at5);
        for (size_t p : {1u, 3u, 4u}) {
            EXPECT_EQ(s[p], 0) << "@" << p;
            EXPECT_EQ(b[p], 0) << "@" << p;
        }
    }
}

// The authored sections (data/speech) open, and the engine's walk over their
// bytes reaches what tools/irf's interpreter of the source text reaches, for
// every pair of tags and lengths around a boundary (run W0 | W1 | W2, W2 two
// characters tagged n, every tone 1, labels 0; boundary before W1).
TEST(CnBreak, AuthoredTreeScoresAsItsSource)
{
    auto readText = [](const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string treeText = readText(std::string(NAVI_SOURCE_DIR) + "/data/speech/cn-breaks.txt");
    const std::string costText = readText(std::string(NAVI_SOURCE_DIR) + "/data/speech/cn-break-costs.txt");
    ASSERT_FALSE(treeText.empty());
    std::string error;
    const auto source = navi::irf::parseBreakTreeSource(treeText, &error);
    ASSERT_TRUE(source.has_value()) << error;
    const auto tree = navi::irf::compileBreakTreeSource(treeText, &error);
    ASSERT_TRUE(tree.has_value()) << error;
    const auto costs = navi::irf::compileLengthCostSource(costText, &error);
    ASSERT_TRUE(costs.has_value()) << error;

    BreakRig rig(*tree, *costs);
    ASSERT_EQ(rig.open(), -1);
    ASSERT_NE(rig.brk.tree, nullptr);
    for (uint8_t before = 0; before <= 21; ++before)
        for (uint8_t after = 0; after <= 21; ++after)
            for (int lenBefore = 1; lenBefore <= 2; ++lenBefore)
                for (int lenAfter = 1; lenAfter <= 2; ++lenAfter) {
                    SCOPED_TRACE(testing::Message() << "tags " << int(before) << " " << int(after) << " lengths "
                                                    << lenBefore << " " << lenAfter);
                    rig.build({{lenBefore, before}, {lenAfter, after}, {2, kN}});
                    uint8_t f[15] = {};
                    f[0] = before > 20 ? kN : before;
                    f[1] = static_cast<uint8_t>(lenBefore);
                    f[2] = SY_CN_TONE_1;
                    f[8] = after > 20 ? kN : after;
                    f[9] = static_cast<uint8_t>(lenAfter);
                    f[10] = SY_CN_TONE_1;
                    f[13] = kN;
                    f[14] = 2;
                    const navi::irf::BreakOutcome want = navi::irf::evaluateBreakTree(*source, f);
                    std::vector<int32_t> s;
                    std::vector<int16_t> b;
                    rig.score(s, b);
                    const size_t at = static_cast<size_t>(lenBefore);
                    EXPECT_EQ(s[at], want.leaf ? want.score : kNever);
                    EXPECT_EQ(b[at], !want.leaf || want.bonus == 0 ? 1 : static_cast<int16_t>(want.bonus));
                }
}

// Walks through threshold nodes, ends without a leaf, other kinds, shared
// subtrees and signed bonuses; the first word's tag is the feature.
TEST(CnBreak, TreeWalks)
{
    struct Row {
        const char *name;
        Bytes tree;
        uint8_t tag;  // of the word before the boundary
        int32_t score;
        int16_t bonus;
    };
    // Threshold on feature 0 at 6: not greater -> (111, 1), greater -> (222, 0).
    BreakTree th;
    Node root;
    root.kind = Node::Kind::Threshold;
    root.feature = 0;
    root.threshold = 6;
    root.children = {1, 2};
    th.nodes = {root, leaf(111, 1), leaf(222, 0)};
    const Bytes threshold = encode(th);
    BreakTree ended = th;
    ended.nodes[0].children = {1, Node::kEnd};
    // Raw: both branches to one leaf (a shared node); a node of kind 3; a
    // leaf whose bonus is 0xFFFF.
    const Bytes shared = cat({rawNode(2, 0, 0, 6, {10, 10}), rawNode(0, 0, 12345, 5)});
    const Bytes otherKind = cat({rawNode(2, 0, 0, 6, {10, 10}), rawNode(3, 0, 12345, 5)});
    const Bytes negative = rawNode(0, 0, 50, 0xFFFF);
    const Row rows[] = {
        {"threshold, equal", threshold, 6, 111, 1},
        {"threshold, one above", threshold, 7, 222, 1},
        {"threshold, below", threshold, 0, 111, 1},
        {"offset 0", encode(ended), 7, kNever, 1},
        {"shared leaf", shared, 7, 12345, 5},
        {"other kind", otherKind, 3, kNever, 1},
        {"negative bonus", negative, 3, 50, -1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        BreakRig rig(row.tree, costsBytes());
        ASSERT_EQ(rig.open(), -1);
        rig.build({{1, row.tag}, {1, kN}, {1, kN}});
        std::vector<int32_t> s;
        std::vector<int16_t> b;
        rig.score(s, b);
        EXPECT_EQ(s[1], row.score);
        EXPECT_EQ(b[1], row.bonus);
    }
}

// ---- Refusals ----

struct Hostile {
    const char *name;
    Bytes tree;
    Bytes costs;
};

std::vector<Hostile> hostileSections()
{
    const Bytes good = costsBytes();
    Bytes table20 = rawNode(1, 0, 0, 0, std::vector<uint16_t>(20, 0));  // feature 0 has 21 values
    Bytes shortCosts = good;
    shortCosts.resize(43);
    Bytes phrasePast = good;
    putU32(phrasePast, SY_COSTS_OFFSETS_OFFSET, static_cast<uint32_t>(good.size() - 27));
    Bytes triplePast = good;
    putU32(triplePast, SY_COSTS_OFFSETS_OFFSET + 8, static_cast<uint32_t>(good.size() - 2661));
    Bytes pairHuge = good;
    putU32(pairHuge, SY_COSTS_OFFSETS_OFFSET + 4, 0xFFFFFFF0u);
    const Bytes leafOnly = rawNode(0, 0, 1, 1);
    return {
        {"tree shorter than a node", Bytes{0, 0, 1, 0}, good},
        {"table shorter than its feature's range", table20, good},
        {"threshold offsets past the end", rawNode(2, 0, 0, 0, {0}), good},
        {"feature index 15", rawNode(2, 15, 0, 0, {0, 0}), good},
        {"table on feature 15", rawNode(1, 15, 0, 0, std::vector<uint16_t>(256, 0)), good},
        {"child past the section", cat({rawNode(2, 0, 0, 0, {10, 12}), Bytes{0, 0, 0, 0, 0, 0}}), good},
        {"child node's offsets past the section", cat({rawNode(2, 0, 0, 0, {10, 0}), rawNode(2, 0, 0, 0)}), good},
        {"two nodes pointing at each other",
         cat({rawNode(2, 0, 0, 0, {10, 0}), rawNode(2, 0, 0, 0, {20, 0}), rawNode(2, 0, 0, 0, {0, 10})}), good},
        {"a node pointing at itself", cat({rawNode(2, 0, 0, 0, {0, 10}), rawNode(2, 0, 0, 0, {10, 0})}), good},
        {"cost section of 43 bytes", leafOnly, shortCosts},
        {"phrase table past the section", leafOnly, phrasePast},
        {"triple table past the section", leafOnly, triplePast},
        {"pair offset near 4 GB", leafOnly, pairHuge},
    };
}

TEST(CnBreak, HostileSectionsAreRefusedAtOpen)
{
    for (const Hostile &h : hostileSections()) {
        SCOPED_TRACE(h.name);
        BreakRig rig(h.tree, h.costs);
        const uint32_t free = syHeap_FreeSpace(rig.env->arena);
        EXPECT_EQ(rig.open(), 0);
        EXPECT_NE(rig.env->status, 0);  // refused, not a failed read
        EXPECT_EQ(rig.brk.tree, nullptr);
        EXPECT_EQ(rig.brk.costs, nullptr);
        EXPECT_EQ(syHeap_FreeSpace(rig.env->arena), free);
    }
}

// Sections at their limits are accepted: tables that end at the section's
// end, a table padded exactly to its range, a node of another kind.
TEST(CnBreak, SectionsAtTheirLimitsAreAccepted)
{
    const Bytes good = costsBytes();
    Bytes tripleAtEnd = good;
    tripleAtEnd.resize(good.size() + 4);
    putU32(tripleAtEnd, SY_COSTS_OFFSETS_OFFSET + 8, static_cast<uint32_t>(tripleAtEnd.size() - 2662));
    const Hostile rows[] = {
        {"triple ends at the section's end", rawNode(0, 0, 1, 1), tripleAtEnd},
        {"table of exactly 21 entries", rawNode(1, 0, 0, 0, std::vector<uint16_t>(21, 0)), good},
        {"unknown kind with feature 200", rawNode(7, 200, 0, 0), good},
        {"shared subtree", cat({rawNode(2, 0, 0, 0, {10, 10}), rawNode(2, 1, 0, 0, {20, 20}), rawNode(0, 0, 1, 1)}),
         good},
    };
    for (const Hostile &h : rows) {
        SCOPED_TRACE(h.name);
        BreakRig rig(h.tree, h.costs);
        EXPECT_EQ(rig.open(), -1);
        EXPECT_NE(rig.brk.tree, nullptr);
    }
}

TEST(CnBreak, AHostileSectionFailsEngineCreation)
{
    using namespace navi::speechtest::cn;
    struct Row {
        const char *name;
        Bytes tree;
        Bytes costs;
        syStatus status;
    };
    const std::vector<Hostile> hostile = hostileSections();
    std::vector<Row> rows = {{"valid sections", treeT1(), costsBytes(), SYTTS_OK}};
    for (const Hostile &h : hostile)
        rows.push_back({h.name, h.tree, h.costs, SYTTS_ERR_RESOURCE});
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        navi::fake::reset();
        navi::speechtest::ApiHost host(
            cnPack(fixtureLexicon(), {{&syId_ZhBreakTree, row.tree}, {&syId_ZhLengthCosts, row.costs}}));
        EXPECT_EQ(host.create(), row.status);
    }
    EXPECT_EQ(SYTTS_ERR_RESOURCE, 32776);
}

}  // namespace
