/*
 * Default entries of the matching table (loc_match.h): the GPS-only and the
 * sensor-aided matching, the calibration and the road layers.
 */
#include "Engine/location/loc_match.h"

#include "Engine/location/cm_connect.h"
#include "Engine/location/m3d_road.h"
#include "Engine/location/mm_seg.h"
#include "Engine/location/pg_match.h"
#include "Engine/location/pi_calib.h"
#include "Engine/location/pi_sensor.h"

namespace {

// The GPS-only matcher reads the newest sample from the signal layer.
int32_t MatchSign(const tagSGSIGN *) { return pgSetSignInfo(); }
// A plain forwarder: the tick time goes to pgGeneratePos unchanged and its result comes back as it
// is.
int32_t MatchTick(uint32_t now) { return pgGeneratePos(now); }
// The sensor matcher reads the dead-reckoned car from the kernel state.
void SensorChange(const tagSGSIGN *sign, tagLOCSNSCHANGE *change) { piCalcSnsChange(change, sign); }
// Drops the record, because piSetSignInfo takes no argument. piUpdateCarPos has to run first, as
// loc_SetSignInfo arranges.
int32_t SensorMatch(const tagSGSIGN *) { return piSetSignInfo(); }

// Initialised by position, so the order must be that of the members of tagLOCMATCHTABLE. Entries
// of the same type, such as mmInit and pgInit, could be swapped without a compile error.
constexpr tagLOCMATCHTABLE kDefaults = {
    mmInit,          pgInit,              piInit,         m3dInit,     m3dUnInit,   MatchSign,
    MatchTick,       pgSetCarPos,         SensorChange,   piCalibrateSnsByGps, piUpdateCarPos, SensorMatch,
    piSetCarPos,     cmCalcParallelRoad,  cmCalcConnectRoad, cmJudgeCarTurnFlag, m3dGetRoadCount, m3dGetRoad,
    m3dSearchIdxByRoadId, m3dGetConnectRoad, m3dCalcDistToRoadEnd, m3dCalcRoadPosByDist, m3dGetRoadsOf2DRoad,
    piGetVehicleMoveMode,
};

// Starts as a copy of the defaults, so the table can be used before anything is installed.
tagLOCMATCHTABLE s_table = kDefaults;

// F is deduced from all three arguments, so a slot, its replacement and its default must share one
// function type; pairing members of different signatures does not compile.
template <typename F>
void Take(F &slot, F given, F fallback) {
    slot = given != nullptr ? given : fallback;
}

}  // namespace

// Points at the one table, which is changed in place. A pointer kept by a caller sees entries
// installed later.
const tagLOCMATCHTABLE *locmatch_Table(void) { return &s_table; }

// The entries are copied, so the given table need not outlive the call. A null entry takes the
// default, not the entry installed before: after a stub for pgInit, a second table with a null
// pgInit brings back the built one.
void locmatch_SetTable(const tagLOCMATCHTABLE *table) {
    if (table == nullptr) {
        s_table = kDefaults;
        return;
    }
    // Each member needs its own line here. One left out would keep its previous entry whatever the
    // given table holds.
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

// Restores every entry at once, with the same effect as locmatch_SetTable with a null table.
void locmatch_ResetTable(void) { s_table = kDefaults; }
