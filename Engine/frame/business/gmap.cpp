/*
 * The business layer's map module (gmap.h): drawing under the map lock, the
 * frame-drawn message, the special views and the map animations on platform
 * timers. The managers are reached through the middle layer (VMMID_*).
 */
#include "Engine/frame/business/gmap.h"

#include <cassert>
#include <cstring>

#include "Engine/frame/api/gmsg.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/base/gnumeric.h"
#include "Engine/frame/business/gcfg.h"
#include "Engine/frame/business/gslots.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/route/rou_services.h"
#include "dbl_forward_targets.h"
#include "vmbl_forward_targets.h"

namespace {

tagGBLMAPDATA s_stMapData;
tagGBLMAPSTATE s_stState;

// Numbers of timer steps in an animation. kAnimFrames also serves GMAP_ZoomToImmediately as a step
// index past the last timer step.
constexpr int32_t kAnimFrames = 10;
constexpr int32_t kDynAnimFrames = 20;
constexpr int32_t kRaiseSteps = 10;
// View-control frame-count kinds.
constexpr int32_t kFramesZoom = 0;
constexpr int32_t kFramesViewMode = 1;
constexpr int32_t kFramesDynamic = 2;
constexpr int32_t kFramesTransition = 3;
// Junction steps (VMMID_ViewCross).
constexpr int32_t kCrossNotGuide = 1;
constexpr int32_t kCrossGoingOn = 7;
constexpr int32_t kCrossNothing = 8;
constexpr int32_t kZoomView = 12;
constexpr int32_t kCameraFirstPerson = 1;

// Set while this thread holds the map lock for a frame: engine locks are not
// recursive, so a frame asked for from inside a frame is a programming error.
thread_local int32_t s_nLockDepth = 0;
// Set while the blink timer redraws the multi-route view.
bool s_bBlinkDrawing = false;

// Reaches the static state even while g_pstBLMapState is null. That pointer only tells whether the
// module is started, which is why the timer procedures and the animation calls test it before they
// use the state.
tagGBLMAPSTATE &st() { return s_stState; }

int32_t bl_Param(int32_t id)
{
    // Starting from 0 makes a parameter that the middle layer leaves unwritten count as switched
    // off.
    int32_t value = 0;
    VMMID_GetParam(id, &value);
    return value;
}

// May be called on a stopped slot. Both 0 and -1 mean "no timer"; lBlinkTimer relies on this,
// because GMAP_Create leaves it at the 0 of the cleared state while it sets the other slots to -1.
void bl_StopTimer(int32_t &id)
{
    if (id > 0) {
        GPI_DestroyTimer(id);
    }
    id = -1;
}

// Tells the host's control callback that an animation step begins (0) or has ended (1). The timer
// procedures call it in such pairs around the middle layer's step, and draw after the pair.
void bl_Control(int32_t step)
{
    if (st().pfnControlMap != nullptr) {
        st().pfnControlMap(step);
    }
}

void bl_NoteOperation() { st().unLastOperationMs = GTickCount(); }

// The map lock is the one in slot GLOCK_GUIDE. The depth is counted even while that slot is empty,
// so the assertion finds a nested frame in that case too. Each call needs its bl_Unlock on the
// same thread, because the depth is kept per thread.
void bl_Lock()
{
    assert(s_nLockDepth == 0 && "a map frame was asked for while this thread draws one");
    if (GHANDLE lock = g_stVMBLLock[GLOCK_GUIDE]) {
        GPI_Lock(lock);
    }
    ++s_nLockDepth;
}

void bl_Unlock()
{
    --s_nLockDepth;
    if (GHANDLE lock = g_stVMBLLock[GLOCK_GUIDE]) {
        GPI_UnLock(lock);
    }
}

// Pre-draws and draws one view; 0 or the failing step's result.
int32_t bl_Draw(void *view, int32_t type)
{
    int32_t result = VMMID_PreDrawMapView(view, type);
    if (result == 0) {
        result = VMMID_DrawMapView(view, type);
    }
    return result;
}

void *bl_MainView()
{
    void *view = nullptr;
    VMMID_GetMapViewHandle(GMAPVIEW_TYPE_MAIN, &view);
    return view;
}

// Drops a zoom where it stands, without a last step. The cleared bZoomRunning is also the sign by
// which GMapViewZoomProc sees, after its own redraw, that the zoom was ended underneath it.
void bl_ResetZoom()
{
    bl_StopTimer(st().lZoomTimer);
    st().lZoomStep = 0;
    st().bZoomRunning = 0;
    st().bAnimActive = 0;
    st().pAnimView = nullptr;
    st().lZoomTarget = 0;
    st().bZoomStopRequested = 0;
    st().eZoomOp = GZOOM_IDLE;
}

// Serves both to abandon a mode change and to end one normally. It leaves bAnimActive alone, so
// GMapModeTimerProc clears that itself. pAnimView is shared with the zoom.
void bl_ResetMode()
{
    bl_StopTimer(st().lModeTimer);
    VMMID_ResetMapCtrlParam();
    st().lModeStep = 0;
    st().pAnimView = nullptr;
}

void bl_Redraw(void *view) { GMAP_ShowMapView(view, GMAP_GetViewType(view)); }

// Stops the timer already in the slot first, so starting twice leaves one timer running. On
// failure the slot holds -1 and the caller has to undo the state it prepared.
int32_t bl_StartTimer(int32_t &slot, int32_t period, GPI_TIMERPROC proc)
{
    bl_StopTimer(slot);
    const int32_t id = GPI_CreateTimer(period, proc);
    slot = id > 0 ? id : -1;
    return id > 0 ? 0 : GMAP_ERR_TIMER;
}

int32_t bl_StartTransition(void *mapObj, void *view, int32_t kind)
{
    if (st().bTransRunning == 1) {
        return GMAP_ERR_RUNNING;
    }
    st().eTransKind = kind;
    st().lTransStep = 0;
    // Both pointers are kept until the transition ends and are handed to VMMID_DynamicView on each
    // tick, so the host's backup must stay valid that long.
    st().pTransOut = mapObj;
    st().pTransView = view;
    if (bl_StartTimer(st().lTransTimer, GMAP_STEP_PERIOD_MS, GMapViewTransformProc) != 0) {
        return GMAP_ERR_TIMER;
    }
    // Set after the timer exists: when the timer cannot be created, the flag stays 0 and a later
    // transition is not turned away with GMAP_ERR_RUNNING.
    st().bTransRunning = 1;
    return 0;
}

// A zoom refused by the view: the demo views allow only some levels, and a
// first-person camera none.
bool bl_ZoomRefused(void *view, int32_t op, int32_t level)
{
    tagGMAPVIEWINFO info;
    std::memset(&info, 0, sizeof(info));
    VMMID_GetMapObjectInfo(view, &info);
    const int32_t type = GMAP_GetViewType(view);
    const int32_t now = info.lScaleLevel;
    const bool in = op == GZOOM_IN || op == GZOOM_REPEAT_IN;
    const bool out = op == GZOOM_OUT || op == GZOOM_REPEAT_OUT;
    // Only levels 11 and 12 are open here. At 11 zooming in passes (11 > 11 is false) and zooming
    // out is refused (11 < 12); at 12 it is the other way round. A direct zoom must name one of
    // the two.
    if (type == GMAPVIEW_TYPE_MODEL_DEMO) {
        return (in && now > 11) || (op == GZOOM_TO && level != 11 && level != 12) || (out && now < 12);
    }
    // Levels 12 to 14 are open. At 13 both directions pass, at 14 zooming in is refused (14 > 13),
    // and at 12 zooming out is refused (12 < 13).
    if (type == GMAPVIEW_TYPE_JOURNEY_DEMO) {
        return (in && now > 13) || (op == GZOOM_TO && (level < 12 || level > 14)) || (out && now < 13);
    }
    return info.eCameraType == kCameraFirstPerson;
}

}  // namespace

