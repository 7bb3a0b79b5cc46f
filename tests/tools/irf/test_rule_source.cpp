// The rule pack's text form (tools/irf/rulesrc.h): what each statement
// becomes, the tree the indentation builds, the errors with their line, and
// the data set's source against the hand-built minimal pack.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/irf/minrules.h"
#include "tools/irf/rules.h"
#include "tools/irf/rulesrc.h"

namespace irf = navi::irf;

namespace {

using Bytes = std::vector<uint8_t>;

// Callers get the pack by value even when parsing fails: EXPECT_TRUE only records the failure with
// the parser's message, and an empty pack comes back. A test must therefore assert the size of
// roots before indexing it, which also ends the test when the parse failed.
irf::RulePack parse(const std::string &text)
{
    std::string error;
    std::optional<irf::RulePack> pack = irf::parseRuleSource(text, &error);
    EXPECT_TRUE(pack.has_value()) << error;
    return pack ? *pack : irf::RulePack{};
}

// The data set's source compiles, and its first five roots are the
// minimal pack's: one default per token type, priority 1, feeding token 0.
TEST(RuleSource, DataSetSourceStartsWithTheDefaultsOfTheMinimalPack)
{
    // Binary mode hands the parser the file's bytes unchanged, line endings included.
    // NAVI_SOURCE_DIR makes the path independent of the directory the test runs in.
    std::ifstream in(std::string(NAVI_SOURCE_DIR) + "/data/speech/rules-mode0.txt", std::ios::binary);
    ASSERT_TRUE(in.good());
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    const std::optional<irf::RulePack> pack = irf::parseRuleSource(text.str(), &error);
    ASSERT_TRUE(pack.has_value()) << error;
    // Parsing alone doesn't prove that a pack fits the binary section; the writer has limits of
    // its own, as LimitsOfTheSection shows.
    EXPECT_TRUE(irf::writeRulePack(*pack, &error).has_value()) << error;
    const irf::RulePack minimal = irf::minimalRulePack();
    // The data set may add roots after the defaults, so only a lower bound holds. It has to be an
    // ASSERT because the loop indexes pack->roots up to minimal.roots.size().
    ASSERT_GE(pack->roots.size(), minimal.roots.size());
    for (size_t i = 0; i < minimal.roots.size(); ++i) {
        SCOPED_TRACE(i);
        const irf::RuleNode &got = pack->roots[i], &want = minimal.roots[i];
        EXPECT_EQ(got.token, want.token);
        EXPECT_EQ(got.test, want.test);
        // A default must match on token type alone, so neither kind of datum may be present.
        EXPECT_FALSE(got.text.has_value() || got.number.has_value());
        ASSERT_TRUE(got.terminal.has_value());
        EXPECT_EQ(got.terminal->priority, want.terminal->priority);
        EXPECT_EQ(got.terminal->actions, want.terminal->actions);
    }
}

TEST(RuleSource, StatementsBecomeTheirRecords)
{
    // One source line and the single root it must yield. The sentinels stay clear of real values:
    // 0 is a valid number datum, hence -1, while priority 0 is refused by the parser and can stand
    // for "not terminal".
    struct Case {
        const char *line;
        uint8_t token, test, op;
        Bytes text;          // empty: no string datum
        int number;          // -1: no number datum
        int priority;        // 0: not terminal
        Bytes actions;
    };
    // An action byte holds its kind in the high nibble and an argument in the low one: digits(3)
    // is 0x43, minutes(7) is 0xC7. For text the low nibble is a count, of two-byte characters in
    // cntext and symtext (0x11, then C1 BD) but of bytes in entext (0x32, then "km"). pack(0, 2,
    // 4) puts its count there, 0x73, and the indices follow; cnfeed(15, 200) gives 0xBF, then 200.
    // The default == is operator 3 for strings but 6 for numbers, whereas != is 8 for both.
    const Case cases[] = {
        {"t0 any", 0, 0, 0, {}, -1, 0, {}},
        {"t14 month => prio 255 do table", 14, 6, 0, {}, -1, 255, {0xA0}},
        {"t1 unit => prio 3 do value(0) table", 1, 7, 0, {}, -1, 3, {0x60, 0xA0}},
        // String tests: == by default; Chinese text stored as GBK.
        {"t0 text \"米\"", 0, 8, 3, {0xC3, 0xD7}, -1, 0, {}},
        {"t0 text != \"km\"", 0, 8, 8, {'k', 'm'}, -1, 0, {}},
        {"t2 prefix in \"G\"", 2, 9, 1, {'G'}, -1, 0, {}},
        {"t0 upper has \"KM\"", 0, 10, 2, {'K', 'M'}, -1, 0, {}},
        {"t0 text any-of \"个`条\"", 0, 8, 7, {0xB8, 0xF6, '`', 0xCC, 0xF5}, -1, 0, {}},
        {"t0 text none-of \"a`b\"", 0, 8, 15, {'a', '`', 'b'}, -1, 0, {}},
        {"t0 text op(12) \"x\"", 0, 8, 12, {'x'}, -1, 0, {}},
        // head and tail store the byte count first.
        {"t1 head \"年\"", 1, 11, 3, {2, 0xC4, 0xEA}, -1, 0, {}},
        {"t1 tail == \"ab\"", 1, 12, 3, {2, 'a', 'b'}, -1, 0, {}},
        // A byte count of its own: the token's first 2 bytes against a list.
        {"t1 head(2) any-of \"个`条\"", 1, 11, 7, {2, 0xB8, 0xF6, '`', 0xCC, 0xF5}, -1, 0, {}},
        {"t0 tail(4) \"a\"", 0, 12, 3, {4, 'a'}, -1, 0, {}},
        // Escapes: a raw byte passes unconverted; quote, backslash, "#".
        {"t0 text \"\\xA3\\xAC\"", 0, 8, 3, {0xA3, 0xAC}, -1, 0, {}},
        {"t0 text \"a\\\"b\\\\#\"  # comment", 0, 8, 3, {'a', '"', 'b', '\\', '#'}, -1, 0, {}},
        // Number tests: == by default.
        {"t3 length 7", 3, 13, 6, {}, 7, 0, {}},
        {"t0 value < 65535", 0, 14, 4, {}, 65535, 0, {}},
        {"t0 value > 0", 0, 14, 5, {}, 0, 0, {}},
        {"t0 value != 10 => prio 2 do digits(0)", 0, 14, 8, {}, 10, 2, {0x40}},
        // Every action.
        {"t0 any => prio 9 do cn(1) en(2) digits(3) code(4) value(5) sym(6) minutes(7)", 0, 0, 0, {}, -1, 9,
         {0x01, 0x22, 0x43, 0x54, 0x65, 0x86, 0xC7}},
        {"t0 any => prio 1 do cntext(\"两\") entext(\"km\") symtext(\"，\")", 0, 0, 0, {}, -1, 1,
         {0x11, 0xC1, 0xBD, 0x32, 'k', 'm', 0x91, 0xA3, 0xAC}},
        {"t0 any => prio 1 do pack(0, 2, 4), cnfeed(15, 200)", 0, 0, 0, {}, -1, 1, {0x73, 0, 2, 4, 0xBF, 200}},
        {"t0 any => prio 1 do", 0, 0, 0, {}, -1, 1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const irf::RulePack pack = parse(c.line);
        // Guards roots[0] below. Since ASSERT leaves the whole test, the cases after a failing one
        // don't run.
        ASSERT_EQ(pack.roots.size(), 1u);
        const irf::RuleNode &node = pack.roots[0];
        EXPECT_EQ(node.token, c.token);
        EXPECT_EQ(node.test, c.test);
        EXPECT_EQ(node.op, c.op);
        EXPECT_EQ(node.text.has_value(), !c.text.empty());
        // The presence check above is an EXPECT and doesn't stop the test, so the optional is
        // tested again before it is read. The number and terminal checks do the same.
        if (node.text) {
            EXPECT_EQ(*node.text, c.text);
        }
        // Presence is compared apart from the value so that "value > 0" must store a datum of 0
        // rather than none.
        EXPECT_EQ(node.number.has_value(), c.number >= 0);
        if (node.number) {
            EXPECT_EQ(*node.number, c.number);
        }
        // A rule with an empty action list, as in the last case, is still terminal: the priority
        // decides, not the actions.
        EXPECT_EQ(node.terminal.has_value(), c.priority > 0);
        if (node.terminal) {
            EXPECT_EQ(node.terminal->priority, c.priority);
            EXPECT_EQ(node.terminal->actions, c.actions);
        }
        EXPECT_TRUE(node.children.empty());
    }
}

TEST(RuleSource, IndentationBuildsTheTree)
{
    // Depth comes from comparing indents, not from a fixed step. The indents run 0, 4, 8, 10, 4,
    // 0, 2: t3 at 10 hangs under t2 at 8 despite the blank line between them, t1 at 4 returns to
    // the level of the first t1, and the last line needs only 2 to become a child of the second
    // root.
    const irf::RulePack pack = parse(
        "# roads: a letter, then digits\n"
        "t0 letters\n"
        "    t1 digits => prio 5 do en(0) digits(1)\n"
        "        t2 symbol\n"
        "\n"
        "          t3 any => prio 6 do sym(2)\n"
        "    t1 number\n"
        "t0 chinese => prio 1 do cn(0)\r\n"
        "  t1 any\n");
    ASSERT_EQ(pack.roots.size(), 2u);
    const irf::RuleNode &letters = pack.roots[0];
    EXPECT_EQ(letters.test, 3);
    EXPECT_FALSE(letters.terminal.has_value());
    ASSERT_EQ(letters.children.size(), 2u);
    const irf::RuleNode &digits = letters.children[0];
    EXPECT_EQ(digits.token, 1);
    EXPECT_EQ(digits.test, 1);
    ASSERT_EQ(digits.children.size(), 1u);
    ASSERT_EQ(digits.children[0].children.size(), 1u);
    EXPECT_EQ(digits.children[0].children[0].token, 3);
    EXPECT_EQ(letters.children[1].test, 5);
    EXPECT_TRUE(letters.children[1].children.empty());
    ASSERT_EQ(pack.roots[1].children.size(), 1u);
    // This root's line ends in CRLF, and the carriage return must not disturb its action list. The
    // expected value is one byte of zero, cn with argument 0, not an empty list.
    EXPECT_EQ(pack.roots[1].terminal->actions, Bytes{0x00});

    // The tree goes through the writer.
    std::string error;
    EXPECT_TRUE(irf::writeRulePack(pack, &error).has_value()) << error;
}

TEST(RuleSource, ErrorsNameTheirLine)
{
    // A line of 0 marks errors that belong to no single line, so only the fragment is checked for
    // them.
    struct Case {
        std::string text;
        int line;
        const char *fragment;
    };
    // Limits are tested just past their edge: cn(16) no longer fits the action byte's low nibble,
    // and the long pack list has 16 entries. As == may be left out, a stray word such as x7 is
    // reported as an unknown operator, not as a bad number. In the indentation case the third line
    // sits at 2, between the open levels 0 and 4, so it matches neither.
    const Case cases[] = {
        {"", 0, "no rule"},
        {"# only a comment\n\n", 0, "no rule"},
        {"x0 any\n", 1, "t<token index>"},
        {"t15 any\n", 1, "above 14"},
        {"t0x any\n", 1, "bad token index"},
        {"t0 any\nt1 colour\n", 2, "unknown test \"colour\""},
        {"t0 text \"a\n", 1, "closing quote"},
        {"t0 text\n", 1, "expected"},
        {"t0 text like \"a\"\n", 1, "unknown operator \"like\""},
        {"t0 text < \"a\"\n", 1, "unknown operator \"<\""},
        {"t0 length in 3\n", 1, "unknown operator \"in\""},
        {"t0 length >= 7\n", 1, "unknown operator \">=\""},
        {"t0 text op(16) \"a\"\n", 1, "operator 16 above 15"},
        {"t0 value 65536\n", 1, "above 65535"},
        {"t0 value x7\n", 1, "unknown operator \"x7\""},
        {"t0 text \"\\q\"\n", 1, "unknown escape"},
        {"t0 text \"\xE2\x82\xAC\xF0\x9F\x98\x80\"\n", 1, "GBK lacks"},
        {"t0 text \"\xFF\"\n", 1, "not UTF-8"},
        {"t0 head \"\"\n", 1, "head and tail"},
        {"t0 head(0) \"a\"\n", 1, "head and tail"},
        {"t0 tail(255) \"a\"\n", 1, "above 254"},
        {"t0 head(2 \"a\"\n", 1, "expected )"},
        {"t0 text(2) \"a\"\n", 1, "only head and tail"},
        {"t0 any prio 1\n", 1, "expected =>"},
        {"t0 any => 1 do cn(0)\n", 1, "prio"},
        {"t0 any => prio 0 do cn(0)\n", 1, "priority 0"},
        {"t0 any => prio 256 do cn(0)\n", 1, "above 255"},
        {"t0 any => prio 1 cn(0)\n", 1, "expected do"},
        {"t0 any => prio 1 do speak(0)\n", 1, "unknown action \"speak\""},
        {"t0 any => prio 1 do cn(16)\n", 1, "above 15"},
        {"t0 any => prio 1 do cn 0\n", 1, "expected ("},
        {"t0 any => prio 1 do cn(0\n", 1, "expected )"},
        {"t0 any => prio 1 do cntext(\"a\")\n", 1, "two-byte"},
        {"t0 any => prio 1 do symtext(\"abc\")\n", 1, "exactly two bytes"},
        {"t0 any => prio 1 do pack(0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,0)\n", 1, "at most 15"},
        {"t0 any => prio 1 do pack(15)\n", 1, "above 14"},
        {"t0 any => prio 1 do cnfeed(1)\n", 1, "byte count"},
        {"  t0 any\n", 1, "column 1"},
        {"t0 any\n    t1 any\n  t1 any\n", 3, "indentation matches no rule"},
        {"t0 any\n\tt1 any\n", 2, "tabs"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Fresh for each case, so a message left from an earlier one can't satisfy the checks.
        std::string error;
        EXPECT_FALSE(irf::parseRuleSource(c.text, &error).has_value());
        if (c.line > 0) {
            EXPECT_EQ(error.rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << error;
        }
        EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
    }
}

TEST(RuleSource, LimitsOfTheSection)
{
    // At most 255 rules under one parent, roots included: refused at the
    // line of the 256th.
    std::string text, error;
    for (int i = 0; i < 256; ++i)
        text += "t0 any\n";
    EXPECT_FALSE(irf::parseRuleSource(text, &error).has_value());
    EXPECT_EQ(error.rfind("line 256: ", 0), 0u) << error;
    text = "t0 any\n";
    for (int i = 0; i < 256; ++i)
        text += " t1 any\n";
    EXPECT_FALSE(irf::parseRuleSource(text, &error).has_value());
    EXPECT_EQ(error.rfind("line 257: ", 0), 0u) << error;

    // Strings past the section's 16-bit offsets parse, and the writer
    // refuses the pack.
    text.clear();
    const std::string long250(250, 'a');
    // Two roots of 200 children, each with 250 bytes of text, make 100,000 bytes, past the 65,535
    // that 16 bits can address. Splitting them over two parents keeps each below the 255-rule
    // limit, which would otherwise fail the parse first.
    for (int root = 0; root < 2; ++root) {
        text += "t0 any\n";
        for (int i = 0; i < 200; ++i)
            text += " t1 text \"" + long250 + "\"\n";
    }
    EXPECT_TRUE(irf::parseRuleSource(text, &error).has_value()) << error;
    // Cleared so that the last check proves compileRuleSource itself set a message. The same text
    // has just parsed, so the refusal must come from the writing step.
    error.clear();
    EXPECT_FALSE(irf::compileRuleSource(text, &error).has_value());
    EXPECT_FALSE(error.empty());
}

}  // namespace
