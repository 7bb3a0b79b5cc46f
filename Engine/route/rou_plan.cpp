/*
 * Route plan driver (see rou_plan.h).
 *
 * rou_GetRoutePlan checks and copies the request into the search arena;
 * rou_Settle plans the legs in order, each variant starting its next leg on
 * the end candidate its path ended on, and joins the legs into one path
 * array per variant. Type-0 avoid records (one plan only) are deleted from
 * the store only after a plan succeeded, so a failed or aborted plan keeps
 * them for the next try.
 */
#include "Engine/route/rou_plan.h"

#include <cstring>

#include "Engine/frame/base/ggeometry.h"
#include "Engine/route/avoid.h"
#include "Engine/route/rou_guide.h"
#include "Engine/route/rou_search.h"

namespace {

constexpr int32_t kTurnUnit = 10;            // forbidden-turn penalty unit (gives 100)
// The share per leg is an integer division: three legs add 26 each and reach 78, and kDoneProgress
// then closes the gap.
constexpr int32_t kLegsProgress = 80;        // percent shared by the legs
constexpr int32_t kDoneProgress = 99;
constexpr uint32_t kMinPathArrayBytes = 1024;
constexpr uint8_t kTrafficAvoidEvent = 1;    // first byte of a traffic event to avoid
constexpr int32_t kAvoidTypeOnce = 0;        // avoid records of one plan
constexpr uint16_t kAvoidFlagRoad = 1;
constexpr uint16_t kAvoidFlagReplan = 2;
constexpr uint16_t kAvoidFlagTraffic = 4;
constexpr uint32_t kPlanFlagViolation = 1;   // an option was violated on some leg

bool validCand(const tagVMCANDLINK &c) { return c.stLink.unMeshID != 0 && c.stLink.unObjectID != 0; }

// Compares area, mesh and object only. The layer and revision bytes are left out, so ids that
// differ just in those count as the same road.
bool sameLink(const tagGVAEOBJECTID &a, const tagGVAEOBJECTID &b)
{
    return a.u16AdareaID == b.u16AdareaID && a.unMeshID == b.unMeshID && a.unObjectID == b.unObjectID;
}

// Takes a 64-bit size so that a caller's count times record size is checked before it is narrowed.
// Only a failed allocation sets bMemFailed; a size of zero or above 0x7FFFFFFF returns null
// without it. Blocks are not freed singly but go with the reset at the start of the next plan.
void *arenaFront(tagVMROUHANDLE *h, uint64_t size)
{
    if (size == 0 || size > 0x7FFFFFFFu) return nullptr;
    void *p = rou_Mem_Malloc(&h->stMem.arena, static_cast<uint32_t>(size), ROU_MEM_FRONT);
    if (p == nullptr) h->bMemFailed = 1;
    return p;
}

// Same rules as arenaFront, but from the other end of the arena; the avoid entries are placed
// here.
void *arenaBack(tagVMROUHANDLE *h, uint64_t size)
{
    if (size == 0 || size > 0x7FFFFFFFu) return nullptr;
    void *p = rou_Mem_Malloc(&h->stMem.arena, static_cast<uint32_t>(size), ROU_MEM_BACK);
    if (p == nullptr) h->bMemFailed = 1;
    return p;
}

// Per-variant summary of the legs joined so far.
struct Summary {
    tagVMPATHENTRY *first = nullptr;
    tagVMPATHENTRY *last = nullptr;
    int32_t entries = 0;
    uint32_t flags = 0;
    int32_t traffic = 0;
    int32_t rule = 0;
    tagVMLEGEND *legEnds = nullptr;
    int32_t legs = 0;
};

// The avoid array lives in the plan's arena, and the data handle, this handle and the cost state
// each keep a view of it. All three are cleared together, so that none refers to the array after
// the arena is reset.
void clearAvoid(tagVMROUHANDLE *h)
{
    roul_SetAvoidInfo(h->pData, nullptr, 0);
    h->pAvoid = nullptr;
    h->nAvoid = 0;
    h->stCost.unAvoidCount = 0;
}

// Result count for a plan with neither a guide service nor a routes output: the variants that have
// at least one path entry.
int32_t guideStandIn(const tagVMPLANVARIANT *variants, int32_t count)
{
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (variants[i].nEntries > 0) ++n;
    }
    return n;
}

