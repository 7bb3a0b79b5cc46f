/*
 * The business-layer detour module: it puts detour locks 1 and 2 around the
 * middle layer's detour calls. Writers take lock 1, then lock 2; the route
 * worker holds lock 2 during a calculation, so a detour change and a running
 * calculation wait for each other. Readers take lock 1 only, so they never
 * wait for a calculation.
 *
 * Called by the public API (VMBL_*Detour*, VMBL_*Avoid*); calls the middle
 * layer (VMMID_*Detour*, VMMID_*Avoid*) and the route module's busy state.
 */
#include "Engine/frame/business/gdet.h"

#include <cstring>

#include "Engine/frame/api/gpi.h"
#include "Engine/frame/business/gslots.h"
#include "vmbl_calls_targets.h"

namespace {

/* Holds detour lock 1, and lock 2 as well for writers; releases them in the
 * reverse order. */
class DetourLocks {
public:
    enum Kind { Reader, Writer };
    explicit DetourLocks(Kind kind) : writer_(kind == Writer)
    {
        GPI_Lock(g_stVMBLLock[GLOCK_DETOUR1]);
        if (writer_) {
            GPI_Lock(g_stVMBLLock[GLOCK_DETOUR2]);
        }
    }
    ~DetourLocks()
    {
        if (writer_) {
            GPI_UnLock(g_stVMBLLock[GLOCK_DETOUR2]);
        }
        GPI_UnLock(g_stVMBLLock[GLOCK_DETOUR1]);
    }
    DetourLocks(const DetourLocks &) = delete;
    DetourLocks &operator=(const DetourLocks &) = delete;

private:
    bool writer_;
};

/* A road id is four 32-bit words. */
constexpr size_t kObjectIdWords = 4;

}  // namespace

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

int32_t GDET_AddDetourRoad(void *road)
{
    DetourLocks locks(DetourLocks::Writer);
    return VMMID_AddDetourRoad(road);
}

int32_t GDET_EditDetourRoad(void *road)
{
    DetourLocks locks(DetourLocks::Writer);
    return VMMID_EditDetourRoad(road);
}

int32_t GDET_DelDetourRoad(uint32_t *ids, int32_t count)
{
    DetourLocks locks(DetourLocks::Writer);
    return VMMID_DelDetourRoad(ids, count);
}

int32_t GDET_ClearDetourRoad(void)
{
    DetourLocks locks(DetourLocks::Writer);
    return VMMID_ClearDetourRoad();
}

int32_t GDET_GetDetourRoadList(void *list)
{
    DetourLocks locks(DetourLocks::Reader);
    return VMMID_GetDetourRoadList(list);
}

int32_t GDET_IsDetoured(const tagGOBJECTID *road, int32_t *detoured)
{
    if (road == nullptr) {
        return 1;
    }
    // The middle layer takes the id as its four words.
    int32_t words[kObjectIdWords];
    std::memcpy(words, road, sizeof(words));
    DetourLocks locks(DetourLocks::Reader);
    return VMMID_IsDetoured(words[0], words[1], words[2], words[3], detoured);
}

int32_t GDET_UpdateCloudAvoidInfo(const GCHAR *path)
{
    // The route worker reads the avoid records while it calculates.
    if (GROU_IsRouteCalculating() == 1) {
        return GDET_ERR_ROUTE_CALCULATING;
    }
    return VMMID_UpdateCloudAvoidInfo(path);
}

int32_t GDET_UpgradeAvoidFile(const GCHAR *path)
{
    (void)path;  // the middle layer upgrades the one avoid file it keeps
    return VMMID_UpgradeAvoidFile();
}
