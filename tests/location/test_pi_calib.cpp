// Sensor calibration against GPS: the pulse ratio, the gyro zero offset and
// the gyro scale factor, driven through the kernel facade in a pulse sensor
// mode with fixes and sensor records made here from a simple true path
// (straight lines, bends and arcs at a constant speed). The expectations come
// from that path: the metres driven over the metres the pulses report, the
// drift put into the gyro, the turn over the turn the gyro reports. The
// boundaries of the turn check are shown on a turn buffer built by hand.
//
// The map data is the recording fakes (no roads); only the calibration sits
// behind the kernel's seam table.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Engine/location/cm_kernel.h"
#include "Engine/location/loc_kernel.h"
#include "Engine/location/loc_match.h"
#include "Engine/location/pi_calib.h"
#include "Engine/location/sg_sign.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/location/kernel_feed.h"

using namespace navi::loctest;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kOriginX = 116000000;
constexpr int32_t kOriginY = 39000000;
constexpr int32_t kPulseMode = 3;        // wheel pulses of 0.243 m
constexpr double kMetresPerPulse = 0.243;
constexpr int32_t kGyroInterval = 250;   // ms, four samples a second

// What the sensors make of the true path.
struct Sensors {
    bool pulses = true;
    double pulseScale = 1.0;  // pulses counted per true pulse
    bool gyro = true;
    double gyroScale = 1.0;   // gyro turn per true turn
    int32_t gyroDrift = 0;    // added to every sample (1e-4 degree)
};

// A car driving a true path at a constant speed. Every second: pulse records
// every 200 ms, one gyro record of four 250 ms samples at the end of the
// second, then the fix of that instant (all records of the second in time
// order). Pulse counts and gyro samples are whole numbers; their remainders
// are carried, so the sums stay true.
class Drive {
public:
    Drive(uint32_t t0, double bearing, double kmh) : t_(t0), bearing_(bearing), kmh_(kmh) {}

    Sensors sensors;
    // A receiver that reports no altitude: its sample of a second is only
    // completed (the altitude carried from the sample before) when the next
    // second's fix comes in, after that second's sensor records.
    bool altitude = true;

    void straight(int32_t seconds) {
        for (int32_t s = 0; s < seconds; ++s) second(0.0);
    }
    // A steady turn of degrees (positive clockwise) over seconds.
    void turn(double degrees, int32_t seconds) {
        for (int32_t s = 0; s < seconds; ++s) second(degrees / seconds);
    }
    uint32_t time() const { return t_; }

private:
    void second(double rate) {
        constexpr int32_t kSteps = 100;  // of 10 ms
        const double v = kmh_ / 3.6;
        const double dt = 1.0 / kSteps;
        for (int32_t step = 1; step <= kSteps; ++step) {
            const double b0 = bearing_;
            bearing_ += rate * dt;
            const double mid = (b0 + bearing_) / 2.0 * kPi / 180.0;
            east_ += v * dt * std::sin(mid);
            north_ += v * dt * std::cos(mid);
            pulseMetres_ += v * dt;
            turned_ += rate * dt;
            const uint32_t t = t_ + static_cast<uint32_t>(step * 10);
            if (step % 20 == 0) {
                const double pulses = pulseMetres_ * sensors.pulseScale / kMetresPerPulse + pulseCarry_;
                const int32_t n = static_cast<int32_t>(std::floor(pulses));
                pulseCarry_ = pulses - n;
                pulseMetres_ = 0.0;
                if (sensors.pulses) feed(pulseRecord(t, GLOCPULSE_TYPE_COUNT, n));
            }
            if (step % 25 == 0) {
                const double c = turned_ * 10000.0 * sensors.gyroScale + sensors.gyroDrift + gyroCarry_;
                const int32_t s = static_cast<int32_t>(std::floor(c));
                gyroCarry_ = c - s;
                turned_ = 0.0;
                samples_.push_back(s);
            }
        }
        t_ += 1000;
        if (sensors.gyro) {
            const auto f = [this](int32_t k) { return static_cast<float>(samples_[static_cast<size_t>(k)]); };
            feed(gyroRecord(t_, GLOCGYRO_TYPE_RATE, kGyroInterval, {f(0), f(1), f(2), f(3)}));
        }
        samples_.clear();
        Fix f;
        f.t = t_;
        const double d = std::hypot(east_, north_);
        moveBy(kOriginX, kOriginY, std::atan2(east_, north_) * 180.0 / kPi, d, &f.x, &f.y);
        f.bearing = static_cast<float>(std::fmod(std::fmod(bearing_, 360.0) + 360.0, 360.0));
        f.speed = static_cast<float>(kmh_);
        if (altitude) {
            feedFix(f);
        } else {
            feed(fixRecord(f.t, f.x, f.y));
            feed(floatRecord(GLOCDATA_COURSE, f.t, f.bearing));
            feed(floatRecord(GLOCDATA_SPEED, f.t, f.speed));
            feed(intRecord(GLOCDATA_SATELLITES, f.t, 10));
            feed(letterRecord(GLOCDATA_STATUS, f.t, f.status));
        }
    }

