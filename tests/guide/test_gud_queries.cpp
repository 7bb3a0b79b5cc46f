// The guidance queries of the screens: the guide flags, the road at a
// coordinate, the nearest POI's name, the missed way point, the traffic
// refresh and closing the junction view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/guide/jny.h"
#include "Engine/guide/middle/gud.h"
#include "Engine/map/map_services.h"
#include "Engine/guide/middle/gud_state.h"
#include "Engine/poi/poi_services.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/guide/gud_fixture.h"

namespace {

// The car, the current journey points and the map view of the angle queries.
tagGMAPCARINFO g_car;
// A nonzero value makes the car double fail with that code and leave the caller's record
// untouched.
int32_t g_carResult = 0;
// The tests use rows 2, 3 and 4 as way points and row 6 as the destination. A row whose x is 0
// counts as not set.
tagGPOI g_rows[7];
int32_t g_rowsResult = 0;
void *g_view = nullptr;
// One entry per screen-angle call, as x1, y1, x2, y2, so a test can check both which target was
// chosen and that a refused query made no call.
std::vector<std::vector<int32_t>> g_angleCalls;

}  // namespace

// The linker's wrap option redirects calls of the named function to its __wrap_ symbol. That needs
// C linkage and a definition outside the unnamed namespace, which is why the namespace closes
// above and reopens below.
extern "C" int32_t __wrap_MAPPUB_GetCarInfoEx(void *view, tagGMAPCARINFO *car)
{
    (void)view;
    if (g_carResult == 0) *car = g_car;
    return g_carResult;
}

extern "C" int32_t __wrap_JNY_GetCurrentJourneyPoint(void *rows)
{
    // Hands out the address of g_rows itself, so a row changed by a test is seen by the next query
    // without further setup.
    if (g_rowsResult == 0) *static_cast<tagGPOI **>(rows) = g_rows;
    return g_rowsResult;
}

extern "C" int32_t __wrap_VMMID_GetMapViewHandle(int32_t type, void **view)
{
    (void)type;
    *view = g_view;
    // Success follows from the handle: a test sets g_view to null to get both a null view and the
    // -1.
    return g_view != nullptr ? 0 : -1;
}

extern "C" float __wrap_MEK_GRA_CalcScreenAngle(void *mapObj, int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2,
                                                int32_t z2)
{
    (void)mapObj, (void)z1, (void)z2;
    g_angleCalls.push_back({x1, y1, x2, y2});
    // The fraction is chosen so that truncating (123) and rounding (124) give different results.
    return 123.9f;
}

