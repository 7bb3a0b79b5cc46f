/*
 * What the engine frame uses of map data access beyond the kernel facade's
 * generated declarations.
 */
#ifndef NAVI_ENGINE_DBL_SERVICES_H
#define NAVI_ENGINE_DBL_SERVICES_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* The pixel size of the current picture set of a kind (0 or 1): width in the
 * low 16 bits, height in the high 16 bits; 0, or an error code. */
int32_t dbl_imgl_GetCurrentImagePix(int32_t kind, uint32_t *size);

GEXTERN_C_END

#endif
