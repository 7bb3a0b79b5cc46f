/*
 * Business-layer guidance: start-up and clean-up, and the forwarders that
 * call the middle layer under the guidance lock (see ggud.h).
 */
#include "Engine/guide/business/ggud.h"

#include "Engine/frame/api/gpi.h"
#include "Engine/frame/business/gslots.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/guide/business/ggud_internal.h"
#include "Engine/location/loc_services.h"

/* Read by the position timer: 1 while a route is guided. */
int32_t g_IsStartGuiding = 0;

namespace {

// Holds the guidance lock for the lifetime of the object.
class GuideLock {
public:
    // The handle is copied out of the slot once, so the destructor unlocks the very lock taken
    // here even if the slot changes in between.
    GuideLock() : lock_(g_stVMBLLock[GLOCK_GUIDE]) { GPI_Lock(lock_); }
    // Runs after a forwarder's return expression has been evaluated, so the middle-layer call is
    // complete before another thread can enter.
    ~GuideLock() { GPI_UnLock(lock_); }
    GuideLock(const GuideLock &) = delete;
    GuideLock &operator=(const GuideLock &) = delete;

private:
    GHANDLE lock_;
};

}  // namespace

// May be called again: an existing lock is kept, the callbacks are registered anew and a running
// wave worker is left alone. The result speaks only for the two registrations; a wave worker that
// could not be made does not show in it.
int32_t GGUD_Startup(void)
{
    if (g_stVMBLLock[GLOCK_GUIDE] == nullptr) g_stVMBLLock[GLOCK_GUIDE] = GPI_CreateLock();
    int32_t result = VMMID_SetSoundCallback(GGUD_SoundFun);
    // Tried only after the first registration returned 0, so the first failure is the one
    // reported.
    if (result == 0) result = VMMID_SetPlayWaveCallback(GGUD_PlayWavFun);
    // Runs even when a registration failed, so the sound side does not depend on the result.
    ggud_StartSound();
    return result;
}

int32_t GGUD_Create(void) { return GGUD_Startup(); }

// Guidance calls must have ended before this, since the forwarders take their lock from the slot
// emptied here. The wave worker takes only its own mutex, so it can still finish after the
// guidance lock is gone.
int32_t GGUD_Cleanup(void)
{
    GPI_DestroyLock(g_stVMBLLock[GLOCK_GUIDE]);
    // The empty slot is what makes a later GGUD_Startup create a new lock.
    g_stVMBLLock[GLOCK_GUIDE] = nullptr;
    // Blocks until the wave worker has left its loop, if one was started.
    ggud_StopSound();
    return 0;
}

int32_t GGUD_Destroy(void) { return GGUD_Cleanup(); }

int32_t GGUD_StartGuide(void *route)
{
    GuideLock lock;
    const int32_t result = VMMID_StartGuide(route);
    // Only a started guidance counts as guiding: a refused start leaves the
    // flag as it was (a route already guided keeps it 1).
    if (result == 0) g_IsStartGuiding = 1;
    return result;
}

int32_t GGUD_StopGuide(int32_t releaseRoutes)
{
    GuideLock lock;
    // Cleared under the same lock that StartGuide sets it under, so the flag and the middle
    // layer's start or stop cannot interleave. It stays 0 even if the stop below reports an error.
    g_IsStartGuiding = 0;
    return VMMID_StopGuide(releaseRoutes);
}

// The lock covers the call only; the caller reads what *info points to after it has been released.
int32_t GGUD_GetManeuverInfo(tagGMANEUVERINFO **info)
{
    GuideLock lock;
    return VMMID_GetManeuverInfo(info);
}

int32_t GGUD_GetHighwayManeuverInfo(tagGHIGHWAYMANEUVERINFO **info)
{
    GuideLock lock;
    return VMMID_GetHighwayManeuverInfo(info);
}

int32_t GGUD_GetMultiManeuverInfo(tagGMANEUVERINFO *items, int32_t count, int32_t flag, int32_t *filled)
{
    GuideLock lock;
    return VMMID_GetMultiManeuverInfo(items, count, flag, filled);
}

int32_t GGUD_CloseZoomView(void)
{
    GuideLock lock;
    return VMMID_CloseZoomView();
}

int32_t GGUD_SpeakNaviSound(void)
{
    GuideLock lock;
    return VMMID_SpeakNaviSound();
}

