/*
 * Road drawer (MAPROAD_*): the line layer of a frame. From the line tiles and
 * one-way arrows the per-view data prepared (mapdata.h) and the frame's
 * collect record (per tile its drawing layers, per layer the lists of lines of
 * one class in draw order) it draws the rivers, then per layer a border pass
 * and a fill pass of every class, one batched polyline call per class list;
 * flagged lines (tunnels, construction, class-and-kind roads, avoided roads,
 * the road under the map centre) are drawn alone, railways and boundary lines
 * in their own styles, and the one-way arrows as pictures rotated once per
 * angle. What a class byte means to the drawer is in roadcodes.h; colours and
 * widths come from the palette (palette entry class + 5).
 *
 * Called by the painter (mapview.h) under the business layer's map lock.
 * Temporary memory comes from sequential pool 0, rewound at the end of each
 * call.
 */
#include "Engine/map/view/maproad.h"

#include <cstring>

#include "Engine/data/roadcodes.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/map/module/map2d.h"
#include "Engine/map/module/map2d_arrow.h"
#include "Engine/map/module/mapinfo.h"
#include "Engine/map/scene/transform.h"
#include "Engine/map/view/mappalette.h"
#include "Engine/map/view/mapparam.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/mappub_util.h"
#include "Engine/map/view/mapview.h"

const tagGMAPROADBOUNDARY g_astRoadBoundary[GMAPROAD_BOUNDARY_LINES] = {
    {2, {{113876124, 22388992, 0}, {113849723, 22194289, 0}, {0, 0, 0}}},
    {3, {{113955325, 22413330, 0}, {114034527, 22437668, 0}, {114298533, 22437668, 0}}},
    {2, {{114351334, 22388992, 0}, {114377735, 22194289, 0}, {0, 0, 0}}},
    {3, {{113955325, 22169951, 0}, {114008127, 22145613, 0}, {114324934, 22145613, 0}}},
};

using namespace navi::mapview;

