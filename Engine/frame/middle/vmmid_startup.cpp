/*
 * The middle layer's start-up and shut-down: configuration, the start-up
 * folders, the kernel (by a bit set of modules) and the managers.
 *
 * A manager that fails stops the start-up with its code; everything started
 * before it is stopped again in reverse order, so a failed start leaves
 * nothing running behind it.
 */
#include <cstring>

#include "Engine/frame/base/gfile.h"
#include "Engine/frame/base/gmem.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/base/gtext.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/graphics/ggi_services.h"
#include "Engine/guide/gud_services.h"
#include "Engine/location/loc_services.h"
#include "Engine/map/map_services.h"
#include "Engine/poi/poi_services.h"
#include "Engine/route/rou_services.h"
#include "Engine/traffic/traffic_services.h"
#include "Engine/userdata/udata_services.h"

int32_t g_bStartup = 0;
int32_t g_bMidInitFont = 0;
int32_t g_bUseOutMemory = 0;

namespace {

// The application path of the last start-up (the view creation hands it to
// the graphics interface).
GCHAR s_szAppPath[GMAX_PATH] = {};

// Kernel modules: everything, or everything but online map data.
constexpr uint32_t kAllModules = 0xFFFFFFFFu;
constexpr uint32_t kAllButNetMap = 0xFFFEFFFFu;

// Error codes of the start-up.
constexpr int32_t kErrDataMissing = 3;
constexpr int32_t kErrKernel = -1;

// The loader parameters handed to the data-base layer with the paths.
constexpr int32_t kLoaderParams[4] = {0, 0, 0, 1};

using StartFn = int32_t (*)();
using StopFn = int32_t (*)();
using CondFn = bool (*)();

bool mid_Always() { return true; }
bool mid_BusSupported() { return CFG_IsSupportBus() == 1; }
bool mid_ProbeOn()
{
    int32_t value = 0;
    return CFG_GetParam(G_PCD_ON, &value) == 0 && value == 1;
}

struct Manager {
    StartFn start;
    StopFn stop;      // null: nothing to undo
    bool fails;       // a non-zero result stops the start-up
    CondFn when;
};

// The managers in start order.
const Manager kManagers[] = {
    {LOC_Startup, LOC_Cleanup, true, mid_Always},
    {FAV_Startup, FAV_Cleanup, true, mid_Always},
    {TRC_Startup, TRC_Cleanup, true, mid_Always},
    {MAPPUB_Startup, MAPPUB_Cleanup, true, mid_Always},
    {CFG_UpdateParams, nullptr, false, mid_Always},
    {SAF_Startup, SAF_Cleanup, false, mid_Always},
    {POI_Startup, POI_Cleanup, true, mid_Always},
    {GUD_Startup, GUD_Cleanup, true, mid_Always},
    {ROU_Startup, ROU_Cleanup, true, mid_Always},
    {DET_Startup, DET_Cleanup, true, mid_Always},
    {MDL_Startup, MDL_Cleanup, false, mid_Always},
    {TRV_Startup, TRV_Cleanup, false, mid_Always},
    {DMO_Startup, DMO_Cleanup, false, mid_Always},
    {JNY_Startup, JNY_Cleanup, false, mid_Always},
    {BUS_Startup, BUS_Cleanup, false, mid_BusSupported},
    {PCD_Startup, PCD_Cleanup, false, mid_ProbeOn},
    {USA_Startup, USA_Cleanup, false, mid_Always},
    {PRI_Startup, PRI_Cleanup, false, mid_Always},
    {TMC_Startup, TMC_Cleanup, false, mid_Always},
    {TPEG_Startup, TPEG_Cleanup, false, mid_Always},
    {UGC_Startup, UGC_Cleanup, false, mid_Always},
    {MCC_Startup, nullptr, false, mid_Always},
    {TFB_Startup, TFB_Cleanup, false, mid_Always},
    {TIR_Startup, TIR_Cleanup, false, mid_Always},
};
constexpr int kManagerCount = sizeof(kManagers) / sizeof(kManagers[0]);

// Composes base + name into slot and creates that folder (one level). A base
// that is not configured (empty) leaves the slot as the bare name and creates
// nothing: the folder would otherwise land in whatever the working directory is.
void mid_MakeFolder(GCHAR *slot, const GCHAR *base, const GCHAR *name)
{
    Gstrlcpy(slot, base, GMAX_PATH);
    if (name) {
        Gstrlcat(slot, name, GMAX_PATH);
    }
    if (base && base[0] != 0) {
        Gmkdir(slot);
    }
}

void mid_BuildInitPaths(tagGINITPATHS *paths)
{
    std::memset(paths, 0, sizeof(*paths));
    Gstrlcpy(paths->szPath[GINITPATH_MAP], CFG_GetMapPath(), GMAX_PATH);
    Gstrlcpy(paths->szPath[GINITPATH_POI], CFG_GetPoiPath(), GMAX_PATH);
    const GCHAR *fav = CFG_GetFavPath();
    if (fav && fav[0] != 0) {
        Gmkdir(fav);
    }
    mid_MakeFolder(paths->szPath[GINITPATH_FAV_ADDRESS], fav, GSTR(u"address/"));
    mid_MakeFolder(paths->szPath[GINITPATH_FAV_TRACK], fav, GSTR(u"trc/"));
    mid_MakeFolder(paths->szPath[GINITPATH_FAV_UGC], fav, GSTR(u"ugc/"));
    mid_MakeFolder(paths->szPath[GINITPATH_FAV_USAFE], fav, GSTR(u"usafe/"));
    mid_MakeFolder(paths->szPath[GINITPATH_RES], CFG_GetResPath(), nullptr);
    mid_MakeFolder(paths->szPath[GINITPATH_NET], CFG_GetNetPath(), nullptr);
    std::memcpy(paths->alLoaderParam, kLoaderParams, sizeof(kLoaderParams));
}

void mid_QueryVersion(int32_t kind)
{
    tagGVERSIONQUERY query;
    tagGVERSIONINFO info;
    std::memset(&query, 0, sizeof(query));
    std::memset(&info, 0, sizeof(info));
    query.eKind = kind;
    VMMID_GetVersion(&query, &info);
}

// Stops managers [0, count) that were started, in reverse order, then the
// kernel and the configuration.
void mid_Unwind(const bool *started, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        if (started[i] && kManagers[i].stop) {
            kManagers[i].stop();
        }
    }
    MEK_Uninit();
    CFG_Cleanup();
}

}  // namespace

