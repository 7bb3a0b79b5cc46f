// The text forms of the Chinese phrase-break tree, the phrase-length costs
// and the rhythm-unit merge rules (tools/irf/breaksrc.h, mergesrc.h): errors
// with their line, the bytes against records built by hand and handed to the
// binary writers, the source evaluator against a walk over the encoded
// bytes, and the data set's three sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/irf/breaksrc.h"
#include "tools/irf/mergesrc.h"
#include "tools/irf/rules.h"
#include "tools/irf/tables.h"
#include "tools/irf/breaktree.h"

namespace irf = navi::irf;

namespace {

using Bytes = std::vector<uint8_t>;
using Node = irf::BreakTreeNode;

// Part-of-speech codes the fixtures use.
constexpr uint8_t kA = 1, kC = 2, kD = 3, kF = 4, kM = 5, kN = 6, kP = 8, kQ = 9, kS = 10, kU = 12, kV = 13,
                  kK = 15, kR = 17;
// Feature indexes.
constexpr size_t kTagBefore = 0, kLenBefore = 1, kLabelBefore = 3, kTag = 8, kLen = 9;

// Reads a file from data/speech under the source directory that the build passes in
// NAVI_SOURCE_DIR. Binary mode keeps the bytes as stored, line ends included. A file that cannot
// be opened marks the test failed but does not stop it: the caller then gets an empty string.
std::string readDataFile(const std::string &name)
{
    std::ifstream in(std::string(NAVI_SOURCE_DIR) + "/data/speech/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The walk as the section's layout reads it: kind 0 a leaf (score, bonus),
// kind 1 the u16 at node + 6 + 2v, kind 2 the u16 at node + 8 when v > byte
// 4 else at node + 6; offset 0 or another kind: no leaf (-1). Reads past the
// bytes throw.
int64_t walkBreakBytes(const Bytes &b, const uint8_t *features)
{
    // Little-endian read. The at() calls do the bounds checking, so an offset pointing outside the
    // section surfaces as an exception instead of a stray value.
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(b.at(at) | b.at(at + 1) << 8); };
    size_t node = 0;
    // The step limit is there for offsets that form a cycle, which would otherwise hang the test.
    // A proper tree reaches a leaf or an ending long before 1000 nodes.
    for (int steps = 0; steps < 1000; ++steps) {
        const uint8_t kind = b.at(node);
        // A leaf packs to one number, score in the high part and bonus in the low 16 bits: score
        // 100 with bonus 2 gives 6553602. Widening to 64 bits first keeps a score of 65535
        // positive and apart from -1.
        if (kind == 0)
            return static_cast<int64_t>(u16(node + 2)) << 16 | u16(node + 4);
        // The feature index comes from the bytes and is not checked against the array, so callers
        // must pass a full set of 15 features.
        const uint8_t v = features[b.at(node + 1)];
        // Staying at 0 covers two endings at once: an unknown kind and a stored offset of 0.
        // Offset 0 is the root itself, which cannot be a child, so the value is free to mean no
        // leaf.
        size_t next = 0;
        if (kind == 1)
            next = u16(node + 6 + 2 * v);
        else if (kind == 2)
            next = u16(v > b.at(node + 4) ? node + 8 : node + 6);
        if (kind > 2 || next == 0)
            return -1;
        node = next;
    }
    ADD_FAILURE() << "the walk does not end";
    // Differs from -1 and from every packed leaf, which is zero or more, so a walk cut off by the
    // step limit cannot compare equal to an expected result.
    return -2;
}

// Brings the source evaluator's outcome into the same packed form as walkBreakBytes, so the two
// can be compared with each other or with one hand-written number.
int64_t packed(const irf::BreakOutcome &o)
{
    return o.leaf ? static_cast<int64_t>(o.score) << 16 | o.bonus : -1;
}

// A parse error is recorded with its message and the test goes on with a default source, because a
// helper that returns a value cannot use the ASSERT macros.
irf::BreakSource parseTree(const std::string &text)
{
    std::string error;
    std::optional<irf::BreakSource> tree = irf::parseBreakTreeSource(text, &error);
    EXPECT_TRUE(tree.has_value()) << error;
    return tree ? *tree : irf::BreakSource{};
}

// Same pattern as parseTree. On failure the result is empty, and a later walk over it throws at
// its first read.
Bytes compileTree(const std::string &text)
{
    std::string error;
    std::optional<Bytes> bytes = irf::compileBreakTreeSource(text, &error);
    EXPECT_TRUE(bytes.has_value()) << error;
    return bytes ? *bytes : Bytes{};
}

uint16_t u16At(const Bytes &b, size_t at)
{
    return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8);
}

// The pointers are borrowed. Cases built from a std::string through c_str() need that string to
// outlive the vector of cases.
struct ErrorCase {
    const char *text;
    const char *expected;  // the error starts with "line N:" and holds this
    int line;
};

// Runs malformed texts through a compile function taking the text and an error pointer and
// returning true on success. Each text must fail, and its message must both name the right line
// and contain the expected words.
template <typename Compile>
void expectErrors(const std::vector<ErrorCase> &cases, Compile compile)
{
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.text);
        // Declared inside the loop so that a message left by an earlier case cannot satisfy a
        // later one.
        std::string error;
        EXPECT_FALSE(compile(c.text, &error));
        const std::string prefix = "line " + std::to_string(c.line) + ": ";
        // rfind with start position 0 can match at the beginning of the string and nowhere else,
        // which makes it a starts-with test.
        EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

// ---- break tree ----

TEST(BreakTreeSource, MalformedTreesAreRefusedWithTheirLine)
{
    // The brackets balance: 301 open, counting the one before tree, and 301 close. The nesting
    // limit is therefore what has to be reported, not a missing or extra bracket.
    const std::string deep = "(tree " + std::string(300, '(') + "leaf 1" + std::string(301, ')');
    // Limits are probed from just outside: 256 for a threshold, 21 for a tag, 8 for a length, 256
    // for a label, 15 for a feature index, and -32769 and 65536 for a bonus, which may be written
    // signed or unsigned. The duplicate case mixes the forms, since the letter n and the number 6
    // are one tag. Input that stops after a newline is reported on the line that follows it.
    const std::vector<ErrorCase> cases = {
        {"", "ends inside", 1},
        {"; only a comment\n", "ends inside", 2},
        {"(tree (leaf 5)", "not closed", 1},
        {"(tree (leaf 5)))", "text after the tree", 1},
        {"(tree (leaf 5)) (leaf 6)", "text after the tree", 1},
        {")", "without its", 1},
        {"(tre (leaf 1))", "expected (tree NODE)", 1},
        {"(tree (leaf 1) (leaf 2))", "expected (tree NODE)", 1},
        {"(tree\n  (leaf 70000))", "leaf score", 2},
        {"(tree (leaf -1))", "leaf score", 1},
        {"(tree (leaf sometimes))", "leaf score", 1},
        {"(tree (leaf 5 -32769))", "leaf bonus", 1},
        {"(tree (leaf 5 65536))", "leaf bonus", 1},
        {"(tree (leaf 5 1 2))", "leaf takes", 1},
        {"(tree (leaf2 1))", "unknown node \"leaf2\"", 1},
        {"(tree leaf)", "expected a node", 1},
        {"(tree (end))", "root cannot be (end)", 1},
        {"(tree (gt len 1 (end) (end) 3))", "gt takes", 1},
        {"(tree (end 1))", "end takes nothing", 1},
        {"(tree (gt len 256 (leaf 1) (leaf 2)))", "threshold \"256\"", 1},
        {"(tree (gt tag-4 1 (leaf 1) (leaf 2)))", "unknown feature \"tag-4\"", 1},
        {"(tree (gt 15 1 (leaf 1) (leaf 2)))", "unknown feature \"15\"", 1},
        {"(tree (switch tag (((x) (leaf 1))) (leaf 2)))", "value \"x\"", 1},
        {"(tree (switch tag (((21) (leaf 1))) (leaf 2)))", "value \"21\"", 1},
        {"(tree (switch len (((8) (leaf 1))) (leaf 2)))", "value \"8\"", 1},
        {"(tree (switch len (((v) (leaf 1))) (leaf 2)))", "value \"v\"", 1},
        {"(tree (switch label-1 (((256) (leaf 1))) (leaf 2)))", "value \"256\"", 1},
        {"(tree (switch tag (((n) (leaf 1))\n ((6) (leaf 2))) (leaf 3)))", "value 6 listed twice", 2},
        {"(tree (switch tag (((v) (leaf 1)))))", "switch takes", 1},
        {"(tree (switch tag ((() (leaf 1))) (leaf 2)))", "a switch entry", 1},
        {"(tree (switch tag (((v) (leaf 1) (leaf 3))) (leaf 2)))", "a switch entry", 1},
        {"(tree\n (switch tag (\n  ((v) (leaf 1))\n  ((q) (lief 2)))\n (leaf 3)))", "unknown node \"lief\"", 4},
        {deep.c_str(), "nested deeper", 1},
    };
    expectErrors(cases, [](const char *text, std::string *error) {
        return irf::compileBreakTreeSource(text, error).has_value();
    });
}

// A gt node and a switch whose table is padded to the feature's range:
// the compiled bytes equal the encoder's for the same tree built by hand,
// and the layout is where a hand count puts it.
TEST(BreakTreeSource, SwitchBecomesAFullTableWithTheDefaultForUnlistedValues)
{
    // Exercises the three ways a tag can be handled in a switch: listed with a leaf (v), listed
    // with an ending (p and q share one entry), and unlisted, which takes the final default.
    const Bytes bytes = compileTree("(tree (gt len-1 1 (leaf 100 2)\n"
                                    "  (switch tag (((v) (leaf 300)) ((p q) (end))) (leaf 20000))))");
    irf::BreakTree tree;
    Node root, table, greater, verb, other;
    root.kind = Node::Kind::Threshold;
    root.feature = 1;
    root.threshold = 1;
    // These are indexes into tree.nodes. The order is reversed from the source, where gt names the
    // greater branch first: leaf 100 is written first but is the second child here.
    root.children = {1, 2};  // not greater, greater
    table.kind = Node::Kind::Table;
    table.feature = 8;
    // Every tag starts at node 4, the default leaf, and the listed tags are then overwritten. That
    // is the filling the compiler has to do for a switch.
    table.children.assign(21, 4);
    table.children[kV] = 3;
    table.children[kP] = Node::kEnd;
    table.children[kQ] = Node::kEnd;
    greater.score = 100;
    greater.bonus = 2;
    verb.score = 300;
    // The source gives no bonus for leaf 300, and a leaf without one gets 1. The same holds for
    // the default leaf below.
    verb.bonus = 1;
    other.score = 20000;
    other.bonus = 1;
    // The positions in this list are what the child indexes above refer to, so 3 must stay the
    // verb leaf and 4 the default leaf.
    tree.nodes = {root, table, greater, verb, other};
    std::string error;
    const std::optional<Bytes> expected = irf::encodeBreakTree(tree, &error);
    ASSERT_TRUE(expected.has_value()) << error;
    // The default leaf is one node here but is written once per table entry that uses it. Sizes
    // add up as 10 for the gt node, 6 + 2 * 21 = 48 for the table, 19 * 6 = 114 for its leaves and
    // 6 for the greater leaf, 178 in total.
    EXPECT_EQ(bytes, *expected);

    // Root 0..9; table 10..57 (21 offsets); 19 leaves (values 8 and 9 end)
    // 58..171; the greater leaf at 172.
    ASSERT_EQ(bytes.size(), 178u);
    // The gt node: kind 2, feature 1 in the next byte, threshold in byte 4, then the not-greater
    // offset at 6 and the greater offset at 8.
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[1], 1);
    EXPECT_EQ(bytes[4], 1);
    EXPECT_EQ(u16At(bytes, 6), 10);
    EXPECT_EQ(u16At(bytes, 8), 172);
    EXPECT_EQ(bytes[10], 1);
    EXPECT_EQ(bytes[11], 8);
    // 16 is the table's start at 10 plus its 6 leading bytes, so the entry for tag v sits at 16 +
    // 2v. An ending is stored as offset 0.
    EXPECT_EQ(u16At(bytes, 16 + 2 * kP), 0);
    EXPECT_EQ(u16At(bytes, 16 + 2 * kQ), 0);
    // Tag 0 is unlisted, so its entry leads to a default leaf, the first one laid out directly
    // behind the table.
    EXPECT_EQ(u16At(bytes, 16 + 2 * 0), 58);
    EXPECT_EQ(u16At(bytes, 172 + 2), 100);
    EXPECT_EQ(u16At(bytes, 172 + 4), 2);
}

