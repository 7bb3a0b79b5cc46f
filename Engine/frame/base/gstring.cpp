/*
 * Engine strings and character conversion (see gstring.h).
 *
 * Every engine module uses these for its 16-bit names and 8-bit file and
 * network text. GBK conversion reads the two constant tables generated at
 * build time (gbk_tables.h); UTF-8 conversion is computed. All conversions
 * are single forward passes with direct table reads, and every one that
 * writes into a caller's buffer takes its size and stops inside it.
 */
#include "Engine/frame/base/gstring.h"

#include <climits>

#include "Engine/frame/base/gbk_tables.h"

namespace {

constexpr GCHAR kCR = 0x0D;
constexpr GCHAR kLF = 0x0A;

/* Lowest lead byte of a two-byte GBK code and lowest trail byte. */
constexpr uint8_t kLeadFirst = GBK_LEAD_FIRST;
constexpr uint8_t kTrailFirst = GBK_TRAIL_FIRST;

/* Byte counts past INT32_MAX cannot be reported; they saturate. */
int32_t Saturate(int64_t n)
{
    return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

inline GCHAR DecodePair(uint8_t lead, uint8_t trail)
{
    return gbk_2_unicode[(lead - kLeadFirst) * GBK_TRAILS_PER_LEAD + (trail - kTrailFirst)];
}

/* The table entry of unit u, 0 when it has none. */
inline uint16_t EncodeUnit(GCHAR u)
{
    const int32_t index = gbk_unicode_index(u);
    return index < 0 ? 0 : unicode_2_gbk[index];
}

template <typename C>
int32_t Length(const C *s)
{
    if (!s) {
        return 0;
    }
    const C *p = s;
    while (*p) {
        ++p;
    }
    return static_cast<int32_t>(p - s);
}

template <typename C>
C *Copy(C *dst, const C *src)
{
    if (!dst || !src) {
        return dst;
    }
    C *d = dst;
    while ((*d++ = *src++) != 0) {
    }
    return dst;
}

template <typename C>
C *CopyN(C *dst, const C *src, int32_t n)
{
    if (!dst || !src) {
        return dst;
    }
    int32_t i = 0;
    for (; i < n && src[i]; ++i) {
        dst[i] = src[i];
    }
    for (; i < n; ++i) {
        dst[i] = 0;
    }
    return dst;
}

template <typename C>
C *Concat(C *dst, const C *src)
{
    if (!dst || !src) {
        return dst;
    }
    Copy(dst + Length(dst), src);
    return dst;
}

/* Naive scan from each position in turn; the engine's strings are short. */
template <typename C>
C *Find(const C *hay, const C *needle)
{
    if (!hay || !needle) {
        return nullptr;
    }
    if (!*needle) {
        return const_cast<C *>(hay);
    }
    for (; *hay; ++hay) {
        const C *h = hay;
        const C *n = needle;
        while (*n && *h == *n) {
            ++h;
            ++n;
        }
        if (!*n) {
            return const_cast<C *>(hay);
        }
    }
    return nullptr;
}

/* Lexical comparison of elements read as T; NULL reads as the empty string. */
template <typename T, typename C>
int32_t Compare(const C *a, const C *b)
{
    static const C kEmpty[1] = {0};
    a = a ? a : kEmpty;
    b = b ? b : kEmpty;
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    const T x = static_cast<T>(*a);
    const T y = static_cast<T>(*b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

template <typename C>
C *Parse(C *line, const C *key, C *out, int32_t capacity)
{
    if (!out || capacity <= 0) {
        return out;
    }
    if (!line || !key) {
        out[0] = 0;
        return out;
    }
    // Line ends (CR LF, LF, or CR) in the last two places become terminators.
    const int32_t len = Length(line);
    for (int32_t i = len - 1; i >= 0 && i >= len - 2; --i) {
        if (line[i] == static_cast<C>(kCR) || line[i] == static_cast<C>(kLF)) {
            line[i] = 0;
        }
    }
    // out is written only once the value is known: a caller may pass the
    // line itself as out (the forward copy below is safe for that).
    const C *found = Find<C>(line, key);
    if (!found) {
        out[0] = 0;
        return out;
    }
    const C *value = found + Length(key);
    int32_t i = 0;
    for (; i < capacity - 1 && value[i]; ++i) {
        out[i] = value[i];
    }
    out[i] = 0;
    return out;
}

}  // namespace

/* ---- Copy, length, search, compare --------------------------------------- */

int32_t Gstrlen(const GCHAR *s)
{
    return Length(s);
}

int32_t GstrlenA(const char *s)
{
    return Length(s);
}

int32_t Gstrnlen(const GCHAR *s, int32_t max)
{
    if (!s) {
        return 0;
    }
    int32_t n = 0;
    while (n < max && s[n]) {
        ++n;
    }
    return n;
}

GCHAR *Gstrcpy(GCHAR *dst, const GCHAR *src)
{
    return Copy(dst, src);
}

char *GstrcpyA(char *dst, const char *src)
{
    return Copy(dst, src);
}

GCHAR *Gstrncpy(GCHAR *dst, const GCHAR *src, int32_t n)
{
    return CopyN(dst, src, n);
}

char *GstrncpyA(char *dst, const char *src, int32_t n)
{
    return CopyN(dst, src, n);
}

GCHAR *Gstrcat(GCHAR *dst, const GCHAR *src)
{
    return Concat(dst, src);
}

char *GstrcatA(char *dst, const char *src)
{
    return Concat(dst, src);
}

GCHAR *Gstrchr(const GCHAR *s, GCHAR c)
{
    if (!s) {
        return nullptr;
    }
    for (; *s; ++s) {
        if (*s == c) {
            return const_cast<GCHAR *>(s);
        }
    }
    return nullptr;
}

GCHAR *Gstrrchr(const GCHAR *s, GCHAR c)
{
    // From the last unit back to the first; the terminator is never matched.
    for (int32_t i = Length(s) - 1; i >= 0; --i) {
        if (s[i] == c) {
            return const_cast<GCHAR *>(s + i);
        }
    }
    return nullptr;
}

GCHAR *Gstrstr(const GCHAR *hay, const GCHAR *needle)
{
    return Find(hay, needle);
}

char *GstrstrA(const char *hay, const char *needle)
{
    return Find(hay, needle);
}

int32_t Gstrcmp(const GCHAR *a, const GCHAR *b)
{
    return Compare<uint16_t>(a, b);
}

int32_t GstrcmpA(const char *a, const char *b)
{
    // Signed on purpose: GBK bytes (0x80 and above) order before ASCII.
    return Compare<int8_t>(a, b);
}

GCHAR *Gstrlwr(GCHAR *s)
{
    for (GCHAR *p = s; p && *p; ++p) {
        if (*p >= 'A' && *p <= 'Z') {
            *p = static_cast<GCHAR>(*p + ('a' - 'A'));
        }
    }
    return s;
}

GCHAR *Gstrupr(GCHAR *s)
{
    for (GCHAR *p = s; p && *p; ++p) {
        if (*p >= 'a' && *p <= 'z') {
            *p = static_cast<GCHAR>(*p - ('a' - 'A'));
        }
    }
    return s;
}

int32_t Gstrlcpy(GCHAR *dst, const GCHAR *src, int32_t capacity)
{
    if (!dst || capacity <= 0) {
        return src && src[0] ? 1 : 0;
    }
    int32_t i = 0;
    if (src) {
        for (; i < capacity - 1 && src[i]; ++i) {
            dst[i] = src[i];
        }
    }
    dst[i] = 0;
    return (src && src[i]) ? 1 : 0;
}

int32_t Gstrlcat(GCHAR *dst, const GCHAR *src, int32_t capacity)
{
    if (!dst || capacity <= 0) {
        return src && src[0] ? 1 : 0;
    }
    const int32_t used = Gstrnlen(dst, capacity);
    if (used >= capacity) {
        // No terminator inside the buffer: terminate it and report the cut.
        dst[capacity - 1] = 0;
        return 1;
    }
    return Gstrlcpy(dst + used, src, capacity - used);
}

GCHAR *Gstrparse(GCHAR *line, const GCHAR *key, GCHAR *out, int32_t capacity)
{
    return Parse(line, key, out, capacity);
}

char *GstrparseA(char *line, const char *key, char *out, int32_t capacity)
{
    return Parse(line, key, out, capacity);
}

/* ---- GBK ----------------------------------------------------------------- */

int32_t Gmbstowcs(GCHAR *dst, int32_t n, const char *src)
{
    if (!dst || !src || n <= 0) {
        return 0;
    }
    const auto *s = reinterpret_cast<const uint8_t *>(src);
    GCHAR *d = dst;
    GCHAR *const end = dst + (n - 1);
    while (d < end) {
        const uint8_t b = *s;
        if (b < kLeadFirst) {
            if (!b) {
                break;
            }
            *d++ = b;
            ++s;
            continue;
        }
        // A lead byte: s[1] is readable, at worst it is the terminator.
        const uint8_t trail = s[1];
        if (trail < kTrailFirst) {
            break;
        }
        *d++ = DecodePair(b, trail);
        s += 2;
    }
    *d = 0;
    return Saturate(static_cast<int64_t>(d - dst) * 2);
}

int32_t Gmbtowc(GCHAR *out, const char *src, int32_t n)
{
    if (!out || !src || n < 2) {
        return 0;
    }
    const auto lead = static_cast<uint8_t>(src[0]);
    if (lead < kLeadFirst) {
        return 0;
    }
    const auto trail = static_cast<uint8_t>(src[1]);
    if (trail < kTrailFirst) {
        return 0;
    }
    *out = DecodePair(lead, trail);
    return 1;
}

int32_t Gwctomb(char *out, GCHAR u, int32_t n)
{
    if (!out || n < 2) {
        return 0;
    }
    const uint16_t code = EncodeUnit(u);
    if (!code) {
        return 0;
    }
    // Always two bytes: a single-byte replacement comes out as that byte and
    // a NUL. Text converters must not copy both (see Gwcstombs).
    out[0] = static_cast<char>(code & 0xFF);
    out[1] = static_cast<char>(code >> 8);
    return 1;
}

int32_t Gwcstombs(char *dst, int32_t n, const GCHAR *src)
{
    if (!dst || !src || n <= 0) {
        return 0;
    }
    auto *d = reinterpret_cast<uint8_t *>(dst);
    const int32_t room = n - 1;  // the terminator's byte is reserved
    int32_t w = 0;
    for (;; ++src) {
        const GCHAR u = *src;
        if (u < kLeadFirst) {
            if (!u || w >= room) {
                break;
            }
            d[w++] = static_cast<uint8_t>(u);
            continue;
        }
        const uint16_t code = EncodeUnit(u);
        if (!code) {
            break;
        }
        if ((code >> 8) == 0) {
            // A one-byte replacement is one byte of text, not a byte and a NUL.
            if (w >= room) {
                break;
            }
            d[w++] = static_cast<uint8_t>(code);
        } else {
            // A two-byte character is never split: when it does not fit whole,
            // the text ends before it.
            if (room - w < 2) {
                break;
            }
            d[w++] = static_cast<uint8_t>(code & 0xFF);
            d[w++] = static_cast<uint8_t>(code >> 8);
        }
    }
    d[w] = 0;
    return w;
}

GCHAR *GstrcpyGAn(GCHAR *dst, int32_t capacity, const char *src)
{
    if (!dst || capacity <= 0) {
        return dst;
    }
    if (!src) {
        dst[0] = 0;
        return dst;
    }
    // Converting straight into dst with the smaller of the two limits gives
    // the same text as converting into the 260-unit work area and copying.
    Gmbstowcs(dst, capacity < GSTR_WORK_UNITS ? capacity : GSTR_WORK_UNITS, src);
    return dst;
}

char *GstrcpyAGn(char *dst, int32_t capacity, const GCHAR *src)
{
    if (!dst || capacity <= 0) {
        return dst;
    }
    if (!src) {
        dst[0] = 0;
        return dst;
    }
    // Converting straight into dst (rather than copying a cut of the 260-byte
    // work area) also keeps the cut from splitting a two-byte character.
    Gwcstombs(dst, capacity < GSTR_WORK_UNITS ? capacity : GSTR_WORK_UNITS, src);
    return dst;
}

GCHAR *toGchars(const char *src)
{
    static GCHAR buffer[GSTR_TOGCHARS_UNITS];
    buffer[0] = 0;
    Gmbstowcs(buffer, GSTR_TOGCHARS_UNITS, src);
    return buffer;
}

/* ---- UTF-8 --------------------------------------------------------------- */

namespace {

inline int32_t Utf8Length(GCHAR u)
{
    return u < 0x80 ? 1 : (u < 0x800 ? 2 : 3);
}

}  // namespace

int32_t Gwcstoutf8(char *dst, int32_t n, const GCHAR *src)
{
    if (!src) {
        if (dst && n > 0) {
            dst[0] = 0;
        }
        return 0;
    }
    if (!dst || n <= 0) {
        // The empty text counts as its one NUL byte, as it is written below,
        // so a buffer sized from this figure always holds the text.
        int64_t total = 0;
        for (const GCHAR *p = src; *p; ++p) {
            total += Utf8Length(*p);
        }
        return Saturate(total == 0 ? 1 : total);
    }
    auto *d = reinterpret_cast<uint8_t *>(dst);
    if (!*src) {
        d[0] = 0;
        d[1] = 0;
        return 1;
    }
    int32_t w = 0;
    for (; *src; ++src) {
        const GCHAR u = *src;
        if (u < 0x80) {
            if (w >= n) {
                break;
            }
            d[w++] = static_cast<uint8_t>(u);
        } else if (u < 0x800) {
            if (n - w < 2) {
                break;
            }
            d[w++] = static_cast<uint8_t>(0xC0 | (u >> 6));
            d[w++] = static_cast<uint8_t>(0x80 | (u & 0x3F));
        } else {
            // Surrogates included: each is encoded on its own.
            if (n - w < 3) {
                break;
            }
            d[w++] = static_cast<uint8_t>(0xE0 | (u >> 12));
            d[w++] = static_cast<uint8_t>(0x80 | ((u >> 6) & 0x3F));
            d[w++] = static_cast<uint8_t>(0x80 | (u & 0x3F));
        }
    }
    // When even the first character is longer than n, nothing but the
    // terminator is written.
    d[w] = 0;
    return w;
}

namespace {

/* The valid prefix of src, at most limit characters: stored into dst when
 * Store, else only counted. Stopping at the first invalid byte or at limit
 * characters in one pass is what converting min(count, n) characters of the
 * valid prefix amounts to. */
template <bool Store>
int64_t DecodeUtf8(GCHAR *dst, int64_t limit, const uint8_t *s)
{
    int64_t count = 0;
    while (count < limit) {
        const uint8_t b = s[0];
        GCHAR u;
        if (b < 0x80) {
            if (!b) {
                break;
            }
            u = b;
            s += 1;
        } else if ((b & 0xF0) == 0xE0) {
            // Three bytes first: the common case for Chinese text. s[2] is
            // read only after s[1] proved not to be the terminator.
            const uint8_t c1 = s[1];
            if ((c1 & 0xC0) != 0x80) {
                break;
            }
            const uint8_t c2 = s[2];
            if ((c2 & 0xC0) != 0x80) {
                break;
            }
            u = static_cast<GCHAR>((b & 0x0F) << 12 | (c1 & 0x3F) << 6 | (c2 & 0x3F));
            s += 3;
        } else if ((b & 0xE0) == 0xC0) {
            const uint8_t c1 = s[1];
            if ((c1 & 0xC0) != 0x80) {
                break;
            }
            u = static_cast<GCHAR>((b & 0x1F) << 6 | (c1 & 0x3F));
            s += 2;
        } else {
            break;  // a stray continuation byte or a lead of four or more bytes
        }
        if constexpr (Store) {
            dst[count] = u;
        }
        ++count;
    }
    return count;
}

}  // namespace

int32_t Gutf8towcs(GCHAR *dst, int32_t n, const char *src)
{
    if (!src) {
        if (dst && n > 0) {
            dst[0] = 0;
        }
        return 0;
    }
    const auto *s = reinterpret_cast<const uint8_t *>(src);
    if (!dst || n <= 0) {
        return Saturate(DecodeUtf8<false>(nullptr, INT64_MAX, s));
    }
    const int64_t count = DecodeUtf8<true>(dst, n, s);
    dst[count] = 0;
    return static_cast<int32_t>(count);
}
