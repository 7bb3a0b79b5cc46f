// Spies on the loaders' Init and Uninit calls and on the layer's question for
// a point's admin codes (see loader_spy.h). The test program is linked with
// --wrap for each of these names
// (tests/data/CMakeLists.txt, NAVI_LOADER_SPY).
#include "tests/data/loader_spy.h"

#include <utility>

#include "Engine/data/dbl_loaders.h"
#include "Engine/data/dblpub.h"
#include "Engine/poi/poil.h"
#include "tests/fakes/fake_recorder.h"

namespace {

// A log that marks each entry made while the POI data library runs.
class LoaderLog {
public:
    // Takes the entry by value so the suffix can be appended to this copy, which is then moved
    // into the list.
    void push_back(std::string call)
    {
        // A language of 0 or more counts as started; -1 does not. An m2dl_Uninit made while the
        // library is up is therefore stored as "m2dl_Uninit +poi".
        if (navi::test::poiState().language >= 0) call += " +poi";
        calls_.push_back(std::move(call));
    }
    void clear() { calls_.clear(); }
    const std::vector<std::string> &calls() const { return calls_; }

private:
    std::vector<std::string> calls_;
};

// One log serves all the wrappers below, so entries of different loaders keep their relative
// order.
LoaderLog s_log;
navi::test::PoiState s_atPointCodes;
// Tests the pointer before reading szPath, so an Init with a null record is logged as "(null)"
// instead of crashing the spy.
std::string loadPath(const tagDBLOADINFO *load) { return load ? navi::fake::arg(load->szPath) : std::string("null"); }

}  // namespace

// This is a reference to the live list, not a snapshot: later loader calls extend it and
// clearLoaderLog() empties it. Copy it to compare before and after.
const std::vector<std::string> &navi::test::loaderLog() { return s_log.calls(); }
void navi::test::clearLoaderLog()
{
    s_log.clear();
    // The empty braces bring back the member defaults {-1, 0}, not zeros; a language of 0 would
    // read as a started library.
    s_atPointCodes = {};
}

navi::test::PoiState navi::test::poiState()
{
    // The getter needs somewhere to put the list, but only the count it returns is kept.
    tagPOILCATEGORYOUT *categories = nullptr;
    return {poil_GetLanguage(), poil_GetCategoryList(&categories)};
}
// Holds the latest query only, since each one overwrites the state before it.
navi::test::PoiState navi::test::poiStateAtPointCodes() { return s_atPointCodes; }

