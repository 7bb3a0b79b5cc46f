// Deviation on the sample city: a planner route with two way points guided
// by the real kernel (with the authored sound configuration, which gives the
// route its maneuvers), the car driven past the first way point and out
// along a side street that mapdb-dump lists with a name, positioning putting
// it 4 m beside the street's line. The map module's own binding binds the
// car, by its matched road and, with the road not known, by position. The
// check answers 1 once the kernel's deviation level is due; journey row 0
// then holds the car's coordinate and the side street's name as mapdb-dump
// prints it, its link the side street at the point beside the car, and the
// passed way point's row has lost its links. The route worker then re-plans
// from the journey (the car left the route): the route guided next starts
// on the side street beside the car, heads the way the car drives, leaves
// the passed way point out and ends at the destination.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "Engine/frame/api/gmsg.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/business/gslots.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/guide/jny.h"
#include "Engine/guide/kernel/guide.h"
#include "Engine/guide/middle/gud.h"
#include "Engine/guide/middle/gud_state.h"
#include "Engine/location/loc_services.h"
#include "Engine/route/grou.h"
#include "Engine/route/rou_request.h"
#include "tests/support/dumped_roads.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/guide/guide_fixture.h"

namespace {

namespace gt = navi::guidetest;

constexpr int32_t kLocatingLost = 2;   // the car's locating mode when its road is not known
constexpr double kBesideMetres = 4.0;  // the car beside the side street's line
constexpr double kPi = 3.14159265358979323846;
constexpr const char *kCityCode = "370200";   // the sample city's administrative code

// ---- The streets as mapdb-dump lists them -------------------------------------------------

using navi::testsupport::DumpedRoad;

const std::vector<DumpedRoad> &dumpedRoads()
{
    static const std::vector<DumpedRoad> roads =
        navi::testsupport::dumpedRoads(MAPDB_DUMP_EXE, NAVI_CITY_DATA, std::stoi(kCityCode));
    return roads;
}

bool samePoint(const tagGPOINT &a, const tagGPOINT &b) { return a.x == b.x && a.y == b.y; }

// The dumped road with these two ends (either way round); null when none or
// more than one.
const DumpedRoad *dumpedRoadBetween(const tagGPOINT &a, const tagGPOINT &b)
{
    const DumpedRoad *found = nullptr;
    for (const DumpedRoad &r : dumpedRoads()) {
        const tagGPOINT ra = {r.ax, r.ay, 0}, rb = {r.bx, r.by, 0};
        if ((samePoint(ra, a) && samePoint(rb, b)) || (samePoint(ra, b) && samePoint(rb, a))) {
            if (found != nullptr) return nullptr;
            found = &r;
        }
    }
    return found;
}

// The point `metres` along a line (its last point when shorter).
tagGPOINT pointAlong(const std::vector<tagGPOINT> &line, double metres)
{
    double done = 0;
    for (size_t i = 1; i < line.size(); ++i) {
        const double step = gt::metresBetween(line[i - 1], line[i]);
        if (done + step >= metres && step > 0) {
            const double t = (metres - done) / step;
            return {static_cast<int32_t>(std::lround(line[i - 1].x + t * (line[i].x - line[i - 1].x))),
                    static_cast<int32_t>(std::lround(line[i - 1].y + t * (line[i].y - line[i - 1].y))), 0};
        }
        done += step;
    }
    return line.empty() ? tagGPOINT{} : line.back();
}

constexpr double kAwayMetres = 60.0;          // a side street's far point from the route
constexpr double kFromWayPointMetres = 200.0; // a side street's junction from the way points
constexpr double kSearchReachMetres = GUIDE_DEF_WIDE_SEARCH;  // the route search's reach from the car

bool sameRoad(const tagGVAEOBJECTID &a, const tagGVAEOBJECTID &b)
{
    return a.u16AdareaID == b.u16AdareaID && a.unMeshID == b.unMeshID && a.unObjectID == b.unObjectID;
}

// Metres from p to the nearest point of a polyline (planar around p).
double metresToLine(const tagGPOINT &p, const std::vector<tagGPOINT> &line)
{
    const double kx = gt::metresPerUnitX(p.y);
    const double ky = gt::kMetresPerUnitY;
    double best = 1e18;
    for (size_t i = 1; i < line.size(); ++i) {
        const double ax = (line[i - 1].x - p.x) * kx, ay = (line[i - 1].y - p.y) * ky;
        const double bx = (line[i].x - p.x) * kx, by = (line[i].y - p.y) * ky;
        const double dx = bx - ax, dy = by - ay;
        const double len2 = dx * dx + dy * dy;
        double t = len2 > 0 ? -(ax * dx + ay * dy) / len2 : 0.0;
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        best = std::min(best, std::hypot(ax + t * dx, ay + t * dy));
    }
    return best;
}

// Degrees between two courses, 0 to 180.
double courseGap(double a, double b)
{
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

// ---- The route worker's answer ---------------------------------------------------------------

std::mutex g_mutex;
std::condition_variable g_cv;
bool g_replanned = false;
int32_t g_replanCode = -1;

void onMessage(int32_t id, int32_t wParam, int32_t lParam)
{
    if (id != GMSG_ROUTE_CALC_DONE || wParam != GROU_CALC_REROUTE || lParam == GROU_CODE_STARTED) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_replanned = true;
    g_replanCode = lParam;
    g_cv.notify_all();
}

// ---- The suite ---------------------------------------------------------------------------------

struct Case {
    const char *what;
    int32_t locating;   // the car's locating mode
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.what; }

class GudCity : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        // The first planned route with two way points and a side street to
        // leave it by.
        bool planned = false;
        for (uint32_t seed : {36u, 3u, 5u, 7u, 11u, 13u}) {
            for (const auto &r : gt::cityRoutes(4, seed, 2)) {
                if (r->nPointCount < 4) continue;
                if (!planned) {
                    ASSERT_FALSE(dumpedRoads().empty()) << "mapdb-dump listed no road";
                    planned = true;
                }
                side_ = namedSideStreet(*r);
                if (side_) {
                    route_ = r;
                    break;
                }
            }
            if (route_ != nullptr) break;
        }
        if (!planned) GTEST_SKIP() << "no sample-city route with two way points in this build tree";
        if (route_ == nullptr) GTEST_SKIP() << "no named two-way side street between the way points";
        navi::fake::reset();
        for (const int32_t slot : {GLOCK_DETOUR2, GLOCK_TRAFFIC2, GLOCK_GUIDE, GLOCK_JOURNEY}) {
            if (g_stVMBLLock[slot] == nullptr) {
                g_stVMBLLock[slot] = GPI_CreateLock();
                locks_.push_back(slot);
            }
        }
        ASSERT_EQ(JNY_Startup(), 0);
        ASSERT_EQ(GUD_Startup(), 0);
        ASSERT_EQ(ROU_Startup(), 0);
        ASSERT_NE(ROU_GetRouteHandle(), nullptr);
        ASSERT_EQ(GROU_Startup(), 0);
        GPI_SetMessageCB(onMessage);
        // The kernel with the authored sound configuration, which gives the
        // route its maneuvers.
        folder_ = std::filesystem::temp_directory_path() / ("gud-city-" + std::to_string(::getpid()));
        const std::string resDir = (folder_ / "PathorRes/").string();
        ASSERT_TRUE(gt::prepareSoundConfig(resDir.c_str()));
        tagGINITPATHS paths{};
        Gutf8towcs(paths.szPath[GINITPATH_RES], GMAX_PATH - 1, resDir.c_str());
        ASSERT_EQ(guide_Init(&paths), GUIDE_OK);
        ASSERT_EQ(guide_StartGuide(route_.get()), GUIDE_OK);
        ASSERT_EQ(GUD_AddGuideRoute(route_.get()), 0);
        // The journey the route was planned for: start, both way points and
        // the destination, each bound to the link the planner ended its leg on.
        const int32_t dest = route_->nPointCount - 1;
        for (const auto &[row, point] : {std::pair{0, 0}, {1, 1}, {2, 2}, {JNY_ROW_DEST, dest}}) {
            const tagGUIDEROUTEPOINT &leg = route_->astPoint[point];
            auto *links = static_cast<tagVMCANDLINK *>(JNY_MEM_Malloc(&g_stJourney.stPool, sizeof(tagVMCANDLINK)));
            ASSERT_NE(links, nullptr);
            std::memset(links, 0, sizeof(*links));
            links->stLink = leg.stKey;
            links->usSide = static_cast<uint16_t>(leg.unSense);
            links->unPosition = leg.unPosition;
            tagVMJOURNEYPOINT &p = g_stJourney.astBinding[row].stPoint;
            p.pCands = links;
            p.nCandCount = 1;
            p.nX = leg.nX;
            p.nY = leg.nY;
            g_stJourney.astJourney[row].stCoord = {leg.nX, leg.nY};
        }
    }
    void TearDown() override
    {
        GPI_SetMessageCB(nullptr);
        GROU_Cleanup();
        if (route_ == nullptr) return;
        guide_StopGuide();
        guide_Uninit();
        // The planner helpers' route belongs to them: out of the list before
        // the clean-up releases the listed ones (the re-planned route goes
        // back to the route module there).
        for (tagGUDROUTESLOT &slot : g_stguidance.astSlots) {
            if (slot.pRoute == route_.get()) slot = tagGUDROUTESLOT{};
        }
        GUD_Cleanup();
        ROU_Cleanup();
        JNY_Cleanup();
        for (const int32_t slot : locks_) {
            GPI_DestroyLock(g_stVMBLLock[slot]);
            g_stVMBLLock[slot] = nullptr;
        }
        navi::fake::reset();
        std::error_code ec;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
    }

