/*
 * Resolves a map point to administrative codes. A lookup finds the point's mesh, gathers the
 * border polygons of that mesh from the detailed files into the handle and picks the polygon that
 * holds the point or lies nearest. If no polygon can be chosen and the level is 3 or less, the
 * area codes listed for the mesh in the region tables are used. Polygons and codes stay cached in
 * the handle while points fall in the same mesh, and open files sit in slots handed out by file
 * ranks. A handle must be created before any lookup, and a release ends the life of the result
 * lists it handed out.
 */
#include "Engine/data/dbadcode_point.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "Engine/data/dbadcode.h"
#include "Engine/data/dbglobal.h"
#include "Engine/data/dbl_io.h"
#include "Engine/data/dbl_loaders.h"
#include "Engine/data/dblpub.h"

namespace {

constexpr int32_t kCap = DB_ADCODE_CAPACITY;
// Capacity in points, at three 32-bit integers each: an arena of 1200 bytes would hold 100 points.
constexpr int32_t kArenaPoints = DB_ADCODE_POINT_ARENA / static_cast<int32_t>(sizeof(int32_t) * 3);

// Per-slot record of a detailed file (type 35).
struct DetailFile {
    tagDBFILEINFO info{};
    // Replaced on every successful request for the slot, so it names the mesh to read next, not
    // just the file.
    tagDBFILEOBJECT object{};
    // Word 1 is the mesh count, 2 the code count, 4 the largest block length, 6 the code table
    // offset and 7 the mesh table offset. The low two bits of word 3 give the width of code
    // numbers in mesh blocks.
    uint32_t words[8] = {};
    // Area codes by 0-based code number. Mesh data stores numbers into this table, not the codes
    // themselves.
    std::vector<uint32_t> codes;
};

// Per-slot record of a region file (type 5).
struct RegionFile {
    tagDBFILEINFO info{};
    tagDBFILEOBJECT object{};
    uint32_t flags = 0;
    std::vector<uint32_t> counts;   // per level: entry count
    std::vector<uint32_t> offsets;  // per level: offset as stored
};

// A border polygon, or, with count 0 and null points, an area that fills the whole mesh.
struct Polygon {
    int32_t regionCode = 0;
    int32_t areaCode = 0;
    int32_t count = 0;
    // Points into the handle's arena and is not owned. It is stale once arenaUsed is reset for
    // another mesh.
    tagGPOINT *points = nullptr;
};

}  // namespace

// Lookup state of one caller. The slots, buffer, caches and results are all changed by a lookup
// without any locking, so two threads must not use one handle at once.
struct tagDBADCODEHANDLE {
    tagDBFILERANK *rankDetail = nullptr;
    tagDBFILERANK *rankRegion = nullptr;
    std::vector<DetailFile> detail;
    std::vector<RegionFile> regionFiles;
    tagDBFILEOBJECT objects[kCap];
    Polygon polygons[kCap];
    int32_t polygonCount = 0;
    tagGPOINT arena[kArenaPoints];
    int32_t arenaUsed = 0;
    // Shared by all detailed files. It grows to the largest block a file declares and does not
    // shrink when that file is closed.
    std::vector<uint8_t> meshBuffer;
    tagDBLAYERGRID grid{};
    bool polygonsLoaded = false;
    tagGRECT polygonRect{};
    bool codesLoaded = false;
    tagGRECT codesRect{};
    tagGADMINCODE cityCodes[kCap];
    int32_t cityCodeCount = 0;
    // Becomes 0 when the file list was cut short or a file could not be read, so the polygons may
    // not cover the whole mesh. The lookup then skips its shortcuts.
    int32_t complete = 1;
    int32_t resultLevel = 0;
    int32_t resultCount = 0;
    // Handed to the caller by pointer, so the next lookup on this handle overwrites what an
    // earlier one returned.
    tagGADMINCODE results[kCap];
    int32_t reads = 0;
};

