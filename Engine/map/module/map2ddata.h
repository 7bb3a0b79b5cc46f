/*
 * Mesh cache of the map module (map2ddata_*): keeps the 2D meshes around the
 * views in five data levels of 100 records each, loads what a frame needs
 * through the 2D reader (dbl_m2dl_*), splits each mesh into a 2 x 2 or 4 x 4
 * grid of sub-meshes, selects the objects of a rectangle and scale for the
 * display-object builders (map2d.h, map2d_arrow.h) and the road queries, and
 * frees meshes by age, by memory pressure, by city and on data updates.
 *
 * The cache lives in the map module's parameter block (map.h) and is shared
 * by every map object; callers serialise all calls. Selections go into the
 * map object's selection buffer (pBuildBuf) as tagGMAPSELITEM records; the
 * map object remembers the last one (stModule).
 *
 * Sizes: cell lists, the taken-bitmaps and the tiles are sized from the
 * counts, so no object is dropped by a fixed table; a family of more than
 * 65,535 objects in one mesh gets no grid and is visited in full. A
 * selection stops at GMAP_SELECT_MAX items (the selection buffer). Roads of
 * a rectangle small for its mesh (the road queries' squares) are found
 * through a finer grid over the road boxes, made at the mesh's first such
 * selection and freed with its record, and taken in the sub-mesh cells'
 * order all the same. Mesh reads of the road binding (kind 8) go through a
 * reader handle of the module's own (GMAP_HANDLE_BINDING).
 *
 * Results: 0 for success, GMAP_FAIL (0x0FFFFFFF) for failure, unless a count.
 */
#ifndef NAVI_ENGINE_MAP_MAP2DDATA_H
#define NAVI_ENGINE_MAP_MAP2DDATA_H

#include "Engine/data/m2dl_types.h"
#include "Engine/frame/base/gmem.h"
#include "Engine/map/module/mapframe.h"

GEXTERN_C_BEGIN

#define GMAP_FAIL 0x0FFFFFFF

/* Data levels: 1 above scale value 40,000; 2 from 5,001; 3 from 501; 4 at
 * 500 or less and every request of kinds 6 to 9; 5 the background meshes. */
#define GMAP_LEVELS 5
#define GMAP_LEVEL_BACKGROUND 5
#define GMAP_LEVEL_RECORDS 100

/* Request kinds. */
#define GMAP_KIND_BACK_AREAS 0
#define GMAP_KIND_BACK_LINES 1
#define GMAP_KIND_BACK_POINTS 2
#define GMAP_KIND_AREAS 3
#define GMAP_KIND_LINES 4
#define GMAP_KIND_POINTS 5
#define GMAP_KIND_ARROWS 6
#define GMAP_KIND_ROUNDABOUT 7
#define GMAP_KIND_MATCHING 8
#define GMAP_KIND_ROADINFO 9
#define GMAP_KINDS 10

/* Extractor families: 0 areas, 1 geometric and poly lines, 2 geometric lines,
 * 3 poly lines, 4 points. */
#define GMAP_FAMILY_AREAS 0
#define GMAP_FAMILY_LINES 1
#define GMAP_FAMILY_GEOMLINES 2
#define GMAP_FAMILY_POLYLINES 3
#define GMAP_FAMILY_POINTS 4

/* Lifetimes in frames. */
#define GMAP_MESH_TTL 40
#define GMAP_MESH_TTL_QUERY 20
/* Bytes of mesh data and grids before eviction starts. */
#define GMAP_MESHMEM_CAP 26214400
/* Largest selection of one call (the selection buffer holds one more). */
#define GMAP_SELECT_MAX 19999
/* Largest family that gets a grid (16-bit cell lists). */
#define GMAP_GRID_MAX_OBJECTS 65535

/* One cell of a mesh's grid: the areas, geometric lines, poly lines and
 * points touching it, as counts and 16-bit index lists. */
typedef struct tagGSUBMESH {
    int32_t anCount[4];
    uint16_t *apusList[4];
} tagGSUBMESH;

