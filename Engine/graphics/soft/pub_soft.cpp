/*
 * Software backend (see pub_soft.h): start and stop, attribute exchange, the
 * polygon and polyline drawers with their choice of drawing engine, and the
 * bitmap drawer.
 */
#include "Engine/graphics/soft/pub_soft.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "Engine/frame/base/gmem.h"
#include "Engine/graphics/soft/d3line.h"
#include "Engine/graphics/soft/ui_dm.h"

// Draws polygons, lines, railways and pictures into the target bitmap held by an attribute block.
// The ATTR functions fill that block; a drawer then checks the call and the target and hands the
// shapes to the aliased UI_DM rasteriser, the AntiLine module or the vector canvas. g_bAntialias
// steers that choice and also tells line drawers whether stored coordinates are float bits or
// integers, so it has to change together with the point data. PUB_Initialize comes first because
// it makes the canvas and the DM_Gdi state, and PUB_DeInitialize releases them. Pictures bypass
// the three engines and are copied, blended or resampled here.
int32_t g_bAntialias = 1;
// Shared by the polygon, pitched and dash drawers. PUB_Initialize makes it when anti-aliasing is
// off, LineModule otherwise, and PUB_DeInitialize destroys it. Its clip rectangle is left over
// from the previous call, so a drawer sets the rectangle before using it.
tagANTILINE *g_pstAntiLine = nullptr;
// The one canvas behind the Ex drawers, null until PUB_Initialize succeeds in allocating it. Paint
// mode, width, colour and path live in it between calls, which is why a drawer sets what it needs
// first and resets the path when done.
tagGVECTORCANVAS *g_pstSelf = nullptr;

namespace {

constexpr int32_t kDefaultDash = 30;      // dash and gap of a one-entry pattern
constexpr int32_t kDefaultGap = 8;
constexpr int32_t kSampleLimit = 100;     // largest picture region placed at sub-pixel positions
constexpr uint32_t kRailWhite = 0xFFFFFFFFu;
constexpr uint32_t kRailBase = 0xFF9E9E9Eu;
constexpr uint32_t kRailDark = 0xFF323232u;

uint32_t Argb(tagGRGBA c)
{
    return (static_cast<uint32_t>(c.a) << 24) | (static_cast<uint32_t>(c.r) << 16) |
           (static_cast<uint32_t>(c.g) << 8) | c.b;
}

// Keeps the top 5, 6 and 5 bits of the channels and drops alpha, so callers that care about
// transparency test it beforehand. For example r 255, g 128, b 0 gives 0xF800 | 0x0400 = 0xFC00.
uint16_t Rgb565(tagGRGBA c)
{
    return static_cast<uint16_t>(((c.r << 8) & 0xF800) | ((c.g << 3) & 0x07E0) | (c.b >> 3));
}

// Dereferences attr, so the null test (BadCall, or the one in BITMAP_DrawBitmap) has to come
// first.
bool HasTarget(const tagGGIATTR *attr)
{
    return attr->pstTarget != nullptr && attr->pstTarget->pPixels != nullptr && attr->pstTarget->nWidth > 0 &&
           attr->pstTarget->nHeight > 0;
}

bool PatternSet(const tagGGILINEATTR &line) { return line.pnDash != nullptr && line.nDashCount >= 1; }

// A point of a polyline as floats: the stored bits are floats while the
// drawers run with anti-aliasing on, integers otherwise.
float Coord(int32_t v, bool asFloat) { return asFloat ? std::bit_cast<float>(v) : static_cast<float>(v); }

// Points of the shifted outline handed to the rasteriser at a time; a longer
// outline goes in pieces that share their end points.
constexpr int32_t kShiftedChunk = 256;

// The outline of an aliased polygon, moved by (dx, dy) pixels.
void ShiftedOutline(tagGBITMAP *t, const int32_t *size, const tagGGIPOLYGON &p, int32_t width, uint32_t colour,
                    int32_t dx, int32_t dy)
{
    // Without a shift the caller's points go straight through in one call, with no copy and no
    // division into pieces.
    if (dx == 0 && dy == 0) {
        UI_DM_DrawPolyLineContent16_565(t->pPixels, size, t->nPitch, 0, 1, p.pstPoints, p.nPointCount, width, colour);
        return;
    }
    tagGPOINT moved[kShiftedChunk];
    // The step is one less than the chunk so that neighbouring pieces share a point and the
    // outline has no gap. With 300 points the first piece holds 0 to 255 and the second 255 to
    // 299.
    for (int32_t first = 0; first < p.nPointCount; first += kShiftedChunk - 1) {
        const int32_t n = std::min(kShiftedChunk, p.nPointCount - first);
        for (int32_t k = 0; k < n; ++k) {
            const tagGPOINT &q = p.pstPoints[first + k];
            moved[k] = tagGPOINT{q.x + dx, q.y + dy, q.z};
        }
        UI_DM_DrawPolyLineContent16_565(t->pPixels, size, t->nPitch, 0, 1, moved, n, width, colour);
        // Stops once the last point has been sent. With exactly 256 points the loop would
        // otherwise run again at 255 and send a piece of a single point.
        if (first + n >= p.nPointCount) {
            break;
        }
    }
}

// The line module, made on first use when the backend started with anti-aliasing on.
tagANTILINE *LineModule()
{
    if (g_pstAntiLine == nullptr) {
        g_pstAntiLine = AntiLine_Create();
    }
    return g_pstAntiLine;
}

// Gathers the lines into the canvas's current path as separate subpaths; nothing shows until the
// caller runs Paint. Entries without points are skipped, and dx, dy are added after the
// coordinates have been turned into floats, so fractions of a pixel survive.
void CanvasPaths(const tagGGIPOLYLINE *lines, int32_t count, bool asFloat, float dx, float dy)
{
    tagGVECTORCANVAS *c = g_pstSelf;
    for (int32_t i = 0; i < count; ++i) {
        const tagGGIPOLYLINE &l = lines[i];
        if (l.pstPoints == nullptr || l.nPointCount < 1) {
            continue;
        }
        c->MoveTo(c, Coord(l.pstPoints[0].x, asFloat) + dx, Coord(l.pstPoints[0].y, asFloat) + dy);
        for (int32_t k = 1; k < l.nPointCount; ++k) {
            c->LineTo(c, Coord(l.pstPoints[k].x, asFloat) + dx, Coord(l.pstPoints[k].y, asFloat) + dy);
        }
    }
}

void CanvasTarget(const tagGBITMAP *t)
{
    g_pstSelf->SetTarget(g_pstSelf, t->pPixels, t->nWidth, t->nHeight, t->nPitch);
}

void CanvasColour(tagGRGBA c) { g_pstSelf->SetColor(g_pstSelf, c.r, c.g, c.b, c.a); }

// Callers turn true into return code 1, whereas a missing target or engine gives 0 with nothing
// drawn. A count of zero is therefore reported as a bad call.
bool BadCall(const tagGGIATTR *attr, const void *list, int32_t count)
{
    return attr == nullptr || list == nullptr || count < 1;
}

// Style code of the pseudo-3D bands: the row's perspective factor unchanged.
constexpr int32_t kBandStyle = 5;

// Clips the segment (x0, y0, x1, y1) to the box (left, top, right, bottom);
// false when nothing of it lies inside or a coordinate is not finite.
bool ClipSegment(float *seg, const float *box)
{
    // NaN would slip through the comparisons below, because they are false for it, and would then
    // reach the rounding in LINE_Polylines3D.
    for (int32_t k = 0; k < 4; ++k) {
        if (!std::isfinite(seg[k])) {
            return false;
        }
    }
    const double x0 = seg[0], y0 = seg[1];
    // The differences are taken in double so that two far-apart float ends cannot overflow.
    const double ddx = static_cast<double>(seg[2]) - x0, ddy = static_cast<double>(seg[3]) - y0;
    double t0 = 0.0, t1 = 1.0;
    // The segment is x0 + t * ddx, y0 + t * ddy with t from 0 to 1. For each box edge, p tells
    // whether the segment heads inward (negative) or outward (positive) and q how far the start
    // lies inside. From x -10 to 30 in a box 0 to 20, the left edge gives t0 = -10 / -40 = 0.25
    // and the right edge t1 = 30 / 40 = 0.75, leaving x 0 to 20.
    const double p[4] = {-ddx, ddx, -ddy, ddy};
    const double q[4] = {x0 - box[0], box[2] - x0, y0 - box[1], box[3] - y0};
    for (int32_t k = 0; k < 4; ++k) {
        // Parallel to this edge: the segment is wholly outside when q is negative, otherwise the
        // edge sets no limit. The branch also keeps the division below from dividing by zero.
        if (p[k] == 0.0) {
            if (q[k] < 0.0) {
                return false;
            }
            continue;
        }
        const double r = q[k] / p[k];
        if (p[k] < 0.0) {
            t0 = std::max(t0, r);
        } else {
            t1 = std::min(t1, r);
        }
        // The segment leaves through one edge before it enters through another, so no part of it
        // crosses the box.
        if (t0 > t1) {
            return false;
        }
    }
    seg[0] = static_cast<float>(x0 + t0 * ddx);
    seg[1] = static_cast<float>(y0 + t0 * ddy);
    seg[2] = static_cast<float>(x0 + t1 * ddx);
    seg[3] = static_cast<float>(y0 + t1 * ddy);
    return true;
}

}  // namespace

