// Tree descriptions and the decision-tree section encoder: the description
// language and its evaluator (outcomes worked out by hand), the section bytes
// of small trees typed from the layout (header, node bytes, target codes with
// their second byte only when needed, failed-test branches laid right after
// their node, jumps counted from the section start), and the refusals: jumps
// past 0xBFFF and inconsistent descriptions. Then the other tree encoders on
// tiny trees typed from their layouts: the voice-model trees (u16 yes offsets
// from the tree start, leaf values as offsets into the leaf table, 4-byte
// leaf headers), the break-scoring tree (6-byte nodes, offsets appended) and
// the letter-to-sound tree set (classes stored backwards, jumps high byte
// first, the value-set bits), the last two also walked by readers written
// here from their layouts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "speech/engine/data/sy_layouts.h"
#include "tests/tools/irf/irf_bytes.h"
#include "tests/tools/irf/tree_fixture.h"
#include "tools/irf/dtree.h"
#include "tools/irf/ltsset.h"
#include "tools/irf/breaktree.h"
#include "tools/irf/voicetree.h"
#include "tools/irf/treedesc.h"

namespace {

using navi::irf::checkTreeDesc;
using navi::irf::encodeDecisionTree;
using navi::irf::evaluateTree;
using navi::irf::parseTreeDesc;
using navi::irf::DecisionTreeOptions;
using navi::irf::TreeDesc;
using navi::irf::TreeNode;
using navi::irftest::Bytes;
using navi::irftest::cat;
using navi::irftest::treeHead;
using FailLeaf = DecisionTreeOptions::FailLeaf;

TreeDesc parse(const std::string &text)
{
    std::string error;
    auto tree = parseTreeDesc(text, &error);
    EXPECT_TRUE(tree.has_value()) << error;
    return tree.value_or(TreeDesc{});
}

Bytes encode(const std::string &text, FailLeaf form = FailLeaf::Auto)
{
    DecisionTreeOptions options;
    options.failLeaf = form;
    std::string error;
    auto bytes = encodeDecisionTree(parse(text), options, &error);
    EXPECT_TRUE(bytes.has_value()) << error;
    return bytes.value_or(Bytes{});
}

const char kExample[] = R"(tree features=4 sizes=5,0,16,2 confidences=yes
(in 0 (1 3)            ; value list on feature 0
   (leaf 2 200)        ; pass
   (gt 1 7             ; ordered feature: passes when 7 < v
      (switch 3 ((leaf 1 90)) (leaf 0 10))
      (sets 2 (((0 1 2) (leaf 4 50)) ((9 15) (leaf 5 60))) (leaf 6 70))))
)";

TEST(TreeDesc, EvaluatorFollowsEachNodeKind)
{
    const TreeDesc tree = parse(kExample);
    struct Row {
        uint8_t f[4];
        uint8_t cls, conf;
    };
    const Row rows[] = {
        {{1, 0, 0, 0}, 2, 200},    // in: 1 is listed
        {{3, 200, 0, 0}, 2, 200},  // in: 3 is listed
        {{0, 8, 0, 1}, 1, 90},     // gt passes (7 < 8); switch value 1
        {{0, 8, 0, 0}, 0, 10},     // switch value 0
        {{0, 8, 0, 2}, 0, 10},     // switch value past the table: like value 0
        {{0, 7, 2, 0}, 4, 50},     // gt fails at 7; sets: 2 in the first set
        {{4, 0, 15, 0}, 5, 60},    // second set
        {{2, 7, 3, 0}, 6, 70},     // no set holds 3
        {{2, 7, 200, 0}, 6, 70},   // nor a value past the sizes
    };
    for (const Row &row : rows) {
        const auto out = evaluateTree(tree, row.f);
        EXPECT_EQ(out.cls, row.cls);
        EXPECT_EQ(out.confidence, row.conf);
    }
    // Without confidences every leaf reports 255.
    const TreeDesc plain = parse("tree features=1 sizes=2 confidences=no\n(in 0 (1) (leaf 3) (leaf 4))");
    const uint8_t one = 1, zero = 0;
    EXPECT_EQ(evaluateTree(plain, &one).cls, 3);
    EXPECT_EQ(evaluateTree(plain, &one).confidence, 255);
    EXPECT_EQ(evaluateTree(plain, &zero).cls, 4);
}

