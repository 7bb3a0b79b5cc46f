// Readable decision-tree descriptions and their evaluator. One tree a text:
//
//   tree features=4 sizes=5,0,16,2 confidences=yes
//   (in 0 (1 3)                 ; passes when feature 0 is 1 or 3
//      (leaf 2 200)             ; pass branch: class 2, confidence 200
//      (gt 1 7                  ; fail branch: ordered feature 1, passes when 7 < v
//         (switch 3 ((leaf 1 90)) (leaf 0 10))   ; value table: branches for 1..S-1, value 0 -> last
//         (sets 2 (((0 1 2) (leaf 4 50)) ((9 15) (leaf 5 60))) (leaf 6 70))))  ; first set holding v, else last
//
// ';' starts a comment to the end of the line. A leaf's confidence is left
// out in a tree without confidences. The evaluator interprets a description
// directly, without its bytes: it is the independent expectation of the
// tree encoders' tests and of the engine's walk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace navi::irf {

struct TreeNode {
    enum class Kind { Leaf, In, Gt, Switch, Sets };
    Kind kind = Kind::Leaf;
    uint8_t cls = 0;         // Leaf
    uint8_t confidence = 0;  // Leaf (255 in a tree without confidences)
    uint32_t feature = 0;    // every other kind
    // In: the values that pass; Gt: one value, the threshold.
    std::vector<uint8_t> values;
    // Sets: the value set of each entry.
    std::vector<std::vector<uint8_t>> sets;
    // Indexes into TreeDesc::nodes. In, Gt: {pass, fail}. Switch: the
    // branches of values 1..S-1, then the branch of value 0 (and of values
    // >= S). Sets: one per entry, then the branch when no set holds v.
    std::vector<uint32_t> children;
};

struct TreeDesc {
    uint32_t featureCount = 0;
    std::vector<uint32_t> sizes;  // featureCount values, 0 = ordered
    bool confidences = false;
    std::vector<TreeNode> nodes;
    uint32_t root = 0;
};

// Whether a description is consistent: at most 32 features, sizes up to
// 256 (features are 8-bit), children inside nodes and no node its own
// ancestor, classes up to 31, and per kind: In and Sets on a feature of
// nonzero size with values below it, Gt on an ordered feature (size 0) with
// one value, Switch on a feature of nonzero size with S - 1 branches and the
// value-0 branch, Sets with at most 255 entries. A leaf's confidence is ignored
// in a tree without confidences (it reports 255). false and a message
// otherwise.
bool checkTreeDesc(const TreeDesc &tree, std::string *error);

// Parses a description; nothing and "line N: message" in *error when it is
// malformed or inconsistent (checkTreeDesc).
std::optional<TreeDesc> parseTreeDesc(std::string_view text, std::string *error);

struct TreeOutcome {
    uint8_t cls;
    uint8_t confidence;
};

// The class and confidence the description gives for features
// (featureCount values).
TreeOutcome evaluateTree(const TreeDesc &tree, const uint8_t *features);

}  // namespace navi::irf
