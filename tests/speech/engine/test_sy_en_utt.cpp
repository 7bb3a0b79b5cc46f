// The English utterance record's scratch arena: padding, its 17,036-byte
// end, and the kept part below the temporary one.
#include <gtest/gtest.h>

#include <memory>

#include "speech/engine/english/sy_en_utt.h"

namespace {

// The record is value-initialized, so the arena starts empty and a test's first block lands
// exactly at scratch.
std::unique_ptr<syEnUtt> freshUtt()
{
    auto utt = std::make_unique<syEnUtt>();
    *utt = syEnUtt{};
    return utt;
}

TEST(EnUttArena, TakesPaddedBlocksUpToTheEndAndNeverPast)
{
    auto utt = freshUtt();
    uint8_t *a = static_cast<uint8_t *>(syEnUtt_AllocTemp(utt.get(), 5));
    uint8_t *b = static_cast<uint8_t *>(syEnUtt_AllocTemp(utt.get(), 1));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, utt->scratch);
    EXPECT_EQ(b - a, 8) << "5 bytes take 8";
    // What is left is 17,036 - 12 bytes: exactly that fits, one more does not.
    uint32_t left = SY_EN_SCRATCH_BYTES - 12;
    // 17,024 bytes are left, a multiple of 4; one byte more pads to 17,028 and must be refused.
    EXPECT_EQ(syEnUtt_AllocTemp(utt.get(), left + 1), nullptr);
    EXPECT_EQ(utt->scratchCursor, 12u) << "a refused request takes nothing";
    uint8_t *c = static_cast<uint8_t *>(syEnUtt_AllocTemp(utt.get(), left));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c + left, utt->scratch + SY_EN_SCRATCH_BYTES);
    EXPECT_EQ(syEnUtt_AllocTemp(utt.get(), 1), nullptr);
    // Rounding this size up to a multiple of 4 in 32 bits would give 0, which would seem to fit
    // even a full arena.
    EXPECT_EQ(syEnUtt_AllocTemp(utt.get(), 0xFFFFFFFFu), nullptr) << "no wrap-around";
    // Nothing was kept here, so the reset goes back to the arena's first byte.
    syEnUtt_ResetTemp(utt.get());
    EXPECT_EQ(syEnUtt_AllocTemp(utt.get(), 4), utt->scratch);
}

TEST(EnUttArena, KeptBlocksSurviveAReset)
{
    auto utt = freshUtt();
    // 10 bytes pad to 12, which is where temporary blocks then begin, before and after a reset.
    void *kept = syEnUtt_AllocKeep(utt.get(), 10);
    ASSERT_EQ(kept, utt->scratch);
    void *temp = syEnUtt_AllocTemp(utt.get(), 4);
    EXPECT_EQ(static_cast<uint8_t *>(temp), utt->scratch + 12) << "temporary blocks start above the kept ones";
    syEnUtt_ResetTemp(utt.get());
    EXPECT_EQ(static_cast<uint8_t *>(syEnUtt_AllocTemp(utt.get(), 4)), utt->scratch + 12);
    EXPECT_EQ(syEnUtt_AllocKeep(utt.get(), SY_EN_SCRATCH_BYTES), nullptr);
    EXPECT_EQ(syEnUtt_ScratchOffset(utt.get(), kept), 0u);
    // Offset 0 is a real block, so null needs a marker of its own.
    EXPECT_EQ(syEnUtt_ScratchOffset(utt.get(), nullptr), SY_EN_NO_SCRATCH);
    EXPECT_EQ(syEnUtt_ScratchAt(utt.get(), 12), utt->scratch + 12);
    // Valid offsets end at 17,035; the arena's size itself is already one past the end.
    EXPECT_EQ(syEnUtt_ScratchAt(utt.get(), SY_EN_SCRATCH_BYTES), nullptr);
}

TEST(EnUttRecord, LayoutAndTraceNames)
{
    EXPECT_EQ(sizeof(syEnUtt), 25816u);
    EXPECT_EQ(offsetof(syEnUtt, words), 17036u);
    const struct {
        unsigned code;
        // Codes without a name, such as 2 and 255, fall back to "XX" instead of a null pointer.
        const char *name;
    } names[] = {{0, "Light"}, {1, "OneSyl"}, {9, "Second"}, {10, "Stress"}, {2, "XX"}, {255, "XX"}};
    for (const auto &row : names)
        EXPECT_STREQ(syEnStress_Name(row.code), row.name) << row.code;
}

}  // namespace
