// What every prompt composer shares and the choice of the prompt that is
// due: the band rule over the steps of a rule, the follow-the-road prompt
// far from a maneuver, the accessors of the loaded configuration, and the
// dispatcher's bookkeeping of the facility road and its mask on real ticks.
// Configurations are made by the configuration writer in the test and
// loaded by the engine's reader; distances come from the rules built here
// and from the routes' geometry, never from the engine's own answers.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "Engine/frame/base/gstring.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/guide/kernel/guide.h"
#include "Engine/guide/kernel/rsx_config.h"
#include "Engine/guide/kernel/rsx_sound.h"
#include "Engine/guide/prompt/rsx_common.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/guide/guide_fixture.h"
#include "tools/soundcfg/soundcfg_write.h"

namespace {

namespace gt = navi::guidetest;
namespace mc = navi::maneuvercodes;
namespace rc = navi::roadcodes;
namespace sc = navi::soundcfg;
namespace rsx = navi::rsx;
using Band = rsx::Band;

// ---- Composers seen by the dispatcher -----------------------------------------------------
// The composers are wrapped at link time (-Wl,--wrap): outside a script the
// real ones run; inside, each call is logged and answered as scripted.

struct Reply {
    int32_t result = GUIDE_FAIL;
    const char *text = "";      // written to the composer's text (also on failure)
    int32_t out = 0;            // out distance of the one-off composers
    int32_t level = 0;          // record word 0
};
struct Script {
    bool active = false;
    std::map<std::string, Reply> replies;
    std::vector<std::string> calls;
};
Script g_script;

int32_t answer(const std::string &name, GCHAR *text, tagVMPROMPTREC *rec, int32_t *out)
{
    g_script.calls.push_back(name);
    const auto it = g_script.replies.find(name);
    const Reply reply = it != g_script.replies.end() ? it->second : Reply{};
    if (text != nullptr) Gutf8towcs(text, GUIDE_PENDING_UNITS - 1, reply.text);
    if (out != nullptr) *out = reply.out;
    if (rec != nullptr) rec->nLevel = reply.level;
    return reply.result;
}

}  // namespace

extern "C" {
int32_t __real_RouteSouEx_StartEndSound(tagGUIDEROUTE *, tagVMNAVIINFO *, GCHAR *, tagVMPROMPTREC *);
int32_t __real_RouteSouEx_GetNorTurnSound(tagGUIDEROUTE *, tagVMNAVIINFO *, int32_t, GCHAR *, tagVMPROMPTREC *);
int32_t __real_RouteSouEx_GetWayPointSound(tagGUIDEROUTE *, tagVMNAVIINFO *, int32_t, int32_t, int32_t, GCHAR *,
                                           tagVMPROMPTREC *);
int32_t __real_RouteSouEx_GetArriveWayPointSou(tagGUIDEROUTE *, tagVMNAVIINFO *, int32_t, int32_t, GCHAR *,
                                               tagVMPROMPTREC *);
int32_t __real_RouteSouEx_GetFacilitySound(tagGUIDEROUTE *, int32_t, int32_t *, int32_t, GCHAR *, tagVMPROMPTREC *);
int32_t __real_RouteSouEx_GetOnceTurnSound(tagGUIDEROUTE *, int32_t, int32_t *, int32_t, GCHAR *, tagVMPROMPTREC *);
int32_t __real_RouteSouEx_GetManualSound(tagGUIDEROUTE *, tagVMNAVIINFO *, GCHAR *, tagVMPROMPTREC *);

int32_t __wrap_RouteSouEx_StartEndSound(tagGUIDEROUTE *r, tagVMNAVIINFO *info, GCHAR *text, tagVMPROMPTREC *rec)
{
    if (!g_script.active) return __real_RouteSouEx_StartEndSound(r, info, text, rec);
    g_script.calls.push_back("startend");
    const auto it = g_script.replies.find("startend");
    if (it == g_script.replies.end()) return 0;
    Gutf8towcs(text, GUIDE_PENDING_UNITS - 1, it->second.text);
    return it->second.result;
}
int32_t __wrap_RouteSouEx_GetNorTurnSound(tagGUIDEROUTE *r, tagVMNAVIINFO *info, int32_t unused, GCHAR *text,
                                          tagVMPROMPTREC *rec)
{
    if (!g_script.active) return __real_RouteSouEx_GetNorTurnSound(r, info, unused, text, rec);
    return answer("turn", text, rec, nullptr);
}
int32_t __wrap_RouteSouEx_GetWayPointSound(tagGUIDEROUTE *r, tagVMNAVIINFO *info, int32_t target, int32_t u1,
                                           int32_t u2, GCHAR *text, tagVMPROMPTREC *rec)
{
    if (!g_script.active) return __real_RouteSouEx_GetWayPointSound(r, info, target, u1, u2, text, rec);
    return answer("waypoint" + std::to_string(target), text, rec, nullptr);
}
int32_t __wrap_RouteSouEx_GetArriveWayPointSou(tagGUIDEROUTE *r, tagVMNAVIINFO *info, int32_t u1, int32_t u2,
                                               GCHAR *text, tagVMPROMPTREC *rec)
{
    if (!g_script.active) return __real_RouteSouEx_GetArriveWayPointSou(r, info, u1, u2, text, rec);
    return answer("arrive", text, rec, nullptr);
}
int32_t __wrap_RouteSouEx_GetFacilitySound(tagGUIDEROUTE *r, int32_t type, int32_t *distance, int32_t unused,
                                           GCHAR *text, tagVMPROMPTREC *rec)
{
    if (!g_script.active) return __real_RouteSouEx_GetFacilitySound(r, type, distance, unused, text, rec);
    return answer("facility" + std::to_string(type), text, rec, distance);
}
int32_t __wrap_RouteSouEx_GetOnceTurnSound(tagGUIDEROUTE *r, int32_t road, int32_t *distance, int32_t unused,
                                           GCHAR *text, tagVMPROMPTREC *rec)
{
    if (!g_script.active) return __real_RouteSouEx_GetOnceTurnSound(r, road, distance, unused, text, rec);
    return answer("once" + std::to_string(road), text, rec, distance);
}
int32_t __wrap_RouteSouEx_GetManualSound(tagGUIDEROUTE *r, tagVMNAVIINFO *info, GCHAR *text, tagVMPROMPTREC *rec)
{
    if (!g_script.active) return __real_RouteSouEx_GetManualSound(r, info, text, rec);
    return answer("manual", text, rec, nullptr);
}
}

