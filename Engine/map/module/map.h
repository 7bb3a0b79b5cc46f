/*
 * The map module (map_*): the kernel-level entry of the map scene for
 * everything that is not camera or transform work. It owns the process-wide
 * parameter block (map parameters 0 to 12, the mesh cache, the reader
 * handles) and, once per frame and map object, turns the cached 2D meshes
 * into the display lists of the render mode: areas and lines (map2d.h),
 * one-way arrows and roundabout exit numbers (map2d_arrow.h). It draws
 * nothing; the map view calls it through the kernel facade (MEK_MAP_*,
 * one-line forwarders) and draws the lists.
 *
 * Frame cycle of one map object: map_BeginPreDrawMap, then the getters in
 * the order blocks, areas, lines, road names (label placement of road names
 * and POIs), arrows, points, the collections (mapinfo.h) and
 * map_EndPreDrawMap; the roundabout exits may be asked for between the first
 * and the last step.
 * The lists live in the map object's frame memory until its next frame
 * start. Callers serialise all calls.
 *
 * Pointer parameters: map parameters 7, 8 and 11 take the address of a
 * table (passed as intptr_t by the kernel facade), refuse null and copy
 * exactly 200 or 128 int32 or one callback record; their getters cannot
 * hand an address back in 32 bits and answer 255; map_GetTextSizeTable,
 * map_GetAsciiWidthTable and map_GetGLCallbacks give the tables.
 *
 * Results: 0 done, GMAP_FAIL (0x0FFFFFFF) failure, unless a count or value.
 */
#ifndef NAVI_ENGINE_MAP_MAP_H
#define NAVI_ENGINE_MAP_MAP_H

#include "Engine/map/module/map2ddata.h"
#include "Engine/map/module/mapbind.h"
#include "Engine/map/module/mapimage.h"
#include "Engine/map/scene_services.h"

GEXTERN_C_BEGIN

/* Map parameters. */
#define GMAP_PARAM_LABEL_DENSITY 0
#define GMAP_PARAM_POI_CLASSES 1
#define GMAP_PARAM_RENDER_MODE 2
#define GMAP_PARAM_LANGUAGE 3
#define GMAP_PARAM_SHOW_AVOID 4
#define GMAP_PARAM_MARK_SELECTED 5
#define GMAP_PARAM_BLOCK_AREAS 6
#define GMAP_PARAM_TEXT_SIZES 7
#define GMAP_PARAM_ASCII_WIDTHS 8
#define GMAP_PARAM_POI_FLAGS 9
#define GMAP_PARAM_ZOOM_MODE 10
#define GMAP_PARAM_GLCALLBACKS 11
#define GMAP_PARAM_NEAR_LABELS 12
#define GMAP_PARAM_NONE 255

#define GMAP_TEXT_SIZES 200
#define GMAP_ASCII_WIDTHS 128
#define GMAP_SCRATCH_BYTES 320000
/* Reader handles: display levels, level-9 requests, POI ids, a fourth, and
 * the road binding's mesh reads (GMAP_HANDLE_BINDING: the files a binding
 * opens stay open for the next one, closed with the others on a city
 * update). */
#define GMAP_MAP_HANDLES 5
#define GMAP_HANDLE_BINDING 4