tagGBLMAPDATA *g_pstMapData = nullptr;
tagGBLMAPSTATE *g_pstBLMapState = nullptr;

/* ---- Life cycle ---------------------------------------------------------------------- */

int32_t GMAP_Startup(void) { return GMAP_Create() == 1 ? 0 : -1; }

int32_t GMAP_Create(void)
{
    g_pstMapData = &s_stMapData;
    g_pstBLMapState = &s_stState;
    std::memset(&s_stMapData, 0, sizeof(s_stMapData));
    std::memset(&s_stState, 0, sizeof(s_stState));
    // With animation off each count is 1, so the same timer code finishes a zoom on its first
    // tick. The counts are also given to the middle layer, which must work with the same numbers
    // as the timers here.
    const bool animate = bl_Param(G_MAP_ANIMATION) == 1;
    st().lModeFrames = animate ? kAnimFrames : 1;
    st().lZoomFrames = animate ? kAnimFrames : 1;
    st().lTransFrames = animate ? kAnimFrames : 1;
    st().lDynFrames = animate ? kDynAnimFrames : 1;
    VMMID_SetDynamicFrameMax(st().lModeFrames, kFramesViewMode);
    VMMID_SetDynamicFrameMax(st().lZoomFrames, kFramesZoom);
    VMMID_SetDynamicFrameMax(st().lDynFrames, kFramesDynamic);
    VMMID_SetDynamicFrameMax(st().lTransFrames, kFramesTransition);
    st().eZoomOp = GZOOM_IDLE;
    st().lCrossTimer = -1;
    st().lZoomTimer = -1;
    st().lModeTimer = -1;
    st().lTransTimer = -1;
    st().lRaiseTimer = -1;
    st().bZoomStarted = 1;
    // A stored automatic mode is only a number until it is set again: going through GCFG_SetParam
    // starts the day/night timer and applies the palette. The other modes need no timer, so they
    // are left as stored.
    int32_t palette = bl_Param(G_PALETTE_MODE);
    if (palette == 2) {
        GCFG_SetParam(G_PALETTE_MODE, &palette);
    }
    VMMID_SetReviseMapObjCB(GMAP_ReviseMapObj);
    return 1;
}

// Clears only the requested mode and the zoom target; the timers are stopped by GMAP_Cleanup. It
// has to run while g_pstBLMapState is still set, since it does nothing afterwards.
int32_t GMAP_Destroy(void)
{
    if (g_pstBLMapState != nullptr) {
        st().eRequestedMode = 0;
        st().lZoomTarget = 0;
    }
    return 0;
}

int32_t GMAP_Cleanup(void)
{
    if (g_pstBLMapState == nullptr) {
        return 0;
    }
    // The timers stop before the pointers are cleared. A second call finds the null pointer and
    // returns at once.
    bl_StopTimer(st().lZoomTimer);
    bl_StopTimer(st().lModeTimer);
    bl_StopTimer(st().lTransTimer);
    bl_StopTimer(st().lRaiseTimer);
    bl_StopTimer(st().lCrossTimer);
    bl_StopTimer(st().lBlinkTimer);
    GMAP_Destroy();
    g_pstBLMapState = nullptr;
    g_pstMapData = nullptr;
    return 0;
}

// The middle layer calls this back when a map object is revised. The zoom, mode, raise, blink and
// junction animations are dropped, as their steps were counted against the object as it was; a
// running transition goes on. It can arrive in the middle of a redraw started by one of the timer
// procedures, which is why those check their state again after drawing.
int32_t GMAP_ReviseMapObj(int32_t viewType, int32_t)
{
    if (g_pstBLMapState == nullptr) {
        return 0;
    }
    bl_ResetZoom();
    // Reset only when a mode change is under way, because bl_ResetMode also resets the middle
    // layer's control parameters.
    if (st().lModeTimer > 0 || st().lModeStep != 0) {
        bl_ResetMode();
    }
    bl_StopTimer(st().lRaiseTimer);
    st().bRaiseRunning = 0;
    st().lRaiseStep = 0;
    st().pRaiseView = nullptr;
    // The blinking view's own redraw makes its overview object, which is
    // told as a revision: that one does not stop the blinking.
    if (!(s_bBlinkDrawing && viewType == GMAPVIEW_TYPE_MULTIROUTE)) {
        bl_StopTimer(st().lBlinkTimer);
    }
    bl_StopTimer(st().lCrossTimer);
    st().lCrossStep = 0;
    st().bCrossRestart = 0;
    return 0;
}

/* ---- Drawing --------------------------------------------------------------------------- */

