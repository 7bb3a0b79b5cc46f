/*
 * Reads an installed 2D map file into InstalledMesh records and re-encodes each one as a group of
 * cache files held in memory. onlineMeshFiles drives it: readMeshes loads packs, triangles and
 * names, then meshFiles rewrites a copy of each pack, splits packs over the sub-mesh files and
 * turns names into dictionary indexes. The OnlineNames object is shared by the meshes and grows as
 * names are encoded, so take its dictionaryFile after the last onlineMeshFiles call.
 */
#include "tools/mapdb/mapdb_online_mesh.h"

#include <algorithm>

#include "Engine/data/roadcodes.h"
#include "tools/mapdb/mapdb_bytes.h"
#include "tools/mapdb/mapdb_namedict.h"

namespace navi::mapdb {

namespace {

// The pack header is 22 words of 4 bytes; the get32 and put32 calls on header words rely on a pack
// being at least this long.
constexpr uint32_t kPackHeader = 88;
constexpr uint32_t kMapLevelEntry = 24;
constexpr uint32_t kNameLevelEntry = 8;
constexpr uint32_t kMaxPacks = 259;
constexpr uint32_t kMaxLevels = 16;
constexpr uint32_t kSubMeshes = 16;
constexpr uint32_t kMaxTriangleLists = 10;
constexpr uint32_t kRoadPropFixed = 12;

// A bounds-checked little-endian view of a file.
struct View {
    // Held by reference, so the vector must outlive the view and keep its size while the view is
    // in use.
    const std::vector<uint8_t> &b;
    // Sticky: a read outside the file clears it and nothing sets it again, so callers can read
    // several fields and test once before trusting them.
    bool ok = true;

