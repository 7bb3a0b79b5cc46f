/*
 * Positioning kernel state, memory, positions and pre-processing
 * (cm_kernel.h). The road data and relations are in cm_road.cpp.
 */
#include "Engine/location/cm_kernel.h"

#include <cstdlib>
#include <cstring>

#include "Engine/location/cm_log.h"
#include "Engine/location/loc_match.h"
#include "Engine/location/mm_seg.h"
#include "Engine/location/sg_sign.h"
#include "dbl_forward.h"

// Keeps the positioning kernel's shared state and turns arriving records into it. cmInit tears
// down what is left of an earlier run, sets the environment's defaults, allocates one guarded
// memory block and only then points the guide lists and the road data at their areas; cmUnInit
// drops those pointers before the block is freed. Matched positions enter a ring through
// cmAddHistMatchPos, and cmUpdatePositionInfo copies the newest of them into g_stPosInfo.
// cmProcessPreSign works beside this path, folding speed, date, status, compass and pulse records
// into g_stEnvInfo.
tagCMENVINFO g_stEnvInfo;
tagCMPOSINFO g_stPosInfo;
tagCMPOSINFO3D g_stPosInfo3D;
int32_t g_nTurnFlag;
tagCMCONNECTROAD g_stConnectRoad;
tagCMPARALLELROAD g_stParallelRoad;
tagCMGUIDEROAD g_stGuideRoad;
tagCMGUIDEROAD g_stGuideRoad3D;

namespace {

// Date and time until a date record arrives.
constexpr int32_t kDefaultDateTime[6] = {2013, 8, 11, 10, 20, 30};
// The order is that of the CM_PARAM_* indexes: 4, 5 and 10 km/h, then threshold table 0.
constexpr int32_t kDefaultParams[CM_PARAM_COUNT] = {40000, 50000, 100000, 0};
constexpr int32_t kNoSpeed = -10000;

// Pre-processing: speeds above 8 km/h smooth the speed while the fix is valid.
constexpr int32_t kSmoothAbove = 80000;
// A compass heading counts as changed beyond 5 degrees.
constexpr int32_t kCompassChange = 50000;
// A heading of exactly 0 is outside the accepted range while 3,600,000 is inside, so due north is
// taken only as a full turn.
constexpr int32_t kCompassMin = 1;
constexpr int32_t kCompassMax = 3600000;
// Screen corrections of orientation codes 1 to 4.
constexpr int32_t kScreenCorrection[5] = {0, 0, -900000, -1800000, -2700000};
// Bearing (clockwise from north) to kernel heading: 90 degrees minus it,
// 450 degrees minus it beyond 90 degrees.
constexpr int32_t kQuarter = 900000;
constexpr int32_t kFiveQuarters = 4500000;

// Kernel memory: the areas' sizes.
constexpr uint32_t kAreaBytes[CM_AREA_COUNT] = {
    static_cast<uint32_t>(CM_ROAD_STORE_BYTES),
    static_cast<uint32_t>(CM_ROAD_MAX * sizeof(tagCMROADRELATION) + CM_RELATIONS_MAX * sizeof(tagCMRELATE)),
    static_cast<uint32_t>(CM_GUIDE_IDS_MAX * sizeof(tagGVAEOBJECTID)),
    static_cast<uint32_t>(CM_GUIDE_IDS_MAX * sizeof(tagGVAEOBJECTID)),
    CM_MATCH_SEG_BYTES,
    CM_WEIGHT_SEG_BYTES,
    CM_SIGN_AREA_BYTES,
};

// The area pointers all point into block, so block alone is freed and they become invalid with it.
struct Memory {
    uint8_t *block = nullptr;
    uint8_t *area[CM_AREA_COUNT] = {};
};
Memory s_mem;

// Rounds up to a multiple of 8: 13 gives 20 with its low three bits cleared, 16, while 16 stays
// 16.
uint32_t Align8(uint32_t v) { return (v + 7u) & ~7u; }

// The history of matched positions, a ring: entry i (0 newest) is slot
// (s_nHistHead + i) % CM_HIST_MATCH_MAX, so that a new entry moves none of
// the others (the matchers add several a fix).
tagCMPOSINFO s_astHist[CM_HIST_MATCH_MAX];
int32_t s_nHistHead;
int32_t s_nHistCount;

// i must not be negative; callers keep it below s_nHistCount. With the head at slot 126, entry 3
// is slot 129 % 128 = 1.
tagCMPOSINFO &Hist(int32_t i) { return s_astHist[(s_nHistHead + i) % CM_HIST_MATCH_MAX]; }

}  // namespace

