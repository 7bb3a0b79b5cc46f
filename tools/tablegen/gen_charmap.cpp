// The character mapper's tables (tablegen.h), all from ICU.
//
// The mapper's bytes decide the character class, so the tables hold the
// engine's codes, not a plain Unicode -> GBK dump:
// - Chinese characters (main and variant tables): a GB2312 character maps to
//   its own code; a traditional or variant form to the code of its
//   simplified form when ICU's Traditional-Simplified gives one GB2312
//   character (a compatibility ideograph through its canonical form first);
//   the 55 extra characters the lexicon keeps after GB2312 map to
//   (B0 + i, FF); under the main tables every other ideograph with a
//   Mandarin reading (the lexicon's reading sources: ICU's Han-Latin with
//   the hand-kept corrections, cnAloneReadings) maps to its direct-reading
//   code, two bytes (b1, b2) with b2 below 80 and
//   (b1 x 128 + b2 + 49,024) mod 65,536 = the syllable code, which the
//   segmenter reads as that syllable without a lexicon look-up; the variant
//   tables (read with the Cantonese syllable table) leave such ideographs
//   out, and so do both for ideographs without a reading (their GBK code
//   would read as a symbol, as nothing or as a direct-reading code). Two extra
//   characters are traditional forms of GB2312 characters (係 of 系, 氹 of
//   凼): the main tables take the simplified form, the variant tables the
//   extra character, whose own entry the variant lexicon reads.
// - Everything else (general table, reached after the main or variant
//   tables and the small-form folding): accented Latin letters fold to
//   their base letter through ICU's Latin-ASCII, stored as the full-width
//   letter's code (the mapper delivers the ASCII letter, class 5); other
//   characters with a GBK code whose class is a symbol, a digit or a letter
//   map to that code.
// Table split: main0 kind 1 over U+4E00-U+9FA5; main1 U+3400-U+4DBF and
// U+9FA6-U+9FFF; main2 the compatibility ideographs U+F900-U+FAFF; main3
// U+20000-U+2FFFF; main4 and main5 empty. The variant tables repeat the
// split.
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "speech/engine/data/sy_cn_syllables.h"
#include "speech/engine/text/sy_single_byte.h"
#include "tools/irf/tables.h"
#include "tools/tablegen/tablegen.h"

