/*
 * The middle layer's coordinate services and map-view queries: conversions
 * between geographic and screen points, position codes, the national offset,
 * distances and directions, line clipping, the map views by type and their
 * state, the special views (journey overview, POI, position code, junction),
 * and the small view settings the host passes through.
 *
 * Reads and sets the map managers' state (g_pstViewData, g_pstPub), calls the
 * map scene through the kernel facade (MEK_GRA_*, MEK_MATH_*) and the map
 * managers. Called by the public API and the business-layer map module from
 * the host's main thread (map drawing holds the guidance lock).
 */
#include <cmath>
#include <cstring>

#include "Engine/frame/base/gmem.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/guide/gud_services.h"
#include "Engine/map/map_services.h"
#include "Engine/map/scene_services.h"
#include "vmmid_calls_targets.h"
#include "vmmid_forward_targets.h"

GDAYNIGHTMODECB g_pModeChage = nullptr;
GGETUSERELEMENTCB g_pGetElement = nullptr;

namespace {

constexpr int32_t kRefused = 1;
constexpr int32_t kNoData = 3;
constexpr int32_t kNoMemory = 2;
constexpr int32_t kFailed = -1;
constexpr int32_t kOutOfRange = 13;
constexpr int32_t kSoftwareOnly = 9;

// Conversion directions of MEK_GRA_ConvertCoord.
constexpr int32_t kScreenToGeo = 0;
constexpr int32_t kGeoToScreen = 1;

// Position codes: 14 characters (the caller's text holds a terminator more).
constexpr int32_t kSPCodeUnits = 14;
// Points a position code may name: longitude -180..180, latitude 0..89
// degrees (millionths).
constexpr int32_t kMaxLongitude = 180000000;
constexpr int32_t kMaxLatitude = 89000000;

// The national offset gets a fixed time and precision with each position.
constexpr tagGDATETIME kOffsetTime = {{2012, 5, 9}, {8, 40, 50, 0}};
constexpr int32_t kOffsetValue = 10;
constexpr int32_t kOffsetDone = 1;

// A special view shows its point at level 12, looking straight down, north up.
constexpr int32_t kSpecialViewLevel = 12;
constexpr float kStraightDown = 90.0f;
constexpr float kNorthUp = 0.0f;
// tagGSETMAPVIEWMODE: any mode, set at once.
constexpr int32_t kSetViewModeAny = 2;
// The first (and, with the view already straight down and north up, only)
// step of a view-mode change.
constexpr int32_t kFirstStep = 0;

// The journey overview grows by a sixth of its size on every side.
constexpr int32_t kJourneyMarginDivisor = 6;
constexpr int32_t kJourneyRows = 7;

// A view's top quarter is above the horizon of the 3D view.
constexpr float kHorizonFraction = 0.25f;
// Under the two-mode scheme a view pitched this far or more is in the 3D mode.
constexpr float kPitchedView = 89.0f;

// Results of the junction view steps.
constexpr int32_t kCrossUnchanged = 8;
constexpr int32_t kCrossGoingOn = 7;
constexpr int32_t kCrossFinished = 16;

// Zoom-view kinds reported by VMMID_GetCurrentZoomViewInfo.
constexpr int32_t kZoomKindPicture = 0;
constexpr int32_t kZoomKindOther = 1;
constexpr int32_t kZoomKindVector = 2;

// The screen points of the last line clip (VMMID_LineClipConvert).
tagFGCOORD *s_pstClipPoints = nullptr;
int32_t s_nClipCapacity = 0;

// The junction view: the road it was built for, the road whose animation ran
// last, and the screen orientation it was shown with.
int32_t s_lCrossRoad = -1;
int32_t s_lLastCross = -1;
int32_t s_lCrossOrientation = -1;

int32_t q_ReadParam(int32_t id)
{
    int32_t value = 0;
    CFG_GetParam(id, &value);
    return value;
}

bool q_SlotOfType(int32_t type, int32_t *slot)
{
    if (type < 0 || type >= GMAPVIEW_SLOT_COUNT || type == 11 || type == 12) {
        return false;
    }
    *slot = type == GMAPVIEW_TYPE_MAIN2 ? GMAPVIEW_TYPE_MAIN : type;
    return true;
}

// The given view, or the main view for null; null when there is none.
void *q_ViewOrMain(void *view)
{
    if (view != nullptr) {
        return view;
    }
    void *main = nullptr;
    VMMID_GetMapViewHandle(GMAPVIEW_TYPE_MAIN, &main);
    return main;
}

// The view type of a view object: the map view's slot that holds it (the
// view shown last when no slot does).
int32_t q_ViewTypeOf(void *view)
{
    if (g_pstViewData == nullptr) {
        return GMAPVIEW_TYPE_MAIN;
    }
    for (int32_t type = 0; type < GMAPVIEW_SLOT_COUNT; ++type) {
        if (g_pstViewData->apMapObj[type] == view) {
            return type;
        }
    }
    return g_pstViewData->eCurViewType;
}

// The map mode the map view shows: its view mode, or under the two-mode
// scheme the 3D mode whenever the view is pitched.
int32_t q_MapModeOf(float pitch)
{
    const int32_t mode = g_pstViewData != nullptr ? g_pstViewData->eViewMode : GMAP_VIEWMODE_NORTHUP;
    if (q_ReadParam(G_MAP_MODE2) != 0 && pitch <= kPitchedView) {
        return GMAP_VIEWMODE_3D;
    }
    return mode;
}

void *q_ViewOfType(int32_t type)
{
    void *view = nullptr;
    VMMID_GetMapViewHandle(type, &view);
    return view;
}

int32_t q_CentreOn(void *view, const tagGCOORD &point)
{
    tagGMOVEMAP move;
    move.eOP = GMOVEMAP_TO_COORD;
    move.deltaCoord = point;
    return MAPCTRL_MoveMap(view, &move);
}

// Level 12, straight down, north up, the plain view mode.
void q_ResetSpecialView(void *view)
{
    MEK_GRA_ScaleMap(view, MAPCTRL_GetLevelScale(kSpecialViewLevel));
    MEK_GRA_PitchMap(view, kStraightDown);
    MEK_GRA_RotateMap(view, kNorthUp);
    MAPCTRL_SetMapViewMode(view, kSetViewModeAny, GMAP_VIEWMODE_NORTHUP, kFirstStep, 0);
}

void q_Grow(tagGRECT *box, bool *empty, const tagGCOORD &point)
{
    if (*empty) {
        *box = {point.x, point.y, point.x, point.y};
        *empty = false;
        return;
    }
    box->left = point.x < box->left ? point.x : box->left;
    box->right = point.x > box->right ? point.x : box->right;
    box->top = point.y < box->top ? point.y : box->top;
    box->bottom = point.y > box->bottom ? point.y : box->bottom;
}

// Room for count clipped points; false when there is no memory.
bool q_ReserveClip(int32_t count)
{
    if (count <= s_nClipCapacity) {
        return true;
    }
    auto *points = static_cast<tagFGCOORD *>(Gmalloc(sizeof(tagFGCOORD) * static_cast<size_t>(count)));
    if (points == nullptr) {
        return false;
    }
    Gfree(s_pstClipPoints);
    s_pstClipPoints = points;
    s_nClipCapacity = count;
    return true;
}

}  // namespace