    uint32_t u8(uint64_t at)
    {
        if (at >= b.size()) {
            ok = false;
            return 0;
        }
        return b[at];
    }
    // Low byte first: the bytes 34 12 give 0x1234. An overrun yields 0 for the bytes outside and
    // clears ok through u8.
    uint32_t u16(uint64_t at) { return u8(at) | (u8(at + 1) << 8); }
    uint32_t u32(uint64_t at) { return u16(at) | (u16(at + 2) << 16); }
    std::vector<uint8_t> slice(uint64_t at, uint64_t n)
    {
        // Testing n against the bytes left, rather than at + n against the size, keeps a huge
        // length from wrapping past the check; the first test keeps the subtraction from going
        // below zero.
        if (at > b.size() || n > b.size() - at) {
            ok = false;
            return {};
        }
        return std::vector<uint8_t>(b.begin() + static_cast<std::ptrdiff_t>(at),
                                    b.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
};

// Unlike View this does no range check: the caller must already know that at + 3 lies inside b.
uint32_t get32(const std::vector<uint8_t> &b, uint32_t at)
{
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

void put32(std::vector<uint8_t> &b, uint32_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A two-bit width code out of pack header word 7, to be turned into a byte count by widthBytes.
// With w7 = 0x0C00 and bit 10 the result is 3.
uint32_t code(uint32_t w7, uint32_t bit) { return (w7 >> bit) & 3u; }

// One mesh of the installed files.
struct InstalledMesh {
    int level = 0;
    uint32_t number = 0;
    int32_t originX = 0;
    int32_t originY = 0;
    uint32_t triangleLists = 0;
    // packs, triangles and names run in parallel: entry k of each belongs to pack k, and meshFiles
    // indexes all three with the same k.
    std::vector<std::vector<uint8_t>> packs;
    std::vector<std::vector<uint8_t>> triangles;  // per pack, the companion bytes
    std::vector<std::vector<std::u16string>> names;  // per pack
};

// The fields used from one 24-byte level entry, at its bytes 8, 16 and 20. table is the file
// offset of an array with one 4-byte offset per mesh.
struct Level {
    uint32_t meshCount = 0;
    uint32_t triangleLists = 0;
    uint32_t table = 0;
};

// Returns false so that a caller can report and leave in one statement; a null error drops the
// text.
bool fail(std::string *error, const std::string &text)
{
    if (error) *error = text;
    return false;
}

// Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is returned.
std::string baseName(const std::string &path) { return path.substr(path.find_last_of('/') + 1); }

// The name packs of one mesh of the name file.
bool readNames(const std::vector<uint8_t> &file, const OnlineMeshSource &src, int level, uint32_t number,
               std::vector<std::vector<std::u16string>> &out, std::string *error)
{
    View v{file};
    const uint32_t count = v.u32(kHeadSize + 8);
    const uint32_t levelPos = v.u32(kHeadSize + 24);
    const uint32_t flags = v.u32(kHeadSize + 20);
    if (!v.ok || count == 0 || count > kMaxLevels || (flags & 3u) != 0) {
        return fail(error, "unsupported name file " + src.nameFile);
    }
    // Signed, so that a level below baseLevel becomes negative and is caught. A level, mesh number
    // or offset the name file does not cover is no error: out stays as it was and the mesh has no
    // names.
    const int64_t li = level - src.baseLevel;
    if (li < 0 || li >= count) return true;
    const uint32_t meshes = v.u32(levelPos + kNameLevelEntry * li);
    const uint32_t table = v.u32(levelPos + kNameLevelEntry * li + 4);
    if (number == 0 || number > meshes) return true;
    const uint32_t stored = v.u32(table + 4ull * (number - 1));
    if (!v.ok) return fail(error, "truncated name file " + src.nameFile);
    // Stored offsets carry the bias, and a value not above it marks a mesh without a block. The
    // test also keeps the subtraction below from wrapping.
    if (stored <= src.nameBias) return true;
    const uint64_t at = stored - src.nameBias;
    const uint32_t end = v.u32(at);
    const uint32_t P = v.u32(at + 4);
    if (!v.ok || P > kMaxPacks) return fail(error, "bad name block in " + src.nameFile);
    // Pack offsets count from the end of the offset table: with P = 2 the packs begin 16 bytes
    // after the block start.
    const uint64_t base = at + 8 + 4ull * P;
    out.assign(P, {});
    for (uint32_t k = 0; k < P; ++k) {
        const uint32_t start = v.u32(at + 8 + 4ull * k);
        // A pack ends where the next one starts; the last has no successor and ends at the block's
        // end word.
        const uint32_t stop = k + 1 < P ? v.u32(at + 12 + 4ull * k) : end;
        const uint64_t pack = base + start;
        // A pack too short for its two head words counts as having no names.
        const uint32_t C = stop >= start + 8 ? v.u32(pack) : 0;
        // Testing ok here ends the loop at the first overrun, so a damaged count cannot keep it
        // running far past the file.
        for (uint32_t i = 0; i < C && v.ok; ++i) {
            const uint32_t s = v.u32(pack + 8 + 4ull * i);
            // Name starts count from the pack's first byte, so the last name ends at the pack
            // length.
            const uint32_t e = i + 1 < C ? v.u32(pack + 12 + 4ull * i) : stop - start;
            std::vector<uint16_t> codes;
            // Two bytes per code: s = 16 and e = 22 give three codes. A single odd byte at the end
            // is ignored.
            for (uint64_t p = s; p + 2 <= e; p += 2) codes.push_back(static_cast<uint16_t>(v.u16(pack + p)));
            out[k].push_back(nameText(codes, src.nameLanguage));
        }
        if (!v.ok) return fail(error, "bad name pack in " + src.nameFile);
    }
    return true;
}

// Every mesh of the map file (or the one asked for) with its packs.
bool readMeshes(const OnlineMeshSource &src, int onlyLevel, uint32_t onlyNumber, std::vector<InstalledMesh> &out,
                std::vector<uint8_t> &mapHead, std::vector<uint8_t> &nameHead, std::string *error)
{
    std::vector<uint8_t> map, companion, names;
    if (!readFile(src.mapFile, map)) return fail(error, "cannot read " + src.mapFile);
    // The result is not tested, unlike for the map and name files: as long as companion is empty,
    // packs simply get no triangles.
    if (!src.companionFile.empty()) readFile(src.companionFile, companion);
    if (!src.nameFile.empty() && !readFile(src.nameFile, names)) return fail(error, "cannot read " + src.nameFile);
    View v{map};
    const uint32_t count = v.u32(kHeadSize);
    const uint32_t flags = v.u32(kHeadSize + 12);
    const uint32_t levelPos = v.u32(kHeadSize + 16);
    if (!v.ok || count == 0 || count > kMaxLevels || (flags & 3u) != 0) {
        return fail(error, "unsupported 2D map file " + src.mapFile + " (sub-files or no levels)");
    }
    // The successful read at kHeadSize above proves that the map is long enough for this copy.
    mapHead.assign(map.begin(), map.begin() + kHeadSize);
    // A missing or short name file leaves nameHead empty, and onlineMeshFiles then uses the map
    // head instead.
    if (names.size() >= kHeadSize) nameHead.assign(names.begin(), names.begin() + kHeadSize);
    for (uint32_t li = 0; li < count; ++li) {
        Level l;
        l.meshCount = v.u32(levelPos + kMapLevelEntry * li + 8);
        l.triangleLists = v.u32(levelPos + kMapLevelEntry * li + 16);
        l.table = v.u32(levelPos + kMapLevelEntry * li + 20);
        const int level = src.baseLevel + static_cast<int>(li);
        // Checked before the level filter, so a bad entry met on the way stops the run even when
        // another level was asked for.
        if (!v.ok || l.triangleLists > kMaxTriangleLists) return fail(error, "bad level table in " + src.mapFile);
        if (onlyLevel != 0 && level != onlyLevel) continue;
        for (uint32_t n = 1; n <= l.meshCount; ++n) {
            if (onlyNumber != 0 && n != onlyNumber) continue;
            const uint32_t stored = v.u32(l.table + 4ull * (n - 1));
            if (!v.ok) return fail(error, "truncated mesh table in " + src.mapFile);
            // Same rule as for names: with a bias of 5, a stored 5 means no mesh and a stored 205
            // means a block at offset 200.
            if (stored <= src.mapBias) continue;
            const uint64_t at = stored - src.mapBias;
            InstalledMesh m;
            m.level = level;
            m.number = n;
            m.triangleLists = l.triangleLists;
            const uint32_t end = v.u32(at);
            const uint32_t P = v.u32(at + 4);
            m.originX = static_cast<int32_t>(v.u32(at + 8));
            m.originY = static_cast<int32_t>(v.u32(at + 12));
            if (!v.ok || P == 0 || P > kMaxPacks) return fail(error, "bad mesh block in " + src.mapFile);
            // Four head words come before the offset table here, two more than in a name block,
            // for the origin. With P = 3 the packs start 28 bytes into the block.
            const uint64_t base = at + 16 + 4ull * P;
            for (uint32_t k = 0; k < P; ++k) {
                const uint32_t start = v.u32(at + 16 + 4ull * k);
                const uint32_t stop = k + 1 < P ? v.u32(at + 20 + 4ull * k) : end;
                // Without this test the unsigned length in the slice below would wrap to a huge
                // value.
                if (stop < start) return fail(error, "bad pack offsets in " + src.mapFile);
                m.packs.push_back(v.slice(base + start, stop - start));
                std::vector<uint8_t> tri;
                const std::vector<uint8_t> &p = m.packs.back();
                // Header word 6 is the offset of the pack's triangle block in the companion file
                // and word 21 its length in bytes; a length of 0 means the pack has none.
                if (p.size() >= kPackHeader && get32(p, 21 * 4) != 0 && !companion.empty()) {
                    View c{companion};
                    tri = c.slice(get32(p, 6 * 4), get32(p, 21 * 4));
                    if (!c.ok) return fail(error, "companion block outside " + src.companionFile);
                }
                m.triangles.push_back(std::move(tri));
            }
            if (!v.ok) return fail(error, "pack outside " + src.mapFile);
            if (!names.empty() && !readNames(names, src, level, n, m.names, error)) return false;
            // The name file may hold fewer or more packs than the map. Filling up with empty
            // lists, or cutting, makes names[k] valid for each pack k.
            m.names.resize(m.packs.size());
            out.push_back(std::move(m));
        }
    }
    // Also reached when the requested level or mesh number does not exist.
    if (out.empty()) return fail(error, "no mesh to write in " + src.mapFile);
    return true;
}

// Bytes of a line record from its (installed) header at pos; 0 when it
// runs past the section.
uint32_t lineLength(const std::vector<uint8_t> &p, uint32_t pos, uint32_t end, uint32_t nameCode, uint32_t labelCode)
{
    View v{p};
    const uint32_t hdr = v.u32(pos);
    const uint32_t n = v.u16(pos + 4);
    // Chooses how points are stored. Code 2 spends 8 bytes on each; the others spend 4 on the
    // first and 4 on the second, then 2 each (code 0), 4 each (code 1) or nothing (code 3). For n
    // = 5 and code 0 that is 6 + 8 + 6 = 20 bytes with the header, and the n / 2 step below adds
    // 2.
    const uint32_t delta = (hdr >> roadcodes::kHdrDeltaShift) & 3u;
    uint64_t at = pos + 6;
    if (n > 0) {
        if (delta == 2) {
            at += 8ull * n;
        } else {
            at += 4;
            if (n >= 2) at += 4;
            if (n > 2 && delta != 3) at += static_cast<uint64_t>(n - 2) * (delta == 0 ? 2 : 4);
        }
    }
    if (n >= 2) at += n / 2;
    if (hdr & roadcodes::kHdrLanesBit) {
        // A lane string is one length byte and that many bytes. The second one starts where the
        // first ends, so the order of these two steps matters.
        at += 1 + v.u8(at);
        if (roadcodes::hasSecondLaneString(hdr)) at += 1 + v.u8(at);
    }
    if (hdr & roadcodes::kHdrNameBit) at += widthBytes(nameCode);
    if (hdr & roadcodes::kHdrLabelBit) at += widthBytes(labelCode);
    at += widthBytes((hdr >> roadcodes::kHdrValueCodeShift) & 3u);
    // A record takes at least 6 bytes, so 0 is free to mean failure.
    return v.ok && at <= end ? static_cast<uint32_t>(at - pos) : 0;
}

uint32_t areaLength(const std::vector<uint8_t> &p, uint32_t pos, uint32_t end, uint32_t nameCode)
{
    View v{p};
    const uint32_t hdr = v.u32(pos);
    // The count sits in the upper half of the area header, not in a word of its own as for lines.
    // With n = 6 and delta 0 the record takes 4 + 4 + 4 * 2 + 3 = 19 bytes, plus the name value if
    // bit 10 is set.
    const uint32_t n = hdr >> 16;
    const uint32_t delta = (hdr >> 9) & 1u;
    uint64_t at = pos + 4;
    if (n > 0) {
        at += 4;
        if (n > 2) at += static_cast<uint64_t>(n - 2) * (delta == 0 ? 2 : 4);
    }
    if (n >= 2) at += n / 2;
    if (hdr & (1u << 10)) at += widthBytes(nameCode);
    return v.ok && at <= end ? static_cast<uint32_t>(at - pos) : 0;
}

// Line header: byte 0 = bits 24-31, byte 1 = bits 0-7, byte 2 = bits 16-23, byte 3 = bits 8-15.
void onlineLineHeader(std::vector<uint8_t> &p, uint32_t pos)
{
    // For h = 0x11223344 the bytes become 11 44 22 33. The whole word is read first because the
    // writes overlap its source.
    const uint32_t h = get32(p, pos);
    p[pos] = static_cast<uint8_t>(h >> 24);
    p[pos + 1] = static_cast<uint8_t>(h);
    p[pos + 2] = static_cast<uint8_t>(h >> 16);
    p[pos + 3] = static_cast<uint8_t>(h >> 8);
}

bool onlineLines(std::vector<uint8_t> &p, uint32_t pos, uint32_t end, uint32_t count, uint32_t nameCode,
                 uint32_t labelCode)
{
    for (uint32_t i = 0; i < count; ++i) {
        // The length has to be measured before the header is rearranged, since lineLength decodes
        // the installed order. After a failure the earlier headers stay changed, so the pack must
        // be dropped.
        const uint32_t n = lineLength(p, pos, end, nameCode, labelCode);
        if (n == 0) return false;
        onlineLineHeader(p, pos);
        pos += n;
    }
    return true;
}

// One pack in the online byte orders.
bool onlinePack(std::vector<uint8_t> &p)
{
    // Works in place and leaves the 22 header words in their installed order, which lets meshFiles
    // go on using get32 and put32 on them afterwards.
    if (p.size() < kPackHeader) return false;
    uint32_t w[22];
    for (uint32_t k = 0; k < 22; ++k) w[k] = get32(p, 4 * k);
    // Words 0 to 5 are section starts. Requiring them to ascend within the pack keeps the section
    // walks below inside p.
    if (w[0] < kPackHeader || w[5] > p.size()) return false;
    for (uint32_t k = 0; k < 5; ++k) {
        if (w[k + 1] < w[k]) return false;
    }
    const uint32_t w7 = w[7];
    // Section 0: the road offset table, then the roads.
    if (w[1] > w[0] &&
        !onlineLines(p, w[0] + w[13] * widthBytes(code(w7, 10)), w[1], w[13], code(w7, 14), code(w7, 12))) {
        return false;
    }
    // These lines take their name width from bit 4 of word 7 instead of bit 14; the label width
    // comes from bit 12 in both sections.
    if (w[2] > w[1] && !onlineLines(p, w[1], w[2], w[14], code(w7, 4), code(w7, 12))) return false;
    // Section 2: the low two bytes of each area header swapped.
    uint32_t pos = w[2];
    for (uint32_t i = 0; i < w[15] && w[3] > w[2]; ++i) {
        const uint32_t n = areaLength(p, pos, w[3], code(w7, 2));
        if (n == 0) return false;
        // Done after areaLength, which needs bits 9 and 10 where the installed order has them. The
        // bytes 00 04 06 00 become 04 00 06 00.
        std::swap(p[pos], p[pos + 1]);
        pos += n;
    }
    // Section 5: byte 11, byte 10, the value, the road offset, word 0.
    const uint32_t size = kRoadPropFixed + widthBytes(code(w7, 16));
    // Nothing follows section 5, so the pack size bounds it; the loop stops at the first record
    // that does not fit, without an error.
    for (uint64_t i = 0; i < w[13] && w[5] + (i + 1) * size <= p.size(); ++i) {
        const uint32_t r = static_cast<uint32_t>(w[5] + i * size);
        // A copy is needed because source and target overlap. Only the fixed 12 bytes are
        // permuted; the value of coded width behind them stays in place.
        uint8_t b[12];
        std::copy(p.begin() + r, p.begin() + r + 12, b);
        const uint8_t online[12] = {b[11], b[10], b[8], b[9], b[4], b[5], b[6], b[7], b[0], b[1], b[2], b[3]};
        std::copy(online, online + 12, p.begin() + r);
    }
    return true;
}

// The triangle lists of w15 areas re-stored with `to` lists per area.
bool retriangulate(const std::vector<uint8_t> &in, uint32_t areas, uint32_t from, uint32_t to,
                   std::vector<uint8_t> &out)
{
    // With equal counts the bytes are taken over without being walked, so damage in them goes
    // unnoticed here.
    if (from == to) {
        out = in;
        return true;
    }
    View v{in};
    Bytes b;
    uint64_t at = 0;
    for (uint32_t a = 0; a < areas; ++a) {
        std::vector<uint32_t> present(from);
        // Each area opens with one word per list; a nonzero word means that the list follows, in
        // the same order.
        for (uint32_t t = 0; t < from; ++t, at += 4) present[t] = v.u32(at);
        std::vector<std::vector<uint8_t>> lists(from);
        for (uint32_t t = 0; t < from; ++t) {
            if (present[t] < 1) continue;
            const uint32_t head = v.u32(at);
            // The upper half of the head counts triangles, and bit 0 selects two-byte instead of
            // one-byte indexes. A head of 0x00050001 gives 4 + 5 * 3 * 2 = 34 bytes; with bit 0
            // clear it is 19.
            const uint64_t bytes = 4 + static_cast<uint64_t>(head >> 16) * 3 * ((head & 1u) ? 2 : 1);
            lists[t] = v.slice(at, bytes);
            // Lists that will be dropped are stepped over as well, since the next one starts right
            // behind.
            at += bytes;
        }
        // Going from 1 to 3 lists writes two zero words for the added ones; going from 3 to 1
        // keeps list 0 and drops the rest.
        for (uint32_t t = 0; t < to; ++t) b.u32(t < from ? present[t] : 0);
        for (uint32_t t = 0; t < to && t < from; ++t) {
            if (present[t] >= 1) b.append(lists[t]);
        }
    }
    out = std::move(b.data);
    return v.ok;
}

// A names pack: count, total length, starts, records of dictionary indexes.
std::vector<uint8_t> namePack(const std::vector<std::u16string> &texts, OnlineNames &dict)
{
    Bytes b;
    uint32_t units = 0;
    // The total counts one extra unit per text although no terminator is written: texts of 2 and 3
    // units give 7, while their records take 10 bytes.
    for (const std::u16string &t : texts) units += static_cast<uint32_t>(t.size()) + 1;
    b.u32(static_cast<uint32_t>(texts.size()));
    b.u32(units);
    // Starts count from the pack's first byte: with two texts the first is at 16, and if it has 2
    // units the second is at 20.
    uint32_t at = 8 + 4 * static_cast<uint32_t>(texts.size());
    for (const std::u16string &t : texts) {
        b.u32(at);
        at += 2 * static_cast<uint32_t>(t.size());
    }
    for (const std::u16string &t : texts) {
        // Unknown characters are added here, so the order in which names are encoded decides their
        // indexes.
        for (char16_t c : t) b.u16(dict.indexOf(c));
    }
    return b.data;
}

// A cache file: the head, then a block of head words, pack offsets and packs.
std::vector<uint8_t> blockFile(const std::vector<uint8_t> &head, const std::vector<uint32_t> &blockHead,
                               const std::vector<std::vector<uint8_t>> &packs)
{
    Bytes b;
    b.append(head);
    // Pads or cuts the head to its fixed size, on which the offsets worked out in meshFiles
    // depend.
    b.data.resize(kHeadSize, 0);
    // Sum of the pack sizes without the table. Packs of 100 and 40 bytes give an end of 140 and
    // starts of 0 and 100.
    uint32_t end = 0;
    for (const auto &p : packs) end += static_cast<uint32_t>(p.size());
    b.u32(end);
    b.u32(static_cast<uint32_t>(packs.size()));
    for (uint32_t v : blockHead) b.u32(v);
    uint32_t start = 0;
    for (const auto &p : packs) {
        b.u32(start);
        start += static_cast<uint32_t>(p.size());
    }
    for (const auto &p : packs) b.append(p);
    return b.data;
}

// The sub-mesh files and names files of one installed mesh.
bool meshFiles(const InstalledMesh &m, const OnlineMeshSource &src, const OnlineMeshOptions &o,
               const std::vector<uint8_t> &mapHead, const std::vector<uint8_t> &nameHead, OnlineNames &dict,
               std::vector<OnlineFile> &out, std::string *error)
{
    const std::string dir = onlineMeshDir(src.regionDir, m.level, m.number);
    const uint32_t T = onlineTriangleLists(m.level);
    const uint32_t P = static_cast<uint32_t>(m.packs.size());
    // Sub-mesh s gets installed packs k with k mod 16 = s (spread), or all (single).
    auto subOf = [&](uint32_t k) { return o.layout == OnlineMeshLayout::kSpread ? k % kSubMeshes : 0u; };
    auto slotOf = [&](uint32_t k) { return o.layout == OnlineMeshLayout::kSpread ? k / kSubMeshes : k; };
    // Names pack j: the names of its installed packs in sub-mesh order.
    std::vector<std::vector<std::u16string>> names;
    std::vector<uint32_t> nameShift(P, 0);
    for (uint32_t k = 0; k < P; ++k) {
        const uint32_t j = slotOf(k);
        if (names.size() <= j) names.resize(j + 1);
        // Taken before the insert, so it is the number of names that earlier packs put into this
        // table. If pack 0 has 4 names and pack 16 shares its table, pack 16 gets a shift of 4.
        nameShift[k] = static_cast<uint32_t>(names[j].size());
        names[j].insert(names[j].end(), m.names[k].begin(), m.names[k].end());
    }
    for (uint32_t s = 0; s < kSubMeshes; ++s) {
        std::vector<std::vector<uint8_t>> packs;
        std::vector<std::vector<uint8_t>> triangles;
        // The spread layout steps straight through the packs of s. The single layout visits the
        // packs from s on, and the subOf test rejects them unless s is 0.
        for (uint32_t k = s; k < P; k += (o.layout == OnlineMeshLayout::kSpread ? kSubMeshes : 1)) {
            if (subOf(k) != s) continue;
            std::vector<uint8_t> p = m.packs[k];
            if (!onlinePack(p)) return fail(error, "cannot walk pack " + std::to_string(k) + " of " + dir);
            std::vector<uint8_t> tri;
            if (!m.triangles[k].empty() && !retriangulate(m.triangles[k], get32(p, 15 * 4), m.triangleLists, T, tri)) {
                return fail(error, "cannot walk the triangles of pack " + std::to_string(k) + " of " + dir);
            }
            // The block length may have changed with the list count, so the installed value cannot
            // stay; without triangles it becomes 0.
            put32(p, 21 * 4, static_cast<uint32_t>(tri.size()));
            // These header words are bases into the names table and must move with the names. In
            // the single layout each pack has its own table and the shift is 0.
            for (uint32_t w : {8u, 9u, 11u}) put32(p, w * 4, get32(p, w * 4) + nameShift[k]);
            packs.push_back(std::move(p));
            triangles.push_back(std::move(tri));
        }
        const std::string path = dir + std::to_string(s) + "_map.dat";
        if (packs.empty()) {
            if (o.emptyMarkers) out.push_back({path, onlineEmptyMarker()});
            continue;
        }
        // The companion blocks follow the packs; word 6 counts from the file start.
        uint32_t at = kHeadSize + 16 + 4 * static_cast<uint32_t>(packs.size());
        // Two packs of 100 and 40 bytes put the first triangle block at 112 + 16 + 8 + 140 = 276.
        for (const auto &p : packs) at += static_cast<uint32_t>(p.size());
        for (size_t i = 0; i < packs.size(); ++i) {
            put32(packs[i], 6 * 4, triangles[i].empty() ? 0 : at);
            at += static_cast<uint32_t>(triangles[i].size());
        }
        const std::vector<uint32_t> origin = {static_cast<uint32_t>(m.originX), static_cast<uint32_t>(m.originY)};
        std::vector<uint8_t> file = blockFile(mapHead, origin, packs);
        // Must follow the order in which the offsets were given out above, with nothing in
        // between.
        for (const auto &t : triangles) file.insert(file.end(), t.begin(), t.end());
        out.push_back({path, std::move(file)});
    }
    if (src.nameFile.empty()) return true;
    const std::string namesFile = src.namesFileName.empty() ? baseName(src.nameFile) : src.namesFileName;
    std::vector<std::vector<uint8_t>> first, second;
    for (const auto &table : names) {
        // An odd count gives the extra name to the first file: 5 names split into 3 and 2. Without
        // extendedNames the first file takes them all and second stays unused.
        const size_t half = o.extendedNames ? (table.size() + 1) / 2 : table.size();
        first.push_back(namePack({table.begin(), table.begin() + static_cast<std::ptrdiff_t>(half)}, dict));
        second.push_back(namePack({table.begin() + static_cast<std::ptrdiff_t>(half), table.end()}, dict));
    }
    out.push_back({dir + namesFile, blockFile(nameHead, {}, first)});
    if (o.extendedNames) out.push_back({dir + onlineExtendedName(namesFile), blockFile(nameHead, {}, second)});
    return true;
}

}  // namespace

std::vector<uint8_t> onlineEmptyMarker()
{
    // 13 letters and the two zero bytes make up the 15 bytes.
    const std::string marker = "SeverDataNone";
    std::vector<uint8_t> b(marker.begin(), marker.end());
    b.push_back(0);
    b.push_back(0);
    return b;
}

// The size after the push serves as index, so the first character gets 1 and 0 stays free for a
// new character that no longer fits. Known characters are still found when the table is full.
uint16_t OnlineNames::indexOf(char16_t c)
{
    auto it = index_.find(c);
    if (it != index_.end()) return it->second;
    if (chars_.size() >= 0x7FFF) return 0;
    chars_.push_back(c);
    const uint16_t i = static_cast<uint16_t>(chars_.size());
    index_[c] = i;
    return i;
}

// chars_ is in index order, so it can serve as the table directly.
std::vector<uint8_t> OnlineNames::dictionaryFile() const
{
    ChnDictionary d;
    d.simplified = chars_;
    d.traditional = chars_;
    d.pinyinOfChar.assign(chars_.size(), 0);
    return chnDictionaryFile(d);
}

// regionDir must bring its own trailing slash. With "chn/", level 4 and number 23456 the result is
// "chn/bmd/map4/2/23456/".
std::string onlineMeshDir(const std::string &regionDir, int level, uint32_t number)
{
    return regionDir + "bmd/map" + std::to_string(level) + "/" + std::to_string(number / 10000) + "/" +
           std::to_string(number) + "/";
}

std::string onlineExtendedName(const std::string &name)
{
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) return name + "ex";
    return name.substr(0, dot) + "ex" + name.substr(dot);
}

// New files are added behind what out already holds. On failure the files of meshes finished
// before stay in it.
bool onlineMeshFiles(const OnlineMeshSource &source, const OnlineMeshOptions &options, OnlineNames &names,
                     std::vector<OnlineFile> &out, std::string *error, int level, uint32_t number)
{
    std::vector<InstalledMesh> meshes;
    std::vector<uint8_t> mapHead, nameHead;
    if (!readMeshes(source, level, number, meshes, mapHead, nameHead, error)) return false;
    if (nameHead.empty()) nameHead = mapHead;
    for (const InstalledMesh &m : meshes) {
        if (!meshFiles(m, source, options, mapHead, nameHead, names, out, error)) return false;
    }
    return true;
}

}  // namespace navi::mapdb