namespace {

void destroyDetail(DetailFile &f)
{
    dblpub_DestroyFileInfo(&f.info);
    f.codes.clear();
    std::memset(f.words, 0, sizeof(f.words));
}

void destroyRegion(RegionFile &f)
{
    dblpub_DestroyFileInfo(&f.info);
    f.counts.clear();
    f.offsets.clear();
}

bool meshRect(const tagGVAEOBJECTID &key, tagGRECT &rect)
{
    if (GLOBAL_GetMapRectByMeshID(&key, &rect) != 0) {
        return false;
    }
    // A right edge of 0 means the mesh ends at the wrap of the longitude range. Left as 0, no x at
    // or beyond a positive left edge could pass the inRect test, and the mesh would be loaded
    // again for each point.
    if (rect.right == 0) {
        rect.right = 360000000;
    }
    return true;
}

bool inRect(const tagGRECT &r, const tagGPOINT &p)
{
    // A mesh owns its west and north edges.
    return p.x >= r.left && p.x < r.right && p.y <= r.top && p.y > r.bottom;
}

// dbAdCode_ReadDetailFileInfo: the header and the code table.
bool readDetailFileInfo(tagDBADCODEHANDLE *h, DetailFile &f)
{
    for (uint32_t i = 0; i < 8; ++i) {
        if (!navi::dbl::readU32At(f.info.pMainFile, DB_FILE_HEAD_SIZE + 4u * i, f.words[i])) {
            return false;
        }
    }
    const uint32_t meshes = f.words[1];
    const uint32_t count = f.words[2];
    const uint32_t largest = f.words[4];
    // The limits are tested before anything is allocated: 2^20 codes keep the table at 4 MiB. An
    // offset inside the file head is refused just when its table has entries, so an empty table
    // may have any offset.
    if (count > (1u << 20) || meshes > (1u << 24) || largest > DB_ADCODE_MESH_BUFFER_MAX ||
        (count != 0 && f.words[6] < DB_FILE_HEAD_SIZE) || (meshes != 0 && f.words[7] < DB_FILE_HEAD_SIZE)) {
        return false;
    }
    std::vector<uint8_t> raw(4ull * count);
    if (count != 0 && !navi::dbl::readAt(f.info.pMainFile, f.words[6], raw.data(), static_cast<uint32_t>(raw.size()))) {
        return false;
    }
    navi::dbl::ByteView v(raw);
    f.codes.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        v.u32(4ull * i, f.codes[i]);
    }
    // These fields describe the mesh table to dblpub_GetMeshDataOffSet, which readDetailMesh calls
    // later. Entries are 4 bytes wide.
    f.info.unRecordCount = meshes;
    f.info.unTablePos = f.words[7];
    f.info.unOffsetRecSize = 4;
    f.info.unSubFileKind = 0;
    // Grow only: other open files use the same buffer and may need its present size.
    if (largest > h->meshBuffer.size()) {
        h->meshBuffer.resize(largest);
    }
    return true;
}

// dbAdCode_ReadFileInfo: the header and the K level descriptors.
bool readRegionFileInfo(RegionFile &f)
{
    uint32_t w[12];
    for (uint32_t i = 0; i < 12; ++i) {
        if (!navi::dbl::readU32At(f.info.pMainFile, DB_FILE_HEAD_SIZE + 4u * i, w[i])) {
            return false;
        }
    }
    // Refusing more levels than DB_ADCODE_LEVELS also bounds the two vectors below.
    if (w[0] > DB_ADCODE_LEVELS) {
        return false;
    }
    f.flags = w[5];
    f.counts.resize(w[0]);
    f.offsets.resize(w[0]);
    for (uint32_t k = 0; k < w[0]; ++k) {
        // Descriptors are 12 bytes, with the count at byte 4 and the offset at byte 8. For level
        // 2, k is 1, so they are read at w[6] + 16 and w[6] + 20. The 64-bit sum keeps a large
        // w[6] from wrapping round to a low position.
        if (!navi::dbl::readU32At(f.info.pMainFile, static_cast<uint64_t>(w[6]) + 12ull * k + 4, f.counts[k]) ||
            !navi::dbl::readU32At(f.info.pMainFile, static_cast<uint64_t>(w[6]) + 12ull * k + 8, f.offsets[k])) {
            return false;
        }
    }
    // Bits 3 to 7 hold the entry size: flags of 0x20 give 4.
    f.info.unOffsetRecSize = (f.flags >> 3) & 0x1Fu;
    f.info.unSubFileKind = 0;
    return true;
}