const GCHAR *VMMID_GetAppPath(void) { return s_szAppPath; }

void VMMID_ReleaseConfigPaths(void) { CFG_ReleasePaths(); }

int32_t VMMID_Startup(const GCHAR *appPath)
{
    reportMemoryStatus("VMMID_Startup Enter");
    Gstrlcpy(s_szAppPath, appPath, GMAX_PATH);
    MEK_LOG_SetPath(appPath);
    const int32_t cfgResult = CFG_Startup(appPath);
    if (cfgResult != 0) {
        return cfgResult;
    }

    tagGINITPATHS paths;
    mid_BuildInitPaths(&paths);

    int32_t netData = 0;
    CFG_GetParam(G_NET_DATA_ON, &netData);
    const uint32_t modules = netData != 0 ? kAllModules : kAllButNetMap;
    const int32_t kernel = MEK_Init(modules, &paths);
    if (kernel != 0) {
        CFG_Cleanup();
        return kernel == kErrDataMissing ? kErrDataMissing : kErrKernel;
    }
    mem_PrintStatus("VMMID_Startup MEK_Init");

    mid_QueryVersion(0);
    mid_QueryVersion(1);

    bool started[kManagerCount] = {};
    int32_t result = 0;
    for (int i = 0; i < kManagerCount; ++i) {
        const Manager &manager = kManagers[i];
        if (!manager.when()) {
            continue;
        }
        result = manager.start();
        if (manager.fails && result != 0) {
            mid_Unwind(started, i);
            return result;
        }
        started[i] = true;
        if (manager.start == MAPPUB_Startup) {
            mem_PrintStatus("VMMID_Startup MAPPUB_Startup");
        }
    }
    g_bStartup = 1;
    reportMemoryStatus("VMMID_Startup Exit");
    return result;
}

int32_t VMMID_Cleanup(void)
{
    MDL_Cleanup();
    DMO_Cleanup();
    CFG_Cleanup();
    JNY_Cleanup();
    POI_Cleanup();
    GUD_Cleanup();
    FAV_Cleanup();
    MAPSATEL_Destroy();
    MAPPUB_Cleanup();
    SAF_Cleanup();
    USA_Cleanup();
    ROU_Cleanup();
    DET_Cleanup();
    TRC_Cleanup();
    TRV_Cleanup();
    LOC_Cleanup();
    if (CFG_IsSupportBus() == 1) {
        BUS_Cleanup();
    }
    PCD_Cleanup();
    TFB_Cleanup();
    TIR_Cleanup();
    TMC_Cleanup();
    PRI_Cleanup();
    UGC_Cleanup();
    TPEG_Cleanup();
    MEK_Uninit();
    if (g_bMidInitFont == 1) {
        g_bMidInitFont = 0;
        GGI_DeInitFont();
    }
    g_bStartup = 0;
    g_bUseOutMemory = 0;
    mem_GLeakCheck(0);
    file_GLeakCheck(0);
    return 0;
}
