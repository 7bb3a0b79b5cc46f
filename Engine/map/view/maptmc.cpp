/*
 * Traffic drawer (MAPTMC_*): city traffic lines per tile in the colours of
 * their traffic state, the traffic along the route of a view, the icons of
 * the traffic module's events through the event filter, and the TMC class
 * marks. Where the painter calls the city traffic (under or over the roads,
 * or not at all) is the painter's placement table (mapview.h); this drawer
 * only styles what it is handed.
 */
#include "Engine/map/view/maptmc.h"

#include <cstring>

#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/map/module/mapinfo.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mappalette.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/mappub_util.h"
#include "Engine/map/view/mapview.h"

using namespace navi::mapview;

namespace {

// Colour slots and width bytes of a palette entry.
constexpr int32_t kFill = 0;
constexpr int32_t kBorder = 1;
constexpr int32_t kRoadBorderByte = 3;
constexpr int32_t kRoadFillByte = 2;
// Road class to its palette entry.
constexpr int32_t kRoadEntryOffset = 5;

// Bits of G_TMC_SHOW.
constexpr int32_t kShowCity = 1;
constexpr int32_t kShowRoute = 2;
constexpr int32_t kShowEvents = 4;

// Scale levels where the city lines take their state's style, by the
// G_MAP_CITY_TRAFFIC value (0 or 1).
constexpr int32_t kStyledFrom0 = 9;
constexpr int32_t kStyledFrom1 = 5;
constexpr int32_t kStyledTo = 14;
// Event icons are drawn above this level.
constexpr int32_t kEventsAbove = 6;

// Level bytes of a tile that override the scale level.
constexpr int32_t kLevelByteMin = 1;
constexpr int32_t kLevelByteMax = 15;

// Texture flag of line textures: repeat.
constexpr uint32_t kTexRepeat = 1;

// Mark kind that asks for a projection of its own points (a route mark).
constexpr int32_t kMarkKindRoute = 2;

// TPEG event codes and their icons.
struct CodeIcon {
    int32_t code;
    int32_t icon;
};
constexpr CodeIcon kTpegIcons[] = {
    {0x210801, 0x13010003}, {0x210901, 0x13010003}, {0x2108FF, 0x11090001}, {0x2109FF, 0x11010001},
    {0x22FF01, 0x12170001}, {0x22FFFF, 0x12010001}, {0x230101, 0x13020002}, {0x2301FF, 0x13020001},
    {0x230401, 0x13050002}, {0x230501, 0x13060002}, {0x23FF01, 0x13010002}, {0x240401, 0x13010002},
    {0x240701, 0x13010002}, {0x240E01, 0x13010002}, {0x240F01, 0x13010002}, {0x241001, 0x13010002},
    {0x241101, 0x13010002}, {0x270201, 0x13010002}, {0x270801, 0x13010002}, {0x271401, 0x13010002},
    {0x271901, 0x13010002}, {0x23FFFF, 0x13010001}, {0x2404FF, 0x24050001}, {0x240FFF, 0x24050001},
    {0x2407FF, 0x26020001}, {0x240C00, 0x26020001}, {0x240D00, 0x26020001}, {0x240800, 0x260C0001},
    {0x240EFF, 0x260C0001}, {0x240900, 0x24040001}, {0x240A00, 0x24040001}, {0x240B00, 0x26030001},
    {0x2410FF, 0x1D160001}, {0x2411FF, 0x260B0001}, {0x250100, 0x25010001}, {0x250600, 0x25010001},
    {0x250700, 0x25010001}, {0x250800, 0x25010001}, {0x250B00, 0x25010001}, {0x250C00, 0x25010001},
    {0x250D00, 0x25010001}, {0x260C00, 0x1D170001}, {0x260D00, 0x1D170001}, {0x260E00, 0x1D0F0001},
    {0x260F00, 0x1D190001}, {0x261000, 0x1D180001}, {0x270100, 0x1D020001}, {0x2702FF, 0x1D030001},
    {0x270500, 0x1D060001}, {0x270700, 0x1D080001}, {0x2708FF, 0x1D090001}, {0x270B00, 0x1D0C0001},
    {0x270D00, 0x1D0E0001}, {0x271300, 0x1D140001}, {0x2719FF, 0x1D140001}, {0x2714FF, 0x1D150001},
    {0x271A00, 0x1D150001}, {0x290100, 0x28010001}, {0x290200, 0x28010001},
};

// The route traffic lists of the frame.
struct RouteList {
    const tagGROUTETRAFITEM *items;
    int32_t count;
};
RouteList s_astRoute[GMAPTMC_ROUTE_SLOTS] = {};

// City line entry of a state (1..5), or -1.
int32_t tmc_CityEntry(int32_t state)
{
    switch (state) {
    case 1:
        return GMAPTMC_ENTRY_CITY_FREE;
    case 2:
    case 3:
        return GMAPTMC_ENTRY_CITY_SLOW;
    case 4:
    case 5:
        return GMAPTMC_ENTRY_CITY_JAM;
    default:
        return -1;
    }
}

// Route line entry of a state, or -1.
int32_t tmc_RouteEntry(int32_t state)
{
    if (state == GTRAF_STATE_CLOSED) {
        return GMAPTMC_ENTRY_ROUTE_CLOSED;
    }
    const int32_t city = tmc_CityEntry(state);
    return city < 0 ? -1 : city + (GMAPTMC_ENTRY_ROUTE_FREE - GMAPTMC_ENTRY_CITY_FREE);
}

const tagGCOLLECTION *tmc_TileCollection(int32_t tileIndex)
{
    if (g_pstViewData == nullptr) {
        return nullptr;
    }
    return TileCollection(CollectOf().pstTraffic, tileIndex);
}

bool tmc_HasTrafficCollection() { return CollectOf().pstTraffic != nullptr; }

// The object a group takes its style from: its first valid index.
const tagGTRAFLINEOBJ *tmc_GroupHead(const tagGCOLLECTPRI &group, const tagGTRAFLINEOBJ *objs, int32_t count)
{
    for (int32_t s = 0; group.pstSec != nullptr && s < group.nSecCount; ++s) {
        const tagGCOLLECTSEC &sec = group.pstSec[s];
        for (int32_t k = 0; sec.pusIndex != nullptr && k < sec.nCount; ++k) {
            if (sec.pusIndex[k] < count) {
                return &objs[sec.pusIndex[k]];
            }
        }
    }
    return nullptr;
}

// One group's style: whether it is drawn, and its widths and colours.
struct GroupStyle {
    bool drawn;
    int32_t borderWidth;
    int32_t lineWidth;
    tagGRGBA border;
    tagGRGBA line;
};

GroupStyle tmc_Style(const tagGTRAFLINEOBJ &head, bool styled, int32_t limit)
{
    GroupStyle st;
    std::memset(&st, 0, sizeof(st));
    const int32_t entry = tmc_CityEntry(head.nState);
    if (entry < 0) {
        return st;   // no city entry of its own: not drawn
    }
    const int32_t road = head.u8Class + kRoadEntryOffset;
    if (styled) {
        if (MAPPALETTE_GetLineWidth(road, 0) <= limit) {
            return st;
        }
        st.borderWidth = MAPPALETTE_GetLineWidth(entry, kBorder);
        st.lineWidth = MAPPALETTE_GetLineWidth(entry, kFill);
    } else {
        st.borderWidth = MAPPALETTE_GetLineWidth(road, kRoadBorderByte);
        st.lineWidth = MAPPALETTE_GetLineWidth(road, kRoadFillByte);
    }
    st.border = PaletteColour(entry, kBorder);
    st.border.a = 255;
    st.line = PaletteColour(entry, kFill);
    st.line.a = 255;
    st.drawn = true;
    return st;
}

// One polyline call per subgroup of a group.
void tmc_DrawGroup(const tagGGIATTR &attr, const tagGCOLLECTPRI &group, const tagGTRAFLINEOBJ *objs, int32_t count,
                   tagGGIPOLYLINE *batch)
{
    for (int32_t s = 0; group.pstSec != nullptr && s < group.nSecCount; ++s) {
        const tagGCOLLECTSEC &sec = group.pstSec[s];
        int32_t n = 0;
        for (int32_t k = 0; sec.pusIndex != nullptr && k < sec.nCount && n < count; ++k) {
            const int32_t i = sec.pusIndex[k];
            if (i >= count || objs[i].pstPoints == nullptr || objs[i].nPointCount <= 0) {
                continue;
            }
            batch[n++] = {objs[i].pstPoints, objs[i].nPointCount, static_cast<uint32_t>(objs[i].nFlags)};
        }
        if (n > 0) {
            GGI_DrawPolylines(&attr, batch, n);
        }
    }
}

bool tmc_SameRoad(const tagGVAEOBJECTID &a, const tagGVAEOBJECTID &b)
{
    return a.u8LayerID == b.u8LayerID && a.u8Rev == b.u8Rev && a.u16AdareaID == b.u16AdareaID &&
           a.unMeshID == b.unMeshID && a.unObjectID == b.unObjectID;
}

bool tmc_InFilter(int32_t code, const int32_t *codes, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        if (codes[i] == code) {
            return true;
        }
    }
    return false;
}

