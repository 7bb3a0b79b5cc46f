/*
 * The junction zoom's size, scale and pitch rules, the projection of its
 * objects, the roundabout-exit cache and the junction overview's small
 * operations (mapzoom.h, mapdraw.h).
 */
#include <cmath>
#include <cstring>

#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/guide/kernel/routemap.h"
#include "Engine/map/map_services.h"
#include "Engine/map/module/map2d.h"
#include "Engine/map/module/map2d_arrow.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mapdraw.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/mappub_util.h"
#include "Engine/map/view/mapzoom.h"

using namespace navi::mapview;

namespace {

// Distances (metres) of the scale and pitch rules.
constexpr int32_t kScaleStartFrom = 100;
constexpr int32_t kScaleEndAt = 50;
constexpr int32_t kShortApproach = 50;
constexpr int32_t kPitchFlatFrom = 150;
constexpr int32_t kPitchDownBelow = 100;
constexpr float kPitchFlat = 45.0f;
constexpr float kPitchDown = 90.0f;
constexpr double kScaleTolerance = 1e-12;
constexpr int32_t kTopLevel = 14;

tagGMAPGUIDESTATE *ctl_State() { return g_pstMapGuide != nullptr ? &g_pstMapGuide->stState : nullptr; }

void *ctl_ZoomObject() { return g_pstViewData != nullptr ? g_pstViewData->apMapObj[GMAPZOOM_VIEW_SLOT] : nullptr; }

// Current zoom kind: the one the view was last sized for, else guidance's.
int32_t ctl_CurrentKind()
{
    if (g_pstPub != nullptr && g_pstPub->stState.lZoomSizeKind >= 0) {
        return g_pstPub->stState.lZoomSizeKind;
    }
    const tagVMZOOMBLOCK *z = GMAPZOOM_Block();
    return z != nullptr ? GMAPZOOM_Kind(z) : GMAPZOOM_KIND_VECTOR;
}

int32_t ctl_RectParam(int32_t kind)
{
    const bool portrait = Param(G_SYS_ORIENTATION) == 1;
    if (kind == 0 || kind == 3 || kind == 4) {
        return portrait ? G_VRECT_ZOOM : G_HRECT_ZOOM;
    }
    if (kind == 1) {
        return portrait ? G_VRECT_ZOOM1 : G_HRECT_ZOOM1;
    }
    return portrait ? G_VRECT_ZOOM2 : G_HRECT_ZOOM2;
}

// Releases the cached roundabout exits (texts and records).
void ctl_FreeRound(tagGMAPGUIDESTATE *s)
{
    auto *exits = static_cast<tagGPOINTOBJ *>(s->stRound.pstExits);
    for (int32_t i = 0; exits != nullptr && i < s->stRound.lCount; ++i) {
        Map_RanMEM_Free(exits[i].pText);
    }
    Map_RanMEM_Free(exits);
    s->stRound.pstExits = nullptr;
    s->stRound.lCount = 0;
    s->stRound.lRouteExit = -1;
}

}  // namespace

/* ---- Zoom rectangle and size ----------------------------------------------------------- */

int32_t MAPGUD_GetZoomRectOfKind(int32_t kind, tagGRECT *rect)
{
    if (rect == nullptr) {
        return 1;
    }
    *rect = RectParam(ctl_RectParam(kind));
    return 0;
}

int32_t MAPGUD_GetZoomRect(tagGRECT *rect) { return MAPGUD_GetZoomRectOfKind(ctl_CurrentKind(), rect); }

int32_t MAPGUD_GetZoomPoint(int32_t kind, int32_t *x, int32_t *y)
{
    tagGRECT r{};
    MAPGUD_GetZoomRectOfKind(kind, &r);
    if (x != nullptr) *x = r.left;
    if (y != nullptr) *y = r.top;
    return 0;
}

int32_t MAPGUD_GetZoomWH(int32_t kind, int32_t *width, int32_t *height)
{
    tagGRECT r{};
    MAPGUD_GetZoomRectOfKind(kind, &r);
    if (width != nullptr) *width = r.right - r.left + 1;
    if (height != nullptr) *height = r.bottom - r.top + 1;
    return 0;
}

