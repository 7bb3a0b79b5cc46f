// Route data library: the module, its link to the data layer, city data
// updates, POI links and the cities on the way of a plan.
#include <cstring>

#include "Engine/route/roul.h"
#include "Engine/route/roul_priv.h"

using namespace navi::roul;

namespace {

// The data layer's entry points (copied by roul_SetDataLayer).
tagROULDATALAYER s_layer;
bool s_hasLayer = false;
// Data offset of the route network file, from the data layer (the layout's
// own value until the module starts).
uint32_t s_dataOffset = ROULF_DATA_OFFSET;

enum { kMaxPointCities = 16, kMaxPoints = 64 };

}  // namespace

namespace navi::roul {

// Hands out the module's own copy, or NULL while no layer is set. An entry point inside it may
// still be NULL, so callers here test both the layer and the function pointer before a call.
const tagROULDATALAYER *dataLayer() { return s_hasLayer ? &s_layer : nullptr; }

}  // namespace navi::roul

void roul_SetDataLayer(const tagROULDATALAYER *layer)
{
    if (layer) {
        s_layer = *layer;
        s_hasLayer = true;
    } else {
        std::memset(&s_layer, 0, sizeof(s_layer));
        s_hasLayer = false;
    }
}

// Set the data layer before this call: the offset is read from it once, here, and a layer set
// afterwards has no effect on s_dataOffset until the next roul_Init.
int32_t roul_Init(void)
{
    const tagROULDATALAYER *layer = dataLayer();
    s_dataOffset = layer && layer->pfnGetFileEncode ? layer->pfnGetFileEncode(ROUL_FILE_NETWORK)
                                                           : static_cast<uint32_t>(ROULF_DATA_OFFSET);
    return 1;
}

int32_t roul_UnInit(void)
{
    // Every file and buffer belongs to a handle; the module keeps nothing
    // open, only the location handles' decoded blocks, which go here.
    s_dataOffset = ROULF_DATA_OFFSET;
    roul_ForgetLocBlocks();
    return 0;
}

// The two tables are replaced independently, and a NULL path leaves that table as it is. A return
// of 0 means at least one given path failed; the other one may still have been loaded.
int32_t roul_SetCorridorFiles(tagVMROUDATAHANDLE *handle, const char *meshCorridorPath, const char *cityCorridorPath)
{
    if (!handle) return 0;
    int32_t ok = 1;
    if (meshCorridorPath) {
        // Pointer and size are cleared before the read, so a failed read leaves the handle without
        // a table instead of with a freed one.
        rou_Mem_SystemFree(handle->pMeshCorridorFile);
        handle->pMeshCorridorFile = nullptr;
        handle->unMeshCorridorSize = 0;
        if (!readWholeFile(meshCorridorPath, &handle->pMeshCorridorFile, &handle->unMeshCorridorSize)) ok = 0;
    }
    if (cityCorridorPath) {
        rou_Mem_SystemFree(handle->pCityCorridorFile);
        handle->pCityCorridorFile = nullptr;
        handle->unCityCorridorSize = 0;
        if (!readWholeFile(cityCorridorPath, &handle->pCityCorridorFile, &handle->unCityCorridorSize)) ok = 0;
    }
    return ok;
}

int32_t roul_SetCorridorBytes(tagVMROUDATAHANDLE *handle, const void *meshCorridor, uint32_t meshCorridorSize,
                              const void *cityCorridor, uint32_t cityCorridorSize)
{
    if (!handle) return 0;
    int32_t ok = 1;
    if (meshCorridor) {
        rou_Mem_SystemFree(handle->pMeshCorridorFile);
        if (!copyBytes(meshCorridor, meshCorridorSize, &handle->pMeshCorridorFile, &handle->unMeshCorridorSize)) ok = 0;
    }
    if (cityCorridor) {
        rou_Mem_SystemFree(handle->pCityCorridorFile);
        if (!copyBytes(cityCorridor, cityCorridorSize, &handle->pCityCorridorFile, &handle->unCityCorridorSize)) ok = 0;
    }
    return ok;
}