// The screen point of an event; false when the conversion fails or the
// point is not inside (both coordinates above 0).
bool tmc_ScreenPoint(void *mapObj, int32_t x, int32_t y, float *sx, float *sy)
{
    int32_t mx = x;
    int32_t my = y;
    *sx = -1.0f;
    *sy = -1.0f;
    if (MEK_GRA_ConvertCoord(mapObj, 1, &mx, &my, sx, sy) != 0) {
        return false;
    }
    return *sx > 0.0f && *sy > 0.0f;
}

void tmc_DrawIconAt(int32_t icon, float x, float y)
{
    tagGBITMAP *pic = Picture(icon, 0);
    if (pic == nullptr || g_pstViewData == nullptr) {
        return;
    }
    const float left = x - static_cast<float>(pic->nWidth / 2);
    const float top = y - static_cast<float>(pic->nHeight / 2);
    const tagGFRECT dst = {left, top, left + static_cast<float>(pic->nWidth), top + static_cast<float>(pic->nHeight)};
    tagGGIATTR attr;
    std::memset(&attr, 0, sizeof(attr));
    attr.pstTarget = g_pstViewData->pstFrameBuffer;
    GGI_DrawBitmap(&attr, pic, &dst, nullptr, 1);
}

}  // namespace

int32_t MAPTMC_Create(void) { return 1; }

