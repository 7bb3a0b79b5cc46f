/*
 * Tests of the engine's formatted output: Gsnprintf and its array forms,
 * format_integer, and the bounded 8-bit GsnprintfA.
 *
 * Every format case runs at every capacity from 0 to one past its length:
 * the output must be the expected text cut to capacity - 1 units and
 * terminated, the result its length, and the canaries around the buffer
 * untouched.
 */
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/base/gtext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// None of the expected texts contains this value and it differs from the terminator, so a stray
// write of either shows up as a changed unit.
constexpr GCHAR kCanary = 0xCCCC;
// Guard units on each side of the buffer. A write further out than this would leave the vector and
// go undetected by the scan.
constexpr size_t kGuard = 8;

// Reads up to the terminator, so the buffer must already be terminated. A null pointer gives an
// empty string.
std::u16string U(const GCHAR *s)
{
    std::u16string r;
    for (; s && *s; ++s) {
        r.push_back(static_cast<char16_t>(*s));
    }
    return r;
}

using Call = std::function<int32_t(GCHAR *buf, int32_t capacity)>;

// The expected text is the full, uncut output. RunAt derives the cut text and the result for each
// capacity from it, so a new case needs only one string.
struct Case {
    const char *name;
    Call call;
    std::u16string expected;
};

/* Runs one case at one capacity inside a guarded buffer. */
void RunAt(const Case &c, int32_t capacity)
{
    std::vector<GCHAR> raw(static_cast<size_t>(capacity) + 2 * kGuard, kCanary);
    GCHAR *buf = raw.data() + kGuard;
    const int32_t n = c.call(buf, capacity);
    // One unit is reserved for the terminator: "  -42" has 5 units, so capacity 3 keeps 2 and
    // capacity 6 keeps all 5. Capacity 0 is handled apart because capacity - 1 would turn into a
    // huge size_t and the minimum would be the full length.
    const size_t kept = capacity > 0 ? std::min(c.expected.size(), static_cast<size_t>(capacity - 1)) : 0;
    SCOPED_TRACE(testing::Message() << c.name << " at capacity " << capacity);
    // The result counts the units actually stored, unlike C's snprintf, which returns the length
    // the uncut text would have had.
    EXPECT_EQ(n, static_cast<int32_t>(kept));
    if (capacity > 0) {
        EXPECT_EQ(std::u16string(buf, buf + kept), c.expected.substr(0, kept));
        EXPECT_EQ(buf[kept], 0);
    }
    // The terminator counts as written. At capacity 0 not even that may be stored, so the whole
    // vector must still hold canaries.
    const size_t written = capacity > 0 ? kept + 1 : 0;
    for (size_t i = 0; i < raw.size(); ++i) {
        // This also covers units inside the capacity but behind the terminator: the formatter may
        // not clear or pad the rest of the buffer.
        if (i < kGuard || i >= kGuard + written) {
            // The index is shown relative to the buffer start, so a negative number means a write
            // in front of it.
            ASSERT_EQ(raw[i], kCanary) << "unit " << static_cast<long>(i) - static_cast<long>(kGuard);
        }
    }
}

void RunCases(const std::vector<Case> &cases)
{
    for (const Case &c : cases) {
        // The smallest capacity that holds the whole text with its terminator. The loop goes one
        // further, so that one spare unit must stay untouched: "  -42" runs at capacities 0 to 7.
        const auto full = static_cast<int32_t>(c.expected.size()) + 1;
        for (int32_t capacity = 0; capacity <= full + 1; ++capacity) {
            RunAt(c, capacity);
        }
    }
}

// The arguments are captured by value, because the call is stored and repeated for each capacity.
// At least one argument must follow the format, which is why formats without a conversion pass an
// unused 0.
#define FMT(format, ...) [=](GCHAR *b, int32_t cap) { return Gsnprintf(b, cap, GSTR(format), __VA_ARGS__); }