int32_t GMAP_ShowMapView(void *view, tagGMAPVIEWTYPE type)
{
    // Read once, so that locking and unlocking stay paired even if the parameter changes while the
    // frame is drawn.
    const bool noLock = bl_Param(G_MAP_NOLOCK) != 0;
    if (!noLock) {
        bl_Lock();
    }
    int32_t result = BL_MAP_ShowMapView(view, type);
    if (!noLock) {
        bl_Unlock();
    }
    if (view == nullptr) {
        // A failed lookup replaces the drawing result; a found handle keeps
        // it, so that a frame that failed is never reported as drawn.
        const int32_t lookup = VMMID_GetMapViewHandle(type, &view);
        if (lookup != 0) {
            result = lookup;
        }
        // A view that has no handle leaves the main view as the current one. If that lookup fails
        // too, its result is posted and returned, and the recorded current view stays as it was.
        if (view == nullptr) {
            type = GMAPVIEW_TYPE_MAIN;
            const int32_t main = VMMID_GetMapViewHandle(GMAPVIEW_TYPE_MAIN, &view);
            if (main != 0) {
                GPI_PostMessage(GMSG_MAPVIEW_DRAWN, 0, main);
                return main;
            }
        }
    }
    if (g_pstMapData != nullptr) {
        g_pstMapData->pCurView = view;
        g_pstMapData->eCurViewType = type;
    }
    // Posted for failed frames as well: the host reads the outcome from the last argument. This
    // happens after the lock is released.
    GPI_PostMessage(GMSG_MAPVIEW_DRAWN, 0, result);
    return result;
}

int32_t BL_MAP_ShowMapView(void *view, int32_t type)
{
    // Taken once per frame, so that the begin call (0) and the end call (1) reach the same
    // callback even if it is replaced in between. When GMAP_ShowMapView holds the map lock, the
    // callback runs inside it and must not ask for another frame.
    GDRAWMAPCB draw = g_pstBLMapState != nullptr ? st().pfnDrawMap : nullptr;
    if (draw != nullptr) {
        draw(0);
    }
    int32_t result = -1;
    // While G_MAP_NOLOCK is set nothing is drawn here: the callback still gets both calls and the
    // result stays -1.
    if (bl_Param(G_MAP_NOLOCK) == 0) {
        result = bl_Draw(view, type);
        // The zoom view is drawn in the same frame as the main and journey demo views. The handle
        // comparison catches the main view drawn under another type, as GMAP_ShowMapViewEx does
        // for GMAPVIEW_TYPE_MAIN2.
        if (type == GMAPVIEW_TYPE_MAIN || type == GMAPVIEW_TYPE_JOURNEY_DEMO || (view != nullptr && view == bl_MainView())) {
            result = bl_Draw(nullptr, kZoomView);
        }
    }
    if (draw != nullptr) {
        draw(1);
    }
    return result;
}

// The bare frame: it takes the map lock whatever G_MAP_NOLOCK says, calls no draw callback, posts
// no message and does not record the current view. It must not be called from inside a frame.
int32_t BL_MAP_ShowMapViewEx(void *view, int32_t type)
{
    bl_Lock();
    int32_t result = bl_Draw(view, type);
    if (type == GMAPVIEW_TYPE_MAIN || type == GMAPVIEW_TYPE_JOURNEY_DEMO) {
        result = bl_Draw(nullptr, kZoomView);
    }
    bl_Unlock();
    return result;
}

int32_t GMAP_RefreshMapView(void *view) { return GMAP_ShowMapView(view, GMAP_GetViewType(view)); }

// Asks for the handle of each slot in turn and returns the first that matches. A null or unknown
// view counts as the main view, so callers can pass the answer straight to GMAP_ShowMapView.
tagGMAPVIEWTYPE GMAP_GetViewType(void *view)
{
    for (int32_t type = 0; type < GMAPVIEW_SLOT_COUNT; ++type) {
        void *handle = nullptr;
        if (VMMID_GetMapViewHandle(type, &handle) == 0 && handle != nullptr && handle == view) {
            return type;
        }
    }
    return GMAPVIEW_TYPE_MAIN;
}

int32_t GMAP_GetMapViewHandle(int32_t type, void **view) { return VMMID_GetMapViewHandle(type, view); }

/* ---- Zoom --------------------------------------------------------------------------------- */

int32_t GMAP_ZoomMapView(void *view, int32_t operation, int32_t level)
{
    if (g_pstBLMapState == nullptr) {
        return -1;
    }
    // A stop is only noted. The running round goes on to its end, where GMapViewZoomProc reads the
    // request and does not start a repeating zoom again.
    if (operation == GZOOM_STOP) {
        if (st().bZoomStarted == 1) {
            st().bZoomStopRequested = 1;
        }
        return 0;
    }
    if (st().bZoomRunning == 1) {
        // The refused request must not be able to stop the zoom that is already running: with this
        // flag at 0, the GZOOM_STOP that follows it is ignored.
        st().bZoomStarted = 0;
        return GMAP_ERR_RUNNING;
    }
    if (view == nullptr) {
        view = bl_MainView();
    }
    if (bl_ZoomRefused(view, operation, level)) {
        return GMAP_REFUSED;
    }
    st().bZoomStarted = 1;
    st().bAnimActive = 1;
    st().eZoomOp = operation;
    st().pAnimView = view;
    st().lZoomTarget = level;
    st().lZoomStep = 0;
    // No step is taken here; step 0 runs on the first tick. bZoomRunning is set once the timer
    // exists, so a failed start does not block the next zoom.
    if (bl_StartTimer(st().lZoomTimer, GMAP_STEP_PERIOD_MS, GMapViewZoomProc) != 0) {
        st().bAnimActive = 0;
        return GMAP_ERR_TIMER;
    }
    st().bZoomRunning = 1;
    return 0;
}

