/*
 * The graphics contract: the records and functions at the boundary between
 * the graphics interface (GGI_*, Engine/graphics/ggi) and its two backends,
 * the OpenGL ES 2 backend (GGL_*, Engine/graphics/gl) and the software
 * backend with its anti-aliased line module (AntiLine_*, Engine/graphics/soft),
 * plus the bitmap descriptor every picture, texture and frame buffer uses.
 *
 * Decisions that keep both sides on one record layout:
 *
 *  - One paint attribute record. Every drawing call of the interface takes a
 *    tagGGIATTR (clip rectangle, draw mode, line block, polygon block, text
 *    block, sixteen label/texture words, pixel-aligned flag, texture option,
 *    software target, tile key and two tile counts) and the GL backend gets
 *    that same record unchanged as the first argument of GGL_DrawPolylines,
 *    GGL_DrawPolygons, GGL_DrawRaiseObjects, GGL_DrawModels, GGL_DrawBitmap,
 *    GGL_DrawString, GGL_DrawArrowObjects and GGL_DrawScopeCircle. The style
 *    fields the GL renderers read live in these members:
 *      line style:  3D flag = eDrawMode; pattern flag = stLine.eLineStyle;
 *                   colour selector = stLine.bBorder; texture = stLine.pstTexture;
 *                   pattern = stLine.pnDash / nDashCount; width = stLine.nWidth
 *                   (arrows pack inner width in the low and outer width in the
 *                   high 16 bits); first / second colour = stLine.stColor /
 *                   stBorderColor; no-caps flag = stLine.eCapStyle.
 *      area style:  3D flag = eDrawMode; border width and colour = stLine.nWidth
 *                   and stLine.stColor; fill colour = stPolygon.stFillColor;
 *                   texture = stPolygon.pstFillTexture.
 *      building:    tint colour = stPolygon.stFillColor; wall and roof bitmaps
 *                   = stPolygon.pstFillTexture and stPolygon.pstRoofTexture; skip
 *                   flag = stPolygon.nSkip; tile record = aucTileKey and the
 *                   two tile counts.
 *      model:       colour = stPolygon.stFillColor; scale mode and no-depth flag
 *                   = stWords.nScaleMode and stWords.bNoDepth.
 *      point/text:  3D flag = eDrawMode; tint switch and colour = stWords.nTintMode
 *                   and stWords.stTintColor; world scale, angles and angle mode =
 *                   stWords.fWorldScale, pnAngles, nAngleMode; pixel snap =
 *                   stWords.nPixelSnap; font size = stText.nFontHeight; text
 *                   style = stText.nStyle; style-1 / style-0 colours =
 *                   stText.stHaloColour / stTextColour.
 *    Backends only read the record; a renderer that wants to change a field
 *    (the GL arrow drawer picks the colour and width per pass) works on a copy.
 *  - Colours: tagGRGBA bytes red, green, blue, alpha. Read as one little-endian
 *    32-bit word that is 0xAABBGGRR, the packing the GL backend uses; the
 *    software backend builds 0xAARRGGBB values from the bytes.
 *  - Tile key: aucTileKey holds 24 bytes of which the GL line-tile cache uses
 *    the first 16 (8-bit field, 8-bit field, 16-bit field, 32-bit mesh word,
 *    32-bit word, 32-bit word); the tile's line count is unTileLineCount
 *    (unsigned 32) and its building count sTileBlockCount (signed 16).
 *  - GGL_GetPixel takes the rectangle as left, top, right, bottom.
 *  - GGL_BeginPaint takes a pointer to the clear colour as a 32-bit 0xAABBGGRR
 *    word (the interface passes the tagGRGBA bytes as that word) and returns
 *    0, or -1 when pass 2 cannot begin because its render target is not
 *    complete; GGI_BeginPaint hands that result on, and the map view skips a
 *    pass whose begin is not 0.
 *  - GGL_DrawScopeCircle takes the record, an array of tagGGICIRCLEOBJ and its
 *    count; circles take border width, border colour and 3D flag from the line
 *    block.
 *  - GGL_NotifyEnvChange code 3 hands the building raise rate as the bits of a
 *    32-bit float in the first integer; the interface passes all six integers
 *    through unchanged.
 *  - GGL_SetRealCityObjectAttr takes the map-object block and the real-city
 *    origin x, y; GGL_DrawRealCity takes a lighting flag and the scene.
 *  - AntiLine_SetAntiRect takes the clip rectangle as left, top, right, bottom
 *    (inclusive); AntiLine_FillPolygon takes an array of pointers to points;
 *    AntiLine_DrawDashLine takes the half-width. The software backend converts
 *    (full target: 0, 0, width - 1, height - 1; half-width = width / 2).
 *  - pub_Uncompress is (destination, in-out destination length, source,
 *    source length) with no method argument.
 *  - Sizes of in-memory records come from sizeof (a bitmap descriptor with its
 *    pointers is larger than 64 bytes on a 64-bit host); fields that hold
 *    addresses are pointers.
 *
 * What the map view may rely on and must hand over. Where the view's own
 * description of a call and a backend's description differ, the side that
 * specifies the thing holds: the backends for how a record is drawn, the
 * view for what it wants drawn.
 *
 *  - Camera per tile. The backend's current map-object block stays inside
 *    the GL backend (it derives matrices and latitude ratios from it when
 *    the block is handed over). The view keeps its own tagGMAPOBJATTR for
 *    the frame, sets the per-tile members in it - tile drawing on or off =
 *    bTile, the 3D flag = nMode (1: points relative to the tile origin),
 *    tile origin = nTileOriginX / nTileOriginY, the view control value of
 *    the scale level = fLevelLengthFactor, the scale level = nScaleLevel -
 *    and calls GGI_SetMapObjectAttr with it before each tile, and once
 *    more after the last tile with the tile members switched off. Writing
 *    into the backend's block without that call moves no camera. Under the
 *    software backend the call does nothing and returns null: its drawers
 *    take screen points, which the view projects itself.
 *  - Border pass of a road (bBorder 1). GL and the anti-aliased software
 *    canvas stroke it as a band of the pass's width under the body; the
 *    aliased software rasteriser draws it as an outline one pixel outside a
 *    line of the pass's width. The same road therefore takes its full width
 *    in the border pass on GL and on the canvas, and the body's width on the
 *    aliased path (the view's colour themes hold the widths each needs).
 *    Drawn so, the backends cover the same road pixels.
 *  - Pixel grid. The software backend puts an integer point on the centre
 *    of its pixel. The GL screen projection puts whole units on pixel
 *    corners (a quad with whole corners covers whole pixels, so glyphs and
 *    bitmaps land on the same pixels as in software); where a map point
 *    lands is the camera's matter. Lines and areas of the two backends may
 *    sit half a pixel apart.
 *  - Divided-road flag. tagGGILINEATTR.bDivided carries the view's flag of
 *    a divided road (set in the border pass of such roads). Neither backend
 *    draws a divided road differently; both ignore the member, and a line
 *    drawn with it set gives the same pixels as without.
 *  - Polygon edge and shift. The edge of an area is its outline, drawn from
 *    the line block: stLine.nWidth (no edge below 1) in stLine.stColor, open
 *    on the GL backend and the aliased software path, closed on the
 *    anti-aliased software path. The view's edge colour goes into
 *    stLine.stColor and its edge width into stLine.nWidth.
 *    tagGGIPOLYGONATTR.nEdgeMode keeps the view's edge mode (1 or 2) with
 *    the record; no backend reads it. nShiftX / nShiftY move the whole
 *    polygon (fill and edge) by that many screen pixels in both software
 *    paths and in GL screen drawing (eDrawMode 0); GL areas on the map
 *    plane are not shifted (the view shifts only its software shadow pass,
 *    and a pixel shift has no fixed size on a turned or pitched map plane).
 *  - Text anchor codes. Where a line of text starts is the text block's
 *    nAlign, read as bits (GGI_ALIGN_*): 2 centres each line on the anchor
 *    x; else 4 right-aligns and 1 left-aligns each following line with the
 *    line before it; no bit starts each line at x = 0. The view's "anchor
 *    mode 1 = centred" is therefore nAlign bit 2 (its format word 18 =
 *    0x12 carries it; other bits are not read). The item's own anchor word
 *    (tagGGITEXTITEM.nAnchorMode) rides along and is not read by text
 *    drawing. Vertically every line is centred on its anchor y (the line
 *    box starts half the font height above it) and glyphs stand on the
 *    line's baseline. Both backends place text by the same rule.
 *  - Areas under GL: the GL backend fills only the triangles handed in the
 *    polygon record (pusTriangles / nTriangleCount, point indices of that
 *    polygon); it does not triangulate. The view hands over, for every GL
 *    area it wants filled, the triangles the map scene keeps with the area;
 *    an area without triangles gets only its edge. The software backend
 *    fills the outline itself and ignores the triangles.
 *  - What the software backend does not draw: route arrows
 *    (GGI_DrawArrowObjects returns 0), accuracy circles (GGI_DrawScopeCircle
 *    returns 0), models (GGI_DrawModels returns -1), raised buildings and
 *    real-city scenes. In software mode the view draws a route arrow itself
 *    from polylines and a polygon (GGI_DrawPolylines, GGI_DrawPolygons),
 *    the car as a flat bitmap instead of its model, block footprints
 *    instead of raised buildings, and no accuracy circle.
 */
