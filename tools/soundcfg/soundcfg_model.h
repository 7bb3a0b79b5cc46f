// The content of a sound configuration file as plain C++ values: what the
// source reader builds and the writer turns into bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace navi::soundcfg {
struct RoadType { uint32_t classMask = 0, kindMask = 0; };        // bit k-1 = value k
struct Extra { uint16_t speed = 0, low = 0, high = 0; };
struct Step { uint16_t distance = 0, window = 0, phrase = 0; uint8_t level = 0; bool followOn = false;
              std::vector<Extra> extras; };
struct Rule { uint16_t typeA = 0, typeB = 0; std::vector<int16_t> steps; };   // 1-based step indexes
struct Section { uint16_t type = 0; std::vector<Rule> rules; };
struct FollowStep { uint16_t distance = 0, phrase = 0; };
struct FollowRule { uint16_t type = 0, typeA = 0; std::vector<FollowStep> steps; };
struct Action { uint16_t type = 0, image = 0; std::vector<std::string> words; };   // UTF-8, one per language
struct Phrase { std::vector<std::string> text; };
struct Repeat { uint8_t group = 0; int32_t threshold = 0, bandLimit = 0, repeat = 0; };
struct ArriveStep { uint16_t distance = 0, followOn = 0; uint32_t phrase = 0; };
struct CodeMap { uint32_t code = 0; uint16_t action = 0; };
struct Config {
    bool frequent = false;
    std::vector<uint32_t> languages{0, 1};
    std::vector<RoadType> roadTypes; std::vector<Step> steps; std::vector<CodeMap> codeMap;
    std::vector<Section> sections; std::vector<Action> actions; std::vector<Phrase> phrases;
    std::vector<FollowRule> follow; std::vector<Repeat> repeat;
    ArriveStep wayArrive, destArrive; int32_t arrive1 = 0, arrive2 = 0, place = 0;
};
// Hostile variants: each field breaks one thing of the written file.
struct Lies {
    int32_t section = -1;          // head offset (112..156) whose section offset is replaced by offsetValue
    uint32_t offsetValue = 0;
    int32_t countSection = -1;     // head offset whose section count gets countDelta added
    int32_t countDelta = 0;
    uint32_t truncate = 0;         // cut the file to this many bytes (0: whole)
    int32_t textLengthDelta = 0;   // added to the last action text's length byte (a text past the end)
};
std::vector<uint8_t> write(const Config &c, const Lies &lies = {});
}
