// Real-scene model reader: visible sub-meshes nearest first, the models of a
// sub-mesh and the region's shared models and textures. See real3d.h.
#include "Engine/data/real3d.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Engine/data/dbl_io.h"
#include "Engine/data/dblpub.h"
#include "Engine/data/m2dl_loader.h"
#include "Engine/frame/base/gmeshgrid.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/base/gtext.h"

namespace {

using navi::dbl::readAt;

constexpr int32_t kLevel = 4;
constexpr int32_t kListScale = 1;
// Bytes of one model head as loadOneModelData reads it: 4 + 2 + 2 and then five 4-byte fields, 28
// in all. It is also the stride between the shared models' heads.
constexpr uint32_t kModelHead = 28;
// Nine 32-bit words, three for each of the three parts. The table count follows at 36 and the
// table itself at 40.
constexpr uint32_t kSubMeshHead = 36;
constexpr uint32_t kTableEntry = 32;
constexpr uint32_t kTextureEntry = 16;
// Bounds a model's file bytes, its interleaved vertices and the shared texture bytes, each checked
// separately. It also keeps the later casts of these sizes to 32 bits lossless.
constexpr uint32_t kMaxModelBytes = 64u * 1024u * 1024u;
constexpr uint32_t kMaxTable = 65536;
constexpr uint32_t kBreadthLimit = 20;  // listed ids whose neighbours are tried

// One open file of the table. There is no destructor, so whoever resets a slot must close its file
// first, and a handle given out by getFileIdx still belongs to the slot.
struct FileSlot {
    bool used = false;
    int32_t keepAlive = 0;
    GFILE *file = nullptr;
    GCHAR path[GMAX_PATH] = {};
    uint8_t head[8] = {};
};

// The module's whole state. It holds raw file handles and malloc blocks without a destructor, so
// varFree must release them before the record is overwritten.
struct State {
    bool init = false;
    tagGRECT last{};
    bool hasLast = false;
    // Visible cells without data in the last list. It stops at 255 so that it can't wrap back to
    // 0, which Real3d_CheckExist would read as nothing missing.
    uint8_t noData = 0;
    uint8_t itemCount = 0;
    std::vector<tagREAL3DITEM> items;
    std::vector<tagREAL3DSHOW> shows;
    std::vector<FileSlot> files;
    GFILE *shared = nullptr;
    int32_t textureCount = 0;
    int32_t modelCount = 0;
    int32_t tablePos = 0;
    tagREAL3DTEXTURE *textures = nullptr;
    // The pData of each entry in textures points into this block, so the two are loaded as a pair.
    uint8_t *textureBytes = nullptr;
};

State g_stReal3dL;

// n little-endian 32-bit words at a position.
bool readI32s(GFILE *f, uint64_t at, int32_t *out, uint32_t n)
{
    uint8_t raw[64];
    // The buffer holds 16 words. A larger request or a failed read returns false with out
    // untouched.
    if (n > 16 || !navi::dbl::readAt(f, at, raw, 4 * n)) {
        return false;
    }
    navi::dbl::ByteView v(raw, 4ull * n);
    for (uint32_t i = 0; i < n; ++i) v.i32(4ull * i, out[i]);
    return true;
}

bool readI32(GFILE *f, uint64_t at, int32_t &v) { return readI32s(f, at, &v, 1); }

// A data file through the 24-slot table (Real3d_GetFileIdx).
GFILE *getFileIdx(const GCHAR *path)
{
    // Needs the slots that Real3d_Init creates, since a full table falls back to slot 0. A hit
    // returns at once and ages nothing; only a path that is not in the table ages the others.
    State &s = g_stReal3dL;
    for (FileSlot &f : s.files) {
        if (f.used && Gstrcmp(f.path, path) == 0) {
            f.keepAlive = REAL3D_KEEP_ALIVE;
            return f.file;
        }
    }
    for (FileSlot &f : s.files) {
        // Each miss takes one from every open slot. A slot set to 20 and not asked for again is
        // closed at the twentieth miss, while a hit sets it back to 20.
        if (f.keepAlive > 0 && --f.keepAlive == 0) {
            if (f.file) Gfclose(f.file);
            f = FileSlot{};
        }
    }
    FileSlot *slot = nullptr;
    for (FileSlot &f : s.files) {
        if (!f.used) {
            slot = &f;
            break;
        }
    }
    // Slots that keep being hit never age out, so all 24 can be in use. Slot 0 then gives way
    // whatever its age.
    if (!slot) {
        slot = &s.files[0];
        if (slot->file) Gfclose(slot->file);
        *slot = FileSlot{};
    }
    // A file that can't be opened takes no slot, but the ageing above has already happened.
    GFILE *file = Gfopen(path, GSTR(u"rb"));
    if (!file) {
        return nullptr;
    }
    slot->used = true;
    slot->keepAlive = REAL3D_KEEP_ALIVE;
    slot->file = file;
    Gstrlcpy(slot->path, path, GMAX_PATH);
    readAt(file, DB_FILE_HEAD_SIZE, slot->head, sizeof(slot->head));
    return file;
}

// Where one data file keeps a mesh: its corner as the index file gives it, and the position of its
// table of 32-bit sub-mesh offsets. The handle is borrowed from the slot table.
struct MeshInfo {
    GFILE *file = nullptr;
    int32_t left = 0;
    int32_t top = 0;
    int32_t tablePos = 0;
};

// The real-scene files of a mesh (Real3d_GetMeshInfo).
std::vector<MeshInfo> getMeshInfo(const tagGVAEOBJECTID &world)
{
    std::vector<MeshInfo> out;
    tagDBFILEOBJECT objects[REAL3D_MAX_FILES];
    int32_t complete = 1;
    const int32_t n = dblpub_GetAreaMeshIDList(&world, REAL3D_MAX_FILES, objects, REAL3D_INDEX_TYPE, &complete);
    for (int32_t i = 0; i < n; ++i) {
        // Several areas of one city share the city's file: read it once.
        bool seen = false;
        for (int32_t j = 0; j < i && !seen; ++j) {
            seen = objects[j].unRegionIdx == objects[i].unRegionIdx && objects[j].lCityIdx == objects[i].lCityIdx &&
                   objects[j].unCityMeshID == objects[i].unCityMeshID;
        }
        if (seen) {
            continue;
        }
        GCHAR dir[GMAX_PATH];
        GCHAR name[GMAX_PATH];
        GCHAR path[GMAX_PATH];
        if (dblpub_GetFileDirByAreaMeshID(&objects[i], dir, name) != 0 || !navi::dbl::joinPath(path, {dir, name})) {
            continue;
        }
        GFILE *index = getFileIdx(path);
        if (!index) {
            continue;
        }
        // Real3d_GetFileInfo: the record of the city mesh number.
        int32_t rec[4];
        // Records are 16 bytes: left, top, data file number, table position. City mesh 3 is read
        // at 104 + 48 = 152. A number or position of 0 or less means there is no real-scene data.
        if (!readI32s(index, 104 + 16ull * objects[i].unCityMeshID, rec, 4) || rec[2] <= 0 || rec[3] <= 0) {
            continue;
        }
        // Real3d_SetFileByIdx: the data file of that number in the same directory.
        GCHAR file[32];
        Gsnprintf(file, 32, GSTR(u"real3d%d.dat"), rec[2]);
        if (!navi::dbl::joinPath(path, {dir, file})) {
            continue;
        }
        MeshInfo info;
        // The record has been copied by now and the index file is no longer needed, so it does no
        // harm if this opening closes the index file's slot.
        info.file = getFileIdx(path);
        info.left = rec[0];
        info.top = rec[1];
        info.tablePos = rec[3];
        if (info.file) {
            out.push_back(info);
        }
    }
    return out;
}

// Ids run from 1 to 256, row by row from the north-west corner, and y falls towards the south. Id
// 18 is column 1, row 1 counted from 0: left + 7812, top - 5208. Edges are cut to whole units, so
// id 18 ends at left + 15624 while id 19 starts at left + 15625.
void cellOf(int32_t id, int32_t meshLeft, int32_t meshTop, int32_t &l, int32_t &t, int32_t &r, int32_t &b)
{
    l = meshLeft + static_cast<int32_t>(7812.5 * ((id - 1) % 16));
    r = l + REAL3D_CELL_WIDTH;
    t = meshTop - static_cast<int32_t>(5208.33 * ((id - 1) / 16));
    b = t - REAL3D_CELL_HEIGHT;
}

bool touches(int32_t l, int32_t t, int32_t r, int32_t b, const tagGRECT &rect, int32_t widen)
{
    // Edges count as touching, and top is the larger y. With widen 8000, a cell ending at x = 1000
    // still touches a rectangle that starts at 9000.
    return !(r + widen < rect.left || l - widen > rect.right || b - widen > rect.top || t + widen < rect.bottom);
}

// Show entries of one mesh (Real3d_GetMeshShowCount).
void meshShowCount(const tagGVAEOBJECTID &world, const tagGRECT &rect, int32_t cx, int32_t cy,
                   std::vector<tagREAL3DSHOW> &out)
{
    int32_t west = 0, north = 0, east = 0, south = 0;
    if (!Geo_GetWorldMeshBnd(kLevel, static_cast<int32_t>(world.unMeshID), &west, &north, &east, &south)) {
        return;
    }
    int32_t ids[REAL3D_MAX_SHOW];
    // The ids depend only on the mesh bounds and the view, so one list serves each data file of
    // the mesh.
    const int32_t n = Real3d_GetSubId(&rect, cx, cy, west, north, ids);
    const std::vector<MeshInfo> infos = getMeshInfo(world);
    // Starts an entry as one without data: position 0, no file and the distance 1000. The cell's
    // edges come from the world mesh bounds, while left and top are only passed on as the mesh
    // corner.
    auto entry = [&](int32_t id, int32_t left, int32_t top) {
        tagREAL3DSHOW s{};
        s.ucLevel = kLevel;
        s.usRegion = world.u16AdareaID;
        s.unMeshID = world.unMeshID;
        s.lSubID = id;
        s.lMeshLeft = left;
        s.lMeshTop = top;
        cellOf(id, west, north, s.lLeft, s.lTop, s.lRight, s.lBottom);
        s.fDistance = REAL3D_NO_DATA_DISTANCE;
        return s;
    };
    // Counts over all files of the mesh, not per file. With 20 ids and two files, the first adds
    // 20 entries and the second only 16, up to the limit of 36.
    int32_t added = 0;
    // A mesh without files still gets its entries, so that its visible cells can be counted as
    // missing.
    if (infos.empty()) {
        for (int32_t i = 0; i < n && added < REAL3D_MAX_SHOW; ++i, ++added) out.push_back(entry(ids[i], west, north));
        return;
    }
    for (const MeshInfo &info : infos) {
        for (int32_t i = 0; i < n && added < REAL3D_MAX_SHOW; ++i, ++added) {
            tagREAL3DSHOW s = entry(ids[i], info.left, info.top);
            int32_t offset = 0;
            // The table has 4 bytes per id, with id 1 first, and its offsets count from the
            // table's own start. A failed read or an offset of 0 or less leaves the entry without
            // data.
            if (readI32(info.file, static_cast<uint64_t>(info.tablePos) + 4ull * (ids[i] - 1), offset) && offset > 0) {
                s.lDataPos = offset + info.tablePos;
                s.pFile = info.file;
                // Only a placeholder: Real3d_GetSubMeshInfo works out the distance of every entry
                // that has a position.
                s.fDistance = 0;
            }
            out.push_back(s);
        }
    }
}

// A checked cursor over a model's bytes.
struct Cursor {
    const uint8_t *p;
    uint64_t size;
    uint64_t at = 0;
    bool ok = true;
    const uint8_t *take(uint64_t n)
    {
        // Comparing n with the bytes left avoids the sum at + n, which could wrap. Once a read
        // fails, ok stays false and all later reads fail too, so a caller may test it once after a
        // run of reads.
        if (!ok || at > size || n > size - at) {
            ok = false;
            return nullptr;
        }
        const uint8_t *q = p + at;
        at += n;
        return q;
    }
    uint32_t u(uint32_t n)
    {
        const uint8_t *q = take(n);
        uint32_t v = 0;
        // Lowest byte first. A failed take gives 0, which only ok tells apart from a stored 0.
        for (uint32_t i = 0; q && i < n; ++i) v |= static_cast<uint32_t>(q[i]) << (8 * i);
        return v;
    }
};

// The texture, object and group pointers lie inside these blocks and must not be freed themselves.
// Clearing the record makes a second release do nothing.
void releaseModel(tagREAL3DMODEL &m)
{
    std::free(m.pTextureBlock);
    std::free(m.pObjectBlock);
    std::free(m.pInterleaved);
    std::memset(&m, 0, sizeof(m));
}

// Loads a model whose head is at headPos and data at dataBase + the head's offset.
bool loadOneModelData(GFILE *file, uint64_t headPos, uint64_t dataBase, tagREAL3DMODEL &out)
{
    uint8_t head[kModelHead];
    if (!readAt(file, headPos, head, kModelHead)) {
        return false;
    }
    Cursor h{head, kModelHead};
    h.u(4);
    const uint32_t textures = h.u(2);
    const uint32_t objects = h.u(2);
    h.u(4);  // total groups: counted below from the data
    const uint32_t textureBytes = h.u(4);
    const uint32_t objectBytes = h.u(4);
    h.u(4);  // interleaved bytes: computed from the indexes
    const uint32_t dataOffset = h.u(4);
    // Added in 64 bits, because two 32-bit sizes could wrap to a small sum and pass the limit.
    const uint64_t total = static_cast<uint64_t>(textureBytes) + objectBytes;
    if (total > kMaxModelBytes) {
        return false;
    }
    std::vector<uint8_t> data(total);
    if (total != 0 && !readAt(file, dataBase + dataOffset, data.data(), static_cast<uint32_t>(total))) {
        return false;
    }
    // Clears without freeing, so the caller must release a model it loaded here before. The
    // failures above this line leave out untouched.
    std::memset(&out, 0, sizeof(out));
    // Textures (Real3d_LoadTextureData): entries and a copy of their bytes in one block.
    Cursor t{data.data(), textureBytes};
    if (textures != 0) {
        const uint64_t entries = sizeof(tagREAL3DTEXTURE) * textures;
        // The raw data goes away when this function returns, so the texture bytes are copied
        // behind the entries. They fit: the cursor allows no more than textureBytes for the
        // 16-byte file entries and the bytes together.
        auto *block = static_cast<uint8_t *>(std::calloc(1, entries + textureBytes));
        if (!block) return false;
        out.pTextureBlock = block;
        out.pstTextures = reinterpret_cast<tagREAL3DTEXTURE *>(block);
        out.usTextureCount = static_cast<uint16_t>(textures);
        for (uint32_t i = 0; i < textures; ++i) {
            tagREAL3DTEXTURE &e = out.pstTextures[i];
            e.unWord0 = t.u(4);
            e.unWord1 = t.u(4);
            e.unSize = t.u(4);
            e.unWord3 = t.u(4);
        }
        uint8_t *bytes = block + entries;
        // All entries come first in the file, then the bytes of each texture in the same order,
        // back to back.
        for (uint32_t i = 0; i < textures && t.ok; ++i) {
            const uint8_t *src = t.take(out.pstTextures[i].unSize);
            if (src) {
                std::memcpy(bytes, src, out.pstTextures[i].unSize);
                out.pstTextures[i].pData = bytes;
                bytes += out.pstTextures[i].unSize;
            }
        }
        if (!t.ok) {
            releaseModel(out);
            return false;
        }
    }
    // Objects (Real3d_LoadObjectData): two passes, sizes first.
    if (objects != 0) {
        // Objects start at the stated end of the texture part, even if the textures used less of
        // it.
        Cursor o{data.data() + textureBytes, objectBytes};
        uint64_t groups = 0;
        uint64_t indexes = 0;
        for (uint32_t i = 0; i < objects && o.ok; ++i) {
            o.u(4);
            const uint32_t g = o.u(2);
            o.u(2);
            const uint32_t v = o.u(4);
            // Two 12-byte fields, then 12 bytes for each vertex.
            o.take(24 + 12ull * v);
            for (uint32_t k = 0; k < g && o.ok; ++k) {
                o.u(2);
                const uint32_t c = o.u(2);
                // c counts triangles. Each has three 16-bit indexes, one 12-byte normal and three
                // 8-byte texture coordinates, 42 bytes in all.
                o.take(6ull * c + 12ull * c + 24ull * c);
                indexes += 3ull * c;
            }
            groups += g;
        }
        // Every index grows to 32 bytes, so a triangle of 42 file bytes becomes 96. The limit thus
        // allows 699,050 triangles.
        if (!o.ok || 32 * indexes > kMaxModelBytes) {
            releaseModel(out);
            return false;
        }
        auto *block = static_cast<uint8_t *>(
            std::calloc(1, sizeof(tagREAL3DOBJECT) * objects + sizeof(tagREAL3DGROUP) * std::max<uint64_t>(groups, 1)));
        auto *interleaved = static_cast<uint8_t *>(std::malloc(std::max<uint64_t>(32 * indexes, 1)));
        if (!block || !interleaved) {
            // Neither block is in out yet, so releaseModel would miss them; it frees only the
            // textures here.
            std::free(block);
            std::free(interleaved);
            releaseModel(out);
            return false;
        }
        out.pObjectBlock = block;
        out.pInterleaved = interleaved;
        out.unInterleavedBytes = static_cast<uint32_t>(32 * indexes);
        out.pstObjects = reinterpret_cast<tagREAL3DOBJECT *>(block);
        out.unObjectCount = objects;
        auto *groupRecords = reinterpret_cast<tagREAL3DGROUP *>(block + sizeof(tagREAL3DOBJECT) * objects);
        // Reads the same bytes again without checking ok, relying on the first pass having walked
        // exactly this layout. A change to the layout must be made in both passes, or take may
        // return null and the copies overrun.
        Cursor r{data.data() + textureBytes, objectBytes};
        uint8_t *to = interleaved;
        for (uint32_t i = 0; i < objects; ++i) {
            tagREAL3DOBJECT &obj = out.pstObjects[i];
            obj.lID = static_cast<int32_t>(r.u(4));
            obj.usGroupCount = static_cast<uint16_t>(r.u(2));
            obj.usValue = static_cast<uint16_t>(r.u(2));
            const uint32_t v = r.u(4);
            std::memcpy(obj.aucFirst, r.take(12), 12);
            std::memcpy(obj.aucSecond, r.take(12), 12);
            const uint8_t *vertices = r.take(12ull * v);
            // Group records of all objects lie in one run; each object points to where its own
            // begin.
            obj.pstGroups = groupRecords;
            for (uint32_t k = 0; k < obj.usGroupCount; ++k) {
                tagREAL3DGROUP &g = *groupRecords++;
                g.sMaterial = static_cast<int16_t>(r.u(2));
                const uint32_t c = r.u(2);
                const uint8_t *index = r.take(6ull * c);
                const uint8_t *normals = r.take(12ull * c);
                const uint8_t *coords = r.take(24ull * c);
                g.unIndexCount = 3 * c;
                g.pVertices = to;
                for (uint32_t n = 0; n < 3 * c; ++n) {
                    const uint32_t vi = index[2 * n] | (index[2 * n + 1] << 8);
                    if (vi < v) {
                        std::memcpy(to, vertices + 12ull * vi, 12);
                    } else {
                        std::memset(to, 0, 12);  // an index past the vertices
                    }
                    // The normal belongs to the triangle and is repeated for its three corners,
                    // while each corner has its own coordinates. Corner n = 4 takes normal 1, at
                    // byte 12, and the coordinates at byte 32. The output is vertex at 0, normal
                    // at 12, coordinate at 24.
                    std::memcpy(to + 12, normals + 12ull * (n / 3), 12);
                    std::memcpy(to + 24, coords + 8ull * n, 8);
                    to += 32;
                }
            }
        }
    }
    return true;
}

// Works on a fresh state as well, where every handle and pointer is null. Texture entries handed
// out by Real3d_GetReuseTexture end here.
void varFree()
{
    State &s = g_stReal3dL;
    for (FileSlot &f : s.files) {
        if (f.file) Gfclose(f.file);
    }
    if (s.shared) Gfclose(s.shared);
    std::free(s.textures);
    std::free(s.textureBytes);
    s = State{};
}

}  // namespace

