// Seeds of fuzz_sy_cn_rhythm, written with the voice-pack builder (tools/irf):
// rhythm-rule sections from writeRhythmRules (a small rule set with score
// words at several depths, rules giving every unit layout, a name rule)
// behind an options byte and a run description (input layout in
// fuzz/fuzz_sy_cn_rhythm.cpp), and sections broken on purpose (children
// looping back to the roots, a node that is its own child, blocks past the
// section or off the 32-bit grid, a root count past the roots).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/pack_fuzz_common.h"
#include "speech/engine/data/sy_layouts.h"
#include "tools/irf/rules.h"

namespace {

namespace irf = navi::irf;
using Bytes = std::vector<uint8_t>;
using navi::packfuzz::writeSectionSeeds;

irf::RhythmNode Node(char letter, std::vector<irf::RhythmNode> children = {})
{
    irf::RhythmNode n;
    n.letter = static_cast<uint8_t>(letter);
    n.children = std::move(children);
    return n;
}

irf::RhythmNode Scored(char letter, uint16_t threshold, uint8_t pos, uint8_t first, uint8_t count,
                       std::vector<irf::RhythmNode> children = {})
{
    irf::RhythmNode n = Node(letter, std::move(children));
    n.score = irf::RhythmScore{threshold, pos, first, count};
    return n;
}

uint32_t NodeWord(char letter, uint32_t children, uint32_t offset, bool score = false)
{
    return static_cast<uint8_t>(letter) | children << SY_RHYTHM_CHILD_COUNT_SHIFT | offset << SY_RHYTHM_OFFSET_SHIFT |
           (score ? SY_RHYTHM_SCORE_BIT : 0u);
}

Bytes Raw(uint16_t count, const std::vector<uint32_t> &words)
{
    Bytes b = {0, 0, static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)};
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(w >> (8 * i)));
    return b;
}

// Run descriptions (one byte per word: length - 1 in bits 0..1, character
// in bits 2..4, bit 5 code 36 for four syllables, tone in bits 6..7).
const Bytes kSingles = {0x00, 0x04, 0x08, 0x00, 0x0C, 0x10, 0x00, 0x00};
const Bytes kMixed = {0x01, 0x00, 0x02, 0x23, 0x00, 0x14, 0x18, 0x41, 0x80, 0xC3, 0x00, 0x1C, 0x15};
const Bytes kRepeats = {0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

}  // namespace

bool ChineseRhythmSeeds(const std::string &root)
{
    const std::string dir = root + "/sy_cn_rhythm/";

    std::string error;
    // Rules over the virtual words' letters and s, q, r, o, n, d, m, x:
    // score words at several depths, every first-word and word-count shape.
    const std::vector<irf::RhythmNode> small = {
        Scored('q', 170, 9, 1, 2,
               {Node('s', {Scored('s', 180, 13, 1, 2, {Scored('k', 200, 13, 1, 3)})}),
                Scored('o', 150, 1, 1, 1), Node('x', {Scored('s', 175, 20, 1, 2)})}),
        Node('r', {Scored('n', 160, 6, 1, 2), Scored('d', 120, 3, 2, 1), Scored('m', 100, 5, 1, 4)}),
        Scored('s', 0, 7, 0, 15),
    };
    std::vector<irf::RhythmNode> layouts;
    for (uint8_t count = 1; count <= 8; ++count)
        layouts.push_back(Scored(count % 2 ? 'q' : 'r', static_cast<uint16_t>(150 + count), count, 1, count));
    const std::vector<irf::RhythmNode> name = {
        Node('q', {Node('x', {Scored('s', 170, 20, 1, 2, {Scored('s', 175, 20, 1, 3)})})})};

    struct Seed {
        const char *name;
        std::optional<Bytes> section;
    };
    const auto written = [&](const std::vector<irf::RhythmNode> &roots) -> std::optional<Bytes> {
        return irf::writeRhythmRules(roots, &error);
    };
    const Seed seeds[] = {
        {"small", written(small)},
        {"layouts", written(layouts)},
        {"name", written(name)},
        {"empty", written({})},
        {"loop-roots", Raw(2, {NodeWord('q', 2, 4), NodeWord('s', 2, 4)})},
        {"loop-self-scored", Raw(1, {NodeWord('s', 1, 8, true), 0xF1000000u, NodeWord('s', 1, 8, true)})},
        {"block-past-end", Raw(1, {NodeWord('q', 1, 0x100)})},
        {"score-past-end", Raw(1, {NodeWord('q', 0, 8, true)})},
        {"off-grid", Raw(1, {NodeWord('q', 1, 6), NodeWord('s', 0, 0), 0})},
        {"count-past-roots", Raw(3, {NodeWord('q', 0, 0)})},
    };
    bool ok = true;
    for (const Seed &seed : seeds) {
        if (!seed.section)
            return false;
        const std::string base = dir + seed.name;
        // Options: cache, Cantonese (4), lexicon (8), first slot (bits 4..7).
        ok = ok && writeSectionSeeds(base, *seed.section,
                                     {{"-singles", 0, kSingles},
                                      {"-mixed", 1 | 8, kMixed},
                                      {"-repeats", 2 | 4, kRepeats},
                                      {"-lexicon-from-slot-2", 8 | 0x20, kMixed}});
    }
    return ok;
}
