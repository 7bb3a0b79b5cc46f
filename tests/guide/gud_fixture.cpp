// Shared helpers of the middle-layer guidance suites (gud_fixture.h).
#include "tests/guide/gud_fixture.h"

#include <cstring>

#include "Engine/data/dbl_services.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/guide/jny.h"
#include "Engine/guide/middle/gud.h"
#include "Engine/guide/middle/gud_state.h"
#include "Engine/location/loc_services.h"
#include "Engine/map/map_services.h"
#include "tests/fakes/fake_recorder.h"

namespace navi::gudtest {

namespace {
constexpr int32_t kKernelFail = 0x0FFFFFFF;
// The wrappers at global scope reach this object through the using declarations below, so what a
// test sets through kernel() is what the next wrapped call answers.
KernelScript s_kernel;
std::vector<Spoken> s_spoken;
uint8_t s_routes[16];
// The area-code double hands out a pointer to this record, so it must outlive the call; each
// successful request overwrites it.
tagGADMINCODE s_admin;
}  // namespace

KernelScript &kernel() { return s_kernel; }
std::vector<Spoken> &spoken() { return s_spoken; }

std::u16string textOf(const GCHAR *text)
{
    std::u16string out;
    if (text == nullptr) return out;
    for (const GCHAR *p = text; *p != 0; ++p) out.push_back(static_cast<char16_t>(*p));
    return out;
}

int32_t recordSound(const GCHAR *text, int32_t kind)
{
    // The text is copied at once, so the log stays right if the caller reuses its buffer for the
    // next prompt.
    s_spoken.push_back({textOf(text), kind});
    return 0;
}

// Each byte becomes one UTF-16 unit, which is correct for ASCII only; a multi-byte character would
// be split.
std::u16string u16(const std::string &ascii) { return std::u16string(ascii.begin(), ascii.end()); }

tagVMBINDROADINFO boundRoad(uint32_t object, const std::string &name, int32_t x, int32_t y)
{
    tagVMBINDROADINFO r;
    // Zeroing first leaves fields not set below at 0 and also supplies the terminator of the name
    // copied at the end.
    std::memset(&r, 0, sizeof(r));
    r.lKind = 1;
    r.alValue[0] = 35;  // metres from the road's start
    r.alValue[1] = 1;   // driven against its points
    r.stLinkID.u8LayerID = 0;
    r.stLinkID.u16AdareaID = 1;
    r.stLinkID.unMeshID = 7;
    r.stLinkID.unObjectID = object;
    r.stPoint1 = {x, y};
    // The second point lies 3 and 4 units away from the first, which matches the distance of 5 set
    // next: 9 + 16 = 25, whose root is 5.
    r.stPoint2 = {x + 3, y + 4};
    r.lDistance = 5;
    // The bound keeps the last unit of szName at zero, so a longer name is cut to GMAX_NAME - 1
    // units.
    for (size_t i = 0; i < name.size() && i + 1 < GMAX_NAME; ++i) r.szName[i] = static_cast<GCHAR>(name[i]);
    return r;
}

// Valid numbers are 0 to 15, the size of the array behind them. Equal numbers give the same
// handle, which lets a test compare routes by address.
void *routeHandle(int32_t n) { return &s_routes[n]; }

void GudTest::SetUp()
{
    fake::reset();
    // The map's per-view data the stop and the change mark.
    static tagGMAPVIEWDATA s_viewData;
    // The view data is static because the global pointer keeps pointing at it after the test;
    // clearing it here stops marks from leaking into the next one.
    std::memset(&s_viewData, 0, sizeof(s_viewData));
    g_pstViewData = &s_viewData;
    // The script and sound log are cleared before the startups, so wrapped calls made while
    // starting already meet default answers. Tests fill the script after SetUp.
    s_kernel = KernelScript{};
    s_spoken.clear();
    ASSERT_EQ(JNY_Startup(), 0);
    ASSERT_EQ(GUD_Startup(), 0);
    ASSERT_EQ(GUD_SetSoundCallback(recordSound), 0);
    setParam(G_GUIDE_VOICE_ON, 1);
}

void GudTest::TearDown()
{
    // The layers are taken down in the reverse of their startup order, guidance before the
    // journey.
    GUD_Cleanup();
    JNY_Cleanup();
}

// The assertion returns from this helper only, so a failed write marks the test as failed but the
// caller carries on.
void GudTest::setParam(int32_t id, int32_t value) { ASSERT_EQ(CFG_SetParam(id, &value), 0) << id; }

}  // namespace navi::gudtest

using navi::gudtest::s_kernel;
using navi::gudtest::kKernelFail;

