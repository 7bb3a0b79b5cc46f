/*
 * Areas, accuracy circles, route arrows and bitmaps of the OpenGL ES 2
 * backend (garea.h).
 */
#include "Engine/graphics/gl/garea.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "Engine/frame/base/gmem.h"
#include "Engine/frame/base/gnumeric.h"
#include "Engine/graphics/gl/gbufmgr.h"
#include "Engine/graphics/gl/ggles.h"
#include "Engine/graphics/gl/glcm.h"
#include "Engine/graphics/gl/grender.h"

namespace {

// Each vertex is x, y, z, s, t in a row. Attribute pointers take the position from float 0 and the
// texture coordinate from float 3, both with kVertexBytes as stride, so a new layout has to change
// here, in PutVertex and in those offsets together.
constexpr int32_t kFloats = 5;
constexpr int32_t kVertexBytes = kFloats * static_cast<int32_t>(sizeof(float));
// Byte offsets in scratch buffer 0 of the triangle and border index lists.
constexpr size_t kTriangleIndexOffset = 1258288;
// Vertices fill scratch buffer 0 from byte 0 up to the triangle indices, which leaves room for
// 1258288 / 20 = 62914 whole vertices. GAREA_BATCH_VERTICES must stay within that, or vertices
// would overwrite the index list.
constexpr size_t kBorderIndexOffset = 1677720;
// (1677720 - 1258288) / 2 = 209716 indices, enough for 69905 triangles in one batch.
constexpr size_t kTriangleIndexCapacity = (kBorderIndexOffset - kTriangleIndexOffset) / sizeof(uint16_t);
constexpr size_t kBorderIndexCapacity = (GBUFMGR_BUF0_SIZE - kBorderIndexOffset) / sizeof(uint16_t);
// Textured areas repeat every 10 x the texture's size in map units.
constexpr float kAreaTexScale = 0.1f;
// Circle rim: 3.6 degrees between rim points.
constexpr float kCircleStep = 3.6f;
constexpr int32_t kArrowMaxShafts = 2048;
// Direction vector length of the arrow head and the outline's inset.
constexpr double kArrowDirLength = 10.0;
// Taken off the head size before halving it, so the outline's end points lie closer to the axis
// than the head's corners.
constexpr int32_t kArrowBaseInset = 5;
constexpr int32_t kFormatAlpha = GPF_A;

// The shaft items of one arrow. They would not fit scratch buffer 1 with
// 64-bit pointers (2,048 x 16 bytes), so the module keeps its own array.
std::array<tagGGIPOLYLINE, kArrowMaxShafts> s_astArrowLines;

// Writes kFloats floats, so v needs that much room. Untextured vertices pass zeros for s and t to
// keep the one stride.
void PutVertex(float *v, float x, float y, float z, float s, float t) {
    v[0] = x;
    v[1] = y;
    v[2] = z;
    v[3] = s;
    v[4] = t;
}

// The kind fixes both shader and plane: kMap and kTextured put the map's y into z and leave y at
// 0, while kScreen uses x and y with z at 0.
enum class AreaKind { kMap, kScreen, kTextured };

// Shared batcher of the three area drawers; screen areas are moved by
// (dx, dy) pixels.
void DrawAreas(AreaKind kind, const tagGGIPOLYGON *areas, int32_t count, const tagGBITMAP *tex, uint32_t fill,
               uint32_t border, float borderWidth, float dx = 0.0f, float dy = 0.0f) {
    // The areas are gathered here as three lists (vertices, triangle indices, border indices) and
    // drawn a batch at a time. Without the buffer nothing is drawn.
    auto *base = static_cast<uint8_t *>(GBufMgr_GetBuf(0));
    if (base == nullptr) {
        return;
    }
    auto *vertices = reinterpret_cast<float *>(base);
    auto *triangles = reinterpret_cast<uint16_t *>(base + kTriangleIndexOffset);
    auto *borders = reinterpret_cast<uint16_t *>(base + kBorderIndexOffset);
    const bool withBorder = borderWidth > 0.0f;
    int32_t n = 0;
    size_t nt = 0;
    size_t nb = 0;
    // Draws the fill first and the borders over it, then empties the three lists. GL reads the
    // arrays during the draw calls, so the buffer may be refilled as soon as this returns.
    auto flush = [&]() {
        if (n == 0) {
            return;
        }
        // With no buffer object bound, GL takes the pointers below as addresses in client memory.
        // With one still bound it would read them as offsets into that object.
        GLCM_BindBuffer(GLCM_ARRAY_BUFFER, 0);
        GLCM_BindBuffer(GLCM_ELEMENT_ARRAY_BUFFER, 0);
        if (kind == AreaKind::kTextured) {
            GLCM_Shader(GSHADER_TEXTURE);
            // Flat areas are filled whichever way their triangles turn: the
            // map data promises no winding, and culling would drop half.
            GLCM_RenderOption(GLCM_OPT_BLEND | GLCM_OPT_TEXCOORD);
            GLCM_BindTexture(tex->unTexture);
            GLCM_VertexAttribPointer(GSHADER_ATTR_TEXCOORD, 2, GLCM_FLOAT, 0, kVertexBytes, vertices + 3);
        } else {
            GLCM_Shader(GSHADER_COLOR);
            // An opaque fill blends to itself: without blending the
            // rasteriser writes it without reading the frame.
            GLCM_RenderOption((fill >> 24) == 0xFFu ? 0u : GLCM_OPT_BLEND);
            GLCM_Color(fill);
        }
        GLCM_VertexAttribPointer(GSHADER_ATTR_VERTEX, 3, GLCM_FLOAT, 0, kVertexBytes, vertices);
        if (nt > 0) {
            GLCM_DrawElements(GLCM_TRIANGLES, static_cast<int32_t>(nt), GLCM_UNSIGNED_SHORT, triangles);
        }
        if (withBorder && nb > 0) {
            // The other kinds already have the colour shader from their fill; a textured batch has
            // to switch, or its border would be drawn with the texture shader.
            if (kind == AreaKind::kTextured) {
                GLCM_Shader(GSHADER_COLOR);
                GLCM_RenderOption(GLCM_OPT_BLEND | GLCM_OPT_KEEP_CULL);
            } else {
                GLCM_RenderOption(GLCM_OPT_KEEP_CULL);
            }
            GLCM_Color(border);
            GLCM_LineWidth(borderWidth);
            GLCM_DrawElements(GLCM_LINES, static_cast<int32_t>(nb), GLCM_UNSIGNED_SHORT, borders);
        }
        n = 0;
        nt = 0;
        nb = 0;
    };
    for (int32_t i = 0; i < count; ++i) {
        const tagGGIPOLYGON &a = areas[i];
        if (a.pstPoints == nullptr || a.nPointCount <= 0 || a.nPointCount > GAREA_MAX_POINTS) {
            continue;
        }
        // An area without triangles is not skipped: it adds no fill but still gets its border.
        const int32_t tris = (a.pusTriangles != nullptr && a.nTriangleCount > 0) ? a.nTriangleCount : 0;
        // n points give n - 1 segments, so 5 points take 8 indices. No segment joins the last
        // point to the first: a closed border needs the first point repeated at the end of the
        // list.
        const size_t borderIndices = withBorder ? 2 * static_cast<size_t>(a.nPointCount - 1) : 0;
        // An area is never split over two batches, because its indices count from its own first
        // vertex. If any of the three lists would overflow, the batch so far is drawn and this
        // area starts a new one.
        if (n > 0 && (n + a.nPointCount > GAREA_BATCH_VERTICES || nt + 3 * static_cast<size_t>(tris) >
                                                                      kTriangleIndexCapacity ||
                      nb + borderIndices > kBorderIndexCapacity)) {
            flush();
        }
        // An area whose indices exceed even an empty batch is left out, as it would write past its
        // index region.
        if (3 * static_cast<size_t>(tris) > kTriangleIndexCapacity || borderIndices > kBorderIndexCapacity) {
            continue;
        }
        for (int32_t k = 0; k < tris; ++k) {
            const uint16_t *t = a.pusTriangles + 3 * k;
            // A triangle naming a point the area does not have is dropped.
            if (t[0] >= a.nPointCount || t[1] >= a.nPointCount || t[2] >= a.nPointCount) {
                continue;
            }
            // Area indices are moved by the vertices already in the batch: with n = 100, the
            // triangle 0, 1, 2 becomes 100, 101, 102. n therefore grows only after the area's
            // indices and vertices are written.
            for (int32_t c = 0; c < 3; ++c) {
                triangles[nt++] = static_cast<uint16_t>(n + t[c]);
            }
        }
        for (int32_t k = 0; withBorder && k + 1 < a.nPointCount; ++k) {
            borders[nb++] = static_cast<uint16_t>(n + k);
            borders[nb++] = static_cast<uint16_t>(n + k + 1);
        }
        for (int32_t k = 0; k < a.nPointCount; ++k) {
            const float x = static_cast<float>(a.pstPoints[k].x);
            const float y = static_cast<float>(a.pstPoints[k].y);
            float *v = vertices + static_cast<ptrdiff_t>(n + k) * kFloats;
            if (kind == AreaKind::kScreen) {
                PutVertex(v, x + dx, y + dy, 0.0f, 0.0f, 0.0f);
            } else if (kind == AreaKind::kMap) {
                PutVertex(v, x, 0.0f, y, 0.0f, 0.0f);
            } else {
                // s grows with x and t falls as y grows, both counted from the area's texture
                // origin. With a 64 x 64 texture, a point 640 units right of and 640 above the
                // origin gets s = 1 and t = -1, so the texture has to be in repeat wrap mode.
                PutVertex(v, x, 0.0f, y, kAreaTexScale / static_cast<float>(tex->nWidth) * (x - a.nTexOriginX),
                          kAreaTexScale / static_cast<float>(tex->nHeight) * (a.nTexOriginY - y));
            }
        }
        n += a.nPointCount;
    }
    // Draws the last, partly filled batch.
    flush();
}

// In degrees, for Gcosx and Gsinx. At this step a full turn takes 360 / 3.6 = 100 rim points; with
// the centre and the closing copy that is 102 vertices, so change the step only together with
// GCIRCLE_VERTICES.
float RimAngle(int32_t i) {
    return kCircleStep * static_cast<float>(i);
}

// Shader, render options and rendering mode must be set before the call, as
// GRender_DrawScopeCircle does. Returns -1 without drawing when memory runs out or the scaled
// radius is negative.
int32_t DrawCircle(const tagGGIATTR *attr, int32_t map, int32_t x, int32_t y, float radius, uint32_t fill) {
    auto *block = static_cast<float *>(Gmalloc(sizeof(float) * 3 * GCIRCLE_VERTICES));
    if (block == nullptr) {
        return -1;
    }
    if (GCircle_BuildFan(map, x, y, radius, block) != 0) {
        Gfree(block);
        return -1;
    }
    GLCM_BindBuffer(GLCM_ARRAY_BUFFER, 0);
    // Circle vertices carry a position only, hence the stride of 3 floats instead of kVertexBytes.
    GLCM_VertexAttribPointer(GSHADER_ATTR_VERTEX, 3, GLCM_FLOAT, 0, 3 * sizeof(float), block);
    GLCM_Color(fill);
    GLCM_DrawArrays(GLCM_TRIANGLE_FAN, 0, GCIRCLE_VERTICES);
    // A zero width is no line in GL: the rim is drawn only when it has one.
    if (attr->stLine.nWidth > 0) {
        GLCM_Color(GRender_PackColour(attr->stLine.stBorderColor));
        GLCM_LineWidth(static_cast<float>(attr->stLine.nWidth));
        // Starts at vertex 1 to leave the centre out of the rim line.
        GLCM_DrawArrays(GLCM_LINE_LOOP, 1, GCIRCLE_VERTICES - 1);
    }
    // GL reads the block in both draw calls, so it can be freed only after the second.
    Gfree(block);
    return 0;
}

}  // namespace