// An earlier block is freed first, so pointers taken from cmGetArea before this call must not be
// used after it. On failure no area exists and cmGetArea returns NULL.
int32_t cmInitMemory(void) {
    cmUnInitMemory();
    uint32_t total = CM_GUARD_BYTES;
    // Rounded sizes and guards are both multiples of 8, so each area starts at a multiple of 8
    // from the block's start, as the records with pointers and doubles need.
    for (uint32_t bytes : kAreaBytes) total += Align8(bytes) + CM_GUARD_BYTES;
    auto *block = static_cast<uint8_t *>(std::malloc(total));
    if (block == nullptr) return LOC_KERNEL_FAILED;
    // Each area zeroed, the guard bytes (with the alignment slack) around
    // them set: every byte written once.
    std::memset(block, CM_GUARD_VALUE, CM_GUARD_BYTES);
    uint8_t *at = block + CM_GUARD_BYTES;
    for (int32_t i = 0; i < CM_AREA_COUNT; ++i) {
        s_mem.area[i] = at;
        std::memset(at, 0, kAreaBytes[i]);
        // For an area of 20 bytes this sets 24 - 20 + 8 = 12 bytes, so even the first byte past
        // the area is watched.
        std::memset(at + kAreaBytes[i], CM_GUARD_VALUE, Align8(kAreaBytes[i]) - kAreaBytes[i] + CM_GUARD_BYTES);
        at += Align8(kAreaBytes[i]) + CM_GUARD_BYTES;
    }
    s_mem.block = block;
    return 0;
}

void cmUnInitMemory(void) {
    std::free(s_mem.block);
    // With the pointers cleared, a second call frees NULL, which does nothing.
    s_mem = Memory{};
}

void *cmGetArea(int32_t area, uint32_t *bytes) {
    if (area < 0 || area >= CM_AREA_COUNT || s_mem.block == nullptr) {
        if (bytes != nullptr) *bytes = 0;
        return nullptr;
    }
    // The size reported is the usable one, without the alignment slack, which belongs to the
    // guard.
    if (bytes != nullptr) *bytes = kAreaBytes[area];
    return s_mem.area[area];
}

int32_t cmCheckMemory(void) {
    if (s_mem.block == nullptr) return 1;
    // The guard before the first area, then the bytes after each area up to
    // the next one (alignment slack included).
    for (int32_t g = 0; g < CM_GUARD_BYTES; ++g) {
        if (s_mem.block[g] != CM_GUARD_VALUE) return 0;
    }
    for (int32_t i = 0; i < CM_AREA_COUNT; ++i) {
        const uint8_t *end = s_mem.area[i] + kAreaBytes[i];
        // This bound must match the layout written by cmInitMemory; a change to one needs the same
        // change to the other.
        const uint8_t *stop = s_mem.area[i] + Align8(kAreaBytes[i]) + CM_GUARD_BYTES;
        for (const uint8_t *p = end; p < stop; ++p) {
            if (*p != CM_GUARD_VALUE) return 0;
        }
    }
    return 1;
}

void cmRecordMatchMode(int32_t code) {
    static const char *const kNames[] = {"eMatchParking", "eMatchNormal", "eMatchRoundAbout", "eMatchTunnel"};
    const int32_t state = g_stEnvInfo.lMatchState;
    // The state indexes kNames, so a new match state needs both a name there and a wider check
    // here.
    if (state < CM_MATCH_PARKING || state > CM_MATCH_TUNNEL) return;
    cmWriteLog("@MMD %d %s ", code, kNames[state]);
}

