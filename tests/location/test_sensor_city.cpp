// Sensor-aided positioning on the build tree's sample city (navi-data/data/,
// written by the navi-city target): drives of the trace generator sampled
// ten times a second, the wheel-pulse and gyro records the locwriter makes of
// the same truth, and the fixes of a realistic receiver once a second, fed
// in time order through the kernel facade in the sensor positioning modes.
//
// The receiver: 5 m of position error per axis that drifts with a
// correlation time of 25 s (a real receiver's error wanders slowly rather
// than jumping from fix to fix), 1 degree of course noise and 0.5 km/h of
// speed noise (Doppler measurements, good at driving speeds).
//
// Expectations come from the truth: where the car really is and where it
// faces, whether it stands, turns, drives straight or reverses, the pulse
// ratio, drift and scale error put into the sensors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Engine/data/dbl.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/location/cm_kernel.h"
#include "Engine/location/loc_kernel.h"
#include "Engine/location/loc_match.h"
#include "Engine/location/pi_calib.h"
#include "Engine/location/pi_sensor.h"
#include "mek_forward_targets.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/support/map_data.h"
#include "tests/support/sensor_eval.h"

namespace nt = navi::tools;
using navi::test::EvalEvent;
using navi::test::SensorDrive;
using navi::test::SensorRun;
using navi::test::SensorTick;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The receiver (see the file comment).
nt::NoiseOptions receiver() {
    nt::NoiseOptions n;
    n.sigmaM = 5.0;
    n.correlationSeconds = 25.0;
    n.courseSigmaDeg = 1.0;
    n.speedSigmaKmh = 0.5;
    return n;
}

// The receiver of the calibration drive: a car receiver as it reports fixes
// while driving. Its position comes out of its own filter, so the error
// (atmosphere, orbits, multipath of the same buildings) wanders over minutes
// rather than seconds: 5 m per axis with a correlation time of 100 s. Its
// course and speed come from the Doppler velocity, good to about 0.1 m/s:
// at 20 km/h (5.6 m/s) that is half a degree, at the 30 to 60 km/h of the
// calibration stretches 0.1 to 0.3 degree, so 0.3 degree of course noise,
// and 0.5 km/h of speed noise as above. The other tests keep the harsher
// receiver of the file comment (what they check must hold with it).
nt::NoiseOptions carReceiver() {
    nt::NoiseOptions n = receiver();
    n.correlationSeconds = 100.0;
    n.courseSigmaDeg = 0.3;
    return n;
}

// Metres between two points given in degrees.
double metres(double lon1, double lat1, double lon2, double lat2) {
    const tagGPOINT a{static_cast<int32_t>(std::lround(lon1 * 1e6)), static_cast<int32_t>(std::lround(lat1 * 1e6)), 0};
    const tagGPOINT b{static_cast<int32_t>(std::lround(lon2 * 1e6)), static_cast<int32_t>(std::lround(lat2 * 1e6)), 0};
    return nt::graphDistance(a, b);
}

double headingGap(double a, double b) { return nt::headingDifference(a, b); }

// Sensor records of a drive's poses; the stream must be made whole.
std::vector<nt::SensorRecord> sensorRecords(const std::vector<nt::SensorPose> &poses, nt::SensorOptions options) {
    options.clockStartMs = navi::test::kSensorClockStartMs;
    std::vector<nt::SensorRecord> records;
    int32_t clamped = 0;
    std::string why;
    EXPECT_TRUE(nt::makeSensorStream(poses, options, &records, &clamped, &why)) << why;
    EXPECT_EQ(clamped, 0);
    return records;
}

