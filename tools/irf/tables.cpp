// Table section writers (tables.h).
#include "tools/irf/tables.h"

#include <algorithm>
#include <map>
#include <set>

#include "speech/engine/data/sy_layouts.h"
#include "tools/irf/put.h"

namespace navi::irf {

namespace {

// Serialises the engine's lookup and cost tables into byte strings. The writers that can refuse
// input check it before or while building and return at the first bad record with a message; the
// bytes are then appended field by field through the put helpers. Where a table is searched by
// key, the keys are kept in a set or map first, which exposes duplicates and, for the sorted
// forms, gives the ascending order. The writers share no state, so they can be called in any
// order.
bool inTwoByteRange(uint8_t lead, uint8_t trail)
{
    return lead >= SY_CP_LEAD_FIRST && lead <= SY_CP_LEAD_LAST && trail >= SY_CP_TRAIL_FIRST &&
           trail <= SY_CP_TRAIL_LAST;
}

// Row-major position: a lead byte selects a row and the trail byte the column. With the ranges
// given in tables.h, the pair 82 41 lands one row plus 1 into the table. Callers test
// inTwoByteRange first, since a byte below its range would make a subtraction negative.
uint32_t twoByteIndex(uint8_t lead, uint8_t trail)
{
    return (lead - SY_CP_LEAD_FIRST) * SY_CP_ROW_ENTRIES + (trail - SY_CP_TRAIL_FIRST);
}

// Exactly two digits, taken from the low eight bits: 0x4F gives 4 from the shift and 15 from the
// mask, hence "4F".
std::string hexByte(uint32_t v)
{
    static const char kDigits[] = "0123456789ABCDEF";
    return std::string{kDigits[(v >> 4) & 0xF], kDigits[v & 0xF]};
}

std::string pairText(uint8_t lead, uint8_t trail)
{
    return hexByte(lead) + " " + hexByte(trail);
}

}  // namespace

// Fills the whole table in memory and writes it afterwards, so the order of codes does not affect
// the bytes.
std::optional<Bytes> writeTwoByteTable(const std::vector<TwoByteCode> &codes, std::string *error)
{
    std::vector<uint16_t> table(SY_CP_TWO_BYTE_ENTRIES, 0);
    // Kept apart from the table because 0 is also the value of an unlisted pair; a code listed
    // with code point 0 could not be told from a free cell.
    std::vector<bool> seen(SY_CP_TWO_BYTE_ENTRIES, false);
    for (const TwoByteCode &code : codes) {
        if (!inTwoByteRange(code.lead, code.trail))
            return fail(error, "two-byte code " + pairText(code.lead, code.trail) + " outside the table");
        const uint32_t index = twoByteIndex(code.lead, code.trail);
        if (seen[index])
            return fail(error, "two-byte code " + pairText(code.lead, code.trail) + " listed twice");
        seen[index] = true;
        table[index] = code.codePoint;
    }
    Bytes out;
    out.reserve(table.size() * 2);
    for (uint16_t v : table)
        putU16(out, v);
    return out;
}

std::optional<Bytes> writeGb18030Ranges(const std::vector<Gb18030Range> &ranges, std::string *error)
{
    // Starting at 1 lets an empty list and a single range through. Equal starts are refused as
    // well: 0, 36, 36 fails at range 2.
    for (size_t i = 1; i < ranges.size(); ++i) {
        if (ranges[i].start <= ranges[i - 1].start)
            return fail(error, "range starts do not ascend at range " + std::to_string(i));
    }
    Bytes out;
    putU32(out, static_cast<uint32_t>(ranges.size()));
    for (const Gb18030Range &range : ranges)
        putU32(out, range.start);
    // The offsets form a second array parallel to the starts, so entry i of one belongs to entry i
    // of the other.
    for (const Gb18030Range &range : ranges)
        putU32(out, range.offset);
    return out;
}

std::optional<Bytes> writeBig5Extension(const std::vector<Big5Extra> &extras, std::string *error)
{
    std::set<uint16_t> keys;
    for (const Big5Extra &extra : extras) {
        if (!inTwoByteRange(extra.lead, extra.trail))
            return fail(error, "Big5 code " + pairText(extra.lead, extra.trail) + " outside the table");
        // The key has the trail byte on top: lead 0x87 and trail 0x40 make 0x4087, stored below as
        // the bytes 87 40. The set serves duplicate detection alone; the output keeps the order of
        // extras.
        if (!keys.insert(static_cast<uint16_t>(extra.lead | extra.trail << 8)).second)
            return fail(error, "Big5 code " + pairText(extra.lead, extra.trail) + " listed twice");
    }
    Bytes out;
    putU32(out, static_cast<uint32_t>(extras.size()));
    for (const Big5Extra &extra : extras)
        putU32(out, extra.codePoint);
    for (const Big5Extra &extra : extras) {
        putU8(out, extra.lead);  // the key's low byte
        putU8(out, extra.trail);
    }
    return out;
}

namespace {

// Head of a mapper table: the unread word, kind, first code point, length.
void putMapperHead(Bytes &out, uint32_t kind, uint32_t first, uint32_t length)
{
    putU32(out, 0);
    putU32(out, kind);
    putU32(out, first);
    putU32(out, length);
}

// A GBK code as stored: the lead byte first.
void putGbk(Bytes &out, uint16_t gbk)
{
    // Splitting the code by hand fixes the byte order whatever putU16 does: 0xB0A1 is stored as B0
    // A1.
    putU8(out, static_cast<uint8_t>(gbk >> 8));
    putU8(out, static_cast<uint8_t>(gbk));
}

}  // namespace

std::optional<Bytes> writeMapperDirect(uint32_t first, const std::vector<uint16_t> &gbk, std::string *error)
{
    // Added in 64 bits because a 32-bit sum would wrap and pass. From 0xFFFFFFF0, 15 codes are
    // accepted and 16 are refused.
    if (static_cast<uint64_t>(first) + gbk.size() > 0xFFFFFFFFull)
        return fail(error, "mapper range runs past the last code point");
    Bytes out;
    putMapperHead(out, SY_MAP_KIND_DIRECT, first, static_cast<uint32_t>(gbk.size()));
    for (uint16_t code : gbk)
        putGbk(out, code);
    return out;
}

std::optional<Bytes> writeMapperSorted(uint32_t first, const std::vector<MappedCode> &codes, std::string *error)
{
    std::map<uint32_t, uint16_t> sorted;
    for (const MappedCode &code : codes) {
        // The first test must come before the subtraction, which would wrap for a code point below
        // first.
        if (code.codePoint < first || code.codePoint - first > 0xFFFFu)
            return fail(error, "code point " + std::to_string(code.codePoint) +
                                          " has no 16-bit key from " + std::to_string(first));
        if (!sorted.emplace(code.codePoint, code.gbk).second)
            return fail(error, "code point " + std::to_string(code.codePoint) + " listed twice");
    }
    Bytes out;
    // The head's length stays 0 for this kind; the number of entries follows as a word of its own.
    putMapperHead(out, SY_MAP_KIND_SORTED, first, 0);
    putU32(out, static_cast<uint32_t>(sorted.size()));
    for (const auto &[codePoint, gbk] : sorted) {
        putU16(out, static_cast<uint16_t>(codePoint - first));
        putGbk(out, gbk);
    }
    return out;
}

// Builds values and lists in memory before writing, because a value for several readings holds the
// index of its list. A direct section finds values by position in the range, a keyed one by
// position among the ascending keys.
std::optional<Bytes> writeReadings(ReadingKind kind, uint32_t lowest, uint32_t highest,
                                   const std::vector<CharReadings> &chars, std::string *error)
{
    if (highest < lowest)
        return fail(error, "reading range ends before it starts");
    // Points into chars rather than copying the readings, so the map is valid only while the
    // caller's vector is unchanged.
    std::map<uint32_t, const std::vector<uint16_t> *> byCode;
    for (const CharReadings &ch : chars) {
        if (ch.codePoint < lowest || ch.codePoint > highest)
            return fail(error, "code point " + std::to_string(ch.codePoint) + " outside the range");
        if (kind == ReadingKind::Keyed && ch.codePoint - lowest > 0xFFFFu)
            return fail(error, "code point " + std::to_string(ch.codePoint) + " has no 16-bit key");
        for (uint16_t value : ch.readings) {
            // Bit 15 must be free in the input: it tells a list index from a plain reading, and a
            // list's later entries from its first.
            if ((value & SY_READ_LIST_BIT) != 0)
                return fail(error, "reading value " + std::to_string(value) + " has bit 15 set");
        }
        if (!byCode.emplace(ch.codePoint, &ch.readings).second)
            return fail(error, "code point " + std::to_string(ch.codePoint) + " listed twice");
    }

    // The code points that get a value, in value order.
    std::vector<uint32_t> slots;
    if (kind == ReadingKind::Direct) {
        // The 64-bit count keeps the range 0 to 0xFFFFFFFF from wrapping to 0.
        const uint64_t count = static_cast<uint64_t>(highest) - lowest + 1;
        if (count > 0xFFFFu)
            return fail(error, "direct reading range too long for 16-bit offsets");
        for (uint64_t i = 0; i < count; ++i)
            slots.push_back(lowest + static_cast<uint32_t>(i));
    } else {
        // Distinct 16-bit keys can number 65,536, one more than the count field can hold.
        if (byCode.size() > 0xFFFFu)
            return fail(error, "more keys than a 16-bit count holds");
        for (const auto &entry : byCode)
            slots.push_back(entry.first);
    }

    // Units (16-bit) from the section start: head 8, keys, values, lists.
    const uint32_t keyUnits = kind == ReadingKind::Keyed ? static_cast<uint32_t>(slots.size()) : 0;
    const uint32_t headUnits = SY_READ_KEYS_OFFSET / 2;
    // Keyed values sit at key count + value offset: the offset names the keys' start.
    const uint32_t valueOffset = headUnits;
    // For three keyed characters and a head of 8 units, the lists start at 8 + 3 + 3 = 14; a
    // direct range of four gives 8 + 0 + 4 = 12.
    const uint32_t listOffset = headUnits + keyUnits + static_cast<uint32_t>(slots.size());
    if (listOffset > 0xFFFFu)
        return fail(error, "reading lists start beyond a 16-bit offset");

    std::vector<uint16_t> values;
    std::vector<uint16_t> lists;
    for (uint32_t codePoint : slots) {
        const auto found = byCode.find(codePoint);
        if (found == byCode.end() || found->second->empty()) {
            values.push_back(static_cast<uint16_t>(SY_READ_NONE));
        } else if (found->second->size() == 1) {
            values.push_back(found->second->front());
        } else {
            // Just the start of a list has to fit in 15 bits; its later entries may lie beyond.
            if (lists.size() > 0x7FFFu)
                return fail(error, "reading lists beyond a 15-bit index");
            values.push_back(static_cast<uint16_t>(SY_READ_LIST_BIT | lists.size()));
            const std::vector<uint16_t> &readings = *found->second;
            lists.push_back(readings.front());
            // The readings 0x25 and 0x31 become 0x0025 and 0x8031, so an entry without the bit
            // shows where another list begins.
            for (size_t i = 1; i < readings.size(); ++i)
                lists.push_back(static_cast<uint16_t>(readings[i] | SY_READ_LIST_BIT));
        }
    }

    Bytes out;
    putU32(out, lowest);
    putU32(out, highest);
    putU16(out, static_cast<uint16_t>(kind == ReadingKind::Direct ? SY_READ_KIND_DIRECT : SY_READ_KIND_KEYED));
    putU16(out, static_cast<uint16_t>(keyUnits));
    putU16(out, static_cast<uint16_t>(valueOffset));
    putU16(out, static_cast<uint16_t>(listOffset));
    if (kind == ReadingKind::Keyed) {
        for (uint32_t codePoint : slots)
            putU16(out, static_cast<uint16_t>(codePoint - lowest));
    }
    for (uint16_t v : values)
        putU16(out, v);
    for (uint16_t v : lists)
        putU16(out, v);
    return out;
}

std::optional<Bytes> writePosCube(uint8_t fill, const std::vector<CubeCost> &costs, std::string *error)
{
    constexpr uint32_t n = SY_POS_CUBE_TAGS;
    Bytes out(n * n * n, fill);
    for (const CubeCost &cost : costs) {
        if (cost.a >= n || cost.b >= n || cost.c >= n)
            return fail(error, "tag beyond " + std::to_string(n - 1) + " in the cost cube");
        // With 34 tags, the cell 1, 2, 3 is 1156 + 68 + 3 = 1227. A cell listed twice keeps the
        // later cost.
        out[cost.a * n * n + cost.b * n + cost.c] = cost.cost;
    }
    return out;
}

std::optional<Bytes> writePosBigrams(const PosBigrams &bigrams, std::string *error)
{
    if (bigrams.pairs.size() > 0xFFu)
        return fail(error, "more tag pairs than a count byte holds");
    Bytes out;
    putU8(out, bigrams.defaultIndex);
    putU8(out, static_cast<uint8_t>(bigrams.pairs.size()));
    for (const auto &pair : bigrams.pairs) {
        putU8(out, pair[0]);
        putU8(out, pair[1]);
    }
    for (uint16_t cost : bigrams.matrix)
        putU16(out, cost);
    return out;
}

// Byte offsets are worked out before any table is written, from the fixed array sizes. With the
// offsets right after the 32-byte head, phrase starts at 44, pair at 44 + 28 = 72 and triple at 72
// + 242 = 314.
Bytes writeLengthCosts(const LengthCosts &costs)
{
    Bytes out(costs.head.begin(), costs.head.end());
    const uint32_t phrase = SY_COSTS_OFFSETS_OFFSET + 3 * 4;
    const uint32_t pair = phrase + static_cast<uint32_t>(costs.phrase.size() * 2);
    const uint32_t triple = pair + static_cast<uint32_t>(costs.pair.size() * 2);
    putU32(out, phrase);
    putU32(out, pair);
    putU32(out, triple);
    for (uint16_t v : costs.phrase)
        putU16(out, v);
    for (uint16_t v : costs.pair)
        putU16(out, v);
    for (uint16_t v : costs.triple)
        putU16(out, v);
    return out;
}

std::optional<EnBreakSections> writeEnBreak(const LengthCosts &costs, const TreeDesc &tree,
                                            const DecisionTreeOptions &options, std::string *error)
{
    // The tree goes first because it is the part that can be refused.
    std::optional<Bytes> treeBytes = encodeDecisionTree(tree, options, error);
    if (!treeBytes)
        return std::nullopt;
    return EnBreakSections{writeLengthCosts(costs), std::move(*treeBytes)};
}

}  // namespace navi::irf
