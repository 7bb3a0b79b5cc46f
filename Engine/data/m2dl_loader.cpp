#include "Engine/data/m2dl_loader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "Engine/data/dbglobal.h"
#include "Engine/data/dblpub.h"
#include "Engine/data/m2dl_file.h"
#include "Engine/data/netmap_loader.h"
#include "Engine/data/roadcodes.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/poi/poil_dict.h"

/* The online map-data loader is optional: a program without it links no
 * online code, and these are then null. */
extern "C" {
__attribute__((weak)) int32_t net_m2dl_GetMeshData(const tagGMESHREQUEST *request, int32_t coordType,
                                                   tagGMESHDATA *record);
__attribute__((weak)) int32_t net_m2dl_Free(tagGMESHDATA *record);
__attribute__((weak)) int32_t net_m2dl_SetLangue(int32_t first, int32_t second);
}

namespace {

bool g_m2dl_bInit = false;
tagDBLOADINFO g_m2dl_stLoadInfo;
int32_t g_m2dl_alLanguage[2] = {0, 0};
// Data generation of the handles' area-line meshes: a mesh kept from
// another generation is decoded again. Starts at 1 (0 marks a free slot).
uint32_t g_m2dl_areaGeneration = 1;

void newAreaGeneration()
{
    if (++g_m2dl_areaGeneration == 0) {
        g_m2dl_areaGeneration = 1;
    }
}

// Sections of the single-object reads.
constexpr uint32_t kRoadSections = M2DL_SECTION_ROADS | M2DL_SECTION_PROPS;
// Mesh keys of the area-line query and its level.
constexpr int32_t kAreaLineMeshes = 4;
constexpr int32_t kAreaLineLevel = 4;
constexpr int32_t kAreaLineScale = 15;
// Sections kept for a background mesh.
constexpr uint32_t kBackSections =
    M2DL_SECTION_LINES | M2DL_SECTION_AREAS | M2DL_SECTION_TRIANGLES | M2DL_SECTION_NAMES;
// POI record ids from this value up mean "none".
constexpr uint32_t kNoPoiId = 0x40000000u;

tagM2DHANDLE *handleOf(void *handle) { return static_cast<tagM2DHANDLE *>(handle); }

bool online() { return dblpub_IsNetSupport() != 0 && net_m2dl_GetMeshData != nullptr; }

void prepare(tagM2DHANDLE *h, int32_t level, uint32_t sections)
{
    map2dfile_GetFileHand(h, level, sections, g_m2dl_alLanguage);
}

void widenRect(const tagGRECT &in, tagGRECT &out)
{
    out = in;
    out.top = in.top + M2DL_RECT_MARGIN;
    out.bottom = in.bottom - M2DL_RECT_MARGIN;
    const int64_t full = 360000000;
    const int64_t l = ((static_cast<int64_t>(in.left) + full) % full + full) % full;
    const int64_t r = ((static_cast<int64_t>(in.right) + full) % full + full) % full;
    if (l < r) {
        out.left = in.left - M2DL_RECT_MARGIN;
        out.right = in.right + M2DL_RECT_MARGIN;
    } else {
        out.left = in.left + M2DL_RECT_MARGIN;
        out.right = in.right - M2DL_RECT_MARGIN;
    }
}

// Reads a whole mesh (all its file objects) into mesh; reader keeps the
// decoding state (road properties when withProps).
int32_t m2dl_GetAllMeshData(tagM2DHANDLE *h, const tagGVAEOBJECTID *key, tagGMESHREADER *reader, tagGMESHDATA *mesh,
                       int32_t withProps)
{
    int32_t complete = 1;
    h->objectCount = dblpub_GetAreaMeshIDList(key, M2DL_MAX_FILE_OBJECTS, h->objects, h->mapType, &complete);
    int32_t result = GD_ERR_FAILED;
    if (h->objectCount <= 0) {
        std::memset(&h->current, 0, sizeof(h->current));
        h->objectCount = 0;
    } else {
        tagGMESHSTAT stat{};
        for (int32_t i = 0; i < h->objectCount; ++i) {
            h->current = h->objects[i];
            map2dfile_GetMeshBufSizeStat(h, &stat);
        }
        // Nothing to read, or no map pack that can be read: no data.
        const uint32_t size = stat.unLargestPack != 0 && stat.unPacks != 0
                                  ? DBM2DL_GetMeshBlockSize(&stat, M2DL_FORMAT_MAP, withProps)
                                  : 0;
        void *block = size != 0 ? std::calloc(1, size) : nullptr;
        if (block && DBM2DL_InitMeshBlock(reader, mesh, block, size, &stat, M2DL_FORMAT_MAP, withProps) == 0) {
            for (int32_t i = 0; i < h->objectCount; ++i) {
                h->current = h->objects[i];
                map2dfile_ReadMeshData(h, reader);
            }
            mesh->unSource = 1;
            result = 0;
        } else {
            std::free(block);
            mesh->pBlock = nullptr;
        }
    }
    mesh->stKey = *key;
    return result;
}

bool setCurrent(tagM2DHANDLE *h, uint32_t type, const tagGVAEOBJECTID *key)
{
    return type != 0 && dblpub_GetFileObjectIDByAreaMeshID(type, key, &h->current) == 0;
}

bool sameKey(const tagGVAEOBJECTID &a, const tagGVAEOBJECTID &b)
{
    return a.u16AdareaID == b.u16AdareaID && a.u8LayerID == b.u8LayerID && a.u8Rev == b.u8Rev &&
           a.unMeshID == b.unMeshID && a.unObjectID == b.unObjectID;
}

bool rectTurned(const tagGRECT &r) { return r.left > r.right || r.bottom > r.top; }

// Cells a side of the area-line grid; a mesh holds up to some thousands of roads.
constexpr int64_t kAreaGridCells = 32;

// Cell column (row) of a coordinate, clamped to the grid.
int64_t gridCell(int64_t v, int64_t origin, int64_t size, int64_t cells)
{
    const int64_t c = (v - origin) / size;
    return c < 0 ? 0 : c >= cells ? cells - 1 : c;
}

// Sorts the roads of a decoded mesh into the grid cells their rectangles
// reach.
void buildAreaGrid(M2dAreaMesh &m)
{
    m.cellFirst.clear();
    m.cells.clear();
    m.anywhere.clear();
    m.seen.assign(m.records.size(), 0);
    m.queries = 0;
    int64_t left = INT64_MAX, bottom = INT64_MAX, right = INT64_MIN, top = INT64_MIN;
    for (const tagGRECT &r : m.rects) {
        if (rectTurned(r)) continue;
        left = std::min<int64_t>(left, r.left);
        bottom = std::min<int64_t>(bottom, r.bottom);
        right = std::max<int64_t>(right, r.right);
        top = std::max<int64_t>(top, r.top);
    }
    const int64_t g = left <= right ? kAreaGridCells : 1;
    m.gridSize = static_cast<int32_t>(g);
    m.gridLeft = left <= right ? left : 0;
    m.gridBottom = left <= right ? bottom : 0;
    m.cellWidth = left <= right ? (right - left) / g + 1 : 1;
    m.cellHeight = left <= right ? (top - bottom) / g + 1 : 1;
    std::vector<uint32_t> counts(static_cast<size_t>(g * g) + 1, 0);
    auto forCells = [&](const tagGRECT &r, auto &&take) {
        const int64_t x0 = gridCell(r.left, m.gridLeft, m.cellWidth, g);
        const int64_t x1 = gridCell(r.right, m.gridLeft, m.cellWidth, g);
        const int64_t y0 = gridCell(r.bottom, m.gridBottom, m.cellHeight, g);
        const int64_t y1 = gridCell(r.top, m.gridBottom, m.cellHeight, g);
        for (int64_t cy = y0; cy <= y1; ++cy) {
            for (int64_t cx = x0; cx <= x1; ++cx) take(static_cast<size_t>(cy * g + cx));
        }
    };
    for (size_t i = 0; i < m.rects.size(); ++i) {
        if (rectTurned(m.rects[i])) {
            m.anywhere.push_back(static_cast<uint32_t>(i));
            continue;
        }
        forCells(m.rects[i], [&](size_t c) { ++counts[c + 1]; });
    }
    for (size_t c = 1; c < counts.size(); ++c) counts[c] += counts[c - 1];
    m.cellFirst = counts;
    m.cells.resize(counts.back());
    for (size_t i = 0; i < m.rects.size(); ++i) {
        if (rectTurned(m.rects[i])) continue;
        forCells(m.rects[i], [&](size_t c) { m.cells[counts[c]++] = static_cast<uint32_t>(i); });
    }
}

// The roads of a mesh whose rectangles may meet query, in mesh order: all
// of them for a query turned inside out.
void areaRoadsNear(M2dAreaMesh &m, const tagGRECT &query, std::vector<uint32_t> &out)
{
    out.clear();
    if (rectTurned(query) || m.gridSize <= 0 || m.cellFirst.empty()) {
        for (size_t i = 0; i < m.records.size(); ++i) out.push_back(static_cast<uint32_t>(i));
        return;
    }
    if (++m.queries == 0) {
        std::fill(m.seen.begin(), m.seen.end(), 0);
        m.queries = 1;
    }
    auto take = [&](uint32_t road) {
        if (m.seen[road] == m.queries) return;
        m.seen[road] = m.queries;
        out.push_back(road);
    };
    const int64_t g = m.gridSize;
    const int64_t gridRight = m.gridLeft + m.cellWidth * g - 1;
    const int64_t gridTop = m.gridBottom + m.cellHeight * g - 1;
    if (query.right >= m.gridLeft && query.left <= gridRight && query.top >= m.gridBottom && query.bottom <= gridTop) {
        const int64_t x0 = gridCell(query.left, m.gridLeft, m.cellWidth, g);
        const int64_t x1 = gridCell(query.right, m.gridLeft, m.cellWidth, g);
        const int64_t y0 = gridCell(query.bottom, m.gridBottom, m.cellHeight, g);
        const int64_t y1 = gridCell(query.top, m.gridBottom, m.cellHeight, g);
        for (int64_t cy = y0; cy <= y1; ++cy) {
            for (int64_t cx = x0; cx <= x1; ++cx) {
                const size_t c = static_cast<size_t>(cy * g + cx);
                for (uint32_t k = m.cellFirst[c]; k < m.cellFirst[c + 1]; ++k) take(m.cells[k]);
            }
        }
    }
    for (uint32_t road : m.anywhere) take(road);
    std::sort(out.begin(), out.end());
}

// Decodes a mesh (with road properties) into the area-line form: the
// roads that have points, in mesh order, each as the query's record.
bool decodeAreaMesh(tagM2DHANDLE *h, const tagGVAEOBJECTID &key, M2dAreaMesh &out)
{
    tagGMESHDATA mesh{};
    tagGMESHREADER reader;
    if (m2dl_GetAllMeshData(h, &key, &reader, &mesh, 1) != 0) {
        return false;
    }
    const uint32_t regionIdx = mesh.pstPackHead && mesh.pstPackHead->unCount > 0
                                   ? mesh.pstPackHead->pstPacks[0].stObject.unRegionIdx
                                   : 0;
    out.records.clear();
    out.rects.clear();
    out.firstPoint.clear();
    out.points.clear();
    for (uint32_t i = 0; i < mesh.unRoadCount; ++i) {
        const tagGMESHLINE &road = mesh.pstRoads[i];
        if (!road.pPoints || road.usCount == 0) {
            continue;
        }
        tagGAREALINE rec;
        std::memset(&rec, 0, sizeof(rec));
        DBM2DL_GetPackObjectId(&mesh, static_cast<int32_t>(i), 0, &rec.stID);
        rec.ucClass = road.ucClass;
        rec.ucFlagsHigh = navi::roadcodes::flagsDirection(road.ucFlags);
        rec.ucKind = road.ucKind;
        rec.ucFlagsLow = navi::roadcodes::flagsForm(road.ucFlags);
        rec.sValue = static_cast<int16_t>(road.usValue);
        rec.unCount = road.usCount;
        if (reader.pstProps && i < reader.unPropCount) {
            const tagGMESHROADPROP &p = reader.pstProps[i];
            rec.unRoadWord = p.unWord;
            rec.unProperty = static_cast<uint16_t>(p.sValue);
            rec.unWidth = dblpub_GetRoadWidth(static_cast<int32_t>(regionIdx), p.ucWidth);
        }
        out.records.push_back(rec);
        out.rects.push_back(road.stRect);
        out.firstPoint.push_back(static_cast<uint32_t>(out.points.size()));
        const auto *pts = static_cast<const tagGPOINT *>(road.pPoints);
        out.points.insert(out.points.end(), pts, pts + road.usCount);
    }
    m2dl_Free(&mesh);
    buildAreaGrid(out);
    return true;
}

// The area-line meshes kept by the module, shared by every handle and kept
// when a handle goes: positioning starts again (the host resumes it, the
// kernel restarts) with a new handle around the same place, and finds the
// meshes there decoded. At most kAreaKeptBytes of them (by their vectors'
// sizes) and never fewer than the meshes of one query; the least recently
// used go first. Forgotten at m2dl_Init and m2dl_Uninit, when a city's
// files close (m2dl_IsCloseFile) and by m2dl_ForgetAreaMeshes (the data
// layer's city updates). Handles of other threads share them: a query holds
// the lock while it reads them (their query marks change).
constexpr size_t kAreaKeptBytes = size_t{32} << 20;
struct AreaMeshes {
    std::mutex lock;
    std::vector<std::unique_ptr<M2dAreaMesh>> meshes;
    uint64_t uses = 0;
};
AreaMeshes &areaMeshes()
{
    static AreaMeshes kept;
    return kept;
}

void forgetAreaMeshes()
{
    AreaMeshes &kept = areaMeshes();
    std::lock_guard<std::mutex> hold(kept.lock);
    kept.meshes.clear();
}

size_t areaMeshBytes(const M2dAreaMesh &m)
{
    return sizeof(m) + m.records.capacity() * sizeof(tagGAREALINE) + m.rects.capacity() * sizeof(tagGRECT) +
           m.points.capacity() * sizeof(tagGPOINT) +
           (m.firstPoint.capacity() + m.cellFirst.capacity() + m.cells.capacity() + m.anywhere.capacity() +
            m.seen.capacity()) *
               sizeof(uint32_t);
}

// The area-line roads of a mesh, decoded on a miss; nullptr when the mesh
// cannot be read. The caller holds the lock of kept.
M2dAreaMesh *areaMesh(AreaMeshes &kept, tagM2DHANDLE *h, const tagGVAEOBJECTID &key)
{
    const uint64_t use = ++kept.uses;
    for (const std::unique_ptr<M2dAreaMesh> &m : kept.meshes) {
        if (m->generation == g_m2dl_areaGeneration && sameKey(m->key, key)) {
            m->lastUse = use;
            return m.get();
        }
    }
    try {
        auto fresh = std::make_unique<M2dAreaMesh>();
        if (!decodeAreaMesh(h, key, *fresh)) {
            return nullptr;
        }
        fresh->key = key;
        fresh->generation = g_m2dl_areaGeneration;
        fresh->lastUse = use;
        // Room for it: meshes of another generation first, then the least
        // recently used, while more than a query's meshes are kept.
        size_t bytes = areaMeshBytes(*fresh);
        for (const std::unique_ptr<M2dAreaMesh> &m : kept.meshes) bytes += areaMeshBytes(*m);
        while (!kept.meshes.empty() && bytes > kAreaKeptBytes) {
            auto victim = kept.meshes.begin();
            for (auto it = kept.meshes.begin(); it != kept.meshes.end(); ++it) {
                const bool stale = (*it)->generation != g_m2dl_areaGeneration;
                const bool victimStale = (*victim)->generation != g_m2dl_areaGeneration;
                if ((stale && !victimStale) || (stale == victimStale && (*it)->lastUse < (*victim)->lastUse)) {
                    victim = it;
                }
            }
            if ((*victim)->generation == g_m2dl_areaGeneration && kept.meshes.size() < kAreaLineMeshes) break;
            bytes -= areaMeshBytes(**victim);
            kept.meshes.erase(victim);
        }
        kept.meshes.push_back(std::move(fresh));
        return kept.meshes.back().get();
    } catch (...) {
        kept.meshes.clear();
        return nullptr;
    }
}

}  // namespace

