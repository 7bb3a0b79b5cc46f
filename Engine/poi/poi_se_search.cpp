/*
 * The POI kernel's search entry, its area walks, the search of one area and
 * the search by POI id (see poi_se_search.h).
 */
#include "Engine/poi/poi_se_search.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <cstdio>
#include <cstring>

#include "Engine/data/dbl_poil.h"
#include "Engine/poi/poi_se_around.h"
#include "Engine/poi/poi_se_idx.h"
#include "Engine/poi/poi_se_state.h"
#include "Engine/poi/poi_util.h"
#include "Engine/poi/poil_db_area.h"

namespace {

// Index forms of an area's POI data: names scanned, names indexed; any
// other value: names scanned mesh by mesh (cities too large for one scan).
constexpr int32_t kFormPlain = 0;
constexpr int32_t kFormIndexed = 1;

// The most sub-areas a province has (the kernel's admin-area list bounds them).
constexpr int32_t kMaxAreas = POI_MAX_ADAREAS;
// A mesh belongs to at most this many areas (its block in the mesh index).
constexpr int32_t kMaxMeshAreas = 24;

bool stopped() { return poi_se_Stopped() != 0; }

bool english() { return g_pstPoiConfig != nullptr && g_pstPoiConfig->lLanguage == POI_LANG_ENGLISH; }

// The regions outside the mainland's list are shown only with region flag 1.
bool shown(int32_t code)
{
    const int32_t province = code / 10000 * 10000;
    const bool outside = province == 710000 || province == 810000 || province == 820000;
    return !outside || (g_pstPoiConfig != nullptr && g_pstPoiConfig->lRegionFlag == POI_REGION_SHOWN);
}

bool readData(int32_t type, int32_t id, int32_t code, int32_t mesh, const void **data, int32_t *bytes)
{
    return poi_se_ReadData(type, id, code, mesh, 0, data, bytes) == 1;
}

// Searches the sub-areas of a province (or, for parent 0, of every
// province) nearest to the condition's position first, adding the positive
// results, until the total reaches the walk limit or the run state stops it.
int32_t walkAreas(tagVMSEARCHCONDITION *copy, MEK_POIRESULTCB callback, int32_t parent, int32_t *total)
{
    std::array<int32_t, kMaxAreas> areas;
    const int32_t n = poi_se_GetAroundAdarea(copy->x, copy->y, copy->lRingWord, parent, areas.data());
    for (int32_t i = 0; i < n; ++i) {
        const int32_t code = areas[static_cast<size_t>(i)];
        if (*total >= POI_WALK_LIMIT || stopped()) return 0;
        if (!shown(code)) continue;
        copy->lAdminCode = code;
        const int32_t r = poi_se_SearchRegionPOI(copy, callback);
        if (r > 0) *total += r;
        if (*total >= POI_WALK_LIMIT || stopped()) return 0;
        if (copy->pfnProgress != nullptr) copy->pfnProgress();
    }
    return n;
}

bool isProvince(int32_t code)
{
    const tagPOIOUTPARAMS *out = g_pstPoiOutParams;
    if (out == nullptr || out->pstAdareas == nullptr) return false;
    for (int32_t i = 0; i < out->lProvCount && i < POI_MAX_ADAREAS; ++i)
        if (out->pstAdareas[i].lAdminCode == code) return true;
    return false;
}

// The index form of the condition's area; false when it cannot be read.
bool indexForm(int32_t code, int32_t *form)
{
    const void *data = nullptr;
    int32_t bytes = 0;
    if (!readData(POIL_OBJ_POI, POIL_DATA_INDEXEXIST, code, 0, &data, &bytes) || bytes < 4) return false;
    std::memcpy(form, data, sizeof *form);
    return true;
}

// Areas whose index failed a read: their names are scanned from then on
// (until the kernel stops). A few are remembered; more overwrite the oldest.
constexpr int32_t kUnusableIndexes = 16;
int32_t g_unusable[kUnusableIndexes];
int32_t g_unusableNext = 0;

bool indexUnusable(int32_t code)
{
    for (int32_t c : g_unusable)
        if (c == code && code != 0) return true;
    return false;
}

void markIndexUnusable(int32_t code)
{
    g_unusable[g_unusableNext] = code;
    g_unusableNext = (g_unusableNext + 1) % kUnusableIndexes;
    std::fprintf(stderr, "poi: the name index of area %d cannot be read; its names are scanned\n",
                 static_cast<int>(code));
}

// The index search of an area; false when its index failed a read (nothing
// was reported) and the names must be scanned instead.
bool searchIndex(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback, bool pinyin, int32_t *result)
{
    if (indexUnusable(condition->lAdminCode)) return false;
    if (english())
        *result = g_pstPoiParams->lIndexForm != 0 ? poi_se_idx_SearchPoiEngName(condition, callback)
                                                  : poi_se_idx_SearchPoiEngName_Old(condition, callback);
    else
        *result = pinyin ? poi_se_idx_SearchChnFstPyin(condition, callback)
                         : poi_se_idx_SearchChnKeyword(condition, callback);
    if (poi_se_idx_IndexFailed() == 0) return true;
    markIndexUnusable(condition->lAdminCode);
    return false;
}

int32_t searchNames(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback)
{
    int32_t form = 0;
    if (!indexForm(condition->lAdminCode, &form)) return 0;
    const int32_t keyClass = condition->lSubKind & ~POI_SUB_LOW_MASK;
    const bool pinyin = keyClass != POI_SUB_CHINESE;
    int32_t result = 0;
    if (form == kFormIndexed && searchIndex(condition, callback, pinyin, &result)) return result;
    // An index that cannot be read is replaced by the whole-area scan.
    const bool whole = form == kFormPlain || form == kFormIndexed;
    if (english())
        return whole ? poi_se_SearchPoiNameEnglish(condition, callback)
                     : poi_se_min_SearchPoiNameEnglish(condition, callback);
    if (whole)
        return pinyin ? poi_se_SearchPoiNameByPinyin(condition, callback)
                      : poi_se_SearchPoiNameByKeyWord(condition, callback);
    return pinyin ? poi_se_min_SearchPoiNameByPy(condition, callback) : poi_se_min_SearchPoiNameByKey(condition, callback);
}

// The prediction's marks were made for one area and sub-kind.
void forgetOtherPrediction(const tagVMSEARCHCONDITION *condition)
{
    tagPOIINPARAMS *in = g_pstPoiInParams;
    if (in == nullptr) return;
    if (condition->lAdminCode == in->lPredAdCode && condition->lSubKind == in->lPredSubKind) return;
    in->lPredAdCode = 0;
    in->lPredReserved = 0;
    in->lPredSubKind = 0;
    in->lPredKeyLength = 0;
    std::memset(in->szPredKeyword, 0, sizeof in->szPredKeyword);
}

}  // namespace

