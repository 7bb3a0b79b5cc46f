/*
 * View control: animated zoom, move, rotation and tilt, view modes, automatic zoom, junction view and overviews (MAPCTRL_*).
 *
 * One module record (g_stCtrl) holds the engine scale of each level, the
 * frame counts and the scratch of every running animation. The map scene
 * does the actual scaling, moving, turning and tilting (MEK_GRA_*); the
 * view mode lives in the per-view data and the stored parameter 1024.
 * See mapctrl.h for the contract.
 */
#include "Engine/map/view/mapctrl.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/frame/base/ggeometry.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/map/scene/mapobj.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mapparam.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/mappub_util.h"

using namespace navi::mapview;

namespace {

/* ---- Constants ------------------------------------------------------------------- */

// Zoom refusals: a scale value of 15.5 m or less is the closest view, one of
// 499,999 m or more the widest.
constexpr float kClosestScaleValue = 15.5f;
constexpr float kWidestScaleValue = 499999.0f;
constexpr int32_t kTopLevel = GMAP_LEVEL_COUNT - 1;
// The junction view narrows to level 12 (a 50 m ruler).
constexpr int32_t kJunctionLevel = 12;
// Flat view pitch (looking straight down) and the pitch limits.
constexpr float kStraightDown = 90.0f;
constexpr float kLowestPitch = 0.0f;
// ToAnyViewModeEx lands on its target once within this many degrees.
constexpr float kSnapDegrees = 2.0f;
// One second in ms: frames per second are 1000 / ms between steps.
constexpr int32_t kMsPerSecond = 1000;
// Map-scene coordinate conversion: map to screen (0 is the other way).
constexpr int32_t kMapToScreen = 1;
// Kernel id direction of MAPPUB_ObjectIDVAE_NET: network into kernel.
constexpr int32_t kNetToKernel = 5;
// Data-layer mesh kinds and the graphics change for new meshes.
constexpr int32_t kMeshKindMap = 0;
constexpr int32_t kMeshKindTraffic = 1;
// Junction-view wide scales by distance to the next maneuver (metres, level).
struct CrossBand {
    int32_t below;
    int32_t level;
};
constexpr CrossBand kCrossBands[] = {{500, 12},    {2000, 11},   {5000, 10},   {10000, 9},
                                     {20000, 8},   {30000, 7},   {50000, 6}};
constexpr int32_t kCrossWidestLevel = 5;

// Automatic zoom: speed bands (upper bounds in km/h) and the level of each
// band for the three groups of road classes; pitched views keep level 11
// from 61 km/h on.
constexpr int32_t kSpeedBands[] = {0, 20, 40, 60, 75, 80, 100, 110};
constexpr int32_t kBandCount = 9;
constexpr int32_t kAutoLevels[3][kBandCount] = {
    {13, 12, 11, 11, 10, 10, 10, 10, 9},   // classes 1, 2
    {13, 12, 11, 11, 10, 10, 9, 9, 9},     // classes 3, 5, 7, 9, 10
    {13, 12, 12, 11, 11, 10, 10, 9, 9},    // classes 4, 6, 8, 11
};
constexpr int32_t kPitchedFromBand = 4;
constexpr int32_t kPitchedLevel = 11;
constexpr int32_t kHighestRoadClass = 11;

// Default ruler metres per level (used before the public state exists).
constexpr float kDefaultScaleValues[GMAP_LEVEL_COUNT] = {500000, 200000, 100000, 40000, 20000, 10000, 5000, 2000,
                                                         1000,   500,    200,    100,   50,    25,    15};

/* ---- The module record ------------------------------------------------------------- */

struct CtrlState {
    // 1. Zoom animation.
    float fZoomStep;            // whole change (current - target)
    float fZoomTarget;
    float fZoomToTarget;
    float fZoomToStart;
    // 2. Frame counts.
    int32_t lZoomFrames;
    int32_t lModeFrames;
    int32_t lTransFrames;
    // 3. Mode being entered.
    int32_t eEnterMode;
    // 4. Engine scale per level.
    float afLevelScale[GMAP_LEVEL_COUNT];
    // 5. Zoom timing and the current animated scale.
    int32_t lZoomPrevTime;
    float fZoomValue;
    // 6. View-mode animation.
    int32_t lModePrevTime;
    float fModeStartRot;
    float fModeStartPitch;
    float fPitchChange;
    float fRotChange;
    int32_t bNegativeWay;
    int32_t eModeKind;
    int32_t bPitchOnly;
    float fRotTarget;
    float fPitchTarget;
    float fRotNow;
    float fPitchNow;
    int32_t lModeUsedFrames;
    // 7. Zoom running flags.
    int32_t bZoomRunning;
    int32_t bZoomRunning2;
    // 8. Junction frame count.
    int32_t lDynFrames;
    // 9. Junction view.
    int32_t bFirstJunction;
    float fCrossScaleChange;
    float fCrossScale;
    float fCrossScaleTarget;
    float fCrossAngle;
    float fCrossAngleChange;
    float fCrossAngleTarget;
    double dCrossXChange;
    double dCrossX;
    int32_t lCrossXTarget;
    double dCrossYChange;
    double dCrossY;
    int32_t lCrossYTarget;
    int32_t lCrossTurnStep;     // the step at which the widening ended (-1: still widening)
    // 10. Step-wise move and the car's screen points.
    int32_t lMoveTargetX;
    int32_t lMoveTargetY;
    double dMoveChangeX;
    double dMoveChangeY;
    double dMoveX;
    double dMoveY;
    int32_t lMovePrevTime;
    float afCarPoint[3];        // written by the car placement
    float afSavedCarPoint[3];
    float afCarNow[3];
    float afCarTarget[3];
    float fCarChangeX;
    float fCarChangeY;
    // 11. Overview screen rectangle.
    tagGRECT stOverviewRect;
    // 12. Level saved for the return from an overview.
    int32_t lSavedLevel;
    // 13. Move status and view mode saved when the overview was entered.
    int32_t lSavedMoveStatus;
    int32_t eSavedMode;
    // 14. Downloaded meshes wait for the host.
    int32_t bMeshUpdatePending;
    // The pitched angle of the view data, the pitch remembered on the way
    // back from an overview and its per-step change.
    float fPitchedAngle;
    float fRememberedPitch;
    float fReturnPitchStep;
    float fReturnPitch;
    // Transition targets.
    int32_t lTransLevel;
    int32_t eTransMode;
};

CtrlState g_stCtrl;
CtrlState *g_pstCtrl = nullptr;

CtrlState &st() { return g_stCtrl; }

/* ---- Small helpers ----------------------------------------------------------------- */

bool ctrl_Animated() { return Param(G_MAP_ANIMATION) == 1; }

void *ctrl_View(void *view) { return view != nullptr ? view : MAPDATA_GetMainObject(); }

bool ctrl_Info(void *view, tagGMAPOBJINFO *info)
{
    std::memset(info, 0, sizeof(*info));
    return view != nullptr && MEK_GRA_GetMapObjInfo(view, info) == 0;
}

float ctrl_EngineScale(float scaleValue)
{
    float scale = 0.0f;
    if (MEK_GRA_GetMapScale(scaleValue, &scale) != 0) {
        return 0.0f;
    }
    return scale;
}

float ctrl_LevelScale(int32_t level)
{
    return level >= 0 && level < GMAP_LEVEL_COUNT ? st().afLevelScale[level] : 0.0f;
}

// The level whose bracket contains an engine scale: the first level of
// 0..13 that is coarser than the scale's finer neighbour; 14 when none.
// A scale between two levels takes the wider one, so that what it shows
// still fits.
int32_t ctrl_LevelOfScale(float scale)
{
    for (int32_t level = 0; level < kTopLevel; ++level) {
        if (scale > st().afLevelScale[level + 1] * 1.0001f) {
            return level;
        }
    }
    return kTopLevel;
}

// Frames per step from the time since the previous step: min(n, 1000 / dt),
// 0 when no time passed (or the clock ran back).
int32_t ctrl_Frames(int32_t n, int32_t time, int32_t previous)
{
    // Tick times are the low 32 bits of the clock: the difference is taken
    // modulo 2^32; a clock that ran back looks like a long pause.
    const uint32_t dt = static_cast<uint32_t>(time) - static_cast<uint32_t>(previous);
    const int64_t fps = dt > 0 ? kMsPerSecond / static_cast<int64_t>(dt) : 0;
    return static_cast<int32_t>(std::min<int64_t>(n, fps));
}

bool ctrl_IsMain(void *view) { return view != nullptr && view == MAPDATA_GetMainObject(); }

int32_t ctrl_ViewMode() { return g_pstViewData != nullptr ? g_pstViewData->eViewMode : GMAP_VIEWMODE_NORTHUP; }

// Writes a view mode to the view and, for the main view, to the main-view
// mode of the frame data and the stored parameter.
void ctrl_WriteMode(void *view, int32_t mode)
{
    if (g_pstViewData == nullptr) {
        return;
    }
    g_pstViewData->eViewMode = mode;
    if (ctrl_IsMain(view)) {
        g_pstViewData->stFrame.eMainViewMode = mode;
        CFG_SetParam(G_MAP_VIEW_MODE, &mode);
    }
}

// The car's direction (degrees from north, clockwise); 0 without a car.
float ctrl_CarDirection(void *view)
{
    tagGMAPCARINFO car;
    std::memset(&car, 0, sizeof(car));
    MAPPUB_GetCarInfoEx(view, &car);
    return std::isfinite(car.fDirection) ? car.fDirection : 0.0f;
}

// The difference to a target angle the shorter way round: in (-180, 180].
float ctrl_Shorter(float from, float to)
{
    float d = std::fmod(to - from, 360.0f);
    if (d > 180.0f) {
        d -= 360.0f;
    } else if (d <= -180.0f) {
        d += 360.0f;
    }
    return d;
}

// Moves value by change / k towards target without passing it.
float ctrl_Approach(float value, float change, float target, int32_t k)
{
    if (k <= 0) {
        return target;
    }
    const float next = value + change / static_cast<float>(k);
    if ((change >= 0.0f && next >= target) || (change < 0.0f && next <= target)) {
        return target;
    }
    return next;
}

int32_t ctrl_Scale(void *view, float scale) { return MEK_GRA_ScaleMap(view, scale) == 0 ? 0 : -1; }

void ctrl_StopZoom()
{
    st().bZoomRunning = 0;
    st().bZoomRunning2 = 0;
}

}  // namespace

