// Seeds of fuzz_sy_cn_pos, written with the voice-pack builder (tools/irf):
// tag-pair cost sections from writePosBigrams (a small table with cheap and
// dear pairs, indexes past the matrix, a tag listed twice, a default past
// the matrix, trailing bytes) behind an options byte and a run description
// (input layout in fuzz/fuzz_sy_cn_pos.cpp), and sections cut short on
// purpose (one byte, pairs without a matrix, a matrix one byte short, a pair
// count past the section).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/pack_fuzz_common.h"
#include "tools/irf/tables.h"

namespace {

namespace irf = navi::irf;
using Bytes = std::vector<uint8_t>;
using navi::packfuzz::writeSectionSeeds;

// Matrix indexes: the edge, n, v, u, d, everything else.
irf::PosBigrams Table(uint8_t defaultIndex, std::vector<std::array<uint8_t, 2>> extraPairs = {})
{
    irf::PosBigrams b;
    b.defaultIndex = defaultIndex;
    b.pairs = std::move(extraPairs);
    const std::array<uint8_t, 2> base[] = {{0, 0}, {6, 1}, {13, 2}, {12, 3}, {3, 4}};
    for (const auto &p : base)
        b.pairs.push_back(p);
    b.matrix.fill(1000);
    const uint16_t cells[][3] = {{0, 1, 500}, {1, 0, 500}, {2, 2, 100}, {2, 3, 3000},
                                 {2, 1, 200}, {1, 2, 400}, {3, 0, 0},   {4, 4, 65535}};
    for (const auto &c : cells)
        b.matrix[c[0] * 14u + c[1]] = c[2];
    return b;
}

Bytes Raw(uint8_t defaultIndex, uint8_t count, size_t tail)
{
    Bytes b = {defaultIndex, count};
    for (size_t i = 0; i < tail; ++i)
        b.push_back(static_cast<uint8_t>(i * 7));
    return b;
}

// Run descriptions (one byte per word: length - 1 in bits 0..1, first
// character in bits 2..4 (7 a Latin slot; bit 4 also sets a flag), the
// slots' part-of-speech byte in bits 5..7).
// 走 得 人 得 走 地 走开 好人 Latin 了(110) 得了 人了(13)
const Bytes kMixed = {0x00, 0x04, 0x0C, 0x04, 0x00, 0x08, 0x01, 0x15, 0x1C, 0x90, 0x05, 0x6D};
// Every character with every part-of-speech byte, one at a time.
Bytes Sweep()
{
    Bytes b;
    for (uint32_t c = 0; c < 8; ++c)
        b.push_back(static_cast<uint8_t>(c << 2 | (c % 8) << 5));
    for (uint32_t p = 0; p < 8; ++p)
        b.push_back(static_cast<uint8_t>(5u << 2 | p << 5));
    return b;
}
// A full text: 走 得 pairs, then longer words.
Bytes Full()
{
    Bytes b;
    for (uint32_t i = 0; i < 27; ++i) {
        b.push_back(0x00);
        b.push_back(0x04);
    }
    b.push_back(0x03);
    return b;
}

}  // namespace

bool ChinesePosSeeds(const std::string &root)
{
    const std::string dir = root + "/sy_cn_pos/";
    std::string error;
    struct Seed {
        const char *name;
        std::optional<Bytes> section;
    };
    Bytes trailing = irf::writePosBigrams(Table(5), &error).value_or(Bytes{});
    trailing.insert(trailing.end(), 9, 0xEE);
    const Seed seeds[] = {
        {"small", irf::writePosBigrams(Table(5), &error)},
        {"index-past-matrix", irf::writePosBigrams(Table(5, {{12, 14}, {13, 255}}), &error)},
        {"listed-twice", irf::writePosBigrams(Table(5, {{6, 2}, {6, 9}}), &error)},
        {"default-past-matrix", irf::writePosBigrams(Table(200), &error)},
        {"trailing", trailing},
        {"one-byte", Bytes{0}},
        {"pairs-only", Raw(0, 3, 6)},
        {"matrix-short", Raw(0, 3, 6 + 391)},
        {"matrix-exact", Raw(0, 3, 6 + 392)},
        {"count-past-section", Raw(1, 255, 30)},
    };
    bool ok = true;
    for (const Seed &seed : seeds) {
        if (!seed.section)
            return false;
        const std::string base = dir + seed.name;
        // Options: cache (% 3), lexicon (4), a run one past the slots (8).
        ok = ok && writeSectionSeeds(base, *seed.section,
                                     {{"-mixed", 4, kMixed},
                                      {"-sweep", 1 | 4, Sweep()},
                                      {"-no-lexicon", 2, kMixed},
                                      {"-full", 4 | 8, Full()}});
    }
    return ok;
}