// The guide routes of the variants: each variant's route point records by
// journey row (the start's from the request, each later usable point's from
// its leg end), the request's journey records and its first option bytes.
int32_t buildGuideRoutes(tagVMROUHANDLE *h, const tagVMROUTEREQUEST *request, const tagVMJOURNEYPOINT *points,
                         const int32_t *indices, int32_t count, const tagVMPLANVARIANT *variants, int32_t nVars,
                         int32_t replan, tagGUIDEROUTE **routes)
{
    const int32_t rows = request->nPoints < GUIDE_ROUTE_POINTS ? request->nPoints : GUIDE_ROUTE_POINTS;
    tagGUIDEROUTEPOINT table[ROU_MAX_VARIANTS][GUIDE_ROUTE_POINTS];
    // Rows that no usable point maps to stay all zero.
    std::memset(table, 0, sizeof(table));
    for (int32_t v = 0; v < nVars; ++v) {
        const tagVMPLANVARIANT &pv = variants[v];
        for (int32_t k = 0; k < count; ++k) {
            // The indices are 1-based journey rows, so index 3 fills table row 2. Rows beyond the
            // table are skipped rather than clipped.
            const int32_t row = indices[k] - 1;
            if (row < 0 || row >= rows) continue;
            tagGUIDEROUTEPOINT &rp = table[v][row];
            if (k == 0) {
                // Crossing entries at the head are skipped, so the start's sense comes from the
                // first real road link; with none, the sense is 0.
                const tagVMPATHENTRY *first = pv.pFirst;
                while (first != nullptr && (first->unFlags & ROU_PE_CROSSING)) first = first->pNext;
                rp.stKey = points[0].pCands[0].stLink;
                rp.unSense = first != nullptr ? (first->unFlags & ROU_PE_SENSE_MASK) : 0;
                rp.unPosition = points[0].pCands[0].unPosition;
                rp.nX = points[0].nX;
                rp.nY = points[0].nY;
                rp.nNext = points[0].nNext;
                rp.nRule = pv.nRule;
            } else if (pv.pLegEnds != nullptr && k - 1 < pv.nLegEnds) {
                // Leg k - 1 ends at point k, so the leg end records are one behind the points.
                const tagVMLEGEND &le = pv.pLegEnds[k - 1];
                rp.stKey = le.stLink;
                rp.unSense = le.unSense;
                rp.unPosition = le.unPosition;
                rp.nX = le.nX;
                rp.nY = le.nY;
                rp.nNext = le.nNext;
                rp.nRule = le.nRule;
            }
        }
    }
    const tagVMROUTEOPTION &o = request->stOption;
    const uint8_t option[8] = {o.au8Date[0], o.au8Date[1], o.au8Date[2], o.u8Hour,
                               o.u8Minute,   o.u8Reserved, o.u8UseTraffic, o.u8Variants};
    return GUIDE_GetMultiGuideRouteEx(h, request->pstJourney, &table[0][0], rows, option, replan, variants, nVars,
                                      routes);
}

}  // namespace

int32_t rou_Init(void) { return 1; }

void rou_UnInit(void) {}

// Takes ownership of data at once: each failure path after the null test releases it, so the
// caller must not release it again when this returns null. On success rou_ReleaseHandle does so
// through bOwnData.
tagVMROUHANDLE *rou_CreateHandleWithData(tagVMROUDATAHANDLE *data)
{
    if (data == nullptr) return nullptr;
    auto *h = static_cast<tagVMROUHANDLE *>(rou_Mem_SystemAlloc(sizeof(tagVMROUHANDLE)));
    if (h == nullptr) {
        roul_ReleaseHandle(data);
        return nullptr;
    }
    std::memset(h, 0, sizeof(*h));
    rou_InitCostState(&h->stCost);
    h->pfnCost = rou_GetCostB;
    if (rou_SearchMem_Init(&h->stMem) != 0) {
        rou_Mem_SystemFree(h);
        roul_ReleaseHandle(data);
        return nullptr;
    }
    h->pData = data;
    h->bOwnData = 1;
    h->nTurnUnit = kTurnUnit;
    h->nLevels = ROULF_LEVELS;
    return h;
}

