/*
 * Tests of the byte scrambler of the engine's own user files: the tables,
 * round trips, the block chaining, and a fixed scrambled sample that pins the
 * file format.
 *
 * The substitution tables are read through the block functions: with an
 * all-zero running key a one-byte block scrambles b to S[b] and unscrambles c
 * to S'[c] (a short block leaves the key alone).
 */
#include "Engine/frame/base/gscrambler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

uint8_t Subst(uint8_t b)
{
    uint8_t key[GSCRAMBLE_BLOCK] = {};
    Encrypt_Encrypt(&b, 1, key);
    return b;
}

uint8_t Unsubst(uint8_t c)
{
    uint8_t key[GSCRAMBLE_BLOCK] = {};
    Encrypt_UnEncrypt(&c, 1, key);
    return c;
}

Bytes RandomBytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto &b : out) {
        b = static_cast<uint8_t>(rng());
    }
    return out;
}

Bytes Scrambled(Bytes data)
{
    Encrypt_Code(data.data(), static_cast<int32_t>(data.size()), 0);
    return data;
}

std::set<size_t> DifferingBytes(const Bytes &a, const Bytes &b)
{
    std::set<size_t> out;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            out.insert(i);
        }
    }
    return out;
}

TEST(ScramblerTables, SubstitutionIsAPermutationWithoutFixedPointAndHasItsInverse)
{
    std::set<uint8_t> images;
    for (int b = 0; b < 256; ++b) {
        const uint8_t s = Subst(static_cast<uint8_t>(b));
        EXPECT_NE(s, b) << "fixed point at " << b;
        EXPECT_EQ(Unsubst(s), b) << "inverse wrong at " << b;
        images.insert(s);
    }
    EXPECT_EQ(images.size(), 256u);
}

TEST(Scrambler, UnscramblingRestoresEveryLength)
{
    const Bytes original = RandomBytes(4096, 7);
    for (size_t n = 0; n <= original.size(); ++n) {
        Bytes data(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(n));
        Encrypt_Code(data.data(), static_cast<int32_t>(n), 0);
        if (n >= GSCRAMBLE_BLOCK) {
            ASSERT_NE(data, Bytes(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(n)))
                << "length " << n << " left as plain text";
        }
        Encrypt_Code(data.data(), static_cast<int32_t>(n), 1);
        ASSERT_TRUE(std::equal(data.begin(), data.end(), original.begin())) << "length " << n;
    }
}

TEST(Scrambler, AnyNonZeroDirectionUnscrambles)
{
    const Bytes plain = RandomBytes(100, 3);
    for (int32_t direction : {1, -1, 2, 255}) {
        Bytes data = Scrambled(plain);
        Encrypt_Code(data.data(), static_cast<int32_t>(data.size()), direction);
        EXPECT_EQ(data, plain) << "direction " << direction;
    }
    Bytes direct = plain;
    Encrypt_EncryptCode(direct.data(), static_cast<int32_t>(direct.size()));
    EXPECT_EQ(direct, Scrambled(plain));
    Encrypt_UnEncryptCode(direct.data(), static_cast<int32_t>(direct.size()));
    EXPECT_EQ(direct, plain);
}

TEST(Scrambler, EmptyOrNegativeLengthLeavesTheBufferUntouched)
{
    const Bytes plain = RandomBytes(64, 11);
    for (int32_t length : {0, -1, -32, INT32_MIN}) {
        for (int32_t direction : {0, 1}) {
            Bytes data = plain;
            Encrypt_Code(data.data(), length, direction);
            EXPECT_EQ(data, plain) << "length " << length << " direction " << direction;
        }
    }
    Encrypt_Code(nullptr, 10, 0);
    Encrypt_Code(nullptr, 10, 1);
}

/* A changed byte changes its own place, then through the key one place per
 * later block: position p of a full block becomes key byte 31 - p of the next
 * block. A short last block only sees the key bytes of its own length. */
