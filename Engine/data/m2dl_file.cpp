/*
 * Serves the meshes, roads, point ids and names of the 2D map through a small cache of open files
 * held in the handle. A caller first sets level, section mask and languages with
 * map2dfile_GetFileHand and fills h->current, which names the wanted object to the calls that take
 * the handle. From there control runs in steps: a rank picks the cache slot and its file is
 * opened, the level is selected, the mesh block is loaded, and one pack header is checked and
 * cached. Each step keeps its last result in the file record and drops what depended on it when it
 * changes. Data handed out mostly points into the record or the handle's buffers, so it lasts only
 * until a later read replaces it.
 */
#include "Engine/data/m2dl_file.h"

#include <algorithm>
#include <cstring>

#include "Engine/data/dbl_io.h"
#include "Engine/data/dblpub.h"
#include "Engine/frame/base/gtext.h"

namespace {

// Header of a 2D map file at offset 112.
constexpr uint32_t kMapHeaderSize = 24;
// readLevels sizes its stack buffer with this entry, the larger of the two, and tells the map
// layout from the name layout by comparing entry sizes, so the two sizes must stay different.
constexpr uint32_t kMapLevelEntry = 24;
// Header of a name file at offset 112.
constexpr uint32_t kNameHeaderSize = 32;
constexpr uint32_t kNameLevelEntry = 8;
// Levels a file may describe (a bound against corrupt counts).
constexpr uint32_t kMaxFileLevels = 16;
// Mesh block heads.
constexpr uint32_t kMapBlockHead = 16;
// Holds only the end offset and the pack count; the map's head adds the two origin words, which
// makes its 16 bytes. readBlock sizes its head buffer for the larger one.
constexpr uint32_t kNameBlockHead = 8;
// Largest mesh block read (its packs).
constexpr uint64_t kMaxBlockBytes = 0x40000000ull;

using navi::dbl::ByteView;
using navi::dbl::readAt;

// Turns a width code into bytes: 3 stands for four bytes, while 0, 1 and 2 are already the byte
// count, 0 meaning that the field is not stored.
uint32_t widthBytes(uint32_t code) { return code == 3 ? 4u : code; }

// Only the two low bits count, so callers may pass the whole flags word: flags of 6 have low bits
// 2 and give records of 6 bytes.
uint32_t offsetRecordSize(uint32_t kind)
{
    switch (kind & 3u) {
    case 1: return 5;
    case 2: return 6;
    case 3: return 8;
    default: return 4;
    }
}

// Returns the record to its initial state, which also clears tried. A caller that closes after a
// failed open must set tried again, or the bad file would be opened on every request.
void closeMap(M2dMapFile &m)
{
    if (m.companion) {
        Gfclose(m.companion);
    }
    if (m.open) {
        dblpub_DestroyFileInfo(&m.info);
    }
    m = M2dMapFile{};
}

void closeName(M2dNameFile &n)
{
    if (n.open) {
        dblpub_DestroyFileInfo(&n.info);
    }
    n = M2dNameFile{};
}

// Reads the level table of an open file: count entries of entrySize at pos.
bool readLevels(tagDBFILEINFO &info, uint32_t count, uint32_t pos, uint32_t entrySize, std::vector<M2dLevel> &out)
{
    // The upper bound also protects raw below, which has room for kMaxFileLevels entries and no
    // more.
    if (count == 0 || count > kMaxFileLevels) {
        return false;
    }
    uint8_t raw[kMaxFileLevels * kMapLevelEntry];
    if (!readAt(info.pMainFile, pos, raw, count * entrySize)) {
        return false;
    }
    ByteView v(raw, count * entrySize);
    out.assign(count, {});
    for (uint32_t k = 0; k < count; ++k) {
        const uint64_t e = static_cast<uint64_t>(k) * entrySize;
        if (entrySize == kMapLevelEntry) {
            v.u32(e + 8, out[k].meshCount);
            v.u32(e + 16, out[k].triangleLists);
            v.u32(e + 20, out[k].tablePos);
            // One level with too large a list count rejects the whole table, and with it the file.
            if (out[k].triangleLists > M2DL_MAX_TRIANGLE_LISTS) {
                return false;
            }
        } else {
            v.u32(e, out[k].meshCount);
            v.u32(e + 4, out[k].tablePos);
        }
    }
    return true;
}

// Points the file record at the level of its file object.
bool selectLevel(tagDBFILEINFO &info, const std::vector<M2dLevel> &levels, uint32_t base, uint32_t level,
                 uint32_t &current)
{
    // Staying on the same level keeps the file record's lookup state, so repeated requests for one
    // level cost nothing.
    if (level == current) {
        return true;
    }
    // The first comparison must come first, since level - base would wrap around for a level below
    // base. With base 2 and three levels in the file, levels 2 to 4 pass and map to entries 0 to
    // 2.
    if (level < base || level - base >= levels.size()) {
        return false;
    }
    const M2dLevel &l = levels[level - base];
    info.unRecordCount = l.meshCount;
    info.unTablePos = l.tablePos;
    // The last index and offset were found in another level's table and must not be taken for a
    // hit in this one.
    info.lLastIndex = -1;
    info.lOffset = 0;
    current = level;
    return true;
}

// A negative member index means that no pack was named, and pack 0 is used.
uint32_t packIndexOf(const tagDBFILEOBJECT &o) { return o.lMemberIdx < 0 ? 0u : static_cast<uint32_t>(o.lMemberIdx); }

// Makes the read buffer at least size bytes; false when it cannot grow.
bool reserve(std::vector<uint8_t> &buffer, uint64_t size)
{
    if (size > 0x40000000ull) {
        return false;
    }
    // The buffer only grows, so one handle reuses its largest size. Growing may move the storage,
    // so pointers taken from the buffer earlier are no longer valid after this call.
    if (buffer.size() < size) {
        try {
            buffer.resize(static_cast<size_t>(size));
        } catch (...) {
            return false;
        }
    }
    return true;
}

// Reads a mesh block head, its pack starts and, in one piece, its packs (as
// much of them as the file holds); shared by both file kinds.
bool readBlock(tagDBFILEINFO &info, uint32_t meshNumber, uint32_t headSize, uint32_t &packCount, uint32_t *starts,
               uint64_t &dataPos, int32_t &blockIndex, std::vector<uint8_t> &packs, int32_t *originX,
               int32_t *originY)
{
    // Mesh numbers count from 1, table indexes from 0. Ruling out 0 here keeps the subtraction
    // below from wrapping.
    if (meshNumber == 0 || meshNumber > info.unRecordCount) {
        return false;
    }
    const int32_t index = static_cast<int32_t>(meshNumber - 1);
    // The block is already loaded. Both values are tested because a failed read leaves dataPos at
    // 0.
    if (index == blockIndex && dataPos != 0) {
        return true;
    }
    // The old block is forgotten before anything is read, and blockIndex is set again only at the
    // very end, so a failure halfway never looks like a loaded block.
    blockIndex = -1;
    dataPos = 0;
    packs.clear();
    if (dblpub_GetMeshDataOffSet(&info, index) != 0 || info.lOffset <= 0) {
        return false;
    }
    const uint64_t at = static_cast<uint64_t>(info.lOffset);
    uint8_t head[kMapBlockHead];
    if (!readAt(info.pDataFile, at, head, headSize)) {
        return false;
    }
    ByteView hv(head, headSize);
    uint32_t end = 0;
    uint32_t count = 0;
    hv.u32(0, end);
    hv.u32(4, count);
    // The bound on count keeps the reads into raw and the writes to starts, which has one entry
    // more than M2DL_MAX_PACKS, inside their arrays.
    if (count < 1 || count > M2DL_MAX_PACKS) {
        return false;
    }
    if (originX && originY) {
        hv.i32(8, *originX);
        hv.i32(12, *originY);
    }
    uint8_t raw[4 * M2DL_MAX_PACKS];
    if (!readAt(info.pDataFile, at + headSize, raw, 4 * count)) {
        return false;
    }
    ByteView sv(raw, 4 * count);
    for (uint32_t k = 0; k < count; ++k) {
        sv.u32(4ull * k, starts[k]);
        // Starts count from the first byte after the start table, must not fall, and must not pass
        // end. This lets callers subtract neighbouring starts without wrapping.
        if (starts[k] > end || (k > 0 && starts[k] < starts[k - 1])) {
            return false;
        }
    }
    // The extra entry closes the last pack, so the size of pack k is starts[k + 1] - starts[k] for
    // every k without a special case.
    starts[count] = end;
    // The packs, as much of them as the file holds.
    const uint64_t from = at + headSize + 4ull * count;
    // A short file does not fail the block; only the bytes present are loaded. With a block at
    // 1000, a head of 16 and 3 packs, the packs begin at 1028; if end is 600 and the file is 1500
    // bytes long, 472 bytes are held, and packBytes gives null for a pack that ends after 472.
    const int32_t length = Gflength(info.pDataFile);
    const uint64_t held = length < 0 || from > static_cast<uint64_t>(length)
                              ? 0
                              : std::min<uint64_t>(end, static_cast<uint64_t>(length) - from);
    if (held > kMaxBlockBytes || !reserve(packs, held) ||
        (held != 0 && navi::dbl::readUpTo(info.pDataFile, from, packs.data(), static_cast<uint32_t>(held)) != held)) {
        packs.clear();
        return false;
    }
    packCount = count;
    dataPos = from;
    blockIndex = index;
    return true;
}

// The bytes of pack k of a block read by readBlock; null when the file does
// not hold all of them.
const uint8_t *packBytes(const std::vector<uint8_t> &packs, const uint32_t *starts, uint32_t k)
{
    return starts[k + 1] <= packs.size() ? packs.data() + starts[k] : nullptr;
}

// The language slot pair of a name cache slot.
M2dNameFile *nameRecord(tagM2DHANDLE *h, uint32_t offset, int32_t slot, int32_t which)
{
    // Each slot owns two neighbouring records, and the slots of level 1 come before the others.
    // With an offset of 4, slot 1 and language 1 the index is 2 * (4 + 1) + 1 = 11.
    const size_t i = 2 * (static_cast<size_t>(offset) + static_cast<size_t>(slot)) + static_cast<size_t>(which);
    return i < h->names.size() ? &h->names[i] : nullptr;
}

}  // namespace

