/*
 * The POI kernel's searches: the one entry (poi_se_SearchPOI) that chooses a
 * search by kind and sub-kind and walks the admin areas (the whole country
 * province by province, a province city by city, or one area), the search of
 * one area (poi_se_SearchRegionPOI), the search by POI id, the name searches
 * by Chinese keyword, pinyin initials and English words (whole area or mesh
 * by mesh), and the post-processing every search ends with (incremental-data
 * filter and merge, duplicate collapse, the second pass's merge, result
 * finishing).
 *
 * Every search fills the result buffer of the output parameters record
 * (poi_se_state.h) and hands it to the result callback as (records, count),
 * possibly several times (once per area or mesh). Single-threaded on the POI
 * worker; the run state (parameter 1) is the only input another thread
 * writes, read between units of work.
 */
#ifndef NAVI_ENGINE_POI_SE_SEARCH_H
#define NAVI_ENGINE_POI_SE_SEARCH_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/frame/kernel/mek_types.h"
#include "Engine/poi/poi_services.h"
#include "Engine/poi/poi_util.h"

GEXTERN_C_BEGIN

/* Kinds of the kernel condition (lKind). */
#define POI_KIND_NAME 1
#define POI_KIND_ADDRESS 2
#define POI_KIND_TELEPHONE 4
#define POI_KIND_POSITION 8
#define POI_KIND_CATEGORY 16
#define POI_KIND_ID 32
#define POI_KIND_KEY2CATEGORY 256

/* Low 16 bits of the sub-kind. */
#define POI_SUB_POI 1
#define POI_SUB_ROAD 2
#define POI_SUB_CROSSING 4
#define POI_SUB_HOUSE 8
#define POI_SUB_NEAREST 64
#define POI_SUB_ONROUTE 128
#define POI_SUB_LOW_MASK 0xFFFF
/* Keyword classes the condition check ORs into the sub-kind. */
#define POI_SUB_CHINESE 0x10000
#define POI_SUB_PINYIN 0x20000

/* An area walk stops once its running total reaches this. */
#define POI_WALK_LIMIT 512
/* The by-id search looks up at most this many ids. */
#define POI_ID_LOOKUP_MAX 20

/* The search entry: the condition (already checked) and the callback. The
 * number of matches found (a walk may pass 512 by its last area's count), 0
 * for nothing or while the kernel is not ready, -1 when a record read failed
 * in a single-area search. The caller's condition is not changed. */
int32_t poi_se_SearchPOI(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback);

/* One admin area (the condition's code): the search the kind, sub-kind,
 * keyword class, language and the area's index form choose; 0 when none
 * applies. */
int32_t poi_se_SearchRegionPOI(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback);

/* Forgets the areas whose name index failed a read and is scanned instead
 * (the kernel's start: the data may have changed). */
void poi_se_ForgetUnusableIndexes(void);

/* The POIs of the condition's id list (at most the first 20): the number of
 * ids found, -1 when an area's tables or records cannot be read. */
int32_t poi_se_SearchPoiId(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback);

/* Name searches of one area. The number of matches counted (all matches of
 * the walk, not only those delivered), 0 when the area cannot be made
 * current, its data is missing, there is no keyword or the run state is 2,
 * -1 when a record read failed. Whole area: */
int32_t poi_se_SearchPoiNameByKeyWord(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback);
int32_t poi_se_SearchPoiNameByPinyin(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback);
int32_t poi_se_SearchPoiNameEnglish(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback);
/* Mesh by mesh (areas stored per mesh): */
int32_t poi_se_min_SearchPoiNameByKey(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback);
int32_t poi_se_min_SearchPoiNameByPy(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback);
int32_t poi_se_min_SearchPoiNameEnglish(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback);

/* The post-processing every search runs on its filled result buffer before
 * reporting: the incremental data's filter and merge, the duplicate collapse
 * (|dx|, |dy| <= 30 and equal names), the demotion of subway categories
 * after the first result, the second pass's merge and the result finishing.
 * Rewrites the result buffer and its count; leaves the candidate table in
 * the sorted order of the results. */
void poi_se_SearchPoiSubsequent(const tagVMSEARCHCONDITION *condition);

/* The incremental data's half of the post-processing alone (filter, sort,
 * merge): the incremental search's result. */
int32_t poi_se_SearchDiffPoi(const tagVMSEARCHCONDITION *condition);

/* The second pass's merge on the result buffer: state 1 collects the ids of
 * the first search's results (more than 10 ids, or a name as long as the
 * keyword, cancels the second pass), state 2 drops the results the first
 * search reported and halves the rest's match codes minus 63. The state's
 * count (ids held, or results removed). */
int32_t poi_se_SearchPoiMergeResult(const tagVMSEARCHCONDITION *condition);

/* Drops, from count candidates taken in order, each one whose crossing
 * record (records: the area's crossing points, indexed by the candidate's
 * index; the candidate's extra word the road it was found from) lies at the
 * same point as a kept one's and joins the same two roads the other way
 * round; the kept candidates move forward in order. The count kept. */
int32_t poi_se_SearchCrFilter(const uint8_t *records, int32_t recordCount, tagPOICANDIDATE *candidates, int32_t count);

/* Road n's name length in dictionary words and, in *offset, its byte offset
 * in the road names (road numbers 1-based; flags: the road text flags, name
 * length in the high byte), from a known road p and its offset. -1 for a road
 * outside 1..roadCount or a null argument. */
int32_t poi_se_GetRoadTxtOffByIdx(const uint16_t *flags, int32_t roadCount, int32_t n, int32_t p, int32_t known,
                                  int32_t *offset);

GEXTERN_C_END

#endif
