// Chinese break-scoring tree encoder (breaktree.h).
#include "tools/irf/breaktree.h"

#include "speech/engine/data/sy_layouts.h"
#include "tools/irf/put.h"
#include "tools/irf/tree_common.h"

namespace navi::irf {

namespace {

// Writes a BreakTree as bytes, depth first from the root. emit() appends a node's header and an
// empty offset table, then lays out each child and patches the child's offset into its slot. A
// node reached through several branches is written again for each of them.
class Encoder : TreeEncoderBase {
public:
    explicit Encoder(const BreakTree &tree) : TreeEncoderBase(tree.nodes.size()), tree_(tree) {}

    bool run(std::vector<uint8_t> *out, std::string *error)
    {
        emit(tree_.root);
        return finish(out, error);
    }

private:
    // Lays out node index; its offset.
    size_t emit(uint32_t index)
    {
        if (!enterable(index))
            return 0;
        const BreakTreeNode &node = tree_.nodes[index];
        const size_t at = out_.size();
        // Checked before writing, so that the offset returned here fits the 16-bit slot the parent
        // stores it in.
        if (at > 0xFFFFu) {
            fail("a node offset beyond 16 bits");
            return 0;
        }
        if (node.kind == BreakTreeNode::Kind::Leaf) {
            putU8(out_, SY_BREAK_KIND_LEAF);
            putU8(out_, 0);
            putU16(out_, node.score);
            putU16(out_, node.bonus);
            return at;
        }
        const bool table = node.kind == BreakTreeNode::Kind::Table;
        if (table ? node.children.empty() : node.children.size() != 2) {
            fail(table ? "a table node without branches" : "a threshold node takes two branches");
            return 0;
        }
        putU8(out_, static_cast<uint8_t>(table ? SY_BREAK_KIND_TABLE : SY_BREAK_KIND_THRESHOLD));
        putU8(out_, node.feature);
        putU16(out_, 0);
        putU8(out_, table ? 0 : node.threshold);
        putU8(out_, 0);
        // All slots are reserved before the first child is written, which keeps the table
        // contiguous behind its header.
        const size_t offsets = out_.size();
        for (size_t k = 0; k < node.children.size(); ++k)
            putU16(out_, 0);
        // Marks the node as an ancestor during its children's layout, to detect a node below
        // itself. It is cleared afterwards because another branch may reach the same node
        // legitimately.
        onPath_[index] = 1;
        for (size_t k = 0; k < node.children.size() && ok_; ++k) {
            // The reserved 0 stays. It cannot be mistaken for a child, since the root occupies
            // offset 0.
            if (node.children[k] == BreakTreeNode::kEnd)
                continue;
            setU16(out_, offsets + 2 * k, static_cast<uint16_t>(emit(node.children[k])));
        }
        onPath_[index] = 0;
        return at;
    }

    const BreakTree &tree_;
};

}  // namespace

std::optional<std::vector<uint8_t>> encodeBreakTree(const BreakTree &tree, std::string *error)
{
    std::vector<uint8_t> out;
    if (!Encoder(tree).run(&out, error))
        return std::nullopt;
    return out;
}

}  // namespace navi::irf
