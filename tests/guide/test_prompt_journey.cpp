// Prompts of the journey: the start prompt against the car's heading and
// record, the destination prompt with its arrival placeholders, the
// approach and arrival prompts of way points, the simulated-drive start,
// and the geometry and way-point helpers. Configurations are made by the
// configuration writer here and loaded by the engine's reader; routes are
// hand-made with their journey points; expected texts are written out from
// the rules of this file's configuration and the routes' geometry.
//
// The prompt on demand and the follow-on text belong to the turn prompts:
// they are wrapped at link time (-Wl,--wrap) and answer fixed texts here,
// so the journey texts around them are what is checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Engine/frame/base/ggeometry.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/guide/kernel/guide.h"
#include "Engine/guide/kernel/rsx_config.h"
#include "Engine/guide/kernel/rsx_sound.h"
#include "Engine/route/rou_guide.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/guide/guide_fixture.h"
#include "tests/guide/heard_distance.h"
#include "tools/soundcfg/soundcfg_write.h"

namespace {

namespace gt = navi::guidetest;
namespace gb = navi::guidebytes;
namespace mc = navi::maneuvercodes;
namespace rc = navi::roadcodes;
namespace sc = navi::soundcfg;

// ---- The turn prompts' pieces, answered here ----------------------------------------------------

struct Pieces {
    std::string manual = "M";       // the prompt on demand ("" none)
    std::string next = "N";         // the follow-on text ("" none)
    std::vector<int32_t> nextRoads; // roads GetNextSound was asked for
    int32_t manualCalls = 0;
};
Pieces g_pieces;

}  // namespace

extern "C" {
int32_t __wrap_RouteSouEx_GetManualSound(tagGUIDEROUTE *, tagVMNAVIINFO *, GCHAR *text, tagVMPROMPTREC *rec)
{
    ++g_pieces.manualCalls;
    Gutf8towcs(text, GUIDE_PENDING_UNITS - 1, g_pieces.manual.c_str());
    if (rec != nullptr) {
        *rec = tagVMPROMPTREC{};
        rec->nLevel = 7;
    }
    return g_pieces.manual.empty() ? GUIDE_FAIL : GUIDE_OK;
}
int32_t __wrap_RouteSouEx_GetNextSound(tagGUIDEROUTE *, int32_t m, GCHAR *text)
{
    g_pieces.nextRoads.push_back(m);
    Gutf8towcs(text, GUIDE_PENDING_UNITS - 1, g_pieces.next.c_str());
    return g_pieces.next.empty() ? GUIDE_FAIL : GUIDE_OK;
}
}

