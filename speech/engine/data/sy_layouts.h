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

/* Offset, from a node's first byte, of its last (or only) target code, for
 * a node of the given kind on a feature of the given size; count is a set
 * list's entry count L (unused by the other kinds). 0 when the node has no
 * target code: a leaf, a value table on a feature of size below 2, a set
 * list without entries. The node ends after that code: 1 byte, and a second
 * one when syTreeCodeHasE. 64-bit: hostile sizes and counts do not wrap. */
static inline uint64_t syTreeLastCodeOffset(uint32_t kind, uint32_t size, uint32_t count)
{
    const uint64_t mask = syTreeMaskBytes(size);
    if (kind < SY_TREE_KIND_VALUE_SET)
        return 1u + (uint64_t)kind;
    if (kind == SY_TREE_KIND_VALUE_SET)
        return 1u + mask;
    if (kind == SY_TREE_KIND_VALUE_TABLE)
        return size < 2u ? 0u : 1u + 2u * ((uint64_t)size - 2u);
    if (kind == SY_TREE_KIND_SET_LIST)
        return count == 0u ? 0u : 2u + ((uint64_t)count - 1u) * (mask + 2u) + mask;
    return 0;
}

/* Length in bytes of the node starting at node[0], with avail bytes readable
 * from there, for a model whose feature i has size sizes[i] (featureCount
 * entries) and the given confidence flag. 0 when the node does not fit in
 * avail bytes or names a feature >= featureCount. Reader and writer both lay
 * out nodes by syTreeLastCodeOffset and syTreeCodeHasE. */
static inline uint32_t syTreeNodeLength(const uint8_t *node, uint32_t avail, const uint32_t *sizes,
                                        uint32_t featureCount, int confident)
{
    uint64_t len;
    uint32_t kind, index, count;
    if (avail < 1u)
        return 0;
    kind = (uint32_t)node[0] >> SY_TREE_KIND_SHIFT;
    index = (uint32_t)node[0] & SY_TREE_INDEX_MASK;
    if (kind == SY_TREE_KIND_LEAF)
        return confident ? (avail >= 2u ? 2u : 0u) : 1u;
    if (index >= featureCount)
        return 0;
    count = 0;
    if (kind == SY_TREE_KIND_SET_LIST) {
        if (avail < 2u)
            return 0;
        count = node[1];
    }
    len = syTreeLastCodeOffset(kind, sizes[index], count);
    if (len == 0u)
        return kind == SY_TREE_KIND_SET_LIST ? 2u : 1u; /* no target code */
    /* The last (or only) target code: c, then e when needed. */
    if (len >= avail)
        return 0;
    len += 1u + (syTreeCodeHasE(node[len], confident) ? 1u : 0u);
    return len <= avail ? (uint32_t)len : 0u;
}

/* ---- Voice collections (duration, pitch, spectrum) and their trees ----
 * Collection: u16 entry count, then entries {u32 entry size (the whole
 * entry, this word included), u16 id count, that many u16 model ids, entry
 * data}. Entry data begins with two u16: a word not read here, then the
 * flags, whose bit 15 marks 4-byte leaf headers.
 *   duration: u16 leaf-area length of the second tree, u16 (not read here),
 *     byte (not read here), u16 length of the first tree, the first tree and
 *     its leaf table, u16 length of the second tree, the second tree and its
 *     leaf table;
 *   pitch: u16 mean pitch in Hz, five u16 tree lengths, five trees each
 *     followed by its leaf table;
 *   spectrum: u16 sample rate, five u16 tree lengths, five trees each
 *     followed by its leaf table.
 * Tree lengths count the tree's node bytes; a leaf table follows its tree.
 * Tree node: a byte with bit 7 set is a question (low 7 bits its id), then
 * the value byte and the u16 offset from the tree start of the "yes" node;
 * the "no" node follows. A byte with bit 7 clear is a leaf, then the u16
 * byte offset of its record in the leaf table (past the record's 4-byte
 * header when the flag is set).
 * A leaf table ends with the farthest record its tree's leaves name (the
 * next tree follows right after), so every record must be named by a leaf;
 * the duration collection's second table is as long as its given leaf area.
 * Records: phone duration 4 bytes, state duration 20, pitch 11, spectrum
 * 225. */
