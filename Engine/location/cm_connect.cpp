/*
 * Connected and parallel roads, the turn flag and road switching
 * (cm_connect.h).
 */
#include "Engine/location/cm_connect.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Engine/data/roadcodes.h"
#include "Engine/location/cm_geo.h"
#include "Engine/location/cm_log.h"
#include "Engine/location/loc_kernel.h"

namespace rc = navi::roadcodes;

tagCMTURNSTATE g_stCmTurn;
tagCMCONNECTMEMO g_stCmConnect;

namespace {

/* ---- Shared ------------------------------------------------------------------------ */

// The end a direction leaves a road by, as cmGetConnectRoad takes it: 0 the
// last point (along the points), 1 the first point (against them).
int32_t ExitEnd(int32_t reverse) { return reverse != 0 ? 1 : 0; }

// A road entered with a connection code is travelled against its points for
// codes 2 and 4 (entered at its end).
int32_t ReverseOf(int32_t code) { return code == CM_CONNECT_END_AT_FIRST || code == CM_CONNECT_END_AT_LAST ? 1 : 0; }

int32_t ExitRelations(int32_t road, int32_t reverse, tagCMRELATE *out) {
    int32_t n = CM_CONNECT_SEARCH_MAX;
    cmGetConnectRoad(road, ExitEnd(reverse), out, &n);
    return n;
}

int32_t Segments(const tagGAREALINE &r) {
    return r.pstPoints == nullptr || r.unCount < 2 ? 0 : static_cast<int32_t>(std::min<uint32_t>(r.unCount, INT32_MAX)) - 1;
}

// The newest history position and its road's index; -1 when there is none or
// its road is not held.
int32_t NewestOnRoad(tagCMPOSINFO *p) {
    if (cmGetHistMatchPos(0, p) == 0) return -1;
    return cmSearchIdxByObjectId(&p->stRoadId);
}

/* ---- Turn detection state ----------------------------------------------------------- */

// The time anchor is renewed after this long; the corrections count as
// young within the second limit of it.
constexpr uint32_t kAnchorLife = 4999;
constexpr uint32_t kYoung = 500;
// A shown position and heading unchanged for longer than this ends a turn.
constexpr uint32_t kStandstill = 2999;
// Heading changes (1e-4 degree).
constexpr int32_t kStraight = 10000;     // within 1 degree: straight on
constexpr int32_t kBend = 50000;         // 5 degrees: a bend
constexpr int32_t kTurnSmall = 150000;   // 15 degrees: corrections still apply
constexpr int32_t kTurnWheel = 700000;   // 70 degrees: the wheel is turned
// Scan ahead (m): straight once this far scanned or this far dead straight;
// stop once the bends add up to the third.
constexpr double kScanStraight = 80.0;
constexpr double kRunStraight = 40.0;
constexpr double kBendFar = 60.0;
// Segment lengths (m) of the corrections.
constexpr double kShortSegment = 30.0;
constexpr double kRampSegment = 70.0;


void ClearTurn() {
    g_nTurnFlag = 0;
    g_stCmTurn.lWheel = 0;
}

// What the scan ahead found.
struct Scan {
    double bend;    // B
    double scanned; // S
    double run;     // R
};

// Walks the segments ahead of segment seg of road (travelled reverse) and, when
// exactly one road connects at its exit end, those of that road.
Scan ScanAhead(int32_t road, int32_t seg, int32_t reverse, double l0) {
    Scan s{l0, 0.0, 0.0};
    bool bendMet = false;
    const tagGAREALINE *r = cmGetRoad(road);
    int32_t prevAzi = cmCalcRoadAzi(road, seg, reverse);
    int32_t current = road;
    int32_t rev = reverse;
    int32_t next = reverse != 0 ? seg - 1 : seg + 1;
    bool extended = false;
    while (r != nullptr && s.bend < kBendFar) {
        const int32_t count = Segments(*r);
        if (next < 0 || next >= count) {
            if (extended) break;
            extended = true;
            tagCMRELATE rel[CM_CONNECT_SEARCH_MAX];
            if (ExitRelations(current, rev, rel) != 1) break;
            current = rel[0].lRoad;
            rev = ReverseOf(rel[0].lCode);
            r = cmGetRoad(current);
            if (r == nullptr) break;
            next = rev != 0 ? Segments(*r) - 1 : 0;
            continue;
        }
        const double l = cmCalDistanceP2P(r->pstPoints[next].x, r->pstPoints[next].y, 0, r->pstPoints[next + 1].x,
                                          r->pstPoints[next + 1].y);
        const int32_t azi = cmCalcRoadAzi(current, next, rev);
        const int32_t d = std::abs(cmCalAziDiff(prevAzi, azi));
        prevAzi = azi;
        next += rev != 0 ? -1 : 1;
        if (d < kBend) {
            s.run = d <= kStraight && !bendMet ? s.run + l : 0.0;
            s.scanned += l;
            if (s.scanned >= kScanStraight || s.run >= kRunStraight) {
                s.bend = 0.0;
                break;
            }
        } else {
            bendMet = true;
            s.bend += s.scanned + l;
        }
    }
    return s;
}

/* ---- Parallel roads ------------------------------------------------------------------ */

// Candidates of each side (one per match segment at most).
tagCMPARCAND s_right[MM_MATCH_SEG_MAX];
tagCMPARCAND s_left[MM_MATCH_SEG_MAX];

// A road connected at the exit end of the matched road meeting it within
// this distance of the car is the road ahead, not a parallel one.
constexpr double kJoinNear = 3.0;
// Match segments around the car for the parallel roads.
constexpr double kParallelSearch = 60.0;
constexpr int32_t kParallelSearchAngle = 900000;

bool Listed(const tagCMPARALLELROAD &list, const tagGVAEOBJECTID &id) {
    for (int32_t i = 0; i < list.nCount; ++i) {
        if (cmSameRoadId(&list.astRoad[i], &id)) return true;
    }
    return false;
}

void Append(tagCMPARALLELROAD &list, const tagCMPARCAND &c, int32_t side) {
    const int32_t i = list.nCount++;
    list.astRoad[i] = c.stId;
    list.alRoadNo[i] = c.lRoadNo;
    list.alSide[i] = side;
    cmWriteLog("@PAR %d %d %d", c.lRoadNo, static_cast<int32_t>(c.stId.unObjectID), side);
}

}  // namespace

