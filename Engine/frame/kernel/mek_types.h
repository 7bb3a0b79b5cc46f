/*
 * Types that the kernel facade's forwards pass through to the engine modules
 * and that no module header of the frame defines: the callbacks the modules
 * take. Records are passed as opaque pointers; their layouts belong to the
 * modules that fill them.
 */
#ifndef NAVI_ENGINE_MEK_TYPES_H
#define NAVI_ENGINE_MEK_TYPES_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* The POI search's result callback: the search hands its result records and
 * their count to it; the caller's value is returned to the search. */
typedef int32_t (*MEK_POIRESULTCB)(void *results, int32_t count);

GEXTERN_C_END

#endif
