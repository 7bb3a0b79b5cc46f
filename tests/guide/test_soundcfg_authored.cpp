// The authored sound configuration (data/sound/soundcfg.txt) and its tool
// (tools/soundcfg): the source reader's authoring checks, each refusing a
// small bad source, and the window rule at its edges; the authored windows,
// every distance they speak heard true by the driver; the authored rules,
// actions and code map as the engine's reader and look-ups see them; the
// files the build puts into the data set; and the soundcfg command (--src,
// --dump).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/data/roadcodes.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/guide/kernel/guide_types.h"
#include "Engine/guide/kernel/rsx_config.h"
#include "Engine/guide/maneuvercodes.h"
#include "Engine/guide/prompt/spoken_distance.h"
#include "tools/soundcfg/soundcfg_dump.h"
#include "tools/soundcfg/soundcfg_source.h"
#include "tools/soundcfg/soundcfg_write.h"

namespace {

namespace sc = navi::soundcfg;
namespace mc = navi::maneuvercodes;
namespace rc = navi::roadcodes;

std::string utf8Of(const GCHAR *s)
{
    if (s == nullptr) return "(null)";
    char out[1024];
    Gwcstoutf8(out, sizeof out - 1, s);
    return out;
}

std::vector<uint8_t> readBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool load(const std::vector<uint8_t> &bytes, bool frequent)
{
    return RouteSouEx_ParseSoundCfig(bytes.data(), static_cast<uint32_t>(bytes.size()), frequent ? 1 : 0) == 1;
}

// ---- Authoring checks -------------------------------------------------------------------

// A small source that passes every check; each case below breaks one thing.
const char *const kBase = R"(design prompt-seconds 6
design arrive-speed 90
design tick-seconds 1.25
design top-speed 130
roads fast classes 1-2  kinds 1         speed 120
roads all  classes 1-11 kinds 1,2,4,5,6 speed 120
roads next classes 1-11 kinds 1,4,5,6   speed 120
roads slow classes 3-11 kinds 1         speed 50
phrase none   ""               ""
phrase far    "前方\D\A$S"     "In \D, \A $S"
phrase now    "请\A"           "\A now"
phrase then   "，随后\D\A"     ", then in \D \A"
phrase once   "前方经过\A"     "\A ahead"
phrase way    "前方\D到达\A\P" "In \D, \A \P"
phrase arrive "\A\P[nearby]"   "\A \P"
repeat 1 threshold 8000 band-limit 3000 repeat 5000
repeat 2 threshold 8000 band-limit 3000 repeat 5000
repeat 3 threshold 4000 band-limit 2500 repeat 2000
turn fast -> next   # a comment
  step 2000 window 300 level 1 phrase far extra 0:2000-2300
  step 1000 window 300 level 2 phrase far extra 0:1000-1150 frequent
  step    0 window 0   level 3 phrase now extra 0:60-250 follow-on
turn slow -> next
  step  200 window 90  level 2 phrase far extra 50:200-246 extra 0:200-230
  step    0 window 0   level 3 phrase now extra 0:15-80 follow-on
single all
  step 1000 window 0 level 1 phrase once extra 0:1000-1150
waypoint fast
  step 2000 window 300 level 1 phrase way extra 0:2000-2300
  step  500 window 0   level 2 phrase way extra 0:500-575
follow turn all
  step 300 phrase none
  step   0 phrase then
arrive waypoint    distance 100 phrase arrive
arrive destination distance 50  phrase arrive
arrive distances 50 20 100
action 5 type 6 image 5 zh "目的地" en "destination"
action 6 type 7 image 6 zh "到达" en "arrived"
)";

std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    const size_t at = text.find(from);
    if (at == std::string::npos) return "(case does not apply: '" + from + "' not in the base source)";
    return text.replace(at, from.size(), to);
}

TEST(SoundcfgSource, BaseSourcePassesAndModelsItsFiles)
{
    sc::Source src;
    std::string error;
    ASSERT_TRUE(sc::parseSource(kBase, &src, &error)) << error;
    const sc::Config simple = src.model(false), frequent = src.model(true);
    EXPECT_FALSE(simple.frequent);
    EXPECT_TRUE(frequent.frequent);
    // Turn, single, way point: 3 sections in the configuration's list order.
    ASSERT_EQ(simple.sections.size(), 3u);
    EXPECT_EQ(simple.sections[0].type, 2);
    EXPECT_EQ(simple.sections[1].type, 1);
    EXPECT_EQ(simple.sections[2].type, 4);
    // The frequent-only step is in the frequent file alone; steps are
    // numbered in source order, 1-based.
    ASSERT_EQ(simple.sections[0].rules[0].steps.size(), 2u);
    ASSERT_EQ(frequent.sections[0].rules[0].steps.size(), 3u);
    EXPECT_EQ(simple.steps[static_cast<size_t>(simple.sections[0].rules[0].steps[1] - 1)].distance, 0);
    EXPECT_EQ(frequent.steps[static_cast<size_t>(frequent.sections[0].rules[0].steps[1] - 1)].distance, 1000);
    // Road types 1-based in source order; B only for turns.
    EXPECT_EQ(simple.sections[0].rules[0].typeA, 1);
    EXPECT_EQ(simple.sections[0].rules[0].typeB, 3);
    EXPECT_EQ(simple.sections[1].rules[0].typeB, 0);
    EXPECT_EQ(simple.roadTypes[1].classMask, 0x7FFu);
    EXPECT_EQ(simple.roadTypes[1].kindMask, 0x3Bu);
    // Phrase indexes 0-based in source order; arrival values.
    EXPECT_EQ(simple.steps[0].phrase, 1);
    EXPECT_EQ(simple.wayArrive.distance, 100);
    EXPECT_EQ(simple.wayArrive.phrase, 6u);
    EXPECT_EQ(simple.destArrive.distance, 50);
    EXPECT_EQ(simple.arrive1, 50);
    EXPECT_EQ(simple.arrive2, 20);
    EXPECT_EQ(simple.place, 100);
    ASSERT_EQ(simple.follow.size(), 1u);
    EXPECT_EQ(simple.follow[0].type, 2);
    ASSERT_EQ(simple.follow[0].steps.size(), 2u);
    EXPECT_EQ(simple.follow[0].steps[0].phrase, 0);
}

