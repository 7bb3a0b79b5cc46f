// The text forms of the polyphone rules (tools/irf/polysrc.h) and of the tag
// classes and tag-pair costs (tools/irf/possrc.h): what each line becomes,
// the bytes against hand-built records given to the binary writers, the
// errors with their line, and the data set's two sources.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "speech/engine/data/sy_cn_syllables.h"
#include "tools/irf/cntext.h"
#include "tools/irf/polysrc.h"
#include "tools/irf/possrc.h"
#include "tools/irf/rules.h"
#include "tools/irf/tables.h"

namespace irf = navi::irf;

namespace {

using Bytes = std::vector<uint8_t>;

// GBK codes (lead byte high) of the characters the cases use.
constexpr uint16_t kWei = 0xCEAA;   // 为
constexpr uint16_t kLe = 0xC1CB;    // 了
constexpr uint16_t kDe = 0xB5C3;    // 得
constexpr uint16_t kNin = 0xC4FA;   // 您
constexpr uint16_t kHao = 0xBAC3;   // 好
constexpr uint16_t kMa = 0xC2F0;    // 吗
constexpr uint16_t kZou = 0xD7DF;   // 走
constexpr uint16_t kRen = 0xC8CB;   // 人

// Writes each code high byte first, so 0xCEAA becomes the bytes CE AA. That is the byte order of
// GBK text, and the hand-built words below are compared in this form, while a condition's
// characters stay 16-bit codes.
std::string gbk(std::initializer_list<uint16_t> chars)
{
    std::string out;
    for (uint16_t c : chars) {
        out += static_cast<char>(c >> 8);
        out += static_cast<char>(c & 0xFF);
    }
    return out;
}

// The code of a syllable from the engine's table: row + 1 above the tone.
uint16_t code(const char *letters, unsigned tone)
{
    // The lookup takes the letters without the tone. They must be in the table's own spelling, so
    // a nasal is asked for as "fng" and ü as "v".
    const uint32_t row = sySyl_FindMandarin(letters, static_cast<uint32_t>(std::strlen(letters)));
    EXPECT_NE(row, SY_CN_NONE) << letters;
    // The row is raised by one so that no valid syllable has code 0, the value
    // mandarinSyllableCode gives for text that is no syllable. With row 0 and tone 4 the code is 1
    // << 4 | 4 = 20.
    return static_cast<uint16_t>((row + 1) << 4 | tone);
}

std::string readFile(const std::string &relative)
{
    // Binary mode keeps carriage returns and a byte-order mark in the text, so the parser sees the
    // bytes as they are stored. The path is taken from the source tree, not from the directory the
    // test runs in.
    std::ifstream in(std::string(NAVI_SOURCE_DIR) + "/" + relative, std::ios::binary);
    // A file that cannot be opened is recorded as a failure but does not end the test. The caller
    // then goes on with an empty text.
    EXPECT_TRUE(in.good()) << relative;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Parses a text that is expected to be good. On an error it records the message and the text, then
// returns empty rules, because a helper that returns a value cannot use ASSERT. Callers therefore
// check the sizes before they index.
irf::PolyRules parsePoly(const std::string &text)
{
    std::string error;
    std::optional<irf::PolyRules> rules = irf::parsePolyphoneSource(text, &error);
    EXPECT_TRUE(rules.has_value()) << error << "\n" << text;
    return rules ? *rules : irf::PolyRules{};
}

// The one condition of the first rule of the text's only key.
irf::PolyCondition onlyCondition(const std::string &text)
{
    const irf::PolyRules rules = parsePoly(text);
    // The sizes are tested from the outside in, and || stops at the first mismatch, so no [0] is
    // reached on an empty vector. After a mismatch the caller gets a default condition and a
    // recorded failure.
    if (rules.blocks.size() != 1 || rules.blocks[0].rules.size() != 1 ||
        rules.blocks[0].rules[0].conditions.size() != 1) {
        ADD_FAILURE() << "not one condition: " << text;
        return {};
    }
    return rules.blocks[0].rules[0].conditions[0];
}

// The order of the readings matters: a rule stores the position of its reading, so wei4 is
// candidate 0 and wei2 is candidate 1 wherever this line is used.
const std::string kWeiChar = "char 为 wei4:p wei2:v\n";
const std::string kWeiKey = kWeiChar + "key 为\n";

// ---- Pinyin and GBK ----

TEST(ChineseSourceText, PinyinGivesTheSyllableCode)
{
    struct Case {
        const char *pinyin;
        const char *letters;   // nullptr: not a syllable
        unsigned tone;
    };
    // The ü literal is split before its digit because a hex escape takes every hex digit that
    // follows; "\xBC4" would be read as one escape. The cases pair an input spelling with the
    // table's spelling, so several inputs may share one code, such as "le5" and "le".
    const Case cases[] = {
        {"zhong1", "zhong", 1}, {"wei4", "wei", 4}, {"le5", "le", 5},
        {"le", "le", 5},                       // no digit: neutral
        {"LV4", "lv", 4},                      // capitals; v for ü
        {"l\xC3\xBC" "4", "lv", 4},            // ü itself
        {"nu:3", "nv", 3},                     // u: for ü
        {"ng2", "fng", 2},                     // nasal syllables under their table names
        {"m4", "fm", 4},
        {"wei6", nullptr, 0},                  // no tone 6 (and not a letter)
        {"wei0", nullptr, 0},
        {"4wei", nullptr, 0},                  // a digit before letters
        {"qx1", nullptr, 0},                   // letters that are no syllable
        {"", nullptr, 0},
        {"wei 4", nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pinyin);
        // Bad input must give exactly 0. The conditional also keeps code() from being called with
        // a null pointer.
        EXPECT_EQ(irf::mandarinSyllableCode(c.pinyin), c.letters == nullptr ? 0 : code(c.letters, c.tone));
    }
}

TEST(ChineseSourceText, GbkBytesLeadByteFirst)
{
    // The buffer starts with one byte to show that toGbk appends to what is there and does not
    // replace it. ASCII passes through as one byte, hence the final 'a'.
    Bytes out{0x01};
    ASSERT_TRUE(irf::toGbk("为了a", &out));
    EXPECT_EQ(out, (Bytes{0x01, 0xCE, 0xAA, 0xC1, 0xCB, 'a'}));
    Bytes bad;
    EXPECT_FALSE(irf::toGbk("\xFF\xFE", &bad));        // not UTF-8
    EXPECT_FALSE(irf::toGbk("\xF0\x9F\x98\x80", &bad)); // a character GBK lacks
    // Both failed calls above must leave the output untouched, with no partly converted text in
    // it.
    EXPECT_TRUE(bad.empty());
    // Empty text is a success that adds nothing, which the returned bool tells apart from a failed
    // conversion.
    EXPECT_TRUE(irf::toGbk("", &bad));
    EXPECT_TRUE(bad.empty());
}

// The sources spell tags with the lexicon's letters, code = position + 1.
TEST(ChineseSourceText, PartOfSpeechLettersAreTheLexicons)
{
    // The values are spot checks along the letter string: the first position, two inside it and
    // position 20. Code 0 stands for a character that is no tag letter, and the terminating zero
    // must give it too.
    EXPECT_EQ(irf::posCode('a'), 1);
    EXPECT_EQ(irf::posCode('n'), 6);
    EXPECT_EQ(irf::posCode('v'), 13);
    EXPECT_EQ(irf::posCode('}'), 20);
    EXPECT_EQ(irf::posCode('x'), 0);
    EXPECT_EQ(irf::posCode('#'), 0);
    EXPECT_EQ(irf::posCode('\0'), 0);
}

// ---- Polyphone source ----

// Every byte of the smallest source, worked out by hand from the layout.
TEST(PolyphoneSource, SmallestSourceByHand)
{
    std::string error;
    const std::optional<Bytes> bytes = irf::compilePolyphoneSource(
        "char 了 le5:u liao3:v\nkey 了\n300 liao3 if word prev 不\n", &error);
    ASSERT_TRUE(bytes.has_value()) << error;
    const uint16_t le5 = code("le", 5), liao3 = code("liao", 3);
    // Offsets count from the start of the section and are little-endian. The three header groups
    // take 5 + 5 + 3 = 13 bytes, which puts the key list at 13. The block runs from 22 to 40: 1
    // count byte, 4 candidate bytes, the length byte, then 12 rule bytes. The rule length leaves
    // out its own byte: 7 for the condition, 1 for the end mark, 4 for the tail. Adding a byte
    // anywhere moves each offset that points behind it.
    const Bytes want = {
        1, 13, 0, 15, 0,              // one key, its list at 13, its block offsets at 15
        0, 19, 0, 19, 0,              // no two-character key; an empty list at 19, one offset
        1, 21, 0,                     // one vote class at 21
        0xC1, 0xCB,                   // 了
        22, 0, 40, 0,                 // its block [22, 40)
        40, 0,                        // the two-character list's end
        'v',                          // liao3's letter
        0x02,                         // two candidates of the one character
        static_cast<uint8_t>(le5), static_cast<uint8_t>(le5 >> 8),
        static_cast<uint8_t>(liao3), static_cast<uint8_t>(liao3 >> 8),
        12,                           // rule length
        4, 0, 0xFF, 3, 2, 0xB2, 0xBB, // word, window (0,-1), one 2-byte word 不
        9,                            // end of conditions
        0x2C, 0x01, 0, 0x01,          // weight 300, vote 0, candidate 1
    };
    EXPECT_EQ(*bytes, want);
}

// A source against the same rules written by hand and given to the writer.
TEST(PolyphoneSource, BytesAreThoseOfTheHandBuiltRules)
{
    const std::string text =
        "# comment\n"
        "char 为 wei4:p wei2:v\n"
        "char 了 le5:u liao3:v\n"
        "char 得 de2:v de5:u dei3:v\n"
        "\n"
        "key 为\n"
        "  300 wei2 if word prev 成 and !char (+1,2) 一二   # two conditions, chained window\n"
        "  250 wei4 vote n if word next 您 好吗\n"
        "key 得\n"
        "  400 dei3 if pos self u and any next and !word next 了 到\n"
        "key 为了\n"
        "  300 wei4/le5 if empty prev\n"
        "  300 wei2/- vote p if pos (2,-3) vn\n"
        "key 走人\n"
        "  100 dei3 if any next\n";   // wrong: the first character has no char line
    std::string error;
    EXPECT_FALSE(irf::parsePolyphoneSource(text, &error).has_value());
    EXPECT_EQ(error, "line 14: key 走人: its first character has no char line above");

    // Cuts the text just before the bad key and adds one whose first character, 得, has a char
    // line. The two versions differ in nothing but that last key, so the earlier failure was
    // caused by it alone.
    const std::string good = text.substr(0, text.find("key 走人")) + "key 得人\n  100 dei3 if any next\n";
    std::optional<Bytes> bytes = irf::compilePolyphoneSource(good, &error);
    ASSERT_TRUE(bytes.has_value()) << error;

    // The candidate codes come from the engine's table through code(), not from the parser under
    // test, so a wrong code from the parser cannot hide on both sides of the comparison.
    const uint16_t wei4 = code("wei", 4), wei2 = code("wei", 2), le5 = code("le", 5), liao3 = code("liao", 3);
    const uint16_t de2 = code("de", 2), de5 = code("de", 5), dei3 = code("dei", 3);
    // The kind numbers run any 0, empty 1, pos 2, word 4 and char 6. The "!" form of the last
    // three is one higher, so !word is 5 and !char is 7. Operands are filled in afterwards, since
    // they go to a different field for each test.
    auto cond = [](uint8_t kind, uint8_t start, int8_t length) {
        irf::PolyCondition c;
        c.kind = kind;
        c.start = start;
        c.length = length;
        return c;
    };
    irf::PolyRules want;
    {
        irf::PolyBlock b;
        b.key = {kWei};
        b.firstCandidates = {wei4, wei2};
        irf::PolyRule r1;
        r1.conditions.push_back(cond(4, 0, -1));
        r1.conditions.back().words = {gbk({0xB3C9})};   // 成
        // A "+" start is stored as 50 plus its number, so (+1,2) gives start 51 and length 2.
        r1.conditions.push_back(cond(7, 51, 2));
        r1.conditions.back().characters = {0xD2BB, 0xB6FE};   // 一 二
        r1.weight = 300;
        r1.vote = 0;   // v
        r1.first = 1;
        irf::PolyRule r2;
        // The window "next" is start 1 and length 1, while "prev" above is start 0 and length -1.
        r2.conditions.push_back(cond(4, 1, 1));
        r2.conditions.back().words = {gbk({kNin}), gbk({kHao, kMa})};
        r2.weight = 250;
        r2.vote = 1;   // n
        r2.first = 0;
        b.rules = {r1, r2};
        want.blocks.push_back(b);
    }
    {
        irf::PolyBlock b;
        b.key = {kDe};
        b.firstCandidates = {de2, de5, dei3};
        irf::PolyRule r;
        // "self" is start 0 with length 1: it differs from "prev" in the sign of the length alone.
        r.conditions.push_back(cond(2, 0, 1));
        r.conditions.back().letters = "u";
        r.conditions.push_back(cond(0, 1, 1));
        r.conditions.push_back(cond(5, 1, 1));
        r.conditions.back().words = {gbk({kLe}), gbk({0xB5BD})};   // 了 到
        r.weight = 400;
        r.vote = 0;   // dei3's letter v
        r.first = 2;
        b.rules = {r};
        want.blocks.push_back(b);
    }
    {
        irf::PolyBlock b;
        b.key = {kWei, kLe};
        // A two-character key takes its candidates from the char lines of both characters, each
        // list in the order written there. The rule's first and second then index these two lists
        // separately.
        b.firstCandidates = {wei4, wei2};
        b.secondCandidates = {le5, liao3};
        irf::PolyRule r1;
        r1.conditions.push_back(cond(1, 0, -1));
        r1.weight = 300;
        r1.vote = 2;   // wei4's letter p
        // The vote comes from the first character's reading. le5 carries the letter u, yet u gets
        // no vote class, as the class string "vnp" below shows.
        r1.first = 0;
        r1.second = 0;
        irf::PolyRule r2;
        r2.conditions.push_back(cond(2, 2, -3));
        r2.conditions.back().letters = "vn";
        r2.weight = 300;
        r2.vote = 2;   // p
        r2.first = 1;
        r2.second = 0;   // "-": the first candidate
        b.rules = {r1, r2};
        want.blocks.push_back(b);
    }
    {
        irf::PolyBlock b;
        // The second character of a key may lack a char line, unlike the first. Its candidate list
        // is then empty and the rule names one reading without "/".
        b.key = {kDe, kRen};   // 人 has no char line: no second candidates
        b.firstCandidates = {de2, de5, dei3};
        irf::PolyRule r;
        r.conditions.push_back(cond(0, 1, 1));
        r.weight = 100;
        r.vote = 0;
        r.first = 2;
        b.rules = {r};
        want.blocks.push_back(b);
    }
    // Each vote above is a position in this string, so changing the order of the rules can change
    // the numbers in all of them.
    want.voteClasses = "vnp";   // first use: wei2 v, vote n, wei4 p
    const std::optional<Bytes> expected = irf::writePolyphones(want, &error);
    ASSERT_TRUE(expected.has_value()) << error;
    // This proves that the parser yields the same records as those built by hand. The byte layout
    // itself is pinned by SmallestSourceByHand, where no writer produces the expected bytes.
    EXPECT_EQ(*bytes, *expected);
}

TEST(PolyphoneSource, WindowForms)
{
    struct Case {
        const char *window;
        uint8_t start;
        int8_t length;
    };
    // Plain starts take 0 to 49 and "+" starts take 50 to 255, so one byte holds both without
    // overlap: (+0,1) is 50 and (+205,3) is 255. The length is a signed byte, tested at both ends,
    // and a length of 0 is accepted.
    const Case cases[] = {
        {"prev", 0, -1},        {"prev2", 0, -2},        {"self", 0, 1},       {"next", 1, 1},
        {"next2", 1, 2},        {"(3,-4)", 3, -4},       {"(0,0)", 0, 0},      {"(49,-128)", 49, -128},
        {"(2,127)", 2, 127},    {"(+0,1)", 50, 1},       {"(+2,-1)", 52, -1},  {"(+205,3)", 255, 3},
        {"( 1 , -2 )", 1, -2},  // spaces inside the parentheses
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.window);
        // "any" takes no operand, so the whole rest of the line is the window, also when it has
        // spaces inside the parentheses.
        const irf::PolyCondition got = onlyCondition(kWeiKey + "300 wei2 if any " + c.window + "\n");
        EXPECT_EQ(got.kind, 0);
        EXPECT_EQ(got.start, c.start);
        EXPECT_EQ(got.length, c.length);
    }
}

TEST(PolyphoneSource, TestKindsAndOperands)
{
    struct Case {
        const char *condition;
        uint8_t kind;
        std::string letters;
        std::vector<std::string> words;
        std::vector<uint16_t> characters;
    };
    // Operands of pos and char are joined across tokens, so "vn a" becomes "vna" and "好吗 人"
    // becomes three characters. For word each token stays one word, which makes 好吗 a single
    // two-character word. A repeated letter is kept once, at its first place.
    const Case cases[] = {
        {"any next", 0, "", {}, {}},
        {"empty prev", 1, "", {}, {}},
        {"pos prev v", 2, "v", {}, {}},
        {"pos prev vn a", 2, "vna", {}, {}},    // a token of several letters = each one
        {"pos prev v v n", 2, "vn", {}, {}},    // a letter once
        {"!pos next |}R", 3, "|}R", {}, {}},
        {"word next 您 好吗", 4, "", {gbk({kNin}), gbk({kHao, kMa})}, {}},
        {"!word prev 走", 5, "", {gbk({kZou})}, {}},
        {"char next 您", 6, "", {}, {kNin}},
        {"!char next 好吗 人", 7, "", {}, {kHao, kMa, kRen}},   // each character of a token
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.condition);
        // All four fields are compared for each case, so an operand stored in the wrong list fails
        // as well as a missing one.
        const irf::PolyCondition got = onlyCondition(kWeiKey + "300 wei2 if " + c.condition + "\n");
        EXPECT_EQ(got.kind, c.kind);
        EXPECT_EQ(got.letters, c.letters);
        EXPECT_EQ(got.words, c.words);
        EXPECT_EQ(got.characters, c.characters);
    }
}

