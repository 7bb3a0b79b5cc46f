/*
 * The business-layer detour module: the two detour locks.
 */
#ifndef NAVI_ENGINE_GDET_H
#define NAVI_ENGINE_GDET_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

int32_t GDET_Startup(void);
void GDET_Cleanup(void);
int32_t GDET_Create(void);
void GDET_Destroy(void);

GEXTERN_C_END

#endif
