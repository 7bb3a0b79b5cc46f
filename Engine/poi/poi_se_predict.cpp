/*
 * The input prediction's entry, availability test and region dispatch (see
 * poi_se_nextchar.h): a condition is checked like a search's, and the
 * sub-kind, the language and the area's index form choose the member that
 * answers it, an index prediction (poi_se_idx.h) or a name scan
 * (poi_se_scanpredict.cpp). The prediction cache of the input parameters
 * record belongs to one area and sub-kind: the dispatchers forget it when
 * either changes.
 */
#include <algorithm>
#include <cstring>

#include "Engine/data/dbl_poil.h"
#include "Engine/poi/poi_se_cond.h"
#include "Engine/poi/poi_se_idx.h"
#include "Engine/poi/poi_se_nextchar.h"
#include "Engine/poi/poi_se_search.h"
#include "Engine/poi/poi_se_state.h"
#include "Engine/poi/poi_se_tables.h"

namespace {

// Index forms of an area's POI names: scanned whole, indexed; any other
// value (the large-area form, names stored mesh by mesh) is not predicted.
constexpr int32_t kFormPlain = 0;
constexpr int32_t kFormIndexed = 1;

bool english() { return g_pstPoiConfig != nullptr && g_pstPoiConfig->lLanguage == POI_LANG_ENGLISH; }

int32_t unitsOf(const GCHAR *text, int32_t cap)
{
    int32_t n = 0;
    if (text == nullptr) return 0;
    while (n < cap && text[n] != 0) ++n;
    return n;
}

void clearOut(int32_t *count, void **set)
{
    if (count != nullptr) *count = 0;
    if (set != nullptr) *set = nullptr;
}

// The area's index form; false when it cannot be read.
bool indexForm(int32_t code, int32_t *form)
{
    const void *data = nullptr;
    int32_t bytes = 0;
    if (poi_se_ReadData(POIL_OBJ_POI, POIL_DATA_INDEXEXIST, code, 0, 0, &data, &bytes) != 1 || bytes < 4)
        return false;
    std::memcpy(form, data, sizeof *form);
    return true;
}

bool topLevel(int32_t code)
{
    for (const tagPOILADAREAOUT &p : poi_se_LibraryProvinces())
        if (p.lAdCode == code) return true;
    return false;
}

// The prediction cache belongs to one area and sub-kind.
void forgetOtherCache(const tagVMSEARCHCONDITION &c)
{
    tagPOIINPARAMS &in = *g_pstPoiInParams;
    if (c.lAdminCode == in.lPredAdCode && c.lSubKind == in.lPredSubKind) return;
    in.lPredAdCode = 0;
    in.lPredReserved = 0;
    in.lPredSubKind = 0;
    in.lPredKeyLength = 0;
    std::memset(in.szPredKeyword, 0, sizeof in.szPredKeyword);
}

// The kinds and sub-kinds the dispatchers answer.
bool predictable(const tagVMSEARCHCONDITION &c)
{
    const int32_t sub = c.lSubKind & POI_SUB_LOW_MASK;
    const bool kind = c.lKind == POI_KIND_NAME || c.lKind == POI_KIND_KEY2CATEGORY;
    return kind && (sub == POI_SUB_POI || sub == POI_SUB_ROAD || sub == POI_SUB_CROSSING || sub == POI_SUB_HOUSE);
}

using Member = int32_t (*)(const tagVMSEARCHCONDITION *, int32_t *, void **);

// The shared part of the two entries: the condition checked on a copy and
// handed to the dispatcher (or, for admin-area names, to the admin member).
int32_t enter(const tagVMSEARCHCONDITION *condition, int32_t *count, void **set, Member adarea, Member region)
{
    clearOut(count, set);
    if (condition == nullptr || count == nullptr || set == nullptr || !poi_se_IsReady()) return 0;
    tagVMSEARCHCONDITION c = *condition;
    // A keyword the kernel cannot hold is answered with nothing, never cut.
    if (c.pszKeyword != nullptr && unitsOf(c.pszKeyword, POI_KEYWORD_UNITS) >= POI_KEYWORD_UNITS) return 0;
    if ((c.lSubKind & POI_SUB_LOW_MASK) == POI_SUB_ADAREA) return adarea(&c, count, set);
    GCHAR keyword[POI_KEYWORD_UNITS] = {};
    if (poi_se_CheckCondition(&c, keyword, POI_KEYWORD_UNITS, nullptr, 0) < 1) return 0;
    if (c.lKind == POI_KIND_KEY2CATEGORY && (c.lSubKind & POI_SUB_LOW_MASK) == POI_SUB_POI) c.lKind = POI_KIND_NAME;
    if (poi_se_LibraryProvinces().empty()) return 0;
    if (c.lAdminCode < 1 || topLevel(c.lAdminCode)) return POI_PRED_UNSUPPORTED;
    return region(&c, count, set);
}

}  // namespace