/* The module's parameter block. 8-bit fields are signed unless said. */
typedef struct tagGMAPPARAMS {
    int32_t nLabelTextSize;        /* default label text size in pixels (18) */
    int32_t nPoiClassMask;         /* param 1 */
    int8_t cLanguage;              /* param 3: 0, 1 or 2 */
    int8_t cLabelDensity;          /* param 0: 0, 1 or 2 */
    int8_t cRenderMode;            /* param 2: 1 OpenGL, else software */
    uint8_t cPoiFlags;             /* param 9 */
    int8_t cShowAvoidRoad;         /* param 4 */
    int8_t cMarkSelectedRoad;      /* param 5 */
    int8_t cBlockAreaOption;       /* param 6 (1 at start) */
    int8_t cZoomLabelsInUse;
    int8_t cZoomMode;              /* param 10 */
    int8_t cParam12;               /* param 12 */
    int32_t nMeshMemSize;          /* bytes of mesh data and grids in the cache */
    int8_t cPrevLanguage;
    uint8_t cTextSizeGeneration;   /* toggles at each load of the text-size table */
    int32_t nUserPoiTypeCount;
    int32_t *pstUserPoiTypes;      /* two int32 an entry, owned by the block */
    void *apMapHandle[GMAP_MAP_HANDLES];
    int32_t nPicHandle;
    void *pBlockHandle;
    tagGMESHLEVEL astLevels[GMAP_LEVELS];
    void *pRealCity;               /* stays null: no real-city data is offered */
    void *p3DBlockState;
    int32_t anTextSizeByClass[GMAP_TEXT_SIZES];
    void *pScratch;                /* the grid builder's per-object cell ranges */
    int32_t nScratchSize;
    int32_t anAsciiWidth[GMAP_ASCII_WIDTHS];
    int32_t anLineClassOrder[41];
    tagGMAPGLCALLBACKS stGLCallbacks;
    /* The extractors' taken-bitmap: one bit per object of the family being
     * visited (a family with a grid has at most 65,536 objects). */
    uint8_t aucTaken[(GMAP_GRID_MAX_OBJECTS + 1) / 8];
    /* POI icon information (mapimage.h): degree and icon index per POI type,
     * the icon counts of kinds 0 and 1 (0 until asked), the chosen icon sizes
     * (width | height << 16) and the word cleared when a size changes. */
    uint16_t ausPoiDegree[GMAP_POI_TYPES];
    int32_t anIconCount[GMAP_ICON_KINDS];
    uint32_t aunIconSize[GMAP_ICON_KINDS];
    int32_t anIconSizeWord[GMAP_ICON_KINDS];
    /* The results of the last road binding (mapbind.h). */
    tagGMAPBINDROAD astBindRoads[GMAP_BIND_RESULTS];
} tagGMAPPARAMS;

/* The block; null before map_Init and after map_Uninit. */
extern tagGMAPPARAMS *g_pstMapParams;

/* An area-line request of map matching: the caller's buffer, the count of
 * records written (out) and the buffer's size (the data layer's layout). */
typedef tagGAREALINERESULT tagGMAPAREALINEREQ;

/* ---- Start and stop ------------------------------------------------------------- */

int32_t map_Init(void);
int32_t map_VarInit(void);
int32_t map_Uninit(void);
int32_t map_GetStatus(void);
int32_t map_IsRealCityExist(void);

/* ---- Parameters ------------------------------------------------------------------ */

int32_t map_SetParam(int32_t option, intptr_t value);
int32_t map_GetParam(int32_t option);
/* The tables of parameters 7, 8 and 11; null without the block. */
const int32_t *map_GetTextSizeTable(void);
const int32_t *map_GetAsciiWidthTable(void);
const tagGMAPGLCALLBACKS *map_GetGLCallbacks(void);
/* The user POI type table (count entries of two int32); GMAP_FAIL for a
 * null table; a count of 0 or less empties it. */
int32_t map_SetPoiPriority(int32_t count, void *types);

/* ---- The frame ------------------------------------------------------------------- */

/* Starts a frame (mode bit 0: label-buffer mode); returns the map object,
 * null without one or without the block. */
void *map_BeginPreDrawMap(void *mapObj, int32_t mode, int32_t timeMs);
/* The getters store the list's item pointer in *out (a tagGAREAOBJ **,
 * tagGLINEOBJ **, tagGARROWOBJ **, tagGPOINTOBJ **) and return its count. */
int32_t map_GetAreaObject(void *mapObj, void *out);
int32_t map_GetLineObject(void *mapObj, void *out);
int32_t map_GetRoadNameObject(void *mapObj, void *out);
int32_t map_GetPointObject(void *mapObj, void *out);
int32_t map_GetArrowObject(void *mapObj, void *out);
/* Roundabout exits for the roads of a tagGMAPZOOMROADS; the point list's
 * count (0 on failure) and the index of the leaving road's label. */
