// Positioning end to end: the drive simulator on the main loop's virtual
// clock feeds the host adapter through the platform bridge; its records go
// through the location queue, the dispatch, the middle layer's input, the
// real kernel (signal input, filter, reckoning, log) and, once a second, the
// car-location tick and the car step, which centres the main view on the car.
//
// Real: the loop (gloc), location input, the host adapter, the kernel, the
// geometry, the car step, the frame (facades, middle layer's parallel-road
// query), the platform loop, timers and position sources. Doubles: the
// matcher behind the kernel's seam table (below), the application path (a
// wrapped call), the map business layer's parallel-road query (a forward to
// the middle layer, as the map module does), the route worker's "check the
// course" flag (off: no route); everything else is the recording fakes. The dispatch thread is stopped and the loop dispatches
// after every batch of records the feed sends, so the runs are repeatable.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "Engine/GPI_CODE/gpi_host.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/business/gslots.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/location/cm_geo.h"
#include "Engine/location/cm_kernel.h"
#include "Engine/location/gloc.h"
#include "Engine/location/loc_carstep.h"
#include "Engine/location/loc_input.h"
#include "Engine/location/loc_kernel.h"
#include "Engine/location/loc_match.h"
#include "Engine/location/locclock.h"
#include "Engine/location/sg_sign.h"
#include "mek_forward_targets.h"
#include "platform/location/engine_feed.h"
#include "platform/location/sim_source.h"
#include "platform/runloop/runloop.h"
#include "tests/fakes/fake_modules.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/location/dump_files.h"
#include "tests/location/kernel_feed.h"

namespace fake = navi::fake;
using navi::loctest::logLines;
using navi::loctest::logLineVerifies;
using navi::loctest::readDump;
using navi::platform::EngineLocationFeed;
using navi::platform::LocationFix;
using navi::platform::RunLoop;
using navi::platform::SimDrive;
using navi::platform::SimSource;
using ::testing::ElementsAre;

namespace {

std::u16string g_appPath;
int g_mapObj = 0;  // the main view's map object (its address only)

// ---- The matcher behind the kernel's seam ----------------------------------------------------
//
// A GPS-only matcher without road data: every valid completed sample is
// "matched" where the kernel's filter left it, and shown where the kernel's
// reckoning puts it one second on (at the fix itself when the kernel could
// not reckon: too few samples, or too slow). When samples stop coming, the car goes
// on along its course at its speed for kBridgeMs, as a matcher carries the
// car through a short gap, then stands. While matched to a fresh sample it
// reports one parallel road (a service road alongside); never while
// bridging a gap.
struct Matcher {
    static constexpr uint32_t kFreshMs = 1500;
    static constexpr uint32_t kBridgeMs = 3000;
    static constexpr uint32_t kShownAheadMs = 1000;
    static inline bool matched = false;
    static inline bool fresh = false;
    static inline tagCMPOSINFO last{};

    static void reset()
    {
        matched = false;
        fresh = false;
        last = tagCMPOSINFO{};
    }

    static int32_t place(const tagSGGPSPOS &s, tagCMPOSINFO *out)
    {
        if (s.ucStatus != 'A') return 0;
        tagCMPOSINFO &p = *out;
        p.x = s.x;
        p.y = s.y;
        p.lAzi = p.lMatchAzi = s.lCourse;
        p.lSpeed = s.lSpeed;
        p.lAltitude = s.lAltitude;
        p.ulTime = s.ulTime;
        p.lShowX = s.ucReckoned ? s.lReckonX : s.x;
        p.lShowY = s.ucReckoned ? s.lReckonY : s.y;
        p.lShowAzi = s.lCourse;
        p.lShowSpeed = s.lSpeed;
        p.lShowAltitude = s.lAltitude;
        p.ulShowTime = s.ulTime + kShownAheadMs;
        p.stRoadId = {0, 0, 1, 4000, 77};
        last = p;
        matched = true;
        fresh = true;
        return 1;
    }

