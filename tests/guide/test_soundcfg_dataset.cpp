// The authored sound configuration inside the engine: guide_Init with the
// data set's resource folder (navi-data/PathorRes/) loads it through the real
// loader and the prompt-frequency parameter swaps the two files; and every
// authored rule, run through the engine's band rule on a steady approach,
// speaks each of its steps once, in order, each prompt ending before the
// next begins and each distance spoken heard true.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/frame/base/gstring.h"
#include "Engine/guide/kernel/guide.h"
#include "Engine/guide/kernel/guide_types.h"
#include "Engine/guide/kernel/rsx_config.h"
#include "Engine/guide/prompt/rsx_common.h"
#include "Engine/guide/prompt/spoken_distance.h"
#include "tests/fakes/fake_recorder.h"
#include "tools/soundcfg/soundcfg_dump.h"
#include "tools/soundcfg/soundcfg_source.h"
#include "tools/soundcfg/soundcfg_write.h"

namespace {

namespace sc = navi::soundcfg;

std::string described()
{
    std::ostringstream out;
    if (g_pstGuideSouConfig != nullptr) sc::describe(*g_pstGuideSouConfig, out);
    return out.str();
}

TEST(SoundcfgDataSet, GuideInitFindsTheAuthoredFilesAndTheFrequencySwapsThem)
{
    // What each file must load as: the source's models through the same reader.
    sc::Source src;
    std::string error;
    ASSERT_TRUE(sc::loadSource(NAVI_SOUND_SOURCE, &src, &error)) << error;
    std::string expected[2];
    for (int frequent : {0, 1}) {
        const std::vector<uint8_t> bytes = sc::write(src.model(frequent != 0));
        ASSERT_EQ(RouteSouEx_ParseSoundCfig(bytes.data(), static_cast<uint32_t>(bytes.size()), frequent), 1);
        expected[frequent] = described();
        RouteSouEx_FreeSoundCfig();
    }
    ASSERT_NE(expected[0], expected[1]);

    navi::fake::reset();
    tagGINITPATHS paths{};
    Gutf8towcs(paths.szPath[GINITPATH_RES], GMAX_PATH - 1, NAVI_SOUND_RES);
    ASSERT_EQ(guide_Init(&paths), GUIDE_OK);
    // The real loader ran, not the stand-in.
    EXPECT_EQ(navi::fake::callCount("RouteSouEx_ReadSoundCfig"), 0);
    ASSERT_NE(g_pstGuideSouConfig, nullptr);
    // The default prompt kinds ask for the frequent file.
    const bool frequentFirst = (g_pstGuideParam->ucPromptKinds & 1u) != 0;
    EXPECT_EQ(described(), expected[frequentFirst ? 1 : 0]);
    EXPECT_EQ(guide_SetParam(GUIDE_PARAM_PROMPT_FREQ, frequentFirst ? 0 : 1), GUIDE_OK);
    EXPECT_EQ(described(), expected[frequentFirst ? 0 : 1]);
    EXPECT_EQ(guide_SetParam(GUIDE_PARAM_PROMPT_FREQ, frequentFirst ? 1 : 0), GUIDE_OK);
    EXPECT_EQ(described(), expected[frequentFirst ? 1 : 0]);
    guide_Uninit();
}

// A resource folder without the files leaves an empty configuration.
TEST(SoundcfgDataSet, MissingFilesLeaveAnEmptyConfiguration)
{
    tagGINITPATHS paths{};
    Gutf8towcs(paths.szPath[GINITPATH_RES], GMAX_PATH - 1, "/nonexistent-sound-folder/");
    ASSERT_EQ(guide_Init(&paths), GUIDE_OK);
    ASSERT_NE(g_pstGuideSouConfig, nullptr);
    EXPECT_EQ(g_pstGuideSouConfig->usActionCount, 0);
    EXPECT_EQ(g_pstGuideSouConfig->ucTurnRules, 0);
    EXPECT_EQ(RouteSouEx_GetActionSouType(22), 0);
    guide_Uninit();
}

// How a composer runs the band rule for a rule type: its mask bits, whether
// its far action is the follow-the-road prompt (which spends the main bit),
// and whether a main prompt needs the car inside the first step.
struct Composer {
    uint16_t type;
    int list;
    int32_t mainBit, extraBase;
    bool followRoad, mainBelowFirst;
};
constexpr Composer kComposers[] = {
    {sc::kRuleTurn, RSX_RULES_TURN, 0, 1, true, false},
    {sc::kRuleSingle, RSX_RULES_SINGLE, 0, 1, false, false},
    {sc::kRuleWayPoint, RSX_RULES_WAYPOINT, 8, 9, true, false},
    {sc::kRuleDestination, RSX_RULES_DESTINATION, 8, 9, true, false},
    {sc::kRuleToll, RSX_RULES_TYPE8, 16, 17, true, false},
    {sc::kRuleServiceArea, RSX_RULES_TYPE9, 8, 9, false, true},
    {sc::kRuleFacility10, RSX_RULES_TYPE10, 8, 9, false, true},
    {sc::kRuleFacility11, RSX_RULES_TYPE11, 8, 9, false, true},
    {sc::kRuleFacility12, RSX_RULES_TYPE12, 8, 9, false, true},
};

struct Spoken {
    navi::rsx::Band band;
    int32_t d;
};

// A car approaching from beyond the band limit at kmh, one full tick every
// tickSeconds (the first tick offset by phase of a tick), the learned class
// speed equal to the car's; the prompts the band rule gives.
std::vector<Spoken> approach(const tagVMSOURULE &rule, const Composer &c, int32_t bandLimit, int32_t kmh,
                             double tickSeconds, double phase)
{
    std::vector<Spoken> out;
    uint32_t mask = 0;
    const double tick = kmh / 3.6 * tickSeconds;
    for (double x = bandLimit + 50 + phase * tick; x >= 0; x -= tick) {
        const int32_t d = static_cast<int32_t>(x);
        const navi::rsx::Band b = navi::rsx::bandRule(rule.pstSteps, rule.ucStepCount, d, &mask, c.mainBit,
                                                      c.extraBase, kmh, bandLimit, c.mainBelowFirst);
        if (b.kind == navi::rsx::Band::Far) {
            if (c.followRoad) mask |= 1u << c.mainBit;
        } else if (b.kind != navi::rsx::Band::None) {
            out.push_back(Spoken{b, d});
        }
    }
    return out;
}

// Up to the top speed every step is caught by a tick; up to the road's
// design speed the prompts do not overlap. The distance a prompt speaks is
// the one guidance speaks (spoken_distance.h), checked against the distance
// left with the tolerance stated here: within 15 % of the spoken distance,
// and within 25 m.
TEST(SoundcfgDataSet, AuthoredStepsEachSpeakOnceAndInTurnOnASteadyApproach)
{
    sc::Source src;
    std::string error;
    ASSERT_TRUE(sc::loadSource(NAVI_SOUND_SOURCE, &src, &error)) << error;
    const double T = src.promptSeconds;
    std::vector<int32_t> speeds = {20, 30, 50, 70, 90, 120};
    speeds.push_back(src.topSpeed);
    int32_t heardChecked = 0;
    for (bool frequent : {false, true}) {
        const std::vector<uint8_t> bytes = sc::write(src.model(frequent));
        ASSERT_EQ(RouteSouEx_ParseSoundCfig(bytes.data(), static_cast<uint32_t>(bytes.size()), frequent), 1);
        const tagVMSOUCONFIG &cfg = *g_pstGuideSouConfig;
        for (const Composer &c : kComposers) {
            std::vector<const sc::RuleDef *> defs;
            for (const sc::RuleDef &r : src.rules)
                if (r.type == c.type) defs.push_back(&r);
            const uint8_t counts[] = {cfg.ucTurnRules,  cfg.ucSingleRules, cfg.ucWayPointRules, cfg.ucDestinationRules,
                                      cfg.ucType9Rules, cfg.ucType8Rules,  cfg.ucType10Rules,   cfg.ucType11Rules,
                                      cfg.ucType12Rules};
            ASSERT_EQ(counts[c.list], defs.size()) << "type " << c.type;
            for (size_t i = 0; i < defs.size(); ++i) {
                const tagVMSOURULE &rule = cfg.apstRules[c.list][i];
                const sc::RoadDef *a = src.road(defs[i]->roadsA);
                ASSERT_NE(a, nullptr);
                const int32_t limit = src.bandBound(c.type, *a);
                const std::vector<sc::StepDef> steps = defs[i]->stepsFor(frequent);
                ASSERT_EQ(steps.size(), rule.ucStepCount);
                for (int32_t kmh : speeds) {
                    for (double phase : {0.0, 0.37, 0.71}) {
                        const std::vector<Spoken> spoken = approach(rule, c, limit, kmh, src.tickSeconds, phase);
                        const std::string where = "line " + std::to_string(defs[i]->line) + " at " +
                                                  std::to_string(kmh) + " km/h" + (frequent ? " (frequent)" : "");
                        ASSERT_EQ(spoken.size(), rule.ucStepCount) << where;
                        for (size_t k = 0; k < spoken.size(); ++k) {
                            const int32_t d = spoken[k].d;
                            EXPECT_EQ(spoken[k].band.kind, navi::rsx::Band::Extra) << where;
                            EXPECT_EQ(spoken[k].band.step, static_cast<int32_t>(k)) << where;
                            EXPECT_GE(d, rule.pstSteps[k].usDistance) << where;
                            const bool speaksDistance =
                                src.phrases[static_cast<size_t>(src.phraseIndex(steps[k].phrase))].zh.find("\\D") !=
                                std::string::npos;
                            if (speaksDistance) {
                                ++heardChecked;
                                const int32_t said = navi::rsx::spokenDistance(d, rule.pstSteps[k].usDistance);
                                EXPECT_LE(std::abs(d - said), std::max(0.15 * said, 25.0))
                                    << where << " step " << k << ": " << said << " m spoken at " << d << " m";
                            }
                            // Spoken at the car's speed, the prompt ends before the next one begins.
                            if (kmh <= a->speed && k + 1 < spoken.size()) {
                                EXPECT_GE(d - kmh / 3.6 * T, spoken[k + 1].d) << where << " step " << k;
                            }
                        }
                    }
                }
            }
        }
        RouteSouEx_FreeSoundCfig();
    }
    EXPECT_GT(heardChecked, 0);
}

}  // namespace