/* ---- Connected roads -------------------------------------------------------------------- */

void cmResetConnectMemo(void) { g_stCmConnect = tagCMCONNECTMEMO{}; }

void cmCalcConnectRoad(double range) {
    g_stConnectRoad.lCount = 0;
    tagCMPOSINFO p{};
    const int32_t road = NewestOnRoad(&p);
    if (road < 0) return;
    // The list is a function of the newest position's point, segment,
    // direction and road, the range and the road data (with its relations
    // and lengths): the same question gets the same entries.
    tagCMCONNECTMEMO &memo = g_stCmConnect;
    const uint32_t stamp = cmGetRoadDataStamp();
    // The range compared by its bits: a NaN range is asked again alike.
    if (stamp != 0 && memo.bKnown != 0 && memo.ulStamp == stamp &&
        std::memcmp(&memo.dRange, &range, sizeof(range)) == 0 && memo.lX == p.x && memo.lY == p.y &&
        memo.lLevel == p.level && memo.lSegIdx == p.lSegIdx && memo.lReverse == p.lReverse &&
        cmSameRoadId(&memo.stRoadId, &p.stRoadId) != 0) {
        const int32_t keep = memo.stList.lCount;
        std::copy(memo.stList.alRoadNo, memo.stList.alRoadNo + keep, g_stConnectRoad.alRoadNo);
        std::copy(memo.stList.astId, memo.stList.astId + keep, g_stConnectRoad.astId);
        g_stConnectRoad.lCount = keep;
        return;
    }
    memo.bKnown = 0;
    struct Entry {
        int32_t road;
        int32_t reverse;
        double distance;
    };
    Entry list[CM_CONNECT_SEARCH_MAX];
    const tagGPOINT car{p.x, p.y, p.level};
    const double toEnd = cmCalcDistToRoadEnd(road, p.lSegIdx, p.lReverse != 0 ? 1 : 0, &car);
    list[0] = Entry{road, p.lReverse != 0 ? 1 : 0, toEnd > 0.0 ? toEnd : 0.0};
    int32_t n = 1;
    for (int32_t i = 0; i < n && n < CM_CONNECT_SEARCH_MAX; ++i) {
        if (!(list[i].distance < range)) continue;
        tagCMRELATE rel[CM_CONNECT_SEARCH_MAX];
        const int32_t k = ExitRelations(list[i].road, list[i].reverse, rel);
        for (int32_t j = 0; j < k && n < CM_CONNECT_SEARCH_MAX; ++j) {
            bool known = false;
            for (int32_t m = 0; m < n && !known; ++m) known = list[m].road == rel[j].lRoad;
            if (known || cmGetRoad(rel[j].lRoad) == nullptr) continue;
            list[n++] = Entry{rel[j].lRoad, ReverseOf(rel[j].lCode), list[i].distance + cmGetRoadLength(rel[j].lRoad)};
        }
    }
    const int32_t keep = std::min(n, static_cast<int32_t>(CM_CONNECT_MAX));
    for (int32_t i = 0; i < keep; ++i) {
        g_stConnectRoad.alRoadNo[i] = cmGetRoadNo(list[i].road);
        g_stConnectRoad.astId[i] = cmGetRoad(list[i].road)->stID;
    }
    g_stConnectRoad.lCount = keep;
    if (stamp != 0) {
        memo.ulStamp = stamp;
        memo.dRange = range;
        memo.lX = p.x;
        memo.lY = p.y;
        memo.lLevel = p.level;
        memo.lSegIdx = p.lSegIdx;
        memo.lReverse = p.lReverse;
        memo.stRoadId = p.stRoadId;
        memo.stList.lCount = keep;
        std::copy(g_stConnectRoad.alRoadNo, g_stConnectRoad.alRoadNo + keep, memo.stList.alRoadNo);
        std::copy(g_stConnectRoad.astId, g_stConnectRoad.astId + keep, memo.stList.astId);
        memo.bKnown = 1;
    }
}

