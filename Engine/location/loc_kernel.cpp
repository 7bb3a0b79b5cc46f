/*
 * Positioning kernel facade (loc_kernel.h): sequences the signal layer, the
 * common layer and the matching modules, and packs the car position.
 */
#include "Engine/location/loc_kernel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Engine/location/cm_connect.h"
#include "Engine/location/cm_log.h"
#include "Engine/location/loc_match.h"
#include "Engine/location/pg_match.h"
#include "Engine/location/sg_sign.h"
#include "dbl_forward.h"
#include "mek_forward_targets.h"

// The byte sizes the callers of loc_GetConnectRoad and loc_GetParallelRoad give.
static_assert(sizeof(tagCMCONNECTROAD) == 484, "connected road list");
// loc_GetConnectRoad and loc_GetParallelRoad copy sizeof bytes into a buffer whose size they
// cannot check. A struct that grew would write past the caller's buffer, so a size change has to
// stop the build here.
static_assert(sizeof(tagCMPARALLELROAD) == 204, "parallel road list");

namespace {

constexpr int32_t kFailed = LOC_KERNEL_FAILED;
// Headings: degrees x 10,000.
constexpr double kAziPerDegree = 10000.0;
// Divisor for altitude and speed in the position records: an lSpeed of 125000 leaves the kernel as
// 12.5.
constexpr double kValueScale = 10000.0;
// Parallel roads within 15 degrees and 40 m; connected roads within 200 m.
constexpr int32_t kParallelAzi = 150000;
constexpr double kParallelDistance = 40.0;
constexpr double kConnectRange = 200.0;
// Modes above this are sensor-aided.
constexpr int32_t kGpsOnlyModeMax = 2;
// The forced car position's match-mode code.
constexpr int32_t kForcedCode = 19;

// The shown position and heading at the last tick.
struct LastShown {
    int32_t x = 0;
    int32_t y = 0;
    int32_t azi = 0;
};
// loc_GeneratePos compares the shown position with this to tell whether a tick changed anything.
// loc_Init sets it to the start position, so the start itself does not count as a change.
LastShown s_last;

// Read from the environment at each call, so a loc_SetMode takes effect with the next record or
// tick. Mode 2 is still GPS-only, mode 3 is sensor-aided.
bool SensorAided() { return g_stEnvInfo.lMode > kGpsOnlyModeMax; }

// The fmod comes before the cast so that a large heading still fits an int32: 725.5 degrees
// becomes 5.5 and then 55000. It keeps the sign, so -90 reaches cmRegulateAzi as -900000. NaN and
// infinity have no integer value and give 0.
int32_t ToAzi(float degrees) {
    if (!std::isfinite(degrees)) return 0;
    return cmRegulateAzi(static_cast<int32_t>(std::fmod(static_cast<double>(degrees), 360.0) * kAziPerDegree));
}

// The guide ids are worked out again only when cmBuildRoadData returns 1; with any other result
// they stay as they are.
void RefreshRoadData(int32_t x, int32_t y, int32_t level) {
    if (cmBuildRoadData(x, y, level, CM_ROAD_RADIUS) == 1) cmUpdateGuideRoadId();
}

// Both lists are computed from the kernel state, so this runs after cmUpdatePositionInfo in
// loc_SetSignInfo and loc_GeneratePos.
void AfterMatch() {
    const tagLOCMATCHTABLE *m = locmatch_Table();
    m->cmCalcParallelRoad(kParallelAzi, kParallelDistance);
    m->cmCalcConnectRoad(kConnectRange);
}

}  // namespace

/* ---- Position records -------------------------------------------------------------- */

