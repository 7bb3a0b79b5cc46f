// The location record writer and the sensor streams of a true trajectory:
// record bytes read back word by word against the layout the record table
// gives (not through locdata.h's structs), pulse streams of every
// positioning mode decoded with the metres per pulse of each mode and
// compared with the trajectory's own geometry, gyro streams of every type
// decoded by the engine's gyro conversion against the true turn, scale
// error and drift; the trace generator's correlated receiver noise; and
// loc-gen as a process on truth files written here.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/location/locdata.h"
#include "Engine/location/pi_sensor.h"
#include "tools/locwriter/loc_records.h"
#include "tools/locwriter/sensor_stream.h"
#include "tools/tracegen/tracegen.h"
#include "tests/support/run_tool.h"

namespace {

namespace fs = std::filesystem;
using namespace navi::tools;

constexpr double kPi = 3.14159265358979323846;
constexpr double kEarthRadius = 6371000.0;
constexpr double kMetresPerDegreeLat = kPi / 180.0 * kEarthRadius;

// ---- Reading records back by word -------------------------------------------------------

int32_t Word(const LocBytes &b, size_t word)
{
    int32_t v = 0;
    if ((word + 1) * 4 <= b.size()) std::memcpy(&v, b.data() + word * 4, 4);
    return v;
}

float FloatWord(const LocBytes &b, size_t word)
{
    float v = 0;
    if ((word + 1) * 4 <= b.size()) std::memcpy(&v, b.data() + word * 4, 4);
    return v;
}

// Every word of b outside the listed ones is zero.
void ExpectOtherWordsZero(const LocBytes &b, const std::vector<size_t> &used, const std::string &what)
{
    for (size_t w = 0; w * 4 < b.size(); ++w) {
        if (std::find(used.begin(), used.end(), w) != used.end()) continue;
        EXPECT_EQ(Word(b, w), 0) << what << " word " << w;
    }
}

// ---- Record bytes -----------------------------------------------------------------------

TEST(LocRecords, EveryKindHasItsLengthKindAndTimeWord)
{
    constexpr uint32_t kTime = 0xA1B2C3D4u;
    struct Case {
        const char *name;
        LocBytes bytes;
        int32_t kind;
        size_t length;
        size_t timeWord;
    };
    const std::array<float, 12> twelve{};
    const std::array<float, 4> four{1, 2, 3, 4};
    const Case cases[] = {
        {"fix", locFix(11500000, 48100000, kTime), 1, 36, 8},
        {"fix kernel", locFixKernel(11500000, 48100000, 1, 2, kTime), 1, 36, 8},
        {"nmea", locNmea("$GPRMC", kTime), 2, 136, 33},
        {"course", locCourse(12.5f, kTime), 3, 12, 2},
        {"speed", locSpeed(50.0f, kTime), 4, 12, 2},
        {"satellites", locSatellites(8, kTime), 5, 12, 2},
        {"altitude", locAltitude(30.0f, kTime), 6, 12, 2},
        {"date", locDateTime(2014, 1, 31, 12, 0, 0, kTime), 7, 32, 7},
        {"precision", locPrecision(80.0f, 1.0f, 2.0f, kTime), 8, 20, 4},
        {"status", locStatus('A', kTime), 9, 12, 2},
        {"compass host", locCompass(2, 45.0f, kTime), 10, 16, 1},
        {"compass kernel", locCompassKernel(2, 45.0f, kTime), 10, 16, 3},
        {"sensor", locSensor(twelve, 5, kTime), 11, 72, 17},
        {"mode", locMode('S', kTime), 12, 12, 2},
        {"gyro host", locGyro(GLOCGYRO_MakeA(0, 4), 25, four, kTime), 13, 76, 1},
        {"gyro kernel", locGyroKernel(1, GLOCGYRO_MakeA(0, 4), 25, four, kTime), 13, 76, 18},
        {"pulse host", locPulse(0, 7, kTime), 14, 20, 1},
        {"pulse kernel", locPulseKernel(0, 7, kTime), 14, 20, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.bytes.size(), c.length);
        EXPECT_EQ(static_cast<int32_t>(c.length), GLOCDATA_RecordLength(c.kind));
        EXPECT_EQ(Word(c.bytes, 0), c.kind);
        EXPECT_EQ(static_cast<uint32_t>(Word(c.bytes, c.timeWord)), kTime);
        // The kernel area: the record at its head, zero behind it.
        const LocKernelArea area = locKernelArea(c.bytes);
        ASSERT_EQ(area.size(), 136u);
        EXPECT_EQ(std::memcmp(area.data(), c.bytes.data(), c.length), 0);
        for (size_t k = c.length; k < area.size(); ++k) ASSERT_EQ(area[k], 0) << k;
    }
    for (const int32_t kind : {15, 16, 18}) {
        const LocBytes b = locKindOnly(kind);
        ASSERT_EQ(b.size(), 4u);
        EXPECT_EQ(Word(b, 0), kind);
    }
}

// Kinds 10, 13 and 14 in both forms, word by word: the host's form puts the
// time in word 1, the kernel's moves it to the end and the gyro's b behind
// the readings.
TEST(LocRecords, HostAndKernelFormsOfCompassGyroAndPulse)
{
    constexpr uint32_t kTime = 123456;
    const LocBytes compassHost = locCompass(3, 271.5f, kTime);
    EXPECT_EQ(Word(compassHost, 2), 3);
    EXPECT_EQ(FloatWord(compassHost, 3), 271.5f);
    const LocBytes compassKernel = locCompassKernel(3, 271.5f, kTime);
    EXPECT_EQ(compassKernel[4], 3);
    EXPECT_EQ(compassKernel[5] | compassKernel[6] | compassKernel[7], 0);
    EXPECT_EQ(FloatWord(compassKernel, 2), 271.5f);

    const int32_t a = GLOCGYRO_MakeA(GLOCGYRO_TYPE_ADC12, 3);
    EXPECT_EQ(a, 1 | 3 << 8);
    const std::array<float, 4> readings{2048.0f, 2050.0f, 2046.0f, 0.0f};
    const LocBytes gyroHost = locGyro(a, 33, readings, kTime);
    EXPECT_EQ(static_cast<uint32_t>(Word(gyroHost, 1)), kTime);
    EXPECT_EQ(Word(gyroHost, 2), a);
    EXPECT_EQ(Word(gyroHost, 3), 33);
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(FloatWord(gyroHost, 4 + k), readings[k]);
    ExpectOtherWordsZero(gyroHost, {0, 1, 2, 3, 4, 5, 6, 7}, "gyro host");
    const LocBytes gyroKernel = locGyroKernel(GLOCGYRO_VALID, a, 33, readings, kTime);
    EXPECT_EQ(Word(gyroKernel, 1), 1);
    EXPECT_EQ(Word(gyroKernel, 2), a);
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(FloatWord(gyroKernel, 8 + k), readings[k]);
    EXPECT_EQ(Word(gyroKernel, 17), 33);
    EXPECT_EQ(static_cast<uint32_t>(Word(gyroKernel, 18)), kTime);
    ExpectOtherWordsZero(gyroKernel, {0, 1, 2, 8, 9, 10, 11, 17, 18}, "gyro kernel");

    const LocBytes pulseHost = locPulse(GLOCPULSE_TYPE_DISTANCE, -37, kTime);
    EXPECT_EQ(Word(pulseHost, 2), 2);
    EXPECT_EQ(Word(pulseHost, 3), -37);
    EXPECT_EQ(Word(pulseHost, 4), 0);
    const LocBytes pulseKernel = locPulseKernel(GLOCPULSE_TYPE_DISTANCE, -37, kTime);
    EXPECT_EQ(Word(pulseKernel, 1), 0);
    EXPECT_EQ(Word(pulseKernel, 2), 2);
    EXPECT_EQ(Word(pulseKernel, 3), -37);
}

TEST(LocRecords, FixLettersMagnitudesAndSentenceCut)
{
    const LocBytes west = locFix(-73985000, -40750000, 1);
    EXPECT_EQ(west[4], 'S');
    EXPECT_EQ(west[5], 'W');
    EXPECT_EQ(Word(west, 5), -73985000);  // longitude
    EXPECT_EQ(Word(west, 6), -40750000);  // latitude
    const LocBytes bare = locFix(-73985000, -40750000, 1, true);
    EXPECT_EQ(bare[4], 'S');
    EXPECT_EQ(bare[5], 'W');
    EXPECT_EQ(Word(bare, 5), 73985000);
    EXPECT_EQ(Word(bare, 6), 40750000);
    const LocBytes kernel = locFixKernel(11500000, 48100000, 11499000, 48101000, 1);
    EXPECT_EQ(kernel[4], 'N');
    EXPECT_EQ(kernel[5], 'E');
    EXPECT_EQ(Word(kernel, 2), 11499000);  // x
    EXPECT_EQ(Word(kernel, 3), 48101000);  // y

    const LocBytes sentence = locNmea(std::string(200, 'x'), 9);
    EXPECT_EQ(std::strlen(reinterpret_cast<const char *>(sentence.data() + 4)), 127u);
    EXPECT_EQ(Word(sentence, 33), 9);
}

// ---- A known trajectory -----------------------------------------------------------------

// In metres on a flat patch (east, north), driven at 10 Hz: 500 m north at
// 10 m/s, a right-hand quarter circle of radius kArcRadius at 5 m/s (ending
// eastbound), five seconds standing, then 20 m backwards at 2 m/s.
constexpr double kLat0 = 48.1;
constexpr double kLon0 = 11.5;
constexpr double kStraight = 500.0;
constexpr double kArcRadius = 40.0;
constexpr double kBackwards = 20.0;
constexpr int64_t kStraightEndMs = 50000;
constexpr int64_t kArcEndMs = kStraightEndMs + 12566;  // quarter circle of 40 m at 5 m/s: 12.566 s
constexpr int64_t kStopEndMs = kArcEndMs + 5034;       // ends on a whole 100 ms (67,600)
constexpr int64_t kEndMs = kStopEndMs + 10000;
const double kArcLength = kPi / 2.0 * kArcRadius;

struct Pose {
    double east;
    double north;
    double heading;
    double along;  // signed metres driven
    bool backwards;
};

Pose TruePose(int64_t ms)
{
    const double t = static_cast<double>(ms) / 1000.0;
    if (ms <= kStraightEndMs) return {0.0, 10.0 * t, 0.0, 10.0 * t, false};
    if (ms <= kArcEndMs) {
        const double s = std::min(kArcLength, 5.0 * (t - kStraightEndMs / 1000.0));
        const double angle = s / kArcRadius;  // radians turned clockwise
        return {kArcRadius - kArcRadius * std::cos(angle), kStraight + kArcRadius * std::sin(angle),
                angle * 180.0 / kPi, kStraight + s, false};
    }
    const Pose end = {kArcRadius, kStraight + kArcRadius, 90.0, kStraight + kArcLength, false};
    if (ms <= kStopEndMs) return end;
    const double back = 2.0 * (t - kStopEndMs / 1000.0);
    return {end.east - back, end.north, 90.0, end.along - back, true};
}

SensorPose ToSensorPose(int64_t ms, const Pose &p)
{
    SensorPose s;
    s.timeMs = ms;
    s.lat = kLat0 + p.north / kMetresPerDegreeLat;
    s.lon = kLon0 + p.east / (kMetresPerDegreeLat * std::cos(s.lat * kPi / 180.0));
    s.heading = p.heading;
    s.backwards = p.backwards;
    return s;
}

std::vector<SensorPose> KnownDrive()
{
    std::vector<SensorPose> poses;
    for (int64_t ms = 0; ms <= kEndMs; ms += 100) poses.push_back(ToSensorPose(ms, TruePose(ms)));
    return poses;
}

// ---- Pulse streams ----------------------------------------------------------------------

// Every positioning mode: the pulses decoded with the mode's metres per
// pulse (or 0.1 m for the distance sensor) times the ratio follow the
// signed distance driven within one pulse at every record, so the forward
// drive reads 500 m + the arc and the reversing stretch -20 m.
TEST(LocSensorStream, PulsesOfEveryModeAddUpToTheDistanceDriven)
{
    struct Case {
        int32_t mode;
        double metres;  // per pulse count, or per unit of the distance sensor
        int32_t type;
    };
    const Case cases[] = {{3, 0.243, 0}, {4, 0.3924, 0}, {5, 0.0702, 0}, {6, 0.0226, 0}, {7, 0.0411, 0}, {8, 0.1, 2}};
    constexpr double kRatio = 1.05;
    const std::vector<SensorPose> poses = KnownDrive();
    for (const Case &c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        SensorOptions options;
        options.mode = c.mode;
        options.pulseRatio = kRatio;
        options.clockStartMs = 1000;
        std::vector<SensorRecord> records;
        int32_t clamped = -1;
        std::string why;
        ASSERT_TRUE(makeSensorStream(poses, options, &records, &clamped, &why)) << why;
        EXPECT_EQ(clamped, 0);
        ASSERT_EQ(records.size(), 2u * static_cast<size_t>(kEndMs / 100));
        const double pulse = c.metres * kRatio;
        double sum = 0.0;
        double atStop = 0.0;
        int32_t pulses = 0;
        for (const SensorRecord &r : records) {
            if (r.kind != GLOCDATA_PULSE) continue;
            ++pulses;
            const int64_t ms = 100 * pulses;
            ASSERT_EQ(r.timeMs, 1000u + static_cast<uint32_t>(ms));
            ASSERT_EQ(r.a, c.type);
            sum += r.b * pulse;
            ASSERT_NEAR(sum, TruePose(ms).along, pulse) << ms;
            if (ms > kArcEndMs + 100 && ms <= kStopEndMs) {
                EXPECT_EQ(r.b, 0) << "standing at " << ms;
            }
            if (ms > kStopEndMs) {
                EXPECT_LE(r.b, 0) << "reversing at " << ms;
            }
            if (ms == kStopEndMs) atStop = sum;
        }
        EXPECT_NEAR(atStop, kStraight + kArcLength, pulse);
        EXPECT_NEAR(sum - atStop, -kBackwards, pulse);
    }
}

// ---- Gyro streams -----------------------------------------------------------------------

// The engine's conversion of one record's samples (the zero offset 0).
std::vector<int32_t> EngineChanges(const SensorRecord &r)
{
    g_stDrGlobalVar.dGyroZero = 0.0;
    const int32_t count = GLOCGYRO_Count(r.a);
    std::vector<int32_t> out(static_cast<size_t>(count), 0);
    piCalGyroAzi(GLOCGYRO_Type(r.a), count, r.b, r.samples.data(), out.data());
    return out;
}

// Every gyro type: the samples, converted by the engine, add up to the true
// turn x (1 + e) + drift x time within one quantum of the type at every
// record; undoing the drift with the expected zero offset and the scale
// error with the expected scale factor gives the true turn back.
TEST(LocSensorStream, GyroOfEveryTypeReadsTheTurnWithScaleErrorAndDrift)
{
    struct Case {
        int32_t type;
        int32_t samples;
        double quantum;  // the widest step between readable changes, 1e-4 degree
    };
    // Type 1 reads (v - 2,048) x 0.001220703125 V / 25 mV per deg/s over b ms:
    // b x 0.48828125 per step; type 3 a whole 1e-4 degree at b <= 100 ms;
    // type 4 steps of 800 or 900 (trunc(s x 8.75) x 100).
    const Case cases[] = {
        {0, 4, 1.0}, {1, 4, 25 * 0.48828125}, {1, 1, 100 * 0.48828125}, {2, 4, 1.0},
        {3, 4, 1.0}, {3, 2, 1.0},             {4, 4, 900.0},
    };
    constexpr double kScaleError = 0.03;
    constexpr double kDrift = 0.4;  // degrees per second
    const std::vector<SensorPose> poses = KnownDrive();
    for (const Case &c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " samples " + std::to_string(c.samples));
        SensorOptions options;
        options.gyroType = c.type;
        options.samples = c.samples;
        options.scaleError = kScaleError;
        options.driftDps = kDrift;
        std::vector<SensorRecord> records;
        int32_t clamped = -1;
        std::string why;
        ASSERT_TRUE(makeSensorStream(poses, options, &records, &clamped, &why)) << why;
        EXPECT_EQ(clamped, 0);
        const int32_t interval = 100 / c.samples;
        double sum = 0.0;
        int64_t count = 0;
        int32_t gyros = 0;
        for (const SensorRecord &r : records) {
            if (r.kind != GLOCDATA_GYRO) continue;
            ++gyros;
            const int64_t ms = 100 * gyros;
            ASSERT_EQ(r.a, c.type | c.samples << 8);
            ASSERT_EQ(r.b, interval);
            ASSERT_EQ(r.gyroUsed, 1);
            for (int32_t k = c.samples; k < 4; ++k) EXPECT_EQ(r.samples[static_cast<size_t>(k)], 0);
            for (const int32_t change : EngineChanges(r)) sum += change;
            count += c.samples;
            // Clockwise turn in 1e-4 degree, and the drift over the time.
            const double expected = TruePose(ms).heading * 10000.0 * (1.0 + kScaleError) + kDrift * ms * 10.0;
            ASSERT_NEAR(sum, expected, c.quantum) << ms;
        }
        ASSERT_EQ(gyros, kEndMs / 100);
        const double offset = expectedGyroZeroOffset(kDrift, interval);
        EXPECT_DOUBLE_EQ(offset, -kDrift * interval * 10.0);
        const double corrected = (sum + offset * static_cast<double>(count)) * expectedGyroScaleFactor(kScaleError);
        EXPECT_NEAR(corrected, 900000.0, c.quantum);
    }
}

