// Seeds of fuzz_sy_cn_poly, written with the voice-pack builder (tools/irf):
// polyphone sections from writePolyphones (one- and two-character keys,
// every condition kind, chained and negative windows, votes) behind an
// options byte and a run description (input layout in
// fuzz/fuzz_sy_cn_poly.cpp), and sections broken on purpose (a rule past
// its block, an operand past its rule, keys out of order, candidate codes
// past the table, a vote index of 16).
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/cn_section_parts.h"
#include "fuzz/pack_fuzz_common.h"
#include "speech/engine/data/sy_cn_syllables.h"
#include "speech/engine/data/sy_layouts.h"
#include "tools/irf/rules.h"

namespace {

namespace irf = navi::irf;
using Bytes = std::vector<uint8_t>;
using navi::cnparts::rule;
using navi::packfuzz::writeSectionSeeds;

// GBK codes.
constexpr uint16_t kWei = 0xCEAA, kDe = 0xB5C3, kLe = 0xC1CB, kDi = 0xB5D8, kXing = 0xD0D0, kCheng = 0xB3C9;

// Packs the table row plus one above a four-bit digit: row 10 with digit 4 gives 11 << 4 | 4 =
// 0xB4. The row is used unchecked, so the form must be in the Mandarin table.
uint16_t Code(const char *form, uint32_t digit)
{
    const uint32_t row = sySyl_FindMandarin(form, static_cast<uint32_t>(std::strlen(form)));
    return static_cast<uint16_t>((row + 1u) << 4 | digit);
}

// Sets the kind and window and leaves all operand lists empty, which suits the ANY and EMPTY
// tests. Letters, Words and Chars start from it and fill one list each. The length is signed
// because windows before the key use negative values.
irf::PolyCondition Cond(uint8_t kind, uint8_t start, int8_t length)
{
    irf::PolyCondition c;
    c.kind = kind;
    c.start = start;
    c.length = length;
    return c;
}

// The operand is a string of class letters, used in Full with the two part-of-speech tests; "ad"
// lists two classes.
irf::PolyCondition Letters(uint8_t kind, uint8_t start, int8_t length, const std::string &letters)
{
    irf::PolyCondition c = Cond(kind, start, length);
    c.letters = letters;
    return c;
}

// Each inner vector is one word, turned into text with the high byte of every code first, as GBK
// stores it: {kDe, kLe} becomes B5 C3 C1 CB.
irf::PolyCondition Words(uint8_t kind, uint8_t start, int8_t length, const std::vector<std::vector<uint16_t>> &words)
{
    irf::PolyCondition c = Cond(kind, start, length);
    for (const auto &w : words) {
        std::string bytes;
        for (uint16_t ch : w) {
            bytes += static_cast<char>(ch >> 8);
            bytes += static_cast<char>(ch & 0xFF);
        }
        c.words.push_back(bytes);
    }
    return c;
}

// Unlike Words, this keeps the characters as 16-bit codes, since each stands by itself.
irf::PolyCondition Chars(uint8_t kind, uint8_t start, int8_t length, const std::vector<uint16_t> &chars)
{
    irf::PolyCondition c = Cond(kind, start, length);
    c.characters = chars;
    return c;
}


// The second candidate list comes last and defaults to empty because one-character keys have none;
// a two-character key passes one list per character.
irf::PolyBlock Block(std::vector<uint16_t> key, std::vector<uint16_t> first, std::vector<irf::PolyRule> rules,
                     std::vector<uint16_t> second = {})
{
    irf::PolyBlock b;
    b.key = std::move(key);
    b.firstCandidates = std::move(first);
    b.secondCandidates = std::move(second);
    b.rules = std::move(rules);
    return b;
}

// Every condition kind, windows before, after, chained and cut, one- and
// two-character keys sharing their characters' candidate lists.
irf::PolyRules Full()
{
    // Rules refer to these lists by position, so reordering or shortening one changes what they
    // select. The third argument of each rule stays below the size of its list: 2 occurs just in
    // the blocks that use de, which has three candidates.
    const std::vector<uint16_t> wei = {Code("wei", 2), Code("wei", 4)};
    const std::vector<uint16_t> de = {Code("de", 2), Code("de", 5), Code("dei", 3)};
    const std::vector<uint16_t> le = {Code("le", 5), Code("liao", 3)};
    const std::vector<uint16_t> di = {Code("di", 4), Code("de", 5)};
    const std::vector<uint16_t> xing = {Code("xing", 2), Code("hang", 2)};
    irf::PolyRules r;
    r.voteClasses = "nvupd";
    r.blocks.push_back(Block({kWei}, wei,
                             {rule(300, 1, 0, {Words(SY_POLY_TEST_WORD, 0, -1, {{kCheng}})}),
                              rule(300, 3, 1, {Chars(SY_POLY_TEST_CHAR, 1, 2, {kLe, kDe})}),
                              rule(150, 0, 0, {Cond(SY_POLY_TEST_EMPTY, 0, -1), Cond(SY_POLY_TEST_ANY, 51, 1)})}));
    // Covers windows on both sides of the key, up to three back, and a score at the 16-bit maximum
    // of 65535. The start of 50 belongs to a second condition, as does the 51 in the block above.
    r.blocks.push_back(Block({kDe}, de,
                             {rule(400, 2, 1, {Letters(SY_POLY_TEST_POS, 0, -1, "v")}),
                              rule(300, 1, 2,
                                   {Cond(SY_POLY_TEST_ANY, 1, 1), Words(SY_POLY_TEST_NO_WORD, 50, 1, {{kLe}})}),
                              rule(65535, 2, 1, {Letters(SY_POLY_TEST_NO_POS, 0, -3, "n")})}));
    // Two alternative words of different length, one and two characters, in a single condition.
    r.blocks.push_back(Block({kLe}, le, {rule(300, 1, 1, {Words(SY_POLY_TEST_WORD, 0, -1, {{kDe}, {kDe, kLe}})})}));
    // Two conditions in one rule, one on the word before the key and one on the word after it.
    r.blocks.push_back(Block({kDi}, di, {rule(300, 2, 1, {Letters(SY_POLY_TEST_POS, 0, -1, "ad"),
                                                          Letters(SY_POLY_TEST_POS, 1, 1, "v")})}));
    r.blocks.push_back(Block({kXing}, xing, {rule(300, 0, 1, {Chars(SY_POLY_TEST_NO_CHAR, 0, 2, {kWei})})}));
    // The two-character keys 得了 and 成为 reuse the lists above for 得, 了 and 为; the first rule of 得了
    // has no condition at all.
    r.blocks.push_back(
        Block({kDe, kLe}, de, {rule(150, 2, 1, {}, 1), rule(200, 1, 2, {Cond(SY_POLY_TEST_ANY, 1, 1)}, 0)}, le));
    r.blocks.push_back(
        Block({kCheng, kWei}, {Code("cheng", 2)}, {rule(100, 0, 0, {Cond(SY_POLY_TEST_EMPTY, 1, 1)}, 1)}, wei));
    return r;
}

// Run descriptions (two bytes per word: length - 1 in bits 0..1, character
// in bits 2..4 (为 得 了 地 行 单 成, 7 Latin), flags in bits 5..6; then the
// part-of-speech code).
const Bytes kSingles = {0x00, 8, 0x04, 13, 0x08, 12, 0x18, 6, 0x00, 8, 0x1C, 0, 0x0C, 3, 0x10, 6};
// Eight words of one to three characters. 0x24 is 得 with flag value 1, 0x44 is 得 with flag value
// 2, and 0x0D is a two-character word with 地.
const Bytes kPairs = {0x05, 6, 0x00, 13, 0x0D, 1, 0x08, 19, 0x24, 13, 0x44, 8, 0x02, 6, 0x11, 110};
// Three one-character words, 单 为 得, used for the run that sets the name flag.
const Bytes kName = {0x14, 6, 0x00, 8, 0x04, 6};

}  // namespace