int32_t Real3d_Init(void)
{
    // Lets a repeated call start over without leaking the files and blocks of the one before.
    varFree();
    State &s = g_stReal3dL;
    // Sized once and only refilled later, so the address given out as the item list stays the same
    // until the next init or uninit.
    s.items.assign(REAL3D_MAX_ITEMS, tagREAL3DITEM{});
    s.files.assign(REAL3D_MAX_FILES, FileSlot{});
    GCHAR dir[GMAX_PATH];
    GCHAR name[GMAX_PATH];
    GCHAR path[GMAX_PATH];
    if (dblpub_GetFileName(REAL3D_SHARED_REGION, 0, REAL3D_SHARED_TYPE, dir, name) == 0 && name[0] != 0 &&
        navi::dbl::joinPath(path, {dir, name})) {
        s.shared = Gfopen(path, GSTR(u"rb"));
        // The texture count, model count and table position follow the file head. If one of them
        // is unreadable or a count is negative, all three go back to 0 and the module runs without
        // shared models; init still succeeds.
        if (s.shared && (!readI32(s.shared, DB_FILE_HEAD_SIZE, s.textureCount) ||
                         !readI32(s.shared, DB_FILE_HEAD_SIZE + 4, s.modelCount) ||
                         !readI32(s.shared, DB_FILE_HEAD_SIZE + 8, s.tablePos) || s.textureCount < 0 ||
                         s.modelCount < 0)) {
            Gfclose(s.shared);
            s.shared = nullptr;
            s.textureCount = s.modelCount = s.tablePos = 0;
        }
    }
    s.init = true;
    return 0;
}

