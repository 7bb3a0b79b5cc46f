// Administrative areas for the application (POIADA_*): area lists, the
// current search area, admin codes, area details and data directories.
// Called through the middle facade on the caller's thread; reads the POI
// kernel's area tree (MEK_POI_*) and the data layer (MEK_DAT_*).
//
// The module keeps one state record: the current area, the cached area list
// with the key it was built for, the list of areas with data, and the code
// record POIADA_GetAdminCode hands out. Each list is one allocation (the
// areas, then their sub-areas), so releasing it is one free.
#include "Engine/poi/poi_adarea.h"

#include <cstring>
#include <vector>

#include "Engine/data/dbl_services.h"
#include "Engine/frame/base/gfield.h"
#include "Engine/frame/base/gmem.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/map/module/map.h"
#include "Engine/poi/poi_search.h"
#include "Engine/poi/poi_services.h"

namespace {

// Languages of the engine's and the map's language settings.
constexpr int32_t kLanguageChinese = 0;
constexpr int32_t kLanguageEnglish = 1;
constexpr int32_t kLanguageTraditional = 2;

// A cached list and the key it was built for.
struct AreaListCache {
    int32_t parent = -1;    // -1: nothing cached
    int32_t language = -1;
    int32_t mode = -1;
    int32_t all = -1;
    tagGADAREALIST list{};
};

struct AdareaState {
    int32_t currentArea = -1;  // -1: none set
    AreaListCache areas;
    tagGADAREALIST withData{};
    tagGADMINCODE adminCode{};  // what POIADA_GetAdminCode hands out; country part stays 0
    tagGADAREANAMES *found = nullptr;  // the last name search's block
};

AdareaState s_state;

int32_t engineParam(int32_t id)
{
    int32_t value = 0;
    CFG_GetParam(id, &value);
    return value;
}

bool hasData(const GCHAR *mapPath, int32_t code)
{
    const tagGADMINCODE key{POIADA_COUNTRY_CHINA, code};
    return MEK_DAT_GetAdareaDataStatus(mapPath != nullptr ? mapPath : CFG_GetMapPath(), &key) == 0;
}

void releaseList(tagGADAREALIST *list)
{
    Gfree(list->pAdarea);
    *list = tagGADAREALIST{};
}

void fillArea(tagGADAREA *to, const tagVMADAREA &from)
{
    *to = tagGADAREA{};
    to->lAdminCode = from.lAdminCode;
    GstrcpyField(to->szAdminName, from.szName);
    GstrcpyField(to->szAdminSpell, from.szSpell);
}

// The kernel's sub-areas of parent (its tree form: a flat form lists one
// level whatever the parent); 0 when none. The region flag (G_POI_OPTION3,
// the kernel's parameter 3) decides which regions the tree shows, so a list
// is kept only while it stays the same.
constexpr int32_t kKernelTree = 0;
int32_t kernelAreas(int32_t parent, const tagVMADAREA **areas)
{
    tagVMADAREA *first = nullptr;
    const int32_t n = MEK_POI_GetAdareaList(parent, kKernelTree, &first);
    *areas = first;
    return n > 0 && first != nullptr ? n : 0;
}

// The direct sub-areas of an area that have data.
int32_t subAreasWithData(const tagVMADAREA &area)
{
    if (area.pSubAdarea == nullptr) return 0;
    int32_t n = 0;
    for (int32_t i = 0; i < area.lNumberOfSubAdarea; ++i)
        if (hasData(nullptr, area.pSubAdarea[i].lAdminCode)) ++n;
    return n;
}

// Text into a fixed field; the rest of the field is cleared.
template <size_t N>
void setText(GCHAR (&to)[N], const char16_t *text)
{
    std::memset(to, 0, sizeof(to));
    for (size_t i = 0; i + 1 < N && text[i] != 0; ++i) to[i] = static_cast<GCHAR>(text[i]);
}

// The kernel's details of an area in language into info (names cut to 31 units).
int32_t kernelAreaInfo(int32_t code, int32_t language, tagGADAREAINFOEX *info)
{
    tagGADAREAINFOEX extra{};
    int32_t lang = language;
    if (MEK_POI_GetAdareaExtraInfo(code, &lang, &extra) != 0) return POIADA_NOT_FOUND;
    info->lAdminCode = extra.lAdminCode;
    GstrcpyField(info->szProvName, extra.szProvName);
    GstrcpyField(info->szCityName, extra.szCityName);
    GstrcpyField(info->szTownName, extra.szTownName);
    info->nTel = extra.nTel;
    info->coorCenter = extra.coorCenter;
    return POIADA_OK;
}

}  // namespace