void cmWritePositioningLog(int32_t which) {
    const tagCMPOSINFO &p = g_stPosInfo;
    switch (which) {
        case 0: {
            const tagGVAEOBJECTID &r = p.stRoadId;
            const tagGVAEOBJECTID &n = p.stNearRoadId;
            cmWriteLog("@MMP %u %d %d %d %d %d %d %d %d %u %u %d %d %d %u %u ", p.ulTime, p.x, p.y, p.lAzi, p.lSpeed,
                       p.lAltitude, r.u16AdareaID, r.u8LayerID, r.u8Rev, r.unMeshID, r.unObjectID, n.u16AdareaID,
                       n.u8LayerID, n.u8Rev, n.unMeshID, n.unObjectID);
            break;
        }
        case 1:
            cmWriteLog("@SHP %u %d %d %d %d %d ", p.ulShowTime, p.lShowX, p.lShowY, p.lShowAzi, p.lShowSpeed,
                       p.lShowAltitude);
            break;
        case 2: {
            // Index 0 of the GPS history may hold no sample yet, in which case no line is written.
            const tagSGGPSPOS *s = sgGetGpsHistDataPt(0);
            if (s != nullptr) cmWriteLog("@AMP %u %d %d %d ", s->ulTime, s->lReckonX, s->lReckonY, s->lCourse);
            break;
        }
        default:
            break;
    }
}

void cmPocket2DPosition(tagGLOCPOSITION *out) {
    if (out == nullptr) return;
    const tagCMPOSINFO &p = g_stPosInfo;
    *out = tagGLOCPOSITION{};
    out->bValid = 1;
    out->x = p.lShowX;
    out->y = p.lShowY;
    out->lLevel = p.lShowLevel;
    out->fHeading = static_cast<float>(p.lShowAzi / kAziPerDegree);
    // Position, level and heading come from the shown fields, while altitude and speed come from
    // lAltitude and lSpeed.
    out->fAltitude = static_cast<float>(p.lAltitude / kValueScale);
    out->fSpeed = static_cast<float>(p.lSpeed / kValueScale);
    out->bTurning = g_nTurnFlag;
    out->bReverse = p.lReverse;
    out->stRoadID = p.stRoadId;
    out->stNearRoadID = p.stNearRoadId;
    out->lRoadNumber = p.lRoadNo;
    out->ucEstimated = static_cast<uint8_t>(pgIsEstimated() != 0 ? 1 : 0);
    // The class and flag bytes need both a valid road id and a road found in the held road data.
    // Otherwise they keep the zeros of the cleared record.
    if (cmIsRoadId(&p.stRoadId)) {
        const tagGAREALINE *road = cmGetRoad(cmSearchIdxByObjectId(&p.stRoadId));
        if (road != nullptr) {
            out->ucRoadClass = road->ucClass;
            out->aucRoadBytes[0] = road->ucFlagsLow;
            out->aucRoadBytes[1] = road->ucReserved2;
        }
    }
}

void cmPocket3DPosition(tagGLOCPOSITION3D *out) {
    if (out == nullptr) return;
    const tagCMPOSINFO3D &e = g_stPosInfo3D;
    const tagCMPOSINFO &p = g_stPosInfo;
    *out = tagGLOCPOSITION3D{};
    out->bOnElevated = e.bOnRoad;
    out->x = e.x;
    out->y = e.y;
    out->lLevel = e.level;
    // The elevated record keeps angles in hundredths of a degree, not the 1/10,000 of the 2D
    // record: 9000 is 90.0 degrees here.
    out->fHeading = static_cast<float>(e.lAzi / 100.0);
    out->fSlope = static_cast<float>(e.lSlope / 100.0);
    // Altitude, speed, turn flag and reverse flag are taken from the 2D state, so they are filled
    // even when the car is on no elevated road.
    out->fAltitude = static_cast<float>(p.lAltitude / kValueScale);
    out->fSpeed = static_cast<float>(p.lSpeed / kValueScale);
    out->bTurning = g_nTurnFlag;
    out->bReverse = p.lReverse;
    out->stRoadID = e.stRoadId;
    out->aucAttr[0] = e.aucAttr[0];
    out->aucAttr[1] = e.aucAttr[1];
}

/* ---- Facade ------------------------------------------------------------------------- */

