// Checks on prompt wave files and their texts, written apart from the
// platform's wave reader so that the tests can hold it to account: the head
// read by bytes at fixed offsets, the tones of the speech engine's stand-in
// counted in the samples, and the characters a text is spoken as.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace navi::test::wave {

// The bytes of a file; empty when it cannot be read.
inline std::vector<uint8_t> fileBytes(const std::string &path)
{
    std::vector<uint8_t> out;
    if (std::FILE *f = std::fopen(path.c_str(), "rb")) {
        uint8_t buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) out.insert(out.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return out;
}

// Little-endian fields and four-letter tags at a byte offset of a
// std::string or std::vector<uint8_t> (the caller checks the length).
template <class Bytes>
uint16_t le16(const Bytes &b, size_t at)
{
    return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) |
                                 static_cast<unsigned>(static_cast<unsigned char>(b[at + 1])) << 8);
}
template <class Bytes>
uint32_t le32(const Bytes &b, size_t at)
{
    return static_cast<uint32_t>(le16(b, at)) | static_cast<uint32_t>(le16(b, at + 2)) << 16;
}
template <class Bytes>
std::string tag4(const Bytes &b, size_t at)
{
    return std::string(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + 4));
}

// The fields of a 44-byte wave head, read by offset; all empty or zero when
// there are fewer than 44 bytes.
struct HeadFields {
    std::string riff, wave, fmt, data;
    uint32_t riffSize = 0, fmtSize = 0, sampleRate = 0, byteRate = 0, dataSize = 0;
    uint16_t format = 0, channels = 0, blockAlign = 0, bits = 0;

    bool operator==(const HeadFields &) const = default;
};

inline std::ostream &operator<<(std::ostream &os, const HeadFields &h)
{
    return os << h.riff << " " << h.riffSize << " " << h.wave << " " << h.fmt << " " << h.fmtSize << " format "
              << h.format << " channels " << h.channels << " rate " << h.sampleRate << " byte rate " << h.byteRate
              << " align " << h.blockAlign << " bits " << h.bits << " " << h.data << " " << h.dataSize;
}

// The canonical head of 16 kHz mono 16-bit PCM with the given size fields.
inline HeadFields pcm16kMonoHead(uint32_t riffSize, uint32_t dataSize)
{
    HeadFields h;
    h.riff = "RIFF";
    h.riffSize = riffSize;
    h.wave = "WAVE";
    h.fmt = "fmt ";
    h.fmtSize = 16;
    h.format = 1;
    h.channels = 1;
    h.sampleRate = 16000;
    h.byteRate = 32000;
    h.blockAlign = 2;
    h.bits = 16;
    h.data = "data";
    h.dataSize = dataSize;
    return h;
}

template <class Bytes>
HeadFields headFields(const Bytes &b)
{
    HeadFields h;
    if (b.size() < 44) return h;
    h.riff = tag4(b, 0);
    h.riffSize = le32(b, 4);
    h.wave = tag4(b, 8);
    h.fmt = tag4(b, 12);
    h.fmtSize = le32(b, 16);
    h.format = le16(b, 20);
    h.channels = le16(b, 22);
    h.sampleRate = le32(b, 24);
    h.byteRate = le32(b, 28);
    h.blockAlign = le16(b, 32);
    h.bits = le16(b, 34);
    h.data = tag4(b, 36);
    h.dataSize = le32(b, 40);
    return h;
}

// A tone is a run of samples louder than kToneLevel (either sign); a quiet
// stretch of at least kToneGapMs ends it.
constexpr int kToneLevel = 1000;
constexpr int kToneGapMs = 20;

// The tones in the 16-bit samples from byte 44 on, at the given rate.
template <class Bytes>
int countTones(const Bytes &b, uint32_t sampleRate = 16000)
{
    const size_t quietNeeded = static_cast<size_t>(sampleRate) * kToneGapMs / 1000;
    int tones = 0;
    bool inTone = false;
    size_t quiet = 0;
    for (size_t at = 44; at + 1 < b.size(); at += 2) {
        const int s = static_cast<int16_t>(le16(b, at));
        if (s > kToneLevel || s < -kToneLevel) {
            if (!inTone) ++tones;
            inTone = true;
            quiet = 0;
        } else if (inTone && ++quiet >= quietNeeded) {
            inTone = false;
        }
    }
    return tones;
}

