/*
 * Route data handle: the road graph of the route network file as the path
 * search sees it.
 *
 * Meshes are loaded on demand from the open route network file (decoded
 * whole, with every mesh of their stored block) into the handle's chunk arena
 * and kept in one table per level: 512 buckets by mesh number & 0x1FF. The
 * last mesh looked up is remembered as a one-entry cache. Decoded meshes
 * belong to the open file rather than to one search: a search ends with
 * roul_ReleaseSearchData, which keeps them for the next search within a
 * bound on the memory they take (ROUL_KEEP_BYTES); roul_FreeAllData, a city
 * update and the handle's release forget them. Each loaded mesh
 * carries its state area: a search-state byte and an avoid-state byte per
 * link and, for a block-split mesh, a touched byte per block of arc records.
 * Nodes the search reaches are decoded once into node memos kept with their
 * mesh in the same part of the arena (so they count against the bound).
 *
 * Files. A handle made by roul_CreateHandle finds the route network file
 * (type 43) of each mesh through the data layer, by the level's layer (level
 * 0 -> layer 4, 1 -> 3, 2 -> 2), and reads the mesh at the entry number the
 * layer gives; one file stays open until another is needed. The data layer
 * links this library and hands it its entry points (roul_SetDataLayer); the
 * library never links the data layer. A handle made from a path reads that
 * one file, whose entry numbers are the mesh numbers (tools, tests); it finds
 * the upper mesh of a link by the upper link's down-link list.
 *
 * Positioning has its own small location-road handle (roul_CreateLocHandle).
 *
 * Nothing here reports an error beyond 0 or an empty result: a missing file,
 * mesh, block or arena chunk makes the link absent. Every count, offset and
 * size read from a file is checked (Engine/route/roulfile.h), block numbers
 * against the block count, corridor rows against the matrix side, and a
 * decoded size no stored block could inflate to is refused before memory is
 * taken for it.
 *
 * A handle is used by one thread at a time.
 */
#ifndef NAVI_ENGINE_ROUL_H
#define NAVI_ENGINE_ROUL_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/route/rou_mem.h"
#include "Engine/route/roulfile.h"

GEXTERN_C_BEGIN

enum {
    ROUL_BUCKETS = 512,
    ROUL_BUCKET_MASK = 0x1FF,
    ROUL_NEAR_BLOCK_LIMIT = 2,   /* touched blocks of the near range per search */
    ROUL_FAR_BLOCK_LIMIT = 10,   /* touched blocks elsewhere per search */
    ROUL_MAX_RELATED = 256,      /* links at one node (a complex node counts them in a byte) */
    ROUL_MAX_CITIES = 1000,      /* cities of a city corridor file */
    ROUL_RECENT_SLOTS = 256      /* meshes per level remembered besides the last one */
};

/* Decoded meshes kept from one search to the next (roul_ReleaseSearchData)
 * while the arena's kept part stays within this many bytes. */
#define ROUL_KEEP_BYTES (24u * 1024u * 1024u)

/* File types of the route network in the map database. */
#define ROUL_FILE_NETWORK ROULF_FILE_NETWORK
#define ROUL_FILE_MESH_CORRIDOR ROULF_FILE_MESH_CORRIDOR
#define ROUL_FILE_CITY_CORRIDOR ROULF_FILE_CITY_CORRIDOR

/* The data layer's entry points that the route library uses. The data layer
 * hands them over (roul_SetDataLayer) before it starts the library; the
 * library never links the data layer itself. Keys carry the data layer's
 * layer number in u8LayerID (route level 0 -> layer 4, 1 -> 3, 2 -> 2). */
