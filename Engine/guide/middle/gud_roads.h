/*
 * The road list, the main roads of a route and the traffic along the guided
 * route: the steps the public operations of gud.h are made of, shared by the
 * road-list, main-road and traffic sources of this folder (and their tests).
 * Internal to Engine/guide/middle. Record indexes are indexes into the road
 * data's records; record numbers index the time and traffic arrays.
 */
#ifndef NAVI_ENGINE_GUD_ROADS_H
#define NAVI_ENGINE_GUD_ROADS_H

#include "Engine/guide/middle/gud_state.h"

GEXTERN_C_BEGIN

/* ---- Record helpers ------------------------------------------------------------------ */

/* 1 for a way-point record (maneuver codes 86-90). */
int32_t gud_IsWayPoint(const tagVMROUTELISTREC *rec);
/* 1 for the next kinds that connect roads (3, 6, 8, 9, 10, 17, 18, 19). */
int32_t gud_IsConnectingKind(uint8_t kind);
/* 1 when both names are set, not empty and equal. */
int32_t gud_SameName(const GCHAR *a, const GCHAR *b);
/* Metres from the route start to the start of record idx's stretch: the
 * route length (the first record's remaining distance) minus the record's
 * remaining distance and its length. */
int32_t gud_StretchStart(const tagGUDROADDATA *data, int32_t idx);

/* ---- Road list --------------------------------------------------------------------------- */

/* Fills count entries from records first.. ; dynamicOnly 1 writes only the
 * flags, minutes, traffic state and distance from the car. */
void GUD_CopyGuideRoadList(tagGGUIDEROADITEM *items, const tagGUDROADDATA *data, int32_t count, int32_t first,
                           int32_t dynamicOnly);

/* ---- Main roads ------------------------------------------------------------------------------ */

/* 1 when a stretch of that class holding that share of the route is a main road. */
int32_t GUD_JudgeMainRoadByDis(int32_t cls, double share);
/* Main-road beginnings among records first..end-1 with total metres as the
 * route's length; countOnly 1 writes nothing to out (which must hold the
 * count when written). */
int32_t GUD_CollectMainRoad(const tagVMROUTELISTREC *recs, int32_t first, int32_t end, int32_t total,
                            int32_t countOnly, int32_t *out);
/* Extra main roads in the start (Sta) or end (End) province: *count and a
 * heap array (Gfree) in *array, or 0 and null. index: the first (last) main
 * road's record; province: the start (end) province code. */
void GUD_GetMainRoadInSta(const tagGUDROADDATA *data, int32_t *count, int32_t **array, int32_t index,
                          int32_t province);
void GUD_GetMainRoadInEnd(const tagGUDROADDATA *data, int32_t *count, int32_t **array, int32_t index,
                          int32_t province);
/* Drops (sets to -1) later beginnings of a run of one name; way points stay. */
void GUD_MergeSameRoadName(const tagVMROUTELISTREC *recs, int32_t *count, int32_t *array);
/* The number of main roads and, with at least two, *indexes (heap, record
 * count appended as end mark); null otherwise. */
int32_t GUD_ClassifyMainRoad(const tagGUDROADDATA *data, int32_t **indexes);
/* 1 when the route from record index is longer than 5000 m and holds a named
 * record whose name is not shared by all later records. */
int32_t GUD_EnableToCollectMainNode(const tagVMROUTELISTREC *recs, int32_t end, int32_t index);
/* Sub-entries of the records b..end-1 into subs (at most capacity): their number. */
int32_t GUD_ComMainRoadCrossInfo(const tagGUDROADDATA *data, int32_t b, int32_t end, int32_t capacity,
                                 tagGMANEUVERTEXT *subs);
/* The entries of the main road at beginning number k of the cache entry's
 * index array, written from out on: the number written (0 on failure). */
int32_t GUD_CopySubMainRoadInfo(const tagGUDROADDATA *data, const int32_t *indexes, int32_t mainCount, int32_t k,
                                int32_t extraStart, tagGMANEUVERTEXT *out, int32_t room);

/* ---- Traffic ---------------------------------------------------------------------------------- */

/* 1 for an affected road: a listed event code, or else state 3 or 4. */
int32_t gud_IsAffected(uint32_t state, uint32_t event);
/* Units, plus one, of the joined names of records first..last (indexes). */
int32_t GUD_CountGuideRoadTMCInfo(const tagGUDROADDATA *data, int32_t first, int32_t last);
/* The run's record array and its joined names (at most capacity units with the zero). */
void GUD_GetGuideRoadTMCInfo(const tagGUDROADDATA *data, int32_t first, int32_t last, int32_t total,
                             tagGGUIDEROADTMC *run, int32_t capacity);
/* Records first..last (indexes) with a traffic light. */
int32_t GUD_CountTrafficLightNum(const tagVMROUTELISTREC *recs, int32_t first, int32_t last);
/* The bar of data's route (its arena taken or renewed for data->pRoute) with
 * the statistics' total and remaining metres: GUD_OK, GUD_ERR_MEMORY. */
int32_t gud_BuildTmcList(const tagGUDROADDATA *data, int32_t total, int32_t remaining, tagGGUIDEROADTMCLIST *list);
/* Collects an entry's affected roads over records first..last into the
 * turn-list traffic arena (bTraffic set); nothing when there are none. */
void gud_CollectEntryEvents(const tagGUDROADDATA *data, int32_t first, int32_t last, tagGMANEUVERTEXT *entry);

GEXTERN_C_END

#endif
