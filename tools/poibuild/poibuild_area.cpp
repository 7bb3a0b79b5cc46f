// Writer of the per-area POI files (see poibuild_area.h). Each file is laid
// out block by block as the layout header gives it; offsets are filled in as
// the blocks are appended, so that every offset points at what was written.
#include "tools/poibuild/poibuild_area.h"

#include <algorithm>
#include <cstring>

#include "Engine/poi/poil_area_layout.h"

namespace navi::poibuild {

namespace {

// Encodes a set of cities into six byte buffers and writes each as a file of its own. encodeArea
// first runs check over every city, then appends each city's base, text and relation blocks to
// their buffers and notes the offsets in the city's head, and last builds the on-route lists. The
// block builders ignore the result of meshOffsets and narrow values without testing them, so they
// depend on check having passed. Out appends little-endian fields; space for values known only
// later is reserved as zeros and filled in by position.
struct Out {
    Bytes b;
    size_t size() const { return b.size(); }
    void u8(uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
    void u16(uint32_t v)
    {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    }
    // Takes 64 bits so that sizes, signed values and unsigned words can all be passed, and stores
    // the low 32; -1 becomes four 0xFF bytes.
    void i32(int64_t v)
    {
        const uint32_t u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i) u8((u >> (8 * i)) & 0xFF);
    }
    // Patches bytes that are already there. Callers keep positions and not pointers, because an
    // append may move the buffer.
    void at32(size_t pos, int64_t v)
    {
        const uint32_t u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i) b[pos + i] = static_cast<uint8_t>((u >> (8 * i)) & 0xFF);
    }
    void zeros(size_t n) { b.insert(b.end(), n, 0); }
    void text(const std::vector<uint16_t> &t)
    {
        for (uint16_t v : t) u16(v);
    }
};

// Must be called on an empty buffer, as the version is copied to a fixed position from the start.
// A long version is cut so that at least one zero byte follows it.
void head(Out *o, const std::string &version)
{
    o->zeros(POILAREA_HEAD_BYTES);
    const size_t n = std::min<size_t>(version.size(), POILAREA_VERSION_BYTES - 1);
    std::memcpy(o->b.data() + POILAREA_VERSION_AT, version.data(), n);
}

// Always returns false, so that a caller can report and leave in one statement; a null error is
// accepted.
bool fail(std::string *error, const std::string &why)
{
    if (error != nullptr) *error = why;
    return false;
}

const std::vector<uint16_t> &pick(const AreaText &t, int lang) { return lang == 0 ? t.chn : t.eng; }

// Checks a city's records; false with *error naming the first bad one.
bool check(const AreaSet &set, const AreaCity &c, std::string *error)
{
    const std::string city = "city " + std::to_string(c.dataCode) + ": ";
    for (size_t m = 0; m < c.meshes.size(); ++m) {
        const AreaMesh &mesh = c.meshes[m];
        // Starting at 0 also refuses negative groups. The base block stores just a count per
        // group, so the POIs of a mesh must lie sorted: groups 0, 0, 2 pass, while 0, 2, 1 fails
        // at the third.
        int32_t lastGroup = 0;
        for (const AreaPoi &p : mesh.pois) {
            // Scratch values; only the verdict of meshOffsets matters here, and the builders
            // compute the offsets again.
            uint16_t dx = 0, dy = 0;
            if (!meshOffsets(set, mesh.originX, mesh.originY, p.x, p.y, &dx, &dy) ||
                (p.hasNavi && !meshOffsets(set, mesh.originX, mesh.originY, p.naviX, p.naviY, &dx, &dy)))
                return fail(error, city + "POI " + std::to_string(p.id) + " off its mesh's grid");
            if (p.group < lastGroup || p.group >= POILAREA_MESH_GROUPS)
                return fail(error, city + "POI " + std::to_string(p.id) + " out of group order");
            lastGroup = p.group;
            // Name length, address length and district share one 16-bit word in the text block. A
            // value above its mask would spill into its neighbour's bits.
            for (int l = 0; l < 2; ++l)
                if (pick(p.name, l).size() > POILAREA_TFLAG_NAME_MASK ||
                    pick(p.address, l).size() > POILAREA_TFLAG_ADDR_MASK)
                    return fail(error, city + "POI " + std::to_string(p.id) + " text too long");
            if (p.district > POILAREA_TFLAG_DISTRICT_MASK || p.phone.size() > 2 || p.priority > 15)
                return fail(error, city + "POI " + std::to_string(p.id) + " district, phone or priority");
        }
    }
    for (const AreaRoad &r : c.roads) {
        // Lengths of road names and house numbers are stored in a single byte, hence the limit of
        // 255 units.
        for (int l = 0; l < 2; ++l)
            if (pick(r.name, l).size() > 255) return fail(error, city + "road name too long");
        // The mesh index is tested before it is used to fetch the origin; the order of the two
        // conditions matters.
        for (const AreaCrossing &x : r.crossings) {
            uint16_t dx = 0, dy = 0;
            if (x.mesh >= c.meshes.size() ||
                !meshOffsets(set, c.meshes[x.mesh].originX, c.meshes[x.mesh].originY, x.x, x.y, &dx, &dy))
                return fail(error, city + "crossing off its mesh");
        }
        for (const AreaHouse &h : r.houses) {
            uint16_t dx = 0, dy = 0;
            if (h.mesh >= c.meshes.size() ||
                !meshOffsets(set, c.meshes[h.mesh].originX, c.meshes[h.mesh].originY, h.x, h.y, &dx, &dy))
                return fail(error, city + "house number off its mesh");
            for (int l = 0; l < 2; ++l)
                if (pick(h.number, l).size() > 255) return fail(error, city + "house number too long");
        }
    }
    return true;
}

// The base block of a city, appended to o; fills its head (17 words) except
// the relation and text offsets.
void baseBlock(const AreaSet &set, const AreaCity &c, Out *o, int32_t *h)
{
    // The POIs are counted across all meshes, since the per-POI arrays below run through the whole
    // city without a break between meshes.
    int64_t np = 0;
    for (const AreaMesh &m : c.meshes) np += static_cast<int64_t>(m.pois.size());
    h[POILAREA_H_MESHES] = static_cast<int32_t>(c.meshes.size());
    h[POILAREA_H_POIS] = static_cast<int32_t>(np);
    h[POILAREA_H_MESH_TABLE] = static_cast<int32_t>(o->size());
    const size_t table = o->size();
    // Reserved now and filled near the end, because the entries hold offsets of streams that are
    // not yet written.
    o->zeros(POILAREA_MESH_BYTES * c.meshes.size());
    // flags
    for (const AreaMesh &m : c.meshes)
        for (const AreaPoi &p : m.pois) {
            // Tells a reader how much each POI owns in the streams below: one navigation entry or
            // none, and the number of telephone words. Without it the streams could not be divided
            // up, as they carry no POI ids.
            uint32_t f = p.hasNavi ? POILAREA_FLAG_NAVI : 0;
            f |= static_cast<uint32_t>(p.phone.size()) << POILAREA_FLAG_PHONE_SHIFT;
            o->u8(f);
        }
    for (const AreaMesh &m : c.meshes)
        for (const AreaPoi &p : m.pois) o->i32(p.id);
    for (const AreaMesh &m : c.meshes)
        for (const AreaPoi &p : m.pois) {
            uint16_t dx = 0, dy = 0;
            meshOffsets(set, m.originX, m.originY, p.x, p.y, &dx, &dy);
            uint32_t bits = (p.indicatorB ? POILAREA_INFO_B : 0) | (p.indicatorC ? POILAREA_INFO_C : 0) |
                            (p.indicatorA ? POILAREA_INFO_A : 0) |
                            (static_cast<uint32_t>(p.priority) << POILAREA_INFO_PRIORITY_SHIFT);
            // Each record takes 8 bytes: a zero, the indicator and priority bits, the category in
            // 16 bits and the two grid offsets.
            o->u8(0);
            o->u8(bits);
            o->u16(static_cast<uint16_t>(p.category));
            o->u16(dx);
            o->u16(dy);
        }
    // navigation streams, then telephone streams, mesh by mesh
    std::vector<int32_t> naviAt, phoneAt;
    // A start is noted even for a mesh that adds nothing. If three meshes have one, no and one
    // navigation position, their starts are s, s + 4 and s + 4.
    for (const AreaMesh &m : c.meshes) {
        naviAt.push_back(static_cast<int32_t>(o->size()));
        for (const AreaPoi &p : m.pois)
            if (p.hasNavi) {
                uint16_t dx = 0, dy = 0;
                meshOffsets(set, m.originX, m.originY, p.naviX, p.naviY, &dx, &dy);
                o->u16(dx);
                o->u16(dy);
            }
    }
    for (const AreaMesh &m : c.meshes) {
        phoneAt.push_back(static_cast<int32_t>(o->size()));
        for (const AreaPoi &p : m.pois)
            for (uint32_t w : p.phone) o->i32(w);
    }
    // Running index of a mesh's first POI within the city: meshes with 3, 0 and 2 POIs get 0, 3
    // and 3.
    int32_t first = 0;
    for (size_t i = 0; i < c.meshes.size(); ++i) {
        const AreaMesh &m = c.meshes[i];
        const size_t at = table + POILAREA_MESH_BYTES * i;
        o->at32(at + POILAREA_MESH_X_AT, m.originX);
        o->at32(at + POILAREA_MESH_Y_AT, m.originY);
        o->at32(at + POILAREA_MESH_POIS_AT, static_cast<int64_t>(m.pois.size()));
        o->at32(at + POILAREA_MESH_FIRST_AT, first);
        o->at32(at + POILAREA_MESH_ID_AT, m.id);
        o->at32(at + POILAREA_MESH_NAVI_AT, naviAt[i]);
        o->at32(at + POILAREA_MESH_PHONE_AT, phoneAt[i]);
        // Indexing by group is in bounds because check has limited it.
        int32_t groups[POILAREA_MESH_GROUPS] = {};
        for (const AreaPoi &p : m.pois) ++groups[p.group];
        for (int g = 0; g < POILAREA_MESH_GROUPS; ++g) o->at32(at + POILAREA_MESH_GROUPS_AT + 4 * g, groups[g]);
        first += static_cast<int32_t>(m.pois.size());
    }
    // roads
    const int64_t nr = static_cast<int64_t>(c.roads.size());
    h[POILAREA_H_ROADS] = static_cast<int32_t>(nr);
    // Roads belong to no mesh, so they keep full 32-bit coordinates instead of grid offsets.
    h[POILAREA_H_ROAD_COORDS] = static_cast<int32_t>(o->size());
    for (const AreaRoad &r : c.roads) {
        o->i32(r.x);
        o->i32(r.y);
    }
    // One 16-bit count per road, with the crossing records of all roads right behind. A road's
    // first record is found by adding up the counts before it: with counts 2 and 3, the second
    // road starts at record 2.
    h[POILAREA_H_CROSS_COUNTS] = static_cast<int32_t>(o->size());
    int32_t nx = 0;
    for (const AreaRoad &r : c.roads) {
        o->u16(static_cast<uint16_t>(r.crossings.size()));
        nx += static_cast<int32_t>(r.crossings.size());
    }
    h[POILAREA_H_CROSSINGS] = nx;
    for (const AreaRoad &r : c.roads)
        for (const AreaCrossing &x : r.crossings) {
            uint16_t dx = 0, dy = 0;
            meshOffsets(set, c.meshes[x.mesh].originX, c.meshes[x.mesh].originY, x.x, x.y, &dx, &dy);
            // Stored one higher than it is held, so 0 is written as 1.
            o->i32(x.otherRoad + 1);
            o->u8(0);
            o->u8(x.district);
            o->u16(x.mesh);
            o->i32(x.objectId);
            o->u16(dx);
            o->u16(dy);
        }
    // Same scheme as the crossings: counts for all roads, then 8-byte records in road order.
    h[POILAREA_H_HOUSE_COUNTS] = static_cast<int32_t>(o->size());
    int32_t houses = 0;
    for (const AreaRoad &r : c.roads) {
        o->u16(static_cast<uint16_t>(r.houses.size()));
        houses += static_cast<int32_t>(r.houses.size());
    }
    // Equals the length of the house flags in the text block, which hold one byte per house
    // number.
    h[POILAREA_H_HOUSE_FLAGLEN] = houses;
    for (const AreaRoad &r : c.roads)
        for (const AreaHouse &x : r.houses) {
            uint16_t dx = 0, dy = 0;
            meshOffsets(set, c.meshes[x.mesh].originX, c.meshes[x.mesh].originY, x.x, x.y, &dx, &dy);
            o->u8(x.district);
            o->u8(0);
            o->u16(x.mesh);
            o->u16(dx);
            o->u16(dy);
        }
}

// The text block of a city in one language; returns its head's offset.
int32_t textBlock(const AreaCity &c, int lang, Out *o)
{
    const size_t headAt = o->size();
    int32_t k[POILAREA_TEXT_HEAD_WORDS] = {};
    // The head is reserved first and written last, when the offsets gathered in k are complete.
    o->zeros(POILAREA_TEXT_HEAD_BYTES);
    int64_t np = 0;
    for (const AreaMesh &m : c.meshes) np += static_cast<int64_t>(m.pois.size());
    k[POILAREA_T_MESHES] = static_cast<int32_t>(c.meshes.size());
    k[POILAREA_T_POIS] = static_cast<int32_t>(np);
    k[POILAREA_T_MESH_TABLE] = static_cast<int32_t>(o->size());
    const size_t table = o->size();
    o->zeros(POILAREA_TEXTMESH_BYTES * c.meshes.size());
    // Walks meshes and POIs in the same order as baseBlock, so that entry n here and entry n there
    // are the same POI. Lengths are in 16-bit units, not bytes.
    for (const AreaMesh &m : c.meshes)
        for (const AreaPoi &p : m.pois)
            o->u16(static_cast<uint32_t>(pick(p.name, lang).size()) |
                   (static_cast<uint32_t>(pick(p.address, lang).size()) << POILAREA_TFLAG_ADDR_SHIFT) |
                   (static_cast<uint32_t>(p.district) << POILAREA_TFLAG_DISTRICT_SHIFT));
    k[POILAREA_T_NAMES] = static_cast<int32_t>(o->size());
    // Texts are stored without separators; a name is found by adding up the lengths before it in
    // its mesh. After a first name of 2 units, the second begins 4 bytes past the mesh's start.
    for (size_t i = 0; i < c.meshes.size(); ++i) {
        o->at32(table + POILAREA_TEXTMESH_BYTES * i + POILAREA_TEXTMESH_NAMES_AT, static_cast<int64_t>(o->size()));
        for (const AreaPoi &p : c.meshes[i].pois) o->text(pick(p.name, lang));
    }
    // Also the place where the addresses begin, as they follow the names directly.
    k[POILAREA_T_NAMES_END] = static_cast<int32_t>(o->size());
    for (size_t i = 0; i < c.meshes.size(); ++i) {
        o->at32(table + POILAREA_TEXTMESH_BYTES * i + POILAREA_TEXTMESH_ADDR_AT, static_cast<int64_t>(o->size()));
        for (const AreaPoi &p : c.meshes[i].pois) o->text(pick(p.address, lang));
    }
    // Two bytes per road, district and name length, then all the road names back to back in the
    // same order.
    k[POILAREA_T_ROADS] = static_cast<int32_t>(c.roads.size());
    k[POILAREA_T_ROAD_FLAGS] = static_cast<int32_t>(o->size());
    for (const AreaRoad &r : c.roads) {
        o->u8(r.district);
        o->u8(static_cast<uint32_t>(pick(r.name, lang).size()));
    }
    for (const AreaRoad &r : c.roads) o->text(pick(r.name, lang));
    k[POILAREA_T_HOUSE_FLAGS] = static_cast<int32_t>(o->size());
    // Length bytes of all house numbers come first and their texts after, in the road and house
    // order of the base block.
    int32_t houses = 0;
    for (const AreaRoad &r : c.roads)
        for (const AreaHouse &h : r.houses) {
            o->u8(static_cast<uint32_t>(pick(h.number, lang).size()));
            ++houses;
        }
    k[POILAREA_T_HOUSE_FLAGLEN] = houses;
    for (const AreaRoad &r : c.roads)
        for (const AreaHouse &h : r.houses) o->text(pick(h.number, lang));
    k[POILAREA_T_HOUSE_END] = static_cast<int32_t>(o->size());
    for (int i = 0; i < POILAREA_TEXT_HEAD_WORDS; ++i) o->at32(headAt + 4 * i, k[i]);
    // An offset from the start of this language's file, which encodeArea stores in the city's head
    // in the base file.
    return static_cast<int32_t>(headAt);
}

// One kind of relation groups: base, zeros, group records, entry blocks.
template <typename Group, typename Entries>
void relKind(Out *o, size_t pairAt, const std::vector<Group> &groups, Entries writeEntries)
{
    // The pair receives this base and the group count even when there are no groups. The records
    // do not start at the base but behind the zeros, which take a fixed number of bytes per group.
    const size_t base = o->size();
    o->at32(pairAt, static_cast<int64_t>(base));
    o->at32(pairAt + 4, static_cast<int64_t>(groups.size()));
    o->zeros(POILAREA_REL_GROUP_SKIP * groups.size());
    const size_t records = o->size();
    o->zeros(POILAREA_REL_GROUP_BYTES * groups.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        const size_t at = records + POILAREA_REL_GROUP_BYTES * g;
        o->at32(at, groups[g].head);
        // Must come before writeEntries runs: the current end of the buffer is where this group's
        // entries will start.
        o->at32(at + 8, static_cast<int64_t>(o->size()));
        // The argument is evaluated first, so the entries are already appended when the count is
        // patched in; at32 then indexes the buffer as it is after any growth.
        o->at32(at + 4, writeEntries(groups[g]));
    }
}

int32_t relateBlock(const AreaCity &c, Out *o)
{
    const size_t block = o->size();
    // Room for the three pairs of base and count, which the relKind calls below fill.
    o->zeros(POILAREA_REL_BLOCK_BYTES);
    // Gates are stored column by column with no padding. Three gates take 4 bytes for the group
    // value, 12 for POIs, 3 for types and 12 for the value pairs, with 12 more before the pairs if
    // the city has extras. The count returned covers the gates and not the leading value.
    relKind(o, block + POILAREA_REL_GATES_AT, c.gates, [&](const AreaGateGroup &g) {
        o->i32(g.value);
        for (const AreaGate &x : g.gates) o->i32(x.poi);
        for (const AreaGate &x : g.gates) o->u8(x.type);
        if (c.gateExtra)
            for (const AreaGate &x : g.gates) o->i32(x.extra);
        for (const AreaGate &x : g.gates) {
            o->u16(x.value[0]);
            o->u16(x.value[1]);
        }
        return static_cast<int64_t>(g.gates.size());
    });
    // Floor entries go row by row instead: the POI, its attribute bytes and a closing zero byte.
    relKind(o, block + POILAREA_REL_FLOORS_AT, c.buildings, [&](const AreaBuilding &g) {
        for (const AreaFloorEntry &e : g.entries) {
            o->i32(e.poi);
            for (int a = 0; a < POILAREA_REL_FLOOR_ATTRS; ++a) o->u8(static_cast<uint8_t>(e.attr[a]));
            o->u8(0);
        }
        return static_cast<int64_t>(g.entries.size());
    });
    relKind(o, block + POILAREA_REL_RELATED_AT, c.related, [&](const AreaRelated &g) {
        for (const auto &e : g.entries) {
            o->i32(e.first);
            o->i32(e.second);
        }
        return static_cast<int64_t>(g.entries.size());
    });
    return static_cast<int32_t>(block);
}

}  // namespace