typedef struct tagROULDATALAYER {
    /* The data offset of a file type (5 for the route network). */
    uint32_t (*pfnGetFileEncode)(uint32_t type);
    /* Path ("directory" "name") of the file of 'type' that holds the mesh of
     * key, and the mesh's 1-based entry number in it (the mesh number inside
     * the city); 0, or non-zero when there is none. */
    int32_t (*pfnFindFile)(uint32_t type, const tagGVAEOBJECTID *key, GCHAR *path, uint32_t *entry);
    /* The mesh key one layer up of a mesh key; 0 or non-zero. */
    int32_t (*pfnGetTopLayMapNo)(const tagGVAEOBJECTID *key, tagGVAEOBJECTID *out);
    /* Administrative codes of points. */
    void *(*pfnCreateAdCodeHandle)(void);
    int32_t (*pfnReleaseAdCodeHandle)(void *handle);
    int32_t (*pfnIsCloseAdCodeFile)(void *handle, const tagGADMINCODE *adcode);
    /* City-level codes of the areas a point lies in, at most max; the count. */
    int32_t (*pfnGetCityCodes)(void *handle, const tagGPOINT *point, tagGADMINCODE *codes, int32_t max);
    /* The city corridor file (type 10) of a country's data: path; 0 or non-zero. */
    int32_t (*pfnFindCityCorridor)(int32_t country, GCHAR *path);
    /* Links of POIs. */
    void *(*pfnCreateLinksHandle)(void);
    int32_t (*pfnReleaseLinksHandle)(void *handle);
    int32_t (*pfnIsCloseLinksFile)(void *handle, const tagGADMINCODE *adcode);
    int32_t (*pfnGetLinksByPOI)(void *handle, const void *poi, void **links);
    /* The directory of a city's data (its files' paths start with it); 0 or non-zero. */
    int32_t (*pfnGetDirByAdCode)(const tagGADMINCODE *adcode, GCHAR *dir);
} tagROULDATALAYER;

/* One block of arc records of a block-split mesh. */
typedef struct tagVMROULBLOCK {
    uint32_t unFirstLink;
    uint32_t unLinkCount;
    const uint8_t *pRecords;     /* NULL until loaded */
} tagVMROULBLOCK;

struct tagVMROULNODEMEMO;

/* A loaded mesh with its state area (one bucket entry of a level table). */
typedef struct tagVMROUMESH {
    uint32_t unLevel;
    uint32_t unMesh;
    uint8_t u8SubKey;
    tagROULMESHVIEW stView;       /* arrays in the decoded block */
    uint32_t unLinks;             /* links of the mesh (block-split: every link) */
    int32_t bSplit;
    tagROULMESHENTRY stEntry;     /* block-split: the entry with its block head */
    tagVMROULBLOCK *pBlocks;      /* block-split: unBlocks entries */
    uint8_t *pSearchState;        /* unLinks bytes */
    uint8_t *pAvoidState;         /* unLinks bytes; bit 0 avoided, bit 1 avoided on re-planning, bit 2 traffic */
    uint8_t *pBlockTouched;       /* block-split: one byte per block */
    struct tagVMROUMESH *pNext;   /* next in the bucket */
    uint16_t usArea;              /* area number of the ids that loaded it (finds its file again) */
    uint32_t unEntry;             /* entry number in its file's level table, 0 until known */
    uint16_t *pLinkBlock;         /* block-split: block of each link (0 base part, 0xFFFF none) */
    /* Node memos (roul_GetNodeMemo), one slot per node record, made on first
     * use; kept with the mesh. */
    struct tagVMROULNODEMEMO **ppNodeMemo;
} tagVMROUMESH;

typedef struct tagVMROULEVELTABLE {
    uint32_t unMeshes;
    tagVMROUMESH **ppBuckets;     /* ROUL_BUCKETS entries, made on first use */
} tagVMROULEVELTABLE;

/* Down links of an upper link, in the upper link's direction. */
typedef struct tagVMDOWNLINKS {
    uint32_t unCount;
    const tagGVAEOBJECTID *pIds;  /* level - 1, same area, entry mesh and object id */
    const uint32_t *punOnes;      /* 1 per entry */
    const uint32_t *punLengths;   /* 0.1 m */
} tagVMDOWNLINKS;

/* One avoid entry of a plan: flags (1 avoided road, 2 avoided road during
 * re-planning, 4 traffic event to avoid) and the road's id on each level. */