void map2dfile_GetFileHand(tagM2DHANDLE *h, int32_t level, uint32_t sections, const int32_t languages[2])
{
    const bool languageChanged = languages[0] != h->languages[0] || languages[1] != h->languages[1];
    // Name records are filed by language position, not by language, so files opened for the old
    // pair have to go before the new pair is stored.
    if (languageChanged) {
        map2dfile_ClearNameFiles(h);
        h->languages[0] = languages[0];
        h->languages[1] = languages[1];
    }
    // Level 0 leaves the file types and the grid of the previous level in place. A changed
    // language passes even at the same level, because the name file types depend on it.
    if (level != 0 && (languageChanged || level != h->level)) {
        const bool first = level == 1;
        const uint32_t column = first ? M2DL_NAME_COLUMN_L1 : M2DL_NAME_COLUMN;
        h->mapType = first ? M2DL_TYPE_MAP_L1 : M2DL_TYPE_MAP;
        h->companionType = first ? M2DL_TYPE_COMPANION_L1 : M2DL_TYPE_COMPANION;
        h->baseLevel = first ? 1 : 2;
        h->nameTypes[0] = dblpub_GetLanguageFileType(languages[0], static_cast<int32_t>(column));
        h->nameTypes[1] = dblpub_GetLanguageFileType(languages[1], static_cast<int32_t>(column));
        h->level1 = first;
        h->level = level;
        h->grid = tagDBLAYERGRID{};
        dblpub_GetLayerGridInfo(level, &h->grid);
    }
    h->sections = sections;
    // The companion type is set anew on each call, even when the level stays, since the mask may
    // gain or lose the triangles between calls. Type 0 keeps map2dfile_GetMapFileInfo from opening
    // a companion file.
    if (!(sections & M2DL_SECTION_TRIANGLES)) {
        h->companionType = 0;
    } else if (h->level >= 1) {
        h->companionType = h->level1 ? M2DL_TYPE_COMPANION_L1 : M2DL_TYPE_COMPANION;
    }
}

