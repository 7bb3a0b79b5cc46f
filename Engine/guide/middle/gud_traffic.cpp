// Traffic along the guided route: the traffic bar (runs of equal traffic
// state with their lengths, road names and delays, the car and the journey
// points along it) in the road-traffic arena of the guidance state, and the
// affected roads under the turn-list entries in the turn-list traffic arena.
// The kernel's traffic array is taken for one operation and given back
// before the operation returns.
#include <cstring>

#include "Engine/frame/base/gmem.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/guide/gud_services.h"
#include "Engine/guide/guide_route.h"
#include "Engine/guide/maneuvercodes.h"
#include "Engine/guide/middle/gud.h"
#include "Engine/guide/middle/gud_roads.h"
#include "Engine/map/view/mappub.h"
#include "mek_forward.h"

namespace mc = navi::maneuvercodes;

namespace {

constexpr int32_t kStringNoName = 39;
constexpr int32_t kStringMissingName = 55;

// Event codes that make a road affected whatever its state.
constexpr uint32_t kAffectedEvents[] = {0x210800u, 0x210801u, 0x21FF00u, 0x221600u, 0x22FF00u,
                                        0x230401u, 0x230501u, 0x23FF00u, 0x240A00u};

// A record without traffic data reads as state 0, so callers can compare neighbouring records
// without checking bounds themselves.
uint32_t stateOf(const tagGUDROADDATA *data, int32_t record)
{
    return data->pstTmc != nullptr && record >= 0 && record < data->lTmcCount ? data->pstTmc[record].ulState : 0;
}

int32_t timeOf(const tagGUDROADDATA *data, int32_t record)
{
    return data->plTimes != nullptr && record >= 0 && record < data->lTimeCount ? data->plTimes[record] : 0;
}

// Joins the names of records first..last: into out (capacity units) when
// given; returns the joined length in units.
int32_t joinNames(const tagGUDROADDATA *data, int32_t first, int32_t last, GCHAR *out, int32_t capacity)
{
    GCHAR joined[GUD_TMC_NAME_UNITS + 2];
    joined[0] = 0;
    int32_t length = 0;
    const GCHAR *noName = gud_String(kStringNoName);
    const GCHAR *missing = gud_String(kStringMissingName);
    static const GCHAR kComma[] = {u',', 0};
    for (int32_t i = first; i <= last && i < data->lCount; ++i) {
        const GCHAR *name = data->pstRecords[i].pszName;
        // Unnamed roads, and below them the two placeholder texts, add nothing to the joined line.
        if (name == nullptr || name[0] == 0) continue;
        if (Gstrcmp(name, noName) == 0 || Gstrcmp(name, missing) == 0) continue;
        // The search is for a part of the text, not a whole entry: it drops repeated names, and
        // also "Main" once "Main Street" has been joined.
        if (length > 0 && Gstrstr(joined, name) != nullptr) continue;
        const int32_t n = Gstrnlen(name, GUD_TMC_NAME_UNITS);
        // A name that does not fit is skipped whole, not cut, and a shorter one after it may still
        // be added. The two extra units of the buffer leave room for the comma and the terminator.
        if (length + n >= GUD_TMC_NAME_UNITS) continue;
        if (length > 0) {
            Gstrlcat(joined, kComma, GUD_TMC_NAME_UNITS + 2);
            ++length;
        }
        Gstrlcat(joined, name, GUD_TMC_NAME_UNITS + 2);
        length += n;
    }
    // The length is returned with or without an output buffer. That lets the same routine first
    // measure and then fill, so both passes agree on the size.
    if (out != nullptr && capacity > 0) Gstrlcpy(out, joined, capacity);
    return length;
}

void *arenaAlloc(size_t bytes) { return mem_RanAllocator_Malloc(&g_stguidance.stTmcArena, bytes); }
void arenaFree(void *p)
{
    // Once the buffer is gone, pointers into it have no arena to return to, so they are ignored
    // like null.
    if (p != nullptr && g_stguidance.pTmcBuffer != nullptr) mem_RanAllocator_Free(&g_stguidance.stTmcArena, p);
}

}  // namespace

// The event is checked first, so a listed event marks the road whatever its state; otherwise
// states 3 and 4 do.
int32_t gud_IsAffected(uint32_t state, uint32_t event)
{
    for (uint32_t code : kAffectedEvents) {
        if (event == code) return 1;
    }
    return state == 3 || state == 4 ? 1 : 0;
}