typedef struct tagVMAVOIDENTRY {
    uint16_t usFlags;
    uint16_t usReserved;
    const tagGVAEOBJECTID *pIds;  /* ROULF_LEVELS ids */
} tagVMAVOIDENTRY;

/* The node the search asked about last (roul_GetRelateLink, roul_CheckLimit,
 * roul_GetAddedInfo), decoded once for all the links it tries there. Valid while
 * its mesh stays loaded; cleared whenever the meshes are forgotten. */
typedef struct tagVMROULNODECACHE {
    const struct tagVMROUMESH *pMesh;  /* NULL: nothing cached */
    uint32_t unNode;
    int32_t bNode;                /* the node record reads */
    int32_t bLists;               /* it has lists: not a border node or patch, complex record read */
    int32_t bListFlag1;           /* node flag 1 of the lists (complex: its fourth byte's bit 7) */
    tagROULNODE stNode;
    uint32_t unRelated;
    uint32_t unFirstProhibited;
    uint32_t unProhibited;
    uint32_t unFirstTimed;
    uint32_t unTimed;
    uint32_t aunRelatedLinks[ROUL_MAX_RELATED];  /* link of each related entry, 0xFFFFFFFF unreadable */
    uint8_t au8RelatedStarts[ROUL_MAX_RELATED];  /* 1: that link starts at the node */
} tagVMROULNODECACHE;

typedef struct tagVMROUDATAHANDLE {
    tagVMROULEVELTABLE astLevel[ROULF_LEVELS];
    /* Last mesh looked up. */
    uint32_t unLastLevel;
    uint32_t unLastMesh;
    uint8_t u8LastSubKey;
    uint16_t usLastArea;          /* area of the last id looked up (roul_GetRoulMesh loads with it) */
    /* Meshes looked up lately, by (mesh, sub-key): one bucket of a level can
     * hold many sub-keys of one mesh number. Cleared with the tables. */
    tagVMROUMESH *apRecent[ROULF_LEVELS][ROUL_RECENT_SLOTS];
    tagVMROUMESH *pLast;
    tagVMCHUNKARENA stArena;
    int32_t bArena;
    uint32_t aunBlockLoads[2];    /* touched blocks: near range, elsewhere */
    /* The open route network file, whole in memory. */
    uint8_t *pFile;
    uint32_t unFileSize;
    int32_t bHead;                /* the file head read */
    tagROULFILEHEAD stHead;
    uint32_t unLevel2Meshes;
    uint32_t unBlockDecodes;      /* stored blocks decoded since creation */
    /* Files through the data layer (roul_CreateHandle); else the one file
     * given by path, whose entry numbers are the mesh numbers. */
    int32_t bDataLayer;
    GCHAR szFile[GMAX_PATH];      /* path of the open file ("" none) */
    uint32_t unFileReads;         /* route network files read since creation */
    /* Corridor files of a handle made from a path (roul_SetCorridorFiles). */
    uint8_t *pMeshCorridorFile;
    uint32_t unMeshCorridorSize;
    uint8_t *pCityCorridorFile;
    uint32_t unCityCorridorSize;
    /* Departure of the plan: date (byte0 << 16 | byte1 << 8 | byte2) and half-hour slot. */
    uint32_t unDepartDate;
    uint8_t u8DepartSlot;
    uint8_t bCorridorCheck;       /* level-2 border nodes only into corridor meshes */
    uint8_t *pCorridor;           /* one byte per level-2 mesh entry, 1: in the corridor */
    uint32_t unCorridorMeshes;
    /* Avoid list of the plan (by reference). */
    const tagVMAVOIDENTRY *pAvoid;
    int32_t nAvoid;
    /* Outputs. */
    tagGVAEOBJECTID astRelated[ROUL_MAX_RELATED];
    uint8_t au8Related[ROUL_MAX_RELATED];
    tagGVAEOBJECTID *pDownIds;
    uint32_t *punDownOnes;
    uint32_t *punDownLengths;
    uint32_t unDownCapacity;
    tagVMDOWNLINKS stDown;
    tagGVAEOBJECTID *pCrossIds;
    uint8_t *pCrossBytes;
    uint32_t unCrossCapacity;
    /* Up-road data of the level-0 mesh read last. */
    uint8_t *pUpRoad;
    uint32_t unUpRoadCapacity;
    int32_t bUpRoad;
    uint32_t unUpRoadMesh;
    uint16_t usUpRoadArea;
    uint8_t u8UpRoadPad[2];
    tagROULUPROAD stUpRoad;
    /* Upper mesh of each lower mesh met so far (level << 32 | mesh -> upper). */
    uint64_t *pTopKeys;
    uint32_t *punTopMeshes;
    uint32_t unTopCapacity;       /* power of two, 0 before the first */
    uint32_t unTopCount;
    /* Cities on the way. */
    void *pAdCode;
    uint32_t aunCities[ROUL_MAX_CITIES];
    tagVMROULNODECACHE stNodeCache;
} tagVMROUDATAHANDLE;

