/*
 * Tests of the engine string module: copies, searches, comparisons, the
 * configuration-line reader, and the GBK and UTF-8 conversions.
 *
 * The conversions are checked against ICU's own converters (GB 18030 for the
 * two-byte GBK plane, CESU-8 for UTF-8 with surrogates encoded one by one),
 * never against tables of our own. Output buffers are surrounded by canary
 * units so that a write past the given size shows.
 */
#include "Engine/frame/base/gstring.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

/* ---- Helpers ------------------------------------------------------------- */

/* A NUL-terminated 16-bit engine string built from a UTF-16 literal. */
std::vector<GCHAR> G(std::u16string_view s)
{
    // The view of a literal leaves out its terminator, so the zero is added here. The vector owns
    // the text, and a test must keep it in a variable for as long as it uses data() or a pointer
    // into it.
    std::vector<GCHAR> v(s.begin(), s.end());
    v.push_back(0);
    return v;
}

// Reading stops at a zero unit, at max, or at once for a null pointer, which gives an empty
// string. With the default max the text must be terminated, so comparing U(buf) also relies on the
// function under test having written its terminator.
std::u16string U(const GCHAR *s, int32_t max = INT32_MAX)
{
    std::u16string r;
    for (int32_t i = 0; s && i < max && s[i]; ++i) {
        r.push_back(static_cast<char16_t>(s[i]));
    }
    return r;
}

