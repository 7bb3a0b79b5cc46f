/*
 * What the engine frame uses of user data: the business-layer track module
 * (GTRC_*) and the favourites, track, safety, travel-guide and user
 * safety-point managers.
 */
#ifndef NAVI_ENGINE_UDATA_SERVICES_H
#define NAVI_ENGINE_UDATA_SERVICES_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

int32_t GTRC_Startup(void);
int32_t GTRC_Cleanup(void);

int32_t FAV_Startup(void);
int32_t FAV_Cleanup(void);
/* Keeps the favourites of the given categories (bits) for the map. */
int32_t FAV_GetFavoriteListForDraw(int32_t categories);
int32_t TRC_Startup(void);
int32_t TRC_Cleanup(void);
int32_t SAF_Startup(void);
int32_t SAF_Cleanup(void);
int32_t TRV_Startup(void);
int32_t TRV_Cleanup(void);
int32_t USA_Startup(void);
int32_t USA_Cleanup(void);

GEXTERN_C_END

#endif