    uint32_t t_;
    double bearing_;
    double kmh_;
    double east_ = 0.0;
    double north_ = 0.0;
    double pulseMetres_ = 0.0;
    double pulseCarry_ = 0.0;
    double turned_ = 0.0;
    double gyroCarry_ = 0.0;
    std::vector<int32_t> samples_;
};

class Calibration : public ::testing::Test {
protected:
    void SetUp() override { start(kPulseMode); }
    void TearDown() override {
        EXPECT_EQ(cmCheckMemory(), 1);
        loc_UnInit();
        locmatch_ResetTable();
        s_pinnedCourse = -1;
    }
    static void start(int32_t mode) {
        navi::fake::reset();
        tagLOCMATCHTABLE table{};
        table.piCalibrateSnsByGps = calibrate;
        locmatch_SetTable(&table);
        tagLOCSTART st{};
        st.x = kOriginX;
        st.y = kOriginY;
        loc_Init(mode, &st);
        piCalibInit();
    }
    // The calibration as the kernel calls it; a pinned course replaces the
    // course of each completed sample first (the signal layer smooths
    // courses at speed, which would blur an exact course step).
    static inline int32_t s_pinnedCourse = -1;
    static void calibrate(const tagSGSIGN *sign, int32_t gps) {
        if (gps == 1 && s_pinnedCourse >= 0) {
            if (tagSGGPSPOS *g = sgGetGpsHistDataPt(0)) g->lCourse = s_pinnedCourse;
        }
        piCalibrateSnsByGps(sign, gps);
    }

    static const tagPIPULSECALIB &pulse() { return g_stCalibrateSns.stPulse; }
    static const tagPIZEROCALIB &zero() { return g_stCalibrateSns.stZero; }
    static const tagPISCALECALIB &scale() { return g_stCalibrateSns.stScale; }
};

// ---- Pulse ratio ---------------------------------------------------------------------------------

