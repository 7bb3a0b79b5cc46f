/*
 * Bus layer (MAPBUS_*, mapbus.h): the legs of a bus route as two-pass lines,
 * the walks as dashed lines, the stations, start and destination flags, the
 * car and the name bubble of the station the user picked.
 *
 * Reads the route handed in (the public state's bus line data), the shown
 * station of the public state (g_pstPub), the per-view data (g_pstViewData:
 * frame buffer, view type, view mode, the prepared object's reference
 * position), the palette, the bus module's query start and destination, and
 * projects through the map scene (MEK_GRA_ConvertCoord, MEK_GRA_LinetoLine).
 * Draws through the graphics interface. No state of its own; temporary point
 * arrays come from sequential pool 0 and are rewound at the end of each
 * drawing step.
 */
#include "Engine/map/view/mapbus.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/map/scene/transform.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mappalette.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/mappub_car.h"
#include "Engine/map/view/mappub_util.h"

using namespace navi::mapview;

namespace {

// G_MAP_BUS_MODE: the bus route is shown.
constexpr int32_t kBusShown = 2;
// MEK_GRA_ConvertCoord: map point to screen point.
constexpr int32_t kToScreen = 1;
// A position whose conversion failed.
constexpr float kNoPoint = -100.0f;
// A station whose conversion failed (either coordinate).
constexpr float kNoStation = -1.0f;

// Palette slots and width bytes.
constexpr int32_t kSlotLine = 0;
constexpr int32_t kSlotBorder = 1;
constexpr int32_t kWidthLine = 0;
constexpr int32_t kWidthBorder = 1;

// Walks: dash 10 on, 5 off; dash mode 1 anti-aliased, 2 plain with a narrower
// border that is never below 6 (a result below 7 becomes 6).
constexpr int32_t kWalkDash[2] = {10, 5};
constexpr int32_t kDashAntialias = 1;
constexpr int32_t kDashPlain = 2;
constexpr int32_t kDashMinWidth = 6;
constexpr int32_t kDashWidthFloor = 7;
constexpr int32_t kLevel13 = 13;
constexpr int32_t kLevel14 = 14;

// Line textures repeat along the line (picture key flag).
constexpr uint32_t kTexRepeat = 1;

// Hot spots without a layout record: flags (5, height - 5), the car
// (width / 4, height).
constexpr int32_t kFlagHotSpot = 5;
constexpr int32_t kCarHotSpotDivisor = 4;
// Stations under OpenGL outside the pitched view: 5/8 of their size.
constexpr int32_t kGlStationNum = 5;
constexpr int32_t kGlStationDen = 8;

// The bubble: font size without a palette width, the stretch request (kept
// as a second-set copy of the picture), the margins of its stretch, and the
// text format (centred lines).
constexpr int32_t kBubbleFontDefault = 16;
constexpr uint32_t kStretchMode = 1024;
constexpr int32_t kBubbleMarginPlain = 15;
constexpr int32_t kBubbleMarginTail = 20;
constexpr int32_t kBubbleTailRoom = 10;
constexpr int32_t kTextFormat = 18;
// Text layouts of MAPPUB_IsRectMaxTextCross.
constexpr int32_t kLayoutOne = 1;
constexpr int32_t kLayoutTwo = 2;
constexpr int32_t kLayoutWide = 4;

/* ---- Small readers ------------------------------------------------------------------------- */

bool bus_Shown() { return Param(G_MAP_BUS_MODE) == kBusShown; }

// A map point on the screen of obj: false when the scene cannot place it.
bool bus_ToScreen(void *obj, int32_t x, int32_t y, float *sx, float *sy)
{
    *sx = kNoStation;
    *sy = kNoStation;
    return MEK_GRA_ConvertCoord(obj, kToScreen, &x, &y, sx, sy) == 0;
}

// The route's legs, or false for no route.
bool bus_Legs(const void *route, int32_t count, const tagGBUSLEG **legs, int32_t *legCount)
{
    const auto *r = static_cast<const tagGBUSROUTE *>(route);
    if (r == nullptr || count < 1 || r->pstLegs == nullptr || r->nLegCount < 1) {
        return false;
    }
    *legs = r->pstLegs;
    *legCount = r->nLegCount;
    return true;
}

/* ---- Lines --------------------------------------------------------------------------------- */

// One polyline through map points: under OpenGL the points relative to the
// prepared object's reference position, drawn by draw(points, n) once;
// otherwise converted and clipped by the scene into screen pieces, each piece
// with at least two points drawn by draw. Points come from pool 0; the caller
// rewinds it.
template <typename Draw>
void bus_Polyline(void *obj, const tagGPOINT *points, int32_t count, Draw draw)
{
    // A count whose byte size does not fit the pool's size word is refused.
    if (points == nullptr || count < 2 || g_pstViewData == nullptr ||
        count > INT32_MAX / static_cast<int32_t>(sizeof(tagGPOINT))) {
        return;
    }
    auto *copy = static_cast<tagGPOINT *>(Map_SeqMEM_Malloc(static_cast<int32_t>(sizeof(tagGPOINT)) * count, 0));
    if (copy == nullptr) {
        return;
    }
    if (OpenGL()) {
        // The 3D drawing places points relative to the reference position.
        const tagGMAPOBJINFO &info = g_pstViewData->stFrame.stObjInfo;
        for (int32_t i = 0; i < count; ++i) {
            copy[i] = {info.nCenterX - points[i].x, points[i].y - info.nCenterY, points[i].z};
        }
        draw(copy, count);
        return;
    }
    std::memcpy(copy, points, sizeof(tagGPOINT) * static_cast<size_t>(count));
    int32_t pieces[GSCENE_GDI_LINE_PIECES] = {};
    tagGPOINT *out = nullptr;
    const int32_t n = MEK_GRA_LinetoLine(obj, copy, count, &out, pieces);
    if (n <= 0 || n > GSCENE_GDI_LINE_PIECES || out == nullptr) {
        return;
    }
    int32_t total = 0;
    for (int32_t p = 0; p < n; ++p) {
        total += std::max(pieces[p], 0);
    }
    if (total <= 0) {
        return;
    }
    // The scene's buffer is reused by its next call: the pieces are copied.
    auto *screen = static_cast<tagGPOINT *>(Map_SeqMEM_Malloc(static_cast<int32_t>(sizeof(tagGPOINT)) * total, 0));
    if (screen == nullptr) {
        return;
    }
    const bool floats = Param(G_MAP_ANTIALIAS) == 1;
    for (int32_t k = 0; k < total; ++k) {
        screen[k] = out[k];
        if (!floats) {
            screen[k] = {static_cast<int32_t>(FloatOf(out[k].x)), static_cast<int32_t>(FloatOf(out[k].y)), 0};
        }
    }
    int32_t at = 0;
    for (int32_t p = 0; p < n; ++p) {
        const int32_t m = std::max(pieces[p], 0);
        if (m >= 2) {
            draw(screen + at, m);
        }
        at += m;
    }
}

// The border of a walk drawn with dash mode 2: narrower at the detailed
// levels (the 3D drawing narrows less), never below 6.
int32_t bus_WalkWidth(int32_t width, int32_t level, bool gl)
{
    int32_t w = width;
    if (gl) {
        if (level == kLevel13) {
            w = width - 2;
        } else if (level == kLevel14) {
            w = width - 6;
        }
    } else if (level == kLevel14) {
        w = width - 10;
    } else if (level == kLevel13) {
        w = width - 6;
    } else {
        w = width - 4;
    }
    return w < kDashWidthFloor ? kDashMinWidth : w;
}

// A leg's two passes: the border with the arrow pattern (texture flag 1),
// then the line (texture flag 0).
void bus_DrawLeg(void *obj, const tagGBUSLEG &leg)
{
    tagGGIATTR attr = FrameAttr();
    attr.eDrawMode = OpenGL() ? GGI_DRAW_3D : GGI_DRAW_SCREEN;
    tagGGILINEATTR &l = attr.stLine;
    const tagGRGBA line = PaletteColour(GMAPBUS_ENTRY_LINE, kSlotLine);
    const tagGRGBA border = PaletteColour(GMAPBUS_ENTRY_LINE, kSlotBorder);
    const int32_t lineWidth = MAPPALETTE_GetLineWidth(GMAPBUS_ENTRY_LINE, kWidthLine);
    const int32_t borderWidth = MAPPALETTE_GetLineWidth(GMAPBUS_ENTRY_LINE, kWidthBorder);
    l.pstTexture = Picture(GMAPBUS_PIC_LEG_PATTERN, kTexRepeat);
    l.eLineStyle = GGI_LINE_PLAIN;
    bus_Polyline(obj, leg.pstPoints, leg.lPointCount, [&](tagGPOINT *pts, int32_t n) {
        const tagGGIPOLYLINE poly = {pts, n, 0};
        l.bBorder = 1;
        l.nWidth = borderWidth;
        l.stBorderColor = border;
        l.stColor = line;
        GGI_DrawPolylines(&attr, &poly, 1);
        l.bBorder = 0;
        l.nWidth = lineWidth;
        GGI_DrawPolylines(&attr, &poly, 1);
    });
}

// A walk between two map points; nothing towards an unset point.
void bus_Walk(void *obj, const tagGCOORD &from, const tagGCOORD &to)
{
    if (from.x <= 0 || from.y <= 0 || to.x <= 0 || to.y <= 0) {
        return;
    }
    const tagGPOINT ends[2] = {{from.x, from.y, 0}, {to.x, to.y, 0}};
    MAPBUS_DrawDottedLine(obj, ends, 2);
}

tagGCOORD bus_First(const tagGBUSLEG &leg) { return {leg.pstPoints[0].x, leg.pstPoints[0].y}; }
tagGCOORD bus_Last(const tagGBUSLEG &leg)
{
    return {leg.pstPoints[leg.lPointCount - 1].x, leg.pstPoints[leg.lPointCount - 1].y};
}

/* ---- Pictures ------------------------------------------------------------------------------ */

// The layout record's first entry as a hot spot, or the fallback.
void bus_HotSpot(const tagGBITMAP *picture, int32_t fallbackX, int32_t fallbackY, int32_t *x, int32_t *y)
{
    if (picture->pstRect != nullptr && picture->nRectCount >= 1) {
        *x = picture->pstRect[0].left;
        *y = picture->pstRect[0].top;
        return;
    }
    *x = fallbackX;
    *y = fallbackY;
}

void bus_DrawAt(tagGBITMAP *picture, const tagGFRECT &dst)
{
    tagGGIATTR attr = FrameAttr();
    GGI_DrawBitmap(&attr, picture, &dst, nullptr, 1);
}

// A flag with its hot spot on (x, y), when both are above 0.
void bus_DrawFlag(uint32_t id, float x, float y)
{
    tagGBITMAP *flag = Picture(id);
    if (flag == nullptr || x <= 0.0f || y <= 0.0f) {
        return;
    }
    int32_t hx = 0;
    int32_t hy = 0;
    bus_HotSpot(flag, kFlagHotSpot, flag->nHeight - kFlagHotSpot, &hx, &hy);
    const float left = x - static_cast<float>(hx);
    const float top = y - static_cast<float>(hy);
    bus_DrawAt(flag, {left, top, left + static_cast<float>(flag->nWidth), top + static_cast<float>(flag->nHeight)});
}

// The picture of station i of a leg, or 0 when it is not drawn.
uint32_t bus_StationPicture(const tagGBUSLEG &leg, int32_t i)
{
    switch (leg.pstStations[i].u8Kind) {
    case GBUS_STATION_FIRST:
        return GMAPBUS_PIC_STATION_FIRST;
    case GBUS_STATION_LAST:
        return GMAPBUS_PIC_STATION_LAST;
    case GBUS_STATION_TRANSFER:
        // Only where a leg begins or ends; the first station wins in a leg of one.
        if (i == 0) {
            return GMAPBUS_PIC_TRANSFER;
        }
        if (i == leg.lStationCount - 1) {
            return GMAPBUS_PIC_TRANSFER_END;
        }
        return 0;
    default:
        return 0;
    }
}

/* ---- Name bubble ------------------------------------------------------------------------- */

// The bubble's 28 layout integers; zeros without a full record.
void bus_BubbleLayout(const tagGBITMAP *bubble, int32_t out[GMAPBUS_BUBBLE_LAYOUT_INTS], bool *present)
{
    std::memset(out, 0, sizeof(int32_t) * GMAPBUS_BUBBLE_LAYOUT_INTS);
    constexpr int32_t kEntries = GMAPBUS_BUBBLE_LAYOUT_INTS / 4;
    *present = bubble->pstRect != nullptr && bubble->nRectCount >= kEntries;
    if (!*present) {
        return;
    }
    for (int32_t e = 0; e < kEntries; ++e) {
        const tagGRECT &r = bubble->pstRect[e];
        out[4 * e] = r.left;
        out[4 * e + 1] = r.top;
        out[4 * e + 2] = r.right;
        out[4 * e + 3] = r.bottom;
    }
}

tagGBITMAP *bus_Stretch(tagGBITMAP *picture, int32_t width, int32_t height)
{
    tagGPICATTR request;
    std::memset(&request, 0, sizeof(request));
    request.unFlags = kStretchMode;
    request.nDstWidth = width;
    request.nDstHeight = height;
    tagGBITMAP *stretched = GGI_StretchBitmap(picture, &request);
    return stretched != nullptr ? stretched : picture;
}

// One line of the name centred in a text box (relative to the bubble's
// top-left corner, moved right by shift); a last line of one character is
// drawn between two spaces.
void bus_DrawNameLine(tagGGIATTR *attr, const GCHAR *text, int32_t count, bool last, const int32_t *box, float left,
                      float top, float shift)
{
    if (count < 1) {
        return;
    }
    GCHAR line[GMAPBUS_NAME_UNITS + 2];
    int32_t n = 0;
    if (last && count == 1) {
        line[n++] = u' ';
        line[n++] = text[0];
        line[n++] = u' ';
    } else {
        n = std::min(count, GMAPBUS_NAME_UNITS);
        std::memcpy(line, text, sizeof(GCHAR) * static_cast<size_t>(n));
    }
    tagGGITEXTITEM item;
    std::memset(&item, 0, sizeof(item));
    item.pText = line;
    item.acLineLen[0] = static_cast<int8_t>(n);
    item.nLineCount = 1;
    item.fX = left + shift + static_cast<float>(box[0] + box[2]) / 2.0f;
    item.fY = top + static_cast<float>(box[1] + box[3]) / 2.0f;
    item.nAnchorMode = 1;
    GGI_DrawText(attr, &item);
}

}  // namespace