void cmInit(void) {
    cmInitLngPerLat();
    // Must run before the environment is overwritten, since the map and route handles to release
    // are stored in it.
    cmUnInit();
    tagCMENVINFO &env = g_stEnvInfo;
    env = tagCMENVINFO{};
    std::memcpy(env.alDateTime, kDefaultDateTime, sizeof(env.alDateTime));
    env.lAssumedSpeed = kNoSpeed;
    env.ucGpsStatus = 'V';
    env.lMatchState = CM_MATCH_PARKING;
    env.lLastSpeed = -1;
    env.lCompassAzi = CM_NO_COMPASS;
    std::memcpy(env.alParam, kDefaultParams, sizeof(env.alParam));
    cmClearLogString();
    // Needs the match state set and the log emptied beforehand, so that the fresh log carries the
    // starting state.
    cmRecordMatchMode(1);
    g_stPosInfo = tagCMPOSINFO{};
    g_stPosInfo3D = tagCMPOSINFO3D{};
    g_nTurnFlag = 0;
    // Resetting the count is enough to hide old entries; the ring's slots keep their contents
    // until overwritten.
    s_nHistHead = 0;
    s_nHistCount = 0;
    g_stConnectRoad = tagCMCONNECTROAD{};
    g_stParallelRoad = tagCMPARALLELROAD{};
    cmInitMemory();
    g_stGuideRoad = tagCMGUIDEROAD{};
    g_stGuideRoad3D = tagCMGUIDEROAD{};
    // Valid only after cmInitMemory. If the allocation failed these pointers are NULL, which
    // SaveGuide and cmClearGuideRoadId test for.
    g_stGuideRoad.pstIds = static_cast<tagGVAEOBJECTID *>(cmGetArea(CM_AREA_GUIDE, nullptr));
    g_stGuideRoad3D.pstIds = static_cast<tagGVAEOBJECTID *>(cmGetArea(CM_AREA_GUIDE3D, nullptr));
    cmInitRoadData();
    cmSaveLogHeading();
}

void cmUnInit(void) {
    cmUnInitRoadData();
    if (g_stEnvInfo.pMapHandle != nullptr) dbl_m2dl_ReleaseAssociationID(g_stEnvInfo.pMapHandle);
    if (g_stEnvInfo.pRouteHandle != nullptr) {
        dbl_roul_ReleaseLocHandle(static_cast<tagVMLOCHANDLE *>(g_stEnvInfo.pRouteHandle));
    }
    // Cleared so that a repeated call, such as the one cmInit makes, does not release the same
    // handle twice.
    g_stEnvInfo.pMapHandle = nullptr;
    g_stEnvInfo.pRouteHandle = nullptr;
    g_stGuideRoad.pstIds = nullptr;
    g_stGuideRoad3D.pstIds = nullptr;
    g_stGuideRoad.lCount = 0;
    g_stGuideRoad3D.lCount = 0;
    // The segment matching's tables live in the memory freed here.
    g_stMatchSeg = tagMMMATCHSEGTABLE{};
    g_stWeightSeg = tagMMWEIGHTTABLE{};
    cmUnInitMemory();
}

/* ---- Guide road ids ----------------------------------------------------------- */

namespace {
// Without memory nothing is stored, not even the point. A list longer than the area is cut: of 200
// ids the first 128 are kept.
void SaveGuide(tagCMGUIDEROAD &list, int32_t count, int32_t x, int32_t y, int32_t level, const tagGVAEOBJECTID *ids) {
    if (list.pstIds == nullptr) return;
    if (count < 0 || ids == nullptr) count = 0;
    if (count > CM_GUIDE_IDS_MAX) count = CM_GUIDE_IDS_MAX;
    std::memcpy(list.pstIds, ids, sizeof(tagGVAEOBJECTID) * static_cast<size_t>(count));
    list.lCount = count;
    list.x = x;
    list.y = y;
    list.level = level;
}
}  // namespace

void cmSaveGuideRoadId(int32_t count, int32_t x, int32_t y, int32_t level, const tagGVAEOBJECTID *ids) {
    SaveGuide(g_stGuideRoad, count, x, y, level, ids);
}

void cmSaveGuideRoadId3D(int32_t count, int32_t x, int32_t y, int32_t level, const tagGVAEOBJECTID *ids) {
    SaveGuide(g_stGuideRoad3D, count, x, y, level, ids);
}

void cmClearGuideRoadId(void) {
    if (g_stRoadRelation.pstRoads != nullptr) {
        // Runs over the table's full capacity, not just the roads held, so no mark survives in an
        // unused entry.
        for (int32_t i = 0; i < CM_ROAD_MAX; ++i) g_stRoadRelation.pstRoads[i].ucGuide = 0;
    }
    if (g_stGuideRoad.pstIds != nullptr) {
        // The cleared list holds one zero id with a count of 1; cmIsRoadId does not accept that id
        // as a road.
        g_stGuideRoad.pstIds[0] = tagGVAEOBJECTID{};
        g_stGuideRoad.lCount = 1;
    }
}

