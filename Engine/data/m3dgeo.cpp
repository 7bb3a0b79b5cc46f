// 3D road geometry reader: meshes and packs of the 3D road file, line
// indexes of 2D roads, road records with points and connections, the
// rectangle query and the guide-road assembly. See m3dgeo.h.
#include "Engine/data/m3dgeo.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "Engine/data/dbl_io.h"
#include "Engine/data/dblpub.h"
#include "Engine/data/dblpub_value.h"
#include "Engine/data/m2dl_loader.h"
#include "Engine/data/roadcodes.h"

namespace {

// A pack opens with five 32-bit words. Word 0 is the number of roads, word 1 the number of 2D
// lines, and word 4 the position of the road table. The table of line positions follows directly,
// so it starts at byte 20.
constexpr uint32_t kPackHead = 20;
// Bounds on values taken from the file, checked before a pack or a mesh's pack table is read.
constexpr uint32_t kMaxPackBytes = 16u * 1024u * 1024u;
constexpr uint32_t kMaxPacks = 4096;
// One slot for the current guide road and one for the road after it.
constexpr uint32_t kRoadInfoSlots = 2;

// Only checked when a handle is created; handles that already exist go on working after
// M3dGeo_UnInit.
bool g_m3dgeo_init = false;
M3DGEOROADREADER g_m3dgeo_reader = nullptr;

// The low 30 bits of word are a road id and the top two its flag. When bit 31 is set, a meshRef
// word follows in the file; otherwise meshRef stays 0, which means the pack of the road that holds
// the connection.
struct Link {
    uint32_t word = 0;
    uint32_t meshRef = 0;
};

// The low 30 bits of word name the road this connection leads to, and links are the 3D roads that
// belong in between. As in Link, bit 31 announces a meshRef, whose low 24 bits are the mesh of
// that road.
struct Connection {
    uint32_t word = 0;
    uint32_t meshRef = 0;
    std::vector<Link> links;
};

// One parsed road.
struct Road {
    tagDBFILEOBJECT object{};  // object number: the road's 1-based number in its pack
    // Comes from the road table, not from the record. Connections and links refer to roads by this
    // id, while line indexes use the 1-based number.
    uint32_t id = 0;
    uint8_t a = 0, b = 0, c = 0, d = 0;
    uint32_t e = 0;
    std::vector<tagGPOINT> points;
    tagGRECT rect{};
    std::vector<Connection> connections;
};

// State of one rank slot: the open file, the last mesh looked up in it and the last pack read.
// Loading another mesh or pack of the same slot overwrites these fields, so nothing may keep
// pointers into packBytes across such a call.
struct GeoFile {
    tagDBFILEINFO info{};
    uint32_t head[10] = {};
    int32_t mesh = -1;
    uint64_t base = 0;  // M + 4; 0 when the mesh has no data
    // One more element than the mesh has packs: pack k covers offsets[k] up to offsets[k + 1],
    // counted from base.
    std::vector<uint32_t> offsets;
    int32_t origin[3] = {0, 0, 0};
    int32_t pack = -1;
    uint64_t packPos = 0;
    uint32_t packSize = 0;
    uint32_t packHead[5] = {};
    std::vector<uint8_t> packBytes;  // the current pack, read whole
};

// Cached result for one 2D road. valid with none means the index was read and the road has no 3D
// roads; without valid the next request reads again. roads, flags and keys run in parallel, the
// forward group first and the backward group after it.
struct LineIndex {
    bool none = true;
    bool valid = false;
    tagDBFILEOBJECT object{};
    uint32_t forward = 0;
    uint32_t backward = 0;
    std::vector<uint32_t> roads;   // 1-based road numbers
    std::vector<uint32_t> flags;
    std::vector<tagGVAEOBJECTID> keys;
};

// A road with its two-bit flag from the line index. An entry without points holds the place of a
// road that could not be read.
struct Entry {
    Road road;
    uint32_t flag = 0;
};

// The entries keep the order of the line index: the first forward of them serve direction 0, the
// next backward of them the other direction.
struct RoadInfo {
    bool used = false;
    tagGVAEOBJECTID key{};
    int32_t kind = 0;  // 1 from the 2D road, 2 from 3D roads, 3 no 3D road
    uint32_t forward = 0;
    uint32_t backward = 0;
    std::vector<Entry> entries;
};

void itemOf(const Road &r, bool reversed, tagM3DROADITEM &item, std::vector<tagGPOINT> &points)
{
    // The point pointer is not filled in here; Result::finish sets it once all items are in place.
    item = tagM3DROADITEM{};
    dblpub_GetAreaMeshIDByFileObjectID(&r.object, &item.stKey);
    item.usCount = static_cast<uint16_t>(r.points.size());
    item.ucA = r.a;
    // The bytes b and d are each split in two. For example b = 0xC5 gives ucB 5 and ucB2 3, and d
    // = 0xA3 gives ucD 3 and ucD2 5.
    item.ucB = r.b & 0x3F;
    item.ucB2 = static_cast<uint8_t>(r.b >> 6);
    item.ucD = r.d & 0x1F;
    item.ucD2 = static_cast<uint8_t>(r.d >> 5);
    item.unE = r.e;
    points = r.points;
    // Only the copy is turned round, so the stored road keeps its file order and can serve again.
    if (reversed) std::reverse(points.begin(), points.end());
}

// Items with their own point arrays (the arrays live as long as the result),
// at most capacity of them: add leaves out what does not fit.
struct Result {
    // items[i] belongs to points[i]; add extends both together and clear empties both but leaves
    // capacity as it is.
    std::vector<tagM3DROADITEM> items;
    std::vector<std::vector<tagGPOINT>> points;
    size_t capacity = SIZE_MAX;
    void clear()
    {
        items.clear();
        points.clear();
    }
    bool full() const { return items.size() >= capacity; }
    void add(const Road &r, bool reversed)
    {
        if (full()) {
            return;
        }
        items.emplace_back();
        points.emplace_back();
        itemOf(r, reversed, items.back(), points.back());
    }
    // Must run after the last add and before the items are handed out. Roads without points get a
    // null pointer.
    void finish()
    {
        for (size_t i = 0; i < items.size(); ++i) items[i].pstPoints = points[i].empty() ? nullptr : points[i].data();
    }
};

}  // namespace

