/*
 * Map parameter store (MAPPARAM_*): eleven small integer options (0-10) that
 * the map managers read while they draw and that the configuration writes
 * when the host changes an engine parameter, and whether the user has moved
 * a map away from the car.
 *
 * Called by the configuration's parameter side effects, the map managers
 * and the middle layer; callers serialise.
 */
#ifndef NAVI_ENGINE_MAP_VIEW_MAPPARAM_H
#define NAVI_ENGINE_MAP_VIEW_MAPPARAM_H

#include "Engine/map/map_services.h"

GEXTERN_C_BEGIN

#define GMAPPARAM_COUNT 11
/* Options with a meaning of their own here. */
#define GMAPPARAM_ZOOM_ENABLED 7   /* junction zoom enabled (3 on, 0 off) */
#define GMAPPARAM_LANES 8          /* 0 while the POI and SP views prepare */

typedef struct tagGMIDPARAM {
    int32_t alOption[GMAPPARAM_COUNT];
} tagGMIDPARAM;
extern tagGMIDPARAM *g_pstMidParam;

/* 1. */
int32_t MAPPARAM_Create(void);
void MAPPARAM_Destroy(void);
/* 1 when the view's map has been moved away from the car, else 0 (null: the
 * main view's current view, or the main object). */
int32_t MAPPARAM_GetMapViewMoveStatus(void *view);

GEXTERN_C_END

#endif