namespace navi::tablegen {
namespace {

// The direct-reading code of a Mandarin syllable code.
uint16_t directReadingCode(uint16_t syllable)
{
    return static_cast<uint16_t>((0x81u + syllable / 128u) << 8 | syllable % 128u);
}

struct Block {
    uint32_t first;
    uint32_t last;
};

// Ideograph blocks per table (main1..main3); main0 is the direct range.
constexpr uint32_t kDirectFirst = 0x4E00;
constexpr uint32_t kDirectLast = 0x9FA5;
const std::vector<std::vector<Block>> kSortedBlocks = {
    {{0x3400, 0x4DBF}, {0x9FA6, 0x9FFF}},
    {{0xF900, 0xFAFF}},
    {{0x20000, 0x2FFFF}},
};
constexpr int kTablesPerSet = 6;

// Latin letters folded to their base letters.
const std::vector<Block> kLatinBlocks = {{0x00C0, 0x024F}, {0x1E00, 0x1EFF}};

// Code points the mapper answers before its tables, or folds: never listed.
bool handledBeforeTables(UChar32 c)
{
    static const std::vector<UChar32> kSpecial = {
        0x20AC, 0x3007,
        // the single-byte letter table
        0x0192, 0x0160, 0x0152, 0x0161, 0x0153, 0x0178, 0x00A0, 0x00AD, 0x00E6, 0x00F0, 0x014B, 0x019F, 0x01DD,
        0x01F3, 0x0251, 0x0254, 0x0259, 0x025B, 0x0261, 0x026A, 0x0283, 0x028A, 0x028C, 0x0292, 0x02A3, 0x02A4,
        0x02A6, 0x02A7, 0x02C8, 0x02CC, 0x02D0,
        // the small forms (folded before the general table is asked)
        0xFE30, 0xFE50, 0xFE51, 0xFE52, 0xFE54, 0xFE55, 0xFE56, 0xFE57, 0xFE59, 0xFE5A, 0xFE5B, 0xFE5C, 0xFE5D,
        0xFE5E, 0xFE5F, 0xFE60, 0xFE61, 0xFE62, 0xFE63, 0xFE64, 0xFE65, 0xFE66, 0xFE68, 0xFE69, 0xFE6A, 0xFE6B};
    if (c <= 128)
        return true;
    for (UChar32 s : kSpecial)
        if (s == c)
            return true;
    return false;
}

bool inBlocks(const std::vector<Block> &blocks, UChar32 c)
{
    for (const Block &b : blocks)
        if (static_cast<uint32_t>(c) >= b.first && static_cast<uint32_t>(c) <= b.last)
            return true;
    return false;
}

bool isIdeographBlock(UChar32 c)
{
    if (static_cast<uint32_t>(c) >= kDirectFirst && static_cast<uint32_t>(c) <= kDirectLast)
        return true;
    for (const std::vector<Block> &blocks : kSortedBlocks)
        if (inBlocks(blocks, c))
            return true;
    return false;
}

struct ConverterCloser {
    void operator()(UConverter *c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter openConverter(const char *name, std::string *error)
{
    UErrorCode status = U_ZERO_ERROR;
    Converter c(ucnv_open(name, &status));
    if (U_FAILURE(status)) {
        *error = std::string("ICU has no converter ") + name + ": " + u_errorName(status);
        return nullptr;
    }
    status = U_ZERO_ERROR;
    ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) {
        *error = std::string("cannot set the callbacks of ") + name;
        return nullptr;
    }
    return c;
}

std::unique_ptr<icu::Transliterator> openTransliterator(const char *id, std::string *error)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> t(
        icu::Transliterator::createInstance(icu::UnicodeString(id), UTRANS_FORWARD, status));
    if (U_FAILURE(status) || t == nullptr) {
        *error = std::string("ICU has no transliterator ") + id + ": " + u_errorName(status);
        return nullptr;
    }
    return t;
}

// The two-byte code ICU's converter gives c (lead byte high), or nothing.
std::optional<uint16_t> twoByteCode(UConverter *conv, UChar32 c)
{
    UChar units[2];
    int32_t n = 0;
    U16_APPEND_UNSAFE(units, n, c);
    char bytes[8];
    UErrorCode status = U_ZERO_ERROR;
    ucnv_reset(conv);
    const int32_t len = ucnv_fromUChars(conv, bytes, sizeof bytes, units, n, &status);
    if (U_FAILURE(status) || len != 2)
        return std::nullopt;
    return static_cast<uint16_t>((static_cast<uint8_t>(bytes[0]) << 8) | static_cast<uint8_t>(bytes[1]));
}

// The one code point s is, or nothing.
std::optional<UChar32> single(const icu::UnicodeString &s)
{
    if (s.length() == 0 || s.countChar32() != 1)
        return std::nullopt;
    return s.char32At(0);
}

struct Icu {
    Converter gbk;
    Converter gb2312;
    std::unique_ptr<icu::Transliterator> simplified;
    std::unique_ptr<icu::Transliterator> latin;
    const icu::Normalizer2 *nfc = nullptr;
    std::map<UChar32, uint8_t> extras;  // character -> index
    std::map<UChar32, uint16_t> direct;  // character -> direct-reading code (main tables)