class SensorCity : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        graph_ = new nt::RoadGraph;
        std::string error;
        ASSERT_TRUE(nt::loadRoadGraph(NAVI_CITY_DATA, graph_, &error)) << error;
        ASSERT_TRUE(navi::test::openMapData(NAVI_CITY_DATA, &error)) << error;
    }
    static void TearDownTestSuite() {
        navi::test::closeMapData();
        delete graph_;
        graph_ = nullptr;
    }
    void SetUp() override { locmatch_ResetTable(); }

    static const nt::RoadGraph &graph() { return *graph_; }

    static SensorDrive drive(nt::DriveKind kind, uint32_t seed, double minMetres = 3000.0, double maxMetres = 6000.0,
                             const nt::NoiseOptions &noise = receiver(), bool sensorCourse = false) {
        SensorDrive d;
        EXPECT_TRUE(navi::test::makeSensorDrive(graph(), kind, seed, minMetres, maxMetres, noise, &d, sensorCourse));
        return d;
    }

    // A run that starts the car where the drive starts, facing its way.
    static SensorRun runOf(const SensorDrive &d, int32_t mode, const std::vector<nt::SensorRecord> *records) {
        SensorRun run;
        run.mode = mode;
        run.fixes = &d.fixes;
        run.records = records;
        run.startLon = d.truth.front().lon;
        run.startLat = d.truth.front().lat;
        run.startHeading = d.truth.front().heading;
        return run;
    }

    static nt::RoadGraph *graph_;
};

nt::RoadGraph *SensorCity::graph_ = nullptr;

// ---- Distance and heading of every sensor set ----------------------------------------------------

// With GPS only while the car stands at the start, every positioning mode
// and gyro type reckons the car over the first 200 m and a turn of more
// than 60 degrees (a calibrated stream: only the conversions are under test)
// to within 3 m of where it truly is and 2 degrees of where it faces.
TEST_F(SensorCity, EveryModeAndGyroTypeReckonsDistanceAndHeading) {
    // The first plain drive that turns within its first 250 m.
    SensorDrive d;
    size_t end = 0;
    for (uint32_t seed = 100; seed < 200 && end == 0; ++seed) {
        d = drive(nt::DriveKind::Plain, seed, 1000.0, 2000.0);
        double along = 0.0;
        double turned = 0.0;
        for (size_t s = 1; s < d.seconds() && along < 250.0; ++s) {
            along += metres(d.truthAt(s - 1).lon, d.truthAt(s - 1).lat, d.truthAt(s).lon, d.truthAt(s).lat);
            turned = std::max(turned, headingGap(d.truthAt(s).heading, d.truth.front().heading));
            if (along >= 200.0 && turned > 60.0) end = s;
        }
    }
    ASSERT_GT(end, 0u);
    const nt::TruthFix &truth = d.truthAt(end);
    std::printf("seed %u: %zu s to the check\n", d.seed, end);
    std::vector<uint8_t> gps(d.seconds(), 0);
    for (size_t s = 0; s < d.seconds() && d.truthAt(s).speedKmh == 0.0; ++s) gps[s] = 1;

    for (int32_t mode = 3; mode <= 8; ++mode) {
        for (int32_t type = GLOCGYRO_TYPE_RATE; type <= GLOCGYRO_TYPE_DIGITAL; ++type) {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << ", gyro type " << type);
            nt::SensorOptions o;
            o.mode = mode;
            o.gyroType = type;
            const std::vector<nt::SensorRecord> records = sensorRecords(d.poses, o);
            SensorRun run = runOf(d, mode, &records);
            run.gps = gps;
            const std::vector<SensorTick> ticks = navi::test::sensorDriveMatches(graph(), run);
            ASSERT_EQ(ticks.size(), d.seconds());
            const SensorTick &car = ticks[end];
            const double off = metres(car.match.lon, car.match.lat, truth.lon, truth.lat);
            const double shownOff = metres(car.shownLon, car.shownLat, truth.lon, truth.lat);
            const double turn = headingGap(car.course, truth.heading);
            std::printf("mode %d type %d: %.2f m (shown %.2f m), %.2f deg, road %s\n", mode, type, off, shownOff,
                        turn, navi::test::matchIsRight(graph(), truth, car.match) ? "right" : "wrong");
            EXPECT_LT(off, 3.0);
            EXPECT_LT(turn, 2.0);
        }
    }
}