int32_t loc_Init(int32_t mode, void *start) {
    const tagLOCMATCHTABLE *m = locmatch_Table();
    // The common layer is initialised first, then segment matching, the signal layer and the other
    // matching modules. The position state is filled only after all of them have run.
    cmInit();
    m->mmInit();
    sgInit();
    m->pgInit();
    m->piInit();
    m->m3dInit();
    // A null start gives an all-zero record: position 0, 0, level 0, heading 0. A non-null start
    // must point to a whole tagLOCSTART, because its full size is copied.
    tagLOCSTART st{};
    if (start != nullptr) std::memcpy(&st, start, sizeof(st));
    cmWriteLog("@INI %d %d %d %d %d %f %f %f %f %f %f %f %f ", mode, st.lReserved, st.x, st.y, st.level,
               static_cast<double>(st.fHeading), static_cast<double>(st.afReserved[0]),
               static_cast<double>(st.afReserved[1]), static_cast<double>(st.afReserved[2]),
               static_cast<double>(st.afReserved[3]), static_cast<double>(st.afReserved[4]),
               static_cast<double>(st.afReserved[5]), static_cast<double>(st.afReserved[6]));
    tagCMPOSINFO &p = g_stPosInfo;
    // Replaces the whole position record, so nothing the module initialisation left in it
    // survives. Matched and shown fields then begin with the same values.
    p = tagCMPOSINFO{};
    p.x = p.lShowX = st.x;
    p.y = p.lShowY = st.y;
    p.level = p.lShowLevel = st.level;
    p.lAzi = p.lMatchAzi = p.lShowAzi = ToAzi(st.fHeading);
    g_stEnvInfo.lMode = mode;
    g_nTurnFlag = 0;
    cmResetTurnState();
    cmResetConnectMemo();
    s_last = LastShown{p.lShowX, p.lShowY, p.lShowAzi};
    return 0;
}

void loc_UnInit(void) {
    cmUnInit();
    locmatch_Table()->m3dUnInit();
}

// Writes the layout that loc_Init reads, so a stored record can be handed back as its start. The
// position is the kernel's x and y, not the shown ones, and the heading is turned back into
// degrees: 900000 becomes 90.0.
int32_t loc_GetStorage(void *storage) {
    if (storage == nullptr) return kFailed;
    tagLOCSTART st{};
    st.x = g_stPosInfo.x;
    st.y = g_stPosInfo.y;
    st.level = g_stPosInfo.level;
    st.fHeading = static_cast<float>(g_stPosInfo.lAzi / kAziPerDegree);
    std::memcpy(storage, &st, sizeof(st));
    return 0;
}

// Takes one record through translation, logging, correction, storage and matching. The result is 0
// for each record of a known kind, even when no position was matched, so callers learn of a new
// position by other means.
int32_t loc_SetSignInfo(void *input) {
    if (input == nullptr) return kFailed;
    tagSGSIGN sign;
    sgSignTrans(input, &sign);
    if (sgSignLength(sign.u.lKind) == 0) return kFailed;  // neither stored nor logged
    // The line is built before sgCorrectInvalidSign, so the log holds the values as they were
    // received. When the log takes no lines the formatting is skipped.
    if (cmLogTakesLines() != 0) {
        if (const char *line = sgGenerateLogString(&sign)) cmWriteLogText(line);
    }
    sgCorrectInvalidSign(&sign);
    sgAddSignInfo(&sign);
    cmProcessPreSign(&sign);

    const tagLOCMATCHTABLE *m = locmatch_Table();
    int32_t gps = 0;
    // Stays all zero for a GPS record; otherwise piCalcSnsChange fills it.
    tagLOCSNSCHANGE change{};
    if (sgCheckSignIsGps(&sign)) {
        gps = sgGenerateGpsPosition(&sign);
    } else {
        m->piCalcSnsChange(&sign, &change);
    }
    // Runs for each accepted record in both modes, so calibration goes on during GPS-only matching
    // too. It comes before piUpdateCarPos, which therefore works after the calibration has seen
    // this record.
    m->piCalibrateSnsByGps(&sign, gps);
    int32_t matched = 0;
    // GPS-only matching waits for sgGenerateGpsPosition to return 1. Records before that are
    // stored but start no matching.
    if (!SensorAided()) {
        if (gps == 1) {
            RefreshRoadData(g_stPosInfo.x, g_stPosInfo.y, g_stPosInfo.level);
            matched = m->pgSetSignInfo(&sign);
        }
    } else {
        // Sensor-aided matching tries each record, GPS or not. Road data is refreshed first, and
        // piSetSignInfo runs only when piUpdateCarPos reports that the car was updated.
        RefreshRoadData(g_stPosInfo.x, g_stPosInfo.y, g_stPosInfo.level);
        if (m->piUpdateCarPos(&sign, &change, gps) == 1) matched = m->piSetSignInfo(&sign);
    }
    if (matched == 1) {
        cmUpdateNearRoadId();
        cmUpdatePositionInfo();
        cmWritePositioningLog(2);
        cmWritePositioningLog(0);
        AfterMatch();
    }
    return 0;
}

