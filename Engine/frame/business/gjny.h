/*
 * The business-layer journey module: the journey lock and the demo journey.
 */
#ifndef NAVI_ENGINE_GJNY_H
#define NAVI_ENGINE_GJNY_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

int32_t GJNY_Startup(void);
void GJNY_Cleanup(void);
int32_t GJNY_Create(void);
void GJNY_Destroy(void);
int32_t GJNY_LoadDemoJourney(int32_t index);
int32_t GJNY_UnloadDemoJourney(void);

GEXTERN_C_END

#endif
