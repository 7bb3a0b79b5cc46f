// The generated mapping and code-page tables, as the data set's voice pack
// carries them, walked with the real mapper and against ICU as the peer:
// every GB2312 character comes out as itself (class 6, ICU's GBK bytes),
// every traditional or variant form ICU simplifies to one is mapped to it,
// every other ideograph with a Mandarin reading takes its direct-reading
// code under the main tables, the variant tables repeat the main ones
// without those, symbols stay symbols and never
// read as Chinese characters, accented Latin letters fold to their base
// letters; the decoders' two-byte and range tables decode as ICU's
// converters do.
#include <gtest/gtest.h>

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "speech/engine/data/sy_cn_syllables.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_props.h"
#include "speech/engine/text/sy_charmap.h"
#include "tests/speech/engine/direct_reading.h"
#include "tests/speech/engine/text_fixture.h"

namespace {

using namespace navi::speechtest;

struct Mapped {
    uint8_t cls;
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> codeBytes(uint16_t code) { return {uint8_t(code >> 8), uint8_t(code & 0xFF)}; }

// ICU's converters with errors instead of substitutions.
struct Converter {
    UConverter *conv = nullptr;
    explicit Converter(const char *name)
    {
        UErrorCode status = U_ZERO_ERROR;
        conv = ucnv_open(name, &status);
        EXPECT_TRUE(U_SUCCESS(status)) << name;
        status = U_ZERO_ERROR;
        ucnv_setFromUCallBack(conv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    }
    ~Converter() { ucnv_close(conv); }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    // The two-byte code of c, if the converter has one.
    std::optional<uint16_t> code(UChar32 c) const
    {
        UChar u[2];
        int32_t n = 0;
        U16_APPEND_UNSAFE(u, n, c);
        char b[8];
        UErrorCode status = U_ZERO_ERROR;
        ucnv_reset(conv);
        const int32_t len = ucnv_fromUChars(conv, b, sizeof b, u, n, &status);
        if (U_FAILURE(status) || len != 2)
            return std::nullopt;
        return uint16_t((uint8_t(b[0]) << 8) | uint8_t(b[1]));
    }

    // The one code point the bytes decode to (0 when none).
    UChar32 decode(const std::vector<uint8_t> &bytes) const
    {
        UChar u[8];
        UErrorCode status = U_ZERO_ERROR;
        ucnv_reset(conv);
        const int32_t n = ucnv_toUChars(conv, u, 8, reinterpret_cast<const char *>(bytes.data()),
                                        int32_t(bytes.size()), &status);
        if (U_FAILURE(status) || n <= 0)
            return 0;
        int32_t i = 0;
        UChar32 c;
        U16_NEXT(u, i, n, c);
        return i == n ? c : 0;
    }
};

std::unique_ptr<icu::Transliterator> transliterator(const char *id)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> t(
        icu::Transliterator::createInstance(icu::UnicodeString(id), UTRANS_FORWARD, status));
    EXPECT_TRUE(U_SUCCESS(status)) << id;
    return t;
}

// The mapper over the data set's Mandarin voice pack.
class GeneratedTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<uint8_t> pack = readFileBytes(dataSetPackPath("XiaoYan"));
        ASSERT_FALSE(pack.empty()) << dataSetPackPath("XiaoYan");
        t.open(std::move(pack));
        map = syCharMap_Init(t.env(), t.packs, t.params());
        ASSERT_NE(map, nullptr);
    }
    void TearDown() override
    {
        if (map != nullptr)
            syCharMap_Release(t.env(), map);
        t.close();
    }

    Mapped mapOne(UChar32 c)
    {
        uint8_t out[2];
        uint8_t cls = 0;
        const uint32_t n = syCharMap_Map(map, uint32_t(c), out, &cls);
        return {cls, std::vector<uint8_t>(out, out + (n <= 2 ? n : 0))};
    }

