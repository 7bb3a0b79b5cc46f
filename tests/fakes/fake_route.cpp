// Recording fake of route planning's services.
#include "Engine/route/rou_request.h"
#include "Engine/route/rou_services.h"
#include "tests/fakes/fake_recorder.h"

using namespace navi::fake;

int32_t GROU_Startup(void) { return FAKE_CALL(); }
int32_t GROU_Cleanup(void) { return FAKE_CALL(); }
int32_t GROU_StartRouteCalculation(int32_t mode) { return FAKE_CALL(arg(mode)); }
int32_t GROU_NetCalROUCallBack(int32_t status, int32_t task) { return FAKE_CALL(arg(status), arg(task)); }
int32_t ROU_Startup(void) { return FAKE_CALL(); }
int32_t ROU_Cleanup(void) { return FAKE_CALL(); }
int32_t DET_Startup(void) { return FAKE_CALL(); }
int32_t DET_Cleanup(void) { return FAKE_CALL(); }
// The turn-by-turn mode the journey points of the map read.
int32_t ROU_GetTBTMode(void) { return FAKE_CALL(); }
