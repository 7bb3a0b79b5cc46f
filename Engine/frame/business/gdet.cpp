/*
 * The business-layer detour module: it puts detour locks 1 and 2 around the
 * middle layer's detour calls. Writers take lock 1, then lock 2; the route
 * worker holds lock 2 during a calculation, so a detour change and a running
 * calculation wait for each other.
 */
#include "Engine/frame/business/gdet.h"

#include "Engine/frame/api/gpi.h"
#include "Engine/frame/business/gslots.h"

int32_t GDET_Startup(void)
{
    g_stVMBLLock[GLOCK_DETOUR1] = GPI_CreateLock();
    g_stVMBLLock[GLOCK_DETOUR2] = GPI_CreateLock();
    return 0;
}

void GDET_Cleanup(void)
{
    GPI_DestroyLock(g_stVMBLLock[GLOCK_DETOUR1]);
    GPI_DestroyLock(g_stVMBLLock[GLOCK_DETOUR2]);
    g_stVMBLLock[GLOCK_DETOUR1] = nullptr;
    g_stVMBLLock[GLOCK_DETOUR2] = nullptr;
}

int32_t GDET_Create(void)
{
    GDET_Startup();
    return 1;
}

void GDET_Destroy(void)
{
    GDET_Cleanup();
}
