/*
 * The business layer's model demo: the turning timer and the drawing of
 * the model-demo view around the middle layer's model demo.
 */
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/business/gmap.h"
#include "Engine/frame/business/gslots.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/guide/mdl/mdl.h"
#include "Engine/map/map_services.h"

// Starts the middle layer's model demo, draws its view and lets a periodic timer advance it;
// stopping takes these down again and redraws the main view. Two flags carry the state: one says a
// demo exists, the other whether a tick may turn it, so pause and continue leave the timer alone.
int32_t g_bModelDemoStarted = 0;
int32_t g_bModelDemoing = 0;

namespace {

int32_t drawView(int32_t type)
{
    void *view = nullptr;
    VMMID_GetMapViewHandle(type, &view);
    return GMAP_ShowMapView(view, static_cast<tagGMAPVIEWTYPE>(type));
}

void controlMap(int32_t step)
{
    if (g_pstBLMapState != nullptr && g_pstBLMapState->pfnControlMap != nullptr) g_pstBLMapState->pfnControlMap(step);
}

}  // namespace

int32_t GMDL_StartModelDemo(void *model)
{
    if (g_bModelDemoStarted != 0) return MDL_ERR_STARTED;
    const int32_t started = VMMID_StartModelDemo(model);
    if (started != 0) return started;
    const int32_t drawn = drawView(MDL_MODEL_VIEW);
    if (drawn != 0) {
        // Nothing would turn or stop it: give the map back at once.
        VMMID_StopModelDemo();
        return drawn;
    }
    const int32_t timer = GPI_CreateTimer(MDL_TIMER_MS, GMDL_TimerProc);
    g_stVMBLTimer[GTIMER_MODEL_DEMO] = timer > 0 ? timer : -1;
    g_bModelDemoStarted = 1;
    g_bModelDemoing = 1;
    return 0;
}

int32_t GMDL_PauseModelDemo(void)
{
    if (g_bModelDemoStarted == 0) return MDL_ERR_NOTHING;
    g_bModelDemoing = 0;
    return 0;
}

int32_t GMDL_ContinueModelDemo(void)
{
    if (g_bModelDemoStarted == 0) return MDL_ERR_NOTHING;
    g_bModelDemoing = 1;
    return 0;
}

int32_t GMDL_StopModelDemo(void)
{
    if (g_bModelDemoStarted == 0) return MDL_ERR_NOTHING;
    // The flags drop before the timer and the middle layer are touched, so a tick that still
    // arrives returns at once.
    g_bModelDemoStarted = 0;
    g_bModelDemoing = 0;
    GPI_DestroyTimer(g_stVMBLTimer[GTIMER_MODEL_DEMO]);
    g_stVMBLTimer[GTIMER_MODEL_DEMO] = -1;
    if (VMMID_StopModelDemo() != 0) return MDL_ERR_NOTHING;
    drawView(GMAPVIEW_TYPE_MAIN);
    return 0;
}

void GMDL_TimerProc(uint32_t nowMs)
{
    (void)nowMs;
    if (g_bModelDemoing == 0) return;
    // The turn is bracketed by steps 0 and 1 of the map control hook. Step 1 follows even when the
    // turn fails, but only a successful turn is drawn.
    controlMap(0);
    const int32_t turned = VMMID_ModelDemoing();
    controlMap(1);
    if (turned == 0) drawView(MDL_MODEL_VIEW);
}
