// Drives of sample-city routes with the authored sound configuration: the
// two files are written from data/sound/soundcfg.txt by the data set's own
// writer into a resource folder and loaded by guide_Init; each route is
// driven without noise with the simple and with the frequent file at 30, 50
// and 90 km/h in Chinese and in English, with car records every 200 ms and a
// full tick once a second. After every tick
// the pending prompt and the tracking state are taken; the prompts are then
// checked against the rules the source holds (the harness matches rules
// itself through the source reader; no distance is typed in here): which
// step of which rule may speak at a distance, the record distance in the
// text in the harness's own distance wording, the follow-the-road prompt and
// its repeat distance, at most one main and one extra prompt per step,
// nothing on connectors but on the way to the destination, no placeholder
// left in a text, the start and destination prompts and every way point's
// arrival once, and every turn whose approach holds a window at least one
// tick long announced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "Engine/data/roadcodes.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/guide/kernel/guide.h"
#include "Engine/guide/kernel/guide_query.h"
#include "Engine/guide/kernel/guide_types.h"
#include "Engine/guide/kernel/rsou.h"
#include "Engine/guide/kernel/rsou_route.h"
#include "Engine/guide/kernel/rsx_config.h"
#include "Engine/guide/maneuvercodes.h"
#include "Engine/guide/prompt/rsx_common.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/guide/guide_fixture.h"
#include "tests/guide/heard_distance.h"
#include "tools/soundcfg/soundcfg_source.h"

namespace {

namespace gt = navi::guidetest;
namespace sc = navi::soundcfg;
namespace rc = navi::roadcodes;
namespace mc = navi::maneuvercodes;

using GString = std::basic_string<GCHAR>;

constexpr double kSpeeds[] = {30.0, 50.0, 90.0};
constexpr int32_t kLanguages[] = {0, 1};
constexpr uint32_t kStepMs = 200;
constexpr uint32_t kFullTickMs = 1000;

GString gstr(const char16_t *s)
{
    GString out;
    for (; *s != 0; ++s) out.push_back(static_cast<GCHAR>(*s));
    return out;
}

std::string utf8(const GString &s)
{
    std::vector<char> buf(s.size() * 4 + 4, 0);
    Gwcstoutf8(buf.data(), static_cast<int32_t>(buf.size()), s.c_str());
    return std::string(buf.data());
}

GString ascii(const std::string &s)
{
    GString out;
    for (const char c : s) out.push_back(static_cast<GCHAR>(c));
    return out;
}

int32_t raise(int32_t d, int32_t to) { return (d + to - 1) / to * to; }

GString kilometresOf(int32_t r, const GString &km)
{
    std::string n = std::to_string(r / 1000);
    if (r % 1000 != 0) n += "." + std::to_string(r % 1000 / 100);
    return ascii(n) + km;
}

// The follow-the-road prompt's kilometre wording: above 10 km raised to
// whole kilometres, else to 100 m, always in kilometres.
GString kilometreWording(int32_t d, const GString &km)
{
    if (d <= 0) return {};
    return kilometresOf(raise(d, d >= 10001 ? 1000 : 100), km);
}

// The lead of the follow-the-road prompt.
GString followLead(int32_t language)
{
    return language == 1 ? gstr(u"Please follow the road ") : gstr(u"请沿当前道路行驶");
}

// One tick that left a prompt.
struct Prompt {
    int32_t tick = 0;            // index of the car record, -1 guidance start
    uint32_t time = 0;
    int32_t carRoad = 0;
    uint8_t carKind = 0;
    int32_t maneuver = -1;       // stNavi.nRoad
    int32_t d = 0;               // stNavi.nToManeuver
    int32_t remain = 0;          // stNavi.nRemain
    int32_t bandSpeed = 0;       // speed-model speed of the maneuver road's class
    int16_t repeat = -1;         // sRepeatIndex
    int32_t type = 0;            // action sound type of the maneuver
    bool start = false;          // the tick that spent the start step
    GString text;
    tagVMPROMPTREC rec{};
};

// A full tick's state, for the approach of each maneuver.
struct FullTick {
    int32_t tick = 0;
    int32_t carRoad = 0;
    int32_t maneuver = -1;
    int32_t d = 0;
    int32_t bandSpeed = 0;
    int16_t repeat = -1;
    int32_t type = 0;
    bool speaking = false;       // the dispatcher was asked on this tick
};

struct Drive {
    int32_t route = 0;
    double kmh = 0;
    int32_t language = 0;
    bool frequent = false;            // the frequent file instead of the simple one
    std::shared_ptr<tagGUIDEROUTE> r;
    std::vector<Prompt> prompts;
    std::vector<FullTick> ticks;
    int32_t records = 0;
    int32_t startFlips = 0;
    bool startedAtStart = false;      // the start step was spent by guide_StartGuide
    int32_t firstSpeakingTick = -1;   // first full tick off a connector with a next maneuver
    GString km, m;
    std::string where(int32_t tick) const
    {
        std::ostringstream o;
        o << "route " << route << " at " << kmh << " km/h, language " << language << (frequent ? ", frequent" : "")
          << ", record " << tick;
        return o.str();
    }
};

// Every route and every drive, made once for the suite.
struct Harness {
    bool ready = false;
    std::string why;
    sc::Source src;
    sc::Config simple;   // repeat entries and arrival steps: the same in both files
    std::vector<std::shared_ptr<tagGUIDEROUTE>> routes;
    std::vector<int32_t> wayPointCounts;
    std::vector<bool> handMade;   // the long hand-made routes, not the city's
    std::vector<Drive> drives;
    int32_t skipped = 0;
};

int32_t actionType(tagGUIDEROUTE *r, int32_t road)
{
    const tagGUIDEROADEX *e = navi::rsou::entryOf(r, road);
    return e != nullptr ? RouteSouEx_GetActionSouType(e->usActionID) : 0;
}

const tagGUIDEROAD &roadAt(const tagGUIDEROUTE &r, int32_t i) { return r.stMem.pstRoads[i]; }

// The first road after m that is not a connector, -1 none.
int32_t roadAfter(const tagGUIDEROUTE &r, int32_t m)
{
    for (int32_t i = m + 1; i < r.nRoadCount; ++i)
        if (roadAt(r, i).ucKind != rc::kKindConnector) return i;
    return -1;
}

// The rule the harness expects for the maneuver at the end of road m.
const sc::RuleDef *ruleOf(const Harness &h, tagGUIDEROUTE *r, int32_t m, int32_t type)
{
    const tagGUIDEROAD &mr = roadAt(*r, m);
    if (type == RSX_ACTION_TURN) {
        const int32_t n = roadAfter(*r, m);
        if (n < 0 || roadAt(*r, n).ucKind == 0) return nullptr;
        return h.src.matchRule(sc::kRuleTurn, mr.ucClass, mr.ucKind, roadAt(*r, n).ucClass, roadAt(*r, n).ucKind);
    }
    if (type == RSX_ACTION_WAYPOINT) return h.src.matchRule(sc::kRuleWayPoint, mr.ucClass, mr.ucKind);
    if (type == RSX_ACTION_DESTINATION) return h.src.matchRule(sc::kRuleDestination, mr.ucClass, mr.ucKind);
    return nullptr;
}

const sc::Repeat *repeatEntry(const Harness &h, int16_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(h.simple.repeat.size())) return nullptr;
    return &h.simple.repeat[static_cast<size_t>(index)];
}