void MAPTMC_Destroy(void)
{
    for (RouteList &r : s_astRoute) {
        r = {nullptr, 0};
    }
}

int32_t MAPTMC_SetRouteTraffic(int32_t slot, const tagGROUTETRAFITEM *items, int32_t count)
{
    if (slot < 0 || slot >= GMAPTMC_ROUTE_SLOTS) {
        return 1;
    }
    s_astRoute[slot] = {items, items != nullptr && count > 0 ? count : 0};
    return 0;
}

/* ---- City traffic ------------------------------------------------------------------------ */

int32_t MAPTMC_DrawCityTMCTile(void *tiles, int32_t count)
{
    const auto *t = static_cast<const tagGTRAFTILE *>(tiles);
    if (g_pstViewData == nullptr || t == nullptr || count <= 0 || !tmc_HasTrafficCollection() ||
        Param(G_TMC_ON) != 1 || (Param(G_TMC_SHOW) & kShowCity) == 0) {
        return 0;
    }
    tagGMAPOBJATTR &a = g_stCurMapObjattr;
    const int32_t keptLevel = g_pstViewData->lScaleLevel;
    const int32_t keptAttrLevel = a.nScaleLevel;
    const float keptValue = a.fLevelLengthFactor;
    const int32_t levelByte = t[0].stMeshKey.u8Rev;
    const int32_t level = levelByte >= kLevelByteMin && levelByte <= kLevelByteMax ? levelByte - 1 : keptLevel;
    g_pstViewData->lScaleLevel = level;
    a.nScaleLevel = level;
    a.fLevelLengthFactor = MAPCTRL_GetLevelLength(level);
    a.nMode = 1;
    a.bTile = 1;
    for (int32_t i = 0; i < count; ++i) {
        a.nTileOriginX = t[i].stRefPoint.x;
        a.nTileOriginY = t[i].stRefPoint.y;
        GGI_SetMapObjectAttr(&a);
        MAPTMC_DrawCityTraffic(t[i].pstObjs, t[i].nObjCount, i);
    }
    g_pstViewData->lScaleLevel = keptLevel;
    a.nScaleLevel = keptAttrLevel;
    a.fLevelLengthFactor = keptValue;
    a.nMode = 0;
    a.bTile = 0;
    GGI_SetMapObjectAttr(&a);
    return 0;
}

