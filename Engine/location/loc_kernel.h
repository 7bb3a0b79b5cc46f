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

/* ---- Elevated roads ahead and placement along a 3D point list ------------------ */

/* What loc_GetNextRoadAttr reports of the next elevated road: its first
 * point and its attribute bytes a, b and d (tagM3DROADITEM). */
typedef struct tagLOCNEXTROAD {
    int32_t x;
    int32_t y;
    int32_t level;
    uint8_t aucAttr[3];
    uint8_t ucPad;
} tagLOCNEXTROAD;

/* A place along a 3D point list (loc_CalcRoadPosByDist). */
typedef struct tagLOCROADPOS {
    int32_t x;
    int32_t y;
    int32_t z;        /* height */
    int32_t lPitch;   /* degrees, positive while the road climbs */
    int32_t lHeading; /* degrees 0 ... 359, kernel convention */
    int32_t bChanged; /* 1 when the heading turned */
    int32_t lSegIdx;  /* segment of the place, -1 when none */
} tagLOCROADPOS;

/* Clears *out (a tagLOCNEXTROAD). On a known elevated road: the metres to
 * the end of that road in the car's direction (truncated); when they are
 * below range, the first connected elevated road at that end goes into *out,
 * and -1 is returned instead when there is none. -1 when the car is on no
 * known elevated road or out is NULL. The segment under the car is the one
 * nearest to the elevated position; the car heads towards the road's last
 * point unless its heading is more than 90 degrees off the segment's. */
int32_t loc_GetNextRoadAttr(void *out, int32_t range);
/* The place distance metres along count points (x, y, height; 12 bytes
 * each) into *out (a tagLOCROADPOS); the segment index, -1 (and *out
 * cleared) for no points, no out, a distance that is not a number, or no
 * elevated-road module. */
int32_t loc_CalcRoadPosByDist(const void *points, int32_t count, double distance, void *out);

/* loc_DebugControl: queries 1, 3, 4, 6, 8, 9 and 10 take a tagCMDEBUGREQ as
 * in/out (the point, the buffer's bytes) and copy into out as cm_kernel.h
 * describes; 3 first writes the GPS-only match state (i32) into the first 8
 * bytes when the buffer holds more than 3, and the fork roads follow at
 * byte 8. 2 and 7 take an i32 count of words (triples written, count set
 * to the words written). 5 writes the vehicle move mode (i32) into out. */

GEXTERN_C_END

#endif