// The name files are index lists of the character dictionaries under a
// region's directory, the same the POI data's texts use; the map holds them
// while it is started. Every writer begins the dictionaries with one fixed
// base, so the first region that has them (the country's own first) serves
// the names of every region.
namespace {
constexpr uint32_t kHomeRegion = 156;  // the country whose region holds the POI data

void holdNameDictionaries()
{
    tagPOILINITPARAM block{};
    block.lLanguage = POIL_LANG_SIMPLIFIED;
    const int32_t count = GLOBAL_GetRegionCount();
    for (int32_t i = -1; i < count; ++i) {
        GCHAR dir[GMAX_PATH];
        const int32_t found = i < 0 ? dblpub_GetRegionDir(kHomeRegion, dir) : GLOBAL_GetRegionDir(i, dir);
        if (found != 0) continue;
        Gstrlcpy(block.szRootPath, dir, POIL_PATH_UNITS);
        if (poil_dict_Hold(&block, POIL_DICT_HOLDER_MAP) == 1) return;
    }
}
}  // namespace

int32_t m2dl_Init(const tagDBLOADINFO *load)
{
    if (!load || load->alParam[3] < 1) {
        return GD_ERR_FAILED;
    }
    g_m2dl_stLoadInfo = *load;
    g_m2dl_bInit = true;
    holdNameDictionaries();
    newAreaGeneration();
    forgetAreaMeshes();
    return 0;
}

