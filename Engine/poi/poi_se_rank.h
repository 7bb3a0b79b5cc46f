/*
 * The collect-and-rank procedure every keyword-driven search of the POI
 * kernel shares: the matches of a walk over an area's (mesh's, road's)
 * records are collected in the candidate table of the parameters record
 * (poi_se_state.h), the best are selected up to the result limit, their
 * records read in index order into the result buffer and filled with their
 * match values, highlight masks and distances.
 *
 * The table holds POI_MAX_CANDIDATES entries; when it fills, it is sorted by
 * value and halved, and from then on (saturated) only contiguous matches on
 * texts not much longer than the keyword are taken; when it fills again the
 * walk stops. No allocation: everything lives in the kernel's buffers.
 * Single-threaded (the POI worker).
 */
#ifndef NAVI_ENGINE_POI_SE_RANK_H
#define NAVI_ENGINE_POI_SE_RANK_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/poi/poi_se_state.h"

GEXTERN_C_BEGIN

/* The state of one collect pass. */
typedef struct tagPOICOLLECT {
    int32_t lCount;       /* entries in the candidate table */
    int32_t lSaturated;   /* 1 once the table was halved */
    int32_t lMatches;     /* every match of value 1 or more, taken or not */
    int32_t lKeyLength;   /* keyword length in units */
    int32_t lTextFactor;  /* saturated: texts at most this many times the keyword's length */
} tagPOICOLLECT;

/* Starts a pass over the kernel's candidate table. textFactor: 2, or 3 for
 * pinyin keywords shorter than 4 letters. 1, 0 when the kernel is not
 * started or collect is NULL. */
int32_t poi_se_CollectBegin(tagPOICOLLECT *collect, int32_t keyLength, int32_t textFactor);

/* Offers a match (value from the keyword matcher, its 64-bit mask, the
 * record's index, the extra value and the length of the matched text).
 * Values below 1 are ignored. 1 to go on walking, 0 when the walk must stop
 * (the saturated table is full again, or collect is NULL). */
int32_t poi_se_CollectAdd(tagPOICOLLECT *collect, int32_t value, uint64_t mask, int32_t index, int32_t extra,
                          int32_t textLength);

/* Selects the best entries up to the result limit (parameter 5) and orders
 * them by record index; their indexes form the index list. The number
 * selected. */
int32_t poi_se_CollectSelect(tagPOICOLLECT *collect);

/* Reads the selected records (request: object type, admin code and mesh
 * number set by the search; count and index list are set here) into the
 * result buffer and fills each one's highlight flag, match value plus bonus,
 * record index plus firstIndex and, when both condition coordinates are 1 or
 * more, its distance in metres from the condition's position. The result
 * count becomes the number read. The number read, or -1 when the read fails. */
int32_t poi_se_CollectFetch(const tagPOICOLLECT *collect, int32_t selected, tagPOILREQUEST *request,
                            const tagVMSEARCHCONDITION *condition, int32_t firstIndex, int32_t bonus);

GEXTERN_C_END

#endif