    // The bytes of a text (UTF-8), character by character.
    std::vector<uint8_t> mapText(const char *utf8)
    {
        const icu::UnicodeString s = icu::UnicodeString::fromUTF8(utf8);
        std::vector<uint8_t> bytes;
        for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1)) {
            const Mapped m = mapOne(s.char32At(i));
            bytes.insert(bytes.end(), m.bytes.begin(), m.bytes.end());
        }
        return bytes;
    }

    // A section of the pack, whole.
    std::vector<uint8_t> section(const syResId &id)
    {
        syResItem *item = syRes_Find(t.env(), t.packs, &id);
        EXPECT_NE(item, nullptr);
        if (item == nullptr)
            return {};
        std::vector<uint8_t> bytes(syRes_ItemSize(item));
        EXPECT_TRUE(syRes_ReadBytes(t.env(), item, bytes.data(), uint32_t(bytes.size())));
        syRes_FreeItem(t.env(), item);
        return bytes;
    }

    TextRig t;
    syCharMap *map = nullptr;
};

bool isLetterTableCp(UChar32 c)
{
    return c == 0x0251 || c == 0x0261;  // the two GB2312 characters in the single-byte letter table
}

// Every GB2312 character (the characters ICU's GBK converter gives the
// GB2312 positions; ICU's GB2312 converter agrees on every Chinese one):
// Chinese characters as themselves, class 6, with their GB2312 bytes;
// symbols as symbols (full-width digits and letters as ASCII, accented Latin
// letters as their base letters).
TEST_F(GeneratedTables, EveryGb2312CharacterComesOutAsItself)
{
    Converter gb2312("GB2312"), gbk("GBK");
    auto latin = transliterator("Latin-ASCII");
    uint32_t hanzi = 0, symbols = 0;
    for (uint32_t lead = 0xA1; lead <= 0xF7; ++lead) {
        for (uint32_t trail = 0xA1; trail <= 0xFE; ++trail) {
            const std::vector<uint8_t> position{uint8_t(lead), uint8_t(trail)};
            const UChar32 c = gbk.decode(position);
            if (c == 0 || (c >= 0xE000 && c <= 0xF8FF))
                continue;
            const Mapped m = mapOne(c);
            if (lead >= 0xB0) {
                ++hanzi;
                EXPECT_EQ(gb2312.decode(position), c) << std::hex << c;
                EXPECT_EQ(m.cls, 6u) << std::hex << c;
                EXPECT_EQ(m.bytes, position) << std::hex << c;
                continue;
            }
            ++symbols;
            if (isLetterTableCp(c))
                continue;
            icu::UnicodeString folded(c);
            latin->transliterate(folded);
            const bool latinLetter = ((c >= 0xC0 && c <= 0x24F) || (c >= 0x1E00 && c <= 0x1EFF)) && u_isalpha(c);
            const uint32_t code = (lead << 8) | trail;
            if (code >= 0xA3B0 && code <= 0xA3B9) {
                EXPECT_EQ(m.cls, 3u) << std::hex << c;
                EXPECT_EQ(m.bytes, std::vector<uint8_t>{uint8_t(trail & 0x7F)});
            } else if ((code >= 0xA3C1 && code <= 0xA3DA) || (code >= 0xA3E1 && code <= 0xA3FA)) {
                EXPECT_EQ(m.cls, 5u) << std::hex << c;
                EXPECT_EQ(m.bytes, std::vector<uint8_t>{uint8_t(trail & 0x7F)});
            } else if (latinLetter && folded.length() == 1 && folded[0] < 0x80) {
                EXPECT_EQ(m.cls, 5u) << std::hex << c;
                EXPECT_EQ(m.bytes, std::vector<uint8_t>{uint8_t(folded[0])}) << std::hex << c;
            } else {
                EXPECT_EQ(m.cls, 2u) << std::hex << c;
                EXPECT_EQ(m.bytes, position) << std::hex << c;
            }
        }
    }
    EXPECT_EQ(hanzi, 6763u);
    EXPECT_GT(symbols, 600u);
    EXPECT_TRUE(syEnv_Ok(t.env()));
}

