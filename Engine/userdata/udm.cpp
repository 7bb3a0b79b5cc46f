/*
 * Routes user-data calls to the avoid store and the saved route functions. Start-up and shutdown
 * test a bit mask, and start-up builds a temporary block from the kernel's paths to obtain the
 * folder. The remaining functions forward directly, without checking that mask, and return the
 * manager's own result where there is one.
 */
#include "Engine/userdata/udm.h"

#include <cstring>

#include "Engine/frame/base/gstring.h"
#include "Engine/route/rou_savedroute.h"

namespace {

bool has(uint32_t flags, uint32_t bit) { return (flags & bit) != 0; }

void fillStart(tagUDMSTART *start, const tagGINITPATHS *paths, int32_t slot)
{
    // Clearing first means null paths still yield an empty folder string and zero loader words,
    // not stack garbage.
    std::memset(start, 0, sizeof(*start));
    if (paths == nullptr) return;
    Gstrlcpy(start->szPath, paths->szPath[slot], GMAX_PATH);
    // The size comes from the destination, so the source must hold at least four words.
    std::memcpy(start->alParam, paths->alLoaderParam, sizeof(start->alParam));
}

}  // namespace

int32_t udm_Init(uint32_t flags, const tagGINITPATHS *paths)
{
    // For example, flags 0x201 starts the avoid store, while 0x1FF skips it and still returns 0.
    if (has(flags, UDM_BIT_AVOID)) {
        // The avoid file lies beside the track files.
        tagUDMSTART start;
        fillStart(&start, paths, GINITPATH_FAV_TRACK);
        // The block is local, so the folder string lives only until this scope ends.
        avddm_Init(start.szPath);
    }
    return 0;
}

int32_t udm_Uninit(uint32_t flags)
{
    if (has(flags, UDM_BIT_AVOID)) avddm_Uninit();
    return 0;
}

int32_t udm_avddm_Init(const GCHAR *folder) { return avddm_Init(folder); }
void udm_avddm_Uninit(void) { avddm_Uninit(); }
tagVMAVOIDSTORE *udm_avddm_GetGlobalVar(void) { return avddm_GetGlobalVar(); }
int32_t udm_avddm_GetAvoidInfo(void) { return avddm_GetAvoidInfo(); }
int32_t udm_avddm_SaveAvoidInfo(void) { return avddm_SaveAvoidInfo(); }
int32_t udm_avddm_CheckOut(void) { return avddm_CheckOut(); }
int32_t udm_avddm_ClearAvoidFile(void) { return avddm_ClearAvoidFile(); }
int32_t udm_avddm_UpdateAvoidInfo(const tagVMAVOIDINFO *avoid) { return avddm_UpdateAvoidInfo(avoid); }
int32_t udm_avddm_IsValid(const tagVMAVOIDINFO *avoid) { return avddm_IsValid(avoid); }
int32_t udm_avddm_UpdateCloudAvoidInfo(const GCHAR *path) { return avddm_UpdateCloudAvoidInfo(path); }
int32_t udm_avddm_Succ(int32_t position) { return avddm_Succ(position); }
int32_t udm_avddm_IsBetween(int32_t value, int32_t low, int32_t high) { return avddm_IsBetween(value, low, high); }
int32_t udm_avoiddm_GenV61File(void) { return avoiddm_GenV61File(); }

int32_t udm_roudm_LoadData(const GCHAR *path, int32_t *points, int32_t *routePoints)
{
    // The casts convert nothing: the int32_t pointers must already address real record storage.
    return roudm_LoadData(path, reinterpret_cast<tagVMPOIRESULT *>(points), reinterpret_cast<tagVMLEGEND *>(routePoints));
}

int32_t udm_roudm_SaveData(const GCHAR *path, void *points, void *routePoints, int32_t n)
{
    return roudm_SaveData(path, static_cast<const tagVMPOIRESULT *>(points), static_cast<const tagVMLEGEND *>(routePoints),
                          n);
}
