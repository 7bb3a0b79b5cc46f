// The rule-condition operators: every string operator on Chinese and ASCII
// operands, the piece operator's marks, the byte search's pattern limit, and
// every integer operator, each case's answer worked out by hand; plus a
// random sweep of the containment operators against std::search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "speech/engine/data/sy_layouts.h"
#include "speech/engine/frame/sy_cond.h"

namespace {

// Operands go in as byte counts, not characters, and keep their order; the operator alone decides
// which one is the pattern. An empty std::string still gives a non-null pointer here, so the null
// cases have to call syCond_String directly.
int32_t str(uint32_t op, const std::string &a, const std::string &b)
{
    return syCond_String(op, reinterpret_cast<const uint8_t *>(a.data()), static_cast<uint32_t>(a.size()),
                         reinterpret_cast<const uint8_t *>(b.data()), static_cast<uint32_t>(b.size()));
}

TEST(SyCond, StringOperatorsAsTheRulesReadThem)
{
    // Results are compared exactly, so a true operator must return 1, not just something non-zero.
    // The 0xFF row uses two empty strings, which equality accepts, to show that an unknown
    // operator doesn't fall through to a comparison.
    const struct {
        const char *name;
        uint32_t op;
        std::string a, b;
        int32_t holds;
    } cases[] = {
        {"b_has_a", SY_COND_STR_B_HAS_A, "米", "前方500米", 1},
        {"b_has_a_not", SY_COND_STR_B_HAS_A, "公里", "前方500米", 0},
        {"b_has_a_longer_a", SY_COND_STR_B_HAS_A, "前方500米右转", "前方", 0},
        {"a_has_b", SY_COND_STR_A_HAS_B, "右转弯", "转", 1},
        {"a_has_b_not", SY_COND_STR_A_HAS_B, "右转弯", "左", 0},
        {"b_lacks_a", SY_COND_STR_B_LACKS_A, "左", "右转弯", 1},
        {"b_lacks_a_not", SY_COND_STR_B_LACKS_A, "转", "右转弯", 0},
        {"a_lacks_b", SY_COND_STR_A_LACKS_B, "右转弯", "左", 1},
        {"a_lacks_b_not", SY_COND_STR_A_LACKS_B, "右转弯", "弯", 0},
        {"equal", SY_COND_STR_EQUAL, "调头", "调头", 1},
        {"equal_prefix", SY_COND_STR_EQUAL, "调头", "调", 0},
        {"equal_both_empty", SY_COND_STR_EQUAL, "", "", 1},
        {"differ", SY_COND_STR_DIFFER, "调头", "掉头", 1},
        {"differ_not", SY_COND_STR_DIFFER, "n", "n", 0},
        {"none_never", SY_COND_STR_NONE, "a", "a", 0},
        {"unknown_never", 8, "a", "a", 0},
        {"unknown_high_never", 0xFF, "", "", 0},
        // Pieces: any one of them inside a.
        {"piece_second", SY_COND_STR_A_HAS_PIECE, "到达目的地", "途经点`目的地", 1},
        {"piece_first", SY_COND_STR_A_HAS_PIECE, "途经点1", "途经点`目的地", 1},
        {"piece_none", SY_COND_STR_A_HAS_PIECE, "收费站", "途经点`目的地", 0},
        {"piece_single", SY_COND_STR_A_HAS_PIECE, "ab", "b", 1},
        // Empty pieces (leading, doubled, trailing marks) match nothing.
        {"piece_empty_ones", SY_COND_STR_A_HAS_PIECE, "xyz", "``y`", 1},
        {"piece_only_marks", SY_COND_STR_A_HAS_PIECE, "xyz", "```", 0},
        {"piece_mark_not_text", SY_COND_STR_A_HAS_PIECE, "a`b", "c`d", 0},
        // An empty pattern is never contained, so its negations hold.
        {"empty_a_in_b", SY_COND_STR_B_HAS_A, "", "abc", 0},
        {"empty_a_lacked", SY_COND_STR_B_LACKS_A, "", "abc", 1},
        {"empty_b_in_a", SY_COND_STR_A_HAS_B, "abc", "", 0},
    };
    // EXPECT_EQ carries on after a mismatch, so one run reports every failing row, each under its
    // traced name.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(str(c.op, c.a, c.b), c.holds);
    }
}

