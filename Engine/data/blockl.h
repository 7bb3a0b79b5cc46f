/*
 * 3D block reader.
 *
 * The 3D block file of a city (file type 55) holds, per mesh, up to eight
 * packs, and in every pack the data of up to 256 sub-meshes (16 x 16 over the
 * mesh): areas with their own triangulation, an optional height class and an
 * optional 3D model reference. BlockL_ finds the sub-meshes that cover the
 * visible rectangle, reads and inflates their data, converts it into one
 * buffer per sub-mesh in the form the map scene draws, computes per sub-mesh
 * height thresholds for thinning out buildings at far zoom, and keeps the
 * loaded sub-meshes under 2 MiB. It is reached through the 3D data loader
 * front (m3dl_).
 *
 * Sub-mesh grid: 16 columns of 7,812.5 units and 16 rows of 6,250 units from
 * the mesh's north-west corner. The rows are not 83,333 / 16 high: the sixteen
 * rows span 100,000 units, so rows 14 and 15 lie south of the mesh rectangle.
 * Stored block files are cut on this grid, so it stays as it is; the
 * real-scene models use another grid (5,208-unit rows).
 *
 * Safe forms: every position, count and size read from a file is checked
 * against the file or the inflated data before use; a sub-mesh whose areas
 * do not fit the sizes its pack head declares is not converted.
 *
 * No locks: a handle and its records belong to the map scene's drawing thread.
 */
#ifndef NAVI_ENGINE_BLOCKL_H
#define NAVI_ENGINE_BLOCKL_H

#include "Engine/data/dbl_types.h"

GEXTERN_C_BEGIN

#define BLOCKL_FILETYPE 55
#define BLOCKL_MAX_PACKS 8
#define BLOCKL_SUBMESHES 256
#define BLOCKL_MAX_ITEMS 128
#define BLOCKL_MAX_FILES 24          /* file objects of one mesh */
#define BLOCKL_READ_BUFFER 204800
#define BLOCKL_MAX_TOTAL 1048575     /* largest inflated data of one sub-mesh */
#define BLOCKL_MAX_MEMORY 2097152    /* loaded sub-meshes kept */
#define BLOCKL_MAX_POINTS 1251
#define BLOCKL_HEIGHT_CLASSES 100
/* Sub-mesh cells and the widening of an asked rectangle. */
#define BLOCKL_CELL_WIDTH 7812.5f
#define BLOCKL_CELL_HEIGHT 6250.0f
#define BLOCKL_WIDEN_X 10000
#define BLOCKL_WIDEN_Y 18000

/* Area flags. */
#define BLOCKL_AREA_INDEX16 0x04
#define BLOCKL_AREA_HEIGHT 0x08
#define BLOCKL_AREA_NOCOUNT 0x10
#define BLOCKL_AREA_DELTA16 0x20
#define BLOCKL_AREA_EXTRA 0x40
#define BLOCKL_AREA_MODEL 0x80

/* One entry of a converted sub-mesh's area index. */
typedef struct tagBLOCKAREAIDX {
    int32_t lLeft;
    int32_t lTop;
    int32_t lRight;
    int32_t lBottom;
    int32_t lPos;     /* of the converted area record in the buffer */
    int32_t lPack;
} tagBLOCKAREAIDX;

typedef struct tagBLOCKSUBPACK {
    uint32_t unPos;   /* of the pack's data in the buffer */
    uint8_t ucW0;
    uint8_t ucW1;
    uint8_t ucW2;
    uint8_t ucPad;
    int32_t lA;
    int32_t lB;
    int32_t lC;       /* model id base */
    uint16_t usRegion;
    uint16_t usPad;
} tagBLOCKSUBPACK;

/* One sub-mesh as the map scene holds it. */
typedef struct tagBLOCKSUBMESH {
    int32_t lState;            /* 1 in use, 0 no longer needed */
    int32_t lKeepAlive;        /* the map scene's */
    tagGVAEOBJECTID stKey;     /* level, -, region, world mesh id, sub-mesh id 1-256 */
    int32_t lOriginX;
    int32_t lOriginY;
    int32_t lReserved;
    int32_t lPackCount;
    int32_t lBufSize;
    uint8_t *pBuf;             /* owned once converted */
    int32_t lAreaCount;
    tagBLOCKSUBPACK astPacks[BLOCKL_MAX_PACKS];
    tagBLOCKAREAIDX *pstAreaIdx;
    int32_t lThresholdSet;
    int32_t lFar;
    int32_t lMiddle;
    int32_t lNear;
    int32_t lFarCount;
    int32_t lMiddleCount;
    int32_t lReserved2;
} tagBLOCKSUBMESH;

/* One entry of the sub-mesh list. */
typedef struct tagBLOCKMESHITEM {
    int32_t lMatched;
    tagGVAEOBJECTID stKey;
    uint8_t aucReserved[28];
} tagBLOCKMESHITEM;

/* The reader handle. */
typedef struct tagBLOCKHANDLE {
    int32_t lSlots;
    void *pFiles;              /* the open file of each cache slot */
    tagDBFILERANK *pstRank;
    tagDBFILEOBJECT stObject;  /* the current file object */
    tagGRECT stLastRect;
    tagGRECT stRect;
    int32_t lCentreX;
    int32_t lCentreY;
    int32_t lView;
    int32_t lScale;
    uint8_t ucReserved;
    uint8_t ucItemCount;
    tagBLOCKMESHITEM *pstItems; /* 128 */
    int32_t lReadCapacity;
    uint8_t *pRead;
} tagBLOCKHANDLE;

/* Results: 0 success, GD_ERR_FAILED failure unless stated. */
int32_t BlockL_Init(void);
int32_t BlockL_UnInit(void);
tagBLOCKHANDLE *BlockL_CreateAssociationID(void);
int32_t BlockL_ReleaseAssociationID(tagBLOCKHANDLE *handle);
/* Builds the sub-mesh list of the handle's rectangle and scale; the item
 * count (0 to 128). */
int32_t BlockL_GetSubMeshInfo(tagBLOCKHANDLE *handle);
/* Reads and inflates the packs of one sub-mesh (key set) into the read buffer. */
int32_t BlockL_LoadSubMeshData(tagBLOCKHANDLE *handle, tagBLOCKSUBMESH *submesh);
/* Converts the read buffer into the record's own buffer and area index. */
int32_t BlockL_ParseOneSubMesh(tagBLOCKSUBMESH *submesh);
/* Options of BlockL_ParseOneSubMeshEx (0: as BlockL_ParseOneSubMesh). */
#define BLOCKL_PARSE_INDEX_UNALIGNED 0x1u /* the area index follows the packs without rounding to 4 */
#define BLOCKL_PARSE_KEEP_SIZE 0x2u       /* a failed sizing clears the buffer pointer only */
int32_t BlockL_ParseOneSubMeshEx(tagBLOCKSUBMESH *submesh, uint32_t options);
int32_t BlockL_ReleaseOneSubMesh(tagBLOCKSUBMESH *submesh);
/* The 2 MiB cap over the map scene's 128 record pointers; 0. */
int32_t BlockL_ControlMaxMem(tagBLOCKSUBMESH **submeshes);
/* 1 when a slot of the area was closed, else 0. */
int32_t BlockL_IsCloseFile(tagBLOCKHANDLE *handle, const tagGADMINCODE *adcode);
/* Sub-mesh ids of a rectangle inside a mesh, column-major; their count. */
int32_t BlockL_GetSubId(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t meshLeft, int32_t meshTop,
                        int32_t meshRight, int32_t meshBottom, int32_t *ids);

GEXTERN_C_END

#endif
