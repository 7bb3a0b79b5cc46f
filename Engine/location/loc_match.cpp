/*
 * Default entries of the matching table (loc_match.h): the GPS-only matching
 * and its road layers; the modules not built here answer nothing.
 */
#include "Engine/location/loc_match.h"

#include "Engine/location/cm_connect.h"
#include "Engine/location/m3d_road.h"
#include "Engine/location/mm_seg.h"
#include "Engine/location/pg_match.h"

namespace {

void Nothing(void) {}
// The GPS-only matcher reads the newest sample from the signal layer.
int32_t MatchSign(const tagSGSIGN *) { return pgSetSignInfo(); }
int32_t MatchTick(uint32_t now) { return pgGeneratePos(now); }
int32_t NoSign(const tagSGSIGN *) { return 0; }
int32_t NoCarPos(int32_t, int32_t, int32_t, int32_t, int32_t, const tagGVAEOBJECTID *) { return 0; }
void NoChange(const tagSGSIGN *, tagLOCSNSCHANGE *change) {
    if (change != nullptr) *change = tagLOCSNSCHANGE{};
}
void NoCalibration(const tagSGSIGN *, int32_t) {}
int32_t NoUpdate(const tagSGSIGN *, const tagLOCSNSCHANGE *, int32_t) { return 0; }
int32_t NoMoveMode(void) { return 0; }

constexpr tagLOCMATCHTABLE kDefaults = {
    mmInit,          pgInit,        Nothing,  m3dInit, m3dUnInit, MatchSign, MatchTick, pgSetCarPos,
    NoChange,        NoCalibration, NoUpdate, NoSign,  NoCarPos,  cmCalcParallelRoad, cmCalcConnectRoad,
    cmJudgeCarTurnFlag, m3dGetRoadCount, m3dGetRoad, m3dSearchIdxByRoadId, m3dGetConnectRoad, m3dCalcDistToRoadEnd,
    m3dCalcRoadPosByDist, m3dGetRoadsOf2DRoad, NoMoveMode,
};

tagLOCMATCHTABLE s_table = kDefaults;

template <typename F>
void Take(F &slot, F given, F fallback) {
    slot = given != nullptr ? given : fallback;
}

}  // namespace

const tagLOCMATCHTABLE *locmatch_Table(void) { return &s_table; }

void locmatch_SetTable(const tagLOCMATCHTABLE *table) {
    if (table == nullptr) {
        s_table = kDefaults;
        return;
    }
    Take(s_table.mmInit, table->mmInit, kDefaults.mmInit);
    Take(s_table.pgInit, table->pgInit, kDefaults.pgInit);
    Take(s_table.piInit, table->piInit, kDefaults.piInit);
    Take(s_table.m3dInit, table->m3dInit, kDefaults.m3dInit);
    Take(s_table.m3dUnInit, table->m3dUnInit, kDefaults.m3dUnInit);
    Take(s_table.pgSetSignInfo, table->pgSetSignInfo, kDefaults.pgSetSignInfo);
    Take(s_table.pgGeneratePos, table->pgGeneratePos, kDefaults.pgGeneratePos);
    Take(s_table.pgSetCarPos, table->pgSetCarPos, kDefaults.pgSetCarPos);
    Take(s_table.piCalcSnsChange, table->piCalcSnsChange, kDefaults.piCalcSnsChange);
    Take(s_table.piCalibrateSnsByGps, table->piCalibrateSnsByGps, kDefaults.piCalibrateSnsByGps);
    Take(s_table.piUpdateCarPos, table->piUpdateCarPos, kDefaults.piUpdateCarPos);
    Take(s_table.piSetSignInfo, table->piSetSignInfo, kDefaults.piSetSignInfo);
    Take(s_table.piSetCarPos, table->piSetCarPos, kDefaults.piSetCarPos);
    Take(s_table.cmCalcParallelRoad, table->cmCalcParallelRoad, kDefaults.cmCalcParallelRoad);
    Take(s_table.cmCalcConnectRoad, table->cmCalcConnectRoad, kDefaults.cmCalcConnectRoad);
    Take(s_table.cmJudgeCarTurnFlag, table->cmJudgeCarTurnFlag, kDefaults.cmJudgeCarTurnFlag);
    Take(s_table.m3dGetRoadCount, table->m3dGetRoadCount, kDefaults.m3dGetRoadCount);
    Take(s_table.m3dGetRoad, table->m3dGetRoad, kDefaults.m3dGetRoad);
    Take(s_table.m3dSearchIdxByRoadId, table->m3dSearchIdxByRoadId, kDefaults.m3dSearchIdxByRoadId);
    Take(s_table.m3dGetConnectRoad, table->m3dGetConnectRoad, kDefaults.m3dGetConnectRoad);
    Take(s_table.m3dCalcDistToRoadEnd, table->m3dCalcDistToRoadEnd, kDefaults.m3dCalcDistToRoadEnd);
    Take(s_table.m3dCalcRoadPosByDist, table->m3dCalcRoadPosByDist, kDefaults.m3dCalcRoadPosByDist);
    Take(s_table.m3dGetRoadsOf2DRoad, table->m3dGetRoadsOf2DRoad, kDefaults.m3dGetRoadsOf2DRoad);
    Take(s_table.piGetVehicleMoveMode, table->piGetVehicleMoveMode, kDefaults.piGetVehicleMoveMode);
}

void locmatch_ResetTable(void) { s_table = kDefaults; }
