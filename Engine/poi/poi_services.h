/*
 * What the engine frame uses of POI search: the business-layer POI and
 * secondary-POI modules (GPOI_*, GMCC_*) and their managers (POI_*, PRI_*, MCC_*).
 */
#ifndef NAVI_ENGINE_POI_SERVICES_H
#define NAVI_ENGINE_POI_SERVICES_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

int32_t GPOI_Startup(void);
void GPOI_Cleanup(void);
int32_t GMCC_Startup(void);
int32_t GMCC_Cleanup(void);

int32_t POI_Startup(void);
int32_t POI_Cleanup(void);
int32_t PRI_Startup(void);
int32_t PRI_Cleanup(void);
int32_t MCC_Startup(void);

/* Secondary-POI kernel option: value points at the new value. */
int32_t mcc_SetParam(int32_t option, int32_t *value);

GEXTERN_C_END

#endif
