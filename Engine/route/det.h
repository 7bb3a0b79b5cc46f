/*
 * Detour module (DET_*): the middle layer's front end to the avoid store.
 * The host adds, deletes, lists and clears avoided roads as detour records
 * with a business-layer object id; this module converts them to and from the
 * kernel's avoid records (avoid.h) and writes the avoid file after every
 * change. It also hands the detour distance to guidance and the cloud avoid
 * files and the old-file upgrade to the avoid store.
 *
 * Called by the middle layer's forwarders (VMMID_*Detour*, VMMID_*Avoid*)
 * under the business layer's detour lock; calls the kernel facade
 * (MEK_AVOID_*, MEK_GUIDE_SetDetour).
 */
#ifndef NAVI_ENGINE_DET_H
#define NAVI_ENGINE_DET_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* A detour road (176 bytes). */
typedef struct tagGDETOURROADINFO {
    tagGOBJECTID stRoadID;      /* business-layer form */
    int32_t lIndex;             /* position in the last listing */
    tagGCOORD stCoord;          /* the avoided point: x longitude, y latitude */
    int32_t lType;              /* avoid type 0-6 */
    tagGDATETIME stStart;
    tagGDATETIME stEnd;
    GCHAR szName[GMAX_NAME];
} tagGDETOURROADINFO;

/* A listing: count records from pstRoads, owned by the module. */
typedef struct tagGDETOURROADLIST {
    int32_t lCount;
    tagGDETOURROADINFO *pstRoads;
} tagGDETOURROADLIST;

/* Results. */
#define DET_OK 0
#define DET_ERR_FAILED (-1)
#define DET_ERR_NO_ARG 1            /* a missing record or out pointer */
#define DET_ERR_NO_MEMORY 2         /* listing: no memory for the list */
#define DET_ERR_NONE_IN_FORCE 3     /* listing: no road in force */

/* Empty list: 0 (DET_Create: 1). */
int32_t DET_Startup(void);
int32_t DET_Create(void);
/* Frees the list (count 0). */
int32_t DET_Cleanup(void);
void DET_Destroy(void);

/* road: tagGDETOURROADINFO. Converts and adds (a record of the same road is
 * replaced), then writes the avoid file. 0; 1 without a record; -1 when the
 * store refuses it (nothing is written). */
int32_t DET_AddDetourRoad(void *road);
/* Deletes the entries of the last listing at the given indexes (indexes
 * past the listing are skipped), then writes the file. 0, or -1 at the first
 * failed delete (the ones before stay deleted). */
int32_t DET_DelDetourRoad(uint32_t *ids, int32_t count);
/* Empties the avoid list and writes the file; 0 or -1. */
int32_t DET_ClearDetourRoad(void);
/* list: tagGDETOURROADLIST ** set to the module's list, which holds the
 * roads in force until the next listing or clean-up. 0; 1 without list;
 * 3 when no road is in force (empty list); 2 without memory (empty list). */
int32_t DET_GetDetourRoadList(void *list);
/* *detoured = 1 when a road in force has this id (tagGOBJECTID as its four
 * words), else 0. 0; 1 without detoured. */
int32_t DET_IsDetoured(int32_t word0, int32_t word1, int32_t word2, int32_t word3, int32_t *detoured);
/* Hands the detour distance to guidance; 0 or -1. */
int32_t DET_SetDetourDistance(int32_t distance);
/* Empties the cloud list, then loads the cloud avoid file at path (when
 * given); 0 or -1. */
int32_t DET_UpdateCloudAvoidInfo(const GCHAR *path);
/* Converts an old avoid file; 0 or -1. */
int32_t DET_UpgradeAvoidFile(void);

GEXTERN_C_END

#endif
