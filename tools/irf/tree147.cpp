// Chinese break-scoring tree encoder (tree147.h).
#include "tools/irf/tree147.h"

#include "speech/engine/data/sy_layouts.h"
#include "tools/irf/put.h"

namespace navi::irf {

namespace {

// Lays a break-scoring tree out depth first, a node before its branches, with 16-bit offsets from
// the start of the output. A node's offset slots are reserved as zeros and patched once the
// recursive call returns the branch's position. The first fault is kept and makes the remaining
// calls return early, and run hands over bytes only when there was none.
class Encoder {
public:
    explicit Encoder(const BreakTree &tree) : tree_(tree), onPath_(tree.nodes.size(), 0) {}

    bool run(std::vector<uint8_t> *out, std::string *error)
    {
        emit(tree_.root);
        if (!ok_) {
            if (error != nullptr)
                *error = error_;
            return false;
        }
        *out = std::move(out_);
        return true;
    }

private:
    void fail(const std::string &message)
    {
        if (ok_)
            error_ = message;
        ok_ = false;
    }

    void setU16(size_t at, size_t v)
    {
        out_[at] = static_cast<uint8_t>(v);
        out_[at + 1] = static_cast<uint8_t>(v >> 8);
    }

    // Lays out node index; its offset.
    size_t emit(uint32_t index)
    {
        if (!ok_)
            return 0;
        if (index >= tree_.nodes.size()) {
            fail("a branch to a missing node");
            return 0;
        }
        // Marks cover the current path, not all visited nodes: a node shared by two branches is
        // accepted and laid out twice, while a cycle is refused.
        if (onPath_[index] != 0) {
            fail("node " + std::to_string(index) + " lies below itself");
            return 0;
        }
        const BreakTreeNode &node = tree_.nodes[index];
        const size_t at = out_.size();
        // Tested before writing, since this offset must fit the parent's slot.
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
        const size_t offsets = out_.size();
        for (size_t k = 0; k < node.children.size(); ++k)
            putU16(out_, 0);
        onPath_[index] = 1;
        for (size_t k = 0; k < node.children.size() && ok_; ++k) {
            // The slot stays 0, which cannot be mistaken for a branch because the root occupies
            // offset 0.
            if (node.children[k] == BreakTreeNode::kEnd)
                continue;
            // Patching goes by index because the recursion may reallocate out_.
            setU16(offsets + 2 * k, emit(node.children[k]));
        }
        // Unmarked on the way up so that a sibling branch may reach the same node.
        onPath_[index] = 0;
        return at;
    }

    const BreakTree &tree_;
    std::vector<uint8_t> onPath_;
    std::vector<uint8_t> out_;
    bool ok_ = true;
    std::string error_;
};

}  // namespace

std::optional<std::vector<uint8_t>> encodeTree147(const BreakTree &tree, std::string *error)
{
    std::vector<uint8_t> out;
    if (!Encoder(tree).run(&out, error))
        return std::nullopt;
    return out;
}

}  // namespace navi::irf