// The evaluator over the source and the walk over the bytes agree with a
// hand walk of a small tree, at the thresholds' edges and at (end).
TEST(BreakTreeSource, EvaluatorAndByteWalkMatchAHandWalk)
{
    // Nests a second gt under tag 0, so that one path goes through threshold, table, threshold and
    // leaf.
    const std::string text = "(tree (gt len-1 1 (leaf 100 2)\n"
                             "  (switch tag (((v) (leaf 300)) ((p q) (end))\n"
                             "               ((u) (leaf 0 -1)) ((0) (gt label-1 200 (leaf 7 0) (leaf 8))))\n"
                             "    (leaf 20000))))";
    const irf::BreakSource source = parseTree(text);
    const Bytes bytes = compileTree(text);
    struct Case {
        size_t lenBefore;
        uint8_t tag;
        uint8_t label;
        int64_t expected;  // score << 16 | bonus, -1 no leaf
    };
    // Sample path for len-1 1, tag 0, label 201: 1 is not above 1, so the switch is taken; tag 0
    // leads to the inner gt; 201 is above 200, giving leaf 7 with bonus 0. The largest shift here,
    // 20000 << 16, still fits an int.
    const Case cases[] = {
        {2, kV, 0, 100 << 16 | 2},     // len-1 2 > 1
        {1, kV, 0, 300 << 16 | 1},     // len-1 1 is not above 1
        {0, kP, 0, -1},                // (end)
        {1, kQ, 0, -1},
        {1, kU, 0, 0xFFFF},            // bonus -1 as 16 bits, score 0
        {1, 0, 200, 8 << 16 | 1},      // label 200 is not above 200
        {1, 0, 201, 7 << 16 | 0},      // bonus 0 kept as written
        {1, kN, 0, 20000 << 16 | 1},   // unlisted: the default
        {1, 20, 255, 20000 << 16 | 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "len-1 " << c.lenBefore << " tag " << int(c.tag));
        // Features left unset are 0. The array needs all 15 slots because the nodes index it by
        // feature number, even though three are varied here.
        uint8_t features[15] = {};
        features[kLenBefore] = static_cast<uint8_t>(c.lenBefore);
        features[kTag] = c.tag;
        features[kLabelBefore] = c.label;
        // Both results are held against the hand value rather than against each other, so a
        // mistake common to evaluator and compiler still shows.
        EXPECT_EQ(packed(irf::evaluateBreakTree(source, features)), c.expected);
        EXPECT_EQ(walkBreakBytes(bytes, features), c.expected);
    }
}

