// Recording fake of the map view's services.
#include <cstring>
#include <map>

#include "Engine/frame/api/vmbl_types.h"
#include "Engine/map/map_services.h"
#include "Engine/map/view/mapdraw.h"
#include "Engine/map/view/mappub_car.h"
#include "tests/fakes/fake_modules.h"
#include "tests/fakes/fake_recorder.h"

using namespace navi::fake;

namespace {
// The car record and result that MAPPUB_GetCarInfoEx hands out. They hold from the setter call
// until the next setter call or reset.
tagGMAPCARINFO s_stCar;
int32_t s_lCarResult = 0;
int32_t s_lMapMode = 0;
// Only the levels a test has set are present; MAPCTRL_GetLevelScale answers 0 for the others.
std::map<int32_t, float> s_levelScales;
// Brings back the same values as at program start, so a test does not depend on which one ran
// before it.
const bool s_registered = onReset([] {
    std::memset(&s_stCar, 0, sizeof(s_stCar));
    s_lCarResult = 0;
    s_lMapMode = 0;
    s_levelScales.clear();
});
}  // namespace

void navi::fake::setCarInfo(const tagGMAPCARINFO &car, int32_t result)
{
    // The record is copied, so the test may change or drop its own afterwards.
    s_stCar = car;
    s_lCarResult = result;
}
void navi::fake::setMainMapObj(void *mapObj)
{
    // Writes into the shared view record, so code reading the record directly and code calling
    // MAPPUB_GetMainMapObj see the same object. Without a record the call has no effect, so the
    // record has to exist first.
    if (g_pstViewData != nullptr) {
        g_pstViewData->apMapObj[GMAPVIEW_TYPE_MAIN] = mapObj;
    }
}
void navi::fake::setMapMode(int32_t mode) { s_lMapMode = mode; }
// Setting a level again replaces its earlier scale.
void navi::fake::setLevelScale(int32_t level, float scale) { s_levelScales[level] = scale; }

// g_pstMapData, g_pstViewData and g_pstPub: fake_map_state.cpp; g_pstMapGuide:
// fake_map_state_guide.cpp; g_pstMapEnvPending: fake_map_state_env.cpp.

int32_t GMAP_Startup(void) { return FAKE_CALL(); }
int32_t GMAP_Cleanup(void) { return FAKE_CALL(); }
int32_t GMAP_ShowMapView(void *view, tagGMAPVIEWTYPE type) { return FAKE_CALL(argPtr(view), arg(type)); }
int32_t MAPPUB_Startup(void) { return FAKE_CALL(); }
int32_t MAPPUB_Cleanup(void) { return FAKE_CALL(); }
int32_t MAPSATEL_Destroy(void) { return FAKE_CALL(); }

int32_t MAPPUB_GetCarInfoEx(void *view, tagGMAPCARINFO *car)
{
    // Only the view is logged; the car is an output. It is filled whatever the scripted result
    // says, so a test can pair a failure with a filled record.
    FAKE_CALL(argPtr(view));
    if (car) {
        *car = s_stCar;
    }
    // The result comes from setCarInfo, not from a result scripted for this call in the recorder.
    return s_lCarResult;
}
int32_t MAPPUB_SetMapDisOri(int32_t *orientation)
{
    // Logs the orientation itself rather than its address, so a test can check the value that was
    // passed.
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
    // The mode comes from setMapMode, while the return value comes from the recorder, so the two
    // are scripted separately.
    if (mode) {
        *mode = s_lMapMode;
    }
    return FAKE_CALL();
}
int32_t MAPPUB_GetRenderMode(void) { return FAKE_CALL(); }
void *MAPPUB_GetMainMapObj(void)
{
    FAKE_CALL();
    // Reads the shared record at the time of the call, so a later change of the main object shows
    // up at once. Without a record it gives null.
    return g_pstViewData != nullptr ? g_pstViewData->apMapObj[GMAPVIEW_TYPE_MAIN] : nullptr;
}
int32_t MAPPUB_SetMainViewMode(int32_t mode) { return FAKE_CALL(arg(mode)); }
int32_t MAPPUB_GetViewFontSize(void) { return FAKE_CALL(); }
void MAPPUB_SetViewFontSize(int32_t size) { FAKE_CALL(arg(size)); }