TEST(TreeDesc, RefusesMalformedAndInconsistentDescriptions)
{
    struct Row {
        const char *what;
        const char *text;
        const char *message;  // expected start of the error
    };
    const Row rows[] = {
        {"no head", "(leaf 1)", "line 1: a description starts"},
        {"sizes do not match", "tree features=2 sizes=3 confidences=no\n(leaf 1)", "line 1: sizes: one per feature"},
        {"33 features", "tree features=33 sizes=0 confidences=no\n(leaf 1)", "line 1: features"},
        {"size above 256", "tree features=1 sizes=257 confidences=no\n(leaf 1)", "line 1: sizes"},
        {"class 32", "tree features=1 sizes=2 confidences=no\n\n(leaf 32)", "line 3: class"},
        {"confidence missing", "tree features=1 sizes=2 confidences=yes\n(leaf 1)", "line 2: confidence"},
        {"confidence in a plain tree", "tree features=1 sizes=2 confidences=no\n(leaf 1 9)", "line 2: a node ends"},
        {"feature out of range", "tree features=1 sizes=2 confidences=no\n(in 1 (1) (leaf 1) (leaf 2))",
         "line 2: feature 1 out of range"},
        {"in on an ordered feature", "tree features=1 sizes=0 confidences=no\n(in 0 (1) (leaf 1) (leaf 2))",
         "line 2: in on an ordered feature"},
        {"value not below the size", "tree features=1 sizes=4 confidences=no\n(in 0 (4) (leaf 1) (leaf 2))",
         "line 2: a value not below"},
        {"gt on a sized feature", "tree features=1 sizes=4 confidences=no\n(gt 0 1 (leaf 1) (leaf 2))",
         "line 2: gt on a feature"},
        {"switch with too few branches", "tree features=1 sizes=3 confidences=no\n(switch 0 ((leaf 1)) (leaf 2))",
         "line 2: switch takes 2 branches"},
        {"sets value past the size", "tree features=1 sizes=3 confidences=no\n(sets 0 (((3) (leaf 1))) (leaf 2))",
         "line 2: a value not below"},
        {"text after the tree", "tree features=0 confidences=no\n(leaf 1)\n(leaf 2)", "line 3: text after"},
        {"unclosed", "tree features=1 sizes=2 confidences=no\n(in 0 (1) (leaf 1)\n", "line 3: a node in"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        std::string error;
        EXPECT_FALSE(parseTreeDesc(row.text, &error).has_value());
        EXPECT_EQ(error.rfind(row.message, 0), 0u) << error;
    }

    // Descriptions built in code: a node below itself, a missing child.
    TreeDesc loop;
    loop.featureCount = 1;
    loop.sizes = {2};
    TreeNode in;
    in.kind = TreeNode::Kind::In;
    in.values = {1};
    in.children = {0, 1};
    TreeNode leaf;
    loop.nodes = {in, leaf};
    std::string error;
    EXPECT_FALSE(checkTreeDesc(loop, &error));
    EXPECT_NE(error.find("below itself"), std::string::npos) << error;
    loop.nodes[0].children = {1, 2};
    EXPECT_FALSE(checkTreeDesc(loop, &error));
    EXPECT_NE(error.find("missing node"), std::string::npos) << error;
    loop.nodes[0].children = {1, 1};  // a branch shared by two parents is fine
    EXPECT_TRUE(checkTreeDesc(loop, &error)) << error;
    // A set list counts its entries in a byte.
    TreeDesc sets = loop;
    sets.sizes = {3};
    sets.nodes[0].kind = TreeNode::Kind::Sets;
    sets.nodes[0].sets.assign(256, {1});
    sets.nodes[0].children.assign(257, 1);
    EXPECT_FALSE(checkTreeDesc(sets, &error));
    EXPECT_NE(error.find("more than 255 sets"), std::string::npos) << error;
    sets.nodes[0].sets.resize(255);
    sets.nodes[0].children.resize(256);
    EXPECT_TRUE(checkTreeDesc(sets, &error)) << error;
}

TEST(DecisionTreeSection, SectionBytesFollowTheLayout)
{
    struct Row {
        const char *what;
        std::string text;
        FailLeaf form;
        Bytes expected;
    };
    const Row rows[] = {
        // Value list n = 1 on feature 0: v = 1 -> class 3 conf 64, else the
        // next node, a leaf of class 0 conf 128.
        {"confident value list", "tree features=1 sizes=2 confidences=yes\n(in 0 (1) (leaf 3 64) (leaf 0 128))",
         FailLeaf::Auto,
         {0x01, 0, 0, 0, 0x01, 0, 0, 0, 0x02, 0, 0, 0, 0x20, 0x01, 0xC3, 0x40, 0xE0, 0x80}},
        // Without confidences the failed test's leaf goes into the code
        // (0xE0 | class) and the passing test continues with the next node.
        {"fail-leaf form", "tree features=1 sizes=2 confidences=no\n(in 0 (1) (leaf 3) (leaf 0))", FailLeaf::Auto,
         cat(treeHead(false, {2}), {0x20, 0x01, 0xE0, 0xE3})},
        {"fail-leaf form refused", "tree features=1 sizes=2 confidences=no\n(in 0 (1) (leaf 3) (leaf 0))",
         FailLeaf::Never, cat(treeHead(false, {2}), {0x20, 0x01, 0xC3, 0xE0})},
        {"fail-leaf form with confidence",
         "tree features=1 sizes=2 confidences=yes\n(in 0 (1) (leaf 3 64) (leaf 0 128))", FailLeaf::Always,
         cat(treeHead(true, {2}), {0x20, 0x01, 0xE0, 0x80, 0xE3, 0x40})},
        // A jump: root at 12 (4 bytes), its failed branch (a leaf) at 16, the
        // passing branch after it, at 17 = 0x0011.
        {"jump past the fail branch",
         "tree features=1 sizes=2 confidences=no\n(in 0 (1) (in 0 (0) (leaf 1) (leaf 2)) (leaf 3))", FailLeaf::Never,
         cat(treeHead(false, {2}), {0x20, 0x01, 0x00, 0x11, 0xE3, 0x20, 0x00, 0xC1, 0xE2})},
        // Value list with three values, the S = 0 threshold form.
        {"three values and a threshold",
         "tree features=2 sizes=5,0 confidences=no\n(in 0 (1 2 4) (gt 1 9 (leaf 1) (leaf 2)) (leaf 3))",
         FailLeaf::Auto, cat(treeHead(false, {5, 0}), {0x60, 1, 2, 4, 0xE3, 0x21, 9, 0xE2, 0xE1})},
        // More than three values: a value set, W + 1 = 2 mask bytes for S = 16.
        {"value set", "tree features=1 sizes=16 confidences=no\n(in 0 (1 2 9 10) (leaf 1) (leaf 0))", FailLeaf::Auto,
         cat(treeHead(false, {16}), {0x80, 0x06, 0x06, 0xC1, 0xE0})},
        // Value table S = 3: code for value 1 (a leaf, its second byte kept:
        // not the last code), code for value 2 (a jump, the last), the value-0
        // branch, then value 2's branch at 16 + 6 = 22.
        {"value table",
         "tree features=2 sizes=3,0 confidences=no\n"
         "(switch 0 ((leaf 1) (gt 1 5 (leaf 2) (leaf 3))) (leaf 0))",
         FailLeaf::Auto, cat(treeHead(false, {3, 0}), {0xA0, 0xC1, 0x00, 0x00, 0x16, 0xE0, 0x21, 0x05, 0xE3, 0xE2})},
        {"value table S = 2, value-0 leaf in the code",
         "tree features=1 sizes=2 confidences=no\n(switch 0 ((leaf 1)) (leaf 0))", FailLeaf::Auto,
         cat(treeHead(false, {2}), {0xA0, 0xE0, 0xE1})},
        {"value table S = 2, plain", "tree features=1 sizes=2 confidences=no\n(switch 0 ((leaf 1)) (leaf 0))",
         FailLeaf::Never, cat(treeHead(false, {2}), {0xA0, 0xC1, 0xE0})},
        // Set list S = 9 (two mask bytes): {0, 8} -> 01 01, {3} -> 08 00; the
        // last entry's leaf code without its second byte.
        {"set list",
         "tree features=1 sizes=9 confidences=no\n(sets 0 (((0 8) (leaf 1)) ((3) (leaf 2))) (leaf 0))",
         FailLeaf::Auto, cat(treeHead(false, {9}), {0xC0, 0x02, 0x01, 0x01, 0xC1, 0x00, 0x08, 0x00, 0xC2, 0xE0})},
        {"root leaf, confident", "tree features=0 confidences=yes\n(leaf 7 33)", FailLeaf::Auto,
         cat(treeHead(true, {}), {0xE7, 0x21})},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(encode(row.text, row.form), row.expected);
    }
}

// A chain of k value-set nodes on feature 1 (S = 256: 32 mask bytes, 34
// bytes a node) laid in the failed-test branch of the root, whose passing
// branch therefore starts at 16 (header) + 4 (root) + 34 k + 1 (last leaf).
TreeDesc chainTree(size_t k)
{
    TreeDesc tree;
    tree.featureCount = 2;
    tree.sizes = {2, 256};
    TreeNode leaf;
    leaf.confidence = 255;
    tree.nodes.push_back(leaf);  // 0: every leaf
    TreeNode pass;
    pass.kind = TreeNode::Kind::In;
    pass.values = {1};
    pass.children = {0, 0};
    tree.nodes.push_back(pass);  // 1: the root's passing branch (not a leaf)
    navi::irftest::appendFailChain(tree, k);
    return tree;
}

TEST(DecisionTreeSection, RefusesJumpsBeyondTheCodeRange)
{
    DecisionTreeOptions options;
    options.failLeaf = FailLeaf::Never;
    std::string error;
    // 21 + 34 x 1445 = 0xBFFF: the highest offset a jump can name.
    const auto fits = encodeDecisionTree(chainTree(1445), options, &error);
    ASSERT_TRUE(fits.has_value()) << error;
    EXPECT_EQ((*fits)[16], 0x20);
    EXPECT_EQ((*fits)[18], 0xBF);
    EXPECT_EQ((*fits)[19], 0xFF);
    EXPECT_EQ((*fits)[0xBFFF], 0x20);  // the passing branch's node
    EXPECT_FALSE(encodeDecisionTree(chainTree(1446), options, &error).has_value());
    EXPECT_NE(error.find("beyond 49151"), std::string::npos) << error;
    // An inconsistent description is refused before anything is laid out.
    TreeDesc bad = chainTree(1);
    bad.nodes[0].cls = 32;
    EXPECT_FALSE(encodeDecisionTree(bad, options, &error).has_value());
    EXPECT_NE(error.find("class above 31"), std::string::npos) << error;
}


TEST(VoiceTreeSection, NodesAndLeafTableFollowTheLayout)
{
    using navi::irf::VoiceTree;
    using navi::irf::VoiceTreeNode;
    // Root: question 5, value 2; yes -> record 1; no -> question 7, value 0
    // (yes -> record 0, no -> record 1).
    VoiceTree tree;
    VoiceTreeNode q5, q7, leaf0, leaf1;
    q5.leaf = false;
    q5.question = 5;
    q5.value = 2;
    q5.yes = 3;
    q5.no = 1;
    q7.leaf = false;
    q7.question = 7;
    q7.yes = 2;
    q7.no = 3;
    leaf0.record = 0;
    leaf1.record = 1;
    tree.nodes = {q5, q7, leaf0, leaf1};
    tree.records = {{1, 2, 3, 4}, {0xAA, 0xBB}};
    std::string error;
    // The no chain right after each question: q7 at 4, its no leaf at 8, its
    // yes leaf at 11, the root's yes leaf at 14.
    const auto plain = navi::irf::encodeVoiceTree(tree, false, &error);
    ASSERT_TRUE(plain.has_value()) << error;
    EXPECT_EQ(plain->nodes, (Bytes{0x85, 0x02, 0x0E, 0x00, 0x87, 0x00, 0x0B, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00,
                                   0x00, 0x04, 0x00}));
    EXPECT_EQ(plain->leafTable, (Bytes{1, 2, 3, 4, 0xAA, 0xBB}));
    // With leaf headers the records move by 4 bytes each; leaf values name the
    // record past its header.
    const auto headed = navi::irf::encodeVoiceTree(tree, true, &error);
    ASSERT_TRUE(headed.has_value()) << error;
    EXPECT_EQ(headed->nodes, (Bytes{0x85, 0x02, 0x0E, 0x00, 0x87, 0x00, 0x0B, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x04,
                                    0x00, 0x00, 0x0C, 0x00}));
    EXPECT_EQ(headed->leafTable, (Bytes{0, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 0, 0xAA, 0xBB}));

    struct Bad {
        const char *what;
        VoiceTree tree;
        const char *message;
    };
    VoiceTree q128 = tree, loop = tree, missing = tree;
    q128.nodes[1].question = 128;
    loop.nodes[1].no = 0;
    missing.nodes[2].record = 2;
    const Bad bad[] = {{"question 128", q128, "question id above 127"},
                       {"a node below itself", loop, "below itself"},
                       {"a missing record", missing, "missing record"}};
    for (const Bad &row : bad) {
        SCOPED_TRACE(row.what);
        EXPECT_FALSE(navi::irf::encodeVoiceTree(row.tree, false, &error).has_value());
        EXPECT_NE(error.find(row.message), std::string::npos) << error;
    }
}

// The break-scoring walk as its layout reads: kind 0 a leaf (score, bonus),
// kind 1 the u16 at node + 6 + 2v, kind 2 the u16 at node + 8 when v > byte
// 4 else at node + 6; offset 0 or another kind: no leaf (-1).
int64_t walkBreakTree(const Bytes &b, const Bytes &features)
{
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(b.at(at) | b.at(at + 1) << 8); };
    size_t node = 0;
    for (;;) {
        const uint8_t kind = b.at(node), v = features.at(b.at(node + 1));
        size_t next = 0;
        if (kind == 0)
            return static_cast<int64_t>(u16(node + 2)) << 16 | u16(node + 4);
        if (kind == 1)
            next = u16(node + 6 + 2 * v);
        else if (kind == 2)
            next = u16(v > b.at(node + 4) ? node + 8 : node + 6);
        if (kind > 2 || next == 0)
            return -1;
        node = next;
    }
}

