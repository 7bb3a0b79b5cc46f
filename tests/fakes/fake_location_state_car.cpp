// The car as the location manager placed it and the heading-up map's
// rotation state, for programs without the car step (navi_loccarstep):
// zeroed at each fake reset. An object of its own, so that it is linked only
// when nothing else defines the two records.
#include "Engine/location/loc_services.h"
#include "tests/fakes/fake_recorder.h"

namespace {
tagGLOCCAR s_stLocCar;
tagGLOCMAPTURN s_stMapTurn;
const bool s_registered = navi::fake::onReset([] {
    s_stLocCar = tagGLOCCAR{};
    g_pstLocCar = &s_stLocCar;
    s_stMapTurn = tagGLOCMAPTURN{};
    g_pstLocMapTurn = &s_stMapTurn;
});
}  // namespace

tagGLOCCAR *g_pstLocCar = &s_stLocCar;
tagGLOCMAPTURN *g_pstLocMapTurn = &s_stMapTurn;
