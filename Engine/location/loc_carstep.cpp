/*
 * The car step of the positioning middle layer (see loc_carstep.h).
 *
 * Called by the car-location tick of the business layer (gloc.cpp, through
 * VMMID_SetGpsCarLoc and VMMID_UpdateGuideRoadId) and by the middle layer's
 * car queries (LOC_GetLocInfo). Calls the positioning kernel, the map scene,
 * the avoid store, the track recorder and guidance through the kernel facade
 * (MEK_*), and the map view, guidance, safety and traffic managers directly.
 */
#include "Engine/location/loc_carstep.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/guide/middle/gud_state.h"
#include "Engine/location/loc_input.h"
#include "Engine/location/locclock.h"
#include "Engine/map/map_services.h"
#include "Engine/map/view/mappub_car.h"
#include "Engine/route/avoid.h"
#include "vmmid_calls_targets.h"
#include "vmmid_forward_targets.h"

namespace {

// Coordinate bounds in 1e-6 degree: signed, both hemispheres.
constexpr int32_t kMaxLongitude = 180000000;
constexpr int32_t kMaxLatitude = 90000000;
constexpr int32_t kMsPerSecond = 1000;
constexpr int32_t kDefaultTickMs = 100;   // update rates below 1
constexpr int32_t kFullCircle = 360;
constexpr int32_t kHalfCircle = 180;
// The heartbeat flag guidance gets: 0 takes its once-a-second sample.
constexpr int32_t kHeartbeatSample = 0;
constexpr int32_t kHeartbeatOrdinary = 1;

tagGLOCCARSTEP s_stStep = [] {
    tagGLOCCARSTEP s{};
    s.bRealInput = 1;
    s.lTrackSecond = -1;
    return s;
}();
tagGLOCCAR s_stCar;
tagGLOCMAPTURN s_stTurn;

int32_t ReadParam(int32_t id)
{
    int32_t value = 0;
    return VMMID_GetParam(id, &value) == 0 ? value : 0;
}

int32_t TickMsFromRate(int32_t rate) { return rate < 1 ? kDefaultTickMs : kMsPerSecond / rate; }

int32_t TickMs()
{
    if (s_stStep.lTickMs <= 0) s_stStep.lTickMs = TickMsFromRate(ReadParam(G_LOC_UPDATE_RATE));
    return s_stStep.lTickMs > 0 ? s_stStep.lTickMs : kDefaultTickMs;
}

// The rotation state the map elements read and clear (loc_services.h). A
// module or test that re-points g_pstLocMapTurn is followed; without one the
// module's own record serves.
tagGLOCMAPTURN &Turn() { return g_pstLocMapTurn != nullptr ? *g_pstLocMapTurn : s_stTurn; }

// Whole degrees of a heading, truncated; 0 for a heading that is not a
// finite number of sane size (the kernel never sends one, but the cast of
// such a value would be undefined).
int32_t WholeDegrees(float heading)
{
    if (!std::isfinite(heading) || std::fabs(heading) > 1.0e6f) return 0;
    return static_cast<int32_t>(heading);
}

int32_t Normalize(int32_t degrees)
{
    const int32_t a = degrees % kFullCircle;
    return a < 0 ? a + kFullCircle : a;
}

bool InBounds(int32_t x, int32_t y)
{
    return x >= -kMaxLongitude && x <= kMaxLongitude && y >= -kMaxLatitude && y <= kMaxLatitude;
}

int32_t MainViewMode()
{
    return g_pstViewData != nullptr ? g_pstViewData->stFrame.eMainViewMode : GMAP_VIEWMODE_NORTHUP;
}

// 1 while the main view is turning into heading-up mode.
int32_t ViewModeChanging() { return g_pstPub != nullptr ? g_pstPub->stState.bNorthUpTurning : 0; }

/* ---- Smooth rotation ------------------------------------------------------------------ */

// Starts turning the heading-up map from its current angle to the map angle
// of a heading, the short way round, at LOC_TURN_DEGREES_PER_S degrees per
// second of ticks. Step k of the rotation (k = 1 .. steps + 1) shows
// start + k x step; the last one shows the target itself, so that the map
// never turns past it.
void StartRotation(float heading)
{
    tagGLOCMAPTURN &t = Turn();
    const int32_t target = Normalize(WholeDegrees(GHEADING_MapAngleOfKernel(heading)));
    const int32_t start = Normalize(t.lMapAngle);
    const int32_t d = Normalize(target - start);
    // Degrees per tick x 1000: 30 degrees a second at the loop's tick.
    const int32_t w = LOC_TURN_DEGREES_PER_S * TickMs();
    // A tick of under 34 ms would make a step of 0 degrees: the map would
    // stand still and jump at the end. One degree per tick is the least.
    const int32_t perTick = w / kMsPerSecond > 0 ? w / kMsPerSecond : 1;
    int32_t turn = 0;
    int32_t magnitude = 0;
    int32_t steps = 0;
    if (d > kHalfCircle) {
        // The other way round is shorter.
        const int32_t e = kFullCircle - d;
        steps = e * kMsPerSecond / w;
        magnitude = e * kMsPerSecond > w ? perTick : e;
        turn = -e;
    } else if (d > 0) {
        steps = d * kMsPerSecond / w;
        magnitude = d * kMsPerSecond > w ? perTick : d;
        turn = d;
    }
    s_stStep.lStartAngle = start;
    s_stStep.lStep = turn < 0 ? -magnitude : magnitude;
    s_stStep.lTurn = turn;
    t.lSteps = steps;
    t.lStep = 1;
    t.bRotating = 1;
    t.bPending = 0;
}

// Shows the rotation's current step and moves on to the next one; the map
// rests at the target once the steps are done.
void RotateStep(void *mapObj)
{
    tagGLOCMAPTURN &t = Turn();
    int32_t angle = s_stStep.lStartAngle + s_stStep.lTurn;
    if (t.lStep >= 1 && t.lStep <= t.lSteps) {
        angle = s_stStep.lStartAngle + t.lStep * s_stStep.lStep;
    }
    angle = Normalize(angle);
    t.lMapAngle = angle;
    if (mapObj != nullptr) MEK_GRA_RotateMap(mapObj, static_cast<float>(angle));
    if (t.lStep <= t.lSteps) ++t.lStep;
}

/* ---- The other receivers ------------------------------------------------------------------ */

void AnnounceArea()
{
    GCHAR text[GMAPCAR_AREA_TEXT_LEN + 1];
    std::memset(text, 0, sizeof(text));
    if (MAPPUB_GetCrossAreaSound(text) != 1) return;
    text[GMAPCAR_AREA_TEXT_LEN] = 0;
    if (g_pstguidance == nullptr || g_pstguidance->pfnSound == nullptr || text[0] == 0) return;
    g_pstguidance->pfnSound(text, GUD_SOUND_AREA);
}

// The track recorder's date word {year - 2000, month, day, hour} and time
// half-word {minute, second}, in byte order (lowest byte first).
int32_t TrackDate(const tagGGPSINFOEX &fix)
{
    const uint32_t word = static_cast<uint32_t>(fix.ucYear) | static_cast<uint32_t>(fix.ucMonth) << 8 |
                          static_cast<uint32_t>(fix.ucDay) << 16 | static_cast<uint32_t>(fix.ucHour) << 24;
    return static_cast<int32_t>(word);
}
int32_t TrackTime(const tagGGPSINFOEX &fix)
{
    return static_cast<int32_t>(static_cast<uint32_t>(fix.ucMinute) | static_cast<uint32_t>(fix.ucSecond) << 8);
}

// Once per new fix second: record the track while G_TRACK_RECORD is 1.
void ServeTrack(const tagGGPSINFOEX &fix, int32_t x, int32_t y)
{
    if (static_cast<int32_t>(fix.ucSecond) == s_stStep.lTrackSecond) return;
    const int32_t record = ReadParam(G_TRACK_RECORD);
    if (record == 1 && s_stStep.bTrackRecording == 0) {
        MEK_TRACK_StartRecordTrack(nullptr, TrackDate(fix), TrackTime(fix));
        s_stStep.bTrackRecording = 1;
        MEK_TRACK_RecordTrack(x, y);
    } else if (s_stStep.bTrackRecording == 1) {
        MEK_TRACK_RecordTrack(x, y);
    }
    if (record == 0 && s_stStep.bTrackRecording == 1) {
        MEK_TRACK_StopRecordTrack(TrackDate(fix), TrackTime(fix));
        s_stStep.bTrackRecording = 0;
    }
    s_stStep.lTrackSecond = fix.ucSecond;
}

void StorePlacedCar(const tagGLOCPOSITION &pos)
{
    if (g_pstLocCar == nullptr) return;
    tagGLOCCAR &car = *g_pstLocCar;
    car.stCoord.x = pos.x;
    car.stCoord.y = pos.y;
    car.fDirection = pos.fHeading;
    car.lLevel = pos.lLevel;
    car.stRoadID = pos.stRoadID;
    car.stRoadID2 = pos.stNearRoadID;
    car.lRoadDir = pos.bReverse;
}

// The point for the guide road ids: the main view's car, or the view data's
// car point when the view cannot tell.
tagGCOORD GuideRoadPoint()
{
    tagGMAPCARINFO car;
    std::memset(&car, 0, sizeof(car));
    if (MAPPUB_GetCarInfoEx(MAPPUB_GetMainMapObj(), &car) == 0 && InBounds(car.stCoord.x, car.stCoord.y)) {
        return car.stCoord;
    }
    tagGCOORD fallback{0, 0};
    if (g_pstViewData != nullptr) fallback = g_pstViewData->stCarCoord;
    return fallback;
}

int32_t ClampCount(int32_t n)
{
    if (n < 0) return 0;
    return n > LOC_MAX_GUIDE_ROADS ? LOC_MAX_GUIDE_ROADS : n;
}

}  // namespace

