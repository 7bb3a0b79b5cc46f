// Recording fakes of the map scene's map-object transforms (the rest of the
// scene's functions are generated fakes).
#include "Engine/map/scene_services.h"
#include "tests/fakes/fake_recorder.h"

using namespace navi::fake;

int32_t pub_ResizeView(void *mapObj, int32_t width, int32_t height)
{
    return FAKE_CALL(argPtr(mapObj), arg(width), arg(height));
}
int32_t pub_SclaleMap(void *mapObj, float scale) { return FAKE_CALL(argPtr(mapObj), argFloat(scale)); }
int32_t pub_RotateMap(void *mapObj, float degrees) { return FAKE_CALL(argPtr(mapObj), argFloat(degrees)); }
int32_t pub_PitchMap(void *mapObj, float degrees) { return FAKE_CALL(argPtr(mapObj), argFloat(degrees)); }