int32_t MAPTMC_DrawCityTraffic(void *objects, int32_t count, int32_t tileIndex)
{
    const auto *objs = static_cast<const tagGTRAFLINEOBJ *>(objects);
    if (g_pstViewData == nullptr || objs == nullptr || count <= 0) {
        return 0;
    }
    const tagGCOLLECTION *col = tmc_TileCollection(tileIndex);
    if (col == nullptr || col->pstPri == nullptr || col->nPriCount <= 0) {
        return 0;
    }
    auto *batch =
        static_cast<tagGGIPOLYLINE *>(Map_SeqMEM_Malloc(static_cast<int32_t>(sizeof(tagGGIPOLYLINE)) * count, 0));
    if (batch == nullptr) {
        Map_SeqMEM_Rewind(0);
        return 0;
    }
    const int32_t level = ScaleLevel();
    const int32_t city = Param(G_MAP_CITY_TRAFFIC);
    const int32_t limit = Param(G_TMC_CITY_TRAFFIC_STYLE);
    const bool styled = (city == 0 && level >= kStyledFrom0 && level <= kStyledTo) ||
                        (city == 1 && level >= kStyledFrom1 && level <= kStyledTo);

    tagGGIATTR attr;
    std::memset(&attr, 0, sizeof(attr));
    attr.pstTarget = g_pstViewData->pstFrameBuffer;
    attr.eDrawMode = GGI_DRAW_3D;
    attr.stLine.eLineStyle = GGI_LINE_PLAIN;
    attr.stLine.pstTexture = Picture(GMAPTMC_TEX_CITY, kTexRepeat);

    // The styles once per group, then the border pass and the line pass.
    auto *styles = static_cast<GroupStyle *>(Map_SeqMEM_Malloc(
        static_cast<int32_t>(sizeof(GroupStyle)) * col->nPriCount, 0));
    if (styles == nullptr) {
        Map_SeqMEM_Rewind(0);
        return 0;
    }
    for (int32_t g = 0; g < col->nPriCount; ++g) {
        const tagGTRAFLINEOBJ *head = tmc_GroupHead(col->pstPri[g], objs, count);
        styles[g] = head != nullptr ? tmc_Style(*head, styled, limit) : GroupStyle{};
    }
    for (int32_t pass = 0; pass < 2; ++pass) {
        const bool border = pass == 0;
        for (int32_t g = 0; g < col->nPriCount; ++g) {
            const GroupStyle &st = styles[g];
            const int32_t width = border ? st.borderWidth : st.lineWidth;
            if (!st.drawn || width <= 0) {
                continue;
            }
            attr.stLine.bBorder = border ? 1 : 0;
            attr.stLine.nWidth = width;
            attr.stLine.stColor = border ? st.border : st.line;
            attr.stLine.stBorderColor = st.border;
            tmc_DrawGroup(attr, col->pstPri[g], objs, count, batch);
        }
    }
    Map_SeqMEM_Rewind(0);
    return 0;
}

/* ---- Route traffic ----------------------------------------------------------------------- */

