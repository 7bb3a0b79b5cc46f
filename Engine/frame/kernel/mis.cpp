/*
 * Start and stop of the user-data modules (favourites, avoid areas, tracks)
 * and their shared state block (the forwards are generated from
 * mis_forward.tbl). Called by the kernel facade when the user-data bit of its
 * option word is set.
 */
#include "Engine/frame/kernel/mis.h"

#include <cstring>

#include "Engine/frame/base/gmem.h"
#include "mis_forward_targets.h"

void *g_stMISParams = nullptr;

int32_t mis_Init(void)
{
    // A second start without a stop in between gets a fresh block rather than
    // leaking the first.
    Gfree(g_stMISParams);
    g_stMISParams = Gzalloc(GMIS_PARAMS_SIZE);
    if (g_stMISParams == nullptr) {
        return GD_ERR_FAILED;
    }

    const int32_t favorites = Fav_Init();
    const int32_t avoids = Avoid_InitAvoidInfo();
    const int32_t tracks = Track_Init();
    return favorites == avoids && avoids == tracks ? favorites : GD_ERR_FAILED;
}

int32_t mis_Uninit(void)
{
    Fav_Quit();
    const int32_t result = Track_UnInit();
    Gfree(g_stMISParams);
    g_stMISParams = nullptr;
    return result;
}