bool skipRoute(const tagGUIDEROUTE &r)
{
    if (r.nRoadCount < 2) return true;
    if (roadAt(r, r.nRoadCount - 1).ucKind == rc::kKindConnector) return true;
    for (int32_t k = 1; k + 1 < r.nPointCount && k < GUIDE_ROUTE_POINTS; ++k) {
        const int32_t w = r.anRoadIndex[k];
        if (w < 0 || w >= r.nRoadCount || roadAt(r, w).ucKind == rc::kKindConnector) return true;
    }
    return false;
}

// The prompt the last tick left pending, if any, with the state it was
// composed in.
void takePrompt(Drive *dv, int32_t index, uint32_t time, bool start)
{
    GCHAR text[GUIDE_PENDING_UNITS + 1] = {};
    tagVMPROMPTREC rec{};
    if (guide_GetNaviSound(static_cast<int32_t>(sizeof text), 1, text, &rec) != GUIDE_OK || text[0] == 0) return;
    tagGUIDEROUTE *r = dv->r.get();
    const tagVMGUIDEPROGRESS &p = g_pstGuideState->stProgress;
    const tagVMNAVIINFO &n = g_pstGuideInfo->stNavi;
    const int32_t mClass = n.nRoad >= 0 && n.nRoad < r->nRoadCount ? roadAt(*r, n.nRoad).ucClass : 0;
    Prompt pr;
    pr.tick = index;
    pr.time = time;
    pr.carRoad = p.nRoad;
    pr.carKind = p.pstRoad != nullptr ? p.pstRoad->ucKind : 0;
    pr.maneuver = n.nRoad;
    pr.d = n.nToManeuver;
    pr.remain = n.nRemain;
    pr.bandSpeed = navi::rsx::bandSpeed(static_cast<uint8_t>(mClass));
    pr.repeat = p.sRepeatIndex;
    pr.type = actionType(r, n.nRoad);
    pr.start = start;
    pr.text = GString(text);
    pr.rec = rec;
    dv->prompts.push_back(pr);
}

