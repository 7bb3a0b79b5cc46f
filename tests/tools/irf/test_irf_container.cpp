// The container writer: bytes of tiny packs worked out by hand from the
// container layout (16-byte head; 32-byte entries; sections after the table,
// each on a 4-byte boundary), a voice sub-pack whose inner offsets count from
// its own start, refusal to nest sub-packs, and every raw override landing on
// its field's bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "speech/engine/data/sy_ids.h"
#include "tests/tools/irf/irf_bytes.h"
#include "tools/irf/container.h"

namespace {

using navi::irf::EntryOverride;
using navi::irf::PackWriter;
using navi::irftest::Bytes;
using navi::irftest::cat;

// Speaker 1's identifier as stored (7B175112-C9D7-4F0B-92965E7454FED00D).
const Bytes kSpeaker1 = {0x12, 0x51, 0x17, 0x7B, 0xD7, 0xC9, 0x0B, 0x4F,
                         0x92, 0x96, 0x5E, 0x74, 0x54, 0xFE, 0xD0, 0x0D};
// Speaker 3's (D4CCA58D-745F-4BEA-8F51428E4CA7BAC6).
const Bytes kSpeaker3 = {0x8D, 0xA5, 0xCC, 0xD4, 0x5F, 0x74, 0xEA, 0x4B,
                         0x8F, 0x51, 0x42, 0x8E, 0x4C, 0xA7, 0xBA, 0xC6};

TEST(IrfContainer, EmptyPackIsItsHead)
{
    const Bytes expected = {0x49, 0x73, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(PackWriter().bytes(), expected);
}

TEST(IrfContainer, OneSectionPackHasTheHandWorkedBytes)
{
    PackWriter pack;
    pack.add(syId_Speaker1, {0xA1, 0xA2, 0xA3});
    const Bytes expected = cat({
        {0x49, 0x73, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x33, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00},
        kSpeaker1,
        {0x30, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0},
        {0xA1, 0xA2, 0xA3},
    });
    EXPECT_EQ(pack.bytes(), expected);
    EXPECT_EQ(pack.sectionOffset(0), 48u);
}

TEST(IrfContainer, SectionsFollowInOrderOnFourByteBoundaries)
{
    PackWriter pack;
    pack.add(syId_Speaker3, {1, 2, 3});   // at 16 + 3 x 32 = 112, ends at 115
    pack.add(syId_Speaker1, {4, 5});      // padded to 116, ends at 118
    pack.add(syId_Speaker3, {});          // zero size, at 120
    const Bytes expected = cat({
        {0x49, 0x73, 0, 0, 0, 0, 0, 0, 120, 0, 0, 0, 3, 0, 0, 0},
        kSpeaker3, {112, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        kSpeaker1, {116, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        kSpeaker3, {120, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {1, 2, 3, 0, 4, 5, 0, 0},
    });
    EXPECT_EQ(pack.bytes(), expected);
    EXPECT_EQ(pack.sectionOffset(1), 116u);
    EXPECT_EQ(pack.sectionOffset(2), 120u);
}

TEST(IrfContainer, SubPackOffsetsCountFromTheSectionStart)
{
    PackWriter voice;
    voice.add(syId_Speaker1, {0xEE, 0xFF});
    PackWriter pack;
    pack.add(syId_Speaker1, {7});                    // at 80
    ASSERT_TRUE(pack.addSubPack(syId_Speaker3, voice));  // at 84, 50 bytes
    // The sub-pack: its head's size is its own 50 bytes, its section sits at
    // 48 from ITS start (pack offset 132).
    const Bytes sub = cat({
        {0x49, 0x73, 0, 0, 0, 0, 0, 0, 50, 0, 0, 0, 1, 0, 0, 0},
        kSpeaker1, {48, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0xEE, 0xFF},
    });
    const Bytes expected = cat({
        {0x49, 0x73, 0, 0, 0, 0, 0, 0, 134, 0, 0, 0, 2, 0, 0, 0},
        kSpeaker1, {80, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        kSpeaker3, {84, 0, 0, 0, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {7, 0, 0, 0},
        sub,
    });
    EXPECT_EQ(pack.bytes(), expected);
    EXPECT_TRUE(pack.hasSubPack());

    // Sub-packs do not nest.
    PackWriter outer;
    EXPECT_FALSE(outer.addSubPack(syId_Speaker1, pack));
    EXPECT_EQ(outer.entryCount(), 0u);
}

TEST(IrfContainer, RawOverridesLandOnTheirFields)
{
    struct Row {
        const char *field;
        void (*apply)(PackWriter &);
        size_t at;      // first byte of the field
        Bytes value;    // its bytes
    };
    const Row rows[] = {
        {"magic", [](PackWriter &p) { p.head().magic = 0x1234; }, 0, {0x34, 0x12}},
        {"second", [](PackWriter &p) { p.head().second = 0xBEEF; }, 2, {0xEF, 0xBE}},
        {"reserved", [](PackWriter &p) { p.head().reserved = 0x01020304; }, 4, {4, 3, 2, 1}},
        {"pack size", [](PackWriter &p) { p.head().packSize = 0; }, 8, {0, 0, 0, 0}},
        {"entry count", [](PackWriter &p) { p.head().entryCount = 0x10000000; }, 12, {0, 0, 0, 0x10}},
        {"entry id", [](PackWriter &p) { p.overrideEntry(1, EntryOverride{syId_Speaker3, {}, {}, {}, {}}); },
         48, kSpeaker3},
        {"entry offset", [](PackWriter &p) { p.overrideEntry(0, EntryOverride{{}, 0xFFFFFFF0u, {}, {}, {}}); },
         32, {0xF0, 0xFF, 0xFF, 0xFF}},
        {"entry size", [](PackWriter &p) { p.overrideEntry(1, EntryOverride{{}, {}, 1000u, {}, {}}); },
         68, {0xE8, 0x03, 0, 0}},
        {"entry tail", [](PackWriter &p) { p.overrideEntry(0, EntryOverride{{}, {}, {}, 5u, 6u}); },
         40, {5, 0, 0, 0, 6, 0, 0, 0}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.field);
        PackWriter plain;
        plain.add(syId_Speaker1, {1, 2, 3, 4});
        plain.add(syId_Speaker1, {5});
        PackWriter changed = plain;
        row.apply(changed);
        Bytes expected = plain.bytes();
        std::copy(row.value.begin(), row.value.end(), expected.begin() + static_cast<std::ptrdiff_t>(row.at));
        EXPECT_EQ(changed.bytes(), expected) << "only the field's bytes change";
    }
    // An override of an entry that does not exist changes nothing.
    PackWriter plain;
    plain.add(syId_Speaker1, {1});
    PackWriter changed = plain;
    changed.overrideEntry(5, EntryOverride{{}, 1u, 1u, {}, {}});
    EXPECT_EQ(changed.bytes(), plain.bytes());
}

}  // namespace