int32_t MAPCTRL_SetMapColorGray(int32_t value) { return FAKE_CALL(arg(value)); }
float MAPCTRL_GetLevelScale(int32_t level)
{
    FAKE_CALL(arg(level));
    // Uses find because indexing the map would add an entry for each level asked about.
    auto it = s_levelScales.find(level);
    return it == s_levelScales.end() ? 0.0f : it->second;
}
int32_t MAPCTRL_SetDynamicFrameMax(int32_t count, int32_t kind) { return FAKE_CALL(arg(count), arg(kind)); }
int32_t MAPCTRL_GetDynamicFrameMax(int32_t kind) { return FAKE_CALL(arg(kind)); }

// The palette answers 1 when the set is loaded or already in force, 0 when
// it cannot load it: 1 unless a test scripts a non-zero result, which makes
// the load fail (as for the creates below).
int32_t MAPPALETTE_ChangePaletteMode(int32_t mode) { return FAKE_CALL(arg(mode)) == 0 ? 1 : 0; }
int32_t MAPPALETTE_SetPalette(int32_t index, int32_t night)
{
    // Turns the recorder's value round: nothing scripted means 0 and so 1 for loaded, while a
    // scripted 5 gives 0 for failed.
    return FAKE_CALL(arg(index), arg(night)) == 0 ? 1 : 0;
}

int32_t MAPPARAM_SetVMMapParam(int32_t slot, int32_t value) { return FAKE_CALL(arg(slot), arg(value)); }
int32_t MAPPARAM_GetVMMapParam(int32_t slot) { return FAKE_CALL(arg(slot)); }

int32_t MAPDATA_GetScaleLevel(float scale) { return FAKE_CALL(argFloat(scale)); }

int32_t MAPGUD_SetMainRoad(int32_t on) { return FAKE_CALL(arg(on)); }
int32_t MAPGUD_GetMainRoad(void) { return FAKE_CALL(); }

// ---- The layer drawers and managers the map view calls by name, until their
// modules are built (Engine/map/view/mapdraw.h). Every argument the real
// drawer reads is logged. A create returns 1 unless a test scripts a
// non-zero result, which makes it fail.
namespace {
// The recorder answers 0 by default, which callers of a create would read as failure. Turning it
// round lets start-up succeed unscripted, and a test makes one chosen create fail by scripting any
// non-zero value for it.
int32_t createResult(int32_t scripted) { return scripted == 0 ? 1 : 0; }
}  // namespace

int32_t MAPAREA_Create(void) { return createResult(FAKE_CALL()); }
void MAPAREA_Destroy(void) { FAKE_CALL(); }
int32_t MAPROAD_Create(void) { return createResult(FAKE_CALL()); }
void MAPROAD_Destroy(void) { FAKE_CALL(); }
int32_t MAPROUTE_Create(void) { return createResult(FAKE_CALL()); }
void MAPROUTE_Destroy(void) { FAKE_CALL(); }
int32_t MAPPOINT_Create(void) { return createResult(FAKE_CALL()); }
void MAPPOINT_Destroy(void) { FAKE_CALL(); }
int32_t MAPELE_Create(void) { return createResult(FAKE_CALL()); }
void MAPELE_Destroy(void) { FAKE_CALL(); }
int32_t MAPCTRL_Create(void) { return createResult(FAKE_CALL()); }
void MAPCTRL_Destroy(void) { FAKE_CALL(); }
int32_t MAPMIS_Create(void) { return createResult(FAKE_CALL()); }
void MAPMIS_Destroy(void) { FAKE_CALL(); }
int32_t MAPGUD_Create(void) { return createResult(FAKE_CALL()); }
void MAPGUD_Destroy(void) { FAKE_CALL(); }
int32_t MAPBLDG_Create(void) { return createResult(FAKE_CALL()); }
void MAPBLDG_Destroy(void) { FAKE_CALL(); }
int32_t MAPRCT_Create(void) { return createResult(FAKE_CALL()); }
void MAPRCT_Destroy(void) { FAKE_CALL(); }
int32_t MAPPALETTE_Create(void) { return createResult(FAKE_CALL()); }
void MAPPALETTE_Destroy(void) { FAKE_CALL(); }
int32_t MAPPALETTE_Load(const GCHAR *folder, const GCHAR *name)
{
    // Follows the rule of the creates: 1 unless a non-zero result is scripted.
    return createResult(FAKE_CALL(arg(folder), arg(name)));
}
int32_t MAPPALETTE_SetAutoPaletteMode(int32_t themeIndex, int32_t mode)
{
    // Passes the scripted value on unchanged, unlike the load above, so the unscripted answer is
    // 0.
    return FAKE_CALL(arg(themeIndex), arg(mode));
}
int32_t MAPPALETTE_GetLineWidth(int32_t row, int32_t byteIndex) { return FAKE_CALL(arg(row), arg(byteIndex)); }

