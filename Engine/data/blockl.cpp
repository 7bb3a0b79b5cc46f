// 3D block reader: sub-mesh lists of a rectangle, reading and inflating the
// packs of a sub-mesh, the conversion into the map scene's form with height
// thresholds, and the memory cap. See blockl.h.
#include "Engine/data/blockl.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "Engine/data/dbl_io.h"
#include "Engine/data/dblpub.h"
#include "Engine/data/m2dl_loader.h"
#include "Engine/frame/base/gmeshgrid.h"

namespace {

constexpr int32_t kBlockLevel = 4;
// Bytes before a pack's sub-mesh table. lookUp subtracts it from tablePos to get back to the pack
// start.
constexpr uint32_t kPackHead = 16;
// Bytes per area index entry. It has to equal sizeof(tagBLOCKAREAIDX), because the converted
// buffer is sized with it and then written as an array of that type.
constexpr uint32_t kIndexEntry = 24;
// Largest converted buffer of one sub-mesh.
constexpr uint64_t kMaxConverted = 64ull * 1024 * 1024;

// Only the creation of handles asks for this flag; handles that already exist go on working after
// BlockL_UnInit.
bool g_blockl_init = false;

// Turns a two-bit width code into bytes: 0, 1 and 2 stand for themselves, 3 means 4.
uint32_t widthBytes(uint32_t code) { return code == 3 ? 4u : code; }
uint32_t align4(uint64_t n) { return static_cast<uint32_t>((n + 3) & ~3ull); }

struct PackInfo {
    uint32_t tablePos = 0;  // pack start + 16; 0 absent
    uint8_t w[3] = {0, 0, 0};
    int32_t a = 0, b = 0, c = 0;
    uint16_t region = 0;
};

// One rank slot: an open file and the pack heads of a single mesh. state is 1 only after the file
// head was read in full, and meshPos is nonzero only after a mesh was loaded in full, so a failure
// halfway leaves the slot unusable instead of half valid.
struct BlockFile {
    int32_t state = 0;
    tagDBFILEINFO info{};
    tagDBFILEOBJECT object{};
    uint32_t head[8] = {};
    int32_t mesh = -1;
    uint32_t meshPos = 0;
    int32_t packCount = 0;
    int32_t originX = 0;
    int32_t originY = 0;
    PackInfo packs[BLOCKL_MAX_PACKS];
};

struct Files {
    std::vector<BlockFile> slots;
};

Files &filesOf(tagBLOCKHANDLE *h) { return *static_cast<Files *>(h->pFiles); }

void closeSlot(BlockFile &f)
{
    dblpub_DestroyFileInfo(&f.info);
    f = BlockFile{};
}

// The open file of the handle's current file object (BlockL_GetMapFileInfo).
BlockFile *getMapFileInfo(tagBLOCKHANDLE *h)
{
    // The file is looked up through h->stObject, so the caller sets that first; the type is forced
    // here to the one the rank was created for.
    h->stObject.unFileType = BLOCKL_FILETYPE;
    int32_t state = 0;
    const int32_t slot = dblpub_GetFileRank(h->pstRank, &h->stObject, &state);
    Files &files = filesOf(h);
    if (slot < 0 || static_cast<size_t>(slot) >= files.slots.size()) {
        return nullptr;
    }
    BlockFile &f = files.slots[static_cast<size_t>(slot)];
    // The rank has assigned the slot to a new file, so whatever it held before is closed first.
    if (state == DB_RANK_OPEN) {
        closeSlot(f);
        if (dblpub_CreateFileInfo(&f.info, &h->stObject) != 0) {
            return nullptr;
        }
        for (uint32_t i = 0; i < 8; ++i) {
            if (!navi::dbl::readU32At(f.info.pMainFile, DB_FILE_HEAD_SIZE + 4ull * i, f.head[i])) {
                closeSlot(f);
                return nullptr;
            }
        }
        f.state = 1;
        f.mesh = -1;
    } else if (state != DB_RANK_HIT || f.state == 0) {
        return nullptr;
    }
    // A hit can be for another mesh of the same file, and getMapPackOff reads the mesh number from
    // this copy.
    f.object = h->stObject;
    return &f;
}

// Reads the mesh data and pack heads of the file object's mesh (BlockL_GetMapPackOff).
bool getMapPackOff(BlockFile &f)
{
    const uint32_t m = f.object.unCityMeshID;
    if (m == 0) {
        return false;
    }
    // Mesh numbers count from 1 and f.mesh from 0. The meshPos test makes a mesh whose loading
    // failed be tried again, since only success sets it.
    if (static_cast<int32_t>(m - 1) == f.mesh && f.meshPos != 0) {
        return true;
    }
    f.mesh = static_cast<int32_t>(m - 1);
    f.meshPos = 0;
    f.packCount = 0;
    GFILE *file = f.info.pMainFile;
    // Table records are 4 bytes plus an extra field whose width code is in head[5]. With code 3 a
    // record takes 8 bytes, so mesh 3 lies at head[6] + 16. Only the leading position is read.
    const uint64_t record = f.head[6] + static_cast<uint64_t>(m - 1) * (4 + widthBytes(f.head[5] & 3u));
    uint32_t pos = 0;
    if (!navi::dbl::readU32At(file, record, pos) || pos == 0 || static_cast<int32_t>(pos) < 0) {
        return false;
    }
    uint8_t raw[12 + 4 * BLOCKL_MAX_PACKS];
    if (!navi::dbl::readAt(file, pos, raw, 12)) {
        return false;
    }
    // The view covers the whole array, but only its first 12 bytes are filled yet: pack count and
    // origin. The offsets are filled by the second read below, which runs only once count is known
    // to fit.
    navi::dbl::ByteView v(raw, sizeof(raw));
    int32_t count = 0;
    v.i32(0, count);
    v.i32(4, f.originX);
    v.i32(8, f.originY);
    if (count < 1 || count > BLOCKL_MAX_PACKS || !navi::dbl::readAt(file, pos + 12ull, raw + 12, 4u * count)) {
        return false;
    }
    for (int32_t k = 0; k < count; ++k) {
        PackInfo &p = f.packs[k];
        p = PackInfo{};
        int32_t offset = 0;
        v.i32(12 + 4ull * k, offset);
        // An absent or unreadable pack keeps its place in the array with tablePos 0, which lookUp
        // treats as no data; the other packs remain usable.
        if (offset <= 0) {
            continue;
        }
        uint8_t head[kPackHead];
        const uint64_t start = static_cast<uint64_t>(pos) + static_cast<uint32_t>(offset);
        if (!navi::dbl::readAt(file, start, head, kPackHead)) {
            continue;
        }
        navi::dbl::ByteView hv(head, kPackHead);
        uint32_t widths = 0;
        hv.u32(0, widths);
        // Three two-bit codes in one word: 0x1B (binary 01 10 11) gives w = 1, 2, 3.
        p.w[0] = static_cast<uint8_t>((widths >> 4) & 3u);
        p.w[1] = static_cast<uint8_t>((widths >> 2) & 3u);
        p.w[2] = static_cast<uint8_t>(widths & 3u);
        hv.i32(4, p.a);
        hv.i32(8, p.b);
        hv.i32(12, p.c);
        p.region = f.object.stKey.u16AdareaID;
        // Set last, as a nonzero tablePos is what marks the pack as present.
        p.tablePos = static_cast<uint32_t>(start + kPackHead);
    }
    f.meshPos = pos;
    f.packCount = count;
    return true;
}

// A block found by lookUp. file and pack refer to a slot of the handle, so they are meaningful
// only while that slot keeps the same file and mesh.
struct Hit {
    int32_t csize = 0;
    int32_t usize = 0;
    uint64_t dataPos = 0;
    BlockFile *file = nullptr;
    int32_t pack = 0;
};

// Looks sub-mesh s up in a pack; true with its block's sizes on a hit.
bool lookUp(BlockFile &f, int32_t k, uint32_t s, Hit &hit)
{
    const PackInfo &p = f.packs[k];
    uint32_t raw = 0;
    if (p.tablePos == 0 || s < 1 || s > BLOCKL_SUBMESHES ||
        !navi::dbl::readU32At(f.info.pMainFile, p.tablePos + 4ull * (s - 1), raw)) {
        return false;
    }
    // A positive entry carries the file's bias, while one with the top bit set does not and only
    // loses that bit. With a bias of 100, both 500 and 0x80000190 give offset 400.
    int64_t v = static_cast<int32_t>(raw);
    if (v > 0) {
        v -= f.info.unBias;
    }
    v &= 0x7FFFFFFF;
    if (v == 0) {
        return false;
    }
    // The offset counts from the pack start, not from the table. A block begins with its packed
    // and unpacked sizes, and its data follows 8 bytes in.
    const uint64_t block = p.tablePos - kPackHead + static_cast<uint64_t>(v);
    uint32_t c = 0;
    uint32_t u = 0;
    if (!navi::dbl::readU32At(f.info.pMainFile, block, c) || !navi::dbl::readU32At(f.info.pMainFile, block + 4, u) ||
        static_cast<int32_t>(u) < 0) {
        return false;
    }
    hit = {static_cast<int32_t>(c), static_cast<int32_t>(u), block + 8, &f, k};
    return true;
}

// The type-55 file objects of a mesh. A mesh shared by several areas of one
// city gives one file object per area, all naming the same mesh of the same
// city file: only the first is kept, so that no pack is read twice.
int32_t fileObjects(const tagGVAEOBJECTID &key, tagDBFILEOBJECT *objects)
{
    tagGVAEOBJECTID world = key;
    world.u8LayerID = kBlockLevel;
    int32_t complete = 1;
    const int32_t n = dblpub_GetAreaMeshIDList(&world, BLOCKL_MAX_FILES, objects, BLOCKL_FILETYPE, &complete);
    int32_t kept = 0;
    for (int32_t i = 0; i < n; ++i) {
        bool seen = false;
        for (int32_t j = 0; j < kept && !seen; ++j) {
            seen = objects[j].unRegionIdx == objects[i].unRegionIdx && objects[j].lCityIdx == objects[i].lCityIdx &&
                   objects[j].unCityMeshID == objects[i].unCityMeshID;
        }
        if (!seen) {
            // Compacts in place; kept never passes i, so no object is overwritten before it was
            // looked at.
            objects[kept++] = objects[i];
        }
    }
    return kept;
}

// Hits of sub-mesh s over the file objects of its mesh, in order.
std::vector<Hit> findHits(tagBLOCKHANDLE *h, const tagGVAEOBJECTID &key, uint32_t s, bool allPacks)
{
    std::vector<Hit> hits;
    tagDBFILEOBJECT objects[BLOCKL_MAX_FILES];
    const int32_t n = fileObjects(key, objects);
    for (int32_t i = 0; i < n; ++i) {
        // getMapFileInfo works on the handle's current object, so each pass replaces it and the
        // last one stays behind after the call.
        h->stObject = objects[i];
        BlockFile *f = getMapFileInfo(h);
        if (!f || !getMapPackOff(*f)) {
            continue;
        }
        for (int32_t k = 0; k < f->packCount; ++k) {
            // Without allPacks, a pack is dropped if its table does not lie after that of its
            // direct predecessor. Table positions 1000, 5000, 5000, 7000 leave packs 0, 1 and 3,
            // so data shared by two neighbours is taken once.
            if (!allPacks && k > 0 && f->packs[k].tablePos <= f->packs[k - 1].tablePos) {
                continue;
            }
            Hit hit;
            if (lookUp(*f, k, s, hit)) {
                hits.push_back(hit);
            }
        }
    }
    return hits;
}

// ---- Conversion ----------------------------------------------------------------------

// A checked cursor over the read buffer.
struct In {
    const uint8_t *p;
    uint64_t size;
    uint64_t at = 0;
    bool ok = true;
    // Compares with the bytes left instead of adding n to at, so a huge n cannot wrap around.
    bool has(uint64_t n) const { return ok && at <= size && n <= size - at; }
    // Reads n bytes (up to 4), low byte first. Failure is sticky: once the bytes run out, every
    // later take gives 0, so a caller can read several fields and test ok once.
    uint32_t take(uint32_t n)
    {
        if (!has(n)) {
            ok = false;
            return 0;
        }
        uint32_t v = 0;
        for (uint32_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(p[at + i]) << (8 * i);
        at += n;
        return v;
    }
};

// A checked writer into the converted buffer.
struct Out {
    uint8_t *p;
    uint64_t size;
    uint64_t at = 0;
    bool ok = true;
    // Writes the low n bytes of v, low byte first. After one write that does not fit, nothing more
    // is written until the caller sets ok again.
    void put(uint32_t v, uint32_t n)
    {
        if (!ok || at + n > size) {
            ok = false;
            return;
        }
        for (uint32_t i = 0; i < n; ++i) p[at + i] = static_cast<uint8_t>(v >> (8 * i));
        at += n;
    }
};

// Converts one area; false when its bytes or the output run out.
bool transArea(In &in, Out &out, const tagBLOCKSUBPACK &pack, tagBLOCKAREAIDX &idx, uint32_t counts[BLOCKL_HEIGHT_CLASSES],
               uint32_t &total)
{
    // Flags are in the second byte and the count in the upper half, so 0x00050300 means flags 3
    // and count 5. The count is one more than the points stored: 5 stands for a start point and
    // three deltas.
    const uint32_t word = in.take(4);
    const uint32_t flags = (word >> 8) & 0xFFu;
    const int32_t count = static_cast<int16_t>(word >> 16);
    if (!in.ok || count < 2 || count > BLOCKL_MAX_POINTS) {
        return false;
    }
    // The height is optional in the input but always written, as 0 when absent, so each converted
    // area starts with the same 8 bytes: word, height, triangle count.
    const uint32_t height = (flags & BLOCKL_AREA_HEIGHT) ? in.take(2) : 0;
    const uint32_t triangles = in.take(2);
    idx.lPos = static_cast<int32_t>(out.at);
    out.put(word, 4);
    out.put(height, 2);
    out.put(triangles, 2);
    // Points (BlockL_TransAreaPoint): 16-bit accumulation, signed comparison.
    uint16_t x = static_cast<uint16_t>(in.take(2));
    uint16_t y = static_cast<uint16_t>(in.take(2));
    out.put(x, 2);
    out.put(y, 2);
    int16_t minX = static_cast<int16_t>(x), maxX = minX, minY = static_cast<int16_t>(y), maxY = minY;
    for (int32_t i = 0; i < count - 2 && in.ok; ++i) {
        uint16_t dx = 0;
        uint16_t dy = 0;
        if (flags & BLOCKL_AREA_DELTA16) {
            dx = static_cast<uint16_t>(in.take(2));
            dy = static_cast<uint16_t>(in.take(2));
        } else {
            dx = static_cast<uint16_t>(in.take(1));  // widened without sign: 0 to 255
            dy = static_cast<uint16_t>(in.take(1));
        }
        out.put(dx, 2);
        out.put(dy, 2);
        // Sums wrap at 16 bits, which is how a two-byte delta moves backwards: 0xFFFF is a step of
        // -1.
        x = static_cast<uint16_t>(x + dx);
        y = static_cast<uint16_t>(y + dy);
        minX = std::min(minX, static_cast<int16_t>(x));
        maxX = std::max(maxX, static_cast<int16_t>(x));
        minY = std::min(minY, static_cast<int16_t>(y));
        maxY = std::max(maxY, static_cast<int16_t>(y));
    }
    // Still in mesh units here; BlockL_ParseOneSubMeshEx replaces the box with world coordinates
    // once all packs are converted.
    idx.lLeft = minX;
    idx.lTop = minY;
    idx.lRight = maxX;
    idx.lBottom = maxY;
    // Triangles (BlockL_TransAreaTriangleIdx).
    const uint32_t indexBytes = (flags & BLOCKL_AREA_INDEX16) ? 2 : 1;
    // Corner indices of one or two bytes all become two bytes wide in the output.
    for (uint32_t i = 0; i < 3 * triangles && in.ok; ++i) {
        out.put(in.take(indexBytes), 2);
    }
    // This byte is read only to stay in step with the input; it has no place in the converted
    // form.
    if (flags & BLOCKL_AREA_EXTRA) {
        in.take(1);
    }
    if (flags & BLOCKL_AREA_MODEL) {
        const uint32_t w2 = widthBytes(pack.ucW2);
        // A one-byte leading field is widened to two by a zero high byte, turning 7 input bytes
        // into 8. The other widths are copied unchanged.
        if (pack.ucW2 == 1) {
            out.put(in.take(1), 1);
            out.put(0, 1);
            for (int i = 0; i < 3; ++i) out.put(in.take(2), 2);
        } else {
            for (uint32_t i = 0; i < w2 + 6; ++i) out.put(in.take(1), 1);
        }
    }
    if (!in.ok || !out.ok) {
        return false;
    }
    // Only classes 2 to 99 take part in the thresholds, the same range that threshold walks.
    if (!(flags & BLOCKL_AREA_NOCOUNT) && height >= 2 && height <= 99) {
        ++counts[height];
        ++total;
    }
    return true;
}

// Walks the classes from 99 down to the share of the total (far or middle).
void threshold(const uint32_t counts[BLOCKL_HEIGHT_CLASSES], uint32_t share, int32_t &value, int32_t &count)
{
    // Adds classes from the tallest down until share areas are covered. With 4 areas of class 50
    // and 6 of class 20, share 3 ends in class 50 with count 3; as that is not the whole class,
    // value is 51. Share 6 takes all of class 50 and 2 of class 20, giving value 21 and count 2.
    // Had share been 4, class 50 would be used up and value would be 50. Share 0 gives the tallest
    // class plus 1 and count 0.
    uint32_t sum = 0;
    for (int32_t c = 99; c >= 2; --c) {
        if (counts[c] == 0) {
            continue;
        }
        const uint32_t before = sum;
        sum += counts[c];
        if (sum >= share) {
            count = static_cast<int32_t>(share - before);
            value = static_cast<uint32_t>(count) < counts[c] ? c + 1 : c;
            return;
        }
    }
}

}  // namespace

int32_t BlockL_Init(void)
{
    g_blockl_init = true;
    return 0;
}

int32_t BlockL_UnInit(void)
{
    g_blockl_init = false;
    return 0;
}

tagBLOCKHANDLE *BlockL_CreateAssociationID(void)
{
    if (!g_blockl_init) {
        return nullptr;
    }
    tagDBFILERANK *rank = dblpub_CreateFileRank(BLOCKL_FILETYPE);
    if (!rank) {
        return nullptr;
    }
    auto *h = static_cast<tagBLOCKHANDLE *>(std::calloc(1, sizeof(tagBLOCKHANDLE)));
    auto *items = static_cast<tagBLOCKMESHITEM *>(std::calloc(BLOCKL_MAX_ITEMS, sizeof(tagBLOCKMESHITEM)));
    auto *files = new (std::nothrow) Files();
    auto *read = static_cast<uint8_t *>(std::malloc(BLOCKL_READ_BUFFER));
    // The allocations are tested together; free and delete accept null, so one path cleans up
    // whichever of them succeeded.
    if (!h || !items || !files || !read) {
        std::free(h);
        std::free(items);
        delete files;
        std::free(read);
        dblpub_DestroyFileRank(rank);
        return nullptr;
    }
    files->slots.resize(rank->unSlots);
    h->lSlots = static_cast<int32_t>(rank->unSlots);
    h->pFiles = files;
    h->pstRank = rank;
    h->pstItems = items;
    h->pRead = read;
    h->lReadCapacity = BLOCKL_READ_BUFFER;
    return h;
}

// The files are closed before their slots and the rank go. A sub-mesh that was loaded but not yet
// parsed still points into pRead and must not be used afterwards.
int32_t BlockL_ReleaseAssociationID(tagBLOCKHANDLE *handle)
{
    if (!handle) {
        return 0;
    }
    for (BlockFile &f : filesOf(handle).slots) {
        closeSlot(f);
    }
    delete static_cast<Files *>(handle->pFiles);
    std::free(handle->pRead);
    std::free(handle->pstItems);
    dblpub_DestroyFileRank(handle->pstRank);
    std::free(handle);
    return 0;
}

// Lists the cells of the mesh's 16 by 16 grid that the widened rectangle touches. Columns count
// from 1 at the left edge and rows from 0 at the top edge going down, so column 3 in row 2 is id
// 35. ids needs room for 256 entries. A rectangle beside the mesh gives 0.
int32_t BlockL_GetSubId(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t meshLeft, int32_t meshTop,
                        int32_t /*meshRight*/, int32_t /*meshBottom*/, int32_t *ids)
{
    const float fColMax = (static_cast<float>(right) - meshLeft + BLOCKL_WIDEN_X) / BLOCKL_CELL_WIDTH;
    const float fRowMax = (static_cast<float>(meshTop) - bottom + BLOCKL_WIDEN_Y) / BLOCKL_CELL_HEIGHT;
    // Tested before the conversion to integer, which cuts towards zero: -0.5 would become 0 and
    // wrongly select the first column or row.
    if (fColMax < 0 || fRowMax < 0 || !ids) {
        return 0;
    }
    const int32_t colMax = static_cast<int32_t>(fColMax);
    const int32_t rowMax = static_cast<int32_t>(fRowMax);
    const int32_t colMin = static_cast<int32_t>((static_cast<float>(left) - meshLeft - BLOCKL_WIDEN_X) / BLOCKL_CELL_WIDTH);
    const int32_t rowMin = static_cast<int32_t>((static_cast<float>(meshTop) - top - BLOCKL_WIDEN_Y) / BLOCKL_CELL_HEIGHT);
    if (colMin + 1 > 16 || rowMin > 15) {
        return 0;
    }
    const int32_t firstCol = colMin < 0 ? 1 : colMin + 1;
    const int32_t lastCol = std::min(colMax + 1, 16);
    const int32_t firstRow = std::max(rowMin, 0);
    const int32_t lastRow = std::min(rowMax, 15);
    int32_t n = 0;
    for (int32_t c = firstCol; c <= lastCol; ++c) {
        for (int32_t r = firstRow; r <= lastRow; ++r) {
            ids[n++] = c + 16 * r;
        }
    }
    return n;
}

int32_t BlockL_GetSubMeshInfo(tagBLOCKHANDLE *handle)
{
    if (!handle) {
        return 0;
    }
    tagBLOCKHANDLE *h = handle;
    // The match marks are cleared on every call, even when the list itself is kept because the
    // rectangle did not change.
    for (int32_t i = 0; i < BLOCKL_MAX_ITEMS; ++i) {
        h->pstItems[i].lMatched = 0;
    }
    if (std::memcmp(&h->stRect, &h->stLastRect, sizeof(tagGRECT)) == 0) {
        return h->ucItemCount;
    }
    tagGVAEOBJECTID meshes[BLOCKL_MAX_FILES];
    const int32_t meshCount = m2dl_GetMeshIDListByRect(h->lScale, &h->stRect, BLOCKL_MAX_FILES, meshes);
    std::vector<tagGVAEOBJECTID> withData;
    std::vector<tagGVAEOBJECTID> without;
    for (int32_t m = 0; m < meshCount; ++m) {
        int32_t west = 0, north = 0, east = 0, south = 0;
        int32_t ids[BLOCKL_SUBMESHES];
        int32_t idCount = 0;
        if (Geo_GetWorldMeshBnd(kBlockLevel, static_cast<int32_t>(meshes[m].unMeshID), &west, &north, &east, &south)) {
            idCount = BlockL_GetSubId(h->stRect.left, h->stRect.top, h->stRect.right, h->stRect.bottom, west, north, east,
                                      south, ids);
        }
        tagDBFILEOBJECT objects[BLOCKL_MAX_FILES];
        if (idCount == 0 || fileObjects(meshes[m], objects) == 0) {
            continue;
        }
        for (int32_t i = 0; i < idCount; ++i) {
            tagGVAEOBJECTID key = meshes[m];
            key.unObjectID = static_cast<uint32_t>(ids[i]);
            // A sub-mesh of the previous list goes into withData without its packs being looked up
            // again. This needs the old pstItems, so they may be cleared only after the loop.
            bool listed = false;
            for (int32_t k = 0; k < h->ucItemCount && !listed; ++k) {
                listed = h->pstItems[k].stKey.unMeshID == key.unMeshID && h->pstItems[k].stKey.unObjectID == key.unObjectID;
            }
            if (listed) {
                if (withData.size() < BLOCKL_MAX_ITEMS) withData.push_back(key);
                continue;
            }
            // Only the unpacked sizes from the block heads are added up, nothing is inflated. A
            // total of 0 puts the sub-mesh into the second list.
            uint64_t total = 0;
            for (const Hit &hit : findHits(h, key, key.unObjectID, true)) {
                total += align4(static_cast<uint32_t>(hit.usize));
            }
            std::vector<tagGVAEOBJECTID> &list = total >= 1 ? withData : without;
            if (list.size() < BLOCKL_MAX_ITEMS) list.push_back(key);
        }
    }
    std::memset(h->pstItems, 0, sizeof(tagBLOCKMESHITEM) * BLOCKL_MAX_ITEMS);
    int32_t n = 0;
    // withData is stored first, so when there are more than BLOCKL_MAX_ITEMS, the entries of
    // without are the ones cut off.
    for (const auto *list : {&withData, &without}) {
        for (const tagGVAEOBJECTID &key : *list) {
            if (n < BLOCKL_MAX_ITEMS) h->pstItems[n++].stKey = key;
        }
    }
    // The count is kept in 8 bits, so BLOCKL_MAX_ITEMS must not exceed 255.
    h->ucItemCount = static_cast<uint8_t>(n);
    h->stLastRect = h->stRect;
    return n;
}

// Reads all blocks of a sub-mesh one behind the other into the handle's read buffer. submesh->pBuf
// only borrows that buffer, so the record has to be parsed before the next load on the same
// handle. A record that owns a converted buffer must be released first, because pBuf is
// overwritten here.
int32_t BlockL_LoadSubMeshData(tagBLOCKHANDLE *handle, tagBLOCKSUBMESH *submesh)
{
    if (!handle || !submesh) {
        return GD_ERR_FAILED;
    }
    const std::vector<Hit> hits = findHits(handle, submesh->stKey, submesh->stKey.unObjectID, false);
    uint64_t total = 0;
    for (const Hit &hit : hits) {
        total += align4(static_cast<uint32_t>(hit.usize));
    }
    if (hits.empty() || total < 1 || total > BLOCKL_MAX_TOTAL) {
        return GD_ERR_FAILED;
    }
    // The new buffer is allocated before the old one is freed, so running out of memory leaves the
    // handle usable. The old content is not needed and not copied.
    if (static_cast<uint64_t>(handle->lReadCapacity) < total) {
        auto *read = static_cast<uint8_t *>(std::malloc(total));
        if (!read) {
            return GD_ERR_FAILED;
        }
        std::free(handle->pRead);
        handle->pRead = read;
        handle->lReadCapacity = static_cast<int32_t>(total);
    }
    std::memset(handle->pRead, 0, total);
    submesh->lBufSize = static_cast<int32_t>(total);
    submesh->pBuf = handle->pRead;
    // Zero areas marks the buffer as borrowed: BlockL_ReleaseOneSubMesh frees pBuf only when the
    // count is positive.
    submesh->lAreaCount = 0;
    uint32_t place = 0;
    int32_t filled = 0;
    for (const Hit &hit : hits) {
        if (filled == BLOCKL_MAX_PACKS) {
            break;
        }
        uint8_t *to = handle->pRead + place;
        GFILE *file = hit.file->info.pMainFile;
        // BlockL_ReadOnePackData: a block that does not give exactly its
        // size stays zero-filled, so its pack yields no areas.
        bool ok = false;
        // A packed size of 0 or less means the data is stored uncompressed, with usize bytes.
        if (hit.csize <= 0) {
            ok = hit.usize == 0 || navi::dbl::readAt(file, hit.dataPos, to, static_cast<uint32_t>(hit.usize));
        } else {
            std::vector<uint8_t> packed;
            if (hit.csize <= static_cast<int32_t>(BLOCKL_MAX_TOTAL) * 2) {
                packed.resize(static_cast<uint32_t>(hit.csize));
                // uncompress takes the room available in length and returns the bytes produced, so
                // a stream that yields too little is noticed by the comparison.
                uLongf length = static_cast<uLongf>(hit.usize);
                ok = navi::dbl::readAt(file, hit.dataPos, packed.data(), static_cast<uint32_t>(hit.csize)) &&
                     uncompress(to, &length, packed.data(), static_cast<uLong>(packed.size())) == Z_OK &&
                     length == static_cast<uLongf>(hit.usize);
            }
        }
        // Inflating can fail after some output was written; without clearing it, the parser would
        // take those bytes for a pack head.
        if (!ok) {
            std::memset(to, 0, static_cast<uint32_t>(hit.usize));
        }
        const PackInfo &p = hit.file->packs[hit.pack];
        submesh->lOriginX = hit.file->originX;
        submesh->lOriginY = hit.file->originY;
        tagBLOCKSUBPACK &e = submesh->astPacks[filled++];
        e.unPos = place;
        e.ucW0 = p.w[0];
        e.ucW1 = p.w[1];
        e.ucW2 = p.w[2];
        e.lA = p.a;
        e.lB = p.b;
        e.lC = p.c;
        e.usRegion = p.region;
        // Advances by the same rounded size that total was built from, also after a failed block.
        // Blocks of 10 and 7 bytes lie at 0 and 12 and make a total of 20.
        place += align4(static_cast<uint32_t>(hit.usize));
    }
    submesh->lState = 1;
    submesh->lPackCount = filled;
    return 0;
}

int32_t BlockL_ParseOneSubMesh(tagBLOCKSUBMESH *submesh) { return BlockL_ParseOneSubMeshEx(submesh, 0); }

// Converts a loaded sub-mesh into a buffer of its own, with the packs first and the area index
// behind them, and computes height thresholds and world boxes. It expects the raw form from
// BlockL_LoadSubMeshData, so it runs once per load. On success the record owns the buffer until
// BlockL_ReleaseOneSubMesh.
int32_t BlockL_ParseOneSubMeshEx(tagBLOCKSUBMESH *submesh, uint32_t options)
{
    if (!submesh || !submesh->pBuf || submesh->lBufSize <= 0 || submesh->lPackCount <= 0 ||
        submesh->lPackCount > BLOCKL_MAX_PACKS) {
        return GD_ERR_FAILED;
    }
    const uint8_t *in = submesh->pBuf;
    const uint64_t inSize = static_cast<uint32_t>(submesh->lBufSize);
    // BlockL_AllocBlockMeshMemory: sizes from each pack's data head.
    uint64_t sum = 0;
    uint64_t areas = 0;
    for (int32_t k = 0; k < submesh->lPackCount; ++k) {
        navi::dbl::ByteView v(in, inSize);
        int32_t head[5] = {};
        for (int i = 0; i < 5; ++i) v.i32(submesh->astPacks[k].unPos + 4ull * i, head[i]);
        if (head[1] > 0) {
            // Room follows from what transArea writes: about 20 bytes per area, 4 per delta point
            // and 6 per triangle, plus the 20-byte pack head. With head[1] = 2, head[3] = 10 and
            // head[4] = 5 that is 40 + 40 + 32 + 20 = 132. The head's counts are not relied on
            // while writing, since Out stops at indexAt.
            sum += 20ull * head[1] + 4ull * std::max(head[3], 0) + align4(6ull * std::max(head[4], 0)) + 20;
            areas += static_cast<uint64_t>(head[1]);
        } else {
            sum += 24;
        }
    }
    const uint64_t indexAt = (options & BLOCKL_PARSE_INDEX_UNALIGNED) ? sum : align4(sum);
    const uint64_t size = indexAt + kIndexEntry * areas;
    // A failed sizing leaves the record without buffer (and, unless asked to
    // keep it, without size).
    const auto unsized = [&]() {
        if (!(options & BLOCKL_PARSE_KEEP_SIZE)) {
            submesh->lBufSize = 0;
        }
        // Nothing is freed here, because pBuf still belongs to the handle that loaded it.
        submesh->pBuf = nullptr;
        return GD_ERR_FAILED;
    };
    if (areas == 0 || size > kMaxConverted) {
        return unsized();
    }
    auto *buffer = static_cast<uint8_t *>(std::calloc(1, size));
    if (!buffer) {
        return unsized();
    }
    // The index shares the allocation with the packs, so pstAreaIdx is never freed by itself and
    // ends together with pBuf.
    auto *index = reinterpret_cast<tagBLOCKAREAIDX *>(buffer + indexAt);
    // BlockL_TransBufToShort.
    Out out{buffer, indexAt};
    uint32_t counts[BLOCKL_HEIGHT_CLASSES] = {};
    uint32_t total = 0;
    uint64_t areaCount = 0;
    for (int32_t k = 0; k < submesh->lPackCount; ++k) {
        tagBLOCKSUBPACK &pack = submesh->astPacks[k];
        const uint64_t start = pack.unPos;
        // A pack ends where the next one starts. The next unPos is still a raw position at this
        // point, since each pass rewrites only its own.
        const uint64_t end = k + 1 < submesh->lPackCount ? submesh->astPacks[k + 1].unPos : inSize;
        if (start > end || end > inSize) {
            continue;
        }
        In r{in + start, end - start};
        const uint64_t outStart = out.at;
        for (uint32_t i = 0; i < 5; ++i) out.put(r.take(4), 4);
        // From here on unPos is the position in the converted buffer, no longer in the read
        // buffer.
        pack.unPos = static_cast<uint32_t>(outStart);
        if (!r.ok || !out.ok) {
            out.ok = true;
            continue;
        }
        navi::dbl::ByteView head(in + start, end - start);
        int32_t lines = 0;
        int32_t packAreas = 0;
        head.i32(0, lines);
        head.i32(4, packAreas);
        // Line records are skipped.
        for (int32_t l = 0; l < lines && r.ok; ++l) {
            r.take(1);
            const uint32_t flags = r.take(1);
            const int32_t points = static_cast<int16_t>(r.take(2));
            if (points < 2) {
                r.ok = false;
                break;
            }
            // The record's length with its 4-byte start: 5 points, flags 3 and a two-byte W0 field
            // give 12 + (3 << 2) + 2 = 26, so 22 bytes remain to be skipped.
            const uint64_t length = 12 + (static_cast<uint64_t>(points - 2) << (1 + (flags & 1u))) +
                                    ((flags & 2u) ? widthBytes(pack.ucW0) : 0);
            // Areas follow the lines directly, so after a broken line their start is unknown and
            // the whole pack yields none. The next pack has its own cursor and is not affected.
            if (!r.has(length - 4)) {
                r.ok = false;
                break;
            }
            r.at += length - 4;
        }
        // areas is the number of index entries allocated, so the last condition keeps the index
        // inside the buffer.
        for (int32_t a = 0; a < packAreas && r.ok && areaCount < areas; ++a) {
            tagBLOCKAREAIDX entry{};
            const uint64_t mark = out.at;
            uint32_t areaCounts[BLOCKL_HEIGHT_CLASSES] = {};
            uint32_t areaTotal = 0;
            if (!transArea(r, out, pack, entry, areaCounts, areaTotal)) {
                out.at = mark;  // a broken area ends its pack
                out.ok = true;
                break;
            }
            // Counts are added only for a complete area; a broken one leaves neither bytes nor
            // heights behind.
            for (int c = 0; c < BLOCKL_HEIGHT_CLASSES; ++c) counts[c] += areaCounts[c];
            total += areaTotal;
            entry.lPack = k;
            index[areaCount++] = entry;
        }
        // The areas of this pack were written with the widened field. The code may change only
        // after the loop, because transArea uses it to read the input.
        if (pack.ucW2 == 1) {
            pack.ucW2 = 2;
        }
    }
    // The tallest third of the counted areas sets the far limit and the tallest two thirds the
    // middle one; 10 areas give shares of 3 and 6. If no area was counted, the threshold fields
    // keep their values.
    if (total > 0) {
        submesh->lNear = 2;
        threshold(counts, total / 3, submesh->lFar, submesh->lFarCount);
        threshold(counts, 2 * total / 3, submesh->lMiddle, submesh->lMiddleCount);
        submesh->lThresholdSet = 1;
    }
    // Boxes to world coordinates (level-4 conversion from the origin).
    for (uint64_t i = 0; i < areaCount; ++i) {
        tagBLOCKAREAIDX &e = index[i];
        int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        Geo_XYToWor(submesh->lOriginX, submesh->lOriginY, &x1, &y1, static_cast<uint16_t>(e.lLeft),
                    static_cast<uint16_t>(e.lTop), kBlockLevel);
        Geo_XYToWor(submesh->lOriginX, submesh->lOriginY, &x2, &y2, static_cast<uint16_t>(e.lRight),
                    static_cast<uint16_t>(e.lBottom), kBlockLevel);
        e.lLeft = x1;
        e.lTop = y1;
        e.lRight = x2;
        e.lBottom = y2;
    }
    // Replaced only now, as the loops above were still reading the raw bytes. The old pointer is
    // dropped without a free, because the handle owns it.
    submesh->pBuf = buffer;
    submesh->lBufSize = static_cast<int32_t>(size);
    submesh->pstAreaIdx = index;
    submesh->lAreaCount = static_cast<int32_t>(areaCount);
    if (areaCount == 0) {
        // Nothing to own: the record stays without buffer.
        std::free(buffer);
        submesh->pBuf = nullptr;
        submesh->lBufSize = 0;
        submesh->pstAreaIdx = nullptr;
        return GD_ERR_FAILED;
    }
    return 0;
}

// Frees the converted buffer, if the record owns one, and clears the record so that a second call
// does nothing. The record itself stays with the caller.
int32_t BlockL_ReleaseOneSubMesh(tagBLOCKSUBMESH *submesh)
{
    if (!submesh) {
        return 0;
    }
    if (submesh->lAreaCount > 0) {
        std::free(submesh->pBuf);
    }
    std::memset(submesh, 0, sizeof(*submesh));
    return 0;
}

// Adds up the buffers of the entries in state 1, in array order. Where the sum passes the limit,
// entries from that place on that are in state 0 and still hold a buffer are released; those in
// state 1 stay. The array must have BLOCKL_MAX_ITEMS pointers, which may be null.
int32_t BlockL_ControlMaxMem(tagBLOCKSUBMESH **submeshes)
{
    if (!submeshes) {
        return 0;
    }
    uint64_t sum = 0;
    for (int32_t i = 0; i < BLOCKL_MAX_ITEMS; ++i) {
        const tagBLOCKSUBMESH *s = submeshes[i];
        if (s && s->lState == 1 && s->lBufSize > 0) {
            sum += static_cast<uint32_t>(s->lBufSize);
        }
        if (sum > BLOCKL_MAX_MEMORY) {
            // If the first entry alone is over the limit, nothing is released.
            if (i >= 1) {
                for (int32_t j = i; j < BLOCKL_MAX_ITEMS; ++j) {
                    tagBLOCKSUBMESH *r = submeshes[j];
                    if (r && r->lState == 0 && r->lBufSize > 0) {
                        BlockL_ReleaseOneSubMesh(r);
                    }
                }
            }
            break;
        }
    }
    return 0;
}

int32_t BlockL_IsCloseFile(tagBLOCKHANDLE *handle, const tagGADMINCODE *adcode)
{
    if (!handle) {
        return 0;
    }
    const int32_t slot = dblpub_GetCloseFileRank(handle->pstRank, adcode);
    Files &files = filesOf(handle);
    if (slot < 0 || static_cast<size_t>(slot) >= files.slots.size()) {
        return 0;
    }
    // The reset puts state back to 0, so getMapFileInfo refuses the slot until the file is opened
    // anew.
    closeSlot(files.slots[static_cast<size_t>(slot)]);
    return 1;
}