int32_t GGUD_RepeatNaviSound(void)
{
    GuideLock lock;
    return VMMID_RepeatNaviSound();
}

int32_t GGUD_GetGuideRoadList(void *route, int32_t allRoad, tagGGUIDEROADLIST **list)
{
    GuideLock lock;
    return VMMID_GetGuideRoadList(route, allRoad, list);
}

int32_t GGUD_GetManeuverTextList(void *route, tagGMANEUVERTEXTLIST *list, int32_t *mainRoad)
{
    GuideLock lock;
    return VMMID_GetManeuverTextList(route, list, mainRoad);
}

int32_t GGUD_GetPathStatisticInfo(void *route, int32_t whole, int32_t multi, tagGPATHSTATISTICLIST **list)
{
    GuideLock lock;
    return VMMID_GetPathStatisticInfo(route, whole, multi, list);
}

int32_t GGUD_SaveGuideRoute(void *route, const GCHAR *path)
{
    GuideLock lock;
    return VMMID_SaveGuideRoute(route, path);
}

int32_t GGUD_LoadGuideRoute(const GCHAR *path)
{
    GuideLock lock;
    return VMMID_LoadGuideRoute(path);
}

int32_t GGUD_GetGuideFlags(int32_t *flags)
{
    GuideLock lock;
    return VMMID_GetGuideFlags(flags);
}

int32_t GGUD_GetDestinationAngle(int32_t which, int32_t *angle)
{
    GuideLock lock;
    return VMMID_GetDestinationAngle(which, angle);
}

int32_t GGUD_GetCurrentZoomViewInfo(tagGZOOMVIEWINFO *info)
{
    GuideLock lock;
    return VMMID_GetCurrentZoomViewInfo(info);
}

int32_t GGUD_GetGuideRoadTMCList(tagGGUIDEROADTMCLIST *list)
{
    // The engine's one lock order (detour, traffic, guidance, journey): the
    // traffic lock first, the guidance lock inside it.
    GHANDLE traffic = g_stVMBLLock[GLOCK_TRAFFIC1];
    GPI_Lock(traffic);
    int32_t result;
    {
        // The inner block ends this lock's life before the traffic lock is released, giving the
        // reverse order of taking.
        GuideLock lock;
        result = VMMID_GetGuideRoadTMCList(list);
    }
    GPI_UnLock(traffic);
    return result;
}

int32_t GGUD_AddGuideRoute(void *route)
{
    GuideLock lock;
    return VMMID_AddGuideRoute(route);
}

int32_t GGUD_RemoveGuideRoute(void *route)
{
    GuideLock lock;
    return VMMID_RemoveGuideRoute(route);
}

int32_t GGUD_DelGuideRoute(void *route)
{
    GuideLock lock;
    return VMMID_DelGuideRoute(route);
}

// Leaves g_IsStartGuiding as it is; only starting and stopping guidance change it here.
int32_t GGUD_ClearGuideRoute(void)
{
    GuideLock lock;
    return VMMID_ClearGuideRoute();
}

int32_t GGUD_GetGuideRouteList(void **routes, int32_t capacity, int32_t *count)
{
    GuideLock lock;
    return VMMID_GetGuideRouteList(routes, capacity, count);
}

int32_t GGUD_GetGuideRouteInfo(void *route, tagGGUIDEROUTEINFO *info)
{
    GuideLock lock;
    return VMMID_GetGuideRouteInfo(route, info);
}

int32_t GGUD_GetGuideRouteCityInfo(void *route, int32_t fromStart, int32_t level, tagGGUIDEROUTECITYINFO **cities)
{
    GuideLock lock;
    return VMMID_GetGuideRouteCityInfo(route, fromStart, level, cities);
}

int32_t GGUD_GetRoadInfoByCoord(const tagGCOORD *coord, tagGROADATCOORD *road)
{
    // Without the guidance lock this does not wait for a long guidance call on another thread, nor
    // is it serialised with one.
    return VMMID_GetRoadInfoByCoord(coord, road);
}

// Like the other route operations, it does not touch g_IsStartGuiding, whatever the result.
int32_t GGUD_ChangeGuideRoute(void *route)
{
    GuideLock lock;
    return VMMID_ChangeGuideRoute(route);
}

int32_t GGUD_GetLastMissedWaypoint(int32_t *number)
{
    GuideLock lock;
    return VMMID_GetLastMissedWaypoint(number);
}