    bool open(std::string *error)
    {
        gbk = openConverter("GBK", error);
        gb2312 = gbk ? openConverter("GB2312", error) : nullptr;
        if (!gbk || !gb2312)
            return false;
        simplified = openTransliterator("Traditional-Simplified", error);
        latin = simplified ? openTransliterator("Latin-ASCII", error) : nullptr;
        if (!simplified || !latin)
            return false;
        UErrorCode status = U_ZERO_ERROR;
        nfc = icu::Normalizer2::getNFCInstance(status);
        if (U_FAILURE(status)) {
            *error = "ICU has no NFC normaliser";
            return false;
        }
        for (size_t i = 0; i < SY_CNLEX_EXTRA_CHARS; ++i) {
            const char bytes[2] = {static_cast<char>(sySyl_ExtraGbk[i] >> 8),
                                   static_cast<char>(sySyl_ExtraGbk[i] & 0xFF)};
            UChar units[4];
            status = U_ZERO_ERROR;
            ucnv_reset(gbk.get());
            const int32_t n = ucnv_toUChars(gbk.get(), units, 4, bytes, 2, &status);
            std::optional<UChar32> c = U_SUCCESS(status) ? single(icu::UnicodeString(units, n)) : std::nullopt;
            if (!c || !u_hasBinaryProperty(*c, UCHAR_IDEOGRAPHIC) || !isIdeographBlock(*c) ||
                !extras.emplace(*c, static_cast<uint8_t>(i)).second) {
                *error = "ICU's GBK converter gives no distinct ideograph for extra character " + std::to_string(i);
                return false;
            }
        }
        return true;
    }

    // The GB2312 code of Chinese character c (lead B0-F7, trail A1-FE), as
    // ICU's GB2312 and GBK converters both give it.
    std::optional<uint16_t> gb2312Hanzi(UChar32 c) const
    {
        std::optional<uint16_t> code = twoByteCode(gb2312.get(), c);
        if (!code || (*code >> 8) < 0xB0 || (*code >> 8) > 0xF7 || (*code & 0xFF) < 0xA1 || (*code & 0xFF) == 0xFF)
            return std::nullopt;
        if (twoByteCode(gbk.get(), c) != code)
            return std::nullopt;
        return code;
    }

    // The GB2312 code of the simplified form ICU gives c, when it is one
    // GB2312 character other than c.
    std::optional<uint16_t> simplifiedCode(UChar32 c) const
    {
        icu::UnicodeString s(c);
        simplified->transliterate(s);
        std::optional<UChar32> to = single(s);
        if (!to || *to == c)
            return std::nullopt;
        return gb2312Hanzi(*to);
    }

    // The code the tables give ideograph c (0: none).
    uint16_t hanziCode(UChar32 c, bool variant) const
    {
        if (std::optional<uint16_t> own = gb2312Hanzi(c))
            return *own;
        // A compatibility ideograph reads as its canonical form.
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString canonical = nfc->normalize(icu::UnicodeString(c), status);
        std::optional<UChar32> base = U_SUCCESS(status) ? single(canonical) : std::nullopt;
        const UChar32 b = base ? *base : c;
        if (b != c)
            if (std::optional<uint16_t> own = gb2312Hanzi(b))
                return *own;
        auto extra = extras.find(b);
        const uint16_t extraCode =
            extra == extras.end() ? 0 : static_cast<uint16_t>(((0xB0 + extra->second) << 8) | 0xFF);
        if (variant && extraCode != 0)
            return extraCode;
        if (std::optional<uint16_t> s = simplifiedCode(b))
            return *s;
        if (extraCode != 0 || variant)
            return extraCode;
        auto reading = direct.find(c);
        return reading == direct.end() ? 0 : reading->second;
    }

    // The direct-reading codes of the ideographs the main tables give no
    // other code.
    bool readDirectCodes(std::string *error)
    {
        std::vector<uint32_t> chars;
        auto collect = [&](uint32_t c) {
            if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_IDEOGRAPHIC) &&
                hanziCode(static_cast<UChar32>(c), false) == 0)
                chars.push_back(c);
        };
        for (uint32_t c = kDirectFirst; c <= kDirectLast; ++c)
            collect(c);
        for (const std::vector<Block> &blocks : kSortedBlocks)
            for (const Block &b : blocks)
                for (uint32_t c = b.first; c <= b.last; ++c)
                    collect(c);
        std::vector<uint16_t> syllables;
        if (!cnAloneReadings(chars, &syllables, error))
            return false;
        for (size_t i = 0; i < chars.size(); ++i) {
            if (syllables[i] == 0)
                continue;
            const uint16_t code = directReadingCode(syllables[i]);
            uint8_t out[2];
            uint8_t cls = 0;
            if (syGbkPair_Map(static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code & 0xFF), 0, out, &cls) != 2 ||
                cls != SY_CP_CLASS_CHINESE) {
                *error = "syllable code " + std::to_string(syllables[i]) + " has no direct-reading code";
                return false;
            }
            direct[static_cast<UChar32>(chars[i])] = code;
        }
        return true;
    }

    // The full-width letter code of the base letter ICU's Latin-ASCII gives
    // c, when it is one ASCII letter.
    std::optional<uint16_t> foldedLetter(UChar32 c) const
    {
        if (!inBlocks(kLatinBlocks, c) || !u_isalpha(c))
            return std::nullopt;
        icu::UnicodeString s(c);
        latin->transliterate(s);
        std::optional<UChar32> to = single(s);
        if (!to || !((*to >= 'A' && *to <= 'Z') || (*to >= 'a' && *to <= 'z')))
            return std::nullopt;
        return static_cast<uint16_t>(0xA300 | (*to | 0x80));
    }
};

