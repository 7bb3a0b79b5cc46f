// The byte ring (one byte always free; a write that does not fit writes
// nothing; wrap-around against a std::deque model) and the memory and string
// helpers against their standard equivalents (std::search, strtol on the
// cleaned text, std::lexicographical_compare, memmove).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "speech/engine/frame/sy_mem.h"
#include "speech/engine/frame/sy_ring.h"

namespace {

// ---- Ring ----

TEST(SyRing, TheFreeAmountFitsAndOneByteMoreFailsUnwritten)
{
    uint8_t buffer[16];
    syRing ring;
    // Both set-ups must be refused: no buffer, and a single byte, which could hold nothing because
    // one byte always stays free.
    EXPECT_FALSE(syRing_Init(&ring, nullptr, 16));
    EXPECT_FALSE(syRing_Init(&ring, buffer, 1));
    ASSERT_TRUE(syRing_Init(&ring, buffer, 16));
    // Start away from 0 so the fill wraps.
    const uint8_t five[5] = {1, 2, 3, 4, 5};
    // Writing five bytes and reading them back leaves the ring empty but moved on by five.
    ASSERT_TRUE(syRing_Write(&ring, five, 5));
    uint32_t n = 5;
    uint8_t out[32];
    ASSERT_TRUE(syRing_Read(&ring, out, &n));
    const uint8_t two[2] = {6, 7};
    ASSERT_TRUE(syRing_Write(&ring, two, 2));
    // Free = capacity - 1 - buffered = 13.
    std::vector<uint8_t> fill(13);
    // Values 100 to 112 differ from the 6 and 7 already buffered and from 0xEE, so a stray byte
    // from a refused write would show in the final compare.
    for (size_t i = 0; i < fill.size(); ++i)
        fill[i] = static_cast<uint8_t>(100 + i);
    const uint8_t one[1] = {0xEE};
    EXPECT_FALSE(syRing_Write(&ring, fill.data(), 14)) << "one byte more than free";
    ASSERT_TRUE(syRing_Write(&ring, fill.data(), 13));
    EXPECT_FALSE(syRing_Write(&ring, one, 1)) << "the ring holds capacity - 1";
    // A null destination asks only for the buffered amount: n comes back as 2 + 13 = 15 and
    // nothing is consumed, as the full read below confirms.
    n = 0;
    syRing_Read(&ring, nullptr, &n);
    EXPECT_EQ(n, 15u);
    // On input n is the room offered, on return the bytes copied: 32 asked, 15 given.
    n = sizeof out;
    ASSERT_TRUE(syRing_Read(&ring, out, &n));
    ASSERT_EQ(n, 15u);
    EXPECT_EQ(out[0], 6);
    EXPECT_EQ(out[1], 7);
    EXPECT_EQ(std::vector<uint8_t>(out + 2, out + 15), fill) << "the failed writes changed nothing";
    // A read from an empty ring returns false and also sets n to 0, so a caller may not rely on
    // the 4 it passed in.
    n = 4;
    EXPECT_FALSE(syRing_Read(&ring, out, &n)) << "nothing buffered";
    EXPECT_EQ(n, 0u);
}

TEST(SyRing, RandomWritesAndReadsMatchADequeModel)
{
    std::mt19937 rng(5);
    // Capacity 2 is the smallest used here and holds a single byte, so nearly every step hits full
    // or empty.
    for (uint32_t capacity : {2u, 3u, 17u, 64u}) {
        SCOPED_TRACE(capacity);
        std::vector<uint8_t> buffer(capacity);
        syRing ring;
        ASSERT_TRUE(syRing_Init(&ring, buffer.data(), capacity));
        std::deque<uint8_t> model;
        uint8_t next = 0;
        for (int step = 0; step < 20000; ++step) {
            // Sizes run from 0 to capacity + 1, which covers the empty request, the exact fit of
            // capacity - 1 and two sizes that can never fit.
            const uint32_t n = static_cast<uint32_t>(rng() % (capacity + 2));
            if (rng() % 2 == 0) {
                std::vector<uint8_t> data(n);
                // The counter runs on through refused writes too, so bytes leaking from one would
                // break the sequence. It wraps at 256, far beyond the 63 bytes the largest ring
                // holds, so buffered bytes are all distinct.
                for (auto &b : data)
                    b = next++;
                // With capacity 17 and 10 bytes buffered, 6 more fit (16) and 7 do not.
                const bool fits = model.size() + n <= capacity - 1;
                ASSERT_EQ(syRing_Write(&ring, data.data(), n) != 0, fits);
                if (fits)
                    model.insert(model.end(), data.begin(), data.end());
            } else {
                uint32_t buffered = 0;
                syRing_Read(&ring, nullptr, &buffered);
                ASSERT_EQ(buffered, model.size());
                // The extra byte keeps out[got] a valid index even when got equals n, and keeps
                // the pointer non-null when n is 0, since null would turn the read into a query.
                std::vector<uint8_t> out(n + 1, 0xCC);
                uint32_t got = n;
                const bool copied = syRing_Read(&ring, out.data(), &got) != 0;
                const uint32_t expect = std::min<uint32_t>(n, static_cast<uint32_t>(model.size()));
                ASSERT_EQ(got, expect);
                // Zero bytes copied counts as false, whether the ring was empty or n was 0.
                ASSERT_EQ(copied, expect > 0);
                ASSERT_TRUE(std::equal(out.begin(), out.begin() + got, model.begin()));
                ASSERT_EQ(out[got], 0xCC) << "nothing past the count";
                model.erase(model.begin(), model.begin() + got);
            }
        }
    }
}

// ---- Memory helpers ----

TEST(SyMem, FindAgreesWithStdSearch)
{
    std::mt19937 rng(9);
    // Small alphabets make repeated prefixes (the prefix table's work).
    for (int round = 0; round < 3000; ++round) {
        const int alphabet = 1 + static_cast<int>(rng() % 3);
        std::vector<uint8_t> text(rng() % 40);
        for (auto &c : text)
            c = static_cast<uint8_t>('a' + rng() % alphabet);
        // At least one byte: for an empty pattern std::search returns the start of the text, while
        // syMem_Find returns null, as checked at the end of this test.
        std::vector<uint8_t> pattern(1 + rng() % 6);
        for (auto &c : pattern)
            c = static_cast<uint8_t>('a' + rng() % alphabet);
        const auto it = std::search(text.begin(), text.end(), pattern.begin(), pattern.end());
        const void *expected = (it == text.end() || pattern.size() > text.size()) ? nullptr : text.data() + (it - text.begin());
        ASSERT_EQ(syMem_Find(text.data(), static_cast<uint32_t>(text.size()), pattern.data(),
                             static_cast<uint32_t>(pattern.size())),
                  expected);
    }
    // The limits: 256 bytes are taken, 257 not; longer than the text; empty.
    std::vector<uint8_t> text(600, 'x');
    std::vector<uint8_t> pattern(256, 'x');
    text[599] = 'y';
    pattern[255] = 'y';
    // The only 'y' in the text is at 599 and the pattern has it at offset 255, so the single match
    // starts at 599 - 255 = 344, after a long run of near matches.
    EXPECT_EQ(syMem_Find(text.data(), 600, pattern.data(), 256), text.data() + 344);
    std::vector<uint8_t> longer(257, 'x');
    // The text does contain 257 'x' in a row, so null here comes from the length limit and not
    // from a failed search.
    EXPECT_EQ(syMem_Find(text.data(), 600, longer.data(), 257), nullptr);
    EXPECT_EQ(syMem_Find(text.data(), 3, pattern.data(), 4), nullptr);
    EXPECT_EQ(syMem_Find(text.data(), 600, pattern.data(), 0), nullptr);
}

TEST(SyMem, MoveIsOverlapSafeAndComparesOrderBytes)
{
    // The 12 bytes at 10 to 21 land between 5 and 26, inside the 32 bytes, with overlap in both
    // directions and once exactly in place.
    for (int shift : {-5, -1, 0, 1, 5}) {
        std::vector<uint8_t> a(32), b(32);
        // Multiples of 7 up to 217 fit a byte without repeating, so any misplaced byte is visible.
        for (int i = 0; i < 32; ++i)
            a[static_cast<size_t>(i)] = b[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7);
        syMem_Move(a.data() + 10 + shift, a.data() + 10, 12);
        std::memmove(b.data() + 10 + shift, b.data() + 10, 12);
        EXPECT_EQ(a, b) << shift;
    }
    std::mt19937 rng(3);
    for (int round = 0; round < 2000; ++round) {
        uint8_t x[6], y[6];
        for (int i = 0; i < 6; ++i) {
            // The index stops at 5, short of the literal's terminator. 0x80 tells unsigned from
            // signed comparison, and the letter pairs exercise case folding.
            x[i] = static_cast<uint8_t>("aAbB\x80\x01"[rng() % 6]);
            y[i] = static_cast<uint8_t>("aAbB\x80\x01"[rng() % 6]);
        }
        const int cmp = std::memcmp(x, y, 6);
        // memcmp promises only a sign, so it is reduced to the exact -1, 0 or 1 that the helper
        // must return.
        ASSERT_EQ(syMem_Compare(x, y, 6), cmp < 0 ? -1 : (cmp > 0 ? 1 : 0));
        // Case folds for ASCII letters only (0x80 stays itself).
        std::string fx(reinterpret_cast<char *>(x), 6), fy(reinterpret_cast<char *>(y), 6);
        for (auto &c : fx)
            c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        for (auto &c : fy)
            c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        const int fold = std::memcmp(fx.data(), fy.data(), 6);
        ASSERT_EQ(syMem_CompareNoCase(x, y, 6), fold < 0 ? -1 : (fold > 0 ? 1 : 0));
    }
    const uint8_t bytes[4] = {5, 0, 7, 0};
    EXPECT_EQ(syMem_FindByte(bytes, 0, 4), bytes + 1);
    EXPECT_EQ(syMem_FindByte(bytes, 9, 4), nullptr);
    // The 7 is at index 2, just outside the two bytes searched.
    EXPECT_EQ(syMem_FindByte(bytes, 7, 2), nullptr);
}

// ---- String helpers ----

TEST(SyStr, CompareNSortsTheShorterFirstAfterACommonPrefix)
{
    const char *words[] = {"", "a", "ab", "abc", "abd", "b", "B", "ba", "\xB0\xA1", "\xB0"};
    for (const char *a : words) {
        for (const char *b : words) {
            // Length 0 makes every pair equal, and 10 exceeds every word, so the terminator must
            // end the comparison.
            for (uint32_t n : {0u, 1u, 2u, 3u, 10u}) {
                const std::string sa(a, std::min<size_t>(std::strlen(a), n));
                const std::string sb(b, std::min<size_t>(std::strlen(b), n));
                const auto less = [](char p, char q) { return static_cast<uint8_t>(p) < static_cast<uint8_t>(q); };
                // For "ab" against "abc", n = 3 gives -1 but n = 2 gives 0. Bytes compare
                // unsigned, which puts 0xB0 after the ASCII letters.
                const int expected = std::lexicographical_compare(sa.begin(), sa.end(), sb.begin(), sb.end(), less)
                                         ? -1
                                         : (std::lexicographical_compare(sb.begin(), sb.end(), sa.begin(), sa.end(), less) ? 1 : 0);
                EXPECT_EQ(syStr_CompareN(a, b, n), expected) << "'" << a << "' '" << b << "' " << n;
            }
        }
    }
    const uint16_t wide[] = {0x4E2D, 0x6587, 'a', 0};
    EXPECT_EQ(syStr_Length16(wide), 3u);
    // Length counts bytes, not characters: the two-byte code and 'x' make 3.
    EXPECT_EQ(syStr_Length("\xB0\xA1x"), 3u);
}

TEST(SyStr, ToIntAndFromIntAgreeWithTheLibrary)
{
    // ToInt skips control characters and blanks, then an optional '-' and
    // blanks, then digits: strtol on the same text with those skipped.
    const char *texts[] = {"42", "  \t\n17x", "-5", "- 5", "-\t 12 3", "\x01\x1F 9", "abc", "", "-", "007",
                           "2147483647", "-2147483647", "+3", "\x7F 8"};
    for (const char *text : texts) {
        std::string clean;
        const char *p = text;
        // The cast keeps bytes from 0x80 up from looking negative and being skipped as blanks
        // where char is signed.
        while (*p != '\0' && (static_cast<uint8_t>(*p) <= ' ' || *p == 0x7F))
            ++p;
        if (*p == '-') {
            clean = "-";
            ++p;
            while (*p == ' ' || *p == '\t')
                ++p;
        }
        // Only digits follow (strtol would take a '+' or more blanks).
        while (*p >= '0' && *p <= '9')
            clean += *p++;
        // Without digits the result is 0. "+3" is such a case, as the '+' is neither skipped nor a
        // digit, while "-\t 12 3" stops at the second blank and gives -12.
        const long expected = clean.empty() || clean == "-" ? 0 : std::strtol(clean.c_str(), nullptr, 10);
        EXPECT_EQ(syStr_ToInt(text), expected) << "'" << text << "'";
    }
    std::mt19937 rng(4);
    for (int i = 0; i < 2000; ++i) {
        // 0, INT32_MAX and 9 come first, then random values shifted right by 1 to 31 bits, which
        // spreads the digit counts. None is negative.
        const int32_t v = i < 3 ? (i == 0 ? 0 : (i == 1 ? INT32_MAX : 9)) : static_cast<int32_t>(rng() >> (rng() % 31 + 1));
        char digits[16];
        std::memset(digits, '#', sizeof digits);
        const uint32_t n = syStr_FromInt(digits, v);
        const std::string expected = std::to_string(v);
        ASSERT_EQ(std::string(digits, n), expected);
        // The caller must use the returned length: FromInt leaves the byte after the digits
        // untouched.
        ASSERT_EQ(digits[n], '#') << "no terminator";
        ASSERT_EQ(syStr_ToInt(expected.c_str()), v);
    }
}

TEST(SyStr, PatternsAddAndSubtractFourThreeTwoOne)
{
    // The offsets 4, 3, 2, 1 repeat by position: six 'A' become E D C B E D, and 'z' at index 6
    // gets 2, giving '|'.
    char s[] = "AAAAAAz";
    syStr_AddPattern(s);
    EXPECT_STREQ(s, "EDCBED|");
    syStr_SubPattern(s);
    EXPECT_STREQ(s, "AAAAAAz");
    // Sums wrap within a byte: 0xFE + 4 and 0xFF + 3 are both 0x102, stored as 0x02.
    char wraps[] = "\xFE\xFF";
    syStr_AddPattern(wraps);
    EXPECT_EQ(static_cast<uint8_t>(wraps[0]), 0x02);
    EXPECT_EQ(static_cast<uint8_t>(wraps[1]), 0x02);
}

}  // namespace
