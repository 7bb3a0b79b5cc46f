// The positioning kernel's remaining facade entries: the sensor pick over
// the sign history (fix, gyro and pulse records between fixes), the
// diagnostic copies that loc_DebugControl hands out (nearest road line
// against hand-computed distances on a synthetic road set, the whole road
// data, the fork roads, each bounded by the caller's buffer), and the
// elevated-road entries: empty without the elevated-road module, and their
// facade logic over a stub module installed in the matching table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Engine/location/cm_kernel.h"
#include "Engine/location/loc_kernel.h"
#include "Engine/location/loc_match.h"
#include "Engine/location/mm_seg.h"
#include "Engine/location/sg_sign.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/location/kernel_feed.h"

using namespace navi::loctest;

namespace {

constexpr int32_t kFailed = LOC_KERNEL_FAILED;
constexpr double kPi = 3.14159265358979323846;
constexpr double kEarthRadius = 6371000.0;
// Ground metres of n units (1e-6 degree) of latitude, and of longitude along
// the parallel at latitude y.
double northMetres(int32_t n) { return kEarthRadius * n * 1e-6 * kPi / 180.0; }
double eastMetres(int32_t n, int32_t y) { return northMetres(n) * std::cos(y * 1e-6 * kPi / 180.0); }

constexpr int32_t kX0 = 11970000;
constexpr int32_t kY0 = 57700000;

tagGVAEOBJECTID roadId(uint32_t object) {
    tagGVAEOBJECTID id{};
    id.u16AdareaID = 7;
    id.unMeshID = 4321;
    id.unObjectID = object;
    return id;
}

class Facade : public ::testing::Test {
protected:
    void SetUp() override {
        navi::fake::reset();
        locmatch_ResetTable();
        tagLOCSTART st{};
        st.x = kX0;
        st.y = kY0;
        loc_Init(0, &st);
    }
    void TearDown() override {
        EXPECT_EQ(cmCheckMemory(), 1);
        loc_UnInit();
        locmatch_ResetTable();
    }
};

// ---- Fix, gyro and pulse records between fixes ---------------------------------------

Record gyroRecord(uint32_t t) {
    Record r;
    auto &g = r.as<tagGLOCGYROREC>();
    g.lKind = GLOCDATA_GYRO;
    g.lGyroUsed = 1;
    g.ulTime = t;
    return r;
}

Record pulseRecord(uint32_t t) {
    Record r;
    auto &p = r.as<tagGLOCPULSEREC>();
    p.lKind = GLOCDATA_PULSE;
    p.lA = 3;
    p.ulTime = t;
    return r;
}

// The time of a record the pick points at, read through its stored length.
uint32_t pickedTime(const void *p) {
    int32_t kind = 0;
    std::memcpy(&kind, p, sizeof(kind));
    const int32_t length = sgSignLength(kind);
    EXPECT_GT(length, 0) << "kind " << kind;
    tagSGSIGN s{};
    std::memcpy(s.u.aucBytes, p, static_cast<size_t>(length));
    return sgGetSignTickTime(&s);
}

TEST_F(Facade, SensorPickBetweenFixes) {
    // Oldest first. Newest first the history reads (index: time kind):
    // 0: 4000 fix, 1: 3100 pulse, 2: 3000 fix, 3: 2150 course, 4: 2100 gyro,
    // 5: 2000 fix, 6: 1200 speed, 7: 1150 pulse, 8: 1100 gyro, 9: 1000 fix.
    feed(fixRecord(1000, kX0, kY0));
    feed(gyroRecord(1100));
    feed(pulseRecord(1150));
    feed(floatRecord(GLOCDATA_SPEED, 1200, 30.0f));
    feed(fixRecord(2000, kX0 + 100, kY0));
    feed(gyroRecord(2100));
    feed(floatRecord(GLOCDATA_COURSE, 2150, 90.0f));
    feed(fixRecord(3000, kX0 + 200, kY0));
    feed(pulseRecord(3100));
    feed(fixRecord(4000, kX0 + 300, kY0));
    ASSERT_EQ(sgGetCount(), 10);

    struct Case {
        int32_t from;
        int32_t n;
        int32_t result;
        std::vector<uint32_t> times;
    };
    const Case cases[] = {
        {0, 1, 1, {4000}},
        {0, 2, 3, {4000, 3100, 3000}},
        {1, 1, 1, {3000}},                    // starts at the first fix at or after index 1
        {1, 2, 3, {3000, 2100, 2000}},        // the course record is not picked
        {3, 2, 4, {2000, 1150, 1100, 1000}},  // nor the speed record
        {0, 4, 8, {4000, 3100, 3000, 2100, 2000, 1150, 1100, 1000}},
        {9, 1, 1, {1000}},
        {-5, 1, 1, {4000}},  // a negative index is the newest record
        {0, 5, -1, {}},      // only four fixes
        {3, 3, -1, {}},      // two fixes at or after index 3
        {10, 1, -1, {}},     // past the history
        {0, 0, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "from " << c.from << " n " << c.n);
        const void *out[16] = {};
        const int32_t got = sgGetSignExGGP(c.from, c.n, out, 16);
        ASSERT_EQ(got, c.result);
        std::vector<uint32_t> times;
        for (int32_t i = 0; i < got; ++i) times.push_back(pickedTime(out[i]));
        EXPECT_EQ(times, c.times);
        for (int32_t i = got < 0 ? 0 : got; i < 16; ++i) EXPECT_EQ(out[i], nullptr) << "slot " << i;
    }

    // The caller's array bounds the pick: three pointers do not fit in two,
    // and a pick that cannot be given writes nothing.
    const void *bounded[3] = {nullptr, nullptr, &bounded};
    EXPECT_EQ(sgGetSignExGGP(0, 2, bounded, 2), -1);
    EXPECT_EQ(bounded[0], nullptr);
    EXPECT_EQ(bounded[1], nullptr);
    EXPECT_EQ(bounded[2], &bounded);
    EXPECT_EQ(sgGetSignExGGP(0, 2, bounded, 3), 3);
    EXPECT_EQ(sgGetSignExGGP(0, 1, nullptr, 4), -1);
    EXPECT_EQ(sgGetSignExGGP(0, 1, bounded, 0), -1);

    // After a restart the history is empty.
    tagLOCSTART st{};
    loc_Init(0, &st);
    EXPECT_EQ(sgGetSignExGGP(0, 1, bounded, 3), -1);
}

// ---- Road data copies ----------------------------------------------------------------

// A synthetic road data around (kX0, kY0):
//   road 0: 40,000 units east (about 2.4 km), a short north-south line;
//   road 1: east-west at kY0 + 200 (22 m north), one segment;
//   road 2: east-west at kY0 - 150 (17 m south), two segments, the second
//           under (kX0, kY0).
class FacadeRoads : public Facade {
protected:
    void SetUp() override {
        Facade::SetUp();
        // The segment matching's memories as a start leaves them (the stub
        // table's start does not reach them).
        mmInit();
        points_[0] = {kX0 + 40000, kY0 - 500, 0};
        points_[1] = {kX0 + 40000, kY0 + 500, 0};
        points_[2] = {kX0 - 1000, kY0 + 200, 5};
        points_[3] = {kX0 + 1000, kY0 + 200, 5};
        points_[4] = {kX0 - 3000, kY0 - 150, 9};
        points_[5] = {kX0 - 1000, kY0 - 150, 9};
        points_[6] = {kX0 + 1000, kY0 - 150, 9};
        const int32_t first[3] = {0, 2, 4};
        const uint32_t counts[3] = {2, 2, 3};
        for (int32_t i = 0; i < 3; ++i) {
            roads_[i].pstPoints = &points_[first[i]];
            roads_[i].unCount = counts[i];
            roads_[i].stID = roadId(100 + static_cast<uint32_t>(i));
            roads_[i].unRoadWord = 10 + static_cast<uint32_t>(i);
            roads_[i].ucClass = static_cast<uint8_t>(2 + i);
            roads_[i].ucFlagsHigh = 1;
            roads_[i].unWidth = 7;
        }
        saved_ = g_stRoadData;
        g_stRoadData.pBuffer = roads_;
        g_stRoadData.unCount = 3;
        g_stRoadData.unSize = sizeof(roads_);
    }
    void TearDown() override {
        g_stRoadData = saved_;
        Facade::TearDown();
    }