// Equal subtrees are one node of the expanded tree, so a table of 256
// entries over a default subtree does not copy the subtree's nodes.
TEST(BreakTreeSource, EqualSubtreesAreOneNode)
{
    // The subtree listed for label 3 is written out a second time as the default, so sharing has
    // to come from comparing content, not from the way the source is written.
    const irf::BreakSource source = parseTree(
        "(tree (switch label-1 (((3) (switch tag (((v) (leaf 1))) (leaf 2))))\n"
        "  (switch tag (((v) (leaf 1))) (leaf 2))))");
    const irf::BreakTree tree = irf::expandBreakSource(source);
    // leaf 1, leaf 2, the tag table, the label table.
    ASSERT_EQ(tree.nodes.size(), 4u);
    // The root is looked up through tree.root, since the expansion is not required to put it at
    // index 0.
    const Node &root = tree.nodes.at(tree.root);
    ASSERT_EQ(root.children.size(), 256u);
    for (uint32_t child : root.children)
        EXPECT_EQ(child, root.children[0]);
    const Node &tag = tree.nodes.at(root.children[0]);
    EXPECT_EQ(tag.kind, Node::Kind::Table);
    ASSERT_EQ(tag.children.size(), 21u);
    EXPECT_EQ(tree.nodes.at(tag.children[kV]).score, 1);
    EXPECT_EQ(tree.nodes.at(tag.children[kA]).score, 2);

    // Sharing applies to leaves as well: the two branches of the gt become one leaf, leaving that
    // leaf and the gt itself.
    const irf::BreakTree twins = irf::expandBreakSource(parseTree("(tree (gt len 1 (leaf 7) (leaf 7)))"));
    ASSERT_EQ(twins.nodes.size(), 2u);
    EXPECT_EQ(twins.nodes.at(twins.root).children[0], twins.nodes.at(twins.root).children[1]);
}

// A tree whose layout needs offsets past 16 bits is refused, not wrapped:
// 256 different label subtrees, each a table of 256 entries laid out with
// its leaves (2,054 bytes).
TEST(BreakTreeSource, TreeTooLargeForSixteenBitOffsetsIsRefused)
{
    // The changing leaf score makes the 256 subtrees differ, so they cannot be merged into one.
    // Together they need 256 * 2054 = 525824 bytes, far past the 65535 an offset can reach. All
    // 256 labels are listed, so the default (end) goes unused.
    std::string text = "(tree (switch label-1 (";
    for (int v = 0; v < 256; ++v)
        text += "((" + std::to_string(v) + ") (switch label-2 (((0) (leaf " + std::to_string(v) + "))) (leaf 1)))\n";
    text += ") (end)))";
    std::string error;
    // Parsing has to succeed first. This shows that the refusal below is about the size of the
    // layout and not about the syntax.
    ASSERT_TRUE(irf::parseBreakTreeSource(text, &error).has_value()) << error;
    EXPECT_FALSE(irf::compileBreakTreeSource(text, &error).has_value());
    EXPECT_NE(error.find("16 bits"), std::string::npos) << error;
}