// ---- The scripted kernel (linker wraps) ------------------------------------------------------

extern "C" {

void *__wrap_MEK_GUIDE_GetCurrentGuideRoute(void) { return s_kernel.guided; }

int32_t __wrap_MEK_DEMO_IsSimulating(void) { return s_kernel.simulating; }

int32_t __wrap_MEK_GUIDE_Start(void *route)
{
    navi::fake::record("MEK_GUIDE_Start", {navi::fake::argValue(route)});
    // A scripted start failure leaves the previously guided route in place, and the call is logged
    // either way.
    if (s_kernel.startResult == 0) s_kernel.guided = route;
    return s_kernel.startResult;
}

void *__wrap_MEK_GUIDE_Stop(void)
{
    navi::fake::record("MEK_GUIDE_Stop");
    s_kernel.guided = nullptr;
    return nullptr;
}

int32_t __wrap_MEK_GUIDE_GetNaviSound(int32_t bytes, int32_t pending, void *text, void *record)
{
    navi::fake::record("MEK_GUIDE_GetNaviSound", {navi::fake::arg(bytes), navi::fake::arg(pending)});
    // The size is noted before any outcome is decided, so refused and empty requests count too.
    s_kernel.soundBytes.push_back(bytes);
    auto *out = static_cast<GCHAR *>(text);
    auto *rec = static_cast<tagVMPROMPTREC *>(record);
    if (rec != nullptr) std::memset(rec, 0, sizeof(*rec));
    const std::u16string &source = pending != 0 ? s_kernel.pending : s_kernel.composed;
    if (pending == 0 && s_kernel.composeFails != 0) return kKernelFail;
    // With nothing to say the call succeeds without touching the text buffer; a caller must clear
    // it beforehand to recognise silence.
    if (source.empty()) return 0;
    // A text that does not fit is refused, as the kernel does.
    if (static_cast<int64_t>(source.size() + 1) * 2 > bytes) return kKernelFail;
    for (size_t i = 0; i < source.size(); ++i) out[i] = static_cast<GCHAR>(source[i]);
    out[source.size()] = 0;
    if (rec != nullptr && pending != 0) rec->nCode = s_kernel.pendingCode;
    if (pending != 0) s_kernel.pending.clear();
    return 0;
}

int32_t __wrap_MEK_GUIDE_SetLocInfo(uint32_t time, void *loc, void *loc3d, int32_t intermediate)
{
    (void)loc3d;
    navi::fake::record("MEK_GUIDE_SetLocInfo", {navi::fake::arg(static_cast<int64_t>(time)),
                                                navi::fake::arg(intermediate)});
    // A null location is skipped here while its flag is still stored, so the two lists match index
    // by index only if every call brought a location.
    if (loc != nullptr) s_kernel.locations.push_back(*static_cast<const tagVMCARLOC *>(loc));
    s_kernel.intermediate.push_back(intermediate);
    return 0;
}

int32_t __wrap_MEK_GUIDE_IsNeedToCheckDeviate(void) { return s_kernel.needCheck; }

int32_t __wrap_MEK_GUIDE_CheckDeviate(void *bound)
{
    navi::fake::record("MEK_GUIDE_CheckDeviate", {navi::fake::argPtr(bound)});
    // The sense is inverted: 0 reports a deviation, and any script value other than 1 gives the
    // failure code.
    return s_kernel.deviated == 1 ? 0 : 0x0FFFFFFF;
}

int32_t __wrap_MEK_GUIDE_PrepareRecalculate(void)
{
    navi::fake::record("MEK_GUIDE_PrepareRecalculate");
    return s_kernel.prepareResult;
}

int32_t __wrap_MEK_GUIDE_GetLastPassedWaypoint(void) { return s_kernel.lastPassed; }

int32_t __wrap_MEK_GUIDE_GetGuideRouteInfo(void *route, void *info)
{
    navi::fake::record("MEK_GUIDE_GetGuideRouteInfo", {navi::fake::argPtr(route)});
    // On a scripted error or a null output nothing is written. Otherwise the whole summary is
    // zeroed and only the destination row's rule is filled.
    if (s_kernel.routeInfoResult != 0 || info == nullptr) return s_kernel.routeInfoResult;
    auto *out = static_cast<tagVMGUIDEROUTEINFO *>(info);
    std::memset(out, 0, sizeof(*out));
    out->astPoint[JNY_ROW_DEST].nRule = s_kernel.destinationRule;
    return 0;
}

void __wrap_MEK_ROU_ReleaseGuideRoute(void *handle, void *route)
{
    (void)handle;
    navi::fake::record("MEK_ROU_ReleaseGuideRoute", {navi::fake::argValue(route)});
}

int32_t __wrap_MEK_MAP_GetBindRoad(int32_t mode, int32_t heading, int32_t roadA, int32_t roadB, int32_t roadC,
                                   int32_t radius, int32_t x, int32_t y, int32_t most, int32_t reserved, void **roads)
{
    (void)reserved;
    navi::fake::record("MEK_MAP_GetBindRoad",
                       {navi::fake::arg(mode), navi::fake::arg(heading), navi::fake::arg(roadA), navi::fake::arg(roadB),
                        navi::fake::arg(roadC), navi::fake::arg(radius), navi::fake::arg(x), navi::fake::arg(y),
                        navi::fake::arg(most)});
    if (roads != nullptr) *roads = nullptr;
    if (mode < 0 || mode > 2 || s_kernel.bindMode[mode].empty() || roads == nullptr) return 0;
    *roads = s_kernel.bindMode[mode].data();
    return static_cast<int32_t>(s_kernel.bindMode[mode].size());
}

int32_t __wrap_MEK_DAT_GetAdmincode(const GCHAR *path, const tagGCOORD *point, void *request)
{
    (void)path;
    (void)point;
    auto *r = static_cast<tagDBADCODEREQUEST *>(request);
    // On a miss the request is left as it came in, its count included, so only the return value
    // tells that no code was found.
    if (s_kernel.adminCode == 0 || r == nullptr) return 0;
    std::memset(&navi::gudtest::s_admin, 0, sizeof(navi::gudtest::s_admin));
    navi::gudtest::s_admin.lAdminCode = s_kernel.adminCode;
    r->nCount = 1;
    r->pstCodes = &navi::gudtest::s_admin;
    return 1;
}

int32_t __wrap_MAPPUB_ReviseMapObj(int32_t viewType, int32_t created)
{
    navi::fake::record("MAPPUB_ReviseMapObj", {navi::fake::arg(viewType), navi::fake::arg(created)});
    return 0;
}

int32_t __wrap_MAPPARAM_GetMapViewMoveStatus(void *view)
{
    (void)view;
    return s_kernel.mapMoved;
}

int32_t __wrap_MEK_GUIDE_GetParam(int32_t option)
{
    return option >= 0 && option < 4 ? s_kernel.params[option] : 0x0FFFFFFF;
}

int32_t __wrap_MEK_GUIDE_SetParam(int32_t option, int32_t value)
{
    navi::fake::record("MEK_GUIDE_SetParam", {navi::fake::arg(option), navi::fake::arg(value)});
    // The attempt is logged before the range check, so a rejected option still shows in the
    // recorder while the parameters stay unchanged.
    if (option < 0 || option >= 4) return 0x0FFFFFFF;
    s_kernel.params[option] = value;
    return 0;
}

int32_t __wrap_MEK_GUIDE_GetGuidePost(int32_t most, int32_t unused, void *posts)
{
    navi::fake::record("MEK_GUIDE_GetGuidePost", {navi::fake::arg(most), navi::fake::arg(unused)});
    (void)posts;
    // Only the count is scripted; the posts buffer is never filled, so its contents mean nothing
    // to a test.
    return s_kernel.guidePosts;
}

int32_t __wrap_MEK_GUIDE_GetSignPost(int32_t most, int32_t mode, void *boards)
{
    navi::fake::record("MEK_GUIDE_GetSignPost", {navi::fake::arg(most), navi::fake::arg(mode)});
    // A distance of 0 still counts as a board; only negative values mean none. One board is
    // written at most, regardless of the limit passed in.
    if (s_kernel.signPostMetres < 0 || boards == nullptr) return 0;
    auto *board = static_cast<tagVMSIGNBOARD *>(boards);
    std::memset(board, 0, sizeof(*board));
    board->nDistance = s_kernel.signPostMetres;
    return 1;
}

int32_t __wrap_MEK_GUIDE_GetLastMissedWaypoint(void) { return s_kernel.missed; }

int32_t __wrap_MEK_GUIDE_UpdateTrafficInfo(void *route)
{
    navi::fake::record("MEK_GUIDE_UpdateTrafficInfo", {navi::fake::argValue(route)});
    return s_kernel.trafficResult;
}

int32_t __wrap_LOC_GetGpsInfo(tagGGPSINFO *info)
{
    navi::fake::record("LOC_GetGpsInfo");
    // The fix is written only when the scripted result is 0; on an error the caller's record keeps
    // its old contents.
    if (info != nullptr && s_kernel.gpsResult == 0) {
        std::memset(info, 0, sizeof(*info));
        info->ucValid = s_kernel.gpsValid;
    }
    return s_kernel.gpsResult;
}

}  // extern "C"
