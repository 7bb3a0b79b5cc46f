// The drive simulator on a virtual run loop: spacing, speed and course of the
// fixes against spherical geometry worked out here, stops, seeded noise,
// signal loss, both hemispheres and the antimeridian, and refused set-ups.
#include "platform/location/sim_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/runloop/runloop.h"

namespace {

using navi::platform::LocationFix;
using navi::platform::RunLoop;
using navi::platform::SimDrive;
using navi::platform::SimPoint;
using navi::platform::SimSource;
using navi::platform::SourceResult;

constexpr double kPi = 3.14159265358979323846;
// Must agree closely with the radius behind durationMs(). The check there allows 0.01 ms in 20500
// ms, about 5 parts in ten million, so a radius some 4 m different would already fail.
constexpr double kR = 6371008.8;  // mean Earth radius, metres
constexpr double kRad = kPi / 180.0;

// Great-circle distance (haversine), metres.
double haversine(double lat1, double lon1, double lat2, double lon2) {
    const double dLat = (lat2 - lat1) * kRad;
    // Needs no wrapping at the antimeridian: the squared sine of half the difference has a period
    // of 360 degrees, so 179.9995 to -179.9995 comes out as the short way round.
    const double dLon = (lon2 - lon1) * kRad;
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(lat1 * kRad) * std::cos(lat2 * kRad) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * kR * std::asin(std::sqrt(a));
}

double distance(const LocationFix &a, const LocationFix &b) {
    return haversine(a.latitude, a.longitude, b.latitude, b.longitude);
}

// Degrees of longitude in m metres east at latitude lat.
double lonDegrees(double m, double lat) { return m / (kR * std::cos(lat * kRad)) / kRad; }
// Degrees of latitude in m metres north.
double latDegrees(double m) { return m / kR / kRad; }

class SimSourceTest : public ::testing::Test {
protected:
    // Declared before source, which is built on it, so the loop is constructed first and destroyed
    // last. Virtual time moves when advance() is called, not with the wall clock.
    RunLoop loop{RunLoop::ClockMode::Virtual};
    SimSource source{loop};
    std::vector<LocationFix> fixes;
    // Counts over the whole test. drive() clears fixes but not this, so tests with several drives
    // compare against a value saved beforehand.
    int ends = 0;
    int64_t start = 0;

    void SetUp() override {
        source.setListener([this](const LocationFix &f) { fixes.push_back(f); });
        source.setEndListener([this] { ++ends; });
    }

    // Drives drive to its end (within limitMs of virtual time).
    void drive(const SimDrive &d, int64_t limitMs = 3600000) {
        // A failed ASSERT below leaves this helper but not the calling test. With the list emptied
        // first, the caller's own check on the number of fixes then fails instead of passing on
        // fixes of the previous drive.
        fixes.clear();
        ASSERT_EQ(source.setDrive(d), SourceResult::Ok) << source.lastError();
        // The clock stands still between here and advance(), so the fix of tick 0 has at() equal
        // to 0.
        start = loop.nowMs();
        ASSERT_EQ(source.start(), SourceResult::Ok);
        // Advances by the full limit even when the drive ends sooner, so a second drive in the
        // same test begins an hour later on the clock by default.
        loop.advance(limitMs);
    }

