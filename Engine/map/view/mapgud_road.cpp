/*
 * Main-road labels of the overviews, traffic events on the route (drawn,
 * and picked by a tap for the host) and the choice of a guide route by a tap
 * on the multi-route view.
 */
#include "Engine/map/view/mapgud_road.h"

#include <algorithm>
#include <cstring>

#include "Engine/frame/api/vmbl_types.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/guide/kernel/routemap.h"
#include "Engine/guide/middle/gud.h"
#include "Engine/guide/middle/gud_state.h"
#include "Engine/guide/routemap/routemap_types.h"
#include "Engine/map/map_services.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mapdraw.h"
#include "Engine/map/view/mapele.h"
#include "Engine/map/view/mappalette.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/mappub_util.h"
#include "Engine/map/view/maptmc.h"
#include "Engine/traffic/traffic_services.h"

using namespace navi::mapview;

namespace {

constexpr int32_t kBubble = 0x040B0001;
constexpr int32_t kEventMark = 0x04050003;
constexpr int32_t kEventIcon = 0x13010001;
constexpr int32_t kBubbleW = 170;
constexpr int32_t kBubbleH = 70;
constexpr int32_t kBubbleAnchorX = 107;
constexpr int32_t kBubbleAnchorY = 67;
constexpr int32_t kNameKey = 0x93;
constexpr int32_t kNameFontDefault = 18;
constexpr int32_t kNoLabelFirst = 86;  // maneuver codes 86-90 get no label
constexpr int32_t kNoLabelLast = 90;
constexpr int32_t kEventsAboveLevel = 6;
constexpr int32_t kShowRouteEventsBit = 8;
constexpr int32_t kMaxRoutes = GMAP_MAX_ROUTES;
constexpr int32_t kMaxLabels = 256;
constexpr int32_t kEventTextUnits = 64;

bool road_OpenGL() { return g_pstPub != nullptr && g_pstPub->stState.bOpenGL != 0; }

// Start of a static-road-list entry's link: its cumulative distance less the link.
int32_t road_LinkStart(const tagVMROUTELISTREC &r) { return r.nFromStart - r.nFromPrev; }

bool road_Named(const tagVMROUTELISTREC &r) { return r.pszName != nullptr && r.pszName[0] != 0; }

// Strict label priority: lower level first, then the longer road.
bool road_Before(const tagGMAINROADLABEL &a, const tagGMAINROADLABEL &b)
{
    if (a.lLevel != b.lLevel) {
        return a.lLevel < b.lLevel;
    }
    return a.lLength > b.lLength;
}

/* ---- Main-road names ------------------------------------------------------------------------ */

void road_DrawName(const GCHAR *name, float left, float top, int32_t width, int32_t height)
{
    GCHAR text[GMAPELE_NAME_UNITS];
    int32_t n = 0;
    while (n < GMAPELE_NAME_UNITS - 1 && name[n] != 0) {
        ++n;
    }
    MAPPUB_ConvFullToHalf(text, name, n);
    text[n] = 0;
    tagGGIATTR attr = FrameAttr();
    const int32_t index = Param(G_SYS_LANGUAGE) == 1 ? 1 : 0;
    int32_t font = THEME_GetLineWidth(kNameKey, index);
    if (font < 1) {
        font = kNameFontDefault;
    }
    MAPPALETTE_GetRGBA(kNameKey, 0, &attr.stText.stTextColour);
    MAPPALETTE_GetRGBA(kNameKey, 1, &attr.stText.stHaloColour);
    attr.stText.nFontWidth = font;
    attr.stText.nFontHeight = font;
    attr.stText.nAlign = GGI_ALIGN_CENTER;
    attr.stText.fGLScale = 1.0f;
    tagGMAPELELINES lines;
    MAPELE_WrapName(&attr, text, n, width, height, font, &lines);
    if (lines.lCount < 1) {
        return;
    }
    const int32_t gap = (height - lines.lCount * font) / (2 * lines.lCount);
    for (int32_t k = 0; k < lines.lCount; ++k) {
        GCHAR line[GMAPELE_NAME_UNITS + 3];
        int32_t len = lines.alLength[k];
        std::memcpy(line, &text[lines.alStart[k]], sizeof(GCHAR) * static_cast<size_t>(len));
        if (lines.bEllipsis == 1 && k == lines.lCount - 1) {
            line[len++] = u'.';
            line[len++] = u'.';
            line[len++] = u'.';
        }
        tagGGITEXTITEM item;
        std::memset(&item, 0, sizeof(item));
        item.pText = line;
        item.acLineLen[0] = static_cast<int8_t>(std::min<int32_t>(len, INT8_MAX));
        item.nLineCount = 1;
        item.fX = left + static_cast<float>(width) / 2.0f;
        item.fY = top + static_cast<float>(gap + k * (font + 2 * gap)) + static_cast<float>(font) / 2.0f;
        item.nAnchorMode = 1;
        GGI_DrawText(&attr, &item);
    }
}

/* ---- Events ------------------------------------------------------------------------------------ */

const tagTRAFEVENTREC *road_Events(const void *events) { return static_cast<const tagTRAFEVENTREC *>(events); }

bool road_ScreenPoint(void *mapObj, int32_t x, int32_t y, float *sx, float *sy)
{
    int32_t mx = x;
    int32_t my = y;
    *sx = -1.0f;
    *sy = -1.0f;
    return MEK_GRA_ConvertCoord(mapObj, 1, &mx, &my, sx, sy) == 0 && *sx > 0.0f && *sy > 0.0f;
}

// The host's record of a route event; the distance is worked out by the caller.
void road_FillEvent(const tagTRAFEVENTREC &ev, const tagGCOORD &car, tagGEVENTINFO *out)
{
    std::memset(out, 0, sizeof(*out));
    tagGVAEOBJECTID kernel = ev.stRoadID;
    MAPPUB_ObjectIDVAE_BL(0, &kernel, &out->stObjectID);
    out->lType = ev.nFirst;
    out->ulEventID = 0;  // guidance's event record carries no message id
    out->stCoord = {ev.nX, ev.nY};
    out->lDirection = static_cast<int32_t>(MEK_GRA_CalcDir(car.x, car.y, ev.nX, ev.nY));
    for (int32_t t = 0; t < 3; ++t) {
        int32_t i = 0;
        for (; i < kEventTextUnits - 1 && ev.aszText[t][i] != 0; ++i) {
            out->aszText[t][i] = ev.aszText[t][i];
        }
        out->aszText[t][i] = 0;
    }
    // Start and end: two words each, as the date and time words of the host's record.
    static_assert(sizeof(tagGDATETIME) == 2 * sizeof(int32_t), "a date-time is two words");
    std::memcpy(&out->stStartTime, &ev.anTime[0], sizeof(tagGDATETIME));
    std::memcpy(&out->stEndTime, &ev.anTime[2], sizeof(tagGDATETIME));
    out->lExtent = ev.nSpare;
}

bool road_SameRoad(const tagGVAEOBJECTID &a, const tagGVAEOBJECTID &b)
{
    return a.u16AdareaID == b.u16AdareaID && a.unMeshID == b.unMeshID && a.unObjectID == b.unObjectID;
}

/* ---- Route hits ---------------------------------------------------------------------------------- */

// The smallest distance (screen pixels) from the tap to a path object's lines;
// -1 when the path has no segment. The path's lines hold screen points in
// software drawing and scene points under OpenGL, which are projected here.
double road_PathDistance(void *mapObj, const tagVMPATHOBJ &path, const tagFGCOORD &tap)
{
    double best = -1.0;
    for (int32_t l = 0; path.pstLines != nullptr && l < path.nLines; ++l) {
        const tagVMROUTELINEREC &line = path.pstLines[l];
        for (int32_t k = 0; line.pstPoints != nullptr && k + 1 < line.nCount; ++k) {
            tagFGCOORD a{};
            tagFGCOORD b{};
            if (road_OpenGL()) {
                tagGPOINT ends[2] = {line.pstPoints[k], line.pstPoints[k + 1]};
                tagGPOINT *out = nullptr;
                if (MEK_GRA_PointsTransfer(mapObj, 2, ends, &out) != 2 || out == nullptr) {
                    continue;
                }
                a = {FloatOf(out[0].x), FloatOf(out[0].y)};
                b = {FloatOf(out[1].x), FloatOf(out[1].y)};
            } else {
                a = {static_cast<float>(line.pstPoints[k].x), static_cast<float>(line.pstPoints[k].y)};
                b = {static_cast<float>(line.pstPoints[k + 1].x), static_cast<float>(line.pstPoints[k + 1].y)};
            }
            const double d = MAPPUB_Point2SegmentDis(&tap, &a, &b);
            if (d >= 0.0 && (best < 0.0 || d < best)) {
                best = d;
            }
        }
    }
    return best;
}

}  // namespace