TEST(BreakTreeSection, SixByteNodesWithAppendedOffsets)
{
    using navi::irf::BreakTree;
    using Node = navi::irf::BreakTreeNode;
    // Root: threshold on feature 3 at 5; not greater -> leaf (0x1234, 1);
    // greater -> table on feature 0: value 0 -> leaf (7, 0), value 1 -> end.
    BreakTree tree;
    Node root, low, table, seven;
    root.kind = Node::Kind::Threshold;
    root.feature = 3;
    root.threshold = 5;
    root.children = {1, 2};
    low.score = 0x1234;
    low.bonus = 1;
    table.kind = Node::Kind::Table;
    table.children = {3, Node::kEnd};
    seven.score = 7;
    tree.nodes = {root, low, table, seven};
    std::string error;
    const auto bytes = navi::irf::encodeBreakTree(tree, &error);
    ASSERT_TRUE(bytes.has_value()) << error;
    // Root 0..9 (offsets at 6 and 8), leaf at 10, table at 16 (offsets at 22
    // and 24), its leaf at 26.
    const Bytes expected = {0x02, 0x03, 0x00, 0x00, 0x05, 0x00, 0x0A, 0x00, 0x10, 0x00,  //
                            0x00, 0x00, 0x34, 0x12, 0x01, 0x00,                          //
                            0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1A, 0x00, 0x00, 0x00,  //
                            0x00, 0x00, 0x07, 0x00, 0x00, 0x00};
    EXPECT_EQ(*bytes, expected);
    EXPECT_EQ(walkBreakTree(*bytes, {0, 0, 0, 5}), 0x12340001);
    EXPECT_EQ(walkBreakTree(*bytes, {0, 0, 0, 6}), 0x00070000);
    EXPECT_EQ(walkBreakTree(*bytes, {1, 0, 0, 6}), -1);

    BreakTree loop = tree;
    loop.nodes[2].children = {0, Node::kEnd};
    EXPECT_FALSE(navi::irf::encodeBreakTree(loop, &error).has_value());
    EXPECT_NE(error.find("below itself"), std::string::npos) << error;
    BreakTree oneWay = tree;
    oneWay.nodes[0].children = {1};
    EXPECT_FALSE(navi::irf::encodeBreakTree(oneWay, &error).has_value());
    EXPECT_NE(error.find("two branches"), std::string::npos) << error;
}

