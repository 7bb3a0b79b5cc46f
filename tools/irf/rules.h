// Writers of the rule sections (layouts in speech/engine/data/sy_layouts.h):
// the text-normalisation rule packs, the polyphone rules, the rhythm rules
// and the rhythm merge rules.
//
// Each takes plain records and returns the section's bytes, or nothing and a
// message when the section cannot hold them (an offset past its 16-bit or
// 15-bit field, a count past its byte field, a value past its nibble). The
// writers lay out; they do not judge what the rules mean.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace navi::irf {

// ---- Normalisation rule pack ----

struct RuleTerminal {
    uint8_t priority = 0;
    std::vector<uint8_t> actions;  // the action program (at most 255 bytes)
};

struct RuleNode {
    uint8_t token = 0;     // token index from the window start (0..14)
    uint8_t test = 0;      // test kind 0..14
    uint8_t op = 0;        // comparison operator 0..15
    // The datum: a test string (written once per rule, the datum is its
    // offset) or a number; at most one of them.
    std::optional<std::vector<uint8_t>> text;
    std::optional<uint16_t> number;
    std::optional<RuleTerminal> terminal;
    std::vector<RuleNode> children;  // at most 255, laid consecutively
};

struct RulePack {
    uint16_t head = 0;             // bytes 0..1, not read
    uint8_t head2 = 0, head3 = 0;  // bytes 2..3, not read
    std::vector<RuleNode> roots;   // at most 255
};

// Roots from offset 5; then each node's children, breadth first; then the
// test strings and the action programs in the order of the records.
std::optional<std::vector<uint8_t>> writeRulePack(const RulePack &pack, std::string *error);

// ---- Polyphone rules ----

struct PolyCondition {
    uint8_t kind = 0;        // 0..7
    uint8_t start = 0;       // window start (50 and above: from the previous window)
    int8_t length = 0;       // window length
    std::string letters;                  // kinds 2, 3: part-of-speech letters
    std::vector<std::string> words;       // kinds 4, 5: GBK words
    std::vector<uint16_t> characters;     // kinds 6, 7: GBK codes, lead byte high
};

struct PolyRule {
    std::vector<PolyCondition> conditions;
    uint16_t weight = 0;
    uint8_t vote = 0;         // vote score index (below the vote class count)
    uint8_t first = 0;        // candidate of the first character
    uint8_t second = 0;       // candidate of the second character (two-character keys)
};

struct PolyBlock {
    std::vector<uint16_t> key;                // 1 or 2 GBK codes, lead byte high
    std::vector<uint16_t> firstCandidates;    // syllable codes, 1..6
    std::vector<uint16_t> secondCandidates;   // two-character keys: 0..6
    std::vector<PolyRule> rules;
};

struct PolyRules {
    std::vector<PolyBlock> blocks;   // keys sorted by the writer
    std::string voteClasses;         // part-of-speech letters (at most 16)
};

std::optional<std::vector<uint8_t>> writePolyphones(const PolyRules &rules, std::string *error);

// ---- Rhythm rules ----

struct RhythmScore {
    uint16_t threshold = 0;
    uint8_t tag = 0;        // part-of-speech code given to the unit
    uint8_t firstWord = 0;  // 0..15
    uint8_t wordCount = 0;  // 0..15
};

struct RhythmNode {
    uint8_t letter = 0;
    std::optional<RhythmScore> score;
    std::vector<RhythmNode> children;  // at most 127
};

// Roots from offset 4; then, breadth first, each node's block: its score
// word (when it has one) and its children.
std::optional<std::vector<uint8_t>> writeRhythmRules(const std::vector<RhythmNode> &roots, std::string *error);

// ---- Rhythm merge rules ----

struct MergeRule {
    uint16_t score = 0;
    uint8_t shape = 0;
    uint8_t kind = 0;   // merge kind 0..15 (not stored for pattern rules)
    uint8_t left = 0;   // left unit of the window 0..15 (not stored for pattern rules)
    uint8_t rhythm = 0;
    int8_t pos = 0;     // part-of-speech byte (-1: the right unit's)
    std::vector<uint8_t> conditions;  // condition bytes as given
};

// One condition of a merge rule (packing: speech/engine/data/sy_layouts.h, merge block).
struct MergeCondition {
    uint8_t unit = 1;             // window unit 1..7
    uint8_t attribute = 0;        // SY_MERGE_ATTR_* 0..9
    uint8_t op = 0;               // string attributes: 0..7 except 6; integer attributes: 0..4
    std::vector<uint8_t> text;    // string attributes: operand bytes (GBK text or tag codes), 1..255
    uint16_t value = 0;           // integer attributes
};

// The packed bytes of the conditions in order (what MergeRule::conditions holds); nothing and a
// message when one cannot be packed (unit 0 or above 7, attribute above 9, an operator outside its
// family, an empty operand or one longer than 255 bytes).
std::optional<std::vector<uint8_t>> encodeMergeConditions(const std::vector<MergeCondition> &conditions,
                                                          std::string *error);

struct MergeRules {
    std::vector<MergeRule> pair, triple, fourSingles, pattern;
};

// The header, then the four lists in that order.
std::optional<std::vector<uint8_t>> writeMergeRules(const MergeRules &rules, std::string *error);

}  // namespace navi::irf
