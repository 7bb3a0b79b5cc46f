// The engine's resource identifiers: the stored bytes of an identifier worked
// out by hand, identifiers spelt from their text forms, every identifier
// distinct and named once, the made-up identifiers recomputed as name-based
// (SHA-1, version 5) identifiers, and syId_Equal comparing field by field.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "speech/engine/data/sy_id_names.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/frame/sy_mem.h"
#include "tools/irf/put.h"

namespace {

using navi::speechdata::allIdNames;
using navi::speechdata::idByName;
using navi::speechdata::idName;

// An identifier from its text form, 8-4-4-16 or 8-4-4-4-12 hex digits: the
// first 8 digits are d1, the next 4 d2, the next 4 d3, the last 16 the d4
// bytes in order.
syResId parseId(const std::string &text)
{
    std::string hex;
    for (char c : text) {
        if (c != '-')
            hex += c;
    }
    EXPECT_EQ(hex.size(), 32u) << text;
    syResId id{};
    id.d1 = static_cast<uint32_t>(std::stoul(hex.substr(0, 8), nullptr, 16));
    id.d2 = static_cast<uint16_t>(std::stoul(hex.substr(8, 4), nullptr, 16));
    id.d3 = static_cast<uint16_t>(std::stoul(hex.substr(12, 4), nullptr, 16));
    for (int i = 0; i < 8; ++i)
        id.d4[i] = static_cast<uint8_t>(std::stoul(hex.substr(16 + 2 * i, 2), nullptr, 16));
    return id;
}

bool sameBytes(const syResId &a, const syResId &b)
{
    std::vector<uint8_t> x, y;
    navi::irf::putId(x, a);
    navi::irf::putId(y, b);
    return x == y;
}

TEST(SyIds, SpeakerOneIsStoredAsTheHandWorkedBytes)
{
    // 7B175112-C9D7-4F0B-92965E7454FED00D: d1, d2, d3 little-endian, then d4.
    const std::vector<uint8_t> expected = {0x12, 0x51, 0x17, 0x7B, 0xD7, 0xC9, 0x0B, 0x4F,
                                           0x92, 0x96, 0x5E, 0x74, 0x54, 0xFE, 0xD0, 0x0D};
    std::vector<uint8_t> stored;
    navi::irf::putId(stored, syId_Speaker1);
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(sizeof(syResId), SY_RES_ID_BYTES);
}

TEST(SyIds, IdentifiersMatchTheirTextFormsInBothSpellings)
{
    struct Row {
        const syResId *id;
        const char *text;
    };
    const Row rows[] = {
        {&syId_Speaker3, "D4CCA58D-745F-4BEA-8F51428E4CA7BAC6"},
        {&syId_Speaker20, "B69E6B5F-3565-474D-B67124E5C900A8A2"},
        {&syId_Speaker99, "07589BB0-456E-4A2A-965D627BC831F840"},
        {&syId_VoiceModel5, "F2F9558C-4C2C-4326-B483-723430B30CB1"},
        {&syId_LetterSounds, "2C97E225-01B0-410F-8AD3DF4CC7F2BC24"},
        {&syId_RulesMode0, "81221AFA-A316-40F4-826CF2AEC87FE800"},
        {&syId_GbkTwoByte, "79056E6E-F29D-430C-9E74-69979A5B8E50"},
        {&syId_Readings0, "7561880D-E0C0-9263-5461-414450F10207"},
        {&syId_MapperGeneral, "C8B3A238-7601-4C05-96E1028E0E5297BB"},
        {&syId_SoundData, "2F82D48A-210D-4893-A88E-5E0F493AC87A"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_TRUE(sameBytes(*row.id, parseId(row.text)));
    }
}

TEST(SyIds, EveryIdentifierIsDistinctAndNamedOnce)
{
    const auto &names = allIdNames();
    // 81 identifiers given for the engine's sections and speakers, 53 made
    // here (26 letter trees, the stress tree, the phrase-break section,
    // speakers 26-50).
    ASSERT_EQ(names.size(), 135u);
    std::set<std::string> seenNames;
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_TRUE(seenNames.insert(std::string(names[i].name)).second) << names[i].name;
        for (size_t j = i + 1; j < names.size(); ++j)
            EXPECT_FALSE(sameBytes(*names[i].id, *names[j].id)) << names[i].name << " = " << names[j].name;
        EXPECT_EQ(idName(*names[i].id), names[i].name);
        const auto back = idByName(names[i].name);
        ASSERT_TRUE(back.has_value()) << names[i].name;
        EXPECT_TRUE(sameBytes(*back, *names[i].id));
    }
    EXPECT_EQ(idName(syId_Speaker3), "speaker-3");
    EXPECT_EQ(idName(syId_VoiceDuration), "voice-duration");
    EXPECT_EQ(idName(syId_EnLtsA), "en-lts-a");
    syResId unknown = syId_Speaker3;
    unknown.d4[7] ^= 1;
    EXPECT_EQ(idName(unknown), "");
    EXPECT_FALSE(idByName("speaker-51").has_value());
}

TEST(SyIds, MadeUpIdentifiersAreNameBasedOverTheProjectNamespace)
{
    // Version 5: SHA-1 over the namespace's 16 bytes (text order) and the
    // name; the first 16 bytes of the digest with the version nibble 5 and
    // the variant bits 10.
    const syResId ns = parseId("33962388-DB22-50AB-BCF3-52D5842FD42A");
    uint8_t nsBytes[16];
    for (int i = 0; i < 4; ++i)
        nsBytes[i] = static_cast<uint8_t>(ns.d1 >> (24 - 8 * i));
    nsBytes[4] = static_cast<uint8_t>(ns.d2 >> 8);
    nsBytes[5] = static_cast<uint8_t>(ns.d2);
    nsBytes[6] = static_cast<uint8_t>(ns.d3 >> 8);
    nsBytes[7] = static_cast<uint8_t>(ns.d3);
    std::memcpy(nsBytes + 8, ns.d4, 8);

    std::vector<std::string> made;
    for (char c = 'a'; c <= 'z'; ++c)
        made.push_back(std::string("en-lts-") + c);
    made.push_back("en-lts-stress");
    made.push_back("en-phrase-break");
    made.push_back("en-break-tree");
    for (int n = 26; n <= 50; ++n)
        made.push_back("speaker-" + std::to_string(n));
    ASSERT_EQ(made.size(), 54u);
    for (const std::string &name : made) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> input(nsBytes, nsBytes + 16);
        input.insert(input.end(), name.begin(), name.end());
        uint8_t digest[SHA_DIGEST_LENGTH];
        SHA1(input.data(), input.size(), digest);
        digest[6] = static_cast<uint8_t>((digest[6] & 0x0F) | 0x50);
        digest[8] = static_cast<uint8_t>((digest[8] & 0x3F) | 0x80);
        syResId expected{};
        expected.d1 = static_cast<uint32_t>(digest[0]) << 24 | static_cast<uint32_t>(digest[1]) << 16 |
                      static_cast<uint32_t>(digest[2]) << 8 | digest[3];
        expected.d2 = static_cast<uint16_t>(digest[4] << 8 | digest[5]);
        expected.d3 = static_cast<uint16_t>(digest[6] << 8 | digest[7]);
        std::memcpy(expected.d4, digest + 8, 8);
        const auto id = idByName(name);
        ASSERT_TRUE(id.has_value());
        EXPECT_TRUE(sameBytes(*id, expected));
    }
}