// Returns 0 in every case, so the result says nothing about success. Mesh pointers taken from a
// data layer handle must not be used after this call.
int32_t roul_PrepareUpdateCityDB(tagVMROUDATAHANDLE *handle, const tagGADMINCODE *adcode)
{
    if (!handle) return 0;
    // A handle made from a path keeps its one file. Through the data layer
    // the file may change: the meshes decoded from it go with it.
    if (handle->bDataLayer) {
        closeFile(handle);
        roul_FreeAllData(handle);
    }
    const tagROULDATALAYER *layer = dataLayer();
    // The ad code handle exists only once roul_GetRoutePathCityList has created it; before that
    // there is nothing to close.
    if (handle->pAdCode && adcode && layer && layer->pfnIsCloseAdCodeFile) {
        layer->pfnIsCloseAdCodeFile(handle->pAdCode, adcode);
    }
    return 0;
}

int32_t roul_DeleteCityDB(tagVMROUDATAHANDLE *handle, const tagGADMINCODE *adcode)
{
    return roul_PrepareUpdateCityDB(handle, adcode);
}

int32_t roul_UpdateCityDBFinished(tagVMROUDATAHANDLE *handle, const tagGADMINCODE *adcode)
{
    (void)handle;
    (void)adcode;
    return 0;
}

int32_t roul_GetRouDataTotalSize(void *request)
{
    (void)request;
    return 0;
}

int32_t roul_LoadDataToBuffer(void *request, void *buffer)
{
    (void)request;
    (void)buffer;
    return 0;
}

int32_t roul_GetProhibitedPath(tagVMROUDATAHANDLE *handle, const tagGVAEOBJECTID *link, void *out)
{
    (void)handle;
    (void)link;
    (void)out;
    return 0;
}

void *roul_CreateLinksHandle(void)
{
    const tagROULDATALAYER *layer = dataLayer();
    return layer && layer->pfnCreateLinksHandle ? layer->pfnCreateLinksHandle() : nullptr;
}

int32_t roul_ReleaseLinksHandle(void *handle)
{
    const tagROULDATALAYER *layer = dataLayer();
    return layer && layer->pfnReleaseLinksHandle ? layer->pfnReleaseLinksHandle(handle) : 0;
}

int32_t roul_IsCloseLinksFile(void *handle, const tagGADMINCODE *adcode)
{
    const tagROULDATALAYER *layer = dataLayer();
    return layer && layer->pfnIsCloseLinksFile ? layer->pfnIsCloseLinksFile(handle, adcode) : 0;
}

// The output is cleared first, so the caller reads NULL and 0 when no layer is set or it lacks
// this entry.
int32_t roul_GetLinksByPOI(void *handle, const void *poi, void **links)
{
    if (links) *links = nullptr;
    const tagROULDATALAYER *layer = dataLayer();
    return layer && layer->pfnGetLinksByPOI ? layer->pfnGetLinksByPOI(handle, poi, links) : 0;
}

