// Encoder of the Chinese break-scoring tree section (6-byte nodes), layout
// in speech/engine/data/sy_layouts.h.
//
// Nodes are laid out depth first from the root at offset 0, each followed
// by its offsets (a table node: one u16 per feature value; a threshold node:
// the u16 for "not greater" at node + 6 and for "greater" at node + 8). A
// branch of kEnd writes offset 0, which ends the walk without a leaf.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace navi::irf {

struct BreakTreeNode {
    enum class Kind { Leaf, Table, Threshold };
    static constexpr uint32_t kEnd = 0xFFFFFFFFu;
    Kind kind = Kind::Leaf;
    uint8_t feature = 0;    // Table, Threshold
    uint8_t threshold = 0;  // Threshold: "greater" when v > threshold
    uint16_t score = 0;     // Leaf
    uint16_t bonus = 0;     // Leaf
    // Node indexes (or kEnd). Table: one per feature value 0..n-1.
    // Threshold: {not greater, greater}.
    std::vector<uint32_t> children;
};

struct BreakTree {
    std::vector<BreakTreeNode> nodes;
    uint32_t root = 0;
};

// The section's bytes; nothing and a message when a node index is missing,
// a node lies below itself, a threshold node has other than two branches, a
// table has none, or an offset does not fit 16 bits.
std::optional<std::vector<uint8_t>> encodeBreakTree(const BreakTree &tree, std::string *error);

}  // namespace navi::irf
