/*
 * Default entries of the matching table (loc_match.h): no module answers,
 * so no position is produced.
 */
#include "Engine/location/loc_match.h"

namespace {

void Nothing(void) {}
int32_t NoSign(const tagSGSIGN *) { return 0; }
int32_t NoTick(uint32_t) { return 0; }
int32_t NoCarPos(int32_t, int32_t, int32_t, int32_t, int32_t, const tagGVAEOBJECTID *) { return 0; }
void NoChange(const tagSGSIGN *, tagLOCSNSCHANGE *change) {
    if (change != nullptr) *change = tagLOCSNSCHANGE{};
}
void NoCalibration(const tagSGSIGN *, int32_t) {}
int32_t NoUpdate(const tagSGSIGN *, const tagLOCSNSCHANGE *, int32_t) { return 0; }
void NoParallel(int32_t, double) {}
void NoConnect(double) {}

constexpr tagLOCMATCHTABLE kDefaults = {
    Nothing,  Nothing,       Nothing,  Nothing, Nothing,  NoSign,     NoTick,    NoCarPos,
    NoChange, NoCalibration, NoUpdate, NoSign,  NoCarPos, NoParallel, NoConnect, Nothing,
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
}

void locmatch_ResetTable(void) { s_table = kDefaults; }