// Owns one ICU converter, closed in the destructor. Copying is deleted because two owners would
// close the same converter twice.
struct Converter {
    explicit Converter(const char *name)
    {
        UErrorCode status = U_ZERO_ERROR;
        conv = ucnv_open(name, &status);
        EXPECT_TRUE(U_SUCCESS(status)) << name;
        // With the stop callbacks, input that ICU cannot map ends in an error status, which
        // FromUnicode and ToUnicode turn into a test failure. A substitution character would
        // instead slip into the expected value.
        ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        ucnv_setFromUCallBack(conv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    }
    ~Converter() { ucnv_close(conv); }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    std::string FromUnicode(std::u16string_view s)
    {
        // CESU-8 takes at most three bytes for a unit and GB 18030 at most four, so this is enough
        // for either. The extra four leave room for the terminator and keep the buffer non-empty
        // for empty text: two units get 12 bytes.
        std::string out(s.size() * 4 + 4, '\0');
        UErrorCode status = U_ZERO_ERROR;
        ucnv_reset(conv);
        const int32_t n = ucnv_fromUChars(conv, out.data(), static_cast<int32_t>(out.size()), s.data(),
                                          static_cast<int32_t>(s.size()), &status);
        EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
        // ICU returns the length without the terminator, and the string is cut to it. After a
        // failure n may be a needed length and not a written one, so the result becomes empty.
        out.resize(U_SUCCESS(status) ? static_cast<size_t>(n) : 0);
        return out;
    }
    std::u16string ToUnicode(std::string_view bytes)
    {
        // A decoded unit uses up at least one byte in both encodings, so the byte count bounds the
        // unit count.
        std::u16string out(bytes.size() + 4, u'\0');
        UErrorCode status = U_ZERO_ERROR;
        ucnv_reset(conv);
        const int32_t n = ucnv_toUChars(conv, out.data(), static_cast<int32_t>(out.size()), bytes.data(),
                                        static_cast<int32_t>(bytes.size()), &status);
        EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
        out.resize(U_SUCCESS(status) ? static_cast<size_t>(n) : 0);
        return out;
    }

    UConverter *conv = nullptr;
};

// The canaries are compared by value, so a stray write of the same value would go unseen. Expected
// outputs in guarded buffers should therefore not contain them.
constexpr GCHAR kCanary16 = 0xCCCC;
constexpr char kCanary8 = '\x5A';
// A stray write shows up to this many elements before or after the buffer; one that lands further
// away falls outside the vector altogether.
constexpr size_t kGuard = 8;

/* A buffer of `size` elements with canaries on both sides. */
template <typename C>
struct Guarded {
    // The usable part is filled with the canary too, so elements the tested function leaves alone
    // can be told from those it sets. For a size of 5 the vector has 21 elements and data() is at
    // index 8.
    Guarded(size_t size, C canary) : size(size), canary(canary), raw(size + 2 * kGuard, canary) {}
    C *data() { return raw.data() + kGuard; }
    /* True when nothing outside [data(), data() + written) changed. */
    bool IntactOutside(size_t written) const
    {
        for (size_t i = 0; i < raw.size(); ++i) {
            // The unused tail of the buffer counts as outside. With size 8 and written 3, indexes
            // 0 to 7 and 11 to 23 must still hold the canary, so a function that pads the rest
            // with zeros fails even though it stays within its size.
            if ((i < kGuard || i >= kGuard + written) && raw[i] != canary) {
                return false;
            }
        }
        return true;
    }
    size_t size;
    C canary;
    std::vector<C> raw;
};

/* ---- Copy, length, search, compare --------------------------------------- */

TEST(GstrCopy, ClassicCopiesIgnoreNullArguments)
{
    // The destination starts non-empty so that a null source which cleared it would show. The same
    // "x" is then the text that Gstrcat extends to "xab".
    GCHAR dst[16] = {'x', 0};
    auto ab = G(u"ab");
    EXPECT_EQ(Gstrcpy(dst, nullptr), dst);
    EXPECT_EQ(U(dst), u"x");
    EXPECT_EQ(Gstrcpy(nullptr, ab.data()), nullptr);
    EXPECT_EQ(Gstrcat(dst, ab.data()), dst);
    EXPECT_EQ(U(dst), u"xab");
    EXPECT_EQ(Gstrcat(dst, nullptr), dst);
    EXPECT_EQ(Gstrlen(dst), 3);
    EXPECT_EQ(Gstrlen(nullptr), 0);
    // The text has three units, so a result of 2 shows that the limit wins over the terminator.
    EXPECT_EQ(Gstrnlen(dst, 2), 2);

    char a[16] = "x";
    EXPECT_EQ(GstrcpyA(a, nullptr), a);
    GstrcatA(a, "yz");
    EXPECT_STREQ(a, "xyz");
    EXPECT_EQ(GstrlenA(a), 3);
    EXPECT_EQ(GstrlenA(nullptr), 0);
}

TEST(GstrCopy, NcopyZeroFillsTheRestAndAddsNoTerminatorWhenFull)
{
    auto src = G(u"ab");
    Guarded<GCHAR> buf(5, kCanary16);
    Gstrncpy(buf.data(), src.data(), 5);
    // The elements are compared one by one because U() stops at the first zero and would hide the
    // padding.
    EXPECT_EQ(std::vector<GCHAR>(buf.data(), buf.data() + 5), (std::vector<GCHAR>{'a', 'b', 0, 0, 0}));
    EXPECT_TRUE(buf.IntactOutside(5));

    auto longer = G(u"abcdefg");
    Guarded<GCHAR> cut(3, kCanary16);
    Gstrncpy(cut.data(), longer.data(), 3);
    // A full copy has no terminator, so U() must not be used on this buffer.
    EXPECT_EQ(std::vector<GCHAR>(cut.data(), cut.data() + 3), (std::vector<GCHAR>{'a', 'b', 'c'}));
    EXPECT_TRUE(cut.IntactOutside(3));  // no terminator after the n elements

    Guarded<char> a(4, kCanary8);
    GstrncpyA(a.data(), "abcdef", 4);
    EXPECT_EQ(std::string(a.data(), 4), "abcd");
    EXPECT_TRUE(a.IntactOutside(4));
    // The buffer still holds "abcd", so the three zeros expected after "z" must come from this
    // call. The explicit length of 4 keeps them in the expected string.
    GstrncpyA(a.data(), "z", 4);
    EXPECT_EQ(std::string(a.data(), 4), std::string("z\0\0\0", 4));
}

TEST(GstrCopy, BoundedCopiesReportTheCut)
{
    auto src = G(u"abcdef");
    Guarded<GCHAR> buf(4, kCanary16);
    // The capacity counts the terminator: of six units, three are kept, and the result 1 reports
    // the cut. A text that fits gives 0.
    EXPECT_EQ(Gstrlcpy(buf.data(), src.data(), 4), 1);
    EXPECT_EQ(U(buf.data()), u"abc");
    EXPECT_TRUE(buf.IntactOutside(4));
    // Unlike Gstrcpy, the bounded copy empties the destination for a null source and reports no
    // cut. The empty buffer is also the starting point of the appends below.
    EXPECT_EQ(Gstrlcpy(buf.data(), nullptr, 4), 0);
    EXPECT_EQ(U(buf.data()), u"");

    auto x = G(u"x");
    EXPECT_EQ(Gstrlcat(buf.data(), x.data(), 4), 0);
    // The capacity covers the whole destination and not just the added part. "x" is already there,
    // so "ab" and the terminator fill the four units and the remaining "cdef" is reported as cut.
    EXPECT_EQ(Gstrlcat(buf.data(), src.data(), 4), 1);
    EXPECT_EQ(U(buf.data()), u"xab");
    EXPECT_TRUE(buf.IntactOutside(4));
}

TEST(GstrSearch, CharactersAndSubstrings)
{
    auto one = G(u"a");
    auto empty = G(u"");
    auto abca = G(u"abca");
    // A match on the very first unit checks that the backward search reaches the start of the
    // text.
    EXPECT_EQ(Gstrrchr(one.data(), 'a'), one.data());
    EXPECT_EQ(Gstrrchr(empty.data(), 'a'), nullptr);
    EXPECT_EQ(Gstrrchr(abca.data(), 'a'), abca.data() + 3);
    EXPECT_EQ(Gstrchr(abca.data(), 'a'), abca.data());
    EXPECT_EQ(Gstrchr(abca.data(), 'c'), abca.data() + 2);
    EXPECT_EQ(Gstrchr(abca.data(), 'z'), nullptr);
    EXPECT_EQ(Gstrchr(abca.data(), 0), nullptr);  // the terminator is never matched
    EXPECT_EQ(Gstrrchr(abca.data(), 0), nullptr);
    EXPECT_EQ(Gstrchr(nullptr, 'a'), nullptr);
    EXPECT_EQ(Gstrrchr(nullptr, 'a'), nullptr);

    struct Case {
        const char *hay;
        const char *needle;
        int found;  // offset, or -1
    };
    const Case cases[] = {
        {"aaab", "aab", 1},  // a partial match must not skip the real one
        {"abc", "", 0},      // empty needle: hay itself
        {"abc", "abcd", -1}, {"abc", "c", 2}, {"", "a", -1}, {"abab", "bab", 1},
    };
    for (const Case &c : cases) {
        // Widening char by char is enough here because the table holds only ASCII; a byte above
        // 0x7F would not become the matching UTF-16 unit.
        std::u16string h16(c.hay, c.hay + std::strlen(c.hay));
        std::u16string n16(c.needle, c.needle + std::strlen(c.needle));
        auto hay = G(h16);
        auto needle = G(n16);
        GCHAR *g = Gstrstr(hay.data(), needle.data());
        char *a = GstrstrA(c.hay, c.needle);
        if (c.found < 0) {
            EXPECT_EQ(g, nullptr) << c.hay << " / " << c.needle;
            EXPECT_EQ(a, nullptr) << c.hay << " / " << c.needle;
        } else {
            // These are pointer comparisons: the result must point into the searched text itself,
            // at the expected offset. An equal string elsewhere would not do.
            EXPECT_EQ(g, hay.data() + c.found) << c.hay << " / " << c.needle;
            EXPECT_EQ(a, c.hay + c.found) << c.hay << " / " << c.needle;
        }
    }
}

TEST(GstrCompare, UnitsUnsignedBytesSigned)
{
    struct Case16 {
        std::u16string a, b;
        int32_t expected;
    };
    // The results are exactly -1, 0 or 1, and a text that is a prefix of the other sorts first.
    // Read as signed, 0xFFFF would be -1 and sort before 'a'; the expected 1 rules that out.
    const Case16 units[] = {
        {u"abc", u"abc", 0}, {u"abc", u"abd", -1}, {u"b", u"a", 1}, {u"ab", u"abc", -1}, {u"abc", u"ab", 1},
        {u"a", u"z", -1},                // -1, not the difference
        {u"\xFFFF", u"a", 1},            // unsigned units
        {u"\x4E2D", u"\x4E2C", 1}, {u"", u"", 0},
    };
    for (const Case16 &c : units) {
        auto a = G(c.a);
        auto b = G(c.b);
        EXPECT_EQ(Gstrcmp(a.data(), b.data()), c.expected);
    }

    struct Case8 {
        const char *a, *b;
        int32_t expected;
    };
    // The byte version compares signed values: 0xB0 reads as -80 and so sorts before 'A', which is
    // 65. An unsigned comparison would give 176 and turn the first two results round.
    const Case8 bytes[] = {
        {"\xB0", "A", -1},  // GBK bytes order before ASCII
        {"A", "\xB0", 1},   {"\xB0\xA1", "\xB0\xA2", -1}, {"abc", "abc", 0},
        {"a", "z", -1},     {"ab", "a", 1},                {"", "", 0},
    };
    for (const Case8 &c : bytes) {
        EXPECT_EQ(GstrcmpA(c.a, c.b), c.expected) << c.a << " / " << c.b;
    }
}

TEST(GstrCase, OnlyAsciiLettersChange)
{
    // The neighbours of the letter ranges ('@', '[', '`', '{') and non-ASCII
    // letters stay as they are.
    auto s = G(u"AbZ@[`{\u00C4\u4E2Dz");
    // The change is made in place and the same pointer comes back. U+00C4 does have a lower-case
    // form in Unicode, so it would show a conversion that goes beyond ASCII.
    EXPECT_EQ(Gstrlwr(s.data()), s.data());
    EXPECT_EQ(U(s.data()), u"abz@[`{\u00C4\u4E2Dz");
    // This works on the lowered text, so the 'Z' that became 'z' above has to come back as 'Z',
    // along with the letters that were lower-case from the start.
    EXPECT_EQ(Gstrupr(s.data()), s.data());
    EXPECT_EQ(U(s.data()), u"ABZ@[`{\u00C4\u4E2DZ");
    EXPECT_EQ(Gstrlwr(nullptr), nullptr);
}

/* ---- Configuration lines ------------------------------------------------- */

TEST(Gstrparse, ValueAfterKeyWithLineEndsRemoved)
{
    // The parser also edits the line it is given, so the table lists both the value copied out and
    // what remains of the line.
    struct Case {
        const char *line;
        const char *key;
        const char *value;
        const char *lineAfter;
    };
    // In "Host=a\nb" the LF at index 6 is the second-to-last of eight characters, so the line is
    // cut there and 'b' goes too. In "Host=a\n\nb" the last two places are 7 and 8; the cut falls
    // at 7 and the LF at 6 stays in the value. The line is trimmed even when the key is absent.
    const Case cases[] = {
        {"Host=abc\r\n", "Host=", "abc", "Host=abc"},
        {"Host=abc\n", "Host=", "abc", "Host=abc"},
        {"Host=abc\r", "Host=", "abc", "Host=abc"},
        {"Host=a\nb", "Host=", "a", "Host=a"},          // LF in the second-to-last place
        {"Host=a\n\nb", "Host=", "a\n", "Host=a\n"},     // only the last two places count
        {"Host=\r\n", "Host=", "", "Host="},
        {"# Host=x", "Host=", "x", "# Host=x"},         // the key anywhere in the line
        {"Port=80\r\n", "Host=", "", "Port=80"},         // absent key: out emptied
        {"", "Host=", "", ""},
    };
    for (const Case &c : cases) {
        char line[64];
        // The parser writes into the line, so it gets a writable copy and not the literal. A new
        // table entry must fit the 64 characters.
        std::strcpy(line, c.line);
        // Old content in the output shows whether an absent key or an empty value really clears
        // it.
        char out[32] = "stale";
        EXPECT_EQ(GstrparseA(line, c.key, out, sizeof out), out);
        EXPECT_STREQ(out, c.value) << c.line;
        EXPECT_STREQ(line, c.lineAfter) << c.line;

        // The 16-bit run starts again from c.line, because the local copy has already been trimmed
        // by GstrparseA.
        std::u16string l16(c.line, c.line + std::strlen(c.line));
        std::u16string k16(c.key, c.key + std::strlen(c.key));
        auto gline = G(l16);
        auto gkey = G(k16);
        GCHAR gout[32] = {'s', 't', 'a', 'l', 'e', 0};
        EXPECT_EQ(Gstrparse(gline.data(), gkey.data(), gout, 32), gout);
        EXPECT_EQ(U(gout), std::u16string(c.value, c.value + std::strlen(c.value))) << c.line;
    }
}

TEST(Gstrparse, ValueIsCutToCapacity)
{
    char line[] = "Name=abcdefgh\r\n";
    // A capacity of 4 leaves three bytes for the value and one for the terminator.
    Guarded<char> out(4, kCanary8);
    GstrparseA(line, "Name=", out.data(), 4);
    EXPECT_STREQ(out.data(), "abc");
    EXPECT_TRUE(out.IntactOutside(4));

    auto gline = G(u"Name=\u4E2D\u6587\u5B57\u7B26\n");
    auto key = G(u"Name=");
    // The 16-bit capacity counts units, not bytes: 3 gives two characters and the terminator.
    Guarded<GCHAR> gout(3, kCanary16);
    Gstrparse(gline.data(), key.data(), gout.data(), 3);
    EXPECT_EQ(U(gout.data()), u"\u4E2D\u6587");
    EXPECT_TRUE(gout.IntactOutside(3));

    // With capacity 0 there is no room even for a terminator, so the output must keep its content.
    // The pointer is returned all the same.
    GCHAR untouched[2] = {'k', 0};
    EXPECT_EQ(Gstrparse(gline.data(), key.data(), untouched, 0), untouched);
    EXPECT_EQ(untouched[0], 'k');
}

/* ---- GBK ----------------------------------------------------------------- */

/* The engine's rows outside the plane and the one 2000-edition mapping that
 * ICU (which follows the 2005 edition) gives differently. */
constexpr uint16_t kEuro = 0x20AC;
// The tests expect this unit for a lead byte of 0xFF with two unrelated trail bytes, 0xA1 and
// 0x40, just as lead 0x80 gives the euro sign with both 0x41 and 0x40.
constexpr uint16_t kLastLeadUnit = 0xF8F5;
constexpr uint8_t kA8BCLead = 0xA8;
constexpr uint8_t kA8BCTrail = 0xBC;
constexpr uint16_t kA8BC2000 = 0xE7C7;

TEST(GbkDecode, EdgeCases)
{
    // For Gmbstowcs, n counts 16-bit units including the terminator, while the result counts bytes
    // without it. Three decoded units therefore need an n of at least 4 and return 6.
    struct Case {
        const char *name;
        std::string bytes;
        int32_t n;
        std::u16string units;
        int32_t result;  // bytes written
    };
    // A trail byte that is too low (0x3F, or the terminator) ends the text before the lead byte,
    // while trail 0x7F or 0xFF gives '?' and decoding goes on after both bytes. Some literals are
    // split because a hex escape swallows following hex digits: "\xC4A" would be a single escape.
    const Case cases[] = {
        {"two characters and A", "\xD6\xD0\xCE\xC4" "A", 8, u"\u4E2D\u6587A", 6},
        {"n of 1: terminator only", "\xD6\xD0\xCE\xC4", 1, u"", 0},
        {"n cuts after one character", "\xD6\xD0\xCE\xC4" "A", 2, u"\u4E2D", 2},
        {"lead then 0x3F ends the text", "A\xD6\x3F" "B", 8, u"A", 2},
        {"lead then the terminator", "A\xD6", 8, u"A", 2},
        {"lead 0x80 row", "\x80\x41" "B", 8, u"\u20AC" "B", 4},
        {"lead 0xFF row", "\xFF\xA1", 8, u"\uF8F5", 2},
        {"trail 0x7F", "\xB0\x7F" "x", 8, u"?x", 4},
        {"trail 0xFF", "\xB0\xFF", 8, u"?", 2},
        {"A8BC as in the 2000 edition", "\xA8\xBC", 8, u"\uE7C7", 2},
        {"user-defined area to PUA", "\xAA\xA1\xFE\xFE", 8, u"\uE000\uE4C5", 4},
        {"empty", "", 8, u"", 0},
    };
    for (const Case &c : cases) {
        // The buffer has exactly n units, so a terminator written at index n would hit the canary
        // behind it.
        Guarded<GCHAR> buf(static_cast<size_t>(c.n), kCanary16);
        EXPECT_EQ(Gmbstowcs(buf.data(), c.n, c.bytes.c_str()), c.result) << c.name;
        EXPECT_EQ(U(buf.data()), c.units) << c.name;
        EXPECT_TRUE(buf.IntactOutside(c.units.size() + 1)) << c.name;
    }

    // A zero size or a null argument gives 0, and with the size 0 or a null source the buffer gets
    // no terminator either. Passing 0 to IntactOutside checks the whole buffer.
    Guarded<GCHAR> buf(4, kCanary16);
    EXPECT_EQ(Gmbstowcs(buf.data(), 0, "A"), 0);
    EXPECT_EQ(Gmbstowcs(nullptr, 4, "A"), 0);
    EXPECT_EQ(Gmbstowcs(buf.data(), 4, nullptr), 0);
    EXPECT_TRUE(buf.IntactOutside(0));
}

TEST(GbkDecode, SingleCharacter)
{
    struct Case {
        const char *bytes;
        int32_t n;
        int32_t result;
        GCHAR unit;
    };
    // Here n is the number of bytes available and the result is 1 for a decoded character. One
    // byte is too few, and an ASCII pair such as "AB" is not a two-byte character, so both give 0.
    const Case cases[] = {
        {"\xD6\xD0", 2, 1, 0x4E2D}, {"\xD6\xD0", 1, 0, 0},  {"AB", 2, 0, 0},
        {"\xD6\x3F", 2, 0, 0},      {"\x80\x40", 2, 1, kEuro}, {"\xFF\x40", 2, 1, kLastLeadUnit},
    };
    for (const Case &c : cases) {
        GCHAR out = 0;
        EXPECT_EQ(Gmbtowc(&out, c.bytes, c.n), c.result) << c.bytes;
        EXPECT_EQ(out, c.unit) << c.bytes;
    }
}

/* Every code of the two-byte plane decodes as ICU's GB 18030 converter says,
 * and every decoded unit inside the encodable ranges encodes back to its code
 * (the two tables are each other's reverse, bytes in the right order). */
TEST(GbkTables, TwoBytePlaneMatchesIcuAndRoundTrips)
{
    Converter gb18030("gb18030");
    int checked = 0;
    int roundTrips = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) {
                continue;
            }
            const char bytes[3] = {static_cast<char>(lead), static_cast<char>(trail), 0};
            // The one code on which the engine and ICU differ gets a fixed expected unit; the rest
            // come from ICU. The explicit length of 2 keeps the terminating zero out of the
            // conversion.
            const std::u16string expected =
                (lead == kA8BCLead && trail == kA8BCTrail) ? u"\uE7C7" : gb18030.ToUnicode(std::string_view(bytes, 2));
            // The loop uses ASSERT where later steps depend on the result, as expected[0] does
            // here. It also ends the test at the first wrong table entry instead of repeating the
            // failure for thousands of codes.
            ASSERT_EQ(expected.size(), 1u);
            GCHAR unit = 0;
            ASSERT_EQ(Gmbtowc(&unit, bytes, 2), 1);
            ASSERT_EQ(unit, expected[0]) << std::hex << lead << trail;
            ++checked;