// ---- Start and stop ------------------------------------------------------------------------

int32_t PUB_Initialize(const tagGGIPARAM *param)
{
    if (param == nullptr) {
        return -1;
    }
    if (DM_Gdi_Create() == 0) {
        return 2;
    }
    // With anti-aliasing on, creation is put off until LineModule is first asked for it.
    if (g_bAntialias == 0 && g_pstAntiLine == nullptr) {
        g_pstAntiLine = AntiLine_Create();
    }
    if (g_pstSelf == nullptr) {
        void *record = Gmalloc(sizeof(tagGVECTORCANVAS));
        if (record == nullptr) {
            return 2;
        }
        // Zeroed before VCANVAS_Bind sets the record up; Init is called through a pointer in that
        // record, so the binding has to come before it.
        std::memset(record, 0, sizeof(tagGVECTORCANVAS));
        g_pstSelf = static_cast<tagGVECTORCANVAS *>(record);
        VCANVAS_Bind(g_pstSelf);
        g_pstSelf->Init(g_pstSelf);
    }
    // Init returns nothing that is looked at here; a null pState is taken as the sign that it
    // failed.
    return g_pstSelf->pState != nullptr ? 0 : 2;
}

int32_t PUB_DeInitialize(void)
{
    DM_Gdi_Destroy();
    // Receives the address of the global, while the canvas below is released, freed and set to
    // null by hand. Release runs before Gfree because it is called through the record itself.
    AntiLine_Destroy(&g_pstAntiLine);
    if (g_pstSelf != nullptr) {
        g_pstSelf->Release(g_pstSelf);
        Gfree(g_pstSelf);
        g_pstSelf = nullptr;
    }
    return 0;
}

// The value is stored as given and matters beyond 0 and 1: most tests here ask for exactly 1,
// while the canvas dash and rail drawer reads float points for anything but 0. It also changes how
// later point data is interpreted.
int32_t PUB_SetAntialias(int32_t on)
{
    g_bAntialias = on;
    return on;
}

// ---- Attributes ---------------------------------------------------------------------------

int32_t ATTR_BeginPaint(void) { return 0; }
int32_t ATTR_EndPaint(void) { return 0; }

namespace {
// Swaps one block of the attributes: the old settings go to out, so a caller can restore them by
// passing that block back as in. Any null pointer returns 1 and leaves everything unchanged.
template <class T>
int32_t Exchange(tagGGIATTR *attr, T tagGGIATTR::*member, const T *in, T *out)
{
    if (attr == nullptr || in == nullptr || out == nullptr) {
        return 1;
    }
    const T incoming = *in;  // in and out may be the same block
    *out = attr->*member;
    attr->*member = incoming;
    return 0;
}
}  // namespace

