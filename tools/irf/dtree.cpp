// Decision-tree section encoder (dtree.h).
#include "tools/irf/dtree.h"

#include <utility>

#include "speech/engine/data/sy_layouts.h"
#include "tools/irf/put.h"
#include "tools/irf/tree_common.h"

namespace navi::irf {

namespace {

constexpr size_t kMaxListValues = 3;  // value lists hold up to 3 values

// Writes the tree in one recursive pass: emit() writes a node with its branch codes, then normally
// the branch taken when the test fails, and resolve() lays the remaining branches behind it and
// fills in the jumps to them. All of them append to the one buffer out_, so jump targets count
// from the section start, head included. Once ok_ is false, emit() writes nothing more.
class Encoder : TreeEncoderBase {
public:
    Encoder(const TreeDesc &tree, const DecisionTreeOptions &options) : tree_(tree), options_(options) {}

    bool run(std::vector<uint8_t> *out, std::string *error)
    {
        putU32(out_, tree_.confidences ? 1u : 0u);
        putU32(out_, tree_.featureCount);
        for (uint32_t size : tree_.sizes)
            putU32(out_, size);
        emit(tree_.root);
        return finish(out, error);
    }

private:
    struct Patch {
        size_t at;       // where the jump code's two bytes are
        uint32_t child;  // the node it names
    };

    const TreeNode &node(uint32_t index) const { return tree_.nodes[index]; }
    bool isLeaf(uint32_t index) const { return node(index).kind == TreeNode::Kind::Leaf; }

    // True when the fail branch is to be written as a code inside the node, which lets the pass
    // branch follow directly without a jump. Only a leaf qualifies; Auto then asks for a tree
    // without confidences.
    bool failLeafForm(uint32_t failChild) const
    {
        if (!isLeaf(failChild))
            return false;
        switch (options_.failLeaf) {
        case DecisionTreeOptions::FailLeaf::Never:
            return false;
        case DecisionTreeOptions::FailLeaf::Always:
            return true;
        case DecisionTreeOptions::FailLeaf::Auto:
            break;
        }
        return !tree_.confidences;
    }

    // A leaf code (first byte base | class) and its confidence byte; last
    // codes of a tree without confidences carry no second byte, earlier ones
    // a 0.
    void leafCode(uint8_t base, uint32_t leafIndex, bool last)
    {
        // So every code but the last takes two bytes, leaf or jump; only a last leaf code in a
        // tree without confidences takes one.
        const TreeNode &leaf = node(leafIndex);
        putU8(out_, static_cast<uint8_t>(base | leaf.cls));
        if (tree_.confidences)
            putU8(out_, leaf.confidence);
        else if (!last)
            putU8(out_, 0);
    }

    // The target code of a branch: a leaf code, or a jump filled in when the
    // branch is laid out.
    void code(uint32_t child, bool last, std::vector<Patch> *patches)
    {
        if (isLeaf(child)) {
            leafCode(SY_TREE_CODE_LEAF, child, last);
            return;
        }
        // The position is noted before the two placeholder bytes are added, since resolve() writes
        // the target there.
        patches->push_back({out_.size(), child});
        putU8(out_, 0);
        putU8(out_, 0);
    }

    // Lays out the pass branches after the fail chain, pointing their jumps
    // at them (a branch named twice is laid out once).
    void resolve(const std::vector<Patch> &patches)
    {
        // Children laid out so far with their offsets: if two codes name child 7 and it was laid
        // at 40, both jumps get 40 and its bytes appear once. The list lives for one call, so it
        // matches branches of the same node only.
        std::vector<std::pair<uint32_t, size_t>> laid;
        for (const Patch &patch : patches) {
            size_t target = out_.size();
            bool found = false;
            for (const auto &[child, at] : laid) {
                if (child == patch.child) {
                    target = at;
                    found = true;
                }
            }
            if (target > SY_TREE_MAX_JUMP) {
                fail("a jump to offset " + std::to_string(target) + ", beyond " + std::to_string(SY_TREE_MAX_JUMP));
                return;
            }
            // High byte first: target 0x0123 is stored as 01 23. Only 16 bits are kept, so the
            // limit has to be checked before.
            out_[patch.at] = static_cast<uint8_t>(target >> 8);
            out_[patch.at + 1] = static_cast<uint8_t>(target);
            if (!found) {
                laid.emplace_back(patch.child, target);
                // Lays the whole subtree, its own jumps resolved, before the next patch takes
                // out_.size() as its target.
                emit(patch.child);
            }
            if (!ok_)
                return;
        }
    }

