/*
 * Avoid store: the user's avoided roads (detours) and the cloud avoid records
 * of the online service, which of them are in force now, and the file
 * AvoidInfo.ai that keeps the user's list.
 *
 * Two modules share the store: the list logic (Avoid_*, AvoidIn_*), reached
 * through the user-data forwarders mis_avoid_* behind the kernel facade
 * MEK_AVOID_*, and the file manager (avddm_*, avoiddm_*), which owns the
 * store and its file. The plan driver reads the road ids of the records in
 * force through its service table (Avoid_GetPlanServices) and deletes the
 * type-0 records after a successful plan; the detour module (det.h) is the
 * front end of the middle layer.
 *
 * The store is not locked: callers hold the detour lock of the business
 * layer. Only the current time is written without it (the car step), so it is
 * kept in one word that is read and written atomically.
 *
 * Results: 0 for success and GD_ERR_FAILED unless a function says otherwise.
 */
#ifndef NAVI_ENGINE_AVOID_H
#define NAVI_ENGINE_AVOID_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* ---- Records ------------------------------------------------------------- */

#define AVOID_MAX_RECORDS 200       /* user list and cloud list each */
#define AVOID_NAME_UNITS 64         /* road name: 63 units and a terminator */
#define AVOID_MAX_TYPE 6            /* avoid types 0 to 6 */
#define AVOID_TYPE_ONCE 0           /* one plan only: the planner deletes it */
#define AVOID_TYPE_ALWAYS 5         /* in force whatever the time */
#define AVOID_TYPE_DAILY 6          /* a time of day from the start day on */
#define AVOID_LEVELS 3              /* road ids of levels 0, 1 and 2 */

/* A moment of the avoid windows and of the store's clock: year - 2000,
 * month, day, hour, minute, second. All zero: not set. */
typedef struct tagVMAVOIDTIME {
    uint8_t u8Year;
    uint8_t u8Month;
    uint8_t u8Day;
    uint8_t u8Hour;
    uint8_t u8Minute;
    uint8_t u8Second;
} tagVMAVOIDTIME;

/* An avoid record (220 bytes, the same field order in memory and in the
 * files; the files are written field by field). */
typedef struct tagVMAVOIDINFO {
    int32_t lType;                          /* 0-6, see avddm_IsValid */
    int32_t lLatitude;                      /* the avoided point, 1e-6 degree */
    int32_t lLongitude;
    tagGVAEOBJECTID astRoad[AVOID_LEVELS];  /* level 0 road, its level-1 and level-2 roads */
    uint8_t aucReserved[24];
    int32_t lOldWord;                       /* 0; the old record's word 20 after a conversion */
    tagVMAVOIDTIME stEnd;                   /* end of the window */
    tagVMAVOIDTIME stStart;                 /* start of the window */
    int32_t lStartDayOnly;                  /* type 6: in force on its start day only */
    GCHAR szName[AVOID_NAME_UNITS];
} tagVMAVOIDINFO;

/* ---- Store --------------------------------------------------------------- */

/* One per process, created by avddm_Init. Position p of the user list holds
 * the record in slot asOrder[p]; positions 0 to lUserCount - 1 are used.
 * Cleared records (all zero) stay in their slots until the next reload. */
typedef struct tagVMAVOIDSTORE {
    int32_t lUserCount;
    int32_t lCloudCount;
    int32_t bDeleting;          /* 1 while a delete is applied */
    int32_t bReload;            /* 1: write the file and compact the list */
    uint64_t u64Now;            /* the current time (tagVMAVOIDTIME in the low six bytes), atomic */
    int16_t asOrder[AVOID_MAX_RECORDS];
    tagVMAVOIDINFO astUser[AVOID_MAX_RECORDS];
    tagVMAVOIDINFO astCloud[AVOID_MAX_RECORDS];
    GCHAR szFolder[GMAX_PATH];  /* the avoid folder, ending in a separator */
} tagVMAVOIDSTORE;

/* What the store asks of the map data. Every slot may be NULL. */
typedef struct tagVMAVOIDSERVICES {
    void *pUser;
    /* Level-1 and level-2 road ids of a level-0 road (zero when none). */
    void (*pfnUpRoadIds)(void *user, const tagGVAEOBJECTID *road, tagGVAEOBJECTID *level1,
                         tagGVAEOBJECTID *level2);
    /* The detailed admin code of a point (x longitude, y latitude); 0 when known. */
    int32_t (*pfnAdminCode)(void *user, const tagGPOINT *point, tagGADMINCODE *code);
    /* The level-0 road nearest to a point; 0 when one was found. */
    int32_t (*pfnNearestRoad)(void *user, int32_t x, int32_t y, tagGVAEOBJECTID *road);
} tagVMAVOIDSERVICES;

/* The folder the host unpacks cloud avoid files into: a cloud file must lie
 * directly inside a folder of this name. */
#define AVOID_CLOUD_FOLDER "AvoidInfo"

/* ---- List logic ------------------------------------------------------------ */

/* Attaches to the store, empties the lists and clears the time and flags;
 * a missing AvoidInfo.ai, or one whose checksum fails (kept as
 * "AvoidInfo.ai.bad"), is replaced by an empty file; a file of the old layout
 * is converted first. Then reads the file. */
int32_t Avoid_InitAvoidInfo(void);
/* Adds a user record, or replaces the same record (which then moves to the
 * end of the list order, and the file is written). Fails for a type outside
 * 0-6, an empty road id or a full list. An appended record is written by the
 * caller (Avoid_FlushFile). */
