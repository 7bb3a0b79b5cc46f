// Guidance-information loader: the route walk over a ring of road entries,
// the guidance data file and its records, and the junction data attached to
// each road. See gdl.h.
#include "Engine/data/gdl.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "Engine/data/dbl_io.h"
#include "Engine/data/dbl_loaders.h"
#include "Engine/data/dblpub.h"
#include "Engine/data/lanecodes.h"
#include "Engine/data/m2dl_loader.h"
#include "Engine/data/roadcodes.h"
#include "Engine/frame/base/gmem.h"

namespace {

namespace rc = navi::roadcodes;

// Put into the layer of each key before a road or its file is looked up, whatever layer the caller
// passed.
constexpr uint8_t kRoadLevel = DB_ROAD_LAYER;

// A picture number of a junction exit, optionally tied to another road.
struct PictureNumber {
    // Position in the picture list of the road the number is for, 0 to 15 as it comes from four
    // bits; it is checked against that list before use.
    uint32_t index = 0;
    uint32_t number = 0;
    bool linked = false;
    // Meaningful only when linked is set: the key of an earlier road on the route whose picture
    // this number goes with. setZoomPic and setRfspPic match it against that road's key.
    tagGVAEOBJECTID link{};
};
using ZoomNumber = PictureNumber;

// Lane states for one way out of a junction. Like a picture number, a linked mark applies to
// another road than the one whose record holds it.
struct LaneMark {
    uint32_t mask = 0;
    bool linked = false;
    tagGVAEOBJECTID link{};
};

using RealNumber = PictureNumber;

struct RealRef {
    uint32_t picture = 0;
    uint32_t value = 0;
};

struct Group {
    uint32_t flag = 0;
    uint32_t value = 0;
    std::vector<tagGGUIDEGROUPROAD> roads;
};

// One road of the ring.
struct Entry {
    // 0 while empty, INSIDE or JUNCTION once the road is read ahead, then READ or NOFILE after
    // readLastGuideData has handled it.
    int32_t state = 0;
    // The road record, its arrays and its junction data all live in this one block, which is what
    // lets gdl_LoadGuideInfo hand them out as offsets.
    uint8_t *block = nullptr;
    uint32_t blockSize = 0;
    uint32_t used = 0;
    // Tells freeEntry which allocator the block must go back to.
    bool heap = false;
    tagGGUIDEINFOROAD *road = nullptr;
    tagGVAEOBJECTID key{};      // the road's key with its property word as object word
    tagGVAEOBJECTID fileKey{};  // the road's own key (locates its record)
    // The decoded lists of the road's record.
    std::vector<uint32_t> zoomPictures;
    std::vector<ZoomNumber> zoomNumbers;
    std::vector<LaneMark> laneMarks;
    std::vector<RealNumber> realNumbers;
    std::vector<RealRef> realRefs;
    std::vector<Group> groups;
    bool hasZoomValue = false;
    uint32_t zoomValue = 0;
};

struct GuideFile {
    tagDBFILEINFO info{};
    uint32_t largestPack = 0;
    uint32_t flags = 0;
    // Mesh whose pack table is held in starts, packCount and packArea; -1 when none is.
    int32_t lastMesh = -1;
    uint32_t packCount = 0;
    uint64_t packArea = 0;
    // One slot more than the packs, for the end of the last one: pack i spans starts[i] to
    // starts[i + 1].
    uint32_t starts[GDL_MAX_PACKS + 1] = {};
    // The pack of this file the handle's read buffer holds, valid while
    // bufferTag is the handle's (consecutive roads of a route mostly share
    // a pack, so it is read once for all of them).
    uint64_t bufferTag = 0;
    int32_t bufferMesh = -1;
    uint32_t bufferPack = 0;
};

tagDBLOADINFO g_gdl_stLoadInfo{};
bool g_gdl_init = false;
// Copied into a handle when it is created, so a later change reaches new handles only.
GDLROADREADER g_gdl_reader = nullptr;

}  // namespace

// State of one route walk. Roads get sequence numbers from 1 in route order, and the ring holds a
// window of them: position is the road handed out next, readCount the newest one read, and
// lastHandled the junction step's place between them.
struct tagGDLHANDLE {
    tagDBFILERANK *rank = nullptr;
    std::vector<GuideFile> files;
    void *handle2d = nullptr;
    GDLROADREADER reader = nullptr;
    Entry ring[GDL_RING];
    uint32_t position = 0;    // sequence number of the current road (0: no walk)
    uint32_t readCount = 0;   // sequence number of the last road read ahead
    uint32_t lastHandled = 0; // where the next junction step starts
    tagGGUIDEINFOROAD *nextToRead = nullptr;
    // The arena hands out addresses inside this vector, so it must keep its size once the arena is
    // set up.
    std::vector<uint8_t> arenaMemory;
    tagGRANDOMALLOCATOR arena{};
    std::vector<uint8_t> readBuffer;
    uint64_t bufferTag = 0;   // raised with every fill of readBuffer
    // Backs the array returned by gdl_GetAssociateRoadID; the next successful call replaces it.
    std::vector<tagGVAEOBJECTID> associated;
};