// Returns the slot's open file, loading it first when the rank says the slot was given to a new
// file. The old occupant must be destroyed before the new one is created in its place. Null means
// the file can't be used now.
DetailFile *detailFileInfo(tagDBADCODEHANDLE *h, const tagDBFILEOBJECT &object)
{
    int32_t state = 0;
    const int32_t slot = dblpub_GetFileRank(h->rankDetail, &object, &state);
    if (slot < 0 || static_cast<size_t>(slot) >= h->detail.size()) {
        return nullptr;
    }
    DetailFile &f = h->detail[static_cast<size_t>(slot)];
    if (state == DB_RANK_OPEN) {
        destroyDetail(f);
        ++h->reads;
        if (dblpub_CreateFileInfo(&f.info, &object) != 0) {
            return nullptr;
        }
        if (!readDetailFileInfo(h, f)) {
            destroyDetail(f);
            // A file that opens but fails its header checks is marked unavailable. A failed open
            // is not marked here.
            dbAdCode_SetFileStatus(&object, DB_STATUS_UNAVAILABLE);
            return nullptr;
        }
    } else if (state != DB_RANK_HIT || !f.info.pMainFile) {
        return nullptr;
    }
    f.object = object;
    return &f;
}

// Works like detailFileInfo for region files, except that a file with a bad header is closed
// without changing its status.
RegionFile *regionFileInfo(tagDBADCODEHANDLE *h, const tagDBFILEOBJECT &object)
{
    int32_t state = 0;
    const int32_t slot = dblpub_GetFileRank(h->rankRegion, &object, &state);
    if (slot < 0 || static_cast<size_t>(slot) >= h->regionFiles.size()) {
        return nullptr;
    }
    RegionFile &f = h->regionFiles[static_cast<size_t>(slot)];
    if (state == DB_RANK_OPEN) {
        destroyRegion(f);
        ++h->reads;
        if (dblpub_CreateFileInfo(&f.info, &object) != 0) {
            return nullptr;
        }
        if (!readRegionFileInfo(f)) {
            destroyRegion(f);
            return nullptr;
        }
    } else if (state != DB_RANK_HIT || !f.info.pMainFile) {
        return nullptr;
    }
    f.object = object;
    return &f;
}

// dbAdCode_ParseMesh: false when the block is damaged or the points do not
// fit (the polygons decoded so far stay).
bool parseMesh(tagDBADCODEHANDLE *h, const DetailFile &f, const uint8_t *block, uint32_t length, int32_t regionCode)
{
    navi::dbl::ByteView v(block, length);
    uint32_t polygons = 0;
    if (!v.u8(0, polygons)) {
        return false;
    }
    uint64_t at = 1;
    const uint32_t codeType = f.words[3] & 3u;
    for (uint32_t p = 0; p < polygons; ++p) {
        if (h->polygonCount >= kCap) {
            return false;
        }
        uint32_t n = 0;
        int32_t codeNo = 0;
        uint32_t width = 0;
        if (!v.u16(at, n) || !v.value(at + 2, codeType, codeNo, width)) {
            return false;
        }
        // With 5 points and a code number 2 bytes wide, the points start 4 bytes into the polygon
        // and the next polygon starts at byte 24.
        at += 2 + width;
        // The cast turns a negative code number into a huge one, so a single comparison refuses
        // both ends of the range. Since the whole point run is checked here, the reads in the loop
        // below need no checks.
        if (!v.has(at, 4ull * n) || static_cast<uint32_t>(codeNo) >= f.codes.size()) {
            return false;
        }
        if (h->arenaUsed + static_cast<int32_t>(n) > kArenaPoints) {
            return false;  // the points do not fit
        }
        Polygon &poly = h->polygons[h->polygonCount];
        poly.regionCode = regionCode;
        poly.areaCode = static_cast<int32_t>(f.codes[static_cast<uint32_t>(codeNo)]);
        poly.count = static_cast<int32_t>(n);
        poly.points = h->arena + h->arenaUsed;
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t x = 0;
            uint32_t y = 0;
            v.u16(at + 4ull * i, x);
            v.u16(at + 4ull * i + 2, y);
            poly.points[i] = {static_cast<int32_t>(x), static_cast<int32_t>(y), 0};
        }
        h->arenaUsed += static_cast<int32_t>(n);
        // Counted after its points are complete, so a block refused part way leaves whole polygons
        // only.
        ++h->polygonCount;
        at += 4ull * n;
    }
    return true;
}

