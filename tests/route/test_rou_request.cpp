// The route module of the middle layer over the real journey record: the
// planning request it fills, result codes, the abort flag, start binding and
// the journey's compaction, the cities without data, history; and the
// journey's link pool.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Engine/data/dbl_services.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/guide/jny.h"
#include "Engine/location/loc_services.h"
#include "Engine/map/map_services.h"
#include "Engine/map/scene_services.h"
#include "Engine/frame/net/vmnet_nm.h"
#include "Engine/route/rou_guide.h"
#include "Engine/route/rou_request.h"
#include "tests/fakes/fake_modules.h"
#include "tests/fakes/fake_recorder.h"

namespace fake = navi::fake;

// ---- Doubles of the kernel, the map binding and the data layer ----------------

namespace {

// Carries out the search for rou_GetRoutePlan: it gets the request, the route array and the count
// pointer, and its return value becomes the kernel result. While it is empty the double returns 0
// and leaves the count as it was.
std::function<int32_t(tagVMROUTEREQUEST *, void *, int32_t *)> g_plan;
std::vector<tagVMBINDROADINFO> g_bindByLink;      // what a binding by road id finds
std::vector<tagVMBINDROADINFO> g_bindByPosition;  // what a binding around a point finds
std::vector<uint32_t> g_cities;                   // cities a route through the points crosses
std::vector<int32_t> g_missing;                   // cities whose data is missing
int32_t g_country = 752;
int32_t g_fixValid = 1;
// Only the address matters. It serves as the opaque route handle, so the plan and release doubles
// can record 1 when they are given back the handle rou_CreateHandle returned.
int g_handle = 0;

// Builds a bind result with everything else zeroed. The position and side come back as unPosition
// and usSide of a candidate link: road(11, 40, 0, ...) gives position 40, road(12, 5, 1, ...)
// gives side 1.
tagVMBINDROADINFO road(uint32_t object, int32_t position, int32_t side, const char *name)
{
    tagVMBINDROADINFO r;
    std::memset(&r, 0, sizeof(r));
    r.lKind = 1;
    r.alValue[0] = position;
    r.alValue[1] = side;
    r.stLinkID = {0, 0, 1, 7, object};
    r.stPoint2 = {11900000 + static_cast<int32_t>(object), 57700000};
    // Copies one character at a time because GCHAR and char are different types. Stopping at
    // GMAX_NAME - 1 leaves the last element as the zero from the memset, so a long name is cut but
    // still terminated.
    for (int i = 0; name[i] != 0 && i < GMAX_NAME - 1; ++i) r.szName[i] = static_cast<GCHAR>(name[i]);
    return r;
}

// Narrows each GCHAR to a char, which is enough for the ASCII names used here. The input must end
// in a zero.
std::string text(const GCHAR *s)
{
    std::string out;
    for (; *s != 0; ++s) out += static_cast<char>(*s);
    return out;
}

}  // namespace