/* One cached mesh. */
typedef struct tagGMESHREC {
    int32_t nTTL;                 /* frames left; 0 or less: free */
    tagGMESHDATA stData;          /* the reader's block (see meshview.h for its names) */
    tagGPOINT stCentre;           /* centre of the mesh rectangle */
    int32_t nCentreFromBaseX;     /* centre x - base x */
    int32_t nBaseFromCentreY;     /* base y - centre y */
    int32_t nGrid;                /* n of the n x n grid; 0 without grid */
    int32_t nSubMeshCount;        /* n x n */
    tagGSUBMESH *pstSubMeshes;
    void *pSubMeshBuf;
    tagGSEQALLOCATOR stSubAlloc;  /* over pSubMeshBuf */
    uint32_t unNoGrid;            /* bit f: family f is visited in full */
    int32_t nCachedBytes;         /* data size and grid buffer counted in the cache's bytes */
    void *pRoadGrid;              /* a fine grid over the road boxes, made at the first small
                                   * selection of roads and freed with the record (map2ddata.cpp) */
    void *pBindIndex;             /* the road binding's boxes and grid of the mesh, made at its first
                                   * binding and freed with the record (mapbind.cpp) */
} tagGMESHREC;

typedef struct tagGMESHLEVEL {
    int32_t nCount;               /* records in use (at most 100) */
    tagGMESHREC astRec[GMAP_LEVEL_RECORDS];
} tagGMESHLEVEL;

/* One listed mesh of a load: whether it is to be read, its record (-1:
 * none) and its key. */
typedef struct tagGMESHLISTITEM {
    int32_t bNeedLoad;
    int32_t nRecord;
    tagGVAEOBJECTID stKey;
} tagGMESHLISTITEM;

/* An avoided road as the line build compares it: world mesh key and road index. */
typedef struct tagGMAPAVOIDITEM {
    tagGVAEOBJECTID stKey;        /* unObjectID: the road's index in its mesh */
} tagGMAPAVOIDITEM;
#define GMAP_AVOID_MAX 200
/* Bytes of one avoided-road record of the avoid store and the offset of its
 * 12-byte road id. */
#define GMAP_AVOID_RECORD 220
#define GMAP_AVOID_ID_OFFSET 12

/* ---- Scale ------------------------------------------------------------------- */

/* Scale class 1 (above 200,000) to 15 (15 or less) of a scale value. */
int32_t map2ddata_GetScaleClass(int32_t scaleValue);
/* 1 << (15 - class). */
int32_t map2ddata_GetPoiScaleBit(int32_t scaleClass);
/* The class when minimum is nonzero and not above it, else -1. */
int32_t map2ddata_ObjShowJudge(int32_t minimum, int32_t scaleValue);
int32_t map2ddata_PoiShowJudge(int32_t mask, int32_t scaleValue);
/* The road level of a line. */
int32_t map2ddata_GetLineLevel(const tagGMESHLINE *line);

/* ---- Loading and selection ------------------------------------------------------ */

/* Scale value and level of a kind for the map object; 0, or GMAP_FAIL for a
 * kind above 9 or a scale beyond the kind's limit. */
int32_t map2ddata_Parse(int32_t kind, void *mapObj, tagGMESHVIEW *view);
/* Tiles a kind needs: kind 1 the background meshes in stMapRect, kind 4 the
 * meshes of the scale value in it (at most 100 each); 1 for kinds 0, 2, 3, 5. */
int32_t map2ddata_GetTileCount(int32_t kind, void *mapObj);
/* Lists and loads the meshes of rect for the request; fills list (100
 * entries) and view; *records: the level's first record. 0, or GMAP_FAIL. */
int32_t map2ddata_LoadMapData(int32_t kind, tagGMESHVIEW *view, const tagGRECT *rect, tagGMESHLISTITEM *list,
                              tagGMESHREC **records);
/* Loads and selects for the map object's stMapRect (widened by nClipMargin
 * for kind 5, by twice its width for kind 7); the number of items. */
int32_t map2ddata_GetDataByObj(int32_t kind, void *mapObj, tagGMESHREC **records, tagGMESHVIEW *view);
/* The same for a rectangle at scale 15 on level 4 (kinds 8 and 9). */
int32_t map2ddata_GetDataByRect(int32_t kind, const tagGRECT *rect, tagGMESHREC **records, void *mapObj,
                                tagGMESHVIEW *view);
