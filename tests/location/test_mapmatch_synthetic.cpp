// Map matching on the synthetic network (synthetic_net.h): drives scripted in
// metres over roads whose places the test knows, sampled once a second into
// receiver fixes, fed record by record to the positioning kernel as the
// middle layer hands them on, with a tick between fixes; the kernel reads
// its road data from the database the city builder made of the network.
//
// What the drives must show, each derived from the geometry and the rule
// tables of the matcher: the car leaves the unmatched state only after a
// leave row held long enough; it parks when it drives off into open ground;
// it enters and leaves tunnel matching in positioning modes 1 and 2 (by GPS
// near a road outside, or after 200 m on roads outside) and is reckoned
// through the tunnel without GPS in mode 0; roads alongside get their side
// indexes and the location tick tells the application when they come and
// go; a sharp change of heading sets the turn flag and standing clears it.
// Every call into the kernel is watched: each change of the match state
// writes exactly one "@MMD" line naming the new state with a reason that
// fits the change, and no line is written without a change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Engine/GPI_CODE/gpi_host.h"
#include "Engine/data/roadcodes.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/business/gslots.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/location/cm_kernel.h"
#include "Engine/location/gloc.h"
#include "Engine/location/loc_carstep.h"
#include "Engine/location/loc_input.h"
#include "Engine/location/loc_kernel.h"
#include "Engine/location/locclock.h"
#include "Engine/location/locdata.h"
#include "Engine/location/sg_sign.h"
#include "platform/runloop/runloop.h"
#include "tests/fakes/fake_modules.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/location/kernel_feed.h"
#include "tests/location/synthetic_net.h"

namespace rc = navi::roadcodes;
namespace synth = navi::loctest::synth;
using navi::loctest::logLines;
using navi::loctest::logLineVerifies;

namespace {

// ---- Drives -------------------------------------------------------------------------------

struct Pt {
    double e;
    double n;
};

// One true position of the car each second.
struct Truth {
    double t;  // seconds from the start
    double e;
    double n;
    double bearing;  // degrees clockwise from north
    double kmh;
};

// A drive: legs at constant speed between points, and stops.
class Drive {
public:
    Drive(double e, double n) : at_{e, n} {}
    Drive &to(double e, double n, double kmh)
    {
        legs_.push_back({at_, {e, n}, kmh, 0});
        at_ = {e, n};
        return *this;
    }
    Drive &stop(double seconds)
    {
        legs_.push_back({at_, at_, 0, seconds});
        return *this;
    }
    // The car once a second from 0 to the end.
    std::vector<Truth> sample() const
    {
        std::vector<Truth> out;
        double total = 0;
        for (const Leg &l : legs_) total += l.seconds();
        double bearing = legs_.empty() ? 90.0 : legs_.front().bearing();
        for (int k = 0; k <= static_cast<int>(std::floor(total + 1e-9)); ++k) {
            double t = k, start = 0;
            Truth tr{static_cast<double>(k), at_.e, at_.n, bearing, 0};
            for (const Leg &l : legs_) {
                if (l.stop == 0) bearing = l.bearing();
                if (t <= start + l.seconds() + 1e-9) {
                    const double f = l.seconds() > 0 ? (t - start) / l.seconds() : 1.0;
                    tr.e = l.from.e + (l.to.e - l.from.e) * f;
                    tr.n = l.from.n + (l.to.n - l.from.n) * f;
                    tr.bearing = bearing;
                    tr.kmh = l.stop > 0 ? 0 : l.kmh;
                    break;
                }
                start += l.seconds();
            }
            out.push_back(tr);
        }
        return out;
    }

private:
    struct Leg {
        Pt from;
        Pt to;
        double kmh;
        double stop;
        double length() const { return std::hypot(to.e - from.e, to.n - from.n); }
        double seconds() const { return stop > 0 ? stop : length() / (kmh / 3.6); }
        double bearing() const { return std::fmod(std::atan2(to.e - from.e, to.n - from.n) * 180 / synth::kPi + 360, 360); }
    };
    Pt at_;
    std::vector<Leg> legs_;
};

// What the receiver sends for one second.
struct Rx {
    bool silent = false;  // nothing at all
    double e = 0;
    double n = 0;
    double bearing = 0;
    double kmh = 0;
    uint8_t status = 'A';
    float dilution = 90.0f;  // x 100, as the host sends it; 0: no satellite fix
    int32_t satellites = 10;
};

Rx exactRx(const Truth &t) { return Rx{false, t.e, t.n, t.bearing, t.kmh}; }

std::vector<Rx> exact(const std::vector<Truth> &truth)
{
    std::vector<Rx> out;
    for (const Truth &t : truth) out.push_back(exactRx(t));
    return out;
}

// Position noise sigma metres per axis, course noise 3 degrees, speed noise
// 1 km/h; a fixed seed.
std::vector<Rx> noisy(const std::vector<Truth> &truth, double sigma, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::normal_distribution<double> pos(0.0, sigma), course(0.0, 3.0), speed(0.0, 1.0);
    std::vector<Rx> out;
    for (const Truth &t : truth) {
        Rx r = exactRx(t);
        r.e += pos(gen);
        r.n += pos(gen);
        if (t.kmh > 0) r.bearing = std::fmod(r.bearing + course(gen) + 360, 360);
        r.kmh = std::max(0.0, t.kmh + (t.kmh > 0 ? speed(gen) : 0));
        out.push_back(r);
    }
    return out;
}

// ---- Roads as the kernel holds them --------------------------------------------------------

// Metres from a local point to a line of points (local flat frame); huge
// for fewer than two points.
double distanceToLine(const tagGPOINT *pts, size_t count, double e, double n)
{
    double best = 1e18;
    for (size_t i = 0; i + 1 < count; ++i) {
        const double ax = synth::eastOf(pts[i].x), ay = synth::northOf(pts[i].y);
        const double bx = synth::eastOf(pts[i + 1].x), by = synth::northOf(pts[i + 1].y);
        const double dx = bx - ax, dy = by - ay, len = dx * dx + dy * dy;
        const double f = len > 0 ? std::clamp(((e - ax) * dx + (n - ay) * dy) / len, 0.0, 1.0) : 0.0;
        best = std::min(best, std::hypot(e - ax - f * dx, n - ay - f * dy));
    }
    return best;
}

double distanceToRoad(const tagGAREALINE &road, double e, double n)
{
    return distanceToLine(road.pstPoints, road.unCount, e, n);
}

const tagGAREALINE *heldRoad(const tagGVAEOBJECTID &id)
{
    return cmIsRoadId(&id) ? cmGetRoad(cmSearchIdxByObjectId(&id)) : nullptr;
}

// Whether a line is an east-west line at y (all its points within 0.5 m).
bool lineAlong(const tagGPOINT *pts, size_t count, double y)
{
    if (count < 2) return false;
    for (size_t i = 0; i < count; ++i) {
        if (std::fabs(synth::northOf(pts[i].y) - y) > 0.5) return false;
    }
    return true;
}

bool roadAlong(const tagGAREALINE *road, double y) { return road != nullptr && lineAlong(road->pstPoints, road->unCount, y); }

// Whether the road passes within half a metre of a local point.
bool roadThrough(const tagGAREALINE *road, double e, double n)
{
    return road != nullptr && distanceToRoad(*road, e, n) <= 0.5;
}

bool isTunnel(const tagGAREALINE *road) { return road != nullptr && rc::positioningTunnel(road->ucFlagsLow); }

// ---- The kernel, watched ------------------------------------------------------------------

constexpr uint32_t kStartMs = 10000;
// Ticks fall between fixes.
constexpr uint32_t kTickAfterMs = 500;
uint32_t fixTime(size_t k) { return kStartMs + 1000u * static_cast<uint32_t>(k); }

const char *const kStateNames[] = {"eMatchParking", "eMatchNormal", "eMatchRoundAbout", "eMatchTunnel"};

// The reasons that may come with a change of the match state, from the
// matcher's table: leaving the unmatched state (3), tunnel entry (4), tunnel
// exits (7, 8), positions set by hand (9, 10), no candidate (11, 19), parking
// (16), no GPS in the tunnel (18), a state it does not know (2).
bool reasonFits(int32_t from, int32_t to, int32_t reason)
{
    if (to == CM_MATCH_PARKING) {
        if (reason == 2 || reason == 10) return true;
        if (from == CM_MATCH_NORMAL) return reason == 11 || reason == 16;
        if (from == CM_MATCH_TUNNEL) return reason == 18 || reason == 19;
        return false;
    }
    if (to == CM_MATCH_NORMAL) {
        if (from == CM_MATCH_PARKING) return reason == 3 || reason == 9;
        if (from == CM_MATCH_TUNNEL) return reason == 7 || reason == 8 || reason == 9;
        return false;
    }
    if (to == CM_MATCH_TUNNEL) return from == CM_MATCH_NORMAL && reason == 4;
    return false;
}

// A change of the match state seen in the log.
struct StateChange {
    uint32_t sampleMs;  // time of the GPS sample being matched (the tick's time for ticks)
    int32_t reason;
    int32_t from;
    int32_t to;
};

// The car after each second's tick, with the shape of its matched road as
// the road data held it then.
struct Seen {
    uint32_t tickMs;
    tagGLOCPOSITION car;
    int32_t state;
    std::vector<tagGPOINT> road;  // empty: no road, or not held
    bool tunnel = false;

