/*
 * Layout of the POI data's shared files under the data root's "overall"
 * folder: the statistics file (poistat.dat), the admin-area / category /
 * brand / category-map file (poiacb.dat), its texts per language
 * (poiacbchn.dat, poiacbeng.dat), the user dictionary (userdicchn.dat) and
 * the global mesh index (poiidx.dat). The library's reader
 * (poil_db_shared.cpp), the writer (tools/poibuild/poibuild_shared.cpp), the
 * tests and the fuzz target take every offset, size and limit from here.
 *
 * All numbers are little-endian. Every file begins with the 112-byte head of
 * the POI data files: byte 0 the data kind (read from poistat.dat only),
 * bytes 4..35 the version text "a.b.c.d" (8-bit, zero-padded).
 */
#ifndef NAVI_ENGINE_POIL_SHARED_LAYOUT_H
#define NAVI_ENGINE_POIL_SHARED_LAYOUT_H

/* ---- The common head ---------------------------------------------------- */
#define POILSH_HEAD_BYTES 112
#define POILSH_HEAD_KIND_AT 0
#define POILSH_HEAD_VERSION_AT 4
#define POILSH_VERSION_BYTES 32

/* ---- Folders and names (root + "overall/" + folder + "/" + name) -------- */
#define POILSH_OVERALL "overall"
#define POILSH_FOLDER_POI "poi"
#define POILSH_FOLDER_CHN "chn"
#define POILSH_FOLDER_ENG "eng"
#define POILSH_FILE_STAT "poistat.dat"
#define POILSH_FILE_ACB "poiacb.dat"
#define POILSH_FILE_ACB_CHN "poiacbchn.dat"
#define POILSH_FILE_ACB_ENG "poiacbeng.dat"
#define POILSH_FILE_USERDIC "userdicchn.dat"
#define POILSH_FILE_MESHIDX "poiidx.dat"
/* The per-area text files whose head carries an area's version text. */
#define POILSH_FILE_AREA_TEXT_CHN "poichn.dat"
#define POILSH_FILE_AREA_TEXT_ENG "poieng.dat"

/* ---- poistat.dat ---------------------------------------------------------
 * 112: int32 not used; 116: int32 offset S of the statistics block. At S:
 *   int32 L (language blocks, 1..5), L x 28 bytes skipped,
 *   count block (10 int32), L x 24 bytes not read,
 *   maxima block (28 int32),
 *   per-language maxima: L x 12 int32 (new index format) or L x 8 (old),
 *   72 bytes skipped, second maxima block (18 int32),
 *   per-language extra maxima: L x 6 int32. */
#define POILSH_STAT_UNUSED_AT 112
#define POILSH_STAT_BLOCK_AT 116
#define POILSH_STAT_MAX_LANGUAGES 5
#define POILSH_STAT_LANG_SKIP_BYTES 28
#define POILSH_STAT_COUNTS 10
#define POILSH_STAT_COUNT_CATEGORIES 6
#define POILSH_STAT_COUNT_CATMAP 7
#define POILSH_STAT_COUNT_ADAREAS 8
#define POILSH_STAT_COUNT_BRANDS 9
#define POILSH_STAT_LANG_UNREAD_BYTES 24
#define POILSH_STAT_MAXIMA 28
#define POILSH_STAT_LANG_MAXIMA_NEW 12
#define POILSH_STAT_LANG_MAXIMA_OLD 8
#define POILSH_STAT_SECOND_SKIP_BYTES 72
#define POILSH_STAT_SECOND_MAXIMA 18
#define POILSH_STAT_LANG_EXTRA 6
/* Per-language blocks: language 0 (and 2) the Chinese block, 1 the English. */
#define POILSH_STAT_BLOCK_CHINESE 0
#define POILSH_STAT_BLOCK_ENGLISH 1

/* The data's index format by its version numbers a.b.c.d: the old format
 * for (23, 6) d <= 22, (24, 2) d <= 15, (26, 1) d <= 1 and (27, 1) d <= 1;
 * every other version (major 25, any major outside 23..27) the new one. */