int32_t m2dl_Uninit(void)
{
    poil_dict_Release(POIL_DICT_HOLDER_MAP);
    std::memset(&g_m2dl_stLoadInfo, 0, sizeof(g_m2dl_stLoadInfo));
    g_m2dl_bInit = false;
    newAreaGeneration();
    forgetAreaMeshes();
    return 0;
}

void *m2dl_CreateAssociationID(void)
{
    if (!g_m2dl_bInit) {
        return nullptr;
    }
    auto *h = new (std::nothrow) tagM2DHANDLE();
    if (!h) {
        return nullptr;
    }
    const uint32_t types[4] = {M2DL_TYPE_MAP_L1, M2DL_TYPE_MAP, M2DL_TYPE_MAP_L1, M2DL_TYPE_MAP};
    for (int i = 0; i < 4; ++i) {
        h->ranks[i] = dblpub_CreateFileRank(types[i]);
        if (!h->ranks[i]) {
            map2dfile_DestroyFileHand(h);
            delete h;
            return nullptr;
        }
    }
    h->slots1 = h->ranks[0]->unSlots;
    h->slots2 = h->ranks[1]->unSlots;
    try {
        h->maps.resize(h->slots1 + h->slots2);
        h->names.resize(2 * (static_cast<size_t>(h->slots1) + h->slots2));
    } catch (...) {
        map2dfile_DestroyFileHand(h);
        delete h;
        return nullptr;
    }
    return h;
}