// The step functions measure their steps on the clock the timers run on
// (the tick's time), so that a test's virtual clock drives them too.
void GMapViewZoomProc(uint32_t nowMs)
{
    // A tick can find the zoom already ended, by a revision or by GMAP_ZoomToImmediately, and then
    // does nothing.
    if (g_pstBLMapState == nullptr || st().bZoomRunning == 0) {
        return;
    }
    const int32_t t = static_cast<int32_t>(nowMs);
    void *view = st().pAnimView;
    bl_Control(0);
    int32_t result = 0;
    switch (st().eZoomOp) {
    case GZOOM_OUT:
    case GZOOM_REPEAT_OUT: result = VMMID_MapViewZoomOut(view, st().lZoomStep, t); break;
    case GZOOM_TO: result = VMMID_MapViewZoomTo(view, st().lZoomTarget, st().lZoomStep, t); break;
    default: result = VMMID_MapViewZoomIn(view, st().lZoomStep, t); break;
    }
    bl_Control(1);
    ++st().lZoomStep;
    if (result == 0 || result == GMAP_FINISHED) {
        bl_Redraw(view);
        if (g_pstBLMapState == nullptr || st().bZoomRunning == 0) {
            return;  // the redraw changed a map object, which stopped the zoom
        }
    }
    // The round ends on a refusal, on GMAP_FINISHED or when the steps are used up; another failing
    // result only costs one step. With 10 frames, steps 0 to 9 run and the tenth tick raises
    // lZoomStep to 10 and falls through.
    if (result != GMAP_REFUSED && result != GMAP_FINISHED && st().lZoomStep < st().lZoomFrames) {
        return;
    }
    bl_StopTimer(st().lZoomTimer);
    st().lZoomStep = 0;
    st().bZoomRunning = 0;
    st().bAnimActive = 0;
    const int32_t op = st().eZoomOp;
    // A repeating zoom starts its next round as a new request, so the level limits are checked
    // again. This works only because bZoomRunning was cleared above; otherwise the request would
    // answer GMAP_ERR_RUNNING.
    if ((op == GZOOM_REPEAT_IN || op == GZOOM_REPEAT_OUT) && st().bZoomStopRequested == 0 &&
        result != GMAP_REFUSED) {
        GMAP_ZoomMapView(view, op, st().lZoomTarget);
    } else {
        st().pAnimView = nullptr;
        st().lZoomTarget = 0;
        st().bZoomStopRequested = 0;
        st().eZoomOp = GZOOM_IDLE;
    }
    bl_NoteOperation();
}

// Zooms in a single call on the caller's thread, without timer or redraw. The animation parameter
// is switched off around the step and put back afterwards, so it must be restored on every path. A
// direction other than -1, 0 or 1 changes no level and gives 0.
int32_t GMAP_ZoomMapViewEx(void *view, int32_t direction, int32_t level)
{
    if (view == nullptr) {
        return GMAP_ERR_ARGUMENT;
    }
    int32_t saved = bl_Param(G_MAP_ANIMATION);
    const int32_t off = 0;
    VMMID_SetParam(G_MAP_ANIMATION, &off);
    int32_t result = 0;
    switch (direction) {
    case -1: result = VMMID_MapViewZoomOut(view, 0, 0); break;
    case 1: result = VMMID_MapViewZoomIn(view, 0, 0); break;
    case 0: result = VMMID_MapViewZoomTo(view, level, 0, 0); break;
    default: break;
    }
    VMMID_SetParam(G_MAP_ANIMATION, &saved);
    return result;
}

// Cuts a running zoom short: one call with step 10, beyond the last index 9 that the timer passes
// in an animated zoom, takes the place of the remaining ticks. It does not redraw;
// GMAP_ShowMapViewEx uses it before it shows another view.
int32_t GMAP_ZoomToImmediately(void)
{
    if (g_pstBLMapState == nullptr || st().bZoomRunning == 0 || st().eZoomOp < GZOOM_IN ||
        st().eZoomOp > GZOOM_REPEAT_OUT) {
        return 0;
    }
    void *main = bl_MainView();
    switch (st().eZoomOp) {
    case GZOOM_OUT:
    case GZOOM_REPEAT_OUT: VMMID_MapViewZoomOut(main, kAnimFrames, 0); break;
    case GZOOM_TO: VMMID_MapViewZoomTo(main, st().lZoomTarget, kAnimFrames, 0); break;
    default: VMMID_MapViewZoomIn(main, kAnimFrames, 0); break;
    }
    bl_StopTimer(st().lZoomTimer);
    st().lZoomStep = 0;
    st().eZoomOp = GZOOM_IDLE;
    st().bZoomRunning = 0;
    return 0;
}

/* ---- View mode ------------------------------------------------------------------------------- */

int32_t GMAP_SetMapViewMode(void *view, int32_t kind, int32_t mode)
{
    if (g_pstBLMapState == nullptr) {
        return -1;
    }
    if (view == nullptr) {
        view = bl_MainView();
    }
    const int32_t type = GMAP_GetViewType(view);
    tagGMAPVIEWINFO info;
    std::memset(&info, 0, sizeof(info));
    VMMID_GetMapObjectInfo(view, &info);
    if (type == GMAPVIEW_TYPE_MODEL_DEMO || type == GMAPVIEW_TYPE_JOURNEY_DEMO ||
        info.eCameraType == kCameraFirstPerson) {
        return GMAP_REFUSED;
    }
    st().eModeKind = kind;
    st().bAnimActive = 1;
    // Read again for each mode change, so switching the animation parameter takes effect here
    // without another GMAP_Create. The middle layer is told the same count.
    st().lModeFrames = bl_Param(G_MAP_ANIMATION) == 1 ? kAnimFrames : 1;
    VMMID_SetDynamicFrameMax(st().lModeFrames, kFramesViewMode);
    return GMAP_SetViewMode(view, mode);
}

// Runs step 0 at once and leaves the rest to GMapModeTimerProc. The mode kind is not an argument:
// it comes from eModeKind, which GMAP_SetMapViewMode stores first. The value returned is that of
// the first step, unless the timer cannot start.
int32_t GMAP_SetViewMode(void *view, int32_t mode)
{
    if (g_pstBLMapState == nullptr) {
        return -1;
    }
    st().eRequestedMode = mode;
    // A new mode takes over from one still in progress, which is dropped where it stands.
    if (st().lModeStep != 0) {
        bl_ResetMode();
    }
    const int32_t result = VMMID_SetMapViewMode(view, st().eModeKind, mode, 0, 0);
    ++st().lModeStep;
    st().pAnimView = view;
    if (result == 0 || result == GMAP_FINISHED) {
        bl_Redraw(view);
    }
    // With a single frame the change is already complete, so no timer is started.
    if (st().lModeFrames <= 1) {
        st().lModeStep = 0;
        st().bAnimActive = 0;
        bl_NoteOperation();
        return result;
    }
    if (bl_StartTimer(st().lModeTimer, GMAP_STEP_PERIOD_MS, GMapModeTimerProc) != 0) {
        st().lModeStep = 0;
        st().bAnimActive = 0;
        return GMAP_ERR_TIMER;
    }
    return result;
}

