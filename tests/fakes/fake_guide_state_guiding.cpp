// The guiding flag the position timer reads (g_IsStartGuiding), for programs
// without the real business-layer guidance: 0 at each fake reset. Kept apart
// so that this object is linked only when nothing else defines the flag.
#include "Engine/location/loc_services.h"
#include "tests/fakes/fake_recorder.h"

int32_t g_IsStartGuiding = 0;

namespace {
const bool s_guidingReset = navi::fake::onReset([] { g_IsStartGuiding = 0; });
}  // namespace
