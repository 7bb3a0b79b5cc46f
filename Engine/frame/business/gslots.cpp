/*
 * The business layer's shared handle tables (see gslots.h).
 */
#include "Engine/frame/business/gslots.h"

GHANDLE g_stVMBLLock[GLOCK_COUNT];
int32_t g_stVMBLTimer[GTIMER_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
GHANDLE g_stVMBLThread[GTHREAD_COUNT];
GHANDLE g_stVMBLEvent[GEVENT_COUNT];
