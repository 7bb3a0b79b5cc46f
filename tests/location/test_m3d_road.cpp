// Elevated-road data on 3D road arrays built by hand: the geometry handle's
// life, lookup by id, connected roads with their kinds and direction marks,
// the distance to a road's end both ways, placement by distance (interpolated
// height, pitch sign, vertices, past the end, zero-length segments), the
// placement's heading smoothing and countdown, the every-30-calls refresh and
// the car azimuth's branches.
//
// The roads lie on the equator, where a unit of longitude and one of
// latitude are the same ground length and line headings need no longitude
// scale, so that every length and heading below is worked out by hand:
// a unit is kUnit metres, a segment of n units along an axis is n x kUnit
// long, and east is 0, north 900,000 (1/10,000 degree).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Engine/location/cm_geo.h"
#include "Engine/location/cm_kernel.h"
#include "Engine/location/m3d_road.h"
#include "tests/fakes/fake_recorder.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Ground metres of one unit: the kernel's sphere (6,371,000 m) and its
// radians per millionth of a degree.
constexpr double kUnit = 1.745329e-8 * 6371000.0;
constexpr int32_t kX0 = 20000000;

tagGPOINT P(int32_t east, int32_t north, int32_t z = 0) { return tagGPOINT{kX0 + east, north, z}; }

tagGVAEOBJECTID Id(uint8_t layer, uint8_t rev, uint16_t area, uint32_t mesh, uint32_t object)
{
    tagGVAEOBJECTID id{};
    id.u8LayerID = layer;
    id.u8Rev = rev;
    id.u16AdareaID = area;
    id.unMeshID = mesh;
    id.unObjectID = object;
    return id;
}

// Roads over their own point vectors (kept alive by the fixture).
class M3dRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        navi::fake::reset();
        g_stEnvInfo.p3DHandle = nullptr;
        m3dInit();
    }
    void TearDown() override
    {
        m3dUnInit();
        m3dSetRoadData(nullptr, 0);
    }

    void add(tagGVAEOBJECTID id, std::vector<tagGPOINT> points, uint8_t mark = 0)
    {
        shapes_.push_back(std::move(points));
        tagM3DROADITEM item{};
        item.stKey = id;
        item.ucB2 = mark;
        roads_.push_back(item);
    }
    void install()
    {
        for (size_t i = 0; i < roads_.size(); ++i) {
            roads_[i].pstPoints = shapes_[i].empty() ? nullptr : shapes_[i].data();
            roads_[i].usCount = static_cast<uint16_t>(shapes_[i].size());
        }
        m3dSetRoadData(roads_.data(), static_cast<int32_t>(roads_.size()));
    }

    std::vector<std::vector<tagGPOINT>> shapes_;
    std::vector<tagM3DROADITEM> roads_;
};

TEST_F(M3dRoad, HandleLivesFromInitToUnInit)
{
    navi::fake::reset();
    navi::fake::setResult("m3dl_Create3DGeoHandle", 0x4000);
    m3dInit();
    EXPECT_EQ(g_stEnvInfo.p3DHandle, reinterpret_cast<void *>(0x4000));
    EXPECT_EQ(g_pstMap3DData, nullptr);
    EXPECT_EQ(m3dGetRoadCount(), 0);
    EXPECT_EQ(m3dGetRoad(0), nullptr);

    // A second start does not leak the first handle.
    m3dInit();
    EXPECT_EQ(navi::fake::callCount("m3dl_Release3DGeoHandle"), 1);

    m3dUnInit();
    EXPECT_EQ(navi::fake::callCount("m3dl_Release3DGeoHandle"), 2);
    EXPECT_EQ(g_stEnvInfo.p3DHandle, nullptr);
    m3dUnInit();
    EXPECT_EQ(navi::fake::callCount("m3dl_Release3DGeoHandle"), 2);
}

