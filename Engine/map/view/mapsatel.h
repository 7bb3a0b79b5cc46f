/*
 * Satellite tiles (MAPSATEL_*): photographic 256-pixel tiles of the
 * spherical Mercator tiling drawn under the map for the part of the world a
 * view shows. Tiles of one tile level live in two files under the resource
 * path, "<res><level>/idx<level 2 digits>.dat" (where each tile is) and
 * "<res><level>/pic<level 2 digits>.dat" (the encoded pictures), written by
 * tools/satellite. Up to GMAPSATEL_MAX_TILES decoded tiles stay in a
 * most-recently-used list keyed by (level, column, row), so that a level
 * change never shows a tile of another level.
 *
 * Index file (little-endian int32): +0 level (not read), +4 first row, +8 last row,
 * +12 first column, +16 last column, +20 one record {offset in the picture
 * file, byte length (0: no tile)} per tile, row by row, columns inside a
 * row. Every value is checked before use: a header whose last row or column
 * lies before the first, a record outside the index file, a picture outside
 * the picture file or a length of 0 or above GMAPSATEL_MAX_PICTURE_BYTES
 * draws nothing.
 *
 * No view type's draw order includes the layer; a caller draws it with
 * MAPSATEL_DrawSatellite. The engine clean-up calls MAPSATEL_Destroy.
 * Drawing thread only.
 */
#ifndef NAVI_ENGINE_MAP_VIEW_MAPSATEL_H
#define NAVI_ENGINE_MAP_VIEW_MAPSATEL_H

#include "Engine/graphics/ggi_contract.h"
#include "Engine/map/scene_services.h"

GEXTERN_C_BEGIN

#define GMAPSATEL_MAX_TILES 196
#define GMAPSATEL_TILE_PIXELS 256
#define GMAPSATEL_MAX_PICTURE_BYTES (4 * 1024 * 1024)
#define GMAPSATEL_HEADER_BYTES 20
#define GMAPSATEL_RECORD_BYTES 8
/* Fields of the index file (byte offsets of little-endian int32 values):
 * the header's, then a record's. */
#define GMAPSATEL_HEAD_LEVEL 0
#define GMAPSATEL_HEAD_FIRST_ROW 4
#define GMAPSATEL_HEAD_LAST_ROW 8
#define GMAPSATEL_HEAD_FIRST_COL 12
#define GMAPSATEL_HEAD_LAST_COL 16
#define GMAPSATEL_REC_OFFSET 0
#define GMAPSATEL_REC_LENGTH 4
/* Picture request flag of decoding and unloading a tile. */
#define GMAPSATEL_PICTURE_FLAGS 8192u

/* Mercator constants (pi as 3.1415926). */
#define GMAPSATEL_EARTH_RADIUS 6378137.0
#define GMAPSATEL_WORLD_METRES 40075016.0019724
#define GMAPSATEL_ORIGIN_METRES 20037508.0009862
#define GMAPSATEL_MAX_LATITUDE 85.0511287798

/* The index header (+4..+19 of the index file). */
typedef struct tagGSATIDXHEAD {
    int32_t lFirstRow;
    int32_t lLastRow;
    int32_t lFirstCol;
    int32_t lLastCol;
} tagGSATIDXHEAD;

/* One tile record. */
typedef struct tagGSATIDX {
    int32_t lOffset;
    int32_t lLength;
} tagGSATIDX;

/* One cached tile. */
typedef struct tagGSATTEX {
    int32_t lLevel;
    int64_t llX;
    int64_t llY;
    tagGBITMAP *pstBitmap;
} tagGSATTEX;

int32_t MAPSATEL_Create(void);
int32_t MAPSATEL_Destroy(void);
/* Unloads every cached tile, closes both files and forgets the level. */
void MAPSATEL_SatPicRelease(void);
/* The folder the level folders lie in (null: the configuration's resource
 * path); kept until the next call. Releases the open level. */
void MAPSATEL_SetResPath(const GCHAR *path);

/* ---- Tile arithmetic (double precision, 64-bit pixels and tiles) ------------------- */
void MAPSATEL_LatLongToPixels(double latitude, double longitude, int32_t level, int64_t *pixelX, int64_t *pixelY);
void MAPSATEL_PixelsToLatLong(int64_t pixelX, int64_t pixelY, int32_t level, double *latitude, double *longitude);
void MAPSATEL_PixelsToTile(int64_t pixelX, int64_t pixelY, int64_t *tileX, int64_t *tileY);
void MAPSATEL_TileToPixels(int64_t tileX, int64_t tileY, int64_t *pixelX, int64_t *pixelY);
double MAPSATEL_Clip(double value, double minimum, double maximum);
/* Map width of a tile level in pixels (256 x 2^level); 0 outside 0..30. */
int64_t MAPSATEL_MapSize(int32_t level);
/* The tile level of a scale level (0 coarsest .. 14), -1 for none. */
int32_t MAPSATEL_LevelOfScale(int32_t scaleLevel);

/* ---- Files and tiles ------------------------------------------------------------ */
/* 1 when the level's files are open and their header is sane, else 0. */
int32_t MAPSATEL_SetLevel(int32_t level);
/* The current level, -1 when none is open. */
int32_t MAPSATEL_GetLevel(void);
/* The tile's record; {0, 0} outside the covered range or when the record
 * cannot be read or does not lie inside the picture file. */
int32_t MAPSATEL_GetIdxt(tagGSATIDX *record, int64_t tileX, int64_t tileY);
/* 1 with a decoded bitmap of the current level's tile, else 0. */
int32_t MAPSATEL_ReadSatPicFile(int64_t tileX, int64_t tileY, tagGBITMAP **bitmap);
/* List index of the current level's tile, or -1. */
int32_t MAPSATEL_FindSatPicTex(int64_t tileX, int64_t tileY);
/* The tile's bitmap (moved to the front of the list, read on a miss), or null. */
tagGBITMAP *MAPSATEL_GetSatPicTex(int64_t tileX, int64_t tileY);
/* The cached tiles, most recently used first, and their count. */
const tagGSATTEX *MAPSATEL_GetCache(int32_t *count);

/* ---- Drawing -------------------------------------------------------------------- */
/* Takes the map-to-screen conversion of a map object (MEK_GRA_ConvertCoord
 * at points inside its visible box, info->stMapRect) and the target of the
 * tiles drawn next. 1 for a flat north-up view; 0 otherwise (a tilted or
 * turned view, a conversion that fails, null arguments), and no tile is
 * drawn until a view is set again. */
int32_t MAPSATEL_SetView(void *mapObj, const tagGMAPOBJINFO *info, tagGBITMAP *target);
/* Draws the tiles of level over the geographic box (degrees; west, east,
 * north latitude, south latitude), each picture stretched over the screen
 * rectangle its Mercator corners map to in the view set (draw mode
 * GGI_DRAW_SCALED); without a view the tiles are read and listed but not
 * drawn. A box of more than 4,096 covered tiles draws nothing. 0 drawn or
 * nothing to draw; -1 when the level's files are missing or bad. */
int32_t MAPSATEL_DrawRangeSatPic(double west, double east, double latitude1, double latitude2, int32_t level);
/* Draws for a map object and its state at a scale level into target (the
 * view is forgotten afterwards). */
int32_t MAPSATEL_DrawSatelliteFor(void *mapObj, const tagGMAPOBJINFO *info, int32_t scaleLevel, tagGBITMAP *target);
/* Draws for the main view's map object at the frame's scale level. */
int32_t MAPSATEL_DrawSatellite(void);

GEXTERN_C_END

#endif
