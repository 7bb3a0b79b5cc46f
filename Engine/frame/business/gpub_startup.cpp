/*
 * Engine start-up and shut-down: the order in which the business layer brings
 * the network core, the middle layer and every business module up and down,
 * the application path, and the map view's creation.
 *
 * The host calls VMBL_SetAppPath, VMBL_Startup(0), GPI_SetMessageCB and
 * VMBL_CreateView on its main thread; the timers created here fire on that
 * thread's loop, so none of them runs during start-up.
 */
#include "Engine/frame/business/gpub.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Engine/frame/api/gpi.h"
#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/base/gmem.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/base/gtext.h"
#include "Engine/frame/business/gdet.h"
#include "Engine/frame/business/gjny.h"
#include "Engine/frame/business/glinkq.h"
#include "Engine/frame/business/gslots.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/frame/net/vmnet.h"
#include "Engine/frame/net/vmnet_settings.h"
#include "Engine/guide/gud_services.h"
#include "Engine/location/loc_services.h"
#include "Engine/map/map_services.h"
#include "Engine/poi/poi_services.h"
#include "Engine/route/rou_services.h"
#include "Engine/traffic/traffic_services.h"
#include "Engine/userdata/udata_services.h"
#include "speech/tts_services.h"

// One unit more than the longest path, so that a 260-unit path keeps its terminator.
GCHAR g_szAppPath[GMAX_PATH + 1];
tagGLINKQUEUE *g_pstMainMSGLinkQueue = nullptr;

namespace {

// 1 between a complete start-up and the clean-up.
bool s_bStarted = false;

// Version texts copied into the network start block are cut to this many units.
constexpr int32_t kVersionTextUnits = 31;

int32_t pub_ReadIntParam(int32_t id)
{
    int32_t value = 0;
    if (VMBL_GetParam(id, &value) != 0) {
        return 0;
    }
    return value;
}

// Reads a 260-unit path parameter into field (260 units, terminated).
void pub_ReadPathParam(int32_t id, GCHAR *field)
{
    GCHAR buffer[GMAX_PATH + 1] = {};
    VMBL_GetParam(id, buffer);
    Gstrlcpy(field, buffer, GMAX_PATH);
}

// The user-POI account: login by user name, name and password from the
// settings. Without a user name, or with a name or password that does not fit
// its field, the service is handed no credentials and stays logged out: the
// password never goes out without an account.
void pub_LoadUgcAccount(tagVMNETUGCACCOUNT *account)
{
    std::memset(account, 0, sizeof(*account));
    account->lLoginKind = 1;
    if (VMNET_GetUgcAccount(account->szIdentity, static_cast<int32_t>(sizeof(account->szIdentity))) <= 0 ||
        VMNET_GetUgcPassword(account->szPassword, static_cast<int32_t>(sizeof(account->szPassword))) < 0) {
        OPENSSL_cleanse(account->szIdentity, sizeof(account->szIdentity));
        OPENSSL_cleanse(account->szPassword, sizeof(account->szPassword));
    }
}

void pub_GetVersionText(int32_t kind, const GCHAR *path, GCHAR *field)
{
    tagGVERSIONQUERY query = {};
    tagGVERSIONINFO info = {};
    query.eKind = kind;
    if (path) {
        Gstrlcpy(query.szPath, path, GMAX_PATH);
    }
    VMMID_GetVersion(&query, &info);
    info.szVersion[31] = 0;
    Gstrlcpy(field, info.szVersion, kVersionTextUnits + 1);
}

}  // namespace

int32_t GPUB_SetAppPath(const GCHAR *path, int32_t units)
{
    if (!path || units < 0) {
        return 1;
    }
    std::memset(g_szAppPath, 0, sizeof(g_szAppPath));
    std::memcpy(g_szAppPath, path, sizeof(GCHAR) * (size_t)std::min<int32_t>(units, GMAX_PATH));
    return 0;
}

GCHAR *GPUB_GetAppPath(GCHAR *buffer, int32_t units)
{
    if (!buffer || units <= 0) {
        return buffer;
    }
    GCHAR fallback[GMAX_PATH + 1] = {};
    const GCHAR *source = g_szAppPath;
    if (g_szAppPath[0] == 0) {
        source = GPI_GetAppPath(fallback, GMAX_PATH);
    }
    Gstrlcpy(buffer, source ? source : fallback, std::min<int32_t>(units, GMAX_PATH + 1));
    return buffer;
}