// The draw functions from here on draw nothing. They log their arguments and return the scripted
// value as it is, without the turn the creates make.
int32_t MAPAREA_DrawBackground(void) { return FAKE_CALL(); }
int32_t MAPAREA_DrawAreaTile(void *mapObj, void *tiles, int32_t count)
{
    // The tiles are logged by pointer and never read, so a test may pass any address together with
    // any count.
    return FAKE_CALL(argPtr(mapObj), argPtr(tiles), arg(count));
}
int32_t MAPAREA_DrawBlockAreaTile(void *tiles, int32_t count) { return FAKE_CALL(argPtr(tiles), arg(count)); }
int32_t MAPBLDG_DrawBuildingTile(void *mapObj, void *tiles, int32_t count)
{
    return FAKE_CALL(argPtr(mapObj), argPtr(tiles), arg(count));
}
int32_t MAPBLDG_DrawBuilding_ColorTile(void *mapObj, void *tiles, int32_t count)
{
    return FAKE_CALL(argPtr(mapObj), argPtr(tiles), arg(count));
}
int32_t MAPBLDG_DrawModelsTile(void *mapObj, void *tiles, int32_t count)
{
    return FAKE_CALL(argPtr(mapObj), argPtr(tiles), arg(count));
}
int32_t MAPROAD_DrawRiverTile(void *tiles, int32_t count) { return FAKE_CALL(argPtr(tiles), arg(count)); }
int32_t MAPROAD_DrawRoadTile(void *mapObj, void *tiles, int32_t count)
{
    return FAKE_CALL(argPtr(mapObj), argPtr(tiles), arg(count));
}
int32_t MAPROAD_DrawArrow(void *mapObj, void *arrows, int32_t count)
{
    return FAKE_CALL(argPtr(mapObj), argPtr(arrows), arg(count));
}
int32_t MAPTMC_DrawCityTMCTile(void *tiles, int32_t count) { return FAKE_CALL(argPtr(tiles), arg(count)); }
int32_t MAPTMC_DrawRouteTraffic(int32_t viewType) { return FAKE_CALL(arg(viewType)); }
int32_t MAPTMC_DrawTMCEvent(void *mapObj) { return FAKE_CALL(argPtr(mapObj)); }
int32_t MAPTMC_DrawTMCMark(void *mapObj, void *marks, int32_t count)
{
    return FAKE_CALL(argPtr(mapObj), argPtr(marks), arg(count));
}
int32_t MAPTFB_DrawTrafficBoardIcon(void *mapObj, void *boards) { return FAKE_CALL(argPtr(mapObj), argPtr(boards)); }
int32_t MAPTFB_DrawTrafficBoardPic(void *mapObj, void *board) { return FAKE_CALL(argPtr(mapObj), argPtr(board)); }
int32_t MAPTIR_DrawTIRIcon(void *mapObj, void *list) { return FAKE_CALL(argPtr(mapObj), argPtr(list)); }
int32_t MAPROUTE_DrawRoute(void *mapObj, void *path, int32_t routeCount, int32_t mainRoute)
{
    return FAKE_CALL(argPtr(mapObj), argPtr(path), arg(routeCount), arg(mainRoute));
}
int32_t MAPROUTE_DrawDriveDir(void *mapObj, void *marks, int32_t count)
{
    return FAKE_CALL(argPtr(mapObj), argPtr(marks), arg(count));
}
int32_t MAPROUTE_DrawRouteArrow(void *mapObj, void *arrows, int32_t countFlag, int32_t zoomFlag, int32_t trafficFlag,
                                int32_t colourKind)
{
    // The flags and the colour kind are logged one by one and in parameter order, so a test can
    // tell apart calls that differ in a single flag.
    return FAKE_CALL(argPtr(mapObj), argPtr(arrows), arg(countFlag), arg(zoomFlag), arg(trafficFlag), arg(colourKind));
}
int32_t MAPROUTE_DrawJourneyPoint(void *mapObj, int32_t mode) { return FAKE_CALL(argPtr(mapObj), arg(mode)); }
int32_t MAPROUTE_DrawRoutePoint(void *mapObj, void *points, int32_t count)
{
    return FAKE_CALL(argPtr(mapObj), argPtr(points), arg(count));
}
int32_t MAPGUD_DrawTrafEventOnPath(void *mapObj, void *events, int32_t count)
{
    return FAKE_CALL(argPtr(mapObj), argPtr(events), arg(count));
}
int32_t MAPGUD_GetTrafEventOnPath(void *mapObj, void *path, void **events, int32_t *count)
{
    // Both outputs are set on each call, so a caller that loops over the events finds none, even
    // when a test scripts a result. They are not part of the log.
    if (events) {
        *events = nullptr;
    }
    if (count) {
        *count = 0;
    }
    return FAKE_CALL(argPtr(mapObj), argPtr(path));
}
int32_t MAPGUD_DrawSignPost(void *mapObj, void *posts, int32_t count)
{
    return FAKE_CALL(argPtr(mapObj), argPtr(posts), arg(count));
}
int32_t MAPGUD_DrawGuidePost(void *mapObj, void *posts, int32_t count)
{
    return FAKE_CALL(argPtr(mapObj), argPtr(posts), arg(count));
}
int32_t MAPGUD_DrawLane(void *mapObj) { return FAKE_CALL(argPtr(mapObj)); }
int32_t MAPGUD_DrawMainRoad(void *mapObj) { return FAKE_CALL(argPtr(mapObj)); }
namespace {
// The journey has 7 points. The setter and the getter copy the whole array, so both sides need
// room for all 7.
tagGPOI s_astJourney[7];
// Any value other than 0 means that no points are delivered, so the journey is absent until a test
// sets one. The reset below has to restore this same 6.
int32_t s_lJourneyResult = 6;
const bool s_journeyRegistered = onReset([] {
    std::memset(s_astJourney, 0, sizeof(s_astJourney));
    s_lJourneyResult = 6;
});
}  // namespace
void navi::fake::setJourneyPoints(const tagGPOI *points, int32_t result)
{
    // Reads 7 records even when the result says failure, so points must never be null or a shorter
    // array.
    std::memcpy(s_astJourney, points, sizeof(s_astJourney));
    s_lJourneyResult = result;
}
int32_t MAPGUD_GetJnyPointForDraw(tagGPOI *points, int32_t selector)
{
    FAKE_CALL(argPtr(points), arg(selector));
    // A null buffer gives 1 whatever result is scripted, and the call is still logged.
    if (points == nullptr) {
        return 1;
    }
    // Only a result of 0 fills the buffer. With any other, the caller's points stay as they were.
    // The selector is logged but does not change the answer.
    if (s_lJourneyResult == 0) {
        std::memcpy(points, s_astJourney, sizeof(s_astJourney));
    }
    return s_lJourneyResult;
}
int32_t MAPGUD_ClrZoomMemBlock(void) { return FAKE_CALL(); }
int32_t MAPGUD_DrawZoom(void *mapObj, void *zoomView) { return FAKE_CALL(argPtr(mapObj), argPtr(zoomView)); }
int32_t MAPGUD_GetZoomRect(tagGRECT *rect)
{
    // The rectangle is emptied on each call, so a caller that ignores the result still works with
    // a zoom area of no size.
    if (rect) {
        *rect = {0, 0, 0, 0};
    }
    return FAKE_CALL(argPtr(rect));
}
int32_t MAPGUD_GetZoomViewKind(void) { return FAKE_CALL(); }
int32_t GUD_GetDestPlanRule(void *route) { return FAKE_CALL(argPtr(route)); }
int32_t MAPDATA_GetZoomData(void) { return FAKE_CALL(); }
void MAPDATA_FreeZoomObject(void) { FAKE_CALL(); }
int32_t MAPPOINT_DrawRoadNameText(void *mapObj, void *names, int32_t count)
{
    return FAKE_CALL(argPtr(mapObj), argPtr(names), arg(count));
}
int32_t MAPPOINT_DrawPoint(void *mapObj, void *points, int32_t count)
{
    return FAKE_CALL(argPtr(mapObj), argPtr(points), arg(count));
}
int32_t MAPPOINT_IsRoadNameDecare(const void *name) { return FAKE_CALL(argPtr(name)); }
void MAPPOINT_SetMapStyle(int32_t style) { FAKE_CALL(arg(style)); }
int32_t MAPMIS_DrawTrackLine(void *lines, int32_t count, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // The four edges are logged as plain numbers, so a test can check the clipping area the caller
    // worked out.
    return FAKE_CALL(argPtr(lines), arg(count), arg(left), arg(top), arg(right), arg(bottom));
}
int32_t MAPMIS_Drawfavorite(void *mapObj, void *favourites, int32_t count)
{
    return FAKE_CALL(argPtr(mapObj), argPtr(favourites), arg(count));
}
int32_t MAPMIS_DrawTrack(void *mapObj, void *groups, int32_t count)
{
    return FAKE_CALL(argPtr(mapObj), argPtr(groups), arg(count));
}
int32_t MAPBUS_DrawBusLine(void *mapObj, void *route, int32_t count)
{
    return FAKE_CALL(argPtr(mapObj), argPtr(route), arg(count));
}
int32_t MAPBUS_DrawBusInfo(void *mapObj, void *route, int32_t count)
{
    return FAKE_CALL(argPtr(mapObj), argPtr(route), arg(count));
}
int32_t MAPSAFE_DrawSafeDrive(void *mapObj) { return FAKE_CALL(argPtr(mapObj)); }
int32_t FAV_GetDrawCategories(const tagGFAVDRAWCATEGORY **categories)
{
    // The category pointer is always null, even with a scripted result. Code that walks the
    // categories after a non-zero answer would have nothing to read.
    if (categories) {
        *categories = nullptr;
    }
    return FAKE_CALL();
}
int32_t MAPELE_DrawSky(void *mapObj) { return FAKE_CALL(argPtr(mapObj)); }
int32_t MAPELE_DrawViewPoint(void *mapObj) { return FAKE_CALL(argPtr(mapObj)); }
int32_t MAPELE_DrawLineToMapCenter(void *mapObj) { return FAKE_CALL(argPtr(mapObj)); }
int32_t MAPELE_DrawLineToDest(void *mapObj) { return FAKE_CALL(argPtr(mapObj)); }
int32_t MAPELE_DrawPositioningAccuracy(void *mapObj, const tagGRGBA *fill, const tagGRGBA *border, float radius,
                                       int32_t count)
{
    // The radius goes through argFloat and is logged as a number, while the two colours are logged
    // by pointer only.
    return FAKE_CALL(argPtr(mapObj), argPtr(fill), argPtr(border), argFloat(radius), arg(count));
}
int32_t MAPELE_DrawCompassElements(void *mapObj, const tagGMAPCARINFO *car)
{
    return FAKE_CALL(argPtr(mapObj), argPtr(car));
}
int32_t MAPELE_DrawCar_Model(void *mapObj, const tagGMAPCARINFO *car, int32_t count)
{
    // The car is logged by pointer, so the log does not show its position; a test that needs it
    // has to look at the record itself.
    return FAKE_CALL(argPtr(mapObj), argPtr(car), arg(count));
}
int32_t MAPELE_DrawCursor(void *mapObj) { return FAKE_CALL(argPtr(mapObj)); }
int32_t MAPELE_DrawUserElement(void *mapObj) { return FAKE_CALL(argPtr(mapObj)); }
void MAPELE_InitValue(void) { FAKE_CALL(); }
void MAPRCT_InitValue(void) { FAKE_CALL(); }
int32_t MAPRCT_IsRealCityMap(void) { return FAKE_CALL(); }
int32_t MAPRCT_GetRealCityMapData(void *mapObj) { return FAKE_CALL(argPtr(mapObj)); }
int32_t MAPRCT_DrawRealCityMap(void *mapObj) { return FAKE_CALL(argPtr(mapObj)); }
int32_t MAPPUB_SetCarPosition(void *view, int32_t centre) { return FAKE_CALL(argPtr(view), arg(centre)); }
int32_t MAPCTRL_GetLabelBufferMode(void) { return FAKE_CALL(); }
float MAPCTRL_GetLevelLength(int32_t level)
{
    FAKE_CALL(arg(level));
    // The same length for each level, with no setter to change it. Sizes computed from it
    // therefore do not vary with the level.
    return 1.0f;
}
int32_t MAPPUB_InitGps(void) { return FAKE_CALL(); }