    int64_t at(const LocationFix &f) const { return f.clockMs - start; }
};

SimDrive straight(SimPoint a, SimPoint b, double kmh, int64_t intervalMs = 1000) {
    SimDrive d;
    d.points = {a, b};
    // Each entry holds from its vertex onwards, so one entry at vertex 0 covers the whole route.
    d.speeds = {{0, kmh}};
    d.fixIntervalMs = intervalMs;
    return d;
}

TEST_F(SimSourceTest, StraightEastDriveAtFixRates) {
    // 205 m due east along 57.7 N: the arrival falls between two ticks, so the
    // last fix shows the car standing at the end.
    const SimPoint a{57.7, 11.9};
    const SimPoint b{57.7, 11.9 + lonDegrees(205.0, 57.7)};
    struct Case {
        double kmh;
        int64_t intervalMs;
        double spacingM;
        std::size_t count;  // ticks up to the first at or after the arrival
    };
    // The count is the driving time divided by the interval, rounded up, plus one for tick 0:
    // 20500 / 200 = 102.5, rounded up to 103, gives 104.
    const Case cases[] = {
        {36.0, 1000, 10.0, 22},  // arrival at 20.5 s: ticks 0..21
        {36.0, 200, 2.0, 104},   // 5 Hz: ticks 0..103 (103 * 200 = 20.6 s)
        {90.0, 1000, 25.0, 10},  // 25 m/s: arrival at 8.2 s, ticks 0..9
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.kmh) + " km/h every " + std::to_string(c.intervalMs) + " ms");
        const int endsBefore = ends;
        drive(straight(a, b, c.kmh, c.intervalMs));
        ASSERT_EQ(fixes.size(), c.count);
        EXPECT_EQ(ends, endsBefore + 1);
        for (std::size_t i = 0; i < fixes.size(); ++i) {
            SCOPED_TRACE(i);
            const LocationFix &f = fixes[i];
            EXPECT_EQ(at(f), static_cast<int64_t>(i) * c.intervalMs);
            EXPECT_TRUE(f.valid);
            // A great circle between the ends would bulge about 1 mm north, some 1e-8 degrees,
            // which is far more than this comparison lets through. The fixes have to keep the
            // common latitude itself.
            EXPECT_DOUBLE_EQ(f.latitude, 57.7);
            ASSERT_TRUE(f.courseValid);
            // The tolerance also rules out a great-circle bearing, which would start about 0.0015
            // degrees off due east on this stretch.
            EXPECT_NEAR(f.course, 90.0, 1e-9);
            // The last fix is left out because the car has already arrived and its speed is 0.
            if (i + 1 < fixes.size()) {
                EXPECT_NEAR(f.speed, c.kmh / 3.6, 1e-9);
                EXPECT_NEAR(navi::platform::LocationFix_speedKmh(f), c.kmh, 1e-9);
            }
            // Also leaves out the gap before the last fix, which is cut short by the arrival: at
            // 36 km/h and 1 s the car goes from 200 m to 205 m, 5 m instead of 10.
            if (i + 2 < fixes.size()) {
                EXPECT_NEAR(distance(f, fixes[i + 1]), c.spacingM, 0.01) << "to the next fix";
            }
        }
        EXPECT_NEAR(haversine(a.latitude, a.longitude, fixes[0].latitude, fixes[0].longitude), 0.0, 1e-9);
        EXPECT_DOUBLE_EQ(fixes.back().longitude, b.longitude);
        EXPECT_EQ(fixes.back().speed, 0.0);
        // This is the exact driving time, 20500 ms at 36 km/h, not the time of the last tick at
        // 21000 ms.
        EXPECT_NEAR(source.durationMs(), 205.0 / (c.kmh / 3.6) * 1000.0, 0.01);
    }
}