TEST(Gsnprintf, IntegerConversions)
{
    // Several rows differ from C: a precision does not cancel zero-pad (%08.3d of 7 gives
    // 00000007), %.0d of 0 still prints a digit, and %#x of 0 keeps its prefix. Sign and prefix
    // count towards the width, so %#08x of 255 is 0x plus six digits. With h only the low 16 bits
    // count: 65535 prints as -1 when signed, and 0x12345 as 2345.
    RunCases({
        {"%5d", FMT(u"%5d", -42), u"  -42"},
        {"%-5d", FMT(u"%-5d|", -42), u"-42  |"},
        {"%05d", FMT(u"%05d", -42), u"-0042"},
        {"%.3d", FMT(u"%.3d", 7), u"007"},
        {"%#x", FMT(u"%#x", 255), u"0xff"},
        {"%#X", FMT(u"%#X", 255), u"0xFF"},
        {"%#o", FMT(u"%#o", 8), u"010"},
        {"%+d 0", FMT(u"%+d", 0), u"+0"},
        {"% d", FMT(u"% d", 5), u" 5"},
        {"%+ d", FMT(u"%+ d", 5), u"+5"},
        {"%hd", FMT(u"%hd", 65535), u"-1"},
        {"%hu", FMT(u"%hu", 65535), u"65535"},
        {"%hx", FMT(u"%hx", 0x12345), u"2345"},
        {"%d min", FMT(u"%d", INT_MIN), u"-2147483648"},
        {"%i max", FMT(u"%i", INT_MAX), u"2147483647"},
        {"%ld is 32 bits", FMT(u"%ld %Ld", -7, 8), u"-7 8"},
        {"%u", FMT(u"%u", -1), u"4294967295"},
        {"%+u ignores the sign flags", FMT(u"%+u % u", 3u, 4u), u"3 4"},
        {"%o", FMT(u"%o", 511), u"777"},
        {"%x", FMT(u"%x %X", 0xDEADBEEFu, 0xABCu), u"deadbeef ABC"},
        {"%08.3d", FMT(u"%08.3d", 7), u"00000007"},
        {"%8.3d", FMT(u"%8.3d", -7), u"    -007"},
        {"%-+6d", FMT(u"%-+6d|", 12), u"+12   |"},
        {"%#08x", FMT(u"%#08x", 255), u"0x0000ff"},
        {"%#8x", FMT(u"%#8x", 255), u"    0xff"},
        {"%#x of 0", FMT(u"%#x", 0), u"0x0"},
        {"%.0d of 0", FMT(u"%.0d", 0), u"0"},
        {"%*d", FMT(u"%*d|", 4, 7), u"   7|"},
        {"%*d negative width", FMT(u"%*d|", -4, 7), u"7   |"},
        {"%.*d", FMT(u"%.*d", 3, 7), u"007"},
        {"%.*d negative precision", FMT(u"%.*d", -3, 7), u"7"},
        {"%.d", FMT(u"%.d", 7), u"7"},
        {"date", FMT(u"%04d-%02d-%02d", 2024, 3, 9), u"2024-03-09"},
    });
}

TEST(Gsnprintf, TextAndCharacters)
{
    const GCHAR *hello = GSTR(u"hello");
    const GCHAR *city = GSTR(u"\u5317\u4EAC");
    const GCHAR *nothing = nullptr;
    // An unknown conversion is copied as % and its letter, its flags and width are dropped, and no
    // argument is consumed: in "%q%d" the 5 still reaches %d. Null text prints as "null" and is
    // padded like other text.
    RunCases({
        {"%s", FMT(u"<%s>", hello), u"<hello>"},
        {"%s NULL", FMT(u"%s", nothing), u"null"},
        {"%6s NULL", FMT(u"%6s", nothing), u"  null"},
        {"%.2s", FMT(u"%.2s", hello), u"he"},
        {"%7s", FMT(u"%7s", hello), u"  hello"},
        {"%-7s", FMT(u"%-7s|", hello), u"hello  |"},
        {"%07s pads with spaces", FMT(u"%07s", hello), u"  hello"},
        {"%.9s longer than the text", FMT(u"%.9s", hello), u"hello"},
        {"16-bit text", FMT(u"%s\u5E02%s", city, hello), u"\u5317\u4EAC\u5E02hello"},
        {"%s%s", FMT(u"%s%s", city, city), u"\u5317\u4EAC\u5317\u4EAC"},
        {"%c", FMT(u"%c%c", 'A', 0x4E2D), u"A\u4E2D"},
        {"%3c", FMT(u"%3c|%-3c|", 'x', 'y'), u"  x|y  |"},
        {"%%", FMT(u"100%% %d", 1), u"100% 1"},
        {"unknown conversion", FMT(u"%q%d", 5), u"%q5"},
        {"unknown after flags", FMT(u"%-5q%d", 5), u"%q5"},
        {"lone % at the end", FMT(u"abc%", 0), u"abc%"},
        {"% and flags at the end", FMT(u"abc%-5", 0), u"abc%"},
    });
}

