// Recording fake of positioning's services.
#include "Engine/location/loc_services.h"
#include "tests/fakes/fake_recorder.h"

using namespace navi::fake;

namespace {
tagGBLLOC s_stBLLoc;
tagGLOCCAR s_stLocCar;
const bool s_registered = onReset([] {
    s_stBLLoc = tagGBLLOC{};
    s_stLocCar = tagGLOCCAR{};
    g_pstLocCar = &s_stLocCar;
});
}  // namespace

tagGBLLOC *g_pstBLLoc = &s_stBLLoc;
tagGLOCCAR *g_pstLocCar = &s_stLocCar;

int32_t GLOC_Startup(void) { return FAKE_CALL(); }
int32_t GLOC_Cleanup(void) { return FAKE_CALL(); }
int32_t GDIG_Startup(void) { return FAKE_CALL(); }
void GDIG_Clearup(void) { FAKE_CALL(); }
int32_t LOC_Startup(void) { return FAKE_CALL(); }
int32_t LOC_Cleanup(void) { return FAKE_CALL(); }