// ---- Move modes -----------------------------------------------------------------------------------

// A drive with stops, and at its end a reverse of 8 m at walking pace
// between two halts: the move mode read after every second agrees with
// what the car truly did over the seconds before (standing still for 3 s:
// standing; reversing for 3 s: backwards; turned by more than 30 degrees
// within 2 s while moving: turning; 8 s at 15 km/h or more within 4 degrees
// of one heading: straight). Every kind of second occurs.
TEST_F(SensorCity, MoveModesFollowWhatTheCarDoes) {
    SensorDrive d = drive(nt::DriveKind::Stops, 300, 2000.0, 3000.0);
    ASSERT_FALSE(d.truth.empty());
    const size_t driven = d.seconds();
    // The reverse: 3 s standing, 8 s backwards at 1 m/s, 4 s standing; no
    // receiver fix over it.
    {
        const nt::SensorPose end = d.poses.back();
        const double back = (end.heading + 180.0) * kPi / 180.0;
        const double mPerDegLat = 6371000.0 * kPi / 180.0;
        const double mPerDegLon = mPerDegLat * std::cos(end.lat * kPi / 180.0);
        const int steps = 15 * navi::test::kSensorTruthHz;
        for (int k = 1; k <= steps; ++k) {
            nt::SensorPose p = d.poses.back();
            p.timeMs = end.timeMs + k * 1000 / navi::test::kSensorTruthHz;
            const int moving = k - 3 * navi::test::kSensorTruthHz;
            p.backwards = moving > 0 && moving <= 8 * navi::test::kSensorTruthHz;
            p.speedKmh = p.backwards ? 3.6 : 0.0;
            if (p.backwards) {
                const double m = 1.0 / navi::test::kSensorTruthHz;
                p.lon += m * std::sin(back) / mPerDegLon;
                p.lat += m * std::cos(back) / mPerDegLat;
            }
            d.poses.push_back(p);
            nt::TruthFix t = d.truth.back();
            t.timeMs = p.timeMs;
            t.lon = p.lon;
            t.lat = p.lat;
            t.speedKmh = p.speedKmh;
            d.truth.push_back(t);
            if (k % navi::test::kSensorTruthHz == 0) {
                nt::NmeaFix f = d.fixes.back();
                f.timeMs = p.timeMs;
                d.fixes.push_back(f);
            }
        }
    }
    std::vector<uint8_t> gps(d.seconds(), 1);
    std::fill(gps.begin() + static_cast<ptrdiff_t>(driven), gps.end(), 0);
    nt::SensorOptions o;
    o.mode = 3;
    const std::vector<nt::SensorRecord> records = sensorRecords(d.poses, o);
    SensorRun run = runOf(d, 3, &records);
    run.gps = gps;
    const std::vector<SensorTick> ticks = navi::test::sensorDriveMatches(graph(), run);
    ASSERT_EQ(ticks.size(), d.seconds());

    // What the car did, from the poses the sensors saw (ten a second).
    const auto pose = [&](size_t second, int tenth) -> const nt::SensorPose & {
        return d.poses[second * navi::test::kSensorTruthHz - static_cast<size_t>(tenth)];
    };
    const auto standing = [&](size_t s) {
        for (int k = 0; k <= 30; ++k) {
            if (pose(s, k).lon != pose(s, 0).lon || pose(s, k).lat != pose(s, 0).lat) return false;
        }
        return true;
    };
    const auto reversing = [&](size_t s) {
        for (int k = 0; k < 30; ++k) {
            if (!pose(s, k).backwards) return false;
        }
        return true;
    };
    const auto turning = [&](size_t s) {
        for (int k = 0; k <= 20; ++k) {
            if (pose(s, k).speedKmh < 5.0) return false;
        }
        return headingGap(pose(s, 0).heading, pose(s, 20).heading) > 30.0;
    };
    const auto straight = [&](size_t s) {
        for (int k = 0; k <= 80; ++k) {
            if (pose(s, k).speedKmh < 15.0 || headingGap(pose(s, k).heading, pose(s, 0).heading) > 4.0) return false;
        }
        return true;
    };
    struct Kind {
        const char *name;
        int32_t mode;
        size_t seen = 0;
        size_t right = 0;
    } kinds[] = {{"standing", PI_MOVE_STANDING}, {"backwards", PI_MOVE_BACKWARDS}, {"turning", PI_MOVE_TURNING},
                 {"straight", PI_MOVE_STRAIGHT}};
    for (size_t s = 9; s < d.seconds(); ++s) {
        Kind *k = standing(s) ? &kinds[0] : reversing(s) ? &kinds[1] : turning(s) ? &kinds[2] : straight(s) ? &kinds[3] : nullptr;
        if (k == nullptr) continue;
        ++k->seen;
        if (ticks[s].moveMode == k->mode) {
            ++k->right;
        } else {
            ADD_FAILURE() << "second " << s << ": " << k->name << ", move mode " << ticks[s].moveMode;
        }
    }
    for (const Kind &k : kinds) {
        std::printf("%-9s %zu of %zu seconds\n", k.name, k.right, k.seen);
        EXPECT_GE(k.seen, 3u) << k.name;
    }
}