void GMapModeTimerProc(uint32_t nowMs)
{
    // The timer slot itself serves as the running flag: bl_ResetMode sets it to -1, and a late
    // tick then does nothing.
    if (g_pstBLMapState == nullptr || st().lModeTimer <= 0) {
        return;
    }
    const int32_t t = static_cast<int32_t>(nowMs);
    void *view = st().pAnimView;
    bl_Control(0);
    const int32_t result = VMMID_SetMapViewMode(view, st().eModeKind, st().eRequestedMode, st().lModeStep, t);
    bl_Control(1);
    ++st().lModeStep;
    if (result == 0 || result == GMAP_FINISHED) {
        bl_Redraw(view);
        if (g_pstBLMapState == nullptr || st().lModeTimer <= 0) {
            return;
        }
    }
    // Step 0 has already run in GMAP_SetViewMode, so 10 frames take nine ticks, for steps 1 to 9.
    // Unlike in the zoom, GMAP_REFUSED does not end the change early.
    if (result != GMAP_FINISHED && st().lModeStep < st().lModeFrames) {
        return;
    }
    bl_ResetMode();
    st().bAnimActive = 0;
    bl_NoteOperation();
}

/* ---- Building raise ------------------------------------------------------------------------------ */

namespace {
// The middle layer takes rates as the bit pattern of a float inside an integer. The copy keeps
// those bits; an ordinary conversion would turn a rate of 0.5 into 0.
int32_t bl_FloatBits(float value)
{
    int32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}
float bl_ReadRate()
{
    int32_t bits = 0;
    VMMID_GetBuildingRaiseRate(&bits);
    float rate = 0.0f;
    std::memcpy(&rate, &bits, sizeof(rate));
    return rate;
}
}  // namespace

int32_t GMAP_SetBuildingRaiseRate(void *view, float rate)
{
    if (g_pstBLMapState == nullptr) {
        return -1;
    }
    // Without animation the target is passed as both the current and the final rate, and the
    // redraw is left to the caller.
    if (bl_Param(G_MAP_ANIMATION) != 1) {
        return VMMID_SetBuildingRaiseInfo(0, bl_FloatBits(rate), bl_FloatBits(rate));
    }
    bl_StopTimer(st().lRaiseTimer);
    st().bRaiseRunning = 0;
    st().fRaiseTarget = rate;
    st().pRaiseView = view != nullptr ? view : bl_MainView();
    st().fRaiseRate = bl_ReadRate();
    // The step is signed, so the same code raises and lowers. From 0.0 to 1.0 it is 0.1; from 1.0
    // to 0.5 it is -0.05.
    st().fRaiseStep = (rate - st().fRaiseRate) / static_cast<float>(kRaiseSteps);
    st().lRaiseStep = 0;
    if (bl_StartTimer(st().lRaiseTimer, GMAP_STEP_PERIOD_MS, GMapBldRaiseRateProc) != 0) {
        return -1;
    }
    st().bRaiseRunning = 1;
    return 0;
}

void GMapBldRaiseRateProc(uint32_t)
{
    if (g_pstBLMapState == nullptr || st().bRaiseRunning == 0) {
        return;
    }
    const int32_t step = st().lRaiseStep++;
    bl_Control(0);
    const int32_t result = VMMID_SetBuildingRaiseInfo(step, bl_FloatBits(st().fRaiseRate + st().fRaiseStep),
                                                      bl_FloatBits(st().fRaiseTarget));
    bl_Control(1);
    if (result == 0) {
        // The next step builds on the rate the middle layer really holds. After a failed step
        // fRaiseRate is unchanged, so the next tick offers the same rate again.
        st().fRaiseRate = bl_ReadRate();
        bl_Redraw(st().pRaiseView);
    }
    // Ends after ten ticks, counting failed ones too. If the redraw revised a map object, the
    // raise is already reset and lRaiseStep is 0, so this block is skipped.
    if (g_pstBLMapState != nullptr && st().lRaiseStep >= kRaiseSteps) {
        bl_StopTimer(st().lRaiseTimer);
        st().bRaiseRunning = 0;
        st().lRaiseStep = 0;
        st().pRaiseView = nullptr;
    }
}

/* ---- Transitions -------------------------------------------------------------------------------- */

int32_t GMAP_ViewToOverView(void *view, tagGOVERVIEWPARAMS *params, void *mapObj)
{
    if (g_pstBLMapState == nullptr) {
        return -1;
    }
    // mapObj: the address of the host's backup of the view.
    VMMID_ViewToOverView(view, params, static_cast<void **>(mapObj));
    return bl_StartTransition(mapObj, view, 0);
}

int32_t GMAP_DynamicView(void *mapObj, void *view, int32_t kind)
{
    if (g_pstBLMapState == nullptr) {
        return -1;
    }
    // Here the caller picks the kind, while GMAP_ViewToOverView uses 0 and GMAP_RecoveryView uses
    // 1. It reaches VMMID_DynamicView as the first field of the step record.
    return bl_StartTransition(mapObj, view, kind);
}

int32_t GMAP_RecoveryView(void *mapObj, void *view)
{
    if (g_pstBLMapState == nullptr) {
        return -1;
    }
    VMMID_RecoveryView(static_cast<void **>(mapObj), view);
    return bl_StartTransition(mapObj, view, 1);
}

