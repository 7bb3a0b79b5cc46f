// Fuzzes 3D block sub-meshes: the block reader's conversion of a sub-mesh's
// inflated packs, then the map module's block builders on the result: the
// 3D data loader's existence check, sub-mesh list and load are answered here
// (linked with --wrap) with the one sub-mesh, and frames of both render
// modes, flat and tilted, with and without the area-kind option, and a zoom
// replay build the block list from it; the sub-mesh is released through the
// loader at the end.
//
// Input: first byte: bits 0-2 pack count - 1, bits 3-4 line-name width code,
// bits 5-6 model id width code, bit 7 the form of the rest. Bit 7 clear: the
// rest is the packs' inflated bytes, cut into equal parts at 4-byte
// boundaries, converted by the reader. Bit 7 set: the rest is taken as an
// already converted sub-mesh buffer (area records of any counts), with an
// area index made from its first bytes: per area a 16-bit record offset, a
// class byte and a box byte (areas: a sixteenth of the bytes, at most 64).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Engine/data/blockl.h"
#include "Engine/data/m3dl.h"
#include "Engine/map/module/map.h"
#include "Engine/map/module/map3d.h"
#include "Engine/map/scene/mapobj.h"

namespace {

constexpr int32_t kOriginX = 116375000;
constexpr int32_t kOriginY = 39916666;
constexpr uint32_t kWorldMesh = 931;
constexpr uint32_t kSubMesh = 17;

// The converted sub-mesh the loader stand-ins hand over (owned by the map
// module's table once loaded).
tagBLOCKSUBMESH g_stPending{};
bool g_bPending = false;
tagBLOCKMESHITEM g_stItem{};

}  // namespace

extern "C" {

int32_t __wrap_m3dl_Get3dDataExist(tagM3DREQUEST *) { return g_bPending ? M3DL_BLOCK_DATA : M3DL_NO_DATA; }

int32_t __wrap_m3dl_GetSubMeshInfo(tagM3DREQUEST *, void **list)
{
    g_stItem = tagBLOCKMESHITEM{};
    g_stItem.stKey = {4, 0, 0, kWorldMesh, kSubMesh};
    if (list != nullptr) *list = &g_stItem;
    return g_bPending ? 1 : 0;
}

int32_t __wrap_m3dl_LoadReal3DCType(tagM3DREQUEST *, int32_t count, tagBLOCKSUBMESH **records)
{
    if (!g_bPending || count < 1 || records == nullptr || records[0] == nullptr) {
        return 0;
    }
    tagBLOCKSUBMESH &r = *records[0];
    const tagGVAEOBJECTID key = r.stKey;
    const int32_t keep = r.lKeepAlive;
    r = g_stPending;
    r.stKey = key;
    r.lKeepAlive = keep;
    r.lState = 1;
    g_bPending = false;  // the table owns the buffer now
    return 0;
}

}  // extern "C"