// Red goes to the lowest byte and alpha to the highest: r 0x11, g 0x22, b 0x33, a 0xFF give
// 0xFF332211. DrawAreas relies on this when it tests the top byte for an opaque fill.
uint32_t GRender_PackColour(tagGRGBA c) {
    return static_cast<uint32_t>(c.r) | (static_cast<uint32_t>(c.g) << 8) | (static_cast<uint32_t>(c.b) << 16) |
           (static_cast<uint32_t>(c.a) << 24);
}

/* ---- Areas ---------------------------------------------------------------------- */

void GRender_DrawPolygons(const tagGGIATTR *attr, const tagGGIPOLYGON *polygons, int32_t count) {
    const tagGBITMAP *tex = attr->stPolygon.pstFillTexture;
    const uint32_t fill = GRender_PackColour(attr->stPolygon.stFillColor);
    const uint32_t border = GRender_PackColour(attr->stLine.stColor);
    const float width = static_cast<float>(attr->stLine.nWidth);
    // A bitmap without a texture name falls through to the plain colour fill. One with a texture
    // is drawn in 3D mode only; in other modes the call ends here without a colour fill in its
    // place.
    if (tex != nullptr && tex->unTexture != 0) {
        if (attr->eDrawMode == GGI_DRAW_3D) {
            GRender_CheckRending(GRENDER_MODE_3D);
            GPolygon_DrawPolygonsTex(polygons, count, tex, fill, border, width);
        }
        return;
    }
    if (attr->eDrawMode == GGI_DRAW_3D) {
        GRender_CheckRending(GRENDER_MODE_3D);
        GPolygon_DrawPolygonsColor(polygons, count, fill, border, width);
    } else {
        // Screen areas take the polygon block's shift (whole pixels).
        GRender_CheckRending(GRENDER_MODE_2D);
        DrawAreas(AreaKind::kScreen, polygons, count, nullptr, fill, border, width,
                  static_cast<float>(attr->stPolygon.nShiftX), static_cast<float>(attr->stPolygon.nShiftY));
    }
}