/* Arc info of a link. */
typedef struct tagVMARCINFO {
    tagGVAEOBJECTID stStartNode;
    tagGVAEOBJECTID stEndNode;
    const uint8_t *pArc;          /* the 24-byte arc record, NULL when the link is not available */
} tagVMARCINFO;

/* Creates a route data handle over the route network file at path (the
 * entry used before the data layer opens the file by its layers, and by
 * tests). The handle is made even when the file does not open or read: every
 * link is then absent. NULL only when memory is not available. */
tagVMROUDATAHANDLE *roul_CreateHandleFromPath(const char *path);
/* The same over a route network file already in memory (copied). */
tagVMROUDATAHANDLE *roul_CreateHandleFromMemory(const void *bytes, uint32_t size);
/* Frees the file, the arena and the handle; NULL is ignored. */
void roul_ReleaseDataHandle(tagVMROUDATAHANDLE *handle);

/* 3 (levels) for id 3; 1 for 4 (insert crossing roads) and 5 (use the
 * level-2 mesh corridor); 0 for any other id. */
int32_t roul_GetParam(tagVMROUDATAHANDLE *handle, int32_t id);
/* Forgets every loaded mesh, the cache and the block-load counters and resets
 * the arena completely; the file stays open. The level-2 corridor of the leg
 * and its check go as well. */
void roul_FreeAllData(tagVMROUDATAHANDLE *handle);
/* The end of a leg search. Decoded meshes are data of the open file, not of
 * one search: they stay loaded for the next search as long as the arena's
 * kept part is at most ROUL_KEEP_BYTES (beyond it everything goes, as with
 * roul_FreeAllData). What belongs to the search goes in either case: the
 * search-state bytes, the block-touched bytes and both block-load counters,
 * the loaded blocks of arc records (the arena's front part), the level-2
 * corridor and its check. Avoid-state bytes stay as the current avoid list
 * (roul_SetAvoidInfo) makes them. */
void roul_ReleaseSearchData(tagVMROUDATAHANDLE *handle);

/* The loaded mesh of (level, mesh number, sub-key), loading its block on
 * first use; NULL when the mesh is not in the file or does not load. */
tagVMROUMESH *roul_GetRoulMesh(tagVMROUDATAHANDLE *handle, uint32_t level, uint32_t mesh, uint8_t subKey);

/* Arc record and end nodes of a link (level in u8LayerID); loads the link's
 * mesh, and for a block-split mesh its block, on first use. 1 with the arc
 * record; 0 without: the mesh or link is absent (out zeroed), or the link
 * is not available in this search (its end nodes are still given). */
int32_t roul_GetArcInfo(tagVMROUDATAHANDLE *handle, const tagGVAEOBJECTID *link, tagVMARCINFO *out);

/* What the search reads of a link it reaches, in one look-up: the arc record
 * (loaded as by roul_GetArcInfo, NULL when the link is not available in this
 * search), its search-state byte, to be read and written in place until the
 * meshes are released, and its avoid-state byte. */