static inline int poilsh_IsOldIndexFormat(int a, int b, int c, int d)
{
    (void)c;
    return (a == 23 && b == 6 && d <= 22) || (a == 24 && b == 2 && d <= 15) || (a == 26 && b == 1 && d <= 1) ||
           (a == 27 && b == 1 && d <= 1);
}

/* ---- poiacb.dat ----------------------------------------------------------
 * Section offsets after the head. Admin areas: int8 T (provinces), then one
 * 132-byte record per admin area (count block [8]) in tree order.
 * Categories: int32 top-level count, then one 12-byte record per category.
 * Brands: int32 N, N 8-byte records. Category map: int32 P, P pairs of
 * two int32. */
#define POILSH_ACB_CATEGORY_AT 116
#define POILSH_ACB_ADAREA_AT 120
#define POILSH_ACB_BRAND_AT 124
#define POILSH_ACB_CATMAP_AT 128

/* Admin-area record. */
#define POILSH_AREA_BYTES 132
#define POILSH_AREA_LEVEL_AT 0
#define POILSH_AREA_CHILDREN_AT 1
#define POILSH_AREA_NAMELEN_AT 2
#define POILSH_AREA_MARKER_AT 3
#define POILSH_AREA_CODES_AT 4        /* int32[8] */
#define POILSH_AREA_CODES 8
#define POILSH_AREA_DIRS_AT 36        /* 8 x 9 bytes */
#define POILSH_AREA_DIR_BYTES 9
#define POILSH_AREA_FIRSTCHILD_AT 108
#define POILSH_AREA_E5_AT 112
#define POILSH_AREA_E6_AT 116
#define POILSH_AREA_E1_AT 120
#define POILSH_AREA_E3_AT 124
#define POILSH_AREA_E4_AT 128

/* Category record. */
#define POILSH_CATEGORY_BYTES 12
#define POILSH_CATEGORY_CODE_AT 0
#define POILSH_CATEGORY_CHILDREN_AT 6 /* int16 */
#define POILSH_CATEGORY_FIRSTCHILD_AT 8

/* Brand record: two int32 values. Category-map pair: two int32. */
#define POILSH_BRAND_BYTES 8
#define POILSH_CATMAP_PAIR_BYTES 8

/* ---- poiacbchn.dat / poiacbeng.dat ---------------------------------------
 * Category texts at the offset at 116: int32 not read, then per category
 * uint8 B and B bytes. Admin-area texts at the offset at 120: one byte not
 * read, then per area uint8 B and B bytes. Brand texts at the offset at 124:
 * int32 K (entries), then per brand uint8 B and B bytes. A text is a list of
 * 16-bit dictionary indexes of at most 64 bytes. */
#define POILSH_TEXT_CATEGORY_AT 116
#define POILSH_TEXT_ADAREA_AT 120
#define POILSH_TEXT_BRAND_AT 124
#define POILSH_TEXT_CATEGORY_LEAD_BYTES 4
#define POILSH_TEXT_ADAREA_LEAD_BYTES 1
#define POILSH_NAME_MAX_BYTES 64

/* ---- userdicchn.dat ------------------------------------------------------
 * 112: int16 S (symbol entries), 114: int16 Y (synonym groups), 8 bytes not
 * read; from 120: S entries of uint8 n and n 16-bit characters (n <= 5), then
 * Y groups of uint8 w (w <= 5), int32 value and w words of uint8 n and n
 * 16-bit characters (n <= 9). */
#define POILSH_USERDIC_SYMBOLS_AT 112
#define POILSH_USERDIC_SYNONYMS_AT 114
#define POILSH_USERDIC_ENTRIES_AT 120
#define POILSH_SYMBOL_MAX_CHARS 5
#define POILSH_SYNONYM_MAX_WORDS 5
#define POILSH_SYNONYM_MAX_CHARS 9

/* ---- poiidx.dat ----------------------------------------------------------
 * int32 at 136 + 4 m: the start of mesh block m; the start of block m + 1 is
 * its end. A block holds at most 192 bytes. */
#define POILSH_MESHIDX_TABLE_AT 136
#define POILSH_MESH_BLOCK_MAX 192

#endif
