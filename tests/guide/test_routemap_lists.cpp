// The route lists: the road list and the maneuver list of a guide route.
//
// Expectations come from the route's own geometry and road records: the
// distances are prefix sums of the road lengths, the points the roads' last
// shape points, the start heading the fixture's course between shape points
// (x scaled by the cosine of the latitude), the way-point sides the side of
// the point as the test placed it (north of an eastbound road is left). The
// name rules are checked on hand-made routes whose roads carry names of
// their own, so that every expected name says which road gave it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Engine/frame/base/ggeometry.h"
#include "Engine/frame/base/gmem.h"
#include "Engine/guide/kernel/guidedata.h"
#include "Engine/guide/kernel/guidepro.h"
#include "Engine/guide/kernel/routemap.h"
#include "Engine/guide/kernel/rsx_config.h"
#include "Engine/route/rou_guide.h"
#include "tests/guide/guide_fixture.h"
#include "tests/guide/guide_globals.h"

namespace {

using namespace navi::guidetest;

constexpr uint32_t kSideBit = 0x80000000u;

std::u16string text(const GCHAR *s) { return u16(s); }

// Builds a described route after adjust has edited its byte-form description.
RoutePtr buildAdjusted(const RouteSpec &spec, const std::function<void(gb::Route &)> &adjust)
{
    gb::Route r = describe(spec);
    adjust(r);
    const std::vector<uint8_t> bytes = gb::exBytes(r);
    return RoutePtr(RoutePro_GetGuideRouteFromBufferEx(bytes.data(), static_cast<int32_t>(bytes.size())));
}

// A journey point at p named name (UTF-8).
gb::Journey journey(const tagGPOINT &p, const char *name)
{
    gb::Journey j;
    j.coord = {p.x, p.y, 0};
    j.navi = {p.x, p.y, 0};
    j.name = name;
    return j;
}

// A road of n points 10 m apart from p at course degrees.
RoadSpec road(const tagGPOINT &p, int32_t n, double course, int32_t code = 0, uint8_t kind = rc::kKindRoad)
{
    RoadSpec s;
    s.points = line(p, n, 10.0, course);
    s.code = code;
    s.kind = kind;
    return s;
}

// Appends road after the last road of spec, starting at its end.
void follow(RouteSpec &spec, int32_t n, double course, int32_t code = 0, uint8_t kind = rc::kKindRoad)
{
    const tagGPOINT at = spec.roads.empty() ? kOrigin : spec.roads.back().points.back();
    spec.roads.push_back(road(at, n, course, code, kind));
}

const uint32_t kLeft = mc::codeOf(mc::Turn::Left);
const uint32_t kRight = mc::codeOf(mc::Turn::Right);

class RoutemapLists : public ::testing::Test {
protected:
    GuideGlobals globals;

    void SetUp() override
    {
        globals.setText(GUIDE_TEXT_UNKNOWN_ROAD, "Unknown road");
        globals.setText(GUIDE_TEXT_START, "Start here");
        globals.setText(GUIDE_TEXT_DESTINATION, "Destination");
        globals.setText(GUIDE_TEXT_DEST_RIGHT, "Destination on the right");
        globals.setText(GUIDE_TEXT_DEST_LEFT, "Destination on the left");
        globals.setText(GUIDE_TEXT_TOLL, "Toll");
        globals.setText(GUIDE_TEXT_WAYPOINT, "Via point");
    }
    void TearDown() override
    {
        // The kernel frees the cached lists at stop, the inner buffer first.
        for (void **slot : {&g_pstGuideNodeInfo, &g_pstManeuverNodeInfo, &g_pstGuideTimeInfo}) {
            auto *head = static_cast<tagVMROUTELIST *>(*slot);
            if (head != nullptr) Gfree(head->pInner);
            Gfree(head);
            *slot = nullptr;
        }
    }

    // The route's extended table, statistics and name arena, as guidance prepares them.
    static void prepare(tagGUIDEROUTE *r)
    {
        ASSERT_NE(GuidePro_Ex(r), nullptr);
        GuidePro_GetStatInfo(r);
        GuidePro_GetRouteRoadNameEX(r);
    }

    // Gives road k of r the name text (ASCII).
    static void name(tagGUIDEROUTE *r, int32_t k, const char *ascii)
    {
        tagGUIDENAMEARENA *a = GuidePro_NameArenaCreate(r, GUIDE_NAME_TEXT_BLOCK);
        ASSERT_NE(a, nullptr);
        tagGVAEOBJECTID id = r->pstEx->pstRoads[k].pstRoad->stKey;
        id.u8LayerID = GUIDE_ROAD_LAYER;
        id.unObjectID = 50000u + static_cast<uint32_t>(k);
        const std::u16string t = u16(ascii);
        r->pstEx->pstRoads[k].nNameIndex = GuidePro_NameArenaAppend(a, &id, reinterpret_cast<const GCHAR *>(t.c_str()));
        ASSERT_GE(r->pstEx->pstRoads[k].nNameIndex, 0);
    }