tagGLOCCARSTEP *g_pstLocCarStep = &s_stStep;
tagGLOCCAR *g_pstLocCar = &s_stCar;
tagGLOCMAPTURN *g_pstLocMapTurn = &s_stTurn;

void LOC_ResetCarStep(void)
{
    s_stStep = tagGLOCCARSTEP{};
    s_stStep.bRealInput = 1;
    s_stStep.lTrackSecond = -1;
    s_stStep.lTickMs = TickMsFromRate(ReadParam(G_LOC_UPDATE_RATE));
    s_stCar = tagGLOCCAR{};
    s_stTurn = tagGLOCMAPTURN{};
    g_pstLocCarStep = &s_stStep;
    g_pstLocCar = &s_stCar;
    g_pstLocMapTurn = &s_stTurn;
}

void LOC_DestroyCarStep(void)
{
    s_stStep.bRealInput = 1;
    s_stStep.lGuideRoadCount = 0;
    s_stStep.lGuideRoad3DCount = 0;
}

int32_t LOC_EnableSetLocInfo(int32_t on)
{
    s_stStep.bRealInput = on;
    return on;
}

int32_t LOC_EnableGetLocInfo(void) { return s_stStep.bRealInput; }

float LOC_GetMapAngle(float heading)
{
    if (heading >= 0.0f && heading < 270.0f) return 90.0f - heading;
    if (heading >= 270.0f && heading <= 360.0f) return 450.0f - heading;
    return -1.0f;
}