/* ---- Life cycle ------------------------------------------------------------------- */

int32_t MAPCTRL_Create(void)
{
    g_pstCtrl = &g_stCtrl;
    std::memset(&g_stCtrl, 0, sizeof(g_stCtrl));
    st().lZoomFrames = 1;
    st().lModeFrames = 1;
    st().lTransFrames = 1;
    st().lDynFrames = 2;
    st().lSavedLevel = -1;
    st().lModeUsedFrames = 1;
    MAPCTRL_GetMapScale();
    return 1;
}

void MAPCTRL_Destroy(void)
{
    std::memset(&g_stCtrl, 0, sizeof(g_stCtrl));
    st().lModeFrames = 1;
    g_pstCtrl = nullptr;
}

void MAPCTRL_GetMapScale(void)
{
    for (int32_t level = kTopLevel; level >= 0; --level) {
        const float metres = g_pstPub != nullptr ? g_pstPub->afScaleValues[level] : kDefaultScaleValues[level];
        st().afLevelScale[level] = ctrl_EngineScale(metres);
    }
}

int32_t MAPCTRL_SetDynamicFrameMax(int32_t count, int32_t kind)
{
    switch (kind) {
    case GMAPCTRL_FRAMES_ZOOM: st().lZoomFrames = count; break;
    case GMAPCTRL_FRAMES_VIEWMODE: st().lModeFrames = count; break;
    case GMAPCTRL_FRAMES_TRANSITION: st().lTransFrames = count; break;
    case GMAPCTRL_FRAMES_JUNCTION: st().lDynFrames = std::max(count, 2); break;
    default: break;
    }
    return 0;
}

int32_t MAPCTRL_GetDynamicFrameMax(int32_t kind)
{
    switch (kind) {
    case GMAPCTRL_FRAMES_ZOOM: return st().lZoomFrames;
    case GMAPCTRL_FRAMES_VIEWMODE: return st().lModeFrames;
    case GMAPCTRL_FRAMES_TRANSITION: return st().lTransFrames;
    case GMAPCTRL_FRAMES_JUNCTION: return st().lDynFrames;
    default: return 0;
    }
}

float MAPCTRL_GetLevelScale(int32_t level) { return ctrl_LevelScale(level); }

float MAPCTRL_GetLevelLength(int32_t level) { return ctrl_LevelScale(level); }

int32_t MAPCTRL_GetLabelBufferMode(void) { return st().bZoomRunning2 != 0 ? 1 : 0; }

int32_t MAPCTRL_SetMapColorGray(int32_t value)
{
    if (g_pstViewData == nullptr) {
        return 0;
    }
    g_pstViewData->stFrame.bGray = 0;
    if (value == 1 && Param(G_TMC_ON) == 1 && Param(G_MAP_GRAY) == 1) {
        g_pstViewData->stFrame.bGray = 1;
    }
    return 0;
}

/* ---- Immediate operations ----------------------------------------------------------- */

