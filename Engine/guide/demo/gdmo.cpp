/*
 * The business layer of the demo drive (GDMO_*): the demo timer, pause and
 * continue, the redraw after each tick and the end-of-drive message.
 */
#include "Engine/guide/demo/dmo.h"

#include "Engine/frame/api/gmsg.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/base/gnumeric.h"
#include "Engine/frame/business/gmap.h"
#include "Engine/frame/business/gslots.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/map/map_services.h"

// Advances a simulated drive from a periodic timer: a start asks the middle layer for the route's
// first step, then each timer call moves the simulation once, looks at the current maneuver and
// redraws the map. Two flags in g_stBLDemo steer this: bStarted refuses a second start, while
// bRunning lets ticks through. A pause therefore leaves the timer in place and its calls return at
// once. Stopping clears both flags.
tagGBLDEMO g_stBLDemo;
tagGBLDEMO *g_pstBLDemo = nullptr;

namespace {

/* The turn picture number of the destination maneuver. */
constexpr uint32_t kTurnDestination = 6;
// Masked off before the comparison, so 0x80000006 and 6 both count as the destination picture.
constexpr uint32_t kTurnFlagBit = 0x80000000u;

void resetState(void)
{
    g_pstBLDemo = &g_stBLDemo;
    g_stBLDemo.bStarted = 0;
    g_stBLDemo.bRunning = 0;
    g_stBLDemo.bDrawOnTick = 1;
}

bool animating(void)
{
    return g_pstBLMapState != nullptr && (g_pstBLMapState->bZoomRunning == 1 || g_pstBLMapState->bAnimActive == 1);
}

/* Draws the current map view once. */
void redraw(void)
{
    if (g_stBLDemo.bDrawOnTick != 1 || animating()) {
        return;
    }
    tagGMAPVIEW current;
    if (VMMID_GetMapView(&current) != 0) {
        return;
    }
    void *view = nullptr;
    if (VMMID_GetMapViewHandle(current.eViewType, &view) != 0) {
        return;
    }
    GMAP_ShowMapView(view, current.eViewType);
}

void stopTimer(void)
{
    // The slot holds -1 when there is no timer, so a repeated call does nothing.
    if (g_stVMBLTimer[GTIMER_DEMO] != -1) {
        GPI_DestroyTimer(g_stVMBLTimer[GTIMER_DEMO]);
        g_stVMBLTimer[GTIMER_DEMO] = -1;
    }
}

}  // namespace

int32_t GDMO_Startup(void)
{
    resetState();
    return 0;
}

int32_t GDMO_Create(void)
{
    resetState();
    return 1;
}

int32_t GDMO_Cleanup(void) { return 0; }

int32_t GDMO_Destroy(void) { return 0; }

// Integer division: rate 3 gives 333 ms, rate 0 gives 200 ms.
int32_t GDMO_PeriodMs(int32_t rate) { return rate < 1 ? DMO_DEFAULT_PERIOD_MS : 1000 / rate; }

int32_t GDMO_StartDemo(void)
{
    if (g_pstBLDemo == nullptr) {
        resetState();
    }
    int32_t rate = 0;
    if (CFG_GetParam(G_DEMO_RATE, &rate) != 0) {
        rate = 0;
    }
    const int32_t period = GDMO_PeriodMs(rate);
    if (g_stBLDemo.bStarted == 1) {
        return DMO_ERR_STARTED;
    }
    GPI_Lock(g_stVMBLLock[GLOCK_GUIDE]);
    const int32_t code = VMMID_StartDemo();
    GPI_UnLock(g_stVMBLLock[GLOCK_GUIDE]);
    // No timer or flag has been touched yet, so a refused start can simply be tried again.
    if (code != 0) {
        return code;
    }
    stopTimer();
    const int32_t timer = GPI_CreateTimer(period, GDMO_DemoTimerProc);
    g_stVMBLTimer[GTIMER_DEMO] = timer > 0 ? timer : -1;
    g_stBLDemo.bStarted = 1;
    g_stBLDemo.bRunning = 1;
    redraw();
    return 0;
}

int32_t GDMO_PauseDemo(void)
{
    g_stBLDemo.bRunning = 0;
    return 0;
}

int32_t GDMO_ContinueDemo(void)
{
    g_stBLDemo.bRunning = 1;
    g_stBLDemo.bDrawOnTick = 1;
    VMMID_ContinueDemo(GTickCount());
    return 0;
}

int32_t GDMO_StopDemo(void)
{
    stopTimer();
    VMMID_StopDemo();
    g_stBLDemo.bStarted = 0;
    g_stBLDemo.bRunning = 0;
    return 0;
}

void GDMO_DemoTimerProc(uint32_t nowMs)
{
    (void)nowMs;
    if (g_stBLDemo.bRunning != 1) {
        return;
    }
    const uint32_t tick = GTickCount();
    // Read once, so the calls before and after the step reach the same function.
    GCONTROLMAPCB control = g_pstBLMapState != nullptr ? g_pstBLMapState->pfnControlMap : nullptr;
    if (control != nullptr) {
        control(0);
    }
    const int32_t ticked = VMMID_Demoing(tick);
    if (control != nullptr) {
        control(1);
    }
    tagGMANEUVERINFO *info = nullptr;
    if (VMBL_GetManeuverInfo(&info) != 0 || info == nullptr) {
        return;
    }
    // Tested whatever the step returned, because the simulation also fails at the end of the
    // route. bStarted stays 1 here, so GDMO_StartDemo returns 7 until GDMO_StopDemo runs.
    if ((info->ulTurnKind & ~kTurnFlagBit) == kTurnDestination) {
        stopTimer();
        GPI_PostMessage(GMSG_GUIDE_END, 1, 0);
        return;
    }
    if (ticked == 0) {
        redraw();
    }
}