int32_t MAPGUD_GetZoomViewKind(void)
{
    const tagVMZOOMBLOCK *z = GMAPZOOM_Block();
    if (z == nullptr || MEK_GUIDE_GetParam(GMAPZOOM_GUIDE_EXISTS) != 1) {
        return 0;
    }
    const int32_t kind = GMAPZOOM_Kind(z);
    return GMAPZOOM_IsPictureKind(kind) ? kind : 0;
}

int32_t MAPGUD_SetZoomSize(int32_t kind)
{
    const int32_t id = ctl_RectParam(kind);
    tagGRECT r = RectParam(id);
    CFG_SetParam(id, &r);
    const int32_t w = r.right - r.left + 1;
    const int32_t h = r.bottom - r.top + 1;
    if (w <= 0 || h <= 0) {
        return 1;
    }
    MAPPUB_SetMapSize(1, w, h);
    return MAPDATA_CreateZoomMapViewObj(w, h);
}

/* ---- Scale and pitch ------------------------------------------------------------------------ */

float MAPGUD_SnapScaleUp(float value)
{
    // The smallest table value not below the value (compared as integers).
    for (int32_t level = kTopLevel; level >= 0; --level) {
        const float t = MAPCTRL_GetLevelScale(level);
        if (static_cast<int64_t>(t) >= static_cast<int64_t>(value)) {
            return t;
        }
    }
    return value;
}

float MAPGUD_ZoomScaleRule(int32_t distance, int32_t firstDistance, float start, float end, int32_t *inJunction)
{
    if (distance >= kScaleStartFrom) {
        return start;
    }
    if (distance > kScaleEndAt) {
        const float base = firstDistance <= kShortApproach ? static_cast<float>(kShortApproach)
                                                            : static_cast<float>(kScaleStartFrom);
        const float s = static_cast<float>(distance) / base * start;
        if (static_cast<double>(s) > kScaleTolerance && static_cast<double>(start) - end > kScaleTolerance) {
            return s > end ? s : end;
        }
        return end;
    }
    if (inJunction != nullptr) {
        *inJunction = 1;
    }
    return end;
}

float MAPGUD_ZoomPitchRule(int32_t distance)
{
    if (distance >= kPitchFlatFrom) {
        return kPitchFlat;
    }
    if (distance >= kPitchDownBelow) {
        const float p = (1.0f - static_cast<float>(distance) / 180.0f) * 90.0f + 30.0f;
        return p < kPitchDown ? p : kPitchDown;
    }
    return kPitchDown;
}

float MAPGUD_SetZoomScale(int32_t distance)
{
    tagGMAPGUIDESTATE *s = ctl_State();
    if (s == nullptr) {
        return 0.0f;
    }
    const float scale = MAPGUD_ZoomScaleRule(distance, s->lFirstDistance, s->fStartScale, s->fEndScale, &s->bCarInJunction);
    if (void *obj = ctl_ZoomObject()) {
        MEK_GRA_ScaleMap(obj, scale);
    }
    return scale;
}

float MAPGUD_SetZoomPitchAngle(int32_t distance)
{
    const float pitch = MAPGUD_ZoomPitchRule(distance);
    if (void *obj = ctl_ZoomObject()) {
        MEK_GRA_PitchMap(obj, pitch);
    }
    return pitch;
}