    static int32_t tick(uint32_t now)
    {
        if (!matched) return 0;
        const uint32_t age = LOCCLK_Elapsed(now, last.ulTime);
        if (age <= kFreshMs) return 1;
        fresh = false;
        if (age > kShownAheadMs + kBridgeMs) return 0;
        // km/h x 10,000 over the time since the shown point.
        const double metres = last.lSpeed / 10000.0 / 3.6 * (age - kShownAheadMs) / 1000.0;
        tagGPOINT ahead{};
        cmCalExtensionPoint(last.lShowX, last.lShowY, 0, metres, last.lShowAzi, &ahead);
        tagCMPOSINFO p = last;
        p.lShowX = ahead.x;
        p.lShowY = ahead.y;
        p.ulShowTime = now;
        cmAddHistMatchPos(&p);
        return 1;
    }

    static void parallel(int32_t, double)
    {
        g_stParallelRoad = tagCMPARALLELROAD{};
        if (!fresh) return;
        g_stParallelRoad.nCount = 1;
        g_stParallelRoad.astRoad[0] = tagGVAEOBJECTID{0, 0, 1, 4000, 78};
        g_stParallelRoad.alRoadNo[0] = 2;
        g_stParallelRoad.alSide[0] = 1;
    }
};

}  // namespace

extern "C" {
const GCHAR *__wrap_VMMID_GetAppPath(void) { return reinterpret_cast<const GCHAR *>(g_appPath.c_str()); }

// No route is being guided: no deviation check.
int32_t GROU_GetCheckCourse(void) { return 0; }

// The map business layer's query, as the map module answers it.
int32_t GMAP_GetCarParallelRoads(tagGCARPARALLELROAD **roads, uint32_t *count)
{
    return VMMID_GetCarParallelRoads(roads, count);
}
}

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kMetresPerDegree = 6371000.0 * kPi / 180.0;
constexpr double kSpeedKmh = 36.0;
constexpr double kStepM = kSpeedKmh / 3.6;  // metres per fix (1 Hz)

int32_t micro(double degrees) { return static_cast<int32_t>(std::lround(degrees * 1e6)); }

// Plane distance in metres between two points in 1e-6 degree (local east /
// north on a sphere; good to centimetres over the tens of metres compared).
double metresBetween(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    const double lat = (y1 + y2) / 2.0 * 1e-6 * kPi / 180.0;
    const double east = (x2 - x1) * 1e-6 * kMetresPerDegree * std::cos(lat);
    const double north = (y2 - y1) * 1e-6 * kMetresPerDegree;
    return std::hypot(east, north);
}

// Streets of western Gothenburg: east, north, east again.
SimDrive westernDrive()
{
    SimDrive d;
    d.points = {{57.7000, 11.9300}, {57.7000, 11.9380}, {57.7040, 11.9380}, {57.7040, 11.9440}};
    d.speeds = {{0, kSpeedKmh}};
    d.altitudeM = 12.0;
    d.hasStartUtc = true;
    d.startUtc = {2026, 3, 14, 10, 20, 30, 0};
    d.satellites = 10;
    d.hdop = 0.9;
    return d;
}

// The segment a drive is on at t ms (index of its first vertex).
size_t segmentAt(const SimSource &sim, const SimDrive &d, double t)
{
    const LocationFix f = sim.fixAt(t);
    size_t best = 0;
    double bestD = 1e18;
    for (size_t i = 0; i + 1 < d.points.size(); ++i) {
        // Distance to segment i in the plane of its first vertex.
        const int32_t ax = micro(d.points[i].longitude), ay = micro(d.points[i].latitude);
        const int32_t bx = micro(d.points[i + 1].longitude), by = micro(d.points[i + 1].latitude);
        const int32_t px = micro(f.longitude), py = micro(f.latitude);
        const double c = std::cos(ay * 1e-6 * kPi / 180.0);
        const double ux = (bx - ax) * c, uy = by - ay, vx = (px - ax) * c, vy = py - ay;
        const double len2 = ux * ux + uy * uy;
        const double k = std::clamp((ux * vx + uy * vy) / len2, 0.0, 1.0);
        const double dist = std::hypot(vx - k * ux, vy - k * uy);
        if (dist < bestD - 1e-9) {
            bestD = dist;
            best = i;
        }
    }
    return best;
}

struct Placed {
    uint32_t now;
    int32_t x;
    int32_t y;
};