namespace {

namespace rc = navi::roadcodes;

// Line item flags the drawer knows (map2d.h).
constexpr uint8_t kFlagsKnown = GMAP_LINE_AVOIDED | GMAP_LINE_FORM2 | GMAP_LINE_FORM1 | GMAP_LINE_SELECTED |
                                GMAP_LINE_CLASSKIND;
// Flags that take a line out of its class batch.
constexpr uint8_t kFlagsAlone = GMAP_LINE_AVOIDED | GMAP_LINE_FORM2 | GMAP_LINE_FORM1 | GMAP_LINE_CLASSKIND;

// Colour slots and width bytes of a palette entry.
constexpr int32_t kFill = 0;
constexpr int32_t kBorder = 1;

// Scale levels: 0x02 lines are dashed from level 11.
constexpr int32_t kDashFromLevel = 11;

// The highlight of the road under the map centre.
constexpr int32_t kMatchRoadMode = 3;
constexpr float kHighlightScale = 1000.0f;

// Picture texture flag: repeat wrap mode (line textures).
constexpr uint32_t kTexRepeat = 1;
// Level bytes of a tile that override the scale level.
constexpr int32_t kLevelByteMin = 1;
constexpr int32_t kLevelByteMax = 15;

int32_t level() { return g_pstViewData->lScaleLevel; }
// Points of the frame are floats (bit patterns in x and y) under OpenGL and anti-aliasing.
bool floatPoints() { return OpenGL() || Antialias(); }

// Pitch of a map object tilted away from straight down (90).
constexpr float kTiltedAtMost = 89.0f;

// The style of a plain line in this frame: on a tilted map the software
// backend draws it as a band that narrows towards the horizon (the GL
// backend draws on the tilted map plane itself). A state not read from a
// map object (pitch 0) counts as flat.
int32_t plainStyle()
{
    const float pitch = g_pstViewData != nullptr ? ViewFrame().stObjInfo.fPitchAngle : 0.0f;
    const bool tilted = pitch > 0.0f && pitch <= kTiltedAtMost;
    return tilted && !OpenGL() ? GGI_LINE_PITCHED : GGI_LINE_PLAIN;
}

int32_t widthOf(int32_t entry, int32_t byteIndex) { return MAPPALETTE_GetLineWidth(entry, byteIndex); }

void handOver() { GGI_SetMapObjectAttr(&g_stCurMapObjattr); }
// The attribute record's second flag (per-tile caches) while a line is drawn alone.
void tileCaches(bool on)
{
    g_stCurMapObjattr.bTile = on ? 1 : 0;
    handOver();
}

// The line collection of tile i, or null.
const tagGCOLLECTION *tileCollection(int32_t i) { return TileCollection(CollectOf().pstLines, i); }

// A tile's collection and a batch of room for all its lines (from pool 0,
// rewound by the caller); false when there is nothing to draw.
bool tileBatch(const tagGLINEITEM *items, int32_t count, int32_t tileIndex, const tagGCOLLECTION **col,
               tagGGIPOLYLINE **batch)
{
    if (g_pstViewData == nullptr || items == nullptr || count <= 0) {
        return false;
    }
    *col = tileCollection(tileIndex);
    if (*col == nullptr || (*col)->pstPri == nullptr) {
        return false;
    }
    *batch = static_cast<tagGGIPOLYLINE *>(Map_SeqMEM_Malloc(static_cast<int32_t>(sizeof(tagGGIPOLYLINE)) * count, 0));
    return *batch != nullptr;
}

// The tiles the current tile loop walks (the frame's line list outside a loop).
const tagGLINEOBJ *s_pstTiles = nullptr;
int32_t s_lTileCount = 0;

const tagGLINEOBJ *tileAt(int32_t i)
{
    const tagGLINEOBJ *tiles = s_pstTiles;
    int32_t count = s_lTileCount;
    if (tiles == nullptr) {
        tiles = static_cast<const tagGLINEOBJ *>(ViewFrame().pLines);
        count = ViewFrame().lLineCount;
    }
    return tiles != nullptr && i >= 0 && i < count ? &tiles[i] : nullptr;
}

// The style block's common part: target, 3D flag and the tile's key: its
// 16-byte description (mesh key, the 16-bit value, the item count) and its
// reference point; the tile's line count is its 16-bit value.
tagGGIATTR baseAttr(const tagGLINEOBJ *tile)
{
    tagGGIATTR attr;
    std::memset(&attr, 0, sizeof(attr));
    attr.pstTarget = g_pstViewData->pstFrameBuffer;
    attr.eDrawMode = GGI_DRAW_3D;
    if (tile != nullptr) {
        uint8_t *k = attr.aucTileKey;
        const tagGVAEOBJECTID &m = tile->stMeshKey;
        k[0] = m.u8LayerID;
        k[1] = m.u8Rev;
        std::memcpy(k + 2, &m.u16AdareaID, 2);
        std::memcpy(k + 4, &m.unMeshID, 4);
        std::memcpy(k + 8, &m.unObjectID, 4);
        std::memcpy(k + 12, &tile->u16ObjTotal, 2);
        std::memcpy(k + 14, &tile->u16ItemCount, 2);
        std::memcpy(k + 16, &tile->stRefPoint.x, 4);
        std::memcpy(k + 20, &tile->stRefPoint.y, 4);
        attr.unTileLineCount = tile->u16ObjTotal;
    }
    return attr;
}

tagGGIPOLYLINE polylineOf(const tagGLINEITEM &item)
{
    return tagGGIPOLYLINE{item.pstPoints, item.nPointCount, static_cast<uint32_t>(item.nLineIndex)};
}
bool drawable(const tagGLINEITEM &item) { return item.pstPoints != nullptr && item.nPointCount > 0; }

void drawOne(const tagGGIATTR &attr, const tagGGIPOLYLINE &line) { GGI_DrawPolylines(&attr, &line, 1); }

// One tile's drawing state.
struct Road {
    void *mapObj;
    const tagGLINEITEM *items;
    int32_t count;
    tagGGIATTR attr;
    tagGGIPOLYLINE *batch;
    tagGBITMAP *solid;
    tagGBITMAP *dash;
    int32_t level;
    bool aaDash;
    bool gl;
    bool aa;
    bool extra;
    int32_t highlight;   // -1 until a line under the map centre asks
    int32_t plain;       // style of a plain line (plainStyle)
};

bool highlightApplies(void *mapObj);

// A 0x02 line alone: dashed from level 11 (entry 46's lengths), plain below.
void drawDashed(Road &r, const tagGGIPOLYLINE &line)
{
    tagGGILINEATTR &l = r.attr.stLine;
    if (r.level < kDashFromLevel) {
        drawOne(r.attr, line);
        return;
    }
    int32_t pattern[2];
    DashOf(GMAPROAD_ENTRY_DASH, 20, 10, pattern);
    const int32_t width = l.nWidth;
    l.pnDash = pattern;
    l.nDashCount = 2;
    l.pstTexture = r.dash;
    if (r.aaDash) {
        l.eLineStyle = GGI_LINE_DASH;
    } else {
        l.eLineStyle = kStyleAliasedDash;
        l.nWidth = AliasedDashWidth(width, r.level);
    }
    drawOne(r.attr, line);
    l.eLineStyle = r.plain;
    l.pstTexture = r.solid;
    l.pnDash = nullptr;
    l.nDashCount = 0;
    l.nWidth = width;
}

// A 0x10 line alone in its class's own entry (48-51); a class without one
// keeps its class entry.
void drawClassKind(Road &r, const tagGGIPOLYLINE &line, int8_t lineClass, bool border)
{
    tagGGILINEATTR &l = r.attr.stLine;
    const int32_t entry = rc::viewClassKindEntry(lineClass);
    const tagGRGBA colour = l.stColor;
    const tagGRGBA borderColour = l.stBorderColor;
    const int32_t width = l.nWidth;
    tileCaches(false);
    if (entry >= 0) {
        if (border) {
            l.stBorderColor = Opaque(PaletteColour(entry, kBorder));
            l.nWidth = widthOf(entry, kBorder);
        } else {
            l.stColor = PaletteColour(entry, kFill);
            l.nWidth = widthOf(entry, kFill);
        }
    }
    drawOne(r.attr, line);
    l.stColor = colour;
    l.stBorderColor = borderColour;
    l.nWidth = width;
    tileCaches(true);
}

// A 0x04 line alone: dashed in entry 47's colour, width and lengths.
void drawSecondDash(Road &r, const tagGGIPOLYLINE &line)
{
    tagGGILINEATTR &l = r.attr.stLine;
    const tagGRGBA colour = l.stColor;
    const int32_t width = l.nWidth;
    int32_t pattern[2];
    DashOf(GMAPROAD_ENTRY_SECOND_DASH, 10, 5, pattern);
    tileCaches(false);
    l.pnDash = pattern;
    l.nDashCount = 2;
    l.stColor = PaletteColour(GMAPROAD_ENTRY_SECOND_DASH, kFill);
    l.nWidth = widthOf(GMAPROAD_ENTRY_SECOND_DASH, kFill);
    l.eLineStyle = r.aaDash ? GGI_LINE_DASH : kStyleAliasedDash;
    l.pstTexture = r.dash;
    drawOne(r.attr, line);
    l.eLineStyle = r.plain;
    l.pstTexture = r.solid;
    l.pnDash = nullptr;
    l.nDashCount = 0;
    l.stColor = colour;
    l.nWidth = width;
    tileCaches(true);
}

// A line drawn alone in another fill colour (avoided roads, the highlight).
void drawInColour(Road &r, const tagGGIPOLYLINE &line, tagGRGBA colour)
{
    tagGGILINEATTR &l = r.attr.stLine;
    const tagGRGBA kept = l.stColor;
    l.stColor = colour;
    drawOne(r.attr, line);
    l.stColor = kept;
}

// A 0x08 line: the road under the map centre.
void drawSelected(Road &r, const tagGGIPOLYLINE &line, uint8_t flags)
{
    if (r.highlight < 0) {
        r.highlight = highlightApplies(r.mapObj) ? 1 : 0;
    }
    if (r.highlight == 1) {
        tileCaches(false);
        drawOne(r.attr, line);
        tagGRGBA c = PaletteColour(GMAPROAD_ENTRY_HIGHLIGHT, kFill);
        if (Param(G_MAP_ROAD_OPAQUE) != 0) {
            c = Opaque(c);
        }
        drawInColour(r, line, c);
        tileCaches(true);
        return;
    }
    // Drawn normally unless another flag drew it already (an avoided road
    // keeps its own colour).
    if ((flags & kFlagsAlone) == 0) {
        drawOne(r.attr, line);
    }
}

void drawBatch(const tagGGIATTR &attr, const tagGGIPOLYLINE *batch, int32_t n)
{
    if (n > 0) {
        GGI_DrawPolylines(&attr, batch, n);
    }
}

// The lines of a class list (at most the tile's item count) into the batch;
// the flagged ones go to alone(item, flags).
template <typename Alone>
int32_t collectList(Road &r, const tagGCOLLECTSEC &list, bool batchSelected, Alone alone)
{
    int32_t n = 0;
    const int32_t lines = list.nCount < r.count ? list.nCount : r.count;
    for (int32_t k = 0; k < lines; ++k) {
        const int32_t index = list.pusIndex[k];
        if (index >= r.count || !drawable(r.items[index])) {
            continue;
        }
        const tagGLINEITEM &item = r.items[index];
        const uint8_t flags = item.u8Flags & kFlagsKnown;
        const uint8_t lone = batchSelected ? (flags & kFlagsAlone) : flags;
        if (lone == 0) {
            r.batch[n++] = polylineOf(item);
        } else {
            alone(polylineOf(item), flags);
        }
    }
    return n;
}

// The class of a list: that of its first line; false for an empty list.
bool listClass(const Road &r, const tagGCOLLECTSEC &list, int8_t *lineClass, int8_t *styleByte)
{
    if (list.nCount <= 0 || list.pusIndex == nullptr || list.pusIndex[0] >= r.count) {
        return false;
    }
    const tagGLINEITEM &first = r.items[list.pusIndex[0]];
    *lineClass = static_cast<int8_t>(first.u8Class);
    *styleByte = static_cast<int8_t>(first.u8Level);
    return true;
}

void borderPass(Road &r, const tagGCOLLECTPRI &layer)
{
    tagGGILINEATTR &l = r.attr.stLine;
    for (int32_t s = 0; s < layer.nSecCount; ++s) {
        const tagGCOLLECTSEC &list = layer.pstSec[s];
        int8_t c = 0;
        int8_t style = 0;
        if (!listClass(r, list, &c, &style) || rc::viewFillOnly(c)) {
            continue;
        }
        const int32_t entry = rc::viewPaletteEntry(c);
        l.stBorderColor = Opaque(PaletteColour(entry, kBorder));
        l.stColor = PaletteColour(entry, kFill);
        l.nWidth = widthOf(entry, kBorder);
        l.eLineStyle = r.plain;
        l.bBorder = 1;
        l.bDivided = rc::viewDivided(c, style) ? 1 : 0;
        l.pstTexture = r.solid;
        l.pnDash = nullptr;
        l.nDashCount = 0;
        const int32_t n = collectList(r, list, true, [&](const tagGGIPOLYLINE &line, uint8_t flags) {
            if ((flags & GMAP_LINE_FORM2) != 0) {
                drawDashed(r, line);
            } else if ((flags & GMAP_LINE_CLASSKIND) != 0) {
                drawClassKind(r, line, c, true);
            }
        });
        if (rc::viewRiver(static_cast<uint8_t>(c)) || (rc::viewExtraClass(c) && !r.extra)) {
            continue;
        }
        if (c == rc::kClassRailway && !r.aa && !r.gl) {
            l.eLineStyle = r.aaDash ? GGI_LINE_RAILWAY : GGI_LINE_RAILWAY2;
            drawBatch(r.attr, r.batch, n);
            l.eLineStyle = r.plain;
        } else {
            drawBatch(r.attr, r.batch, n);
        }
    }
    l.bDivided = 0;
}

int32_t special(void *mapObj, tagGGIATTR *attr, const tagGGIPOLYLINE *lines, int32_t count);

void fillPass(Road &r, const tagGCOLLECTPRI &layer)
{
    tagGGILINEATTR &l = r.attr.stLine;
    for (int32_t s = 0; s < layer.nSecCount; ++s) {
        const tagGCOLLECTSEC &list = layer.pstSec[s];
        int8_t c = 0;
        int8_t style = 0;
        if (!listClass(r, list, &c, &style)) {
            continue;
        }
        const int32_t entry = rc::viewPaletteEntry(c);
        l.stColor = PaletteColour(entry, kFill);
        l.nWidth = widthOf(entry, kFill);
        l.eLineStyle = r.plain;
        l.bBorder = 0;
        l.bDivided = 0;
        l.pstTexture = r.solid;
        l.pnDash = nullptr;
        l.nDashCount = 0;
        const int32_t n = collectList(r, list, false, [&](const tagGGIPOLYLINE &line, uint8_t flags) {
            if ((flags & GMAP_LINE_FORM2) != 0) {
                drawDashed(r, line);
            }
            if ((flags & GMAP_LINE_FORM1) != 0) {
                drawSecondDash(r, line);
            }
            if ((flags & GMAP_LINE_CLASSKIND) != 0 && (flags & GMAP_LINE_FORM2) == 0) {
                drawClassKind(r, line, c, false);
            }
            if ((flags & GMAP_LINE_AVOIDED) != 0) {
                tileCaches(false);
                drawInColour(r, line, PaletteColour(GMAPROAD_ENTRY_AVOIDED, kFill));
                tileCaches(true);
            }
            if ((flags & GMAP_LINE_SELECTED) != 0) {
                drawSelected(r, line, flags);
            }
        });
        if (rc::viewRiver(static_cast<uint8_t>(c))) {
            continue;
        }
        if (c == rc::kClassBoundary) {
            special(r.mapObj, &r.attr, r.batch, n);
        } else if (c == rc::kClassRailway) {
            int32_t pattern[2];
            DashOf(entry, 20, 20, pattern);
            l.pnDash = pattern;
            l.nDashCount = 2;
            l.eLineStyle = r.aaDash ? GGI_LINE_RAILWAY : GGI_LINE_RAILWAY2;
            l.pstTexture = r.dash;
            drawBatch(r.attr, r.batch, n);
            l.eLineStyle = r.plain;
            l.pstTexture = r.solid;
            l.pnDash = nullptr;
            l.nDashCount = 0;
        } else if (!rc::viewExtraClass(c) || r.extra) {
            drawBatch(r.attr, r.batch, n);
        }
    }
}

// The fixed boundary lines at level 1: through the scene's coordinates under
// OpenGL, else clipped and projected by the scene; each piece of a clipped
// line is a polyline of its own (joining the pieces would draw a stroke
// across the part of the line outside the view).
void boundaryTable(void *mapObj, const tagGGIATTR &attr)
{
    const bool gl = OpenGL();
    const bool floats = floatPoints();
    for (const tagGMAPROADBOUNDARY &b : g_astRoadBoundary) {
        if (gl) {
            auto *pts = static_cast<tagGPOINT *>(Map_SeqMEM_Malloc(sizeof(tagGPOINT) * b.lCount, 0));
            if (pts == nullptr) {
                return;
            }
            for (int32_t k = 0; k < b.lCount; ++k) {
                int32_t x = b.astPoints[k].x;
                int32_t y = b.astPoints[k].y;
                float sx = 0.0f;
                float sy = 0.0f;
                MEK_GRA_ConvertCoord(mapObj, 2, &x, &y, &sx, &sy);
                pts[k] = {BitsOf(sx), BitsOf(sy), 0};
            }
            const tagGGIPOLYLINE line = {pts, b.lCount, 0};
            drawOne(attr, line);
            continue;
        }
        tagGPOINT in[GMAPROAD_BOUNDARY_POINTS];
        std::memcpy(in, b.astPoints, sizeof(in));
        int32_t pieces[GSCENE_GDI_LINE_PIECES] = {};
        tagGPOINT *out = nullptr;
        const int32_t n = MEK_GRA_LinetoLine(mapObj, in, b.lCount, &out, pieces);
        if (n <= 0 || n > GSCENE_GDI_LINE_PIECES || out == nullptr) {
            continue;
        }
        int32_t total = 0;
        for (int32_t p = 0; p < n; ++p) {
            total += pieces[p] > 0 ? pieces[p] : 0;
        }
        auto *pts = static_cast<tagGPOINT *>(Map_SeqMEM_Malloc(static_cast<int32_t>(sizeof(tagGPOINT)) * total, 0));
        auto *polys = static_cast<tagGGIPOLYLINE *>(Map_SeqMEM_Malloc(sizeof(tagGGIPOLYLINE) * n, 0));
        if (pts == nullptr || polys == nullptr || total <= 0) {
            continue;
        }
        for (int32_t k = 0; k < total; ++k) {
            pts[k] = out[k];
            if (!floats) {
                pts[k] = {static_cast<int32_t>(FloatOf(out[k].x)), static_cast<int32_t>(FloatOf(out[k].y)), 0};
            }
        }
        int32_t drawn = 0;
        int32_t at = 0;
        for (int32_t p = 0; p < n; ++p) {
            if (pieces[p] > 0) {
                polys[drawn++] = {pts + at, pieces[p], 0};
                at += pieces[p];
            }
        }
        drawBatch(attr, polys, drawn);
    }
}

// The polylines moved down by 2, in pool memory (the frame's points stay).
void shiftedDown(const tagGGIATTR &attr, const tagGGIPOLYLINE *lines, int32_t count)
{
    const bool floats = floatPoints();
    auto *polys = static_cast<tagGGIPOLYLINE *>(Map_SeqMEM_Malloc(sizeof(tagGGIPOLYLINE) * count, 0));
    if (polys == nullptr) {
        return;
    }
    int32_t drawn = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t n = lines[i].nPointCount;
        if (lines[i].pstPoints == nullptr || n <= 0) {
            continue;
        }
        auto *pts = static_cast<tagGPOINT *>(Map_SeqMEM_Malloc(static_cast<int32_t>(sizeof(tagGPOINT)) * n, 0));
        if (pts == nullptr) {
            break;
        }
        for (int32_t k = 0; k < n; ++k) {
            pts[k] = lines[i].pstPoints[k];
            pts[k].y = floats ? BitsOf(FloatOf(pts[k].y) + 2.0f) : pts[k].y + 2;
        }
        polys[drawn++] = {pts, n, lines[i].unFlags};
    }
    drawBatch(attr, polys, drawn);
}

