/*
 * The engine's formatted output (see gstring.h): Gsnprintf / Gvsnprintf write
 * 16-bit text from a 16-bit format, with a small fixed set of conversions,
 * integers of at most 32 bits and two network conversions (IPv4 and MAC
 * addresses). The log and file modules and every module that builds names
 * and paths call it. GsnprintfA is the standard library's formatter on 8-bit
 * text, bounded.
 *
 * Every write goes through one bounded sink, so no conversion, width or
 * precision can write past the caller's capacity: over-long output is cut
 * and terminated. %n is parsed (its argument is consumed so the following
 * ones still line up) but stores nothing: a format must never be able to
 * write to memory.
 *
 * Choices where the engine's formats never go: %f without a width is not
 * padded at all; %a / %la with a NULL pointer print "null" like %s; %p
 * prints every digit of a 64-bit pointer (8 is only the minimum width).
 */
#include "Engine/frame/base/gstring.h"

#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

/* Digits of every base up to 36, lower and upper case. */
constexpr GCHAR kDigitsLower[36] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b',
                                    'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n',
                                    'o', 'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z'};
constexpr GCHAR kDigitsUpper[36] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B',
                                    'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N',
                                    'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z'};

/* Printed for a NULL %s (and a NULL %a) argument. */
constexpr GCHAR kNullText[] = {'n', 'u', 'l', 'l', 0};

constexpr int32_t kMinBase = 2;
constexpr int32_t kMaxBase = 36;

/* Widths and precisions from the format are held below this, so that the
 * arithmetic on them cannot overflow; the output is cut long before. */
constexpr int64_t kMaxField = INT32_MAX;

/* %p without a width: 8 hex digits, zero-padded (the full value is printed
 * when it needs more). */
constexpr int32_t kPointerWidth = 8;

/* %f: the default precision, and room for any double printed with it. */
constexpr int32_t kFloatPrecision = 6;
constexpr size_t kFloatText = 384;

/* MAC address: 6 bytes as "xx:xx:xx:xx:xx:xx". */
constexpr int kMacBytes = 6;
constexpr int kIpv4Bytes = 4;

/* Writes into [buf, buf + limit) and counts what it wrote; what does not fit
 * is dropped. */
struct Sink {
    GCHAR *buf;
    int64_t limit;
    int64_t pos;

    void Put(GCHAR c)
    {
        if (pos < limit) {
            buf[pos++] = c;
        }
    }
    void Fill(GCHAR c, int64_t count)
    {
        if (count > limit - pos) {
            count = limit - pos;
        }
        for (; count > 0; --count) {
            buf[pos++] = c;
        }
    }
    void Text(const GCHAR *s, int64_t count)
    {
        if (count > limit - pos) {
            count = limit - pos;
        }
        for (int64_t i = 0; i < count; ++i) {
            buf[pos++] = s[i];
        }
    }
    bool Full() const { return pos >= limit; }
};

/* Digits of v from the least significant into text; returns their count
 * (the value 0 gives "0"). The bases the parser uses are constants here, so
 * that the compiler turns the divisions into multiplications. */
template <uint32_t Base>
int64_t ToDigits(uint64_t v, const GCHAR *digits, GCHAR *text)
{
    int64_t count = 0;
    do {
        text[count++] = digits[v % Base];
        v /= Base;
    } while (v);
    return count;
}

int64_t ToDigits(uint64_t v, uint32_t base, const GCHAR *digits, GCHAR *text)
{
    int64_t count = 0;
    do {
        text[count++] = digits[v % base];
        v /= base;
    } while (v);
    return count;
}

/* One integer, in the order the engine has always printed it:
 *   leading spaces (no zero-pad, no left-justify), sign, "0x" / "0",
 *   pad characters (no left-justify), zeros up to the precision, digits,
 *   trailing spaces (left-justify).
 * magnitude is the absolute value; negative only matters with GFMT_SIGNED.
 * A sign and the alternate-form prefix take their places of the width. */