// dbAdCode_ReadDetailMesh.
bool readDetailMesh(tagDBADCODEHANDLE *h, DetailFile &f)
{
    const int32_t regionCode = f.object.stKey.u16AdareaID;
    // Mesh numbers start at 1 and table entries at 0, hence the subtraction.
    if (dblpub_GetMeshDataOffSet(&f.info, static_cast<int32_t>(f.object.unCityMeshID) - 1) != 0) {
        return true;  // no data for this mesh in this city
    }
    const uint32_t value = static_cast<uint32_t>(f.info.lOffset);
    // With the top bit set, the entry is not an offset: one area covers the mesh and the low 30
    // bits are its code number. 0x80000005 means codes[5] with no polygon data to read.
    if (value & 0x80000000u) {
        const uint32_t index = value & 0x3FFFFFFFu;
        if (index >= f.codes.size()) {
            return false;
        }
        // Replaces any polygons that earlier files gave for this mesh. With one polygon and a
        // complete list, the lookup takes it without a geometry test.
        h->polygonCount = 1;
        h->arenaUsed = 0;
        h->polygons[0] = {regionCode, static_cast<int32_t>(f.codes[index]), 0, nullptr};
        return true;
    }
    uint32_t length = 0;
    // The offset leads to a 32-bit length, with the block right after it. The length must fit the
    // shared buffer, as the block is read there in one piece.
    if (value < DB_FILE_HEAD_SIZE || !navi::dbl::readU32At(f.info.pDataFile, value, length) ||
        length > h->meshBuffer.size()) {
        return false;
    }
    ++h->reads;
    if (length == 0 || !navi::dbl::readAt(f.info.pDataFile, static_cast<uint64_t>(value) + 4, h->meshBuffer.data(), length)) {
        // A block of length 0 is a valid empty mesh; any other arrival here is a failed read.
        return length == 0;
    }
    return parseMesh(h, f, h->meshBuffer.data(), length, regionCode);
}

// dbAdCode_GetDetailAdCodes.
void loadPolygons(tagDBADCODEHANDLE *h, const tagGVAEOBJECTID &key)
{
    // Set even if files fail below, so a partial set is cached too and is not read again for each
    // point of the mesh. The complete flag tells the two cases apart.
    h->polygonsLoaded = meshRect(key, h->polygonRect);
    h->polygonCount = 0;
    h->arenaUsed = 0;
    h->complete = 1;
    const int32_t n = dbAdCode_GetAreaMeshIDList(&key, kCap, h->objects, DB_FILETYPE_ADCODE_DETAIL, &h->complete);
    for (int32_t i = 0; i < n; ++i) {
        // Several areas of one city in the mesh's group name the same file
        // and mesh: read it once.
        bool seen = false;
        for (int32_t k = 0; k < i && !seen; ++k) {
            seen = h->objects[k].unRegionIdx == h->objects[i].unRegionIdx &&
                   h->objects[k].lCityIdx == h->objects[i].lCityIdx &&
                   h->objects[k].unCityMeshID == h->objects[i].unCityMeshID;
        }
        if (seen) {
            continue;
        }
        DetailFile *f = detailFileInfo(h, h->objects[i]);
        if (!f || !readDetailMesh(h, *f)) {
            // One bad file does not stop the others: a point inside a polygon that was read can
            // still be resolved.
            h->complete = 0;
        }
    }
    h->grid.lOriginX = h->polygonRect.left;
    h->grid.lOriginY = h->polygonRect.top;
    // Conversion waits until all files are read because the polygons share one origin, the mesh's
    // north-west corner. It works in place, so it must run once per load.
    for (int32_t i = 0; i < h->polygonCount; ++i) {
        dblpub_StandPointToMapPoint(&h->grid, h->polygons[i].points, h->polygons[i].count);
    }
}

// Group number of an area mesh through the region file.
int32_t groupThroughFile(tagDBADCODEHANDLE *h, const tagDBFILEOBJECT &object)
{
    RegionFile *f = regionFileInfo(h, object);
    const uint32_t level = object.stKey.u8LayerID;
    if (!f || level < 1 || level > f->counts.size()) {
        return -1;
    }
    // One file info serves every level, so the count, table position and last index are set again
    // before each search. Otherwise the search would run against the level used before.
    f->info.unRecordCount = f->counts[level - 1];
    f->info.unTablePos = f->offsets[level - 1];
    f->info.lLastIndex = -1;
    if (dblpub_GetMeshDataOffSet(&f->info, static_cast<int32_t>(object.stKey.unMeshID) - 1) != 0) {
        return -1;
    }
    // Stored group numbers start at 1. A stored 3 gives group 2, and a stored 0 gives -1, which
    // callers read as no group.
    return f->info.lOffset - 1;
}

