/*
 * Finds the road links through which a POI is reached, using per-city files that stay open in the
 * slots of a file rank. A request starts in associateroad_GetLinksByPOI, which builds the area
 * mesh key; getFileInfo then finds or opens the file, and readPoiData scans the packs of the mesh
 * through selectPack and turns link numbers into object ids. Each open file remembers its last
 * mesh and pack, so a repeated request skips those directory reads. Requests share the handle's
 * read buffer and output array, so a result must be used before the next request on that handle.
 */
#include "Engine/data/associateroad.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "Engine/data/dbl_io.h"
#include "Engine/data/dblpub.h"

namespace {

// One rank slot. lastMesh names the mesh whose pack directory is loaded and packNo the pack whose
// head is loaded, -1 meaning none. packOffsets has one element more than the packs, for the end of
// the last one.
struct AssocFile {
    tagDBFILEINFO info{};
    tagDBFILEOBJECT object{};
    uint32_t poiId = 0;
    int32_t packNo = -1;
    uint32_t packFlags = 0;
    uint32_t entryCount = 0;
    uint64_t packStart = 0;
    uint32_t packLength = 0;
    int32_t lastMesh = -1;
    uint32_t packCount = 0;
    uint64_t packArea = 0;
    uint32_t packOffsets[DB_ASSOC_MAX_PACKS + 1] = {};
    uint32_t maxEntries = 0;
    uint32_t maxLinks = 0;
};

}  // namespace

struct tagDBASSOCHANDLE {
    tagDBFILERANK *rank = nullptr;
    std::vector<AssocFile> files;
    std::vector<tagGVAEOBJECTID> output;
    std::vector<uint8_t> buffer;
    int32_t packReads = 0;
};

