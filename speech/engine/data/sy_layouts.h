/* Byte layouts of the speech engine's voice-pack sections: the ONE place where
 * the engine's readers and the pack writer (tools/irf) agree. All fields are
 * little-endian and read or written byte by byte; nothing here is a struct
 * that mirrors stored bytes. C-compatible.
 *
 * Each writer family adds the layouts of its sections here when it lands. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Container (Resource.irf) and voice sub-pack ----
 * A 16-byte head, then N 32-byte entries:
 *   0  u16  magic 0x7349 (the bytes "Is"); checked on the first pack only
 *   2  u16  read with the magic, not checked
 *   4  4 bytes not read
 *   8  u32  pack size in bytes (0: the pack is refused)
 *   12 u32  entry count N
 *   16 N x entry: identifier (u32, u16, u16, 8 bytes), u32 section offset
 *      from the start of the container, u32 section size; bytes 24..31 are
 *      not read.
 * A voice sub-pack is the section carrying a speaker's identifier, laid out
 * as a container itself: its entries' offsets count from the SECTION start and
 * its sections lie inside it. Sub-packs do not nest. */
#define SY_IRF_MAGIC 0x7349u
#define SY_IRF_MAGIC_OFFSET 0u        /* u16 */
#define SY_IRF_SECOND_OFFSET 2u       /* u16 */
#define SY_IRF_PACK_SIZE_OFFSET 8u    /* u32 */
#define SY_IRF_ENTRY_COUNT_OFFSET 12u /* u32 */
#define SY_IRF_HEAD_BYTES 16u
#define SY_IRF_ENTRY_BYTES 32u
#define SY_IRF_ENTRY_ID_BYTES 16u
#define SY_IRF_ENTRY_ID_D1 0u         /* u32 */
#define SY_IRF_ENTRY_ID_D2 4u         /* u16 */
#define SY_IRF_ENTRY_ID_D3 6u         /* u16 */
#define SY_IRF_ENTRY_ID_D4 8u         /* 8 bytes */
#define SY_IRF_ENTRY_OFFSET 16u       /* u32 */
#define SY_IRF_ENTRY_SIZE 20u         /* u32 */

/* ---- Decision tree section ----
 *   0  u32  confidence flag (nonzero: leaves and leaf codes carry a confidence)
 *   4  u32  feature count F (at most 32)
 *   8  F x u32 feature sizes S (0: an ordered feature, tested by threshold)
 *   8 + 4F  the nodes, root first.
 * Node: first byte = kind << 5 | i (i the feature, or the class of a leaf).
 * Target code: c, then e when c < 0xC0 or the model has confidences.
 *   c < 0xC0: continue at section offset c * 256 + e;
 *   0xC0..0xDF: leaf of class c & 0x1F (confidence e, or 255 without);
 *   >= 0xE0: value list (and the S = 2 value table) only: leaf c & 0x1F when
 *   the test fails, the next node when it passes.
 * Kinds and the bytes after the first (W = (S - 1) / 8, 0 for S = 0):
 *   0..3 value list    n = kind values, then a target code
 *   4    value set     W + 1 mask bytes, then a target code
 *   5    value table   S - 1 target codes for values 1..S-1; all but the last
 *                      carry e; the last carries e only when needed
 *   6    set list      count L, then L x (W + 1 mask bytes, target code); all
 *                      but the last entry carry e; the last only when needed
 *   7    leaf          a confidence byte when the model has confidences
 * A failed test continues with the node right after; jumps only go forward. */
#define SY_TREE_CONFIDENT_OFFSET 0u
#define SY_TREE_FEATURE_COUNT_OFFSET 4u
#define SY_TREE_SIZES_OFFSET 8u
#define SY_TREE_MAX_FEATURES 32u
#define SY_TREE_KIND_SHIFT 5u
#define SY_TREE_INDEX_MASK 0x1Fu
#define SY_TREE_KIND_VALUE_SET 4u
#define SY_TREE_KIND_VALUE_TABLE 5u
#define SY_TREE_KIND_SET_LIST 6u
#define SY_TREE_KIND_LEAF 7u
#define SY_TREE_CODE_LEAF 0xC0u      /* first leaf code */
#define SY_TREE_CODE_FAIL_LEAF 0xE0u /* first swapped (fail-to-leaf) code */
#define SY_TREE_NO_CONFIDENCE 255u
#define SY_TREE_MAX_JUMP 0xBFFFu     /* highest offset a jump can name */

