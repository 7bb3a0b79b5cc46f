// Facility prompts: a toll gate at the next maneuver, the facilities of the
// one-off road ahead (service areas with the distance to the next one, and
// the further facility types, all alike), the next-service-area text, and
// what the dispatcher makes of them on real ticks (prompt kinds, the room
// before the next maneuver, one facility mask per one-off road).
//
// Configurations are made by the configuration writer in the test and loaded
// by the engine's reader; routes are hand-made (the sample city has no toll
// gates or service areas). Expected texts are put together here from the
// phrases, words and wording rules, and distances come from the routes'
// lengths, never from the engine's own answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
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
namespace gb = navi::guidebytes;
namespace mc = navi::maneuvercodes;
namespace rc = navi::roadcodes;
namespace sc = navi::soundcfg;
namespace rsx = navi::rsx;

// ---- Configuration ------------------------------------------------------------------------------

uint32_t bits(int32_t first, int32_t last)
{
    uint32_t m = 0;
    for (int32_t v = first; v <= last; ++v) m |= 1u << (v - 1);
    return m;
}

constexpr int32_t kBandLimit = 3000;
constexpr int32_t kRepeat = 2000;
// Repeat entries: group 1 at index 0, group 2 at 1, group 3 at 2; every
// class's band limit is 3,000 m.
constexpr int16_t kIndexGroup1 = 0;

// Phrases.
constexpr uint16_t kPhraseToll = 1;
constexpr uint16_t kPhraseServiceArea = 2;
constexpr uint16_t kPhraseFacility = 3;
const char *const kTollZh = "前方\\D，\\A，\\S";
const char *const kTollEn = "In \\D, \\A: \\S";
const char *const kAreaZh = "前方\\D\\A。NSA";
const char *const kAreaEn = "\\A in \\D.NSA";
const char *const kFacilityZh = "前方\\D\\A";
const char *const kFacilityEn = "\\A in \\D";

// Facility rules (types 8-12) for ordinary roads of classes 1-11. The toll
// gate's steps are the worked example of the band rule: 2,000 m (window
// 500, extra 0:2,000-2,200) and 500 m (window 0, extra 0:500-600). The
// other facilities: 2,000 m (window 500, extra 0:2,000-2,200) and 1,000 m
// (window 200, extra 0:1,000-1,100). No turn rules: a turn says nothing.
sc::Config facilityConfig()
{
    sc::Config c = gt::baseSoundConfig(kBandLimit, kRepeat);
    c.roadTypes = {{bits(1, 11), bits(1, 1)}};
    c.steps.push_back({2000, 500, kPhraseToll, 1, false, {{0, 2000, 2200}}});
    c.steps.push_back({500, 0, kPhraseToll, 2, false, {{0, 500, 600}}});
    c.steps.push_back({2000, 500, kPhraseServiceArea, 3, false, {{0, 2000, 2200}}});
    c.steps.push_back({1000, 200, kPhraseServiceArea, 4, false, {{0, 1000, 1100}}});
    c.steps.push_back({2000, 500, kPhraseFacility, 5, false, {{0, 2000, 2200}}});
    c.steps.push_back({1000, 200, kPhraseFacility, 6, false, {{0, 1000, 1100}}});
    c.sections.push_back({8, {{1, 0, {1, 2}}}});
    c.sections.push_back({9, {{1, 0, {3, 4}}}});
    for (uint16_t type : {10, 11, 12}) c.sections.push_back({type, {{1, 0, {5, 6}}}});
    c.phrases.push_back({{kTollZh, kTollEn}});
    c.phrases.push_back({{kAreaZh, kAreaEn}});
    c.phrases.push_back({{kFacilityZh, kFacilityEn}});
    c.wayArrive = {100, 0, 0};
    c.destArrive = {50, 0, 0};
    c.arrive1 = 50;
    c.arrive2 = 100;
    c.place = 30;
    return c;
}

void load(const sc::Config &c) { ASSERT_TRUE(gt::loadSoundConfig(c)); }

// ---- Texts --------------------------------------------------------------------------------------

using navi::guidetest::utf8;

std::u16string u16(const std::string &s)
{
    GCHAR buf[512] = {};
    Gutf8towcs(buf, 511, s.c_str());
    std::u16string out;
    for (const GCHAR *p = buf; *p != 0; ++p) out.push_back(static_cast<char16_t>(*p));
    return out;
}

std::string replaceFirst(std::string s, const std::string &what, const std::string &with)
{
    const size_t at = s.find(what);
    if (at != std::string::npos) s.replace(at, what.size(), with);
    return s;
}

std::string km() { return utf8(rsx::kernelWord(GUIDE_TEXT_KILOMETRES)); }
// The kilometre word after a number: singular after exactly one ("1 kilometer").
std::string kmAfter(const std::string &number)
{
    std::string w = km();
    if (number == "1" && !w.empty() && w.back() == 's') w.pop_back();
    return w;
}
std::string metres() { return utf8(rsx::kernelWord(GUIDE_TEXT_METRES)); }

std::string tenths(int32_t raised)
{
    if (raised % 1000 == 0) return std::to_string(raised / 1000);
    return std::to_string(raised / 1000) + "." + std::to_string(raised % 1000 / 100);
}
int32_t raise(int32_t d, int32_t step) { return (d + step - 1) / step * step; }

// The distance wording, derived here from its rules.
std::string distanceWords(int32_t d)
{
    if (d <= 0) return "";
    if (d >= 1000) return tenths(raise(d, 100)) + kmAfter(tenths(raise(d, 100)));
    if (d >= 100) {
        const int32_t r = raise(d, 50);
        return r == 1000 ? "1" + kmAfter("1") : std::to_string(r) + metres();
    }
    return std::to_string(raise(d, 10)) + metres();
}
using navi::test::heardStep;

