/*
 * The diagnostics module (see gdig.h).
 *
 * Called by the engine start-up (GDIG_Startup / GDIG_Clearup) and by the
 * host's diagnostics entries. Calls the GPS replay, the location module's
 * dump switch, the middle layer's diagnosis mask and the platform.
 */
#include "Engine/location/gdig.h"

#include <cstdio>
#include <ctime>

#include "Engine/frame/api/gpi.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/base/gtext.h"
#include "Engine/frame/business/gslots.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/location/gloc.h"
#include "Engine/location/gps_replay.h"

namespace {

constexpr int64_t kMsPerSecond = 1000;
// yyyymmddhhmmss and the terminator.
constexpr int32_t kStampUnits = 15;

bool IsSeparator(GCHAR c) { return c == u'/' || c == u'\\'; }

// A bare file name of units units: no zero unit, no separator, not "." or "..".
bool IsBareName(const GCHAR *name, int32_t units)
{
    if (name == nullptr || units <= 0 || units >= GMAX_PATH) return false;
    for (int32_t i = 0; i < units; ++i) {
        if (name[i] == 0 || IsSeparator(name[i])) return false;
    }
    if (name[0] == u'.' && (units == 1 || (units == 2 && name[1] == u'.'))) return false;
    return true;
}

// "<application path>/<folder>/" into out; false when it does not fit or
// there is no application path.
bool AppFolder(GCHAR *out, const GCHAR *folder)
{
    const GCHAR *app = VMMID_GetAppPath();
    if (app == nullptr || app[0] == 0) return false;
    if (Gstrlcpy(out, app, GMAX_PATH) != 0) return false;
    const int32_t n = Gstrlen(out);
    if (!IsSeparator(out[n - 1]) && Gstrlcat(out, GSTR(u"/"), GMAX_PATH) != 0) return false;
    return Gstrlcat(out, folder, GMAX_PATH) == 0;
}

}  // namespace

int32_t GDIG_Startup(void)
{
    // The API lock belongs to this module: created once, here only.
    if (g_stVMBLLock[GLOCK_API] == nullptr) g_stVMBLLock[GLOCK_API] = GPI_CreateLock();
    return g_stVMBLLock[GLOCK_API] != nullptr ? 0 : -1;
}

void GDIG_Clearup(void)
{
    GPI_DestroyLock(g_stVMBLLock[GLOCK_API]);
    g_stVMBLLock[GLOCK_API] = nullptr;
}

int32_t GDIG_Create(void) { return GDIG_Startup(); }
void GDIG_Destroy(void) { GDIG_Clearup(); }

int32_t GDIG_StartGPSReplay(const GCHAR *name)
{
    if (name == nullptr) return GDIG_ERR_NAME;
    return GDIG_StartGPSReplayEx(name, Gstrnlen(name, GMAX_PATH));
}

int32_t GDIG_StartGPSReplayEx(const GCHAR *name, int32_t units)
{
    if (!IsBareName(name, units)) return GDIG_ERR_NAME;
    GCHAR path[GMAX_PATH];
    if (!AppFolder(path, GSTR(u"gps/"))) return GDIG_ERR_NAME;
    const int32_t used = Gstrlen(path);
    if (used + units >= GMAX_PATH) return GDIG_ERR_NAME;
    for (int32_t i = 0; i < units; ++i) path[used + i] = name[i];
    path[used + units] = 0;
    return GGPSRP_StatrGpsReplay(path);
}

void GDIG_PauseGPSReplay(void) { GGPSRP_PauseGpsReplay(); }
void GDIG_ContinueGPSReplay(void) { GGPSRP_ContinueGpsReplay(); }
void GDIG_StopGPSReplay(void) { GGPSRP_StopGpsReplay(); }

// The dump switch releases no semaphore: the business layer's thread table
// keeps no semaphore for the dumps (no module owns one in its second slot),
// and the dump files are opened only for each single write (gloc.cpp), so
// there is no writer to wake.
int32_t GDIG_DumpNMEA(int32_t on)
{
    if (on != 1) return GLOC_SetGpsDump(0, nullptr);
    const time_t seconds = static_cast<time_t>(GPI_GetTimeMs() / kMsPerSecond);
    struct tm local;
    if (localtime_r(&seconds, &local) == nullptr) return -1;
    char stamp[kStampUnits + 1];
    const int written = std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900,
                                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    if (written != kStampUnits - 1) return -1;
    GCHAR name[kStampUnits];
    for (int32_t i = 0; i < kStampUnits; ++i) name[i] = static_cast<GCHAR>(stamp[i]);
    return GLOC_SetGpsDump(1, name);
}

void GDIG_ShowOriginalGPS(int32_t on) { VMMID_SetDiagnoseMask(GDIG_MASK_ORIGINAL_GPS, on == 1 ? 1 : 0); }

int32_t GDIG_SnapshotScreen(void)
{
    GCHAR folder[GMAX_PATH];
    if (AppFolder(folder, GSTR(u"snapshot"))) GPI_CreateDirectory(folder);
    return GPI_SnapScreen() == 1 ? 0 : -1;
}
