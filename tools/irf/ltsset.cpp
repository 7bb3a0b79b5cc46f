// English letter-to-sound tree set encoder (ltsset.h).
#include "tools/irf/ltsset.h"

#include "speech/engine/data/sy_layouts.h"
#include "tools/irf/put.h"
#include "tools/irf/tree_common.h"

namespace navi::irf {

namespace {

// Turns each decision tree into bytes by a depth-first walk and joins the results into one section
// behind a table of offsets. Each tree gets its own encoder, so jump offsets and class codes start
// afresh for it. A letter tree's class table is complete only after the walk has met its leaves,
// which is why the tree bytes are held back until the table has been written. The first tree that
// fails ends the whole encoding.
constexpr uint8_t kMaxFeature = 14;  // 15 in the high nibble is a leaf

// Sets value v in the set bits of the n-byte node (the inverse of
// syLtsInSet); false when v has no bit there.
bool putInSet(std::vector<uint8_t> &node, uint32_t n, uint32_t v)
{
    // Value 0 gives f = 1, which lands in bit 5 of byte 1; value 3 gives f = 4, bit 0 of byte 0,
    // below the feature nibble.
    const uint32_t f = v + 1u, room = 8u * (n - 3u);
    if (f < room) {
        if ((f & 4u) == 0u)
            node[(f >> 3) + 1u] = static_cast<uint8_t>(node[(f >> 3) + 1u] | 1u << ((f & 3u) + 4u));
        else
            node[f >> 3] = static_cast<uint8_t>(node[f >> 3] | 1u << (f & 3u));
        return true;
    }
    // The last four positions go into the low nibble of byte n - 3, since the usual rule would put
    // them in byte n - 2, where the jump starts.
    if (f < room + 4u) {
        node[n - 3u] = static_cast<uint8_t>(node[n - 3u] | 1u << (f & 3u));
        return true;
    }
    return false;
}

class TreeEncoder : TreeEncoderBase {
public:
    TreeEncoder(const LtsTree &tree, bool stress) : TreeEncoderBase(tree.nodes.size()), tree_(tree), stress_(stress) {}

    bool run(std::string *error)
    {
        if (tree_.nodes.empty())
            fail("an empty tree");
        else
            emit(tree_.root);
        return report(error);
    }

    const std::vector<uint8_t> &bytes() const { return out_; }
    const std::vector<uint8_t> &classes() const { return classes_; }

private:
    // Codes follow first use, so a repeated class reuses its code and the table grows only for new
    // ones.
    uint8_t classCode(uint8_t cls)
    {
        for (size_t k = 0; k < classes_.size(); ++k) {
            if (classes_[k] == cls)
                return static_cast<uint8_t>(k);
        }
        if (classes_.size() == SY_LTS_MAX_CLASSES) {
            fail("more than 16 classes in a letter tree");
            return 0;
        }
        classes_.push_back(cls);
        return static_cast<uint8_t>(classes_.size() - 1);
    }

    void emit(uint32_t index)
    {
        if (!enterable(index))
            return;
        const LtsNode &node = tree_.nodes[index];
        if (node.leaf) {
            if (stress_) {
                // The class is stored directly in the leaf's low nibble, without a table, so it
                // must fit 4 bits.
                if (node.cls >= SY_LTS_MAX_CLASSES)
                    return fail("a stress class above 15");
                putU8(out_, static_cast<uint8_t>(SY_LTS_LEAF | node.cls));
                putU8(out_, node.score);
            } else {
                putU8(out_, static_cast<uint8_t>(SY_LTS_LEAF | classCode(node.cls)));
            }
            return;
        }
        if (node.feature > kMaxFeature)
            return fail("a feature above 14");
        const uint32_t n = syLtsNodeSize(stress_ ? 1 : 0, node.feature);
        std::vector<uint8_t> bytes(n, 0);
        bytes[0] = static_cast<uint8_t>(node.feature << 4);
        for (uint8_t v : node.values) {
            if (!putInSet(bytes, n, v))
                return fail("value " + std::to_string(v) + " does not fit a node of feature " +
                            std::to_string(node.feature));
        }
        // Kept as an index because the recursive calls below append to out_ and may move its
        // storage.
        const size_t at = out_.size();
        out_.insert(out_.end(), bytes.begin(), bytes.end());
        onPath_[index] = 1;
        emit(node.inSet);
        // The continuing branch is complete here, so the current size is where the other branch
        // will start; 0x0123 is stored as 01 23.
        const size_t jump = out_.size();
        if (jump > 0xFFFFu)
            fail("a jump beyond 16 bits");
        out_[at + n - 2] = static_cast<uint8_t>(jump >> 8);  // high byte first
        out_[at + n - 1] = static_cast<uint8_t>(jump);
        emit(node.outOfSet);
        // Cleared once both branches are laid: only ancestors count as being on the path.
        onPath_[index] = 0;
    }

    const LtsTree &tree_;
    bool stress_;
    std::vector<uint8_t> classes_;
};

}  // namespace

std::optional<std::vector<uint8_t>> encodeLtsTreeSet(const LtsTreeSet &set, std::string *error)
{
    std::vector<uint8_t> out(SY_LTS_TREES * 4u, 0);
    for (uint32_t t = 0; t < SY_LTS_TREES; ++t) {
        const bool stress = t == SY_LTS_STRESS_TREE;
        TreeEncoder encoder(stress ? set.stress : set.letters[t], stress);
        if (!encoder.run(error)) {
            if (error != nullptr)
                *error = (stress ? std::string("stress tree") : std::string("tree ") + static_cast<char>('a' + t)) +
                         ": " + *error;
            return std::nullopt;
        }
        // The classes backwards: class k sits k + 1 bytes before the tree.
        const auto &classes = encoder.classes();
        for (size_t k = classes.size(); k-- > 0;)
            putU8(out, classes[k]);
        // Taken after the class bytes, so the offset points at the root node and classes 5, 9 lie
        // before it as 9, 5.
        setU32(out, 4u * t, static_cast<uint32_t>(out.size()));
        out.insert(out.end(), encoder.bytes().begin(), encoder.bytes().end());
    }
    return out;
}

}  // namespace navi::irf