int32_t MAPTMC_DrawRouteTraffic(int32_t viewType)
{
    if (g_pstViewData == nullptr || Param(G_TMC_ON) != 1 || (Param(G_TMC_SHOW) & kShowRoute) == 0) {
        return 0;
    }
    int32_t slot = -1;
    switch (viewType) {
    case GMAPVIEW_TYPE_MAIN:
    case GMAPVIEW_TYPE_ROUTE:
    case GMAPVIEW_TYPE_POI:
    case GMAPVIEW_TYPE_SP:
    case GMAPVIEW_TYPE_CROSS:
        slot = GMAPTMC_ROUTE_MAIN;
        break;
    case GMAPVIEW_TYPE_MULTIROUTE:
        slot = GMAPTMC_ROUTE_MULTI;
        break;
    case GMAPVIEW_TYPE_DIFFROUTE:
        slot = GMAPTMC_ROUTE_DIFF;
        break;
    default:
        return 0;
    }
    const RouteList &list = s_astRoute[slot];
    if (list.items == nullptr || list.count <= 0) {
        return 0;
    }
    tagGGIATTR attr;
    std::memset(&attr, 0, sizeof(attr));
    attr.pstTarget = g_pstViewData->pstFrameBuffer;
    attr.stLine.eLineStyle = GGI_LINE_PLAIN;
    attr.stLine.pstTexture = Picture(GMAPTMC_TEX_ROUTE, kTexRepeat);
    attr.stLine.nWidth = 0;
    for (int32_t i = 0; i < list.count; ++i) {
        const tagGROUTETRAFITEM &item = list.items[i];
        if ((item.u8Flags & GROUTETRAF_FLAG_TRAFFIC) == 0) {
            continue;
        }
        // A state without an entry keeps the style of the item before it.
        const int32_t entry = tmc_RouteEntry(item.nState);
        if (entry >= 0) {
            attr.stLine.stColor = PaletteColour(entry, kFill);
            attr.stLine.nWidth = MAPPALETTE_GetLineWidth(entry, kFill);
        }
        if (attr.stLine.nWidth <= 0 || item.pstPoints == nullptr || item.nPointCount <= 0) {
            continue;
        }
        const tagGGIPOLYLINE line = {item.pstPoints, item.nPointCount, static_cast<uint32_t>(i)};
        GGI_DrawPolylines(&attr, &line, 1);
    }
    return 0;
}

/* ---- Event icons ------------------------------------------------------------------------- */

int32_t MAPTMC_GetEventIconID(int32_t code, int32_t kind)
{
    if (kind == GMAPTMC_ICON_TMC_CLASS) {
        return code >= GMAPTMC_CLASS_MIN && code <= GMAPTMC_CLASS_MAX ? GMAPTMC_PIC_CLASS_BASE + code : 0;
    }
    if (kind != GMAPTMC_ICON_TPEG || code <= 0) {
        return 0;
    }
    for (const CodeIcon &c : kTpegIcons) {
        if (c.code == code) {
            return c.icon;
        }
    }
    return 0;
}

int32_t MAPTMC_LoadTpegEventIcon(void *mapObj, const tagGTRAFEVENT *events, int32_t index)
{
    if (events == nullptr || index < 0 || index >= GTRAF_MAX_EVENTS) {
        return -1;
    }
    const tagGTRAFEVENT &e = events[index];
    const int32_t icon = MAPTMC_GetEventIconID(e.lCode, GMAPTMC_ICON_TPEG);
    float x = 0.0f;
    float y = 0.0f;
    if (icon == 0 || !tmc_ScreenPoint(mapObj, e.x, e.y, &x, &y)) {
        return -1;
    }
    tmc_DrawIconAt(icon, x, y);
    return 0;
}

