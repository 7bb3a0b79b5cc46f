// Recording fake of the engine's speech module.
#include "speech/tts_services.h"
#include "tests/fakes/fake_recorder.h"

using namespace navi::fake;

int32_t GTTS_Startup(void) { return FAKE_CALL(); }
int32_t GTTS_UnInit(void) { return FAKE_CALL(); }