// Returns 0 when the tick brought something to show: a produced position, a shown position or
// heading that differs from the last tick, or a compass heading. Otherwise it returns kFailed.
int32_t loc_GeneratePos(uint32_t nowMs) {
    // Brings the tick time into the range of the wrapped record times. One subtraction is made,
    // and a time equal to SG_TIME_WRAP is left alone.
    if (nowMs > SG_TIME_WRAP) nowMs -= SG_TIME_WRAP;
    RefreshRoadData(g_stPosInfo.x, g_stPosInfo.y, g_stPosInfo.level);
    int32_t result = kFailed;
    const tagLOCMATCHTABLE *m = locmatch_Table();
    // In sensor-aided mode the test stops at SensorAided, so no position is produced here.
    // Positions matched in loc_SetSignInfo are then noticed by the comparison with s_last below.
    if (!SensorAided() && m->pgGeneratePos(nowMs) == 1) {
        cmUpdatePositionInfo();
        m->cmJudgeCarTurnFlag(nowMs);
        cmUpdateNearRoadId();
        cmWritePositioningLog(1);
        AfterMatch();
        result = 0;
    }
    tagCMPOSINFO &p = g_stPosInfo;
    if (p.lShowX != s_last.x || p.lShowY != s_last.y || p.lShowAzi != s_last.azi) {
        s_last = LastShown{p.lShowX, p.lShowY, p.lShowAzi};
        result = 0;
    }
    tagCMENVINFO &env = g_stEnvInfo;
    // Below the threshold speed a compass reading replaces the shown heading, since a heading
    // derived from movement says little when the car hardly moves. loc_SetParam accepts no
    // threshold under 1, so a speed of 0 counts as slow with any value set there.
    if (env.lLastSpeed < env.alParam[CM_PARAM_COMPASS_SPEED]) {
        if (env.lCompassAzi != CM_NO_COMPASS) {
            p.lShowAzi = env.lCompassAzi;
            // Remembers the compass heading as shown, so that the override alone does not look
            // like a change at the next tick.
            s_last.azi = p.lShowAzi;
            result = 0;
        }
    } else {
        // Forgets the reading once the car is fast enough. Without this, an old compass heading
        // would come back when the car slows down again.
        env.lCompassAzi = CM_NO_COMPASS;
    }
    return result;
}

// Either buffer may be null and is then skipped. Records are built in locals and copied out
// bytewise, so the caller's buffers need no particular alignment.
int32_t loc_GetLocInfo(void *position, void *position3D) {
    if (position != nullptr) {
        tagGLOCPOSITION car;
        cmPocket2DPosition(&car);
        std::memcpy(position, &car, sizeof(car));
    }
    if (position3D != nullptr) {
        tagGLOCPOSITION3D car3D;
        cmPocket3DPosition(&car3D);
        std::memcpy(position3D, &car3D, sizeof(car3D));
    }
    return 0;
}

