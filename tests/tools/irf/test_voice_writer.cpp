// The voice collection writers: an entry of each collection with the bytes
// worked out by hand from the layout (entry count, entry size, model ids,
// the entry data's fields in order, every tree followed by its leaf table),
// the leaf-header flag and its 4-byte headers, and the refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/tools/irf/irf_bytes.h"
#include "tools/irf/voice.h"

namespace {

using navi::irf::VoiceTree;
using navi::irf::VoiceTreeNode;
using navi::irftest::Bytes;
using navi::irftest::cat;

using navi::irf::leafTree;

TEST(VoiceWriter, DurationCollection)
{
    navi::irf::DurationEntry entry;
    entry.modelIds = {1, 2};
    entry.first = 0x1111;
    entry.fourth = 0x2222;
    entry.fifth = 0x33;
    entry.phoneTree = leafTree(navi::irf::leafRecordS16({100, 50}));
    entry.stateTree = leafTree(navi::irf::leafRecordS16({10, 1, 20, 2, 30, 3, 40, 4, -50, -5}));
    const Bytes stateLeaves = {10, 0, 1, 0, 20, 0, 2, 0, 30, 0, 3, 0, 40, 0, 4, 0, 0xCE, 0xFF, 0xFB, 0xFF};
    std::string error;

    const auto plain = navi::irf::writeDurationCollection({entry}, false, &error);
    ASSERT_TRUE(plain.has_value()) << error;
    // Data: 2 + 2 + 2 + 2 + 1 + 2 + 3 + 4 + 2 + 3 + 20 = 43 bytes; the entry
    // 4 + 2 + 2 x 2 + 43 = 53.
    EXPECT_EQ(*plain, cat({{0x01, 0x00},                                  // one entry
                           {0x35, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x02, 0x00},
                           {0x11, 0x11, 0x00, 0x00, 0x14, 0x00, 0x22, 0x22, 0x33},
                           {0x03, 0x00, 0x00, 0x00, 0x00, 0x64, 0x00, 0x32, 0x00},  // phone tree, leaves
                           {0x03, 0x00, 0x00, 0x00, 0x00},                          // state tree
                           stateLeaves}));

    // Leaf headers: bit 15 of the flags, 4 bytes before every record, leaf
    // values past them; the state leaf area grows to 24 bytes.
    const auto headed = navi::irf::writeDurationCollection({entry}, true, &error);
    ASSERT_TRUE(headed.has_value()) << error;
    EXPECT_EQ(*headed, cat({{0x01, 0x00},
                            {0x3D, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x02, 0x00},
                            {0x11, 0x11, 0x00, 0x80, 0x18, 0x00, 0x22, 0x22, 0x33},
                            {0x03, 0x00, 0x00, 0x04, 0x00, 0, 0, 0, 0, 0x64, 0x00, 0x32, 0x00},
                            {0x03, 0x00, 0x00, 0x04, 0x00, 0, 0, 0, 0},
                            stateLeaves}));
}

TEST(VoiceWriter, PitchAndSpectrumCollections)
{
    navi::irf::PitchEntry pitch;
    pitch.modelIds = {2};
    pitch.meanPitch = 220;
    navi::irf::SpectrumEntry spectrum;
    spectrum.modelIds = {2, 0x0102};
    for (uint8_t j = 0; j < 5; ++j) {
        pitch.trees[j] = leafTree(Bytes(11, j));
        spectrum.trees[j] = leafTree(Bytes(9, static_cast<uint8_t>(0x10 + j)));
    }
    std::string error;
    const auto p = navi::irf::writePitchCollection({pitch}, false, &error);
    ASSERT_TRUE(p.has_value()) << error;
    // Data: 3 x 2 + 5 x 2 + 5 x (3 + 11) = 86; entry 4 + 2 + 2 + 86 = 94.
    Bytes expected = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00,  //
                      0x00, 0x00, 0x00, 0x00, 0xDC, 0x00,                          //
                      0x03, 0x00, 0x03, 0x00, 0x03, 0x00, 0x03, 0x00, 0x03, 0x00};
    for (uint8_t j = 0; j < 5; ++j)
        expected = cat({expected, {0x00, 0x00, 0x00}, Bytes(11, j)});
    EXPECT_EQ(*p, expected);

    const auto s = navi::irf::writeSpectrumCollection({spectrum, spectrum}, false, &error);
    ASSERT_TRUE(s.has_value()) << error;
    // Entry: 4 + 2 + 4 + 6 + 10 + 5 x 12 = 86 bytes; sample rate 16000.
    Bytes one = {0x56, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00, 0x02, 0x01,  //
                 0x00, 0x00, 0x00, 0x00, 0x80, 0x3E,                          //
                 0x03, 0x00, 0x03, 0x00, 0x03, 0x00, 0x03, 0x00, 0x03, 0x00};
    for (uint8_t j = 0; j < 5; ++j)
        one = cat({one, {0x00, 0x00, 0x00}, Bytes(9, static_cast<uint8_t>(0x10 + j))});
    EXPECT_EQ(*s, cat({{0x02, 0x00}, one, one}));
}

TEST(VoiceWriter, RefusesTreesAndFieldsThatDoNotFit)
{
    std::string error;
    navi::irf::PitchEntry pitch;
    for (auto &tree : pitch.trees)
        tree = leafTree(Bytes(11, 0));
    pitch.trees[2].nodes[0].leaf = false;
    pitch.trees[2].nodes[0].question = 0x80;
    EXPECT_FALSE(navi::irf::writePitchCollection({pitch}, false, &error).has_value());
    EXPECT_EQ(error, "entry 0 state 2: question id above 127");

    // A leaf table whose last record starts past 16 bits of offset.
    navi::irf::DurationEntry big;
    big.phoneTree = leafTree(Bytes(4, 0));
    big.stateTree.nodes = {VoiceTreeNode{}};
    big.stateTree.nodes[0].record = 1;
    big.stateTree.records = {Bytes(0x10000, 0), Bytes(20, 0)};
    EXPECT_FALSE(navi::irf::writeDurationCollection({big}, false, &error).has_value());
    EXPECT_NE(error.find("beyond 16 bits"), std::string::npos) << error;
    // A leaf area longer than its u16 length field.
    big.stateTree.nodes[0].record = 0;
    big.stateTree.records = {Bytes(0xFFF0, 0), Bytes(0x20, 0)};
    EXPECT_FALSE(navi::irf::writeDurationCollection({big}, false, &error).has_value());
    EXPECT_NE(error.find("leaf area longer"), std::string::npos) << error;
}

}  // namespace