// Whether text is what a prompt of a step's distance says d metres (within
// a few metres: the walk's position is not the engine's) before the place.
template <typename Words>
bool saysHeard(const std::string &text, int32_t d, int32_t step, const Words &words)
{
    for (int32_t off = -5; off <= 5; ++off)
        if (text == words(heardStep(d + off, step))) return true;
    return false;
}
// The next-service-area wording: whole kilometres above 10 km.
std::string serviceAreaWords(int32_t d)
{
    if (d > 10000) return std::to_string(raise(d, 1000) / 1000) + kmAfter(std::to_string(raise(d, 1000) / 1000));
    return distanceWords(d);
}
std::string serviceAreaText(int32_t d, int32_t language)
{
    return (language == 1 ? " " : "距离下一个服务区") + serviceAreaWords(d);
}

// ---- Routes -------------------------------------------------------------------------------------

struct Road {
    int32_t metres;
    uint8_t cls;
    uint32_t code = 0;
    uint8_t kind = rc::kKindRoad;
};

// Roads east, one after the other, of the given lengths (whole metres:
// segments of 100 m, then the rest).
gt::RouteSpec straightRoute(const std::vector<Road> &roads)
{
    gt::RouteSpec spec;
    tagGPOINT at = gt::kOrigin;
    for (const Road &r : roads) {
        gt::RoadSpec road;
        road.points = {at};
        for (int32_t done = 0; done < r.metres;) {
            const int32_t step = r.metres - done >= 100 ? 100 : r.metres - done;
            done += step;
            road.points.push_back(gt::offset(at, done, 0.0));
        }
        road.cls = r.cls;
        road.kind = r.kind;
        road.code = static_cast<int32_t>(r.code);
        road.length = static_cast<uint16_t>(r.metres);
        at = road.points.back();
        spec.roads.push_back(std::move(road));
    }
    return spec;
}

uint32_t facility(uint8_t type) { return mc::facilityCodeOfType(type); }
const uint32_t kLeft = mc::codeOf(mc::Turn::Left);
const uint32_t kRight = mc::codeOf(mc::Turn::Right);

// A signpost block with one entry bound to the maneuver: a toll gate's post
// with one toll name item (name word `word`).
gb::Guide tollPost(uint32_t word)
{
    gb::Item it;
    it.flag = GUIDE_ITEM_KIND_MANEUVER;
    it.value = GUIDE_POST_TOLL;
    it.entries = {{word, GUIDE_NAME_ITEM_TOLL, 0}};
    gb::Guide g;
    g.items = {it};
    return g;
}

// Guidance initialised, a writer-made configuration loaded, one route guided.
class PromptFacility : public ::testing::Test {
protected:
    void SetUp() override
    {
        navi::fake::reset();
        ASSERT_EQ(guide_Init(nullptr), GUIDE_OK);
    }
    void TearDown() override
    {
        guide_StopGuide();
        guide_Uninit();
        route_.reset();
        navi::fake::reset();
    }
    // names: texts of signpost name words on road `nameRoad`, put into the
    // route's name store before guidance reads them.
    void start(const gt::RouteSpec &spec, int32_t language, const sc::Config &config = facilityConfig(),
               int32_t nameRoad = -1, const std::vector<std::pair<uint32_t, std::string>> &names = {})
    {
        guide_StopGuide();
        ASSERT_EQ(guide_SetParam(GUIDE_PARAM_LANGUAGE, language), GUIDE_OK);
        load(config);
        route_ = gt::buildRoute(spec);
        ASSERT_NE(route_, nullptr);
        if (!names.empty()) {
            tagGUIDENAMEARENA *a = GuidePro_NameArenaCreate(route_.get(), GUIDE_NAME_TEXT_BLOCK);
            ASSERT_NE(a, nullptr);
            for (const auto &[word, text] : names) {
                tagGVAEOBJECTID id = route_->stMem.pstRoads[nameRoad].stKey;
                id.u8LayerID = GUIDE_ROAD_LAYER;
                id.unObjectID = word;
                const std::u16string t = u16(text);
                ASSERT_GE(GuidePro_NameArenaAppend(a, &id, reinterpret_cast<const GCHAR *>(t.c_str())), 0);
            }
        }
        ASSERT_EQ(guide_StartGuide(route_.get()), GUIDE_OK);
    }
    tagVMGUIDEPROGRESS &progress() { return g_pstGuideState->stProgress; }
    const tagGUIDEROADEX &entry(int32_t road) { return route_->pstEx->pstRoads[road]; }
    int32_t roadEnd(int32_t road) { return entry(road).nStartDis + entry(road).pstRoad->usLength; }

    // Puts the car at carDis metres from the route start (on the road that
    // holds it) and asks the composer.
    struct Prompt {
        int32_t result = GUIDE_FAIL;
        std::string text;
        tagVMPROMPTREC rec{};
        int32_t out = INT32_MIN;
    };
    Prompt compose(int32_t type, int32_t carDis)
    {
        tagVMGUIDEPROGRESS &p = progress();
        p.nRoad = -1;
        for (int32_t i = 0; i < route_->nRoadCount; ++i) {
            if (carDis >= entry(i).nStartDis && carDis < roadEnd(i)) p.nRoad = i;
        }
        p.nCarDis = carDis;
        Prompt got;
        GCHAR text[GUIDE_PENDING_UNITS] = {};
        got.rec.nLevel = -1;
        got.result = RouteSouEx_GetFacilitySound(route_.get(), type, &got.out, 0, text, &got.rec);
        got.text = utf8(text);
        EXPECT_EQ(got.result == GUIDE_OK, !got.text.empty()) << got.text;
        return got;
    }