int32_t MAPBUS_Create(void) { return 1; }
void MAPBUS_Destroy(void) {}

/* ---- Legs and walks ------------------------------------------------------------------------ */

int32_t MAPBUS_DrawBusLine(void *mapObj, void *route, int32_t count)
{
    const tagGBUSLEG *legs = nullptr;
    int32_t legCount = 0;
    if (Param(G_MAP_PLAIN_MODE) == 1 || g_pstPub == nullptr || g_pstPub->stState.pBusLineData == nullptr ||
        !bus_Shown() || g_pstViewData == nullptr || !bus_Legs(route, count, &legs, &legCount)) {
        return 0;
    }
    void *obj = ObjectOrMain(mapObj);
    tagGCOORD start = {0, 0};
    tagGCOORD dest = {0, 0};
    if (BUS_GetBusStartAndDest(&start, &dest) != 0) {
        start = dest = {0, 0};
    }
    for (int32_t i = 0; i < legCount; ++i) {
        const tagGBUSLEG &leg = legs[i];
        // A leg without a shape ends the route.
        if (leg.pstPoints == nullptr || leg.lPointCount < 2) {
            break;
        }
        if (i == 0) {
            bus_Walk(obj, start, bus_First(leg));
        }
        if (i == legCount - 1) {
            bus_Walk(obj, bus_Last(leg), dest);
        }
        if (i > 0) {
            bus_Walk(obj, bus_Last(legs[i - 1]), bus_First(leg));
        }
        bus_DrawLeg(obj, leg);
        Map_SeqMEM_Rewind(0);
    }
    return 0;
}