TEST_F(M3dRoad, InstalledDataIsClearedByInit)
{
    add(Id(1, 0, 2, 3, 4), {P(0, 0), P(10, 0)});
    install();
    g_stMap3DPoint = P(5, 5, 9);
    EXPECT_EQ(m3dGetRoadCount(), 1);
    EXPECT_EQ(m3dGetRoad(0), &roads_[0]);
    m3dInit();
    EXPECT_EQ(m3dGetRoadCount(), 0);
    EXPECT_EQ(g_stMap3DPoint.x, 0);
    EXPECT_EQ(g_stMap3DPoint.y, 0);
    EXPECT_EQ(g_stMap3DPoint.z, 0);

    m3dSetRoadData(roads_.data(), -3);
    EXPECT_EQ(m3dGetRoadCount(), 0);
    m3dSetRoadData(nullptr, 5);
    EXPECT_EQ(m3dGetRoadCount(), 0);
    EXPECT_EQ(m3dGetRoad(0), nullptr);
}

TEST_F(M3dRoad, LookupComparesAllFiveIdFields)
{
    const tagGVAEOBJECTID base = Id(1, 2, 3, 4, 5);
    add(Id(9, 2, 3, 4, 5), {P(0, 0)});
    add(Id(1, 9, 3, 4, 5), {P(0, 0)});
    add(Id(1, 2, 9, 4, 5), {P(0, 0)});
    add(Id(1, 2, 3, 9, 5), {P(0, 0)});
    add(Id(1, 2, 3, 4, 9), {P(0, 0)});
    add(base, {P(0, 0)});
    add(base, {P(1, 1)});  // a duplicate: the first one wins
    install();

    EXPECT_EQ(m3dSearchIdxByRoadId(&base), 5);
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(m3dSearchIdxByRoadId(&roads_[i].stKey), i) << i;
    }
    const tagGVAEOBJECTID missing = Id(1, 2, 3, 4, 6);
    EXPECT_EQ(m3dSearchIdxByRoadId(&missing), -1);
    EXPECT_EQ(m3dSearchIdxByRoadId(nullptr), -1);
    m3dSetRoadData(nullptr, 0);
    EXPECT_EQ(m3dSearchIdxByRoadId(&base), -1);
    EXPECT_EQ(m3dGetRoadsOf2DRoad(&base, nullptr, 4), 0);
}

// Road 0 runs east from A = (0, 0) to B = (1000, 0); the others meet it or not.
class M3dConnect : public M3dRoad {
protected:
    void build(uint8_t mark = 0)
    {
        add(Id(0, 0, 1, 1, 100), {P(0, 0), P(500, 0), P(1000, 0)});
        add(Id(0, 0, 1, 1, 101), {P(1001, -1), P(1000, 1000)}, mark);    // starts at B (1 off)
        add(Id(0, 0, 1, 1, 102), {P(2000, 0), P(999, 1)}, mark);         // ends at B
        add(Id(0, 0, 1, 1, 103), {P(1002, 0), P(1500, 0)}, mark);        // 2 off: apart
        add(Id(0, 0, 1, 1, 104), {P(1000, 0), P(1300, 300), P(1000, 1)}, mark);  // both ends at B
        add(Id(0, 0, 1, 1, 105), {}, mark);                              // no points
        add(Id(0, 0, 1, 1, 106), {P(-1000, 0), P(0, 1)}, mark);          // ends at A
        add(Id(0, 0, 1, 1, 107), {P(1000, 1), P(1000, -900)}, mark);     // starts at B, x apart from 103
        install();
    }
};

TEST_F(M3dConnect, RoadsAtEachEndWithTheirKinds)
{
    build();
    int32_t idx[8] = {};
    int32_t kinds[8] = {};
    ASSERT_EQ(m3dGetConnectRoad(0, 0, idx, kinds, 8), 4);
    EXPECT_EQ(std::vector<int32_t>(idx, idx + 4), (std::vector<int32_t>{1, 2, 4, 7}));
    // Road 4's first point is at B (its last is too): entered at its start.
    EXPECT_EQ(std::vector<int32_t>(kinds, kinds + 4), (std::vector<int32_t>{0, 1, 0, 0}));

    ASSERT_EQ(m3dGetConnectRoad(0, 1, idx, kinds, 8), 1);
    EXPECT_EQ(idx[0], 6);
    EXPECT_EQ(kinds[0], 1);

    // At most max entries; the kinds may be left out.
    EXPECT_EQ(m3dGetConnectRoad(0, 0, idx, nullptr, 2), 2);
    EXPECT_EQ(idx[1], 2);
}