tagVMROUHANDLE *rou_CreateHandle(void)
{
    tagVMROUDATAHANDLE *data = roul_CreateHandle();
    if (data == nullptr) return nullptr;
    tagVMROUHANDLE *h = rou_CreateHandleWithData(data);
    // The engine's handle reads the avoid store; handles over a data handle of
    // the caller's get their services from the caller.
    if (h != nullptr) Avoid_GetPlanServices(&h->stServices);
    return h;
}

// The handle's own block is freed last, because the earlier steps still read its members.
void rou_ReleaseHandle(tagVMROUHANDLE *handle)
{
    if (handle == nullptr) return;
    rou_FreeSearchLabels(handle);
    rou_SearchMem_UnInit(&handle->stMem);
    if (handle->bOwnData && handle->pData != nullptr) roul_ReleaseHandle(handle->pData);
    rou_Mem_SystemFree(handle);
}

// The struct is copied, so the caller's may go away, but pUser and whatever the functions need
// must stay valid while the handle uses them. A null services clears them all, and rou_Settle then
// builds the guide routes itself.
void rou_SetServices(tagVMROUHANDLE *handle, const tagVMROUSERVICES *services)
{
    if (handle == nullptr) return;
    if (services != nullptr) handle->stServices = *services;
    else std::memset(&handle->stServices, 0, sizeof(handle->stServices));
}

int32_t rou_GetUpRoadIds(tagVMROUHANDLE *handle, const tagGVAEOBJECTID *road, tagGVAEOBJECTID *level1,
                         tagGVAEOBJECTID *level2)
{
    // Outputs are zeroed before the argument test, so a caller that ignores the result 0 reads
    // empty ids, not old ones.
    if (level1 != nullptr) std::memset(level1, 0, sizeof(*level1));
    if (level2 != nullptr) std::memset(level2, 0, sizeof(*level2));
    if (handle == nullptr || handle->pData == nullptr || road == nullptr || level1 == nullptr || level2 == nullptr) {
        return 0;
    }
    return roul_GetUpRoadIds(handle->pData, road, level1, level2);
}

