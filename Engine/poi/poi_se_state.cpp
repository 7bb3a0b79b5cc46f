/*
 * The POI search kernel's working state, its parameters and the current
 * search area (see poi_se_state.h). The records are carved by the kernel's
 * start (poi_kernel.cpp); this module only reads and writes them.
 */
#include "Engine/poi/poi_se_state.h"

#include <atomic>

#include <cstring>

#include "Engine/data/dbl_poil.h"
#include "Engine/poi/poi_se_tables.h"

// Keeps the kernel's shared records consistent while parameters and the search area change.
// Setting a language or region flag writes the configuration record and then rebuilds the lists
// derived from it. Setting an area caches its positions in the library's tree together with the
// sub-kind whose data was read, so a repeated call for the same pair reads nothing. The four
// pointers start null, and the entry points that use them check them first, which makes an early
// call fail or answer a default.
tagPOICONFIG *g_pstPoiConfig = nullptr;
tagPOIPARAMS *g_pstPoiParams = nullptr;
tagPOIINPARAMS *g_pstPoiInParams = nullptr;
tagPOIOUTPARAMS *g_pstPoiOutParams = nullptr;

namespace {

// The admin-area list is rebuilt in the mode it was last built in.
int32_t rebuildAdareas() { return poi_se_InitAdareaList(g_pstPoiOutParams != nullptr ? g_pstPoiOutParams->lAdminMode : 0); }

// Switches the data library first and stores the language next, because the list builders read
// both. lListsReady stays 0 during the rebuild and after a failed one, so the list getters answer
// nothing rather than entries in two languages.
int32_t setLanguage(int32_t language)
{
    if (language < POI_LANG_SIMPLIFIED || language > POI_LANG_TRADITIONAL) return POI_SE_FAILURE;
    if (dbl_poil_SetLanguage(language) <= 0) {
        // The library rolls a refused switch back itself; ask it once more
        // for the language in force so that both sides agree.
        dbl_poil_SetLanguage(g_pstPoiConfig->lLanguage);
        return POI_SE_FAILURE;
    }
    g_pstPoiConfig->lLanguage = language;
    // Without these two records there are no lists to rebuild, so storing the language is already
    // the whole job.
    if (g_pstPoiParams == nullptr || g_pstPoiOutParams == nullptr) return POI_SE_OK;
    g_pstPoiParams->lListsReady = 0;
    int32_t r = rebuildAdareas();
    if (r != POI_SE_OK) return r;
    r = poi_se_InitCategoryList();
    if (r != POI_SE_OK) return r;
    g_pstPoiParams->lListsReady = 1;
    return POI_SE_OK;
}

// Reads one block of the current area's search data; false when it is not there.
bool readSearchData(int32_t type, int32_t id, int32_t code, void **out = nullptr)
{
    tagPOILREQUEST &r = g_pstPoiParams->stRequest;
    // Clearing the shared request leaves mesh and group at 0, which asks for the whole area and
    // all groups.
    std::memset(&r, 0, sizeof r);
    r.lObjType = type;
    r.lDataId = id;
    r.lAdCode = code;
    void *data = nullptr;
    int32_t size = 0;
    if (dbl_poil_GetSearchData(&r, &data, &size) <= 0 || data == nullptr) return false;
    if (out != nullptr) *out = data;
    return true;
}

// Reads the search data a sub-kind needs (kind: the condition's kind).
bool loadSubKind(int32_t kind, int32_t subKind, int32_t code)
{
    switch (subKind) {
    case GVMPOI_SUBKIND_POI: {
        // Only name and telephone searches have a POI preload; other kinds fail here before
        // anything is read.
        if (kind != GVMPOI_KIND_NAME && kind != GVMPOI_KIND_TELEPHONE) return false;
        if (!readSearchData(POIL_OBJ_POI, POIL_DATA_BASEFLAG, code) || !readSearchData(POIL_OBJ_POI, POIL_DATA_TEXTFLAG, code))
            return false;
        if (kind == GVMPOI_KIND_TELEPHONE) return readSearchData(POIL_OBJ_POI, POIL_DATA_TELEPHONE, code);
        void *form = nullptr;
        if (!readSearchData(POIL_OBJ_POI, POIL_DATA_INDEXEXIST, code, &form)) return false;
        int32_t first = 0;
        std::memcpy(&first, form, sizeof first);
        // A non-zero first word in the index block makes the name block unnecessary; with zero the
        // names must load as well, or the preload fails.
        return first != 0 || readSearchData(POIL_OBJ_POI, POIL_DATA_NAME, code);
    }
    case GVMPOI_SUBKIND_ROAD:
        return readSearchData(POIL_OBJ_ROAD, POIL_DATA_TEXTFLAG, code) && readSearchData(POIL_OBJ_ROAD, POIL_DATA_NAME, code);
    case GVMPOI_SUBKIND_CROSSING:
        // A crossing is named by its roads, so the road text flags and names are needed too. The
        // chain stops at the first block that cannot be read.
        return readSearchData(POIL_OBJ_CROSSING, POIL_DATA_BASEFLAG, code) &&
               readSearchData(POIL_OBJ_CROSSING, POIL_DATA_BASEINFO, code) &&
               readSearchData(POIL_OBJ_ROAD, POIL_DATA_TEXTFLAG, code) && readSearchData(POIL_OBJ_ROAD, POIL_DATA_NAME, code);
    case GVMPOI_SUBKIND_HOUSE_NUMBER:
        return readSearchData(POIL_OBJ_HOUSENO, POIL_DATA_BASEFLAG, code) &&
               readSearchData(POIL_OBJ_ROAD, POIL_DATA_TEXTFLAG, code) && readSearchData(POIL_OBJ_ROAD, POIL_DATA_NAME, code);
    default:
        return false;
    }
}

}  // namespace