typedef struct tagVMLINKREF {
    const uint8_t *pArc;
    uint8_t *pSearchState;        /* NULL for an absent link */
    uint8_t u8AvoidState;
} tagVMLINKREF;
/* 1 with the arc record; 0 without (out zeroed for an absent link). */
int32_t roul_GetLinkRef(tagVMROUDATAHANDLE *handle, const tagGVAEOBJECTID *link, tagVMLINKREF *out);

/* State bytes of a link; 0 for an absent link. Set returns 1 when stored. */
uint8_t roul_GetLinkSearchState(tagVMROUDATAHANDLE *handle, const tagGVAEOBJECTID *link);
int32_t roul_SetLinkSearchState(tagVMROUDATAHANDLE *handle, const tagGVAEOBJECTID *link, uint8_t state);
uint8_t roul_GetLinkAvoidState(tagVMROUDATAHANDLE *handle, const tagGVAEOBJECTID *link);
/* The search-state byte of a link in place (read and written until the
 * meshes are released); NULL for an absent link, whose state reads 0 and
 * takes no store. */
uint8_t *roul_GetLinkSearchStateByte(tagVMROUDATAHANDLE *handle, const tagGVAEOBJECTID *link);
/* Clears the search-state bytes of every loaded mesh of a level (level 0:
 * also the block-touched bytes) and both block-load counters. */
void roul_ResetLinkSearchState(tagVMROUDATAHANDLE *handle, uint32_t level);


/* ---- Graph access beyond arcs (ids as for roul_GetArcInfo; a node id is
 * the node's mesh with sub-key << 24 | node index). Output arrays belong to
 * the handle and stay valid until the next call of the same operation. ---- */

/* Up-link info of a link: the covering link one level up. */
typedef struct tagVMUPLINKINFO {
    tagGVAEOBJECTID stUpLink;     /* level + 1, same area, upper mesh, stored up-link value */
    uint16_t usPosition;          /* 1-based position in the upper link's down-link list */
    uint16_t usDownCount;         /* the link's own down-link count (1 when its mesh has none) */
    uint16_t usOne;               /* 1 */
    uint16_t usReserved;
} tagVMUPLINKINFO;


/* Turn value and node flags at a node between two links. */
typedef struct tagVMADDEDINFO {
    tagGVAEOBJECTID stFrom;
    tagGVAEOBJECTID stTo;
    tagGVAEOBJECTID stNode;
    int32_t nTurnValue;           /* out */
    uint32_t unNodeFlags;         /* out: bit 0 node flag 1, bit 1 node flag 2 (toll station) */
} tagVMADDEDINFO;

/* Level-2 mesh corridor request (roul_SetParam 6). */
typedef struct tagVMCORRIDORREQUEST {
    tagGVAEOBJECTID stLink;       /* a level-2 link id (finds the corridor file) */
    uint32_t unForward;
    const uint32_t *punForward;   /* level-2 mesh numbers of the forward front */
    uint32_t unBackward;
    const uint32_t *punBackward;
} tagVMCORRIDORREQUEST;


/* Links at a node with their direction values (1: the link starts at the
 * node, 0: it ends there); 0 and NULLs when none. */
int32_t roul_GetRelateLink(tagVMROUDATAHANDLE *handle, const tagGVAEOBJECTID *node, const tagGVAEOBJECTID **ids,
                           const uint8_t **values);
/* A node decoded once for as long as its mesh stays loaded: the links at it
 * as roul_GetRelateLink gives them (resolved across border and patch nodes),
 * what its lists hold and its node flags. */
typedef struct tagVMROULNODELINK {
    struct tagVMROUMESH *pMesh;   /* the mesh the link lies in (the node's, or a neighbour's) */
    uint32_t unLink;              /* link index (the 24 bits of its id) */
    uint8_t u8StartsHere;         /* 1: the link starts at the node, 0: it ends there */
    uint8_t bEnds;                /* the link's end nodes read (it may have an arc) */
    uint8_t au8Pad[2];
} tagVMROULNODELINK;

