// Turn prompts: the prompt of a turn through its composer (the band rule's
// steps spoken with their distances, the follow-the-road prompt far out,
// the crossing text, the road-name slot, the lane hint, the U-turn side),
// the follow-on prompt of the maneuver after the turn, the single prompt,
// and prompts on real ticks through the dispatcher.
//
// Configurations are made by the configuration writer in the test and
// loaded by the engine's reader; expected texts are put together here from
// the configuration's own words and the distance wording rule (raise to
// the next 10, 50 or 100 m), never taken from the engine's answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <string>
#include <vector>

#include "Engine/frame/base/gstring.h"
#include "Engine/guide/kernel/guide.h"
#include "Engine/guide/kernel/guidepro.h"
#include "Engine/guide/kernel/rsx_config.h"
#include "Engine/guide/kernel/rsx_sound.h"
#include "Engine/guide/prompt/rsx_common.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/guide/guide_fixture.h"
#include "tests/guide/heard_distance.h"
#include "tools/soundcfg/soundcfg_write.h"

namespace {

namespace gt = navi::guidetest;
namespace mc = navi::maneuvercodes;
namespace rc = navi::roadcodes;
namespace sc = navi::soundcfg;
namespace rsx = navi::rsx;

// ---- Road names and crossing counts answered by the test -------------------------------------
// Both functions are wrapped at link time (-Wl,--wrap): outside a script the
// real ones run; inside, the test gives the road-name text and the count.

struct Script {
    bool active = false;
    std::string name;                 // road-name text ("" = none)
    int32_t crossings = -1;           // count; below 2 the count fails
    std::vector<int32_t> placeholders;   // placeholder numbers asked for
    std::vector<std::pair<int32_t, int32_t>> crossAsked;   // (limit, check distance)
};
Script g_script;

}  // namespace

extern "C" {
int32_t __real_RouteSouEx_GetNorTurnSoundExt(tagGUIDEROUTE *, int32_t, int32_t, GCHAR *, int32_t *);
int32_t __real_RouteSouEx_GetStatiRoadCrossNum(tagGUIDEROUTE *, int32_t, int32_t, int32_t, int32_t *);

int32_t __wrap_RouteSouEx_GetNorTurnSoundExt(tagGUIDEROUTE *r, int32_t m, int32_t n, GCHAR *text,
                                             int32_t *placeholder)
{
    if (!g_script.active) return __real_RouteSouEx_GetNorTurnSoundExt(r, m, n, text, placeholder);
    g_script.placeholders.push_back(placeholder != nullptr ? *placeholder : -1);
    if (g_script.name.empty()) return GUIDE_FAIL;
    Gutf8towcs(text, GUIDE_PENDING_UNITS - 1, g_script.name.c_str());
    return GUIDE_OK;
}
int32_t __wrap_RouteSouEx_GetStatiRoadCrossNum(tagGUIDEROUTE *r, int32_t m, int32_t limit, int32_t check,
                                               int32_t *count)
{
    if (!g_script.active) return __real_RouteSouEx_GetStatiRoadCrossNum(r, m, limit, check, count);
    g_script.crossAsked.emplace_back(limit, check);
    *count = g_script.crossings >= 2 ? g_script.crossings : 0;
    return g_script.crossings >= 2 ? GUIDE_OK : GUIDE_FAIL;
}
}

