// The demo drive's state as the map reads it (a simulated drive's safety
// blink flag, scripted by a test), for programs without the real demo drive:
// an object of its own, linked only when nothing else defines g_pstDemo.
#include "Engine/guide/gud_services.h"
#include "tests/fakes/fake_recorder.h"

namespace {
tagGDEMOSTATE s_stDemo;
const bool s_demoRegistered = navi::fake::onReset([] {
    s_stDemo = tagGDEMOSTATE{};
    g_pstDemo = &s_stDemo;
});
}  // namespace

tagGDEMOSTATE *g_pstDemo = &s_stDemo;