// The data set's tree: hand-read leaves for the word classes it names, the
// evaluator and the byte walk for each; then both agree over every
// combination of the features the tree reads.
TEST(BreakTreeSource, DataSetTreeScoresAsWritten)
{
    // The expected scores below are tied to this data file. Changing a leaf in the file means
    // changing its row here.
    const std::string text = readDataFile("cn-breaks.txt");
    const irf::BreakSource source = parseTree(text);
    const Bytes bytes = compileTree(text);
    ASSERT_FALSE(bytes.empty());
    // The largest score that fits a leaf's 16-bit field.
    constexpr uint32_t kNever = 65535;
    struct Case {
        uint8_t tag, len, tagBefore, lenBefore;
        uint32_t score;
    };
    // Several rows differ in one feature so that the deciding condition is visible. A verb of
    // length 2 after tag C scores 100 when the word before has length 2 and 9000 when it has
    // length 1. The last row, with all features 0, checks the default.
    const Case cases[] = {
        {kU, 1, kN, 2, kNever},  {kK, 1, kN, 2, kNever},  {kQ, 1, kM, 1, kNever},
        {kM, 1, kM, 1, kNever},  {kM, 1, kP, 1, 18000},   {kM, 2, kN, 2, 12000},
        {kV, 1, kQ, 1, 300},     {kV, 2, kF, 1, 200},     {kV, 2, kS, 3, 1500},
        {kV, 2, kC, 2, 100},     {kV, 2, kC, 1, 9000},    {kV, 1, kD, 1, 14000},
        {kV, 1, kP, 1, kNever},  {kV, 1, kA, 1, 16000},   {kD, 2, kV, 2, 12000},
        {kD, 1, kV, 2, 2500},    {kD, 1, kQ, 1, 1500},    {kD, 1, kF, 1, 1500},
        {kD, 1, kN, 2, 12000},   {kC, 2, kV, 2, 1200},    {kC, 1, kV, 2, 14000},
        {kS, 2, kS, 2, 15000},   {kN, 2, kF, 1, 400},     {kN, 3, kC, 2, 100},
        {kS, 2, kC, 1, kNever},  {kN, 2, kQ, 1, 600},     {kS, 3, kP, 1, kNever},
        {kN, 2, kV, 2, 20000},   {kA, 1, kC, 2, 150},     {kR, 1, kC, 1, 20000},
        {0, 0, kF, 1, 500},      {kA, 2, kP, 1, kNever},  {0, 0, 0, 0, 20000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "tag " << int(c.tag) << " len " << int(c.len) << " tag-1 "
                                        << int(c.tagBefore) << " len-1 " << int(c.lenBefore));
        uint8_t features[15] = {};
        features[kTag] = c.tag;
        features[kLen] = c.len;
        features[kTagBefore] = c.tagBefore;
        features[kLenBefore] = c.lenBefore;
        // The low part is 1 because the leaves reached by these rows carry the default bonus.
        const int64_t expected = static_cast<int64_t>(c.score) << 16 | 1;
        EXPECT_EQ(packed(irf::evaluateBreakTree(source, features)), expected);
        EXPECT_EQ(walkBreakBytes(bytes, features), expected);
    }
    // The loops visit 21 * 21 * 8 * 8 = 28224 combinations. Mismatches are counted and checked
    // once, which keeps one wrong leaf from printing thousands of failures.
    int mismatches = 0;
    for (uint8_t tag = 0; tag < 21; ++tag)
        for (uint8_t before = 0; before < 21; ++before)
            for (uint8_t len = 0; len < 8; ++len)
                for (uint8_t lenBefore = 0; lenBefore < 8; ++lenBefore) {
                    uint8_t features[15] = {};
                    features[kTag] = tag;
                    features[kLen] = len;
                    features[kTagBefore] = before;
                    features[kLenBefore] = lenBefore;
                    if (packed(irf::evaluateBreakTree(source, features)) != walkBreakBytes(bytes, features))
                        ++mismatches;
                }
    EXPECT_EQ(mismatches, 0);
}

// ---- length costs ----

TEST(LengthCostSource, GeneratorsAndOverridesFillTheTables)
{
    std::string error;
    // The two sum lines fill the tables from the phrase costs, and the last two lines then replace
    // single entries. The blank line and both comments must be skipped.
    const std::optional<irf::LengthCosts> costs = irf::parseLengthCostSource(
        "; costs\n"
        "phrase 30000 16000 8000 2000 800 300 0 300 1200 4000 8000 13000 19000 26000  ; n = 1..14\n"
        "\n"
        "pair sum\n"
        "triple sum\n"
        "pair 3 3 = 1500\n"
        "triple 2 3 4 = 7\n",
        &error);
    ASSERT_TRUE(costs.has_value()) << error;
    EXPECT_EQ(costs->phrase[0], 30000);
    EXPECT_EQ(costs->phrase[6], 0);
    EXPECT_EQ(costs->phrase[13], 26000);
    // The lengths are 1 to 11 and the tables are flat with the last length running fastest:
    // pair(4, 3) is entry 3 * 11 + 2 = 35. The phrase list is longer, 14 entries, so its last
    // three costs do not enter the sums.
    auto pair = [&](size_t a, size_t b) { return costs->pair[(a - 1) * 11 + (b - 1)]; };
    auto triple = [&](size_t a, size_t b, size_t c) { return costs->triple[(a - 1) * 121 + (b - 1) * 11 + (c - 1)]; };
    // 30000 + 30000, the largest pair sum, still fits 16 bits, while three times 30000 does not
    // and is held at 65535 below.
    EXPECT_EQ(pair(1, 1), 60000);
    EXPECT_EQ(pair(1, 2), 46000);
    EXPECT_EQ(pair(2, 1), 46000);
    EXPECT_EQ(pair(3, 3), 1500);     // override
    EXPECT_EQ(pair(4, 3), 10000);
    EXPECT_EQ(pair(7, 7), 0);
    EXPECT_EQ(pair(11, 11), 16000);
    EXPECT_EQ(triple(1, 1, 1), 65535);   // 90000 saturates
    EXPECT_EQ(triple(1, 2, 3), 54000);
    EXPECT_EQ(triple(4, 5, 6), 3100);
    EXPECT_EQ(triple(2, 3, 4), 7);       // override
    // The same three lengths as the override above, in another order. It keeps its sum of 8000 +
    // 16000 + 2000, so an override touches one ordered entry and not its permutations.
    EXPECT_EQ(triple(3, 2, 4), 26000);
    EXPECT_EQ(triple(11, 11, 11), 24000);
    // None of the statements above sets the head bytes, so they have to come out as zero.
    for (uint8_t b : costs->head)
        EXPECT_EQ(b, 0);

    // Lines ending in CR LF read the same.
    const std::optional<irf::LengthCosts> crlf = irf::parseLengthCostSource(
        "phrase 30000 16000 8000 2000 800 300 0 300 1200 4000 8000 13000 19000 26000\r\n"
        "pair sum\r\ntriple sum\r\npair 3 3 = 1500\r\ntriple 2 3 4 = 7\r\n",
        &error);
    ASSERT_TRUE(crlf.has_value()) << error;
    EXPECT_EQ(crlf->pair, costs->pair);
    EXPECT_EQ(crlf->triple, costs->triple);
}

