/*
 * What the map module keeps in each map object between the steps of a frame:
 * the request block and selection of the last object selection (which the
 * arrow step reuses after the line step), the frame globals (scale class, POI scale bit, clipping
 * trapeziums), the map rectangle of the last zoom step (background tile) and
 * the selected road and the last road-by-position query of the road queries.
 *
 * Part of the map object (Engine/map/scene/mapobj.h, member stModule); filled
 * by the map module (map.cpp, map2ddata.cpp, map2d.cpp, map2d_arrow.cpp).
 * Plain C records.
 */
#ifndef NAVI_ENGINE_MAP_MAPFRAME_H
#define NAVI_ENGINE_MAP_MAPFRAME_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* Meshes of one request (per level and per call). */
#define GMAP_MESHES_PER_REQUEST 100

/* One mesh of a frame request: centre, key (second byte: the scale class),
 * objects the mesh holds in the requested family (-1 until extracted), the
 * objects selected from it, and its geometric-line count and poly-line (or,
 * for area requests, area) count. */
typedef struct tagGMESHVIEWITEM {
    tagGPOINT stCentre;
    tagGVAEOBJECTID stKey;
    int32_t nObjTotal;
    int32_t nSelected;
    int32_t nGeomLineCount;
    int32_t nPolyOrAreaCount;
} tagGMESHVIEWITEM;

/* The frame request block: scale value, data level (1-5), meshes listed. */
typedef struct tagGMESHVIEW {
    int32_t nScaleValue;
    int32_t nLevel;
    int32_t nMeshCount;
    int32_t nReserved;
    tagGMESHVIEWITEM astItems[GMAP_MESHES_PER_REQUEST];
} tagGMESHVIEW;

/* One selected object, written into the map object's selection buffer
 * (pBuildBuf): its mesh (from the mesh key), its index in its family, the
 * index of its mesh record in the level, and 1 for areas, poly lines and
 * points, 0 for geometric lines. */
typedef struct tagGMAPSELITEM {
    uint8_t u8LayerID;
    uint8_t u8Spare;
    uint16_t u16AdareaID;
    uint32_t unMeshID;
    int32_t nObject;
    int32_t nRecord;
    int32_t nPoly;
    int32_t nReserved;
} tagGMAPSELITEM;

/* The road the road queries mark as selected, with the view it was found in:
 * the line step flags it only while the map object's centre and camera
 * height are the same. */
typedef struct tagGMAPSELROAD {
    int32_t bValid;
    tagGVAEOBJECTID stRoad;
    int32_t nCenterX;
    int32_t nCenterY;
    int32_t nCameraHeight;
} tagGMAPSELROAD;

/* The map module's state in a map object. */
typedef struct tagGMAPFRAME {
    /* Frame globals, set at each frame start. */
    int32_t nScaleClass;           /* 1 (coarsest) to 15 */
    int32_t nPoiScaleBit;          /* 1 << (15 - class) */
    int32_t bTrapezia;             /* the two trapeziums below are valid (tilted views) */
    tagGPOINT astTrapWide[4];      /* wide clipping trapezium (factor 0.95), map points */
    tagGPOINT astTrapPoi[4];       /* POI trapezium (factor 0.7, or 1.0) */
    /* The scale value the label rules read: the map object's, or, while the
     * labels of a zoom step are in use, the scale of the step's start. */
    int32_t nLabelScale;
    /* The last object selection: its kind (-1: none yet this frame), its item
     * count (items at pBuildBuf) and its request block. */
    int32_t nLastSelKind;
    int32_t nLastSelCount;
    tagGMESHVIEW stLastView;
    /* The map rectangle recorded by the last zoom step (background tile). */
    tagGRECT stZoomMapRect;
    tagGMAPSELROAD stSelRoad;
    /* The last road-by-position query (mapinfo.h): its point, the road found,
     * the integer scale value, a reset word (0) and whether one is kept. */
    tagGPOINT stRoadQuery;
    tagGVAEOBJECTID stRoadFound;
    int32_t nRoadQueryScale;
    int32_t nRoadQueryReset;
    int32_t bRoadQueryValid;
} tagGMAPFRAME;

GEXTERN_C_END

#endif
