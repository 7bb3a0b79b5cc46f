// The POI kernel's text routines: keyword classes and normalisation, word
// division, comparisons, and the keyword matchers' scores and highlight
// masks, each against values worked by hand from the matching rules (a run
// scores 20,000 minus the text length, an in-order scatter 10,000 minus it,
// bit i of the mask is text position i, positions from 64 on unrecorded);
// the display match (poi_KeywordMatch) in the Chinese and English languages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Engine/poi/poi_matchpos.h"
#include "Engine/poi/poi_parser.h"
#include "Engine/poi/poi_se_match.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/poi/poi_kernel_params.h"
#include "mek_forward.h"

namespace {

const GCHAR *g(const std::u16string &s) { return reinterpret_cast<const GCHAR *>(s.c_str()); }
int32_t len(const std::u16string &s) { return static_cast<int32_t>(s.size()); }
std::u16string text(const GCHAR *s)
{
    std::u16string out;
    for (; *s != 0; ++s) out.push_back(static_cast<char16_t>(*s));
    return out;
}

// n distinct CJK characters from U+4E00 on.
std::u16string cjk(int n, char16_t from = 0x4E00)
{
    std::u16string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char16_t>(from + i));
    return s;
}

// ---- The keyword matcher ---------------------------------------------------------------

struct MatchCase {
    const char *what;
    std::u16string text, keyword;
    int32_t score;
    uint64_t mask;
    int32_t last, matched;
};

TEST(PoiKeywordMatch, ScoresAndMasksFollowTheRunAndScatterRules)
{
    const std::u16string k63 = cjk(63);
    const std::u16string k64 = cjk(64);
    const MatchCase cases[] = {
        // 北京 in 北京站: one run at 0-1 of a 3-unit text.
        {"run of Chinese characters", u"北京站", u"北京", 19997, 0b11, 1, 2},
        // 北京 in 北方京城: hits 0 and 2, apart.
        {"scattered Chinese characters", u"北方京城", u"北京", 9996, 0b101, 2, 2},
        {"no match", u"北京站", u"上海", 0, 0, -1, 0},
        // 北 found at 0, 海 nowhere: the hit stays in the mask, the score is 0.
        {"part of the keyword", u"北京站", u"北海", 0, 0b1, 0, 1},
        {"half-width letters", u"KFC Mall", u"KFC", 19992, 0b111, 2, 3},
        {"letters match by case", u"KFC Mall", u"kfc", 0, 0, -1, 0},
        {"digits", u"A12B", u"12", 19996, 0b110, 2, 2},
        {"full-width digits", u"７天酒店", u"７天", 19996, 0b11, 1, 2},
        // Units compare as they are: a full-width keyword is not the
        // half-width text (the display match normalises first).
        {"full-width against half-width", u"KFC", u"ＫＦＣ", 0, 0, -1, 0},
        {"punctuation", u"xa,b", u"a,b", 19996, 0b1110, 3, 3},
        // a at 0 and b at 3, but the two units up to the last hit are "ab":
        // a run, whose mask is the run 2-3, not the hits.
        {"run after an early hit", u"a_ab", u"ab", 19996, 0b1100, 3, 2},
        // a at 0 and 2; the units 1-2 are "ba".
        {"repeated unit", u"aba", u"aa", 9997, 0b101, 2, 2},
        {"empty keyword", u"abc", u"", 0, 0, -1, 0},
        {"empty text", u"", u"a", 0, 0, -1, 0},
        // The longest keyword: 63 units, bits 0-62.
        {"63-unit keyword", k63, k63, 20000 - 63, 0x7FFFFFFFFFFFFFFFull, 62, 63},
        // 64 units: every bit of the mask.
        {"64-unit keyword", k64, k64, 20000 - 64, ~0ull, 63, 64},
        // 64 units ending at 69 of a 70-unit text: the run is bits 6-63,
        // positions 64-69 are not recorded.
        {"64-unit run past the mask", u"xxxxxx" + k64, k64, 20000 - 70, ~0ull << 6, 69, 64},
        // A run wholly past position 63 leaves the mask empty.
        {"run past the mask", std::u16string(66, u'x') + u"ab", u"ab", 20000 - 68, 0, 67, 2},
    };
    for (const MatchCase &c : cases) {
        SCOPED_TRACE(c.what);
        uint64_t mask = 0xDEAD;
        int32_t last = 99, matched = 99;
        EXPECT_EQ(poi_parser_KeywordMatch(g(c.text), len(c.text), g(c.keyword), len(c.keyword), &mask, &last,
                                          &matched),
                  c.score);
        EXPECT_EQ(mask, c.mask);
        EXPECT_EQ(last, c.last);
        EXPECT_EQ(matched, c.matched);
    }
}