bool areaText(const DictionarySource &source, const Dictionaries &dictionaries, const std::string &chinese,
              const std::string &english, AreaText *text, std::string *error)
{
    if (text == nullptr) return fail(error, "no output");
    *text = AreaText{};
    // An empty name is no error and leaves that language's text empty.
    if (!chinese.empty()) {
        size_t i = 0;
        while (i < source.chinese.size() && source.chinese[i].text != chinese) ++i;
        // The position found in the source list also selects the index list, so it must be valid
        // in both. If a name occurs twice, the first one counts.
        if (i >= source.chinese.size() || i >= dictionaries.chineseIndexes.size())
            return fail(error, "not a name of the dictionaries: " + chinese);
        text->chn = dictionaries.chineseIndexes[i];
    }
    if (!english.empty()) {
        size_t i = 0;
        while (i < source.english.size() && source.english[i] != english) ++i;
        if (i >= source.english.size() || i >= dictionaries.englishIndexes.size())
            return fail(error, "not a name of the dictionaries: " + english);
        text->eng = dictionaries.englishIndexes[i];
    }
    return true;
}

bool meshOffsets(const AreaSet &set, int32_t originX, int32_t originY, int32_t x, int32_t y, uint16_t *dx,
                 uint16_t *dy)
{
    // A zero step would divide by zero in the tests below.
    if (set.gridStepX == 0 || set.gridStepY == 0) return false;
    // Widened first, since the difference of two 32-bit coordinates can overflow 32 bits.
    const int64_t ex = int64_t{x} - originX, ey = int64_t{y} - originY;
    // A point between grid lines is refused, not rounded. With origin 1000 and step 10, 1250 gives
    // offset 25, 1255 fails here, and 990 gives -1 and fails the range test below.
    if (ex % set.gridStepX != 0 || ey % set.gridStepY != 0) return false;
    const int64_t ux = ex / set.gridStepX, uy = ey / set.gridStepY;
    if (ux < 0 || ux > 0xFFFF || uy < 0 || uy > 0xFFFF) return false;
    *dx = static_cast<uint16_t>(ux);
    *dy = static_cast<uint16_t>(uy);
    return true;
}