    bool onRoadAlong(double y) const { return lineAlong(road.data(), road.size(), y); }
    double distanceTo(double e, double n) const { return distanceToLine(road.data(), road.size(), e, n); }
};

class Kernel {
public:
    // Starts the kernel in a positioning mode at the car's first place.
    void start(int32_t mode, const Truth &first)
    {
        tagLOCSTART st{};
        st.x = synth::unitsX(first.e);
        st.y = synth::unitsY(first.n);
        st.fHeading = static_cast<float>(90.0 - first.bearing);  // kernel convention
        loc_Init(mode, &st);
        drain();  // the start's own lines
        changes_.clear();
        seen_.clear();
    }

    // Feeds one second's records (kinds 1, 3, 4, 5, 6, 8, 9).
    void fix(uint32_t t, const Rx &rx)
    {
        if (rx.silent) return;
        using namespace navi::loctest;
        const int32_t x = synth::unitsX(rx.e), y = synth::unitsY(rx.n);
        call([&] { feed(fixRecord(t, x, y)); });
        call([&] { feed(floatRecord(GLOCDATA_COURSE, t, static_cast<float>(rx.bearing))); });
        call([&] { feed(floatRecord(GLOCDATA_SPEED, t, static_cast<float>(rx.kmh))); });
        call([&] { feed(intRecord(GLOCDATA_SATELLITES, t, rx.satellites)); });
        call([&] { feed(floatRecord(GLOCDATA_ALTITUDE, t, 12.0f)); });
        call([&] {
            Record prec;
            auto &p = prec.as<tagGLOCPRECREC>();
            p.lKind = GLOCDATA_PRECISION;
            p.afValue[0] = p.afValue[1] = p.afValue[2] = rx.dilution;
            p.ulTime = t;
            feed(prec);
        });
        call([&] { feed(letterRecord(GLOCDATA_STATUS, t, rx.status)); });
    }

    // The tick at now, through the kernel facade; the car it leaves.
    void tick(uint32_t now)
    {
        call([&] { loc_GeneratePos(now); }, now);
        note(now);
    }

    // The car after a tick the loop ran.
    void note(uint32_t now)
    {
        Seen s{now, {}, g_stEnvInfo.lMatchState, {}, false};
        loc_GetLocInfo(&s.car, nullptr);
        if (const tagGAREALINE *r = heldRoad(s.car.stRoadID)) {
            s.road.assign(r->pstPoints, r->pstPoints + r->unCount);
            s.tunnel = isTunnel(r);
        }
        seen_.push_back(std::move(s));
    }

    // Runs a call into the kernel and checks what it wrote of the match state.
    void call(const std::function<void()> &f, uint32_t tickMs = 0)
    {
        const int32_t before = g_stEnvInfo.lMatchState;
        f();
        const int32_t after = g_stEnvInfo.lMatchState;
        std::vector<std::pair<int32_t, std::string>> lines;
        for (const std::string &line : drain()) {
            if (line.rfind("@MMD ", 0) != 0) continue;
            EXPECT_TRUE(logLineVerifies(line)) << line;
            int32_t reason = -1;
            char name[32] = {};
            EXPECT_EQ(std::sscanf(line.c_str(), "@MMD %d %31s", &reason, name), 2) << line;
            lines.push_back({reason, name});
        }
        const tagSGGPSPOS *s = sgGetGpsHistDataPt(0);
        const uint32_t at = tickMs != 0 ? tickMs : (s != nullptr ? s->ulTime : 0);
        if (before == after) {
            EXPECT_TRUE(lines.empty()) << "an @MMD line without a change of state at " << at << ": reason "
                                       << lines.front().first;
            return;
        }
        EXPECT_EQ(lines.size(), 1u) << "state " << before << " -> " << after << " at " << at;
        if (lines.empty()) return;
        EXPECT_EQ(lines.back().second, kStateNames[after]) << "at " << at;
        EXPECT_TRUE(reasonFits(before, after, lines.back().first))
            << "reason " << lines.back().first << " for " << before << " -> " << after << " at " << at;
        changes_.push_back({at, lines.back().first, before, after});
    }