int32_t Real3d_UnInit(void)
{
    varFree();
    return 0;
}

// Spreads from a start cell over its neighbours, then keeps the cells near the rectangle, in the
// order they were found. ids needs room for REAL3D_MAX_SHOW entries.
int32_t Real3d_GetSubId(const tagGRECT *rect, int32_t centreX, int32_t centreY, int32_t meshLeft, int32_t meshTop,
                        int32_t *ids)
{
    if (!rect || !ids) {
        return 0;
    }
    // Start cell, in minutes of arc, rounded half up, clamped to 1..16.
    int32_t row = static_cast<int32_t>((meshTop - centreY) / 1e6 * 60 / 0.3125 + 0.5);
    // A column is 0.46875 minutes wide and a row 0.3125 high. A centre 20,000 units east gives
    // 2.56 and column 3; 12,000 units south gives 2.304 and row 2. The start id is then 16 + 3 =
    // 19.
    int32_t col = static_cast<int32_t>((centreX - meshLeft) / 1e6 * 60 / 0.46875 + 0.5);
    row = std::clamp(row, 1, 16);
    col = std::clamp(col, 1, 16);
    std::vector<int32_t> listed = {(row - 1) * 16 + col};
    auto add = [&](int32_t id) {
        if (listed.size() < REAL3D_MAX_SHOW && std::find(listed.begin(), listed.end(), id) == listed.end()) {
            listed.push_back(id);
        }
    };
    for (size_t i = 0; i < listed.size() && i < kBreadthLimit && listed.size() < REAL3D_MAX_SHOW; ++i) {
        // A copy, not a reference: add may grow the vector and move its elements.
        const int32_t id = listed[i];
        if (id >= 18) add(id - 16);
        if (id <= 239) add(id + 16);
        // Stops at the west edge. Without the test, id 17 would step to 16, which is the east end
        // of the row above; the next line guards the east edge likewise.
        if ((id - 1) % 16 != 0) add(id - 1);
        if (id % 16 != 0) add(id + 1);
    }
    int32_t n = 0;
    for (int32_t id : listed) {
        int32_t l, t, r, b;
        cellOf(id, meshLeft, meshTop, l, t, r, b);
        // The widening exceeds a cell's width and height, so cells just outside the view are
        // listed as well.
        if (touches(l, t, r, b, *rect, REAL3D_WIDEN)) {
            ids[n++] = id;
        }
    }
    return n;
}