extern "C" {
tagVMROUHANDLE *rou_CreateHandle(void)
{
    fake::record("rou_CreateHandle");
    return reinterpret_cast<tagVMROUHANDLE *>(&g_handle);
}

void rou_ReleaseHandle(tagVMROUHANDLE *handle)
{
    fake::record("rou_ReleaseHandle", {fake::arg(handle == reinterpret_cast<tagVMROUHANDLE *>(&g_handle) ? 1 : 0)});
}

int32_t rou_GetRoutePlan(tagVMROUHANDLE *handle, const tagVMROUTEREQUEST *request, void *routes, int32_t *count)
{
    fake::record("rou_GetRoutePlan", {fake::arg(handle == reinterpret_cast<tagVMROUHANDLE *>(&g_handle) ? 1 : 0)});
    // The const_cast is needed because g_plan takes a mutable request while the kernel's signature
    // is const. A result of 0 with no g_plan set counts as a search that found no route.
    return g_plan ? g_plan(const_cast<tagVMROUTEREQUEST *>(request), routes, count) : 0;
}

int32_t rou_GetRouteCityList(tagVMROUHANDLE *handle, const tagGPOINT *points, int32_t count, const uint32_t **list)
{
    (void)handle;
    std::string at;
    for (int32_t i = 0; i < count; ++i) at += std::to_string(points[i].x) + " ";
    // The x values are joined with a blank after each one, so two points are recorded as "11950000
    // 11940000 " with the trailing blank. Expectations on this argument must include it.
    fake::record("rou_GetRouteCityList", {at, fake::arg(count)});
    *list = g_cities.data();
    // The list handed out is g_cities' own storage, so it stays valid only until a test changes
    // that vector.
    return static_cast<int32_t>(g_cities.size());
}

// Returns 1 for a city listed in g_missing and 0 for one whose data is present. The country is
// recorded before the city, so the pair reads "752", "1481".
int32_t dbl_GetAdareaDataStatus(const GCHAR *path, const tagGADMINCODE *adcode)
{
    (void)path;
    fake::record("dbl_GetAdareaDataStatus", {fake::arg(adcode->lCountryCode), fake::arg(adcode->lAdminCode)});
    for (int32_t c : g_missing) {
        if (c == adcode->lAdminCode) return 1;
    }
    return 0;
}

int32_t dbl_GetAdmincode(const GCHAR *path, const tagGCOORD *point, void *request)
{
    (void)path;
    (void)point;
    // Static because the request keeps a pointer to it after the return. Whatever point is asked
    // for, the answer is g_country with admin code 1480.
    static tagGADMINCODE code;
    code = {g_country, 1480};
    auto *r = static_cast<tagDBADCODEREQUEST *>(request);
    r->nCount = 1;
    r->pstCodes = &code;
    return 1;
}

// The mode alone picks the list that answers. Radius and maximum are recorded but not applied, so
// a test's list comes back whole, and the caller gets a pointer into the vector rather than a
// copy.
int32_t map_GetBindRoad(int32_t mode, int32_t heading, int32_t roadA, int32_t roadB, int32_t roadC, int32_t radius,
                        int32_t x, int32_t y, int32_t most, int32_t reserved, void **roads)
{
    (void)heading;
    (void)roadA;
    (void)x;
    (void)y;
    (void)reserved;
    fake::record("map_GetBindRoad",
                 {fake::arg(mode), fake::arg(roadB), fake::arg(roadC), fake::arg(radius), fake::arg(most)});
    std::vector<tagVMBINDROADINFO> &found = mode == GBIND_MODE_LINK ? g_bindByLink : g_bindByPosition;
    *roads = found.empty() ? nullptr : found.data();
    return static_cast<int32_t>(found.size());
}

// Rebuilds "route" i from a blob whose first byte is i; anything else fails.
tagGUIDEROUTE g_rebuilt[4];
tagGUIDEROUTE *rou_GetGuideRouteFromBuffer(const uint8_t *bytes, int32_t length)
{
    fake::record("rou_GetGuideRouteFromBuffer", {fake::arg(length)});
    // The length is tested first so that an empty blob is never read. Returning the address of an
    // element lets a test tell which blob produced which route: first byte 1 gives &g_rebuilt[1],
    // first byte 7 gives null.
    return length > 0 && bytes[0] < 4 ? &g_rebuilt[bytes[0]] : nullptr;
}

// The call itself succeeds whatever g_fixValid holds; a missing fix shows only in ucValid.
int32_t LOC_GetGpsInfo(tagGGPSINFO *info)
{
    fake::record("LOC_GetGpsInfo");
    std::memset(info, 0, sizeof(*info));
    info->ucValid = static_cast<uint8_t>(g_fixValid);
    return 0;
}
}

namespace {

// Gives each test empty journey rows, doubles in a known state and zeroed route parameters. The
// journey is started before the route module and cleaned up after it, and setRow needs
// g_pstJourney from that startup.
class RouteRequest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        g_plan = nullptr;
        g_bindByLink.clear();
        g_bindByPosition = {road(11, 40, 0, "Kungsgatan"), road(12, 5, 1, "Drottninggatan")};
        g_cities.clear();
        g_missing.clear();
        g_country = 752;
        g_fixValid = 1;
        // Zeroing the car record also clears its road id, so a start binding goes by position
        // unless the test sets stRoadID itself.
        std::memset(g_pstLocCar, 0, sizeof(*g_pstLocCar));
        g_pstLocCar->stCoord = {11950000, 57700000};
        ASSERT_EQ(JNY_Startup(), 0);
        ASSERT_EQ(ROU_Startup(), 0);
        for (int id : {G_ROUTE_OPTION0, G_ROUTE_OPTION2, G_ROUTE_AVOID_FLAGS, G_ROUTE_AVOID_TRAFFIC}) setParam(id, 0);
    }
    void TearDown() override
    {
        ROU_Cleanup();
        JNY_Cleanup();
    }
    // A failed ASSERT leaves only this helper, not the test that called it; the id in the message
    // tells which parameter was refused.
    static void setParam(int32_t id, int32_t value) { ASSERT_EQ(CFG_SetParam(id, &value), 0) << id; }

    // Sets a row at a coordinate, bound to links (count 0: unbound).
    static void setRow(int32_t row, int32_t x, int32_t count, uint32_t firstObject = 100)
    {
        tagGJOURNEY *j = g_pstJourney;
        j->astJourney[row].stCoord = {x, 57700000};
        j->astJourney[row].lCategoryID = row;
        if (count == 0) return;
        auto *links = static_cast<tagVMCANDLINK *>(JNY_MEM_Malloc(&j->stPool, count * 20));
        ASSERT_NE(links, nullptr);
        for (int32_t i = 0; i < count; ++i) links[i].stLink = {0, 0, 1, 7, firstObject + static_cast<uint32_t>(i)};
        j->astBinding[row].stPoint.pCands = links;
        j->astBinding[row].stPoint.nCandCount = count;
        j->astBinding[row].stPoint.nX = x;
    }
    static int32_t rowX(int32_t row) { return g_pstJourney->astJourney[row].stCoord.x; }
};

