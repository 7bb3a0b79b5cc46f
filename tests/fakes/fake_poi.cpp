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
int32_t POI_VMPOI2GPOI(const tagVMPOI *record, tagGPOI *poi)
{
    return FAKE_CALL(argPtr(record), argPtr(poi));
}
int32_t POI_GPOI2VMPOI(const tagGPOI *poi, tagVMPOI *record)
{
    return FAKE_CALL(argPtr(poi), argPtr(record));
}