// A 12-bit gyro with no errors reads exactly 2,048 while the car drives
// straight or stands; a turn faster than its range is cut to 0..4,096 and
// counted.
TEST(LocSensorStream, TwelveBitGyroRestsAt2048AndClampsFastTurns)
{
    SensorOptions options;
    options.gyroType = GLOCGYRO_TYPE_ADC12;
    std::vector<SensorRecord> records;
    int32_t clamped = -1;
    std::string why;
    ASSERT_TRUE(makeSensorStream(KnownDrive(), options, &records, &clamped, &why)) << why;
    EXPECT_EQ(clamped, 0);
    int32_t gyros = 0;
    int32_t atRest = 0;
    for (const SensorRecord &r : records) {
        if (r.kind != GLOCDATA_GYRO) continue;
        const int64_t ms = 100 * ++gyros;
        if (ms <= kStraightEndMs || ms > kArcEndMs + 100) {
            for (const int32_t s : r.samples) ASSERT_EQ(s, 2048) << ms;
            ++atRest;
        }
    }
    EXPECT_GT(atRest, 600);

    // Spinning at 300 degrees per second, beyond the 100 degrees per second
    // the converter can read, and back to rest.
    std::vector<SensorPose> spin;
    for (int64_t ms = 0; ms <= 2000; ms += 100) {
        SensorPose p;
        p.timeMs = ms;
        p.lat = kLat0;
        p.lon = kLon0;
        p.heading = std::fmod(0.3 * static_cast<double>(std::min<int64_t>(ms, 1000)), 360.0);
        spin.push_back(p);
    }
    ASSERT_TRUE(makeSensorStream(spin, options, &records, &clamped, &why)) << why;
    EXPECT_EQ(clamped, 40);  // the first second's samples
    for (const SensorRecord &r : records) {
        if (r.kind != GLOCDATA_GYRO) continue;
        for (const int32_t s : r.samples) EXPECT_EQ(s, r.timeMs <= 1000 ? 4096 : 2048) << r.timeMs;
    }
}