// Checks each result twice, by the mapping function alone and through a whole calculation. A
// positive kernel result is a number of routes and maps to 0, so 1, 2 and 4 give the same code;
// finding none, 0, is code 6.
TEST_F(RouteRequest, KernelResultsMapToPublicCodes)
{
    const struct {
        int32_t kernel;
        int32_t code;
    } table[] = {{2, 0}, {1, 0}, {4, 0}, {0, 6}, {-1, 15}, {-2, 17}, {-3, 18}, {-4, 3}, {-6, 3}, {-5, 0}, {-99, 0}};
    for (const auto &row : table) {
        EXPECT_EQ(ROU_CodeOfPlanResult(row.kernel), row.code) << row.kernel;
        // Capturing row by reference is fine because the calculation runs within the same loop
        // pass. The count follows the kernel's convention: the number of routes when positive,
        // otherwise 0.
        g_plan = [&row](tagVMROUTEREQUEST *, void *, int32_t *count) {
            *count = row.kernel > 0 ? row.kernel : 0;
            return row.kernel;
        };
        void *routes[4] = {};
        int32_t count = -1;
        EXPECT_EQ(ROU_StartRouteCalculation(0, routes, &count, 0), row.code) << row.kernel;
    }
    // No place for the count.
    g_plan = nullptr;
    EXPECT_EQ(ROU_StartRouteCalculation(0, nullptr, nullptr, 0), 1);
}

// Rows 0, 3 and 6 are bound with 2, 1 and 3 links. The request still has seven points: unbound
// rows stay in place with no candidates, so a row's index is the same in the journey and in the
// request.
TEST_F(RouteRequest, RequestTakesTheBoundRowsAndTheRouteParameters)
{
    setRow(0, 11900000, 2);
    setRow(3, 11920000, 1, 300);
    setRow(6, 11940000, 3, 600);
    setRow(5, 11930000, 0);  // set but not bound: no conversion
    setParam(G_ROUTE_OPTION0, 0x21);
    setParam(G_ROUTE_OPTION2, 1);
    setParam(G_ROUTE_AVOID_FLAGS, 0x35);  // low nibble 5: rules 0 and 2 avoided
    setParam(G_ROUTE_AVOID_TRAFFIC, 15);
    tagVMROUTEREQUEST seen;
    std::memset(&seen, 0, sizeof(seen));
    g_plan = [&seen](tagVMROUTEREQUEST *r, void *, int32_t *count) {
        // The copy is shallow. pCands and pstJourney still point to memory outside seen, so the
        // checks after the call depend on that memory outliving the search.
        seen = *r;
        *count = 1;
        return 1;
    };
    void *routes[4] = {};
    int32_t count = 0;
    EXPECT_EQ(ROU_StartRouteCalculation(1, routes, &count, 1), 0);
    EXPECT_EQ(seen.nPoints, 7);
    EXPECT_EQ(seen.astPoints[0].nCandCount, 2);
    EXPECT_EQ(seen.astPoints[3].pCands[0].stLink.unObjectID, 300u);
    EXPECT_EQ(seen.astPoints[6].nCandCount, 3);
    EXPECT_EQ(seen.astPoints[5].nCandCount, 0);
    EXPECT_EQ(seen.unOptions, 0x21u);
    EXPECT_EQ(seen.stOption.u8UseTraffic, 1);
    EXPECT_EQ(seen.stOption.u8Variants, 1);
    // In bits, 1111 less 0101 leaves 1010, so the mask keeps rules 1 and 3. The high nibble of
    // 0x35 has no part in it.
    EXPECT_EQ(seen.stOption.unVariantMask, 10u);  // 15 - 5
    EXPECT_EQ(seen.stOption.nTrafficRuleMask, 15);
    EXPECT_EQ(seen.stOption.nReplanning, 1);
    EXPECT_EQ(seen.stOption.pfnProgress, &ROU_AbortPlanRouteCallBack);
    EXPECT_NE(seen.pstJourney, nullptr);
    EXPECT_EQ(ROU_GetReplanFlag(), 1);
    // Only the three bound rows are converted into kernel POI records.
    ASSERT_NE(seen.pstJourney, nullptr);
    // Row 5 is expected to be 0 although its coordinate is 11930000: without links it is not
    // converted.
    for (const auto &[row, x] : {std::pair{0, 11900000}, {3, 11920000}, {6, 11940000}, {5, 0}}) {
        EXPECT_EQ(seen.pstJourney[row].stPoi.x, x) << row;
    }
}