// Gives the open map file for h->current with its level selected, or null. Of h->current the
// caller supplies the area, layer and mesh; the file type and directory level are filled in here
// from what map2dfile_GetFileHand chose.
M2dMapFile *map2dfile_GetMapFileInfo(tagM2DHANDLE *h)
{
    if (!h || (h->sections & 0x7Fu) == 0 || h->mapType == 0) {
        return nullptr;
    }
    h->current.unFileType = h->mapType;
    h->current.unDirLevel = 0;
    tagDBFILERANK *rank = h->ranks[h->level1 ? 0 : 1];
    int32_t state = DB_RANK_UNAVAILABLE;
    const int32_t slot = dblpub_GetFileRank(rank, &h->current, &state);
    // Both level groups share h->maps: level 1 takes the first slots1 entries, the higher levels
    // those after them, while each rank counts its slots from 0.
    const uint32_t offset = h->level1 ? 0 : h->slots1;
    if (state == DB_RANK_UNAVAILABLE || slot < 0 || offset + static_cast<uint32_t>(slot) >= h->maps.size()) {
        return nullptr;
    }
    M2dMapFile &m = h->maps[offset + static_cast<uint32_t>(slot)];
    // The rank has given the slot to a file that is not open yet, so whatever the slot held before
    // is closed first.
    if (state == DB_RANK_OPEN) {
        closeMap(m);
    }
    if (!m.open) {
        // An open that failed once is not tried again until the slot is closed or given to another
        // file, which spares a disk access for each request to a missing file.
        if (m.tried) {
            return nullptr;
        }
        m.tried = true;
        tagDBFILEOBJECT o = h->current;
        if (dblpub_CreateFileInfo(&m.info, &o) != 0) {
            return nullptr;
        }
        // Set before the header is read, because closeMap destroys the file info only when open is
        // true.
        m.open = true;
        uint8_t raw[kMapHeaderSize];
        uint32_t count = 0;
        uint32_t flags = 0;
        uint32_t levelPos = 0;
        ByteView v(raw, kMapHeaderSize);
        if (!readAt(m.info.pMainFile, DB_FILE_HEAD_SIZE, raw, kMapHeaderSize) || !v.u32(0, count) ||
            !v.u32(8, m.info.unNameRecSize) || !v.u32(12, flags) || !v.u32(16, levelPos) ||
            !v.u32(20, m.info.unNameTablePos) || !readLevels(m.info, count, levelPos, kMapLevelEntry, m.levels)) {
            closeMap(m);
            // closeMap has just cleared this mark, and it is needed to remember the failure.
            m.tried = true;
            return nullptr;
        }
        m.info.unSubFileKind = flags & 3u;
        m.info.unOffsetRecSize = offsetRecordSize(flags);
        m.baseLevel = h->baseLevel;
        m.level = 0;
    }
    // Done outside the opening branch, so a map file opened without triangles gets its companion
    // once a later mask asks for them. Failing to open it is no error here; the triangle section
    // is then dropped when a pack is read.
    if (h->companionType != 0 && !m.companion) {
        tagDBFILEOBJECT c = h->current;
        c.unFileType = h->companionType;
        c.unDirLevel = 0;
        GCHAR path[GMAX_PATH];
        if (dblpub_GetFileNameByAreaMeshID(&c, path) == 0) {
            m.companion = Gfopen(path, GSTR(u"rb"));
        }
    }
    m.sections = h->sections;
    const uint32_t before = m.level;
    if (!selectLevel(m.info, m.levels, m.baseLevel, h->current.stKey.u8LayerID, m.level)) {
        return nullptr;
    }
    // Block indexes count within one level, so index 5 of level 2 and index 5 of level 3 are
    // different meshes. Without this reset readBlock would return the old block as a hit.
    if (before != m.level) {
        m.blockIndex = -1;
        m.dataPos = 0;
        m.pack = -1;
    }
    if (m.level != 0 && m.level - m.baseLevel < m.levels.size()) {
        m.triangleLists = m.levels[m.level - m.baseLevel].triangleLists;
        h->triangleLists = m.triangleLists;
    }
    // map2dfile_GetMapPackOff takes the mesh number from this copy, so the record must be fetched
    // again through this method after h->current changes.
    m.object = h->current;
    return &m;
}