TEST(Scrambler, AChangedByteChangesExactlyOneByteInEachLaterBlock)
{
    struct Case {
        size_t length;
        size_t changed;
        std::set<size_t> expected;
    };
    const Case cases[] = {
        {96, 5, {5, 58, 69}},
        {96, 40, {40, 87}},
        {200, 40, {40, 87, 104, 151, 168}}, /* the short block 192..199 uses key bytes 0..7 only */
        {71, 6, {6, 57, 70}},               /* reaches the short last block */
        {70, 6, {6, 57}},                   /* key byte 6 lies past the short last block */
        {64, 33, {33}},                     /* the last full block has no successor */
        {31, 30, {30}},                     /* a short first block chains nothing */
    };
    for (const Case &c : cases) {
        const Bytes a = RandomBytes(c.length, 42);
        for (uint8_t delta : {0x01, 0x80, 0xFF}) {
            Bytes b = a;
            b[c.changed] ^= delta;
            EXPECT_EQ(DifferingBytes(Scrambled(a), Scrambled(b)), c.expected)
                << "length " << c.length << " changed byte " << c.changed << " delta " << int{delta};
        }
    }
}

/* Each whole-buffer call starts from the initial key, so records scrambled
 * one by one read back one by one. */
TEST(Scrambler, EachCallRestartsAtTheInitialKey)
{
    const Bytes record = RandomBytes(76, 5);
    Bytes two = record;
    two.insert(two.end(), record.begin(), record.end());
    Bytes first = record;
    Encrypt_Code(first.data(), 76, 0);
    Bytes second = two;
    Encrypt_Code(second.data() + 76, 76, 0);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), second.begin() + 76));
}

/* The block functions chained from the initial key do what the whole-buffer
 * functions do. The initial key is recovered from a scrambled block of zeros:
 * K[i] = c[i] ^ S[0]. */
TEST(Scrambler, BlockFunctionsChainLikeTheWholeBufferFunctions)
{
    Bytes zeros(GSCRAMBLE_BLOCK, 0);
    Encrypt_EncryptCode(zeros.data(), GSCRAMBLE_BLOCK);
    uint8_t initialKey[GSCRAMBLE_BLOCK];
    for (int i = 0; i < GSCRAMBLE_BLOCK; ++i) {
        initialKey[i] = static_cast<uint8_t>(zeros[i] ^ Subst(0));
    }

    const Bytes plain = RandomBytes(5 * GSCRAMBLE_BLOCK + 9, 9);
    Bytes blockwise = plain;
    uint8_t key[GSCRAMBLE_BLOCK];
    std::copy(std::begin(initialKey), std::end(initialKey), key);
    for (size_t at = 0; at < blockwise.size(); at += GSCRAMBLE_BLOCK) {
        const auto n = static_cast<int32_t>(std::min<size_t>(GSCRAMBLE_BLOCK, blockwise.size() - at));
        Encrypt_Encrypt(blockwise.data() + at, n, key);
    }
    EXPECT_EQ(blockwise, Scrambled(plain));

    std::copy(std::begin(initialKey), std::end(initialKey), key);
    for (size_t at = 0; at < blockwise.size(); at += GSCRAMBLE_BLOCK) {
        const auto n = static_cast<int32_t>(std::min<size_t>(GSCRAMBLE_BLOCK, blockwise.size() - at));
        Encrypt_UnEncrypt(blockwise.data() + at, n, key);
    }
    EXPECT_EQ(blockwise, plain);
}

/* Files scrambled by earlier versions must stay readable: the tables and the
 * initial key never change. This sample was scrambled when they were fixed. */
TEST(Scrambler, ScramblesAFixedSampleToTheStoredBytes)
{
    const char text[] = "<favorite><name>Home</name><x>116397128</x><y>39916527</y></favorite>";
    Bytes data(text, text + sizeof text - 1);
    const Bytes expected = {
        0xBF, 0xE1, 0xBD, 0x76, 0x2A, 0x84, 0x53, 0xAA, 0xE3, 0xFE, 0x32, 0xB3,
        0x80, 0xFF, 0xDC, 0x9E, 0xCC, 0x70, 0x50, 0x59, 0x0C, 0x9B, 0x84, 0x0C,
        0xD7, 0xA3, 0x37, 0x17, 0xA9, 0x75, 0x3A, 0xF4, 0xC7, 0x8F, 0x38, 0x90,
        0x84, 0xA6, 0x34, 0xCD, 0x0F, 0xB2, 0xC2, 0x16, 0xE9, 0x09, 0xC5, 0x81,
        0xD3, 0x4F, 0xCC, 0x16, 0x22, 0x0B, 0xE4, 0xE0, 0x1A, 0x0A, 0x9E, 0x29,
        0x2E, 0xAE, 0xB7, 0xD5, 0xED, 0x38, 0x8D, 0xDF, 0x70,
    };
    Encrypt_Code(data.data(), static_cast<int32_t>(data.size()), 0);
    EXPECT_EQ(data, expected);
}

}  // namespace