TEST(PoiKeywordMatch, TheWideFormKeepsTheHitsOfARun)
{
    uint64_t mask = 0;
    int32_t last = 0, matched = 0;
    // The run 2-3 scores as a run, the mask keeps the hits 0 and 3.
    EXPECT_EQ(poi_parser_KeywordMatchW(g(u"a_ab"), 4, g(u"ab"), 2, &mask, &last, &matched), 19996);
    EXPECT_EQ(mask, 0b1001u);
    EXPECT_EQ(last, 3);
    EXPECT_EQ(poi_parser_KeywordMatchW(g(u"北京站"), 3, g(u"北京"), 2, &mask, &last, &matched), 19997);
    EXPECT_EQ(mask, 0b11u);
    EXPECT_EQ(poi_parser_KeywordMatchW(g(u"北方京城"), 4, g(u"北京"), 2, &mask, &last, &matched), 9996);
    EXPECT_EQ(mask, 0b101u);
    last = 5;
    matched = 5;
    EXPECT_EQ(poi_parser_KeywordMatchW(g(u"abc"), 3, g(u"a"), -1, &mask, &last, &matched), 0);
    EXPECT_EQ(last, -1);
    EXPECT_EQ(matched, 0);
    // Null texts and outputs.
    EXPECT_EQ(poi_parser_KeywordMatch(nullptr, 3, g(u"a"), 1, &mask, &last, &matched), 0);
    EXPECT_EQ(poi_parser_KeywordMatch(g(u"abc"), 3, nullptr, 1, &mask, &last, &matched), 0);
    EXPECT_EQ(poi_parser_KeywordMatch(g(u"abc"), 3, g(u"b"), 1, nullptr, nullptr, nullptr), 19997);
}

TEST(PoiKeywordMatch, TheMatchPositionTableHoldsEveryRun)
{
    poi_se_InitMatchPosTable();
    // [s][n]: n ones from bit s, cut at bit 63.
    EXPECT_EQ(g_vn64PoiMatchPos[0][0], 0u);
    EXPECT_EQ(g_vn64PoiMatchPos[5][0], 0u);
    EXPECT_EQ(g_vn64PoiMatchPos[0][1], 1u);
    EXPECT_EQ(g_vn64PoiMatchPos[2][3], 0b11100u);
    EXPECT_EQ(g_vn64PoiMatchPos[0][63], 0x7FFFFFFFFFFFFFFFull);
    EXPECT_EQ(g_vn64PoiMatchPos[1][63], 0xFFFFFFFFFFFFFFFEull);
    EXPECT_EQ(g_vn64PoiMatchPos[60][10], 0xF000000000000000ull);
    EXPECT_EQ(g_vn64PoiMatchPos[63][63], 0x8000000000000000ull);
}

// ---- Keywords of several words -----------------------------------------------------------

struct WordCase {
    const char *what;
    std::u16string text, keyword;
    int32_t score;
    uint64_t mask;
    int32_t last, matched;
};