M2dNameFile *map2dfile_GetNameFileInfo(tagM2DHANDLE *h, int32_t which)
{
    if (!h || !(h->sections & M2DL_SECTION_NAMES) || which < 0 || which > 1 || h->nameTypes[which] == 0) {
        return nullptr;
    }
    // Works on a copy so that h->current keeps the map file's type, which the map reads rely on.
    tagDBFILEOBJECT o = h->current;
    o.unFileType = h->nameTypes[which];
    o.unDirLevel = 0;
    tagDBFILERANK *rank = h->ranks[h->level1 ? 2 : 3];
    int32_t state = DB_RANK_UNAVAILABLE;
    const int32_t slot = dblpub_GetFileRank(rank, &o, &state);
    const uint32_t offset = h->level1 ? 0 : h->slots1;
    M2dNameFile *n = state == DB_RANK_UNAVAILABLE || slot < 0 ? nullptr : nameRecord(h, offset, slot, which);
    if (!n) {
        return nullptr;
    }
    // One rank slot covers both languages, so both records are closed when it changes hands;
    // otherwise the other language would go on with the file the slot held before.
    if (state == DB_RANK_OPEN) {
        closeName(*nameRecord(h, offset, slot, 0));
        closeName(*nameRecord(h, offset, slot, 1));
    }
    if (!n->open) {
        if (n->tried) {
            return nullptr;
        }
        n->tried = true;
        if (dblpub_CreateFileInfo(&n->info, &o) != 0) {
            return nullptr;
        }
        n->open = true;
        uint8_t raw[kNameHeaderSize];
        ByteView v(raw, kNameHeaderSize);
        uint32_t count = 0;
        uint32_t flags = 0;
        uint32_t levelPos = 0;
        if (!readAt(n->info.pMainFile, DB_FILE_HEAD_SIZE, raw, kNameHeaderSize) || !v.u32(4, n->largestRecord) ||
            !v.u32(8, count) || !v.u32(12, n->info.unNameRecSize) || !v.u32(20, flags) || !v.u32(24, levelPos) ||
            !v.u32(28, n->info.unNameTablePos) || !readLevels(n->info, count, levelPos, kNameLevelEntry, n->levels)) {
            closeName(*n);
            n->tried = true;
            return nullptr;
        }
        n->info.unSubFileKind = flags & 3u;
        n->info.unOffsetRecSize = offsetRecordSize(flags);
        n->baseLevel = h->baseLevel;
        // Kept in the record because the name decoder needs the language of the file being read.
        n->language = static_cast<uint32_t>(h->languages[which]);
    }
    const uint32_t before = n->level;
    if (!selectLevel(n->info, n->levels, n->baseLevel, h->current.stKey.u8LayerID, n->level)) {
        return nullptr;
    }
    // The same rule as for the map file: block and pack indexes have no meaning in another level.
    if (before != n->level) {
        n->blockIndex = -1;
        n->dataPos = 0;
        n->pack = -1;
    }
    return n;
}

// Loads the block of the mesh in m->object. A repeated call for the same mesh is answered by
// readBlock without file access, so the pack readers can call this each time.
int32_t map2dfile_GetMapPackOff(M2dMapFile *m)
{
    const int32_t previous = m ? m->blockIndex : -1;
    if (!m || !readBlock(m->info, m->object.unCityMeshID, kMapBlockHead, m->packCount, m->starts, m->dataPos,
                         m->blockIndex, m->packs, &m->originX, &m->originY)) {
        if (m) {
            m->dataPos = 0;
            m->pack = -1;
        }
        return GD_ERR_FAILED;
    }
    if (previous != m->blockIndex) {
        m->pack = -1;  // the cached header belongs to another mesh
    }
    return 0;
}

int32_t map2dfile_GetNamePackOff(M2dNameFile *n, uint32_t meshNumber)
{
    if (!n) {
        return GD_ERR_FAILED;
    }
    const int32_t previous = n->blockIndex;
    if (!readBlock(n->info, meshNumber, kNameBlockHead, n->packCount, n->starts, n->dataPos, n->blockIndex, n->packs,
                   nullptr, nullptr)) {
        n->pack = -1;
        return GD_ERR_FAILED;
    }
    // Pack numbers start again at 0 in each mesh, so a cached pack 0 must not be taken for pack 0
    // of the new mesh.
    if (previous != n->blockIndex) {
        n->pack = -1;
    }
    return 0;
}