// Every ideograph outside GB2312 that ICU's Traditional-Simplified turns
// into one GB2312 character (a compatibility ideograph through its
// canonical form) maps to that character's code, class 6; every other one
// is one of the lexicon's extra characters (B0 + i, FF), or takes the
// direct-reading code of ICU's Mandarin reading, or, without a reading, is
// dropped.
TEST_F(GeneratedTables, TraditionalAndVariantFormsMapToTheirSimplifiedForms)
{
    Converter gb2312("GB2312"), gbk("GBK");
    DirectReadings readings;
    ASSERT_TRUE(readings.ready());
    // The extra characters' index positions, by code point.
    std::map<UChar32, uint8_t> extraIndex;
    for (uint32_t i = 0; i < SY_CNLEX_EXTRA_CHARS; ++i)
        extraIndex[gbk.decode(codeBytes(sySyl_ExtraGbk[i]))] = uint8_t(i);
    ASSERT_EQ(extraIndex.size(), size_t(SY_CNLEX_EXTRA_CHARS));
    auto simplified = transliterator("Traditional-Simplified");
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
    ASSERT_TRUE(U_SUCCESS(status));
    auto gbHanzi = [&](UChar32 c) -> std::optional<uint16_t> {
        std::optional<uint16_t> code = gb2312.code(c);
        if (code && (*code >> 8) >= 0xB0)
            return code;
        return std::nullopt;
    };
    uint32_t forms = 0, extras = 0, direct = 0, dropped = 0;
    const std::pair<UChar32, UChar32> blocks[] = {
        {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xF900, 0xFAFF}, {0x20000, 0x2FFFF}};
    for (const auto &[from, to] : blocks) {
        for (UChar32 c = from; c <= to; ++c) {
            if (!u_hasBinaryProperty(c, UCHAR_IDEOGRAPHIC) || c == 0x3007 || gbHanzi(c))
                continue;
            const Mapped m = mapOne(c);
            UErrorCode e = U_ZERO_ERROR;
            icu::UnicodeString s = nfc->normalize(icu::UnicodeString(c), e);
            std::optional<uint16_t> expected = s.countChar32() == 1 ? gbHanzi(s.char32At(0)) : std::nullopt;
            const auto extra = s.countChar32() == 1 ? extraIndex.find(s.char32At(0)) : extraIndex.end();
            if (!expected) {
                simplified->transliterate(s);
                if (s.countChar32() == 1)
                    expected = gbHanzi(s.char32At(0));
            }
            if (expected) {
                ++forms;
                EXPECT_EQ(m.cls, 6u) << std::hex << c;
                EXPECT_EQ(m.bytes, codeBytes(*expected)) << std::hex << c;
            } else if (extra != extraIndex.end()) {
                ++extras;
                EXPECT_EQ(m.cls, 6u) << std::hex << c;
                EXPECT_EQ(m.bytes, (std::vector<uint8_t>{uint8_t(0xB0 + extra->second), 0xFF})) << std::hex << c;
            } else if (const std::vector<uint8_t> code = readings.bytes(c); !code.empty()) {
                ++direct;
                EXPECT_EQ(m.cls, 6u) << std::hex << c;
                EXPECT_EQ(m.bytes, code) << std::hex << c;
            } else {
                ++dropped;
                EXPECT_EQ(m.cls, 0u) << std::hex << c;
                EXPECT_TRUE(m.bytes.empty()) << std::hex << c;
            }
        }
    }
    EXPECT_GT(forms, 2000u);
    EXPECT_EQ(extras, 53u);  // the 55 extra characters, two of which are traditional forms
    // ICU reads most of the unified ideographs; the ones without a reading
    // stay out.
    EXPECT_GT(direct, 30000u);
    EXPECT_GT(dropped, 1000u);
}