int32_t MAPBUS_DrawDottedLine(void *mapObj, const tagGPOINT *points, int32_t count)
{
    if (points == nullptr || count < 2 || g_pstViewData == nullptr) {
        return 0;
    }
    void *obj = ObjectOrMain(mapObj);
    const bool gl = OpenGL();
    tagGGIATTR attr = FrameAttr();
    attr.eDrawMode = gl ? GGI_DRAW_3D : GGI_DRAW_SCREEN;
    tagGGILINEATTR &l = attr.stLine;
    const tagGRGBA line = PaletteColour(GMAPBUS_ENTRY_LINE, kSlotLine);
    const tagGRGBA border = PaletteColour(GMAPBUS_ENTRY_LINE, kSlotBorder);
    const int32_t lineWidth = MAPPALETTE_GetLineWidth(GMAPBUS_ENTRY_LINE, kWidthLine);
    const int32_t borderWidth = MAPPALETTE_GetLineWidth(GMAPBUS_ENTRY_LINE, kWidthBorder);
    const bool aaDash = MAPPUB_IsUseAntialiasDash() == 1;
    const int32_t dashWidth = aaDash ? borderWidth : bus_WalkWidth(borderWidth, g_pstViewData->lScaleLevel, gl);
    int32_t dash[2] = {kWalkDash[0], kWalkDash[1]};
    l.pstTexture = Picture(GMAPBUS_PIC_WALK_PATTERN, kTexRepeat);
    bus_Polyline(obj, points, count, [&](tagGPOINT *pts, int32_t n) {
        const tagGGIPOLYLINE poly = {pts, n, 0};
        l.bBorder = 1;
        l.stBorderColor = border;
        l.stColor = line;
        l.nWidth = dashWidth;
        l.eLineStyle = aaDash ? kDashAntialias : kDashPlain;
        l.pnDash = dash;
        l.nDashCount = 2;
        GGI_DrawPolylines(&attr, &poly, 1);
        l.bBorder = 0;
        l.nWidth = lineWidth;
        l.eLineStyle = GGI_LINE_PLAIN;
        l.pnDash = nullptr;
        l.nDashCount = 0;
        GGI_DrawPolylines(&attr, &poly, 1);
    });
    Map_SeqMEM_Rewind(0);
    return 0;
}

