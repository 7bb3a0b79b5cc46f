// The decision-tree walk: each node kind and edge case on section bytes typed
// from the layout (one table), the checks that end a walk with status 0
// (jumps backwards, to the node itself or out of the section, a feature the
// model lacks, a node cut by the section's end, 33 features), a missing
// section, and random trees compiled from descriptions whose walk must give
// what the description's own evaluator gives (it never sees the bytes).
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "speech/engine/data/sy_ids.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_res.h"
#include "speech/engine/frame/sy_tree.h"
#include "tests/speech/engine/pack_fixture.h"
#include "tests/tools/irf/irf_bytes.h"
#include "tests/tools/irf/tree_fixture.h"
#include "tools/irf/container.h"
#include "tools/irf/dtree.h"
#include "tools/irf/treedesc.h"

namespace {

using navi::speechtest::MemoryPack;
using navi::speechtest::PackCache;
using navi::irftest::Bytes;
using navi::irftest::cat;
using navi::irftest::treeHead;

// A pack holding one tree section (the English phrase-labelling tree's id),
// opened with or without a block cache, and a tree loaded from it.
struct TreePack {
    // 8192 words of 64 bits, 65536 bytes, kept as uint64_t for alignment. The arena works on this
    // memory, so the vector must not be resized once the constructor has run.
    std::vector<uint64_t> heap = std::vector<uint64_t>(8192);
    syEnv *env = nullptr;
    MemoryPack memory;
    std::optional<PackCache> cache;
    syResPack pack{};
    syResPackList *list = nullptr;
    syTree tree{};

    // The order matters: the section's bytes are written first, then the descriptor is made from
    // them, and the pack list is opened last because it needs both the environment and the opened
    // pack.
    explicit TreePack(const Bytes &section, bool withCache = false)
    {
        navi::irf::PackWriter writer;
        writer.add(syId_EnPhraseLabels, section);
        memory.bytes = writer.bytes();
        syHeap_Open(&env, heap.data(), static_cast<uint32_t>(heap.size() * 8));
        syResPackDesc desc = memory.desc();
        if (withCache) {
            // The cached descriptor reads the same memory through the block cache, so both modes
            // must give the same answers and memory.reads still shows what was fetched underneath.
            cache.emplace(64, 16, 0);
            desc = cache->desc(memory);
        }
        syRes_PackOpen(&pack, &desc);
        list = syRes_OpenPackList(env, &pack, 1);
    }

    // A load that fails shows up in env->status and a missing section as a null item; nothing is
    // asserted here, so that tests of either case can use it.
    void load(const syResId &id = syId_EnPhraseLabels) { syTree_Load(env, &tree, list, &id); }