void GMapViewTransformProc(uint32_t nowMs)
{
    if (g_pstBLMapState == nullptr || st().bTransRunning == 0) {
        return;
    }
    tagGDYNAMICVIEWSTEP step = {st().eTransKind, st().lTransStep, static_cast<int32_t>(nowMs)};
    void *view = st().pTransView;
    const int32_t result = VMMID_DynamicView(static_cast<void **>(st().pTransOut), view, &step);
    ++st().lTransStep;
    if (result == 0 || result == GMAP_FINISHED) {
        bl_Redraw(view);
    }
    // The comparison includes the frame count itself: with 10 frames, steps 0 to 10 run, which is
    // eleven ticks, unless GMAP_FINISHED comes sooner. Failed steps are not drawn but are counted.
    if (g_pstBLMapState == nullptr || (result != GMAP_FINISHED && st().lTransStep <= st().lTransFrames)) {
        return;
    }
    bl_StopTimer(st().lTransTimer);
    st().bTransRunning = 0;
    st().eTransKind = 0;
    st().lTransStep = 0;
    st().pTransOut = nullptr;
    st().pTransView = nullptr;
}

/* ---- Special views ------------------------------------------------------------------------------- */

namespace {

void bl_EndCross()
{
    // This message carries the junction view's type as its first argument, where an ordinary frame
    // sends 0, so the host can tell the end of the animation from a drawn frame.
    GPI_PostMessage(GMSG_MAPVIEW_DRAWN, GMAPVIEW_TYPE_CROSS, GMAP_FINISHED);
    bl_StopTimer(st().lCrossTimer);
    st().lCrossStep = 0;
    st().bCrossRestart = 0;
    bl_NoteOperation();
}

int32_t bl_ShowCross(void *record, int32_t extra)
{
    // Only the first integer of the record is read, as the junction; a null record asks for
    // junction -1.
    const int32_t junction = record != nullptr ? *static_cast<const int32_t *>(record) : -1;
    if (bl_Param(G_MAP_ANIMATION) != 1) {
        VMMID_ViewCross(junction, st().lCrossStep, 0, extra);
        const int32_t result = GMAP_ShowMapView(nullptr, GMAPVIEW_TYPE_CROSS);
        GPI_PostMessage(GMSG_MAPVIEW_DRAWN, GMAPVIEW_TYPE_CROSS, GMAP_FINISHED);
        return result;
    }
    // While an animation runs, asking for the same record again changes nothing. Another record
    // begins at step 0 with the restart flag set, and its first frame comes with the next tick.
    // Records are compared by address, and the tick reads the stored one again, so it must stay
    // valid until the animation ends.
    if (st().lCrossTimer > 0) {
        if (record == st().pCrossRecord) {
            return 0;
        }
        st().pCrossRecord = record;
        st().lCrossExtra = extra;
        st().lCrossStep = 0;
        st().bCrossRestart = 1;
        return bl_StartTimer(st().lCrossTimer, GMAP_CROSS_PERIOD_MS, GMap_ViewCrossTimeProc);
    }
    st().pCrossRecord = record;
    st().lCrossExtra = extra;
    const int32_t step = VMMID_ViewCross(junction, st().lCrossStep, 0, extra);
    ++st().lCrossStep;
    const int32_t result = GMAP_ShowMapView(nullptr, GMAPVIEW_TYPE_CROSS);
    // The middle layer has nothing to show, so the end is reported at once and no timer is
    // started.
    if (step == kCrossNothing) {
        st().lCrossStep = 0;
        st().bCrossRestart = 0;
        GPI_PostMessage(GMSG_MAPVIEW_DRAWN, GMAPVIEW_TYPE_CROSS, GMAP_FINISHED);
        return result;
    }
    return bl_StartTimer(st().lCrossTimer, GMAP_CROSS_PERIOD_MS, GMap_ViewCrossTimeProc);
}

}  // namespace

void GMap_ViewCrossTimeProc(uint32_t)
{
    if (g_pstBLMapState == nullptr || st().lCrossTimer <= 0) {
        return;
    }
    const int32_t junction = st().pCrossRecord != nullptr ? *static_cast<const int32_t *>(st().pCrossRecord) : -1;
    bl_Control(0);
    const int32_t step = VMMID_ViewCross(junction, st().lCrossStep, st().bCrossRestart, st().lCrossExtra);
    bl_Control(1);
    ++st().lCrossStep;
    // A result of 0 is drawn here and also ends the animation below, so it gives the last frame.
    // kCrossGoingOn is drawn and keeps the timer running. There is no frame limit: the middle
    // layer's answer decides when to stop.
    if (step == kCrossGoingOn || step == 0) {
        GMAP_ShowMapView(nullptr, GMAPVIEW_TYPE_CROSS);
    }
    if (step == 0 || step == kCrossNotGuide || step == kCrossNothing || step == GMAP_FINISHED) {
        bl_EndCross();
    }
}

void GMAP_BlinkRouteTimerProc(uint32_t)
{
    // Lets GMAP_ReviseMapObj recognise a revision caused by this redraw; otherwise the first blink
    // would stop its own timer.
    s_bBlinkDrawing = true;
    GMAP_ShowMapView(nullptr, GMAPVIEW_TYPE_MULTIROUTE);
    s_bBlinkDrawing = false;
}

void GMutilWholeTimerProc(uint32_t) { GMAP_ShowMapView(nullptr, GMAPVIEW_TYPE_MULTIROUTE); }