// ---- GPS resets -------------------------------------------------------------------------------------

// Half way through a drive the car is set by hand far from where it is:
// 700 m off, the next fixes (far from the car, close to each other, above
// 5 km/h) put it back onto the GPS as a far fix; 300 m off, a steady GPS
// track that runs away from the car does. Either way the car is back within
// 30 m of the truth within 20 s and then matched on the true road again.
TEST_F(SensorCity, FarAndSteadyGpsResetTheCar) {
    struct Row {
        double off;        // m north of the car
        const char *reason;
    } rows[] = {{700.0, "@MMD 15 "}, {300.0, "@MMD 18 "}};
    for (uint32_t seed : {600u, 601u, 602u}) {
        const SensorDrive d = drive(nt::DriveKind::Plain, seed);
        nt::SensorOptions o;
        o.mode = 3;
        const std::vector<nt::SensorRecord> records = sensorRecords(d.poses, o);
        // The first second after 120 s at 25 km/h or more.
        size_t at = 120;
        while (at < d.seconds() && d.truthAt(at).speedKmh < 25.0) ++at;
        ASSERT_LT(at + 60, d.seconds());
        for (const Row &row : rows) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << ", " << row.off << " m off");
            SensorRun run = runOf(d, 3, &records);
            run.beforeFix = [&](size_t s) {
                if (s != at) return;
                const tagCMPOSINFO &p = g_stPosInfo;
                const int32_t north = static_cast<int32_t>(std::lround(row.off / (6371000.0 * kPi / 180.0) * 1e6));
                loc_SetCarPos(p.x, p.y + north, 0, static_cast<float>(p.lAzi / 10000.0), 0, nullptr);
            };
            std::vector<EvalEvent> events;
            const std::vector<SensorTick> ticks = navi::test::sensorDriveMatches(graph(), run, &events);
            size_t resetAt = 0;
            for (const EvalEvent &e : events) {
                if (e.fix < at || resetAt != 0) continue;
                if (e.line.rfind("@MMD 15 ", 0) == 0 || e.line.rfind("@MMD 18 ", 0) == 0) {
                    EXPECT_EQ(e.line.rfind(row.reason, 0), 0u) << e.line;
                    resetAt = e.fix;
                }
            }
            ASSERT_GT(resetAt, 0u) << "no reset";
            EXPECT_LE(resetAt, at + 20);
            const nt::TruthFix &t = d.truthAt(resetAt);
            const double off = metres(ticks[resetAt].shownLon, ticks[resetAt].shownLat, t.lon, t.lat);
            std::printf("seed %u, %.0f m off at %zu s: reset after %zu s to %.1f m from the truth\n", seed, row.off, at,
                        resetAt - at, off);
            EXPECT_LT(off, 30.0);
            bool back = false;
            for (size_t s = resetAt; s < ticks.size() && s <= resetAt + 30 && !back; ++s) {
                back = navi::test::matchIsRight(graph(), d.truthAt(s), ticks[s].match);
            }
            EXPECT_TRUE(back) << "not on the true road within 30 s of the reset";
        }
    }
}