#define SY_VOICE_LEAF_HEADER_FLAG 0x8000u
#define SY_VOICE_LEAF_HEADER_BYTES 4u
#define SY_VOICE_STATE_TREES 5u
#define SY_VOICE_TREE_QUESTION 0x80u
#define SY_VOICE_TREE_QUESTION_MASK 0x7Fu
#define SY_VOICE_TREE_QUESTION_BYTES 4u
#define SY_VOICE_TREE_LEAF_BYTES 3u
/* Leaf records of the pitch and spectrum trees. A stream record: three s16
 * means (static, first difference, second difference), then their three u8
 * precision codes. A pitch record: the s16 voicing weight, then the log
 * pitch's stream record. A spectrum record: 25 stream records, the gain
 * first, then the 24 line-spectral frequencies. */
#define SY_VOICE_STREAM_MEANS 0u
#define SY_VOICE_STREAM_CODES 6u
#define SY_VOICE_STREAM_BYTES 9u
#define SY_VOICE_PITCH_VOICING 0u
#define SY_VOICE_PITCH_STREAM 2u
#define SY_VOICE_PITCH_BYTES 11u
#define SY_VOICE_SPECTRUM_STREAMS 25u

/* ---- Chinese break-scoring tree ----
 * 6-byte nodes, the root at offset 0: byte kind, byte feature index, then
 *   kind 0 leaf: u16 score at 2, u16 bonus at 4;
 *   kind 1 table: the u16 at node + 6 + 2 v is the next node's offset (one
 *     u16 per feature value after the node);
 *   kind 2 threshold: v > byte 4: the u16 at node + 8, else the u16 at
 *     node + 6 (both after the node).
 * Any other kind, or a next offset of 0, ends the walk without a leaf. */
#define SY_BREAK_NODE_BYTES 6u
#define SY_BREAK_KIND_LEAF 0u
#define SY_BREAK_KIND_TABLE 1u
#define SY_BREAK_KIND_THRESHOLD 2u
#define SY_BREAK_SCORE_OFFSET 2u
#define SY_BREAK_BONUS_OFFSET 4u
#define SY_BREAK_THRESHOLD_OFFSET 4u
#define SY_BREAK_TABLE_OFFSET 6u    /* first u16 of a table node's offsets */
#define SY_BREAK_GREATER_OFFSET 8u  /* a threshold node's "greater" offset */
/* The boundary's feature vector: 15 values, index = a node's feature byte.
 * Every table node holds one u16 per value of its feature's range (the
 * writer pads to it, the reader checks it): tags 0..20, word lengths 0..7,
 * tone codes 0..15, the per-syllable label byte 0..255.
 *   0 tag, 1 length, 2 tone of the last syllable, 3 label of the first
 *     syllable of the word before the boundary;
 *   4..7 the same of the word before that;
 *   8 tag, 9 length, 10 tone of the first syllable of the word after;
 *   11 tag, 12 length of the third word before; 13 tag, 14 length of the
 *     second word after. */
#define SY_BREAK_FEATURES 15u
static const uint16_t syBreakFeatureRange[SY_BREAK_FEATURES] = {21, 8, 16, 256, 21, 8, 16, 256,
                                                                21, 8, 16, 21, 8, 21, 8};

/* ---- English letter-to-sound tree set ----
 * 27 u32 offsets from the section start: the trees of "a".."z", then the
 * stress tree. Each letter tree is preceded by its (up to 16) leaf classes,
 * stored backwards: leaf 0xF0 + k gives the class k + 1 bytes before the
 * tree's start. A stress-tree leaf 0xF0 + c is followed by its score byte.
 * Other nodes: the high nibble of the first byte is the feature, the node's
 * size n follows from it (syLtsNodeSize); its last two bytes are a jump
 * offset from the tree's start, HIGH byte first; the bits before them, from
 * the first byte's low nibble on, are the set of values that continue with
 * the next node (syLtsInSet); other values jump. */
#define SY_LTS_TREES 27u
#define SY_LTS_STRESS_TREE 26u
#define SY_LTS_LEAF 0xF0u
#define SY_LTS_MAX_CLASSES 16u

/* Node size for feature f (0..14) of a letter tree or of the stress tree. */
static inline uint32_t syLtsNodeSize(int stress, uint32_t f)
{
    if (!stress)
        return f < 8u ? 6u : 10u;
    if (f == 0u)
        return 5u;
    if (f == 1u || f == 8u)
        return 3u;
    if (f >= 2u && f <= 6u)
        return 10u;
    if (f == 7u || f == 9u)
        return 4u;
    return 3u;
}

/* Whether value v is in the set of the n-byte node at node[0] (values in the
 * set continue with the next node). */