TEST_F(M3dConnect, BadArgumentsGiveNoRoads)
{
    build();
    int32_t idx[8] = {};
    int32_t kinds[8] = {};
    EXPECT_EQ(m3dGetConnectRoad(-1, 0, idx, kinds, 8), 0);
    EXPECT_EQ(m3dGetConnectRoad(8, 0, idx, kinds, 8), 0);
    EXPECT_EQ(m3dGetConnectRoad(5, 0, idx, kinds, 8), 0);  // a road without points
    EXPECT_EQ(m3dGetConnectRoad(0, 0, nullptr, kinds, 8), 0);
    EXPECT_EQ(m3dGetConnectRoad(0, 0, idx, kinds, 0), 0);
    m3dSetRoadData(nullptr, 0);
    EXPECT_EQ(m3dGetConnectRoad(0, 0, idx, kinds, 8), 0);
}

TEST_F(M3dConnect, DirectionMarksByKind)
{
    // Mark before -> after, for a road entered at its start (road 1) and at
    // its end (road 2). Mark 2 survives only the first, mark 3 only the second.
    struct Case {
        uint8_t before;
        uint8_t atStart;
        uint8_t atEnd;
    };
    const Case cases[] = {{0, 1, 1}, {1, 1, 1}, {2, 2, 1}, {3, 1, 3}, {7, 1, 1}};
    for (const Case &c : cases) {
        shapes_.clear();
        roads_.clear();
        build(c.before);
        int32_t idx[8] = {};
        int32_t kinds[8] = {};
        ASSERT_EQ(m3dGetConnectRoad(0, 0, idx, kinds, 8), 4);
        EXPECT_EQ(roads_[1].ucB2, c.atStart) << int(c.before);
        EXPECT_EQ(roads_[2].ucB2, c.atEnd) << int(c.before);
        EXPECT_EQ(roads_[3].ucB2, c.before) << "an unconnected road keeps its mark";
        EXPECT_EQ(roads_[6].ucB2, c.before) << "a road at the other end keeps its mark";
    }
}

TEST_F(M3dRoad, DistanceToRoadEndBothWays)
{
    // Segments of 900, 450 and 900 units; a zero-length segment between the
    // last two adds nothing.
    add(Id(0, 0, 1, 1, 1), {P(0, 0), P(900, 0), P(900, 450), P(900, 450), P(0, 450)});
    install();
    const tagGPOINT onSecond = P(900, 150);
    EXPECT_NEAR(m3dCalcDistToRoadEnd(0, 1, 0, &onSecond), (300 + 900) * kUnit, 1e-3);
    EXPECT_NEAR(m3dCalcDistToRoadEnd(0, 1, 1, &onSecond), (150 + 900) * kUnit, 1e-3);
    EXPECT_NEAR(m3dCalcDistToRoadEnd(0, 1, 7, &onSecond), (150 + 900) * kUnit, 1e-3);
    const tagGPOINT start = P(0, 0);
    EXPECT_NEAR(m3dCalcDistToRoadEnd(0, 0, 0, &start), 2250 * kUnit, 1e-3);
    EXPECT_NEAR(m3dCalcDistToRoadEnd(0, 0, 1, &start), 0.0, 1e-9);
    const tagGPOINT onLast = P(300, 450);
    EXPECT_NEAR(m3dCalcDistToRoadEnd(0, 3, 0, &onLast), 300 * kUnit, 1e-3);
    EXPECT_NEAR(m3dCalcDistToRoadEnd(0, 3, 1, &onLast), (900 + 450 + 600) * kUnit, 1e-3);

    struct Bad {
        const char *what;
        int32_t road;
        int32_t seg;
        const tagGPOINT *p;
    };
    const Bad bad[] = {{"negative road", -1, 0, &start}, {"road past the array", 1, 0, &start},
                       {"negative segment", 0, -1, &start}, {"segment at the last point", 0, 4, &start},
                       {"segment past the points", 0, 40, &start}, {"no point", 0, 0, nullptr}};
    for (const Bad &b : bad) {
        EXPECT_EQ(m3dCalcDistToRoadEnd(b.road, b.seg, 0, b.p), 0.0) << b.what;
        EXPECT_EQ(m3dCalcDistToRoadEnd(b.road, b.seg, 1, b.p), 0.0) << b.what;
    }
}

