// Fuzzes 2D mesh decoding: one pack (its 88-byte header and its section
// bytes), a name pack, the finishing of the pack, object id conversions and
// the single-road decoder; then the map scene on the decoded mesh: the mesh
// cache takes it as the one level-4 mesh of the view (the 2D reader's list,
// read and free calls are answered here, linked with --wrap), builds its grid
// and the area, line, arrow, road-name and roundabout lists of a frame at
// scale value 25 in both render modes, and lays the name of every labelled
// road from each of its name positions (anchors beyond the shape, links to
// missing roads or round in a cycle, names of any length). Points decode
// with fixed units per level (no database is open).
//
// Input: the pack's bytes as stored (header first), then three bytes: the
// section mask, the data level and a byte whose value mod 12 is the
// triangle-list count T and whose value / 12 mod 4 picks the point format
// (map, world, none, standard points). Section k is
// [w k, w k+1) of the pack as the loader takes it; section 6 is w21 bytes at
// w6 of the same bytes (standing in for the companion file); the name pack is
// the whole input again.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Engine/data/m2dl_loader.h"
#include "Engine/data/m2dl_mesh.h"
#include "Engine/map/module/map.h"
#include "Engine/map/module/map2d_arrow.h"
#include "Engine/map/module/maplabel_line.h"
#include "Engine/map/scene/mapobj.h"

extern "C" {
int32_t __real_m2dl_Free(tagGMESHDATA *mesh);
}

namespace {

// The decoded mesh the scene sees (its block belongs to the fuzzer).
const tagGMESHDATA *g_pFuzzMesh = nullptr;
const tagGVAEOBJECTID kFuzzKey = {4, 0, 0, 1, 0};

}  // namespace

extern "C" {

int32_t __wrap_m2dl_GetMeshIDListByRect(int32_t, const tagGRECT *, int32_t max, tagGVAEOBJECTID *keys)
{
    if (g_pFuzzMesh == nullptr || max < 1 || keys == nullptr) {
        return 0;
    }
    keys[0] = kFuzzKey;
    return 1;
}

int32_t __wrap_m2dl_GetBackMeshIDListByRect(const tagGRECT *, int32_t, tagGVAEOBJECTID *) { return 0; }

int32_t __wrap_m2dl_GetMeshData(tagGMESHREQUEST *request, tagGMESHDATA *mesh)
{
    if (g_pFuzzMesh == nullptr || request == nullptr || mesh == nullptr) {
        return GD_ERR_FAILED;
    }
    *mesh = *g_pFuzzMesh;
    mesh->unSource = 1;
    mesh->stKey = request->stKey;
    return 0;
}

int32_t __wrap_m2dl_GetBackMeshData(int32_t, tagGMESHREQUEST *, tagGMESHDATA *) { return GD_ERR_FAILED; }

int32_t __wrap_m2dl_Free(tagGMESHDATA *mesh)
{
    if (mesh != nullptr && g_pFuzzMesh != nullptr && mesh->pBlock == g_pFuzzMesh->pBlock) {
        *mesh = tagGMESHDATA{};  // the fuzzer frees the block
        return 0;
    }
    return __real_m2dl_Free(mesh);
}

}  // extern "C"

