/*
 * The user-data dispatcher: the one door between the engine's user-data
 * modules and the file managers behind them. udm_Init starts the managers
 * whose bits are set and hands each its folder from the kernel's start-up
 * paths; every other udm_ function passes its arguments to the manager
 * function of the same name. The dispatcher keeps no state.
 *
 * Managers built so far: the avoid store (AvoidInfo.ai, beside the track
 * files in the favourites folder's "trc/") and the saved route file, which is
 * reached through the dispatcher but not started by it.
 */
#ifndef NAVI_ENGINE_UDM_H
#define NAVI_ENGINE_UDM_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/route/avoid.h"

GEXTERN_C_BEGIN

/* Start-up bits of the managers. */
#define UDM_BIT_AVOID 0x200

/* What one manager is started with: its folder, then the kernel's four
 * loader words (zero-filled first, one per start). */
typedef struct tagUDMSTART {
    GCHAR szPath[GMAX_PATH];
    int32_t alParam[4];
} tagUDMSTART;

/* Starts the managers of the set bits, each with a fresh start block; a
 * manager that fails to start is not reported (its module meets the
 * manager's own failures later). Always 0. */
int32_t udm_Init(uint32_t flags, const tagGINITPATHS *paths);
/* Stops the managers of the set bits; 0. */
int32_t udm_Uninit(uint32_t flags);

int32_t udm_avddm_Init(const GCHAR *folder);
void udm_avddm_Uninit(void);
tagVMAVOIDSTORE *udm_avddm_GetGlobalVar(void);
int32_t udm_avddm_GetAvoidInfo(void);
int32_t udm_avddm_SaveAvoidInfo(void);
int32_t udm_avddm_CheckOut(void);
int32_t udm_avddm_ClearAvoidFile(void);
int32_t udm_avddm_UpdateAvoidInfo(const tagVMAVOIDINFO *avoid);
int32_t udm_avddm_IsValid(const tagVMAVOIDINFO *avoid);
int32_t udm_avddm_UpdateCloudAvoidInfo(const GCHAR *path);
int32_t udm_avddm_Succ(int32_t position);
int32_t udm_avddm_IsBetween(int32_t value, int32_t low, int32_t high);
int32_t udm_avoiddm_GenV61File(void);

/* The saved route file: points and routePoints are the caller's journey
 * point and route point records (see rou_savedroute.h). */
int32_t udm_roudm_LoadData(const GCHAR *path, int32_t *points, int32_t *routePoints);
int32_t udm_roudm_SaveData(const GCHAR *path, void *points, void *routePoints, int32_t n);

GEXTERN_C_END

#endif
