// The authored text forms of the Chinese phrase-break sections
// (zh-break-tree, zh-length-costs), as data/speech/cn-breaks.txt and
// data/speech/cn-break-costs.txt hold them. ";" starts a comment to the end
// of the line in both.
//
// Break tree: one s-expression.
//
//   (tree NODE)
//   NODE  (leaf SCORE [BONUS])      SCORE 0..65535 or "never" (65535); BONUS
//                                   -32768..65535, default 1 (negative values
//                                   are stored as their 16-bit pattern)
//         (switch F (((V ...) NODE) ...) DEFAULT)
//                                   the branch whose value list holds the
//                                   feature's value, DEFAULT for every value
//                                   not listed; a value may be listed once
//         (gt F N GREATER ELSE)     GREATER when the value is above N (0..255)
//         (end)                     the walk ends without a leaf (not
//                                   as the root)
//   F     a feature by name or index 0..14: tag-1 len-1 tone-1 label-1 tag-2
//         len-2 tone-2 label-2 tag len tone tag-3 len-3 tag+1 len+1
//   V     a number below the feature's range (syBreakFeatureRange); on the
//         tag features also a part-of-speech letter ("a" 1 .. "}" 20, 0 none).
//
// A switch is written as a table node with one branch per value of the
// feature's range; identical subtrees become one node of the BreakTree (the
// encoder still lays such a node out once per branch that reaches it, so a
// large default subtree under a wide table can overflow the 16-bit offsets:
// refused with the encoder's message).
//
// Length costs: one statement a line.
//
//   phrase C1 .. C14        the phrase costs of 1..14 characters (once, first)
//   pair sum                pair(a, b) = phrase(a) + phrase(b), at most 65535
//   triple sum              triple(a, b, c) = phrase(a) + phrase(b) + phrase(c)
//   pair A B = C            one entry (A, B 1..11), after "pair sum"
//   triple A B C = D        one entry, after "triple sum"
//
// Each table needs its "sum" line; the 32-byte head is left zero.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/irf/result.h"
#include "tools/irf/tables.h"
#include "tools/irf/breaktree.h"

namespace navi::irf {

// The break tree as its source states it (before tables are expanded).
struct BreakSourceNode {
    enum class Kind { Leaf, Switch, Gt, End };
    Kind kind = Kind::Leaf;
    uint8_t feature = 0;    // Switch, Gt
    uint8_t threshold = 0;  // Gt
    uint16_t score = 0;     // Leaf
    uint16_t bonus = 1;     // Leaf (16-bit pattern of a signed value)
    // Switch: the value lists and their branches; fallback for the rest.
    std::vector<std::vector<uint8_t>> values;
    std::vector<uint32_t> branches;
    uint32_t fallback = 0;
    uint32_t greater = 0, otherwise = 0;  // Gt
};

struct BreakSource {
    std::vector<BreakSourceNode> nodes;
    uint32_t root = 0;
};

// The tree the text describes, or nothing and "line N: reason" in *error.
std::optional<BreakSource> parseBreakTreeSource(std::string_view text, std::string *error);

// The table form the encoder lays out: each switch a table node with
// syBreakFeatureRange[feature] branches, equal subtrees one node.
BreakTree expandBreakSource(const BreakSource &source);

// What a walk of the source reaches for one boundary's 15 feature values:
// a leaf's score and bonus as written, or no leaf ((end), leaf = false).
struct BreakOutcome {
    bool leaf = false;
    uint16_t score = 0;
    uint16_t bonus = 0;
};

// Interprets the source directly (the independent expectation for the
// engine's walk over the encoded bytes). A value outside the feature's range
// takes the switch's default branch.
BreakOutcome evaluateBreakTree(const BreakSource &tree, const uint8_t features[15]);

// The cost tables the text describes, or nothing and "line N: reason".
std::optional<LengthCosts> parseLengthCostSource(std::string_view text, std::string *error);

// The sections' bytes, or nothing and "line N: reason" in *error.
std::optional<Bytes> compileBreakTreeSource(std::string_view text, std::string *error);
std::optional<Bytes> compileLengthCostSource(std::string_view text, std::string *error);

}  // namespace navi::irf