TEST_F(RouteRequest, AbortStopsTheSearchAndTheNextCalculationStartsClean)
{
    int beats = 0;
    // The heartbeat is registered as a lambda without captures, so it can reach the local counter
    // only through a static pointer.
    static int *s_beats = nullptr;
    s_beats = &beats;
    ROU_RegisterRouteHeartbeat([] { ++*s_beats; });
    // The search polls the callback; 1 stops it with -1.
    g_plan = [](tagVMROUTEREQUEST *r, void *, int32_t *count) {
        *count = 0;
        // Polls at 0, 10, up to 90, which makes ten callbacks in a search that runs to its end.
        for (int32_t p = 0; p < 100; p += 10) {
            if (r->stOption.pfnProgress(p) == 1) return -1;
        }
        *count = 1;
        return 1;
    };
    // The abort is raised before the calculation begins and must still stop it. The first poll
    // returns 1, so there is one heartbeat and kernel result -1, which becomes code 15. The second
    // calculation runs all ten polls, bringing the heartbeats to 11.
    ROU_AbortRouteCalculation();
    void *routes[4] = {};
    int32_t count = 0;
    EXPECT_EQ(ROU_StartRouteCalculation(0, routes, &count, 0), 15);
    EXPECT_EQ(beats, 1);
    EXPECT_EQ(ROU_StartRouteCalculation(0, routes, &count, 0), 0);
    EXPECT_EQ(beats, 11);
    // The heartbeat must be removed before the test ends, because s_beats points at a local
    // variable. The callback also has to work with none registered.
    ROU_RegisterRouteHeartbeat(nullptr);
    EXPECT_EQ(ROU_AbortPlanRouteCallBack(50), 0);
}

// Rows 0, 2 and 4 are set. Row 2 closes the gap to row 1, and row 4, the last one set, goes to row
// 6 because the destination is empty.
TEST_F(RouteRequest, BindRoadMovesWayPointsForwardAndTheLastToAnEmptyDestination)
{
    setRow(0, 11900000, 1);
    setRow(2, 11920000, 2, 200);
    setRow(4, 11940000, 1, 400);
    EXPECT_EQ(ROU_BindRoad(), 0);
    EXPECT_EQ(rowX(0), 11900000);  // a bound start stays
    EXPECT_EQ(rowX(1), 11920000);
    EXPECT_EQ(g_pstJourney->astBinding[1].stPoint.pCands[1].stLink.unObjectID, 201u);
    EXPECT_EQ(rowX(6), 11940000);
    EXPECT_EQ(g_pstJourney->astBinding[6].stPoint.pCands[0].stLink.unObjectID, 400u);
    for (int32_t row : {2, 3, 4, 5}) {
        EXPECT_EQ(rowX(row), 0) << row;
        // The links move along with the row. A source row that kept its pointer would leave two
        // rows sharing the same pool memory.
        EXPECT_EQ(g_pstJourney->astBinding[row].stPoint.pCands, nullptr) << row;
    }
    // The start already has links, so the map is not asked for a road.
    EXPECT_EQ(fake::callCount("map_GetBindRoad"), 0);

    // A set way point without links stops the calculation.
    setRow(3, 11930000, 0);
    EXPECT_EQ(ROU_BindRoad(), 3);
}

