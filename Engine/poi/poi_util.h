/*
 * Small routines shared by the POI kernel's searches: selection sorts and
 * insertion points over their candidate arrays, a counting hash of index
 * hits, a box test, the admin-code normalisation applied at every kernel
 * entry, the last clean-up of result records, and the index-format test of
 * the data version.
 *
 * The search kinds and the incremental search call them on the caller's
 * thread; they keep no state. The clean-up reads the kernel's language
 * (poi_se_GetParam) and the data library's admin codes (dbl_poil_*).
 */
#ifndef NAVI_ENGINE_POI_UTIL_H
#define NAVI_ENGINE_POI_UTIL_H

#include "Engine/data/dbl_types.h"
#include "Engine/frame/api/gtypes.h"
#include "Engine/poi/poi_services.h"

GEXTERN_C_BEGIN

/* A candidate of a search (20 bytes): its match value, the 64-bit highlight
 * mask as low and high word (bit i = character i of the matched text), the
 * record's index in its data, and an extra value (the text's offset, a road
 * number, or the distance the distance sorts order by). */
typedef struct tagPOICANDIDATE {
    int32_t lMatchValue;
    uint32_t ulMaskLow;
    uint32_t ulMaskHigh;
    int32_t lIndex;
    int32_t lDistance;
} tagPOICANDIDATE;

/* A character of a next-character set and how often it follows. */
typedef tagVMNEXTCHAR tagPOICHARINFO;

/* An entry of the hit table (12 bytes): its key pair, its
 * count (0: the entry is free) and the index of the next entry of its bucket
 * (0: the end). */
typedef struct tagPOIIDXINFO {
    uint32_t ulKeyA;
    uint32_t ulKeyB;
    int16_t sCount;
    uint16_t usNext;
} tagPOIIDXINFO;

/* The hit table: bucket heads 0..255, overflow entries from 256 on, 5,000
 * entries in all (the searches' 60,000-byte buffer). */
#define POI_IDXINFO_BUCKETS 256
#define POI_IDXINFO_ENTRIES 5000

/* The selection sorts over the inclusive range [first, last]: for each
 * position i from first, the best entry of [i, last] (the first of equally
 * good ones) is swapped with entry i. They are not stable. Nothing happens
 * for a null array or last <= first. */
void poi_util_SortDown_MatchVal(tagPOICANDIDATE *entries, int32_t first, int32_t last);      /* value, high first */
void poi_util_SortUp_SearchMatchVal(tagPOICANDIDATE *entries, int32_t first, int32_t last);  /* value, low first */
void poi_util_SortUp_SearchDistacne(tagPOICANDIDATE *entries, int32_t first, int32_t last);  /* distance, near first */
void poi_util_SortUp_SearchIndex(tagPOICANDIDATE *entries, int32_t first, int32_t last);     /* record index, low first */
void poi_util_SortUp_SearchIndex2(int32_t *values, int32_t first, int32_t last);             /* ascending */
void poi_util_SortDown_CharInfo(tagPOICHARINFO *entries, int32_t first, int32_t last);       /* count, high first */
/* Count, high first; when the range holds more than 200 entries only
 * positions first .. first + 199 are filled (the best 200, in order). */
void poi_util_SortDown_IdxInfo(tagPOIIDXINFO *entries, int32_t first, int32_t last);

/* Insertion points in a range sorted by value (high first), respectively by
 * distance (near first): -1 when last < first or the new value would go
 * after the last entry (its value >= value; value >= its distance); else the
 * first index whose value is below value (whose distance is above value). */
int32_t poi_util_GetInsIdx_DownMatchVal(const tagPOICANDIDATE *entries, int32_t first, int32_t last, int32_t value);
int32_t poi_util_GetInsIdx_UpDistacne(const tagPOICANDIDATE *entries, int32_t first, int32_t last, int32_t value);

/* Counts the key pair (a, b) in the hit table (POI_IDXINFO_ENTRIES entries,
 * cleared before first use). Bucket = low 8 bits of a ^ b ^ (a >> 16) ^
 * (b >> 16); an empty head takes the pair with count 1, a known pair gets
 * count + 1, a new pair of a taken bucket goes to overflow entry *next,
 * linked from the chain's end, and *next grows by one. Returns the pair's
 * count, or 0 when nothing was counted (null arguments, *next outside the
 * overflow entries: the table is full). */
int32_t poi_util_Insert_IdxInfo(tagPOIIDXINFO *table, uint32_t a, uint32_t b, int32_t *next);

/* The box test: |x2 - x1| + |y2 - y1| + 1 when |x2 - x1| < dx and
 * |y2 - y1| < dy, else 0. */
int32_t poi_util_IsInDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t dx, int32_t dy);

/* Replaces the province-level code of a directly governed city or special
 * region (110000, 120000, 310000, 500000, 710000, 810000, 820000) by its
 * city-level code (110100, ...) and returns 1; any other code (or null) is
 * left and 0 returned. */
int32_t poi_util_SpecialAdCodeHandle(int32_t *code);

/* The last clean-up of count result records: in English, names and addresses
 * longer than 60 units become their first 60 units and "...", districts
 * longer than 28 units their first 28 and "..."; then an admin code that the
 * data library keeps in its special form is turned back into its plain form
 * (dbl_poil_RestoreToNomalAdCode). */
void poi_utility_SearchResultProcess(tagVMPOIRESULT *records, int32_t count);

/* 1 when the data version (its four numbers; NULL: none) uses the current
 * index format, 0 for the old one: 23.6.x.d with d < 23, 24.2.x.d with
 * d < 16, 26.1.x.d and 27.1.x.d with d < 2. */
int32_t poi_util_ChechDataVersion(const tagDBVERSION *version);

GEXTERN_C_END

#endif