int32_t POIADA_Create(void)
{
    POIADA_Destroy();
    s_state = AdareaState{};
    return 1;
}

void POIADA_Destroy(void)
{
    POIADA_ReleaseAdareaList();
    POIADA_ReleaseAdWithDataList();
    Gfree(s_state.found);
    s_state.found = nullptr;
}

void POIADA_ReleaseAdareaList(void)
{
    releaseList(&s_state.areas.list);
    s_state.areas.parent = -1;
}

void POIADA_ReleaseAdWithDataList(void) { releaseList(&s_state.withData); }

int32_t POIADA_GetAdareaList(int32_t all, const tagGADMINCODE *parent, tagGADAREALIST **list)
{
    if (parent == nullptr || list == nullptr) return POIADA_BAD_ARGUMENT;
    AreaListCache &cache = s_state.areas;
    const int32_t language = engineParam(G_SYS_LANGUAGE);
    const int32_t mode = engineParam(G_POI_OPTION3);
    const int32_t allFlag = all != 0 ? 1 : 0;
    *list = &cache.list;
    if (cache.parent == parent->lAdminCode && cache.parent != -1 && cache.language == language && cache.mode == mode &&
        cache.all == allFlag)
        return POIADA_OK;

    POIADA_ReleaseAdareaList();
    const tagVMADAREA *areas = nullptr;
    const int32_t n = kernelAreas(parent->lAdminCode, &areas);
    if (n == 0) return POIADA_NOT_FOUND;
    auto take = [&](const tagVMADAREA &a) { return allFlag != 0 || hasData(nullptr, a.lAdminCode) || subAreasWithData(a) > 0; };
    int32_t taken = 0;
    for (int32_t i = 0; i < n; ++i)
        if (take(areas[i])) ++taken;
    if (taken > 0) {
        auto *block = static_cast<tagGADAREA *>(Gmalloc(sizeof(tagGADAREA) * static_cast<size_t>(taken)));
        if (block == nullptr) return POIADA_NO_MEMORY;
        int32_t k = 0;
        for (int32_t i = 0; i < n; ++i)
            if (take(areas[i])) fillArea(&block[k++], areas[i]);
        cache.list = {taken, block};
    }
    cache.parent = parent->lAdminCode;
    cache.language = language;
    cache.mode = mode;
    cache.all = allFlag;
    return POIADA_OK;
}

int32_t POIADA_GetAdareaWithDataList(const tagGADMINCODE *parent, tagGADAREALIST **list)
{
    if (parent == nullptr || list == nullptr) return POIADA_BAD_ARGUMENT;
    POIADA_ReleaseAdWithDataList();
    *list = &s_state.withData;
    const tagVMADAREA *areas = nullptr;
    const int32_t n = kernelAreas(parent->lAdminCode, &areas);
    if (n == 0) return POIADA_NOT_FOUND;

    // First pass: which areas enter and how many sub-areas come with them.
    int32_t taken = 0;
    int32_t subs = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (hasData(nullptr, areas[i].lAdminCode)) {
            ++taken;
        } else if (const int32_t k = subAreasWithData(areas[i]); k > 0) {
            ++taken;
            subs += k;
        }
    }
    if (taken == 0) return POIADA_NOT_FOUND;
    auto *block = static_cast<tagGADAREA *>(Gmalloc(sizeof(tagGADAREA) * static_cast<size_t>(taken + subs)));
    if (block == nullptr) return POIADA_NO_MEMORY;
    tagGADAREA *top = block;
    tagGADAREA *sub = block + taken;
    for (int32_t i = 0; i < n; ++i) {
        const tagVMADAREA &a = areas[i];
        if (hasData(nullptr, a.lAdminCode)) {
            fillArea(top++, a);
            continue;
        }
        if (subAreasWithData(a) == 0) continue;
        fillArea(top, a);
        top->pSubAdarea = sub;
        for (int32_t k = 0; k < a.lNumberOfSubAdarea; ++k) {
            if (!hasData(nullptr, a.pSubAdarea[k].lAdminCode)) continue;
            fillArea(sub++, a.pSubAdarea[k]);
            ++top->lNumberOfSubAdarea;
        }
        ++top;
    }
    s_state.withData = {taken, block};
    return POIADA_OK;
}

