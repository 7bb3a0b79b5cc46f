/*
 * Guidance-information loader.
 *
 * While a route is followed, the route module walks its roads through
 * gdl_LoadGuideInfo and gets for each road one self-contained block: the
 * road's shape, class and lanes read from the 2D map (m2dl_GetRoad), and the
 * junction data of the turn from this road into the next junction road of the
 * route, read from the city's guidance data file (file type 42): the sound id,
 * the lane marks of the lanes to take, junction groups, and references to
 * junction zoom pictures and real-scene pictures. A read-ahead ring of 20
 * roads (19 ahead) keeps the data of a turn, which depends on the road after
 * the junction, ready before the car reaches it.
 *
 * Inside: guidefile_ (the walk, the files, attaching junction data) and
 * dbguide_ (filling a road, parsing a record, marking lanes).
 *
 * Safe forms: the guidance file's counts, offsets and widths are checked
 * against the bytes read; a record whose counts exceed its bytes gives no
 * junction data; a junction list that does not fit the road's block is left
 * empty; indexes into a road's zoom and real-scene lists are checked.
 *
 * A handle belongs to one thread.
 */
#ifndef NAVI_ENGINE_GDL_H
#define NAVI_ENGINE_GDL_H

#include "Engine/data/dbl_types.h"
#include "Engine/data/m2dl_types.h"

GEXTERN_C_BEGIN

#define GDL_FILETYPE 42
#define GDL_RING 20              /* road entries of the ring (19 ahead) */
#define GDL_ARENA 246784         /* bytes of the handle's arena */
#define GDL_ENTRY_BLOCK 12288    /* block of an ordinary road */
#define GDL_BLOCK_SLACK 1024     /* room for the road record and its junction data */
#define GDL_MAX_LANES 16
#define GDL_MAX_PACKS 259
#define GDL_ASSOC_BLOCK 3072     /* output space of gdl_GetAssociateRoadID */
/* Largest pack of a guidance file that is read (bytes). */
#define GDL_MAX_PACK_BYTES (16u * 1024u * 1024u)

/* Ring entry states. */
#define GDL_STATE_JUNCTION 1     /* junction road to be read */
#define GDL_STATE_READ 2
#define GDL_STATE_INSIDE 3       /* a road inside a junction (road class 2 or 4) */
#define GDL_STATE_NOFILE 4

/* A road of a junction group. */
typedef struct tagGGUIDEGROUPROAD {
    uint32_t unObjectWord;
    uint32_t unValue;
} tagGGUIDEGROUPROAD;

/* A junction group. */
typedef struct tagGGUIDEGROUP {
    uint8_t ucFlag;
    uint8_t ucValue;
    uint8_t ucRoadCount;
    uint8_t ucReserved;
    uint32_t unPicture;           /* group picture number of the background part (0 none) */
    tagGGUIDEGROUPROAD *pstRoads;
    uint32_t unReserved;
} tagGGUIDEGROUP;

/* The zoom picture reference of a junction. */
typedef struct tagGGUIDEZOOMPIC {
    uint32_t unPicture;
    uint32_t unValue;
    tagGVAEOBJECTID stKey;        /* level, region, mesh of the naming road; the zoom number */
} tagGGUIDEZOOMPIC;

/* A real-scene picture reference. */
typedef struct tagGGUIDEREALPIC {
    uint32_t unValue;
    uint32_t unPicture;
    tagGVAEOBJECTID stKey;
} tagGGUIDEREALPIC;

typedef struct tagGGUIDEJUNCTION {
    uint8_t ucGroupCount;
    uint8_t ucRealCount;
    uint8_t ucReserved;
    uint8_t ucDistance;           /* roads from this road to the one that named the zoom picture */
    tagGGUIDEZOOMPIC *pstZoom;
    tagGGUIDEGROUP *pstGroups;
    tagGGUIDEREALPIC *pstReals;
    void *pReserved;
} tagGGUIDEJUNCTION;

/* The guidance record of one road (also the route module's road record:
 * the route fills stKey, ucDirection, pstNext and unCaller). */
typedef struct tagGGUIDEINFOROAD {
    tagGVAEOBJECTID stKey;        /* level 4 */
    uint32_t unRoadWord;          /* the road property word */
    uint8_t ucDirection;          /* 1: driven against its stored direction */
    uint8_t ucAttached;           /* 1 once the junction data is attached */
    uint8_t ucRoadFlags;          /* bits 0-1 background road flags; bit 4 line kind above 10 */
    uint8_t ucTypeFlags;          /* bits 5-7 property flags; bit 2 line flag bits 4-5; bit 3 class 2; bit 4 class 4 */
    uint8_t ucKind;
    uint8_t ucClass;
    uint8_t ucLineFlags;          /* line flag bits 1-3 */
    uint8_t ucLaneCount;
    uint8_t ucJunctionCount;
    uint8_t ucBackValue;
    uint8_t ucWidthClass;
    uint8_t ucReserved;
    uint16_t usValue;
    int16_t sPropValue;
    uint16_t usCount;
    uint16_t usReserved;
    uint32_t unNameWord;
    uint32_t unSoundID;
    uint16_t *pusLanes;           /* low byte the lane, bits 14-15 the mark */
    tagGPOINT *pstPoints;         /* in driving order */
    uint8_t *pucNibbles;          /* count / 2 bytes, in driving order */
    tagGRECT stRect;
    tagGGUIDEJUNCTION *pstJunction;
    struct tagGGUIDEINFOROAD *pstNext; /* the caller's list */
    uint32_t unCaller;
} tagGGUIDEINFOROAD;

typedef struct tagGDLHANDLE tagGDLHANDLE;

/* Reader of one 2D road (m2dl_GetRoad's shape). */
typedef int32_t (*GDLROADREADER)(void *handle2d, const tagGVAEOBJECTID *key, int32_t direction, tagGMESHROAD *road);

/* Results: 0 success, GD_ERR_FAILED failure unless stated. */
int32_t gdl_Init(const tagDBLOADINFO *load);
int32_t gdl_Uninit(void);
tagGDLHANDLE *gdl_CreateAssociationID(void);
int32_t gdl_ReleaseAssociationID(tagGDLHANDLE *handle);
/* Fills *road with the next road of the route (the first call of a walk
 * takes road as the head of the route's list); returns the bytes of the
 * road's block (0 when none), *block its address. Pointers of the returned
 * record and of the junction data inside the block are offsets from the
 * block start (-1 for null); pstNext stays the caller's pointer. */
int32_t gdl_LoadGuideInfo(tagGDLHANDLE *handle, tagGGUIDEINFOROAD *road, void **block);
/* The target links of every junction entry of a road's record; the count
 * (0 when none), *keys the handle's array. */
int32_t gdl_GetAssociateRoadID(tagGDLHANDLE *handle, const tagGVAEOBJECTID *road, tagGVAEOBJECTID **keys);
int32_t gdl_IsCloseFile(tagGDLHANDLE *handle, const tagGADMINCODE *adcode);
int32_t gdl_FreeObject(tagGGUIDEINFOROAD *road);
int32_t gdl_GetSignPost(void);

/* Lane marks: lane i of count (1 to 16) gets 2-bit field i of mask << 14. */
void dbguide_MarkCurrentLane(uint16_t *lanes, int32_t count, uint32_t mask);

/* The 2D road reader of new handles (m2dl_GetRoad when null); tests use it
 * to walk roads they describe themselves. */
void gdl_SetRoadReader(GDLROADREADER reader);

GEXTERN_C_END

#endif
