// Recording fakes of the engine frame's own modules that the business layer
// calls but that are built later: the kernel facade, the network core and the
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
void *s_pGuideRoute = nullptr;
std::map<int32_t, std::pair<int32_t, uint32_t>> s_imagePix;
const bool s_registered = onReset([] {
    s_resultCallback = nullptr;
    std::memset(&s_stAdarea, 0, sizeof(s_stAdarea));
    std::memset(&s_stViewInfo, 0, sizeof(s_stViewInfo));
    s_lViewInfoResult = 0;
    s_pGuideRoute = nullptr;
    s_imagePix.clear();
});
}  // namespace

VMNET_RESULTCB navi::fake::resultCallback() { return s_resultCallback; }
void navi::fake::setAdareaInfo(const tagGADAREAINFOEX &info) { s_stAdarea = info; }
void navi::fake::setMapViewInfo(const tagGMAPVIEWINFO &info, int32_t result)
{
    s_stViewInfo = info;
    s_lViewInfoResult = result;
}
void navi::fake::setGuideRoute(void *route) { s_pGuideRoute = route; }
void navi::fake::setImagePix(int32_t kind, uint32_t size, int32_t result) { s_imagePix[kind] = {result, size}; }

// ---- Kernel facade ----------------------------------------------------------

int32_t MEK_MAP_SetParam(int32_t option, int32_t value) { return FAKE_CALL(arg(option), arg(value)); }
int32_t MEK_MAP_GetParam(int32_t option) { return FAKE_CALL(arg(option)); }
int32_t MEK_GUIDE_SetParam(int32_t option, int32_t value) { return FAKE_CALL(arg(option), arg(value)); }
int32_t MEK_GUIDE_GetParam(int32_t option) { return FAKE_CALL(arg(option)); }
int32_t MEK_POI_SetParam(int32_t option, int32_t value) { return FAKE_CALL(arg(option), arg(value)); }
int32_t MEK_POI_GetParam(int32_t option) { return FAKE_CALL(arg(option)); }
int32_t MEK_MCC_SetParam(int32_t option, int32_t *value)
{
    return FAKE_CALL(arg(option), value ? arg(*value) : "null");
}
int32_t MEK_MCC_GetParam(int32_t option) { return FAKE_CALL(arg(option)); }
int32_t MEK_SAFE_SetParam(int32_t option, int32_t value) { return FAKE_CALL(arg(option), arg(value)); }
int32_t MEK_SAFE_GetParam(int32_t option) { return FAKE_CALL(arg(option)); }
int32_t MEK_TRAF_SetParam(int32_t option, int32_t value) { return FAKE_CALL(arg(option), arg(value)); }
int32_t MEK_TRAF_GetParam(int32_t option) { return FAKE_CALL(arg(option)); }
int32_t MEK_DEMO_IsSimulating(void) { return FAKE_CALL(); }
int32_t MEK_DEMO_SetSpeed(int32_t speed) { return FAKE_CALL(arg(speed)); }
int32_t MEK_DEMO_GetSpeed(void) { return FAKE_CALL(); }
int32_t MEK_LOC_SetMode(int32_t mode) { return FAKE_CALL(arg(mode)); }
void *MEK_GUIDE_GetCurrentGuideRoute(void)
{
    FAKE_CALL();
    return s_pGuideRoute;
}
int32_t MEK_GRA_ResizeView(void *mapObj, int32_t width, int32_t height)
{
    return FAKE_CALL(argPtr(mapObj), arg(width), arg(height));
}
int32_t MEK_GRA_ScaleMap(void *mapObj, float scale) { return FAKE_CALL(argPtr(mapObj), argFloat(scale)); }
int32_t MEK_GRA_RotateMap(void *mapObj, float degrees) { return FAKE_CALL(argPtr(mapObj), argFloat(degrees)); }
int32_t MEK_GRA_PitchMap(void *mapObj, float degrees) { return FAKE_CALL(argPtr(mapObj), argFloat(degrees)); }
int32_t MEK_DAT_GetCurrentImagePix(int32_t kind, uint32_t *size)
{
    FAKE_CALL(arg(kind));
    auto it = s_imagePix.find(kind);
    if (it == s_imagePix.end()) {
        return GD_ERR_FAILED;
    }
    if (size) {
        *size = it->second.second;
    }
    return it->second.first;
}

int32_t MEK_Init(uint32_t flags, const tagGINITPATHS *paths)
{
    std::vector<std::string> args{arg(static_cast<int64_t>(flags))};
    if (paths) {
        for (const auto &path : paths->szPath) {
            args.push_back(arg(path));
        }
        for (int32_t word : paths->alLoaderParam) {
            args.push_back(arg(word));
        }
    }
    return record(__func__, std::move(args));
}
int32_t MEK_Uninit(void) { return FAKE_CALL(); }
void MEK_LOG_SetPath(const GCHAR *path) { FAKE_CALL(arg(path)); }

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

