// The rule section writers: tiny rule packs, polyphone tables, rhythm rule
// trees and merge rule lists whose bytes were worked out by hand from the
// layouts the engine reads (offsets from the section start, records and
// their optional parts, nibble packing), and the records each writer refuses
// because the reader could not read them back (fields too narrow).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/tools/irf/irf_bytes.h"
#include "tools/irf/rules.h"

namespace {

using namespace navi::irf;
using navi::irftest::Bytes;
using navi::irftest::cat;

// ---- Rule pack ----

RuleNode terminalRule(uint8_t token, uint8_t test, uint8_t op, uint8_t priority, Bytes actions)
{
    RuleNode node;
    node.token = token;
    node.test = test;
    node.op = op;
    node.terminal = RuleTerminal{priority, std::move(actions)};
    return node;
}

TEST(IrfRulePack, TwoTreesHaveTheHandWorkedBytes)
{
    // Tree 1: token 0 is Chinese (test 4) -> token 1 equals "AB" (test 8,
    // operator 3), terminal priority 7, program {0x00}.
    // Tree 2: token 0's length (test 13) equals 3 (operator 6), terminal
    // priority 2, program {0x40}.
    RulePack pack;
    RuleNode root1;
    root1.test = 4;
    RuleNode child = terminalRule(1, 8, 3, 7, {0x00});
    child.text = Bytes{'A', 'B'};
    root1.children.push_back(child);
    RuleNode root2 = terminalRule(0, 13, 6, 2, {0x40});
    root2.number = 3;
    pack.roots = {root1, root2};

    std::string error;
    auto bytes = writeRulePack(pack, &error);
    ASSERT_TRUE(bytes) << error;
    const Bytes expected = {
        0x00, 0x00, 0x00, 0x00, 0x02,              // head, two roots
        0x14, 0x08, 0x00, 0x01, 0x13, 0x00,        // 5: root 1, one child at 19
        0x1D, 0x66, 0x00, 0x03, 0x00, 0x02, 0x1E, 0x00,  // 11: root 2, datum 3, priority 2, program at 30
        0x28, 0x36, 0x00, 0x1B, 0x00, 0x07, 0x20, 0x00,  // 19: child, string at 27, priority 7, program at 32
        0x02, 'A', 'B',                            // 27: test string
        0x01, 0x40,                                // 30: root 2's program
        0x01, 0x00,                                // 32: the child's program
    };
    EXPECT_EQ(*bytes, expected);
}

TEST(IrfRulePack, ChildrenOfSiblingsLieInConsecutiveBlocks)
{
    // Two roots with two and one children: the blocks follow breadth first,
    // each block's records consecutive.
    RulePack pack;
    RuleNode a, b;
    a.children = {RuleNode{}, RuleNode{}};
    b.children = {RuleNode{}};
    pack.roots = {a, b};
    auto bytes = writeRulePack(pack, nullptr);
    ASSERT_TRUE(bytes);
    // Roots at 5 and 11 (6 bytes each); a's children at 17 and 20, b's at 23.
    ASSERT_EQ(bytes->size(), 26u);
    EXPECT_EQ((*bytes)[8], 2);
    EXPECT_EQ((*bytes)[9], 17);
    EXPECT_EQ((*bytes)[14], 1);
    EXPECT_EQ((*bytes)[15], 23);
    EXPECT_EQ((*bytes)[17], 0x10);  // selector of a plain record: token 0 + 1, test 0
}

TEST(IrfRulePack, RefusesWhatTheRecordsCannotHold)
{
    struct Row {
        const char *what;
        RulePack pack;
    };
    std::vector<Row> rows;
    auto one = [](RuleNode node) {
        RulePack p;
        p.roots.push_back(std::move(node));
        return p;
    };
    RuleNode n;
    n.token = 15;
    rows.push_back({"token index past the nibble", one(n)});
    n = RuleNode{};
    n.test = 15;
    rows.push_back({"unknown test", one(n)});
    n = RuleNode{};
    n.op = 16;
    rows.push_back({"operator past the nibble", one(n)});
    n = RuleNode{};
    n.text = Bytes{'x'};
    n.number = 1;
    rows.push_back({"string and number", one(n)});
    n = RuleNode{};
    n.text = Bytes(256, 'x');
    rows.push_back({"string past its length byte", one(n)});
    n = terminalRule(0, 0, 0, 1, Bytes(256, 0));
    rows.push_back({"program past its length byte", one(n)});
    n = RuleNode{};
    n.children.resize(256);
    rows.push_back({"256 children", one(n)});
    RulePack many;
    many.roots.resize(256);
    rows.push_back({"256 roots", many});
    // 260 strings of 255 bytes: the later ones start past 0xFFFF.
    n = RuleNode{};
    for (int i = 0; i < 260; ++i) {
        RuleNode c;
        c.text = Bytes(255, 'y');
        n.children.push_back(c);
    }
    n.children.resize(255);
    RulePack far = one(n);
    far.roots.push_back(n);
    rows.push_back({"string offset past 16 bits", far});
    for (const Row &row : rows) {
        std::string error;
        EXPECT_FALSE(writeRulePack(row.pack, &error)) << row.what;
        EXPECT_FALSE(error.empty()) << row.what;
    }
}

// ---- Polyphones ----

TEST(IrfPolyphones, OneAndTwoCharacterKeysHaveTheHandWorkedBytes)
{
    PolyRules rules;
    rules.voteClasses = "nv";
    PolyBlock two;
    two.key = {0xB5A5, 0xCEBB};
    two.firstCandidates = {0x0111};
    two.secondCandidates = {0x0222, 0x0333};
    two.rules.push_back(PolyRule{{}, 5, 0, 0, 1});
    PolyBlock one;
    one.key = {0xB5A5};
    one.firstCandidates = {0x0123, 0x0456};
    PolyCondition c;
    c.kind = 2;
    c.start = 1;
    c.length = 1;
    c.letters = "n";
    one.rules.push_back(PolyRule{{c}, 100, 1, 1, 0});
    rules.blocks = {two, one};  // the writer orders one-character keys first

    std::string error;
    auto bytes = writePolyphones(rules, &error);
    ASSERT_TRUE(bytes) << error;
    const Bytes expected = {
        0x01, 0x0D, 0x00, 0x0F, 0x00,  // one-character keys: 1, keys at 13, offsets at 15
        0x01, 0x13, 0x00, 0x17, 0x00,  // two-character keys: 1, keys at 19, offsets at 23
        0x02, 0x1B, 0x00,              // two vote classes at 27
        0xB5, 0xA5,                    // 13
        0x1D, 0x00, 0x2D, 0x00,        // 15: block 29..45
        0xB5, 0xA5, 0xCE, 0xBB,        // 19
        0x2D, 0x00, 0x3A, 0x00,        // 23: block 45..58
        'n', 'v',                      // 27
        // 29: two candidates; rule: kind 2, window 1 +1, letters "n", end,
        // weight 100, vote 1, candidate 1.
        0x02, 0x23, 0x01, 0x56, 0x04,
        0x0A, 0x02, 0x01, 0x01, 0x01, 'n', 0x09, 0x64, 0x00, 0x01, 0x01,
        // 45: one and two candidates; rule without conditions, weight 5,
        // vote 0, candidates 0 and 1.
        0x21, 0x11, 0x01, 0x22, 0x02, 0x33, 0x03,
        0x05, 0x09, 0x05, 0x00, 0x00, 0x10,
    };
    EXPECT_EQ(*bytes, expected);
}

TEST(IrfPolyphones, OperandsKeysAndOrder)
{
    // Word and character operands, and keys sorted by their bytes.
    PolyRules rules;
    PolyBlock b1, b2;
    b1.key = {0xC0A1};
    b2.key = {0xB0A1};
    b1.firstCandidates = b2.firstCandidates = {1};
    PolyCondition words, chars;
    words.kind = 4;
    words.start = 51;
    words.length = -2;
    words.words = {"\xB0\xA1", "x"};
    chars.kind = 7;
    chars.characters = {0xB0A2};
    b1.rules.push_back(PolyRule{{words, chars}, 1, 0, 0, 0});
    rules.blocks = {b1, b2};
    auto bytes = writePolyphones(rules, nullptr);
    ASSERT_TRUE(bytes);
    // Keys at 13: B0 A1 before C0 A1; offsets at 17: 25, 28, 52 (3 + 3 + 21
    // bytes of blocks); the empty two-character list's one offset: 52.
    const Bytes head = {0x02, 0x0D, 0x00, 0x11, 0x00, 0x00, 0x17, 0x00, 0x17, 0x00, 0x00, 0x19, 0x00,
                        0xB0, 0xA1, 0xC0, 0xA1, 0x19, 0x00, 0x1C, 0x00, 0x34, 0x00, 0x34, 0x00};
    ASSERT_GE(bytes->size(), head.size());
    EXPECT_EQ(Bytes(bytes->begin(), bytes->begin() + static_cast<long>(head.size())), head);
    const Bytes tail = {0x01, 0x01, 0x00,  // b2's block (at 25)
                        0x01, 0x01, 0x00,  // b1's block (at 28): one candidate, code 1
                        0x14,              // rule length 20
                        0x04, 0x33, 0xFE, 0x05, 0x02, 0xB0, 0xA1, 0x01, 'x',
                        0x07, 0x00, 0x00, 0x02, 0xB0, 0xA2,
                        0x09, 0x01, 0x00, 0x00, 0x00};
    EXPECT_EQ(Bytes(bytes->begin() + 25, bytes->end()), tail);
}

TEST(IrfPolyphones, RefusesWhatTheReaderCouldNotUse)
{
    auto base = [] {
        PolyRules r;
        PolyBlock b;
        b.key = {0xB0A1, 0xB0A2};
        b.firstCandidates = {1, 2};
        b.secondCandidates = {3};
        b.rules.push_back(PolyRule{{}, 1, 0, 1, 0});
        r.blocks.push_back(b);
        r.voteClasses = "n";
        return r;
    };
    ASSERT_TRUE(writePolyphones(base(), nullptr));
    struct Row {
        const char *what;
        void (*change)(PolyRules &);
    };
    const Row rows[] = {
        {"first candidate past the list", [](PolyRules &r) { r.blocks[0].rules[0].first = 2; }},
        {"second candidate past the list", [](PolyRules &r) { r.blocks[0].rules[0].second = 1; }},
        {"vote past the classes", [](PolyRules &r) { r.blocks[0].rules[0].vote = 1; }},
        {"seven candidates", [](PolyRules &r) { r.blocks[0].firstCandidates.assign(7, 1); }},
        {"no candidate", [](PolyRules &r) { r.blocks[0].firstCandidates.clear(); }},
        {"key of three characters", [](PolyRules &r) { r.blocks[0].key.push_back(0xB0A3); }},
        {"key listed twice", [](PolyRules &r) { r.blocks.push_back(r.blocks[0]); }},
        {"one-character key with second candidates", [](PolyRules &r) { r.blocks[0].key.pop_back(); }},
        {"condition kind 8",
         [](PolyRules &r) { r.blocks[0].rules[0].conditions.push_back(PolyCondition{8, 0, 0, {}, {}, {}}); }},
        {"letters on a word test",
         [](PolyRules &r) { r.blocks[0].rules[0].conditions.push_back(PolyCondition{4, 0, 0, "n", {}, {}}); }},
        {"rule past 255 bytes", [](PolyRules &r) {
             r.blocks[0].rules[0].conditions.push_back(PolyCondition{2, 0, 0, std::string(250, 'n'), {}, {}});
         }},
        {"17 vote classes", [](PolyRules &r) { r.voteClasses = std::string(17, 'n'); }},
        {"blocks past 0xFFFF", [](PolyRules &r) {
             PolyRule big{{PolyCondition{2, 0, 0, std::string(240, 'n'), {}, {}}}, 1, 0, 0, 0};
             r.blocks[0].rules.assign(300, big);
         }},
    };
    for (const Row &row : rows) {
        PolyRules r = base();
        row.change(r);
        std::string error;
        EXPECT_FALSE(writePolyphones(r, &error)) << row.what;
        EXPECT_FALSE(error.empty()) << row.what;
    }
}

// ---- Rhythm rules ----

TEST(IrfRhythmRules, TreeHasTheHandWorkedBytes)
{
    RhythmNode child{'n', RhythmScore{178, 20, 1, 2}, {}};
    RhythmNode r1{'q', std::nullopt, {child}};
    RhythmNode r2{'r', std::nullopt, {}};
    std::string error;
    auto bytes = writeRhythmRules({r1, r2}, &error);
    ASSERT_TRUE(bytes) << error;
    const Bytes expected = {
        0x00, 0x00, 0x02, 0x00,  // two roots
        0x71, 0x01, 0x0C, 0x00,  // 4: "q", one child, block at 12
        0x72, 0x00, 0x00, 0x00,  // 8: "r", nothing below
        0x6E, 0x00, 0x10, 0x80,  // 12: "n", score word at 16
        0xB2, 0x00, 0x14, 0x21,  // 16: threshold 178, tag 20, word 1, 2 words
    };
    EXPECT_EQ(*bytes, expected);
}

TEST(IrfRhythmRules, ScoreWordLeadsTheChildren)
{
    RhythmNode leaf{'s', std::nullopt, {}};
    RhythmNode mid{'x', RhythmScore{0x1234, 1, 2, 3}, {leaf, leaf}};
    auto bytes = writeRhythmRules({mid}, nullptr);
    ASSERT_TRUE(bytes);
    const Bytes expected = {0x00, 0x00, 0x01, 0x00, 'x', 0x02, 0x08, 0x80,
                            0x34, 0x12, 0x01, 0x32, 's', 0, 0, 0, 's', 0, 0, 0};
    EXPECT_EQ(*bytes, expected);
}

TEST(IrfRhythmRules, RefusesNarrowFields)
{
    RhythmNode wide{'a', std::nullopt, std::vector<RhythmNode>(128)};
    RhythmNode word{'a', RhythmScore{0, 0, 16, 0}, {}};
    RhythmNode count{'a', RhythmScore{0, 0, 0, 16}, {}};
    // 9,000 roots with a child each: the first block starts at 36,004,
    // past the 15-bit offset.
    std::vector<RhythmNode> far(9000, RhythmNode{'a', std::nullopt, {RhythmNode{}}});
    for (const auto &roots : {std::vector<RhythmNode>{wide}, std::vector<RhythmNode>{word},
                              std::vector<RhythmNode>{count}, far}) {
        std::string error;
        EXPECT_FALSE(writeRhythmRules(roots, &error));
        EXPECT_FALSE(error.empty());
    }
}

// ---- Merge rules ----

TEST(IrfMergeRules, ListsHaveTheHandWorkedBytes)
{
    MergeRules rules;
    rules.pair.push_back(MergeRule{0x0150, 0x03, 1, 2, 36, -1, {0x11, 0x34, 0xAA}});
    rules.pattern.push_back(MergeRule{7, 0, 0, 0, 2, 13, {}});
    std::string error;
    auto bytes = writeMergeRules(rules, &error);
    ASSERT_TRUE(bytes) << error;
    const Bytes expected = cat({
        {0x00, 0x00, 0x12, 0x00, 0x01, 0x00, 0x1C, 0x00, 0x00, 0x00, 0x1C, 0x00, 0x00, 0x00, 0x1C, 0x00, 0x01, 0x00},
        {0x09, 0x50, 0x01, 0x03, 0x21, 0x24, 0xFF, 0x11, 0x34, 0xAA},  // 18: pair rule
        {0x05, 0x07, 0x00, 0x00, 0x02, 0x0D},                          // 28: pattern rule
    });
    EXPECT_EQ(*bytes, expected);
}

TEST(IrfMergeRules, RefusesNarrowFields)
{
    struct Row {
        const char *what;
        MergeRules rules;
    };
    std::vector<Row> rows(4);
    rows[0].what = "merge kind past the nibble";
    rows[0].rules.pair.push_back(MergeRule{0, 0, 16, 0, 0, 0, {}});
    rows[1].what = "pattern rule with a target";
    rows[1].rules.pattern.push_back(MergeRule{0, 0, 1, 0, 0, 0, {}});
    rows[2].what = "rule past its length byte";
    rows[2].rules.triple.push_back(MergeRule{0, 0, 0, 0, 0, 0, Bytes(250, 1)});
    rows[3].what = "list offset past 16 bits";
    rows[3].rules.pair.assign(300, MergeRule{0, 0, 0, 0, 0, 0, Bytes(240, 1)});
    rows[3].rules.pattern.push_back(MergeRule{});
    for (const Row &row : rows) {
        std::string error;
        EXPECT_FALSE(writeMergeRules(row.rules, &error)) << row.what;
        EXPECT_FALSE(error.empty()) << row.what;
    }
}

// ---- Merge conditions ----

MergeCondition textCondition(uint8_t unit, uint8_t attribute, uint8_t op, Bytes text)
{
    MergeCondition c;
    c.unit = unit;
    c.attribute = attribute;
    c.op = op;
    c.text = std::move(text);
    return c;
}

MergeCondition valueCondition(uint8_t unit, uint8_t attribute, uint8_t op, uint16_t value)
{
    MergeCondition c;
    c.unit = unit;
    c.attribute = attribute;
    c.op = op;
    c.value = value;
    return c;
}

TEST(IrfMergeConditions, PackShortAndLongFormsByHand)
{
    struct Row {
        const char *what;
        MergeCondition condition;
        Bytes expected;
    };
    const Bytes a31(31, 0x41), a32(32, 0x42), a255(255, 0x43);
    const std::vector<Row> rows = {
        {"two-byte text inline", textCondition(2, 1, 4, {0xC4, 0xE3}), {0x12, 0x41, 0xC4, 0xE3}},
        {"31 bytes still inline", textCondition(1, 5, 7, a31), cat({{0xF9, 0x75}, a31})},
        {"32 bytes take a length byte", textCondition(7, 3, 0, a32), cat({{0x07, 0x03, 0x20}, a32})},
        {"255 bytes, the longest", textCondition(1, 2, 5, a255), cat({{0x01, 0x52, 0xFF}, a255})},
        {"value 0 in m", valueCondition(1, 0, 4, 0), {0x09, 0x40}},
        {"value 30, the last in m", valueCondition(3, 8, 2, 30), {0xFB, 0x28}},
        {"value 31 takes a u16", valueCondition(4, 6, 1, 31), {0x04, 0x16, 0x1F, 0x00}},
        {"value 0x1234 little-endian", valueCondition(5, 9, 3, 0x1234), {0x05, 0x39, 0x34, 0x12}},
        {"lexicon pair, integer family", valueCondition(6, 7, 0, 1), {0x16, 0x07}},
    };
    for (const Row &row : rows) {
        std::string error;
        auto bytes = encodeMergeConditions({row.condition}, &error);
        ASSERT_TRUE(bytes) << row.what << ": " << error;
        EXPECT_EQ(*bytes, row.expected) << row.what;
    }
    // Several conditions: packed one after another in the given order.
    std::string error;
    auto both = encodeMergeConditions({valueCondition(1, 0, 4, 0), textCondition(2, 1, 4, {0xC4, 0xE3})}, &error);
    ASSERT_TRUE(both) << error;
    EXPECT_EQ(*both, (Bytes{0x09, 0x40, 0x12, 0x41, 0xC4, 0xE3}));
    auto none = encodeMergeConditions({}, &error);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST(IrfMergeConditions, RefusesWhatTheReaderRefuses)
{
    struct Row {
        const char *what;
        MergeCondition condition;
    };
    const std::vector<Row> rows = {
        {"window unit 0", valueCondition(0, 8, 0, 1)},
        {"window unit 8", valueCondition(8, 8, 0, 1)},
        {"attribute 10", valueCondition(1, 10, 0, 1)},
        {"string operator 6", textCondition(1, 1, 6, {0x41})},
        {"string operator 8", textCondition(1, 4, 8, {0x41})},
        {"integer operator 5", valueCondition(1, 8, 5, 1)},
        {"integer operator 7", valueCondition(1, 0, 7, 1)},
        {"empty operand", textCondition(1, 2, 4, {})},
        {"operand of 256 bytes", textCondition(1, 1, 1, Bytes(256, 0x41))},
    };
    for (const Row &row : rows) {
        std::string error;
        // A good condition first: one bad condition refuses the whole list.
        EXPECT_FALSE(encodeMergeConditions({valueCondition(1, 0, 4, 0), row.condition}, &error)) << row.what;
        EXPECT_FALSE(error.empty()) << row.what;
    }
}

}  // namespace