int32_t loc_SetParam(int32_t id, int32_t value) {
    bool ok = false;
    switch (id) {
        case CM_PARAM_KEEP_COURSE_SPEED:
            // The maximum itself is excluded here but allowed for the other two speeds: 150000 is
            // refused for this id and 149999 is accepted.
            ok = value >= 0 && value < LOC_PARAM_SPEED_MAX;
            break;
        case CM_PARAM_CHECK_COURSE_SPEED:
            ok = value >= 0 && value <= LOC_PARAM_SPEED_MAX;
            break;
        case CM_PARAM_COMPASS_SPEED:
            ok = value >= 1 && value <= LOC_PARAM_SPEED_MAX;
            break;
        case CM_PARAM_THRESHOLD_TABLE:
            ok = value == 0 || value == 1;
            break;
        default:
            break;
    }
    if (!ok) return kFailed;
    // An unknown id leaves ok false, so only the four ids of the switch are used as an index.
    g_stEnvInfo.alParam[id] = value;
    return 0;
}

// A bad id gives -1 rather than kFailed. None of the ranges in loc_SetParam admits a negative
// value, so -1 cannot be mistaken for one set there.
int32_t loc_GetParam(int32_t id) {
    if (id < 0 || id >= CM_PARAM_COUNT) return -1;
    return g_stEnvInfo.alParam[id];
}

// Any value is accepted and no matching state is reset; only the choice made by SensorAided
// changes.
int32_t loc_SetMode(int32_t mode) {
    g_stEnvInfo.lMode = mode;
    cmWriteLog("@SMO %d ", mode);
    return 0;
}

int32_t loc_SetCarPos(int32_t x, int32_t y, int32_t level, float heading, int32_t road, const void *roadId) {
    // Without a road id the matcher receives a pointer to an all-zero id, not a null pointer.
    tagGVAEOBJECTID id{};
    if (roadId != nullptr) std::memcpy(&id, roadId, sizeof(id));
    const int32_t azi = ToAzi(heading);
    cmWriteLog("@SCP %d %d %d %d %d %d %d %d ", x, y,
               static_cast<int32_t>(static_cast<double>(heading) * kAziPerDegree), id.u16AdareaID, id.u8LayerID,
               id.u8Rev, static_cast<int32_t>(id.unMeshID), static_cast<int32_t>(id.unObjectID));
    const tagLOCMATCHTABLE *m = locmatch_Table();
    int32_t result = 0;
    // The mode picks the matcher that takes the forced position. Only the sensor-aided branch
    // records the forced match mode here.
    if (SensorAided()) {
        result = m->piSetCarPos(x, y, level, azi, road, &id);
        cmRecordMatchMode(kForcedCode);
    } else {
        result = m->pgSetCarPos(x, y, level, azi, road, &id);
    }
    // Only the parallel roads are recomputed. The connected roads keep their earlier content until
    // AfterMatch runs again.
    m->cmCalcParallelRoad(kParallelAzi, kParallelDistance);
    return result;
}

int32_t loc_GetLogString(char *text, int32_t max) { return cmGetLogString(text, max); }

int32_t loc_GetConnectRoad(void *roads) {
    // An empty list fails without touching the buffer, unlike loc_GetParallelRoad, which zeroes
    // the first word.
    if (roads == nullptr || g_stConnectRoad.lCount <= 0) return kFailed;
    std::memcpy(roads, &g_stConnectRoad, sizeof(g_stConnectRoad));
    return 0;
}

int32_t loc_GetParallelRoad(int32_t *roads) {
    if (roads == nullptr) return kFailed;
    if (g_stParallelRoad.nCount <= 0) {
        roads[0] = 0;
        return kFailed;
    }
    std::memcpy(roads, &g_stParallelRoad, sizeof(g_stParallelRoad));
    return 0;
}

int32_t loc_GetDateTime(int32_t *dateTime) {
    if (dateTime == nullptr) return kFailed;
    std::memcpy(dateTime, g_stEnvInfo.alDateTime, sizeof(g_stEnvInfo.alDateTime));
    return 0;
}

