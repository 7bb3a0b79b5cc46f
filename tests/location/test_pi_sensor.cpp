// Sensor-aided positioning: the gyro and pulse conversions against numbers
// worked out by hand from the sensors' data sheets (locdata.h), the sensor
// change with the calibration's offset and factor, the position step against
// the length of a degree on the sphere, the one-shot step correction, the
// move modes from bucket sequences fed through the facade, the two GPS
// resets, the parking and the normal matcher on synthetic roads
// (synth_roads.h), and positions set by hand.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/location/cm_geo.h"
#include "Engine/location/cm_kernel.h"
#include "Engine/location/cm_log.h"
#include "Engine/location/loc_kernel.h"
#include "Engine/location/loc_match.h"
#include "Engine/location/locdata.h"
#include "Engine/location/mm_seg.h"
#include "Engine/location/pi_calib.h"
#include "Engine/location/pi_sensor.h"
#include "Engine/location/sg_sign.h"
#include "tests/location/kernel_feed.h"
#include "tests/location/synth_roads.h"

using namespace navi::loctest;

namespace {

// Kernel headings: 0 east, counter-clockwise.
constexpr int32_t kEast = 0;
constexpr int32_t kNorth = 900000;

int32_t dataWord(const tagCMPOSINFO &p, int32_t at) {
    int32_t v = 0;
    std::memcpy(&v, &p.aucMatchData[at], sizeof(v));
    return v;
}

tagCMPOSINFO newest() {
    tagCMPOSINFO p{};
    EXPECT_EQ(cmGetHistMatchPos(0, &p), 1);
    return p;
}

class PiSensor : public KernelRoads {
protected:
    void SetUp() override {
        KernelRoads::SetUp();
        g_stEnvInfo.lMode = PI_MODE_DISTANCE_SENSOR;
        drain();
        log_.clear();
    }

    void drain() {
        char buf[CM_LOG_BYTES + 1];
        for (int32_t n; (n = cmGetLogString(buf, CM_LOG_BYTES)) > 0;) log_.append(buf, static_cast<size_t>(n));
    }
    // The "@MMD" lines since the last call, each verified, without the check.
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

    // A distance record of the distance sensor (positioning mode 8): m metres.
    static void drive(uint32_t t, double m) {
        feed(pulseRecord(t, GLOCPULSE_TYPE_DISTANCE, static_cast<int32_t>(std::lround(m * 10))));
    }
    // A turn of the car by azi (1e-4 degree, counter-clockwise positive),
    // sent as one millidegree-per-second sample over one second (a change of
    // ten times the sample; a positive gyro change turns clockwise).
    static void turn(uint32_t t, int32_t azi) {
        feed(gyroRecord(t, GLOCGYRO_TYPE_MDPS, 1000, {static_cast<float>(-azi / 10)}));
    }