#define ROUL_MEMO_NODE 0x01u      /* the node record reads */
#define ROUL_MEMO_LIMITS 0x02u    /* prohibited pairs or timed restrictions: roul_CheckLimit may say more than 0 */
#define ROUL_MEMO_TURNS 0x04u     /* turn values: roul_GetAddedInfo may give a turn value */

typedef struct tagVMROULNODEMEMO {
    uint16_t usLinks;
    uint8_t u8Memo;               /* ROUL_MEMO_* */
    uint8_t u8NodeFlags;          /* the node flags roul_GetAddedInfo gives */
    const tagVMROULNODELINK *pLinks;
} tagVMROULNODEMEMO;

/* The memo of a node (made on first use); NULL when its links depend on the
 * leg (a level-2 node while the corridor check is on) or a neighbouring mesh
 * did not load: roul_GetRelateLink answers those. Valid until the meshes are
 * forgotten (roul_FreeAllData, or roul_ReleaseSearchData beyond the bound). */
const tagVMROULNODEMEMO *roul_GetNodeMemo(tagVMROUDATAHANDLE *handle, const tagGVAEOBJECTID *node);
/* roul_GetLinkRef of a link of a node memo, without looking its mesh up. */
int32_t roul_GetNodeLinkRef(tagVMROUDATAHANDLE *handle, const tagVMROULNODELINK *link, tagVMLINKREF *out);

/* Turn limits: a prohibited pair always forbids the turn; a timed
 * restriction in force at the departure slot is told apart so that the
 * search may still pass it near the start at a high price. */
#define ROUL_LIMIT_NONE 0
#define ROUL_LIMIT_PROHIBITED 1
#define ROUL_LIMIT_TIMED 2
/* ROUL_LIMIT_PROHIBITED when the turn from 'from' into 'to' at 'node' is
 * prohibited, ROUL_LIMIT_TIMED when a timed restriction holds it at the
 * departure slot, else ROUL_LIMIT_NONE. */
int32_t roul_CheckLimit(tagVMROUDATAHANDLE *handle, const tagGVAEOBJECTID *from, const tagGVAEOBJECTID *to,
                        const tagGVAEOBJECTID *node);
/* Fills the turn value and node flags of the request; 1 when the node was found. */
int32_t roul_GetAddedInfo(tagVMROUDATAHANDLE *handle, tagVMADDEDINFO *request);
/* 1 with the covering link one level up; 0 when none. */
int32_t roul_GetUpLinkId(tagVMROUDATAHANDLE *handle, const tagGVAEOBJECTID *link, tagVMUPLINKINFO *out);
/* Down links of an upper link (unCount 0 when none); never NULL. */
const tagVMDOWNLINKS *roul_GetDownLinkInfo(tagVMROUDATAHANDLE *handle, const tagGVAEOBJECTID *upper);
/* Level-1 and level-2 road ids of a level-0 link; 1, or 0 with both zeroed. */
int32_t roul_GetUpRoadIds(tagVMROUDATAHANDLE *handle, const tagGVAEOBJECTID *link, tagGVAEOBJECTID *level1,
                          tagGVAEOBJECTID *level2);
/* Roads crossed between 'link' and 'next' at the link's end (endFlag 1) or
 * start (0): count, ids and bytes. */
int32_t roul_GetCrossRoads(tagVMROUDATAHANDLE *handle, const tagGVAEOBJECTID *link, int32_t endFlag,
                           const tagGVAEOBJECTID *next, const tagGVAEOBJECTID **ids, const uint8_t **values);
/* 2: departure date and slot from the first five bytes of the option block
 * (date bytes 0-2, hour, minute); 6: the level-2 mesh corridor from a
 * tagVMCORRIDORREQUEST; 7: corridor check on; 1 and 5: nothing. 1 when
 * handled, 0 for other ids or bad values. */
int32_t roul_SetParam(tagVMROUDATAHANDLE *handle, int32_t id, const void *value);
/* After a level's search: drops the lazily loaded parts of the level's
 * meshes (crossing data, down-link data, blocks) and their state. */
void roul_FreeData(tagVMROUDATAHANDLE *handle, uint32_t level);
/* The plan's avoid list (kept by reference until the next call); the
 * avoid-state bytes of named links are set as their meshes load. */
