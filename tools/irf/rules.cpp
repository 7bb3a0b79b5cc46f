// Writers of the rule sections (rules.h): normalisation rule packs,
// polyphone rules, rhythm rules and rhythm merge rules.
#include "tools/irf/rules.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <utility>

#include "speech/engine/data/sy_layouts.h"
#include "tools/irf/put.h"
#include "tools/irf/result.h"

namespace navi::irf {

namespace {

// Why a list of rules (roots or one rule's children) cannot be stored: more
// than most of them, or the first fault check (one rule and everything below
// it) finds.
template <typename Node, typename Check>
std::optional<std::string> checkList(const std::vector<Node> &nodes, size_t most, const char *tooMany, Check check)
{
    // The count is tested before any node is visited, and most is chosen by the caller to fit the
    // field that will store it.
    if (nodes.size() > most)
        return std::string(tooMany);
    // Stops at the first fault in depth-first order, so one message describes one rule.
    for (const Node &node : nodes)
        if (auto message = check(node))
            return message;
    return std::nullopt;
}

// ---- Rule pack ----

size_t ruleRecordBytes(const RuleNode &node)
{
    // Must agree with the record loop of writeRulePack, which puts 3 fixed bytes, then 3 for
    // children, 2 for a datum and 3 for a terminal: 11 for a rule with all of them. A mismatch
    // would shift every later offset.
    size_t size = SY_RULES_RECORD_BYTES;
    if (!node.children.empty())
        size += SY_RULES_CHILDREN_BYTES;
    if (node.text || node.number)
        size += SY_RULES_DATUM_BYTES;
    if (node.terminal)
        size += SY_RULES_TERMINAL_BYTES;
    return size;
}

// Checks one rule, then its descendants through checkList, so the narrowing casts in writeRulePack
// lose nothing.
std::optional<std::string> checkRuleNode(const RuleNode &node)
{
    // The index is stored plus one in four bits, so 14 becomes 15, the largest that fits.
    if (node.token > 14)
        return "rule pack: token index " + std::to_string(node.token) + " past the selector's nibble";
    if (node.test > SY_RULES_MAX_TEST)
        return "rule pack: test kind " + std::to_string(node.test) + " unknown";
    if (node.op > 15)
        return "rule pack: operator " + std::to_string(node.op) + " past its nibble";
    // Both would occupy the same two-byte datum slot, so a rule can carry one at most.
    if (node.text && node.number)
        return "rule pack: a rule has a test string and a number";
    // The length is stored in one byte before the string; action programs have the same limit for
    // the same reason.
    if (node.text && node.text->size() > 255)
        return "rule pack: test string longer than 255 bytes";
    if (node.terminal && node.terminal->actions.size() > 255)
        return "rule pack: action program longer than 255 bytes";
    return checkList(node.children, 255, "rule pack: more than 255 children", checkRuleNode);
}

}  // namespace

std::optional<std::vector<uint8_t>> writeRulePack(const RulePack &pack, std::string *error)
{
    if (auto message = checkList(pack.roots, 255, "rule pack: more than 255 root rules", checkRuleNode))
        return fail(error, *message);

    // Places: every sibling block breadth first, then strings, then programs.
    std::vector<const RuleNode *> order;             // records in layout order
    // Places are keyed by node address, which works because pack is const and its vectors do not
    // move while it is being written.
    std::map<const RuleNode *, size_t> at, childAt, textAt, actionAt;
    std::vector<const std::vector<RuleNode> *> blocks = {&pack.roots};
    size_t end = SY_RULES_ROOTS_OFFSET;
    // The list grows during the walk, so it is indexed rather than iterated. Appending may move
    // the pointers in blocks, but not the rule vectors they point to.
    for (size_t b = 0; b < blocks.size(); ++b) {
        for (const RuleNode &node : *blocks[b]) {
            at[&node] = end;
            end += ruleRecordBytes(node);
            order.push_back(&node);
        }
        for (const RuleNode &node : *blocks[b])
            if (!node.children.empty())
                blocks.push_back(&node.children);
    }
    // Each children block follows in the order its parent was queued.
    {
        // Block 0 holds the roots, so the first parent found owns block 1. Parents appear in order
        // just as their blocks were queued, which lets one counter pair them; the first child's
        // place is the offset of the whole block.
        size_t b = 1;
        for (const RuleNode *node : order)
            if (!node->children.empty())
                childAt[node] = at[&blocks[b++]->front()];
    }
    // Strings start after the last record, each taking a length byte plus its bytes. They are
    // placed in record order, and the output loop below has to repeat that order.
    for (const RuleNode *node : order)
        if (node->text) {
            textAt[node] = end;
            end += 1 + node->text->size();
        }
    for (const RuleNode *node : order)
        if (node->terminal) {
            actionAt[node] = end;
            end += 1 + node->terminal->actions.size();
        }
    // Tests where items start, not where they end: a final program starting at 65530 with 20 bytes
    // is accepted.
    for (const auto *table : {&childAt, &textAt, &actionAt})
        for (const auto &[node, offset] : *table)
            if (offset > 0xFFFF)
                return fail(error, "rule pack: an offset (" + std::to_string(offset) + ") past 16 bits");

    Bytes out;
    putU16(out, pack.head);
    putU8(out, pack.head2);
    putU8(out, pack.head3);
    putU8(out, static_cast<uint8_t>(pack.roots.size()));
    // From here bytes are appended without consulting the current position, so the sequence must
    // match the one used to assign the offsets.
    for (const RuleNode *node : order) {
        // The operator takes the high nibble; the low bits are left for the flags that tell which
        // optional fields follow.
        uint8_t flags = static_cast<uint8_t>(node->op << 4);
        if (!node->children.empty())
            flags |= SY_RULES_FLAG_CHILDREN;
        if (node->text || node->number)
            flags |= SY_RULES_FLAG_DATUM;
        if (node->terminal)
            flags |= SY_RULES_FLAG_TERMINAL;
        // Token 14 with test 3 gives 0xF3; because of the added one, the high nibble is not 0 for
        // any token.
        putU8(out, static_cast<uint8_t>((node->token + 1) << 4 | node->test));
        putU8(out, flags);
        putU8(out, 0);
        if (!node->children.empty()) {
            putU8(out, static_cast<uint8_t>(node->children.size()));
            putU16(out, static_cast<uint16_t>(childAt[node]));
        }
        // One flag covers both forms: a string stores its offset here, a number its value.
        if (node->text)
            putU16(out, static_cast<uint16_t>(textAt[node]));
        else if (node->number)
            putU16(out, *node->number);
        if (node->terminal) {
            putU8(out, node->terminal->priority);
            putU16(out, static_cast<uint16_t>(actionAt[node]));
        }
    }
    for (const RuleNode *node : order)
        if (node->text) {
            putU8(out, static_cast<uint8_t>(node->text->size()));
            out.insert(out.end(), node->text->begin(), node->text->end());
        }
    for (const RuleNode *node : order)
        if (node->terminal) {
            putU8(out, static_cast<uint8_t>(node->terminal->actions.size()));
            out.insert(out.end(), node->terminal->actions.begin(), node->terminal->actions.end());
        }
    return out;
}

// ---- Polyphone rules ----

namespace {

// Appends kind, start and length, then for kinds 2..7 an operand led by its size in bytes; kinds 0
// and 1 end after three bytes. A refusal can leave out partly extended, which is harmless to
// callers that then drop the buffer.
std::optional<std::string> putPolyCondition(Bytes &out, const PolyCondition &c)
{
    if (c.kind > 7)
        return "polyphones: condition kind " + std::to_string(c.kind) + " unknown";
    const bool letters = c.kind == 2 || c.kind == 3;
    const bool words = c.kind == 4 || c.kind == 5;
    const bool chars = c.kind == 6 || c.kind == 7;
    // An operand placed in another kind's field would otherwise be lost without notice, so it is
    // refused.
    if ((!letters && !c.letters.empty()) || (!words && !c.words.empty()) || (!chars && !c.characters.empty()))
        return "polyphones: condition kind " + std::to_string(c.kind) + " has another kind's operand";
    putU8(out, c.kind);
    putU8(out, c.start);
    // A negative length keeps its two's complement byte: -1 is stored as 0xFF.
    putU8(out, static_cast<uint8_t>(c.length));
    if (letters) {
        if (c.letters.size() > 255)
            return "polyphones: more than 255 letters in a condition";
        putU8(out, static_cast<uint8_t>(c.letters.size()));
        out.insert(out.end(), c.letters.begin(), c.letters.end());
    } else if (words) {
        // The total counts each word's own length byte: words of 4 and 2 bytes need 5 + 3 = 8.
        size_t total = 0;
        for (const std::string &word : c.words) {
            if (word.size() > 255)
                return "polyphones: a condition word longer than 255 bytes";
            total += 1 + word.size();
        }
        if (total > 255)
            return "polyphones: condition words longer than 255 bytes in all";
        putU8(out, static_cast<uint8_t>(total));
        for (const std::string &word : c.words) {
            putU8(out, static_cast<uint8_t>(word.size()));
            out.insert(out.end(), word.begin(), word.end());
        }
    } else if (chars) {
        // The size byte counts bytes, not characters, so 127 characters (254 bytes) is the limit.
        if (c.characters.size() * 2 > 255)
            return "polyphones: condition characters longer than 255 bytes";
        putU8(out, static_cast<uint8_t>(c.characters.size() * 2));
        for (uint16_t ch : c.characters) {
            // High byte first, as in the keys, unlike the little-endian order of putU16.
            putU8(out, static_cast<uint8_t>(ch >> 8));
            putU8(out, static_cast<uint8_t>(ch));
        }
    }
    return std::nullopt;
}

// Appends the candidate lists and then the rules, each led by its size. No rule count is stored;
// the block's end is given by the next offset in the table that writePolyphones builds.
std::optional<std::string> putPolyBlock(Bytes &out, const PolyBlock &block, size_t voteCount)
{
    const bool two = block.key.size() == 2;
    const size_t n1 = block.firstCandidates.size(), n2 = block.secondCandidates.size();
    if (n1 == 0 || n1 > SY_POLY_MAX_CANDIDATES || n2 > SY_POLY_MAX_CANDIDATES)
        return "polyphones: candidate counts must be 1..6 (first) and 0..6 (second)";
    if (!two && n2 != 0)
        return "polyphones: a one-character key has second candidates";
    // Both counts share a byte: 3 first and 2 second candidates give 0x23.
    putU8(out, static_cast<uint8_t>(n1 | n2 << 4));
    for (uint16_t code : block.firstCandidates)
        putU16(out, code);
    for (uint16_t code : block.secondCandidates)
        putU16(out, code);
    for (const PolyRule &rule : block.rules) {
        // With no vote classes given (voteCount 0), only the fixed maximum limits the index.
        if (rule.vote >= SY_POLY_MAX_VOTES || (voteCount != 0 && rule.vote >= voteCount))
            return "polyphones: vote index " + std::to_string(rule.vote) + " past the vote classes";
        // Without second candidates the second index has to be 0, which covers every one-character
        // key.
        if (rule.first >= n1 || (n2 == 0 ? rule.second != 0 : rule.second >= n2))
            return "polyphones: a rule names a candidate past its character's list";
        // The rule is built apart because its size byte comes first and is known only once the
        // conditions are packed.
        Bytes body;
        for (const PolyCondition &condition : rule.conditions)
            if (auto message = putPolyCondition(body, condition))
                return message;
        putU8(body, SY_POLY_COND_END);
        putU16(body, rule.weight);
        putU8(body, rule.vote);
        putU8(body, static_cast<uint8_t>(rule.first | rule.second << 4));
        if (body.size() > 255)
            return "polyphones: a rule longer than 255 bytes";
        // The size covers the conditions, the end mark, weight, vote and candidates, but not this
        // byte itself.
        putU8(out, static_cast<uint8_t>(body.size()));
        out.insert(out.end(), body.begin(), body.end());
    }
    return std::nullopt;
}

// A key of one or two characters as one number whose order is the order of
// its bytes, high byte of each character first.
uint32_t keyValue(const std::vector<uint16_t> &key)
{
    // Key 0xB0A1, 0xC4E3 becomes 0xB0A1C4E3. The caller admits one or two characters; a third
    // would push the first out of the 32 bits.
    uint32_t value = 0;
    for (uint16_t ch : key)
        value = value << 16 | ch;
    return value;
}

// Writes a key of chars characters, high byte of each character first.
void putKey(Bytes &out, uint32_t value, int chars)
{
    // One character uses shifts 8 and 0; two use 24, 16, 8 and 0.
    for (int shift = 8 * (2 * chars - 1); shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

}  // namespace

std::optional<std::vector<uint8_t>> writePolyphones(const PolyRules &rules, std::string *error)
{
    if (rules.voteClasses.size() > SY_POLY_MAX_VOTES)
        return fail(error, "polyphones: more than 16 vote classes");
    // The maps sort the keys and expose duplicates. The lengths are kept apart, as a one-character
    // and a two-character key could have the same number.
    std::map<uint32_t, const PolyBlock *> keys[2];
    for (const PolyBlock &block : rules.blocks) {
        if (block.key.size() != 1 && block.key.size() != 2)
            return fail(error, "polyphones: a key of " + std::to_string(block.key.size()) + " characters");
        if (!keys[block.key.size() - 1].emplace(keyValue(block.key), &block).second)
            return fail(error, "polyphones: a key listed twice");
    }
    for (const auto &list : keys)
        if (list.size() > 255)
            return fail(error, "polyphones: more than 255 keys of one length");

    // Header, key list 1, offsets 1, key list 2, offsets 2, vote classes, blocks.
    Bytes blocksBytes;
    std::vector<size_t> blockStarts[2];
    size_t tables = SY_POLY_HEADER_BYTES;
    size_t keyAt[2], offsetsAt[2];
    for (int k = 0; k < 2; ++k) {
        keyAt[k] = tables;
        tables += keys[k].size() * 2 * (k + 1);
        offsetsAt[k] = tables;
        // One offset more than there are keys: the extra one closes the last block. Two
        // one-character keys thus take 4 bytes of keys and 6 of offsets.
        tables += (keys[k].size() + 1) * 2;
    }
    const size_t voteAt = tables;
    tables += rules.voteClasses.size();
    // Block starts count from the beginning of the section, so tables must already include both
    // key lists, both offset lists and the vote classes.
    for (int k = 0; k < 2; ++k) {
        for (const auto &[key, block] : keys[k]) {
            blockStarts[k].push_back(tables + blocksBytes.size());
            if (auto message = putPolyBlock(blocksBytes, *block, rules.voteClasses.size()))
                return fail(error, *message);
        }
        // For the one-character list this equals the first start of the two-character list; for
        // the latter it is the section's full size.
        blockStarts[k].push_back(tables + blocksBytes.size());
    }
    // As the last closing offset is the full size, passing this test also makes the header offsets
    // below fit in 16 bits.
    for (int k = 0; k < 2; ++k)
        for (size_t start : blockStarts[k])
            if (start > 0xFFFF)
                return fail(error, "polyphones: a rule block past offset 0xFFFF");

    Bytes out;
    // Five bytes for each key length and three for the vote classes make 13, the space that the
    // header constant has to reserve.
    for (int k = 0; k < 2; ++k) {
        putU8(out, static_cast<uint8_t>(keys[k].size()));
        putU16(out, static_cast<uint16_t>(keyAt[k]));
        putU16(out, static_cast<uint16_t>(offsetsAt[k]));
    }
    putU8(out, static_cast<uint8_t>(rules.voteClasses.size()));
    putU16(out, static_cast<uint16_t>(voteAt));
    for (int k = 0; k < 2; ++k) {
        // Keys and starts come from the same sorted map, so the n-th key belongs to the n-th
        // offset.
        for (const auto &entry : keys[k])
            putKey(out, entry.first, k + 1);
        for (size_t start : blockStarts[k])
            putU16(out, static_cast<uint16_t>(start));
    }
    out.insert(out.end(), rules.voteClasses.begin(), rules.voteClasses.end());
    out.insert(out.end(), blocksBytes.begin(), blocksBytes.end());
    return out;
}

// ---- Rhythm rules ----

namespace {

// Refuses what the packed words cannot hold, for this node first and then for its descendants,
// before anything is laid out.
std::optional<std::string> checkRhythmNode(const RhythmNode &node)
{
    if (node.children.size() > SY_RHYTHM_MAX_CHILDREN)
        return "rhythm rules: more than 127 children";
    if (node.score && (node.score->firstWord > 15 || node.score->wordCount > 15))
        return "rhythm rules: a score word's first word or word count past its nibble";
    for (const RhythmNode &child : node.children)
        if (auto message = checkRhythmNode(child))
            return message;
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<uint8_t>> writeRhythmRules(const std::vector<RhythmNode> &roots, std::string *error)
{
    if (auto message = checkList(roots, 0xFFFF, "rhythm rules: more than 65,535 roots", checkRhythmNode))
        return fail(error, *message);

    // Nodes breadth first: the roots, then each node's block.
    std::vector<const RhythmNode *> order;
    std::map<const RhythmNode *, size_t> blockAt;
    for (const RhythmNode &root : roots)
        order.push_back(&root);
    // Two 16-bit fields precede the roots, and each root is one 32-bit word.
    size_t end = SY_RHYTHM_ROOTS_OFFSET + 4 * roots.size();
    std::vector<std::pair<size_t, const RhythmNode *>> blocks;  // (offset, owner)
    // Children are appended to the list being walked, which gives breadth-first order; an index
    // stays valid when the vector grows.
    for (size_t i = 0; i < order.size(); ++i) {
        const RhythmNode *node = order[i];
        // A node with neither score nor children has no block, and its word keeps offset 0.
        if (!node->score && node->children.empty())
            continue;
        blockAt[node] = end;
        // Applies to the start of a block; the last one may extend beyond the limit.
        if (blockAt[node] > SY_RHYTHM_MAX_OFFSET)
            return fail(error, "rhythm rules: a block past offset 0x7FFF");
        blocks.emplace_back(end, node);
        // A scored node with 3 children takes 4 + 12 = 16 bytes.
        end += (node->score ? 4 : 0) + 4 * node->children.size();
        for (const RhythmNode &child : node->children)
            order.push_back(&child);
    }

    // Packs a node's letter, child count, block offset and score bit into one word. It reads
    // blockAt, so it can run only after the layout loop has placed every block.
    auto nodeWord = [&](const RhythmNode &node) {
        uint32_t word = node.letter | static_cast<uint32_t>(node.children.size()) << SY_RHYTHM_CHILD_COUNT_SHIFT;
        auto found = blockAt.find(&node);
        if (found != blockAt.end())
            word |= static_cast<uint32_t>(found->second) << SY_RHYTHM_OFFSET_SHIFT;
        if (node.score)
            word |= SY_RHYTHM_SCORE_BIT;
        return word;
    };
    Bytes out;
    putU16(out, 0);
    putU16(out, static_cast<uint16_t>(roots.size()));
    for (const RhythmNode &root : roots)
        putU32(out, nodeWord(root));
    // Blocks were recorded with rising offsets and no gaps, so writing them in this order puts
    // each at its recorded place; offset itself is not needed.
    for (const auto &[offset, node] : blocks) {
        if (node->score) {
            const RhythmScore &s = *node->score;
            // Threshold 100, tag 5, first word 1 and word count 2 give 0x21050064.
            putU32(out, s.threshold | static_cast<uint32_t>(s.tag) << 16 | static_cast<uint32_t>(s.firstWord) << 24 |
                            static_cast<uint32_t>(s.wordCount) << 28);
        }
        for (const RhythmNode &child : node->children)
            putU32(out, nodeWord(child));
    }
    return out;
}

// ---- Rhythm merge rules ----

std::optional<std::vector<uint8_t>> encodeMergeConditions(const std::vector<MergeCondition> &conditions,
                                                          std::string *error)
{
    Bytes out;
    for (const MergeCondition &c : conditions) {
        // Unit 0 is refused as well as values above the limit; the unit fills the low bits of the
        // first byte, beneath the M field.
        if (c.unit == 0 || c.unit > SY_MERGE_COND_UNITS)
            return fail(error, "merge condition: window unit " + std::to_string(c.unit) + " outside 1..7");
        if (c.attribute >= SY_MERGE_ATTRS)
            return fail(error, "merge condition: attribute " + std::to_string(c.attribute) + " outside 0..9");
        const bool text = SY_MERGE_ATTR_IS_STRING(c.attribute);
        // The attribute decides the operator family; for strings, one value inside the range is
        // excluded too.
        if (text ? (c.op > SY_MERGE_COND_STR_OP_MAX || c.op == SY_COND_STR_NONE) : c.op > SY_MERGE_COND_INT_OP_MAX)
            return fail(error, "merge condition: operator " + std::to_string(c.op) + " not one of attribute " +
                                   std::to_string(c.attribute) + "'s");
        const uint8_t second = static_cast<uint8_t>(c.attribute | c.op << SY_MERGE_COND_OP_SHIFT);
        if (text) {
            if (c.text.empty() || c.text.size() > SY_MERGE_COND_TEXT_MAX)
                return fail(error, "merge condition: operand of " + std::to_string(c.text.size()) +
                                       " bytes (1..255 allowed)");
            // A short operand keeps its length in the M field. Since empty operands are refused, M
            // = 0 is free to announce a separate length byte.
            const bool inlineLength = c.text.size() <= SY_MERGE_COND_M_MAX;
            const size_t m = inlineLength ? c.text.size() : 0;
            putU8(out, static_cast<uint8_t>(c.unit | m << SY_MERGE_COND_M_SHIFT));
            putU8(out, second);
            if (!inlineLength)
                putU8(out, static_cast<uint8_t>(c.text.size()));
            out.insert(out.end(), c.text.begin(), c.text.end());
        } else if (c.value + 1u <= SY_MERGE_COND_M_MAX) {
            // Small values are stored plus one, so value 0 gives M = 1 and M = 0 is left to mark a
            // full 16-bit value after the second byte. The sum is wider than 16 bits, so 65535
            // does not wrap to 0 and pass as small.
            putU8(out, static_cast<uint8_t>(c.unit | (c.value + 1u) << SY_MERGE_COND_M_SHIFT));
            putU8(out, second);
        } else {
            putU8(out, c.unit);
            putU8(out, second);
            putU16(out, c.value);
        }
    }
    return out;
}

// Packs the rules of all four lists into body first, noting where each list starts, then writes
// the header and appends body.
std::optional<std::vector<uint8_t>> writeMergeRules(const MergeRules &rules, std::string *error)
{
    // This order fixes the header entries, and the pattern list has to stay last because the loop
    // recognises it by position.
    const std::vector<MergeRule> *lists[SY_MERGE_LISTS] = {&rules.pair, &rules.triple, &rules.fourSingles,
                                                           &rules.pattern};
    Bytes body;
    size_t listAt[SY_MERGE_LISTS];
    for (size_t l = 0; l < SY_MERGE_LISTS; ++l) {
        const bool pattern = l == SY_MERGE_LISTS - 1;
        // The header has a fixed size, so the offset is known before it is written. An empty list
        // gets one too, equal to that of the list after it.
        listAt[l] = SY_MERGE_HEADER_BYTES + body.size();
        if (listAt[l] > 0xFFFF)
            return fail(error, "merge rules: a rule list past offset 0xFFFF");
        if (lists[l]->size() > 0xFFFF)
            return fail(error, "merge rules: more than 65,535 rules in a list");
        for (const MergeRule &rule : *lists[l]) {
            if (rule.kind > 15 || rule.left > 15)
                return fail(error, "merge rules: merge kind or left unit past its nibble");
            // Pattern rules omit the byte holding kind and left, so nonzero values would be
            // dropped; they are refused instead.
            if (pattern && (rule.kind != 0 || rule.left != 0))
                return fail(error, "merge rules: a pattern rule has no target byte");
            // Counts what follows the length byte: score 2, shape 1, target 1, rhythm 1 and pos 1,
            // with the target absent from pattern rules. An ordinary rule with 3 condition bytes
            // has length 9, and at most 249 condition bytes fit.
            const size_t length = (pattern ? 5u : 6u) + rule.conditions.size();
            if (length > 255)
                return fail(error, "merge rules: a rule longer than 255 bytes");
            putU8(body, static_cast<uint8_t>(length));
            putU16(body, rule.score);
            putU8(body, rule.shape);
            if (!pattern)
                putU8(body, static_cast<uint8_t>(rule.kind | rule.left << 4));
            putU8(body, rule.rhythm);
            putU8(body, static_cast<uint8_t>(rule.pos));
            // Copied without inspection, so packing them properly is up to whoever filled the
            // rule, for instance through encodeMergeConditions.
            body.insert(body.end(), rule.conditions.begin(), rule.conditions.end());
        }
    }
    Bytes out;
    // A zero 16-bit field, then an offset and a rule count for each of the four lists: 18 bytes,
    // which SY_MERGE_HEADER_BYTES must equal for the offsets to hold.
    putU16(out, 0);
    for (size_t l = 0; l < SY_MERGE_LISTS; ++l) {
        putU16(out, static_cast<uint16_t>(listAt[l]));
        putU16(out, static_cast<uint16_t>(lists[l]->size()));
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace navi::irf