// A straight drive of 105 s: 3 void warm-up fixes, then four stretches of 24
// fixes. Inside the speed window (30 to 80 km/h) every stretch measures
// true metres per pulse metre = 1 / pulse scale; outside it nothing is taken.
TEST_F(Calibration, PulseRatioIsTheMetresDrivenOverThePulseMetres) {
    struct Row {
        double kmh;
        double pulseScale;
        bool measured;
    };
    const Row rows[] = {
        {50, 0.95, true}, {50, 1.0, true}, {50, 1.1, true}, {30, 0.95, true},
        {80, 1.05, true}, {20, 0.95, false}, {90, 0.95, false}, {2, 0.95, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(::testing::Message() << row.kmh << " km/h, pulses x " << row.pulseScale);
        loc_UnInit();
        start(kPulseMode);
        Drive drive(1000, 90.0, row.kmh);
        drive.sensors.pulseScale = row.pulseScale;
        drive.straight(105);
        const double truth = 1.0 / row.pulseScale;
        if (row.measured) {
            for (double r : pulse().adRatio) EXPECT_NEAR(r, truth, truth * 0.01);
            EXPECT_NEAR(piCalibPulseRatio(), truth, truth * 0.01);
        } else {
            for (double r : pulse().adRatio) EXPECT_EQ(r, 1.0);
            EXPECT_EQ(piCalibPulseRatio(), 1.0);
            EXPECT_EQ(pulse().lStreak, 0);
        }
    }
}

// Pulses that count 5 % short: 1.05 within 1 %; one stretch moves the ratio
// in use a quarter of the way (the mean of four).
TEST_F(Calibration, PulsesFivePercentShortGiveOnePointZeroFive) {
    Drive drive(1000, 30.0, 50);
    drive.sensors.pulseScale = 0.95;
    drive.straight(28);  // warm-up and one stretch
    EXPECT_NEAR(pulse().adRatio[PI_CALIB_KEPT - 1], 1.05, 0.0105);
    EXPECT_NEAR(piCalibPulseRatio(), (3.0 + 1.0 / 0.95) / 4.0, 0.003);
    drive.straight(80);
    EXPECT_NEAR(piCalibPulseRatio(), 1.05, 0.0105);
}

// A stretch without pulses (sum 0) takes no ratio: the ratios stay as they
// were, no infinity, no shift.
TEST_F(Calibration, NoPulsesLeaveTheRatioAsItWas) {
    Drive drive(1000, 0.0, 50);
    drive.sensors.pulseScale = 0.95;
    drive.straight(28);
    const tagPIPULSECALIB before = pulse();
    ASSERT_NE(before.adRatio[PI_CALIB_KEPT - 1], 1.0);
    drive.sensors.pulses = false;
    drive.straight(60);  // two more stretches
    for (int32_t k = 0; k < PI_CALIB_KEPT; ++k) EXPECT_EQ(pulse().adRatio[k], before.adRatio[k]);
    EXPECT_EQ(piCalibPulseRatio(), before.dRatio);
    EXPECT_TRUE(std::isfinite(piCalibPulseRatio()));
}

// An input more than 2,000 ms after the last fix restarts the streak; at
// 2,000 ms the stretch goes on.
TEST_F(Calibration, AGapAboveTwoSecondsRestartsThePulseStreak) {
    for (uint32_t gap : {2000u, 2001u}) {
        SCOPED_TRACE(gap);
        loc_UnInit();
        start(kPulseMode);
        Drive drive(1000, 90.0, 50);
        drive.sensors.pulses = false;
        drive.straight(10);
        ASSERT_EQ(pulse().bActive, 1);
        const int32_t streak = pulse().lStreak;
        ASSERT_GT(streak, 3);
        feed(pulseRecord(drive.time() + gap, GLOCPULSE_TYPE_COUNT, 50));
        if (gap > 2000) {
            EXPECT_EQ(pulse().lStreak, 0);
            EXPECT_EQ(pulse().bActive, 0);
            EXPECT_EQ(pulse().dGpsSum, 0.0);
            EXPECT_EQ(pulse().dPulseSum, 0.0);
        } else {
            EXPECT_EQ(pulse().lStreak, streak);
            EXPECT_EQ(pulse().bActive, 1);
            EXPECT_NEAR(pulse().dPulseSum, 50 * kMetresPerPulse, 1e-9);
        }
    }
}

// ---- Gyro zero offset ----------------------------------------------------------------------------

// A constant drift on a straight road and on gentle bends either way: the
// offset found cancels the drift (each stretch within two units of -drift,
// the mean of four within 10 %). On a bend the gyro's true turn and the GPS
// course change must cancel, which holds only with the right signs. Five
// stretches are driven: the signal layer starts smoothing courses (one step
// ahead) during the first, so only the last four see one kind of course.
TEST_F(Calibration, ZeroOffsetCancelsAConstantDrift) {
    struct Row {
        int32_t drift;
        double bend;  // degrees per second, positive clockwise
    };
    const Row rows[] = {{40, 0.0}, {-25, 0.0}, {40, 0.5}, {40, -0.5}, {-120, 1.0}};
    for (const Row &row : rows) {
        SCOPED_TRACE(::testing::Message() << "drift " << row.drift << " bend " << row.bend);
        loc_UnInit();
        start(kPulseMode);
        Drive drive(1000, 45.0, 50);
        drive.sensors.gyroDrift = row.drift;
        drive.turn(row.bend * 126, 126);
        for (int32_t o : zero().alOffset) EXPECT_NEAR(o, -row.drift, 2);
        EXPECT_NEAR(piCalibZeroOffset(), -row.drift, std::abs(row.drift) * 0.1);
    }
}

// The offset settles: after one stretch a quarter of the way, after four on
// the drift, and further stretches keep it there (no run-away).
TEST_F(Calibration, ZeroOffsetSettlesAndStays) {
    Drive drive(1000, 0.0, 60);
    drive.sensors.gyroDrift = 80;
    drive.straight(28);
    EXPECT_NEAR(piCalibZeroOffset(), -80 / 4, 1);
    drive.straight(76);
    EXPECT_NEAR(piCalibZeroOffset(), -80, 8);
    drive.straight(240);
    EXPECT_NEAR(piCalibZeroOffset(), -80, 8);
}

// A receiver whose samples are completed only by the next second's fix:
// the gyro records of that next second are not the stretch's. Straight
// stretches with a drift, the last one ending at every phase before a sharp
// turn (90 degrees in 4 s): every offset taken cancels the drift (within two
// units), the turn's first second never enters one. The same with a receiver
// that completes its samples itself.
TEST_F(Calibration, ZeroOffsetTakesTheGyroUpToItsLastFixOnly) {
    constexpr int32_t kDrift = 40;
    for (const bool altitude : {false, true}) {
        for (int32_t phase = 0; phase < 24; ++phase) {
            SCOPED_TRACE(::testing::Message() << (altitude ? "complete fixes" : "no altitude") << ", phase " << phase);
            loc_UnInit();
            start(kPulseMode);
            Drive drive(1000, 20.0, 50);
            drive.sensors.gyroDrift = kDrift;
            drive.straight(4);  // an altitude for the samples after to carry on
            drive.altitude = altitude;
            drive.straight(26 + phase);
            drive.turn(90, 4);
            int32_t taken = 0;
            for (int32_t o : zero().alOffset) {
                if (o == 0) continue;
                ++taken;
                EXPECT_NEAR(o, -kDrift, 2);
            }
            EXPECT_GE(taken, 1);
        }
    }
}

// A course change of more than 20,000 between two fixes ends a straight
// stretch; 20,000 does not (also across the wrap-around at east).
TEST_F(Calibration, CourseStepAboveTwentyThousandEndsTheStraight) {
    struct Row {
        int32_t from;
        int32_t to;
        bool ends;
    };
    const Row rows[] = {
        {1000000, 1020000, false}, {1000000, 1020001, true}, {1000000, 980000, false}, {1000000, 979999, true},
        {3590000, 10000, false},   {3590000, 10001, true},   {5000, 3585000, false},   {5000, 3584999, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(::testing::Message() << row.from << " -> " << row.to);
        loc_UnInit();
        start(kPulseMode);
        Drive drive(1000, 90.0, 50);
        s_pinnedCourse = row.from;
        drive.straight(8);  // 3 void, 5 valid
        ASSERT_EQ(zero().lStreak, 5);
        ASSERT_EQ(zero().bActive, 1);
        s_pinnedCourse = row.to;
        drive.straight(1);
        EXPECT_EQ(zero().lStreak, row.ends ? 0 : 6);
        EXPECT_EQ(zero().bActive, row.ends ? 0 : 1);
        if (row.ends) {
            EXPECT_EQ(zero().lSamples, 0);
        }
    }
}

// ---- Gyro scale factor ---------------------------------------------------------------------------

// A square driven with right or left turns of 90 degrees in 10 s: every turn
// measures true turn / gyro turn = 1 / gyro scale within 1 %.
TEST_F(Calibration, RightAngleTurnsMeasureTheGyroScale) {
    struct Row {
        double turn;
        double gyroScale;
    };
    const Row rows[] = {{90, 1.03}, {-90, 1.03}, {90, 0.95}, {-90, 1.1}};
    for (const Row &row : rows) {
        SCOPED_TRACE(::testing::Message() << "turn " << row.turn << " gyro x " << row.gyroScale);
        loc_UnInit();
        start(kPulseMode);
        Drive drive(1000, 10.0, 50);
        drive.sensors.gyroScale = row.gyroScale;
        drive.straight(30);
        for (int32_t leg = 0; leg < 4; ++leg) {
            drive.turn(row.turn, 10);
            drive.straight(30);
        }
        const double truth = 1.0 / row.gyroScale;
        for (double f : scale().adFactor) EXPECT_NEAR(f, truth, truth * 0.01);
        EXPECT_NEAR(piCalibScaleFactor(), truth, truth * 0.01);
    }
}

// A gyro that drifts (0.3 degree a second clockwise, 75 units a sample here)
// and reads 3 % large: once the straights have measured the drift, right
// and left turns measure the scale alone (1/1.03 within 1 %). The drift over
// the 20 s the turn check spans would be 6 degrees, 7 % of the turn.
TEST_F(Calibration, DriftDoesNotEnterTheScaleFactor) {
    for (const double turn : {90.0, -90.0}) {
        SCOPED_TRACE(turn);
        loc_UnInit();
        start(kPulseMode);
        Drive drive(1000, 120.0, 50);
        drive.sensors.gyroScale = 1.03;
        drive.sensors.gyroDrift = 750;
        drive.straight(110);  // four straight stretches
        ASSERT_NEAR(piCalibZeroOffset(), -750, 75);
        ASSERT_EQ(scale().adFactor[PI_CALIB_KEPT - 1], 1.0);
        drive.turn(turn, 10);
        drive.straight(30);
        EXPECT_NEAR(scale().adFactor[PI_CALIB_KEPT - 1], 1.0 / 1.03, 0.01 / 1.03);
    }
}

// One turn seen 3 % too large: the newest factor is 1/1.03, the buffer is
// emptied for the next turn.
TEST_F(Calibration, OneTurnSeenThreePercentLarge) {
    Drive drive(1000, 200.0, 40);
    drive.sensors.gyroScale = 1.03;
    drive.straight(30);
    drive.turn(90, 10);
    drive.straight(15);
    EXPECT_NEAR(scale().adFactor[PI_CALIB_KEPT - 1], 1.0 / 1.03, 0.01 / 1.03);
    for (int32_t k = 0; k + 1 < PI_CALIB_KEPT; ++k) EXPECT_EQ(scale().adFactor[k], 1.0);
    EXPECT_LT(scale().lCount, 10);
}

// A turn whose gyro sum reaches 1,200,000 never updates the factors, however
// long the car drives on; a smaller one with the same gyro does.
TEST_F(Calibration, TurnsWithAGyroSumOfTwelveHundredThousandAreNoRightAngle) {
    struct Row {
        double turn;
        bool taken;
    };
    // Gyro 1 % large: 119 degrees read 1,201,900; 110 degrees 1,111,000.
    const Row rows[] = {{119, false}, {-119, false}, {110, true}, {-110, true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.turn);
        loc_UnInit();
        start(kPulseMode);
        Drive drive(1000, 300.0, 50);
        drive.sensors.gyroScale = 1.01;
        drive.straight(30);
        drive.turn(row.turn, 12);
        drive.straight(45);
        if (row.taken) {
            EXPECT_NEAR(scale().adFactor[PI_CALIB_KEPT - 1], 1.0 / 1.01, 0.01 / 1.01);
        } else {
            for (double f : scale().adFactor) EXPECT_EQ(f, 1.0);
        }
    }
}

// The limits of the check on a turn buffer built by hand: 30 fixes straight,
// a turn over 10 fixes, 9 fixes straight; the next fix (through the kernel)
// runs the check. The factor must lie strictly between 0.8 and 1.2, the gyro
// sum below 1,200,000.
TEST_F(Calibration, TurnCheckLimits) {
    struct Row {
        int32_t turn;  // course change, counter-clockwise
        int64_t gyro;  // gyro sum, clockwise
        bool taken;
    };
    const Row rows[] = {
        {900000, -1125000, false}, {900000, -1124999, true},  {-900000, 750000, false},
        {-900000, 750001, true},   {-1100000, 1200000, false}, {-1100000, 1199999, true},
        {-900000, 900000, true},   {700000, -700000, false},  // a turn of 70 degrees is none
    };
    constexpr int32_t kHead = 1500000;
    for (const Row &row : rows) {
        SCOPED_TRACE(::testing::Message() << row.turn << " / " << row.gyro);
        loc_UnInit();
        start(kPulseMode);
        Drive drive(1000, 0.0, 50);
        drive.sensors.gyro = false;
        s_pinnedCourse = kHead;
        drive.straight(5);
        const tagSGGPSPOS *last = sgGetGpsHistDataPt(0);
        ASSERT_NE(last, nullptr);
        tagPISCALECALIB &c = g_stCalibrateSns.stScale;
        c = tagPISCALECALIB{};
        c.adFactor[0] = c.adFactor[1] = c.adFactor[2] = c.adFactor[3] = 1.0;
        constexpr int32_t kEntries = PI_TURN_ENTRIES - 1;
        for (int32_t i = 0; i < kEntries; ++i) {
            tagPITURNENTRY &e = c.astEntry[i];
            e.x = last->x;  // 13.9 m behind the next fix
            e.y = last->y;
            e.dDist = 13.9;
            e.ulTime = last->ulTime;
            const int32_t done = i < 30 ? 0 : (i >= 39 ? 10 : i - 29);  // turn steps done
            e.lCourse = (kHead + row.turn / 10 * done + 3600000) % 3600000;
            if (i >= 30 && i <= 39) e.llGyro = i < 39 ? row.gyro / 10 : row.gyro - row.gyro / 10 * 9;
        }
        c.lCount = kEntries;
        s_pinnedCourse = (kHead + row.turn + 3600000) % 3600000;
        drive.straight(1);
        if (row.taken) {
            EXPECT_DOUBLE_EQ(c.adFactor[PI_CALIB_KEPT - 1], std::abs(row.turn) / std::abs(static_cast<double>(row.gyro)));
            EXPECT_EQ(c.lCount, 0);
        } else {
            for (double f : c.adFactor) EXPECT_EQ(f, 1.0);
            EXPECT_EQ(c.lCount, PI_TURN_ENTRIES);
        }
    }
}

// The turn's start lies on the straight run before it: on a buffer built as
// above (a right angle, gyro 1:1) whose straight run before the turn is
// only just long enough and is preceded by the settling course of an
// earlier turn (3 degrees off), the factor is still 1; the start moved onto
// the settling course would give 0.967.
TEST_F(Calibration, TurnStartStaysOnTheStraightBeforeTheTurn) {
    constexpr int32_t kHead = 1500000;
    constexpr int32_t kTurn = -900000;
    for (const int32_t settle : {0, 30000, -30000}) {
        SCOPED_TRACE(settle);
        loc_UnInit();
        start(kPulseMode);
        Drive drive(1000, 0.0, 50);
        drive.sensors.gyro = false;
        s_pinnedCourse = kHead;
        drive.straight(5);
        const tagSGGPSPOS *last = sgGetGpsHistDataPt(0);
        ASSERT_NE(last, nullptr);
        tagPISCALECALIB &c = g_stCalibrateSns.stScale;
        c = tagPISCALECALIB{};
        c.adFactor[0] = c.adFactor[1] = c.adFactor[2] = c.adFactor[3] = 1.0;
        constexpr int32_t kEntries = PI_TURN_ENTRIES - 1;
        for (int32_t i = 0; i < kEntries; ++i) {
            tagPITURNENTRY &e = c.astEntry[i];
            e.x = last->x;
            e.y = last->y;
            e.dDist = 13.9;
            e.ulTime = last->ulTime;
            // Turn steps done; the walk back confirms the straight run
            // before the turn at entry 23 (six straight entries 23 to 28).
            const int32_t done = i < 30 ? 0 : (i >= 39 ? 10 : i - 29);
            e.lCourse = (kHead + kTurn / 10 * done + (i < 23 ? settle : 0) + 3600000) % 3600000;
            if (i >= 30 && i <= 39) e.llGyro = -kTurn / 10;
        }
        c.lCount = kEntries;
        s_pinnedCourse = (kHead + kTurn + 3600000) % 3600000;
        drive.straight(1);
        EXPECT_EQ(c.lCount, 0);
        EXPECT_DOUBLE_EQ(c.adFactor[PI_CALIB_KEPT - 1], 1.0);
    }
}

// ---- Records that carry no reading; the GPS-only modes ------------------------------------------

TEST_F(Calibration, UnusableGyroRecordsCountNothing) {
    struct Row {
        const char *what;
        Record record;
        bool counts;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Row rows[] = {
        {"valid", gyroRecord(2000, GLOCGYRO_TYPE_RATE, 250, {10, 10}), true},
        {"validity bit clear", gyroRecord(2000, GLOCGYRO_TYPE_RATE, 250, {10, 10}, false), false},
        {"NaN sample", gyroRecord(2000, GLOCGYRO_TYPE_RATE, 250, {10, nan}), false},
        {"sample beyond the range", gyroRecord(2000, GLOCGYRO_TYPE_RATE, 250, {3e9f, 10}), false},
        {"five samples", gyroRecord(2000, GLOCGYRO_TYPE_RATE, 250, {10, 10}, true, 5), false},
        {"no samples", gyroRecord(2000, GLOCGYRO_TYPE_RATE, 250, {10, 10}, true, 0), false},
        {"negative interval", gyroRecord(2000, GLOCGYRO_TYPE_RATE, -250, {10, 10}), false},
        {"unknown type", gyroRecord(2000, 9, 250, {10, 10}), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        tagPIGYROQUEUE &later = g_stCalibrateSns.stScale.stLater;
        later.lCount = 0;
        Record r = row.record;
        feed(r);
        ASSERT_EQ(later.lCount, row.counts ? 1 : 0);
        if (row.counts) {
            EXPECT_EQ(later.astPart[0].llNeg + later.astPart[0].llPos, 20);
            EXPECT_EQ(later.astPart[0].lSamples, 2);
        }
    }
}

// In the GPS-only modes nothing is calibrated.
TEST_F(Calibration, GpsOnlyModesCalibrateNothing) {
    loc_UnInit();
    start(1);
    Drive drive(1000, 90.0, 50);
    drive.sensors.gyroScale = 1.03;
    drive.sensors.gyroDrift = 40;
    drive.straight(30);
    drive.turn(90, 10);
    drive.straight(60);
    EXPECT_EQ(pulse().lStreak, 0);
    EXPECT_EQ(zero().lStreak, 0);
    EXPECT_EQ(scale().lCount, 0);
    EXPECT_EQ(piCalibPulseRatio(), 1.0);
    EXPECT_EQ(piCalibZeroOffset(), 0);
    EXPECT_EQ(piCalibScaleFactor(), 1.0);
}

}  // namespace