// The compiled bytes are the writer's for the same tables built by hand;
// offsets and one entry of each table where the layout puts them.
TEST(LengthCostSource, BytesAreTheWritersForHandTables)
{
    irf::LengthCosts costs;
    // Gives 5000 for length 1, 0 for length 6 and 8000 for length 14, the same list as in the
    // source text below. The comparison also keeps the unsigned subtraction from wrapping.
    for (size_t n = 1; n <= 14; ++n)
        costs.phrase[n - 1] = static_cast<uint16_t>(1000 * (n > 6 ? n - 6 : 6 - n));
    for (size_t a = 1; a <= 11; ++a)
        for (size_t b = 1; b <= 11; ++b) {
            // No saturation is needed in these hand tables: lengths 1 to 11 cost at most 5000, so
            // a triple reaches at most 15000.
            costs.pair[(a - 1) * 11 + (b - 1)] = static_cast<uint16_t>(costs.phrase[a - 1] + costs.phrase[b - 1]);
            for (size_t c = 1; c <= 11; ++c)
                costs.triple[(a - 1) * 121 + (b - 1) * 11 + (c - 1)] =
                    static_cast<uint16_t>(costs.phrase[a - 1] + costs.phrase[b - 1] + costs.phrase[c - 1]);
        }
    // The plain sum would be 1000 + 1000 + 0 = 2000. It is replaced after the loops, as the source
    // puts its override after triple sum.
    costs.triple[4 * 121 + 4 * 11 + 5] = 0;  // triple(5, 5, 6)
    std::string error;
    const std::optional<Bytes> bytes = irf::compileLengthCostSource(
        "phrase 5000 4000 3000 2000 1000 0 1000 2000 3000 4000 5000 6000 7000 8000\n"
        "pair sum\ntriple sum\ntriple 5 5 6 = 0\n",
        &error);
    ASSERT_TRUE(bytes.has_value()) << error;
    EXPECT_EQ(*bytes, irf::writeLengthCosts(costs));
    // 32 head bytes, three offset slots of 4 bytes, then 14, 121 and 1331 costs of 2 bytes each.
    // Adding these up in turn gives the table starts checked below: 44, 72 and 314.
    ASSERT_EQ(bytes->size(), 32u + 12 + 28 + 242 + 2662);
    EXPECT_EQ(u16At(*bytes, 32), 44);   // phrase table
    EXPECT_EQ(u16At(*bytes, 36), 72);   // pair table
    EXPECT_EQ(u16At(*bytes, 40), 314);  // triple table
    EXPECT_EQ(u16At(*bytes, 44 + 2 * 11), 6000);                      // phrase(12)
    // A row of the pair table is 11 * 2 = 22 bytes, so length 3 skips two rows and length 10 skips
    // nine entries.
    EXPECT_EQ(u16At(*bytes, 72 + 22 * 2 + 2 * 9), 3000 + 4000);        // pair(3, 10)
    // One step of the first length is 121 * 2 = 242 bytes and one of the second is 22. The entry
    // next to it, checked below, still holds its sum, so the override did not spill over.
    EXPECT_EQ(u16At(*bytes, 314 + 242 * 4 + 22 * 4 + 2 * 5), 0);       // triple(5, 5, 6)
    EXPECT_EQ(u16At(*bytes, 314 + 242 * 4 + 22 * 4 + 2 * 4), 3000);    // triple(5, 5, 5)
}

