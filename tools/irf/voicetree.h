// Encoder of the voice model's trees (duration, pitch and spectrum trees of
// the voice collections, voice.h), layout in speech/engine/data/sy_layouts.h.
//
// A question node is 0x80 | question id, the value byte, then the u16 offset
// (from the tree start) of the node for "yes"; the node for "no" follows
// right after, so the "no" chain is laid first and every offset points
// forward. A leaf is a byte with bit 7 clear (written 0) and a u16 leaf
// value: the byte offset of its record in the tree's leaf table. With leaf
// headers, every record of the table is preceded by 4 bytes (written 0) and
// the leaf value names the record itself, past its header.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace navi::irf {

struct VoiceTreeNode {
    bool leaf = true;
    uint8_t question = 0;  // 0..127
    uint8_t value = 0;
    uint32_t yes = 0;      // node indexes, questions only
    uint32_t no = 0;
    uint32_t record = 0;   // leaves: index into VoiceTree::records
};

struct VoiceTree {
    std::vector<VoiceTreeNode> nodes;
    uint32_t root = 0;
    // The leaf records, laid out in this order in the leaf table.
    std::vector<std::vector<uint8_t>> records;
};

// Appends a leaf node naming record (an index into tree->records), or a
// question node; returns the new node's index.
uint32_t addLeafNode(VoiceTree *tree, uint32_t record);
uint32_t addQuestionNode(VoiceTree *tree, uint8_t question, uint8_t value, uint32_t yes, uint32_t no);

// A tree of one leaf holding record.
VoiceTree leafTree(std::vector<uint8_t> record);
// Questions in a chain: question i's yes leads to records[i], its no to the
// next question; the last question's no to records[q] (records holds one
// more than questions).
VoiceTree chainTree(const std::vector<std::pair<uint8_t, uint8_t>> &questions,
                    std::vector<std::vector<uint8_t>> records);

struct EncodedVoiceTree {
    std::vector<uint8_t> nodes;      // the tree
    std::vector<uint8_t> leafTable;  // its leaf table
};

// The tree's bytes and its leaf table; nothing and a message when a question
// id is above 127, a node or record index is missing, a node lies below
// itself, or an offset does not fit 16 bits.
std::optional<EncodedVoiceTree> encodeVoiceTree(const VoiceTree &tree, bool leafHeaders, std::string *error);

}  // namespace navi::irf
