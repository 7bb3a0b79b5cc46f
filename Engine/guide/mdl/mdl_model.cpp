/*
 * The model demo: the model-demo map object placed on the model's site,
 * pitched and scaled, turned a step at a time, and the map given back at
 * the stop.
 */
#include "Engine/frame/kernel/mek.h"
#include "Engine/guide/mdl/mdl.h"
#include "Engine/guide/mdl/mdl_state.h"
#include "Engine/location/loc_carstep.h"
#include "Engine/map/map_services.h"
#include "Engine/map/view/mapctrl.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mappub.h"

int32_t MDL_StartModelDemo(void *model)
{
    if (model == nullptr) return MDL_FAIL;
    const auto *m = static_cast<const tagGDEMOMODEL *>(model);
    tagGCOORD at{0, 0};
    if (mdl_Decode(m->szCode, &at) == 0 || mdl_HasMapData(&at) == 0) return MDL_ERR_NO_DATA;
    void *obj = MAPDATA_GetViewObject(MDL_MODEL_VIEW);
    if (obj == nullptr) {
        MAPDATA_CreateModelDemoMapObj();
        obj = MAPDATA_GetViewObject(MDL_MODEL_VIEW);
        if (obj == nullptr) return MDL_FAIL;
    }
    MEK_MAP_SetParam(MDL_MAP_OPTION_DEMO, 1);
    LOC_EnableSetLocInfo(0);
    MEK_GRA_ScaleMap(obj, MAPCTRL_GetLevelScale(m->nZoomLevel));
    if (g_pstViewData != nullptr) {
        g_pstViewData->lScaleLevel = m->nZoomLevel;
        g_pstViewData->eViewMode = GMAP_VIEWMODE_3D;
    }
    MEK_GRA_PitchMap(obj, static_cast<float>(m->nElevation));
    MEK_GRA_MoveMap(obj, at.x, at.y);
    MAPPUB_SetMapDemo(1);
    g_stMDLParam.nAngle = 0;
    g_stMDLParam.bModelRunning = 1;
    return 0;
}

int32_t MDL_ModelDemoing(void)
{
    tagGMDLPARAM &s = g_stMDLParam;
    if (s.bModelRunning == 0) return MDL_FAIL;
    void *obj = MAPDATA_GetViewObject(MDL_MODEL_VIEW);
    if (obj == nullptr) return MDL_FAIL;
    int32_t angle = (s.nStep + s.nAngle) % 360;
    if (angle == 0) angle = s.nStep;
    s.nAngle = angle;
    return MEK_GRA_RotateMap(obj, static_cast<float>(angle)) == 0 ? 0 : MDL_FAIL;
}

int32_t MDL_StopModelDemo(void)
{
    tagGMDLPARAM &s = g_stMDLParam;
    if (s.bModelRunning == 0) return 0;
    MEK_MAP_SetParam(MDL_MAP_OPTION_DEMO, 0);
    MAPDATA_DestroyModelDemoMapObj();
    LOC_EnableSetLocInfo(1);
    MAPPUB_SetMapDemo(0);
    s.bModelRunning = 0;
    return 0;
}
