// Hostile pack variants: each breaks exactly the field it names (checked on
// the bytes against the valid pack), inside a voice sub-pack too, and the
// dump's own bounds checks refuse every variant whose section or table leaves
// the pack.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "speech/engine/data/sy_ids.h"
#include "tests/tools/irf/irf_bytes.h"
#include "tools/irf/container.h"
#include "tools/irf/dump.h"
#include "tools/irf/hostile.h"

namespace {

using namespace navi::irf;
using navi::irftest::u32At;
using Bytes = std::vector<uint8_t>;

// Offset of field (16: offset, 20: size) of entry i in a container at base.
size_t entryField(size_t i, size_t field, size_t base = 0)
{
    return base + 16 + 32 * i + field;
}

// Rules pack: two plain sections (16 + 2 x 32 = 80: at 80 and 84), sizes 3 and 5.
PackWriter samplePack()
{
    PackWriter pack;
    pack.add(syId_RulesMode0, {1, 2, 3});
    pack.add(syId_Rhythm, {4, 5, 6, 7, 8});
    return pack;
}

// The bytes that differ between a and b (same size), by offset.
std::set<size_t> changed(const Bytes &a, const Bytes &b)
{
    std::set<size_t> out;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] != b[i])
            out.insert(i);
    }
    return out;
}

std::set<size_t> range(size_t from, size_t count)
{
    std::set<size_t> out;
    for (size_t i = 0; i < count; ++i)
        out.insert(from + i);
    return out;
}

TEST(IrfHostile, EachVariantBreaksOnlyItsField)
{
    const PackWriter pack = samplePack();
    const Bytes good = pack.bytes();
    ASSERT_EQ(good.size(), 89u);
    ASSERT_EQ(u32At(good, entryField(1, 16)), 84u);

    struct Row {
        const char *name;
        Bytes bytes;
        size_t field;     // offset of the u32 that must change
        uint32_t value;   // its new value
    };
    const std::vector<Row> rows = {
        {"count past end", countPastEnd(pack).bytes(), 12, 3},  // 16 + 3 x 32 > 89
        {"count 5 past end", countPastEnd(pack, 5).bytes(), 12, 8},
        {"zero pack size", zeroPackSize(pack).bytes(), 8, 0},
        {"pack size short", shrinkPackSize(pack, 2).bytes(), 8, 87},
        {"section past pack", sectionPastPack(pack, 1).bytes(), entryField(1, 20), 89 - 84 + 1},
        {"offset outside", offsetOutside(pack, 0).bytes(), entryField(0, 16), 89},
        {"zero section size", zeroSectionSize(pack, 1).bytes(), entryField(1, 20), 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(row.bytes.size(), good.size());
        EXPECT_EQ(u32At(row.bytes, row.field), row.value);
        std::set<size_t> allowed = range(row.field, 4);
        for (size_t i : changed(good, row.bytes))
            EXPECT_TRUE(allowed.count(i)) << "byte " << i << " changed";
    }

    // A raw offset and size land on both fields of their entry only.
    const Bytes raw = entryAt(pack, 0, 0x01020304, 0x05060708).bytes();
    EXPECT_EQ(u32At(raw, entryField(0, 16)), 0x01020304u);
    EXPECT_EQ(u32At(raw, entryField(0, 20)), 0x05060708u);
    EXPECT_EQ(changed(good, raw).size(), 8u);

    EXPECT_EQ(truncatePack(pack, 20), Bytes(good.begin(), good.begin() + 20));
    EXPECT_EQ(truncatePack(pack, 1000), good);
}

TEST(IrfHostile, BrokenSubPackSitsInsideAValidPack)
{
    PackWriter voice;
    voice.add(syId_VoiceDuration, {9, 9, 9, 9});
    PackWriter outer;
    outer.add(syId_RulesMode0, {1});
    ASSERT_TRUE(outer.addSubPack(syId_Speaker3, countPastEnd(voice, 2)));
    const Bytes bytes = outer.bytes();
    const uint32_t sub = outer.sectionOffset(1);
    EXPECT_EQ(u32At(bytes, 12), 2u);             // the outer count is whole
    EXPECT_EQ(u32At(bytes, sub + 12), 4u);       // 16 + 2 x 32 > 52, plus 2
    EXPECT_EQ(u32At(bytes, sub + 8), 52u);       // its size stays 16 + 32 + 4

    PackWriter past;
    past.addSubPack(syId_Speaker3, sectionPastPack(voice, 0));
    const Bytes pastBytes = past.bytes();
    const uint32_t at = past.sectionOffset(0);
    // Offsets count from the sub-pack's start: 48 + 5 = its 52 bytes + 1.
    EXPECT_EQ(u32At(pastBytes, entryField(0, 16, at)), 48u);
    EXPECT_EQ(u32At(pastBytes, entryField(0, 20, at)), 5u);
}

TEST(IrfHostile, DumpRefusesEveryVariantThatLeavesItsPack)
{
    PackWriter voice;
    voice.add(syId_VoiceModel5, {9, 9});
    PackWriter pack = samplePack();
    pack.addSubPack(syId_Speaker20, voice);
    ASSERT_TRUE(dumpPack(pack.bytes()).error.empty()) << dumpPack(pack.bytes()).error;

    std::set<std::string> names;
    const std::vector<HostileVariant> variants = hostileVariants(pack);
    // Pack-wide: 2, per entry: 3 x 3, truncations and a short size: 4.
    EXPECT_EQ(variants.size(), 2u + 9u + 4u);
    for (const HostileVariant &variant : variants) {
        SCOPED_TRACE(variant.name);
        EXPECT_TRUE(names.insert(variant.name).second);
        EXPECT_NE(variant.bytes, pack.bytes());
        const PackDump dump = dumpPack(variant.bytes);
        if (variant.name.rfind("zero-section-size-", 0) == 0 && variant.name != "zero-section-size-2") {
            // An empty plain section is in bounds; the dump shows it.
            EXPECT_TRUE(dump.error.empty());
            bool shown = false;
            for (const std::string &line : dump.lines)
                shown = shown || line.find(" size 0") != std::string::npos;
            EXPECT_TRUE(shown);
        } else {
            // Including the empty sub-pack, whose head is then missing.
            EXPECT_FALSE(dump.error.empty());
        }
    }

    // A broken sub-pack inside a valid pack is refused too.
    PackWriter outer;
    outer.addSubPack(syId_Speaker3, countPastEnd(voice));
    EXPECT_NE(dumpPack(outer.bytes()).error.find("entry count 2 runs past"), std::string::npos);
}

}  // namespace