// last is inclusive and is not checked against the number of records, so the caller must keep it
// within the array. A negative first is raised to 0.
int32_t GUD_CountTrafficLightNum(const tagVMROUTELISTREC *recs, int32_t first, int32_t last)
{
    if (recs == nullptr) return 0;
    int32_t n = 0;
    for (int32_t i = first < 0 ? 0 : first; i <= last; ++i) {
        if ((recs[i].ucAttr & GUD_FLAG_LIGHT) != 0) ++n;
    }
    return n;
}

// Returns the units needed for the joined names with their terminator. The result is at least 1,
// so the allocation based on it has room for an empty text.
int32_t GUD_CountGuideRoadTMCInfo(const tagGUDROADDATA *data, int32_t first, int32_t last)
{
    if (data == nullptr || data->pstRecords == nullptr) return 1;
    return joinNames(data, first < 0 ? 0 : first, last, nullptr, 0) + 1;
}

void GUD_GetGuideRoadTMCInfo(const tagGUDROADDATA *data, int32_t first, int32_t last, int32_t total,
                             tagGGUIDEROADTMC *run, int32_t capacity)
{
    if (data == nullptr || data->pstRecords == nullptr || run == nullptr || first < 0) return;
    if (run->pstRecords != nullptr) {
        // k is bounded by the run's own record count, so the array cannot overrun even if the
        // range is longer than what was allocated.
        for (int32_t i = first, k = 0; i <= last && i < data->lCount && k < run->lRecordCount; ++i, ++k) {
            const tagVMROUTELISTREC &rec = data->pstRecords[i];
            run->pstRecords[k].lState = static_cast<int32_t>(stateOf(data, rec.nRecord));
            // total - nRemain is where the road ends, and taking off its length gives where it
            // begins. With total 10000, nRemain 7000 and nFromPrev 500 the road starts at 2500.
            run->pstRecords[k].lStart = total - rec.nRemain - rec.nFromPrev;
        }
    }
    if (run->pszNames != nullptr && capacity > 0) joinNames(data, first, last, run->pszNames, capacity);
}

int32_t GUD_CollectTrafEventStreamNum(int32_t mode, tagGOBJECTID *out, const tagGUDROADDATA *data, int32_t first,
                                      int32_t last)
{
    // The traffic array is indexed by record number, so a list of a different length cannot be
    // matched to it and counts as having no affected roads.
    if (data == nullptr || data->pstRecords == nullptr || data->pstTmc == nullptr || data->lCount != data->lTmcCount ||
        first < 0) {
        return 0;
    }
    int32_t counted = 0;
    for (int32_t i = first; i <= last && i < data->lCount; ++i) {
        const tagVMROUTELISTREC &rec = data->pstRecords[i];
        // The index into the traffic array is the record's own number, not its position i in the
        // list.
        if (rec.nRecord < 0 || rec.nRecord >= data->lTmcCount) continue;
        const tagGUDTMCPAIR &pair = data->pstTmc[rec.nRecord];
        if (gud_IsAffected(pair.ulState, pair.ulEvent) != 0) ++counted;
    }
    // Mode 1 counts first as well, and that count limits the writing below. out must therefore
    // hold as many ids as mode 0 returns for the same range.
    if (mode == 0) return counted;
    if (out == nullptr) return 0;
    int32_t written = 0;
    for (int32_t i = first; i <= last && i < data->lCount && written < counted; ++i) {
        const tagVMROUTELISTREC &rec = data->pstRecords[i];
        if (rec.nRecord < 0 || rec.nRecord >= data->lTmcCount) continue;
        const tagGUDTMCPAIR &pair = data->pstTmc[rec.nRecord];
        if (gud_IsAffected(pair.ulState, pair.ulEvent) == 0) continue;
        std::memset(&out[written], 0, sizeof(out[written]));
        MAPPUB_ObjectIDVAE_BL(0, const_cast<tagGVAEOBJECTID *>(&rec.stRoadID), &out[written]);
        ++written;
    }
    return 0;
}

