// Recording fake of guidance's services.
#include "Engine/guide/gud_services.h"
#include "tests/fakes/fake_modules.h"
#include "tests/fakes/fake_recorder.h"

using namespace navi::fake;

namespace {
void *s_pGuideRoute = nullptr;
tagGGUDSTATE s_stGudState;
const bool s_registered = onReset([] {
    s_pGuideRoute = nullptr;
    s_stGudState = tagGGUDSTATE{};
    g_pstGudState = &s_stGudState;
});
}  // namespace

tagGGUDSTATE *g_pstGudState = &s_stGudState;

// The demo state: a simulated drive's safety blink flag, scripted by a test.
namespace {
tagGDEMOSTATE s_stDemo;
const bool s_demoRegistered = onReset([] {
    s_stDemo = tagGDEMOSTATE{};
    g_pstDemo = &s_stDemo;
});
}  // namespace

tagGDEMOSTATE *g_pstDemo = &s_stDemo;

void navi::fake::setGuideRoute(void *route) { s_pGuideRoute = route; }

void *guide_GetCurrentGuideRoute(void)
{
    FAKE_CALL();
    return s_pGuideRoute;
}

int32_t GGUD_Startup(void) { return FAKE_CALL(); }
int32_t GGUD_StopGuide(int32_t flag) { return FAKE_CALL(arg(flag)); }
int32_t GDMO_Startup(void) { return FAKE_CALL(); }
int32_t GDMO_StopDemo(void) { return FAKE_CALL(); }
int32_t GMDL_StopModelDemo(void) { return FAKE_CALL(); }
int32_t GUD_Startup(void) { return FAKE_CALL(); }
int32_t GUD_Cleanup(void) { return FAKE_CALL(); }
int32_t DMO_Startup(void) { return FAKE_CALL(); }
int32_t DMO_Cleanup(void) { return FAKE_CALL(); }
int32_t MDL_Startup(void) { return FAKE_CALL(); }
int32_t MDL_Cleanup(void) { return FAKE_CALL(); }
int32_t GUD_IsValidateRouteHandle(void *route) { return FAKE_CALL(argPtr(route)); }
int32_t JNY_Startup(void) { return FAKE_CALL(); }
int32_t JNY_Cleanup(void) { return FAKE_CALL(); }
void GUD_ClearPromptText(void) { FAKE_CALL(); }
