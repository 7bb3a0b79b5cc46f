// Recording fake of user data's services.
#include <cstring>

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

// The safety module's state, scripted by a test (cleared at each reset), and
// its picture and risk queries (scripted through results or hooks).
namespace {
const bool s_safetyRegistered = onReset([] {
    std::memset(&g_stSAFParam, 0, sizeof(g_stSAFParam));
    std::memset(&g_stUSAParam, 0, sizeof(g_stUSAParam));
});
}  // namespace

tagGSAFPARAM g_stSAFParam;
tagGUSAPARAM g_stUSAParam;

int32_t SAF_GetBitmapID(int32_t slot, int32_t language, int32_t place, int32_t type, int32_t blink, int32_t value)
{
    return FAKE_CALL(arg(slot), arg(language), arg(place), arg(type), arg(blink), arg(value));
}
int32_t SAF_IsHighRisk(int32_t type) { return FAKE_CALL(arg(type)); }
int32_t SAF_GetStaticRoadList(void *route) { return FAKE_CALL(argPtr(route)); }
void SAF_ClearStaticRoadList(void) { FAKE_CALL(); }