// Checks and caches the header of one pack, then works out the section sizes for the current mask.
// It loads the block itself, so it needs only a record from map2dfile_GetMapFileInfo.
int32_t map2dfile_GetMapPackInfo(M2dMapFile *m, uint32_t pack)
{
    if (map2dfile_GetMapPackOff(m) != 0 || pack >= m->packCount) {
        return GD_ERR_FAILED;
    }
    tagM2DPACKHEADER &hd = m->header;
    if (m->pack != static_cast<int32_t>(pack)) {
        // Cleared before the header is overwritten, so a header that fails a check below is not
        // taken as cached next time.
        m->pack = -1;
        const uint32_t size = m->starts[pack + 1] - m->starts[pack];
        if (size < M2DL_PACK_HEADER_SIZE) {
            return GD_ERR_FAILED;
        }
        const uint64_t pos = m->dataPos + m->starts[pack];
        // The whole pack must lie inside the file before anything is sized from it.
        const uint8_t *raw = packBytes(m->packs, m->starts, pack);
        if (!raw) {
            return GD_ERR_FAILED;
        }
        ByteView v(raw, M2DL_PACK_HEADER_SIZE);
        for (uint32_t k = 0; k < M2DL_PACK_HEADER_WORDS; ++k) {
            v.u32(4ull * k, hd.w[k]);
        }
        // Section starts must rise inside the pack, after the header.
        if (hd.w[0] < M2DL_PACK_HEADER_SIZE || hd.w[5] > size) {
            return GD_ERR_FAILED;
        }
        for (uint32_t k = 0; k < 5; ++k) {
            if (hd.w[k + 1] < hd.w[k]) {
                return GD_ERR_FAILED;
            }
        }
        hd.lOriginX = m->originX;
        hd.lOriginY = m->originY;
        hd.unLevel = m->level;
        hd.unPackIndex = pack;
        hd.unPos = static_cast<uint32_t>(pos);
        hd.unSize = size;
        // A property record has 12 fixed bytes and an optional field: with width code 3 it takes
        // 12 + 4 = 16 bytes, with code 0 just 12.
        hd.unPropSize = 12 + widthBytes(DBM2DL_GetSaveFlg(hd.w[7], 16));
        m->pack = static_cast<int32_t>(pack);
    }
    // Outside the cache test on purpose: the mask may have changed, and
    // map2dfile_ReadPackDataFromMapFile may have set the size of section 6 to 0. Section k runs
    // from w[k] to w[k + 1], so starts of 120 and 320 give 200 bytes, or 0 when its bit is not
    // set.
    for (uint32_t k = 0; k < 5; ++k) {
        hd.aunSection[k] = (m->sections & (1u << k)) ? hd.w[k + 1] - hd.w[k] : 0;
    }
    // Section 5 has no following start and runs to the end of the pack. The size of section 6
    // comes from a word of its own, as its data lies in the companion file.
    hd.aunSection[5] = (m->sections & M2DL_SECTION_PROPS) ? hd.unSize - hd.w[5] : 0;
    hd.aunSection[6] = (m->sections & M2DL_SECTION_TRIANGLES) ? hd.w[21] : 0;
    return 0;
}

// Unlike the map version this does not load the block, so map2dfile_GetNamePackOff must have
// succeeded for the mesh first. The pack pointer it stores refers to n->packs and ends with the
// next block load.
int32_t map2dfile_GetNamePackInfo(M2dNameFile *n, uint32_t pack)
{
    if (!n || pack >= n->packCount) {
        return GD_ERR_FAILED;
    }
    if (n->pack == static_cast<int32_t>(pack)) {
        return 0;
    }
    n->pack = -1;
    const uint32_t size = n->starts[pack + 1] - n->starts[pack];
    const uint8_t *raw = packBytes(n->packs, n->starts, pack);
    // The first eight bytes are the record count and the unit count read below.
    if (size < 8 || !raw) {
        return GD_ERR_FAILED;
    }
    n->count = navi::dbl::le32(raw);
    n->units = navi::dbl::le32(raw + 4);
    n->packPos = n->dataPos + n->starts[pack];
    n->packData = raw;
    n->packSize = size;
    n->pack = static_cast<int32_t>(pack);
    return 0;
}

uint32_t map2dfile_GetMeshBufSizeStat(tagM2DHANDLE *h, tagGMESHSTAT *stat)
{
    M2dMapFile *m = map2dfile_GetMapFileInfo(h);
    if (!m || map2dfile_GetMapPackOff(m) != 0) {
        return 0;
    }
    for (uint32_t k = 0; k < m->packCount; ++k) {
        if (map2dfile_GetMapPackInfo(m, k) == 0) {
            DBM2DL_GetMapPackInfoStat(stat, &m->header);
        }
    }
    // List counts belong to the level, not to a pack, so the largest one is kept instead of a sum.
    if (m->triangleLists > stat->unTriangleLists) {
        stat->unTriangleLists = m->triangleLists;
    }
    uint32_t packs = m->packCount;
    M2dNameFile *n = map2dfile_GetNameFileInfo(h, 0);
    if (n && map2dfile_GetNamePackOff(n, h->current.unCityMeshID) == 0) {
        for (uint32_t k = 0; k < n->packCount; ++k) {
            if (map2dfile_GetNamePackInfo(n, k) == 0) {
                DBM2DL_GetNamePackInfoStat(stat, n->count, n->units, n->packSize);
            }
        }
        if (n->packCount > packs) packs = n->packCount;
    }
    return packs;
}