TEST_F(RouteRequest, BindJourneyStartBindsTheCarsRoad)
{
    // No usable road id: by position, radius 2500, up to 8 roads.
    tagGBINDROADINFO *bound = &g_pstJourney->astBound[0];
    EXPECT_EQ(ROU_BindJourneyStart(0, bound), 0);
    EXPECT_THAT(fake::callNames([](const std::string &n) { return n == "map_GetBindRoad"; }),
                ::testing::ElementsAre("map_GetBindRoad"));
    const tagGJNYBINDING &b = g_pstJourney->astBinding[0];
    ASSERT_EQ(b.stPoint.nCandCount, 2);
    EXPECT_EQ(b.stPoint.pCands[0].stLink.unObjectID, 11u);
    EXPECT_EQ(b.stPoint.pCands[0].unPosition, 40u);
    EXPECT_EQ(b.stPoint.pCands[1].usSide, 1);
    // Both roads become candidates, but the names of the row and of the bound record come from the
    // first one.
    EXPECT_EQ(text(g_pstJourney->astJourney[0].szName), "Kungsgatan");
    EXPECT_EQ(text(bound->szName), "Kungsgatan");
    EXPECT_EQ(g_pstJourney->astJourney[0].lAdminCode, 1480);
    // Bound already: -1, nothing changes.
    EXPECT_EQ(ROU_BindJourneyStart(0, bound), -1);
    // Row 0 is still bound here, so a result of 1 rather than -1 shows that the null argument is
    // checked before the binding.
    EXPECT_EQ(ROU_BindJourneyStart(0, nullptr), 1);

    // With a valid fix and a matched road: by that road first.
    JNY_DelJourneyPoint(0);
    // The row was emptied first, since a bound start would return -1. The reset clears the earlier
    // calls, so the count below covers this binding alone.
    fake::reset();
    g_pstLocCar->stRoadID = {0, 0, 1, 7, 77};
    g_bindByLink = {road(77, 3, 0, "Avenyn")};
    EXPECT_EQ(ROU_BindJourneyStart(0, bound), 0);
    // One call means the lookup by road id was enough and no search by position followed it.
    EXPECT_EQ(fake::callCount("map_GetBindRoad"), 1);
    EXPECT_EQ(g_pstJourney->astBinding[0].stPoint.pCands[0].stLink.unObjectID, 77u);
    // Without a fix the road id is not trusted.
    JNY_DelJourneyPoint(0);
    g_fixValid = 0;
    // g_bindByLink still offers road 77, so getting road 11 shows that the road id was left out.
    EXPECT_EQ(ROU_BindJourneyStart(0, bound), 0);
    EXPECT_EQ(g_pstJourney->astBinding[0].stPoint.pCands[0].stLink.unObjectID, 11u);
    // Nothing near: -1.
    JNY_DelJourneyPoint(0);
    g_bindByPosition.clear();
    // The same result as for a start that is already bound, so a caller cannot tell the two cases
    // apart by the code alone.
    EXPECT_EQ(ROU_BindJourneyStart(0, bound), -1);
}

TEST_F(RouteRequest, BindingCompactsAFullPoolOnce)
{
    // Fill the pool with way points' links until it refuses more.
    tagGJOURNEY *j = g_pstJourney;
    int32_t rows = 0;
    // Rows 1 to 5 are the way points; row 0 stays free for the start that is bound below.
    for (int32_t row = 1; row <= 5; ++row) {
        void *links = JNY_MEM_Malloc(&j->stPool, 2000);
        if (links == nullptr) break;
        j->astJourney[row].stCoord = {11900000 + row, 57700000};
        j->astBinding[row].stPoint.pCands = static_cast<tagVMCANDLINK *>(links);
        j->astBinding[row].stPoint.nCandCount = 100;
        // Marks the last of the 100 links, at 20 bytes each the end of the 2000-byte block. A
        // compaction that copied too little would lose this value.
        static_cast<tagVMCANDLINK *>(links)[99].stLink.unObjectID = 9000u + static_cast<uint32_t>(row);
        ++rows;
    }
    ASSERT_GE(rows, 3);
    // Uses up what the large blocks left over. These blocks belong to no row.
    while (JNY_MEM_Malloc(&j->stPool, 64) != nullptr) {
    }
    const size_t before = j->poolBytes;
    EXPECT_EQ(ROU_BindJourneyStart(0, &j->astBound[0]), 0);
    // The growth of poolBytes is the visible sign that the pool was rebuilt during the binding.
    EXPECT_GT(j->poolBytes, before);
    EXPECT_EQ(j->astBinding[0].stPoint.nCandCount, 2);
    for (int32_t row = 1; row <= rows; ++row) {
        // The pointer is read from the row again, because a rebuilt pool may hold the links at
        // another address. Pointers taken before a binding must not be used after it.
        EXPECT_EQ(j->astBinding[row].stPoint.pCands[99].stLink.unObjectID, 9000u + static_cast<uint32_t>(row));
    }
}