TEST(PoiKeywordMatch, WordsMatchAsRunsInOrder)
{
    // "beijing railway station": beijing 0-6, railway 8-14, station 16-22.
    const std::u16string station = u"beijing railway station";
    const WordCase cases[] = {
        // Runs one separator apart: 20,000 - 23; 7 + 1 (a space follows) + 7
        // units matched.
        {"adjacent words", station, u"beijing railway", 19977, 0x7F7F, 14, 15},
        {"a word left out", station, u"beijing station", 9977, 0x7F007F, 22, 15},
        // Nothing is left after station for beijing.
        {"words out of order", station, u"station beijing", 0, 0x7F0000, -1, 7},
        {"a missing word", station, u"beijing airport", 0, 0x7F, -1, 8},
        // ab: a at 0 and b at 2 first; looked for again from 2 on, the run 4-5.
        {"a word found again as a run", u"a b ab", u"ab", 19994, 0x30, 5, 2},
        // After the scattered hit at 2 only one unit is left: no run.
        {"no room for a run", u"a_b_", u"ab", 0, 0, -1, 0},
    };
    static constexpr GCHAR kSeparators[] = {' ', '(', ')', 0};
    for (const WordCase &c : cases) {
        SCOPED_TRACE(c.what);
        GCHAR words[POI_KEYWORD_UNITS];
        uint8_t ends[POI_KEYWORD_UNITS];
        int32_t count = 0;
        poi_parser_DivideWord(g(c.keyword), len(c.keyword), kSeparators, words, POI_KEYWORD_UNITS, ends, &count);
        uint64_t mask = 1;
        int32_t last = 99, matched = 99;
        EXPECT_EQ(poi_parser_KeywordMatchWord(g(c.text), len(c.text), words, ends, count, &mask, &last, &matched),
                  c.score);
        if (c.score > 0) {
            EXPECT_EQ(mask, c.mask);
        }
        EXPECT_EQ(last, c.last);
        EXPECT_EQ(matched, c.matched);
    }
    uint64_t mask = 1;
    const uint8_t ends[1] = {1};
    EXPECT_EQ(poi_parser_KeywordMatchWord(g(station), len(station), g(u"b"), ends, 0, &mask, nullptr, nullptr), 0);
    EXPECT_EQ(mask, 0u);
}

// ---- Normalisation ----------------------------------------------------------------------

