/*
 * Drawing utilities of the map public state (MAPPUB_*): width classes of
 * 16-bit text and the split of a name into up to three lines for a label
 * box, rectangle and vector geometry for the guidance overlays and the hit
 * tests, copies and fills of frame-buffer blocks, the tap dispatcher that
 * hands a tap on the map to the drawer that selects there.
 *
 * Used by the painter (MAPVIEW_BufferToBuffer), the junction zoom, the
 * label and overlay drawers and the middle layer's tap selection. The pixel
 * read-back MAPPUB_GetPixel is declared in mappub.h.
 *
 * For C++ it also holds the small helpers the layer drawers, the per-view
 * data and the public state share (namespace navi::mapview): integer and
 * rectangle parameters, screen floats kept in point words, pictures by id
 * (plain and turned), the attribute record of a frame buffer, palette
 * colours and dashes, the aliased dash width, the frame's collect record,
 * the view's render mode, cleared pixel buffers and the projection of
 * points in place. They are inline so that a program links only what its
 * own drawers call (the palette lives in a library above the map view's
 * own).
 */
#ifndef NAVI_ENGINE_MAP_VIEW_MAPPUB_UTIL_H
#define NAVI_ENGINE_MAP_VIEW_MAPPUB_UTIL_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/frame/api/vmbl_types.h"
#include "Engine/graphics/ggi_contract.h"

GEXTERN_C_BEGIN

/* Comparison tolerance of the geometry functions. */
#define GMAPPUB_EPSILON 1e-12

/* ---- Text ----------------------------------------------------------------------------- */
/* Copies count units of text into out, U+3000 as a space and U+FF00-U+FF5F as
 * the unit - 0xFEE0: count, 0 for a null pointer or a negative count. */
int32_t MAPPUB_ConvFullToHalf(GCHAR *out, const GCHAR *text, int32_t count);
/* Half-width units (U+0020-U+007E, U+3000, U+FF00-U+FF5F) among the first
 * count units; 0 for null text. */
int32_t MAPPUB_CalcHalfTxt(const GCHAR *text, int32_t count);
/* Splits a zero-ended name into up to three lines for a box of (right -
 * left) / charWidth characters: layout 1-4 with the unit indexes where the
 * second and third lines begin and the characters by which the widest line
 * exceeds the box (extra). 0 when a pointer is null or charWidth is below 1. */
int32_t MAPPUB_IsRectMaxTextCross(const GCHAR *text, int32_t charWidth, int32_t spare, const tagGRECT *box,
                                  int32_t *firstBreak, int32_t *secondBreak, int32_t *extra);

/* ---- Geometry -------------------------------------------------------------------------- */
/* 1 when the open rectangles overlap or are identical; touching edges do not. */
int32_t MAPPUB_IsRectOverlap(int32_t left1, int32_t top1, int32_t right1, int32_t bottom1, int32_t left2,
                             int32_t top2, int32_t right2, int32_t bottom2);
/* For more than one point: out = {min x, max y, max x, min y}; otherwise out
 * is not written. */
void MAPPUB_GetLineRect(const tagGCOORD *points, int32_t count, tagGRECT *out);
/* Sorts ascending in place (bubble sort). */
void MAPPUB_BubbleSortInt(int32_t *values, int32_t count);
/* out = a - b ((0, 0) when a or b is null). */
void MAPPUB_VectorSubtraction(tagFGCOORD *out, const tagFGCOORD *a, const tagFGCOORD *b);
/* a.x b.x + a.y b.y; 0 for null. */
double MAPPUB_VectorDotMulti(const tagFGCOORD *a, const tagFGCOORD *b);
/* a.x b.y - a.y b.x; 0 for null. */
double MAPPUB_VectorMulti(const tagFGCOORD *a, const tagFGCOORD *b);
/* Distance from a to b; 0 for null. */
double MAPPUB_PointDistance(const tagFGCOORD *a, const tagFGCOORD *b);
/* Distance from p to the segment ab; -1.0 when a point is null. */
double MAPPUB_Point2SegmentDis(const tagFGCOORD *p, const tagFGCOORD *a, const tagFGCOORD *b);
/* 0 when |x - y| <= GMAPPUB_EPSILON, 1 when x is greater, else -1. */
int32_t MAPPUB_FloatCompare(double x, double y);

/* ---- Pixels ------------------------------------------------------------------------------ */
/* Copies a block of block width x block height pixels from (source x,
 * source y) of the source to (x, y) of the destination; rows of each buffer
 * are its own width of pixels. The block is clipped to both buffers;
 * negative positions count as 0. Pixels of 2 or 4 bytes. 1 when copied, 0
 * when refused (a buffer null, a position outside its buffer, a size below
 * 1, a block larger than the source, another pixel size). */
int32_t MAPPUB_CopyCatMemBlock(void *destination, int32_t x, int32_t y, int32_t width, int32_t height,
                               int32_t spare1, int32_t spare2, const void *source, int32_t sourceX,
                               int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight, int32_t blockWidth,
                               int32_t blockHeight, int32_t bytesPerPixel);