namespace {

using navi::gudtest::boundRoad;
using navi::gudtest::kernel;
using navi::gudtest::routeHandle;
using navi::gudtest::textOf;
using navi::gudtest::u16;
namespace fake = navi::fake;

class GudQueries : public navi::gudtest::GudTest {
protected:
    // The doubles' state is global and outlives a test, so it is all set again here: a valid car,
    // seven empty rows, a non-null view and no recorded calls.
    void SetUp() override
    {
        GudTest::SetUp();
        g_car = tagGMAPCARINFO{};
        g_car.stCoord = {11930000, 57700000};
        g_carResult = 0;
        for (tagGPOI &row : g_rows) row = tagGPOI{};
        g_rowsResult = 0;
        // Just a non-null address; the doubles above never read through it.
        static int s_view;
        g_view = &s_view;
        g_angleCalls.clear();
    }
};

TEST_F(GudQueries, DestinationAngleTargets)
{
    int32_t angle = -1;
    EXPECT_EQ(GUD_GetDestinationAngle(0, nullptr), GUD_ERR_ARGUMENT);
    // The destination not set: 0 and the angle not written.
    EXPECT_EQ(GUD_GetDestinationAngle(0, &angle), GUD_OK);
    // The -1 from before the call is still there, which proves that the OK result came without a
    // write.
    EXPECT_EQ(angle, -1);
    EXPECT_TRUE(g_angleCalls.empty());
    // No way point with a coordinate: 3.
    g_rows[2].stCoord = {0, 57701000};
    // Row 2 has a y but x is 0, so it is passed over as a way point.
    EXPECT_EQ(GUD_GetDestinationAngle(1, &angle), GUD_ERR_DATA);
    // The first way point with a coordinate, the destination otherwise; the
    // screen angle truncated to whole degrees.
    g_rows[3].stCoord = {11931000, 57702000};
    g_rows[4].stCoord = {11932000, 57703000};
    g_rows[6].stCoord = {11939000, 57709000};
    // Rows 3 and 4 are both usable, so the expected target 11931000, 57702000 shows that the lower
    // row wins.
    ASSERT_EQ(GUD_GetDestinationAngle(1, &angle), GUD_OK);
    EXPECT_EQ(angle, 123);
    ASSERT_EQ(GUD_GetDestinationAngle(0, &angle), GUD_OK);
    // Two calls in all: the queries refused earlier never reached the angle calculation.
    ASSERT_EQ(g_angleCalls.size(), 2u);
    EXPECT_EQ(g_angleCalls[0], (std::vector<int32_t>{11930000, 57700000, 11931000, 57702000}));
    EXPECT_EQ(g_angleCalls[1], (std::vector<int32_t>{11930000, 57700000, 11939000, 57709000}));
    // Missing car, journey or view.
    g_view = nullptr;
    EXPECT_EQ(GUD_GetDestinationAngle(0, &angle), GUD_ERR_FAIL);
    // The view is still null here, yet the result changes from FAIL to DATA: a journey or car
    // failure takes precedence over a missing view.
    g_rowsResult = 6;
    EXPECT_EQ(GUD_GetDestinationAngle(0, &angle), GUD_ERR_DATA);
    g_rowsResult = 0;
    g_carResult = 1;
    EXPECT_EQ(GUD_GetDestinationAngle(0, &angle), GUD_ERR_DATA);
}

TEST_F(GudQueries, StartDirectionFromTheCar)
{
    int32_t distance = -1, direction = -1;
    EXPECT_EQ(GUD_GetStartDirection(nullptr, &direction), GUD_ERR_ARGUMENT);
    EXPECT_EQ(GUD_GetStartDirection(&distance, &direction), GUD_ERR_DATA);  // no start
    // The start 1 km north of the car (a millionth of a degree of latitude is
    // 0.111 m), then 1 km south.
    g_stJourney.astJourney[0].stCoord = {11930000, 57700000 + 8993};
    ASSERT_EQ(GUD_GetStartDirection(&distance, &direction), GUD_OK);
    // 8993 units of 0.111 m make about 998 m, which the tolerance of 10 covers.
    EXPECT_NEAR(distance, 1000, 10);
    const int32_t north = direction;
    g_stJourney.astJourney[0].stCoord = {11930000, 57700000 - 8993};
    ASSERT_EQ(GUD_GetStartDirection(&distance, &direction), GUD_OK);
    EXPECT_NEAR(distance, 1000, 10);
    // Compares the two directions with each other, so no particular zero direction is assumed.
    // Adding 360 keeps the remainder from going negative: 0 - 180 + 360 gives 180.
    EXPECT_EQ((direction - north + 360) % 360, 180);
}

TEST_F(GudQueries, GuideFlagsAsATable)
{
    struct Row {
        const char *what;
        int32_t zoomAllowed, zoomShown, posts, signMetres;
        int32_t flags;
    };
    // The flags are bits: 1 for the junction view, 2 for a guide post, 4 for a sign post within
    // 500 m. The last row gives 1 + 2 + 4 = 7 and uses 3 and 2 for the view parameters, so values
    // other than 1 count as set too.
    const std::vector<Row> rows = {
        {"nothing", 0, 0, 0, -1, 0},
        {"junction view permitted but not shown", 1, 0, 0, -1, 0},
        {"junction view shown", 1, 1, 0, -1, 1},
        {"guide post", 0, 0, 2, -1, 2},
        {"sign post at 500 m", 0, 0, 0, 500, 4},
        {"sign post at 501 m", 0, 0, 0, 501, 0},
        {"all three", 3, 2, 1, 20, 7},
    };
    kernel().guided = routeHandle(0);
    for (const Row &r : rows) {
        kernel().params[1] = r.zoomAllowed;
        kernel().params[2] = r.zoomShown;
        kernel().guidePosts = r.posts;
        kernel().signPostMetres = r.signMetres;
        // A start value no row expects, so a row with flags 0 passes only if the 0 was really
        // written.
        int32_t flags = -5;
        EXPECT_EQ(GUD_GetGuideFlags(&flags), GUD_OK) << r.what;
        EXPECT_EQ(flags, r.flags) << r.what;
    }
    EXPECT_EQ(fake::calls().back().text(), "MEK_GUIDE_GetSignPost(1, 0)");
    // The user moved the map away: -1 and the flags untouched.
    kernel().mapMoved = 1;
    int32_t flags = 99;
    EXPECT_EQ(GUD_GetGuideFlags(&flags), GUD_ERR_FAIL);
    EXPECT_EQ(flags, 99);
    // The map still counts as moved, so NOT_GUIDING here shows that the missing route is reported
    // first.
    kernel().guided = nullptr;
    EXPECT_EQ(GUD_GetGuideFlags(&flags), GUD_ERR_NOT_GUIDING);
    EXPECT_EQ(GUD_GetGuideFlags(nullptr), GUD_ERR_ARGUMENT);
}

TEST_F(GudQueries, RoadAtACoordinate)
{
    const tagGCOORD at = {11931000, 57702000};
    tagGROADATCOORD road{};
    EXPECT_EQ(GUD_GetRoadInfoByCoord(nullptr, &road), GUD_ERR_ARGUMENT);
    EXPECT_EQ(GUD_GetRoadInfoByCoord(&at, nullptr), GUD_ERR_ARGUMENT);
    // An x of 0 is refused as an argument, before the area lookup that gives NO_MAP below.
    const tagGCOORD west = {0, 57702000};
    EXPECT_EQ(GUD_GetRoadInfoByCoord(&west, &road), GUD_ERR_ARGUMENT);
    // No area covers it: 13.
    EXPECT_EQ(GUD_GetRoadInfoByCoord(&at, &road), GUD_ERR_NO_MAP);
    // With an area code set, the query gets past the NO_MAP refusal and on to the road search.
    kernel().adminCode = 440106;
    // No road in range: -1.
    EXPECT_EQ(GUD_GetRoadInfoByCoord(&at, &road), GUD_ERR_FAIL);
    EXPECT_EQ(fake::calls().back().text(), "MEK_MAP_GetBindRoad(0, -1, 0, 0, 0, 2500, 11931000, 57702000, 1)");
    // A road: its name (63 units at most), distance and bound point.
    tagVMBINDROADINFO found = boundRoad(612, std::string(70, 'K'), at.x + 8, at.y + 9);
    kernel().bindMode[0] = {found};
    ASSERT_EQ(GUD_GetRoadInfoByCoord(&at, &road), GUD_OK);
    EXPECT_EQ(textOf(road.szName), u16(std::string(63, 'K')));
    EXPECT_EQ(road.lDistance, 5);
    EXPECT_EQ(road.lValue, 35);
    EXPECT_EQ(road.stBound.x, at.x + 11);  // the second point: inside a segment
    EXPECT_EQ(road.stBound.y, at.y + 13);
    // Changes the road held by the kernel double; found was copied into it, so editing found would
    // have no effect.
    kernel().bindMode[0][0].lKind = 0;   // else the first point
    ASSERT_EQ(GUD_GetRoadInfoByCoord(&at, &road), GUD_OK);
    EXPECT_EQ(road.stBound.x, at.x + 8);
}

TEST_F(GudQueries, NearestPoiName)
{
    GCHAR text[8];
    std::u16string name = u"Central Station";
    // The bound includes name.size() so that the terminator is copied as well.
    for (size_t i = 0; i <= name.size(); ++i) g_pstPoiSearch->stCurrent.szName[i] = name[i];
    EXPECT_EQ(GUD_GetNearestPOIName(11931000, 57702000, text, 8), 1);
    EXPECT_EQ(textOf(text), u"Central");  // at most 8 units, the terminator included
    EXPECT_EQ(GUD_GetNearestPOIName(11931000, 57702000, nullptr, 8), 0);
    EXPECT_EQ(GUD_GetNearestPOIName(0, 57702000, text, 8), 0);
    // A nonzero result of the POI request turns the same call, which succeeded above, into 0.
    fake::setResult("POI_RequestNearestPOI", 1);
    EXPECT_EQ(GUD_GetNearestPOIName(11931000, 57702000, text, 8), 0);
}

TEST_F(GudQueries, MissedWayPointTrafficAndJunctionView)
{
    int32_t number = 0;
    EXPECT_EQ(GUD_GetLastMissedWaypoint(nullptr), GUD_ERR_ARGUMENT);
    EXPECT_EQ(GUD_GetLastMissedWaypoint(&number), GUD_ERR_FAIL);
    kernel().missed = 3;
    EXPECT_EQ(GUD_GetLastMissedWaypoint(&number), GUD_OK);
    EXPECT_EQ(number, 3);

    int32_t result = -7;
    EXPECT_EQ(GUD_UpdateGuideTrafficInfo(nullptr, nullptr), GUD_ERR_ARGUMENT);
    // A null route stands for the guided one, and none is set yet. A route that is not in the list
    // is refused as an argument instead, until GUD_AddGuideRoute adds it.
    EXPECT_EQ(GUD_UpdateGuideTrafficInfo(nullptr, &result), GUD_ERR_NOT_GUIDING);
    EXPECT_EQ(GUD_UpdateGuideTrafficInfo(routeHandle(1), &result), GUD_ERR_ARGUMENT);
    ASSERT_EQ(GUD_AddGuideRoute(routeHandle(1)), 0);
    // The kernel's value comes back through the out parameter, while the return value stays
    // GUD_OK.
    kernel().trafficResult = 2;
    EXPECT_EQ(GUD_UpdateGuideTrafficInfo(routeHandle(1), &result), GUD_OK);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(fake::calls().back().text(), "MEK_GUIDE_UpdateTrafficInfo(" + fake::argValue(routeHandle(1)) + ")");

    // Parameter 1 is the junction view permission that the guide flags read; closing the view sets
    // it back to 0.
    kernel().params[1] = 1;
    EXPECT_EQ(GUD_CloseZoomView(), GUD_OK);
    EXPECT_EQ(kernel().params[1], 0);
}

}  // namespace