namespace {

// Closes the files and puts the slot back to its unused state; lLastIndex gets the same -1 that a
// new handle gives its slots.
void destroyFile(AssocFile &f)
{
    dblpub_DestroyFileInfo(&f.info);
    f = AssocFile{};
    f.info.lLastIndex = -1;
}

bool readFileHead(AssocFile &f)
{
    uint32_t w[4];
    for (uint32_t i = 0; i < 4; ++i) {
        if (!navi::dbl::readU32At(f.info.pMainFile, DB_FILE_HEAD_SIZE + 4u * i, w[i])) {
            return false;
        }
    }
    // The header sizes the handle's buffers, so its counts are bounded before use: 4 MiB / 8
    // allows 524288 entries at most. The table position matters only when there are records.
    if (w[1] > DB_ASSOC_MAX_BUFFER / 8 || w[2] > DB_ASSOC_MAX_LINKS || (w[0] != 0 && w[3] < DB_FILE_HEAD_SIZE)) {
        return false;
    }
    f.info.unRecordCount = w[0];
    f.info.unTablePos = w[3];
    f.info.unOffsetRecSize = 4;
    f.info.unSubFileKind = 0;
    f.maxEntries = w[1];
    f.maxLinks = w[2];
    f.lastMesh = -1;
    f.packNo = -1;
    return true;
}

AssocFile *getFileInfo(tagDBASSOCHANDLE *h, const tagGVAEOBJECTID &key)
{
    tagDBFILEOBJECT object{};
    if (dblpub_GetFileObjectIDByAreaMeshID(DB_FILETYPE_POIROAD, &key, &object) != 0 || object.lCityIdx < 0) {
        return nullptr;
    }
    int32_t state = 0;
    const int32_t slot = dblpub_GetFileRank(h->rank, &object, &state);
    if (slot < 0 || static_cast<size_t>(slot) >= h->files.size()) {
        return nullptr;
    }
    AssocFile &f = h->files[static_cast<size_t>(slot)];
    if (state == DB_RANK_OPEN) {
        destroyFile(f);
        if (dblpub_CreateFileInfo(&f.info, &object) != 0) {
            return nullptr;
        }
        if (!readFileHead(f)) {
            destroyFile(f);
            return nullptr;
        }
        if (f.maxLinks > h->output.size()) {
            h->output.resize(f.maxLinks);
        }
        // The buffer must hold either the entry list (8 bytes each) or a link list with its count
        // (4 bytes each plus 4). For 6000 entries and 255 links that is max(48000, 1024) = 48000,
        // more than the initial 40960. Buffers grow but do not shrink, because the slots share
        // them.
        const uint64_t need = std::max<uint64_t>(8ull * f.maxEntries, 4ull * f.maxLinks + 4);
        if (need > h->buffer.size()) {
            h->buffer.resize(need);
        }
    } else if (state != DB_RANK_HIT || !f.info.pMainFile) {
        return nullptr;
    }
    // Also renewed on a hit: one city file serves many meshes, and selectPack takes the mesh
    // number from here.
    f.object = object;
    return &f;
}

bool selectPack(AssocFile &f, uint32_t pack)
{
    const int32_t mesh = static_cast<int32_t>(f.object.unCityMeshID) - 1;
    if (mesh < 0 || static_cast<uint32_t>(mesh) >= f.info.unRecordCount) {
        return false;
    }
    if (mesh != f.lastMesh) {
        // Marked as loaded before anything is read. If a read or check below fails, packCount
        // stays 0 and further requests for this mesh fail at once without touching the file.
        f.lastMesh = mesh;
        f.packCount = 0;
        f.packNo = -1;
        f.info.lLastIndex = -1;
        if (dblpub_GetMeshDataOffSet(&f.info, mesh) != 0) {
            return false;
        }
        const uint64_t at = static_cast<uint32_t>(f.info.lOffset);
        if (at < DB_FILE_HEAD_SIZE) {
            return false;
        }
        uint32_t size = 0;
        uint32_t n = 0;
        if (!navi::dbl::readU32At(f.info.pDataFile, at, size) || !navi::dbl::readU32At(f.info.pDataFile, at + 4, n) ||
            n > DB_ASSOC_MAX_PACKS) {
            return false;
        }
        uint8_t raw[4 * DB_ASSOC_MAX_PACKS];
        if (!navi::dbl::readAt(f.info.pDataFile, at + 8, raw, 4 * n)) {
            return false;
        }
        navi::dbl::ByteView v(raw, 4ull * n);
        // Offsets may not decrease or pass the block size, which keeps the length subtraction
        // below from wrapping.
        for (uint32_t i = 0; i < n; ++i) {
            v.u32(4ull * i, f.packOffsets[i]);
            if (f.packOffsets[i] > size || (i > 0 && f.packOffsets[i] < f.packOffsets[i - 1])) {
                return false;
            }
        }
        // The block size closes the list. With offsets 0 and 40 and size 100, the packs are 40 and
        // 60 bytes long.
        f.packOffsets[n] = size;
        f.packArea = at + 8 + 4ull * n;
        f.packCount = n;
    }
    if (f.packCount == 0 || pack >= f.packCount) {
        return false;
    }
    if (static_cast<int32_t>(pack) != f.packNo) {
        const uint64_t start = f.packArea + f.packOffsets[pack];
        const uint32_t length = f.packOffsets[pack + 1] - f.packOffsets[pack];
        if (length < 8 || !navi::dbl::readU32At(f.info.pDataFile, start, f.packFlags) ||
            !navi::dbl::readU32At(f.info.pDataFile, start + 4, f.entryCount)) {
            return false;
        }
        f.packNo = static_cast<int32_t>(pack);
        f.packStart = start;
        f.packLength = length;
    }
    return true;
}

int32_t readPoiData(tagDBASSOCHANDLE *h, AssocFile &f, uint32_t max)
{
    // Selecting pack 0 loads the directory of the mesh, without which packCount in the loop would
    // belong to an earlier mesh.
    if (f.poiId == 0 || !selectPack(f, 0)) {
        return 0;
    }
    for (uint32_t p = 0; p < f.packCount; ++p) {
        if (!selectPack(f, p)) {
            continue;
        }
        const uint64_t bytes = 8ull * f.entryCount;
        if (bytes > h->buffer.size() || bytes + 8 > f.packLength) {
            continue;  // entries that the buffer cannot hold: the pack is skipped
        }
        ++h->packReads;
        if (!navi::dbl::readAt(f.info.pDataFile, f.packStart + 8, h->buffer.data(), static_cast<uint32_t>(bytes))) {
            continue;
        }
        navi::dbl::ByteView entries(h->buffer.data(), bytes);
        for (uint32_t e = 0; e < f.entryCount; ++e) {
            uint32_t id = 0;
            uint32_t offset = 0;
            entries.u32(8ull * e, id);
            entries.u32(8ull * e + 4, offset);
            // The first entry with the id decides; later entries and packs are not searched, even
            // if its link list proves unreadable.
            if (id != f.poiId) {
                continue;
            }
            if (offset >= f.packLength) {
                return 0;
            }
            // The link list overwrites the entry list in the buffer, which is why id and offset
            // were copied out first. The offset counts from the pack start.
            const uint32_t length = static_cast<uint32_t>(
                std::min<uint64_t>(h->buffer.size(), static_cast<uint64_t>(f.packLength) - offset));
            if (!navi::dbl::readAt(f.info.pDataFile, f.packStart + offset, h->buffer.data(), length)) {
                return 0;
            }
            navi::dbl::ByteView links(h->buffer.data(), length);
            // Two-bit type codes: packFlags 6 (binary 0110) gives count type 1 and link type 2.
            const uint32_t countType = (f.packFlags >> 2) & 3u;
            const uint32_t linkType = f.packFlags & 3u;
            int32_t count = 0;
            uint32_t width = 0;
            if (!links.value(0, countType, count, width) || count < 0) {
                return 0;
            }
            uint64_t at = width;
            const uint32_t take = std::min<uint32_t>(static_cast<uint32_t>(count), std::min<uint32_t>(max, static_cast<uint32_t>(h->output.size())));
            int32_t written = 0;
            for (uint32_t i = 0; i < take; ++i) {
                int32_t link = 0;
                uint32_t w = 0;
                // A list that ends early still returns the links decoded so far.
                if (!links.value(at, linkType, link, w)) {
                    break;
                }
                at += w;
                // Each link takes area and mesh from the POI's own file object; only the object
                // number differs, cut to its low 24 bits.
                tagDBFILEOBJECT o = f.object;
                o.unObjectNo = static_cast<uint32_t>(link) & 0xFFFFFFu;
                dblpub_GetAreaMeshIDByFileObjectID(&o, &h->output[static_cast<size_t>(written)]);
                ++written;
            }
            return written;
        }
    }
    return 0;
}

}  // namespace