int32_t LOC_SetGpsCarLoc(int32_t nowMs)
{
    const uint32_t now = static_cast<uint32_t>(nowMs);
    const tagGGPSINFOEX fix = g_pstLocInput != nullptr ? g_pstLocInput->stFix : tagGGPSINFOEX{};

    // Time-dependent avoid areas follow the fix's clock. The avoid store keeps
    // its time in one atomic word: no detour lock is taken here, which would
    // also break the lock order of the tick.
    tagVMAVOIDTIME avoidNow{fix.ucYear, fix.ucMonth, fix.ucDay, fix.ucHour, fix.ucMinute, fix.ucSecond};
    MEK_AVOID_UpdateTime(&avoidNow);

    if (s_stStep.bRealInput == 0 || ReadParam(G_LOC_MATCH_OFF) == 1) return LOC_CAR_NOT_PLACED;
    const bool smooth = ReadParam(G_MAP_ANTIALIAS) == 1;

    MEK_LOC_GeneratePos(now);
    tagGLOCPOSITION pos;
    tagGLOCPOSITION3D pos3d;
    std::memset(&pos, 0, sizeof(pos));
    std::memset(&pos3d, 0, sizeof(pos3d));
    if (MEK_LOC_GetLocInfo(&pos, &pos3d) != 0) return LOC_CAR_NOT_PLACED;
    if (g_pstguidance != nullptr) {
        g_pstguidance->ulLocTime = now;
        g_pstguidance->stLocPos = pos;
    }
    if (g_pstLocCar != nullptr) {
        tagGGPSINFO info;
        std::memset(&info, 0, sizeof(info));
        g_pstLocCar->bFixValid = LOC_GetGpsInfo(&info) == 0 && info.ucValid == 1 ? 1 : 0;
    }

    void *mapObj = MAPPUB_GetMainMapObj();
    const int32_t mode = MainViewMode();
    const int32_t changing = ViewModeChanging();
    tagGLOCMAPTURN &turn = Turn();
    if (mode == GMAP_VIEWMODE_HEADUP) {
        if (changing == 1) {
            turn.bPending = 0;
            turn.bRotating = 0;
        } else {
            if (smooth && turn.bPending == 1 && pos.bTurning == 0) StartRotation(pos.fHeading);
            if (turn.bRotating == 1) RotateStep(mapObj);
            turn.bPending = pos.bTurning == 1 ? 1 : 0;
        }
    }

    if (!InBounds(pos.x, pos.y)) return LOC_CAR_NOT_PLACED;

    AnnounceArea();

    if (s_stStep.bHaveLast == 1 && pos.x == s_stStep.stLastPos.x && pos.y == s_stStep.stLastPos.y &&
        WholeDegrees(pos.fHeading) == WholeDegrees(s_stStep.stLastPos.fHeading)) {
        return LOC_CAR_NOT_PLACED;
    }

    ServeTrack(fix, pos.x, pos.y);

    s_stStep.stLastPos = pos;
    s_stStep.bHaveLast = 1;

    // Centre the main view on the car unless the user moved the map away.
    if (mapObj != nullptr && MAPPARAM_GetMapViewMoveStatus(mapObj) == 0) {
        const bool elevated = pos3d.bOnElevated == 1 && MEK_MAP_IsRealCityExist() != 0;
        MEK_GRA_MoveMap(mapObj, elevated ? pos3d.x : pos.x, elevated ? pos3d.y : pos.y);
    }

    // Turn the map with the car, except while a smooth rotation is pending
    // or running in heading-up mode.
    const bool smoothTurn = smooth && mode == GMAP_VIEWMODE_HEADUP && (turn.bPending == 1 || turn.bRotating == 1);
    if (mode != GMAP_VIEWMODE_NORTHUP && changing == 0 && !smoothTurn && std::isfinite(pos.fHeading)) {
        const float angle = GHEADING_MapAngleOfKernel(pos.fHeading);
        if (mapObj != nullptr) MEK_GRA_RotateMap(mapObj, angle);
        turn.lMapAngle = Normalize(WholeDegrees(angle));
    }

    if (g_IsStartGuiding == 1) {
        int32_t flag = kHeartbeatOrdinary;
        if (LOCCLK_Elapsed(now, s_stStep.ulHeartbeat) > LOC_HEARTBEAT_MS) {
            s_stStep.ulHeartbeat = now;
            flag = kHeartbeatSample;
        }
        MEK_GUIDE_SetLocInfo(now, &pos, nullptr, flag);
        GUD_PlayNaviSound();
    }

    s_stStep.stPlaced = pos;
    s_stStep.stPlaced3D = pos3d;
    StorePlacedCar(pos);
    SAF_PlaySafeDrivingInfo(&s_stStep.stPlaced, &s_stStep.stPlaced3D);
    TPEG_PlaySoundInfo();
    return LOC_CAR_PLACED;
}