namespace {

// ---- Configurations made by the writer -------------------------------------------------------

// Road types (1-based in the rules).
constexpr uint16_t kOrdinary = 1;   // classes 3-11, kind 1
constexpr uint16_t kMajor = 2;      // classes 1-2, kind 1
constexpr uint16_t kAnyRoad = 3;    // classes 1-11, kind 1

uint32_t bits(int32_t first, int32_t last)
{
    uint32_t m = 0;
    for (int32_t v = first; v <= last; ++v) m |= 1u << (v - 1);
    return m;
}

// The steps of the worked example: 2,000 m (window 500, one extra window of
// speed 0 over 2,000-2,200) and 500 m (window 0, extra 0:500-600).
constexpr int32_t kBandLimit = 3000;
constexpr int32_t kRepeat = 2000;
// Repeat entries: group 1 at index 0, group 2 at 1, group 3 (every class
// but 1 and 2) at 2; thresholds far above any route here, so the index of
// a group is its first entry.
constexpr int32_t kIndexGroup1 = 0;
constexpr int32_t kIndexGroup3 = 2;

sc::Config bandConfig(std::vector<uint32_t> languages = {0, 1})
{
    sc::Config c = gt::baseSoundConfig(kBandLimit, kRepeat, languages);
    c.roadTypes = {{bits(3, 11), bits(1, 1)}, {bits(1, 2), bits(1, 1)}, {bits(1, 11), bits(1, 1)}};
    // Steps 1-2: the worked example; 3: a highway step whose faster window
    // starts earlier; 4-5: a facility rule.
    c.steps.push_back({2000, 500, 1, 1, false, {{0, 2000, 2200}}});
    c.steps.push_back({500, 0, 1, 2, true, {{0, 500, 600}}});
    c.steps.push_back({2000, 500, 1, 1, false, {{90, 2300, 2500}, {0, 2160, 2300}}});
    c.steps.push_back({2000, 500, 1, 1, false, {}});
    c.steps.push_back({1000, 200, 1, 2, false, {}});
    c.sections.push_back({2, {{kMajor, kAnyRoad, {3}}, {kOrdinary, kAnyRoad, {1, 2}}}});
    c.sections.push_back({9, {{kAnyRoad, 0, {4, 5}}}});
    sc::Phrase near;
    near.text = {"前方\\D\\A", "In \\D, \\A"};
    near.text.resize(languages.size());
    c.phrases.push_back(near);
    c.wayArrive = {100, 0, 1};
    c.destArrive = {50, 0, 1};
    c.arrive1 = 50;
    c.arrive2 = 100;
    c.place = 30;
    return c;
}

void load(const sc::Config &c) { ASSERT_TRUE(gt::loadSoundConfig(c)); }

using navi::guidetest::utf8;

// The kilometre wording, derived here: above 10,000 m raised to whole
// kilometres, else to tenths; one decimal unless whole.
std::string kilometres(int32_t d)
{
    const int32_t step = d >= 10001 ? 1000 : 100;
    const int32_t r = (d + step - 1) / step * step;
    if (r % 1000 == 0) return std::to_string(r / 1000);
    return std::to_string(r / 1000) + "." + std::to_string(r % 1000 / 100);
}

// The guidance module's records for the accessor tests, with a configuration.
class PromptBand : public ::testing::Test {
protected:
    void SetUp() override
    {
        navi::fake::reset();
        ASSERT_EQ(guide_Init(nullptr), GUIDE_OK);
        load(bandConfig());
        ASSERT_NE(g_pstGuideSouConfig, nullptr);
    }
    void TearDown() override
    {
        guide_Uninit();
        navi::fake::reset();
    }
    // The steps of the first turn rule matching a road of class cls (kind 1)
    // followed by an ordinary road.
    int32_t turnSteps(uint8_t cls, tagVMSOUSTEP **steps)
    {
        return RouteSouEx_FindRoadSouProp(cls, rc::kKindRoad, 5, rc::kKindRoad, 2, 0, steps);
    }
};

// ---- The band rule ----------------------------------------------------------------------------

struct Seen {
    int32_t d;
    Band::Kind kind;
    int32_t step;
};
struct Drive {
    const char *name;
    std::vector<Seen> seen;
    uint32_t mask;   // mask bits spent at the end, for main bit 0 and extra base 1
};

// The worked example with a band limit of 3,000 m, as a car sees it tick by
// tick; the same drives with every composer's main bit and extra base: the
// bits spent are the same, moved to the composer's place in the mask.
TEST_F(PromptBand, BandOf3000m)
{
    tagVMSOUSTEP *steps = nullptr;
    ASSERT_EQ(turnSteps(7, &steps), 2);
    g_pstGuideState->stProgress.sRepeatIndex = kIndexGroup3;
    ASSERT_EQ(rsx::bandLimit(), kBandLimit);
    const std::vector<Drive> drives = {
        // One announcement per step: the main prompt of step 0 spends its
        // extra window too.
        {"first seen at 2,800 m",
         {{2800, Band::Main, 0},
          {2700, Band::None, -1},
          {2100, Band::None, -1},
          {2050, Band::None, -1},
          {1500, Band::None, -1},
          {550, Band::Extra, 1},
          {520, Band::None, -1},
          {400, Band::None, -1}},
         0b111},
        // Below the window: the main bit is spent, no main prompt later.
        {"first seen at 2,300 m",
         {{2300, Band::None, -1}, {2250, Band::None, -1}, {2100, Band::Extra, 0}, {560, Band::Extra, 1}},
         0b111},
        // At the limit the far action; the rule leaves the mask to it.
        {"first seen at the band limit",
         {{3000, Band::Far, -1}, {3500, Band::Far, -1}, {2999, Band::Main, 0}, {2600, Band::None, -1},
          {2100, Band::None, -1}},
         0b011},
        {"first seen inside the extra window", {{2200, Band::Extra, 0}, {2000, Band::None, -1}}, 0b011},
        {"first seen between the steps", {{1999, Band::None, -1}, {600, Band::Extra, 1}}, 0b101},
        {"first seen below every step", {{499, Band::None, -1}, {0, Band::None, -1}, {-20, Band::None, -1}}, 0},
    };
    struct Bits {
        int32_t main, extra;
    };
    // Turn and single prompt; way point and destination approach; toll gate.
    for (const Bits b : {Bits{0, 1}, Bits{8, 9}, Bits{16, 17}}) {
        for (const Drive &drive : drives) {
            uint32_t mask = 0;
            for (const Seen &s : drive.seen) {
                const Band got = rsx::bandRule(steps, 2, s.d, &mask, b.main, b.extra, 50, rsx::bandLimit(), false);
                EXPECT_EQ(got.kind, s.kind) << drive.name << ", bit " << b.main << ", at " << s.d;
                EXPECT_EQ(got.step, s.step) << drive.name << ", bit " << b.main << ", at " << s.d;
            }
            EXPECT_EQ(mask, drive.mask << b.main) << drive.name << ", bit " << b.main;
        }
    }
}

// Windows are looked at in order and the first that holds decides; a
// faster window needs the band speed; the step's extra bit is spent once
// whichever window spent it; both ends of a window belong to it.
TEST_F(PromptBand, ExtraWindowsBySpeed)
{
    tagVMSOUSTEP *steps = nullptr;
    ASSERT_EQ(turnSteps(1, &steps), 1);
    ASSERT_EQ(steps[0].ucExtraCount, 2);
    struct Case {
        const char *name;
        int32_t speed;
        std::vector<Seen> seen;
    };
    const std::vector<Case> cases = {
        {"fast, first seen inside the faster window", 100, {{2400, Band::Extra, 0}, {2250, Band::None, -1}}},
        {"fast, on the shared edge: the first window", 100, {{2300, Band::Extra, 0}, {2200, Band::None, -1}}},
        // The main prompt spends the step's windows: one announcement per step.
        {"exactly the window's speed, at its top", 90, {{2500, Band::Main, 0}, {2500, Band::None, -1}}},
        {"slow: only the slower window", 60, {{2400, Band::None, -1}, {2301, Band::None, -1}, {2300, Band::Extra, 0}}},
        {"slow, at the bottom of the slower window", 0, {{2160, Band::Extra, 0}, {2159, Band::None, -1}}},
        {"above the window: the main prompt", 100, {{2600, Band::Main, 0}, {2450, Band::None, -1}}},
        {"below the main window: the extra prompt", 100, {{2450, Band::Extra, 0}, {2400, Band::None, -1}}},
    };
    for (const Case &c : cases) {
        uint32_t mask = 0;
        for (const Seen &s : c.seen) {
            const Band got = rsx::bandRule(steps, 1, s.d, &mask, 0, 1, c.speed, INT32_MAX, false);
            EXPECT_EQ(got.kind, s.kind) << c.name << " at " << s.d;
            EXPECT_EQ(got.step, s.step) << c.name << " at " << s.d;
        }
    }
}

// Facilities of types 9-12: a main prompt only below the first step's
// distance; the first step's band still spends the main bit.
TEST_F(PromptBand, FacilityMainBelowFirstStep)
{
    tagVMSOUSTEP *steps = nullptr;
    ASSERT_EQ(RouteSouEx_FindRoadSouProp(5, rc::kKindRoad, 0, 0, 9, 0, &steps), 2);
    struct Case {
        bool belowFirst;
        std::vector<Seen> seen;
        uint32_t mask;   // bits spent, main bit 8 and extra base 9
    };
    // A main prompt also spends its step's windows (bit 9 + step).
    const std::vector<Case> cases = {
        {true, {{2800, Band::None, -1}, {1500, Band::None, -1}}, 1u << 8},
        {true, {{1500, Band::Main, 1}, {1300, Band::None, -1}}, 1u << 8 | 1u << 10},
        {true, {{1100, Band::None, -1}}, 1u << 8},
        {false, {{2800, Band::Main, 0}, {1500, Band::None, -1}}, 1u << 8 | 1u << 9},
    };
    for (const Case &c : cases) {
        uint32_t mask = 0;
        for (const Seen &s : c.seen) {
            const Band got = rsx::bandRule(steps, 2, s.d, &mask, 8, 9, 50, kBandLimit, c.belowFirst);
            EXPECT_EQ(got.kind, s.kind) << "below first " << c.belowFirst << " at " << s.d;
            EXPECT_EQ(got.step, s.step) << "below first " << c.belowFirst << " at " << s.d;
        }
        EXPECT_EQ(mask, c.mask);
    }
}

// No steps: no prompt at all, not even the far action; no mask: nothing.
// Without a band limit nothing is ever far.
TEST_F(PromptBand, EmptyRulesAndNoLimit)
{
    tagVMSOUSTEP *steps = nullptr;
    ASSERT_EQ(turnSteps(7, &steps), 2);
    uint32_t mask = 0;
    EXPECT_EQ(rsx::bandRule(steps, 0, 5000, &mask, 0, 1, 50, kBandLimit, false).kind, Band::None);
    EXPECT_EQ(rsx::bandRule(nullptr, 2, 5000, &mask, 0, 1, 50, kBandLimit, false).kind, Band::None);
    EXPECT_EQ(rsx::bandRule(steps, 2, 5000, nullptr, 0, 1, 50, kBandLimit, false).kind, Band::None);
    EXPECT_EQ(mask, 0u);
    // The turn rule's bands reach up without a limit.
    const Band far = rsx::bandRule(steps, 2, 900000, &mask, 0, 1, 50, INT32_MAX, false);
    EXPECT_EQ(far.kind, Band::Main);
    EXPECT_EQ(far.step, 0);
    // Bits beyond the mask's 32 are never spoken (counted as spent).
    mask = 0;
    EXPECT_EQ(rsx::bandRule(steps, 2, 2100, &mask, 40, 41, 50, kBandLimit, false).kind, Band::None);
    EXPECT_EQ(mask, 0u);
}

// ---- Accessors --------------------------------------------------------------------------------

TEST_F(PromptBand, RepeatEntryAndBandLimit)
{
    tagVMGUIDEPROGRESS &p = g_pstGuideState->stProgress;
    const struct {
        int16_t index;
        int32_t limit;
    } rows[] = {{0, kBandLimit}, {2, kBandLimit}, {3, INT32_MAX}, {-1, INT32_MAX}, {INT16_MAX, INT32_MAX}};
    for (const auto &r : rows) {
        p.sRepeatIndex = r.index;
        EXPECT_EQ(rsx::bandLimit(), r.limit) << r.index;
        EXPECT_EQ(rsx::repeatEntry() != nullptr, r.limit != INT32_MAX) << r.index;
    }
    p.sRepeatIndex = 1;
    ASSERT_NE(rsx::repeatEntry(), nullptr);
    EXPECT_EQ(rsx::repeatEntry()->ucGroup, 2);
    EXPECT_EQ(rsx::repeatEntry()->nRepeat, kRepeat);
    RouteSouEx_FreeSoundCfig();
    EXPECT_EQ(rsx::repeatEntry(), nullptr);
    EXPECT_EQ(rsx::bandLimit(), INT32_MAX);
}

// The band speed of a class is its speed-model entry; classes without an
// entry of their own read class 13's.
TEST_F(PromptBand, BandSpeedOfClass)
{
    for (int32_t e = 0; e < GUIDE_SPEED_CLASSES; ++e) g_pstGuideState->astSpeed[e].nAvg = 100 + e;
    const struct {
        uint8_t cls;
        int32_t speed;
    } rows[] = {{1, 100}, {2, 101}, {7, 106}, {13, 112}, {14, 113}, {20, 119}, {0, 112}, {21, 112}, {255, 112}};
    for (const auto &r : rows) EXPECT_EQ(rsx::bandSpeed(r.cls), r.speed) << int(r.cls);
}

// Texts in the kernel's language; out of the table or empty: none.
TEST_F(PromptBand, PhrasesAndWordsByLanguage)
{
    const uint16_t left = mc::actionOfCode(mc::codeOf(mc::Turn::Left));
    const struct {
        uint8_t param;
        int32_t language;
        const char *phrase;
        const char *word;
        const char *km;
    } rows[] = {{0, 0, "前方\\D\\A", "左转", "公里"},
                {1, 1, "In \\D, \\A", "turn left", " kilometers"},
                {2, 0, "前方\\D\\A", "左转", nullptr}};
    for (const auto &r : rows) {
        ASSERT_EQ(guide_SetParam(GUIDE_PARAM_LANGUAGE, r.param), GUIDE_OK);
        EXPECT_EQ(rsx::language(), r.language);
        EXPECT_EQ(utf8(rsx::phrase(1)), r.phrase);
        EXPECT_EQ(utf8(rsx::actionWord(left)), r.word);
        if (r.km != nullptr) {
            EXPECT_EQ(utf8(rsx::kernelWord(GUIDE_TEXT_KILOMETRES)), r.km);
        }
    }
    EXPECT_EQ(rsx::phrase(0), nullptr);           // authored empty
    EXPECT_EQ(rsx::phrase(2), nullptr);           // beyond the table
    EXPECT_EQ(rsx::phrase(UINT32_MAX), nullptr);
    EXPECT_EQ(rsx::actionWord(0), nullptr);       // no words
    EXPECT_EQ(rsx::actionWord(mc::kActionCount), nullptr);
    EXPECT_EQ(rsx::kernelWord(-1), nullptr);
    EXPECT_EQ(rsx::kernelWord(GUIDE_TEXT_SLOTS), nullptr);
    // A configuration of one language has no English texts.
    load(bandConfig({0}));
    ASSERT_EQ(guide_SetParam(GUIDE_PARAM_LANGUAGE, 1), GUIDE_OK);
    EXPECT_EQ(rsx::phrase(1), nullptr);
    EXPECT_EQ(rsx::actionWord(left), nullptr);
    ASSERT_EQ(guide_SetParam(GUIDE_PARAM_LANGUAGE, 0), GUIDE_OK);
    EXPECT_EQ(utf8(rsx::phrase(1)), "前方\\D\\A");
    // Nothing loaded: nothing.
    RouteSouEx_FreeSoundCfig();
    EXPECT_EQ(rsx::phrase(1), nullptr);
    EXPECT_EQ(rsx::actionWord(left), nullptr);
}

// ---- On real ticks ----------------------------------------------------------------------------

// Guidance initialised with a writer-made configuration (loaded before the
// route start, which takes its action ids from it), one route guided.
class PromptTicks : public ::testing::Test {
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
    void start(const gt::RouteSpec &spec, int32_t language, const sc::Config &config = bandConfig())
    {
        ASSERT_EQ(guide_SetParam(GUIDE_PARAM_LANGUAGE, language), GUIDE_OK);
        load(config);
        route_ = gt::buildRoute(spec);
        ASSERT_NE(route_, nullptr);
        ASSERT_EQ(guide_StartGuide(route_.get()), GUIDE_OK);
    }
    tagVMGUIDEPROGRESS &progress() { return g_pstGuideState->stProgress; }
    const tagGUIDEROADEX &entry(int32_t road) { return route_->pstEx->pstRoads[road]; }
    // What a turn composer does with the band rule before it speaks: the
    // far action is the follow-the-road prompt. Text of it, empty for none.
    std::string turnFar()
    {
        tagVMGUIDEPROGRESS &p = progress();
        const tagVMNAVIINFO &info = g_pstGuideInfo->stNavi;
        const tagGUIDEROAD *m = route_->pstEx->pstRoads[info.nRoad].pstRoad;
        tagVMSOUSTEP *steps = nullptr;
        const int32_t n = RouteSouEx_FindRoadSouProp(m->ucClass, m->ucKind, info.ucNextClass, info.ucNextKind, 2, 0,
                                                     &steps);
        const Band b = rsx::bandRule(steps, n, info.nToManeuver, &p.unManeuverMask, 0, 1, rsx::bandSpeed(m->ucClass),
                                     rsx::bandLimit(), false);
        if (b.kind != Band::Far) return "";
        tagRSXTEXT out = {};
        if (rsx::followRoad(route_.get(), info.nRoad, info.nToManeuver, &p.unManeuverMask, 0, &out) != GUIDE_OK)
            return "";
        EXPECT_EQ(out.nLength, Gstrlen(out.szText));
        return utf8(out.szText);
    }
    gt::RoutePtr route_;
};
// The band rule and the follow-the-road prompt on their own: the real
// ticks move the car and the bookkeeping, and the composers stay silent
// (scripted without answers), so that only the test spends the masks.
class PromptFollow : public PromptTicks {
protected:
    void SetUp() override
    {
        PromptTicks::SetUp();
        g_script = Script{true, {}, {}};
    }
    void TearDown() override
    {
        g_script = Script{};
        PromptTicks::TearDown();
    }
};
class PromptDispatch : public PromptTicks {};

// Twelve 1 km roads to the first turn, two more to the destination.
gt::RouteSpec twelveKilometres() { return gt::zigzagRoute(14, 51, gt::kOrigin, 12, 20.0); }

// A car starting 12 km before its first turn hears "follow the road" with
// 12 kilometres once, then again each time it has driven the repeat
// distance since the last one, until it reaches the band limit; never when
// it has driven less. Both languages.
TEST_F(PromptFollow, FollowTheRoadTwelveKilometresOut)
{
    const struct {
        int32_t language;
        const char *lead;
    } rows[] = {{1, "Please follow the road "}, {0, "请沿当前道路行驶"}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.lead);
        start(twelveKilometres(), row.language);
        const int32_t turnEnd = entry(11).nStartDis + entry(11).pstRoad->usLength;
        ASSERT_NEAR(turnEnd, 12000, 50);
        const std::string km = utf8(rsx::kernelWord(GUIDE_TEXT_KILOMETRES));
        gt::CarWalk walk(*route_, 90.0, 200, 0.0, 1);
        gt::CarStep s;
        std::vector<double> spokenAt;
        int32_t ticks = 0;
        while (walk.next(&s) && s.along < turnEnd - 2500) {
            tagVMCARLOC car = s.loc;
            ASSERT_EQ(guide_SetLocInfo(s.time, &car, nullptr, s.intermediate), GUIDE_OK);
            if (s.intermediate != 0) continue;
            ++ticks;
            ASSERT_EQ(progress().nManeuverRoad, 11);
            ASSERT_EQ(progress().sRepeatIndex, kIndexGroup3);
            const int32_t d = g_pstGuideInfo->stNavi.nToManeuver;
            ASSERT_NEAR(d, turnEnd - s.along, 30.0);
            const std::string text = turnFar();
            const bool due = d >= kBandLimit && (spokenAt.empty() || s.along - spokenAt.back() >= kRepeat + 10.0);
            const bool barred = d < kBandLimit || (!spokenAt.empty() && s.along - spokenAt.back() < kRepeat - 10.0);
            if (due) {
                EXPECT_FALSE(text.empty()) << "at " << s.along;
            }
            if (barred) {
                EXPECT_TRUE(text.empty()) << "at " << s.along;
            }
            if (!text.empty()) {
                EXPECT_EQ(text, std::string(row.lead) + kilometres(d) + km) << "at " << s.along;
                if (spokenAt.empty()) {
                    EXPECT_EQ(text, std::string(row.lead) + "12" + km);
                }
                spokenAt.push_back(s.along);
            }
        }
        ASSERT_GT(ticks, 300);
        // 0, 2, 4, 6 and 8 km driven: the last one 4 km before the turn.
        ASSERT_EQ(spokenAt.size(), 5u);
        EXPECT_LT(spokenAt.front(), 30.0);
        guide_StopGuide();
    }
}

