/*
 * The single route-point pictures of the route marks (maproute_mark.cpp):
 * each drawn centred on the screen point of a drawing point (x, y, third
 * value) of the view's map object (null: the main object), into the zoom's
 * second frame buffer for the junction zoom's object. 0.
 */
#ifndef NAVI_ENGINE_MAP_VIEW_MAPROUTE_MARK_H
#define NAVI_ENGINE_MAP_VIEW_MAPROUTE_MARK_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* The prompt point: always. */
int32_t MAPROUTE_DrawSoundPoint(void *mapObj, int32_t x, int32_t y, int32_t z);
/* The traffic signal: only while a guide route exists. */
int32_t MAPROUTE_DrawTrafficSignal(void *mapObj, int32_t x, int32_t y, int32_t z);
/* The toll station: only while a guide route exists, not in the four-continent edition. */
int32_t MAPROUTE_DrawTollStation(void *mapObj, int32_t x, int32_t y, int32_t z);

GEXTERN_C_END

#ifdef __cplusplus
#include "Engine/graphics/ggi_contract.h"

namespace navi::mapview {
// The frame buffer the route and its marks of a map object are drawn into:
// the zoom's second frame buffer for the junction zoom's object, else the
// main one (null without per-view data).
tagGBITMAP *RouteTarget(void *mapObj);
}  // namespace navi::mapview
#endif

#endif