/* ---- Parallel roads ----------------------------------------------------------------------- */

void cmSortParRoadDis(tagCMPARCAND *list, int32_t count) {
    if (list == nullptr || count < 2) return;
    // Insertion sort: stable, in place, and the lists are short.
    for (int32_t i = 1; i < count; ++i) {
        const tagCMPARCAND c = list[i];
        int32_t j = i;
        for (; j > 0 && list[j - 1].dDistance > c.dDistance; --j) list[j] = list[j - 1];
        list[j] = c;
    }
}

void cmCalcParallelRoad(int32_t maxAngle, double maxDistance) {
    tagCMPARALLELROAD &out = g_stParallelRoad;
    out = tagCMPARALLELROAD{};
    tagCMPOSINFO p{};
    const int32_t road = NewestOnRoad(&p);
    if (road < 0) return;
    const int32_t reverse = p.lReverse != 0 ? 1 : 0;
    mmBuildMatchSegment(p.x, p.y, p.level, p.lAzi, kParallelSearch, kParallelSearchAngle);
    const int32_t h = cmCalcRoadAzi(road, p.lSegIdx, reverse);
    if (h < 0) return;
    // The line across the road through the car, maxDistance to either side.
    tagGPOINT left{};
    tagGPOINT right{};
    cmCalExtensionPoint(p.x, p.y, p.level, maxDistance, cmRegulateAzi(h + CM_AZI_QUARTER), &left);
    cmCalExtensionPoint(p.x, p.y, p.level, maxDistance, cmRegulateAzi(h - CM_AZI_QUARTER), &right);
    tagCMRELATE ahead[CM_CONNECT_SEARCH_MAX];
    const int32_t aheadCount = ExitRelations(road, reverse, ahead);
    const bool tunnel = g_stEnvInfo.lMatchState == CM_MATCH_TUNNEL;
    int32_t nRight = 0;
    int32_t nLeft = 0;
    const int32_t segs = std::clamp(g_stMatchSeg.lCount, 0, static_cast<int32_t>(MM_MATCH_SEG_MAX));
    for (int32_t k = 0; k < segs && !tunnel && g_stMatchSeg.pstSeg != nullptr; ++k) {
        const tagMMMATCHSEG &c = g_stMatchSeg.pstSeg[k];
        const tagGAREALINE *r = cmGetRoad(c.lRoad);
        if (c.lRoad == road || r == nullptr || Segments(*r) <= c.lSegIdx || c.lSegIdx < 0) continue;
        if (rc::positioningNoParallel(r->ucClass)) continue;
        if (c.lAziDiff >= maxAngle || !(c.dDistance < maxDistance)) continue;
        if (cmTestCross(&left, &right, &r->pstPoints[c.lSegIdx], &r->pstPoints[c.lSegIdx + 1]) == 0) continue;
        bool joins = false;
        for (int32_t j = 0; j < aheadCount && !joins; ++j) {
            if (ahead[j].lRoad != c.lRoad) continue;
            // Codes 1 and 3: the road starts there; 2 and 4: it ends there.
            const tagGPOINT &at = ReverseOf(ahead[j].lCode) != 0 ? r->pstPoints[r->unCount - 1] : r->pstPoints[0];
            joins = cmCalDistanceP2P(p.x, p.y, 0, at.x, at.y) <= kJoinNear;
        }
        if (joins) continue;
        const tagCMPARCAND cand{c.dDistance, cmGetRoadNo(c.lRoad), r->stID};
        switch (cmCalcRelativePosition(p.x, p.y, p.lAzi, c.stProj.x, c.stProj.y)) {
            case CM_REL_RIGHT:
            case CM_REL_AHEAD_RIGHT:
            case CM_REL_BEHIND_RIGHT:
                s_right[nRight++] = cand;
                break;
            case CM_REL_AHEAD_LEFT:
            case CM_REL_LEFT:
            case CM_REL_BEHIND_LEFT:
                s_left[nLeft++] = cand;
                break;
            default:
                break;
        }
    }
    cmSortParRoadDis(s_right, nRight);
    cmSortParRoadDis(s_left, nLeft);
    int32_t side = 0;
    for (int32_t i = 0; i < nRight && out.nCount < CM_PARALLEL_MAX; ++i) {
        if (!Listed(out, s_right[i].stId)) Append(out, s_right[i], ++side);
    }
    side = 0;
    for (int32_t i = 0; i < nLeft && out.nCount < CM_PARALLEL_MAX; ++i) {
        if (!Listed(out, s_left[i].stId)) Append(out, s_left[i], --side);
    }
}