// Collects the cells of all meshes in view, sorts them by distance to the centre and fills the
// module's item list. The list belongs to the module and is overwritten when another rectangle is
// asked for. Real3d_GetSubMeshData looks its items up in the shows stored here.
int32_t Real3d_GetSubMeshInfo(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t centreX,
                              int32_t centreY, int32_t /*view*/, tagREAL3DITEM **list)
{
    State &s = g_stReal3dL;
    if (!s.init) {
        if (list) *list = nullptr;
        return 0;
    }
    const tagGRECT rect{left, top, right, bottom};
    if (s.hasLast && std::memcmp(&rect, &s.last, sizeof(rect)) == 0) {
        if (list) *list = s.items.data();
        return s.itemCount;
    }
    tagGVAEOBJECTID meshes[REAL3D_MAX_FILES];
    const int32_t meshCount = m2dl_GetMeshIDListByRect(kListScale, &rect, REAL3D_MAX_FILES, meshes);
    // Refilled in place, which also clears items left from a longer list before.
    std::fill(s.items.begin(), s.items.end(), tagREAL3DITEM{});
    s.itemCount = 0;
    s.noData = 0;
    std::vector<tagREAL3DSHOW> all;
    for (int32_t m = 0; m < meshCount; ++m) {
        meshShowCount(meshes[m], rect, centreX, centreY, all);
    }
    for (tagREAL3DSHOW &e : all) {
        if (e.lDataPos > 0) {
            const float dx = static_cast<float>(((e.lLeft + e.lRight) / 2 - centreX)) / 1000.0f;
            const float dy = static_cast<float>(((e.lTop + e.lBottom) / 2 - centreY)) / 1000.0f;
            // Squared distance from the cell's middle in thousands of units: 3000 east and 4000
            // north give 9 + 16 = 25. The 1000 of a cell without data equals about 31,600 units,
            // so cells with data farther out sort behind it.
            e.fDistance = dx * dx + dy * dy;
        }
    }
    // Cells without data all tie at 1000; the stable sort keeps them in the order they were found.
    std::stable_sort(all.begin(), all.end(),
                     [](const tagREAL3DSHOW &a, const tagREAL3DSHOW &b) { return a.fDistance < b.fDistance; });
    s.shows.clear();
    // When the nearest cell has data but does not hold the centre, the list stays empty and
    // nothing is counted as missing.
    const bool outside = !all.empty() && all[0].lDataPos > 0 &&
                         !(centreX >= all[0].lLeft && centreX <= all[0].lRight && centreY <= all[0].lTop &&
                           centreY >= all[0].lBottom);
    if (!outside) {
        for (const tagREAL3DSHOW &e : all) {
            if (e.lDataPos > 0) {
                // Goes on instead of stopping, so that cells without data further down are still
                // counted.
                if (s.itemCount >= REAL3D_MAX_ITEMS) continue;
                tagREAL3DITEM &item = s.items[s.itemCount++];
                item.ucLevel = e.ucLevel;
                item.usRegion = e.usRegion;
                item.unMeshID = e.unMeshID;
                item.lSubID = e.lSubID;
                item.lLeft = e.lLeft;
                item.lTop = e.lTop;
                item.lRight = e.lRight;
                item.lBottom = e.lBottom;
                // Pushed together with the item, so shows and items have the same length and
                // order.
                s.shows.push_back(e);
            } else if (touches(e.lLeft, e.lTop, e.lRight, e.lBottom, rect, 0) && s.noData < 255) {
                // The test above uses no widening: a cell outside the view itself does not count
                // as missing.
                ++s.noData;
            }
        }
    }
    // Stored for an empty result too, so the same rectangle is not searched again.
    s.last = rect;
    s.hasLast = true;
    if (list) *list = s.items.data();
    return s.itemCount;
}

