/*
 * Road lines of the OpenGL ES 2 backend: every polyline of the map (roads
 * and their borders, rivers, the route, traffic and guide lines, the shafts
 * of route arrows) is drawn here.
 *
 * Lines up to two pixels wide without a pattern are GL line primitives.
 * Wider lines are triangulated on the CPU into textured triangle strips: the
 * texture gives the line its profile across (s) and its rounded ends along
 * (t). Lines on the ground plane become flat strips; elevated lines become
 * strips with mitred joints at their heights. The strips of lines drawn tile
 * by tile are kept in a cache keyed by map tile, with tile and strip budgets
 * that depend on the scale level, so that a tile is triangulated once. Once
 * every line of a tile's draw comes from the cache, the tile's strips are
 * also kept joined in a GL buffer, and later draws of the same lines draw
 * that buffer: nothing is copied or uploaded again while the tile stands.
 *
 * Vertices are five floats (x, y, z, s, t). Ground lines have y = 0 and take
 * the map y as z. Called from the backend's entry points (grender.h) and the
 * arrow drawer; GL thread only.
 */
#ifndef NAVI_ENGINE_GROADTILE_H
#define NAVI_ENGINE_GROADTILE_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/graphics/ggi_contract.h"

GEXTERN_C_BEGIN

/* Floats of one strip vertex: x, y, z, s, t. */
#define GLINE_VERTEX_FLOATS 5

/* Tile slots of the line cache. */
#define GLINE_TILE_SLOTS 40

typedef struct tagGTGLLINENODE tagGTGLLINENODE;

/* The cached strips of one line of a tile: strip 0 is drawn with colour
 * selector 0, strip 1 with selector 1. */
typedef struct tagGTGLLINE {
    int16_t asCount[2];
    float *apVertices[2];
    tagGTGLLINENODE *pstNode;
} tagGTGLLINE;

/* A node of the list of entries that hold strips, oldest at the tail. */
struct tagGTGLLINENODE {
    tagGTGLLINENODE *pstPrev; /* towards the head (newer) */
    tagGTGLLINENODE *pstNext; /* towards the tail (older) */
    tagGTGLLINE *pstEntry;
};

/* Joined buffers a tile keeps: one per distinct draw (line list and colour
 * selector) of the tile, the least recently used replaced. A map tile draws
 * each road class it holds in a border and a body pass, so a tile of the
 * street map makes about twenty distinct draws; fewer buffers than draws
 * would rebuild and upload every buffer every frame. */
#define GLINE_TILE_BUFFERS 32

/* The cached strips of the lines of one draw of a tile, in its order,
 * joined as one strip in a GL buffer. It stands for those strips while the
 * tile's entries keep the generation it was made at; a draw that names the
 * same lines in the same order with the same colour selector draws it.
 * Each line's strip starts at an even vertex of the buffer (pnFirst) and
 * lies on the ground inside its box (pfBoxes: x and z minimum, x and z
 * maximum), so that a line the camera cannot see can be left out of the
 * draw. */
typedef struct tagGTGLLINEVBO {
    uint32_t unBuffer;      /* GL buffer, 0 for none */
    int32_t nVertices;
    int32_t nWhich;         /* colour selector: 0 or 1 */
    int32_t nLines;         /* lines of the draw it was made for */
    uint32_t *punLines;     /* their indices, in order */
    int32_t *pnFirst;       /* first vertex of each line's strip; nLines + 1 entries, the last nVertices */
    float *pfBoxes;         /* 4 per line */
    float afBox[4];         /* all lines */
    uint32_t unGeneration;  /* of the tile when it was made */
    uint32_t unLastUse;     /* use stamp, for replacement */
} tagGTGLLINEVBO;

/* One tile slot: the 16-byte tile key, its line count and entries. */
typedef struct tagGTGLLINETILE {
    uint8_t aucKey[16];
    int32_t nLineCount;
    tagGTGLLINE *pstLines;
    uint32_t unGeneration;                      /* changes whenever an entry's strips do */
    tagGTGLLINEVBO astVbo[GLINE_TILE_BUFFERS];
} tagGTGLLINETILE;

/* The line tile cache. */
typedef struct tagGTGLLINEMGR {
    int32_t nTileCount;
    int32_t nSaveCount;        /* strips held */
    int32_t nTileBudget;
    int32_t nStripBudget;
    int32_t nCurTile;          /* slot of the current tile, -1 none */
    int32_t nScaleLevel;       /* of the cached tiles */
    tagGTGLLINETILE astTiles[GLINE_TILE_SLOTS];
    tagGTGLLINENODE *pstHead;  /* newest */
    tagGTGLLINENODE *pstTail;  /* oldest */
    int32_t nBytes;            /* bytes of the saved strips */
} tagGTGLLINEMGR;

