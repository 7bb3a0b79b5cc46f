/*
 * The junction zoom's data (mapzoom.h): the per-frame preparation of the
 * zoom view (view 12), its map object, and the host's copy of the current
 * zoom (tagGZOOMOBJECT) with the lists and pictures it holds.
 */
#include <cmath>
#include <cstring>

#include "Engine/frame/base/gnumeric.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/map/map_services.h"
#include "Engine/map/module/map2d.h"
#include "Engine/map/module/map2d_arrow.h"
#include "Engine/map/module/mapinfo.h"
#include "Engine/map/scene/transform.h"
#include "Engine/map/scene_services.h"
#include "Engine/map/view/mapctrl.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mapdraw.h"
#include "Engine/map/view/mapparam.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/mappub_util.h"
#include "Engine/map/view/mapzoom.h"

using namespace navi::mapview;

namespace {

constexpr int32_t kTopLevel = 14;
constexpr int32_t kNothing = 3;
constexpr int32_t kNoMemory = 2;
constexpr int32_t kPrepareMask = 7;
constexpr int32_t kHostMask = 2;
constexpr int32_t kImageKind = 3;

tagGZOOMOBJECT s_stZoomObject;
// The collect record of the host's copy (apart from the frame's, which the
// zoom drawing reads).
void *s_apHostCollect[8];

bool zd_IsVector(int32_t kind) { return kind == 0 || kind == 3 || kind == 4; }

void *&zd_ZoomSlot() { return g_pstViewData->apMapObj[GMAPZOOM_VIEW_SLOT]; }

tagGZOOMOBJECT &zd_Host()
{
    if (g_pstViewData != nullptr) {
        g_pstViewData->stFrame.pstZoomObject = &s_stZoomObject;
    }
    return s_stZoomObject;
}

void *zd_Alloc(size_t bytes)
{
    if (bytes == 0 || bytes > 0x7FFFFFFF) {
        return nullptr;
    }
    void *p = Map_RanMEM_Malloc(static_cast<int32_t>(bytes));
    if (p != nullptr) {
        std::memset(p, 0, bytes);
    }
    return p;
}

// Copies at most 63 units of a text and terminates it.
void zd_CopyText(GCHAR *out, const GCHAR *text, int32_t length)
{
    int32_t n = 0;
    while (text != nullptr && n < GMAPZOOM_TEXT_UNITS && (length < 0 || n < length) && text[n] != 0) {
        out[n] = text[n];
        ++n;
    }
    out[n] = 0;
}

// The zoom size check: a new orientation or zoom kind resizes the zoom.
// Returns 1 when the size was set.
int32_t zd_SizeCheck(int32_t kind)
{
    if (g_pstViewData == nullptr || g_pstPub == nullptr) {
        return 0;
    }
    tagGMAPVIEWFRAME &f = g_pstViewData->stFrame;
    const int32_t orientation = Param(G_SYS_ORIENTATION);
    if (orientation == f.lZoomOrientation && kind == g_pstPub->stState.lZoomSizeKind) {
        return 0;
    }
    MAPGUD_SetZoomSize(kind);
    f.lZoomOrientation = orientation;
    g_pstPub->stState.lZoomSizeKind = kind;
    return 1;
}

// The upper scale snapped to the view control's table: the first level whose
// next level lies below the value and whose own value is at least the value.
float zd_SnapUpper(float upper)
{
    const int64_t u = static_cast<int64_t>(upper);
    for (int32_t level = 0; level < kTopLevel; ++level) {
        const float own = MAPCTRL_GetLevelScale(level);
        const float next = MAPCTRL_GetLevelScale(level + 1);
        if (static_cast<int64_t>(next) < u && static_cast<int64_t>(own) >= u) {
            return own;
        }
    }
    return upper;
}

void zd_ResetState()
{
    if (g_pstMapGuide != nullptr) {
        tagGMAPGUIDESTATE &s = g_pstMapGuide->stState;
        s.lZoomJunctionId = -1;
        s.lFirstDistance = -1;
        s.lRoundJunctionId = -1;
        s.lJunctionListIndex = -1;
        s.bCarInJunction = 0;
    }
    if (g_pstViewData != nullptr) {
        g_pstViewData->stFrame.bZoomVisible = 0;
    }
}

int32_t zd_Fail()
{
    MAPDATA_FreeZoomObject();
    return kNoMemory;
}

// A point record from a scene point object at its screen point.
void zd_PointFrom(tagGZOOMPOINT &out, const tagGPOINTOBJ &in, int32_t id)
{
    out.lId = id;
    out.ucKind = in.u8LabelType;
    out.us1 = static_cast<uint16_t>(in.s16Angle);
    out.us2 = static_cast<uint16_t>(in.s16LineBreaks);
    out.fX = static_cast<float>(in.stPos.x);
    out.fY = static_cast<float>(in.stPos.y);
    out.lValue = in.nType;
    zd_CopyText(out.szText, in.pText, in.nTextLen);
}

// Drawing points of the zoom map object turned into its screen points in
// place (the scene gives floats; kept to the nearest pixel). Points the
// scene cannot place are left as they are.
void zd_ToScreen(void *obj, tagGPOINT *points, int32_t count)
{
    constexpr int32_t kChunk = 256;
    constexpr float kFar = 1.0e7f;
    for (int32_t first = 0; obj != nullptr && points != nullptr && first < count; first += kChunk) {
        const int32_t n = count - first < kChunk ? count - first : kChunk;
        tagGPOINT *out = nullptr;
        if (MEK_GRA_PointsTransfer(obj, n, points + first, &out) != n || out == nullptr) {
            continue;
        }
        for (int32_t i = 0; i < n; ++i) {
            float x = 0.0f;
            float y = 0.0f;
            std::memcpy(&x, &out[i].x, sizeof(x));
            std::memcpy(&y, &out[i].y, sizeof(y));
            // Far outside any screen (or not a number): kept in range.
            x = std::isfinite(x) ? std::fmax(-kFar, std::fmin(kFar, x)) : -kFar;
            y = std::isfinite(y) ? std::fmax(-kFar, std::fmin(kFar, y)) : -kFar;
            points[first + i] = {static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y)), 0};
        }
    }
}