/* ---- Coordinates ------------------------------------------------------------------------ */

int32_t VMMID_CoordConvert(void *view, int32_t direction, tagFGCOORD *screen, tagGCOORD *geo)
{
    if (screen == nullptr || geo == nullptr) {
        return kRefused;
    }
    view = q_ViewOrMain(view);
    if (view == nullptr) {
        return kFailed;
    }
    int32_t x = geo->x;
    int32_t y = geo->y;
    float sx = screen->x;
    float sy = screen->y;
    if (MEK_GRA_ConvertCoord(view, direction, &x, &y, &sx, &sy) != 0) {
        return kFailed;
    }
    if (direction == kScreenToGeo) {
        geo->x = x;
        geo->y = y;
        return 0;
    }
    // Above the horizon of the pitched view a point has no sensible place.
    if (g_pstViewData != nullptr && g_pstViewData->eViewMode == GMAP_VIEWMODE_3D &&
        sy < static_cast<float>(g_pstViewData->lViewHeight) * kHorizonFraction) {
        screen->x = -1.0f;
        screen->y = -1.0f;
        return kFailed;
    }
    screen->x = sx;
    screen->y = sy;
    return 0;
}

int32_t VMMID_GeoCoordToSP(const tagGCOORD *coord, char *code)
{
    if (coord == nullptr || code == nullptr) {
        return kRefused;
    }
    // Room for the code, its terminator and one unit to spare.
    GCHAR text[kSPCodeUnits + 2] = {};
    // The map scene answers with the code's length, 0 when it could not make one.
    if (MEK_MATH_Geo2SP(coord->x, coord->y, text) != kSPCodeUnits) {
        return kFailed;
    }
    text[kSPCodeUnits] = 0;
    int32_t i = 0;
    for (; i < kSPCodeUnits && text[i] != 0; ++i) {
        code[i] = static_cast<char>(text[i] < 0x80 ? text[i] : '?');
    }
    code[i] = 0;
    return 0;
}