/* ---- Positions, stations, bubble ---------------------------------------------------------- */

int32_t MAPBUS_DrawBusInfo(void *mapObj, void *route, int32_t count)
{
    if (g_pstViewData == nullptr) {
        return 0;
    }
    const int32_t type = g_pstViewData->eCurViewType;
    const bool carShown = type == GMAPVIEW_TYPE_MAIN || type == GMAPVIEW_TYPE_POI || type == GMAPVIEW_TYPE_SP ||
                          type == GMAPVIEW_TYPE_BUS;
    MAPBUS_DrawBusPostion(mapObj, carShown ? 0 : 1);
    MAPBUS_DrawBusStation(mapObj, route, count);
    MAPBUS_DrawBusStationName(mapObj);
    return 0;
}

int32_t MAPBUS_DrawBusPostion(void *mapObj, int32_t noCar)
{
    if (g_pstPub == nullptr || g_pstPub->stState.pBusLineData == nullptr || !bus_Shown() || g_pstViewData == nullptr) {
        return 0;
    }
    void *obj = ObjectOrMain(mapObj);
    tagGCOORD start = {0, 0};
    tagGCOORD dest = {0, 0};
    if (BUS_GetBusStartAndDest(&start, &dest) == 0) {
        float sx = 0.0f;
        float sy = 0.0f;
        if (!bus_ToScreen(obj, start.x, start.y, &sx, &sy)) {
            sx = sy = kNoPoint;
        }
        bus_DrawFlag(GMAPBUS_PIC_START, sx, sy);
        if (!bus_ToScreen(obj, dest.x, dest.y, &sx, &sy)) {
            sx = sy = kNoPoint;
        }
        bus_DrawFlag(GMAPBUS_PIC_DEST, sx, sy);
    }
    tagGMAPCARINFO car;
    std::memset(&car, 0, sizeof(car));
    if (MAPPUB_GetCarInfoEx(obj, &car) != 0) {
        return 0;
    }
    float cx = 0.0f;
    float cy = 0.0f;
    if (!bus_ToScreen(obj, car.stCoord.x, car.stCoord.y, &cx, &cy)) {
        cx = cy = kNoPoint;
    }
    if (cx < 0.0f) {
        return 0;
    }
    tagGBITMAP *pic = Picture(GMAPBUS_PIC_CAR);
    if (pic == nullptr || noCar != 0 || cx <= 0.0f || cy <= 0.0f) {
        return 0;
    }
    int32_t hx = 0;
    int32_t hy = 0;
    bus_HotSpot(pic, pic->nWidth / kCarHotSpotDivisor, pic->nHeight, &hx, &hy);
    const float left = cx - static_cast<float>(hx);
    const float top = cy - static_cast<float>(hy);
    bus_DrawAt(pic, {left, top, left + static_cast<float>(pic->nWidth), top + static_cast<float>(pic->nHeight)});
    return 0;
}