#ifndef NAVI_ENGINE_GGI_CONTRACT_H
#define NAVI_ENGINE_GGI_CONTRACT_H

#include <string.h>

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* ---- Bitmaps ------------------------------------------------------------------ */

/* Texture-coordinate scale of an uploaded image: the fraction of the padded
 * texture width and height that the picture covers (0 until a texture is made). */
typedef struct tagGTEXCOORD {
    float fU;
    float fV;
} tagGTEXCOORD;

/* Pixel-format codes (tagGBITMAP.ePixelFormat). */
typedef enum enumGPIXELFORMAT {
    GPF_RGB565 = 0,    /* 16-bit word, red in bits 15-11, green 10-5, blue 4-0 */
    GPF_RGB565A = 1,   /* as 0, with an alpha plane always present (software pictures) */
    GPF_RGB888 = 4,    /* bytes red, green, blue */
    GPF_RGBA8888 = 5,  /* bytes red, green, blue, alpha */
    GPF_RGBA4444 = 6,  /* 16-bit word, four bits each of red, green, blue, alpha from the top */
    GPF_L = 7,         /* texture: one luminance byte; software: grey widened into a code-0 word */
    GPF_LA = 8,        /* texture: luminance, alpha bytes; software: code-0 word plus alpha plane */
    GPF_PVR = 9,       /* a whole PVR texture container (first word 0x03525650) */
    GPF_A = 10,        /* one alpha byte */
    GPF_RAW = 11       /* a data block kept as stored in the picture package */
} enumGPIXELFORMAT;