// Result 3 covers both no city on the way and no city lacking data; 0 comes only with a list to
// show. Of 1480, 1481 and 1482 the first has its data, so two remain, in route order.
TEST_F(RouteRequest, ErrorInfoKeepsTheCitiesWithoutDataInTheJourneysCountry)
{
    tagGROUTEERRORINFO *info = nullptr;
    EXPECT_EQ(ROU_GetRouteErrorInfo(nullptr), 1);
    setRow(6, 11940000, 1);
    // No city on the way.
    EXPECT_EQ(ROU_GetRouteErrorInfo(&info), 3);
    g_cities = {1480, 1481, 1482};
    EXPECT_EQ(ROU_GetRouteErrorInfo(&info), 3);  // every city has its data
    g_missing = {1481, 1482};
    ASSERT_EQ(ROU_GetRouteErrorInfo(&info), 0);
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->lCount, 2);
    EXPECT_EQ(info->plCities[0], 1481);
    EXPECT_EQ(info->plCities[1], 1482);
    // The unset start takes the car's position; the country is the journey's.
    EXPECT_THAT(fake::calls(), ::testing::Contains(::testing::Field(
                                   &fake::Call::args, ::testing::ElementsAre("11950000 11940000 ", "2"))));
    EXPECT_THAT(fake::calls(),
                ::testing::Contains(::testing::Field(&fake::Call::args, ::testing::ElementsAre("752", "1481"))));
}

// Row 6 is accepted and returns 1. Row 0, and row 7 just past the last row, return 0, and the
// single FAV_AddFavorite call shows that neither of them got as far as the favourites.
TEST_F(RouteRequest, HistoryTakesWayPointsAndTheDestination)
{
    setRow(6, 11940000, 1);
    EXPECT_EQ(ROU_AddJourneyPointToHistory(6), 1);
    EXPECT_EQ(ROU_AddJourneyPointToHistory(0), 0);
    EXPECT_EQ(ROU_AddJourneyPointToHistory(7), 0);
    ASSERT_EQ(fake::callCount("FAV_AddFavorite"), 1);
    for (const fake::Call &c : fake::calls()) {
        if (c.name == "FAV_AddFavorite") {
            EXPECT_THAT(c.args, ::testing::ElementsAre("128", "12", ::testing::_));
        }
    }
}

TEST_F(RouteRequest, OnlineRequestRecordComesFromTheJourney)
{
    setRow(0, 11900000, 1);
    setRow(6, 11940000, 1);
    tagGJNYBINDING &dest = g_pstJourney->astBinding[6];
    dest.stPoint.nOption = 3;
    dest.stPoi.lSource = 2;
    dest.stPoi.aucReserved[0] = 1;
    // The row's point, converted into the kernel form before the request
    // (the POI fake converts field by field).
    tagGPOI &row6 = g_pstJourney->astJourney[6];
    row6.stObjectID = {5, 1, 1480, 77, 4242, 0};
    row6.lAdminCode = 1480;
    row6.stCoord = {11940000, 57700000};
    row6.stNaviCoord = {11940100, 0};
    const char *name = "Lilla <Torget> & co";
    for (int i = 0; name[i] != 0; ++i) row6.szName[i] = static_cast<GCHAR>(name[i]);
    // Replaces the category setRow wrote, which was the row number 6.
    g_pstJourney->astJourney[6].lCategoryID = 190306;
    setParam(G_ROUTE_AVOID_FLAGS, 4);
    setParam(G_ROUTE_OPTION2, 1);
    tagNMROUREQUEST request;
    // A non-zero fill makes fields that were not written show up: the 0 expected for the empty row
    // 3 can only come from the call. The language is set after the fill and must survive, so the
    // call may not clear the whole record.
    std::memset(&request, 0xAB, sizeof(request));
    request.lLanguage = 2;
    ASSERT_EQ(ROU_NetCalParam(1, 1, reinterpret_cast<char *>(&request)), 0);
    EXPECT_EQ(request.lLanguage, 2);  // the worker's
    EXPECT_EQ(request.bMulti, 1);
    // 15 - 4: the avoided rule is taken out of the mask just as in the kernel request.
    EXPECT_EQ(request.lVariantMask, 11);
    EXPECT_EQ(request.u8UseTraffic, 1);
    const tagNMROUPOINT &p = request.astPoints[6];
    // The data type, the indicator and the plan style come from the row's binding; the ids,
    // coordinates and name come from the journey row.
    EXPECT_EQ(p.lDataType, 2);
    EXPECT_EQ(p.lCategoryID, 190306);
    EXPECT_EQ(p.aucIndicator[0], 1);
    EXPECT_EQ(p.u8LayerID, 5);
    EXPECT_EQ(p.u16AdareaID, 1480);
    EXPECT_EQ(p.lMeshID, 77);
    EXPECT_EQ(p.lObjectID, 4242);
    EXPECT_EQ(p.lRegionID, 1480);
    EXPECT_EQ(p.lPlanStyle, 3);
    EXPECT_EQ(p.lLongitude, 11940000);
    EXPECT_EQ(p.lNaviLongitude, 11940100);
    // The characters <, > and & must arrive unchanged, since the record holds the plain name
    // without any escaping.
    EXPECT_EQ(text(p.szName), name);
    EXPECT_EQ(request.astPoints[3].lLongitude, 0);  // an empty row
    EXPECT_EQ(ROU_GetReplanFlag(), 1);
    EXPECT_EQ(ROU_NetCalParam(0, 0, nullptr), 1);
}

