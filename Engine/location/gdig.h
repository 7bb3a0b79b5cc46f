/*
 * The diagnostics module of the business layer: it starts, pauses, continues
 * and stops the GPS replay (gps_replay.h), switches the raw GPS dumps, shows
 * the unmatched GPS position on the map and asks the platform for a screen
 * snapshot. Its start-up creates the engine API lock (g_stVMBLLock slot
 * GLOCK_API), which the location tick, the GPS dispatch and the replay take.
 *
 * Replay files come from the application's "gps" folder only: the host names
 * a file, never a path. Dumps are off until switched on; they are written
 * user-only (0600) into that folder (GLOC_SetGpsDump).
 *
 * GDIG_Startup and GDIG_Clearup are declared in loc_services.h: Startup
 * creates the API lock unless it exists (0, or -1 when it cannot be made);
 * Clearup destroys it.
 */
#ifndef NAVI_ENGINE_GDIG_H
#define NAVI_ENGINE_GDIG_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/location/loc_services.h"

GEXTERN_C_BEGIN

/* The diagnosis-mask bit that shows the unmatched GPS position and course
 * (the map's raw-GPS arrows read the same bit). */
#define GDIG_MASK_ORIGINAL_GPS 4u

/* Results of GDIG_StartGPSReplay besides the replay's own (0, -1). */
#define GDIG_ERR_NAME 1   /* no name, or not a bare file name, or no application path */

/* The same as GDIG_Startup / GDIG_Clearup. */
int32_t GDIG_Create(void);
void GDIG_Destroy(void);

/* Replays the file name of the application's "gps" folder. name must be a
 * bare file name: not empty, no '/' or '\\', not "." or "..", at most
 * GMAX_PATH - 1 units. GDIG_ERR_NAME (nothing is opened) or the result of
 * GGPSRP_StatrGpsReplay. */
int32_t GDIG_StartGPSReplay(const GCHAR *name);
/* The same for a name of exactly units units as the host holds it: a zero
 * unit among them refuses the name. */
int32_t GDIG_StartGPSReplayEx(const GCHAR *name, int32_t units);
void GDIG_PauseGPSReplay(void);
void GDIG_ContinueGPSReplay(void);
void GDIG_StopGPSReplay(void);

/* on = 1: the dumps to "gps/<yyyymmddhhmmss>.nmea" and ".loc" under the
 * application path, named by the local date and time of the host loop's
 * clock; 0, or -1 when they cannot be created (the dumps stay off). Any
 * other value switches them off; 0. */
int32_t GDIG_DumpNMEA(int32_t on);
/* on = 1 sets GDIG_MASK_ORIGINAL_GPS in the engine's diagnosis mask, any
 * other value clears it. */
void GDIG_ShowOriginalGPS(int32_t on);
/* Creates the "snapshot" folder under the application path and asks the
 * platform for a snapshot: 0 when it took one, else -1. */
int32_t GDIG_SnapshotScreen(void);

GEXTERN_C_END

#endif
