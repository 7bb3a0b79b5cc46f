/*
 * 3D blocks and real-city models of the map module (map3d_*): per frame of a
 * map object, the block buildings of the sub-meshes in view (areas of the 3D
 * block data with their height, outline, triangles and label), each decided
 * drawn, labelled or left out by its place in the tilted view, converted to
 * the frame's drawing coordinates and handed to the map view as the map
 * object's block list. The sub-meshes stay loaded in a table of 128 with an
 * age, like the 2D mesh cache: one not used for 20 frames is released.
 *
 * The block sub-mesh record is the 3D data loader's tagBLOCKSUBMESH
 * (Engine/data/blockl.h), read in one place (map3d.cpp): in use = lState,
 * life = lKeepAlive, id = stKey, mesh base = lOriginX, lOriginY and
 * lReserved, data = pBuf and lBufSize, areas = lAreaCount, area boxes =
 * pstAreaIdx (map coordinates; the class of an area is its pack), class
 * records = the packs (name-reference length = the width of w2, base = the
 * model id base, label style = the low 16 bits of pack word A), minimum
 * heights by scale class = lFar, lMiddle, lNear. Outline points are the
 * sub-mesh's 16-bit local units (y southwards), turned into map
 * coordinates with the mesh base.
 *
 * The real-city half stays idle: no real-city table is ever created
 * (map_IsRealCityExist is 0), so every real-city operation returns its
 * empty result and the graphics callbacks of map parameter 11 are never
 * called.
 *
 * Called by the map module (map.h); callers serialise.
 */
#ifndef NAVI_ENGINE_MAP_MAP3D_H
#define NAVI_ENGINE_MAP_MAP3D_H

#include "Engine/data/blockl.h"
#include "Engine/map/scene/mapobj.h"

GEXTERN_C_BEGIN

#define GMAP3D_MESHES 128
#define GMAP3D_LIFE 20
#define GMAP3D_PACK_BYTES 80000
#define GMAP3D_MAX_SCALE 120
#define GMAP3D_MAX_ITEMS 20000
/* Classification of a building in a tilted view. */
#define GMAP3D_OUT 0
#define GMAP3D_SHOWN 1
#define GMAP3D_NEAR 2

/* The area selection of one sub-mesh, kept for the frames of a zoom step. */
typedef struct tagGBLOCKPACK {
    tagGVAEOBJECTID stId;
    int16_t s16Count;
    uint16_t *pusArea;
    uint16_t *pusInTrap;
} tagGBLOCKPACK;

/* The block state (one per process). */
typedef struct tagGMAP3DBLOCK {
    int32_t nStatBytes;
    int32_t nMeshCount;
    tagBLOCKSUBMESH astMesh[GMAP3D_MESHES];
    uint8_t *pPackBuf;
    int32_t nPackUsed;             /* bytes of pPackBuf in use */
    int32_t nScaleClass;
    int32_t nPackCount;
    tagGBLOCKPACK astPack[GMAP3D_MESHES];
} tagGMAP3DBLOCK;

typedef struct tagGBLOCKLABEL {
    int32_t nKind;
    int16_t s16Zero;
    int16_t s16Style;
    int32_t nZero;
    int32_t nNameRef;              /* the stored bytes as an integer plus the class's base */
    int32_t nX;                    /* anchor, map coordinates */
    int32_t nY;
    int32_t nZero2;
    tagGPOINT stDraw;              /* anchor after the OpenGL transform */
} tagGBLOCKLABEL;

/* One building. */
typedef struct tagGBLOCKOBJ {
    int8_t bLabel;
    uint8_t ucKind;
    int8_t cColor;                 /* area index mod 3 */
    uint8_t ucZero;
    uint32_t unArea;
    int32_t nHeight;
    int32_t bNear;
    int32_t nZero;
    uint32_t nPointCount;
    int32_t nTriCount;
    int32_t nScrLeft;              /* the area box after the OpenGL transform */
    int32_t nScrTop;
    int32_t nScrRight;
    int32_t nScrBottom;
    uint16_t *pusTriangles;        /* 3 a triangle, outline indexes */
    tagGBLOCKLABEL *pstLabel;
    tagGPOINT *pstPoints;          /* the outline in drawing coordinates */
} tagGBLOCKOBJ;

/* The buildings of one sub-mesh. */
typedef struct tagGBLOCKGROUP {
    tagGVAEOBJECTID stId;          /* second byte: the show class of the scale value */
    int32_t nBaseX;
    int32_t nBaseY;
    int32_t nBase3;
    int16_t s16AreaCount;
    int16_t s16Zero;
    int32_t nObjCount;
    int32_t nReserved;
    tagGBLOCKOBJ *pstObj;
} tagGBLOCKGROUP;

int32_t map3d_Init(void);
int32_t map3d_Uninit(void);
int32_t map3d_Uninit3DForOpenGL(void);
int32_t map3d_GetStatus(void);
/* The block groups of the frame into list (a tagGMAPLIST of tagGBLOCKGROUP);
 * their count, 0 when nothing is shown (the list untouched above scale 120). */
int32_t map3d_GetBlockObject(void *mapObj, tagGMAPLIST *list);
/* Ageing: mode 1 each frame, 2 (decrement 20) releases everything. */
void map3d_FreeInVaildBlockMesh(int32_t mode, int32_t decrement);
int32_t map3d_FreeMeshByAdcode(const tagGADMINCODE *city);
/* Closes the city's block file and releases its sub-meshes; 1 when any was. */
int32_t map3d_CheckHandID(const tagGADMINCODE *city);
/* A box in the rotated frame: GMAP3D_OUT, GMAP3D_SHOWN or GMAP3D_NEAR. */
int32_t map3d_Blk_AreaControl(void *mapObj, const tagGRECT *box, int32_t height, int32_t labelled);
/* The block state (tests). */
tagGMAP3DBLOCK *map3d_State(void);

/* Real-city models: no table exists, so these give their empty results. */
void map3d_InitRealCityMesh(void);
int32_t map3d_IsRealCityExist(void);
int32_t map3d_GetRealCityObject(void *mapObj, int32_t part, tagGMAPLIST *list);
int32_t map3d_GetRCTReuseObjInfo(void *mapObj, void **out);
int32_t map3d_GetRCTReuseModel(void **out);
int32_t map3d_GetRCTReuseTexture(void **out);
void map3d_FreeInVaildMesh(int32_t mode, int32_t decrement);

/* The map module's forwarders. */
int32_t map_Uninit3DForOpenGL(void);
int32_t map_GetBlockObject(void *mapObj, void *out);
int32_t map_GetRealCityObject(void *mapObj, int32_t part, void *out);
int32_t map_GetRCTReuseTexture(void *out);
int32_t map_GetRCTReuseModel(void *out);
int32_t map_GetRCTReuseObjInfo(void *mapObj, void *out);

GEXTERN_C_END

#endif
