/*
 * The middle layer's steps of a city-data replacement: before a city's files
 * are replaced, after they were, and when they are deleted. The data layer
 * tells every engine module that holds the city's files (MEK_DAT_*), the
 * route module is told with the route manager's handle (MEK_ROU_*), and the
 * graphics caches that hold the city's drawing are dropped when the data
 * layer asks for it.
 *
 * Called by the public API after the location module's step (which runs
 * under the engine API lock); nothing here locks.
 */
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/graphics/ggi_services.h"
#include "Engine/map/map_services.h"
#include "vmmid_calls_targets.h"

namespace {

constexpr int32_t kRefused = 1;
constexpr int32_t kFailed = -1;

// City-data kinds 0..6.
constexpr int32_t kFirstKind = 0;
constexpr int32_t kLastKind = 6;

bool city_Valid(const tagGADMINCODE *code, int32_t kind)
{
    return code != nullptr && code->lAdminCode >= 1 && kind >= kFirstKind && kind <= kLastKind;
}

bool city_InBackground()
{
    int32_t background = 0;
    CFG_GetParam(G_SYS_BACKGROUND, &background);
    return background != 0;
}

// The data layer asked for the graphics caches to go (redraw 1): dropped now
// in the foreground, else pending until the host returns (the configuration
// sends the pending change then). false when the drop failed.
bool city_DropGraphicsCaches(int32_t redraw, int32_t *pending)
{
    if (redraw != 1) {
        return true;
    }
    if (city_InBackground()) {
        if (pending != nullptr) {
            *pending = 1;
        }
        return true;
    }
    if (pending != nullptr) {
        *pending = 0;
    }
    return GGI_NotifyEnvChange(GGI_ENV_CITYDATA, 0, 0, 0, 0, 0) == 0;
}

int32_t *city_PendingFlag(bool prepare)
{
    if (g_pstMapEnvPending == nullptr) {
        return nullptr;
    }
    return prepare ? &g_pstMapEnvPending->bCityPrepared : &g_pstMapEnvPending->bCityDeleted;
}

}  // namespace

int32_t VMMID_PrepareUpdateCityDB(const tagGADMINCODE *code, int32_t kind)
{
    if (!city_Valid(code, kind)) {
        return kRefused;
    }
    int32_t redraw = 0;
    const int32_t data = MEK_DAT_PrepareUpdateCityDB(code, kind, &redraw);
    const int32_t route = MEK_ROU_PrepareUpdateCityDB(ROU_GetRouteHandle(), code);
    bool ok = data == 0 && route == 0;
    ok = city_DropGraphicsCaches(redraw, city_PendingFlag(true)) && ok;
    return ok ? 0 : kFailed;
}

int32_t VMMID_UpdateCityDBFinished(const tagGADMINCODE *code, int32_t kind)
{
    if (!city_Valid(code, kind)) {
        return kRefused;
    }
    const int32_t data = MEK_DAT_UpdateCityDBFinished(code, kind);
    const int32_t route = MEK_ROU_UpdateCityDBFinished();
    return data == 0 && route == 0 ? 0 : kFailed;
}

/* Deleting checks only that there is a city. */
int32_t VMMID_DeleteCityDB(const tagGADMINCODE *code, int32_t kind)
{
    if (code == nullptr) {
        return kRefused;
    }
    int32_t redraw = 0;
    const int32_t data = MEK_DAT_DeleteCityDB(code, kind, &redraw);
    const int32_t route = MEK_ROU_DeleteCityDB(ROU_GetRouteHandle(), code);
    bool ok = data == 0 && route == 0;
    ok = city_DropGraphicsCaches(redraw, city_PendingFlag(false)) && ok;
    return ok ? 0 : kFailed;
}