/* Copies the source from its origin (source x, source y) to its end, to (x,
 * y) of the destination, clipped to the destination (a negative x or y drops
 * the columns or rows that would land before it). 1 when copied, 0 when
 * refused (a buffer null, (x, y) at or past the destination's end, a size
 * below 1, the source origin outside the source). */
int32_t MAPPUB_CopyMemBlock(void *destination, int32_t x, int32_t y, int32_t width, int32_t height,
                            int32_t spare1, int32_t spare2, const void *source, int32_t sourceX, int32_t sourceY,
                            int32_t sourceWidth, int32_t sourceHeight, int32_t spare3, int32_t spare4,
                            int32_t bytesPerPixel);
/* Fills every row of a 16-bit frame buffer with the colour as RGB565. */
void MAPPUB_ChangeBKColor(tagGBITMAP *frameBuffer, const tagGRGBA *colour);
/* pixels x (scale value + 1) / ((pitch + 10) / 90) of the prepared view. */
float MAPPUB_PixToWorld(float pixels);

/* ---- Tap selection ------------------------------------------------------------------------ */
/* Hands the tap to the drawer of its kind (GSELECT_*): that drawer's result,
 * *elements its list and *count its size; 1 when an argument is null or the
 * view does not take the kind; 0 for an unhandled kind. */
int32_t MAPPUB_SelectElementsByHit(tagGSELECTPARAM *select, void *elements, int32_t *count);

GEXTERN_C_END

#ifdef __cplusplus

#include <algorithm>
#include <cstring>

#include "Engine/frame/base/gmem.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/map/module/mapinfo.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mappalette.h"
#include "Engine/map/view/mappub.h"

