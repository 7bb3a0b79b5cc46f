// Recording fakes of the engine frame's own modules that the business layer
// calls but that are built later: configuration, kernel facade, network core,
// the middle layer's own bodies and the file wrappers.
#include <cstring>

#include "Engine/frame/base/gfile.h"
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
const bool s_registered = onReset([] {
    s_resultCallback = nullptr;
    std::memset(&s_stAdarea, 0, sizeof(s_stAdarea));
});
}  // namespace

VMNET_RESULTCB navi::fake::resultCallback() { return s_resultCallback; }
void navi::fake::setAdareaInfo(const tagGADAREAINFOEX &info) { s_stAdarea = info; }

int32_t CFG_Startup(const GCHAR *rootPath) { return FAKE_CALL(arg(rootPath)); }
int32_t CFG_Cleanup(void) { return FAKE_CALL(); }
int32_t CFG_UpdateParams(void) { return FAKE_CALL(); }
int32_t CFG_IsSupportBus(void) { return FAKE_CALL(); }
int32_t CFG_GetParam(int32_t id, void *value)
{
    FAKE_CALL(arg(id));
    return getParam(id, value);
}
const GCHAR *CFG_GetMapPath(void) { return text(__func__); }
const GCHAR *CFG_GetPoiPath(void) { return text(__func__); }
const GCHAR *CFG_GetFavPath(void) { return text(__func__); }
const GCHAR *CFG_GetResPath(void) { return text(__func__); }
const GCHAR *CFG_GetNetPath(void) { return text(__func__); }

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

int32_t VMMID_GetParam(int32_t id, void *value)
{
    FAKE_CALL(arg(id));
    return getParam(id, value);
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
    if (path) {
        *path = text("CFG_GetResPath");
    }
    return FAKE_CALL();
}
int32_t VMMID_CreateView(void) { return FAKE_CALL(); }
int32_t VMMID_DestroyView(void) { return FAKE_CALL(); }
int32_t VMMID_IsSupportBus(void) { return FAKE_CALL(); }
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

int32_t Gmkdir(const GCHAR *path) { FAKE_CALL(arg(path)); return 1; }
void file_GLeakCheck(int32_t x) { (void)x; }