// dbAdCode_GetCityAdCodes.
bool loadCityCodes(tagDBADCODEHANDLE *h, const tagGVAEOBJECTID &key)
{
    h->codesLoaded = meshRect(key, h->codesRect);
    h->cityCodeCount = 0;
    tagDBFILEOBJECT objects[16];
    // Kept apart from the handle's flag, which must go on describing the polygons.
    int32_t complete = 1;
    const int32_t n = dbAdCode_GetAreaMeshIDList(&key, 16, objects, DB_FILETYPE_ADCODE, &complete);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t index = static_cast<int32_t>(objects[i].unRegionIdx);
        navi::dbl::RegionGroups rg;
        if (!navi::dbl::regionGroups(index, rg)) {
            continue;
        }
        int32_t group = dbAdCode_GetMeshCityGroupIdx(index, objects[i].stKey.u8LayerID, objects[i].stKey.unMeshID);
        // The group is read from the file if the in-memory section gave none, the region has at
        // least two cities and its width code is 0.
        if (group < 0 && rg.cities >= 2 && rg.width == 0) {
            group = groupThroughFile(h, objects[i]);
        }
        const uint32_t *members = nullptr;
        uint32_t count = 0;
        if (group < 0 || !navi::dbl::groupMembers(index, group, &members, &count)) {
            continue;
        }
        // The members of a group are 1-based area numbers. Objects of the same region can share
        // members, so each is looked up among those already kept. The list stops at kCap without
        // an error.
        for (uint32_t m = 0; m < count && h->cityCodeCount < kCap; ++m) {
            const int32_t region = objects[i].stKey.u16AdareaID;
            bool present = false;
            for (int32_t k = 0; k < h->cityCodeCount; ++k) {
                present = present || (h->cityCodes[k].lCountryCode == region &&
                                      h->cityCodes[k].lAdminCode == static_cast<int32_t>(members[m]));
            }
            if (!present) {
                h->cityCodes[h->cityCodeCount++] = {region, static_cast<int32_t>(members[m])};
            }
        }
    }
    for (int32_t k = 0; k < h->cityCodeCount; ++k) {
        const int32_t index = GLOBAL_GetRegionIdx(static_cast<uint32_t>(h->cityCodes[k].lCountryCode));
        const uint32_t code = navi::dbl::areaCode(index, static_cast<uint32_t>(h->cityCodes[k].lAdminCode));
        if (code == 0) {
            // One number without a code empties the whole list, so the caller gets no
            // half-converted entries.
            h->cityCodeCount = 0;
            return false;
        }
        h->cityCodes[k].lAdminCode = static_cast<int32_t>(code);
    }
    return true;
}

// Gives 0 when the code has no counterpart at the level; the lookup drops such results.
int32_t specLevel(int32_t country, int32_t code, int32_t level)
{
    tagGADMINCODE in{country, code};
    tagGADMINCODE out{};
    return dbAdCode_GetSpecLevelAdCode(&in, level, &out) == 0 ? out.lAdminCode : 0;
}

}  // namespace

// Smallest distance to the segments of an open line; the closing segment is left to the caller.
// Fewer than two points give INT_MAX, which also covers an area without polygon data.
int32_t ptopointset(const tagGPOINT *points, int32_t n, int32_t x, int32_t y, int32_t z)
{
    (void)z;
    if (!points || n < 2) {
        return INT_MAX;
    }
    int32_t best = INT_MAX;
    for (int32_t i = 0; i + 1 < n; ++i) {
        const int32_t d = dblpub_CalcProjPointEx(&points[i], &points[i + 1], x, y);
        if (d < best) {
            best = d;
        }
    }
    return best;
}