int32_t GMAP_ShowMapViewEx(int32_t type, void *argument, int32_t extra)
{
    if (g_pstBLMapState == nullptr) {
        return -1;
    }
    // A zoom still running on the main view is brought to its end before another view is shown.
    if (type != GMAPVIEW_TYPE_MAIN) {
        GMAP_ZoomToImmediately();
    }
    switch (type) {
    case GMAPVIEW_TYPE_MAIN:
    case GMAPVIEW_TYPE_ROUTE:
    case GMAPVIEW_TYPE_DIFFROUTE:
    case GMAPVIEW_TYPE_MODEL_DEMO:
    case GMAPVIEW_TYPE_JOURNEY_DEMO:
        return GMAP_ShowMapView(nullptr, type);
    case GMAPVIEW_TYPE_MAIN2:
        return GMAP_ShowMapView(bl_MainView(), GMAPVIEW_TYPE_MAIN2);
    case GMAPVIEW_TYPE_MULTIROUTE:
        // With highlighting on, the timer does all the drawing: the first frame appears on its
        // first tick, and the value returned tells only whether the timer started.
        if (bl_Param(G_GUIDE_ROUTE_HIGHLIGHT) != 0) {
            return bl_StartTimer(st().lBlinkTimer, GMAP_BLINK_PERIOD_MS, GMAP_BlinkRouteTimerProc);
        }
        return GMAP_ShowMapView(nullptr, type);
    case GMAPVIEW_TYPE_POI: {
        if (argument == nullptr) {
            return GMAP_ERR_ARGUMENT;
        }
        auto *poi = static_cast<tagGPOI *>(argument);
        if (poi->szName[0] == 0) {
            // A point without a name is named by its coordinate code.
            char code[GMAX_NAME] = {};
            // The code is written into the caller's record. If the conversion fails, the point
            // keeps its empty name and is still shown.
            if (VMBL_GeoCoordToSP(&poi->stCoord, code) == 0) {
                for (int32_t i = 0; i < GMAX_NAME - 1 && code[i] != 0; ++i) {
                    // The cast keeps a byte of 128 or more positive where char is signed: the byte
                    // 233 would otherwise be read as -23.
                    poi->szName[i] = static_cast<uint8_t>(code[i]);
                }
                poi->szName[GMAX_NAME - 1] = 0;
            }
        }
        VMMID_MapViewPOI(poi, extra);
        return GMAP_ShowMapView(nullptr, type);
    }
    case GMAPVIEW_TYPE_SP: {
        const char *code = static_cast<const char *>(argument);
        if (code == nullptr) {
            return GMAP_ERR_ARGUMENT;
        }
        tagGCOORD coord = {};
        // The conversion only checks the code. The coordinate is not used further, as the middle
        // layer receives the code itself; an unreadable code returns its error before anything is
        // drawn.
        const int32_t converted = VMBL_SPToGeoCoord(code, &coord);
        if (converted != 0) {
            return converted;
        }
        VMMID_MapViewSP(code, extra);
        return GMAP_ShowMapView(nullptr, type);
    }
    case GMAPVIEW_TYPE_CROSS:
        return bl_ShowCross(argument, extra);
    case GMAPVIEW_TYPE_PARTTRAFFIC:
        VMMID_ViewTmc(argument != nullptr ? *static_cast<const int32_t *>(argument) : -1);
        return GMAP_ShowMapView(nullptr, type);
    case GMAPVIEW_TYPE_JOURNEY:
        VMMID_ShowMapView(GMAPVIEW_TYPE_JOURNEY, static_cast<const tagGRECT *>(argument));
        return GMAP_ShowMapView(nullptr, type);
    default:
        return -1;
    }
}

/* ---- Car, centre, move, rotate --------------------------------------------------------------------- */

int32_t GMAP_GoToCCP(void)
{
    tagGMAPVIEW current;
    std::memset(&current, 0, sizeof(current));
    VMMID_GetMapView(&current);
    // The journey demo is centred through its own handle and stays on screen. From any other view
    // the call leads back to the main view.
    if (current.eViewType == GMAPVIEW_TYPE_JOURNEY_DEMO) {
        void *view = nullptr;
        VMMID_GetMapViewHandle(GMAPVIEW_TYPE_JOURNEY_DEMO, &view);
        VMMID_GoToCCPMapView(view);
        return GMAP_ShowMapView(view, GMAPVIEW_TYPE_JOURNEY_DEMO);
    }
    VMMID_GoToCCP();
    return GMAP_ShowMapView(nullptr, GMAPVIEW_TYPE_MAIN);
}

int32_t GMAP_AdjustCar(void *view, tagGCOORD *coord)
{
    if (coord == nullptr) {
        return GMAP_ERR_ARGUMENT;
    }
    VMMID_AdjustCar(view, coord);
    return GMAP_ShowMapView(view, view != nullptr ? GMAP_GetViewType(view) : GMAPVIEW_TYPE_MAIN);
}

int32_t GMAP_MoveMapView(void *view, tagGMOVEMAP *move)
{
    if (move == nullptr) {
        return GMAP_ERR_ARGUMENT;
    }
    if (move->eOP == 1) {
        return GMAP_ERR_UNSUPPORTED;
    }
    if (view == nullptr) {
        view = bl_MainView();
    }
    const int32_t result = VMMID_MoveMapView(view, move);
    // The frame is drawn even when the move fails, and the value returned is the move's, not the
    // frame's.
    GMAP_ShowMapView(view, GMAP_GetViewType(view));
    bl_NoteOperation();
    return result;
}

int32_t GMAP_RotateMapView(void *view, float degrees)
{
    // A NaN is unequal to itself, so the first test catches it. Neither NaN nor a zero angle
    // reaches the middle layer or causes a redraw.
    if (!(degrees == degrees) || degrees == 0.0f) {
        return 0;
    }
    if (view == nullptr) {
        view = bl_MainView();
    }
    const int32_t result = VMMID_RotateMapView(view, degrees);
    GMAP_ShowMapView(view, GMAP_GetViewType(view));
    return result;
}

int32_t GMAP_AdjustMapViewElevation(void *view, float degrees)
{
    if (!(degrees == degrees) || degrees == 0.0f) {
        return 0;
    }
    if (view == nullptr) {
        view = bl_MainView();
    }
    const int32_t result = VMMID_AdjustMapViewElevation(view, degrees);
    GMAP_ShowMapView(view, GMAP_GetViewType(view));
    return result;
}

/* ---- Other calls ------------------------------------------------------------------------------------ */

void GMAP_AutoMode(void) { GPI_PostMessage(GMSG_DAYNIGHT_AUTO, 0, 0); }

// Works without testing whether the module is started, as bl_Control reads the static state. It
// draws nothing itself.
void GAutoModeTimerProc(uint32_t)
{
    bl_Control(0);
    VMMID_SetAutoModePalette();
    bl_Control(1);
}

int32_t GMAP_SetDrawMapCB(void *callback)
{
    if (g_pstBLMapState == nullptr) {
        return -1;
    }
    // Passing null removes the callback; a frame already begun still finishes with the one it took
    // at its start.
    st().pfnDrawMap = reinterpret_cast<GDRAWMAPCB>(callback);
    return 0;
}

int32_t GMAP_SetControlMapCB(GCONTROLMAPCB callback)
{
    if (g_pstBLMapState == nullptr) {
        return -1;
    }
    st().pfnControlMap = callback;
    return 0;
}

