/*
 * Real-scene model reader.
 *
 * Some cities come with a real-scene 3D city: textured models cut into the
 * 16 x 16 sub-meshes of each level-4 world mesh. Real3d_ finds the sub-meshes
 * to show around the map centre (nearest first, at most 25), loads the models
 * of one sub-mesh in three parts, and serves the models and textures that the
 * whole region shares. The map scene asks through the 3D data loader front
 * with requests of kind 1.
 *
 * Files: the shared model file (type 73 of region 156), the city's index file
 * (type 57; the record of city mesh m at 104 + 16 m) and the data files
 * "real3d%d.dat" next to it. Data files stay open in 24 slots that are closed
 * after 20 openings of other files.
 *
 * Sub-mesh grid: 16 columns of 7,812 units and 16 rows of 5,208 units. The
 * block data (blockl.h) is cut on 6,250-unit rows instead; each grid is the
 * one its files were cut on.
 *
 * Safe forms: every count, position and size read from the files is checked
 * against the file before it is used or allocated.
 *
 * One module record, used by the map scene's drawing thread only.
 */
#ifndef NAVI_ENGINE_REAL3D_H
#define NAVI_ENGINE_REAL3D_H

#include "Engine/data/dbl_types.h"

GEXTERN_C_BEGIN

#define REAL3D_INDEX_TYPE 57
#define REAL3D_SHARED_TYPE 73
#define REAL3D_SHARED_REGION 156
#define REAL3D_MAX_ITEMS 25
#define REAL3D_MAX_SHOW 36
#define REAL3D_MAX_FILES 24
#define REAL3D_KEEP_ALIVE 20
#define REAL3D_NO_DATA_DISTANCE 1000.0f
#define REAL3D_CELL_WIDTH 7812
#define REAL3D_CELL_HEIGHT 5208
#define REAL3D_WIDEN 8000
/* Existence results. */
#define REAL3D_ALL_DATA 4
#define REAL3D_NONE 5
#define REAL3D_SOME_MISSING 6

/* One visible sub-mesh. */
typedef struct tagREAL3DSHOW {
    uint8_t ucLevel;
    uint8_t ucReserved;
    uint16_t usRegion;
    uint32_t unMeshID;         /* world mesh id */
    int32_t lSubID;
    int32_t lMeshLeft;
    int32_t lMeshTop;
    int32_t lLeft, lTop, lRight, lBottom;
    float fDistance;           /* squared, in kilo-units; 1,000.0 without data */
    void *pFile;
    int32_t lDataPos;          /* 0: no data */
} tagREAL3DSHOW;

/* One item of the sub-mesh list. */
typedef struct tagREAL3DITEM {
    int32_t lMatched;
    uint8_t ucLevel;
    uint8_t ucReserved;
    uint16_t usRegion;
    uint32_t unMeshID;
    int32_t lSubID;
    int32_t lLeft, lTop, lRight, lBottom;
    int32_t alReserved[4];
} tagREAL3DITEM;

typedef struct tagREAL3DTEXTURE {
    uint32_t unWord0;
    uint32_t unWord1;
    uint32_t unSize;
    uint32_t unWord3;
    uint8_t *pData;
} tagREAL3DTEXTURE;

typedef struct tagREAL3DGROUP {
    int16_t sMaterial;
    uint16_t usReserved;
    uint32_t unIndexCount;     /* 3 x triangles */
    uint8_t *pVertices;        /* 32 bytes per index: vertex, normal, texture coordinate */
} tagREAL3DGROUP;

typedef struct tagREAL3DOBJECT {
    int32_t lID;
    uint16_t usGroupCount;
    uint16_t usValue;
    uint8_t aucFirst[12];
    uint8_t aucSecond[12];
    tagREAL3DGROUP *pstGroups;
} tagREAL3DOBJECT;

typedef struct tagREAL3DMODEL {
    int32_t lMeshLeft;
    int32_t lMeshTop;
    uint16_t usPartKind;
    uint16_t usTextureCount;
    tagREAL3DTEXTURE *pstTextures;
    void *pTextureBlock;
    uint32_t unObjectCount;
    tagREAL3DOBJECT *pstObjects;
    void *pObjectBlock;
    uint8_t *pInterleaved;
    uint32_t unInterleavedBytes;
} tagREAL3DMODEL;

typedef struct tagREAL3DSUBMESH {
    int32_t lMeshLeft;
    int32_t lMeshTop;
    int32_t lLeft, lTop, lRight, lBottom;
    int32_t alPresent[3];
    tagREAL3DMODEL astModels[3];
    int32_t lTableCount;
    uint8_t *pTable;           /* lTableCount x 32 bytes */
    uint8_t aucTail[16];
} tagREAL3DSUBMESH;

/* Results: 0 success, GD_ERR_FAILED failure unless stated. */
int32_t Real3d_Init(void);
int32_t Real3d_UnInit(void);
/* 5 when not initialised or the list is empty; else 6 when some visible
 * sub-mesh has no data, 4 when all have. */
int32_t Real3d_CheckExist(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t centreX, int32_t centreY,
                          int32_t view);
/* The item count; *list the 25 items. */
int32_t Real3d_GetSubMeshInfo(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t centreX,
                              int32_t centreY, int32_t view, tagREAL3DITEM **list);
int32_t Real3d_GetSubMeshData(const tagREAL3DITEM *item, tagREAL3DSUBMESH *out);
int32_t Real3d_ReleaseOneSubMesh(tagREAL3DSUBMESH *submesh);
int32_t Real3d_GetReuseModelInfo(void);
int32_t Real3d_GetOneReuseModel(int32_t k, tagREAL3DMODEL *out);
int32_t Real3d_ReleaseOneReuseModel(tagREAL3DMODEL *model);
/* The shared texture count (0 when the shared file is not open); *out the entries. */
int32_t Real3d_GetReuseTexture(tagREAL3DTEXTURE **out);
/* 0 frees the texture bytes, 1 the entries, 2 both. */
int32_t Real3d_ReleaseReuseTexture(int32_t what);
/* Visible sub-mesh ids around a centre inside a mesh; their count. */
int32_t Real3d_GetSubId(const tagGRECT *rect, int32_t centreX, int32_t centreY, int32_t meshLeft, int32_t meshTop,
                        int32_t *ids);

GEXTERN_C_END

#endif