TEST(LocSensorStream, KernelFormsCarryTheGyroSwitchAndBadInputIsRefused)
{
    std::vector<SensorPose> poses = KnownDrive();
    poses.resize(30);
    SensorOptions options;
    options.gyroUsed = 0;
    std::vector<SensorRecord> records;
    std::string why;
    ASSERT_TRUE(makeSensorStream(poses, options, &records, nullptr, &why)) << why;
    ASSERT_EQ(records.size(), 58u);
    for (const SensorRecord &r : records) {
        const LocBytes host = sensorHostBytes(r);
        const LocBytes kernel = sensorKernelBytes(r);
        ASSERT_EQ(host.size(), static_cast<size_t>(GLOCDATA_RecordLength(r.kind)));
        ASSERT_EQ(kernel.size(), host.size());
        EXPECT_EQ(static_cast<uint32_t>(Word(host, 1)), r.timeMs);
        EXPECT_EQ(Word(host, 2), r.a);
        EXPECT_EQ(Word(host, 3), r.b);
        if (r.kind == GLOCDATA_GYRO) {
            EXPECT_EQ(Word(kernel, 1), 0);  // gyro switch off
            EXPECT_EQ(Word(kernel, 17), r.b);
            for (size_t k = 0; k < 4; ++k) EXPECT_EQ(FloatWord(kernel, 8 + k), static_cast<float>(r.samples[k]));
        } else {
            EXPECT_EQ(Word(kernel, 3), r.b);
        }
    }

    struct Bad {
        const char *what;
        void (*change)(SensorOptions *);
    };
    const Bad bad[] = {
        {"mode 2", [](SensorOptions *o) { o->mode = 2; }},
        {"mode 9", [](SensorOptions *o) { o->mode = 9; }},
        {"gyro 5", [](SensorOptions *o) { o->gyroType = 5; }},
        {"period 0", [](SensorOptions *o) { o->periodMs = 0; }},
        {"samples 0", [](SensorOptions *o) { o->samples = 0; }},
        {"samples 5", [](SensorOptions *o) { o->samples = 5; }},
        {"samples 3 of 100 ms", [](SensorOptions *o) { o->samples = 3; }},
        {"ratio 0", [](SensorOptions *o) { o->pulseRatio = 0.0; }},
        {"scale -1", [](SensorOptions *o) { o->scaleError = -1.0; }},
        {"drift NaN", [](SensorOptions *o) { o->driftDps = std::nan(""); }},
    };
    for (const Bad &b : bad) {
        SensorOptions o;
        b.change(&o);
        why.clear();
        EXPECT_FALSE(makeSensorStream(poses, o, &records, nullptr, &why)) << b.what;
        EXPECT_FALSE(why.empty()) << b.what;
        EXPECT_TRUE(records.empty()) << b.what;
    }
    std::swap(poses[3], poses[4]);
    EXPECT_FALSE(makeSensorStream(poses, SensorOptions{}, &records, nullptr, &why));
    poses.resize(1);
    EXPECT_TRUE(makeSensorStream(poses, SensorOptions{}, &records, nullptr, &why));
    EXPECT_TRUE(records.empty());
}