int32_t GUD_ManeuverTmcMEM_Initialize(int32_t affected, int32_t *renewed)
{
    if (renewed != nullptr) *renewed = 0;
    if (affected <= 0) return 0;
    const size_t needed = static_cast<size_t>(affected) * GUD_TMC_ARENA_PER_EVENT;
    // A buffer that is large enough is kept, with what has already been allocated from it. The
    // arena is not reset here.
    if (g_stguidance.pEventBuffer != nullptr && g_stguidance.eventBytes >= needed) return 1;
    // The old buffer is forgotten completely before the new one is requested, so a failed
    // allocation leaves an empty arena and not a dangling one. Entries whose pstEvents pointed
    // into it are invalid from here on.
    Gfree(g_stguidance.pEventBuffer);
    g_stguidance.pEventBuffer = nullptr;
    g_stguidance.eventBytes = 0;
    std::memset(&g_stguidance.stEventArena, 0, sizeof(g_stguidance.stEventArena));
    // Set before the allocation, because the old buffer is gone even if the new one cannot be had.
    if (renewed != nullptr) *renewed = 1;
    auto *buffer = static_cast<uint8_t *>(Gmalloc(needed));
    if (buffer == nullptr) return 0;
    std::memset(buffer, 0, needed);
    g_stguidance.pEventBuffer = buffer;
    g_stguidance.eventBytes = needed;
    mem_RanAllocator_Init(&g_stguidance.stEventArena, buffer, needed);
    return 1;
}

// Counts the affected roads, allocates exactly that many ids, then fills them with a second pass
// over the same range. On an early return the entry's event fields are not touched, so the caller
// has to have initialised them.
void gud_CollectEntryEvents(const tagGUDROADDATA *data, int32_t first, int32_t last, tagGMANEUVERTEXT *entry)
{
    if (entry == nullptr || g_stguidance.bTraffic == 0 || g_stguidance.pEventBuffer == nullptr) return;
    const int32_t n = GUD_CollectTrafEventStreamNum(0, nullptr, data, first, last);
    if (n <= 0) return;
    auto *ids = static_cast<tagGOBJECTID *>(
        mem_RanAllocator_Malloc(&g_stguidance.stEventArena, static_cast<size_t>(n) * sizeof(tagGOBJECTID)));
    if (ids == nullptr) return;  // that entry goes without events
    GUD_CollectTrafEventStreamNum(1, ids, data, first, last);
    entry->pstEvents = ids;
    entry->lEventCount = n;
}

// With all set, the whole arena goes together with its key, so the runs need not be returned one
// by one. With 0, the blocks go back to the arena, which stays ready for the same route.
void GUD_FreeGuideRoadTMCList(int32_t all)
{
    tagGGUIDEROADTMCLIST &bar = g_stguidance.stTmc;
    if (all != 0) {
        Gfree(g_stguidance.pTmcBuffer);
        g_stguidance.pTmcBuffer = nullptr;
        std::memset(&g_stguidance.stTmcArena, 0, sizeof(g_stguidance.stTmcArena));
        g_stguidance.astKeys[GUD_KEY_TMC].pRoute = nullptr;
        // The range array lives in the arena just freed.
        g_stguidance.plTmcRanges = nullptr;
        std::memset(&bar, 0, sizeof(bar));
        return;
    }
    if (bar.pstRuns != nullptr) {
        // The names and records go first, since their pointers are stored in the run array. A run
        // that was never filled holds nulls, which arenaFree ignores.
        for (int32_t i = 0; i < bar.lRunCount; ++i) {
            arenaFree(bar.pstRuns[i].pszNames);
            arenaFree(bar.pstRuns[i].pstRecords);
        }
        arenaFree(bar.pstRuns);
    }
    arenaFree(g_stguidance.plTmcRanges);
    g_stguidance.plTmcRanges = nullptr;
    std::memset(&bar, 0, sizeof(bar));
}