int32_t Real3d_CheckExist(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t centreX, int32_t centreY,
                          int32_t view)
{
    // This call must come first, as it brings noData up to date for the rectangle.
    if (!g_stReal3dL.init || Real3d_GetSubMeshInfo(left, top, right, bottom, centreX, centreY, view, nullptr) == 0) {
        return REAL3D_NONE;
    }
    return g_stReal3dL.noData > 0 ? REAL3D_SOME_MISSING : REAL3D_ALL_DATA;
}

// Loads the sub-mesh of an item from the latest list; an item that is no longer in shows fails. On
// success out owns its blocks until Real3d_ReleaseOneSubMesh, and it must hold none on entry
// because it is cleared without freeing.
int32_t Real3d_GetSubMeshData(const tagREAL3DITEM *item, tagREAL3DSUBMESH *out)
{
    State &s = g_stReal3dL;
    if (!item || !out) {
        return GD_ERR_FAILED;
    }
    const tagREAL3DSHOW *show = nullptr;
    for (size_t i = 0; i < s.shows.size() && i < REAL3D_MAX_ITEMS && !show; ++i) {
        // Two data files may hold the same cell; the first in sorted order is taken.
        if (s.shows[i].unMeshID == item->unMeshID && s.shows[i].lSubID == item->lSubID) show = &s.shows[i];
    }
    if (!show) {
        return GD_ERR_FAILED;
    }
    std::memset(out, 0, sizeof(*out));
    // Start of the sub-mesh in its file; the offsets in its head count from here.
    const uint64_t D = static_cast<uint32_t>(show->lDataPos);
    auto *file = static_cast<GFILE *>(show->pFile);
    int32_t head[9];
    int32_t count = 0;
    if (D == 0 || !file || !readI32s(file, D, head, 9) || !readI32(file, D + kSubMeshHead, count) ||
        count < 0 || static_cast<uint32_t>(count) > kMaxTable) {
        // An unreadable head or a count out of range gives success with an empty out, so callers
        // must look at alPresent.
        return 0;
    }
    if (count > 0) {
        out->pTable = static_cast<uint8_t *>(std::malloc(kTableEntry * static_cast<uint32_t>(count)));
        if (!out->pTable || !readAt(file, D + kSubMeshHead + 4, out->pTable, kTableEntry * static_cast<uint32_t>(count))) {
            std::free(out->pTable);
            out->pTable = nullptr;
            return GD_ERR_FAILED;
        }
    }
    out->lTableCount = count;
    readAt(file, D + kSubMeshHead + 4 + kTableEntry * static_cast<uint64_t>(count), out->aucTail, 16);
    for (int k = 0; k < 3; ++k) {
        // Words 0, 3 and 6 of the head are the offsets of the three parts; 0 means the part is
        // absent.
        const int32_t offset = head[3 * k];
        if (offset == 0) continue;
        const uint64_t at = D + static_cast<uint64_t>(static_cast<uint32_t>(offset));
        // The same position serves as head and base, so a part's data offset counts from its own
        // head. A part that fails to load is left out and the others are still tried.
        if (loadOneModelData(file, at, at, out->astModels[k])) {
            out->alPresent[k] = 1;
            out->lMeshLeft = show->lMeshLeft;
            out->lMeshTop = show->lMeshTop;
            out->lLeft = show->lLeft;
            out->lTop = show->lTop;
            out->lRight = show->lRight;
            out->lBottom = show->lBottom;
            out->astModels[k].lMeshLeft = show->lMeshLeft;
            out->astModels[k].lMeshTop = show->lMeshTop;
            out->astModels[k].usPartKind = static_cast<uint16_t>(k);
        }
    }
    return 0;
}