void cmClearGuideRoadId3D(void) {}

void cmUpdateGuideRoadId3D(void) {
    // The elevated-road data belongs to its own module; nothing is held here.
}

/* ---- Positions ------------------------------------------------------------------ */

int32_t cmIsRoadId(const tagGVAEOBJECTID *id) { return id != nullptr && (id->unMeshID != 0 || id->unObjectID != 0); }

// Two NULL pointers do not match, but two zero ids do, so a caller that needs a real road must
// also ask cmIsRoadId.
int32_t cmSameRoadId(const tagGVAEOBJECTID *a, const tagGVAEOBJECTID *b) {
    return a != nullptr && b != nullptr && a->u8LayerID == b->u8LayerID && a->u8Rev == b->u8Rev &&
           a->u16AdareaID == b->u16AdareaID && a->unMeshID == b->unMeshID && a->unObjectID == b->unObjectID;
}

// The head steps back one slot; adding the ring size first keeps the remainder from going
// negative, so head 0 becomes 127. Each older entry's index grows by one, and a pointer from
// cmGetHistMatchPosPt then refers to the next index, or to the new entry if its slot was reused.
void cmAddHistMatchPos(const tagCMPOSINFO *pos) {
    if (pos == nullptr) return;
    // The oldest entry's slot takes the new one when the ring is full.
    s_nHistHead = (s_nHistHead + CM_HIST_MATCH_MAX - 1) % CM_HIST_MATCH_MAX;
    s_astHist[s_nHistHead] = *pos;
    if (s_nHistCount < CM_HIST_MATCH_MAX) ++s_nHistCount;
    g_stEnvInfo.ulLastMatchTime = pos->ulTime;
    g_stEnvInfo.ulLastShowTime = pos->ulShowTime;
}

int32_t cmGetHistMatchPosCount(void) { return s_nHistCount; }

tagCMPOSINFO *cmGetHistMatchPosPt(int32_t index) {
    return index >= 0 && index < s_nHistCount ? &Hist(index) : nullptr;
}

int32_t cmGetHistMatchPos(int32_t index, tagCMPOSINFO *out) {
    if (index < 0 || index >= s_nHistCount || out == nullptr) return 0;
    *out = Hist(index);
    return 1;
}

// Counts a new time whenever an entry's time differs from its newer neighbour's. For times 500,
// 500, 400, 300, k = 0 gives entry 0 and k = 1 gives entry 2. On failure out is left untouched.
int32_t cmGetHistMatchCarPos(int32_t k, tagCMPOSINFO *out) {
    if (k < 0 || out == nullptr) return 0;
    int32_t distinct = -1;
    for (int32_t i = 0; i < s_nHistCount; ++i) {
        if (i == 0 || Hist(i).ulTime != Hist(i - 1).ulTime) ++distinct;
        if (distinct == k) {
            *out = Hist(i);
            return 1;
        }
    }
    return 0;
}

void cmUpdatePositionInfo(void) {
    // With an empty history the current position stays as it was.
    if (s_nHistCount > 0) g_stPosInfo = Hist(0);
}

void cmUpdateNearRoadId(void) {
    // The newest entry keeps it too, so that the current position taken from
    // it afterwards (cmUpdatePositionInfo) has it.
    if (s_nHistCount > 0 && cmIsRoadId(&Hist(0).stRoadId)) {
        g_stPosInfo.stNearRoadId = Hist(0).stNearRoadId = Hist(0).stRoadId;
        return;
    }
    // Else the road of the first match segment.
    if (g_stMatchSeg.lCount <= 0 || g_stMatchSeg.pstSeg == nullptr) return;
    const tagGAREALINE *road = cmGetRoad(g_stMatchSeg.pstSeg[0].lRoad);
    if (road != nullptr && cmIsRoadId(&road->stID)) {
        g_stPosInfo.stNearRoadId = road->stID;
        if (s_nHistCount > 0) Hist(0).stNearRoadId = road->stID;
    }
}

