// Hostile variants of packs, made by the container writer itself: each
// breaks one field of a valid pack (or sub-pack: pass the broken sub-pack to
// PackWriter::addSubPack) so that the readers' refusals can be reached. An
// entry helper replaces any earlier override of that entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/irf/container.h"

namespace navi::irf {

// The first keep bytes of the pack (all of them when keep is larger).
std::vector<uint8_t> truncatePack(const PackWriter &pack, size_t keep);

// The head counts the fewest entries whose table runs past the end of the
// pack, plus extra.
PackWriter countPastEnd(PackWriter pack, uint32_t extra = 0);

// The head's size word is 0.
PackWriter zeroPackSize(PackWriter pack);

// The head's size word is less bytes than the pack has, so the last section
// ends past the size the head declares.
PackWriter shrinkPackSize(PackWriter pack, uint32_t less);

// Entry index's section ends one byte past the end of the pack.
PackWriter sectionPastPack(PackWriter pack, size_t index);

// Entry index's section starts at the end of the pack.
PackWriter offsetOutside(PackWriter pack, size_t index);

// Entry index's section has size 0.
PackWriter zeroSectionSize(PackWriter pack, size_t index);

// Raw offset and size of entry index.
PackWriter entryAt(PackWriter pack, size_t index, uint32_t offset, uint32_t size);

// A named variant of a pack.
struct HostileVariant {
    std::string name;
    std::vector<uint8_t> bytes;
};

// Every variant above applied to the pack (entry variants to each entry), and
// truncations at the head, in the entry table and in the last section.
std::vector<HostileVariant> hostileVariants(const PackWriter &pack);

}  // namespace navi::irf

namespace navi::irf {

// Rule packs (the normalisation rules' section, rules.h) that a reader must
// refuse when it opens them: each breaks one thing of a small valid pack
// (hostileRuleBase()) or is a writer-made pack of a shape the reader
// refuses: a child list looping back, a subtree reached twice, a child,
// string or action offset past the section, a length past it, endless
// root and child lists, a program whose operation runs past its end (0x9N,
// 0x7N, 0xBN, 0x1N), an undefined operation, a packing operation naming a
// token the rule does not cover, a selector naming no token or an unknown
// test, a string or number test without its datum, an empty head test, a
// tree deeper than 32 levels, a header cut short.
std::vector<HostileVariant> hostileRulePacks();

// The valid pack the variants break, and the layout they rely on:
//   offset 5  root A "t0 any" with one child (B at 19)
//   offset 11 root C "t0 text == x => prio 1 do cn(0)"
//   offset 19 B "t1 digits => prio 2 do value(0) value(1)"
//   offset 25 C's string (1, 'x'); 27 C's program (1, 0x00);
//   29 B's program (2, 0x60 0x61); 32 bytes in all.
std::vector<uint8_t> hostileRuleBase();

}  // namespace navi::irf
