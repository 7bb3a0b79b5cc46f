// Recording fake of user data's services.
#include "Engine/userdata/udata_services.h"
#include "tests/fakes/fake_recorder.h"

using namespace navi::fake;

int32_t GTRC_Startup(void) { return FAKE_CALL(); }
int32_t GTRC_Cleanup(void) { return FAKE_CALL(); }
int32_t FAV_Startup(void) { return FAKE_CALL(); }
int32_t FAV_Cleanup(void) { return FAKE_CALL(); }
int32_t FAV_GetFavoriteListForDraw(int32_t categories) { return FAKE_CALL(arg(categories)); }
int32_t TRC_Startup(void) { return FAKE_CALL(); }
int32_t TRC_Cleanup(void) { return FAKE_CALL(); }
int32_t SAF_Startup(void) { return FAKE_CALL(); }
int32_t SAF_Cleanup(void) { return FAKE_CALL(); }
int32_t TRV_Startup(void) { return FAKE_CALL(); }
int32_t TRV_Cleanup(void) { return FAKE_CALL(); }
int32_t USA_Startup(void) { return FAKE_CALL(); }
int32_t USA_Cleanup(void) { return FAKE_CALL(); }
