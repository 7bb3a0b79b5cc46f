/*
 * What the engine frame uses of the graphics interface.
 */
#ifndef NAVI_ENGINE_GGI_SERVICES_H
#define NAVI_ENGINE_GGI_SERVICES_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* Releases every loaded font and glyph cache. */
int32_t GGI_DeInitFont(void);

GEXTERN_C_END

#endif