// ---- Correlated receiver noise ----------------------------------------------------------

std::vector<TruthFix> StandingTruth(int count)
{
    std::vector<TruthFix> truth;
    for (int k = 0; k < count; ++k) {
        TruthFix t;
        t.timeMs = 1000LL * k;
        t.lat = kLat0;
        t.lon = kLon0;
        truth.push_back(t);
    }
    return truth;
}

struct AxisStats {
    double sigma;      // of the offsets
    double stepSigma;  // of the change from fix to fix
};

AxisStats NorthStats(const std::vector<NmeaFix> &fixes)
{
    double sum = 0, sum2 = 0, step2 = 0;
    for (size_t k = 0; k < fixes.size(); ++k) {
        const double north = (fixes[k].lat - kLat0) * kMetresPerDegreeLat;
        sum += north;
        sum2 += north * north;
        if (k > 0) {
            const double d = north - (fixes[k - 1].lat - kLat0) * kMetresPerDegreeLat;
            step2 += d * d;
        }
    }
    const double n = static_cast<double>(fixes.size());
    return {std::sqrt(sum2 / n - (sum / n) * (sum / n)), std::sqrt(step2 / (n - 1))};
}

// With a correlation time of 30 s, fixes one second apart move by about
// sigma x sqrt(2 (1 - exp(-1/30))) = 0.26 sigma instead of sigma x sqrt(2),
// while the error over a long run keeps its sigma.
TEST(TraceCorrelatedNoise, CorrelatedErrorDriftsSlowlyWithTheSameSigma)
{
    const std::vector<TruthFix> truth = StandingTruth(20000);
    NoiseOptions independent;
    independent.seed = 11;
    NoiseOptions correlated = independent;
    correlated.correlationSeconds = 30.0;
    const AxisStats i = NorthStats(noisyFixes(truth, independent));
    const AxisStats c = NorthStats(noisyFixes(truth, correlated));
    EXPECT_NEAR(i.sigma, 5.0, 0.2);
    EXPECT_NEAR(i.stepSigma, 5.0 * std::sqrt(2.0), 0.3);
    EXPECT_NEAR(c.sigma, 5.0, 0.75);
    EXPECT_NEAR(c.stepSigma, 5.0 * std::sqrt(2.0 * (1.0 - std::exp(-1.0 / 30.0))), 0.15);
    EXPECT_LT(c.stepSigma, 0.4 * 5.0 * std::sqrt(2.0));
}

