// Segment matching on synthetic road data: candidates by travel direction
// (one-way, two-way, closed), the tie rule, projections before and beyond a
// segment, the 512-entry cap inside the kernel memory, re-projection, weights
// with the guide, fork and current-road bonuses, the fork bonus by jump, the
// fork list's levels and capacity, the previous/newest road rule, the
// nearest segment (plain and remembering), the nearest tunnel road and the
// fork-road memory. Distances and headings are worked out by hand from the
// road drawings (axis-aligned segments, so headings are exact).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "Engine/location/cm_connect.h"
#include "Engine/location/cm_geo.h"
#include "Engine/location/mm_seg.h"
#include "tests/location/kernel_restart.h"
#include "tests/location/synth_roads.h"

using namespace navi::loctest;

namespace {

constexpr int32_t kEast = 0;
constexpr int32_t kNorth = 900000;
constexpr int32_t kWest = 1800000;

std::vector<tagMMMATCHSEG> candidates() {
    std::vector<tagMMMATCHSEG> out;
    for (int32_t i = 0; i < g_stMatchSeg.lCount; ++i) out.push_back(g_stMatchSeg.pstSeg[i]);
    return out;
}

// One east-west segment 10 m north of the origin, 200 m long.
SynthRoad eastWest(uint8_t direction) {
    return SynthRoad{1, {at(-100, 10), at(100, 10)}, direction};
}

using MatchSeg = KernelRoads;

TEST_F(MatchSeg, CandidateByTravelDirection) {
    struct Case {
        const char *what;
        uint8_t direction;
        int32_t heading;
        int32_t maxAngle;
        bool found;
        int32_t diff, azi, reverse;
    };
    const Case cases[] = {
        {"one-way driven along", rc::kDirAlong, kEast + 50000, 100000, true, 50000, kEast, 0},
        {"one-way driven against, angle short of a half turn", rc::kDirAlong, kWest, 1799999, false, 0, 0, 0},
        {"one-way driven against, angle a half turn", rc::kDirAlong, kWest, 1800000, true, 1800000, kEast, 0},
        {"against-the-points one-way driven its way", rc::kDirAgainst, kWest, 0, true, 0, kWest, 1},
        {"against-the-points one-way driven wrong", rc::kDirAgainst, kEast, 1799999, false, 0, 0, 0},
        {"two-way, heading nearer the points' order", rc::kDirBoth, 3500000, 100000, true, 100000, kEast, 0},
        {"two-way, heading nearer the reverse", rc::kDirBoth, 1700000, 100000, true, 100000, kWest, 1},
        {"two-way at exactly 90 degrees: the reverse wins the tie", rc::kDirBoth, kNorth, 900000, true, 900000,
         kWest, 1},
        {"two-way at exactly 90 degrees from the other side", rc::kDirBoth, 2700000, 900000, true, 900000, kWest, 1},
        {"two-way just over the angle", rc::kDirBoth, kNorth, 899999, false, 0, 0, 0},
        {"closed road below a half turn", rc::kDirClosed, kEast, 1799999, false, 0, 0, 0},
        {"closed road at a half turn", rc::kDirClosed, kEast, 1800000, true, 1800000, kEast, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        load({eastWest(c.direction)});
        mmBuildMatchSegment(kX0, kY0, 7, c.heading, 20.0, c.maxAngle);
        const auto got = candidates();
        ASSERT_EQ(got.size(), c.found ? 1u : 0u);
        if (!c.found) continue;
        EXPECT_EQ(got[0].lRoad, 0);
        EXPECT_EQ(got[0].lSegIdx, 0);
        EXPECT_EQ(got[0].lAziDiff, c.diff);
        EXPECT_EQ(got[0].lAzi, c.azi);
        EXPECT_EQ(got[0].lReverse, c.reverse);
        EXPECT_NEAR(got[0].dDistance, northMetres(N(10)), 1e-3);
        // The foot straight north of the car, with the query's level.
        EXPECT_EQ(got[0].lProjPos, MM_PROJ_ON);
        EXPECT_EQ(got[0].stProj.x, kX0);
        EXPECT_EQ(got[0].stProj.y, kY0 + N(10));
        EXPECT_EQ(got[0].stProj.z, 7);
    }
}

TEST_F(MatchSeg, DistanceLimitAndEmptyData) {
    load({eastWest(rc::kDirBoth)});
    const double d = northMetres(N(10));
    mmBuildMatchSegment(kX0, kY0, 0, kEast, d + 0.001, 1800000);
    EXPECT_EQ(g_stMatchSeg.lCount, 1);
    mmBuildMatchSegment(kX0, kY0, 0, kEast, d - 0.001, 1800000);
    EXPECT_EQ(g_stMatchSeg.lCount, 0);
    load({});
    mmBuildMatchSegment(kX0, kY0, 0, kEast, 1000.0, 1800000);
    EXPECT_EQ(g_stMatchSeg.lCount, 0);
    // Without kernel memory nothing is built and nothing is written.
    loc_UnInit();
    mmBuildMatchSegment(kX0, kY0, 0, kEast, 1000.0, 1800000);
    EXPECT_EQ(g_stMatchSeg.lCount, 0);
    EXPECT_EQ(g_stMatchSeg.pstSeg, nullptr);
    tagLOCSTART st{};
    loc_Init(0, &st);
}

TEST_F(MatchSeg, ProjectionBeforeAndBeyondTheOrientedSegment) {
    // A segment from 50 m to 100 m east of the car, on the car's latitude.
    const tagGPOINT a = at(50, 0);
    const tagGPOINT b = at(100, 0);
    struct Case {
        const char *what;
        uint8_t direction;
        int32_t heading;
        int32_t pos;
        tagGPOINT point;
    };
    const Case cases[] = {
        {"driven east: the car is before the start", rc::kDirAlong, kEast, MM_PROJ_BEFORE, a},
        {"driven west: the car is beyond the end", rc::kDirAgainst, kWest, MM_PROJ_BEYOND, a},
        {"two-way driven west: the same", rc::kDirBoth, kWest, MM_PROJ_BEYOND, a},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        load({SynthRoad{1, {a, b}, c.direction}});
        mmBuildMatchSegment(kX0, kY0, 9, c.heading, 60.0, 100000);
        ASSERT_EQ(g_stMatchSeg.lCount, 1);
        const tagMMMATCHSEG &s = g_stMatchSeg.pstSeg[0];
        EXPECT_EQ(s.lProjPos, c.pos);
        EXPECT_EQ(s.stProj.x, c.point.x);
        EXPECT_EQ(s.stProj.y, c.point.y);
        EXPECT_EQ(s.stProj.z, 0);  // an end point has level 0
        EXPECT_NEAR(s.dDistance, eastMetres(E(50)), 1e-3);
    }
    // Beyond the far end when driven east from past it.
    load({SynthRoad{1, {a, b}, rc::kDirAlong}});
    mmBuildMatchSegment(kX0 + E(130), kY0, 9, kEast, 60.0, 100000);
    ASSERT_EQ(g_stMatchSeg.lCount, 1);
    EXPECT_EQ(g_stMatchSeg.pstSeg[0].lProjPos, MM_PROJ_BEYOND);
    EXPECT_EQ(g_stMatchSeg.pstSeg[0].stProj.x, b.x);
    EXPECT_EQ(g_stMatchSeg.pstSeg[0].stProj.z, 0);
}

TEST_F(MatchSeg, BuildStopsAt512InsideItsArea) {
    // 600 segments of about 0.6 m along the car's latitude, then a second
    // road right under the car: the build stops when the table is full.
    SynthRoad many{1, {}, rc::kDirAlong};
    for (int32_t i = 0; i <= 600; ++i) many.points.push_back(tagGPOINT{kX0 - 3000 + 10 * i, kY0 + 5, 0});
    SynthRoad under{2, {at(-5, 0), at(5, 0)}, rc::kDirAlong};
    load({many, under});
    mmBuildMatchSegment(kX0, kY0, 0, kEast, 1000.0, 100000);
    ASSERT_EQ(g_stMatchSeg.lCount, MM_MATCH_SEG_MAX);
    for (int32_t i = 0; i < MM_MATCH_SEG_MAX; ++i) {
        ASSERT_EQ(g_stMatchSeg.pstSeg[i].lRoad, 0);
        ASSERT_EQ(g_stMatchSeg.pstSeg[i].lSegIdx, i);
    }
    // The table lives in the kernel's area and stays inside it.
    uint32_t bytes = 0;
    EXPECT_EQ(static_cast<void *>(g_stMatchSeg.pstSeg), cmGetArea(CM_AREA_MATCH_SEG, &bytes));
    EXPECT_EQ(bytes, 24576u);
    mmCalcSegmentWeight(kX0, kY0, 0, 500, 3, 500, 0, 0, 0, 0, nullptr, nullptr);
    EXPECT_EQ(g_stWeightSeg.lCount, MM_MATCH_SEG_MAX);
    EXPECT_EQ(static_cast<void *>(g_stWeightSeg.pstWeight), cmGetArea(CM_AREA_WEIGHT_SEG, &bytes));
    EXPECT_EQ(bytes, 4096u);
    EXPECT_EQ(cmCheckMemory(), 1);
}

// The same question asked again after the road data changed under it is
// answered from the new road data: fetched anew with other roads, put in
// place without a refresh, emptied, or the kernel started again.
TEST_F(MatchSeg, TheSameQuestionAfterTheRoadDataChanged) {
    const SynthRoad near{1, {at(-100, 10), at(100, 10)}};
    const SynthRoad farther{2, {at(-100, 25), at(100, 25)}};
    tagGPOINT points[2] = {at(-100, -30), at(100, -30)};
    tagGAREALINE placed[1]{};
    placed[0].pstPoints = points;
    placed[0].unCount = 2;
    placed[0].stID = roadId(9);
    placed[0].ucFlagsHigh = rc::kDirBoth;
    auto ask = [] {
        mmBuildMatchSegment(kX0, kY0, 0, kEast, 60.0, 1800000);
        std::vector<std::pair<uint32_t, int32_t>> out;  // (object, metres)
        for (const tagMMMATCHSEG &c : candidates()) {
            const tagGAREALINE *r = cmGetRoad(c.lRoad);
            out.emplace_back(r != nullptr ? r->stID.unObjectID : 0, static_cast<int32_t>(std::lround(c.dDistance)));
        }
        return out;
    };
    struct Case {
        const char *what;
        std::function<void()> change;
        std::vector<std::pair<uint32_t, int32_t>> after;
    };
    const std::vector<Case> cases = {
        {"fetched anew with other roads", [&] { load({farther}); }, {{2, 25}}},
        {"fetched anew with the roads in another order", [&] { load({farther, near}); }, {{2, 25}, {1, 10}}},
        {"emptied", [] { cmClearRoadData(); }, {}},
        {"the kernel started again",
         [&] {
             navi::loctest::restartKernelAt(kX0, kY0);
             load({farther});
         },
         {{2, 25}}},
        // Last: the kernel's own store is not given back (the tear-down
        // forgets it).
        {"put in place without a refresh",
         [&] {
             g_stRoadData.pBuffer = placed;
             g_stRoadData.unCount = 1;
         },
         {{9, 30}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        load({near, farther});
        const std::vector<std::pair<uint32_t, int32_t>> before{{1, 10}, {2, 25}};
        ASSERT_EQ(ask(), before);
        ASSERT_EQ(ask(), before);  // asked twice alike
        c.change();
        EXPECT_EQ(ask(), c.after);
    }
}

// Roads are looked at only when they can come within reach; every segment
// within the distance is still found, in road and segment order, wherever
// the car is among many short roads.
TEST_F(MatchSeg, EverySegmentWithinReachAmongManyRoads) {
    std::vector<SynthRoad> roads;
    uint32_t object = 1;
    for (int row = 0; row < 12; ++row) {
        for (int col = 0; col < 12; ++col) {
            // Short bent roads 70 m apart, every third one long and crossing
            // several of the others.
            const double e = col * 70.0 - 400.0 + (row % 3) * 9.0;
            const double n = row * 70.0 - 400.0;
            SynthRoad r{object++, {at(e, n), at(e + 30, n + 12), at(e + 45, n + 40)}};
            if ((row + col) % 3 == 0) r.points.push_back(at(e + 200, n + 90));
            roads.push_back(r);
        }
    }
    load(roads);
    for (int i = 0; i < 40; ++i) {
        const tagGPOINT car = at(-420.0 + i * 23.3, -410.0 + i * 21.7);
        for (double reach : {0.5, 15.0, 60.0, 180.0}) {
            SCOPED_TRACE(::testing::Message() << "car " << i << " within " << reach << " m");
            mmBuildMatchSegment(car.x, car.y, 0, kEast, reach, 1800000);
            std::vector<std::pair<int32_t, int32_t>> expected;
            for (int32_t road = 0; road < cmGetRoadCount(); ++road) {
                const tagGAREALINE &r = *cmGetRoad(road);
                for (uint32_t k = 0; k + 1 < r.unCount; ++k) {
                    if (cmCalDistanceP2L(&car, &r.pstPoints[k], &r.pstPoints[k + 1], 0) <= reach) {
                        expected.emplace_back(road, static_cast<int32_t>(k));
                    }
                }
            }
            std::vector<std::pair<int32_t, int32_t>> got;
            for (const tagMMMATCHSEG &c : candidates()) got.emplace_back(c.lRoad, c.lSegIdx);
            EXPECT_EQ(got, expected);
        }
    }
}

// Long straight roads passing the car at an angle, just inside and just
// outside the distance, near the equator, in the city's latitudes and far
// north: the build finds exactly the segments the exact distance takes
// (the cheap tests that spare far segments never drop a near one).
TEST_F(MatchSeg, LongRoadsPassingJustWithinOrBeyondTheDistance) {
    struct Case {
        double latitude;  // degrees
        double reach;     // m
    };
    const Case cases[] = {{0.3, 15.0}, {0.3, 180.0}, {57.7, 15.0}, {57.7, 60.0}, {57.7, 180.0},
                          {75.0, 60.0}, {75.0, 180.0}, {-45.0, 60.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "latitude " << c.latitude << " within " << c.reach << " m");
        const tagGPOINT car{kX0, static_cast<int32_t>(std::lround(c.latitude * 1e6)), 0};
        const double north = northMetres(1);
        const double east = eastMetres(1, car.y);
        std::vector<SynthRoad> roads;
        uint32_t object = 1;
        for (double angle : {3.0, 30.0, 47.0, 80.0, 91.0, 150.0}) {
            const double a = angle * kPi / 180.0;
            for (int side : {-1, 1}) {
                // The road's points with the car's foot d metres across it.
                auto road = [&](double d) {
                    const double fe = -std::sin(a) * side * d, fn = std::cos(a) * side * d;
                    std::vector<tagGPOINT> pts;
                    for (double along : {-1500.0, -700.0, 900.0}) {
                        pts.push_back(tagGPOINT{car.x + static_cast<int32_t>(std::lround((fe + std::cos(a) * along) / east)),
                                                car.y + static_cast<int32_t>(std::lround((fn + std::sin(a) * along) / north)),
                                                0});
                    }
                    return pts;
                };
                auto measured = [&](double d) {
                    const std::vector<tagGPOINT> pts = road(d);
                    double best = 1e18;
                    for (size_t k = 0; k + 1 < pts.size(); ++k) {
                        best = std::min(best, cmCalDistanceP2L(&car, &pts[k], &pts[k + 1], 0));
                    }
                    return best;
                };
                // Where the kernel's own distance crosses the reach: the
                // roads go just inside and just beyond it.
                double lo = 0.0, hi = 3.0 * c.reach;
                for (int i = 0; i < 60; ++i) (measured((lo + hi) / 2) <= c.reach ? lo : hi) = (lo + hi) / 2;
                for (double d : {lo - 0.3, lo, hi, hi + 0.05, hi + 0.3, hi + 3.0}) {
                    roads.push_back(SynthRoad{object++, road(d)});
                }
            }
        }
        load(roads);
        mmBuildMatchSegment(car.x, car.y, 0, kEast, c.reach, 1800000);
        std::vector<std::pair<int32_t, int32_t>> expected;
        for (int32_t road = 0; road < cmGetRoadCount(); ++road) {
            const tagGAREALINE &r = *cmGetRoad(road);
            for (uint32_t k = 0; k + 1 < r.unCount; ++k) {
                if (cmCalDistanceP2L(&car, &r.pstPoints[k], &r.pstPoints[k + 1], 0) <= c.reach) {
                    expected.emplace_back(road, static_cast<int32_t>(k));
                }
            }
        }
        std::vector<std::pair<int32_t, int32_t>> got;
        for (const tagMMMATCHSEG &m : candidates()) got.emplace_back(m.lRoad, m.lSegIdx);
        EXPECT_EQ(got, expected);
        // Both kinds are there: a third of the roads just within, the rest
        // just beyond (each road has one segment near the car).
        EXPECT_EQ(expected.size(), roads.size() / 3);
    }
}

TEST_F(MatchSeg, TunnelBuildTakesListedRoadsInListOrder) {
    load({SynthRoad{1, {at(-50, 5), at(50, 5)}}, SynthRoad{2, {at(-50, -5), at(50, -5)}},
          SynthRoad{3, {at(-50, 8), at(50, 8)}}});
    const tagGVAEOBJECTID ids[] = {roadId(3), roadId(77), roadId(1)};
    mmBuildMatchTunnelSegment(kX0, kY0, 0, kEast, 60.0, 100000, 3, ids);
    const auto got = candidates();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].lRoad, 2);
    EXPECT_EQ(got[1].lRoad, 0);
    mmBuildMatchTunnelSegment(kX0, kY0, 0, kEast, 60.0, 100000, 0, ids);
    EXPECT_EQ(g_stMatchSeg.lCount, 0);
    mmBuildMatchTunnelSegment(kX0, kY0, 0, kEast, 60.0, 100000, 3, nullptr);
    EXPECT_EQ(g_stMatchSeg.lCount, 0);
}

TEST_F(MatchSeg, ReprojectionOnAnotherPointInPointOrder) {
    // A westbound one-way from 100 m east to 50 m east: taken reversed.
    const tagGPOINT a = at(50, 0);
    const tagGPOINT b = at(100, 0);
    load({SynthRoad{1, {a, b}, rc::kDirAgainst}});
    mmBuildMatchSegment(kX0 + E(75), kY0 + N(10), 3, kWest, 60.0, 100000);
    ASSERT_EQ(g_stMatchSeg.lCount, 1);
    const tagMMMATCHSEG before = g_stMatchSeg.pstSeg[0];
    EXPECT_EQ(before.lProjPos, MM_PROJ_ON);
    // The other point lies past b, east of the segment: in the points' order
    // (a to b) that is beyond the end, b with level 0.
    const tagGPOINT src{b.x + E(20), kY0, 3};
    mmBuildMatchSegUseSrc(src.x, src.y, src.z);
    const tagMMMATCHSEG &s = g_stMatchSeg.pstSeg[0];
    EXPECT_EQ(s.lProjPos, MM_PROJ_BEYOND);
    EXPECT_EQ(s.stProj.x, b.x);
    EXPECT_EQ(s.stProj.y, b.y);
    EXPECT_EQ(s.stProj.z, 0);
    EXPECT_NEAR(s.dDistance, rhumb(src, b), 1e-3);
    EXPECT_EQ(s.lAziDiff, before.lAziDiff);
    EXPECT_EQ(s.lAzi, before.lAzi);
    EXPECT_EQ(s.lReverse, 1);
    // A point over the middle: the foot with its level.
    mmBuildMatchSegUseSrc(kX0 + E(60), kY0 - N(4), 5);
    EXPECT_EQ(s.lProjPos, MM_PROJ_ON);
    EXPECT_EQ(s.stProj.x, kX0 + E(60));
    EXPECT_EQ(s.stProj.y, kY0);
    EXPECT_EQ(s.stProj.z, 5);
    EXPECT_NEAR(s.dDistance, northMetres(N(4)), 1e-3);
}

// A build measured from another point at once gives what the build and the
// reprojection give; the same question asked plainly afterwards (its build
// kept) has the search point's projections, the foot with its level.
TEST_F(MatchSeg, BuildFromAnotherPointThenTheSameQuestionPlainly) {
    const tagGPOINT a = at(50, 0);
    const tagGPOINT b = at(100, 0);
    load({SynthRoad{1, {a, b}, rc::kDirAgainst}});
    const tagGPOINT src{b.x + E(20), kY0, 3};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        mmBuildMatchSegmentFrom(kX0 + E(75), kY0 + N(10), 3, kWest, 60.0, 100000, src.x, src.y, src.z);
        ASSERT_EQ(g_stMatchSeg.lCount, 1);
        const tagMMMATCHSEG from = g_stMatchSeg.pstSeg[0];
        EXPECT_EQ(from.lProjPos, MM_PROJ_BEYOND);
        EXPECT_EQ(from.stProj.x, b.x);
        EXPECT_EQ(from.stProj.y, b.y);
        EXPECT_EQ(from.stProj.z, 0);
        EXPECT_NEAR(from.dDistance, rhumb(src, b), 1e-3);
        EXPECT_EQ(from.lReverse, 1);
        mmBuildMatchSegment(kX0 + E(75), kY0 + N(10), 3, kWest, 60.0, 100000);
        ASSERT_EQ(g_stMatchSeg.lCount, 1);
        const tagMMMATCHSEG &plain = g_stMatchSeg.pstSeg[0];
        EXPECT_EQ(plain.lProjPos, MM_PROJ_ON);
        EXPECT_EQ(plain.stProj.x, kX0 + E(75));
        EXPECT_EQ(plain.stProj.y, kY0);
        EXPECT_EQ(plain.stProj.z, 3);
        EXPECT_NEAR(plain.dDistance, northMetres(N(10)), 1e-3);
        EXPECT_EQ(plain.lAzi, from.lAzi);
        EXPECT_EQ(plain.lReverse, 1);
    }
    // Weighed from the other point, the projections made there read give the
    // weights of projecting again (the car beyond the end: the outside term).
    mmBuildMatchSegmentFrom(kX0 + E(75), kY0 + N(10), 3, kWest, 60.0, 100000, src.x, src.y, src.z);
    mmCalcSegmentWeight(src.x, src.y, src.z, 500, 3, 400, 0, 0, 0, 0, nullptr, nullptr);
    ASSERT_EQ(g_stWeightSeg.lCount, 1);
    const int32_t projectedAgain = g_stWeightSeg.pstWeight[0].lWeight;
    EXPECT_GT(projectedAgain, 900 * static_cast<int32_t>(rhumb(src, b)) - 1000);
    mmCalcSegmentWeightReprojected(src.x, src.y, src.z, 500, 3, 400, 0, 0, 0, 0, nullptr, nullptr);
    ASSERT_EQ(g_stWeightSeg.lCount, 1);
    EXPECT_EQ(g_stWeightSeg.pstWeight[0].lWeight, projectedAgain);
}

TEST_F(MatchSeg, WeightFromAngleDistanceAndOutside) {
    // Road 0 ends 20 m west of the car, 10 m north of it; road 1 passes 7 m
    // south of the car.
    load({SynthRoad{1, {at(-120, 10), at(-20, 10)}, rc::kDirAlong},
          SynthRoad{2, {at(-100, -7), at(100, -7)}, rc::kDirAlong}});
    const int32_t heading = 123457;
    mmBuildMatchSegment(kX0, kY0, 0, heading, 60.0, 900000);
    ASSERT_EQ(g_stMatchSeg.lCount, 2);
    mmCalcSegmentWeight(kX0, kY0, 0, 500, 3, 400, 7500, 7500, 7500, 0, nullptr, nullptr);
    ASSERT_EQ(g_stWeightSeg.lCount, 2);
    // Road 0: the car projects beyond its east end, so the outside distance
    // is the distance to that end, the same as to the segment.
    const double d0 = rhumb(tagGPOINT{kX0, kY0, 0}, at(-20, 10));
    const int32_t w0 = 3 * 123457 / 100 + 500 * static_cast<int32_t>(d0) + 400 * static_cast<int32_t>(d0);
    const double d1 = northMetres(N(7));
    const int32_t w1 = 3 * 123457 / 100 + 500 * static_cast<int32_t>(d1);
    EXPECT_EQ(g_stWeightSeg.pstWeight[0].lWeight, w0);
    EXPECT_EQ(g_stWeightSeg.pstWeight[0].lSeg, 0);
    EXPECT_EQ(g_stWeightSeg.pstWeight[1].lWeight, w1);
    EXPECT_EQ(g_stWeightSeg.pstWeight[1].lSeg, 1);

    // Road 1 on the guided route: the guide bonus once.
    const tagGVAEOBJECTID guide = roadId(2);
    cmSaveGuideRoadId(1, kX0, kY0, 0, &guide);
    ASSERT_EQ(cmUpdateGuideRoadId(), 1);
    mmCalcSegmentWeight(kX0, kY0, 0, 500, 3, 400, 7500, 7500, 7500, 0, nullptr, nullptr);
    EXPECT_EQ(g_stWeightSeg.pstWeight[0].lWeight, w0);
    EXPECT_EQ(g_stWeightSeg.pstWeight[1].lWeight, w1 - 7500);

    // Sorted: road 1 first; equal weights keep the candidate order.
    cmQuickSortWeight(g_stWeightSeg.pstWeight, 0, g_stWeightSeg.lCount - 1);
    EXPECT_EQ(g_stWeightSeg.pstWeight[0].lSeg, 1);
    tagMMWEIGHT ties[] = {{5, 3}, {1, 4}, {5, 0}, {5, 2}, {-2, 1}};
    cmQuickSortWeight(ties, 0, 4);
    const int32_t order[] = {1, 4, 0, 2, 3};
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(ties[i].lSeg, order[i]) << i;

    // A new build (the parallel roads' search builds after the match) leaves
    // no weight pointing into the candidates it replaced: the first weight,
    // road 0's, would name road 1's candidate, the only one found now.
    mmCalcSegmentWeight(kX0, kY0, 0, 500, 3, 400, 7500, 7500, 7500, 0, nullptr, nullptr);
    ASSERT_NE(mmBestWeighted(), nullptr);
    EXPECT_EQ(mmBestWeighted()->lRoad, 0);
    mmBuildMatchSegment(kX0, kY0 - N(7), 0, heading, 3.0, 900000);
    ASSERT_EQ(g_stMatchSeg.lCount, 1);
    EXPECT_EQ(g_stWeightSeg.lCount, 0);
    EXPECT_EQ(mmBestWeighted(), nullptr);
}

TEST_F(MatchSeg, ForkBonusByKindDirectionAndCurrentRoad) {
    // One two-way road under the car gives both directions as candidates
    // when the angle allows all (the reverse at heading north).
    load({SynthRoad{1, {at(-50, 5), at(50, 5)}, rc::kDirBoth},
          SynthRoad{2, {at(-50, -5), at(50, -5)}, rc::kDirBoth, rc::kClassLink, rc::kKindConnector}});
    struct Case {
        const char *what;
        int32_t heading;  // picks the candidate's direction
        int32_t kind;
        bool current;
        int32_t carReverse;  // the car's direction on the current road
        bool bonus;
        bool currentBonus;
    };
    const Case cases[] = {
        {"seed road, along", kEast + 1, 0, false, 0, true, false},
        {"seed road, reversed", kWest, 0, false, 0, true, false},
        {"entered at its start, along", kEast + 1, 1, false, 0, true, false},
        {"entered at its start, reversed", kWest, 1, false, 0, false, false},
        {"entered at its start (3), reversed", kWest, 3, false, 0, false, false},
        {"entered at its end, reversed", kWest, 2, false, 0, true, false},
        {"entered at its end, along", kEast + 1, 4, false, 0, false, false},
        {"the current road in the car's direction", kWest, 3, true, 1, true, true},
        {"the current road turned round: no bonus (a U-turn wins on its own)", kWest, 3, true, 0, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        g_stPosInfo.stRoadId = c.current ? roadId(1) : tagGVAEOBJECTID{};
        g_stPosInfo.lReverse = c.carReverse;
        mmBuildMatchSegment(kX0, kY0, 0, c.heading, 60.0, 100000);
        ASSERT_EQ(g_stMatchSeg.lCount, 2);
        mmCalcSegmentWeight(kX0, kY0, 0, 500, 3, 500, 7500, 3000, 2500, 0, nullptr, nullptr);
        const int32_t plain = g_stWeightSeg.pstWeight[0].lWeight;
        const int32_t other = g_stWeightSeg.pstWeight[1].lWeight;
        const tagGVAEOBJECTID forks[] = {roadId(1)};
        const int32_t kinds[] = {c.kind};
        mmCalcSegmentWeight(kX0, kY0, 0, 500, 3, 500, 7500, 3000, 2500, 1, forks, kinds);
        // No guided route: the fork bonus, and the current-road bonus too
        // when the fork is the current road driven the car's way.
        const int32_t expect = plain - (c.bonus ? 2500 : 0) - (c.currentBonus ? 3000 : 0);
        EXPECT_EQ(g_stWeightSeg.pstWeight[0].lWeight, expect);
        EXPECT_EQ(g_stWeightSeg.pstWeight[1].lWeight, other);  // not a fork road
    }
    g_stPosInfo.lReverse = 0;
    // A connector fork on a guided route takes the guide bonus again, on
    // top of its own on-route mark (none here: the route is another road).
    g_stPosInfo.stRoadId = tagGVAEOBJECTID{};
    const tagGVAEOBJECTID guide = roadId(99);
    cmSaveGuideRoadId(1, kX0, kY0, 0, &guide);
    cmUpdateGuideRoadId();
    mmBuildMatchSegment(kX0, kY0, 0, kEast + 1, 60.0, 100000);
    mmCalcSegmentWeight(kX0, kY0, 0, 500, 3, 500, 7500, 3000, 2500, 0, nullptr, nullptr);
    const int32_t w1 = g_stWeightSeg.pstWeight[0].lWeight;
    const int32_t w2 = g_stWeightSeg.pstWeight[1].lWeight;
    const tagGVAEOBJECTID forks[] = {roadId(1), roadId(2)};
    const int32_t kinds[] = {0, 0};
    mmCalcSegmentWeight(kX0, kY0, 0, 500, 3, 500, 7500, 3000, 2500, 2, forks, kinds);
    EXPECT_EQ(g_stWeightSeg.pstWeight[0].lWeight, w1 - 2500);
    EXPECT_EQ(g_stWeightSeg.pstWeight[1].lWeight, w2 - 2500 - 7500);
}

TEST(MatchSegPlain, ForkBonusByJump) {
    struct Case {
        double metres;
        int32_t bonus;
    };
    const Case cases[] = {{0.0, 2500},   {9.999, 2500},  {10.0, 5000},  {14.999, 5000}, {15.0, 7500},
                          {19.9, 7500},  {20.0, 10000},  {25.0, 12500}, {29.99, 12500}, {30.0, 15000},
                          {35.0, 17500}, {39.999, 17500}, {40.0, 2500},  {400.0, 2500},  {-3.0, 2500},
                          {std::nan(""), 2500}};
    for (const Case &c : cases) EXPECT_EQ(mmCalConnectWeight(c.metres), c.bonus) << c.metres;
}

// A small network for the fork list (all two-way unless said):
//   S: west to east, ends at J1 (0, 0).
//   A: starts at J1, one-way east to J2; B: ends at J1, from J5 south.
//   C: starts at J2 to J3; D: starts at J3 to J4; E: starts at J4.
//   F: ends at J5 (B's first point), from farther south.
//   W: starts at S's first point (behind S).
class ForkNetwork : public KernelRoads {
protected:
    void SetUp() override {
        KernelRoads::SetUp();
        const tagGPOINT j0 = at(-100, 0), j1 = at(0, 0), j2 = at(100, 0), j3 = at(200, 0), j4 = at(300, 0);
        const tagGPOINT j5 = at(0, -100), j6 = at(0, -200), w = at(-100, 100);
        // B meets J1 3 units east of it: the same point to the kernel, and
        // A's start sorts before B's end at that point.
        const tagGPOINT j1b{j1.x + 3, j1.y, 0};
        load({SynthRoad{1, {j0, j1}},                       // 0 S
              SynthRoad{2, {j1, j2}, rc::kDirAlong},        // 1 A
              SynthRoad{3, {j5, j1b}},                      // 2 B
              SynthRoad{4, {j2, j3}, rc::kDirAlong},        // 3 C
              SynthRoad{5, {j3, j4}, rc::kDirAlong},        // 4 D
              SynthRoad{6, {j4, at(400, 0)}, rc::kDirAlong},  // 5 E
              SynthRoad{7, {j6, j5}},                       // 6 F
              SynthRoad{8, {j0, w}}});                      // 7 W
    }
    std::vector<std::pair<uint32_t, int32_t>> list(const tagGVAEOBJECTID *a, int32_t dirA,
                                                   const tagGVAEOBJECTID *b, int32_t dirB, int32_t capacity) {
        std::vector<tagGVAEOBJECTID> ids(static_cast<size_t>(capacity) + 1, roadId(0xEEEE));
        std::vector<int32_t> kinds(static_cast<size_t>(capacity) + 1, -9);
        const int32_t n = mmCalcForkRoadList(a, dirA, b, dirB, capacity, ids.data(), kinds.data());
        EXPECT_LE(n, capacity);
        EXPECT_EQ(ids[static_cast<size_t>(capacity)].unObjectID, 0xEEEEu);  // nothing past the capacity
        std::vector<std::pair<uint32_t, int32_t>> out;
        for (int32_t i = 0; i < n; ++i) out.emplace_back(ids[static_cast<size_t>(i)].unObjectID, kinds[static_cast<size_t>(i)]);
        return out;
    }
};

TEST_F(ForkNetwork, ThreeLevelsAheadLevelByLevel) {
    const tagGVAEOBJECTID s = roadId(1);
    const tagGVAEOBJECTID none{};
    // S along its points: A starts at S's last point (3), B ends there (4);
    // level 2: C after A, F after B (B is driven towards its first point,
    // where F ends: 2); level 3: D after C; E (level 4) is not reached.
    using L = std::vector<std::pair<uint32_t, int32_t>>;
    EXPECT_EQ(list(&s, 0, &none, 0, 128), (L{{1, 0}, {2, 3}, {3, 4}, {4, 3}, {7, 2}, {5, 3}}));
    // Driven the other way: W starts at S's first point (1); W's last point
    // meets nothing.
    EXPECT_EQ(list(&s, 1, &none, 0, 128), (L{{1, 0}, {8, 1}}));
    // Capacity stops everywhere.
    EXPECT_EQ(list(&s, 0, &none, 0, 3), (L{{1, 0}, {2, 3}, {3, 4}}));
    EXPECT_EQ(list(&s, 0, &none, 0, 1), (L{{1, 0}}));
    EXPECT_TRUE(list(&s, 0, &none, 0, 0).empty());
    // The second seed adds what the first did not list.
    const tagGVAEOBJECTID c = roadId(4);
    EXPECT_EQ(list(&c, 0, &s, 1, 128), (L{{4, 0}, {5, 3}, {6, 3}, {1, 0}, {8, 1}}));
}

TEST_F(ForkNetwork, SeedsWithoutFullIdsOrNotHeld) {
    using L = std::vector<std::pair<uint32_t, int32_t>>;
    tagGVAEOBJECTID noMesh = roadId(1);
    noMesh.unMeshID = 0;
    tagGVAEOBJECTID noObject = roadId(0);
    EXPECT_TRUE(list(&noMesh, 0, &noObject, 0, 128).empty());
    EXPECT_TRUE(list(nullptr, 0, nullptr, 0, 128).empty());
    // A seed that is not held is listed but has nothing ahead.
    const tagGVAEOBJECTID far = roadId(500);
    EXPECT_EQ(list(&far, 0, &noMesh, 0, 128), (L{{500, 0}}));
    const tagGVAEOBJECTID ids[] = {roadId(1), roadId(2)};
    EXPECT_EQ(mmCheckExist(2, ids, &ids[1]), 1);
    EXPECT_EQ(mmCheckExist(1, ids, &ids[1]), 0);
    EXPECT_EQ(mmCheckExist(2, nullptr, &ids[1]), 0);
}

// The same question after the road data was fetched anew without A, C, D
// and E: the list is that of the roads held now (S, then B ending at J1,
// then F ending at B's first point), not the one given before.
TEST_F(ForkNetwork, TheSameQuestionAfterTheRoadsChanged) {
    using L = std::vector<std::pair<uint32_t, int32_t>>;
    const tagGVAEOBJECTID s = roadId(1);
    const tagGVAEOBJECTID none{};
    EXPECT_EQ(list(&s, 0, &none, 0, 128), (L{{1, 0}, {2, 3}, {3, 4}, {4, 3}, {7, 2}, {5, 3}}));
    const tagGPOINT j1 = at(0, 0), j5 = at(0, -100);
    load({SynthRoad{1, {at(-100, 0), j1}}, SynthRoad{3, {j5, tagGPOINT{j1.x + 3, j1.y, 0}}},
          SynthRoad{7, {at(0, -200), j5}}});
    EXPECT_EQ(list(&s, 0, &none, 0, 128), (L{{1, 0}, {3, 4}, {7, 2}}));
    // And again, now from the list kept for it.
    EXPECT_EQ(list(&s, 0, &none, 0, 128), (L{{1, 0}, {3, 4}, {7, 2}}));
}

TEST_F(ForkNetwork, PreviousAndNewestRoad) {
    const tagGVAEOBJECTID s = roadId(1), a = roadId(2), c = roadId(4), f = roadId(7), w = roadId(8);
    tagMMROADDIR newest{};
    // From nothing: S becomes the newest road (the previous one, none, is
    // not held), then F, with S moving into the previous road.
    mmUpdatePreForkRoad(&s, 0, 1);
    mmGetNewestRoad(&newest);
    EXPECT_TRUE(cmSameRoadId(&newest.stId, &s));
    EXPECT_FALSE(cmIsRoadId(&g_stPreMatchRoad.stId));
    mmUpdatePreForkRoad(&f, 1, 1);
    mmGetNewestRoad(&newest);
    EXPECT_TRUE(cmSameRoadId(&newest.stId, &f));
    EXPECT_EQ(newest.lDir, 1);
    EXPECT_TRUE(cmSameRoadId(&g_stPreMatchRoad.stId, &s));
    // The newest road again: nothing changes.
    mmUpdatePreForkRoad(&f, 0, 1);
    mmGetNewestRoad(&newest);
    EXPECT_EQ(newest.lDir, 1);
    EXPECT_TRUE(cmSameRoadId(&g_stPreMatchRoad.stId, &s));
    // update 0: the newest road becomes a copy of the previous one.
    mmUpdatePreForkRoad(nullptr, 0, 0);
    mmGetNewestRoad(&newest);
    EXPECT_TRUE(cmSameRoadId(&newest.stId, &s));
    EXPECT_EQ(newest.lDir, 0);

    // With S as the previous road and F (either direction) as the newest:
    // A starts at S's last point (code 3), W at its first point (code 1),
    // C does not touch S.
    struct Case {
        const char *what;
        int32_t newestDir;
        const tagGVAEOBJECTID *given;
        bool accepted;
    };
    const Case cases[] = {
        {"connected at the last point, newest along", 0, &a, true},
        {"connected at the first point, newest along", 0, &w, false},
        {"connected at the first point, newest against", 1, &w, true},
        {"connected at the last point, newest against", 1, &a, false},
        {"not connected, newest along", 0, &c, true},
        {"not connected, newest against", 1, &c, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        g_stPreMatchRoad = tagMMROADDIR{f, k.newestDir};
        mmUpdatePreForkRoad(nullptr, 0, 0);
        g_stPreMatchRoad = tagMMROADDIR{s, 0};
        mmUpdatePreForkRoad(k.given, 0, 1);
        mmGetNewestRoad(&newest);
        if (k.accepted) {
            EXPECT_TRUE(cmSameRoadId(&newest.stId, k.given));
            EXPECT_TRUE(cmSameRoadId(&g_stPreMatchRoad.stId, &f));
            EXPECT_EQ(g_stPreMatchRoad.lDir, k.newestDir);
        } else {
            EXPECT_TRUE(cmSameRoadId(&newest.stId, &f));
            EXPECT_TRUE(cmSameRoadId(&g_stPreMatchRoad.stId, &s));
        }
    }
}

TEST_F(MatchSeg, NearestSegmentOfOneRoad) {
    // Three segments: east 100 m, north 100 m, east 100 m.
    const tagGPOINT p0 = at(0, 0), p1 = at(100, 0), p2 = at(100, 100), p3 = at(200, 100);
    load({SynthRoad{1, {p0, p1, p2, p3}}, SynthRoad{2, {at(0, 50)}}});
    struct Case {
        const char *what;
        tagGPOINT car;
        int32_t seg, pos;
        tagGPOINT point;
    };
    const Case cases[] = {
        {"over the first segment", at(40, 6, 4), 0, MM_PROJ_ON, tagGPOINT{kX0 + E(40), p0.y, 4}},
        {"beside the second", at(112, 50, 4), 1, MM_PROJ_ON, tagGPOINT{p1.x, kY0 + N(50), 4}},
        {"past the last point", at(230, 100, 4), 2, MM_PROJ_BEYOND, tagGPOINT{p3.x, p3.y, 0}},
        {"before the first point", at(-30, 0, 4), 0, MM_PROJ_BEFORE, tagGPOINT{p0.x, p0.y, 0}},
        // On the shared point both segments are 0 m away: the later one wins.
        {"on a shared point", tagGPOINT{p1.x, p1.y, 4}, 1, MM_PROJ_ON, tagGPOINT{p1.x, p1.y, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tagGPOINT point{};
        int32_t seg = -9, pos = -9;
        const double d = mmGetNearestSeg(c.car.x, c.car.y, c.car.z, 0, &point, &seg, &pos, 0);
        EXPECT_NEAR(d, rhumb(c.car, c.point), 1e-3);
        EXPECT_EQ(seg, c.seg);
        EXPECT_EQ(pos, c.pos);
        EXPECT_EQ(point.x, c.point.x);
        EXPECT_EQ(point.y, c.point.y);
        EXPECT_EQ(point.z, c.point.z);
        EXPECT_EQ(mmGetNearestSegRoad(), 0);
    }
    tagGPOINT point{};
    int32_t seg = 0, pos = 0;
    EXPECT_EQ(mmGetNearestSeg(kX0, kY0, 0, -1, &point, &seg, &pos, 0), -1.0);
    EXPECT_EQ(pos, MM_PROJ_NONE);
    EXPECT_EQ(mmGetNearestSeg(kX0, kY0, 0, 1, &point, &seg, &pos, 0), -1.0);  // one point
    EXPECT_EQ(mmGetNearestSeg(kX0, kY0, 0, 2, &point, &seg, &pos, 0), -1.0);  // no such road
    EXPECT_EQ(mmGetNearestSegRoad(), -1);
    // Farther than 10 km: nothing found.
    EXPECT_GE(mmGetNearestSeg(kX0, kY0 + N(20000), 0, 0, &point, &seg, &pos, 0), 10000.0);
    EXPECT_EQ(pos, MM_PROJ_NONE);
    // No out pointers: still the distance.
    EXPECT_NEAR(mmGetNearestSeg(kX0 + E(40), kY0 + N(6), 0, 0, nullptr, nullptr, nullptr, 0), northMetres(N(6)), 1e-3);
}

TEST_F(MatchSeg, NearestSegmentRemembersTheOlderRoad) {
    struct Case {
        const char *what;
        double oldNorth, newNorth, carNorth;
        uint8_t newKind;
        int32_t compare;
        bool older;
    };
    const Case cases[] = {
        {"two roads 10 m apart, car between", 0, 10, 5, rc::kKindRoad, 1, true},
        {"projections 14.9 m apart still count", 0, 14.9, 5, rc::kKindRoad, 1, true},
        {"projections 16 m apart do not", 0, 16, 8, rc::kKindRoad, 1, false},
        {"car 20 m from the older road", 0, 12, 20.2, rc::kKindRoad, 1, false},
        {"car 19.8 m from the older road", 0, 12, 19.8, rc::kKindRoad, 1, true},
        {"a connector is never kept", 0, 10, 5, rc::kKindConnector, 1, false},
        {"comparison off", 0, 10, 5, rc::kKindRoad, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        load({SynthRoad{1, {at(-100, c.oldNorth), at(100, c.oldNorth)}},
              SynthRoad{2, {at(-100, c.newNorth), at(100, c.newNorth)}, rc::kDirBoth, rc::kClassMinor, c.newKind}});
        mmInit();
        mmSetRememberCompare(c.compare);
        const tagGPOINT car = at(0, c.carNorth, 3);
        tagGPOINT point{};
        int32_t seg = -1, pos = -9;
        // The older road first, then the newer.
        mmGetNearestSeg(car.x, car.y, car.z, 0, &point, &seg, &pos, 1);
        const double d = mmGetNearestSeg(car.x, car.y, car.z, 1, &point, &seg, &pos, 1);
        const double on = c.older ? c.oldNorth : c.newNorth;
        EXPECT_EQ(mmGetNearestSegRoad(), c.older ? 0 : 1);
        EXPECT_EQ(point.y, kY0 + N(on));
        EXPECT_EQ(point.x, car.x);
        EXPECT_EQ(seg, 0);
        EXPECT_EQ(pos, MM_PROJ_ON);
        EXPECT_NEAR(d, northMetres(std::abs(N(c.carNorth) - N(on))), 1e-3);
    }
    // Without remembering, the same calls answer the road asked for.
    load({SynthRoad{1, {at(-100, 0), at(100, 0)}}, SynthRoad{2, {at(-100, 10), at(100, 10)}}});
    mmInit();
    tagGPOINT point{};
    int32_t seg = 0, pos = 0;
    mmGetNearestSeg(kX0, kY0 + N(5), 0, 0, &point, &seg, &pos, 0);
    mmGetNearestSeg(kX0, kY0 + N(5), 0, 1, &point, &seg, &pos, 0);
    EXPECT_EQ(mmGetNearestSegRoad(), 1);
    // The same road asked twice is no change of road.
    mmGetNearestSeg(kX0, kY0 + N(5), 0, 1, &point, &seg, &pos, 1);
    mmGetNearestSeg(kX0, kY0 + N(5), 0, 1, &point, &seg, &pos, 1);
    EXPECT_EQ(mmGetNearestSegRoad(), 1);
}

TEST_F(MatchSeg, NearestTunnelRoad) {
    // Road 0 is a plain road under the car. Tunnels 8 m north: road 1
    // (two-way) west of the car, road 2 (one-way against its points, so
    // driven west) east of it; both end straight north of the car.
    load({SynthRoad{1, {at(-100, 0), at(100, 0)}},
          SynthRoad{2, {at(-100, 8), at(0, 8)}, rc::kDirBoth, rc::kClassMinor, rc::kKindRoad, rc::kFormTunnel},
          SynthRoad{3, {at(0, 8), at(100, 8)}, rc::kDirAgainst, rc::kClassMinor, rc::kKindRoad, rc::kFormTunnel}});
    struct Case {
        const char *what;
        double carEast;
        int32_t heading;
        double maxDist;
        int32_t road;
    };
    const Case cases[] = {
        {"east: only the two-way tunnel fits", 0, kEast, 50.0, 1},
        {"west: both fit at the same distance, the later wins", 0, kWest, 50.0, 2},
        {"40 degrees off east", 0, 400000, 50.0, 1},
        {"40 degrees and a unit off east", 0, 400001, 50.0, -1},
        {"the nearer tunnel beats the later one", -50, kWest, 80.0, 1},
        {"two-way taken backwards past a quarter turn", -50, 1500000, 20.0, 1},
        {"two-way backwards still 80 degrees off", -50, 1000000, 20.0, -1},
        {"beyond the distance", 0, kEast, 7.0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(mmGetNearestTunnelRoad(kX0 + E(c.carEast), kY0, 0, c.heading, c.maxDist), c.road);
    }
}

// The fork-road memory around a junction J 100 m east of the origin: S
// comes from the west into J (one-way), A leaves J eastwards (one-way), B
// comes from the north and ends at J (two-way), C is one-way towards J, so
// it cannot be entered there.
class ForkMemory : public KernelRoads {
protected:
    void SetUp() override {
        KernelRoads::SetUp();
        j_ = at(100, 0);
        // B's end lies 3 units east of J: the same point to the kernel, and
        // after A's start in x order.
        const tagGPOINT jb{j_.x + 3, j_.y, 0};
        load({SynthRoad{1, {at(-100, 0), at(0, 0), j_}, rc::kDirAlong},  // 0 S
              SynthRoad{2, {j_, at(300, 0)}, rc::kDirAlong},             // 1 A
              SynthRoad{3, {at(100, 200), jb}, rc::kDirBoth},            // 2 B
              SynthRoad{4, {j_, at(100, -200)}, rc::kDirAgainst}});      // 3 C
    }
    std::vector<uint32_t> memory() const {
        std::vector<uint32_t> out;
        for (int32_t i = 0; i < g_stForkRoad.lCount; ++i) out.push_back(g_stForkRoad.astEntry[i].stId.unObjectID);
        return out;
    }
    void update(uint32_t object, int32_t dir, const tagGPOINT &car) {
        const tagGVAEOBJECTID id = roadId(object);
        mmUpdateForkRoadList(&id, 0, dir, car.x, car.y, car.z, 0.0, 60.0);
    }
    tagGPOINT j_{};
};

TEST_F(ForkMemory, EntersTheRoadsAheadNearTheJunction) {
    using V = std::vector<uint32_t>;
    // Far from J: only S, with J (its last point) as junction.
    update(1, 0, at(0, 0));
    EXPECT_EQ(memory(), (V{1}));
    EXPECT_EQ(g_stForkRoad.astEntry[0].stJunction.x, j_.x);
    EXPECT_EQ(g_stForkRoad.astEntry[0].lDir, 0);
    // 50 m before J: A (entered at its start, along) and B (at its end,
    // against), both with J as junction; C cannot be entered at J.
    update(1, 0, at(50, 0));
    ASSERT_EQ(memory(), (V{1, 2, 3}));
    EXPECT_EQ(g_stForkRoad.astEntry[1].lDir, 0);
    EXPECT_EQ(g_stForkRoad.astEntry[2].lDir, 1);
    // Each entered where it is entered: A at its first point, B at its last
    // (3 units east of J).
    EXPECT_EQ(g_stForkRoad.astEntry[1].stJunction.x, j_.x);
    EXPECT_EQ(g_stForkRoad.astEntry[2].stJunction.x, j_.x + 3);
    EXPECT_EQ(g_stForkRoad.astEntry[1].stJunction.y, j_.y);
    EXPECT_EQ(g_stForkRoad.astEntry[2].stJunction.y, j_.y);
    // On A, 70 m past J: S and B (junctions 70 m away) are dropped, A (the
    // given road) stays although its junction is as far.
    update(2, 0, at(170, 0));
    EXPECT_EQ(memory(), (V{2}));
    // The given road in the memory with the other direction empties it.
    update(2, 1, at(170, 0));
    EXPECT_TRUE(memory().empty());
    // A road that is not held empties it.
    update(1, 0, at(50, 0));
    EXPECT_EQ(memory().size(), 3u);
    update(99, 0, at(50, 0));
    EXPECT_TRUE(memory().empty());
    // B driven south (along its points) 30 m before J: its junction is its
    // last point; at J it leads on to A only (S and C run into J).
    update(3, 0, at(100, 30));
    EXPECT_EQ(memory(), (V{3, 2}));
    EXPECT_EQ(g_stForkRoad.astEntry[0].stJunction.x, j_.x + 3);
    EXPECT_EQ(g_stForkRoad.astEntry[1].lDir, 0);
    // B driven north (against its points): held with the other direction, the
    // memory empties; the next update enters B left at its first point, 170 m
    // away, with nothing ahead yet.
    update(3, 1, at(100, 30));
    EXPECT_TRUE(memory().empty());
    update(3, 1, at(100, 30));
    EXPECT_EQ(memory(), (V{3}));
    EXPECT_EQ(g_stForkRoad.astEntry[0].stJunction.y, kY0 + N(200));
}

TEST_F(KernelRoads, ForkMemoryHoldsAtMost64) {
    // 70 roads start at the end of the road the car is on.
    std::vector<SynthRoad> roads{SynthRoad{1, {at(-100, 0), at(0, 0)}, rc::kDirAlong}};
    for (uint32_t i = 0; i < 70; ++i) {
        const double angle = 2 * kPi * i / 70.0;
        roads.push_back(SynthRoad{10 + i, {at(0, 0), at(100 * std::cos(angle), 100 * std::sin(angle))}, rc::kDirAlong});
    }
    load(roads);
    const tagGVAEOBJECTID id = roadId(1);
    mmUpdateForkRoadList(&id, 0, 0, kX0 - E(10), kY0, 0, 0.0, 60.0);
    EXPECT_EQ(g_stForkRoad.lCount, MM_FORK_MEMORY_MAX);
    EXPECT_EQ(g_stForkRoad.astEntry[0].stId.unObjectID, 1u);
    // The relations of one end are taken 64 at most: the 63 after the
    // entry road fill the memory.
    EXPECT_EQ(cmCheckMemory(), 1);
}

TEST_F(KernelRoads, NearRoadFromTheFirstMatchSegment) {
    load({SynthRoad{1, {at(-100, 30), at(100, 30)}}, SynthRoad{2, {at(-100, 5), at(100, 5)}}});
    // A newest position without a road: the near road is the road of the
    // first candidate.
    tagCMPOSINFO pos{};
    pos.x = kX0;
    pos.y = kY0;
    cmAddHistMatchPos(&pos);
    mmBuildMatchSegment(kX0, kY0, 0, kEast, 20.0, 1800000);
    ASSERT_EQ(g_stMatchSeg.lCount, 1);
    cmUpdateNearRoadId();
    EXPECT_TRUE(cmSameRoadId(&g_stPosInfo.stNearRoadId, &cmGetRoad(1)->stID));
    tagCMPOSINFO newest{};
    ASSERT_EQ(cmGetHistMatchPos(0, &newest), 1);
    EXPECT_TRUE(cmSameRoadId(&newest.stNearRoadId, &cmGetRoad(1)->stID));
    // No candidates: unchanged.
    g_stPosInfo.stNearRoadId = roadId(55);
    mmBuildMatchSegment(kX0, kY0 + N(500), 0, kEast, 20.0, 1800000);
    cmUpdateNearRoadId();
    EXPECT_EQ(g_stPosInfo.stNearRoadId.unObjectID, 55u);
}

}  // namespace