TEST_F(SimSourceTest, StopsHoldThePositionWithSpeedZero) {
    // A -> B 100 m east, B -> C 50 m north, 36 km/h; 5 s standing at B.
    const SimPoint A{57.7, 11.9};
    const SimPoint B{57.7, 11.9 + lonDegrees(100.0, 57.7)};
    const SimPoint C{57.7 + latDegrees(50.0), B.longitude};
    SimDrive d;
    d.points = {A, B, C};
    d.speeds = {{0, 36.0}};
    d.stops = {{1, 5000}};
    drive(d);
    // The arrival at 20 s falls on a tick, so that tick is the last one: 0 to 20 makes 21 fixes.
    ASSERT_EQ(fixes.size(), 21u);  // 10 s + 5 s + 5 s
    for (int t = 10; t <= 15; ++t) {
        SCOPED_TRACE(t);
        const LocationFix &f = fixes[t];
        // Compared exactly, so a fix at a vertex has to carry the vertex's own coordinates with no
        // rounding from interpolation. That includes tick 15, when the car is just setting off.
        EXPECT_EQ(f.latitude, B.latitude);
        EXPECT_EQ(f.longitude, B.longitude);
        if (t < 15) {
            EXPECT_EQ(f.speed, 0.0);
            EXPECT_TRUE(f.courseValid);  // a standing car keeps its heading
            EXPECT_NEAR(f.course, 90.0, 1e-9);
        }
    }
    EXPECT_EQ(fixes[9].speed, 10.0);
    // A stop includes its first moment but not its last: it covers 10 s up to but not including 15
    // s, so tick 15 already shows the driving speed.
    EXPECT_EQ(fixes[15].speed, 10.0);  // leaving B
    // Due north after the turn: a valid course of 0.
    EXPECT_TRUE(fixes[16].courseValid);
    // A course just below 360 would fail here, so north has to come out as 0 and not as its
    // equivalent at the top of the range.
    EXPECT_NEAR(fixes[16].course, 0.0, 1e-9);
    EXPECT_NEAR(haversine(B.latitude, B.longitude, fixes[16].latitude, fixes[16].longitude), 10.0, 0.01);
    EXPECT_NEAR(fixes[16].latitude - B.latitude, latDegrees(10.0), 1e-9);

    // Stops at the start add up and the car faces its first segment while it
    // waits; a repeated vertex takes no time.
    d.points = {A, A, B};
    // The stops run one after another: vertex 0 holds until 5 s, and vertex 1, at the same place,
    // until 6 s. Tick 5 therefore still stands, and tick 7 is 1 s or 10 m along.
    d.stops = {{0, 3000}, {0, 2000}, {1, 1000}};
    drive(d);
    ASSERT_EQ(fixes.size(), 17u);  // 6 s standing + 10 s driving
    for (int t = 0; t <= 6; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(fixes[t].latitude, A.latitude);
        EXPECT_EQ(fixes[t].longitude, A.longitude);
        EXPECT_TRUE(fixes[t].courseValid);
        // The segment from A to A has no direction of its own, so the heading has to come from the
        // first segment with a length, A to B.
        EXPECT_NEAR(fixes[t].course, 90.0, 1e-9);
    }
    EXPECT_EQ(fixes[5].speed, 0.0);
    EXPECT_NEAR(haversine(A.latitude, A.longitude, fixes[7].latitude, fixes[7].longitude), 10.0, 0.01);
}

TEST_F(SimSourceTest, SeededNoiseIsRepeatableWithAPlausibleSpread) {
    const SimPoint P{-33.9, 151.2};
    constexpr double kSigma = 5.0;
    SimDrive d;
    // A drive of one point has no segments and needs no speeds, whereas a route of two points
    // without speeds is refused. Its length comes from the stop alone.
    d.points = {P};
    d.stops = {{0, 2000000}};  // 2,000 s standing: 2,001 fixes at 1 Hz
    d.noiseSigmaM = kSigma;
    d.noiseSeed = 42;
    drive(d);
    ASSERT_EQ(fixes.size(), 2001u);

    double sumE = 0, sumN = 0, sumE2 = 0, sumN2 = 0, sumEN = 0;
    for (const LocationFix &f : fixes) {
        // Turns the offset back into metres, the inverse of lonDegrees(). Without the cosine the
        // east spread would look about 1.2 times too wide at this latitude.
        const double e = (f.longitude - P.longitude) * kRad * kR * std::cos(P.latitude * kRad);
        const double n = (f.latitude - P.latitude) * kRad * kR;
        sumE += e;
        sumN += n;
        sumE2 += e * e;
        sumN2 += n * n;
        sumEN += e * n;
        EXPECT_EQ(f.speed, 0.0);
    }
    const double count = static_cast<double>(fixes.size());
    // The root mean square may lie between 3.5 m and 6.5 m on each axis, so sigma is the spread
    // per axis and not that of the radial distance.
    EXPECT_NEAR(std::sqrt(sumE2 / count), kSigma, 0.3 * kSigma);
    EXPECT_NEAR(std::sqrt(sumN2 / count), kSigma, 0.3 * kSigma);
    // Centred on the true position (3 standard errors of the mean) and the
    // two axes independent.
    EXPECT_NEAR(sumE / count, 0.0, 3 * kSigma / std::sqrt(count));
    EXPECT_NEAR(sumN / count, 0.0, 3 * kSigma / std::sqrt(count));
    // Dividing by the variance gives roughly a correlation. Its standard error here is about
    // 0.022, so 0.1 leaves more than four of them.
    EXPECT_NEAR(sumEN / count / (kSigma * kSigma), 0.0, 0.1);

    // The same seed gives the same fixes, on a new source and on a restart.
    const std::vector<LocationFix> first = fixes;
    SimSource other(loop);
    std::vector<LocationFix> again;
    other.setListener([&again](const LocationFix &f) { again.push_back(f); });
    ASSERT_EQ(other.setDrive(d), SourceResult::Ok);
    // Only started here; its ticks run inside the advance() of the drive() below, alongside those
    // of the fixture's source. Noise drawn from a generator common to both would come out
    // different from the first run.
    ASSERT_EQ(other.start(), SourceResult::Ok);
    drive(d);
    ASSERT_EQ(again.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        ASSERT_EQ(again[i].latitude, first[i].latitude) << i;
        ASSERT_EQ(again[i].longitude, first[i].longitude) << i;
        ASSERT_EQ(fixes[i].latitude, first[i].latitude) << i;
        ASSERT_EQ(fixes[i].longitude, first[i].longitude) << i;
    }
    d.noiseSeed = 43;
    drive(d);
    EXPECT_NE(fixes[0].latitude, first[0].latitude);
}

