// The character mapper over writer-made tables: the order of its rules
// (Taiwan replacements, the single-byte rule, the letter table, 〇, the main
// or variant tables, the small-form folding, the general table), the class
// each code gets, the variant switch by parameter and by the speaker's
// Cantonese marker, tables refused when opened, failed reads, and a clean
// arena after release.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "speech/engine/data/sy_engine_data.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_props.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/sytts.h"
#include "speech/engine/text/sy_charmap.h"
#include "speech/engine/text/sy_cp_private.h"
#include "tests/speech/engine/api_packs.h"
#include "tests/speech/engine/text_fixture.h"
#include "tools/irf/tables.h"

namespace {

using namespace navi::speechtest;
using navi::irf::MappedCode;

// What one code point maps to: the class and the bytes written.
struct Mapped {
    uint8_t cls;
    std::vector<uint8_t> bytes;
    bool operator==(const Mapped &o) const { return cls == o.cls && bytes == o.bytes; }
};

std::ostream &operator<<(std::ostream &os, const Mapped &m)
{
    os << "class " << int(m.cls) << " bytes";
    for (uint8_t b : m.bytes)
        os << ' ' << std::hex << int(b) << std::dec;
    return os;
}

Mapped chinese(uint16_t code) { return {6, {uint8_t(code >> 8), uint8_t(code & 0xFF)}}; }
Mapped symbol(uint16_t code) { return {2, {uint8_t(code >> 8), uint8_t(code & 0xFF)}}; }
Mapped letter(uint8_t b) { return {5, {b}}; }
Mapped digit(uint8_t b) { return {3, {b}}; }
const Mapped kDropped{0, {}};

std::vector<uint8_t> direct(uint32_t first, const std::vector<uint16_t> &codes)
{
    std::string error;
    auto bytes = navi::irf::writeMapperDirect(first, codes, &error);
    EXPECT_TRUE(bytes.has_value()) << error;
    return bytes.value_or(std::vector<uint8_t>{});
}

std::vector<uint8_t> sorted(uint32_t first, const std::vector<MappedCode> &codes)
{
    std::string error;
    auto bytes = navi::irf::writeMapperSorted(first, codes, &error);
    EXPECT_TRUE(bytes.has_value()) << error;
    return bytes.value_or(std::vector<uint8_t>{});
}

void putU32(std::vector<uint8_t> &b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// A mapper over a pack of the given sections.
struct MapperRig {
    TextRig t;
    syCharMap *map = nullptr;
    uint32_t freeBefore = 0;

    explicit MapperRig(const std::vector<Section> &sections, PackCache *cache = nullptr)
    {
        t.open(sections.empty() ? std::vector<uint8_t>{} : textPack(sections), cache);
        freeBefore = syHeap_FreeSpace(t.env()->arena);
        map = syCharMap_Init(t.env(), t.packs, t.params());
    }
    ~MapperRig()
    {
        if (map != nullptr)
            syCharMap_Release(t.env(), map);
        EXPECT_EQ(syHeap_FreeSpace(t.env()->arena), freeBefore) << "the mapper left blocks behind";
        t.close();
    }

    Mapped operator()(uint32_t cp)
    {
        uint8_t out[2] = {0xEE, 0xEE};
        uint8_t cls = 0xEE;
        const uint32_t n = syCharMap_Map(map, cp, out, &cls);
        EXPECT_LE(n, 2u);
        return {cls, std::vector<uint8_t>(out, out + (n <= 2 ? n : 2))};
    }

    void broadcast(const char *name, intptr_t value) { t.rig.broadcast(name, value); }
};

// The single-byte rule for code points up to 128 and the euro sign, whatever
// the tables say; 129 is no longer a single byte.
TEST(CharMap, CodePointsUpTo128FollowTheSingleByteRule)
{
    // A general table that would map every one of them otherwise.
    std::vector<MappedCode> all;
    for (uint32_t c = 1; c <= 129; ++c)
        all.push_back({c, 0xB0A1});
    all.push_back({0x20AC, 0xB0A1});
    MapperRig m({{syId_MapperGeneral, sorted(0, all)}});
    ASSERT_NE(m.map, nullptr);
    struct Row {
        uint32_t cp;
        Mapped expected;
    };
    const Row rows[] = {
        {0, kDropped},         {8, kDropped},           {9, symbol(0xA1A1)},   {10, symbol(0xDC87)},
        {11, symbol(0xA1A1)},  {12, kDropped},          {13, kDropped},        {31, kDropped},
        {32, symbol(0xA1A1)},  {'!', symbol(0xA3A1)},   {'#', symbol(0xA3A3)}, {'$', symbol(0xA1E7)},
        {'/', symbol(0xA3AF)}, {'0', digit('0')},       {'9', digit('9')},     {':', symbol(0xA3BA)},
        {'@', symbol(0xA3C0)}, {'A', letter('A')},      {'Z', letter('Z')},    {'[', symbol(0xA3DB)},
        {'`', symbol(0xA3E0)}, {'a', letter('a')},      {'z', letter('z')},    {'{', symbol(0xA3FB)},
        {'~', symbol(0xA1AB)}, {127, kDropped},         {128, symbol(0xA2E3)}, {0x20AC, symbol(0xA2E3)},
        {129, chinese(0xB0A1)},
    };
    for (const Row &r : rows)
        EXPECT_EQ(m(r.cp), r.expected) << "U+" << std::hex << r.cp;
}

// The 31 code points of the letter table come out as one byte of class 5,
// before any table is asked.
TEST(CharMap, LetterTableGivesOneByteOfClass5BeforeTheTables)
{
    struct Row {
        uint32_t cp;
        uint8_t byte;
    };
    const Row rows[] = {
        {0x0192, 131}, {0x0160, 138}, {0x0152, 140}, {0x0161, 154}, {0x0153, 156}, {0x0178, 159}, {0x00A0, 160},
        {0x00AD, 173}, {0x00E6, 230}, {0x00F0, 240}, {0x014B, 192}, {0x019F, 204}, {0x01DD, 193}, {0x01F3, 200},
        {0x0251, 'a'}, {0x0254, 195}, {0x0259, 193}, {0x025B, 196}, {0x0261, 'g'}, {0x026A, 'i'}, {0x0283, 197},
        {0x028A, 'u'}, {0x028C, 198}, {0x0292, 199}, {0x02A3, 200}, {0x02A4, 201}, {0x02A6, 202}, {0x02A7, 203},
        {0x02C8, 205}, {0x02CC, 206}, {0x02D0, 207},
    };
    std::vector<MappedCode> all;
    for (const Row &r : rows)
        all.push_back({r.cp, 0xA1A2});
    MapperRig m({{syId_MapperMain1, sorted(0, all)}, {syId_MapperGeneral, sorted(0, all)}});
    ASSERT_NE(m.map, nullptr);
    for (const Row &r : rows)
        EXPECT_EQ(m(r.cp), letter(r.byte)) << "U+" << std::hex << r.cp;
    // A neighbour outside the table goes to the tables.
    EXPECT_EQ(m(0x0193), kDropped);
}

// The mapper's own examples: small forms fold to their ordinary forms,
// the full-width A is the letter A, the schwa is byte 193, Taiwan text rules
// replace 褔 by 福, and what the general table cannot reach is dropped.
TEST(CharMap, EdgeCases)
{
    const uint16_t kFu = 0xB8A3;  // 福
    const uint16_t kOther = 0xD1A1;
    MapperRig m({{syId_MapperMain0, direct(0x798F, {kFu})},
                 {syId_MapperMain1, sorted(0x8914, {{0x8914, kOther}})},
                 {syId_MapperGeneral, sorted(0, {{0xFF0C, 0xA3AC}, {0xFF5B, 0xA3FB}, {0xFF21, 0xA3C1}})}});
    ASSERT_NE(m.map, nullptr);
    EXPECT_EQ(m(0xFE50), symbol(0xA3AC));
    EXPECT_EQ(m(0xFF0C), symbol(0xA3AC));
    EXPECT_EQ(m(0xFE5B), m(0xFF5B));
    EXPECT_EQ(m(0xFE5B), symbol(0xA3FB));
    EXPECT_EQ(m(0xFF21), letter('A'));
    EXPECT_EQ(m(0x0259), letter(193));

    EXPECT_EQ(m(0x8914), chinese(kOther));
    m.broadcast(syProp_TaiwanTextRules, 1);
    EXPECT_EQ(m(0x8914), chinese(kFu));
    // The code point remembered is the one asked for, before the replacement.
    EXPECT_EQ(syCharMap_LastCodePoint(m.map), 0x8914u);
    m.broadcast(syProp_TaiwanTextRules, 0);
    EXPECT_EQ(m(0x8914), chinese(kOther));
}

// Above U+FFFF only a main (or variant) table can answer: the general table
// is not asked even when its keys could reach the code point.
TEST(CharMap, CodePointsAboveFFFFNeedAMainTable)
{
    MapperRig m({{syId_MapperMain3, sorted(0x20000, {{0x20001, 0xB0A2}})},
                 {syId_MapperGeneral, sorted(0x10000, {{0x10001, 0xA1A2}, {0x1FFFF, 0xA1A3}})}});
    ASSERT_NE(m.map, nullptr);
    EXPECT_EQ(m(0x20001), chinese(0xB0A2));
    EXPECT_EQ(m(0x10001), kDropped);
    EXPECT_EQ(m(0x1FFFF), kDropped);
    EXPECT_EQ(m(0x20002), kDropped);
    EXPECT_EQ(m(0x110000), kDropped);
    EXPECT_EQ(m(0xFFFFFFFF), kDropped);
}

// 〇 reads as 零; tables are asked in order and the first that answers
// decides, even with a first byte 0 (dropped, no later table asked); the
// variant tables replace the main ones under the Hong Kong rules or a
// speaker whose pack carries the Cantonese marker.
TEST(CharMap, TableOrderAndVariantSwitch)
{
    const int32_t kCantonese = 3, kMandarin = 5;
    std::vector<Section> sections = {
        {syId_MapperMain0, direct(0x4E00, {0xB0A1, 0x0000, 0xB0A3})},
        {syId_MapperMain1, sorted(0x4E00, {{0x4E01, 0xB1A1}, {0x4E10, 0xB1A2}, {0x96F6, 0xC1E3}})},
        {syId_MapperVariant2, sorted(0x4E00, {{0x4E00, 0xC0A1}, {0x4E01, 0xC0A2}})},
        {syId_MapperGeneral, sorted(0, {{0x4E10, 0xD0A1}, {0x4E02, 0xD0A2}})},
        {*syData_SpeakerId(kCantonese), textPack({{syId_CantoneseMarker, {1, 0, 0, 0}}})},
        {*syData_SpeakerId(kMandarin), textPack({{kFillerId, {0}}})},
    };
    MapperRig m(sections);
    ASSERT_NE(m.map, nullptr);
    auto mainSet = [&]() {
        EXPECT_EQ(m(0x4E00), chinese(0xB0A1));
        EXPECT_EQ(m(0x4E01), kDropped);
        EXPECT_EQ(m(0x4E02), chinese(0xB0A3));
        EXPECT_EQ(m(0x4E10), chinese(0xB1A2));
        EXPECT_EQ(m(0x3007), chinese(0xC1E3));
    };
    auto variantSet = [&]() {
        EXPECT_EQ(m(0x4E00), chinese(0xC0A1));
        EXPECT_EQ(m(0x4E01), chinese(0xC0A2));
        EXPECT_EQ(m(0x4E02), chinese(0xD0A2));
        EXPECT_EQ(m(0x4E10), chinese(0xD0A1));
        EXPECT_EQ(m(0x3007), kDropped);
    };
    {
        SCOPED_TRACE("main tables");
        mainSet();
    }
    m.broadcast(syProp_HongKongRules, 1);
    {
        SCOPED_TRACE("Hong Kong rules");
        variantSet();
    }
    m.broadcast(syProp_HongKongRules, 0);
    {
        SCOPED_TRACE("Hong Kong rules off");
        mainSet();
    }
    m.broadcast(syProp_Speaker, reinterpret_cast<intptr_t>(syData_SpeakerId(kCantonese)));
    {
        SCOPED_TRACE("Cantonese speaker");
        variantSet();
    }
    m.broadcast(syProp_Speaker, reinterpret_cast<intptr_t>(syData_SpeakerId(kMandarin)));
    {
        SCOPED_TRACE("Mandarin speaker");
        mainSet();
    }
    EXPECT_TRUE(syEnv_Ok(m.t.env()));
}

// The mapper remembers its answers: each row maps its code point twice (the
// second answer is the remembered one), switches a setting that changes the
// answer and expects the new one, twice, then switches back and expects the
// first again. Code points 1024 apart are asked in turn so that they meet in
// the memory, and an answer dropped by a failed read is not kept.
TEST(CharMap, RememberedAnswersFollowSettingChanges)
{
    const int32_t kCantonese = 3, kMandarin = 5;
    const uint16_t kFu = 0xB8A3;  // 福
    const uint16_t kOther = 0xD1A1;
    MapperRig m({
        {syId_MapperMain0, direct(0x4E00, {0xB0A1})},
        {syId_MapperMain1, sorted(0x8914, {{0x8914, kOther}})},
        {syId_MapperMain2, direct(0x798F, {kFu})},
        {syId_MapperMain3, direct(0x5200, {0xB2A1})},
        {syId_MapperVariant0, direct(0x4E00, {0xC0A1})},
        {syId_MapperVariant1, sorted(0x8914, {{0x8914, 0xC0A3}})},
        {syId_MapperVariant3, direct(0x5200, {0xC2A1})},
        {*syData_SpeakerId(kCantonese), textPack({{syId_CantoneseMarker, {1, 0, 0, 0}}})},
        {*syData_SpeakerId(kMandarin), textPack({{kFillerId, {0}}})},
    });
    ASSERT_NE(m.map, nullptr);

    // A failed read drops the character; once reads work again the code
    // point gets its answer (the drop was not remembered).
    m.t.pack.failReads = true;
    EXPECT_EQ(m(0x5200), kDropped);
    m.t.env()->status = 1;
    m.t.pack.failReads = false;
    EXPECT_EQ(m(0x5200), chinese(0xB2A1));

    const intptr_t cantonese = reinterpret_cast<intptr_t>(syData_SpeakerId(kCantonese));
    const intptr_t mandarin = reinterpret_cast<intptr_t>(syData_SpeakerId(kMandarin));
    struct Row {
        const char *what;
        const char *name;
        intptr_t on;
        intptr_t off;
        uint32_t cp;
        Mapped before;
        Mapped after;
    };
    const Row rows[] = {
        {"Hong Kong rules", syProp_HongKongRules, 1, 0, 0x4E00, chinese(0xB0A1), chinese(0xC0A1)},
        {"Hong Kong rules, slot shared", syProp_HongKongRules, 1, 0, 0x5200, chinese(0xB2A1), chinese(0xC2A1)},
        {"Taiwan text rules", syProp_TaiwanTextRules, 1, 0, 0x8914, chinese(kOther), chinese(kFu)},
        {"Cantonese speaker", syProp_Speaker, cantonese, mandarin, 0x4E00, chinese(0xB0A1), chinese(0xC0A1)},
        {"Cantonese speaker, sorted", syProp_Speaker, cantonese, mandarin, 0x8914, chinese(kOther),
         chinese(0xC0A3)},
    };
    // The same slot's other code point, asked between the row's lookups.
    auto neighbour = [&](uint32_t cp) { return cp == 0x4E00 ? 0x5200u : 0x4E00u; };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(m(r.cp), r.before);
            m(neighbour(r.cp));
        }
        m.broadcast(r.name, r.on);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(m(r.cp), r.after);
            m(neighbour(r.cp));
        }
        m.broadcast(r.name, r.off);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(m(r.cp), r.before);
    }
    EXPECT_TRUE(syEnv_Ok(m.t.env()));
}