// Pitch of a segment of n units with a height change dz, worked out from the
// slope rule: atan(|dz| / 10 x 0.5 / length), truncated degrees.
int32_t PitchOf(int32_t dz, int32_t units)
{
    return static_cast<int32_t>(std::atan(std::abs(dz) / 10.0 * 0.5 / (units * kUnit)) * 180.0 / kPi);
}

// East 900 units climbing 0 -> 400, north 900 level, east 900 falling 400 -> 0.
std::vector<tagGPOINT> Ramp() { return {P(0, 0, 0), P(900, 0, 400), P(900, 900, 400), P(1800, 900, 0)}; }

TEST_F(M3dRoad, PlacementHeightAndPitch)
{
    const std::vector<tagGPOINT> ramp = Ramp();
    const double s = 900 * kUnit;
    // The vertex case needs the very running length the placement sums.
    const double firstLength = cmCalDistanceP2P(ramp[0].x, ramp[0].y, 0, ramp[1].x, ramp[1].y);
    ASSERT_NEAR(firstLength, s, 1e-6);
    ASSERT_EQ(PitchOf(400, 900), 11);  // the worked figure: atan(20 / 100.08 m)

    struct Case {
        const char *what;
        double distance;
        int32_t seg;
        tagGPOINT pos;
        int32_t pitch;
    };
    const Case cases[] = {
        // 0.30125 of the way: x 271.125, height 0.30125 x 400 = 120.5 (truncated).
        {"climbing", 0.30125 * s, 0, P(271, 0, 120), 11},
        {"level", s + 0.5 * s, 1, P(900, 450, 400), 0},
        // 0.25 down the falling segment: x 1125, height 400 - 100.
        {"falling", 2 * s + 0.25 * s + 1e-6, 2, P(1125, 900, 300), -11},
        {"a vertex's running length starts the next segment", firstLength, 1, P(900, 0, 400), 0},
        {"before the start", -5.0, 0, P(0, 0, 0), 11},
        {"past the end", 3 * s + 10.0, 3, P(1800, 900, 0), -11},
    };
    for (const Case &c : cases) {
        tagGPOINT pos{-7, -7, -7};
        int32_t pitch = 99;
        int32_t heading = -1;
        int32_t changed = -1;
        EXPECT_EQ(m3dCalcRoadPosByDist(ramp.data(), 4, c.distance, &pos, &pitch, &heading, &changed), c.seg)
            << c.what;
        EXPECT_NEAR(pos.x, c.pos.x, 1) << c.what;
        EXPECT_NEAR(pos.y, c.pos.y, 1) << c.what;
        EXPECT_NEAR(pos.z, c.pos.z, 1) << c.what;
        EXPECT_EQ(pitch, c.pitch) << c.what;
        EXPECT_GE(heading, 0) << c.what;
        EXPECT_LE(heading, 359) << c.what;
        EXPECT_TRUE(changed == 0 || changed == 1) << c.what;
    }
}