    // Class and confidence for features; status is left in env.
    std::pair<uint32_t, uint32_t> classify(const Bytes &features)
    {
        // 77 is not expected by any test with fixed answers, so a walk that leaves the confidence
        // unwritten is noticed.
        uint8_t confidence = 77;
        const uint32_t cls = syTree_Classify(env, &tree, features.data(), &confidence);
        return {cls, confidence};
    }
};

TEST(SyTree, WalksEachNodeKind)
{
    // Expected class and confidence for one walk. Without confidences in the tree, the confidence
    // must come out as 255.
    struct Row {
        const char *what;
        bool confident;
        std::vector<uint32_t> sizes;
        Bytes nodes;  // from the root on
        uint8_t v;    // feature 0 (feature 1 is 0)
        uint32_t cls, conf;
    };
    // For the jump rows: with one feature the root is at 12 and its four bytes end at 16, so 0x10
    // is the lowest target allowed. In the row for the section's last byte there are 18 bytes, and
    // 0x11 = 17 is the highest.
    const Row rows[] = {
        {"root leaf", false, {2}, {0xE5}, 0, 5, 255},
        {"root leaf, any features", false, {2}, {0xE5}, 200, 5, 255},
        {"root leaf with confidence", true, {2}, {0xE5, 0x21}, 1, 5, 0x21},
        {"value list n=0 never passes", false, {4}, {0x00, 0xC1, 0xE2}, 0, 2, 255},
        {"value list n=0, fail-leaf code", false, {4}, {0x00, 0xE3, 0xE1}, 0, 3, 255},
        {"value list n=3 hit", false, {5}, {0x60, 1, 2, 4, 0xC1, 0xE2}, 4, 1, 255},
        {"value list n=3 miss", false, {5}, {0x60, 1, 2, 4, 0xC1, 0xE2}, 3, 2, 255},
        {"threshold at the value fails", false, {0}, {0x20, 7, 0xC1, 0xE2}, 7, 2, 255},
        {"threshold above the value passes", false, {0}, {0x20, 7, 0xC1, 0xE2}, 8, 1, 255},
        {"threshold n=0 never passes", false, {0}, {0x00, 0xC1, 0xE2}, 255, 2, 255},
        {"fail-leaf code, test passes: next node", false, {2}, {0x20, 1, 0xE4, 0xE1}, 1, 1, 255},
        {"fail-leaf code, test fails: its leaf", false, {2}, {0x20, 1, 0xE4, 0xE1}, 0, 4, 255},
        {"fail-leaf code with confidence", true, {2}, {0x20, 1, 0xE4, 0x44, 0xE1, 0x11}, 0, 4, 0x44},
        {"value set bit 7 of byte 0", false, {16}, {0x80, 0x80, 0x01, 0xC1, 0xE2}, 7, 1, 255},
        {"value set bit 0 of byte 1", false, {16}, {0x80, 0x80, 0x01, 0xC1, 0xE2}, 8, 1, 255},
        {"value set bit clear", false, {16}, {0x80, 0x80, 0x01, 0xC1, 0xE2}, 15, 2, 255},
        {"value set byte past the mask", false, {16}, {0x80, 0x80, 0x01, 0xC1, 0xE2}, 16, 2, 255},
        {"value table value 0: next node", false, {3}, {0xA0, 0xC1, 0x00, 0xC2, 0xE0}, 0, 0, 255},
        {"value table value 1", false, {3}, {0xA0, 0xC1, 0x00, 0xC2, 0xE0}, 1, 1, 255},
        {"value table value 2 (last code, no second byte)", false, {3}, {0xA0, 0xC1, 0x00, 0xC2, 0xE0}, 2, 2, 255},
        {"value table value past the table: next node", false, {3}, {0xA0, 0xC1, 0x00, 0xC2, 0xE0}, 3, 0, 255},
        {"value table value 255", false, {3}, {0xA0, 0xC1, 0x00, 0xC2, 0xE0}, 255, 0, 255},
        {"value table with confidences", true, {3}, {0xA0, 0xC1, 0x11, 0xC2, 0x22, 0xE0, 0x33}, 1, 1, 0x11},
        {"value table last code a jump", false, {3}, {0xA0, 0xC1, 0x00, 0x00, 0x12, 0xE0, 0xE7}, 2, 7, 255},
        {"value table S=2, fail-leaf code, value 0", false, {2}, {0xA0, 0xE4, 0xE1}, 0, 4, 255},
        {"value table S=2, fail-leaf code, value 1", false, {2}, {0xA0, 0xE4, 0xE1}, 1, 1, 255},
        {"value table S=2, fail-leaf code, value 2 like value 0", false, {2}, {0xA0, 0xE4, 0xE1}, 2, 4, 255},
        {"set list first entry", false, {9}, {0xC0, 2, 0x01, 0x01, 0xC1, 0x00, 0x08, 0x00, 0xC2, 0xE0}, 8, 1, 255},
        {"set list second entry", false, {9}, {0xC0, 2, 0x01, 0x01, 0xC1, 0x00, 0x08, 0x00, 0xC2, 0xE0}, 3, 2, 255},
        {"set list none", false, {9}, {0xC0, 2, 0x01, 0x01, 0xC1, 0x00, 0x08, 0x00, 0xC2, 0xE0}, 4, 0, 255},
        {"set list first match wins", false, {9}, {0xC0, 2, 0x08, 0x00, 0xC1, 0x00, 0x08, 0x00, 0xC2, 0xE0}, 3, 1,
         255},
        {"set list empty", false, {9}, {0xC0, 0, 0xE6}, 3, 6, 255},
        {"last code a leaf: next node right after c", false, {2}, {0x20, 1, 0xC3, 0xE4}, 0, 4, 255},
        {"last code a leaf with confidence: after e", true, {2}, {0x20, 1, 0xC3, 0x40, 0xE4, 0x50}, 0, 4, 0x50},
        {"jump to the node's end", false, {2}, {0x20, 1, 0x00, 0x10, 0xE5}, 1, 5, 255},
        {"jump to the section's last byte", false, {2}, {0x20, 1, 0x00, 0x11, 0xE5, 0xE6}, 1, 6, 255},
        {"second feature", false, {2, 3}, {0x21, 0, 0xC1, 0xE2}, 1, 1, 255},
        // Codes from 0xE0 outside the value list and the two-valued table
        // are leaves like 0xC0..0xDF.
        {"value set, code from 0xE0", false, {16}, {0x80, 0x80, 0x00, 0xE5, 0xE2}, 7, 5, 255},
        {"value table S=3, code from 0xE0", true, {3}, {0xA0, 0xE5, 0x11, 0xC2, 0x22, 0xE0, 0x33}, 1, 5, 0x11},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Nodes are read piece by piece, so each row runs over direct and cached reads with a new
        // pack, arena and status.
        for (bool withCache : {false, true}) {
            TreePack tp(cat(treeHead(row.confident, row.sizes), row.nodes), withCache);
            tp.load();
            ASSERT_NE(tp.tree.item, nullptr);
            // Eight bytes of header and four for each feature's size: the root is at 12 with one
            // feature and at 16 with two.
            EXPECT_EQ(tp.tree.root, 8u + 4u * row.sizes.size());
            // Features a row does not set are 0. The write to features[0] needs at least one size
            // in each row.
            Bytes features(row.sizes.size(), 0);
            features[0] = row.v;
            const auto [cls, conf] = tp.classify(features);
            EXPECT_EQ(cls, row.cls);
            EXPECT_EQ(conf, row.conf);
            // Class 0 is a legal answer, as several rows expect it, so the status is what shows
            // that a walk ended properly.
            EXPECT_EQ(tp.env->status, 1);
        }
    }
}

TEST(SyTree, BadTreesEndTheWalkWithStatusZero)
{
    // loadFails separates sections refused by syTree_Load from those that load and fail only when
    // the walk reaches the bad node.
    struct Row {
        const char *what;
        Bytes section;
        uint8_t v;
        bool loadFails;
    };
    // The root is again at 12 and the jumping node ends at 16. Targets 0x00, 0x0C and 0x0F lie
    // before that end, and 0x11 = 17 is the length of the section, one past its last byte.
    // Allowing only forward jumps is also what keeps a walk from going round in circles.
    const Row rows[] = {
        {"jump backwards", cat(treeHead(false, {2}), {0x20, 1, 0x00, 0x00, 0xE5}), 1, false},
        {"jump to the node itself", cat(treeHead(false, {2}), {0x20, 1, 0x00, 0x0C, 0xE5}), 1, false},
        {"jump into the node", cat(treeHead(false, {2}), {0x20, 1, 0x00, 0x0F, 0xE5}), 1, false},
        {"jump to the section's end", cat(treeHead(false, {2}), {0x20, 1, 0x00, 0x11, 0xE5}), 1, false},
        {"jump past the section", cat(treeHead(false, {2}), {0x20, 1, 0xBF, 0xFF, 0xE5}), 1, false},
        {"feature index >= F", cat(treeHead(false, {2}), {0x21, 1, 0xC1, 0xE2}), 1, false},
        {"node cut before its code", cat(treeHead(false, {2}), {0x20, 1}), 1, false},
        {"node cut before its jump's second byte", cat(treeHead(false, {2}), {0x20, 1, 0x00}), 0, false},
        {"failed test runs off the section", cat(treeHead(false, {2}), {0x20, 1, 0xC1}), 0, false},
        {"leaf without its confidence byte", cat(treeHead(true, {2}), {0xE5}), 0, false},
        {"set list count past the section", cat(treeHead(false, {9}), {0xC0, 200, 0x01, 0x00, 0xC1}), 4, false},
        {"value table of a huge feature", cat(treeHead(false, {0xFFFFFFFFu}), {0xA0, 0xC1, 0x00}), 1, false},
        {"no nodes", treeHead(false, {2}), 0, false},
        {"33 features", treeHead(false, std::vector<uint32_t>(33, 2)), 0, true},
        {"header longer than the section", Bytes{0, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0}, 0, true},
        {"section shorter than F", Bytes{0, 0, 0, 0}, 0, true},
        {"empty section", Bytes{}, 0, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        TreePack tp(row.section);
        tp.load();
        // After a failed load the tree is not to be walked, so the row ends here.
        if (row.loadFails) {
            EXPECT_EQ(tp.env->status, 0);
            continue;
        }
        // The status must still be 1 at this point, otherwise the 0 checked below could come from
        // the load.
        ASSERT_EQ(tp.env->status, 1);
        // Sized by the count the loader read, since the walk looks features up by index in this
        // array. The row with the huge value has a huge feature size, not a huge count, so one
        // byte is enough.
        Bytes features(tp.tree.featureCount, 0);
        features[0] = row.v;
        // A broken walk gives class 0, which a good leaf may give as well; callers have to look at
        // the status to tell them apart.
        EXPECT_EQ(tp.classify(features).first, 0u);
        EXPECT_EQ(tp.env->status, 0);
    }
}

TEST(SyTree, MissingSectionIsNoError)
{
    TreePack tp(cat(treeHead(false, {2}), {0xE5}));
    // The pack holds a section under another id, so the lookup finds nothing. That leaves the item
    // null and the status at 1: a pack without this tree is a normal case.
    tp.load(syId_EnSyllableLabels);
    EXPECT_EQ(tp.tree.item, nullptr);
    EXPECT_EQ(tp.env->status, 1);
    // With no tree the walk answers class 0 and confidence 0, where a tree without confidences
    // would give 255.
    const auto [cls, conf] = tp.classify({1});
    EXPECT_EQ(cls, 0u);
    EXPECT_EQ(conf, 0u);
    EXPECT_EQ(tp.env->status, 1);
    syTree_Free(tp.env, &tp.tree);  // nothing to release
    EXPECT_EQ(tp.env->status, 1);

    // A failed environment: the walk returns at once, and the tree's item is
    // still given back, so the frees after it keep the arena's order.
    TreePack failed(cat(treeHead(false, {2}), {0xE5}));
    // Measured after the pack list is open and before the load, so that the difference is the
    // tree's own memory alone.
    const uint32_t freeBeforeLoad = syHeap_FreeSpace(failed.env->arena);
    failed.load();
    ASSERT_NE(failed.tree.item, nullptr);
    // Set by hand after a good load, to stand for an error raised elsewhere while the tree is in
    // use.
    failed.env->status = 0;
    // Comparing the number of reads proves that the walk stopped before touching the pack, which
    // the class 0 alone would not show.
    const size_t reads = failed.memory.reads.size();
    EXPECT_EQ(failed.classify({0}).first, 0u);
    EXPECT_EQ(failed.memory.reads.size(), reads);
    syTree_Free(failed.env, &failed.tree);
    EXPECT_EQ(failed.tree.item, nullptr);
    // Equal free space means the release was not skipped because of the failed status.
    EXPECT_EQ(syHeap_FreeSpace(failed.env->arena), freeBeforeLoad);
}

TEST(SyTree, ReadsOnlyTheNodesOnItsPath)
{
    // Root on feature 0; its failed-test branch a chain of 1,000 value-set
    // nodes on feature 1 (S = 256: 34 bytes each), its passing branch a leaf
    // of class 9 laid after the chain, some 34 KB into the section.
    using Node = navi::irf::TreeNode;
    navi::irf::TreeDesc desc;
    desc.featureCount = 2;
    desc.sizes = {2, 256};
    Node leaf;
    leaf.cls = 1;
    Node nine;
    nine.cls = 9;
    Node pass;  // a test, so that the root jumps
    pass.kind = Node::Kind::In;
    pass.values = {1};
    pass.children = {2, 2};
    // Children are given as indexes into this list: leaf is 0, pass is 1 and nine is 2. Both
    // branches of pass lead to 2, so its own test does not affect the class.
    desc.nodes = {leaf, pass, nine};
    navi::irftest::appendFailChain(desc, 1000);
    std::string error;
    const auto bytes = navi::irf::encodeDecisionTree(desc, {}, &error);
    ASSERT_TRUE(bytes.has_value()) << error;
    // 1,000 nodes of 34 bytes. If the encoding became more compact, the limit on reads below would
    // prove less.
    ASSERT_GT(bytes->size(), 34000u);

    for (bool withCache : {false, true}) {
        TreePack tp(*bytes, withCache);
        tp.load();
        // Drops the reads made by opening and loading, so the sum below counts one walk only.
        tp.memory.reads.clear();
        // Feature 0 is 1, so the root's test passes and the walk jumps over the whole chain to
        // class 9.
        const auto [cls, conf] = tp.classify({1, 0});
        EXPECT_EQ(cls, 9u);
        EXPECT_EQ(conf, 255u);
        uint64_t requested = 0;
        for (const auto &read : tp.memory.reads)
            requested += read.second;
        // At most 256 bytes for a section of more than 34,000: a walk that scanned or loaded the
        // chain would go far beyond this.
        EXPECT_LE(requested, 4u * 64u) << (withCache ? "cached" : "direct");
        // Down the chain to its end: feature 1 in no set.
        EXPECT_EQ(tp.classify({0, 0}).first, 1u);
        // Covers both walks; the second one passes through the 1,000 nodes, so a long path by
        // itself is no error.
        EXPECT_EQ(tp.env->status, 1);
    }
}

// Random descriptions: F 1..32, sizes 0..40, depth up to 12.
class RandomTrees {
public:
    explicit RandomTrees(uint32_t seed) : rng_(seed) {}

    // Starts a new tree but lets the generator run on, so repeated calls give different trees.
    // features() works from the tree made last, so draw a tree's features before calling this
    // again.
    navi::irf::TreeDesc make()
    {
        tree_ = {};
        tree_.featureCount = pick(1, 32);
        for (uint32_t i = 0; i < tree_.featureCount; ++i)
            tree_.sizes.push_back(pick(0, 4) == 0 ? 0 : pick(1, 40));
        tree_.confidences = pick(0, 1) == 1;
        // Limits the inner nodes of one tree. The depth limit alone would not do, since a node may
        // have up to eight children.
        budget_ = 160;
        tree_.root = node(0);
        return tree_;
    }

    // Features: in range most of the time, any byte otherwise.
    Bytes features()
    {
        Bytes f(tree_.featureCount);
        for (uint32_t i = 0; i < tree_.featureCount; ++i) {
            const uint32_t s = tree_.sizes[i];
            // Seven times in eight a sized feature stays within 0 to s - 1. Otherwise any byte is
            // drawn, so with s = 5 a value such as 200 also tests what the walk does outside the
            // range.
            f[i] = static_cast<uint8_t>(s != 0 && pick(0, 7) != 0 ? pick(0, s - 1) : pick(0, 255));
        }
        return f;
    }

    // Both ends are included and lo must not exceed hi. The same seed repeats the same run, but
    // the standard leaves the distribution's method open, so another library may build other
    // trees.
    uint32_t pick(uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng_); }

private:
    using Node = navi::irf::TreeNode;

    // Returns the index by which a parent refers to the node. Children are added before their
    // parent, so the root ends up last in the list.
    uint32_t add(Node n)
    {
        tree_.nodes.push_back(std::move(n));
        return static_cast<uint32_t>(tree_.nodes.size() - 1);
    }

    uint32_t leaf()
    {
        Node n;
        n.cls = static_cast<uint8_t>(pick(0, 31));
        // 255 is what the walk reports for trees without confidences, so the description has to
        // carry the same value for the two answers to match.
        n.confidence = static_cast<uint8_t>(tree_.confidences ? pick(0, 255) : 255);
        return add(n);
    }

    // The list may be empty or hold a value twice; both are wanted cases. size must not be 0,
    // since size - 1 would wrap; node() handles that case before it calls this.
    std::vector<uint8_t> values(uint32_t size, uint32_t most)
    {
        std::vector<uint8_t> v;
        const uint32_t n = pick(0, most);
        for (uint32_t k = 0; k < n; ++k)
            v.push_back(static_cast<uint8_t>(pick(0, size - 1)));
        return v;
    }

    uint32_t node(int depth)
    {
        // A leaf at depth 12, when the budget is spent, or by chance two times in ten. The first
        // two conditions make sure the recursion ends.
        if (depth >= 12 || budget_ == 0 || pick(0, 9) < 2)
            return leaf();
        // Paid before the children are built, so that they already see the smaller budget.
        --budget_;
        // Kept as a local until its children are done: the recursion adds to tree_.nodes, and a
        // reference into that vector could be left dangling when it grows.
        Node n;
        n.feature = pick(0, tree_.featureCount - 1);
        const uint32_t size = tree_.sizes[n.feature];
        // Kinds 0 and 1 both mean a value list, which makes it the most frequent. Kind 3 needs one
        // child for each value and is drawn only up to size 8, so that one node cannot use up the
        // tree.
        const uint32_t kind = size == 0 ? 0 : pick(0, size <= 8 ? 3 : 2);
        if (size == 0) {
            n.kind = Node::Kind::Gt;
            n.values = {static_cast<uint8_t>(pick(0, 255))};
            // A braced list is evaluated from left to right, so the draws keep a fixed order and a
            // seed gives the same tree again.
            n.children = {node(depth + 1), node(depth + 1)};
        } else if (kind <= 1) {
            n.kind = Node::Kind::In;
            n.values = values(size, 6);
            n.children = {node(depth + 1), node(depth + 1)};
        } else if (kind == 2) {
            n.kind = Node::Kind::Sets;
            const uint32_t entries = pick(0, 4);
            for (uint32_t k = 0; k < entries; ++k) {
                n.sets.push_back(values(size, 5));
                n.children.push_back(node(depth + 1));
            }
            // One child more than there are sets: the last is taken when no set holds the value.
            n.children.push_back(node(depth + 1));
        } else {
            n.kind = Node::Kind::Switch;
            for (uint32_t k = 0; k < size; ++k)
                n.children.push_back(node(depth + 1));
        }
        return add(std::move(n));
    }

    std::mt19937 rng_;
    navi::irf::TreeDesc tree_;
    uint32_t budget_ = 0;
};

TEST(SyTree, WalkAgreesWithTheDescriptionOnRandomTrees)
{
    using navi::irf::DecisionTreeOptions;
    RandomTrees gen(20261215);
    // The forms take turns by attempt, so the walk meets trees encoded in each of the three ways.
    const DecisionTreeOptions::FailLeaf forms[] = {DecisionTreeOptions::FailLeaf::Auto, DecisionTreeOptions::FailLeaf::Never,
                                              DecisionTreeOptions::FailLeaf::Always};
    int trees = 0;
    // Attempts the encoder refuses are replaced by new ones, up to 200, to reach 60 trees.
    for (int attempt = 0; trees < 60 && attempt < 200; ++attempt) {
        const navi::irf::TreeDesc desc = gen.make();
        DecisionTreeOptions options;
        options.failLeaf = forms[attempt % 3];
        std::string error;
        const auto bytes = navi::irf::encodeDecisionTree(desc, options, &error);
        if (!bytes) {
            // A refusal is accepted only if its message contains "beyond"; a refusal for another
            // reason fails the test.
            EXPECT_NE(error.find("beyond"), std::string::npos) << error;
            continue;
        }
        ++trees;
        SCOPED_TRACE("tree " + std::to_string(trees));
        // Trees with an even number are read through the block cache, the others directly.
        TreePack tp(*bytes, trees % 2 == 0);
        tp.load();
        ASSERT_NE(tp.tree.item, nullptr);
        for (int k = 0; k < 170; ++k) {
            // Uses the sizes of the tree made at the top of this pass, which desc is a copy of.
            // 170 draws for each of 60 trees give 10,200 comparisons.
            const Bytes f = gen.features();
            const auto expected = navi::irf::evaluateTree(desc, f.data());
            const auto [cls, conf] = tp.classify(f);
            // Stops at the first difference; the trace gives the tree's number and k the draw,
            // enough to find the case again from the seed.
            ASSERT_EQ(cls, expected.cls) << "features " << k;
            ASSERT_EQ(conf, expected.confidence) << "features " << k;
        }
        EXPECT_EQ(tp.env->status, 1);
    }
    // Without this, a run in which the encoder refused most trees would pass after testing very
    // little.
    EXPECT_EQ(trees, 60);
}

}  // namespace