    // The nearest-line query through the facade into a buffer of bytes.
    int32_t nearest(int32_t x, int32_t y, std::vector<uint8_t> *buffer, int32_t bytes, tagCMDEBUGREQ *req) {
        buffer->assign(static_cast<size_t>(bytes) + 16, 0xEE);
        *req = tagCMDEBUGREQ{x, y, 0, bytes, 0};
        return loc_DebugControl(1, req, buffer->data());
    }

    tagGPOINT points_[7]{};
    tagGAREALINE roads_[3]{};
    tagGAREALINERESULT saved_{};
};

TEST_F(FacadeRoads, NearestLineAgainstHandComputedDistances) {
    struct Case {
        const char *what;
        int32_t x, y;
        int32_t road, seg;
        tagGPOINT foot;
        double metres;
    };
    const Case cases[] = {
        {"between the two lines, nearer the south one", kX0, kY0, 2, 1, {kX0, kY0 - 150, 9}, northMetres(150)},
        {"near the north line", kX0, kY0 + 150, 1, 0, {kX0, kY0 + 200, 5}, northMetres(50)},
        {"over the first segment", kX0 - 2000, kY0 - 140, 2, 0, {kX0 - 2000, kY0 - 150, 9}, northMetres(10)},
        {"past the south line's end", kX0 + 1500, kY0 - 150, 2, 1, {kX0 + 1000, kY0 - 150, 9},
         eastMetres(500, kY0 - 150)},
        {"beside the far line", kX0 + 40100, kY0, 0, 0, {kX0 + 40000, kY0, 0}, eastMetres(100, kY0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> buf;
        tagCMDEBUGREQ req{};
        ASSERT_EQ(nearest(c.x, c.y, &buf, 512, &req), 0);
        tagCMDEBUGLINE head{};
        std::memcpy(&head, buf.data(), sizeof(head));
        EXPECT_EQ(head.lRoad, c.road);
        EXPECT_EQ(head.lSegIdx, c.seg);
        EXPECT_NEAR(head.dDistance, c.metres, 1e-3);
        EXPECT_EQ(head.stFoot.x, c.foot.x);
        EXPECT_EQ(head.stFoot.y, c.foot.y);
        EXPECT_EQ(head.stFoot.z, c.foot.z);
        // The road's record and its points follow, the record pointing at them.
        const tagGAREALINE &road = roads_[c.road];
        EXPECT_TRUE(cmSameRoadId(&head.stLine.stID, &road.stID));
        EXPECT_EQ(head.stLine.unRoadWord, road.unRoadWord);
        EXPECT_EQ(head.stLine.ucClass, road.ucClass);
        EXPECT_EQ(head.stLine.unWidth, road.unWidth);
        ASSERT_EQ(head.stLine.unCount, road.unCount);
        const uint8_t *pointsAt = buf.data() + sizeof(tagCMDEBUGLINE);
        EXPECT_EQ(reinterpret_cast<const uint8_t *>(head.stLine.pstPoints), pointsAt);
        for (uint32_t i = 0; i < road.unCount; ++i) {
            tagGPOINT p{};
            std::memcpy(&p, pointsAt + i * sizeof(tagGPOINT), sizeof(p));
            EXPECT_EQ(p.x, road.pstPoints[i].x);
            EXPECT_EQ(p.y, road.pstPoints[i].y);
        }
        const int32_t written = static_cast<int32_t>(sizeof(tagCMDEBUGLINE) + road.unCount * sizeof(tagGPOINT));
        EXPECT_EQ(req.lBytes, written);
        EXPECT_EQ(req.lCount, 1);
        for (size_t i = static_cast<size_t>(written); i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xEE) << "byte " << i;
    }
}

TEST_F(FacadeRoads, NearestLineFailures) {
    std::vector<uint8_t> buf;
    tagCMDEBUGREQ req{};
    // About 2.2 km north of everything.
    EXPECT_EQ(nearest(kX0, kY0 + 20000, &buf, 512, &req), kFailed);
    // 1,000 m is the limit: 8,993 units of latitude south of the south line
    // are just under it, 8,994 just over.
    ASSERT_LT(northMetres(8993), 1000.0);
    ASSERT_GT(northMetres(8994), 1000.0);
    EXPECT_EQ(nearest(kX0, kY0 - 150 - 8993, &buf, 512, &req), 0);
    EXPECT_EQ(nearest(kX0, kY0 - 150 - 8994, &buf, 512, &req), kFailed);

    // The buffer: exactly the header and three points fit; a byte less
    // writes nothing.
    const int32_t exact = static_cast<int32_t>(sizeof(tagCMDEBUGLINE) + 3 * sizeof(tagGPOINT));
    EXPECT_EQ(nearest(kX0, kY0, &buf, exact, &req), 0);
    EXPECT_EQ(req.lBytes, exact);
    EXPECT_EQ(nearest(kX0, kY0, &buf, exact - 1, &req), kFailed);
    for (uint8_t b : buf) ASSERT_EQ(b, 0xEE);
    EXPECT_EQ(nearest(kX0, kY0, &buf, -4, &req), kFailed);
    EXPECT_EQ(loc_DebugControl(1, nullptr, buf.data()), kFailed);
    EXPECT_EQ(loc_DebugControl(1, &req, nullptr), kFailed);
    EXPECT_EQ(loc_DebugControl(11, &req, buf.data()), kFailed);
    EXPECT_EQ(loc_DebugControl(0, &req, buf.data()), kFailed);

    // No road data, or a store whose size does not hold the counted records.
    g_stRoadData.unSize = 2 * sizeof(tagGAREALINE);
    EXPECT_EQ(nearest(kX0, kY0, &buf, 512, &req), 0);
    tagCMDEBUGLINE head{};
    std::memcpy(&head, buf.data(), sizeof(head));
    EXPECT_EQ(head.lRoad, 1);  // road 2 lies past the store's bytes
    g_stRoadData.unCount = 0;
    EXPECT_EQ(nearest(kX0, kY0, &buf, 512, &req), kFailed);
}

TEST_F(FacadeRoads, RoadDataAndForkRoadsCopiedWhole) {
    // Query 6: three records, then 2 + 2 + 3 points.
    const size_t need = 3 * sizeof(tagGAREALINE) + 7 * sizeof(tagGPOINT);
    std::vector<uint8_t> buf(need + 16, 0xEE);
    tagCMDEBUGREQ req{0, 0, 0, static_cast<int32_t>(need), 0};
    ASSERT_EQ(loc_DebugControl(6, &req, buf.data()), 0);
    EXPECT_EQ(req.lCount, 3);
    EXPECT_EQ(req.lBytes, static_cast<int32_t>(need));
    const uint8_t *points = buf.data() + 3 * sizeof(tagGAREALINE);
    for (int32_t i = 0; i < 3; ++i) {
        tagGAREALINE r{};
        std::memcpy(&r, buf.data() + i * sizeof(tagGAREALINE), sizeof(r));
        EXPECT_TRUE(cmSameRoadId(&r.stID, &roads_[i].stID)) << i;
        ASSERT_EQ(r.unCount, roads_[i].unCount);
        EXPECT_EQ(reinterpret_cast<const uint8_t *>(r.pstPoints), points) << i;
        EXPECT_EQ(std::memcmp(points, roads_[i].pstPoints, r.unCount * sizeof(tagGPOINT)), 0) << i;
        points += r.unCount * sizeof(tagGPOINT);
    }
    for (size_t i = need; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xEE);
    req.lBytes = static_cast<int32_t>(need - 1);
    std::vector<uint8_t> small(need, 0xEE);
    EXPECT_EQ(loc_DebugControl(6, &req, small.data()), kFailed);
    for (uint8_t b : small) ASSERT_EQ(b, 0xEE);

    // Queries 3 and 4: no fork roads yet.
    req = tagCMDEBUGREQ{0, 0, 0, 512, 0};
    EXPECT_EQ(loc_DebugControl(4, &req, buf.data()), kFailed);
    // Three fork roads in the segment matching's memory, one of them no
    // longer held: query 4 copies the records of the two held ones, query 3
    // puts the match state first.
    g_stForkRoad.lCount = 3;
    g_stForkRoad.astEntry[0].stId = roads_[2].stID;
    g_stForkRoad.astEntry[1].stId = roadId(999);
    g_stForkRoad.astEntry[2].stId = roads_[1].stID;
    g_stEnvInfo.lMatchState = CM_MATCH_TUNNEL;
    const size_t forks = 2 * sizeof(tagGAREALINE) + 5 * sizeof(tagGPOINT);
    std::vector<uint8_t> out(forks + 8, 0xEE);
    req = tagCMDEBUGREQ{0, 0, 0, static_cast<int32_t>(forks), 0};
    ASSERT_EQ(loc_DebugControl(4, &req, out.data()), 0);
    EXPECT_EQ(req.lCount, 2);
    tagGAREALINE first{};
    std::memcpy(&first, out.data(), sizeof(first));
    EXPECT_TRUE(cmSameRoadId(&first.stID, &roads_[2].stID));
    EXPECT_EQ(reinterpret_cast<const uint8_t *>(first.pstPoints), out.data() + 2 * sizeof(tagGAREALINE));

    req = tagCMDEBUGREQ{0, 0, 0, static_cast<int32_t>(forks + 8), 0};
    ASSERT_EQ(loc_DebugControl(3, &req, out.data()), 0);
    int32_t state = -1;
    std::memcpy(&state, out.data(), sizeof(state));
    EXPECT_EQ(state, CM_MATCH_TUNNEL);
    EXPECT_EQ(req.lBytes, static_cast<int32_t>(forks + 8));
    EXPECT_EQ(req.lCount, 2);
    tagGAREALINE second{};
    std::memcpy(&second, out.data() + 8 + sizeof(tagGAREALINE), sizeof(second));
    EXPECT_TRUE(cmSameRoadId(&second.stID, &roads_[1].stID));
    EXPECT_EQ(reinterpret_cast<const uint8_t *>(second.pstPoints),
              out.data() + 8 + 2 * sizeof(tagGAREALINE) + 3 * sizeof(tagGPOINT));
    // Room for the state only: it is written, the forks are not.
    std::vector<uint8_t> four(8, 0xEE);
    req = tagCMDEBUGREQ{0, 0, 0, 4, 0};
    EXPECT_EQ(loc_DebugControl(3, &req, four.data()), kFailed);
    std::memcpy(&state, four.data(), sizeof(state));
    EXPECT_EQ(state, CM_MATCH_TUNNEL);
    EXPECT_EQ(four[4], 0xEE);
    req = tagCMDEBUGREQ{0, 0, 0, 3, 0};
    std::fill(four.begin(), four.end(), 0xEE);
    EXPECT_EQ(loc_DebugControl(3, &req, four.data()), kFailed);
    EXPECT_EQ(four[0], 0xEE);
}

// ---- Elevated roads ------------------------------------------------------------------

TEST_F(FacadeRoads, ElevatedEntriesAreEmptyWithoutElevatedRoads) {
    std::vector<uint8_t> buf(1024, 0xEE);
    for (int32_t query : {8, 9, 10}) {
        tagCMDEBUGREQ req{kX0, kY0, 0, 1024, 0};
        EXPECT_EQ(loc_DebugControl(query, &req, buf.data()), kFailed) << query;
    }
    for (uint8_t b : buf) ASSERT_EQ(b, 0xEE);
    int32_t mode = -1;
    EXPECT_EQ(loc_DebugControl(5, nullptr, &mode), 0);
    EXPECT_EQ(mode, 0);

    // Not on an elevated road, and on one the module does not hold.
    tagLOCNEXTROAD next;
    std::memset(&next, 0xAB, sizeof(next));
    EXPECT_EQ(loc_GetNextRoadAttr(&next, 500), -1);
    EXPECT_EQ(next.x, 0);
    EXPECT_EQ(next.aucAttr[2], 0);
    g_stPosInfo3D.bOnRoad = 1;
    g_stPosInfo3D.stRoadId = roadId(900);
    std::memset(&next, 0xAB, sizeof(next));
    EXPECT_EQ(loc_GetNextRoadAttr(&next, 500), -1);
    EXPECT_EQ(next.y, 0);
    EXPECT_EQ(loc_GetNextRoadAttr(nullptr, 500), -1);

    // Placement along a point list needs no elevated road: 10 m east along a
    // level line lies on its first segment, 10 m from its start, level.
    const tagGPOINT line[2] = {{kX0, kY0, 0}, {kX0 + 1000, kY0, 0}};
    tagLOCROADPOS pos;
    std::memset(&pos, 0xAB, sizeof(pos));
    EXPECT_EQ(loc_CalcRoadPosByDist(line, 2, 10.0, &pos), 0);
    EXPECT_EQ(pos.lSegIdx, 0);
    EXPECT_EQ(pos.y, kY0);
    EXPECT_NEAR(cmCalDistanceP2P(kX0, kY0, 0, pos.x, pos.y), 10.0, 0.1);
    EXPECT_EQ(pos.lPitch, 0);
}

// A stub elevated-road module over three 3D roads: A east-west at kY0 + 50
// (three points), B starting at A's last point, C starting at A's first
// point. It answers connections by shared end points and records what the
// facade asked.
struct Elevated {
    static inline tagGPOINT points[7];
    static inline tagM3DROADITEM roads[3];
    static inline int32_t askedSeg = -1, askedDirection = -1, askedEnd = -1;
    static inline double toEnd = 0.0;
    static inline bool connect = true;
    static inline std::vector<int32_t> over;
    static void build() {
        points[0] = {kX0 - 1000, kY0 + 50, 30};
        points[1] = {kX0, kY0 + 50, 31};
        points[2] = {kX0 + 1000, kY0 + 50, 32};
        points[3] = {kX0 + 1000, kY0 + 50, 32};  // B
        points[4] = {kX0 + 2000, kY0 + 900, 40};
        points[5] = {kX0 - 1000, kY0 + 50, 30};  // C
        points[6] = {kX0 - 2000, kY0 - 900, 20};
        const int32_t first[3] = {0, 3, 5};
        const uint16_t counts[3] = {3, 2, 2};
        for (int32_t i = 0; i < 3; ++i) {
            roads[i] = tagM3DROADITEM{};
            roads[i].stKey = roadId(500 + static_cast<uint32_t>(i));
            roads[i].usCount = counts[i];
            roads[i].pstPoints = &points[first[i]];
            roads[i].ucA = static_cast<uint8_t>(10 + i);
            roads[i].ucB = static_cast<uint8_t>(20 + i);
            roads[i].ucB2 = 77;
            roads[i].ucD = static_cast<uint8_t>(30 + i);
        }
        askedSeg = askedDirection = askedEnd = -1;
        toEnd = 0.0;
        connect = true;
        over.clear();
    }
    static int32_t count() { return 3; }
    static const tagM3DROADITEM *road(int32_t i) { return i >= 0 && i < 3 ? &roads[i] : nullptr; }
    static int32_t search(const tagGVAEOBJECTID *id) {
        for (int32_t i = 0; i < 3; ++i) {
            if (cmSameRoadId(id, &roads[i].stKey)) return i;
        }
        return -1;
    }
    static int32_t connected(int32_t r, int32_t end, int32_t *indexes, int32_t *kinds, int32_t max) {
        askedEnd = end;
        if (!connect || r != 0 || max < 1) return 0;
        indexes[0] = end == 0 ? 1 : 2;
        kinds[0] = 0;
        return 1;
    }
    static double distance(int32_t, int32_t seg, int32_t direction, const tagGPOINT *) {
        askedSeg = seg;
        askedDirection = direction;
        return toEnd;
    }
    static int32_t place(const tagGPOINT *p, int32_t n, double d, tagGPOINT *pos, int32_t *pitch, int32_t *heading,
                         int32_t *changed) {
        *pos = p[n - 1];
        pos->z = static_cast<int32_t>(d);
        *pitch = -3;
        *heading = 271;
        *changed = 1;
        return n - 2;
    }
    static int32_t roadsOver(const tagGVAEOBJECTID *road, int32_t *indexes, int32_t max) {
        if (road == nullptr || road->unObjectID != 102) return 0;  // only over the south line
        int32_t n = 0;
        for (int32_t i : over) {
            if (n < max) indexes[n++] = i;
        }
        return n;
    }
    static void install() {
        build();
        tagLOCMATCHTABLE table{};
        table.m3dGetRoadCount = count;
        table.m3dGetRoad = road;
        table.m3dSearchIdxByRoadId = search;
        table.m3dGetConnectRoad = connected;
        table.m3dCalcDistToRoadEnd = distance;
        table.m3dCalcRoadPosByDist = place;
        table.m3dGetRoadsOf2DRoad = roadsOver;
        locmatch_SetTable(&table);
    }
};

TEST_F(FacadeRoads, NextElevatedRoadAhead) {
    Elevated::install();
    tagCMPOSINFO3D &at = g_stPosInfo3D;
    at.bOnRoad = 1;
    at.stRoadId = roadId(500);
    at.x = kX0 + 400;  // over A's second segment
    at.y = kY0 + 52;
    at.level = 31;
    at.lAzi = 1000;  // 10 degrees: eastwards, along A's points
    Elevated::toEnd = 123.9;

    struct Case {
        const char *what;
        int32_t azi;  // hundredths of a degree
        int32_t range;
        bool connect;
        int32_t result;
        int32_t end;  // the end asked for, -1 when not asked
        int32_t nextRoad;
    };
    const Case cases[] = {
        {"the end lies beyond the range", 1000, 100, true, 123, -1, -1},
        {"the end lies within the range", 1000, 200, true, 123, 0, 1},
        {"exactly the truncated distance is still below the range", 1000, 124, true, 123, 0, 1},
        {"westwards the first point is the end", 17000, 200, true, 123, 1, 2},
        {"nothing connected at the end", 1000, 200, false, -1, 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        at.lAzi = c.azi;
        Elevated::connect = c.connect;
        Elevated::askedEnd = -1;
        tagLOCNEXTROAD next;
        std::memset(&next, 0xAB, sizeof(next));
        EXPECT_EQ(loc_GetNextRoadAttr(&next, c.range), c.result);
        EXPECT_EQ(Elevated::askedSeg, 1);
        EXPECT_EQ(Elevated::askedDirection, c.end < 0 ? 0 : c.end);
        EXPECT_EQ(Elevated::askedEnd, c.end);
        if (c.nextRoad < 0) {
            EXPECT_EQ(next.x, 0);
            EXPECT_EQ(next.y, 0);
            EXPECT_EQ(next.level, 0);
            EXPECT_EQ(next.aucAttr[0], 0);
            continue;
        }
        const tagM3DROADITEM &r = Elevated::roads[c.nextRoad];
        EXPECT_EQ(next.x, r.pstPoints[0].x);
        EXPECT_EQ(next.y, r.pstPoints[0].y);
        EXPECT_EQ(next.level, r.pstPoints[0].z);
        EXPECT_EQ(next.aucAttr[0], r.ucA);
        EXPECT_EQ(next.aucAttr[1], r.ucB);
        EXPECT_EQ(next.aucAttr[2], r.ucD);
    }

    // Over A's first segment heading west: segment 0, towards the first point.
    at.x = kX0 - 600;
    at.lAzi = 18000;
    tagLOCNEXTROAD next{};
    EXPECT_EQ(loc_GetNextRoadAttr(&next, 10), 123);
    EXPECT_EQ(Elevated::askedSeg, 0);
    EXPECT_EQ(Elevated::askedDirection, 1);
    // A distance the module cannot give is no distance.
    Elevated::toEnd = std::nan("");
    EXPECT_EQ(loc_GetNextRoadAttr(&next, 10), 0);
}

TEST_F(FacadeRoads, ElevatedCopiesThroughTheModule) {
    Elevated::install();
    // Query 8: all three 3D roads with their 3 + 2 + 2 points.
    const size_t need = 3 * sizeof(tagM3DROADITEM) + 7 * sizeof(tagGPOINT);
    std::vector<uint8_t> buf(need + 16, 0xEE);
    tagCMDEBUGREQ req{0, 0, 0, static_cast<int32_t>(need), 0};
    ASSERT_EQ(loc_DebugControl(8, &req, buf.data()), 0);
    EXPECT_EQ(req.lCount, 3);
    tagM3DROADITEM last{};
    std::memcpy(&last, buf.data() + 2 * sizeof(tagM3DROADITEM), sizeof(last));
    EXPECT_TRUE(cmSameRoadId(&last.stKey, &Elevated::roads[2].stKey));
    EXPECT_EQ(last.ucB2, 77);
    EXPECT_EQ(reinterpret_cast<const uint8_t *>(last.pstPoints),
              buf.data() + 3 * sizeof(tagM3DROADITEM) + 5 * sizeof(tagGPOINT));
    tagGPOINT p{};
    std::memcpy(&p, last.pstPoints + 1, sizeof(p));
    EXPECT_EQ(p.y, kY0 - 900);
    req.lBytes = static_cast<int32_t>(need - 1);
    EXPECT_EQ(loc_DebugControl(8, &req, buf.data()), kFailed);

    // Query 9: from (kX0 + 400, kY0) the nearest 3D road is A, 50 units north.
    req = tagCMDEBUGREQ{kX0 + 400, kY0, 0, 512, 0};
    ASSERT_EQ(loc_DebugControl(9, &req, buf.data()), 0);
    tagCMDEBUGLINE3D head{};
    std::memcpy(&head, buf.data(), sizeof(head));
    EXPECT_EQ(head.lRoad, 0);
    EXPECT_EQ(head.lSegIdx, 1);
    EXPECT_NEAR(head.dDistance, northMetres(50), 1e-3);
    EXPECT_EQ(head.stFoot.x, kX0 + 400);
    EXPECT_EQ(head.stFoot.y, kY0 + 50);
    EXPECT_EQ(head.stRoad.usCount, 3);
    EXPECT_EQ(req.lBytes, static_cast<int32_t>(sizeof(tagCMDEBUGLINE3D) + 3 * sizeof(tagGPOINT)));

    // Query 10: the nearest road line at (kX0, kY0) is the south line (id
    // 102); the module carries it on B and C.
    req = tagCMDEBUGREQ{kX0, kY0, 0, 512, 0};
    EXPECT_EQ(loc_DebugControl(10, &req, buf.data()), kFailed);  // nothing over it yet
    Elevated::over = {2, 1};
    req = tagCMDEBUGREQ{kX0, kY0, 0, 512, 0};
    ASSERT_EQ(loc_DebugControl(10, &req, buf.data()), 0);
    EXPECT_EQ(req.lCount, 2);
    tagM3DROADITEM first{};
    std::memcpy(&first, buf.data(), sizeof(first));
    EXPECT_TRUE(cmSameRoadId(&first.stKey, &Elevated::roads[2].stKey));
    // Near the north line (id 101), which nothing carries.
    req = tagCMDEBUGREQ{kX0, kY0 + 190, 0, 512, 0};
    EXPECT_EQ(loc_DebugControl(10, &req, buf.data()), kFailed);
}

TEST_F(Facade, PlacementAlongPointsGoesToTheModule) {
    Elevated::install();
    const tagGPOINT line[3] = {{kX0, kY0, 0}, {kX0 + 500, kY0, 5}, {kX0 + 900, kY0 + 100, 9}};
    tagLOCROADPOS pos{};
    EXPECT_EQ(loc_CalcRoadPosByDist(line, 3, 42.7, &pos), 1);
    EXPECT_EQ(pos.x, kX0 + 900);
    EXPECT_EQ(pos.y, kY0 + 100);
    EXPECT_EQ(pos.z, 42);
    EXPECT_EQ(pos.lPitch, -3);
    EXPECT_EQ(pos.lHeading, 271);
    EXPECT_EQ(pos.bChanged, 1);
    EXPECT_EQ(pos.lSegIdx, 1);
    // Bad arguments never reach the module.
    EXPECT_EQ(loc_CalcRoadPosByDist(nullptr, 3, 1.0, &pos), -1);
    EXPECT_EQ(pos.lSegIdx, -1);
    EXPECT_EQ(loc_CalcRoadPosByDist(line, 0, 1.0, &pos), -1);
    EXPECT_EQ(loc_CalcRoadPosByDist(line, 3, std::nan(""), &pos), -1);
    EXPECT_EQ(loc_CalcRoadPosByDist(line, 3, 1.0, nullptr), -1);
}

}  // namespace