/* The one descriptor of every raster image: decoded pictures, textures and
 * the software frame buffer. The field order is part of the engine's public
 * interface (the host's frame buffer and user-element pictures use it). */
typedef struct tagGBITMAP {
    int32_t nID;               /* picture id of the picture cache; -1 never cached */
    uint32_t unTexture;        /* texture name of the uploaded image; 0 for none */
    int32_t nWidth;            /* pixels */
    int32_t nHeight;
    int32_t nBytesPerPixel;
    int32_t nPitch;            /* bytes from one row to the next */
    int32_t nBitsPerPixel;     /* informative only */
    int32_t ePixelFormat;      /* enumGPIXELFORMAT */
    tagGTEXCOORD stTexCoord;
    uint8_t *pPixels;          /* top row first */
    int32_t nPixelBytes;       /* bytes at pPixels */
    uint8_t *pAlpha;           /* alpha plane of nWidth x nHeight bytes, or null */
    int32_t nAlphaBytes;
    tagGRECT *pstRect;         /* sub-rectangles of a package picture, or null */
    int32_t nRectCount;
} tagGBITMAP;

/* Describes width x height RGB565 pixels (rows of width pixels, top row
 * first, no alpha) as a bitmap that is never cached: a host's software frame
 * buffer or a plain picture. The pixels stay the caller's. */
