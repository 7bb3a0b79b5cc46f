// Recording fakes of the engine frame's own modules that the business layer
// calls but that are built later: the kernel facade's option and map-object
// calls that the configuration tests watch by name, the network core and the
// middle layer's own bodies.
#include <cstring>
#include <map>
#include <utility>

#include "Engine/frame/config/cfg.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/frame/net/vmnet.h"
#include "tests/fakes/fake_modules.h"
#include "tests/fakes/fake_recorder.h"

using namespace navi::fake;

namespace {
VMNET_RESULTCB s_resultCallback = nullptr;
tagGADAREAINFOEX s_stAdarea;
tagGMAPVIEWINFO s_stViewInfo;
int32_t s_lViewInfoResult = 0;
const bool s_registered = onReset([] {
    s_resultCallback = nullptr;
    std::memset(&s_stAdarea, 0, sizeof(s_stAdarea));
    std::memset(&s_stViewInfo, 0, sizeof(s_stViewInfo));
    s_lViewInfoResult = 0;
});
}  // namespace

VMNET_RESULTCB navi::fake::resultCallback() { return s_resultCallback; }
void navi::fake::setAdareaInfo(const tagGADAREAINFOEX &info) { s_stAdarea = info; }
void navi::fake::setMapViewInfo(const tagGMAPVIEWINFO &info, int32_t result)
{
    s_stViewInfo = info;
    s_lViewInfoResult = result;
}



int32_t VMNET_Init(const tagVMNET_InitParam *param)
{
    if (!param) {
        return FAKE_CALL("null");
    }
    return FAKE_CALL(arg(param->szNetPath), arg(param->szMapPath), arg(param->szDataVersion),
                     arg(param->szEngineVersion), arg(param->szAppPath));
}
int32_t VMNET_Uninit(void) { return FAKE_CALL(); }
void VMNET_SetResultNotifyCallBack(VMNET_RESULTCB callback)
{
    s_resultCallback = callback;
    FAKE_CALL(argPtr(reinterpret_cast<const void *>(callback)));
}

int32_t VMMID_GetVersion(const tagGVERSIONQUERY *query, tagGVERSIONINFO *info)
{
    const int32_t kind = query ? query->eKind : -1;
    const int32_t result = FAKE_CALL(arg(kind), query ? arg(query->szPath) : "null");
    if (info) {
        const GCHAR *version = text(kind == 0 ? "engine-version" : "data-version");
        std::memset(info->szVersion, 0, sizeof(info->szVersion));
        for (int i = 0; i < 31 && version[i]; ++i) {
            info->szVersion[i] = version[i];
        }
    }
    return result;
}
int32_t VMMID_GetResPath(const GCHAR **path)
{
    // The middle layer hands out the configured resource path.
    if (path) {
        *path = CFG_GetResPath();
    }
    return FAKE_CALL();
}
int32_t VMMID_GetMapObjectInfo(void *view, tagGMAPVIEWINFO *info)
{
    FAKE_CALL(argPtr(view));
    if (info) {
        *info = s_stViewInfo;
    }
    return s_lViewInfoResult;
}
int32_t VMMID_CreateView(void) { return FAKE_CALL(); }
int32_t VMMID_DestroyView(void) { return FAKE_CALL(); }
int32_t VMMID_IsSupportBus(void)
{
    // The middle layer reads the configuration's bus flag.
    FAKE_CALL();
    return CFG_IsSupportBus();
}
int32_t VMMID_GetMapViewHandle(int32_t type, void **view)
{
    if (view) {
        *view = nullptr;
    }
    return FAKE_CALL(arg(type));
}
int32_t VMMID_BusImportData(void *data, uint32_t count) { return FAKE_CALL(argPtr(data), arg(count)); }
int32_t VMMID_GetNetPoiData(void *data, uint32_t count) { return FAKE_CALL(argPtr(data), arg(count)); }
int32_t VMMID_GetSuggestArea(void *data, uint32_t count) { return FAKE_CALL(argPtr(data), arg(count)); }
int32_t VMMID_GetAdareaInfoEx(const tagGADMINCODE *code, tagGADAREAINFOEX *info)
{
    if (info) {
        *info = s_stAdarea;
    }
    return FAKE_CALL(code ? arg(code->lCountryCode) : "null", code ? arg(code->lAdminCode) : "null");
}
int32_t VMMID_LoadDemoJourney(int32_t index) { return FAKE_CALL(arg(index)); }
int32_t VMMID_StopRouteDemo(void) { return FAKE_CALL(); }
int32_t VMMID_ClearJourneyPoint(void) { return FAKE_CALL(); }

