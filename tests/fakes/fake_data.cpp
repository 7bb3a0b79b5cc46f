// Recording fakes of map data access that hand out data (the rest of its
// functions are generated fakes).
#include <map>
#include <string>
#include <utility>

#include "Engine/data/dbl_services.h"
#include "tests/fakes/fake_modules.h"
#include "tests/fakes/fake_recorder.h"

using namespace navi::fake;

namespace {
std::map<int32_t, std::pair<int32_t, uint32_t>> s_imagePix;
const bool s_registered = onReset([] { s_imagePix.clear(); });
}  // namespace

void navi::fake::setImagePix(int32_t kind, uint32_t size, int32_t result) { s_imagePix[kind] = {result, size}; }

namespace {
int32_t imagePix(int32_t kind, uint32_t *size)
{
    auto it = s_imagePix.find(kind);
    if (it == s_imagePix.end()) {
        return GD_ERR_FAILED;
    }
    if (size) {
        *size = it->second.second;
    }
    return it->second.first;
}
}  // namespace

int32_t dbl_imgl_GetCurrentImagePix(int32_t kind, uint32_t *size)
{
    FAKE_CALL(arg(kind));
    return imagePix(kind, size);
}

void Mesh_DataRecvCallbackFunc(const char *data, int32_t length, int32_t status, uint32_t task)
{
    FAKE_CALL(argValue(static_cast<const void *>(data)), arg(length), arg(status), arg(task));
}

// ---- Loaders that the data-base layer starts by bit (Engine/data/dbl_loaders.h)
// Each logs its call with the load record's path; the results are scripted.
// The route data library (roul_*) is real and comes with the data layer.
#include "Engine/data/dbl_loaders.h"

namespace {
std::string loadArg(const tagDBLOADINFO *load) { return load ? arg(load->szPath) : std::string("null"); }
// The POI data library's start block: its root and its language (the rest
// is not read).
std::string poiArg(const tagPOILINITPARAM *param)
{
    return param ? arg(param->szRootPath) + "," + arg(param->lLanguage) : std::string("null");
}
}  // namespace

int32_t m2dl_Init(const tagDBLOADINFO *load) { return FAKE_CALL(loadArg(load)); }
int32_t m2dl_Uninit(void) { return FAKE_CALL(); }
int32_t imgl_Init(const tagDBLOADINFO *load) { return FAKE_CALL(loadArg(load)); }
int32_t imgl_Uninit(void) { return FAKE_CALL(); }
int32_t gdl_Init(const tagDBLOADINFO *load) { return FAKE_CALL(loadArg(load)); }
int32_t gdl_Uninit(void) { return FAKE_CALL(); }
int32_t poil_Init(const tagPOILINITPARAM *param) { return FAKE_CALL(poiArg(param)); }
int32_t poil_Uninit(void) { return FAKE_CALL(); }
int32_t diffpoil_Init(const tagDBLOADINFO *load) { return FAKE_CALL(loadArg(load)); }
int32_t diffpoil_Uninit(void) { return FAKE_CALL(); }
int32_t m3dl_Init(const tagDBLOADINFO *load) { return FAKE_CALL(loadArg(load)); }
int32_t m3dl_UnInit(void) { return FAKE_CALL(); }
int32_t safel_Init(const tagDBLOADINFO *load) { return FAKE_CALL(loadArg(load)); }
int32_t safel_Uninit(void) { return FAKE_CALL(); }
int32_t tourl_Init(const tagDBLOADINFO *load) { return FAKE_CALL(loadArg(load)); }
int32_t tourl_Uninit(void) { return FAKE_CALL(); }
int32_t trafl_Init(const tagDBLOADINFO *load) { return FAKE_CALL(loadArg(load)); }
int32_t trafl_UnInit(void) { return FAKE_CALL(); }
int32_t mccl_Init(const tagDBLOADINFO *load) { return FAKE_CALL(loadArg(load)); }
int32_t mccl_Uninit(void) { return FAKE_CALL(); }
int32_t net_m2dl_Init(const tagDBLOADINFO *load)
{
    return FAKE_CALL(loadArg(load), load ? arg(load->alParam[3]) : std::string("null"));
}
int32_t net_m2dl_Uninit(void) { return FAKE_CALL(); }
int32_t poil_InitBase(const tagPOILINITPARAM *param) { return FAKE_CALL(poiArg(param)); }
int32_t poil_UinitBase(void) { return FAKE_CALL(); }

// The POI base's level rule on six-digit codes: level 4 keeps the
// code, level 3 its city (a municipality's or special region's province code
// becomes its city-level code), level 2 and below its province.
int32_t poil_GetSpecLevelAdCode(int32_t country, int32_t code, int32_t level, int32_t *out)
{
    (void)country;
    int32_t result = 0;
    if (code > 0 && level >= 4) {
        result = code;
    } else if (code > 0 && level == 3) {
        result = code / 100 * 100;
        switch (result) {
        case 110000: case 120000: case 310000: case 500000: case 710000: case 810000: case 820000:
            result += 100;
            break;
        default:
            break;
        }
    } else if (code > 0) {
        result = code / 10000 * 10000;
    }
    if (out) {
        *out = result;
    }
    return result > 0 ? 0 : GD_ERR_FAILED;
}

int32_t poil_GetDataVersionByAdCode(int32_t code, GCHAR *text)
{
    const int32_t r = FAKE_CALL(arg(code));
    const GCHAR *scripted = navi::fake::text("poil_GetDataVersionByAdCode");
    if (text && scripted) {
        int32_t n = 0;
        for (; scripted[n] && n < 31; ++n) {
            text[n] = scripted[n];
        }
        text[n] = 0;
        return n;
    }
    return r;
}

void *m2dl_CreateAssociationID(void)
{
    static int s_handle;
    FAKE_CALL();
    return &s_handle;
}
int32_t m2dl_ReleaseAssociationID(void *handle) { return FAKE_CALL(argPtr(handle)); }
int32_t m2dl_IsCloseFile(void *handle, const tagGADMINCODE *adcode)
{
    return FAKE_CALL(argPtr(handle), adcode ? arg(adcode->lAdminCode) : std::string("null"));
}
int32_t imgl_GetCurrentImagePix(int32_t kind, uint32_t *size)
{
    FAKE_CALL(arg(kind));
    return imagePix(kind, size);
}
int32_t m2dl_GetWorldMeshIDByAreaMeshID(const void *areaKey, void *worldKey)
{
    return FAKE_CALL(argPtr(areaKey), argPtr(worldKey));
}