int32_t POIADA_GetAdareaDataStatus(const GCHAR *mapPath, const tagGADMINCODE *code, int32_t *hasDataOut)
{
    if (code == nullptr || hasDataOut == nullptr) return POIADA_BAD_ARGUMENT;
    const GCHAR *path = mapPath != nullptr ? mapPath : CFG_GetMapPath();
    *hasDataOut = MEK_DAT_GetAdareaDataStatus(path, code) == 0 ? 1 : 0;
    return POIADA_OK;
}

int32_t POIADA_SetCurAdarea(int32_t code)
{
    s_state.currentArea = code;
    MEK_POI_SetSearchAdarea(code);
    return POIADA_OK;
}

int32_t POIADA_CurAdareaCode(void) { return s_state.currentArea; }

int32_t POIADA_GetCurAdarea(tagGADAREAINFOEX *info)
{
    if (info == nullptr) return POIADA_BAD_ARGUMENT;
    int32_t code = s_state.currentArea;
    if (code == -1) {
        code = MEK_POI_GetSearchAdarea();
        if (code <= 0) return POIADA_NO_CURRENT_AREA;
    }
    const tagGADMINCODE key{POIADA_COUNTRY_CHINA, code};
    return VMMID_GetAdareaInfoEx(&key, info);
}

int32_t POIADA_GetAdareaInfoEx(const tagGADMINCODE *code, tagGADAREAINFOEX *info)
{
    if (code == nullptr || info == nullptr || code->lAdminCode < 0) return POIADA_BAD_ARGUMENT;
    const int32_t language = MEK_MAP_GetParam(GMAP_PARAM_LANGUAGE);
    int32_t result = POIADA_OK;
    if (code->lAdminCode == 0) {
        // The whole country: its name only, in the field the language uses.
        info->lAdminCode = 0;
        if (language == kLanguageEnglish)
            setText(info->szCityName, u"Country");
        else if (language == kLanguageTraditional)
            setText(info->szProvName, u"全國");
        else
            setText(info->szProvName, u"全国");
    } else {
        result = kernelAreaInfo(code->lAdminCode, language, info);
    }
    info->bHasData = hasData(nullptr, code->lAdminCode) ? 1 : 0;
    return result;
}

int32_t POIADA_GetAdareaInfoExChn(const tagGADMINCODE *code, tagGADAREAINFOEX *info)
{
    if (code == nullptr || info == nullptr) return POIADA_BAD_ARGUMENT;
    *info = tagGADAREAINFOEX{};
    if (code->lAdminCode < 0) return POIADA_BAD_ARGUMENT;
    const int32_t result = kernelAreaInfo(code->lAdminCode, kLanguageChinese, info);
    info->bHasData = hasData(nullptr, code->lAdminCode) ? 1 : 0;
    return result;
}