// Fills sec with pointers and sizes for the pack whose header is cached, so
// map2dfile_GetMapPackInfo must have succeeded just before. Sections 0 to 5 point into the loaded
// block, section 6 into h->readBuffer; nothing in sec is owned by the caller.
int32_t map2dfile_ReadPackDataFromMapFile(tagM2DHANDLE *h, M2dMapFile *m, tagM2DSECTIONS *sec)
{
    tagM2DPACKHEADER &hd = m->header;
    // Section 6 only when the companion file holds it.
    if (hd.aunSection[6] != 0) {
        // The length is asked for once per companion; -1 means not yet known.
        if (m->companion && m->companionLength < 0) {
            m->companionLength = Gflength(m->companion);
        }
        const int32_t length = m->companion ? m->companionLength : -1;
        // One operand is widened to 64 bits so that offset plus size cannot wrap and pass the
        // test.
        if (length < 0 || static_cast<uint64_t>(hd.w[6]) + hd.aunSection[6] > static_cast<uint64_t>(length)) {
            hd.aunSection[6] = 0;
        }
    }
    // Sections 0 to 5 lie in the pack, which the block holds (its header was
    // read from it and its section starts checked against its size).
    const uint8_t *pack =
        m->pack >= 0 && static_cast<uint32_t>(m->pack) < m->packCount
            ? packBytes(m->packs, m->starts, static_cast<uint32_t>(m->pack))
            : nullptr;
    if (!pack || !reserve(h->readBuffer, hd.aunSection[6])) {
        return GD_ERR_FAILED;
    }
    std::memset(sec, 0, sizeof(*sec));
    for (uint32_t k = 0; k < 6; ++k) {
        if (hd.aunSection[k] != 0) {
            sec->apData[k] = pack + hd.w[k];
            sec->aunSize[k] = hd.aunSection[k];
        }
    }
    // If this read fails, section 6 keeps the null pointer and zero size from the memset, and the
    // pack is still used without its triangles.
    if (hd.aunSection[6] != 0 && m->companion &&
        readAt(m->companion, hd.w[6], h->readBuffer.data(), hd.aunSection[6])) {
        sec->apData[6] = h->readBuffer.data();
        sec->aunSize[6] = hd.aunSection[6];
    }
    return 0;
}

// Decodes the whole current mesh into reader, pack by pack. Map pack k is paired with name pack k
// of the first language; without a name file or a matching pack the mesh is still delivered, only
// without those names.
int32_t map2dfile_ReadMeshData(tagM2DHANDLE *h, tagGMESHREADER *reader)
{
    M2dMapFile *m = map2dfile_GetMapFileInfo(h);
    if (!m || map2dfile_GetMapPackOff(m) != 0) {
        return GD_ERR_FAILED;
    }
    reader->unTriangleLists = m->triangleLists;
    reader->unRegionIdx = h->current.unRegionIdx;
    M2dNameFile *n = map2dfile_GetNameFileInfo(h, 0);
    const bool names = n && map2dfile_GetNamePackOff(n, h->current.unCityMeshID) == 0;
    const uint32_t packs = m->packCount;
    for (uint32_t k = 0; k < packs; ++k) {
        tagM2DSECTIONS sec;
        if (map2dfile_GetMapPackInfo(m, k) != 0 || map2dfile_ReadPackDataFromMapFile(h, m, &sec) != 0) {
            continue;  // a pack that cannot be read is skipped
        }
        DBM2DL_ParsePackMapData(reader, &m->header, &sec);
        if (names && map2dfile_GetNamePackInfo(n, k) == 0) {
            DBM2DL_ParsePackName(reader, n->packData, n->packSize, static_cast<int32_t>(n->language));
        }
        // Must come before the next turn of the loop, which overwrites m->header with the
        // following pack's header.
        DBM2DL_RetSetMeshData(reader, &m->header, &h->current);
    }
    return 0;
}

namespace {

// Bytes [at, at + length) (file offsets) of the current pack, copied from the
// mesh's block, which holds every pack of the mesh once its pack table is
// read: a road's records need no file read of their own.
bool copyFromPack(const M2dMapFile *m, uint64_t at, void *out, uint64_t length)
{
    const tagM2DPACKHEADER &hd = m->header;
    if (m->pack < 0 || static_cast<uint32_t>(m->pack) >= m->packCount || at < hd.unPos) {
        return false;
    }
    const uint8_t *pack = packBytes(m->packs, m->starts, static_cast<uint32_t>(m->pack));
    const uint64_t offset = at - hd.unPos;
    // The offset is tested first so that unSize - offset cannot wrap, and comparing the length
    // with that remainder avoids a sum that could overflow.
    if (!pack || offset > hd.unSize || length > hd.unSize - offset) {
        return false;
    }
    std::memcpy(out, pack + offset, length);
    return true;
}

}  // namespace