/* ---- Main roads ----------------------------------------------------------------------------------- */

int32_t MAPGUD_CmpMainRoadLevel(const tagGMAINROADLABEL *a, const tagGMAINROADLABEL *b)
{
    if (a == nullptr || b == nullptr) {
        return 0;
    }
    return a->lLevel < b->lLevel || (a->lLevel == b->lLevel && a->lLength >= b->lLength) ? 1 : 0;
}

int32_t MAPGUD_GetMainRoadLabels(const void *records, int32_t recordCount, const int32_t *indexes,
                                 int32_t indexCount, tagGMAINROADLABEL *out, int32_t capacity)
{
    const auto *recs = static_cast<const tagVMROUTELISTREC *>(records);
    if (recs == nullptr || indexes == nullptr || out == nullptr || recordCount < 1 || indexCount < 2 ||
        capacity < 1) {
        return 0;
    }
    int32_t n = 0;
    for (int32_t i = 0; i + 1 < indexCount && n < capacity; ++i) {
        const int32_t first = indexes[i];
        // The list may have been rebuilt since guidance classified the route:
        // a road that starts outside it is dropped, its end kept inside.
        if (first < 0 || first >= recordCount) {
            continue;
        }
        int32_t last = indexes[i + 1] - 1;
        if (indexes[i + 1] >= recordCount) {
            last = recordCount - 2;
        }
        if (last < first) {
            continue;
        }
        const tagVMROUTELISTREC &head = recs[first];
        if (!road_Named(head) || (head.nCode >= kNoLabelFirst && head.nCode <= kNoLabelLast)) {
            continue;
        }
        tagGMAINROADLABEL &label = out[n];
        label.lFirst = first;
        label.lLast = last;
        label.lLevel = head.ucClass;
        label.lLength = road_LinkStart(recs[last]) - road_LinkStart(head);
        label.pszName = head.pszName;
        // The point halfway along: the first entry before which the links
        // passed exceed half the length, else the middle entry.
        int32_t at = (first + last) / 2;
        int64_t sum = 0;
        for (int32_t k = first; k <= last; ++k) {
            if (2 * sum > label.lLength) {
                at = k;
                break;
            }
            sum += recs[k].nFromPrev;
        }
        label.lX = recs[at].nX;
        label.lY = recs[at].nY;
        ++n;
    }
    // Equal roads compare "before" both ways under MAPGUD_CmpMainRoadLevel,
    // which is no order for a sort: sort with the strict form, stably.
    std::stable_sort(out, out + n, road_Before);
    return n;
}