int32_t POIADA_GetAdminCode(tagGADMINCODEREQUEST *request, int32_t *count, const tagGADMINCODE **codes)
{
    tagGADMINCODE &record = s_state.adminCode;
    // Every answer without codes of the data layer points at the module's
    // record, so a caller that reads the first code reads a zero code.
    auto none = [&](int32_t result) {
        record.lAdminCode = 0;
        if (count != nullptr) *count = 0;
        if (codes != nullptr) *codes = &record;
        return result;
    };
    if (request == nullptr || count == nullptr) return none(POIADA_BAD_ARGUMENT);

    if (request->lMode == POIADA_BY_TELEPHONE) {
        record.lAdminCode = MEK_POI_GetAdCodeByTelAreaCode(request->x);
        *count = 1;
        if (codes != nullptr) *codes = &record;
        return record.lAdminCode == 0 ? POIADA_NOT_FOUND : POIADA_OK;
    }
    if (request->lMode != POIADA_BY_POINT) return none(POIADA_OK);
    // Before start-up has finished there is no map data to ask: an error and
    // no codes, never a success with nothing written.
    if (g_bStartup == 0) return none(POIADA_NOT_FOUND);

    int32_t result = POIADA_OK;
    if (request->x == -1 || request->y == -1) {
        void *view = nullptr;
        tagGMAPCENTERINFO centre{};
        result = VMMID_GetMapViewHandle(GMAPVIEW_TYPE_MAIN, &view);
        if (result == 0) result = VMMID_GetMapViewCenterInfo(view, &centre);
        request->x = centre.stCenter.x;
        request->y = centre.stCenter.y;
    }
    const tagGCOORD point{request->x, request->y};
    tagDBADCODEREQUEST lookup{request->lQuery, 0, nullptr};
    const int32_t found = MEK_DAT_GetAdmincode(CFG_GetMapPath(), &point, &lookup);
    if (found < 0 || found == GD_ERR_FAILED || lookup.nCount <= 0 || lookup.pstCodes == nullptr)
        return none(POIADA_NOT_FOUND);
    *count = lookup.nCount;
    if (codes != nullptr) *codes = lookup.pstCodes;
    return result;
}

int32_t POIADA_GetSpecLevelAdCode(const tagGADMINCODE *code, int32_t level, tagGADMINCODE *levelCode)
{
    if (code == nullptr || levelCode == nullptr) return POIADA_BAD_ARGUMENT;
    return MEK_DAT_GetSpecLevelAdCode(code, level, levelCode) == 0 ? POIADA_OK : POIADA_DATA_FAILED;
}

int32_t POIADA_GetAdareaDirList(const GCHAR *mapPath, const tagGADMINCODE *code, int32_t kind, tagGDATADIRINFO *dir)
{
    if (code == nullptr || dir == nullptr) return POIADA_BAD_ARGUMENT;
    const GCHAR *path = mapPath != nullptr ? mapPath : CFG_GetMapPath();
    return MEK_DAT_GetAdareaDirList(path, code, kind, dir->szDirName) > 0 ? POIADA_OK : POIADA_DATA_FAILED;
}

int32_t POIADA_SearchAdareaInfo(const tagGSEARCHCONDITION *condition, tagGADAREANAMES **areas)
{
    if (condition == nullptr || areas == nullptr) return POIADA_BAD_ARGUMENT;
    *areas = nullptr;
    Gfree(s_state.found);
    s_state.found = nullptr;

    GCHAR keyword[GPOI_KEYWORD_UNITS];
    POI_CopyString(condition->keyWord, keyword, GPOI_KEYWORD_UNITS);
    tagVMSEARCHCONDITION kernel;
    std::memset(&kernel, 0, sizeof(kernel));
    kernel.lKind = POI_SearchTypeConvert(condition->operatorType);
    kernel.lSubKind = GVMPOI_SUBKIND_ADAREA;
    kernel.pszKeyword = keyword;

    // The kernel's admin-area name search lists the matching provinces and
    // cities, best first, in its own list (valid until its next search).
    tagVMADAREA *list = nullptr;
    const int32_t result = MEK_POI_SearchAdarea(&kernel, &list);
    if (result < 1 || result == GVMPOI_FAILURE || list == nullptr) return POIADA_NOT_FOUND;
    std::vector<tagGADAREANAME> found(static_cast<size_t>(result));
    for (int32_t i = 0; i < result; ++i) {
        found[i].lAdminCode = list[i].lAdminCode;
        GstrcpyField(found[i].szName, list[i].szName);
    }

    const size_t bytes = sizeof(tagGADAREANAMES) + found.size() * sizeof(tagGADAREANAME);
    auto *block = static_cast<tagGADAREANAMES *>(Gmalloc(bytes));
    if (block == nullptr) return POIADA_NO_MEMORY;
    block->lCount = static_cast<int32_t>(found.size());
    block->pstArea = reinterpret_cast<tagGADAREANAME *>(block + 1);
    std::memcpy(block->pstArea, found.data(), found.size() * sizeof(tagGADAREANAME));
    s_state.found = block;
    *areas = block;
    return POIADA_OK;
}