    // A named two-way street of at least 150 m that leaves the end of a
    // route road between the way points and is not on the route, with its
    // name in mapdb-dump's list; its first 150 m lead away from the route.
    struct Side {
        int32_t at = -1;                    // the route road it leaves at the end of
        gt::SideStreet street;
        std::string name;
    };
    static std::optional<Side> namedSideStreet(const tagGUIDEROUTE &r)
    {
        auto onRoute = [&](const tagGVAEOBJECTID &id) {
            for (int32_t i = 0; i < r.nRoadCount; ++i) {
                if (sameRoad(r.stMem.pstRoads[i].stKey, id)) return true;
            }
            return false;
        };
        std::vector<tagGPOINT> routeLine;
        for (int32_t i = 0; i < r.nRoadCount; ++i) {
            const tagGUIDEROAD &road = r.stMem.pstRoads[i];
            for (int32_t p = 0; p < road.usPointCount; ++p) routeLine.push_back(road.pstPoints[p]);
        }
        auto roadMetres = [&](int32_t i) {
            const tagGUIDEROAD &road = r.stMem.pstRoads[i];
            double m = 0;
            for (int32_t p = 1; p < road.usPointCount; ++p) m += gt::metresBetween(road.pstPoints[p - 1], road.pstPoints[p]);
            return m;
        };
        // Whether the street's first 150 m lead away from every segment of
        // the route from road `from` on that they pass beside within the
        // route search's reach: the distance square to such a segment
        // grows by at least half of every 10 m driven. Beside a route road
        // that comes back near the street (or runs along it) the distance
        // need not grow, and the route search keeps matching the car to
        // that road.
        auto leadsAway = [&](const std::vector<tagGPOINT> &street, int32_t from) {
            for (double d = 0; d < 150.0; d += 10.0) {
                const tagGPOINT q0 = pointAlong(street, d), q1 = pointAlong(street, d + 10.0);
                const double kx = gt::metresPerUnitX(q1.y), ky = gt::kMetresPerUnitY;
                for (int32_t i = from; i < r.nRoadCount; ++i) {
                    const tagGUIDEROAD &road = r.stMem.pstRoads[i];
                    for (int32_t p = 1; p < road.usPointCount; ++p) {
                        const tagGPOINT &a = road.pstPoints[p - 1], &b = road.pstPoints[p];
                        const double dx = (b.x - a.x) * kx, dy = (b.y - a.y) * ky;
                        const double len = std::hypot(dx, dy);
                        if (len <= 0) continue;
                        const double x1 = (q1.x - a.x) * kx, y1 = (q1.y - a.y) * ky;
                        const double t = (x1 * dx + y1 * dy) / (len * len);
                        if (t < 0 || t > 1) continue;   // not beside this segment
                        const double far1 = std::fabs(x1 * dy - y1 * dx) / len;
                        if (far1 > kSearchReachMetres) continue;
                        const double x0 = (q0.x - a.x) * kx, y0 = (q0.y - a.y) * ky;
                        const double far0 = std::fabs(x0 * dy - y0 * dx) / len;
                        if (far1 - far0 < 5.0) return false;
                    }
                }
            }
            return true;
        };
        for (int32_t k = r.anRoadIndex[1] + 2; k < r.anRoadIndex[2]; ++k) {
            const tagGUIDEROAD &road = r.stMem.pstRoads[k];
            if (road.usPointCount == 0) continue;
            // Well between the way points: guidance does not look for a
            // deviation right after passing one or just before the next.
            double after = 0, before = 0;
            for (int32_t i = r.anRoadIndex[1] + 1; i <= k; ++i) after += roadMetres(i);
            for (int32_t i = k + 1; i <= r.anRoadIndex[2]; ++i) before += roadMetres(i);
            if (after < kFromWayPointMetres || before < kFromWayPointMetres) continue;
            for (gt::SideStreet &c : gt::roadsAtNode(road.pstPoints[road.usPointCount - 1])) {
                if (onRoute(c.link)) continue;
                double length = 0;
                for (size_t i = 1; i < c.points.size(); ++i) length += gt::metresBetween(c.points[i - 1], c.points[i]);
                if (length < 150.0) continue;
                const DumpedRoad *dumped = dumpedRoadBetween(c.points.front(), c.points.back());
                if (dumped == nullptr || dumped->name.empty() || dumped->oneWay) continue;
                // A street that runs beside the route never leaves it: its
                // point 150 m out must lie well away from the route's line.
                if (metresToLine(pointAlong(c.points, 150.0), routeLine) < kAwayMetres) continue;
                // The route search looks from the car's road on.
                if (!leadsAway(c.points, k)) continue;
                return Side{k, std::move(c), dumped->name};
            }
        }
        return std::nullopt;
    }

