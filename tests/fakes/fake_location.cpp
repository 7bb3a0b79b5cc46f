// Recording fake of positioning's services.
#include "Engine/location/loc_services.h"
#include "tests/fakes/fake_recorder.h"

using namespace navi::fake;

namespace {
tagGBLLOC s_stBLLoc;
const bool s_registered = onReset([] { s_stBLLoc = tagGBLLOC{}; });
}  // namespace

tagGBLLOC *g_pstBLLoc = &s_stBLLoc;

int32_t GLOC_Startup(void) { return FAKE_CALL(); }
int32_t GLOC_Cleanup(void) { return FAKE_CALL(); }
int32_t GDIG_Startup(void) { return FAKE_CALL(); }
void GDIG_Clearup(void) { FAKE_CALL(); }
int32_t LOC_Startup(void) { return FAKE_CALL(); }
int32_t LOC_Cleanup(void) { return FAKE_CALL(); }