int32_t MAPGUD_PreGetZoomMapData(void *mapObj, void *zoom)
{
    tagGMAPGUIDESTATE *s = ctl_State();
    const auto *z = static_cast<const tagVMZOOMBLOCK *>(zoom);
    void *obj = mapObj != nullptr ? mapObj : ctl_ZoomObject();
    if (s == nullptr || z == nullptr || obj == nullptr) {
        return 1;
    }
    const int32_t d = GMAPZOOM_Distance(z);
    const int32_t kind = GMAPZOOM_Kind(z);
    if (s->lFirstDistance <= 0 || GMAPZOOM_JunctionId(z) != s->lZoomJunctionId) {
        s->fStartScale = MAPGUD_SnapScaleUp(GMAPZOOM_StartScale(z));
        const float smallest = MAPCTRL_GetLevelScale(kTopLevel);
        const float end = GMAPZOOM_EndScale(z);
        s->fEndScale = end < smallest ? smallest : end;
        s->lZoomJunctionId = GMAPZOOM_JunctionId(z);
        s->lFirstDistance = d;
        // A new junction: the car has not reached it yet.
        s->bCarInJunction = 0;
        tagVMROUTELISTREC *list = nullptr;
        const int32_t count = MEK_GUIDE_GetStaticRoadList(nullptr, &list);
        int32_t found = -1;
        for (int32_t i = 0; list != nullptr && i < count; ++i) {
            if (std::memcmp(&list[i].stRoadID, GMAPZOOM_RoadID(z), sizeof(tagGVAEOBJECTID)) == 0) {
                found = i;
                break;
            }
        }
        const int32_t index = (found >= 0 ? found : s->lJunctionListIndex) - 1;
        s->lJunctionListIndex = index > 0 ? index : 0;
        MEK_GRA_ScaleMap(obj, s->fStartScale);
    }
    tagVMCURCARINFO car{};
    car.nRoad = -1;
    MEK_GUIDE_GetCurCarInfo(&car);
    if ((kind != 3 && kind != 4) || car.nRoad < s->lJunctionListIndex) {
        const float scale = MAPGUD_ZoomScaleRule(d, s->lFirstDistance, s->fStartScale, s->fEndScale, &s->bCarInJunction);
        MEK_GRA_ScaleMap(obj, scale);
        MEK_GRA_PitchMap(obj, MAPGUD_ZoomPitchRule(d));
    } else {
        s->bCarInJunction = 1;
        MEK_GRA_ScaleMap(obj, s->fEndScale);
        MEK_GRA_PitchMap(obj, kPitchDown);
    }
    return 0;
}

/* ---- Points of the zoom -------------------------------------------------------------------- */

int32_t MAPGUD_ZoomPointTransfer(void)
{
    void *obj = ctl_ZoomObject();
    if (g_pstViewData == nullptr || obj == nullptr) {
        return 1;
    }
    tagGMAPVIEWFRAME &f = g_pstViewData->stFrame;
    const bool gl = OpenGL();
    const bool floats = Antialias();
    if (!gl) {
        const auto *lines = static_cast<const tagGLINEOBJ *>(f.pLines);
        for (int32_t t = 0; lines != nullptr && t < f.lZoomLineCount; ++t) {
            for (int32_t i = 0; lines[t].pstItems != nullptr && i < lines[t].u16ItemCount; ++i) {
                ProjectInPlace(obj, lines[t].pstItems[i].pstPoints, lines[t].pstItems[i].nPointCount, floats);
            }
        }
    }
    if (!(gl && Param(G_MAP_STYLE) == 1)) {
        auto *names = static_cast<tagGPOINTOBJ *>(f.pRoadNames);
        for (int32_t i = 0; names != nullptr && i < f.lRoadNameCount; ++i) {
            ProjectInPlace(obj, &names[i].stPos, 1, floats);
        }
    }
    return 0;
}