// The first byte of each blob names the route it rebuilds. The broken middle blob leaves no gap:
// the third reply's route moves up to index 1 and index 2 stays null.
TEST_F(RouteRequest, OnlineReplyRoutesRebuildInOrder)
{
    uint8_t first[] = {1, 9, 9};
    uint8_t broken[] = {7};
    uint8_t second[] = {0, 9};
    tagNMROUDATA store;
    std::memset(&store, 0, sizeof(store));
    store.nCount = 3;
    store.anLength[0] = 3;
    store.apData[0] = first;
    store.anLength[1] = 1;
    store.apData[1] = broken;
    store.anLength[2] = 2;
    store.apData[2] = second;
    tagGUIDEROUTE *routes[4] = {};
    EXPECT_EQ(ROU_NetGetRouteObject(&store, routes), 0);
    EXPECT_EQ(routes[0], &g_rebuilt[1]);
    EXPECT_EQ(routes[1], &g_rebuilt[0]);
    EXPECT_EQ(routes[2], nullptr);
    // A count beyond the store's room reads only its four entries; none rebuilds.
    store.nCount = 9;
    store.apData[0] = broken;
    store.anLength[0] = 1;
    store.apData[2] = broken;
    store.anLength[2] = 1;
    tagGUIDEROUTE *none[4] = {};
    EXPECT_EQ(ROU_NetGetRouteObject(&store, none), 3);
    // Three calls come from the first reply and three from the second. The fourth entry of the
    // second has length 0 from the memset and is not passed on for rebuilding.
    EXPECT_EQ(fake::callCount("rou_GetGuideRouteFromBuffer"), 6);
    EXPECT_EQ(ROU_NetGetRouteObject(nullptr, none), 1);
}