extern tagGTGLLINEMGR s_TglLineMgr;

/* ---- Drawing --------------------------------------------------------------- */

/* GL lines of width pixels in colour (0xAABBGGRR), map plane. */
void GLine_DrawLinesPrimitive3d(const tagGGIPOLYLINE *lines, int32_t count, float width, uint32_t colour);
/* Ground strips; tex is the line texture (with a GL texture). 0. */
int32_t GLine_DrawLinesTriangulate3d(const tagGGIPOLYLINE *lines, int32_t count, float w, uint32_t colour,
                                     int32_t pattern, int32_t noCaps, const tagGBITMAP *tex, int32_t which,
                                     float repeat);
/* Elevated strips (point z is the height). 0, -1 without scratch buffers. */
int32_t GLine_DrawTriangulateReal3d(const tagGGIPOLYLINE *lines, int32_t count, float w, uint32_t colour,
                                    int32_t pattern, int32_t noCaps, const tagGBITMAP *tex, int32_t which,
                                    float repeat);

/* ---- Triangulation ----------------------------------------------------------- */

/* One ground segment P0-P1 of world width w written at buffer[first]
 * (vertex index); *t is the running t of patterned lines. Writes
 * *outCount = first + written and returns the number written (0, 4, 6, 8). */
int32_t SegmentTriangulate3D(const tagGPOINT *p0, const tagGPOINT *p1, float w, int32_t startCap,
                             int32_t endCap, float *t, float repeat, int32_t pattern, float *buffer,
                             int32_t first, int32_t *outCount);
/* One ground polyline as one strip from buffer[first]; *outCount = first +
 * written; returns the number written. */
int32_t TriangulateLines3D(const tagGPOINT *points, int32_t count, float w, float repeat, int32_t pattern,
                           int32_t noCaps, float *buffer, int32_t first, int32_t *outCount);
/* Elevated polyline: points are (x, height, z) already. When first > 0
 * the two joining vertices to the previous strip are written first. Returns
 * the new vertex count of the batch. */
int32_t TriangulateLinesReal3D(const tagGPOINT *points, int32_t count, float w, int32_t ignored, int32_t pattern,
                               int32_t noCaps, float *buffer, int32_t first);
/* One elevated segment; prev may be null. Returns the new index. */
int32_t SegmentTriangulateReal3D(const tagGPOINT *prev, const tagGPOINT *p0, const tagGPOINT *p1, float w,
                                 int32_t startCap, int32_t endCap, int32_t tFlag, float *buffer, int32_t index);
/* The two joint vertices at pb between pa-pb and pb-pc; returns index + 2,
 * or 0 (nothing written) when pa equals pb or pb equals pc. */
int32_t CrossSegmentTriReal3D(const tagGPOINT *pa, const tagGPOINT *pb, const tagGPOINT *pc, float w,
                              float *buffer, int32_t index);

/* ---- Tile cache --------------------------------------------------------------- */

/* Makes the tile of attr->aucTileKey current (loading or evicting slots). */
void PrepareTglLineTile(const tagGGIATTR *attr);
/* Copies n vertices into the entry as strip which (1 second, else first). */
void SaveTglLine(tagGTGLLINE *entry, const float *vertices, int32_t n, int32_t which);
/* With a current tile: the entry of the line index (null for an index the
 * tile does not have) in *entry; when strip which is saved, appends it at
 * dest[*count] and returns 1. Otherwise 0. */
int32_t UseTglLine(uint32_t index, int32_t which, float *dest, int32_t *count, tagGTGLLINE **entry);
void ReleaseTglLineTile(int32_t slot);
void DeleteOneTglLine(tagGTGLLINE *entry);
void ListAddOne(tagGTGLLINE *entry);
void ListDeleteOne(tagGTGLLINE *entry);
void ListFree(void);
/* Sets the tile and strip budgets of the scale level. */
void CalcLineBufferCapacity(int32_t level);

/* 1. */
int32_t GLineRender_Init(void);
void GLineRender_UnInit(void);
/* Code 6 empties the cache; code 5 releases the tiles of mesh key {k1, k2}. */
void GLineRender_OnEnvChange(int32_t code, int32_t ignored, const int32_t *key);

/* Strip vertices the cache built since start (for tests and benchmarks). */
int64_t GLine_GetBuiltVertexCount(void);
/* Strip vertices of joined tile buffers drawn, and left out because the
 * camera could not see their lines, since start (tests and benchmarks). */
int64_t GLine_GetDrawnBufferVertexCount(void);
int64_t GLine_GetSkippedBufferVertexCount(void);

GEXTERN_C_END

#endif