TEST(PoiKeywordNormaliser, KeywordClassFollowsItsCharacters)
{
    struct Case {
        const char *what;
        int32_t language;
        std::u16string keyword, copied;
        int32_t keywordClass;
    };
    const Case cases[] = {
        {"letters", 0, u"abc", u"abc", POI_KEY_ALPHABETIC},
        {"letters and a space", 0, u"a b", u"a b", POI_KEY_ALPHABETIC},
        {"digits, bar and hyphen", 2, u"a|b-9", u"a|b-9", POI_KEY_ALPHABETIC},
        {"full-width letters and digit", 0, u"ＡＢ１", u"AB1", POI_KEY_ALPHABETIC},
        {"ideographic space", 0, u"\u3000a", u" a", POI_KEY_ALPHABETIC},
        {"a lone hyphen", 0, u"-", u"-", POI_KEY_CHARACTER},
        {"a lone full-width hyphen", 0, u"－", u"-", POI_KEY_CHARACTER},
        {"two hyphens", 0, u"--", u"--", POI_KEY_ALPHABETIC},
        {"a Chinese character", 0, u"ab店", u"ab店", POI_KEY_CHARACTER},
        {"a comma", 0, u"a,b", u"a,b", POI_KEY_CHARACTER},
        {"English", 1, u"abc", u"abc", POI_KEY_CHARACTER},
        {"empty", 0, u"", u"", POI_KEY_CHARACTER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GCHAR out[POI_KEYWORD_UNITS];
        EXPECT_EQ(poi_parser_CheckKeWord(c.language, g(c.keyword), out, POI_KEYWORD_UNITS), c.keywordClass);
        EXPECT_EQ(text(out), c.copied);
    }
    // The copy keeps to its size; the class is that of what was copied.
    GCHAR small[3] = {1, 1, 1};
    EXPECT_EQ(poi_parser_CheckKeWord(0, g(u"ab店"), small, 3), POI_KEY_ALPHABETIC);
    EXPECT_EQ(text(small), u"ab");
    EXPECT_EQ(poi_parser_CheckKeWord(0, nullptr, small, 3), POI_KEY_CHARACTER);
    EXPECT_EQ(poi_parser_CheckKeWord(0, g(u"a"), nullptr, 3), POI_KEY_CHARACTER);
}

TEST(PoiKeywordNormaliser, WidthConversionsCountTheirChanges)
{
    GCHAR out[8];
    int32_t n = -1;
    // Full-width A, full-width 1, ideographic space.
    EXPECT_EQ(poi_parser_Dbc2Sbc(g(u"Ａ１\u3000"), 3, out, 8, &n), 3);
    EXPECT_EQ(text(out), u"A1 ");
    EXPECT_EQ(n, 3);
    EXPECT_EQ(poi_parser_Dbc2Sbc(g(u"北Ａ～｟"), 4, out, 8, &n), 2);
    EXPECT_EQ(text(out), u"北A~｟");
    EXPECT_EQ(poi_parser_Sbc2Dbc(g(u"A1 北"), 4, out, 8, &n), 3);
    EXPECT_EQ(text(out), u"Ａ１\u3000北");
    // Cut to size - 1 units, terminated.
    EXPECT_EQ(poi_parser_Dbc2Sbc(g(u"ＡＢＣＤ"), 4, out, 3, &n), 2);
    EXPECT_EQ(text(out), u"AB");
    EXPECT_EQ(n, 2);
    EXPECT_EQ(poi_parser_Dbc2Sbc(g(u"ＡＢ"), 2, out, 0, &n), 0);
    EXPECT_EQ(n, 0);
}

TEST(PoiKeywordNormaliser, CharacterKindsAreFlagged)
{
    struct Case {
        const char *what;
        std::u16string s;
        int32_t other, alnum, symbol;
    };
    const Case cases[] = {
        {"letters, digits, space, bar", u"a1 |-", 0, 1, 0},
        {"Chinese", u"北京", 1, 0, 0},
        {"comma", u"a,b", 0, 1, 1},
        {"full-width exclamation", u"！", 0, 0, 1},
        {"full-width hyphen and bar", u"－｜", 0, 1, 0},
        {"full-width tilde", u"～", 0, 0, 1},
        {"Latin-1 letter", u"é", 0, 0, 1},
        {"full-width form past the ASCII ones", u"｟", 1, 0, 0},
        {"all three", u"京a。", 1, 1, 0},
        {"empty", u"", 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int32_t other = 7, alnum = 7, symbol = 7;
        EXPECT_EQ(poi_parser_CheckCharacter(g(c.s), len(c.s), &other, &alnum, &symbol), len(c.s));
        EXPECT_EQ(other, c.other);
        EXPECT_EQ(alnum, c.alnum);
        EXPECT_EQ(symbol, c.symbol);
    }
}

TEST(PoiKeywordNormaliser, CaseSpacesAndDigitsAreRewrittenInPlace)
{
    std::u16string s = u"12路";
    EXPECT_EQ(poi_parser_ConDigital2FstPy(reinterpret_cast<GCHAR *>(s.data()), len(s)), 3);
    EXPECT_EQ(s, u"YE路");
    s = u"0123456789";
    poi_parser_ConDigital2FstPy(reinterpret_cast<GCHAR *>(s.data()), len(s));
    EXPECT_EQ(s, u"LYESSWLQBJ");

    s = u"Kfc 北Ａb";
    poi_parser_MakeUpper(reinterpret_cast<GCHAR *>(s.data()), len(s));
    EXPECT_EQ(s, u"KFC 北ＡB");
    poi_parser_MakeLower(reinterpret_cast<GCHAR *>(s.data()), 2);
    EXPECT_EQ(s, u"kfC 北ＡB");

    std::u16string t = u"  a b \u3000 ";
    poi_parser_TrimLeft(reinterpret_cast<GCHAR *>(t.data()));
    EXPECT_EQ(text(g(t)), u"a b \u3000 ");
    poi_parser_TrimRight(reinterpret_cast<GCHAR *>(t.data()));
    EXPECT_EQ(text(g(t)), u"a b \u3000");
    t = u" a b  c ";
    poi_parser_FilterSpaceSbc(reinterpret_cast<GCHAR *>(t.data()));
    EXPECT_EQ(text(g(t)), u"abc");
    t = u"   ";
    poi_parser_TrimLeft(reinterpret_cast<GCHAR *>(t.data()));
    EXPECT_EQ(text(g(t)), u"");
}

TEST(PoiKeywordNormaliser, EightBitExtractsKeepToTheirSize)
{
    char out[8];
    // "Ab1" held in 16-bit units: its zero high bytes are dropped.
    const std::u16string ab1 = u"Ab1";
    EXPECT_EQ(poi_parser_GetAscii(ab1.data(), 6, out, 8), 3);
    EXPECT_STREQ(out, "Ab1");
    EXPECT_EQ(poi_parser_GetLetters(g(u"a1-B 2c"), 7, out, 8), 3);
    EXPECT_STREQ(out, "aBc");
    EXPECT_EQ(poi_parser_GetDigital(g(u"a1-B 2c"), 7, out, 8), 2);
    EXPECT_STREQ(out, "12");
    EXPECT_EQ(poi_parser_GetDigital(g(u"123456789"), 9, out, 4), 3);
    EXPECT_STREQ(out, "123");
    EXPECT_EQ(poi_parser_GetLetters(g(u"abc"), 3, out, 1), 0);
    EXPECT_STREQ(out, "");
}

// ---- Words and tokens --------------------------------------------------------------------

TEST(PoiKeywordWords, DivisionKeepsOneSeparatorBetweenWords)
{
    static constexpr GCHAR kSpace[] = {' ', 0};
    static constexpr GCHAR kSeparators[] = {' ', '(', ')', 0};
    struct Case {
        const char *what;
        std::u16string s;
        const GCHAR *separators;
        int32_t size;
        std::u16string buffer;
        std::vector<int> ends;
    };
    const Case cases[] = {
        {"repeated separators", u"a  b", kSpace, 64, u"a b", {1, 3}},
        {"leading and trailing separators", u"  ab cd  ", kSpace, 64, u"ab cd", {2, 5}},
        {"the separator that ended the word", u"(kfc) beijing", kSeparators, 64, u"kfc)beijing", {3, 11}},
        {"no separators", u"ab cd", nullptr, 64, u"ab cd", {5}},
        // abc, its space and a terminator fill 5 of 6 units; def has no room.
        {"no room for the next word", u"abc def", kSpace, 6, u"abc", {3}},
        // One unit of def fits before the terminator.
        {"a word cut to the room left", u"abc def", kSpace, 7, u"abc d", {3, 5}},
        {"a word of 64 units at most", std::u16string(70, u'a'), kSpace, 128, std::u16string(64, u'a'), {64}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<GCHAR> buffer(static_cast<size_t>(c.size) + 4, 0xFFFF);
        uint8_t ends[POI_KEYWORD_UNITS] = {};
        int32_t count = -1;
        EXPECT_EQ(poi_parser_DivideWord(g(c.s), len(c.s), c.separators, buffer.data(), c.size, ends, &count),
                  len(c.buffer));
        EXPECT_EQ(text(buffer.data()), c.buffer);
        ASSERT_EQ(count, static_cast<int32_t>(c.ends.size()));
        for (int32_t i = 0; i < count; ++i) EXPECT_EQ(ends[i], c.ends[static_cast<size_t>(i)]);
        // Nothing past the given size.
        for (size_t i = static_cast<size_t>(c.size); i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xFFFF);
    }
    GCHAR buffer[8];
    uint8_t ends[POI_KEYWORD_UNITS];
    int32_t count = 5;
    EXPECT_EQ(poi_parser_DivideWord(g(u"ab"), -1, kSpace, buffer, 8, ends, &count), 0);
    EXPECT_EQ(count, 0);
}

TEST(PoiKeywordWords, TokensEndAtDelimiters)
{
    std::u16string s = u"  ab, cd ,";
    static constexpr GCHAR kDelimiters[] = {' ', ',', 0};
    GCHAR *state = nullptr;
    GCHAR *t = poi_parser_StrTok(reinterpret_cast<GCHAR *>(s.data()), kDelimiters, &state);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(text(t), u"ab");
    t = poi_parser_StrTok(nullptr, kDelimiters, &state);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(text(t), u"cd");
    EXPECT_EQ(poi_parser_StrTok(nullptr, kDelimiters, &state), nullptr);
    EXPECT_EQ(poi_parser_StrTok(nullptr, kDelimiters, &state), nullptr);
}

TEST(PoiKeywordWords, ComparisonsNameTheRelation)
{
    struct Case {
        std::u16string a, b;
        int32_t compare, compareW;
    };
    const Case cases[] = {
        {u"abc", u"abc", 0, 0},  {u"abcd", u"abc", 1, 1}, {u"ab", u"abc", 2, 2},  {u"abx", u"abc", 3, 3},
        {u"a", u"abc", 3, 3},    {u"abxd", u"abc", 3, 3}, {u"", u"a", 2, 3},      {u"a", u"", 3, 3},
        {u"北京", u"北京站", 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a.begin(), c.a.end()) + " / " + std::string(c.b.begin(), c.b.end()));
        EXPECT_EQ(poi_parser_Compare(g(c.a), len(c.a), g(c.b), len(c.b)), c.compare);
        EXPECT_EQ(poi_parser_CompareW(g(c.a), len(c.a), g(c.b), len(c.b)), c.compareW);
    }
    EXPECT_EQ(poi_parser_WordMatchFromStart(g(u"ab"), 2, g(u"abc"), 3), 1);
    EXPECT_EQ(poi_parser_WordMatchFromStart(g(u"abc"), 3, g(u"abc"), 3), 1);
    EXPECT_EQ(poi_parser_WordMatchFromStart(g(u"abc"), 3, g(u"ab"), 2), 0);
    EXPECT_EQ(poi_parser_WordMatchFromStart(g(u"bc"), 2, g(u"abc"), 3), 0);
    EXPECT_EQ(poi_parser_WordMatchFromStart(g(u""), 0, g(u"abc"), 3), 0);
}

TEST(PoiKeywordWords, WordsFromTheStartOfTextWords)
{
    // "bei jing": word ends 3 and 8.
    const std::u16string keyword = u"bei jing";
    const uint8_t ends[] = {3, 8};
    struct Case {
        std::u16string s;
        int32_t words, at;
    };
    const Case cases[] = {
        {u"bei jing lu", 2, 7},
        {u"bei jing lu", 1, 2},
        // bai fails at a: the text goes on after its space, the keyword
        // from its start.
        {u"bai bei jing", 2, 11},
        // beijing: after bei the keyword wants a space; no space follows.
        {u"beijing", 2, -1},
        {u"bei jing", 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.s.begin(), c.s.end()));
        EXPECT_EQ(poi_parser_CheckMatchFromStart(g(keyword), ends, c.words, g(c.s), len(c.s)), c.at);
    }
}

// ---- The display match ---------------------------------------------------------------------

class PoiDisplayMatch : public ::testing::Test {
protected:
    void SetUp() override { navi::fake::reset(); }
    void TearDown() override { navi::fake::reset(); }
    void language(int32_t l) { kernel_.language(l); }
    poitest::KernelParams kernel_;
};

TEST_F(PoiDisplayMatch, ChineseLanguagesNormaliseTheKeyword)
{
    const std::u16string k64 = cjk(64);
    const MatchCase cases[] = {
        // A pinyin keyword compares in capitals: KFC in "KFC Mall".
        {"lower-case letters", u"KFC Mall", u"kfc", 19992, 0b111, 0, 0},
        {"full-width keyword", u"KFC Mall", u"ｋｆｃ", 19992, 0b111, 0, 0},
        // The text is normalised too: a name typed in full width.
        {"full-width text", u"ＫＦＣ店", u"kfc", 19996, 0b111, 0, 0},
        {"full-width digits in both", u"７天酒店", u"７天", 19996, 0b11, 0, 0},
        {"pinyin initials", u"BJZ", u"bjz", 19997, 0b111, 0, 0},
        {"Chinese characters", u"北京站", u"北京", 19997, 0b11, 0, 0},
        {"scattered", u"北方京城", u"北京", 9996, 0b101, 0, 0},
        // A keyword with a Chinese character is no pinyin keyword: its
        // letters keep their case.
        {"characters keep their case", u"KFC店", u"kfc店", 0, 0, 0, 0},
        {"no match", u"北京站", u"上海", 0, 0, 0, 0},
        // K of KFC is found in BANK, F is not: no match, and nothing to
        // highlight.
        {"part of the keyword", u"Bank", u"kfc", 0, 0, 0, 0},
        // Text and keyword are cut to 63 units.
        {"64-unit keyword", k64, k64, 20000 - 63, 0x7FFFFFFFFFFFFFFFull, 0, 0},
    };
    for (int32_t l : {0, 2}) {
        language(l);
        for (const MatchCase &c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", language " + std::to_string(l));
            uint64_t mask = 0xDEAD;
            EXPECT_EQ(poi_KeywordMatch(g(c.text), len(c.text), g(c.keyword), len(c.keyword), &mask), c.score);
            EXPECT_EQ(mask, c.mask);
        }
    }
}