static inline int syLtsInSet(const uint8_t *node, uint32_t n, uint32_t v)
{
    const uint32_t f = v + 1u, room = 8u * (n - 3u);
    if (f < room) {
        if ((f & 4u) == 0u)
            return (node[(f >> 3) + 1u] >> ((f & 3u) + 4u)) & 1u;
        return (node[f >> 3] >> (f & 3u)) & 1u;
    }
    if (f < room + 4u)
        return (node[n - 3u] >> (f & 3u)) & 1u;
    return 0;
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

/* ---- Prompt-sound lexicon ----
 * The spelled names of a prompt-sound section's sounds; entry e names sound
 * e. Offsets from the section start, little-endian:
 *   12 u32  offset of the name text area
 *   16 u32  offset of the name offset table (u32 per entry, from the text
 *           area)
 *   20 u32  offset of the key area (u16 per entry: the name's byte length)
 *   8 (n + 2), n = 1..SY_SOUNDLEX_MAX_TOKENS: the group record of the names
 *           of n tokens: u32 offset of its token patterns (2 n bytes per
 *           entry: token type, token length), u16 index of its first entry,
 *           u16 entry count */
#define SY_SOUNDLEX_TEXT_AREA_OFFSET 12u
#define SY_SOUNDLEX_OFFSET_TABLE_OFFSET 16u
#define SY_SOUNDLEX_KEY_AREA_OFFSET 20u
#define SY_SOUNDLEX_MAX_TOKENS 40u
#define SY_SOUNDLEX_GROUP_OFFSET(n) (8u * ((n) + 2u))
#define SY_SOUNDLEX_GROUP_BYTES 8u
#define SY_SOUNDLEX_GROUP_PATTERNS 0u /* u32 */
#define SY_SOUNDLEX_GROUP_FIRST 4u    /* u16 */
#define SY_SOUNDLEX_GROUP_COUNT 6u    /* u16 */
/* The head: every group record. */
#define SY_SOUNDLEX_HEAD_BYTES (SY_SOUNDLEX_GROUP_OFFSET(SY_SOUNDLEX_MAX_TOKENS) + SY_SOUNDLEX_GROUP_BYTES)

/* ---- Voice announcement record ----
 * The text a voice says about itself (little-endian):
 *   0  8 bytes not read
 *   8  two u32 words, read and not interpreted
 *   16 the record key (syId_AnnouncementKey), stored as an identifier
 *   32 u8 language (0 Chinese, 1 English)
 *   33 u8 text length (at most SY_ANNOUNCE_MAX_BYTES)
 *   34 the text, every byte XOR SY_ANNOUNCE_SCRAMBLE */
#define SY_ANNOUNCE_WORDS_OFFSET 8u
#define SY_ANNOUNCE_KEY_OFFSET 16u
#define SY_ANNOUNCE_LANGUAGE_OFFSET 32u
#define SY_ANNOUNCE_LENGTH_OFFSET 33u
#define SY_ANNOUNCE_TEXT_OFFSET 34u
#define SY_ANNOUNCE_MAX_BYTES 30u
#define SY_ANNOUNCE_SCRAMBLE 0xAAu
#define SY_ANNOUNCE_LANGUAGE_CHINESE 0u
#define SY_ANNOUNCE_LANGUAGE_ENGLISH 1u

/* ---- Code-page tables (input decoders) ----
 * Two-byte table (GBK, Big5): 126 x 191 u16 code points, the pair (lead,
 * trail) at index (lead - 0x81) * 191 + (trail - 0x40); 0 = none.
 * GB18030 range table: u32 N, N ascending u32 range starts (four-byte
 * indexes), N u32 offsets added to the index (0: dropped; 0xFFFFFFFF: a
 * class-4 character).
 * Big5 extension: u32 N, N u32 code points, N u16 keys (lead in the low
 * byte, trail in the high byte), searched from the first. */
#define SY_CP_LEAD_FIRST 0x81u
#define SY_CP_LEAD_LAST 0xFEu
#define SY_CP_TRAIL_FIRST 0x40u
#define SY_CP_TRAIL_LAST 0xFEu
#define SY_CP_ROW_ENTRIES 191u
#define SY_CP_TWO_BYTE_ENTRIES (126u * 191u)
#define SY_CP_RANGE_DROPPED 0u
#define SY_CP_RANGE_CLASS4 0xFFFFFFFFu

/* ---- Character mapper tables ----
 *   0  u32  not read
 *   4  u32  kind: 1 direct range, 2 sorted list
 *   8  u32  first code point
 *   12 u32  range length (kind 1)
 *   16 kind 1: a GBK code per code point from the first, lead byte first;
 *      kind 2: u32 entry count n
 *   20 kind 2: n x {u16 key (code point - first), lead byte, trail byte},
 *      sorted by key. */
#define SY_MAP_KIND_OFFSET 4u
#define SY_MAP_FIRST_OFFSET 8u
#define SY_MAP_LENGTH_OFFSET 12u
#define SY_MAP_CODES_OFFSET 16u
#define SY_MAP_COUNT_OFFSET 16u
#define SY_MAP_ENTRIES_OFFSET 20u
#define SY_MAP_ENTRY_BYTES 4u
#define SY_MAP_KIND_DIRECT 1u
#define SY_MAP_KIND_SORTED 2u

/* ---- Character reading sections ----
 *   0  u32  lowest code point; 4 u32 highest code point
 *   8  u16  kind (0x1234 direct, 0x1010 keyed); 10 u16 key count (keyed)
 *   12 u16  value offset, 14 u16 list offset, both in 16-bit units from the
 *           section start
 *   16 keyed: the sorted u16 keys (code point - lowest)
 * Direct: value of c at unit (c - lowest) + value offset. Keyed: value of the
 * key at position p at unit key count + value offset + p. A value 0xFFFF: no
 * reading; bit 15 clear: the only reading, (syllable + 1) * 16 + tone; bit 15
 * set: unit (value & 0x7FFF) from the list offset starts a list, whose first
 * value has bit 15 clear and whose further values have it set. */
#define SY_READ_LOWEST_OFFSET 0u
#define SY_READ_HIGHEST_OFFSET 4u
#define SY_READ_KIND_OFFSET 8u
#define SY_READ_KEY_COUNT_OFFSET 10u
#define SY_READ_VALUES_OFFSET 12u
#define SY_READ_LISTS_OFFSET 14u
#define SY_READ_KEYS_OFFSET 16u
#define SY_READ_KIND_DIRECT 0x1234u
#define SY_READ_KIND_KEYED 0x1010u
#define SY_READ_NONE 0xFFFFu
#define SY_READ_LIST_BIT 0x8000u

/* ---- English tag cost cube: 34 x 34 x 34 bytes, (a, b, c) at
 * a * 1156 + b * 34 + c ---- */
#define SY_POS_CUBE_TAGS 34u

/* ---- Chinese tag bigrams ----
 *   0 default matrix index; 1 pair count n; 2 n x {tag, matrix index};
 *   2 + 2n  14 x 14 u16 costs, row = earlier tag's index. */
#define SY_BIGRAM_DEFAULT_OFFSET 0u
#define SY_BIGRAM_COUNT_OFFSET 1u
#define SY_BIGRAM_PAIRS_OFFSET 2u
#define SY_BIGRAM_MATRIX_SIDE 14u
#define SY_BIGRAM_MATRIX_BYTES 392u /* SIDE x SIDE u16 */
#define SY_BIGRAM_NO_COST 0xFFFFu   /* cost of a pair with an index above 13 */
#define SY_BIGRAM_BOUNDARY 0u       /* tag of the sentence edge */

/* ---- Phrase-length costs (Chinese length costs, English break section) ----
 *   0  32 bytes of head (not interpreted)
 *   32 three u32 offsets from the section start: phrase, pair, triple
 *   phrase: 14 u16, n = 1..14 at 2 (n - 1)
 *   pair: 11 x 11 u16, (a, b) at 22 (a - 1) + 2 (b - 1)
 *   triple: 11 x 11 x 11 u16, (a, b, c) at 242 (a - 1) + 22 (b - 1) + 2 (c - 1) */
#define SY_COSTS_HEAD_BYTES 32u
#define SY_COSTS_OFFSETS_OFFSET 32u
#define SY_COSTS_PHRASE_COUNT 14u
#define SY_COSTS_SIDE 11u
#define SY_COSTS_OFFSETS_BYTES 12u  /* the three offsets: a section holds at least 44 bytes */
#define SY_COSTS_PHRASE_BYTES 28u
#define SY_COSTS_PAIR_BYTES 242u
#define SY_COSTS_TRIPLE_BYTES 2662u
#define SY_COSTS_OUT_OF_RANGE 65535000u /* cost of a length outside its table */

/* ---- Normalisation rule pack ----
 *   0 u16 (not read), 2 two bytes (not read), 4 u8 root count; roots from 5,
 *   one after the other. Record: selector (high nibble token index + 1, low
 *   nibble test), flags (high nibble operator; bit 3 children, bit 2 datum,
 *   bit 1 terminal), a reserved byte; with children u8 count + u16 offset of
 *   the first (children consecutive); with a datum u16 (a string's offset or
 *   a number); terminal: u8 priority + u16 action program offset. Strings and
 *   programs: a length byte, then the bytes. Offsets from the section start. */
#define SY_RULES_ROOT_COUNT_OFFSET 4u
#define SY_RULES_ROOTS_OFFSET 5u
#define SY_RULES_FLAG_CHILDREN 0x08u
#define SY_RULES_FLAG_DATUM 0x04u
#define SY_RULES_FLAG_TERMINAL 0x02u
#define SY_RULES_RECORD_BYTES 3u
#define SY_RULES_CHILDREN_BYTES 3u
#define SY_RULES_DATUM_BYTES 2u
#define SY_RULES_TERMINAL_BYTES 3u
#define SY_RULES_MAX_TEST 14u

/* ---- Rhythm rules ----
 *   0 u16 (not read), 2 u16 root count; u32 nodes from 4, roots first.
 *   Node: bits 0..7 tag letter, 8..14 child count, 16..30 offset of its block
 *   from the section start, bit 31 a score word leads the block. Block: the
 *   score word (bits 0..15 threshold, 16..23 tag code, 24..27 first word,
 *   28..31 word count) when bit 31, then the children. */
#define SY_RHYTHM_COUNT_OFFSET 2u
#define SY_RHYTHM_ROOTS_OFFSET 4u
#define SY_RHYTHM_CHILD_COUNT_SHIFT 8u
#define SY_RHYTHM_MAX_CHILDREN 0x7Fu
#define SY_RHYTHM_OFFSET_SHIFT 16u
#define SY_RHYTHM_MAX_OFFSET 0x7FFFu
#define SY_RHYTHM_SCORE_BIT 0x80000000u

/* ---- Polyphone rules ----
 *   0 u8 one-character key count, 1 u16 key list, 3 u16 block offsets,
 *   5 u8 two-character key count, 6 u16 key list, 8 u16 block offsets,
 *   10 u8 vote class count, 11 u16 vote class list; 13 bytes in all.
 *   Keys: 2 or 4 GBK bytes in text order, ascending. Block offsets: count + 1
 *   u16, block i from offset i to offset i + 1. Block: u8 candidate counts
 *   (low nibble first character, high nibble second), the u16 candidate
 *   codes, then rules: u8 length of what follows, conditions (kind, window
 *   start, signed window length, operand), the end mark, then u16 weight,
 *   u8 vote index, u8 candidates (low nibble first character, high second).
 *   Operands: kinds 2/3 u8 count + letters; 4/5 u8 byte total + (u8 length,
 *   bytes) per word; 6/7 u8 byte length + two-byte characters. */
/*   Kinds 0 and 1 carry no operand. All u16 fields are little-endian except
 *   keys and operand characters, which are GBK bytes in text order (lead
 *   byte first) and are compared as bytes.
 *
 *   Windows. The run's words are numbered 0..W-1 (a Latin slot is a word of
 *   one slot); w is the word being decided. Each condition has an anchor a:
 *   start < 50: a = w + start; start >= 50: a = the previous condition's
 *   anchor in the same rule + (start - 50), where the first condition of
 *   every rule starts from w. Length len > 0: words [a, a + len); len < 0:
 *   words [a + len, a), the anchor itself excluded (start 0, length -1 is
 *   the word before); len 0: no word. The window is cut to [0, W).
 *   Examples: before (0,-1), two before (0,-2), the word itself (0,1), after
 *   (1,1), two after (1,2).
 *   Tests: 0 the window holds a word, 1 it holds none, 2/3 some/no word of
 *   it has a part-of-speech letter of the list, 4/5 some/no word's bytes
 *   equal a listed word, 6/7 some/no word has a listed character. An empty
 *   window passes only test 1. */
#define SY_POLY_HEADER_BYTES 13u
#define SY_POLY_ONE_COUNT_OFFSET 0u
#define SY_POLY_ONE_KEYS_OFFSET 1u
#define SY_POLY_ONE_BLOCKS_OFFSET 3u
#define SY_POLY_TWO_COUNT_OFFSET 5u
#define SY_POLY_TWO_KEYS_OFFSET 6u
#define SY_POLY_TWO_BLOCKS_OFFSET 8u
#define SY_POLY_VOTE_COUNT_OFFSET 10u
#define SY_POLY_VOTES_OFFSET 11u
#define SY_POLY_COND_END 9u
#define SY_POLY_CHAIN_START 50u    /* window start from here on: chained */
#define SY_POLY_TAIL_BYTES 4u      /* u16 weight, vote index, candidates */
#define SY_POLY_MAX_CANDIDATES 6u
#define SY_POLY_MAX_VOTES 16u
#define SY_POLY_TEST_ANY 0u
#define SY_POLY_TEST_EMPTY 1u
#define SY_POLY_TEST_POS 2u
#define SY_POLY_TEST_NO_POS 3u
#define SY_POLY_TEST_WORD 4u
#define SY_POLY_TEST_NO_WORD 5u
#define SY_POLY_TEST_CHAR 6u
#define SY_POLY_TEST_NO_CHAR 7u

/* ---- Rhythm merge rules ----
 *   nine u16: (not read), then offset and count of the pair, triple,
 *   four-singles and pattern rule lists. Rule: u8 length L, then L bytes:
 *   u16 score, shape mask, target (low nibble merge kind, high nibble left
 *   unit), rhythm code, part-of-speech byte, conditions (pattern rules: no
 *   target byte). */
#define SY_MERGE_HEADER_BYTES 18u
#define SY_MERGE_LISTS 4u
/* Rule heads: pair, triple and four-singles rules 6 bytes (score, shape,
 * target, rhythm, part of speech), pattern rules 5 (no target). */
#define SY_MERGE_PAIR_HEAD 6u
#define SY_MERGE_PATTERN_HEAD 5u
#define SY_MERGE_SCORE_OFFSET 0u
#define SY_MERGE_SHAPE_OFFSET 2u
#define SY_MERGE_TARGET_OFFSET 3u
#define SY_MERGE_KIND_MASK 0x0Fu
#define SY_MERGE_LEFT_SHIFT 4u
/* Part-of-speech byte: 1..20 the new code, 0 keep the left unit's code,
 * 0xFF take the right unit's code. */
#define SY_MERGE_POS_KEEP 0u
#define SY_MERGE_POS_RIGHT 0xFFu
#define SY_MERGE_POS_MAX 20u
/* Conditions fill the rest of a rule, each:
 *   byte 0: bits 0..2 window unit k (1..7), bits 3..7 m;
 *   byte 1: bits 0..3 attribute, bits 4..7 operator.
 *   String attributes: m 1..31 -> the operand is the next m bytes; m 0 ->
 *   a u8 operand length n (1..255) then n bytes. Operators 0..7 but 6.
 *   Integer attributes: m 1..31 -> the operand is m - 1, nothing follows;
 *   m 0 -> a u16 operand follows. Operators 0..4. */
#define SY_MERGE_COND_UNIT_MASK 0x07u
#define SY_MERGE_COND_M_SHIFT 3u
#define SY_MERGE_COND_M_MAX 31u
#define SY_MERGE_COND_ATTR_MASK 0x0Fu
#define SY_MERGE_COND_OP_SHIFT 4u
#define SY_MERGE_COND_UNITS 7u
#define SY_MERGE_COND_HEAD 2u
#define SY_MERGE_COND_TEXT_MAX 255u
#define SY_MERGE_COND_STR_OP_MAX 7u
#define SY_MERGE_COND_INT_OP_MAX 4u
/* Attributes of a window unit: integers 0 and 6..9, strings 1..5. */
#define SY_MERGE_ATTR_PLACE 0u
#define SY_MERGE_ATTR_CHARS 1u
#define SY_MERGE_ATTR_FIRST_CHAR 2u
#define SY_MERGE_ATTR_LAST_CHAR 3u
#define SY_MERGE_ATTR_POS 4u
#define SY_MERGE_ATTR_LEX_POS 5u
#define SY_MERGE_ATTR_FLAGS 6u
#define SY_MERGE_ATTR_LEX_PAIR 7u
#define SY_MERGE_ATTR_LENGTH 8u
#define SY_MERGE_ATTR_TONELESS_LEN 9u
#define SY_MERGE_ATTRS 10u
#define SY_MERGE_ATTR_IS_STRING(a) ((a) >= SY_MERGE_ATTR_CHARS && (a) <= SY_MERGE_ATTR_LEX_POS)

/* ---- Rule-condition operators (a condition's operator number) ----
 * String operators, A the tested unit's bytes, B the rule's operand:
 *   0 B contains A, 1 A contains B, 2 B does not contain A, 3 A does not
 *   contain B, 4 A equals B, 5 A differs from B, 6 no operator (never
 *   holds), 7 A contains one of B's pieces separated by '`'.
 * Integer operators, a the tested value, b the rule's operand:
 *   0 a < b, 1 every bit of b set in a, 2 a > b, 3 no bit in common,
 *   4 a = b. Other numbers never hold. */
#define SY_COND_STR_B_HAS_A 0u
#define SY_COND_STR_A_HAS_B 1u
#define SY_COND_STR_B_LACKS_A 2u
#define SY_COND_STR_A_LACKS_B 3u
#define SY_COND_STR_EQUAL 4u
#define SY_COND_STR_DIFFER 5u
#define SY_COND_STR_NONE 6u
#define SY_COND_STR_A_HAS_PIECE 7u
#define SY_COND_STR_PIECE_MARK '`'
#define SY_COND_INT_LESS 0u
#define SY_COND_INT_ALL_BITS 1u
#define SY_COND_INT_GREATER 2u
#define SY_COND_INT_NO_BIT 3u
#define SY_COND_INT_EQUAL 4u

/* ---- User-mode dictionary ----
 *   0/4/8/12/16 u32 offsets: syllable texts, blocks, keys, node offsets,
 *   trie. Syllable texts: u16 count, {u16 id, NUL-terminated text}. Blocks:
 *   u32 N, N x {u16 word class, u32 key count}. Keys: u16 first characters
 *   (lead byte low), ascending per block. Node offsets: u32 per key, from the
 *   trie start. Node: u8 n, n u16 characters, u32 child, u32 sibling (from
 *   the trie start, 0xFFFFFFFF none), u8 flags (bit 0 a word ends); a word's
 *   data: reading bitmap (byte 0 bits 1..6, further bytes bits 0..6, bit 7
 *   another byte follows), u16 syllable id + u16 tone per set bit, sub-word
 *   lengths - 1 as 2-bit codes, four a byte from the low bits. */
#define SY_UDICT_HEADER_BYTES 20u
#define SY_UDICT_NONE 0xFFFFFFFFu
#define SY_UDICT_NODE_BYTES 10u /* n, child, sibling, flags: a node without characters or word data */
#define SY_UDICT_FLAG_WORD 0x01u
#define SY_UDICT_MAP_MORE 0x80u
#define SY_UDICT_MAP_FIRST_CHARS 6u
#define SY_UDICT_MAP_CHARS 7u

/* ---- English lexicon ----
 * Index: u32 N, N u32 trie words (word at 4 + 4 (node + letter - 96), the
 * node's own entry at 4 + 4 node; the walk starts at node 1), then 16-bit
 * entry blocks. Trie word: -1 nothing; positive: node * 32; other negative:
 * bits 11..30 the position (16-bit words after the table) of an entry block,
 * whose first word is its size in words including itself. Entry: first word
 * (letter count bits 10..13, bit 14 context list, letters in 5..9 and 0..4 as
 * letter - 97), three letters a word (10..14, 5..9, 0..4), the context list,
 * word 0 (stress 0..5, syllables - 1 6..9, phones - 1 10..13, bit 14 not
 * stored), word 1 (class bits 7..14, stream or extended syllables 0..6), the
 * phone stream (codes - 1, 6 bits, high first, 15 bits a further word).
 * Inside a block a word with bit 15 set is a separator and skipped.
 * Entry section: u16 count, exceptions {u16 letters << 8 | data words,
 * letters two a word high first, data (syllables - 1 in 6..10, phones - 1
 * in 11..14)}.
 *
 * Sorted region: the word right after a block (at its position + size),
 * when it lies inside the section and has bit 15 set, is a region header:
 * bits 0..14 the group count G (0: no region). Then the region's size in
 * 16-bit words counted from the header (two words, low first), G group
 * offsets (two words each, low first, from the header to the group's first
 * entry), then the entries, sorted by their letters, cut into groups of up
 * to 16 entries; separators may stand between entries but never before a
 * group's first entry. A search bisects the groups on their first entries'
 * letters, then scans the one group. A letter path with more continuations
 * than a plain block takes gets an empty block (size 1) with a region.
 *
 * The reader's references to regular entries count 16-bit words from the
 * section start in 20 bits: entries may lie up to 2 MB into the section. */
#define SY_ENLEX_NODE_WORD_SHIFT 5u
#define SY_ENLEX_POSITION_SHIFT 11u
#define SY_ENLEX_MAX_POSITION 0xFFFFFu
#define SY_ENLEX_LETTER_BASE 96u
#define SY_ENLEX_MAX_BLOCK_LETTERS 15u
#define SY_ENLEX_CONTEXT_BIT 0x4000u
#define SY_ENLEX_NOT_STORED_BIT 0x4000u
#define SY_ENLEX_SYLLABLES_EXTENDED 15u
#define SY_ENLEX_EXC_SYLLABLES_EXTENDED 31u
#define SY_ENLEX_MAX_PHONES 16u
#define SY_ENLEX_PHONE_BITS 6u
#define SY_ENLEX_STREAM_BITS 15u
#define SY_ENLEX_FIRST_STREAM_BITS 7u
#define SY_ENLEX_WORD_NUMBER_BITS 19u
#define SY_ENLEX_MAX_DATA_OFFSET 0x7FFFFu
#define SY_ENLEX_MAX_LIST_WORDS 0x3FFu
#define SY_ENLEX_SEPARATOR 0x8000u
#define SY_ENLEX_REGION_BIT 0x8000u
#define SY_ENLEX_MAX_GROUPS 0x7FFFu
#define SY_ENLEX_GROUP_ENTRIES 16u
#define SY_ENLEX_REGION_HEAD_WORDS 3u
#define SY_ENLEX_MAX_ENTRY_WORD 0xFFFFFu

/* ---- English-word dictionary (Latin words in Chinese text) ----
 * The English lexicon's count, trie and blocks; an entry's first word has
 * bit 15 set, then its letters, a word of unit count - 1 (11..14), class
 * (6..10; 31: in the next word's low 7 bits, whose bits 7..14 start the
 * stream) and the stressed syllables (3..5, 0..2), then 6-bit unit codes
 * (unit - 81, 47 none), 15 bits a word. */
#define SY_ENWORD_ENTRY_BIT 0x8000u
#define SY_ENWORD_CLASS_EXTENDED 31u
#define SY_ENWORD_FIRST_STREAM_BITS 8u
#define SY_ENWORD_UNIT_BASE 81u
#define SY_ENWORD_NO_UNIT 47u

/* ---- Chinese lexicon ----
 *   0 u32 part-of-speech string table offset, 4 u32 tag-letter string table
 *   offset (each: u16 offsets of its strings from the table start, then the
 *   NUL-terminated strings); 8 the character index, u32 per character at
 *   (second - 0xA1) * 72 + (first - 0xB0), 6,768 + (first - 0xB0) for the
 *   extra characters (second byte 0xFF, first 0xB0..0xE6). Index word: the
 *   section offset of the character's block, or bit 31 with no entry.
 *   Block: flags (cost byte, part-of-speech field 8..11, readings 12..14,
 *   alone reading 15), [extended part of speech: u16 index - 15, then
 *   (n - 1) rounded down to even bytes for a string of n >= 3 codes], tag
 *   word (tag index low byte, c 8..13, list-size form 14..15), tag scores,
 *   list-size words, readings, then the 2-, 3- and 4-character word lists.
 *   Tag scores: two a word, the first halved in bits 0..6, the next in
 *   7..14. Entry: header (bit 15; 14 flagged; 13 reading numbers;
 *   part-of-speech field 8..11; cost byte, for 3 and 4 characters cost / 4
 *   in 0..5 and the rhythm class in 6..7), the remaining characters (first
 *   byte high), [extended part of speech], a data word (2 characters:
 *   reading numbers 8..10 and 11..13, tag index low byte; 3 and 4: reading
 *   numbers 3 bits each from bit 0, then a tag word: index 0..6, first
 *   score 7..14), then the remaining tag scores. References: offset / 2
 *   with the word length in bits 24..27. */
#define SY_CNLEX_INDEX_OFFSET 8u
/* The part-of-speech strings' letters by code: code k (1..20) is letter
 * k - 1; code 6 ("n") stands for every letter not listed. */
#define SY_CN_POS_CODES 20u
#define SY_CN_POS_LETTERS "acdfmn|pqstuvhkorRy}"
#define SY_CNLEX_ROW 72u
#define SY_CNLEX_GB_CHARS 6768u
#define SY_CNLEX_EXTRA_CHARS 55u
#define SY_CNLEX_FIRST_LOW 0xB0u
#define SY_CNLEX_FIRST_HIGH 0xF7u
#define SY_CNLEX_SECOND_LOW 0xA1u
#define SY_CNLEX_EXTRA_SECOND 0xFFu
#define SY_CNLEX_NO_ENTRY 0x80000000u
#define SY_CNLEX_POS_EXTENDED 0xFu
#define SY_CNLEX_MAX_READINGS 7u
#define SY_CNLEX_ENTRY_BIT 0x8000u
#define SY_CNLEX_FLAGGED_BIT 0x4000u
#define SY_CNLEX_READINGS_BIT 0x2000u

#ifdef __cplusplus
}
#endif