bool encodeArea(const AreaSet &set, AreaFiles *files, std::string *error)
{
    if (files == nullptr) return fail(error, "no output");
    if (set.cities.size() > POILAREA_MAX_CITIES) return fail(error, "more than 500 cities");
    // All cities are checked before the first byte is encoded, which is what lets the builders go
    // without error returns.
    for (const AreaCity &c : set.cities)
        if (!check(set, c, error)) return false;
    Out base, text[2], relate, route, ext;
    head(&base, set.version);
    head(&text[0], set.version);
    head(&text[1], set.version);
    head(&relate, set.version);
    head(&route, set.version);
    head(&ext, set.version);
    base.i32(static_cast<int64_t>(set.cities.size()));
    // One pair of data code and head offset per city, filled in the loop below. The table must
    // begin at POILAREA_CITY_TABLE_AT, so nothing may be put between the count and this line.
    base.zeros(POILAREA_CITY_PAIR_BYTES * set.cities.size());
    for (size_t i = 0; i < set.cities.size(); ++i) {
        const AreaCity &c = set.cities[i];
        int32_t h[POILAREA_CITY_HEAD_WORDS] = {};
        const size_t headAt = base.size();
        // Reserved before baseBlock runs, so that the offsets it takes from the buffer's size are
        // final positions in the file.
        base.zeros(POILAREA_CITY_HEAD_BYTES);
        baseBlock(set, c, &base, h);
        // The text and relation offsets refer to other files, each counted from that file's own
        // start.
        h[POILAREA_H_CHN_TEXT] = textBlock(c, 0, &text[0]);
        h[POILAREA_H_ENG_TEXT] = textBlock(c, 1, &text[1]);
        h[POILAREA_H_RELATE] = relateBlock(c, &relate);
        for (int k = 0; k < POILAREA_CITY_HEAD_WORDS; ++k) base.at32(headAt + 4 * k, h[k]);
        base.at32(POILAREA_CITY_TABLE_AT + POILAREA_CITY_PAIR_BYTES * i, c.dataCode);
        base.at32(POILAREA_CITY_TABLE_AT + POILAREA_CITY_PAIR_BYTES * i + 4, static_cast<int64_t>(headAt));
    }
    // On-route lists: one area pair per city that has links.
    std::vector<const AreaCity *> routed;
    // The pointers refer to the caller's set, which does not change during the call. A city
    // without links gets no pair at all, so the count written next can be lower than the number of
    // cities.
    for (const AreaCity &c : set.cities)
        if (!c.links.empty()) routed.push_back(&c);
    route.i32(static_cast<int64_t>(routed.size()));
    const size_t pairs = route.size();
    route.zeros(POILAREA_ROUTE_PAIR_BYTES * routed.size());
    for (size_t i = 0; i < routed.size(); ++i) {
        const AreaCity &c = *routed[i];
        route.at32(pairs + POILAREA_ROUTE_PAIR_BYTES * i, c.dataCode);
        // Read before the city's block is appended, so it points at the link count that follows.
        route.at32(pairs + POILAREA_ROUTE_PAIR_BYTES * i + 4, static_cast<int64_t>(route.size()));
        route.i32(static_cast<int64_t>(c.links.size()));
        route.i32(0);
        const size_t records = route.size();
        // Link records have a fixed size and lie together; the category lists they point to come
        // after all of them.
        route.zeros(POILAREA_ROUTE_LINK_BYTES * c.links.size());
        for (size_t l = 0; l < c.links.size(); ++l) {
            const AreaRouteLink &link = c.links[l];
            const size_t at = records + POILAREA_ROUTE_LINK_BYTES * l;
            route.at32(at, link.id);
            route.at32(at + 4, static_cast<int64_t>(link.categories.size()));
            route.at32(at + 8, static_cast<int64_t>(route.size()));
            // All pairs of category and POI count come first, then the POIs in the same order.
            // Category 5 with two POIs and 7 with one give the words 5, 2, 7, 1 and then three
            // POIs, the last of them belonging to 7.
            for (const AreaRouteCategory &k : link.categories) {
                route.i32(k.category);
                route.i32(static_cast<int64_t>(k.pois.size()));
            }
            for (const AreaRouteCategory &k : link.categories)
                for (int32_t p : k.pois) route.i32(p);
        }
    }
    // The output is touched only now, so a failed call leaves the caller's files as they were. The
    // ext buffer holds nothing but its head.
    files->base = std::move(base.b);
    files->chn = std::move(text[0].b);
    files->eng = std::move(text[1].b);
    files->relate = std::move(relate.b);
    files->onroute = std::move(route.b);
    files->ext = std::move(ext.b);
    return true;
}

bool writeAreaFiles(const std::string &dir, const AreaFiles &files, std::string *error)
{
    const std::string poi = dir + POILAREA_POI_FOLDER "/";
    // Stops at the first file that fails. Each file is replaced on its own, so those already
    // written keep their new content.
    return writeFileAtomically(poi + POILAREA_BASE_FILE, files.base, error) &&
           writeFileAtomically(dir + POILAREA_CHN_FOLDER "/" POILAREA_CHN_FILE, files.chn, error) &&
           writeFileAtomically(dir + POILAREA_ENG_FOLDER "/" POILAREA_ENG_FILE, files.eng, error) &&
           writeFileAtomically(poi + POILAREA_RELATE_FILE, files.relate, error) &&
           writeFileAtomically(poi + POILAREA_ONROUTE_FILE, files.onroute, error) &&
           writeFileAtomically(poi + POILAREA_EXTERN_FILE, files.ext, error);
}

bool writeArea(const std::string &dir, const AreaSet &set, std::string *error)
{
    AreaFiles files;
    // Encoding finishes before the first write, so a set that fails the checks changes nothing on
    // disk.
    return encodeArea(set, &files, error) && writeAreaFiles(dir, files, error);
}

}  // namespace navi::poibuild