            const uint16_t u = unit;
            // These are the ranges the encoder covers; they must be kept in step with it. A
            // decoded unit outside them, such as U+3400 and the others of extension A, has no way
            // back, and the branch below expects 0 bytes for it.
            const bool encodable = u < 0x0500 || (u >= 0x2000 && u < 0x2700) || (u >= 0x3000 && u < 0x3400) ||
                                   (u >= 0x4E00 && u < 0xA000) || (u >= 0xE000 && u < 0xE900) || u >= 0xF900;
            const GCHAR text[2] = {unit, 0};
            char back[4] = {};
            if (encodable) {
                // Two bytes and the terminator need three, so the size of 4 cannot be the reason
                // for a shorter result.
                ASSERT_EQ(Gwcstombs(back, 4, text), 2) << std::hex << u;
                ASSERT_EQ(std::string(back, 2), std::string(bytes, 2)) << std::hex << u;
                ++roundTrips;
            } else {
                EXPECT_EQ(Gwcstombs(back, 4, text), 0) << std::hex << u;
            }
        }
    }
    // There are 126 lead bytes from 0x81 to 0xFE, and 191 trail bytes from 0x40 to 0xFE less 0x7F.
    // The product, 23940, shows that no code was skipped.
    EXPECT_EQ(checked, 126 * 190);
    // All but the few ideographic description characters, radicals and
    // extension-A ideographs, which lie outside the encodable ranges.
    EXPECT_GT(roundTrips, 126 * 190 - 100);
}

