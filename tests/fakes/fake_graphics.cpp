// Recording fake of the graphics interface's services.
#include "Engine/graphics/ggi_services.h"
#include "tests/fakes/fake_recorder.h"

using namespace navi::fake;

int32_t GGI_DeInitFont(void) { return FAKE_CALL(); }