// Looks up property record h->current.unObjectNo of the current pack, and from it the place of the
// road itself. Road starts are stored but lengths are not, so the length is the distance to the
// next road's start.
uint32_t map2dfile_ReadRoadProdFromMapFile(tagM2DHANDLE *h, tagGMESHROADPROP *prop, uint32_t *length)
{
    M2dMapFile *m = map2dfile_GetMapFileInfo(h);
    if (!m || map2dfile_GetMapPackInfo(m, packIndexOf(h->current)) != 0) {
        return 0;
    }
    const tagM2DPACKHEADER &hd = m->header;
    const uint32_t number = h->current.unObjectNo;
    // Object numbers count from 1, and w[13] is the number of property records.
    if (number == 0 || number > hd.w[13]) {
        return 0;
    }
    const uint32_t size = hd.unPropSize;
    // With a pack at 1000, w[5] of 400 and records of 13 bytes, record 3 begins at 1000 + 400 + 2
    // * 13 = 1426.
    const uint64_t at = static_cast<uint64_t>(hd.unPos) + hd.w[5] + static_cast<uint64_t>(size) * (number - 1);
    uint8_t raw[2 * 16];
    const bool last = number == hd.w[13];
    // The record and, unless it is the last, the next (for the length).
    const uint64_t packEnd = static_cast<uint64_t>(hd.unPos) + hd.unSize;
    const uint32_t want = last ? size : 2 * size;
    if (at + want > packEnd || !copyFromPack(m, at, raw, want)) {
        return 0;
    }
    if (DBM2DL_ParseRoadProd(prop, raw, size, DBM2DL_GetSaveFlg(hd.w[7], 16)) != 0) {
        return 0;
    }
    // The parsed width is replaced by the value that dblpub_GetRoadWidth gives for it in the
    // current region.
    prop->ucWidth = static_cast<uint8_t>(dblpub_GetRoadWidth(static_cast<int32_t>(h->current.unRegionIdx), prop->ucWidth));
    ByteView v(raw, want);
    uint32_t start = 0;
    v.u32(4, start);
    uint32_t end = hd.w[1];  // the end of section 0
    if (!last) {
        v.u32(size + 4, end);
    }
    // The road must lie inside section 0 and have at least one byte, so an empty road counts as a
    // failure.
    if (start < hd.w[0] || end > hd.w[1] || end <= start) {
        return 0;
    }
    if (length) {
        *length = end - start;
    }
    return hd.unPos + start;
}

// Reads properties, shape and, for direction 0 or 1, the lanes of one road. The shape is decoded
// into h->roadBuffer and the lanes are kept in h->lanes, so the next road read on the same handle
// overwrites both.
int32_t map2dfile_ReadRoadFromMapFile(tagM2DHANDLE *h, int32_t direction, tagGMESHROAD *road, uint32_t *nameNumber)
{
    uint32_t length = 0;
    const uint32_t pos = map2dfile_ReadRoadProdFromMapFile(h, &road->stProp, &length);
    // Finds the same record again, as h->current has not changed; its cached pack is the one that
    // pos lies in.
    M2dMapFile *m = pos != 0 ? map2dfile_GetMapFileInfo(h) : nullptr;
    if (!m || length == 0) {
        return GD_ERR_FAILED;
    }
    // Raw record first, the decoded output after it.
    const uint64_t rawSize = (static_cast<uint64_t>(length) + 3) & ~3ull;
    // The raw size is rounded up so that the output starts at a multiple of four. A road of 10
    // bytes takes 12, and the total is 12 + 120 + 64 = 196 bytes, of which 184 are for output.
    const uint64_t total = rawSize + 12ull * length + 64;
    if (!reserve(h->roadBuffer, total) || !copyFromPack(m, pos, h->roadBuffer.data(), length)) {
        return GD_ERR_FAILED;
    }
    uint8_t lanes[2][M2DL_LANE_STRING];
    if (DBM2DL_SetRoadLine(&road->stLine, &m->header, h->roadBuffer.data(), length, h->roadBuffer.data() + rawSize,
                           static_cast<uint32_t>(total - rawSize), lanes[0], lanes[1], nameNumber) != 0) {
        return GD_ERR_FAILED;
    }
    road->unLaneCount = 0;
    road->psLanes = nullptr;
    if (direction == 0 || direction == 1) {
        const uint8_t *s = lanes[direction];
        const size_t n = std::strlen(reinterpret_cast<const char *>(s));
        if (n > 0) {
            h->lanes.assign(n, 0);
            for (size_t i = 0; i < n; ++i) {
                // Going through int8_t keeps the sign: a byte of 0xFF becomes -1, not 255.
                h->lanes[i] = static_cast<int16_t>(static_cast<int8_t>(s[i]));
            }
            road->unLaneCount = static_cast<uint32_t>(n);
            road->psLanes = h->lanes.data();
        }
    }
    return 0;
}

// Reads the id of point h->current.unObjectNo from section 3, an array of fixed-width integers.
// The result 0 means failure as well as a stored 0.
uint32_t map2dfile_ReadPointIDFromMapFile(tagM2DHANDLE *h)
{
    M2dMapFile *m = map2dfile_GetMapFileInfo(h);
    if (!m || map2dfile_GetMapPackInfo(m, packIndexOf(h->current)) != 0) {
        return 0;
    }
    const tagM2DPACKHEADER &hd = m->header;
    const uint32_t number = h->current.unObjectNo;
    const uint32_t width = widthBytes(DBM2DL_GetSaveFlg(hd.w[7], 18));
    if (number == 0 || number > hd.w[16] || width == 0) {
        return 0;
    }
    // With w[3] of 800 and a width of 2, point 5 lies at 800 + 2 * 4 = 808 within the pack, and
    // the entry must end before section 4 begins.
    const uint64_t at = static_cast<uint64_t>(hd.w[3]) + static_cast<uint64_t>(width) * (number - 1);
    if (at + width > hd.w[4]) {
        return 0;
    }
    uint8_t raw[4] = {};
    if (!copyFromPack(m, hd.unPos + at, raw, width)) {
        return 0;
    }
    uint32_t v = 0;
    for (uint32_t i = 0; i < width; ++i) {
        // The low byte comes first: the bytes 34 12 (hex) give 0x1234, or 4660.
        v |= static_cast<uint32_t>(raw[i]) << (8 * i);
    }
    return v;
}

