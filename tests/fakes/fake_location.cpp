// Recording fake of positioning's services.
#include "Engine/location/loc_carstep.h"
#include "Engine/location/loc_services.h"
#include "tests/fakes/fake_modules.h"
#include "tests/fakes/fake_recorder.h"

using namespace navi::fake;

namespace {
tagGGPSINFOEX s_astFix[2];
const bool s_registered = onReset([] {
    s_astFix[0] = tagGGPSINFOEX{};
    s_astFix[1] = tagGGPSINFOEX{};
});
}  // namespace

// g_pstLocCar and g_pstLocMapTurn: fake_location_state_car.cpp.

void navi::fake::setGpsFixes(const tagGGPSINFOEX &parsed, const tagGGPSINFOEX &platform)
{
    s_astFix[0] = parsed;
    s_astFix[1] = platform;
}
void LOC_GetOrigianlGpsInfo(tagGGPSINFOEX *fix)
{
    FAKE_CALL(argPtr(fix));
    if (fix != nullptr) {
        *fix = s_astFix[0];
    }
}
void LOC_GetOrigianlGpsInfoEx(tagGGPSINFOEX *fix)
{
    FAKE_CALL(argPtr(fix));
    if (fix != nullptr) {
        *fix = s_astFix[1];
    }
}

int32_t GLOC_Startup(void) { return FAKE_CALL(); }
int32_t GLOC_Cleanup(void) { return FAKE_CALL(); }
int32_t GDIG_Startup(void) { return FAKE_CALL(); }
void GDIG_Clearup(void) { FAKE_CALL(); }
int32_t LOC_Startup(void) { return FAKE_CALL(); }
int32_t LOC_Cleanup(void) { return FAKE_CALL(); }

int32_t LOC_GetSafeBlink(void) { return FAKE_CALL(); }
// The car step's share of the position data record, reset by the record's
// creation and clearing in programs that run the input without the car step.
void LOC_ResetCarStep(void) { FAKE_CALL(); }
void LOC_DestroyCarStep(void) { FAKE_CALL(); }

// The BeiDou sentence parser and the HIPPO frame parser.
int32_t BDGPS_Create(void) { return FAKE_CALL(); }
void BDGPS_Destroy(void) { FAKE_CALL(); }
int32_t HIPPO_Create(void) { return FAKE_CALL(); }
void HIPPO_Destroy(void) { FAKE_CALL(); }
// Where the real HIPPO parser is linked, a program that watches the middle
// layer's start and stop wraps its lifecycle (-Wl,--wrap=HIPPO_Create
// -Wl,--wrap=HIPPO_Destroy) and sees the calls here.
extern "C" int32_t __wrap_HIPPO_Create(void) { return record("HIPPO_Create"); }
extern "C" void __wrap_HIPPO_Destroy(void) { record("HIPPO_Destroy"); }

int32_t Location_SetGpsToVM(const tagGGPSINFOEX *fix, int32_t *longitude, int32_t *latitude)
{
    return FAKE_CALL(fix != nullptr ? arg(fix->lLongitude) : "null", fix != nullptr ? arg(fix->lLatitude) : "null",
                     argPtr(longitude), argPtr(latitude));
}
int32_t GGPSRP_Create(void) { return FAKE_CALL(); }
int32_t GGPSRP_Destroy(void) { return FAKE_CALL(); }
int32_t GGPSRP_IsReplaying(void) { return FAKE_CALL(); }
int32_t GTFB_ReqTrafficBoardList(int32_t adminCode, int32_t kind) { return FAKE_CALL(arg(adminCode), arg(kind)); }