// The routes are plain ints, since only their addresses are used and the GUD_IsValidateRouteHandle
// double decides whether they count as valid. The refusals come first, then a failed start, then a
// successful one.
TEST_F(RouteRequest, GuidingARouteChecksItStartsGuidanceAndKeepsTheDestination)
{
    int route = 0;
    int other = 0;
    setRow(6, 11940000, 1);
    fake::setResult("GUD_IsValidateRouteHandle", 1);
    EXPECT_EQ(ROU_GuideTheRoute(nullptr), 1);
    fake::setGuideRoute(&other);
    // The handle is valid here, but guidance is already on another route, which has its own code
    // 7.
    EXPECT_EQ(ROU_GuideTheRoute(&route), 7);
    fake::setGuideRoute(nullptr);
    fake::setResult("GUD_IsValidateRouteHandle", 0);
    EXPECT_EQ(ROU_GuideTheRoute(&route), 1);
    fake::setResult("GUD_IsValidateRouteHandle", 1);
    // The map shows the route once guidance has started on it, not before.
    static tagGMAPVIEWDATA view;
    tagGMAPVIEWDATA *const savedView = g_pstViewData;
    // Static storage starts at zero, so lRouteCount begins at 0. The global pointer is put back
    // afterwards so that later tests do not see this view.
    g_pstViewData = &view;
    fake::setResult("guide_StartGuide", 5);
    // When guidance fails to start, the result is 3 and neither the history nor the map's route
    // count may change.
    EXPECT_EQ(ROU_GuideTheRoute(&route), 3);
    EXPECT_EQ(fake::callCount("FAV_AddFavorite"), 0);
    EXPECT_EQ(view.lRouteCount, 0);
    fake::setResult("guide_StartGuide", 0);
    fake::setResult("SAF_GetStaticRoadList", 0);
    EXPECT_EQ(ROU_GuideTheRoute(&route), 0);
    EXPECT_EQ(fake::callCount("FAV_AddFavorite"), 1);
    EXPECT_EQ(view.lRouteCount, 1);
    g_pstViewData = savedView;
    // No history for a re-plan, in turn-by-turn mode or during a simulated drive.
    const struct {
        int32_t replan;
        int32_t tbt;
        int32_t simulating;
    } quiet[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Each row turns on one condition and turns the other two off, so each has to suppress the
    // history by itself.
    for (const auto &q : quiet) {
        ROU_PreCalParam(0, q.replan);
        ROU_SetTBTMode(q.tbt);
        fake::setResult("sim_IsSimulating", q.simulating);
        // Clears the FAV_AddFavorite call counted earlier. The results this pass relies on are set
        // after the reset.
        fake::reset();
        fake::setResult("GUD_IsValidateRouteHandle", 1);
        fake::setResult("sim_IsSimulating", q.simulating);
        EXPECT_EQ(ROU_GuideTheRoute(&route), 0);
        EXPECT_EQ(fake::callCount("FAV_AddFavorite"), 0) << q.replan << q.tbt << q.simulating;
    }
    // With traffic on, every listed route's traffic is refreshed first.
    ROU_PreCalParam(0, 0);
    ROU_SetTBTMode(0);
    fake::reset();
    fake::setResult("GUD_IsValidateRouteHandle", 1);
    fake::setResult("traf_GetParam", 1);  // traffic on, as the traffic module keeps it
    fake::setHook("GUD_GetGuideRouteList", [](const fake::Call &c) {
        // The recorder keeps arguments as text, pointers in hexadecimal, so the hook turns
        // arguments 0 and 2 back into addresses to fill the caller's route array and count.
        void **routes = reinterpret_cast<void **>(std::stoull(c.args.at(0), nullptr, 16));
        int32_t *count = reinterpret_cast<int32_t *>(std::stoull(c.args.at(2), nullptr, 16));
        // Static because the caller goes on using these addresses after the hook has returned.
        // With two routes listed, two traffic updates are expected.
        static int a = 0, b = 0;
        routes[0] = &a;
        routes[1] = &b;
        *count = 2;
        return 0;
    });
    EXPECT_EQ(ROU_GuideTheRoute(&route), 0);
    EXPECT_EQ(fake::callCount("guide_UpdateTrafficInfo"), 2);
}

// Runs without the fixture, so it starts and cleans up the journey itself. Rows 1 and 4 each hold
// three links, marked 10 and 40 in the last one.
TEST(JourneyPool, CompactionKeepsOtherRowsAndRefusesBadArguments)
{
    ASSERT_EQ(JNY_Startup(), 0);
    tagGJOURNEY *j = g_pstJourney;
    for (int32_t row : {1, 4}) {
        auto *links = static_cast<tagVMCANDLINK *>(JNY_MEM_Malloc(&j->stPool, 3 * 20));
        ASSERT_NE(links, nullptr);
        links[2].unPosition = static_cast<uint32_t>(row * 10);
        j->astBinding[row].stPoint.pCands = links;
        j->astBinding[row].stPoint.nCandCount = 3;
    }
    const size_t before = j->poolBytes;
    // Asks for 100 more bytes while row 4 is being replaced. Row 1's links are carried over, but
    // row 4's are dropped because new ones will take their place.
    EXPECT_EQ(JNY_MEM_InitAgain(&j->stPool, 100, 4), 0);
    // Clearing the two low bits rounds the size down to a multiple of 4: a sum of 1003 would give
    // 1000.
    EXPECT_EQ(j->poolBytes, (100 + before + JNY_POOL_SLACK) & ~static_cast<size_t>(3));
    EXPECT_EQ(j->astBinding[1].stPoint.pCands[2].unPosition, 10u);
    EXPECT_EQ(j->astBinding[4].stPoint.pCands, nullptr);  // the row being replaced
    // Rows run from 0 to 6, so 7 is the first index to be refused.
    EXPECT_EQ(JNY_MEM_InitAgain(&j->stPool, 20, 7), -1);
    EXPECT_EQ(JNY_MEM_InitAgain(nullptr, 20, 0), -1);
    EXPECT_EQ(JNY_MEM_Malloc(&j->stPool, 0), nullptr);
    EXPECT_EQ(JNY_MEM_Malloc(nullptr, 8), nullptr);
    EXPECT_EQ(JNY_DelJourneyPoint(7), 1);
    EXPECT_EQ(JNY_IsSpecialMidwayPoint(190306), 1);
    EXPECT_EQ(JNY_IsSpecialMidwayPoint(190305), 0);
    JNY_Cleanup();
    // The cleanup resets the global pointer, and j, which was copied from it, must not be used
    // after this.
    EXPECT_EQ(g_pstJourney, nullptr);
}

}  // namespace