TEST_F(M3dRoad, PlacementAtVerticesTakesTheirHeights)
{
    // Exactly at vertex 1 and on the far end of the last segment: the points
    // themselves, heights unrounded.
    const std::vector<tagGPOINT> ramp = Ramp();
    tagGPOINT pos{};
    const double firstLength = cmCalDistanceP2P(ramp[0].x, ramp[0].y, 0, ramp[1].x, ramp[1].y);
    ASSERT_EQ(m3dCalcRoadPosByDist(ramp.data(), 4, firstLength, &pos, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(pos.x, ramp[1].x);
    EXPECT_EQ(pos.y, ramp[1].y);
    EXPECT_EQ(pos.z, 400);
}

TEST_F(M3dRoad, PlacementPastTheEndReportsTheLastSegment)
{
    // Last segment heads north (90 degrees) and climbs.
    const std::vector<tagGPOINT> list = {P(0, 0, 0), P(900, 0, 0), P(900, 900, 400)};
    tagGPOINT pos{};
    int32_t pitch = 0;
    int32_t heading = 0;
    int32_t changed = 0;
    EXPECT_EQ(m3dCalcRoadPosByDist(list.data(), 3, 1e6, &pos, &pitch, &heading, &changed), 2);
    EXPECT_EQ(pos.x, list[2].x);
    EXPECT_EQ(pos.y, list[2].y);
    EXPECT_EQ(pos.z, 400);
    EXPECT_EQ(heading, 90);
    EXPECT_EQ(pitch, 11);
    EXPECT_EQ(changed, 0);
}

TEST_F(M3dRoad, PlacementBadAndDegenerateLists)
{
    tagGPOINT pos{1, 2, 3};
    int32_t pitch = 5;
    int32_t heading = 5;
    int32_t changed = 5;
    const std::vector<tagGPOINT> ramp = Ramp();
    EXPECT_EQ(m3dCalcRoadPosByDist(nullptr, 4, 10.0, &pos, &pitch, &heading, &changed), -1);
    EXPECT_EQ(m3dCalcRoadPosByDist(ramp.data(), 4, 10.0, nullptr, &pitch, &heading, &changed), -1);
    EXPECT_EQ(m3dCalcRoadPosByDist(ramp.data(), 0, 10.0, &pos, &pitch, &heading, &changed), -1);
    EXPECT_EQ(m3dCalcRoadPosByDist(ramp.data(), -2, 10.0, &pos, &pitch, &heading, &changed), -1);
    EXPECT_EQ(pos.x, 1);
    EXPECT_EQ(changed, 0);

    // One point: the car stands on it.
    const tagGPOINT one[1] = {P(5, 6, 70)};
    EXPECT_EQ(m3dCalcRoadPosByDist(one, 1, 10.0, &pos, &pitch, &heading, &changed), 0);
    EXPECT_EQ(pos.x, one[0].x);
    EXPECT_EQ(pos.z, 70);
    EXPECT_EQ(pitch, 0);

    // All points equal: no segment has a length, the last point.
    const tagGPOINT same[3] = {P(5, 6, 1), P(5, 6, 2), P(5, 6, 3)};
    EXPECT_EQ(m3dCalcRoadPosByDist(same, 3, 10.0, &pos, &pitch, &heading, &changed), 2);
    EXPECT_EQ(pos.z, 3);
    EXPECT_EQ(pitch, 0);

    // A repeated point (zero-length segment 0) is skipped: the car lands on
    // segment 1, half way, with a finite height.
    const tagGPOINT dup[3] = {P(0, 0, 0), P(0, 0, 100), P(900, 0, 500)};
    EXPECT_EQ(m3dCalcRoadPosByDist(dup, 3, 450.5 * kUnit, &pos, &pitch, &heading, &changed), 1);
    EXPECT_NEAR(pos.x, kX0 + 450, 1);
    EXPECT_NEAR(pos.z, 300, 1);
    EXPECT_EQ(pitch, PitchOf(400, 900));

    // A distance that is not a number places nothing beyond the last point.
    EXPECT_EQ(m3dCalcRoadPosByDist(ramp.data(), 4, std::nan(""), &pos, &pitch, &heading, &changed), 3);
}

TEST_F(M3dRoad, HeadingTurnsInStepsThenSettlesWithCountdown)
{
    // Due north, 100 m segments. The shown heading starts at 0 and turns by
    // one step per call (a quarter of the gap above 30 degrees, 4 above 20, 3
    // above 10, else 2). Within 10 degrees it keeps turning for the 4 steps
    // of the countdown, asks a refresh on the last, then holds.
    const std::vector<tagGPOINT> north = {P(0, 0), P(0, 900), P(0, 1800)};
    // 0 -> 90: +22.5 (22); 22: +17 (39); 39: +12.75 (51); 51: +9.75 (60);
    // gaps 30 to 22: +4 (64, 68, 72); gaps 18 to 12: +3 (75, 78, 81); then
    // within 10: +2 each (83, 85, 87, 89), then held.
    const int32_t headings[] = {22, 39, 51, 60, 64, 68, 72, 75, 78, 81, 83, 85, 87, 89, 89, 89};
    // The first call moves the car azimuth from east to north (a change
    // reported); the countdown's last step asks the refresh.
    const int32_t changed[] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0};
    for (size_t i = 0; i < std::size(headings); ++i) {
        tagGPOINT pos{};
        int32_t pitch = 0;
        int32_t heading = 0;
        int32_t flag = 0;
        ASSERT_EQ(m3dCalcRoadPosByDist(north.data(), 3, 50.0, &pos, &pitch, &heading, &flag), 0);
        EXPECT_EQ(heading, headings[i]) << "call " << i + 1;
        EXPECT_EQ(flag, changed[i]) << "call " << i + 1;
    }
}

TEST_F(M3dRoad, RefreshEveryThirtyQuietCalls)
{
    // Due east, so the heading never moves: only the periodic refresh sets
    // the flag, and only for lists of more than two points whose first
    // segment is longer than 15 m.
    struct Case {
        const char *what;
        std::vector<tagGPOINT> list;
        std::vector<int32_t> flaggedCalls;
    };
    const Case cases[] = {
        {"long first segment", {P(0, 0), P(900, 0), P(1800, 0)}, {30, 60}},
        {"two points", {P(0, 0), P(1800, 0)}, {}},
        {"first segment 11 m", {P(0, 0), P(100, 0), P(1800, 0)}, {}},
    };
    for (const Case &c : cases) {
        m3dInit();
        std::vector<int32_t> flagged;
        for (int32_t call = 1; call <= 65; ++call) {
            tagGPOINT pos{};
            int32_t flag = 0;
            int32_t heading = -1;
            m3dCalcRoadPosByDist(c.list.data(), static_cast<int32_t>(c.list.size()), 5.0, &pos, nullptr, &heading,
                                 &flag);
            EXPECT_EQ(heading, 0) << c.what;
            if (flag != 0) flagged.push_back(call);
        }
        EXPECT_EQ(flagged, c.flaggedCalls) << c.what;
    }
}

// The car azimuth: the smoothed azimuth S is set by a first call, then one
// call on the list of a case, then a probe that shows where S went: a long
// northward segment turns S one step towards north.
class M3dCarAzi : public M3dRoad {
protected:
    // S = east (0).
    void startEast()
    {
        const tagGPOINT east[2] = {P(0, 0), P(900, 0)};
        int32_t heading = -1;
        EXPECT_EQ(m3dCalcCarAzi(east, 2, 0, &heading), 0);
        EXPECT_EQ(heading, 0);
    }
    // Degrees after one step from S towards north.
    int32_t probe()
    {
        const tagGPOINT north[3] = {P(0, 0), P(0, 900), P(0, 1800)};
        int32_t heading = -1;
        m3dCalcCarAzi(north, 3, 0, &heading);
        return heading;
    }
};

TEST_F(M3dCarAzi, FirstUseAndShortListsTakeTheSegment)
{
    const tagGPOINT north[2] = {P(0, 0), P(0, 900)};
    int32_t heading = -1;
    // Unset S: north at once; a change of 90 degrees on a 100 m segment.
    EXPECT_EQ(m3dCalcCarAzi(north, 2, 0, &heading), 1);
    EXPECT_EQ(heading, 90);
    // Two points: the segment's azimuth again, no further change.
    EXPECT_EQ(m3dCalcCarAzi(north, 2, 0, &heading), 0);
    EXPECT_EQ(heading, 90);
    // A segment index at the last point: S unchanged.
    const tagGPOINT west[3] = {P(900, 0), P(0, 0), P(-900, 0)};
    EXPECT_EQ(m3dCalcCarAzi(west, 3, 2, &heading), 0);
    EXPECT_EQ(heading, 90);
    EXPECT_EQ(m3dCalcCarAzi(nullptr, 3, 0, &heading), 0);
    EXPECT_EQ(heading, 90);
    EXPECT_EQ(m3dCalcCarAzi(west, 3, -1, &heading), 0);
    EXPECT_EQ(heading, 90);
}

TEST_F(M3dCarAzi, LongSegmentTurnsOneStepTowardsIt)
{
    startEast();
    // 0 -> 90: a quarter of the gap, 22.5 degrees; a change above 5 degrees
    // on a 100 m first segment is reported once.
    const tagGPOINT north[3] = {P(0, 0), P(0, 900), P(0, 1800)};
    int32_t heading = -1;
    EXPECT_EQ(m3dCalcCarAzi(north, 3, 0, &heading), 1);
    EXPECT_EQ(heading, 22);
    // 22.5 -> 90: a quarter of 67.5 is 16.875 (39.375), above 5 degrees
    // from the last report.
    EXPECT_EQ(m3dCalcCarAzi(north, 3, 0, &heading), 1);
    EXPECT_EQ(heading, 39);
    // A short first segment never reports, though S moves on (39.375 + a
    // quarter of 50.625 = 52.03).
    const tagGPOINT shortFirst[4] = {P(0, 0), P(0, 30), P(0, 930), P(0, 1830)};
    EXPECT_EQ(m3dCalcCarAzi(shortFirst, 4, 1, &heading), 0);
    EXPECT_EQ(heading, 52);
}

TEST_F(M3dCarAzi, ShortSegmentBranches)
{
    // Short segments are 40 units (4.4 m) east, rising by dy units: headings
    // atan(dy / 40): 2 -> 2.86, 4 -> 5.71, 6 -> 8.53, 12 -> 16.7 degrees.
    auto rising = [](std::vector<int32_t> dys) {
        std::vector<tagGPOINT> out = {P(0, 0)};
        for (int32_t dy : dys) out.push_back(P(out.back().x - kX0 + 40, out.back().y + dy));
        return out;
    };
    struct Case {
        const char *what;
        std::vector<tagGPOINT> list;
        int32_t heading;  // this call
        int32_t probe;    // then one step towards north
    };
    const Case cases[] = {
        // Small turn, all three rising, more than 4 points: 2 degrees (the
        // least step) towards 2.86; the probe turns from 2 by a quarter of 88.
        {"rising turns", rising({2, 4, 6, 6}), 2, 24},
        {"rising on 4 points keeps", rising({2, 4, 6}), 0, 22},
        {"not rising keeps", rising({2, 4, 2, 6}), 0, 22},
        // Sharp turn (north, 3.3 m) back to east on the next segment, more
        // than 5 points: S kept.
        {"sharp turn back on course", {P(0, 0), P(0, 30), P(900, 30), P(1800, 30), P(2700, 30), P(3600, 30)}, 0, 22},
        // 4 points: the walk. The next segment is back on course within 40 m.
        {"walk back on course", {P(0, 0), P(0, 30), P(300, 30), P(300, 1000)}, 0, 22},
        // The turn holds past 40 m (3.3 + 44.5 m north): S turns a quarter
        // of 90 towards north but the call still reports the old S; the
        // probe then turns from 22.5 by a quarter of 67.5 (39.375).
        {"walk turn held", {P(0, 0), P(0, 30), P(0, 430), P(900, 430)}, 0, 39},
        // A 12.7-degree turn (atan(9 / 40), not back within 10 degrees)
        // held past 40 m sums to under 30 degrees: kept.
        {"walk small turn held", {P(0, 0), P(40, 9), P(440, 99), P(1340, 99)}, 0, 22},
        // Never past 40 m nor back on course: the look-ahead ends, S kept.
        {"walk runs out", {P(0, 0), P(0, 30), P(0, 60), P(0, 90)}, 0, 22},
    };
    for (const Case &c : cases) {
        m3dInit();
        startEast();
        int32_t heading = -1;
        m3dCalcCarAzi(c.list.data(), static_cast<int32_t>(c.list.size()), 0, &heading);
        EXPECT_EQ(heading, c.heading) << c.what;
        EXPECT_EQ(probe(), c.probe) << c.what;
    }
}

}  // namespace
