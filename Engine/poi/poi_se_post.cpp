/*
 * The post-processing every POI kernel search runs on its filled result
 * buffer (see poi_se_search.h): the incremental data's filter and merge, the
 * duplicate collapse, the subway demotion, the second pass's merge and the
 * result finishing.
 */
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "Engine/poi/poi_diff.h"
#include "Engine/poi/poi_se_search.h"
#include "Engine/poi/poi_se_state.h"
#include "Engine/poi/poi_util.h"
#include "Engine/poi/poil_area_layout.h"

namespace {

// Two results are the same place when they lie this close (millionths of a
// degree on both axes) and their names agree in the first 63 units.
constexpr int32_t kDuplicateSpan = 30;
constexpr size_t kNameUnitsCompared = 63;
// The record flag of a POI id the collapse prefers clear.
constexpr uint32_t kIdRecordFlag = 1u << 27;
// Subway stations, entrances and exits after the first result lose this.
constexpr int32_t kSubwayFirst = 150700;
constexpr int32_t kSubwayCodes = 3;
constexpr int32_t kSubwayDemotion = 63;
// The second pass: at most this many ids of the first pass.
constexpr int32_t kSecondPassIds = 10;
constexpr int32_t kSecondPassDemotion = 63;
// The id buffer's entries: a word not read, mesh id, POI id.
constexpr int32_t kIdEntryWords = 3;

int32_t keywordLength(const tagVMSEARCHCONDITION *condition)
{
    if (condition == nullptr || condition->pszKeyword == nullptr) return 0;
    int32_t n = 0;
    while (n < POI_KEYWORD_UNITS && condition->pszKeyword[n] != 0) ++n;
    return n;
}

int32_t nameLength(const tagVMPOI &poi)
{
    int32_t n = 0;
    while (n < static_cast<int32_t>(kNameUnitsCompared) && poi.szName[n] != 0) ++n;
    return n;
}

bool sameName(const tagVMPOI &a, const tagVMPOI &b)
{
    for (size_t i = 0; i < kNameUnitsCompared; ++i) {
        if (a.szName[i] != b.szName[i]) return false;
        if (a.szName[i] == 0) return true;
    }
    return true;
}

bool duplicate(const tagVMPOI &a, const tagVMPOI &b)
{
    return std::abs(a.x - b.x) <= kDuplicateSpan && std::abs(a.y - b.y) <= kDuplicateSpan && sameName(a, b);
}

// The new record takes the kept one's place: a clear record flag beats a set
// one; with equal flags, navigation coordinates beat none.
bool replaces(const tagVMPOI &kept, const tagVMPOI &next)
{
    const uint32_t keptFlag = kept.stObjectID.unObjectID & kIdRecordFlag;
    const uint32_t nextFlag = next.stObjectID.unObjectID & kIdRecordFlag;
    if (keptFlag != nextFlag) return keptFlag != 0;
    return kept.lNaviX == 0 && kept.lNaviY == 0 && next.lNaviX != 0 && next.lNaviY != 0;
}

// Points each candidate i < count at result i and orders them: by distance
// for the around and on-route searches, by match value otherwise.
void sortCandidates(const tagVMSEARCHCONDITION *condition, int32_t count)
{
    tagPOICANDIDATE *t = g_pstPoiParams->pstCandidates;
    for (int32_t i = 0; i < count; ++i) t[i].lIndex = i;
    if (count < 2) return;
    if (condition->lKind == POI_KIND_POSITION || (condition->lSubKind & POI_SUB_LOW_MASK) == POI_SUB_ONROUTE)
        poi_util_SortUp_SearchDistacne(t, 0, count - 1);
    else
        poi_util_SortDown_MatchVal(t, 0, count - 1);
}

void collapseDuplicates(int32_t keyLength)
{
    tagPOIOUTPARAMS &out = *g_pstPoiOutParams;
    tagVMPOIRESULT *r = out.pstResults;
    if (out.lResultCount < 2) return;
    int32_t kept = 1;
    for (int32_t i = 1; i < out.lResultCount; ++i) {
        int32_t same = -1;
        for (int32_t j = kept - 1; j >= 0; --j)
            if (duplicate(r[j].stPoi, r[i].stPoi)) {
                same = j;
                break;
            }
        if (same >= 0) {
            if (replaces(r[same].stPoi, r[i].stPoi)) r[same] = r[i];
            continue;
        }
        if (kept != i) r[kept] = r[i];
        const int32_t subway = r[kept].stPoi.lCategory - kSubwayFirst;
        if (keyLength > 0 && subway >= 0 && subway < kSubwayCodes) r[kept].stPoi.lMatchCode -= kSubwayDemotion;
        ++kept;
    }
    out.lResultCount = kept;
}

int32_t *idEntry(int32_t i)
{
    return reinterpret_cast<int32_t *>(g_pstPoiParams->pucIndexBuffer) + static_cast<ptrdiff_t>(kIdEntryWords) * i;
}

}  // namespace

int32_t poi_se_SearchDiffPoi(const tagVMSEARCHCONDITION *condition)
{
    if (condition == nullptr || g_pstPoiOutParams == nullptr || g_pstPoiParams == nullptr) return 0;
    poi_diff_FilterPoi(condition);
    sortCandidates(condition, g_pstPoiOutParams->lResultCount);
    return poi_diff_SearchPoi(condition);
}