static inline void GGI_DescribeRGB565(tagGBITMAP *bitmap, uint16_t *pixels, int32_t width, int32_t height)
{
    memset(bitmap, 0, sizeof(*bitmap));
    bitmap->nID = -1;
    bitmap->nWidth = width;
    bitmap->nHeight = height;
    bitmap->nBytesPerPixel = 2;
    bitmap->nPitch = width * 2;
    bitmap->nBitsPerPixel = 16;
    bitmap->ePixelFormat = GPF_RGB565;
    bitmap->pPixels = (uint8_t *)pixels;
    bitmap->nPixelBytes = width * height * 2;
}

/* A rectangle in float screen pixels: left, top, right, bottom (the
 * destinations of GGI_DrawBitmap / GGL_DrawBitmap). */
typedef struct tagGFRECT {
    float left;
    float top;
    float right;
    float bottom;
} tagGFRECT;

/* ---- Initialisation block ------------------------------------------------------ */

/* The engine's object-image callback: fetches a model blob by four key words
 * (release 0: 1 and size, data and type 0 when it exists, else 0) or gives it
 * back (release 1). */
typedef int32_t (*GGIGETOBJECTCB)(int32_t release, int32_t key0, int32_t key1, uint32_t kind, int32_t key3,
                                  int32_t *size, void **data, int32_t *type);
/* The engine's language (0 simplified Chinese, 1 English, 2 traditional Chinese). */
typedef int32_t (*GGIGETLANGUAGECB)(void);
/* The glyph callback of the GL text: code unit, size in pixels, style (0 plain,
 * 1 emboldened) -> 1 with the glyph's coverage bytes (width x rows, owned by
 * the font cache and valid during the call), its width and rows; 0 when no
 * glyph can be made. */
typedef int32_t (*GGIGETCHARBMPCB)(uint16_t code, int32_t size, int32_t style, const uint8_t **bits,
                                   int32_t *width, int32_t *rows);

/* Backend types of the initialisation block (every non-zero value is OpenGL ES). */
#define GGI_TYPE_SOFTWARE 0
#define GGI_TYPE_GLES 1
#define GGI_TYPE_GLES2 2

/* The graphics initialisation block (GGI_Initialize). */
typedef struct tagGGIPARAM {
    int32_t eGGIType;                  /* GGI_TYPE_* */
    GCHAR szAppPath[GMAX_PATH];
    GCHAR szPicPackPath[GMAX_PATH];    /* the resource folder + "GResource.dat" */
    int32_t nLogoPixels;               /* pixels of one logo picture */
    int32_t nMarkPixels;               /* pixels of one mark picture */
    GGIGETOBJECTCB pfnGetObject;
    GGIGETLANGUAGECB pfnGetLanguage;
} tagGGIPARAM;

/* The GL backend's longer block: the parameter block and the glyph callback. */
typedef struct tagGGLPARAM {
    tagGGIPARAM stParam;
    GGIGETCHARBMPCB pfnGetCharBmp;
} tagGGLPARAM;

/* ---- Paint attribute record ----------------------------------------------------- */

/* Line styles (tagGGILINEATTR.eLineStyle). */
#define GGI_LINE_PLAIN 0
#define GGI_LINE_DASH 1
#define GGI_LINE_RAILWAY 3
#define GGI_LINE_RAILWAY2 4
/* A plain line on a tilted (pitched) map under the software backend: drawn
 * as a band whose width follows the screen row (wider near the viewer at
 * the bottom, narrower towards the horizon), since the software drawers get
 * screen points and no camera. The border pass gives the band the pass's
 * width (the aliased path one pixel more on each side, as its outline).
 * With a pattern set the pattern's drawer is used as for any other style.
 * The map view asks for it only under the software backend; the GL backend
 * puts its lines on the tilted map plane itself. */
#define GGI_LINE_PITCHED 5

