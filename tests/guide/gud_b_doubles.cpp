// Doubles of the journey points' and route file's neighbours (see gud_b_doubles.h).
#include "tests/guide/gud_b_doubles.h"

#include <cstring>

#include "Engine/data/dbl_services.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/map/map_services.h"

namespace navi::gudb {

// The double of GSTR_GetString returns this text for index 39. It has to fit that function's
// 64-unit buffer with its terminator; these 13 characters need 14.
const char16_t kString39[] = u"Unnamed place";

Doubles &doubles()
{
    // One instance serves the tests and the wrapped functions alike: a test fills it in before the
    // call and reads the recorded calls from it afterwards.
    static Doubles d;
    return d;
}

// Assigns over the same object, so references from doubles() stay valid, but pointers into its
// containers handed out earlier must not be used any more. The static buffers inside the wrapped
// functions are not touched.
void reset() { doubles() = Doubles{}; }

tagVMBINDROADINFO road(uint32_t object, int32_t position, int32_t side, const char16_t *name, int32_t distance)
{
    // Zeroing first also terminates szName, since the copy below stops at GMAX_NAME - 1 units. The
    // second point is shifted by the object number and the distance: object 5 with distance 100
    // ends at {11900005, 57700100}. The name must not be null.
    tagVMBINDROADINFO r;
    std::memset(&r, 0, sizeof(r));
    r.lKind = 1;
    r.alValue[0] = position;
    r.alValue[1] = side;
    r.stLinkID = link(object);
    r.stPoint1 = {11900000, 57700000};
    r.stPoint2 = {11900000 + static_cast<int32_t>(object), 57700000 + distance};
    r.alPair[0] = 7;
    r.alPair[1] = 8;
    r.lDistance = distance;
    for (int i = 0; name[i] != 0 && i < GMAX_NAME - 1; ++i) r.szName[i] = static_cast<GCHAR>(name[i]);
    return r;
}

// Different objects give different links: object 5 becomes {0, 0, 3, 70005, 5}.
tagGVAEOBJECTID link(uint32_t object) { return tagGVAEOBJECTID{0, 0, 3, 70000u + object, object}; }

// A null pointer gives an empty string, just as an empty text does.
std::u16string text(const GCHAR *s)
{
    std::u16string out;
    for (; s != nullptr && *s != 0; ++s) out += static_cast<char16_t>(*s);
    return out;
}

}  // namespace navi::gudb

using navi::gudb::doubles;