// A direct first main table wide enough to cover code points that earlier
// rules take: the rules still win (letter table, euro sign, 〇 read as 零,
// Taiwan replacements), and under the Hong Kong rules the table is not asked
// at all; each answer is asked twice (the second is the remembered one).
// Read through a pack cache (whose held blocks the first table is read from
// directly) and without one.
class CharMapDirect : public ::testing::TestWithParam<bool> {};

TEST_P(CharMapDirect, ADirectFirstTableLeavesEarlierRulesTheirCodePoints)
{
    const uint32_t kFirst = 0x0100, kLast = 0x9700;
    const uint16_t kFu = 0xB8A3;  // 福
    const uint16_t kOther = 0xD1A1, kZero = 0xC1E3, kFiller = 0xB0A1;
    std::vector<uint16_t> codes(kLast - kFirst + 1, kFiller);
    auto at = [&](uint32_t cp) -> uint16_t & { return codes[cp - kFirst]; };
    at(0x8914) = kOther;
    at(0x798F) = kFu;
    at(0x96F6) = kZero;
    at(0x4E01) = 0;  // a first byte 0: dropped
    PackCache cache(512, 256, 8);
    MapperRig m({{syId_MapperMain0, direct(kFirst, codes)}}, GetParam() ? &cache : nullptr);
    ASSERT_NE(m.map, nullptr);
    struct Case {
        uint32_t cp;
        Mapped plain;   // main tables, no Taiwan rules
        Mapped taiwan;  // with the Taiwan text rules
    };
    const Case cases[] = {
        {0x0259, letter(193), letter(193)},
        {0x20AC, symbol(0xA2E3), symbol(0xA2E3)},
        {0x3007, chinese(kZero), chinese(kZero)},
        {0x8914, chinese(kOther), chinese(kFu)},
        {0x798F, chinese(kFu), chinese(kFu)},
        {0x4E01, kDropped, kDropped},
        {0x4E00, chinese(kFiller), chinese(kFiller)},
    };
    auto check = [&](bool taiwan) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.cp);
            for (int i = 0; i < 2; ++i)
                EXPECT_EQ(m(c.cp), taiwan ? c.taiwan : c.plain);
        }
    };
    check(false);
    m.broadcast(syProp_TaiwanTextRules, 1);
    check(true);
    m.broadcast(syProp_TaiwanTextRules, 0);
    check(false);
    // The Hong Kong rules ask the variant tables, of which there are none.
    m.broadcast(syProp_HongKongRules, 1);
    EXPECT_EQ(m(0x4E00), kDropped);
    EXPECT_EQ(m(0x8914), kDropped);
    m.broadcast(syProp_HongKongRules, 0);
    EXPECT_EQ(m(0x4E00), chinese(kFiller));
    EXPECT_TRUE(syEnv_Ok(m.t.env()));
}