int32_t VMMID_SPToGeoCoord(const char *code, tagGCOORD *coord)
{
    if (code == nullptr || coord == nullptr) {
        return kRefused;
    }
    // One unit more than a code holds, so that an overlong code stays unreadable.
    GCHAR text[kSPCodeUnits + 2] = {};
    for (int32_t i = 0; i < kSPCodeUnits + 1 && code[i] != 0; ++i) {
        text[i] = static_cast<unsigned char>(code[i]);
    }
    int32_t x = 0;
    int32_t y = 0;
    if (MEK_MATH_SP2Geo(text, &x, &y) != 0) {
        return kRefused;
    }
    if (x < -kMaxLongitude || x > kMaxLongitude || y < 0 || y > kMaxLatitude) {
        return kOutOfRange;
    }
    coord->x = x;
    coord->y = y;
    return 0;
}

int32_t VMMID_WGSToVMCoord(const tagGCOORD *wgs, tagGCOORD *vm)
{
    if (wgs == nullptr || vm == nullptr || wgs->x < 0 || wgs->y < 0) {
        return kRefused;
    }
    tagGO2FIX fix;
    std::memset(&fix, 0, sizeof(fix));
    fix.stTime = kOffsetTime;
    fix.lValue = kOffsetValue;
    fix.x = wgs->x;
    fix.y = wgs->y;
    int32_t moved[2] = {0, 0};
    if (O2(&fix, moved) != kOffsetDone) {
        return kFailed;
    }
    vm->x = moved[0];
    vm->y = moved[1];
    return 0;
}

int32_t VMMID_CalcDistance(const tagGCOORD *from, const tagGCOORD *to, int32_t *metres)
{
    if (from == nullptr || to == nullptr || metres == nullptr) {
        return kRefused;
    }
    *metres = MEK_MATH_CalcDist(from->x, from->y, to->x, to->y);
    return 0;
}

int32_t VMMID_CalcAngle(const int32_t *from, const tagGCOORD *to, float *angle)
{
    if (from == nullptr || to == nullptr || angle == nullptr) {
        return kRefused;
    }
    *angle = MEK_GRA_CalcDir(from[0], from[1], to->x, to->y);
    return 0;
}

/* The map scene clips into pieces and hands out its own work buffer with the
 * points of all pieces one after the other; they are copied into a buffer
 * of the middle layer that grows to the number of points the clip gave. */
int32_t VMMID_LineClipConvert(const tagGCOORD *points, int32_t count, const tagFGCOORD **outPoints,
                              int32_t *outCount)
{
    if (points == nullptr || outPoints == nullptr || outCount == nullptr || count < 2) {
        return kRefused;
    }
    *outPoints = nullptr;
    *outCount = 0;
    void *view = q_ViewOrMain(nullptr);
    if (view == nullptr) {
        return kFailed;
    }
    // A clip of count points gives fewer pieces than points.
    auto *pieceCounts = static_cast<int32_t *>(Gmalloc(sizeof(int32_t) * static_cast<size_t>(count)));
    if (pieceCounts == nullptr) {
        return kNoMemory;
    }
    std::memset(pieceCounts, 0, sizeof(int32_t) * static_cast<size_t>(count));
    void *clipped = nullptr;
    const int32_t pieces = MEK_GRA_LinetoLine(view, const_cast<tagGCOORD *>(points), count, &clipped, pieceCounts);
    if (pieces < 0) {
        Gfree(pieceCounts);
        return kFailed;
    }
    int64_t total = 0;
    for (int32_t i = 0; i < pieces && i < count; ++i) {
        if (pieceCounts[i] > 0) {
            total += pieceCounts[i];
        }
    }
    Gfree(pieceCounts);
    if (total == 0) {
        return 0;
    }
    if (clipped == nullptr || total > INT32_MAX / static_cast<int64_t>(sizeof(tagFGCOORD))) {
        return kFailed;
    }
    if (!q_ReserveClip(static_cast<int32_t>(total))) {
        return kNoMemory;
    }
    std::memcpy(s_pstClipPoints, clipped, sizeof(tagFGCOORD) * static_cast<size_t>(total));
    *outPoints = s_pstClipPoints;
    *outCount = static_cast<int32_t>(total);
    return 0;
}