    gt::RoutePtr route_;
};

// ---- Toll gate at the maneuver ---------------------------------------------------------------------

// A 13 km road, the toll-gate road (1 km, its end the maneuver), the last road.
gt::RouteSpec tollRoute(uint8_t cls = rc::kClassMotorway)
{
    gt::RouteSpec spec = straightRoute({{13000, cls}, {1000, cls, facility(mc::kActionTypeToll)}, {1000, cls}});
    return spec;
}

// "\S" of a toll gate: its special name when that holds the toll-gate word,
// else the word itself, in every language; map markup never reaches the text.
TEST_F(PromptFacility, TollGateName)
{
    struct Case {
        const char *name;          // special name; nullptr: no signpost
        int32_t language;
        const char *spoken;        // what "\S" becomes
    };
    const Case cases[] = {
        {"西湖收费站", 0, "西湖收费站"},
        {"西湖收费站", 1, "西湖收费站"},
        {"West Lake Gate", 0, "收费站"},
        {"West Lake Gate", 1, "收费站"},
        {nullptr, 0, "收费站"},
        {nullptr, 1, "收费站"},
        {"[G60]收费站", 0, "G60收费站"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name != nullptr ? c.name : "no name") + ", language " +
                     std::to_string(c.language));
        gt::RouteSpec spec = tollRoute();
        std::vector<std::pair<uint32_t, std::string>> names;
        if (c.name != nullptr) {
            spec.roads[1].guide = tollPost(41);
            names = {{41, c.name}};
        }
        start(spec, c.language, facilityConfig(), 1, names);
        ASSERT_EQ(entry(0).nNextManeuver, 1);
        progress().sRepeatIndex = kIndexGroup1;
        progress().unManeuverMask = 0;
        progress().nFollowDis = 0;
        const int32_t car = roadEnd(1) - 2800;
        const Prompt got = compose(mc::kActionTypeToll, car);
        ASSERT_EQ(got.result, GUIDE_OK);
        const mc::FacilityRow *row = mc::facilityOfCode(facility(mc::kActionTypeToll));
        std::string want = c.language == 1 ? kTollEn : kTollZh;
        want = replaceFirst(want, "\\D", "2.8" + km());
        want = replaceFirst(want, "\\A", c.language == 1 ? row->textEn : row->textZh);
        want = replaceFirst(want, "\\S", c.spoken);
        EXPECT_EQ(got.text, want);
        EXPECT_EQ(got.out, 2800);
        EXPECT_EQ(got.rec.nLevel, 1);
        EXPECT_EQ(got.rec.nDistance, 2800);
        EXPECT_EQ(got.rec.nCode, static_cast<int32_t>(facility(mc::kActionTypeToll)));
        EXPECT_EQ(got.rec.pszCurName, nullptr);
        EXPECT_EQ(got.rec.pszNextName, nullptr);
    }
}

// The toll gate is the maneuver: its prompts use the maneuver mask from bit
// 16 on (the turn's bits stay as they are), speak the follow-the-road
// prompt at or above the band limit (which spends the main bit: no main
// prompt later) and the worked example's extra prompts below it.
TEST_F(PromptFacility, TollGateBandsOnTheManeuverMask)
{
    start(tollRoute(), 0);
    tagVMGUIDEPROGRESS &p = progress();
    p.sRepeatIndex = kIndexGroup1;
    p.unManeuverMask = 0x5u;       // the turn composer's bits
    p.nFollowDis = 0;
    const mc::FacilityRow *row = mc::facilityOfCode(facility(mc::kActionTypeToll));
    const auto toll = [&](int32_t d) {
        std::string t = replaceFirst(kTollZh, "\\D", distanceWords(d));
        t = replaceFirst(t, "\\A", row->textZh);
        return replaceFirst(t, "\\S", "收费站");
    };
    struct Seen {
        int32_t d;
        std::string text;
        int32_t level, distance;
    };
    const int32_t end = roadEnd(1);
    ASSERT_EQ(end, 14000);
    const std::vector<Seen> drive = {
        {12000, "请沿当前道路行驶12" + km(), 0, 12000},
        {11000, "", 0, 0},                         // less than the repeat distance driven
        {9999, "请沿当前道路行驶10" + km(), 0, 9999},
        {2800, "", 0, 0},
        {2100, toll(2000), 1, 2000},
        {1500, "", 0, 0},
        {550, toll(500), 2, 500},
        {400, "", 0, 0},
    };
    for (const Seen &s : drive) {
        const Prompt got = compose(mc::kActionTypeToll, end - s.d);
        EXPECT_EQ(got.text, s.text) << "at " << s.d;
        EXPECT_EQ(got.out, s.d);
        if (!s.text.empty()) {
            EXPECT_EQ(got.rec.nLevel, s.level) << "at " << s.d;
            EXPECT_EQ(got.rec.nDistance, s.distance) << "at " << s.d;
        }
    }
    // The follow-the-road prompt, the main prompt and both extra prompts.
    EXPECT_EQ(p.unManeuverMask, 0x5u | (0b111u << 16));
    EXPECT_EQ(p.unFacilityMask, 0u);
}

// ---- The other facilities -----------------------------------------------------------------------

// 3 km, the facility road (1 km), 3 km ending in a left turn, the last road.
gt::RouteSpec oneOffRoute(uint32_t code, uint8_t cls = rc::kClassMotorway)
{
    return straightRoute({{3000, cls}, {1000, cls, code}, {3000, cls, kLeft}, {1000, cls}});
}