int32_t GPUB_Startup(int32_t window)
{
    if (s_bStarted) {
        return 0;
    }
    tagVMNET_InitParam netParam;
    tagVMNETUGCACCOUNT account;
    GCHAR appPath[GMAX_PATH + 1];
    GCHAR imFolder[GMAX_PATH + 1];
    std::memset(&netParam, 0, sizeof(netParam));
    std::memset(&account, 0, sizeof(account));
    std::memset(appPath, 0, sizeof(appPath));
    std::memset(imFolder, 0, sizeof(imFolder));

    GPI_SetWndHandle(window);

    pub_ReadPathParam(G_PATH_NET, netParam.szNetPath);
    pub_ReadPathParam(G_PATH_MAP, netParam.szMapPath);
    pub_GetVersionText(1, netParam.szMapPath, netParam.szDataVersion);
    pub_GetVersionText(0, nullptr, netParam.szEngineVersion);
    Gstrlcpy(netParam.szAppPath, g_szAppPath, GMAX_PATH);

    g_stVMBLLock[GLOCK_MAINMSG] = GPI_CreateLock();
    VMNET_Init(&netParam);

    if (g_szAppPath[0] != 0) {
        Gstrlcpy(appPath, g_szAppPath, GMAX_PATH + 1);
    } else {
        const GCHAR *hostPath = GPI_GetAppPath(appPath, GMAX_PATH);
        if (hostPath && hostPath != appPath) {
            Gstrlcpy(appPath, hostPath, GMAX_PATH + 1);
        }
    }

    const int32_t midResult = VMMID_Startup(appPath);
    if (midResult != 0) {
        // Nothing may stay half started: stop the network core and drop the
        // lock; then the configuration's paths go.
        VMNET_Uninit();
        GPI_DestroyLock(g_stVMBLLock[GLOCK_MAINMSG]);
        g_stVMBLLock[GLOCK_MAINMSG] = nullptr;
        VMMID_ReleaseConfigPaths();
        return midResult;
    }

    const GCHAR *resPath = nullptr;
    VMMID_GetResPath(&resPath);

    // Business modules; a module that fails to start leaves the engine running without it.
    GLINKQ_Startup();
    GMAP_Startup();
    GPOI_Startup();
    GDMO_Startup();
    GTTS_Startup();
    GDIG_Startup();
    GLOC_Startup();
    GROU_Startup();
    GGUD_Startup();
    GJNY_Startup();
    GMCC_Startup();
    GDET_Startup();
    GTRC_Startup();

    // Pinyin and handwriting input read their data from <resources>IM/.
    Gstrlcpy(imFolder, resPath, GMAX_PATH + 1);
    Gstrlcat(imFolder, GSTR(u"IM/"), GMAX_PATH + 1);
    GPI_PYInitizlize(imFolder);
    GPI_HWInitialize(imFolder);

    GUGC_Startup();
    if (g_pstBLUGC) {
        g_pstBLUGC->bLoggedIn = 0;
        g_pstBLUGC->bRequestPending = 0;
    }

    pub_LoadUgcAccount(&account);
    VMNET_UGC_Init(&account);
    OPENSSL_cleanse(&account, sizeof(account));
    VMNET_POI_Init();
    VMNET_BUS_Init();
    VMNET_NM_Init();

    VMNET_SetResultNotifyCallBack(GPUB_NetNotifyCB);

    const int32_t timer = GPI_CreateTimer(GPUB_MAINMSG_PERIOD_MS, GPUB_DisposeMainMSGTimerProc);
    g_stVMBLTimer[GTIMER_MAINMSG] = timer > 0 ? timer : -1;
    // Without the queue the engine runs on: queued results are dropped.
    g_pstMainMSGLinkQueue = GLINKQ_InitQueue();

    GTMC_Startup();
    if (VMMID_IsSupportBus() == 1) {
        GBUS_Startup();
    }
    if (pub_ReadIntParam(G_PCD_ON) == 1) {
        GPCD_Startup();
    }
    if (pub_ReadIntParam(G_TFB_ON) == 1) {
        GTFB_Startup();
    }
    GTIR_Startup();
    GWTH_Startup();

    s_bStarted = true;
    return 0;
}

int32_t GPUB_Cleanup(void)
{
    if (!s_bStarted) {
        return 0;
    }
    GTTS_UnInit();
    GMAP_Cleanup();
    GPOI_Cleanup();
    GROU_Cleanup();
    GLOC_Cleanup();
    GJNY_Cleanup();

    GPI_PYDeInitizlize();
    GPI_HWDeInitialize();

    GDET_Cleanup();
    GTRC_Cleanup();
    GDIG_Clearup();
    GMCC_Cleanup();

    const int32_t result = VMMID_Cleanup();

    GUGC_Cleanup();
    GTMC_Cleanup();
    GWTH_Cleanup();
    if (VMMID_IsSupportBus() == 1) {
        GBUS_Clearup();
    }
    if (pub_ReadIntParam(G_PCD_ON) == 1) {
        GPCD_Clearup();
    }
    GTFB_Cleanup();
    GTIR_Cleanup();

    GPI_DestroyTimer(g_stVMBLTimer[GTIMER_MAINMSG]);
    g_stVMBLTimer[GTIMER_MAINMSG] = -1;
    // The automatic day/night timer (started by the palette mode parameter)
    // must not outlive the modules it calls into.
    GPI_DestroyTimer(g_stVMBLTimer[GTIMER_DAYNIGHT]);
    g_stVMBLTimer[GTIMER_DAYNIGHT] = -1;

    // Detach the queue under its lock so that a late result is dropped, not
    // appended to a queue that is going away; then free what is still queued.
    GHANDLE mainLock = g_stVMBLLock[GLOCK_MAINMSG];
    GPI_Lock(mainLock);
    tagGLINKQUEUE *queue = g_pstMainMSGLinkQueue;
    g_pstMainMSGLinkQueue = nullptr;
    GPI_UnLock(mainLock);
    void *record = nullptr;
    while (GLINKQ_DeQueue(queue, &record, nullptr) == 1) {
        Gfree(record);
        record = nullptr;
    }
    GLINKQ_DestroyQueue(queue);
    g_stVMBLLock[GLOCK_MAINMSG] = nullptr;
    GPI_DestroyLock(mainLock);

    VMNET_UGC_Uninit();
    VMNET_POI_Uninit();
    VMNET_BUS_Uninit();
    VMNET_Uninit();

    GLINKQ_Cleanup();
    // Every clean-up that may read the configured paths has run.
    VMMID_ReleaseConfigPaths();
    s_bStarted = false;
    return result;
}

int32_t GPUB_CreateView(void)
{
    const int32_t result = VMMID_CreateView();
    if (result == 0 && g_pstBLLoc) {
        // The car-location timer may draw from now on.
        g_pstBLLoc->bRefresh = 1;
    }
    return result;
}

int32_t GPUB_DestroyView(void)
{
    return VMMID_DestroyView();
}
