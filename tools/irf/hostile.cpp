// Hostile pack variants (hostile.h).
#include "tools/irf/hostile.h"

#include <algorithm>

#include "speech/engine/data/sy_layouts.h"
#include "tools/irf/rules.h"

namespace navi::irf {

// Cuts only the bytes: the head and table still state the full sizes. A keep beyond the end
// returns the pack whole.
std::vector<uint8_t> truncatePack(const PackWriter &pack, size_t keep)
{
    std::vector<uint8_t> bytes = pack.bytes();
    bytes.resize(std::min(keep, bytes.size()));
    return bytes;
}

// Takes the pack by value, as the other variants do, so the caller's writer stays as it was. The
// count is one more than the entries that fit in the whole pack: for 100 bytes, 16 of them head
// and 32 an entry, (100 - 16) / 32 + 1 = 3, and three entries would end at 112.
PackWriter countPastEnd(PackWriter pack, uint32_t extra)
{
    const uint32_t size = static_cast<uint32_t>(pack.bytes().size());
    pack.head().entryCount = (size - SY_IRF_HEAD_BYTES) / SY_IRF_ENTRY_BYTES + 1 + extra;
    return pack;
}

PackWriter zeroPackSize(PackWriter pack)
{
    pack.head().packSize = 0;
    return pack;
}

PackWriter shrinkPackSize(PackWriter pack, uint32_t less)
{
    const uint32_t size = static_cast<uint32_t>(pack.bytes().size());
    // Stops at 0 instead of wrapping to a huge size when less exceeds the pack.
    pack.head().packSize = size > less ? size - less : 0;
    return pack;
}

PackWriter sectionPastPack(PackWriter pack, size_t index)
{
    const uint32_t size = static_cast<uint32_t>(pack.bytes().size());
    // Read before pack is moved into entryAt(). In a 100-byte pack a section at 80 gets size 21
    // and so ends at 101, one byte past the end.
    const uint32_t offset = pack.sectionOffset(index);
    return entryAt(std::move(pack), index, offset, size - offset + 1);
}

PackWriter offsetOutside(PackWriter pack, size_t index)
{
    const uint32_t size = static_cast<uint32_t>(pack.bytes().size());
    EntryOverride entry;
    // The offset is the first position after the pack; the size stays, so any section with bytes
    // lies wholly outside, while an empty one ends exactly at the end.
    entry.offset = size;
    pack.overrideEntry(index, entry);
    return pack;
}

// Only the table entry says 0: the section's bytes stay in the pack and the other offsets do not
// move.
PackWriter zeroSectionSize(PackWriter pack, size_t index)
{
    EntryOverride entry;
    entry.size = 0;
    pack.overrideEntry(index, entry);
    return pack;
}

// Redirects the table entry alone and replaces any earlier override of that entry; the section's
// own bytes stay where they were laid.
PackWriter entryAt(PackWriter pack, size_t index, uint32_t offset, uint32_t size)
{
    EntryOverride entry;
    entry.offset = offset;
    entry.size = size;
    pack.overrideEntry(index, entry);
    return pack;
}

// Every variant starts from the unchanged pack, so each carries one kind of damage. Names of the
// per-section variants end in the entry index.
std::vector<HostileVariant> hostileVariants(const PackWriter &pack)
{
    std::vector<HostileVariant> out;
    out.push_back({"count-past-end", countPastEnd(pack).bytes()});
    out.push_back({"zero-pack-size", zeroPackSize(pack).bytes()});
    for (size_t i = 0; i < pack.entryCount(); ++i) {
        const std::string n = std::to_string(i);
        out.push_back({"section-past-pack-" + n, sectionPastPack(pack, i).bytes()});
        out.push_back({"offset-outside-" + n, offsetOutside(pack, i).bytes()});
        out.push_back({"zero-section-size-" + n, zeroSectionSize(pack, i).bytes()});
    }
    const size_t size = pack.bytes().size();
    // These need an entry: without one there is no table to cut and no last section to ask for.
    if (pack.entryCount() > 0) {
        out.push_back({"pack-size-short", shrinkPackSize(pack, 1).bytes()});
        out.push_back({"truncated-table", truncatePack(pack, SY_IRF_HEAD_BYTES + SY_IRF_ENTRY_BYTES / 2)});
        // Holds only when the last section has bytes; otherwise the cut byte would belong to
        // something before it.
        if (size > pack.sectionOffset(pack.entryCount() - 1))
            out.push_back({"truncated-section", truncatePack(pack, size - 1)});
    }
    out.push_back({"truncated-head", truncatePack(pack, SY_IRF_HEAD_BYTES - 1)});
    return out;
}

}  // namespace navi::irf

