// GPS-only matching on a hand-made road network: a two-way road A running
// east into a tunnel T, which leads on to road B, and a narrow road N far to
// the north. The map data's area-line query is a double defined here that
// hands out these roads; their relations come from the shared end points.
// GPS samples go through the signal layer as the host sends them and are
// then set to exact values, so that every expected number below follows
// from the geometry and the matcher's tables by hand.
//
// Covered: the heading blend and the tables; the dispatch; leaving the
// unmatched state by a leave row (both tables, the 7 m width minimum);
// parking detected by the enter rows (800 ms updates, 3 s hold, the 6 m
// width minimum); tunnel entry in positioning modes 1 and 2 only, exit by
// GPS and after 200 m; the tunnel matcher's anchor ("@TUL"), no GPS and no
// candidate; no candidate in normal mode; reckoning through a tunnel without
// GPS in mode 0 only (10 km/h floor, the road after the tunnel, the GPS
// time-out); the shown position's glide, snap and holds; the corrected GPS
// kept on the road; positions set by hand; and one drive through the facade.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/data/m2dl_types.h"
#include "Engine/data/roadcodes.h"
#include "Engine/location/cm_connect.h"
#include "Engine/location/cm_geo.h"
#include "Engine/location/cm_kernel.h"
#include "Engine/location/cm_log.h"
#include "Engine/location/loc_kernel.h"
#include "Engine/location/loc_match.h"
#include "Engine/location/mm_seg.h"
#include "Engine/location/pg_match.h"
#include "Engine/location/sg_sign.h"
#include "Engine/route/roul.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/location/kernel_feed.h"
#include "tests/location/synth_roads.h"

using namespace navi::loctest;

namespace {

namespace rc = navi::roadcodes;

// Ground metres of one unit (1e-6 degree) north, and east at latitude kY0.
double northMetre() { return kEarthRadius * 1e-6 * kPi / 180.0; }
double eastMetre() { return northMetre() * std::cos(kY0 * 1e-6 * kPi / 180.0); }
int32_t east(double m) { return static_cast<int32_t>(std::lround(m / eastMetre())); }
int32_t north(double m) { return static_cast<int32_t>(std::lround(m / northMetre())); }
// Ground distance between two points near kY0 (flat earth; millimetres over
// the few hundred metres used here).
double metres(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return std::hypot((x2 - x1) * eastMetre(), (y2 - y1) * northMetre());
}

// Kernel headings: 0 east, counter-clockwise.
constexpr int32_t kEast = 0;
constexpr int32_t kNorth = 900000;
constexpr int32_t kWest = 1800000;
constexpr int32_t kSouth = 2700000;

// The roads the area-line query hands out: class 6, road numbers object - 90.
std::vector<SynthRoad> g_roads;

constexpr uint32_t kA = 101;
constexpr uint32_t kT = 102;
constexpr uint32_t kB = 103;
constexpr uint32_t kN = 104;
constexpr uint32_t kP = 105;
// A: kX0 - 30000 .. kX0 (two segments, the vertex at kX0 - 15000); T: kX0 ..
// kX0 + 10000 (about 594 m); B: kX0 + 10000 .. kX0 + 30000; all at kY0. N:
// 2.2 km north, 2 m wide.
constexpr int32_t kAStart = kX0 - 30000;
constexpr int32_t kAMid = kX0 - 15000;
constexpr int32_t kTEnd = kX0 + 10000;
constexpr int32_t kBEnd = kX0 + 30000;
constexpr int32_t kNY = kY0 + 20000;

SynthRoad road(uint32_t object, std::vector<tagGPOINT> points, uint8_t form, uint32_t width) {
    SynthRoad r;
    r.object = object;
    r.points = std::move(points);
    r.direction = rc::kDirBoth;
    r.lineClass = 6;
    r.kind = 0;
    r.form = form;
    r.number = object - 90;
    r.width = width;
    return r;
}

std::vector<SynthRoad> network() {
    return {
        road(kA, {{kAStart, kY0, 0}, {kAMid, kY0, 0}, {kX0, kY0, 0}}, 0, 7),
        road(kT, {{kX0, kY0, 0}, {kTEnd, kY0, 0}}, rc::kFormTunnel, 7),
        road(kB, {{kTEnd, kY0, 0}, {kBEnd, kY0, 0}}, 0, 7),
        road(kN, {{kX0 - 30000, kNY, 0}, {kX0 + 30000, kNY, 0}}, 0, 2),
    };
}

}  // namespace

// The map data's area-line query: the synthetic roads, records first and
// their points after them, as the real query fills the kernel's store.
extern "C" int32_t m2dl_GetMapAreaLine(void *, int32_t, int32_t, int32_t, int32_t, tagGAREALINERESULT *result) {
    if (result == nullptr || result->pBuffer == nullptr) return -1;
    size_t points = 0;
    for (const SynthRoad &r : g_roads) points += r.points.size();
    const size_t n = g_roads.size();
    if (n * sizeof(tagGAREALINE) + points * sizeof(tagGPOINT) > result->unSize) return -1;
    auto *rec = static_cast<tagGAREALINE *>(result->pBuffer);
    result->unCount = static_cast<uint32_t>(writeAreaLines(g_roads, rec, reinterpret_cast<tagGPOINT *>(rec + n)));
    return static_cast<int32_t>(n);
}

// The route data's location handle: present, with no relations of its own
// (the relation table takes them from the shared end points).
extern "C" tagVMLOCHANDLE *roul_CreateLocHandle(void) {
    static tagVMLOCHANDLE handle{};
    return &handle;
}

namespace {

// One GPS sample as the matcher reads it.
struct Gps {
    uint32_t t = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t course = kEast;
    int32_t speed = 360000;  // 36 km/h
    uint8_t status = 'A';
    float dilution = 0.9f;
    int32_t reckonX = INT_MIN;  // corrected position; INT_MIN: the raw one
    int32_t reckonY = 0;
};

class PgMatch : public ::testing::Test {
protected:
    void SetUp() override {
        navi::fake::reset();
        locmatch_ResetTable();
        // The facade matches nothing: each step is called by the test.
        tagLOCMATCHTABLE table{};
        table.pgSetSignInfo = [](const tagSGSIGN *) -> int32_t { return 0; };
        table.pgGeneratePos = [](uint32_t) -> int32_t { return 0; };
        locmatch_SetTable(&table);
        g_roads = network();
        tagLOCSTART st{};
        st.x = kX0 - 25000;
        st.y = kY0;
        loc_Init(0, &st);
        loadRoads();
        drain();
        log_.clear();
    }
    void TearDown() override {
        EXPECT_EQ(cmCheckMemory(), 1);
        loc_UnInit();
        locmatch_ResetTable();
    }

    static void loadRoads() {
        cmClearRoadData();
        ASSERT_EQ(cmBuildRoadData(kX0, kY0, 0, CM_ROAD_RADIUS), 1);
        ASSERT_EQ(cmGetRoadCount(), static_cast<int32_t>(g_roads.size()));
    }
    static int32_t road(uint32_t object) {
        const tagGVAEOBJECTID id = roadId(object);
        return cmSearchIdxByObjectId(&id);
    }

    // A sample through the signal layer (the matcher is not in the kernel's
    // table, so nothing is matched), then set to exact values.
    void push(const Gps &g) {
        const auto bearing = static_cast<float>(std::fmod(90.0 - g.course / 10000.0 + 720.0, 360.0));
        feed(fixRecord(g.t, g.x, g.y));
        feed(floatRecord(GLOCDATA_COURSE, g.t, bearing));
        feed(floatRecord(GLOCDATA_SPEED, g.t, static_cast<float>(g.speed / 10000.0)));
        feed(intRecord(GLOCDATA_SATELLITES, g.t, 10));
        feed(floatRecord(GLOCDATA_ALTITUDE, g.t, 12.0f));
        Record prec;
        auto &p = prec.as<tagGLOCPRECREC>();
        p.lKind = GLOCDATA_PRECISION;
        p.afValue[0] = g.dilution;
        p.ulTime = g.t;
        feed(prec);
        feed(letterRecord(GLOCDATA_STATUS, g.t, g.status));
        tagSGGPSPOS *s = sgGetGpsHistDataPt(0);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->ulTime, g.t);
        ASSERT_EQ(s->ucComplete, 1);
        s->x = g.x;
        s->y = g.y;
        s->level = 0;
        s->lReckonX = g.reckonX == INT_MIN ? g.x : g.reckonX;
        s->lReckonY = g.reckonX == INT_MIN ? g.y : g.reckonY;
        s->lReckonLevel = 0;
        s->lCourse = g.course;
        s->lSpeed = g.speed;
        s->lAltitude = 120000;
        s->ucStatus = g.status;
    }

    // The facade's share after a match: the newest record becomes the car.
    int32_t match() {
        const int32_t r = pgSetSignInfo();
        if (r == 1) cmUpdatePositionInfo();
        drain();
        return r;
    }

    // The car on A eastward up to its end at kX0 (the last fix 10 m before
    // it, at 13 s), a fix a second at 10 m a second, matched to A each time.
    void driveAlongAToItsEnd() {
        for (int32_t k = 0; k < 4; ++k) {
            const uint32_t t = 10000 + 1000 * static_cast<uint32_t>(k);
            const int32_t x = kX0 - east(30 - 10 * k);
            if (k == 0) place(onRoad(kA, x, kY0, 1, 0, kEast, t - 1000));
            push({t, x, kY0, kEast});
            ASSERT_EQ(match(), 1);
            ASSERT_TRUE(onRoadId(newest(), kA));
        }
    }