// A list of its own of a polyline's points.
tagGPOINT *zd_CopyPoints(const tagGPOINT *points, int32_t count, int32_t *outCount)
{
    *outCount = 0;
    if (points == nullptr || count <= 0) {
        return nullptr;
    }
    auto *copy = static_cast<tagGPOINT *>(zd_Alloc(sizeof(tagGPOINT) * static_cast<size_t>(count)));
    if (copy == nullptr) {
        return nullptr;
    }
    std::memcpy(copy, points, sizeof(tagGPOINT) * static_cast<size_t>(count));
    *outCount = count;
    return copy;
}

int32_t zd_LineItems(const tagVMROUTELINEREC *recs, int32_t count, tagGZOOMLINEITEM **items)
{
    *items = nullptr;
    if (recs == nullptr || count <= 0) {
        return 0;
    }
    auto *list = static_cast<tagGZOOMLINEITEM *>(zd_Alloc(sizeof(tagGZOOMLINEITEM) * static_cast<size_t>(count)));
    if (list == nullptr) {
        return -1;
    }
    *items = list;
    for (int32_t i = 0; i < count; ++i) {
        list[i].ucClass = recs[i].ucClass;
        list[i].ucFlags = recs[i].ucAttr;
        list[i].ucStyle = recs[i].ucDisplay;
        if (recs[i].pstPoints != nullptr && recs[i].nCount > 0) {
            list[i].pstPoints = zd_CopyPoints(recs[i].pstPoints, recs[i].nCount, &list[i].lCount);
            if (list[i].pstPoints == nullptr) {
                return -1;
            }
        }
    }
    return count;
}

// A picture of the map data for a zoom key, copied with its size.
int32_t zd_Picture(const uint32_t *key, void **data, int32_t *size)
{
    if (key == nullptr || key[2] == 0) {
        return kNothing;
    }
    tagGMAPIMAGEREQUEST request;
    std::memset(&request, 0, sizeof(request));
    request.eType = kImageKind;
    request.stObjectID.unMeshID = static_cast<uint32_t>(g_pstViewData != nullptr ? g_pstViewData->stFrame.lPaletteMode : 0);
    request.stObjectID.unObjectID = 1;
    request.unClass = key[0];
    request.nReserved = static_cast<int32_t>(key[1]);
    request.unPicture = key[2];
    tagGMAPIMAGE image{};
    if (MEK_RES_GetImage(&request, &image) != 0 || image.pData == nullptr || image.nSize <= 0) {
        return kNothing;
    }
    void *copy = zd_Alloc(static_cast<size_t>(image.nSize));
    if (copy == nullptr) {
        return kNoMemory;
    }
    std::memcpy(copy, image.pData, static_cast<size_t>(image.nSize));
    *data = copy;
    *size = image.nSize;
    return 0;
}

}  // namespace

