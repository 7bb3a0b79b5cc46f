// The roads around the matched car on synthetic road data: connected roads
// ahead (range, the 250 m case, the 30-road copy), parallel roads (sides
// and order by hand geometry, every exclusion, the 10-road cap, "@PAR"
// lines), the turn flag (heading changes, the wheel flag, standstill, the
// corrections by road class, form, straight run, bends and forks) and road
// switching in both modes ("@MMP", history, current position, assumed speed,
// switch flag, newest road, connected roads).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Engine/location/cm_connect.h"
#include "Engine/location/cm_log.h"
#include "Engine/location/mm_seg.h"
#include "tests/location/kernel_restart.h"
#include "tests/location/synth_roads.h"

using namespace navi::loctest;

namespace {

constexpr int32_t kFailed = LOC_KERNEL_FAILED;
constexpr int32_t kEast = 0;

// The kernel log's lines with a tag, without their check digits.
std::vector<std::string> logLines(const char *tag) {
    std::string all;
    char buf[4096];
    for (int32_t n; (n = cmGetLogString(buf, sizeof(buf))) > 0;) all.append(buf, static_cast<size_t>(n));
    std::vector<std::string> out;
    size_t at = 0;
    while ((at = all.find(tag, at)) != std::string::npos) {
        const size_t end = all.find('!', at);
        out.push_back(all.substr(at, end - at));
        at = end;
    }
    return out;
}

class Around : public KernelRoads {
protected:
    // The car on road index road, segment seg, at p heading azi: pushed as
    // the newest history position.
    void carOn(int32_t road, int32_t seg, int32_t reverse, const tagGPOINT &p, int32_t azi, uint32_t t = 1000) {
        const tagCMPOSINFO pos = onRoad(road, seg, reverse, p, azi, t);
        cmAddHistMatchPos(&pos);
        g_stPosInfo = pos;
    }
    std::vector<uint32_t> connected() const {
        std::vector<uint32_t> out;
        for (int32_t i = 0; i < g_stConnectRoad.lCount; ++i) {
            out.push_back(g_stConnectRoad.astId[i].unObjectID);
            EXPECT_EQ(g_stConnectRoad.alRoadNo[i], static_cast<int32_t>(1000 + g_stConnectRoad.astId[i].unObjectID));
        }
        return out;
    }
    // (object, side) of the parallel roads.
    std::vector<std::pair<uint32_t, int32_t>> parallel() const {
        std::vector<std::pair<uint32_t, int32_t>> out;
        for (int32_t i = 0; i < g_stParallelRoad.nCount; ++i) {
            out.emplace_back(g_stParallelRoad.astRoad[i].unObjectID, g_stParallelRoad.alSide[i]);
        }
        return out;
    }
};

TEST_F(Around, NoHistoryNoLists) {
    load({SynthRoad{1, {at(-100, 0), at(100, 0)}}, SynthRoad{2, {at(-100, -12), at(100, -12)}}});
    cmCalcConnectRoad(200.0);
    cmCalcParallelRoad(150000, 40.0);
    EXPECT_EQ(g_stConnectRoad.lCount, 0);
    EXPECT_EQ(g_stParallelRoad.nCount, 0);
    std::vector<uint8_t> buf(512, 0xEE);
    EXPECT_EQ(loc_GetConnectRoad(buf.data()), kFailed);
    int32_t roads[64];
    EXPECT_EQ(loc_GetParallelRoad(roads), kFailed);
    EXPECT_EQ(roads[0], 0);
    // A newest position on a road that is not held: the same.
    tagCMPOSINFO pos = onRoad(0, 0, 0, at(0, 0), kEast, 1000);
    pos.stRoadId = roadId(77);
    cmAddHistMatchPos(&pos);
    cmCalcConnectRoad(200.0);
    cmCalcParallelRoad(150000, 40.0);
    EXPECT_EQ(g_stConnectRoad.lCount, 0);
    EXPECT_EQ(g_stParallelRoad.nCount, 0);
}

// M from the west to J (0, 0); at J: A starts (100 m east, to J2), B ends
// (150 m from the south); at J2: C starts (100 m); W starts at M's first
// point.
TEST_F(Around, ConnectedRoadsBreadthFirstWithinRange) {
    const tagGPOINT j{kX0, kY0, 0};
    const tagGPOINT jb{kX0 + 3, kY0, 0};  // the same point; sorts after A's start
    load({SynthRoad{1, {at(-100, 0), j}},                          // 0 M
          SynthRoad{2, {j, at(100, 0)}, rc::kDirAlong},            // 1 A
          SynthRoad{3, {at(0, -150), jb}},                         // 2 B
          SynthRoad{4, {at(100, 0), at(200, 0)}, rc::kDirAlong},   // 3 C
          SynthRoad{5, {at(200, 0), at(300, 0)}, rc::kDirAlong},   // 4 D
          SynthRoad{6, {at(-100, 0), at(-100, 100)}}});            // 5 W
    using V = std::vector<uint32_t>;
    // 50 m before J: A ends 150 m ahead, B 200 m (not below 200: not
    // expanded), C 250 m (listed from A, not expanded).
    carOn(0, 0, 0, at(-50, 0), kEast);
    cmCalcConnectRoad(200.0);
    EXPECT_EQ(connected(), (V{1, 2, 3, 4}));
    // The copy the facade hands out.
    tagCMCONNECTROAD copy{};
    ASSERT_EQ(loc_GetConnectRoad(&copy), 0);
    EXPECT_EQ(copy.lCount, 4);
    EXPECT_EQ(copy.astId[3].unObjectID, 4u);
    // A wider range reaches D after C.
    cmCalcConnectRoad(260.0);
    EXPECT_EQ(connected(), (V{1, 2, 3, 4, 5}));
    // Driven west, the car leaves M at its first point: W.
    carOn(0, 0, 1, at(-50, 0), 1800000);
    cmCalcConnectRoad(200.0);
    EXPECT_EQ(connected(), (V{1, 6}));
}

// Asked again from the same newest position, the list is that of the road
// data then held: after another fetch with other roads at the junction
// ahead (the same index for the matched road), after a restart, and for
// another range.
TEST_F(Around, ConnectedRoadsFollowTheRoadDataFromTheSamePosition) {
    using V = std::vector<uint32_t>;
    const std::vector<SynthRoad> first{SynthRoad{1, {at(-100, 0), at(0, 0)}}, SynthRoad{2, {at(0, 0), at(100, 0)}}};
    const std::vector<SynthRoad> second{SynthRoad{1, {at(-100, 0), at(0, 0)}}, SynthRoad{7, {at(0, 0), at(0, 90)}},
                                        SynthRoad{8, {at(0, 90), at(0, 200)}}};
    load(first);
    carOn(0, 0, 0, at(-50, 0), kEast);
    cmCalcConnectRoad(200.0);
    EXPECT_EQ(connected(), (V{1, 2}));
    cmCalcConnectRoad(200.0);
    EXPECT_EQ(connected(), (V{1, 2}));
    load(second);
    cmCalcConnectRoad(200.0);
    EXPECT_EQ(connected(), (V{1, 7, 8}));
    cmCalcConnectRoad(100.0);
    EXPECT_EQ(connected(), (V{1, 7}));
    cmCalcConnectRoad(200.0);
    EXPECT_EQ(connected(), (V{1, 7, 8}));
    load(first);
    cmCalcConnectRoad(200.0);
    EXPECT_EQ(connected(), (V{1, 2}));
    // A restart: no position, no list; then the same position again.
    navi::loctest::restartKernelAt(kX0, kY0);
    load(second);
    cmCalcConnectRoad(200.0);
    EXPECT_EQ(g_stConnectRoad.lCount, 0);
    carOn(0, 0, 0, at(-50, 0), kEast);
    cmCalcConnectRoad(200.0);
    EXPECT_EQ(connected(), (V{1, 7, 8}));
}

TEST_F(Around, MatchedRoadEnding250mAheadListsOnlyItself) {
    load({SynthRoad{1, {at(-300, 0), at(-100, 0), at(0, 0)}}, SynthRoad{2, {at(0, 0), at(100, 0)}}});
    carOn(0, 0, 0, at(-250, 0), kEast);
    cmCalcConnectRoad(200.0);
    EXPECT_EQ(connected(), (std::vector<uint32_t>{1}));
    // 190 m before the end the next road is listed.
    carOn(0, 0, 0, at(-190, 0), kEast, 2000);
    cmCalcConnectRoad(200.0);
    EXPECT_EQ(connected(), (std::vector<uint32_t>{1, 2}));
}

TEST_F(Around, ConnectedCopyHoldsThirty) {
    std::vector<SynthRoad> roads{SynthRoad{1, {at(-100, 0), at(0, 0)}, rc::kDirAlong}};
    for (uint32_t i = 0; i < 40; ++i) {
        const double a = 2 * kPi * i / 40.0;
        roads.push_back(SynthRoad{10 + i, {at(0, 0), at(50 * std::cos(a), 50 * std::sin(a))}, rc::kDirAlong});
    }
    load(roads);
    carOn(0, 0, 0, at(-10, 0), kEast);
    cmCalcConnectRoad(200.0);
    ASSERT_EQ(g_stConnectRoad.lCount, CM_CONNECT_MAX);
    EXPECT_EQ(g_stConnectRoad.astId[0].unObjectID, 1u);
}

// The matched road runs east along the car's latitude; the car at the origin
// heading east has the south on its right.
SynthRoad eastRoad(uint32_t object, double north, uint8_t lineClass = rc::kClassMinor) {
    return SynthRoad{object, {at(-100, north), at(100, north)}, rc::kDirBoth, lineClass};
}

TEST_F(Around, ParallelRoadsBySideAndDistance) {
    struct Case {
        const char *what;
        std::vector<SynthRoad> extra;
        std::vector<std::pair<uint32_t, int32_t>> expect;
    };
    using P = std::vector<std::pair<uint32_t, int32_t>>;
    const P base{{12, 1}, {25, 2}, {33, 3}, {8, -1}};
    const double tan20 = std::tan(20.0 * kPi / 180.0);
    const Case cases[] = {
        {"right at 12, 25 and 33 m, left at 8 m", {}, base},
        {"a road 40 m south is not parallel", {eastRoad(40, -40)}, base},
        {"a road 39.9 m north is", {eastRoad(39, 39.9)}, P{{12, 1}, {25, 2}, {33, 3}, {8, -1}, {39, -2}}},
        {"another right road at 18 m takes its place", {eastRoad(18, -18)},
         P{{12, 1}, {18, 2}, {25, 3}, {33, 4}, {8, -1}}},
        {"a ramp is never parallel", {eastRoad(90, -18, rc::kClassMajorLink)}, base},
        {"nor a link", {eastRoad(91, -18, rc::kClassLink)}, base},
        {"nor a service road", {eastRoad(92, -18, rc::kClassService)}, base},
        {"nor a roundabout ring", {eastRoad(93, -18, rc::kClassRoundabout)}, base},
        {"a road 20 degrees off the heading",
         {SynthRoad{95, {at(-30, -15 - 30 * tan20), at(30, -15 + 30 * tan20)}}}, base},
        {"a road beside but ahead of the car's cross line", {SynthRoad{96, {at(10, -20), at(60, -20)}}}, base},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Loaded out of distance order; the matched road is road 0.
        std::vector<SynthRoad> roads{eastRoad(1, 0), eastRoad(33, -33), eastRoad(8, 8), eastRoad(12, -12),
                                     eastRoad(25, -25)};
        roads.insert(roads.end(), c.extra.begin(), c.extra.end());
        load(roads);
        cmClearLogString();
        carOn(0, 0, 0, at(0, 0), kEast);
        cmCalcParallelRoad(150000, 40.0);
        EXPECT_EQ(parallel(), c.expect);
        // Road numbers and one "@PAR" line per road: number, object id, side.
        const auto lines = logLines("@PAR");
        ASSERT_EQ(lines.size(), c.expect.size());
        for (size_t i = 0; i < c.expect.size(); ++i) {
            const uint32_t object = c.expect[i].first;
            EXPECT_EQ(g_stParallelRoad.alRoadNo[i], static_cast<int32_t>(1000 + object));
            char want[64];
            std::snprintf(want, sizeof(want), "@PAR %u %u %d", 1000 + object, object, c.expect[i].second);
            EXPECT_EQ(lines[i], want);
        }
    }
    // The facade's copy.
    load({eastRoad(1, 0), eastRoad(12, -12)});
    carOn(0, 0, 0, at(0, 0), kEast);
    cmCalcParallelRoad(150000, 40.0);
    tagCMPARALLELROAD copy{};
    ASSERT_EQ(loc_GetParallelRoad(reinterpret_cast<int32_t *>(&copy)), 0);
    EXPECT_EQ(copy.nCount, 1);
    EXPECT_EQ(copy.alSide[0], 1);
    // In tunnel state nothing is parallel.
    g_stEnvInfo.lMatchState = CM_MATCH_TUNNEL;
    cmCalcParallelRoad(150000, 40.0);
    EXPECT_EQ(g_stParallelRoad.nCount, 0);
}

TEST_F(Around, ParallelListHoldsTen) {
    std::vector<SynthRoad> roads{eastRoad(1, 0)};
    for (uint32_t i = 0; i < 12; ++i) roads.push_back(eastRoad(100 + i, -3.0 - 3.0 * i));
    load(roads);
    cmClearLogString();
    carOn(0, 0, 0, at(0, 0), kEast);
    cmCalcParallelRoad(150000, 40.0);
    ASSERT_EQ(g_stParallelRoad.nCount, CM_PARALLEL_MAX);
    for (int32_t i = 0; i < CM_PARALLEL_MAX; ++i) {
        EXPECT_EQ(g_stParallelRoad.astRoad[i].unObjectID, 100u + static_cast<uint32_t>(i));
        EXPECT_EQ(g_stParallelRoad.alSide[i], i + 1);
    }
    EXPECT_EQ(logLines("@PAR").size(), static_cast<size_t>(CM_PARALLEL_MAX));
}

TEST_F(Around, RoadJoiningAheadNearTheCarIsNotParallel) {
    // M ends at E (0, 0); X starts at E and runs back west-south-west beside
    // M (two-way, so it is also a candidate driven east, about 11 degrees
    // off). Near E it is the road ahead; 5 m before E it runs alongside.
    const tagGPOINT e{kX0, kY0, 0};
    load({SynthRoad{1, {at(-200, 0), e}}, SynthRoad{2, {e, at(-100, -20)}}});
    struct Case {
        double before;
        std::vector<std::pair<uint32_t, int32_t>> expect;
    };
    const Case cases[] = {{2.0, {}}, {5.0, {{2, 1}}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before);
        carOn(0, 0, 0, at(-c.before, 0), kEast);
        cmCalcParallelRoad(150000, 40.0);
        EXPECT_EQ(parallel(), c.expect);
    }
}

TEST(ConnectPlain, SortByDistanceKeepsEqualOnesInOrder) {
    tagCMPARCAND list[] = {{30.0, 1, {}}, {10.0, 2, {}}, {30.0, 3, {}}, {5.0, 4, {}}, {10.0, 5, {}}};
    cmSortParRoadDis(list, 5);
    const int32_t order[] = {4, 2, 5, 1, 3};
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(list[i].lRoadNo, order[i]) << i;
    cmSortParRoadDis(nullptr, 3);
    cmSortParRoadDis(list, 0);
}

/* ---- Turn flag ------------------------------------------------------------------------------ */

class Turn : public Around {
protected:
    void SetUp() override {
        Around::SetUp();
        cmResetTurnState();  // as a restart of positioning leaves it
    }
    // P1 (older, heading 0) and P0 (newest, heading change) on road index
    // road; P0 on segment seg at p; the shown position follows P0.
    void history(int32_t road, int32_t seg, const tagGPOINT &p, int32_t change, uint32_t t) {
        tagCMPOSINFO p1 = onRoad(road, seg, 0, p, 0, t - 1000);
        p1.lShowX -= 100;
        cmAddHistMatchPos(&p1);
        carOn(road, seg, 0, p, change, t);
    }
    // Moves the shown position (a new tick) without a new history entry.
    void nudge() { g_stPosInfo.lShowX += 1; }
};

TEST_F(Turn, WheelFlagAfterAWideTurnAndItsClearing) {
    // A long straight road: a wide change sets the turn flag; the next
    // small change on a long segment clears it.
    load({SynthRoad{1, {at(-500, 0), at(0, 0), at(500, 0)}}});
    history(0, 0, at(-100, 0), 800000, 10000);
    EXPECT_EQ(cmJudgeCarTurnFlag(10000), 0);
    EXPECT_EQ(g_nTurnFlag, 1);
    carOn(0, 1, 0, at(100, 0), 810000, 11000);
    EXPECT_EQ(cmJudgeCarTurnFlag(11000), 0);
    EXPECT_EQ(g_nTurnFlag, 0);

    // On a bending road of short segments a small change keeps the car
    // turning, except right after a wide turn (the wheel flag clears both).
    // Points: 20 m east, then 45 degrees up, then north: bends ahead.
    cmResetTurnState();
    load({SynthRoad{1, {at(-10, 0), at(10, 0), at(25, 15), at(25, 50), at(25, 300)}}});
    history(0, 0, at(0, 0), 800000, 20000);
    cmJudgeCarTurnFlag(20000);
    EXPECT_EQ(g_nTurnFlag, 1);
    carOn(0, 0, 0, at(2, 0), 820000, 21000);
    cmJudgeCarTurnFlag(21000);
    EXPECT_EQ(g_nTurnFlag, 0);  // the wheel flag was set
    carOn(0, 0, 0, at(4, 0), 830000, 22000);
    cmJudgeCarTurnFlag(22000);
    EXPECT_EQ(g_nTurnFlag, 1);  // now it is not
}

TEST_F(Turn, StandingCarKeepsItsFlagForThreeSeconds) {
    load({SynthRoad{1, {at(-500, 0), at(500, 0)}}});
    history(0, 0, at(0, 0), 300000, 10000);
    EXPECT_EQ(cmJudgeCarTurnFlag(10000), 0);
    ASSERT_EQ(g_nTurnFlag, 1);
    // Nothing moves: 1, and the flag holds up to 2,999 ms.
    EXPECT_EQ(cmJudgeCarTurnFlag(11000), 1);
    EXPECT_EQ(cmJudgeCarTurnFlag(12999), 1);
    EXPECT_EQ(g_nTurnFlag, 1);
    EXPECT_EQ(cmJudgeCarTurnFlag(13000), 1);
    EXPECT_EQ(g_nTurnFlag, 0);
}

TEST_F(Turn, NoTwoTimesOrRoadsNotHeldClearTheFlag) {
    load({SynthRoad{1, {at(-500, 0), at(500, 0)}}});
    g_nTurnFlag = 1;
    carOn(0, 0, 0, at(0, 0), 300000, 10000);
    EXPECT_EQ(cmJudgeCarTurnFlag(10000), 0);  // one time only
    EXPECT_EQ(g_nTurnFlag, 0);
    cmResetTurnState();
    history(0, 0, at(0, 0), 300000, 20000);
    cmJudgeCarTurnFlag(20000);
    ASSERT_EQ(g_nTurnFlag, 1);
    tagCMPOSINFO off = onRoad(0, 0, 0, at(10, 0), 300000, 21000);
    off.stRoadId = roadId(88);
    cmAddHistMatchPos(&off);
    g_stPosInfo = off;
    EXPECT_EQ(cmJudgeCarTurnFlag(21000), 0);
    EXPECT_EQ(g_nTurnFlag, 0);
}

TEST_F(Turn, Corrections) {
    struct Case {
        const char *what;
        std::vector<SynthRoad> roads;
        int32_t seg;
        tagGPOINT car;
        int32_t change;
        bool young;
        int32_t flag;
    };
    const std::vector<tagGPOINT> straight{at(-100, 0), at(100, 0)};
    const auto road = [](std::vector<tagGPOINT> pts, uint8_t cls = rc::kClassMinor, uint8_t form = rc::kFormPlain) {
        return SynthRoad{1, std::move(pts), rc::kDirBoth, cls, rc::kKindRoad, form};
    };
    const tagGPOINT j{kX0, kY0, 0};
    const Case cases[] = {
        {"10 degrees on a plain road", {road(straight)}, 0, at(0, 0), 100000, true, 1},
        {"10 degrees on a ring, young", {road(straight, rc::kClassRoundabout)}, 0, at(0, 0), 100000, true, 0},
        {"10 degrees on a ring, later", {road(straight, rc::kClassRoundabout)}, 0, at(0, 0), 100000, false, 1},
        {"20 degrees on a ring: no corrections", {road(straight, rc::kClassRoundabout)}, 0, at(0, 0), 200000, true,
         1},
        {"10 degrees, turn-end form, young", {road(straight, rc::kClassMinor, rc::kFormTurnEnd)}, 0, at(0, 0),
         100000, true, 0},
        {"10 degrees, turn-end form, later", {road(straight, rc::kClassMinor, rc::kFormTurnEnd)}, 0, at(0, 0),
         100000, false, 1},
        {"straight on, a long segment", {road(straight)}, 0, at(0, 0), 20000, false, 0},
        {"straight on, ramp's short last segment", {road({at(-100, 0), at(-50, 0), at(10, 0)}, rc::kClassMajorLink)},
         1, at(0, 0), 20000, false, 1},
        {"straight on, link's short last segment", {road({at(-100, 0), at(-50, 0), at(10, 0)}, rc::kClassLink)}, 1,
         at(0, 0), 20000, false, 1},
        {"straight on, link's segment not the last", {road({at(-100, 0), at(-50, 0), at(10, 0), at(20, 0)},
                                                       rc::kClassLink)},
         1, at(0, 0), 20000, false, 0},
        {"straight on, ramp's last segment too long", {road({at(-100, 0), at(-80, 0), at(10, 0)}, rc::kClassLink)},
         1, at(0, 0), 20000, false, 0},
        {"10 degrees, short segment, straight road ahead",
         {road({at(-10, 0), at(10, 0), at(30, 0), at(60, 0), at(100, 0)})}, 0, at(0, 0), 100000, false, 0},
        {"10 degrees, short segment, bends ahead, later",
         {road({at(-10, 0), at(10, 0), at(25, 15), at(25, 50), at(25, 300)})}, 0, at(0, 0), 100000, false, 1},
        {"10 degrees, short segment, bends ahead, young",
         {road({at(-10, 0), at(10, 0), at(25, 15), at(25, 50), at(25, 300)})}, 0, at(0, 0), 100000, true, 0},
        {"10 degrees, last segment, one road on",
         {road({at(-100, 0), j}), SynthRoad{2, {j, at(100, 10)}}}, 0, at(-50, 0), 100000, false, 1},
        {"10 degrees, last segment, a fork ahead",
         {road({at(-100, 0), j}), SynthRoad{2, {j, at(100, 10)}}, SynthRoad{3, {tagGPOINT{j.x + 3, j.y, 0},
                                                                                    at(100, -10)}}},
         0, at(-50, 0), 100000, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        load(c.roads);
        cmResetTurnState();
        const uint32_t t = 50000;
        if (!c.young) {
            // An earlier tick sets the time anchor 600 ms before.
            history(0, c.seg, c.car, c.change, t - 600);
            cmJudgeCarTurnFlag(t - 600);
        }
        history(0, c.seg, c.car, c.change, t);
        if (!c.young) nudge();  // the car moved since that tick
        EXPECT_EQ(cmJudgeCarTurnFlag(t), 0);
        EXPECT_EQ(g_nTurnFlag, c.flag);
    }
}

/* ---- Road switching ------------------------------------------------------------------------- */

TEST_F(Around, SwitchRoadInBothModes) {
    const tagGPOINT j{kX0, kY0, 0};
    load({SynthRoad{1, {at(-100, 0), j}}, SynthRoad{2, {j, at(100, 0)}, rc::kDirAlong, rc::kClassMinor,
                                                      rc::kKindRoad, rc::kFormTunnel, 4242}});
    struct Case {
        int32_t mode;
        int32_t assumed;
        int32_t speed;  // expected speed and shown speed
        int32_t flag;   // expected switch flag
    };
    const Case cases[] = {{0, 300000, 300000, 1}, {1, 300000, 555, 0}, {0, -10000, 555, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        mmInit();
        cmClearLogString();
        g_stEnvInfo.lSwitchFlag = 0;
        g_stEnvInfo.lAssumedSpeed = c.assumed;
        const int32_t before = cmGetHistMatchPosCount();
        tagCMPOSINFO p{};
        p.x = kX0 + E(30);
        p.y = kY0;
        p.lAzi = 12345;
        p.lSpeed = 555;
        p.lShowSpeed = 555;
        p.lShowAzi = 777;
        p.ulTime = 4000;
        p.ulShowTime = 4100;
        p.lSegIdx = 0;
        p.stRoadId = roadId(1);  // replaced by the target road's
        p.stNearRoadId = roadId(5);
        cmSwitchRoad(c.mode, 1, p);

        ASSERT_EQ(cmGetHistMatchPosCount(), before + 1);
        tagCMPOSINFO newest{};
        ASSERT_EQ(cmGetHistMatchPos(0, &newest), 1);
        EXPECT_EQ(newest.stRoadId.unObjectID, 2u);
        EXPECT_EQ(newest.lRoadNo, 4242);
        EXPECT_EQ(newest.lSpeed, c.speed);
        EXPECT_EQ(newest.lShowSpeed, c.speed);
        EXPECT_EQ(newest.lShowAzi, 777);
        EXPECT_EQ(newest.stNearRoadId.unObjectID, 5u);
        EXPECT_EQ(g_stEnvInfo.lSwitchFlag, c.flag);
        EXPECT_EQ(g_stEnvInfo.ulLastMatchTime, 4000u);
        EXPECT_EQ(g_stEnvInfo.ulLastShowTime, 4100u);
        // The current position is the record as a whole.
        EXPECT_EQ(std::memcmp(&g_stPosInfo, &newest, sizeof(newest)), 0);
        // "@MMP" of it.
        const auto lines = logLines("@MMP");
        ASSERT_EQ(lines.size(), 1u);
        char want[160];
        std::snprintf(want, sizeof(want), "@MMP 4000 %d %d 12345 %d 0 7 0 0 4321 2 7 0 0 4321 5 ", p.x, p.y, c.speed);
        EXPECT_EQ(lines[0], want);
        // The newest road and the roads ahead of it.
        tagMMROADDIR road{};
        mmGetNewestRoad(&road);
        EXPECT_EQ(road.stId.unObjectID, 2u);
        ASSERT_GE(g_stConnectRoad.lCount, 1);
        EXPECT_EQ(g_stConnectRoad.astId[0].unObjectID, 2u);
        EXPECT_EQ(g_stConnectRoad.alRoadNo[0], 4242);
    }
    // A road that is not held changes nothing.
    const int32_t count = cmGetHistMatchPosCount();
    cmSwitchRoad(1, 7, tagCMPOSINFO{});
    cmSwitchRoad(1, -1, tagCMPOSINFO{});
    EXPECT_EQ(cmGetHistMatchPosCount(), count);
}

// The route data's answers are kept from one fetch of the road data to the
// next, but not over a replacement of the city's files or a restart of the
// kernel: after either, a relation the route data no longer gives is gone.
TEST_F(KernelRoads, RelationsAfterTheRouteDataChanged) {
    // Two roads whose ends do not meet: only the route data relates them
    // (road 2 starts at the last point of road 1).
    const std::vector<SynthRoad> roads = {SynthRoad{1, {at(0, 0), at(100, 0)}}, SynthRoad{2, {at(300, 0), at(400, 0)}}};
    bool related = true;
    navi::fake::setHook("roul_GetLocRelateRoad", [&](const navi::fake::Call &c) -> int32_t {
        // The fake logs the pointers by address: (handle, link, end, ids, kinds, capacity).
        const auto *link = reinterpret_cast<const tagGVAEOBJECTID *>(std::stoull(c.args[1], nullptr, 16));
        auto *ids = reinterpret_cast<tagGVAEOBJECTID *>(std::stoull(c.args[3], nullptr, 16));
        auto *kinds = reinterpret_cast<uint8_t *>(std::stoull(c.args[4], nullptr, 16));
        if (!related || link->unObjectID != 1 || std::stoi(c.args[2]) != 0) return 0;
        ids[0] = roadId(2);
        kinds[0] = 1;
        return 1;
    });
    auto relations = [] {
        std::vector<std::pair<int32_t, int32_t>> out;  // (road, code) of road 0
        tagCMRELATE list[16];
        for (int32_t end : {1, 0}) {
            int32_t count = 16;
            cmGetConnectRoad(0, end, list, &count);
            for (int32_t k = 0; k < count; ++k) out.emplace_back(list[k].lRoad, list[k].lCode);
        }
        return out;
    };
    const std::vector<std::pair<int32_t, int32_t>> joined{{1, CM_CONNECT_START_AT_LAST}};
    struct Case {
        const char *what;
        std::function<void()> change;
    };
    const tagGADMINCODE city{};
    const Case cases[] = {
        {"the city's files replaced", [&] { loc_PrepareUpdateCityDB(&city); }},
        {"the kernel started again",
         [&] { navi::loctest::restartKernelAt(kX0, kY0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        related = true;
        load(roads);
        ASSERT_EQ(relations(), joined);
        // Fetched again beyond the keep distance and back: the same answers.
        ASSERT_EQ(cmBuildRoadData(kX0 + E(CM_ROAD_KEEP_DISTANCE * 1.5), kY0, 0, CM_ROAD_RADIUS), 1);
        ASSERT_EQ(cmBuildRoadData(kX0, kY0, 0, CM_ROAD_RADIUS), 1);
        EXPECT_EQ(relations(), joined);
        related = false;
        c.change();
        ASSERT_EQ(cmBuildRoadData(kX0, kY0, 0, CM_ROAD_RADIUS), 1);
        ASSERT_EQ(cmGetRoadCount(), 2);
        EXPECT_TRUE(relations().empty());
    }
}

}  // namespace