// Returns 1 when the shown position has moved more than 100 m from where the guide ids were taken;
// at exactly 100 m it is still 0. Without guide ids there is nothing to go stale, so the answer is
// 0.
int32_t loc_CheckUpdateGuideRoadId(void) {
    const tagCMGUIDEROAD &g = g_stGuideRoad;
    if (g.lCount <= 0) return 0;
    return cmCalDistanceP2P(g.x, g.y, 0, g_stPosInfo.lShowX, g_stPosInfo.lShowY) > LOC_GUIDE_STALE_M ? 1 : 0;
}

int32_t loc_UpdateGuideRoadId(int32_t count, int32_t x, int32_t y, int32_t level, void *ids) {
    const tagCMGUIDEROAD &g = g_stGuideRoad;
    // Ids taken within 50 m of the new point are kept and the new ones ignored. The result is 0 as
    // well, so it does not tell the caller whether a replacement took place.
    if (g.lCount > 0 && cmCalDistanceP2P(g.x, g.y, 0, x, y) <= LOC_GUIDE_REPLACE_M) return 0;
    cmSaveGuideRoadId(count, x, y, level, static_cast<const tagGVAEOBJECTID *>(ids));
    cmUpdateGuideRoadId();
    cmWriteLog("@GID %d %d %d ", count, x, y);
    return 0;
}

// There is no distance check as in the 2D version: each call replaces the stored ids.
int32_t loc_UpdateGuideRoadId3D(int32_t count, int32_t x, int32_t y, int32_t level, void *ids) {
    cmSaveGuideRoadId3D(count, x, y, level, static_cast<const tagGVAEOBJECTID *>(ids));
    cmUpdateGuideRoadId3D();
    cmWriteLog("@GI3 %d %d %d ", count, x, y);
    return 0;
}

int32_t loc_DebugControl(int32_t query, void *inout, void *out) {
    auto *req = static_cast<tagCMDEBUGREQ *>(inout);
    switch (query) {
        case 1:
            return cmGetNearDistLineData(req, out);
        case 2:
        case 7: {
            auto *count = static_cast<int32_t *>(inout);
            if (count == nullptr || out == nullptr) return kFailed;
            // The caller counts words and cmGetRealCarPosition counts triples. A count of 10 asks
            // for 3 triples, and if all are found the count comes back as 9.
            const int32_t n = cmGetRealCarPosition(query == 7 ? 2 : 0, *count / 3, static_cast<int32_t *>(out));
            *count = n * 3;
            return n > 0 ? 0 : kFailed;
        }
        case 3: {
            // The GPS-only matching state first; the fork roads after it.
            constexpr int32_t kStateBytes = 8;
            if (req == nullptr || out == nullptr || req->lBytes <= 3) return kFailed;
            // Fills bytes 0 to 3 only; bytes 4 to 7 are left as they were. It happens before the
            // fork roads are fetched, so a later failure still leaves the state in the buffer.
            std::memcpy(out, &g_stEnvInfo.lMatchState, sizeof(int32_t));
            // The request is copied so that the caller's byte count changes only on success. With
            // 108 bytes, the fork roads get 100, and the 8 bytes of the state are added to
            // whatever count comes back.
            tagCMDEBUGREQ forks = *req;
            forks.lBytes -= kStateBytes;
            if (cmGetForkRoadData(&forks, static_cast<uint8_t *>(out) + kStateBytes) != 0) return kFailed;
            req->lBytes = forks.lBytes + kStateBytes;
            req->lCount = forks.lCount;
            return 0;
        }
        case 4:
            return cmGetForkRoadData(req, out);
        case 5: {
            if (out == nullptr) return kFailed;
            const int32_t mode = locmatch_Table()->piGetVehicleMoveMode();
            std::memcpy(out, &mode, sizeof(mode));
            return 0;
        }
        case 6:
            return cmGetMatchRoadData(req, out);
        case 8:
            return cmGetMatch3DRoadData(req, out);
        case 9:
            return cmGetNearDistLine3DData(req, out);
        case 10:
            return cmGetNearDist2dTo3dData(req, out);
        default:
            return kFailed;
    }
}