struct BadSource {
    const char *what;
    std::string text;
    const char *message;   // part of the refusal
};

std::string manyPhrases(int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += "phrase extra" + std::to_string(i) + " \"前方\\A\" \"\\A ahead\"\n";
    return out;
}

std::string elevenSteps()
{
    std::string out = "single all\n";
    for (int d = 1000; d >= 0; d -= 100) out += "  step " + std::to_string(d) + " window 0 level 1 phrase once\n";
    return out;
}

TEST(SoundcfgSource, AuthoringChecksRefuseBadSources)
{
    const std::string base = kBase;
    const std::string longText = "\"" + std::string(119, 'x') + "\\A\"";   // 121 units
    const BadSource cases[] = {
        // 1. Placeholders: only the composer's own, nothing that reads as markup.
        {"turn phrase with a way-point name", replaced(base, R"("In \D, \A $S")", R"("In \D, \A $S \P")"),
         "not this composer's"},
        {"markup in a phrase", replaced(base, R"("\A now")", R"("\A now [beep]")"), "stray"},
        {"full-width bracket", replaced(base, R"("请\A")", R"("请\A［x］")"), "stray"},
        {"unknown placeholder", replaced(base, R"("\A now")", R"("\A now \X")"), "stray"},
        {"arrival phrase with a distance", replaced(base, R"("\A \P")", R"("\A \P \D")"), "not this composer's"},
        {"single prompt without its action", replaced(base, R"("\A ahead")", R"("ahead")"), "needs \\A"},
        // 2. Windows: in the band, a tick wide, clear of the nearer step's
        //    prompt (the table of the window rule is WindowRule below).
        {"main window past the band limit", replaced(base, "step 2000 window 300", "step 2000 window 1000"),
         "reaches the band above"},
        {"first step above the band limit", replaced(base, "step 1000 window 0 level 1 phrase once extra 0:1000-1150",
                                                     "step 2600 window 0 level 1 phrase once"),
         "not below the band above"},
        {"main window without a distance", replaced(base, "step 1000 window 0 level 1 phrase once",
                                                    "step 1000 window 300 level 1 phrase once"),
         "speaks no distance"},
        {"steps not falling", replaced(base, "step    0 window 0   level 3 phrase now extra 0:60-250",
                                       "step 2100 window 0   level 3 phrase now extra 0:2100-2200"),
         "not below the band above"},
        {"last turn step without follow-on", replaced(base, "extra 0:60-250 follow-on", "extra 0:60-250"),
         "needs follow-on"},
        {"way-point window inside the arrival distance", replaced(base, "arrive waypoint    distance 100",
                                                                  "arrive waypoint    distance 650"),
         "arrival distance"},
        {"arrival distance under two ticks", replaced(base, "destination distance 50", "destination distance 40"),
         "two ticks"},
        // 3. Limits.
        {"four extra windows", replaced(base, "extra 0:60-250 follow-on",
                                        "extra 0:60-250 extra 0:60-250 extra 0:60-250 extra 0:60-250 follow-on"),
         "more than 3 extra"},
        {"eleven steps", base + elevenSteps(), "more than 10 steps"},
        {"257 phrases", base + manyPhrases(257 - 7), "more than 256 phrases"},
        {"a phrase in one language", replaced(base, R"("前方经过\A"     "\A ahead")", R"("前方经过\A" "")"),
         "lacks one language"},
        {"a text over 120 units", replaced(base, R"("\A ahead")", longText), "longer than"},
        // 4. Simple against frequent.
        {"no frequent step", replaced(base, " frequent\n", "\n"), "more steps than the simple"},
        // Actions, repeat entries, references, syntax.
        {"destination road with the destination picture", replaced(base, "action 5 type 6 image 5",
                                                                   "action 5 type 6 image 6"),
         "destination picture"},
        {"action type against the code table", replaced(base, "action 6 type 7", "action 6 type 2"), "type differs"},
        {"an action of the turn table", base + "action 22 type 2 image 22 zh \"左\" en \"left\"\n", "maneuver table"},
        {"an action twice", base + "action 6 type 7 image 6 zh \"到达\" en \"arrived\"\n", "twice"},
        {"no repeat entry of group 3", replaced(base, "repeat 3 threshold 4000 band-limit 2500 repeat 2000\n", ""),
         "no repeat entry for group 3"},
        {"repeat entries of a group apart", base + "repeat 1 threshold 1 band-limit 3000 repeat 1\n", "apart"},
        {"unknown phrase", replaced(base, "phrase once extra", "phrase nothing extra"), "unknown phrase"},
        {"unknown road type", replaced(base, "single all", "single some"), "unknown road type"},
        {"a step outside a rule", "  step 0 window 0 level 1 phrase once\n" + base, "outside a rule"},
        {"misspelt step", replaced(base, "step 2000 window 300", "step 2000 windows 300"), "line 20"},
        {"a design value missing", replaced(base, "design tick-seconds 1.25\n", ""), "tick-seconds missing"},
        {"top speed missing", replaced(base, "design top-speed 130\n", ""), "top-speed missing"},
        {"a bad decimal", replaced(base, "tick-seconds 1.25", "tick-seconds 1.2.5"), "design NAME VALUE"},
        {"a fraction of a speed", replaced(base, "top-speed 130", "top-speed 130.5"), "whole number"},
        {"unterminated text", replaced(base, R"("\A now")", R"("\A now)"), "unterminated"},
        {"unknown entry", base + "rule fast\n", "unknown entry"},
    };
    for (const BadSource &c : cases) {
        sc::Source src;
        std::string error;
        EXPECT_FALSE(sc::parseSource(c.text, &src, &error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

// The window rule, from the driver's side, at its edges. In the base: T = 6 s,
// a tick 1.25 s, the top speed 130 km/h (a tick: 45.1 m); the slow turn rule
// (50 km/h) has its 200 m step in 50:200-246 and 0:200-230, a prompt begun at
// 200 m ending at 116.7 m, and the prompt at the turn in 0:15-80.
struct WindowCase {
    const char *what;
    std::string text;
    const char *refusal;   // nullptr: accepted
};

std::string twice(const std::string &text, const std::string &a, const std::string &b, const std::string &c,
                  const std::string &d)
{
    return replaced(replaced(text, a, b), c, d);
}

TEST(SoundcfgSource, WindowRuleFromTheDriversSide)
{
    const std::string base = kBase;
    const WindowCase cases[] = {
        // Heard true: above the step's tolerance (2000 + 300) the rounded car
        // distance is spoken, which is true there too.
        {"window above the tolerance, saved by the rounding", replaced(base, "extra 0:2000-2300", "extra 0:2000-2450"),
         nullptr},
        {"window wholly above the tolerance", replaced(base, "extra 0:1000-1150", "extra 0:1200-1300"), nullptr},
        // In the band of its step.
        {"window below its step", replaced(base, "extra 0:500-575", "extra 0:450-575"), "outside the step's band"},
        {"window reaching the step above", replaced(base, "extra 0:1000-1150", "extra 0:1000-2000"),
         "outside the step's band (frequent file)"},
        {"first window at the band limit", replaced(base, "extra 0:2000-2300", "extra 0:2000-3000"),
         "outside the step's band"},
        // A single rule may apply on any road: the lowest band limit (2500) bounds it.
        {"single window above the lowest band limit",
         replaced(base, "once extra 0:1000-1150", "once extra 0:1000-2600"), "outside the step's band"},
        {"a window with no distance lies anywhere in its band",
         replaced(base, "phrase once extra 0:1000-1150", "phrase once extra 0:1900-2400"), nullptr},
        // Wide enough to catch a full tick: the fastest at the top speed, a
        // slower one at the next faster window's speed (50 km/h: 17.4 m).
        {"fastest window one tick wide at the top speed", replaced(base, "extra 0:60-250", "extra 0:60-106"), nullptr},
        {"fastest window narrower than a tick at the top speed", replaced(base, "extra 0:60-250", "extra 0:60-105"),
         "narrower than a full tick: 1.25 s at 130 km/h"},
        {"fast window of a distance step too narrow", replaced(base, "extra 50:200-246", "extra 50:200-245"),
         "narrower than a full tick"},
        {"slower window one tick wide at the faster window's speed",
         replaced(base, "extra 0:200-230", "extra 0:200-218"), nullptr},
        {"slower window narrower than a tick at the faster window's speed",
         replaced(base, "extra 0:200-230", "extra 0:200-217"), "narrower than a full tick: 1.25 s at 50 km/h"},
        // Faster windows first, each slower one inside the one before it.
        {"slower window reaching below the faster one", replaced(base, "extra 0:200-230", "extra 0:199-230"),
         "reaching outside the faster one"},
        {"slower window reaching above the faster one", replaced(base, "extra 0:200-230", "extra 0:200-250"),
         "reaching outside the faster one"},
        {"window faster than the design speed", replaced(base, "extra 50:200-246", "extra 60:200-246"), "speed above"},
        {"the same speed twice", replaced(base, "extra 0:200-230", "extra 50:200-230"), "same speed twice"},
        // Prompts do not overlap: begun at 200 m at 50 km/h, a prompt ends at 116.7 m.
        {"nearer window below the end of the prompt", replaced(base, "extra 0:15-80 ", "extra 0:15-116 "), nullptr},
        {"nearer window reaching into the prompt", replaced(base, "extra 0:15-80 ", "extra 0:15-117 "),
         "prompts overlap: a 6 s prompt begun at 200 m at 50 km/h"},
        {"overlap at the design speed of a fast road", replaced(base, "extra 0:60-250", "extra 0:60-1801"),
         "prompts overlap: a 6 s prompt begun at 2000 m at 120 km/h"},
        // A main prompt begun at D + W (200 + 10 m) ends at 126.7 m.
        {"main prompt ending above the nearer window",
         twice(base, "window 90  level 2 phrase far extra 50:200-246 extra 0:200-230", "window 10  level 2 phrase far",
               "extra 0:15-80 ", "extra 0:15-126 "),
         nullptr},
        {"main prompt running into the nearer window",
         twice(base, "window 90  level 2 phrase far extra 50:200-246 extra 0:200-230", "window 10  level 2 phrase far",
               "extra 0:15-80 ", "extra 0:15-127 "),
         "main window: prompts overlap: a 6 s prompt begun at 210 m at 50 km/h"},
    };
    for (const WindowCase &c : cases) {
        sc::Source src;
        std::string error;
        const bool ok = sc::parseSource(c.text, &src, &error);
        if (c.refusal == nullptr) {
            EXPECT_TRUE(ok) << c.what << ": " << error;
        } else {
            EXPECT_FALSE(ok) << c.what;
            EXPECT_NE(error.find(c.refusal), std::string::npos) << c.what << ": " << error;
        }
    }
}

// ---- The authored configuration ----------------------------------------------------------

class SoundcfgAuthored : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        source_ = new sc::Source;
        loaded_ = sc::loadSource(NAVI_SOUND_SOURCE, source_, &error);
        error_ = error;
    }
    static void TearDownTestSuite()
    {
        delete source_;
        source_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(loaded_) << error_; }
    void TearDown() override { RouteSouEx_FreeSoundCfig(); }

    static sc::Source *source_;
    static bool loaded_;
    static std::string error_;
};
sc::Source *SoundcfgAuthored::source_ = nullptr;
bool SoundcfgAuthored::loaded_ = false;
std::string SoundcfgAuthored::error_;

// The drivable class and kind pairs of the road-code header: its car rows
// (class and kind before the roundabout and parking rules), the roundabout
// ring (class 4, kind 4) and parking aisles (service class, kind 6).
std::vector<std::pair<uint8_t, uint8_t>> drivablePairs()
{
    std::vector<std::pair<uint8_t, uint8_t>> out;
    for (const rc::HighwayCodes &row : rc::kHighways)
        if (row.use == rc::Use::Car) out.emplace_back(row.lineClass, row.kind);
    out.emplace_back(rc::kClassRoundabout, rc::kKindRoundabout);
    out.emplace_back(rc::kClassService, rc::kKindParking);
    return out;
}

TEST_F(SoundcfgAuthored, EveryDrivableRoadHasRulesAndKindZeroNone)
{
    const std::vector<uint8_t> kinds = {rc::kKindRoad, rc::kKindConnector, rc::kKindRoundabout,
                                        rc::kKindServiceArea, rc::kKindParking};
    const int32_t oneRoadTypes[] = {1, 4, 6, 8, 9, 10, 11, 12};
    for (bool frequent : {false, true}) {
        ASSERT_TRUE(load(sc::write(source_->model(frequent)), frequent));
        tagVMSOUSTEP *steps = nullptr;
        // Every class 1-11 with every drivable kind as the maneuver road, and
        // every kind but a connector as the road after it (the road after a
        // turn is the first that is not a connector).
        for (uint8_t ca = 1; ca <= 11; ++ca)
            for (uint8_t ka : kinds) {
                for (uint8_t cb = 1; cb <= 11; ++cb)
                    for (uint8_t kb : kinds) {
                        if (kb == rc::kKindConnector) continue;
                        EXPECT_GT(RouteSouEx_FindRoadSouProp(ca, ka, cb, kb, 2, 0, &steps), 0)
                            << "turn " << int(ca) << "/" << int(ka) << " -> " << int(cb) << "/" << int(kb);
                    }
                for (int32_t type : oneRoadTypes)
                    EXPECT_GT(RouteSouEx_FindRoadSouProp(ca, ka, 0, 0, static_cast<uint8_t>(type), 0, &steps), 0)
                        << "type " << type << " on " << int(ca) << "/" << int(ka);
                for (int32_t announced : {2, 4, 6, 8})
                    EXPECT_GT(RouteSouEx_FindRoadSouProp(ca, ka, 0, 0, RSX_RULE_TYPE_FOLLOW, announced, &steps), 0)
                        << "follow-on of type " << announced << " on " << int(ca) << "/" << int(ka);
            }
        // The pairs the map tools write are among them (a change of the
        // road-code table that adds a pair shows here).
        for (auto [c, k] : drivablePairs())
            for (auto [cb, kb] : drivablePairs()) {
                if (kb == rc::kKindConnector) continue;
                EXPECT_GT(RouteSouEx_FindRoadSouProp(c, k, cb, kb, 2, 0, &steps), 0) << int(c) << "/" << int(k);
            }
        // A next road of kind 0 finds no turn rule (its turn is not
        // announced), nor does a maneuver road of kind 0 or class 0.
        for (uint8_t c = 1; c <= 11; ++c) {
            EXPECT_EQ(RouteSouEx_FindRoadSouProp(c, 1, c, 0, 2, 0, &steps), 0) << int(c);
            EXPECT_EQ(RouteSouEx_FindRoadSouProp(c, 0, c, 1, 2, 0, &steps), 0) << int(c);
        }
        EXPECT_EQ(RouteSouEx_FindRoadSouProp(0, 1, 5, 1, 2, 0, &steps), 0);
        RouteSouEx_FreeSoundCfig();
    }
}

// The source's own rule matching (what the drive harness expects from) finds
// the rule the engine's search finds, in both files.
TEST_F(SoundcfgAuthored, SourceMatchingAgreesWithTheEngine)
{
    const uint16_t oneRoadTypes[] = {1, 4, 6, 8, 9, 10, 11, 12};
    for (bool frequent : {false, true}) {
        ASSERT_TRUE(load(sc::write(source_->model(frequent)), frequent));
        tagVMSOUSTEP *steps = nullptr;
        auto same = [&](const sc::RuleDef *rule, int32_t n, const std::string &what) {
            if (rule == nullptr) {
                EXPECT_EQ(n, 0) << what;
                return;
            }
            const std::vector<sc::StepDef> want = rule->stepsFor(frequent);
            ASSERT_EQ(n, static_cast<int32_t>(want.size())) << what;
            for (size_t k = 0; k < want.size(); ++k) {
                EXPECT_EQ(steps[k].usDistance, want[k].distance) << what;
                EXPECT_EQ(steps[k].usWindow, want[k].window) << what;
                EXPECT_EQ(steps[k].ucExtraCount, want[k].extras.size()) << what;
            }
        };
        for (uint8_t ca = 0; ca <= 12; ++ca)
            for (uint8_t ka = 0; ka <= 7; ++ka) {
                for (uint8_t cb : {0, 1, 3, 8, 11, 12})
                    for (uint8_t kb : {0, 1, 2, 4, 6}) {
                        const int32_t n = RouteSouEx_FindRoadSouProp(ca, ka, cb, kb, 2, 0, &steps);
                        same(source_->matchRule(sc::kRuleTurn, ca, ka, cb, kb), n,
                             "turn " + std::to_string(ca) + "/" + std::to_string(ka) + " -> " + std::to_string(cb) +
                                 "/" + std::to_string(kb));
                    }
                for (uint16_t type : oneRoadTypes) {
                    const int32_t n = RouteSouEx_FindRoadSouProp(ca, ka, 0, 0, static_cast<uint8_t>(type), 0, &steps);
                    same(source_->matchRule(type, ca, ka), n,
                         "type " + std::to_string(type) + " " + std::to_string(ca) + "/" + std::to_string(ka));
                }
                for (uint16_t announced : {2, 4, 6, 8}) {
                    const int32_t n = RouteSouEx_FindRoadSouProp(ca, ka, 0, 0, RSX_RULE_TYPE_FOLLOW, announced, &steps);
                    const sc::FollowDef *f = source_->matchFollow(announced, ca, ka);
                    ASSERT_EQ(n, f != nullptr ? static_cast<int32_t>(f->steps.size()) : 0);
                    for (int32_t k = 0; k < n; ++k)
                        EXPECT_EQ(steps[k].usDistance, f->steps[static_cast<size_t>(k)].distance);
                }
            }
        RouteSouEx_FreeSoundCfig();
    }
}

TEST_F(SoundcfgAuthored, TurnRulesFallEndWithFollowOnAndFrequentHasMore)
{
    ASSERT_TRUE(load(sc::write(source_->model(false)), false));
    const tagVMSOUCONFIG simple = *g_pstGuideSouConfig;
    std::vector<std::vector<tagVMSOUSTEP>> simpleSteps;
    for (uint8_t i = 0; i < simple.ucTurnRules; ++i)
    {
        const tagVMSOURULE &r = simple.apstRules[RSX_RULES_TURN][i];
        simpleSteps.emplace_back(r.pstSteps, r.pstSteps + r.ucStepCount);
    }
    RouteSouEx_FreeSoundCfig();
    ASSERT_TRUE(load(sc::write(source_->model(true)), true));
    const tagVMSOUCONFIG &frequent = *g_pstGuideSouConfig;
    ASSERT_EQ(frequent.ucTurnRules, simple.ucTurnRules);
    ASSERT_GT(frequent.ucTurnRules, 0);
    size_t simpleTotal = 0, frequentTotal = 0;
    for (uint8_t i = 0; i < frequent.ucTurnRules; ++i) {
        const tagVMSOURULE &r = frequent.apstRules[RSX_RULES_TURN][i];
        const std::vector<tagVMSOUSTEP> &s = simpleSteps[i];
        simpleTotal += s.size();
        frequentTotal += r.ucStepCount;
        // A far step and closer ones, falling; the last with the follow-on.
        ASSERT_GE(s.size(), 2u) << "rule " << int(i);
        EXPECT_EQ(s.back().ucFollowOn, 1) << "rule " << int(i);
        EXPECT_EQ(r.pstSteps[r.ucStepCount - 1].ucFollowOn, 1) << "rule " << int(i);
        for (uint8_t k = 1; k < r.ucStepCount; ++k)
            EXPECT_LT(r.pstSteps[k].usDistance, r.pstSteps[k - 1].usDistance) << "rule " << int(i);
        // The simple file's steps are the frequent file's, in order.
        size_t at = 0;
        for (uint8_t k = 0; k < r.ucStepCount && at < s.size(); ++k)
            if (r.pstSteps[k].usDistance == s[at].usDistance && r.pstSteps[k].usWindow == s[at].usWindow &&
                r.pstSteps[k].ucPhrase == s[at].ucPhrase && r.pstSteps[k].ucExtraCount == s[at].ucExtraCount)
                ++at;
        EXPECT_EQ(at, s.size()) << "rule " << int(i) << ": simple steps missing from the frequent file";
        // Every step can speak: a main window or an extra window.
        for (uint8_t k = 0; k < r.ucStepCount; ++k)
            EXPECT_TRUE(r.pstSteps[k].usWindow > 0 || r.pstSteps[k].ucExtraCount > 0) << "rule " << int(i);
    }
    EXPECT_GT(frequentTotal, simpleTotal);
}

// The authored windows from the driver's side. At every whole distance of
// every window of a step that speaks a distance, and over every main window,
// the distance guidance speaks (spoken_distance.h) lies within 15 % of it, and
// within 25 m, of the distance left. And the step's own distance is what the
// driver hears: at the start of each window and over the whole of a step's
// slowest window; a faster window reaches further only by what a tick at the
// top speed needs.
TEST_F(SoundcfgAuthored, EveryWindowSpeaksADistanceHeardTrue)
{
    // The tolerance, stated here apart from the header.
    auto tolerance = [](int32_t spoken) { return std::max(0.15 * spoken, 25.0); };
    auto heard = [&](int32_t d, int32_t spoken) { return std::abs(d - spoken) <= tolerance(spoken); };
    auto speaksDistance = [&](const std::string &phrase) {
        const int32_t i = source_->phraseIndex(phrase);
        if (i < 0) return false;
        const sc::PhraseDef &p = source_->phrases[static_cast<size_t>(i)];
        return p.zh.find("\\D") != std::string::npos || p.en.find("\\D") != std::string::npos;
    };
    const double tick = source_->topSpeed * source_->tickSeconds / 3.6;
    int32_t windows = 0, mains = 0;
    for (const sc::RuleDef &r : source_->rules) {
        const sc::RoadDef *a = source_->road(r.roadsA);
        ASSERT_NE(a, nullptr);
        for (const sc::StepDef &st : r.steps) {
            if (!speaksDistance(st.phrase)) continue;
            const std::string where = "line " + std::to_string(st.line);
            for (size_t j = 0; j < st.extras.size(); ++j) {
                const sc::Extra &e = st.extras[j];
                const std::string w = where + " window " + std::to_string(e.low) + "-" + std::to_string(e.high);
                ++windows;
                for (int32_t d = e.low; d <= e.high; ++d) {
                    const int32_t spoken = navi::rsx::spokenDistance(d, st.distance);
                    EXPECT_TRUE(heard(d, spoken)) << w << ": " << spoken << " m spoken at " << d << " m";
                    if (j + 1 == st.extras.size()) {
                        EXPECT_EQ(spoken, st.distance) << w << ": the slowest window speaks another distance at " << d;
                    }
                }
                EXPECT_EQ(navi::rsx::spokenDistance(e.low, st.distance), st.distance) << w;
                EXPECT_LE(e.high - e.low, std::max(tolerance(st.distance), std::ceil(tick))) << w;
            }
        }
        // Main windows: from D + W up to the top of the band, in each file.
        for (bool frequent : {false, true}) {
            int32_t upper = source_->bandBound(r.type, *a);
            for (const sc::StepDef &st : r.stepsFor(frequent)) {
                if (st.window > 0) {
                    ++mains;
                    for (int32_t d = st.distance + st.window; d < upper; ++d) {
                        const int32_t spoken = navi::rsx::spokenDistance(d, 0);
                        EXPECT_TRUE(heard(d, spoken)) << "line " << st.line << ": main prompt speaks " << spoken
                                                      << " m at " << d << " m";
                    }
                }
                upper = st.distance;
            }
        }
    }
    EXPECT_GT(windows, 40);
    EXPECT_GT(mains, 20);
}

TEST_F(SoundcfgAuthored, ActionsImagesAndCodeMap)
{
    ASSERT_TRUE(load(sc::write(source_->model(false)), false));
    const tagVMSOUCONFIG &c = *g_pstGuideSouConfig;
    ASSERT_GE(c.usActionCount, mc::kActionCount);
    auto word = [&](int32_t id, int lang) { return utf8Of(c.pstActions[id].apszWord[lang]); };

    // Turn rows: code -> action through the map, type and words as the table.
    for (const mc::ManeuverRow &row : mc::kManeuvers) {
        EXPECT_EQ(RouteSouEx_GetActionSouID(row.code), row.action) << row.textEn;
        EXPECT_EQ(RouteSouEx_GetActionSouType(row.action), row.actionType) << row.textEn;
        EXPECT_EQ(RouteSouEx_GetTurnImgID(row.action), row.image) << row.textEn;
        EXPECT_EQ(word(row.action, 0), row.textZh);
        EXPECT_EQ(word(row.action, 1), row.textEn);
    }
    // Facility rows: the types the composers dispatch on (1, 8-12).
    const int32_t facilityTypes[] = {8, 9, 10, 11, 12, 1};
    ASSERT_EQ(mc::kFacilityCount, 6u);
    for (size_t i = 0; i < mc::kFacilityCount; ++i) {
        const mc::FacilityRow &row = mc::kFacilities[i];
        EXPECT_EQ(RouteSouEx_GetActionSouID(row.code), row.action) << row.name;
        EXPECT_EQ(RouteSouEx_GetActionSouType(row.action), facilityTypes[i]) << row.name;
        EXPECT_EQ(RouteSouEx_GetTurnImgID(row.action), row.image) << row.name;
        EXPECT_EQ(word(row.action, 0), row.textZh);
        EXPECT_EQ(word(row.action, 1), row.textEn);
        EXPECT_EQ(mc::rowOfCode(row.code), nullptr) << "a facility code is not a row of the dbconfig table";
    }
    // The map holds exactly those rows, each once, and agrees with the
    // header's own look-up.
    ASSERT_EQ(c.usCodeMapCount, mc::kManeuverCount + mc::kFacilityCount);
    for (uint16_t i = 0; i < c.usCodeMapCount; ++i) {
        EXPECT_EQ(c.pstCodeMap[i].usAction, mc::actionOfCode(c.pstCodeMap[i].unCode));
        for (uint16_t k = 0; k < i; ++k) EXPECT_NE(c.pstCodeMap[k].unCode, c.pstCodeMap[i].unCode);
    }

    // Fixed ids: start, way points, destination road, at the destination.
    struct Fixed {
        uint32_t code;
        uint16_t action;
        int32_t type;
    };
    const Fixed fixed[] = {
        {mc::kCodeStart, 1, 13},         {mc::kCodeDestination, 5, 6},       {mc::kCodeFinalApproach, 6, 7},
        {mc::kCodeWayPointFirst, 11, 4}, {mc::kCodeWayPointLast, 15, 4},     {88, 13, 4},
        {mc::kCodeSameRoadTurnSide, 305, 2}, {mc::kCodeSameRoadTurn, 306, 2},
    };
    for (const Fixed &f : fixed) {
        EXPECT_EQ(RouteSouEx_GetActionSouID(f.code), f.action) << f.code;
        EXPECT_EQ(RouteSouEx_GetActionSouType(f.action), f.type) << f.action;
        EXPECT_FALSE(word(f.action, 0).empty()) << f.action;
        EXPECT_FALSE(word(f.action, 1).empty()) << f.action;
    }
    // The destination picture 6 on actions 6 and 99, not on 5.
    EXPECT_EQ(RouteSouEx_GetTurnImgID(6), 6);
    EXPECT_EQ(RouteSouEx_GetTurnImgID(99), 6);
    EXPECT_NE(RouteSouEx_GetTurnImgID(5), 6);
    // The way-point arrival word (id 3) for a way point right after a turn.
    EXPECT_FALSE(word(3, 0).empty());
    EXPECT_FALSE(word(3, 1).empty());
    // Same-road turns carry the U-turn words of the table (305 with the side
    // bit set: the right-hand words, whose side the U-turn wording drops).
    const mc::ManeuverRow *right = mc::rowOfCode(mc::codeOf(mc::Turn::UTurnRight));
    const mc::ManeuverRow *left = mc::rowOfCode(mc::codeOf(mc::Turn::UTurnLeft));
    ASSERT_NE(right, nullptr);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(word(305, 0), right->textZh);
    EXPECT_EQ(word(305, 1), right->textEn);
    EXPECT_EQ(word(306, 0), left->textZh);
    EXPECT_EQ(word(306, 1), left->textEn);
    // Past the table: nothing.
    EXPECT_EQ(RouteSouEx_GetActionSouType(c.usActionCount), 0);
}

// The turn picture every maneuver of the table shows, as the engine reads it
// from the authored configuration: one the turn list gives an entry of its
// own (a maneuver the driver acts on never disappears into the entry
// before), and one no other action of the configuration shows, so that the
// panel, the list and the icons tell the maneuvers apart.
TEST_F(SoundcfgAuthored, EveryManeuverPictureIsListedAndItsOwn)
{
    ASSERT_TRUE(load(sc::write(source_->model(false)), false));
    const tagVMSOUCONFIG &c = *g_pstGuideSouConfig;
    for (const mc::ManeuverRow &row : mc::kManeuvers) {
        const uint16_t picture = RouteSouEx_GetTurnImgID(row.action);
        EXPECT_TRUE(mc::turnListShows(picture)) << row.textEn << ": picture " << picture;
        EXPECT_TRUE(row.listed) << row.textEn;
        for (uint16_t a = 0; a < c.usActionCount; ++a) {
            if (a == row.action) continue;
            EXPECT_NE(RouteSouEx_GetTurnImgID(a), picture) << row.textEn << " shares its picture with action " << a;
        }
    }
}

TEST_F(SoundcfgAuthored, ArrivalValuesRepeatGroupsAndPhrases)
{
    ASSERT_TRUE(load(sc::write(source_->model(false)), false));
    const tagVMSOUCONFIG &c = *g_pstGuideSouConfig;
    // The destination step is the final-approach distance: two one-second
    // ticks at 90 km/h fit inside it.
    EXPECT_GE(c.stDestArrive.usDistance, 2 * 90 / 3.6);
    EXPECT_GE(c.stWayArrive.usDistance, 2 * 90 / 3.6);
    EXPECT_GT(c.nArriveDis1, 0);
    EXPECT_GT(c.nArriveDis2, 0);
    EXPECT_GT(c.nPlaceDis, 0);
    for (const tagVMSOUSTEP *step : {&c.stWayArrive, &c.stDestArrive}) {
        ASSERT_LT(step->ucPhrase, c.usPhraseCount);
        const std::string zh = utf8Of(c.pstPhrases[step->ucPhrase].apszText[0]);
        EXPECT_NE(zh.find("\\A"), std::string::npos) << zh;
        EXPECT_NE(zh.find("\\P"), std::string::npos) << zh;
    }
    // Every group has its entries, and the repeat index of each class lands on
    // an entry of its own group, near and far.
    for (uint8_t cls = 1; cls <= 20; ++cls)
        for (int32_t d : {100, 50000}) {
            const int32_t i = RouteSouEx_GetRepDisIdx(cls, d);
            ASSERT_GE(i, 0);
            ASSERT_LT(i, c.usRepDisCount);
            EXPECT_EQ(c.pstRepDis[i].ucGroup, cls <= 2 ? cls : 3) << int(cls) << " at " << d;
            EXPECT_GT(c.pstRepDis[i].nRepeat, 0);
        }
    // Every first step of a turn rule lies below the band limit of its
    // classes' groups: the steps speak before the follow-the-road prompt ends.
    for (uint8_t i = 0; i < c.ucTurnRules; ++i) {
        const tagVMSOURULE &r = c.apstRules[RSX_RULES_TURN][i];
        for (uint8_t k = 0; k < r.ucClassesACount; ++k) {
            const int32_t limit = c.pstRepDis[RouteSouEx_GetRepDisIdx(r.pucClassesA[k], 100)].nBandLimit;
            for (uint8_t j = 0; j < r.pstSteps[0].ucExtraCount; ++j)
                EXPECT_LT(r.pstSteps[0].astExtra[j].usHigh, limit) << "rule " << int(i);
            EXPECT_LT(r.pstSteps[0].usDistance + r.pstSteps[0].usWindow, limit) << "rule " << int(i);
        }
    }
    // Phrases: both languages for every phrase but the empty one.
    for (uint16_t i = 0; i < c.usPhraseCount; ++i) {
        const std::string zh = utf8Of(c.pstPhrases[i].apszText[0]), en = utf8Of(c.pstPhrases[i].apszText[1]);
        EXPECT_EQ(zh.empty(), en.empty()) << i;
    }
}

TEST_F(SoundcfgAuthored, SimpleAndFrequentShareEverythingButSteps)
{
    const sc::Config s = source_->model(false), f = source_->model(true);
    EXPECT_FALSE(s.frequent);
    EXPECT_TRUE(f.frequent);
    // A guided route keeps the action ids and links it took at its start when
    // the frequency parameter swaps the file: everything but steps is equal.
    const std::vector<uint8_t> a = sc::write(s), b = sc::write(f);
    ASSERT_TRUE(load(a, false));
    const tagVMSOUCONFIG one = *g_pstGuideSouConfig;
    std::vector<std::string> words;
    for (uint16_t i = 0; i < one.usActionCount; ++i)
        words.push_back(utf8Of(one.pstActions[i].apszWord[0]) + "|" + utf8Of(one.pstActions[i].apszWord[1]) + "|" +
                        std::to_string(one.pstActions[i].nType) + "|" + std::to_string(one.pstActions[i].usImage));
    std::vector<std::string> phrases;
    for (uint16_t i = 0; i < one.usPhraseCount; ++i)
        phrases.push_back(utf8Of(one.pstPhrases[i].apszText[0]) + "|" + utf8Of(one.pstPhrases[i].apszText[1]));
    std::vector<std::pair<uint32_t, uint16_t>> map;
    for (uint16_t i = 0; i < one.usCodeMapCount; ++i)
        map.emplace_back(one.pstCodeMap[i].unCode, one.pstCodeMap[i].usAction);
    RouteSouEx_FreeSoundCfig();

    ASSERT_TRUE(load(b, true));
    const tagVMSOUCONFIG &two = *g_pstGuideSouConfig;
    EXPECT_EQ(two.ucFrequent, 1);
    ASSERT_EQ(two.usActionCount, one.usActionCount);
    for (uint16_t i = 0; i < two.usActionCount; ++i)
        EXPECT_EQ(utf8Of(two.pstActions[i].apszWord[0]) + "|" + utf8Of(two.pstActions[i].apszWord[1]) + "|" +
                      std::to_string(two.pstActions[i].nType) + "|" + std::to_string(two.pstActions[i].usImage),
                  words[i]);
    ASSERT_EQ(two.usPhraseCount, one.usPhraseCount);
    for (uint16_t i = 0; i < two.usPhraseCount; ++i)
        EXPECT_EQ(utf8Of(two.pstPhrases[i].apszText[0]) + "|" + utf8Of(two.pstPhrases[i].apszText[1]), phrases[i]);
    ASSERT_EQ(two.usCodeMapCount, one.usCodeMapCount);
    for (uint16_t i = 0; i < two.usCodeMapCount; ++i) {
        EXPECT_EQ(two.pstCodeMap[i].unCode, map[i].first);
        EXPECT_EQ(two.pstCodeMap[i].usAction, map[i].second);
    }
    EXPECT_EQ(two.usRepDisCount, one.usRepDisCount);
    EXPECT_EQ(two.stDestArrive.usDistance, one.stDestArrive.usDistance);
    EXPECT_EQ(two.stWayArrive.usDistance, one.stWayArrive.usDistance);
    EXPECT_EQ(two.nArriveDis1, one.nArriveDis1);
    EXPECT_EQ(two.nArriveDis2, one.nArriveDis2);
    EXPECT_EQ(two.nPlaceDis, one.nPlaceDis);
    const uint8_t tagVMSOUCONFIG::*counts[] = {&tagVMSOUCONFIG::ucTurnRules,   &tagVMSOUCONFIG::ucSingleRules,
                                              &tagVMSOUCONFIG::ucWayPointRules, &tagVMSOUCONFIG::ucDestinationRules,
                                              &tagVMSOUCONFIG::ucFollowRules, &tagVMSOUCONFIG::ucType8Rules,
                                              &tagVMSOUCONFIG::ucType9Rules,  &tagVMSOUCONFIG::ucType10Rules,
                                              &tagVMSOUCONFIG::ucType11Rules, &tagVMSOUCONFIG::ucType12Rules};
    for (auto m : counts) {
        EXPECT_EQ(two.*m, one.*m);
        EXPECT_GT(two.*m, 0);
    }
}

// The build step: both files in the data set are the writer's output of the
// authored source, and the engine reads them.
TEST_F(SoundcfgAuthored, DefaultDataSetHoldsTheAuthoredFiles)
{
    const std::string dir = NAVI_SOUND_RES;
    for (bool frequent : {false, true}) {
        const std::string path = dir + (frequent ? RSX_FILE_FREQUENT : RSX_FILE_SIMPLE);
        const std::vector<uint8_t> bytes = readBytes(path);
        ASSERT_FALSE(bytes.empty()) << path;
        EXPECT_EQ(bytes, sc::write(source_->model(frequent))) << path;
        EXPECT_EQ(RouteSouEx_ReadSoundCfigFile(path.c_str(), frequent ? 1 : 0), 1) << path;
        ASSERT_NE(g_pstGuideSouConfig, nullptr);
        EXPECT_EQ(g_pstGuideSouConfig->ucFrequent, frequent ? 1 : 0);
        EXPECT_GE(g_pstGuideSouConfig->usActionCount, mc::kActionCount);
        RouteSouEx_FreeSoundCfig();
    }
}

// ---- The command ----------------------------------------------------------------------------

// A writer-made configuration with the band example's numbers, dumped.
TEST(SoundcfgCommand, DumpPrintsWhatTheEngineRead)
{
    sc::Config c;
    c.roadTypes = {{0x5u, 0x1u}, {0x7FFu, 0x3Bu}};   // classes {1,3} kind 1; classes 1-11
    sc::Step far;
    far.distance = 2000;
    far.window = 500;
    far.phrase = 1;
    far.level = 1;
    far.extras = {{0, 2000, 2200}};
    sc::Step near;
    near.distance = 500;
    near.phrase = 1;
    near.level = 2;
    near.followOn = true;
    near.extras = {{0, 500, 600}};
    c.steps = {far, near};
    c.sections = {{2, {{1, 2, {1, 2}}}}};
    c.follow = {{2, 2, {{300, 0}, {0, 1}}}};
    c.phrases = {{{"", ""}}, {{"前方\\D\\A", "In \\D, \\A"}}};
    c.actions.assign(307, sc::Action{0, 0, {"", ""}});
    c.actions[22] = {2, 22, {"左转", "turn left"}};
    c.codeMap = {{mc::codeOf(mc::Turn::Left), 22}};
    c.repeat = {{1, 8000, 3000, 5000}, {3, 4000, 2500, 2000}};
    c.wayArrive = {100, 0, 1};
    c.destArrive = {50, 1, 1};
    c.arrive1 = 50;
    c.arrive2 = 20;
    c.place = 100;

    std::ostringstream out;
    ASSERT_TRUE(sc::dump(sc::write(c), out));
    const std::string text = out.str();
    const char *const expected[] = {
        "rules type 2 (turn): 1\n",
        "  rule 0: classes {1,3} kinds {1} -> classes {1,2,3,4,5,6,7,8,9,10,11} kinds {1,2,4,5,6}\n",
        "    step 0: distance 2000 window 500 level 1 phrase 1 extra 0:2000-2200\n",
        "    step 1: distance 500 window 0 level 2 phrase 1 follow-on extra 0:500-600\n",
        "rules follow-on: 1\n",
        "  rule 0: announces type 2 classes {1,2,3,4,5,6,7,8,9,10,11} kinds {1,2,4,5,6}\n",
        "    step 0: distance 300 window 0 level 0 phrase 0\n",
        "  entry 0: group 1 threshold 8000 band-limit 3000 repeat 5000\n",
        "  entry 1: group 3 threshold 4000 band-limit 2500 repeat 2000\n",
        "arrival waypoint: distance 100 follow-on 0 phrase 1\n",
        "arrival destination: distance 50 follow-on 1 phrase 1\n",
        "arrival distances: first 50 second 20 place 100\n",
        "code map: 1\n",
        "actions: 307 (unused ids left out)\n",
        "  action 22: type 2 image 22 zh \"左转\" en \"turn left\"\n",
        "  phrase 1: zh \"前方\\D\\A\" en \"In \\D, \\A\"\n",
    };
    for (const char *line : expected) EXPECT_NE(text.find(line), std::string::npos) << line << "\n---\n" << text;
    EXPECT_EQ(g_pstGuideSouConfig, nullptr) << "the dump frees what it loaded";

    // A file the engine refuses is reported, not printed.
    std::ostringstream refused;
    sc::Lies lies;
    lies.truncate = 200;
    EXPECT_FALSE(sc::dump(sc::write(c, lies), refused));
    EXPECT_NE(refused.str().find("refused"), std::string::npos);
}

std::string tempDir()
{
    char tmpl[] = "/tmp/soundcfg-test-XXXXXX";
    const char *dir = mkdtemp(tmpl);
    return dir != nullptr ? std::string(dir) + "/" : std::string();
}

int run(const std::string &args)
{
    return std::system((std::string(SOUNDCFG_EXE) + " " + args + " >/dev/null 2>&1").c_str());
}

TEST(SoundcfgCommand, SrcWritesBothFilesAndRefusesBadSources)
{
    const std::string dir = tempDir();
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(run(std::string("--src ") + NAVI_SOUND_SOURCE + " --out " + dir), 0);
    sc::Source src;
    std::string error;
    ASSERT_TRUE(sc::loadSource(NAVI_SOUND_SOURCE, &src, &error)) << error;
    EXPECT_EQ(readBytes(dir + RSX_FILE_SIMPLE), sc::write(src.model(false)));
    EXPECT_EQ(readBytes(dir + RSX_FILE_FREQUENT), sc::write(src.model(true)));
    EXPECT_EQ(run("--dump " + dir + RSX_FILE_FREQUENT), 0);

    // A source that breaks a check writes nothing and fails.
    const std::string bad = dir + "bad.txt";
    {
        std::ofstream out(bad);
        out << replaced(kBase, " frequent\n", "\n");
    }
    const std::string badOut = dir + "bad/";
    ASSERT_TRUE(std::filesystem::create_directories(badOut));
    EXPECT_NE(run("--src " + bad + " --out " + badOut), 0);
    EXPECT_TRUE(readBytes(badOut + RSX_FILE_SIMPLE).empty());
    EXPECT_NE(run("--src " + dir + "missing.txt --out " + badOut), 0);
    EXPECT_NE(run("--dump " + bad), 0);          // not a configuration
    EXPECT_NE(run("--dump " + dir + "missing"), 0);
    EXPECT_NE(run("--frobnicate"), 0);
    std::filesystem::remove_all(dir);
}

}  // namespace
