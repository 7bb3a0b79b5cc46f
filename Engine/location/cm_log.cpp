/*
 * Positioning log buffer and line format (cm_log.h).
 */
#include "Engine/location/cm_log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

tagCMLOGSTRING g_stLogString;

namespace {

// The loss marker, and the one written over the end of a full buffer.
constexpr char kLost[] = "@LST\n";
constexpr int32_t kLostLength = 5;
constexpr char kLostAtEnd[] = "\n@LST\n";
constexpr int32_t kLostAtEndLength = 6;
// A line is stored while length + used stays below this.
constexpr int32_t kStoreLimit = CM_LOG_BYTES + 1;
// The marker fits while used + 5 stays within this.
constexpr int32_t kMarkerLimit = CM_LOG_BYTES - 1;
// "!", two digits, CR, LF.
constexpr int32_t kCheckLength = 5;

// Header of every log, and the log format's version.
constexpr char kHeaderName[] = "@HAD N Positioning Log File ";
constexpr char kHeaderVersion[] = "@HAD V 0.2 ";
// The engine version the header names: major, minor, build, revision.
constexpr int32_t kEngineMajor = 1;
constexpr int32_t kEngineMinor = 0;
constexpr int32_t kEngineBuild = 1;
constexpr int32_t kEngineRevision = 0;

char HexDigit(unsigned v) { return static_cast<char>(v < 10 ? '0' + v : 'A' + (v - 10)); }

// "00" to "99": the digits of a number are written two at a time.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The decimal digits of v, ending just before end; where they start.
char *DigitsBefore(char *end, unsigned long long v) {
    char *p = end;
    while (v >= 100) {
        const unsigned pair = static_cast<unsigned>(v % 100);
        v /= 100;
        p -= 2;
        std::memcpy(p, kDigitPairs + 2 * pair, 2);
    }
    if (v >= 10) {
        p -= 2;
        std::memcpy(p, kDigitPairs + 2 * v, 2);
    } else {
        *--p = static_cast<char>('0' + v);
    }
    return p;
}

// A format whose conversions are all plain %d, %u, %c, %s or %% (no flags,
// width, precision or length) into out as vsnprintf writes it: at most
// size - 1 characters and a zero; the length of the whole text. -1 at the
// first other conversion (the caller formats it all again).
int FormatPlain(char *out, size_t size, const char *format, va_list args) {
    size_t length = 0;
    // Appends n characters, as many as fit before the zero.
    auto put = [&](const char *text, size_t n) {
        if (length + 1 < size) std::memcpy(out + length, text, std::min(n, size - 1 - length));
        length += n;
    };
    char number[24];
    char *const numberEnd = number + sizeof(number);
    for (const char *f = format; *f != '\0';) {
        if (*f != '%') {
            const char *run = f;
            while (*f != '\0' && *f != '%') ++f;
            put(run, static_cast<size_t>(f - run));
            continue;
        }
        switch (*++f) {
            case 'd': {
                const long long v = va_arg(args, int);
                char *p = DigitsBefore(numberEnd, static_cast<unsigned long long>(v < 0 ? -v : v));
                if (v < 0) *--p = '-';
                put(p, static_cast<size_t>(numberEnd - p));
                break;
            }
            case 'u': {
                const char *p = DigitsBefore(numberEnd, va_arg(args, unsigned));
                put(p, static_cast<size_t>(numberEnd - p));
                break;
            }
            case 'c': {
                const char c = static_cast<char>(static_cast<unsigned char>(va_arg(args, int)));
                put(&c, 1);
                break;
            }
            case 's': {
                const char *text = va_arg(args, const char *);
                if (text == nullptr) text = "(null)";
                put(text, std::strlen(text));
                break;
            }
            case '%':
                put("%", 1);
                break;
            default:
                return -1;
        }
        ++f;
    }
    if (size > 0) out[length < size ? length : size - 1] = '\0';
    return static_cast<int>(length);
}

int FormatLine(char *out, size_t size, const char *format, va_list args) {
    va_list again;
    va_copy(again, args);
    int n = FormatPlain(out, size, format, args);
    if (n < 0) n = std::vsnprintf(out, size, format, again);
    va_end(again);
    return n;
}

// Whether the buffer is full and ends with the loss marker: a line added
// now would only write that marker over itself again.
bool Closed() {
    const tagCMLOGSTRING &log = g_stLogString;
    return log.lUsed == CM_LOG_BYTES &&
           std::memcmp(log.szText + CM_LOG_BYTES - kLostAtEndLength, kLostAtEnd, kLostAtEndLength) == 0;
}

// A line that does not fit: the loss marker in its place, or over the end
// of a buffer that has no room left for it; the new byte count.
int32_t SaveLost() {
    tagCMLOGSTRING &log = g_stLogString;
    if (log.lUsed + kLostLength > kMarkerLimit) {
        std::memcpy(log.szText + CM_LOG_BYTES - kLostAtEndLength, kLostAtEnd, kLostAtEndLength);
        log.lUsed = CM_LOG_BYTES;
    } else {
        std::memcpy(log.szText + log.lUsed, kLost, kLostLength);
        log.lUsed += kLostLength;
    }
    log.szText[log.lUsed] = '\0';
    return log.lUsed;
}

unsigned XorOf(const char *text, size_t length) {
    unsigned x = 0;
    for (size_t i = 0; i < length; ++i) x ^= static_cast<unsigned char>(text[i]);
    return x & 0xFFu;
}

}  // namespace