namespace {

// Numbers GDL_RING apart share a slot, so seq must lie within the window that ends at readCount.
Entry &entryAt(tagGDLHANDLE *h, uint32_t seq) { return h->ring[seq % GDL_RING]; }

bool sameKey(const tagGVAEOBJECTID &a, const tagGVAEOBJECTID &b)
{
    return a.u8LayerID == b.u8LayerID && a.u8Rev == b.u8Rev && a.u16AdareaID == b.u16AdareaID &&
           a.unMeshID == b.unMeshID && a.unObjectID == b.unObjectID;
}

uint32_t align4(uint64_t n) { return static_cast<uint32_t>((n + 3) & ~3ull); }

void clearLists(Entry &e)
{
    e.zoomPictures.clear();
    e.zoomNumbers.clear();
    e.laneMarks.clear();
    e.realNumbers.clear();
    e.realRefs.clear();
    e.groups.clear();
    e.hasZoomValue = false;
    e.zoomValue = 0;
}

// Works on an empty entry too, so it can run before a slot is reused and after a failed read
// alike. The lists go with the block, since they describe the same road.
void freeEntry(tagGDLHANDLE *h, Entry &e)
{
    if (e.block) {
        if (e.heap) {
            Gfree(e.block);
        } else {
            mem_RanAllocator_Free(&h->arena, e.block);
        }
    }
    e.block = nullptr;
    e.blockSize = 0;
    e.used = 0;
    e.heap = false;
    e.road = nullptr;
    e.state = 0;
    e.key = {};
    e.fileKey = {};
    clearLists(e);
}

bool allocBlock(tagGDLHANDLE *h, Entry &e, uint32_t need)
{
    // Needs that fit take a fixed-size arena block. Larger ones, and those the arena cannot serve,
    // fall back to the heap with exactly the bytes asked for.
    if (need <= GDL_ENTRY_BLOCK) {
        e.block = static_cast<uint8_t *>(mem_RanAllocator_Malloc(&h->arena, GDL_ENTRY_BLOCK));
        if (e.block) {
            e.blockSize = GDL_ENTRY_BLOCK;
            e.heap = false;
        }
    }
    if (!e.block) {
        e.block = static_cast<uint8_t *>(Gmalloc(need));
        e.blockSize = e.block ? need : 0;
        e.heap = e.block != nullptr;
    }
    if (!e.block) {
        return false;
    }
    // Later code relies on the zeros: junctionOf takes a null pstJunction as not yet made, and
    // arrays that were not filled must read as null.
    std::memset(e.block, 0, e.blockSize);
    e.used = 0;
    return true;
}

// n bytes of the entry's block (8-aligned), or null when it is full.
void *take(Entry &e, uint64_t n)
{
    // With 13 bytes used, a request for 8 starts at 16 and leaves used at 24. A refused request
    // leaves used alone, so a smaller one may still fit. The final value is also the size
    // gdl_LoadGuideInfo returns.
    const uint64_t at = (static_cast<uint64_t>(e.used) + 7) & ~7ull;
    if (!e.block || n == 0 || at + n > e.blockSize) {
        return nullptr;
    }
    e.used = static_cast<uint32_t>(at + n);
    return e.block + at;
}

// The high half of a byte comes first: in 0xA3 nibble 0 is 0xA and nibble 1 is 3.
uint32_t nibbleAt(const uint8_t *bytes, uint32_t k) { return k % 2 == 0 ? bytes[k / 2] >> 4 : bytes[k / 2] & 0x0F; }

void setNibble(uint8_t *bytes, uint32_t k, uint32_t v)
{
    if (k % 2 == 0) {
        bytes[k / 2] = static_cast<uint8_t>((bytes[k / 2] & 0x0F) | (v << 4));
    } else {
        bytes[k / 2] = static_cast<uint8_t>((bytes[k / 2] & 0xF0) | (v & 0x0F));
    }
}

// Fills an entry's block from a 2D road (dbguide_SetRoadMapInfo).
bool setRoadMapInfo(tagGDLHANDLE *h, Entry &e, const tagGMESHROAD &m, const tagGGUIDEINFOROAD &caller)
{
    const uint32_t lanes = std::min<uint32_t>(m.unLaneCount, GDL_MAX_LANES);
    const uint32_t n = m.stLine.usCount;
    const uint32_t format = m.stLine.ucFormat & 0x7Fu;
    const uint32_t pointSize = format == M2DL_FORMAT_MAP ? 12 : format == M2DL_FORMAT_WORLD ? 8 : 0;
    // Points in an unknown format, or a count without an array, make the whole road fail; a road
    // with no points is accepted.
    if (n != 0 && (pointSize == 0 || !m.stLine.pPoints)) {
        return false;
    }
    const uint32_t nibbleBytes = n / 2;
    // Points are counted at 12 bytes even when the source has 8, because they are widened on
    // copying. The two slack terms cover what the sum leaves out: the road record, alignment gaps
    // and the junction data added later.
    const uint64_t need = align4(2ull * lanes) + GDL_BLOCK_SLACK + 12ull * n + align4(nibbleBytes) + GDL_BLOCK_SLACK;
    if (!allocBlock(h, e, static_cast<uint32_t>(need))) {
        return false;
    }
    auto *r = static_cast<tagGGUIDEINFOROAD *>(take(e, sizeof(tagGGUIDEINFOROAD)));
    e.road = r;
    r->stKey = caller.stKey;
    r->stKey.u8LayerID = kRoadLevel;
    r->unRoadWord = m.stProp.unWord;
    // Reduced to 0 or 1 because parseGuideData compares it with a single direction bit.
    r->ucDirection = caller.ucDirection != 0 ? 1 : 0;
    // The low two bits stay clear here; readLastGuideData fills them from the guidance record.
    r->ucRoadFlags = rc::loaderKindFlag(m.stLine.ucKind) ? 0x10 : 0;
    r->ucTypeFlags = static_cast<uint8_t>(
        (m.stProp.ucFlags & 0xE0u) | (rc::flagsDirection(m.stLine.ucFlags) != rc::kDirClosed ? 0x04 : 0) |
        (m.stLine.ucClass == rc::kClassJunctionInner ? 0x08 : 0) | (m.stLine.ucClass == rc::kClassRoundabout ? 0x10 : 0));
    r->ucKind = m.stLine.ucKind;
    r->ucClass = m.stLine.ucClass;
    r->ucLineFlags = m.stLine.ucFlags & 0x0E;
    r->ucLaneCount = static_cast<uint8_t>(lanes);
    r->ucWidthClass = m.stProp.ucWidth;
    r->usValue = m.stLine.usValue;
    r->sPropValue = m.stProp.sValue;
    r->usCount = static_cast<uint16_t>(n);
    r->unNameWord = m.unNameWord;
    r->stRect = m.stLine.stRect;
    r->pstNext = caller.pstNext;
    r->unCaller = caller.unCaller;
    if (lanes != 0 && m.psLanes) {
        r->pusLanes = static_cast<uint16_t *>(take(e, 2ull * lanes));
        for (uint32_t i = 0; i < lanes; ++i) {
            // Only the low byte of a source lane is kept; dbguide_MarkCurrentLane combines the
            // mark state with it later.
            r->pusLanes[i] = static_cast<uint8_t>(m.psLanes[i]);
        }
    } else {
        // A zero count keeps setGuideInfo from marking lanes that have no array.
        r->ucLaneCount = 0;
    }
    if (n != 0) {
        r->pstPoints = static_cast<tagGPOINT *>(take(e, 12ull * n));
        const auto *src = static_cast<const uint8_t *>(m.stLine.pPoints);
        for (uint32_t i = 0; i < n; ++i) {
            // Against the stored direction the points are taken from the end: with four points,
            // point 0 of the copy is source point 3.
            const uint32_t from = r->ucDirection ? n - 1 - i : i;
            tagGPOINT p{};
            std::memcpy(&p.x, src + static_cast<size_t>(from) * pointSize, 4);
            std::memcpy(&p.y, src + static_cast<size_t>(from) * pointSize + 4, 4);
            // Points of 8 bytes carry no z, which then stays 0.
            if (pointSize == 12) {
                std::memcpy(&p.z, src + static_cast<size_t>(from) * pointSize + 8, 4);
            }
            r->pstPoints[i] = p;
        }
    }
    if (nibbleBytes != 0 && m.stLine.pucNibbles) {
        r->pucNibbles = static_cast<uint8_t *>(take(e, nibbleBytes));
        std::memcpy(r->pucNibbles, m.stLine.pucNibbles, nibbleBytes);
        // Values are read from the source, not from the copy, since swapping in place would
        // overwrite nibbles still needed. With n = 5, nibble 1 takes source nibble 3, 2 stays and
        // 3 takes 1.
        if (r->ucDirection) {
            // Nibble 0 stays; nibble k (1 to n - 2) is the road's nibble n - 1 - k.
            for (uint32_t k = 1; k + 1 < n && k < 2 * nibbleBytes; ++k) {
                setNibble(r->pucNibbles, k, nibbleAt(m.stLine.pucNibbles, n - 1 - k));
            }
        }
    }
    // Two keys are kept because links inside records name a road by its property word, while
    // finding the road's own record needs its original object word.
    e.key = r->stKey;
    e.key.unObjectID = r->unRoadWord;
    e.fileKey = r->stKey;
    return true;
}

// Reads the road after the last one read into the ring (guidefile_ReadGuideRoadMap).
void readGuideRoadMap(tagGDLHANDLE *h)
{
    tagGGUIDEINFOROAD *caller = h->nextToRead;
    if (!caller) {
        return;
    }
    // The counter and the chain move on before anything can fail, so sequence numbers stay in step
    // with the caller's chain even when a road cannot be read.
    ++h->readCount;
    h->nextToRead = caller->pstNext;
    Entry &e = entryAt(h, h->readCount);
    // The slot may still hold the road read GDL_RING numbers earlier.
    freeEntry(h, e);
    tagGVAEOBJECTID key = caller->stKey;
    key.u8LayerID = kRoadLevel;
    tagGMESHROAD m{};
    if (!h->reader || h->reader(h->handle2d, &key, caller->ucDirection != 0 ? 1 : 0, &m) != 0 ||
        !setRoadMapInfo(h, e, m, *caller)) {
        freeEntry(h, e);
        return;  // the entry stays empty; the walk goes on
    }
    // Roads inside a junction are passed over when the next junction road is sought; the others
    // each get a junction step of their own.
    e.state = rc::loaderInsideJunction(m.stLine.ucClass) ? GDL_STATE_INSIDE : GDL_STATE_JUNCTION;
}

// ---- The guidance file --------------------------------------------------------------

void destroyFile(GuideFile &f)
{
    dblpub_DestroyFileInfo(&f.info);
    // Drops the cached pack table and buffer tag with the file, so nothing from it is taken for
    // the next file in this slot. The -1 has to be put back after this reset.
    f = GuideFile{};
    f.info.lLastIndex = -1;
}

bool readFileHead(tagGDLHANDLE *h, GuideFile &f)
{
    uint32_t w[7];
    for (uint32_t i = 0; i < 7; ++i) {
        // Seven 32-bit words follow the common file head.
        if (!navi::dbl::readU32At(f.info.pMainFile, DB_FILE_HEAD_SIZE + 4ull * i, w[i])) {
            return false;
        }
    }
    static constexpr uint32_t kRecordExtra[4] = {0, 1, 2, 4};
    f.info.unRecordCount = w[0];
    f.info.unReserved = w[1];
    f.info.unNameRecSize = w[2];
    f.largestPack = w[3];
    f.flags = w[4];
    f.info.unSubFileKind = w[4] & 3u;
    // The low two flag bits choose how many bytes follow the 4-byte offset: code 2 gives records
    // of 6 bytes, code 3 gives 8.
    f.info.unOffsetRecSize = 4 + kRecordExtra[w[4] & 3u];
    f.info.unTablePos = w[5];
    f.info.unNameTablePos = w[6];
    f.lastMesh = -1;
    f.bufferTag = 0;
    // Grows the shared buffer ahead of use, up to the pack limit. Growing keeps its contents, so a
    // pack held for another file stays valid.
    if (f.largestPack > h->readBuffer.size()) {
        h->readBuffer.resize(std::min<uint32_t>(f.largestPack, GDL_MAX_PACK_BYTES));
    }
    return true;
}

// The open guidance file of a road (through the handle's cache); null when
// the road has no guidance file.
GuideFile *openFile(tagGDLHANDLE *h, const tagGVAEOBJECTID &key, tagDBFILEOBJECT &object)
{
    if (dblpub_GetFileObjectIDByAreaMeshID(GDL_FILETYPE, &key, &object) != 0 || object.lCityIdx < 0) {
        return nullptr;
    }
    int32_t state = 0;
    // The rank picks the slot, and state tells whether the file there is already open or has to be
    // opened now.
    const int32_t slot = dblpub_GetFileRank(h->rank, &object, &state);
    if (slot < 0 || static_cast<size_t>(slot) >= h->files.size()) {
        return nullptr;
    }
    GuideFile &f = h->files[static_cast<size_t>(slot)];
    if (state == DB_RANK_OPEN) {
        // The slot may still hold a different file, which has to go before the new one is opened
        // into it.
        destroyFile(f);
        if (dblpub_CreateFileInfo(&f.info, &object) != 0) {
            return nullptr;
        }
        if (!readFileHead(h, f)) {
            destroyFile(f);
            return nullptr;
        }
    } else if (state != DB_RANK_HIT || !f.info.pMainFile) {
        // A hit can fall on a slot that destroyFile has emptied; its null pMainFile is caught
        // here.
        return nullptr;
    }
    return &f;
}

// Reads the record bytes of a road into the read buffer: pack head values and
// the record's span. False when the file holds no record for the road.
struct RecordSpan {
    // Added to the numbers stored in the pack: the first to group road numbers, the second to zoom
    // pictures, the third to real pictures.
    uint32_t bases[3] = {0, 0, 0};
    uint32_t widths = 0;
    // Byte offsets from the start of the pack, with end exclusive.
    uint32_t begin = 0;
    uint32_t end = 0;
};

bool readRecord(tagGDLHANDLE *h, GuideFile &f, const tagDBFILEOBJECT &object, uint32_t objectWord, RecordSpan &out)
{
    // Mesh numbers in the object count from 1, so 0 means no mesh and ends as -1.
    const int32_t mesh = static_cast<int32_t>(object.unCityMeshID) - 1;
    if (mesh < 0) {
        return false;
    }
    if (mesh != f.lastMesh) {
        // The mesh is noted and the count cleared before loading. If loading fails, later roads of
        // this mesh find no packs and return at once without reading the file again.
        f.lastMesh = mesh;
        f.packCount = 0;
        f.info.lLastIndex = -1;
        if (dblpub_GetMeshDataOffSet(&f.info, mesh) != 0) {
            return false;
        }
        // Going through uint32_t keeps offsets of 2 GiB and more from being sign-extended.
        const uint64_t at = static_cast<uint32_t>(f.info.lOffset);
        uint32_t end = 0;
        uint32_t n = 0;
        // A mesh starts with the end offset of its pack area and the pack count, followed by one
        // start per pack and then the packs.
        if (!navi::dbl::readU32At(f.info.pDataFile, at, end) || !navi::dbl::readU32At(f.info.pDataFile, at + 4, n) ||
            n > GDL_MAX_PACKS) {
            return false;
        }
        uint8_t raw[4 * GDL_MAX_PACKS];
        if (n != 0 && !navi::dbl::readAt(f.info.pDataFile, at + 8, raw, 4 * n)) {
            return false;
        }
        navi::dbl::ByteView v(raw, 4ull * n);
        for (uint32_t i = 0; i < n; ++i) {
            v.u32(4ull * i, f.starts[i]);
            // Starts must not fall back or pass the end; the length subtraction below depends on
            // it to avoid wrapping.
            if (f.starts[i] > end || (i > 0 && f.starts[i] < f.starts[i - 1])) {
                return false;
            }
        }
        f.starts[n] = end;
        f.packArea = at + 8 + 4ull * n;
        f.packCount = n;
    }
    // The top byte selects the pack and the low 24 bits the record, counted from 1: 0x02000005 is
    // record 5 of pack 2.
    const uint32_t pack = objectWord >> 24;
    const uint32_t record = objectWord & 0xFFFFFFu;
    if (pack >= f.packCount || record == 0) {
        return false;
    }
    const uint32_t length = f.starts[pack + 1] - f.starts[pack];
    // Five head words take 20 bytes, so a shorter pack cannot be valid.
    if (length < 20 || length > GDL_MAX_PACK_BYTES) {
        return false;
    }
    // The read buffer is shared by all files of the handle. Another file's fill raises the
    // handle's tag, so this file's tag stops matching and the pack is read again.
    const bool held = f.bufferTag != 0 && f.bufferTag == h->bufferTag && f.bufferMesh == mesh && f.bufferPack == pack;
    if (!held) {
        if (h->readBuffer.size() < length) {
            h->readBuffer.resize(length);
        }
        // Raised before the read, because even a failed one may have overwritten what the buffer
        // held. On failure the tag goes back to 0, and no file claims the contents.
        f.bufferTag = ++h->bufferTag;
        if (!navi::dbl::readAt(f.info.pDataFile, f.packArea + f.starts[pack], h->readBuffer.data(), length)) {
            f.bufferTag = 0;
            return false;
        }
        f.bufferMesh = mesh;
        f.bufferPack = pack;
    }
    navi::dbl::ByteView v(h->readBuffer.data(), length);
    uint32_t count = 0;
    v.u32(0, count);
    v.u32(4, out.bases[0]);
    v.u32(8, out.bases[1]);
    v.u32(12, out.bases[2]);
    v.u32(16, out.widths);
    // After the head comes one offset per record: record 5 has its start at byte 36 and its end,
    // the start of record 6, at byte 40. The last record runs to the end of the pack.
    if (record > count || !v.u32(20 + 4ull * (record - 1), out.begin)) {
        return false;
    }
    out.end = length;
    if (record < count && !v.u32(20 + 4ull * record, out.end)) {
        return false;
    }
    // parseGuideData forms its view from these offsets directly, so they must be in order and
    // inside the pack.
    return out.begin >= 20 && out.begin <= out.end && out.end <= length;
}

// A checked cursor over a record.
struct Cursor {
    navi::dbl::ByteView v;
    uint64_t at = 0;
    // Stays false after the first read past the end, and further reads then return 0. Parsing can
    // therefore run on and test once at the end, while loops test it to stop early on a bad count.
    bool ok = true;