    // Feeds a drive: each second the receiver's records, then a tick.
    void run(const std::vector<Rx> &rx)
    {
        for (size_t k = 0; k < rx.size(); ++k) {
            fix(fixTime(k), rx[k]);
            tick(fixTime(k) + kTickAfterMs);
        }
    }

    const std::vector<StateChange> &changes() const { return changes_; }
    const std::vector<Seen> &seen() const { return seen_; }
    std::vector<int32_t> reasons() const
    {
        std::vector<int32_t> out;
        for (const StateChange &c : changes_) out.push_back(c.reason);
        return out;
    }
    // The first change with a reason; nullptr when none.
    const StateChange *first(int32_t reason) const
    {
        for (const StateChange &c : changes_) {
            if (c.reason == reason) return &c;
        }
        return nullptr;
    }

private:
    static std::vector<std::string> drain()
    {
        std::string text;
        char buffer[4096];
        for (int32_t n; (n = loc_GetLogString(buffer, static_cast<int32_t>(sizeof(buffer)))) > 0;) {
            text.append(buffer, static_cast<size_t>(n));
        }
        return logLines(text);
    }

    std::vector<StateChange> changes_;
    std::vector<Seen> seen_;
};

// The truth of the fix sent at a kernel time.
const Truth &truthAt(const std::vector<Truth> &truth, uint32_t t)
{
    const size_t k = (t - kStartMs) / 1000u;
    return truth.at(std::min(k, truth.size() - 1));
}

// ---- Fixture ------------------------------------------------------------------------------

class SyntheticNet : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        opened_ = synth::openSyntheticNet(&error);
        if (!opened_) std::fprintf(stderr, "%s\n", error.c_str());
    }
    static void TearDownTestSuite()
    {
        if (opened_) synth::closeSyntheticNet();
        opened_ = false;
    }
    void SetUp() override { ASSERT_TRUE(opened_); }
    void TearDown() override
    {
        EXPECT_EQ(cmCheckMemory(), 1);
        loc_UnInit();
    }
    // The road data around a local point, fetched anew.
    static void loadAround(double e, double n)
    {
        cmClearRoadData();
        ASSERT_EQ(cmBuildRoadData(synth::unitsX(e), synth::unitsY(n), 0, CM_ROAD_RADIUS), 1);
    }
    // Held roads within d metres of a local point.
    static std::vector<const tagGAREALINE *> roadsNear(double e, double n, double d)
    {
        std::vector<const tagGAREALINE *> out;
        for (int32_t i = 0; i < cmGetRoadCount(); ++i) {
            const tagGAREALINE *r = cmGetRoad(i);
            if (rc::isOpen(r->ucFlagsHigh) && distanceToRoad(*r, e, n) <= d) out.push_back(r);
        }
        return out;
    }

    static bool opened_;
    Kernel kernel_;
};
bool SyntheticNet::opened_ = false;

// ---- The network as built ---------------------------------------------------------------

// The database holds the roads where they were laid out, with the codes the
// tags ask for: the tunnel, the roundabout, the one-way streets, the widths,
// and the roads alongside the main roads at their offsets.
TEST_F(SyntheticNet, DatabaseHoldsTheRoadsAsLaidOut)
{
    loc_Init(0, nullptr);
    struct Spot {
        const char *what;
        double e, n;
        std::function<bool(const tagGAREALINE &)> is;
    } spots[] = {
        {"tunnel", 900, synth::kTunnelY, [](const tagGAREALINE &r) { return isTunnel(&r) && rc::isOpen(r.ucFlagsHigh); }},
        {"tunnel approach", 300, synth::kTunnelY, [](const tagGAREALINE &r) { return !isTunnel(&r); }},
        {"roundabout ring", synth::kRoundaboutX + synth::kRoundaboutRadius * std::cos(synth::kPi / 4),
         synth::kRoundaboutY + synth::kRoundaboutRadius * std::sin(synth::kPi / 4),
         [](const tagGAREALINE &r) { return rc::positioningRoundabout(r.ucKind) && rc::isOneWay(r.ucFlagsHigh); }},
        {"one-way street", 90, synth::kGridOneWayEastY,
         [](const tagGAREALINE &r) { return r.ucFlagsHigh == rc::kDirAlong && r.pstPoints[0].x < r.pstPoints[r.unCount - 1].x; }},
        {"one-way avenue", synth::kGridOneWayNorthX, 90,
         [](const tagGAREALINE &r) { return r.ucFlagsHigh == rc::kDirAlong && r.pstPoints[0].y < r.pstPoints[r.unCount - 1].y; }},
        {"two-way street", 90, 180, [](const tagGAREALINE &r) { return r.ucFlagsHigh == rc::kDirBoth; }},
        {"long road", 2000, synth::kLongY, [](const tagGAREALINE &r) { return r.ucFlagsHigh == rc::kDirBoth; }},
        {"side lane", 450, synth::kSideLaneY, [](const tagGAREALINE &r) { return r.ucFlagsHigh == rc::kDirBoth; }},
    };
    for (const Spot &s : spots) {
        SCOPED_TRACE(s.what);
        loadAround(s.e, s.n);
        const std::vector<const tagGAREALINE *> near = roadsNear(s.e, s.n, 0.5);
        ASSERT_EQ(near.size(), 1u);
        EXPECT_TRUE(s.is(*near[0]));
    }
    // Across the main road with its parallel roads: one road at each offset,
    // every one open to cars and of a class that may be offered alongside.
    loadAround(600, synth::kParMainY);
    for (double off : {0.0, -12.0, -25.0, -33.0, 8.0, 41.0}) {
        SCOPED_TRACE(off);
        const std::vector<const tagGAREALINE *> near = roadsNear(600, synth::kParMainY + off, 0.5);
        ASSERT_EQ(near.size(), 1u);
        EXPECT_TRUE(roadAlong(near[0], synth::kParMainY + off));
        EXPECT_FALSE(rc::positioningNoParallel(near[0]->ucClass));
    }
    // Widths as the builder gives them (3.5 m a lane, one lane each way
    // unless tagged): a two-way street 7 m, a one-way street one lane.
    loadAround(90, 180);
    const std::vector<const tagGAREALINE *> twoWay = roadsNear(90, 180, 0.5);
    ASSERT_EQ(twoWay.size(), 1u);
    EXPECT_EQ(twoWay[0]->unWidth, 7u);
    const std::vector<const tagGAREALINE *> oneWay = roadsNear(90, synth::kGridOneWayEastY, 0.5);
    ASSERT_EQ(oneWay.size(), 1u);
    EXPECT_GE(oneWay[0]->unWidth, 3u);
    EXPECT_LE(oneWay[0]->unWidth, 4u);
    // Nothing but the long road within 300 m north of it on the open ground.
    loadAround(2000, synth::kLongY + 150);
    EXPECT_EQ(roadsNear(2000, synth::kLongY + 150, 300).size(), 1u);
}