int32_t m2dl_ReleaseAssociationID(void *handle)
{
    tagM2DHANDLE *h = handleOf(handle);
    if (h) {
        map2dfile_DestroyFileHand(h);
        delete h;
    }
    return 0;
}

int32_t m2dl_SetLangue(int32_t first, int32_t second)
{
    if (first == g_m2dl_alLanguage[0] && second == g_m2dl_alLanguage[1]) {
        return GD_ERR_FAILED;
    }
    g_m2dl_alLanguage[0] = first;
    g_m2dl_alLanguage[1] = second;
    newAreaGeneration();
    if (dblpub_IsNetSupport() && net_m2dl_SetLangue) {
        net_m2dl_SetLangue(first, second);
    }
    return 0;
}

int32_t m2dl_GetCoordsType(void) { return 1; }

int32_t m2dl_GetMeshIDListByRect(int32_t scale, const tagGRECT *rect, int32_t max, tagGVAEOBJECTID *keys)
{
    if (!rect || !keys || max <= 0) {
        return 0;
    }
    tagGRECT wide;
    widenRect(*rect, wide);
    return dblpub_GetWorldMeshIIDArray(scale, &wide, max, keys);
}

int32_t m2dl_GetBackMeshIDListByRect(const tagGRECT *rect, int32_t max, tagGVAEOBJECTID *keys)
{
    return m2dl_GetMeshIDListByRect(M2DL_BACK_SCALE, rect, max, keys);
}

