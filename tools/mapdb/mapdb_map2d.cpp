/*
 * Turns a 2D map scene into its binary files: a main map file, a companion file of area triangles,
 * optional sub-files per level and name files per language. The callback from map2dWriter gathers
 * meshes into a FileSet through addMesh and passes it to writeFileSet, which has encodePack encode
 * the packs and then lays out tables and offsets. Everything is built in memory first, because
 * headers need sizes, maxima and positions that are known only afterwards. Name indexes in the map
 * and the order of the name files both come from namesOf, which keeps them in step. The file paths
 * must be configured, as addMap2dFiles does, before the callback runs.
 */
#include "tools/mapdb/mapdb_map2d.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "Engine/data/roadcodes.h"
#include "tools/mapdb/mapdb_namedict.h"

namespace navi::mapdb {

namespace {

// Bytes of the 22 header words of a pack. Section 0 starts here, so this must change together with
// the words table in encodePack.
constexpr uint32_t kPackHeader = 88;
// Six words, written right behind the file head.
constexpr uint32_t kMapHeader = 24;
// One level's entry: 8 zero bytes, the table size, two 16-bit zeros, the triangle list count and
// the table position, 8 + 4 + 4 + 4 + 4.
constexpr uint32_t kMapLevelEntry = 24;
// Eight words; the level entries of a name file follow them.
constexpr uint32_t kNameHeader = 32;
constexpr uint32_t kSubFileNameSize = 32;
// addMesh drops the packs of a mesh beyond this number.
constexpr uint32_t kMaxPacks = 259;
// Names with more 16-bit indexes are cut to this many.
constexpr uint32_t kMaxNameIndexes = 260;

// Offset bias of a file type, as the engine applies it.
uint32_t biasOf(uint32_t type)
{
    // The map file and each name file look up their own type, so files written in one run may
    // differ in bias.
    static const std::set<uint32_t> biased = {0,  5,  8,  15, 19, 23, 24, 25, 26, 35, 40, 42, 43, 46, 49,
                                              55, 56, 70, 71, 72, 74, 59, 60, 61, 62, 63, 64, 65, 66, 67};
    return biased.count(type) ? kBias : 0;
}

// Picks the smallest width code that holds maxValue: 255 gives 1, 256 gives 2, 65536 gives 3. One
// code serves a field throughout a pack, so the caller must pass the largest value it will write.
// The result fits in two bits, which the packing of header word 7 relies on.
uint32_t codeFor(uint32_t maxValue)
{
    if (maxValue == 0) return 0;
    if (maxValue <= 0xFF) return 1;
    if (maxValue <= 0xFFFF) return 2;
    return 3;
}

// Size of one standard step in map coordinates.
struct Unit {
    int32_t x = 4;
    int32_t y = 3;
};

Unit unitOf(const Scene &scene, int level)
{
    // Levels count from 1, so level 1 reads scene.levels[0]; at() throws for a level the scene
    // does not have.
    const Level &l = scene.levels.at(static_cast<size_t>(level - 1));
    return {static_cast<int32_t>(4 * l.a1), static_cast<int32_t>(3 * l.a0)};
}

// A point counted in steps from the mesh origin. toStd keeps both numbers within 0 to 65535, so
// they fit the 16-bit fields.
struct Std {
    uint32_t x = 0;
    uint32_t y = 0;
};

// Counts y downward from the top edge, hence the swapped subtraction. With a step of 4, a point 10
// units right of the left edge gives 2.5 and rounds to 3. Points outside the range are clamped, so
// one left of or above the origin lands on 0.
Std toStd(const Point &p, const Rect &mesh, Unit u)
{
    const double sx = std::round((static_cast<double>(p.x) - mesh.left) / u.x);
    const double sy = std::round((static_cast<double>(mesh.top) - p.y) / u.y);
    return {static_cast<uint32_t>(std::clamp(sx, 0.0, 65535.0)), static_cast<uint32_t>(std::clamp(sy, 0.0, 65535.0))};
}

// The origin of a mesh's standard points: its top-left corner, or with
// aligned origins the nearest point at or outside that corner whose
// coordinates are multiples of the level's units. Aligned origins put the
// standard points of all meshes of a level on one grid, so that a point on a
// mesh line is stored exactly alike in the meshes on both sides of it; they
// also lie between -180 and 180 degrees like the points themselves (a mesh
// west of Greenwich starts at a negative longitude).
Rect originOf(Rect mesh, Unit u, bool aligned)
{
    if (aligned) {
        constexpr int32_t kHalfCircle = 180000000;
        // Takes a left edge in the second half of the circle back one full turn: 190000000 becomes
        // -170000000.
        if (mesh.left >= kHalfCircle) mesh.left -= 2 * kHalfCircle;
        // The remainder of a negative number is negative in C++, so the step is added before the
        // second remainder: -10 with step 4 gives -12, where plain division would give -8.
        auto floorTo = [](int32_t v, int32_t step) {
            return static_cast<int32_t>((static_cast<int64_t>(v) - ((static_cast<int64_t>(v) % step + step) % step)));
        };
        mesh.left = floorTo(mesh.left, u.x);
        const int32_t down = floorTo(mesh.top, u.y);
        // The top moves up, away from the mesh: 10 with step 3 floors to 9 and becomes 12, while 9
        // stays 9. Right and bottom keep their values, as the encoders here use only left and top.
        mesh.top = down == mesh.top ? down : down + u.y;
    }
    return mesh;
}

// Difference modulo 65536 as a signed number, so a delta always fits 16 bits: from 0 to 65535 is
// -1, and adding -1 in 16 bits leads back to 65535.
int32_t wrap16(uint32_t to, uint32_t from)
{
    return static_cast<int16_t>(static_cast<uint16_t>(to - from));
}

// Packs two nibbles to a byte, the earlier one in the high half. count is the number of points,
// not of nibbles: 5 points give 2 bytes (nibbles 0 to 3) and 4 points also give 2. Nibbles missing
// from the list are written as 0 and surplus ones are ignored, so the length depends on count
// alone.
void writeNibbles(Bytes &b, const std::vector<uint8_t> &nibbles, uint32_t count)
{
    for (uint32_t k = 0; k + 1 < count; k += 2) {
        const uint32_t hi = k < nibbles.size() ? nibbles[k] & 0xFu : 0u;
        const uint32_t lo = k + 1 < nibbles.size() ? nibbles[k + 1] & 0xFu : 0u;
        b.u8((hi << 4) | lo);
    }
}

// A shape of standard points: first, (last for lines), middle deltas.
uint32_t writeShape(Bytes &b, const std::vector<Std> &pts, bool area)
{
    // Delta code 0 (doubled 8-bit) when every delta allows it, else 1.
    bool small = true;
    const size_t n = pts.size();
    // Only middle points are tested, because the last one is never stored as a delta. A single
    // delta that does not fit switches the whole shape to 16 bits.
    for (size_t i = 1; i + 1 < n && small; ++i) {
        const int32_t dx = wrap16(pts[i].x, pts[i - 1].x);
        const int32_t dy = wrap16(pts[i].y, pts[i - 1].y);
        // Halved deltas must fit a signed byte, so the range is -256 to 254 and odd values are
        // out: 6 is stored as 3, while 7 forces code 1.
        small = dx % 2 == 0 && dy % 2 == 0 && dx >= -256 && dx <= 254 && dy >= -256 && dy <= 254;
    }
    const uint32_t code = small ? 0 : 1;
    if (n == 0) return code;
    b.u16(pts[0].x);
    b.u16(pts[0].y);
    if (n == 1) return code;
    // The last point of an area repeats its first, so it is not stored; a line needs its end
    // point.
    if (!area) {
        b.u16(pts[n - 1].x);
        b.u16(pts[n - 1].y);
    }
    // Must use the same points and differences as the test above, or a value could be cut when it
    // is halved into a byte.
    for (size_t i = 1; i + 1 < n; ++i) {
        const int32_t dx = wrap16(pts[i].x, pts[i - 1].x);
        const int32_t dy = wrap16(pts[i].y, pts[i - 1].y);
        if (code == 0) {
            b.u8(static_cast<uint8_t>(static_cast<int8_t>(dx / 2)));
            b.u8(static_cast<uint8_t>(static_cast<int8_t>(dy / 2)));
        } else {
            b.u16(static_cast<uint16_t>(dx));
            b.u16(static_cast<uint16_t>(dy));
        }
    }
    return code;
}

// The stored form of a line value and its width code.
void lineValue(uint32_t value, uint32_t &code, uint32_t &stored)
{
    // Only 16 bits are kept, so a value with bits set only above them counts as 0.
    value &= 0xFFFF;
    if (value == 0) {
        code = 0;
        stored = 0;
    } else if ((value & ~0xE1Fu) == 0) {
        code = 1;
        stored = (value & 0x1F) | ((value >> 4) & 0xE0);
    } else {
        code = 2;
        stored = value;
    }
}

// Names of a pack: roads, then lines, then points, each group without repeats.
struct PackNames {
    // The table holds the texts of the three groups one after another. The maps give a name's
    // index inside its own group, from 0, and the bases give the 1-based table number of each
    // group's first name. With 3 road names and 2 line names the bases are 1, 4 and 6.
    std::vector<std::string> table;
    std::map<std::string, uint32_t> roads, lines, points;
    uint32_t roadBase = 1, lineBase = 1, pointBase = 1;
};

// Names are taken in order of first use. encodePack runs this again for each language on the same
// pack, so the order must depend on nothing but the pack.
PackNames namesOf(const Map2dPack &p)
{
    PackNames n;
    auto group = [&](std::map<std::string, uint32_t> &index, const std::string &name) {
        // Empty names get no entry. Repeats are looked for only within the group, so a text used
        // by a road and by a line is stored twice.
        if (name.empty() || index.count(name)) return;
        const uint32_t i = static_cast<uint32_t>(index.size());
        index[name] = i;
        n.table.push_back(name);
    };
    for (const Map2dLine &l : p.roads) group(n.roads, l.name);
    n.lineBase = 1 + static_cast<uint32_t>(n.table.size());
    for (const Map2dLine &l : p.lines) group(n.lines, l.name);
    n.pointBase = 1 + static_cast<uint32_t>(n.table.size());
    for (const Map2dPoint &q : p.points) group(n.points, q.name);
    return n;
}

// Width codes that hold for a whole section. They are kept in the pack header and not in the
// lines, so they must be settled before the first line is written.
struct LineWidths {
    uint32_t name = 0;
    uint32_t label = 0;
};

// Appends one line record: header, point count, shape, nibbles, lane strings, name index, label
// and value. Optional parts are announced by header bits, and nothing else separates them, so
// their order must not change. names must be the group map of the same pack, since at() throws for
// an unknown name.
void encodeLine(Bytes &b, const Map2dLine &l, const Rect &mesh, Unit u, const LineWidths &w,
                const std::map<std::string, uint32_t> &names)
{
    uint32_t valueCode = 0;
    uint32_t stored = 0;
    lineValue(l.value, valueCode, stored);
    const bool hasName = !l.name.empty();
    const bool hasLabel = l.label >= 0;
    // Header bits 30-31 hold the travel direction; a line with lane strings
    // carries the second one exactly when it runs both ways.
    const uint32_t high = l.lanes && !l.lanes2.empty() ? roadcodes::kDirBoth : (l.flagsHigh & roadcodes::kHdrDirectionMask);
    Bytes shape;
    // Delta code 2 marks points stored as full 32-bit map coordinates; writeShape replaces it with
    // 0 or 1 for standard points.
    uint32_t delta = 2;
    const uint32_t count = static_cast<uint32_t>(l.points.size());
    if (l.absolute) {
        for (const Point &p : l.points) {
            shape.i32(p.x);
            shape.i32(p.y);
        }
    } else {
        std::vector<Std> pts;
        for (const Point &p : l.points) pts.push_back(toStd(p, mesh, u));
        delta = writeShape(shape, pts, false);
    }
    // Built after the shape, because the delta code is known only then.
    const uint32_t hdr = roadcodes::headerCodes(static_cast<uint8_t>(l.roadClass), static_cast<uint8_t>(l.flags), l.flag19,
                                                static_cast<uint8_t>(l.kind), static_cast<uint8_t>(high)) |
                         (valueCode << roadcodes::kHdrValueCodeShift) | (hasLabel ? roadcodes::kHdrLabelBit : 0) |
                         (delta << roadcodes::kHdrDeltaShift) | (hasName ? roadcodes::kHdrNameBit : 0) |
                         (l.lanes ? roadcodes::kHdrLanesBit : 0);
    b.u32(hdr);
    b.u16(count);
    b.append(shape.data);
    // A line of fewer than two points has no segment and gets no nibbles.
    if (count >= 2) writeNibbles(b, l.nibbles, count);
    if (l.lanes) {
        // The length takes one byte, so longer strings are cut to 255 and the loop below stops at
        // the same limit.
        b.u8(static_cast<uint32_t>(std::min<size_t>(l.lanes1.size(), 255)));
        for (size_t i = 0; i < l.lanes1.size() && i < 255; ++i) b.u8(l.lanes1[i]);
        // Asks the finished header instead of the line, so that the second string, even an empty
        // one with length 0, is present exactly when the header says so.
        if (roadcodes::hasSecondLaneString(hdr)) {
            b.u8(static_cast<uint32_t>(std::min<size_t>(l.lanes2.size(), 255)));
            for (size_t i = 0; i < l.lanes2.size() && i < 255; ++i) b.u8(l.lanes2[i]);
        }
    }
    if (hasName) b.value(w.name, names.at(l.name));
    if (hasLabel) b.value(w.label, static_cast<uint32_t>(l.label) + 1);  // label numbers count from 1
    b.value(valueCode, stored);
}

// One pack: its bytes, its section-6 bytes (w6 patched by the caller) and
// its name pack.
struct EncodedPack {
    Bytes bytes;
    Bytes triangles;
    Bytes names;
    // Bytes of the longest name, two per index, without a terminator.
    uint32_t largestName = 0;
};

// Layout: name count, total units, one offset per name counted from the start of this name pack,
// then the indexes. Two names of 3 and 5 indexes give 10 units, offsets 16 and 22, and a largest
// of 10. largest is only ever raised here, so the caller sets its start value.
Bytes encodeNamePack(const std::vector<std::string> &table, uint32_t language, uint32_t &largest)
{
    Bytes b;
    std::vector<std::vector<uint16_t>> records;
    uint32_t units = 0;
    for (const std::string &s : table) {
        std::vector<uint16_t> codes = nameIndexes(s, language);
        if (codes.size() > kMaxNameIndexes) codes.resize(kMaxNameIndexes);
        units += static_cast<uint32_t>(codes.size()) + 1;  // the decoded text and its zero
        largest = std::max<uint32_t>(largest, static_cast<uint32_t>(2 * codes.size()));
        records.push_back(std::move(codes));
    }
    b.u32(static_cast<uint32_t>(records.size()));
    b.u32(units);
    uint32_t at = 8 + 4 * static_cast<uint32_t>(records.size());
    for (const auto &r : records) {
        b.u32(at);
        at += 2 * static_cast<uint32_t>(r.size());
    }
    for (const auto &r : records) {
        for (uint16_t c : r) b.u16(c);
    }
    return b;
}

// Encodes a pack in two passes: the first finds the maxima that set the width codes, the second
// writes the sections with them. A field written below but left out of its maximum could be cut.
// Prefix and language affect only the name pack, so writeFileSet may call this once for the map
// bytes and again per language for the names.
EncodedPack encodePack(const Map2dPack &p, const Rect &mesh, Unit u, uint32_t T, const std::string &prefix,
                        uint32_t language)
{
    EncodedPack out;
    const PackNames names = namesOf(p);
    // Takes the highest index, not the number of names: 256 names end at index 255 and still fit
    // code 1.
    auto maxName = [](const std::map<std::string, uint32_t> &m) {
        uint32_t v = 0;
        for (const auto &e : m) v = std::max(v, e.second);
        return v;
    };
    uint32_t maxLabel = 0;
    // Counts the label plus 1, as encodeLine writes it: label 255 is stored as 256 and needs code
    // 2. Roads and lines share this maximum, so one label code in the header serves both.
    for (const Map2dLine &l : p.roads) maxLabel = std::max<uint32_t>(maxLabel, l.label >= 0 ? static_cast<uint32_t>(l.label) + 1 : 0);
    for (const Map2dLine &l : p.lines) maxLabel = std::max<uint32_t>(maxLabel, l.label >= 0 ? static_cast<uint32_t>(l.label) + 1 : 0);
    uint32_t maxCat = 0, maxSecond = 0, maxPoi = 0, maxRef = 0, maxTrailing = 0;
    for (const Map2dPoint &q : p.points) {
        maxCat = std::max(maxCat, q.category);
        // A second value counts only when the point has one, since it is not written otherwise.
        maxSecond = std::max(maxSecond, q.hasSecond ? q.second : 0);
        maxPoi = std::max(maxPoi, q.poiId);
    }
    for (const Map2dLabel &l : p.labels) {
        // Absent roads are negative and count as 0 here.
        maxRef = std::max<uint32_t>(maxRef, static_cast<uint32_t>(std::max(0, std::max(l.road1, l.road2))));
    }
    for (const Map2dLine &l : p.roads) maxTrailing = std::max(maxTrailing, l.prop.trailing);
    const LineWidths roadW{codeFor(maxName(names.roads)), codeFor(maxLabel)};
    const LineWidths lineW{codeFor(maxName(names.lines)), codeFor(maxLabel)};
    const uint32_t pointNameCode = codeFor(maxName(names.points));
    const uint32_t areaNameCode = 1;
    const uint32_t secondCode = codeFor(maxSecond);
    const uint32_t catCode = codeFor(maxCat);
    const uint32_t poiCode = codeFor(maxPoi);
    const uint32_t refCode = codeFor(maxRef);
    const uint32_t trailingCode = codeFor(maxTrailing);

    // Section 0: roads behind their offset table.
    std::vector<Bytes> roadRecords;
    uint32_t roadPoints = 0;
    for (const Map2dLine &l : p.roads) {
        Bytes r;
        encodeLine(r, l, mesh, u, roadW, names.roads);
        roadRecords.push_back(std::move(r));
        roadPoints += static_cast<uint32_t>(l.points.size());
    }
    uint32_t tableBytes = 0;
    uint32_t offsetCode = 0;
    {
        // The offset table holds each record's offset inside the section.
        uint32_t total = 0;
        for (const Bytes &r : roadRecords) total += r.size();
        // The table's size depends on the offset width and the width on the table's size. Assuming
        // 4 bytes per entry breaks the circle: 230 bytes in 10 roads are judged as 270 and get
        // code 2. The width may come out larger than needed but never too small.
        offsetCode = codeFor(total + 4 * static_cast<uint32_t>(roadRecords.size()));
        tableBytes = widthBytes(offsetCode) * static_cast<uint32_t>(roadRecords.size());
    }
    Bytes s0;
    // Starts inside section 0; section 5 turns them into offsets from the pack start.
    std::vector<uint32_t> roadStarts;
    {
        // The first record lies right behind the table, so offsets begin at the table's own size.
        uint32_t at = tableBytes;
        for (const Bytes &r : roadRecords) {
            s0.value(offsetCode, at);
            at += r.size();
        }
        for (const Bytes &r : roadRecords) {
            roadStarts.push_back(s0.size());
            s0.append(r.data);
        }
    }
    // Section 1: lines.
    Bytes s1;
    // Also takes the points of the areas below, closing points included.
    uint32_t linePoints = 0;
    for (const Map2dLine &l : p.lines) {
        encodeLine(s1, l, mesh, u, lineW, names.lines);
        linePoints += static_cast<uint32_t>(l.points.size());
    }
    // Section 2: areas; section 6: their triangles.
    Bytes s2;
    for (const Map2dArea &a : p.areas) {
        std::vector<Std> pts;
        for (const Point &q : a.points) pts.push_back(toStd(q, mesh, u));
        // The count includes the closing point. Four corners give 5: the first is stored in full,
        // the next three as deltas, and the closing one is implied.
        const uint32_t count = pts.empty() ? 0 : static_cast<uint32_t>(pts.size() + 1);
        Bytes shape;
        if (!pts.empty()) {
            pts.push_back(pts.front());
        }
        const uint32_t delta = writeShape(shape, pts, true);
        const bool named = !a.name.empty();
        // Kind in bits 0-7, delta code in bit 9, name in bit 10, value in bits 11-14, flag in bit
        // 15 and the point count above.
        s2.u32((a.kind & 0xFF) | (delta << 9) | (named ? 1u << 10 : 0) | ((a.value & 0xF) << 11) |
               (a.flag ? 1u << 15 : 0) | (count << 16));
        s2.append(shape.data);
        if (count >= 2) writeNibbles(s2, a.nibbles, count);
        if (named) s2.value(areaNameCode, 0);
        linePoints += count;
        // Each area first gets T words telling which of its lists follow. Lists it lacks are
        // written as 0, and lists beyond T are ignored here and in the loop below.
        for (uint32_t t = 0; t < T; ++t) {
            out.triangles.u32(t < a.triangles.size() && !a.triangles[t].empty() ? 1 : 0);
        }
        for (uint32_t t = 0; t < T && t < a.triangles.size(); ++t) {
            const auto &list = a.triangles[t];
            if (list.empty()) continue;
            bool wide = false;
            // One vertex index above 255 makes the whole list 16-bit; bit 0 of the list's header
            // word records the choice.
            for (const auto &tri : list) wide = wide || tri[0] > 255 || tri[1] > 255 || tri[2] > 255;
            out.triangles.u32((wide ? 1u : 0u) | (static_cast<uint32_t>(list.size()) << 16));
            for (const auto &tri : list) {
                for (uint16_t v : tri) {
                    if (wide) out.triangles.u16(v);
                    else out.triangles.u8(v);
                }
            }
        }
    }
    // Section 3: points behind their POI-id table.
    Bytes s3;
    // The ids form a table of their own in point order, ahead of the records, whose length varies
    // with their flags.
    for (const Map2dPoint &q : p.points) s3.value(poiCode, q.poiId);
    for (const Map2dPoint &q : p.points) {
        const Std s = toStd(q.at, mesh, u);
        s3.u16(s.x);
        s3.u16(s.y);
        const bool named = !q.name.empty();
        // Bits 0 and 1 tell whether a second value and a name follow; the mask takes the upper
        // five bits.
        s3.u8((q.hasSecond ? 1u : 0u) | (named ? 2u : 0u) | (q.typeBit ? 4u : 0u) | ((q.mask & 0x1F) << 3));
        s3.value(catCode, q.category);
        if (q.hasSecond) s3.value(secondCode, q.second);
        if (named) s3.value(pointNameCode, names.points.at(q.name));
    }
    // Section 4: labels.
    Bytes s4;
    uint32_t anchors = 0;
    for (const Map2dLabel &l : p.labels) {
        const bool many = !l.anchors.empty();
        // Road references are written unchanged, counting from 0, so these bits are what tells
        // road 0 from no road.
        s4.u8((l.road1 >= 0 ? 1u : 0u) | (l.road2 >= 0 ? 2u : 0u) | (many ? 4u : 0u));
        if (l.road1 >= 0) s4.value(refCode, static_cast<uint32_t>(l.road1));
        if (l.road2 >= 0) s4.value(refCode, static_cast<uint32_t>(l.road2));
        if (many) {
            s4.u8(static_cast<uint32_t>(std::min<size_t>(l.anchors.size(), 255)));
            for (size_t i = 0; i < l.anchors.size() && i < 255; ++i) {
                const Map2dAnchor &a = l.anchors[i];
                // The top bit tells whether a distance follows the segment, so anchors take 3 or 5
                // bytes.
                s4.u8((a.value & 0xF) | (a.inside ? 0x80u : 0u));
                s4.u16(a.segment);
                if (a.inside) s4.u16(a.distance);
            }
            // Uses the same limit of 255 as the loop, so the header total matches the anchors
            // written.
            anchors += static_cast<uint32_t>(std::min<size_t>(l.anchors.size(), 255));
        }
    }
    // The pack: header, sections 0-4, section 5.
    const uint32_t w0 = kPackHeader;
    const uint32_t w1 = w0 + s0.size();
    const uint32_t w2 = w1 + s1.size();
    const uint32_t w3 = w2 + s2.size();
    const uint32_t w4 = w3 + s3.size();
    const uint32_t w5 = w4 + s4.size();
    Bytes s5;
    // One entry per road in road order: 12 fixed bytes and the trailing value.
    for (size_t i = 0; i < p.roads.size(); ++i) {
        const Map2dRoadProp &pr = p.roads[i].prop;
        // The top bit is always written as 0.
        s5.u32(pr.word & 0x7FFFFFFFu);
        s5.u32(w0 + roadStarts[i]);
        s5.u16(static_cast<uint16_t>(pr.value));
        s5.u8(pr.byte10);
        s5.u8(pr.byte11);
        s5.value(trailingCode, pr.trailing);
    }
    // Eleven 2-bit codes, bits 0 to 21. The label code comes from the road widths only, which is
    // enough because the line widths hold the same one.
    const uint32_t w7 = pointNameCode | (areaNameCode << 2) | (lineW.name << 4) | (secondCode << 6) | (catCode << 8) |
                        (offsetCode << 10) | (roadW.label << 12) | (roadW.name << 14) | (trailingCode << 16) |
                        (poiCode << 18) | (refCode << 20);
    // Word 6, at byte 24, stays 0 until writeFileSet knows where the pack's triangles land in the
    // companion file. The last word is their size in bytes.
    const uint32_t words[22] = {w0,
                                w1,
                                w2,
                                w3,
                                w4,
                                w5,
                                0,
                                w7,
                                names.roadBase,
                                names.lineBase,
                                0,
                                names.pointBase,
                                p.secondBase,
                                static_cast<uint32_t>(p.roads.size()),
                                static_cast<uint32_t>(p.lines.size()),
                                static_cast<uint32_t>(p.areas.size()),
                                static_cast<uint32_t>(p.points.size()),
                                static_cast<uint32_t>(p.labels.size()),
                                roadPoints,
                                linePoints,
                                anchors,
                                T != 0 && !p.areas.empty() ? out.triangles.size() : 0};
    for (uint32_t w : words) out.bytes.u32(w);
    out.bytes.append(s0.data);
    out.bytes.append(s1.data);
    out.bytes.append(s2.data);
    out.bytes.append(s3.data);
    out.bytes.append(s4.data);
    out.bytes.append(s5.data);
    if (T == 0 || p.areas.empty()) out.triangles.data.clear();
    std::vector<std::string> table = names.table;
    if (!prefix.empty()) {
        // The prefix is added after the indexes are assigned, so a name keeps its number in every
        // language.
        for (std::string &s : table) s = prefix + s;
    }
    out.names = encodeNamePack(table, language, out.largestName);
    return out;
}

// A mesh of one file: level, world id, number in the file's table and packs.
struct FileMesh {
    // number is the 1-based place in the level's offset table. The pack pointers refer to packs
    // owned by the scene, which must outlive this object.
    int level = 0;
    uint32_t worldId = 0;
    uint32_t number = 0;
    std::vector<const Map2dPack *> packs;
};

// Describes one main file with its companion and name files. Entry k of records belongs to level
// baseLevel + k, so it must have one entry per level.
struct FileSet {
    uint32_t mapType = 0;
    uint32_t companionType = 0;
    uint32_t nameColumn = 0;
    int baseLevel = 1;
    int levels = 1;
    std::vector<uint32_t> records;  // mesh offset table size per level
    std::vector<FileMesh> meshes;
};

// Encodes the meshes, then writes the main and companion files, the sub-files and the name files
// in that order. It stops at the first failure, and files written before it stay on disk. city is
// null for a region's file.
bool writeFileSet(const WriteContext &ctx, const SceneRegion &region, const SceneCity *city, const FileSet &set,
                  const Map2dScene &scene, std::string *error)
{
    const Scene &s = *ctx.scene;
    const Map2dOptions &o = scene.options;
    const std::string mapPath = ctx.pathOf(set.mapType, region, city);
    const std::string compPath = ctx.pathOf(set.companionType, region, city);
    if (mapPath.empty() || compPath.empty()) {
        if (error) *error = "the 2D map file types are not configured";
        return false;
    }
    const uint32_t bias = biasOf(set.mapType);
    const uint32_t L = static_cast<uint32_t>(set.levels);
    const uint32_t kind = o.subFiles ? 1u : 0u;
    // With sub-files each table record has one more byte, the number of the sub-file.
    const uint32_t recSize = o.subFiles ? 5u : 4u;
    // The head comes first, so no triangle offset is 0, and 0 in word 6 is left for packs without
    // triangles.
    Bytes companion = fileHead(s.version);
    // Mesh data per level: in the main file after its tables, or in sub-files.
    std::vector<Bytes> data(L);
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> offsets(L);  // number, offset in its data
    std::vector<std::vector<uint32_t>> packPos(set.meshes.size());
    struct NameMesh {
        uint32_t level, number;
        Bytes block;
    };
    std::vector<std::vector<NameMesh>> nameBlocks(o.languages.size());
    std::vector<uint32_t> largest(o.languages.size(), 0);
    for (size_t mi = 0; mi < set.meshes.size(); ++mi) {
        const FileMesh &fm = set.meshes[mi];
        const uint32_t li = static_cast<uint32_t>(fm.level - set.baseLevel);
        Bytes &d = data[li];
        if (d.size() == 0) {
            d = fileHead(s.version);  // keeps every offset above the bias
        }
        const Grid grid(s.wLat, s.wLon, s.levels);
        const Unit u = unitOf(s, fm.level);
        const Rect rect = originOf(grid.meshRect(fm.level, fm.worldId), u, o.alignedOrigins);
        // The option list is indexed from level 1; levels it does not reach get no triangle lists.
        const uint32_t T = fm.level - 1 < static_cast<int>(o.triangleLists.size()) ? o.triangleLists[fm.level - 1] : 0;
        std::vector<EncodedPack> packs;
        for (const Map2dPack *p : fm.packs) {
            // Only the map bytes and triangles of this result are used; the names are encoded per
            // language below.
            packs.push_back(encodePack(*p, rect, u, T, {}, 0));
        }
        // The block: end, P, origin, P starts, packs.
        const uint32_t P = static_cast<uint32_t>(packs.size());
        d.align(4);
        const uint32_t at = d.size();
        offsets[li].push_back({fm.number, at});
        // end is the total size of the packs, and starts count from the first pack, not from the
        // block. Packs of 100 and 60 bytes give end 160 and starts 0 and 100.
        uint32_t end = 0;
        for (const EncodedPack &e : packs) end += e.bytes.size();
        d.u32(end);
        d.u32(P);
        d.i32(rect.left);
        d.i32(rect.top);
        uint32_t start = 0;
        for (const EncodedPack &e : packs) {
            d.u32(start);
            start += e.bytes.size();
        }
        for (EncodedPack &e : packs) {
            packPos[mi].push_back(d.size());
            if (e.triangles.size() != 0) {
                d.append(e.bytes.data);
                // Byte 24 of the pack just appended. The companion's size must be read before the
                // triangles are added, as it is their start.
                d.patch32(d.size() - e.bytes.size() + 24, companion.size());  // w6
                companion.append(e.triangles.data);
            } else {
                d.append(e.bytes.data);
            }
        }
        for (size_t lang = 0; lang < o.languages.size(); ++lang) {
            // The first language keeps the plain names; the others get the prefix.
            const std::string prefix = lang == 0 ? std::string() : o.secondPrefix;
            NameMesh nm{li, fm.number, {}};
            std::vector<Bytes> np;
            for (const Map2dPack *p : fm.packs) {
                EncodedPack e = encodePack(*p, rect, u, T, prefix, o.languages[lang]);
                largest[lang] = std::max(largest[lang], e.largestName);
                np.push_back(std::move(e.names));
            }
            uint32_t nend = 0;
            for (const Bytes &b : np) nend += b.size();
            // Same shape as the map block but without the origin: end, pack count, starts, then
            // the name packs in the same order as the map packs.
            nm.block.u32(nend);
            nm.block.u32(static_cast<uint32_t>(np.size()));
            uint32_t ns = 0;
            for (const Bytes &b : np) {
                nm.block.u32(ns);
                ns += b.size();
            }
            for (const Bytes &b : np) nm.block.append(b.data);
            nameBlocks[lang].push_back(std::move(nm));
        }
    }
    // The main file.
    Bytes f = fileHead(s.version);
    const uint32_t levelPos = kHeadSize + kMapHeader;
    // Runs through the tables level by level and ends at the first byte behind them.
    uint32_t tablePos = levelPos + kMapLevelEntry * L;
    std::vector<uint32_t> tables(L);
    for (uint32_t k = 0; k < L; ++k) {
        tables[k] = tablePos;
        tablePos += recSize * set.records[k];
    }
    const uint32_t subNamePos = tablePos;
    const uint32_t afterTables = subNamePos + (o.subFiles ? kSubFileNameSize * L : 0);
    f.u32(L);
    f.u32(0);
    f.u32(o.subFiles ? kSubFileNameSize : 0);
    f.u32(kind);
    f.u32(levelPos);
    f.u32(subNamePos);
    for (uint32_t k = 0; k < L; ++k) {
        const uint32_t T = set.baseLevel + static_cast<int>(k) - 1 < static_cast<int>(o.triangleLists.size())
                               ? o.triangleLists[set.baseLevel + k - 1]
                               : 0;
        f.zeros(8);
        f.u32(set.records[k]);
        f.u16(0);
        f.u16(0);
        f.u32(T);
        f.u32(tables[k]);
    }
    // Where each level's data lands.
    std::vector<uint32_t> base(L, 0);
    uint32_t inline_at = afterTables;
    if (!o.subFiles) {
        for (uint32_t k = 0; k < L; ++k) {
            // Offsets in data count its file head, which is left out when levels are joined into
            // the main file, so the base is moved back by kHeadSize. A mesh right behind that head
            // lands exactly at inline_at. With sub-files the base stays 0, since each keeps its
            // own head.
            base[k] = inline_at - (data[k].size() != 0 ? kHeadSize : 0);
            if (data[k].size() != 0) inline_at += data[k].size() - kHeadSize;
        }
    }
    for (uint32_t k = 0; k < L; ++k) {
        std::vector<uint32_t> table(set.records[k], 0);
        for (const auto &e : offsets[k]) {
            // A mesh outside the table is skipped. Entries without a mesh stay 0, without bias, so
            // 0 means that there is none.
            if (e.first >= 1 && e.first <= table.size()) table[e.first - 1] = base[k] + e.second + bias;
        }
        for (uint32_t v : table) {
            f.u32(v);
            // Sub-files count from 1; an empty entry gets 0.
            if (o.subFiles) f.u8(v != 0 ? k + 1 : 0);
        }
    }
    // For a path without a slash, npos + 1 wraps to 0: the whole path is the file name and the
    // directory is empty.
    const std::string fileName = mapPath.substr(mapPath.find_last_of('/') + 1);
    const std::string dirName = mapPath.substr(0, mapPath.find_last_of('/') + 1);
    if (o.subFiles) {
        for (uint32_t k = 0; k < L; ++k) {
            f.text(fileName + "." + std::to_string(k + 1), kSubFileNameSize);
        }
    }
    for (uint32_t k = 0; k < L && !o.subFiles; ++k) {
        if (data[k].size() != 0) {
            // Leaves out the level's own head, which the base above allows for.
            f.data.insert(f.data.end(), data[k].data.begin() + kHeadSize, data[k].data.end());
        }
    }
    if (!writeFile(mapPath, f.data) || !writeFile(compPath, companion.data)) {
        if (error) *error = "cannot write " + mapPath;
        return false;
    }
    for (uint32_t k = 0; k < L && o.subFiles; ++k) {
        // A level without meshes still gets a sub-file holding just the head, because the main
        // file lists its name.
        if (!writeFile(dirName + fileName + "." + std::to_string(k + 1), data[k].size() ? data[k].data : fileHead(s.version).data)) {
            if (error) *error = "cannot write a sub-file of " + mapPath;
            return false;
        }
    }
    // Reports where the blocks and packs landed, if the caller asked for it. These are plain
    // positions without the bias, within the sub-file when there are sub-files, and they are added
    // to what the list already holds.
    if (scene.placed) {
        for (size_t mi = 0; mi < set.meshes.size(); ++mi) {
            const FileMesh &fm = set.meshes[mi];
            const uint32_t li = static_cast<uint32_t>(fm.level - set.baseLevel);
            Map2dPlaced pl;
            pl.level = fm.level;
            pl.worldId = fm.worldId;
            pl.path = o.subFiles ? dirName + fileName + "." + std::to_string(li + 1) : mapPath;
            uint32_t blockAt = 0;
            for (const auto &e : offsets[li]) {
                if (e.first == fm.number) blockAt = e.second;
            }
            pl.blockOffset = base[li] + blockAt;
            for (uint32_t pos : packPos[mi]) pl.packOffsets.push_back(base[li] + pos);
            scene.placed->push_back(pl);
        }
    }
    // Name files, one per language.
    for (size_t lang = 0; lang < o.languages.size(); ++lang) {
        const uint32_t row = o.languages[lang];
        // A language without a configuration row or a name column is passed over without an error,
        // as is one without a path below.
        if (row >= s.config.languages.size() || set.nameColumn >= s.config.languages[row].second.size()) {
            continue;
        }
        const uint32_t type = s.config.languages[row].second[set.nameColumn];
        const std::string path = ctx.pathOf(type, region, city);
        if (path.empty()) continue;
        const uint32_t nbias = biasOf(type);
        Bytes n = fileHead(s.version);
        const uint32_t nLevelPos = kHeadSize + kNameHeader;
        // After the loop this is the end of the last table, and so the start of the first name
        // block.
        uint32_t nTable = nLevelPos + 8 * L;
        std::vector<uint32_t> ntables(L);
        for (uint32_t k = 0; k < L; ++k) {
            ntables[k] = nTable;
            nTable += 4 * set.records[k];
        }
        n.u32(0);
        // At least 2, so the header never gives 0 even when no name was stored.
        n.u32(std::max<uint32_t>(largest[lang], 2));
        n.u32(L);
        n.u32(0);
        n.u32(0);
        n.u32(0);
        n.u32(nLevelPos);
        n.u32(nTable);
        for (uint32_t k = 0; k < L; ++k) {
            n.u32(set.records[k]);
            n.u32(ntables[k]);
        }
        std::vector<std::vector<uint32_t>> toff(L);
        for (uint32_t k = 0; k < L; ++k) toff[k].assign(set.records[k], 0);
        uint32_t at = nTable;
        // Positions are assigned in the order of nameBlocks. The loop that appends the blocks must
        // keep this order and the same range test, or offsets would point into other blocks.
        for (const NameMesh &nm : nameBlocks[lang]) {
            if (nm.number >= 1 && nm.number <= toff[nm.level].size()) {
                toff[nm.level][nm.number - 1] = at + nbias;
                at += nm.block.size();
            }
        }
        for (uint32_t k = 0; k < L; ++k) {
            for (uint32_t v : toff[k]) n.u32(v);
        }
        for (const NameMesh &nm : nameBlocks[lang]) {
            if (nm.number >= 1 && nm.number <= toff[nm.level].size()) n.append(nm.block.data);
        }
        if (!writeFile(path, n.data)) {
            if (error) *error = "cannot write " + path;
            return false;
        }
    }
    return true;
}

// Adds the packs of m to its mesh in the set, creating the mesh at first use. Cities that share a
// mesh thus end up in one block, their packs in order of arrival.
void addMesh(FileSet &set, const Grid &grid, const Cover &cover, const Map2dMesh &m)
{
    const uint32_t world = grid.meshId(m.level, m.at.x, m.at.y);
    const uint32_t number = grid.numberIn(m.level, cover, world);
    // Number 0 means that the mesh has no place in the cover's table; its packs are left out
    // without an error.
    if (number == 0) return;
    auto it = std::find_if(set.meshes.begin(), set.meshes.end(),
                           [&](const FileMesh &f) { return f.level == m.level && f.worldId == world; });
    if (it == set.meshes.end()) {
        // push_back may move the vector's elements, so the iterator is taken anew.
        set.meshes.push_back({m.level, world, number, {}});
        it = set.meshes.end() - 1;
    }
    for (const Map2dPack &p : m.packs) {
        // Keeps a pointer into the scene, so m must not be a temporary copy.
        if (it->packs.size() < kMaxPacks) it->packs.push_back(&p);
    }
}

}  // namespace

// Registers directories and files for the map and its names. Level 1 goes to the city directory
// and higher levels to the region's. The languages must already be filled in, because the name
// files are derived from their rows.
void addMap2dFiles(DbConfig &c)
{
    c.dirs.push_back({3, "map"});
    // Directory numbers count from 1, so the size after adding is the number of the new entry.
    const uint32_t cityDir = static_cast<uint32_t>(c.dirs.size());
    c.dirs.push_back({2, "map"});
    const uint32_t regionDir = static_cast<uint32_t>(c.dirs.size());
    c.setFile(kMap2dTypeL1, cityDir, "map2d.dat");
    c.setFile(kMap2dCompanionL1, cityDir, "map2dtri.dat");
    c.setFile(kMap2dType, regionDir, "map2d.dat");
    c.setFile(kMap2dCompanion, regionDir, "map2dtri.dat");
    for (size_t row = 0; row < c.languages.size(); ++row) {
        const auto &types = c.languages[row].second;
        // Type 0 or a missing column means that the language has no name file there.
        if (types.size() > kNameColumnL1 && types[kNameColumnL1] != 0) {
            c.setFile(types[kNameColumnL1], cityDir, "name" + std::to_string(row) + ".dat");
        }
        if (types.size() > kNameColumn && types[kNameColumn] != 0) {
            c.setFile(types[kNameColumn], regionDir, "name" + std::to_string(row) + ".dat");
        }
    }
}

// The callback shares ownership of the scene, so the pack pointers gathered during a call stay
// valid even if the caller lets go of it.
CityWriter map2dWriter(std::shared_ptr<const Map2dScene> scene)
{
    return [scene](const WriteContext &ctx, const SceneRegion &region, const SceneCity &city, std::string *error) {
        const Scene &s = *ctx.scene;
        const Grid grid(s.wLat, s.wLon, s.levels);
        // At most five levels are written, even if the scene has more.
        const int maxLevel = static_cast<int>(std::min<size_t>(s.levels.size(), 5));
        // The dictionaries the name files index.
        const std::string regionDir =
            ctx.root + (region.dir.empty() || region.dir.back() == '/' ? region.dir : region.dir + "/");
        if (!writeBaseDictionaries(regionDir, error)) return false;
        // Level 1: the city's own file.
        auto found = scene->cities.find(city.code);
        if (found != scene->cities.end()) {
            FileSet set{kMap2dTypeL1, kMap2dCompanionL1, kNameColumnL1, 1, 1, {}, {}};
            // The only city of a region is numbered by the region's rectangle, not its own. Mesh
            // numbers depend on this cover, so the table size below must come from the same one.
            const Cover cv = region.cities.size() <= 1 ? grid.cover(1, region.rect) : grid.cover(1, city.rect);
            set.records.push_back(static_cast<uint32_t>(std::max(0, cv.count())));
            for (const Map2dMesh &m : found->second.meshes) {
                if (m.level == 1) addMesh(set, grid, cv, m);
            }
            // Without meshes no level 1 file is written, and this is not an error.
            if (!set.meshes.empty() && !writeFileSet(ctx, region, &city, set, *scene, error)) {
                return false;
            }
        }
        // Levels 2 and above: the region's file, written with its last city.
        if (&city != &region.cities.back() || maxLevel < 2) {
            return true;
        }
        // Starts at level 2, so with five levels the file holds four and level 2 has index 0.
        FileSet set{kMap2dType, kMap2dCompanion, kNameColumn, 2, maxLevel - 1, {}, {}};
        std::vector<Cover> covers;
        for (int level = 2; level <= maxLevel; ++level) {
            covers.push_back(grid.cover(level, region.rect));
            set.records.push_back(static_cast<uint32_t>(std::max(0, covers.back().count())));
        }
        // Collects the meshes of all the region's cities, not just the current one; cities without
        // a scene entry are passed over.
        for (const SceneCity &c : region.cities) {
            auto it = scene->cities.find(c.code);
            if (it == scene->cities.end()) continue;
            for (const Map2dMesh &m : it->second.meshes) {
                if (m.level >= 2 && m.level <= maxLevel) addMesh(set, grid, covers[static_cast<size_t>(m.level - 2)], m);
            }
        }
        if (set.meshes.empty()) {
            return true;
        }
        return writeFileSet(ctx, region, nullptr, set, *scene, error);
    };
}

}  // namespace navi::mapdb