int32_t MAPGUD_DrawMainRoad(void *mapObj)
{
    if (mapObj == nullptr || g_pstViewData == nullptr || Param(G_GUIDE_MAINROAD) == 0) {
        return 0;
    }
    tagVMROUTELISTREC *records = nullptr;
    const int32_t count = MEK_GUIDE_GetStaticRoadList(nullptr, &records);
    if (records == nullptr || count < 1) {
        return 0;
    }
    tagGUDROADDATA data;
    std::memset(&data, 0, sizeof(data));
    data.pstRecords = records;
    data.lCount = count;
    const tagGUDMAINROADCACHE *entry = gud_MainRoadEntry(GUD_GetMainRoadIndex(nullptr, &data));
    if (entry == nullptr || entry->plIndexes == nullptr || entry->lCount < 2) {
        return 0;
    }
    tagGBITMAP *bubble = Picture(kBubble);
    if (bubble == nullptr) {
        return 0;
    }
    int32_t w = kBubbleW;
    int32_t h = kBubbleH;
    int32_t ax = kBubbleAnchorX;
    int32_t ay = kBubbleAnchorY;
    int32_t d = 0;
    if (bubble->pstRect != nullptr && bubble->nRectCount >= 3) {
        w = bubble->pstRect[0].right;
        h = bubble->pstRect[0].bottom;
        ax = bubble->pstRect[2].right;
        ay = bubble->pstRect[2].bottom;
        d = bubble->pstRect[2].left - bubble->pstRect[2].right;
    }
    const int32_t capacity = std::min(entry->lCount - 1, kMaxLabels);
    auto *labels = static_cast<tagGMAINROADLABEL *>(
        Map_SeqMEM_Malloc(static_cast<int32_t>(sizeof(tagGMAINROADLABEL)) * capacity, 0));
    auto *placed = static_cast<tagGRECT *>(Map_SeqMEM_Malloc(static_cast<int32_t>(sizeof(tagGRECT)) * capacity, 0));
    if (labels != nullptr && placed != nullptr) {
        const int32_t n = MAPGUD_GetMainRoadLabels(records, count, entry->plIndexes, entry->lCount, labels, capacity);
        int32_t placedCount = 0;
        for (int32_t i = 0; i < n; ++i) {
            float sx = 0.0f;
            float sy = 0.0f;
            if (!road_ScreenPoint(mapObj, labels[i].lX, labels[i].lY, &sx, &sy)) {
                continue;
            }
            const auto x = static_cast<int32_t>(sx);
            const auto y = static_cast<int32_t>(sy);
            const tagGRECT box = {x - ax, y - ay, x - ax + w, y - ay + h};
            bool overlaps = false;
            for (int32_t k = 0; k < placedCount && !overlaps; ++k) {
                const tagGRECT &p = placed[k];
                overlaps = MAPPUB_IsRectOverlap(box.left, box.top, box.right, box.bottom, p.left, p.top, p.right,
                                                p.bottom) != 0;
            }
            if (overlaps) {
                continue;
            }
            placed[placedCount++] = box;
            tagGGIATTR attr = FrameAttr();
            const tagGFRECT dst = {static_cast<float>(x + d - bubble->nWidth / 2), static_cast<float>(y - bubble->nHeight),
                                   static_cast<float>(x + d + bubble->nWidth / 2), static_cast<float>(y)};
            GGI_DrawBitmap(&attr, bubble, &dst, nullptr, 1);
            road_DrawName(labels[i].pszName, static_cast<float>(box.left), static_cast<float>(box.top), w, h);
        }
    }
    Map_SeqMEM_Rewind(0);
    return 0;
}