void WriteInteger(Sink &out, uint64_t magnitude, bool negative, int32_t base, int64_t width, int64_t precision,
                  uint32_t flags)
{
    if (flags & GFMT_LEFT) {
        flags &= ~static_cast<uint32_t>(GFMT_ZEROPAD);
    }
    const GCHAR pad = (flags & GFMT_ZEROPAD) ? '0' : ' ';
    const GCHAR *digits = (flags & GFMT_UPPER) ? kDigitsUpper : kDigitsLower;

    GCHAR sign = 0;
    if (flags & GFMT_SIGNED) {
        if (negative) {
            sign = '-';
        } else if (flags & GFMT_PLUS) {
            sign = '+';
        } else if (flags & GFMT_SPACE) {
            sign = ' ';
        }
    }
    if (sign) {
        --width;
    }
    const bool alt = (flags & GFMT_ALT) && (base == 16 || base == 8);
    if (alt) {
        width -= (base == 16) ? 2 : 1;
    }

    GCHAR text[64];  // base 2 of a 64-bit value at most
    int64_t count;
    switch (base) {
    case 10:
        count = ToDigits<10>(magnitude, digits, text);
        break;
    case 16:
        count = ToDigits<16>(magnitude, digits, text);
        break;
    case 8:
        count = ToDigits<8>(magnitude, digits, text);
        break;
    default:
        count = ToDigits(magnitude, static_cast<uint32_t>(base), digits, text);
        break;
    }

    if (precision < count) {
        precision = count;
    }
    width -= precision;

    if (!(flags & (GFMT_ZEROPAD | GFMT_LEFT))) {
        out.Fill(' ', width);
        width = 0;
    }
    if (sign) {
        out.Put(sign);
    }
    if (alt) {
        out.Put('0');
        if (base == 16) {
            out.Put('x');  // lower case for %#X too
        }
    }
    if (!(flags & GFMT_LEFT)) {
        out.Fill(pad, width);
        width = 0;
    }
    out.Fill('0', precision - count);
    while (count > 0 && !out.Full()) {
        out.Put(text[--count]);
    }
    out.Fill(' ', width);
}

/* Text padded to width with spaces, on the left unless left-justified. */
void WritePadded(Sink &out, const GCHAR *s, int64_t length, int64_t width, uint32_t flags)
{
    if (!(flags & GFMT_LEFT)) {
        out.Fill(' ', width - length);
    }
    out.Text(s, length);
    if (flags & GFMT_LEFT) {
        out.Fill(' ', width - length);
    }
}

/* %f: sign, then the absolute value printed by the standard library as
 * "%{w}.{p}f" with w the width less the sign's place; its padding is spaces
 * in front of the digits whatever the flags say. */
void WriteFloat(Sink &out, double value, int64_t width, int64_t precision, uint32_t flags)
{
    GCHAR sign = 0;
    if (value < 0) {
        sign = '-';
    } else if (flags & GFMT_PLUS) {
        sign = '+';
    } else if (flags & GFMT_SPACE) {
        sign = ' ';
    }
    if (sign) {
        out.Put(sign);
        --width;
    }
    const int p = precision < 0 ? kFloatPrecision : static_cast<int>(precision);
    const double magnitude = std::fabs(value);

    // The digits without padding (padding is added below within the sink's
    // bounds); a precision too long for the stack buffer gets a heap one.
    char local[kFloatText];
    char *text = local;
    char *heap = nullptr;
    int length = snprintf(local, sizeof local, "%.*f", p, magnitude);
    if (length < 0) {
        return;
    }
    if (static_cast<size_t>(length) >= sizeof local) {
        heap = static_cast<char *>(std::malloc(static_cast<size_t>(length) + 1));
        if (heap) {
            snprintf(heap, static_cast<size_t>(length) + 1, "%.*f", p, magnitude);
            text = heap;
        } else {
            length = static_cast<int>(sizeof local) - 1;
        }
    }
    out.Fill(' ', width - length);
    for (int i = 0; i < length && !out.Full(); ++i) {
        out.Put(static_cast<GCHAR>(static_cast<unsigned char>(text[i])));
    }
    std::free(heap);
}