// How loud 16-bit mono samples from byte 44 on are, window by window:
// windows of 20 ms at 16 kHz (320 samples), those whose RMS is above
// -40 dBFS (328), and the peak magnitude.
struct Loudness {
    size_t windows = 0;
    size_t loud = 0;
    int peak = 0;
};
template <class Bytes>
Loudness loudness(const Bytes &b)
{
    Loudness l;
    const size_t samples = b.size() < 44 ? 0 : (b.size() - 44) / 2;
    for (size_t w = 0; w + 320 <= samples; w += 320, ++l.windows) {
        double energy = 0;
        for (size_t k = w; k < w + 320; ++k) {
            const int v = static_cast<int16_t>(le16(b, 44 + 2 * k));
            energy += static_cast<double>(v) * v;
            l.peak = std::max(l.peak, v < 0 ? -v : v);
        }
        l.loud += std::sqrt(energy / 320) > 328 ? 1 : 0;
    }
    return l;
}

// The code points of a UTF-8 text (valid text assumed; a sequence cut short
// at the end gives what it has).
inline std::vector<uint32_t> codePoints(const std::string &utf8)
{
    std::vector<uint32_t> cps;
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        uint32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
        for (size_t k = 1; k < n && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
        cps.push_back(cp);
        i += n;
    }
    return cps;
}

// Calls each(i) for every index of cps outside "[...]" and "［...］" spans,
// and tag() once for each span, in text order. A bracket without its partner
// is a character.
template <class Each, class Tag>
void walkOutsideTags(const std::vector<uint32_t> &cps, Each each, Tag tag)
{
    for (size_t i = 0; i < cps.size(); ++i) {
        const uint32_t close = cps[i] == '[' ? ']' : cps[i] == 0xFF3B ? 0xFF3D : 0;
        if (close != 0) {
            size_t j = i + 1;
            while (j < cps.size() && cps[j] != close) ++j;
            if (j < cps.size()) {
                tag();
                i = j;
                continue;
            }
        }
        each(i);
    }
}

// The code points of a UTF-8 text outside "[...]" and "［...］" spans that
// counts(cp) accepts. A bracket without its partner is a character.
// Pred is called with the text's code points and an index.
template <class Pred>
size_t countOutsideTags(const std::string &utf8, Pred counts)
{
    const std::vector<uint32_t> cps = codePoints(utf8);
    size_t count = 0;
    walkOutsideTags(
        cps, [&](size_t i) { count += counts(cps, i) ? 1 : 0; }, [] {});
    return count;
}

// The code points of a UTF-8 text outside "[...]" and "［...］" spans: the
// characters the stand-in speaks a tone for. A bracket without its partner
// counts as a character.
inline size_t charactersOutsideTags(const std::string &utf8)
{
    return countOutsideTags(utf8, [](const std::vector<uint32_t> &, size_t) { return true; });
}