void roul_SetAvoidInfo(tagVMROUDATAHANDLE *handle, const tagVMAVOIDENTRY *list, int32_t count);
/* The city codes a plan between the points may pass; count, list in the handle. */
int32_t roul_GetRoutePathCityList(tagVMROUDATAHANDLE *handle, const tagGPOINT *points, int32_t count,
                                  const uint32_t **list);

/* ---- Handles and module ---- */

/* Hands the data layer's entry points to the library (copied; NULL forgets
 * them). Called by the data layer before roul_Init. */
void roul_SetDataLayer(const tagROULDATALAYER *layer);
/* Remembers the data offset of the route network file; 1. */
int32_t roul_Init(void);
/* Forgets the module's shared state (the kept decoded blocks among it); 0. */
int32_t roul_UnInit(void);
/* A route data handle that finds each mesh's file through the data layer
 * (by the level's layer); NULL when memory is not available. */
tagVMROUDATAHANDLE *roul_CreateHandle(void);
/* Closes the file, frees the buffers, the arena, the admin-code handle and
 * the handle (either kind of handle); NULL is ignored. */
void roul_ReleaseHandle(tagVMROUDATAHANDLE *handle);
/* The corridor files of a handle made from a path (mesh corridor, city
 * corridor; either may be NULL). 1 when every named file was read. */
int32_t roul_SetCorridorFiles(tagVMROUDATAHANDLE *handle, const char *meshCorridorPath, const char *cityCorridorPath);
/* The same from files already in memory (copied; NULL leaves that file as it was). 1 when stored. */
int32_t roul_SetCorridorBytes(tagVMROUDATAHANDLE *handle, const void *meshCorridor, uint32_t meshCorridorSize,
                              const void *cityCorridor, uint32_t cityCorridorSize);
/* A city's data is about to change or goes: the open route file is closed
 * and the admin-code file of that city released; 0. */
int32_t roul_PrepareUpdateCityDB(tagVMROUDATAHANDLE *handle, const tagGADMINCODE *adcode);
int32_t roul_DeleteCityDB(tagVMROUDATAHANDLE *handle, const tagGADMINCODE *adcode);
int32_t roul_UpdateCityDBFinished(tagVMROUDATAHANDLE *handle, const tagGADMINCODE *adcode);
/* Bulk loading is not offered: 0. */
int32_t roul_GetRouDataTotalSize(void *request);
int32_t roul_LoadDataToBuffer(void *request, void *buffer);
int32_t roul_GetProhibitedPath(tagVMROUDATAHANDLE *handle, const tagGVAEOBJECTID *link, void *out);

/* Links of POIs: forwarded to the data layer's association reader. */
void *roul_CreateLinksHandle(void);
int32_t roul_ReleaseLinksHandle(void *handle);
int32_t roul_IsCloseLinksFile(void *handle, const tagGADMINCODE *adcode);
int32_t roul_GetLinksByPOI(void *handle, const void *poi, void **links);

/* ---- Location-road handle (positioning): the roads at the ends of a
 * level-0 link, from up to four cached meshes. ---- */
enum {
    ROUL_LOC_SLOTS = 4,
    ROUL_LOC_MAX_ROADS = 20       /* roads positioning asks for at one end */
};

/* One cached mesh. Its decoded block is shared with the other slots that
 * hold meshes of the same block of the same file: a block is decoded once
 * while any slot keeps it. */
typedef struct tagVMLOCMESH {
    int32_t bLoaded;
    int32_t bInUse;               /* the mesh of the link being answered: never replaced meanwhile */
    uint32_t unMisses;            /* look-ups this slot did not answer since it was loaded */
    uint32_t unMesh;
    uint8_t u8SubKey;
    uint16_t usArea;
    uint8_t *pBlock;
    void *pKept;                  /* a hold on the module's kept block pBlock lies in (read in place, never
                                     written), or NULL when pBlock is the handle's own */
    uint32_t unBlockSize;         /* decoded bytes in pBlock */
    uint32_t unBlockPos;          /* file position of the stored block pBlock was decoded from */
    tagROULMESHVIEW stView;       /* arrays in pBlock */
    GCHAR szFile[GMAX_PATH];      /* the file it was read from */
} tagVMLOCMESH;