// The vote: the reading's letter unless given; classes in first-use order,
// each once.
TEST(PolyphoneSource, VoteClassesInFirstUseOrder)
{
    // The keys stand in the opposite order to the char lines, which shows that rules, not char
    // lines, create classes. The third rule names de2, whose own letter is v, but "vote u"
    // overrides it and finds the existing class 0. The last rule returns to v, made second, so its
    // vote is 1.
    const irf::PolyRules rules = parsePoly(
        "char 为 wei4:p wei2:v\n"
        "char 得 de2:v de5:u dei3:v\n"
        "key 得\n"
        "300 de5 if any next\n"          // u
        "300 dei3 if any next\n"         // v
        "300 de2 vote u if any next\n"   // u again
        "key 为\n"
        "300 wei4 if any next\n"         // p
        "300 wei2 vote } if any next\n"  // }
        "300 wei2 if any next\n");       // v again
    EXPECT_EQ(rules.voteClasses, "uvp}");
    // The count must be right before the loop, which gathers the rules of both keys in text order
    // for the comparison below.
    ASSERT_EQ(rules.blocks.size(), 2u);
    std::vector<int> votes, firsts;
    for (const irf::PolyBlock &b : rules.blocks)
        for (const irf::PolyRule &r : b.rules) {
            votes.push_back(r.vote);
            firsts.push_back(r.first);
        }
    EXPECT_EQ(votes, (std::vector<int>{0, 1, 0, 2, 3, 1}));
    // The reading index is independent of the vote: the third rule votes with class 0 and picks
    // candidate 0, while the first votes with class 0 and picks candidate 1.
    EXPECT_EQ(firsts, (std::vector<int>{1, 2, 0, 0, 1, 1}));
}