    uint32_t u8()
    {
        uint32_t x = 0;
        ok = ok && v.u8(at, x);
        at += 1;
        return x;
    }
    uint32_t u16()
    {
        uint32_t x = 0;
        ok = ok && v.u16(at, x);
        at += 2;
        return x;
    }
    uint32_t u32()
    {
        uint32_t x = 0;
        ok = ok && v.u32(at, x);
        at += 4;
        return x;
    }
    // A value of width code 0 (absent) to 3.
    uint32_t value(uint32_t code)
    {
        // Code 3 means four bytes, not three. Code 0 consumes nothing, so the field reads as 0.
        switch (code & 3u) {
        case 1: return u8();
        case 2: return u16();
        case 3: return u32();
        default: return 0;
        }
    }
    void skip(uint32_t n)
    {
        ok = ok && v.has(at, n);
        at += n;
    }
};

struct PackWidths {
    uint32_t same = 0;   // a link's object word in the same mesh
    uint32_t real = 0;
    uint32_t zoom = 0;
    uint32_t group = 0;
};

void readLink(Cursor &c, bool sameMesh, const PackWidths &w, const tagGVAEOBJECTID &road, tagGVAEOBJECTID &out)
{
    // Starting from the road's own key supplies layer, revision and area, and also the mesh for a
    // link that stays in it.
    out = road;
    if (sameMesh) {
        out.unObjectID = c.value(w.same);
    } else {
        // A link to another mesh brings its own width code in the top two bits of a byte, then the
        // mesh word.
        const uint32_t width = (c.u8() >> 6) & 3u;
        out.unMeshID = c.u32();
        out.unObjectID = c.value(width);
    }
}

// Values that belong in the road record rather than in the entry's lists. readLastGuideData copies
// them over only after the whole parse has succeeded.
struct Parsed {
    uint32_t junctionCount = 0;
    bool hasSound = false;
    uint32_t sound = 0;
    uint32_t roadFlags = 0;
    uint32_t backValue = 0;
    uint32_t groupPicture = 0;
    std::vector<tagGVAEOBJECTID> targets;  // every entry's target (associated roads)
};

// Parses a record (dbguide_ParseGuideData) into the entry's lists; with a
// target only the junction entries towards it (and the road's direction) are kept.
bool parseGuideData(Entry &e, const RecordSpan &span, const uint8_t *bytes, const tagGVAEOBJECTID *target,
                    uint32_t direction, uint32_t soundWidth, Parsed &out)
{
    // Fields have variable widths and no entry stores its length, so entries that do not apply
    // must still be read in full to reach the next one. Only the storing depends on applies.
    Cursor c{navi::dbl::ByteView(bytes + span.begin, span.end - span.begin)};
    PackWidths w;
    // Four 2-bit codes sit in the top byte: 0xE4000000 gives same 0, real 1, zoom 2 and group 3.
    w.same = (span.widths >> 24) & 3u;
    w.real = (span.widths >> 26) & 3u;
    w.zoom = (span.widths >> 28) & 3u;
    w.group = (span.widths >> 30) & 3u;
    const tagGVAEOBJECTID &road = e.key;
    const uint32_t flags = c.u8();
    if (flags & 0x80) {
        const uint32_t count = c.u8();
        out.junctionCount = count;
        for (uint32_t j = 0; j < count && c.ok; ++j) {
            const uint32_t ef = c.u8();
            tagGVAEOBJECTID link{};
            readLink(c, (ef & 0x01) != 0, w, road, link);
            // Collected for each entry whether it applies or not; gdl_GetAssociateRoadID needs
            // them all and passes no target.
            out.targets.push_back(link);
            // Mesh, object word and the entry's direction bit must all match. Without a target
            // nothing applies and no junction list is filled.
            const bool applies = target && link.unMeshID == target->unMeshID &&
                                 link.unObjectID == target->unObjectID && ((ef >> 2) & 1u) == direction;
            if (ef & 0x80) {
                const uint32_t sound = c.value(soundWidth);
                if (applies) {
                    out.hasSound = true;
                    out.sound = sound;
                }
            }
            // Picture numbers: a flag byte, the number, an optional link.
            const auto readNumbers = [&](uint32_t width, uint32_t base, std::vector<PictureNumber> &into) {
                const uint32_t n = c.u8();
                for (uint32_t i = 0; i < n && c.ok; ++i) {
                    const uint32_t f = c.u8();
                    PictureNumber z;
                    z.index = f & 0x0F;
                    // Stored relative to the pack's base: 7 with base 1000 is number 1007.
                    z.number = c.value(width) + base;
                    z.linked = (f & 0x80) != 0;
                    if (z.linked) readLink(c, (f & 0x40) != 0, w, road, z.link);
                    if (applies) into.push_back(z);
                }
            };
            if (ef & 0x40) {
                readNumbers(w.zoom, span.bases[1], e.zoomNumbers);
            }
            if (ef & 0x20) {
                const uint32_t n = c.u8();
                for (uint32_t i = 0; i < n && c.ok; ++i) {
                    const uint32_t f = c.u8();
                    LaneMark m;
                    // A lane mask carries its own width code in the low two bits of its flag byte,
                    // unlike the picture numbers, whose width is set for the whole pack.
                    m.mask = c.value(f & 3u);
                    m.linked = (f & 0x80) != 0;
                    if (m.linked) readLink(c, (f & 0x40) != 0, w, road, m.link);
                    if (applies) e.laneMarks.push_back(m);
                }
            }
            if (ef & 0x10) {
                const uint32_t n = c.u8();
                for (uint32_t i = 0; i < n && c.ok; ++i) {
                    Group g;
                    const uint32_t gf = c.u8();
                    g.flag = gf >> 7;
                    g.value = gf & 0x0F;
                    const uint32_t roads = c.u8();
                    for (uint32_t k = 0; k < roads && c.ok; ++k) {
                        tagGGUIDEGROUPROAD r{};
                        r.unValue = c.u8();
                        r.unObjectWord = c.value(w.group) + span.bases[0];
                        g.roads.push_back(r);
                    }
                    if (applies) e.groups.push_back(std::move(g));
                }
            }
            if (ef & 0x08) {
                readNumbers(w.real, span.bases[2], e.realNumbers);
            }
        }
    }
    // The second part holds values of the road itself, one entry per direction, independent of the
    // road that follows.
    if ((flags & 0x40) && c.ok) {
        const uint32_t count = c.u8();
        for (uint32_t b = 0; b < count && c.ok; ++b) {
            const uint32_t bf = c.u8();
            const bool applies = (bf & 1u) == direction;
            // Gathered in locals first and moved into the entry only if the direction fits and all
            // bytes were there.
            std::vector<uint32_t> zoomPictures;
            std::vector<RealRef> realRefs;
            bool hasZoomValue = false;
            uint32_t zoomValue = 0;
            uint32_t groupPicture = 0;
            uint32_t roadFlags = 0;
            if (bf & 0x02) {
                const uint32_t cf = c.u8();
                if (cf & 0x40) {
                    const uint32_t n = c.u8();
                    for (uint32_t i = 0; i < n && c.ok; ++i) zoomPictures.push_back(c.value(w.zoom) + span.bases[1]);
                }
                if (cf & 0x20) {
                    const uint32_t n = c.u8();
                    for (uint32_t i = 0; i < n && c.ok; ++i) {
                        RealRef r;
                        r.picture = c.value(w.real) + span.bases[2];
                        r.value = c.u16();
                        realRefs.push_back(r);
                    }
                }
                if (cf & 0x10) {
                    // These two values are read only to move the cursor past them.
                    c.value(w.zoom);  // zoom picture
                    c.value(w.zoom);  // zoom number
                    zoomValue = c.value(w.zoom) + span.bases[1];
                    hasZoomValue = true;
                    // A length byte followed by that many bytes, which are passed over.
                    c.skip(c.u8());
                }
                if (cf & 0x08) {
                    groupPicture = c.u32();
                }
                roadFlags = (cf >> 1) & 3u;
            }
            if (applies && c.ok) {
                out.backValue = bf >> 4;
                out.roadFlags = roadFlags;
                out.groupPicture = groupPicture;
                e.zoomPictures = std::move(zoomPictures);
                e.realRefs = std::move(realRefs);
                e.hasZoomValue = hasZoomValue;
                e.zoomValue = zoomValue;
                break;  // further entries stay unread
            }
        }
    }
    // On false the entry may already hold junction lists from the readable part, so the caller has
    // to clear them.
    return c.ok;
}

// Turns the groups of an entry into the junction record of its block.
tagGGUIDEJUNCTION *junctionOf(Entry &e)
{
    // The first caller creates the record and the others share it. Null means the block is full.
    if (!e.road->pstJunction) {
        e.road->pstJunction = static_cast<tagGGUIDEJUNCTION *>(take(e, sizeof(tagGGUIDEJUNCTION)));
    }
    return e.road->pstJunction;
}

void storeGroups(Entry &e, const tagDBFILEOBJECT &object, uint32_t picture)
{
    if (e.groups.empty()) {
        return;
    }
    // The array is reserved at full size before any road list, so the groups lie next to each
    // other.
    auto *groups = static_cast<tagGGUIDEGROUP *>(take(e, sizeof(tagGGUIDEGROUP) * e.groups.size()));
    tagGGUIDEJUNCTION *j = groups ? junctionOf(e) : nullptr;
    if (!j) {
        return;  // no room: the list stays empty
    }
    uint32_t stored = 0;
    for (const Group &g : e.groups) {
        tagGGUIDEGROUP &out = groups[stored];
        out.ucFlag = static_cast<uint8_t>(g.flag);
        out.ucValue = static_cast<uint8_t>(g.value);
        out.unPicture = picture;
        if (!g.roads.empty()) {
            out.pstRoads = static_cast<tagGGUIDEGROUPROAD *>(take(e, sizeof(tagGGUIDEGROUPROAD) * g.roads.size()));
            if (!out.pstRoads) {
                // Out of room: groups finished so far are kept, and this one is not counted.
                break;
            }
            for (size_t k = 0; k < g.roads.size(); ++k) {
                // The road number becomes the object word of the road's mesh.
                tagDBFILEOBJECT o = object;
                o.unObjectNo = g.roads[k].unObjectWord & 0xFFFFFFu;
                tagGVAEOBJECTID key{};
                dblpub_GetAreaMeshIDByFileObjectID(&o, &key);
                out.pstRoads[k].unObjectWord = key.unObjectID;
                out.pstRoads[k].unValue = g.roads[k].unValue;
            }
            out.ucRoadCount = static_cast<uint8_t>(std::min<size_t>(g.roads.size(), 255));
        }
        ++stored;
        // The count field has 8 bits.
        if (stored == 255) break;
    }
    j->ucGroupCount = static_cast<uint8_t>(stored);
    j->pstGroups = stored != 0 ? groups : nullptr;
}

// Junction step (guidefile_ReadLastGuideData); false when there is no more.
bool readLastGuideData(tagGDLHANDLE *h)
{
    uint32_t idx = h->lastHandled;
    // The walk has passed the last junction handled, so the step resumes at the current road,
    // treated as a junction road even if it lies inside one.
    if (h->position > idx) {
        idx = h->position;
        entryAt(h, idx).state = entryAt(h, idx).road ? GDL_STATE_JUNCTION : 0;
    }
    if (idx == 0 || idx > h->readCount) {
        return false;
    }
    Entry &e = entryAt(h, idx);
    if (e.state != GDL_STATE_JUNCTION || !e.road) {
        return false;
    }
    uint32_t found = 0;
    // The next road that is not inside a junction is the target, since records describe the way to
    // it. If it has not been read yet, nothing changes and a later call tries again.
    for (uint32_t s = idx + 1; s <= h->readCount; ++s) {
        if (entryAt(h, s).state == GDL_STATE_JUNCTION) {
            found = s;
            break;
        }
    }
    if (found == 0) {
        return false;
    }
    const Entry &next = entryAt(h, found);
    clearLists(e);
    tagDBFILEOBJECT object{};
    GuideFile *f = openFile(h, e.fileKey, object);
    if (!f) {
        // The step still moves on, so a road without a guidance file does not hold up those after
        // it.
        e.state = GDL_STATE_NOFILE;
    } else {
        RecordSpan span;
        Parsed parsed;
        if (readRecord(h, *f, object, e.fileKey.unObjectID, span)) {
            if (parseGuideData(e, span, h->readBuffer.data(), &next.key, e.road->ucDirection,
                               (f->flags >> 2) & 3u, parsed)) {
                e.road->ucJunctionCount = static_cast<uint8_t>(parsed.junctionCount);
                e.road->ucBackValue = static_cast<uint8_t>(parsed.backValue);
                // Replaces only the two low bits; the kind flag set in setRoadMapInfo survives.
                e.road->ucRoadFlags = static_cast<uint8_t>((e.road->ucRoadFlags & ~3u) | parsed.roadFlags);
                if (parsed.hasSound) {
                    e.road->unSoundID = dblpub_GetSoundID(static_cast<int32_t>(parsed.sound));
                }
                storeGroups(e, object, parsed.groupPicture);
            } else {
                clearLists(e);  // a record whose counts exceed its bytes gives nothing
            }
        }
        // Set even when no usable record was found, as the road has had its turn.
        e.state = GDL_STATE_READ;
    }
    const Entry &before = entryAt(h, found - 1);
    // The last road inside a roundabout gets its own step for the way out. If road 3 leads through
    // inside roads 4 and 5 to road 6, road 3 is read towards 6, then 5 is made a junction road and
    // read towards 6 as well.
    if (found - 1 > idx && before.state == GDL_STATE_INSIDE && before.road && rc::loaderRoundabout(before.road->ucClass)) {
        entryAt(h, found - 1).state = GDL_STATE_JUNCTION;
        h->lastHandled = found - 1;
    } else {
        h->lastHandled = found;
    }
    return true;
}

// Lanes of the road at the position (guidefile_ReSetLane).
bool resetLane(tagGDLHANDLE *h, Entry &e, uint32_t seq)
{
    // The road's own unlinked mark wins. Otherwise the following roads are searched in route order
    // for a mark linked to this road, and the nearest is taken.
    const LaneMark *mark = nullptr;
    for (const LaneMark &m : e.laneMarks) {
        if (!m.linked) {
            mark = &m;
            break;
        }
    }
    for (uint32_t s = seq + 1; !mark && s <= h->readCount; ++s) {
        const Entry &o = entryAt(h, s);
        // A route can meet the same road again; its second pass is not treated as a following
        // road.
        if (!o.road || sameKey(o.key, e.key)) {
            continue;
        }
        for (const LaneMark &m : o.laneMarks) {
            if (m.linked && sameKey(m.link, e.key)) {
                mark = &m;
                break;
            }
        }
    }
    if (!mark) {
        // Without a mark the lanes are withheld, since nothing tells which of them to follow.
        e.road->ucLaneCount = 0;
        return false;
    }
    dbguide_MarkCurrentLane(e.road->pusLanes, e.road->ucLaneCount, mark->mask);
    return true;
}

// Finds a linked number of a following road that names this road.
template <typename T>
const T *linkedFrom(tagGDLHANDLE *h, const Entry &e, uint32_t seq, const std::vector<T> Entry::*list, uint32_t &from,
                    bool last)
{
    // With last set the farthest match on the route wins, otherwise the nearest. from is written
    // only on a match, and the result points into that entry's list.
    const T *found = nullptr;
    for (uint32_t s = seq + 1; s <= h->readCount; ++s) {
        const Entry &o = entryAt(h, s);
        if (!o.road || sameKey(o.key, e.key)) {
            continue;
        }
        for (const T &n : o.*list) {
            if (n.linked && sameKey(n.link, e.key)) {
                found = &n;
                from = s;
                if (!last) return found;
            }
        }
    }
    return found;
}

bool setZoomPic(tagGDLHANDLE *h, Entry &e, uint32_t seq)
{
    const ZoomNumber *chosen = nullptr;
    uint32_t from = seq;
    uint32_t found = 0;
    for (const ZoomNumber &z : e.zoomNumbers) {
        if (!z.linked) {
            chosen = &z;
            found = 1;
            break;
        }
    }
    // A linked number replaces the road's own one. With an own number the search runs only if
    // there are two or more pictures; without one, a single picture is enough.
    if (found < e.zoomPictures.size()) {
        uint32_t other = seq;
        if (const ZoomNumber *z = linkedFrom(h, e, seq, &Entry::zoomNumbers, other, true)) {
            chosen = z;
            from = other;
        }
    }
    tagGGUIDEJUNCTION *j = junctionOf(e);
    // The index may come from another road's record, so it is checked against this road's
    // pictures.
    if (!chosen || !j || chosen->index >= e.zoomPictures.size()) {
        return false;
    }
    auto *zoom = static_cast<tagGGUIDEZOOMPIC *>(take(e, sizeof(tagGGUIDEZOOMPIC)));
    if (!zoom) {
        return false;
    }
    const Entry &namer = entryAt(h, from);
    zoom->unPicture = e.zoomPictures[chosen->index];
    zoom->unValue = e.hasZoomValue ? e.zoomValue : 0;
    // The key gives the area and mesh of the road that named the number, with the number itself in
    // place of the object word.
    zoom->stKey = namer.key;
    zoom->stKey.unObjectID = chosen->number;
    j->pstZoom = zoom;
    // Counted in roads: named by road 6 for road 4 gives 2, and a road's own number gives 0.
    j->ucDistance = static_cast<uint8_t>(std::min<uint32_t>(from - seq, 255));
    return true;
}

bool setRfspPic(tagGDLHANDLE *h, Entry &e, uint32_t seq)
{
    struct Found {
        const RealNumber *number;
        uint32_t from;
    };
    std::vector<Found> found;
    // Own numbers come first, then linked ones in route order, until there are as many as the road
    // has real pictures.
    for (const RealNumber &r : e.realNumbers) {
        if (!r.linked && found.size() < e.realRefs.size()) found.push_back({&r, seq});
    }
    for (uint32_t s = seq + 1; s <= h->readCount && found.size() < e.realRefs.size(); ++s) {
        const Entry &o = entryAt(h, s);
        if (!o.road || sameKey(o.key, e.key)) continue;
        for (const RealNumber &r : o.realNumbers) {
            if (r.linked && sameKey(r.link, e.key) && found.size() < e.realRefs.size()) found.push_back({&r, s});
        }
    }
    tagGGUIDEJUNCTION *j = junctionOf(e);
    if (found.empty() || !j) {
        return false;
    }
    auto *reals = static_cast<tagGGUIDEREALPIC *>(take(e, sizeof(tagGGUIDEREALPIC) * found.size()));
    if (!reals) {
        return false;
    }
    uint32_t n = 0;
    for (const Found &f : found) {
        // Numbers without a matching picture are skipped, so n can end below the space reserved.
        if (f.number->index >= e.realRefs.size()) continue;
        const RealRef &ref = e.realRefs[f.number->index];
        reals[n].unValue = ref.value;
        reals[n].unPicture = ref.picture;
        reals[n].stKey = entryAt(h, f.from).key;
        reals[n].stKey.unObjectID = f.number->number;
        ++n;
    }
    j->ucRealCount = static_cast<uint8_t>(std::min<uint32_t>(n, 255));
    j->pstReals = n != 0 ? reals : nullptr;
    return n != 0;
}

// guidefile_SetGuideInfo for the road at the position.
void setGuideInfo(tagGDLHANDLE *h, uint32_t seq)
{
    Entry &e = entryAt(h, seq);
    if (!e.road) {
        return;
    }
    if (e.road->ucLaneCount != 0) {
        resetLane(h, e, seq);
    }
    if (!e.zoomPictures.empty() || !e.realRefs.empty()) {
        // The result is not needed: without a zoom picture pstZoom stays null and the real
        // pictures are still tried.
        setZoomPic(h, e, seq);
        if (!e.realRefs.empty()) {
            setRfspPic(h, e, seq);
        }
    }
    e.road->ucAttached = 1;
}

void preGuide(tagGDLHANDLE *h, tagGGUIDEINFOROAD *road)
{
    for (Entry &e : h->ring) {
        freeEntry(h, e);
    }
    h->position = 0;
    h->readCount = 0;
    h->lastHandled = 0;
    h->nextToRead = road;
    // Leaves one slot for the road that gdl_LoadGuideInfo reads right after this.
    while (h->nextToRead && h->readCount < GDL_RING - 1) {
        readGuideRoadMap(h);
    }
    h->position = 1;
    // Finds where the junction steps begin: the first junction road, or the roundabout road just
    // before it, which is then made a junction road.
    for (uint32_t s = 1; s <= h->readCount; ++s) {
        if (entryAt(h, s).state == GDL_STATE_JUNCTION) {
            const Entry &before = entryAt(h, s - 1);
            h->lastHandled = s > 1 && before.state == GDL_STATE_INSIDE && before.road && rc::loaderRoundabout(before.road->ucClass)
                                 ? s - 1
                                 : s;
            if (h->lastHandled != s) entryAt(h, s - 1).state = GDL_STATE_JUNCTION;
            break;
        }
    }
    // Runs every step the roads read so far allow, because linked marks and numbers for road 1 may
    // sit in the records of later roads.
    while (readLastGuideData(h)) {
    }
}

template <typename T>
T *toOffset(T *p, const uint8_t *base)
{
    // Null becomes -1 because 0 is a valid offset into the block. The result is no usable address
    // until the receiver adds the block's start: 0x1040 in a block at 0x1000 becomes 0x40.
    const intptr_t v = p ? reinterpret_cast<const uint8_t *>(p) - base : -1;
    return reinterpret_cast<T *>(v);
}

}  // namespace

