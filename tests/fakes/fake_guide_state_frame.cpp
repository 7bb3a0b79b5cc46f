// The guidance state the engine frame reads and marks (g_pstGudState), for
// programs without the real middle-layer guidance: zeroed at each fake
// reset. Kept apart so that this object is linked only when nothing else
// defines the record.
#include "Engine/guide/gud_services.h"
#include "tests/fakes/fake_recorder.h"

namespace {
tagGGUDSTATE s_stGudState;
const bool s_registered = navi::fake::onReset([] {
    s_stGudState = tagGGUDSTATE{};
    g_pstGudState = &s_stGudState;
});
}  // namespace

tagGGUDSTATE *g_pstGudState = &s_stGudState;