std::vector<std::string> g_messages;
void onMessage(int32_t id, int32_t wParam, int32_t lParam)
{
    g_messages.push_back(std::to_string(id) + "(" + std::to_string(wParam) + "," + std::to_string(lParam) + ")");
}

void setParam(int32_t id, int32_t value) { CFG_SetParam(id, &value); }

// The bridge: units, unknown fields and fixes without a position.
TEST(PlatformFixBridge, MapsAFixOntoTheAdapter)
{
    LocationFix f{};
    f.valid = true;
    f.latitude = -33.5;
    f.longitude = 151.25;
    f.altitudeValid = true;
    f.altitude = 42.5;
    f.speedValid = true;
    f.speed = 12.5;  // m/s
    f.courseValid = true;
    f.course = 271.5;
    f.hdop = 1.25;
    f.satellites = 7;
    f.utc = {2026, 2, 28, 23, 59, 58, 750};
    tagGLOCHOSTFIX h{};
    ASSERT_TRUE(navi::platform::hostFixFromLocationFix(f, &h));
    EXPECT_EQ(h.dLatitude, -33.5);
    EXPECT_EQ(h.dLongitude, 151.25);
    EXPECT_EQ(h.dAltitude, 42.5);
    EXPECT_DOUBLE_EQ(h.dSpeed, 45.0);  // km/h
    EXPECT_EQ(h.bCourseValid, 1);
    EXPECT_EQ(h.dCourse, 271.5);
    EXPECT_EQ(h.dDilution, 1.25);
    EXPECT_EQ(h.lSatellites, 7);
    EXPECT_EQ(h.stUtc.date.year, 2026);
    EXPECT_EQ(h.stUtc.date.month, 2);
    EXPECT_EQ(h.stUtc.date.day, 28);
    EXPECT_EQ(h.stUtc.time.hour, 23);
    EXPECT_EQ(h.stUtc.time.minute, 59);
    EXPECT_EQ(h.stUtc.time.second, 58);

    // Unknown fields go as zeros, the course as not valid; an impossible
    // date as all zeros.
    LocationFix u = f;
    u.altitudeValid = false;
    u.speedValid = false;
    u.courseValid = false;
    u.satellites = -1;
    u.utc = {2026, 2, 29, 12, 0, 0, 0};
    ASSERT_TRUE(navi::platform::hostFixFromLocationFix(u, &h));
    EXPECT_EQ(h.dAltitude, 0.0);
    EXPECT_EQ(h.dSpeed, 0.0);
    EXPECT_EQ(h.bCourseValid, 0);
    EXPECT_EQ(h.lSatellites, 0);
    EXPECT_EQ(h.stUtc.date.year, 0);
    EXPECT_EQ(h.stUtc.date.month, 0);

    // No position: nothing to send, the output stays as it was.
    struct Case {
        bool valid;
        double lat;
        double lon;
    } bad[] = {{false, 57.7, 11.93}, {true, 90.5, 11.93}, {true, 57.7, -180.5}, {true, NAN, 11.93},
               {true, 57.7, INFINITY}};
    for (const Case &c : bad) {
        LocationFix b = f;
        b.valid = c.valid;
        b.latitude = c.lat;
        b.longitude = c.lon;
        tagGLOCHOSTFIX out{};
        out.lSatellites = 99;
        EXPECT_FALSE(navi::platform::hostFixFromLocationFix(b, &out)) << c.lat << " " << c.lon;
        EXPECT_EQ(out.lSatellites, 99);
    }
    EXPECT_FALSE(navi::platform::hostFixFromLocationFix(f, nullptr));
}

class PositioningEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        RunLoop::main().reset(RunLoop::ClockMode::Virtual);
        RunLoop::main().bindToCurrentThread();
        navi::gpi::resetForTests();
        for (int slot : {GLOCK_API, GLOCK_GUIDE, GLOCK_JOURNEY}) g_stVMBLLock[slot] = GPI_CreateLock();
        setParam(G_LOC_TIMER_ON, 1);
        setParam(G_LOC_UPDATE_RATE, 1);
        setParam(G_LOC_MATCH_OFF, 0);
        setParam(G_AUTOZOOM_ON, 0);
        setParam(G_TMC_ON, 0);
        setParam(G_MAP_ANTIALIAS, 0);
        setParam(G_TRACK_RECORD, 0);
        LOC_ResetInput();
        LOC_ResetCarStep();
        fake::setMainMapObj(&g_mapObj);
        g_messages.clear();
        GPI_SetMessageCB(onMessage);
        placed_.clear();
        redraws_.clear();
        fake::setHook("pub_MoveMap", [this](const fake::Call &c) {
            placed_.push_back({LOCCLK_NowMs(), std::stoi(c.args.at(1)), std::stoi(c.args.at(2))});
            return 0;
        });
        fake::setHook("GMAP_ShowMapView", [this](const fake::Call &) {
            redraws_.push_back(LOCCLK_NowMs());
            return 0;
        });

        navi::loctest::useStubMatcher({Matcher::place, Matcher::tick, Matcher::parallel});
        Matcher::reset();
        drive_ = westernDrive();
        tagLOCSTART start{};
        start.x = micro(drive_.points[0].longitude);
        start.y = micro(drive_.points[0].latitude);
        start.fHeading = 0.0f;  // facing east
        loc_Init(0, &start);

        ASSERT_EQ(GLOC_Create(), 1);
        GLOCPOS_Destroy();  // the loop dispatches (see above)
        GLOC_SetRefresh(1);
    }

    void TearDown() override
    {
        navi::gpi::setTimerTrace(nullptr);
        GLOC_Cleanup();
        loc_UnInit();
        locmatch_ResetTable();
        GPI_SetMessageCB(nullptr);
        for (int slot : {GLOCK_API, GLOCK_GUIDE, GLOCK_JOURNEY}) {
            GPI_DestroyLock(g_stVMBLLock[slot]);
            g_stVMBLLock[slot] = nullptr;
        }
        if (!dumpDir_.empty()) std::filesystem::remove_all(dumpDir_);
        g_appPath.clear();
    }

    // Dumps on into a fresh folder; the ".loc" file's path.
    std::filesystem::path dumpOn()
    {
        dumpDir_ = navi::loctest::freshDumpFolder("loc_e2e", &g_appPath);
        EXPECT_EQ(GLOC_SetGpsDump(1, reinterpret_cast<const GCHAR *>(u"drive")), 0);
        return dumpDir_ / "gps" / "drive.loc";
    }

    // Drives the set drive to its end (and a few seconds on) at 1 Hz.
    void run(SimSource &sim, EngineLocationFeed &feed)
    {
        ASSERT_EQ(sim.setDrive(drive_), navi::platform::SourceResult::Ok);
        feed.setSentListener([this](const LocationFix *fix, int32_t) {
            if (fix != nullptr) sent_.push_back(*fix);
            RunLoop::main().post([this] {
                if (beforeDispatch_) beforeDispatch_();
                GLOCPOS_DispatchGPS();
                if (afterDispatch_) afterDispatch_();
            });
        });
        ASSERT_EQ(feed.start(), navi::platform::SourceResult::Ok);
        RunLoop::main().advance(static_cast<int64_t>(sim.durationMs()) + 3000);
    }

    SimDrive drive_;
    std::vector<Placed> placed_;
    std::vector<uint32_t> redraws_;
    std::vector<LocationFix> sent_;
    std::function<void()> beforeDispatch_;
    std::function<void()> afterDispatch_;
    std::filesystem::path dumpDir_;
};