void poi_se_SearchPoiSubsequent(const tagVMSEARCHCONDITION *condition)
{
    if (condition == nullptr || g_pstPoiOutParams == nullptr || g_pstPoiParams == nullptr) return;
    const int32_t keyLength = keywordLength(condition);
    poi_se_SearchDiffPoi(condition);
    collapseDuplicates(keyLength);
    poi_se_SearchPoiMergeResult(condition);
    poi_utility_SearchResultProcess(g_pstPoiOutParams->pstResults, g_pstPoiOutParams->lResultCount);
}

int32_t poi_se_SearchPoiMergeResult(const tagVMSEARCHCONDITION *condition)
{
    if (condition == nullptr || g_pstPoiOutParams == nullptr || g_pstPoiParams == nullptr ||
        g_pstPoiParams->pucIndexBuffer == nullptr)
        return 0;
    tagPOIPARAMS &p = *g_pstPoiParams;
    tagPOIOUTPARAMS &out = *g_pstPoiOutParams;
    tagVMPOIRESULT *r = out.pstResults;
    if (p.lSecondPass == 1) {
        if (p.lIdCount + out.lResultCount > kSecondPassIds) {
            p.lSecondPass = 0;
            return p.lIdCount;
        }
        const int32_t keyLength = keywordLength(condition);
        for (int32_t i = 0; i < out.lResultCount; ++i) {
            int32_t *e = idEntry(p.lIdCount + i);
            e[0] = 0;
            e[1] = static_cast<int32_t>(r[i].stPoi.stObjectID.unMeshID);
            e[2] = static_cast<int32_t>(r[i].stPoi.stObjectID.unObjectID);
            if (nameLength(r[i].stPoi) == keyLength) p.lSecondPass = 0;
        }
        p.lIdCount += out.lResultCount;
        return p.lIdCount;
    }
    if (p.lSecondPass == 2) {
        int32_t kept = 0;
        for (int32_t i = 0; i < out.lResultCount; ++i) {
            bool reported = false;
            for (int32_t j = 0; j < p.lIdCount && !reported; ++j) {
                const int32_t *e = idEntry(j);
                reported = e[1] == static_cast<int32_t>(r[i].stPoi.stObjectID.unMeshID) &&
                           e[2] == static_cast<int32_t>(r[i].stPoi.stObjectID.unObjectID);
            }
            if (reported) {
                ++p.lRemovedCount;
                continue;
            }
            if (kept != i) r[kept] = r[i];
            r[kept].stPoi.lMatchCode = r[kept].stPoi.lMatchCode / 2 - kSecondPassDemotion;
            ++kept;
        }
        out.lResultCount = kept;
        return p.lRemovedCount;
    }
    return 0;
}

namespace {

struct CrossPoint {
    int32_t other = 0;
    uint16_t mesh = 0, x = 0, y = 0;
};

CrossPoint crossPoint(const uint8_t *records, int32_t i)
{
    const uint8_t *r = records + static_cast<ptrdiff_t>(POILAREA_CROSS_BYTES) * i;
    CrossPoint p;
    std::memcpy(&p.other, r + POILAREA_CROSS_OTHER_AT, sizeof p.other);
    std::memcpy(&p.mesh, r + POILAREA_CROSS_MESH_AT, sizeof p.mesh);
    std::memcpy(&p.x, r + POILAREA_CROSS_DX_AT, sizeof p.x);
    std::memcpy(&p.y, r + POILAREA_CROSS_DY_AT, sizeof p.y);
    return p;
}

}  // namespace

int32_t poi_se_SearchCrFilter(const uint8_t *records, int32_t recordCount, tagPOICANDIDATE *candidates, int32_t count)
{
    if (records == nullptr || candidates == nullptr || count <= 0) return 0;
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        const tagPOICANDIDATE &c = candidates[i];
        if (c.lIndex < 0 || c.lIndex >= recordCount) continue;  // no such crossing point
        const CrossPoint cp = crossPoint(records, c.lIndex);
        bool same = false;
        for (int32_t j = 0; j < kept && !same; ++j) {
            const CrossPoint kp = crossPoint(records, candidates[j].lIndex);
            same = kp.mesh == cp.mesh && kp.x == cp.x && kp.y == cp.y && kp.other == c.lDistance &&
                   cp.other == candidates[j].lDistance;
        }
        if (same) continue;
        candidates[kept++] = c;
    }
    return kept;
}

int32_t poi_se_GetRoadTxtOffByIdx(const uint16_t *flags, int32_t roadCount, int32_t n, int32_t p, int32_t known,
                                  int32_t *offset)
{
    if (flags == nullptr || offset == nullptr || n < 1 || n > roadCount || p < 1 || p > roadCount) return -1;
    auto words = [flags](int32_t road) { return static_cast<int32_t>(flags[road - 1] >> 8); };
    constexpr int32_t kWordBytes = 2;
    int32_t at = known;
    if (p > n) {
        at = 0;
        for (int32_t r = 1; r < n; ++r) at += kWordBytes * words(r);
    } else if (p < n) {
        for (int32_t r = p; r < n; ++r) at += kWordBytes * words(r);
    }
    *offset = at;
    return words(n);
}