// Tap selection: the drawers that select under a tap.
int32_t MAPGUD_SelectGuideRouteByHit(int32_t x, int32_t y, int32_t *count)
{
    // The count is an output but is not written here, so the caller's starting value stays.
    return FAKE_CALL(arg(x), arg(y), argPtr(count));
}
int32_t MAPGUD_GetEvenInfoByHit(const tagGSELECTPARAM *request, int32_t *count)
{
    // The fields are logged by value because the request may be a temporary of the caller. A null
    // request logs "null" and two empty texts, which keeps the number of arguments at four.
    return FAKE_CALL(request != nullptr ? arg(request->eViewType) : "null", request != nullptr ? arg(request->x) : "",
                     request != nullptr ? arg(request->y) : "", argPtr(count));
}
void *MAPGUD_GetHitRoutes(void)
{
    FAKE_CALL();
    // Null even when a test scripts a hit for the selection above, so a scripted hit comes without
    // a route list.
    return nullptr;
}
void *MAPGUD_GetHitEvents(void)
{
    FAKE_CALL();
    // As with the routes, there is no list behind a scripted event hit.
    return nullptr;
}
int32_t MAPPOINT_GetPntDetailInfo(void *mapObj, int32_t x, int32_t y, void *list, int32_t *count)
{
    // Neither the list nor the count is filled. A result scripted here leaves the caller with what
    // it put into them, and the same holds for the two icon look-ups below.
    return FAKE_CALL(argPtr(mapObj), arg(x), arg(y), argPtr(list), argPtr(count));
}
int32_t MAPTFB_GetTfbIconInfo(int32_t x, int32_t y, void *items, int32_t *count)
{
    return FAKE_CALL(arg(x), arg(y), argPtr(items), argPtr(count));
}
int32_t MAPTIR_GetTirIconInfo(int32_t x, int32_t y, void *items, int32_t *count)
{
    return FAKE_CALL(arg(x), arg(y), argPtr(items), argPtr(count));
}