// Below 10 km the kilometre wording keeps tenths: 9.9 kilometres a little
// more than 2 km after the start.
TEST_F(PromptFollow, FollowTheRoadWording)
{
    start(twelveKilometres(), 1);
    const int32_t turnEnd = entry(11).nStartDis + entry(11).pstRoad->usLength;
    ASSERT_EQ(route_->stMem.pstRoads[2].usPointCount, 51);
    const tagGPOINT at = route_->stMem.pstRoads[2].pstPoints[6];   // 120 m along road 2
    tagVMCARLOC car{};
    car.bValid = 1;
    car.x = at.x;
    car.y = at.y;
    car.fHeading = 0.0f;
    car.fSpeed = 50.0f;
    ASSERT_EQ(guide_SetLocInfo(1000, &car, nullptr, 0), GUIDE_OK);
    ASSERT_EQ(progress().nRoad, 2);
    const int32_t d = g_pstGuideInfo->stNavi.nToManeuver;
    ASSERT_NEAR(d, turnEnd - entry(2).nStartDis - 120, 2);
    ASSERT_GT(d, 9800);
    ASSERT_LE(d, 9900);
    EXPECT_EQ(turnFar(), "Please follow the road 9.9 kilometers");
    EXPECT_EQ(progress().unManeuverMask & 1u, 1u);
}