void GPolygon_DrawPolygonsColor(const tagGGIPOLYGON *areas, int32_t count, uint32_t fill, uint32_t border,
                                float borderWidth) {
    DrawAreas(AreaKind::kMap, areas, count, nullptr, fill, border, borderWidth);
}

// Draws at the given pixel positions: the shift of the polygon block is applied only in
// GRender_DrawPolygons. Like the map variants it sets no rendering mode, so the caller selects one
// first.
void GPolygon_DrawPolygons2D(const tagGGIPOLYGON *areas, int32_t count, uint32_t fill, uint32_t border,
                             float borderWidth) {
    DrawAreas(AreaKind::kScreen, areas, count, nullptr, fill, border, borderWidth);
}

void GPolygon_DrawPolygonsTex(const tagGGIPOLYGON *areas, int32_t count, const tagGBITMAP *tex, uint32_t fill,
                              uint32_t border, float borderWidth) {
    // The texture coordinates are divided by both sizes, so neither may be zero.
    if (tex == nullptr || tex->nWidth <= 0 || tex->nHeight <= 0) {
        return;
    }
    DrawAreas(AreaKind::kTextured, areas, count, tex, fill, border, borderWidth);
}

/* ---- Circles -------------------------------------------------------------------- */

int32_t GCircle_BuildFan(int32_t map, int32_t x, int32_t y, float radius, float *out) {
    const tagGMAPOBJATTR &m = g_CurMapObjAttr;
    // A map circle follows the scale of the current map object and the model scale, a screen
    // circle the model scale alone.
    const float r = map != 0 ? radius * m.fScaleX * m.fModelScale : radius * m.fModelScale;
    if (r < 0.0f) {
        return -1;
    }
    const float cx = static_cast<float>(x);
    const float cy = static_cast<float>(y);
    const int32_t lat8 = g_nLatRate8 != 0 ? g_nLatRate8 : 1;
    // On the map the x radius is stretched by 8 / g_nLatRate8 in whole numbers. With r = 100.7 and
    // a rate of 4 it is 100 * 8 / 4 = 200, while the other axis keeps 100.7. A rate of zero is
    // taken as 1 to avoid dividing by it.
    const float rx = map != 0 ? static_cast<float>(static_cast<int32_t>(r) * 8 / lat8) : r;
    // Places a point in the x/z plane for the map and in the x/y plane for the screen.
    auto put = [&](int32_t i, float a, float b) {
        out[3 * i] = a;
        out[3 * i + 1] = map != 0 ? 0.0f : b;
        out[3 * i + 2] = map != 0 ? b : 0.0f;
    };
    put(0, cx, cy);
    // Index 0 is the centre and the last index is left for the closing copy, so the rim starts at
    // 3.6 degrees, not at 0.
    for (int32_t i = 1; i < GCIRCLE_VERTICES - 1; ++i) {
        const double a = RimAngle(i);
        put(i, cx + rx * static_cast<float>(Gcosx(a)), cy + r * static_cast<float>(Gsinx(a)));
    }
    // The fan is closed with an exact copy of the first rim point. A computed one could differ by
    // rounding and leave a thin gap.
    std::memcpy(out + 3 * (GCIRCLE_VERTICES - 1), out + 3, 3 * sizeof(float));
    return 0;
}

