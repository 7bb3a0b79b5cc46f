// The character readings (tablegen.h): six reading sections over the CJK
// ideographs. The first reading of every character is ICU's Han-Latin +
// Latin-NumericPinyin transliteration of the character alone; the further
// readings of polyphones come from the hand-kept file
// data/speech/readings-extra.txt (NAVI_READINGS_EXTRA), appended after ICU's
// in the file's order. Syllables split at the tone digit; a reading without
// a digit has tone 5 (neutral); "ü" is written "v". Syllable ids are the
// inventory's (speech/engine/data/sy_syllables.h).
//
// The split is fixed: section 0 direct over U+4E00-9FA5; the others keyed:
// 1 U+3007-4DBF (〇 and extension A), 2 U+9FA6-FAFF (the rest of the unified
// block and the compatibility ideographs), 3 U+20000-2FFFF, 4 U+30000-3134F;
// 5 covers nothing (the engine does not search it).
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include "speech/engine/data/sy_syllables.h"
#include "tools/irf/tables.h"
#include "tools/tablegen/tablegen.h"

#ifndef NAVI_READINGS_EXTRA
#error "NAVI_READINGS_EXTRA names the hand-kept reading file"
#endif

namespace navi::tablegen {

namespace {

constexpr uint8_t kNeutralTone = 5;

struct Range {
    irf::ReadingKind kind;
    uint32_t lowest;
    uint32_t highest;
};

// Section i covers kRanges[i]; the last lies beyond Unicode (covers nothing).
constexpr Range kRanges[6] = {
    {irf::ReadingKind::Direct, 0x4E00, 0x9FA5},  {irf::ReadingKind::Keyed, 0x3007, 0x4DBF},
    {irf::ReadingKind::Keyed, 0x9FA6, 0xFAFF},   {irf::ReadingKind::Keyed, 0x20000, 0x2FFFF},
    {irf::ReadingKind::Keyed, 0x30000, 0x3134F}, {irf::ReadingKind::Keyed, 0x110000, 0x110000},
};

// One pinyin syllable with an optional tone digit ("zhong1", "le", "lü4",
// "lu:4") as a reading value; false when it is not one syllable of the
// inventory.
bool readingOf(const std::string &utf8, uint16_t *value, std::string *letters)
{
    std::string s;
    uint8_t tone = kNeutralTone;
    for (size_t i = 0; i < utf8.size();) {
        if (utf8.compare(i, 2, "\xC3\xBC") == 0 || utf8.compare(i, 2, "\xC3\x9C") == 0) {  // ü Ü
            s += 'v';
            i += 2;
            continue;
        }
        if (utf8.compare(i, 2, "u:") == 0) {
            s += 'v';
            i += 2;
            continue;
        }
        char c = utf8[i++];
        if (c >= '1' && c <= '5' && i == utf8.size() && !s.empty()) {
            tone = static_cast<uint8_t>(c - '0');
            continue;
        }
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c < 'a' || c > 'z')
            return false;
        s += c;
    }
    *letters = s;
    const int32_t id = sySyllable_Find(s.data(), static_cast<uint32_t>(s.size()));
    if (id < 0)
        return false;
    *value = irf::readingValue(static_cast<uint16_t>(id), tone);
    return true;
}

// The first code point of a UTF-8 text and its byte count (0 when bad).
uint32_t decodeUtf8(const std::string &s, size_t *bytes)
{
    *bytes = 0;
    if (s.empty())
        return 0;
    const auto b0 = static_cast<uint8_t>(s[0]);
    size_t n = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : (b0 >> 3) == 30 ? 4 : 0;
    if (n == 0 || s.size() < n)
        return 0;
    uint32_t cp = n == 1 ? b0 : n == 2 ? (b0 & 0x1Fu) : n == 3 ? (b0 & 0x0Fu) : (b0 & 0x07u);
    for (size_t i = 1; i < n; ++i) {
        const auto b = static_cast<uint8_t>(s[i]);
        if ((b & 0xC0u) != 0x80u)
            return 0;
        cp = cp << 6 | (b & 0x3Fu);
    }
    *bytes = n;
    return cp;
}

// The hand-kept readings: "字 reading reading ...", "#" starts a comment.
bool readExtras(std::map<uint32_t, std::vector<uint16_t>> *extras, std::string *error)
{
    std::ifstream in(NAVI_READINGS_EXTRA);
    if (!in) {
        *error = std::string("cannot read ") + NAVI_READINGS_EXTRA;
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::string character;
        if (!(words >> character))
            continue;
        const std::string where = std::string(NAVI_READINGS_EXTRA) + ":" + std::to_string(number) + ": ";
        size_t bytes = 0;
        const uint32_t cp = decodeUtf8(character, &bytes);
        if (cp < 0x3000 || bytes != character.size()) {
            *error = where + "the line must start with one ideograph";
            return false;
        }
        std::vector<uint16_t> &list = (*extras)[cp];
        std::string reading;
        bool any = false;
        while (words >> reading) {
            uint16_t value = 0;
            std::string letters;
            if (!readingOf(reading, &value, &letters)) {
                *error = where + "\"" + reading + "\" is no syllable of the inventory";
                return false;
            }
            list.push_back(value);
            any = true;
        }
        if (!any) {
            *error = where + "no reading";
            return false;
        }
    }
    return true;
}

}  // namespace

bool genReadings(std::vector<SectionFile> *out, std::string *error)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> pinyin(
        icu::Transliterator::createInstance("Han-Latin; Latin-NumericPinyin", UTRANS_FORWARD, status));
    if (U_FAILURE(status) || !pinyin) {
        *error = "ICU has no Han-Latin; Latin-NumericPinyin transliterator";
        return false;
    }
    std::map<uint32_t, std::vector<uint16_t>> extras;
    if (!readExtras(&extras, error))
        return false;

    uint32_t skipped = 0;  // ICU results that are no single syllable of the inventory
    for (int i = 0; i < 6; ++i) {
        const Range &range = kRanges[i];
        std::vector<irf::CharReadings> chars;
        for (uint32_t c = range.lowest; c <= range.highest && c <= 0x10FFFF; ++c) {
            std::vector<uint16_t> readings;
            const icu::UnicodeString original(static_cast<UChar32>(c));
            icu::UnicodeString text(original);
            pinyin->transliterate(text);
            if (text != original) {
                std::string utf8, letters;
                text.toUTF8String(utf8);
                uint16_t value = 0;
                if (readingOf(utf8, &value, &letters))
                    readings.push_back(value);
                else
                    ++skipped;
            }
            const auto extra = extras.find(c);
            if (extra != extras.end()) {
                for (uint16_t value : extra->second) {
                    bool seen = false;
                    for (uint16_t have : readings)
                        seen = seen || have == value;
                    if (!seen)
                        readings.push_back(value);
                }
                extras.erase(extra);
            }
            if (!readings.empty())
                chars.push_back({c, std::move(readings)});
        }
        std::optional<irf::Bytes> bytes = irf::writeReadings(range.kind, range.lowest, range.highest, chars, error);
        if (!bytes)
            return false;
        out->push_back({"readings" + std::to_string(i) + ".bin", std::move(*bytes)});
    }
    if (!extras.empty()) {
        *error = "readings-extra.txt lists a character outside the reading sections: U+" +
                 std::to_string(extras.begin()->first);
        return false;
    }
    if (skipped != 0)
        std::fprintf(stderr, "tablegen: %u ICU readings are no single syllable of the inventory (left out)\n",
                     skipped);
    return true;
}

}  // namespace navi::tablegen