int32_t gdl_Init(const tagDBLOADINFO *load)
{
    // Must succeed before gdl_CreateAssociationID, which otherwise returns null.
    if (!load || load->alParam[3] < 1) {
        return GD_ERR_FAILED;
    }
    g_gdl_stLoadInfo = *load;
    g_gdl_init = true;
    return 0;
}

int32_t gdl_Uninit(void)
{
    g_gdl_stLoadInfo = {};
    g_gdl_init = false;
    return 0;
}

void gdl_SetRoadReader(GDLROADREADER reader) { g_gdl_reader = reader; }

tagGDLHANDLE *gdl_CreateAssociationID(void)
{
    if (!g_gdl_init) {
        return nullptr;
    }
    auto *h = new (std::nothrow) tagGDLHANDLE();
    if (!h) {
        return nullptr;
    }
    // Without a reader set by gdl_SetRoadReader, roads come from the 2D loader.
    h->reader = g_gdl_reader ? g_gdl_reader : &m2dl_GetRoad;
    h->rank = dblpub_CreateFileRank(GDL_FILETYPE);
    h->handle2d = m2dl_CreateAssociationID();
    if (!h->rank || !h->handle2d) {
        gdl_ReleaseAssociationID(h);
        return nullptr;
    }
    // One file per rank slot, so the slot number that openFile gets indexes this vector directly.
    h->files.resize(h->rank->unSlots);
    for (GuideFile &f : h->files) {
        f.info.lLastIndex = -1;
    }
    h->arenaMemory.resize(GDL_ARENA);
    mem_RanAllocator_Init(&h->arena, h->arenaMemory.data(), h->arenaMemory.size());
    return h;
}