// The main view follows the car each second. Where the car has driven one
// straight street for the five fixes the reckoning needs and one more
// second, the reckoned point one second ahead of the last fix is where the
// car truly is: within 1 m (rounding to 1e-6 degree is about 0.1 m). Any
// other placed tick shows the last fix or a point one step beyond it, so it
// lies within two steps (2 x 10 m) of the truth. Before the kernel's warm-up
// ends the car stays where it was started.
TEST_F(PositioningEndToEnd, MainViewFollowsTheSimulatedCar)
{
    SimSource sim(RunLoop::main());
    EngineLocationFeed feed(RunLoop::main(), sim);
    run(sim, feed);
    ASSERT_GT(sent_.size(), 120u);
    EXPECT_EQ(feed.lossReports(), 0);

    ASSERT_GT(placed_.size(), 100u);
    // The first placement is the start position; the matches begin with the
    // fourth fix (the kernel takes the first three valid statuses as void).
    EXPECT_EQ(placed_[0].x, micro(drive_.points[0].longitude));
    EXPECT_EQ(placed_[0].y, micro(drive_.points[0].latitude));
    EXPECT_EQ(placed_[1].now, 4000u);
    int tight = 0;
    for (size_t i = 1; i < placed_.size(); ++i) {
        const Placed &p = placed_[i];
        SCOPED_TRACE("tick at " + std::to_string(p.now));
        const double t = std::min<double>(p.now, sim.durationMs());
        const LocationFix truth = sim.fixAt(t);
        const double err = metresBetween(p.x, p.y, micro(truth.longitude), micro(truth.latitude));
        bool straight = p.now >= 6000 && p.now <= sim.durationMs();
        for (double back = 0; straight && back <= 6000; back += 1000) {
            straight = segmentAt(sim, drive_, t - back) == segmentAt(sim, drive_, t);
        }
        if (straight) {
            ++tight;
            EXPECT_LT(err, 1.0);
        } else {
            EXPECT_LT(err, 2 * kStepM + 0.5);
        }
    }
    EXPECT_GT(tight, 80);
    // The car stands at the end: the last placement is the last vertex.
    const auto &end = drive_.points.back();
    EXPECT_LT(metresBetween(placed_.back().x, placed_.back().y, micro(end.longitude), micro(end.latitude)), 1.0);
    // Every placed tick redraws the main view once (refresh on).
    EXPECT_EQ(redraws_.size(), placed_.size());
}

// What the middle layer keeps of the fixes: the bridge's units (km/h from
// m/s), the course, the satellites, the date and time of the fix.
TEST_F(PositioningEndToEnd, GpsStateCarriesTheSimulatorsFix)
{
    SimSource sim(RunLoop::main());
    EngineLocationFeed feed(RunLoop::main(), sim);
    ASSERT_EQ(sim.setDrive(drive_), navi::platform::SourceResult::Ok);
    feed.setSentListener([](const LocationFix *, int32_t records) {
        EXPECT_EQ(records, 8);  // kinds 1, 3, 4, 5, 6, 7, 8, 9
        RunLoop::main().post(GLOCPOS_DispatchGPS);
    });
    ASSERT_EQ(feed.start(), navi::platform::SourceResult::Ok);
    RunLoop::main().advance(10000);  // fixes 0 .. 10 s, the last one east
    tagGGPSINFO gps{};
    ASSERT_EQ(GLOC_GetGPSInfo(&gps), 0);
    EXPECT_EQ(gps.ucValid, 1);
    EXPECT_EQ(gps.lSpeed, 36);
    EXPECT_EQ(gps.lCourse, 90);
    EXPECT_EQ(gps.lAltitude, 12);
    EXPECT_EQ(gps.ucSatellites, 10);
    EXPECT_EQ(gps.stDate.year, 2026);
    EXPECT_EQ(gps.stDate.month, 3);
    EXPECT_EQ(gps.stDate.day, 14);
    EXPECT_EQ(gps.stTime.hour, 10);
    EXPECT_EQ(gps.stTime.minute, 20);
    EXPECT_EQ(gps.stTime.second, 40);
    feed.stop();
}

// A 25 s loss of the sky: the matcher carries the car on (no parallel road
// then: 1030 (0, 3)), the adapter reports the loss once after 20 s, the car
// stands and the main view is redrawn once for the lost fix; when the fixes
// return the parallel road is announced again (1030 (1, 0)).
TEST_F(PositioningEndToEnd, SignalLossIsReportedOnceAndRearmsTheParallelRoadNotice)
{
    const auto logFile = dumpOn();
    drive_.signalLoss = {{40000, 25000}};
    SimSource sim(RunLoop::main());
    EngineLocationFeed feed(RunLoop::main(), sim);
    run(sim, feed);
    EXPECT_EQ(feed.lossReports(), 1);

    // The last fix before the loss came at 39 s: the report at 59 s.
    const std::vector<std::string> lines = logLines(readDump(logFile));
    std::vector<std::string> voids;
    for (const std::string &l : lines) {
        if (l.rfind("@STA ", 0) == 0 && l.find(" V ") != std::string::npos) voids.push_back(l);
    }
    ASSERT_EQ(voids.size(), 1u);
    EXPECT_EQ(voids[0].rfind("@STA 59000 V ", 0), 0u) << voids[0];

    EXPECT_THAT(g_messages, ElementsAre("1030(1,0)", "1030(0,3)", "1030(1,0)"));
    // The car moves on through 43 s (the last fix at 39 s, shown at 40 s,
    // carried three seconds), then stands until the fixes are back.
    std::vector<uint32_t> during;
    for (const Placed &p : placed_) {
        if (p.now > 40000 && p.now < 65000) during.push_back(p.now);
    }
    EXPECT_THAT(during, ElementsAre(41000u, 42000u, 43000u));
    std::vector<uint32_t> lossRedraws;
    for (uint32_t t : redraws_) {
        if (t > 43000 && t <= 65000) lossRedraws.push_back(t);
    }
    // One redraw on the first tick after the 'V' record (59 s, after that
    // second's tick), none more while the car stands.
    EXPECT_THAT(lossRedraws, ElementsAre(60000u));
}

