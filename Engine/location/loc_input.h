/*
 * Location input of the positioning middle layer: the location records
 * (locdata.h) that the GPS dispatch thread hands over one by one come in
 * through LOC_SetLocData, which keeps the current fix up to date field by
 * field and passes each record on to the positioning kernel
 * (MEK_LOC_SetSignInfo) in the kernel's form.
 *
 * Callers serialise: every entry runs under the engine API lock held by the
 * dispatch thread or the car-location tick.
 */
#ifndef NAVI_ENGINE_LOC_INPUT_H
#define NAVI_ENGINE_LOC_INPUT_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/location/loc_services.h"
#include "Engine/location/locdata.h"

GEXTERN_C_BEGIN

/* Results. */
#define LOC_OK 0
#define LOC_ERR_ARGUMENT 1   /* null, short or malformed record, undefined kind */
#define LOC_ERR_REFUSED 9    /* kind 0, or a compass record while the compass is off */

/* The input's share of the position data record. */
typedef struct tagGLOCINPUT {
    tagGGPSINFOEX stFix;          /* the current fix, position as received (signed) */
    int32_t bOffset;              /* 1: fixes are moved into the map's frame */
    int32_t lOffsetLongitude;     /* the fix's position in the map's frame */
    int32_t lOffsetLatitude;
    tagGLOCCOMPASSREC stCompass;  /* the last compass record, kernel form */
} tagGLOCINPUT;
extern tagGLOCINPUT *g_pstLocInput;

/* Back to the state at creation: fix and compass zeroed, offset on. */
void LOC_ResetInput(void);

/* Takes one record of length bytes. The length must be at least the kind's
 * record length (GLOCDATA_RecordLength); nothing past that length is read.
 * Returns LOC_OK, LOC_ERR_ARGUMENT (null, too short, undefined kind, a
 * coordinate, date or orientation out of range) or LOC_ERR_REFUSED (kind 0,
 * compass while G_LOC_COMPASS_OFF is 1). A refused record changes nothing. */
int32_t LOC_SetLocData(int32_t kind, void *data, int32_t length);

/* The GPS state for the application (all zero while G_LOC_MATCH_OFF is 1);
 * 1 for null, else 0. */
int32_t LOC_GetGpsInfo(tagGGPSINFO *info);

GEXTERN_C_END

#endif
