/*
 * Engine clock helpers.
 */
#ifndef NAVI_ENGINE_GTIME_H
#define NAVI_ENGINE_GTIME_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* Milliseconds since 1970; callers keep it as a 32-bit count that wraps. */
uint32_t GTickCount(void);

GEXTERN_C_END

#endif
