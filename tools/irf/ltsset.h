// Encoder of the English letter-to-sound tree set (the 26 letter trees and
// the stress tree in one section), layout in speech/engine/data/sy_layouts.h.
//
// A node tests one feature against a set of values: values in the set
// continue with the node laid right after it, the others jump (offset from
// the tree's start, high byte first); the jump branch is laid after the
// whole continuing branch, so jumps go forward. A letter tree's leaves name
// classes; the encoder gathers each tree's distinct classes (at most 16, in
// the order the leaves are laid out) into the table stored backwards before
// the tree. Stress-tree leaves carry a class (0..15) and a score byte.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace navi::irf {

struct LtsNode {
    bool leaf = true;
    uint8_t cls = 0;     // leaves: letter trees any class byte, stress tree 0..15
    uint8_t score = 0;   // stress-tree leaves
    uint8_t feature = 0; // 0..14
    std::vector<uint8_t> values;  // the values that continue with inSet
    uint32_t inSet = 0;       // node indexes
    uint32_t outOfSet = 0;
};

struct LtsTree {
    std::vector<LtsNode> nodes;
    uint32_t root = 0;
};

struct LtsTreeSet {
    std::array<LtsTree, 26> letters;
    LtsTree stress;
};

// The section's bytes; nothing and a message when a tree is empty, a node
// index is missing, a node lies below itself, a feature is above 14, a value
// does not fit its node's set, a letter tree has more than 16 classes or a
// stress class is above 15, or a jump does not fit 16 bits.
std::optional<std::vector<uint8_t>> encodeLtsTreeSet(const LtsTreeSet &set, std::string *error);

}  // namespace navi::irf
