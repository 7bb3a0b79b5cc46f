/*
 * Web tile maths: the spherical Web Mercator tile system.
 *
 * Tiles are 256 x 256 pixels; the world is 256 x 2^level pixels square at a
 * level of detail, and a tile is addressed by its quadkey (one base-4 digit
 * per level). The online traffic-event client asks for events by the
 * quadkeys of the tiles that cover the visible map, and converts the event
 * positions it gets back (pixels at level 20) into coordinates.
 *
 * Levels run from 0 to WEB_MAX_LEVEL, so that every pixel coordinate fits in
 * 32 bits. Output text always takes its capacity (terminator included) and
 * holds whole keys only.
 */
#ifndef NAVI_ENGINE_GWEBTILE_H
#define NAVI_ENGINE_GWEBTILE_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

#define WEB_TILE_SIZE 256
#define WEB_MAX_LEVEL 23
#define WEB_EARTH_RADIUS 6378137.0                   /* metres */
#define WEB_HALF_CIRCUMFERENCE 20037508.342789244    /* metres */
#define WEB_LATITUDE_LIMIT 85.0511287798             /* degrees */
#define WEB_LONGITUDE_LIMIT 180.0                    /* degrees */
/* Longest quadkey GetgetTileid produces, in characters. */
#define WEB_MAX_QUADKEY 31
/* Most sample points GetPMover makes for one view. */
#define WEB_MAX_SAMPLE_POINTS (1 << 20)

/* Result of GetgetTileid when the output could not hold every key. */
#define WEB_ERR_TRUNCATED (-1)

/* Equatorial circumference in metres. */
extern const double EarthCircumferenceInMeters;

/* A pixel or a tile: x, y and a word that is always 0. */
typedef struct tagGWEBPIXEL {
    int32_t x;
    int32_t y;
    int32_t z;
} tagGWEBPIXEL;

/* A sample point: longitude and latitude in millionths of a degree. */
typedef struct tagGWEBPOINT {
    double x;
    double y;
} tagGWEBPOINT;

/* Pixel of (latitude, longitude) in degrees at level; latitude clamped to
 * +-85.0511287798, longitude to -180 (180 and more give the east edge).
 * 0, or GD_ERR_FAILED for a bad level, a NaN or a NULL out. */
int32_t LatLongToPixels(tagGWEBPIXEL *out, double latitude, double longitude, int32_t level);
/* Coordinate of pixel (x, y) at level in millionths of a degree: out->x the
 * longitude, out->y the latitude. 0, or GD_ERR_FAILED. */
int32_t PixelsToLatLong(tagGWEBPIXEL *out, int32_t x, int32_t y, int32_t level);
/* Tile of a pixel (x / 256, y / 256). 0, or GD_ERR_FAILED for NULL. */
int32_t PixelsToTile(tagGWEBPIXEL *out, int32_t x, int32_t y);
/* A pixel at fromLevel moved to toLevel (shift by the level difference;
 * right shifts are arithmetic). 0, or GD_ERR_FAILED for NULL. */
int32_t PixelsToPixels(tagGWEBPIXEL *out, int32_t x, int32_t y, int32_t toLevel, int32_t fromLevel);
/* Appends the quadkey of tile (tileX, tileY) at level (0 to 31 digits) to
 * the terminated text in a buffer of capacity bytes. 1, or 0 (text untouched)
 * when it does not fit or the level is out of range. */
int32_t TileToQuadKey(char *text, int32_t capacity, int32_t tileX, int32_t tileY, int32_t level);
/* The tile of a quadkey ("0" to "3" per level, other characters ignored;
 * digits beyond 31 levels ignored). 0, or GD_ERR_FAILED for NULL. */
int32_t QuadKeyToTile(tagGWEBPIXEL *out, const char *key);
/* Sample points of a view with north-west corner (x1, y1) and south-east
 * corner (x2, y2) (millionths of a degree) shown in width x height pixels:
 * one per tile-sized step over the view, then the centre; three points
 * (corners and centre) when a step is not positive or the view has no
 * pixels. The array comes from Gmalloc (the caller frees it); NULL (count 0)
 * when it cannot be allocated or would exceed WEB_MAX_SAMPLE_POINTS. unused
 * is ignored. */
tagGWEBPOINT *GetPMover(double x1, double y1, double x2, double y2, int32_t height, int32_t width, int32_t unused,
                        int32_t *count);
/* Appends to text (capacity bytes, terminator included) the sorted,
 * duplicate-free, comma-separated quadkeys at level of the tiles under the
 * view's sample points. 1; 0 when there are no sample points or the level is
 * bad; WEB_ERR_TRUNCATED when not every key fitted (the keys that fitted, in
 * order, are written). */
int32_t GetgetTileid(char *text, int32_t capacity, double x1, double y1, double x2, double y2, int32_t height,
                     int32_t width, int32_t level);
/* Midpoint of two points. 0, or GD_ERR_FAILED for NULL. */
int32_t GetPixCenter(tagGWEBPOINT *out, double x1, double y1, double x2, double y2);

GEXTERN_C_END

#endif
