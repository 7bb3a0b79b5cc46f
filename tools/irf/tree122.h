// Encoder of decision-tree sections (layout and node lengths in
// speech/engine/data/sy_layouts.h) from descriptions (treedesc.h).
//
// Value lists (up to 3 values) or value sets for In, value lists with one
// value for Gt, value tables for Switch, set lists for Sets. A failed test's
// branch is laid right after its node and the pass branch after the whole
// fail chain, so every jump goes forward. The fail-to-leaf form (codes from
// 0xE0) is used when the fail branch of a value list is a leaf of a tree
// without confidences, unless the options force it on or off.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/irf/treedesc.h"

namespace navi::irf {

struct Tree122Options {
    enum class FailLeaf { Auto, Never, Always };
    FailLeaf failLeaf = FailLeaf::Auto;
};

// The section's bytes; nothing and a message when the tree cannot be laid
// out (a jump beyond SY_TREE_MAX_JUMP, a form the options ask for that the
// node cannot take).
std::optional<std::vector<uint8_t>> encodeTree122(const TreeDesc &tree, const Tree122Options &options,
                                                  std::string *error);

}  // namespace navi::irf