extern "C" {

// With the linker's wrap option, calls to a function land in its __wrap_ version, while the
// __real_ name still reaches the original. These two originals are needed because their doubles
// answer for a single index or id and forward the rest.
const GCHAR *__real_GSTR_GetString(int32_t index);
int32_t __real_CFG_GetParam(int32_t id, void *value);

int32_t __wrap_map_GetBindRoad(int32_t mode, int32_t heading, int32_t roadA, int32_t roadB, int32_t roadC,
                               int32_t radius, int32_t x, int32_t y, int32_t most, int32_t reserved, void **roads)
{
    (void)reserved;
    // The call is recorded before the answer is looked up, so a search that finds nothing is
    // logged too.
    navi::gudb::BindCall call;
    call.mode = mode;
    call.heading = heading;
    call.words[0] = roadA;
    call.words[1] = roadB;
    call.words[2] = roadC;
    call.range = radius;
    call.x = x;
    call.y = y;
    call.most = most;
    doubles().binds.push_back(call);
    // The caller gets a pointer into this static copy, which holds until the next call; changes
    // made through it don't reach the doubles' own data.
    static std::vector<tagVMBINDROADINFO> out;
    out.clear();
    // In link mode roadC is the key into byLink, and an unknown key yields no road. Other modes
    // return the whole of around, whatever the position, radius or limit asked for.
    if (mode == GBIND_MODE_LINK) {
        auto it = doubles().byLink.find(static_cast<uint32_t>(roadC));
        if (it != doubles().byLink.end()) out.push_back(it->second);
    } else {
        out = doubles().around;
    }
    if (roads != nullptr) *roads = out.empty() ? nullptr : out.data();
    return static_cast<int32_t>(out.size());
}

int32_t __wrap_dbl_GetLinksByPOI(const void *poi, void **links)
{
    // Copies the first three 32-bit words of the key, so poi must point to at least 12 readable
    // bytes.
    uint32_t words[3];
    std::memcpy(words, poi, sizeof(words));
    doubles().poiKeys.push_back({words[0], words[1], words[2]});
    // Without links the test chooses the result through poiLinksResult, so an error code can be
    // played as well as a plain zero.
    if (doubles().poiLinks.empty()) {
        if (links != nullptr) *links = nullptr;
        return doubles().poiLinksResult;
    }
    if (links != nullptr) *links = doubles().poiLinks.data();
    return static_cast<int32_t>(doubles().poiLinks.size());
}

int32_t __wrap_dbl_GetAdmincode(const GCHAR *path, const tagGCOORD *point, void *request)
{
    (void)path;
    (void)point;
    // Static because the request keeps a pointer to it after the return; refilled on each call so
    // that a changed district shows.
    static tagGADMINCODE code;
    code = {156, doubles().district};
    auto *r = static_cast<tagDBADCODEREQUEST *>(request);
    r->nCount = 1;
    r->pstCodes = &code;
    return 1;
}

void *__wrap_guide_GetCurrentGuideRoute(void) { return doubles().guided; }

int32_t __wrap_guide_GetGuideRouteInfo(void *route, void *info)
{
    // A null route stands for the guided one. A route without a prepared summary fails and leaves
    // info unwritten.
    if (route == nullptr) route = doubles().guided;
    auto it = doubles().summaries.find(route);
    if (it == doubles().summaries.end() || info == nullptr) return GUIDE_FAIL;
    std::memcpy(info, &it->second, sizeof(tagVMGUIDEROUTEINFO));
    return GUIDE_OK;
}

int32_t __wrap_guide_GetLastPassedWaypoint(void) { return doubles().passed; }

int32_t __wrap_guide_GetPathStatisticInfo(void *route, int32_t remaining, void *stat)
{
    // Recorded ahead of the lookup, so failing calls count as well. Here a null route is looked up
    // as it is, not replaced by the guided one.
    doubles().statWhole.push_back(remaining);
    auto it = doubles().stats.find(route);
    if (it == doubles().stats.end() || stat == nullptr) return GUIDE_FAIL;
    std::memcpy(stat, &it->second, sizeof(tagGUIDESTATREC));
    // Success has two results: GUIDE_OK for a nonzero remaining and 2 for zero, with the same
    // record copied in both cases.
    return remaining != 0 ? GUIDE_OK : 2;
}

int32_t __wrap_guide_GetGuideRouteCityList(void *route, int32_t fromStart, int32_t level, void *codes, void *roads)
{
    (void)route;
    (void)fromStart;
    (void)level;
    *static_cast<int32_t **>(codes) = doubles().cityCodes.data();
    *static_cast<int32_t **>(roads) = doubles().cityRoads.data();
    // The count comes from cityCodes alone, so a test must give cityRoads at least as many
    // entries.
    return static_cast<int32_t>(doubles().cityCodes.size());
}

int32_t __wrap_guide_GetStaticRoadList(void *route, void *list)
{
    (void)route;
    *static_cast<tagVMROUTELISTREC **>(list) = doubles().records.empty() ? nullptr : doubles().records.data();
    // An empty list gives a null pointer together with the count 0.
    return static_cast<int32_t>(doubles().records.size());
}

int32_t __wrap_guide_GetCurCarInfo(void *car)
{
    // The record is copied even when carResult is set to a failure, so the caller's buffer is
    // overwritten either way.
    std::memcpy(car, &doubles().car, sizeof(tagVMCURCARINFO));
    return doubles().carResult;
}

int32_t __wrap_guide_GetTimeInfo(void *route, void *times)
{
    (void)route;
    *static_cast<int32_t **>(times) = doubles().times.empty() ? nullptr : doubles().times.data();
    return static_cast<int32_t>(doubles().times.size());
}

int32_t __wrap_MAPPUB_GetCarInfoEx(void *view, tagGMAPCARINFO *car)
{
    (void)view;
    // Returns 1 and leaves car untouched when the position is unknown; on success, 0, everything
    // but the coordinate is zero.
    if (car == nullptr || doubles().carKnown == 0) return 1;
    std::memset(car, 0, sizeof(*car));
    car->stCoord = doubles().mapCar;
    return 0;
}

const GCHAR *__wrap_GSTR_GetString(int32_t index)
{
    static GCHAR s39[64];
    if (index != 39) return __real_GSTR_GetString(index);
    for (int i = 0; i < 64; ++i) {
        s39[i] = static_cast<GCHAR>(navi::gudb::kString39[i]);
        if (s39[i] == 0) break;
    }
    return s39;
}

int32_t __wrap_CFG_GetParam(int32_t id, void *value)
{
    // Only this id with a non-null value is answered from the doubles; a null value goes on to the
    // real function.
    if (id == G_DEMO_RUNNING && value != nullptr) {
        *static_cast<int32_t *>(value) = doubles().demoRunning;
        return 0;
    }
    return __real_CFG_GetParam(id, value);
}

}  // extern "C"