int32_t m2dl_GetMeshData(tagGMESHREQUEST *request, tagGMESHDATA *mesh)
{
    if (!request || !mesh) {
        return GD_ERR_FAILED;
    }
    tagM2DHANDLE *h = handleOf(request->pHandle);
    int32_t result = GD_ERR_FAILED;
    if (h) {
        // Road properties are never loaded with a mesh.
        prepare(h, request->stKey.u8LayerID, request->unSections & ~static_cast<uint32_t>(M2DL_SECTION_PROPS));
        std::memset(mesh, 0, sizeof(*mesh));
        tagGMESHREADER reader;
        result = m2dl_GetAllMeshData(h, &request->stKey, &reader, mesh, 0);
    }
    if (request->unNoOnline || result == 0 || !online()) {
        return result;
    }
    // The online loader answers with the assembled mesh, or with a record of
    // state 3 and no data while the mesh is on its way; it leaves the record
    // alone while its own description data is missing.
    tagGMESHDATA fetched{};
    if (net_m2dl_GetMeshData(request, M2DL_FORMAT_MAP, &fetched) != 0 || fetched.unSource == 0) {
        return result;
    }
    m2dl_Free(mesh);
    *mesh = fetched;
    return 0;
}

int32_t m2dl_GetBackMeshData(int32_t ignored, tagGMESHREQUEST *request, tagGMESHDATA *mesh)
{
    (void)ignored;
    if (!request || !mesh) {
        return GD_ERR_FAILED;
    }
    request->unSections &= kBackSections;
    const int32_t result = m2dl_GetMeshData(request, mesh);
    if (mesh->pstLines) {
        uint32_t kept = 0;
        for (uint32_t i = 0; i < mesh->unLineCount; ++i) {
            if (mesh->pstLines[i].ucKind == M2DL_BACK_LINE_KIND) {
                if (kept != i) {
                    mesh->pstLines[kept] = mesh->pstLines[i];
                }
                ++kept;
            }
        }
        mesh->unLineCount = kept;
    }
    return result;
}