tagDBADCODEHANDLE *dbAdCode_CreateAssociationID(void)
{
    if (!GLOBAL_IsLoaded() || !dbAdCode_HasRegion(0)) {
        return nullptr;
    }
    auto *h = new (std::nothrow) tagDBADCODEHANDLE();
    if (!h) {
        return nullptr;
    }
    h->rankDetail = dblpub_CreateFileRank(DB_FILETYPE_ADCODE_DETAIL);
    h->rankRegion = dblpub_CreateFileRank(DB_FILETYPE_ADCODE);
    // Release copes with a half-built handle here, as the slot vectors are still empty.
    if (!h->rankDetail || !h->rankRegion || GLOBAL_GetLayerGridInfo(DB_ADCODE_POINT_LEVEL, &h->grid) != 0) {
        dbAdCode_ReleaseAssociationID(h);
        return nullptr;
    }
    // One record per rank slot, so a slot number from the rank indexes these vectors directly.
    h->detail.resize(h->rankDetail->unSlots);
    h->regionFiles.resize(h->rankRegion->unSlots);
    h->meshBuffer.resize(DB_ADCODE_MESH_BUFFER);
    return h;
}

// Files are closed before the ranks that assign their slots are destroyed. A null handle counts as
// released.
int32_t dbAdCode_ReleaseAssociationID(tagDBADCODEHANDLE *handle)
{
    if (!handle) {
        return 0;
    }
    for (auto &f : handle->detail) {
        destroyDetail(f);
    }
    for (auto &f : handle->regionFiles) {
        destroyRegion(f);
    }
    dblpub_DestroyFileRank(handle->rankDetail);
    dblpub_DestroyFileRank(handle->rankRegion);
    delete handle;
    return 0;
}

// On failure the request is left as it was, since it is filled in at the very end. On success its
// list points into the handle and must be copied if it is to outlast the next lookup.
int32_t dbAdCode_GetAdmincodes(tagDBADCODEHANDLE *h, const tagGPOINT *point, tagDBADCODEREQUEST *request)
{
    if (!h || !point || !request) {
        return GD_ERR_FAILED;
    }
    const int32_t level = request->lLevel;
    h->resultCount = 0;
    h->resultLevel = level;
    tagGVAEOBJECTID key{};
    key.u8LayerID = DB_ADCODE_POINT_LEVEL;
    key.unMeshID = GLOBAL_GetWorldMeshIDByCoord(point->x, point->y, DB_ADCODE_POINT_LEVEL);
    if (key.unMeshID == 0) {
        return GD_ERR_FAILED;
    }
    // The mesh rectangle acts as the cache key: polygons are read again when the point leaves it
    // or the cache has been dropped.
    if (!h->polygonsLoaded || !inRect(h->polygonRect, *point)) {
        loadPolygons(h, key);
    }
    int32_t found = -1;
    // A sole polygon in a complete list is taken even if the point lies just outside its outline.
    if (h->polygonCount == 1 && h->complete) {
        found = 0;
    }
    // The first polygon that holds the point wins. Areas without points are passed over here.
    for (int32_t i = 0; found < 0 && i < h->polygonCount; ++i) {
        if (h->polygons[i].count > 0 && dblpub_PntInPolygon(h->polygons[i].points, h->polygons[i].count, point) > 0) {
            found = i;
        }
    }
    // The point may fall in a gap between outlines, so the nearest polygon is taken. This needs a
    // complete list, because otherwise the true area could be the one that was not read.
    if (found < 0 && h->complete && h->polygonCount > 0) {
        int32_t best = INT_MAX;
        for (int32_t i = 0; i < h->polygonCount; ++i) {
            const Polygon &poly = h->polygons[i];
            int32_t d = ptopointset(poly.points, poly.count, point->x, point->y, point->z);
            // A polygon is closed: its closing segment counts as well.
            if (poly.count >= 2) {
                const int32_t closing =
                    dblpub_CalcProjPointEx(&poly.points[poly.count - 1], &poly.points[0], point->x, point->y);
                d = std::min(d, closing);
            }
            // Testing found first lets the first polygon be chosen even if its distance is
            // INT_MAX.
            if (found < 0 || d < best) {
                best = d;
                found = i;
            }
        }
    }
    if (found >= 0) {
        h->results[h->resultCount++] = {h->polygons[found].regionCode, h->polygons[found].areaCode};
    } else if (level <= 3) {
        if (!h->codesLoaded || !inRect(h->codesRect, *point)) {
            loadCityCodes(h, key);
        }
        for (int32_t i = 0; i < h->cityCodeCount; ++i) {
            h->results[h->resultCount++] = h->cityCodes[i];
        }
    }
    if (h->resultCount == 0) {
        return GD_ERR_FAILED;
    }
    // Codes are raised to the asked level and packed to the front in place. The write position
    // kept is at most i, so no unread entry is overwritten. Three areas of one city asked at level
    // 3 leave a single entry.
    if (level <= 3) {
        int32_t kept = 0;
        for (int32_t i = 0; i < h->resultCount; ++i) {
            const int32_t code = specLevel(h->results[i].lCountryCode, h->results[i].lAdminCode, level);
            if (code <= 0) {
                continue;
            }
            bool dup = false;
            for (int32_t k = 0; k < kept; ++k) {
                dup = dup || (h->results[k].lCountryCode == h->results[i].lCountryCode && h->results[k].lAdminCode == code);
            }
            if (!dup) {
                h->results[kept++] = {h->results[i].lCountryCode, code};
            }
        }
        h->resultCount = kept;
        if (kept == 0) {
            return GD_ERR_FAILED;
        }
    }
    request->lLevel = level;
    request->nCount = h->resultCount;
    request->pstCodes = h->results;
    return 0;
}

