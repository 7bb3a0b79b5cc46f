/*
 * The position data record of the positioning middle layer as a whole: its
 * creation and clearing, the fixes and the satellite table that the receiver
 * parsers fill and the application reads, the offset switch, and the hooks
 * that tell the positioning kernel about city data being replaced.
 *
 * The record has two shares: the input's (loc_input.h: fixes, offset,
 * compass, satellites, kept sentences, HIPPO input) and the car step's
 * (loc_carstep.h: real input, car positions, guide road ids, map rotation,
 * tick interval). LOC_Create and LOC_Destroy reset both.
 *
 * Results: 0 done, 1 null argument (LOC_OK / LOC_ERR_ARGUMENT).
 * Callers serialise: every entry runs under the engine API lock.
 */
#ifndef NAVI_ENGINE_LOC_DATA_H
#define NAVI_ENGINE_LOC_DATA_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/location/loc_services.h"

GEXTERN_C_BEGIN

/* The record as at start-up: everything zeroed, real input and offset on,
 * the satellite table empty, HIPPO input when G_LOC_GPS_TYPE is 2, the tick
 * interval from G_LOC_UPDATE_RATE; 0. */
int32_t LOC_Create(void);
/* Clears what the record holds of the receiver and the guide route: real
 * input and offset back on, HIPPO input off, no guide road ids; the stored
 * flags, the satellite table (emptied), both fixes, the kept sentences, the
 * compass record and the offset position zeroed. The car positions, the map
 * rotation and the tick interval stay. */
void LOC_Destroy(void);

/* Overwrites the current fix; 1 for null, else 0. */
int32_t LOC_SetGpsInfo(const tagGGPSINFOEX *fix);
/* Stores the raw platform fix; while the offset is on its position is
 * moved into the map's frame (left as given where the offset declines).
 * 1 for null, else 0. */
int32_t LOC_SetOriginalGpsInfo(const tagGGPSINFOEX *fix);

/* The satellites of the non-empty slots in table order, and their count;
 * 1 for null, else 0. */
int32_t LOC_GetSatelliteInfo(tagGSATELLITEINFO *info);
/* Copies all GLOC_MAX_SATELLITES entries into the table (lCount is not
 * read); 1 for null, else 0. */
int32_t LOC_SetSatelliteInfo(const tagGSATELLITEINFO *info);

/* The offset switch: 1 moves arriving fixes into the map's frame
 * (Location_SetGpsToVM), any other value leaves them as received. */
void LOC_EnableO2(int32_t on);

/* Road data is never pushed from here: -1. */
int32_t LOC_UpdatePacketData(void);

/* A city's data is about to be replaced, has been replaced, or is deleted:
 * 1 for null, else the kernel's hook of the same name (MEK_LOC_*), 0 when it
 * returned 0, else -1. */
int32_t LOC_PrepareUpdateCityDB(const tagGADMINCODE *code);
int32_t LOC_UpdateCityDBFinished(const tagGADMINCODE *code);
int32_t LOC_DeleteCityDB(const tagGADMINCODE *code);

GEXTERN_C_END

#endif