// Gathers stored avoid records, avoidable traffic events and cloud records into one arena block,
// in that order. Returns the number of entries; 0 means none were found or the block could not be
// had, and the plan then goes on without avoids.
int32_t rou_InitAvoidInfo(tagVMROUHANDLE *handle)
{
    if (handle == nullptr) return 0;
    tagVMROUHANDLE *h = handle;
    const tagVMROUSERVICES &sv = h->stServices;
    const uint8_t *records = nullptr;
    int32_t nRecords = sv.pfnAvoidList ? sv.pfnAvoidList(sv.pUser, &records) : 0;
    if (nRecords < 0 || records == nullptr) nRecords = 0;
    const uint8_t *const *events = nullptr;
    int32_t nEvents = (h->bUseTraffic && sv.pfnTrafficEvents) ? sv.pfnTrafficEvents(sv.pUser, &events) : 0;
    if (nEvents < 0 || events == nullptr) nEvents = 0;
    // First of two passes over the events: this one sizes the block, the later one fills it. Both
    // must apply the same test, or the fill would run past the block or leave entries unset.
    int32_t nTraffic = 0;
    for (int32_t i = 0; i < nEvents; ++i) {
        if (events[i] != nullptr && events[i][0] == kTrafficAvoidEvent) ++nTraffic;
    }
    const uint8_t *cloud = nullptr;
    int32_t nCloud = sv.pfnCloudAvoidList ? sv.pfnCloudAvoidList(sv.pUser, &cloud) : 0;
    if (nCloud < 0 || cloud == nullptr) nCloud = 0;
    const int32_t total = nRecords + nTraffic + nCloud;
    if (total == 0) {
        clearAvoid(h);
        return 0;
    }
    // One block holds total entries followed by their ids, ROULF_LEVELS per entry. With 2 records,
    // 1 event and 3 cloud records, total is 6, the ids start right after entry 5, and entry k owns
    // the ids from k * ROULF_LEVELS on.
    const uint64_t bytes = static_cast<uint64_t>(total) * (sizeof(tagVMAVOIDENTRY) + ROULF_LEVELS * sizeof(tagGVAEOBJECTID));
    auto *entries = static_cast<tagVMAVOIDENTRY *>(arenaBack(h, bytes));
    if (entries == nullptr) {
        clearAvoid(h);
        return 0;
    }
    auto *ids = reinterpret_cast<tagGVAEOBJECTID *>(entries + total);
    int32_t k = 0;
    auto add = [&](uint16_t flags, const uint8_t *idBytes) {
        tagGVAEOBJECTID *slot = ids + static_cast<size_t>(k) * ROULF_LEVELS;
        // Copied bytewise, since the records are plain byte arrays with no promise of alignment
        // for an id struct.
        std::memcpy(slot, idBytes, ROULF_LEVELS * sizeof(tagGVAEOBJECTID));
        entries[k].usFlags = flags;
        entries[k].usReserved = 0;
        entries[k].pIds = slot;
        ++k;
    };
    for (int32_t i = 0; i < nRecords; ++i)
        add(h->bReplanning ? kAvoidFlagReplan : kAvoidFlagRoad,
            records + static_cast<size_t>(i) * ROU_AVOID_RECORD_SIZE + ROU_AVOID_IDS_AT);
    for (int32_t i = 0; i < nEvents; ++i) {
        if (events[i] == nullptr || events[i][0] != kTrafficAvoidEvent) continue;
        tagGVAEOBJECTID *slot = ids + static_cast<size_t>(k) * ROULF_LEVELS;
        std::memcpy(&slot[0], events[i] + ROU_TRAFFIC_ID_AT, sizeof(tagGVAEOBJECTID));
        // An event carries only one id. Its layer byte is cleared first, then the ids of the two
        // upper levels are looked up from it, whereas the stored and cloud records bring the ids
        // of all levels.
        slot[0].u8LayerID = 0;
        roul_GetUpRoadIds(h->pData, &slot[0], &slot[1], &slot[2]);
        entries[k].usFlags = kAvoidFlagTraffic;
        entries[k].usReserved = 0;
        entries[k].pIds = slot;
        ++k;
    }
    for (int32_t i = 0; i < nCloud; ++i)
        add(kAvoidFlagRoad, cloud + static_cast<size_t>(i) * ROU_AVOID_RECORD_SIZE + ROU_AVOID_IDS_AT);
    h->pAvoid = entries;
    h->nAvoid = k;
    h->stCost.unAvoidCount = static_cast<uint32_t>(k);
    // Handed to the data handle last, once each entry is complete.
    roul_SetAvoidInfo(h->pData, entries, k);
    return k;
}