typedef struct tagVMLOCHANDLE {
    tagVMLOCMESH astMesh[ROUL_LOC_SLOTS];
    int32_t bDataLayer;
    uint8_t *pFile;               /* the open file, whole */
    uint32_t unFileSize;
    int32_t bHead;
    tagROULFILEHEAD stHead;
    GCHAR szFile[GMAX_PATH];
    uint32_t unFileReads;         /* files read since creation */
    uint32_t unMeshReads;         /* meshes read into a slot since creation */
    uint32_t unBlockDecodes;      /* blocks decoded since creation */
    /* The meshes of the block last laid out (roulf_ParseBlock), kept while
     * a slot holds that block: another mesh of it is read without laying
     * the block out again. Forgotten when the block is freed. */
    const uint8_t *pViewBlock;
    uint32_t unViewBlockSize;
    uint32_t unViewSplit;         /* the lay-out's split total */
    int32_t lViewCount;
    tagROULMESHVIEW *pstViews;
    uint32_t unBlockLayouts;      /* blocks laid out since creation */
} tagVMLOCHANDLE;

/* A zeroed location-road handle that finds files through the data layer;
 * NULL when memory is not available. */
tagVMLOCHANDLE *roul_CreateLocHandle(void);
/* The same over the one route network file at path (entry numbers are mesh numbers). */
tagVMLOCHANDLE *roul_CreateLocHandleFromPath(const char *path);
/* The same over a route network file already in memory (copied). */
tagVMLOCHANDLE *roul_CreateLocHandleFromMemory(const void *bytes, uint32_t size);
/* Closes its file, frees the cached meshes and the handle; 0. NULL is ignored. */
int32_t roul_ReleaseLocHandle(tagVMLOCHANDLE *handle);
/* The roads at the start (endFlag 1) or the end (endFlag 0) of a level-0
 * link, at most capacity, with their relation (1: the road starts there,
 * 0: it ends there): a patch node gives the one patched link, a border node
 * the neighbour's border link (or, when the border names an ordinary node
 * of the neighbouring mesh, that node's links), a complex node the links of
 * its full link list (entry c of the full link index is the first list entry
 * of complex node c; its list runs to the next entry's first, the last one
 * to the end of the lists), a simple node its related links. A connector
 * among them (roulf_ArcIsConnector) is not a road: it is replaced by the
 * roads behind the other connectors of the hub node it leads to. The count,
 * 0 when none. */
int32_t roul_GetLocRelateRoad(tagVMLOCHANDLE *handle, const tagGVAEOBJECTID *link, int32_t endFlag,
                              tagGVAEOBJECTID *ids, uint8_t *values, int32_t capacity);
/* The speed of a level-0 link in km/h (its arc record's: the speed limit,
 * else its kind's default), 0 when unknown (no such link, no data). */
uint32_t roul_GetLocLinkSpeed(tagVMLOCHANDLE *handle, const tagGVAEOBJECTID *link);
/* Closes the handle's file and drops the cached meshes of that city, and
 * forgets the decoded blocks the module keeps (roul_ForgetLocBlocks); 1 when
 * a file was open. */
int32_t roul_IsCloseLocFile(tagVMLOCHANDLE *handle, const tagGADMINCODE *adcode);
/* The module keeps the blocks that handles made by roul_CreateLocHandle
 * decode (up to 16 MiB, the least recently used going first), shared by
 * those handles and kept when they are released, so that a new handle
 * (positioning started again) neither decodes nor copies them again: its
 * slots read them in place. This forgets them: the data layer calls it when
 * a city's files are replaced, and roul_UnInit; a block a slot still reads
 * stays until that slot lets it go. Handles of other threads may use the
 * kept blocks meanwhile. */
void roul_ForgetLocBlocks(void);

GEXTERN_C_END

#endif