// Whether the mapper delivers the code as a symbol, a digit or a letter.
bool isSymbolCode(uint16_t code)
{
    uint8_t out[2];
    uint8_t cls = 0;
    syGbkPair_Map(static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code & 0xFF), 0, out, &cls);
    return cls == SY_CP_CLASS_SYMBOL || cls == SY_CP_CLASS_DIGITS || cls == SY_CP_CLASS_LETTERS;
}

bool addSection(std::vector<SectionFile> *out, const std::string &file, std::optional<irf::Bytes> bytes)
{
    if (!bytes)
        return false;
    out->push_back({file, std::move(*bytes)});
    return true;
}

// The six tables of one set (main or variant), named prefix0..5.bin.
bool chineseTables(const Icu &icu, bool variant, const std::string &prefix, std::vector<SectionFile> *out,
                   std::string *error)
{
    std::vector<uint16_t> direct;
    for (uint32_t c = kDirectFirst; c <= kDirectLast; ++c)
        direct.push_back(u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_IDEOGRAPHIC)
                             ? icu.hanziCode(static_cast<UChar32>(c), variant)
                             : 0);
    if (!addSection(out, prefix + "0.bin", irf::writeMapperDirect(kDirectFirst, direct, error)))
        return false;
    int table = 1;
    for (const std::vector<Block> &blocks : kSortedBlocks) {
        std::vector<irf::MappedCode> codes;
        for (const Block &b : blocks) {
            for (uint32_t c = b.first; c <= b.last; ++c) {
                if (!u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_IDEOGRAPHIC))
                    continue;
                const uint16_t code = icu.hanziCode(static_cast<UChar32>(c), variant);
                if (code != 0)
                    codes.push_back({c, code});
            }
        }
        if (!addSection(out, prefix + std::to_string(table) + ".bin",
                        irf::writeMapperSorted(blocks.front().first, codes, error)))
            return false;
        ++table;
    }
    for (; table < kTablesPerSet; ++table)
        if (!addSection(out, prefix + std::to_string(table) + ".bin", irf::writeMapperSorted(0, {}, error)))
            return false;
    return true;
}

bool generalTable(const Icu &icu, std::vector<SectionFile> *out, std::string *error)
{
    std::vector<irf::MappedCode> codes;
    for (UChar32 c = 0; c <= 0xFFFF; ++c) {
        if (handledBeforeTables(c) || isIdeographBlock(c) || U16_IS_SURROGATE(c) || (c >= 0xE000 && c <= 0xF8FF))
            continue;
        if (std::optional<uint16_t> letter = icu.foldedLetter(c)) {
            codes.push_back({static_cast<uint32_t>(c), *letter});
            continue;
        }
        std::optional<uint16_t> code = twoByteCode(icu.gbk.get(), c);
        if (code && isSymbolCode(*code))
            codes.push_back({static_cast<uint32_t>(c), *code});
    }
    return addSection(out, "charmap_general.bin", irf::writeMapperSorted(0, codes, error));
}

}  // namespace

bool genCharmap(std::vector<SectionFile> *out, std::string *error)
{
    Icu icu;
    if (!icu.open(error) || !icu.readDirectCodes(error))
        return false;
    return chineseTables(icu, false, "charmap_main", out, error) &&
           chineseTables(icu, true, "charmap_var", out, error) && generalTable(icu, out, error);
}

}  // namespace navi::tablegen