int32_t Avoid_AddAvoidInfo(void *avoid);
/* Replaces the same record (moved to the end of the order) and writes the
 * file; fails when none matches or the type is outside 0-6. */
int32_t Avoid_Edit(void *avoid);
/* Clears the same record; the caller writes the file (Avoid_FlushFile), which
 * compacts the list. Fails when none matches or the type is outside 0-6. */
int32_t Avoid_DelAvoidInfo(void *avoid);
/* Clears every user record of a type (0-6), writes the file and compacts;
 * fails when there was none. */
int32_t Avoid_DelAvoidInfoByType(int32_t type);
/* Empties the user list and writes an empty file. */
int32_t Avoid_ClearAvoidInfo(void);
/* Writes the file; compacts the list when records were cleared. */
int32_t Avoid_FlushFile(void);
/* The records in force, in list order: *(const tagVMAVOIDINFO **)list is set
 * to a work list that the next call overwrites. Records of types 1-5 that
 * are not in force leave the list and the file. The count (0 on error). */
int32_t Avoid_GetList(void *list);
/* 1 when a record in force avoids this kernel road id (tagGVAEOBJECTID),
 * else 0. */
int32_t Avoid_Check(void *road);
/* Stores the current time (tagVMAVOIDTIME). A year of 11 or less clears the
 * time and fails; month 1-12, day 1-31, hour 0-23, minute and second 0-59,
 * else fails and keeps the old time. */
int32_t Avoid_UpdateTime(void *now);
/* Replaces the cloud list with a cloud avoid file's records (NULL path: only
 * empties it). The file must lie in a folder named AVOID_CLOUD_FOLDER; it is
 * only read. A bad count or a short file empties the list and fails. */
int32_t Avoid_UpdateCloudAvoidInfo(const GCHAR *path);
/* The cloud records: *(const tagVMAVOIDINFO **)list is set to a work list
 * that the next call overwrites. The count. */
int32_t Avoid_GetCloudAvoidInfo(void *list);
/* Converts an AvoidInfo.ai of the old layout; fails (and changes nothing)
 * when there is no file or it is already of the current layout. */
int32_t Avoid_UpdateV61Files(void);
/* Binds the records whose point lies in the updated city to the road
 * nearest to their point. */
int32_t Avoid_UpdateCityDBFinished(const tagGADMINCODE *city);

/* The user list as a plain list: make empty; append at the end (fails at
 * 200); 0 when empty (else failure); 0 when full (else failure). */
int32_t AvoidIn_MakeEmpty(void);
int32_t AvoidIn_Enter(const tagVMAVOIDINFO *avoid);
int32_t AvoidIn_IsEmpty(void);
int32_t AvoidIn_IsFull(void);

/* ---- File manager ---------------------------------------------------------- */

/* Creates the store over an avoid folder (a separator is added when
 * missing); fails for an empty folder or no memory. A second call replaces
 * the store. */
int32_t avddm_Init(const GCHAR *folder);
void avddm_Uninit(void);
/* The store; NULL before avddm_Init. */
tagVMAVOIDSTORE *avddm_GetGlobalVar(void);
/* Sets the map-data services (NULL: none). */
void avddm_SetServices(const tagVMAVOIDSERVICES *services);
/* Reads AvoidInfo.ai into the user list (a count above 200 or a short file
 * fails with the list empty). */
int32_t avddm_GetAvoidInfo(void);
/* Writes the non-empty user records in list order, replacing the file. */
int32_t avddm_SaveAvoidInfo(void);
/* 0 when AvoidInfo.ai exists and its checksum matches. */
int32_t avddm_CheckOut(void);
/* Writes an empty file (the cleared form). */
int32_t avddm_ClearAvoidFile(void);
/* Replaces the same record (deleting flag clear) or clears it (flag set),
 * clearing on the way the records of types other than 6 that are not in
 * force; 0 when one matched. */
int32_t avddm_UpdateAvoidInfo(const tagVMAVOIDINFO *avoid);
/* 0 when the record is in force at the store's current time. */
int32_t avddm_IsValid(const tagVMAVOIDINFO *avoid);
/* Replaces the cloud list from a file (see Avoid_UpdateCloudAvoidInfo). */
int32_t avddm_UpdateCloudAvoidInfo(const GCHAR *path);
/* asOrder[position] for positions 0-199, else -1. */
int32_t avddm_Succ(int32_t position);
/* 0 when low <= value <= high, else failure. */
int32_t avddm_IsBetween(int32_t value, int32_t low, int32_t high);

/* Converts an old-layout AvoidInfo.ai (see Avoid_UpdateV61Files). */
int32_t avoiddm_GenV61File(void);
/* Builds a record from a 248-byte old record (bytes); the road ids are
 * bound by the caller. */
int32_t avoiddm_OldAvd2AvdRoad(tagVMAVOIDINFO *avoid, const uint8_t *old);

/* Two records are the same record when their level-0 road ids agree in the
 * layer byte, area, mesh and object; 1 when they do. */
int32_t avddm_SameRoad(const tagGVAEOBJECTID *a, const tagGVAEOBJECTID *b);

/* ---- The plan driver's view ---------------------------------------------------- */

struct tagVMROUSERVICES;
/* Fills the avoid slots of a plan driver's service table with the store:
 * the records in force, the cloud records and the delete by type. The other
 * slots are left as they are. */
void Avoid_GetPlanServices(struct tagVMROUSERVICES *services);

GEXTERN_C_END

#endif