/* Draw modes (tagGGIATTR.eDrawMode). */
#define GGI_DRAW_SCREEN 0
#define GGI_DRAW_3D 1
#define GGI_DRAW_REALCITY 2
/* Pictures only: screen pixels, the source stretched over the destination
 * rectangle (software: area mean when shrinking, nearest pixel when
 * enlarging; OpenGL ES: the textured quad of screen drawing). */
#define GGI_DRAW_SCALED 3

/* The line block. */
typedef struct tagGGILINEATTR {
    int32_t eLineStyle;            /* GGI_LINE_*; other values plain unless a pattern is set */
    int32_t bBorder;               /* 1: border pass with stBorderColor; 0: content pass */
    tagGBITMAP *pstTexture;        /* line texture of the GL backend, or null */
    int32_t *pnDash;               /* pattern: dash length, gap length, ... in pixels */
    int32_t nDashCount;            /* entries at pnDash */
    int32_t nWidth;                /* pixels; for polygons the outline width */
    tagGRGBA stColor;              /* content colour; for polygons the outline colour */
    tagGRGBA stBorderColor;        /* border-pass colour */
    tagGBITMAP *pstPaintTexture;   /* texture the software canvas strokes with, or null */
    int32_t eCapStyle;             /* 1, 2: flat outer ends in the software border pass */
    float fOffsetX;                /* added to every point by the anti-aliased software paths */
    float fOffsetY;
    int32_t bDivided;              /* the view's divided-road flag; not read by the backends */
} tagGGILINEATTR;

/* The polygon block. */
typedef struct tagGGIPOLYGONATTR {
    tagGRGBA stFillColor;
    tagGBITMAP *pstFillTexture;    /* GL fill texture (building walls); software skips the fill */
    tagGBITMAP *pstRoofTexture;    /* GL building roofs; null: coloured buildings */
    int32_t nSkip;                 /* GL buildings: non-zero draws nothing */
    int32_t nEdgeMode;             /* the view's edge mode (1, 2); not read by the backends */
    int32_t nShiftX;               /* screen pixels the polygon is moved by (software, GL screen) */
    int32_t nShiftY;
} tagGGIPOLYGONATTR;

/* Alignment bits of tagGGITEXTATTR.nAlign, tested in this order. */
#define GGI_ALIGN_CENTER 2         /* each line centred on the anchor x */
#define GGI_ALIGN_RIGHT 4          /* following lines end where the line before ended */
#define GGI_ALIGN_LEFT 1           /* following lines start where the line before started */

/* The text block. */
typedef struct tagGGITEXTATTR {
    tagGRGBA stHaloColour;
    tagGRGBA stTextColour;
    int32_t nFontWidth;
    int32_t nFontHeight;
    int32_t nAngle;                /* degrees */
    int32_t nAlign;                /* GGI_ALIGN_* bits */
    int32_t nStyle;                /* 1: halo */
    int32_t nIntPos;               /* non-zero: whole-pixel placement */
    int32_t nTexMode;              /* GL: 1 draws one cached label texture */
    uint8_t stLabelKey[16];        /* mesh byte, label byte, 16-bit mesh word, 32-bit mesh word, label word, spare */
    float fGLScale;
    int32_t nHaloWidth;
} tagGGITEXTATTR;

/* The sixteen label and texture words: what the text code and the GL bitmap
 * and text drawing keep in the record (the software drawing never reads them). */
typedef struct tagGGIWORDS {
    int32_t nTexDraw;              /* set to 1 before a label texture is drawn */
    int32_t nTintMode;             /* 1: GL bitmaps are tinted with stTintColor */
    tagGRGBA stTintColor;
    float fWorldScale;             /* GL bitmaps on the map plane */
    int32_t *pnAngles;             /* GL bitmap angles in degrees, or null */
    int32_t nAngleMode;            /* 0 none, 1 the first angle for all, else one per item */
    int32_t nPixelSnap;            /* 1: GL screen vertices on whole pixels */
    int32_t nScaleMode;            /* GL models */
    int32_t bNoDepth;              /* GL models: 1 draws without depth test */
    int32_t anSpare[7];
} tagGGIWORDS;