struct tagM3DGEOHANDLE {
    void *handle2d = nullptr;
    M3DGEOROADREADER reader = nullptr;
    tagDBFILERANK *rank = nullptr;
    std::vector<GeoFile> files;
    // M3dGeo_Get2dLineto3dLine returns pointers into these keys, so they last only until another
    // line index is loaded or a 3D file is closed.
    LineIndex line;
    tagGRECT lastRect{};
    bool hasLast = false;
    size_t capacity = 0;
    // area and guide own the arrays returned to callers. Each is refilled by its own query, which
    // ends the life of the pointers given out before.
    Result area;
    Result guide;
    RoadInfo infos[kRoadInfoSlots];
};

namespace {

// Maps a file object to its slot through the rank and opens the file when the rank says the slot
// is to be opened. Returns null when there is no slot or the file cannot be read. The pointer is
// into h->files, which keeps its size after creation.
GeoFile *getFileInfo(tagM3DGEOHANDLE *h, const tagDBFILEOBJECT &object)
{
    int32_t state = 0;
    const int32_t slot = dblpub_GetFileRank(h->rank, &object, &state);
    if (slot < 0 || static_cast<size_t>(slot) >= h->files.size()) {
        return nullptr;
    }
    GeoFile &f = h->files[static_cast<size_t>(slot)];
    if (state == DB_RANK_OPEN) {
        // The old info has to be destroyed before the reset below overwrites it. The reset also
        // drops the cached mesh and pack, which would otherwise be taken for those of the new
        // file.
        dblpub_DestroyFileInfo(&f.info);
        f = GeoFile{};
        if (dblpub_CreateFileInfo(&f.info, &object) != 0) {
            return nullptr;
        }
        for (uint32_t i = 0; i < 10; ++i) {
            if (!navi::dbl::readU32At(f.info.pMainFile, DB_FILE_HEAD_SIZE + 4ull * i, f.head[i])) {
                dblpub_DestroyFileInfo(&f.info);
                return nullptr;
            }
        }
        // Extra bytes per offset record, chosen by the low two bits of head word 3. A word of 7
        // gives index 3, so records of 4 + 4 = 8 bytes.
        static constexpr uint32_t kExtra[4] = {0, 1, 2, 4};
        f.info.unRecordCount = f.head[0];
        f.info.unReserved = f.head[1];
        f.info.unNameRecSize = f.head[2];
        f.info.unSubFileKind = f.head[3] & 3u;
        f.info.unOffsetRecSize = 4 + kExtra[f.head[3] & 3u];
        f.info.unNameTablePos = f.head[8];
        f.info.unTablePos = f.head[9];
    } else if (state != DB_RANK_HIT || !f.info.pMainFile) {
        return nullptr;
    }
    return &f;
}

// Mesh and pack of a file object (M3dGeo_GetPackInfo); the pack is read whole.
bool getPackInfo(GeoFile &f, const tagDBFILEOBJECT &object)
{
    // The mesh number is 1-based, the pack number 0-based.
    const uint32_t m = object.unCityMeshID;
    const uint32_t k = object.unMemberCount;
    if (m < 1 || m > f.info.unRecordCount) {
        return false;
    }
    if (static_cast<int32_t>(m - 1) != f.mesh) {
        // Set before anything is read, so a mesh that fails is not tried again while it stays
        // current: base remains 0 and its packs are refused.
        f.mesh = static_cast<int32_t>(m - 1);
        f.base = 0;
        f.pack = -1;
        f.offsets.clear();
        f.info.lLastIndex = -1;
        if (dblpub_GetMeshDataOffSet(&f.info, f.mesh) == 0) {
            const uint64_t M = static_cast<uint32_t>(f.info.lOffset);
            uint8_t raw[20];
            uint32_t end = 0;
            uint32_t n = 0;
            if (navi::dbl::readAt(f.info.pDataFile, M, raw, sizeof(raw))) {
                navi::dbl::ByteView v(raw, sizeof(raw));
                v.u32(0, end);
                v.u32(4, n);
                v.i32(8, f.origin[0]);
                v.i32(12, f.origin[1]);
                v.i32(16, f.origin[2]);
                // The size is capped before allocating, so a huge count from the file costs at
                // most 16 KB. Such a count then fails the test below and leaves the mesh without
                // data.
                std::vector<uint8_t> table(4ull * std::min(n, kMaxPacks));
                if (n <= kMaxPacks && (n == 0 || navi::dbl::readAt(f.info.pDataFile, M + 20, table.data(),
                                                                   static_cast<uint32_t>(table.size())))) {
                    navi::dbl::ByteView t(table);
                    f.offsets.resize(n + 1);
                    for (uint32_t i = 0; i < n; ++i) t.u32(4ull * i, f.offsets[i]);
                    // The mesh end closes the last pack. With M = 1000, offsets 28, 228, 528 and
                    // end 928, pack 1 starts at 1004 + 228 = 1232 and is 300 bytes long, and pack
                    // 2 is 400.
                    f.offsets[n] = end;
                    f.base = M + 4;
                }
            }
        }
    }
    if (f.base != 0 && k + 1 < f.offsets.size() && static_cast<int32_t>(k) != f.pack) {
        const uint32_t from = f.offsets[k];
        const uint32_t to = f.offsets[k + 1];
        // Cleared first because the buffer is about to be overwritten; if the read fails, the
        // half-filled bytes must not pass for the old pack.
        f.pack = -1;
        if (to < from || to - from < kPackHead || to - from > kMaxPackBytes) {
            return false;
        }
        f.packBytes.resize(to - from);
        if (!navi::dbl::readAt(f.info.pDataFile, f.base + from, f.packBytes.data(), to - from)) {
            return false;
        }
        navi::dbl::ByteView v(f.packBytes);
        for (uint32_t i = 0; i < 5; ++i) v.u32(4ull * i, f.packHead[i]);
        f.packPos = f.base + from;
        f.packSize = to - from;
        f.pack = static_cast<int32_t>(k);
    }
    return f.pack == static_cast<int32_t>(k) && f.packSize != 0;
}

// Span [begin, end) of road r (1-based) in the current pack.
bool roadSpan(const GeoFile &f, uint32_t r, uint32_t &begin, uint32_t &end, uint32_t &id)
{
    navi::dbl::ByteView v(f.packBytes);
    const uint32_t R = f.packHead[0];
    const uint64_t D = f.packHead[4];
    if (r < 1 || r > R || !v.u32(D + 8ull * (r - 1), begin) || !v.u32(D + 8ull * (r - 1) + 4, id)) {
        return false;
    }
    end = f.packSize;
    if (r < R && !v.u32(D + 8ull * r, end)) {
        return false;
    }
    return begin <= end && end <= f.packSize;
}

// Parses a road record (M3dGeo_Parse3DRoadInfo and friends).
bool parseRoad(const GeoFile &f, uint32_t begin, uint32_t end, Road &out)
{
    navi::dbl::ByteView v(f.packBytes.data() + begin, end - begin);
    uint64_t at = 0;
    // Each reader moves at forward only when the read succeeds, so the fields must be read in file
    // order.
    auto u8 = [&](uint32_t &x) { return v.u8(at, x) ? (at += 1, true) : false; };
    auto u16 = [&](uint32_t &x) { return v.u16(at, x) ? (at += 2, true) : false; };
    auto u32 = [&](uint32_t &x) { return v.u32(at, x) ? (at += 4, true) : false; };
    uint32_t C = 0, fmt = 0, count = 0, a = 0, b = 0, c = 0, d = 0;
    if (!u8(C) || !u8(fmt) || !u16(count) || !u8(a) || !u8(b) || !u8(c) || !u8(d) || !u32(out.e) || count == 0) {
        return false;
    }
    out.a = static_cast<uint8_t>(a);
    out.b = static_cast<uint8_t>(b);
    out.c = static_cast<uint8_t>(c);
    out.d = static_cast<uint8_t>(d);
    // Only the top two bits choose the point format.
    fmt >>= 6;
    uint32_t x = 0, y = 0, z = 0;
    if (!u32(x) || !u32(y) || !u16(z)) {
        return false;
    }
    // Bytes per following point: three signed bytes in format 0, three signed 16-bit values in
    // formats 1 and 2, nothing in format 3.
    const uint32_t deltaBytes = fmt == 0 ? 3 : (fmt == 3 ? 0 : 6);
    // Checks all the steps at once, because the loop below reads raw bytes without testing. Five
    // points in format 0 need 3 * 4 = 12 bytes. count is not 0 here, so count - 1 cannot wrap.
    if (!v.has(at, static_cast<uint64_t>(deltaBytes) * (count - 1))) {
        return false;
    }
    out.points.assign(count, tagGPOINT{});
    int32_t px = static_cast<int32_t>(x), py = static_cast<int32_t>(y), pz = static_cast<int32_t>(z);
    out.points[0] = {px, py, pz};
    for (uint32_t i = 1; i < count; ++i) {
        const uint8_t *q = f.packBytes.data() + begin + at;
        if (fmt == 0) {
            // Each step is relative to the previous point: from x = 100 the bytes 5 and 0xFE lead
            // to 105 and then 103.
            px += static_cast<int8_t>(q[0]);
            py += static_cast<int8_t>(q[1]);
            pz += static_cast<int8_t>(q[2]);
            out.points[i] = {px, py, pz};
        } else if (fmt == 1) {
            px += static_cast<int16_t>(q[0] | q[1] << 8);
            py += static_cast<int16_t>(q[2] | q[3] << 8);
            pz += static_cast<int16_t>(q[4] | q[5] << 8);
            out.points[i] = {px, py, pz};
        }  // formats 2 and 3: the point stays (0, 0, 0)
        // Advances for every format, since the connections begin right after the last step.
        at += deltaBytes;
    }
    // Points are stored relative to the mesh origin. It is added before the rectangle is computed,
    // so that the rectangle can be compared with the one of an area query.
    for (tagGPOINT &p : out.points) {
        p.x += f.origin[0];
        p.y += f.origin[1];
        p.z += f.origin[2];
    }
    dblpub_GetMapPointsRect(&out.rect, out.points.data(), static_cast<int32_t>(out.points.size()));
    out.connections.clear();
    for (uint32_t i = 0; i < C; ++i) {
        Connection con;
        uint32_t K = 0;
        if (!u32(con.word) || ((con.word >> 31) && !u32(con.meshRef)) || !u8(K)) {
            return false;  // a road with broken connections keeps what was read
        }
        for (uint32_t k = 0; k < K; ++k) {
            Link l;
            if (!u32(l.word) || ((l.word >> 31) && !u32(l.meshRef))) {
                return false;
            }
            con.links.push_back(l);
        }
        // Added only once all its links are read, so a connection cut off in the middle is left
        // out as a whole.
        out.connections.push_back(std::move(con));
    }
    return true;
}

// Reads road r of the pack of a file object (M3dGeo_Read3DGeoRoad).
bool readRoad(tagM3DGEOHANDLE *h, const tagDBFILEOBJECT &object, uint32_t r, Road &out)
{
    GeoFile *f = getFileInfo(h, object);
    uint32_t begin = 0, end = 0, id = 0;
    if (!f || !getPackInfo(*f, object) || !roadSpan(*f, r, begin, end, id)) {
        return false;
    }
    // Reset so that nothing of an earlier road remains when parsing stops early.
    out = Road{};
    out.object = object;
    // The object arrives with the number of a line or another road; from here on it names this
    // road, and the item key is derived from it.
    out.object.unObjectNo = r;
    out.id = id;
    parseRoad(*f, begin, end, out);  // a record without its connections is still used
    return !out.points.empty();
}

// The 1-based number of the last road of the pack with an id (0 none).
uint32_t roadById(tagM3DGEOHANDLE *h, const tagDBFILEOBJECT &object, uint32_t id)
{
    // Ids need not follow the table order, so the whole table is scanned; the number found is what
    // readRoad expects.
    GeoFile *f = getFileInfo(h, object);
    if (!f || !getPackInfo(*f, object)) return 0;
    uint32_t found = 0;
    for (uint32_t r = 1; r <= f->packHead[0]; ++r) {
        uint32_t begin = 0, end = 0, rid = 0;
        if (roadSpan(*f, r, begin, end, rid) && rid == id) found = r;
    }
    return found;
}

// The line index of a 2D road (M3dGeo_Read3dLineIdx).
bool readLineIdx(tagM3DGEOHANDLE *h, const tagGVAEOBJECTID &key)
{
    tagDBFILEOBJECT object{};
    if (dblpub_GetFileObjectIDByAreaMeshID(M3DGEO_FILETYPE, &key, &object) != 0) {
        return false;
    }
    LineIndex &li = h->line;
    // Consecutive requests for the same road are answered from the cache, including the answer
    // that it has no 3D road.
    if (li.valid && std::memcmp(&li.object, &object, sizeof(object)) == 0) {
        return true;
    }
    li = LineIndex{};
    li.object = object;
    GeoFile *f = getFileInfo(h, object);
    if (!f || !getPackInfo(*f, object)) {
        return false;
    }
    const uint32_t l = object.unObjectNo;
    // The line table holds one position per line, and a line's list ends where the next one
    // starts. The last list ends at the road table, whose position is head word 4.
    const uint32_t L = f->packHead[1];
    navi::dbl::ByteView v(f->packBytes);
    uint32_t start = 0;
    uint32_t next = 0;
    if (l < 1 || l > L || !v.u32(kPackHead + 4ull * (l - 1), start)) {
        return false;
    }
    if (l == L) {
        next = f->packHead[4];
    } else if (!v.u32(kPackHead + 4ull * l, next)) {
        return false;
    }
    li.valid = true;
    // Bit 31 in the position or an empty span means no 3D roads. That is a valid answer, so it is
    // cached with none still set.
    if ((start >> 31) || start == next) {
        return true;  // no 3D road for that line
    }
    // The next line's position may carry the same mark in bit 31, which is not part of the
    // position.
    const uint32_t end = l == L ? f->packHead[4] : next & 0x7FFFFFFFu;
    uint32_t F = 0, B = 0;
    if (end < start || !v.u8(start, F) || !v.u8(start + 1ull, B)) {
        li.valid = false;
        return false;
    }
    // A list is two count bytes and then one word per road: F = 2 and B = 1 take 2 + 4 * 3 = 14
    // bytes. Two bytes add up to at most 510, and the cap limits that further.
    const uint32_t total = std::min<uint32_t>(F + B, M3DGEO_MAX_LINE_ENTRIES);
    for (uint32_t i = 0; i < total; ++i) {
        uint32_t w = 0;
        if (start + 2ull + 4ull * i + 4 > end || !v.u32(start + 2ull + 4ull * i, w)) {
            break;
        }
        // The top two bits are the flag, the low 30 the road number in the same pack.
        li.flags.push_back(w >> 30);
        li.roads.push_back(w & 0x3FFFFFFFu);
        tagDBFILEOBJECT o = object;
        o.unObjectNo = w & 0x3FFFFFFFu;
        tagGVAEOBJECTID k{};
        dblpub_GetAreaMeshIDByFileObjectID(&o, &k);
        li.keys.push_back(k);
    }
    // Recomputed from what was read, so the groups always add up to the size of the list. If F = 2
    // and B = 1 but only one word fits, forward is 1 and backward 0.
    li.forward = std::min<uint32_t>(F, static_cast<uint32_t>(li.roads.size()));
    li.backward = static_cast<uint32_t>(li.roads.size()) - li.forward;
    li.none = li.roads.empty();
    return true;
}

// The 3D roads of a 2D road (M3dGeo_GetGuideRoadInfo); false when nothing could be read.
bool getGuideRoadInfo(tagM3DGEOHANDLE *h, const tagGVAEOBJECTID &key, RoadInfo &info)
{
    info = RoadInfo{};
    info.used = true;
    info.key = key;
    if (!readLineIdx(h, key)) {
        info.used = false;
        return false;
    }
    if (h->line.none) {
        info.kind = 3;
        return true;
    }
    const LineIndex li = h->line;
    info.forward = li.forward;
    info.backward = li.backward;
    for (size_t i = 0; i < li.roads.size(); ++i) {
        Entry e;
        e.flag = li.flags[i];
        if (readRoad(h, li.object, li.roads[i], e.road)) info.entries.push_back(std::move(e));
        else info.entries.push_back(Entry{});
    }
    info.kind = 2;
    return true;
}

// Road info from the 2D road (M3dGeo_Set2DRoadInfo).
bool set2DRoadInfo(tagM3DGEOHANDLE *h, const tagGVAEOBJECTID &key, RoadInfo &info)
{
    info = RoadInfo{};
    tagGMESHROAD m{};
    // Only lines in map format are accepted, because the points are read as tagGPOINT below; the
    // top bit of the format byte is ignored.
    if (!h->reader || h->reader(h->handle2d, &key, 0, &m) != 0 || (m.stLine.ucFormat & 0x7F) != M2DL_FORMAT_MAP) {
        return false;
    }
    Entry e;
    dblpub_GetFileObjectIDByAreaMeshID(M3DGEO_FILETYPE, &key, &e.road.object);
    const auto *p = static_cast<const tagGPOINT *>(m.stLine.pPoints);
    // The points are copied, so the info does not depend on the reader's buffer.
    e.road.points.assign(p, p + m.stLine.usCount);
    e.road.a = m.stLine.ucClass;
    e.road.b = m.stLine.ucKind;
    e.road.d = m.stLine.ucFlags;
    info.used = true;
    info.key = key;
    info.kind = 1;
    info.forward = 1;
    info.entries.push_back(e);
    // A road open both ways gets the same points again as its backward entry, flagged to be
    // reversed on output. Otherwise the backward group stays empty and the other direction yields
    // nothing.
    if (navi::roadcodes::flagsDirection(m.stLine.ucFlags) == navi::roadcodes::kDirBoth) {
        e.flag = M3DGEO_FLAG_REVERSED;
        info.entries.push_back(e);
        info.backward = 1;
    }
    return true;
}

bool sameKey(const tagGVAEOBJECTID &a, const tagGVAEOBJECTID &b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

// The 2D geometry stands in when the 3D index cannot be read. A road known to have no 3D road
// keeps kind 3 and no entries, which the guide query uses to look further ahead.
void fillInfo(tagM3DGEOHANDLE *h, const tagGVAEOBJECTID &key, RoadInfo &info)
{
    if (!getGuideRoadInfo(h, key, info) || (info.kind == 2 && info.entries.empty())) {
        set2DRoadInfo(h, key, info);
    }
}

RoadInfo *infoFor(tagM3DGEOHANDLE *h, const tagGVAEOBJECTID &key, RoadInfo *avoid)
{
    for (RoadInfo &i : h->infos) {
        if (i.used && sameKey(i.key, key)) return &i;
    }
    // A miss must not overwrite the slot of the current road while the next one is loaded. Without
    // avoid, slot 0 is reused.
    RoadInfo *slot = &h->infos[0] == avoid ? &h->infos[1] : &h->infos[0];
    fillInfo(h, key, *slot);
    return slot;
}

// Usable entries of a road info in the group of a direction.
std::vector<const Entry *> usable(const RoadInfo &info, uint8_t direction)
{
    std::vector<const Entry *> out;
    const size_t from = direction == 0 ? 0 : info.forward;
    const size_t to = direction == 0 ? info.forward : info.forward + info.backward;
    for (size_t i = from; i < to && i < info.entries.size(); ++i) {
        if (info.entries[i].flag != M3DGEO_FLAG_SKIP && !info.entries[i].road.points.empty()) {
            out.push_back(&info.entries[i]);
        }
    }
    return out;
}

}  // namespace

int32_t M3dGeo_Init(void)
{
    // A plain switch, not a count: one M3dGeo_UnInit undoes any number of calls.
    g_m3dgeo_init = true;
    return 0;
}

int32_t M3dGeo_UnInit(void)
{
    g_m3dgeo_init = false;
    return 0;
}

// Read when a handle is created, so it affects only later handles; null brings back m2dl_GetRoad.
void M3dGeo_SetRoadReader(M3DGEOROADREADER reader) { g_m3dgeo_reader = reader; }

tagM3DGEOHANDLE *M3dGeo_CreateAssociationID(void)
{
    if (!g_m3dgeo_init) {
        return nullptr;
    }
    auto *h = new (std::nothrow) tagM3DGEOHANDLE();
    if (!h) {
        return nullptr;
    }
    h->reader = g_m3dgeo_reader ? g_m3dgeo_reader : &m2dl_GetRoad;
    h->rank = dblpub_CreateFileRank(M3DGEO_FILETYPE);
    h->handle2d = m2dl_CreateAssociationID();
    if (!h->rank || !h->handle2d) {
        M3dGeo_ReleaseAssociationID(h);
        return nullptr;
    }
    // One GeoFile per rank slot, so that a slot number from the rank can index files directly.
    h->files.resize(h->rank->unSlots);
    return h;
}

int32_t M3dGeo_ReleaseAssociationID(tagM3DGEOHANDLE *handle)
{
    if (!handle) {
        return 0;
    }
    if (handle->handle2d) m2dl_ReleaseAssociationID(handle->handle2d);
    // The file infos are released by hand here, before the handle that holds them is deleted.
    for (GeoFile &f : handle->files) dblpub_DestroyFileInfo(&f.info);
    dblpub_DestroyFileRank(handle->rank);
    delete handle;
    return 0;
}

int32_t M3dGeo_Get2dLineto3dLine(tagM3DGEOHANDLE *handle, const tagGVAEOBJECTID *road, int32_t group,
                                 tagGVAEOBJECTID **out)
{
    if (!handle || !road || !readLineIdx(handle, *road) || handle->line.none) {
        return 0;
    }
    const LineIndex &li = handle->line;
    // Group 0 is the forward roads, group 1 the backward ones, any other value both. With two
    // forward and one backward, group 1 starts at key 2 and has one. When the count is 0, *out is
    // left as it was.
    const uint32_t from = group == 1 ? li.forward : 0;
    const uint32_t count = group == 0 ? li.forward : group == 1 ? li.backward : li.forward + li.backward;
    if (count != 0 && out) {
        *out = const_cast<tagGVAEOBJECTID *>(&li.keys[from]);
    }
    return static_cast<int32_t>(count);
}

int32_t M3dGeo_GetMapAreaLines(tagM3DGEOHANDLE *handle, const tagGPOINT *centre, int32_t distance,
                               tagM3DROADITEM **out)
{
    if (out) *out = nullptr;
    if (!handle || !centre || distance < 0) {
        return 0;
    }
    tagM3DGEOHANDLE *h = handle;
    tagGRECT rect{};
    dblpub_GetMapRect(distance, centre, &rect);
    // The same rectangle as last time returns the items already collected, without touching the
    // files.
    if (!(h->hasLast && std::memcmp(&rect, &h->lastRect, sizeof(rect)) == 0)) {
        h->hasLast = true;
        h->lastRect = rect;
        if (h->capacity == 0) {
            // Fixed by the first query that gets here and kept for the handle: a distance of 250
            // gives 2 * 700 + 700 = 2100 items.
            h->capacity = static_cast<size_t>(distance / 100) * 700 + 700;
        }
        h->area.clear();
        tagGVAEOBJECTID meshes[M3DGEO_AREA_MESHES];
        const int32_t n = m2dl_GetMeshIDListByRect(M3DGEO_AREA_SCALE, &rect, M3DGEO_AREA_MESHES, meshes);
        for (int32_t m = 0; m < n && h->area.items.size() < h->capacity; ++m) {
            std::vector<tagDBFILEOBJECT> objects(M3DGEO_MAX_OBJECTS);
            int32_t complete = 1;
            const int32_t count = dblpub_GetAreaMeshIDList(&meshes[m], M3DGEO_MAX_OBJECTS, objects.data(),
                                                           M3DGEO_FILETYPE, &complete);
            for (int32_t o = 0; o < count && h->area.items.size() < h->capacity; ++o) {
                bool seen = false;
                for (int32_t j = 0; j < o && !seen; ++j) {
                    // All packs of a mesh are walked below, so objects that differ only in pack or
                    // object number would deliver the same roads twice.
                    seen = objects[j].lCityIdx == objects[o].lCityIdx && objects[j].unCityMeshID == objects[o].unCityMeshID &&
                           objects[j].unRegionIdx == objects[o].unRegionIdx;
                }
                GeoFile *f = seen ? nullptr : getFileInfo(h, objects[o]);
                if (!f) continue;
                tagDBFILEOBJECT object = objects[o];
                // Loading pack 0 also loads the pack table. Success means offsets is filled, so
                // the size() - 1 below cannot wrap.
                object.unMemberCount = 0;
                if (!getPackInfo(*f, object)) continue;  // reads the mesh head
                const uint32_t packs = static_cast<uint32_t>(f->offsets.size() - 1);
                for (uint32_t k = 0; k < packs && h->area.items.size() < h->capacity; ++k) {
                    object.unMemberCount = k;
                    object.lMemberIdx = -1;
                    if (!getPackInfo(*f, object)) continue;
                    for (uint32_t r = 1; r <= f->packHead[0] && h->area.items.size() < h->capacity; ++r) {
                        Road road;
                        uint32_t begin = 0, end = 0;
                        if (!roadSpan(*f, r, begin, end, road.id)) continue;
                        road.object = object;
                        road.object.unObjectNo = r;
                        // The result is ignored because only the points and the rectangle matter
                        // here; a record that fails early has no points and is skipped below.
                        parseRoad(*f, begin, end, road);
                        // Compares bounding rectangles, with y growing upwards. A road that only
                        // touches the edge is kept, and so is one whose rectangle overlaps
                        // although its line stays outside.
                        if (road.points.empty() || road.rect.right < rect.left || road.rect.left > rect.right ||
                            road.rect.top < rect.bottom || road.rect.bottom > rect.top) {
                            continue;
                        }
                        h->area.add(road, false);
                    }
                }
            }
        }
        h->area.finish();
    }
    if (out) *out = h->area.items.empty() ? nullptr : h->area.items.data();
    return static_cast<int32_t>(h->area.items.size());
}

int32_t M3dGeo_GetGuide3DGeoRoad(tagM3DGEOHANDLE *handle, const tagM3DGUIDEROAD *guide, tagM3DROADITEM **out)
{
    if (out) *out = nullptr;
    if (!handle || !guide) {
        return 0;
    }
    tagM3DGEOHANDLE *h = handle;
    h->guide.clear();
    h->guide.capacity = M3DGEO_MAX_GUIDE_ITEMS;
    RoadInfo *current = infoFor(h, guide->stKey, nullptr);
    // Copied because the entry pointers below lead into it and must not depend on the slots of the
    // handle.
    const RoadInfo currentCopy = *current;
    RoadInfo nextInfo;
    if (guide->pstNext) {
        nextInfo = *infoFor(h, guide->pstNext->stKey, current);
    }
    const std::vector<const Entry *> entries = usable(currentCopy, guide->ucDirection);
    for (const Entry *e : entries) {
        h->guide.add(e->road, e->flag == M3DGEO_FLAG_REVERSED);
    }
    // Connections exist only in 3D records, so a road taken from 2D data ends the guide with its
    // own entries.
    if (!entries.empty() && currentCopy.kind == 2 && guide->pstNext) {
        // Candidates: the first and last usable roads of the next road.
        std::vector<Road> candidates;
        // Either end of the next road's list can be the one that the connection names, so both are
        // candidates. A list with one road simply appears twice.
        if (nextInfo.kind == 2) {
            const std::vector<const Entry *> n = usable(nextInfo, guide->pstNext->ucDirection);
            if (!n.empty()) {
                candidates.push_back(n.front()->road);
                candidates.push_back(n.back()->road);
            }
        } else if (nextInfo.kind == 3) {
            // The next road has no 3D roads, so the search goes on along the guide to the first
            // road that has them and stops there, even if none is usable in that direction. The
            // local info leaves both slots of the handle alone.
            for (const tagM3DGUIDEROAD *g = guide->pstNext->pstNext; g; g = g->pstNext) {
                RoadInfo later;
                if (getGuideRoadInfo(h, g->stKey, later) && later.kind == 2) {
                    const std::vector<const Entry *> n = usable(later, g->ucDirection);
                    if (!n.empty()) {
                        candidates.push_back(n.front()->road);
                        candidates.push_back(n.back()->road);
                    }
                    break;
                }
            }
        }
        // The last usable road in travel order, where the current road is left.
        const Road &last = entries.back()->road;
        for (const Connection &c : last.connections) {
            // Road ids are compared together with the mesh; without a meshRef the connection stays
            // in the mesh of the last road.
            const uint32_t mesh = c.meshRef != 0 ? (c.meshRef & 0xFFFFFFu) : last.object.stKey.unMeshID;
            const bool match = std::any_of(candidates.begin(), candidates.end(), [&](const Road &r) {
                return r.id == (c.word & 0x3FFFFFFFu) && r.object.stKey.unMeshID == mesh;
            });
            if (!match) continue;
            for (const Link &l : c.links) {
                if (h->guide.full()) {
                    break;
                }
                tagDBFILEOBJECT object = last.object;
                if (l.meshRef != 0) {
                    tagGVAEOBJECTID key = last.object.stKey;
                    key.unMeshID = l.meshRef & 0xFFFFFFu;
                    // The top byte of the reference stays in place in the object id: 0x05000123
                    // gives mesh 0x123 and object id 0x05000000. The low bits can be 0 because
                    // roadById supplies the road number.
                    key.unObjectID = (l.meshRef >> 24) << 24;
                    if (dblpub_GetFileObjectIDByAreaMeshID(M3DGEO_FILETYPE, &key, &object) != 0) continue;
                }
                const uint32_t r = roadById(h, object, l.word & 0x3FFFFFFFu);
                Road linked;
                if (r != 0 && readRoad(h, object, r, linked)) {
                    h->guide.add(linked, (l.word >> 30) == M3DGEO_FLAG_REVERSED);
                }
            }
            // Only the first matching connection is followed.
            break;
        }
    }
    h->guide.finish();
    if (out) *out = h->guide.items.empty() ? nullptr : h->guide.items.data();
    return static_cast<int32_t>(h->guide.items.size());
}

int32_t M3dGeo_IsCloseFile(tagM3DGEOHANDLE *handle, const tagGADMINCODE *adcode)
{
    if (!handle) {
        return 0;
    }
    // The 2D files are asked first and in every case; their answer is returned when no 3D slot is
    // to be closed.
    const int32_t other = handle->handle2d ? m2dl_IsCloseFile(handle->handle2d, adcode) : 0;
    const int32_t slot = dblpub_GetCloseFileRank(handle->rank, adcode);
    if (slot >= 0 && static_cast<size_t>(slot) < handle->files.size()) {
        dblpub_DestroyFileInfo(&handle->files[static_cast<size_t>(slot)].info);
        handle->files[static_cast<size_t>(slot)] = GeoFile{};
        // The cached line index and area rectangle may come from the closed file, so both are
        // dropped and the next request reads again.
        handle->line = LineIndex{};
        handle->hasLast = false;
        return 1;
    }
    return other;
}
