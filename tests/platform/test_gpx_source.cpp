// The GPX position source: tracks written by tools/gpxwriter are delivered on
// a virtual run loop at their own times, with speed and course worked out
// where the file gives none; broken files are refused without a crash.
#include "platform/location/gpx_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/runloop/runloop.h"
#include "tools/gpxwriter/gpx_writer.h"

namespace {

using navi::platform::GpxSource;
using navi::platform::LocationFix;
using navi::platform::RunLoop;
using navi::platform::SourceResult;
using navi::tools::GpxTrackPoint;

constexpr double kPi = 3.14159265358979323846;
// The expected distances are worked out on a sphere of this radius, where one degree of latitude
// is about 111195 m and the 1e-4 degree steps used below are about 11.12 m.
constexpr double kR = 6371008.8;  // mean Earth radius, metres
// Metres in 1e-4 degree of latitude: R * pi / 180 * 1e-4.
constexpr double kM4 = kR * kPi / 180.0 * 1e-4;

// 2026-03-14 08:00:00 UTC in ms since the epoch: 2026-01-01 is day 20454,
// and 14 March is 31 + 28 + 13 = 72 days later.
constexpr int64_t kTrackStartMs = (20454LL + 72) * 86400000LL + 8 * 3600000LL;

// Leaves out the time, so a track made of these points alone is an untimed one.
GpxTrackPoint point(double lat, double lon) {
    GpxTrackPoint p;
    p.lat = lat;
    p.lon = lon;
    return p;
}

// Times are given from the start of the track, which makes the expected delivery offsets the same
// numbers as the ones passed in here.
GpxTrackPoint timedPoint(double lat, double lon, int64_t afterMs) {
    GpxTrackPoint p = point(lat, lon);
    p.hasTime = true;
    p.timeMs = kTrackStartMs + afterMs;
    return p;
}

// Loads a track into a source and collects what it delivers on a virtual loop of the fixture's
// own. The loop is declared before the source on purpose: members are destroyed in reverse order,
// so the source can still reach the loop when it goes. Tests either run the loop and look at
// fixes, or read source.fixes() straight after loading.
class GpxSourceTest : public ::testing::Test {
protected:
    RunLoop loop{RunLoop::ClockMode::Virtual};
    GpxSource source{loop};
    std::vector<LocationFix> fixes;
    int ends = 0;
    int64_t start = 0;

    void SetUp() override {
        source.setListener([this](const LocationFix &f) { fixes.push_back(f); });
        source.setEndListener([this] { ++ends; });
    }

    // The points go through the writer and back through the parser. The text is gone when this
    // returns, so the source must not need the buffer once it has loaded it.
    SourceResult load(const std::vector<GpxTrackPoint> &pts, const navi::tools::GpxWriteOptions &o = {}) {
        const std::string text = navi::tools::gpxText(pts, o);
        return source.loadMemory(text.data(), text.size());
    }

    SourceResult loadText(const std::string &text) { return source.loadMemory(text.data(), text.size()); }

    void startNow() {
        // Read before start(), because deliveryTimes() measures from this moment.
        start = loop.nowMs();
        ASSERT_EQ(source.start(), SourceResult::Ok);
    }