int32_t Real3d_ReleaseOneSubMesh(tagREAL3DSUBMESH *submesh)
{
    if (!submesh) return 0;
    for (int k = 0; k < 3; ++k) {
        // Parts not marked present hold no blocks, since a failed load has released its own.
        if (submesh->alPresent[k]) releaseModel(submesh->astModels[k]);
    }
    std::free(submesh->pTable);
    std::memset(submesh, 0, sizeof(*submesh));
    return 0;
}

int32_t Real3d_GetReuseModelInfo(void) { return g_stReal3dL.modelCount; }

int32_t Real3d_GetOneReuseModel(int32_t k, tagREAL3DMODEL *out)
{
    State &s = g_stReal3dL;
    if (!out || !s.shared || k < 0 || k >= s.modelCount || s.tablePos <= 0) {
        return GD_ERR_FAILED;
    }
    const uint64_t table = static_cast<uint32_t>(s.tablePos);
    // Heads lie 28 bytes apart, so model 2 is at table + 56. Unlike the parts of a sub-mesh,
    // shared models count their data offsets from the table's start, not from their own head.
    return loadOneModelData(s.shared, table + kModelHead * static_cast<uint64_t>(k), table, *out) ? 0 : GD_ERR_FAILED;
}

int32_t Real3d_ReleaseOneReuseModel(tagREAL3DMODEL *model)
{
    if (model) releaseModel(*model);
    return 0;
}

