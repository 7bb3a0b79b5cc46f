/*
 * The business-layer journey module. Its own work is loading and unloading a
 * demo journey; it also owns the journey lock, which the route worker holds
 * during a calculation. The journey rows pass through to the middle layer.
 */
#include "Engine/frame/business/gjny.h"

#include "Engine/frame/api/gpi.h"
#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/business/gslots.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/guide/gud_services.h"
#include "Engine/map/map_services.h"
#include "Engine/route/rou_services.h"

namespace {

// 1 when a guide route existed when the demo journey was loaded.
int32_t s_lHadRoute = 0;

int32_t jny_ReadParam(int32_t id)
{
    int32_t value = 0;
    if (VMBL_GetParam(id, &value) != 0) {
        return 0;
    }
    return value;
}

}  // namespace

int32_t GJNY_Startup(void)
{
    s_lHadRoute = 0;
    g_stVMBLLock[GLOCK_JOURNEY] = GPI_CreateLock();
    return 0;
}

void GJNY_Cleanup(void)
{
    GPI_DestroyLock(g_stVMBLLock[GLOCK_JOURNEY]);
    g_stVMBLLock[GLOCK_JOURNEY] = nullptr;
    s_lHadRoute = 0;
}

int32_t GJNY_Create(void)
{
    return GJNY_Startup();
}

void GJNY_Destroy(void)
{
    GJNY_Cleanup();
}

int32_t GJNY_LoadDemoJourney(int32_t index)
{
    GMDL_StopModelDemo();
    s_lHadRoute = jny_ReadParam(G_GUIDE_HAS_ROUTE);
    if (jny_ReadParam(G_DEMO_RUNNING) == 1) {
        VMBL_StopDemo();
    }
    const int32_t result = VMMID_LoadDemoJourney(index);
    if (result != 0) {
        return result;
    }
    // Plan and guide over the demo journey.
    return VMBL_StartRouteCalculation(0);
}

int32_t GJNY_UnloadDemoJourney(void)
{
    void *view = nullptr;
    VMMID_GetMapViewHandle(GMAPVIEW_TYPE_JOURNEY_DEMO, &view);
    GMAP_ShowMapView(view, GMAPVIEW_TYPE_JOURNEY_DEMO);
    if (jny_ReadParam(G_DEMO_RUNNING) == 1) {
        VMBL_StopDemo();
    }
    if (jny_ReadParam(G_GUIDE_HAS_ROUTE) == 1) {
        GGUD_StopGuide(1);
        VMMID_ClearJourneyPoint();
    }
    // The route demo restores what it saved on its own.
    const int32_t result = VMMID_StopRouteDemo();
    if (result != 0) {
        return result;
    }
    if (s_lHadRoute != 0) {
        // A route existed before the demo: plan and guide it again, once.
        const int32_t calc = GROU_StartRouteCalculation(0);
        s_lHadRoute = 0;
        return calc;
    }
    return 0;
}

int32_t GJNY_AddJourneyPoint(int32_t row, tagGPOI *poi, int32_t type) { return VMMID_AddJourneyPoint(row, poi, type); }

int32_t GJNY_SetAddJourneyPointCB(GADDJOURNEYPOINTCB callback, void *userData)
{
    return VMMID_SetAddJourneyPointCB(callback, userData);
}

int32_t GJNY_DelJourneyPoint(int32_t row) { return VMMID_DelJourneyPoint(row); }

int32_t GJNY_ClearJourneyPoint(void) { return VMMID_ClearJourneyPoint(); }

int32_t GJNY_GetJourneyPoint(void *rows) { return VMMID_GetJourneyPoint(rows); }

int32_t GJNY_GetCurrentJourneyPoint(void *rows) { return VMMID_GetCurrentJourneyPoint(rows); }

int32_t GJNY_GetDemoJourneyList(int32_t *list) { return VMMID_GetDemoJourneyList(list); }
