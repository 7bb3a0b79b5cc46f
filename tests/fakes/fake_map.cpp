// Recording fake of the map view's services.
#include <cstring>
#include <map>

#include "Engine/map/map_services.h"
#include "tests/fakes/fake_modules.h"
#include "tests/fakes/fake_recorder.h"

using namespace navi::fake;

namespace {
tagGBLMAPDATA s_stMapData;
tagGMAPENVPENDING s_stEnvPending;
tagGMAPVIEWDATA s_stViewData;
tagGMAPPUB s_stPub;
tagGMAPGUIDE s_stMapGuide;
tagGMAPCARINFO s_stCar;
int32_t s_lCarResult = 0;
int32_t s_lMapMode = 0;
std::map<int32_t, float> s_levelScales;
const bool s_registered = onReset([] {
    std::memset(&s_stMapData, 0, sizeof(s_stMapData));
    std::memset(&s_stEnvPending, 0, sizeof(s_stEnvPending));
    std::memset(&s_stViewData, 0, sizeof(s_stViewData));
    std::memset(&s_stPub, 0, sizeof(s_stPub));
    std::memset(&s_stMapGuide, 0, sizeof(s_stMapGuide));
    g_pstViewData = &s_stViewData;
    g_pstPub = &s_stPub;
    g_pstMapGuide = &s_stMapGuide;
    std::memset(&s_stCar, 0, sizeof(s_stCar));
    s_lCarResult = 0;
    s_lMapMode = 0;
    s_levelScales.clear();
});
}  // namespace

void navi::fake::setCarInfo(const tagGMAPCARINFO &car, int32_t result)
{
    s_stCar = car;
    s_lCarResult = result;
}
void navi::fake::setMainMapObj(void *mapObj) { s_stViewData.apMapObj[GMAPVIEW_TYPE_MAIN] = mapObj; }
void navi::fake::setMapMode(int32_t mode) { s_lMapMode = mode; }
void navi::fake::setLevelScale(int32_t level, float scale) { s_levelScales[level] = scale; }

tagGBLMAPDATA *g_pstMapData = &s_stMapData;
tagGMAPENVPENDING *g_pstMapEnvPending = &s_stEnvPending;
tagGMAPVIEWDATA *g_pstViewData = &s_stViewData;
tagGMAPPUB *g_pstPub = &s_stPub;
tagGMAPGUIDE *g_pstMapGuide = &s_stMapGuide;

int32_t GMAP_Startup(void) { return FAKE_CALL(); }
int32_t GMAP_Cleanup(void) { return FAKE_CALL(); }
int32_t GMAP_ShowMapView(void *view, tagGMAPVIEWTYPE type) { return FAKE_CALL(argPtr(view), arg(type)); }
int32_t MAPPUB_Startup(void) { return FAKE_CALL(); }
int32_t MAPPUB_Cleanup(void) { return FAKE_CALL(); }
int32_t MAPSATEL_Destroy(void) { return FAKE_CALL(); }

int32_t MAPPUB_GetCarInfoEx(void *view, tagGMAPCARINFO *car)
{
    FAKE_CALL(argPtr(view));
    if (car) {
        *car = s_stCar;
    }
    return s_lCarResult;
}
int32_t MAPPUB_SetMapDisOri(int32_t *orientation)
{
    return FAKE_CALL(orientation ? arg(*orientation) : "null");
}
int32_t MAPPUB_SetAsciiWidth(void) { return FAKE_CALL(); }
int32_t MAPPUB_ReviseMapObj(int32_t viewType, int32_t created) { return FAKE_CALL(arg(viewType), arg(created)); }
int32_t MAPPUB_SetMapSize(int32_t which, int32_t width, int32_t height)
{
    return FAKE_CALL(arg(which), arg(width), arg(height));
}
void MAPPUB_SetEngineFont(void) { FAKE_CALL(); }
int32_t MAPPUB_SetGGIFont(void) { return FAKE_CALL(); }
int32_t MAPPUB_SetMapLogoSize(void) { return FAKE_CALL(); }
int32_t MAPPUB_SetMap25DMarkSize(void) { return FAKE_CALL(); }
int32_t MAPPUB_GetMode(int32_t *mode)
{
    if (mode) {
        *mode = s_lMapMode;
    }
    return FAKE_CALL();
}
int32_t MAPPUB_GetRenderMode(void) { return FAKE_CALL(); }
void *MAPPUB_GetMainMapObj(void)
{
    FAKE_CALL();
    return s_stViewData.apMapObj[GMAPVIEW_TYPE_MAIN];
}
int32_t MAPPUB_SetMainViewMode(int32_t mode) { return FAKE_CALL(arg(mode)); }
int32_t MAPPUB_GetViewFontSize(void) { return FAKE_CALL(); }
void MAPPUB_SetViewFontSize(int32_t size) { FAKE_CALL(arg(size)); }

int32_t MAPCTRL_SetMapColorGray(int32_t value) { return FAKE_CALL(arg(value)); }
float MAPCTRL_GetLevelScale(int32_t level)
{
    FAKE_CALL(arg(level));
    auto it = s_levelScales.find(level);
    return it == s_levelScales.end() ? 0.0f : it->second;
}
int32_t MAPCTRL_SetDynamicFrameMax(int32_t count, int32_t kind) { return FAKE_CALL(arg(count), arg(kind)); }
int32_t MAPCTRL_GetDynamicFrameMax(int32_t kind) { return FAKE_CALL(arg(kind)); }

int32_t MAPPALETTE_ChangePaletteMode(int32_t mode) { return FAKE_CALL(arg(mode)); }
int32_t MAPPALETTE_SetPalette(int32_t index, int32_t night) { return FAKE_CALL(arg(index), arg(night)); }

int32_t MAPPARAM_SetVMMapParam(int32_t slot, int32_t value) { return FAKE_CALL(arg(slot), arg(value)); }
int32_t MAPPARAM_GetVMMapParam(int32_t slot) { return FAKE_CALL(arg(slot)); }

int32_t MAPDATA_GetScaleLevel(float scale) { return FAKE_CALL(argFloat(scale)); }

int32_t MAPGUD_SetMainRoad(int32_t on) { return FAKE_CALL(arg(on)); }
int32_t MAPGUD_GetMainRoad(void) { return FAKE_CALL(); }