namespace {

// ---- The configuration ----------------------------------------------------------------------------

uint32_t bits(int32_t first, int32_t last)
{
    uint32_t m = 0;
    for (int32_t v = first; v <= last; ++v) m |= 1u << (v - 1);
    return m;
}

// Rules and distances of this suite.
constexpr int32_t kBandLimit = 3000;
constexpr int32_t kRepeat = 2000;
constexpr int32_t kRepeatIndex = 2;        // group 3: every class but 1 and 2
// Turn rule: 2,000 m (window 500), 500 m (window 0, follow-on).
constexpr int32_t kTurnFar = 2000, kTurnNear = 500;
// Way-point rule: 1,000 m (window 300, extra 1,000-1,100) and 200 m
// (window 0, extra 200-260, follow-on).
constexpr int32_t kWayFar = 1000, kWayFarWindow = 300, kWayNear = 200;
// Destination approach: 300 m, window 100.
constexpr int32_t kDestFar = 300, kDestWindow = 100;
// Arrival steps and distances.
constexpr int32_t kWayArrive = 100, kDestArrive = 50;
constexpr int32_t kArrive1 = 50, kArrive2 = 20, kPlace = 25;
// Action words.
constexpr uint16_t kActionWayArrive = 3;
const char *const kWordWayArriveZh = "到达";
const char *const kWordWayArriveEn = "arriving at";
const char *const kWordDestZh = "到达目的地";
const char *const kWordDestEn = "you have reached";
const char *const kWordWayZh = "途经";
const char *const kWordWayEn = "pass";
constexpr uint16_t kImageDest = 66;

sc::Config journeyConfig()
{
    sc::Config c = gt::baseSoundConfig(kBandLimit, kRepeat);
    // 1: ordinary roads of every class (kinds 1, 4-6); 2: every kind.
    c.roadTypes = {{bits(1, 11), bits(1, 1) | bits(4, 6)}, {bits(1, 11), bits(1, 6)}};
    c.steps.push_back({kTurnFar, 500, 1, 1, false, {}});
    c.steps.push_back({kTurnNear, 0, 1, 2, true, {{0, 500, 600}}});
    c.steps.push_back({kWayFar, kWayFarWindow, 2, 1, false, {{0, 1000, 1100}}});
    c.steps.push_back({kWayNear, 0, 2, 2, true, {{0, 200, 260}}});
    c.steps.push_back({kDestFar, kDestWindow, 3, 1, false, {}});
    c.sections.push_back({2, {{2, 1, {1, 2}}}});
    c.sections.push_back({4, {{2, 0, {3, 4}}}});
    c.sections.push_back({6, {{2, 0, {5}}}});
    c.actions[kActionWayArrive].words = {kWordWayArriveZh, kWordWayArriveEn};
    c.actions[mc::kActionFinalApproach].words = {kWordDestZh, kWordDestEn};
    c.actions[mc::kActionFinalApproach].image = kImageDest;
    for (uint16_t id = mc::kActionWayPointFirst; id < mc::kActionWayPointFirst + 5; ++id)
        c.actions[id].words = {kWordWayZh, kWordWayEn};
    c.phrases.insert(c.phrases.end(), {
        {{"前方\\D\\A", "In \\D, \\A"}},
        {{"前方\\D\\A\\P", "In \\D, \\A \\P"}},
        {{"前方\\D到达\\P", "In \\D, \\P"}},
        {{"\\A\\P[nearby][dir][dis]", "\\A \\P[nearby] [dir][dis]"}},
        {{"\\A\\P[nearby][dir][dis]", "\\A \\P[nearby] [dir][dis]"}},
    });
    c.wayArrive = {kWayArrive, 0, 4};
    c.destArrive = {kDestArrive, 0, 5};
    c.arrive1 = kArrive1;
    c.arrive2 = kArrive2;
    c.place = kPlace;
    return c;
}

void load(const sc::Config &c) { ASSERT_TRUE(gt::loadSoundConfig(c)); }

using navi::guidetest::utf8;

// ---- Routes with journey points -------------------------------------------------------------------

struct Point {
    int32_t road;          // the road at whose end the route reaches it
    tagGPOINT place;       // the point's own position
    std::string name;
    int32_t category = 0;
};

tagGPOINT endOf(const gt::RouteSpec &spec, int32_t road) { return spec.roads[static_cast<size_t>(road)].points.back(); }

gb::Journey journeyAt(const tagGPOINT &p, const std::string &name, int32_t category)
{
    gb::Journey j;
    j.coord = {p.x, p.y, 0};
    j.navi = {p.x, p.y, 0};
    j.name = name;
    j.category = category;
    return j;
}

// The route of spec with its start, the way points and the destination (at
// the end of the last road). Way points keep their place first and the
// point on the road second, the destination the other way round.
gt::RoutePtr journeyRoute(const gt::RouteSpec &spec, const std::vector<Point> &ways, const Point &dest)
{
    gb::Route r = gt::describe(spec);
    const tagGPOINT start = spec.roads.front().points.front();
    r.journeys = {journeyAt(start, "Start", 0)};
    size_t k = 1;
    for (const Point &w : ways) {
        const tagGPOINT end = endOf(spec, w.road);
        r.journeys.push_back(journeyAt(w.place, w.name, w.category));
        r.points[k].key = r.roads[static_cast<size_t>(w.road)].key;
        r.points[k].x = w.place.x;
        r.points[k].y = w.place.y;
        r.projections[k] = {w.place.x, w.place.y, 0, end.x, end.y, 0};
        r.roadIndex[k] = w.road;
        ++k;
    }
    const int32_t last = static_cast<int32_t>(spec.roads.size()) - 1;
    const tagGPOINT end = endOf(spec, last);
    r.journeys.push_back(journeyAt(dest.place, dest.name, dest.category));
    r.points[k].key = r.roads.back().key;
    r.points[k].x = dest.place.x;
    r.points[k].y = dest.place.y;
    r.projections[k] = {end.x, end.y, 0, dest.place.x, dest.place.y, 0};
    r.roadIndex[k] = last;
    for (++k; k < r.points.size(); ++k) {
        r.points[k] = gb::RoutePoint{};
        r.projections[k] = {};
        r.roadIndex[k] = 0;
    }
    const std::vector<uint8_t> bytes = gb::exBytes(r);
    return gt::RoutePtr(RoutePro_GetGuideRouteFromBufferEx(bytes.data(), static_cast<int32_t>(bytes.size())));
}

// roads 500 m roads on course degrees; a left turn ends road turnAt (when
// not negative), way points end the given roads (codes 85 + n).
gt::RouteSpec straightRoute(int32_t roads, double course, int32_t turnAt, const std::vector<int32_t> &wayRoads = {})
{
    gt::RouteSpec spec;
    tagGPOINT at = gt::kOrigin;
    for (int32_t i = 0; i < roads; ++i) {
        gt::RoadSpec road;
        road.points = gt::line(at, 26, 20.0, course);
        road.cls = rc::kClassPrimary;
        at = road.points.back();
        if (i == turnAt) road.code = static_cast<int32_t>(mc::codeOf(mc::Turn::Left));
        for (size_t n = 0; n < wayRoads.size(); ++n)
            if (wayRoads[n] == i) road.code = static_cast<int32_t>(mc::kCodeWayPointBase + n + 1);
        spec.roads.push_back(std::move(road));
    }
    return spec;
}

// The point metres away from p in the direction deg (counter-clockwise from east).
tagGPOINT toward(const tagGPOINT &p, double metres, double deg)
{
    const double a = deg * 3.14159265358979323846 / 180.0;
    return gt::offset(p, std::cos(a) * metres, std::sin(a) * metres);
}

// The distance wording of the prompts, derived here: 1-99 m raised to tens,
// 100-999 m to fifties (1,000 is a kilometre), from 1,000 m on to tenths of
// a kilometre.
std::string wording(int32_t d, const std::string &km, const std::string &m)
{
    if (d >= 1000) {
        const int32_t r = (d + 99) / 100 * 100;
        if (r % 1000 == 0) return std::to_string(r / 1000) + km;
        return std::to_string(r / 1000) + "." + std::to_string(r % 1000 / 100) + km;
    }
    if (d >= 100) {
        const int32_t r = (d + 49) / 50 * 50;
        return r == 1000 ? "1" + km : std::to_string(r) + m;
    }
    return std::to_string((d + 9) / 10 * 10) + m;
}

class PromptJourney : public ::testing::Test {
protected:
    void SetUp() override
    {
        navi::fake::reset();
        g_pieces = Pieces{};
        ASSERT_EQ(guide_Init(nullptr), GUIDE_OK);
    }
    void TearDown() override
    {
        guide_StopGuide();
        guide_Uninit();
        route_.reset();
        navi::fake::reset();
    }
    // Guidance on route with the configuration loaded before the start; a
    // drive has the car standing at the route's first point when guidance
    // starts, so that the route start composes the start prompt.
    void start(gt::RoutePtr route, int32_t language, const sc::Config &config = journeyConfig(),
               bool driving = false)
    {
        ASSERT_EQ(guide_SetParam(GUIDE_PARAM_LANGUAGE, language), GUIDE_OK);
        load(config);
        guide_StopGuide();
        route_ = std::move(route);
        ASSERT_NE(route_, nullptr);
        if (driving) gt::placeCarAtStart(*route_);
        ASSERT_EQ(guide_StartGuide(route_.get()), GUIDE_OK);
        g_pieces = Pieces{};
    }
    void startDriving(gt::RoutePtr route, int32_t language) { start(std::move(route), language, journeyConfig(), true); }
    void language(int32_t l) { ASSERT_EQ(guide_SetParam(GUIDE_PARAM_LANGUAGE, l), GUIDE_OK); }
    tagVMGUIDEPROGRESS &progress() { return g_pstGuideState->stProgress; }
    const tagGUIDEROAD &road(int32_t i) { return *route_->pstEx->pstRoads[i].pstRoad; }
    std::string word(int32_t slot) { return utf8(g_pstGuideDataEx->aszText[slot]); }
    std::string km() { return word(GUIDE_TEXT_KILOMETRES); }
    std::string m() { return word(GUIDE_TEXT_METRES); }
    // A next-maneuver block for road m at distance d with the remaining length remain.
    tagVMNAVIINFO infoFor(int32_t m, int32_t d, int32_t remain)
    {
        tagVMNAVIINFO info{};
        info.nRoad = m;
        info.nToManeuver = d;
        info.nRemain = remain;
        info.ucNextClass = rc::kClassPrimary;
        info.ucNextKind = rc::kKindRoad;
        return info;
    }
    // Journey prompts as the per-tick state leaves them before a composer runs.
    void state(int32_t road, int32_t startMode = 0)
    {
        tagVMGUIDEPROGRESS &p = progress();
        p.nRoad = road;
        p.nStartDone = 0;
        p.nArrived = 0;
        p.nStartMode = startMode;
        p.unManeuverMask = 0;
        p.nFollowDis = 0;
        p.unAnnouncedWays = 0;
        p.sRepeatIndex = kRepeatIndex;
        p.nRestart = startMode < 0 ? 1 : 0;
        p.nTicks = 50;
    }
    gt::RoutePtr route_;
};

// ---- The start prompt ---------------------------------------------------------------------------

// The car's heading against the route's first segment (course 30 degrees):
// within 130 degrees either way it agrees (the start words and the prompt
// on demand), else the start asks for a U-turn; after a recalculation only
// the prompt on demand, and nothing when facing back. Without a usable car
// record or a map road the fixed texts.
TEST_F(PromptJourney, StartPromptByHeadingAndRecord)
{
    constexpr double kCourse = 30.0;
    const gt::RouteSpec spec = straightRoute(4, kCourse, 1);
    const tagGPOINT dest = endOf(spec, 3);
    struct Case {
        const char *name;
        int32_t language;
        int32_t mode;
        int32_t valid;
        bool onRoad;
        double off;           // heading minus the segment's course
        std::string text;
    };
    const std::vector<Case> cases = {
        {"100 degrees off, agreeing", 1, 0, 1, true, 100.0, "Start guidance,M"},
        {"100 degrees off the other way", 1, 0, 1, true, -100.0, "Start guidance,M"},
        {"heading along", 0, 0, 1, true, 0.0, "导航开始，M"},
        {"200 degrees off: U-turn", 1, 0, 1, true, 200.0, "Start guidance, please make an U-turn."},
        {"200 degrees off: U-turn, Chinese", 0, 0, 1, true, 200.0, "导航开始，请调头"},
        {"140 degrees off the other way", 1, 0, 1, true, -140.0, "Start guidance, please make an U-turn."},
        {"recalculated, facing back", 1, 1, 1, true, 180.0, ""},
        {"recalculated, agreeing", 1, 1, 1, true, 10.0, "M"},
        {"recalculated, off the map's roads, facing back", 1, 1, 1, false, 200.0, ""},
        {"no car record", 1, 0, 0, true, 0.0, "Start guidance"},
        {"no car record, Chinese", 0, 0, 0, true, 0.0, "导航开始"},
        {"no car record, recalculated", 1, 1, 0, true, 0.0, ""},
        {"off the map's roads", 1, 0, 1, false, 200.0, "Start guidance, please enter the nearest road "},
        {"off the map's roads, Chinese", 0, 0, 1, false, 0.0, "导航开始，请驶入最近的引导道路"},
    };
    start(journeyRoute(spec, {}, {3, dest, "End"}), 1);
    const int32_t d = kTurnFar + 300;   // inside step 0's band: no follow-on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        language(c.language);
        state(0, c.mode);
        tagVMCARLOC &car = g_pstGuideState->stCar;
        car = tagVMCARLOC{};
        car.bValid = c.valid;
        car.fHeading = static_cast<float>(std::fmod(kCourse + c.off + 360.0, 360.0));
        if (c.onRoad) car.stRoadID = gt::mapRoadId(gt::defaultKey(0));
        tagVMNAVIINFO info = infoFor(1, d, 1500);
        GCHAR text[GUIDE_PENDING_UNITS] = {};
        tagVMPROMPTREC rec{};
        g_pieces = Pieces{};
        EXPECT_EQ(RouteSouEx_StartEndSound(route_.get(), &info, text, &rec), 1);
        EXPECT_EQ(utf8(text), c.text);
        EXPECT_EQ(progress().nStartDone, 1);
        EXPECT_TRUE(g_pieces.nextRoads.empty());
        // Once only: the next tick is the destination step's (not due here).
        text[0] = 0;
        EXPECT_EQ(RouteSouEx_StartEndSound(route_.get(), &info, text, &rec), 0);
        EXPECT_EQ(text[0], 0);
    }
}