// Joins the corridors of every city pair between neighbouring points into one bit set, then writes
// the city codes into the handle. The list is overwritten by the next call, and its order is that
// of the corridor file, not of travel. 0 covers both failure and no city.
int32_t roul_GetRoutePathCityList(tagVMROUDATAHANDLE *handle, const tagGPOINT *points, int32_t count,
                                  const uint32_t **list)
{
    if (list) *list = nullptr;
    if (!handle || !points || count < 2) return 0;
    const tagROULDATALAYER *layer = dataLayer();
    if (!layer || !layer->pfnGetCityCodes) return 0;
    if (!handle->pAdCode && layer->pfnCreateAdCodeHandle) handle->pAdCode = layer->pfnCreateAdCodeHandle();
    // The city codes of each point (none for a point without coordinates).
    tagGADMINCODE codes[kMaxPoints][kMaxPointCities];
    int32_t counts[kMaxPoints];
    // Points past the 64th are ignored: 70 points give the 63 legs between the first 64.
    const int32_t points2 = count < kMaxPoints ? count : kMaxPoints;
    int32_t country = 0;
    for (int32_t i = 0; i < points2; ++i) {
        counts[i] = 0;
        // Such a point keeps a count of 0, so both legs that touch it add nothing; its two
        // neighbours are not joined directly.
        if (points[i].x <= 0 || points[i].y <= 0) continue;
        int32_t n = layer->pfnGetCityCodes(handle->pAdCode, &points[i], codes[i], kMaxPointCities);
        // The reported count is brought into 0 to 16, so the loops below stay inside codes[i].
        counts[i] = n < 0 ? 0 : (n > kMaxPointCities ? kMaxPointCities : n);
        if (country == 0 && counts[i] > 0) country = codes[i][0].lCountryCode;
    }
    // The city corridor file: the handle's own, or the one of the points' country.
    uint8_t *file = handle->pCityCorridorFile;
    uint32_t size = handle->unCityCorridorSize;
    bool owned = false;
    // With the data layer the handle's own table is not used, even if one was set. A table read
    // here belongs to this call and is freed on each way out.
    if (handle->bDataLayer) {
        file = nullptr;
        size = 0;
        GCHAR path[GMAX_PATH];
        path[0] = 0;
        if (country != 0 && layer->pfnFindCityCorridor && layer->pfnFindCityCorridor(country, path) == 0) {
            path[GMAX_PATH - 1] = 0;
            owned = readWholeFileG(path, &file, &size);
        }
    }
    tagROULCITYCORR corr;
    if (!file || roulf_ParseCityCorridor(file, size, &corr) != ROULF_OK) {
        if (owned) rou_Mem_SystemFree(file);
        return 0;
    }
    // One bit per city, rounded up to whole bytes. City 13 is bit 5 of byte 1.
    uint8_t marked[(ROUL_MAX_CITIES + 7) / 8];
    uint8_t bits[(ROUL_MAX_CITIES + 7) / 8];
    std::memset(marked, 0, sizeof(marked));
    for (int32_t i = 0; i + 1 < points2; ++i) {
        for (int32_t a = 0; a < counts[i]; ++a) {
            // A city absent from the file gives a negative index, which stops the inner loop
            // before its first round.
            const int32_t start = roulf_CityIndex(file, &corr, static_cast<uint32_t>(codes[i][a].lAdminCode));
            for (int32_t b = 0; b < counts[i + 1] && start >= 0; ++b) {
                const int32_t end = roulf_CityIndex(file, &corr, static_cast<uint32_t>(codes[i + 1][b].lAdminCode));
                if (end < 0) continue;
                // Both ends are marked before the corridor is looked up, so they stay in the list
                // even when the pair has no readable corridor.
                marked[start / 8] |= static_cast<uint8_t>(1u << (start % 8));
                marked[end / 8] |= static_cast<uint8_t>(1u << (end % 8));
                std::memset(bits, 0, sizeof(bits));
                if (roulf_CityCorridor(file, size, &corr, static_cast<uint32_t>(start), static_cast<uint32_t>(end),
                                       bits) != ROULF_OK) {
                    continue;
                }
                // The union removes duplicates: a city shared by several legs is listed once.
                for (uint32_t k = 0; k < corr.unBytes; ++k) marked[k] |= bits[k];
            }
        }
    }
    int32_t cities = 0;
    for (uint32_t k = 0; k < corr.unCities; ++k) {
        if (marked[k / 8] & (1u << (k % 8))) handle->aunCities[cities++] = roulf_CityCode(file, &corr, k);
    }
    // Freed only now, because roulf_CityCode still reads the codes from the file's bytes.
    if (owned) rou_Mem_SystemFree(file);
    if (list && cities > 0) *list = handle->aunCities;
    return cities;
}