    static std::vector<tagVMROUTELISTREC> roadList(tagGUIDEROUTE *r)
    {
        tagVMROUTELISTREC *recs = nullptr;
        const int32_t n = RouteMap_GetStaticRoadList(r, &recs);
        return n > 0 && recs != nullptr ? std::vector<tagVMROUTELISTREC>(recs, recs + n) : std::vector<tagVMROUTELISTREC>{};
    }
    static std::vector<tagVMROUTELISTREC> maneuverList(tagGUIDEROUTE *r)
    {
        tagVMROUTELISTREC *recs = nullptr;
        const int32_t n = RouteMap_GetManeuverList(r, &recs);
        return n > 0 && recs != nullptr ? std::vector<tagVMROUTELISTREC>(recs, recs + n) : std::vector<tagVMROUTELISTREC>{};
    }

    // A record of road k in a list, null when the list has none.
    static const tagVMROUTELISTREC *recordOf(const std::vector<tagVMROUTELISTREC> &list, int32_t k)
    {
        for (size_t i = 1; i + 1 < list.size(); ++i)
            if (list[i].nRecord == k + 1) return &list[i];
        return nullptr;
    }
};

// Distances, points and record numbers every list must hold: prefix sums of
// the road lengths, road ends, the destination at the route length.
void checkDistances(const tagGUIDEROUTE *r, const std::vector<tagVMROUTELISTREC> &list)
{
    std::vector<int32_t> end(static_cast<size_t>(r->nRoadCount));
    int32_t sum = 0;
    for (int32_t k = 0; k < r->nRoadCount; ++k) {
        sum += r->pstEx->pstRoads[k].pstRoad->usLength;
        end[static_cast<size_t>(k)] = sum;
    }
    const int32_t length = sum;
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list.front().nRemain, length);
    EXPECT_EQ(list.front().nFromStart, 0);
    EXPECT_EQ(list.front().nRecord, 0);
    int32_t prevRecord = 0;
    int32_t travelled = 0;
    for (size_t i = 1; i < list.size(); ++i) {
        const tagVMROUTELISTREC &rec = list[i];
        SCOPED_TRACE(::testing::Message() << "record " << i << " of road " << rec.nRecord - 1);
        ASSERT_GT(rec.nRecord, prevRecord);
        ASSERT_LE(rec.nRecord, r->nRoadCount);
        prevRecord = rec.nRecord;
        const int32_t k = rec.nRecord - 1;
        EXPECT_EQ(rec.nFromStart, end[static_cast<size_t>(k)]);
        EXPECT_EQ(rec.nRemain + rec.nFromStart, length);
        EXPECT_GE(rec.nFromPrev, 0);
        travelled += rec.nFromPrev;
        EXPECT_EQ(travelled, rec.nFromStart);
        if (i + 1 < list.size()) {
            const tagGUIDEROAD *road = r->pstEx->pstRoads[k].pstRoad;
            const tagGPOINT &last = road->pstPoints[road->usPointCount - 1];
            EXPECT_EQ(rec.nX, last.x);
            EXPECT_EQ(rec.nY, last.y);
            EXPECT_EQ(GuidePro_IsSameRoadID(&rec.stRoadID, &road->stKey), 1);
            EXPECT_EQ(rec.nCode, road->nMarker);
            EXPECT_EQ(rec.ucOwnClass, road->ucClass);
            EXPECT_EQ((rec.unImage & kSideBit) != 0, (road->ucTypeFlags & GUIDE_RD_LINK_TURN_SIDE) != 0);
        }
    }
    const tagVMROUTELISTREC &dest = list.back();
    EXPECT_EQ(dest.nCode, static_cast<int32_t>(mc::kCodeDestination));
    EXPECT_EQ(dest.nRemain, 0);
    EXPECT_EQ(dest.nRecord, r->nRoadCount);
    EXPECT_EQ(dest.ucNextClass, 0);
    EXPECT_EQ(dest.ucNextKind, 0);
    EXPECT_EQ(list.front().nCode, static_cast<int32_t>(mc::kCodeStart));
    EXPECT_EQ(list.front().ucOwnClass, 0);
}

// The course from a road's first point to its first point more than 10.9 m
// along it (the last point when none is).
float expectedStartHeading(const tagGUIDEROAD *road)
{
    double along = 0;
    const tagGPOINT *p = road->pstPoints;
    for (int32_t k = 1; k < road->usPointCount; ++k) {
        along += metresBetween(p[k - 1], p[k]);
        if (along > 10.9) return courseOf(p[0], p[k]);
    }
    return courseOf(p[0], p[road->usPointCount - 1]);
}