TEST(GbkEncode, EdgeCases)
{
    // For Gwcstombs, n counts bytes including the terminator, and the result is the length without
    // it.
    struct Case {
        const char *name;
        std::u16string text;
        int32_t n;
        std::string bytes;
    };
    // Two kinds of failure are kept apart. A unit outside the encoder's ranges, such as U+0600,
    // ends the text; one inside them without a code gets its replacement, or '?' if there is none.
    // On size, "A" and a two-byte character need 1 + 2 + 1 = 4 bytes, so with n of 3 the character
    // is dropped whole.
    const Case cases[] = {
        {"A and a character", u"A\u4E2D", 8, "A\xD6\xD0"},
        {"unit without entry ends the text", u"ab\u0600cd", 8, "ab"},
        {"last unit before the ranges", u"ab\u1FFF", 8, "ab"},
        {"surrogate pair ends the text", u"ab\U0001F600cd", 8, "ab"},
        {"2005 edition's U+1E3F ends the text", u"a\u1E3F", 8, "a"},
        {"one-byte replacements keep the text going", u"a\u00A6b\u00B2c", 8, "a|b2c"},
        {"two-byte replacement", u"\u00C0", 8, "\xA8\xA4"},
        {"no replacement gives ?", u"x\uE865y", 8, "x?y"},
        {"C1 control gives ?", u"x\u0085y", 8, "x?y"},
        {"replacement by a control byte refused", u"x\uFFEBy", 8, "x?y"},
        {"euro sign by its two-byte code", u"\u20AC", 8, "\xA2\xE3"},
        {"PUA back to A8BC", u"\uE7C7", 8, "\xA8\xBC"},
        {"two-byte character without room", u"A\u4E2D", 3, "A"},
        {"one byte left after a character", u"\u4E2D\u6587", 4, "\xD6\xD0"},
        {"exactly filling", u"\u4E2D\u6587", 5, "\xD6\xD0\xCE\xC4"},
        {"replacement in the last byte", u"\u4E2D\u00A6", 4, "\xD6\xD0|"},
        {"n of 1: terminator only", u"abc", 1, ""},
        {"empty", u"", 4, ""},
    };
    for (const Case &c : cases) {
        auto text = G(c.text);
        Guarded<char> buf(static_cast<size_t>(c.n), kCanary8);
        EXPECT_EQ(Gwcstombs(buf.data(), c.n, text.data()), static_cast<int32_t>(c.bytes.size())) << c.name;
        EXPECT_EQ(std::string(buf.data()), c.bytes) << c.name;
        // When a two-byte character does not fit, the byte left over must stay untouched: with n
        // of 4 and two characters, the bytes at 0 to 2 are written and the one at 3 keeps its
        // canary.
        EXPECT_TRUE(buf.IntactOutside(c.bytes.size() + 1)) << c.name;
    }
    auto a = G(u"a");
    // The old content must survive all three calls: a null source does not empty the destination
    // here, unlike in GstrcpyAG.
    char dst[4] = "xy";
    EXPECT_EQ(Gwcstombs(dst, 0, a.data()), 0);
    EXPECT_EQ(Gwcstombs(dst, 4, nullptr), 0);
    EXPECT_EQ(Gwcstombs(nullptr, 4, a.data()), 0);
    EXPECT_STREQ(dst, "xy");
}