INSTANTIATE_TEST_SUITE_P(CacheOrNot, CharMapDirect, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? std::string("Cached") : std::string("Uncached");
                         });

// A sorted table of many entries answers every key it holds and no other.
TEST(CharMap, SortedTableAnswersEveryKeyItHolds)
{
    std::vector<MappedCode> codes;
    for (uint32_t i = 0; i < 700; ++i)
        codes.push_back({0x5000 + 3 * i, uint16_t(0xB0A1 + (i / 94) * 0x100 + i % 94)});
    MapperRig m({{syId_MapperMain4, sorted(0x5000, codes)}});
    ASSERT_NE(m.map, nullptr);
    for (const MappedCode &c : codes) {
        EXPECT_EQ(m(c.codePoint), chinese(c.gbk)) << std::hex << c.codePoint;
        EXPECT_EQ(m(c.codePoint + 1), kDropped) << std::hex << c.codePoint + 1;
    }
    EXPECT_EQ(m(0x4FFF), kDropped);
    // 0x5000 + 0x10000 has key 0 modulo 16 bits: not the entry of 0x5000.
    EXPECT_EQ(m(0x15000), kDropped);
}

// The class of each two-byte code a table may hold, with the bytes
// delivered, under the main and under the variant tables (direct-reading
// codes: syllable (b1 - 81) x 8 + (b2 >> 4) - 1, tone b2 & 15).
TEST(CharMap, ClassOfEveryKindOfCode)
{
    struct Row {
        uint16_t code;
        Mapped main;
        Mapped variant;
    };
    const Row rows[] = {
        {0xB0A1, chinese(0xB0A1), chinese(0xB0A1)},
        {0xF7FE, chinese(0xF7FE), chinese(0xF7FE)},
        {0xB5FF, chinese(0xB5FF), chinese(0xB5FF)},  // an extra character (B0 + 5, FF)
        {0xB0A0, symbol(0xB0A0), symbol(0xB0A0)},    // trail not above A0
        {0xF8A1, symbol(0xF8A1), symbol(0xF8A1)},
        {0xAFFE, symbol(0xAFFE), symbol(0xAFFE)},
        {0xE082, symbol(0xE082), symbol(0xE082)},    // 鄠's GBK code reads as a symbol
        {0x8041, symbol(0x8041), symbol(0x8041)},    // lead up to 80
        {0x0141, symbol(0x0141), symbol(0x0141)},
        {0x8115, chinese(0x8115), chinese(0x8115)},  // syllable 0, tone 5
        {0x8105, kDropped, kDropped},                // syllable -1
        {0xD801, chinese(0xD801), kDropped},         // syllable 695
        {0xD809, chinese(0xD809), kDropped},
        {0xD811, kDropped, kDropped},                // syllable 696
        {0xD761, chinese(0xD761), chinese(0xD761)},  // syllable 693
        {0xD771, chinese(0xD771), kDropped},         // syllable 694
        {0xD760, kDropped, kDropped},                // tone 0
        {0xD76A, kDropped, kDropped},                // tone 10
        {0xB37E, kDropped, kDropped},                // 硚's GBK code: tone 14
        {0xA841, chinese(0xA841), chinese(0xA841)},  // a direct-reading code first
        {0xA840, kDropped, kDropped},
        {0xA84A, symbol(0xA84A), symbol(0xA84A)},
        {0xA97F, symbol(0xA97F), symbol(0xA97F)},
        {0xAA4A, kDropped, kDropped},
        {0xF94A, kDropped, kDropped},
        {0xA3B0, digit('0'), digit('0')},
        {0xA3B9, digit('9'), digit('9')},
        {0xA3AF, symbol(0xA3AF), symbol(0xA3AF)},
        {0xA3BA, symbol(0xA3BA), symbol(0xA3BA)},
        {0xA3C0, symbol(0xA3C0), symbol(0xA3C0)},
        {0xA3C1, letter('A'), letter('A')},
        {0xA3DA, letter('Z'), letter('Z')},
        {0xA3DB, symbol(0xA3DB), symbol(0xA3DB)},
        {0xA3E0, symbol(0xA3E0), symbol(0xA3E0)},
        {0xA3E1, letter('a'), letter('a')},
        {0xA3FA, letter('z'), letter('z')},
        {0xA3FB, symbol(0xA3FB), symbol(0xA3FB)},
        {0xA1A1, symbol(0xA1A1), symbol(0xA1A1)},
        {0x00A1, kDropped, kDropped},                // first byte 0
    };
    std::vector<MappedCode> codes;
    for (uint32_t i = 0; i < std::size(rows); ++i)
        codes.push_back({0x1000 + i, rows[i].code});
    MapperRig m({{syId_MapperGeneral, sorted(0, codes)}});
    ASSERT_NE(m.map, nullptr);
    for (uint32_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(m(0x1000 + i), rows[i].main) << "main, code " << std::hex << rows[i].code;
    m.broadcast(syProp_HongKongRules, 1);
    for (uint32_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(m(0x1000 + i), rows[i].variant) << "variant, code " << std::hex << rows[i].code;
}

// Tables whose head, range or entries do not fit their section, or whose
// keys do not ascend, refuse the mapper: null with the status word kept and
// nothing left on the heap or the listener list; through the interface the
// instance is refused as a bad pack.
TEST(CharMap, MalformedTablesRefuseTheMapper)
{
    auto head = [](uint32_t kind, uint32_t first, uint32_t third) {
        std::vector<uint8_t> b;
        putU32(b, 0);
        putU32(b, kind);
        putU32(b, first);
        putU32(b, third);
        return b;
    };
    auto withEntries = [&](uint32_t count, const std::vector<uint16_t> &keys) {
        std::vector<uint8_t> b = head(2, 0x4E00, 0);
        putU32(b, count);
        for (uint16_t k : keys) {
            b.push_back(uint8_t(k));
            b.push_back(uint8_t(k >> 8));
            b.push_back(0xB0);
            b.push_back(0xA1);
        }
        return b;
    };
    std::vector<uint8_t> shortDirect = head(1, 0x4E00, 3);
    shortDirect.insert(shortDirect.end(), {0xB0, 0xA1, 0xB0, 0xA2});  // 2 of 3 codes
    std::vector<uint8_t> overflowingDirect = head(1, 0x4E00, 0x80000001u);
    struct Row {
        const char *what;
        syResId id;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Row> rows = {
        {"kind 0", syId_MapperMain0, head(0, 0x4E00, 0)},
        {"kind 3", syId_MapperVariant5, head(3, 0x4E00, 0)},
        {"head cut short", syId_MapperGeneral, std::vector<uint8_t>(12, 0)},
        {"direct codes past the section", syId_MapperMain2, shortDirect},
        {"direct length overflowing", syId_MapperMain2, overflowingDirect},
        {"sorted without its count", syId_MapperMain1, head(2, 0, 0)},
        {"sorted count past the section", syId_MapperMain1, withEntries(3, {1, 2})},
        {"sorted count huge", syId_MapperVariant0, withEntries(0x40000001u, {1})},
        {"keys descending", syId_MapperGeneral, withEntries(3, {1, 5, 4})},
        {"key twice", syId_MapperMain5, withEntries(3, {1, 7, 7})},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        TextRig t;
        t.open(textPack({{syId_MapperMain3, sorted(0x4E00, {{0x4E00, 0xB0A1}})}, {r.id, r.bytes}}));
        const uint32_t freeBefore = syHeap_FreeSpace(t.env()->arena);
        syParamListener *const headBefore = *t.params();
        EXPECT_EQ(syCharMap_Init(t.env(), t.packs, t.params()), nullptr);
        EXPECT_TRUE(syEnv_Ok(t.env()));
        EXPECT_EQ(syHeap_FreeSpace(t.env()->arena), freeBefore);
        EXPECT_EQ(*t.params(), headBefore);
        t.close();

        // The same section in a second pack of an instance.
        MemoryPack good(minimalPack());
        MemoryPack bad(textPack({{r.id, r.bytes}}));
        good.bound = bad.bound = 512;  // the instance's cache reads whole blocks
        const syResPackDesc descs[2] = {good.desc(), bad.desc()};
        std::vector<uint64_t> heap(1u << 19);
        syHandle handle = nullptr;
        EXPECT_EQ(syTTS_CreateG(&handle, heap.data(), uint32_t(heap.size() * 8), nullptr, descs, 2, 0),
                  SYTTS_ERR_RESOURCE);
        EXPECT_EQ(handle, nullptr);
    }
}

// Reading failures: at creation the mapper fails with the status word 0;
// once made, a failed table read drops the character and clears the status
// word. A creator called with the status word 0 returns at once.
TEST(CharMap, FailedReadsDropAndClearTheStatus)
{
    const std::vector<Section> sections = {{syId_MapperMain0, direct(0x4E00, {0xB0A1})},
                                           {syId_MapperGeneral, sorted(0, {{0xFF0C, 0xA3AC}})}};
    {
        TextRig t;
        t.open(textPack(sections));
        t.pack.failReads = true;
        const uint32_t freeBefore = syHeap_FreeSpace(t.env()->arena);
        EXPECT_EQ(syCharMap_Init(t.env(), t.packs, t.params()), nullptr);
        EXPECT_FALSE(syEnv_Ok(t.env()));
        EXPECT_EQ(syHeap_FreeSpace(t.env()->arena), freeBefore);
        // Called again with the status word 0: nothing happens.
        EXPECT_EQ(syCharMap_Init(t.env(), t.packs, t.params()), nullptr);
        EXPECT_EQ(syHeap_FreeSpace(t.env()->arena), freeBefore);
        t.env()->status = 1;
        t.close();
    }
    for (uint32_t cp : {0x4E00u, 0xFF0Cu}) {
        MapperRig m(sections);
        ASSERT_NE(m.map, nullptr);
        EXPECT_EQ(m('A'), letter('A'));
        m.t.pack.failReads = true;
        EXPECT_EQ(m(cp), kDropped) << std::hex << cp;
        EXPECT_FALSE(syEnv_Ok(m.t.env()));
        // Nothing is mapped any more, not even a single byte.
        EXPECT_EQ(m('A'), kDropped);
        m.t.env()->status = 1;
        m.t.pack.failReads = false;
    }
}

// Without any table only the rules before the tables deliver.
TEST(CharMap, WithoutTablesOnlyTheFixedRulesDeliver)
{
    MapperRig m({});
    ASSERT_NE(m.map, nullptr);
    EXPECT_EQ(m('7'), digit('7'));
    EXPECT_EQ(m(0x0259), letter(193));
    EXPECT_EQ(m(0x20AC), symbol(0xA2E3));
    EXPECT_EQ(m(0x4E2D), kDropped);
    EXPECT_EQ(m(0xFE50), kDropped);
    EXPECT_EQ(syCharMap_LastCodePoint(m.map), 0xFE50u);
    EXPECT_EQ(syCharMap_CodePointMode(m.map), 0u);
    syCharMap_SetCodePointMode(m.map, 7);
    EXPECT_EQ(syCharMap_CodePointMode(m.map), 1u);
    syCharMap_SetCodePointMode(m.map, 0);
    EXPECT_EQ(syCharMap_CodePointMode(m.map), 0u);
}

}  // namespace