tagDBASSOCHANDLE *associateroad_CreateAssociationID(void)
{
    auto *h = new (std::nothrow) tagDBASSOCHANDLE();
    if (!h) {
        return nullptr;
    }
    h->rank = dblpub_CreateFileRank(DB_FILETYPE_POIROAD);
    if (!h->rank) {
        delete h;
        return nullptr;
    }
    h->files.resize(h->rank->unSlots);
    for (auto &f : h->files) {
        f.info.lLastIndex = -1;
    }
    h->output.resize(DB_ASSOC_OUTPUT);
    h->buffer.resize(DB_ASSOC_BUFFER);
    return h;
}

int32_t associateroad_ReleaseAssociationID(tagDBASSOCHANDLE *handle)
{
    if (!handle) {
        return 0;
    }
    for (auto &f : handle->files) {
        destroyFile(f);
    }
    dblpub_DestroyFileRank(handle->rank);
    delete handle;
    return 0;
}

int32_t associateroad_GetLinksByPOI(tagDBASSOCHANDLE *handle, const tagDBASSOCPOI *poi, tagGVAEOBJECTID **links)
{
    if (!handle || !poi) {
        return 0;
    }
    tagGVAEOBJECTID key{};
    // The low byte is replaced by level 4: 0x12345601 becomes 0x12345604, so layer 4, revision
    // 0x56, area 0x1234.
    const uint32_t word = (poi->unKeyWord & ~0xFFu) | 4u;
    key.u8LayerID = static_cast<uint8_t>(word & 0xFF);
    key.u8Rev = static_cast<uint8_t>((word >> 8) & 0xFF);
    key.u16AdareaID = static_cast<uint16_t>(word >> 16);
    key.unMeshID = poi->unMeshID;
    AssocFile *f = getFileInfo(handle, key);
    if (!f) {
        return 0;
    }
    f->poiId = poi->unPoiID;
    const int32_t n = readPoiData(handle, *f, static_cast<uint32_t>(handle->output.size()));
    // Set even when n is 0, but left untouched by the early returns above. The pointer ends with
    // the handle, or earlier if opening another file enlarges the output array.
    if (links) {
        *links = handle->output.data();
    }
    return n;
}

// Closes the file in the slot that the rank gives up for this adcode; 1 when a slot was closed, 0
// when there was none.
int32_t associateroad_IsCloseFile(tagDBASSOCHANDLE *handle, const tagGADMINCODE *adcode)
{
    if (!handle) {
        return 0;
    }
    const int32_t slot = dblpub_GetCloseFileRank(handle->rank, adcode);
    if (slot < 0 || static_cast<size_t>(slot) >= handle->files.size()) {
        return 0;
    }
    destroyFile(handle->files[static_cast<size_t>(slot)]);
    return 1;
}

int32_t associateroad_GetPackReads(const tagDBASSOCHANDLE *handle) { return handle ? handle->packReads : 0; }