// A car standing where the stretch to the maneuver begins (0 m driven)
// hears the prompt once, not on every tick.
TEST_F(PromptFollow, StandingAtTheStartHearsItOnce)
{
    start(twelveKilometres(), 1);
    const tagGPOINT at = route_->stMem.pstRoads[0].pstPoints[0];
    int32_t spoken = 0;
    for (int32_t t = 1; t <= 5; ++t) {
        tagVMCARLOC car{};
        car.bValid = 1;
        car.x = at.x;
        car.y = at.y;
        car.fHeading = 0.0f;
        ASSERT_EQ(guide_SetLocInfo(1000u * static_cast<uint32_t>(t), &car, nullptr, 0), GUIDE_OK);
        ASSERT_EQ(progress().nCarDis, 0);
        if (!turnFar().empty()) ++spoken;
    }
    EXPECT_EQ(spoken, 1);
    EXPECT_GT(progress().nFollowDis, 0);
}

// Five 500 m roads: a single-prompt road (1), a left turn at the end of
// road 3 (class 5), the destination on a class-1 road (5).
gt::RouteSpec oneOffRoute()
{
    gt::RouteSpec spec;
    tagGPOINT at = gt::kOrigin;
    double course = 0;
    for (int32_t i = 0; i < 6; ++i) {
        gt::RoadSpec road;
        road.points = gt::line(at, 26, 20.0, course);
        road.cls = i == 5 ? rc::kClassMotorway : rc::kClassPrimary;
        at = road.points.back();
        if (i == 1) road.code = static_cast<int32_t>(mc::facilityCodeOfType(mc::kActionTypeSingle));
        if (i == 3) {
            road.code = static_cast<int32_t>(mc::codeOf(mc::Turn::Left));
            course = 90.0;
        }
        spec.roads.push_back(std::move(road));
    }
    return spec;
}

