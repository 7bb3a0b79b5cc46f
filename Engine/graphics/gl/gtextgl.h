/*
 * Glyph textures and text of the OpenGL ES 2 backend.
 *
 * Map text is drawn as glyph quads. Each glyph is rendered once by the font
 * module (the glyph callback of the init block) into 8-bit coverage, padded
 * to a square of 8, 16, 32 or 64 pixels (its texture side) and kept in a
 * glyph cache of 1,000 glyphs per size class; when a class is full its least
 * recently used glyph is replaced. The glyphs of a class share a few large
 * alpha textures (pages): each glyph has a cell of a page holding its square
 * with a one-texel border that repeats the square's edge texels, so that
 * linear filtering reads at the glyph's edges what clamp-to-edge reads from
 * a texture of the glyph alone. The caller lays the text out; this module
 * places the quads upright on the screen or on the map plane. Every change
 * of texture or uniform costs a software rasteriser a copy of its whole
 * shading state, so the quads of a string that lie on one page are drawn
 * with one call; when no two quads of a string can cover one pixel, the
 * quads of one page are drawn together (same pixels: the string has one
 * colour). Called from the entry points (grender.h); GL thread only.
 */
#ifndef NAVI_ENGINE_GTEXTGL_H
#define NAVI_ENGINE_GTEXTGL_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/graphics/ggi_contract.h"

GEXTERN_C_BEGIN

#define GTEXT_CLASSES 4
#define GTEXT_CLASS_BUDGET 1000
/* Font sizes of the bucket table: 0 to GTEXT_MAX_SIZE. */
#define GTEXT_MAX_SIZE 73
#define GTEXT_MAX_SIDE 64

typedef struct tagGCHARINFO tagGCHARINFO;

typedef struct tagGCHARTEX {
    uint8_t ucWidth;
    uint8_t ucHeight;
    uint16_t usSide;          /* side of the glyph's square as last specified */
    uint32_t unTexture;       /* the page that holds the glyph's cell */
    float fU;                 /* the glyph's extent in its square: width / side */
    float fV;                 /* and height / side */
    /* Where the square lies on its page: the page coordinates of glyph
     * coordinates (u, v) are (fU0 + u * fScale, fV0 + v * fScale). */
    float fU0;
    float fV0;
    float fScale;
    int32_t nCell;            /* cell of the class the glyph occupies */
    tagGCHARINFO *pstInfo;
    struct tagGCHARTEX *pstPrev;
    struct tagGCHARTEX *pstNext;
} tagGCHARTEX;

struct tagGCHARINFO {
    uint16_t usCode;
    uint8_t ucSize;
    uint8_t ucStyle;
    tagGCHARTEX *pstTex;
    tagGCHARINFO *pstPrev;
    tagGCHARINFO *pstNext;
};

/* The glyph entry of (code, size, style), rendered and cached when needed;
 * null for a size of 0 or above GTEXT_MAX_SIZE (outside the bucket table), no
 * glyph, a glyph above 64 pixels or a missing texture. */
tagGCHARINFO *GTextRender_GetCharInfo(uint16_t code, int32_t size, int32_t style);
/* Uploads width x height coverage bytes into the cell nCell of the record's
 * class (the class of the glyph's side), making the class page that holds
 * the cell when it does not exist yet; 1 or 0 (no cell of that number, no
 * texture). */
int32_t GTextRender_GenCharTexture(tagGCHARTEX *tex, const uint8_t *bits, int32_t width, int32_t height);
/* 8 -> 0, 16 -> 1, 32 -> 2, else 3. */
int32_t GTextRender_GetCharTexType(int32_t side);
/* One glyph quad; the vertices (x, y, z and page coordinates) are written to
 * out (4 or 6 x 5 floats) and drawn. */
void GTextRender_DrawChar2D(const tagGCHARTEX *tex, const float *position, const float *box, int32_t angle,
                            int32_t snap, float *out);
/* The older screen variant: the glyph quad keeps the glyph's own pixel size
 * and is centred on its box, whose top-left corner is the position and whose
 * width and height are b2 and b3; upright, corners on whole pixels. The four
 * vertices (x, y, 0, u, v) are written to out and drawn as a strip. */
void GTextRender_DrawChar(const tagGCHARTEX *tex, const float *position, const float *box, float *out);
/* A glyph quad lying on the map plane around the anchor position: b1 moves
 * it across the line (its baseline offset), b0 along the line (the pixel
 * distance of the quad's centre from the anchor in the reading direction;
 * 0 centres it on the anchor), b2 and b3 are its size. */
void GTextRender_DrawChar3D(const tagGCHARTEX *tex, const float *position, const float *box, int32_t angle,
                            float *out);

int32_t GTextRender_Init(void);
void GTextRender_UnInit(void);
void GTextRender_ReleaseCharMgr(void);
void GTextRender_OnEnvChange(int32_t code);

/* Glyphs of a class, its pages, and glyphs rendered since start (tests,
 * benchmarks). */
int32_t GTextRender_GetClassCount(int32_t cls);
int32_t GTextRender_GetPageCount(int32_t cls);
/* Side of a page of class cls and its cells per row (0 outside 0..3). */
int32_t GTextRender_GetPageSide(int32_t cls);
int32_t GTextRender_GetCellsPerRow(int32_t cls);
int64_t GTextRender_GetRenderedCount(void);

GEXTERN_C_END

#endif
