/*
 * The journey points of the guided route, read from the route itself: its
 * seven points with a flag per row (passed way points, a start the car has
 * left) and the roads they are bound to.
 */
#include <cstring>

#include "Engine/frame/kernel/mek.h"
#include "Engine/guide/jny.h"
#include "Engine/guide/kernel/guide_types.h"
#include "Engine/guide/middle/gud_types.h"
#include "Engine/map/map_services.h"
#include "Engine/map/view/mappub.h"
#include "Engine/poi/poi_services.h"

namespace {

// The guided route's summary into info: GUD_OK, GUD_ERR_NOT_GUIDING or GUD_ERR_DATA.
int32_t readGuidedSummary(tagVMGUIDEROUTEINFO *info)
{
    void *route = MEK_GUIDE_GetCurrentGuideRoute();
    if (route == nullptr) return GUD_ERR_NOT_GUIDING;
    if (MEK_GUIDE_GetGuideRouteInfo(route, info) != GUIDE_OK) return GUD_ERR_DATA;
    return GUD_OK;
}

}  // namespace

int32_t JNY_GetCurrentJourneyPoint(void *rows)
{
    tagGJOURNEY *j = g_pstJourney;
    if (rows == nullptr || j == nullptr) return GUD_ERR_ARGUMENT;
    tagGPOI **out = static_cast<tagGPOI **>(rows);
    // The summary is large (3,460 bytes); one record of the module serves every call.
    static tagVMGUIDEROUTEINFO s_stInfo;
    const int32_t read = readGuidedSummary(&s_stInfo);
    if (read != GUD_OK) {
        if (read == GUD_ERR_DATA) *out = nullptr;
        return read;
    }
    for (int32_t i = 0; i < JNY_ROWS; ++i) {
        std::memset(&j->astCurrent[i], 0, sizeof(j->astCurrent[i]));
        POI_VMPOI2GPOI(&s_stInfo.astJourney[i].stPoi, &j->astCurrent[i]);
        j->astCurrent[i].ucPassed = 0;
    }
    tagGMAPCARINFO car;
    std::memset(&car, 0, sizeof(car));
    if (MAPPUB_GetCarInfoEx(nullptr, &car) == 0) {
        const tagGUIDEROUTEPOINT &start = s_stInfo.astPoint[JNY_ROW_START];
        j->astCurrent[JNY_ROW_START].ucPassed = car.stCoord.x != start.nX || car.stCoord.y != start.nY ? 1 : 0;
    }
    int32_t passed = MEK_GUIDE_GetLastPassedWaypoint();
    if (passed > JNY_ROWS - 1) passed = JNY_ROWS - 1;
    for (int32_t row = 1; row <= passed; ++row) j->astCurrent[row].ucPassed = 1;
    *out = j->astCurrent;
    return GUD_OK;
}

int32_t JNY_GetCurJourneyRoadInfo(tagGPOI **points, tagGBINDROADINFO **roads)
{
    tagGJOURNEY *j = g_pstJourney;
    if (points == nullptr || roads == nullptr || j == nullptr) return GUD_ERR_ARGUMENT;
    static tagVMGUIDEROUTEINFO s_stInfo;
    const int32_t read = readGuidedSummary(&s_stInfo);
    if (read != GUD_OK) return read;
    for (int32_t i = 0; i < JNY_ROWS; ++i) {
        const tagGUIDEROUTEPOINT &rp = s_stInfo.astPoint[i];
        tagGBINDROADINFO &road = j->astCurrentRoads[i];
        std::memset(&road, 0, sizeof(road));
        tagGVAEOBJECTID link = rp.stKey;
        MAPPUB_ObjectIDVAE_BL(0, &link, &road.stRoad);
        road.lSide = static_cast<int32_t>(rp.unSense);
        road.stPoint2 = {rp.nX, rp.nY};
        j->astCurrent[i].ucPassed = rp.nX <= 0 || rp.nY <= 0 ? 1 : 0;
    }
    *points = j->astCurrent;
    *roads = j->astCurrentRoads;
    return GUD_OK;
}

void JNY_CleanJourney(void)
{
    tagGJOURNEY *j = g_pstJourney;
    if (j == nullptr) return;
    std::memset(j->astCurrent, 0, sizeof(j->astCurrent));
}