namespace {

// ---- Configurations made by the writer -------------------------------------------------------

// Road types (1-based in the rules).
constexpr uint16_t kUrban = 1;      // classes 3-7, kind 1
constexpr uint16_t kMinor = 2;      // classes 8-11, kind 1
constexpr uint16_t kAnyNext = 3;    // classes 1-11, kinds 1 and 4
constexpr uint16_t kRing = 4;       // classes 1-11, kind 4
constexpr uint16_t kHighway = 5;    // classes 1-2, kind 1

// Phrases.
constexpr uint16_t kPhraseNone = 0;
constexpr uint16_t kPhraseFar = 1;
constexpr uint16_t kPhraseNear = 2;
constexpr uint16_t kPhraseThen = 3;
constexpr uint16_t kPhraseSingle = 4;
constexpr uint16_t kPhraseNoAction = 5;

// The band limit and the repeat distance of every group.
constexpr int32_t kBandLimit = 3000;
constexpr int32_t kRepeat = 2000;

// Actions without a row in the maneuver table that the prompts here use.
constexpr uint16_t kActionArriveWayPoint = 3;
constexpr const char *kArriveEn = "arrive at the way point";
constexpr const char *kArriveZh = "到达途经点";
constexpr const char *kWayPointEn = "pass the way point";
constexpr const char *kWayPointZh = "经过途经点";

uint32_t bits(std::initializer_list<int32_t> values)
{
    uint32_t m = 0;
    for (const int32_t v : values) m |= 1u << (v - 1);
    return m;
}
uint32_t range(int32_t first, int32_t last)
{
    uint32_t m = 0;
    for (int32_t v = first; v <= last; ++v) m |= 1u << (v - 1);
    return m;
}

// Turn rules: urban roads use the worked example of the band rule (2,000 m
// with window 500 and an extra window 2,000-2,200; 500 m with an extra
// window 500-600 and the follow-on); minor roads a near step at 100 m
// (where crossings are counted); ring pieces two steps whose last one is at
// 50 m; highways steps at 1,000 and 500 m.
sc::Config turnConfig()
{
    sc::Config c = gt::baseSoundConfig(kBandLimit, kRepeat);
    c.roadTypes = {{range(3, 7), bits({1})},
                   {range(8, 11), bits({1})},
                   {range(1, 11), bits({1, 4})},
                   {range(1, 11), bits({4})},
                   {range(1, 2), bits({1})}};
    c.steps = {
        {2000, 500, kPhraseFar, 1, false, {{0, 2000, 2200}}},    // 1
        {500, 0, kPhraseNear, 2, true, {{0, 500, 600}}},         // 2
        {300, 100, kPhraseFar, 1, false, {{0, 300, 350}}},       // 3
        {100, 0, kPhraseNear, 3, true, {{0, 100, 150}}},         // 4
        {200, 0, kPhraseFar, 1, false, {{0, 200, 250}}},         // 5
        {50, 0, kPhraseNear, 2, false, {{0, 50, 120}}},          // 6
        {1000, 0, kPhraseFar, 1, false, {{0, 1000, 1100}}},      // 7
        {500, 0, kPhraseNear, 2, false, {{0, 500, 600}}},        // 8
        {300, 0, kPhraseSingle, 4, false, {{0, 300, 400}}},      // 9: single prompt
        {300, 0, kPhraseNoAction, 4, false, {{0, 300, 400}}},    // 10: single prompt without the action
    };
    c.sections.push_back({2,
                          {{kUrban, kAnyNext, {1, 2}},
                           {kMinor, kAnyNext, {3, 4}},
                           {kRing, kAnyNext, {5, 6}},
                           {kHighway, kAnyNext, {7, 8}}}});
    // Single prompts: spoken on urban roads, a phrase without the action on minor roads.
    c.sections.push_back({1, {{kUrban, 0, {9}}, {kMinor, 0, {10}}}});
    // Follow-on: after a turn, nothing when the next turn is 800 m or more
    // away (an empty phrase), the follow-on from 100 m on, nothing closer;
    // a way point at any distance.
    c.follow = {{2, kAnyNext, {{800, kPhraseNone}, {100, kPhraseThen}}}, {4, kAnyNext, {{0, kPhraseThen}}}};
    c.actions[kActionArriveWayPoint].words = {kArriveZh, kArriveEn};
    c.actions[mc::kActionWayPointFirst].words = {kWayPointZh, kWayPointEn};
    c.phrases.insert(c.phrases.end(), {
                 {{"前方\\D\\A$S", "In \\D, \\A$S"}},
                 {{"前方\\D\\A[lc]$R", "In \\D, \\A[lc]$R"}},
                 {{"，随后\\D\\A", ", then in \\D \\A"}},
                 {{"前方\\A", "\\A ahead"}},
                 {{"前方有", "ahead"}}});
    c.wayArrive = {100, 0, kPhraseNone};
    c.destArrive = {50, 0, kPhraseNone};
    c.arrive1 = 50;
    c.arrive2 = 100;
    c.place = 30;
    return c;
}

void load(const sc::Config &c) { ASSERT_TRUE(gt::loadSoundConfig(c)); }

using navi::guidetest::utf8;

int32_t units(const GCHAR *s)
{
    int32_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

// ---- Expected texts ----------------------------------------------------------------------

// The distance wording, derived here: 1,000 m and more raised to the next
// 100 m in kilometres with one decimal unless whole; 100-999 m raised to
// the next 50 m (1,000 is "1" kilometre); below 100 m to the next 10 m.
std::string wording(int32_t d, const std::string &km, const std::string &m)
{
    auto up = [](int32_t v, int32_t step) { return (v + step - 1) / step * step; };
    auto kilo = [&](int32_t r) {
        return r % 1000 == 0 ? std::to_string(r / 1000) + km
                             : std::to_string(r / 1000) + "." + std::to_string(r % 1000 / 100) + km;
    };
    if (d <= 0) return "";
    if (d >= 1000) return kilo(up(d, 100));
    if (d >= 100) return up(d, 50) == 1000 ? kilo(1000) : std::to_string(up(d, 50)) + m;
    return std::to_string(up(d, 10)) + m;
}

struct Words {
    std::string km, m, lane;
};
Words kernelWords()
{
    return {utf8(rsx::kernelWord(GUIDE_TEXT_KILOMETRES)), utf8(rsx::kernelWord(GUIDE_TEXT_METRES)),
            utf8(rsx::kernelWord(GUIDE_TEXT_LANE_CHANGE))};
}

// Texts of the phrases above, language 1 English, 0 Chinese.
std::string farText(int32_t language, const std::string &dis, const std::string &action, const std::string &name = "")
{
    return language == 1 ? "In " + dis + ", " + action + name : "前方" + dis + action + name;
}
std::string nearText(int32_t language, const std::string &dis, const std::string &action, const std::string &lane = "",
                     const std::string &name = "")
{
    return language == 1 ? "In " + dis + ", " + action + lane + name : "前方" + dis + action + lane + name;
}
std::string thenText(int32_t language, const std::string &dis, const std::string &action)
{
    return language == 1 ? ", then in " + dis + " " + action : "，随后" + dis + action;
}

const mc::ManeuverRow &rowOf(mc::Turn turn)
{
    for (const mc::ManeuverRow &row : mc::kManeuvers)
        if (row.turn == turn) return row;
    return mc::kManeuvers[0];
}
std::string word(mc::Turn turn, int32_t language) { return language == 1 ? rowOf(turn).textEn : rowOf(turn).textZh; }
uint32_t codeOfExit(uint8_t exit)
{
    for (const mc::ManeuverRow &row : mc::kManeuvers)
        if (row.turn == mc::Turn::Roundabout && row.exit == exit) return row.code;
    return 0;
}

// ---- Routes ------------------------------------------------------------------------------

// A road of the given length east (or on the given course) from at.
gt::RoadSpec road(tagGPOINT *at, double metres, uint8_t cls, int32_t code = 0, double course = 0.0,
                  uint8_t kind = rc::kKindRoad)
{
    gt::RoadSpec r;
    const int32_t n = metres > 100 ? static_cast<int32_t>(metres / 20.0) + 1 : 2;
    r.points = gt::line(*at, n, metres / (n - 1), course);
    r.cls = cls;
    r.kind = kind;
    r.code = code;
    *at = r.points.back();
    return r;
}

// Four 1 km urban roads to a left turn at the end of road 3 (M), a right
// turn gapMetres later at the end of road 4, the destination road 5. With
// more kilometres before the turn, M is road kilometres - 1.
gt::RouteSpec turnRoute(uint8_t cls = rc::kClassPrimary, double gapMetres = 400,
                        uint32_t nextCode = mc::codeOf(mc::Turn::Right), uint8_t nextKind = rc::kKindRoad,
                        int32_t kilometres = 4)
{
    gt::RouteSpec spec;
    tagGPOINT at = gt::kOrigin;
    for (int32_t i = 0; i < kilometres - 1; ++i) spec.roads.push_back(road(&at, 1000, cls));
    spec.roads.push_back(road(&at, 1000, cls, static_cast<int32_t>(mc::codeOf(mc::Turn::Left))));
    spec.roads.push_back(road(&at, gapMetres, cls, static_cast<int32_t>(nextCode), 90.0, nextKind));
    spec.roads.push_back(road(&at, 300, cls, 0, 0.0));
    return spec;
}

class PromptTurn : public ::testing::Test {
protected:
    void SetUp() override
    {
        navi::fake::reset();
        ASSERT_EQ(guide_Init(nullptr), GUIDE_OK);
    }
    void TearDown() override
    {
        g_script = Script{};
        restoreLanes();
        guide_StopGuide();
        guide_Uninit();
        route_.reset();
        navi::fake::reset();
    }
    void start(const gt::RouteSpec &spec, int32_t language, const sc::Config &config = turnConfig(),
               bool driving = false)
    {
        restoreLanes();
        if (route_ != nullptr) guide_StopGuide();
        ASSERT_EQ(guide_SetParam(GUIDE_PARAM_LANGUAGE, language), GUIDE_OK);
        load(config);
        route_ = gt::buildRoute(spec);
        ASSERT_NE(route_, nullptr);
        if (driving) gt::placeCarAtStart(*route_);
        ASSERT_EQ(guide_StartGuide(route_.get()), GUIDE_OK);
        if (driving) return;
        progress().sRepeatIndex = 2;
        progress().unManeuverMask = 0;
        progress().nFollowDis = 0;
    }
    // Road names of the started route: an arena of its own, each name under
    // an id of its own.
    void startNames()
    {
        arena_ = GuidePro_NameArenaCreate(route_.get(), GUIDE_NAME_TEXT_BLOCK);
        ASSERT_NE(arena_, nullptr);
        nameIds_ = 0;
    }
    int32_t name(const char *text)
    {
        GCHAR buf[128] = {};
        Gutf8towcs(buf, 127, text);
        const tagGVAEOBJECTID id{GUIDE_ROAD_LAYER, 0, 7, 7, ++nameIds_};
        return GuidePro_NameArenaAppend(arena_, &id, buf);
    }
    // A drive from the route start: the car stands at the first point when
    // guidance starts, and the start prompt is left as the kernel made it.
    void startDriving(const gt::RouteSpec &spec, int32_t language) { start(spec, language, turnConfig(), true); }
    tagVMGUIDEPROGRESS &progress() { return g_pstGuideState->stProgress; }
    tagGUIDEROADEX &entry(int32_t i) { return route_->pstEx->pstRoads[i]; }
    int32_t end(int32_t i) { return entry(i).nStartDis + entry(i).pstRoad->usLength; }
    // The composer for the maneuver at the end of road m, d metres before it.
    struct Prompt {
        int32_t result;
        std::string text;
        tagVMPROMPTREC rec;
    };
    Prompt turn(int32_t m, int32_t d)
    {
        tagVMNAVIINFO info = g_pstGuideInfo->stNavi;
        info.nRoad = m;
        info.nToManeuver = d;
        info.ucClass = entry(m).pstRoad->ucClass;
        info.nCode = entry(m).pstRoad->nMarker;
        GCHAR text[GUIDE_PENDING_UNITS] = {};
        Prompt p{};
        p.result = RouteSouEx_GetNorTurnSound(route_.get(), &info, 0, text, &p.rec);
        EXPECT_LT(units(text), GUIDE_PENDING_UNITS);
        p.text = utf8(text);
        if (p.result == GUIDE_OK) {
            EXPECT_EQ(p.rec.nCode, info.nCode);
            EXPECT_EQ(p.rec.pszCurName, info.pszCurName);
            EXPECT_EQ(p.rec.pszNextName, info.pszNextName);
        } else {
            EXPECT_EQ(p.text, "");
        }
        return p;
    }
    // Lane entries of road i, set in memory (the route form has none here).
    void setLanes(int32_t i, std::vector<uint16_t> lanes)
    {
        lanes_ = std::move(lanes);
        tagGUIDEROAD *r = entry(i).pstRoad;
        saved_ = {r, r->pusAttrs, r->ucAttrCount};
        r->pusAttrs = lanes_.data();
        r->ucAttrCount = static_cast<uint8_t>(lanes_.size());
    }
    void restoreLanes()
    {
        if (saved_.road != nullptr) {
            saved_.road->pusAttrs = saved_.attrs;
            saved_.road->ucAttrCount = saved_.count;
        }
        saved_ = {};
    }
    gt::RoutePtr route_;
    tagGUIDENAMEARENA *arena_ = nullptr;
    uint32_t nameIds_ = 0;
    std::vector<uint16_t> lanes_;
    struct {
        tagGUIDEROAD *road = nullptr;
        uint16_t *attrs = nullptr;
        uint8_t count = 0;
    } saved_;
};

// ---- The band rule through the composer -----------------------------------------------------

// The worked example with a band limit of 3,000 m: a car first seen at
// 2,800 m hears the main prompt spoken with 2,800 m (raised by the wording
// rule), the extra prompt at 2,100 m spoken with the step's 2,000 m, nothing
// at 1,500 m, the extra prompt of the 500 m step at 550 m with the
// follow-on of the right turn 400 m after the left one, nothing at 400 m.
// A car first seen at 2,300 m gets no main prompt. Both languages; the
// record carries the step's level and the spoken distance.
TEST_F(PromptTurn, BandOf3000mThroughTheComposer)
{
    struct Seen {
        int32_t d;
        bool spoken;
        int32_t distance;   // spoken distance
        int32_t level;
        bool near;          // the 500 m step (with its follow-on)
    };
    // A main prompt speaks the distance rounded to the wording's unit and
    // spends its step's window (one announcement per step).
    const std::vector<std::vector<Seen>> drives = {
        {{2800, true, 2800, 1, false},
         {2700, false, 0, 0, false},
         {2100, false, 0, 0, false},
         {1500, false, 0, 0, false},
         {550, true, 500, 2, true},
         {400, false, 0, 0, false}},
        {{2300, false, 0, 0, false}, {2100, true, 2000, 1, false}},
        {{2960, true, 3000, 1, false}, {2560, false, 0, 0, false}},
    };
    for (const int32_t language : {1, 0}) {
        for (const auto &drive : drives) {
            start(turnRoute(), language);
            const Words w = kernelWords();
            const int32_t gap = end(4) - end(3);
            ASSERT_NEAR(gap, 400, 2);
            for (const Seen &s : drive) {
                SCOPED_TRACE("language " + std::to_string(language) + " at " + std::to_string(s.d));
                const Prompt p = turn(3, s.d);
                ASSERT_EQ(p.result, s.spoken ? GUIDE_OK : GUIDE_FAIL);
                if (!s.spoken) continue;
                EXPECT_EQ(p.rec.nDistance, s.distance);
                EXPECT_EQ(p.rec.nLevel, s.level);
                const std::string dis = wording(s.distance, w.km, w.m);
                const std::string left = word(mc::Turn::Left, language);
                const std::string expected =
                    s.near ? nearText(language, dis, left) +
                                 thenText(language, wording(gap, w.km, w.m), word(mc::Turn::Right, language))
                           : farText(language, dis, left);
                EXPECT_EQ(p.text, expected);
            }
        }
    }
    // The spoken main distance is the nearest 100 m above 1 km: 2,849 m is
    // 2.8 kilometres, 2,850 m 2.9.
    start(turnRoute(), 1);
    EXPECT_EQ(turn(3, 2849).text, farText(1, "2.8" + kernelWords().km, "turn left"));
    start(turnRoute(), 1);
    EXPECT_EQ(turn(3, 2850).text, farText(1, "2.9" + kernelWords().km, "turn left"));
}

// At or beyond the band limit the composer speaks the follow-the-road
// prompt (the whole text, record level 0 with the car's distance), again
// only once the car has driven the repeat distance since the last one;
// below the limit the main bit it spent keeps the main prompt away.
TEST_F(PromptTurn, FollowTheRoadThroughTheComposer)
{
    for (const int32_t language : {1, 0}) {
        SCOPED_TRACE("language " + std::to_string(language));
        start(turnRoute(rc::kClassPrimary, 400, mc::codeOf(mc::Turn::Right), rc::kKindRoad, 8), language);
        const std::string km = kernelWords().km;
        const std::string lead = language == 1 ? "Please follow the road " : "请沿当前道路行驶";
        const int32_t m = 7;
        ASSERT_NEAR(end(m), 8000, 30);
        const int32_t far = end(m) - 10;   // 10 m after the route start
        struct Seen {
            int32_t d;
            const char *km;   // "" none
        };
        const std::vector<Seen> drive = {
            {far, "8"},
            {far - 1, ""},
            {far - kRepeat + 1, ""},   // 1 m short of the repeat distance
            {far - kRepeat, "6"},      // 7,990 - 2,000 = 5,990: raised to 6 km
            {far - 2 * kRepeat + 1, ""},
            {kBandLimit, "3"},         // at the limit, 2,990 m after the last one
            {kBandLimit - 1, ""},      // inside the first step's band: the main bit is spent
            {2100, "2"},               // the extra window is not the main bit's
        };
        for (const Seen &s : drive) {
            SCOPED_TRACE("at " + std::to_string(s.d));
            const Prompt p = turn(m, s.d);
            ASSERT_EQ(p.result, s.km[0] != 0 ? GUIDE_OK : GUIDE_FAIL) << p.text;
            if (s.km[0] == 0) continue;
            if (s.d >= kBandLimit) {
                EXPECT_EQ(p.text, lead + s.km + km);
                EXPECT_EQ(p.rec.nDistance, s.d);
                EXPECT_EQ(p.rec.nLevel, 0);
            } else {
                EXPECT_EQ(p.text, farText(language, s.km + km, word(mc::Turn::Left, language)));
            }
        }
    }
}

// The road after the turn decides the rule: a next road of kind 0 finds
// none, so its turn is never announced; connectors after the turn are
// passed over to the first road that is not one; the last road has no
// next road; a maneuver whose action is not a turn is not this composer's.
TEST_F(PromptTurn, NextRoadDecidesTheRule)
{
    struct Case {
        const char *name;
        std::vector<uint8_t> kindsAfter;   // kinds of the roads after M
        uint32_t maneuverCode;
        bool spoken;
    };
    const std::vector<Case> cases = {
        {"next road of kind 1", {rc::kKindRoad}, mc::codeOf(mc::Turn::Left), true},
        {"next road of kind 0", {0}, mc::codeOf(mc::Turn::Left), false},
        {"a connector, then kind 1", {rc::kKindConnector, rc::kKindRoad}, mc::codeOf(mc::Turn::Left), true},
        {"a connector, then kind 0", {rc::kKindConnector, 0}, mc::codeOf(mc::Turn::Left), false},
        {"a parking aisle (no rule)", {rc::kKindParking}, mc::codeOf(mc::Turn::Left), false},
        {"a single-prompt code at M", {rc::kKindRoad}, mc::facilityCodeOfType(mc::kActionTypeSingle), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gt::RouteSpec spec;
        tagGPOINT at = gt::kOrigin;
        spec.roads.push_back(road(&at, 1000, rc::kClassPrimary));
        spec.roads.push_back(road(&at, 1000, rc::kClassPrimary, static_cast<int32_t>(c.maneuverCode)));
        for (const uint8_t kind : c.kindsAfter) spec.roads.push_back(road(&at, 200, rc::kClassPrimary, 0, 90.0, kind));
        spec.roads.push_back(road(&at, 300, rc::kClassPrimary));
        start(spec, 1);
        const Prompt p = turn(1, 2800);
        EXPECT_EQ(p.result, c.spoken ? GUIDE_OK : GUIDE_FAIL) << p.text;
        EXPECT_EQ(progress().unManeuverMask != 0, c.spoken);
    }
    // M is the last road: no N, no rule.
    gt::RouteSpec spec;
    tagGPOINT at = gt::kOrigin;
    spec.roads.push_back(road(&at, 1000, rc::kClassPrimary));
    spec.roads.push_back(road(&at, 1000, rc::kClassPrimary, static_cast<int32_t>(mc::codeOf(mc::Turn::Left))));
    start(spec, 1);
    EXPECT_EQ(turn(1, 2800).result, GUIDE_FAIL);
    // Nothing loaded: nothing, and no crash on missing records.
    start(turnRoute(), 1);
    tagVMNAVIINFO info = g_pstGuideInfo->stNavi;
    GCHAR text[GUIDE_PENDING_UNITS] = {};
    tagVMPROMPTREC rec = {};
    EXPECT_EQ(RouteSouEx_GetNorTurnSound(route_.get(), nullptr, 0, text, &rec), GUIDE_FAIL);
    EXPECT_EQ(RouteSouEx_GetNorTurnSound(nullptr, &info, 0, text, &rec), GUIDE_FAIL);
    info.nRoad = 99;
    EXPECT_EQ(RouteSouEx_GetNorTurnSound(route_.get(), &info, 0, text, &rec), GUIDE_FAIL);
    RouteSouEx_FreeSoundCfig();
    EXPECT_EQ(turn(3, 2800).result, GUIDE_FAIL);
}

// ---- Follow-on ------------------------------------------------------------------------------

// The follow-on of the turn 500 m before it takes the first follow-on step
// whose distance is at most the gap to the next maneuver: an empty phrase
// far out and nothing below every step leave the turn prompt alone; a way
// point closer than 61 m after the turn is "arrived at" and marked
// announced, one 61 m or more away is not.
TEST_F(PromptTurn, FollowOnByGap)
{
    struct Case {
        const char *name;
        double gap;
        uint32_t nextCode;
        bool followOn;
        const char *action;   // English action word of the follow-on
        bool announced;
    };
    const uint32_t right = mc::codeOf(mc::Turn::Right);
    const std::vector<Case> cases = {
        {"turn 400 m on", 400, right, true, "turn right", false},
        {"turn 120 m on", 120, right, true, "turn right", false},
        {"turn 90 m on: every step above the gap", 90, right, false, "", false},
        {"turn 900 m on: the far step's phrase is empty", 900, right, false, "", false},
        {"way point 50 m on", 50, mc::kCodeWayPointFirst, true, kArriveEn, true},
        {"way point 60 m on", 60, mc::kCodeWayPointFirst, true, kArriveEn, true},
        {"way point 61 m on", 61, mc::kCodeWayPointFirst, true, kWayPointEn, false},
        {"way point 70 m on", 70, mc::kCodeWayPointFirst, true, kWayPointEn, false},
        {"way point 300 m on", 300, mc::kCodeWayPointFirst, true, kWayPointEn, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start(turnRoute(rc::kClassPrimary, c.gap, c.nextCode), 1);
        const Words w = kernelWords();
        const int32_t gap = end(4) - end(3);
        ASSERT_NEAR(gap, c.gap, 2);
        ASSERT_EQ(c.announced, gap < 61) << "the route's gap is " << gap;
        progress().unAnnouncedWays = 0;
        const Prompt p = turn(3, 550);
        ASSERT_EQ(p.result, GUIDE_OK);
        const std::string alone = nearText(1, wording(500, w.km, w.m), "turn left");
        EXPECT_EQ(p.text, c.followOn ? alone + thenText(1, wording(gap, w.km, w.m), c.action) : alone);
        EXPECT_EQ(progress().unAnnouncedWays, c.announced ? 1u << 1 : 0u);
        // The follow-on on its own.
        GCHAR text[GUIDE_PENDING_UNITS] = {};
        EXPECT_EQ(RouteSouEx_GetNextSound(route_.get(), 3, text), c.followOn ? GUIDE_OK : GUIDE_FAIL);
        EXPECT_EQ(utf8(text), c.followOn ? thenText(1, wording(gap, w.km, w.m), c.action) : "");
    }
    // A name placeholder without a name for the next road is removed, not spoken.
    sc::Config config = turnConfig();
    config.phrases[kPhraseThen].text = {"，随后\\D\\A\\S", ", then in \\D \\A\\S"};
    start(turnRoute(), 1, config);
    GCHAR text[GUIDE_PENDING_UNITS] = {};
    ASSERT_EQ(RouteSouEx_GetNextSound(route_.get(), 3, text), GUIDE_OK);
    EXPECT_EQ(utf8(text), thenText(1, wording(end(4) - end(3), kernelWords().km, kernelWords().m), "turn right"));
    // Out of the route: nothing.
    for (const int32_t m : {-1, 5, 6, INT32_MAX}) EXPECT_EQ(RouteSouEx_GetNextSound(route_.get(), m, text), GUIDE_FAIL);
    EXPECT_EQ(RouteSouEx_GetNextSound(nullptr, 3, text), GUIDE_FAIL);
}

// A roundabout road whose previous maneuver lies inside the route gets no
// follow-on; a follow-on to a ring piece announces the maneuver after it.
TEST_F(PromptTurn, FollowOnRoundaboutExceptions)
{
    // Roads: 0; 1 right turn; 2 M (left); 3 the next maneuver 400 m on; 4 the destination.
    auto spec = [](uint8_t mLink, uint8_t nextKind) {
        gt::RouteSpec s;
        tagGPOINT at = gt::kOrigin;
        s.roads.push_back(road(&at, 1000, rc::kClassPrimary));
        s.roads.push_back(road(&at, 1000, rc::kClassPrimary, static_cast<int32_t>(mc::codeOf(mc::Turn::Right))));
        s.roads.push_back(road(&at, 1000, rc::kClassPrimary, static_cast<int32_t>(mc::codeOf(mc::Turn::Left)), 90.0));
        s.roads.back().link = mLink;
        s.roads.push_back(road(&at, 400, rc::kClassPrimary, static_cast<int32_t>(mc::codeOf(mc::Turn::Right)), 90.0,
                               nextKind));
        s.roads.push_back(road(&at, 300, rc::kClassPrimary, static_cast<int32_t>(mc::codeOf(mc::Turn::SharpRight))));
        s.roads.push_back(road(&at, 300, rc::kClassPrimary));
        return s;
    };
    start(spec(GUIDE_RD_LINK_TURNBACK, rc::kKindRoad), 1);
    ASSERT_EQ(entry(2).nPrevManeuver, 1);
    const Words w = kernelWords();
    const std::string alone = nearText(1, wording(500, w.km, w.m), "turn left");
    EXPECT_EQ(turn(2, 550).text, alone + thenText(1, wording(end(3) - end(2), w.km, w.m), "turn right"));
    start(spec(GUIDE_RD_LINK_TURNBACK | GUIDE_RD_LINK_ROUNDABOUT, rc::kKindRoad), 1);
    EXPECT_EQ(turn(2, 550).text, alone);
    // The next maneuver lies on a ring piece: the one after it is announced.
    start(spec(GUIDE_RD_LINK_TURNBACK, rc::kKindRoundabout), 1);
    GCHAR text[GUIDE_PENDING_UNITS] = {};
    ASSERT_EQ(RouteSouEx_GetNextSound(route_.get(), 2, text), GUIDE_OK);
    EXPECT_EQ(utf8(text), thenText(1, wording(end(4) - end(2), w.km, w.m), "sharp right"));
}

// ---- Keep at a fork along the road ------------------------------------------------------------

// A keep at a fork where the route keeps its road's name and bends 15
// degrees or less is announced once, by the rule's nearest step; a keep onto
// another road, a keep that bends more, or a turn get the whole rule.
TEST_F(PromptTurn, KeepAlongTheRoadOnlyAtTheFork)
{
    struct Case {
        const char *name;
        mc::Turn turn;
        double bend;          // degrees from the maneuver road's course
        const char *next;     // name of the road after the fork
        bool wholeRule;
    };
    const std::vector<Case> cases = {
        {"keep right along the road, 10 degrees", mc::Turn::KeepRight, 10, "Oak Road", false},
        {"keep left along the road, 15 degrees", mc::Turn::KeepLeft, -15, "Oak Road", false},
        {"keep right along the road, 30 degrees", mc::Turn::KeepRight, 30, "Oak Road", true},
        {"keep right onto another road", mc::Turn::KeepRight, 10, "Elm Street", true},
        {"a slight turn along the road", mc::Turn::SlightRight, 10, "Oak Road", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gt::RouteSpec spec;
        tagGPOINT at = gt::kOrigin;
        for (int32_t i = 0; i < 3; ++i) spec.roads.push_back(road(&at, 1000, rc::kClassPrimary));
        spec.roads.push_back(road(&at, 1000, rc::kClassPrimary, static_cast<int32_t>(mc::codeOf(c.turn))));
        // Courses count counterclockwise from east; a right bend lowers it.
        spec.roads.push_back(road(&at, 400, rc::kClassPrimary, static_cast<int32_t>(mc::codeOf(mc::Turn::Right)),
                                  -c.bend));
        spec.roads.push_back(road(&at, 300, rc::kClassPrimary, 0, -90.0));
        start(spec, 1);
        ASSERT_NO_FATAL_FAILURE(startNames());
        entry(3).nNameIndex = name("Oak Road");
        entry(4).nNameIndex = name(c.next);
        // The far step's window, then the near one.
        const Prompt far = turn(3, 2100);
        EXPECT_EQ(far.result == GUIDE_OK, c.wholeRule) << far.text;
        const Prompt near = turn(3, 550);
        EXPECT_EQ(near.result, GUIDE_OK);
        EXPECT_EQ(near.rec.nLevel, 2) << near.text;
    }
}

// ---- Ring exit ------------------------------------------------------------------------------

// A turn at the end of a ring piece entered at a roundabout with an exit
// number above 1: only the last step's extra windows apply, with their own
// mask bit, and only when the ring stretch (M and the road before it) is at
// least 21 m and the car at least 2 m into it. With exit 1 the band rule
// applies as everywhere; an exit the code does not count (0) is a later one.
TEST_F(PromptTurn, RingExit)
{
    struct Case {
        const char *name;
        uint8_t exit;
        double before, m;   // lengths of the ring road before M and of M
        int32_t d;
        bool spoken;
        int32_t distance;   // heard true: the step's own, or d rounded
        bool nearStep;      // spoken by the last step
    };
    const std::vector<Case> cases = {
        {"exit 3, inside the last step's window", 3, 60, 40, 70, true, 50, true},
        {"exit 3, the first step's window does not apply", 3, 200, 100, 220, false, 0, false},
        {"exit 3, 2 m into the ring", 3, 60, 40, 98, true, 100, true},
        {"exit 3, 1 m into the ring", 3, 60, 40, 99, false, 0, false},
        {"exit 3, a ring stretch of 20 m", 3, 10, 10, 60, false, 0, false},
        {"exit 1: the band rule", 1, 200, 100, 220, true, 200, false},
        {"exit 1, inside the last step's window", 1, 60, 40, 70, true, 50, true},
        // A ring with more exits than a code counts: entered at a later exit.
        {"exit not counted: the first step's window does not apply", 0, 200, 100, 220, false, 0, false},
        {"exit not counted, inside the last step's window", 0, 60, 40, 70, true, 50, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gt::RouteSpec spec;
        tagGPOINT at = gt::kOrigin;
        spec.roads.push_back(road(&at, 1000, rc::kClassPrimary, static_cast<int32_t>(codeOfExit(c.exit))));
        spec.roads.push_back(road(&at, c.before, rc::kClassMinor, 0, 45.0, rc::kKindRoundabout));
        spec.roads.push_back(road(&at, c.m, rc::kClassMinor, static_cast<int32_t>(mc::codeOf(mc::Turn::RoundaboutExit)),
                                  90.0, rc::kKindRoundabout));
        spec.roads.push_back(road(&at, 500, rc::kClassPrimary, 0, 90.0));
        spec.roads.push_back(road(&at, 300, rc::kClassPrimary, 0, 90.0));
        start(spec, 1);
        ASSERT_EQ(entry(2).nPrevManeuver, 0);
        const Words w = kernelWords();
        const Prompt p = turn(2, c.d);
        ASSERT_EQ(p.result, c.spoken ? GUIDE_OK : GUIDE_FAIL) << p.text;
        if (!c.spoken) continue;
        EXPECT_EQ(p.rec.nDistance, c.distance);
        const std::string dis = wording(c.distance, w.km, w.m);
        EXPECT_EQ(p.text, c.nearStep ? nearText(1, dis, "leave the roundabout")
                                     : farText(1, dis, "leave the roundabout"));
        // Spoken once.
        EXPECT_EQ(turn(2, c.d).result, GUIDE_FAIL);
    }
}

// ---- Crossing text, names, lane hint, U-turn side ----------------------------------------

// Extra prompts of a near step count the crossings before the turn: with
// two to ten crossings the English prompt is the crossing text with the
// ordinal, the action word in place and the road-name text right after it
// (after a space in English);
// more than ten give the distance prompt; Chinese counts every number.
// Crossings are asked with the distance to the turn as the limit and the
// step's distance as the check distance; main prompts never ask.
TEST_F(PromptTurn, CrossingText)
{
    const char *ordinals[] = {"", "", "second", "third", "fourth", "fifth", "sixth", "seventh", "eighth", "ninth",
                              "tenth"};
    struct Case {
        int32_t language;
        int32_t count;
        const char *name;
    };
    std::vector<Case> cases;
    for (int32_t c = 0; c <= 12; ++c) cases.push_back({1, c, "toward Elm Street"});
    cases.push_back({1, 3, ""});
    cases.push_back({0, 3, "进入主路"});
    cases.push_back({0, 12, ""});
    cases.push_back({0, 1, "进入主路"});
    for (const Case &c : cases) {
        SCOPED_TRACE("language " + std::to_string(c.language) + ", " + std::to_string(c.count) + " crossings");
        start(turnRoute(rc::kClassMinor, 900), c.language);
        const Words w = kernelWords();
        g_script = Script{true, c.name, c.count, {}, {}};
        const Prompt p = turn(3, 120);
        ASSERT_EQ(p.result, GUIDE_OK);
        EXPECT_EQ(g_script.crossAsked, (std::vector<std::pair<int32_t, int32_t>>{{120, 100}}));
        EXPECT_EQ(g_script.placeholders, std::vector<int32_t>{2});   // "$R" of the near phrase
        EXPECT_EQ(p.rec.nDistance, 100);
        EXPECT_EQ(p.rec.nLevel, 3);
        const std::string left = word(mc::Turn::Left, c.language);
        std::string expected;
        if (c.language == 1 && c.count >= 2 && c.count <= 10) {
            expected = left + " in the " + ordinals[c.count] + " intersection" + (c.name[0] != 0 ? " " : "") + c.name;
        } else if (c.language == 0 && c.count >= 2) {
            expected = "前方第" + std::to_string(c.count) + "个路口" + left + "," + c.name;
        } else {
            expected = nearText(c.language, wording(100, w.km, w.m), left, "", c.name);
        }
        EXPECT_EQ(p.text, expected);
        // The main prompt of the far step never counts.
        g_script.crossAsked.clear();
        start(turnRoute(rc::kClassMinor, 900), c.language);
        g_script.active = true;
        EXPECT_EQ(turn(3, 450).result, GUIDE_OK);
        EXPECT_TRUE(g_script.crossAsked.empty());
    }
}

// Which extra prompts count crossings: on highways (class 1 or 2, kind 1)
// the steps at 0, 300 and 500 m, and 1,000 m on class 1; on other roads of
// class 3-11 (and highway classes of another kind) the steps at 0 and
// 100 m; never otherwise.
TEST_F(PromptTurn, CrossingStepsByRoad)
{
    struct Case {
        uint8_t cls, kind;
        uint16_t step;
        bool counts;
    };
    const std::vector<Case> cases = {
        {1, 1, 0, true},    {1, 1, 300, true},  {1, 1, 500, true},  {1, 1, 1000, true}, {1, 1, 100, false},
        {2, 1, 1000, false}, {2, 1, 500, true}, {2, 1, 0, true},    {5, 1, 100, true},  {5, 1, 0, true},
        {5, 1, 300, false}, {11, 1, 100, true}, {1, 4, 100, true},  {1, 4, 500, false}, {5, 4, 0, true},
        {2, 4, 300, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("class " + std::to_string(c.cls) + " kind " + std::to_string(c.kind) + " step " +
                     std::to_string(c.step));
        sc::Config config = turnConfig();
        config.roadTypes.push_back({range(1, 12), bits({1, 4})});
        const uint16_t all = static_cast<uint16_t>(config.roadTypes.size());
        config.steps.push_back({c.step, 0, kPhraseNear, 2, false, {{0, c.step, static_cast<uint16_t>(c.step + 50)}}});
        config.sections[0].rules.insert(config.sections[0].rules.begin(),
                                        sc::Rule{all, kAnyNext, {static_cast<int16_t>(config.steps.size())}});
        gt::RouteSpec spec = turnRoute(c.cls);
        spec.roads[3].kind = c.kind;
        start(spec, 1, config);
        g_script = Script{true, "", 4, {}, {}};
        const Prompt p = turn(3, c.step + 20);
        ASSERT_EQ(p.result, GUIDE_OK);
        EXPECT_EQ(g_script.crossAsked.size(), c.counts ? 1u : 0u);
        EXPECT_EQ(p.text.rfind(c.counts ? "turn left in the fourth intersection" : "In ", 0), 0u) << p.text;
    }
}

// The road-name text: the first of "$S", "$R", "$F" (in this order) that the phrase holds fixes
// the placeholder number; the text replaces it; without a text every sign
// placeholder goes. Names are plain text: markup brackets are removed and a
// name holding a placeholder is not expanded.
TEST_F(PromptTurn, RoadNameSlot)
{
    struct Case {
        const char *phrase;
        const char *name;
        int32_t number;
        const char *text;
    };
    const std::vector<Case> cases = {
        {"In \\D, \\A$S", " toward Elm Street", 1, "In 2.8 kilometers, turn left toward Elm Street"},
        {"In \\D, \\A$R", " at Elm Street", 2, "In 2.8 kilometers, turn left at Elm Street"},
        {"In \\D, \\A$F", " at Elm Street", 3, "In 2.8 kilometers, turn left at Elm Street"},
        {"\\A$F in \\D$S", " [at] \\D Elm", 1, "turn left in 2.8 kilometers at \\D Elm"},
        {"In \\D, \\A$S", "", 1, "In 2.8 kilometers, turn left"},
        {"In \\D, \\A", " at Elm Street", -1, "In 2.8 kilometers, turn left"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.phrase);
        sc::Config config = turnConfig();
        config.phrases[kPhraseFar].text[1] = c.phrase;
        start(turnRoute(), 1, config);
        g_script = Script{true, c.name, -1, {}, {}};
        const Prompt p = turn(3, 2800);
        ASSERT_EQ(p.result, GUIDE_OK);
        EXPECT_EQ(p.text, std::string(c.text).replace(std::string(c.text).find(" kilometers"), 11, kernelWords().km));
        EXPECT_EQ(g_script.placeholders, c.number > 0 ? std::vector<int32_t>{c.number} : std::vector<int32_t>{});
    }
}

// Prompts that would not fit into the 200 units of the pending text: the
// follow-on goes first, then the name is cut; the phrase and the words are
// never cut.
TEST_F(PromptTurn, LongNamesDropTheFollowOnFirst)
{
    start(turnRoute(), 1);
    const Words w = kernelWords();
    const std::string head = nearText(1, wording(500, w.km, w.m), "turn left");
    const std::string then = thenText(1, wording(end(4) - end(3), w.km, w.m), "turn right");
    const int32_t headUnits = static_cast<int32_t>(head.size());   // ASCII
    const int32_t thenUnits = static_cast<int32_t>(then.size());
    struct Case {
        int32_t nameUnits;
        bool followOn;
        int32_t keptName;
    };
    const int32_t room = GUIDE_PENDING_UNITS - 1;
    const std::vector<Case> cases = {
        {100, true, 100},
        {room - headUnits - thenUnits, true, room - headUnits - thenUnits},
        {room - headUnits - thenUnits + 1, false, room - headUnits - thenUnits + 1},
        {room - headUnits, false, room - headUnits},
        {room - headUnits + 1, false, room - headUnits},
        {300, false, room - headUnits},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.nameUnits) + " units of name");
        start(turnRoute(), 1);
        std::string name(static_cast<size_t>(c.nameUnits), 'n');
        if (c.nameUnits > 0) name[0] = ' ';
        g_script = Script{true, name.substr(0, GUIDE_PENDING_UNITS - 2), -1, {}, {}};
        const Prompt p = turn(3, 550);
        ASSERT_EQ(p.result, GUIDE_OK);
        const std::string kept = g_script.name.substr(0, static_cast<size_t>(c.keptName));
        EXPECT_EQ(p.text, head + kept + (c.followOn ? then : ""));
        EXPECT_LE(static_cast<int32_t>(p.text.size()), room);
    }
    // A way point right after the turn is announced only when its follow-on is spoken.
    for (const bool fits : {true, false}) {
        SCOPED_TRACE(fits ? "the follow-on fits" : "the follow-on is left out");
        start(turnRoute(rc::kClassPrimary, 50, mc::kCodeWayPointFirst), 1);
        progress().unAnnouncedWays = 0;
        g_script = Script{true, std::string(static_cast<size_t>(fits ? 20 : room - headUnits), 'n'), -1, {}, {}};
        const Prompt wp = turn(3, 550);
        ASSERT_EQ(wp.result, GUIDE_OK);
        EXPECT_EQ(wp.text, head + g_script.name +
                               (fits ? thenText(1, wording(end(4) - end(3), w.km, w.m), kArriveEn) : ""));
        EXPECT_EQ(progress().unAnnouncedWays, fits ? 1u << 1 : 0u);
    }
    // A name of 100 Chinese units in a Chinese prompt: the follow-on is dropped only when it does not fit.
    start(turnRoute(), 0);
    const Words zh = kernelWords();
    std::string zhName;
    for (int32_t k = 0; k < 100; ++k) zhName += "路";
    g_script = Script{true, zhName, -1, {}, {}};
    const Prompt p = turn(3, 550);
    ASSERT_EQ(p.result, GUIDE_OK);
    const std::string zhThen = thenText(0, wording(end(4) - end(3), zh.km, zh.m), "右转");
    EXPECT_EQ(p.text, nearText(0, wording(500, zh.km, zh.m), "左转", "", zhName) + zhThen);
}

// "[lc]": on an extra prompt in language 0 or 2 on a road of two or more
// lanes whose entries differ, the lane-change word; in every other case it
// is removed.
TEST_F(PromptTurn, LaneHint)
{
    struct Case {
        uint8_t language;
        int32_t d;
        std::vector<uint16_t> lanes;
        bool hint;
    };
    const std::vector<Case> cases = {
        {0, 550, {0x11, 0x12}, true},       {2, 550, {0x11, 0x12, 0x11}, true},  {0, 550, {0x11, 0x11}, false},
        {0, 550, {0x11}, false},            {0, 550, {}, false},                 {1, 550, {0x11, 0x12}, false},
        {0, 950, {0x11, 0x12}, false},   // main prompt of the 500 m step (window 0: none), see below
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("language " + std::to_string(c.language) + ", " + std::to_string(c.lanes.size()) + " lanes");
        sc::Config config = turnConfig();
        config.steps[1].window = 400;   // the 500 m step gets a main window from 900 m
        start(turnRoute(), c.language, config);
        setLanes(3, c.lanes);
        const int32_t language = c.language == 1 ? 1 : 0;
        const Words w = kernelWords();
        const Prompt p = turn(3, c.d);
        ASSERT_EQ(p.result, GUIDE_OK);
        const int32_t spoken = c.d == 550 ? 500 : c.d;
        const std::string then =
            thenText(language, wording(end(4) - end(3), w.km, w.m), word(mc::Turn::Right, language));
        EXPECT_EQ(p.text, nearText(language, wording(spoken, w.km, w.m), word(mc::Turn::Left, language),
                                   c.hint ? "，" + w.lane : "") +
                              then);
        EXPECT_EQ(p.text.find("[lc]"), std::string::npos);
    }
}

// The U-turn words lose the side that the turn-side bit does not name;
// follow-ons too.
TEST_F(PromptTurn, UTurnSide)
{
    struct Case {
        mc::Turn turn;
        bool sideBit;
        int32_t language;
        const char *action;
    };
    const std::vector<Case> cases = {
        {mc::Turn::UTurnLeft, false, 1, "make an U-turn"},
        {mc::Turn::UTurnLeft, true, 1, "make an U-turn on the left"},
        {mc::Turn::UTurnRight, true, 1, "make an U-turn"},
        {mc::Turn::UTurnRight, false, 1, "make an U-turn on the right"},
        {mc::Turn::UTurnLeft, false, 0, "调头"},
        {mc::Turn::UTurnLeft, true, 0, "左调头"},
        {mc::Turn::UTurnRight, true, 0, "调头"},
        {mc::Turn::UTurnRight, false, 0, "右调头"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.action) + (c.sideBit ? ", side bit set" : ", side bit clear"));
        gt::RouteSpec spec = turnRoute(rc::kClassPrimary, 400, mc::codeOf(c.turn));
        spec.roads[3].code = static_cast<int32_t>(mc::codeOf(c.turn));
        const uint8_t link = GUIDE_RD_LINK_TURNBACK | (c.sideBit ? GUIDE_RD_LINK_TURN_SIDE : 0);
        spec.roads[3].link = link;
        spec.roads[4].link = link;
        start(spec, c.language);
        const Words w = kernelWords();
        const Prompt p = turn(3, 550);
        ASSERT_EQ(p.result, GUIDE_OK);
        EXPECT_EQ(p.text, nearText(c.language, wording(500, w.km, w.m), c.action) +
                              thenText(c.language, wording(end(4) - end(3), w.km, w.m), c.action));
    }
}

// The crossing count and the road-name text of the map through the
// composer: three crossings before a left turn give the crossing text with
// its ordinal and the name of the road turned into; the nearest crossing
// within 30 m of the car on an urban road cancels the count (the distance
// is spoken); one crossing is no count; N named like M gives no name.
TEST_F(PromptTurn, CrossingsAndNamesFromTheMap)
{
    struct Case {
        const char *name;
        int32_t language;
        std::vector<int32_t> crossings;   // roads with the crossing bit
        int32_t ahead;                    // car metres before the end of road 0
        const char *nName;                // N's name
        const char *text;
    };
    const std::vector<Case> cases = {
        {"three crossings", 1, {1, 2, 3}, 35, "Elm Street", "turn left in the third intersection onto Elm Street"},
        {"three crossings, Chinese", 0, {1, 2, 3}, 35, "Elm Street", "前方第3个路口左转,至Elm Street"},
        {"nearest crossing 25 m ahead", 1, {0, 2, 3}, 25, "Elm Street", "In 100 meters, turn leftonto Elm Street"},
        {"one crossing", 1, {3}, 35, "Elm Street", "In 100 meters, turn leftonto Elm Street"},
        {"N named like M", 1, {1, 2, 3}, 35, "Oak Road", "turn left in the third intersection"},
        {"N named like M, no crossing", 1, {}, 35, "Oak Road", "In 100 meters, turn left"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gt::RouteSpec spec;
        tagGPOINT at = gt::kOrigin;
        spec.roads.push_back(road(&at, 300, rc::kClassMinor));
        spec.roads.push_back(road(&at, 30, rc::kClassMinor));
        spec.roads.push_back(road(&at, 30, rc::kClassMinor));
        spec.roads.push_back(road(&at, 30, rc::kClassMinor, static_cast<int32_t>(mc::codeOf(mc::Turn::Left))));
        spec.roads.push_back(road(&at, 900, rc::kClassMinor, static_cast<int32_t>(mc::codeOf(mc::Turn::Right)), 90));
        spec.roads.push_back(road(&at, 300, rc::kClassMinor, 0, 90));
        start(spec, c.language);
        ASSERT_NO_FATAL_FAILURE(startNames());
        entry(3).nNameIndex = name("Oak Road");
        entry(4).nNameIndex = name(c.nName);
        ASSERT_GE(entry(3).nNameIndex, 0);
        ASSERT_GE(entry(4).nNameIndex, 0);
        for (int32_t i = 0; i < route_->nRoadCount; ++i) entry(i).pstRoad->ucReserved = 0;
        for (const int32_t i : c.crossings) entry(i).pstRoad->ucReserved = GUIDE_RD_CROSS_TURN;
        progress().nRoad = 0;
        progress().nCarDis = end(0) - c.ahead;
        const int32_t d = end(3) - progress().nCarDis;
        ASSERT_GE(d, 100);
        ASSERT_LE(d, 150);
        const Prompt p = turn(3, d);
        ASSERT_EQ(p.result, GUIDE_OK);
        std::string expected = c.text;
        const Words w = kernelWords();
        const size_t metres = expected.find("100 meters");
        if (metres != std::string::npos) expected.replace(metres, 10, wording(100, w.km, w.m));
        EXPECT_EQ(p.text, expected);
        EXPECT_EQ(p.rec.nDistance, 100);
    }
}

// ---- Single prompt --------------------------------------------------------------------------

// A single-prompt road ahead: the out distance is the distance to its end
// (never below 0) whenever the road exists; the band rule runs on the
// facility mask with nothing at or beyond the band limit; the phrase must
// hold the action; the record carries the step's level, the out distance
// and the road's code; no distance is spoken.
TEST_F(PromptTurn, SinglePrompt)
{
    const int32_t single = static_cast<int32_t>(mc::facilityCodeOfType(mc::kActionTypeSingle));
    for (const int32_t language : {1, 0}) {
        for (const uint8_t cls : {rc::kClassPrimary, rc::kClassMinor}) {
            SCOPED_TRACE("class " + std::to_string(cls));
            gt::RouteSpec spec = turnRoute();
            spec.roads[1].code = single;
            spec.roads[1].cls = cls;
            start(spec, language);
            const std::string action =
                utf8(rsx::actionWord(RouteSouEx_GetActionSouID(static_cast<uint32_t>(single))));
            ASSERT_NE(action, "<null>");
            const bool speaks = cls == rc::kClassPrimary;   // the minor road's phrase has no action
            struct Seen {
                int32_t car;   // car distance from the route start
                bool spoken;
            };
            // Road 1 ends 2,000 m from the start: 3,000 m before it is the band limit.
            for (const Seen s : std::vector<Seen>{{-1500, false}, {1650, speaks}, {1660, false}, {2100, false}}) {
                SCOPED_TRACE("car at " + std::to_string(s.car));
                progress().nCarDis = s.car;
                GCHAR text[GUIDE_PENDING_UNITS] = {};
                tagVMPROMPTREC rec = {};
                int32_t out = -7;
                const int32_t res = RouteSouEx_GetOnceTurnSound(route_.get(), 1, &out, 0, text, &rec);
                EXPECT_EQ(out, std::max(0, end(1) - s.car));
                ASSERT_EQ(res, s.spoken ? GUIDE_OK : GUIDE_FAIL);
                if (!s.spoken) {
                    EXPECT_EQ(utf8(text), "");
                    continue;
                }
                EXPECT_EQ(utf8(text), language == 1 ? action + " ahead" : "前方" + action);
                EXPECT_EQ(rec.nLevel, 4);
                EXPECT_EQ(rec.nDistance, out);
                EXPECT_EQ(rec.nCode, single);
            }
            EXPECT_EQ(progress().unManeuverMask, 0u);
            EXPECT_NE(progress().unFacilityMask, 0u);
        }
    }
    // An invalid road: no out distance.
    int32_t out = -7;
    GCHAR text[GUIDE_PENDING_UNITS] = {};
    tagVMPROMPTREC rec = {};
    EXPECT_EQ(RouteSouEx_GetOnceTurnSound(route_.get(), 77, &out, 0, text, &rec), GUIDE_FAIL);
    EXPECT_EQ(out, -7);
}

// ---- On real ticks --------------------------------------------------------------------------

// A car driven at 50 km/h along the route, the dispatcher choosing: every
// prompt of the turn is spoken once, in falling distance; a main prompt
// speaks the car's distance raised by the wording rule, an extra prompt its
// step's distance, the follow-the-road prompt only at or beyond the band
// limit (and it spends the main bit: no main prompt after it); nothing on
// the connector after the next turn; nothing once arrived. Guidance starts
// with the start prompt, which speaks the turn's prompt on demand: the main
// prompt or follow-the-road prompt the first tick would give is spent with
// it, a follow-the-road prompt comes again only after the repeat distance.
TEST_F(PromptTurn, PromptsOnRealTicks)
{
    struct Drive {
        int32_t kilometres;   // before the turn
        std::vector<std::string> kinds;
    };
    // 3 km out the start prompt announces the turn in the 2 km step's band:
    // that step is spent, its window says nothing more.
    const std::vector<Drive> drives = {{6, {"follow", "extra 2000", "extra 500"}},
                                       {4, {"extra 2000", "extra 500"}},
                                       {3, {"extra 500"}}};
    for (const Drive &drive : drives) {
        for (const int32_t language : {1, 0}) {
            SCOPED_TRACE("language " + std::to_string(language) + ", " + std::to_string(drive.kilometres) + " km");
            const int32_t m = drive.kilometres - 1;
            gt::RouteSpec spec =
                turnRoute(rc::kClassPrimary, 400, mc::codeOf(mc::Turn::Right), rc::kKindRoad, drive.kilometres);
            // A connector after the right turn, then the destination road.
            spec.roads.pop_back();
            tagGPOINT at = spec.roads.back().points.back();
            spec.roads.push_back(road(&at, 300, rc::kClassPrimary, 0, 0.0, rc::kKindConnector));
            spec.roads.push_back(road(&at, 300, rc::kClassPrimary, 0, 0.0));
            startDriving(spec, language);
            // Guidance starts with the start prompt: it carries the turn's
            // prompt on demand, composed by the route start itself.
            EXPECT_EQ(progress().nStartDone, 1);
            const std::string startPrompt = utf8(progress().szPending);
            EXPECT_EQ(startPrompt.rfind(language == 1 ? "Start guidance" : "导航开始", 0), 0u) << startPrompt;
            EXPECT_EQ(progress().stLastPrompt.nCode, entry(m).pstRoad->nMarker) << startPrompt;
            const int32_t connector = m + 2;
            ASSERT_EQ(entry(connector).pstRoad->ucKind, rc::kKindConnector);
            const Words w = kernelWords();
            const std::string left = word(mc::Turn::Left, language);
            gt::CarWalk walk(*route_, 50.0, 200, 0.0, 1);
            gt::CarStep s;
            struct Heard {
                int32_t along, d, distance, level;
                std::string text;
            };
            std::vector<Heard> heard;
            int32_t onConnector = 0;
            while (walk.next(&s)) {
                tagVMCARLOC car = s.loc;
                ASSERT_EQ(guide_SetLocInfo(s.time, &car, nullptr, s.intermediate), GUIDE_OK);
                if (s.intermediate != 0) continue;
                if (progress().nRoad == connector) ++onConnector;
                if (progress().szPending[0] == 0) continue;
                const std::string text = utf8(progress().szPending);
                EXPECT_NE(progress().nRoad, connector) << text;
                if (progress().nManeuverRoad != m) continue;   // the right turn, the destination
                heard.push_back({static_cast<int32_t>(s.along), g_pstGuideInfo->stNavi.nToManeuver,
                                 progress().stLastPrompt.nDistance, progress().stLastPrompt.nLevel, text});
            }
            EXPECT_GT(onConnector, 5);
            std::vector<std::string> kinds;
            int32_t last = INT32_MAX;
            for (const Heard &h : heard) {
                SCOPED_TRACE(h.text + " at " + std::to_string(h.along));
                EXPECT_LE(h.distance, last);
                last = h.distance;
                if (h.d >= kBandLimit) {
                    kinds.push_back("follow");
                    EXPECT_EQ(h.distance, h.d);
                    const int32_t tenths = (h.d + 99) / 100;
                    const std::string km = tenths % 10 == 0 ? std::to_string(tenths / 10)
                                                            : std::to_string(tenths / 10) + "." +
                                                                  std::to_string(tenths % 10);
                    EXPECT_EQ(h.text, (language == 1 ? "Please follow the road " : "请沿当前道路行驶") + km + w.km);
                } else if (h.level == 1 && !(h.d >= 2000 && h.d <= 2200)) {
                    kinds.push_back("main");
                    EXPECT_GE(h.d, 2500);
                    EXPECT_EQ(h.distance, h.d);
                    EXPECT_EQ(h.text, farText(language, wording(h.d, w.km, w.m), left));
                } else if (h.level == 1) {
                    kinds.push_back("extra 2000");
                    EXPECT_GE(h.d, 2000);
                    EXPECT_LE(h.d, 2200);
                    EXPECT_EQ(h.text, farText(language, wording(navi::test::heardStep(h.d, 2000), w.km, w.m), left));
                } else {
                    kinds.push_back("extra 500");
                    EXPECT_GE(h.d, 500);
                    EXPECT_LE(h.d, 600);
                    EXPECT_EQ(h.text, nearText(language, wording(navi::test::heardStep(h.d, 500), w.km, w.m), left) +
                                          thenText(language, wording(end(m + 1) - end(m), w.km, w.m),
                                                   word(mc::Turn::Right, language)));
                }
            }
            EXPECT_EQ(kinds, drive.kinds);
            // Arrived: nothing more is composed.
            progress().nArrived = 1;
            progress().unManeuverMask = 0;
            progress().nFollowDis = 0;
            tagVMNAVIINFO info = g_pstGuideInfo->stNavi;
            info.nRoad = m;
            info.nToManeuver = 2800;
            GCHAR text[GUIDE_PENDING_UNITS] = {};
            tagVMPROMPTREC rec = {};
            EXPECT_EQ(RouteSouEx_GetCurSound(route_.get(), &info, 1, text, &rec), GUIDE_FAIL);
            EXPECT_EQ(utf8(text), "");
        }
    }
}

}  // namespace