/* ---- Turn flag -------------------------------------------------------------------------------- */

void cmResetTurnState(void) {
    g_stCmTurn = tagCMTURNSTATE{};
    g_nTurnFlag = 0;
}

int32_t cmJudgeCarTurnFlag(uint32_t now) {
    if (!g_stCmTurn.bAnchorSet || now - g_stCmTurn.ulAnchor > kAnchorLife) {
        g_stCmTurn.ulAnchor = now;
        g_stCmTurn.bAnchorSet = 1;
    }
    const tagCMPOSINFO &shown = g_stPosInfo;
    if (g_stCmTurn.bSeen && shown.lShowX == g_stCmTurn.lX && shown.lShowY == g_stCmTurn.lY && shown.lShowAzi == g_stCmTurn.lAzi) {
        if (now - g_stCmTurn.ulChanged > kStandstill) ClearTurn();
        return 1;
    }
    g_stCmTurn.bSeen = 1;
    g_stCmTurn.lX = shown.lShowX;
    g_stCmTurn.lY = shown.lShowY;
    g_stCmTurn.lAzi = shown.lShowAzi;
    g_stCmTurn.ulChanged = now;

    tagCMPOSINFO p0{};
    tagCMPOSINFO p1{};
    if (cmGetHistMatchCarPos(0, &p0) == 0 || cmGetHistMatchCarPos(1, &p1) == 0) {
        ClearTurn();
        return 0;
    }
    const int32_t road = cmSearchIdxByObjectId(&p0.stRoadId);
    const tagGAREALINE *r = cmGetRoad(road);
    if (r == nullptr || cmSearchIdxByObjectId(&p1.stRoadId) < 0 || p0.lSegIdx < 0 || p0.lSegIdx >= Segments(*r)) {
        ClearTurn();
        return 0;
    }
    const int32_t reverse = p0.lReverse != 0 ? 1 : 0;
    const tagGPOINT &a = r->pstPoints[p0.lSegIdx];
    const tagGPOINT &b = r->pstPoints[p0.lSegIdx + 1];
    const double l0 = cmCalDistanceP2P(a.x, a.y, 0, b.x, b.y);
    const Scan scan = ScanAhead(road, p0.lSegIdx, reverse, l0);

    const int32_t change = std::abs(cmCalAziDiff(p1.lAzi, p0.lAzi));
    if (change >= kTurnWheel) {
        g_stCmTurn.lWheel = 1;
        g_nTurnFlag = 1;
        return 0;
    }
    if (change > kBend) {
        g_nTurnFlag = 1;
        if (change >= kTurnSmall) return 0;
    } else if (l0 > kShortSegment) {
        ClearTurn();
    } else {
        g_nTurnFlag = 1;
        if (g_stCmTurn.lWheel == 1) ClearTurn();
    }

    // Corrections by the road and what lies ahead.
    const bool young = now - g_stCmTurn.ulAnchor <= kYoung;
    const bool lastSegment = reverse != 0 ? p0.lSegIdx == 0 : p0.lSegIdx == Segments(*r) - 1;
    if (rc::positioningRingClass(r->ucClass) && young) ClearTurn();
    if (rc::positioningRampClass(r->ucClass) && l0 <= kRampSegment && lastSegment) g_nTurnFlag = 1;
    if (rc::positioningTurnEnd(r->ucFlagsLow) && young) ClearTurn();
    if (scan.bend >= kBendFar && young && l0 < kShortSegment) ClearTurn();
    if (scan.run >= kRunStraight && l0 < kShortSegment) ClearTurn();
    tagCMRELATE rel[CM_CONNECT_SEARCH_MAX];
    if (lastSegment && ExitRelations(road, reverse, rel) > 1) ClearTurn();
    return 0;
}