// Characters the rules name: 乾 stays 乾 (a GB2312 character though ICU
// would simplify it), 國 becomes 国, GBK-only characters with a reading
// take their direct-reading code under the main tables (鄠 hù, 硚 qiáo) and
// are dropped under the variant ones, the lexicon's extra characters take
// (B0 + i, FF), 係 and 氹 only under the variant tables (the main ones read
// them as 系 and 凼), 褔 becomes 福 only with the Taiwan text rules (else
// its direct-reading code), 〇 is 零.
TEST_F(GeneratedTables, NamedCharacters)
{
    Converter gbk("GBK");
    auto code = [&](const char *utf8) {
        const icu::UnicodeString s = icu::UnicodeString::fromUTF8(utf8);
        return codeBytes(gbk.code(s.char32At(0)).value_or(0));
    };
    auto bytesOf = [&](const char *utf8) { return mapText(utf8); };
    // ICU's GBK codes of the characters, one after the other.
    auto codes = [&](std::initializer_list<const char *> chars) {
        std::vector<uint8_t> v;
        for (const char *c : chars) {
            const std::vector<uint8_t> x = code(c);
            v.insert(v.end(), x.begin(), x.end());
        }
        return v;
    };
    // A Mandarin reading's direct-reading code, worked out by hand from the
    // syllable's row: code = (row + 1) x 16 + tone, bytes = code + 16,512 in
    // base 128.
    auto direct = [](const char *syllable, unsigned tone) {
        const uint32_t row = sySyl_FindMandarin(syllable, uint32_t(std::string(syllable).size()));
        EXPECT_NE(row, SY_CN_NONE) << syllable;
        const uint32_t v = ((row + 1u) << 4 | tone) + 16512u;
        return std::vector<uint8_t>{uint8_t(v >> 7), uint8_t(v & 0x7F)};
    };
    const std::vector<uint8_t> none;
    EXPECT_EQ(bytesOf("乾县"), codes({"乾", "县"}));
    EXPECT_EQ(bytesOf("國"), code("国"));
    EXPECT_EQ(bytesOf("鄠"), direct("hu", 4));
    EXPECT_EQ(bytesOf("硚"), direct("qiao", 2));
    std::vector<uint8_t> huyi = direct("hu", 4);
    const std::vector<uint8_t> yi = code("邑");
    huyi.insert(huyi.end(), yi.begin(), yi.end());
    EXPECT_EQ(bytesOf("鄠邑"), huyi);
    EXPECT_EQ(mapOne(0x9120).cls, 6u);  // 鄠: a Chinese character
    DirectReadings readings;
    EXPECT_EQ(readings.syllableCode(0x3402), 0u);  // 㐂: no reading in ICU
    EXPECT_EQ(bytesOf("㐂"), none);
    // 褔 (fú), outside GB2312, has its own reading without the Taiwan rules.
    ASSERT_NE(readings.syllableCode(0x8914), 0u);
    EXPECT_EQ(bytesOf("褔"), readings.bytes(0x8914));
    EXPECT_EQ(bytesOf("〇"), code("零"));
    EXPECT_EQ(bytesOf("乸"), (std::vector<uint8_t>{0xB0, 0xFF}));
    EXPECT_EQ(bytesOf("佢"), (std::vector<uint8_t>{0xB1, 0xFF}));
    EXPECT_EQ(bytesOf("黐"), (std::vector<uint8_t>{0xE6, 0xFF}));
    EXPECT_EQ(bytesOf("係"), code("系"));
    EXPECT_EQ(bytesOf("氹"), code("凼"));
    t.rig.broadcast(syProp_TaiwanTextRules, 1);
    EXPECT_EQ(bytesOf("褔"), code("福"));
    t.rig.broadcast(syProp_TaiwanTextRules, 0);
    t.rig.broadcast(syProp_HongKongRules, 1);
    EXPECT_EQ(bytesOf("係"), (std::vector<uint8_t>{0xB2, 0xFF}));
    EXPECT_EQ(bytesOf("氹"), (std::vector<uint8_t>{0xCD, 0xFF}));
    EXPECT_EQ(bytesOf("鄠"), none);
    EXPECT_EQ(bytesOf("硚"), none);
    std::vector<uint8_t> mixed{0xB0, 0xFF};
    const std::vector<uint8_t> rest = codes({"国", "乾"});
    mixed.insert(mixed.end(), rest.begin(), rest.end());
    EXPECT_EQ(bytesOf("乸國乾"), mixed);
}