int32_t poi_se_IsValidGetNextCharSet(int32_t kind, int32_t subKind, int32_t adcode)
{
    if (!poi_se_IsReady() || english()) return POI_SE_FAILURE;
    const int32_t sub = subKind & POI_SUB_LOW_MASK;
    if (sub == POI_SUB_ADAREA) return kind == POI_KIND_NAME ? POI_SE_OK : POI_SE_FAILURE;
    if (adcode < 1 || topLevel(adcode) || kind != POI_KIND_NAME) return POI_SE_FAILURE;
    if (sub == POI_SUB_POI) {
        int32_t form = -1;
        return indexForm(adcode, &form) && (form == kFormPlain || form == kFormIndexed) ? POI_SE_OK : POI_SE_FAILURE;
    }
    return sub == POI_SUB_ROAD || sub == POI_SUB_CROSSING || sub == POI_SUB_HOUSE ? POI_SE_OK : POI_SE_FAILURE;
}

int32_t poi_se_GetNextCharSet(const tagVMSEARCHCONDITION *condition, int32_t *count, void **set)
{
    return enter(condition, count, set, poi_se_GetAdareaNextCharSet, poi_se_GetRegionNextCharSet);
}

int32_t poi_se_GetNextEnCharSet(const tagVMSEARCHCONDITION *condition, int32_t *count, void **set)
{
    return enter(condition, count, set, poi_se_GetAdareaEngNextCharSet, poi_se_GetRegionNextEnCharSet);
}

int32_t poi_se_GetRegionNextCharSet(const tagVMSEARCHCONDITION *condition, int32_t *count, void **set)
{
    clearOut(count, set);
    if (condition == nullptr || !poi_se_IsReady() || g_pstPoiInParams == nullptr) return 0;
    if (!predictable(*condition) || english()) return POI_PRED_UNSUPPORTED;
    forgetOtherCache(*condition);
    const bool pinyin = (condition->lSubKind & POI_SUB_CHINESE) == 0;
    switch (condition->lSubKind & POI_SUB_LOW_MASK) {
    case POI_SUB_POI: {
        int32_t form = -1;
        if (!indexForm(condition->lAdminCode, &form)) return POI_PRED_UNSUPPORTED;
        if (form == kFormIndexed)
            return pinyin ? poi_se_idx_GetChnNextLetterSet(condition, count, set)
                          : poi_se_idx_GetChnNextCharSet(condition, count, set);
        if (form == kFormPlain)
            return pinyin ? poi_se_GetPoiNextCharSetByPy(condition, count, set)
                          : poi_se_GetPoiNextCharSetByKey(condition, count, set);
        return POI_PRED_UNSUPPORTED;
    }
    case POI_SUB_ROAD:
        return pinyin ? poi_se_GetRoadNextCharSetByPy(condition, count, set)
                      : poi_se_GetRoadNextCharSetByKey(condition, count, set);
    case POI_SUB_CROSSING:
        return pinyin ? poi_se_GetCrNextCharSetByPy(condition, count, set)
                      : poi_se_GetCrNextCharSetByKey(condition, count, set);
    default:  // house numbers: Chinese keywords only
        return pinyin ? POI_PRED_UNSUPPORTED : poi_se_GetHNNextCharSetByKey(condition, count, set);
    }
}

int32_t poi_se_GetRegionNextEnCharSet(const tagVMSEARCHCONDITION *condition, int32_t *count, void **set)
{
    clearOut(count, set);
    if (condition == nullptr || !poi_se_IsReady() || g_pstPoiInParams == nullptr) return 0;
    if (!predictable(*condition) || !english()) return POI_PRED_UNSUPPORTED;
    forgetOtherCache(*condition);
    switch (condition->lSubKind & POI_SUB_LOW_MASK) {
    case POI_SUB_POI: {
        int32_t form = -1;
        if (!indexForm(condition->lAdminCode, &form)) return POI_PRED_UNSUPPORTED;
        return form != kFormPlain ? poi_se_idx_GetEngNextCharSet(condition, count, set)
                                  : poi_se_GetEngNextCharSet(condition, count, set);
    }
    case POI_SUB_ROAD: return poi_se_GetRoadEngNextCharSet(condition, count, set);
    case POI_SUB_CROSSING: return poi_se_GetCrEngNextCharSet(condition, count, set);
    default: return poi_se_GetHouseNoEngNextCharSet(condition, count, set);
    }
}