// Builds the bar in three passes: number the runs, record the range and length of each, then add
// names, records and delay. The finished bar is kept in the state, and *list is a copy sharing its
// pointers into the arena, so it is good only until the next build or free.
int32_t gud_BuildTmcList(const tagGUDROADDATA *data, int32_t total, int32_t remaining, tagGGUIDEROADTMCLIST *list)
{
    // The old bar has to be returned before the arena is possibly replaced, and before new blocks
    // are taken from the same arena.
    GUD_FreeGuideRoadTMCList(0);
    const int32_t count = data->lCount;
    const tagVMROUTELISTREC *recs = data->pstRecords;
    // The arena belongs to one route: made anew (316 bytes a road record) for another.
    tagGUDCACHEKEY &key = g_stguidance.astKeys[GUD_KEY_TMC];
    if (g_stguidance.pTmcBuffer == nullptr || key.pRoute != data->pRoute) {
        GUD_FreeGuideRoadTMCList(1);
        const size_t bytes = static_cast<size_t>(count) * GUD_TMC_ARENA_PER_ROAD;
        g_stguidance.pTmcBuffer = static_cast<uint8_t *>(Gmalloc(bytes));
        // The key was cleared together with the old arena, so after this failure the next request
        // tries again from the start.
        if (g_stguidance.pTmcBuffer == nullptr) return GUD_ERR_MEMORY;
        mem_RanAllocator_Init(&g_stguidance.stTmcArena, g_stguidance.pTmcBuffer, bytes);
        key.pRoute = data->pRoute;
    }

    // Number the runs; note the car's run and the way points' runs.
    tagGGUIDEROADTMCLIST summary;
    std::memset(&summary, 0, sizeof(summary));
    summary.lTotal = total;
    // The car's place on the bar is measured from the start: total 10000 with 7000 remaining gives
    // 3000.
    summary.lCarDistance = total - remaining;
    // Road c ends at record c + 1, so this is the record whose run contains the car.
    const int32_t carRecord = data->stCar.nRoad + 1;
    int32_t runs = 0;
    for (int32_t i = 0; i < count; ++i) {
        const tagVMROUTELISTREC &rec = recs[i];
        // A run starts at the first record and wherever the state changes. States 1, 1, 3, 3, 1
        // make three runs with the indexes 0, 0, 1, 1, 2.
        if (i == 0 || stateOf(data, rec.nRecord) != stateOf(data, recs[i - 1].nRecord)) ++runs;
        if (rec.nRecord == carRecord) summary.lCarRun = runs - 1;
        if (gud_IsWayPoint(&rec) != 0) {
            const int32_t row = rec.nCode - static_cast<int32_t>(mc::kCodeWayPointBase);
            summary.astPoints[row].lRun = runs - 1;
            summary.astPoints[row].lDistance = total - rec.nRemain;
        }
    }
    // The destination lies at the end of the last run, so its entry needs no search.
    summary.astPoints[GUD_JOURNEY_ROWS - 1].lRun = runs - 1;
    summary.astPoints[GUD_JOURNEY_ROWS - 1].lDistance = total;

    // The first pass gave the exact number of runs. The ranges take two integers for each: first
    // and last list position.
    auto *runArray = static_cast<tagGGUIDEROADTMC *>(arenaAlloc(static_cast<size_t>(runs) * sizeof(tagGGUIDEROADTMC)));
    auto *ranges = static_cast<int32_t *>(arenaAlloc(static_cast<size_t>(runs) * 2 * sizeof(int32_t)));
    if (runArray == nullptr || ranges == nullptr) {
        arenaFree(runArray);
        arenaFree(ranges);
        return GUD_ERR_MEMORY;
    }
    // The zeroed pointers matter if a later allocation fails: clean-up walks every run, including
    // those not filled yet.
    std::memset(runArray, 0, static_cast<size_t>(runs) * sizeof(tagGGUIDEROADTMC));
    g_stguidance.plTmcRanges = ranges;
    // From here on the runs belong to the state: a failure below leaves
    // them to be given back by the next request.
    g_stguidance.stTmc.pstRuns = runArray;
    g_stguidance.stTmc.lRunCount = runs;
    int32_t r = -1;
    for (int32_t i = 0; i < count; ++i) {
        const tagVMROUTELISTREC &rec = recs[i];
        const uint32_t state = stateOf(data, rec.nRecord);
        if (i == 0 || state != stateOf(data, recs[i - 1].nRecord)) {
            ++r;
            tagGGUIDEROADTMC &run = runArray[r];
            run.lFirst = rec.nRecord;
            run.lLast = rec.nRecord;
            run.lState = static_cast<int32_t>(state);
            // The run begins where its first road begins, and lLength then grows by each further
            // road. Roads of 300, 200 and 500 make a run of 1000.
            run.lStart = total - rec.nRemain - rec.nFromPrev;
            run.lLength = rec.nFromPrev;
            // The ranges hold positions in the record list, while lFirst and lLast hold the
            // kernel's record numbers. The last pass needs the positions.
            ranges[2 * r] = i;
            ranges[2 * r + 1] = i;
        } else {
            tagGGUIDEROADTMC &run = runArray[r];
            run.lLast = rec.nRecord;
            run.lLength += rec.nFromPrev;
            ranges[2 * r + 1] = i;
        }
    }

    for (int32_t k = 0; k < runs; ++k) {
        tagGGUIDEROADTMC &run = runArray[k];
        const int32_t first = ranges[2 * k];
        const int32_t last = ranges[2 * k + 1];
        const int32_t units = GUD_CountGuideRoadTMCInfo(data, first, last);
        run.pszNames = static_cast<GCHAR *>(arenaAlloc(static_cast<size_t>(units) * sizeof(GCHAR)));
        // Returning here leaves the ranges allocated; GUD_GetGuideRoadTMCList gives them back when
        // it sees the failure.
        if (run.pszNames == nullptr) return GUD_ERR_MEMORY;
        run.pszNames[0] = 0;
        run.lRecordCount = last - first + 1;
        run.pstRecords = static_cast<tagGGUIDEROADTMCREC *>(
            arenaAlloc(static_cast<size_t>(run.lRecordCount) * sizeof(tagGGUIDEROADTMCREC)));
        if (run.pstRecords == nullptr) return GUD_ERR_MEMORY;
        // Integer division drops the seconds: 659 seconds between the two records count as 10
        // minutes.
        const int32_t dt = (timeOf(data, recs[last].nRecord) - timeOf(data, recs[first].nRecord)) / 60;
        int32_t delay = 0;
        if (run.lState == 4 || run.lState == 5) {
            // Length over a fixed distance per minute, less the minutes the kernel already plans.
            // For a run of 3000 with dt 10 this gives 60 - 10 = 50; the milder branch below gives
            // 12 - 10 = 2.
            delay = run.lLength / 50 - dt;
        } else if (run.lState == 2 || run.lState == 3) {
            delay = run.lLength / 250 - dt;
        }
        // A negative result means the planned time already exceeds the estimate, so no delay is
        // shown. States outside 2 to 5 stay at 0.
        run.lDelay = delay > 0 ? delay : 0;
        GUD_GetGuideRoadTMCInfo(data, first, last, total, &run, units);
    }

    summary.lRunCount = runs;
    summary.pstRuns = runArray;
    // This replaces the partial record set before the passes, so the run array and its count must
    // be in summary by now.
    g_stguidance.stTmc = summary;
    *list = summary;
    // The ranges were needed for the build alone. The pointer is cleared so that the next free
    // does not return the block twice.
    arenaFree(ranges);
    g_stguidance.plTmcRanges = nullptr;
    return GUD_OK;
}