/* ---- Map views ---------------------------------------------------------------------------- */

int32_t VMMID_GetMapViewHandle(int32_t type, void **view)
{
    int32_t slot = 0;
    if (view == nullptr || !q_SlotOfType(type, &slot)) {
        return kRefused;
    }
    *view = g_pstViewData != nullptr ? g_pstViewData->apMapObj[slot] : nullptr;
    return *view != nullptr ? 0 : kFailed;
}

int32_t VMMID_GetMapView(tagGMAPVIEW *view)
{
    if (view == nullptr || g_pstViewData == nullptr || g_pstViewData->pstFrameBuffer == nullptr) {
        return kNoData;
    }
    const tagGMAPVIEWDATA &data = *g_pstViewData;
    std::memset(view, 0, sizeof(*view));
    view->eViewType = data.eCurViewType;
    view->lScaleLevel = data.lScaleLevel;
    void *object = nullptr;
    const int32_t found = VMMID_GetMapViewHandle(data.eCurViewType, &object);
    if (found != 0) {
        return found;
    }
    int32_t x = data.stCarCoord.x;
    int32_t y = data.stCarCoord.y;
    MEK_GRA_ConvertCoord(object, kGeoToScreen, &x, &y, &view->stCarScreen.x, &view->stCarScreen.y);
    view->fViewState = data.fViewState;
    view->stFrameBuffer = *data.pstFrameBuffer;
    // The ruler stands for the level's metres and is as long as the scene
    // draws them north-south at the view's centre (the scene's pixels per
    // metre). The level table's own pixels only stand in when the scene
    // cannot tell: they assume a scale the scene does not draw.
    if (g_pstPub != nullptr && data.lScaleLevel >= 0 && data.lScaleLevel < GMAP_LEVEL_COUNT) {
        const float metres = g_pstPub->afScaleValues[data.lScaleLevel];
        const float pixels = g_pstPub->afScalePixels[data.lScaleLevel];
        tagGMAPOBJINFO info;
        std::memset(&info, 0, sizeof(info));
        if (MEK_GRA_GetMapObjInfo(object, &info) == 0 && info.fPixPerMetre > 0.0f &&
            std::isfinite(info.fPixPerMetre)) {
            // Rounded: a whole pixel off on a 50 px ruler is 2 %.
            view->lRulerLength = static_cast<int32_t>(std::lround(metres * info.fPixPerMetre));
        } else if (data.fScaleValue > 0.0f && pixels > 0.0f) {
            view->lRulerLength = static_cast<int32_t>(metres / (data.fScaleValue / pixels));
        }
    }
    return 0;
}

int32_t VMMID_GetMapObjectInfo(void *view, tagGMAPVIEWINFO *info)
{
    if (info == nullptr) {
        return kFailed;
    }
    view = q_ViewOrMain(view);
    if (view == nullptr) {
        return kFailed;
    }
    tagGMAPOBJINFO object;
    std::memset(&object, 0, sizeof(object));
    if (MEK_GRA_GetMapObjInfo(view, &object) != 0) {
        return kFailed;
    }
    std::memset(info, 0, sizeof(*info));
    info->eViewType = q_ViewTypeOf(view);
    info->lScaleLevel = MAPDATA_GetScaleLevel(object.fScaleValue);
    info->fScaleValue = object.fScaleValue;
    info->fPitchAngle = object.fPitchAngle;
    info->fMapAngle = object.fMapAngle;
    info->fMinPitchAngle = object.fMinPitchAngle;
    info->eMapMode = q_MapModeOf(object.fPitchAngle);
    info->eCameraType = object.nCameraType;
    info->stCenter = {object.nCenterX, object.nCenterY};
    info->bRealCity = MEK_MAP_IsRealCityExist() == 1 ? 1 : 0;
    return 0;
}