/* The paint attribute record: the first argument of every drawing call. */
typedef struct tagGGIATTR {
    tagGRECT stClipRect;
    int32_t eDrawMode;             /* GGI_DRAW_* */
    tagGGILINEATTR stLine;
    tagGGIPOLYGONATTR stPolygon;
    tagGGITEXTATTR stText;
    tagGGIWORDS stWords;
    int32_t bPixelAligned;         /* 1: software bitmaps are copied without sub-pixel placement */
    uint32_t unTexOption;          /* texture option of label-texture uploads */
    tagGBITMAP *pstTarget;         /* software frame buffer */
    uint8_t aucTileKey[24];        /* GL line-tile key */
    uint32_t unTileLineCount;
    int16_t sTileBlockCount;
} tagGGIATTR;

/* ---- Drawing items ---------------------------------------------------------------- */

/* One polyline: points in screen pixels (integers; floats when software
 * anti-aliasing is on). unFlags carries the line's index inside its GL tile. */
typedef struct tagGGIPOLYLINE {
    tagGPOINT *pstPoints;
    int32_t nPointCount;
    uint32_t unFlags;
} tagGGIPOLYLINE;

/* One area: points in integer screen pixels; triangles for the GL backend. */
typedef struct tagGGIPOLYGON {
    tagGPOINT *pstPoints;
    int32_t nPointCount;
    int32_t nTexOriginX;           /* GL texture origin */
    int32_t nTexOriginY;
    int32_t anSpare[2];
    uint16_t *pusTriangles;        /* three point indices per triangle */
    int16_t nTriangleCount;
} tagGGIPOLYGON;

/* The positioning-accuracy circle. */
typedef struct tagGGICIRCLEOBJ {
    int32_t nX;
    int32_t nY;
    int32_t nSpare;
    float fRadius;                 /* in units of the map-object model scale */
    uint32_t unFillColor;          /* 0xAABBGGRR */
} tagGGICIRCLEOBJ;

/* One shaft polyline of a route arrow. */
typedef struct tagGGIARROWSHAFT {
    int32_t nPointCount;
    tagGPOINT *pstPoints;
} tagGGIARROWSHAFT;

/* A 3D route arrow. */
typedef struct tagGGIARROWOBJ {
    int32_t nAngle;                /* head angle, degrees */
    int32_t nHeadX;
    int32_t nHeadY;
    int32_t nHeadZ;
    int32_t nShaftCount;           /* 1 to 2,048 */
    tagGGIARROWSHAFT *pstShafts;
} tagGGIARROWOBJ;

/* One extruded building. */
typedef struct tagGGIRAISEOBJ {
    tagGPOINT *pstPoints;
    int32_t nPointCount;
    int32_t nX1, nY1, nX2, nY2;    /* bounding box */
    int32_t nFloors;
    uint16_t *pusTriangles;        /* roof triangles */
    int32_t nTriangleCount;
    int32_t nIndex;                /* inside its tile */
    float fRaiseRate;
} tagGGIRAISEOBJ;

/* One 3D model instance. */
typedef struct tagGGIMODELOBJ {
    int32_t anKey[4];
    int32_t nX;
    int32_t nZ;
    int32_t nY;                    /* height */
    int32_t nAngle1;
    int32_t nAngle2;
    int32_t nScale;                /* percent; 0 unscaled */
} tagGGIMODELOBJ;

/* The string record of GGL_DrawString: per code unit a position {x, y, z},
 * a box {b0, y offset, width, height} and an angle in degrees (or no angles).
 * On the screen the position is the quad's centre and b0 is not read; on the
 * map plane the position is the line's anchor, the y offset moves the quad
 * across the line and b0 along it (the quad centre's distance from the
 * anchor in pixels, in the reading direction). */
typedef struct tagGGLSTRING {
    const uint16_t *pusText;
    int32_t nCount;
    const float *pfPositions;
    const float *pfBoxes;
    const int32_t *pnAngles;
} tagGGLSTRING;

/* A model texture with all its mip levels, level after level. */
typedef struct tagGMIPTEXTURE {
    uint8_t ucBitsPerTexel;        /* 16, 24 or 32 */
    uint8_t ucLevels;
    uint16_t usWidth;
    uint16_t usHeight;
    uint8_t *pPixels;
} tagGMIPTEXTURE;