int32_t gdl_ReleaseAssociationID(tagGDLHANDLE *handle)
{
    if (!handle) {
        return 0;
    }
    // Entries go first: arena blocks are returned while the arena still exists, and heap blocks
    // would otherwise be lost with the handle.
    for (Entry &e : handle->ring) {
        freeEntry(handle, e);
    }
    if (handle->handle2d) {
        m2dl_ReleaseAssociationID(handle->handle2d);
    }
    for (GuideFile &f : handle->files) {
        destroyFile(f);
    }
    dblpub_DestroyFileRank(handle->rank);
    delete handle;
    return 0;
}

int32_t gdl_LoadGuideInfo(tagGDLHANDLE *handle, tagGGUIDEINFOROAD *road, void **block)
{
    if (block) {
        *block = nullptr;
    }
    if (!handle || !road) {
        return 0;
    }
    tagGDLHANDLE *h = handle;
    // The passed road starts a walk only here. While one is under way the roads come from the
    // chain already followed, and road serves just as the place for the result.
    if (h->position == 0) {
        preGuide(h, road);
    }
    // guidefile_GetGuideData.
    if (h->position > 1) {
        // Frees the block handed out by the previous call, so a caller must have copied what it
        // needs by now.
        freeEntry(h, entryAt(h, h->position - 1));
    }
    // Reads ahead only while the window from position to readCount leaves a slot; otherwise the
    // current road would be overwritten.
    if (h->readCount - h->position + 1 < GDL_RING) {
        readGuideRoadMap(h);
    }
    readLastGuideData(h);
    // Comes after the read-ahead and the junction step, so marks and numbers from the newest road
    // can still reach this one.
    setGuideInfo(h, h->position);

    Entry &e = entryAt(h, h->position);
    int32_t size = 0;
    tagGGUIDEINFOROAD *next = nullptr;
    if (e.road) {
        const uint8_t *base = e.block;
        if (tagGGUIDEJUNCTION *j = e.road->pstJunction) {
            // The road lists inside the groups must be converted while pstGroups is still a real
            // address.
            for (uint32_t g = 0; g < j->ucGroupCount && j->pstGroups; ++g) {
                j->pstGroups[g].pstRoads = toOffset(j->pstGroups[g].pstRoads, base);
            }
            j->pstZoom = toOffset(j->pstZoom, base);
            j->pstGroups = toOffset(j->pstGroups, base);
            j->pstReals = toOffset(j->pstReals, base);
            j->pReserved = toOffset(j->pReserved, base);
        }
        *road = *e.road;
        // Only the caller's copy gets offsets; the ring's road keeps real addresses for these
        // arrays.
        road->pusLanes = toOffset(road->pusLanes, base);
        road->pstPoints = toOffset(road->pstPoints, base);
        road->pucNibbles = toOffset(road->pucNibbles, base);
        road->pstJunction = toOffset(road->pstJunction, base);
        e.road->pstJunction = nullptr;  // its pointers are offsets now
        if (block) {
            *block = e.block;
        }
        size = static_cast<int32_t>(e.used);
        next = e.road->pstNext;
    }
    // A road without a block ends the walk: the next call starts a new one.
    h->position = size != 0 && next != nullptr ? h->position + 1 : 0;
    return size;
}