// Without a correlation time the noise is what it was before the option
// came: the digest and first fix of a drive taken before it, and the same
// fixes as with the defaults.
TEST(TraceCorrelatedNoise, NoCorrelationKeepsTheEarlierOutput)
{
    std::vector<TruthFix> truth;
    for (int k = 0; k < 200; ++k) {
        TruthFix t;
        t.timeMs = 1000LL * k;
        t.lat = 48.1;
        t.lon = 11.5 + 0.0001 * (k < 100 ? k : 100);
        t.heading = 90.0;
        t.speedKmh = k < 100 ? 36.0 : 0.0;
        truth.push_back(t);
    }
    NoiseOptions options;
    options.seed = 7;
    NoiseOptions zero = options;
    zero.correlationSeconds = 0.0;
    const std::vector<NmeaFix> fixes = noisyFixes(truth, zero);
    std::string text;
    char line[200];
    for (const NmeaFix &f : fixes) {
        std::snprintf(line, sizeof line, "%.12f %.12f %.9f %.9f %.9f\n", f.lat, f.lon, f.course, f.speedKmh, f.hdop);
        text += line;
    }
    uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (const unsigned char ch : text) {
        hash ^= ch;
        hash *= 1099511628211ull;
    }
    EXPECT_EQ(text.substr(0, text.find('\n')), "48.100100971905 11.500021674008 89.111758966 36.639896378 0.975363690");
    EXPECT_EQ(hash, 0xc71bbd50e1a3dd32ull);
    const std::vector<NmeaFix> defaults = noisyFixes(truth, options);
    ASSERT_EQ(defaults.size(), fixes.size());
    for (size_t k = 0; k < fixes.size(); ++k) {
        EXPECT_EQ(defaults[k].lat, fixes[k].lat);
        EXPECT_EQ(defaults[k].lon, fixes[k].lon);
    }
}