int32_t GCircle_DrawCirle2D(const tagGGIATTR *attr, int32_t x, int32_t y, int32_t, float radius, uint32_t fill) {
    return DrawCircle(attr, 0, x, y, radius, fill);
}

int32_t GCircle_DrawCirle3D(const tagGGIATTR *attr, int32_t x, int32_t y, int32_t, float radius, uint32_t fill) {
    return DrawCircle(attr, 1, x, y, radius, fill);
}

int32_t GRender_DrawScopeCircle(const tagGGIATTR *attr, const tagGGICIRCLEOBJ *circles, int32_t count) {
    if (count <= 0) {
        return -1;
    }
    const bool map = attr->eDrawMode == GGI_DRAW_3D;
    GRender_CheckRending(map ? GRENDER_MODE_3D : GRENDER_MODE_2D);
    GLCM_Shader(GSHADER_COLOR);
    // Set once for the whole list; DrawCircle changes only colour, line width and the vertex
    // pointer.
    GLCM_RenderOption(GLCM_OPT_BLEND | GLCM_OPT_CULL_CCW);
    int32_t result = 0;
    for (int32_t i = 0; i < count; ++i) {
        const tagGGICIRCLEOBJ &c = circles[i];
        // A circle that fails does not stop the ones after it; the value returned is that of the
        // last circle.
        result = map ? GCircle_DrawCirle3D(attr, c.nX, c.nY, c.nSpare, c.fRadius, c.unFillColor)
                     : GCircle_DrawCirle2D(attr, c.nX, c.nY, c.nSpare, c.fRadius, c.unFillColor);
    }
    return result;
}