// Each held road's speed comes from the route data: the network's roads
// carry no maxspeed tag, so each has the builder's default for its
// highway kind (primary 70 km/h, secondary 60, residential 30). A road
// index that holds nothing has no speed.
TEST_F(SyntheticNet, RoadSpeedsComeFromTheRouteData)
{
    loc_Init(0, nullptr);
    const struct {
        const char *what;
        double e, n;
        int32_t kmh;
    } spots[] = {
        {"long road (primary)", 2000, synth::kLongY, 70},
        {"side main (secondary)", 900, synth::kSideMainY, 60},
        {"grid street (residential)", 90, 180, 30},
    };
    for (const auto &s : spots) {
        SCOPED_TRACE(s.what);
        loadAround(s.e, s.n);
        ASSERT_NE(g_stEnvInfo.pRouteHandle, nullptr);
        const std::vector<const tagGAREALINE *> near = roadsNear(s.e, s.n, 0.5);
        ASSERT_EQ(near.size(), 1u);
        const int32_t road = cmSearchIdxByObjectId(&near[0]->stID);
        EXPECT_EQ(cmGetRoadSpeed(road), s.kmh);
    }
    EXPECT_EQ(cmGetRoadSpeed(-1), 0);
    EXPECT_EQ(cmGetRoadSpeed(cmGetRoadCount()), 0);
}

// A road keeps its object id wherever the road data around the car is
// fetched from: the matcher compares the ids of roads met before and after
// each refresh. The pieces of three long roads are fetched from points 50 m
// apart along them, each time over a stack left dirty by other work.
// Leaves a byte pattern on the stack below the caller, where the frames of
// the calls that follow will lie: a byte the reader forgets to set then
// shows up instead of hiding behind the zeros of a fresh stack.
__attribute__((noinline)) void dirtyStack(uint8_t value)
{
    volatile uint8_t bytes[32768];
    for (uint8_t &b : const_cast<uint8_t(&)[32768]>(bytes)) b = value;
    asm volatile("" : : "r"(bytes) : "memory");
}

TEST_F(SyntheticNet, RoadIdsStayTheSameAcrossRefreshes)
{
    loc_Init(0, nullptr);
    struct Line {
        const char *name;
        double y, fromX, toX;
    } lines[] = {
        {"long road", synth::kLongY, synth::kLongWestX, synth::kLongEastX},
        {"tunnel road", synth::kTunnelY, synth::kTunnelApproachX, synth::kTunnelExitEndX},
        {"main road with parallels", synth::kParMainY, synth::kParMainWestX, synth::kParMainEastX},
    };
    for (const Line &l : lines) {
        SCOPED_TRACE(l.name);
        // Road id of the piece under each probe point, seen from every fetch point.
        std::vector<std::vector<std::string>> seen;
        std::vector<double> probes;
        for (double x = l.fromX + 70; x < l.toX; x += 250) probes.push_back(x);
        std::vector<double> fetches;
        for (double at = l.fromX; at <= l.toX; at += 50) fetches.push_back(at);
        for (double at = l.toX; at >= l.fromX; at -= 70) fetches.push_back(at);
        uint8_t pattern = 0;
        for (double at : fetches) {
            dirtyStack(pattern += 37);
            loadAround(at, l.y);
            std::vector<std::string> ids;
            for (double x : probes) {
                std::string id = "-";
                if (std::fabs(x - at) < 400) {
                    const std::vector<const tagGAREALINE *> near = roadsNear(x, l.y, 0.5);
                    EXPECT_EQ(near.size(), 1u) << x << " from " << at;
                    if (near.size() == 1) {
                        const tagGVAEOBJECTID &i = near[0]->stID;
                        id = std::to_string(i.u8LayerID) + "." + std::to_string(i.u8Rev) + "." +
                             std::to_string(i.u16AdareaID) + "." + std::to_string(i.unMeshID) + "." +
                             std::to_string(i.unObjectID);
                    }
                }
                ids.push_back(id);
            }
            seen.push_back(ids);
        }
        for (size_t p = 0; p < probes.size(); ++p) {
            std::set<std::string> distinct;
            for (const auto &ids : seen) {
                if (ids[p] != "-") distinct.insert(ids[p]);
            }
            EXPECT_EQ(distinct.size(), 1u) << "piece at x " << probes[p] << ": " << *distinct.begin() << ", "
                                           << *distinct.rbegin() << " ...";
        }
    }
}

// ---- Leaving the unmatched state ------------------------------------------------------------

