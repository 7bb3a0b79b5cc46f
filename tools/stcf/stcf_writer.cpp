/*
 * Stroke-font writer: lays a Font out as the file the engine's stroke-font
 * loader reads (header, width tables, UTF-16 table, outline offset table,
 * outline data, ideograph index and composition records), every field
 * written byte by byte, little-endian.
 */
#include "tools/stcf/stcf_writer.h"

#include <cstdio>
#include <memory>

namespace navi::stcf {

namespace {

// Turns a Font held in memory into one byte image and can save that image to disk. Contour helpers
// append commands to contours, and encodeOutline packs these into bytes when writeFont runs.
// writeFont appends each table to a single growing buffer and notes its start in a Layout.
// Outlines and composition records are first collected in side buffers, because the offset tables
// that point into them come earlier in the file. The header words are filled in last, once all the
// table positions are known.
constexpr uint32_t kHeaderSize = 1104;
constexpr uint32_t kWidthTableOffset = 208;
constexpr uint32_t kWidthTableBytes = 224 * 4;
constexpr uint32_t kUnicodeEntries = 65536;

// Keeps the low eight bits, so negative offsets are stored in two's complement: -24 becomes E8.
void put8(std::vector<uint8_t> &out, int v) { out.push_back(static_cast<uint8_t>(v & 0xFF)); }
void put16(std::vector<uint8_t> &out, uint32_t v)
{
    put8(out, static_cast<int>(v));
    put8(out, static_cast<int>(v >> 8));
}
// Bits above the 24th are dropped, so offsets stored this way must stay below 16,777,216.
void put24(std::vector<uint8_t> &out, uint32_t v)
{
    put16(out, v);
    put8(out, static_cast<int>(v >> 16));
}
// Overwrites in place and does not grow the buffer, so out must already hold at + 4 bytes.
void set32(std::vector<uint8_t> &out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void encodeOutline(const Outline &outline, std::vector<uint8_t> &out)
{
    // The contour count is a single byte, which limits an outline to 255 contours.
    put8(out, static_cast<int>(outline.contours.size()));
    for (const Contour &c : outline.contours) {
        put8(out, c.startX);
        put8(out, c.startY);
        const size_t n = c.commands.size();
        // Counts 1 to 255 take one byte. Otherwise a zero byte announces a 16-bit count, so 300
        // commands are written as 00 2C 01 and an empty contour as 00 00 00.
        if (n >= 1 && n <= 255) {
            put8(out, static_cast<int>(n));
        } else {
            put8(out, 0);
            put16(out, static_cast<uint32_t>(n));
        }
        // Two command kinds share a byte, the earlier one in the high nibble: kinds 3, 0, 10 give
        // 30 A0. The zero that pads an odd count is also the kind of a curve, so only the count
        // tells them apart.
        for (size_t i = 0; i < n; i += 2) {
            const uint8_t hi = c.commands[i].op & 0x0F;
            const uint8_t lo = i + 1 < n ? (c.commands[i + 1].op & 0x0F) : 0;
            put8(out, (hi << 4) | lo);
        }
        // Operands follow after all the kinds of the contour, in command order and without lengths
        // of their own.
        for (const Command &cmd : c.commands)
            out.insert(out.end(), cmd.operands.begin(), cmd.operands.end());
    }
}

}  // namespace

Contour &Contour::line(int x, int y) { return raw(3, {static_cast<uint8_t>(x), static_cast<uint8_t>(y)}); }
Contour &Contour::lineY(int y) { return raw(1, {static_cast<uint8_t>(y)}); }
Contour &Contour::moveX(int x) { return raw(2, {static_cast<uint8_t>(x)}); }
Contour &Contour::curve(int c1x, int c1y, int c2x, int c2y, int ex, int ey)
{
    return raw(0, {static_cast<uint8_t>(c1x), static_cast<uint8_t>(c1y), static_cast<uint8_t>(c2x),
                   static_cast<uint8_t>(c2y), static_cast<uint8_t>(ex), static_cast<uint8_t>(ey)});
}
// Does not check that the number of bytes suits op, and encodeOutline later keeps only the low
// four bits of op. Returning the contour itself lets calls be chained.
Contour &Contour::raw(uint8_t op, std::vector<uint8_t> bytes)
{
    commands.push_back(Command{op, std::move(bytes)});
    return *this;
}

// The first corner becomes the start point and the opposite one the operands. Corners (16, -8) and
// (112, 4) are encoded as 10 F8 01 A0 70 04.
Contour rectContour(int x0, int y0, int x1, int y1)
{
    Contour c;
    c.startX = static_cast<int8_t>(x0);
    c.startY = static_cast<int8_t>(y0);
    c.raw(10, {static_cast<uint8_t>(x1), static_cast<uint8_t>(y1)});
    return c;
}

uint8_t nibblePair(int dx, int dy)
{
    // Each nibble is a sign bit and a magnitude, not two's complement: (3, -2) gives 3A. The
    // pattern 8 would mean minus zero, so it is used for -8, whose magnitude does not fit in three
    // bits.
    auto nib = [](int v) -> uint8_t {
        if (v >= 0)
            return static_cast<uint8_t>(v & 7);
        if (v == -8)
            return 8;
        return static_cast<uint8_t>(8 - v);  // -1 -> 9 ... -7 -> 15
    };
    return static_cast<uint8_t>((nib(dx) << 4) | nib(dy));
}

HalfWidthSet::HalfWidthSet()
{
    // The array has no initializer of its own, so without this loop the widths would be
    // indeterminate.
    for (int32_t &w : widths)
        w = 128;
}

std::vector<uint8_t> writeFont(const Font &font, Layout *layout)
{
    const uint32_t sets = static_cast<uint32_t>(font.halfWidthSets.size());
    // Entries are numbered components first, then symbols, then 224 per half-width set.
    // Component::entry can therefore index Font::components directly. Three components, one symbol
    // and one set give symStart 3, halfStart 4 and 228 entries.
    const uint32_t symStart = static_cast<uint32_t>(font.components.size());
    const uint32_t halfStart = symStart + static_cast<uint32_t>(font.symbols.size());
    const uint32_t entries = halfStart + 224 * sets;

    std::vector<uint8_t> out(kHeaderSize, 0);
    out[0] = 'S';
    out[1] = 'T';
    out[2] = 'C';
    out[3] = 'F';
    // Width tables: set 1 inside the header, the others right after it.
    for (uint32_t s = 0; s < sets; ++s) {
        // The first table ends exactly at the header's end, 208 + 896 = 1104. Each further set
        // extends the buffer by 896 bytes.
        const uint32_t at = kWidthTableOffset + s * kWidthTableBytes;
        if (at + kWidthTableBytes > out.size())
            out.resize(at + kWidthTableBytes, 0);
        for (uint32_t i = 0; i < 224; ++i)
            set32(out, at + 4 * i, static_cast<uint32_t>(font.halfWidthSets[s].widths[i]));
    }
    if (sets == 0 && out.size() < kWidthTableOffset + kWidthTableBytes)
        out.resize(kWidthTableOffset + kWidthTableBytes, 0);

    Layout lay;
    lay.entries = entries;
    // Without the table its offset stays 0, both in the layout and in header word 164.
    if (font.unicodeTable) {
        lay.unicodeTable = static_cast<uint32_t>(out.size());
        for (uint32_t u = 0; u < kUnicodeEntries; ++u) {
            auto it = font.charNumbers.find(static_cast<uint16_t>(u));
            put16(out, it == font.charNumbers.end() ? 0xFFFFu : it->second);
        }
    }

    // Outline data first into its own area, remembering each entry's offset.
    std::vector<uint8_t> data;
    std::vector<uint32_t> offsets;
    offsets.reserve(entries);
    // Offsets count from the start of the outline data, not of the file. An empty outline still
    // takes an entry and one zero byte, which keeps the 224 steps per set intact.
    auto addOutline = [&](const Outline &o) {
        offsets.push_back(static_cast<uint32_t>(data.size()));
        encodeOutline(o, data);
    };
    for (const Outline &o : font.components)
        addOutline(o);
    for (const Outline &o : font.symbols)
        addOutline(o);
    for (const HalfWidthSet &s : font.halfWidthSets)
        for (const Outline &o : s.outlines)
            addOutline(o);

    lay.outlineTable = static_cast<uint32_t>(out.size());
    for (uint32_t off : offsets)
        put24(out, off);
    lay.outlineData = static_cast<uint32_t>(out.size());
    out.insert(out.end(), data.begin(), data.end());

    // Composition records and their index.
    std::vector<uint8_t> comps;
    std::vector<uint32_t> compOffsets;
    // Entry references are 16 bits wide. Up to 21,845 entries they are stored premultiplied by 3,
    // the size of an outline table entry, so entry 2 becomes 6; larger fonts store the plain
    // index.
    const bool byteOffsets = 3u * entries <= 65535u;
    for (const Ideograph &ideo : font.ideographs) {
        compOffsets.push_back(static_cast<uint32_t>(comps.size()));
        const size_t n = ideo.components.size();
        // The lowest set bit marks the component count, and the bits above it, from bit 7 down,
        // tell which components carry scales. Three components with the second scaled give 10 | 40
        // = 50 in hex; no components give 01.
        uint8_t flag = (n >= 1 && n <= 6) ? static_cast<uint8_t>(1u << (7 - n)) : 1u;
        for (size_t k = 0; k < n && k < 6; ++k)
            if (ideo.components[k].scaled)
                flag |= static_cast<uint8_t>(1u << (7 - k));
        put8(comps, flag);
        for (size_t k = 0; k < n && k < 6; ++k) {
            const Component &c = ideo.components[k];
            put16(comps, byteOffsets ? c.entry * 3 : c.entry);
            put8(comps, c.dx);
            put8(comps, c.dy);
            if (c.scaled) {
                put8(comps, c.sx);
                put8(comps, c.sy);
            }
        }
    }
    // The index is lengthened by ideographSubtract, and the added entries at its end hold offset
    // 0.
    const uint32_t indexEntries = static_cast<uint32_t>(font.ideographs.size()) + font.ideographSubtract;
    lay.ideographIndex = static_cast<uint32_t>(out.size());
    for (uint32_t i = 0; i < indexEntries; ++i)
        put24(out, i < compOffsets.size() ? compOffsets[i] : 0);
    lay.compositions = static_cast<uint32_t>(out.size());
    out.insert(out.end(), comps.begin(), comps.end());

    set32(out, 136, font.mode);
    set32(out, 140, lay.ideographIndex);
    set32(out, 144, lay.compositions);
    set32(out, 148, lay.outlineTable);
    set32(out, 152, lay.outlineData);
    set32(out, 156, symStart);
    set32(out, 160, halfStart);
    set32(out, 164, lay.unicodeTable);
    // Words 168 and 176 hold table sizes in bytes, at three bytes per entry, not entry counts.
    set32(out, 168, indexEntries * 3);
    set32(out, 176, entries * 3);
    set32(out, 184, font.ideographSubtract);
    if (layout != nullptr)
        *layout = lay;
    return out;
}

bool saveFile(const std::string &path, const std::vector<uint8_t> &image)
{
    // Opening truncates an existing file, so after a short write the function returns false with
    // the old contents already gone.
    std::unique_ptr<FILE, int (*)(FILE *)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!f)
        return false;
    return std::fwrite(image.data(), 1, image.size(), f.get()) == image.size();
}

}  // namespace navi::stcf