// Closes the files held for an area and drops cached lists that may come from them, so that the
// next lookup loads afresh. Returns 1 if a file was closed, and 0 even when only a cached list was
// dropped.
int32_t dbAdCode_IsCloseAdCodeFile(tagDBADCODEHANDLE *h, const tagGADMINCODE *adcode)
{
    if (!h || !adcode) {
        return 0;
    }
    bool closed = false;
    const int32_t d = dblpub_GetCloseFileRank(h->rankDetail, adcode);
    if (d >= 0 && static_cast<size_t>(d) < h->detail.size()) {
        destroyDetail(h->detail[static_cast<size_t>(d)]);
        closed = true;
    }
    const int32_t r = dblpub_GetCloseFileRank(h->rankRegion, adcode);
    if (r >= 0 && static_cast<size_t>(r) < h->regionFiles.size()) {
        destroyRegion(h->regionFiles[static_cast<size_t>(r)]);
        closed = true;
    }
    const int32_t city = specLevel(adcode->lCountryCode, adcode->lAdminCode, 3);
    // Tells whether a cached mesh belongs to the area or its city, by asking for the codes of the
    // mesh at the centre of the rectangle. At most 20 codes are compared.
    auto touches = [&](const tagGRECT &rect) {
        tagGVAEOBJECTID key{};
        key.u8LayerID = DB_ADCODE_POINT_LEVEL;
        key.unMeshID = GLOBAL_GetWorldMeshIDByCoord(static_cast<int32_t>((static_cast<int64_t>(rect.left) + rect.right) / 2),
                                                    static_cast<int32_t>((static_cast<int64_t>(rect.top) + rect.bottom) / 2),
                                                    DB_ADCODE_POINT_LEVEL);
        tagGADMINCODE codes[20];
        const int32_t n = dbAdCode_GetADCodeByWorldMeshID(&key, 20, codes);
        for (int32_t i = 0; i < n; ++i) {
            if (codes[i].lCountryCode == adcode->lCountryCode &&
                (codes[i].lAdminCode == city || codes[i].lAdminCode == adcode->lAdminCode)) {
                return true;
            }
        }
        return false;
    };
    // After a close the polygons are dropped without asking, as they may come from that file.
    // Clearing the flag is enough, since loadPolygons resets the counts itself.
    if (closed || (h->polygonsLoaded && touches(h->polygonRect))) {
        h->polygonsLoaded = false;
    }
    if (closed || (h->codesLoaded && touches(h->codesRect))) {
        h->codesLoaded = false;
    }
    return closed ? 1 : 0;
}

// Counts file opens tried and mesh blocks read since creation, so an unchanged value across a
// lookup shows it was served from memory.
int32_t dbAdCode_GetReadCount(const tagDBADCODEHANDLE *handle) { return handle ? handle->reads : 0; }

// Describes the last polygon load, not the last lookup. It is 1 before any load and 0 for a null
// handle.
int32_t dbAdCode_IsListComplete(const tagDBADCODEHANDLE *handle) { return handle ? handle->complete : 0; }