int32_t VMMID_ShowMapView(int32_t type, const tagGRECT *screen)
{
    if (type != GMAPVIEW_TYPE_JOURNEY) {
        return 0;
    }
    if (screen == nullptr || screen->left >= screen->right || screen->top >= screen->bottom) {
        return kRefused;
    }
    if (g_pstViewData == nullptr) {
        return kFailed;
    }
    tagGRECT box = {0, 0, 0, 0};
    bool empty = true;
    tagGMAPCARINFO car;
    std::memset(&car, 0, sizeof(car));
    if (MAPPUB_GetCarInfoEx(nullptr, &car) == 0) {
        q_Grow(&box, &empty, car.stCoord);
    }
    const tagGPOI *rows = nullptr;
    int32_t points = 0;
    if (JNY_GetJourneyPoint(&rows) == 0 && rows != nullptr) {
        for (int32_t row = 0; row < kJourneyRows; ++row) {
            if (rows[row].stCoord.x > 0 && rows[row].stCoord.y > 0) {
                q_Grow(&box, &empty, rows[row].stCoord);
                ++points;
            }
        }
    }
    if (points == 0) {
        return kNoData;
    }
    const int32_t marginX = (box.right - box.left) / kJourneyMarginDivisor;
    const int32_t marginY = (box.bottom - box.top) / kJourneyMarginDivisor;
    box.left -= marginX;
    box.right += marginX;
    box.top -= marginY;
    box.bottom += marginY;
    g_pstViewData->stJourneyBox = box;
    g_pstViewData->stJourneyScreen = *screen;
    return 0;
}

int32_t VMMID_MapViewPOI(const tagGPOI *poi, int32_t highlight)
{
    if (poi == nullptr) {
        return kRefused;
    }
    if (poi->stCoord.x < 0 || poi->stCoord.y < 0) {
        return kFailed;
    }
    MAPDATA_CreatePOIMapObj();
    void *view = q_ViewOfType(GMAPVIEW_TYPE_POI);
    if (view == nullptr) {
        return kFailed;
    }
    if (highlight == 1) {
        if (CFG_Is4Conti() == 1 && g_pstPub != nullptr) {
            // The fourth word of the record (its category) selects the
            // four-continent data's drawing.
            g_pstPub->lFourContiWord = poi->lCategoryID;
        }
        if (g_pstViewData != nullptr) {
            g_pstViewData->stHighlightCoord = poi->stCoord;
            Gstrlcpy(g_pstViewData->szHighlightName, poi->szName, GMAX_NAME);
        }
    }
    q_ResetSpecialView(view);
    return q_CentreOn(view, poi->stCoord);
}

int32_t VMMID_MapViewSP(const char *code, int32_t reset)
{
    if (code == nullptr) {
        return kRefused;
    }
    MAPDATA_CreateSPMapObj();
    void *view = q_ViewOfType(GMAPVIEW_TYPE_SP);
    if (view == nullptr) {
        return kFailed;
    }
    tagGCOORD point = {0, 0};
    if (VMMID_SPToGeoCoord(code, &point) != 0) {
        return kNoData;
    }
    if (reset == 1) {
        q_ResetSpecialView(view);
    }
    return q_CentreOn(view, point);
}