int32_t ATTR_SetClipRectAttr(tagGGIATTR *attr, const tagGRECT *in, tagGRECT *out)
{
    return Exchange(attr, &tagGGIATTR::stClipRect, in, out);
}
int32_t ATTR_SetLineAttr(tagGGIATTR *attr, const tagGGILINEATTR *in, tagGGILINEATTR *out)
{
    return Exchange(attr, &tagGGIATTR::stLine, in, out);
}
int32_t ATTR_SetPolygonAttr(tagGGIATTR *attr, const tagGGIPOLYGONATTR *in, tagGGIPOLYGONATTR *out)
{
    return Exchange(attr, &tagGGIATTR::stPolygon, in, out);
}
int32_t ATTR_SetTextAttr(tagGGIATTR *attr, const tagGGITEXTATTR *in, tagGGITEXTATTR *out)
{
    return Exchange(attr, &tagGGIATTR::stText, in, out);
}
int32_t ATTR_SetBitmapAttr(tagGGIATTR *attr, tagGBITMAP *bitmap)
{
    if (attr == nullptr) {
        return 1;
    }
    // The pointer itself is kept, so the bitmap has to stay alive while drawers use this block.
    // Null is accepted and detaches the target.
    attr->pstTarget = bitmap;
    return 0;
}
void *ATTR_SetMapObjectAttr(const tagGMAPOBJATTR *) { return nullptr; }

// ---- Polygons -------------------------------------------------------------------------------

int32_t AREA_DrawPolygons(const tagGGIATTR *attr, const tagGGIPOLYGON *polygons, int32_t count)
{
    if (BadCall(attr, polygons, count)) {
        return 1;
    }
    if (!HasTarget(attr) || g_pDMGdi == nullptr) {
        return 0;
    }
    tagGBITMAP *t = attr->pstTarget;
    tagANTILINE *module = LineModule();
    if (module != nullptr) {
        // The rectangle is inclusive, hence the minus one: a target 800 wide is drawn from column
        // 0 to 799.
        AntiLine_SetAntiRect(module, t, 0, 0, t->nWidth - 1, t->nHeight - 1);
    }
    const int32_t size[2] = {t->nWidth, t->nHeight};
    const tagGPOINT *pointers[ANTILINE_MAX_EDGES];
    for (int32_t i = 0; i < count; ++i) {
        const tagGGIPOLYGON &p = polygons[i];
        if (p.pstPoints == nullptr || p.nPointCount < 1) {
            continue;
        }
        // The fill is left out for a textured polygon or for one with more points than the pointer
        // table holds; the outline below does not depend on it.
        if (attr->stPolygon.pstFillTexture == nullptr && module != nullptr && p.nPointCount <= ANTILINE_MAX_EDGES) {
            for (int32_t k = 0; k < p.nPointCount; ++k) {
                pointers[k] = &p.pstPoints[k];
            }
            // The polygon block's shift moves the fill (and the outline below).
            AntiLine_FillPolygon(module, pointers, p.nPointCount, Rgb565(attr->stPolygon.stFillColor),
                                 attr->stPolygon.nShiftX, attr->stPolygon.nShiftY);
        }
        if (attr->stLine.nWidth >= 1) {
            ShiftedOutline(t, size, p, attr->stLine.nWidth, Argb(attr->stLine.stColor), attr->stPolygon.nShiftX,
                           attr->stPolygon.nShiftY);
        }
    }
    return 0;
}

// Canvas variant of AREA_DrawPolygons. Points are converted from integers whatever g_bAntialias
// says, unlike the line drawers, which may find float bits in the same fields.
int32_t AREA_DrawPolygonsEx(const tagGGIATTR *attr, const tagGGIPOLYGON *polygons, int32_t count)
{
    if (BadCall(attr, polygons, count)) {
        return 1;
    }
    if (!HasTarget(attr) || g_pstSelf == nullptr) {
        return 0;
    }
    tagGVECTORCANVAS *c = g_pstSelf;
    const tagGGILINEATTR &line = attr->stLine;
    // The line block's offsets and the polygon block's shift move every point.
    const float dx = line.fOffsetX + static_cast<float>(attr->stPolygon.nShiftX);
    const float dy = line.fOffsetY + static_cast<float>(attr->stPolygon.nShiftY);
    CanvasTarget(attr->pstTarget);
    c->SetEndStyle(c, 1);
    c->SetJoinStyle(c, 2);
    c->SetMiterLimit(c, 4.0f);
    for (int32_t i = 0; i < count; ++i) {
        const tagGGIPOLYGON &p = polygons[i];
        if (attr->stPolygon.pstFillTexture == nullptr && p.pstPoints != nullptr && p.nPointCount >= 1) {
            c->SetPaintMode(c, GVC_MODE_FILL);
            CanvasColour(attr->stPolygon.stFillColor);
            c->MoveTo(c, static_cast<float>(p.pstPoints[0].x) + dx, static_cast<float>(p.pstPoints[0].y) + dy);
            for (int32_t k = 1; k < p.nPointCount; ++k) {
                c->LineTo(c, static_cast<float>(p.pstPoints[k].x) + dx, static_cast<float>(p.pstPoints[k].y) + dy);
            }
            c->ClosePath(c);
            c->Paint(c);
        }
        if (line.nWidth >= 1) {
            // The outline of the path just built (none for a textured polygon).
            c->SetPaintMode(c, GVC_MODE_STROKE);
            CanvasTarget(attr->pstTarget);
            c->SetLineWidth(c, line.nWidth);
            CanvasColour(line.stColor);
            c->Paint(c);
        }
        // Empties the path so that the next polygon, and the next drawer using this canvas, does
        // not inherit these points.
        c->ResetPath(c);
    }
    return 0;
}

// ---- Polylines -------------------------------------------------------------------------------