int32_t map_GetZoomInfoObject(void *mapObj, void *zoom, void *out, int32_t *exitIndex);
int32_t map_EndPreDrawMap(void *mapObj);
/* Places the labels of the current scale and of the scale after the zoom
 * step to next units per pixel (the map object takes that scale), so that
 * the frames of the zoom animation (label-buffer mode 1) replay them. 0. */
int32_t map_ZoomPreDraw(void *mapObj, float nextUnitsPerPixel);

/* A user-layer POI (favourites) and a group of them (map_GetLayerPoiObject). */
typedef struct tagGMAPLAYERPOI {
    int32_t nType;
    int32_t nX;
    int32_t nY;
    int32_t nZ;
    GCHAR szName[GMAX_NAME];
} tagGMAPLAYERPOI;
typedef struct tagGMAPLAYERGROUP {
    int32_t nCount;
    const tagGMAPLAYERPOI *pstItems;
} tagGMAPLAYERGROUP;
/* Point objects of the visible POIs of count groups in drawing coordinates
 * (*out a tagGPOINTOBJ **); their count. */
int32_t map_GetLayerPoiObject(void *mapObj, void *groups, int32_t count, void *out);
/* The source POI id of point label index (counted from the first point label). */
int32_t map_GetPoiOriId(void *mapObj, int32_t index, void *id);

/* ---- Helpers of the frame ------------------------------------------------------------ */

/* Bounding box in map coordinates of (left, top, right, bottom) turned by
 * the map object's rotation. 0. */
int32_t map_GetNowRect(int32_t left, int32_t top, int32_t right, int32_t bottom, tagGRECT *out, void *mapObj);
/* A map point in drawing coordinates; 0 outside stMapRect (or, software
 * mode, above stRotRect), else 1. */
int32_t map_PointTrans(int32_t x, int32_t y, int32_t z, tagGPOINT *out, void *mapObj);
int32_t map_LineTrans(const tagGPOINT *points, int32_t count, tagGPOINT **out, int32_t *outCount, void *mapObj);
int32_t map_GetScaleFlag(int32_t scaleValue);
/* The thinned shape of a line as map points (in the scene's first point buffer). */
int32_t map_GetLineShape(int32_t scaleClass, const tagGMESHDATA *mesh, const tagGMESHLINE *line, tagGPOINT **out);
/* Zeroed bytes of a map object's frame memory (struct tagGMAPOBJ *), valid
 * until its next frame start; null for 0 bytes, more than 2 GiB, no object
 * or no frame memory. */
void *map_FrameAlloc(void *mapObj, uint64_t bytes);

/* ---- Map matching, updates, freeing ---------------------------------------------------- */

/* The roads of level 4 whose boxes meet the square of half side size x 10
 * around (x, y) into the request's buffer (tagGMAPAREALINEREQ); their count,
 * -1 without request or buffer. */
int32_t map_GetMapAreaLine(int32_t x, int32_t y, int32_t size, void *request);
int32_t map_PrepareUpdateCityDB(const tagGADMINCODE *city, int32_t kind, int32_t *redraw);
int32_t map_DeleteCityDB(const tagGADMINCODE *city, int32_t kind, int32_t *redraw);
int32_t map_UpdateCityDBFinished(void);
/* meshes: a tagGVAEOBJECTID mesh key. */
int32_t map_NotifyMeshUpdated(void *meshes, int32_t kind);
int32_t map_FreeAllMeshData(void);
int32_t map_GetMeshDataById(const tagGVAEOBJECTID *key, tagGMESHDATA **mesh);

/* Operations nothing calls: 0; GMAP_FAIL for a junction-zoom object on the
 * shared memory, else 0. */
int32_t map2d_Init(void);
int32_t map2d_bCanClearMemory(void *mapObj);
/* Frees every mesh and the scratch buffer. */
int32_t map2d_Uninit(void);
/* Frame globals of a map object: clip margin, scale class, POI scale bit,
 * trapeziums. */
void map2d_SetMapGlobal(void *mapObj);
/* Rewinds the frame memory and empties the lists (a junction-zoom object on
 * the shared memory keeps them). */
void map2d_ClearOutInfo(void *mapObj);

GEXTERN_C_END

#endif