TEST_F(SimSourceTest, SignalLossGivesNoFixesWhileTheCarDrivesOn) {
    const SimPoint a{57.7, 11.9};
    SimDrive d = straight(a, {57.7, 11.9 + lonDegrees(205.0, 57.7)}, 36.0);
    // Start and length in ms, counted from the start of the drive. The loss covers 3000 up to but
    // not including 7000, which drops ticks 3 to 6 and lets tick 7 through.
    d.signalLoss = {{3000, 4000}};
    drive(d);
    std::vector<int64_t> times;
    for (const LocationFix &f : fixes) times.push_back(at(f));
    // Guards the iterator begin() + 5 below, which must not pass the end.
    ASSERT_GE(times.size(), 5u);
    EXPECT_EQ(std::vector<int64_t>(times.begin(), times.begin() + 5), (std::vector<int64_t>{0, 1000, 2000, 7000, 8000}));
    EXPECT_EQ(fixes.size(), 22u - 4u);
    // The fourth fix belongs to tick 7, so it lies 70 m out: the position follows the time driven
    // and not the number of fixes given.
    EXPECT_NEAR(haversine(a.latitude, a.longitude, fixes[3].latitude, fixes[3].longitude), 70.0, 0.01);

    // A loss over the arrival: the drive still ends, once.
    const int endsBefore = ends;
    // Lasts until 29 s and so hides ticks 19, 20 and 21, the arrival at 20.5 s among them. The end
    // has to be reported without a last fix.
    d.signalLoss = {{19000, 10000}};
    drive(d);
    ASSERT_FALSE(fixes.empty());
    EXPECT_EQ(at(fixes.back()), 18000);
    EXPECT_EQ(ends, endsBefore + 1);
    EXPECT_FALSE(source.running());
}