// Decodes name number of the current pack into text and returns the decoder's result, or 0. It has
// no size for text, so the caller must provide enough room, as map2dfile_ReadName does.
int32_t map2dfile_ReadRecordFromNameFile(tagM2DHANDLE *h, M2dNameFile *n, uint32_t number, GCHAR *text)
{
    if (!n || map2dfile_GetNamePackOff(n, h->current.unCityMeshID) != 0 ||
        map2dfile_GetNamePackInfo(n, packIndexOf(h->current)) != 0) {
        return 0;
    }
    if (number == 0 || number > n->count) {
        return 0;
    }
    uint32_t start = 0;
    uint32_t end = n->packSize;
    // The start table follows the two leading words, so the entry of name 1 is at 8 and that of
    // name 3 at 16. A name ends where the next one starts; the last has no next entry and keeps
    // the pack size as its end.
    if (!navi::dbl::readU32At(n->info.pDataFile, n->packPos + 4 + 4ull * number, start) ||
        (number < n->count && !navi::dbl::readU32At(n->info.pDataFile, n->packPos + 8 + 4ull * number, end))) {
        return 0;
    }
    // The last test keeps the record within raw; the others reject empty records and those that
    // run past the pack.
    if (end <= start || end > n->packSize || end - start > M2DL_MAX_NAME_RECORD) {
        return 0;
    }
    uint8_t raw[M2DL_MAX_NAME_RECORD];
    if (!readAt(n->info.pDataFile, n->packPos + start, raw, end - start)) {
        return 0;
    }
    return DBM2DL_ParseName(text, raw, end - start, static_cast<int32_t>(n->language));
}

// Tries the first language and falls back to the second when that gives no text. The text lies in
// h->readBuffer, which the next name read or a pack read with triangles overwrites.
int32_t map2dfile_ReadName(tagM2DHANDLE *h, const GCHAR **text)
{
    if (!reserve(h->readBuffer, 2 * M2DL_MAX_NAME_UNITS * sizeof(GCHAR))) {
        return 0;
    }
    GCHAR *out = reinterpret_cast<GCHAR *>(h->readBuffer.data());
    for (int32_t which = 0; which < 2; ++which) {
        M2dNameFile *n = map2dfile_GetNameFileInfo(h, which);
        const int32_t bytes = map2dfile_ReadRecordFromNameFile(h, n, h->current.unObjectNo, out);
        if (bytes > 0) {
            if (text) *text = out;
            return bytes;
        }
    }
    return 0;
}

void map2dfile_ClearNameFiles(tagM2DHANDLE *h)
{
    for (M2dNameFile &n : h->names) {
        closeName(n);
    }
    // The ranks are emptied together with the records, so that no rank goes on listing files whose
    // records are closed.
    dblpub_ClearFileRank(h->ranks[2]);
    dblpub_ClearFileRank(h->ranks[3]);
}

// Closes files of the given area, at most one slot from each rank in a call, and returns 1 if
// there was one to close.
int32_t map2dfile_IsCloseFile(tagM2DHANDLE *h, const tagGADMINCODE *adcode)
{
    if (!h || !adcode) {
        return 0;
    }
    int32_t closed = 0;
    const int order[4] = {3, 2, 1, 0};
    for (int r : order) {
        const int32_t slot = dblpub_GetCloseFileRank(h->ranks[r], adcode);
        if (slot < 0) {
            continue;
        }
        // Ranks 0 and 2 serve level 1, whose slots come first; ranks 1 and 3 start after them.
        const uint32_t offset = (r == 0 || r == 2) ? 0 : h->slots1;
        if (r >= 2) {
            if (M2dNameFile *a = nameRecord(h, offset, slot, 0)) closeName(*a);
            if (M2dNameFile *b = nameRecord(h, offset, slot, 1)) closeName(*b);
        } else if (offset + static_cast<uint32_t>(slot) < h->maps.size()) {
            closeMap(h->maps[offset + static_cast<uint32_t>(slot)]);
        }
        closed = 1;
    }
    if (closed) {
        // The current object may belong to a file just closed, so it is cleared, and the caller
        // must set it again before the next read.
        std::memset(&h->current, 0, sizeof(h->current));
    }
    return closed;
}

// Releases the files and ranks but not the handle itself, which stays with the caller.
void map2dfile_DestroyFileHand(tagM2DHANDLE *h)
{
    if (!h) {
        return;
    }
    for (M2dMapFile &m : h->maps) {
        closeMap(m);
    }
    for (M2dNameFile &n : h->names) {
        closeName(n);
    }
    for (tagDBFILERANK *&r : h->ranks) {
        dblpub_DestroyFileRank(r);
        r = nullptr;
    }
}