// The variant tables repeat the main mappings: under the Hong Kong rules
// every ideograph maps as under the main tables, except the two extra
// characters the main tables read as their simplified forms and the
// direct-reading codes (a Mandarin syllable code, which the variant tables,
// read with the Cantonese syllable table, do not carry: those characters
// are dropped there).
TEST_F(GeneratedTables, HongKongRulesLoseNoCharacter)
{
    DirectReadings readings;
    ASSERT_TRUE(readings.ready());
    std::vector<Mapped> mainSet;
    const std::pair<UChar32, UChar32> blocks[] = {
        {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xF900, 0xFAFF}, {0x20000, 0x2FFFF}};
    for (const auto &[from, to] : blocks)
        for (UChar32 c = from; c <= to; ++c)
            mainSet.push_back(mapOne(c));
    t.rig.broadcast(syProp_HongKongRules, 1);
    size_t i = 0;
    uint32_t differ = 0, direct = 0;
    for (const auto &[from, to] : blocks) {
        for (UChar32 c = from; c <= to; ++c, ++i) {
            const Mapped m = mapOne(c);
            if (c == 0x4FC2 || c == 0x6C39) {  // 係, 氹
                ++differ;
                EXPECT_EQ(m.cls, 6u);
                continue;
            }
            const std::vector<uint8_t> &before = mainSet[i].bytes;
            if (before.size() == 2 && before[0] >= 0x81 && before[1] < 0x80) {
                ++direct;
                EXPECT_EQ(before, readings.bytes(c)) << std::hex << c;
                EXPECT_EQ(m.cls, 0u) << std::hex << c;
                EXPECT_TRUE(m.bytes.empty()) << std::hex << c;
                continue;
            }
            EXPECT_EQ(m.cls, mainSet[i].cls) << std::hex << c;
            EXPECT_EQ(m.bytes, mainSet[i].bytes) << std::hex << c;
        }
    }
    EXPECT_EQ(differ, 2u);
    EXPECT_GT(direct, 30000u);
}

// Full-width ASCII: digits and letters as ASCII, the rest as ICU's GBK
// symbol; the small forms map like the forms they fold to.
TEST_F(GeneratedTables, FullWidthFormsAndSmallForms)
{
    Converter gbk("GBK");
    for (UChar32 c = 0xFF01; c <= 0xFF5E; ++c) {
        const Mapped m = mapOne(c);
        const uint8_t ascii = uint8_t(c - 0xFF01 + 0x21);
        if (ascii >= '0' && ascii <= '9') {
            EXPECT_EQ(m.cls, 3u) << std::hex << c;
            EXPECT_EQ(m.bytes, std::vector<uint8_t>{ascii});
        } else if ((ascii >= 'A' && ascii <= 'Z') || (ascii >= 'a' && ascii <= 'z')) {
            EXPECT_EQ(m.cls, 5u) << std::hex << c;
            EXPECT_EQ(m.bytes, std::vector<uint8_t>{ascii});
        } else {
            EXPECT_EQ(m.cls, 2u) << std::hex << c;
            EXPECT_EQ(m.bytes, codeBytes(gbk.code(c).value_or(0))) << std::hex << c;
        }
    }
    const std::pair<UChar32, UChar32> folds[] = {
        {0xFE30, 0x2236}, {0xFE50, 0xFF0C}, {0xFE51, 0x3001}, {0xFE52, 0xFF0E}, {0xFE54, 0xFF1B}, {0xFE55, 0xFF1A},
        {0xFE56, 0xFF1F}, {0xFE57, 0xFF01}, {0xFE59, 0xFF08}, {0xFE5A, 0xFF09}, {0xFE5B, 0xFF5B}, {0xFE5C, 0xFF5D},
        {0xFE5D, 0x3014}, {0xFE5E, 0x3015}, {0xFE5F, 0xFF03}, {0xFE60, 0xFF06}, {0xFE61, 0xFF0A}, {0xFE62, 0xFF0B},
        {0xFE63, 0xFF0D}, {0xFE64, 0xFF1C}, {0xFE65, 0xFF1E}, {0xFE66, 0xFF1D}, {0xFE68, 0xFF3C}, {0xFE69, 0xFF04},
        {0xFE6A, 0xFF05}, {0xFE6B, 0xFF20}};
    for (const auto &[small, ordinary] : folds) {
        const Mapped m = mapOne(small);
        EXPECT_EQ(m.cls, 2u) << std::hex << small;
        EXPECT_EQ(m.bytes, codeBytes(gbk.code(ordinary).value_or(0))) << std::hex << small;
    }
}

