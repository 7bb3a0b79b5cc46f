// Middle-layer guidance: the deviation check of each position tick. When
// the car has left the guided route, journey row 0 becomes the car (its
// coordinate, area and the bound road) and the kernel prepares the
// recalculation that the position timer then starts.
#include <cstring>

#include "Engine/data/dbl_services.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/guide/jny.h"
#include "Engine/guide/middle/gud.h"
#include "Engine/guide/middle/gud_state.h"
#include "Engine/location/loc_services.h"
#include "Engine/map/scene_services.h"
#include "Engine/poi/poi_services.h"

namespace {

constexpr int32_t kLocatingLost = 2;       // the car's road is not known
constexpr int32_t kBindByCandidate = 2;    // binding mode: the candidate link
constexpr int32_t kSearchRange = 5000;     // metres around the car
constexpr int32_t kBindMost = JNY_MAX_CANDIDATES;

// The car's coordinate as route planning takes it for the start.
tagGCOORD gud_CarCoord()
{
    return g_pstLocCar != nullptr ? g_pstLocCar->stCoord : tagGCOORD{0, 0};
}

void idWords(const tagGVAEOBJECTID &id, int32_t words[3])
{
    std::memcpy(words, &id, 3 * sizeof(int32_t));
}

int32_t bind(int32_t mode, int32_t heading, const int32_t words[3], int32_t range, const tagGCOORD &at,
             tagVMBINDROADINFO *out)
{
    void *found = nullptr;
    int32_t n = MEK_MAP_GetBindRoad(mode, heading, words[0], words[1], words[2], range, at.x, at.y, kBindMost, 0,
                                    &found);
    if (n <= 0 || found == nullptr) return 0;
    if (n > kBindMost) n = kBindMost;
    // The map hands out an array valid until its next binding: keep a copy.
    std::memcpy(out, found, static_cast<size_t>(n) * sizeof(tagVMBINDROADINFO));
    return n;
}

// Step 2 of the check: the roads the car is bound to, in the order of the
// locating mode.
int32_t bindCar(tagVMBINDROADINFO *roads)
{
    tagGLOCCAR car{};
    if (g_pstLocCar != nullptr) car = *g_pstLocCar;
    const int32_t heading = static_cast<int32_t>(car.fDirection);
    int32_t matched[3];
    int32_t candidate[3];
    idWords(car.stRoadID, matched);
    idWords(car.stRoadID2, candidate);
    const int32_t none[3] = {0, 0, 0};
    if (car.lMatchValue == kLocatingLost) return bind(GBIND_MODE_SEARCH, heading, none, kSearchRange, car.stCoord, roads);
    int32_t n = bind(GBIND_MODE_LINK, heading, matched, 0, car.stCoord, roads);
    if (n == 0) n = bind(kBindByCandidate, heading, candidate, 0, car.stCoord, roads);
    if (n == 0) n = bind(GBIND_MODE_SEARCH, heading, candidate, kSearchRange, car.stCoord, roads);
    return n;
}

void copyName(GCHAR *out, const GCHAR *in)
{
    int32_t i = 0;
    for (; i < GUD_NAME_UNITS - 1 && in[i] != 0; ++i) out[i] = in[i];
    out[i] = 0;
}

// Step 4: rows 1..passed forget their roads; their links go back to the pool.
void forgetPassed(tagGJOURNEY *j, int32_t passed)
{
    if (passed < 1 || passed > 5) return;
    for (int32_t r = 1; r <= passed; ++r) {
        tagVMJOURNEYPOINT &p = j->astBinding[r].stPoint;
        if (p.pCands != nullptr) JNY_MEM_Free(&j->stPool, const_cast<tagVMCANDLINK *>(p.pCands));
        p.pCands = nullptr;
        p.nCandCount = 0;
        std::memset(&j->astBound[r], 0, sizeof(j->astBound[r]));
    }
}

// Links for row 0, taken before the row is touched: from the pool, or after
// one compaction. Null when memory runs out; row 0 keeps its old links then.
tagVMCANDLINK *takeLinks(tagGJOURNEY *j, int32_t n)
{
    const int32_t bytes = n * static_cast<int32_t>(sizeof(tagVMCANDLINK));
    void *block = JNY_MEM_Malloc(&j->stPool, bytes);
    if (block != nullptr) return static_cast<tagVMCANDLINK *>(block);
    // The compaction drops row 0's links with the old buffer: keep a copy to
    // put back when the second try fails.
    tagVMJOURNEYPOINT &p = j->astBinding[JNY_ROW_START].stPoint;
    tagVMCANDLINK saved[kBindMost] = {};
    const int32_t oldCount = p.pCands != nullptr && p.nCandCount > 0 && p.nCandCount <= kBindMost ? p.nCandCount : 0;
    if (oldCount > 0) std::memcpy(saved, p.pCands, static_cast<size_t>(oldCount) * sizeof(tagVMCANDLINK));
    if (JNY_MEM_InitAgain(&j->stPool, bytes, JNY_ROW_START) != 0) return nullptr;
    block = JNY_MEM_Malloc(&j->stPool, bytes);
    if (block != nullptr) {
        // The old links went with the old buffer.
        return static_cast<tagVMCANDLINK *>(block);
    }
    if (oldCount > 0) {
        void *back = JNY_MEM_Malloc(&j->stPool, oldCount * static_cast<int32_t>(sizeof(tagVMCANDLINK)));
        if (back != nullptr) {
            std::memcpy(back, saved, static_cast<size_t>(oldCount) * sizeof(tagVMCANDLINK));
            p.pCands = static_cast<tagVMCANDLINK *>(back);
            p.nCandCount = oldCount;
        }
    }
    return nullptr;
}

}  // namespace