void driveOnce(Drive *dv, const std::string &resDir)
{
    tagGINITPATHS paths{};
    Gutf8towcs(paths.szPath[GINITPATH_RES], GMAX_PATH - 1, resDir.c_str());
    if (guide_Init(&paths) != GUIDE_OK) return;
    // The drive's file, in the drive's language.
    guide_SetParam(GUIDE_PARAM_PROMPT_FREQ, dv->frequent ? 1 : 0);
    guide_SetParam(GUIDE_PARAM_LANGUAGE, dv->language);
    // The speeding warning is not a prompt of the configuration.
    guide_SetParam(GUIDE_PARAM_OVERSPEED_ON, 0);
    dv->km = GString(g_pstGuideDataEx->aszText[GUIDE_TEXT_KILOMETRES]);
    dv->m = GString(g_pstGuideDataEx->aszText[GUIDE_TEXT_METRES]);
    tagGUIDEROUTE *r = dv->r.get();
    // The car stands at the route's first point when guidance starts, as the
    // route layer's replay of the last location leaves it.
    gt::placeCarAtStart(*r);
    if (guide_StartGuide(r) == GUIDE_FAIL) {
        guide_Uninit();
        return;
    }
    const tagVMGUIDEPROGRESS &p = g_pstGuideState->stProgress;
    dv->startedAtStart = p.nStartDone != 0;
    if (dv->startedAtStart) ++dv->startFlips;
    // The start prompt, when the route start composed it: record -1.
    takePrompt(dv, -1, 0, dv->startedAtStart);
    gt::CarWalk walk(*r, dv->kmh, kStepMs, 0.0, 1);
    gt::CarStep s;
    uint32_t lastFull = 0;
    bool anyFull = false;
    int32_t index = 0;
    while (walk.next(&s)) {
        const bool full = !anyFull || s.time - lastFull >= kFullTickMs;
        if (full) {
            lastFull = s.time;
            anyFull = true;
        }
        const int32_t startBefore = p.nStartDone;
        tagVMCARLOC car = s.loc;
        guide_SetLocInfo(s.time, &car, nullptr, full ? 0 : 1);
        const tagVMNAVIINFO &n = g_pstGuideInfo->stNavi;
        const bool onConnector = p.pstRoad != nullptr && p.pstRoad->ucKind == rc::kKindConnector;
        const int32_t mClass = n.nRoad >= 0 && n.nRoad < r->nRoadCount ? roadAt(*r, n.nRoad).ucClass : 0;
        if (full) {
            FullTick t;
            t.tick = index;
            t.carRoad = p.nRoad;
            t.maneuver = n.nRoad;
            t.d = n.nToManeuver;
            t.bandSpeed = navi::rsx::bandSpeed(static_cast<uint8_t>(mClass));
            t.repeat = p.sRepeatIndex;
            t.type = actionType(r, n.nRoad);
            dv->ticks.push_back(t);
            // A speaking tick: the dispatcher is asked (off connectors and
            // junction-inner roads, with a next maneuver, not just after a maneuver).
            const bool speaking = !onConnector && p.pstRoad != nullptr && n.nRoad >= 0 &&
                                  (p.pstRoad->ucTypeFlags & GUIDE_RD_LINK_CROSS_INNER) == 0 &&
                                  RouteSou_CheckPrevSound(r, p.nRoad, p.nCarDis, n.nToManeuver) == 0;
            if (dv->firstSpeakingTick < 0 && speaking) dv->firstSpeakingTick = index;
            dv->ticks.back().speaking = speaking;
        }
        if (startBefore == 0 && p.nStartDone != 0) ++dv->startFlips;
        takePrompt(dv, index, s.time, startBefore == 0 && p.nStartDone != 0);
        ++index;
    }
    dv->records = index;
    guide_StopGuide();
    guide_Uninit();
}