/* ---- Events on the path ------------------------------------------------------------------------- */

int32_t MAPGUD_GetTrafEventOnPath(void *mapObj, void *path, void **events, int32_t *count)
{
    (void)path;
    if (count != nullptr) {
        *count = 0;
    }
    if (events != nullptr) {
        *events = nullptr;
    }
    if (events == nullptr || count == nullptr) {
        return 0;
    }
    void *list = nullptr;
    const int32_t n = MEK_GUIDE_GetGuideEventList(nullptr, mapObj, 0, &list);
    if (n > 0 && list != nullptr) {
        *events = list;
        *count = n;
    }
    return *count;
}

void MAPGUD_GetTMCIconWH(void)
{
    int32_t *s = g_pstMapGuide->stState.alEventIcon;
    if (s[0] != 0 && s[1] != 0 && s[2] != 0 && s[3] != 0 && s[4] != 0 && s[5] != 0) {
        return;
    }
    if (const tagGBITMAP *mark = Picture(kEventMark)) {
        s[0] = mark->nWidth;
        s[1] = mark->nHeight;
        if (mark->pstRect != nullptr && mark->nRectCount >= 1) {
            s[2] = mark->pstRect[0].right;
            s[3] = mark->pstRect[0].bottom;
        } else {
            s[2] = mark->nWidth / 2;
            s[3] = mark->nHeight;
        }
    }
    if (const tagGBITMAP *icon = Picture(kEventIcon)) {
        s[4] = icon->nWidth / 2;
        s[5] = icon->nHeight / 2;
    }
}