    // Uses the loop time stamped on the fix, not the time written in the file, so it shows when
    // the source delivered and not what the track says.
    std::vector<int64_t> deliveryTimes() const {
        std::vector<int64_t> t;
        for (const LocationFix &f : fixes) t.push_back(f.clockMs - start);
        return t;
    }
};

// Follows one timed track from load to end: nothing before start(), the first point at once, the
// others at their distance in time from the first, then one end call. Speed and course come from
// neighbouring points, since the file holds neither.
TEST_F(GpxSourceTest, TimedTrackArrivesAtItsTimesWithMotionWorkedOut) {
    const double lat = 57.7, lon = 11.9;
    std::vector<GpxTrackPoint> pts = {
        timedPoint(lat, lon, 0),                          // start
        timedPoint(lat + 0.0001, lon, 1000),              // 1e-4 deg north in 1 s
        timedPoint(lat + 0.0001, lon + 0.0004, 3000),     // 4e-4 deg east in 2 s
        timedPoint(lat - 0.0002, lon + 0.0004, 6000),     // 3e-4 deg south in 3 s
        timedPoint(lat - 0.0002, lon + 0.0004, 10000),    // standing for 4 s
    };
    // Just the first point has an elevation, so altitudeValid must be true for it and false for
    // the other four.
    pts[0].hasEle = true;
    pts[0].ele = 12.5;
    ASSERT_EQ(load(pts), SourceResult::Ok);
    loop.advance(500);  // the source is idle until started
    EXPECT_TRUE(fixes.empty());

    startNow();
    // Delivers what is due now without moving the clock.
    loop.runUntilIdle();
    ASSERT_EQ(fixes.size(), 1u);  // the first point at once
    loop.advance(999);
    EXPECT_EQ(fixes.size(), 1u);  // nothing early
    loop.advance(1);
    EXPECT_EQ(fixes.size(), 2u);
    // Goes well past the last point at 10000 ms, so a repeated point or a second end would show.
    loop.advance(20000);
    EXPECT_EQ(deliveryTimes(), (std::vector<int64_t>{0, 1000, 3000, 6000, 10000}));
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(source.running());

    // Degrees of longitude shrink with the cosine of the latitude: 4 * 11.12 m * cos(57.7001) is
    // about 23.8 m, covered in 2 s, so about 11.9 m/s.
    const double eastM = kM4 * 4 * std::cos((lat + 0.0001) * kPi / 180.0);
    struct Expect {
        double speed;
        double course;
    };
    // A point takes its motion from the step that leads to it. The first has no such step and
    // borrows the one to the second point. The last step has no length and so no direction, which
    // is why 180 stays from the step before.
    const Expect want[] = {
        {kM4, 0.0},              // the first point takes the motion towards the second
        {kM4, 0.0},
        {eastM / 2.0, 90.0},
        {3 * kM4 / 3.0, 180.0},
        {0.0, 180.0},            // standing: the course is held
    };
    for (std::size_t i = 0; i < fixes.size(); ++i) {
        SCOPED_TRACE(i);
        const LocationFix &f = fixes[i];
        EXPECT_TRUE(f.valid);
        EXPECT_DOUBLE_EQ(f.latitude, pts[i].lat);
        EXPECT_DOUBLE_EQ(f.longitude, pts[i].lon);
        ASSERT_TRUE(f.speedValid);
        // One part in a thousand of the expected speed. The small constant keeps the tolerance
        // above zero for the standing point, where the expected speed is 0.
        EXPECT_NEAR(f.speed, want[i].speed, 1e-3 * want[i].speed + 1e-9);
        ASSERT_TRUE(f.courseValid);
        EXPECT_NEAR(f.course, want[i].course, 0.01);
        EXPECT_EQ(f.utc.year, 2026);
        EXPECT_EQ(f.utc.month, 3);
        EXPECT_EQ(f.utc.day, 14);
        EXPECT_EQ(f.utc.hour, 8);
        // The track starts at 08:00:00 exactly, so the seconds of its times equal the delivery
        // offsets.
        EXPECT_EQ(f.utc.second, std::vector<int>({0, 1, 3, 6, 10})[i]);
        EXPECT_EQ(f.altitudeValid, i == 0);
    }
    EXPECT_DOUBLE_EQ(fixes[0].altitude, 12.5);
    // The speed of a fix is in metres per second; the helper gives the same speed in km/h.
    EXPECT_NEAR(fixes[2].speed * 3.6, navi::platform::LocationFix_speedKmh(fixes[2]), 1e-12);
}

TEST_F(GpxSourceTest, CoursesInEveryDirectionAndAcrossTheAntimeridian) {
    // Two points 2 s apart; near the equator equal steps in latitude and
    // longitude are equal distances, so the diagonals are exact.
    struct Case {
        const char *name;
        double lat1, lon1, lat2, lon2;
        double course;
        double metres;
    };
    // Over the 180 degree line the step from 179.9999 to -179.9999 is 0.0002 degrees east, not
    // 359.9998 west, hence 2 * kM4 times the cosine of the latitude. At 60 degrees that cosine is
    // 0.5. The other cases cover the signs of both coordinates and of both steps.
    const Case cases[] = {
        {"north-east", 0.0, 10.0, 0.0001, 10.0001, 45.0, kM4 * std::sqrt(2.0)},
        {"south-east", 0.0, 10.0, -0.0001, 10.0001, 135.0, kM4 * std::sqrt(2.0)},
        {"south-west", 0.0, 10.0, -0.0001, 9.9999, 225.0, kM4 * std::sqrt(2.0)},
        {"north-west", 0.0, 10.0, 0.0001, 9.9999, 315.0, kM4 * std::sqrt(2.0)},
        {"east over 180", -17.0, 179.9999, -17.0, -179.9999, 90.0, 2 * kM4 * std::cos(17.0 * kPi / 180.0)},
        {"west over 180", 60.0, -179.9999, 60.0, 179.9999, 270.0, 2 * kM4 * 0.5},
        {"south in the south", -33.9, 151.2, -33.9001, 151.2, 180.0, kM4},
        {"west in the west", 40.7, -74.0, 40.7, -74.0001, 270.0, kM4 * std::cos(40.7 * kPi / 180.0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The loop does not run in this test: the motion is worked out while loading. Each load
        // replaces the track of the case before.
        ASSERT_EQ(load({timedPoint(c.lat1, c.lon1, 0), timedPoint(c.lat2, c.lon2, 2000)}), SourceResult::Ok);
        // Both fixes must carry the same motion, because the first one takes it from the step to
        // the second.
        for (const LocationFix &f : source.fixes()) {
            ASSERT_TRUE(f.courseValid);
            EXPECT_NEAR(f.course, c.course, 0.01);
            // The points are 2 s apart, so the speed is half the distance.
            EXPECT_NEAR(f.speed, c.metres / 2.0, 1e-3 * c.metres);
        }
        // Working out the step across 180 degrees must not change the stored position: the second
        // longitude stays -179.9999 and does not become 180.0001.
        EXPECT_DOUBLE_EQ(source.fixes()[1].latitude, c.lat2);
        EXPECT_DOUBLE_EQ(source.fixes()[1].longitude, c.lon2);
    }
}

// Without times in the file the source sets the pace itself and stamps the fixes with the loop's
// clock. A speed would then say more about the interval than about the drive, so it is left
// invalid.
TEST_F(GpxSourceTest, UntimedTrackIsPacedAndStampedWithTheLoopClock) {
    const std::vector<GpxTrackPoint> pts = {point(0.0, 10.0), point(0.0, 10.0001), point(0.0, 10.0002)};
    ASSERT_EQ(load(pts), SourceResult::Ok);
    EXPECT_FALSE(source.timed());
    // Set after loading and before start(), and it holds for the run that follows.
    source.setUntimedIntervalMs(250);
    loop.advance(1500);  // the loop's clock is now 2026-01-01 00:00:01.500
    startNow();
    loop.advance(1000);
    EXPECT_EQ(deliveryTimes(), (std::vector<int64_t>{0, 250, 500}));
    EXPECT_EQ(ends, 1);
    // The run starts at 1.500 s with steps of 250 ms: 1.500, 1.750 and 2.000. The last one rolls
    // over into the next second.
    const int wantMs[] = {500, 750, 0};
    const int wantSec[] = {1, 1, 2};
    for (std::size_t i = 0; i < fixes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(fixes[i].speedValid);  // no time, no speed
        ASSERT_TRUE(fixes[i].courseValid);  // but the direction is known
        EXPECT_NEAR(fixes[i].course, 90.0, 0.01);
        EXPECT_EQ(fixes[i].utc.year, 2026);
        EXPECT_EQ(fixes[i].utc.month, 1);
        EXPECT_EQ(fixes[i].utc.day, 1);
        EXPECT_EQ(fixes[i].utc.second, wantSec[i]);
        EXPECT_EQ(fixes[i].utc.millisecond, wantMs[i]);
    }

    // One point alone: delivered, with neither speed nor course.
    fixes.clear();
    // A single point has no neighbour, so not even a direction can be worked out.
    ASSERT_EQ(load({point(1.0, 2.0)}), SourceResult::Ok);
    startNow();
    loop.advance(10);
    ASSERT_EQ(fixes.size(), 1u);
    EXPECT_FALSE(fixes[0].speedValid);
    EXPECT_FALSE(fixes[0].courseValid);
    // The second end since SetUp. The fixes were cleared between the two runs, the counter was
    // not.
    EXPECT_EQ(ends, 2);
}

// Speed and course are filled in one by one: the second point has a course in the file but no
// speed, so the course is kept and the speed alone is worked out.
TEST_F(GpxSourceTest, FileValuesWinOverWorkedOutOnes) {
    std::vector<GpxTrackPoint> pts = {timedPoint(0.0, 10.0, 0), timedPoint(0.0001, 10.0, 1000)};
    pts[0].hasSpeed = true;
    pts[0].speed = 4.25;
    pts[0].hasCourse = true;
    pts[0].course = 0.0;  // due north from the file is a valid course
    pts[0].sat = 7;
    pts[0].hdop = 1.4;
    pts[1].hasCourse = true;
    pts[1].course = 271.5;
    // This makes the second fix invalid, yet it is kept in the track with its position and motion.
    pts[1].fix = "none";
    // The writer can put speed and course in two places, and both must read back to the same
    // fixes.
    for (const bool children : {false, true}) {
        SCOPED_TRACE(children ? "as trkpt children" : "in extensions");
        navi::tools::GpxWriteOptions options;
        options.motionAsChildren = children;
        ASSERT_EQ(load(pts, options), SourceResult::Ok);
        const auto &f = source.fixes();
        EXPECT_DOUBLE_EQ(f[0].speed, 4.25);
        EXPECT_TRUE(f[0].courseValid);
        EXPECT_DOUBLE_EQ(f[0].course, 0.0);
        EXPECT_EQ(f[0].satellites, 7);
        EXPECT_DOUBLE_EQ(f[0].hdop, 1.4);
        EXPECT_TRUE(f[0].valid);
        EXPECT_NEAR(f[1].speed, kM4, 1e-3 * kM4);  // worked out: the file has none here
        EXPECT_DOUBLE_EQ(f[1].course, 271.5);
        EXPECT_FALSE(f[1].valid);
        // Nothing was written for this point, so both fields read as zero and are not carried over
        // from the first point.
        EXPECT_EQ(f[1].satellites, 0);
        EXPECT_EQ(f[1].hdop, 0.0);
    }
}

// Worked out along the gap, the third point would face east, at 90 degrees, with about 1000 m in
// 59 s, or 17 m/s. As the first point of its segment it looks ahead instead: 11.12 m south in 2 s.
TEST_F(GpxSourceTest, MotionIsNotWorkedOutAcrossSegments) {
    // Segment one goes north; segment two starts 1 km east after a gap and
    // goes south. Its first point must face south, not along the gap.
    std::vector<GpxTrackPoint> pts = {timedPoint(50.0, 8.0, 0), timedPoint(50.0001, 8.0, 1000),
                                      timedPoint(50.0001, 8.014, 60000), timedPoint(50.0, 8.014, 62000)};
    // Marks where the writer begins the second segment. Without it the four points would form one
    // line.
    pts[2].newSegment = true;
    ASSERT_EQ(load(pts), SourceResult::Ok);
    const auto &f = source.fixes();
    ASSERT_EQ(f.size(), 4u);
    EXPECT_NEAR(f[1].course, 0.0, 0.01);
    EXPECT_NEAR(f[2].course, 180.0, 0.01);
    EXPECT_NEAR(f[2].speed, kM4 / 2.0, 1e-3 * kM4);
    // The gap cuts the motion but not the timing: the second segment still waits for its own time,
    // 59 s after the last point of the first.
    EXPECT_EQ(source.dueOffsetsMs(), (std::vector<int64_t>{0, 1000, 60000, 62000}));
}

TEST_F(GpxSourceTest, TimeTextForms) {
    // Hand-worked: 2026-03-14 08:00:00Z is kTrackStartMs.
    struct Case {
        const char *text;
        int64_t afterStartMs;
    };
    // An offset is taken off to reach UTC: 10:00 at +02:00 and 02:30 at -05:30 are both 08:00. A
    // time without a zone is read as UTC, digits beyond the milliseconds are dropped, and blanks
    // or line breaks around the text are allowed.
    const Case cases[] = {
        {"2026-03-14T08:00:00Z", 0},
        {"2026-03-14T08:00:00.5Z", 500},
        {"2026-03-14T08:00:00.123456Z", 123},
        {"2026-03-14T10:00:00+02:00", 0},
        {"2026-03-14T02:30:00-05:30", 0},
        {"2026-03-14T08:00:01", 1000},
        {" 2026-03-15T08:00:00Z\n", 86400000},
        // A leap day: 365 days to 2027-03-14, then 366 days to 2028-03-14 less the
        // 14 from 29 February to 14 March.
        {"2028-02-29T08:00:00Z", (365 + 366 - 14) * 86400000LL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Written by hand, since the point is to read forms other than the writer's own.
        const std::string text = std::string("<gpx><trk><trkseg><trkpt lat=\"1\" lon=\"2\"><time>") + c.text +
                                 "</time></trkpt></trkseg></trk></gpx>";
        ASSERT_EQ(loadText(text), SourceResult::Ok) << source.lastError();
        // Turns the date fields of the fix back into milliseconds, so a mistake in any field, the
        // day count included, shows as a difference.
        EXPECT_EQ(navi::platform::epochMsFromUtc(source.fixes()[0].utc), kTrackStartMs + c.afterStartMs);
    }
}

// Three results tell the failures apart. ParseError is for text that is no GPX or holds a value
// that is malformed or out of range, NoPoints for a sound file without a track point, and BadTime
// for times that are fine one by one but do not make a sequence.
TEST_F(GpxSourceTest, BrokenFilesAreRefusedWithoutACrash) {
    const std::string head = "<gpx><trk><trkseg>";
    const std::string tail = "</trkseg></trk></gpx>";
    struct Case {
        const char *name;
        std::string text;
        SourceResult result;
    };
    // Numbers have to be used up to their last character, so "1.5x" is refused and not read as
    // 1.5, and "nan" is refused although number parsers often accept it. A waypoint does not count
    // as a track point. Times must be on every point or on none, and must not go back.
    const std::vector<Case> cases = {
        {"empty", "", SourceResult::ParseError},
        {"not XML", "\x01\x02garbage\xff", SourceResult::ParseError},
        {"other root", "<kml><trk><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk></kml>", SourceResult::ParseError},
        {"no lat", head + "<trkpt lon=\"2\"/>" + tail, SourceResult::ParseError},
        {"lat not a number", head + "<trkpt lat=\"north\" lon=\"2\"/>" + tail, SourceResult::ParseError},
        {"lat with trailing text", head + "<trkpt lat=\"1.5x\" lon=\"2\"/>" + tail, SourceResult::ParseError},
        {"lat NaN", head + "<trkpt lat=\"nan\" lon=\"2\"/>" + tail, SourceResult::ParseError},
        {"lat above 90", head + "<trkpt lat=\"90.01\" lon=\"2\"/>" + tail, SourceResult::ParseError},
        {"lon below -180", head + "<trkpt lat=\"1\" lon=\"-180.5\"/>" + tail, SourceResult::ParseError},
        {"ele not a number", head + "<trkpt lat=\"1\" lon=\"2\"><ele>high</ele></trkpt>" + tail,
         SourceResult::ParseError},
        {"month 13", head + "<trkpt lat=\"1\" lon=\"2\"><time>2026-13-01T00:00:00Z</time></trkpt>" + tail,
         SourceResult::ParseError},
        {"29 Feb 2026", head + "<trkpt lat=\"1\" lon=\"2\"><time>2026-02-29T00:00:00Z</time></trkpt>" + tail,
         SourceResult::ParseError},
        {"time words", head + "<trkpt lat=\"1\" lon=\"2\"><time>yesterday</time></trkpt>" + tail,
         SourceResult::ParseError},
        {"negative sat", head + "<trkpt lat=\"1\" lon=\"2\"><sat>-1</sat></trkpt>" + tail, SourceResult::ParseError},
        {"negative speed",
         head + "<trkpt lat=\"1\" lon=\"2\"><extensions><a:speed xmlns:a=\"urn:x\">-3</a:speed></extensions></trkpt>" +
             tail,
         SourceResult::ParseError},
        {"external entity",
         "<!DOCTYPE gpx [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" + head +
             "<trkpt lat=\"1\" lon=\"2\"><ele>&x;</ele></trkpt>" + tail,
         SourceResult::ParseError},
        {"no track point", "<gpx><trk><trkseg></trkseg></trk><wpt lat=\"1\" lon=\"2\"/></gpx>", SourceResult::NoPoints},
        {"times on some points",
         head + "<trkpt lat=\"1\" lon=\"2\"><time>2026-01-01T00:00:00Z</time></trkpt><trkpt lat=\"1\" lon=\"2\"/>" +
             tail,
         SourceResult::BadTime},
        {"time going back",
         head + "<trkpt lat=\"1\" lon=\"2\"><time>2026-01-01T00:00:05Z</time></trkpt>" +
             "<trkpt lat=\"1\" lon=\"2\"><time>2026-01-01T00:00:04Z</time></trkpt>" + tail,
         SourceResult::BadTime},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(load({timedPoint(1, 2, 0)}), SourceResult::Ok);  // a loaded track is dropped by a failed load
        EXPECT_EQ(loadText(c.text), c.result);
        // A failure has to leave a message, no matter which of the three results it gives.
        EXPECT_FALSE(source.lastError().empty());
        EXPECT_TRUE(source.fixes().empty());
        // With the old track dropped, the source has nothing to play and refuses to start.
        EXPECT_EQ(source.start(), SourceResult::NoPoints);
    }
    // No start succeeded in the loop above, so no fix may arrive, however far the clock runs.
    loop.advance(1000);
    EXPECT_TRUE(fixes.empty());
    // A null buffer is refused even when the length claims that there is data.
    EXPECT_EQ(source.loadMemory(nullptr, 10), SourceResult::ParseError);
    // A file that cannot be opened has its own result, apart from one that opens but does not
    // parse.
    EXPECT_EQ(source.loadFile("/nonexistent/dir/track.gpx"), SourceResult::FileError);
}

// Cuts a good file after every possible byte, so the parser meets an end inside tags, attributes,
// numbers and times. None of the prefixes may load, not even one that already holds both points
// complete.
TEST_F(GpxSourceTest, EveryTruncationOfAWrittenFileIsRefused) {
    std::vector<GpxTrackPoint> pts = {timedPoint(57.7, 11.9, 0), timedPoint(57.7001, 11.9, 1000)};
    // The optional fields are filled in so that the cuts fall inside those elements as well.
    pts[0].hasEle = pts[0].hasSpeed = pts[0].hasCourse = true;
    pts[0].sat = 9;
    const std::string text = navi::tools::gpxText(pts);
    // Ends just behind the closing tag, which is 6 characters long. Blank text after it is left
    // out, because a file that lacks nothing else is still complete.
    const std::size_t end = text.rfind("</gpx>") + 6;
    for (std::size_t n = 0; n < end; ++n) {
        // Each prefix in a heap block of its own size, so that reading past
        // it is caught.
        std::unique_ptr<char[]> cut(new char[n > 0 ? n : 1]);
        std::copy(text.data(), text.data() + n, cut.get());
        ASSERT_NE(source.loadMemory(cut.get(), n), SourceResult::Ok) << "prefix of " << n << " bytes";
    }
    // The same text loads when whole, which shows that the refusals above came from the cut and
    // not from the contents.
    EXPECT_EQ(source.loadMemory(text.data(), end), SourceResult::Ok);
    EXPECT_EQ(source.fixes().size(), 2u);
}

// Calls stop() and start() from inside the source's own listener, at a moment when the source is
// in the middle of a delivery and must cope with its run being changed.
TEST_F(GpxSourceTest, FileOnDiskAndStoppingOrRestartingFromTheListener) {
    // Seed and fixture address together make the folder name differ between tests and, in
    // practice, between runs.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("navi-gpx-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                      std::to_string(reinterpret_cast<uintptr_t>(this)));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "drive.gpx").string();
    std::vector<GpxTrackPoint> pts;
    for (int i = 0; i < 6; ++i) pts.push_back(timedPoint(10.0 + i * 1e-4, 20.0, i * 1000));
    ASSERT_TRUE(navi::tools::writeGpxFile(path, pts));
    ASSERT_EQ(source.loadFile(path), SourceResult::Ok);
    // The file is removed before the source starts, so the run below works from what loadFile()
    // read into memory. The missing path is used again further down.
    std::filesystem::remove_all(dir);

    // The listener stops the source at the third fix: nothing follows.
    source.setListener([this](const LocationFix &f) {
        fixes.push_back(f);
        // The fix at 2000 ms is the last one. The stop has to keep the delivery in progress from
        // setting up the next, or a fourth would come at 3000.
        if (fixes.size() == 3) source.stop();
    });
    startNow();
    loop.advance(10000);
    EXPECT_EQ(deliveryTimes(), (std::vector<int64_t>{0, 1000, 2000}));
    EXPECT_EQ(ends, 0);  // stopped, not ended

    // The listener restarts it at the second fix of a new run: the track
    // begins again from that moment and then runs to its end.
    fixes.clear();
    // Lets the listener restart the run a single time, so that the new run can reach its end.
    bool restarted = false;
    source.setListener([this, &restarted](const LocationFix &f) {
        fixes.push_back(f);
        if (fixes.size() == 2 && !restarted) {
            restarted = true;
            // The assertion leaves just the lambda when it fails; the test goes on and the counts
            // below show the failure.
            ASSERT_EQ(source.start(), SourceResult::Ok);
        }
    });
    startNow();
    // The restart happens inside the listener and does not touch start, so all times below are
    // measured from the first of the two runs.
    const int64_t firstStart = start;
    loop.advance(20000);
    // Two fixes of the run that was cut off and all six of the new one. The new run begins at 1000
    // ms with the first point, latitude 10.0, and its last point follows 5000 ms later, at 6000.
    ASSERT_EQ(fixes.size(), 8u);
    EXPECT_EQ(fixes[2].clockMs - firstStart, 1000);
    EXPECT_DOUBLE_EQ(fixes[2].latitude, 10.0);
    EXPECT_EQ(fixes.back().clockMs - firstStart, 6000);
    // The stopped run before counted no end, and neither does the one cut off by the restart, so
    // this is the first.
    EXPECT_EQ(ends, 1);

    // A source destroyed while running leaves no timer behind.
    auto doomed = std::make_unique<GpxSource>(loop);
    ASSERT_EQ(doomed->loadFile(path), SourceResult::FileError);  // removed above
    const std::string text = navi::tools::gpxText(pts);
    // A failed load does not spoil the source: the next load on the same object works.
    ASSERT_EQ(doomed->loadMemory(text.data(), text.size()), SourceResult::Ok);
    ASSERT_EQ(doomed->start(), SourceResult::Ok);
    // The first fix is due and not yet delivered when the source goes. The fixture's own source
    // has run to its end, so a timer counted here could come from the destroyed one alone.
    doomed.reset();
    EXPECT_EQ(loop.timerCount(), 0u);
    // Runs the loop past the whole track: a callback left behind would now reach into the
    // destroyed source.
    loop.advance(10000);
}

}  // namespace