    // index must fit below SY_TREE_KIND_SHIFT, or it would spill into the kind bits.
    uint8_t first(uint32_t kind, uint32_t index) const
    {
        return static_cast<uint8_t>(kind << SY_TREE_KIND_SHIFT | index);
    }

    void emit(uint32_t index)
    {
        if (!ok_)
            return;
        const TreeNode &n = node(index);
        std::vector<Patch> patches;
        switch (n.kind) {
        case TreeNode::Kind::Leaf:
            putU8(out_, first(SY_TREE_KIND_LEAF, n.cls));
            if (tree_.confidences)
                putU8(out_, n.confidence);
            return;
        case TreeNode::Kind::In:
        case TreeNode::Kind::Gt: {
            const uint32_t pass = n.children[0], otherwise = n.children[1];
            if (n.values.size() > kMaxListValues) {
                // Value set: bit (v mod 8) of mask byte v / 8.
                const uint32_t maskBytes = syTreeMaskBytes(tree_.sizes[n.feature]);
                putU8(out_, first(SY_TREE_KIND_VALUE_SET, n.feature));
                // Value 10 sets bit 2 of byte 1; a value listed twice changes nothing.
                std::vector<uint8_t> mask(maskBytes, 0);
                for (uint8_t v : n.values)
                    mask[v >> 3] = static_cast<uint8_t>(mask[v >> 3] | 1u << (v & 7u));
                out_.insert(out_.end(), mask.begin(), mask.end());
                code(pass, true, &patches);
                // The failing branch has no code of its own and is found only by standing right
                // after the node, so it must be emitted before resolve() adds anything.
                emit(otherwise);
                resolve(patches);
                return;
            }
            // The number of values is itself the node kind here, so a longer list cannot take this
            // form.
            putU8(out_, first(static_cast<uint32_t>(n.values.size()), n.feature));
            out_.insert(out_.end(), n.values.begin(), n.values.end());
            if (failLeafForm(otherwise)) {
                leafCode(SY_TREE_CODE_FAIL_LEAF, otherwise, true);
                emit(pass);
                return;
            }
            code(pass, true, &patches);
            emit(otherwise);
            resolve(patches);
            return;
        }
        case TreeNode::Kind::Switch: {
            const size_t size = n.children.size();  // S
            const uint32_t zero = n.children[size - 1];
            putU8(out_, first(SY_TREE_KIND_VALUE_TABLE, n.feature));
            if (size == 2 && failLeafForm(zero)) {
                leafCode(SY_TREE_CODE_FAIL_LEAF, zero, true);
                emit(n.children[0]);
                return;
            }
            // The last child, for value 0, gets no code and follows the node. With three children,
            // codes are written for k = 0 and 1, and k = 1 counts as the last.
            for (size_t k = 0; k + 1 < size; ++k)
                code(n.children[k], k + 2 == size, &patches);
            emit(zero);
            resolve(patches);
            return;
        }
        case TreeNode::Kind::Sets: {
            const uint32_t maskBytes = syTreeMaskBytes(tree_.sizes[n.feature]);
            putU8(out_, first(SY_TREE_KIND_SET_LIST, n.feature));
            putU8(out_, static_cast<uint8_t>(n.sets.size()));
            // Child k goes with set k; the last child, laid right after the node, has no set.
            for (size_t k = 0; k < n.sets.size(); ++k) {
                std::vector<uint8_t> mask(maskBytes, 0);
                for (uint8_t v : n.sets[k])
                    mask[v >> 3] = static_cast<uint8_t>(mask[v >> 3] | 1u << (v & 7u));
                out_.insert(out_.end(), mask.begin(), mask.end());
                code(n.children[k], k + 1 == n.sets.size(), &patches);
            }
            emit(n.children.back());
            resolve(patches);
            return;
        }
        }
    }

    const TreeDesc &tree_;
    const DecisionTreeOptions &options_;
};

}  // namespace

std::optional<std::vector<uint8_t>> encodeDecisionTree(const TreeDesc &tree, const DecisionTreeOptions &options,
                                                  std::string *error)
{
    // Must come first: Encoder indexes nodes, sizes and children without checking them.
    if (!checkTreeDesc(tree, error))
        return std::nullopt;
    std::vector<uint8_t> out;
    if (!Encoder(tree, options).run(&out, error))
        return std::nullopt;
    return out;
}

}  // namespace navi::irf