// Class-26 lines (boundary lines); temporary memory stays in pool 0 for the caller to rewind.
int32_t special(void *mapObj, tagGGIATTR *attr, const tagGGIPOLYLINE *lines, int32_t count)
{
    const int32_t lvl = level();
    tagGMAPOBJATTR &a = g_stCurMapObjattr;
    if (lvl == 1) {
        a.nMode = 0;
    }
    a.bTile = 0;
    handOver();
    tagGBITMAP *solid = Picture(GMAPROAD_TEX_SOLID, kTexRepeat);
    tagGGILINEATTR &l = attr->stLine;
    if (solid != nullptr) {
        if (lvl > 1 && lines != nullptr && count > 0) {
            int32_t lengths[2];
            DashOf(rc::viewPaletteEntry(rc::kClassBoundary), 10, 5, lengths);
            int32_t pattern[4] = {lengths[0], lengths[1], lengths[0] / 2, lengths[1]};
            l.pnDash = pattern;
            l.nDashCount = 4;
            l.eLineStyle = MAPPUB_IsUseAntialiasDash() != 0 ? GGI_LINE_DASH : kStyleAliasedDash;
            l.pstTexture = Picture(GMAPROAD_TEX_BOUNDARY, kTexRepeat);
            drawBatch(*attr, lines, count);
        } else if (lvl == 1) {
            l.eLineStyle = GGI_LINE_PLAIN;
            l.pstTexture = solid;
            boundaryTable(mapObj, *attr);
        } else if (lvl == 0 && lines != nullptr && count > 0) {
            shiftedDown(*attr, lines, count);
        }
        l.pnDash = nullptr;
        l.nDashCount = 0;
        l.eLineStyle = GGI_LINE_PLAIN;
        l.pstTexture = solid;
    }
    // Both flags back on also when nothing was drawn: the tiles after this
    // one are drawn relative to their origin again.
    a.nMode = 1;
    a.bTile = 1;
    handOver();
    return 0;
}