// A first road of no length (the start's projection on a road end) gives
// way to road 1's first segment, unless it is one of the last two roads.
// Road 0 runs east, road 1 north: a heading of 200 degrees agrees with
// north (110 off) but not with east (160 off).
TEST_F(PromptJourney, StartSegmentAfterAnEmptyFirstRoad)
{
    struct Case {
        int32_t roads;
        std::string text;
    };
    for (const Case &c : {Case{4, "Start guidance,M"}, Case{2, "Start guidance, please make an U-turn."}}) {
        SCOPED_TRACE(c.roads);
        gt::RouteSpec spec;
        tagGPOINT at = gt::kOrigin;
        for (int32_t i = 0; i < c.roads; ++i) {
            gt::RoadSpec road;
            road.points = gt::line(at, 11, 20.0, i == 0 ? 0.0 : 90.0);
            road.cls = rc::kClassPrimary;
            if (i == 1 && c.roads > 2) road.code = static_cast<int32_t>(mc::codeOf(mc::Turn::Left));
            at = road.points.back();
            spec.roads.push_back(std::move(road));
        }
        start(journeyRoute(spec, {}, {c.roads - 1, at, "End"}), 1);
        // Set in memory: the route module measures a road from its points.
        route_->pstEx->pstRoads[0].pstRoad->usLength = 0;
        state(0);
        tagVMCARLOC &car = g_pstGuideState->stCar;
        car = tagVMCARLOC{};
        car.bValid = 1;
        car.fHeading = 200.0f;
        car.stRoadID = gt::mapRoadId(gt::defaultKey(0));
        tagVMNAVIINFO info = infoFor(1, 3500, 3500);
        GCHAR text[GUIDE_PENDING_UNITS] = {};
        tagVMPROMPTREC rec{};
        ASSERT_EQ(RouteSouEx_StartEndSound(route_.get(), &info, text, &rec), 1);
        EXPECT_EQ(utf8(text), c.text);
    }
}