TEST(LengthCostSource, MalformedStatementsAreRefusedWithTheirLine)
{
    const std::string phrase = "phrase 1 2 3 4 5 6 7 8 9 10 11 12 13 14\n";
    const std::string full = phrase + "pair sum\ntriple sum\n";
    const std::string cases[][3] = {
        {"", "no phrase line", ""},
        {"pair sum\n", "line 1: ", "before the phrase line"},
        {"phrase 1 2 3\n", "line 1: ", "takes 14 costs, found 3"},
        {"phrase 1 2 3 4 5 6 7 8 9 10 11 12 13 65536\n", "line 1: ", "cost \"65536\""},
        {"phrase 1 2 3 4 5 6 7 8 9 10 11 12 13 x\n", "line 1: ", "cost \"x\""},
        {phrase + phrase, "line 2: ", "a second phrase line"},
        {phrase + "pair sum\n", "no triple sum", ""},
        {phrase + "triple sum\n", "no pair sum", ""},
        {phrase + "pair 3 3 = 5\npair sum\n", "line 2: ", "before pair sum"},
        {full + "pair sum\n", "line 4: ", "a second pair sum"},
        {full + "pair 12 1 = 5\n", "line 4: ", "length \"12\""},
        {full + "pair 0 1 = 5\n", "line 4: ", "length \"0\""},
        {full + "triple 1 1 = 5\n", "line 4: ", "expected triple sum or triple A B C = COST"},
        {full + "pair 1 1 5\n", "line 4: ", "expected pair sum"},
        {full + "pair 1 1 = 70000\n", "line 4: ", "cost \"70000\""},
        {full + "; fine\n\ncosts 1\n", "line 6: ", "unknown statement \"costs\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c[0]);
        std::string error;
        EXPECT_FALSE(irf::compileLengthCostSource(c[0], &error).has_value());
        EXPECT_EQ(error.rfind(c[1], 0), 0u) << error;
        EXPECT_NE(error.find(c[2]), std::string::npos) << error;
    }
}

TEST(LengthCostSource, DataSetCostsCompile)
{
    std::string error;
    const std::optional<irf::LengthCosts> costs = irf::parseLengthCostSource(readDataFile("cn-break-costs.txt"), &error);
    ASSERT_TRUE(costs.has_value()) << error;
    // Cheap from 4 to 9 characters, 7 the cheapest.
    EXPECT_EQ(costs->phrase[6], 0);
    // This and the next check pin the edges of the cheap range: 4 characters cost less than 3, and
    // 9 cost less than 10.
    EXPECT_LT(costs->phrase[3], costs->phrase[2]);
    EXPECT_LT(costs->phrase[8], costs->phrase[9]);
    EXPECT_EQ(costs->pair[5 * 11 + 5], 600);   // 6 | 6: 300 + 300
    EXPECT_EQ(costs->pair[4 * 11 + 4], 1600);  // 5 | 5
    // The parse above yields tables but no bytes, so the full compile is run as well.
    EXPECT_TRUE(irf::compileLengthCostSource(readDataFile("cn-break-costs.txt"), &error).has_value()) << error;
}

// ---- merge rules ----

irf::MergeRules parseMerge(const std::string &text)
{
    // On a parse error the failure is recorded and an empty rule set returned. Callers therefore
    // check a list's size before they take a rule from it.
    std::string error;
    std::optional<irf::MergeRules> rules = irf::parseMergeSource(text, &error);
    EXPECT_TRUE(rules.has_value()) << error;
    return rules ? *rules : irf::MergeRules{};
}

// One rule line: its list, head fields and condition bytes packed by hand
// (byte 0 unit | m << 3, byte 1 attribute | operator << 4, then the operand).
TEST(MergeSource, RuleLinesBecomeTheirRecords)
{
    // Kind and left are expected as 1 when a pair, triple or four rule leaves them out, and as 0
    // for a pattern rule, which has neither. Shape is 0 when omitted.
    struct Case {
        const char *line;
        int list;  // 0 pair, 1 triple, 2 four, 3 pattern
        uint16_t score;
        uint8_t shape, kind, left, rhythm;
        // Signed because pos=right is stored as -1. pos=keep is 0, and a part-of-speech letter
        // gives its code, with the closing brace as 20.
        int8_t pos;
        Bytes conditions;
    };
    // For quoted operands m is the length in GBK bytes. For numbers up to 30 it is the value plus
    // one with no operand: 2.len == 1 gives 2 | 2 << 3 = 0x12, and 30 gives m = 31. From 31 on, m
    // is 0 and a little-endian u16 follows. Operator codes depend on the attribute: 0 is in for
    // text but < for numbers. A # inside quotes is text, and an escape yields one byte.
    const Case cases[] = {
        {"pair score=300 kind=1 left=1 rhythm=0 pos=m if 1.pos in \"m\" and 2.pos in \"q\" and 2.len == 1", 0,
         300, 0, 1, 1, 0, kM,
         {0x09, 0x04, kM, 0x0A, 0x04, kQ, 0x12, 0x48}},
        {"triple score=320 rhythm=19 pos=m if 1.first == \"第\"", 1, 320, 0, 1, 1, 19, kM,
         {0x11, 0x42, 0xB5, 0xDA}},
        {"pair score=280 kind=2 left=3 rhythm=2 pos=v if 1.chars in \"左`右\"", 0, 280, 0, 2, 3, 2, kV,
         {0x29, 0x01, 0xD7, 0xF3, 0x60, 0xD3, 0xD2}},
        {"four score=100 shape=15 rhythm=36 pos=s", 2, 100, 15, 1, 1, 36, kS, {}},
        {"pattern score=32767 rhythm=127 pos=right if 7.flags all 0x100", 3, 32767, 0, 0, 0, 127, -1,
         {0x07, 0x16, 0x00, 0x01}},
        {"pair score=0 rhythm=0 pos=keep if 1.place none 30 and 2.lexpair > 31", 0, 0, 0, 1, 1, 0, 0,
         {0xF9, 0x30, 0x02, 0x27, 0x1F, 0x00}},
        {"pair score=5 rhythm=0 pos=} if 3.toneless-len < 0 and 1.lexpos has-any \"v`n\"", 0, 5, 0, 1, 1, 0, 20,
         {0x0B, 0x09, 0x19, 0x75, kV, 0x60, kN}},
        {"pair score=5 rhythm=0 pos=a if 1.last != \"的\" and 2.chars lacks \"个\" and 3.chars not-in \"北\" "
         "and 4.chars has \"五\"",
         0, 5, 0, 1, 1, 0, kA,
         {0x11, 0x53, 0xB5, 0xC4, 0x12, 0x31, 0xB8, 0xF6, 0x13, 0x21, 0xB1, 0xB1, 0x14, 0x11, 0xCE, 0xE5}},
        {"pair score=1 rhythm=0 pos=m if 1.chars == \"#\" # a comment after the rule", 0, 1, 0, 1, 1, 0, kM,
         {0x09, 0x41, '#'}},
        {"pair score=1 rhythm=0 pos=m if 1.chars == \"\\\"\\\\\"", 0, 1, 0, 1, 1, 0, kM, {0x11, 0x41, '"', '\\'}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const irf::MergeRules rules = parseMerge(c.line);
        // The order must match the numbering of Case::list, which is used as an index here.
        const std::vector<irf::MergeRule> *lists[] = {&rules.pair, &rules.triple, &rules.fourSingles,
                                                      &rules.pattern};
        // Looks at all four lists, so a rule filed under the wrong heading, or under two, is
        // noticed.
        for (int l = 0; l < 4; ++l)
            EXPECT_EQ(lists[l]->size(), l == c.list ? 1u : 0u) << l;
        // The size check above does not end the test, and front() on an empty list is undefined,
        // so the case is skipped.
        if (lists[c.list]->size() != 1)
            continue;
        const irf::MergeRule &rule = lists[c.list]->front();
        EXPECT_EQ(rule.score, c.score);
        EXPECT_EQ(rule.shape, c.shape);
        EXPECT_EQ(rule.kind, c.kind);
        EXPECT_EQ(rule.left, c.left);
        EXPECT_EQ(rule.rhythm, c.rhythm);
        EXPECT_EQ(rule.pos, c.pos);
        EXPECT_EQ(rule.conditions, c.conditions);
    }
}

// Operands past 31 bytes take the length byte (m = 0).
TEST(MergeSource, LongOperandsTakeTheirLengthByte)
{
    // m has five bits, so 31 is the longest length it can hold. Sixteen two-byte characters make
    // 32, the first length that needs a byte of its own.
    std::string text;
    for (int i = 0; i < 16; ++i)
        text += "五";  // 32 GBK bytes
    const irf::MergeRules rules = parseMerge("pair score=1 rhythm=0 pos=m if 2.chars has-any \"" + text + "\"");
    ASSERT_EQ(rules.pair.size(), 1u);
    const Bytes &c = rules.pair[0].conditions;
    ASSERT_EQ(c.size(), 3u + 32);
    // Unit 2 with m = 0. The byte after the attribute and operator then holds the length 32, and
    // the text fills c[3] to c[34].
    EXPECT_EQ(c[0], 0x02);
    EXPECT_EQ(c[1], 0x71);
    EXPECT_EQ(c[2], 32);
    EXPECT_EQ(c[3], 0xCE);
    EXPECT_EQ(c[34], 0xE5);

    std::string inlineText;
    for (int i = 0; i < 15; ++i)
        inlineText += "五";
    // 15 * 2 + 1 = 31 bytes, the longest operand without a length byte. The condition is then two
    // bytes plus the text, and its first byte is 2 | 31 << 3 = 0xFA.
    inlineText += "a";  // 31 bytes: still inline
    const irf::MergeRules shortRules = parseMerge("pair score=1 rhythm=0 pos=m if 2.chars has \"" + inlineText + "\"");
    ASSERT_EQ(shortRules.pair.size(), 1u);
    EXPECT_EQ(shortRules.pair[0].conditions.size(), 2u + 31);
    EXPECT_EQ(shortRules.pair[0].conditions[0], 0x02 | 31 << 3);
}

// A source of every list: the bytes are the writer's for the same rules
// built by hand, the lists in the order pair, triple, four, pattern.
TEST(MergeSource, BytesAreTheWritersForHandRules)
{
    std::string error;
    // The lists are mixed on purpose, pattern first and the two pair rules apart. The output has
    // to group them by list while keeping the pair rules in their written order.
    const std::optional<Bytes> bytes = irf::compileMergeSource(
        "# rules\n"
        "pattern score=40 shape=1 rhythm=36 pos=n\n"
        "pair score=300 rhythm=0 pos=m if 1.pos in \"m\"\n"
        "\n"
        "four score=100 kind=3 left=2 rhythm=68 pos=keep\n"
        "pair score=200 kind=2 rhythm=2 pos=right if 2.len == 1   # second pair rule\n"
        "triple score=320 rhythm=19 pos=m\n",
        &error);
    ASSERT_TRUE(bytes.has_value()) << error;
    irf::MergeRules rules;
    // One record is reused, since push_back stores a copy. Fields not assigned again carry over
    // from the rule before.
    irf::MergeRule r;
    r.score = 300;
    r.kind = 1;
    r.left = 1;
    r.rhythm = 0;
    r.pos = kM;
    r.conditions = {0x09, 0x04, kM};
    rules.pair.push_back(r);
    r.score = 200;
    r.kind = 2;
    r.rhythm = 2;
    r.pos = -1;
    r.conditions = {0x12, 0x48};
    rules.pair.push_back(r);
    // Clears the conditions of the second pair rule, which would otherwise be copied into the
    // triple rule. The four rule that follows relies on them still being empty.
    r = irf::MergeRule{};
    r.score = 320;
    r.kind = 1;
    r.left = 1;
    r.rhythm = 19;
    r.pos = kM;
    rules.triple.push_back(r);
    r.score = 100;
    r.kind = 3;
    r.left = 2;
    r.rhythm = 68;
    r.pos = 0;
    rules.fourSingles.push_back(r);
    // Starts afresh so that the kind and left of the four rule do not carry over into the pattern
    // rule.
    r = irf::MergeRule{};
    r.score = 40;
    r.shape = 1;
    r.rhythm = 36;
    r.pos = kN;
    rules.pattern.push_back(r);
    const std::optional<Bytes> expected = irf::writeMergeRules(rules, &error);
    ASSERT_TRUE(expected.has_value()) << error;
    EXPECT_EQ(*bytes, *expected);
    // Header by hand: pair list at 18 (2 rules of 9 and 8 bytes with their
    // length bytes 10 + 9), triple at 37, four at 44, pattern at 51.
    const uint16_t header[9] = {0, 18, 2, 37, 1, 44, 1, 51, 1};
    // The header is nine u16 values: a zero, then the offset and the rule count of each list. That
    // makes 18 bytes, which is why the pair list starts at 18.
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ(u16At(*bytes, 2 * i), header[i]) << i;
    EXPECT_EQ(bytes->size(), 57u);
    // The leading 9 counts the bytes after it: score 300 as 2C 01, shape 0, kind and left sharing
    // the byte 0x11, rhythm 0, the pos code and three condition bytes.
    const Bytes firstRule = {9, 0x2C, 0x01, 0, 0x11, 0, kM, 0x09, 0x04, kM};
    EXPECT_EQ(Bytes(bytes->begin() + 18, bytes->begin() + 28), firstRule);
    // A pattern rule has no kind and left byte, so its fixed part is 5 bytes after the length
    // byte, where the other lists have 6.
    const Bytes patternRule = {5, 40, 0, 1, 36, kN};
    EXPECT_EQ(Bytes(bytes->begin() + 51, bytes->end()), patternRule);
}

TEST(MergeSource, MalformedRulesAreRefusedWithTheirLine)
{
    // 128 two-byte characters make 256 bytes, one more than the length byte of an operand can
    // express.
    std::string tooLong = "pair score=1 rhythm=0 pos=m if 1.chars has \"";
    for (int i = 0; i < 128; ++i)
        tooLong += "五";  // 256 bytes
    tooLong += "\"";
    // Each operand fits by itself, 200 and 60 bytes, but the rule does not: 6 fixed bytes, then 3
    // + 200 and 3 + 60 for the conditions, make 272. A rule's own length byte ends at 255.
    std::string ruleTooLong = "pair score=1 rhythm=0 pos=m if 1.chars has \"";
    for (int i = 0; i < 100; ++i)
        ruleTooLong += "五";
    ruleTooLong += "\" and 2.chars has \"";
    for (int i = 0; i < 30; ++i)
        ruleTooLong += "五";
    ruleTooLong += "\"";
    // Numeric limits are tried one step outside, such as 32768 for score, 0 and 7 for left and 128
    // for rhythm. The text cases tell apart a valid character that GBK cannot encode, a UTF-8
    // sequence cut short, an unclosed quote and an unknown escape. Comment and blank lines count
    // towards the reported line.
    const std::vector<ErrorCase> cases = {
        {"lump score=1 rhythm=0 pos=m", "pair, triple, four or pattern", 1},
        {"# x\n\npair rhythm=0 pos=m", "needs score=", 3},
        {"pair score=1 pos=m", "needs rhythm=", 1},
        {"pair score=1 rhythm=0", "needs pos=", 1},
        {"pair score=32768 rhythm=0 pos=m", "score \"32768\" is not 0..32767", 1},
        {"pair score=-1 rhythm=0 pos=m", "score \"-1\"", 1},
        {"pair score=1 score=2 rhythm=0 pos=m", "score given twice", 1},
        {"pair score=1 rhythm=0 pos=m pos=v", "pos given twice", 1},
        {"pair score=1 shape=16 rhythm=0 pos=m", "shape \"16\"", 1},
        {"pair score=1 left=0 rhythm=0 pos=m", "left \"0\" is not 1..6", 1},
        {"pair score=1 left=7 rhythm=0 pos=m", "left \"7\"", 1},
        {"pair score=1 kind=16 rhythm=0 pos=m", "kind \"16\"", 1},
        {"pair score=1 rhythm=128 pos=m", "rhythm \"128\"", 1},
        {"pattern score=1 kind=1 rhythm=0 pos=m", "a pattern rule has no kind", 1},
        {"pattern score=1 left=1 rhythm=0 pos=m", "a pattern rule has no left", 1},
        {"pair score=1 rhythm=0 pos=x", "pos \"x\"", 1},
        {"pair score=1 rhythm=0 pos=mq", "pos \"mq\"", 1},
        {"pair score=1 rhythm=0 pos=m weight=3", "unknown field \"weight\"", 1},
        {"pair score=1 rhythm=0 pos=m when", "expected NAME=VALUE or if", 1},
        {"pair score=1 rhythm=0 pos=m if", "a condition is", 1},
        {"pair score=1 rhythm=0 pos=m if 1.len ==", "a condition is", 1},
        {"pair score=1 rhythm=0 pos=m if 8.len == 1", "\"8.len\" is not K.ATTRIBUTE with K 1..7", 1},
        {"pair score=1 rhythm=0 pos=m if 0.len == 1", "\"0.len\"", 1},
        {"pair score=1 rhythm=0 pos=m if len == 1", "\"len\"", 1},
        {"pair score=1 rhythm=0 pos=m if 1.size == 1", "unknown attribute \"size\"", 1},
        {"pair score=1 rhythm=0 pos=m if 1.len in 1", "\"in\" is not an operator of len", 1},
        {"pair score=1 rhythm=0 pos=m if 1.chars < \"a\"", "\"<\" is not an operator of chars", 1},
        {"pair score=1 rhythm=0 pos=m if 1.len == 65536", "operand \"65536\" of len", 1},
        {"pair score=1 rhythm=0 pos=m if 1.len == \"1\"", "operand \"1\" of len", 1},
        {"pair score=1 rhythm=0 pos=m if 1.chars in 5", "takes a quoted operand", 1},
        {"pair score=1 rhythm=0 pos=m if 1.chars in \"\"", "an empty operand", 1},
        {"pair score=1 rhythm=0 pos=m if 1.pos in \"mx\"", "\"x\" is no part-of-speech letter", 1},
        {"pair score=1 rhythm=0 pos=m if 1.chars in \"\xF0\x9F\x98\x80\"", "GBK lacks", 1},
        {"pair score=1 rhythm=0 pos=m if 1.chars in \"\xC3\"", "not UTF-8", 1},
        {"pair score=1 rhythm=0 pos=m if 1.chars in \"ab", "closing quote", 1},
        {"pair score=1 rhythm=0 pos=m if 1.chars in \"a\\nb\"", "unknown escape", 1},
        {"pair score=1 rhythm=0 pos=m if 1.len == 1 or 2.len == 1", "expected and", 1},
        {tooLong.c_str(), "operand of 256 bytes", 1},
        {ruleTooLong.c_str(), "the rule takes 272 bytes", 1},
    };
    // Goes through the full compile rather than the parser alone, so the operand and rule size
    // limits are covered whichever step reports them.
    expectErrors(cases, [](const char *text, std::string *error) {
        return irf::compileMergeSource(text, error).has_value();
    });
}

TEST(MergeSource, DataSetRulesCompile)
{
    const std::string text = readDataFile("cn-merge.txt");
    const irf::MergeRules rules = parseMerge(text);
    EXPECT_FALSE(rules.pair.empty());
    // These counts are exact. Adding another triple or four rule to the data file means updating
    // them, and the score comparison below looks at the first triple rule alone.
    EXPECT_EQ(rules.triple.size(), 1u);
    EXPECT_EQ(rules.fourSingles.size(), 1u);
    // The numeral + one-syllable measure word rule, packed as written.
    const Bytes numeralMeasure{0x09, 0x04, kM, 0x0A, 0x04, kQ, 0x12, 0x48};
    // Matches the whole condition string, so adding, dropping or reordering a condition of this
    // rule in the data file makes the search fail.
    const auto found = std::find_if(rules.pair.begin(), rules.pair.end(),
                                    [&](const irf::MergeRule &r) { return r.conditions == numeralMeasure; });
    EXPECT_NE(found, rules.pair.end());
    // The triple (第 + numeral + measure word) outscores every pair rule it
    // can overlap, shape bonus included.
    ASSERT_FALSE(rules.triple.empty());
    // The 5 stands for the shape bonus, and the comparison is strict, so the triple must lead each
    // pair rule by at least 6. A new pair rule in the data file has to stay below that.
    for (const irf::MergeRule &r : rules.pair)
        EXPECT_GT(rules.triple[0].score, r.score + 5);
    std::string error;
    EXPECT_TRUE(irf::compileMergeSource(text, &error).has_value()) << error;
}

}  // namespace
