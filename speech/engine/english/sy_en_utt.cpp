/* The English utterance record's scratch arena and trace names. */
#include "speech/engine/english/sy_en_utt.h"

// Hands out blocks of the record's scratch array through two offsets: kept blocks lie below
// scratchBase, and scratchCursor marks where the next temporary block starts. A kept block is
// taken at the base, the same place where the first temporary block after a reset begins. Offsets
// and pointers convert both ways, so records can hold 32-bit references into the scratch array.
static_assert(sizeof(syEnWord) == 20, "word record is 20 bytes");
static_assert(sizeof(syEnSyllable) == 12, "syllable record is 12 bytes");
static_assert(sizeof(syEnUtt) == SY_EN_UTT_BYTES, "utterance record is 25,816 bytes");

static uint32_t padded(uint32_t n)
{
    return (n + 3u) & ~3u;
}

void *syEnUtt_AllocTemp(syEnUtt *utt, uint32_t n)
{
    // Tested before padding, since n + 3 would wrap to a small number for n near the 32-bit limit.
    if (n > SY_EN_SCRATCH_BYTES)
        return nullptr;
    uint32_t size = padded(n);
    // The cursor is tested first because the unsigned subtraction would wrap if it lay past the
    // end.
    if (utt->scratchCursor > SY_EN_SCRATCH_BYTES || size > SY_EN_SCRATCH_BYTES - utt->scratchCursor)
        return nullptr;
    void *p = utt->scratch + utt->scratchCursor;
    utt->scratchCursor += size;
    return p;
}

void *syEnUtt_AllocKeep(syEnUtt *utt, uint32_t n)
{
    if (n > SY_EN_SCRATCH_BYTES)
        return nullptr;
    uint32_t size = padded(n);
    if (utt->scratchBase > SY_EN_SCRATCH_BYTES || size > SY_EN_SCRATCH_BYTES - utt->scratchBase)
        return nullptr;
    void *p = utt->scratch + utt->scratchBase;
    utt->scratchBase += size;
    // Lifts the cursor over the kept block, so the next temporary block cannot overlap it.
    if (utt->scratchCursor < utt->scratchBase)
        utt->scratchCursor = utt->scratchBase;
    return p;
}

void syEnUtt_ResetTemp(syEnUtt *utt)
{
    utt->scratchCursor = utt->scratchBase;
}

uint32_t syEnUtt_ScratchOffset(const syEnUtt *utt, const void *p)
{
    if (p == nullptr)
        return SY_EN_NO_SCRATCH;
    return (uint32_t)((const uint8_t *)p - utt->scratch);
}

void *syEnUtt_ScratchAt(syEnUtt *utt, uint32_t offset)
{
    // Also catches SY_EN_NO_SCRATCH, which is far above the arena size.
    if (offset >= SY_EN_SCRATCH_BYTES)
        return nullptr;
    return utt->scratch + offset;
}

const char *syEnStress_Name(unsigned code)
{
    switch (code) {
    case SY_EN_STRESS_LIGHT:
        return "Light";
    case SY_EN_STRESS_ONESYL:
        return "OneSyl";
    case SY_EN_STRESS_SECOND:
        return "Second";
    case SY_EN_STRESS_PRIMARY:
        return "Stress";
    default:
        return "XX";
    }
}