/* ---- The zoom map object --------------------------------------------------------------- */

int32_t MAPDATA_CreateZoomMapViewObj(int32_t width, int32_t height)
{
    if (g_pstViewData == nullptr || width <= 0 || height <= 0) {
        return 1;
    }
    void *&slot = zd_ZoomSlot();
    if (slot == nullptr) {
        tagGOVERVIEWREQ request;
        std::memset(&request, 0, sizeof(request));
        request.lKind = GOVERVIEW_ZOOM;
        request.lOverviewParam = Param(G_GUIDE_OVERVIEW_PARAM);
        request.lFlag = 1;
        request.stMapRect = tagGRECT{0, 0, width, height};
        request.stScreenRect = request.stMapRect;
        slot = MEK_GUIDE_GetOverviewMapObj(nullptr, GOVERVIEW_ZOOM, &request);
        if (slot == nullptr) {
            return 1;
        }
    }
    MEK_GRA_ResizeView(slot, width, height);
    MEK_GRA_SetMapCenter(slot, static_cast<float>(width) * 0.5f, static_cast<float>(height) * 0.5f, 0.0f);
    return 0;
}

/* ---- One frame of the zoom --------------------------------------------------------------- */

int32_t MAPDATA_GetZoomData(void)
{
    if (g_pstViewData == nullptr) {
        return -1;
    }
    tagGMAPVIEWFRAME &f = g_pstViewData->stFrame;
    MAPGUD_ClrZoomMemBlock();
    const int32_t exists = MEK_GUIDE_GetParam(GMAPZOOM_GUIDE_EXISTS);
    const int32_t open = MEK_GUIDE_GetParam(GMAPZOOM_GUIDE_OPEN);
    void *&slot = zd_ZoomSlot();
    // Moved by the user: the view the zoom is shown over.
    const bool moved = MAPPARAM_GetMapViewMoveStatus(nullptr) == 1;
    const bool plain = Param(G_MAP_PLAIN_MODE) != 0;
    if (exists == 1 && MAPPARAM_GetVMMapParam(GMAPPARAM_ZOOM_ENABLED) != 0) {
        tagVMZOOMBLOCK *z = GMAPZOOM_Block();
        if (slot == nullptr) {
            int32_t w = 0;
            int32_t h = 0;
            MAPGUD_GetZoomWH(0, &w, &h);
            MAPDATA_CreateZoomMapViewObj(w, h);
        }
        if (slot != nullptr) {
            MEK_GUIDE_GetZoomObject(z, slot);
        }
        const int32_t kind = GMAPZOOM_Kind(z);
        if (zd_SizeCheck(kind) == 1 && zd_IsVector(kind) && g_pstMapGuide != nullptr) {
            tagGMAPGUIDESTATE &s = g_pstMapGuide->stState;
            const float lowest = MAPCTRL_GetLevelScale(kTopLevel);
            const float lower = GMAPZOOM_EndScale(z);
            s.fStartScale = zd_SnapUpper(GMAPZOOM_StartScale(z));
            s.fEndScale = lower < lowest ? lowest : lower;
        }
        if (slot == nullptr) {
            return -1;
        }
        if (open == 1 && !moved && !plain && zd_IsVector(kind)) {
            MAPGUD_PreGetZoomMapData(slot, z);
            MEK_MAP_BeginPreDrawMap(slot, MAPCTRL_GetLabelBufferMode(), static_cast<int32_t>(GTickCount()));
            MEK_GUIDE_GetZoomObject(z, slot);
            f.lZoomLineCount = MEK_MAP_GetLineObject(slot, &f.pLines);
            f.lRoadNameCount = MEK_MAP_GetRoadNameObject(slot, &f.pRoadNames);
            MAPGUD_GetRoundPoint(slot, z);
            MAPGUD_ZoomPointTransfer();
            MEK_MAP_GetCollectSort(slot, kPrepareMask, f.apZoomCollect);
            MEK_MAP_EndPreDrawMap(slot);
        }
    }
    if (exists != 0 && open != 0) {
        return 0;
    }
    zd_ResetState();
    return 0;
}

