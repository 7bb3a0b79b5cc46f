// The unit tables: class bits, class queries, the English phone tables and
// the unit sets, against the unit ranges and codes written out by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "speech/engine/data/sy_units.h"

namespace {

struct Range {
    uint32_t first, last;
};

// Units with a vowel (bits 7 and 6) and sonorant consonants (bit 6 alone).
const std::vector<Range> kVowelRanges = {{22, 80},   {107, 144}, {148, 154}, {156, 157},
                                         {161, 186}, {193, 202}, {206, 229}, {231, 242}};
const std::vector<Range> kSonorantRanges = {{19, 21}, {159, 159}, {188, 192}};

bool inRanges(const std::vector<Range> &ranges, uint32_t u)
{
    for (const Range &r : ranges)
        if (u >= r.first && u <= r.last)
            return true;
    return false;
}

std::set<uint32_t> codesOf(uint32_t set)
{
    uint32_t count = 0;
    const uint8_t *codes = syUnitSet_Codes(set, &count);
    std::set<uint32_t> out;
    for (uint32_t i = 0; i < count; ++i)
        out.insert(codes[i]);
    return out;
}

std::set<uint32_t> span(uint32_t first, uint32_t last)
{
    std::set<uint32_t> out;
    for (uint32_t u = first; u <= last; ++u)
        out.insert(u);
    return out;
}

TEST(SyUnits, ClassBitsFollowTheUnitRanges)
{
    for (uint32_t u = 0; u < SY_UNIT_COUNT; ++u) {
        const uint8_t expected = inRanges(kVowelRanges, u)      ? 0xC0
                                 : inRanges(kSonorantRanges, u) ? 0x40
                                                                : 0x00;
        EXPECT_EQ(syData_UnitClass[u], expected) << "unit " << u;
    }
}

TEST(SyUnits, ClassQueries)
{
    struct Case {
        uint32_t unit;
        int32_t vowel, consonant, notSonorant;
        uint32_t class4;
    };
    const Case cases[] = {
        {0, 0, 0, 1, 0},     // no unit
        {1, 0, 1, 1, 0},     // z
        {18, 0, 1, 1, 0},    // h
        {19, 0, 1, 0, 1},    // m: sonorant initial
        {21, 0, 1, 0, 1},    // l
        {22, 1, 0, 0, 1},    // a
        {80, 1, 0, 0, 1},    // the last final
        {81, 0, 1, 1, 3},    // English s
        {103, 0, 1, 1, 3},   // English l: no class bit of its own
        {106, 0, 1, 1, 3},   // English w
        {107, 1, 0, 0, 2},   // first English vowel
        {127, 1, 0, 0, 2},   // last English vowel
        {128, 1, 0, 0, 1},   // Cantonese, vowel
        {145, 0, 1, 1, 0},   // Cantonese consonant
        {159, 0, 1, 0, 1},   // Cantonese sonorant consonant
        {242, 1, 0, 0, 1},   // last unit
        {243, 0, 0, 1, 0},   // pause
        {244, 0, 0, 1, 0},   // edge
        {255, 0, 0, 1, 0},
        {100000, 0, 0, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.unit);
        EXPECT_EQ(syUnit_IsVowel(c.unit), c.vowel);
        EXPECT_EQ(syUnit_IsConsonant(c.unit), c.consonant);
        EXPECT_EQ(syUnit_IsNotSonorant(c.unit), c.notSonorant);
        EXPECT_EQ(syUnit_Class4(c.unit), c.class4);
    }
}

TEST(SyUnits, EnglishPhoneToUnitTable)
{
    const uint32_t consonants[27] = {0,  81, 87, 88, 83, 90, 93, 95, 97,  98,  89,  99,  100, 86,
                                     82, 84, 85, 91, 92, 94, 96, 101, 102, 103, 104, 105, 106};
    for (uint32_t p = 0; p < 27; ++p)
        EXPECT_EQ(syUnit_FromEnPhone(p), consonants[p]) << "phone " << p;
    for (uint32_t p = 27; p <= 47; ++p)
        EXPECT_EQ(syUnit_FromEnPhone(p), p + 80) << "phone " << p;
    for (uint32_t p : {48u, 100u, 252u, 253u, 254u, 255u, 70000u})
        EXPECT_EQ(syUnit_FromEnPhone(p), 0u) << "phone " << p;
    // Every consonant unit is a consonant, every vowel unit a vowel.
    for (uint32_t p = 1; p <= 47; ++p)
        EXPECT_EQ(syUnit_IsVowel(syUnit_FromEnPhone(p)), p >= 27 ? 1 : 0) << "phone " << p;
}

TEST(SyUnits, EnglishPhoneMapAddsThePauseAndTheEdges)
{
    uint32_t mapped = 0;
    for (uint32_t p = 0; p < 256; ++p) {
        const uint32_t u = syUnit_MapEnPhone(p);
        if (p == 252 || p == 253 || p == 254) {
            EXPECT_EQ(u, 243u) << "phone " << p;
        } else {
            EXPECT_EQ(u, syUnit_FromEnPhone(p)) << "phone " << p;
        }
        if (u != 0)
            ++mapped;
    }
    EXPECT_EQ(mapped, 50u);  // 51 pairs, one of them 0 -> 0
    EXPECT_EQ(syUnit_MapEnPhone(1000), 0u);
}

TEST(SyUnits, ValuesAreSevenBitCodesThatTellInitialsApart)
{
    std::set<uint32_t> initials;
    for (uint32_t u = 0; u < SY_UNIT_COUNT; ++u) {
        EXPECT_LT(syUnit_Value(u), 128u) << "unit " << u;
        if (u >= 1 && u <= 80) {
            EXPECT_NE(syUnit_Value(u), 0u) << "unit " << u;
        }
        if (u >= 1 && u <= 21)
            initials.insert(syUnit_Value(u));
    }
    EXPECT_EQ(initials.size(), 21u);
    // manner << 3 | place, bit 6 aspirated / voiced.
    EXPECT_EQ(syUnit_Value(11), 1u << 3 | 1u);          // b: stop, bilabial
    EXPECT_EQ(syUnit_Value(12), 0x40u | 1u << 3 | 1u);  // p: aspirated
    EXPECT_EQ(syUnit_Value(92), 0x40u | 1u << 3 | 1u);  // English b: voiced
    EXPECT_EQ(syUnit_Value(93), 1u << 3 | 1u);          // English p
    EXPECT_EQ(syUnit_Value(19), 4u << 3 | 1u);          // m: nasal, bilabial
    EXPECT_EQ(syUnit_Value(26), 7u << 3 | 3u);          // i: vowel i
    EXPECT_EQ(syUnit_Value(43), 0x40u | 7u << 3 | 0u);  // ian: a with medial and coda
    EXPECT_EQ(syUnit_Value(243), 0u);
}

TEST(SyUnits, ListedSetsHoldUnitsOnceAndAgreeWithContains)
{
    uint32_t nonEmpty = 0;
    for (uint32_t s = 0; s < SY_UNIT_SETS; ++s) {
        uint32_t count = 0;
        const uint8_t *codes = syUnitSet_Codes(s, &count);
        EXPECT_EQ(codes == nullptr, count == 0) << "set " << s;
        const std::set<uint32_t> held = codesOf(s);
        EXPECT_EQ(held.size(), count) << "set " << s << " repeats a code";
        for (uint32_t u : held) {
            EXPECT_GE(u, 1u) << "set " << s;
            EXPECT_LE(u, 242u) << "set " << s;
        }
        for (uint32_t u = 0; u < 256; ++u)
            EXPECT_EQ(syUnitSet_Contains(s, u), held.count(u) != 0 ? 1 : 0) << "set " << s << " unit " << u;
        if (count != 0)
            ++nonEmpty;
    }
    EXPECT_GE(nonEmpty, 60u);
    uint32_t count = 7;
    EXPECT_EQ(syUnitSet_Codes(243, &count), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(syUnitSet_Codes(255, &count), nullptr);
}

// Initials 1..21: z c s zh ch sh j q x r b p f d t g k h m n l.
TEST(SyUnits, MandarinSetsByHand)
{
    EXPECT_EQ(codesOf(0), span(1, 21));
    EXPECT_EQ(codesOf(1), (std::set<uint32_t>{11, 12, 13, 19}));  // b p f m
    EXPECT_EQ(codesOf(3), (std::set<uint32_t>{14, 15, 20, 21}));  // d t n l
    EXPECT_EQ(codesOf(4), (std::set<uint32_t>{1, 2, 3}));         // z c s
    EXPECT_EQ(codesOf(5), (std::set<uint32_t>{4, 5, 6, 10}));     // zh ch sh r
    EXPECT_EQ(codesOf(6), (std::set<uint32_t>{7, 8, 9}));         // j q x
    EXPECT_EQ(codesOf(7), (std::set<uint32_t>{16, 17, 18}));      // g k h
    EXPECT_EQ(codesOf(10), (std::set<uint32_t>{12, 15, 17}));     // p t k
    EXPECT_EQ(codesOf(14), (std::set<uint32_t>{12, 15, 17, 2, 5, 8}));
    EXPECT_EQ(codesOf(17), (std::set<uint32_t>{19, 20}));         // m n
    // Finals: an en ian in uan uen van vn; ang eng ong iang ing iong uang ueng.
    EXPECT_EQ(codesOf(36), (std::set<uint32_t>{37, 38, 43, 44, 49, 50, 53, 54}));
    EXPECT_EQ(codesOf(37), (std::set<uint32_t>{39, 40, 41, 45, 46, 47, 51, 52}));
    EXPECT_EQ(codesOf(34), (std::set<uint32_t>{29, 30, 48, 31}));  // ai ei uai uei
    EXPECT_EQ(codesOf(32), (std::set<uint32_t>{55, 57}));          // apical -i's
    EXPECT_EQ(codesOf(41), span(65, 80));                          // r-finals
    EXPECT_EQ(codesOf(43), span(22, 80));
    // Initial sets hold initials, final sets finals.
    for (uint32_t s = 0; s <= 20; ++s)
        for (uint32_t u : codesOf(s))
            EXPECT_TRUE(u >= 1 && u <= 21) << "set " << s << " unit " << u;
    for (uint32_t s = 21; s <= 45; ++s)
        for (uint32_t u : codesOf(s))
            EXPECT_TRUE(u >= 22 && u <= 80) << "set " << s << " unit " << u;
}

// The medial, nucleus and coda sets each split the plain finals (22..64
// without the syllabic nasals 61..63) without overlap.
TEST(SyUnits, MandarinFinalClassesPartitionThePlainFinals)
{
    std::set<uint32_t> plain = span(22, 64);
    for (uint32_t u : {61u, 62u, 63u})
        plain.erase(u);
    const std::vector<std::vector<uint32_t>> partitions = {
        {21, 22, 23, 24}, {25, 26, 27, 28, 29, 30, 31, 32}, {33, 34, 35, 36, 37}};
    for (const auto &sets : partitions) {
        std::multiset<uint32_t> all;
        for (uint32_t s : sets)
            for (uint32_t u : codesOf(s))
                all.insert(u);
        EXPECT_EQ(all.size(), plain.size()) << "partition from set " << sets[0];
        EXPECT_EQ(std::set<uint32_t>(all.begin(), all.end()), plain) << "partition from set " << sets[0];
    }
}

TEST(SyUnits, EnglishSetsByHand)
{
    EXPECT_EQ(codesOf(52), (std::set<uint32_t>{93, 95, 97}));     // p t k
    EXPECT_EQ(codesOf(53), (std::set<uint32_t>{92, 94, 96}));     // b d g
    EXPECT_EQ(codesOf(57), (std::set<uint32_t>{87, 85}));         // ch jh
    EXPECT_EQ(codesOf(59), (std::set<uint32_t>{101, 102, 104}));  // m n ng
    EXPECT_EQ(codesOf(60), (std::set<uint32_t>{103, 89}));        // l r
    EXPECT_EQ(codesOf(61), (std::set<uint32_t>{105, 106}));       // y w
    EXPECT_EQ(codesOf(70), span(107, 127));
    // Stops, fricatives, affricates, nasals, liquids and glides split the
    // consonants a symbol writes (81..106 without 99 and 100).
    std::multiset<uint32_t> manners;
    for (uint32_t s : {51u, 54u, 57u, 59u, 60u, 61u})
        for (uint32_t u : codesOf(s))
            manners.insert(u);
    std::set<uint32_t> written = span(81, 106);
    written.erase(99);
    written.erase(100);
    EXPECT_EQ(manners.size(), written.size());
    EXPECT_EQ(std::set<uint32_t>(manners.begin(), manners.end()), written);
    // Monophthongs and diphthongs split the vowels a symbol writes.
    std::set<uint32_t> vowels = codesOf(71);
    for (uint32_t u : codesOf(72))
        EXPECT_TRUE(vowels.insert(u).second) << u;
    EXPECT_EQ(vowels, span(108, 127));
    for (uint32_t s = 50; s <= 67; ++s)
        for (uint32_t u : codesOf(s))
            EXPECT_TRUE(syUnit_IsConsonant(u) && u >= 81 && u <= 106) << "set " << s << " unit " << u;
    for (uint32_t s = 70; s <= 82; ++s)
        for (uint32_t u : codesOf(s))
            EXPECT_TRUE(syUnit_IsVowel(u) && u >= 107 && u <= 127) << "set " << s << " unit " << u;
}

TEST(SyUnits, ComputedSets)
{
    // Sets 246..255 in order: vowel, consonant, sonorant, obstruent,
    // sonorant consonant, pause, edge, pause or edge, special, any unit.
    struct Case {
        uint32_t unit;
        const char *member;  // '1' per set 246..255
    };
    const Case cases[] = {
        {0, "0000000000"},   {1, "0101000001"},   {19, "0110100001"},  {22, "1010000001"},
        {81, "0101000001"},  {107, "1010000001"}, {159, "0110100001"}, {242, "1010000001"},
        {243, "0000010110"}, {244, "0000001110"}, {245, "0000000010"}, {246, "0000000010"},
        {247, "0000000000"}, {255, "0000000000"},
    };
    for (const Case &c : cases)
        for (uint32_t i = 0; i < 10; ++i)
            EXPECT_EQ(syUnitSet_Contains(246 + i, c.unit), c.member[i] == '1' ? 1 : 0)
                << "set " << 246 + i << " unit " << c.unit;
    for (uint32_t s : {243u, 244u, 245u, 256u, 1000u})
        for (uint32_t u = 0; u < 256; ++u)
            EXPECT_EQ(syUnitSet_Contains(s, u), 0) << "set " << s << " unit " << u;
}

}  // namespace