int32_t MAPCTRL_MoveMap(void *view, tagGMOVEMAP *move)
{
    if (move == nullptr) {
        return GMAPCTRL_NO_OBJECT;
    }
    view = ctrl_View(view);
    st().bZoomRunning = 0;
    MAPPARAM_SetVMMapParam(GMAPPARAM_SLOT_MOVED, 0);
    if (view == nullptr) {
        return GMAPCTRL_NO_OBJECT;
    }
    if (move->eOP == GMOVEMAP_TO_COORD) {
        return MEK_GRA_MoveMap(view, move->deltaCoord.x, move->deltaCoord.y) == 0 ? 0 : -1;
    }
    tagGMAPOBJINFO info;
    if (!ctrl_Info(view, &info)) {
        return -1;
    }
    int32_t x = info.nCenterX;
    int32_t y = info.nCenterY;
    float sx = 0.0f;
    float sy = 0.0f;
    if (MEK_GRA_ConvertCoord(view, kMapToScreen, &x, &y, &sx, &sy) != 0) {
        return -1;
    }
    sx += static_cast<float>(move->deltaCoord.x);
    sy += static_cast<float>(move->deltaCoord.y);
    return MEK_GRA_SrcMoveMap(view, sx, sy) == 0 ? 0 : -1;
}

int32_t MAPCTRL_RotateMap(void *view, float degrees)
{
    view = ctrl_View(view);
    tagGMAPOBJINFO info;
    if (!std::isfinite(degrees) || !ctrl_Info(view, &info)) {
        return -1;
    }
    float angle = info.fMapAngle + degrees;
    if (angle <= -360.0f) {
        angle += 360.0f;
    } else if (angle >= 360.0f) {
        angle -= 360.0f;
    }
    return MEK_GRA_RotateMap(view, angle) == 0 ? 0 : -1;
}

int32_t MAPCTRL_AdjustMapElevation(void *view, float degrees)
{
    view = ctrl_View(view);
    tagGMAPOBJINFO info;
    if (!std::isfinite(degrees) || !ctrl_Info(view, &info)) {
        return -1;
    }
    const float pitch = std::clamp(info.fPitchAngle + degrees, kLowestPitch, kStraightDown);
    return MEK_GRA_PitchMap(view, pitch) == 0 ? 0 : -1;
}

int32_t MAPCTRL_ZoomIn(void *view)
{
    view = ctrl_View(view);
    tagGMAPOBJINFO info;
    if (!ctrl_Info(view, &info)) {
        return -1;
    }
    const int32_t level = MAPDATA_GetScaleLevel(info.fScaleValue);
    if (info.fScaleValue > kClosestScaleValue && level <= kTopLevel - 1) {
        return ctrl_Scale(view, ctrl_LevelScale(level + 1)) == 0 ? GMAPCTRL_FINISHED : -1;
    }
    return GMAPCTRL_NOTHING;
}

int32_t MAPCTRL_ZoomOut(void *view)
{
    view = ctrl_View(view);
    tagGMAPOBJINFO info;
    if (!ctrl_Info(view, &info)) {
        return -1;
    }
    const int32_t level = MAPDATA_GetScaleLevel(info.fScaleValue);
    if (info.fScaleValue < kWidestScaleValue && level >= 1) {
        return ctrl_Scale(view, ctrl_LevelScale(level - 1)) == 0 ? GMAPCTRL_FINISHED : -1;
    }
    return GMAPCTRL_NOTHING;
}

int32_t MAPCTRL_FreeAllMeshData(void) { return MEK_MAP_FreeAllMeshData() == 0 ? 0 : -1; }

int32_t MAPCTRL_NotifyMeshUpdated(void *meshes, int32_t kind)
{
    if (meshes == nullptr) {
        return GMAPCTRL_BAD_ARGUMENT;
    }
    tagGVAEOBJECTID id;
    std::memset(&id, 0, sizeof(id));
    MAPPUB_ObjectIDVAE_NET(kNetToKernel, &id, meshes);
    const int32_t data = MEK_DAT_NotifyMeshUpdated(&id, kind == kMeshKindTraffic ? kMeshKindTraffic : kMeshKindMap);
    if (kind != kMeshKindMap) {
        return 0;
    }
    if (Param(G_SYS_BACKGROUND) == 0) {
        GGI_NotifyEnvChange(GGI_ENV_MAPCTRL, 0, 0, 0, 0, 0);
        return data == 0 ? 0 : -1;
    }
    // The graphics caches are refreshed when the host comes back.
    st().bMeshUpdatePending = 1;
    if (g_pstMapEnvPending != nullptr) {
        g_pstMapEnvPending->bMeshUpdated = 1;
    }
    return 0;
}

int32_t MAPCTRL_IsMeshUpdatePending(void) { return st().bMeshUpdatePending; }

int32_t MAPCTRL_AutoZoomScale(int32_t x, int32_t y, int32_t speed, int32_t *level)
{
    if (x <= 0 || y <= 0 || level == nullptr) {
        return GMAPCTRL_BAD_ARGUMENT;
    }
    void *main = MAPDATA_GetMainObject();
    tagGMAPROADINFO road;
    std::memset(&road, 0, sizeof(road));
    if (main == nullptr || MEK_MAP_GetOneRoadbyMapObj(main, x, y, 0, &road) != 0) {
        return -1;
    }
    const int32_t cls = road.nRoadClass;
    if (cls <= 0 || cls > kHighestRoadClass) {
        return -1;   // class 0 writes nothing; above 11 is no road of the table
    }
    int32_t group = 2;
    if (cls == 1 || cls == 2) {
        group = 0;
    } else if (cls == 3 || cls == 5 || cls == 7 || cls == 9 || cls == 10) {
        group = 1;
    }
    int32_t band = kBandCount - 1;
    for (int32_t b = 0; b < kBandCount - 1; ++b) {
        if (speed <= kSpeedBands[b]) {
            band = b;
            break;
        }
    }
    const bool pitched = g_pstViewData != nullptr && g_pstViewData->stFrame.eMainViewMode == GMAP_VIEWMODE_3D;
    *level = pitched && band >= kPitchedFromBand ? kPitchedLevel : kAutoLevels[group][band];
    return -1;
}

int32_t MAPCTRL_GetViewCrossScaleByDis(int32_t distance, float *scale)
{
    if (distance < 0 || scale == nullptr) {
        return 1;
    }
    int32_t level = kCrossWidestLevel;
    for (const CrossBand &band : kCrossBands) {
        if (distance < band.below) {
            level = band.level;
            break;
        }
    }
    *scale = ctrl_LevelScale(level);
    return 0;
}

/* ---- Animated zoom -------------------------------------------------------------------- */