int32_t GUD_GetGuideRoadTMCList(tagGGUIDEROADTMCLIST *list)
{
    if (list == nullptr) return GUD_ERR_ARGUMENT;
    void *route = nullptr;
    if (gud_ResolveRoute(nullptr, &route) != GUD_OK || route == nullptr) return GUD_ERR_NOT_GUIDING;
    tagGUDROADDATA data;
    std::memset(&data, 0, sizeof(data));
    int32_t result = gud_ReadRoadData(route, GUD_READ_ROADS | GUD_READ_TIMES | GUD_READ_TMC | GUD_READ_CAR, &data);
    tagGUIDESTATREC stat;
    std::memset(&stat, 0, sizeof(stat));
    // Times and traffic are looked up by record number, so all three counts have to agree before
    // the arrays can be used together. The statistics then supply the total and the remaining
    // distance.
    if (result != GUD_OK || data.pstRecords == nullptr || data.plTimes == nullptr || data.pstTmc == nullptr ||
        data.lCount <= 0 || data.lCount != data.lTimeCount || data.lCount != data.lTmcCount ||
        MEK_GUIDE_GetPathStatisticInfo(nullptr, 1, &stat) != 0) {
        result = GUD_ERR_DATA;
    } else {
        result = gud_BuildTmcList(&data, stat.anStat[GUIDE_STAT_TOTAL], stat.anStat[GUIDE_STAT_REMAIN_TOTAL], list);
    }
    if (result != GUD_OK) {
        // The range array is given back; the runs built so far go with the next request.
        arenaFree(g_stguidance.plTmcRanges);
        g_stguidance.plTmcRanges = nullptr;
    }
    if (result == GUD_OK && g_pstGudState != nullptr) g_pstGudState->lTmcItemCount = list->lRunCount;
    // The traffic array is given back on success and failure alike. The finished bar keeps its own
    // copies of states and names, so it does not depend on it.
    gud_ReleaseRoadData(&data);
    return result;
}
