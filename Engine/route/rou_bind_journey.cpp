/*
 * Journey point binding in the engine: the map binding through the kernel
 * facade, judged by a route data handle of its own (see rou_bind.h).
 */
#include "Engine/frame/kernel/mek.h"
#include "Engine/route/rou_bind.h"

int32_t rou_BindJourneyPoint(int32_t mode, int32_t x, int32_t y, int32_t most, tagVMCANDLINK *cands,
                             tagVMBINDROADINFO *roads)
{
    if (cands == nullptr || most <= 0) return 0;
    void *found = nullptr;
    const int32_t n =
        MEK_MAP_GetBindRoad(mode, GBIND_NO_HEADING, 0, 0, 0, ROU_BIND_RADIUS, x, y, ROU_BIND_SEARCHED, 0, &found);
    if (n <= 0 || found == nullptr) return 0;
    tagVMROUDATAHANDLE *data = roul_CreateHandle();
    if (data == nullptr) return 0;
    const int32_t kept = rou_SelectCandidates(data, static_cast<const tagVMBINDROADINFO *>(found), n, most, cands, roads);
    roul_ReleaseDataHandle(data);
    return kept;
}