/* ---- The host's zoom object ------------------------------------------------------------------ */

void MAPDATA_FreeZoomObject(void)
{
    tagGZOOMOBJECT &o = s_stZoomObject;
    for (int32_t t = 0; o.pstLines != nullptr && t < o.lLineCount; ++t) {
        for (int32_t i = 0; o.pstLines[t].pstItems != nullptr && i < o.pstLines[t].lCount; ++i) {
            Map_RanMEM_Free(o.pstLines[t].pstItems[i].pstPoints);
        }
        Map_RanMEM_Free(o.pstLines[t].pstItems);
    }
    Map_RanMEM_Free(o.pstLines);
    for (tagGZOOMLINEITEM *list : {o.pstPolylines1, o.pstPolylines2}) {
        const int32_t n = list == o.pstPolylines1 ? o.lPolyline1Count : o.lPolyline2Count;
        for (int32_t i = 0; list != nullptr && i < n; ++i) {
            Map_RanMEM_Free(list[i].pstPoints);
        }
        Map_RanMEM_Free(list);
    }
    Map_RanMEM_Free(o.pstPoints);
    Map_RanMEM_Free(o.pstPathPoints);
    Map_RanMEM_Free(o.pstRoundPoints);
    Map_RanMEM_Free(o.pJunctionPic);
    Map_RanMEM_Free(o.pSignPic);
    Map_RanMEM_Free(o.pArrowPic);
    o.lPointCount = 0;
    o.pstPoints = nullptr;
    o.lLineCount = 0;
    o.pstLines = nullptr;
    o.lPathPointCount = 0;
    o.pstPathPoints = nullptr;
    o.lPolyline1Count = 0;
    o.pstPolylines1 = nullptr;
    o.lPolyline2Count = 0;
    o.pstPolylines2 = nullptr;
    o.lRoundCount = 0;
    o.pstRoundPoints = nullptr;
    o.pJunctionPic = nullptr;
    o.lJunctionPicSize = 0;
    o.pSignPic = nullptr;
    o.lSignPicSize = 0;
    o.pArrowPic = nullptr;
    o.lArrowPicSize = 0;
}

int32_t MAPDATA_GetZoomLineObject(int32_t count, const void *tiles)
{
    const auto *lines = static_cast<const tagGLINEOBJ *>(tiles);
    if (lines == nullptr || count <= 0) {
        return kNothing;
    }
    tagGZOOMOBJECT &o = s_stZoomObject;
    o.pstLines = static_cast<tagGZOOMLINE *>(zd_Alloc(sizeof(tagGZOOMLINE) * static_cast<size_t>(count)));
    if (o.pstLines == nullptr) {
        return zd_Fail();
    }
    o.lLineCount = count;
    const auto *collect = reinterpret_cast<const tagGCOLLECTSORT *>(s_apHostCollect);
    const tagGCOLLECTTILES *order = collect != nullptr ? collect->pstLines : nullptr;
    for (int32_t t = 0; t < count; ++t) {
        const tagGLINEOBJ &tile = lines[t];
        const int32_t n = tile.pstItems != nullptr ? tile.u16ItemCount : 0;
        if (n == 0) {
            continue;
        }
        tagGZOOMLINE &entry = o.pstLines[t];
        entry.pstItems = static_cast<tagGZOOMLINEITEM *>(zd_Alloc(sizeof(tagGZOOMLINEITEM) * static_cast<size_t>(n)));
        if (entry.pstItems == nullptr) {
            return zd_Fail();
        }
        // The items in the collect record's draw order when it has this
        // tile, else in their own order.
        int32_t filled = 0;
        const auto put = [&](int32_t index) -> bool {
            if (index < 0 || index >= n || filled >= n) {
                return true;
            }
            const tagGLINEITEM &in = tile.pstItems[index];
            tagGZOOMLINEITEM &out = entry.pstItems[filled];
            out.ucClass = in.u8Class;
            out.ucFlags = in.u8Flags;
            out.ucStyle = in.u8Level;
            out.pstPoints = zd_CopyPoints(in.pstPoints, in.nPointCount, &out.lCount);
            entry.lCount = ++filled;
            return in.pstPoints == nullptr || in.nPointCount <= 0 || out.pstPoints != nullptr;
        };
        const tagGCOLLECTION *c = order != nullptr && order->pstTiles != nullptr && t < order->nTileCount
                                      ? &order->pstTiles[t]
                                      : nullptr;
        if (c != nullptr && c->pstPri != nullptr) {
            for (int32_t p = 0; p < c->nPriCount; ++p) {
                const tagGCOLLECTPRI &pri = c->pstPri[p];
                for (int32_t s = 0; pri.pstSec != nullptr && s < pri.nSecCount; ++s) {
                    const tagGCOLLECTSEC &sec = pri.pstSec[s];
                    for (int32_t k = 0; sec.pusIndex != nullptr && k < sec.nCount; ++k) {
                        if (!put(sec.pusIndex[k])) {
                            return zd_Fail();
                        }
                    }
                }
            }
        } else {
            for (int32_t i = 0; i < n; ++i) {
                if (!put(i)) {
                    return zd_Fail();
                }
            }
        }
    }
    return 0;
}

