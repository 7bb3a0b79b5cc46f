// Recording fake of POI search's services.
#include "Engine/poi/poi_services.h"
#include "tests/fakes/fake_recorder.h"

using namespace navi::fake;

int32_t GPOI_Startup(void) { return FAKE_CALL(); }
void GPOI_Cleanup(void) { FAKE_CALL(); }
int32_t GMCC_Startup(void) { return FAKE_CALL(); }
int32_t GMCC_Cleanup(void) { return FAKE_CALL(); }
int32_t POI_Startup(void) { return FAKE_CALL(); }
int32_t POI_Cleanup(void) { return FAKE_CALL(); }
int32_t PRI_Startup(void) { return FAKE_CALL(); }
int32_t PRI_Cleanup(void) { return FAKE_CALL(); }
int32_t MCC_Startup(void) { return FAKE_CALL(); }
int32_t mcc_SetParam(int32_t option, int32_t *value) { return FAKE_CALL(arg(option), value ? arg(*value) : "null"); }
namespace {

template <size_t N, size_t M>
void copyUnits(GCHAR (&to)[N], const GCHAR (&from)[M])
{
    constexpr size_t most = (N < M ? N : M) - 1;
    size_t n = 0;
    for (; n < most && from[n] != 0; ++n) to[n] = from[n];
    for (; n < N; ++n) to[n] = 0;
}

}  // namespace

// Faithful conversions (recorded too): position, category, district, distance,
// match value, highlight, object id, names, index and navigation point.
int32_t POI_VMPOI2GPOI(const tagVMPOI *record, tagGPOI *poi)
{
    const int32_t result = FAKE_CALL(argPtr(record), argPtr(poi));
    if (record == nullptr || poi == nullptr) return 1;
    poi->stCoord = {record->x, record->y};
    poi->lCategoryID = record->lCategory;
    poi->lAdminCode = record->lAdminCode;
    poi->lDistance = record->lDistance;
    poi->lMatchCode = record->lMatchCode;
    poi->bHighlight = record->lHilightFlag;
    poi->stObjectID.u8LayerID = record->stObjectID.u8LayerID;
    poi->stObjectID.u8Rev = record->stObjectID.u8Rev;
    poi->stObjectID.u16AdareaID = record->stObjectID.u16AdareaID;
    poi->stObjectID.unMeshID = record->stObjectID.unMeshID;
    poi->stObjectID.unObjectID = record->stObjectID.unObjectID;
    copyUnits(poi->szName, record->szName);
    copyUnits(poi->szAddr, record->szAddr);
    copyUnits(poi->szTel, record->szTel);
    poi->lIndex = record->lPoiIndex;
    poi->stNaviCoord = {record->lNaviX, record->lNaviY};
    return result;
}
int32_t POI_GPOI2VMPOI(const tagGPOI *poi, tagVMPOI *record)
{
    const int32_t result = FAKE_CALL(argPtr(poi), argPtr(record));
    if (record == nullptr || poi == nullptr) return 1;
    record->x = poi->stCoord.x;
    record->y = poi->stCoord.y;
    record->lCategory = poi->lCategoryID;
    record->lAdminCode = poi->lAdminCode;
    record->lDistance = poi->lDistance;
    record->lMatchCode = poi->lMatchCode;
    record->lHilightFlag = poi->bHighlight;
    record->stObjectID.u8LayerID = poi->stObjectID.u8LayerID;
    record->stObjectID.u8Rev = poi->stObjectID.u8Rev;
    record->stObjectID.u16AdareaID = poi->stObjectID.u16AdareaID;
    record->stObjectID.unMeshID = poi->stObjectID.unMeshID;
    record->stObjectID.unObjectID = poi->stObjectID.unObjectID;
    copyUnits(record->szName, poi->szName);
    copyUnits(record->szAddr, poi->szAddr);
    copyUnits(record->szTel, poi->szTel);
    record->lPoiIndex = poi->lIndex;
    record->lNaviX = poi->stNaviCoord.x;
    record->lNaviY = poi->stNaviCoord.y;
    return result;
}
