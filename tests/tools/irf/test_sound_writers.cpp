// The sound writers of navi_irf: prompt-sound sections (IMA ADPCM from PCM,
// G.723.1 from given frames), the IMA encoder, the prompt-sound lexicon and
// the voice announcement record. Expected bytes are worked out by hand from
// the layouts: sound head (format word at 34, the offset table at 40 whose
// first entry also gives its length), lexicon offsets at 12/16/20 and the
// group records at 8 x (n + 2), the announcement's key at 16 and its text
// XOR 0xAA at 34.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/tools/irf/irf_bytes.h"
#include "tools/irf/announce.h"
#include "tools/irf/ima_encode.h"
#include "tools/irf/soundlex.h"
#include "tools/irf/sounds.h"

namespace {

using navi::irf::G7231Sound;
using navi::irftest::Bytes;
using navi::irftest::cat;

Bytes zeros(size_t n)
{
    return Bytes(n, 0);
}

TEST(ImaEncoder, HandWorkedCodes)
{
    // 11, 13, 14, 13 are exactly the decoder's values for codes 7, 0, 0, 8
    // from predictor and index 0 (steps 7, 16, 14, 13), high nibble first.
    EXPECT_EQ(navi::irf::imaEncode({11, 13, 14, 13}), (Bytes{0x70, 0x08}));
    // An odd count: the last byte's low nibble is 0.
    EXPECT_EQ(navi::irf::imaEncode({11}), (Bytes{0x70}));
    EXPECT_TRUE(navi::irf::imaEncode({}).empty());
    // A negative start: code 8 + 7 = 15 gives -11.
    EXPECT_EQ(navi::irf::imaEncode({-11, -13}), (Bytes{0xF8}));
}

TEST(SoundWriters, ImaSectionBytes)
{
    std::string error;
    // One sound: head, a one-entry table (44), the coded bytes.
    const Bytes head = cat({zeros(34), {0x10, 0x0B}, zeros(4)});
    EXPECT_EQ(navi::irf::writeImaSounds(16, {{11, 13, 14, 13}}, &error),
              cat({head, {0x2C, 0, 0, 0}, {0x70, 0x08}}));
    // Three sounds, the second empty: it starts where the third does.
    EXPECT_EQ(navi::irf::writeImaSounds(16, {{11, 13, 14, 13}, {}, {11}}, &error),
              cat({head, {52, 0, 0, 0, 54, 0, 0, 0, 54, 0, 0, 0}, {0x70, 0x08, 0x70}}));
    // The rate code is the format word's low byte.
    const auto r8 = navi::irf::writeImaSounds(8, {{11}}, &error);
    ASSERT_TRUE(r8);
    EXPECT_EQ((*r8)[34], 8);
    EXPECT_EQ((*r8)[35], 11);
}

TEST(SoundWriters, G7231SectionBytes)
{
    std::string error;
    const Bytes frame(24, 0xAB);
    // Codec 21 with a level of 20,000: the tag, the level at 12, format word
    // 0x1510, one sound at 44: its count (180) and one frame.
    EXPECT_EQ(navi::irf::writeG7231Sounds(21, 16, 20000, {G7231Sound{180, frame}}, &error),
              cat({{'I', 'V', 'L', '4'}, zeros(8), {0x20, 0x4E}, zeros(20), {0x10, 0x15}, zeros(4),
                   {0x2C, 0, 0, 0}, {0xB4, 0, 0, 0}, frame}));
    // Codec 20 without a level: no tag; 20-byte frames.
    const Bytes frame20(40, 0x5C);
    EXPECT_EQ(navi::irf::writeG7231Sounds(20, 16, std::nullopt, {G7231Sound{300, frame20}}, &error),
              cat({zeros(34), {0x10, 0x14}, zeros(4), {0x2C, 0, 0, 0}, {0x2C, 0x01, 0, 0}, frame20}));
}

TEST(SoundWriters, RefuseWhatTheDecodersWouldRefuse)
{
    struct Row {
        const char *name;
        std::optional<Bytes> result;
    };
    std::string error;
    const Bytes frame(24, 0);
    const Row rows[] = {
        {"no sounds", navi::irf::writeImaSounds(16, {}, &error)},
        {"rate code 0", navi::irf::writeImaSounds(0, {{1}}, &error)},
        {"codec 11 as G.723.1", navi::irf::writeG7231Sounds(11, 16, std::nullopt, {G7231Sound{1, frame}}, &error)},
        {"part of a frame", navi::irf::writeG7231Sounds(21, 16, std::nullopt, {G7231Sound{1, Bytes(23, 0)}}, &error)},
        {"24-byte frames for codec 20",
         navi::irf::writeG7231Sounds(20, 16, std::nullopt, {G7231Sound{1, frame}}, &error)},
        // 181 samples and the decoder's 60 reach into a second frame.
        {"too few frames", navi::irf::writeG7231Sounds(21, 16, std::nullopt, {G7231Sound{181, frame}}, &error)},
        {"no G.723.1 sounds", navi::irf::writeG7231Sounds(21, 16, std::nullopt, {}, &error)},
    };
    for (const Row &row : rows)
        EXPECT_FALSE(row.result) << row.name;
    // The edge: 180 samples fit one frame.
    EXPECT_TRUE(navi::irf::writeG7231Sounds(21, 16, std::nullopt, {G7231Sound{180, frame}}, &error)) << error;
    error.clear();
    navi::irf::writeG7231Sounds(21, 16, std::nullopt, {G7231Sound{181, frame}}, &error);
    EXPECT_NE(error.find("sound 0"), std::string::npos) << error;
}

TEST(SoundLexicon, Bytes)
{
    using navi::irf::SoundName;
    // Sound 0 is a one-token name, sounds 1 and 2 two-token names.
    const std::vector<SoundName> names = {
        {{{1, 2}}, "ab"},
        {{{1, 1}, {2, 2}}, "xyz"},
        {{{1, 1}, {2, 2}}, "pqr"},
    };
    std::string error;
    const auto bytes = navi::irf::writeSoundLexicon(names, &error);
    ASSERT_TRUE(bytes) << error;
    // Group records for 1..40 tokens at 24..343; patterns at 344 (n = 1:
    // 2 bytes) and 346 (n = 2: 4 bytes an entry); padded to 356: the name
    // offset table (3 x u32), at 368 the keys (3 x u16), at 374 the names.
    Bytes expected = zeros(344);
    const Bytes fields = {0x76, 0x01, 0, 0, 0x64, 0x01, 0, 0, 0x70, 0x01, 0, 0};
    std::copy(fields.begin(), fields.end(), expected.begin() + 12);
    const Bytes group1 = {0x58, 0x01, 0, 0, 0, 0, 1, 0};
    const Bytes group2 = {0x5A, 0x01, 0, 0, 1, 0, 2, 0};
    std::copy(group1.begin(), group1.end(), expected.begin() + 24);
    std::copy(group2.begin(), group2.end(), expected.begin() + 32);
    expected = cat({expected, {1, 2}, {1, 1, 2, 2, 1, 1, 2, 2}, {0, 0}, {0, 0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0},
                    {2, 0, 3, 0, 3, 0}, {'a', 'b', 'x', 'y', 'z', 'p', 'q', 'r'}});
    EXPECT_EQ(*bytes, expected);
}

TEST(SoundLexicon, Refusals)
{
    using navi::irf::SoundName;
    std::string error;
    const std::vector<std::vector<SoundName>> bad = {
        {{{}, ""}},                                         // no tokens
        {{std::vector<navi::irf::SoundNameToken>(41, {1, 1}), std::string(41, 'a')}},  // 41 tokens
        {{{{1, 2}}, "abc"}},                                // lengths add up to 2, text 3
        {{{{1, 1}, {1, 1}}, "ab"}, {{{1, 1}}, "c"}},        // token counts go down
        {{std::vector<navi::irf::SoundNameToken>(2, {1, 200}), std::string(400, 'a')}},  // over 255 bytes
    };
    for (size_t i = 0; i < bad.size(); ++i)
        EXPECT_FALSE(navi::irf::writeSoundLexicon(bad[i], &error)) << i;
    EXPECT_TRUE(navi::irf::writeSoundLexicon(
        {{std::vector<navi::irf::SoundNameToken>(40, {1, 1}), std::string(40, 'a')}}, &error))
        << error;
}

TEST(Announcement, Bytes)
{
    navi::irf::Announcement record;
    record.language = 1;
    record.text = "Hi";
    record.word0 = 1;
    record.word1 = 2;
    std::string error;
    // The key B5C64503-25B8-4ACD-B274-7DDC7C3969B0 as stored: its three
    // first fields little-endian, then its 8 bytes. 'H' ^ 0xAA = 0xE2,
    // 'i' ^ 0xAA = 0xC3.
    EXPECT_EQ(navi::irf::writeAnnouncement(record, &error),
              cat({zeros(8), {1, 0, 0, 0, 2, 0, 0, 0},
                   {0x03, 0x45, 0xC6, 0xB5, 0xB8, 0x25, 0xCD, 0x4A, 0xB2, 0x74, 0x7D, 0xDC, 0x7C, 0x39, 0x69, 0xB0},
                   {1, 2, 0xE2, 0xC3}}));
    record.text = std::string(30, 'x');
    EXPECT_TRUE(navi::irf::writeAnnouncement(record, &error));
    record.text = std::string(31, 'x');
    EXPECT_FALSE(navi::irf::writeAnnouncement(record, &error));
    record.text = "x";
    record.language = 2;
    EXPECT_FALSE(navi::irf::writeAnnouncement(record, &error));
}

}  // namespace