namespace {

// The steps after the first of a running zoom towards fZoomTarget.
int32_t zoom_Continue(void *view, int32_t step, int32_t time, int32_t n)
{
    const int32_t k = ctrl_Frames(n, time, st().lZoomPrevTime);
    st().lZoomPrevTime = time;
    const float target = st().fZoomTarget;
    const float change = st().fZoomStep;   // start - target
    bool end = k <= 0 || step + 1 >= n;
    if (k > 0) {
        st().fZoomValue -= change / static_cast<float>(k);
        if ((change >= 0.0f && st().fZoomValue <= target) || (change < 0.0f && st().fZoomValue >= target)) {
            end = true;
        }
    }
    if (end) {
        st().fZoomValue = target;
        ctrl_StopZoom();
    }
    if (ctrl_Scale(view, st().fZoomValue) != 0) {
        ctrl_StopZoom();
        return -1;
    }
    return end ? GMAPCTRL_FINISHED : 0;
}

// Step 0: from the view's engine scale towards target, one n-th of the way.
int32_t zoom_Start(void *view, float scaleValue, float target, int32_t time, int32_t n, bool preDraw)
{
    if (preDraw) {
        MEK_MAP_ZoomPreDraw(view, target);
    }
    const float current = ctrl_EngineScale(scaleValue);
    st().fZoomTarget = target;
    st().fZoomStep = current - target;
    st().fZoomValue = target + static_cast<float>(n - 1) * st().fZoomStep / static_cast<float>(n);
    st().bZoomRunning = 1;
    st().bZoomRunning2 = 1;
    st().lZoomPrevTime = time;
    const bool end = n <= 1;
    if (end) {
        st().fZoomValue = target;
        ctrl_StopZoom();
    }
    if (ctrl_Scale(view, st().fZoomValue) != 0) {
        ctrl_StopZoom();
        return -1;
    }
    return end ? GMAPCTRL_FINISHED : 0;
}

int32_t zoom_Step(void *view, int32_t direction, int32_t step, int32_t time)
{
    view = ctrl_View(view);
    tagGMAPOBJINFO info;
    if (!ctrl_Info(view, &info)) {
        st().lZoomPrevTime = time;
        return GMAPCTRL_NO_OBJECT;
    }
    const int32_t n = std::max(st().lZoomFrames, 1);
    const bool in = direction > 0;
    if (!ctrl_Animated() || (!in && step >= n && st().bZoomRunning == 0)) {
        st().lZoomPrevTime = time;
        ctrl_StopZoom();
        return in ? MAPCTRL_ZoomIn(view) : MAPCTRL_ZoomOut(view);
    }
    const int32_t level = MAPDATA_GetScaleLevel(info.fScaleValue);
    const bool refused = in ? info.fScaleValue <= kClosestScaleValue : info.fScaleValue >= kWidestScaleValue;
    if (step == 0) {
        if (refused || (in && level >= kTopLevel) || (!in && level <= 0)) {
            ctrl_StopZoom();
            st().lZoomPrevTime = time;
            return GMAPCTRL_NOTHING;
        }
        return zoom_Start(view, info.fScaleValue, ctrl_LevelScale(level + direction), time, n, true);
    }
    if (st().bZoomRunning == 0) {
        st().lZoomPrevTime = time;
        return GMAPCTRL_NOTHING;
    }
    return zoom_Continue(view, step, time, n);
}

}  // namespace

int32_t MAPCTRL_MapViewZoomIn(void *view, int32_t step, int32_t time) { return zoom_Step(view, 1, step, time); }

int32_t MAPCTRL_MapViewZoomOut(void *view, int32_t step, int32_t time) { return zoom_Step(view, -1, step, time); }

int32_t MAPCTRL_MapViewZoomTo(void *view, int32_t level, int32_t step, int32_t time)
{
    if (level < 0 || level > kTopLevel) {
        st().lZoomPrevTime = time;
        return GMAPCTRL_NOTHING;
    }
    view = ctrl_View(view);
    tagGMAPOBJINFO info;
    if (!ctrl_Info(view, &info)) {
        st().lZoomPrevTime = time;
        return GMAPCTRL_NO_OBJECT;
    }
    const int32_t n = std::max(st().lZoomFrames, 1);
    const float target = ctrl_LevelScale(level);
    if (!ctrl_Animated() || step >= n) {
        st().lZoomPrevTime = time;
        ctrl_StopZoom();
        return ctrl_Scale(view, target) == 0 ? GMAPCTRL_FINISHED : -1;
    }
    if (step == 0) {
        if (MAPDATA_GetScaleLevel(info.fScaleValue) == level) {
            st().lZoomPrevTime = time;
            return st().bZoomRunning != 0 ? 0 : GMAPCTRL_NOTHING;
        }
        st().fZoomToTarget = target;
        st().fZoomToStart = ctrl_EngineScale(info.fScaleValue);
        return zoom_Start(view, info.fScaleValue, target, time, n, false);
    }
    if (st().bZoomRunning == 0) {
        st().lZoomPrevTime = time;
        return GMAPCTRL_NOTHING;
    }
    return zoom_Continue(view, step, time, n);
}

/* ---- View modes ------------------------------------------------------------------------- */