int32_t m2dl_Free(tagGMESHDATA *mesh)
{
    if (!mesh) {
        return 0;
    }
    if ((mesh->unSource & 0x7FFFFFFEu) != 0 && net_m2dl_Free) {
        net_m2dl_Free(mesh);
    } else {
        std::free(mesh->pBlock);
    }
    std::memset(mesh, 0, sizeof(*mesh));
    return 0;
}

int32_t m2dl_GetMapAreaLine(void *handle, int32_t x, int32_t y, int32_t z, int32_t distance,
                            tagGAREALINERESULT *result)
{
    tagM2DHANDLE *h = handleOf(handle);
    if (!h || !result || !result->pBuffer || distance < 0) {
        return -1;
    }
    prepare(h, kAreaLineLevel, kRoadSections);
    const tagGPOINT centre{x, y, z};
    tagGRECT query;
    if (dblpub_GetMapRect(distance, &centre, &query) != 0) {
        return -1;
    }
    uint8_t *buffer = static_cast<uint8_t *>(result->pBuffer);
    result->unCount = 0;
    const size_t recordBytes = M2DL_AREALINE_RECORDS * sizeof(tagGAREALINE);
    if (result->unSize < recordBytes) {
        std::memset(buffer, 0, result->unSize);
        return 0;
    }
    auto *records = reinterpret_cast<tagGAREALINE *>(buffer);
    size_t used = recordBytes;
    tagGRECT wide;
    widenRect(query, wide);
    tagGVAEOBJECTID keys[kAreaLineMeshes] = {};
    const int32_t n = dblpub_GetWorldMeshIIDArray(kAreaLineScale, &wide, kAreaLineMeshes, keys);
    uint32_t count = 0;
    bool full = false;
    AreaMeshes &kept = areaMeshes();
    std::lock_guard<std::mutex> hold(kept.lock);
    for (int32_t k = 0; k < n && !full; ++k) {
        M2dAreaMesh *mesh = areaMesh(kept, h, keys[k]);
        if (!mesh) {
            continue;  // meshes that cannot be read are skipped
        }
        areaRoadsNear(*mesh, query, h->areaNear);
        for (size_t j = 0; j < h->areaNear.size() && !full; ++j) {
            const size_t i = h->areaNear[j];
            if (dblpub_RectIsCover(&mesh->rects[i], &query) != 0) {
                continue;
            }
            if (count >= M2DL_AREALINE_RECORDS) {
                full = true;
                break;
            }
            const tagGAREALINE &road = mesh->records[i];
            const size_t bytes = static_cast<size_t>(road.unCount) * sizeof(tagGPOINT);
            if (bytes > result->unSize - used) {
                full = true;
                break;
            }
            tagGAREALINE &rec = records[count];
            std::memcpy(&rec, &road, sizeof(rec));
            rec.pstPoints = reinterpret_cast<tagGPOINT *>(buffer + used);
            std::memcpy(rec.pstPoints, &mesh->points[mesh->firstPoint[i]], bytes);
            used += bytes;
            ++count;
        }
    }
    // The buffer is left zeroed past what was written: the records not
    // used and the bytes after the last road's points.
    std::memset(records + count, 0, (M2DL_AREALINE_RECORDS - count) * sizeof(tagGAREALINE));
    std::memset(buffer + used, 0, result->unSize - used);
    result->unCount = count;
    return static_cast<int32_t>(count);
}