    std::shared_ptr<tagGUIDEROUTE> route_;
    std::optional<Side> side_;          // the side street that leaves route_
    std::vector<int32_t> locks_;
    std::filesystem::path folder_;   // the kernel's resource folder
};

TEST_P(GudCity, LeavingTheRouteMovesRowZeroToTheCarAndTheNewRouteStartsThere)
{
    const Case &c = GetParam();
    const tagGUIDEROUTE &r = *route_;
    const std::optional<Side> &side = side_;
    SCOPED_TRACE(side->name);
    std::vector<tagGPOINT> line = side->street.points;
    double length = 0;
    for (size_t i = 1; i < line.size(); ++i) {
        length += gt::metresBetween(line[i - 1], line[i]);
        if (length >= 150.0) {
            line.resize(i + 1);
            break;
        }
    }
    // Positioning's car: on the route where guidance has it, and 4 m to the
    // right of the side street's line, so that the car's coordinate and its
    // point bound on the street differ.
    auto place = [&c](const gt::CarStep &s, const tagGVAEOBJECTID &road, double right) {
        std::memset(g_pstLocCar, 0, sizeof(*g_pstLocCar));
        const double h = s.loc.fHeading * kPi / 180.0;
        const tagGPOINT at = gt::offset(s.truth, right * std::sin(h), -right * std::cos(h));
        g_pstLocCar->stCoord = {at.x, at.y};
        g_pstLocCar->fDirection = s.loc.fHeading;
        g_pstLocCar->lMatchValue = c.locating;
        if (c.locating != kLocatingLost) g_pstLocCar->stRoadID = road;
    };
    // Along the route to the end of road `at`: never deviated.
    gt::CarWalk walk(r, 50.0, 200, 0.0, 1);
    gt::CarStep s;
    int32_t step = 0;
    while (walk.next(&s) && s.road <= side->at) {
        ++step;
        tagVMCARLOC car = s.loc;
        guide_SetLocInfo(s.time, &car, nullptr, s.intermediate);
        place(s, s.loc.stRoadID, 0.0);
        ASSERT_EQ(GUD_CheckDeviate(), 0) << "on the route at step " << step;
    }
    // Past the first way point, the second still ahead.
    ASSERT_EQ(guide_GetLastPassedWaypoint(), 1);
    // Out along the side street: 1 once the check is due, never before.
    int32_t ones = 0;
    gt::CarStep last;
    tagGCOORD carAt{};
    for (const gt::CarStep &o : gt::walkLine(line, side->street.id, step)) {
        tagVMCARLOC car = o.loc;
        guide_SetLocInfo(o.time, &car, nullptr, o.intermediate);
        place(o, side->street.id, kBesideMetres);
        const int32_t due = guide_IsNeedToCheckDeviate() == GUIDE_OK ? 1 : 0;
        const int32_t result = GUD_CheckDeviate();
        if (due == 0) {
            EXPECT_EQ(result, 0);
        }
        if (result == 1) {
            ++ones;
            last = o;
            carAt = g_pstLocCar->stCoord;
            break;
        }
    }
    ASSERT_EQ(ones, 1);
    // Row 0: the car's coordinate and the side street's name as mapdb-dump
    // prints it; its first link the side street, bound beside the car.
    const tagGPOI &start = g_stJourney.astJourney[0];
    EXPECT_EQ(start.stCoord.x, carAt.x);
    EXPECT_EQ(start.stCoord.y, carAt.y);
    EXPECT_EQ(gt::utf8(start.szName), side->name);
    EXPECT_EQ(std::to_string(start.lAdminCode), kCityCode);
    const tagVMJOURNEYPOINT &bound = g_stJourney.astBinding[0].stPoint;
    ASSERT_GE(bound.nCandCount, 1);
    EXPECT_TRUE(sameRoad(bound.pCands[0].stLink, side->street.link));
    const tagGPOINT boundAt = {bound.nX, bound.nY, 0};
    const tagGPOINT car = {carAt.x, carAt.y, 0};
    // The bound point: on the street, beside the car.
    EXPECT_LE(metresToLine(boundAt, side->street.points), 0.5);
    EXPECT_GE(gt::metresBetween(boundAt, car), metresToLine(car, side->street.points) - 0.5);
    EXPECT_LE(gt::metresBetween(boundAt, car), kBesideMetres + 2.0);
    // The passed way point lost its links; the one ahead and the destination
    // kept theirs.
    EXPECT_EQ(g_stJourney.astBinding[1].stPoint.nCandCount, 0);
    EXPECT_EQ(g_stJourney.astBinding[1].stPoint.pCands, nullptr);
    ASSERT_EQ(g_stJourney.astBinding[2].stPoint.nCandCount, 1);
    EXPECT_TRUE(sameRoad(g_stJourney.astBinding[2].stPoint.pCands[0].stLink, r.astPoint[2].stKey));
    ASSERT_EQ(g_stJourney.astBinding[JNY_ROW_DEST].stPoint.nCandCount, 1);
    EXPECT_TRUE(sameRoad(g_stJourney.astBinding[JNY_ROW_DEST].stPoint.pCands[0].stLink,
                         r.astPoint[r.nPointCount - 1].stKey));

    // The position loop's answer to 1: the worker re-plans from the journey
    // and guides the new route. The old route belongs to the planner helpers:
    // out of guidance's list before the worker's hand-over releases the list.
    for (tagGUDROUTESLOT &slot : g_stguidance.astSlots) {
        if (slot.pRoute == route_.get()) slot = tagGUDROUTESLOT{};
    }
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_replanned = false;
        g_replanCode = -1;
    }
    ASSERT_EQ(GROU_StartRouteCalculation(GROU_CALC_REROUTE), 0);
    {
        std::unique_lock<std::mutex> lock(g_mutex);
        ASSERT_TRUE(g_cv.wait_for(lock, std::chrono::seconds(60), [] { return g_replanned; }));
        ASSERT_EQ(g_replanCode, GROU_CODE_OK);
    }
    while (GROU_IsRouteCalculating() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto *next = static_cast<const tagGUIDEROUTE *>(guide_GetCurrentGuideRoute());
    ASSERT_NE(next, nullptr);
    ASSERT_NE(next, route_.get());
    EXPECT_EQ(g_stguidance.astSlots[0].pRoute, next);
    ASSERT_GE(next->nRoadCount, 1);
    // It starts at the car, on the side street, the way the car drives.
    const tagGUIDEROAD &first = next->stMem.pstRoads[0];
    ASSERT_GE(first.usPointCount, 2);
    EXPECT_TRUE(sameRoad(first.stKey, side->street.link));
    EXPECT_LE(gt::metresBetween(first.pstPoints[0], boundAt), 1.0);
    EXPECT_LE(gt::metresBetween(first.pstPoints[0], car), kBesideMetres + 2.0);
    int32_t ahead = 1;
    while (ahead + 1 < first.usPointCount && gt::metresBetween(first.pstPoints[0], first.pstPoints[ahead]) < 1.0) {
        ++ahead;
    }
    EXPECT_LE(courseGap(gt::courseOf(first.pstPoints[0], first.pstPoints[ahead]), last.loc.fHeading), 45.0);
    // Its journey: the car, the way point not passed, the destination.
    std::vector<tagGPOINT> points;
    for (int32_t k = 0; k < GUIDE_ROUTE_POINTS; ++k) {
        const tagGUIDEROUTEPOINT &p = next->astPoint[k];
        if (p.nX > 0 && p.nY > 0) points.push_back({p.nX, p.nY, 0});
    }
    ASSERT_EQ(points.size(), 3u);
    EXPECT_TRUE(samePoint(points[0], boundAt));
    EXPECT_TRUE(samePoint(points[1], {r.astPoint[2].nX, r.astPoint[2].nY, 0}));
    EXPECT_TRUE(samePoint(points[2], {r.astPoint[r.nPointCount - 1].nX, r.astPoint[r.nPointCount - 1].nY, 0}));
    const tagGUIDEROAD &end = next->stMem.pstRoads[next->nRoadCount - 1];
    const tagGUIDEROAD &oldEnd = r.stMem.pstRoads[r.nRoadCount - 1];
    EXPECT_LE(gt::metresBetween(end.pstPoints[end.usPointCount - 1], oldEnd.pstPoints[oldEnd.usPointCount - 1]), 1.0);
}


INSTANTIATE_TEST_SUITE_P(Binding, GudCity,
                         ::testing::Values(Case{"ByTheMatchedRoad", 0}, Case{"ByPositionWhenTheRoadIsNotKnown",
                                                                              kLocatingLost}),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.what); });

}  // namespace