// ---- loc-gen ----------------------------------------------------------------------------

using Outcome = navi::testsupport::ToolOutcome;

class LocGen : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("locgen-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    Outcome run(const std::vector<std::string> &args)
    {
        return navi::testsupport::RunTool(LOC_GEN_EXE, args, dir_);
    }
    // A truth file of the drive north then east at 1 Hz (100 m north at
    // 10 m/s, then 100 m east), as trace-gen writes one.
    std::string writeTruth()
    {
        const fs::path path = dir_ / "drive.truth";
        std::ofstream out(path);
        for (int k = 0; k <= 20; ++k) {
            const double north = k <= 10 ? 10.0 * k : 100.0;
            const double east = k <= 10 ? 0.0 : 10.0 * (k - 10);
            const double lat = kLat0 + north / kMetresPerDegreeLat;
            const double lon = kLon0 + east / (kMetresPerDegreeLat * std::cos(lat * kPi / 180.0));
            char line[120];
            std::snprintf(line, sizeof line, "%lld %.7f %.7f 1.2.0.3.%d 1\n", 1391169600000LL + 1000LL * k, lon, lat,
                          k);
            out << line;
        }
        return path.string();
    }
    fs::path dir_;
};

TEST_F(LocGen, PrintsTheStreamOfATruthFile)
{
    const std::string truth = writeTruth();
    const Outcome r = run({"--truth", truth, "--mode", "8", "--gyro", "0", "--ratio", "1.25"});
    ASSERT_EQ(r.exit, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    int pulses = 0, gyros = 0;
    double metres = 0.0, turn = 0.0;
    while (std::getline(lines, line)) {
        char kind[8] = {};
        unsigned time = 0;
        int a = 0, b = 0, s[4] = {};
        if (std::strncmp(line.c_str(), "pulse", 5) == 0) {
            ASSERT_EQ(std::sscanf(line.c_str(), "%7s %u %d %d", kind, &time, &a, &b), 4) << line;
            ++pulses;
            EXPECT_EQ(time, 100u * static_cast<unsigned>(pulses));
            EXPECT_EQ(a, 2);
            metres += b * 0.1 * 1.25;
        } else {
            ASSERT_EQ(std::sscanf(line.c_str(), "%7s %u %d %d %d %d %d %d", kind, &time, &a, &b, &s[0], &s[1], &s[2],
                                  &s[3]),
                      8)
                << line;
            EXPECT_STREQ(kind, "gyro");
            ++gyros;
            EXPECT_EQ(time, 100u * static_cast<unsigned>(gyros));
            EXPECT_EQ(a, 0 | 4 << 8);
            EXPECT_EQ(b, 25);
            for (const int v : s) turn += v;
        }
    }
    EXPECT_EQ(pulses, 200);
    EXPECT_EQ(gyros, 200);
    // The positions carry 1e-7 degree (about a centimetre each).
    EXPECT_NEAR(metres, 200.0, 0.125 + 0.05);
    // North to east: a right turn of 90 degrees.
    EXPECT_NEAR(turn, 900000.0, 2.0);
}

TEST_F(LocGen, RefusesBadArgumentsAndMissingFiles)
{
    const std::string truth = writeTruth();
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--mode", "3", "--gyro", "0"},
        {"--truth", truth, "--gyro", "0"},
        {"--truth", truth, "--mode", "9", "--gyro", "0"},
        {"--truth", truth, "--mode", "3", "--gyro", "5"},
        {"--truth", truth, "--mode", "3", "--gyro", "x"},
        {"--truth", truth, "--mode", "3", "--gyro", "0", "--samples", "3"},
        {"--truth", truth, "--mode", "3", "--gyro", "0", "--ratio", "0"},
        {"--truth", truth, "--mode", "3", "--gyro", "0", "--period"},
        {"--truth", truth, "--mode", "3", "--gyro", "0", "--mode", "4"},
        {"--truth", truth, "--mode", "3", "--gyro", "0", "--speed", "4"},
    };
    for (const auto &args : bad) {
        const Outcome r = run(args);
        std::string all;
        for (const std::string &a : args) all += a + " ";
        EXPECT_EQ(r.exit, 2) << all;
        EXPECT_NE(r.err.find("usage"), std::string::npos) << all;
        EXPECT_TRUE(r.out.empty()) << all;
    }
    const Outcome missing = run({"--truth", (dir_ / "none.truth").string(), "--mode", "3", "--gyro", "0"});
    EXPECT_EQ(missing.exit, 1);
    EXPECT_NE(missing.err.find("none.truth"), std::string::npos);
    EXPECT_TRUE(missing.out.empty());
}

}  // namespace
