// Seeds of fuzz_sy_cn_merge, written with the voice-pack builder (tools/irf):
// merge sections from writeMergeRules and encodeMergeConditions (empty lists,
// a four-singles rule, pair rules over every attribute, a triple and a
// pattern rule, short and long operands) behind an options byte and a run
// description (input layout in fuzz/fuzz_sy_cn_merge.cpp), and sections
// broken on purpose (rules and conditions past their ends, operators and
// attributes out of range, list offsets past the section).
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
using navi::packfuzz::sectionInput;
using navi::packfuzz::writeSectionSeeds;
using navi::packfuzz::writeSeed;

// Makes a condition with a byte-string operand and leaves the number at its default; Value does
// the reverse. The operator passed should be of the matching kind, SY_COND_STR here and
// SY_COND_INT there.
irf::MergeCondition Text(uint8_t unit, uint8_t attribute, uint8_t op, Bytes operand)
{
    irf::MergeCondition c;
    c.unit = unit;
    c.attribute = attribute;
    c.op = op;
    c.text = std::move(operand);
    return c;
}

irf::MergeCondition Value(uint8_t unit, uint8_t attribute, uint8_t op, uint16_t value)
{
    irf::MergeCondition c;
    c.unit = unit;
    c.attribute = attribute;
    c.op = op;
    c.value = value;
    return c;
}

// Encodes the conditions at once and returns nullopt if that fails, so callers have to test the
// result before they dereference it.
std::optional<irf::MergeRule> Rule(uint16_t score, uint8_t kind, uint8_t rhythm, int8_t pos,
                                   const std::vector<irf::MergeCondition> &conditions, uint8_t shape = 0,
                                   uint8_t left = 1)
{
    auto packed = irf::encodeMergeConditions(conditions, nullptr);
    if (!packed)
        return std::nullopt;
    // The initializer follows the field order of MergeRule, which differs from the parameter order
    // above: shape and left come last as parameters so that they can have defaults. Swapped
    // arguments of the same type would still compile.
    return irf::MergeRule{score, shape, kind, left, rhythm, pos, *packed};
}

// Run descriptions (one byte per word: length - 1 in bits 0..1, character
// in bits 2..4, part of speech in bits 5..7).
const Bytes kSingles = {0x00, 0x04, 0x08, 0x0C, 0x00, 0x04, 0x10, 0x18, 0x98, 0x3C, 0x00};
// Holds words of all four lengths. 0x43, for example, is a four-character word (bits 0..1 are 3)
// of character 0 with part of speech 2.
const Bytes kMixed = {0x01, 0x10, 0x43, 0x08, 0x2C, 0x14, 0x1C, 0x61, 0xC0, 0xE4, 0x02, 0x90, 0xB8};
// Twelve one-character words: 0x6C is character 3 with part of speech 3, and 0x64 is character 1
// with the same part of speech.
const Bytes kNumbers = {0x40, 0x6C, 0x40, 0x64, 0x00, 0x10, 0x20, 0x2C, 0x14, 0xC0, 0xD8, 0x18};

}  // namespace