/* ---- Arrows --------------------------------------------------------------------- */

void GArrow_BuildHead(const tagGPOINT *head, float dirX, float dirY, int32_t size, float *triangle,
                      float *outline) {
    const tagGVEC2F dir = {dirX, dirY};
    // The lower bound of 1 avoids dividing by zero: a zero direction gives a tip and corners that
    // all fall on the head point.
    const float len = std::max(GVec_LenVec2f(dir), 1.0f);
    // The tip lies twice the size ahead of the head point: direction length 10 and size 20 give 40
    // units.
    const tagGVEC2F tip = {dirX * 2.0f * static_cast<float>(size) / len, dirY * 2.0f * static_cast<float>(size) / len};
    tagGVEC2F half;
    GVec_RotateVec2f_90(tip, &half);
    // Half the rotated tip vector, so each rear corner is one size (20 in the same example) to the
    // side. The latitude factor is applied to x after the turn, as it belongs to the map's x axis
    // and not to the arrow's.
    half = {half.x / 2.0f * g_fLatRateRp, half.y / 2.0f};
    tagGVEC2F base;
    GVec_RotateVec2f_90(dir, &base);
    // With size 20 and length 10 this is 15 / 10 / 2 = 0.75, which puts the outline's ends 7.5
    // units to each side before the latitude factor.
    const float inset = static_cast<float>(size - kArrowBaseInset) / len / 2.0f;
    base = {base.x * inset * g_fLatRateRp, base.y * inset};
    const float px = static_cast<float>(head->x);
    const float py = static_cast<float>(head->y);
    PutVertex(triangle, px + half.x, 0.0f, py + half.y, 0.0f, 0.0f);
    PutVertex(triangle + kFloats, px + tip.x, 0.0f, py + tip.y, 0.0f, 0.0f);
    PutVertex(triangle + 2 * kFloats, px - half.x, 0.0f, py - half.y, 0.0f, 0.0f);
    PutVertex(outline, px + base.x, 0.0f, py + base.y, 0.0f, 0.0f);
    // The outline runs from one base point over the three triangle corners to the other base
    // point. As an open strip it leaves the stretch between the base points free, where the shaft
    // meets the head.
    std::memcpy(outline + kFloats, triangle, 3 * kFloats * sizeof(float));
    PutVertex(outline + 4 * kFloats, px - base.x, 0.0f, py - base.y, 0.0f, 0.0f);
}