int32_t m2dl_GetRoad(void *handle, const tagGVAEOBJECTID *key, int32_t direction, tagGMESHROAD *road)
{
    tagM2DHANDLE *h = handleOf(handle);
    if (!h || !key || !road) {
        return GD_ERR_FAILED;
    }
    prepare(h, key->u8LayerID, kRoadSections);
    std::memset(road, 0, sizeof(*road));
    if (!setCurrent(h, h->mapType, key)) {
        return GD_ERR_FAILED;
    }
    uint32_t nameNumber = 0;
    if (map2dfile_ReadRoadFromMapFile(h, direction, road, &nameNumber) != 0) {
        return GD_ERR_FAILED;
    }
    if (nameNumber != 0) {
        tagDBFILEOBJECT o = h->current;
        o.unObjectNo = nameNumber;
        tagGVAEOBJECTID nameKey{};
        if (dblpub_GetAreaMeshIDByFileObjectID(&o, &nameKey) == 0) {
            road->unNameWord = nameKey.unObjectID;
        }
    }
    road->stProp.unTrailing = key->unObjectID;
    return 0;
}

int32_t m2dl_GetRoadProp(void *handle, const tagGVAEOBJECTID *key, tagGMESHROADPROP *prop)
{
    tagM2DHANDLE *h = handleOf(handle);
    if (!h || !key || !prop) {
        return GD_ERR_FAILED;
    }
    prepare(h, key->u8LayerID, M2DL_SECTION_PROPS);
    if (!setCurrent(h, h->mapType, key) || map2dfile_ReadRoadProdFromMapFile(h, prop, nullptr) == 0) {
        return GD_ERR_FAILED;
    }
    prop->unTrailing = key->unObjectID;
    return 0;
}