// ---- GPS outage -------------------------------------------------------------------------------------

// A 30 s GPS outage while driving on city streets (from the first second
// after 150 s at 20 km/h or more, on each of several drives; the receiver
// sends nothing, or void fixes), the wheel pulses and the gyro going on
// (calibrated): the sensor-aided car stays on the true road for at least
// 90 % of the outage seconds and ends it within 25 m of the truth. The
// GPS-only kernel, fed the same fixes, loses the road (on it for fewer
// of those seconds, or ending farther off).
TEST_F(SensorCity, ThirtySecondOutageKeepsTheCarOnTheRoad) {
    constexpr size_t kOutage = 30;
    for (const bool missing : {true, false}) {
        size_t gpsOnlyLost = 0;
        size_t drives = 0;
        for (uint32_t seed = 700; seed < 706; ++seed) {
            SensorDrive d = drive(nt::DriveKind::Plain, seed);
            size_t from = 150;
            while (from < d.seconds() && d.truthAt(from).speedKmh < 20.0) ++from;
            if (from + kOutage + 5 >= d.seconds()) continue;
            ++drives;
            SCOPED_TRACE(::testing::Message() << "seed " << seed << (missing ? ", no fixes" : ", void fixes")
                                              << " from " << from << " s");
            std::vector<uint8_t> gps(d.seconds(), 1);
            for (size_t s = from; s < from + kOutage; ++s) {
                if (missing) {
                    gps[s] = 0;
                } else {
                    d.fixes[s].status = 'V';
                }
            }
            nt::SensorOptions o;
            o.mode = 3;
            const std::vector<nt::SensorRecord> records = sensorRecords(d.poses, o);
            SensorRun run = runOf(d, 3, &records);
            run.gps = gps;
            const std::vector<SensorTick> sensor = navi::test::sensorDriveMatches(graph(), run);
            SensorRun gpsOnly = runOf(d, 0, nullptr);
            gpsOnly.gps = gps;
            const std::vector<SensorTick> plain = navi::test::sensorDriveMatches(graph(), gpsOnly);
            const auto score = [&](const std::vector<SensorTick> &ticks, size_t *onRoad, double *endOff) {
                *onRoad = 0;
                for (size_t s = from; s < from + kOutage; ++s) {
                    *onRoad += navi::test::matchIsRight(graph(), d.truthAt(s), ticks[s].match) ? 1 : 0;
                }
                const size_t last = from + kOutage - 1;
                *endOff = metres(ticks[last].match.lon, ticks[last].match.lat, d.truthAt(last).lon, d.truthAt(last).lat);
            };
            size_t onRoad = 0, plainOnRoad = 0;
            double endOff = 0.0, plainEndOff = 0.0;
            score(sensor, &onRoad, &endOff);
            score(plain, &plainOnRoad, &plainEndOff);
            std::printf("seed %u %s: sensors %zu/%zu s on the road, %.1f m off at the end; GPS only %zu s, %.1f m\n",
                        seed, missing ? "missing" : "void", onRoad, kOutage, endOff, plainOnRoad, plainEndOff);
            EXPECT_GE(onRoad * 10, kOutage * 9);
            EXPECT_LT(endOff, 25.0);
            if (plainOnRoad * 10 < kOutage * 9 || plainEndOff >= 25.0) ++gpsOnlyLost;
        }
        EXPECT_GE(drives, 4u);
        EXPECT_EQ(gpsOnlyLost, drives) << (missing ? "no fixes" : "void fixes");
    }
}