double angleGap(double a, double b)
{
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

TEST_F(RoutemapLists, CityRouteRoadAndManeuverLists)
{
    std::shared_ptr<tagGUIDEROUTE> city = cityCrossRoute();
    if (city == nullptr) GTEST_SKIP() << "no sample city in this build";
    tagGUIDEROUTE *r = city.get();
    prepare(r);
    const int32_t n = r->nRoadCount;
    ASSERT_GT(n, 5);

    const std::vector<tagVMROUTELISTREC> roads = roadList(r);
    ASSERT_EQ(static_cast<int32_t>(roads.size()), n + 1);
    checkDistances(r, roads);
    for (int32_t k = 0; k + 1 < n; ++k) EXPECT_EQ(roads[static_cast<size_t>(k) + 1].nRecord, k + 1);
    // The start: its point, the heading along road 0.
    const tagGUIDEROAD *first = r->pstEx->pstRoads[0].pstRoad;
    EXPECT_EQ(roads[0].nX, r->astProj[0].nX);
    EXPECT_EQ(roads[0].nY, r->astProj[0].nY);
    EXPECT_LE(angleGap(roads[0].nHeadingOrSide, expectedStartHeading(first)), 1.0);
    EXPECT_EQ(roads[0].ucNextClass, first->ucClass);
    EXPECT_EQ(roads[0].ucNextKind, first->ucKind);
    // Road list: the next name and its class and kind come from the next road.
    for (int32_t k = 0; k + 1 < n; ++k) {
        const tagVMROUTELISTREC &rec = roads[static_cast<size_t>(k) + 1];
        const tagGUIDEROAD *next = r->pstEx->pstRoads[k + 1].pstRoad;
        EXPECT_EQ(rec.ucNextClass, next->ucClass) << "road " << k;
        EXPECT_EQ(rec.ucNextKind, next->ucKind) << "road " << k;
    }

    // Maneuver list: exactly the roads whose action type takes a prompt, the
    // same figures as in the road list, distances from the previous maneuver.
    const std::vector<tagVMROUTELISTREC> maneuvers = maneuverList(r);
    std::vector<int32_t> expected;
    for (int32_t k = 0; k + 1 < n; ++k)
        if (IsSoundRoad(RouteSouEx_GetActionSouType(r->pstEx->pstRoads[k].usActionID)) != 0) expected.push_back(k);
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(maneuvers.size(), expected.size() + 2);
    EXPECT_EQ(static_cast<int32_t>(maneuvers.size()), RouteMap_CalcSoundRoadNum(r));
    checkDistances(r, maneuvers);
    int32_t named = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        const tagVMROUTELISTREC &m = maneuvers[i + 1];
        const tagVMROUTELISTREC &same = roads[static_cast<size_t>(expected[i]) + 1];
        EXPECT_EQ(m.nRecord, expected[i] + 1);
        EXPECT_NE(m.nCode, 0);
        EXPECT_EQ(m.unImage, same.unImage);
        EXPECT_EQ(m.pszName, same.pszName);
        // The name giver is never a connector (unless at a way point or the last road).
        int32_t giver = expected[i] + 1;
        while (giver < n - 1 && rc::guidanceConnector(r->pstEx->pstRoads[giver].pstRoad->ucKind)) ++giver;
        EXPECT_EQ(m.ucNextKind, r->pstEx->pstRoads[giver].pstRoad->ucKind) << "maneuver road " << expected[i];
        EXPECT_EQ(m.ucNextClass, r->pstEx->pstRoads[giver].pstRoad->ucClass) << "maneuver road " << expected[i];
        // A turn is named by that road (the unknown-road text for a road without a name).
        if (RouteSouEx_GetActionSouType(r->pstEx->pstRoads[expected[i]].usActionID) == mc::kActionTypeTurn) {
            const GCHAR *own = guidedata_GetRoadNamePt(r, r->pstEx->pstRoads[giver].nNameIndex);
            EXPECT_EQ(text(m.pszNextName), own != nullptr && own[0] != 0 ? text(own) : u"Unknown road")
                << "maneuver road " << expected[i];
            if (own != nullptr && own[0] != 0) ++named;
        }
    }
    EXPECT_EQ(maneuvers.front().nHeadingOrSide, roads.front().nHeadingOrSide);
    EXPECT_GT(named, 0) << "the sample city's roads have names";
}

