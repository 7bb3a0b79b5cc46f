// The node length that the tree reader and the tree writer share: each node
// kind's bytes typed from the section layout, with and without confidences,
// the last target code's second byte present only when needed, and nodes
// that do not fit or name a feature the model lacks.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "speech/engine/data/sy_layouts.h"

namespace {

TEST(SyLayouts, TreeNodeLengthFollowsEachNodeKind)
{
    struct Row {
        const char *what;
        std::vector<uint8_t> node;
        uint32_t size0;  // feature 0's size
        int confident;
        uint32_t expected;
    };
    const Row rows[] = {
        {"value list n=1, leaf code with confidence", {0x20, 0x01, 0xC3, 0x40}, 2, 1, 4},
        {"value list n=1, leaf code without confidence", {0x20, 0x01, 0xC3, 0x99}, 2, 0, 3},
        {"value list n=1, jump code without confidence", {0x20, 0x01, 0x00, 0x30}, 2, 0, 4},
        {"value list n=3", {0x60, 1, 2, 3, 0x01, 0x00}, 5, 0, 6},
        {"value list n=0, fail-leaf code without confidence", {0x00, 0xE5, 0x99}, 4, 0, 2},
        {"value list n=0, fail-leaf code with confidence", {0x00, 0xE5, 0x99}, 4, 1, 3},
        {"value set, S=16: two mask bytes", {0x80, 0xFF, 0x01, 0x00, 0x10}, 16, 0, 5},
        {"value set, S=17: three mask bytes", {0x80, 0xFF, 0x01, 0x01, 0xC2}, 17, 0, 5},
        {"value set, S=0: one mask byte", {0x80, 0x0F, 0x00, 0x10}, 0, 0, 4},
        {"value table S=3, last code a leaf without confidence", {0xA0, 0xC1, 0x77, 0xC2, 0x99}, 3, 0, 4},
        {"value table S=3, with confidence", {0xA0, 0xC1, 0x10, 0xC2, 0x20}, 3, 1, 5},
        {"value table S=3, last code a jump", {0xA0, 0xC1, 0x77, 0x00, 0x40}, 3, 0, 5},
        {"set list S=9, L=2, last a leaf without confidence",
         {0xC0, 2, 0x01, 0x00, 0xC1, 0x77, 0x02, 0x01, 0xC3, 0x99}, 9, 0, 9},
        {"set list S=9, L=2, last a jump", {0xC0, 2, 0x01, 0x00, 0xC1, 0x77, 0x02, 0x01, 0x00, 0x40}, 9, 0, 10},
        {"set list L=0", {0xC0, 0}, 9, 0, 2},
        {"leaf without confidence", {0xE3, 0x50}, 2, 0, 1},
        {"leaf with confidence", {0xE3, 0x50}, 2, 1, 2},
        {"leaf with confidence, cut", {0xE3}, 2, 1, 0},
        {"value list cut before its code", {0x20, 0x01}, 2, 0, 0},
        {"value list cut before its second byte", {0x20, 0x01, 0x00}, 2, 0, 0},
        {"set list cut inside an entry", {0xC0, 2, 0x01, 0x00, 0xC1}, 9, 0, 0},
        {"feature 1 of a one-feature model", {0x21, 0x01, 0xC3, 0x40}, 2, 1, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const uint32_t sizes[1] = {row.size0};
        EXPECT_EQ(syTreeNodeLength(row.node.data(), static_cast<uint32_t>(row.node.size()), sizes, 1, row.confident),
                  row.expected);
    }
}

}  // namespace
