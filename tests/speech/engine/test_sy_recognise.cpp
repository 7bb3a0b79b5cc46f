// The shared recognisers over token windows written as text
// (token_window.h): web and e-mail addresses, abbreviations, acronyms and
// the mark table. Expected token counts are counted by hand from the text.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "speech/engine/text/sy_recognise.h"
#include "tests/speech/engine/token_window.h"

namespace {

using navi::speechtest::tokens;
using navi::speechtest::TokenWindow;

struct Case {
    const char *text;
    uint32_t pos;
    uint32_t expected;
};

void runTable(const char *what, uint32_t (*fn)(const syTokenView *, uint32_t), const Case *cases, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        const TokenWindow w = tokens(cases[i].text);
        const syTokenView v = w.view();
        EXPECT_EQ(fn(&v, cases[i].pos), cases[i].expected)
            << what << "(\"" << cases[i].text << "\", " << cases[i].pos << ")";
    }
}

TEST(SyRecognise, WebAddresses)
{
    const Case cases[] = {
        {"www.navi.com", 0, 5},
        {"WWW.NAVI.COM", 0, 5},
        {"http://a.cn", 0, 7},          // the prefix needs 7 tokens: exactly there
        {"HTTP://www.navi.com", 0, 9},
        {"http://ab", 0, 0},            // too short for the prefix; "http" alone has no domain
        {"mail.navi.com.cn", 0, 7},
        {"navi.com.hk", 0, 3},          // up to the last domain
        {"a.cn.x", 0, 3},
        {"navi.c", 0, 3},               // a part abbreviating com or cn
        {"navi.co", 0, 3},
        {"navi.comx", 0, 0},            // four letters are no beginning of a domain
        {"navi.info", 0, 0},
        {"www.navi", 0, 0},
        {"163.com", 0, 3},
        {"see www.navi.com now", 2, 5},
        {"see www.navi.com now", 0, 0},
        {".com", 0, 0},
        {"navi", 0, 0},
        {"www.navi.com", 5, 0},         // past the window
        {"www.navi.com", 9, 0},
    };
    runTable("urlLength", urlLength, cases, sizeof cases / sizeof cases[0]);
}

TEST(SyRecognise, EmailAddresses)
{
    const Case cases[] = {
        {"x@y.org", 0, 5},
        {"abc123@navi.com", 0, 6},      // letters and digits before the at sign
        {"write to x@y.org", 4, 5},
        {"a@b.c", 0, 5},
        {"x@y.info", 0, 0},
        {"x@yz", 0, 0},                 // fewer than 5 tokens
        {"@y.org", 0, 0},
        {"john.smith@navi.com", 0, 0},  // a full stop is no name part before the at sign
        {"john.smith@navi.com", 2, 5},
        {"x@y.org", 1, 0},
    };
    runTable("emailLength", emailLength, cases, sizeof cases / sizeof cases[0]);
}

TEST(SyRecognise, Abbreviations)
{
    const Case cases[] = {
        {"U.S.A.", 0, 6},
        {"U.S. army", 0, 4},
        {"U.S.A", 0, 4},       // two pairs; the last letter has no full stop
        {"A. Smith", 0, 2},    // one letter before a blank
        {"A.\nSmith", 0, 2},   // the newline is a blank too
        {"I. Smith", 0, 0},    // the pronoun
        {"A.Smith", 0, 0},
        {"No. 5", 0, 4},
        {"No.5", 0, 3},
        {"no.  5", 0, 5},      // two blanks
        {"No. x", 0, 0},
        {"No.", 0, 0},
        {"Co., LTD", 0, 5},
        {"Co., Ltd.", 0, 6},
        {"Co.", 0, 2},
        {"Co., Inc", 0, 2},
        {"Dr.", 0, 2},
        {"Mrs.", 0, 2},
        {"sept.", 0, 2},
        {"Thurs.", 0, 2},      // five letters, listed
        {"Prof", 0, 0},        // no full stop
        {"Doc.", 0, 0},        // not listed
        {"January.", 0, 0},
        {"PH.", 0, 0},
        {"Ph.D.", 0, 0},
        {"5.", 0, 0},
        {"see Dr. Li", 2, 2},
    };
    runTable("abbreviationLength", abbreviationLength, cases, sizeof cases / sizeof cases[0]);
}

TEST(SyRecognise, Acronyms)
{
    const Case cases[] = {
        {"NASA发射", 0, 1},          // before a word that is no symbol
        {"NASA12", 0, 1},
        {"NASA-1", 0, 1},            // the hyphen is no mark of the table
        {"NASA…x", 0, 1},            // nor is a single ellipsis
        {"NASA\nx", 0, 1},           // only the space A1 A1 counts as the blank here
        {"NASA", 0, 0},              // the window's last token
        {"NASA launches", 0, 0},     // before the blank
        {"NASA,", 0, 0},
        {"NASA。", 0, 0},
        {"NASA……", 0, 0},            // the doubled ellipsis is a mark
        {"Nasa发", 0, 0},
        {"ABCDEFGHIJ发", 0, 1},      // 10 capitals
        {"ABCDEFGHIJK发", 0, 0},     // 11
        {"123发", 0, 0},
        {"the NASA发", 2, 1},
    };
    runTable("isAcronym", isAcronym, cases, sizeof cases / sizeof cases[0]);
}

TEST(SyRecognise, MarkTable)
{
    struct MarkCase {
        const char *text;
        uint32_t cls;
        uint32_t tokens;
    };
    const MarkCase cases[] = {
        {",", SY_MARK_CLAUSE, 1},    {";", SY_MARK_CLAUSE, 1},    {"\"", SY_MARK_CLAUSE, 1},
        {"“", SY_MARK_CLAUSE, 1},    {"”", SY_MARK_CLAUSE, 1},    {"，", SY_MARK_CLAUSE, 1},
        {".", SY_MARK_SENTENCE, 1},  {"。", SY_MARK_SENTENCE, 1}, {"?", SY_MARK_SENTENCE, 1},
        {"？", SY_MARK_SENTENCE, 1}, {"!", SY_MARK_SENTENCE, 1},  {"……", SY_MARK_SENTENCE, 2},
        {"——", SY_MARK_SENTENCE, 2}, {"…", SY_MARK_NONE, 0},      {"—", SY_MARK_NONE, 0},
        {"、", SY_MARK_NONE, 0},     {":", SY_MARK_NONE, 0},      {" ", SY_MARK_NONE, 0},
        {"a", SY_MARK_NONE, 0},      {"路", SY_MARK_NONE, 0},
    };
    for (const MarkCase &c : cases) {
        const TokenWindow w = tokens(c.text);
        const syTokenView v = w.view();
        uint32_t spanned = 99;
        EXPECT_EQ(syMarkClass(&v, 0, &spanned), c.cls) << c.text;
        EXPECT_EQ(spanned, c.tokens) << c.text;
    }
    const TokenWindow w = tokens("…a");
    const syTokenView v = w.view();
    EXPECT_EQ(syMarkClass(&v, 0, nullptr), SY_MARK_NONE);  // the second half is missing
    EXPECT_EQ(syMarkClass(&v, 2, nullptr), SY_MARK_NONE);  // past the window
}

}  // namespace