TEST(Gsnprintf, FloatingPoint)
{
    // The sign comes first and the padding goes between it and the digits: -3.5 in %8.2f is the
    // sign, three spaces and 3.50, eight units in all. Exact ties such as 2.25 and 120.25 round to
    // the even digit, and 1e20 is beyond the range of a 64-bit integer.
    RunCases({
        {"%8.2f", FMT(u"%8.2f", -3.5), u"-   3.50"},
        {"%08.2f ignores zero-pad", FMT(u"%08.2f", -3.5), u"-   3.50"},
        {"%-8.2f ignores left-justify", FMT(u"%-8.2f|", -3.5), u"-   3.50|"},
        {"%.1f", FMT(u"%.1f", 2.25), u"2.2"},
        {"%0.1f", FMT(u"%0.1f", 12.36), u"12.4"},
        {"%.4f", FMT(u"%.4f", 3.14159265), u"3.1416"},
        {"%f default precision", FMT(u"%f", 1.5), u"1.500000"},
        {"%+.1f", FMT(u"%+.1f % .1f", 2.5, 2.5), u"+2.5  2.5"},
        {"%.0f", FMT(u"%.0f", -5.0), u"-5"},
        {"%6.1f", FMT(u"%6.1f", 120.25), u" 120.2"},
        {"%.2f large", FMT(u"%.2f", 1e20), u"100000000000000000000.00"},
    });
}

TEST(Gsnprintf, PointersAndAddresses)
{
    const uint8_t ip[4] = {192, 168, 0, 1};
    const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    const uint8_t *none = nullptr;
    // These pointers are only printed, never dereferenced.
    auto *small = reinterpret_cast<void *>(uintptr_t{0x1234});
    // Needs ten hex digits, so it shows that %p is not cut to 32 bits. The constant compiles only
    // where uintptr_t is wider than that.
    auto *wide = reinterpret_cast<void *>(uintptr_t{0x123456789A});
    // %a reads four bytes and %la six, and a zero byte does not end them: the first four bytes of
    // mac give 0.26.43.60. %p pads with zeros to 8 digits by default, the 0x of %#p takes two of
    // those places, and an explicit width pads with spaces instead.
    RunCases({
        {"%a", FMT(u"%a", ip), u"192.168.0.1"},
        {"%a zero byte", FMT(u"%a", mac), u"0.26.43.60"},
        {"%15a", FMT(u"%15a|", ip), u"    192.168.0.1|"},
        {"%-15a", FMT(u"%-15a|", ip), u"192.168.0.1    |"},
        {"%la", FMT(u"%la", mac), u"00:1a:2b:3c:4d:5e"},
        {"%lA", FMT(u"%lA", mac), u"00:1A:2B:3C:4D:5E"},
        {"%A without l", FMT(u"%A", ip), u"192.168.0.1"},
        {"%19la", FMT(u"%19la", mac), u"  00:1a:2b:3c:4d:5e"},
        {"%a NULL", FMT(u"%a", none), u"null"},
        {"%p", FMT(u"%p", small), u"00001234"},
        {"%p past 8 digits", FMT(u"%p", wide), u"123456789a"},
        {"%10p", FMT(u"%10p", small), u"      1234"},
        {"%#p", FMT(u"%#p", small), u"0x001234"},
    });
}

TEST(Gsnprintf, CountConversionStoresNothingAndKeepsArgumentsAligned)
{
    int count = -123;
    // %n must still take its pointer from the argument list, otherwise the second %d would print
    // that pointer and not 2.
    RunCases({{"%n", FMT(u"%d%n|%d", 1, &count, 2), u"1|2"}});
    EXPECT_EQ(count, -123);
}

TEST(Gsnprintf, HugeWidthsAreCutAtCapacity)
{
    GCHAR buf[16];
    EXPECT_EQ(Gsnprintf(buf, 16, GSTR(u"%2000000000d"), 5), 15);
    EXPECT_EQ(U(buf), std::u16string(15, u' '));
    // This width does not fit in 32 bits, yet it must act as a very large one and not wrap. The
    // closing bar falls past the cut.
    EXPECT_EQ(Gsnprintf(buf, 16, GSTR(u"%-99999999999d|"), 5), 15);
    EXPECT_EQ(U(buf), u"5" + std::u16string(14, u' '));
    EXPECT_EQ(Gsnprintf(buf, 16, GSTR(u"%.2000000000d"), 5), 15);
    EXPECT_EQ(U(buf), std::u16string(15, u'0'));
    // A negative * width means left-justify, but INT_MIN has no positive counterpart in int, so
    // negating it as an int would overflow.
    EXPECT_EQ(Gsnprintf(buf, 16, GSTR(u"%*s"), INT_MIN, GSTR(u"ab")), 15);
    EXPECT_EQ(U(buf), u"ab" + std::u16string(13, u' '));
    EXPECT_EQ(Gsnprintf(buf, 16, GSTR(u"%.400f"), 1.0), 15);
    EXPECT_EQ(U(buf), u"1.0000000000000");
}