    std::string log_;
};

using Lines = std::vector<std::string>;

// ---- Conversions ---------------------------------------------------------------------------

TEST_F(PiSensor, GyroConversionByType) {
    // Type 1: 12-bit converter, 2,048 at rest, 0.001220703125 V a step, 25 mV
    // per degree/s: 100 steps are 4.8828125 degree/s, over 100 ms 0.48828125
    // degree. Type 3: millidegrees per second over the interval. Type 4:
    // 0.0875 degree a digit.
    struct Case {
        const char *what;
        int32_t type, interval, sample;
        double zero;
        int32_t expected;
    } cases[] = {
        {"rate", GLOCGYRO_TYPE_RATE, 100, 1234, 0.0, 1234},
        {"rate with a drift per ms", GLOCGYRO_TYPE_RATE, 100, 1234, 0.5, 1284},
        {"rate turned", GLOCGYRO_TYPE_RATE_NEG, 100, 1234, 0.0, -1234},
        {"rate turned with a drift", GLOCGYRO_TYPE_RATE_NEG, 100, 1234, 0.5, 50 - 1234},
        {"12-bit at rest", GLOCGYRO_TYPE_ADC12, 100, 2048, 0.0, 0},
        {"12-bit 100 steps up", GLOCGYRO_TYPE_ADC12, 100, 2148, 0.0, 4882},
        {"12-bit 100 steps down", GLOCGYRO_TYPE_ADC12, 100, 1948, 0.0, -4882},
        {"12-bit one step down", GLOCGYRO_TYPE_ADC12, 100, 2047, 0.0, -48},
        {"12-bit at rest after the offset", GLOCGYRO_TYPE_ADC12, 100, 2000, 48.0, 0},
        {"12-bit full scale", GLOCGYRO_TYPE_ADC12, 100, 4096, 0.0, 100000},
        {"12-bit above full scale is clamped", GLOCGYRO_TYPE_ADC12, 100, 50000, 0.0, 100000},
        {"12-bit below zero is clamped", GLOCGYRO_TYPE_ADC12, 100, -50, 0.0, -100000},
        {"millidegrees per second", GLOCGYRO_TYPE_MDPS, 30, 777, 0.0, 233},
        {"millidegrees per second, negative", GLOCGYRO_TYPE_MDPS, 1000, -2501, 0.0, -25010},
        {"digital", GLOCGYRO_TYPE_DIGITAL, 100, 16, 0.0, 14000},
        {"digital, negative", GLOCGYRO_TYPE_DIGITAL, 100, -3, 0.0, -2600},
        {"unknown type", 5, 100, 1000, 0.0, 0},
        {"digital beyond 32 bits is held", GLOCGYRO_TYPE_DIGITAL, 100, 2000000000, 0.0, INT32_MAX},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        g_stDrGlobalVar.dGyroZero = c.zero;
        int32_t out = -7;
        piCalGyroAzi(c.type, 1, c.interval, &c.sample, &out);
        EXPECT_EQ(out, c.expected);
    }
    g_stDrGlobalVar.dGyroZero = 0.0;
    // No more samples are converted than a record holds.
    const int32_t samples[6] = {1, 2, 3, 4, 5, 6};
    int32_t out[6] = {0, 0, 0, 0, -1, -1};
    piCalGyroAzi(GLOCGYRO_TYPE_RATE, 6, 100, samples, out);
    EXPECT_EQ(out[3], 4);
    EXPECT_EQ(out[4], -1);
    EXPECT_EQ(out[5], -1);
}

TEST_F(PiSensor, PulseDistanceByMode) {
    struct Case {
        int32_t mode, type, value;
        double metres;
    } cases[] = {
        {3, GLOCPULSE_TYPE_COUNT, 10, 2.43},
        {4, GLOCPULSE_TYPE_COUNT, 10, 3.924},
        {5, GLOCPULSE_TYPE_COUNT, 100, 7.02},
        {6, GLOCPULSE_TYPE_COUNT, 100, 2.26},
        {7, GLOCPULSE_TYPE_COUNT, 100, 4.11},
        {7, GLOCPULSE_TYPE_COUNT, 2, 0.0822},
        {7, GLOCPULSE_TYPE_COUNT, 1, 0.0},    // one pulse counts as standing
        {7, GLOCPULSE_TYPE_COUNT, -10, 0.0},
        {3, GLOCPULSE_TYPE_COUNT, -4, -0.972},  // backwards
        {8, GLOCPULSE_TYPE_DISTANCE, 123, 12.3},
        {8, GLOCPULSE_TYPE_DISTANCE, -5, -0.5},
        {8, GLOCPULSE_TYPE_COUNT, 10, 0.0},     // the distance sensor sends distances
        {3, GLOCPULSE_TYPE_DISTANCE, 10, 0.0},  // a distance only from the distance sensor
        {3, 1, 10, 0.0},
        {2, GLOCPULSE_TYPE_COUNT, 10, 0.0},     // GPS-only modes have no pulses
        {9, GLOCPULSE_TYPE_COUNT, 10, 0.0},
    };
    for (const Case &c : cases) {
        g_stEnvInfo.lMode = c.mode;
        tagGLOCPULSEREC p{GLOCDATA_PULSE, 0, c.type, c.value, 0};
        EXPECT_NEAR(piCalcPulseDist(&p), c.metres, 1e-9) << c.mode << " " << c.type << " " << c.value;
    }
}

TEST_F(PiSensor, SensorChangeOfRecords) {
    // The pulse ratio scales a distance (distance sensor); slow turns take the mean zero
    // offset (integer division), fast ones either way the mean scale factor.
    g_stCalibrateSns.stPulse.dRatio = 1.25;
    const int32_t offsets[PI_CALIB_KEPT] = {40, 40, 41, 42};  // mean 163 / 4 = 40
    std::memcpy(g_stCalibrateSns.stZero.alOffset, offsets, sizeof(offsets));
    for (double &f : g_stCalibrateSns.stScale.adFactor) f = 1.1;

    struct Case {
        const char *what;
        Record record;
        tagLOCSNSCHANGE expected;
    } cases[] = {
        {"10 m, ratio 1.25", pulseRecord(1000, GLOCPULSE_TYPE_DISTANCE, 100), {LOC_SNS_DIST, 0, {0, 0}, 125000, 1000}},
        {"backwards", pulseRecord(1001, GLOCPULSE_TYPE_DISTANCE, -2), {LOC_SNS_DIST, 0, {0, 0}, -2500, 1001}},
        // 500 mdps over 100 ms: 500, a rate of 5,000: slow.
        {"slow turn", gyroRecord(2000, GLOCGYRO_TYPE_MDPS, 100, {500}), {LOC_SNS_AZI, 540, {0, 0}, 0, 2000}},
        {"a rate of exactly 6,000 is slow", gyroRecord(2001, GLOCGYRO_TYPE_MDPS, 100, {600}),
         {LOC_SNS_AZI, 640, {0, 0}, 0, 2001}},
        {"fast turn", gyroRecord(2002, GLOCGYRO_TYPE_MDPS, 100, {5000}), {LOC_SNS_AZI, 5500, {0, 0}, 0, 2002}},
        {"fast turn the other way", gyroRecord(2003, GLOCGYRO_TYPE_MDPS, 100, {-5000}),
         {LOC_SNS_AZI, -5500, {0, 0}, 0, 2003}},
        {"samples summed", gyroRecord(2004, GLOCGYRO_TYPE_MDPS, 100, {500, 5000, -500, 0}),
         {LOC_SNS_AZI, 540 + 5500 - 460 + 40, {0, 0}, 0, 2004}},
        {"invalid record", gyroRecord(2005, GLOCGYRO_TYPE_MDPS, 100, {500}, false), {}},
        {"no samples", gyroRecord(2006, GLOCGYRO_TYPE_MDPS, 100, {500}, true, 0), {}},
        {"more samples than a record holds", gyroRecord(2007, GLOCGYRO_TYPE_MDPS, 100, {500}, true, 5), {}},
        {"no interval", gyroRecord(2008, GLOCGYRO_TYPE_MDPS, 0, {500}), {}},
        {"negative interval", gyroRecord(2009, GLOCGYRO_TYPE_MDPS, -100, {500}), {}},
        {"a fix", fixRecord(3000, kX0, kY0), {}},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        tagSGSIGN sign;
        sgSignTrans(c.record.bytes, &sign);
        tagLOCSNSCHANGE got;
        std::memset(&got, 0x5A, sizeof(got));
        piCalcSnsChange(&got, &sign);
        EXPECT_EQ(got.lKind, c.expected.lKind);
        EXPECT_EQ(got.lAzi, c.expected.lAzi);
        EXPECT_EQ(got.alZero[0], 0);
        EXPECT_EQ(got.alZero[1], 0);
        EXPECT_EQ(got.lDistance, c.expected.lDistance);
        EXPECT_EQ(got.ulTime, c.expected.ulTime);
    }
}

// ---- Position step --------------------------------------------------------------------------

TEST_F(PiSensor, PositionStepFollowsTheCourse) {
    // Units moved for a step, from the metres of one unit east and north at
    // the start's latitude.
    struct Case {
        int32_t course;
        double metres;
        double east, north;  // m
    } cases[] = {
        {kEast, 100.0, 100.0, 0.0},
        {kNorth, 100.0, 0.0, 100.0},
        {450000, 100.0, 100.0 * std::sqrt(0.5), 100.0 * std::sqrt(0.5)},
        {2100000, 50.0, 50.0 * std::cos(210.0 * kPi / 180.0), 50.0 * std::sin(210.0 * kPi / 180.0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.course);
        g_stPosInfo.x = kX0;
        g_stPosInfo.y = kY0;
        g_stPosInfo.lAzi = c.course;
        g_stDrGlobalVar = tagPIDRGLOBALVAR{};
        tagLOCSNSCHANGE step{LOC_SNS_DIST, 0, {0, 0}, static_cast<int32_t>(c.metres * 10000), 0};
        EXPECT_EQ(piCalcNewPosition(&step), 1);
        EXPECT_NEAR(g_stPosInfo.x - kX0, c.east / eastMetres(1), 1.0);
        EXPECT_NEAR(g_stPosInfo.y - kY0, c.north / northMetres(1), 1.0);
        EXPECT_DOUBLE_EQ(g_stDrGlobalVar.dLastStep, c.metres);
    }

    // The fractions of a unit are kept: a hundred steps of 10 cm east add up
    // to 10 m (each alone is 1.68 units).
    g_stPosInfo.x = kX0;
    g_stPosInfo.y = kY0;
    g_stPosInfo.lAzi = kEast;
    g_stDrGlobalVar = tagPIDRGLOBALVAR{};
    for (int i = 0; i < 100; ++i) {
        tagLOCSNSCHANGE step{LOC_SNS_DIST, 0, {0, 0}, 1000, 0};
        piCalcNewPosition(&step);
    }
    EXPECT_NEAR(g_stPosInfo.x - kX0, 10.0 / eastMetres(1), 1.0);
    EXPECT_EQ(g_stPosInfo.y, kY0);

    // No step for standing or reversing; the speed becomes 0.
    g_stPosInfo.lSpeed = 123;
    const int32_t x = g_stPosInfo.x;
    for (int32_t d : {0, -50000}) {
        tagLOCSNSCHANGE step{LOC_SNS_DIST, 0, {0, 0}, d, 0};
        EXPECT_EQ(piCalcNewPosition(&step), 1);
        EXPECT_EQ(g_stPosInfo.x, x);
        EXPECT_EQ(g_stPosInfo.lSpeed, 0);
    }

    // A heading change turns the course clockwise, into range; no step.
    g_stPosInfo.lAzi = 100000;
    tagLOCSNSCHANGE right{LOC_SNS_AZI, 30000, {0, 0}, 0, 0};
    EXPECT_EQ(piCalcNewPosition(&right), 0);
    EXPECT_EQ(g_stPosInfo.lAzi, 70000);
    tagLOCSNSCHANGE further{LOC_SNS_AZI, 170000, {0, 0}, 0, 0};
    piCalcNewPosition(&further);
    EXPECT_EQ(g_stPosInfo.lAzi, 3500000);
    tagLOCSNSCHANGE left{LOC_SNS_AZI, -200000, {0, 0}, 0, 0};
    piCalcNewPosition(&left);
    EXPECT_EQ(g_stPosInfo.lAzi, 100000);
    EXPECT_EQ(g_stPosInfo.x, x);
}

TEST_F(PiSensor, OneShotCorrectionScalesTheNextStepOnly) {
    struct Case {
        int32_t correct;
        double first;
    } cases[] = {{5, 12.0}, {-5, 8.0}, {0, 10.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.correct);
        g_stPosInfo.x = kX0;
        g_stPosInfo.y = kY0;
        g_stPosInfo.lAzi = kNorth;
        g_stDrGlobalVar = tagPIDRGLOBALVAR{};
        g_stDrGlobalVar.lDistCorrect = c.correct;
        tagLOCSNSCHANGE step{LOC_SNS_DIST, 0, {0, 0}, 100000, 0};
        piCalcNewPosition(&step);
        EXPECT_NEAR(g_stPosInfo.y - kY0, c.first / northMetres(1), 1.0);
        EXPECT_EQ(g_stDrGlobalVar.lDistCorrect, 0);
        piCalcNewPosition(&step);
        EXPECT_NEAR(g_stPosInfo.y - kY0, (c.first + 10.0) / northMetres(1), 1.0);
    }
}

// ---- Move mode ------------------------------------------------------------------------------

TEST_F(PiSensor, MoveModeOfDistanceBuckets) {
    // Distance records 1.5 s apart (one bucket each) through the facade; the
    // mode after the last one.
    struct Case {
        const char *what;
        std::vector<double> metres;
        int32_t mode;
    } cases[] = {
        {"one bucket", {10}, PI_MOVE_UNKNOWN},
        {"four buckets", {10, 10, 10, 10}, PI_MOVE_UNKNOWN},
        {"five straight buckets", {10, 10, 10, 10, 10}, PI_MOVE_STRAIGHT},
        {"standing", {0, 0}, PI_MOVE_STANDING},
        {"there and back in the newest two", {10, 10, 10, 10, -10}, PI_MOVE_STANDING},
        {"backwards", {-5, -5}, PI_MOVE_BACKWARDS},
        {"backwards after driving", {10, 10, 10, -5, -6}, PI_MOVE_BACKWARDS},
        {"one bucket back after driving", {10, 10, 10, 10, -5}, PI_MOVE_STRAIGHT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        piInit();
        uint32_t t = 10000;
        for (double m : c.metres) drive(t += 1500, m);
        EXPECT_EQ(piGetVehicleMoveMode(), c.mode);
    }
}

TEST_F(PiSensor, MoveModeWindowTiming) {
    // 10 m, then -10 m some time later: in one bucket (under 1.1 s) there is
    // only one bucket; in two, the newest two add up to 0 m (standing); more
    // than 10 s later the window starts again with one bucket.
    struct Case {
        uint32_t after;
        int32_t mode;
    } cases[] = {{0, PI_MOVE_UNKNOWN},         {1099, PI_MOVE_UNKNOWN}, {1100, PI_MOVE_STANDING},
                 {10000, PI_MOVE_STANDING},    {10001, PI_MOVE_UNKNOWN}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.after);
        piInit();
        drive(20000, 10);
        drive(20000 + c.after, -10);
        EXPECT_EQ(piGetVehicleMoveMode(), c.mode);
    }
    // A merged bucket keeps its opening time: 600 ms and 1,200 ms after it
    // the first joins it, the second opens a new one.
    piInit();
    drive(30000, 10);
    drive(30600, -5);
    drive(31200, -5);
    EXPECT_EQ(piGetVehicleMoveMode(), PI_MOVE_STANDING);
    // No change empties the window.
    tagLOCSNSCHANGE none{};
    EXPECT_EQ(piCalcVehicleMoveMode(&none), PI_MOVE_UNKNOWN);
}

TEST_F(PiSensor, MoveModeTurning) {
    // Six distance records of d metres 1.5 s apart with a heading change g
    // after each of the first five: the last evaluation sees five buckets,
    // the newest without a turn, so D = 5 d and A = 4 g.
    struct Case {
        double d;
        int32_t g;
        int32_t mode;
    } cases[] = {
        {10, 40000, PI_MOVE_TURNING},   // A 160,000 > 150,000
        {10, 37500, PI_MOVE_STRAIGHT},  // A 150,000
        {12, 31000, PI_MOVE_TURNING},   // D 60 > 55, A 124,000 > 120,000
        {11, 31000, PI_MOVE_STRAIGHT},  // D 55
        {17, 25100, PI_MOVE_TURNING},   // D 85 > 80, A 100,400 > 100,000
        {16, 25100, PI_MOVE_STRAIGHT},  // D 80
        {23, 22600, PI_MOVE_TURNING},   // D 115 > 110, A 90,400 > 90,000
        {22, 22600, PI_MOVE_STRAIGHT},  // D 110
        {10, -40000, PI_MOVE_TURNING},  // either way
        {10, 60000, PI_MOVE_TURNING},   // a bucket above 5 degrees once A passes 10
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.g);
        SCOPED_TRACE(c.d);
        piInit();
        uint32_t t = 10000;
        for (int k = 0; k < 6; ++k) {
            drive(t += 1500, c.d);
            if (k < 5) turn(t + 100, c.g);
        }
        EXPECT_EQ(piGetVehicleMoveMode(), c.mode);
    }

    // A sharp turn in the newest two buckets is turning at once, but only
    // while the wheels turn: after a standing record the gyro is not counted
    // (in mode 7 a single pulse is standing too).
    struct Sharp {
        int32_t mode;
        int32_t type;
        int32_t lastValue;  // the record before the turn
        int32_t expected;
    } sharp[] = {
        {PI_MODE_DISTANCE_SENSOR, GLOCPULSE_TYPE_DISTANCE, 100, PI_MOVE_TURNING},
        {PI_MODE_DISTANCE_SENSOR, GLOCPULSE_TYPE_DISTANCE, 1, PI_MOVE_TURNING},
        {PI_MODE_DISTANCE_SENSOR, GLOCPULSE_TYPE_DISTANCE, 0, PI_MOVE_UNKNOWN},
        {7, GLOCPULSE_TYPE_COUNT, 2, PI_MOVE_TURNING},
        {7, GLOCPULSE_TYPE_COUNT, 1, PI_MOVE_UNKNOWN},
    };
    for (const Sharp &s : sharp) {
        SCOPED_TRACE(s.lastValue);
        SCOPED_TRACE(s.mode);
        piInit();
        g_stEnvInfo.lMode = s.mode;
        feed(pulseRecord(50000, s.type, 100));
        feed(pulseRecord(51500, s.type, s.lastValue));
        turn(51600, 150000);
        feed(pulseRecord(53000, s.type, 100));
        EXPECT_EQ(piGetVehicleMoveMode(), s.expected);
    }
}

// ---- GPS resets ------------------------------------------------------------------------------

class PiGps : public PiSensor {
protected:
    void SetUp() override {
        PiSensor::SetUp();
        // The facade takes the samples; the steps are called by the test.
        tagLOCMATCHTABLE table{};
        table.piUpdateCarPos = [](const tagSGSIGN *, const tagLOCSNSCHANGE *, int32_t) -> int32_t { return 0; };
        locmatch_SetTable(&table);
        g_stPosInfo.x = kX0;
        g_stPosInfo.y = kY0;
        g_stPosInfo.lAzi = kEast;
    }