// Plans the legs between count usable points and joins them per variant. The result is the
// positive number of guide routes, or 0 or a result code on failure. Exits after the avoid data is
// set go through clearAvoid, and a new exit must do the same. nVariants stays 0 until everything
// has succeeded, so a failed plan exposes no variants.
int32_t rou_Settle(tagVMROUHANDLE *handle, const tagVMROUTEREQUEST *request, const tagVMJOURNEYPOINT *points,
                   const int32_t *indices, int32_t count, void *routes, int32_t *routeCount)
{
    if (handle == nullptr || request == nullptr || points == nullptr || count < 2 || count > ROU_MAX_POINTS)
        return 0;
    (void)indices;
    tagVMROUHANDLE *h = handle;
    if (routeCount) *routeCount = 0;
    h->nProgress = 0;
    h->nResult = 0;
    h->nTurnUnit = kTurnUnit;
    h->nVariants = 0;
    const int32_t legs = count - 1;
    // Each variant gets count slots, one more than it has legs; variant v starts at v * count.
    auto *legEnds = static_cast<tagVMLEGEND *>(
        arenaFront(h, static_cast<uint64_t>(count) * ROU_MAX_VARIANTS * sizeof(tagVMLEGEND)));
    if (legEnds == nullptr) return ROU_RES_NO_PATH;
    rou_InitAvoidInfo(h);
    roul_SetParam(h->pData, 2, &request->stOption);

    int32_t rules[ROU_MAX_VARIANTS] = {0, 0, 0, 0};
    int32_t nVars = 0;
    if (h->bVariants) {
        for (int32_t r = 0; r < ROU_MAX_VARIANTS; ++r) {
            // Packs the set mask bits into a dense list: mask 5 gives rules 0 and 2 with nVars 2.
            // From here v is a position in that list, not a rule number.
            if (h->unVariantMask & (1u << r)) rules[nVars++] = r;
        }
        if (nVars == 0) {
            clearAvoid(h);
            return 0;
        }
    } else {
        nVars = 1;
    }
    Summary sum[ROU_MAX_VARIANTS];
    // Kept outside the leg loop because starts[v].pCands points into it while the next leg is
    // searched.
    tagVMCANDLINK startCand[ROU_MAX_VARIANTS];
    tagVMLEGPOINT starts[ROU_MAX_VARIANTS];
    for (int32_t v = 0; v < ROU_MAX_VARIANTS; ++v) {
        starts[v].nCount = points[0].nCandCount;
        starts[v].pCands = points[0].pCands;
        sum[v].legEnds = legEnds + static_cast<size_t>(v) * count;
    }
    for (int32_t leg = 1; leg <= legs; ++leg) {
        const tagVMJOURNEYPOINT &from = points[leg - 1];
        const tagVMJOURNEYPOINT &to = points[leg];
        tagVMLEGPOINT end;
        end.nCount = to.nCandCount;
        end.pCands = to.pCands;
        const int64_t straight = Math_CalcDistance(from.nX, from.nY, to.nX, to.nY);
        // The leg length is held in tenths of the distance unit and capped at 32 bits: 12345
        // becomes 123450, while 429496730 would give 4294967300 and is cut to 4294967295.
        const int64_t len10 = straight * 10;
        h->unLegLength = len10 < 0 ? 0u : (len10 > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(len10));
        h->nProgress += kLegsProgress / legs;
        // Without variants the rule belongs to the point a leg leads to, so it may change from leg
        // to leg; an option out of range falls back to rule 0.
        if (!h->bVariants) rules[0] = (to.nOption >= 0 && to.nOption < ROU_RULES) ? to.nOption : 0;
        tagVMLEGRESULT results[ROU_MAX_VARIANTS];
        std::memset(results, 0, sizeof(results));
        int32_t got = 0;
        h->bViaStart = leg > 1 ? 1 : 0;
        if (h->bMultiRoute) {
            got = rou_SpecDJStart(h, &starts[0], &end, ROU_ROUTE_SLOTS, results, rules[0]);
            // In multi-route mode the first leg sets the number of routes and later legs can only
            // lower it, so each route kept has a piece in every leg. Three routes on leg 1 and two
            // on leg 2 leave two.
            if (got > 0) {
                if (leg == 1) nVars = got;
                else if (got < nVars) nVars = got;
                for (int32_t v = 1; v < nVars; ++v) rules[v] = rules[0];
            }
        } else {
            got = rou_DJStart(h, starts, &end, nVars, results, rules);
        }
        if (got <= 0) {
            // A failed allocation may have stopped the search, so it takes precedence over the
            // code the search left in nResult.
            const int32_t code = h->bMemFailed ? ROU_RES_NO_PATH : h->nResult;
            clearAvoid(h);
            return code;
        }
        for (int32_t v = 0; v < nVars; ++v) {
            const tagVMLEGRESULT &r = results[v];
            const uint64_t bytes = static_cast<uint64_t>(r.nCount) * sizeof(tagVMPATHENTRY);
            auto *arr = static_cast<tagVMPATHENTRY *>(arenaFront(h, bytes < kMinPathArrayBytes ? kMinPathArrayBytes : bytes));
            if (arr == nullptr) {
                clearAvoid(h);
                return ROU_RES_NO_PATH;
            }
            int32_t n = 0;
            const tagVMPATHELEMENT *lastLink = nullptr;
            // Copies the leg out of the search's list into an array that lasts for the whole plan,
            // linked through pNext. The walk stops at the list's end or at nCount, whichever comes
            // first, so it can't overrun arr.
            for (const tagVMPATHELEMENT *pe = r.pHead; pe != nullptr && n < r.nCount; pe = pe->next) {
                arr[n].stLink = pe->link;
                arr[n].unFlags = pe->flags & ROU_PATH_FLAG_SENSE;
                // Inserted elements are marked as crossings and never become lastLink, because the
                // end candidate has to be matched against a real road link.
                if (pe->flags & ROU_PATH_FLAG_INSERTED) arr[n].unFlags |= ROU_PE_CROSSING;
                else lastLink = pe;
                arr[n].pNext = n + 1 < r.nCount ? &arr[n + 1] : nullptr;
                ++n;
            }
            if (n == 0 || lastLink == nullptr) {
                clearAvoid(h);
                return ROU_RES_NO_PATH;
            }
            // The list may be shorter than nCount, in which case the last pNext set in the loop
            // points at an unfilled entry.
            arr[n - 1].pNext = nullptr;
            // The end candidate the path ended on.
            const tagVMCANDLINK *endCand = &to.pCands[0];
            for (int32_t i = 0; i < to.nCandCount; ++i) {
                if (sameLink(to.pCands[i].stLink, lastLink->link)) {
                    endCand = &to.pCands[i];
                    break;
                }
            }
            const uint32_t sense = lastLink->flags & ROU_PATH_FLAG_SENSE;
            tagVMLEGEND &le = sum[v].legEnds[leg - 1];
            le.stLink = endCand->stLink;
            le.unSense = sense;
            le.unPosition = endCand->unPosition;
            le.nX = to.nX;
            le.nY = to.nY;
            le.nNext = to.nNext;
            le.nRule = rules[v];
            sum[v].legs = leg;
            sum[v].rule = rules[v];
            // The next leg of this variant gets a single start candidate, the one just reached,
            // with usSide set to the arrival sense, so that the joined path carries on from there
            // in the same direction.
            startCand[v] = *endCand;
            startCand[v].usSide = static_cast<uint16_t>(sense);
            starts[v].nCount = 1;
            starts[v].pCands = &startCand[v];
            // Join.
            tagVMPATHENTRY *first = &arr[0];
            int32_t added = n;
            if (sum[v].last != nullptr) {
                // A leg normally starts on the link the previous one ended on. When link and sense
                // both match, the repeat is dropped: 5 entries joined with 4 give 8. With a
                // different sense both entries are kept.
                if (sameLink(sum[v].last->stLink, first->stLink) &&
                    (sum[v].last->unFlags & ROU_PE_SENSE_MASK) == (first->unFlags & ROU_PE_SENSE_MASK)) {
                    first = first->pNext;
                    --added;
                }
                // The mark goes on the previous leg's last entry, so the very last entry of the
                // whole path carries none from here.
                sum[v].last->unFlags |= ROU_PE_LEG_END;
                sum[v].last->pNext = first;
            } else {
                sum[v].first = first;
            }
            // When the leg held nothing but the repeated link, the old last entry stays the tail
            // and the next leg is joined to it.
            if (added > 0) sum[v].last = &arr[n - 1];
            sum[v].entries += added;
            if (r.unFlags & ROU_LEG_VIOLATION) sum[v].flags |= kPlanFlagViolation;
            sum[v].traffic |= r.bTrafficUsed;
        }
        // Reset only after every variant's elements have been copied into arrays; doing it inside
        // the variant loop would pull the lists from under the variants still to come.
        mem_MemoryReset(&h->stMem.pathPool);
    }
    h->nProgress = kDoneProgress;
    for (int32_t v = 0; v < nVars; ++v) {
        tagVMPLANVARIANT &pv = h->astVariant[v];
        pv.nRule = sum[v].rule;
        pv.unFlags = sum[v].flags;
        pv.bTrafficUsed = sum[v].traffic;
        pv.nEntries = sum[v].entries;
        pv.pFirst = sum[v].first;
        pv.pLegEnds = sum[v].legEnds;
        pv.nLegEnds = sum[v].legs;
    }
    const tagVMROUSERVICES &sv = h->stServices;
    // 0 for a fresh plan, 1 for a replan, 2 for a replan that asks for several routes.
    const int32_t replan = h->bReplanning ? (h->bMultiRoute ? 2 : 1) : 0;
    int32_t built = 0;
    // A guide service, if set, takes precedence; otherwise the routes are built here when the
    // caller wants them, and are merely counted when routes is null.
    if (sv.pfnGuideRoutes) {
        built = sv.pfnGuideRoutes(sv.pUser, h->astVariant, nVars, replan, routes);
    } else if (routes != nullptr) {
        built = buildGuideRoutes(h, request, points, indices, count, h->astVariant, nVars, replan,
                                 static_cast<tagGUIDEROUTE **>(routes));
    } else {
        built = guideStandIn(h->astVariant, nVars);
    }
    clearAvoid(h);
    // Returns before nVariants is set and before the once-only avoid records are deleted, so a
    // plan without guidance counts as failed.
    if (built <= 0) return ROU_RES_NO_GUIDE;
    h->nVariants = nVars;
    if (sv.pfnAvoidDeleteByType) sv.pfnAvoidDeleteByType(sv.pUser, kAvoidTypeOnce);
    if (routeCount) *routeCount = built;
    return built;
}