int32_t VMMID_ViewCross(int32_t road, int32_t step, int32_t keep, int32_t rotate)
{
    if (GUD_FindRoadID(road) != 1) {
        return kRefused;
    }
    const int32_t orientation = q_ReadParam(G_SYS_ORIENTATION);
    if (road == s_lLastCross && keep == 0 && orientation == s_lCrossOrientation) {
        // Both are asked: each applies its own change.
        const int32_t moved = MAPGUD_ViewCrossMove(road, step);
        const int32_t zoomed = MAPGUD_ViewCrossZoom(road, step);
        if (moved == 0 && zoomed == 0) {
            return kCrossUnchanged;
        }
    }
    s_lCrossOrientation = orientation;

    if (q_ReadParam(G_MAP_ANIMATION) != 1) {
        if (g_pstViewData != nullptr && g_pstViewData->eViewMode == GMAP_VIEWMODE_3D) {
            g_pstViewData->eViewMode = GMAP_VIEWMODE_HEADUP;
        }
        s_lCrossRoad = road;
        MAPDATA_CreateViewCrossObj(road);
        return 0;
    }

    MAPCTRL_CalViewCrossData(step, s_lCrossRoad, road, keep, rotate);
    if (step == 0) {
        s_lCrossRoad = road;
        MAPDATA_CreateViewCrossObj(road);
        if (g_pstViewData != nullptr && g_pstViewData->eViewMode == GMAP_VIEWMODE_3D) {
            g_pstViewData->eViewMode = GMAP_VIEWMODE_HEADUP;
        }
    }
    void *view = q_ViewOfType(GMAPVIEW_TYPE_CROSS);
    if (view == nullptr || g_pstViewData == nullptr) {
        return kFailed;
    }
    if (step == 0 && rotate == 0) {
        MEK_GRA_RotateMap(view, kNorthUp);
    }
    const tagGMAPCROSSANIM anim = g_pstViewData->stCrossAnim;
    MEK_GRA_ScaleMap(view, anim.fScale);
    q_CentreOn(view, anim.stCenter);
    if (rotate == 1) {
        MEK_GRA_RotateMap(view, anim.fAngle);
    }
    if (step > anim.lLastStep) {
        if (g_pstGudState != nullptr) {
            g_pstGudState->bZoomViewClosing = 1;
        }
        s_lLastCross = road;
        return kCrossFinished;
    }
    MEK_GRA_PitchMap(view, kStraightDown);
    return kCrossGoingOn;
}

int32_t VMMID_GoToCCP(void) { return VMMID_GoToCCPMapView(nullptr); }

int32_t VMMID_GoToCCPMapView(void *view)
{
    view = q_ViewOrMain(view);
    tagGMAPCARINFO car;
    std::memset(&car, 0, sizeof(car));
    if (view != nullptr && MAPPUB_GetCarInfoEx(view, &car) == 0) {
        q_CentreOn(view, car.stCoord);
    }
    MAPPARAM_SetVMMapParam(GMAPPARAM_SLOT_MOVED, 0);
    return 0;
}

int32_t VMMID_GetPreDrawMapStatus(int32_t *status)
{
    if (status == nullptr) {
        return kRefused;
    }
    if (g_pstViewData == nullptr) {
        return kNoData;
    }
    *status = g_pstViewData->lPreDrawStatus;
    return 0;
}

int32_t VMMID_GetMoveMapStatus(void *view, int32_t *status)
{
    if (status == nullptr) {
        return kRefused;
    }
    *status = MAPPARAM_GetMapViewMoveStatus(q_ViewOrMain(view));
    return 0;
}

int32_t VMMID_GetCurrentZoomViewInfo(tagGZOOMVIEWINFO *info)
{
    if (info == nullptr) {
        return kRefused;
    }
    if (g_pstViewData == nullptr || g_pstViewData->stZoomView.bOpen == 0) {
        return kNoData;
    }
    const tagGMAPZOOMVIEW &zoom = g_pstViewData->stZoomView;
    if (zoom.eType == 0 || zoom.eType == 3 || zoom.eType == 4) {
        info->eKind = kZoomKindPicture;
    } else if (zoom.eType == 1) {
        info->eKind = kZoomKindVector;
    } else {
        info->eKind = kZoomKindOther;
    }
    info->alValue[0] = zoom.alValue[0];
    info->alValue[1] = zoom.alValue[1];
    return 0;
}

int32_t VMMID_ViewTmc(int32_t index)
{
    const bool exists = g_pstGudState != nullptr && index >= 0 && index < g_pstGudState->lTmcItemCount;
    if (g_pstViewData != nullptr) {
        g_pstViewData->lSelTmcItem = exists ? index : -1;
    }
    return exists ? 0 : kRefused;
}

int32_t VMMID_SetScaleRate(int32_t kind, int32_t width, int32_t height, float rate, int32_t extra)
{
    int32_t result;
    switch (kind) {
    case 0: result = MAPPUB_SetScaleRate1(width, height, extra); break;
    case 1: result = MAPPUB_SetScaleRate2(static_cast<int32_t>(rate), extra); break;
    case 2: result = MAPPUB_SetScaleRate3(width, height, rate); break;
    default: return 0;
    }
    // The levels' engine scales follow the new screen; every view keeps its level.
    MAPCTRL_GetMapScale();
    if (g_pstViewData != nullptr) {
        for (void *object : g_pstViewData->apMapObj) {
            tagGMAPOBJINFO info;
            std::memset(&info, 0, sizeof(info));
            if (object != nullptr && MEK_GRA_GetMapObjInfo(object, &info) == 0) {
                MEK_GRA_ScaleMap(object, MAPCTRL_GetLevelScale(MAPDATA_GetScaleLevel(info.fScaleValue)));
            }
        }
    }
    return result;
}

