/*
 * 3D data loader front.
 *
 * m3dl_ is the single place through which the map scene, positioning and
 * guidance reach the 3D readers inside the data-base layer: it starts the
 * block reader, creates and releases its handles, answers whether there is
 * 3D data in a rectangle and which sub-meshes cover it by request kind, loads
 * building sub-meshes (asking the online block download for those the city
 * files do not hold) and closes an area's block files during a city update.
 *
 * It starts and stops the 3D road geometry and real-scene readers with the
 * block reader, so that their handles can be created and requests of kind 1
 * find the real-scene models.
 */
#ifndef NAVI_ENGINE_M3DL_H
#define NAVI_ENGINE_M3DL_H

#include "Engine/data/blockl.h"
#include "Engine/data/m3dgeo.h"
#include "Engine/data/real3d.h"

GEXTERN_C_BEGIN

/* Request kinds. */
#define M3DL_KIND_BLOCK 0
#define M3DL_KIND_REAL 1
/* Existence results. */
#define M3DL_BLOCK_DATA 2
#define M3DL_NO_DATA 5

/* A 3D data request of the map scene. */
typedef struct tagM3DREQUEST {
    tagBLOCKHANDLE *pstHandle;
    int32_t lKind;
    int32_t alReserved[11];   /* the map scene's */
    tagGRECT stRect;          /* top > bottom */
    int32_t lCentreX;
    int32_t lCentreY;
    int32_t lView;
    int32_t lScale;
} tagM3DREQUEST;

/* Want and result entries of the online block download. */
typedef struct tagM3DWANT {
    int32_t lIndex;           /* of the record in the caller's array */
    tagGVAEOBJECTID stKey;
} tagM3DWANT;

typedef struct tagM3DRESULT {
    int32_t lState;           /* 1: data arrived */
    tagGVAEOBJECTID stKey;
    uint16_t usRegion;
    uint8_t *pData;
    int32_t lLength;
} tagM3DRESULT;

/* 1 when the load record's path is not empty and the block reader started, else 0. */
int32_t m3dl_Init(const tagDBLOADINFO *load);
int32_t m3dl_UnInit(void);
/* Kind 0: 2 block data, 5 none; kind 1: 4 or 6 real-scene data, 5 none; other kinds 5. */
int32_t m3dl_Get3dDataExist(tagM3DREQUEST *request);
/* Kind 0: the item count, *list the handle's tagBLOCKMESHITEM array; kind 1:
 * the real-scene list (tagREAL3DITEM); other kinds 0. */
int32_t m3dl_GetSubMeshInfo(tagM3DREQUEST *request, void **list);
/* Loads count (at most 128) block sub-meshes; 0. */
int32_t m3dl_LoadReal3DCType(tagM3DREQUEST *request, int32_t count, tagBLOCKSUBMESH **records);
/* BlockL_IsCloseFile for phases 0 and 2; 0 otherwise. */
int32_t m3dl_IsCloseFile(tagBLOCKHANDLE *handle, const tagGADMINCODE *adcode, int32_t phase);
int32_t m3dl_GetBlockObject(void);
tagBLOCKHANDLE *m3dl_CreateBlockHandle(void);
int32_t m3dl_ReleaseBlockHandle(tagBLOCKHANDLE *handle);
int32_t m3dl_ReleaseBlockOneSubMesh(tagBLOCKSUBMESH *submesh);
/* 3D road geometry forwarders. */
tagM3DGEOHANDLE *m3dl_Create3DGeoHandle(void);
int32_t m3dl_Release3DGeoHandle(tagM3DGEOHANDLE *handle);
int32_t m3dl_IsClose3DGeoFile(tagM3DGEOHANDLE *handle, const tagGADMINCODE *adcode);
int32_t m3dl_Get2dLineto3dLine(tagM3DGEOHANDLE *handle, const tagGVAEOBJECTID *road, int32_t group,
                               tagGVAEOBJECTID **out);
int32_t m3dl_Get3DGeoMatchRoad(tagM3DGEOHANDLE *handle, const tagGPOINT *centre, int32_t distance,
                               tagM3DROADITEM **out);
int32_t m3dl_GetGuide3DGeoRoad(tagM3DGEOHANDLE *handle, const tagM3DGUIDEROAD *guide, tagM3DROADITEM **out);
/* Real-scene forwarders. */
int32_t m3dl_GetReuseModelInfo(void);
int32_t m3dl_GetOneReuseModel(int32_t k, tagREAL3DMODEL *out);
int32_t m3dl_ReleaseOneReuseModel(tagREAL3DMODEL *model);
int32_t m3dl_GetReuseTexture(tagREAL3DTEXTURE **out);
int32_t m3dl_ReleaseReuseTexture(int32_t what);
int32_t m3dl_GetReal3dSubMesh(const tagREAL3DITEM *item, tagREAL3DSUBMESH *out);
int32_t m3dl_ReleaseReal3dSubMesh(tagREAL3DSUBMESH *submesh);

/* The online block download (when linked): 0 when it answered; entries in
 * state 1 carry data, released with net_BlockL_ReleaseMeshData. */
int32_t net_BlockL_LoadMeshData(const tagGRECT *rect, int32_t count, const tagM3DWANT *wants, tagM3DRESULT *results);
int32_t net_BlockL_GetInfoFromMem(tagBLOCKHANDLE *handle, const uint8_t *data, int32_t length, tagBLOCKSUBMESH *record);
int32_t net_BlockL_ParseOneSubMesh(tagBLOCKSUBMESH *record);
int32_t net_BlockL_ReleaseMeshData(tagM3DRESULT *result);

GEXTERN_C_END

#endif
