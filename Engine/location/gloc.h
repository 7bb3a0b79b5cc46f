/*
 * The business-layer location module: the heartbeat of navigation.
 *
 *   - the location queue: location records (locdata.h) from the host's
 *     location service (VMBL_SetLocData, any thread) or from the GPS replay
 *     wait here, copied into a fixed 10,240-byte pool; when records come in
 *     faster than they are taken, the oldest are dropped;
 *   - the GPS dispatch thread, which hands each queued record to the middle
 *     layer (LOC_SetLocData) under the engine API lock and appends the raw
 *     NMEA and positioning-log dumps while they are switched on;
 *   - the car-location tick, a repeating timer on the host's main loop every
 *     1000 / G_LOC_UPDATE_RATE ms (100 ms for rates below 1), which moves the
 *     car and then runs what depends on the new position: traffic boards of
 *     a new administrative area, guide road ids, the deviation check and
 *     reroute, the parallel-road notice (1030), auto-zoom, the redraw of the
 *     main view and the arrival notice (1036).
 *
 * Lock order: engine API lock, guidance lock, journey lock.
 */
#ifndef NAVI_ENGINE_GLOC_H
#define NAVI_ENGINE_GLOC_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/frame/base/gmem.h"
#include "Engine/location/loc_services.h"

GEXTERN_C_BEGIN

/* Bytes of the record pool. */
#define GLOC_POOL_SIZE 10240
/* Tick interval for update rates below 1. */
#define GLOC_DEFAULT_TICK_MS 100
/* Positioning-log text fetched per dump write. */
#define GLOC_LOG_BLOCK 4096
/* The tick writes the log dump on every (GLOC_LOG_TICKS + 1)th tick. */
#define GLOC_LOG_TICKS 50

/* Results of GLOC_SetLocData. */
#define GLOC_QUEUED 0
#define GLOC_ERR_ARGUMENT 1    /* null data, or shorter than the kind word */
#define GLOC_ERR_NOMEMORY 2    /* the record does not fit the pool */
#define GLOC_ERR_REFUSED (-1)  /* a replay runs, or the module is not created */

/* 0 when the replay state, the dispatch state and the module were created,
 * else -1. */
int32_t GLOC_Startup(void);
/* Stops the replay and the dispatch thread, then destroys the module; 0. */
int32_t GLOC_Cleanup(void);
/* Pool, queue, and (when G_LOC_TIMER_ON is 1) the tick timer and the
 * dispatch thread; 1, or 0 when the pool or a semaphore cannot be had. */
int32_t GLOC_Create(void);
/* Drops every queued record, stops the timer and the dispatch thread, frees
 * the pool. */
void GLOC_Destroy(void);

/* Queues a copy of one record of length bytes (its first word is its kind;
 * the kind argument is not used). Any thread. Makes room by dropping the
 * oldest queued records. GLOC_QUEUED or a GLOC_ERR_* code. */
int32_t GLOC_SetLocData(int32_t kind, void *data, int32_t length);
/* The same for the GPS replay, which is not refused while it runs. */
int32_t GLOC_ReplayLocData(const void *data, int32_t length);
/* Records waiting in the queue. */
int32_t GLOC_QueuedCount(void);
/* Records not yet handed to the middle layer: those waiting in the queue and
 * the one the dispatch has taken off it and is handing on. 0 once every
 * queued record has reached the kernel (or was dropped for room); a caller
 * that moves the engine clock waits for it. */
int32_t GLOC_PendingCount(void);

/* 1 for null, else the middle layer's GPS state (VMMID_GetGpsInfo). */
int32_t GLOC_GetGPSInfo(tagGGPSINFO *info);
/* 1 for null, else the middle layer's satellite table
 * (VMMID_GetSatelliteInfo). */
int32_t GLOC_GetSatelliteInfo(tagGSATELLITEINFO *info);
/* The refresh flag: 1 while the main car-following view is shown. */
void GLOC_SetRefresh(int32_t on);

/* The pool allocator as the GPS replay uses it. With an allocator of the
 * caller's these are the plain allocator calls (GLOC_MEM_Initialize: 0, or 1
 * for a null allocator or buffer or bytes <= 0). With a null allocator they
 * work on this module's record pool, under the queue's lock:
 * GLOC_MEM_Malloc reserves a zeroed record of bytes (at least the kind
 * word), dropping the oldest queued records while it does not fit, and
 * returns it (null when the module is not created or the record cannot fit
 * the empty pool); GLOC_MEM_Queue appends a reserved record to the queue
 * (the dispatch then hands it on and frees it): GLOC_QUEUED, GLOC_ERR_ARGUMENT
 * for a pointer that is not a reserved record, GLOC_ERR_REFUSED without the
 * module; GLOC_MEM_Free gives back a reserved record that is not queued
 * (other pointers are ignored). The module's pool itself is laid out by
 * GLOC_Create only. */
int32_t GLOC_MEM_Initialize(tagGRANDOMALLOCATOR *allocator, void *buffer, int32_t bytes);
void *GLOC_MEM_Malloc(tagGRANDOMALLOCATOR *allocator, int32_t bytes);
void GLOC_MEM_Free(tagGRANDOMALLOCATOR *allocator, void *block);
int32_t GLOC_MEM_Queue(void *record);

/* Switches the GPS dumps. on = 1: the dumps go to "<application path>gps/"
 * as name + ".nmea" and name + ".loc" (name is a bare file name: no folder
 * separators, not "." or ".."), created user-only (0600) in a user-only
 * folder; 0, or -1 when the name is refused, there is no application path or
 * a file cannot be created (the dumps stay off). on = 0: off; 0. */
int32_t GLOC_SetGpsDump(int32_t on, const GCHAR *name);
/* Appends length raw receiver bytes (zero bytes included) to the ".nmea"
 * dump while the dumps are on (the GPS replay's chunks); nothing otherwise. */
void GLOC_AppendNmeaDump(const void *bytes, int32_t length);

/* The car-location tick at engine time nowMs (locclock.h). */
void GLOC_SetGpsCarLocTimerProc(uint32_t nowMs);

/* The dispatch state and thread. */
int32_t GLOCPOS_Create(void);
/* Starts the dispatch thread; 1, or 0 when it cannot start. */
int32_t GLOCPOS_StartupDispathGps(void);
/* Stop the dispatch thread and wait for it to end; 0 / 1. A thread waiting
 * on an empty queue is woken for it. */
int32_t GLOCPOS_Destroy(void);
int32_t GLOCPOS_EndDispatchGPS(void);
/* Hands every queued record to the middle layer, oldest first, then writes
 * the log dump when the dumps are on. */
void GLOCPOS_DispatchGPS(void);
/* The dispatch thread: waits on the queue and runs GLOCPOS_DispatchGPS
 * each time it is woken, until the stop flag is set. */
void *GLOCPOS_DispatchGPSThread(void *arg);

GEXTERN_C_END

#endif
