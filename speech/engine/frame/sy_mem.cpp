/* Memory, string and identifier helpers (sy_mem.h). */
#include "speech/engine/frame/sy_mem.h"

namespace {

// Longest pattern syMem_Find takes (its prefix table is on the stack).
constexpr uint32_t kMaxPattern = 256;

// Folds only A to Z; bytes from 0x80 up pass through unchanged.
uint8_t foldAscii(uint8_t c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c - 'A' + 'a') : c;
}

int sign(int d)
{
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

// Shifts each character in place by 4, 3, 2, 1, repeating, times direction: "ABCDE" becomes
// "EEEEI" with 1, and -1 turns it back. Sums wrap within a byte, and the terminator is left as it
// is.
void addPattern(char *s, int direction)
{
    static const int kPattern[4] = {4, 3, 2, 1};
    for (uint32_t i = 0; s[i] != '\0'; ++i) {
        const unsigned c = static_cast<unsigned char>(s[i]);
        s[i] = static_cast<char>(static_cast<unsigned char>(c + static_cast<unsigned>(direction * kPattern[i % 4])));
    }
}

}  // namespace

extern "C" {

int syId_Equal(const syResId *a, const syResId *b)
{
    if (a->d1 != b->d1 || a->d2 != b->d2 || a->d3 != b->d3)
        return 0;
    for (int i = 0; i < 8; ++i) {
        if (a->d4[i] != b->d4[i])
            return 0;
    }
    return 1;
}

void syMem_Zero(void *dest, uint32_t n)
{
    uint8_t *d = static_cast<uint8_t *>(dest);
    for (uint32_t i = 0; i < n; ++i)
        d[i] = 0;
}

// Copies upwards from the first byte, so ranges where dest starts inside src need syMem_Move.
void syMem_Copy(void *dest, const void *src, uint32_t n)
{
    uint8_t *d = static_cast<uint8_t *>(dest);
    const uint8_t *s = static_cast<const uint8_t *>(src);
    for (uint32_t i = 0; i < n; ++i)
        d[i] = s[i];
}

void syMem_Move(void *dest, const void *src, uint32_t n)
{
    uint8_t *d = static_cast<uint8_t *>(dest);
    const uint8_t *s = static_cast<const uint8_t *>(src);
    if (d == s || n == 0)
        return;
    // Copy backwards when the destination starts inside the source.
    if (reinterpret_cast<uintptr_t>(d) > reinterpret_cast<uintptr_t>(s) &&
        reinterpret_cast<uintptr_t>(d) - reinterpret_cast<uintptr_t>(s) < n) {
        // Counts from n down to 1 and indexes i - 1, because an unsigned i could never drop below
        // 0 to end the loop. For d = s + 2 and n = 5, going upwards would overwrite s[2] before it
        // was read.
        for (uint32_t i = n; i > 0; --i)
            d[i - 1] = s[i - 1];
    } else {
        for (uint32_t i = 0; i < n; ++i)
            d[i] = s[i];
    }
}

// Bytes compare as unsigned, so 0x80 sorts after 0x7F; with n = 0 nothing is read and the result
// is 0.
int syMem_Compare(const void *a, const void *b, uint32_t n)
{
    const uint8_t *x = static_cast<const uint8_t *>(a);
    const uint8_t *y = static_cast<const uint8_t *>(b);
    for (uint32_t i = 0; i < n; ++i) {
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;
    }
    return 0;
}

// The order is that of the folded bytes: '_' sorts before 'A' here, but after it in syMem_Compare.
int syMem_CompareNoCase(const void *a, const void *b, uint32_t n)
{
    const uint8_t *x = static_cast<const uint8_t *>(a);
    const uint8_t *y = static_cast<const uint8_t *>(b);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t p = foldAscii(x[i]);
        const uint8_t q = foldAscii(y[i]);
        if (p != q)
            return p < q ? -1 : 1;
    }
    return 0;
}

const void *syMem_FindByte(const void *mem, uint8_t value, uint32_t n)
{
    const uint8_t *m = static_cast<const uint8_t *>(mem);
    for (uint32_t i = 0; i < n; ++i) {
        if (m[i] == value)
            return m + i;
    }
    return nullptr;
}