int32_t MAPDATA_GetZoomPathObject(const tagVMZOOMBLOCK *zoom)
{
    if (zoom == nullptr) {
        return kNothing;
    }
    const tagVMPATHOBJ *path = GMAPZOOM_Path(zoom);
    const int32_t first = path->nLines;
    const int32_t second = path->stArrow.nLines;
    const int32_t points = path->nPoints;
    if (first <= 0 && second <= 0 && points <= 0) {
        return kNothing;
    }
    tagGZOOMOBJECT &o = s_stZoomObject;
    void *obj = g_pstViewData != nullptr ? g_pstViewData->apMapObj[GMAPZOOM_VIEW_SLOT] : nullptr;
    // The route's angle through the junction on the screen, turned at the
    // zoom's centre; guidance's lists hold drawing points of the zoom map
    // object, the host gets their screen points.
    tagGMAPOBJINFO info{};
    const bool centred = obj != nullptr && MEK_GRA_GetMapObjInfo(obj, &info) == 0;
    tagGCONVERTANGLE turn = {static_cast<float>(360 - path->stArrow.sDirection), info.nCenterX, info.nCenterY, 0};
    if (centred) {
        MEK_GRA_ConvertAngle(obj, &turn);
    }
    o.lAngle = static_cast<int32_t>(turn.fAngle);
    const int32_t n1 = zd_LineItems(path->pstLines, first, &o.pstPolylines1);
    o.lPolyline1Count = n1 > 0 ? n1 : 0;
    if (n1 < 0) {
        o.lPolyline1Count = first;
        return zd_Fail();
    }
    const int32_t n2 = zd_LineItems(path->stArrow.pstLines, second, &o.pstPolylines2);
    o.lPolyline2Count = n2 > 0 ? n2 : 0;
    if (n2 < 0) {
        o.lPolyline2Count = second;
        return zd_Fail();
    }
    for (int32_t i = 0; i < o.lPolyline1Count; ++i) {
        zd_ToScreen(obj, o.pstPolylines1[i].pstPoints, o.pstPolylines1[i].lCount);
    }
    for (int32_t i = 0; i < o.lPolyline2Count; ++i) {
        zd_ToScreen(obj, o.pstPolylines2[i].pstPoints, o.pstPolylines2[i].lCount);
    }
    if (points > 0 && path->pstPoints != nullptr) {
        o.pstPathPoints = static_cast<tagGZOOMPOINT *>(zd_Alloc(sizeof(tagGZOOMPOINT) * static_cast<size_t>(points)));
        if (o.pstPathPoints == nullptr) {
            return zd_Fail();
        }
        o.lPathPointCount = points;
        for (int32_t i = 0; i < points; ++i) {
            const tagVMROUTEPOINTOBJ &p = path->pstPoints[i];
            tagGZOOMPOINT &out = o.pstPathPoints[i];
            out.lId = i;
            out.ucKind = static_cast<uint8_t>(p.nKind);
            out.us1 = p.ucAttr;
            // Guidance's anchor is a drawing point like its lines: the host
            // gets its screen point.
            tagGPOINT anchor = p.stScreen;
            zd_ToScreen(obj, &anchor, 1);
            out.fX = static_cast<float>(anchor.x);
            out.fY = static_cast<float>(anchor.y);
            out.lValue = p.nKind;
        }
    }
    // The zoom's centre on the screen.
    if (centred) {
        int32_t x = info.nCenterX;
        int32_t y = info.nCenterY;
        float sx = 0.0f;
        float sy = 0.0f;
        if (MEK_GRA_ConvertCoord(obj, 1, &x, &y, &sx, &sy) == 0) {
            o.alCentre[0] = static_cast<int32_t>(sx);
            o.alCentre[1] = static_cast<int32_t>(sy);
        }
    }
    return 0;
}