// Checks the request, copies its usable points and candidates into the arena, sets the handle's
// and the cost state's options, then lets rou_Settle plan. Needs at least two usable points;
// otherwise the result is 0.
int32_t rou_GetRoutePlan(tagVMROUHANDLE *handle, const tagVMROUTEREQUEST *request, void *routes, int32_t *count)
{
    if (count) *count = 0;
    if (handle == nullptr || request == nullptr) return 0;
    tagVMROUHANDLE *h = handle;
    // Resets the memory that the previous plan's path arrays live in, so path pointers obtained
    // through rou_GetPlanVariants must not be used after a new plan starts.
    rou_SearchMem_ResetPlan(&h->stMem);
    h->nVariants = 0;
    h->nResult = 0;
    h->bMemFailed = 0;
    h->nRulesPlanned = 0;
    h->unPops = 0;
    int32_t n = request->nPoints;
    if (n < 0) return 0;
    if (n > ROU_MAX_POINTS) n = ROU_MAX_POINTS;
    auto *points = static_cast<tagVMJOURNEYPOINT *>(arenaFront(h, sizeof(tagVMJOURNEYPOINT) * ROU_MAX_POINTS));
    auto *indices = static_cast<int32_t *>(arenaFront(h, sizeof(int32_t) * ROU_MAX_POINTS));
    if (points == nullptr || indices == nullptr) return ROU_RES_NO_PATH;
    int32_t used = 0;
    for (int32_t i = 0; i < n; ++i) {
        const tagVMJOURNEYPOINT &pt = request->astPoints[i];
        // A point without candidates or with a non-positive coordinate is skipped as an empty row.
        // A point that has candidates of which none is valid ends the plan below instead.
        if (pt.nCandCount <= 0 || pt.pCands == nullptr || pt.nX <= 0 || pt.nY <= 0) continue;
        auto *cands = static_cast<tagVMCANDLINK *>(
            arenaFront(h, static_cast<uint64_t>(pt.nCandCount) * sizeof(tagVMCANDLINK)));
        if (cands == nullptr) return ROU_RES_NO_PATH;
        int32_t valid = 0;
        for (int32_t k = 0; k < pt.nCandCount; ++k) {
            if (!validCand(pt.pCands[k])) continue;
            cands[valid] = pt.pCands[k];
            cands[valid].stLink.u8LayerID = 0;
            ++valid;
        }
        if (valid == 0) return 0;
        // The struct copy still points at the request's candidates, so pCands and nCandCount are
        // replaced by the filtered arena copy.
        points[used] = pt;
        points[used].pCands = cands;
        points[used].nCandCount = valid;
        indices[used] = i + 1;
        ++used;
    }
    if (used < 2) return 0;
    // Sums the straight distances between consecutive usable points, so detours through via points
    // count towards the limit.
    int64_t total = 0;
    for (int32_t i = 1; i < used; ++i)
        total += Math_CalcDistance(points[i - 1].nX, points[i - 1].nY, points[i].nX, points[i].nY);
    if (total > ROU_MAX_PLAN_DISTANCE) return ROU_RES_TOO_FAR;
    // The last usable point is always assigned to the journey's last row. With seven rows and
    // usable points in rows 1, 3 and 4, the indices become 1, 3 and 7.
    indices[used - 1] = request->nPoints;
    const tagVMROUTEOPTION &o = request->stOption;
    h->unOptions = request->unOptions;
    h->bUseTraffic = o.u8UseTraffic ? 1 : 0;
    h->bVariants = o.u8Variants ? 1 : 0;
    h->unVariantMask = o.unVariantMask;
    h->unTrafficRuleMask = static_cast<uint32_t>(o.nTrafficRuleMask);
    h->bReplanning = o.nReplanning != 0 ? 1 : 0;
    // nReplanning holds two facts: any value but 0 means a replan, and 2 also asks for several
    // routes.
    h->bMultiRoute = o.nReplanning == 2 ? 1 : 0;
    h->pfnProgress = o.pfnProgress;
    // The cost state has its own copies of these options, so they must be set again for each plan,
    // before the search starts.
    h->stCost.unOptions = h->unOptions;
    h->stCost.bUseTraffic = h->bUseTraffic;
    h->stCost.unTrafficRuleMask = h->unTrafficRuleMask;
    h->stCost.bReplanning = h->bReplanning;
    h->stCost.pfnTrafficState = h->stServices.pfnTrafficState;
    h->stCost.pTrafficUser = h->stServices.pUser;
    return rou_Settle(h, request, points, indices, used, routes, count);
}