int32_t GMAP_SetScaleRate(int32_t kind, int32_t width, int32_t height, float rate, int32_t extra)
{
    return VMMID_SetScaleRate(kind, width, height, rate, extra);
}

int32_t GMAP_GetMapView(tagGMAPVIEW *view) { return VMMID_GetMapView(view); }

int32_t GMAP_GetMapViewInfo(void *view, tagGMAPVIEWINFO *info) { return VMMID_GetMapObjectInfo(view, info); }

/* ---- Calls under other locks, and plain forwarders ---------------------------------------------- */

namespace {
// Runs a call under one of the business layer's locks (none while the lock
// does not exist).
template <typename F>
int32_t bl_Under(int32_t slot, F call)
{
    // The handle is read once, so the unlock releases the lock that was taken even if the slot
    // changes during the call.
    GHANDLE lock = g_stVMBLLock[slot];
    if (lock != nullptr) {
        GPI_Lock(lock);
    }
    const int32_t result = call();
    if (lock != nullptr) {
        GPI_UnLock(lock);
    }
    return result;
}
constexpr int32_t kRouteCarRoadChanged = 7;
}  // namespace

int32_t GMAP_ChangeCarRoad(tagGOBJECTID *road)
{
    if (road == nullptr) {
        return GMAP_ERR_ARGUMENT;
    }
    int32_t words[4] = {};
    std::memcpy(words, road, sizeof(words));
    // The route worker holds this lock during a calculation, so the car's road cannot change under
    // a running one.
    const int32_t result =
        bl_Under(GLOCK_JOURNEY, [&] { return VMMID_ChangeCarRoad(words[0], words[1], words[2], words[3]); });
    // Started after the lock is released, since the calculation needs it. Without a route there is
    // nothing to plan again. The value returned is that of the road change, not of the
    // calculation.
    if (result == 0 && bl_Param(G_GUIDE_HAS_ROUTE) == 1) {
        GROU_StartRouteCalculation(kRouteCarRoadChanged);
    }
    return result;
}

int32_t GMAP_SelectElementsByHit(tagGSELECTPARAM *select, void *elements, int32_t *count)
{
    // Only a selection by point takes the GLOCK_POI lock. A null select goes to the middle layer
    // without it.
    if (select != nullptr && select->eSelectKind == GSELECT_POINT) {
        return bl_Under(GLOCK_POI, [&] { return VMMID_SelectElementsByHit(select, elements, count); });
    }
    return VMMID_SelectElementsByHit(select, elements, count);
}

int32_t GMAP_GetPaletteList(int32_t kind, void *list) { return VMMID_GetPaletteList(kind, list); }
int32_t GMAP_GetMapViewCenterInfo(void *view, tagGMAPCENTERINFO *info) { return VMMID_GetMapViewCenterInfo(view, info); }
int32_t GMAP_GetCarParallelRoads(tagGCARPARALLELROAD **roads, uint32_t *count)
{
    return VMMID_GetCarParallelRoads(roads, count);
}
int32_t GMAP_GetCarInfo(tagGCARINFO *car) { return VMMID_GetCarInfo(car); }
int32_t GMAP_SetDisplayPoiPriority(tagGDISPLAYPOIPRIORITY *priority, int32_t count)
{
    return VMMID_SetDisplayPoiPriority(priority, count);
}
int32_t GMAP_GetZoomViewObject(void *objects) { return VMMID_GetZoomViewObject(objects); }
int32_t GMap_GetCarLanes(int16_t *lanes, int32_t count) { return VMMID_GetCarLanes(lanes, count); }
int32_t GMAP_SetGetUserElementCB(GGETUSERELEMENTCB callback) { return VMMID_SetGetElementCB(callback); }
int32_t GMAP_SetPositioningAccuracy(tagGRGBA *fill, tagGRGBA *border, float radius, int32_t count)
{
    return VMMID_SetPositioningAccuracy(fill, border, radius, count);
}

/* ---- Downloaded map data ----------------------------------------------------------- */

namespace {
constexpr int32_t kNetUpdateMeshes = 0;   // map meshes arrived
constexpr int32_t kNetUpdateTraffic = 1;  // traffic location data arrived
constexpr int32_t kLoaderMeshList = 1;    // the loader's list of updated 12-byte mesh keys
constexpr int32_t kLoaderTrafficCities = 2;
constexpr int32_t kMeshKeyBytes = 12;
}  // namespace

int32_t GMAP_NotifyMeshUpdated(void *event)
{
    if (event == nullptr) return GMAP_ERR_ARGUMENT;
    // Only the first integer of the event is read. Kinds other than the two known ones count as
    // handled and give GMAP_OK.
    const int32_t kind = *static_cast<const int32_t *>(event);
    if (kind != kNetUpdateMeshes && kind != kNetUpdateTraffic) return GMAP_OK;
    void *list = nullptr;
    int32_t count = 0;
    const int32_t type = kind == kNetUpdateMeshes ? kLoaderMeshList : kLoaderTrafficCities;
    // The loader answers 0 when it has no data, unlike most calls here, where 0 means success.
    if (VMNET_NetMapLoad_GetData(&list, &count, type) == 0 || list == nullptr || count <= 0) return GMAP_ERR_NODATA;
    // Traffic data is handed over as one list in a single call, marked with 1; mesh keys go one at
    // a time, marked with 0.
    if (kind == kNetUpdateTraffic) return VMMID_NotifyMeshUpdated(list, 1);
    int32_t result = GMAP_OK;
    auto *keys = static_cast<uint8_t *>(list);
    // The keys lie packed one after another, so key 2 starts at byte 24. The result of the last
    // key is returned.
    for (int32_t i = 0; i < count; ++i) result = VMMID_NotifyMeshUpdated(keys + i * kMeshKeyBytes, 0);
    return result;
}

int32_t GMAP_RemoveNetMapData(void)
{
    // The engine's mesh data is freed before the loader removes the downloaded data; if freeing
    // fails, the download stays untouched. The loader reports success as 1, which becomes GMAP_OK.
    const int32_t freed = VMMID_FreeAllMeshData();
    if (freed != 0) return freed;
    return VMNET_NetMapLoad_RemoveMapData() == 1 ? GMAP_OK : -1;
}