// At the start the follow-on text joins the prompt on demand when the turn
// rule's step whose band holds the distance (bounds excluded) carries the
// follow-on flag: here the 500 m step, between 500 m and 2,000 m.
TEST_F(PromptJourney, StartFollowOnByTheTurnRulesBand)
{
    const gt::RouteSpec spec = straightRoute(4, 0.0, 1);
    start(journeyRoute(spec, {}, {3, endOf(spec, 3), "End"}), 1);
    const struct {
        int32_t d;
        bool followOn;
    } rows[] = {{300, false},      {kTurnNear, false}, {kTurnNear + 1, true}, {800, true},
                {kTurnFar - 1, true}, {kTurnFar, false},  {2500, false},        {kBandLimit + 500, false}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.d);
        state(0);
        tagVMCARLOC &car = g_pstGuideState->stCar;
        car = tagVMCARLOC{};
        car.bValid = 1;
        car.fHeading = 0.0f;
        car.stRoadID = gt::mapRoadId(gt::defaultKey(0));
        tagVMNAVIINFO info = infoFor(1, row.d, 1500);
        GCHAR text[GUIDE_PENDING_UNITS] = {};
        tagVMPROMPTREC rec{};
        g_pieces = Pieces{};
        ASSERT_EQ(RouteSouEx_StartEndSound(route_.get(), &info, text, &rec), 1);
        EXPECT_EQ(utf8(text), row.followOn ? "Start guidance,M,N" : "Start guidance,M");
        EXPECT_EQ(g_pieces.nextRoads, row.followOn ? std::vector<int32_t>{1} : std::vector<int32_t>{});
        // The prompt on demand's record goes with it.
        EXPECT_EQ(rec.nLevel, 7);
    }
    // Within the 199 units of a prompt the follow-on is dropped first, then
    // the prompt on demand is cut.
    const struct {
        size_t manual;
        bool followOn;
    } fits[] = {{150, true}, {173, true}, {174, false}, {190, false}};
    for (const auto &f : fits) {
        SCOPED_TRACE(f.manual);
        state(0);
        g_pieces = Pieces{};
        g_pieces.manual = std::string(f.manual, 'x');
        g_pieces.next = "then right";   // 10 units after the comma
        tagVMNAVIINFO info = infoFor(1, 800, 1500);
        GCHAR text[GUIDE_PENDING_UNITS] = {};
        tagVMPROMPTREC rec{};
        ASSERT_EQ(RouteSouEx_StartEndSound(route_.get(), &info, text, &rec), 1);
        const std::string lead = "Start guidance,";
        const size_t room = GUIDE_PENDING_UNITS - 1 - lead.size();
        const std::string manual = std::string(std::min(f.manual, room), 'x');
        EXPECT_EQ(utf8(text), lead + manual + (f.followOn ? ",then right" : ""));
        EXPECT_LE(Gstrlen(text), GUIDE_PENDING_UNITS - 1);
    }

    // A follow-on that brings its own separator is joined without another:
    // one separator between the prompt on demand and the follow-on.
    const struct {
        int32_t language;
        const char *next;
        const char *text;
    } joins[] = {
        {0, "，随后30米右转", "导航开始，M，随后30米右转"},
        {0, "：随后30米右转", "导航开始，M：随后30米右转"},
        {1, ", then in 30 meters turn right", "Start guidance,M, then in 30 meters turn right"},
        {1, "then right", "Start guidance,M,then right"},
    };
    for (const auto &j : joins) {
        SCOPED_TRACE(j.text);
        language(j.language);
        state(0);
        g_pieces = Pieces{};
        g_pieces.next = j.next;
        tagVMNAVIINFO info = infoFor(1, 800, 1500);
        GCHAR text[GUIDE_PENDING_UNITS] = {};
        tagVMPROMPTREC rec{};
        ASSERT_EQ(RouteSouEx_StartEndSound(route_.get(), &info, text, &rec), 1);
        EXPECT_EQ(utf8(text), j.text);
    }
    language(1);

    // A follow-on with no prompt on demand is not spoken alone.
    state(0);
    g_pieces = Pieces{};
    g_pieces.manual = "";
    tagVMNAVIINFO info = infoFor(1, 800, 1500);
    GCHAR text[GUIDE_PENDING_UNITS] = {};
    tagVMPROMPTREC rec{};
    ASSERT_EQ(RouteSouEx_StartEndSound(route_.get(), &info, text, &rec), 1);
    EXPECT_EQ(utf8(text), "Start guidance");
}

// The start step is skipped while the distance to the maneuver is below 0
// (start done stays clear); a silent start and a missing configuration
// consume it without text.
TEST_F(PromptJourney, StartStepSkippedOrSilent)
{
    const gt::RouteSpec spec = straightRoute(4, 0.0, 1);
    start(journeyRoute(spec, {}, {3, endOf(spec, 3), "End"}), 1);
    g_pstGuideState->stCar = tagVMCARLOC{};
    GCHAR text[GUIDE_PENDING_UNITS] = {};
    tagVMPROMPTREC rec{};
    state(0);
    tagVMNAVIINFO info = infoFor(1, -1, 1500);
    EXPECT_EQ(RouteSouEx_StartEndSound(route_.get(), &info, text, &rec), 0);
    EXPECT_EQ(progress().nStartDone, 0);
    info.nToManeuver = 0;
    EXPECT_EQ(RouteSouEx_StartEndSound(route_.get(), &info, text, &rec), 1);
    EXPECT_EQ(utf8(text), "Start guidance");
    // A silent start: on its own tick (start mode below 0) and on the ticks
    // after it (the restart mark stays), the start step passes without text.
    for (const int32_t mode : {-1, 0}) {
        text[0] = 0;
        state(0, -1);
        progress().nStartMode = mode;
        EXPECT_EQ(RouteSouEx_StartEndSound(route_.get(), &info, text, &rec), 1);
        EXPECT_EQ(text[0], 0);
        EXPECT_EQ(progress().nStartDone, 1);
    }
    state(0);
    RouteSouEx_FreeSoundCfig();
    EXPECT_EQ(RouteSouEx_StartEndSound(route_.get(), &info, text, &rec), 1);
    EXPECT_EQ(text[0], 0);
    EXPECT_EQ(progress().nStartDone, 1);
    // Missing records: nothing, no crash.
    state(0);
    EXPECT_EQ(RouteSouEx_StartEndSound(nullptr, &info, text, &rec), 0);
    EXPECT_EQ(RouteSouEx_StartEndSound(route_.get(), nullptr, text, &rec), 0);
    EXPECT_EQ(RouteSouEx_StartEndSound(route_.get(), &info, nullptr, &rec), 0);
    EXPECT_EQ(progress().nStartDone, 0);
}

// ---- The destination prompt ---------------------------------------------------------------------

