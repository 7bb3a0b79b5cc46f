/*
 * World mesh grid and position code.
 *
 * Map data and online map tiles are cut into the rectangular meshes of one
 * world grid at four layers of detail; this module converts between
 * coordinates and mesh ids, lists the meshes that cover an area, and reads and
 * writes the 14-character position code ("SP code", DDDD-DDDD-DDDD in base
 * 24) in which a coordinate is shown to and typed by the user. The kernel
 * public layer (pub_*) forwards to it for the map, online map-data and middle
 * layers.
 *
 * Coordinates are millionths of a degree. The base cell is 0.125 degree of
 * longitude by 1/12 degree of latitude (2,880 columns x 2,160 rows); a mesh of
 * layer L is f x f base cells with f = 144, 18, 2, 1 for layers 1 to 4.
 * Columns count eastwards from longitude 0 (negative longitudes taken + 360
 * degrees), rows southwards from +90 degrees; mesh ids are 1-based, row-major.
 *
 * Layers outside 1 to 4 have no grid: every function returns its failure
 * value (0) for them and never divides by the layer factor.
 */
#ifndef NAVI_ENGINE_GMESHGRID_H
#define NAVI_ENGINE_GMESHGRID_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

#define GEO_BASE_COLUMNS 2880
#define GEO_BASE_ROWS 2160
#define GEO_BASE_CELL_WIDTH 125000.0    /* millionths of a degree of longitude */
#define GEO_BASE_CELL_HEIGHT 83333.333  /* millionths of a degree of latitude */
#define GEO_LAYER_COUNT 5               /* layers 0 (no grid) to 4 */

/* Result of Geo_GetWorldMeshIDArray when the caller's buffer was too small. */
#define GEO_ERR_TRUNCATED (-1)

/* Units of a position code (without terminator). */
#define GEO_SPCODE_LENGTH 14

/* Meshes covering a rectangle. */
typedef struct tagGAREAGRID {
    int32_t nFirstRow;    /* 0-based */
    int32_t nFirstColumn; /* 1-based */
    int32_t nRows;
    int32_t nColumns;
} tagGAREAGRID;

#ifndef NAVI_GGEOPOINT_DEFINED
#define NAVI_GGEOPOINT_DEFINED
/* A 12-byte point record of the point lists (x, y and a third word that the
 * geo functions ignore). Also declared by ggeometry.h. */
typedef struct tagGGEOPOINT {
    int32_t x;
    int32_t y;
    int32_t z;
} tagGGEOPOINT;
#endif

/* Mesh id at (lon, lat), or 0 for a layer without grid. */
int32_t Geo_GetWorldMeshIDByCoord(int32_t lon, int32_t lat, int32_t layer);
/* Bounds of mesh id: west and east are reduced by 360 degrees when above 180
 * degrees. 1, or 0 for a layer without grid (outputs untouched). */
int32_t Geo_GetWorldMeshBnd(int32_t layer, int32_t id, int32_t *west, int32_t *north, int32_t *east, int32_t *south);
/* Id at layer of the mesh that contains the base-layer mesh baseId; 0 for a
 * layer without grid or a base id below 1. */
int32_t Geo_GetWorldLayerMeshID(int32_t layer, int32_t baseId);
/* Grid size of layer (rows and columns stored when the pointer is given);
 * returns rows x columns, 0 for a layer without grid. */
int32_t Geo_GetWorldGridSize(int32_t layer, int32_t *rows, int32_t *columns);
/* Mesh width and height in millionths of a degree; 1, or 0 without grid. */
int32_t Geo_GetMeshSize(int32_t layer, double *width, double *height);
/* Stores the layer factor f in each pointer given; returns f x f (base meshes
 * per mesh), 0 without grid. */
int32_t Geo_GetLayerMeshNum(int32_t layer, int32_t *a, int32_t *b);
/* World point of the mesh-relative point (rx, ry) of the mesh with north-west
 * corner (west, north): x = west + rx x 4f, y = north - ry x 3f. 1, or 0
 * without grid (outputs untouched). */
int32_t Geo_XYToWor(int32_t west, int32_t north, int32_t *x, int32_t *y, int32_t rx, int32_t ry, int32_t layer);
/* Decodes count delta-coded mesh-relative points (first record absolute, then
 * 16-bit wrap-around increments of x and y) into world points, each passed
 * through single precision. Writes at most capacity whole points and stores
 * the number written. Returns 0, GEO_ERR_TRUNCATED when capacity cut the list
 * short (the points that fitted are written), or GD_ERR_FAILED for bad
 * arguments (count below 0 or above 65,535, or a layer without grid). */
int32_t Geo_RePntToLonLat(int32_t west, int32_t north, int32_t count, const tagGGEOPOINT *points, uint16_t *outCount,
                          tagGGEOPOINT *outPoints, int32_t capacity, int32_t layer);
/* Meshes covering the rectangle, wrapping across longitude 0; returns 4, or 0
 * without grid. */
int32_t Geo_GetAreaGrid(tagGAREAGRID *grid, int32_t layer, int32_t west, int32_t north, int32_t east, int32_t south);
/* Ids of all meshes of the rectangle's area grid, row by row from the north,
 * each row eastwards from its first column (wrapping past the last). Writes
 * at most capacity ids into ids and returns their number; returns
 * GEO_ERR_TRUNCATED when the area holds more ids than fit (the first capacity
 * ids are written); 0 without grid. */
int32_t Geo_GetWorldMeshIDArray(int32_t layer, int32_t west, int32_t north, int32_t east, int32_t south, int32_t *ids,
                                int32_t capacity);
/* 1-based row-major position of mesh id inside the area grid, 0 outside (or
 * for a grid without columns, or a layer without grid). */
int32_t Geo_GetAreaMeshID(int32_t id, int32_t layer, int32_t firstRow, int32_t firstColumn, int32_t rows,
                          int32_t columns);

/* Writes the position code of (lon, lat): 14 units, plus a terminator when
 * capacity allows. Returns 14, or 0 unless 0 <= lon <= 180,000,000,
 * 0 <= lat < 90,000,000 and out holds at least 14 units. */
int32_t Global_WorldToSPCode(int32_t lon, int32_t lat, GCHAR *out, int32_t capacity);
/* Reads a NUL-terminated position code of exactly 14 units: 0 and the values,
 * or GD_ERR_FAILED (outputs untouched). Letters count in either case; any
 * other character and "O" are separators, at most one among the first seven
 * units and two in all. Ranges are not checked. */
int32_t Global_SPCodeToWorld(int32_t *lon, int32_t *lat, const GCHAR *code);
/* A digit value 0 to base - 1 as "0".."9", "A".., else 0. */
GCHAR Global_SP_NUM2CHAR(int32_t value, int32_t base);
/* "0".."9", "A".."Z", "a".."z" as 0 to 35, anything else as fallback. */
int32_t Global_SP_CHAR2NUM(GCHAR ch, int32_t fallback);

GEXTERN_C_END

#endif