// out needs room for 3 x count values. Outside mode 0 the triples come from the matched history,
// newest first, and source is ignored; in mode 0 at most one triple is written, from the GPS
// history.
int32_t cmGetRealCarPosition(int32_t source, int32_t count, int32_t *out) {
    if (out == nullptr || count <= 0) return 0;
    if (g_stEnvInfo.lMode != 0) {
        int32_t n = 0;
        for (; n < count && n < s_nHistCount; ++n) {
            // The division takes headings from 1/10,000 to 1/100 degree: 900,000 becomes 9,000.
            out[n * 3] = Hist(n).x;
            out[n * 3 + 1] = Hist(n).y;
            out[n * 3 + 2] = Hist(n).lAzi / 100;
        }
        return n;
    }
    // Two GPS entries are required although only the newest is read.
    if (sgGetGpsHistCount() < 2) return 0;
    const tagSGGPSPOS *s = sgGetGpsHistDataPt(0);
    out[0] = source == 2 ? s->lReckonX : s->x;
    out[1] = source == 2 ? s->lReckonY : s->y;
    out[2] = s->lCourse / 100;
    return 1;
}

/* ---- Pre-processing ----------------------------------------------------------------- */

void cmProcessPreSign(const void *record) {
    if (record == nullptr) return;
    const auto *sign = static_cast<const tagSGSIGN *>(record);
    tagCMENVINFO &env = g_stEnvInfo;
    // The kind decides which member of the record's union may be read.
    switch (sign->u.lKind) {
        case GLOCDATA_SPEED: {
            const int32_t speed = sign->u.stValue.lValue;
            if (env.ucGpsStatus == 'A' && speed > kSmoothAbove) {
                // The old value weighs three quarters: 400,000 with a new 600,000 gives 450,000.
                // The sum is formed in 64 bits so that it cannot overflow. At 8 km/h or less, or
                // without a valid fix, the smoothed speed is left alone.
                env.lSmoothSpeed = static_cast<int32_t>((3LL * env.lSmoothSpeed + speed) / 4);
            }
            env.lLastSpeed = speed;
            break;
        }
        case GLOCDATA_DATETIME: {
            const tagGLOCDATEREC &d = sign->u.stDate;
            const int32_t v[6] = {d.lYear, d.lMonth, d.lDay, d.lHour, d.lMinute, d.lSecond};
            std::memcpy(env.alDateTime, v, sizeof(v));
            break;
        }
        case GLOCDATA_STATUS:
            // Anything other than 'A' becomes 'V', so the status has just these two values.
            env.ucGpsStatus = sign->u.stValue.lValue == 'A' ? 'A' : 'V';
            break;
        case GLOCDATA_COMPASS: {
            const tagSGCOMPASS &c = sign->u.stCompass;
            const int32_t heading = c.lHeading;
            if (!env.bLastCompass) {
                env.lCompassAzi = CM_NO_COMPASS;
            }
            // The comparison is with the previous compass record, used or not, and the first
            // record counts as changed.
            const bool changed =
                !env.bLastCompass || std::abs(static_cast<int64_t>(heading) - env.lLastCompassAzi) > kCompassChange;
            // The flag is needed because 0 is a possible clock time and cannot stand for "none
            // used yet".
            const bool newTime = !env.bCompassTime || c.ulTime != env.ulCompassTime;
            if (heading >= kCompassMin && heading <= kCompassMax && c.ucOrientation >= 1 && c.ucOrientation <= 4 &&
                newTime && changed) {
                // The orientation was checked to be 1 to 4, which keeps the index inside the
                // table. Heading 2,700,000 (west) with orientation 2 gives 1,800,000, and
                // 4,500,000 minus that is 2,700,000, south in kernel headings. With orientation 1,
                // 900,000 (east) gives 0.
                const int32_t value = heading + kScreenCorrection[c.ucOrientation];
                const int32_t azi = value >= kQuarter + 1 ? kFiveQuarters - value : kQuarter - value;
                env.lCompassAzi = cmRegulateAzi(azi);
                env.ulCompassTime = c.ulTime;
                env.bCompassTime = 1;
            }
            // Updated even for a rejected record, so the next one is measured against this
            // heading.
            env.lLastCompassAzi = heading;
            env.bLastCompass = 1;
            break;
        }
        case GLOCDATA_PULSE:
            // Replaces the smoothed speed outright, with no averaging and whatever the GPS status.
            if (sign->u.stPulse.lReserved == 1) env.lSmoothSpeed = sign->u.stPulse.lA;
            break;
        default:
            break;
    }
}