TEST(SyIds, EqualComparesEveryFieldAndNotTheBytesOfAReorderedField)
{
    const syResId base = syId_Speaker1;
    EXPECT_TRUE(syId_Equal(&base, &syId_Speaker1));
    // The first field byte-swapped: the bytes 7B 17 51 12 read as stored
    // little-endian words differ although the same bytes appear.
    syResId swapped = base;
    swapped.d1 = __builtin_bswap32(base.d1);
    EXPECT_FALSE(syId_Equal(&base, &swapped));
    struct Row {
        const char *field;
        void (*change)(syResId &);
    };
    const Row rows[] = {
        {"d1", [](syResId &id) { id.d1 ^= 0x80000000u; }},
        {"d2", [](syResId &id) { id.d2 ^= 1; }},
        {"d3", [](syResId &id) { id.d3 ^= 0x100; }},
        {"d4[0]", [](syResId &id) { id.d4[0] ^= 1; }},
        {"d4[7]", [](syResId &id) { id.d4[7] ^= 0x80; }},
        {"d2/d3 swapped", [](syResId &id) { std::swap(id.d2, id.d3); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.field);
        syResId changed = base;
        row.change(changed);
        EXPECT_FALSE(syId_Equal(&base, &changed));
        EXPECT_FALSE(syId_Equal(&changed, &base));
    }
}

}  // namespace