// Loads the textures on the first call and keeps them; later calls return the same entries, which
// stay the module's. When the result is 0, out is not written.
int32_t Real3d_GetReuseTexture(tagREAL3DTEXTURE **out)
{
    State &s = g_stReal3dL;
    if (!s.shared || s.textureCount <= 0) {
        return 0;
    }
    // If either half has been released both are loaded again, because the entries point into the
    // bytes.
    if (!s.textures || !s.textureBytes) {
        const uint32_t T = static_cast<uint32_t>(s.textureCount);
        if (T > kMaxTable) return 0;
        std::vector<uint8_t> entries(kTextureEntry * static_cast<size_t>(T));
        if (!readAt(s.shared, 124, entries.data(), static_cast<uint32_t>(entries.size()))) return 0;
        Cursor c{entries.data(), entries.size()};
        std::vector<tagREAL3DTEXTURE> list(T);
        uint64_t total = 0;
        for (tagREAL3DTEXTURE &e : list) {
            e.unWord0 = c.u(4);
            e.unWord1 = c.u(4);
            e.unSize = c.u(4);
            e.unWord3 = c.u(4);
            total += e.unSize;
        }
        if (total > kMaxModelBytes) return 0;
        auto *bytes = static_cast<uint8_t *>(std::malloc(std::max<uint64_t>(total, 1)));
        // The bytes follow straight after the 16-byte entries: with 10 textures they start at 124
        // + 160 = 284. A failed read leaves the stored pair as it was.
        if (!bytes || (total != 0 && !readAt(s.shared, 124 + entries.size(), bytes, static_cast<uint32_t>(total)))) {
            std::free(bytes);
            return 0;
        }
        std::free(s.textures);
        std::free(s.textureBytes);
        s.textures = static_cast<tagREAL3DTEXTURE *>(std::malloc(sizeof(tagREAL3DTEXTURE) * T));
        if (!s.textures) {
            std::free(bytes);
            return 0;
        }
        uint8_t *at = bytes;
        for (uint32_t i = 0; i < T; ++i) {
            s.textures[i] = list[i];
            // Each texture starts where the one before ends, so the sizes alone place them.
            s.textures[i].pData = at;
            at += list[i].unSize;
        }
        s.textureBytes = bytes;
    }
    if (out) *out = s.textures;
    return s.textureCount;
}

// After 0 the remaining entries point to freed bytes and must not be used until
// Real3d_GetReuseTexture has loaded the pair again. Other values than 0, 1 and 2 free nothing.
int32_t Real3d_ReleaseReuseTexture(int32_t what)
{
    State &s = g_stReal3dL;
    if (what == 0 || what == 2) {
        std::free(s.textureBytes);
        s.textureBytes = nullptr;
    }
    if (what == 1 || what == 2) {
        std::free(s.textures);
        s.textures = nullptr;
    }
    return 0;
}