namespace {

// The map scene on a decoded mesh: a frame of each render mode at scale
// value 25 centred on the mesh, the arrows and the exits of its first roads.
void RunScene(tagGMESHDATA &mesh)
{
    static void *s_object = [] {
        pub_Init();
        map_VarInit();
        void *o = nullptr;
        pub_CreateMapObj(800, 480, GSCENE_VIEW_MAIN, &o);
        return o;
    }();
    if (s_object == nullptr) {
        return;
    }
    const tagGRECT &r = mesh.stRect;
    int64_t cx = (int64_t{r.left} + r.right) / 2;
    int64_t cy = (int64_t{r.top} + r.bottom) / 2;
    if (r.left > r.right || r.bottom > r.top) {
        cx = 116000000;
        cy = 40000000;
    }
    g_pFuzzMesh = &mesh;
    float units = 0.0f;
    pub_GetMapScale(25.0f, &units);
    for (int32_t mode : {0, 1}) {
        map_SetParam(GMAP_PARAM_RENDER_MODE, mode);
        pub_MoveMap(s_object, static_cast<int32_t>(std::clamp<int64_t>(cx, -180000000, 180000000)),
                    static_cast<int32_t>(std::clamp<int64_t>(cy, 0, 89000000)));
        pub_SclaleMap(s_object, units);
        void *items = nullptr;
        map_BeginPreDrawMap(s_object, 0, 0);
        map_GetAreaObject(s_object, &items);
        map_GetLineObject(s_object, &items);
        map_GetArrowObject(s_object, &items);
        map_GetRoadNameObject(s_object, &items);
        /* The label walk of every labelled road, from every name position,
         * in view or not: with its own name, and with a Latin, an
         * ideographic and a too long name in its place (the names of the
         * input rarely decode). */
        static const GCHAR kLatin[] = {'F', 'u', 'z', 'z', ' ', 'R', 'o', 'a', 'd', 0};
        static const GCHAR kIdeographs[] = {0x4E2D, 0x5C71, 0x8DEF, 0};
        static const std::vector<GCHAR> kLong = [] {
            std::vector<GCHAR> v(71, 'x');
            v.back() = 0;
            return v;
        }();
        const GCHAR *names[] = {nullptr, kLatin, kIdeographs, kLong.data()};
        const uint32_t named = std::min<uint32_t>(mesh.pstRoads != nullptr ? mesh.unRoadCount : 0, 256);
        for (uint32_t i = 0; i < named; ++i) {
            tagGMESHLINE &road = mesh.pstRoads[i];
            if (road.pstLabel == nullptr) {
                continue;
            }
            const GCHAR *own = road.pszName;
            for (const GCHAR *name : names) {
                road.pszName = name != nullptr ? name : own;
                maplabel_LineNameStatic(s_object, &mesh, 0, 0, static_cast<int32_t>(i), 1);
            }
            road.pszName = own;
        }
        tagGMAPZOOMROADS roads{};
        if (mesh.unRoadCount >= 2 && m2dl_GetPackRoadId(&mesh, 0, &roads.stEnterRoad) == 0 &&
            m2dl_GetPackRoadId(&mesh, 1, &roads.stLeaveRoad) == 0) {
            int32_t exit = 0;
            map_GetZoomInfoObject(s_object, &roads, &items, &exit);
        }
        map_EndPreDrawMap(s_object);
        map_FreeAllMeshData();
    }
    g_pFuzzMesh = nullptr;
}


// Largest block the fuzzer allocates (bigger headers are refused by size).
constexpr uint32_t kMaxFuzzBlock = 16u * 1024u * 1024u;

// The point units of a level as a database gives them (none is open here:
// without units every point would decode onto the mesh origin).
int32_t FuzzLayerGrid(int32_t level, tagDBLAYERGRID *grid)
{
    if (grid == nullptr || level < 1 || level > 5) {
        return GD_ERR_FAILED;
    }
    const int32_t coarser = level <= 4 ? 4 - level : 0;
    grid->lUnitX = 4 << (2 * coarser);
    grid->lUnitY = 3 << (2 * coarser);
    grid->usFlags = 0;
    return 0;
}

uint32_t word(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < M2DL_PACK_HEADER_SIZE + 3 || size > 1u << 20) {
        return 0;
    }
    const uint8_t mask = data[size - 3];
    const uint32_t level = data[size - 2] % 6;
    const uint32_t T = data[size - 1] % 12;
    constexpr int32_t kFormats[4] = {M2DL_FORMAT_MAP, M2DL_FORMAT_WORLD, M2DL_FORMAT_NONE, M2DL_FORMAT_STANDARD};
    const int32_t format = kFormats[(data[size - 1] / 12) % 4];
    const uint32_t packSize = static_cast<uint32_t>(size - 3);
    tagM2DPACKHEADER h{};
    for (uint32_t k = 0; k < M2DL_PACK_HEADER_WORDS; ++k) {
        h.w[k] = word(data + 4 * k);
    }
    // The file reader's checks: section starts rise inside the pack.
    if (h.w[0] < M2DL_PACK_HEADER_SIZE || h.w[5] > packSize) {
        return 0;
    }
    for (uint32_t k = 0; k < 5; ++k) {
        if (h.w[k + 1] < h.w[k]) return 0;
    }
    h.lOriginX = 116000000;
    h.lOriginY = 40000000;
    h.unLevel = level;
    h.unSize = packSize;
    h.unPropSize = 12 + (DBM2DL_GetSaveFlg(h.w[7], 16) == 3 ? 4 : DBM2DL_GetSaveFlg(h.w[7], 16));
    tagM2DSECTIONS sec{};
    for (uint32_t k = 0; k < 5; ++k) {
        h.aunSection[k] = (mask & (1u << k)) ? h.w[k + 1] - h.w[k] : 0;
        sec.apData[k] = data + h.w[k];
        sec.aunSize[k] = h.aunSection[k];
    }
    h.aunSection[5] = (mask & 0x20) ? packSize - h.w[5] : 0;
    sec.apData[5] = data + h.w[5];
    sec.aunSize[5] = h.aunSection[5];
    if ((mask & 0x40) && h.w[6] <= packSize && h.w[21] <= packSize - h.w[6]) {
        h.aunSection[6] = h.w[21];
        sec.apData[6] = data + h.w[6];
        sec.aunSize[6] = h.w[21];
    }