// ---- Rule packs ----

namespace navi::irf {

namespace {

// Offsets of hostileRuleBase()'s layout (hostile.h).
constexpr size_t kRootA = 5, kRootC = 11, kChildB = 19, kProgramB = 29;
// Field offsets inside a record: children count and first child after the
// three fixed bytes; C's datum after them; a terminal's priority and
// action offset after children and datum.
constexpr size_t kChildCount = 3, kFirstChild = 4, kDatumC = 3, kActionB = 4;

// Builds two roots, A with child B, and C with a one-character string. The offset constants above
// describe this shape with the default two-byte program, so changing a record, their order or that
// default means recomputing them. Another program changes B's action only.
RulePack ruleBase(std::vector<uint8_t> programB = {0x60, 0x61})
{
    RuleNode b;
    b.token = 1;
    b.test = 1;
    b.terminal = RuleTerminal{2, std::move(programB)};
    RuleNode a;
    a.token = 0;
    a.test = 0;
    a.children.push_back(std::move(b));
    RuleNode c;
    c.token = 0;
    c.test = 8;
    c.op = 3;
    c.text = std::vector<uint8_t>{'x'};
    c.terminal = RuleTerminal{1, {0x00}};
    RulePack pack;
    pack.roots.push_back(std::move(a));
    pack.roots.push_back(std::move(c));
    return pack;
}

// Returns an empty vector when writeRulePack() refuses the pack; its message is dropped.
std::vector<uint8_t> written(const RulePack &pack)
{
    std::string error;
    std::optional<std::vector<uint8_t>> bytes = writeRulePack(pack, &error);
    return bytes ? *bytes : std::vector<uint8_t>{};
}

void putU16At(std::vector<uint8_t> &bytes, size_t at, size_t value)
{
    // Low byte first: 0x0120 is stored as 20 01. Both bytes must already exist, since nothing is
    // appended.
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

std::vector<uint8_t> hostileRuleBase()
{
    return written(ruleBase());
}

std::vector<HostileVariant> hostileRulePacks()
{
    const std::vector<uint8_t> base = hostileRuleBase();
    const size_t size = base.size();
    std::vector<HostileVariant> out;
    // Damages a fresh copy of the base bytes directly, past the writer, so patches do not add up
    // and can state what the writer would not lay out itself.
    auto patched = [&](const char *name, auto patch) {
        std::vector<uint8_t> bytes = base;
        patch(bytes);
        out.push_back({name, std::move(bytes)});
    };
    // Goes through the writer again, so the lengths and offsets around the program fit it and only
    // the program's content differs.
    auto withProgram = [&](const char *name, std::vector<uint8_t> program) {
        out.push_back({name, written(ruleBase(std::move(program)))});
    };

    // Structure.
    patched("child-loops-to-its-parent", [&](auto &b) { putU16At(b, kRootA + kFirstChild, kRootA); });
    patched("child-loops-to-the-roots", [&](auto &b) {
        // B gains children: the root list again.
        b[kChildB + 1] = static_cast<uint8_t>(b[kChildB + 1] | SY_RULES_FLAG_CHILDREN);
        // The child count and first child take the same places, bytes 3 to 5, that the priority
        // and action offset held, so the terminal flag has to go and no later byte moves.
        b[kChildB + 1] = static_cast<uint8_t>(b[kChildB + 1] & ~SY_RULES_FLAG_TERMINAL);
        b[kChildB + kChildCount] = 2;
        putU16At(b, kChildB + kFirstChild, kRootA);
    });
    patched("subtree-reached-twice", [&](auto &b) {
        // C's datum and terminal become a child list: B's block again.
        b[kRootC] = 0x10;  // t0 any
        // The refilled record keeps its 8 bytes: three fixed, one count, two for the first child
        // and two for the datum. B therefore still starts at 19.
        b[kRootC + 1] = SY_RULES_FLAG_CHILDREN | SY_RULES_FLAG_DATUM;
        b[kRootC + kChildCount] = 1;
        putU16At(b, kRootC + kFirstChild, kChildB);
        putU16At(b, kRootC + kFirstChild + 2, 0);
    });
    patched("child-offset-past-section", [&](auto &b) { putU16At(b, kRootA + kFirstChild, size); });
    // Leaves two bytes before the end, fewer than the three fixed bytes a record starts with.
    patched("child-record-cut-by-the-end", [&](auto &b) { putU16At(b, kRootA + kFirstChild, size - 2); });
    patched("endless-child-list", [&](auto &b) { b[kRootA + kChildCount] = 255; });
    patched("endless-root-list", [&](auto &b) { b[SY_RULES_ROOT_COUNT_OFFSET] = 255; });
    patched("string-offset-past-section", [&](auto &b) { putU16At(b, kRootC + kDatumC, size); });
    patched("string-length-past-section", [&](auto &b) {
        // C's string moved to the last byte: as a length byte (0x61) it
        // runs past the end.
        putU16At(b, kRootC + kDatumC, size - 1);
    });
    patched("action-offset-past-section", [&](auto &b) { putU16At(b, kChildB + kActionB, size); });
    // The program has two bytes and is the last thing in the section, so a length of 3 runs one
    // byte past.
    patched("action-length-past-section", [&](auto &b) { b[kProgramB] = 3; });
    patched("selector-names-no-token", [&](auto &b) { b[kChildB] = 0x01; });
    patched("unknown-test-kind", [&](auto &b) { b[kChildB] = 0x1F; });
    patched("header-cut-short", [&](auto &b) { b.resize(SY_RULES_ROOT_COUNT_OFFSET); });
    // Keeps the length byte, which still says 2, and only the first of the two program bytes.
    patched("section-cut-in-a-program", [&](auto &b) { b.resize(kProgramB + 2); });

    // Programs (B covers tokens 0 and 1).
    withProgram("symbol-skip-past-program", {0x92, 0xA3, 0xAC});
    withProgram("symbol-without-its-bytes", {0x90, 0xA3, 0xAC});
    withProgram("text-past-program", {0x12, 0xC1, 0xBD});
    withProgram("pack-count-past-program", {0x73, 0, 1});
    withProgram("pack-index-past-the-rule", {0x72, 0, 5});
    withProgram("pack-index-twice", {0x72, 1, 1});
    withProgram("token-skip-without-its-count", {0x60, 0xB1});
    withProgram("undefined-operation", {0x60, 0xD0});

    // Writer-made shapes.
    {
        RulePack pack = ruleBase();
        // roots[1] is C, the root with the string; the base is rebuilt before each further change
        // so that these do not add up.
        pack.roots[1].text.reset();  // a string test without its string
        out.push_back({"string-test-without-datum", written(pack)});
        pack = ruleBase();
        pack.roots[1].test = 14;  // a number test without its number
        pack.roots[1].text.reset();
        out.push_back({"number-test-without-datum", written(pack)});
        pack = ruleBase();
        pack.roots[1].test = 11;  // a head test whose string is empty
        pack.roots[1].text = std::vector<uint8_t>{};
        out.push_back({"head-test-without-count", written(pack)});
    }
    {
        // 33 levels: one rule a level.
        RuleNode node;
        node.test = 0;
        node.terminal = RuleTerminal{1, {0x00}};
        // Built from the deepest node up: the terminal node is level one of the count, and the
        // loop wraps it in 32 parents, giving 33.
        for (int level = 1; level < 33; ++level) {
            RuleNode parent;
            parent.test = 0;
            // The subtree is moved into its new parent, which then becomes node; the move into the
            // parent must come first, or the subtree would be overwritten.
            parent.children.push_back(std::move(node));
            node = std::move(parent);
        }
        RulePack pack;
        pack.roots.push_back(std::move(node));
        out.push_back({"deeper-than-32-levels", written(pack)});
    }
    return out;
}

}  // namespace navi::irf