namespace {

// Frames of a view-mode step: n on steps 0 and 1, then min(n, 1000 / dt),
// at least 1.
int32_t mode_Frames(int32_t step, int32_t time)
{
    const int32_t n = std::max(st().lModeFrames, 1);
    int32_t k = n;
    if (step > 1) {
        k = std::max(ctrl_Frames(n, time, st().lModePrevTime), 1);
    }
    return k;
}

void mode_Apply(void *view)
{
    MEK_GRA_PitchMap(view, st().fPitchNow);
    MEK_GRA_RotateMap(view, st().fRotNow);
}

// Step 0 of a change to mode: the start, the targets and the car's screen angle.
void mode_Begin(void *view, int32_t mode)
{
    tagGMAPOBJINFO info;
    ctrl_Info(view, &info);
    float rot = info.fMapAngle;
    const float pitch = info.fPitchAngle;
    const float direction = ctrl_CarDirection(view);
    const int32_t from = ctrl_ViewMode();
    int32_t carAngle = 0;
    if (from == GMAP_VIEWMODE_NORTHUP && mode != GMAP_VIEWMODE_NORTHUP) {
        if (g_pstPub != nullptr) {
            g_pstPub->stState.bNorthUpTurning = 1;
        }
        MEK_GRA_RotateMap(view, 0.0f);
        rot = 0.0f;
        // The car's screen angle in a north-up map: counter-clockwise from
        // the top, (kernel heading + 270) mod 360.
        carAngle = static_cast<int32_t>(GHEADING_Normalize(360.0f - direction)) % 360;
    } else if (rot >= -360.0f && rot <= -180.0f) {
        rot += 360.0f;
    } else if (rot >= 180.0f && rot <= 360.0f) {
        rot -= 360.0f;
    }
    if (g_pstPub != nullptr) {
        g_pstPub->stState.lCarScreenAngle = carAngle;
    }
    ctrl_WriteMode(view, mode);
    st().eEnterMode = mode;
    st().fModeStartRot = rot;
    st().fModeStartPitch = pitch;
    st().fRotNow = rot;
    st().fPitchNow = pitch;
    if (info.fMinPitchAngle > 0.0f) {
        st().fPitchedAngle = info.fMinPitchAngle;
    }
    switch (mode) {
    case GMAP_VIEWMODE_3D:
        st().fPitchTarget = st().fPitchedAngle;
        st().fRotTarget = rot;
        break;
    case GMAP_VIEWMODE_HEADUP:
        st().fPitchTarget = kStraightDown;
        st().fRotTarget = rot + ctrl_Shorter(rot, GHEADING_MapAngleOfDirection(direction));
        break;
    default:
        st().fPitchTarget = kStraightDown;
        st().fRotTarget = rot + ctrl_Shorter(rot, 0.0f);
        break;
    }
    st().fPitchChange = st().fPitchTarget - pitch;
    st().fRotChange = st().fRotTarget - rot;
    st().bNegativeWay = st().fRotTarget < 0.0f || rot < 0.0f ? 1 : 0;
    st().bPitchOnly = st().fRotChange == 0.0f ? 1 : 0;
}

bool mode_Reached()
{
    return std::lround(st().fPitchNow) == std::lround(st().fPitchTarget) &&
           std::lround(st().fRotNow) == std::lround(st().fRotTarget);
}

void mode_End()
{
    if (g_pstPub != nullptr) {
        g_pstPub->stState.bNorthUpTurning = 0;
    }
}

// One step of a change to mode; holdForOverview: the pitched target while an
// overview is shown (the change ends only when the zoom back has reached the
// saved level).
int32_t mode_Step(void *view, int32_t mode, int32_t step, int32_t time, bool holdForOverview)
{
    if (mode < GMAP_VIEWMODE_NORTHUP || mode > GMAP_VIEWMODE_3D) {
        return GMAPCTRL_NO_OBJECT;
    }
    const int32_t n = std::max(st().lModeFrames, 1);
    const int32_t k = mode_Frames(step, time);
    if (step == 0) {
        mode_Begin(view, mode);
    }
    st().lModePrevTime = time;
    st().lModeUsedFrames = k;
    st().fPitchNow = std::min(ctrl_Approach(st().fPitchNow, st().fPitchChange, st().fPitchTarget, k), kStraightDown);
    st().fRotNow = ctrl_Approach(st().fRotNow, st().fRotChange, st().fRotTarget, k);
    if (holdForOverview) {
        st().fPitchNow = st().fPitchedAngle;
    }
    bool end = mode_Reached() || step >= n - 1;
    if (holdForOverview) {
        tagGMAPOBJINFO info;
        ctrl_Info(view, &info);
        end = st().lSavedLevel == MAPDATA_GetScaleLevel(info.fScaleValue);
    } else if (end) {
        st().fPitchNow = st().fPitchTarget;
        st().fRotNow = st().fRotTarget;
    }
    mode_Apply(view);
    if (end) {
        mode_End();
        return GMAPCTRL_FINISHED;
    }
    return 0;
}

}  // namespace

int32_t MAPCTRL_SetMapViewMode(void *view, int32_t kind, int32_t mode, int32_t step, int32_t time)
{
    view = ctrl_View(view);
    if (view == nullptr) {
        return 0;
    }
    if (g_pstPub != nullptr) {
        g_pstPub->stState.bCarYSmoothing = 1;
    }
    st().eModeKind = kind;
    int32_t result = 0;
    switch (kind) {
    case GMAPCTRL_MODE_NEXT: result = MAPCTRL_ToNextViewMode(view, step, time); break;
    case GMAPCTRL_MODE_PREVIOUS: result = MAPCTRL_ToPreViewMode(view, step, time); break;
    case GMAPCTRL_MODE_ANY: result = MAPCTRL_ToAnyViewMode(view, mode, step, time); break;
    case GMAPCTRL_MODE_ANY_EX: result = MAPCTRL_ToAnyViewModeEx(view, mode, step, time); break;
    default: break;
    }
    if (result != 0 && g_pstPub != nullptr) {
        g_pstPub->stState.bCarYSmoothing = 0;
    }
    return result;
}

int32_t MAPCTRL_ToNextViewMode(void *view, int32_t step, int32_t time)
{
    view = ctrl_View(view);
    if (step == 0) {
        st().eEnterMode = (ctrl_ViewMode() + 1) % 3;
    }
    return mode_Step(view, st().eEnterMode, step, time, false);
}

int32_t MAPCTRL_ToPreViewMode(void *view, int32_t step, int32_t time)
{
    view = ctrl_View(view);
    if (step == 0) {
        const int32_t from = ctrl_ViewMode();
        if (from <= GMAP_VIEWMODE_NORTHUP) {
            // North up has no previous mode: the view stays as it is.
            st().lModePrevTime = time;
            return GMAPCTRL_NOTHING;
        }
        st().eEnterMode = from - 1;
    }
    return mode_Step(view, st().eEnterMode, step, time, false);
}

int32_t MAPCTRL_ToAnyViewMode(void *view, int32_t mode, int32_t step, int32_t time)
{
    view = ctrl_View(view);
    const bool hold = mode == GMAP_VIEWMODE_3D && g_pstPub != nullptr && g_pstPub->stState.bOverview == 1;
    return mode_Step(view, mode, step, time, hold);
}

int32_t MAPCTRL_ToAnyViewModeEx(void *view, int32_t mode, int32_t step, int32_t time)
{
    if (mode != GMAP_VIEWMODE_NORTHUP && mode != GMAP_VIEWMODE_HEADUP) {
        return GMAPCTRL_NO_OBJECT;
    }
    view = ctrl_View(view);
    const int32_t n = std::max(st().lModeFrames, 1);
    const int32_t k = mode_Frames(step, time);
    if (step == 0) {
        tagGMAPOBJINFO info;
        ctrl_Info(view, &info);
        st().fRotNow = info.fMapAngle;
        if (mode == GMAP_VIEWMODE_NORTHUP) {
            st().fRotTarget = 0.0f;
        } else {
            if (g_pstPub != nullptr) {
                g_pstPub->stState.bNorthUpTurning = 1;
            }
            const float whole = std::trunc(GHEADING_MapAngleOfDirection(ctrl_CarDirection(view)));
            st().fRotTarget = st().fRotNow + ctrl_Shorter(st().fRotNow, whole);
        }
        // Counted from the view's rotation now (the shorter way), so that the
        // turn lands on the target from any start.
        st().fRotChange = st().fRotTarget - st().fRotNow;
        ctrl_WriteMode(view, mode);
    }
    st().lModePrevTime = time;
    st().lModeUsedFrames = k;
    st().fRotNow = ctrl_Approach(st().fRotNow, st().fRotChange, st().fRotTarget, k);
    if (std::fabs(st().fRotNow - st().fRotTarget) <= kSnapDegrees) {
        st().fRotNow = st().fRotTarget;
    }
    const bool end = std::trunc(st().fRotNow) == std::trunc(st().fRotTarget) || step >= n - 1;
    if (end) {
        st().fRotNow = st().fRotTarget;
    }
    MEK_GRA_RotateMap(view, st().fRotNow);
    if (end) {
        mode_End();
        return GMAPCTRL_FINISHED;
    }
    return 0;
}