// The dispatcher keeps the facility mask of one one-off road: cleared when
// the road ahead changes, kept while it stays; the kernel clears the
// maneuver mask and the follow distance and picks the repeat entry of the
// new maneuver's class when the car passes a maneuver.
TEST_F(PromptDispatch, MasksBelongToTheirRoads)
{
    start(oneOffRoute(), 1);
    ASSERT_EQ(entry(0).nNextOneOff, 1);
    ASSERT_EQ(entry(2).nNextOneOff, -1);
    ASSERT_EQ(entry(0).nNextManeuver, 3);
    ASSERT_EQ(entry(4).nNextManeuver, 5);
    tagVMGUIDEPROGRESS &p = progress();
    gt::CarWalk walk(*route_, 50.0, 200, 0.0, 1);
    gt::CarStep s;
    std::vector<int32_t> facilityRoads, maneuverRoads;
    // The route start's tick has chosen the first maneuver.
    ASSERT_EQ(p.nManeuverRoad, 3);
    EXPECT_EQ(p.unManeuverMask, 0u);
    EXPECT_EQ(p.sRepeatIndex, kIndexGroup3);
    maneuverRoads.push_back(p.nManeuverRoad);
    if (p.nFacilityRoad != -1) facilityRoads.push_back(p.nFacilityRoad);
    p.unFacilityMask = 0x0A5u;
    p.unManeuverMask = 0x3u;
    p.nFollowDis = 77;
    // The composers stay silent: only the dispatcher's bookkeeping moves the masks.
    g_script = Script{true, {}, {}};
    while (walk.next(&s)) {
        const int32_t facilityBefore = p.nFacilityRoad, maneuverBefore = p.nManeuverRoad;
        tagVMCARLOC car = s.loc;
        ASSERT_EQ(guide_SetLocInfo(s.time, &car, nullptr, s.intermediate), GUIDE_OK);
        if (p.nFacilityRoad != facilityBefore) {
            EXPECT_EQ(p.unFacilityMask, 0u) << "at " << s.along;
            EXPECT_EQ(p.nFacilityRoad, entry(p.nRoad).nNextOneOff) << "at " << s.along;
            facilityRoads.push_back(p.nFacilityRoad);
        } else {
            EXPECT_EQ(p.unFacilityMask, 0x0A5u) << "at " << s.along;
        }
        if (p.nManeuverRoad != maneuverBefore) {
            EXPECT_EQ(p.unManeuverMask, 0u) << "at " << s.along;
            EXPECT_EQ(p.nFollowDis, 0) << "at " << s.along;
            const uint8_t cls = entry(p.nManeuverRoad).pstRoad->ucClass;
            EXPECT_EQ(p.sRepeatIndex, cls == rc::kClassMotorway ? kIndexGroup1 : kIndexGroup3) << "at " << s.along;
            maneuverRoads.push_back(p.nManeuverRoad);
        } else {
            EXPECT_EQ(p.unManeuverMask, 0x3u) << "at " << s.along;
            EXPECT_EQ(p.nFollowDis, 77) << "at " << s.along;
        }
        p.unFacilityMask = 0x0A5u;
        p.unManeuverMask = 0x3u;
        p.nFollowDis = 77;
    }
    g_script = Script{};
    EXPECT_EQ(facilityRoads, (std::vector<int32_t>{1, -1}));
    EXPECT_EQ(maneuverRoads, (std::vector<int32_t>{3, 5}));
}