int32_t LINE_DrawPolylines(const tagGGIATTR *attr, const tagGGIPOLYLINE *lines, int32_t count)
{
    if (attr == nullptr) {
        return 1;
    }
    const tagGGILINEATTR &line = attr->stLine;
    if (line.eLineStyle == GGI_LINE_RAILWAY) {
        return LINE_PolyRailWayEx(attr, lines, count);
    }
    if (line.eLineStyle == GGI_LINE_RAILWAY2) {
        return g_bAntialias == 1 ? LINE_PolyRailWayEx(attr, lines, count) : LINE_PolyRailWay(attr, lines, count);
    }
    if (PatternSet(line)) {
        // The dash style goes to the canvas even with anti-aliasing off; the canvas drawer then
        // reads the points as integers.
        if (g_bAntialias == 1 || line.eLineStyle == GGI_LINE_DASH) {
            return LINE_PolyDashlinesEx(attr, lines, count);
        }
        return LINE_PolyDashlines(attr, lines, count);
    }
    if (line.eLineStyle == GGI_LINE_PITCHED) {
        return LINE_Polylines3D(attr, lines, count);
    }
    return g_bAntialias == 1 ? LINE_PolylinesEx(attr, lines, count) : LINE_Polylines(attr, lines, count);
}

// Hands the points on as stored, so they must be integers. Border and body are separate calls
// selected by bBorder; a caller wanting both draws the border first, or it would cover the body.
int32_t LINE_Polylines(const tagGGIATTR *attr, const tagGGIPOLYLINE *lines, int32_t count)
{
    if (BadCall(attr, lines, count)) {
        return 1;
    }
    if (!HasTarget(attr)) {
        return 0;
    }
    const tagGBITMAP *t = attr->pstTarget;
    const int32_t size[2] = {t->nWidth, t->nHeight};
    const tagGGILINEATTR &line = attr->stLine;
    // Cap styles 1 and 2 both count as flat here, and only the border call takes the flag.
    const int32_t flatEnds = (line.eCapStyle == 1 || line.eCapStyle == 2) ? 1 : 0;
    for (int32_t i = 0; i < count; ++i) {
        if (line.bBorder == 1) {
            UI_DM_DrawPolyLineBorder16_565(t->pPixels, size, t->nPitch, 0, 1, lines[i].pstPoints,
                                           lines[i].nPointCount, line.nWidth, Argb(line.stBorderColor),
                                           Argb(line.stBorderColor), flatEnds);
        } else {
            UI_DM_DrawPolyLineContent16_565(t->pPixels, size, t->nPitch, 0, 1, lines[i].pstPoints,
                                            lines[i].nPointCount, line.nWidth, Argb(line.stColor));
        }
    }
    return 0;
}

// Reads the points as float bits without looking at g_bAntialias, so integer points must not be
// sent here: a stored 100 would be read as about 1.4e-43. One call strokes either the border or
// the body, with all lines gathered in one path and painted once.
int32_t LINE_PolylinesEx(const tagGGIATTR *attr, const tagGGIPOLYLINE *lines, int32_t count)
{
    if (BadCall(attr, lines, count)) {
        return 1;
    }
    const tagGGILINEATTR &line = attr->stLine;
    if (line.nWidth < 1 || g_pstSelf == nullptr) {
        return 0;
    }
    tagGVECTORCANVAS *c = g_pstSelf;
    const bool border = line.bBorder == 1;
    const tagGRGBA colour = border ? line.stBorderColor : line.stColor;
    // A fully transparent colour ends the call before the canvas is touched, even when a paint
    // texture is set.
    if (colour.a == 0) {
        return 0;
    }
    // Both passes stroke with the paint texture when the line block has one.
    const tagGBITMAP *tex = line.pstPaintTexture;
    if (tex != nullptr) {
        c->SetPaintMode(c, GVC_MODE_TEXTURE);
        c->SetTexture(c, tex->pPixels, tex->nWidth, tex->nHeight, tex->nPitch, tex->pAlpha);
    } else {
        c->SetPaintMode(c, GVC_MODE_STROKE);
    }
    if (border || attr->pstTarget != nullptr) {
        if (attr->pstTarget == nullptr) {
            return 0;
        }
        CanvasTarget(attr->pstTarget);
    }
    // The cap style shapes the border alone: 1 becomes end style 0, 2 becomes 1 and anything else
    // 2. The body uses end style 2 throughout.
    const int32_t end = border ? (line.eCapStyle == 1 ? 0 : (line.eCapStyle == 2 ? 1 : 2)) : 2;
    c->SetEndStyle(c, end);
    c->SetJoinStyle(c, 2);
    c->SetMiterLimit(c, 4.0f);
    c->SetLineWidth(c, line.nWidth);
    CanvasColour(colour);
    CanvasPaths(lines, count, true, line.fOffsetX, line.fOffsetY);
    c->Paint(c);
    c->ResetPath(c);
    return 0;
}

// Draws the lines segment by segment through the line module, so that a segment that is clipped
// away does not affect its neighbours. Border and body are separate calls, as in LINE_PolylinesEx,
// and one transparent colour skips that call.
int32_t LINE_Polylines3D(const tagGGIATTR *attr, const tagGGIPOLYLINE *lines, int32_t count)
{
    if (BadCall(attr, lines, count)) {
        return 1;
    }
    if (!HasTarget(attr)) {
        return 0;
    }
    const tagGGILINEATTR &line = attr->stLine;
    const bool border = line.bBorder == 1;
    const tagGRGBA colour = border ? line.stBorderColor : line.stColor;
    tagANTILINE *module = LineModule();
    if (line.nWidth < 1 || colour.a == 0 || module == nullptr) {
        return 0;
    }
    tagGBITMAP *t = attr->pstTarget;
    AntiLine_SetAntiRect(module, t, 0, 0, t->nWidth - 1, t->nHeight - 1);
    // The aliased border is an outline one pixel outside the body's width.
    const int32_t width = border && g_bAntialias != 1 ? line.nWidth + 2 : line.nWidth;
    const bool asFloat = g_bAntialias == 1;
    const float dx = asFloat ? line.fOffsetX : 0.0f;
    const float dy = asFloat ? line.fOffsetY : 0.0f;
    // Segments are clipped to the target grown by the widest band, so that
    // far-off points of a tilted map never reach the band drawer.
    const float margin = static_cast<float>(D3LINE_MAX_WIDTH);
    const float box[4] = {-margin, -margin, static_cast<float>(t->nWidth) + margin,
                          static_cast<float>(t->nHeight) + margin};
    const uint16_t rgb = Rgb565(colour);
    for (int32_t i = 0; i < count; ++i) {
        const tagGGIPOLYLINE &l = lines[i];
        if (l.pstPoints == nullptr || l.nPointCount < 2) {
            continue;
        }
        for (int32_t k = 0; k + 1 < l.nPointCount; ++k) {
            float seg[4] = {Coord(l.pstPoints[k].x, asFloat) + dx, Coord(l.pstPoints[k].y, asFloat) + dy,
                            Coord(l.pstPoints[k + 1].x, asFloat) + dx, Coord(l.pstPoints[k + 1].y, asFloat) + dy};
            if (!ClipSegment(seg, box)) {
                continue;
            }
            tagGPOINT pts[2];
            for (int32_t e = 0; e < 2; ++e) {
                // Rounding to the nearest pixel happens after clipping, when the values are small
                // enough for int32_t.
                pts[e] = {static_cast<int32_t>(std::lround(seg[2 * e])),
                          static_cast<int32_t>(std::lround(seg[2 * e + 1])), 0};
            }
            AntiLine_DrawAntiPolyline3D(module, pts, 2, rgb, width, kBandStyle);
        }
    }
    return 0;
}

