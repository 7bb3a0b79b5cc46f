/*
 * What the engine frame uses of guidance: the business-layer guidance and
 * demo modules (GGUD_*, GDMO_*, GMDL_*) and the guidance, demo, model-demo
 * and journey managers (GUD_*, DMO_*, MDL_*, JNY_*).
 */
#ifndef NAVI_ENGINE_GUD_SERVICES_H
#define NAVI_ENGINE_GUD_SERVICES_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

int32_t GGUD_Startup(void);
int32_t GGUD_StopGuide(int32_t flag);
int32_t GDMO_Startup(void);
int32_t GDMO_StopDemo(void);
int32_t GMDL_StopModelDemo(void);

int32_t GUD_Startup(void);
int32_t GUD_Cleanup(void);
/* Clears the guidance manager's current prompt text (voice prompts off). */
void GUD_ClearPromptText(void);
int32_t DMO_Startup(void);
int32_t DMO_Cleanup(void);
int32_t MDL_Startup(void);
int32_t MDL_Cleanup(void);
int32_t JNY_Startup(void);
int32_t JNY_Cleanup(void);

/* Guidance manager state that the middle layer reads and marks: the fields
 * the engine frame uses (g_pstGudState; null while guidance is not started). */
typedef struct tagGGUDSTATE {
    GCHAR szCurRoadName[GMAX_NAME]; /* the road the guidance has the car on */
    int32_t lTmcItemCount;          /* traffic items along the guide route */
    int32_t bZoomViewClosing;       /* 1: the junction view is being closed */
} tagGGUDSTATE;
extern tagGGUDSTATE *g_pstGudState;

/* 1 when the route is in the guidance route list and not removed. */
int32_t GUD_IsValidateRouteHandle(void *route);

/* The guidance kernel's current guide route; null without one. */
void *guide_GetCurrentGuideRoute(void);

/* The demo drive's state as the map reads it (g_pstDemo; null while the demo
 * module is not started): its second word is the blink flag of the safety
 * pictures during a simulated drive. */
typedef struct tagGDEMOSTATE {
    int32_t lState;
    int32_t bSafeBlink;
} tagGDEMOSTATE;
extern tagGDEMOSTATE *g_pstDemo;

GEXTERN_C_END

#endif