// With the arrived flag nothing runs after the start and destination step:
// not even the facility bookkeeping. On demand the masks stay untouched.
TEST_F(PromptDispatch, ArrivedAndOnDemandLeaveTheBookkeeping)
{
    start(oneOffRoute(), 1);
    tagVMGUIDEPROGRESS &p = progress();
    gt::CarWalk walk(*route_, 50.0, 200, 0.0, 1);
    gt::CarStep s;
    // To the middle of road 0: the one-off road 1 is the facility road.
    while (walk.next(&s) && s.along < 250) {
        tagVMCARLOC car = s.loc;
        ASSERT_EQ(guide_SetLocInfo(s.time, &car, nullptr, s.intermediate), GUIDE_OK);
    }
    ASSERT_EQ(p.nFacilityRoad, 1);
    p.unFacilityMask = 0x30u;
    GCHAR text[GUIDE_PENDING_UNITS] = {};
    tagVMPROMPTREC rec = {};
    tagVMNAVIINFO info = g_pstGuideInfo->stNavi;
    // A one-off road ahead that differs (as after a recalculation).
    p.nFacilityRoad = 4;
    p.nArrived = 1;
    EXPECT_EQ(RouteSouEx_GetCurSound(route_.get(), &info, 1, text, &rec), GUIDE_FAIL);
    EXPECT_EQ(text[0], 0);
    EXPECT_EQ(p.nFacilityRoad, 4);
    EXPECT_EQ(p.unFacilityMask, 0x30u);
    p.nArrived = 0;
    RouteSouEx_GetCurSound(route_.get(), &info, 0, text, &rec);
    EXPECT_EQ(p.nFacilityRoad, 4);
    EXPECT_EQ(p.unFacilityMask, 0x30u);
    text[0] = 0;
    // Due: 1,750 m before the turn nothing is due (the rule's bands were
    // entered on the first tick).
    EXPECT_EQ(RouteSouEx_GetCurSound(route_.get(), &info, 1, text, &rec), GUIDE_FAIL);
    EXPECT_EQ(p.nFacilityRoad, 1);
    EXPECT_EQ(p.unFacilityMask, 0u);
    // Missing records: no prompt, no crash.
    EXPECT_EQ(RouteSouEx_GetCurSound(route_.get(), nullptr, 1, text, &rec), GUIDE_FAIL);
    EXPECT_EQ(RouteSouEx_GetCurSound(route_.get(), &info, 1, nullptr, &rec), GUIDE_FAIL);
    EXPECT_EQ(RouteSouEx_GetCurSound(route_.get(), &info, 1, text, nullptr), GUIDE_FAIL);
    EXPECT_EQ(RouteSouEx_GetCurSound(nullptr, &info, 1, text, &rec), GUIDE_FAIL);
}

