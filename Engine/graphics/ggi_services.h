/*
 * What the engine frame uses of the graphics interface.
 */
#ifndef NAVI_ENGINE_GGI_SERVICES_H
#define NAVI_ENGINE_GGI_SERVICES_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* Releases every loaded font and glyph cache. */
int32_t GGI_DeInitFont(void);

/* Environment change kinds of GGI_NotifyEnvChange. */
#define GGI_ENV_FONT 0
#define GGI_ENV_LANGUAGE 1
#define GGI_ENV_BLOCKS 2
#define GGI_ENV_PALETTE 4
#define GGI_ENV_MAPCTRL 5
#define GGI_ENV_CITYDATA 6

/* Drops the graphics caches that depend on the change (further words by kind;
 * the configuration passes zeros); 0. */
int32_t GGI_NotifyEnvChange(int32_t kind, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);
/* Empties and re-creates the picture cache. */
int32_t GGI_FreeCacheBitmaps(void);
/* Rebuilds the logo and mark bitmap pools for new pixel counts. */
int32_t GGI_ResetImageManageBitmaps(int32_t logoPixels, int32_t markPixels);
/* Software anti-aliasing on (1) or off. */
int32_t GGI_SetAntialias(int32_t on);

GEXTERN_C_END

#endif