TEST(GbkEncode, SingleCharacterWritesTwoBytes)
{
    struct Case {
        GCHAR unit;
        int32_t n;
        int32_t result;
        const char *bytes;  // two bytes when result is 1
    };
    // The result counts characters, so it is 1 although two bytes are written. Room for two bytes
    // is needed in any case, since even a one-byte replacement fills the second with a NUL.
    const Case cases[] = {
        {0x4E2D, 2, 1, "\xD6\xD0"},
        {0x00A6, 2, 1, "|\0"},  // a one-byte replacement comes with a NUL
        {0x4E2D, 1, 0, ""},
        {0x0600, 2, 0, ""},
        {0xD83D, 2, 0, ""},
    };
    for (const Case &c : cases) {
        char out[4] = {kCanary8, kCanary8, kCanary8, kCanary8};
        EXPECT_EQ(Gwctomb(out, c.unit, c.n), c.result) << std::hex << c.unit;
        if (c.result) {
            // The length is given because the second byte may be a NUL, at which a plain C string
            // comparison would stop.
            EXPECT_EQ(std::string(out, 2), std::string(c.bytes, 2)) << std::hex << c.unit;
        } else {
            EXPECT_EQ(out[0], kCanary8);
        }
        // No terminator follows the two bytes, so a caller that wants a string has to add one.
        EXPECT_EQ(out[2], kCanary8);
    }
}

