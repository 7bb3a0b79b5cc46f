/*
 * What the engine frame uses of positioning: the business-layer location and
 * diagnostics modules (GLOC_*, GDIG_*) and the location manager (LOC_*).
 */
#ifndef NAVI_ENGINE_LOC_SERVICES_H
#define NAVI_ENGINE_LOC_SERVICES_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* Business-layer location state; its first word is the view-ready flag:
 * the car-location timer draws only once it is 1. */
typedef struct tagGBLLOC {
    int32_t bRefresh;
} tagGBLLOC;
extern tagGBLLOC *g_pstBLLoc;

int32_t GLOC_Startup(void);
int32_t GLOC_Cleanup(void);
/* Creates the engine's global API lock. */
int32_t GDIG_Startup(void);
void GDIG_Clearup(void);

int32_t LOC_Startup(void);
int32_t LOC_Cleanup(void);

GEXTERN_C_END

#endif