// The per-tile loop of the river and road layers.
template <typename Draw>
int32_t tileLoop(void *tiles, int32_t count, Draw draw)
{
    if (g_pstViewData == nullptr || tiles == nullptr || count <= 0) {
        return 0;
    }
    const tagGCOLLECTTILES *lines = CollectOf().pstLines;
    if (lines == nullptr || lines->nTileCount <= 0) {
        return 0;
    }
    const auto *t = static_cast<const tagGLINEOBJ *>(tiles);
    tagGMAPOBJATTR &a = g_stCurMapObjattr;
    const int32_t keptLevel = g_pstViewData->lScaleLevel;
    const int32_t keptAttrLevel = a.nScaleLevel;
    const float keptValue = a.fLevelLengthFactor;
    const int32_t levelByte = t[0].stMeshKey.u8Rev;
    if (levelByte >= kLevelByteMin && levelByte <= kLevelByteMax) {
        g_pstViewData->lScaleLevel = levelByte - 1;
        a.nScaleLevel = levelByte - 1;
        a.fLevelLengthFactor = MAPCTRL_GetLevelLength(levelByte - 1);
    }
    a.nMode = 1;
    a.bTile = 1;
    s_pstTiles = t;
    s_lTileCount = count;
    for (int32_t i = 0; i < count; ++i) {
        a.nTileOriginX = t[i].stRefPoint.x;
        a.nTileOriginY = t[i].stRefPoint.y;
        handOver();
        draw(t[i], i);
    }
    s_pstTiles = nullptr;
    s_lTileCount = 0;
    g_pstViewData->lScaleLevel = keptLevel;
    a.nScaleLevel = keptAttrLevel;
    a.fLevelLengthFactor = keptValue;
    a.nMode = 0;
    handOver();
    return 0;
}