/* Texts wholly inside the plane: our bytes are ICU's GB 18030 bytes, and both
 * directions round-trip, also when the buffer is exactly full or one short. */
TEST(GbkConversion, TextsAgreeWithIcuAtExactAndShortSizes)
{
    const std::u16string texts[] = {
        u"",
        u"Beijing Road 12, Exit B",
        u"\u5317\u4EAC\u5E02\u6D77\u6DC0\u533A\u4E2D\u5173\u6751\u5927\u8857",  // a district address
        u"\u524D\u65B9500\u7C73\u53F3\u8F6C\uFF0C\u8FDB\u5165G4\u4EAC\u6E2F\u6FB3\u9AD8\u901F",
        u"\uFF08\u4E1C\uFF09\u3001\u3002\u201C\u201D\u2014\u00B7\u00D7",  // punctuation and symbols
        u"\u20AC\u00E0\u00E9\u01F9\u2116\u3000",  // euro, pinyin letters, numero, ideographic space
        u"\uE000\uE4C5\uE4C6\uE765",              // user-defined areas
        u"\u9F98\u9F99\u9FA5\uFA0C\uFE31\uFFE5",  // high ideographs, compatibility and full-width forms
    };
    Converter gb18030("gb18030");
    for (const std::u16string &text : texts) {
        // ICU's bytes serve as the expected output of the encoder and as the input of the decoder,
        // so an error shared by both engine directions cannot cancel itself out.
        const std::string bytes = gb18030.FromUnicode(text);
        auto src = G(text);
        const auto nBytes = static_cast<int32_t>(bytes.size());

        Guarded<char> enc(bytes.size() + 1, kCanary8);
        EXPECT_EQ(Gwcstombs(enc.data(), nBytes + 1, src.data()), nBytes);
        EXPECT_EQ(std::string(enc.data()), bytes);
        EXPECT_TRUE(enc.IntactOutside(bytes.size() + 1));

        Guarded<GCHAR> dec(text.size() + 1, kCanary16);
        // The size passed is in units and includes the terminator, but the result is in bytes,
        // hence the factor of 2.
        EXPECT_EQ(Gmbstowcs(dec.data(), static_cast<int32_t>(text.size()) + 1, bytes.c_str()),
                  static_cast<int32_t>(text.size()) * 2);
        EXPECT_EQ(U(dec.data()), text);
        EXPECT_EQ(U(dec.data()), gb18030.ToUnicode(bytes));
        EXPECT_TRUE(dec.IntactOutside(text.size() + 1));

        // An empty text has no last character to drop, and size() - 1 would wrap round.
        if (text.empty()) {
            continue;
        }
        // One byte short: the last character is left out whole.
        const std::u16string shorter = text.substr(0, text.size() - 1);
        const std::string shorterBytes = gb18030.FromUnicode(shorter);
        // Passing nBytes leaves nBytes - 1 bytes for text. If the last character takes two bytes,
        // one of these stays unused: eight bytes of text become six and a terminator, and the
        // eighth byte must keep its canary.
        Guarded<char> encShort(bytes.size(), kCanary8);
        EXPECT_EQ(Gwcstombs(encShort.data(), nBytes, src.data()), static_cast<int32_t>(shorterBytes.size()));
        EXPECT_EQ(std::string(encShort.data()), shorterBytes);
        EXPECT_TRUE(encShort.IntactOutside(shorterBytes.size() + 1));

        Guarded<GCHAR> decShort(text.size(), kCanary16);
        Gmbstowcs(decShort.data(), static_cast<int32_t>(text.size()), bytes.c_str());
        EXPECT_EQ(U(decShort.data()), shorter);
        EXPECT_TRUE(decShort.IntactOutside(text.size()));
    }
}

TEST(GbkConversion, WorkAreaCopiesAreBoundedTwice)
{
    // At most 259 characters through the work area, whatever dst can hold.
    const std::string as(300, 'a');
    GCHAR big[400];
    // No size is passed, so the destination must be a real array, whose length is known, and not a
    // pointer. This one is larger than the work area, so the cut seen here comes from the work
    // area alone.
    EXPECT_EQ(GstrcpyGA(big, as.c_str()), big);
    EXPECT_EQ(Gstrlen(big), GSTR_WORK_UNITS - 1);

    // Then cut again to dst's own size.
    std::string chinese;
    for (int i = 0; i < 200; ++i) {
        chinese += "\xD6\xD0";
    }
    GCHAR small[8];
    GstrcpyGA(small, chinese.c_str());
    // Eight units hold seven characters and the terminator, so this time the destination sets the
    // limit.
    EXPECT_EQ(U(small), std::u16string(7, u'\u4E2D'));

    // 16-bit to GBK: 259 bytes hold 129 two-byte characters, not 129.5.
    const std::u16string wide(200, u'\u4E2D');
    auto src = G(wide);
    char bytes[400];
    std::memset(bytes, kCanary8, sizeof bytes);
    EXPECT_EQ(GstrcpyAG(bytes, src.data()), bytes);
    // After 129 characters one byte of the work area is left, too little for another. The
    // terminator goes to index 258, and the next line checks that nothing is copied beyond it.
    EXPECT_EQ(std::strlen(bytes), 258u);
    EXPECT_EQ(bytes[259], kCanary8);

    char four[4];
    GstrcpyAG(four, src.data());
    // Three bytes are free for text, but a second character would need four, so just one is copied
    // and no half character is left at the end.
    EXPECT_STREQ(four, "\xD6\xD0");

    auto fits = G(u"a\u00A6b");
    GstrcpyAG(four, fits.data());
    // Three characters of one byte and the terminator fill the array exactly, so this text must
    // not be cut.
    EXPECT_STREQ(four, "a|b");

    // A NULL source empties dst instead of copying stale work-area content.
    GstrcpyGA(small, nullptr);
    EXPECT_EQ(small[0], 0);
    GstrcpyAG(four, nullptr);
    EXPECT_EQ(four[0], 0);
    EXPECT_EQ(GstrcpyGAn(nullptr, 8, "a"), nullptr);
}

