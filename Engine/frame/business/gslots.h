/*
 * The business layer's shared handle tables: one fixed slot per use. Each
 * slot is created and destroyed by one module.
 */
#ifndef NAVI_ENGINE_GSLOTS_H
#define NAVI_ENGINE_GSLOTS_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* Lock slots. Engine locks are plain, non-recursive mutexes. */
enum {
    GLOCK_API = 0,        /* engine API lock (diagnostics start-up) */
    GLOCK_POI = 1,
    GLOCK_GUIDE = 2,      /* also held around map drawing */
    GLOCK_DETOUR1 = 3,
    GLOCK_DETOUR2 = 4,    /* taken by the route worker during a calculation */
    GLOCK_TRAFFIC1 = 5,
    GLOCK_TRAFFIC2 = 6,
    GLOCK_MAINMSG = 7,    /* main message queue */
    GLOCK_JOURNEY = 8,
    GLOCK_COUNT = 9
};

/* Timer slots; a slot holds -1 while no timer runs. */
enum {
    GTIMER_MAINMSG = 0,   /* 1000 ms main-message timer */
    GTIMER_DAYNIGHT = 1,  /* automatic day/night */
    GTIMER_MODEL_DEMO = 2, /* the model demo's turning */
    GTIMER_DEMO = 3,      /* the demo drive's tick */
    GTIMER_COUNT = 12
};

/* Thread and semaphore slots. */
enum {
    GTHREAD_ROUTE = 0,    /* the route worker */
    GTHREAD_POI = 1,      /* the POI worker */
    GTHREAD_GUIDE_WAVE = 6, /* guidance's wave worker (warning sounds) */
    GTHREAD_COUNT = 11
};
enum {
    GEVENT_ROUTE = 0,     /* wakes the route worker */
    GEVENT_POI = 1,       /* wakes the POI worker */
    GEVENT_GUIDE_WAVE = 5, /* wakes guidance's wave worker */
    GEVENT_COUNT = 6
};

extern GHANDLE g_stVMBLLock[GLOCK_COUNT];
extern int32_t g_stVMBLTimer[GTIMER_COUNT];
extern GHANDLE g_stVMBLThread[GTHREAD_COUNT];
extern GHANDLE g_stVMBLEvent[GEVENT_COUNT];

GEXTERN_C_END

#endif