int32_t loc_IsNeedPacketData(int32_t *centre, int32_t *radius, void **store) {
    if (centre != nullptr) {
        // centre needs room for three values. They are zeroed first, so they are defined even if
        // cmGetRoadDataCentre writes nothing.
        centre[0] = centre[1] = centre[2] = 0;
        cmGetRoadDataCentre(&centre[0], &centre[1], &centre[2]);
    }
    if (radius != nullptr) *radius = CM_ROAD_RADIUS;
    // Hands out the address of the kernel's own road store, not a copy. The caller must not free
    // it, and its content changes when road data is rebuilt or cleared.
    if (store != nullptr) *store = &g_stRoadData;
    return 0;
}

int32_t loc_PacketDataFromMap(int32_t, int32_t) {
    // The map never fills the store on its own (the middle layer's packet
    // update does nothing); the road data comes from cmBuildRoadData.
    return 0;
}

namespace {
// Used both before a city is updated and when it is deleted. The files are closed before the road
// data is cleared; the next record or tick that calls RefreshRoadData asks for the roads again. A
// null handle is skipped.
int32_t CloseCityFiles(const tagGADMINCODE *city) {
    tagCMENVINFO &env = g_stEnvInfo;
    if (env.pMapHandle != nullptr) dbl_m2dl_IsCloseFile(env.pMapHandle, city);
    if (env.pRouteHandle != nullptr) dbl_roul_IsCloseLocFile(static_cast<tagVMLOCHANDLE *>(env.pRouteHandle), city);
    // The road data may come from the city being replaced: fetch it anew.
    cmClearRoadData();
    return 0;
}
}  // namespace

int32_t loc_PrepareUpdateCityDB(const tagGADMINCODE *city) { return CloseCityFiles(city); }
int32_t loc_UpdateCityDBFinished(void) { return 0; }
int32_t loc_DeleteCityDB(const tagGADMINCODE *city) { return CloseCityFiles(city); }

/* ---- Elevated roads ahead and placement along a 3D point list ----------------------- */

namespace {

// Connected elevated roads asked for at one end.
constexpr int32_t kConnectedMax = 16;

// The segment of an elevated road nearest to the elevated position, and the
// way the car travels on it: 0 towards the last point, 1 towards the first.
void PlaceOn3DRoad(const tagM3DROADITEM &road, const tagCMPOSINFO3D &at, int32_t *seg, int32_t *direction) {
    *seg = 0;
    *direction = 0;
    const int32_t n = road.usCount;
    // A negative value means that no segment has been accepted yet.
    double best = -1.0;
    for (int32_t s = 0; s + 1 < n; ++s) {
        // Set afresh for each segment because cmCalMinDistance gets its address; every measurement
        // has to start from the car's position.
        tagGPOINT foot{at.x, at.y, 0};
        const double d = cmCalMinDistance(&foot, &road.pstPoints[s], &road.pstPoints[s + 1]);
        // Negative distances are passed over. The strict comparison keeps the earlier segment when
        // two are equally near, as at a shared point.
        if (d >= 0.0 && (best < 0.0 || d < best)) {
            best = d;
            *seg = s;
        }
    }
    // A single point has no segment, and reading the second point would go past the list. Segment
    // 0 and direction 0 then stand.
    if (n < 2) return;
    const tagGPOINT &a = road.pstPoints[*seg];
    const tagGPOINT &b = road.pstPoints[*seg + 1];
    // The elevated heading is kept in hundredths of a degree.
    const int32_t heading = static_cast<int32_t>((static_cast<int64_t>(at.lAzi) * 100) % CM_AZI_FULL);
    const int32_t along = cmCalAziOfLine(a.x, a.y, b.x, b.y);
    // With the segment at 10 degrees and the car at 170 the difference is 160, so the car travels
    // towards the first point. Exactly 90 degrees still counts as towards the last.
    if (std::abs(cmCalAziDiff(along, cmRegulateAzi(heading))) > CM_AZI_QUARTER) *direction = 1;
}

int32_t TruncatedMetres(double d) {
    // Written as a negated test so that NaN also gives 0, as do zero and negative distances. 12.9
    // becomes 12, and the next line caps values an int32 cannot hold.
    if (!(d > 0.0)) return 0;
    return d >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(d);
}

}  // namespace