TEST(SyCond, ContainmentStopsAtTheSearchPatternLimit)
{
    // With 600 equal letters, a run of 256 or 257 really does occur at offset 0, so only the
    // length limit can turn the answer to 0.
    const std::string text(600, 'x');
    EXPECT_EQ(str(SY_COND_STR_A_HAS_B, text, std::string(256, 'x')), 1);
    EXPECT_EQ(str(SY_COND_STR_A_HAS_B, text, std::string(257, 'x')), 0);
    // The negated operator is the plain opposite of the search's answer: a 257-byte pattern counts
    // as lacking although the text contains it.
    EXPECT_EQ(str(SY_COND_STR_A_LACKS_B, text, std::string(257, 'x')), 1);
    // The limit follows the pattern, whichever operand holds it; the 600-byte text being searched
    // isn't bound by it.
    EXPECT_EQ(str(SY_COND_STR_B_HAS_A, std::string(256, 'x'), text), 1);
    EXPECT_EQ(str(SY_COND_STR_B_HAS_A, std::string(257, 'x'), text), 0);
    // Equality has no limit.
    EXPECT_EQ(str(SY_COND_STR_EQUAL, text, text), 1);
    // A null operand with a length is refused, never read.
    EXPECT_EQ(syCond_String(SY_COND_STR_A_HAS_B, nullptr, 4, reinterpret_cast<const uint8_t *>("ab"), 2), 0);
    // Lengths 2 and 1 differ, so a comparison by length alone would answer 1; the expected 0 shows
    // that refusal comes before the operator is applied.
    EXPECT_EQ(syCond_String(SY_COND_STR_DIFFER, reinterpret_cast<const uint8_t *>("ab"), 2, nullptr, 1), 0);
}

TEST(SyCond, ContainmentAgreesWithStdSearch)
{
    // The fixed seed repeats the same sweep on each run with a given standard library; the
    // distributions' algorithm is left to the implementation, so the strings may vary between
    // libraries.
    std::mt19937 random(7);
    // Three letters make both matches and partial matches frequent.
    std::uniform_int_distribution<int> letter('a', 'c');
    std::uniform_int_distribution<int> length(0, 12);
    for (int i = 0; i < 2000; ++i) {
        std::string a, b;
        for (int n = length(random); n > 0; --n) a += static_cast<char>(letter(random));
        // Integer division gives patterns of 0 to 4 letters: a draw of 2 gives none, 12 gives
        // four. Empty patterns therefore come up regularly.
        for (int n = length(random) / 3; n > 0; --n) b += static_cast<char>(letter(random));
        // std::search finds an empty pattern at the start of any text, while these operators never
        // do, hence the separate test for empty.
        const bool found = !b.empty() && std::search(a.begin(), a.end(), b.begin(), b.end()) != a.end();
        SCOPED_TRACE(a + " / " + b);
        EXPECT_EQ(str(SY_COND_STR_A_HAS_B, a, b), found ? 1 : 0);
        EXPECT_EQ(str(SY_COND_STR_A_LACKS_B, a, b), found ? 0 : 1);
        // The operands are swapped so that the same text and pattern must give the same answer
        // through the mirrored operators.
        EXPECT_EQ(str(SY_COND_STR_B_HAS_A, b, a), found ? 1 : 0);
        EXPECT_EQ(str(SY_COND_STR_B_LACKS_A, b, a), found ? 0 : 1);
    }
}

TEST(SyCond, IntegerOperators)
{
    // Operands compare as unsigned: 0xFFFFFFFF is not less than 0, though as a signed -1 it would
    // be. The bit operators treat b as the mask: 0x7 & 0x5 is 0x5, so all bits are present, while
    // 0x6 & 0x5 leaves 0x4. A zero mask satisfies both of them.
    const struct {
        uint32_t op, a, b;
        int32_t holds;
    } cases[] = {
        {SY_COND_INT_LESS, 2, 3, 1},         {SY_COND_INT_LESS, 3, 3, 0},
        {SY_COND_INT_LESS, 0xFFFFFFFFu, 0, 0},
        {SY_COND_INT_ALL_BITS, 0x7, 0x5, 1}, {SY_COND_INT_ALL_BITS, 0x6, 0x5, 0},
        {SY_COND_INT_ALL_BITS, 0x0, 0x0, 1},
        {SY_COND_INT_GREATER, 4, 3, 1},      {SY_COND_INT_GREATER, 3, 3, 0},
        {SY_COND_INT_NO_BIT, 0x6, 0x9, 1},   {SY_COND_INT_NO_BIT, 0x6, 0x2, 0},
        {SY_COND_INT_NO_BIT, 0x0, 0x0, 1},
        {SY_COND_INT_EQUAL, 9, 9, 1},        {SY_COND_INT_EQUAL, 9, 8, 0},
        {5, 1, 1, 0},                        {0xFF, 0, 0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(syCond_Int(c.op, c.a, c.b), c.holds) << c.op << " " << c.a << " " << c.b;
}

}  // namespace