int32_t MAPGUD_DrawTrafEventOnPath(void *mapObj, void *events, int32_t count)
{
    const tagTRAFEVENTREC *list = road_Events(events);
    if (g_pstViewData == nullptr || list == nullptr || count <= 0 ||
        g_pstViewData->lScaleLevel <= kEventsAboveLevel || (Param(G_TMC_SHOW) & kShowRouteEventsBit) == 0) {
        return 0;
    }
    const bool routeEvents = Param(G_MAP_SHOW_ROUTE_EVENTS) == 1;
    const bool trafficEvents = Param(G_MAP_SHOW_TRAFFIC_EVENTS) == 1;
    for (int32_t i = 0; i < count; ++i) {
        const tagTRAFEVENTREC &ev = list[i];
        if ((ev.nFirst == 3 || ev.nFirst == 4) && routeEvents) {
            // The mark drawer projects the map point itself under OpenGL and
            // takes a screen point (float bits) otherwise.
            tagGPOINT points[2] = {{ev.nX, ev.nY, 0}, {ev.nX, ev.nY, 0}};
            if (!road_OpenGL()) {
                float sx = 0.0f;
                float sy = 0.0f;
                if (!road_ScreenPoint(mapObj, ev.nX, ev.nY, &sx, &sy)) {
                    continue;
                }
                std::memcpy(&points[0].x, &sx, sizeof(float));
                std::memcpy(&points[0].y, &sy, sizeof(float));
                points[1] = points[0];
            }
            tagGTMCMARK mark = {1, ev.nFirst, points};
            MAPTMC_DrawTMCMark(mapObj, &mark, 1);
        } else if (trafficEvents) {
            tagGTRAFEVENT one;
            std::memset(&one, 0, sizeof(one));
            one.lCode = ev.nFirst;
            one.x = ev.nX;
            one.y = ev.nY;
            one.stRoadID = ev.stRoadID;
            MAPTMC_LoadTpegEventIcon(mapObj, &one, 0);
        }
    }
    return 0;
}

int32_t MAPGUD_IsSelectEventIcon(void *mapObj, const void *event, int32_t x, int32_t y)
{
    const auto *ev = static_cast<const tagTRAFEVENTREC *>(event);
    if (ev == nullptr || g_pstPub == nullptr || g_pstMapGuide == nullptr) {
        return 0;
    }
    float ex = 0.0f;
    float ey = 0.0f;
    if (!road_ScreenPoint(mapObj, ev->nX, ev->nY, &ex, &ey)) {
        return 0;
    }
    MAPGUD_GetTMCIconWH();
    const int32_t *s = g_pstMapGuide->stState.alEventIcon;
    const auto t = static_cast<float>(static_cast<int32_t>(g_pstPub->stState.fMapRateRuler));
    const auto fx = static_cast<float>(x);
    const auto fy = static_cast<float>(y);
    const bool traffic = Param(G_MAP_SHOW_TRAFFIC_EVENTS) == 1;
    if (MAPTMC_GetEventIconID(ev->nFirst, GMAPTMC_ICON_TMC_CLASS) != 0 && traffic &&
        Param(G_MAP_SHOW_ROUTE_EVENTS) == 1 && (Param(G_TMC_SHOW) & kShowRouteEventsBit) != 0) {
        const float left = ex - static_cast<float>(s[2]);
        const float top = ey - static_cast<float>(s[3]);
        return fx > left - t && fx < left + static_cast<float>(s[0]) + t && fy > top - t &&
                       fy < top + static_cast<float>(s[1]) + t
                   ? 1
                   : 0;
    }
    if (MAPTMC_GetEventIconID(ev->nFirst, GMAPTMC_ICON_TPEG) != 0 && traffic && Param(G_TMC_ON) == 1) {
        const auto hw = static_cast<float>(s[4]);
        const auto hh = static_cast<float>(s[5]);
        return fx > ex - hw - t && fx < ex + hw + t && fy > ey - hh - t && fy < ey + hh + t ? 1 : 0;
    }
    return 0;
}