// Draws dashes with the line module from integer points. Of a longer pattern only the first two
// entries count, as dash and gap.
int32_t LINE_PolyDashlines(const tagGGIATTR *attr, const tagGGIPOLYLINE *lines, int32_t count)
{
    if (BadCall(attr, lines, count)) {
        return 1;
    }
    if (!HasTarget(attr)) {
        return 0;
    }
    tagANTILINE *module = LineModule();
    if (module == nullptr) {
        return 0;
    }
    tagGBITMAP *t = attr->pstTarget;
    const tagGGILINEATTR &line = attr->stLine;
    AntiLine_SetAntiRect(module, t, 0, 0, t->nWidth - 1, t->nHeight - 1);
    const bool two = line.pnDash != nullptr && line.nDashCount >= 2;
    const int32_t dash = two ? line.pnDash[0] : kDefaultDash, gap = two ? line.pnDash[1] : kDefaultGap;
    const uint16_t colour = Rgb565(line.bBorder == 1 ? line.stBorderColor : line.stColor);
    for (int32_t i = 0; i < count; ++i) {
        // The module is given half the width, rounded down: a width of 5 is passed as 2 and a
        // width of 1 as 0.
        AntiLine_DrawDashLine(module, t, lines[i].pstPoints, lines[i].nPointCount, dash, gap, line.nWidth / 2,
                              colour);
    }
    return 0;
}

namespace {
// Shared body of the canvas dash and railway drawers; dashed selects between a patterned and a
// solid stroke with otherwise equal settings. The line block's offsets are not applied here.
int32_t CanvasDashOrRail(const tagGGIATTR *attr, const tagGGIPOLYLINE *lines, int32_t count, bool dashed)
{
    if (BadCall(attr, lines, count)) {
        return 1;
    }
    if (!HasTarget(attr) || g_pstSelf == nullptr) {
        return 0;
    }
    tagGVECTORCANVAS *c = g_pstSelf;
    const tagGGILINEATTR &line = attr->stLine;
    c->SetPaintMode(c, dashed ? GVC_MODE_DASH : GVC_MODE_STROKE);
    if (dashed) {
        c->SetDash(c, line.pnDash, line.nDashCount);
    }
    CanvasTarget(attr->pstTarget);
    c->SetEndStyle(c, 1);
    c->SetJoinStyle(c, 2);
    c->SetMiterLimit(c, 4.0f);
    c->SetLineWidth(c, line.nWidth);
    CanvasColour(line.bBorder == 1 ? line.stBorderColor : line.stColor);
    // Tests for anything but 0, because LINE_DrawPolylines also sends dash and railway styles here
    // with anti-aliasing off, when the points are integers.
    CanvasPaths(lines, count, g_bAntialias != 0, 0.0f, 0.0f);
    c->Paint(c);
    c->ResetPath(c);
    return 0;
}
}  // namespace

int32_t LINE_PolyDashlinesEx(const tagGGIATTR *attr, const tagGGIPOLYLINE *lines, int32_t count)
{
    return CanvasDashOrRail(attr, lines, count, true);
}

// Two-call railway for integer points: the border call lays a white line and a grey base, the
// content call draws the dark and white pattern over them. The colours are fixed constants, so
// those of the line block play no part.
int32_t LINE_PolyRailWay(const tagGGIATTR *attr, const tagGGIPOLYLINE *lines, int32_t count)
{
    if (BadCall(attr, lines, count)) {
        return 1;
    }
    if (!HasTarget(attr)) {
        return 0;
    }
    const tagGBITMAP *t = attr->pstTarget;
    const int32_t size[2] = {t->nWidth, t->nHeight};
    const int32_t width = attr->stLine.nWidth;
    for (int32_t i = 0; i < count; ++i) {
        const tagGPOINT *pts = lines[i].pstPoints;
        const int32_t n = lines[i].nPointCount;
        if (attr->stLine.bBorder == 1) {
            DM_Gdi_SetRailwayCtrl(0);
            UI_DM_DrawPolyLineSNoB16_565(t->pPixels, size, t->nPitch, 0, 1, pts, n, width, kRailWhite);
            UI_DM_DrawPolyRailWayBase16_565(t->pPixels, size, t->nPitch, 0, 1, pts, n, width, kRailBase);
        } else {
            // The control value is shared state in the DM_Gdi module and is read back as an
            // argument of the next call, so it has to be 0 before that. It is left at 1
            // afterwards, and the next line sets it to 0 again.
            DM_Gdi_SetRailwayCtrl(0);
            UI_DM_DrawPolyRC16_565(t->pPixels, size, t->nPitch, 0, 1, DM_Gdi_GetRailwayCtrl(), pts, n, width,
                                   kRailDark, kRailWhite);
            DM_Gdi_SetRailwayCtrl(1);
        }
    }
    return 0;
}

int32_t LINE_PolyRailWayEx(const tagGGIATTR *attr, const tagGGIPOLYLINE *lines, int32_t count)
{
    // A solid stroke in the border colour, then a dashed stroke in the content colour.
    return CanvasDashOrRail(attr, lines, count, attr != nullptr && attr->stLine.bBorder != 1);
}