bool highlightApplies(void *mapObj)
{
    const int32_t type = g_pstViewData->eCurViewType;
    const bool viewType = type == GMAPVIEW_TYPE_MAIN || type == GMAPVIEW_TYPE_MAIN2 || type == GMAPVIEW_TYPE_POI ||
                          type == GMAPVIEW_TYPE_SP;
    return viewType && Param(G_MAP_MATCHROAD_MODE) == kMatchRoadMode &&
           ViewFrame().stObjInfo.fScaleValue < kHighlightScale && MAPPARAM_GetMapViewMoveStatus(mapObj) == 1;
}

}  // namespace

int32_t MAPROAD_Create(void) { return 1; }
void MAPROAD_Destroy(void) {}

int32_t MAPROAD_DrawRiverTile(void *tiles, int32_t count)
{
    return tileLoop(tiles, count, [](const tagGLINEOBJ &tile, int32_t i) {
        MAPROAD_DrawRiver(tile.pstItems, tile.u16ItemCount, i);
    });
}

int32_t MAPROAD_DrawRoadTile(void *mapObj, void *tiles, int32_t count)
{
    return tileLoop(tiles, count, [mapObj](const tagGLINEOBJ &tile, int32_t i) {
        MAPROAD_DrawRoad(mapObj, tile.pstItems, tile.u16ItemCount, i);
    });
}