    // A record on a road (matched and shown position alike).
    static tagCMPOSINFO onRoad(uint32_t object, int32_t x, int32_t y, int32_t seg, int32_t reverse, int32_t azi,
                               uint32_t t) {
        tagCMPOSINFO p{};
        p.x = p.lShowX = x;
        p.y = p.lShowY = y;
        p.lAzi = p.lMatchAzi = p.lShowAzi = azi;
        p.lSpeed = p.lShowSpeed = 360000;
        p.ulTime = p.ulShowTime = t;
        p.stRoadId = roadId(object);
        p.lRoadNo = static_cast<int32_t>(object) - 90;
        p.lSegIdx = seg;
        p.lReverse = reverse;
        std::memcpy(&p.aucMatchData[PG_DATA_SEG_AZI], &azi, sizeof(azi));
        return p;
    }
    // The car put on a record in a match state.
    static void place(const tagCMPOSINFO &p, int32_t state = CM_MATCH_NORMAL) {
        cmAddHistMatchPos(&p);
        g_stPosInfo = p;
        g_stEnvInfo.lMatchState = state;
        g_stPreMatchRoad.stId = p.stRoadId;
        g_stPreMatchRoad.lDir = p.lReverse;
    }

    static tagCMPOSINFO newest() {
        tagCMPOSINFO p{};
        EXPECT_EQ(cmGetHistMatchPos(0, &p), 1);
        return p;
    }
    static bool onRoadId(const tagCMPOSINFO &p, uint32_t object) {
        const tagGVAEOBJECTID id = roadId(object);
        return cmSameRoadId(&p.stRoadId, &id) == 1;
    }

    void drain() {
        char buf[CM_LOG_BYTES + 1];
        for (int32_t n; (n = cmGetLogString(buf, CM_LOG_BYTES)) > 0;) log_.append(buf, static_cast<size_t>(n));
    }
    // The "@MMD" lines written since the last call (without their check),
    // each verified.
    std::vector<std::string> mmd() {
        drain();
        std::vector<std::string> out;
        for (const std::string &line : logLines(log_)) {
            if (line.rfind("@MMD ", 0) != 0) continue;
            EXPECT_TRUE(logLineVerifies(line)) << line;
            out.push_back(line.substr(0, line.rfind('!')));
        }
        log_.clear();
        return out;
    }
    // The "@TUL" lines likewise.
    std::vector<std::string> tul() {
        drain();
        std::vector<std::string> out;
        for (const std::string &line : logLines(log_)) {
            if (line.rfind("@TUL ", 0) == 0) out.push_back(line.substr(0, line.rfind('!')));
        }
        return out;
    }

    std::string log_;
};

using Lines = std::vector<std::string>;

// ---- Heading blend and tables ----------------------------------------------------------

TEST_F(PgMatch, HeadingBlendByDifference) {
    // d = course - segment azimuth; up to 30 degrees the segment wins, beyond
    // the course is pulled back by trunc(d x factor).
    struct Case {
        int32_t seg, course, expected;
    } cases[] = {
        {1000000, 1300000, 1000000},            // 30 degrees
        {1000000, 700000, 1000000},             // -30 degrees
        {1000000, 1300001, 1300001 - 90000},    // 0.3: trunc(300,001 x 0.3)
        {1000000, 1350000, 1350000 - 105000},   // 0.3
        {1000000, 1400000, 1400000 - 120000},   // 0.3 up to 40 degrees
        {1000000, 1450000, 1450000 - 180000},   // 0.4
        {1000000, 550000, 550000 + 180000},     // -45 degrees, 0.4
        {1000000, 1600000, 1600000 - 288000},   // 0.48
        {1000000, 1700000, 1700000 - 385000},   // 0.55
        {1000000, 1800000, 1800000 - 480000},   // 0.6
        {1000000, 1900000, 1900000 - 558000},   // 0.62
        {3500000, 100000, 3500000},             // 20 degrees across north-east
        {3500000, 500000, 500000 - 288000},     // 60 degrees across the wrap: 0.48
        {3500000, 800000, 800000 - 558000},     // 90 degrees across the wrap: 0.62
        {500000, 3590000, 3590000 + 244800},    // -51 degrees: 0.48, not brought into range
    };
    for (const Case &c : cases) {
        EXPECT_EQ(pgGpsMatchShowAzi(c.seg, c.course), c.expected) << c.seg << " " << c.course;
    }
}

TEST_F(PgMatch, TablesFollowTheirRows) {
    // Leave rows: four groups of five by factor; angles step 5 degrees within
    // a group; distances and times step 10 m / 2 m / 5 m and 1 s.
    const double factors[4] = {2.5, 3.0, 3.5, 4.0};
    const double firstDistance[4] = {15, 20, 25, 30};
    const uint32_t firstTime[4] = {3000, 5000, 6000, 7000};
    const double altFactors[4] = {3.0, 3.5, 4.0, 4.5};
    const double altFirstDistance[4] = {8, 15, 20, 25};
    const double altStep[4] = {2, 5, 5, 5};
    for (int32_t j = 0; j < PG_LEAVE_ROWS; ++j) {
        const int32_t g = j / 5;
        const int32_t k = j % 5;
        EXPECT_DOUBLE_EQ(stLPP[j].dFactor, factors[g]) << j;
        EXPECT_EQ(stLPP[j].lAngle, 100000 + 50000 * k) << j;
        EXPECT_DOUBLE_EQ(stLPP[j].dDistance, firstDistance[g] + 10 * k) << j;
        EXPECT_EQ(stLPP[j].ulTime, firstTime[g] + 1000u * static_cast<uint32_t>(k)) << j;
        EXPECT_DOUBLE_EQ(stLPPAlt[j].dFactor, altFactors[g]) << j;
        EXPECT_EQ(stLPPAlt[j].lAngle, 200000 + 50000 * k) << j;
        EXPECT_DOUBLE_EQ(stLPPAlt[j].dDistance, altFirstDistance[g] + altStep[g] * k) << j;
        EXPECT_EQ(stLPPAlt[j].ulTime, firstTime[g] + 1000u * static_cast<uint32_t>(k)) << j;
    }
    const tagPGENTERROW enter[PG_ENTER_ROWS] = {{2.0, 500000, 0, 1}, {3.0, 450000, 0, 1}, {3.5, 400000, 0, 1},
                                                {4.0, 350000, 0, 1}, {4.5, 300000, 1, 0}, {5.0, 250000, 1, 0},
                                                {6.0, 200000, 1, 0}, {7.0, 100000, 1, 1}};
    for (int32_t k = 0; k < PG_ENTER_ROWS; ++k) {
        EXPECT_DOUBLE_EQ(stEPP[k].dFactor, enter[k].dFactor) << k;
        EXPECT_EQ(stEPP[k].lMinOffset, enter[k].lMinOffset) << k;
        EXPECT_EQ(stEPP[k].bNoShrink, enter[k].bNoShrink) << k;
        EXPECT_EQ(stEPP[k].bMustGrow, enter[k].bMustGrow) << k;
    }
}

// ---- Dispatch and the first fixes ---------------------------------------------------------

TEST_F(PgMatch, UnknownMatchStateIsResetToUnmatched) {
    push({10000, kX0 - 25000, kY0 + north(3)});
    g_stEnvInfo.lMatchState = CM_MATCH_ROUNDABOUT;
    EXPECT_EQ(match(), 0);
    EXPECT_EQ(g_stEnvInfo.lMatchState, CM_MATCH_PARKING);
    EXPECT_EQ(mmd(), (Lines{"@MMD 2 eMatchParking "}));
    EXPECT_EQ(cmGetHistMatchPosCount(), 0);
}

TEST_F(PgMatch, VoidFirstFixMatchesNothing) {
    for (int32_t state : {CM_MATCH_PARKING, CM_MATCH_NORMAL}) {
        SCOPED_TRACE(state);
        SetUp();
        g_stEnvInfo.lMatchState = state;
        EXPECT_EQ(pgSetSignInfo(), state == CM_MATCH_NORMAL ? -1 : 0) << "no GPS history";
        push({10000, kX0 - 25000, kY0, kEast, 360000, 'V'});
        EXPECT_EQ(pgSetSignInfo(), 0);
        EXPECT_EQ(cmGetHistMatchPosCount(), 0);
        EXPECT_EQ(g_stEnvInfo.lMatchState, state);
        EXPECT_TRUE(mmd().empty());
        TearDown();
    }
    SetUp();
}

// ---- Unmatched to normal -------------------------------------------------------------------

