// The middle-layer guidance state as the positioning reads and writes it,
// and guidance's per-tick prompt entry, for programs without the real
// middle-layer guidance: zeroed at each fake reset (no sound callback). Kept
// apart from the other guidance fakes so that this object is linked only
// when nothing else defines the record.
#include "Engine/guide/middle/gud_state.h"
#include "tests/fakes/fake_recorder.h"

using namespace navi::fake;

namespace {
tagGGUIDANCE s_stGuidance;
const bool s_registered = onReset([] {
    s_stGuidance = tagGGUIDANCE{};
    g_pstguidance = &s_stGuidance;
});
}  // namespace

tagGGUIDANCE *g_pstguidance = &s_stGuidance;
int32_t GUD_PlayNaviSound(void) { return FAKE_CALL(); }