// Membership as the letter-to-sound layout states it, for an n-byte node
// and value v (f = v + 1).
bool ltsInSet(const Bytes &node, uint32_t n, uint32_t v)
{
    const uint32_t f = v + 1;
    if (f < 8 * (n - 3)) {
        if ((f & 4) == 0)
            return (node[(f >> 3) + 1] >> ((f & 3) + 4)) & 1;
        return (node[f >> 3] >> (f & 3)) & 1;
    }
    if (f < 8 * (n - 3) + 4)
        return (node[n - 3] >> (f & 3)) & 1;
    return false;
}

navi::irf::LtsTree ltsLeaf(uint8_t cls, uint8_t score = 0)
{
    navi::irf::LtsTree tree;
    navi::irf::LtsNode leaf;
    leaf.cls = cls;
    leaf.score = score;
    tree.nodes = {leaf};
    return tree;
}

TEST(LtsTreeSetSection, LetterTreesStressTreeAndValueSets)
{
    using navi::irf::LtsNode;
    using navi::irf::LtsTree;
    navi::irf::LtsTreeSet set;
    for (auto &letter : set.letters)
        letter = ltsLeaf(0);
    set.stress = ltsLeaf(1, 200);
    // Tree "a": the letter after (feature 4) in {a, outside} -> class 5;
    // else the latest class (feature 9) in {3} -> class 7, else class 5.
    LtsTree &a = set.letters[0];
    LtsNode root, byClass, five, seven;
    root.leaf = false;
    root.feature = 4;
    root.values = {0, 26};
    root.inSet = 2;
    root.outOfSet = 1;
    byClass.leaf = false;
    byClass.feature = 9;
    byClass.values = {3};
    byClass.inSet = 3;
    byClass.outOfSet = 2;
    five.cls = 5;
    seven.cls = 7;
    a.nodes = {root, byClass, five, seven};
    std::string error;
    const auto bytes = navi::irf::encodeLtsTreeSet(set, &error);
    ASSERT_TRUE(bytes.has_value()) << error;

    // Offsets: tree "a" after 108 bytes of offsets and its 2 classes; then
    // each tree a class byte and a 1-byte leaf; the stress tree last.
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(bytes->at(at) | bytes->at(at + 1) << 8 | bytes->at(at + 2) << 16 |
                                     bytes->at(at + 3) << 24);
    };
    EXPECT_EQ(u32(0), 110u);
    for (uint32_t t = 1; t < 26; ++t)
        EXPECT_EQ(u32(4 * t), 130u + 2 * (t - 1)) << "tree " << t;
    EXPECT_EQ(u32(4 * 26), 179u);
    ASSERT_EQ(bytes->size(), 181u);
    // Value 0 -> f = 1: bit 5 of byte 1; value 26 -> f = 27: bit 3 of byte 3
    // (n - 3); jump to 7, high byte first. Value 3 of feature 9 -> f = 4: bit
    // 0 of byte 0. Classes 5 (k = 0) and 7 (k = 1), stored backwards.
    const Bytes treeA = {0x07, 0x05,                                                  //
                         0x40, 0x20, 0x00, 0x08, 0x00, 0x07,                          //
                         0xF0,                                                        //
                         0x91, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12,  //
                         0xF1, 0xF0};
    EXPECT_EQ(Bytes(bytes->begin() + 108, bytes->begin() + 129), treeA);
    EXPECT_EQ((*bytes)[129], 0x00);
    EXPECT_EQ((*bytes)[130], 0xF0);
    EXPECT_EQ((*bytes)[179], 0xF1);
    EXPECT_EQ((*bytes)[180], 200);

    // Walk tree "a" as the layout reads it.
    auto walk = [&](const Bytes &features) {
        const size_t start = u32(0);
        size_t node = start;
        for (;;) {
            const uint8_t d = bytes->at(node);
            if ((d >> 4) == 0xF)
                return static_cast<int>(bytes->at(start - (d & 0xF) - 1));
            const uint32_t n = (d >> 4) < 8 ? 6 : 10;
            const Bytes body(bytes->begin() + static_cast<long>(node), bytes->begin() + static_cast<long>(node + n));
            if (ltsInSet(body, n, features.at(d >> 4)))
                node += n;
            else
                node = start + (body[n - 2] << 8 | body[n - 1]);
        }
    };
    EXPECT_EQ(walk({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 5);
    EXPECT_EQ(walk({0, 0, 0, 0, 26, 0, 0, 0, 0, 0, 0}), 5);
    EXPECT_EQ(walk({0, 0, 0, 0, 1, 0, 0, 0, 0, 3, 0}), 7);
    EXPECT_EQ(walk({0, 0, 0, 0, 1, 0, 0, 0, 0, 4, 0}), 5);

    // Every value a node of each size can hold, alone in its set: only it is
    // in the set; the first value past that room is refused.
    struct Size {
        bool stress;
        uint8_t feature;
        uint32_t n;
    };
    const Size sizes[] = {{false, 0, 6}, {false, 8, 10}, {true, 0, 5}, {true, 1, 3}, {true, 2, 10}, {true, 7, 4}};
    for (const Size &size : sizes) {
        const uint32_t room = 8 * (size.n - 3) + 3;  // values 0 .. room - 1
        for (uint32_t v = 0; v <= room; ++v) {
            navi::irf::LtsTreeSet one;
            for (auto &letter : one.letters)
                letter = ltsLeaf(0);
            one.stress = ltsLeaf(0);
            LtsTree &tree = size.stress ? one.stress : one.letters[0];
            LtsNode test;
            test.leaf = false;
            test.feature = size.feature;
            test.values = {static_cast<uint8_t>(v)};
            test.inSet = 1;
            test.outOfSet = 1;
            LtsNode leaf;
            tree.nodes = {test, leaf};
            const auto out = navi::irf::encodeLtsTreeSet(one, &error);
            if (v == room) {
                EXPECT_FALSE(out.has_value()) << "n " << size.n << " value " << v;
                continue;
            }
            ASSERT_TRUE(out.has_value()) << error;
            const size_t at = size.stress ? 108 + 26 * 2 : 109;
            const Bytes node(out->begin() + static_cast<long>(at), out->begin() + static_cast<long>(at + size.n));
            EXPECT_EQ(node[0] >> 4, size.feature);
            for (uint32_t w = 0; w < 64; ++w) {
                EXPECT_EQ(ltsInSet(node, size.n, w), w == v) << "n " << size.n << " value " << v << " probe " << w;
                EXPECT_EQ(syLtsInSet(node.data(), size.n, w) != 0, w == v) << "shared reader, probe " << w;
            }
        }
    }

    // Refusals: 17 classes in a letter tree, a stress class of 16, feature 15.
    navi::irf::LtsTreeSet many = set;
    LtsTree &b = many.letters[1];
    b.nodes.clear();
    for (uint8_t k = 0; k < 17; ++k) {
        LtsNode q;
        q.leaf = false;
        q.feature = 0;
        q.values = {1};
        q.inSet = static_cast<uint32_t>(b.nodes.size() + 1);
        q.outOfSet = 100 + k;
        b.nodes.push_back(q);
    }
    b.nodes.back().inSet = 100 + 16;
    b.nodes.resize(100 + 17);
    for (uint8_t k = 0; k < 17; ++k)
        b.nodes[100 + k].cls = k;
    EXPECT_FALSE(navi::irf::encodeLtsTreeSet(many, &error).has_value());
    EXPECT_NE(error.find("tree b: more than 16 classes"), std::string::npos) << error;
    navi::irf::LtsTreeSet badStress = set;
    badStress.stress = ltsLeaf(16);
    EXPECT_FALSE(navi::irf::encodeLtsTreeSet(badStress, &error).has_value());
    EXPECT_NE(error.find("stress tree: a stress class above 15"), std::string::npos) << error;
    navi::irf::LtsTreeSet badFeature = set;
    badFeature.letters[0].nodes[0].feature = 15;
    EXPECT_FALSE(navi::irf::encodeLtsTreeSet(badFeature, &error).has_value());
    EXPECT_NE(error.find("tree a: a feature above 14"), std::string::npos) << error;
}

}  // namespace