TEST_F(PoiDisplayMatch, EnglishMatchesLowerCaseWords)
{
    language(1);
    const std::u16string station = u"Beijing Railway Station";
    struct Case {
        const char *what;
        std::u16string keyword;
        int32_t score;
        uint64_t mask;
    };
    const Case cases[] = {
        {"adjacent words", u"BEIJING railway", 19977, 0x7F7F},
        {"a word left out", u"beijing  station", 9977, 0x7F007F},
        {"words in brackets", u"(Beijing) Station", 9977, 0x7F007F},
        // No pinyin rule in English: a single word is a run of letters.
        {"one word", u"rail", 19977, 0xF00},
        {"out of order", u"station beijing", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        uint64_t mask = 0xDEAD;
        EXPECT_EQ(poi_KeywordMatch(g(station), len(station), g(c.keyword), len(c.keyword), &mask), c.score);
        if (c.score > 0) {
            EXPECT_EQ(mask, c.mask);
        }
    }
}

TEST_F(PoiDisplayMatch, TheKernelFacadeHandsBackTheMask)
{
    uint64_t mask = 0;
    EXPECT_EQ(MEK_POI_KeywordMatch(g(u"KFC Mall"), 8, g(u"mall"), 4, &mask), 19992);
    EXPECT_EQ(mask, 0b11110000u);
    // Without a mask, or without a text or keyword.
    EXPECT_EQ(MEK_POI_KeywordMatch(g(u"KFC Mall"), 8, g(u"kfc"), 3, nullptr), 19992);
    EXPECT_EQ(MEK_POI_KeywordMatch(nullptr, 8, g(u"kfc"), 3, &mask), 0);
    EXPECT_EQ(mask, 0u);
    EXPECT_EQ(MEK_POI_KeywordMatch(g(u"KFC Mall"), 8, nullptr, 3, &mask), 0);
    EXPECT_EQ(MEK_POI_KeywordMatch(g(u"KFC Mall"), 0, g(u"kfc"), 3, &mask), 0);
}

}  // namespace
