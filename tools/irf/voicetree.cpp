// Voice-model tree encoder (voicetree.h).
#include "tools/irf/voicetree.h"

#include <utility>

#include "speech/engine/data/sy_layouts.h"
#include "tools/irf/put.h"
#include "tools/irf/tree_common.h"
#include "tools/irf/result.h"

namespace navi::irf {

namespace {

// Writes the nodes depth first into the inherited out_. emit returns nothing, so a failure met
// deep in the tree reaches the caller only through finish.
class Encoder : TreeEncoderBase {
public:
    Encoder(const VoiceTree &tree, std::vector<uint32_t> recordOffsets)
        : TreeEncoderBase(tree.nodes.size()), tree_(tree), recordOffsets_(std::move(recordOffsets))
    {
    }

    bool run(std::vector<uint8_t> *out, std::string *error)
    {
        emit(tree_.root);
        return finish(out, error);
    }

private:
    void emit(uint32_t index)
    {
        // Has to come before the lookup below, which does not check index itself.
        if (!enterable(index))
            return;
        const VoiceTreeNode &node = tree_.nodes[index];
        if (node.leaf) {
            if (node.record >= recordOffsets_.size())
                return fail("a leaf names a missing record");
            putU8(out_, 0);
            // The cast loses nothing: encodeVoiceTree refuses offsets above 65535 before it builds
            // the encoder.
            putU16(out_, static_cast<uint16_t>(recordOffsets_[node.record]));
            return;
        }
        if (node.question > SY_VOICE_TREE_QUESTION_MASK)
            return fail("question id above 127");
        // Marked only while the branches below are being written and cleared at the end, so the
        // marks always show the ancestors of the current node. Leaves have no branches and need no
        // mark.
        onPath_[index] = 1;
        putU8(out_, static_cast<uint8_t>(SY_VOICE_TREE_QUESTION | node.question));
        putU8(out_, node.value);
        const size_t patch = out_.size();
        // Holds the place of the yes offset, which is unknown until the whole no branch has been
        // written.
        putU16(out_, 0);
        emit(node.no);
        // For a root question with two leaves, the question takes bytes 0 to 3 and the no leaf
        // bytes 4 to 6, so 7 is patched in at byte 2.
        const size_t yes = out_.size();
        if (yes > 0xFFFFu)
            fail("a yes offset beyond 16 bits");
        setU16(out_, patch, static_cast<uint16_t>(yes));
        emit(node.yes);
        onPath_[index] = 0;
    }

    const VoiceTree &tree_;
    std::vector<uint32_t> recordOffsets_;
};

}  // namespace

uint32_t addLeafNode(VoiceTree *tree, uint32_t record)
{
    VoiceTreeNode leaf;
    leaf.record = record;
    tree->nodes.push_back(leaf);
    return static_cast<uint32_t>(tree->nodes.size() - 1);
}

// Neither index is checked until encoding. The tree's root is left alone: a caller that adds the
// branches first must set it to the index returned here.
uint32_t addQuestionNode(VoiceTree *tree, uint8_t question, uint8_t value, uint32_t yes, uint32_t no)
{
    VoiceTreeNode node;
    node.leaf = false;
    node.question = question;
    node.value = value;
    node.yes = yes;
    node.no = no;
    tree->nodes.push_back(node);
    return static_cast<uint32_t>(tree->nodes.size() - 1);
}

VoiceTree leafTree(std::vector<uint8_t> record)
{
    VoiceTree t;
    // A default node is already a leaf naming record 0, and root is 0 by default.
    t.nodes = {VoiceTreeNode{}};
    t.records.push_back(std::move(record));
    return t;
}

VoiceTree chainTree(const std::vector<std::pair<uint8_t, uint8_t>> &questions,
                    std::vector<std::vector<uint8_t>> records)
{
    VoiceTree t;
    const uint32_t q = static_cast<uint32_t>(questions.size());
    for (uint32_t i = 0; i < q; ++i) {
        VoiceTreeNode node;
        node.leaf = false;
        node.question = questions[i].first;
        node.value = questions[i].second;
        // Questions take nodes 0 to q-1 and leaves q to 2q, leaf i being node q + i. With q = 3,
        // question 1 goes to 4 on yes and 2 on no; question 2, the last, goes to 5 or 6. Without
        // questions only leaf 0 remains, as the root.
        node.yes = q + i;
        node.no = i + 1 < q ? i + 1 : 2 * q;
        t.nodes.push_back(node);
    }
    for (uint32_t i = 0; i <= q; ++i) {
        VoiceTreeNode leaf;
        leaf.record = i;
        t.nodes.push_back(leaf);
    }
    t.records = std::move(records);
    return t;
}

std::optional<EncodedVoiceTree> encodeVoiceTree(const VoiceTree &tree, bool leafHeaders, std::string *error)
{
    EncodedVoiceTree encoded;
    std::vector<uint32_t> offsets;
    for (const auto &record : tree.records) {
        if (leafHeaders)
            putU32(encoded.leafTable, 0);
        if (encoded.leafTable.size() > 0xFFFFu)
            return fail(error, "a leaf offset beyond 16 bits");
        // Taken after the header is put, so it names the record itself. Two 4-byte records with
        // headers get offsets 4 and 12.
        offsets.push_back(static_cast<uint32_t>(encoded.leafTable.size()));
        encoded.leafTable.insert(encoded.leafTable.end(), record.begin(), record.end());
    }
    if (!Encoder(tree, std::move(offsets)).run(&encoded.nodes, error))
        return std::nullopt;
    return encoded;
}

}  // namespace navi::irf
