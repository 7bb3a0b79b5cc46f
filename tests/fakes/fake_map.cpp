// Recording fake of the map view's services.
#include <cstring>

#include "Engine/map/map_services.h"
#include "tests/fakes/fake_recorder.h"

using namespace navi::fake;

namespace {
tagGBLMAPDATA s_stMapData;
const bool s_registered = onReset([] { std::memset(&s_stMapData, 0, sizeof(s_stMapData)); });
}  // namespace

tagGBLMAPDATA *g_pstMapData = &s_stMapData;

int32_t GMAP_Startup(void) { return FAKE_CALL(); }
int32_t GMAP_Cleanup(void) { return FAKE_CALL(); }
int32_t GMAP_ShowMapView(void *view, tagGMAPVIEWTYPE type) { return FAKE_CALL(argPtr(view), arg(type)); }
int32_t MAPPUB_Startup(void) { return FAKE_CALL(); }
int32_t MAPPUB_Cleanup(void) { return FAKE_CALL(); }
int32_t MAPSATEL_Destroy(void) { return FAKE_CALL(); }