// Builds three rule sets and writes each with three runs, then derives the broken sections from
// the set named "rules". A set that can't be built ends the function at once, while a failed write
// is kept in ok and stops later writes.
bool ChineseMergeSeeds(const std::string &root)
{
    const std::string dir = root + "/sy_cn_merge/";
    const Bytes qian = {0xC7, 0xB0}, fang = {0xB7, 0xBD}, you = {0xD3, 0xD2};
    // Becomes 40 bytes, twenty copies of one two-byte character, to serve as the long operand in
    // the last pair rule.
    Bytes longText;
    for (int i = 0; i < 20; ++i)
        longText.insert(longText.end(), {0xC7, 0xB0});

    std::vector<std::pair<std::string, irf::MergeRules>> sets;
    sets.emplace_back("empty", irf::MergeRules{});
    {
        // One rule without conditions and one with a single flag test, so the section holds an
        // empty condition list beside a filled one.
        irf::MergeRules r;
        auto four = Rule(100, 1, 68, 0, {});
        auto mark = Rule(90, 3, 0, 0, {Value(1, SY_MERGE_ATTR_FLAGS, SY_COND_INT_NO_BIT, 0x20)});
        if (!four || !mark)
            return false;
        r.fourSingles = {*four, *mark};
        sets.emplace_back("four", r);
    }
    {
        irf::MergeRules r;
        // Each inner list becomes the conditions of one pair rule. The '`' byte stands between the
        // pieces of an operand that holds several.
        const std::vector<std::vector<irf::MergeCondition>> conds = {
            {Value(1, SY_MERGE_ATTR_PLACE, SY_COND_INT_EQUAL, 0), Text(2, SY_MERGE_ATTR_POS, SY_COND_STR_EQUAL, {9})},
            {Text(1, SY_MERGE_ATTR_CHARS, SY_COND_STR_B_HAS_A, {0xD7, 0xF3, '`', 0xD3, 0xD2})},
            {Text(1, SY_MERGE_ATTR_FIRST_CHAR, SY_COND_STR_EQUAL, qian),
             Text(2, SY_MERGE_ATTR_LAST_CHAR, SY_COND_STR_DIFFER, fang)},
            {Text(1, SY_MERGE_ATTR_LEX_POS, SY_COND_STR_A_HAS_PIECE, {6, '`', 13})},
            {Value(1, SY_MERGE_ATTR_LEX_PAIR, SY_COND_INT_EQUAL, 1)},
            {Value(2, SY_MERGE_ATTR_LENGTH, SY_COND_INT_LESS, 3),
             Value(1, SY_MERGE_ATTR_TONELESS_LEN, SY_COND_INT_GREATER, 0)},
            {Value(3, SY_MERGE_ATTR_FLAGS, SY_COND_INT_ALL_BITS, 0x100)},
            {Text(7, SY_MERGE_ATTR_CHARS, SY_COND_STR_A_LACKS_B, longText)},
        };
        // The eight rules get scores 120, 160 and so on up to 400, while kind cycles through 1, 2,
        // 3. Shape 1 falls on scores 120, 240 and 360, which all have kind 1; kind 2 brings pos -1
        // and kind 3 brings left 2.
        uint16_t score = 120;
        uint8_t kind = 1;
        for (const auto &c : conds) {
            auto rule = Rule(score, kind, static_cast<uint8_t>(kind == 1 ? 0 : 35), kind == 2 ? -1 : 0, c,
                             static_cast<uint8_t>(score % 3 == 0 ? 1 : 0), static_cast<uint8_t>(kind == 3 ? 2 : 1));
            if (!rule)
                return false;
            r.pair.push_back(*rule);
            score = static_cast<uint16_t>(score + 40);
            kind = static_cast<uint8_t>(kind % 3 + 1);
        }
        auto triple = Rule(320, 1, 19, 5, {Text(1, SY_MERGE_ATTR_FIRST_CHAR, SY_COND_STR_EQUAL, you)});
        auto pattern = Rule(500, 0, 36, 0, {Value(1, SY_MERGE_ATTR_LENGTH, SY_COND_INT_EQUAL, 2)});
        if (!triple || !pattern)
            return false;
        r.triple = {*triple};
        pattern->kind = 0;
        // Rule was called without a left argument and so filled in 1; the pattern rule is to carry
        // 0.
        pattern->left = 0;
        r.pattern = {*pattern};
        sets.emplace_back("rules", r);
    }

    bool ok = true;
    Bytes base;
    for (const auto &[name, rules] : sets) {
        auto section = irf::writeMergeRules(rules, nullptr);
        if (!section)
            return false;
        // The broken sections are edits of this copy, so a set with exactly this name has to
        // exist; without it base would stay empty and the cut at the end would compute a size
        // below zero.
        if (name == "rules")
            base = *section;
        const std::string stem = dir + name;
        // The option bytes are 0, 5 and 26, so each of the bits 0 to 4 is set in exactly one of
        // the runs.
        ok = ok && writeSectionSeeds(stem, *section,
                                     {{"-singles", 0, kSingles}, {"-mixed", 1 | 4, kMixed}, {"-numbers", 2 | 8 | 16, kNumbers}});
    }

    // Broken sections: the well-formed rule set with one byte changed.
    const std::vector<std::pair<std::string, std::pair<size_t, uint8_t>>> patches = {
        {"rule-past-section", {SY_MERGE_HEADER_BYTES, 0xFF}},
        {"rule-below-head", {SY_MERGE_HEADER_BYTES, 3}},
        {"unit-0", {SY_MERGE_HEADER_BYTES + 7, 0x08}},
        {"attribute-15", {SY_MERGE_HEADER_BYTES + 8, 0x4F}},
        {"left-unit-0", {SY_MERGE_HEADER_BYTES + 4, 0x01}},
        {"list-past-section", {2, 0xFF}},
        {"count-past-rules", {5, 0x40}},
    };
    // An offset past the end would leave the section as built, and the seed would then be a plain
    // copy of the rule set.
    for (const auto &[name, patch] : patches) {
        Bytes bad = base;
        if (patch.first < bad.size())
            bad[patch.first] = patch.second;
        ok = ok && writeSeed(dir + "broken-" + name, sectionInput(0, bad, kMixed));
    }
    // Dropping the last three bytes leaves the header's offsets as they were, now describing a
    // longer section than the one given.
    Bytes cut = base;
    cut.resize(cut.size() - 3);
    ok = ok && writeSeed(dir + "broken-cut", sectionInput(4, cut, kMixed));
    return ok;
}