// Builds the full section once, reads from its header where the first block and rule lie, and
// patches single bytes there, so the patches follow the section when Full changes.
bool ChinesePolySeeds(const std::string &root)
{
    const std::string dir = root + "/sy_cn_poly/";
    std::string error;
    const std::optional<Bytes> full = irf::writePolyphones(Full(), &error);
    if (!full)
        return false;
    // Works on a copy, so every patch starts from the intact section. An offset past the end
    // returns that copy unchanged.
    const auto patched = [&](size_t at, uint8_t value) {
        Bytes b = *full;
        if (at < b.size())
            b[at] = value;
        return b;
    };
    // Header fields are little-endian 16-bit offsets from the start of the section. This one leads
    // to the list of block offsets for one-character keys, the next to the list of the keys
    // themselves.
    const uint16_t oneBlocks = static_cast<uint16_t>((*full)[SY_POLY_ONE_BLOCKS_OFFSET] |
                                                     (*full)[SY_POLY_ONE_BLOCKS_OFFSET + 1] << 8);
    const uint16_t oneKeys = static_cast<uint16_t>((*full)[SY_POLY_ONE_KEYS_OFFSET] |
                                                   (*full)[SY_POLY_ONE_KEYS_OFFSET + 1] << 8);
    // The first entry of the block list is itself an offset from the start of the section.
    const size_t firstBlock = static_cast<size_t>((*full)[oneBlocks] | (*full)[oneBlocks + 1] << 8);
    // The low four bits of a block's first byte count its candidates, two bytes each, and the
    // rules follow. With two candidates the first rule is at +5, with three at +7.
    const size_t firstRule = firstBlock + 1 + 2 * ((*full)[firstBlock] & 0xFu);

    struct Seed {
        const char *name;
        Bytes section;
    };
    // The header-only section is 13 bytes long and its offsets are all 13, so every list starts at
    // the section's end and is empty. The code-past-table patch changes the second byte of the
    // first candidate.
    const Seed seeds[] = {
        {"full", *full},
        {"header-only", Bytes{0, 13, 0, 13, 0, 0, 13, 0, 13, 0, 0, 13, 0}},
        {"rule-past-block", patched(firstRule, 0xF0)},
        {"operand-past-rule", patched(firstRule + 4, 0xF0)},
        {"keys-out-of-order", patched(oneKeys, 0xFF)},
        {"code-past-table", patched(firstBlock + 2, 0x7F)},
        {"vote-16", patched(full->size() - 2, 16)},
        {"votes-17", patched(SY_POLY_VOTE_COUNT_OFFSET, 17)},
    };
    bool ok = true;
    // Every section is written with the same four runs, 32 seeds in all, and the first failed
    // write stops the rest. The option bytes are 0, 1, 10 and 12, and kPairs serves twice, once
    // with the Cantonese option.
    for (const Seed &seed : seeds) {
        const std::string base = dir + seed.name;
        // Options: cache, Cantonese (4), name flag (8).
        ok = ok && writeSectionSeeds(base, seed.section,
                                     {{"-singles", 0, kSingles},
                                      {"-pairs", 1, kPairs},
                                      {"-name", 2 | 8, kName},
                                      {"-cantonese", 4 | 8, kPairs}});
    }
    return ok;
}