/* ---- Road switching ---------------------------------------------------------------------------- */

void cmSwitchRoad(int32_t mode, int32_t road, tagCMPOSINFO pos) {
    const tagGAREALINE *r = cmGetRoad(road);
    if (r == nullptr) return;
    pos.stRoadId = r->stID;
    pos.lRoadNo = cmGetRoadNo(road);
    if (mode == 0) {
        // A forced switch moves the car at the speed assumed without GPS
        // (when one is assumed).
        if (g_stEnvInfo.lAssumedSpeed >= 0) pos.lSpeed = pos.lShowSpeed = g_stEnvInfo.lAssumedSpeed;
        g_stEnvInfo.lSwitchFlag = 1;
    }
    cmAddHistMatchPos(&pos);
    g_stPosInfo = pos;
    cmWritePositioningLog(0);
    mmUpdatePreForkRoad(&pos.stRoadId, pos.lReverse, 1);
    cmCalcConnectRoad(200.0);
}

void cmQuickSortWeight(tagMMWEIGHT *entries, int32_t first, int32_t last) {
    if (entries == nullptr || first < 0 || last <= first) return;
    // Equal weights keep the candidate order (the earlier candidate first),
    // so the pick is the same whatever the sort's partitions.
    std::sort(entries + first, entries + last + 1, [](const tagMMWEIGHT &a, const tagMMWEIGHT &b) {
        return a.lWeight != b.lWeight ? a.lWeight < b.lWeight : a.lSeg < b.lSeg;
    });
}
