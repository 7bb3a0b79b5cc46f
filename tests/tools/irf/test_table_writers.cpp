// The table section writers: for a tiny case of each family the bytes worked
// out by hand from the section's layout (offsets, counts, byte order), the
// keyed reading layout read back by the rule its reader follows on random
// characters, and the refusals of what a reader could not read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/tools/irf/irf_bytes.h"
#include "tools/irf/tables.h"
#include "tools/irf/dtree.h"
#include "tools/irf/treedesc.h"

namespace {

using namespace navi::irf;
using navi::irftest::u16At;

// ---- Code-page tables ----

TEST(IrfTableWriters, TwoByteTableHoldsEveryPairAtItsIndex)
{
    std::string error;
    // The last code, 0xABCD, differs from the others in both bytes, so a swap of byte order would
    // show at the very end of the table as well.
    const auto table = writeTwoByteTable({{0x81, 0x40, 0x4E02}, {0x82, 0x41, 0x4E04}, {0xFE, 0xFE, 0xABCD}}, &error);
    ASSERT_TRUE(table) << error;
    // 126 leads x 191 trails, two bytes each.
    ASSERT_EQ(table->size(), 48132u);
    // (0x81, 0x40) at index 0; (0x82, 0x41) at 191 + 1; (0xFE, 0xFE) last.
    EXPECT_EQ((*table)[0], 0x02);
    EXPECT_EQ((*table)[1], 0x4E);
    // Leads run from 0x81 and trails from 0x40, so a pair's index is (lead - 0x81) x 191 + (trail
    // - 0x40). For (0x82, 0x41) that is 192, and at two bytes an entry it starts at byte 384, low
    // byte first.
    EXPECT_EQ((*table)[384], 0x04);
    EXPECT_EQ((*table)[385], 0x4E);
    EXPECT_EQ((*table)[48130], 0xCD);
    EXPECT_EQ((*table)[48131], 0xAB);
    // None of the three codes contains a zero byte, so exactly six bytes differ from zero and each
    // pair that was not given must read as 0.
    EXPECT_EQ(std::count(table->begin(), table->end(), 0), 48132 - 6);
}

TEST(IrfTableWriters, TwoByteTableRefusesCodesItCannotHold)
{
    const std::vector<std::vector<TwoByteCode>> bad = {
        {{0x80, 0x40, 1}},                      // lead below 0x81
        {{0xFF, 0x40, 1}},                      // lead 0xFF
        {{0x81, 0x3F, 1}},                      // trail below 0x40
        {{0x81, 0xFF, 1}},                      // trail 0xFF
        {{0x90, 0x90, 1}, {0x90, 0x90, 2}},     // twice
    };
    for (const auto &codes : bad) {
        // A fresh string for each case, so a message left by an earlier refusal cannot satisfy the
        // check below.
        std::string error;
        EXPECT_FALSE(writeTwoByteTable(codes, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(IrfTableWriters, Gb18030RangesAreCountStartsThenOffsets)
{
    std::string error;
    // The second offset uses all 32 bits, which shows that it is stored at full width.
    const auto table = writeGb18030Ranges({{100, 5}, {200, 0xFFFFFFFFu}}, &error);
    ASSERT_TRUE(table) << error;
    EXPECT_EQ(*table, (Bytes{0x02, 0, 0, 0, 0x64, 0, 0, 0, 0xC8, 0, 0, 0, 0x05, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    // Equal starts are refused as well as falling ones, so the order is strict.
    EXPECT_FALSE(writeGb18030Ranges({{200, 1}, {200, 2}}, &error));  // starts must ascend
    EXPECT_FALSE(writeGb18030Ranges({{200, 1}, {100, 2}}, &error));
}

TEST(IrfTableWriters, Big5ExtensionKeysCarryTheLeadInTheLowByte)
{
    std::string error;
    // U+20000 does not fit 16 bits, so the code points take four bytes each while the keys take
    // two.
    const auto table = writeBig5Extension({{0x87, 0x40, 0x20000}, {0xA1, 0x41, 0x4E00}}, &error);
    ASSERT_TRUE(table) << error;
    EXPECT_EQ(*table, (Bytes{0x02, 0, 0, 0,                     // N
                             0x00, 0x00, 0x02, 0x00,            // U+20000
                             0x00, 0x4E, 0x00, 0x00,            // U+4E00
                             0x87, 0x40, 0xA1, 0x41}));         // keys, lead low
    // A repeated key is refused even though its two code points differ.
    EXPECT_FALSE(writeBig5Extension({{0x87, 0x40, 1}, {0x87, 0x40, 2}}, &error));
    EXPECT_FALSE(writeBig5Extension({{0x87, 0x20, 1}}, &error));
}

// ---- Character mapper ----

TEST(IrfTableWriters, MapperDirectRangeStoresTheLeadByteFirst)
{
    std::string error;
    // The 0x0000 entry still takes its slot and counts towards the range length, because a direct
    // range is indexed by position.
    const auto table = writeMapperDirect(0x4E00, {0xD2BB, 0x0000}, &error);
    ASSERT_TRUE(table) << error;
    EXPECT_EQ(*table, (Bytes{0, 0, 0, 0,                 // unread word
                             0x01, 0, 0, 0,              // kind 1
                             0x00, 0x4E, 0, 0,           // first U+4E00
                             0x02, 0, 0, 0,              // range length 2
                             0xD2, 0xBB, 0x00, 0x00}));  // GBK codes, lead first
}

TEST(IrfTableWriters, MapperSortedListIsSortedByKey)
{
    std::string error;
    // Given out of order: U+FF21 (A3 C1) before U+FF01 (A3 A1).
    const auto table = writeMapperSorted(0xFF00, {{0xFF21, 0xA3C1}, {0xFF01, 0xA3A1}}, &error);
    ASSERT_TRUE(table) << error;
    // A key is the code point minus the first one, 0xFF21 - 0xFF00 = 0x21. Within an entry the key
    // is little-endian but the GBK code keeps its lead byte first.
    EXPECT_EQ(*table, (Bytes{0, 0, 0, 0, 0x02, 0, 0, 0, 0x00, 0xFF, 0, 0, 0, 0, 0, 0,
                             0x02, 0, 0, 0,               // n
                             0x01, 0x00, 0xA3, 0xA1,      // key 1
                             0x21, 0x00, 0xA3, 0xC1}));   // key 0x21
    EXPECT_FALSE(writeMapperSorted(0xFF00, {{0xFE00, 1}}, &error));          // below first
    // 0x20000 - 0x10000 = 0x10000 is the smallest difference that no longer fits the key.
    EXPECT_FALSE(writeMapperSorted(0x10000, {{0x20000, 1}}, &error));        // key beyond 16 bits
    EXPECT_FALSE(writeMapperSorted(0, {{5, 1}, {5, 2}}, &error));            // twice
}

// ---- Character readings ----

TEST(IrfTableWriters, DirectReadingsHaveValuesThenLists)
{
    std::string error;
    const uint16_t yi1 = readingValue(380, 1);  // (380 + 1) x 16 + 1
    ASSERT_EQ(yi1, 0x17D1);
    const auto section = writeReadings(ReadingKind::Direct, 0x4E00, 0x4E02,
                                       {{0x4E00, {yi1}}, {0x4E02, {0x0011, 0x0022}}}, &error);
    ASSERT_TRUE(section) << error;
    // Offsets count 16-bit units, so unit 8 is byte 16, right after the header. A value with bit
    // 15 set is not a reading but a position in the lists. Inside a list bit 15 means "continues":
    // the first entry has it clear and 0x0022 is stored as 0x8022.
    EXPECT_EQ(*section, (Bytes{0x00, 0x4E, 0, 0, 0x02, 0x4E, 0, 0,  // range
                               0x34, 0x12,                          // direct
                               0x00, 0x00,                          // no keys
                               0x08, 0x00,                          // values at unit 8
                               0x0B, 0x00,                          // lists at unit 8 + 3
                               0xD1, 0x17,                          // U+4E00: one reading
                               0xFF, 0xFF,                          // U+4E01: none
                               0x00, 0x80,                          // U+4E02: list at 0
                               0x11, 0x00, 0x22, 0x80}));           // the list
}

TEST(IrfTableWriters, KeyedReadingsHaveSortedKeysValuesThenLists)
{
    std::string error;
    const auto section = writeReadings(ReadingKind::Keyed, 0x4E00, 0x9FA5,
                                       {{0x4E2D, {0x0011}}, {0x4E00, {0x0022, 0x0033, 0x0044}}}, &error);
    ASSERT_TRUE(section) << error;
    // The value offset leaves out the keys: with two keys the values start at unit 2 + 8 = 10,
    // byte 20. The list offset is complete in itself, unit 12 or byte 24.
    EXPECT_EQ(*section, (Bytes{0x00, 0x4E, 0, 0, 0xA5, 0x9F, 0, 0,  // range
                               0x10, 0x10,                          // keyed
                               0x02, 0x00,                          // two keys
                               0x08, 0x00,                          // value offset
                               0x0C, 0x00,                          // lists at 8 + 2 + 2
                               0x00, 0x00, 0x2D, 0x00,              // keys
                               0x00, 0x80, 0x11, 0x00,              // values
                               0x22, 0x00, 0x33, 0x80, 0x44, 0x80}));
}

// The readings of code point c as the reader's rule finds them: bisection
// over the keys, the value at key count + value offset + position, lists
// continued while bit 15 is set.
std::vector<uint16_t> lookUp(const Bytes &s, uint32_t c)
{
    const uint32_t lowest = u16At(s, 0) | static_cast<uint32_t>(u16At(s, 2)) << 16;
    const uint32_t keys = u16At(s, 10), values = u16At(s, 12), lists = u16At(s, 14);
    // For a code point below the range this wraps to a huge number that no 16-bit key equals, so
    // the search ends without a match.
    const uint32_t key = c - lowest;
    uint32_t lo = 0, hi = keys;
    // Finds the first key that is not below the wanted one. With keys 0 and 0x2D and a wanted
    // 0x2D, mid 1 gives hi = 1, then mid 0 gives lo = 1, the match.
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (u16At(s, 16 + 2 * mid) < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    // The bound is tested first, so that no value is read as a key when every key is smaller or
    // there are none.
    if (lo == keys || u16At(s, 16 + 2 * lo) != key)
        return {};
    const uint16_t value = u16At(s, 2 * (keys + values + lo));
    // This must come before the bit 15 test: 0xFFFF has that bit set too and would be followed as
    // a list at position 0x7FFF.
    if (value == 0xFFFF)
        return {};
    if ((value & 0x8000) == 0)
        return {value};
    uint32_t at = lists + (value & 0x7FFF);
    std::vector<uint16_t> out{u16At(s, 2 * at)};
    // A list has no end mark. It stops at the next entry with bit 15 clear, which begins another
    // list, and the last list stops only at the end of the section.
    while (2 * (++at) < s.size() && (u16At(s, 2 * at) & 0x8000) != 0)
        out.push_back(u16At(s, 2 * at) & 0x7FFF);
    return out;
}

TEST(IrfTableWriters, KeyedReadingsReadBackByTheReadersRule)
{
    // The fixed seed gives the same characters and readings on every run, so a failure can be
    // repeated.
    std::mt19937 rng(40);
    std::map<uint32_t, std::vector<uint16_t>> chars;
    // A code point drawn twice overwrites its earlier readings, so the loop counts distinct
    // characters, not draws.
    while (chars.size() < 300) {
        const uint32_t c = 0x4E00 + rng() % 0x5000;
        std::vector<uint16_t> readings(1 + rng() % 4);
        // The largest value is (420 + 1) x 16 + 5 = 0x1A55, so bit 15 stays free for the list
        // flags.
        for (uint16_t &r : readings)
            r = readingValue(static_cast<uint16_t>(rng() % 421), static_cast<uint8_t>(1 + rng() % 5));
        chars[c] = readings;
    }
    std::vector<CharReadings> list;
    for (const auto &[c, readings] : chars)
        list.push_back({c, readings});
    // The map yields ascending code points; shuffling them makes the sorted keys the writer's own
    // work.
    std::shuffle(list.begin(), list.end(), rng);
    std::string error;
    const auto section = writeReadings(ReadingKind::Keyed, 0x4E00, 0x9FFF, list, &error);
    ASSERT_TRUE(section) << error;
    // Covers the whole span the characters were drawn from, 0x4E00 to 0x9DFF, so the absent code
    // points are checked to give no reading too.
    for (uint32_t c = 0x4E00; c < 0x9E00; ++c) {
        const auto found = chars.find(c);
        ASSERT_EQ(lookUp(*section, c), found == chars.end() ? std::vector<uint16_t>{} : found->second) << c;
    }
}

TEST(IrfTableWriters, ReadingsRefuseWhatTheReaderCannotHold)
{
    struct Row {
        const char *why;
        ReadingKind kind;
        uint32_t lowest, highest;
        std::vector<CharReadings> chars;
    };
    // The two rows without characters show that the range alone can be refused: 0 to 0x10000 would
    // need 65,537 direct values.
    const std::vector<Row> rows = {
        {"range ends first", ReadingKind::Direct, 10, 9, {}},
        {"outside the range", ReadingKind::Keyed, 10, 20, {{21, {0x11}}}},
        {"bit 15 set", ReadingKind::Keyed, 10, 20, {{12, {0x8011}}}},
        {"listed twice", ReadingKind::Keyed, 10, 20, {{12, {0x11}}, {12, {0x12}}}},
        {"key beyond 16 bits", ReadingKind::Keyed, 0, 0x20000, {{0x10000, {0x11}}}},
        {"direct range too long", ReadingKind::Direct, 0, 0x10000, {}},
    };
    for (const Row &row : rows) {
        std::string error;
        EXPECT_FALSE(writeReadings(row.kind, row.lowest, row.highest, row.chars, &error)) << row.why;
        EXPECT_FALSE(error.empty()) << row.why;
    }
}

// ---- Tag costs ----

TEST(IrfTableWriters, PosCubeCellsSitAtTheirOffsets)
{
    std::string error;
    const auto cube = writePosCube(200, {{1, 2, 3, 7}, {33, 33, 33, 9}}, &error);
    ASSERT_TRUE(cube) << error;
    ASSERT_EQ(cube->size(), 39304u);  // 34^3
    // The first index varies slowest: 34 x 34 = 1156 cells for each step of it, 34 for the second
    // and 1 for the third.
    EXPECT_EQ((*cube)[1 * 1156 + 2 * 34 + 3], 7);
    EXPECT_EQ((*cube)[39303], 9);
    // 200 is the fill value, and both cells set above differ from it.
    EXPECT_EQ(std::count(cube->begin(), cube->end(), 200), 39304 - 2);
    EXPECT_FALSE(writePosCube(0, {{34, 0, 0, 1}}, &error));
}

TEST(IrfTableWriters, PosBigramsHavePairsThenTheMatrix)
{
    PosBigrams bigrams;
    bigrams.defaultIndex = 5;
    bigrams.pairs = {{6, 0}, {13, 1}};
    bigrams.matrix[0 * 14 + 1] = 0x0102;
    bigrams.matrix[13 * 14 + 13] = 0xFFFE;
    std::string error;
    const auto section = writePosBigrams(bigrams, &error);
    ASSERT_TRUE(section) << error;
    ASSERT_EQ(section->size(), 2u + 4u + 392u);
    // One byte each for the default index and the pair count, then two bytes a pair, so the matrix
    // starts at byte 6. Its cell 0 is zero and cell 1 is 0x0102, low byte first.
    EXPECT_EQ(Bytes(section->begin(), section->begin() + 10), (Bytes{0x05, 0x02, 0x06, 0x00, 0x0D, 0x01, 0, 0, 0x02, 0x01}));
    // Cell 13 x 14 + 13 = 195 is the last of the 196, in the final two bytes.
    EXPECT_EQ(u16At(*section, 6 + 2 * 195), 0xFFFE);
    // 256 is the first count that the single count byte cannot hold.
    bigrams.pairs.assign(256, {1, 1});
    EXPECT_FALSE(writePosBigrams(bigrams, &error));
}

// ---- Phrase-length costs ----

LengthCosts sampleCosts()
{
    LengthCosts costs;
    costs.head[0] = 0xAA;
    costs.head[31] = 0xBB;
    costs.phrase[0] = 1;
    costs.phrase[13] = 14;
    // Lengths count from 1 and cells from 0, hence the subtractions. The unequal lengths 2 and 3
    // would land in another cell if the two indices were swapped.
    costs.pair[(2 - 1) * 11 + (3 - 1)] = 0x1234;
    costs.triple[(11 - 1) * 121 + (11 - 1) * 11 + (11 - 1)] = 0xBEEF;
    costs.triple[(1 - 1) * 121 + (2 - 1) * 11 + (3 - 1)] = 0x0A0B;
    return costs;
}

TEST(IrfTableWriters, LengthCostsFollowTheirOffsets)
{
    const Bytes section = writeLengthCosts(sampleCosts());
    // 32 + 12 + 2 x (14 + 121 + 1331)
    ASSERT_EQ(section.size(), 2976u);
    EXPECT_EQ(section[0], 0xAA);
    EXPECT_EQ(section[31], 0xBB);
    // Each table starts where the one before it ends: 32 + 12 = 44, 44 + 2 x 14 = 72, 72 + 2 x 121
    // = 314.
    EXPECT_EQ(Bytes(section.begin() + 32, section.begin() + 44),
              (Bytes{0x2C, 0, 0, 0, 0x48, 0, 0, 0, 0x3A, 0x01, 0, 0}));  // 44, 72, 314
    EXPECT_EQ(u16At(section, 44), 1);                                   // n = 1
    EXPECT_EQ(u16At(section, 44 + 2 * 13), 14);                          // n = 14
    EXPECT_EQ(u16At(section, 72 + 22 * (2 - 1) + 2 * (3 - 1)), 0x1234);   // (2, 3)
    // A row of 11 costs takes 22 bytes and a plane of 11 rows 242, so this is byte 2974, the last
    // cell of the section.
    EXPECT_EQ(u16At(section, 314 + 242 * 10 + 22 * 10 + 2 * 10), 0xBEEF);  // (11, 11, 11)
    EXPECT_EQ(u16At(section, 314 + 242 * 0 + 22 * 1 + 2 * 2), 0x0A0B);    // (1, 2, 3)
}

TEST(IrfTableWriters, EnglishBreakIsTheCostSectionAndItsTree)
{
    // Value list on feature 0 (S = 2): v = 1 -> class 3 confidence 64, else
    // the leaf after it, class 0 confidence 128.
    std::string error;
    const auto tree = parseTreeDesc("tree features=1 sizes=2 confidences=yes\n(in 0 (1) (leaf 3 64) (leaf 0 128))\n",
                                    &error);
    ASSERT_TRUE(tree) << error;
    const auto sections = writeEnBreak(sampleCosts(), *tree, DecisionTreeOptions{}, &error);
    ASSERT_TRUE(sections) << error;
    // The cost layout is checked byte by byte in the test above, so here it is enough that both
    // writers agree on the same costs.
    EXPECT_EQ(sections->section, writeLengthCosts(sampleCosts()));
    // The leaves' confidences 64 and 128 show up as the bytes 0x40 and 0x80.
    EXPECT_EQ(sections->tree, (Bytes{0x01, 0, 0, 0, 0x01, 0, 0, 0, 0x02, 0, 0, 0, 0x20, 0x01, 0xC3, 0x40, 0xE0, 0x80}));
}

}  // namespace