/* Whether a target code c carries its second byte e. */
static inline int syTreeCodeHasE(uint8_t c, int confident)
{
    return c < SY_TREE_CODE_LEAF || confident != 0;
}

/* Mask bytes of a set node on a feature of size S: W + 1 with W = (S - 1) / 8
 * taken in signed arithmetic (1 for S = 0). */
static inline uint32_t syTreeMaskBytes(uint32_t size)
{
    const int64_t w = ((int64_t)size - 1) / 8;
    return (uint32_t)(w + 1);
}

/* Length in bytes of the node starting at node[0], with avail bytes readable
 * from there, for a model whose feature i has size sizes[i] (featureCount
 * entries) and the given confidence flag. 0 when the node does not fit in
 * avail bytes or names a feature >= featureCount. Reader and writer both lay
 * out nodes by this function. */
static inline uint32_t syTreeNodeLength(const uint8_t *node, uint32_t avail, const uint32_t *sizes,
                                        uint32_t featureCount, int confident)
{
    uint64_t len;
    uint32_t kind, index, size, mask, last;
    if (avail < 1u)
        return 0;
    kind = (uint32_t)node[0] >> SY_TREE_KIND_SHIFT;
    index = (uint32_t)node[0] & SY_TREE_INDEX_MASK;
    if (kind == SY_TREE_KIND_LEAF)
        return confident ? (avail >= 2u ? 2u : 0u) : 1u;
    if (index >= featureCount)
        return 0;
    size = sizes[index];
    mask = syTreeMaskBytes(size);
    if (kind < SY_TREE_KIND_VALUE_SET) {
        len = 1u + kind;
    } else if (kind == SY_TREE_KIND_VALUE_SET) {
        len = 1u + mask;
    } else if (kind == SY_TREE_KIND_VALUE_TABLE) {
        if (size < 2u)
            return avail >= 1u ? 1u : 0u; /* no values 1..S-1: no codes */
        len = 1u + 2u * ((uint64_t)size - 2u);
    } else {
        if (avail < 2u)
            return 0;
        if (node[1] == 0u)
            return 2u;
        len = 2u + ((uint64_t)node[1] - 1u) * (mask + 2u) + mask;
    }
    /* The last (or only) target code: c, then e when needed. */
    if (len >= avail)
        return 0;
    last = node[len];
    len += 1u + (syTreeCodeHasE((uint8_t)last, confident) ? 1u : 0u);
    return len <= avail ? (uint32_t)len : 0u;
}

/* ---- Prompt-sound section ----
 *   0  4 bytes "IVL4" when the section carries a reference level (G.723.1)
 *   12 u16  reference level (with "IVL4"; 0 means 30000)
 *   34 u16  format word: high byte codec, low byte the output sample format
 *           code's rate
 *   36 u32  read, unused
 *   40 n x u32  sound offsets from the section start; n = (offset[0] - 40) / 4
 * IMA ADPCM sound k runs from offset[k] to offset[k + 1] (the last to the
 * section end), two samples a byte, high nibble first. A G.723.1 sound is a
 * u32 sample count, then frames of the codec's frame size. */
#define SY_SOUND_TAG_OFFSET 0u
#define SY_SOUND_TAG "IVL4"
#define SY_SOUND_LEVEL_OFFSET 12u
#define SY_SOUND_DEFAULT_LEVEL 30000u
#define SY_SOUND_FORMAT_OFFSET 34u
#define SY_SOUND_UNUSED_OFFSET 36u
#define SY_SOUND_TABLE_OFFSET 40u
#define SY_SOUND_CODEC_IMA 11u
#define SY_SOUND_CODEC_G7231_53 20u
#define SY_SOUND_CODEC_G7231_63 21u
#define SY_SOUND_G7231_53_FRAME_BYTES 20u
#define SY_SOUND_G7231_63_FRAME_BYTES 24u
#define SY_SOUND_G7231_FRAME_SAMPLES 240u
#define SY_SOUND_IMA_BLOCK_BYTES 40u /* decoded 80 samples at a time */

#ifdef __cplusplus
}
#endif
