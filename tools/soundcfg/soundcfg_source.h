// The readable source of the sound configuration (data/sound/soundcfg.txt):
// road types with their design speeds, phrases in Chinese and English, the
// prompt rules with their steps, follow-on rules, repeat distances, arrival
// steps and the actions the maneuver-code table does not give. The reader
// runs the authoring checks (placeholders per composer; every window heard
// true, inside its band, wide enough to catch a tick and clear of the next
// step's prompt at the design speeds; the format's limits, simple against
// frequent) and refuses a source that breaks one; model() turns an accepted source into the
// Config of the simple or the frequent file (tools/soundcfg/soundcfg_model.h).
//
// The code map and the words of the maneuver-table and facility actions come
// from Engine/guide/maneuvercodes.h, never from the source.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/soundcfg/soundcfg_model.h"

namespace navi::soundcfg {

// A named road type: the classes and kinds it covers and the speed (km/h)
// the window checks assume on it.
struct RoadDef {
    std::string name;
    uint32_t classMask = 0, kindMask = 0;   // bit k-1 = value k
    int32_t speed = 0;
    bool hasClass(uint32_t c) const { return c >= 1 && c <= 31 && (classMask >> (c - 1) & 1u) != 0; }
    bool hasKind(uint32_t k) const { return k >= 1 && k <= 31 && (kindMask >> (k - 1) & 1u) != 0; }
};

struct PhraseDef {
    std::string name;
    std::string zh, en;   // language 0, language 1
};

struct StepDef {
    uint16_t distance = 0, window = 0;
    uint8_t level = 0;
    std::string phrase;
    bool followOn = false;
    bool frequentOnly = false;   // only in frequentsoundinfo.dat
    std::vector<Extra> extras;   // fastest first
    int line = 0;
};

// Rule types as the file's sections give them.
inline constexpr uint16_t kRuleSingle = 1, kRuleTurn = 2, kRuleWayPoint = 4, kRuleDestination = 6, kRuleToll = 8,
                          kRuleServiceArea = 9, kRuleFacility10 = 10, kRuleFacility11 = 11, kRuleFacility12 = 12;

struct RuleDef {
    uint16_t type = 0;         // kRule*
    std::string roadsA, roadsB; // road-type names (B: turn rules only)
    std::vector<StepDef> steps;
    int line = 0;
    // The steps of the rule in the simple or the frequent file.
    std::vector<StepDef> stepsFor(bool frequent) const;
};

struct FollowStepDef {
    uint16_t distance = 0;
    std::string phrase;
};

// A follow-on rule: type = the action type of the maneuver announced.
struct FollowDef {
    uint16_t type = 0;
    std::string roads;
    std::vector<FollowStepDef> steps;
    int line = 0;
};

struct ArriveDef {
    uint16_t distance = 0;
    bool followOn = false;
    std::string phrase;
};

// An action the source lists (the ones the maneuver-code table does not give).
struct ActionDef {
    uint16_t id = 0, type = 0, image = 0;
    std::string zh, en;
    int line = 0;
};

struct Source {
    int32_t promptSeconds = 0;   // longest prompt at normal speaking rate
    int32_t arriveSpeed = 0;     // km/h the arrival distances must hold two one-second ticks at
    double tickSeconds = 0;      // time between two full ticks of guidance (a window must catch one)
    int32_t topSpeed = 0;        // km/h the fastest window of a step must catch a tick at
    std::vector<RoadDef> roads;
    std::vector<PhraseDef> phrases;
    std::vector<RuleDef> rules;        // source order (first match wins within a type)
    std::vector<FollowDef> follow;
    std::vector<Repeat> repeat;
    ArriveDef wayArrive, destArrive;
    int32_t arrive1 = 0, arrive2 = 0, place = 0;
    std::vector<ActionDef> actions;

    const RoadDef *road(const std::string &name) const;
    // 0-based phrase index (the file's numbering), -1 unknown.
    int32_t phraseIndex(const std::string &name) const;
    // The band limit below which every window of a rule of this type on road
    // type A must lie: the smallest band limit of the repeat groups the rule's
    // A classes fall in (turn, way point, destination, toll: the announced road
    // is the maneuver road), of every group for single and facility rules (the
    // maneuver behind them may lie on any road). INT32_MAX without entries.
    int32_t bandBound(uint16_t type, const RoadDef &a) const;
    // The rule the engine's search finds, matched here from the source: the
    // first rule of the type whose road type A holds classA and kindA (and,
    // for turn rules, whose B holds classB and kindB); nullptr none. The drive
    // harness reads its expectations through this.
    const RuleDef *matchRule(uint16_t type, uint32_t classA, uint32_t kindA, uint32_t classB = 0,
                             uint32_t kindB = 0) const;
    // The first follow-on rule announcing an action type on a road of this class and kind.
    const FollowDef *matchFollow(uint16_t announcedType, uint32_t roadClass, uint32_t kind) const;
    // The file's content (steps of the simple or the frequent file).
    Config model(bool frequent) const;
};

// Repeat-distance group of a road class: 1 and 2 stay, every other class is 3.
constexpr uint8_t repeatGroup(uint32_t roadClass)
{
    return static_cast<uint8_t>(roadClass == 1 || roadClass == 2 ? roadClass : 3);
}

// Reads and checks a source text; false with a message ("line N: ..." where a
// line is to blame) naming the first fault.
bool parseSource(const std::string &text, Source *out, std::string *error);
// The same for a file.
bool loadSource(const std::string &path, Source *out, std::string *error);
// The authoring checks alone (parseSource runs them).
bool checkSource(const Source &src, std::string *error);

// Writes simplesoundinfo.dat and frequentsoundinfo.dat into dir (which must
// exist); false with a message when a file cannot be written.
bool writeFiles(const Source &src, const std::string &dir, std::string *error);

}  // namespace navi::soundcfg