// Whether the speech engine speaks code point cp as a character of its own
// (one tone each with the stand-in processors): Chinese characters of GBK's
// unified range, ASCII letters and digits, their full-width forms, and the
// accented Latin letters the engine folds to one ASCII letter (å, é, ö...).
// Other characters are pauses (punctuation), blanks or symbols.
inline bool spokenCharacter(uint32_t cp)
{
    const bool accented = (cp >= 0xC0 && cp <= 0xFF) && cp != 0xC6 && cp != 0xD7 && cp != 0xDE && cp != 0xDF &&
                          cp != 0xE6 && cp != 0xF7 && cp != 0xFE;
    return (cp >= '0' && cp <= '9') || (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') ||
           (cp >= 0xFF10 && cp <= 0xFF19) || (cp >= 0xFF21 && cp <= 0xFF3A) || (cp >= 0xFF41 && cp <= 0xFF5A) ||
           (cp >= 0x4E00 && cp <= 0x9FA5) || accented;
}

// The characters the stand-in of the engine's text intake speaks (programs
// that link it in place of the decoders and preprocessor): ASCII letters and
// digits, their full-width forms and Chinese characters, one tone each; it
// neither folds accented letters nor reads a decimal point.
inline size_t spokenCharactersByTextStandIn(const std::string &utf8)
{
    return countOutsideTags(utf8, [](const std::vector<uint32_t> &cps, size_t i) {
        const uint32_t cp = cps[i];
        return cp < 0x80 ? spokenCharacter(cp) : cp >= 0x100 && spokenCharacter(cp);
    });
}

// The characters of a UTF-8 text outside "[...]" and "［...］" spans that the
// speech engine speaks (spokenCharacter): the tones of a prompt spoken by the
// engine over the stand-in processors. Punctuation gives pauses, not tones,
// except the point of a decimal number (2.5), which is read as part of the
// number, and the hyphen inside a word (U-turn), which stays in the word
// handed on. spokenAt: whether code point i of cps is one of them.
inline bool spokenAt(const std::vector<uint32_t> &cps, size_t i)
{
    const auto digit = [](uint32_t cp) { return cp >= '0' && cp <= '9'; };
    const auto letter = [](uint32_t cp) { return (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z'); };
    if ((cps[i] == '.' || cps[i] == '-') && i > 0 && i + 1 < cps.size()) {
        const bool inside = cps[i] == '.' ? digit(cps[i - 1]) && digit(cps[i + 1])
                                          : letter(cps[i - 1]) && letter(cps[i + 1]);
        return inside;
    }
    return spokenCharacter(cps[i]);
}

inline size_t spokenCharacters(const std::string &utf8)
{
    return countOutsideTags(utf8, spokenAt);
}

// The syllables of a whole number read by place value in Chinese (digits
// "0"-"9", leading zeros skipped): 十 alone for a leading ten (十五, 十万),
// one 零 for each stretch of zeros followed by a non-zero digit, also across
// groups of four (一百零五, 一万零五十, 十万零一千, 一亿零一), 万 and 亿
// once per group of four that holds a digit.
inline size_t chineseValueSyllables(const std::string &digits)
{
    size_t start = 0;
    while (start + 1 < digits.size() && digits[start] == '0') ++start;
    const std::string d = digits.substr(start);
    if (d == "0") return 1;
    const size_t n = d.size();
    size_t count = 0;
    bool said = false, pendingZero = false;
    for (size_t i = 0; i < n; ++i) {
        const size_t place = n - 1 - i;  // 0 ones, 1 tens, ... within the number
        const int v = d[i] - '0';
        if (v == 0) {
            pendingZero = said;
        } else {
            if (pendingZero) ++count;  // 零
            pendingZero = false;
            const bool leadingTen = !said && v == 1 && place % 4 == 1;
            count += leadingTen ? 0 : 1;             // the digit
            count += place % 4 != 0 ? 1 : 0;         // 十, 百, 千
            said = true;
        }
        if (place % 4 == 0 && place > 0) {
            // End of a group of four: its unit when the group holds a digit.
            const size_t from = i >= 3 ? i - 3 : 0;
            if (d.find_first_not_of('0', from) <= i) ++count;  // 万 or 亿
        }
    }
    return count;
}

// The syllables a prompt is spoken as by the engine over the product's
// processors, with one tone per syllable: spokenCharacters, except that a
// number next to a Chinese character (前方500米, 途经点1, 1.4公里) is read
// in Chinese by place value, its decimals one by one after 点. Numbers among
// Latin words, with a leading zero, of more than five digits or right after
// a letter (road codes such as G105) keep a tone per digit.
inline size_t spokenSyllables(const std::string &utf8)
{
    // The text outside tags, a tag leaving a blank behind.
    const std::vector<uint32_t> all = codePoints(utf8);
    std::vector<uint32_t> cps;
    walkOutsideTags(
        all, [&](size_t i) { cps.push_back(all[i]); }, [&] { cps.push_back(' '); });
    const auto digitOf = [](uint32_t cp) -> int {
        if (cp >= '0' && cp <= '9') return static_cast<int>(cp - '0');
        if (cp >= 0xFF10 && cp <= 0xFF19) return static_cast<int>(cp - 0xFF10);
        return -1;
    };
    const auto chinese = [](uint32_t cp) { return cp >= 0x4E00 && cp <= 0x9FA5; };
    const auto neighbour = [&](size_t at, int step) -> uint32_t {
        for (auto k = static_cast<std::ptrdiff_t>(at); k >= 0 && k < static_cast<std::ptrdiff_t>(cps.size());
             k += step) {
            if (cps[static_cast<size_t>(k)] != ' ') return cps[static_cast<size_t>(k)];
        }
        return 0;
    };
    size_t count = 0;
    for (size_t i = 0; i < cps.size();) {
        if (digitOf(cps[i]) < 0) {
            ++i;
            continue;
        }
        size_t end = i;
        std::string whole, decimals;
        while (end < cps.size() && digitOf(cps[end]) >= 0) whole += static_cast<char>('0' + digitOf(cps[end++]));
        if (end + 1 < cps.size() && cps[end] == '.' && digitOf(cps[end + 1]) >= 0) {
            ++end;
            while (end < cps.size() && digitOf(cps[end]) >= 0)
                decimals += static_cast<char>('0' + digitOf(cps[end++]));
        }
        const bool inChinese = chinese(i > 0 ? neighbour(i - 1, -1) : 0) || chinese(neighbour(end, 1));
        const bool code = i > 0 && ((cps[i - 1] | 0x20) >= 'a' && (cps[i - 1] | 0x20) <= 'z');
        const bool byValue = inChinese && !code && whole.size() <= 5 && (whole.size() == 1 || whole[0] != '0');
        if (byValue) {
            count += chineseValueSyllables(whole) + (decimals.empty() ? 0 : 1 + decimals.size());
            for (size_t k = i; k < end; ++k) cps[k] = ' ';
        }
        i = end;
    }
    // The rest as spokenCharacters counts it (the numbers read are blanks now).
    for (size_t i = 0; i < cps.size(); ++i) count += spokenAt(cps, i) ? 1 : 0;
    return count;
}

}  // namespace navi::test::wave
