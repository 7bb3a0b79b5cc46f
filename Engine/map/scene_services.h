/*
 * What the engine frame uses of the map scene's public layer (pub_*) beyond
 * the kernel facade's generated declarations: the map-object transforms.
 */
#ifndef NAVI_ENGINE_SCENE_SERVICES_H
#define NAVI_ENGINE_SCENE_SERVICES_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

int32_t pub_ResizeView(void *mapObj, int32_t width, int32_t height);
/* Scales a map object (the name is the scene's own). */
int32_t pub_SclaleMap(void *mapObj, float scale);
int32_t pub_RotateMap(void *mapObj, float degrees);
int32_t pub_PitchMap(void *mapObj, float degrees);

GEXTERN_C_END

#endif