// Types 9 to 12 alike: the facility mask from bit 8 on, nothing at or above
// the band limit, a main prompt only below the first step's distance (the
// first step's band spends the main bit), extra prompts spoken with their
// step's distance. The service area's "NSA" goes when there is no next one.
TEST_F(PromptFacility, FacilityTypesAlike)
{
    struct Seen {
        int32_t d;
        int32_t spoken;   // distance in the text, 0: no prompt
        int32_t level;
    };
    struct Drive {
        const char *name;
        std::vector<Seen> seen;
        uint32_t mask;    // facility mask bits spent, from bit 8
    };
    const std::vector<Drive> drives = {
        {"first seen far away",
         {{3500, 0, 0}, {3000, 0, 0}, {2999, 0, 0}, {2150, 2000, 1}, {2000, 0, 0}, {1500, 0, 0}, {1100, 1000, 2},
          {900, 0, 0}},
         0b111},
        // The main prompt of the second step spends its window: one announcement per step.
        {"first seen between the steps", {{1500, 1500, 2}, {1250, 0, 0}, {1050, 0, 0}, {1000, 0, 0}}, 0b101},
        {"first seen below the second step's window", {{1199, 0, 0}, {1000, 1000, 2}}, 0b101},
        {"first seen below every step", {{999, 0, 0}, {10, 0, 0}}, 0},
    };
    for (const uint8_t type : {mc::kActionTypeServiceArea, mc::kActionTypeFacility10, mc::kActionTypeFacility11,
                               mc::kActionTypeFacility12}) {
        for (const int32_t language : {0, 1}) {
            start(oneOffRoute(facility(type)), language);
            ASSERT_EQ(entry(0).nNextOneOff, 1);
            const mc::FacilityRow *row = mc::facilityOfCode(facility(type));
            const bool area = type == mc::kActionTypeServiceArea;
            for (const Drive &drive : drives) {
                SCOPED_TRACE(std::string(drive.name) + ", type " + std::to_string(type) + ", language " +
                             std::to_string(language));
                tagVMGUIDEPROGRESS &p = progress();
                p.sRepeatIndex = kIndexGroup1;
                p.unFacilityMask = 0;
                p.unManeuverMask = 0x3u;
                for (const Seen &s : drive.seen) {
                    const Prompt got = compose(type, roadEnd(1) - s.d);
                    EXPECT_EQ(got.out, s.d);
                    std::string want;
                    if (s.spoken != 0) {
                        want = language == 1 ? (area ? kAreaEn : kFacilityEn) : (area ? kAreaZh : kFacilityZh);
                        want = replaceFirst(want, "\\D", distanceWords(s.spoken));
                        want = replaceFirst(want, "\\A", language == 1 ? row->textEn : row->textZh);
                        want = replaceFirst(want, "NSA", "");
                    }
                    EXPECT_EQ(got.text, want) << "at " << s.d;
                    if (s.spoken != 0) {
                        EXPECT_EQ(got.rec.nLevel, s.level + (area ? 2 : 4)) << "at " << s.d;
                        EXPECT_EQ(got.rec.nDistance, s.spoken) << "at " << s.d;
                        EXPECT_EQ(got.rec.nCode, static_cast<int32_t>(facility(type)));
                    }
                }
                EXPECT_EQ(p.unFacilityMask, drive.mask << 8);
                EXPECT_EQ(p.unManeuverMask, 0x3u);
            }
        }
    }
}