namespace navi::mapview {

// An integer parameter of the configuration; 0 when it cannot be read.
inline int32_t Param(int32_t id)
{
    int32_t value = 0;
    CFG_GetParam(id, &value);
    return value;
}

// A rectangle parameter of the configuration, {0, 0, 0, 0} when it cannot be
// read; *status (when given) gets the configuration's result.
inline tagGRECT RectParam(int32_t id, int32_t *status = nullptr)
{
    tagGRECT r = {0, 0, 0, 0};
    const int32_t s = CFG_GetParam(id, &r);
    if (status != nullptr) {
        *status = s;
    }
    return r;
}

// Screen floats travel in the 32-bit words of points: the float a word
// holds, and the word of a float.
inline float FloatOf(int32_t bits)
{
    float f = 0.0f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}
inline int32_t BitsOf(float f)
{
    int32_t bits = 0;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

// A picture of the graphics layer's cache by id and request flags; null when
// there is none.
inline tagGBITMAP *Picture(int32_t id, uint32_t flags = 0)
{
    const tagGPICKEY key = {id, flags};
    return GGI_GetBitmap(&key);
}

// A cleared attribute record aimed at a target and clipped to the whole of
// it (no clip without a target).
inline tagGGIATTR AttrFor(tagGBITMAP *target)
{
    tagGGIATTR attr;
    std::memset(&attr, 0, sizeof(attr));
    attr.pstTarget = target;
    if (target != nullptr) {
        attr.stClipRect = {0, 0, target->nWidth - 1, target->nHeight - 1};
    }
    return attr;
}
// The same aimed at the frame buffer of the per-view data.
inline tagGGIATTR FrameAttr() { return AttrFor(g_pstViewData != nullptr ? g_pstViewData->pstFrameBuffer : nullptr); }

// Gives a bitmap a zeroed pixel buffer of that many bytes from the heap (its
// old one must be freed already): false, and no buffer, when memory is short.
inline bool ClearedPixels(tagGBITMAP *bitmap, size_t bytes)
{
    bitmap->pPixels = static_cast<uint8_t *>(Gmalloc(bytes));
    if (bitmap->pPixels == nullptr) {
        return false;
    }
    std::memset(bitmap->pPixels, 0, bytes);
    bitmap->nPixelBytes = static_cast<int32_t>(bytes);
    return true;
}

// Request mode of the graphics layer's rotation cache (GGI_RotateBitmap).
inline constexpr uint32_t kRotateRequest = 0x1000;

// The picture turned by angle degrees, from the rotation cache; null when it
// cannot be turned.
inline tagGBITMAP *TurnedPicture(tagGBITMAP *pic, int32_t angle)
{
    tagGPICATTR request;
    std::memset(&request, 0, sizeof(request));
    request.unFlags = kRotateRequest;
    request.pnAngle = &angle;
    request.nAngleCount = 1;
    return GGI_RotateBitmap(pic, &request);
}

// Draws a picture on the map plane (OpenGL ES) at count places, each turned
// by its own angle (degrees) at its own pixel size; the attribute record
// keeps these settings.
inline void DrawTurnedOnPlane(tagGGIATTR &attr, const tagGBITMAP *pic, const tagGFRECT *places, int32_t *angles,
                              int32_t count)
{
    attr.eDrawMode = GGI_DRAW_3D;
    attr.stWords.pnAngles = angles;
    attr.stWords.nAngleMode = 2;
    attr.stWords.fWorldScale = 1.0f;
    GGI_DrawBitmap(&attr, pic, places, nullptr, count);
}

// Line style of the aliased dash (beyond the graphics contract's names).
inline constexpr int32_t kStyleAliasedDash = 2;

// Dash and gap of a palette entry (its width bytes 2 and 3), or the dash
// and gap given here when both bytes are 0.
inline void DashOf(int32_t entry, int32_t dash, int32_t gap, int32_t out[2])
{
    constexpr int32_t kDashByte = 2;
    constexpr int32_t kGapByte = 3;
    out[0] = MAPPALETTE_GetLineWidth(entry, kDashByte);
    out[1] = MAPPALETTE_GetLineWidth(entry, kGapByte);
    if (out[0] == 0 && out[1] == 0) {
        out[0] = dash;
        out[1] = gap;
    }
}

// Width of an aliased dash for a line of that width at a scale level: 4
// narrower, 6 at level 13 and 10 from level 14, and never below 6 (a result
// below 7 becomes 6).
inline int32_t AliasedDashWidth(int32_t width, int32_t level)
{
    constexpr int32_t kLevel13 = 13;
    constexpr int32_t kLevel14 = 14;
    constexpr int32_t kMinWidth = 6;
    constexpr int32_t kWidthFloor = 7;
    int32_t w = width - 4;
    if (level == kLevel13) {
        w = width - 6;
    } else if (level >= kLevel14) {
        w = width - 10;
    }
    return w < kWidthFloor ? kMinWidth : w;
}

// Colour slot of a palette entry ({0, 0, 0, 0} when the palette has none),
// and a colour made opaque.
inline tagGRGBA PaletteColour(int32_t entry, int32_t slot)
{
    tagGRGBA c;
    std::memset(&c, 0, sizeof(c));
    MAPPALETTE_GetRGBA(entry, slot, &c);
    return c;
}
inline tagGRGBA Opaque(tagGRGBA c)
{
    c.a = 255;
    return c;
}

// The frame record of the per-view data (which must exist), its scale level
// (0 without per-view data), and the map object to draw with: the one given,
// else the main view's.
inline tagGMAPVIEWFRAME &ViewFrame() { return g_pstViewData->stFrame; }
inline int32_t ScaleLevel() { return g_pstViewData != nullptr ? g_pstViewData->lScaleLevel : 0; }
inline void *ObjectOrMain(void *mapObj) { return mapObj != nullptr ? mapObj : MAPDATA_GetMainObject(); }

// The frame's collect record (per tile its drawing groups) as a copy of its
// eight pointers; the per-view data must exist.
inline tagGCOLLECTSORT CollectOf()
{
    static_assert(sizeof(tagGCOLLECTSORT) == sizeof(g_pstViewData->stFrame.apCollect),
                  "collect record of eight pointers");
    tagGCOLLECTSORT sort;
    std::memcpy(&sort, g_pstViewData->stFrame.apCollect, sizeof(sort));
    return sort;
}
// The collection of a tile in a collect list, or null.
inline const tagGCOLLECTION *TileCollection(const tagGCOLLECTTILES *list, int32_t tileIndex)
{
    if (list == nullptr || list->pstTiles == nullptr || tileIndex < 0 || tileIndex >= list->nTileCount) {
        return nullptr;
    }
    return &list->pstTiles[tileIndex];
}
// The objects a collection names (every subgroup of every group).
inline int32_t CollectionCount(const tagGCOLLECTION &entry)
{
    int32_t n = 0;
    for (int32_t g = 0; entry.pstPri != nullptr && g < entry.nPriCount; ++g) {
        for (int32_t s = 0; entry.pstPri[g].pstSec != nullptr && s < entry.pstPri[g].nSecCount; ++s) {
            n += std::max(entry.pstPri[g].pstSec[s].nCount, 0);
        }
    }
    return n;
}

// The map is drawn through OpenGL ES; the software backend anti-aliases.
inline bool OpenGL() { return g_pstPub != nullptr && g_pstPub->stState.bOpenGL == 1; }
inline bool Antialias() { return g_pstPub != nullptr && g_pstPub->bAntialias == 1; }

// Projects count points of a map object in place: integer screen points, or
// screen floats stored in the points' words (floats). The points stay as they
// were when the scene does not project all of them.
inline void ProjectInPlace(void *obj, tagGPOINT *points, int32_t count, bool floats)
{
    if (points == nullptr || count <= 0) {
        return;
    }
    tagGPOINT *out = nullptr;
    const int32_t n = floats ? MEK_GRA_PointsTransfer(obj, count, points, &out)
                             : MEK_GRA_PointsTransferToInt(obj, count, points, &out);
    if (n == count && out != nullptr && out != points) {
        std::memcpy(points, out, sizeof(tagGPOINT) * static_cast<size_t>(count));
    }
}

}  // namespace navi::mapview

#endif

#endif