int32_t MAPCTRL_GetViewModeFrames(void) { return st().lModeUsedFrames; }

/* ---- Junction view ------------------------------------------------------------------ */

namespace {

// The maneuver point of a guide row (its last shape point) and the
// direction of its last segment (degrees from east, counter-clockwise).
bool cross_Row(int32_t row, tagGPOINT *point, float *direction)
{
    tagGROUTELINEOBJ *lines = nullptr;
    const int32_t count = MEK_GUIDE_GetRouteLineObject(nullptr, &lines);
    if (lines == nullptr || row < 0 || row >= count || lines[row].nPointCount <= 0 ||
        lines[row].pstPoints == nullptr) {
        return false;
    }
    const tagGROUTELINEOBJ &line = lines[row];
    *point = line.pstPoints[line.nPointCount - 1];
    if (direction != nullptr) {
        *direction = 0.0f;
        if (line.nPointCount >= 2) {
            const tagGPOINT &a = line.pstPoints[line.nPointCount - 2];
            *direction = MEK_GRA_CalcDir(a.x, a.y, point->x, point->y);
        }
    }
    return true;
}

void cross_Publish(int32_t n)
{
    if (g_pstViewData == nullptr) {
        return;
    }
    tagGMAPCROSSANIM &anim = g_pstViewData->stCrossAnim;
    anim.fScale = st().fCrossScale;
    anim.stCenter.x = static_cast<int32_t>(std::lround(st().dCrossX));
    anim.stCenter.y = static_cast<int32_t>(std::lround(st().dCrossY));
    anim.fAngle = st().fCrossAngle;
    anim.lLastStep = n;
}

double cross_Approach(double value, double change, double target)
{
    const double next = value + change;
    if ((change >= 0.0 && next >= target) || (change < 0.0 && next <= target)) {
        return target;
    }
    return next;
}

}  // namespace

int32_t MAPCTRL_CalViewCrossData(int32_t step, int32_t previousRow, int32_t row, int32_t restart, int32_t rotate)
{
    if (g_pstViewData == nullptr) {
        return 1;
    }
    const int32_t n = std::max(st().lDynFrames, 2);
    const float level12 = ctrl_LevelScale(kJunctionLevel);
    if (step == 0) {
        tagGPOINT next = {0, 0, 0};
        float direction = 0.0f;
        if (!cross_Row(row, &next, &direction)) {
            return 1;
        }
        st().bFirstJunction = previousRow == -1 ? 1 : 0;
        st().lCrossTurnStep = -1;
        void *cross = MAPDATA_GetViewObject(GMAPVIEW_TYPE_CROSS);
        tagGMAPOBJINFO info;
        const bool haveCross = ctrl_Info(cross, &info);
        const int32_t currentLevel = haveCross ? MAPDATA_GetScaleLevel(info.fScaleValue) : g_pstViewData->lScaleLevel;
        const float current = ctrl_LevelScale(currentLevel);
        // The start point: the view's centre when restarting, else the
        // previous row's maneuver point.
        tagGPOINT start = next;
        if (restart != 0 && haveCross) {
            start = {info.nCenterX, info.nCenterY, 0};
        } else if (st().bFirstJunction == 0 && !cross_Row(previousRow, &start, nullptr)) {
            start = next;
        }
        if (st().bFirstJunction != 0) {
            st().fCrossScaleChange = current - level12;
            st().fCrossScale = current - st().fCrossScaleChange / static_cast<float>(n);
            st().fCrossScaleTarget = level12;
            st().dCrossX = next.x;
            st().dCrossY = next.y;
        } else {
            float wide = 0.0f;
            MAPCTRL_GetViewCrossScaleByDis(Math_CalcDistance(start.x, start.y, next.x, next.y), &wide);
            if (haveCross && info.fScaleValue > 0.0f && ctrl_EngineScale(info.fScaleValue) >= wide) {
                wide = ctrl_EngineScale(info.fScaleValue);
            }
            st().fCrossScaleTarget = wide;
            st().fCrossScaleChange = wide - level12;
            st().fCrossScale = level12 + st().fCrossScaleChange / static_cast<float>(n / 2);
            st().dCrossX = start.x;
            st().dCrossY = start.y;
            st().dCrossXChange = (static_cast<double>(next.x) - start.x) / (n - 1);
            st().dCrossYChange = (static_cast<double>(next.y) - start.y) / (n - 1);
        }
        st().lCrossXTarget = next.x;
        st().lCrossYTarget = next.y;
        if (rotate != 0) {
            const float now = haveCross ? info.fMapAngle : 0.0f;
            const float change = ctrl_Shorter(now, GHEADING_MapAngleOfKernel(direction));
            st().fCrossAngleTarget = now + change;
            st().fCrossAngleChange = change / static_cast<float>(n - 1);
            st().fCrossAngle =
                st().bFirstJunction != 0 ? st().fCrossAngleTarget - change / static_cast<float>(n) : now;
        }
        cross_Publish(n);
        return 0;
    }

    // Scale.
    if (st().bFirstJunction != 0) {
        st().fCrossScale = static_cast<float>(
            cross_Approach(st().fCrossScale, -st().fCrossScaleChange / static_cast<float>(n - 1), level12));
    } else {
        const int32_t h = n / 2 < 2 ? 1 : n / 2 - 1;
        const float perStep = st().fCrossScaleChange / static_cast<float>(h);
        if (st().lCrossTurnStep < 0) {
            st().fCrossScale =
                static_cast<float>(cross_Approach(st().fCrossScale, perStep, st().fCrossScaleTarget));
            if (st().fCrossScale == st().fCrossScaleTarget || step >= h) {
                st().lCrossTurnStep = step;
            }
        } else if (n <= 3 || step > st().lCrossTurnStep + 2) {
            st().fCrossScale = static_cast<float>(cross_Approach(st().fCrossScale, -perStep, level12));
        }
        // Centre, from the start towards the next maneuver point.
        st().dCrossX = cross_Approach(st().dCrossX, st().dCrossXChange, st().lCrossXTarget);
        st().dCrossY = cross_Approach(st().dCrossY, st().dCrossYChange, st().lCrossYTarget);
    }
    if (step >= n) {
        // The last step lands on the junction's own view.
        st().fCrossScale = level12;
        st().dCrossX = st().lCrossXTarget;
        st().dCrossY = st().lCrossYTarget;
    }
    if (rotate != 0) {
        st().fCrossAngle = static_cast<float>(
            cross_Approach(st().fCrossAngle, st().fCrossAngleChange, st().fCrossAngleTarget));
    }
    cross_Publish(n);
    return 0;
}

/* ---- Overviews and transitions ------------------------------------------------------------ */

void MAPCTRL_SetCarScreenPoint(float x, float y, float z)
{
    st().afCarPoint[0] = x;
    st().afCarPoint[1] = y;
    st().afCarPoint[2] = z;
}