namespace {

void *MapObject()
{
    static void *s_object = [] {
        pub_Init();
        map_VarInit();
        map3d_Init();
        // The loader stand-ins above need no handle; the builders want one.
        static int s_handle = 0;
        g_pstMapParams->pBlockHandle = &s_handle;
        void *o = nullptr;
        pub_CreateMapObj(800, 480, GSCENE_VIEW_MAIN, &o);
        return o;
    }();
    return s_object;
}

// The builders on the pending sub-mesh: frames centred on its first area.
void RunFrames(uint8_t options)
{
    void *o = MapObject();
    if (o == nullptr || g_pstMapParams == nullptr) {
        return;
    }
    int64_t cx = kOriginX + 20000;
    int64_t cy = kOriginY - 20000;
    if (g_stPending.lAreaCount > 0 && g_stPending.pstAreaIdx != nullptr) {
        const tagBLOCKAREAIDX &a = g_stPending.pstAreaIdx[0];
        cx = (int64_t{a.lLeft} + a.lRight) / 2;
        cy = (int64_t{a.lTop} + a.lBottom) / 2;
    }
    pub_MoveMap(o, static_cast<int32_t>(std::clamp<int64_t>(cx, -180000000, 180000000)),
                static_cast<int32_t>(std::clamp<int64_t>(cy, 0, 89000000)));
    map_SetParam(GMAP_PARAM_BLOCK_AREAS, options & 1);
    map_SetParam(GMAP_PARAM_NEAR_LABELS, (options >> 1) & 1);
    struct View {
        int32_t mode;
        float scale;
        float pitch;
    };
    constexpr View kViews[] = {{1, 100.0f, 90.0f}, {1, 25.0f, 30.0f}, {0, 100.0f, 90.0f}, {0, 50.0f, 45.0f}};
    for (const View &v : kViews) {
        map_SetParam(GMAP_PARAM_RENDER_MODE, v.mode);
        float units = 0.0f;
        pub_GetMapScale(v.scale, &units);
        pub_SclaleMap(o, units);
        pub_PitchMap(o, v.pitch);
        void *groups = nullptr;
        map_BeginPreDrawMap(o, 0, 0);
        map_GetBlockObject(o, &groups);
        map_EndPreDrawMap(o);
        // A zoom step's frame: the stored selection replayed.
        map_BeginPreDrawMap(o, 0, 0);
        g_pstMapParams->cZoomLabelsInUse = 1;
        map_GetBlockObject(o, &groups);
        g_pstMapParams->cZoomLabelsInUse = 0;
        map_EndPreDrawMap(o);
    }
    // A city update with nothing of the city, then everything released.
    const tagGADMINCODE city{156, 110100};
    map3d_FreeMeshByAdcode(&city);
    map_FreeAllMeshData();
}

uint16_t Rd16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// An already converted buffer: the bytes, then an area index made from them.
bool Raw(const std::vector<uint8_t> &bytes, int32_t packs, uint8_t w2)
{
    const uint32_t areas = std::min<uint32_t>(static_cast<uint32_t>(bytes.size() / 16), 64);
    if (areas == 0) {
        return false;
    }
    const size_t indexAt = (bytes.size() + 3) & ~size_t(3);
    auto *buffer = static_cast<uint8_t *>(std::calloc(1, indexAt + areas * sizeof(tagBLOCKAREAIDX)));
    if (buffer == nullptr) {
        return false;
    }
    std::memcpy(buffer, bytes.data(), bytes.size());
    auto *index = reinterpret_cast<tagBLOCKAREAIDX *>(buffer + indexAt);
    for (uint32_t i = 0; i < areas; ++i) {
        const uint8_t *e = bytes.data() + 4 * i;
        const int32_t half = 40 * (e[3] & 0x0F) + 10;
        const int32_t x = kOriginX + 20000 + 500 * static_cast<int8_t>(e[3] & 0xF0) / 16;
        const int32_t y = kOriginY - 20000;
        index[i] = {x - half, y + half, x + half, y - half, static_cast<int32_t>(Rd16(e)) - (e[2] & 0x80 ? 64 : 0),
                    e[2] & 7};
    }
    tagBLOCKSUBMESH &r = g_stPending;
    r = tagBLOCKSUBMESH{};
    r.lOriginX = kOriginX;
    r.lOriginY = kOriginY;
    r.lPackCount = packs;
    r.lBufSize = static_cast<int32_t>(bytes.size());
    r.pBuf = buffer;
    r.lAreaCount = static_cast<int32_t>(areas);
    r.pstAreaIdx = index;
    for (int32_t k = 0; k < BLOCKL_MAX_PACKS; ++k) {
        r.astPacks[k].ucW2 = w2;
        r.astPacks[k].lC = 1000 * k;
    }
    r.lFar = bytes[0] % 100;
    r.lMiddle = bytes[1 % bytes.size()] % 100;
    r.lNear = 2;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 1048575) {
        return 0;
    }
    const int32_t packs = (data[0] & 7) + 1;
    const uint8_t w2 = static_cast<uint8_t>((data[0] >> 5) & 3);
    std::vector<uint8_t> bytes(data + 1, data + size);
    bytes.resize((bytes.size() + 3) & ~size_t(3));
    if (bytes.empty()) {
        return 0;
    }
    if (data[0] & 0x80) {
        g_bPending = Raw(bytes, packs, w2);
        if (g_bPending) {
            RunFrames(bytes[bytes.size() - 1]);
            if (g_bPending) BlockL_ReleaseOneSubMesh(&g_stPending);
            g_bPending = false;
        }
        return 0;
    }
    tagBLOCKSUBMESH record{};
    record.lState = 1;
    record.lOriginX = kOriginX;
    record.lOriginY = kOriginY;
    record.lPackCount = packs;
    record.lBufSize = static_cast<int32_t>(bytes.size());
    record.pBuf = bytes.data();
    const uint32_t part = static_cast<uint32_t>(bytes.size() / packs) & ~3u;
    for (int32_t k = 0; k < packs; ++k) {
        record.astPacks[k].unPos = part * static_cast<uint32_t>(k);
        record.astPacks[k].ucW0 = static_cast<uint8_t>((data[0] >> 3) & 3);
        record.astPacks[k].ucW2 = w2;
    }
    if (BlockL_ParseOneSubMesh(&record) == 0) {
        g_stPending = record;
        g_bPending = true;
        RunFrames(static_cast<uint8_t>(size));
        if (g_bPending) BlockL_ReleaseOneSubMesh(&g_stPending);
        g_bPending = false;
    }
    return 0;
}
