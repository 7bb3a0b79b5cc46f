// Encoder of decision-tree sections (layout and node lengths in
// speech/engine/data/sy_layouts.h) from descriptions (treedesc.h).
//
// Value lists (up to 3 values) or value sets for In, value lists with one
// value for Gt, value tables for Switch, set lists for Sets. A failed test's
// branch is laid right after its node and the pass branch after the whole
// fail chain, so every jump goes forward. The fail-to-leaf form (codes from
// 0xE0) is used when the fail branch of a value list (or the value-0 branch
// of a two-valued value table) is a leaf of a tree without confidences;
// Always uses it wherever that branch is a leaf, also with confidences
// (the code's second byte then carries the confidence), Never nowhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/irf/treedesc.h"

namespace navi::irf {

struct DecisionTreeOptions {
    enum class FailLeaf { Auto, Never, Always };
    FailLeaf failLeaf = FailLeaf::Auto;
};

// The section's bytes; nothing and a message when the description is not
// consistent (checkTreeDesc) or the tree cannot be laid out (a jump to an
// offset beyond SY_TREE_MAX_JUMP).
std::optional<std::vector<uint8_t>> encodeDecisionTree(const TreeDesc &tree, const DecisionTreeOptions &options,
                                                  std::string *error);

}  // namespace navi::irf