TEST_F(SimSourceTest, BothHemispheresAndTheAntimeridian) {
    struct Case {
        const char *name;
        SimPoint from;
        double eastM;
        double northM;
        double course;
    };
    const Case cases[] = {
        {"Sydney north", {-33.9, 151.2}, 0.0, 200.0, 0.0},
        {"Sydney south-east", {-33.9, 151.2}, 100.0, -100.0, 135.0},
        {"Sydney west", {-33.9, 151.2}, -200.0, 0.0, 270.0},
        {"New York west", {40.7, -74.0}, -200.0, 0.0, 270.0},
        {"New York south-west", {40.7, -74.0}, -100.0, -100.0, 225.0},
        {"New York north-east", {40.7, -74.0}, 100.0, 100.0, 45.0},
        {"Fiji east over 180", {-17.0, 179.9995}, 200.0, 0.0, 90.0},
        {"Chukotka west over 180", {65.0, -179.9995}, -200.0, 0.0, 270.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const double toLat = c.from.latitude + latDegrees(c.northM);
        // East metres at the mean latitude of the two ends.
        double toLon = c.from.longitude + lonDegrees(c.eastM, (c.from.latitude + toLat) / 2);
        // For Fiji, 200 m east is about 0.0019 degrees, so the sum 180.0014 becomes -179.9986. The
        // drive has to take this as a short step east, not as a trip round the globe.
        if (toLon > 180.0) toLon -= 360.0;
        if (toLon < -180.0) toLon += 360.0;
        drive(straight(c.from, {toLat, toLon}, 36.0));
        const double length = std::hypot(c.eastM, c.northM);
        ASSERT_GE(fixes.size(), 3u);
        EXPECT_NEAR(haversine(c.from.latitude, c.from.longitude, toLat, toLon), length, 0.05);
        for (std::size_t i = 0; i < fixes.size(); ++i) {
            SCOPED_TRACE(i);
            const LocationFix &f = fixes[i];
            EXPECT_EQ(std::signbit(f.latitude), std::signbit(c.from.latitude));
            EXPECT_GE(f.longitude, -180.0);
            EXPECT_LE(f.longitude, 180.0);
            EXPECT_NEAR(f.course, c.course, 0.01);
            // Along the line: as far from the start as the time driven says.
            const double driven = std::min(length, 10.0 * static_cast<double>(i));
            EXPECT_NEAR(haversine(c.from.latitude, c.from.longitude, f.latitude, f.longitude), driven, 0.05);
            EXPECT_NEAR(haversine(f.latitude, f.longitude, toLat, toLon), length - driven, 0.05);
        }
        EXPECT_EQ(fixes.back().latitude, toLat);
        EXPECT_EQ(fixes.back().longitude, toLon);
    }
}

TEST_F(SimSourceTest, TimeAltitudeAndReceiverFigures) {
    const SimPoint a{48.1, 11.5};
    SimDrive d = straight(a, {48.1 + latDegrees(30.0), 11.5}, 36.0);  // 3 s
    // One altitude per vertex, interpolated by the distance driven: after 10 of 30 m it is 100 +
    // 60 / 3 = 120.
    d.altitudes = {100.0, 160.0};
    d.hasStartUtc = true;
    // Two seconds after 23:59:58.500 the time passes midnight, so second, minute, hour, day, month
    // and year all have to carry over while the 500 ms stay.
    d.startUtc = {2026, 12, 31, 23, 59, 58, 500};
    d.satellites = 7;
    d.hdop = 1.8;
    d.horizontalAccuracyM = 12.0;
    drive(d);
    ASSERT_EQ(fixes.size(), 4u);
    struct Want {
        int year, month, day, hour, minute, second;
        double altitude;
    };
    const Want want[] = {
        {2026, 12, 31, 23, 59, 58, 100.0},
        {2026, 12, 31, 23, 59, 59, 120.0},
        {2027, 1, 1, 0, 0, 0, 140.0},
        {2027, 1, 1, 0, 0, 1, 160.0},
    };
    for (std::size_t i = 0; i < fixes.size(); ++i) {
        SCOPED_TRACE(i);
        const auto &u = fixes[i].utc;
        EXPECT_EQ(u.year, want[i].year);
        EXPECT_EQ(u.month, want[i].month);
        EXPECT_EQ(u.day, want[i].day);
        EXPECT_EQ(u.hour, want[i].hour);
        EXPECT_EQ(u.minute, want[i].minute);
        EXPECT_EQ(u.second, want[i].second);
        EXPECT_EQ(u.millisecond, 500);
        EXPECT_TRUE(fixes[i].altitudeValid);
        EXPECT_NEAR(fixes[i].altitude, want[i].altitude, 1e-6);
        EXPECT_EQ(fixes[i].satellites, 7);
        EXPECT_EQ(fixes[i].hdop, 1.8);
        EXPECT_EQ(fixes[i].horizontalAccuracy, 12.0);
    }

    // Without a start time the loop's clock at start() is the time.
    d.hasStartUtc = false;
    loop.advance(2500);  // 2026-01-01 00:00:02.500 on the virtual clock
    // Read before drive(), because its advance() moves the clock on. The hour added by the first
    // drive leaves seconds and milliseconds alone, so the 2500 ms still show as 2 and 500.
    const int64_t clockAtStart = loop.nowMs();
    drive(d);
    EXPECT_EQ(navi::platform::epochMsFromUtc(fixes[0].utc), clockAtStart);
    EXPECT_EQ(fixes[0].utc.year, 2026);
    EXPECT_EQ(fixes[0].utc.second, 2);
    EXPECT_EQ(fixes[0].utc.millisecond, 500);
    EXPECT_EQ(navi::platform::epochMsFromUtc(fixes[3].utc), clockAtStart + 3000);
}

TEST_F(SimSourceTest, DrivesThatCannotBeDrivenAreRefused) {
    const SimDrive good = straight({10.0, 20.0}, {10.001, 20.0}, 50.0);
    struct Case {
        const char *name;
        void (*spoil)(SimDrive &);
    };
    // Each entry spoils one thing in a valid drive. The order case adds a third point so that its
    // entry is refused for repeating vertex 0. Vertex 1 of two starts no segment, so no speed can
    // apply from it. The two huge stops add up to INT64_MAX - 1, which the driving time of about 8
    // s would push past the range. The crawl would last about 4e17 ms, which still fits in 64 bits
    // but is refused all the same.
    const Case cases[] = {
        {"no points", [](SimDrive &d) { d.points.clear(); }},
        {"latitude 91", [](SimDrive &d) { d.points[1].latitude = 91.0; }},
        {"longitude NaN", [](SimDrive &d) { d.points[0].longitude = std::nan(""); }},
        {"no speeds", [](SimDrive &d) { d.speeds.clear(); }},
        {"speeds from vertex 1", [](SimDrive &d) { d.speeds[0].fromVertex = 1; }},
        {"speed 0", [](SimDrive &d) { d.speeds[0].kmh = 0.0; }},
        {"speed infinite", [](SimDrive &d) { d.speeds[0].kmh = INFINITY; }},
        {"speeds not rising", [](SimDrive &d) { d.points.push_back({10.002, 20.0}), d.speeds.push_back({0, 30.0}); }},
        {"speed from the last vertex", [](SimDrive &d) { d.speeds.push_back({1, 30.0}); }},
        {"stop past the end", [](SimDrive &d) { d.stops.push_back({2, 1000}); }},
        {"stop of 0 ms", [](SimDrive &d) { d.stops.push_back({0, 0}); }},
        {"altitudes do not fit", [](SimDrive &d) { d.altitudes = {1.0}; }},
        {"interval 0", [](SimDrive &d) { d.fixIntervalMs = 0; }},
        {"a crawl of centuries", [](SimDrive &d) { d.speeds[0].kmh = 1e-12; }},
        {"stops of centuries", [](SimDrive &d) { d.stops = {{0, INT64_MAX / 2}, {0, INT64_MAX / 2}}; }},
        {"negative noise", [](SimDrive &d) { d.noiseSigmaM = -1.0; }},
        {"negative signal loss", [](SimDrive &d) { d.signalLoss.push_back({-5, 1000}); }},
        {"30 February", [](SimDrive &d) { d.hasStartUtc = true, d.startUtc = {2026, 2, 30, 0, 0, 0, 0}; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Loaded anew for each case, so there is a valid drive for the refused one to displace;
        // otherwise start() could fail merely because nothing was ever set.
        ASSERT_EQ(source.setDrive(good), SourceResult::Ok);
        SimDrive d = good;
        c.spoil(d);
        EXPECT_EQ(source.setDrive(d), SourceResult::BadConfig);
        EXPECT_FALSE(source.lastError().empty());
        EXPECT_EQ(source.start(), SourceResult::BadConfig);  // the earlier drive is gone too
        EXPECT_FALSE(source.running());
    }
    // Long enough for the good drive, about 8 s, to show itself if a refused set-up had left it
    // running.
    loop.advance(100000);
    EXPECT_TRUE(fixes.empty());
    EXPECT_EQ(ends, 0);
}

TEST_F(SimSourceTest, ListenerThatStopsTheDrive) {
    // Takes the place of the listener from SetUp(), so it has to record the fixes itself. It calls
    // stop() from inside the delivery of a fix, while the source is still handling its tick.
    source.setListener([this](const LocationFix &f) {
        fixes.push_back(f);
        if (fixes.size() == 3) source.stop();
    });
    // The route is about 1112 m or 111 s long, so without the stop there would be 113 fixes.
    drive(straight({0.0, 0.0}, {0.0, 0.01}, 36.0));
    EXPECT_EQ(fixes.size(), 3u);
    // Stopping is not arriving: the end listener stays silent, and no timer may remain on the
    // loop.
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(loop.timerCount(), 0u);
}

}  // namespace