TEST_F(RoutemapLists, NextNamesSkipConnectorsAndGatePairs)
{
    // 0 Alpha (left) -> 1 Ramp (connector) -> 2 Beta (right) -> 3 Gate A, 4 Gate B
    // (a gate pair, B turns) -> 5 Gamma (right) -> 6 Delta (the last road).
    RouteSpec spec;
    follow(spec, 5, 0, kLeft);
    follow(spec, 3, 90, 0, rc::kKindConnector);
    follow(spec, 5, 90, kRight);
    follow(spec, 3, 0, 0, 10);
    follow(spec, 3, 0, mc::codeOf(mc::Turn::SlightLeft), 10);
    follow(spec, 5, 10, kRight);
    follow(spec, 5, -80);
    spec.roads[1].cls = rc::kClassLink;
    RoutePtr route = buildRoute(spec);
    ASSERT_NE(route, nullptr);
    tagGUIDEROUTE *r = route.get();
    prepare(r);
    const char *names[] = {"Alpha", "Ramp", "Beta", "Gate A", "Gate B", "Gamma", "Delta"};
    for (int32_t k = 0; k < 7; ++k) name(r, k, names[k]);

    const std::vector<tagVMROUTELISTREC> roads = roadList(r);
    ASSERT_EQ(roads.size(), 8u);
    checkDistances(r, roads);
    // Road list: the next road names each record; the start names road 0.
    EXPECT_EQ(text(roads[0].pszName), u"Start here");
    EXPECT_EQ(text(roads[0].pszNextName), u"Alpha");
    for (int32_t k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(text(roads[static_cast<size_t>(k) + 1].pszName), u16(names[k]));
        EXPECT_EQ(text(roads[static_cast<size_t>(k) + 1].pszNextName), u16(names[k + 1]));
    }
    EXPECT_EQ(roads[1].ucNextKind, rc::kKindConnector);
    EXPECT_EQ(roads[1].ucNextClass, rc::kClassLink);

    // Maneuver list: Alpha, Beta, Gate B, Gamma; the connector and the gate pair never name a turn.
    const std::vector<tagVMROUTELISTREC> maneuvers = maneuverList(r);
    struct Row {
        int32_t road;
        const char *next;
        uint8_t nextKind;
    };
    const Row rows[] = {{0, "Beta", rc::kKindRoad}, {2, "Gamma", rc::kKindRoad}, {4, "Gamma", rc::kKindRoad},
                        {5, "Delta", rc::kKindRoad}};
    ASSERT_EQ(maneuvers.size(), std::size(rows) + 2);
    checkDistances(r, maneuvers);
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].road);
        const tagVMROUTELISTREC &m = maneuvers[i + 1];
        EXPECT_EQ(m.nRecord, rows[i].road + 1);
        EXPECT_EQ(text(m.pszName), u16(names[rows[i].road]));
        EXPECT_EQ(text(m.pszNextName), u16(rows[i].next));
        EXPECT_EQ(m.ucNextKind, rows[i].nextKind);
    }
    // The destination: the last road's name, then the destination's own name.
    EXPECT_EQ(text(maneuvers.back().pszName), u"Delta");
    EXPECT_EQ(text(maneuvers.back().pszNextName), u"Destination");
    // Maneuver roads counted over the whole route (the last road included), plus one.
    EXPECT_EQ(RouteMap_CalcSoundRoadNum(r), 4 + 1 + 1);
}