void MAPCTRL_GetCarScreenPoint(float *x, float *y, float *z)
{
    if (x != nullptr) {
        *x = st().afCarPoint[0];
    }
    if (y != nullptr) {
        *y = st().afCarPoint[1];
    }
    if (z != nullptr) {
        *z = st().afCarPoint[2];
    }
}

int32_t MAPCTRL_ViewToOverView(void *view, tagGOVERVIEWPARAMS *overview, void **saved)
{
    if (overview == nullptr) {
        return 1;
    }
    view = ctrl_View(view);
    if (view == nullptr || saved == nullptr) {
        return 0;
    }
    tagGRECT mapRect = overview->stMapRect;
    if (overview->eKind == GOVERVIEW_KIND_ROUTE) {
        void *routes[GMAP_MAX_ROUTES] = {};
        int32_t count = 0;
        VMMID_GetGuideRouteList(routes, GMAP_MAX_ROUTES, &count);
        if (count <= 0 || MEK_GUIDE_GetRouteMinRect(nullptr, overview->lRouteIndex, &mapRect) != 0) {
            return 0;   // no route: nothing to show
        }
    } else if (overview->eKind != GOVERVIEW_KIND_RECT) {
        return 0;
    }
    if (MEK_GRA_BackupRecoveryMapObj(0, view, saved) != 0) {
        return 0;
    }
    // The car no longer re-centres the map while the overview is shown.
    if (g_pstPub != nullptr) {
        g_pstPub->stState.bOverview = 1;
    }
    st().lSavedMoveStatus = MAPPARAM_GetMapViewMoveStatus(view);
    st().eSavedMode = ctrl_ViewMode();
    const int32_t useMode = overview->bHeading == 1 ? GMAP_VIEWMODE_HEADUP : GMAP_VIEWMODE_NORTHUP;
    ctrl_WriteMode(view, useMode);
    st().stOverviewRect = overview->stScreenRect;
    tagGMAPRANGE range;
    std::memset(&range, 0, sizeof(range));
    range.anMapRect[0] = mapRect.left;
    range.anMapRect[1] = mapRect.top;
    range.anMapRect[2] = mapRect.right;
    range.anMapRect[3] = mapRect.bottom;
    range.anScreenRect[0] = overview->stScreenRect.left;
    range.anScreenRect[1] = overview->stScreenRect.top;
    range.anScreenRect[2] = overview->stScreenRect.right;
    range.anScreenRect[3] = overview->stScreenRect.bottom;
    range.anViewRect[0] = overview->stViewRect.left;
    range.anViewRect[1] = overview->stViewRect.top;
    range.anViewRect[2] = overview->stViewRect.right;
    range.anViewRect[3] = overview->stViewRect.bottom;
    range.fAngle = overview->bHeading == 1 ? GHEADING_MapAngleOfDirection(ctrl_CarDirection(view)) : 0.0f;
    MEK_GRA_SetViewToRange(view, &range);
    return 0;
}

int32_t MAPCTRL_RecoveryView(void **saved, void *view)
{
    view = ctrl_View(view);
    if (saved == nullptr || view == nullptr) {
        return 1;
    }
    void *overview = nullptr;
    if (ctrl_Animated() && MEK_GRA_BackupRecoveryMapObj(0, view, &overview) != 0) {
        return -1;
    }
    if (MEK_GRA_BackupRecoveryMapObj(1, view, saved) != 0) {
        if (overview != nullptr) {
            MEK_GRA_ReleaseMapObj(overview);
        }
        return -1;
    }
    *saved = overview;
    return 0;
}

namespace {

void trans_SwapCarPoints()
{
    float tmp[3];
    std::memcpy(tmp, st().afCarPoint, sizeof(tmp));
    std::memcpy(st().afCarPoint, st().afSavedCarPoint, sizeof(tmp));
    std::memcpy(st().afSavedCarPoint, tmp, sizeof(tmp));
}

// Puts view at the state of from (rotation, pitch, centre) at the engine
// scale of from's level; the start of a step-wise move to (x, y).
void trans_Begin(void *view, const tagGMAPOBJINFO &from, int32_t toX, int32_t toY, const float carTarget[2])
{
    MEK_GRA_ScaleMap(view, ctrl_LevelScale(MAPDATA_GetScaleLevel(from.fScaleValue)));
    MEK_GRA_RotateMap(view, from.fMapAngle);
    MEK_GRA_PitchMap(view, from.fPitchAngle);
    MEK_GRA_MoveMap(view, from.nCenterX, from.nCenterY);
    st().dMoveX = from.nCenterX;
    st().dMoveY = from.nCenterY;
    st().lMoveTargetX = toX;
    st().lMoveTargetY = toY;
    st().dMoveChangeX = static_cast<double>(toX) - from.nCenterX;
    st().dMoveChangeY = static_cast<double>(toY) - from.nCenterY;
    std::memcpy(st().afCarNow, st().afCarPoint, sizeof(st().afCarNow));
    st().afCarTarget[0] = carTarget[0];
    st().afCarTarget[1] = carTarget[1];
    st().afCarTarget[2] = st().afCarPoint[2];
    st().fCarChangeX = carTarget[0] - st().afCarNow[0];
    st().fCarChangeY = carTarget[1] - st().afCarNow[1];
}

// The car follows the map back to its place unless the user had moved the
// map away before the overview.
void trans_Recentre(void *view)
{
    if (st().lSavedMoveStatus != 0) {
        return;
    }
    tagGMAPCARINFO car;
    std::memset(&car, 0, sizeof(car));
    if (MAPPUB_GetCarInfoEx(view, &car) == 0 && (car.stCoord.x != 0 || car.stCoord.y != 0)) {
        MEK_GRA_MoveMap(view, car.stCoord.x, car.stCoord.y);
    }
}

void trans_Finish(void **saved, void *view)
{
    trans_Recentre(view);
    ctrl_WriteMode(view, st().eSavedMode);
    if (saved != nullptr && *saved != nullptr) {
        MEK_GRA_ReleaseMapObj(*saved);
        *saved = nullptr;
    }
    if (g_pstPub != nullptr) {
        g_pstPub->stState.bOverview = 0;
    }
    st().lSavedLevel = -1;
}

}  // namespace

