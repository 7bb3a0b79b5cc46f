/*
 * The GPS replay: a recorded receiver log (NMEA or BeiDou text, or HIPPO
 * frames, by engine parameter G_LOC_GPS_TYPE read once per replay) is fed
 * back into the engine on a thread of its own, one read per second, as if the
 * receiver sent it.
 *
 *   - text: sleep 1,000 ms, read 200 bytes, append them to the ".nmea" dump
 *     while the dumps are on (GLOC_SetGpsDump), parse them;
 *   - HIPPO: read 500 bytes, parse them, sleep 1,000 ms.
 *
 * Each completed fix becomes the location records of kinds 1 to 11 that
 * LOC_GetLocSignData can build (the others are skipped), each stamped with
 * the engine clock and put into the location module's pool and queue under
 * the engine API lock (GLOC_MEM_Malloc / GLOC_MEM_Queue); the pool drops its
 * oldest records to make room. While a replay runs the location module
 * refuses the host's records (GGPSRP_IsReplaying answers 1).
 *
 * The replay ends at the end of the file (GMSG_GPS_REPLAY, 1032, is posted
 * with 0 and 16), or by a stop (nothing is posted). A file that cannot be
 * opened ends it at once without a message. One replay runs at a time.
 *
 * Pause and continue only switch a flag the thread polls (every 10 ms while
 * paused); the file position is kept, so a continued replay goes on with the
 * next bytes. Stop sets the stop flag and waits for the thread to end; the
 * thread's sleeps are cut short by it.
 */
#ifndef NAVI_ENGINE_GPS_REPLAY_H
#define NAVI_ENGINE_GPS_REPLAY_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/location/loc_services.h"

GEXTERN_C_BEGIN

/* Bytes read per second. */
#define GGPSRP_TEXT_CHUNK 200
#define GGPSRP_HIPPO_CHUNK 500
/* Pause between two reads, and the poll interval while paused. */
#define GGPSRP_READ_PERIOD_MS 1000
#define GGPSRP_PAUSE_POLL_MS 10
/* lParam of GMSG_GPS_REPLAY when the file has been replayed to its end. */
#define GGPSRP_END_OF_FILE 16

/* The replay state (g_stGpsReplay): bStopped 1 while no replay runs, bPaused
 * 1 while paused; the path of the file of the current (or last) replay. */
typedef struct tagGGPSREPLAY {
    int32_t bStopped;
    int32_t bPaused;
    GCHAR szPath[GMAX_PATH];
} tagGGPSREPLAY;

/* How the replay thread sleeps: null is the platform's sleep (GPI_Sleep,
 * cut into short slices so that a stop is seen at once). A test sets a
 * sleep of its own, for instance one that waits on the host loop's virtual
 * clock; it must return soon once GGPSRP_IsReplaying answers 0. */
typedef void (*GGPSRP_SLEEPPROC)(int32_t ms);
void GGPSRP_SetSleepProc(GGPSRP_SLEEPPROC sleep);

/* The replay's parse-and-queue step, which the thread runs on every read:
 * parses count receiver bytes in the format of G_LOC_GPS_TYPE (under the
 * engine API lock, with the engine clock as the parser's time) and, when
 * they complete a fix, queues its location records (kinds 1 to 11 that
 * LOC_GetLocSignData builds, stamped with the engine clock) into the
 * location module's pool and queue. No pacing and no dump: a caller that
 * feeds a log at a pace of its own (a command replaying a whole log) calls
 * it directly. Returns the number of records queued; 0 for null bytes, a
 * count of 0 or less, or bytes that complete no fix. */
int32_t GGPSRP_DeliverBytes(char *bytes, int32_t count);

/* GGPSRP_Create, GGPSRP_Destroy and GGPSRP_IsReplaying are declared in
 * loc_services.h: Create stops any replay and clears the state (stopped 1,
 * paused 1) and returns 1; Destroy is GGPSRP_StopGpsReplay. */

/* Starts replaying the file at path (a full path; the diagnostics module
 * checks the names the host gives): 0, or -1 for a null or empty path, a
 * path longer than GMAX_PATH - 1 units, while a replay runs, or when the
 * thread cannot start. */
int32_t GGPSRP_StatrGpsReplay(const GCHAR *path);
/* Stops the replay and waits for its thread; nothing is posted. 0. */
int32_t GGPSRP_StopGpsReplay(void);
/* Pause and continue a running replay; without one they change nothing. 0. */
int32_t GGPSRP_PauseGpsReplay(void);
int32_t GGPSRP_ContinueGpsReplay(void);
/* 1 while paused (a replay runs and is paused), else 0. */
int32_t GGPSRP_IsPaused(void);

GEXTERN_C_END

#endif