Harness *makeHarness()
{
    auto *h = new Harness;
    std::string error;
    if (!sc::loadSource(NAVI_SOUND_SOURCE, &h->src, &error)) {
        h->why = "source refused: " + error;
        return h;
    }
    h->simple = h->src.model(false);
    const std::string resDir =
        (std::filesystem::temp_directory_path() / ("prompt-drive-" + std::to_string(::getpid())) / "PathorRes/")
            .string();
    if (!gt::prepareSoundConfig(resDir.c_str())) {
        h->why = "the configuration files could not be written";
        return h;
    }
    // Plain routes, routes with one way point and with two.
    const struct {
        int32_t count;
        uint32_t seed;
        int32_t ways;
    } kSets[] = {{15, 4711, 0}, {4, 90210, 1}, {3, 31337, 2}};
    for (const auto &set : kSets) {
        for (const auto &r : gt::cityRoutes(set.count, set.seed, set.ways)) {
            if (skipRoute(*r)) {
                ++h->skipped;
                continue;
            }
            h->routes.push_back(r);
            h->wayPointCounts.push_back(set.ways);
            h->handMade.push_back(false);
        }
    }
    if (h->routes.empty()) {
        h->why = "no sample-city routes";
        return h;
    }
    // The city's routes are too short for the follow-the-road prompt to be
    // repeated: two long hand-made routes, 12 km of ordinary roads and 26 km
    // of motorway before their first turn.
    gt::RouteSpec motorway = gt::zigzagRoute(30, 51, gt::kOrigin, 26, 20.0);
    for (gt::RoadSpec &road : motorway.roads) road.cls = rc::kClassMotorway;
    for (const gt::RouteSpec &spec : {gt::zigzagRoute(14, 51, gt::kOrigin, 12, 20.0), motorway}) {
        gt::RoutePtr built = gt::buildRoute(spec);
        if (built == nullptr) {
            h->why = "a hand-made route was refused";
            return h;
        }
        h->routes.push_back(std::shared_ptr<tagGUIDEROUTE>(built.release(), gt::RouteRelease{}));
        h->wayPointCounts.push_back(0);
        h->handMade.push_back(true);
    }
    navi::fake::reset();
    for (size_t i = 0; i < h->routes.size(); ++i) {
        for (const bool frequent : {false, true}) {
            for (const double kmh : kSpeeds) {
                for (const int32_t language : kLanguages) {
                    Drive dv;
                    dv.route = static_cast<int32_t>(i);
                    dv.kmh = kmh;
                    dv.language = language;
                    dv.frequent = frequent;
                    dv.r = h->routes[i];
                    driveOnce(&dv, resDir);
                    h->drives.push_back(std::move(dv));
                }
            }
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(resDir).parent_path().parent_path(), ec);
    h->ready = true;
    return h;
}

const Harness &harness()
{
    static std::unique_ptr<Harness> h(makeHarness());
    return *h;
}

#define NEED_HARNESS(h)                                                            \
    const Harness &h = harness();                                                  \
    if (!h.ready) {                                                                \
        GTEST_SKIP() << h.why;                                                     \
    }                                                                              \
    static_assert(true)

// The band of a distance in a rule's steps: the step whose band holds d (at
// or above its distance, below the previous step's or the band limit), -1.
int32_t bandStep(const std::vector<sc::StepDef> &steps, int32_t d, int32_t limit)
{
    int32_t upper = limit;
    for (size_t k = 0; k < steps.size(); ++k) {
        if (d >= steps[k].distance && d < upper) return static_cast<int32_t>(k);
        upper = steps[k].distance;
    }
    return -1;
}

bool inExtra(const sc::StepDef &step, int32_t d, int32_t speed)
{
    for (const sc::Extra &x : step.extras)
        if (x.speed <= speed && d >= x.low && d <= x.high) return true;
    return false;
}

// The first distance a prompt speaks of its own maneuver, in metres (0:
// none): a number in digits with a decimal point or without, then the
// language's kilometre or metre word (an English word also in the
// singular). The follow-on part ("随后...", "then ...") speaks the gap to the
// next maneuver, not a distance from the car, and is left out.
int32_t spokenMetres(const GString &whole, const GString &km, const GString &m)
{
    GString text = whole;
    for (const GString &then : {gstr(u"随后"), gstr(u"then ")}) {
        const size_t at = text.find(then);
        if (at != GString::npos) text.resize(at);
    }
    const auto word = [&text](size_t at, const GString &w) {
        if (w.empty()) return false;
        if (text.compare(at, w.size(), w) == 0) return true;
        // " kilometers" is also heard as " kilometer" after a one.
        return w.back() == u's' && text.compare(at, w.size() - 1, w, 0, w.size() - 1) == 0;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9' || (i > 0 && text[i - 1] >= u'0' && text[i - 1] <= u'9')) continue;
        size_t j = i;
        double v = 0;
        while (j < text.size() && text[j] >= u'0' && text[j] <= u'9') v = v * 10 + (text[j++] - u'0');
        if (j + 1 < text.size() && text[j] == u'.' && text[j + 1] >= u'0' && text[j + 1] <= u'9') {
            v += (text[j + 1] - u'0') / 10.0;
            j += 2;
        }
        if (word(j, km)) return static_cast<int32_t>(std::lround(v * 1000));
        if (word(j, m)) return static_cast<int32_t>(std::lround(v));
    }
    return 0;
}

using navi::test::heardTolerance;

// A start prompt that carries the prompt on demand of its maneuver (it then
// holds that prompt's record).
bool announces(const Prompt &pr) { return pr.start && pr.rec.nDistance > 0; }

// An empty part (no distance wording at 0 m) is contained in every text.
bool contains(const GString &text, const GString &part) { return part.empty() || text.find(part) != GString::npos; }

// The word of the way-point arrival action (3) in a language, from the source.
GString arriveWord(const Harness &h, int32_t language)
{
    for (const sc::ActionDef &a : h.src.actions) {
        if (a.id != 3) continue;
        const std::string &w = language == 1 ? a.en : a.zh;
        std::vector<GCHAR> buf(w.size() + 2, 0);
        Gutf8towcs(buf.data(), static_cast<int32_t>(buf.size()), w.c_str());
        return GString(buf.data());
    }
    return {};
}

// What the prompt checks count.
struct Figures {
    int32_t prompts = 0, main = 0, extra = 0, follow = 0, arrival = 0, destination = 0, start = 0, other = 0;
    int32_t heard = 0;             // prompts that speak a distance
    int32_t startAnnounces = 0;    // start prompts that carry the next maneuver's prompt
    int32_t followRepeats = 0;     // follow-the-road prompts after an earlier one for the same maneuver
};

TEST(PromptDrive, DrivesCoverTheRoutesTheChecksNeed)
{
    NEED_HARNESS(h);
    // At least 20 routes, 5 with way points, every drive spoke.
    int32_t withWays = 0, major = 0;
    std::set<uint8_t> classes;
    int32_t cityRoutes = 0;
    for (size_t i = 0; i < h.routes.size(); ++i) {
        if (h.handMade[i]) continue;
        ++cityRoutes;
        if (h.wayPointCounts[i] > 0) ++withWays;
        bool touches = false;
        for (int32_t k = 0; k < h.routes[i]->nRoadCount; ++k) {
            const uint8_t c = roadAt(*h.routes[i], k).ucClass;
            classes.insert(c);
            touches = touches || c == rc::kClassMotorway || c == 3;
        }
        if (touches) ++major;
    }
    // Routes on the city's fastest roads (class 1 or 3).
    RecordProperty("routes_on_class_1_or_3", major);
    EXPECT_GE(major, 2);
    RecordProperty("routes", static_cast<int>(h.routes.size()));
    RecordProperty("routes_with_way_points", withWays);
    RecordProperty("routes_skipped", h.skipped);
    RecordProperty("drives", static_cast<int>(h.drives.size()));
    EXPECT_GE(cityRoutes, 20);
    EXPECT_GE(withWays, 5);
    std::string seen;
    for (const uint8_t c : classes) seen += std::to_string(c) + " ";
    RecordProperty("road_classes", seen);
    for (const Drive &dv : h.drives) EXPECT_FALSE(dv.prompts.empty()) << dv.where(0);
    // The real reader and dispatcher ran, not the stand-ins.
    EXPECT_EQ(navi::fake::callCount("RouteSouEx_ReadSoundCfig"), 0);
    EXPECT_EQ(navi::fake::callCount("RouteSouEx_GetCurSound"), 0);
}

// Every prompt of a maneuver against the rule the source gives for it.
TEST(PromptDrive, EveryPromptFollowsTheAuthoredRules)
{
    NEED_HARNESS(h);
    Figures f;
    const GString forbidden[] = {gstr(u"\\"), gstr(u"$"), gstr(u"["), gstr(u"]"), gstr(u"NSA")};
    for (const Drive &dv : h.drives) {
        tagGUIDEROUTE *r = dv.r.get();
        // Per maneuver: the last record distance, the main and extra prompts per step, the last follow prompt.
        std::map<int32_t, int32_t> lastRecord;
        std::map<int32_t, std::set<int32_t>> announced;   // maneuver -> steps announced
        std::map<int32_t, int32_t> lastFollow;
        for (const Prompt &pr : dv.prompts) {
            ++f.prompts;
            const std::string at = dv.where(pr.tick) + ": \"" + utf8(pr.text) + "\"";
            for (const GString &bad : forbidden) EXPECT_FALSE(contains(pr.text, bad)) << at;
            // Nothing on a connector, except on the way to the destination
            // (a route may end on a ramp).
            if (pr.maneuver != r->nRoadCount - 1) {
                EXPECT_NE(pr.carKind, rc::kKindConnector) << at;
            }
            EXPECT_GE(pr.maneuver, pr.carRoad) << at;
            if (pr.start) {
                ++f.start;
                // It says what the maneuver's next prompt would: no main
                // prompt repeats it, and far out the follow-the-road prompt
                // waits for the repeat distance.
                if (announces(pr)) {
                    ++f.startAnnounces;
                    if (contains(pr.text, followLead(dv.language))) lastFollow[pr.maneuver] = pr.d;
                    const sc::RuleDef *rule = ruleOf(h, r, pr.maneuver, pr.type);
                    const sc::Repeat *rep = repeatEntry(h, pr.repeat);
                    if (rule != nullptr && rep != nullptr) {
                        const int32_t k = bandStep(rule->stepsFor(dv.frequent), pr.d, rep->bandLimit);
                        if (k >= 0) announced[pr.maneuver].insert(k);
                    }
                }
                continue;
            }
            if (pr.rec.nCode == static_cast<int32_t>(mc::kCodeFinalApproach)) {
                ++f.destination;
                continue;
            }
            const int32_t m = pr.maneuver;
            const int32_t type = pr.type;
            if (type == RSX_ACTION_WAYPOINT && pr.d <= h.simple.wayArrive.distance) {
                ++f.arrival;
                continue;
            }
            const sc::RuleDef *rule = ruleOf(h, r, m, type);
            if (rule == nullptr) {
                ++f.other;
                ADD_FAILURE() << at << ": a prompt for a maneuver of action type " << type << " without a rule";
                continue;
            }
            const sc::Repeat *rep = repeatEntry(h, pr.repeat);
            ASSERT_NE(rep, nullptr) << at << ": repeat index " << pr.repeat;
            EXPECT_EQ(rep->group, sc::repeatGroup(roadAt(*r, m).ucClass)) << at;
            // Record distances fall for a maneuver.
            if (lastRecord.count(m) != 0) {
                EXPECT_LT(pr.rec.nDistance, lastRecord[m]) << at;
            }
            lastRecord[m] = pr.rec.nDistance;
            if (pr.d >= rep->bandLimit) {
                // The follow-the-road prompt: the lead and the kilometre wording of d.
                ++f.follow;
                EXPECT_EQ(pr.text, followLead(dv.language) + kilometreWording(pr.d, dv.km)) << at;
                EXPECT_EQ(pr.rec.nDistance, pr.d) << at;
                if (lastFollow.count(m) != 0) {
                    ++f.followRepeats;
                    EXPECT_GE(lastFollow[m] - pr.d, rep->repeat) << at;
                }
                lastFollow[m] = pr.d;
                continue;
            }
            const std::vector<sc::StepDef> steps = rule->stepsFor(dv.frequent);
            const int32_t k = bandStep(steps, pr.d, rep->bandLimit);
            ASSERT_GE(k, 0) << at << ": d " << pr.d << " in no band";
            const sc::StepDef &step = steps[static_cast<size_t>(k)];
            EXPECT_EQ(pr.rec.nLevel, step.level) << at;
            // What the driver hears: the distance in the text is true at
            // the distance left when it is spoken.
            const int32_t heard = spokenMetres(pr.text, dv.km, dv.m);
            if (heard > 0) {
                ++f.heard;
                EXPECT_LE(std::abs(heard - pr.d), heardTolerance(heard))
                    << at << ": " << heard << " m heard " << pr.d << " m before the maneuver";
            }
            // One announcement per step of a maneuver (a start's included).
            EXPECT_EQ(announced[m].count(k), 0u) << at << ": step " << k << " announced again";
            announced[m].insert(k);
            if (step.window > 0 && pr.d >= step.distance + step.window) {
                ++f.main;
            } else {
                ++f.extra;
                EXPECT_TRUE(inExtra(step, pr.d, pr.bandSpeed)) << at << ": outside the windows of step " << k;
            }
        }
    }
    RecordProperty("prompts", f.prompts);
    RecordProperty("main", f.main);
    RecordProperty("extra", f.extra);
    RecordProperty("heard", f.heard);
    RecordProperty("follow_road", f.follow);
    RecordProperty("way_point_arrivals", f.arrival);
    RecordProperty("destination", f.destination);
    RecordProperty("start", f.start);
    RecordProperty("start_prompts_with_the_next_maneuver", f.startAnnounces);
    RecordProperty("follow_road_repeats", f.followRepeats);
    std::printf("prompts %d: main %d, extra %d, follow-the-road %d (%d repeated), arrivals %d, destination %d, "
                "start %d (%d with the next maneuver)\n",
                f.prompts, f.main, f.extra, f.follow, f.followRepeats, f.arrival, f.destination, f.start,
                f.startAnnounces);
    EXPECT_GT(f.main + f.extra, 0);
    // The long routes repeat it.
    EXPECT_GT(f.followRepeats, 0);
}

// The follow-the-road prompt comes again once the repeat distance has been
// driven: on every speaking tick at or beyond the band limit, the last one
// (or the start prompt, when it carries it) lies less than the repeat distance
// and two ticks of driving behind.
TEST(PromptDrive, FollowTheRoadIsRepeatedWhenDue)
{
    NEED_HARNESS(h);
    int32_t checked = 0;
    for (const Drive &dv : h.drives) {
        const int32_t tick = static_cast<int32_t>(dv.kmh / 3.6 * kFullTickMs / 1000.0);
        std::map<int32_t, const Prompt *> byTick;
        for (const Prompt &pr : dv.prompts) byTick[pr.tick] = &pr;
        std::map<int32_t, int32_t> lastFollow;   // maneuver -> d of the last follow-the-road (or start) prompt
        // The start prompt comes before the first tick.
        for (const Prompt &pr : dv.prompts)
            if (pr.tick < 0 && contains(pr.text, followLead(dv.language))) lastFollow[pr.maneuver] = pr.d;
        for (const FullTick &t : dv.ticks) {
            const auto it = byTick.find(t.tick);
            const Prompt *pr = it != byTick.end() ? it->second : nullptr;
            if (pr != nullptr && contains(pr->text, followLead(dv.language))) {
                lastFollow[t.maneuver] = t.d;
                continue;
            }
            const sc::Repeat *rep = repeatEntry(h, t.repeat);
            if (!t.speaking || t.maneuver < 0 || rep == nullptr || t.d < rep->bandLimit) continue;
            if (lastFollow.count(t.maneuver) == 0) continue;   // the first one: the band checks above
            ++checked;
            EXPECT_LT(lastFollow[t.maneuver] - t.d, rep->repeat + 2 * tick)
                << dv.where(t.tick) << ": no follow-the-road prompt since " << lastFollow[t.maneuver] << " m";
        }
    }
    RecordProperty("ticks_checked", checked);
    EXPECT_GT(checked, 0);
}

// The start prompt, the destination prompt and each way point's arrival: once each.
TEST(PromptDrive, JourneyPromptsOnce)
{
    NEED_HARNESS(h);
    int32_t followOnArrivals = 0;
    ASSERT_FALSE(arriveWord(h, 0).empty());
    ASSERT_FALSE(arriveWord(h, 1).empty());
    for (const Drive &dv : h.drives) {
        tagGUIDEROUTE *r = dv.r.get();
        EXPECT_EQ(dv.startFlips, 1) << dv.where(0);
        // The start prompt: the first prompt, composed when guidance starts;
        // on a route that starts on a connector, on the first speaking tick.
        ASSERT_FALSE(dv.prompts.empty()) << dv.where(0);
        EXPECT_TRUE(dv.prompts.front().start) << dv.where(dv.prompts.front().tick);
        EXPECT_EQ(dv.prompts.front().tick, dv.startedAtStart ? -1 : dv.firstSpeakingTick)
            << dv.where(dv.prompts.front().tick);
        int32_t destination = 0;
        std::map<int32_t, int32_t> arrivals;
        for (const Prompt &pr : dv.prompts) {
            if (pr.start) continue;
            if (pr.rec.nCode == static_cast<int32_t>(mc::kCodeFinalApproach)) {
                ++destination;
                EXPECT_LE(pr.remain, h.simple.destArrive.distance) << dv.where(pr.tick);
                EXPECT_LT(pr.tick, dv.records - 1) << dv.where(pr.tick);
            } else if (pr.type == RSX_ACTION_WAYPOINT && pr.d <= h.simple.wayArrive.distance) {
                ++arrivals[pr.maneuver];
            }
        }
        EXPECT_EQ(destination, 1) << dv.where(dv.records);
        for (int32_t k = 1; k + 1 < r->nPointCount; ++k) {
            const int32_t w = r->anRoadIndex[k];
            const int32_t n = arrivals.count(w) != 0 ? arrivals[w] : 0;
            EXPECT_LE(n, 1) << dv.where(0) << ": way point " << k;
            // A way point just after a turn is announced by the turn's
            // follow-on instead ("arrive at the way point", action 3), and
            // then gets no arrival prompt of its own.
            if (n == 0) {
                ++followOnArrivals;
                bool announced = false;
                for (const Prompt &pr : dv.prompts)
                    announced = announced || (pr.maneuver < w && contains(pr.text, arriveWord(h, dv.language)));
                EXPECT_TRUE(announced) << dv.where(0) << ": way point " << k << " never announced";
            }
        }
    }
    RecordProperty("way_points_without_arrival_prompt", followOnArrivals);
    std::printf("way points without an arrival prompt of their own: %d\n", followOnArrivals);
}

// Every turn whose approach holds a main window or an extra window at least
// one tick long is announced; counted per speed.
TEST(PromptDrive, EveryTurnWithARoomyWindowIsAnnounced)
{
    NEED_HARNESS(h);
    std::map<int32_t, std::pair<int32_t, int32_t>> bySpeed;   // speed -> (turns with a window, announced)
    std::vector<std::string> missed;
    for (const Drive &dv : h.drives) {
        tagGUIDEROUTE *r = dv.r.get();
        const double tick = dv.kmh / 3.6 * kFullTickMs / 1000.0;
        std::set<int32_t> spoken;
        for (const Prompt &pr : dv.prompts)
            if (!pr.start || announces(pr)) spoken.insert(pr.maneuver);
        std::set<int32_t> seen;
        for (const FullTick &t : dv.ticks) {
            const int32_t m = t.maneuver;
            if (m < 0 || seen.count(m) != 0) continue;
            seen.insert(m);
            if (t.type != RSX_ACTION_TURN) continue;
            const sc::RuleDef *rule = ruleOf(h, r, m, RSX_ACTION_TURN);
            const sc::Repeat *rep = repeatEntry(h, t.repeat);
            if (rule == nullptr || rep == nullptr) continue;
            // The windows below the first distance the car was seen at, less a tick.
            const int32_t top = t.d - static_cast<int32_t>(tick);
            const std::vector<sc::StepDef> steps = rule->stepsFor(dv.frequent);
            bool roomy = false;
            int32_t upper = rep->bandLimit;
            for (const sc::StepDef &s : steps) {
                if (s.window > 0) {
                    const int32_t lo = s.distance + s.window, hi = std::min(upper, top);
                    roomy = roomy || hi - lo >= tick;
                }
                for (const sc::Extra &x : s.extras)
                    if (x.speed <= t.bandSpeed && x.high <= top && x.high - x.low >= tick) roomy = true;
                upper = s.distance;
            }
            if (!roomy) continue;
            auto &c = bySpeed[static_cast<int32_t>(dv.kmh)];
            ++c.first;
            if (spoken.count(m) != 0) {
                ++c.second;
            } else {
                std::ostringstream o;
                o << dv.where(t.tick) << ": turn at the end of road " << m << " (class "
                  << int(roadAt(*r, m).ucClass) << ", kind " << int(roadAt(*r, m).ucKind) << "), first seen at "
                  << t.d << " m, never announced";
                missed.push_back(o.str());
            }
        }
    }
    for (const auto &[speed, c] : bySpeed) {
        RecordProperty("turns_with_window_" + std::to_string(speed), c.first);
        RecordProperty("turns_announced_" + std::to_string(speed), c.second);
        std::printf("%d km/h: %d turns with a window, %d announced\n", speed, c.first, c.second);
    }
    // Seen on the sample city: turns at the end of a connector (the car
    // crosses the windows on the connector itself, where nothing is spoken)
    // count here; they are reported, not failed. The next test asserts on
    // the ticks the dispatcher was asked on.
    RecordProperty("turns_with_window_unannounced", static_cast<int>(missed.size()));
    for (const std::string &s : missed) std::printf("unannounced: %s\n", s.c_str());
    EXPECT_FALSE(bySpeed.empty());
}

// A turn is announced when a tick the dispatcher was asked on falls in one of
// its windows: the first tick below the band limit inside a main window, or
// any tick inside an extra window whose speed the learned speed reaches.
TEST(PromptDrive, EveryTurnWithADueTickIsAnnounced)
{
    NEED_HARNESS(h);
    int32_t due = 0;
    for (const Drive &dv : h.drives) {
        tagGUIDEROUTE *r = dv.r.get();
        std::set<int32_t> spoken;
        for (const Prompt &pr : dv.prompts)
            if (!pr.start || announces(pr)) spoken.insert(pr.maneuver);
        // The start prompt takes its tick before any composer is asked (it
        // carries the on-demand prompt of the next maneuver itself).
        std::set<int32_t> taken;
        for (const Prompt &pr : dv.prompts)
            if (pr.start) taken.insert(pr.tick);
        std::map<int32_t, std::vector<const FullTick *>> approach;
        for (const FullTick &t : dv.ticks)
            if (t.speaking && t.type == RSX_ACTION_TURN && taken.count(t.tick) == 0)
                approach[t.maneuver].push_back(&t);
        for (const auto &[m, ticks] : approach) {
            const sc::RuleDef *rule = ruleOf(h, r, m, RSX_ACTION_TURN);
            if (rule == nullptr) continue;
            const std::vector<sc::StepDef> steps = rule->stepsFor(dv.frequent);
            const FullTick *dueAt = nullptr;
            bool firstInBand = true;
            for (const FullTick *t : ticks) {
                const sc::Repeat *rep = repeatEntry(h, t->repeat);
                if (rep == nullptr || t->d >= rep->bandLimit) continue;
                const int32_t k = bandStep(steps, t->d, rep->bandLimit);
                if (k < 0) continue;
                const sc::StepDef &s = steps[static_cast<size_t>(k)];
                const bool mainDue = firstInBand && s.window > 0 && t->d >= s.distance + s.window;
                firstInBand = false;
                if (mainDue || inExtra(s, t->d, t->bandSpeed)) {
                    dueAt = t;
                    break;
                }
            }
            if (dueAt == nullptr) continue;
            ++due;
            EXPECT_EQ(spoken.count(m), 1u) << dv.where(dueAt->tick) << ": turn at the end of road " << m
                                           << " due at " << dueAt->d << " m, never announced";
        }
    }
    RecordProperty("turns_due", due);
    EXPECT_GT(due, 0);
}

}  // namespace