    tagGMESHSTAT stat{};
    DBM2DL_GetMapPackInfoStat(&stat, &h);
    if (size >= 8) {
        DBM2DL_GetNamePackInfoStat(&stat, word(data), word(data + 4), packSize);
    }
    stat.unTriangleLists = T;
    const uint32_t blockSize = DBM2DL_GetMeshBlockSize(&stat, format, 1);
    if (blockSize != 0 && blockSize <= kMaxFuzzBlock) {
        void *block = std::calloc(1, blockSize);
        tagGMESHDATA mesh{};
        tagGMESHREADER reader;
        if (block && DBM2DL_InitMeshBlock(&reader, &mesh, block, blockSize, &stat, format, 1) == 0) {
            reader.stOptions.pfnGetLayerGrid = FuzzLayerGrid;
            DBM2DL_ParsePackMapData(&reader, &h, &sec);
            if (mask & 0x80) {
                DBM2DL_ParsePackName(&reader, data, packSize, 0);
            }
            tagDBFILEOBJECT object{};
            object.lMemberIdx = -1;
            DBM2DL_RetSetMeshData(&reader, &h, &object);
            for (uint32_t i = 0; i < mesh.unRoadCount && i < 64; ++i) {
                tagGVAEOBJECTID key{};
                if (DBM2DL_GetPackObjectId(&mesh, static_cast<int32_t>(i), 0, &key) == 0 &&
                    DBM2DL_GetObjectIdxByPackID(&mesh, &key, 0) != static_cast<int32_t>(i)) {
                    std::abort();
                }
            }
            RunScene(mesh);
        }
        std::free(block);
    }
    // The same bytes as one road record.
    std::vector<uint8_t> work(12u * packSize + 64);
    uint8_t lanes1[M2DL_LANE_STRING];
    uint8_t lanes2[M2DL_LANE_STRING];
    tagGMESHROADLINE road{};
    uint32_t name = 0;
    DBM2DL_SetRoadLine(&road, &h, data + M2DL_PACK_HEADER_SIZE, packSize - M2DL_PACK_HEADER_SIZE, work.data(),
                       static_cast<uint32_t>(work.size()), lanes1, lanes2, &name);
    return 0;
}