int32_t MAPBUS_DrawBusStation(void *mapObj, void *route, int32_t count)
{
    const tagGBUSLEG *legs = nullptr;
    int32_t legCount = 0;
    if (!bus_Shown() || g_pstViewData == nullptr || !bus_Legs(route, count, &legs, &legCount)) {
        return 0;
    }
    void *obj = ObjectOrMain(mapObj);
    const bool gl = OpenGL();
    const bool pitched = g_pstViewData->stFrame.eFrameViewMode == GMAP_VIEWMODE_3D;
    for (int32_t l = 0; l < legCount; ++l) {
        const tagGBUSLEG &leg = legs[l];
        if (leg.pstStations == nullptr) {
            continue;
        }
        for (int32_t i = 0; i < leg.lStationCount; ++i) {
            const uint32_t id = bus_StationPicture(leg, i);
            tagGBITMAP *pic = id != 0 ? Picture(id) : nullptr;
            if (pic == nullptr) {
                continue;
            }
            float x = 0.0f;
            float y = 0.0f;
            if (!bus_ToScreen(obj, leg.pstStations[i].x, leg.pstStations[i].y, &x, &y) || x == kNoStation ||
                y == kNoStation) {
                continue;
            }
            if (gl) {
                int32_t w = pic->nWidth;
                int32_t h = pic->nHeight;
                if (!pitched) {
                    w = w * kGlStationNum / kGlStationDen;
                    h = h * kGlStationNum / kGlStationDen;
                }
                bus_DrawAt(pic, {x, y, x + static_cast<float>(w), y + static_cast<float>(h)});
            } else {
                const float hw = static_cast<float>(pic->nWidth / 2);
                const float hh = static_cast<float>(pic->nHeight / 2);
                bus_DrawAt(pic, {x - hw, y - hh, x + hw, y + hh});
            }
        }
    }
    return 0;
}