int32_t gdl_GetAssociateRoadID(tagGDLHANDLE *handle, const tagGVAEOBJECTID *road, tagGVAEOBJECTID **keys)
{
    if (!handle || !road) {
        return 0;
    }
    tagGVAEOBJECTID key = *road;
    key.u8LayerID = kRoadLevel;
    tagDBFILEOBJECT object{};
    GuideFile *f = openFile(handle, key, object);
    RecordSpan span;
    if (!f || !readRecord(handle, *f, object, key.unObjectID, span)) {
        return 0;
    }
    // An entry without a block is enough, as only the targets are kept and the parser needs just
    // the key.
    Entry scratch;
    scratch.key = key;
    Parsed parsed;
    if (!parseGuideData(scratch, span, handle->readBuffer.data(), nullptr, 0, (f->flags >> 2) & 3u, parsed)) {
        return 0;
    }
    // The array handed out belongs to the handle and stays valid until the next successful call or
    // the handle's release.
    handle->associated = parsed.targets;
    if (keys) {
        *keys = handle->associated.empty() ? nullptr : handle->associated.data();
    }
    return static_cast<int32_t>(handle->associated.size());
}

int32_t gdl_IsCloseFile(tagGDLHANDLE *handle, const tagGADMINCODE *adcode)
{
    if (!handle) {
        return 0;
    }
    int32_t closed = 0;
    const int32_t slot = dblpub_GetCloseFileRank(handle->rank, adcode);
    if (slot >= 0 && static_cast<size_t>(slot) < handle->files.size()) {
        destroyFile(handle->files[static_cast<size_t>(slot)]);
        closed = 1;
    }
    // The 2D loader is asked even if a guidance file was closed, since it keeps files of its own;
    // 1 is returned when a guidance file was closed, otherwise its answer.
    const int32_t other = handle->handle2d ? m2dl_IsCloseFile(handle->handle2d, adcode) : 0;
    return closed == 1 ? 1 : other;
}

int32_t gdl_FreeObject(tagGGUIDEINFOROAD *road)
{
    if (road) {
        // Clears the record only; the block it refers to belongs to the handle's ring.
        std::memset(road, 0, sizeof(*road));
    }
    return 0;
}

int32_t gdl_GetSignPost(void) { return GD_ERR_FAILED; }

static_assert(GDL_MAX_LANES == GLANE_MARK_MAX_LANES, "a lane mark holds a field for every lane of a road");

void dbguide_MarkCurrentLane(uint16_t *lanes, int32_t count, uint32_t mask)
{
    // A count outside the range marks nothing at all, rather than just the lanes that have a field
    // in the mask.
    if (!lanes || count < 1 || count > GDL_MAX_LANES) {
        return;
    }
    // Each lane takes its field's state (Engine/data/lanecodes.h): 0 keeps it
    // a lane of the route.
    for (int32_t i = 0; i < count; ++i) {
        lanes[i] = GLANE_Marked(lanes[i], GLANE_MarkState(mask, i));
    }
}