TEST(GbkConversion, ToGcharsSharesOneBoundedBuffer)
{
    const std::string longText(2000, 'x');
    GCHAR *first = toGchars(longText.c_str());
    EXPECT_EQ(Gstrlen(first), GSTR_TOGCHARS_UNITS - 1);
    // The second call overwrites the text behind the first pointer. A caller must use or copy a
    // result before calling again and cannot pass two results to one function.
    GCHAR *second = toGchars("\xD6\xD0" "A");
    EXPECT_EQ(second, first);
    EXPECT_EQ(U(second), u"\u4E2DA");
    EXPECT_EQ(U(toGchars(nullptr)), u"");
}

/* ---- UTF-8 --------------------------------------------------------------- */

TEST(Utf8Encode, EdgeCases)
{
    // For Gwcstoutf8, n does not count the terminator, unlike in the GBK functions: the
    // destination must hold n + 1 bytes.
    struct Case {
        const char *name;
        std::u16string text;
        int32_t n;
        std::string bytes;
        int32_t result;
    };
    // A character that does not fit is left out whole: 'a' takes one byte and U+4E2D three, so n
    // of 3 gives "a" and n of 4 gives both. Surrogates are encoded like other units; U+D800
    // becomes ED A0 80.
    const Case cases[] = {
        {"a and a character, n 3", u"a\u4E2D", 3, "a", 1},
        {"a and a character, n 4", u"a\u4E2D", 4, "a\xE4\xB8\xAD", 4},
        {"two-byte sequences", u"\u00E9\u0416", 4, "\xC3\xA9\xD0\x96", 4},
        {"never splits a character", u"\u00E9\u0416", 3, "\xC3\xA9", 2},
        {"first character alone too long", u"\u4E2D", 2, "", 0},
        {"lone surrogate as three bytes", u"\xD800" "a", 8, "\xED\xA0\x80" "a", 4},
        {"highest unit", u"\uFFFF", 3, "\xEF\xBF\xBF", 3},
    };
    for (const Case &c : cases) {
        auto src = G(c.text);
        // dst holds n + 1 bytes.
        Guarded<char> buf(static_cast<size_t>(c.n) + 1, kCanary8);
        EXPECT_EQ(Gwcstoutf8(buf.data(), c.n, src.data()), c.result) << c.name;
        EXPECT_EQ(std::string(buf.data()), c.bytes) << c.name;
        EXPECT_TRUE(buf.IntactOutside(c.bytes.size() + 1)) << c.name;
    }

    // The empty text is written as a NUL byte and the terminator.
    auto empty = G(u"");
    Guarded<char> buf(2, kCanary8);
    // The NUL byte of an empty text counts towards n and the result, so two bytes are written and
    // 1 is returned. A caller must not take the result as the string length in this case.
    EXPECT_EQ(Gwcstoutf8(buf.data(), 1, empty.data()), 1);
    EXPECT_EQ(buf.data()[0], 0);
    EXPECT_EQ(buf.data()[1], 0);
    EXPECT_TRUE(buf.IntactOutside(2));

    // Without a buffer: the encoded length of the whole text, nothing written.
    auto text = G(u"a\u00E9\u4E2D");
    Guarded<char> none(4, kCanary8);
    // A null buffer or a size of 0 turns the call into a length query: 1 + 2 + 3 = 6 bytes,
    // without the terminator. The n of 10 has no influence when the buffer is null.
    EXPECT_EQ(Gwcstoutf8(nullptr, 10, text.data()), 6);
    EXPECT_EQ(Gwcstoutf8(none.data(), 0, text.data()), 6);
    EXPECT_TRUE(none.IntactOutside(0));
    EXPECT_EQ(Gwcstoutf8(nullptr, 0, empty.data()), 1);
}

TEST(Utf8Decode, EdgeCases)
{
    // For Gutf8towcs, n counts units without the terminator and the result counts units, not bytes
    // as with Gmbstowcs.
    struct Case {
        const char *name;
        std::string bytes;
        int32_t n;
        std::u16string units;
    };
    // Malformed input ends the text at the last complete character; no '?' is put in its place. A
    // four-byte sequence counts as malformed, whereas surrogates in three bytes are accepted one
    // by one: ED A0 BD gives D83D and ED B8 80 gives DE00.
    const Case cases[] = {
        {"stray continuation byte", "ab\x80", 8, u"ab"},
        {"four-byte lead", "a\xF0\x9F\x98\x80" "b", 8, u"a"},
        {"three-byte lead cut short", "a\xE4\xB8", 8, u"a"},
        {"two-byte lead cut short", "\xC3", 8, u""},
        {"lead followed by ASCII", "a\xE4" "bc", 8, u"a"},
        {"n limits the characters", "\xE4\xB8\xAD\xE6\x96\x87" "A", 2, u"\u4E2D\u6587"},
        {"surrogates one by one", "\xED\xA0\xBD\xED\xB8\x80", 8, u"\xD83D\xDE00"},
        {"0xFE byte", "a\xFE", 8, u"a"},
        {"empty", "", 8, u""},
    };
    for (const Case &c : cases) {
        // dst holds n + 1 units.
        Guarded<GCHAR> buf(static_cast<size_t>(c.n) + 1, kCanary16);
        EXPECT_EQ(Gutf8towcs(buf.data(), c.n, c.bytes.c_str()), static_cast<int32_t>(c.units.size())) << c.name;
        EXPECT_EQ(U(buf.data()), c.units) << c.name;
        EXPECT_TRUE(buf.IntactOutside(c.units.size() + 1)) << c.name;
    }

    // Counting only: the characters of the valid prefix, nothing written.
    Guarded<GCHAR> none(4, kCanary16);
    // The count stops at the stray 0x80, so "cd" is not included: one character of three bytes,
    // 'a' and 'b' make 3.
    EXPECT_EQ(Gutf8towcs(nullptr, 4, "\xE4\xB8\xAD" "ab\x80" "cd"), 3);
    EXPECT_EQ(Gutf8towcs(none.data(), 0, "\xE4\xB8\xAD" "ab"), 3);
    EXPECT_TRUE(none.IntactOutside(0));
}

