// Writers of the engine's table sections (layouts in
// speech/engine/data/sy_layouts.h): the input decoders' code-page tables, the
// character mapper's tables, the character readings, the English tag cost
// cube, the Chinese tag bigrams, the phrase-length costs (Chinese length
// costs and the English break section, whose tree goes through dtree.h).
//
// Each writer takes plain records and returns the section's bytes, or nothing
// and a message for input its reader could not read back (a field too narrow
// for a value, unsorted keys, a code outside its table).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/irf/result.h"
#include "tools/irf/dtree.h"
#include "tools/irf/treedesc.h"

namespace navi::irf {

// ---- Code-page tables ----

// One two-byte character of a GBK or Big5 two-byte table.
struct TwoByteCode {
    uint8_t lead;   // 0x81..0xFE
    uint8_t trail;  // 0x40..0xFE
    uint16_t codePoint;
};

// The full two-byte table (GBK two-byte or Big5 two-byte section): every pair
// not listed holds 0. Refuses bytes outside their ranges and pairs listed twice.
std::optional<Bytes> writeTwoByteTable(const std::vector<TwoByteCode> &codes, std::string *error);

// One range of the GB18030 range table.
struct Gb18030Range {
    uint32_t start;   // first four-byte index of the range
    uint32_t offset;  // added to the index; SY_CP_RANGE_DROPPED or SY_CP_RANGE_CLASS4
};

// The GB18030 range table; starts must ascend strictly.
std::optional<Bytes> writeGb18030Ranges(const std::vector<Gb18030Range> &ranges, std::string *error);

// One character of the Big5 extension table.
struct Big5Extra {
    uint8_t lead;
    uint8_t trail;
    uint32_t codePoint;
};

// The Big5 extension table, in the given (search) order; a pair listed twice
// is refused.
std::optional<Bytes> writeBig5Extension(const std::vector<Big5Extra> &extras, std::string *error);

// ---- Character mapper tables ----

// A GBK code: the lead byte in the high byte.
struct MappedCode {
    uint32_t codePoint;
    uint16_t gbk;
};

// Kind 1: one GBK code per code point from first on (0 for none).
std::optional<Bytes> writeMapperDirect(uint32_t first, const std::vector<uint16_t> &gbk, std::string *error);

// Kind 2: the codes sorted by code point here; every code point at or above
// first and within 65,535 of it, none twice.
std::optional<Bytes> writeMapperSorted(uint32_t first, const std::vector<MappedCode> &codes, std::string *error);

// ---- Character readings ----

// A reading value: (syllable id + 1) * 16 + tone.
constexpr uint16_t readingValue(uint16_t syllable, uint8_t tone)
{
    return static_cast<uint16_t>((syllable + 1u) * 16u + (tone & 0x0Fu));
}

struct CharReadings {
    uint32_t codePoint;
    std::vector<uint16_t> readings;  // reading values (below 0x8000), in order
};

enum class ReadingKind { Direct, Keyed };

// A reading section over [lowest, highest]. Direct: a value for every code
// point of the range (those not listed have none); keyed: a key for every
// code point listed. The lists of characters with several readings follow
// the values.
std::optional<Bytes> writeReadings(ReadingKind kind, uint32_t lowest, uint32_t highest,
                                   const std::vector<CharReadings> &chars, std::string *error);

// ---- Tag costs ----

struct CubeCost {
    uint8_t a, b, c;  // tags 0..33
    uint8_t cost;
};

// The English tag cost cube: every cell fill, then the listed cells.
std::optional<Bytes> writePosCube(uint8_t fill, const std::vector<CubeCost> &costs, std::string *error);

struct PosBigrams {
    uint8_t defaultIndex = 0;
    std::vector<std::array<uint8_t, 2>> pairs;  // {tag, matrix index}, at most 255
    std::array<uint16_t, 14 * 14> matrix{};     // row = earlier tag's index
};

std::optional<Bytes> writePosBigrams(const PosBigrams &bigrams, std::string *error);

// ---- Phrase-length costs ----

struct LengthCosts {
    std::array<uint8_t, 32> head{};           // copied by the English reader, not interpreted
    std::array<uint16_t, 14> phrase{};        // phrase of n = 1..14
    std::array<uint16_t, 11 * 11> pair{};     // (a - 1) * 11 + (b - 1)
    std::array<uint16_t, 11 * 11 * 11> triple{};  // (a - 1) * 121 + (b - 1) * 11 + (c - 1)
};

// The Chinese length-cost section and the English break section share this
// layout: head, three offsets, the three tables in order.
Bytes writeLengthCosts(const LengthCosts &costs);

// The English phrase-break data: its section and its decision tree's section.
struct EnBreakSections {
    Bytes section;
    Bytes tree;
};

std::optional<EnBreakSections> writeEnBreak(const LengthCosts &costs, const TreeDesc &tree,
                                            const DecisionTreeOptions &options, std::string *error);

}  // namespace navi::irf