int32_t MAPDATA_GetZoomPointObject(int32_t count, const void *items)
{
    const auto *in = static_cast<const tagGPOINTOBJ *>(items);
    if (in == nullptr || count <= 0) {
        return kNothing;
    }
    tagGZOOMOBJECT &o = s_stZoomObject;
    o.pstPoints = static_cast<tagGZOOMPOINT *>(zd_Alloc(sizeof(tagGZOOMPOINT) * static_cast<size_t>(count)));
    if (o.pstPoints == nullptr) {
        return zd_Fail();
    }
    o.lPointCount = count;
    for (int32_t i = 0; i < count; ++i) {
        zd_PointFrom(o.pstPoints[i], in[i], i);
    }
    return 0;
}

int32_t MAPDATA_GetZoomRoundPointObject(int32_t count, const void *items)
{
    const auto *in = static_cast<const tagGPOINTOBJ *>(items);
    const int32_t n = count / 2;
    if (in == nullptr || n <= 0) {
        return kNothing;
    }
    tagGZOOMOBJECT &o = s_stZoomObject;
    o.pstRoundPoints = static_cast<tagGZOOMPOINT *>(zd_Alloc(sizeof(tagGZOOMPOINT) * static_cast<size_t>(n)));
    if (o.pstRoundPoints == nullptr) {
        return zd_Fail();
    }
    o.lRoundCount = n;
    // Each exit with its number; the second of the pair gives its value the
    // direction point's index.
    for (int32_t i = 0; i < n; ++i) {
        zd_PointFrom(o.pstRoundPoints[i], in[i], i);
        o.pstRoundPoints[i].lValue = n + i;
    }
    return 0;
}

int32_t MAPDATA_GetZoomVectorData(const tagVMZOOMBLOCK *zoom)
{
    if (g_pstViewData == nullptr || zoom == nullptr) {
        return kNothing;
    }
    void *obj = g_pstViewData->apMapObj[GMAPZOOM_VIEW_SLOT];
    if (obj == nullptr) {
        return kNothing;
    }
    // The frame's zoom lists stay as the zoom drawing prepared them.
    MEK_MAP_BeginPreDrawMap(obj, MAPCTRL_GetLabelBufferMode(), static_cast<int32_t>(GTickCount()));
    // Guidance builds the route's lists of the zoom in the zoom object's
    // memory, which the pre-draw has just started afresh: lists fetched
    // before it are gone, so they are fetched again (none when that fails).
    tagVMZOOMBLOCK lists;
    std::memset(&lists, 0, sizeof(lists));
    const tagVMZOOMBLOCK *path = MEK_GUIDE_GetZoomObject(&lists, obj) == 0 ? &lists : nullptr;
    tagGLINEOBJ *tiles = nullptr;
    const int32_t tileCount = MEK_MAP_GetLineObject(obj, &tiles);
    tagGPOINTOBJ *names = nullptr;
    const int32_t nameCount = MEK_MAP_GetRoadNameObject(obj, &names);
    tagGPOINTOBJ *round = nullptr;
    int32_t routeExit = -1;
    tagGMAPZOOMROADS roads{};
    roads.stEnterRoad = zoom->stView.stRoundabout;
    roads.stLeaveRoad = zoom->stView.stExit;
    const int32_t kind = GMAPZOOM_Kind(zoom);
    const int32_t roundCount =
        kind == 3 || kind == 4 ? MEK_MAP_GetRoundaboutExits(obj, &roads, &round, &routeExit) : 0;
    for (int32_t t = 0; tiles != nullptr && t < tileCount; ++t) {
        for (int32_t i = 0; tiles[t].pstItems != nullptr && i < tiles[t].u16ItemCount; ++i) {
            tagGLINEITEM &item = tiles[t].pstItems[i];
            if (item.pstPoints == nullptr || item.nPointCount <= 0) {
                continue;
            }
            tagGPOINT *out = nullptr;
            if (MEK_GRA_RefPointsTransferEx(obj, item.nPointCount, item.pstPoints, tiles[t].stRefPoint.x,
                                            tiles[t].stRefPoint.y, &out) == item.nPointCount &&
                out != nullptr && out != item.pstPoints) {
                std::memcpy(item.pstPoints, out, sizeof(tagGPOINT) * static_cast<size_t>(item.nPointCount));
            }
        }
    }
    for (tagGPOINTOBJ *list : {names, round}) {
        const int32_t n = list == names ? nameCount : roundCount;
        for (int32_t i = 0; list != nullptr && i < n; ++i) {
            zd_ToScreen(obj, &list[i].stPos, 1);
        }
    }
    std::memset(s_apHostCollect, 0, sizeof(s_apHostCollect));
    MEK_MAP_GetCollectSort(obj, kHostMask, s_apHostCollect);
    MEK_MAP_EndPreDrawMap(obj);
    int32_t r = MAPDATA_GetZoomLineObject(tileCount, tiles);
    if (r == kNoMemory) {
        return r;
    }
    r = MAPDATA_GetZoomPathObject(path);
    if (r == kNoMemory) {
        return r;
    }
    r = MAPDATA_GetZoomPointObject(nameCount, names);
    if (r == kNoMemory) {
        return r;
    }
    r = MAPDATA_GetZoomRoundPointObject(roundCount, round);
    return r == kNoMemory ? r : 0;
}