// The array returned belongs to the handle and is overwritten by the next successful plan; after a
// failed one the count is 0 and variants is null.
int32_t rou_GetPlanVariants(const tagVMROUHANDLE *handle, const tagVMPLANVARIANT **variants)
{
    if (variants) *variants = nullptr;
    if (handle == nullptr || handle->nVariants <= 0) return 0;
    if (variants) *variants = handle->astVariant;
    return handle->nVariants;
}

// Passes the call on to the data handle; the result is 0 whether or not there was one.
int32_t rou_PrepareUpdateCityDB(tagVMROUHANDLE *handle, const tagGADMINCODE *adcode)
{
    if (handle != nullptr && handle->pData != nullptr) roul_PrepareUpdateCityDB(handle->pData, adcode);
    return 0;
}

int32_t rou_DeleteCityDB(tagVMROUHANDLE *handle, const tagGADMINCODE *adcode)
{
    if (handle != nullptr && handle->pData != nullptr) roul_DeleteCityDB(handle->pData, adcode);
    return 0;
}

int32_t rou_UpdateCityDBFinished(void) { return 0; }

// Without a data handle the result is 0 and list is left untouched, so callers should test the
// count before reading it.
int32_t rou_GetRouteCityList(tagVMROUHANDLE *handle, const tagGPOINT *points, int32_t count, const uint32_t **list)
{
    if (handle == nullptr || handle->pData == nullptr) return 0;
    return roul_GetRoutePathCityList(handle->pData, points, count, list);
}

int32_t rou_RecoverRoadBaseInfo(void) { return 0; }

int32_t rou_RecoverRoadGuideInfo(void) { return 1; }

void rou_SetGuideRoadInfo(void) {}