TEST_F(PgMatch, LeavesUnmatchedWhenALeaveRowHolds) {
    // Fixes every second along A, offset north of it, heading east. Every row
    // that holds starts at the first fix; the car leaves at the first fix
    // that is more than the row's time after it and farther than the row's
    // distance (row 0 decides: its distance and time are the smallest). A
    // road P runs 12 m south of A, so that A is never a road the car follows
    // alone (which it would leave onto at once).
    struct Case {
        const char *what;
        int32_t table;    // positioning parameter 3
        double speed;     // m per fix
        double offset;    // m north of A
        uint32_t width;   // A's width
        int32_t leaveAt;  // fix index, -1 never (within 8 fixes)
    } cases[] = {
        {"row 0: 3 s is not more than 3 s", 0, 10, 3, 7, 4},
        {"row 0: 15 m is not more than 15 m", 0, 3.2, 3, 7, 5},
        {"other table row 0: 8 m, 3 s", 1, 3.2, 3, 7, 4},
        {"other table row 0: 7.6 m is too short", 1, 1.9, 3, 7, 5},
        {"2 m wide road counts as 7 m: 16 < 2.5 x 7", 0, 10, 16, 2, 4},
        {"18 m: only the rows of factor 3.0 (21 m) hold", 0, 10, 18, 2, 6},
        {"30 m: beyond 4.0 x 7", 0, 10, 30, 2, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        g_roads[0].width = c.width;
        g_roads.push_back(::road(kP, {{kAStart, kY0 - north(12), 0}, {kX0, kY0 - north(12), 0}}, 0, 7));
        loadRoads();
        g_stEnvInfo.alParam[CM_PARAM_THRESHOLD_TABLE] = c.table;
        const int32_t x0 = kX0 - 25000;  // on A's first segment, 297 m from its vertex
        int32_t left = -1;
        for (int32_t k = 0; k < 8 && left < 0; ++k) {
            const int32_t x = x0 + east(c.speed * k);
            push({10000u + 1000u * static_cast<uint32_t>(k), x, kY0 + north(c.offset), kEast,
                  static_cast<int32_t>(c.speed * 36000)});
            ASSERT_EQ(match(), 1);
            const tagCMPOSINFO p = newest();
            if (g_stEnvInfo.lMatchState == CM_MATCH_NORMAL) {
                left = k;
                // On the road at the foot of the fix, along its points.
                EXPECT_TRUE(onRoadId(p, kA));
                EXPECT_EQ(p.x, x);
                EXPECT_EQ(p.y, kY0);
                EXPECT_EQ(p.lSegIdx, 0);
                EXPECT_EQ(p.lReverse, 0);
                EXPECT_EQ(pgGetSegAzi(&p), kEast);
                EXPECT_EQ(p.lRoadNo, static_cast<int32_t>(kA) - 90);
                EXPECT_EQ(mmd(), (Lines{"@MMD 3 eMatchNormal "}));
                EXPECT_TRUE(cmSameRoadId(&g_stPreMatchRoad.stId, &p.stRoadId));
                EXPECT_EQ(g_stForkRoad.lCount, 0);
            } else {
                // Unmatched: the raw GPS, no road.
                EXPECT_FALSE(cmIsRoadId(&p.stRoadId));
                EXPECT_EQ(p.x, x);
                EXPECT_EQ(p.y, kY0 + north(c.offset));
                EXPECT_TRUE(mmd().empty());
            }
        }
        EXPECT_EQ(left, c.leaveAt);
        TearDown();
    }
    SetUp();
}

// ---- Parking entry ------------------------------------------------------------------------

TEST_F(PgMatch, ParkingEntryRows) {
    // Candidate records on a road heading `offset` off its azimuth (0), their
    // matched position d metres south of the GPS; one call per time.
    struct Case {
        const char *what;
        uint32_t object;
        uint32_t step;  // ms between calls
        double d0, dStep;
        int32_t offset0, offsetStep;
        int32_t parkAt;  // call index, -1 never (within 10 calls)
    } cases[] = {
        {"distance grows each second: parked after more than 3 s", kA, 1000, 20, 5, 900000, 0, 4},
        {"updates within 800 ms are ignored", kA, 700, 20, 1, 900000, 0, 6},
        {"a steady 20 m holds no row", kA, 1000, 20, 0, 900000, 0, -1},
        {"a steady 40 m holds the rows that need no growth", kA, 1000, 40, 0, 900000, 0, 4},
        {"a shrinking offset empties those rows", kA, 1000, 40, 0, 900000, -50000, -1},
        {"an offset below every minimum", kA, 1000, 20, 5, 90000, 0, -1},
        {"a 2 m road counts as 6 m: below 12 m", kN, 1000, 10, 0.2, 900000, 0, -1},
        {"a 2 m road counts as 6 m: beyond 12 m", kN, 1000, 12.5, 0.3, 900000, 0, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const int32_t gy = (c.object == kN ? kNY : kY0) + north(60);
        const int32_t gx = kX0 - 5000;
        push({9000, gx, gy, kNorth});
        place(onRoad(c.object, gx, gy - north(60), 0, 0, kEast, 9000));
        int32_t parked = -1;
        for (int32_t i = 0; i < 10 && parked < 0; ++i) {
            tagCMPOSINFO cand = onRoad(c.object, gx, gy - north(c.d0 + c.dStep * i), 0, 0,
                                       c.offset0 + c.offsetStep * i, 10000 + c.step * static_cast<uint32_t>(i));
            if (pgCheckEnterParking(&cand) == 1) parked = i;
        }
        EXPECT_EQ(parked, c.parkAt);
        TearDown();
    }
    SetUp();
}

TEST_F(PgMatch, ParkingEntryNeedsAHistory) {
    push({9000, kX0 - 5000, kY0 + north(60), kNorth});
    for (int32_t i = 0; i < 8; ++i) {
        tagCMPOSINFO cand = onRoad(kA, kX0 - 5000, kY0, 0, 0, kNorth, 10000 + 1000 * static_cast<uint32_t>(i));
        EXPECT_EQ(pgCheckEnterParking(&cand), 0) << i;
    }
}

TEST_F(PgMatch, DrivingOffTheRoadParksTheCar) {
    // Normal on A; then north away from it at 5 m/s from 20 m. The candidate
    // (A taken against its points at 90 degrees) stays within 60 m; row 0
    // (14 m, 50 degrees) starts at the first fix and parks the car at the
    // fifth (4 s after it).
    const int32_t x = kX0 - 25000;
    place(onRoad(kA, x, kY0, 0, 0, kEast, 9000));
    for (int32_t k = 0; k < 5; ++k) {
        push({10000u + 1000u * static_cast<uint32_t>(k), x, kY0 + north(20 + 5 * k), kNorth, 180000});
        const int32_t r = match();
        if (k < 4) {
            EXPECT_EQ(r, 1) << k;
            EXPECT_EQ(g_stEnvInfo.lMatchState, CM_MATCH_NORMAL);
            EXPECT_TRUE(onRoadId(newest(), kA));
            EXPECT_TRUE(mmd().empty());
        } else {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(g_stEnvInfo.lMatchState, CM_MATCH_PARKING);
            EXPECT_EQ(mmd(), (Lines{"@MMD 16 eMatchParking "}));
            // The raw GPS is the matched position, without a road.
            const tagCMPOSINFO p = newest();
            EXPECT_EQ(p.x, x);
            EXPECT_EQ(p.y, kY0 + north(40));
            EXPECT_FALSE(cmIsRoadId(&p.stRoadId));
            EXPECT_FALSE(cmIsRoadId(&g_stPosInfo.stRoadId));
            EXPECT_FALSE(cmIsRoadId(&g_stPreMatchRoad.stId));
        }
    }
}

TEST_F(PgMatch, NoCandidateFallsBackToTheRawGps) {
    place(onRoad(kA, kX0 - 25000, kY0, 0, 0, kEast, 9000));
    push({10000, kX0 - 24800, kY0 + north(100), kEast});
    EXPECT_EQ(match(), 0);
    EXPECT_EQ(g_stEnvInfo.lMatchState, CM_MATCH_PARKING);
    EXPECT_EQ(mmd(), (Lines{"@MMD 11 eMatchParking "}));
    const tagCMPOSINFO p = newest();
    EXPECT_EQ(p.x, kX0 - 24800);
    EXPECT_EQ(p.y, kY0 + north(100));
    EXPECT_EQ(p.lAzi, kEast);
    EXPECT_EQ(p.ulTime, 10000u);
    EXPECT_FALSE(cmIsRoadId(&p.stRoadId));
    EXPECT_EQ(g_stMatchSeg.lCount, 0);
}

// A corrected position the matcher would not trust (cleared to zero, or 50 m
// or more from the raw one, as the reckoning of noisy fixes gives) does not
// steer the search: the raw position, 3 m from A, is matched onto A.
TEST_F(PgMatch, AnUntrustedCorrectedPositionGivesWayToTheRawOne) {
    struct Case {
        const char *name;
        int32_t reckonX, reckonY;
    } cases[] = {
        {"cleared", 0, 0},
        {"70 m north", kX0 - 24800, kY0 + north(73)},
        {"50 m north", kX0 - 24800, kY0 + north(53)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        place(onRoad(kA, kX0 - 25000, kY0, 0, 0, kEast, 9000));
        Gps g{10000, kX0 - 24800, kY0 + north(3), kEast};
        g.reckonX = c.reckonX;
        g.reckonY = c.reckonY;
        push(g);
        EXPECT_EQ(match(), 1);
        EXPECT_EQ(g_stEnvInfo.lMatchState, CM_MATCH_NORMAL);
        EXPECT_TRUE(onRoadId(newest(), kA));
        EXPECT_TRUE(mmd().empty());
    }
}

// ---- Choosing the road ---------------------------------------------------------------------

// A car turning left from A into L, a parking aisle, at their junction:
// mid-turn its course points north-east, 45 degrees off both roads beside
// the fix (3 m from A's line, 2 m from L's). A public road F running
// north-east 22 m off, which the course fits, does not take the car: no
// receiver of a few metres' noise puts a car on it that far off.
TEST_F(PgMatch, AFarRoadTheCourseFitsDoesNotTakeACarTurningBesideTheFix) {
    constexpr uint32_t kL = 241, kF = 242;
    constexpr int32_t kNorthEast = 450000;
    const double d = 22.0 / std::sqrt(2.0);
    const int32_t fx = kX0 + east(2), fy = kY0 + north(3);
    const int32_t cx = fx + east(d), cy = fy - north(d);  // F's point nearest the fix
    SynthRoad aisle = ::road(kL, {{kX0, kY0, 0}, {kX0, kY0 + north(300), 0}}, 0, 5);
    aisle.lineClass = rc::kClassService;
    aisle.kind = rc::kKindParking;
    g_roads = {
        ::road(kA, {{kAStart, kY0, 0}, {kAMid, kY0, 0}, {kX0, kY0, 0}}, 0, 7),
        aisle,
        ::road(kF, {{cx - east(100), cy - north(100), 0}, {cx + east(100), cy + north(100), 0}}, 0, 7),
    };
    loadRoads();
    ASSERT_NO_FATAL_FAILURE(driveAlongAToItsEnd());
    push({14000, fx, fy, kNorthEast});
    ASSERT_EQ(match(), 1);
    EXPECT_FALSE(onRoadId(newest(), kF));
    EXPECT_TRUE(onRoadId(newest(), kA) || onRoadId(newest(), kL)) << "on a road beside the fix";
}

// A car at a junction turning sharply into a side road: its first fix after
// the turn lies as near the road it came by as the side road, its course
// nearer the road it came by turned round. A U-turn there is far rarer
// than the turn: the car is put on the side road, the road it came by
// turned round having no bonus of its own.
TEST_F(PgMatch, ASharpTurnAtAJunctionIsNotTakenForAUTurn) {
    constexpr uint32_t kSide = 251;
    const double pi = 3.14159265358979323846;
    auto along = [pi](double metres, double degreesLeftOfEast, int32_t *x, int32_t *y) {
        const double a = degreesLeftOfEast * pi / 180.0;
        *x = kX0 + east(metres * std::cos(a));
        *y = kY0 + north(metres * std::sin(a));
    };
    int32_t bx = 0, by = 0;
    along(300.0, 150.0, &bx, &by);
    g_roads = {
        ::road(kA, {{kAStart, kY0, 0}, {kAMid, kY0, 0}, {kX0, kY0, 0}}, 0, 7),
        ::road(kSide, {{kX0, kY0, 0}, {bx, by, 0}}, 0, 7),
    };
    loadRoads();
    ASSERT_NO_FATAL_FAILURE(driveAlongAToItsEnd());
    // 10 m from the junction halfway between A turned round (180 degrees)
    // and B (150 degrees), 2.6 m from each; the course 170 degrees.
    int32_t fx = 0, fy = 0;
    along(10.0, 165.0, &fx, &fy);
    push({14000, fx, fy, 1700000});
    ASSERT_EQ(match(), 1);
    EXPECT_TRUE(onRoadId(newest(), kSide));
}

// ---- Tunnel entry --------------------------------------------------------------------------

TEST_F(PgMatch, TunnelEntryTestByCandidates) {
    // The candidate table filled by hand: a tunnel candidate that is not on
    // its segment starts tunnel mode only beyond 25 m; one on its segment
    // does anywhere in the table; no fix and positioning mode 1 or 2 needed.
    push({10000, kX0 + 1000, kY0, kEast, 360000, 'A', 0.5f});
    const int32_t a = road(kA);
    const int32_t t = road(kT);
    struct Cand {
        int32_t road;
        double distance;
        int32_t proj;
    };
    struct Case {
        const char *what;
        int32_t mode;
        float dilution;
        std::vector<Cand> cands;  // the first is the best weighted
        int32_t expected;
    } cases[] = {
        {"tunnel beyond its end at exactly 25 m", 1, 0.5f, {{t, 25.0, MM_PROJ_BEYOND}}, 0},
        {"tunnel beyond its end past 25 m", 1, 0.5f, {{t, 25.001, MM_PROJ_BEYOND}}, 1},
        {"best not a tunnel, a later one on its segment", 2, 0.5f, {{a, 3.0, MM_PROJ_ON}, {t, 9.0, MM_PROJ_ON}}, 1},
        {"a later tunnel candidate beyond its end", 2, 0.5f, {{a, 3.0, MM_PROJ_ON}, {t, 40.0, MM_PROJ_BEYOND}}, 0},
        {"a fix (dilution 1.0)", 1, 1.0f, {{t, 9.0, MM_PROJ_ON}}, 0},
        {"positioning mode 0", 0, 0.5f, {{t, 9.0, MM_PROJ_ON}}, 0},
        {"positioning mode 3", 3, 0.5f, {{t, 9.0, MM_PROJ_ON}}, 0},
    };
    uint32_t time = 11000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        push({time, kX0 + 1000, kY0, kEast, 360000, 'A', c.dilution});
        time += 1000;
        g_stEnvInfo.lMode = c.mode;
        g_stMatchSeg.lCount = static_cast<int32_t>(c.cands.size());
        g_stWeightSeg.lCount = g_stMatchSeg.lCount;
        for (size_t i = 0; i < c.cands.size(); ++i) {
            tagMMMATCHSEG &s = g_stMatchSeg.pstSeg[i];
            s = tagMMMATCHSEG{};
            s.lRoad = c.cands[i].road;
            s.dDistance = c.cands[i].distance;
            s.lProjPos = c.cands[i].proj;
            g_stWeightSeg.pstWeight[i] = tagMMWEIGHT{static_cast<int32_t>(i), static_cast<int32_t>(i)};
        }
        EXPECT_EQ(pgCheckEnterTunnel(), c.expected);
    }
}

TEST_F(PgMatch, TunnelEntryOnlyInModesOneAndTwo) {
    // Normal on A 20 m before the tunnel; the GPS loses its fix 10 m inside
    // the tunnel, 2 m beside its line.
    for (int32_t mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        SetUp();
        g_stEnvInfo.lMode = mode;
        const int32_t x = kX0 - east(20);
        place(onRoad(kA, x, kY0, 1, 0, kEast, 9000));
        push({10000, kX0 + east(10), kY0 + north(2), kEast, 360000, 'A', 0.5f});
        EXPECT_EQ(match(), 1);
        const tagCMPOSINFO p = newest();
        if (mode == 0) {
            // Matched normally (onto the tunnel road's line).
            EXPECT_EQ(g_stEnvInfo.lMatchState, CM_MATCH_NORMAL);
            EXPECT_TRUE(mmd().empty());
            EXPECT_TRUE(onRoadId(p, kT));
            EXPECT_EQ(p.x, kX0 + east(10));
            EXPECT_EQ(p.y, kY0);
        } else {
            // Tunnel state; the car moved onto the tunnel road at the foot of
            // its shown position (the tunnel's first point).
            EXPECT_EQ(g_stEnvInfo.lMatchState, CM_MATCH_TUNNEL);
            EXPECT_EQ(mmd(), (Lines{"@MMD 4 eMatchTunnel "}));
            EXPECT_TRUE(onRoadId(p, kT));
            EXPECT_TRUE(onRoadId(g_stPosInfo, kT));
            EXPECT_EQ(p.lShowX, kX0);
            EXPECT_EQ(p.lShowY, kY0);
            EXPECT_EQ(p.lSegIdx, 0);
            EXPECT_EQ(p.lReverse, 0);
            EXPECT_EQ(p.ulTime, 10000u);
        }
        TearDown();
    }
    SetUp();
}

// ---- Tunnel matcher -----------------------------------------------------------------------

TEST_F(PgMatch, TunnelExitByGps) {
    // On T 5 m before its end; fixes 10 m apart along the line, the newest
    // 5 m into B: the estimate (the car moved by the newest GPS step) lies
    // on B, which wins; the GPS is within 30 m of T's segment and along B.
    g_stEnvInfo.lMode = 1;
    const int32_t xc = kTEnd - east(5);
    const int32_t s = east(10);
    push({8000, xc - s, kY0});
    push({9000, xc, kY0});
    place(onRoad(kT, xc, kY0, 0, 0, kEast, 9000), CM_MATCH_TUNNEL);
    push({10000, xc + s, kY0});
    EXPECT_EQ(match(), 1);
    // "@TUL" estimate, step, reference (the previous fix), anchor (the car).
    const std::string expected = "@TUL " + std::to_string(xc + s) + " " + std::to_string(kY0) + " " +
                                 std::to_string(s) + " 0 " + std::to_string(xc) + " " + std::to_string(kY0) + " " +
                                 std::to_string(xc) + " " + std::to_string(kY0) + " ";
    EXPECT_EQ(tul(), (Lines{expected}));
    EXPECT_EQ(g_stEnvInfo.lMatchState, CM_MATCH_NORMAL);
    EXPECT_EQ(mmd(), (Lines{"@MMD 7 eMatchNormal "}));
    const tagCMPOSINFO p = newest();
    EXPECT_TRUE(onRoadId(p, kB));
    EXPECT_EQ(p.x, xc + s);
    EXPECT_EQ(p.y, kY0);
}

TEST_F(PgMatch, TunnelExitAfter200MetresOffTunnelRoads) {
    // In tunnel state on B (no tunnel road), 119 m past the tunnel; the GPS
    // runs 35 m north of B (too far for an exit by GPS) at 20 m a fix. Each
    // fix matched on B adds 20 m: 200 m after ten, more after eleven.
    g_stEnvInfo.lMode = 1;
    const int32_t xb = kTEnd + 2000;
    const int32_t gy = kY0 + north(35);
    const int32_t s = east(20) - 1;  // 19.96 m: ten steps stay below 200 m
    push({8000, xb - 2 * s, gy});
    push({9000, xb - s, gy});
    place(onRoad(kB, xb, kY0, 0, 0, kEast, 9000), CM_MATCH_TUNNEL);
    for (int32_t k = 1; k <= 11; ++k) {
        push({9000u + 1000u * static_cast<uint32_t>(k), xb + (k - 1) * s, gy});
        ASSERT_EQ(match(), 1) << k;
        const tagCMPOSINFO p = newest();
        EXPECT_TRUE(onRoadId(p, kB)) << k;
        EXPECT_EQ(p.y, kY0) << k;
        // The car follows the GPS displacement along B.
        EXPECT_NEAR(metres(p.x, p.y, xb + k * s, kY0), 0.0, 0.2) << k;
        if (k < 11) {
            EXPECT_EQ(g_stEnvInfo.lMatchState, CM_MATCH_TUNNEL) << k;
            EXPECT_TRUE(mmd().empty()) << k;
        } else {
            EXPECT_EQ(g_stEnvInfo.lMatchState, CM_MATCH_NORMAL);
            EXPECT_EQ(mmd(), (Lines{"@MMD 8 eMatchNormal "}));
        }
    }
}

TEST_F(PgMatch, TunnelMatcherFailures) {
    const tagCMPOSINFO car = onRoad(kT, kX0 + 5000, kY0, 0, 0, kEast, 9000);
    // No GPS history at all.
    g_stEnvInfo.lMode = 1;
    place(car, CM_MATCH_TUNNEL);
    EXPECT_EQ(match(), 0);  // nothing appended
    EXPECT_EQ(g_stEnvInfo.lMatchState, CM_MATCH_PARKING);
    EXPECT_EQ(mmd(), (Lines{"@MMD 18 eMatchParking "}));
    EXPECT_FALSE(cmIsRoadId(&g_stPosInfo.stRoadId));

    // Heading north over the tunnel running east: nothing within 80 degrees.
    push({10000, kX0 + 5000, kY0, kNorth});
    push({11000, kX0 + 5000, kY0 + north(10), kNorth});
    place(car, CM_MATCH_TUNNEL);
    EXPECT_EQ(match(), 1);
    EXPECT_EQ(g_stEnvInfo.lMatchState, CM_MATCH_PARKING);
    EXPECT_EQ(mmd(), (Lines{"@MMD 19 eMatchParking "}));
    const tagCMPOSINFO p = newest();
    EXPECT_EQ(p.x, kX0 + 5000);
    EXPECT_EQ(p.y, kY0 + north(10));
    EXPECT_FALSE(cmIsRoadId(&p.stRoadId));

    // Positioning mode 0 has no tunnel matcher.
    g_stEnvInfo.lMode = 0;
    place(car, CM_MATCH_TUNNEL);
    const int32_t before = cmGetHistMatchPosCount();
    EXPECT_EQ(match(), -1);
    EXPECT_EQ(cmGetHistMatchPosCount(), before);
    EXPECT_EQ(g_stEnvInfo.lMatchState, CM_MATCH_TUNNEL);
}

// ---- Tunnel reckoning without GPS -----------------------------------------------------------

TEST_F(PgMatch, ReckonsThroughTheTunnelInModeZeroOnly) {
    // On T, 119 m in; no GPS for a second; a smoothed speed of 3.6 km/h is
    // raised to 10 km/h: 2.78 m in 1,000 ms.
    struct Case {
        int32_t mode;
        uint8_t gps;
        bool moves;
    } cases[] = {{0, 'V', true}, {0, 'A', false}, {1, 'V', false}, {2, 'V', false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " gps " << c.gps);
        SetUp();
        g_stEnvInfo.lMode = c.mode;
        const int32_t x = kX0 + 2000;
        place(onRoad(kT, x, kY0, 0, 0, kEast, 20000));
        g_stEnvInfo.ucGpsStatus = c.gps;
        g_stEnvInfo.lSmoothSpeed = 36000;
        EXPECT_EQ(pgGeneratePos(21000), 1);
        const tagCMPOSINFO p = newest();
        EXPECT_TRUE(onRoadId(p, kT));
        if (c.moves) {
            EXPECT_NEAR(metres(x, kY0, p.x, p.y), 100000 / 36e6 * 1000, 0.07);
            EXPECT_GT(p.x, x);
            EXPECT_EQ(p.y, kY0);
            EXPECT_EQ(p.lShowX, p.x);
            EXPECT_EQ(p.ulTime, 21000u);
            EXPECT_EQ(p.ulShowTime, 21000u);
            EXPECT_EQ(g_stEnvInfo.lSmoothSpeed, 100000);
            EXPECT_EQ(g_stEnvInfo.lSwitchFlag, 1);
            EXPECT_TRUE(onRoadId(g_stPosInfo, kT));
        } else {
            EXPECT_EQ(p.x, x);
            EXPECT_EQ(p.ulTime, 20000u);
            EXPECT_EQ(g_stEnvInfo.lSwitchFlag, 0);
        }
        TearDown();
    }
    SetUp();
}

TEST_F(PgMatch, ReckoningCarriesOnBeyondTheTunnelAtHalfSpeed) {
    // 1 m before the tunnel's end at 36 km/h: 10 m a second, 9 of them on B,
    // the only road there, which is no tunnel; the next second at half speed.
    const int32_t x = kTEnd - east(1);
    place(onRoad(kT, x, kY0, 0, 0, kEast, 20000));
    g_stEnvInfo.ucGpsStatus = 'V';
    g_stEnvInfo.lSmoothSpeed = 360000;
    EXPECT_EQ(pgTryReckonTunnel(21000), 1);
    tagCMPOSINFO p = newest();
    EXPECT_TRUE(onRoadId(p, kB));
    EXPECT_EQ(p.lSegIdx, 0);
    EXPECT_EQ(p.lReverse, 0);
    const double first = 10.0 - metres(x, kY0, kTEnd, kY0);
    EXPECT_NEAR(metres(kTEnd, kY0, p.x, p.y), first, 0.07);
    EXPECT_EQ(g_stPgState.bNoTunnelLink, 1);

    EXPECT_EQ(pgTryReckonTunnel(22000), 1);
    p = newest();
    EXPECT_EQ(g_stEnvInfo.lSmoothSpeed, 180000);
    EXPECT_NEAR(metres(kTEnd, kY0, p.x, p.y), first + 5.0, 0.1);

    // Outside the 1,499 ms window nothing moves.
    EXPECT_EQ(pgTryReckonTunnel(23500), 0);
}

// GPS lost on an ordinary road 15 m before a fork: the car goes on at the
// last fix's speed (36 km/h, 10 m a second) from 1.5 s after it, onto the
// guided branch when a route is guided, else onto the branch closest to
// straight on (10 degrees left against 35 degrees right; the road's
// heading taken over its last metres, not from a short last piece bent by
// the drawing); a fork whose branches both turn more than 45 degrees stops
// it at the road's end, while a road going on one way only is followed
// round a bend of 60 degrees. The position is estimated throughout, and
// after 30 s the car stands.
TEST_F(PgMatch, GpsLostOnARoadCarriesTheCarOnTheWayItWouldGo) {
    constexpr uint32_t kStraight = 201, kRight = 202, kSharpLeft = 203, kSharpRight = 204;
    auto branch = [](uint32_t object, double degreesLeft) {
        const double a = degreesLeft * 3.14159265358979323846 / 180.0;
        return ::road(object, {{kX0, kY0, 0}, {kX0 + east(300 * std::cos(a)), kY0 + north(300 * std::sin(a)), 0}}, 0, 7);
    };
    // A straight, or with its last 3 m turned 45 degrees left (its end
    // still at kX0, kY0; the car 15 m before the end is then 15.9 m from it).
    const std::vector<tagGPOINT> straight{{kAStart, kY0, 0}, {kAMid, kY0, 0}, {kX0, kY0, 0}};
    const std::vector<tagGPOINT> bentEnd{
        {kAStart, kY0, 0}, {kAMid, kY0, 0}, {kX0 - east(2.12), kY0 - north(2.12), 0}, {kX0, kY0, 0}};
    struct Case {
        const char *what;
        const std::vector<tagGPOINT> &a;
        std::vector<std::pair<uint32_t, double>> branches;  // object, degrees to the left of east
        uint32_t guided;  // 0: no route
        uint32_t expect;  // 0: stops at A's end
        double past;      // metres past the fork 2 s after the fix
    } cases[] = {
        {"no route: nearly straight on", straight, {{kStraight, 10}, {kRight, -35}}, 0, kStraight, 5.0},
        {"a route: the guided branch", straight, {{kStraight, 10}, {kRight, -35}}, kRight, kRight, 5.0},
        {"no route, no branch within 45 degrees: stops", straight, {{kSharpLeft, 60}, {kSharpRight, -70}}, 0, 0, 0.0},
        {"no route, the only way on bends 60 degrees: taken", straight, {{kSharpLeft, 60}}, 0, kSharpLeft, 5.0},
        {"no route, a bent last piece: still straight on", bentEnd, {{kStraight, 0}, {kSharpLeft, 60}}, 0, kStraight,
         4.1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        g_roads = {::road(kA, c.a, 0, 7)};
        for (const auto &[object, degrees] : c.branches) g_roads.push_back(branch(object, degrees));
        loadRoads();
        if (c.guided != 0) {
            const tagGVAEOBJECTID id = roadId(c.guided);
            cmSaveGuideRoadId(1, kX0, kY0, 0, &id);
            cmUpdateGuideRoadId();
        }
        const int32_t x = kX0 - east(15);
        push({20000, x, kY0});
        place(onRoad(kA, x, kY0, 1, 0, kEast, 20000));
        // Within 1.5 s of the fix nothing is reckoned.
        EXPECT_EQ(pgTryReckonRoad(21000), 0);
        EXPECT_EQ(pgIsEstimated(), 0);
        // 2 s after it: 20 m on, 5 m past the fork.
        EXPECT_EQ(pgTryReckonRoad(22000), 1);
        EXPECT_EQ(pgIsEstimated(), 1);
        tagCMPOSINFO p = newest();
        if (c.expect == 0) {
            EXPECT_TRUE(onRoadId(p, kA));
            EXPECT_NEAR(metres(p.x, p.y, kX0, kY0), 0.0, 0.1) << "stopped at the road's end";
        } else {
            EXPECT_TRUE(onRoadId(p, c.expect));
            EXPECT_NEAR(metres(p.x, p.y, kX0, kY0), c.past, 0.15);
        }
        // On at 10 m a second while the fixes stay away, 30 s at most.
        EXPECT_EQ(pgTryReckonRoad(25000), 1);
        p = newest();
        if (c.expect != 0) {
            EXPECT_NEAR(metres(p.x, p.y, kX0, kY0), c.past + 30.0, 0.25);
        }
        EXPECT_EQ(pgTryReckonRoad(50000), 1);
        const tagCMPOSINFO at30 = newest();
        EXPECT_EQ(pgTryReckonRoad(60000), 1);
        p = newest();
        EXPECT_EQ(p.x, at30.x);
        EXPECT_EQ(p.y, at30.y);
        if (c.expect != 0) {
            EXPECT_NEAR(metres(p.x, p.y, kX0, kY0), c.past + 280.0, 0.5);
        }
        EXPECT_EQ(pgIsEstimated(), 1);
        // A valid fix ends the estimate.
        push({60500, p.x, p.y});
        match();
        EXPECT_EQ(pgIsEstimated(), 0);
        TearDown();
    }
    SetUp();
}

// The speed of a car carried without fixes, worked by hand. Road R runs
// 600 m east to kX0, road S on straight from there for 500 m; the route
// data gives their speeds in km/h (0 unknown). The last three fixes, 1 s
// apart, give the car's speeds (m/s); the car is d0 metres before R's end
// at the last one. Where it is carried to t s after the last fix is the
// same whether it is carried every second or every 0.2 s.
TEST_F(PgMatch, GpsLostTheCarIsCarriedAtTheSpeedItWouldDrive) {
    constexpr uint32_t kR = 241, kS = 242;
    struct Case {
        const char *what;
        int32_t rKmh, sKmh;
        double v2, v1, v0;  // m/s, oldest first
        double d0;          // metres before R's end
        double t;           // s after the last fix
        double expect;      // metres driven
    } cases[] = {
        // 5 -> 6.5 -> 8 m/s: 1.5 m/s^2 up to R's 15 m/s, reached after
        // 4.67 s and 53.67 m ((8 + 15) / 2 x 4.67), then 15 m/s.
        {"speeding up: a ramp to the road's speed", 54, 54, 5.0, 6.5, 8.0, 500, 3.0, 8.0 * 3 + 0.75 * 9},
        {"speeding up: then at the road's speed", 54, 54, 5.0, 6.5, 8.0, 500, 10.0, 53.6667 + 15.0 * (10 - 4.6667)},
        // 2 -> 6 -> 10 m/s: 4 m/s^2 seen, 3 at most: 15 m/s after 1.67 s
        // and 20.83 m.
        {"speeding up hard: at most a car's full throttle", 54, 54, 2.0, 6.0, 10.0, 500, 10.0,
         20.8333 + 15.0 * (10 - 1.6667)},
        {"at cruise: the fix speed", 54, 54, 8.0, 8.0, 8.0, 500, 10.0, 80.0},
        {"a rise within the speed noise: the fix speed", 54, 54, 7.2, 7.6, 8.0, 500, 10.0, 80.0},
        {"speeding up on a road of unknown speed: the fix speed", 0, 0, 5.0, 6.5, 8.0, 500, 10.0, 80.0},
        {"speeding up past the road's speed: no braking", 36, 36, 9.0, 10.5, 12.0, 500, 10.0, 120.0},
        // At 8 m/s to S after 5 s (40 m); aim 8 x 72 / 36 = 16 m/s, reached
        // at 1 m/s^2 after 8 s more and 96 m, then 16 m/s.
        {"onto a faster road: the scaled speed", 36, 72, 8.0, 8.0, 8.0, 40, 20.0, 40 + 96 + 16.0 * 7},
        // Aim 8 x 30 / 20 = 12 m/s, capped at S's 8.33 m/s: reached after
        // 0.33 s and 2.72 m.
        {"onto a faster road: at most its speed", 20, 30, 8.0, 8.0, 8.0, 40, 20.0,
         40 + 2.7222 + 30 / 3.6 * (20 - 5.3333)},
        {"onto a faster road of unknown speed: the fix speed", 36, 0, 8.0, 8.0, 8.0, 40, 20.0, 160.0},
        {"onto a slower road: the fix speed", 72, 36, 8.0, 8.0, 8.0, 40, 20.0, 160.0},
    };
    int32_t rKmh = 0, sKmh = 0;
    for (const Case &c : cases) {
        for (const uint32_t stepMs : {1000u, 200u}) {
            SCOPED_TRACE(std::string(c.what) + ", steps of " + std::to_string(stepMs) + " ms");
            SetUp();
            rKmh = c.rKmh;
            sKmh = c.sKmh;
            navi::fake::setHook("roul_GetLocLinkSpeed", [&](const navi::fake::Call &call) -> int32_t {
                // The fake logs the pointers by address: (handle, link).
                const auto *link = reinterpret_cast<const tagGVAEOBJECTID *>(std::stoull(call.args[1], nullptr, 16));
                return link->unObjectID == kR ? rKmh : link->unObjectID == kS ? sKmh : 0;
            });
            g_roads = {::road(kR, {{kX0 - east(600), kY0, 0}, {kX0, kY0, 0}}, 0, 7),
                       ::road(kS, {{kX0, kY0, 0}, {kX0 + east(500), kY0, 0}}, 0, 7)};
            loadRoads();
            const int32_t x = kX0 - east(c.d0);
            const double speeds[] = {c.v2, c.v1, c.v0};
            for (int32_t k = 0; k < 3; ++k) {
                const auto speed = static_cast<int32_t>(std::lround(speeds[k] * 36000.0));
                push({static_cast<uint32_t>(18000 + 1000 * k), x - east(2 * (2 - k) * c.v0), kY0, kEast, speed});
            }
            place(onRoad(kR, x, kY0, 0, 0, kEast, 20000));
            const auto until = static_cast<uint32_t>(20000 + std::lround(c.t * 1000));
            for (uint32_t now = 20000 + stepMs; now <= until; now += stepMs) {
                EXPECT_EQ(pgTryReckonRoad(now), now - 20000 > 1500 ? 1 : 0) << now;
            }
            const tagCMPOSINFO p = newest();
            EXPECT_EQ(p.ulShowTime, until);
            EXPECT_NEAR(metres(x, kY0, p.x, p.y), c.expect, 0.3);
            EXPECT_EQ(pgIsEstimated(), 1);
            TearDown();
        }
    }
    SetUp();
}

// A car losing its fixes where a loop (a road whose ends meet) comes back
// to its start, with a road going on straight from there: it drives on onto
// that road, not round the loop once more (the point it is at lies on the
// loop's first piece as much as on its last).
TEST_F(PgMatch, GpsLostAtTheEndOfALoopDrivesOnFromIt) {
    constexpr uint32_t kLoop = 231, kOn = 232;
    const tagGPOINT start{kX0, kY0, 0};
    g_roads = {
        ::road(kLoop,
               {start,
                {kX0, kY0 + north(100), 0},
                {kX0 + east(100), kY0 + north(100), 0},
                {kX0 + east(100), kY0, 0},
                start},
               0, 7),
        ::road(kOn, {start, {kX0, kY0 - north(300), 0}}, 0, 7),
    };
    loadRoads();
    // Driven against its points: the loop's first piece, heading south.
    push({20000, kX0, kY0});
    place(onRoad(kLoop, kX0, kY0, 0, 1, kSouth, 20000));
    // 2 s after the fix at 10 m a second: 20 m south on the road beyond.
    EXPECT_EQ(pgTryReckonRoad(22000), 1);
    const tagCMPOSINFO p = newest();
    EXPECT_TRUE(onRoadId(p, kOn));
    EXPECT_NEAR(metres(p.x, p.y, kX0, kY0 - north(20)), 0.0, 0.2);
}

TEST_F(PgMatch, GpsLostBeforeATunnelPutsTheCarInIt) {
    // On A 20 m before the tunnel with a valid GPS; ticks 3,000 and 3,001 ms
    // after the last match.
    for (uint32_t after : {3000u, 3001u}) {
        SCOPED_TRACE(after);
        SetUp();
        place(onRoad(kA, kX0 - east(20), kY0, 1, 0, kEast, 20000));
        g_stEnvInfo.ucGpsStatus = 'A';
        EXPECT_EQ(pgGeneratePos(20000 + after), 1);
        const tagCMPOSINFO p = newest();
        if (after == 3000) {
            EXPECT_EQ(g_stEnvInfo.ucGpsStatus, 'A');
            EXPECT_TRUE(onRoadId(p, kA));
        } else {
            EXPECT_EQ(g_stEnvInfo.ucGpsStatus, 'V');
            EXPECT_TRUE(onRoadId(p, kT));
            EXPECT_EQ(p.x, kX0);
            EXPECT_EQ(p.y, kY0);
            EXPECT_EQ(p.ulTime, 20000 + after);
            EXPECT_EQ(g_stEnvInfo.lSwitchFlag, 1);
        }
        TearDown();
    }
    SetUp();
}

// ---- Shown position -------------------------------------------------------------------------

TEST_F(PgMatch, ShownPositionGlidesBetweenFixes) {
    // Matched at M, shown 50 m west of it; the match 200 ms after the last
    // shown time moves the shown position by 50 x 200 / 1,000 = 10 m.
    g_stEnvInfo.lMode = 1;
    const int32_t mx = kX0 - 20000;
    tagCMPOSINFO r = onRoad(kA, mx, kY0, 0, 0, kEast, 10000);
    r.lShowX = mx - east(50);
    r.ulShowTime = 9800;
    place(r);
    pgCalculateShowPos();
    tagCMPOSINFO p = newest();
    EXPECT_NEAR(metres(p.lShowX, p.lShowY, mx, kY0), 40.0, 0.1);
    EXPECT_EQ(p.ulShowTime, 10000u);
    EXPECT_NEAR(pgGetGapDistance(), 50.0, 0.05);
    EXPECT_EQ(cmGetHistMatchPosCount(), 2);

    // 300 ms after the match: another 50 x 300 / 1,000 = 15 m.
    EXPECT_EQ(pgGeneratePos(10300), 1);
    p = newest();
    EXPECT_NEAR(metres(p.lShowX, p.lShowY, mx, kY0), 25.0, 0.1);
    EXPECT_EQ(p.ulShowTime, 10300u);
    // The same tick again: no move.
    EXPECT_EQ(pgGeneratePos(10300), 1);
    EXPECT_NEAR(metres(newest().lShowX, newest().lShowY, mx, kY0), 25.0, 0.1);
    // More than 2,000 ms after the match: the shown time follows, the
    // position stays.
    EXPECT_EQ(pgGeneratePos(12100), 1);
    p = newest();
    EXPECT_NEAR(metres(p.lShowX, p.lShowY, mx, kY0), 25.0, 0.1);
    EXPECT_EQ(p.ulShowTime, 12100u);
}

TEST_F(PgMatch, ShownPositionSnapsBeyond100Metres) {
    g_stEnvInfo.lMode = 1;
    const int32_t mx = kX0 - 20000;
    for (double gap : {101.0, 99.0}) {
        SCOPED_TRACE(gap);
        SetUp();
        g_stEnvInfo.lMode = 1;
        tagCMPOSINFO r = onRoad(kA, mx, kY0, 0, 0, kEast, 10000);
        r.lShowX = mx - east(gap);
        r.lShowAzi = 1000000;
        r.lShowSpeed = 1;
        r.ulShowTime = 9800;
        place(r);
        pgCalculateShowPos();
        const tagCMPOSINFO p = newest();
        if (gap > 100) {
            EXPECT_EQ(p.lShowX, mx);
            EXPECT_EQ(p.lShowY, kY0);
            EXPECT_EQ(p.lShowAzi, kEast);
            EXPECT_EQ(p.lShowSpeed, 360000);
            EXPECT_EQ(p.ulShowTime, 10000u);
        } else {
            EXPECT_NEAR(metres(p.lShowX, p.lShowY, mx, kY0), gap * 0.8, 0.1);
        }
        TearDown();
    }
    SetUp();
}

TEST_F(PgMatch, ShownPositionHolds) {
    const int32_t mx = kX0 - 20000;
    // Standing: more than six records, below the course-check speed and
    // within 25 m: kept, gap cleared.
    {
        g_stEnvInfo.lMode = 1;
        for (uint32_t t = 1000; t <= 7000; t += 1000) place(onRoad(kA, mx, kY0, 0, 0, kEast, t));
        tagCMPOSINFO r = onRoad(kA, mx, kY0, 0, 0, kEast, 8000);
        r.lSpeed = 30000;
        r.lShowX = mx - east(20);
        r.ulShowTime = 7800;
        place(r);
        const double gap = 10.0;
        g_stPgState.dGap = gap;
        pgCalculateShowPos();
        EXPECT_EQ(newest().lShowX, mx - east(20));
        EXPECT_EQ(pgGetGapDistance(), 0.0);
    }
    // Mode 0, the car did not get farther from the fix before last than the
    // last step (b <= a): kept, shown time set to the match time. In mode 1
    // the same glides.
    for (int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        SetUp();
        g_stEnvInfo.lMode = mode;
        place(onRoad(kA, mx - east(100), kY0, 0, 0, kEast, 7000));
        place(onRoad(kA, mx, kY0, 0, 0, kEast, 8000));               // P2
        place(onRoad(kA, mx + east(30), kY0, 0, 0, kEast, 9000));    // P1
        tagCMPOSINFO r = onRoad(kA, mx + east(20), kY0, 0, 0, kEast, 10000);
        r.lShowX = mx + east(10);
        r.ulShowTime = 9500;
        place(r);
        pgCalculateShowPos();
        const tagCMPOSINFO p = newest();
        EXPECT_EQ(p.ulShowTime, 10000u);
        if (mode == 0) {
            EXPECT_EQ(p.lShowX, mx + east(10));
            EXPECT_EQ(pgGetGapDistance(), 0.0);
        } else {
            // 10 m x 500 / 1,000.
            EXPECT_NEAR(metres(p.lShowX, kY0, mx + east(20), kY0), 5.0, 0.1);
        }
        TearDown();
    }
    SetUp();
}

TEST_F(PgMatch, ShownPositionInModeTwo) {
    struct Case {
        const char *what;
        int32_t dx, dy;  // shown minus matched, units
        int32_t showAzi;
        bool snaps;
    } cases[] = {
        {"behind the matched position", -100, 0, kEast, true},
        {"ahead on the course", 100, 0, kEast, false},
        {"ahead, 4 units off both ways, heading 6 degrees off", 100, 5, 60000, true},
        {"ahead, 4 units off both ways, heading 4 degrees off", 100, 5, 40000, false},
        {"ahead, level with it, heading 6 degrees off", 100, 0, 60000, false},
    };
    const int32_t mx = kX0 - 20000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        g_stEnvInfo.lMode = 2;
        tagCMPOSINFO r = onRoad(kA, mx, kY0, 0, 0, kEast, 10000);
        r.lShowX = mx + c.dx;
        r.lShowY = kY0 + c.dy;
        r.lShowAzi = c.showAzi;
        r.lShowSpeed = 1;
        place(r);
        pgCalculateShowPos();
        const tagCMPOSINFO p = newest();
        if (c.snaps) {
            EXPECT_EQ(p.lShowX, mx);
            EXPECT_EQ(p.lShowY, kY0);
            EXPECT_EQ(p.lShowAzi, kEast);
            EXPECT_EQ(p.lShowSpeed, 360000);
        } else {
            EXPECT_EQ(p.lShowX, mx + c.dx);
            EXPECT_EQ(p.lShowY, kY0 + c.dy);
            EXPECT_EQ(p.lShowAzi, c.showAzi);
        }
        TearDown();
    }
    SetUp();
}

// ---- Corrected GPS kept on the road ----------------------------------------------------------

class PgAdjust : public PgMatch {
protected:
    // Three records and three samples, the car at the middle of A's first
    // segment (445 m from either end) or 30 m before A's end.
    void prepare(int32_t x, int32_t seg, int32_t speed, int32_t gx, int32_t gy, int32_t rx, int32_t ry) {
        for (uint32_t t = 8000; t <= 10000; t += 1000) {
            tagCMPOSINFO r = onRoad(kA, x, kY0, seg, 0, kEast, t);
            r.lSpeed = speed;
            place(r);
            push({t, gx, gy, kEast, speed, 'A', 0.9f, rx, ry});
        }
    }
    static tagGPOINT corrected() {
        const tagSGGPSPOS *s = sgGetGpsHistDataPt(0);
        return {s->lReckonX, s->lReckonY, s->lReckonLevel};
    }
};

TEST_F(PgAdjust, CorrectedPositionResets) {
    const int32_t x = kX0 - 22500;
    struct Case {
        const char *what;
        int32_t speed;
        int32_t rx, ry;  // corrected minus raw (raw 5 m north of the car)
        bool switched;
        int32_t ex, ey;  // expected corrected minus raw; INT_MIN: all zero; INT_MAX: the car
    } cases[] = {
        {"50 m from the raw GPS: back to it", 30000, 0, north(55), false, 0, 0},
        {"45 m from it: kept", 30000, 0, north(45), false, 0, north(45)},
        {"projections 40 m apart at 36 km/h (30 m): cleared", 360000, east(40), 0, false, INT_MIN, 0},
        {"projections 20 m apart: kept", 360000, east(20), 0, false, east(20), 0},
        {"after a forced switch: the matched position", 30000, 0, north(10), true, INT_MAX, 0},
    };
    const int32_t gy = kY0 + north(5);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        prepare(x, 0, c.speed, x, gy, x + c.rx, gy + c.ry);
        g_stEnvInfo.lSwitchFlag = c.switched ? 1 : 0;
        pgAdjustMatchPos();
        const tagGPOINT p = corrected();
        if (c.ex == INT_MIN) {
            EXPECT_EQ(p.x, 0);
            EXPECT_EQ(p.y, 0);
        } else if (c.ex == INT_MAX) {
            EXPECT_EQ(p.x, x);
            EXPECT_EQ(p.y, kY0);
        } else {
            EXPECT_EQ(p.x, x + c.ex);
            EXPECT_EQ(p.y, gy + c.ey);
        }
        TearDown();
    }
    SetUp();
}

TEST_F(PgAdjust, SameSideSixTimesMovesTheCorrectedPosition) {
    // The GPS 5 m north of the car heading east: the car lies to its right.
    // The first call notes the side, the next six count; beyond five the
    // corrected position becomes the matched one. Within 50 m of the road's
    // end nothing is counted.
    for (bool nearEnd : {false, true}) {
        SCOPED_TRACE(nearEnd);
        SetUp();
        const int32_t x = nearEnd ? kX0 - east(30) : kX0 - 22500;
        const int32_t gy = kY0 + north(5);
        prepare(x, nearEnd ? 1 : 0, 360000, x, gy, x, gy);
        for (int32_t call = 1; call <= 7; ++call) {
            pgAdjustMatchPos();
            const tagGPOINT p = corrected();
            const bool moved = !nearEnd && call == 7;
            EXPECT_EQ(p.y, moved ? kY0 : gy) << call;
            EXPECT_EQ(g_stPgState.lSideCount, nearEnd || moved ? 0 : call - 1) << call;
        }
        TearDown();
    }
    SetUp();
}

// ---- Position set by hand ---------------------------------------------------------------------

TEST_F(PgMatch, SetCarPosWithoutARoad) {
    place(onRoad(kA, kX0 - 20000, kY0, 0, 0, kEast, 10000));
    EXPECT_EQ(pgSetCarPos(kX0 - 10000, kY0 + 3000, 2, -900000, 55, nullptr), 0);
    EXPECT_EQ(g_stEnvInfo.lMatchState, CM_MATCH_PARKING);
    EXPECT_EQ(mmd(), (Lines{"@MMD 10 eMatchParking "}));
    for (const tagCMPOSINFO &p : {g_stPosInfo, newest()}) {
        EXPECT_EQ(p.x, kX0 - 10000);
        EXPECT_EQ(p.y, kY0 + 3000);
        EXPECT_EQ(p.level, 2);
        EXPECT_EQ(p.lShowX, kX0 - 10000);
        EXPECT_EQ(p.lShowY, kY0 + 3000);
        EXPECT_EQ(p.lAzi, 2700000);
        EXPECT_EQ(p.lShowAzi, 2700000);
        EXPECT_EQ(p.lRoadNo, 55);
        EXPECT_FALSE(cmIsRoadId(&p.stRoadId));
    }
    EXPECT_FALSE(cmIsRoadId(&g_stPreMatchRoad.stId));
    // A road id with its object word zero is no road either.
    tagGVAEOBJECTID half = roadId(0);
    EXPECT_EQ(pgSetCarPos(kX0, kY0, 0, 0, 1, &half), 0);
    EXPECT_EQ(mmd(), (Lines{"@MMD 10 eMatchParking "}));
}

TEST_F(PgMatch, SetCarPosOnARoad) {
    // The car 20 m north of A; its course decides the direction on A (the
    // difference from A's azimuth, east, by its size either way).
    struct Case {
        int32_t course;
        int32_t reverse;
    } cases[] = {{kEast, 0}, {800000, 0}, {kWest, 1}, {1000000, 1}, {2600000, 1}, {2800000, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.course);
        SetUp();
        tagCMPOSINFO r{};
        r.x = r.lShowX = kX0 - 20000;
        r.y = r.lShowY = kY0 + north(20);
        r.lAzi = c.course;
        r.ulTime = 10000;
        place(r, CM_MATCH_PARKING);
        const int32_t count = cmGetHistMatchPosCount();
        const tagGVAEOBJECTID id = roadId(kA);
        EXPECT_EQ(pgSetCarPos(0, 0, 0, 0, 77, &id), 0);
        EXPECT_EQ(g_stEnvInfo.lMatchState, CM_MATCH_NORMAL);
        EXPECT_EQ(mmd(), (Lines{"@MMD 9 eMatchNormal "}));
        EXPECT_EQ(cmGetHistMatchPosCount(), count + 1);
        for (const tagCMPOSINFO &p : {g_stPosInfo, newest()}) {
            EXPECT_EQ(p.x, kX0 - 20000);
            EXPECT_EQ(p.y, kY0);
            EXPECT_EQ(p.lShowX, kX0 - 20000);
            EXPECT_EQ(p.lShowY, kY0);
            EXPECT_TRUE(onRoadId(p, kA));
            EXPECT_TRUE(cmSameRoadId(&p.stNearRoadId, &id));
            EXPECT_EQ(p.lRoadNo, 77);
            EXPECT_EQ(p.lSegIdx, 0);
            EXPECT_EQ(p.lReverse, c.reverse);
            EXPECT_EQ(pgGetProjPos(&p), MM_PROJ_ON);
        }
        EXPECT_TRUE(cmSameRoadId(&g_stPreMatchRoad.stId, &id));
        EXPECT_EQ(g_stPreMatchRoad.lDir, c.reverse);
        EXPECT_EQ(g_stGuideRoad.lCount, 1);
        EXPECT_FALSE(cmIsRoadId(&g_stGuideRoad.pstIds[0]));
        // Already on a road: no second state change is written.
        EXPECT_EQ(pgSetCarPos(0, 0, 0, 0, 77, &id), 0);
        EXPECT_TRUE(mmd().empty());
        TearDown();
    }
    SetUp();
}

TEST_F(PgMatch, SetCarPosAsksForTheCorrectedPosition) {
    for (uint32_t t = 8000; t <= 10000; t += 1000) push({t, kX0 - 20000, kY0 + north(30), kEast, 30000});
    tagCMPOSINFO r{};
    r.x = kX0 - 20000;
    r.y = kY0 + north(30);
    place(r, CM_MATCH_PARKING);
    const tagGVAEOBJECTID id = roadId(kA);
    ASSERT_EQ(pgSetCarPos(0, 0, 0, 0, 1, &id), 0);
    pgAdjustMatchPos();
    const tagSGGPSPOS *s = sgGetGpsHistDataPt(0);
    EXPECT_EQ(s->lReckonX, kX0 - 20000);
    EXPECT_EQ(s->lReckonY, kY0);
    EXPECT_EQ(g_stPgState.bMoveRequest, 0);
}

TEST_F(PgMatch, SetCarPosOnARoadNotHeld) {
    place(onRoad(kA, kX0 - 20000, kY0, 0, 0, kEast, 10000));
    const tagGVAEOBJECTID id = roadId(999);
    EXPECT_EQ(pgSetCarPos(kX0, kY0, 0, 0, 1, &id), static_cast<int32_t>(LOC_KERNEL_FAILED));
    EXPECT_TRUE(mmd().empty());
    EXPECT_TRUE(onRoadId(g_stPosInfo, kA));
    EXPECT_EQ(g_stEnvInfo.lMatchState, CM_MATCH_NORMAL);
}

// ---- Through the facade ----------------------------------------------------------------------

TEST_F(PgMatch, DriveAlongARoadThroughTheFacade) {
    // The host's fixes every second, 3 m north of A at 36 km/h heading east,
    // ticks every 250 ms between them: the car leaves the unmatched state
    // once and ends on A with its shown position on the road's line.
    // The kernel's own matching table.
    locmatch_ResetTable();
    tagLOCSTART st{};
    st.x = kX0 - 25000;
    st.y = kY0;
    loc_Init(0, &st);
    loadRoads();
    drain();
    log_.clear();
    const int32_t x0 = kX0 - 25000;
    for (int32_t k = 0; k < 16; ++k) {
        const uint32_t t = 10000u + 1000u * static_cast<uint32_t>(k);
        Fix f;
        f.t = t;
        f.x = x0 + east(10.0 * k);
        f.y = kY0 + north(3);
        f.bearing = 90;
        feedFix(f);
        for (uint32_t tick = t + 250; tick < t + 1000; tick += 250) loc_GeneratePos(tick);
        drain();
    }
    EXPECT_EQ(mmd(), (Lines{"@MMD 3 eMatchNormal "}));
    EXPECT_EQ(g_stEnvInfo.lMatchState, CM_MATCH_NORMAL);
    tagGLOCPOSITION car{};
    ASSERT_EQ(loc_GetLocInfo(&car, nullptr), 0);
    const tagGVAEOBJECTID id = roadId(kA);
    EXPECT_TRUE(cmSameRoadId(&car.stRoadID, &id));
    EXPECT_EQ(car.lRoadNumber, static_cast<int32_t>(kA) - 90);
    EXPECT_EQ(g_stPosInfo.y, kY0);
    // The shown position glides by truncated steps: on the line within a unit
    // or two.
    EXPECT_LE(std::abs(car.y - kY0), 2);
    // Shown within the last second's travel of the newest fix.
    EXPECT_LT(metres(car.x, car.y, x0 + east(150), kY0), 12.0);
    EXPECT_EQ(car.bReverse, 0);
}

}  // namespace