/* Real-city scene. */
typedef struct tagGGIRCTPART {
    uint16_t usTexture;            /* bit 15: shared texture table; low 15 bits the index */
    uint16_t usVertexCount;
    uint32_t unBufferOffset;
    void *pVertices;               /* 32-byte vertices: position, normal, texture coordinates */
} tagGGIRCTPART;

typedef struct tagGGIRCTMODEL {
    uint16_t usPartCount;
    uint16_t usFlags;              /* low 4 bits: opacity level, 15 opaque */
    tagGGIRCTPART *pstParts;
} tagGGIRCTMODEL;

typedef struct tagGGIREALCITY {
    int16_t sModelCount;
    tagGGIRCTMODEL *pstModels;
    uint32_t *punTextures;
    uint32_t *punBuffers;          /* one per model, or null */
} tagGGIREALCITY;

typedef struct tagGGIRCTREUSEMODEL {
    tagGGIRCTMODEL stModel;
    uint32_t *punTextures;
    uint32_t unBuffer;             /* 0: vertices in memory */
} tagGGIRCTREUSEMODEL;

typedef struct tagGGIRCTREUSEOBJ {
    uint32_t unType;               /* index into the shared model table */
    float fX, fY, fZ;
    float fScaleX, fScaleY, fScaleZ;
    float fAngle;                  /* degrees */
} tagGGIRCTREUSEOBJ;

/* The map-object attribute block the map view hands over before a view or
 * tile is drawn; the GL backend reads these fields. */
typedef struct tagGMAPOBJATTR {
    int32_t nMode;                 /* 1: draws relative to the tile origin */
    int32_t bTile;                 /* with mode 1: per-tile GPU caches */
    int32_t nTileOriginX;          /* millionths of a degree */
    int32_t nTileOriginY;
    int32_t nCenterX;
    int32_t nCenterY;
    float fScaleX;
    float fScaleZ;
    float fScaleValue;
    float fLevelLengthFactor;
    float fPitch;
    float fRotation;               /* degrees */
    int32_t nScaleLevel;           /* 0 to 14 */
    float afProjection[16];
    float afModelView[16];
    float afTileModelView[16];
    float fModelScale;
    float fViewLengthFactor;
} tagGMAPOBJATTR;

/* ---- OpenGL ES backend -------------------------------------------------------------- */

/* 0 started; 1 null block; 4 the GL layer failed; 2 the buffer manager failed;
 * -1 a renderer failed. */
int32_t GGL_Initialize(const tagGGLPARAM *param);
int32_t GGL_DeInitialize(void);
/* pass 0 whole frame (clears to *colour, 0xAABBGGRR; null = 0xFFFFFFFF), 1 3D
 * POI models, 2 buildings into a texture, 3 depth clear; 0, or -1 when pass 2
 * cannot begin (its render target cannot be made complete). */
int32_t GGL_BeginPaint(int32_t pass, const uint32_t *colour);
int32_t GGL_EndPaint(int32_t pass);
int32_t GGL_SetViewPort(const tagGRECT *rect);
/* Keeps the block and sets the view matrices; null. */
void *GGL_SetMapObjectAttr(const tagGMAPOBJATTR *attr);
int32_t GGL_SetRealCityObjectAttr(const tagGMAPOBJATTR *attr, int32_t originX, int32_t originY);
int32_t GGL_DrawPolylines(const tagGGIATTR *attr, const tagGGIPOLYLINE *lines, int32_t count);
int32_t GGL_DrawPolygons(const tagGGIATTR *attr, const tagGGIPOLYGON *polygons, int32_t count);
int32_t GGL_DrawRaiseObjects(const tagGGIATTR *attr, const tagGGIRAISEOBJ *objects, int32_t count);
int32_t GGL_DrawModels(const tagGGIATTR *attr, const tagGGIMODELOBJ *models, int32_t count);
int32_t GGL_DrawArrowObjects(const tagGGIATTR *attr, const tagGGIARROWOBJ *arrows, int32_t count);
/* The circle renderer's result; -1 for null arguments or a negative count. */
int32_t GGL_DrawScopeCircle(const tagGGIATTR *attr, const tagGGICIRCLEOBJ *circles, int32_t count);
int32_t GGL_DrawBitmap(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGFRECT *dst,
                       const tagGRECT *src, int32_t count);