int32_t m2dl_GetName(void *handle, const tagGVAEOBJECTID *key, int32_t max, GCHAR *text)
{
    tagM2DHANDLE *h = handleOf(handle);
    if (!h || !key || !text || max <= 0) {
        return GD_ERR_FAILED;
    }
    prepare(h, key->u8LayerID, M2DL_SECTION_NAMES);
    const GCHAR *name = nullptr;
    if (!setCurrent(h, h->nameTypes[0], key)) {
        return GD_ERR_FAILED;
    }
    const int32_t bytes = map2dfile_ReadName(h, &name);
    const int32_t units = bytes / 2;
    if (units <= 0 || units >= max || !name) {
        return GD_ERR_FAILED;
    }
    std::memcpy(text, name, static_cast<size_t>(units) * sizeof(GCHAR));
    text[units] = 0;
    return 0;
}

int32_t m2dl_GetPoiOriId(void *handle, const tagGVAEOBJECTID *key, tagGVAEOBJECTID *result)
{
    tagM2DHANDLE *h = handleOf(handle);
    if (!h || !key || !result) {
        return GD_ERR_FAILED;
    }
    prepare(h, key->u8LayerID, M2DL_SECTION_POINTS);
    if (!setCurrent(h, h->mapType, key)) {
        return GD_ERR_FAILED;
    }
    const uint32_t id = map2dfile_ReadPointIDFromMapFile(h);
    if (id == 0 || id >= kNoPoiId) {
        return GD_ERR_FAILED;
    }
    *result = *key;
    result->unObjectID = id & (kNoPoiId - 1);
    return 0;
}

int32_t m2dl_GetPackRoadId(const tagGMESHDATA *mesh, int32_t index, tagGVAEOBJECTID *key)
{
    return DBM2DL_GetPackObjectId(mesh, index, 0, key);
}

int32_t m2dl_GetPackPoiId(const tagGMESHDATA *mesh, int32_t index, tagGVAEOBJECTID *key)
{
    return DBM2DL_GetPackObjectId(mesh, index, 3, key);
}

int32_t m2dl_GetRoadIdxByPackID(const tagGMESHDATA *mesh, const tagGVAEOBJECTID *key)
{
    return DBM2DL_GetObjectIdxByPackID(mesh, key, 0);
}

int32_t m2dl_GetWorldMeshIDByAreaMeshID(const void *areaKey, void *worldKey)
{
    return dblpub_GetWorldMeshIDByAreaMeshID(static_cast<const tagGVAEOBJECTID *>(areaKey),
                                             static_cast<tagGVAEOBJECTID *>(worldKey));
}

int32_t m2dl_IsCloseFile(void *handle, const tagGADMINCODE *adcode)
{
    // The city's files may be replaced: its meshes are read again.
    if (handleOf(handle)) {
        forgetAreaMeshes();
    }
    return map2dfile_IsCloseFile(handleOf(handle), adcode);
}

void m2dl_ForgetAreaMeshes(void)
{
    forgetAreaMeshes();
}

int32_t m2dl_GetMeshBuildingID(void) { return GD_ERR_FAILED; }
