/*
 * Route data handle: the road graph of the route network file as the path
 * search sees it.
 *
 * Meshes are loaded on demand from the open route network file (decoded
 * whole, with every mesh of their stored block) into the handle's chunk arena
 * and kept in one table per level: 512 buckets by mesh number & 0x1FF. The
 * last mesh looked up is remembered as a one-entry cache. Each loaded mesh
 * carries its state area: a search-state byte and an avoid-state byte per
 * link and, for a block-split mesh, a touched byte per block of arc records.
 *
 * Nothing here reports an error beyond 0 or an empty result: a missing file,
 * mesh, block or arena chunk makes the link absent.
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
    ROUL_FAR_BLOCK_LIMIT = 10    /* touched blocks elsewhere per search */
};

/* One block of arc records of a block-split mesh. */
typedef struct tagVMROULBLOCK {
    uint32_t unFirstLink;
    uint32_t unLinkCount;
    const uint8_t *pRecords;     /* NULL until loaded */
} tagVMROULBLOCK;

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
} tagVMROUMESH;

typedef struct tagVMROULEVELTABLE {
    uint32_t unMeshes;
    tagVMROUMESH **ppBuckets;     /* ROUL_BUCKETS entries, made on first use */
} tagVMROULEVELTABLE;

typedef struct tagVMROUDATAHANDLE {
    tagVMROULEVELTABLE astLevel[ROULF_LEVELS];
    /* Last mesh looked up. */
    uint32_t unLastLevel;
    uint32_t unLastMesh;
    uint8_t u8LastSubKey;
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
/* Frees the file, the arena and the handle; NULL is ignored. */
void roul_ReleaseDataHandle(tagVMROUDATAHANDLE *handle);

/* 3 (levels) for id 3; 1 for 4 (insert crossing roads) and 5 (use the
 * level-2 mesh corridor); 0 for any other id. */
int32_t roul_GetParam(tagVMROUDATAHANDLE *handle, int32_t id);
/* Forgets every loaded mesh, the cache and the block-load counters and resets
 * the arena completely; the file stays open. */
void roul_FreeAllData(tagVMROUDATAHANDLE *handle);

/* The loaded mesh of (level, mesh number, sub-key), loading its block on
 * first use; NULL when the mesh is not in the file or does not load. */
tagVMROUMESH *roul_GetRoulMesh(tagVMROUDATAHANDLE *handle, uint32_t level, uint32_t mesh, uint8_t subKey);

/* Arc record and end nodes of a link (level in u8LayerID); loads the link's
 * mesh, and for a block-split mesh its block, on first use. 1 with the arc
 * record; 0 without: the mesh or link is absent (out zeroed), or the link
 * is not available in this search (its end nodes are still given). */
int32_t roul_GetArcInfo(tagVMROUDATAHANDLE *handle, const tagGVAEOBJECTID *link, tagVMARCINFO *out);

/* State bytes of a link; 0 for an absent link. Set returns 1 when stored. */
uint8_t roul_GetLinkSearchState(tagVMROUDATAHANDLE *handle, const tagGVAEOBJECTID *link);
int32_t roul_SetLinkSearchState(tagVMROUDATAHANDLE *handle, const tagGVAEOBJECTID *link, uint8_t state);
uint8_t roul_GetLinkAvoidState(tagVMROUDATAHANDLE *handle, const tagGVAEOBJECTID *link);
/* Clears the search-state bytes of every loaded mesh of a level (level 0:
 * also the block-touched bytes) and both block-load counters. */
void roul_ResetLinkSearchState(tagVMROUDATAHANDLE *handle, uint32_t level);

GEXTERN_C_END

#endif