void GArrow_DrawArrowHead(const tagGPOINT *head, float dirX, float dirY, int32_t size, int32_t borderWidth,
                          uint32_t fill, uint32_t border) {
    float triangle[3 * kFloats];
    float outline[5 * kFloats];
    GArrow_BuildHead(head, dirX, dirY, size, triangle, outline);
    GLCM_Shader(GSHADER_COLOR);
    GLCM_Color(fill);
    GLCM_RenderOption(GLCM_OPT_BLEND | GLCM_OPT_CULL_CW);
    GLCM_BindBuffer(GLCM_ARRAY_BUFFER, 0);
    GLCM_VertexAttribPointer(GSHADER_ATTR_VERTEX, 3, GLCM_FLOAT, 0, kVertexBytes, triangle);
    GLCM_DrawArrays(GLCM_TRIANGLES, 0, 3);
    // GArrow_DrawArrow3D passes the outer minus the inner width here, so equal widths give a head
    // without an outline.
    if (borderWidth > 0) {
        GLCM_Color(border);
        // Width 1 gives a zero line width, which GL refuses: at least 1.
        GLCM_LineWidth(static_cast<float>(std::max(borderWidth - 1, 1)));
        // The vertex pointer still refers to the triangle and must be moved to the outline's own
        // five vertices.
        GLCM_VertexAttribPointer(GSHADER_ATTR_VERTEX, 3, GLCM_FLOAT, 0, kVertexBytes, outline);
        GLCM_DrawArrays(GLCM_LINE_STRIP, 0, 5);
    }
}

int32_t GArrow_DrawArrow3D(const tagGGIATTR *attr, int32_t angle, int32_t x, int32_t y, int32_t z, int32_t count,
                           const tagGGIARROWSHAFT *shafts) {
    // Too many shafts refuse the whole arrow instead of cutting it short, since s_astArrowLines
    // holds kArrowMaxShafts entries. That array is shared by all arrows and refilled by each call,
    // so two calls must not overlap.
    if (count < 1 || count > kArrowMaxShafts || attr->stLine.nWidth == 0 || shafts == nullptr) {
        return -1;
    }
    // Each shaft is a line of its own (index i), and the style names no
    // tile: a route arrow changes from frame to frame and is no line of the
    // map tile the view drew last, so the line-tile cache must neither hand
    // a shaft the strip of that tile's road i nor keep a shaft's strip under
    // the road's entry.
    for (int32_t i = 0; i < count; ++i) {
        s_astArrowLines[static_cast<size_t>(i)] = {shafts[i].pstPoints, shafts[i].nPointCount,
                                                   static_cast<uint32_t>(i)};
    }
    const auto packed = static_cast<uint32_t>(attr->stLine.nWidth);
    // The line width holds two signed 16-bit widths, inner in the low half and outer in the high
    // half: 0x000C0008 means inner 8 and outer 12.
    const int32_t inner = static_cast<int16_t>(packed & 0xFFFFu);
    const int32_t outer = static_cast<int16_t>(packed >> 16);
    // Worked on as a copy, because the caller's attributes are const and serve the following
    // arrows too.
    tagGGIATTR style = *attr;
    std::memset(style.aucTileKey, 0, sizeof(style.aucTileKey));
    style.unTileLineCount = 0;
    style.stLine.bBorder = 1;
    style.stLine.nWidth = outer;
    // The outer width is drawn first for all shafts and the inner width over it. With 12 and 8, 2
    // stay visible on each side; the other order would cover the inner line.
    GRender_DrawPolyLines(&style, s_astArrowLines.data(), count);
    style.stLine.bBorder = 0;
    style.stLine.nWidth = inner;
    GRender_DrawPolyLines(&style, s_astArrowLines.data(), count);
    // Asked for again after the polyline calls, because the head's vertices are map coordinates.
    GRender_CheckRending(GRENDER_MODE_3D);
    // Turns the arrow's angle into a direction: angle 0 gives t = -90 and the direction (-10, 0),
    // angle 90 gives t = -180 and (0, -10).
    const double t = static_cast<double>(-angle - 90);
    const float dirX = static_cast<float>(kArrowDirLength * Gsinx(t));
    const float dirY = static_cast<float>(kArrowDirLength * Gcosx(t));
    // The head is sized from the wider of the two widths, converted to map units and cut to a
    // whole number.
    const int32_t size = static_cast<int32_t>(GRender_Length2DTo3D(static_cast<float>(std::max(inner, outer))));
    const tagGPOINT head = {x, y, z};
    GArrow_DrawArrowHead(&head, dirX, dirY, size, outer - inner, GRender_PackColour(attr->stLine.stColor),
                         GRender_PackColour(attr->stLine.stBorderColor));
    return 0;
}

