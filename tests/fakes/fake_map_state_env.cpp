// The map view's pending graphics changes (g_pstMapEnvPending), for programs
// without the real map view: cleared at each fake reset. Kept apart so that
// this object is linked only when nothing else defines the record.
#include <cstring>

#include "Engine/map/map_services.h"
#include "tests/fakes/fake_recorder.h"

namespace {
tagGMAPENVPENDING s_stEnvPending;
const bool s_registered = navi::fake::onReset([] { std::memset(&s_stEnvPending, 0, sizeof(s_stEnvPending)); });
}  // namespace

tagGMAPENVPENDING *g_pstMapEnvPending = &s_stEnvPending;
