#include "Engine/data/m2dl_loader.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "Engine/data/dblpub.h"
#include "Engine/data/m2dl_file.h"
#include "Engine/data/netmap_loader.h"
#include "Engine/data/roadcodes.h"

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

}  // namespace

int32_t m2dl_Init(const tagDBLOADINFO *load)
{
    if (!load || load->alParam[3] < 1) {
        return GD_ERR_FAILED;
    }
    g_m2dl_stLoadInfo = *load;
    g_m2dl_bInit = true;
    return 0;
}

int32_t m2dl_Uninit(void)
{
    std::memset(&g_m2dl_stLoadInfo, 0, sizeof(g_m2dl_stLoadInfo));
    g_m2dl_bInit = false;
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
    std::memset(buffer, 0, result->unSize);
    result->unCount = 0;
    const size_t recordBytes = M2DL_AREALINE_RECORDS * sizeof(tagGAREALINE);
    if (result->unSize < recordBytes) {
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
    for (int32_t k = 0; k < n && !full; ++k) {
        tagGMESHDATA mesh{};
        tagGMESHREADER reader;
        if (m2dl_GetAllMeshData(h, &keys[k], &reader, &mesh, 1) != 0) {
            continue;  // meshes that cannot be read are skipped
        }
        const uint32_t regionIdx = mesh.pstPackHead && mesh.pstPackHead->unCount > 0
                                       ? mesh.pstPackHead->pstPacks[0].stObject.unRegionIdx
                                       : 0;
        for (uint32_t i = 0; i < mesh.unRoadCount && !full; ++i) {
            const tagGMESHLINE &road = mesh.pstRoads[i];
            if (!road.pPoints || road.usCount == 0 || dblpub_RectIsCover(&road.stRect, &query) != 0) {
                continue;
            }
            if (count >= M2DL_AREALINE_RECORDS) {
                full = true;
                break;
            }
            const size_t bytes = static_cast<size_t>(road.usCount) * sizeof(tagGPOINT);
            if (bytes > result->unSize - used) {
                full = true;
                break;
            }
            tagGAREALINE &rec = records[count];
            rec.pstPoints = reinterpret_cast<tagGPOINT *>(buffer + used);
            std::memcpy(rec.pstPoints, road.pPoints, bytes);
            used += bytes;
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
            ++count;
        }
        m2dl_Free(&mesh);
    }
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
    return map2dfile_IsCloseFile(handleOf(handle), adcode);
}

int32_t m2dl_GetMeshBuildingID(void) { return GD_ERR_FAILED; }