// The area notice: no area change unless a test scripts the result (the text
// stays empty).
int32_t MAPPUB_GetCrossAreaSound(GCHAR *text) { return FAKE_CALL(argPtr(text)); }

// Faithful (and recorded): the kernel's and the business layer's object ids
// share their first 12 bytes (layer, reserved, area, mesh, object); direction
// 0 copies kernel -> business, 1 back.
extern "C" int32_t MAPPUB_ObjectIDVAE_BL(int32_t direction, void *kernel, void *business)
{
    // Recorded before the checks, so refused calls appear in the log too.
    const int32_t result = FAKE_CALL(arg(direction), argPtr(kernel), argPtr(business));
    // A direction other than 0 or 1, or a missing object, gives 1 and copies nothing. A scripted
    // result does not replace this answer.
    if ((direction != 0 && direction != 1) || kernel == nullptr || business == nullptr) return 1;
    // Stops the build if the shared id changes size, since both copies below rely on these 12
    // bytes.
    static_assert(sizeof(tagGVAEOBJECTID) == 12);
    // Only the first 12 bytes of the target change; whatever follows them in the larger object
    // keeps its value. The two objects must not overlap, as memcpy requires.
    if (direction == 0)
        std::memcpy(business, kernel, sizeof(tagGVAEOBJECTID));
    else
        std::memcpy(kernel, business, sizeof(tagGVAEOBJECTID));
    // The copy is already done here, so a test that scripts a failure still finds the target
    // changed.
    return result;
}