/* Draws the string's glyph quads; null. */
void *GGL_DrawString(const tagGGIATTR *attr, const tagGGLSTRING *string);
int32_t GGL_DrawRealCity(int32_t lighting, const tagGGIREALCITY *scene);
int32_t GGL_DrawRealCityReuseModel(const tagGGIRCTREUSEOBJ *objects, int32_t count);
int32_t GGL_SetRCTReuseTex(const uint32_t *textures, int32_t count);
int32_t GGL_SetRCTReuseModel(const tagGGIRCTREUSEMODEL *models, int32_t count);
/* Reads the frame rectangle back into the bitmap's pixels (a packed RGB565
 * image, top row first); 0, 1 for a rectangle or buffer the bitmap cannot
 * take, -1 without memory. */
int32_t GGL_GetPixel(tagGBITMAP *bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom);
/* Texture flags of a picture (GGL_BitmapGenTexture, tagGPICATTR.unTexFlags
 * of a decoded picture): repeat wrap mode; mip levels made from the picture
 * and sampled between (for pictures drawn much smaller than they are; a
 * picture of power-of-two sides, since padding would bleed into its edges). */
#define GGI_TEX_REPEAT 0x1u
#define GGI_TEX_MIPMAP 0x2u
/* flags: GGI_TEX_*; 0. */
int32_t GGL_BitmapGenTexture(tagGBITMAP *bitmap, uint32_t flags);
int32_t GGL_BitmapDelTexture(tagGBITMAP *bitmap);
/* Static array buffer of count x 32 bytes; its name or 0. */
uint32_t GGL_GenVBO(const void *vertices, int32_t count);
void GGL_DelVBO(uint32_t buffer);
/* Mip-mapped texture of 16, 24 or 32 bits per texel; its name or 0. */
uint32_t GGL_GenTexture(int32_t bitsPerTexel, const tagGMIPTEXTURE *texture, int32_t flag);
void GGL_DelTexture(uint32_t texture);
int32_t GGL_CalcShadowVolume(void *model);
void GGL_DelShadowVolume(void *volume);
int32_t GGL_NotifyEnvChange(int32_t code, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);

/* ---- Anti-aliased software line module ------------------------------------------------ */

typedef struct tagANTILINE tagANTILINE;

/* A new module object, or null. */
tagANTILINE *AntiLine_Create(void);
/* Destroys *owner and sets it to null; a null object is ignored. */
void AntiLine_Destroy(tagANTILINE **owner);
/* Target bitmap (5-6-5) and clip rectangle, left/top/right/bottom inclusive. */
void AntiLine_SetAntiRect(tagANTILINE *ctx, tagGBITMAP *bitmap, int32_t left, int32_t top, int32_t right,
                          int32_t bottom);
/* Fills the polygon (pointers to its points) into the target, offset by (dx, dy);
 * 1, or 0 for a null list. */
int32_t AntiLine_FillPolygon(tagANTILINE *ctx, const tagGPOINT *const *points, int32_t count, uint16_t colour,
                             int32_t dx, int32_t dy);
/* Dashed thick polyline; 1, or 0 for bad arguments. */
int32_t AntiLine_DrawDashLine(tagANTILINE *ctx, tagGBITMAP *bitmap, const tagGPOINT *points, int32_t count,
                              int32_t dash, int32_t gap, int32_t halfWidth, uint16_t colour);

/* ---- Map-scene service ----------------------------------------------------------------- */

/* Inflates one zlib stream; *destLength holds the capacity on entry and the
 * bytes produced on return; zlib's result code (0 success). */
int32_t pub_Uncompress(uint8_t *dest, uint32_t *destLength, const uint8_t *source, uint32_t sourceLength);

GEXTERN_C_END

#endif
