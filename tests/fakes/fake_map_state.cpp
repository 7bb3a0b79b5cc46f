// The map view's state records as the engine frame reads them, for programs
// without the real map view: zeroed records at each fake reset. Kept apart
// from the other map fakes so that this object is linked only when nothing
// else defines the records (a program with the real map view never pulls it,
// so the two definitions never meet).
#include <cstring>

#include "Engine/frame/business/gmap.h"
#include "Engine/map/map_services.h"
#include "tests/fakes/fake_recorder.h"

namespace {
tagGBLMAPDATA s_stMapData;
tagGMAPVIEWDATA s_stViewData;
tagGMAPPUB s_stPub;
const bool s_registered = navi::fake::onReset([] {
    std::memset(&s_stMapData, 0, sizeof(s_stMapData));
    std::memset(&s_stViewData, 0, sizeof(s_stViewData));
    std::memset(&s_stPub, 0, sizeof(s_stPub));
    g_pstMapData = &s_stMapData;
    g_pstViewData = &s_stViewData;
    g_pstPub = &s_stPub;
    g_pstBLMapState = nullptr;
});
}  // namespace

tagGBLMAPDATA *g_pstMapData = &s_stMapData;
tagGMAPVIEWDATA *g_pstViewData = &s_stViewData;
tagGMAPPUB *g_pstPub = &s_stPub;
// The business layer's map state: none (no animation runs) unless a test sets one.
tagGBLMAPSTATE *g_pstBLMapState = nullptr;