int32_t MAPCTRL_MoveMapByStep(void *view, int32_t step, int32_t time)
{
    view = ctrl_View(view);
    if (view == nullptr) {
        return GMAPCTRL_NO_OBJECT;
    }
    const int32_t n = std::max(st().lTransFrames, 1);
    int32_t k = n;
    if (step > 0) {
        k = ctrl_Frames(n, time, st().lMovePrevTime);
    }
    st().lMovePrevTime = time;
    bool end = k <= 0 || step >= n - 1;
    if (k > 0) {
        st().dMoveX = cross_Approach(st().dMoveX, st().dMoveChangeX / k, st().lMoveTargetX);
        st().dMoveY = cross_Approach(st().dMoveY, st().dMoveChangeY / k, st().lMoveTargetY);
        st().afCarNow[0] =
            static_cast<float>(cross_Approach(st().afCarNow[0], st().fCarChangeX / k, st().afCarTarget[0]));
        st().afCarNow[1] =
            static_cast<float>(cross_Approach(st().afCarNow[1], st().fCarChangeY / k, st().afCarTarget[1]));
        end = end || (st().dMoveX == st().lMoveTargetX && st().dMoveY == st().lMoveTargetY &&
                      st().afCarNow[0] == st().afCarTarget[0] && st().afCarNow[1] == st().afCarTarget[1]);
    }
    if (end) {
        st().dMoveX = st().lMoveTargetX;
        st().dMoveY = st().lMoveTargetY;
        std::memcpy(st().afCarNow, st().afCarTarget, sizeof(st().afCarNow));
    }
    std::memcpy(st().afCarPoint, st().afCarNow, sizeof(st().afCarPoint));
    MEK_GRA_MoveMap(view, static_cast<int32_t>(std::lround(st().dMoveX)), static_cast<int32_t>(std::lround(st().dMoveY)));
    return end ? GMAPCTRL_FINISHED : 0;
}

int32_t MAPCTRL_DynamicView(void **saved, void *view, tagGDYNAMICVIEWSTEP *request)
{
    if (request == nullptr) {
        return 1;
    }
    view = ctrl_View(view);
    if (view == nullptr) {
        return GMAPCTRL_NO_OBJECT;
    }
    const int32_t kind = request->eKind;
    const int32_t step = request->lStep;
    const int32_t time = request->lTime;
    if (kind != GDYNAMICVIEW_INTO_OVERVIEW && kind != GDYNAMICVIEW_FROM_OVERVIEW) {
        return GMAPCTRL_FINISHED;
    }
    tagGMAPOBJINFO live;
    ctrl_Info(view, &live);
    if (!ctrl_Animated()) {
        if (kind != GDYNAMICVIEW_FROM_OVERVIEW) {
            ctrl_WriteMode(view, st().eSavedMode);
            MEK_GRA_ScaleMap(view, ctrl_LevelScale(ctrl_LevelOfScale(ctrl_EngineScale(live.fScaleValue))));
            trans_SwapCarPoints();
        } else {
            trans_Finish(saved, view);
        }
        MEK_GRA_PitchMap(view, live.fPitchAngle);
        MEK_GRA_RotateMap(view, live.fMapAngle);
        if (g_pstPub != nullptr) {
            g_pstPub->stState.bOverview = 0;
        }
        return GMAPCTRL_FINISHED;
    }
    if (saved == nullptr || (step == 0 && *saved == nullptr)) {
        return 1;
    }
    if (kind == GDYNAMICVIEW_INTO_OVERVIEW) {
        if (step == 0) {
            tagGMAPOBJINFO backup;
            ctrl_Info(*saved, &backup);
            st().lTransLevel = ctrl_LevelOfScale(ctrl_EngineScale(live.fScaleValue));
            st().eTransMode = g_pstViewData != nullptr ? g_pstViewData->eViewMode : GMAP_VIEWMODE_NORTHUP;
            const float car[2] = {
                static_cast<float>((st().stOverviewRect.left + st().stOverviewRect.right) / 2),
                static_cast<float>((st().stOverviewRect.top + st().stOverviewRect.bottom) / 2)};
            // The mode change starts from the mode before the overview; the
            // car's point before it is kept for the way back.
            if (g_pstViewData != nullptr) {
                g_pstViewData->eViewMode = st().eSavedMode;
            }
            std::memcpy(st().afSavedCarPoint, st().afCarPoint, sizeof(st().afSavedCarPoint));
            trans_Begin(view, backup, live.nCenterX, live.nCenterY, car);
        }
        const int32_t zoom = MAPCTRL_MapViewZoomTo(view, st().lTransLevel, step, time);
        const int32_t mode = MAPCTRL_ToAnyViewMode(view, st().eTransMode, step, time);
        const int32_t move = MAPCTRL_MoveMapByStep(view, step, time);
        return (zoom == GMAPCTRL_NOTHING || zoom == GMAPCTRL_FINISHED) && mode == GMAPCTRL_FINISHED &&
                       move == GMAPCTRL_FINISHED
                   ? GMAPCTRL_FINISHED
                   : 0;
    }

    // Back from the overview: *saved holds the overview's state, the live
    // view the state before it.
    const bool twoModes = MAPPUB_Is2Mode() == 1;
    if (step == 0) {
        tagGMAPOBJINFO over;
        ctrl_Info(*saved, &over);
        trans_SwapCarPoints();
        if (live.fMinPitchAngle > 0.0f) {
            st().fPitchedAngle = live.fMinPitchAngle;
        }
        st().fRememberedPitch = live.fPitchAngle;
        st().lSavedLevel = MAPDATA_GetScaleLevel(live.fScaleValue);
        st().fReturnPitch = over.fPitchAngle;
        st().fReturnPitchStep =
            (live.fPitchAngle - over.fPitchAngle) / static_cast<float>(std::max(st().lTransFrames, 1));
        const float car[2] = {st().afCarPoint[0], st().afCarPoint[1]};
        std::memcpy(st().afCarPoint, st().afSavedCarPoint, sizeof(car));
        trans_Begin(view, over, live.nCenterX, live.nCenterY, car);
        // The mode change starts from the overview's mode.
        if (g_pstViewData != nullptr) {
            g_pstViewData->eViewMode = over.fMapAngle == 0.0f ? GMAP_VIEWMODE_NORTHUP : GMAP_VIEWMODE_HEADUP;
        }
    }
    const int32_t zoom = MAPCTRL_MapViewZoomTo(view, st().lSavedLevel, step, time);
    int32_t mode = 0;
    if (twoModes) {
        mode = MAPCTRL_ToAnyViewModeEx(view, st().eSavedMode == GMAP_VIEWMODE_HEADUP ? 1 : 0, step, time);
        st().fReturnPitch = ctrl_Approach(st().fReturnPitch, st().fReturnPitchStep *
                                                                 static_cast<float>(std::max(st().lTransFrames, 1)),
                                          st().fRememberedPitch, std::max(st().lTransFrames, 1));
        if (mode == GMAPCTRL_FINISHED) {
            st().fReturnPitch = st().fRememberedPitch;
        }
        MEK_GRA_PitchMap(view, st().fReturnPitch);
    } else {
        mode = MAPCTRL_ToAnyViewMode(view, st().eSavedMode, step, time);
    }
    const int32_t move = MAPCTRL_MoveMapByStep(view, step, time);
    if ((zoom == GMAPCTRL_NOTHING || zoom == GMAPCTRL_FINISHED) && mode == GMAPCTRL_FINISHED &&
        move == GMAPCTRL_FINISHED) {
        trans_Finish(saved, view);
        return GMAPCTRL_FINISHED;
    }
    return 0;
}