// ---- Calibration -----------------------------------------------------------------------------------

// A 20 to 30 km drive through the city with pulses counting 5 % short
// (true pulse ratio 1.05), a gyro drift of 0.3 degree per second clockwise
// (a cheap yaw-rate sensor's uncompensated bias, slow enough for the
// sensor change to treat as drift) and a gyro reading 3 % large, with the
// car receiver above: the pulse ratio settles within 1 % of 1.05 and the
// zero offset within 10 % of the offset that cancels the drift. A single
// straight stretch is good to about 8 units (0.3 degree of course noise at
// both ends, half again after the signal layer's course prediction, over
// the 840 samples of 21 s), so none may lie more than 40 % off.
//
// The scale factor settles within 2 % of 1/1.03, not 1 %: right turns
// measure it within half a percent once the zero offset is known, but the
// course of a fix at the end of a turn is the signal layer's course one
// step ahead (the newest course plus half its change over two fixes), which
// overshoots for a fix or two after the turn by up to 2.5 degrees while
// changing less than 2 degrees from fix to fix, so it passes as the start of
// the straight run after the turn; on this drive that puts single factors
// up to 4.5 % off (0.954 to 1.014) and their mean about 1.1 % off. The
// values kept are printed.
TEST_F(SensorCity, CalibrationSettlesOnALongDrive) {
    constexpr double kRatio = 1.05;
    constexpr double kDriftDps = 0.3;
    constexpr double kScaleError = 0.03;
    const SensorDrive d = drive(nt::DriveKind::Plain, 500, 20000.0, 30000.0, carReceiver(), true);
    nt::SensorOptions o;
    o.mode = 3;
    o.pulseRatio = kRatio;
    o.driftDps = kDriftDps;
    o.scaleError = kScaleError;
    const std::vector<nt::SensorRecord> records = sensorRecords(d.poses, o);
    SensorRun run = runOf(d, 3, &records);
    double ratio = 0.0, scale = 0.0;
    int32_t zero = 0;
    tagPICALIBRATESNS kept{};
    run.beforeFix = [&](size_t s) {
        if (s + 1 < d.seconds()) return;
        ratio = piCalibPulseRatio();
        scale = piCalibScaleFactor();
        zero = piCalibZeroOffset();
        kept = g_stCalibrateSns;
    };
    navi::test::sensorDriveMatches(graph(), run);
    const double wantZero = nt::expectedGyroZeroOffset(kDriftDps, o.periodMs / o.samples);
    const double wantScale = nt::expectedGyroScaleFactor(kScaleError);
    std::printf("%zu s: pulse ratio %.4f (%.4f), scale factor %.4f (%.4f), zero offset %d (%.1f)\n", d.seconds(), ratio,
                kRatio, scale, wantScale, zero, wantZero);
    std::printf("kept: ratios");
    for (double r : kept.stPulse.adRatio) std::printf(" %.4f", r);
    std::printf(", factors");
    for (double f : kept.stScale.adFactor) std::printf(" %.4f", f);
    std::printf(", offsets");
    for (int32_t z : kept.stZero.alOffset) std::printf(" %d", z);
    std::printf("\n");
    EXPECT_NEAR(ratio, kRatio, kRatio * 0.01);
    for (double r : kept.stPulse.adRatio) EXPECT_NE(r, 1.0) << "fewer than four pulse stretches";
    EXPECT_NEAR(scale, wantScale, wantScale * 0.02);
    for (double f : kept.stScale.adFactor) EXPECT_NE(f, 1.0) << "fewer than four turns";
    EXPECT_NEAR(zero, wantZero, std::fabs(wantZero) * 0.1);
    for (int32_t z : kept.stZero.alOffset) EXPECT_NEAR(z, wantZero, std::fabs(wantZero) * 0.4);
}

}  // namespace