int32_t cmAddCheckString(const char *text, char *out) {
    if (text == nullptr || out == nullptr || text[0] == '\0') return 0;
    const size_t length = std::strlen(text);
    std::memmove(out, text, length);
    // The check covers everything after the leading "@".
    const size_t from = text[0] == '@' ? 1 : 0;
    const unsigned x = XorOf(text + from, length - from);
    out[length] = '!';
    out[length + 1] = HexDigit(x >> 4);
    out[length + 2] = HexDigit(x & 0xFu);
    out[length + 3] = '\r';
    out[length + 4] = '\n';
    out[length + 5] = '\0';
    return static_cast<int32_t>(length) + kCheckLength;
}

int32_t cmSaveLogString(const char *line, int32_t length) {
    tagCMLOGSTRING &log = g_stLogString;
    if (line == nullptr || length <= 0) return log.lUsed;
    if (static_cast<int64_t>(length) + log.lUsed >= kStoreLimit) return SaveLost();
    std::memcpy(log.szText + log.lUsed, line, static_cast<size_t>(length));
    log.lUsed += length;
    log.szText[log.lUsed] = '\0';
    return log.lUsed;
}

int32_t cmGetLogString(char *out, int32_t max) {
    tagCMLOGSTRING &log = g_stLogString;
    if (out == nullptr || max <= 0 || log.lUsed <= 0) return 0;
    const int32_t n = max < log.lUsed ? max : log.lUsed;
    std::memcpy(out, log.szText, static_cast<size_t>(n));
    std::memmove(log.szText, log.szText + n, static_cast<size_t>(log.lUsed - n));
    log.lUsed -= n;
    log.szText[log.lUsed] = '\0';
    return n;
}

void cmClearLogString(void) {
    g_stLogString.lUsed = 0;
    g_stLogString.szText[0] = '\0';
}

int32_t cmCalcSumCheck(const char *text, char *out) {
    if (out == nullptr) return 0;
    const unsigned x = text != nullptr ? XorOf(text, std::strlen(text)) : 0;
    out[0] = HexDigit(x >> 4);
    out[1] = HexDigit(x & 0xFu);
    out[2] = '\0';
    return 0;
}

int cmFormatLine(char *out, size_t size, const char *format, ...) {
    va_list args;
    va_start(args, format);
    const int n = FormatLine(out, size, format, args);
    va_end(args);
    return n;
}

int32_t cmLogTakesLines(void) { return Closed() ? 0 : 1; }

namespace {

// Appends the first length characters of text (no zero among them) with
// their check, as cmSaveLogString does the line cmAddCheckString makes of
// them, the check worked out while the text is copied into the buffer.
int32_t SaveChecked(const char *text, size_t length) {
    tagCMLOGSTRING &log = g_stLogString;
    if (length == 0) return log.lUsed;
    const int64_t total = static_cast<int64_t>(length) + kCheckLength;
    if (total + log.lUsed >= kStoreLimit) return SaveLost();
    char *out = log.szText + log.lUsed;
    std::memcpy(out, text, length);
    // The check covers everything after the leading "@": the bytes are
    // folded eight at a time, then the eight lanes into one.
    uint64_t lanes = 0;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, text + i, sizeof(word));
        lanes ^= word;
    }
    for (; i < length; ++i) lanes ^= static_cast<unsigned char>(text[i]);
    lanes ^= lanes >> 32;
    lanes ^= lanes >> 16;
    lanes ^= lanes >> 8;
    unsigned x = static_cast<unsigned>(lanes & 0xFFu);
    if (text[0] == '@') x ^= static_cast<unsigned char>('@');
    out[length] = '!';
    out[length + 1] = HexDigit(x >> 4);
    out[length + 2] = HexDigit(x & 0xFu);
    out[length + 3] = '\r';
    out[length + 4] = '\n';
    log.lUsed += static_cast<int32_t>(total);
    log.szText[log.lUsed] = '\0';
    return log.lUsed;
}

}  // namespace

int32_t cmWriteLog(const char *format, ...) {
    // Nobody drains the log (the dumps are off): no line is made for it.
    if (Closed()) return g_stLogString.lUsed;
    char text[CM_LOG_LINE_MAX];
    va_list args;
    va_start(args, format);
    const int n = FormatLine(text, sizeof(text), format, args);
    va_end(args);
    if (n <= 0) return g_stLogString.lUsed;
    // A line cut at the buffer's end still gets its check over what is kept.
    return SaveChecked(text, std::strlen(text));
}

int32_t cmWriteLogText(const char *text) {
    if (text == nullptr || text[0] == '\0' || Closed()) return g_stLogString.lUsed;
    return SaveChecked(text, std::min(std::strlen(text), static_cast<size_t>(CM_LOG_LINE_MAX - 1)));
}

void cmSaveLogHeading(void) {
    cmWriteLog("%s", kHeaderName);
    cmWriteLog("%s", kHeaderVersion);
    cmWriteLog("@HAD E %d.%d.%06d.%04d ", kEngineMajor, kEngineMinor, kEngineBuild, kEngineRevision);
}
