/*
 * The POI search kernel's entry layer: its start and stop (the arena all of
 * its state and buffers are carved from), the parameters, the current search
 * area, the admin-area and category lists, and the city-data notices. The
 * engine's kernel facade (MEK_POI_*, MEK_Init, MEK_DAT_*) calls it; it
 * normalises the admin code of everything that enters (poi_util_SpecialAdCodeHandle)
 * and hands the work to the search state (poi_se_state.h), the tables
 * (poi_se_tables.h) and the data layer's forwarders (dbl_poil_*).
 *
 * Functions return 0 for success and POI_SE_FAILURE (0x0FFFFFFF) for
 * failure unless stated. Single-threaded (the POI worker), except the run
 * state, which poi_SetParam (1, 2) may set from any thread to stop a search.
 */
#ifndef NAVI_ENGINE_POI_KERNEL_H
#define NAVI_ENGINE_POI_KERNEL_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/frame/kernel/mek_types.h"
#include "Engine/poi/poi_se_state.h"

GEXTERN_C_BEGIN

/* The blocks of the kernel's arena, in the order they are carved. */
#define POI_ARENA_BLOCKS 22

/* One carved block: where it starts and the bytes it was asked for. */
typedef struct tagPOIARENABLOCK {
    void *pvStart;
    uint32_t ulSize;
} tagPOIARENABLOCK;

/* Full start: the arena of all 22 blocks, the default parameters (language
 * 0, region flag 2, run state 2, result limit 200), the admin-area list
 * (tree), the category list, the category code map, the match-position
 * table and the index-form flag from the data version. A start while
 * started stops the old state first. 0, or the failure code (then nothing
 * is kept: every later call finds the kernel not started). */
int32_t poi_Init(void);
/* Base start for city-data management: blocks 1-4, 18 and 19 only, the
 * parameters and the admin-area list (empty without POI data). 0, or the
 * failure code when the arena cannot be had. */
int32_t poi_InitBase(void);
/* Either stop: clears the four record pointers and frees the arena; 0. */
int32_t poi_Uninit(void);
int32_t poi_UninitBase(void);

/* The carved blocks of the running start (*blocks, their number), 0 with
 * *blocks NULL when not started. Blocks the base start leaves out have a
 * NULL start and size 0. */
int32_t poi_kernel_GetArenaBlocks(const tagPOIARENABLOCK **blocks);
/* Bytes of the arena of a full (1) or base (0) start. */
uint32_t poi_kernel_ArenaSize(int32_t full);

/* The search: the condition (tagVMSEARCHCONDITION) is copied, its admin
 * code normalised and checked (poi_se_CheckCondition), then searched with
 * the run state set to running; a name search in an area that found 10 or
 * fewer and whose keyword began with an area name is searched again with
 * the rest of the keyword. The number of results found; 0 when the kernel is
 * not started or the condition is refused. */
int32_t poi_SearchPOI(void *condition, MEK_POIRESULTCB callback);

/* Parameters (poi_se_SetParam, poi_se_GetParam). */
int32_t poi_SetParam(int32_t option, int32_t value);
int32_t poi_GetParam(int32_t option);

/* Makes the normalised code the current search area and loads its POI name
 * search data (poi_se_SetSearchAdarea with kind 1, sub-kind 1, load 1). */
int32_t poi_SetSearchAdarea(int32_t adcode);
/* The current search area's code; -1 when not started. */
int32_t poi_GetSearchAdarea(void);

/* list: a tagVMADAREA ** / tagVMCATEGORY ** that receives the sub-list;
 * the count (poi_se_GetAdareaList, poi_se_GetCategoryList). */
int32_t poi_GetAdareaList(int32_t parent, int32_t level, void *list);
int32_t poi_GetCategoryList(int32_t key, void *list);

/* Details once a POI or an area is chosen (poi_se_detail.h): poi is a
 * tagVMPOI, gates a tagVMPOIGATEINFO, relations a tagVMPOIRELATIONINFO, info
 * a tagGADAREAINFOEX. The telephone area code's city: 0 when none. */
int32_t poi_GetGateInfo(void *poi, void *gates);
int32_t poi_GetRelationInfo(void *poi, void *relations);
int32_t poi_GetAdareaExtraInfo(int32_t adcode, int32_t *language, void *info);
int32_t poi_GetAdCodeByTelAreaCode(int32_t telAreaCode);
/* Input prediction: the condition copied with its admin code normalised and
 * handed to the prediction entry (poi_se_nextchar.h); chars receives the
 * set (a void *). The total, 0 nothing, -1 not predictable. */
int32_t poi_GetNextCharSet(void *condition, int32_t *count, void *chars);
int32_t poi_GetNextEngCharSet(void *condition, int32_t *count, void *chars);
/* 0 when prediction is available for the kind, sub-kind and (normalised)
 * area, 0x0FFFFFFF otherwise. */
int32_t poi_IsValidGetNextCharSet(int32_t kind, int32_t subKind, int32_t adcode);
/* The city picker's search (poi_se_SearchAdarea): out receives the list (a
 * tagVMADAREA *); the number listed. */
int32_t poi_SearchAdarea(void *condition, void *out);

/* The parent of an area: a district's city (*parentIsCity 1), a city's
 * province (its regular code). Both outputs start at 0; 0, or the failure
 * code when the admin list cannot be read or the code is not in it. */
int32_t poi_GetParentAdCode(int32_t code, int32_t *parent, int32_t *parentIsCity);

/* City-data notices: a city (type 1 or 6) is about to be replaced: the
 * current search area is forgotten when it lies in that city, then the data
 * library closes it. Other types: 0 without action; null: the failure code. */
int32_t poi_PrepareUpdateCityDB(const tagGADMINCODE *city, int32_t kind);
int32_t poi_UpdateCityDBFinished(const tagGADMINCODE *city, int32_t kind);
/* Deleting a city closes its data as an update does. */
int32_t poi_DeleteCityDB(const tagGADMINCODE *city, int32_t kind);

GEXTERN_C_END

#endif