int32_t GUD_CheckDeviate(void)
{
    if (MEK_GUIDE_GetCurrentGuideRoute() == nullptr) return 0;
    if (MEK_GUIDE_IsNeedToCheckDeviate() != 0) return 0;
    tagVMBINDROADINFO roads[kBindMost];
    std::memset(roads, 0, sizeof(roads));
    const int32_t n = bindCar(roads);
    if (n <= 0) return 0;
    if (MEK_GUIDE_CheckDeviate(&roads[0]) != 0) return 0;

    tagGJOURNEY *j = g_pstJourney;
    if (j == nullptr) return 0;
    forgetPassed(j, MEK_GUIDE_GetLastPassedWaypoint());

    tagVMCANDLINK *links = takeLinks(j, n);
    if (links == nullptr) return 0;

    // Step 5: row 0 becomes the car.
    const tagGCOORD at = gud_CarCoord();
    tagGPOI &start = j->astJourney[JNY_ROW_START];
    std::memset(&start, 0, sizeof(start));
    start.stCoord = at;
    tagDBADCODEREQUEST request{};
    request.lLevel = GDB_ADCODE_LEVEL_DISTRICT;
    if (MEK_DAT_GetAdmincode(CFG_GetMapPath(), &at, &request) > 0 && request.nCount > 0 &&
        request.pstCodes != nullptr && request.pstCodes[0].lAdminCode > 0) {
        start.lAdminCode = request.pstCodes[0].lAdminCode;
    }
    copyName(start.szName, roads[0].szName);
    tagGJNYBINDING &binding = j->astBinding[JNY_ROW_START];
    std::memset(&binding.stPoi, 0, sizeof(binding.stPoi));
    binding.stPoi.x = at.x;
    binding.stPoi.y = at.y;
    copyName(binding.stPoi.szName, roads[0].szName);

    // Step 6: row 0's links are the bound roads, each with its distance
    // from the car: the planner starts on the nearest and takes a farther
    // one only when the nearest cannot be left.
    tagVMJOURNEYPOINT &p = binding.stPoint;
    if (p.pCands != nullptr) JNY_MEM_Free(&j->stPool, const_cast<tagVMCANDLINK *>(p.pCands));
    for (int32_t i = 0; i < n; ++i) {
        const int32_t d = roads[i].lDistance;
        links[i].stLink = roads[i].stLinkID;
        links[i].usSide = static_cast<uint16_t>(roads[i].alValue[1]);
        links[i].usDistance = static_cast<uint16_t>(d < 0 ? 0 : d > UINT16_MAX ? UINT16_MAX : d);
        links[i].unPosition = static_cast<uint32_t>(roads[i].alValue[0]);
    }
    p.pCands = links;
    p.nCandCount = n;
    p.nX = roads[0].stPoint2.x;
    p.nY = roads[0].stPoint2.y;
    JNY_VMRoadInfo2GBindRoadInfo(&roads[0], &j->astBound[JNY_ROW_START]);

    // Step 7.
    return MEK_GUIDE_PrepareRecalculate() == 0 ? 1 : 0;
}