TEST_F(RoutemapLists, WayPointSidesNamesAndDestination)
{
    // Eastbound roads; way point 1 lies 20 m north of the end of road 1 (left
    // of the road), way point 2 20 m south of the end of road 3 (right). Road 2
    // is a connector; road 3 is a connector too, but it ends at a way point,
    // so it is no skipped connector.
    RouteSpec spec;
    follow(spec, 5, 0, kLeft);
    follow(spec, 5, 0, static_cast<int32_t>(mc::kCodeWayPointBase) + 1);
    follow(spec, 5, 0, 0, rc::kKindConnector);
    follow(spec, 5, 0, static_cast<int32_t>(mc::kCodeWayPointBase) + 2, rc::kKindConnector);
    follow(spec, 5, 0);
    spec.roads[2].cls = rc::kClassLink;
    spec.roads[3].cls = rc::kClassMajorLink;
    const tagGPOINT wp1 = offset(spec.roads[1].points.back(), 0, 20);
    const tagGPOINT wp2 = offset(spec.roads[3].points.back(), 0, -20);
    const tagGPOINT start = spec.roads[0].points.front();
    const tagGPOINT dest = spec.roads[4].points.back();
    const tagGPOINT destPlace = offset(dest, 5, 15);
    struct Case {
        const char *wp1Name, *destName;
        int32_t destSide;
        const char16_t *wp1Expect, *destExpect;
    };
    const Case cases[] = {
        {"No Defined Road", "未知道路", 2, u"Via point", u"Destination on the left"},
        {"未知道路", "", 1, u"Via point", u"Destination on the right"},
        {"", "Unknown road", 0, u"Via point", u"Destination"},
        {"Fish market", "Opera", 2, u"Fish market", u"Opera"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wp1Name);
        RoutePtr route = buildAdjusted(spec, [&](gb::Route &g) {
            g.journeys = {journey(start, "Home"), journey(wp1, c.wp1Name), journey(wp2, "Harbour"),
                          journey(destPlace, c.destName)};
            const tagGPOINT at[] = {start, wp1, wp2, destPlace};
            for (size_t k = 0; k < 4; ++k) {
                g.points[k] = {};
                g.points[k].key = g.roads[k == 0 ? 0 : k == 1 ? 1 : k == 2 ? 3 : 4].key;
                g.points[k].x = at[k].x;
                g.points[k].y = at[k].y;
            }
            g.projections[0] = {start.x, start.y, 0, start.x, start.y, 0};
            const tagGPOINT e1 = spec.roads[1].points.back(), e3 = spec.roads[3].points.back();
            g.projections[1] = {wp1.x, wp1.y, 0, e1.x, e1.y, 0};
            g.projections[2] = {wp2.x, wp2.y, 0, e3.x, e3.y, 0};
            g.projections[3] = {dest.x, dest.y, 0, destPlace.x, destPlace.y, 0};
            g.roadIndex = {-1, 1, 3, 4, 0, 0, 0};
            g.destSide = c.destSide;
        });
        ASSERT_NE(route, nullptr);
        tagGUIDEROUTE *r = route.get();
        ASSERT_EQ(r->nPointCount, 4);
        prepare(r);
        for (int32_t k = 0; k < 5; ++k) name(r, k, ("Street " + std::to_string(k)).c_str());

        for (const auto &list : {roadList(r), maneuverList(r)}) {
            checkDistances(r, list);
            const tagVMROUTELISTREC *at1 = recordOf(list, 1);
            const tagVMROUTELISTREC *at3 = recordOf(list, 3);
            ASSERT_NE(at1, nullptr);
            ASSERT_NE(at3, nullptr);
            EXPECT_EQ(at1->nHeadingOrSide, 2);   // left
            EXPECT_EQ(at3->nHeadingOrSide, 1);   // right
            EXPECT_EQ(text(at1->pszNextName), c.wp1Expect);
            EXPECT_EQ(text(at3->pszNextName), u"Harbour");
            // The start at the start point, the destination at its own place.
            EXPECT_EQ(list.front().nX, start.x);
            EXPECT_EQ(list.front().nY, start.y);
            EXPECT_EQ(text(list.front().pszNextName), u"Street 0");
            const tagVMROUTELISTREC &d = list.back();
            EXPECT_EQ(d.nX, destPlace.x);
            EXPECT_EQ(d.nY, destPlace.y);
            EXPECT_EQ(d.nHeadingOrSide, c.destSide);
            EXPECT_EQ(text(d.pszName), u"Street 4");
            EXPECT_EQ(text(d.pszNextName), c.destExpect);
            // Roads that do not end at a way point carry no side.
            const tagVMROUTELISTREC *at0 = recordOf(list, 0);
            ASSERT_NE(at0, nullptr);
            EXPECT_EQ(at0->nHeadingOrSide, 0);
        }
        // The road list takes the next road's class; the maneuver list skips
        // the plain connector but not the one ending at way point 2.
        const std::vector<tagVMROUTELISTREC> roads = roadList(r);
        ASSERT_NE(recordOf(roads, 1), nullptr);
        EXPECT_EQ(recordOf(roads, 1)->ucNextClass, rc::kClassLink);
        const std::vector<tagVMROUTELISTREC> maneuvers = maneuverList(r);
        ASSERT_NE(recordOf(maneuvers, 0), nullptr);
        EXPECT_EQ(text(recordOf(maneuvers, 0)->pszNextName), u"Street 1");
        ASSERT_NE(recordOf(maneuvers, 1), nullptr);
        EXPECT_EQ(recordOf(maneuvers, 1)->ucNextClass, rc::kClassMajorLink);
        EXPECT_EQ(recordOf(maneuvers, 1)->ucNextKind, rc::kKindConnector);
        EXPECT_EQ(recordOf(maneuvers, 2), nullptr);   // the plain connector is no maneuver
        TearDown();
    }
}