// Accented Latin letters, pinyin vowels included, fold to their base
// letters: names stay words of ASCII letters.
TEST_F(GeneratedTables, AccentedLatinLettersFoldToBaseLetters)
{
    auto text = [](const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    EXPECT_EQ(mapText("Södra Allégatan"), text("Sodra\xA1\xA1" "Allegatan"));
    EXPECT_EQ(mapText("Lǚ Dàjiē Nǐhǎo"), text("Lu\xA1\xA1" "Dajie\xA1\xA1" "Nihao"));
    EXPECT_EQ(mapText("ÀÉÎÕÜÇÑØ"), text("AEIOUCNO"));
    EXPECT_EQ(mapText("ḿńňǹ"), text("mnnn"));
    // Letters that fold to more than one letter are not letters of the
    // engine: dropped.
    EXPECT_EQ(mapText("ß"), text(""));
}

// No code point outside the ideograph blocks reads as a Chinese character
// (a symbol code whose trail byte is below 80 would read as a syllable), and
// none of them comes out with a class other than 2, 3 or 5.
TEST_F(GeneratedTables, NothingElseReadsAsAChineseCharacter)
{
    uint32_t delivered = 0;
    for (UChar32 c = 0x80; c <= 0xFFFF; ++c) {
        if ((c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
            c == 0x3007)
            continue;
        const Mapped m = mapOne(c);
        if (m.cls == 0)
            continue;
        ++delivered;
        EXPECT_TRUE(m.cls == 2 || m.cls == 3 || m.cls == 5) << std::hex << c << " class " << int(m.cls);
    }
    EXPECT_GT(delivered, 1000u);
}

// The decoders' tables: each two-byte entry is the code point ICU's GBK
// (windows-936) and ibm-950 converters give the pair, over the areas where
// the vendors' tables agree; the GB18030 ranges give every four-byte sequence ICU's GB18030
// converter decodes.
TEST_F(GeneratedTables, CodePageTablesDecodeAsIcu)
{
    const std::vector<uint8_t> gbk2 = section(syId_GbkTwoByte);
    const std::vector<uint8_t> big5 = section(syId_Big5TwoByte);
    ASSERT_EQ(gbk2.size(), 126u * 191u * 2u);
    ASSERT_EQ(big5.size(), 126u * 191u * 2u);
    auto entry = [](const std::vector<uint8_t> &table, uint32_t lead, uint32_t trail) {
        const size_t at = ((lead - 0x81) * 191 + (trail - 0x40)) * 2;
        return UChar32(table[at] | (table[at + 1] << 8));
    };
    Converter gbk("GBK"), ibm950("ibm-950");
    for (uint32_t lead = 0x81; lead <= 0xFE; ++lead) {
        for (uint32_t trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F)
                continue;
            // GB2312 and GBK/3, GBK/4 (no user-defined areas).
            if (lead <= 0xA0 || (lead >= 0xB0 && lead <= 0xF7) ||
                (lead >= 0xA1 && lead <= 0xA9 && trail >= 0xA1) || (lead >= 0xAA && trail < 0xA1 && lead != 0xFE)) {
                const UChar32 c = gbk.decode({uint8_t(lead), uint8_t(trail)});
                if (c != 0 && !(c >= 0xE000 && c <= 0xF8FF)) {
                    EXPECT_EQ(entry(gbk2, lead, trail), c) << std::hex << lead << ' ' << trail;
                }
            }
            // Big5's two Hanzi levels (trails 40-7E and A1-FE); the two
            // vendors' tables differ only at C2 55 (U+5F5D or U+5F5E).
            const uint32_t code = (lead << 8) | trail;
            const bool big5Trail = trail <= 0x7E || trail >= 0xA1;
            if (big5Trail && code != 0xC255 &&
                ((code >= 0xA440 && code <= 0xC67E) || (code >= 0xC940 && code <= 0xF9D5))) {
                const UChar32 c = ibm950.decode({uint8_t(lead), uint8_t(trail)});
                if (c != 0) {
                    EXPECT_EQ(entry(big5, lead, trail), c) << std::hex << lead << ' ' << trail;
                }
            }
        }
    }
    EXPECT_EQ(entry(big5, 0xA4, 0x40), 0x4E00);  // 一
    EXPECT_EQ(entry(big5, 0xA4, 0xA4), 0x4E2D);  // 中

    const std::vector<uint8_t> ranges = section(syId_Gb18030Ranges);
    ASSERT_GE(ranges.size(), 4u);
    auto u32 = [&](size_t at) {
        return uint32_t(ranges[at]) | uint32_t(ranges[at + 1]) << 8 | uint32_t(ranges[at + 2]) << 16 |
               uint32_t(ranges[at + 3]) << 24;
    };
    const uint32_t n = u32(0);
    ASSERT_EQ(ranges.size(), 4u + 8u * n);
    // The decoder's rule: the offset of the last range starting at or
    // below the index; 0 or no range: nothing.
    auto lookup = [&](uint32_t index) -> UChar32 {
        uint32_t offset = 0;
        for (uint32_t i = 0; i < n && u32(4 + 4 * i) <= index; ++i)
            offset = u32(4 + 4 * n + 4 * i);
        return offset == 0 ? 0 : UChar32(index + offset);
    };
    auto sequence = [](uint32_t index) {
        std::vector<uint8_t> b(4);
        b[3] = uint8_t(0x30 + index % 10);
        index /= 10;
        b[2] = uint8_t(0x81 + index % 126);
        index /= 126;
        b[1] = uint8_t(0x30 + index % 10);
        b[0] = uint8_t(0x81 + index / 10);
        return b;
    };
    // Anchors: 81 30 81 30 is index 0 and U+0080; 84 31 A4 39 the last BMP
    // one, U+FFFF; 90 30 81 30 (index 189000) U+10000; E3 32 9A 35 U+10FFFF.
    EXPECT_EQ(lookup(0), 0x80);
    EXPECT_EQ(lookup(39419), 0xFFFF);
    EXPECT_EQ(lookup(39420), 0);
    EXPECT_EQ(lookup(188999), 0);
    EXPECT_EQ(lookup(189000), 0x10000);
    EXPECT_EQ(lookup(1237575), 0x10FFFF);
    EXPECT_EQ(lookup(1237576), 0);
    Converter gb18030("gb18030");
    for (uint32_t index = 0; index < 39420; ++index)
        ASSERT_EQ(lookup(index), gb18030.decode(sequence(index))) << index;
    for (uint32_t index = 189000; index < 1237576; index += 997)
        ASSERT_EQ(lookup(index), gb18030.decode(sequence(index))) << index;
}

}  // namespace
