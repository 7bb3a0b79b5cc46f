// Decision trees for the tests of the tree encoder and of the walk over
// what it writes: the section header typed from the layout, and a long chain
// of failed tests that pushes the root's passing branch far into a section.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/tools/irf/irf_bytes.h"
#include "tools/irf/treedesc.h"

namespace navi::irftest {

// A decision-tree section's header: the confidence flag, the feature count
// F, then the F value-range sizes, each a little-endian u32.
inline Bytes treeHead(bool confident, const std::vector<uint32_t> &sizes)
{
    Bytes out;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put32(confident ? 1 : 0);
    put32(static_cast<uint32_t>(sizes.size()));
    for (uint32_t s : sizes)
        put32(s);
    return out;
}

// Appends k value-set tests on feature 1 (values 1, 2, 3 and 200), each
// passing to node 0 and failing to the test before it (the first to node 0),
// then the root: a test of value 1 on feature 0 passing to node 1 and failing
// to the last of the chain. The root becomes tree.root; the encoder lays the
// chain in the root's failed-test branch, before node 1.
inline void appendFailChain(navi::irf::TreeDesc &tree, size_t k)
{
    using Node = navi::irf::TreeNode;
    uint32_t fail = 0;
    for (size_t i = 0; i < k; ++i) {
        Node set;
        set.kind = Node::Kind::In;
        set.feature = 1;
        set.values = {1, 2, 3, 200};
        set.children = {0, fail};
        tree.nodes.push_back(set);
        fail = static_cast<uint32_t>(tree.nodes.size() - 1);
    }
    Node root;
    root.kind = Node::Kind::In;
    root.values = {1};
    root.children = {1, fail};
    tree.nodes.push_back(root);
    tree.root = static_cast<uint32_t>(tree.nodes.size() - 1);
}

}  // namespace navi::irftest