void GRender_DrawArrowObjects(const tagGGIATTR *attr, const tagGGIARROWOBJ *arrows, int32_t count) {
    GRender_CheckRending(GRENDER_MODE_3D);
    for (int32_t i = 0; i < count; ++i) {
        const tagGGIARROWOBJ &a = arrows[i];
        // The result is not used, so an arrow that is refused does not stop the rest.
        GArrow_DrawArrow3D(attr, a.nAngle, a.nHeadX, a.nHeadY, a.nHeadZ, a.nShaftCount, a.pstShafts);
    }
}

/* ---- Bitmaps -------------------------------------------------------------------- */

namespace {

int32_t DrawBitmaps(bool map, const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGFRECT *dst,
                    const tagGRECT *src, int32_t count) {
    auto *buffer = static_cast<float *>(GBufMgr_GetBuf(0));
    if (buffer == nullptr || bitmap->unTexture == 0) {
        return 0;
    }
    const tagGGIWORDS &words = attr->stWords;
    // Source rectangles are in picture pixels but are divided by the size GCalc_MinPowOf2 gives.
    // Where that is 128 for a picture 100 wide, the right edge lies at 100 / 128 = 0.78, not at 1.
    // The lower bound of 1 avoids dividing by zero.
    const float texW = static_cast<float>(std::max(GCalc_MinPowOf2(bitmap->nWidth), 1));
    const float texH = static_cast<float>(std::max(GCalc_MinPowOf2(bitmap->nHeight), 1));
    if (words.nTintMode == 1) {
        // With tinting on, an alpha-only bitmap goes through the mask shader and other formats
        // through the tint shader.
        GLCM_Shader(bitmap->ePixelFormat == kFormatAlpha ? GSHADER_ALPHA_MASK : GSHADER_TEXTURE_TINT);
        GLCM_Color(GRender_PackColour(words.stTintColor));
    } else {
        GLCM_Shader(GSHADER_TEXTURE);
    }
    GLCM_RenderOption(GLCM_OPT_BLEND | GLCM_OPT_TEXCOORD | GLCM_OPT_CULL_CW);
    GLCM_BindTexture(bitmap->unTexture);
    GLCM_BindBuffer(GLCM_ARRAY_BUFFER, 0);
    // The pointers can be set before the buffer is filled, as GL reads it only at the draw call.
    // Each batch starts again at the buffer's beginning, so they hold for the whole loop.
    GLCM_VertexAttribPointer(GSHADER_ATTR_VERTEX, 3, GLCM_FLOAT, 0, kVertexBytes, buffer);
    GLCM_VertexAttribPointer(GSHADER_ATTR_TEXCOORD, 2, GLCM_FLOAT, 0, kVertexBytes, buffer + 3);
    int32_t quads = 0;
    for (int32_t i = 0; i < count; ++i) {
        int32_t angle = 0;
        if (words.nAngleMode != 0 && words.pnAngles != nullptr) {
            // Mode 1 turns every picture by the first angle. Any other non-zero mode takes one
            // angle per picture, so the list needs count entries.
            angle = words.nAngleMode == 1 ? words.pnAngles[0] : words.pnAngles[i];
        }
        const float c = static_cast<float>(Gcosx(angle));
        // The sine is that of the negated angle: at 90 degrees c is 0 and s is -1, and rot takes
        // (1, 0) to (0, -1).
        const float s = static_cast<float>(Gsinx(-angle));
        auto rot = [c, s](float x, float y) { return tagGVEC2F{x * c - y * s, y * c + x * s}; };
        // No source, or an empty one (no width or no height, such as the
        // zero rectangle), stands for the whole picture: an empty one would
        // stretch a single texel over the quad.
        const bool whole = src == nullptr || src[i].right == src[i].left || src[i].bottom == src[i].top;
        const tagGRECT r = whole ? tagGRECT{0, 0, bitmap->nWidth, bitmap->nHeight} : src[i];
        const float sl = static_cast<float>(r.left) / texW, sr = static_cast<float>(r.right) / texW;
        const float st = static_cast<float>(r.top) / texH, sb = static_cast<float>(r.bottom) / texH;
        tagGVEC2F k[4];
        if (!map) {
            const tagGFRECT &d = dst[i];
            const float cx = (d.left + d.right) / 2.0f, cy = (d.top + d.bottom) / 2.0f;
            // Corners are turned about the rectangle's centre: left 10, top 20, right 50, bottom
            // 40 give centre (30, 30) and half sizes 20 and 10. Because of fabs, swapped edges do
            // not mirror the picture.
            const float w = std::fabs(d.right - d.left) / 2.0f, h = std::fabs(d.bottom - d.top) / 2.0f;
            const tagGVEC2F e[4] = {rot(-w, -h), rot(-w, h), rot(w, -h), rot(w, h)};
            for (int32_t j = 0; j < 4; ++j) {
                k[j] = {cx + e[j].x, cy + e[j].y};
            }
        } else {
            // On the map the size comes from the source rectangle, converted to map units and
            // scaled by fWorldScale. Of dst only left and top are used, as the picture's centre.
            const float w = GRender_Length2DTo3D(static_cast<float>(r.right - r.left)) * words.fWorldScale / 2.0f;
            const float h = GRender_Length2DTo3D(static_cast<float>(r.bottom - r.top)) * words.fWorldScale / 2.0f;
            tagGVEC2F e1 = rot(w, h);
            tagGVEC2F e2 = rot(-w, h);
            // The latitude factor follows the rotation; applied before it, a turned picture would
            // be stretched along its own side instead of the map's x axis.
            e1.x *= g_fLatRateRp;
            e2.x *= g_fLatRateRp;
            const float ax = dst[i].left, ay = dst[i].top;
            // Opposite corners differ only in sign, so two rotated vectors give all four. Corner j
            // must keep matching entry j of the texture coordinates below.
            k[0] = {ax + e1.x, ay + e1.y};
            k[1] = {ax - e2.x, ay - e2.y};
            k[2] = {ax + e2.x, ay + e2.y};
            k[3] = {ax - e1.x, ay - e1.y};
        }
        const float tex[4][2] = {{sl, st}, {sl, sb}, {sr, st}, {sr, sb}};
        // Two triangles, 0-1-2 and 2-1-3, share the edge 1-2 and turn the same way, so culling
        // treats both halves of the quad alike.
        static constexpr int32_t kOrder[6] = {0, 1, 2, 2, 1, 3};
        float *v = buffer + static_cast<ptrdiff_t>(quads) * 6 * kFloats;
        for (int32_t j = 0; j < 6; ++j) {
            const int32_t q = kOrder[j];
            if (map) {
                PutVertex(v + j * kFloats, k[q].x, 0.0f, k[q].y, tex[q][0], tex[q][1]);
            } else {
                PutVertex(v + j * kFloats, k[q].x, k[q].y, 0.0f, tex[q][0], tex[q][1]);
            }
        }
        // The buffer takes GBITMAP_BATCH_QUADS quads of 6 vertices; a full batch is drawn at once
        // and the next quad overwrites the start.
        if (++quads == GBITMAP_BATCH_QUADS) {
            GLCM_DrawArrays(GLCM_TRIANGLES, 0, quads * 6);
            quads = 0;
        }
    }
    if (quads > 0) {
        GLCM_DrawArrays(GLCM_TRIANGLES, 0, quads * 6);
    }
    return 1;
}

}  // namespace

int32_t GRender_DrawBitmap2D(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGFRECT *dst,
                             const tagGRECT *src, int32_t count) {
    return DrawBitmaps(false, attr, bitmap, dst, src, count);
}

int32_t GRender_DrawBitmap3D(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGFRECT *dst,
                             const tagGRECT *src, int32_t count) {
    return DrawBitmaps(true, attr, bitmap, dst, src, count);
}

// Selects the rendering mode before drawing, which GRender_DrawBitmap2D and GRender_DrawBitmap3D
// leave to their caller.
void GRender_DrawBitmap(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGFRECT *dst, const tagGRECT *src,
                        int32_t count) {
    if (attr->eDrawMode == GGI_DRAW_3D) {
        GRender_CheckRending(GRENDER_MODE_3D);
        GRender_DrawBitmap3D(attr, bitmap, dst, src, count);
    } else {
        GRender_CheckRending(GRENDER_MODE_2D);
        GRender_DrawBitmap2D(attr, bitmap, dst, src, count);
    }
}
