/*
 * 3D models of the OpenGL ES 2 backend: landmark buildings, 3D POIs, the car,
 * compass and cursor models and the sky box.
 *
 * The map names a model instance by four key words. The backend keeps the
 * 50 most recently used models as per-material triangle arrays with their
 * textures and loads a missing one through the object callback of the init
 * block, which hands out either a binary MQO blob (read field by field here,
 * every count and offset checked against the blob) or an NDS model
 * description (an in-memory structure). Called from the entry points
 * (grender.h); GL thread only.
 */
#ifndef NAVI_ENGINE_GMODEL_H
#define NAVI_ENGINE_GMODEL_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/graphics/ggi_contract.h"

GEXTERN_C_BEGIN

#define GMODEL_CACHE_SLOTS 50
#define GMODEL_MAX_MATERIALS 100
#define GMODEL_POI_KEYS 100
/* Floats of one model vertex: position, normal, texture coordinates. */
#define GMODEL_VERTEX_FLOATS 8

typedef struct tagGMODELMATERIAL {
    uint8_t aucData[16];
    uint32_t unTexture;
    int32_t nVertexCount;
    float *pfVertices;
} tagGMODELMATERIAL;

typedef struct tagGMODELOBJECT {
    int32_t nVertexCount;
    int32_t nFaceCount;
    float *pfPoints;
    int32_t *pnFaces;
} tagGMODELOBJECT;

typedef struct tagGMODEL {
    int32_t anKey[4];
    int16_t sHidden;
    int16_t sUsed;
    int32_t nBytes;
    int32_t nTexBytes;
    float afPosition[3];
    float afScale[3];
    float afRotation[3];
    int16_t sMaterialCount;
    int16_t sObjectCount;
    tagGMODELMATERIAL *pstMaterials;
    tagGMODELOBJECT *pstObjects;
} tagGMODEL;

/* NDS model description, handed over in memory as is. */
typedef struct tagGNDSFACE {
    int16_t sMaterial;
    const float *pfVertices;     /* three 32-byte vertices */
} tagGNDSFACE;

typedef struct tagGNDSOBJECT {
    int16_t sFaceCount;
    const tagGNDSFACE *pstFaces;
} tagGNDSOBJECT;

typedef struct tagGNDSMODEL {
    int16_t sKey;
    int16_t sObjectCount;
    int32_t nMaterialCount;      /* low 16 bits used */
    const tagGNDSOBJECT *pstObjects;
    const tagGMIPTEXTURE *pstMaterials;
} tagGNDSMODEL;

/* Object callback blob types. */
#define GMODEL_TYPE_MQO 0
#define GMODEL_TYPE_NDS 1

void GRender_DrawModels(const tagGGIATTR *attr, const tagGGIMODELOBJ *models, int32_t count);
tagGMODEL *GModel_Load(int32_t k0, int32_t k1, int32_t k2, int32_t k3);
void GModel_DrawOneModel(const tagGMODEL *model);
void GModel_Release(tagGMODEL *model);
void GModel_ReleaseAll(void);
int32_t GModelRender_Init(void);
void GModelRender_UnInit(void);
/* The cached model of the key (k2 and the upper half of k0), moved to slot 0; null. */
tagGMODEL *GModel_Find(int32_t k0, int32_t unused, int32_t k2);
/* Takes a read model into the cache at slot 0, the others shifting down; with
 * 50 models held, the one in the last slot is released first. Returns the
 * model (now slot 0), or null for a null record. */
tagGMODEL *GModel_Add(tagGMODEL *model);
/* Releases every model with a non-zero k2 that was not drawn since the last
 * call (used flag 0) and clears the used flag of the models kept; the kept
 * models stay in their order. */
void GModel_DealUnUse(void);
/* 1 when the instance lies behind the viewer: only while the view pitch is
 * below 20 degrees, its offset from the view centre (x - centre x, z -
 * centre y), turned by minus the view rotation, has a negative y; else 0
 * (also for a null instance). Reads the current map-object attributes. */
int32_t GModel_IsNearEye(const tagGGIMODELOBJ *model);

/* 1 read, 0 refused (the record then holds what was read so far). */
int32_t GMqo_ParseMqoFile(const uint8_t *blob, int32_t size, tagGMODEL *model);
int32_t GNds_ParseNdsData(const tagGNDSMODEL *nds, int32_t size, tagGMODEL *model);

void GRender_BeginRend3DPoi(void);
void GRender_EndRend3DPoi(void);

/* Models held; models loaded since start (tests, benchmarks). */
int32_t GModel_GetCount(void);
int64_t GModel_GetLoadCount(void);

GEXTERN_C_END

#endif