int32_t MAPROAD_DrawRiver(void *items, int32_t count, int32_t tileIndex)
{
    const auto *it = static_cast<const tagGLINEITEM *>(items);
    const tagGCOLLECTION *col = nullptr;
    tagGGIPOLYLINE *batch = nullptr;
    if (!tileBatch(it, count, tileIndex, &col, &batch)) {
        return 0;
    }
    const int32_t entry = rc::viewPaletteEntry(rc::kClassRiver);
    Road r = {nullptr, it, count, baseAttr(nullptr), batch, nullptr, nullptr, level(), false, false, false, false,
              0, plainStyle()};
    tagGGILINEATTR &l = r.attr.stLine;
    l.eLineStyle = r.plain;
    l.bBorder = 0;
    l.pstTexture = Picture(GMAPROAD_TEX_SOLID, kTexRepeat);
    l.stColor = Opaque(PaletteColour(entry, kFill));
    l.nWidth = widthOf(entry, kFill);
    for (int32_t p = 0; p < col->nPriCount; ++p) {
        const tagGCOLLECTPRI &layer = col->pstPri[p];
        for (int32_t s = 0; layer.pstSec != nullptr && s < layer.nSecCount; ++s) {
            int8_t c = 0;
            int8_t style = 0;
            if (!listClass(r, layer.pstSec[s], &c, &style) || !rc::viewRiver(static_cast<uint8_t>(c))) {
                continue;
            }
            int32_t n = 0;
            const tagGCOLLECTSEC &list = layer.pstSec[s];
            const int32_t lines = list.nCount < count ? list.nCount : count;
            for (int32_t k = 0; k < lines; ++k) {
                const int32_t index = list.pusIndex[k];
                if (index < count && drawable(it[index])) {
                    batch[n++] = polylineOf(it[index]);
                }
            }
            drawBatch(r.attr, batch, n);
        }
    }
    Map_SeqMEM_Rewind(0);
    return 0;
}