int32_t RAISE_DrawRaiseObjects(const tagGGIATTR *, const tagGGIRAISEOBJ *, int32_t) { return 0; }

// ---- Bitmaps ------------------------------------------------------------------------------------

namespace {

// Moves green to the upper half, leaving red and blue below with empty bits between the fields.
// All three channels can then be multiplied by up to 31 in one 32-bit operation without running
// into each other.
uint32_t Spread(uint32_t p) { return (p | (p << 16)) & 0x07E0F81Fu; }

// Mixes s over d in 32 steps. White over black with alpha 128 gives a = 16 and the result 0x7BEF,
// that is red 15, green 31, blue 15. A channel that gets darker makes the subtraction wrap, but
// the surplus bits fall outside the final masks.
uint16_t Blend(uint16_t d, uint16_t s, uint8_t alpha)
{
    const uint32_t a = alpha >> 3;
    const uint32_t sd = Spread(d), ss = Spread(s);
    const uint32_t r = sd + (((ss - sd) * a) >> 5);
    return static_cast<uint16_t>((r & 0xF81Fu) | ((r >> 16) & 0x07E0u));
}

void PutAlpha(uint8_t *p, uint16_t colour, uint8_t alpha)
{
    // Alpha 0 and 255 are handled apart from Blend: its largest weight is 31 of 32, so an opaque
    // pixel sent through it would still let a little of the background show.
    if (alpha == 0) {
        return;
    }
    uint16_t out = colour;
    if (alpha != 255) {
        uint16_t d;
        // Copied bytewise because p is a plain byte pointer with no promise of 16-bit alignment.
        std::memcpy(&d, p, 2);
        out = Blend(d, colour, alpha);
    }
    std::memcpy(p, &out, 2);
}

// One output pixel of a picture placed at a fractional offset: the four
// source pixels around it weighted fx*fy, fx*(1-fy), (1-fx)*fy, (1-fx)*(1-fy).
void Sample(const tagGBITMAP *b, int32_t sx, int32_t sy, int32_t x0, int32_t y0, int32_t x1, int32_t y1, float fx,
            float fy, uint16_t *colour, uint8_t *alpha)
{
    const int32_t xs[4] = {sx - 1, sx - 1, sx, sx}, ys[4] = {sy - 1, sy, sy - 1, sy};
    const float w[4] = {fx * fy, fx * (1 - fy), (1 - fx) * fy, (1 - fx) * (1 - fy)};
    float r = 0, g = 0, bl = 0, a = 0;
    for (int i = 0; i < 4; ++i) {
        // Neighbours outside the region add neither colour nor alpha, so the picture's edges fade.
        // With fx 0.25, fy 0 and opaque pixels, the first column keeps weight 0.75 and gets alpha
        // 191.
        if (xs[i] < x0 || xs[i] > x1 || ys[i] < y0 || ys[i] > y1) {
            continue;
        }
        uint16_t p;
        std::memcpy(&p, b->pPixels + static_cast<ptrdiff_t>(ys[i]) * b->nPitch + xs[i] * 2, 2);
        // Colour is weighted by alpha as well as by position, so hidden colours of transparent
        // pixels do not bleed in. The alpha plane has one byte per pixel and rows of nWidth, not
        // nPitch.
        const float pa = w[i] * b->pAlpha[static_cast<ptrdiff_t>(ys[i]) * b->nWidth + xs[i]];
        r += pa * static_cast<float>(p >> 11);
        g += pa * static_cast<float>((p >> 5) & 0x3F);
        bl += pa * static_cast<float>(p & 0x1F);
        a += pa;
    }
    if (a <= 0.0f) {
        *alpha = 0;
        *colour = 0;
        return;
    }
    // Dividing by the summed alpha undoes the weighting; adding 0.5 rounds, and the cap keeps the
    // value inside its bit field.
    const auto ch = [a](float v, int32_t max) { return std::min(static_cast<int32_t>(v / a + 0.5f), max); };
    *colour = static_cast<uint16_t>((ch(r, 31) << 11) | (ch(g, 63) << 5) | ch(bl, 31));
    *alpha = static_cast<uint8_t>(std::min(a + 0.5f, 255.0f));
}

// Destination pixels [first, last] of a scaled edge pair: the pixels whose
// centres lie in [lo, hi), clipped to 0..size-1; first > last when none.
void ScaledSpan(double lo, double hi, int32_t size, int32_t *first, int32_t *last)
{
    // Pixel i has its centre at i + 0.5. For 10.2 to 14.6 this gives 10 to 14. Since a centre
    // lying on hi is left out and one on lo is kept, two rectangles sharing an edge neither
    // overlap nor leave a gap.
    const double a = std::ceil(lo - 0.5), b = std::ceil(hi - 0.5) - 1.0;
    *first = static_cast<int32_t>(std::max(a, 0.0));
    *last = static_cast<int32_t>(std::min(b, static_cast<double>(size) - 1.0));
}

// Source pixels [from, to) under destination pixels first..last of an edge
// pair lo..hi showing source pixels s0..s1: the pixels a destination pixel
// covers (its centre's pixel when it covers less than one), never outside
// s0..s1.
void ScaledSources(double lo, double hi, int32_t s0, int32_t s1, int32_t first, int32_t last,
                   std::vector<int32_t> &from, std::vector<int32_t> &to)
{
    // Source pixels per destination pixel; the caller has made sure that hi is greater than lo.
    const double k = static_cast<double>(s1 - s0) / (hi - lo);
    // Clamped as doubles first: a very narrow destination gives huge values.
    const auto pixel = [s0, s1](double v) {
        return static_cast<int32_t>(std::clamp(v, static_cast<double>(s0), static_cast<double>(s1)));
    };
    from.clear();
    to.clear();
    for (int32_t i = first; i <= last; ++i) {
        int32_t f = 0, t = 0;
        if (k < 1.0) {
            // Enlarging: 10 source pixels over 0 to 40 give k = 0.25, and destination pixel 6
            // reads floor(6.5 * 0.25) = 1. The cap at s1 - 1 keeps the pixel inside the source.
            f = std::min(pixel(std::floor(s0 + (i + 0.5 - lo) * k)), s1 - 1);
            t = f + 1;
        } else {
            f = std::min(pixel(std::floor(s0 + (i - lo) * k)), s1 - 1);
            // Shrinking: 100 source pixels over 0 to 40 give k = 2.5, and destination pixel 3
            // covers 7.5 to 10, so pixels 7, 8 and 9. The lower bound f + 1 keeps the block from
            // being empty.
            t = std::max(pixel(std::ceil(s0 + (i + 1 - lo) * k)), f + 1);
        }
        from.push_back(f);
        to.push_back(t);
    }
}

// One destination rectangle of GGI_DRAW_SCALED: source rectangle s of the
// picture over the continuous rectangle d; false when nothing was drawn.
bool DrawScaled(const tagGBITMAP *t, const tagGBITMAP *b, bool hasAlpha, const tagGFRECT &d, const tagGRECT &s)
{
    const int32_t bpp = b->nBytesPerPixel;
    // The source is cut to the picture, but d stays as it is, so the remaining part is stretched
    // over the full destination.
    const int32_t sl = std::max(s.left, 0), st = std::max(s.top, 0);
    const int32_t sr = std::min(s.right, b->nWidth), sb = std::min(s.bottom, b->nHeight);
    // Written as negated comparisons so that NaN edges are refused too.
    if (sr <= sl || sb <= st || !(d.right > d.left) || !(d.bottom > d.top)) {
        return false;
    }
    int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    ScaledSpan(d.left, d.right, t->nWidth, &x0, &x1);
    ScaledSpan(d.top, d.bottom, t->nHeight, &y0, &y1);
    if (x0 > x1 || y0 > y1) {
        return false;
    }
    std::vector<int32_t> cf, ct, rf, rt;
    // Columns and rows are worked out once each and looked up per pixel below. The tables start at
    // x0 and y0, hence the subtraction when they are indexed.
    ScaledSources(d.left, d.right, sl, sr, x0, x1, cf, ct);
    ScaledSources(d.top, d.bottom, st, sb, y0, y1, rf, rt);
    for (int32_t y = y0; y <= y1; ++y) {
        uint8_t *dp = t->pPixels + static_cast<ptrdiff_t>(y) * t->nPitch;
        const int32_t r0 = rf[static_cast<size_t>(y - y0)], r1 = rt[static_cast<size_t>(y - y0)];
        for (int32_t x = x0; x <= x1; ++x) {
            const int32_t c0 = cf[static_cast<size_t>(x - x0)], c1 = ct[static_cast<size_t>(x - x0)];
            uint8_t *out = dp + static_cast<ptrdiff_t>(x) * bpp;
            if (bpp != 2) {
                // Other pixel sizes: the covered block's first pixel.
                const ptrdiff_t at = static_cast<ptrdiff_t>(r0) * b->nWidth + c0;
                if (!hasAlpha || b->pAlpha[at] != 0) {
                    std::memcpy(out, b->pPixels + static_cast<ptrdiff_t>(r0) * b->nPitch + c0 * bpp,
                                static_cast<size_t>(bpp));
                }
                continue;
            }
            // The block's mean, weighted by alpha when the picture has it.
            uint32_t red = 0, green = 0, blue = 0, weight = 0, n = 0;
            for (int32_t sy = r0; sy < r1; ++sy) {
                const uint8_t *row = b->pPixels + static_cast<ptrdiff_t>(sy) * b->nPitch;
                const uint8_t *arow = hasAlpha ? b->pAlpha + static_cast<ptrdiff_t>(sy) * b->nWidth : nullptr;
                for (int32_t sx = c0; sx < c1; ++sx) {
                    uint16_t p;
                    std::memcpy(&p, row + sx * 2, 2);
                    const uint32_t w = arow != nullptr ? arow[sx] : 1u;
                    red += w * (p >> 11);
                    green += w * ((p >> 5) & 0x3Fu);
                    blue += w * (p & 0x1Fu);
                    weight += w;
                    ++n;
                }
            }
            // Every covered pixel is transparent, so the destination stays untouched; this also
            // protects the division in mean.
            if (weight == 0) {
                continue;
            }
            const auto mean = [weight](uint32_t v) { return (v + weight / 2) / weight; };
            const uint16_t colour = static_cast<uint16_t>((mean(red) << 11) | (mean(green) << 5) | mean(blue));
            if (hasAlpha) {
                // The block's opacity is the average over all n pixels, while the colour comes
                // from the visible ones. Alphas 255, 255, 0, 0 give weight 510 and (510 + 2) / 4 =
                // 128.
                PutAlpha(out, colour, static_cast<uint8_t>((weight + n / 2) / n));
            } else {
                std::memcpy(out, &colour, 2);
            }
        }
    }
    return true;
}

}  // namespace