// Knuth-Morris-Pratt search: the text is read once from left to right, and the prefix table tells
// how much of a partial match survives a mismatch.
const void *syMem_Find(const void *text, uint32_t textLength, const void *pattern, uint32_t patternLength)
{
    // Keeps the pattern within the stack table and makes sure that p[0] exists.
    if (patternLength == 0 || patternLength > kMaxPattern || patternLength > textLength)
        return nullptr;
    const uint8_t *t = static_cast<const uint8_t *>(text);
    const uint8_t *p = static_cast<const uint8_t *>(pattern);
    // prefix[i]: length of the longest proper prefix of p[0..i] that is also
    // its suffix.
    uint16_t prefix[kMaxPattern];
    prefix[0] = 0;
    // k is the prefix length carried over from the previous position; "abab" gives 0, 0, 1, 2.
    for (uint32_t i = 1, k = 0; i < patternLength; ++i) {
        while (k > 0 && p[i] != p[k])
            k = prefix[k - 1];
        if (p[i] == p[k])
            ++k;
        prefix[i] = static_cast<uint16_t>(k);
    }
    // k counts the pattern bytes matched so far. For "aab" in "aaab", the third 'a' drops k from 2
    // to 1 and then raises it to 2, and the 'b' completes the match, giving text + 1.
    for (uint32_t i = 0, k = 0; i < textLength; ++i) {
        while (k > 0 && t[i] != p[k])
            k = prefix[k - 1];
        if (t[i] == p[k])
            ++k;
        if (k == patternLength)
            return t + i + 1 - patternLength;
    }
    return nullptr;
}

int syStr_CompareN(const char *a, const char *b, uint32_t n)
{
    uint32_t i = 0;
    // The limit is tested before the bytes are read, so neither string needs a terminator within
    // its first n bytes.
    for (; i < n && a[i] != '\0' && b[i] != '\0'; ++i) {
        const uint8_t x = static_cast<uint8_t>(a[i]);
        const uint8_t y = static_cast<uint8_t>(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (i == n)
        return 0;
    // The common prefix is equal: the shorter sorts first.
    return sign((a[i] != '\0' ? 1 : 0) - (b[i] != '\0' ? 1 : 0));
}

uint32_t syStr_Length(const char *s)
{
    uint32_t n = 0;
    while (s[n] != '\0')
        ++n;
    return n;
}

uint32_t syStr_Length16(const uint16_t *s)
{
    uint32_t n = 0;
    while (s[n] != 0)
        ++n;
    return n;
}

// Writes decimal digits without a terminator and returns their count; a negative value is written
// as "0". Ten digits are enough for 2147483647.
uint32_t syStr_FromInt(char *dest, int32_t value)
{
    char digits[10];
    uint32_t n = 0;
    uint32_t v = value < 0 ? 0u : static_cast<uint32_t>(value);
    // The body runs at least once, so 0 yields one digit. Digits come out lowest first (507 as 7,
    // 0, 5) and are reversed into dest below.
    do {
        digits[n++] = static_cast<char>('0' + v % 10u);
        v /= 10u;
    } while (v != 0);
    for (uint32_t i = 0; i < n; ++i)
        dest[i] = digits[n - 1 - i];
    return n;
}

// Reads leading blanks, an optional '-' and digits, stopping at the first other character: " -
// 42x" gives -42. A '+' is not accepted, so "+5" gives 0.
int32_t syStr_ToInt(const char *s)
{
    const auto blankOrControl = [](char c) {
        const uint8_t u = static_cast<uint8_t>(c);
        // The terminator is excluded so that skipping blanks stops at the end of the string.
        return u != 0 && (u <= ' ' || u == 0x7F);
    };
    while (blankOrControl(*s))
        ++s;
    bool negative = false;
    if (*s == '-') {
        negative = true;
        ++s;
        while (*s == ' ' || *s == '\t')
            ++s;
    }
    // Accumulate in 32-bit unsigned arithmetic: overlong digit runs wrap
    // instead of overflowing a signed value.
    uint32_t value = 0;
    while (*s >= '0' && *s <= '9') {
        value = value * 10u + static_cast<uint32_t>(*s - '0');
        ++s;
    }
    // Negating while still unsigned lets "-2147483648" come out right, though its magnitude does
    // not fit a signed 32-bit value.
    if (negative)
        value = 0u - value;
    return static_cast<int32_t>(value);
}

void syStr_AddPattern(char *s)
{
    addPattern(s, 1);
}

// Undoes syStr_AddPattern, as long as no shifted character became 0 and so cut the string short.
void syStr_SubPattern(char *s)
{
    addPattern(s, -1);
}

}  // extern "C"