TEST_F(RoutemapLists, StartHeadingLooksPastElevenMetres)
{
    // Road 0's shapes: the heading points at the first shape point more than
    // 10.9 m along the road, with x scaled by the cosine of the latitude.
    struct Case {
        const char *what;
        std::vector<std::pair<double, double>> steps;   // metres east, north from the previous point
        double expect;                                   // degrees counter-clockwise from east
    };
    const Case cases[] = {
        {"6 m east then north: the second point is past", {{6, 0}, {0, 6}, {0, 20}}, 45.0},
        {"two short steps east, then north-east", {{5, 0}, {5, 0}, {30, 30}}, 36.8699},
        {"straight north-east", {{30, 30}, {30, 30}}, 45.0},
        {"west", {{-40, 0}}, 180.0},
        {"south-west", {{-25, -25}, {-1, -1}}, 225.0},
        {"road shorter than the reach: its last point", {{3, 0}, {0, 3}}, 45.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RouteSpec spec;
        RoadSpec first;
        first.points = {kOrigin};
        for (const auto &[e, nth] : c.steps) first.points.push_back(offset(first.points.back(), e, nth));
        spec.roads.push_back(first);
        follow(spec, 4, 0, kLeft);
        follow(spec, 4, 90);
        RoutePtr route = buildRoute(spec);
        ASSERT_NE(route, nullptr);
        prepare(route.get());
        const std::vector<tagVMROUTELISTREC> roads = roadList(route.get());
        ASSERT_EQ(roads.size(), 4u);
        EXPECT_LE(angleGap(roads[0].nHeadingOrSide, c.expect), 1.0) << roads[0].nHeadingOrSide;
        // The same as the fixture's course.
        EXPECT_LE(angleGap(roads[0].nHeadingOrSide, expectedStartHeading(route->pstEx->pstRoads[0].pstRoad)), 1.0);
        TearDown();
    }
}

TEST_F(RoutemapLists, TurnImagesTollNamesAndLanes)
{
    // 0 way point 1, 1 turn (side flag, lanes), 2 roundabout road after the
    // turn, 3 roundabout road after road 2, 4 toll with a named signpost, 5
    // toll without one, 6 last road.
    RouteSpec spec;
    follow(spec, 4, 0, static_cast<int32_t>(mc::kCodeWayPointBase) + 1);
    follow(spec, 4, 0, kLeft);
    follow(spec, 4, 90, mc::codeOf(mc::Turn::Roundabout, 2), rc::kKindRoundabout);
    follow(spec, 4, 0, mc::codeOf(mc::Turn::RoundaboutExit), rc::kKindRoundabout);
    follow(spec, 4, 0);
    follow(spec, 4, 0);
    follow(spec, 4, 0);
    spec.roads[1].link |= GUIDE_RD_LINK_TURN_SIDE;
    spec.roads[2].link |= GUIDE_RD_LINK_ROUNDABOUT;
    spec.roads[3].link |= GUIDE_RD_LINK_ROUNDABOUT;
    gb::Guide guide;
    gb::Item entry;
    entry.flag = GUIDE_ITEM_KIND_MANEUVER;
    entry.value = GUIDE_POST_TOLL;
    entry.entries = {{78, GUIDE_NAME_ITEM_EXIT_NUMBER, 0}, {77, GUIDE_NAME_ITEM_TOLL, 0}};
    guide.items = {entry};
    spec.roads[4].guide = guide;
    RoutePtr route = buildAdjusted(spec, [&](gb::Route &g) {
        const tagGPOINT end0 = spec.roads[0].points.back();
        g.journeys.insert(g.journeys.begin() + 1, journey(end0, "Corner"));
        g.points[2] = g.points[1];
        g.points[1] = {};
        g.points[1].key = g.roads[0].key;
        g.points[1].x = end0.x;
        g.points[1].y = end0.y;
        g.projections[2] = g.projections[1];
        g.projections[1] = {end0.x, end0.y, 0, end0.x, end0.y, 0};
        g.roadIndex = {-1, 0, 6, 0, 0, 0, 0};
    });
    ASSERT_NE(route, nullptr);
    tagGUIDEROUTE *r = route.get();
    prepare(r);
    // Names: the signpost's toll name and exit number in the arena (the
    // map has none of these ids).
    tagGUIDENAMEARENA *a = GuidePro_NameArenaCreate(r, GUIDE_NAME_TEXT_BLOCK);
    ASSERT_NE(a, nullptr);
    tagGVAEOBJECTID id = r->pstEx->pstRoads[4].pstRoad->stKey;
    id.u8LayerID = GUIDE_ROAD_LAYER;
    id.unObjectID = 78;
    const std::u16string exitNo = u"12", toll = u"North Gate";
    ASSERT_GE(GuidePro_NameArenaAppend(a, &id, reinterpret_cast<const GCHAR *>(exitNo.c_str())), 0);
    id.unObjectID = 77;
    const int32_t tollAt = GuidePro_NameArenaAppend(a, &id, reinterpret_cast<const GCHAR *>(toll.c_str()));
    ASSERT_GE(tollAt, 0);
    // The toll gates take the toll action (no table code maps to it).
    for (int32_t k : {4, 5}) r->pstEx->pstRoads[k].usActionID = mc::kFacilities[0].action;
    ASSERT_EQ(RouteSouEx_GetActionSouType(mc::kFacilities[0].action), mc::kActionTypeToll);
    // Lanes on road 1 (set in memory: the compact form does not carry them here).
    uint16_t lanes[3] = {0x1, 0x2, 0x4};
    r->pstEx->pstRoads[1].pstRoad->ucAttrCount = 3;
    r->pstEx->pstRoads[1].pstRoad->pusAttrs = lanes;

    const std::vector<tagVMROUTELISTREC> roads = roadList(r);
    ASSERT_EQ(roads.size(), 8u);
    auto image = [&](int32_t action) { return static_cast<uint32_t>(RouteSouEx_GetTurnImgID(action)); };
    const tagGUIDEROADEX *e = r->pstEx->pstRoads;
    EXPECT_EQ(roads[0].unImage, image(21));
    EXPECT_EQ(roads.back().unImage, image(99));
    EXPECT_EQ(roads[1].unImage, image(e[0].usActionID));
    EXPECT_EQ(roads[2].unImage, image(e[1].usActionID) | kSideBit);
    // A roundabout road shows the image of its previous maneuver when that
    // one is a turn (table codes are above 90), not its own.
    ASSERT_EQ(e[2].nPrevManeuver, 1);
    EXPECT_EQ(roads[3].unImage, image(e[1].usActionID));
    EXPECT_NE(image(e[1].usActionID), image(e[2].usActionID));
    ASSERT_EQ(e[3].nPrevManeuver, 2);
    EXPECT_EQ(roads[4].unImage, image(e[2].usActionID)) << "road 2's code is a table code (above 90)";
    EXPECT_NE(image(e[2].usActionID), image(e[3].usActionID));
    // Lanes only where the road has them.
    EXPECT_EQ(roads[2].ucLanes, 3);
    EXPECT_EQ(roads[2].pusLanes, lanes);
    EXPECT_EQ(roads[3].pusLanes, nullptr);
    // Toll gates: the first special name (the exit number skipped), else the toll text.
    EXPECT_EQ(roads[5].nSpNames, tollAt);
    EXPECT_EQ(text(roads[5].pszNextName), u"North Gate");
    EXPECT_EQ(roads[6].nSpNames, -1);
    EXPECT_EQ(text(roads[6].pszNextName), u"Toll");
    // Way point 1 ends road 0: its journey name.
    EXPECT_EQ(text(roads[1].pszNextName), u"Corner");
    r->pstEx->pstRoads[1].pstRoad->ucAttrCount = 0;
    r->pstEx->pstRoads[1].pstRoad->pusAttrs = nullptr;
}

TEST_F(RoutemapLists, RoundaboutAfterWayPointKeepsItsImage)
{
    // Way point 1 at the end of road 0, then a roundabout road whose previous
    // maneuver is that way point: its own image.
    RouteSpec spec;
    follow(spec, 4, 0, static_cast<int32_t>(mc::kCodeWayPointBase) + 1);
    follow(spec, 4, 90, mc::codeOf(mc::Turn::Roundabout, 2), rc::kKindRoundabout);
    follow(spec, 4, 0);
    spec.roads[1].link |= GUIDE_RD_LINK_ROUNDABOUT;
    RoutePtr route = buildRoute(spec);
    ASSERT_NE(route, nullptr);
    tagGUIDEROUTE *r = route.get();
    prepare(r);
    const tagGUIDEROADEX *e = r->pstEx->pstRoads;
    ASSERT_EQ(e[1].nPrevManeuver, 0);
    ASSERT_EQ(RouteSouEx_GetActionSouType(e[0].usActionID), mc::kActionTypeWayPoint);
    const std::vector<tagVMROUTELISTREC> roads = roadList(r);
    ASSERT_EQ(roads.size(), 4u);
    EXPECT_EQ(roads[2].unImage, static_cast<uint32_t>(RouteSouEx_GetTurnImgID(e[1].usActionID)));
}

TEST_F(RoutemapLists, CacheLanguageRefreshAndRelease)
{
    RoutePtr a = buildRoute(zigzagRoute(6, 3));
    RoutePtr b = buildRoute(zigzagRoute(4, 3));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    prepare(a.get());
    prepare(b.get());
    for (int32_t k = 0; k < 6; ++k) name(a.get(), k, ("Old " + std::to_string(k)).c_str());

    tagVMROUTELISTREC *first = nullptr;
    tagVMROUTELISTREC *again = nullptr;
    ASSERT_EQ(RouteMap_GetStaticRoadList(a.get(), &first), 7);
    ASSERT_EQ(RouteMap_GetStaticRoadList(a.get(), &again), 7);
    EXPECT_EQ(first, again) << "the cached route's list is returned as it is";
    tagVMROUTELISTREC *maneuvers = nullptr;
    // Five turns and the last road: the turns are listed.
    ASSERT_EQ(RouteMap_GetManeuverList(a.get(), &maneuvers), 5 + 2);

    // A language change: the arena's texts are read again (new entries here),
    // the cached lists are pointed at them.
    for (int32_t k = 0; k < 6; ++k) name(a.get(), k, ("New " + std::to_string(k)).c_str());
    globals.setText(GUIDE_TEXT_START, "Depart");
    EXPECT_EQ(RouteMap_UpdateStaticRoadList(a.get(), g_pstGuideNodeInfo, 1), GUIDE_OK);
    EXPECT_EQ(RouteMap_UpdateStaticRoadList(a.get(), g_pstManeuverNodeInfo, 0), GUIDE_OK);
    tagVMROUTELISTREC *roads = static_cast<tagVMROUTELISTREC *>(static_cast<tagVMROUTELIST *>(g_pstGuideNodeInfo)->pInner);
    EXPECT_EQ(text(roads[0].pszName), u"Depart");
    EXPECT_EQ(text(roads[0].pszNextName), u"New 0");
    for (int32_t k = 0; k < 5; ++k) {
        EXPECT_EQ(text(roads[k + 1].pszName), u16(("New " + std::to_string(k)).c_str()));
        EXPECT_EQ(text(roads[k + 1].pszNextName), u16(("New " + std::to_string(k + 1)).c_str()));
    }
    EXPECT_EQ(text(roads[6].pszName), u"New 5");
    EXPECT_EQ(text(maneuvers[1].pszNextName), u"New 1");
    // Only the cached route's own heads, with the matching every-road flag.
    EXPECT_EQ(RouteMap_UpdateStaticRoadList(b.get(), g_pstGuideNodeInfo, 1), GUIDE_FAIL);
    EXPECT_EQ(RouteMap_UpdateStaticRoadList(a.get(), g_pstGuideNodeInfo, 0), GUIDE_FAIL);
    tagVMROUTELIST stranger{a.get(), first, 7};
    EXPECT_EQ(RouteMap_UpdateStaticRoadList(a.get(), &stranger, 1), GUIDE_FAIL);
    EXPECT_EQ(RouteMap_UpdateStaticRoadList(a.get(), nullptr, 1), GUIDE_FAIL);

    // The cached buffers are the module's: freeing them through the list call is refused.
    EXPECT_EQ(RouteMap_FreeGuideRoadList(first, a.get()), GUIDE_FAIL);
    EXPECT_EQ(RouteMap_FreeGuideRoadList(g_pstManeuverNodeInfo, a.get()), GUIDE_FAIL);
    EXPECT_EQ(RouteMap_FreeGuideRoadList(nullptr, a.get()), GUIDE_OK);
    EXPECT_EQ(RouteMap_GetGuideRoadList(a.get(), 0, 5), 0);
    EXPECT_EQ(text(first[1].pszName), u"New 0") << "still readable after the refused free";

    // Another route replaces the cache.
    tagVMROUTELISTREC *other = nullptr;
    ASSERT_EQ(RouteMap_GetStaticRoadList(b.get(), &other), 5);
    EXPECT_EQ(static_cast<tagVMROUTELIST *>(g_pstGuideNodeInfo)->pstRoute, b.get());
    checkDistances(b.get(), std::vector<tagVMROUTELISTREC>(other, other + 5));

    // Route b released and route a made at its address: the head still names
    // the address, but its records are b's. They are neither refreshed nor
    // handed out; a's list is built.
    static_cast<tagVMROUTELIST *>(g_pstGuideNodeInfo)->pstRoute = a.get();
    EXPECT_EQ(RouteMap_UpdateStaticRoadList(a.get(), g_pstGuideNodeInfo, 1), GUIDE_FAIL);
    tagVMROUTELISTREC *rebuilt = nullptr;
    ASSERT_EQ(RouteMap_GetStaticRoadList(a.get(), &rebuilt), 7);
    checkDistances(a.get(), std::vector<tagVMROUTELISTREC>(rebuilt, rebuilt + 7));
    EXPECT_EQ(text(rebuilt[1].pszName), u"New 0");
}

TEST_F(RoutemapLists, ShortAndBrokenRoutes)
{
    // One road: the start and the destination only, in both lists.
    RouteSpec one;
    follow(one, 6, 0);
    RoutePtr single = buildRoute(one);
    ASSERT_NE(single, nullptr);
    prepare(single.get());
    for (const auto &list : {roadList(single.get()), maneuverList(single.get())}) {
        ASSERT_EQ(list.size(), 2u);
        checkDistances(single.get(), list);
        EXPECT_EQ(list[0].nRemain, single->pstEx->pstRoads[0].pstRoad->usLength);
        EXPECT_EQ(list[1].nFromPrev, single->pstEx->pstRoads[0].pstRoad->usLength);
    }

    // No route, a route without its tables: empty results, the out pointer cleared.
    tagVMROUTELISTREC *recs = reinterpret_cast<tagVMROUTELISTREC *>(&one);
    EXPECT_EQ(RouteMap_GetStaticRoadList(nullptr, &recs), 0);
    EXPECT_EQ(recs, nullptr);
    RoutePtr bare = buildRoute(zigzagRoute(3, 3));
    ASSERT_NE(bare, nullptr);
    ASSERT_EQ(bare->pstEx, nullptr);
    recs = reinterpret_cast<tagVMROUTELISTREC *>(&one);
    EXPECT_EQ(RouteMap_GetManeuverList(bare.get(), &recs), 0);
    EXPECT_EQ(recs, nullptr);
    EXPECT_EQ(RouteMap_GetStaticRoadList(bare.get(), nullptr), 0);
    EXPECT_EQ(RouteMap_CalcSoundRoadNum(nullptr), 0);
    EXPECT_EQ(RouteMap_CalcSoundRoadNum(bare.get()), 0);
}

}  // namespace