// Five 500 m roads east: a one-off road (1) and a maneuver road (2) with
// the given codes, the destination (4).
gt::RouteSpec routingRoute(uint32_t maneuverCode, uint32_t oneOffCode, uint8_t maneuverClass)
{
    gt::RouteSpec spec;
    tagGPOINT at = gt::kOrigin;
    for (int32_t i = 0; i < 5; ++i) {
        gt::RoadSpec road;
        road.points = gt::line(at, 26, 20.0, 0.0);
        road.cls = i == 2 ? maneuverClass : rc::kClassPrimary;
        at = road.points.back();
        if (i == 1) road.code = static_cast<int32_t>(oneOffCode);
        if (i == 2) road.code = static_cast<int32_t>(maneuverCode);
        spec.roads.push_back(std::move(road));
    }
    return spec;
}

uint32_t facility(uint8_t type) { return mc::facilityCodeOfType(type); }

// Which composer the dispatcher asks, in which order, and which prompt it
// keeps: the maneuver's own prompt by its action type, else the one-off
// road's when its prompt kind is on and it leaves room before the maneuver
// (more than 600 m, or 2,200 m before a class 1 or 2 ordinary road). Only a
// kept prompt reaches the out text.
TEST_F(PromptDispatch, ComposerByActionType)
{
    const uint32_t left = mc::codeOf(mc::Turn::Left);
    const uint32_t single = facility(mc::kActionTypeSingle);
    constexpr uint8_t kAll = 63;
    struct Case {
        const char *name;
        uint32_t maneuverCode;
        uint32_t oneOffCode;
        int32_t maneuverRoad;
        uint8_t cls;
        uint8_t kinds;
        int32_t d;
        std::map<std::string, Reply> replies;
        std::vector<std::string> calls;
        const char *text;
    };
    const std::vector<Case> cases = {
        {"turn composed", left, single, 2, 5, kAll, 3000, {{"turn", {GUIDE_OK, "T", 0, 3}}}, {"startend", "turn"}, "T"},
        {"turn silent, single prompt kept", left, single, 2, 5, kAll, 3000, {{"once1", {GUIDE_OK, "S", 1000, 4}}},
         {"startend", "turn", "once1"}, "S"},
        {"single prompt 600 m before an ordinary road's turn", left, single, 2, 5, kAll, 3000,
         {{"once1", {GUIDE_OK, "S", 2400, 0}}}, {"startend", "turn", "once1"}, ""},
        {"single prompt 601 m before", left, single, 2, 5, kAll, 3000, {{"once1", {GUIDE_OK, "S", 2399, 0}}},
         {"startend", "turn", "once1"}, "S"},
        {"2,200 m before a class-1 turn", left, single, 2, 1, kAll, 3000, {{"once1", {GUIDE_OK, "S", 800, 0}}},
         {"startend", "turn", "once1"}, ""},
        {"2,201 m before a class-1 turn", left, single, 2, 1, kAll, 3000, {{"once1", {GUIDE_OK, "S", 799, 0}}},
         {"startend", "turn", "once1"}, "S"},
        {"2,200 m before a class-2 turn", left, single, 2, 2, kAll, 3000, {{"once1", {GUIDE_OK, "S", 800, 0}}},
         {"startend", "turn", "once1"}, ""},
        {"601 m before a class-3 turn", left, single, 2, 3, kAll, 3000, {{"once1", {GUIDE_OK, "S", 2399, 0}}},
         {"startend", "turn", "once1"}, "S"},
        {"a failed composer's text is not kept", left, single, 2, 5, kAll, 3000,
         {{"turn", {GUIDE_FAIL, "X", 0, 0}}, {"once1", {GUIDE_FAIL, "Y", 1000, 0}}}, {"startend", "turn", "once1"},
         ""},
        {"an empty text is no prompt", left, single, 2, 5, kAll, 3000,
         {{"turn", {GUIDE_OK, "", 0, 0}}, {"once1", {GUIDE_OK, "S", 1000, 0}}}, {"startend", "turn", "once1"}, "S"},
        {"service area, its kind off", left, facility(9), 2, 5, kAll & ~2, 3000, {{"facility9", {GUIDE_OK, "F"}}},
         {"startend", "turn"}, ""},
        {"service area, its kind on", left, facility(9), 2, 5, 2, 3000, {{"facility9", {GUIDE_OK, "F", 1000, 0}}},
         {"startend", "turn", "facility9"}, "F"},
        {"facility 10, its kind off", left, facility(10), 2, 5, kAll & ~8, 3000, {}, {"startend", "turn"}, ""},
        {"facility 10, its kind on", left, facility(10), 2, 5, 8, 3000, {}, {"startend", "turn", "facility10"}, ""},
        {"facility 11, its kind off", left, facility(11), 2, 5, kAll & ~16, 3000, {}, {"startend", "turn"}, ""},
        {"facility 11, its kind on", left, facility(11), 2, 5, 16, 3000, {}, {"startend", "turn", "facility11"}, ""},
        {"facility 12, its kind off", left, facility(12), 2, 5, kAll & ~32, 3000, {}, {"startend", "turn"}, ""},
        {"facility 12, its kind on", left, facility(12), 2, 5, 32, 3000, {}, {"startend", "turn", "facility12"}, ""},
        {"toll gate at the maneuver, its kind off", facility(8), single, 2, 5, kAll & ~4, 3000,
         {{"facility8", {GUIDE_OK, "G"}}, {"once1", {GUIDE_OK, "S", 1000, 0}}}, {"startend", "once1"}, "S"},
        {"toll gate at the maneuver, its kind on", facility(8), single, 2, 5, 4, 3000,
         {{"facility8", {GUIDE_OK, "G"}}}, {"startend", "facility8"}, "G"},
        {"way point beyond its arrival step", mc::kCodeWayPointFirst, 0, 2, 5, kAll, 101, {},
         {"startend", "waypoint1"}, ""},
        {"way point at its arrival step", mc::kCodeWayPointFirst, 0, 2, 5, kAll, 100, {}, {"startend", "arrive"}, ""},
        {"way point reached", mc::kCodeWayPointFirst, single, 2, 5, kAll, 0, {}, {"startend", "once1"}, ""},
        {"destination", 0, single, 4, 5, kAll, 3000, {{"waypoint2", {GUIDE_OK, "D", 0, 0}}},
         {"startend", "waypoint2"}, "D"},
        {"the start step takes the tick", left, single, 2, 5, kAll, 3000, {{"startend", {1, "B", 0, 0}}},
         {"startend"}, "B"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start(routingRoute(c.maneuverCode, c.oneOffCode, c.cls), 1);
        ASSERT_EQ(entry(0).nNextManeuver, c.maneuverCode != 0 ? 2 : 4);
        ASSERT_EQ(entry(0).nNextOneOff, c.oneOffCode != 0 ? 1 : -1);
        for (int32_t bit = 1; bit <= 5; ++bit)
            ASSERT_EQ(guide_SetParam(GUIDE_PARAM_PROMPT_KIND_FIRST + bit - 1, (c.kinds >> bit) & 1), GUIDE_OK);
        ASSERT_EQ(g_pstGuideParam->ucPromptKinds & 0x3E, c.kinds & 0x3E);
        tagVMGUIDEPROGRESS &p = progress();
        p.nRoad = 0;
        p.nArrived = 0;
        tagVMNAVIINFO info = g_pstGuideInfo->stNavi;
        info.nRoad = c.maneuverRoad;
        info.nToManeuver = c.d;
        GCHAR text[GUIDE_PENDING_UNITS] = {};
        tagVMPROMPTREC rec = {};
        rec.nLevel = -1;
        g_script = Script{true, c.replies, {}};
        const int32_t res = RouteSouEx_GetCurSound(route_.get(), &info, 1, text, &rec);
        g_script.active = false;
        EXPECT_EQ(g_script.calls, c.calls);
        EXPECT_EQ(utf8(text), c.text);
        EXPECT_EQ(res, c.text[0] != 0 ? GUIDE_OK : GUIDE_FAIL);
        // The kept prompt's record, or the record untouched.
        int32_t level = -1;
        for (const auto &[name, reply] : c.replies)
            if (reply.result == GUIDE_OK && std::string(reply.text) == c.text && c.text[0] != 0) level = reply.level;
        if (c.calls.size() > 1) {
            EXPECT_EQ(rec.nLevel, level);
        }
        guide_StopGuide();
    }
}

// On a connector the dispatcher does not run: the facility bookkeeping
// waits for the next ordinary road.
TEST_F(PromptDispatch, NothingOnAConnector)
{
    // The route starts on a connector; the one-off road follows it.
    gt::RouteSpec spec = oneOffRoute();
    spec.roads[0].kind = rc::kKindConnector;
    start(spec, 1);
    ASSERT_EQ(entry(0).pstRoad->ucKind, rc::kKindConnector);
    ASSERT_EQ(entry(0).nNextOneOff, 1);
    ASSERT_EQ(entry(1).nNextOneOff, 1);
    tagVMGUIDEPROGRESS &p = progress();
    constexpr int32_t kSentinel = 77;
    gt::CarWalk walk(*route_, 50.0, 200, 0.0, 1);
    gt::CarStep s;
    int32_t onConnector = 0, afterwards = 0;
    while (walk.next(&s) && s.along < 800) {
        p.nFacilityRoad = kSentinel;
        tagVMCARLOC car = s.loc;
        ASSERT_EQ(guide_SetLocInfo(s.time, &car, nullptr, s.intermediate), GUIDE_OK);
        if (s.intermediate != 0) continue;
        if (p.nRoad == 0) {
            ++onConnector;
            EXPECT_EQ(p.nFacilityRoad, kSentinel) << "at " << s.along;
        } else if (p.nRoad == 1 && p.nFacilityRoad != kSentinel) {
            ++afterwards;
            EXPECT_EQ(p.nFacilityRoad, 1) << "at " << s.along;
        }
    }
    EXPECT_GE(onConnector, 10);
    EXPECT_GT(afterwards, 0);
}

// Without a configuration the ticks run and nothing is composed.
TEST_F(PromptDispatch, NoConfigNoPrompt)
{
    start(twelveKilometres(), 1);
    RouteSouEx_FreeSoundCfig();
    gt::CarWalk walk(*route_, 70.0, 200, 0.0, 1);
    gt::CarStep s;
    int32_t ticks = 0;
    while (walk.next(&s) && ticks < 200) {
        tagVMCARLOC car = s.loc;
        ASSERT_EQ(guide_SetLocInfo(s.time, &car, nullptr, s.intermediate), GUIDE_OK);
        if (s.intermediate != 0) continue;
        ++ticks;
        EXPECT_EQ(progress().szPending[0], 0) << utf8(progress().szPending);
        EXPECT_EQ(turnFar(), "");
    }
    EXPECT_EQ(ticks, 200);
}

// ---- Link guard -------------------------------------------------------------------------------

// This suite runs the real reader and dispatcher, not the test stand-ins:
// the configuration comes from the file in the resource folder, and the
// dispatcher's bookkeeping happens on a speaking tick.
TEST(PromptBandLink, RealReaderAndDispatcher)
{
    navi::fake::reset();
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("prompt_band_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        const std::vector<uint8_t> bytes = sc::write(bandConfig());
        // The default prompt kinds choose the frequent-prompt file.
        for (const char *name : {RSX_FILE_SIMPLE, RSX_FILE_FREQUENT}) {
            std::ofstream f(dir / name, std::ios::binary);
            f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
    }
    tagGINITPATHS paths{};
    Gutf8towcs(paths.szPath[GINITPATH_RES], GMAX_PATH - 1, (dir.string() + "/").c_str());
    ASSERT_EQ(guide_Init(&paths), GUIDE_OK);
    EXPECT_EQ(navi::fake::callCount("RouteSouEx_ReadSoundCfig"), 0);
    EXPECT_EQ(RouteSouEx_FindRoadSouProp(7, rc::kKindRoad, 5, rc::kKindRoad, 2, 0, nullptr), 2);
    gt::RoutePtr route = gt::buildRoute(oneOffRoute());
    ASSERT_NE(route, nullptr);
    ASSERT_EQ(guide_StartGuide(route.get()), GUIDE_OK);
    gt::CarWalk walk(*route, 50.0, 200, 0.0, 1);
    gt::CarStep s;
    // Past the first 30 m, where the start counts as a maneuver just passed.
    while (walk.next(&s) && s.along < 100) {
        tagVMCARLOC car = s.loc;
        ASSERT_EQ(guide_SetLocInfo(s.time, &car, nullptr, s.intermediate), GUIDE_OK);
    }
    EXPECT_EQ(navi::fake::callCount("RouteSouEx_GetCurSound"), 0);
    EXPECT_EQ(g_pstGuideState->stProgress.nFacilityRoad, 1);
    guide_StopGuide();
    guide_Uninit();
    std::filesystem::remove_all(dir);
    navi::fake::reset();
}

}  // namespace
