/*
 * The collect-and-rank procedure of the POI kernel's searches (see
 * poi_se_rank.h).
 */
#include "Engine/poi/poi_se_rank.h"

#include <algorithm>

#include "Engine/data/dbl_poil.h"
#include "Engine/map/scene/geoservice.h"
#include "Engine/poi/poi_util.h"

namespace {

// What stays of the table when it fills the first time.
constexpr int32_t kKeptAtSaturation = POI_MAX_CANDIDATES / 2;
// A saturated table takes contiguous matches only (above this value).
constexpr int32_t kContiguousAbove = 10000;

tagPOICANDIDATE *table() { return g_pstPoiParams != nullptr ? g_pstPoiParams->pstCandidates : nullptr; }

}  // namespace

int32_t poi_se_CollectBegin(tagPOICOLLECT *collect, int32_t keyLength, int32_t textFactor)
{
    // The candidate table itself is not cleared: lCount alone says which entries are valid. All
    // passes share that one table, so a new pass discards the previous one's matches.
    if (collect == nullptr || table() == nullptr || !poi_se_IsReady()) return 0;
    *collect = tagPOICOLLECT{};
    collect->lKeyLength = keyLength;
    collect->lTextFactor = textFactor;
    return 1;
}

int32_t poi_se_CollectAdd(tagPOICOLLECT *collect, int32_t value, uint64_t mask, int32_t index, int32_t extra,
                          int32_t textLength)
{
    tagPOICANDIDATE *t = table();
    if (collect == nullptr || t == nullptr) return 0;
    if (value < 1) return 1;
    // Counted ahead of the saturation filter, so lMatches can exceed the number of entries stored.
    ++collect->lMatches;
    // With a key length of 4 and a factor of 2, a saturated table takes texts of up to 8 units
    // with a value of at least 10,001. A rejected match still returns 1, so the walk goes on.
    if (collect->lSaturated != 0 &&
        (value <= kContiguousAbove || textLength > collect->lTextFactor * collect->lKeyLength))
        return 1;
    // Keeps a caller that goes on after a 0 from writing past the table.
    if (collect->lCount >= POI_MAX_CANDIDATES) return 0;
    tagPOICANDIDATE &e = t[collect->lCount++];
    e.lMatchValue = value;
    e.ulMaskLow = static_cast<uint32_t>(mask);
    e.ulMaskHigh = static_cast<uint32_t>(mask >> 32);
    e.lIndex = index;
    e.lDistance = extra;
    if (collect->lCount < POI_MAX_CANDIDATES) return 1;
    // The entry that fills the table a second time is already stored; only the walk ends.
    if (collect->lSaturated != 0) return 0;
    // Full for the first time: keep the better half.
    poi_util_SortDown_MatchVal(t, 0, POI_MAX_CANDIDATES - 1);
    collect->lCount = kKeptAtSaturation;
    collect->lSaturated = 1;
    return 1;
}

int32_t poi_se_CollectSelect(tagPOICOLLECT *collect)
{
    tagPOICANDIDATE *t = table();
    if (collect == nullptr || t == nullptr || g_pstPoiConfig == nullptr || g_pstPoiParams->plIndexList == nullptr) return 0;
    const int32_t limit = std::clamp(g_pstPoiConfig->lResultLimit, 0, POI_MAX_RESULTS);
    const int32_t n = collect->lCount;
    // Sorting is skipped where it can't change the choice: nothing was added since the halving
    // sort, or all entries fit within the limit.
    if ((collect->lSaturated != 0 && n != kKeptAtSaturation) || (collect->lSaturated == 0 && n > limit))
        poi_util_SortDown_MatchVal(t, 0, n - 1);
    const int32_t taken = std::min(limit, n);
    // poi_se_CollectFetch pairs result i with t[i], so the table must stay in this order, with
    // nothing added, until the fetch is done.
    poi_util_SortUp_SearchIndex(t, 0, taken - 1);
    for (int32_t i = 0; i < taken; ++i) g_pstPoiParams->plIndexList[i] = t[i].lIndex;
    return taken;
}

int32_t poi_se_CollectFetch(const tagPOICOLLECT *collect, int32_t selected, tagPOILREQUEST *request,
                            const tagVMSEARCHCONDITION *condition, int32_t firstIndex, int32_t bonus)
{
    tagPOICANDIDATE *t = table();
    if (collect == nullptr || request == nullptr || t == nullptr || g_pstPoiOutParams == nullptr) return -1;
    tagPOIOUTPARAMS &out = *g_pstPoiOutParams;
    // Reset first, so a failed read leaves no results from an earlier search.
    out.lResultCount = 0;
    const int32_t wanted = std::clamp(selected, 0, std::min(POI_MAX_RESULTS, collect->lCount));
    if (wanted == 0) return 0;
    request->lCount = wanted;
    // The request borrows the kernel's index list, which the next selection overwrites.
    request->plIndex = g_pstPoiParams->plIndexList;
    const int32_t read = dbl_poil_GetPoiData(request, out.pstResults, POI_MAX_RESULTS);
    // At least one record was wanted here, so reading none counts as a failure too.
    if (read <= 0) return -1;
    const int32_t n = std::min(read, wanted);
    const bool distance = condition != nullptr && condition->x >= 1 && condition->y >= 1;
    for (int32_t i = 0; i < n; ++i) {
        tagVMPOI &poi = out.pstResults[i].stPoi;
        poi.lHilightFlag = static_cast<int32_t>(t[i].ulMaskLow);
        poi.lMatchCode = t[i].lMatchValue + bonus;
        poi.lPoiIndex = t[i].lIndex + firstIndex;
        // Without a usable position, lDistance keeps whatever the record read put there.
        if (distance) poi.lDistance = pub_CalcP2PDistance(condition->x, condition->y, poi.x, poi.y);
    }
    out.lResultCount = n;
    return n;
}