// Uses a request of its own, so the shared stRequest keeps the last preload's values. The outputs
// are written only on success; on 0 the caller's variables are unchanged.
int32_t poi_se_ReadData(int32_t type, int32_t id, int32_t code, int32_t mesh, int32_t group, const void **data,
                        int32_t *bytes)
{
    if (data == nullptr || bytes == nullptr) return 0;
    tagPOILREQUEST r{};
    r.lObjType = type;
    r.lDataId = id;
    r.lAdCode = code;
    r.lMeshId = mesh;
    r.lGroup = group;
    void *out = nullptr;
    int32_t size = 0;
    if (dbl_poil_GetSearchData(&r, &out, &size) <= 0 || out == nullptr || size <= 0) return 0;
    *data = out;
    *bytes = size;
    return 1;
}

int32_t poi_se_Stopped(void)
{
    // A missing configuration record counts as stopped, so a search loop ends instead of running
    // on without state.
    if (g_pstPoiConfig == nullptr) return 1;
    return std::atomic_ref<int32_t>(g_pstPoiConfig->lRunState).load(std::memory_order_relaxed) == POI_RUN_STOP ? 1 : 0;
}

int32_t poi_se_IsReady(void)
{
    return g_pstPoiConfig != nullptr && g_pstPoiParams != nullptr && g_pstPoiParams->lReady > 0 ? 1 : 0;
}

int32_t poi_se_SetParam(int32_t id, int32_t value)
{
    if (g_pstPoiConfig == nullptr) return POI_SE_FAILURE;
    switch (id) {
    case POI_PARAM_RUN:
        if (value != POI_RUN_GOING && value != POI_RUN_STOP) return POI_SE_FAILURE;
        // Relaxed order is enough because the word stands alone: no other data is published with
        // it.
        std::atomic_ref<int32_t>(g_pstPoiConfig->lRunState).store(value, std::memory_order_relaxed);
        return POI_SE_OK;
    case POI_PARAM_REGION:
        if (value != POI_REGION_SHOWN && value != POI_REGION_HIDDEN) return POI_SE_FAILURE;
        g_pstPoiConfig->lRegionFlag = value;
        // The flag is stored before the rebuild because the builder reads it to decide which
        // provinces to hide.
        return rebuildAdareas();
    case POI_PARAM_LANGUAGE:
        return setLanguage(value);
    case POI_PARAM_LIMIT:
        // Clamps instead of refusing: -5 is stored as 0 and 350 as 200.
        g_pstPoiConfig->lResultLimit = value <= 0 ? 0 : value > POI_MAX_RESULTS ? POI_MAX_RESULTS : value;
        return POI_SE_OK;
    default:
        return POI_SE_FAILURE;
    }
}

int32_t poi_se_GetParam(int32_t id)
{
    // The 0 given before the start equals the code of simplified Chinese, so a caller that must
    // tell them apart asks poi_se_IsReady.
    if (!poi_se_IsReady()) return 0;
    switch (id) {
    case POI_PARAM_RUN: return std::atomic_ref<int32_t>(g_pstPoiConfig->lRunState).load(std::memory_order_relaxed);
    case POI_PARAM_REGION: return g_pstPoiConfig->lRegionFlag;
    case POI_PARAM_LANGUAGE: return g_pstPoiConfig->lLanguage;
    default: return 0;
    }
}

int32_t poi_se_SetSearchAdarea(const tagVMSEARCHCONDITION *condition, int32_t load)
{
    if (!poi_se_IsReady() || condition == nullptr) return POI_SE_FAILURE;
    tagPOIPARAMS &p = *g_pstPoiParams;
    const int32_t code = condition->lAdminCode;
    if (code != 0 && code != p.lAreaCode) {
        int32_t province = -1, city = -1, county = -1;
        if (poi_se_GetAdareaIndex(code, &province, &city, &county) != 1) return POI_SE_FAILURE;
        if (city < 0) return POI_SE_OK;  // provinces are searched city by city
        // Only a change of city drops the loaded mark; moving between counties of one city keeps
        // it.
        if (province != p.lProvIndex || city != p.lCityIndex) p.lLoadedSubKind = -1;
        p.lAreaCode = code;
        p.lProvIndex = province;
        p.lCityIndex = city;
        // Shifts the position by one so that 0 can mean the city itself: county position 4 is
        // stored as 5.
        p.lCountyNo = county < 0 ? 0 : county + 1;
    }
    const int32_t subKind = condition->lSubKind & 0xFFFF;
    if (code != p.lAreaCode || subKind == p.lLoadedSubKind) return POI_SE_OK;
    // Cleared before the read so that a failed load leaves -1 and the next call tries again. The
    // new area stays current even then.
    p.lLoadedSubKind = -1;
    if (load == 1 && !loadSubKind(condition->lKind, subKind, p.lAreaCode)) return POI_SE_FAILURE;
    p.lLoadedSubKind = subKind;
    return POI_SE_OK;
}

int32_t poi_se_GetSearchAdarea(void)
{
    if (!poi_se_IsReady()) return -1;
    int32_t code = g_pstPoiParams->lAreaCode;
    int32_t regular = 0;
    // If the library does not translate the code, the stored one is answered as it is.
    if (dbl_poil_RestoreToNomalAdCode(code, &regular) == 1) code = regular;
    return code;
}
