/*
 * The positioning kernel's public face: the loc_* operations that the
 * kernel facade (MEK_LOC_*) forwards to, and the two records by which the
 * car position leaves the kernel. loc_SetSignInfo takes one location record
 * (the middle layer's 136-byte kernel record, locdata.h) through the signal
 * layer, the pre-processing and the matching; loc_GeneratePos produces the
 * position of a tick. The matching modules are reached through the table of
 * loc_match.h.
 *
 * Results: 0 success, LOC_KERNEL_FAILED (0x0FFFFFFF) failure. Single-
 * threaded under the engine API lock (the dispatch thread and the tick).
 * The operations' prototypes are those of the facade table
 * (mek_forward_targets.h); the records' layouts are here.
 */
#ifndef NAVI_ENGINE_LOC_KERNEL_H
#define NAVI_ENGINE_LOC_KERNEL_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/location/cm_kernel.h"
#include "Engine/location/loc_services.h"

GEXTERN_C_BEGIN

/* Start and storage record (loc_Init, loc_GetStorage). */
typedef struct tagLOCSTART {
    int32_t lReserved;
    int32_t x;
    int32_t y;
    int32_t level;
    float fHeading; /* degrees, kernel convention */
    float afReserved[7];
} tagLOCSTART;

/* The car position records loc_GetLocInfo fills are tagGLOCPOSITION and
 * tagGLOCPOSITION3D (loc_services.h), the one definition every reader uses. */

/* Parameter ranges accepted by loc_SetParam. */
#define LOC_PARAM_SPEED_MAX 150000

/* Guide ids: refreshed when the car is this far from where they were taken,
 * replaced by loc_UpdateGuideRoadId beyond the second distance. */
#define LOC_GUIDE_STALE_M 100.0
#define LOC_GUIDE_REPLACE_M 50.0

/* The car position record and the elevated-road position record from the
 * kernel state (cm_kernel.h). */
void cmPocket2DPosition(tagGLOCPOSITION *out);
void cmPocket3DPosition(tagGLOCPOSITION3D *out);
/* "@AMP" (2), "@MMP" (0) or "@SHP" (1). */
void cmWritePositioningLog(int32_t which);

GEXTERN_C_END

#endif