int32_t loc_GetNextRoadAttr(void *out, int32_t range) {
    if (out == nullptr) return -1;
    tagLOCNEXTROAD next{};
    // Cleared before the first check, so each later return leaves either zeros or a complete
    // record in *out.
    std::memcpy(out, &next, sizeof(next));
    const tagCMPOSINFO3D &at = g_stPosInfo3D;
    if (!at.bOnRoad) return -1;
    const tagLOCMATCHTABLE *m = locmatch_Table();
    const int32_t road = m->m3dSearchIdxByRoadId(&at.stRoadId);
    const tagM3DROADITEM *item = road >= 0 ? m->m3dGetRoad(road) : nullptr;
    if (item == nullptr || item->pstPoints == nullptr || item->usCount == 0) return -1;
    int32_t seg = 0;
    int32_t direction = 0;
    PlaceOn3DRoad(*item, at, &seg, &direction);
    const tagGPOINT car{at.x, at.y, at.level};
    const double toEnd = m->m3dCalcDistToRoadEnd(road, seg, direction, &car);
    const int32_t result = TruncatedMetres(toEnd);
    // At or beyond range the distance alone is returned: with range 300 and 450.7 m to go, the
    // result is 450 and *out stays cleared. A NaN distance ends here too.
    if (!(toEnd < static_cast<double>(range))) return result;
    int32_t indexes[kConnectedMax];
    int32_t kinds[kConnectedMax];
    // The count comes through a replaceable table entry, so it is held between 0 and the size of
    // the arrays.
    const int32_t n = std::clamp(m->m3dGetConnectRoad(road, direction, indexes, kinds, kConnectedMax), 0,
                                 kConnectedMax);
    const tagM3DROADITEM *following = n > 0 ? m->m3dGetRoad(indexes[0]) : nullptr;
    // The metres to the end are known here, but -1 is returned in their place because no following
    // road can be reported.
    if (following == nullptr || following->pstPoints == nullptr || following->usCount == 0) return -1;
    next.x = following->pstPoints[0].x;
    next.y = following->pstPoints[0].y;
    next.level = following->pstPoints[0].z;
    next.aucAttr[0] = following->ucA;
    next.aucAttr[1] = following->ucB;
    next.aucAttr[2] = following->ucD;
    std::memcpy(out, &next, sizeof(next));
    return result;
}

int32_t loc_CalcRoadPosByDist(const void *points, int32_t count, double distance, void *out) {
    tagLOCROADPOS pos{};
    pos.lSegIdx = -1;
    // Written before the arguments are checked, so a caller that ignores the result still finds
    // segment -1.
    if (out != nullptr) std::memcpy(out, &pos, sizeof(pos));
    if (points == nullptr || out == nullptr || count < 1 || !std::isfinite(distance)) return -1;
    tagGPOINT place{};
    const int32_t seg = locmatch_Table()->m3dCalcRoadPosByDist(static_cast<const tagGPOINT *>(points), count,
                                                              distance, &place, &pos.lPitch, &pos.lHeading,
                                                              &pos.bChanged);
    // The module was given pointers into pos and may have written pitch, heading or the changed
    // flag, so the record is cleared again when nothing was placed.
    if (seg < 0) {
        pos = tagLOCROADPOS{};
        pos.lSegIdx = -1;
    } else {
        pos.x = place.x;
        pos.y = place.y;
        pos.z = place.z;
        pos.lSegIdx = seg;
    }
    std::memcpy(out, &pos, sizeof(pos));
    return seg < 0 ? -1 : seg;
}