// The ".loc" dump holds the kernel's log: every line's check verifies, each
// fix sent shows up as its "@POS" record with its coordinates, and the file
// grows only after a dispatch batch or on every 51st tick.
TEST_F(PositioningEndToEnd, LogDumpHoldsTheKernelsLinesAtItsTimes)
{
    const auto logFile = dumpOn();
    // A loss over the 51st tick, so that the tick's own write has lines of
    // the ticks alone to write.
    drive_.signalLoss = {{40000, 25000}};
    auto size = [&] {
        std::error_code ec;
        const auto n = std::filesystem::file_size(logFile, ec);
        return ec ? uintmax_t{0} : n;
    };
    struct Event {
        bool tick;
        uint32_t now;
        uintmax_t before;
        uintmax_t after;  // dispatch only
    };
    std::vector<Event> events;
    navi::gpi::setTimerTrace([&](int32_t, uint32_t) { events.push_back({true, LOCCLK_NowMs(), size(), 0}); });
    beforeDispatch_ = [&] { events.push_back({false, LOCCLK_NowMs(), size(), 0}); };
    afterDispatch_ = [&] { events.back().after = size(); };
    SimSource sim(RunLoop::main());
    EngineLocationFeed feed(RunLoop::main(), sim);
    run(sim, feed);
    navi::gpi::setTimerTrace(nullptr);
    events.push_back({true, LOCCLK_NowMs(), size(), 0});

    // Growth per tick: from its start to the next event.
    int ticks = 0;
    std::vector<int> grewOnTick;
    for (size_t i = 0; i + 1 < events.size(); ++i) {
        if (!events[i].tick) {
            EXPECT_GE(events[i].after, events[i].before);
            EXPECT_EQ(events[i + 1].before, events[i].after) << "at " << events[i].now;
            continue;
        }
        ++ticks;
        if (events[i + 1].before != events[i].before) grewOnTick.push_back(ticks);
    }
    ASSERT_GT(ticks, 125);
    EXPECT_THAT(grewOnTick, ElementsAre(51, 102));
    // Dispatch batches with log lines pending write them.
    int grewOnDispatch = 0;
    for (const Event &e : events) grewOnDispatch += !e.tick && e.after > e.before ? 1 : 0;
    EXPECT_GE(grewOnDispatch, static_cast<int>(sent_.size()));

    const std::string text = readDump(logFile);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find("@LST"), std::string::npos);
    std::vector<std::string> pos;
    for (const std::string &line : logLines(text)) {
        EXPECT_TRUE(logLineVerifies(line)) << line;
        if (line.rfind("@POS ", 0) == 0) pos.push_back(line.substr(0, line.find('!')));
    }
    ASSERT_EQ(pos.size(), sent_.size());
    for (size_t i = 0; i < pos.size(); ++i) {
        const LocationFix &f = sent_[i];
        const uint32_t t = static_cast<uint32_t>(f.clockMs - RunLoop::kVirtualEpochMs);
        const std::string want = "@POS " + std::to_string(t) + " N " + std::to_string(micro(f.longitude)) + " E " +
                                 std::to_string(micro(f.latitude)) + " ";
        EXPECT_EQ(pos[i].rfind(want, 0), 0u) << pos[i] << " / " << want;
    }
}

}  // namespace