/* %a: IPv4 address "d.d.d.d"; %la / %lA: MAC address "xx:xx:xx:xx:xx:xx". */
void WriteAddress(Sink &out, const uint8_t *bytes, bool mac, bool upper, int64_t width, uint32_t flags)
{
    if (!bytes) {
        WritePadded(out, kNullText, 4, width, flags);
        return;
    }
    GCHAR text[3 * kMacBytes];  // 17 units for a MAC, at most 15 for IPv4
    int64_t length = 0;
    if (mac) {
        const GCHAR *digits = upper ? kDigitsUpper : kDigitsLower;
        for (int i = 0; i < kMacBytes; ++i) {
            if (i) {
                text[length++] = ':';
            }
            text[length++] = digits[bytes[i] >> 4];
            text[length++] = digits[bytes[i] & 0x0F];
        }
    } else {
        for (int i = 0; i < kIpv4Bytes; ++i) {
            if (i) {
                text[length++] = '.';
            }
            const uint8_t b = bytes[i];
            if (b >= 100) {
                text[length++] = kDigitsLower[b / 100];
            }
            if (b >= 10) {
                text[length++] = kDigitsLower[b / 10 % 10];
            }
            text[length++] = kDigitsLower[b % 10];
        }
    }
    WritePadded(out, text, length, width, flags);
}

int64_t Clamp(int64_t v)
{
    return v > kMaxField ? kMaxField : v;
}

