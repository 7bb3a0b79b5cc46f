/*
 * Area and line display objects of a frame (map2d_*): the objects the mesh
 * cache selects (map2ddata.h) are tested against the view, thinned to the
 * scale class by their point levels, converted to drawing coordinates and
 * packed into tiles in the map object's frame memory:
 *   software (GDI) mode: rotated map coordinates around the map centre,
 *     clipped to the view (scene transforms, Engine/map/scene/transform.h);
 *   OpenGL mode: (P.x - x, y - P.y, 0) relative to a reference point P: the
 *     map centre for areas, the mesh centre for lines (whose geometry then
 *     does not change as the view moves); areas keep their triangles.
 * Also the shape helpers the label, query and 3D code use, the point
 * visibility test against the view, and the area lines of map matching.
 *
 * Called by the map module (map.h) during a frame; uses the scene's shared
 * point buffers (g_stPointBuf), so callers serialise.
 */
#ifndef NAVI_ENGINE_MAP_MAP2D_H
#define NAVI_ENGINE_MAP_MAP2D_H

#include "Engine/map/module/map2ddata.h"
#include "Engine/map/scene/mapobj.h"

GEXTERN_C_BEGIN

/* Item of an area tile. */
typedef struct tagGAREAITEM {
    uint16_t u16TriCount;          /* triangles (OpenGL mode; 0 in software mode) */
    uint8_t u8Style;
    uint8_t u8Kind;                /* bit 7: the area's flag byte is 1 */
    int32_t nPointCount;
    tagGPOINT *pstPoints;
    int16_t *ps16Triangles;        /* 3 x u16TriCount point indexes (read as unsigned) */
} tagGAREAITEM;

/* Item of a line tile. */
typedef struct tagGLINEITEM {
    uint8_t u8Reserved;
    uint8_t u8Class;
    uint8_t u8Flags;               /* GMAP_LINE_* */
    uint8_t u8Level;               /* road level */
    int32_t nLineIndex;            /* geometric lines: the index; poly lines: index + geometric count */
    int32_t nPointCount;
    int32_t nReserved;
    tagGPOINT *pstPoints;
} tagGLINEITEM;

/* Line item flags. */
#define GMAP_LINE_AVOIDED 0x01
#define GMAP_LINE_FORM2 0x02       /* form value 2 (tunnel) */
#define GMAP_LINE_FORM1 0x04       /* form value 1 (construction) */
#define GMAP_LINE_SELECTED 0x08
#define GMAP_LINE_CLASSKIND 0x10

/* A tile: the same layout for areas and lines. */
typedef struct tagGAREAOBJ {
    tagGPOINT stRefPoint;          /* areas: map centre and camera height; lines: mesh centre */
    tagGVAEOBJECTID stMeshKey;     /* lines: the mesh key of the request; areas: zero */
    uint16_t u16ObjTotal;          /* objects of the family in the mesh(es), at most 65,535 */
    uint16_t u16ItemCount;
    tagGAREAITEM *pstItems;
} tagGAREAOBJ;

typedef struct tagGLINEOBJ {
    tagGPOINT stRefPoint;
    tagGVAEOBJECTID stMeshKey;
    uint16_t u16ObjTotal;
    uint16_t u16ItemCount;
    tagGLINEITEM *pstItems;
} tagGLINEOBJ;

/* Visibility results of the point tests. */
#define GMAP_VISIBLE 4
#define GMAP_NOT_VISIBLE 5

/* ---- Lists ------------------------------------------------------------------------ */

/* Fills stAreaList / stLineList; the number of tiles. */
int32_t map2d_GetAreaObject(tagGMAPLIST *list, void *mapObj);
int32_t map2d_GetLineObject(tagGMAPLIST *list, void *mapObj);
/* One area tile of kind 0 or 3 / one line tile per mesh of kind 1 or 4,
 * from tile index first; the next tile index. */
int32_t map2d_Build_Area(int32_t kind, tagGAREAOBJ *tiles, int32_t first, void *mapObj);
int32_t map2d_Build_Line(int32_t kind, tagGLINEOBJ *tiles, int32_t first, int32_t capacity, void *mapObj);
/* The background tile from the map rectangle of the last zoom step; 0 or GMAP_FAIL. */
int32_t map2d_CreatBackGroundArea(tagGAREAOBJ *tile, void *mapObj);

/* ---- Shapes ----------------------------------------------------------------------- */

/* Thins a shape of count points (coding = point format) to the scale class:
 * the kept points into the first shared point buffer (*out), decoded to map
 * points with decode 1; the kept count, 0 when the object is not shown at
 * the class or more than the buffer's points would be kept. */
int32_t map2d_GetShape(uint8_t coding, int32_t decode, const tagGMESHDATA *mesh, const uint8_t *nibbles,
                       const void *coords, int32_t count, int32_t scaleClass, tagGPOINT **out);
/* Decodes count points to map points (coding 1 data is returned in place);
 * the count, 0 when nothing can be decoded. */
int32_t map2d_GetArray(const void *coords, int32_t count, tagGPOINT **out, uint8_t coding, const tagGMESHDATA *mesh);
int32_t map2d_GetLineShape(int32_t scaleClass, const tagGMESHDATA *mesh, int32_t decode, const tagGMESHLINE *line,
                           tagGPOINT **out);
/* Point index of a shape; (-1, -1, -1) and GMAP_FAIL outside 0 .. count - 1. */
int32_t map2d_GetMapPoint(tagGPOINT *out, const void *coords, int32_t count, int32_t index, uint8_t coding,
                          const tagGMESHDATA *mesh);
/* (reference x - x, y - reference y, 0) for each point; 1. */
int32_t map2d_GetLineTrans(const tagGPOINT *points, int32_t count, tagGPOINT *out, int32_t *outCount,
                           int32_t refX, int32_t refY);
/* 4 when (x, y) lies inside the polygon, 5 otherwise. */
int32_t map2d_PntInPolygon(int32_t x, int32_t y, const tagGPOINT *points, int32_t count);

/* ---- Visibility --------------------------------------------------------------------- */

/* 4 when the map point is visible (choice 0: the wide trapezium, 1: the POI
 * trapezium of tilted views), else 5. */
int32_t map2d_RectClip(int32_t x, int32_t y, int32_t z, int32_t choice, void *mapObj);
int32_t map2d_RectClipEx(int32_t x, int32_t y, void *mapObj, int32_t margin);

/* ---- Map matching ------------------------------------------------------------------- */

/* Level-4 roads whose boxes meet the square of half side radius x 10 around
 * (x, y): tagGAREALINE records and their points in the request's buffer;
 * the count, -1 without request or buffer. */
int32_t map2d_GetMapAreaLine(int32_t x, int32_t y, int32_t radius, tagGAREALINERESULT *request);

GEXTERN_C_END

#endif