void LOC_PlaceSimulatedCar(const tagGLOCPOSITION *pos, const tagGLOCPOSITION3D *pos3d)
{
    if (pos == nullptr) return;
    s_stStep.stPlaced = *pos;
    if (pos3d != nullptr) s_stStep.stPlaced3D = *pos3d;
    StorePlacedCar(*pos);
}

int32_t LOC_UpdateGuideRoadId(void)
{
    bool refresh = MEK_LOC_CheckUpdateGuideRoadId() == 1;
    const int32_t language = ReadParam(G_SYS_LANGUAGE);
    void *route = MEK_GUIDE_GetCurrentGuideRoute();
    if (language != s_stStep.lLastLanguage || route != s_stStep.pGuideRoute) refresh = true;
    s_stStep.lLastLanguage = language;
    s_stStep.pGuideRoute = route;
    if (!refresh) return 0;

    const tagGCOORD at = GuideRoadPoint();
    s_stStep.lGuideRoadCount = 0;
    const int32_t n = MEK_GUIDE_GetGuideRoadID(LOC_GUIDE_ROAD_RANGE, at.x, at.y, 0, LOC_MAX_GUIDE_ROADS,
                                               s_stStep.astGuideRoad);
    s_stStep.lGuideRoadCount = ClampCount(n);
    MEK_LOC_UpdateGuideRoadId(s_stStep.lGuideRoadCount, at.x, at.y, 0, s_stStep.astGuideRoad);

    if (MEK_MAP_IsRealCityExist() != 0) {
        s_stStep.lGuideRoad3DCount = 0;
        const int32_t n3 = MEK_GUIDE_GetGuide3dRoadID(LOC_GUIDE_ROAD_RANGE, at.x, at.y, 0, LOC_MAX_GUIDE_ROADS,
                                                      s_stStep.astGuideRoad3D);
        s_stStep.lGuideRoad3DCount = ClampCount(n3);
        MEK_LOC_UpdateGuideRoadId3D(s_stStep.lGuideRoad3DCount, at.x, at.y, 0, s_stStep.astGuideRoad3D);
    }
    return 0;
}

void LOC_GetLocInfo(int32_t *out)
{
    if (out == nullptr) return;
    out[0] = s_stStep.stPlaced.x;
    out[1] = s_stStep.stPlaced.y;
    out[2] = WholeDegrees(s_stStep.stPlaced.fHeading);
}