// Returns 1 for missing arguments or target, 0 when at least one rectangle was drawn and -1
// otherwise. Rectangles that cannot be drawn are skipped, so 0 does not mean that all of them
// appeared.
int32_t BITMAP_DrawBitmap(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGFRECT *dst,
                          const tagGRECT *src, int32_t count)
{
    if (attr == nullptr || bitmap == nullptr || dst == nullptr || !HasTarget(attr) || bitmap->pPixels == nullptr) {
        return 1;
    }
    if (count < 1) {
        return -1;
    }
    const tagGBITMAP *t = attr->pstTarget;
    const int32_t bpp = bitmap->nBytesPerPixel;
    // An alpha plane too short for the whole picture is ignored and the picture is drawn opaque.
    const bool hasAlpha = bitmap->pAlpha != nullptr && bitmap->nAlphaBytes >= bitmap->nWidth * bitmap->nHeight;
    // Pixels are copied as they are stored: the picture must have the target's pixel size.
    if (bpp != t->nBytesPerPixel || bpp < 1 || bitmap->nPitch < bitmap->nWidth * bpp) {
        return -1;
    }
    const bool scaled = attr->eDrawMode == GGI_DRAW_SCALED;
    // A stretched picture is read anywhere inside its rows: they must all be there.
    if (scaled && bitmap->nPixelBytes > 0 &&
        static_cast<int64_t>(bitmap->nPixelBytes) <
            static_cast<int64_t>(bitmap->nHeight - 1) * bitmap->nPitch + static_cast<int64_t>(bitmap->nWidth) * bpp) {
        return -1;
    }
    int32_t result = -1;
    for (int32_t i = 0; i < count; ++i) {
        const tagGFRECT &d = dst[i];
        // The limit of 1e9 keeps the later conversions to integers within range, and non-finite
        // edges have no defined conversion at all.
        if (!(std::isfinite(d.left) && std::isfinite(d.top) && std::isfinite(d.right) && std::isfinite(d.bottom)) ||
            std::fabs(d.left) > 1e9f || std::fabs(d.top) > 1e9f || std::fabs(d.right) > 1e9f ||
            std::fabs(d.bottom) > 1e9f) {
            continue;
        }
        if (scaled) {
            // No source, or an empty one, stands for the whole picture (as under OpenGL ES).
            const tagGRECT whole = {0, 0, bitmap->nWidth, bitmap->nHeight};
            const bool some = src != nullptr && src[i].right != src[i].left && src[i].bottom != src[i].top;
            if (DrawScaled(attr->pstTarget, bitmap, hasAlpha, d, some ? src[i] : whole)) {
                result = 0;
            }
            continue;
        }
        // Unscaled drawing works with whole pixels, and the destination's right and bottom belong
        // to it. The 64-bit type leaves room for the subtractions on arbitrary source edges.
        int64_t left = static_cast<int64_t>(d.left), top = static_cast<int64_t>(d.top);
        int64_t right = static_cast<int64_t>(d.right), bottom = static_cast<int64_t>(d.bottom);
        tagGRECT s = src != nullptr ? src[i] : tagGRECT{0, 0, bitmap->nWidth, bitmap->nHeight};
        int64_t sl = s.left, st = s.top, sr = s.right, sb = s.bottom;
        // Cutting the destination moves the source by the same amount, so the visible part keeps
        // its place: a left of -5 starts at column 0 with source column sl + 5.
        if (left < 0) {
            sl -= left;
            left = 0;
        }
        if (top < 0) {
            st -= top;
            top = 0;
        }
        if (right >= t->nWidth) {
            sr -= right - t->nWidth;
            right = t->nWidth - 1;
        }
        if (bottom >= t->nHeight) {
            sb -= bottom - t->nHeight;
            bottom = t->nHeight - 1;
        }
        // The bottom source row is counted in and the right column is not, which is why only sh
        // adds one below.
        sb = std::min<int64_t>(sb, bitmap->nHeight - 1);
        sr = std::min<int64_t>(sr, bitmap->nWidth);
        sl = std::max<int64_t>(sl, 0);
        st = std::max<int64_t>(st, 0);
        const int64_t dw = right - left + 1, dh = bottom - top + 1;
        const int64_t sw = sr - sl, sh = sb - st + 1;
        if (dw <= 0 || dh <= 0 || sh <= 0 || sw <= 0) {
            continue;
        }
        // The smaller extent wins, so the copy stays inside both bitmaps and is not stretched. On
        // a target 800 wide, a destination 791 to 810 with source 0 to 20 leaves sw 10 and dw 9,
        // and 9 columns are copied.
        const int32_t cw = static_cast<int32_t>(std::min(sw, dw)), ch = static_cast<int32_t>(std::min(sh, dh));
        const bool sampled = g_bAntialias == 1 && hasAlpha && bpp == 2 && attr->bPixelAligned != 1 &&
                             ch <= kSampleLimit && cw <= kSampleLimit;
        // The fraction lost when left and top were made whole; an edge at 10.25 starts in column
        // 10 with fx 0.25. When both fractions are 0 the plain copy below gives the picture
        // without resampling.
        const float fx = d.left - std::floor(d.left), fy = d.top - std::floor(d.top);
        if (sampled && (fx > 0.0f || fy > 0.0f)) {
            // One row and one column more than the copied region.
            const int32_t x0 = static_cast<int32_t>(sl), y0 = static_cast<int32_t>(st);
            // Both loops include their end value: a picture 20 wide moved by a quarter pixel
            // touches 21 columns, and the last gets a quarter of the edge pixel's alpha.
            for (int32_t y = 0; y <= ch; ++y) {
                const int64_t ty = top + y;
                for (int32_t x = 0; x <= cw; ++x) {
                    const int64_t tx = left + x;
                    // The additional row or column may lie just past the target, because the
                    // earlier cut allowed for cw by ch pixels.
                    if (tx >= t->nWidth || ty >= t->nHeight) {
                        continue;
                    }
                    uint16_t colour;
                    uint8_t alpha;
                    Sample(bitmap, x0 + x, y0 + y, x0, y0, x0 + cw - 1, y0 + ch - 1, fx, fy, &colour, &alpha);
                    PutAlpha(t->pPixels + ty * t->nPitch + tx * 2, colour, alpha);
                }
            }
            result = 0;
            continue;
        }
        for (int32_t y = 0; y < ch; ++y) {
            const uint8_t *sp = bitmap->pPixels + (st + y) * bitmap->nPitch + sl * bpp;
            uint8_t *dp = t->pPixels + (top + y) * t->nPitch + left * bpp;
            // Opaque rows are copied whole, which is possible because both bitmaps have the same
            // pixel size.
            if (!hasAlpha) {
                std::memcpy(dp, sp, static_cast<size_t>(cw) * bpp);
                continue;
            }
            const uint8_t *ap = bitmap->pAlpha + (st + y) * bitmap->nWidth + sl;
            for (int32_t x = 0; x < cw; ++x) {
                if (bpp == 2) {
                    uint16_t c;
                    std::memcpy(&c, sp + x * 2, 2);
                    PutAlpha(dp + x * 2, c, ap[x]);
                } else if (ap[x] != 0) {
                    std::memcpy(dp + x * bpp, sp + x * bpp, static_cast<size_t>(bpp));
                }
            }
        }
        result = 0;
    }
    return result;
}