/* The extractors: items into the map object's selection buffer; their count. */
int32_t map2ddata_GetAreaObj(const tagGRECT *rect, tagGMESHREC *records, const tagGMESHLISTITEM *list,
                             tagGMESHVIEW *view, void *mapObj);
int32_t map2ddata_GetLineObj(int32_t family, const tagGRECT *rect, tagGMESHREC *records,
                             const tagGMESHLISTITEM *list, tagGMESHVIEW *view, void *mapObj);
int32_t map2ddata_GetPointObj(const tagGRECT *rect, tagGMESHREC *records, const tagGMESHLISTITEM *list,
                              tagGMESHVIEW *view, void *mapObj);
/* The grid of a record; 0, or GMAP_FAIL for n below 2 or when its buffer
 * cannot be allocated (the record then has no grid). */
int32_t map2ddata_GetSubMeshInfo(tagGMESHREC *rec, int32_t n);

/* ---- Freeing and ageing --------------------------------------------------------- */

/* Frees one record of level 1-5, index 0-99; GMAP_FAIL (nothing freed) for
 * anything else. */
int32_t map2ddata_FreeMesh(int32_t level, int32_t index);
/* Frees every record of every level; the cache's bytes become 0. */
void map2ddata_FreeAllMesh(void);
/* Ageing pass: mode 1 (each frame) or 0 (memory pressure), decrement d. */
void map2ddata_FreeInVaildMesh(int32_t mode, int32_t decrement);
/* Up to 8 ageing passes (0, 5) while over the cap. */
void map2ddata_ControlMapMesh(void);
/* Clears the touched mark of every record. */
void map2ddata_InitMesh(void);
/* Frees the records of levels 2 to 4 whose mesh belongs to the city; how many. */
int32_t map2ddata_FreeMeshByAdcode(const tagGADMINCODE *city);
/* Closes the city's files in the module's handles and frees its meshes; 1
 * when meshes were freed, else 0. */
int32_t map2d_CheckHandID(const tagGADMINCODE *city);
/* kind nonzero: traffic data of the key's city (traf_NotifyTmcUpdated);
 * kind 0: frees the first record with that mesh key. 0. */
int32_t map2ddata_NotifyMeshUpdated(const tagGVAEOBJECTID *key, int32_t kind);
/* The mesh block of the record with that key in level u8LayerID. */
int32_t map2ddata_GetMeshDataById(const tagGVAEOBJECTID *key, tagGMESHDATA **mesh);
/* World mesh key and road index of each avoided road (220-byte records of
 * the avoid store, id at offset 12), at most 200; out is zeroed first. */
int32_t map2ddata_GetAvoidWorldID(const void *records, int32_t count, tagGMAPAVOIDITEM *out);

/* ---- Ids ------------------------------------------------------------------------- */

/* 1 when two keys name the same mesh (layer, second byte, area, mesh), else 0. */
int32_t map2ddata_MeshIdJudge(const tagGVAEOBJECTID *a, const tagGVAEOBJECTID *b);
/* The same with the object word. */
int32_t map2ddata_ObjIdJudge(const tagGVAEOBJECTID *a, const tagGVAEOBJECTID *b);
/* The source POI id of point label index (counted from the first point label
 * after the road names), at scale values up to 500; 0, or GMAP_FAIL. */
int32_t map2ddata_GetPoiOriId(void *mapObj, int32_t index, tagGVAEOBJECTID *out);

/* ---- POIs ------------------------------------------------------------------------- */

int32_t map2ddata_GetPoiShowFlag(uint32_t type, int32_t mask, int32_t scaleValue, int32_t scaleBit);
int32_t map2ddata_GetPoiControlFlag(uint32_t type);

/* ---- Statistics -------------------------------------------------------------------- */

/* Records holding mesh data (all levels), the cache's bytes, and the mesh
 * reads asked of the 2D reader since the module started. */
void map2ddata_GetCacheStats(int32_t *meshes, int32_t *bytes, int32_t *reads);

/* ---- Cap (tests) ------------------------------------------------------------------ */

/* The byte cap of the cache; the setter is for tests (0 restores the default). */
int32_t map2ddata_GetMemCap(void);
void map2ddata_SetMemCap(int32_t bytes);

GEXTERN_C_END

#endif