int32_t MAPDATA_GetZoomRealPicData(const tagVMZOOMBLOCK *zoom)
{
    if (zoom == nullptr) {
        return kNothing;
    }
    tagGZOOMOBJECT &o = s_stZoomObject;
    const int32_t r = zd_Picture(GMAPZOOM_PictureKey(zoom), &o.pJunctionPic, &o.lJunctionPicSize);
    return r == kNoMemory ? zd_Fail() : r;
}

int32_t MAPDATA_GetZoomRealETCData(const tagVMZOOMBLOCK *zoom)
{
    if (zoom == nullptr) {
        return kNothing;
    }
    tagGZOOMOBJECT &o = s_stZoomObject;
    const int32_t r = zd_Picture(GMAPZOOM_ArrowKey(zoom, 1), &o.pSignPic, &o.lSignPicSize);
    return r == kNoMemory ? zd_Fail() : r;
}

int32_t MAPDATA_GetZoomRealArrData(const tagVMZOOMBLOCK *zoom)
{
    if (zoom == nullptr) {
        return kNothing;
    }
    tagGZOOMOBJECT &o = s_stZoomObject;
    const int32_t r = zd_Picture(GMAPZOOM_ArrowKey(zoom, 0), &o.pArrowPic, &o.lArrowPicSize);
    return r == kNoMemory ? zd_Fail() : r;
}

int32_t MAPDATA_GetZoomViewObject(void *objects)
{
    if (g_pstViewData == nullptr) {
        return 1;
    }
    void *&slot = zd_ZoomSlot();
    if (slot == nullptr) {
        int32_t w = 0;
        int32_t h = 0;
        MAPGUD_GetZoomWH(0, &w, &h);
        if (MAPDATA_CreateZoomMapViewObj(w, h) != 0 || slot == nullptr) {
            return 1;
        }
    }
    tagVMZOOMBLOCK zoom;
    std::memset(&zoom, 0, sizeof(zoom));
    MEK_GUIDE_GetZoomObject(&zoom, slot);
    const int32_t kind = GMAPZOOM_Kind(&zoom);
    zd_SizeCheck(kind);
    tagGZOOMOBJECT &o = zd_Host();
    tagGMAPCARINFO car{};
    if (MAPPUB_GetCarInfoEx(slot, &car) == 0) {
        o.fCarX = car.afScreen[0];
        o.fCarY = car.afScreen[1];
        o.lCarDirection = static_cast<int32_t>(car.fDirection);
    }
    o.lZoomId = GMAPZOOM_JunctionId(&zoom);
    o.lZoomKind = kind;
    MAPDATA_FreeZoomObject();
    if (zd_IsVector(kind)) {
        MAPDATA_GetZoomVectorData(&zoom);
    } else if (GMAPZOOM_IsPictureKind(kind)) {
        if (MAPDATA_GetZoomRealPicData(&zoom) != kNoMemory && MAPDATA_GetZoomRealETCData(&zoom) != kNoMemory) {
            MAPDATA_GetZoomRealArrData(&zoom);
        }
    }
    if (objects != nullptr) {
        *static_cast<tagGZOOMOBJECT **>(objects) = &o;
    }
    return 0;
}