void poi_se_ForgetUnusableIndexes(void)
{
    std::fill(std::begin(g_unusable), std::end(g_unusable), 0);
    g_unusableNext = 0;
}

int32_t poi_se_SearchPOI(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback)
{
    if (condition == nullptr || !poi_se_IsReady()) return 0;
    tagVMSEARCHCONDITION copy = *condition;
    const int32_t sub = copy.lSubKind & POI_SUB_LOW_MASK;
    if (copy.lKind == POI_KIND_ID) return sub == POI_SUB_POI ? poi_se_SearchPoiId(&copy, callback) : 0;
    if (copy.lKind == POI_KIND_POSITION) {
        if (sub == POI_SUB_ONROUTE) return poi_se_SearchPoiOnRoute(&copy, callback);
        if (sub == POI_SUB_NEAREST) return poi_se_GetPoiNearest(&copy, callback);
        // Crossings around a point come with the road searches.
        if (sub == POI_SUB_CROSSING) return 0;
        return poi_se_SearchRegionPOI(&copy, callback);
    }
    int32_t total = 0;
    if (copy.lAdminCode == 0) {
        std::array<int32_t, kMaxAreas> provinces;
        const int32_t n = poi_se_GetAroundAdarea(copy.x, copy.y, copy.lRingWord, 0, provinces.data());
        for (int32_t i = 0; i < n; ++i) {
            const int32_t province = provinces[static_cast<size_t>(i)];
            if (total >= POI_WALK_LIMIT || stopped()) break;
            if (!shown(province)) continue;
            walkAreas(&copy, callback, province, &total);
        }
        return total;
    }
    if (isProvince(copy.lAdminCode)) {
        walkAreas(&copy, callback, copy.lAdminCode, &total);
        return total;
    }
    return poi_se_SearchRegionPOI(&copy, callback);
}

int32_t poi_se_SearchRegionPOI(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback)
{
    if (condition == nullptr || !poi_se_IsReady()) return 0;
    const int32_t sub = condition->lSubKind & POI_SUB_LOW_MASK;
    if (condition->lKind == POI_KIND_NAME) {
        if (sub != POI_SUB_POI && sub != POI_SUB_ROAD && sub != POI_SUB_CROSSING && sub != POI_SUB_HOUSE) return 0;
        forgetOtherPrediction(condition);
    }
    if (sub == POI_SUB_POI) {
        switch (condition->lKind) {
        case POI_KIND_NAME: return searchNames(condition, callback);
        case POI_KIND_POSITION: return poi_se_SearchPoiAround(condition, callback);
        default: return 0;  // address, telephone and category searches come with their own module
        }
    }
    // Roads, crossings and house numbers come with the road searches.
    return 0;
}