int32_t MAPTMC_DrawTMCEvent(void *mapObj)
{
    if (g_pstViewData == nullptr || ScaleLevel() <= kEventsAbove || Param(G_TMC_ON) != 1 ||
        Param(G_MAP_SHOW_TRAFFIC_EVENTS) == 0 || (Param(G_TMC_SHOW) & kShowEvents) == 0) {
        return 0;
    }
    tagGTRAFEVENT *events = nullptr;
    int32_t count = 0;
    if (MEK_TRAF_GetEventInfo(&events, &count) != 0 || events == nullptr || count <= 0) {
        return 0;
    }
    if (count > GTRAF_MAX_EVENTS) {
        count = GTRAF_MAX_EVENTS;
    }
    const int32_t *codes = nullptr;
    int32_t codeCount = 0;
    int32_t onRoute = 0;
    TMC_GetFilterEventInfo(&codes, &codeCount, &onRoute);
    if (codes == nullptr || codeCount < 0) {
        codeCount = 0;
    }
    tagGSTATICROAD *roads = nullptr;
    int32_t roadCount = 0;
    if (onRoute == 1) {
        roadCount = MEK_GUIDE_GetStaticRoadList(nullptr, &roads);
        if (roads == nullptr || roadCount < 0) {
            roadCount = 0;
        }
    }
    const bool byRoute = onRoute == 1 && roadCount > 0;
    for (int32_t i = 0; i < count; ++i) {
        float x = 0.0f;
        float y = 0.0f;
        if (!tmc_ScreenPoint(mapObj, events[i].x, events[i].y, &x, &y)) {
            continue;
        }
        if (codeCount > 0) {
            bool shown = tmc_InFilter(events[i].lCode, codes, codeCount);
            if (shown && byRoute) {
                shown = false;
                for (int32_t r = 0; r < roadCount && !shown; ++r) {
                    shown = tmc_SameRoad(events[i].stRoadID, roads[r].stRoadID);
                }
            }
            if (shown) {
                MAPTMC_LoadTpegEventIcon(mapObj, events, i);
            }
        } else if (byRoute) {
            for (int32_t r = 0; r < roadCount; ++r) {
                if (tmc_SameRoad(events[i].stRoadID, roads[r].stRoadID)) {
                    MAPTMC_LoadTpegEventIcon(mapObj, events, i);
                }
            }
        } else {
            MAPTMC_LoadTpegEventIcon(mapObj, events, i);
        }
    }
    return 0;
}

/* ---- TMC marks --------------------------------------------------------------------------- */

int32_t MAPTMC_DrawTMCMark(void *mapObj, void *marks, int32_t count)
{
    const auto *m = static_cast<const tagGTMCMARK *>(marks);
    if (g_pstViewData == nullptr || m == nullptr || count <= 0) {
        return 0;
    }
    const bool opaqueMap = Param(G_MAP_ROAD_OPAQUE) != 0;
    const bool routeMark = g_pstViewData->lRouteCount == 1 && m[0].lKind == kMarkKindRoute &&
                           m[0].pstPoints != nullptr && m[0].pstPoints[0].x == m[0].pstPoints[1].x &&
                           m[0].pstPoints[0].y == m[0].pstPoints[1].y;
    const bool project = opaqueMap || routeMark;
    const bool intPoints = g_pstViewData->eCurViewType == GMAPVIEW_TYPE_PARTTRAFFIC && Param(G_MAP_ANTIALIAS) == 0;
    tagGGIATTR attr;
    std::memset(&attr, 0, sizeof(attr));
    attr.pstTarget = g_pstViewData->pstFrameBuffer;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t icon = MAPTMC_GetEventIconID(m[i].lClass, GMAPTMC_ICON_TMC_CLASS);
        if (icon == 0 || m[i].pstPoints == nullptr) {
            continue;
        }
        float x = 0.0f;
        float y = 0.0f;
        if (project) {
            tagGPOINT first = m[i].pstPoints[0];
            tagGPOINT *out = nullptr;
            if (MEK_GRA_PointsTransfer(mapObj, 1, &first, &out) != 1 || out == nullptr) {
                continue;
            }
            x = FloatOf(out[0].x);
            y = FloatOf(out[0].y);
        } else if (intPoints) {
            x = static_cast<float>(m[i].pstPoints[0].x);
            y = static_cast<float>(m[i].pstPoints[0].y);
        } else {
            x = FloatOf(m[i].pstPoints[0].x);
            y = FloatOf(m[i].pstPoints[0].y);
        }
        if (!(x > 0.0f && y > 0.0f)) {
            continue;
        }
        tagGBITMAP *pic = Picture(icon, 0);
        if (pic == nullptr) {
            continue;
        }
        // The hot spot: the layout record's first entry, else the bottom centre.
        float hx = static_cast<float>(pic->nWidth) / 2.0f;
        float hy = static_cast<float>(pic->nHeight);
        if (pic->pstRect != nullptr && pic->nRectCount > 0) {
            hx = static_cast<float>(pic->pstRect[0].left);
            hy = static_cast<float>(pic->pstRect[0].top);
        }
        const tagGFRECT dst = {x - hx, y - hy, x - hx + static_cast<float>(pic->nWidth),
                               y - hy + static_cast<float>(pic->nHeight)};
        GGI_DrawBitmap(&attr, pic, &dst, nullptr, 1);
    }
    return 0;
}
