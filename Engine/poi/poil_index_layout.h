/*
 * Byte layout of the POI index files, chn/poiidxchn.dat and eng/poiidxeng.dat
 * of an area's data directory: the one place for their numbers. The POI data
 * library's index reader (poil_db_index.cpp), the writer (tools/poibuild),
 * the tests and the fuzz target include it.
 *
 * A file is little-endian, begins with the data files' 112-byte head (bytes
 * 4..35 the version text) and indexes the names of several cities:
 *
 *     112  i32 K  number of pairs (at most 500)
 *     116  K pairs: i32 city data code, i32 offset of the city's index head
 *          (0 or less: the city has no index)
 *     at each head offset, 12 bytes: u16 A, u16 B, i32 offset 1, i32 offset 2
 *
 * An index entry (8 bytes: i32 count, i32 offset) names one posting list:
 * count 32-bit posting entries at offset, sorted by POI index and, within a
 * POI, by position. A character or word key's list is followed at once by its
 * next-character list, one value per posting entry (first-letter keys have
 * none). Entries of keys that occur nowhere are {0, 0}.
 *
 * Chinese (poiidxchn.dat, both index formats alike; A and B written 0):
 *     offset 1: character table, the entry of dictionary character c (1-based)
 *               at offset 1 + 8 (c - 1)
 *     offset 2: first-letter table: 26 blocks of 216 bytes for the letters
 *               A..Z, each the entry of the letter alone followed by the 26
 *               entries of the two-letter prefixes A..Z; then 10 entries for
 *               the digits 0..9 at 26 x 216 = 5616. The 26 prefix lists of one
 *               letter lie back to back, so the block's second entry starts
 *               the letter's combined list (a prefix entry keeps its
 *               offset when its list is empty).
 *
 * English, new format (poiidxeng.dat):
 *     N = A + 65536 B word-index areas (index words, each a list of English
 *     dictionary indexes), numbered 0..N-1, stored in the order of the
 *     character code of their text's first character (lower-cased).
 *     offset 1: u8 E (at most 129) first-letter offsets, E x i32: offset k is
 *               offset 0 plus the number of areas whose first character code
 *               is at most k, so the areas of code c run from
 *               offset[c-1] - offset[0] to offset[c] - offset[0];
 *               then N count bytes (i8, 0..127 indexes of each area), then up
 *               to offset 2 the areas' u16 index lists, area after area
 *     offset 2: the entry of area w at offset 2 + 8 w
 * English, old format (poiidxeng.dat):
 *     offset 1: A u16 word numbers (English dictionary indexes), then the
 *               entry of list position w at offset 1 + 2 A + 8 w
 *     offset 2: not used (written 0)
 *
 * Posting entries (32 bits):
 *     Chinese character key: POI index bits 0-23, bit 24 gap flag (0 in the
 *         file), bits 25-31 character position of the key in the name
 *     first-letter key: POI index bits 0-20, bits 21-25 the letter after the
 *         key in the name's first-letter string (1-26 = A-Z, 0 none),
 *         bits 26-31 position of the key's first letter in that string
 *     English word key: POI index bits 0-21, bits 22-23 0 in the file (the
 *         search's exact and matched marks), bit 24 0, bits 25-31 character
 *         position of the word in the name
 * Next-character lists: Chinese u16 character index of the following
 * character (0 at the end of the name); English new format i32 area number of
 * the following word (-1 at the end); English old format u16 dictionary index
 * of the following word (0 at the end).
 */
#ifndef NAVI_ENGINE_POIL_INDEX_LAYOUT_H
#define NAVI_ENGINE_POIL_INDEX_LAYOUT_H

/* Folders under an area's data directory and file names. */
#define POILIDX_CHN_FOLDER "chn/"
#define POILIDX_CHN_FILE_NAME "poiidxchn.dat"
#define POILIDX_ENG_FOLDER "eng/"
#define POILIDX_ENG_FILE_NAME "poiidxeng.dat"

/* The data files' common head and its version text. */
#define POILIDX_HEAD_BYTES 112
#define POILIDX_VERSION_AT 4
#define POILIDX_VERSION_BYTES 32

/* The city pairs. */
#define POILIDX_PAIR_COUNT_AT 112
#define POILIDX_PAIRS_AT 116
#define POILIDX_PAIR_BYTES 8
#define POILIDX_PAIR_CODE_AT 0
#define POILIDX_PAIR_HEAD_AT 4
#define POILIDX_MAX_PAIRS 500

/* A city's index head (tagPOILIDXHEAD). */
#define POILIDX_CITY_HEAD_BYTES 12
#define POILIDX_HEAD_A_AT 0
#define POILIDX_HEAD_B_AT 2
#define POILIDX_HEAD_OFFSET1_AT 4
#define POILIDX_HEAD_OFFSET2_AT 8
/* N = A + POILIDX_HEAD_B_UNIT x B */
#define POILIDX_HEAD_B_UNIT 65536

/* An index entry. */
#define POILIDX_ENTRY_BYTES 8
#define POILIDX_ENTRY_COUNT_AT 0
#define POILIDX_ENTRY_OFFSET_AT 4

/* The Chinese first-letter table at offset 2. */
#define POILIDX_LETTERS 26
#define POILIDX_LETTER_BLOCK_ENTRIES (1 + POILIDX_LETTERS)
#define POILIDX_LETTER_BLOCK_BYTES (POILIDX_LETTER_BLOCK_ENTRIES * POILIDX_ENTRY_BYTES) /* 216 */
#define POILIDX_DIGITS 10
#define POILIDX_DIGITS_AT (POILIDX_LETTERS * POILIDX_LETTER_BLOCK_BYTES) /* 5616 */
#define POILIDX_SPELL_TABLE_BYTES (POILIDX_DIGITS_AT + POILIDX_DIGITS * POILIDX_ENTRY_BYTES)

/* The new-format English word-index block. */
#define POILIDX_ENG_MAX_FIRST_LETTERS 129 /* character codes 0..128 */
#define POILIDX_ENG_AREA_MAX_WORDS 127    /* indexes of one area (a signed count byte) */
#define POILIDX_ENG_AREA_TEXT_UNITS 64    /* an area's text as matched */
#define POILIDX_ENG_WORD_BYTES 2          /* a u16 index in the lists */

/* A city without an index is searched by scanning names; one this large is
 * reported apart (the scan is too slow for it). */
#define POILIDX_LARGE_CITY_POIS 150000

/* Posting entries. */
#define POILIDX_CHN_POI_MASK 0x00FFFFFFu /* bits 0-23 */
#define POILIDX_CHN_GAP_BIT 24
#define POILIDX_CHN_POS_SHIFT 25
#define POILIDX_CHN_POS_MAX 127
#define POILIDX_PY_POI_MASK 0x001FFFFFu /* bits 0-20 */
#define POILIDX_PY_LETTER_SHIFT 21
#define POILIDX_PY_LETTER_MASK 0x1Fu
#define POILIDX_PY_POS_SHIFT 26
#define POILIDX_PY_POS_MAX 63
#define POILIDX_ENG_POI_MASK 0x003FFFFFu /* bits 0-21 */
#define POILIDX_ENG_EXACT_BIT 22
#define POILIDX_ENG_MATCHED_BIT 23
#define POILIDX_ENG_POS_SHIFT 25
#define POILIDX_ENG_POS_MAX 127

/* Next-character lists: bytes per posting entry. */
#define POILIDX_NEXT_CHN_BYTES 2
#define POILIDX_NEXT_ENG_BYTES 4
#define POILIDX_NEXT_OLD_BYTES 2
#define POILIDX_POSTING_BYTES 4

#endif