extern "C" {
// With --wrap=name the linker sends undefined references to name to __wrap_name, and __real_name
// to the original. C linkage keeps these names unmangled so that they match.
int32_t __real_dblpub_GetAdmincodes(void *handle, const tagGPOINT *point, void *request);
int32_t __wrap_dblpub_GetAdmincodes(void *handle, const tagGPOINT *point, void *request)
{
    // The state is taken before forwarding, so it shows what the layer had started when it asked.
    // Nothing is added to the log.
    s_atPointCodes = navi::test::poiState();
    return __real_dblpub_GetAdmincodes(handle, point, request);
}
int32_t __real_m2dl_Init(const tagDBLOADINFO *load);
int32_t __wrap_m2dl_Init(const tagDBLOADINFO *load)
{
    // Logged before the loader runs, so an Init that fails still leaves its entry, and " +poi"
    // describes the moment of the call. The loader's result goes back unchanged.
    s_log.push_back("m2dl_Init(" + loadPath(load) + ")");
    return __real_m2dl_Init(load);
}
int32_t __real_m2dl_Uninit(void);
int32_t __wrap_m2dl_Uninit(void)
{
    s_log.push_back("m2dl_Uninit");
    return __real_m2dl_Uninit();
}
int32_t __real_imgl_Init(const tagDBLOADINFO *load);
int32_t __wrap_imgl_Init(const tagDBLOADINFO *load)
{
    s_log.push_back("imgl_Init(" + loadPath(load) + ")");
    return __real_imgl_Init(load);
}
int32_t __real_imgl_Uninit(void);
int32_t __wrap_imgl_Uninit(void)
{
    s_log.push_back("imgl_Uninit");
    return __real_imgl_Uninit();
}
int32_t __real_gdl_Init(const tagDBLOADINFO *load);
int32_t __wrap_gdl_Init(const tagDBLOADINFO *load)
{
    s_log.push_back("gdl_Init(" + loadPath(load) + ")");
    return __real_gdl_Init(load);
}
int32_t __real_gdl_Uninit(void);
int32_t __wrap_gdl_Uninit(void)
{
    s_log.push_back("gdl_Uninit");
    return __real_gdl_Uninit();
}
int32_t __real_diffpoil_Init(const tagDBLOADINFO *load);
int32_t __wrap_diffpoil_Init(const tagDBLOADINFO *load)
{
    s_log.push_back("diffpoil_Init(" + loadPath(load) + ")");
    return __real_diffpoil_Init(load);
}
int32_t __real_diffpoil_Uninit(void);
int32_t __wrap_diffpoil_Uninit(void)
{
    s_log.push_back("diffpoil_Uninit");
    return __real_diffpoil_Uninit();
}
int32_t __real_m3dl_Init(const tagDBLOADINFO *load);
int32_t __wrap_m3dl_Init(const tagDBLOADINFO *load)
{
    s_log.push_back("m3dl_Init(" + loadPath(load) + ")");
    return __real_m3dl_Init(load);
}
int32_t __real_m3dl_UnInit(void);
int32_t __wrap_m3dl_UnInit(void)
{
    s_log.push_back("m3dl_UnInit");
    return __real_m3dl_UnInit();
}
int32_t __real_safel_Init(const tagDBLOADINFO *load);
int32_t __wrap_safel_Init(const tagDBLOADINFO *load)
{
    s_log.push_back("safel_Init(" + loadPath(load) + ")");
    return __real_safel_Init(load);
}
int32_t __real_safel_Uninit(void);
int32_t __wrap_safel_Uninit(void)
{
    s_log.push_back("safel_Uninit");
    return __real_safel_Uninit();
}
int32_t __real_tourl_Init(const tagDBLOADINFO *load);
int32_t __wrap_tourl_Init(const tagDBLOADINFO *load)
{
    s_log.push_back("tourl_Init(" + loadPath(load) + ")");
    return __real_tourl_Init(load);
}
int32_t __real_tourl_Uninit(void);
int32_t __wrap_tourl_Uninit(void)
{
    s_log.push_back("tourl_Uninit");
    return __real_tourl_Uninit();
}
int32_t __real_trafl_Init(const tagDBLOADINFO *load);
int32_t __wrap_trafl_Init(const tagDBLOADINFO *load)
{
    s_log.push_back("trafl_Init(" + loadPath(load) + ")");
    return __real_trafl_Init(load);
}
int32_t __real_trafl_UnInit(void);
int32_t __wrap_trafl_UnInit(void)
{
    s_log.push_back("trafl_UnInit");
    return __real_trafl_UnInit();
}
int32_t __real_mccl_Init(const tagDBLOADINFO *load);
int32_t __wrap_mccl_Init(const tagDBLOADINFO *load)
{
    s_log.push_back("mccl_Init(" + loadPath(load) + ")");
    return __real_mccl_Init(load);
}
int32_t __real_mccl_Uninit(void);
int32_t __wrap_mccl_Uninit(void)
{
    s_log.push_back("mccl_Uninit");
    return __real_mccl_Uninit();
}
int32_t __real_roul_Init(void);
int32_t __wrap_roul_Init(void)
{
    // This Init takes no load record, so its entry has empty parentheses, unlike the "(null)" of a
    // missing record.
    s_log.push_back("roul_Init()");
    return __real_roul_Init();
}
int32_t __real_roul_UnInit(void);
int32_t __wrap_roul_UnInit(void)
{
    s_log.push_back("roul_UnInit");
    return __real_roul_UnInit();
}
int32_t __real_net_m2dl_Init(const tagDBLOADINFO *load);
int32_t __wrap_net_m2dl_Init(const tagDBLOADINFO *load)
{
    // The record is tested again because alParam is read here too; a null one gives
    // "net_m2dl_Init(null, null)". The parentheses around the choice are needed because + binds
    // tighter than ?:.
    s_log.push_back("net_m2dl_Init(" + loadPath(load) + ", " + (load ? navi::fake::arg(load->alParam[3]) : std::string("null")) + ")");
    return __real_net_m2dl_Init(load);
}
int32_t __real_net_m2dl_Uninit(void);
int32_t __wrap_net_m2dl_Uninit(void)
{
    // This text contains "m2dl_Uninit", so compare whole entries rather than search for a part.
    s_log.push_back("net_m2dl_Uninit");
    return __real_net_m2dl_Uninit();
}
}  // extern "C"