/* Our UTF-8 is ICU's CESU-8 (surrogates encoded one by one), and for texts
 * without surrogates ICU's UTF-8; both directions, at the exact size and one
 * character short. */
TEST(Utf8Conversion, TextsAgreeWithIcuAtExactAndShortSizes)
{
    const std::u16string texts[] = {
        u"",
        u"Exit 12B, 3.5 km",
        u"\u5317\u4EAC\u5E02\u6D77\u6DC0\u533A\u4E2D\u5173\u6751\u5927\u8857",
        u"\u041C\u043E\u0441\u043A\u0432\u0430 / caf\u00E9 / \u03B1\u03B2",
        u"\u524D\u65B9500\u7C73\u53F3\u8F6C\uFF0C\u8FDB\u5165G4",
        u"\u6E2F\U0001F697\u53E3\U00020000",  // surrogate pairs: a car and an extension-B ideograph
        u"\u007F\u0080\u07FF\u0800\uFFFD",    // the boundaries of each sequence length
    };
    Converter cesu8("CESU-8");
    for (const std::u16string &text : texts) {
        const std::string bytes = cesu8.FromUnicode(text);
        auto src = G(text);
        const auto nBytes = static_cast<int32_t>(bytes.size());
        // Without units from D800 to DFFF, CESU-8 and UTF-8 are the same bytes, so ICU's separate
        // UTF-8 function can confirm the expected value.
        const bool hasSurrogates =
            std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= 0xD800 && c < 0xE000; });
        if (!hasSurrogates) {
            char utf8[256];
            int32_t length = 0;
            UErrorCode status = U_ZERO_ERROR;
            u_strToUTF8(utf8, sizeof utf8, &length, text.data(), static_cast<int32_t>(text.size()), &status);
            ASSERT_TRUE(U_SUCCESS(status));
            EXPECT_EQ(std::string(utf8, static_cast<size_t>(length)), bytes);
        }
        // The query gives the n to pass for the real call, with a buffer one byte larger. Empty
        // text is the exception where the result exceeds the text length.
        EXPECT_EQ(Gwcstoutf8(nullptr, 0, src.data()), text.empty() ? 1 : nBytes);
        EXPECT_EQ(Gutf8towcs(nullptr, 0, bytes.c_str()), static_cast<int32_t>(text.size()));
        if (text.empty()) {
            continue;  // the empty text's NUL byte is covered above
        }

        Guarded<char> enc(bytes.size() + 1, kCanary8);
        EXPECT_EQ(Gwcstoutf8(enc.data(), nBytes, src.data()), nBytes);
        EXPECT_EQ(std::string(enc.data()), bytes);
        EXPECT_TRUE(enc.IntactOutside(bytes.size() + 1));

        Guarded<GCHAR> dec(text.size() + 1, kCanary16);
        EXPECT_EQ(Gutf8towcs(dec.data(), static_cast<int32_t>(text.size()), bytes.c_str()),
                  static_cast<int32_t>(text.size()));
        EXPECT_EQ(U(dec.data()), text);
        EXPECT_EQ(U(dec.data()), cesu8.ToUnicode(bytes));
        EXPECT_TRUE(dec.IntactOutside(text.size() + 1));

        // One byte short: the last unit (1 to 3 bytes) is left out whole.
        const std::u16string shorter = text.substr(0, text.size() - 1);
        const char16_t last = text.back();
        // The last unit is measured by itself, so a low surrogate counts as three bytes, not as
        // half of a four-byte character.
        const size_t lastBytes = last < 0x80 ? 1 : (last < 0x800 ? 2 : 3);
        // Since units are encoded separately, the bytes of the shortened text are a prefix of the
        // full ones. In the text that ends in U+20000 the cut falls inside the pair, and the high
        // surrogate is expected to stay behind alone.
        const std::string shorterBytes = bytes.substr(0, bytes.size() - lastBytes);
        Guarded<char> encShort(bytes.size(), kCanary8);
        EXPECT_EQ(Gwcstoutf8(encShort.data(), nBytes - 1, src.data()), static_cast<int32_t>(shorterBytes.size()));
        EXPECT_EQ(std::string(encShort.data()), shorterBytes);
        EXPECT_TRUE(encShort.IntactOutside(shorterBytes.size() + 1));

        Guarded<GCHAR> decShort(text.size(), kCanary16);
        // All the bytes are passed in, so the unit limit is what stops the decoder. It may stop
        // between the two halves of a surrogate pair.
        Gutf8towcs(decShort.data(), static_cast<int32_t>(shorter.size()), bytes.c_str());
        EXPECT_EQ(U(decShort.data()), shorter);
        EXPECT_TRUE(decShort.IntactOutside(text.size()));
    }
}

}  // namespace