int32_t VMMID_SetLineWidth(const char *style, int32_t a, int32_t b, int32_t c)
{
    // Tiles drawn with the old width go first.
    GGI_NotifyEnvChange(GGI_ENV_FONT, 0, 0, 0, 0, 0);
    THEME_SetLineWidth(style, a, b, c);
    return 0;
}

int32_t VMMID_GetPaletteList(int32_t kind, void *list)
{
    if (list == nullptr) {
        return kFailed;
    }
    // The palette answers 1 when it filled the list.
    return MAPPALETTE_GetPaletteList(kind, list) == 1 ? 0 : kNoData;
}

int32_t VMMID_SetDayNightModeCallback(GDAYNIGHTMODECB callback)
{
    g_pModeChage = callback;
    return 0;
}

int32_t VMMID_SetAutoModePalette(void)
{
    MAPPUB_SetAutoModePalette();
    return 0;
}

int32_t VMMID_SetGetElementCB(GGETUSERELEMENTCB callback)
{
    g_pGetElement = callback;
    return callback != nullptr ? 0 : kRefused;
}

int32_t VMMID_SetUserPOITypes(const int32_t *types, int32_t count)
{
    if (types == nullptr || count < 1) {
        return kRefused;
    }
    return MEK_MAP_SetPoiPriority(count, const_cast<int32_t *>(types)) == 0 ? 0 : kFailed;
}

/* The host gives (type, priority); the map module takes (priority, type). */
int32_t VMMID_SetDisplayPoiPriority(const tagGDISPLAYPOIPRIORITY *pairs, int32_t count)
{
    if (pairs == nullptr || count < 1) {
        return kRefused;
    }
    auto *swapped = static_cast<int32_t *>(Gmalloc(sizeof(int32_t) * 2 * static_cast<size_t>(count)));
    if (swapped == nullptr) {
        return kNoMemory;
    }
    for (int32_t i = 0; i < count; ++i) {
        swapped[2 * i] = pairs[i].lPriority;
        swapped[2 * i + 1] = pairs[i].lType;
    }
    const int32_t result = MEK_MAP_SetPoiPriority(count, swapped);
    Gfree(swapped);
    return result == 0 ? 0 : kFailed;
}

int32_t VMMID_GetImage(const tagGIMAGEREQUEST *request, tagGBITMAP **bitmap)
{
    if (request == nullptr || bitmap == nullptr) {
        return kRefused;
    }
    switch (request->eKind) {
    case GIMAGE_TURN_ICON: return GUD_GetTurnIcon(request, bitmap);
    case GIMAGE_TRAVEL: return TRV_GetImage(request, bitmap);
    case GIMAGE_REFUSED: return kFailed;
    case GIMAGE_CAR:
    case GIMAGE_CAR2: return MAPPUB_GetCarImage(request, bitmap);
    default: return kRefused;
    }
}

int32_t VMMID_GetBuildingRaiseRate(int32_t *rate)
{
    if (rate == nullptr) {
        return kRefused;
    }
    MAPBLDG_GetBuildingRaiseRate(rate);
    return 0;
}

int32_t VMMID_ResetMapCtrlParam(void)
{
    MAPPUB_ResetMapCtrlParam();
    return 0;
}

/* Dynamic data is never reported: the answer is always 1. */
int32_t VMMID_GetDynamicFlag(int32_t *) { return 1; }

int32_t VMMID_SetPositioningAccuracy(const tagGRGBA *fill, const tagGRGBA *border, float radius, int32_t count)
{
    if (MAPPUB_GetRenderMode() == GGI_TYPE_SOFTWARE) {
        return kSoftwareOnly;
    }
    if (fill == nullptr || border == nullptr) {
        return kRefused;
    }
    if (g_pstViewData != nullptr) {
        g_pstViewData->stAccuracyFill = *fill;
        g_pstViewData->stAccuracyBorder = *border;
        g_pstViewData->fAccuracyRadius = radius;
        g_pstViewData->lAccuracyCount = count;
    }
    return 0;
}