int32_t MAPROAD_DrawRoad(void *mapObj, void *items, int32_t count, int32_t tileIndex)
{
    const auto *it = static_cast<const tagGLINEITEM *>(items);
    const tagGCOLLECTION *col = nullptr;
    tagGGIPOLYLINE *batch = nullptr;
    if (!tileBatch(it, count, tileIndex, &col, &batch)) {
        return 0;
    }
    tagGBITMAP *solid = Picture(GMAPROAD_TEX_SOLID, kTexRepeat);
    Road r = {mapObj,
              it,
              count,
              baseAttr(tileAt(tileIndex)),
              batch,
              solid,
              Picture(GMAPROAD_TEX_DASH, kTexRepeat),
              level(),
              MAPPUB_IsUseAntialiasDash() != 0,
              OpenGL(),
              Antialias(),
              Param(G_MAP_EXTRA_CLASSES) == 1,
              -1,
              plainStyle()};
    r.attr.stLine.pstTexture = solid;
    for (int32_t p = 0; p < col->nPriCount; ++p) {
        const tagGCOLLECTPRI &layer = col->pstPri[p];
        if (layer.pstSec == nullptr) {
            continue;
        }
        borderPass(r, layer);
        fillPass(r, layer);
    }
    Map_SeqMEM_Rewind(0);
    return 0;
}