int32_t MAPGUD_GetRoundPoint(void *mapObj, void *zoom)
{
    tagGMAPGUIDESTATE *s = ctl_State();
    const auto *z = static_cast<const tagVMZOOMBLOCK *>(zoom);
    if (s == nullptr || z == nullptr) {
        return 1;
    }
    const int32_t kind = GMAPZOOM_Kind(z);
    if (kind != 3 && kind != 4) {
        ctl_FreeRound(s);
        s->lRoundJunctionId = -1;
        return 0;
    }
    if (GMAPZOOM_JunctionId(z) == s->lRoundJunctionId) {
        return 0;
    }
    ctl_FreeRound(s);
    void *obj = mapObj != nullptr ? mapObj : ctl_ZoomObject();
    tagGMAPZOOMROADS roads{};
    roads.stEnterRoad = z->stView.stRoundabout;
    roads.stLeaveRoad = z->stView.stExit;
    tagGPOINTOBJ *items = nullptr;
    int32_t routeExit = -1;
    const int32_t total = obj != nullptr ? MEK_MAP_GetRoundaboutExits(obj, &roads, &items, &routeExit) : 0;
    if (total < 2 || items == nullptr) {
        s->lRoundJunctionId = GMAPZOOM_JunctionId(z);
        return 0;
    }
    const int32_t n = total / 2;
    auto *copy = static_cast<tagGPOINTOBJ *>(Map_RanMEM_Malloc(static_cast<int32_t>(sizeof(tagGPOINTOBJ)) * 2 * n));
    if (copy == nullptr) {
        return 2;
    }
    std::memset(copy, 0, sizeof(tagGPOINTOBJ) * static_cast<size_t>(2 * n));
    s->stRound.pstExits = copy;
    s->stRound.lCount = 2 * n;
    for (int32_t i = 0; i < n; ++i) {
        copy[i] = items[i];
        copy[i].pText = nullptr;
        copy[i].nTextLen = 0;
        // The exit number's text: at most its stated length, never past a
        // short text's end, always terminated.
        int32_t len = 0;
        if (items[i].pText != nullptr) {
            while (len < items[i].nTextLen && len < GMAPZOOM_TEXT_UNITS && items[i].pText[len] != 0) {
                ++len;
            }
        }
        auto *text = static_cast<GCHAR *>(Map_RanMEM_Malloc(static_cast<int32_t>(sizeof(GCHAR)) * (len + 1)));
        if (text == nullptr) {
            ctl_FreeRound(s);
            return 2;
        }
        if (len > 0) {
            std::memcpy(text, items[i].pText, sizeof(GCHAR) * static_cast<size_t>(len));
        }
        text[len] = 0;
        copy[i].pText = text;
        copy[i].nTextLen = len;
        // The second half keeps only where the exit leads.
        copy[n + i].nType = items[n + i].nType;
        copy[n + i].stPos = items[n + i].stPos;
    }
    s->stRound.lRouteExit = routeExit;
    s->lRoundJunctionId = GMAPZOOM_JunctionId(z);
    return 0;
}

/* ---- Junction overview ---------------------------------------------------------------------- */

int32_t MAPGUD_CalCrossViewAngle(int32_t row, const tagGROUTELINEOBJ *lines, int32_t lineCount, float *angle)
{
    if (row < 1 || lines == nullptr || angle == nullptr || row - 1 >= lineCount) {
        return 1;
    }
    const tagGROUTELINEOBJ &line = lines[row - 1];
    if (line.pstPoints == nullptr || line.nPointCount < 2) {
        return 1;
    }
    const tagGPOINT &a = line.pstPoints[line.nPointCount - 2];
    const tagGPOINT &b = line.pstPoints[line.nPointCount - 1];
    *angle = MEK_GRA_CalcDir(a.x, a.y, b.x, b.y);
    return 0;
}

int32_t MAPGUD_ViewCrossMove(int32_t road, int32_t step)
{
    if (road < 0 || step < 0 || g_pstViewData == nullptr) {
        return 0;
    }
    tagGROUTELINEOBJ *lines = nullptr;
    const int32_t count = MEK_GUIDE_GetRouteLineObject(nullptr, &lines);
    const int32_t at = road == 0 ? 0 : road - 1;
    if (lines == nullptr || at >= count || lines[at].pstPoints == nullptr || lines[at].nPointCount < 1) {
        return 0;
    }
    const tagGPOINT &p = road == 0 ? lines[0].pstPoints[0] : lines[at].pstPoints[lines[at].nPointCount - 1];
    if (p.x <= 0 || p.y <= 0 || road != step) {
        return 0;
    }
    void *obj = g_pstViewData->apMapObj[GMAPVIEW_TYPE_CROSS];
    tagGMAPOBJINFO info{};
    if (obj != nullptr && MEK_GRA_GetMapObjInfo(obj, &info) == 0 && info.nCenterX == p.x && info.nCenterY == p.y) {
        return 0;
    }
    return 1;
}

int32_t MAPGUD_ViewCrossZoom(int32_t road, int32_t step)
{
    if (road != step || g_pstViewData == nullptr) {
        return 0;
    }
    void *obj = g_pstViewData->apMapObj[GMAPVIEW_TYPE_CROSS];
    tagGMAPOBJINFO info{};
    if (obj == nullptr || MEK_GRA_GetMapObjInfo(obj, &info) != 0) {
        return 1;
    }
    return MAPDATA_GetScaleLevel(info.fScaleValue) != 12 ? 1 : 0;
}
