// Maneuver codes of the sample city (the build tree's navi-data/data, target
// navi-city) as routes receive them: the city builder's junction entries, read
// by the guidance-data loader through dbconfig.dat's sound-id table into word
// 40 of each road of a planned guide route.
//
// Over 60 planned routes (fixed seed):
//   - word 40 holds 0, a fixed code or a code of the maneuver table, nothing else;
//   - a turn code agrees with the test's own bearing change from the end of
//     its road into the next road of the route (20 m of the route's line each
//     side, true metres), on the same side and in the row's band within 5
//     degrees, where both roads are long enough to measure;
//   - a roundabout code stands on a road that enters a ring (the next road is
//     a ring piece), and no ring piece carries a code;
//   - left, right and roundabout codes all occur.
// And the city's dbconfig.dat sound-id table, as the data layer reads it, is
// the maneuver table's codes in row order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Engine/data/dblpub.h"
#include "Engine/data/roadcodes.h"
#include "Engine/guide/maneuvercodes.h"
#include "Engine/route/rou_handle.h"
#include "tools/navi-route/routebind.h"

namespace {

namespace rb = navi::routebind;
namespace mc = navi::maneuvercodes;
namespace rc = navi::roadcodes;
using mc::Turn;

constexpr uint32_t kSeed = 20270301;
constexpr int32_t kRoutes = 60;
constexpr int32_t kMinMetres = 800;
constexpr double kMeasureMetres = 20.0;    // of each road from the junction
constexpr double kToleranceDegrees = 5.0;  // at the bands' edges
constexpr double kMetresPerUnit = 6371000.0 * M_PI / 180.0 * 1e-6;

bool FixedCode(int32_t code)
{
    switch (static_cast<uint32_t>(code)) {
    case mc::kCodeStart:
    case mc::kCodeDestination:
    case mc::kCodeDeviated:
    case mc::kCodeFinalApproach:
    case mc::kCodeSameRoadTurnSide:
    case mc::kCodeSameRoadTurn:
        return true;
    default:
        return code >= static_cast<int32_t>(mc::kCodeWayPointFirst) && code <= static_cast<int32_t>(mc::kCodeWayPointLast);
    }
}

// The angle band of a turn row: smallest and largest |change| and the side (+1 left).
bool BandOf(Turn t, double *low, double *high, int *side)
{
    switch (t) {
    case Turn::SlightLeft: *low = 30, *high = 60, *side = 1; return true;
    case Turn::Left: *low = 60, *high = 120, *side = 1; return true;
    case Turn::SharpLeft: *low = 120, *high = 165, *side = 1; return true;
    case Turn::UTurnLeft: *low = 165, *high = 180, *side = 1; return true;
    case Turn::SlightRight: *low = 30, *high = 60, *side = -1; return true;
    case Turn::Right: *low = 60, *high = 120, *side = -1; return true;
    case Turn::SharpRight: *low = 120, *high = 165, *side = -1; return true;
    case Turn::UTurnRight: *low = 165, *high = 180, *side = -1; return true;
    default: return false;
    }
}

// The point `metres` along a line (map points) from its first point; the
// last point when the line is shorter. x in true metres at the first point's
// latitude.
struct Vec {
    double x, y;
};
Vec Along(const std::vector<tagGPOINT> &line, double metres)
{
    const double cosLat = std::cos(line.front().y * 1e-6 * M_PI / 180.0);
    auto metric = [&](const tagGPOINT &p) {
        return Vec{(static_cast<double>(p.x) - line.front().x) * kMetresPerUnit * cosLat,
                   (static_cast<double>(p.y) - line.front().y) * kMetresPerUnit};
    };
    Vec prev{0, 0};
    double walked = 0;
    for (size_t k = 1; k < line.size(); ++k) {
        const Vec v = metric(line[k]);
        const double step = std::hypot(v.x - prev.x, v.y - prev.y);
        if (step > 0 && walked + step >= metres) {
            const double t = (metres - walked) / step;
            return {prev.x + t * (v.x - prev.x), prev.y + t * (v.y - prev.y)};
        }
        walked += step;
        prev = v;
    }
    return prev;
}

double Degrees(const Vec &v) { return std::atan2(v.y, v.x) * 180.0 / M_PI; }

// Bearing change (positive to the left) from the end of road a into road b.
double ChangeInto(const tagGUIDEROAD &a, const tagGUIDEROAD &b)
{
    std::vector<tagGPOINT> back(a.pstPoints, a.pstPoints + a.usPointCount);
    std::reverse(back.begin(), back.end());
    const std::vector<tagGPOINT> ahead(b.pstPoints, b.pstPoints + b.usPointCount);
    const Vec in = Along(back, kMeasureMetres);
    const double inBearing = Degrees({-in.x, -in.y});
    double change = Degrees(Along(ahead, kMeasureMetres)) - inBearing;
    while (change > 180) change -= 360;
    while (change <= -180) change += 360;
    return change;
}

TEST(GdlCitySounds, SoundTableIsTheManeuverTable)
{
    rb::City city;
    std::string error;
    if (!city.open(NAVI_CITY_DATA, &error)) GTEST_SKIP() << "no sample city with a route network: " << error;
    const std::vector<uint32_t> table = mc::soundTable();
    EXPECT_EQ(dblpub_GetSoundID(0), 0u);
    for (size_t k = 1; k <= table.size(); ++k) {
        EXPECT_EQ(dblpub_GetSoundID(static_cast<int32_t>(k)), table[k - 1]) << "entry " << k;
    }
    EXPECT_EQ(dblpub_GetSoundID(static_cast<int32_t>(table.size() + 1)), 0u);
}

TEST(GdlCitySounds, PlannedRoutesCarryTableCodes)
{
    rb::City city;
    std::string error;
    if (!city.open(NAVI_CITY_DATA, &error)) GTEST_SKIP() << "no sample city with a route network: " << error;
    rb::Planner planner(city);
    ASSERT_TRUE(planner.ok());
    const std::vector<rb::PointPair> pairs = rb::randomPairs(city, rb::kSampleCity, kRoutes, kSeed, kMinMetres);
    ASSERT_EQ(static_cast<int32_t>(pairs.size()), kRoutes);
    std::map<Turn, int32_t> seen;
    int32_t routed = 0, banded = 0, roads = 0;
    for (int32_t i = 0; i < kRoutes; ++i) {
        SCOPED_TRACE("route " + std::to_string(i));
        rb::Plan plan;
        if (planner.plan({pairs[static_cast<size_t>(i)].from, pairs[static_cast<size_t>(i)].to}, i % 4, {}, &plan) <= 0) {
            continue;
        }
        ASSERT_NE(plan.route, nullptr);
        ++routed;
        const tagGUIDEROUTE &r = *plan.route;
        roads += r.nRoadCount;
        for (int32_t k = 0; k < r.nRoadCount; ++k) {
            const tagGUIDEROAD &d = r.stMem.pstRoads[k];
            if (d.nMarker == 0 || FixedCode(d.nMarker)) continue;
            const mc::ManeuverRow *row = mc::rowOfCode(static_cast<uint32_t>(d.nMarker));
            ASSERT_NE(row, nullptr) << "road " << k << " carries code " << d.nMarker;
            ++seen[row->turn];
            EXPECT_FALSE(rc::loaderRoundabout(d.ucClass)) << "ring piece " << k << " carries " << row->textEn;
            ASSERT_LT(k + 1, r.nRoadCount) << "the last road carries " << row->textEn;
            const tagGUIDEROAD &next = r.stMem.pstRoads[k + 1];
            if (row->turn == Turn::Roundabout) {
                EXPECT_TRUE(rc::loaderRoundabout(next.ucClass)) << "road " << k << " names a ring exit but enters no ring";
                continue;
            }
            double low = 0, high = 0;
            int side = 0;
            if (!BandOf(row->turn, &low, &high, &side)) continue;
            if (d.usLength < kMeasureMetres || next.usLength < kMeasureMetres) continue;
            const double change = ChangeInto(d, next);
            ++banded;
            EXPECT_GE(std::fabs(change), low - kToleranceDegrees) << "road " << k << " " << row->textEn << " at " << change;
            EXPECT_LE(std::fabs(change), high + kToleranceDegrees) << "road " << k << " " << row->textEn << " at " << change;
            EXPECT_EQ(change > 0 ? 1 : -1, side) << "road " << k << " " << row->textEn << " at " << change;
        }
    }
    EXPECT_GE(routed, kRoutes * 9 / 10);
    std::string counts;
    for (const auto &[turn, n] : seen) counts += " " + std::to_string(static_cast<int>(turn)) + ":" + std::to_string(n);
    RecordProperty("turns", counts);
    std::printf("%d routes, %d roads, %d turns measured; turns by row kind:%s\n", routed, roads, banded, counts.c_str());
    EXPECT_GT(seen[Turn::Left], 0);
    EXPECT_GT(seen[Turn::Right], 0);
    EXPECT_GT(seen[Turn::Roundabout], 0);
    EXPECT_GT(banded, 0);
}

}  // namespace
