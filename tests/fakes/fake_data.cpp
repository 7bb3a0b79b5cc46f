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
// Keyed by kind. The pair holds the result first and the size second, the reverse of the parameter
// order of setImagePix.
std::map<int32_t, std::pair<int32_t, uint32_t>> s_imagePix;
// The flag exists so that its initialiser runs the registration at program start. On a fake reset
// the table is emptied, so sizes scripted for one test do not reach the next.
const bool s_registered = onReset([] { s_imagePix.clear(); });
}  // namespace

// A second call for the same kind replaces the first. For example, setImagePix(2, 64, 0) stores
// {0, 64}; a later query for kind 2 then writes 64 through size and returns 0.
void navi::fake::setImagePix(int32_t kind, uint32_t size, int32_t result) { s_imagePix[kind] = {result, size}; }

namespace {
// Shared by both image size queries, so they always answer alike for a kind. It logs nothing
// itself; each caller records the call under its own name first.
int32_t imagePix(int32_t kind, uint32_t *size)
{
    auto it = s_imagePix.find(kind);
    if (it == s_imagePix.end()) {
        // A kind that was never scripted fails, and *size keeps whatever the caller had in it.
        return GD_ERR_FAILED;
    }
    // The size is written even when the scripted result is an error code; a null size just skips
    // the write.
    if (size) {
        *size = it->second.second;
    }
    return it->second.first;
}
}  // namespace

int32_t dbl_imgl_GetCurrentImagePix(int32_t kind, uint32_t *size)
{
    // The value of the recording is dropped here, because the result comes from the table. Only
    // kind is logged, not the size pointer.
    FAKE_CALL(arg(kind));
    return imagePix(kind, size);
}

void Mesh_DataRecvCallbackFunc(const char *data, int32_t length, int32_t status, uint32_t task)
{
    // The cast makes the buffer an untyped pointer, so it is not handled as a C string; a received
    // block need not end in a zero byte.
    FAKE_CALL(argValue(static_cast<const void *>(data)), arg(length), arg(status), arg(task));
}

// ---- Loaders that the data-base layer starts by bit (Engine/data/dbl_loaders.h)
// Each logs its call with the load record's path; the results are scripted.
// The route data library (roul_*) and the POI data library (poil_*) are real
// and come with the data layer.
#include "Engine/data/dbl_loaders.h"

namespace {
// Lets the loader fakes accept a null record, which is logged as "null" instead of being read. The
// explicit std::string gives both branches the same type.
std::string loadArg(const tagDBLOADINFO *load) { return load ? arg(load->szPath) : std::string("null"); }
}  // namespace

int32_t m2dl_Init(const tagDBLOADINFO *load) { return FAKE_CALL(loadArg(load)); }
int32_t m2dl_Uninit(void) { return FAKE_CALL(); }
int32_t imgl_Init(const tagDBLOADINFO *load) { return FAKE_CALL(loadArg(load)); }
int32_t imgl_Uninit(void) { return FAKE_CALL(); }
int32_t gdl_Init(const tagDBLOADINFO *load) { return FAKE_CALL(loadArg(load)); }
int32_t gdl_Uninit(void) { return FAKE_CALL(); }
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
    // Logs one word of the record besides the path. A null record therefore shows as two "null"
    // arguments, keeping the argument count the same.
    return FAKE_CALL(loadArg(load), load ? arg(load->alParam[3]) : std::string("null"));
}
int32_t net_m2dl_Uninit(void) { return FAKE_CALL(); }
void *m2dl_CreateAssociationID(void)
{
    // Only the address matters: it is a non-null handle that stays valid for the whole run. Each
    // call returns the same one, so two associations cannot be told apart by handle, and nobody
    // may free it.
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
    // Only the two pointers are logged; nothing is written to worldKey, whatever result is
    // returned.
    return FAKE_CALL(argPtr(areaKey), argPtr(worldKey));
}