    struct Gps {
        double east = 0, north = 0;  // m from the origin
        int32_t speed = 60000;
        int32_t course = kEast;
        uint8_t status = 'A';
    };
    // A sample through the signal layer, then set to exact values.
    void push(const Gps &g) {
        t_ += 1000;
        const tagGPOINT p = at(g.east, g.north);
        feedFix(Fix{t_, p.x, p.y, 90.0f, 20.0f, 'A'});
        tagSGGPSPOS *s = sgGetGpsHistDataPt(0);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->ulTime, t_);
        ASSERT_EQ(s->ucComplete, 1);
        s->x = s->lReckonX = p.x;
        s->y = s->lReckonY = p.y;
        s->level = s->lReckonLevel = 0;
        s->lCourse = g.course;
        s->lSpeed = g.speed;
        s->ucStatus = g.status;
    }

    uint32_t t_ = 100000;
};

TEST_F(PiGps, FarFixConfirmedResetsTheCar) {
    // Fixes far from the car (more than 500 m); the index of the fix that
    // resets, -1 none.
    struct Case {
        const char *what;
        std::vector<Gps> fixes;
        int32_t resetAt;
    } cases[] = {
        {"the second fix within 100 m", {{600}, {650}}, 1},
        {"a speed of exactly 50,000 holds the newer fix", {{600}, {650, 0, 50000}, {700}}, 2},
        {"no course holds the newer fix", {{600}, {650, 0, 60000, -1}, {700}}, 2},
        {"a void fix holds the newer fix", {{600}, {650, 0, 60000, kEast, 'V'}, {700}}, 2},
        {"101 m from the held fix clears it", {{600}, {701}, {750}, {800}}, 3},
        {"a fix near the car clears it", {{600}, {100}, {600}, {650}}, 3},
        {"not far enough", {{450}, {460}, {470}}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        piInit();
        g_stPosInfo.x = kX0;
        g_stPosInfo.y = kY0;
        g_stPosInfo.lAzi = kNorth;
        g_stEnvInfo.lMatchState = CM_MATCH_NORMAL;
        mmd();
        int32_t reset = -1;
        for (size_t k = 0; k < c.fixes.size(); ++k) {
            push(c.fixes[k]);
            if (piAdjustByFarWayGPS() == 1) {
                reset = static_cast<int32_t>(k);
                break;
            }
        }
        EXPECT_EQ(reset, c.resetAt);
        if (c.resetAt < 0) {
            EXPECT_EQ(g_stDrGlobalVar.lResetReason, 0);
            EXPECT_EQ(g_stPosInfo.x, kX0);
            EXPECT_EQ(mmd(), Lines{});
            continue;
        }
        const Gps &g = c.fixes[static_cast<size_t>(c.resetAt)];
        EXPECT_EQ(g_stPosInfo.x, at(g.east, 0).x);
        EXPECT_EQ(g_stPosInfo.y, kY0);
        EXPECT_EQ(g_stPosInfo.lAzi, g.course);
        EXPECT_EQ(g_stEnvInfo.lMatchState, CM_MATCH_PARKING);
        EXPECT_EQ(g_stDrGlobalVar.lResetReason, PI_RESET_FAR_GPS);
        EXPECT_EQ(mmd(), Lines{"@MMD 15 eMatchParking "});
    }
}

TEST_F(PiGps, SteadyGpsTrackResetsTheCar) {
    // A track 300 m east of the car, northwards at 36 km/h, a fix a second:
    // 10 m steps agree with the speed (7.7 to 14.3 m) and the course. The
    // car is reset at the fix after five agreeing ones; a fix that breaks the
    // streak starts it again (the breaking fix counts as the first).
    struct Case {
        const char *what;
        int32_t breakAt;  // -1 none
        double stepEast, stepNorth;
        int32_t speed;
        uint8_t status;
        int32_t resetAt;
    } cases[] = {
        {"five agreeing fixes", -1, 0, 10, 360000, 'A', 5},
        {"a step of 15 m", 2, 0, 15, 360000, 'A', 7},
        {"a step of 7.5 m", 2, 0, 7.5, 360000, 'A', 7},
        {"a step of 14 m", 2, 0, 14, 360000, 'A', 5},
        {"a step 30 degrees off the course", 2, 5, 8.66, 360000, 'A', 7},
        {"a step 20 degrees off the course", 2, 3.42, 9.40, 360000, 'A', 5},
        {"a speed below 10 km/h", 2, 0, 2.5, 90000, 'A', 7},
        {"a void fix breaks the streak", 2, 0, 10, 360000, 'V', 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        piInit();
        g_stPosInfo.x = kX0;
        g_stPosInfo.y = kY0;
        g_stPosInfo.lAzi = kEast;
        g_stEnvInfo.lMatchState = CM_MATCH_NORMAL;
        mmd();
        double east = 300.0;
        double north = 0.0;
        int32_t reset = -1;
        Gps last{};
        for (int32_t k = 0; k < 12 && reset < 0; ++k) {
            Gps g{east, north, 360000, kNorth, 'A'};
            if (k == c.breakAt) {
                g.east = east += c.stepEast;
                g.north = north += c.stepNorth - 10.0;
                g.speed = c.speed;
                g.status = c.status;
            }
            push(g);
            if (piAdjustByFarWayGPS() == 1) {
                reset = k;
                last = g;
            }
            north += 10.0;
        }
        EXPECT_EQ(reset, c.resetAt);
        EXPECT_EQ(g_stPosInfo.x, at(last.east, last.north).x);
        EXPECT_EQ(g_stPosInfo.y, at(last.east, last.north).y);
        EXPECT_EQ(g_stPosInfo.lAzi, kNorth);
        EXPECT_EQ(g_stDrGlobalVar.lResetReason, PI_RESET_STEADY_GPS);
        EXPECT_EQ(mmd(), Lines{"@MMD 18 eMatchParking "});
    }

    // A track of void fixes, however steady and far from the car, never
    // resets it.
    piInit();
    g_stPosInfo.x = kX0;
    g_stPosInfo.y = kY0;
    for (int32_t k = 0; k < 10; ++k) {
        push(Gps{300, 10.0 * k, 360000, kNorth, 'V'});
        EXPECT_EQ(piAdjustByFarWayGPS(), 0) << k;
    }
    EXPECT_EQ(mmd(), Lines{});

    // A valid track within 150 m of the car never resets it.
    piInit();
    g_stPosInfo.x = at(140, 0).x;
    g_stPosInfo.y = kY0;
    for (int32_t k = 0; k < 10; ++k) {
        push(Gps{0, 10.0 * k, 360000, kNorth, 'A'});
        g_stPosInfo.y = at(0, 10.0 * k).y;
        EXPECT_EQ(piAdjustByFarWayGPS(), 0) << k;
    }
}

TEST_F(PiGps, GpsAheadOrBehindCorrectsTheNextStep) {
    // The car on a road, its record matched where it is shown; GPS samples a
    // second apart at 36 km/h along the road, 20 m ahead of or behind the
    // car. After more than three counts the next step is 1.2 or 0.8 times
    // as long.
    load({SynthRoad{1, {at(-300, 0), at(300, 0)}}});
    for (int32_t k = 0; k < 4; ++k) push(Gps{});  // the history it needs
    struct Case {
        double gpsEast, gpsNorth;
        int32_t correct;
    } cases[] = {{20, 0, 5}, {-20, 0, -5}, {0, 20, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gpsEast);
        SCOPED_TRACE(c.gpsNorth);
        piInit();
        const tagCMPOSINFO p = onRoad(0, 0, 0, at(0, 0), kEast, t_);
        cmAddHistMatchPos(&p);
        g_stPosInfo = p;
        for (int32_t k = 0; k < 6; ++k) {
            push(Gps{c.gpsEast, c.gpsNorth, 360000, kEast, 'A'});
            piUseMutipleAdjustPosition();
            EXPECT_EQ(g_stDrGlobalVar.lDistCorrect, k < 4 ? 0 : c.correct) << k;
            if (g_stDrGlobalVar.lDistCorrect != 0) break;
        }
        // The matched position is where the car is shown: it is not moved.
        EXPECT_EQ(g_stPosInfo.x, kX0);
        EXPECT_EQ(g_stPosInfo.y, kY0);
    }
}

TEST_F(PiGps, GpsBesideTheShownCarPullsTheCarHalfway) {
    // The car matched on an east-west road, shown 15 m north of it, its
    // course 3 degrees left of the road; GPS samples a second apart along the
    // road 12 m north (on the shown car's side, 3 m from it). The fourth
    // counted sample moves the car and the record's matched position halfway
    // towards the shown one (7.5 m north) and turns both courses by the
    // smaller difference (3 degrees) back onto the road. GPS on the other
    // side moves nothing.
    load({SynthRoad{1, {at(-300, 0), at(300, 0)}}});
    for (int32_t k = 0; k < 4; ++k) push(Gps{});
    for (double gpsNorth : {12.0, -5.0}) {
        SCOPED_TRACE(gpsNorth);
        piInit();
        tagCMPOSINFO p = onRoad(0, 0, 0, at(0, 0), 30000, t_);
        p.lShowY = at(0, 15).y;
        cmAddHistMatchPos(&p);
        g_stPosInfo = p;
        const bool beside = gpsNorth > 0;
        for (int32_t k = 0; k < 4; ++k) {
            push(Gps{0, gpsNorth, 360000, kEast, 'A'});
            piUseMutipleAdjustPosition();
            const bool moved = beside && k == 3;
            EXPECT_EQ(g_stPosInfo.y, moved ? kY0 + (at(0, 15).y - kY0) / 2 : kY0) << k;
            EXPECT_EQ(cmGetHistMatchPosPt(0)->y, g_stPosInfo.y) << k;
            EXPECT_EQ(g_stPosInfo.lAzi, moved ? kEast : 30000) << k;
            EXPECT_EQ(cmGetHistMatchPosPt(0)->lAzi, moved ? kEast : 30000) << k;
        }
        EXPECT_EQ(g_stPosInfo.x, kX0);
    }
}

TEST_F(PiSensor, FarFixThroughTheFacade) {
    // Positioning mode 8, the car at the origin; a receiver 600 m east
    // sending at 18 km/h, 5 m a second. The first three valid statuses are
    // taken as void (the signal layer's warm-up): each void fix becomes the
    // held one, and the first valid fix, 5 m from it, resets the car. The
    // car is then unmatched at the GPS, and the next fix is near it.
    const tagGPOINT far = at(600, 0);
    uint32_t t = 100000;
    int32_t resetAt = -1;
    for (int32_t k = 0; k < 5; ++k) {
        feedFix(Fix{t += 1000, far.x + E(5.0 * k), far.y, 90.0f, 18.0f, 'A'});
        if (resetAt < 0 && g_stDrGlobalVar.lResetReason == PI_RESET_FAR_GPS) {
            resetAt = k;
            EXPECT_EQ(mmd(), Lines{"@MMD 15 eMatchParking "});
            EXPECT_NEAR(rhumb(g_stPosInfo.x, g_stPosInfo.y, far.x, far.y), 15.0, 0.1);
            EXPECT_EQ(g_stPosInfo.lAzi, kEast);
            const tagCMPOSINFO p = newest();
            EXPECT_EQ(p.x, g_stPosInfo.x);
            EXPECT_EQ(p.lShowX, g_stPosInfo.x);
            EXPECT_EQ(cmIsRoadId(&p.stRoadId), 0);
            EXPECT_EQ(p.ulTime, t);
        }
    }
    EXPECT_EQ(resetAt, 3);
    EXPECT_EQ(mmd(), Lines{});
}

// ---- Matching --------------------------------------------------------------------------------

TEST_F(PiSensor, LeavesParkingByTheLeaveTable) {
    // An east-west road; the car drives east off it by a few metres, 10 m
    // every 1.5 s. The first row the car satisfies sets the distance and the
    // time: width x 1.0 (20 m, 4 s): the fourth record; a 2 m road at 3 m is
    // within width x 2.0 only (30 m, 6 s): the sixth. No minimum width.
    struct Case {
        uint32_t width;
        double offset;
        int32_t leaveAt;
    } cases[] = {{7, 0, 4}, {7, 3, 4}, {2, 3, 6}, {2, 5.5, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        SCOPED_TRACE(c.offset);
        SynthRoad road{1, {at(-300, 0), at(300, 0)}};
        road.width = c.width;
        load({road});
        piInit();
        const tagGPOINT start = at(0, c.offset);
        ASSERT_EQ(piSetCarPos(start.x, start.y, 0, kEast, 0, nullptr), 0);
        mmd();
        int32_t left = -1;
        for (int32_t k = 1; k <= 8 && left < 0; ++k) {
            drive(10000 + 1500 * k, 10);
            const tagCMPOSINFO p = newest();
            EXPECT_EQ(p.ulTime, 10000u + 1500 * k);
            if (g_stEnvInfo.lMatchState != CM_MATCH_NORMAL) {
                // Unmatched: the car's own position, no road.
                EXPECT_EQ(p.x, p.lShowX);
                EXPECT_EQ(p.y, at(0, c.offset).y);
                EXPECT_EQ(cmIsRoadId(&p.stRoadId), 0);
                EXPECT_EQ(dataWord(p, PI_DATA_MATCHED), 0);
                continue;
            }
            left = k;
            // Matched: the foot on the road, the car shown where it is.
            EXPECT_EQ(p.y, kY0);
            EXPECT_EQ(p.lShowY, at(0, c.offset).y);
            EXPECT_NEAR(eastMetres(p.x - kX0), 10.0 * k, 0.1);
            EXPECT_EQ(p.x, p.lShowX);
            const tagGVAEOBJECTID id = roadId(1);
            EXPECT_EQ(cmSameRoadId(&p.stRoadId, &id), 1);
            EXPECT_EQ(dataWord(p, PI_DATA_MATCHED), 1);
            EXPECT_EQ(dataWord(p, PI_DATA_PROJ_POS), MM_PROJ_ON);
            EXPECT_EQ(dataWord(p, PI_DATA_SEG_AZI), kEast);
            EXPECT_EQ(g_stPosInfo.y, kY0);  // the car carries on from the road
        }
        EXPECT_EQ(left, c.leaveAt);
        EXPECT_EQ(mmd(), c.leaveAt > 0 ? Lines{"@MMD 14 eMatchNormal "} : Lines{});
    }
}

TEST_F(PiSensor, DrivesAlongTheRoadMatched) {
    // 250 m east along a road in steps of 10 m a second, the gyro wobbling
    // half a degree to the right and back: the car leaves parking on the
    // sixth record (20 m and more than 4 s after the first) and every later
    // record is matched on the road 10 m further on, shown where the car
    // reckoned itself (at most one step's wobble south of the road).
    load({SynthRoad{1, {at(-300, 0), at(300, 0)}}});
    ASSERT_EQ(piSetCarPos(kX0, kY0, 0, kEast, 0, nullptr), 0);
    uint32_t t = 10000;
    for (int32_t k = 1; k <= 25; ++k) {
        drive(t += 1000, 10);
        const tagCMPOSINFO p = newest();
        turn(t + 500, k % 2 == 1 ? -5000 : 5000);
        EXPECT_EQ(g_stEnvInfo.lMatchState, k < 6 ? CM_MATCH_PARKING : CM_MATCH_NORMAL) << k;
        if (k < 6) continue;
        EXPECT_EQ(p.y, kY0) << k;
        EXPECT_NEAR(eastMetres(p.x - kX0), 10.0 * k, 0.2) << k;
        EXPECT_LE(p.lShowY, kY0) << k;
        EXPECT_GT(northMetres(p.lShowY - kY0), -10.0 * std::sin(0.5 * kPi / 180.0) - 0.2) << k;
    }
    EXPECT_EQ(mmd(), Lines{"@MMD 14 eMatchNormal "});
}

TEST_F(PiSensor, NormalMatcherLosesTheRoad) {
    // The car leaves parking on an east-west road (fourth record), drives on
    // matched, then either turns north (no candidate within 80 degrees) or
    // backs up twice (move mode 4: parking).
    for (bool backwards : {false, true}) {
        SCOPED_TRACE(backwards);
        load({SynthRoad{1, {at(-300, 0), at(300, 0)}}});
        piInit();
        ASSERT_EQ(piSetCarPos(kX0, kY0, 0, kEast, 0, nullptr), 0);
        uint32_t t = 10000;
        for (int32_t k = 1; k <= 6; ++k) drive(t += 1500, 10);
        ASSERT_EQ(g_stEnvInfo.lMatchState, CM_MATCH_NORMAL);
        EXPECT_EQ(mmd(), Lines{"@MMD 14 eMatchNormal "});
        EXPECT_EQ(piGetVehicleMoveMode(), PI_MOVE_STRAIGHT);
        const tagCMPOSINFO before = newest();
        if (!backwards) {
            turn(t + 100, kNorth);
            EXPECT_EQ(g_stPosInfo.lAzi, kNorth);
            drive(t += 1500, 10);
            EXPECT_EQ(mmd(), Lines{"@MMD 12 eMatchParking "});
            const tagCMPOSINFO p = newest();
            EXPECT_EQ(p.x, before.x);
            EXPECT_NEAR(p.y - kY0, 10.0 / northMetres(1), 1.0);  // the fraction is kept for the next step
            EXPECT_EQ(p.lShowY, p.y);
            EXPECT_EQ(cmIsRoadId(&p.stRoadId), 0);
            EXPECT_EQ(g_stForkRoad.lCount, 0);
            continue;
        }
        drive(t += 1500, -5);
        EXPECT_EQ(g_stEnvInfo.lMatchState, CM_MATCH_NORMAL);
        EXPECT_EQ(g_stPosInfo.x, before.x);  // reversing does not move the car
        drive(t += 1500, -5);
        EXPECT_EQ(piGetVehicleMoveMode(), PI_MOVE_BACKWARDS);
        EXPECT_EQ(mmd(), Lines{"@MMD 13 eMatchParking "});
        const tagCMPOSINFO p = newest();
        EXPECT_EQ(cmIsRoadId(&p.stRoadId), 0);
        EXPECT_EQ(dataWord(p, PI_DATA_MOVE_MODE), PI_MOVE_BACKWARDS);
    }
}

TEST_F(PiSensor, TurningAtAJunctionKeepsTheDistanceDriven) {
    // Road 1 runs east to a junction, road 2 north from it. The car comes
    // along road 1 to the junction, turns left through 90 degrees over 20 m
    // in steps of 0.5 m (2.25 degrees before each step, ten records a
    // second) and drives 20 m north. While its course is nearer east the
    // car lies beyond the end of road 1, which stays the best candidate; it
    // must keep the ground it covered north there, not be taken back to the
    // junction at every step. On road 2 only the east offset is taken away:
    // the car ends the northward part of its steps north of the junction.
    load({SynthRoad{1, {at(-300, 0), at(0, 0)}}, SynthRoad{2, {at(0, 0), at(0, 300)}}});
    ASSERT_EQ(piSetCarPos(at(-100, 0).x, kY0, 0, kEast, 0, nullptr), 0);
    uint32_t t = 10000;
    for (int32_t k = 1; k <= 10; ++k) drive(t += 1000, 10);
    ASSERT_EQ(g_stEnvInfo.lMatchState, CM_MATCH_NORMAL);
    ASSERT_NEAR(rhumb(newest().x, newest().y, kX0, kY0), 0.0, 0.1);
    constexpr int32_t kTurnSteps = 40;
    constexpr double kStep = 0.5;
    double north = 0.0;
    for (int32_t k = 1; k <= kTurnSteps; ++k) {
        turn(t += 50, kNorth / kTurnSteps);
        drive(t += 50, kStep);
        north += kStep * std::sin(k * 90.0 / kTurnSteps * kPi / 180.0);
    }
    for (int32_t k = 1; k <= 40; ++k) drive(t += 100, kStep);
    north += 40 * kStep;
    const tagCMPOSINFO p = newest();
    const tagGVAEOBJECTID id = roadId(2);
    EXPECT_EQ(cmSameRoadId(&p.stRoadId, &id), 1);
    EXPECT_EQ(g_stPosInfo.lAzi, kNorth);
    EXPECT_NEAR(eastMetres(p.x - kX0), 0.0, 0.05);
    EXPECT_NEAR(northMetres(p.y - kY0), north, 0.2);
    EXPECT_EQ(mmd(), Lines{"@MMD 14 eMatchNormal "});
}

// ---- Position set by hand ---------------------------------------------------------------------

TEST_F(PiSensor, SetCarPosition) {
    load({SynthRoad{1, {at(-100, 0), at(100, 0)}}});
    const tagGVAEOBJECTID road = roadId(1);
    tagCMPOSINFO old = onRoad(0, 0, 0, at(-50, 0), kEast, 5000);
    old.stNearRoadId = road;
    cmAddHistMatchPos(&old);
    g_stPosInfo = old;
    g_stEnvInfo.lMatchState = CM_MATCH_NORMAL;

    // Without a road: unmatched, where given, the heading into range.
    const tagGPOINT off = at(20, 30, 4);
    tagGVAEOBJECTID noObject = road;
    noObject.unObjectID = 0;
    for (const tagGVAEOBJECTID *id : {static_cast<const tagGVAEOBJECTID *>(nullptr),
                                      static_cast<const tagGVAEOBJECTID *>(&noObject)}) {
        g_stEnvInfo.lMatchState = CM_MATCH_NORMAL;
        EXPECT_EQ(piSetCarPos(off.x, off.y, 4, -100000, 7, id), 0);
        EXPECT_EQ(g_stEnvInfo.lMatchState, CM_MATCH_PARKING);
        for (const tagCMPOSINFO &p : {g_stPosInfo, newest()}) {
            EXPECT_EQ(p.x, off.x);
            EXPECT_EQ(p.y, off.y);
            EXPECT_EQ(p.level, 4);
            EXPECT_EQ(p.lShowX, off.x);
            EXPECT_EQ(p.lShowY, off.y);
            EXPECT_EQ(p.lAzi, 3500000);
            EXPECT_EQ(cmIsRoadId(&p.stRoadId), 0);
        }
        EXPECT_EQ(cmIsRoadId(&cmGetHistMatchPosPt(0)->stNearRoadId), 0);
        EXPECT_EQ(g_stMatchSeg.lCount, 0);
    }

    // With a road: the nearest point of the road (its end beyond it).
    struct Case {
        tagGPOINT given;
        tagGPOINT expected;
    } cases[] = {{at(30, 5), at(30, 0)}, {at(150, -5), at(100, 0)}};
    for (const Case &c : cases) {
        EXPECT_EQ(piSetCarPos(c.given.x, c.given.y, 0, kEast, 0, &road), 0);
        for (const tagCMPOSINFO &p : {g_stPosInfo, newest()}) {
            EXPECT_EQ(p.x, c.expected.x);
            EXPECT_EQ(p.y, c.expected.y);
            EXPECT_EQ(p.lShowX, c.expected.x);
            EXPECT_EQ(p.lShowY, c.expected.y);
        }
        EXPECT_EQ(cmSameRoadId(&g_stPosInfo.stRoadId, &road), 1);
        EXPECT_EQ(cmSameRoadId(&cmGetHistMatchPosPt(0)->stRoadId, &road), 1);
        EXPECT_EQ(cmSameRoadId(&cmGetHistMatchPosPt(0)->stNearRoadId, &road), 1);
    }

    // A road not held.
    const tagGPOINT before{g_stPosInfo.x, g_stPosInfo.y, 0};
    const tagGVAEOBJECTID stranger = roadId(99);
    EXPECT_EQ(piSetCarPos(off.x, off.y, 0, kEast, 0, &stranger), static_cast<int32_t>(LOC_KERNEL_FAILED));
    EXPECT_EQ(g_stPosInfo.x, before.x);
    EXPECT_EQ(g_stPosInfo.y, before.y);

    // Through the facade in a sensor mode: "@MMD 19" after the set.
    mmd();
    EXPECT_EQ(loc_SetCarPos(off.x, off.y, 0, 90.0f, 0, nullptr), 0);
    EXPECT_EQ(g_stPosInfo.lAzi, kNorth);
    EXPECT_EQ(mmd(), Lines{"@MMD 19 eMatchParking "});
}

}  // namespace