int32_t MAPGUD_GetEvenInfoByHit(const tagGSELECTPARAM *request, int32_t *count)
{
    if (request == nullptr || count == nullptr || g_pstMapGuide == nullptr) {
        return 1;
    }
    *count = 0;
    tagGMAPGUIDESTATE &st = g_pstMapGuide->stState;
    Map_RanMEM_SafeFree(&st.pHitEvents);
    st.lHitEventCount = 0;
    void *mapObj = nullptr;
    VMMID_GetMapViewHandle(request->eViewType, &mapObj);
    // Collected into the per-view data, as for a frame: guidance hands out a
    // new list each time and the frame must not keep the previous one.
    if (mapObj == nullptr || g_pstViewData == nullptr) {
        return 255;
    }
    tagGMAPVIEWFRAME &frame = g_pstViewData->stFrame;
    MAPGUD_GetTrafEventOnPath(mapObj, nullptr, &frame.pRouteEvents, &frame.lRouteEventCount);
    const int32_t n = frame.lRouteEventCount;
    const tagTRAFEVENTREC *events = road_Events(frame.pRouteEvents);
    if (events == nullptr || n <= 0) {
        return 3;
    }
    int32_t hits = 0;
    for (int32_t i = 0; i < n; ++i) {
        hits += MAPGUD_IsSelectEventIcon(mapObj, &events[i], request->x, request->y);
    }
    if (hits == 0) {
        return 0;
    }
    auto *out = static_cast<tagGEVENTINFO *>(Map_RanMEM_Malloc(static_cast<int32_t>(sizeof(tagGEVENTINFO)) * hits));
    if (out == nullptr) {
        return 2;
    }
    tagVMCURCARINFO car;
    std::memset(&car, 0, sizeof(car));
    MEK_GUIDE_GetCurCarInfo(&car);
    tagVMROUTELISTREC *records = nullptr;
    const int32_t recordCount = MEK_GUIDE_GetStaticRoadList(nullptr, &records);
    const tagGCOORD carAt = g_pstViewData != nullptr ? g_pstViewData->stCarCoord : tagGCOORD{car.nX, car.nY};
    int32_t k = 0;
    for (int32_t i = 0; i < n && k < hits; ++i) {
        if (MAPGUD_IsSelectEventIcon(mapObj, &events[i], request->x, request->y) == 0) {
            continue;
        }
        road_FillEvent(events[i], carAt, &out[k]);
        int32_t distance = -1;
        for (int32_t r = 0; records != nullptr && r < recordCount; ++r) {
            if (road_SameRoad(records[r].stRoadID, events[i].stRoadID)) {
                distance = records[r].nFromStart - car.nDriven;
                break;
            }
        }
        out[k].lDistance = distance >= 0 ? distance : MEK_MATH_CalcDist(carAt.x, carAt.y, events[i].nX, events[i].nY);
        ++k;
    }
    st.pHitEvents = out;
    st.lHitEventCount = k;
    *count = k;
    return 0;
}

/* ---- Route selection ----------------------------------------------------------------------------- */

int32_t MAPGUD_SelectGuideRouteByHit(int32_t x, int32_t y, int32_t *count)
{
    if (count != nullptr) {
        *count = 0;
    }
    void *mapObj = MAPDATA_GetViewObject(GMAPVIEW_TYPE_MULTIROUTE);
    if (mapObj == nullptr || g_pstViewData == nullptr || g_pstMapGuide == nullptr) {
        return 6;
    }
    tagGMAPGUIDESTATE &st = g_pstMapGuide->stState;
    Map_RanMEM_SafeFree(&st.pHitRoutes);
    st.lHitRouteCount = 0;
    void *routes[kMaxRoutes] = {};
    int32_t n = 0;
    if (GUD_GetGuideRouteList(routes, kMaxRoutes, &n) != 0 || n <= 0) {
        return -1;
    }
    n = std::min(n, kMaxRoutes);
    tagGMAPVIEWFRAME &frame = g_pstViewData->stFrame;
    const double ruler = g_pstPub != nullptr ? g_pstPub->stState.fMapRateRuler : 0.0;
    const tagFGCOORD tap = {static_cast<float>(x), static_cast<float>(y)};
    int32_t selected[kMaxRoutes];
    int32_t chosen = 0;
    double best = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        auto *path = reinterpret_cast<tagVMPATHOBJ *>(frame.aucMultiPath[i]);
        std::memset(path, 0, sizeof(*path));
        MEK_GUIDE_GetPathObject(mapObj, routes[i], path);
        const double d = road_PathDistance(mapObj, *path, tap);
        if (d < 0.0 || MAPPUB_FloatCompare(d, ruler) >= 0) {
            continue;
        }
        if (chosen == 0 || MAPPUB_FloatCompare(d, best) < 0) {
            chosen = 0;
            selected[chosen++] = i;
            best = d;
        } else if (MAPPUB_FloatCompare(d, best) == 0) {
            selected[chosen++] = i;
        }
    }
    if (chosen > 0) {
        auto *out = static_cast<void **>(Map_RanMEM_Malloc(static_cast<int32_t>(sizeof(void *)) * chosen));
        if (out == nullptr) {
            return 2;
        }
        for (int32_t k = 0; k < chosen; ++k) {
            out[k] = routes[selected[k]];
        }
        st.pHitRoutes = out;
        st.lHitRouteCount = chosen;
    }
    if (count != nullptr) {
        *count = chosen;
    }
    return 0;
}