int32_t poi_se_SearchPoiId(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback)
{
    if (condition == nullptr || !poi_se_IsReady() || g_pstPoiOutParams == nullptr) return 0;
    const int32_t n = std::min(condition->lListCount, POI_ID_LOOKUP_MAX);
    if (n <= 0 || condition->pstList == nullptr) return 0;
    const tagGVAEOBJECTID *list = condition->pstList;
    bool found[POI_ID_LOOKUP_MAX] = {};
    int32_t foundCount = 0;
    tagPOICANDIDATE *hits = g_pstPoiParams->pstCandidates;
    int32_t *indexList = g_pstPoiParams->plIndexList;
    for (int32_t first = 0; first < n && !stopped(); ++first) {
        const uint32_t mesh = list[first].unMeshID;
        bool seen = false;
        for (int32_t j = 0; j < first && !seen; ++j) seen = list[j].unMeshID == mesh;
        if (seen) continue;
        auto meshDone = [&] {
            for (int32_t j = first; j < n; ++j)
                if (list[j].unMeshID == mesh && !found[j]) return false;
            return true;
        };
        // The areas the mesh belongs to: (admin code, mesh number in the area).
        const void *pairData = nullptr;
        int32_t pairBytes = 0;
        if (!readData(POIL_OBJ_MESH, POIL_DATA_INDEXEXIST, 0, static_cast<int32_t>(mesh), &pairData, &pairBytes))
            continue;
        std::array<int32_t, 2 * kMaxMeshAreas> pair;
        const int32_t pairs = std::min(pairBytes / 8, kMaxMeshAreas);
        std::memcpy(pair.data(), pairData, sizeof(int32_t) * static_cast<size_t>(2 * pairs));
        for (int32_t k = 0; k < pairs && !meshDone() && !stopped(); ++k) {
            tagVMSEARCHCONDITION copy = *condition;
            copy.lKind = POI_KIND_ID;
            copy.lSubKind = POI_SUB_POI;
            copy.lAdminCode = pair[static_cast<size_t>(2 * k)];
            const int32_t meshNo = pair[static_cast<size_t>(2 * k + 1)];
            if (poi_se_SetSearchAdarea(&copy, 0) != POI_SE_OK) return -1;
            const void *table = nullptr, *ids = nullptr;
            int32_t tableBytes = 0, idBytes = 0;
            if (!readData(POIL_OBJ_MESH, POIL_DATA_MESHBASE, copy.lAdminCode, 0, &table, &tableBytes)) return -1;
            const int32_t meshCount = tableBytes / static_cast<int32_t>(sizeof(tagPOILMESH));
            if (meshNo < 1 || meshNo > meshCount) return -1;
            tagPOILMESH m;
            std::memcpy(&m, static_cast<const uint8_t *>(table) + sizeof(tagPOILMESH) * static_cast<size_t>(meshNo - 1),
                        sizeof m);
            if (!readData(POIL_OBJ_POI, POIL_DATA_ID, copy.lAdminCode, m.lMeshId, &ids, &idBytes)) return -1;
            const int32_t idCount = idBytes / static_cast<int32_t>(sizeof(uint32_t));
            int32_t hitCount = 0;
            for (int32_t j = first; j < n; ++j) {
                if (list[j].unMeshID != mesh || found[j]) continue;
                for (int32_t r = 0; r < idCount; ++r) {
                    uint32_t id = 0;
                    std::memcpy(&id, static_cast<const uint8_t *>(ids) + sizeof id * static_cast<size_t>(r), sizeof id);
                    if (id != list[j].unObjectID) continue;
                    hits[hitCount] = tagPOICANDIDATE{};
                    hits[hitCount++].lIndex = r;
                    found[j] = true;
                    ++foundCount;
                    break;
                }
            }
            if (hitCount == 0 || stopped()) continue;
            const int32_t taken = std::min(std::clamp(g_pstPoiConfig->lResultLimit, 0, POI_MAX_RESULTS), hitCount);
            if (taken <= 0) continue;
            poi_util_SortUp_SearchIndex(hits, 0, taken - 1);
            for (int32_t j = 0; j < taken; ++j) indexList[j] = hits[j].lIndex;
            tagPOILREQUEST request{};
            request.lObjType = POIL_OBJ_POI;
            request.lAdCode = copy.lAdminCode;
            request.lMeshId = m.lMeshId;
            request.lCount = taken;
            request.plIndex = indexList;
            tagPOIOUTPARAMS &out = *g_pstPoiOutParams;
            const int32_t read = dbl_poil_GetPoiData(&request, out.pstResults, POI_MAX_RESULTS);
            if (read <= 0) return -1;
            out.lResultCount = std::min(read, taken);
            poi_utility_SearchResultProcess(out.pstResults, out.lResultCount);
            if (callback != nullptr) callback(out.pstResults, out.lResultCount);
        }
    }
    return foundCount;
}