TEST(PolyphoneSource, ByteOrderMarkCarriageReturnsAndCommentsAreNotText)
{
    // The literal is split after the mark because "c" is a hex digit and would be drawn into the
    // \xBF escape. Had the comment in the last line been read as text, the rule would hold more
    // words than 准; a carriage return left in would spoil the char or key line.
    const irf::PolyRules rules = parsePoly("\xEF\xBB\xBF" "char 为 wei4:p wei2:v   # two readings\r\nkey 为\r\n"
                                           "\t300 wei2 if word next 准 # 为准\r\n");
    ASSERT_EQ(rules.blocks.size(), 1u);
    ASSERT_EQ(rules.blocks[0].rules.size(), 1u);
    EXPECT_EQ(rules.blocks[0].rules[0].conditions[0].words, (std::vector<std::string>{gbk({0xD7BC})}));
}

TEST(PolyphoneSource, ErrorsNameTheirLine)
{
    // A second char line for the cases with two characters. It takes up a line of its own, so the
    // errors behind it are numbered one higher.
    const std::string le = "char 了 le5:u liao3:v\n";
    struct Case {
        std::string text;
        std::string error;
    };
    // 126 characters of 2 bytes each pass the 255 a one-byte rule length can hold, although the
    // operand alone, 252 bytes, would still fit in its own length byte.
    std::string longRule = kWeiKey + "300 wei2 if char next ";
    for (int i = 0; i < 126; ++i)
        longRule += "人";   // 3 + 1 + 252 condition bytes, 5 more: 261
    std::string seventeen = "char 为 wei4:p wei2:v\nkey 为\n";
    const std::string letters = "acdfmn|pqstuvhkor";   // 17 letters
    for (char l : letters)
        seventeen += std::string("300 wei2 vote ") + l + " if any next\n";

    // Each text holds the fault it is named for, and the line in the message is where that fault
    // belongs, not where it was noticed. A key without rules is reported on the key's own line,
    // even when another key or the end of the text reveals it. Faults that depend on two lines,
    // such as a repeated key or a late char line, are reported on the later line and name the
    // earlier one.
    const Case cases[] = {
        {"bogus\n", "line 1: unknown statement \"bogus\""},
        {"# comment\n\n  bogus 1\n", "line 3: unknown statement \"bogus\""},
        {"char\n", "line 1: expected a character after \"char\""},
        {"char 为\n", "line 1: 为 lists no reading"},
        {"char 为 wei4\n", "line 1: expected <reading>:<letter>, found \"wei4\""},
        {"char 为 wei4:pv\n", "line 1: expected <reading>:<letter>, found \"wei4:pv\""},
        {"char 为 wei9:p\n", "line 1: \"wei9\" is not a Mandarin syllable"},
        {"char 为 wei4:x\n", "line 1: unknown part-of-speech letter \"x\""},
        {"char 为 wei4:p wei4:v\n", "line 1: 为 lists wei4 twice"},
        {"char 为 wei1:p wei2:p wei3:p wei4:p wei5:p wen1:p wen2:p\n", "line 1: 为 lists more than 6 readings"},
        {"char ab wei4:p\n", "line 1: \"ab\" is not one Chinese character"},
        {"char 为了 wei4:p\n", "line 1: \"为了\" is not one Chinese character"},
        {kWeiChar + "char 为 wei2:v\n", "line 2: 为 already has a char line on line 1"},
        {"key 为\n", "line 1: key 为: its first character has no char line above"},
        {"key\n", "line 1: expected one key after \"key\""},
        {kWeiChar + "key 为了吗\n", "line 2: key \"为了吗\" is not one or two Chinese characters"},
        {kWeiChar + "key a\n", "line 2: key \"a\" is not one or two Chinese characters"},
        {kWeiKey + le + "key 了\n", "line 2: key 为 has no rule"},
        {kWeiKey, "line 2: key 为 has no rule"},
        {kWeiKey + "300 wei2 if any next\nkey 为\n", "line 4: key 为 already given on line 2"},
        {kWeiKey + "300 wei2 if any next\nchar 为 wei4:p\n",
         "line 4: the char line of 为 comes after its key on line 2"},
        {kWeiChar + "key 为了\n300 wei2 if any next\n" + le,
         "line 4: the char line of 了 comes after its key on line 2"},
        {kWeiChar + "300 wei2 if any next\n", "line 2: a rule before any key"},
        {kWeiKey + "0 wei2 if any next\n", "line 3: expected a weight 1..65535, found \"0\""},
        {kWeiKey + "65536 wei2 if any next\n", "line 3: expected a weight 1..65535, found \"65536\""},
        {kWeiKey + "3x0 wei2 if any next\n", "line 3: expected a weight 1..65535, found \"3x0\""},
        {kWeiKey + "300\n", "line 3: expected a reading after the weight"},
        {kWeiKey + "300 wei3 if any next\n", "line 3: wei3 is not among the readings of 为"},
        {kWeiKey + "300 wie2 if any next\n", "line 3: \"wie2\" is not a Mandarin syllable"},
        {kWeiKey + "300 wei2/le5 if any next\n", "line 3: a one-character key takes one reading"},
        {kWeiKey + "300 wei2\n", "line 3: a rule without a condition (\"if ...\")"},
        {kWeiKey + "300 wei2 vote n\n", "line 3: a rule without a condition (\"if ...\")"},
        {kWeiKey + "300 wei2 when any next\n", "line 3: expected \"vote\" or \"if\", found \"when\""},
        {kWeiKey + "300 wei2 vote x if any next\n", "line 3: expected a part-of-speech letter after \"vote\""},
        {kWeiKey + "300 wei2 vote if any next\n", "line 3: expected a part-of-speech letter after \"vote\""},
        {kWeiKey + "300 wei2 if\n", "line 3: expected a condition"},
        {kWeiKey + "300 wei2 if any next and\n", "line 3: expected a condition"},
        {kWeiKey + "300 wei2 if and any next\n", "line 3: expected a condition"},
        {kWeiKey + "300 wei2 if near next\n", "line 3: unknown test \"near\""},
        {kWeiKey + "300 wei2 if !any next\n", "line 3: \"any\" has no \"!\" form"},
        {kWeiKey + "300 wei2 if !empty next\n", "line 3: \"empty\" has no \"!\" form"},
        {kWeiKey + "300 wei2 if pos\n", "line 3: \"pos\" needs a window"},
        {kWeiKey + "300 wei2 if pos and any next\n", "line 3: \"pos\" needs a window"},
        {kWeiKey + "300 wei2 if pos after v\n", "line 3: expected a window"},
        {kWeiKey + "300 wei2 if pos (1) v\n", "line 3: expected a window"},
        {kWeiKey + "300 wei2 if pos (50,1) v\n", "line 3: window start \"50\" not in 0..49"},
        {kWeiKey + "300 wei2 if pos (-1,1) v\n", "line 3: window start \"-1\" not in 0..49"},
        {kWeiKey + "300 wei2 if pos (+206,1) v\n", "line 3: window start \"+206\" not in +0..+205"},
        {kWeiKey + "300 wei2 if pos (0,128) v\n", "line 3: window length \"128\" not in -128..127"},
        {kWeiKey + "300 wei2 if pos (0,-129) v\n", "line 3: window length \"-129\" not in -128..127"},
        {kWeiKey + "300 wei2 if pos (10,) v\n", "line 3: window length \"\" not in -128..127"},
        {kWeiKey + "300 wei2 if pos next\n", "line 3: \"pos\" needs an operand"},
        {kWeiKey + "300 wei2 if !word next and any prev\n", "line 3: \"!word\" needs an operand"},
        {kWeiKey + "300 wei2 if any next 您\n", "line 3: \"any\" takes no operand, found \"您\""},
        {kWeiKey + "300 wei2 if pos next vx\n", "line 3: unknown part-of-speech letter \"x\""},
        {kWeiKey + "300 wei2 if word next 您a\n", "line 3: word \"您a\" is not Chinese characters"},
        {kWeiKey + "300 wei2 if char next a\n", "line 3: \"a\" is not Chinese characters"},
        // Two-character keys: the second reading after "/".
        {kWeiChar + le + "key 为了\n300 wei2 if any next\n", "line 4: name the reading of 了 after \"/\""},
        {kWeiChar + le + "key 为了\n300 wei2/liao4 if any next\n", "line 4: liao4 is not among the readings of 了"},
        {kWeiChar + "key 为了\n300 wei2/le5 if any next\n",
         "line 3: 了 has no char line: its reading cannot be named"},
        // Limits of the section.
        {longRule + "\n", "line 3: a rule of 261 bytes (at most 255)"},
        {seventeen, "line 19: a 17th vote class \"r\" (at most 16)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(irf::compilePolyphoneSource(c.text, &error).has_value());
        // The expected text is compared as a prefix, so a message may go on with more detail. A
        // message shorter than expected still fails, because substr then returns all of it.
        EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    }
}

// Limits at their edge: a 255-byte rule, 16 vote classes, 255 keys of one
// length pass; one more fails.
TEST(PolyphoneSource, LimitsAtTheirEdge)
{
    // One character more would make 257 bytes, since each adds 2, so 123 characters reach the
    // limit of 255 exactly.
    std::string rule = kWeiKey + "300 wei2 if char next ";
    for (int i = 0; i < 123; ++i)
        rule += "人";   // 3 + 1 + 246, end mark and tail: 255
    std::string error;
    const std::optional<Bytes> bytes = irf::compilePolyphoneSource(rule + "\n", &error);
    ASSERT_TRUE(bytes.has_value()) << error;

    std::string sixteen = kWeiKey;
    for (char l : std::string("acdfmn|pqstuvhko"))
        sixteen += std::string("300 wei2 vote ") + l + " if any next\n";
    // The 16 classes must all be there in the order of first use, not merely be accepted.
    EXPECT_EQ(parsePoly(sixteen).voteClasses, "acdfmn|pqstuvhko");

    // Keys of characters U+4E00 on: all are GBK.
    auto utf8 = [](uint32_t cp) {
        // Three-byte UTF-8, right for code points from U+0800 to U+FFFF other than surrogates.
        // U+4E00 gives E4 B8 80.
        std::string s;
        s += static_cast<char>(0xE0 | cp >> 12);
        s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
        return s;
    };
    std::string keys;
    // Makes one group of three lines per key: char line, key, rule. One group more than allowed is
    // built, and the same text then serves for both sides of the limit.
    for (uint32_t i = 0; i < 256; ++i) {
        const std::string c = utf8(0x4E00 + i);
        keys += "char " + c + " a1:n\nkey " + c + "\n1 a1 if any next\n";
    }
    // Drops the last group by cutting at the last "char ", a word that stands on no key or rule
    // line. This leaves 255 keys.
    const std::string fits = keys.substr(0, keys.rfind("char "));
    const std::optional<irf::PolyRules> many = irf::parsePolyphoneSource(fits, &error);
    ASSERT_TRUE(many.has_value()) << error;
    EXPECT_EQ(many->blocks.size(), 255u);
    // The parser's limit and the writer's must agree: 255 keys that parse must also be writable,
    // where the number of keys takes one byte.
    EXPECT_TRUE(irf::writePolyphones(*many, &error).has_value()) << error;
    EXPECT_FALSE(irf::parsePolyphoneSource(keys, &error).has_value());
    // The 255 groups before it fill 765 lines, so the last char line is 766 and the key that is
    // one too many is on 767.
    EXPECT_EQ(error, "line 767: more than 255 keys of one character");
}

// ---- Tag-cost source ----

TEST(PosCostSource, BytesByHandAndFromTheHandBuiltTable)
{
    // The classes are given out of number order, and edge is written as a word because it has no
    // letter. In a pair the earlier tag gives the row and the later one the column, so "v n 200"
    // sets row 2, column 1. The last pair has no class for q and lands in row 1, column 1.
    const std::string text =
        "\xEF\xBB\xBF"   // a byte-order mark
        "class 0 edge   # the sentence edge\r\n"
        "class 2 v\n"
        "class 1 n hk\n"
        "default 1\n"
        "fill 1000\n"
        "v n 200\n"
        "edge v 700\n"
        "v edge 65535\n"
        "q q 0          # q has no class: the default's cell\n";
    std::string error;
    const std::optional<Bytes> bytes = irf::compilePosCostSource(text, &error);
    ASSERT_TRUE(bytes.has_value()) << error;

    irf::PosBigrams want;
    want.defaultIndex = 1;
    // Each entry is a tag code and its class, in the order the text lists them rather than sorted.
    // The edge has tag code 0.
    want.pairs = {{0, 0}, {13, 2}, {6, 1}, {14, 1}, {15, 1}};   // edge, v, n, h, k
    // The fill has to come before the single cells, or it would wipe them out. The matrix is 14 by
    // 14, stored row by row, so a cell is at 14 * row + column.
    want.matrix.fill(1000);
    want.matrix[2 * 14 + 1] = 200;
    want.matrix[0 * 14 + 2] = 700;
    want.matrix[2 * 14 + 0] = 65535;
    want.matrix[1 * 14 + 1] = 0;
    const std::optional<Bytes> expected = irf::writePosBigrams(want, &error);
    ASSERT_TRUE(expected.has_value()) << error;
    EXPECT_EQ(*bytes, *expected);

    // The head and three cells read back by hand.
    ASSERT_EQ(bytes->size(), 2u + 10u + 392u);
    // The head is the default class, the number of pairs, then the five pairs: 2 + 10 = 12 bytes
    // before the matrix.
    EXPECT_EQ((Bytes(bytes->begin(), bytes->begin() + 12)), (Bytes{1, 5, 0, 0, 13, 2, 6, 1, 14, 1, 15, 1}));
    // Reads a little-endian cell past the 12 head bytes. Cell (2,1) is number 29, so its bytes are
    // at 70 and 71; cell (13,13) is number 195 and ends with the last byte, 403.
    auto cell = [&](int r, int c) { return (*bytes)[12 + 2 * (14 * r + c)] | (*bytes)[13 + 2 * (14 * r + c)] << 8; };
    EXPECT_EQ(cell(2, 1), 200);
    // The largest cost must come back whole, which shows that both bytes are written and the value
    // is not taken as signed.
    EXPECT_EQ(cell(2, 0), 65535);
    EXPECT_EQ(cell(13, 13), 1000);
}

TEST(PosCostSource, ErrorsNameTheirLine)
{
    const std::string head = "default 1\nfill 1000\n";
    struct Case {
        std::string text;
        std::string error;
    };
    // Repeats are judged by cell, not by the tags written. In "v n 1" and "v n 2" neither tag has
    // a class, so both pairs fall to default class 1 and meet in cell (1,1). A missing default or
    // fill has no line of its own and is reported on the last line, blank or not.
    const Case cases[] = {
        {head + "colour 1\n", "line 3: unknown statement or tag \"colour\""},
        {head + "class\n", "line 3: expected a class index 0..13"},
        {head + "class 14 v\n", "line 3: expected a class index 0..13"},
        {head + "class x v\n", "line 3: expected a class index 0..13"},
        {head + "class 2\n", "line 3: class 2 lists no tag"},
        {head + "class 2 v\nclass 2 n\n", "line 4: class 2 already given on line 3"},
        {head + "class 2 vx\n", "line 3: unknown part-of-speech letter \"x\""},
        {head + "class 2 v\nclass 3 av\n", "line 4: tag \"v\" already in class 2"},
        {head + "class 0 edge\n# note\nclass 3 edge\n", "line 5: tag \"edge\" already in class 0"},
        {"default 1\ndefault 2\nfill 1\n", "line 2: default already given on line 1"},
        {"default 14\nfill 1\n", "line 1: expected \"default\" and a class index 0..13"},
        {"default\nfill 1\n", "line 1: expected \"default\" and a class index 0..13"},
        {"default 1\nfill 65536\n", "line 2: expected \"fill\" and a cost 0..65535"},
        {"default 1\nfill 1\nfill 2\n", "line 3: fill already given on line 2"},
        {head + "v n\n", "line 3: expected <earlier> <later> <cost>"},
        {head + "v n 1 2\n", "line 3: expected <earlier> <later> <cost>"},
        {head + "v x 1\n", "line 3: unknown tag \"x\""},
        {head + "v nv 1\n", "line 3: unknown tag \"nv\""},
        {head + "v n 65536\n", "line 3: expected a cost 0..65535, found \"65536\""},
        {head + "v n -1\n", "line 3: expected a cost 0..65535, found \"-1\""},
        {head + "v n 1\nv n 2\n", "line 4: cell of classes 1 and 1 already given on line 3"},
        // Two pairs of one class pair are one cell, also through the default.
        {head + "class 2 v\nv n 1\n\nv h 2\n", "line 6: cell of classes 2 and 1 already given on line 4"},
        {"fill 1\nv n 1\n", "line 2: no \"default\" line"},
        {"default 1\n\n", "line 2: no \"fill\" line"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(irf::compilePosCostSource(c.text, &error).has_value());
        EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    }
}

// ---- The data set's sources ----

TEST(ProsodySources, ShippedTagCostsCompileWithCostsOfAtMost5000)
{
    std::string error;
    // Parsed into a table first, so that costs can be checked by class. Writing it afterwards
    // shows that the same table also fits the binary form.
    const std::optional<irf::PosBigrams> bigrams =
        irf::parsePosCostSource(readFile("data/speech/cn-pos-costs.txt"), &error);
    ASSERT_TRUE(bigrams.has_value()) << error;
    EXPECT_TRUE(irf::writePosBigrams(*bigrams, &error).has_value()) << error;
    // Every cell stays far enough below the bonus 得 after a verb carries.
    for (size_t i = 0; i < bigrams->matrix.size(); ++i)
        EXPECT_LE(bigrams->matrix[i], 5000) << "cell " << i / 14 << "," << i % 14;
    // Every tag (the edge and the 20 letters) has its class.
    EXPECT_EQ(bigrams->pairs.size(), 21u);
    // Finds a tag's class by its code. It gives -1 for a tag that is not listed, which no valid
    // class equals, so a missing tag fails the comparisons below.
    auto index = [&](uint8_t tag) {
        for (const auto &pair : bigrams->pairs)
            if (pair[0] == tag)
                return static_cast<int>(pair[1]);
        return -1;
    };
    // A few cells as the file writes them: verb then noun, edge then verb,
    // preposition then edge, an unlisted pair at the fill.
    EXPECT_EQ(index(0), 0);
    EXPECT_EQ(index(13), 2);   // v
    EXPECT_EQ(index(6), 1);    // n
    EXPECT_EQ(index(15), 1);   // k, with the nouns
    // The class numbers in these indexes are the file's own. Renumbering its classes means
    // changing the checks here, even if each pair keeps its cost.
    EXPECT_EQ(bigrams->matrix[2 * 14 + 1], 200);
    EXPECT_EQ(bigrams->matrix[0 * 14 + 2], 700);
    EXPECT_EQ(bigrams->matrix[8 * 14 + 0], 4000);
    EXPECT_EQ(bigrams->matrix[13 * 14 + 13], 1000);
}

TEST(ProsodySources, ShippedPolyphoneRulesCompile)
{
    const std::string text = readFile("data/speech/cn-polyphones.txt");
    std::string error;
    // The parsed form is needed to look at single rules; the compile call after it shows that the
    // whole path to bytes succeeds too.
    const std::optional<irf::PolyRules> rules = irf::parsePolyphoneSource(text, &error);
    ASSERT_TRUE(rules.has_value()) << error;
    EXPECT_TRUE(irf::compilePolyphoneSource(text, &error).has_value()) << error;
    EXPECT_LE(rules->voteClasses.size(), 16u);
    // Without this check an empty rule set would pass, because the loop below would then test
    // nothing.
    ASSERT_FALSE(rules->blocks.empty());
    for (const irf::PolyBlock &block : rules->blocks) {
        SCOPED_TRACE(block.key.front());
        // Every key has its char line, and every candidate is a syllable of
        // the table with a tone 1..5.
        EXPECT_FALSE(block.firstCandidates.empty());
        // Both lists go through the same checks. The second is empty for one-character keys and
        // may be empty for two-character ones, so it is not required to hold anything.
        std::vector<uint16_t> all = block.firstCandidates;
        all.insert(all.end(), block.secondCandidates.begin(), block.secondCandidates.end());
        for (uint16_t c : all) {
            // Undoes the row + 1 of code(). If the upper bits were 0, the unsigned subtraction
            // would wrap to a huge row, which the range check on the row reports as well.
            const uint32_t row = (c >> 4) - 1u;
            char spelled[16] = {};
            EXPECT_GE(c >> 4, 1u);
            EXPECT_LT(row, SY_CN_MANDARIN_ROWS);
            EXPECT_GT(sySyl_SpellMandarin(row, spelled), 0u);
            // The low four bits hold the tone, 5 being the neutral one. A syllable code of 0x144
            // would be row 19, tone 4.
            EXPECT_GE(c & 0xF, 1u);
            EXPECT_LE(c & 0xF, 5u);
        }
        // No rule without a condition: a name keeps its lexicon reading.
        EXPECT_FALSE(block.rules.empty());
        for (const irf::PolyRule &rule : block.rules)
            EXPECT_FALSE(rule.conditions.empty());
    }
    // 为: wei4 alone, then wei2; its first rule reads 成为 as wei2.
    const irf::PolyBlock *wei = nullptr;
    // Compares the whole key, so a two-character key that begins with 为 is not taken for it. The
    // pointer refers into rules and stays valid because rules is not changed.
    for (const irf::PolyBlock &block : rules->blocks)
        if (block.key == std::vector<uint16_t>{kWei})
            wei = &block;
    ASSERT_NE(wei, nullptr);
    // The order is checked, not just the contents: rules refer to readings by position, so
    // swapping the two on the char line would change what first = 1 means below.
    EXPECT_EQ(wei->firstCandidates, (std::vector<uint16_t>{code("wei", 4), code("wei", 2)}));
    ASSERT_FALSE(wei->rules.empty());
    EXPECT_EQ(wei->rules[0].first, 1);
    // Kind 4 is the word test, and start 0 with length -1 is the window "prev". Together with 成 as
    // the first word, the rule picks wei2 when that word stands before 为.
    EXPECT_EQ(wei->rules[0].conditions[0].kind, 4);
    EXPECT_EQ(wei->rules[0].conditions[0].start, 0);
    EXPECT_EQ(wei->rules[0].conditions[0].length, -1);
    EXPECT_EQ(wei->rules[0].conditions[0].words.front(), gbk({0xB3C9}));   // 成
}

}  // namespace