// A fresh kernel takes the car for unmatched and leaves that state (reason
// 3) for a road once the car, moving at 10 km/h or more, follows a road
// alone (near it and along it, no other road near): on the long road that
// is the first valid sample on the road heading along it (by the course
// the kernel's filter left). With noise it may take a few samples more (a
// leave row, or a sample near enough). A car standing, or crossing the
// road, never leaves.
TEST_F(SyntheticNet, LeavesTheUnmatchedStateOnceAlongALoneRoad)
{
    const double y = synth::kLongY;
    struct Case {
        const char *name;
        Drive drive;
        double sigma;     // 0: exact fixes
        int64_t earliest;  // ms after the first valid sample on the road heading along; -1: never
        int64_t latest;
    } cases[] = {
        {"along the road at 36 km/h", Drive(1200, y).to(1700, y, 36), 0, 0, 0},
        {"along the road at 10 km/h", Drive(1200, y).to(1330, y, 10), 0, 0, 0},
        {"towards the road at right angles, then along it", Drive(2200, y - 205).to(2200, y, 36).to(2700, y, 36), 0, 0,
         0},
        {"standing on the road", Drive(1500, y).stop(25), 0, -1, -1},
        {"across the road at right angles", Drive(2400, y - 250).to(2400, y + 250, 36), 0, -1, -1},
        {"along the road with 5 m of noise", Drive(1200, y).to(1800, y, 36), 5, 0, 15000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Truth> truth = c.drive.sample();
        kernel_.start(0, truth.front());
        // Times of the valid samples on the road whose course (as the
        // kernel's filter left it) lies along the road within the quickest
        // row's 10 degrees.
        std::vector<uint32_t> valid;
        std::vector<Rx> rx = c.sigma > 0 ? noisy(truth, c.sigma, 7) : exact(truth);
        for (size_t k = 0; k < rx.size(); ++k) {
            kernel_.fix(fixTime(k), rx[k]);
            // The sample is complete once its records are in.
            const tagSGGPSPOS *s = sgGetGpsHistDataPt(0);
            const bool onRoad = std::fabs(truth[k].n - y) < 1;
            if (s != nullptr && s->ulTime == fixTime(k) && s->ucStatus == 'A' && onRoad && s->lCourse >= 0 &&
                std::abs(cmCalAziDiff(s->lCourse, 0)) < 100000) {
                valid.push_back(s->ulTime);
            }
            kernel_.tick(fixTime(k) + kTickAfterMs);
        }
        const StateChange *left = kernel_.first(3);
        if (c.earliest < 0) {
            EXPECT_EQ(left, nullptr);
            continue;
        }
        ASSERT_FALSE(valid.empty());
        ASSERT_NE(left, nullptr);
        EXPECT_GE(static_cast<int64_t>(left->sampleMs) - valid.front(), c.earliest);
        EXPECT_LE(static_cast<int64_t>(left->sampleMs) - valid.front(), c.latest);
        // Unmatched before, on the long road after.
        for (const Seen &s : kernel_.seen()) {
            if (s.tickMs < left->sampleMs) {
                EXPECT_FALSE(cmIsRoadId(&s.car.stRoadID)) << "tick " << s.tickMs;
            } else if (s.tickMs > left->sampleMs + 1000) {
                EXPECT_TRUE(s.onRoadAlong(y)) << "tick " << s.tickMs;
            }
        }
    }
}

// ---- Parking ---------------------------------------------------------------------------------

// A matched car that drives off the road into open ground parks (reason 16)
// once an enter row has held for more than 3 s: farther from the road than
// the row's factor times the road's width (as the road data gives it, at
// least 6 m) and heading off the road by at least the row's offset. Driving
// off at right angles the first row decides (factor 2, 50 degrees, the
// distance growing); driving off at 43 degrees the third (factor 3.5, 40
// degrees). The car then shows its raw position and no road. Standing at the
// roadside or driving along with the fixes beside the road is no parking.
TEST_F(SyntheticNet, ParksWhenTheCarDrivesOffIntoOpenGround)
{
    const double y = synth::kLongY;
    loc_Init(0, nullptr);
    loadAround(1600, y);
    const std::vector<const tagGAREALINE *> road = roadsNear(1600, y, 0.5);
    ASSERT_EQ(road.size(), 1u);
    const double width = std::max(6.0, static_cast<double>(road[0]->unWidth));
    const double b = 47.0 * synth::kPi / 180.0;  // 43 degrees left of east
    struct Case {
        const char *name;
        Drive drive;
        double lateral;  // metres the fixes lie north of the truth
        double factor;   // the deciding row's width factor; 0: no parking
    } cases[] = {
        {"off at right angles, then standing", Drive(1195, y).to(1600, y, 36).to(1600, y + 30, 10).stop(10), 0, 2.0},
        {"off at 43 degrees", Drive(1195, y).to(1600, y, 36).to(1600 + 60 * std::sin(b), y + 60 * std::cos(b), 15).stop(5), 0,
         3.5},
        {"standing at the roadside", Drive(1195, y).to(1600, y, 36).stop(15).to(1800, y, 36), 0, 0},
        {"along the road with the fixes 10 m beside it", Drive(1195, y).to(1900, y, 36), 10, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Truth> truth = c.drive.sample();
        std::vector<Rx> rx = exact(truth);
        for (Rx &r : rx) r.n += c.lateral;
        kernel_.start(0, truth.front());
        kernel_.run(rx);
        const StateChange *parked = kernel_.first(16);
        if (c.factor == 0) {
            EXPECT_EQ(parked, nullptr);
            EXPECT_NE(kernel_.first(3), nullptr);
            continue;
        }
        ASSERT_NE(parked, nullptr);
        ASSERT_NE(kernel_.first(3), nullptr);
        EXPECT_LT(kernel_.first(3)->sampleMs, parked->sampleMs);
        // The row starts at the first sample beyond its distance and holds
        // on every later one: parking 4 samples on (more than 3,000 ms).
        uint32_t beyond = 0;
        for (size_t k = 0; k < truth.size() && beyond == 0; ++k) {
            if (truth[k].n - y >= c.factor * width) beyond = fixTime(k);
        }
        ASSERT_NE(beyond, 0u);
        EXPECT_EQ(parked->sampleMs, beyond + 4000) << "parked at " << truthAt(truth, parked->sampleMs).n - y << " m";
        // Unmatched afterwards: no road, the position of the newest GPS
        // sample taken as the matched one (the shown car glides there).
        const Seen &last = kernel_.seen().back();
        EXPECT_EQ(last.state, CM_MATCH_PARKING);
        EXPECT_FALSE(cmIsRoadId(&last.car.stRoadID));
        const tagSGGPSPOS *gps = sgGetGpsHistDataPt(0);
        ASSERT_NE(gps, nullptr);
        EXPECT_EQ(g_stPosInfo.x, gps->x);
        EXPECT_EQ(g_stPosInfo.y, gps->y);
    }
}

// ---- Tunnels ---------------------------------------------------------------------------------

// Through the tunnel at 36 km/h, the receiver without a satellite fix
// (dilution 0) from 50 m before the tunnel to its end, reckoning on by
// itself. In positioning modes 1 and 2 the car enters tunnel matching (4)
// on the first samples inside the tunnel and leaves it when the fixes meet
// the road outside again (7); when the receiver's reckoning has drifted 40 m
// aside by then, only after 200 m driven on the road outside (8). Mode 0
// has no tunnel state: the car stays in normal matching throughout.
TEST_F(SyntheticNet, TunnelMatchingInModesOneAndTwo)
{
    const double y = synth::kTunnelY;
    const std::vector<Truth> truth = Drive(100, y).to(1750, y, 36).sample();
    struct Case {
        const char *name;
        int32_t mode;
        double drift;  // metres north the receiver has drifted at the tunnel's end
        std::vector<int32_t> reasons;
    } cases[] = {
        {"mode 1, the fixes back on the road", 1, 0, {3, 4, 7}},
        {"mode 2, the fixes back on the road", 2, 0, {3, 4, 7}},
        {"mode 1, the fixes 40 m aside", 1, 40, {3, 4, 8}},
        {"mode 2, the fixes 40 m aside", 2, 40, {3, 4, 8}},
        {"mode 0, the fixes back on the road", 0, 0, {3}},
        {"mode 0, the fixes 40 m aside", 0, 40, {3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Rx> rx = exact(truth);
        for (Rx &r : rx) {
            if (r.e >= synth::kTunnelWestX - 50 && r.e < synth::kTunnelEastX) r.dilution = 0.0f;
            // The drift grows over the last 100 m of the tunnel and stays.
            r.n += c.drift * std::clamp((r.e - (synth::kTunnelEastX - 100)) / 100.0, 0.0, 1.0);
        }
        kernel_.start(c.mode, truth.front());
        kernel_.run(rx);
        EXPECT_EQ(kernel_.reasons(), c.reasons);
        if (kernel_.reasons() != c.reasons || c.mode == 0) continue;
        const double in = truthAt(truth, kernel_.first(4)->sampleMs).e;
        EXPECT_GT(in, synth::kTunnelWestX - 50);
        EXPECT_LE(in, synth::kTunnelWestX + 20);
        if (c.drift == 0) {
            const double out = truthAt(truth, kernel_.first(7)->sampleMs).e;
            EXPECT_GE(out, synth::kTunnelEastX);
            EXPECT_LE(out, synth::kTunnelEastX + 40);
        } else {
            // 200 m of fixes on the road outside, counted from the first
            // one matched there (up to a step before the tunnel's end).
            const double out = truthAt(truth, kernel_.first(8)->sampleMs).e;
            EXPECT_GE(out, synth::kTunnelEastX + 200 - 10);
            EXPECT_LE(out, synth::kTunnelEastX + 260);
        }
        // In the tunnel state the car is on the tunnel road or the roads
        // joined to its ends.
        for (const Seen &s : kernel_.seen()) {
            if (s.state != CM_MATCH_TUNNEL) continue;
            EXPECT_TRUE(s.onRoadAlong(y)) << "tick " << s.tickMs;
        }
    }
}

// The receiver falls silent at the tunnel's mouth for 40 s. In mode 0 the
// car is reckoned on along the tunnel road at the speed it drove (as on any
// road) from 1.5 s after the last fix, for 30 s; then it stands. In modes 1
// and 2 nobody reckons and the car waits at the mouth. No state changes
// either way.
TEST_F(SyntheticNet, ModeZeroReckonsThroughATunnelWithoutGps)
{
    const double y = synth::kTunnelY;
    struct Case {
        const char *name;
        int32_t mode;
        double kmh;
        double minStep;  // metres per tick while reckoning
        double maxStep;
    } cases[] = {
        {"mode 0 at 36 km/h", 0, 36, 10.0 * 0.9, 10.0 * 1.1},
        {"mode 0 at 6 km/h", 0, 6, 1.667 * 0.9, 1.667 * 1.1},
        {"mode 1 at 36 km/h", 1, 36, 0, 0},
        {"mode 2 at 36 km/h", 2, 36, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Start far enough back for the unmatched state to be left well
        // before the tunnel; the silence lasts 40 s.
        const double start = synth::kTunnelWestX - c.kmh / 3.6 * 25;
        const double end = synth::kTunnelWestX + c.kmh / 3.6 * 40;
        const std::vector<Truth> truth = Drive(start, y).to(end, y, c.kmh).sample();
        std::vector<Rx> rx = exact(truth);
        uint32_t silentFrom = 0;
        for (size_t k = 0; k < rx.size(); ++k) {
            if (truth[k].e > synth::kTunnelWestX) {
                rx[k].silent = true;
                if (silentFrom == 0) silentFrom = fixTime(k);
            }
        }
        ASSERT_NE(silentFrom, 0u);
        const uint32_t lastFix = silentFrom - 1000;
        kernel_.start(c.mode, truth.front());
        kernel_.run(rx);
        EXPECT_EQ(kernel_.reasons(), std::vector<int32_t>{3});
        // The car at the ticks of the silence.
        std::vector<const Seen *> during;
        for (const Seen &s : kernel_.seen()) {
            if (s.tickMs > silentFrom) during.push_back(&s);
        }
        ASSERT_GT(during.size(), 20u);
        if (c.maxStep == 0) {
            // Nobody carries the car: it stays within a step of the mouth.
            for (const Seen *s : during) EXPECT_LT(synth::eastOf(s->car.x), synth::kTunnelWestX + 15) << s->tickMs;
            continue;
        }
        size_t moving = 0;
        for (size_t i = 1; i < during.size(); ++i) {
            const Seen &a = *during[i - 1], &b = *during[i];
            const double step = synth::eastOf(b.car.x) - synth::eastOf(a.car.x);
            EXPECT_NEAR(synth::northOf(b.car.y), y, 2.0) << b.tickMs;
            if (a.tickMs >= lastFix + 30000) {
                EXPECT_EQ(step, 0.0) << b.tickMs << ": 30 s after the last fix the car stands";
            } else if (a.tickMs >= lastFix + 2000 && b.tickMs <= lastFix + 30000) {
                ++moving;
                EXPECT_GE(step, c.minStep) << b.tickMs;
                EXPECT_LE(step, c.maxStep) << b.tickMs;
            }
        }
        EXPECT_GE(moving, 25u);
    }
}

// ---- Parallel roads ----------------------------------------------------------------------

// Driving east on a road with roads alongside: while the car is level with
// them, the parallel-road list holds those within 40 m, the right side first
// in order of distance (1, 2, 3 ...), then the left (-1 ...); before and
// after them it is empty. On the road with a side road 20 m to its right
// the side road is 1; on the side road, the main road is -1 (its left).
TEST_F(SyntheticNet, ParallelRoadsGetTheirSideIndexes)
{
    struct Case {
        const char *name;
        Drive drive;
        double roadY;  // the road the car is on while level with the others
        double fromX;  // where the others are alongside
        double toX;
        std::vector<std::pair<int32_t, double>> expected;  // side index, offset of the road (north positive)
    } cases[] = {
        {"main road, three to the right and one to the left",
         Drive(-200, synth::kParMainY).to(1400, synth::kParMainY, 36), synth::kParMainY, synth::kParFromX, synth::kParToX,
         {{1, -12.0}, {2, -25.0}, {3, -33.0}, {-1, 8.0}}},
        {"road with a side road to the right", Drive(-200, synth::kSideMainY).to(1100, synth::kSideMainY, 36),
         synth::kSideMainY, synth::kSideLaneFromX, synth::kSideLaneToX, {{1, -20.0}}},
        {"on the side road",
         Drive(-200, synth::kSideMainY)
             .to(synth::kSideJoinWestX, synth::kSideMainY, 36)
             .to(synth::kSideLaneFromX, synth::kSideLaneY, 36)
             .to(synth::kSideLaneToX, synth::kSideLaneY, 36)
             .to(synth::kSideJoinEastX, synth::kSideMainY, 36)
             .to(1100, synth::kSideMainY, 36),
         synth::kSideLaneY, synth::kSideLaneFromX, synth::kSideLaneToX, {{-1, 20.0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Truth> truth = c.drive.sample();
        kernel_.start(0, truth.front());
        size_t level = 0, away = 0;
        const std::vector<Rx> rx = exact(truth);
        for (size_t k = 0; k < rx.size(); ++k) {
            kernel_.fix(fixTime(k), rx[k]);
            kernel_.tick(fixTime(k) + kTickAfterMs);
            const Seen &s = kernel_.seen().back();
            if (s.state != CM_MATCH_NORMAL) continue;
            // Where the matched car is (the newest sample).
            const double e = synth::eastOf(g_stPosInfo.x);
            tagGLOCPARALLEL list{};
            const int32_t got = loc_GetParallelRoad(reinterpret_cast<int32_t *>(&list));
            if (e < c.fromX - 50 || e > c.toX + 50) {
                ++away;
                EXPECT_NE(got, 0) << "at " << e;
                EXPECT_EQ(list.nCount, 0) << "at " << e;
                continue;
            }
            if (e < c.fromX + 50 || e > c.toX - 50) continue;
            ++level;
            SCOPED_TRACE("at " + std::to_string(e));
            EXPECT_TRUE(roadThrough(heldRoad(g_stPosInfo.stRoadId), e, c.roadY));
            ASSERT_EQ(got, 0);
            ASSERT_EQ(list.nCount, static_cast<int32_t>(c.expected.size()));
            for (size_t i = 0; i < c.expected.size(); ++i) {
                EXPECT_EQ(list.alSide[i], c.expected[i].first) << i;
                EXPECT_TRUE(roadThrough(heldRoad(list.astRoad[i]), e, c.roadY + c.expected[i].second)) << i;
            }
        }
        EXPECT_GT(level, 10u);
        EXPECT_GT(away, 10u);
    }
}

// ---- The turn flag -------------------------------------------------------------------------

// East along the long road and round the 80-degree bend onto the bend road.
// The turn flag (car position record) is 0 on the straight, 1 on the tick
// after the first sample past the bend has been matched. Standing clears it
// within 3 s; with the receiver silent, the shown car keeps it while it
// stands still for up to 3 s and loses it after. Driving on along the bend,
// the next samples' small changes of course clear it.
TEST_F(SyntheticNet, EightyDegreesSetTheTurnFlagAndStandingClearsIt)
{
    const double y = synth::kLongY, x = synth::kLongEastX;
    const double b = synth::kBendBearing * synth::kPi / 180.0;
    // The corner lies half way between two fixes: the last fix before it 5 m
    // short, the first after it 5 m along the bend.
    const Drive toBend = Drive(x - 405, y).to(x, y, 36);
    struct Case {
        const char *name;
        double onBend;  // metres driven along the bend road
        double stand;   // seconds standing there
        bool silent;    // the receiver falls silent once the car stands
    } cases[] = {
        {"stands after the bend", 5, 8, false},
        {"stands after the bend, the receiver silent", 5, 8, true},
        {"drives on along the bend", 200, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Drive d = toBend;
        d.to(x + c.onBend * std::sin(b), y + c.onBend * std::cos(b), 36);
        if (c.stand > 0) d.stop(c.stand);
        const std::vector<Truth> truth = d.sample();
        std::vector<Rx> rx = exact(truth);
        size_t past = 0, standing = 0;  // first fix past the corner, first standing fix
        for (size_t k = 0; k < truth.size(); ++k) {
            if (past == 0 && truth[k].n > y) past = k;
            if (standing == 0 && truth[k].kmh == 0) standing = k;
        }
        ASSERT_GT(past, 5u);
        // A silent receiver still sends the first standing fix.
        if (c.silent) {
            for (size_t k = standing + 1; k < rx.size(); ++k) rx[k].silent = true;
        }
        kernel_.start(0, truth.front());
        kernel_.run(rx);
        ASSERT_NE(kernel_.first(3), nullptr);
        // The sample past the corner is matched as its records come in; the
        // tick after them judges the turn.
        const uint32_t turnTick = fixTime(past) + kTickAfterMs;
        const std::vector<Seen> &seen = kernel_.seen();
        const Seen *prev = nullptr;
        uint32_t lastChange = 0;
        for (const Seen &s : seen) {
            SCOPED_TRACE("tick " + std::to_string(s.tickMs));
            const bool moved = prev == nullptr || prev->car.x != s.car.x || prev->car.y != s.car.y ||
                               prev->car.fHeading != s.car.fHeading;
            if (moved) lastChange = s.tickMs;
            prev = &s;
            if (s.tickMs < turnTick) {
                EXPECT_EQ(s.car.bTurning, 0);
            } else if (s.tickMs == turnTick) {
                EXPECT_EQ(s.car.bTurning, 1);
            } else if (c.stand == 0) {
                // The next samples on the bend change course little: down
                // within two of them, and down for good.
                if (s.tickMs > turnTick + 2000) {
                    EXPECT_EQ(s.car.bTurning, 0);
                }
            } else if (s.tickMs > fixTime(standing) + 3000 + 1000) {
                EXPECT_EQ(s.car.bTurning, 0);  // 3 s of standing (and the second its sample takes)
            } else if (c.silent && s.tickMs - lastChange <= 2999) {
                // Silent: nothing new to judge; the shown car keeps the
                // flag until it has stood still for 3 s.
                EXPECT_EQ(s.car.bTurning, 1);
            }
        }
    }
}

// ---- A tour with noise -------------------------------------------------------------------

// Through the grid (along a two-way street, up the one-way avenue), round
// the roundabout and out by its north arm, with 5 m of noise: the car
// leaves the unmatched state once and stays matched; nine fixes in ten are
// matched to a road within 10 m of where the car truly is.
TEST_F(SyntheticNet, TourThroughGridAndRoundaboutStaysMatched)
{
    const double r = synth::kRoundaboutRadius, cx = synth::kRoundaboutX, cy = synth::kRoundaboutY;
    Drive d(20, 180);
    d.to(synth::kGridOneWayNorthX, 180, 30).to(synth::kGridOneWayNorthX, 540, 30).to(900, 540, 30).to(cx - r, cy, 30);
    // A quarter of the ring anticlockwise from its west point is its south
    // point; on to the east point and the north point.
    for (int k = 9; k <= 20; ++k) {
        const double a = k * synth::kPi / 8.0;
        d.to(cx + r * std::cos(a), cy + r * std::sin(a), 25);
    }
    d.to(cx, 880, 30);
    const std::vector<Truth> truth = d.sample();
    for (uint32_t seed : {3u, 4u, 5u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        kernel_.start(0, truth.front());
        kernel_.run(noisy(truth, 5.0, seed));
        EXPECT_EQ(kernel_.reasons(), std::vector<int32_t>{3});
        const StateChange *left = kernel_.first(3);
        ASSERT_NE(left, nullptr);
        size_t counted = 0, right = 0;
        for (const Seen &s : kernel_.seen()) {
            if (s.tickMs < left->sampleMs + 1000) continue;
            // The tick shows the road of the sample just matched.
            const Truth &t = truthAt(truth, s.tickMs - kTickAfterMs);
            ++counted;
            if (s.distanceTo(t.e, t.n) <= 10.0) ++right;
        }
        ASSERT_GT(counted, 100u);
        EXPECT_GE(right * 10, counted * 9) << right << " of " << counted;
    }
}

}  // namespace

// ---- Through the location tick ----------------------------------------------------------------

extern "C" {
// No route is being guided: no deviation check.
int32_t GROU_GetCheckCourse(void) { return 0; }
// The map business layer's query, as the map module answers it.
int32_t GMAP_GetCarParallelRoads(tagGCARPARALLELROAD **roads, uint32_t *count)
{
    return VMMID_GetCarParallelRoads(roads, count);
}
}

namespace {

namespace fake = navi::fake;
using navi::platform::RunLoop;

std::vector<std::string> g_messages;
void onMessage(int32_t id, int32_t wParam, int32_t lParam)
{
    g_messages.push_back(std::to_string(id) + "(" + std::to_string(wParam) + "," + std::to_string(lParam) + ")");
}
void setParam(int32_t id, int32_t value) { CFG_SetParam(id, &value); }
int g_mapObj = 0;

// The car-location loop's tick on the kernel fed with the receiver's records.
class SyntheticNetLoop : public SyntheticNet {
protected:
    void SetUp() override
    {
        SyntheticNet::SetUp();
        fake::reset();
        RunLoop::main().reset(RunLoop::ClockMode::Virtual);
        RunLoop::main().bindToCurrentThread();
        navi::gpi::resetForTests();
        for (int slot : {GLOCK_API, GLOCK_GUIDE, GLOCK_JOURNEY}) g_stVMBLLock[slot] = GPI_CreateLock();
        setParam(G_LOC_TIMER_ON, 0);  // the test runs the tick
        setParam(G_LOC_UPDATE_RATE, 1);
        setParam(G_LOC_MATCH_OFF, 0);
        setParam(G_AUTOZOOM_ON, 0);
        setParam(G_TMC_ON, 0);
        setParam(G_DEMO_RUNNING, 0);
        setParam(G_MAP_ANTIALIAS, 0);
        setParam(G_TRACK_RECORD, 0);
        LOC_ResetInput();
        LOC_ResetCarStep();
        fake::setMainMapObj(&g_mapObj);
        g_messages.clear();
        GPI_SetMessageCB(onMessage);
        ASSERT_EQ(GLOC_Create(), 1);
    }
    void TearDown() override
    {
        GLOC_Cleanup();
        GPI_SetMessageCB(nullptr);
        for (int slot : {GLOCK_API, GLOCK_GUIDE, GLOCK_JOURNEY}) {
            GPI_DestroyLock(g_stVMBLLock[slot]);
            g_stVMBLLock[slot] = nullptr;
        }
        SyntheticNet::TearDown();
    }
};

// East along the main road past its parallel roads: the tick posts 1030
// (1, 0) once when they come alongside and 1030 (0, 3) once when they are
// behind: the first while the car is level with their west end, the second
// at their east end.
TEST_F(SyntheticNetLoop, TickPostsTheParallelRoadNotice)
{
    const double y = synth::kParMainY;
    const std::vector<Truth> truth = Drive(-200, y).to(1400, y, 36).sample();
    kernel_.start(0, truth.front());
    std::vector<std::pair<std::string, double>> posted;  // message, true x at the tick
    const std::vector<Rx> rx = exact(truth);
    for (size_t k = 0; k < rx.size(); ++k) {
        kernel_.fix(fixTime(k), rx[k]);
        const uint32_t now = fixTime(k) + kTickAfterMs;
        const size_t before = g_messages.size();
        kernel_.call([&] { GLOC_SetGpsCarLocTimerProc(now); }, now);
        kernel_.note(now);
        for (size_t i = before; i < g_messages.size(); ++i) {
            if (g_messages[i].rfind("1030(", 0) == 0) posted.push_back({g_messages[i], truth[k].e + 5});
        }
    }
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].first, "1030(1,0)");
    EXPECT_GE(posted[0].second, synth::kParFromX);
    EXPECT_LE(posted[0].second, synth::kParFromX + 40);
    EXPECT_EQ(posted[1].first, "1030(0,3)");
    EXPECT_GE(posted[1].second, synth::kParToX);
    EXPECT_LE(posted[1].second, synth::kParToX + 40);
    EXPECT_EQ(kernel_.reasons(), std::vector<int32_t>{3});
}

}  // namespace