bool IsDigit(GCHAR c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

GCHAR *format_integer(GCHAR *out, int32_t capacity, uint32_t value, int32_t base, int32_t width,
                      int32_t precision, uint32_t flags)
{
    if (!out || base < kMinBase || base > kMaxBase) {
        return nullptr;
    }
    if (capacity <= 0) {
        return out;
    }
    Sink sink{out, capacity, 0};
    const bool negative = (flags & GFMT_SIGNED) && static_cast<int32_t>(value) < 0;
    // 0u - value is the magnitude of a negative 32-bit value, INT32_MIN included.
    const uint64_t magnitude = negative ? static_cast<uint32_t>(0u - value) : value;
    WriteInteger(sink, magnitude, negative, base, width, precision, flags);
    return out + sink.pos;
}

int32_t Gvsnprintf(GCHAR *buf, int32_t capacity, const GCHAR *fmt, va_list args)
{
    if (!buf || capacity <= 0) {
        return 0;
    }
    Sink out{buf, static_cast<int64_t>(capacity) - 1, 0};  // one unit kept for the terminator
    if (!fmt) {
        buf[0] = 0;
        return 0;
    }
    // Arguments are still read after the output is full, so that the caller's
    // argument list is always consumed the same way; nothing more is written.
    while (*fmt) {
        if (*fmt != '%') {
            out.Put(*fmt++);
            continue;
        }
        ++fmt;

        uint32_t flags = 0;
        for (;; ++fmt) {
            if (*fmt == '-') {
                flags |= GFMT_LEFT;
            } else if (*fmt == '+') {
                flags |= GFMT_PLUS;
            } else if (*fmt == ' ') {
                flags |= GFMT_SPACE;
            } else if (*fmt == '#') {
                flags |= GFMT_ALT;
            } else if (*fmt == '0') {
                flags |= GFMT_ZEROPAD;
            } else {
                break;
            }
        }

        int64_t width = -1;
        if (IsDigit(*fmt)) {
            width = 0;
            while (IsDigit(*fmt)) {
                width = Clamp(width * 10 + (*fmt++ - '0'));
            }
        } else if (*fmt == '*') {
            ++fmt;
            width = va_arg(args, int);
            if (width < 0) {
                flags |= GFMT_LEFT;
                width = Clamp(-width);
            }
        }

        int64_t precision = -1;
        if (*fmt == '.') {
            ++fmt;
            precision = 0;
            if (IsDigit(*fmt)) {
                while (IsDigit(*fmt)) {
                    precision = Clamp(precision * 10 + (*fmt++ - '0'));
                }
            } else if (*fmt == '*') {
                ++fmt;
                precision = va_arg(args, int);
                if (precision < 0) {
                    precision = 0;
                }
            }
        }

        GCHAR qualifier = 0;
        if (*fmt == 'h' || *fmt == 'l' || *fmt == 'L') {
            qualifier = *fmt++;
        }

        const GCHAR conversion = *fmt;
        if (!conversion) {
            out.Put('%');  // a lone '%' at the end of the format
            break;
        }
        ++fmt;

        switch (conversion) {
        case '%':
            out.Put('%');
            break;
        case 'c': {
            const GCHAR c = static_cast<GCHAR>(va_arg(args, int));
            WritePadded(out, &c, 1, width, flags);
            break;
        }
        case 's': {
            const GCHAR *s = va_arg(args, const GCHAR *);
            if (!s) {
                s = kNullText;
            }
            const int32_t length = Gstrnlen(s, precision < 0 ? INT32_MAX : static_cast<int32_t>(precision));
            WritePadded(out, s, length, width, flags);
            break;
        }
        case 'd':
        case 'i': {
            int32_t v = va_arg(args, int);
            if (qualifier == 'h') {
                v = static_cast<int16_t>(v);
            }
            const uint64_t magnitude = v < 0 ? 0u - static_cast<uint64_t>(static_cast<int64_t>(v)) : v;
            WriteInteger(out, magnitude, v < 0, 10, width, precision, flags | GFMT_SIGNED);
            break;
        }
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            uint32_t v = va_arg(args, unsigned int);
            if (qualifier == 'h') {
                v = static_cast<uint16_t>(v);
            }
            const int32_t base = conversion == 'u' ? 10 : (conversion == 'o' ? 8 : 16);
            WriteInteger(out, v, false, base, width, precision, conversion == 'X' ? flags | GFMT_UPPER : flags);
            break;
        }
        case 'p': {
            const void *p = va_arg(args, const void *);
            if (width < 0) {
                width = kPointerWidth;
                flags |= GFMT_ZEROPAD;
            }
            WriteInteger(out, reinterpret_cast<uintptr_t>(p), false, 16, width, precision, flags);
            break;
        }
        case 'n':
            // Consumed, never written through.
            (void)va_arg(args, int *);
            break;
        case 'f':
            WriteFloat(out, va_arg(args, double), width, precision, flags);
            break;
        case 'a':
        case 'A':
            WriteAddress(out, va_arg(args, const uint8_t *), qualifier == 'l', conversion == 'A', width, flags);
            break;
        default:
            out.Put('%');
            out.Put(conversion);
            break;
        }
    }
    buf[out.pos] = 0;
    return static_cast<int32_t>(out.pos);
}

int32_t Gsnprintf(GCHAR *buf, int32_t capacity, const GCHAR *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const int32_t n = Gvsnprintf(buf, capacity, fmt, args);
    va_end(args);
    return n;
}

int32_t GsnprintfA(char *buf, int32_t capacity, const char *fmt, ...)
{
    if (!buf || capacity <= 0) {
        return 0;
    }
    if (!fmt) {
        buf[0] = 0;
        return 0;
    }
    va_list args;
    va_start(args, fmt);
    const int n = vsnprintf(buf, static_cast<size_t>(capacity), fmt, args);
    va_end(args);
    if (n < 0) {
        buf[0] = 0;
        return 0;
    }
    return n >= capacity ? capacity - 1 : n;
}
