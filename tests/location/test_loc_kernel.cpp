// The positioning kernel without map data: signal input (samples of one
// instant, the warm-up of valid statuses, the time wrap, the sign history),
// the GPS filter and dead reckoning on scripted streams, pre-processing,
// the facade's sequencing with a stub matcher, parameters, the compass at
// low speed, guide ids, both hemispheres, and the log's lines and limits.
//
// The map data and route data are the recording fakes (they answer
// nothing), so the road data stays empty here.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Engine/location/cm_kernel.h"
#include "Engine/location/cm_log.h"
#include "Engine/location/loc_kernel.h"
#include "Engine/location/loc_match.h"
#include "Engine/location/sg_sign.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/location/kernel_feed.h"

using namespace navi::loctest;

namespace {

// Everything in the log, drained.
std::string drainLog() {
    std::string all;
    char chunk[4096];
    for (int32_t n; (n = cmGetLogString(chunk, sizeof(chunk))) > 0;) all.append(chunk, static_cast<size_t>(n));
    return all;
}

std::vector<std::string> linesTagged(const std::string &log, const std::string &tag) {
    std::vector<std::string> out;
    for (const std::string &l : logLines(log)) {
        if (l.compare(0, tag.size(), tag) == 0) out.push_back(l);
    }
    return out;
}

class Kernel : public ::testing::Test {
protected:
    void SetUp() override {
        navi::fake::reset();
        locmatch_ResetTable();
        start(0);
    }
    void TearDown() override {
        EXPECT_EQ(cmCheckMemory(), 1);
        loc_UnInit();
        locmatch_ResetTable();
    }
    static void start(int32_t mode) {
        tagLOCSTART st{};
        st.x = 116000000;
        st.y = 39000000;
        st.fHeading = 90.0f;
        loc_Init(mode, &st);
    }
    static tagSGGPSPOS sample(int32_t i) {
        tagSGGPSPOS s{};
        EXPECT_EQ(sgGetGpsHistData(i, &s), 1) << "sample " << i;
        return s;
    }
    // n fixes one second apart moving step metres per second along bearing.
    static void drive(int32_t n, uint32_t t0, int32_t x, int32_t y, double bearing, double step, float speed,
                      int32_t *lastX = nullptr, int32_t *lastY = nullptr) {
        for (int32_t i = 0; i < n; ++i) {
            Fix f;
            f.t = t0 + 1000u * static_cast<uint32_t>(i);
            moveBy(x, y, bearing, step * i, &f.x, &f.y);
            f.bearing = static_cast<float>(bearing);
            f.speed = speed;
            feedFix(f);
            if (lastX) *lastX = f.x;
            if (lastY) *lastY = f.y;
        }
    }
};

// ---- Samples of one instant ---------------------------------------------------------

TEST_F(Kernel, RecordsWithin300MsShareASample) {
    feed(fixRecord(1000, 116000000, 39000000));
    feed(floatRecord(GLOCDATA_COURSE, 1000, 10.0f));
    feed(floatRecord(GLOCDATA_SPEED, 1250, 20.0f));
    feed(floatRecord(GLOCDATA_ALTITUDE, 1250, 5.0f));
    feed(letterRecord(GLOCDATA_STATUS, 1250, 'A'));
    ASSERT_EQ(sgGetGpsHistCount(), 1);
    const tagSGGPSPOS s = sample(0);
    EXPECT_EQ(s.ulTime, 1000u);
    EXPECT_EQ(s.ucComplete, 1);
    EXPECT_EQ(s.ucFields, SG_FIELDS_ALL);
    EXPECT_EQ(s.lSpeed, 200000);
    EXPECT_EQ(s.lCourse, 800000);
    // 301 ms after the sample's time: a new instant.
    feed(fixRecord(1301, 116000100, 39000000));
    ASSERT_EQ(sgGetGpsHistCount(), 2);
    EXPECT_EQ(sample(0).ulTime, 1301u);
    EXPECT_EQ(sample(0).x, 116000100);
    EXPECT_EQ(sample(1).ulTime, 1000u);
}

// A receiver giving fixes faster than the 300 ms gap: every fix still makes
// a sample of its own, pushed into the history when the next fix's position
// arrives, so the filter compares each fix with the one before it. At 5 and
// 10 fixes a second as at 1, the car stands for the last two fixes (speed
// 0, the course swinging, a few decimetres of jitter): the second is void.
TEST_F(Kernel, FixesFasterThanTheGapEachMakeASample) {
    for (const uint32_t period : {1000u, 200u, 100u}) {
        SCOPED_TRACE(period);
        loc_UnInit();
        start(0);
        constexpr int32_t kMoving = 8;
        int32_t x = 0, y = 0;
        uint32_t t = 1000;
        for (int32_t i = 0; i < kMoving; ++i, t += period) {
            Fix f;
            f.t = t;
            moveBy(116000000, 39000000, 0.0, 3.0 * i, &f.x, &f.y);
            f.speed = 54.0f;
            feedFix(f);
            x = f.x;
            y = f.y;
        }
        for (int32_t i = 0; i < 2; ++i, t += period) {
            Fix f;
            f.t = t;
            moveBy(x, y, 0.0, 0.3 * (i + 1), &f.x, &f.y);
            f.bearing = 10.0f * static_cast<float>(i + 1);
            f.speed = 0.0f;
            feedFix(f);
        }
        ASSERT_EQ(sgGetGpsHistCount(), kMoving + 2);
        for (int32_t i = 0; i < kMoving + 2; ++i) {
            EXPECT_EQ(sample(i).ulTime, t - period * static_cast<uint32_t>(i + 1)) << "sample " << i;
            EXPECT_EQ(sample(i).ucComplete, 1) << "sample " << i;
        }
        EXPECT_EQ(sample(1).ucStatus, 'A');  // one speed 0 keeps the fix
        EXPECT_EQ(sample(0).ucStatus, 'V');  // two void it
        // Both stand where the car stopped (closer than 2 m to the sample
        // before them).
        for (int32_t i = 0; i < 2; ++i) {
            EXPECT_EQ(sample(i).x, x) << "sample " << i;
            EXPECT_EQ(sample(i).y, y) << "sample " << i;
        }
    }
}

// The first three valid statuses count as void; the fourth is valid.
TEST_F(Kernel, FirstThreeValidSamplesAreVoid) {
    drive(5, 1000, 116000000, 39000000, 0.0, 10.0, 36.0f);
    ASSERT_EQ(sgGetGpsHistCount(), 5);
    EXPECT_EQ(sample(4).ucStatus, 'V');
    EXPECT_EQ(sample(3).ucStatus, 'V');
    EXPECT_EQ(sample(2).ucStatus, 'V');
    EXPECT_EQ(sample(1).ucStatus, 'A');
    EXPECT_EQ(sample(0).ucStatus, 'A');
}

TEST_F(Kernel, TimesAboveTheWrapLoseIt) {
    Record r = fixRecord(2100000500u, 116000000, 39000000);
    loc_SetSignInfo(r.bytes);
    EXPECT_EQ(sgGetTickTime(), 500u);
    EXPECT_EQ(r.as<tagGLOCFIXREC>().ulTime, 500u);  // the caller's record too
}

TEST_F(Kernel, SignHistoryDropsTheOldest) {
    for (int32_t i = 0; i < SG_SIGN_MAX + 1; ++i) feed(intRecord(GLOCDATA_SATELLITES, static_cast<uint32_t>(i), i));
    EXPECT_EQ(sgGetCount(), SG_SIGN_MAX);
    tagSGSIGN s;
    ASSERT_GE(sgGetSign(GLOCDATA_SATELLITES, SG_SIGN_MAX - 1, &s), 0);
    EXPECT_EQ(s.u.stValue.lValue, 1);  // record 0 went
    ASSERT_GE(sgGetSign(GLOCDATA_SATELLITES, 0, &s), 0);
    EXPECT_EQ(s.u.stValue.lValue, SG_SIGN_MAX);
    // Byte limit: 136-byte text records, 240 of them fit in 32,768 bytes.
    for (int32_t i = 0; i < 300; ++i) {
        Record r;
        r.as<tagGLOCNMEAREC>().lKind = GLOCDATA_NMEA;
        r.as<tagGLOCNMEAREC>().ulTime = static_cast<uint32_t>(i);
        feed(r);
    }
    EXPECT_EQ(sgGetSignCount(GLOCDATA_NMEA), CM_SIGN_BYTES / GLOCDATA_LEN_NMEA);
    EXPECT_EQ(sgGetSignCount(GLOCDATA_SATELLITES), 0);
}

// Courses: bearings become kernel headings; due north is a course.
TEST_F(Kernel, CourseBearingsBecomeKernelHeadings) {
    struct Case {
        float bearing;
        int32_t heading;  // -1: no course
    } cases[] = {{45.0f, 450000},   {0.0f, 900000},   {90.0f, 0},  {180.0f, 2700000},
                 {270.0f, 1800000}, {359.5f, 905000}, {-1.0f, -1}, {NAN, -1}};
    uint32_t t = 1000;
    for (const Case &c : cases) {
        feed(floatRecord(GLOCDATA_COURSE, t, c.bearing));
        tagSGSIGN s;
        ASSERT_GE(sgGetSign(GLOCDATA_COURSE, 0, &s), 0);
        EXPECT_EQ(s.u.stValue.lValue, c.heading) << c.bearing;
        t += 1000;
    }
    // A whole sample heading due north keeps its course.
    drive(1, 20000, 116000000, 39000000, 0.0, 0.0, 30.0f);
    EXPECT_EQ(sample(0).ucComplete, 1);
    EXPECT_EQ(sample(0).lCourse, 900000);
}

// ---- Filter ----------------------------------------------------------------------------

// Three valid-looking fixes northwards at 36 km/h (course north), then a
// fourth with the case's speed, course and movement.
TEST_F(Kernel, FilterRules) {
    struct Case {
        const char *name;
        float prevSpeed;  // km/h of the first three
        float speed;      // km/h of the fourth
        float bearing;    // its course
        double moveBearing;
        double move;     // metres from the third
        int32_t course;  // expected course
        uint8_t status;
        bool snapped;  // position taken from the previous sample
    } cases[] = {
        {"both speeds 0 void the fix", 0.0f, 0.0f, 0.0f, 0.0, 10.0, 900000, 'V', false},
        {"one speed 0 keeps it", 36.0f, 0.0f, 0.0f, 0.0, 10.0, 900000, 'A', false},
        {"crawling keeps the course", 36.0f, 3.0f, 10.0f, 0.0, 3.0, 900000, 'A', false},
        {"6 km/h takes its course", 36.0f, 6.0f, 10.0f, 0.0, 3.0, 800000, 'A', false},
        {"slow and moving across", 36.0f, 4.5f, 10.0f, 90.0, 3.0, 900000, 'A', false},
        {"slow and moving along", 36.0f, 4.5f, 10.0f, 0.0, 3.0, 800000, 'A', false},
        {"course jump of 70 degrees", 36.0f, 36.0f, 70.0f, 0.0, 10.0, 900000, 'A', false},
        {"course change of 50 degrees", 36.0f, 36.0f, 50.0f, 0.0, 10.0, 400000, 'A', false},
        {"1.5 m: standing", 36.0f, 36.0f, 0.0f, 0.0, 1.5, 900000, 'A', true},
        {"2.5 m: moving", 36.0f, 36.0f, 0.0f, 0.0, 2.5, 900000, 'A', false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        loc_UnInit();
        start(0);
        int32_t x = 0, y = 0;
        drive(3, 1000, 116000000, 39000000, 0.0, 10.0, c.prevSpeed, &x, &y);
        Fix f;
        f.t = 4000;
        moveBy(x, y, c.moveBearing, c.move, &f.x, &f.y);
        f.bearing = c.bearing;
        f.speed = c.speed;
        feedFix(f);
        ASSERT_EQ(sgGetGpsHistCount(), 4);
        const tagSGGPSPOS s0 = sample(0);
        EXPECT_EQ(s0.lCourse, c.course);
        EXPECT_EQ(s0.ucStatus, c.status);
        EXPECT_EQ(s0.x == x && s0.y == y, c.snapped);
    }
}

// Modes 1 and 2 leave the samples unfiltered.
TEST_F(Kernel, FilterRunsInModesZeroAndSensorAided) {
    for (int32_t mode : {0, 1, 2, 3}) {
        loc_UnInit();
        start(mode);
        int32_t x = 0, y = 0;
        drive(3, 1000, 116000000, 39000000, 0.0, 10.0, 36.0f, &x, &y);
        Fix f{4000, x, y, 70.0f, 36.0f, 'A', 12};
        moveBy(x, y, 0.0, 10.0, &f.x, &f.y);
        feedFix(f);
        EXPECT_EQ(sample(0).lCourse, mode == 1 || mode == 2 ? 200000 : 900000) << "mode " << mode;
    }
}

// ---- Dead reckoning ----------------------------------------------------------------------

// At steady speed on a straight line the reckoned position is the next fix.
TEST_F(Kernel, ReckoningOnAStraightLineGivesTheNextFix) {
    for (double bearing : {0.0, 45.0, 135.0, 250.0}) {
        loc_UnInit();
        start(0);
        int32_t x = 0, y = 0;
        drive(8, 1000, 116000000, 39000000, bearing, 10.0, 36.0f, &x, &y);
        const tagSGGPSPOS s = sample(0);
        EXPECT_EQ(s.ucReckoned, 1);
        int32_t nx = 0, ny = 0;
        moveBy(x, y, bearing, 10.0, &nx, &ny);
        EXPECT_LT(cmCalDistanceP2P(s.lReckonX, s.lReckonY, 0, nx, ny), 0.5) << bearing;
    }
}

TEST_F(Kernel, ReckoningStops) {
    struct Case {
        const char *name;
        int32_t fixes;
        double step;
        float speed;
    } cases[] = {
        {"five samples only", 5, 10.0, 36.0f},
        {"below 5 km/h", 8, 1.2, 4.0f},
        {"steps below 1 m", 8, 0.8, 20.0f},
        {"more than 250 m over four steps", 8, 65.0, 200.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        loc_UnInit();
        start(0);
        drive(c.fixes, 1000, 116000000, 39000000, 30.0, c.step, c.speed);
        EXPECT_EQ(sample(0).ucReckoned, 0);
    }
}

// A fix that jumps more than 50 m beyond the steady steps stops the
// reckoning; the previous offset is carried instead.
TEST_F(Kernel, ReckoningCarriesTheLastOffsetWhenItStops) {
    int32_t x = 0, y = 0;
    drive(7, 1000, 116000000, 39000000, 0.0, 10.0, 36.0f, &x, &y);
    const tagSGGPSPOS before = sample(0);
    ASSERT_EQ(before.ucReckoned, 1);
    Fix f{8000, 0, 0, 0.0f, 36.0f, 'A', 12};
    moveBy(x, y, 0.0, 70.0, &f.x, &f.y);
    feedFix(f);
    const tagSGGPSPOS s = sample(0);
    EXPECT_EQ(s.ucReckoned, 0);
    EXPECT_EQ(s.lReckonX - s.x, before.lReckonX - before.x);
    EXPECT_EQ(s.lReckonY - s.y, before.lReckonY - before.y);
}

// Above 8 km/h the course follows the turn of the last three courses.
TEST_F(Kernel, CourseSmoothingAtSpeed) {
    int32_t x = 116000000, y = 39000000;
    for (int32_t i = 0; i < 10; ++i) {
        Fix f;
        f.t = 1000 + 1000u * static_cast<uint32_t>(i);
        f.bearing = static_cast<float>(i >= 7 ? (i - 7) * 10 : 0);  // 0, 10, 20 last
        moveBy(x, y, f.bearing, 10.0, &x, &y);
        f.x = x;
        f.y = y;
        f.speed = 36.0f;
        feedFix(f);
    }
    // Courses 20, 10, 0 degrees (bearing): 20 + 10 = bearing 30.
    EXPECT_EQ(sample(0).lCourse, kernelHeading(30.0));
}

// ---- Pre-processing -----------------------------------------------------------------------

TEST_F(Kernel, SpeedSmoothing) {
    struct Case {
        float speed;
        uint8_t status;
        int32_t smoothed;
    } cases[] = {{8.0f, 'A', 0}, {8.5f, 'A', 85000 / 4}, {8.5f, 'V', 0}, {20.0f, 'A', 50000}};
    for (const Case &c : cases) {
        loc_UnInit();
        start(0);
        g_stEnvInfo.ucGpsStatus = c.status;
        feed(floatRecord(GLOCDATA_SPEED, 1000, c.speed));
        EXPECT_EQ(g_stEnvInfo.lSmoothSpeed, c.smoothed) << c.speed;
        EXPECT_EQ(g_stEnvInfo.lLastSpeed, static_cast<int32_t>(c.speed * 10000.0));
    }
}

TEST_F(Kernel, CompassHeadings) {
    // The first heading is taken: bearing 30 with orientation 1 is 60 degrees
    // counter-clockwise from east.
    feed(compassRecord(1000, 1, 30.0f));
    EXPECT_EQ(g_stEnvInfo.lCompassAzi, 600000);
    // 4 degrees on: no new pending heading.
    g_stEnvInfo.lCompassAzi = CM_NO_COMPASS;
    feed(compassRecord(2000, 1, 34.0f));
    EXPECT_EQ(g_stEnvInfo.lCompassAzi, CM_NO_COMPASS);
    // 10 degrees on, orientation 2 (screen turned a quarter): bearing 44 - 90.
    feed(compassRecord(3000, 2, 44.0f));
    EXPECT_EQ(g_stEnvInfo.lCompassAzi, kernelHeading(44.0 - 90.0));
    // Heading 0 is no heading.
    g_stEnvInfo.lCompassAzi = CM_NO_COMPASS;
    feed(compassRecord(4000, 1, 0.0f));
    EXPECT_EQ(g_stEnvInfo.lCompassAzi, CM_NO_COMPASS);
    // The same time twice: the second is not used.
    feed(compassRecord(5000, 1, 120.0f));
    g_stEnvInfo.lCompassAzi = CM_NO_COMPASS;
    feed(compassRecord(5000, 1, 200.0f));
    EXPECT_EQ(g_stEnvInfo.lCompassAzi, CM_NO_COMPASS);
}

// Below parameter 2 the shown heading follows the compass; above, the
// pending heading is dropped.
TEST_F(Kernel, CompassLeadsBelowTenKmh) {
    feed(compassRecord(1000, 1, 30.0f));
    feed(floatRecord(GLOCDATA_SPEED, 1000, 5.0f));
    EXPECT_EQ(loc_GeneratePos(2000), 0);
    tagGLOCPOSITION car{};
    loc_GetLocInfo(&car, nullptr);
    EXPECT_FLOAT_EQ(car.fHeading, 60.0f);

    feed(compassRecord(3000, 1, 120.0f));
    feed(floatRecord(GLOCDATA_SPEED, 3000, 12.0f));
    loc_GeneratePos(4000);
    loc_GetLocInfo(&car, nullptr);
    EXPECT_FLOAT_EQ(car.fHeading, 60.0f);
    EXPECT_EQ(g_stEnvInfo.lCompassAzi, CM_NO_COMPASS);
    // Nothing changed since: no position.
    EXPECT_EQ(loc_GeneratePos(5000), LOC_KERNEL_FAILED);
}

TEST_F(Kernel, Parameters) {
    struct Case {
        int32_t id;
        int32_t value;
        bool accepted;
    } cases[] = {
        {0, 149999, true},  {0, 150000, false}, {0, -1, false}, {1, 0, true},      {1, 150000, true},
        {1, 150001, false}, {2, 0, false},      {2, 1, true},   {2, 150000, true}, {2, 150001, false},
        {3, 1, true},       {3, 2, false},      {4, 0, false},  {-1, 0, false},
    };
    for (const Case &c : cases) {
        const int32_t before = loc_GetParam(c.id);
        EXPECT_EQ(loc_SetParam(c.id, c.value), c.accepted ? 0 : LOC_KERNEL_FAILED) << c.id << " " << c.value;
        EXPECT_EQ(loc_GetParam(c.id), c.accepted ? c.value : before) << c.id << " " << c.value;
    }
    EXPECT_EQ(loc_GetParam(4), -1);
}

// ---- Facade with a stub matcher -------------------------------------------------------------

struct Stub {
    static inline std::vector<uint32_t> ticks;
    static inline int32_t matched;
    // Each completed sample becomes a matched position 5 m east of the fix.
    static int32_t place(const tagSGGPSPOS &s, tagCMPOSINFO *p) {
        p->x = s.x + 60;
        p->y = s.y;
        p->lAzi = s.lCourse;
        p->lSpeed = s.lSpeed;
        p->lAltitude = s.lAltitude;
        p->ulTime = s.ulTime;
        p->lShowX = p->x;
        p->lShowY = p->y;
        p->lShowAzi = s.lCourse;
        p->stRoadId = {0, 0, 7, 1234, 99};
        ++matched;
        return 1;
    }
    static int32_t tick(uint32_t now) {
        ticks.push_back(now);
        return 1;
    }
    static void use() { useStubMatcher({place, tick, nullptr}); }
};

TEST_F(Kernel, MatchedSamplesLeaveThroughTheCarRecord) {
    Stub::use();
    Stub::matched = 0;
    Stub::ticks.clear();
    int32_t x = 0, y = 0;
    drive(3, 1000, 116000000, 39000000, 0.0, 10.0, 36.0f, &x, &y);
    EXPECT_EQ(Stub::matched, 3);
    tagGLOCPOSITION car{};
    ASSERT_EQ(loc_GetLocInfo(&car, nullptr), 0);
    EXPECT_EQ(car.bValid, 1);
    EXPECT_EQ(car.x, x + 60);
    EXPECT_EQ(car.y, y);
    EXPECT_FLOAT_EQ(car.fHeading, 90.0f);
    EXPECT_FLOAT_EQ(car.fSpeed, 36.0f);
    EXPECT_EQ(car.stRoadID.unObjectID, 99u);
    EXPECT_EQ(car.stNearRoadID.unObjectID, 99u);
    EXPECT_EQ(car.ucRoadClass, 0);  // the road is not in the (empty) road data

    // "@AMP" then "@MMP" for each matched sample.
    const std::string log = drainLog();
    const auto amp = linesTagged(log, "@AMP");
    const auto mmp = linesTagged(log, "@MMP");
    ASSERT_EQ(amp.size(), 3u);
    ASSERT_EQ(mmp.size(), 3u);
    EXPECT_LT(log.find(amp[2]), log.find(mmp[2]));
    EXPECT_EQ(mmp[2].substr(0, mmp[2].find('!')), "@MMP 3000 " + std::to_string(x + 60) + " " + std::to_string(y) +
                                                      " 900000 360000 120000 7 0 0 1234 99 7 0 0 1234 99 ");

    // A tick time past the wrap is brought back.
    EXPECT_EQ(loc_GeneratePos(2100000001u), 0);
    ASSERT_EQ(Stub::ticks.size(), 1u);
    EXPECT_EQ(Stub::ticks[0], 1u);
    EXPECT_EQ(linesTagged(drainLog(), "@SHP").size(), 1u);
}

// The sensor-aided mode takes every record to its matcher with the sensor
// change of non-GPS records; calibration sees whether a GPS sample was
// completed; the forced car position goes to the mode's matcher.
struct Calls {
    static inline std::vector<std::string> log;
    static void mm() { log.push_back("mm"); }
    static void pg() { log.push_back("pg"); }
    static void pi() { log.push_back("pi"); }
    static void m3d() { log.push_back("m3d"); }
    static void change(const tagSGSIGN *sign, tagLOCSNSCHANGE *c) {
        log.push_back("change " + std::to_string(sign->u.lKind));
        c->lDistance = 7;
    }
    static void calibrate(const tagSGSIGN *sign, int32_t gps) {
        log.push_back("calibrate " + std::to_string(sign->u.lKind) + " " + std::to_string(gps));
    }
    static int32_t update(const tagSGSIGN *sign, const tagLOCSNSCHANGE *c, int32_t gps) {
        log.push_back("update " + std::to_string(sign->u.lKind) + " " + std::to_string(c->lDistance) + " " +
                      std::to_string(gps));
        return sign->u.lKind == GLOCDATA_PULSE ? 1 : 0;
    }
    static int32_t piSign(const tagSGSIGN *sign) {
        log.push_back("pi sign " + std::to_string(sign->u.lKind));
        return 1;
    }
    static int32_t pgSign(const tagSGSIGN *) {
        log.push_back("pg sign");
        return 0;
    }
    static int32_t pgCar(int32_t, int32_t, int32_t, int32_t azi, int32_t road, const tagGVAEOBJECTID *) {
        log.push_back("pg car " + std::to_string(azi) + " " + std::to_string(road));
        return 5;
    }
    static int32_t piCar(int32_t, int32_t, int32_t, int32_t azi, int32_t road, const tagGVAEOBJECTID *) {
        log.push_back("pi car " + std::to_string(azi) + " " + std::to_string(road));
        return 6;
    }
    static void parallel(int32_t azi, double d) {
        log.push_back("parallel " + std::to_string(azi) + " " + std::to_string(static_cast<int>(d)));
    }
};

TEST_F(Kernel, ModesSequenceTheirMatchers) {
    tagLOCMATCHTABLE table{};
    table.mmInit = Calls::mm;
    table.pgInit = Calls::pg;
    table.piInit = Calls::pi;
    table.m3dInit = Calls::m3d;
    table.piCalcSnsChange = Calls::change;
    table.piCalibrateSnsByGps = Calls::calibrate;
    table.piUpdateCarPos = Calls::update;
    table.piSetSignInfo = Calls::piSign;
    table.pgSetSignInfo = Calls::pgSign;
    table.pgSetCarPos = Calls::pgCar;
    table.piSetCarPos = Calls::piCar;
    table.cmCalcParallelRoad = Calls::parallel;
    locmatch_SetTable(&table);
    Calls::log.clear();
    loc_UnInit();
    start(3);
    EXPECT_EQ(Calls::log, (std::vector<std::string>{"mm", "pg", "pi", "m3d"}));

    Calls::log.clear();
    Record pulse;
    pulse.as<tagGLOCPULSEREC>() = {GLOCDATA_PULSE, 0, 1, 2, 1000};
    feed(pulse);
    feed(intRecord(GLOCDATA_SATELLITES, 1000, 9));
    EXPECT_EQ(Calls::log, (std::vector<std::string>{"change 14", "calibrate 14 0", "update 14 7 0", "pi sign 14",
                                                    "parallel 150000 40", "calibrate 5 0", "update 5 0 0"}));
    drainLog();
    Calls::log.clear();
    tagGVAEOBJECTID id{0, 0, 1, 2, 3};
    EXPECT_EQ(loc_SetCarPos(1, 2, 0, 90.0f, 4, &id), 6);
    EXPECT_EQ(Calls::log, (std::vector<std::string>{"pi car 900000 4", "parallel 150000 40"}));
    EXPECT_EQ(linesTagged(drainLog(), "@MMD 19 eMatchParking").size(), 1u);

    loc_SetMode(2);
    Calls::log.clear();
    EXPECT_EQ(loc_SetCarPos(1, 2, 0, 180.0f, 0, &id), 5);
    EXPECT_EQ(Calls::log, (std::vector<std::string>{"pg car 1800000 0", "parallel 150000 40"}));
    EXPECT_TRUE(linesTagged(drainLog(), "@MMD").empty());
    // In GPS-only mode only completed samples reach the matcher.
    Calls::log.clear();
    feed(pulse);
    feed(intRecord(GLOCDATA_SATELLITES, 1000, 9));
    EXPECT_EQ(Calls::log, (std::vector<std::string>{"change 14", "calibrate 14 0", "calibrate 5 0"}));
}

// Without a matcher no position is produced.
TEST_F(Kernel, WithoutRoadsTheCarFollowsTheRawGps) {
    // No map data here: the built matcher stays unmatched and places the car
    // at the fixes themselves, on no road.
    locmatch_ResetTable();
    int32_t x = 0, y = 0;
    drive(6, 1000, 116000000, 39000000, 0.0, 10.0, 36.0f, &x, &y);
    EXPECT_GT(cmGetHistMatchPosCount(), 0);
    EXPECT_EQ(g_stEnvInfo.lMatchState, CM_MATCH_PARKING);
    tagCMPOSINFO newest{};
    ASSERT_EQ(cmGetHistMatchPos(0, &newest), 1);
    EXPECT_EQ(newest.x, x);
    EXPECT_EQ(newest.y, y);
    EXPECT_FALSE(cmIsRoadId(&newest.stRoadId));
    int32_t roads[51] = {};
    EXPECT_EQ(loc_GetParallelRoad(roads), LOC_KERNEL_FAILED);
    EXPECT_EQ(roads[0], 0);
    tagCMCONNECTROAD connect{};
    EXPECT_EQ(loc_GetConnectRoad(&connect), LOC_KERNEL_FAILED);
}

TEST_F(Kernel, StartAndStorage) {
    tagLOCSTART st{};
    st.x = -74000000;
    st.y = 40700000;
    st.level = 3;
    st.fHeading = 135.5f;
    loc_Init(1, &st);
    tagLOCSTART out{};
    ASSERT_EQ(loc_GetStorage(&out), 0);
    EXPECT_EQ(out.x, st.x);
    EXPECT_EQ(out.y, st.y);
    EXPECT_EQ(out.level, 3);
    EXPECT_FLOAT_EQ(out.fHeading, 135.5f);
    int32_t dt[6];
    ASSERT_EQ(loc_GetDateTime(dt), 0);
    EXPECT_EQ(std::vector<int32_t>(dt, dt + 6), (std::vector<int32_t>{2013, 8, 11, 10, 20, 30}));
    Record date;
    auto &d = date.as<tagGLOCDATEREC>();
    d = {GLOCDATA_DATETIME, 2026, 12, 13, 23, 30, 1, 1000};
    feed(date);
    loc_GetDateTime(dt);
    EXPECT_EQ(std::vector<int32_t>(dt, dt + 6), (std::vector<int32_t>{2026, 12, 13, 23, 30, 1}));
}

TEST_F(Kernel, GuideIdsAreReplacedOnlyBeyond50Metres) {
    tagGVAEOBJECTID ids[2] = {{0, 0, 1, 2, 3}, {0, 0, 1, 2, 4}};
    loc_UpdateGuideRoadId(2, 116000000, 39000000, 0, ids);
    drainLog();
    int32_t x40 = 0, y40 = 0, x60 = 0, y60 = 0;
    moveBy(116000000, 39000000, 90.0, 40.0, &x40, &y40);
    moveBy(116000000, 39000000, 90.0, 60.0, &x60, &y60);
    loc_UpdateGuideRoadId(1, x40, y40, 0, ids);
    EXPECT_TRUE(linesTagged(drainLog(), "@GID").empty());
    EXPECT_EQ(g_stGuideRoad.lCount, 2);
    loc_UpdateGuideRoadId(1, x60, y60, 0, ids);
    const auto gid = linesTagged(drainLog(), "@GID");
    ASSERT_EQ(gid.size(), 1u);
    EXPECT_EQ(gid[0].substr(0, gid[0].find('!')), "@GID 1 " + std::to_string(x60) + " " + std::to_string(y60) + " ");
    EXPECT_EQ(g_stGuideRoad.lCount, 1);
    // Stale once the shown car is more than 100 m away.
    g_stPosInfo.lShowX = x60;
    g_stPosInfo.lShowY = y60;
    EXPECT_EQ(loc_CheckUpdateGuideRoadId(), 0);
    moveBy(x60, y60, 0.0, 101.0, &g_stPosInfo.lShowX, &g_stPosInfo.lShowY);
    EXPECT_EQ(loc_CheckUpdateGuideRoadId(), 1);
}

// ---- Both hemispheres -----------------------------------------------------------------------

// Signed coordinates go through the signal input unchanged, and the samples'
// courses and reckoned positions point the way the car goes.
TEST_F(Kernel, DrivesInBothHemispheres) {
    struct Case {
        const char *name;
        int32_t x, y;
        double bearing;
    } cases[] = {{"Sydney, north-east", 151200000, -33900000, 45.0},
                 {"Sydney, south", 151200000, -33900000, 180.0},
                 {"New York, west", -74000000, 40700000, 270.0},
                 {"New York, south-west", -74000000, 40700000, 225.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        loc_UnInit();
        start(0);
        drainLog();
        int32_t x = 0, y = 0;
        drive(8, 1000, c.x, c.y, c.bearing, 12.0, 43.2f, &x, &y);
        const tagSGGPSPOS s = sample(0);
        EXPECT_EQ(s.x, x);
        EXPECT_EQ(s.y, y);
        EXPECT_EQ(s.lLongitude, x);
        EXPECT_EQ(s.lLatitude, y);
        EXPECT_EQ(s.ucStatus, 'A');
        EXPECT_EQ(s.lCourse, kernelHeading(c.bearing));
        // The movement's heading, as the geometry sees it, is the course
        // (within the 0.1 m rounding of the positions over a 12 m step).
        const tagSGGPSPOS prev = sample(1);
        EXPECT_LE(std::abs(cmCalAziDiff(cmCalAziOfLine(prev.x, prev.y, s.x, s.y), s.lCourse)), 5000);
        int32_t nx = 0, ny = 0;
        moveBy(x, y, c.bearing, 12.0, &nx, &ny);
        EXPECT_LT(cmCalDistanceP2P(s.lReckonX, s.lReckonY, 0, nx, ny), 0.5);
        // The input lines keep the signs and the hemisphere letters.
        const auto pos = linesTagged(drainLog(), "@POS");
        ASSERT_FALSE(pos.empty());
        const std::string want = std::string(c.y < 0 ? " S " : " N ") + std::to_string(x) + (c.x < 0 ? " W " : " E ");
        EXPECT_NE(pos.back().find(want), std::string::npos) << pos.back();
    }
}

// ---- Log ----------------------------------------------------------------------------------------

// Every line a session writes carries a check that verifies.
TEST_F(Kernel, EveryLogLineVerifies) {
    Stub::use();
    loc_SetMode(1);
    loc_SetMode(0);
    drive(4, 1000, 116000000, 39000000, 10.0, 10.0, 36.0f);
    feed(compassRecord(5000, 3, 10.0f));
    Record date;
    date.as<tagGLOCDATEREC>() = {GLOCDATA_DATETIME, 2026, 1, 2, 3, 4, 5, 5000};
    feed(date);
    Record sensor;
    auto &sn = sensor.as<tagGLOCSENSORREC>();
    sn.lKind = GLOCDATA_SENSOR;
    for (int i = 0; i < 12; ++i) sn.afReading[i] = static_cast<float>(i + 1);
    sn.ulTime = 5000;
    feed(sensor);
    Record gyro;
    gyro.as<tagGLOCGYROREC>().lKind = GLOCDATA_GYRO;
    feed(gyro);
    Record pulse;
    pulse.as<tagGLOCPULSEREC>() = {GLOCDATA_PULSE, 1, 20000, 3, 5000};
    feed(pulse);
    feed(letterRecord(GLOCDATA_MODE, 5000, 'A'));
    tagGVAEOBJECTID id{1, 2, 3, 4, 5};
    loc_SetCarPos(116000000, 39000000, 0, 45.0f, 3, &id);
    loc_UpdateGuideRoadId(1, 116000000, 39000000, 0, &id);
    loc_UpdateGuideRoadId3D(1, 116000000, 39000000, 0, &id);
    loc_GeneratePos(6000);

    const std::vector<std::string> lines = logLines(drainLog());
    std::set<std::string> tags;
    for (const std::string &l : lines) {
        EXPECT_TRUE(logLineVerifies(l)) << l;
        tags.insert(l.substr(0, 4));
    }
    for (const char *tag :
         {"@HAD", "@MMD", "@INI", "@SMO", "@POS", "@AZI", "@SPD", "@SAN", "@ALT", "@DOP", "@STA", "@CPS",
          "@TIM", "@A3D", "@GYR", "@MOV", "@MOD", "@AMP", "@MMP", "@SCP", "@GID", "@GI3", "@SHP"}) {
        EXPECT_TRUE(tags.count(tag)) << tag;
    }
    // The header and a few fields in their exact form.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, lines[0].find('!')), "@MMD 1 eMatchParking ");
    EXPECT_EQ(lines[1].substr(0, lines[1].find('!')), "@HAD N Positioning Log File ");
    EXPECT_EQ(lines[2].substr(0, lines[2].find('!')), "@HAD V 0.2 ");
    std::string all;
    for (const auto &l : lines) all += l;
    // "@SMO 1 ": the XOR of "SMO 1 " is 0x53^0x4D^0x4F^0x20^0x31^0x20 = 0x60.
    const auto smo = linesTagged(all, "@SMO 1");
    ASSERT_EQ(smo.size(), 1u);
    EXPECT_EQ(smo[0], "@SMO 1 !60\r\n");
    EXPECT_NE(all.find("@A3D 5000 0 0 0 0 1.000000 5.000000 9.000000 2.000000 6.000000 10.000000 3.000000 7.000000 "
                       "11.000000 4.000000 8.000000 12.000000!"),
              std::string::npos);
    EXPECT_NE(all.find("@MOV 5000 1 3 20000 !"), std::string::npos);
    EXPECT_NE(all.find("@SCP 116000000 39000000 450000 3 1 2 4 5 !"), std::string::npos);
}

TEST_F(Kernel, LogLettersAndNmeaStayBounded) {
    drainLog();
    feed(letterRecord(GLOCDATA_STATUS, 1000, 0));
    Record nmea;
    auto &n = nmea.as<tagGLOCNMEAREC>();
    n.lKind = GLOCDATA_NMEA;
    std::memset(n.szText, 'G', sizeof(n.szText));  // no terminator
    n.ulTime = 0x41414141;                         // "AAAA" right after the text
    feed(nmea);
    const std::string log = drainLog();
    const auto sta = linesTagged(log, "@STA");
    ASSERT_EQ(sta.size(), 1u);
    EXPECT_EQ(sta[0].substr(0, sta[0].find('!')), "@STA 1000 * ");
    const auto nme = linesTagged(log, "@NME");
    ASSERT_EQ(nme.size(), 1u);
    EXPECT_EQ(nme[0].substr(0, nme[0].find('!')), "@NME 1094795585 " + std::string(128, 'G') + " ");
}

// A line made elsewhere goes into the log exactly as formatting it with
// "%s" would put it: check digits, the cut at the longest line, nothing for
// an empty text, and the buffer's limits.
TEST_F(Kernel, ReadyLinesAsIfFormatted) {
    const std::string texts[] = {"@AZI 1000 12 ",
                                 "100% of %d %s",
                                 "",
                                 std::string(CM_LOG_LINE_MAX - 2, 'a'),
                                 std::string(CM_LOG_LINE_MAX - 1, 'b'),
                                 std::string(CM_LOG_LINE_MAX, 'c'),
                                 std::string(3 * CM_LOG_LINE_MAX, 'd')};
    for (int32_t used : {0, 16000, 16370}) {
        for (const std::string &t : texts) {
            SCOPED_TRACE(::testing::Message() << used << " bytes, then " << t.size() << " characters");
            const std::string fill(static_cast<size_t>(used), 'f');
            cmClearLogString();
            cmSaveLogString(fill.data(), used);
            const int32_t formatted = cmWriteLog("%s", t.c_str());
            const std::string want(g_stLogString.szText, static_cast<size_t>(g_stLogString.lUsed));
            cmClearLogString();
            cmSaveLogString(fill.data(), used);
            EXPECT_EQ(cmWriteLogText(t.c_str()), formatted);
            EXPECT_EQ(std::string(g_stLogString.szText, static_cast<size_t>(g_stLogString.lUsed)), want);
        }
    }
    EXPECT_EQ(cmWriteLogText(nullptr), g_stLogString.lUsed);
}

TEST_F(Kernel, LogBufferLimits) {
    struct Case {
        int32_t used;
        int32_t line;
        int32_t after;
        const char *tail;  // the last bytes of the buffer
    } cases[] = {
        {16380, 10, 16384, "\n@LST\n"},     // neither fits: the end is overwritten
        {16000, 400, 16005, "@LST\n"},      // the line is replaced by the marker
        {16378, 10, 16383, "@LST\n"},       // the marker just fits
        {16374, 10, 16384, "xxxxxxxxx\n"},  // 16,384 in all: stored
        {16375, 10, 16380, "@LST\n"},       // 16,385: not stored
    };
    for (const Case &c : cases) {
        cmClearLogString();
        std::string fill(static_cast<size_t>(c.used), 'f');
        ASSERT_EQ(cmSaveLogString(fill.data(), c.used), c.used);
        const std::string line = std::string(static_cast<size_t>(c.line - 1), 'x') + "\n";
        EXPECT_EQ(cmSaveLogString(line.data(), c.line), c.after) << c.used << " + " << c.line;
        const std::string text(g_stLogString.szText, static_cast<size_t>(g_stLogString.lUsed));
        const std::string tail(c.tail);
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << c.used << " + " << c.line;
        // A full buffer stays full until drained.
        if (c.after == CM_LOG_BYTES) {
            EXPECT_EQ(cmSaveLogString("y\n", 2), CM_LOG_BYTES);
        }
    }
    const int32_t used = g_stLogString.lUsed;
    EXPECT_EQ(cmSaveLogString(nullptr, 5), used);
    EXPECT_EQ(cmSaveLogString("a", 0), used);
    // Draining 4,096 of 10,000 leaves the rest at the front.
    cmClearLogString();
    std::string text;
    for (int i = 0; i < 10000; ++i) text.push_back(static_cast<char>('a' + i % 26));
    cmSaveLogString(text.data(), 10000);
    std::vector<char> out(4096);
    EXPECT_EQ(cmGetLogString(out.data(), 4096), 4096);
    EXPECT_EQ(std::string(out.data(), 4096), text.substr(0, 4096));
    EXPECT_EQ(g_stLogString.lUsed, 5904);
    EXPECT_EQ(std::string(g_stLogString.szText, 5904), text.substr(4096));
    EXPECT_EQ(cmGetLogString(out.data(), 0), 0);
    // The check of a whole text, and an empty text.
    char digits[3];
    cmCalcSumCheck("SMO 1 ", digits);
    EXPECT_STREQ(digits, "60");
    char buffer[16];
    EXPECT_EQ(cmAddCheckString("", buffer), 0);
}

// The log's line formatter writes what the C library's snprintf writes, text
// and result, for every format the log uses and at every buffer size.
TEST(LogFormat, LinesAreWhatSnprintfWrites) {
    const char *name = "Sheldons Vag";
    const char *none = nullptr;
    struct Case {
        const char *what;
        std::function<int(char *, size_t)> ours;
        std::function<int(char *, size_t)> theirs;
    };
#define NAVI_LOG_CASE(what, ...)                                                                    \
    Case {                                                                                        \
        what, [&](char *o, size_t n) { return cmFormatLine(o, n, __VA_ARGS__); },                  \
            [&](char *o, size_t n) { return std::snprintf(o, n, __VA_ARGS__); }                    \
    }
    const Case cases[] = {
        NAVI_LOG_CASE("integers at their limits", "@MMP %u %d %d %d %u %d ", 4294967295u, INT32_MIN, INT32_MAX, -1, 0u,
                      0),
        NAVI_LOG_CASE("letters, text and a percent", "@POS %u %c %d %c %s 100%% %s", 7u, 'N', -39900000, 'E', name,
                      none),
        NAVI_LOG_CASE("no conversion", "@HAD N Positioning Log File "),
        NAVI_LOG_CASE("widths and zero padding", "@HAD E %d.%d.%06d.%04d ", 1, 0, 1, 0),
        NAVI_LOG_CASE("real numbers", "@SPD %u %f %.6f ", 12u, 12.34, -0.01),
        NAVI_LOG_CASE("a precision from the arguments", "@NME %u %.*s ", 3u, 4, "$GPRMC"),
    };
#undef NAVI_LOG_CASE
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (size_t size : {size_t{0}, size_t{1}, size_t{2}, size_t{9}, size_t{20}, size_t{CM_LOG_LINE_MAX}}) {
            SCOPED_TRACE(size);
            std::vector<char> ours(size + 1, 'x');
            std::vector<char> theirs(size + 1, 'x');
            EXPECT_EQ(c.ours(ours.data(), size), c.theirs(theirs.data(), size));
            EXPECT_EQ(ours, theirs);
        }
    }
}

// Speeds and altitudes are logged as "%f" writes the value / 10,000, the
// C library's text being the truth, from the limits of the record's range
// through the small values around zero.
TEST(LogFormat, SpeedAndAltitudeAreWhatPercentFWrites) {
    const int32_t values[] = {0, 1, -1, 9, 99, 9999, 10000, -10000, 10001, 123456, -123456, 36000000,
                              99999999, INT32_MAX, INT32_MIN, INT32_MIN + 1};
    for (const int32_t kind : {GLOCDATA_SPEED, GLOCDATA_ALTITUDE}) {
        for (const int32_t v : values) {
            tagSGSIGN sign{};
            sign.u.stValue.lKind = kind;
            sign.u.stValue.lValue = v;
            sign.u.stValue.ulTime = 4294967295u;
            char want[64];
            std::snprintf(want, sizeof(want), kind == GLOCDATA_SPEED ? "@SPD %u %f " : "@ALT %u %f ", 4294967295u,
                          v / 10000.0);
            const char *line = sgGenerateLogString(&sign);
            ASSERT_NE(line, nullptr);
            EXPECT_STREQ(line, want) << v;
        }
    }
}

// A log nobody drains fills and ends with the loss marker; from then on a
// line would only write the marker over itself, so none is made, and the
// text stays what writing them would have left. Drained, it takes lines again.
TEST_F(Kernel, AFullLogTakesNoLinesUntilDrained) {
    cmClearLogString();
    // Filled exactly by a line: the next one still writes the marker.
    const std::string fill(CM_LOG_BYTES - 1, 'f');
    cmSaveLogString(fill.data(), static_cast<int32_t>(fill.size()));
    cmSaveLogString("\n", 1);
    ASSERT_EQ(g_stLogString.lUsed, CM_LOG_BYTES);
    EXPECT_EQ(cmLogTakesLines(), 1);
    cmWriteLog("@SMO %d ", 1);
    const std::string full(g_stLogString.szText, CM_LOG_BYTES);
    EXPECT_EQ(full.substr(CM_LOG_BYTES - 6), "\n@LST\n");
    EXPECT_EQ(cmLogTakesLines(), 0);
    // Lines of every writer, and a whole fix through the facade.
    cmWriteLog("@SMO %d ", 2);
    cmWriteLogText("@GID 1 2 3 ");
    drive(3, 1000, 116000000, 39000000, 10.0, 10.0, 36.0f);
    EXPECT_EQ(g_stLogString.lUsed, CM_LOG_BYTES);
    EXPECT_EQ(std::string(g_stLogString.szText, CM_LOG_BYTES), full);
    // Drained, the next line is written in full.
    char out[CM_LOG_BYTES + 1];
    EXPECT_EQ(cmGetLogString(out, 1000), 1000);
    EXPECT_EQ(cmLogTakesLines(), 1);
    cmWriteLog("@SMO %d ", 1);
    const std::string after(g_stLogString.szText, static_cast<size_t>(g_stLogString.lUsed));
    EXPECT_EQ(after.substr(after.size() - 12), "@SMO 1 !60\r\n");
}

// ---- Memory ---------------------------------------------------------------------------------------

TEST_F(Kernel, GuardBytesCatchAnOverrun) {
    EXPECT_EQ(cmCheckMemory(), 1);
    uint32_t bytes = 0;
    auto *area = static_cast<uint8_t *>(cmGetArea(CM_AREA_GUIDE, &bytes));
    ASSERT_NE(area, nullptr);
    area[bytes] = 0;  // one byte past the area: its guard
    EXPECT_EQ(cmCheckMemory(), 0);
    area[bytes] = CM_GUARD_VALUE;
    EXPECT_EQ(cmCheckMemory(), 1);
}

}  // namespace