// The destination's place around the end of an eastbound route: "[nearby]"
// from the first arrival distance (50 m) on, "[dir]" from the second (20 m)
// with the side of the place, "[dis]" from the place distance (25 m) with
// the distance between the road's end and the place. An intersection's
// name "A-B" is spoken "AB" and "路口"; a name that says "附近" gets no
// second one; markup brackets of the name are dropped.
TEST_F(PromptJourney, DestinationPromptTexts)
{
    const gt::RouteSpec spec = straightRoute(3, 0.0, -1);
    const tagGPOINT end = endOf(spec, 2);
    struct Case {
        const char *name;
        int32_t language;
        double metres, deg;   // the place from the road's end
        const char *point;
        int32_t category;
        std::string text;     // with {km} / {m} for the kernel's words
    };
    const std::string en = std::string(kWordDestEn) + " ";
    const std::vector<Case> cases = {
        // 30 m to the right: below the first arrival distance, no "nearby".
        {"30 m right of the road", 1, 30, 270, "Depot", 0, en + "Depot on the right side of the road in 30{m}"},
        {"33 m right of the road, Chinese", 0, 33, 270, "仓库", 0, std::string(kWordDestZh) + "仓库位于道路右侧40{m}处"},
        {"120 m left of the road", 1, 120, 90, "Depot", 0, en + "Depot附近 on the left side of the road in 150{m}"},
        {"12 m ahead: nothing but the name", 1, 12, 0, "Depot", 0, en + "Depot "},
        {"22 m to the left: the side, no place", 0, 22, 95, "仓库", 0, std::string(kWordDestZh) + "仓库位于道路左侧"},
        // The side by the angle between the road and the line to the place.
        {"angle 356: ahead, no English side", 1, 500, 4, "Depot", 0, en + "Depot附近 in 500{m}"},
        {"angle 356: ahead", 0, 500, 4, "仓库", 0, std::string(kWordDestZh) + "仓库附近位于您的正前方500{m}处"},
        {"angle 354: front left", 1, 500, 6, "Depot", 0, en + "Depot附近 on your left in 500{m}"},
        {"angle 51: right side of the road", 1, 500, -51, "Depot", 0,
         en + "Depot附近 on the right side of the road in 500{m}"},
        {"angle 49: front right", 0, 500, -49, "仓库", 0, std::string(kWordDestZh) + "仓库附近位于您的右前方500{m}处"},
        {"angle 200: left side of the road", 1, 500, 160, "Depot", 0,
         en + "Depot附近 on the left side of the road in 500{m}"},
        {"intersection", 0, 12, 0, "中山路-解放路", 190200, std::string(kWordDestZh) + "中山路解放路路口"},
        {"intersection, English", 1, 12, 0, "Main St-Oak Ave-X", 190200, en + "Main StOak Ave-X路口 "},
        {"another category keeps the dash", 0, 12, 0, "中山路-解放路", 190100, std::string(kWordDestZh) + "中山路-解放路"},
        {"an intersection without a dash", 0, 12, 0, "中山路", 190200, std::string(kWordDestZh) + "中山路"},
        {"a name that says nearby", 0, 120, 90, "车站附近", 0, std::string(kWordDestZh) + "车站附近位于道路左侧150{m}处"},
        {"markup in the name", 1, 12, 0, "[Depot]", 0, en + "Depot "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const tagGPOINT place = toward(end, c.metres, c.deg);
        start(journeyRoute(spec, {}, {2, place, c.point, c.category}), c.language);
        ASSERT_EQ(route_->nPointCount, 2);
        ASSERT_EQ(route_->pstJourney[1].stPoi.lCategory, c.category);
        state(1);
        progress().nStartDone = 1;
        tagVMNAVIINFO info = infoFor(2, 40, 40);
        GCHAR text[GUIDE_PENDING_UNITS] = {};
        tagVMPROMPTREC rec{};
        ASSERT_EQ(RouteSouEx_StartEndSound(route_.get(), &info, text, &rec), 1);
        std::string want = c.text;
        for (size_t at; (at = want.find("{m}")) != std::string::npos;) want.replace(at, 3, m());
        EXPECT_EQ(utf8(text), want);
        // The record: level 0, the distance between the two positions, code 99, the name.
        const int32_t between = Math_CalcDistance(end.x, end.y, place.x, place.y);
        EXPECT_NEAR(between, c.metres, 1.0);
        EXPECT_EQ(rec.nLevel, 0);
        EXPECT_EQ(rec.nDistance, between);
        EXPECT_EQ(rec.nCode, 99);
        EXPECT_EQ(rec.pszCurName, nullptr);
        EXPECT_EQ(rec.pszNextName, route_->pstJourney[1].stPoi.szName);
        EXPECT_EQ(progress().nArrived, 1);
        EXPECT_EQ(info.nCode, 99);
        EXPECT_EQ(info.unPicture, kImageDest);
    }
}

// The destination prompt comes once, after the first ten ticks, within the
// destination step's distance, when the destination is the next maneuver.
TEST_F(PromptJourney, DestinationPromptWhenDue)
{
    const gt::RouteSpec spec = straightRoute(3, 0.0, -1);
    const tagGPOINT end = endOf(spec, 2);
    gt::RouteSpec sided = spec;
    sided.roads[2].link |= GUIDE_RD_LINK_TURN_SIDE;
    struct Case {
        const char *name;
        int32_t ticks, remain, toManeuver, arrived;
        bool due;
    };
    const std::vector<Case> cases = {
        {"due", 11, kDestArrive, kDestArrive, 0, true},
        {"ten ticks", 10, kDestArrive, kDestArrive, 0, false},
        {"beyond the destination step", 11, kDestArrive + 1, kDestArrive + 1, 0, false},
        {"remaining 20 m more than the maneuver", 11, 30, 10, 0, true},
        {"remaining 21 m more: another maneuver first", 11, 31, 10, 0, false},
        {"remaining below the maneuver's distance", 11, 10, 30, 0, false},
        {"arrived", 11, 10, 10, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start(journeyRoute(sided, {}, {2, toward(end, 60, 270), "Depot"}), 1);
        state(1);
        progress().nStartDone = 1;
        progress().nTicks = c.ticks;
        progress().nArrived = c.arrived;
        tagVMNAVIINFO info = infoFor(2, c.toManeuver, c.remain);
        GCHAR text[GUIDE_PENDING_UNITS] = {};
        tagVMPROMPTREC rec{};
        EXPECT_EQ(RouteSouEx_StartEndSound(route_.get(), &info, text, &rec), c.due ? 1 : 0);
        EXPECT_EQ(text[0] != 0, c.due);
        EXPECT_EQ(progress().nArrived, c.due ? 1 : c.arrived);
        if (c.due) {
            // The turn picture of action 6 with the destination road's turn side.
            EXPECT_EQ(info.unPicture, kImageDest | GUIDE_PICTURE_SIDE_BIT);
            text[0] = 0;
            EXPECT_EQ(RouteSouEx_StartEndSound(route_.get(), &info, text, &rec), 0);
            EXPECT_EQ(text[0], 0);
        } else {
            EXPECT_EQ(info.nCode, 0);
        }
    }
    // Without a configuration: nothing.
    start(journeyRoute(spec, {}, {2, end, "Depot"}), 1);
    state(1);
    progress().nStartDone = 1;
    RouteSouEx_FreeSoundCfig();
    tagVMNAVIINFO info = infoFor(2, 10, 10);
    GCHAR text[GUIDE_PENDING_UNITS] = {};
    tagVMPROMPTREC rec{};
    EXPECT_EQ(RouteSouEx_StartEndSound(route_.get(), &info, text, &rec), 0);
    EXPECT_EQ(progress().nArrived, 0);
}

// ---- Way points ---------------------------------------------------------------------------------

// Eight 500 m roads east; way point 1 at the end of road 2 (40 m right of
// the road), way point 2 at the end of road 5 (35 m left of it, an
// intersection), the destination at the end of road 7.
struct TwoWays {
    gt::RouteSpec spec = straightRoute(8, 0.0, -1, {2, 5});
    tagGPOINT way1 = toward(endOf(spec, 2), 40, 270);
    tagGPOINT way2 = toward(endOf(spec, 5), 35, 90);
    gt::RoutePtr build()
    {
        return journeyRoute(spec, {{2, way1, "Harbour"}, {5, way2, "中山路-解放路", 190200}},
                            {7, endOf(spec, 7), "End"});
    }
};

// The arrival at a way point is spoken once: the way point is the first one
// the route reaches at or after the car's road, its bit is spent by the
// first call whatever follows. "[nearby]" from the second arrival distance
// (20 m), "[dir]" from the first (50 m), "[dis]" the distance still to drive.
TEST_F(PromptJourney, WayPointArrivalOnce)
{
    TwoWays w;
    start(w.build(), 0);
    ASSERT_EQ(route_->nPointCount, 4);
    ASSERT_EQ(route_->anRoadIndex[1], 2);
    ASSERT_EQ(route_->anRoadIndex[2], 5);
    struct Case {
        const char *name;
        int32_t language, road, d;
        std::string text;
        uint32_t bits;
        int32_t code;
    };
    const std::vector<Case> cases = {
        {"way point 2, Chinese", 0, 3, 80, std::string(kWordWayArriveZh) + "中山路解放路路口附近80{m}处", 1u << 2, 87},
        {"way point 2, English", 1, 5, 80, std::string(kWordWayArriveEn) + " 中山路解放路路口附近 in 80{m}", 1u << 2, 87},
        {"way point 1 from road 0", 1, 0, 63, std::string(kWordWayArriveEn) + " Harbour附近 in 70{m}", 1u << 1, 86},
        {"at the way point: no place text", 1, 2, 0, std::string(kWordWayArriveEn) + " Harbour附近 ", 1u << 1, 86},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        language(c.language);
        state(c.road);
        tagVMNAVIINFO info = infoFor(route_->anRoadIndex[c.code - 85], c.d, 3000);
        std::vector<std::string> spoken;
        for (int32_t tick = 0; tick < 5; ++tick) {
            GCHAR text[GUIDE_PENDING_UNITS] = {};
            tagVMPROMPTREC rec{};
            rec.nLevel = -1;
            const int32_t res = RouteSouEx_GetArriveWayPointSou(route_.get(), &info, 0, 0, text, &rec);
            EXPECT_EQ(res == GUIDE_OK, text[0] != 0);
            if (res != GUIDE_OK) continue;
            spoken.push_back(utf8(text));
            EXPECT_EQ(rec.nLevel, 0);
            EXPECT_EQ(rec.nDistance, c.d);
            EXPECT_EQ(rec.nCode, c.code);
            info.nToManeuver -= 10;
        }
        std::string want = c.text;
        for (size_t at; (at = want.find("{m}")) != std::string::npos;) want.replace(at, 3, m());
        EXPECT_EQ(spoken, std::vector<std::string>{want});
        EXPECT_EQ(progress().unAnnouncedWays, c.bits);
    }
    // Passed every way point: none left.
    state(6);
    tagVMNAVIINFO info = infoFor(7, 80, 80);
    GCHAR text[GUIDE_PENDING_UNITS] = {};
    tagVMPROMPTREC rec{};
    EXPECT_EQ(RouteSouEx_GetArriveWayPointSou(route_.get(), &info, 0, 0, text, &rec), GUIDE_FAIL);
    // A distance below 0 spends the bit without a prompt.
    state(3);
    info = infoFor(5, -1, 3000);
    EXPECT_EQ(RouteSouEx_GetArriveWayPointSou(route_.get(), &info, 0, 0, text, &rec), GUIDE_FAIL);
    EXPECT_EQ(progress().unAnnouncedWays, 1u << 2);
    EXPECT_EQ(text[0], 0);
}

// A route with only start and destination has no way-point prompts; a way
// point whose road index lies outside the route ends the composers.
TEST_F(PromptJourney, WayPointsMissingOrBroken)
{
    const gt::RouteSpec spec = straightRoute(3, 0.0, -1);
    start(journeyRoute(spec, {}, {2, endOf(spec, 2), "End"}), 1);
    state(0);
    tagVMNAVIINFO info = infoFor(2, 1200, 1200);
    GCHAR text[GUIDE_PENDING_UNITS] = {};
    tagVMPROMPTREC rec{};
    EXPECT_EQ(RouteSouEx_GetArriveWayPointSou(route_.get(), &info, 0, 0, text, &rec), GUIDE_FAIL);
    EXPECT_EQ(RouteSouEx_GetWayPointSound(route_.get(), &info, 1, 0, 0, text, &rec), GUIDE_FAIL);
    EXPECT_EQ(rec.nDistance, -1);
    EXPECT_EQ(rec.nCode, -1);
    EXPECT_EQ(RouteSouEx_GetWayPointSound(route_.get(), &info, 3, 0, 0, text, &rec), GUIDE_FAIL);
    EXPECT_EQ(text[0], 0);

    TwoWays w;
    start(w.build(), 1);
    state(0);
    route_->anRoadIndex[1] = route_->nRoadCount + 3;
    info = infoFor(2, 80, 3000);
    EXPECT_EQ(RouteSouEx_GetArriveWayPointSou(route_.get(), &info, 0, 0, text, &rec), GUIDE_FAIL);
    EXPECT_EQ(RouteSouEx_GetWayPointSound(route_.get(), &info, 1, 0, 0, text, &rec), GUIDE_FAIL);
    EXPECT_EQ(progress().unAnnouncedWays, 0u);
    EXPECT_EQ(text[0], 0);
    route_->anRoadIndex[1] = 2;
}

// Approaching a way point and the destination: the band rule with the
// maneuver mask's bits 8 and up, the way point's name and action word, the
// follow-on after a colon on the step that carries it, the follow-the-road
// prompt at the band limit.
TEST_F(PromptJourney, ApproachingWayPointAndDestination)
{
    TwoWays w;
    start(w.build(), 1);
    struct Seen {
        int32_t road;   // the car's road
        int32_t d;
        std::string text;   // {km}, {m}: the kernel's words
        int32_t level, distance;
    };
    const std::string way = std::string("In ");
    const std::vector<Seen> seen = {
        // The main prompt speaks the nearest 100 m and spends its step.
        {0, 1420, way + "1.4{km}, pass Harbour", 1, 1400},
        {0, 1350, "", 0, 0},
        {1, 1100, "", 0, 0},
        {1, 1050, "", 0, 0},
        {2, 230, way + "200{m}, pass Harbour:N", 2, kWayNear},
        {2, 210, "", 0, 0},
    };
    tagVMGUIDEPROGRESS &p = progress();
    state(0);
    for (const Seen &s : seen) {
        SCOPED_TRACE(s.d);
        p.nRoad = s.road;
        tagVMNAVIINFO info = infoFor(2, s.d, 4000);
        GCHAR text[GUIDE_PENDING_UNITS] = {};
        tagVMPROMPTREC rec{};
        g_pieces = Pieces{};
        const int32_t res = RouteSouEx_GetWayPointSound(route_.get(), &info, 1, 0, 0, text, &rec);
        std::string want = s.text;
        for (size_t at; (at = want.find("{km}")) != std::string::npos;) want.replace(at, 4, km());
        for (size_t at; (at = want.find("{m}")) != std::string::npos;) want.replace(at, 3, m());
        EXPECT_EQ(utf8(text), want);
        EXPECT_EQ(res, want.empty() ? GUIDE_FAIL : GUIDE_OK);
        if (want.empty()) continue;
        EXPECT_EQ(rec.nLevel, s.level);
        EXPECT_EQ(rec.nDistance, s.distance);
        EXPECT_EQ(rec.nCode, 86);
        if (want.back() == 'N') {
            EXPECT_EQ(g_pieces.nextRoads, std::vector<int32_t>{2});
        }
    }
    // The way point's bits: main 8, the extras of steps 0 and 1 (9, 10); the
    // turn bits below stay clear.
    EXPECT_EQ(p.unManeuverMask, (1u << 8) | (1u << 9) | (1u << 10));

    // At the band limit the follow-the-road prompt, which spends the main bit.
    state(0);
    for (const int32_t d : {kBandLimit + 400, 1420}) {
        SCOPED_TRACE(d);
        tagVMNAVIINFO info = infoFor(2, d, 4000);
        GCHAR text[GUIDE_PENDING_UNITS] = {};
        tagVMPROMPTREC rec{};
        const int32_t res = RouteSouEx_GetWayPointSound(route_.get(), &info, 1, 0, 0, text, &rec);
        if (d > kBandLimit) {
            ASSERT_EQ(res, GUIDE_OK);
            EXPECT_EQ(utf8(text), "Please follow the road 3.4" + km());
            EXPECT_EQ(rec.nDistance, d);
            EXPECT_EQ(rec.nCode, 86);
        } else {
            EXPECT_EQ(res, GUIDE_FAIL);
            EXPECT_EQ(text[0], 0);
        }
    }
    EXPECT_EQ(p.unManeuverMask, 1u << 8);

    // The destination (intersection rules: the second way point's road lies behind the car).
    language(0);
    state(6);
    tagVMNAVIINFO info = infoFor(7, kDestFar + kDestWindow + 40, 440);
    GCHAR text[GUIDE_PENDING_UNITS] = {};
    tagVMPROMPTREC rec{};
    ASSERT_EQ(RouteSouEx_GetWayPointSound(route_.get(), &info, 2, 0, 0, text, &rec), GUIDE_OK);
    EXPECT_EQ(utf8(text), "前方" + wording(440, km(), m()) + "到达End");
    EXPECT_EQ(rec.nLevel, 1);
    EXPECT_EQ(rec.nDistance, 450);   // the nearest 50 m
    text[0] = 0;
    info.nToManeuver = 420;
    EXPECT_EQ(RouteSouEx_GetWayPointSound(route_.get(), &info, 2, 0, 0, text, &rec), GUIDE_FAIL);
    EXPECT_EQ(text[0], 0);
}

// A whole drive at 50 km/h on real ticks: the start prompt once, the
// way point's prompts in falling distance, its arrival once though the car
// spends several ticks within the arrival step, the destination prompt once
// at the end; each prompt's spoken distance is the one the rules give.
TEST_F(PromptJourney, DriveWithAWayPoint)
{
    const gt::RouteSpec spec = straightRoute(5, 0.0, -1, {2});
    const tagGPOINT way = toward(endOf(spec, 2), 40, 270);
    startDriving(journeyRoute(spec, {{2, way, "Harbour"}}, {4, toward(endOf(spec, 4), 30, 90), "End"}), 1);
    const int32_t wayEnd = route_->pstEx->pstRoads[2].nStartDis + road(2).usLength;
    gt::CarWalk walk(*route_, 50.0, 200, 0.0, 1);
    gt::CarStep s;
    struct Heard {
        std::string text;
        tagVMPROMPTREC rec;
        double along;
    };
    // The start prompt is composed when guidance starts.
    std::vector<Heard> heard = {{utf8(progress().szPending), progress().stLastPrompt, 0.0}};
    int32_t ticksInArrival = 0;
    while (walk.next(&s)) {
        tagVMCARLOC car = s.loc;
        ASSERT_EQ(guide_SetLocInfo(s.time, &car, nullptr, s.intermediate), GUIDE_OK);
        if (s.intermediate != 0) continue;
        const double toWay = wayEnd - s.along;
        if (toWay > 0 && toWay <= kWayArrive) ++ticksInArrival;
        const std::string text = utf8(progress().szPending);
        if (!text.empty()) heard.push_back({text, progress().stLastPrompt, s.along});
    }
    ASSERT_GE(ticksInArrival, 5);
    std::vector<std::string> texts;
    for (const Heard &h : heard) texts.push_back(h.text);
    ASSERT_GE(heard.size(), 3u) << ::testing::PrintToString(texts);
    // The way point 1,500 m ahead lies in the band of the turn rule's 500 m
    // step, which carries the follow-on.
    EXPECT_EQ(heard[0].text, "Start guidance, M, N");
    // The start prompt spoke the way point's prompt on demand in the band of
    // its 1 km step: that step is spent (no main or extra prompt repeats
    // it); then the extra prompt of its 200 m step, heard true, then the
    // arrival.
    const std::string km = this->km(), m = this->m();
    const double tick = 50.0 / 3.6 + 1.0;   // metres of one tick, and a metre of rounding
    const int32_t nearAt = static_cast<int32_t>(wayEnd - heard[1].along);
    EXPECT_EQ(heard[1].text, "In " + wording(heard[1].rec.nDistance, km, m) + ", pass Harbour: N");
    EXPECT_TRUE(navi::test::heardTrue(nearAt, heard[1].rec.nDistance)) << heard[1].rec.nDistance << " at " << nearAt;
    EXPECT_LE(nearAt, 260 + 2.0);
    EXPECT_GE(nearAt, 260 - tick);
    const int32_t arrivalAt = heard[2].rec.nDistance;
    // 40 m from the road: "nearby" (from 20 m), no side (from 50 m).
    EXPECT_EQ(heard[2].text, std::string(kWordWayArriveEn) + " Harbour附近 in " + wording(arrivalAt, km, m));
    EXPECT_LE(arrivalAt, kWayArrive);
    EXPECT_GE(arrivalAt, kWayArrive - tick);
    // Nothing else about the way point; the destination prompt last, once.
    int32_t arrivals = 0, destinations = 0;
    for (const Heard &h : heard) {
        if (h.text.find(kWordWayArriveEn) == 0) ++arrivals;
        if (h.rec.nCode == 99) ++destinations;
    }
    EXPECT_EQ(arrivals, 1);
    EXPECT_EQ(destinations, 1);
    EXPECT_EQ(heard.back().rec.nCode, 99);
    // 30 m from the road: no "nearby" (from 50 m), the side (from 20 m).
    EXPECT_EQ(heard.back().text, std::string(kWordDestEn) + " End on the left side of the road in 30" + m);
    EXPECT_EQ(progress().nArrived, 1);
}

// After the tracking restarts on the guided route (as a simulated drive
// does before speaking its own start prompt) no start prompt is composed,
// neither by the restart nor by the real ticks after it; a new start
// composes it once.
TEST_F(PromptJourney, NoStartPromptAfterARestart)
{
    const gt::RouteSpec spec = straightRoute(4, 0.0, 2);
    for (const bool restart : {true, false}) {
        SCOPED_TRACE(restart);
        startDriving(journeyRoute(spec, {}, {3, endOf(spec, 3), "End"}), 1);
        if (restart) {
            ASSERT_EQ(guide_ClearGuideFlag(), GUIDE_OK);
        }
        const auto isStart = [this] { return utf8(progress().szPending).rfind("Start guidance", 0) == 0; };
        int32_t starts = isStart() ? 1 : 0;
        gt::CarWalk walk(*route_, 50.0, 200, 0.0, 1);
        gt::CarStep s;
        while (walk.next(&s) && s.along < 300) {
            tagVMCARLOC car = s.loc;
            ASSERT_EQ(guide_SetLocInfo(s.time, &car, nullptr, s.intermediate), GUIDE_OK);
            if (isStart()) ++starts;
        }
        EXPECT_EQ(progress().nStartDone, 1);
        EXPECT_EQ(starts, restart ? 0 : 1);
    }
}

// ---- The simulated drive's start ----------------------------------------------------------------

TEST_F(PromptJourney, SimulatedStart)
{
    const gt::RouteSpec spec = straightRoute(4, 0.0, 1);
    start(journeyRoute(spec, {}, {3, endOf(spec, 3), "End"}), 1);
    tagVMNAVIINFO &info = g_pstGuideInfo->stNavi;
    ASSERT_EQ(info.nRoad, 1);
    struct Case {
        int32_t language, d;
        const char *manual;
        std::string text;
        const char *next = "N";
    };
    // A follow-on phrase that begins with a separator of its own (as the
    // configuration's "then" phrases do) takes the comma's place.
    const std::vector<Case> cases = {
        // A blank after a comma before a Latin letter.
        {1, 2500, "M", "Start guidance, M"},
        {1, 800, "M", "Start guidance, M, N"},
        {0, 800, "M", "模拟导航开始, M, N"},
        {0, 800, "", "模拟导航开始"},
        {0, 800, "前方30米右转至Verkstadsgatan", "模拟导航开始,前方30米右转至Verkstadsgatan，随后30米右转",
         "，随后30米右转"},
        {1, 800, "In 30 meters, turn right at Verkstadsgatan",
         "Start guidance, In 30 meters, turn right at Verkstadsgatan, then in 30 meters turn right",
         ", then in 30 meters turn right"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        language(c.language);
        info.nToManeuver = c.d;
        g_pieces = Pieces{};
        g_pieces.manual = c.manual;
        g_pieces.next = c.next;
        GCHAR text[GUIDE_PENDING_UNITS] = {};
        EXPECT_EQ(RouteSouEx_GetSimStartSound(route_.get(), text), GUIDE_OK);
        EXPECT_EQ(utf8(text), c.text);
        // The guided route stands for a null one.
        text[0] = 0;
        EXPECT_EQ(RouteSouEx_GetSimStartSound(nullptr, text), GUIDE_OK);
        EXPECT_EQ(utf8(text), c.text);
    }
    guide_StopGuide();
    GCHAR text[GUIDE_PENDING_UNITS] = {};
    EXPECT_EQ(RouteSouEx_GetSimStartSound(nullptr, text), GUIDE_FAIL);
}

// ---- Geometry and way-point helpers -------------------------------------------------------------

// Directions counter-clockwise from east with x scaled by the cosine of the
// latitude: at the equator the units are square, at 60 degrees north two
// units of x are as long as one of y.
TEST(PromptJourneyGeometry, LineAndLineAngle)
{
    constexpr int32_t kNorth60 = 60000000;
    struct Case {
        const char *name;
        int32_t y0;
        int32_t a[4], b[4];
        int32_t result;
        double angle;
    };
    const std::vector<Case> cases = {
        {"east minus north", 0, {0, 0, 100, 0}, {0, 0, 0, 100}, GUIDE_OK, 270.0},
        {"north minus east", 0, {0, 0, 0, 100}, {0, 0, 100, 0}, GUIDE_OK, 90.0},
        {"the same line", 0, {5, 5, 50, 50}, {0, 0, 10, 10}, GUIDE_OK, 0.0},
        {"west minus east", 0, {100, 0, 0, 0}, {0, 0, 100, 0}, GUIDE_OK, 180.0},
        {"north-east minus east", 0, {0, 0, 100, 100}, {0, 0, 100, 0}, GUIDE_OK, 45.0},
        {"east minus south-east", 0, {0, 0, 100, 0}, {0, 0, 100, -100}, GUIDE_OK, 45.0},
        {"at 60 degrees north", kNorth60, {0, 0, 200, 100}, {0, 0, 100, 0}, GUIDE_OK, 45.0},
        {"first line of no length", 0, {7, 7, 7, 7}, {0, 0, 100, 0}, GUIDE_FAIL, -1.0},
        {"second line of no length", 0, {0, 0, 100, 0}, {3, 3, 3, 3}, GUIDE_FAIL, -1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        double angle = -1.0;
        EXPECT_EQ(RouteSouEx_LineAndLineAngle(c.a[0], c.y0 + c.a[1], c.a[2], c.y0 + c.a[3], c.b[0], c.y0 + c.b[1],
                                              c.b[2], c.y0 + c.b[3], &angle),
                  c.result);
        EXPECT_NEAR(angle, c.angle, 0.01);
        if (c.result == GUIDE_OK) {
            EXPECT_GE(angle, 0.0);
            EXPECT_LT(angle, 360.0);
        }
    }
}

// The start prompt's agreement: the difference without wrapping is below
// 130 or above 230 degrees. Due east counts as 360 degrees.
TEST(PromptJourneyGeometry, SameAngle)
{
    struct Case {
        int32_t seg[4];
        float heading;
        bool same;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Case> cases = {
        {{0, 0, 100, 0}, 0.0f, true},     {{0, 0, 100, 0}, 100.0f, true},   {{0, 0, 100, 0}, 129.0f, true},
        {{0, 0, 100, 0}, 130.0f, false},  {{0, 0, 100, 0}, 180.0f, false},  {{0, 0, 100, 0}, 230.0f, false},
        {{0, 0, 100, 0}, 231.0f, true},   {{0, 0, 0, 100}, 219.0f, true},   {{0, 0, 0, 100}, 220.0f, false},
        {{0, 0, 0, 100}, 320.0f, false},  {{0, 0, 0, 100}, 321.0f, true},  {{0, 0, -100, -1}, 181.0f, true},
        {{0, 0, 0, 0}, 0.0f, false},      {{0, 0, 100, 0}, nan, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RouteSouEx_isSameAngle(c.seg[0], c.seg[1], c.seg[2], c.seg[3], c.heading) == GUIDE_OK, c.same)
            << c.seg[2] << "," << c.seg[3] << " heading " << c.heading;
}

// Which way point lies on a road, and the way-point check: way points
// before the next maneuver of the given road are passed (announced) or
// missed (never announced).
TEST_F(PromptJourney, WayPointHelpers)
{
    TwoWays w;
    start(w.build(), 1);
    const struct {
        int32_t road;
        bool on;
    } rows[] = {{2, true}, {5, true}, {0, false}, {7, false}, {-1, false}};
    for (const auto &r : rows) EXPECT_EQ(RouteSouEx_WayPointIsInRoad(route_.get(), r.road) == GUIDE_OK, r.on) << r.road;
    EXPECT_EQ(RouteSouEx_WayPointIsInRoad(nullptr, 2), GUIDE_FAIL);

    tagVMGUIDEPROGRESS &p = progress();
    ASSERT_EQ(route_->pstEx->pstRoads[1].nNextManeuver, 2);
    ASSERT_EQ(route_->pstEx->pstRoads[4].nNextManeuver, 5);
    p.unAnnouncedWays = 1u << 1;
    p.nMissedWay = 0;
    p.nPassedWay = 0;
    EXPECT_EQ(RouteSouEx_CheckWayPoint(route_.get(), 1), GUIDE_OK);
    EXPECT_EQ(p.nPassedWay, 0);   // way point 1 still ahead
    EXPECT_EQ(RouteSouEx_CheckWayPoint(route_.get(), 4), GUIDE_OK);
    EXPECT_EQ(p.nPassedWay, 1);   // announced, now behind
    EXPECT_EQ(p.nMissedWay, 0);
    EXPECT_EQ(RouteSouEx_CheckWayPoint(route_.get(), 6), GUIDE_OK);
    EXPECT_EQ(p.nMissedWay, 2);   // never announced
    EXPECT_EQ(p.unAnnouncedWays, (1u << 1) | (1u << 2));
    EXPECT_EQ(RouteSouEx_CheckWayPoint(route_.get(), route_->nRoadCount), GUIDE_FAIL);
}

}  // namespace