TEST(Gsnprintf, ArrayFormsUseTheArraySize)
{
    GCHAR buf[6];
    // The capacity comes from the array type: of the nine units of 1234-5678, five fit beside the
    // terminator.
    EXPECT_EQ(Gsprintf(buf, GSTR(u"%d-%d"), 1234, 5678), 5);
    EXPECT_EQ(U(buf), u"1234-");

    char bytes[6];
    EXPECT_EQ(GsprintfA(bytes, "%d-%d", 1234, 5678), 5);
    EXPECT_STREQ(bytes, "1234-");
    EXPECT_EQ(GsprintfA(bytes, "%s", "ab"), 2);
    EXPECT_STREQ(bytes, "ab");

    EXPECT_EQ(Gsnprintf(nullptr, 6, GSTR(u"x")), 0);
    // A null format still terminates the buffer. It held "1234-" before, so the zero in the first
    // unit comes from this call.
    EXPECT_EQ(Gsnprintf(buf, 6, nullptr), 0);
    EXPECT_EQ(buf[0], 0);
}

TEST(GsnprintfA, CutsAndTerminates)
{
    char raw[16];
    std::memset(raw, 'Z', sizeof raw);
    // Capacity 5 allows writes to raw[4] to raw[8] only, so the bytes on both sides must keep
    // their Z.
    EXPECT_EQ(GsnprintfA(raw + 4, 5, "%s/%d", "abc", 42), 4);
    EXPECT_STREQ(raw + 4, "abc/");
    EXPECT_EQ(raw[3], 'Z');
    EXPECT_EQ(raw[9], 'Z');
    EXPECT_EQ(GsnprintfA(raw + 4, 0, "%d", 1), 0);
    // The 'a' is left from the call before, which shows that capacity 0 stores nothing, not even a
    // terminator.
    EXPECT_EQ(raw[4], 'a');
    EXPECT_EQ(GsnprintfA(raw + 4, 8, "%.1f", 2.25), 3);
    EXPECT_STREQ(raw + 4, "2.2");
}

TEST(FormatInteger, BasesFlagsAndCapacity)
{
    struct Case {
        uint32_t value;
        int32_t base, width, precision;
        uint32_t flags;
        const char16_t *expected;
    };
    // A width or precision of -1 means none was given. The value is passed as unsigned bits, and
    // GFMT_SIGNED decides whether 0xFFFFFFFF reads as -1 or 4294967295.
    const Case cases[] = {
        {5, 2, -1, -1, 0, u"101"},
        {35, 36, -1, -1, 0, u"z"},
        {35, 36, -1, -1, GFMT_UPPER, u"Z"},
        {0xFFFFFFFFu, 10, -1, -1, GFMT_SIGNED, u"-1"},
        {0xFFFFFFFFu, 10, -1, -1, 0, u"4294967295"},
        {0x80000000u, 10, -1, -1, GFMT_SIGNED, u"-2147483648"},
        {42, 10, 6, -1, GFMT_ZEROPAD | GFMT_PLUS | GFMT_SIGNED, u"+00042"},
        {42, 10, 6, -1, GFMT_ZEROPAD | GFMT_LEFT, u"42    "},  // left-justify cancels zero-pad
        {8, 8, 5, -1, GFMT_ALT | GFMT_ZEROPAD, u"00010"},
        {0, 16, -1, 3, 0, u"000"},
    };
    for (const Case &c : cases) {
        GCHAR out[40];
        std::fill(std::begin(out), std::end(out), kCanary);
        GCHAR *end = format_integer(out, 32, c.value, c.base, c.width, c.precision, c.flags);
        // Must stop the test here, since the next lines build a string up to end and read through
        // it.
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(std::u16string(out, end), c.expected);
        EXPECT_EQ(*end, kCanary);  // no terminator: the caller places it
    }

    GCHAR out[8];
    std::fill(std::begin(out), std::end(out), kCanary);
    // Bases 1 and 37 lie just outside the accepted 2 to 36. They return null and leave the buffer
    // as it was.
    EXPECT_EQ(format_integer(out, 8, 5, 1, -1, -1, 0), nullptr);
    EXPECT_EQ(format_integer(out, 8, 5, 37, -1, -1, 0), nullptr);
    EXPECT_EQ(out[0], kCanary);

    // No unit is kept back for a terminator, so capacity 3 stores three digits, and the cut keeps
    // the leading ones.
    GCHAR *end = format_integer(out, 3, 123456, 10, -1, -1, 0);
    EXPECT_EQ(end, out + 3);
    EXPECT_EQ(std::u16string(out, end), u"123");
    EXPECT_EQ(out[3], kCanary);
    // Capacity 0 is not an error: the result is the start of the buffer, distinct from the null of
    // a bad base.
    EXPECT_EQ(format_integer(out, 0, 1, 10, -1, -1, 0), out);
}

}  // namespace
