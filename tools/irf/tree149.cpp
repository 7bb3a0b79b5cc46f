// Voice-model tree encoder (tree149.h).
#include "tools/irf/tree149.h"

#include <utility>

#include "speech/engine/data/sy_layouts.h"
#include "tools/irf/put.h"

namespace navi::irf {

namespace {

// Writes a voice tree as question nodes and leaves, depth first, with leaves naming their records
// by byte offset. encodeTree149 builds the record table first, because the leaves need its
// offsets, and passes them to this class. The "no" branch follows its question directly, so just
// the "yes" branch needs a stored offset.
class Encoder {
public:
    Encoder(const VoiceTree &tree, std::vector<uint32_t> recordOffsets)
        : tree_(tree), recordOffsets_(std::move(recordOffsets)), onPath_(tree.nodes.size(), 0)
    {
    }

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

    void emit(uint32_t index)
    {
        if (!ok_)
            return;
        if (index >= tree_.nodes.size())
            return fail("a branch to a missing node");
        if (onPath_[index] != 0)
            return fail("node " + std::to_string(index) + " lies below itself");
        const VoiceTreeNode &node = tree_.nodes[index];
        if (node.leaf) {
            if (node.record >= recordOffsets_.size())
                return fail("a leaf names a missing record");
            putU8(out_, 0);
            // The narrowing loses nothing: encodeTree149 refuses record offsets above 0xFFFF.
            putU16(out_, static_cast<uint16_t>(recordOffsets_[node.record]));
            return;
        }
        if (node.question > SY_VOICE_TREE_QUESTION_MASK)
            return fail("question id above 127");
        onPath_[index] = 1;
        putU8(out_, static_cast<uint8_t>(SY_VOICE_TREE_QUESTION | node.question));
        putU8(out_, node.value);
        const size_t patch = out_.size();
        putU16(out_, 0);
        emit(node.no);
        // Known only after the whole "no" subtree is out. For a root whose "no" branch is a leaf,
        // this is 4 + 3 = 7.
        const size_t yes = out_.size();
        // No return is needed: the truncated patch below is discarded with the rest, as run
        // withholds the bytes after a fault.
        if (yes > 0xFFFFu)
            fail("a yes offset beyond 16 bits");
        out_[patch] = static_cast<uint8_t>(yes);
        out_[patch + 1] = static_cast<uint8_t>(yes >> 8);
        emit(node.yes);
        onPath_[index] = 0;
    }

    const VoiceTree &tree_;
    std::vector<uint32_t> recordOffsets_;
    std::vector<uint8_t> onPath_;
    std::vector<uint8_t> out_;
    bool ok_ = true;
    std::string error_;
};

}  // namespace

std::optional<EncodedVoiceTree> encodeTree149(const VoiceTree &tree, bool leafHeaders, std::string *error)
{
    EncodedVoiceTree encoded;
    std::vector<uint32_t> offsets;
    for (const auto &record : tree.records) {
        if (leafHeaders)
            putU32(encoded.leafTable, 0);
        if (encoded.leafTable.size() > 0xFFFFu) {
            if (error != nullptr)
                *error = "a leaf offset beyond 16 bits";
            return std::nullopt;
        }
        // Taken after the optional header, so a leaf points at the record itself. With headers,
        // two 5-byte records get the offsets 4 and 13.
        offsets.push_back(static_cast<uint32_t>(encoded.leafTable.size()));
        encoded.leafTable.insert(encoded.leafTable.end(), record.begin(), record.end());
    }
    if (!Encoder(tree, std::move(offsets)).run(&encoded.nodes, error))
        return std::nullopt;
    return encoded;
}

}  // namespace navi::irf