// A step with the follow-on flag appends the follow-on of the facility
// road (the maneuver after it) after a colon, only when all of it fits; a
// follow-on rule whose steps lie beyond the gap gives none.
TEST_F(PromptFacility, FollowOnAfterTheFacility)
{
    const uint8_t type = mc::kActionTypeServiceArea;
    const mc::FacilityRow *row = mc::facilityOfCode(facility(type));
    const std::string longLead(150, 'x');   // the prompt fits, not with its follow-on
    struct Case {
        const char *name;
        uint16_t followStep;     // distance of the follow-on rule's step (the gap is 3,000 m)
        std::string phrase;      // the service area's English phrase
        bool followed;
        std::string follow = "then \\A in \\D";   // the follow-on's English phrase
        std::string join = ":";                   // what joins the two
    };
    const std::vector<Case> cases = {
        {"follow-on", 0, kAreaEn, true},
        {"follow-on step at the gap", 3000, kAreaEn, true},
        {"follow-on step beyond the gap", 3001, kAreaEn, false},
        {"no room for all of it", 0, longLead + kAreaEn, false},
        // A follow-on with a separator of its own gets no colon before it.
        {"follow-on with its own comma", 0, kAreaEn, true, ", then \\A in \\D", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sc::Config config = facilityConfig();
        config.steps[3].followOn = true;
        config.phrases.push_back({{"然后\\A", c.follow}});
        const uint16_t followPhrase = static_cast<uint16_t>(config.phrases.size() - 1);
        config.phrases[kPhraseServiceArea].text[1] = c.phrase;
        config.follow.push_back({RSX_ACTION_TURN, 1, {{c.followStep, followPhrase}}});
        start(oneOffRoute(facility(type)), 1, config);
        progress().sRepeatIndex = kIndexGroup1;
        progress().unFacilityMask = 0;
        ASSERT_EQ(roadEnd(2) - roadEnd(1), 3000);
        const Prompt got = compose(type, roadEnd(1) - 1500);
        std::string want = replaceFirst(c.phrase, "\\D", "1.5" + km());
        want = replaceFirst(want, "\\A", row->textEn);
        want = replaceFirst(want, "NSA", "");
        const uint16_t turn = mc::actionOfCode(kLeft);
        const std::string turnWord = utf8(rsx::actionWord(turn));
        ASSERT_FALSE(turnWord.empty());
        if (c.followed) want += c.join + replaceFirst(replaceFirst(c.follow, "\\A", turnWord), "\\D", "3" + km());
        EXPECT_EQ(got.text, want);
        EXPECT_EQ(got.rec.nLevel, 4);
        EXPECT_EQ(got.rec.nDistance, 1500);
    }
}

// No prompt, and no crash: no configuration, no rule for the road, no action
// word, an empty phrase, no facility road ahead, a type that is no facility,
// missing records. The out distance is written whenever the road exists.
TEST_F(PromptFacility, NothingToSay)
{
    const uint8_t area = mc::kActionTypeServiceArea;
    struct Case {
        const char *name;
        gt::RouteSpec route;
        sc::Config config;
        int32_t type;
        int32_t out;      // INT32_MIN: not written
    };
    sc::Config noWord = facilityConfig();
    noWord.actions[mc::facilityOfCode(facility(area))->action].words = {"", ""};
    sc::Config emptyPhrase = facilityConfig();
    emptyPhrase.phrases[kPhraseServiceArea].text = {"", ""};
    sc::Config noRules = facilityConfig();
    noRules.sections.clear();
    gt::RouteSpec connector = oneOffRoute(facility(area));
    connector.roads[1].kind = rc::kKindConnector;
    const std::vector<Case> cases = {
        {"no rule for a class-12 road", oneOffRoute(facility(area), rc::kClassNoExit), facilityConfig(), area, 1500},
        {"no rule for a connector", connector, facilityConfig(), area, 1500},
        {"no rules of the type", oneOffRoute(facility(area)), noRules, area, 1500},
        {"no action word", oneOffRoute(facility(area)), noWord, area, 1500},
        {"empty phrase", oneOffRoute(facility(area)), emptyPhrase, area, 1500},
        {"no one-off road ahead", oneOffRoute(kRight), facilityConfig(), area, INT32_MIN},
        {"no toll gate at the maneuver", oneOffRoute(facility(area)), facilityConfig(), mc::kActionTypeToll, 4500},
        {"type 7", oneOffRoute(facility(area)), facilityConfig(), 7, INT32_MIN},
        {"type 13", oneOffRoute(facility(area)), facilityConfig(), 13, INT32_MIN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start(c.route, 0, c.config);
        progress().sRepeatIndex = kIndexGroup1;
        progress().unFacilityMask = 0;
        const Prompt got = compose(c.type, roadEnd(1) - 1500);
        EXPECT_EQ(got.result, GUIDE_FAIL);
        EXPECT_EQ(got.out, c.out);
    }
    // Without a configuration: the distance, no prompt.
    start(oneOffRoute(facility(area)), 0);
    RouteSouEx_FreeSoundCfig();
    Prompt got = compose(area, roadEnd(1) - 1500);
    EXPECT_EQ(got.result, GUIDE_FAIL);
    EXPECT_EQ(got.out, 1500);
    // Missing records.
    load(facilityConfig());
    GCHAR text[GUIDE_PENDING_UNITS] = {};
    tagVMPROMPTREC rec = {};
    int32_t out = 0;
    EXPECT_EQ(RouteSouEx_GetFacilitySound(nullptr, area, &out, 0, text, &rec), GUIDE_FAIL);
    EXPECT_EQ(RouteSouEx_GetFacilitySound(route_.get(), area, &out, 0, nullptr, &rec), GUIDE_FAIL);
    EXPECT_EQ(RouteSouEx_GetFacilitySound(route_.get(), area, &out, 0, text, nullptr), GUIDE_FAIL);
    progress().nRoad = -1;
    EXPECT_EQ(RouteSouEx_GetFacilitySound(route_.get(), area, &out, 0, text, &rec), GUIDE_FAIL);
    progress().nRoad = 0;
    progress().nCarDis = roadEnd(1) - 1500;
    EXPECT_EQ(RouteSouEx_GetFacilitySound(route_.get(), area, nullptr, 0, text, &rec), GUIDE_OK);
}

// ---- Next service area --------------------------------------------------------------------------

// A service area (road 1), the highway on over roads 2 and 3, the next
// service area (road 4), then a turn off the highway (road 5) and the last
// road. junctionClass: the class of road 3, which ends with a turn (onto
// road 4) when turnOff; the turn at the end of road 5 has class lastClass.
gt::RouteSpec twoAreas(uint8_t junctionClass, bool turnOff, uint8_t lastClass = rc::kClassMotorway)
{
    const uint8_t hw = rc::kClassMotorway;
    const uint32_t area = facility(mc::kActionTypeServiceArea);
    return straightRoute({{5000, hw},
                          {1000, hw, area},
                          {10000, hw, kRight},
                          {8000, junctionClass, turnOff ? kLeft : 0u},
                          {1000, hw, area},
                          {4000, lastClass, kRight},
                          {1000, rc::kClassTrunk}});
}

// The next-service-area text: from the car to the end of the next service
// area, whole kilometres above 10 km, the distance wording below; nothing at
// 0 m or less. Both languages.
TEST_F(PromptFacility, NextServiceAreaWording)
{
    for (const int32_t language : {0, 1}) {
        start(twoAreas(rc::kClassMotorway, true), language);
        ASSERT_EQ(entry(2).nNextType9, 4);
        const int32_t between = roadEnd(4) - roadEnd(1);
        ASSERT_EQ(between, 19000);
        struct Case {
            int32_t d;               // from the car to the end of the next service area
            const char *number;      // the number the wording holds; nullptr: no text
            bool metres;
        };
        const Case cases[] = {
            {25300, "26", false}, {4040, "4.1", false}, {10001, "11", false}, {10000, "10", false},
            {20000, "20", false}, {1050, "1.1", false}, {999, "1", false},    {120, "150", true},
            {7, "10", true},      {0, nullptr, false},  {-5, nullptr, false},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(std::to_string(c.d) + ", language " + std::to_string(language));
            GCHAR text[GUIDE_PENDING_UNITS];
            text[0] = 'x';
            const int32_t res = RouteSouEx_GetNSASound(route_.get(), 1, c.d - between, text);
            if (c.number == nullptr) {
                EXPECT_EQ(res, GUIDE_FAIL);
                EXPECT_EQ(text[0], 0);
                continue;
            }
            EXPECT_EQ(res, GUIDE_OK);
            const std::string lead = language == 1 ? " " : "距离下一个服务区";
            EXPECT_EQ(utf8(text), lead + c.number + (c.metres ? metres() : kmAfter(c.number)));
            EXPECT_EQ(utf8(text), serviceAreaText(c.d, language));
        }
    }
}

// The next service area counts only along the same highway: every maneuver
// road from the service area up to the next one has class 1 or 2. Maneuvers
// after the next service area do not matter. The last road, no next
// service area and roads outside the route: no text.
TEST_F(PromptFacility, NextServiceAreaOnTheSameHighway)
{
    struct Case {
        const char *name;
        gt::RouteSpec route;
        int32_t road;
        bool made;
    };
    const std::vector<Case> cases = {
        {"all on the highway", twoAreas(rc::kClassMotorway, true), 1, true},
        {"a class-2 maneuver road between", twoAreas(rc::kClassJunctionInner, true), 1, true},
        {"off the highway onto class 3 and back", twoAreas(rc::kClassTrunk, true), 1, false},
        {"class 3 without a maneuver on it", twoAreas(rc::kClassTrunk, false), 1, true},
        {"a class-3 turn after the next service area", twoAreas(rc::kClassMotorway, true, rc::kClassTrunk), 1,
         true},
        {"no service area after the last one", twoAreas(rc::kClassMotorway, true), 4, false},
        {"the last road", twoAreas(rc::kClassMotorway, true), 6, false},
        {"beyond the route", twoAreas(rc::kClassMotorway, true), 7, false},
        {"before the route", twoAreas(rc::kClassMotorway, true), -1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start(c.route, 0);
        GCHAR text[GUIDE_PENDING_UNITS] = {};
        const int32_t res = RouteSouEx_GetNSASound(route_.get(), c.road, 1000, text);
        EXPECT_EQ(res, c.made ? GUIDE_OK : GUIDE_FAIL);
        if (c.made) {
            EXPECT_EQ(utf8(text), serviceAreaText(roadEnd(4) - roadEnd(c.road) + 1000, 0));
        } else {
            EXPECT_EQ(text[0], 0);
        }
        // The chain test on its own, from the service area to the next one.
        if (c.road == 1) {
            EXPECT_EQ(RouteSouEx_IsGetNSASound(route_.get(), 1, 4), c.made ? 1 : 0);
        }
    }
    EXPECT_EQ(RouteSouEx_GetNSASound(nullptr, 1, 1000, nullptr), GUIDE_FAIL);
}

// The service area's prompt carries the next-service-area text in place of
// "NSA"; beyond a junction onto a class-3 road "NSA" is simply removed.
TEST_F(PromptFacility, ServiceAreaPromptWithTheNextOne)
{
    const mc::FacilityRow *row = mc::facilityOfCode(facility(mc::kActionTypeServiceArea));
    for (const int32_t language : {0, 1}) {
        for (const bool highway : {true, false}) {
            SCOPED_TRACE(std::string(highway ? "highway" : "class-3 junction") + ", language " +
                         std::to_string(language));
            start(twoAreas(highway ? rc::kClassMotorway : rc::kClassTrunk, true), language);
            ASSERT_EQ(entry(0).nNextOneOff, 1);
            progress().sRepeatIndex = kIndexGroup1;
            progress().unFacilityMask = 0;
            const Prompt got = compose(mc::kActionTypeServiceArea, roadEnd(1) - 1500);
            std::string want = replaceFirst(language == 1 ? kAreaEn : kAreaZh, "\\D", "1.5" + km());
            want = replaceFirst(want, "\\A", language == 1 ? row->textEn : row->textZh);
            // 19 km between the two, 1.5 km to the first: 21 km.
            want = replaceFirst(want, "NSA", highway ? (language == 1 ? " 21" : "距离下一个服务区21") + km() : "");
            EXPECT_EQ(got.text, want);
            EXPECT_EQ(got.rec.nDistance, 1500);
        }
    }
}

// The chain test: a ≥ b holds; indexes outside the route do not.
TEST_F(PromptFacility, HighwayChain)
{
    start(twoAreas(rc::kClassTrunk, true, rc::kClassTrunk), 0);
    const struct {
        int32_t a, b, want;
    } rows[] = {
        {1, 2, 1},    // the class-1 maneuver at the end of road 2
        {1, 3, 0},    // the class-3 maneuver at the end of road 3
        {4, 4, 1},    {5, 1, 1},  {4, 5, 0}, {0, 1, 1}, {-1, 3, 0}, {0, 7, 0}, {7, 7, 0}, {3, -1, 0},
    };
    for (const auto &r : rows) EXPECT_EQ(RouteSouEx_IsGetNSASound(route_.get(), r.a, r.b), r.want) << r.a << "-" << r.b;
    EXPECT_EQ(RouteSouEx_IsGetNSASound(nullptr, 0, 0), 0);
}

// ---- On real ticks ------------------------------------------------------------------------------

// What a drive hears: every non-empty pending text after a full tick, with
// where it was heard. The first 100 m (the start prompt) and the kernel's
// over-speed warning are left out.
struct Heard {
    double along;
    std::string text;
};
std::vector<Heard> drive(tagGUIDEROUTE *route, double until)
{
    const std::string overSpeed = utf8(rsx::kernelWord(GUIDE_TEXT_OVERSPEED));
    std::vector<Heard> heard;
    gt::CarWalk walk(*route, 90.0, 200, 0.0, 1);
    gt::CarStep s;
    while (walk.next(&s) && s.along < until) {
        tagVMCARLOC car = s.loc;
        EXPECT_EQ(guide_SetLocInfo(s.time, &car, nullptr, s.intermediate), GUIDE_OK);
        if (s.intermediate != 0 || s.along < 100) continue;
        const GCHAR *pending = g_pstGuideState->stProgress.szPending;
        if (pending[0] != 0 && utf8(pending) != overSpeed) heard.push_back({s.along, utf8(pending)});
    }
    return heard;
}

void setKinds(uint8_t kinds)
{
    for (int32_t bit = 1; bit <= 5; ++bit)
        ASSERT_EQ(guide_SetParam(GUIDE_PARAM_PROMPT_KIND_FIRST + bit - 1, (kinds >> bit) & 1), GUIDE_OK);
}

class PromptFacilityDispatch : public PromptFacility {};

// A toll gate at the maneuver is announced only with its prompt kind on:
// then the follow-the-road prompt far out and the worked example's
// prompts near it; off, nothing at all.
TEST_F(PromptFacilityDispatch, TollGateByPromptKind)
{
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        start(tollRoute(rc::kClassPrimary), 0);
        setKinds(on ? 63 : 63 & ~4);
        const int32_t end = roadEnd(1);
        const std::vector<Heard> heard = drive(route_.get(), end - 100);
        std::vector<std::string> texts;
        for (const Heard &h : heard) texts.push_back(h.text);
        if (!on) {
            EXPECT_TRUE(texts.empty()) << texts.front();
            continue;
        }
        const mc::FacilityRow *row = mc::facilityOfCode(facility(mc::kActionTypeToll));
        const auto toll = [&](int32_t d) {
            std::string t = replaceFirst(kTollZh, "\\D", distanceWords(d));
            t = replaceFirst(t, "\\A", row->textZh);
            return replaceFirst(t, "\\S", "收费站");
        };
        // Follow the road near the start (not listed here: the first 100 m)
        // and again each time the repeat distance has been driven (a tick is
        // 25 m), five times while the toll gate is 3 km or more ahead; the
        // main bit is spent then. The extra prompts at 2 km and 500 m.
        ASSERT_EQ(texts.size(), 5u + 2u);
        for (size_t i = 0; i < 5; ++i) {
            // The kilometre wording of the distance left (tenths below 10 km),
            // the car's distance within a few metres of the walk's.
            const int32_t left = end - static_cast<int32_t>(heard[i].along);
            bool matches = false;
            for (int32_t off = -5; off <= 5; ++off) {
                const int32_t d = left + off;
                matches = matches || texts[i] == "请沿当前道路行驶" + tenths(raise(d, d >= 10001 ? 1000 : 100)) + km();
            }
            EXPECT_TRUE(matches) << texts[i] << " at " << heard[i].along;
            const double since = heard[i].along - (i == 0 ? 0.0 : heard[i - 1].along);
            EXPECT_GE(since, i == 0 ? kRepeat : kRepeat - 10.0) << heard[i].along;
            EXPECT_LE(since, kRepeat + (i == 0 ? 150.0 : 60.0)) << heard[i].along;
        }
        EXPECT_TRUE(saysHeard(texts[5], end - static_cast<int32_t>(heard[5].along), 2000, toll)) << texts[5];
        EXPECT_TRUE(saysHeard(texts[6], end - static_cast<int32_t>(heard[6].along), 500, toll)) << texts[6];
        EXPECT_EQ(g_pstGuideState->stProgress.unManeuverMask >> 16, 0b111u);
    }
}

// Two toll gates in a row are two maneuvers: passing the first one clears
// the maneuver mask, so the second gets its own prompts.
TEST_F(PromptFacilityDispatch, TollGatesInARow)
{
    const uint32_t toll = facility(mc::kActionTypeToll);
    start(straightRoute({{2500, rc::kClassPrimary},
                         {1000, rc::kClassPrimary, toll},
                         {2500, rc::kClassPrimary},
                         {1000, rc::kClassPrimary, toll},
                         {1000, rc::kClassPrimary}}),
          1);
    setKinds(63);
    ASSERT_EQ(entry(0).nNextManeuver, 1);
    ASSERT_EQ(entry(2).nNextManeuver, 3);
    const std::vector<Heard> heard = drive(route_.get(), roadEnd(3));
    const mc::FacilityRow *row = mc::facilityOfCode(toll);
    const auto tollText = [&](int32_t d) {
        std::string t = replaceFirst(kTollEn, "\\D", distanceWords(d));
        t = replaceFirst(t, "\\A", row->textEn);
        return replaceFirst(t, "\\S", "收费站");
    };
    // Each gate is first seen 3.5 km ahead, above the band limit: the
    // follow-the-road prompt (at the start, before what is listed here, and
    // right after the first gate), then the extra prompts at 2 km and 500 m.
    // Without the reset the second gate would be silent.
    std::vector<std::string> texts;
    for (const Heard &h : heard) texts.push_back(h.text);
    ASSERT_EQ(texts.size(), 5u);
    const auto heardAt = [&](size_t i, int32_t gate, int32_t step) {
        return saysHeard(texts[i], roadEnd(gate) - static_cast<int32_t>(heard[i].along), step, tollText);
    };
    EXPECT_TRUE(heardAt(0, 1, 2000)) << texts[0];
    EXPECT_TRUE(heardAt(1, 1, 500)) << texts[1];
    EXPECT_EQ(texts[2], "Please follow the road 3.5" + km());
    EXPECT_NEAR(heard[2].along, roadEnd(1), 60.0);
    EXPECT_TRUE(heardAt(3, 3, 2000)) << texts[3];
    EXPECT_TRUE(heardAt(4, 3, 500)) << texts[4];
}

// A service-area prompt is kept only when it leaves room before the next
// maneuver: more than 600 m before an urban turn, more than 2,200 m before
// a class-1 or class-2 ordinary road's turn.
TEST_F(PromptFacilityDispatch, ServiceAreaLeavesRoomBeforeTheTurn)
{
    const struct {
        uint8_t turnClass;
        int32_t gap;      // from the service area's end to the turn
        bool kept;
    } rows[] = {{rc::kClassPrimary, 500, false}, {rc::kClassPrimary, 600, false}, {rc::kClassPrimary, 601, true},
                {rc::kClassMotorway, 2200, false}, {rc::kClassMotorway, 2201, true},
                {rc::kClassJunctionInner, 2200, false}, {rc::kClassTrunk, 601, true}};
    const mc::FacilityRow *row = mc::facilityOfCode(facility(mc::kActionTypeServiceArea));
    for (const auto &r : rows) {
        SCOPED_TRACE(std::to_string(r.turnClass) + ": " + std::to_string(r.gap));
        const gt::RouteSpec spec = straightRoute({{4000, rc::kClassPrimary},
                                                  {1000, rc::kClassPrimary, facility(mc::kActionTypeServiceArea)},
                                                  {r.gap, r.turnClass, kLeft},
                                                  {1000, rc::kClassPrimary}});
        start(spec, 0);
        setKinds(63);
        ASSERT_EQ(entry(0).nNextOneOff, 1);
        ASSERT_EQ(entry(0).nNextManeuver, 2);
        const std::vector<Heard> heard = drive(route_.get(), roadEnd(1));
        std::vector<std::string> texts;
        for (const Heard &h : heard) texts.push_back(h.text);
        const auto area = [&](int32_t d) {
            std::string t = replaceFirst(kAreaZh, "\\D", distanceWords(d));
            t = replaceFirst(t, "\\A", row->textZh);
            return replaceFirst(t, "NSA", "");
        };
        if (r.kept) {
            EXPECT_EQ(texts, (std::vector<std::string>{area(2000), area(1000)}));
        } else {
            EXPECT_TRUE(texts.empty()) << texts.front();
        }
    }
}

// One facility mask per one-off road: the second service area gets its
// prompts although the first one spent the same bits; each prompt once.
TEST_F(PromptFacilityDispatch, EachFacilityGetsItsOwnMask)
{
    const uint32_t area = facility(mc::kActionTypeServiceArea);
    const uint32_t tunnel = facility(mc::kActionTypeFacility10);
    start(straightRoute({{4000, rc::kClassPrimary},
                         {1000, rc::kClassPrimary, area},
                         {3000, rc::kClassPrimary},
                         {1000, rc::kClassPrimary, tunnel},
                         {3500, rc::kClassPrimary},
                         {1000, rc::kClassPrimary, area},
                         {5000, rc::kClassPrimary, kLeft},
                         {1000, rc::kClassPrimary}}),
          1);
    setKinds(63);
    ASSERT_EQ(entry(2).nNextOneOff, 3);
    ASSERT_EQ(entry(0).nNextType9, 1);
    ASSERT_EQ(entry(2).nNextType9, 5);
    const std::vector<Heard> heard = drive(route_.get(), roadEnd(5));
    std::vector<std::string> texts;
    for (const Heard &h : heard) texts.push_back(h.text);
    const mc::FacilityRow *areaRow = mc::facilityOfCode(area);
    const mc::FacilityRow *tunnelRow = mc::facilityOfCode(tunnel);
    const auto areaText = [&](int32_t d, const std::string &next) {
        std::string t = replaceFirst(kAreaEn, "\\D", distanceWords(d));
        t = replaceFirst(t, "\\A", areaRow->textEn);
        return replaceFirst(t, "NSA", next);
    };
    const auto tunnelText = [&](int32_t d) {
        return replaceFirst(replaceFirst(kFacilityEn, "\\D", distanceWords(d)), "\\A", tunnelRow->textEn);
    };
    // The first service area's next one is 8.5 km on from its end; the car
    // hears the extra prompts at 2,000 m and 1,000 m before each facility.
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[0].substr(0, areaText(2000, "").size()), areaText(2000, ""));
    EXPECT_EQ(texts[1].substr(0, areaText(1000, "").size()), areaText(1000, ""));
    EXPECT_EQ(texts[2], tunnelText(2000));
    EXPECT_EQ(texts[3], tunnelText(1000));
    EXPECT_EQ(texts[4], areaText(2000, ""));
    EXPECT_EQ(texts[5], areaText(1000, ""));
    // The next-service-area text: from the car (in the prompt's window) to
    // the second service area's end.
    for (int32_t i = 0; i < 2; ++i) {
        const int32_t car = static_cast<int32_t>(heard[static_cast<size_t>(i)].along);
        const int32_t toNext = roadEnd(5) - car;
        const int32_t spoken = i == 0 ? 2000 : 1000;
        const std::string prefix = areaText(spoken, "");
        const std::string next = texts[static_cast<size_t>(i)].substr(prefix.size());
        // The car's distance on a tick is within a few metres of the walk's.
        bool matches = false;
        for (int32_t off = -5; off <= 5; ++off) matches = matches || next == serviceAreaText(toNext + off, 1);
        EXPECT_TRUE(matches) << next << " at " << car;
    }
}

}  // namespace