int32_t MAPBUS_DrawBusStationName(void *mapObj)
{
    if (g_pstPub == nullptr || g_pstViewData == nullptr || !bus_Shown()) {
        return 0;
    }
    const tagGMAPPUBSTATE &st = g_pstPub->stState;
    if (st.stBusStation.x < 1 || st.stBusStation.y < 1) {
        return 0;
    }
    float x = 0.0f;
    float y = 0.0f;
    if (!bus_ToScreen(ObjectOrMain(mapObj), st.stBusStation.x, st.stBusStation.y, &x, &y)) {
        return 0;
    }
    tagGBITMAP *bubble = Picture(GMAPBUS_PIC_BUBBLE);
    if (bubble == nullptr) {
        return 0;
    }
    tagGGIATTR attr = FrameAttr();
    tagGGITEXTATTR &t = attr.stText;
    t.stTextColour = PaletteColour(GMAPBUS_ENTRY_NAME, 0);
    t.stHaloColour = PaletteColour(GMAPBUS_ENTRY_NAME, 1);
    int32_t font = MAPPALETTE_GetLineWidth(GMAPBUS_ENTRY_NAME, Param(G_SYS_LANGUAGE) == 1 ? 1 : 0);
    if (font < 1) {
        font = kBubbleFontDefault;
    }
    t.nFontWidth = font;
    t.nFontHeight = font;
    t.nAlign = kTextFormat;
    t.nStyle = 1;
    t.nHaloWidth = 1;
    t.fGLScale = 1.0f;

    GCHAR name[GMAPBUS_NAME_UNITS + 1];
    int32_t n = 0;
    while (n < GMAPBUS_NAME_UNITS && st.szBusStation[n] != 0) {
        name[n] = st.szBusStation[n];
        ++n;
    }
    name[n] = 0;

    int32_t L[GMAPBUS_BUBBLE_LAYOUT_INTS];
    bool record = false;
    bus_BubbleLayout(bubble, L, &record);
    const tagGRECT oneLine = {L[GMAPBUS_BUBBLE_BOX1], L[GMAPBUS_BUBBLE_BOX1 + 1], L[GMAPBUS_BUBBLE_BOX1 + 2],
                              L[GMAPBUS_BUBBLE_BOX1 + 3]};
    int32_t firstBreak = 0;
    int32_t secondBreak = 0;
    int32_t extra = 0;
    const int32_t layout = MAPPUB_IsRectMaxTextCross(name, font, 0, &oneLine, &firstBreak, &secondBreak, &extra);
    if (layout < kLayoutOne || layout > kLayoutWide) {
        return 0;
    }

    // The bubble's size: layout 4 widens it by extra characters.
    const int32_t width = bubble->nWidth;
    const int32_t tail = L[GMAPBUS_BUBBLE_TAIL_X];
    const int32_t widening = layout == kLayoutWide ? extra * (font + 2) : 0;
    tagGBITMAP *drawn = bubble;
    int32_t drawnWidth = width;
    int32_t drawnHeight = bubble->nHeight;
    float shift = 0.0f;
    if (layout == kLayoutWide) {
        if (OpenGL()) {
            drawnWidth = width + widening;
            shift = static_cast<float>(widening / 2);
        } else if (!record) {
            drawn = bus_Stretch(bubble, width + widening - kBubbleMarginPlain, bubble->nHeight);
        } else {
            const int32_t room = width - tail - kBubbleTailRoom;
            if (widening <= room) {
                drawn = bus_Stretch(bubble, width + widening - kBubbleMarginTail, bubble->nHeight);
            } else {
                // Two steps: the room right of the tail first, then the
                // remainder (beyond a second room's worth at the narrower
                // margin).
                drawn = bus_Stretch(bubble, width - kBubbleMarginPlain, room);
                const int32_t rest = widening - room;
                drawn = rest > room ? bus_Stretch(drawn, width - kBubbleMarginTail, rest)
                                    : bus_Stretch(drawn, width - kBubbleMarginPlain, rest);
            }
            shift = static_cast<float>((widening - kBubbleMarginTail) / 2);
        }
        if (!OpenGL()) {
            // The copy the picture cache made (the picture itself when it
            // could not stretch).
            drawnWidth = drawn->nWidth;
            drawnHeight = drawn->nHeight;
        }
    }

    // Bottom edge on the station, the tail at its x.
    const int32_t offset = layout == kLayoutWide ? drawnWidth / 2 - tail : L[GMAPBUS_BUBBLE_REF_X] - tail;
    const float left = x - static_cast<float>(drawnWidth / 2) + static_cast<float>(offset);
    const float top = y - static_cast<float>(drawnHeight);
    bus_DrawAt(drawn, {left, top, left + static_cast<float>(drawnWidth), top + static_cast<float>(drawnHeight)});

    if (layout == kLayoutOne) {
        bus_DrawNameLine(&attr, name, n, true, &L[GMAPBUS_BUBBLE_BOX1], left, top, shift);
    } else if (layout == kLayoutTwo) {
        bus_DrawNameLine(&attr, name, firstBreak, false, &L[GMAPBUS_BUBBLE_BOX2], left, top, shift);
        bus_DrawNameLine(&attr, name + firstBreak, n - firstBreak, true, &L[GMAPBUS_BUBBLE_BOX2 + 4], left, top,
                         shift);
    } else {
        bus_DrawNameLine(&attr, name, firstBreak, false, &L[GMAPBUS_BUBBLE_BOX3], left, top, shift);
        bus_DrawNameLine(&attr, name + firstBreak, secondBreak - firstBreak, false, &L[GMAPBUS_BUBBLE_BOX3 + 4], left,
                         top, shift);
        bus_DrawNameLine(&attr, name + secondBreak, n - secondBreak, true, &L[GMAPBUS_BUBBLE_BOX3 + 8], left, top,
                         shift);
    }
    return 0;
}