int32_t MAPROAD_DrawSpecial(void *mapObj, tagGGIATTR *attr, tagGGIPOLYLINE *lines, int32_t count)
{
    if (g_pstViewData == nullptr || attr == nullptr) {
        return 0;
    }
    special(mapObj, attr, lines, count);
    Map_SeqMEM_Rewind(0);
    return 0;
}

int32_t MAPROAD_DrawArrow(void *mapObj, void *arrows, int32_t count)
{
    const auto *a = static_cast<const tagGARROWOBJ *>(arrows);
    if (g_pstViewData == nullptr || a == nullptr || count <= 0) {
        return 0;
    }
    const tagGMAPVIEWFRAME &f = ViewFrame();
    const bool gl = OpenGL();
    if (!gl) {
        const bool twoModes = MAPPUB_Is2Mode() != 0;
        if ((!twoModes && f.eFrameViewMode == GMAP_VIEWMODE_3D) || (twoModes && f.eEffViewMode == GMAP_VIEWMODE_3D)) {
            return 0;
        }
    }
    tagGBITMAP *pic =
        Picture(f.eFrameViewMode == GMAP_VIEWMODE_NORTHUP ? GMAPROAD_ARROW_NORTHUP : GMAPROAD_ARROW_OTHER, 0);
    if (pic == nullptr) {
        return 0;
    }
    auto *rects = static_cast<tagGFRECT *>(Map_SeqMEM_Malloc(static_cast<int32_t>(sizeof(tagGFRECT)) * count, 0));
    auto *angles = static_cast<int32_t *>(Map_SeqMEM_Malloc(static_cast<int32_t>(sizeof(int32_t)) * count, 0));
    auto *anchors = gl ? nullptr
                       : static_cast<tagGPOINT *>(Map_SeqMEM_Malloc(static_cast<int32_t>(sizeof(tagGPOINT)) * count, 0));
    if (rects == nullptr || angles == nullptr || (!gl && anchors == nullptr)) {
        Map_SeqMEM_Rewind(0);
        return 0;
    }
    tagGGIATTR attr;
    std::memset(&attr, 0, sizeof(attr));
    attr.pstTarget = g_pstViewData->pstFrameBuffer;
    if (gl) {
        for (int32_t i = 0; i < count; ++i) {
            const float x = static_cast<float>(a[i].nX);
            const float y = static_cast<float>(a[i].nY);
            rects[i] = {x, y, x, y};
            angles[i] = a[i].u16Angle;
        }
        DrawTurnedOnPlane(attr, pic, rects, angles, count);
        Map_SeqMEM_Rewind(0);
        return 0;
    }
    // The distinct angles in order of first appearance.
    int32_t distinct = 0;
    for (int32_t i = 0; i < count; ++i) {
        bool seen = false;
        for (int32_t d = 0; d < distinct && !seen; ++d) {
            seen = angles[d] == a[i].u16Angle;
        }
        if (!seen) {
            angles[distinct++] = a[i].u16Angle;
        }
    }
    const int32_t rotation = static_cast<int32_t>(g_stCurMapObjattr.fRotation);
    for (int32_t d = 0; d < distinct; ++d) {
        const int32_t angle = angles[d] + rotation;
        const tagGBITMAP *turned = TurnedPicture(pic, angle);
        if (turned == nullptr) {
            continue;
        }
        int32_t m = 0;
        for (int32_t i = 0; i < count; ++i) {
            if (a[i].u16Angle == angles[d]) {
                anchors[m++] = {a[i].nX, a[i].nY, a[i].nReserved};
            }
        }
        tagGPOINT *out = nullptr;
        if (MEK_GRA_PointsTransfer(mapObj, m, anchors, &out) != m || out == nullptr) {
            continue;
        }
        const float halfW = static_cast<float>(turned->nWidth / 2);
        const float halfH = static_cast<float>(turned->nHeight / 2);
        for (int32_t j = 0; j < m; ++j) {
            const float x = FloatOf(out[j].x);
            const float y = FloatOf(out[j].y);
            rects[j] = {x - halfW, y - halfH, x + halfW, y + halfH};
        }
        GGI_DrawBitmap(&attr, turned, rects, nullptr, m);
    }
    Map_SeqMEM_Rewind(0);
    return 0;
}
