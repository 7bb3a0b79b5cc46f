/*
 * The car on the view (MAPPUB_*, the car part of the map public state):
 * placement of the car (the map centre) on the screen for each layout and
 * view mode with the easing of its height during a view-mode change, the
 * car record of a view, the car picture and its screen angle, the host's car
 * pictures, the perspective size factor, the start-up position, the lanes of
 * the car's road and the notice of a new administrative area.
 *
 * Reads the location manager's car (g_pstLocCar), the per-view data and the
 * public state; talks to the map scene, the data layer and the POI module
 * through the kernel facade.
 */
#include "Engine/map/view/mappub_car.h"

#include <cmath>
#include <cstring>

#include "Engine/data/dbl_services.h"
#include "Engine/data/lanecodes.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/config/gstr_language.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/guide/kernel/routemap.h"
#include "Engine/location/loc_services.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mapdraw.h"
#include "Engine/map/view/mapparam.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/mappub_util.h"

using namespace navi::mapview;

namespace {

constexpr int32_t kZoomSlot = 12;          // the junction zoom view's map object
constexpr int32_t kMapOptRenderMode = 2;   // map-module option: drawn through OpenGL ES
constexpr int32_t kBindRadius = 500;       // metres around the car for its road at start
constexpr int32_t kAreaLevelCity = 3;
constexpr int32_t kFirstAreaCalls = 3;     // the start area settles on the fifth update
constexpr int32_t kAreaStringIndex = 1;    // "entering" text of the string table
constexpr int32_t kAreaNameUnits = 32;

// Factor pair of each placement kind (index into the public state's car
// factors): kind 0 -> 769/772, 1 -> 770/773, 2 -> 774/775, 4 -> 768/771,
// 5 -> 4386/4387; kind 3 has none.
constexpr int32_t kFactorOfKind[6] = {1, 2, 3, -1, 0, 4};

// The car position last stored by a placement of the main view.
tagGMAPCARPOINT s_stCarPoint = {0.0f, 0.0f};

// The lane cache of the car's road.
struct LaneCache {
    tagGVAEOBJECTID stRoad;     // the cached road (zero: none)
    int32_t lDirection;
    int16_t asLanes[GMAPCAR_MAX_LANES];
    int32_t lCount;
    tagGVAEOBJECTID stPrevRoad; // the road used at the previous call without a fix
};
LaneCache s_stLanes = {};

// A car direction (from north, clockwise) as a kernel heading (from east,
// counter-clockwise): 90 - d, the same map as kernel to direction.
float car_DirectionToKernel(float direction) { return GHEADING_KernelToDirection(direction); }

void *car_View(void *view) { return view != nullptr ? view : MAPPUB_GetMainMapObj(); }

bool car_FixValid() { return g_pstLocCar != nullptr && g_pstLocCar->bFixValid == 1; }

int32_t car_FrameMode() { return g_pstViewData != nullptr ? g_pstViewData->stFrame.eFrameViewMode : 0; }
int32_t car_EffMode() { return g_pstViewData != nullptr ? g_pstViewData->stFrame.eEffViewMode : 0; }

// The view is pitched for the car and the labels: frame view mode 2 without
// the two-mode scheme, or effective view mode 2 with it.
bool car_Pitched()
{
    const int32_t mode2 = Param(G_MAP_MODE2);
    return (car_FrameMode() == GMAP_VIEWMODE_3D && mode2 == 0) || (car_EffMode() == GMAP_VIEWMODE_3D && mode2 == 1);
}

int32_t car_Wrap360(int32_t a)
{
    a %= 360;
    return a < 0 ? a + 360 : a;
}

// int(v) for any float (0 for what an int cannot hold).
int32_t car_Int(float v)
{
    return std::isfinite(v) && v > -2.0e9f && v < 2.0e9f ? static_cast<int32_t>(v) : 0;
}

// The map object's state, zeroed when the scene does not know it.
tagGMAPOBJINFO car_ObjInfo(void *view)
{
    tagGMAPOBJINFO info;
    std::memset(&info, 0, sizeof(info));
    if (view == nullptr || MEK_GRA_GetMapObjInfo(view, &info) != 0) {
        std::memset(&info, 0, sizeof(info));
    }
    return info;
}

// The car's direction as the screen of a view shows it: degrees from screen
// east, counter-clockwise (the scene's angle conversion takes and gives that
// sense; the car record counts from north, clockwise).
float car_ScreenAngle(void *view, const tagGMAPCARINFO &car)
{
    const float heading = car_DirectionToKernel(car.fDirection);
    struct {
        float fAngle;
        int32_t nX;
        int32_t nY;
        int32_t nKind;
    } request = {heading, car.stCoord.x, car.stCoord.y, 0};
    if (view == nullptr || MEK_GRA_ConvertAngle(view, &request) != 0 || !std::isfinite(request.fAngle)) {
        return heading;
    }
    return GHEADING_Normalize(request.fAngle);
}

bool car_SameRoad(const tagGVAEOBJECTID &a, const tagGVAEOBJECTID &b)
{
    return a.u8LayerID == b.u8LayerID && a.u16AdareaID == b.u16AdareaID && a.unMeshID == b.unMeshID &&
           a.unObjectID == b.unObjectID;
}

bool car_RoadComplete(const tagGVAEOBJECTID &id) { return id.unMeshID != 0 && id.unObjectID != 0; }

// The lane codes of a road in a direction (up to 15, ending at the first 0)
// into the cache; their count.
int32_t car_ReadLanes(const tagGVAEOBJECTID &road, int32_t direction)
{
    s_stLanes.lCount = 0;
    std::memset(s_stLanes.asLanes, 0, sizeof(s_stLanes.asLanes));
    std::memset(&s_stLanes.stRoad, 0, sizeof(s_stLanes.stRoad));
    if (!car_RoadComplete(road) || road.u16AdareaID == 0) {
        return 0;
    }
    tagDBROADATTR attr;
    std::memset(&attr, 0, sizeof(attr));
    if (MEK_DAT_GetRoadAttr(&road, direction, &attr) != 0) {
        return 0;
    }
    int16_t lanes[GMAPCAR_MAX_LANES] = {};
    int32_t n = 0;
    while (n < GMAPCAR_MAX_LANES - 1 && n < GDB_MAX_LANES && attr.ausLanes[n] != 0) {
        lanes[n] = static_cast<int16_t>(attr.ausLanes[n]);
        ++n;
    }
    if (n == 0) {
        return 0;
    }
    std::memcpy(s_stLanes.asLanes, lanes, sizeof(lanes));
    s_stLanes.lCount = n;
    s_stLanes.stRoad = road;
    s_stLanes.lDirection = direction;
    return n;
}

int32_t car_CopyLanes(int16_t *lanes)
{
    const int32_t n = s_stLanes.lCount < GMAPCAR_MAX_LANES ? s_stLanes.lCount : GMAPCAR_MAX_LANES;
    std::memcpy(lanes, s_stLanes.asLanes, sizeof(int16_t) * static_cast<size_t>(n));
    return n;
}

// The lanes of one road of the positioning kernel, through the cache.
int32_t car_LanesOf(const tagGVAEOBJECTID &road, int32_t direction, int16_t *lanes)
{
    if (car_RoadComplete(road) && s_stLanes.lCount > 0 && car_SameRoad(road, s_stLanes.stRoad) &&
        direction == s_stLanes.lDirection) {
        return car_CopyLanes(lanes);
    }
    if (car_ReadLanes(road, direction) > 0) {
        return car_CopyLanes(lanes);
    }
    return 0;
}

// The administrative code of a point at a level; -1 when the data has none.
int32_t car_AdminCode(const tagGCOORD &point, int32_t level)
{
    tagDBADCODEREQUEST request;
    std::memset(&request, 0, sizeof(request));
    request.lLevel = level;
    const int32_t found = MEK_DAT_GetAdmincode(CFG_GetMapPath(), &point, &request);
    if (found == GD_ERR_FAILED || found <= 0 || request.nCount <= 0 || request.pstCodes == nullptr) {
        return -1;
    }
    return request.pstCodes[0].lAdminCode;
}

// Appends a name (at most 32 units) to a text of capacity units.
void car_Append(GCHAR *text, int32_t capacity, const GCHAR *add, int32_t most)
{
    int32_t at = 0;
    while (at < capacity - 1 && text[at] != 0) {
        ++at;
    }
    for (int32_t i = 0; i < most && add[i] != 0 && at < capacity - 1; ++i) {
        text[at++] = add[i];
    }
    text[at] = 0;
}

// Places the car at a position and direction (degrees from north,
// clockwise): positioning kernel, main map, data layer and the location
// manager's car (both count headings from east, counter-clockwise).
void car_PlaceAt(const tagGCOORD &position, float direction)
{
    const float heading = car_DirectionToKernel(direction);
    struct {
        int32_t lReserved;
        int32_t x;
        int32_t y;
        int32_t lLevel;
        float fHeading;
        float afReserved[7];
    } start = {0, position.x, position.y, 0, heading, {}};
    MEK_LOC_Init(Param(G_LOC_MODE), &start);
    void *main = MAPPUB_GetMainMapObj();
    if (main != nullptr) {
        MEK_GRA_MoveMap(main, position.x, position.y);
    }
    MEK_DAT_SetCurPos(position.x, position.y);
    if (g_pstLocCar != nullptr) {
        g_pstLocCar->stCoord = position;
        g_pstLocCar->fDirection = heading;
    }
    MEK_MAP_SetParam(kMapOptRenderMode, OpenGL() ? 1 : 0);
}

}  // namespace

/* ---- Placement ------------------------------------------------------------------ */

int32_t MAPPUB_GetCarPositionKind(void *view)
{
    if (MAPPARAM_GetMapViewMoveStatus(view) == 1) {
        return GMAPCAR_PLACE_CENTRE;
    }
    if (Param(G_MAP_CAR_POSITION) != 0) {
        return GMAPCAR_PLACE_FIXED;
    }
    if (g_pstViewData == nullptr) {
        return GMAPCAR_PLACE_NORMAL;
    }
    const tagGMAPVIEWFRAME &f = g_pstViewData->stFrame;
    if (f.bZoomShown == 1) {
        return GMAPCAR_PLACE_FIXED;
    }
    if (f.lGuidePostCount > 0 && Param(G_MAP_SHOW_GUIDEPOST) == 1) {
        return GMAPCAR_PLACE_GUIDEPOST;
    }
    if (f.lSignPostCount > 0) {
        return GMAPCAR_PLACE_SIGNPOST;
    }
    if (f.bBoardPicDrawn == 1 && Param(G_TFB_SHOW_PIC) == 1) {
        return GMAPCAR_PLACE_BOARD;
    }
    return GMAPCAR_PLACE_NORMAL;
}

void MAPPUB_CalculateCarPosition(tagGMAPCARPOINT *out, void *view, int32_t viewMode, int32_t left, int32_t top,
                                 int32_t right, int32_t bottom, int32_t kind)
{
    if (out == nullptr) {
        return;
    }
    out->x = 0.0f;
    out->y = 0.0f;
    if (g_pstPub == nullptr || kind < 0 || kind > GMAPCAR_PLACE_BOARD) {
        return;
    }
    const tagGMAPPUBSTATE &st = g_pstPub->stState;
    int32_t w = right + 1 - left;
    int32_t h = bottom + 1 - top;
    if (view != nullptr && g_pstViewData != nullptr && view == g_pstViewData->apMapObj[GMAPVIEW_TYPE_BUS]) {
        w = st.stBusOverview.right - st.stBusOverview.left;
        h = st.stBusOverview.bottom - st.stBusOverview.top;
    }
    const bool portrait = Param(G_SYS_ORIENTATION) == 1;
    float x = 0.0f;
    float y = 0.0f;
    if (kind == GMAPCAR_PLACE_CENTRE) {
        x = static_cast<float>(w / 2);
        y = static_cast<float>(h / 2);
    } else {
        const float *factor = st.aafCarFactor[kFactorOfKind[kind]];
        x = static_cast<float>(car_Int(static_cast<float>(w) * factor[portrait ? 2 : 0]));
        y = static_cast<float>(car_Int(static_cast<float>(h) * factor[portrait ? 3 : 1]));
    }
    // The pitched-view factor: the portrait one for portrait and kind 0.
    const float pitchFactor = st.afPitchCarFactor[portrait && kind == GMAPCAR_PLACE_FIXED ? 1 : 0];
    if (viewMode == GMAP_VIEWMODE_3D) {
        if (kind == GMAPCAR_PLACE_CENTRE) {
            y += static_cast<float>(car_ObjInfo(car_View(view)).nHorizonRow) / 2.0f;
        } else {
            y *= pitchFactor;
        }
    } else if (viewMode == GMAP_VIEWMODE_HEADUP && kind != GMAPCAR_PLACE_CENTRE) {
        y *= st.afPitchCarFactor[1];
    }
    if (viewMode != GMAP_VIEWMODE_3D && car_EffMode() == GMAP_VIEWMODE_3D && Param(G_MAP_MODE2) == 1 &&
        kind == GMAPCAR_PLACE_CENTRE) {
        y += static_cast<float>(car_ObjInfo(car_View(view)).nHorizonRow) / 2.0f;
    }
    out->x = x;
    out->y = y;
}

int32_t MAPPUB_SetCarPosition(void *view, int32_t centre)
{
    if (g_pstPub == nullptr) {
        return 0;
    }
    tagGMAPPUBSTATE &st = g_pstPub->stState;
    if (st.bOverview == 1) {
        return 1;
    }
    void *obj = car_View(view);
    tagGRECT rect = {};
    if (Param(G_SYS_ORIENTATION) == 1) {
        CFG_GetVParam(G_VRECT_MAPVIEW, &rect);
    } else {
        CFG_GetHParam(G_HRECT_MAPVIEW, &rect);
    }
    const bool moved = MAPPARAM_GetMapViewMoveStatus(view) == 1;
    const int32_t kind = MAPPUB_GetCarPositionKind(view);
    const int32_t mode = car_FrameMode();
    tagGMAPCARPOINT p;
    MAPPUB_CalculateCarPosition(&p, view, mode, rect.left, rect.top, rect.right, rect.bottom, kind);
    // Car-y easing while a view-mode change runs: the smoothed y walks to
    // the computed one in equal steps and stops at it.
    if (st.bCarYSmoothing == 1 && !moved && centre == 1) {
        if (st.bSmoothStarted == 0) {
            int32_t frames = MAPCTRL_GetDynamicFrameMax(1);
            frames = frames > 0 ? frames : 1;
            st.fSmoothStep = (p.y - st.fSmoothCarY) / static_cast<float>(frames);
            st.bSmoothStarted = 1;
        }
        // The easing ends once the smoothed y has passed the computed one by
        // more than 0.1 px in its direction of travel (upwards into north up,
        // downwards into heading up and the pitched view).
        st.fSmoothCarY += st.fSmoothStep;
        const bool passed = st.fSmoothStep < 0.0f ? st.fSmoothCarY < p.y - 0.1f : st.fSmoothCarY > p.y + 0.1f;
        if (!passed) {
            p.y = st.fSmoothCarY;
        }
    }
    if (obj == MAPPUB_GetMainMapObj()) {
        s_stCarPoint = p;
    }
    return MEK_GRA_SetMapCenter(obj, p.x, p.y, 0.0f);
}

void MAPPUB_GetCarScreenPoint(tagGMAPCARPOINT *out)
{
    if (out != nullptr) {
        *out = s_stCarPoint;
    }
}

/* ---- The car record and its picture ------------------------------------------------ */

int32_t MAPPUB_GetCarInfoEx(void *view, tagGMAPCARINFO *car)
{
    if (car == nullptr) {
        return 1;
    }
    std::memset(car, 0, sizeof(*car));
    if (g_pstLocCar != nullptr) {
        car->stCoord = g_pstLocCar->stCoord;
        car->fDirection = GHEADING_KernelToDirection(g_pstLocCar->fDirection);
    }
    void *obj = car_View(view);
    int32_t x = car->stCoord.x;
    int32_t y = car->stCoord.y;
    float sx = -1.0f;
    float sy = -1.0f;
    if (obj == nullptr || MEK_GRA_ConvertCoord(obj, 1, &x, &y, &sx, &sy) != 0) {
        sx = -1.0f;
        sy = -1.0f;
    }
    const tagGBITMAP *buffer = g_pstViewData != nullptr ? g_pstViewData->pstFrameBuffer : nullptr;
    const int32_t width = buffer != nullptr ? buffer->nWidth : 0;
    const int32_t height = buffer != nullptr ? buffer->nHeight : 0;
    if (!(sx < static_cast<float>(width))) {
        sx = -1.0f;
    }
    if (!(sy < static_cast<float>(height))) {
        sy = -1.0f;
    }
    car->afScreen[0] = sx;
    car->afScreen[1] = sy;
    return 0;
}

int32_t MAPPUB_GetCarDirIndex(float angle)
{
    if (!std::isfinite(angle)) {
        return 0;
    }
    const float v = angle * static_cast<float>(GMAPCAR_DIRECTIONS) / 360.0f;
    const int32_t index = v < 0.0f ? 0 : v > 31.0f ? 31 : static_cast<int32_t>(v);
    return index;
}

int32_t MAPPUB_GetMapCarID(void *view, int32_t zoomFlag, const tagGMAPCARINFO *car, uint32_t *pictureId,
                           int32_t *pictureKind)
{
    tagGMAPCARINFO none;
    std::memset(&none, 0, sizeof(none));
    const tagGMAPCARINFO &c = car != nullptr ? *car : none;
    void *obj = car_View(view);
    const uint32_t icon = static_cast<uint32_t>(Param(G_MAP_CAR_ICON));
    const bool demo = Param(G_DEMO_RUNNING) == 1;
    const bool valid = car_FixValid();
    const bool moved = MAPPARAM_GetMapViewMoveStatus(view) == 1;
    const int32_t zoomKind = g_pstViewData != nullptr ? g_pstViewData->stZoomView.eType : 0;
    uint32_t id = 0;
    if (zoomFlag == 0 && !OpenGL() && car_Pitched()) {
        const uint32_t base = demo ? GMAPCAR_PIC_3D_DEMO : valid ? GMAPCAR_PIC_3D_FIX : GMAPCAR_PIC_3D_NOFIX;
        const int32_t index = moved ? MAPPUB_GetCarDirIndex(car_ScreenAngle(obj, c))
                                    : static_cast<int32_t>(GMAPCAR_PIC_3D_FOLLOW_OFFSET);
        id = base + static_cast<uint32_t>(index);
    } else {
        const int32_t kind = demo ? GMAPCAR_KIND_DEMO : valid ? GMAPCAR_KIND_FIX : GMAPCAR_KIND_NOFIX;
        static const uint32_t kFlat[3] = {GMAPCAR_PIC_FLAT_NOFIX, GMAPCAR_PIC_FLAT_FIX, GMAPCAR_PIC_FLAT_DEMO};
        if (zoomFlag != 0 && zoomKind != 0 && zoomKind != 3 && zoomKind != 4) {
            id = icon + GMAPCAR_PIC_ZOOM;
        } else {
            id = icon + kFlat[kind];
        }
        if (pictureKind != nullptr) {
            *pictureKind = kind;
        }
    }
    if (pictureId != nullptr) {
        *pictureId = id;
    }
    // The angle: the picture (pointing up) turned counter-clockwise onto the
    // car's screen direction. A map rotated by R (the compass direction at
    // its top) shows a car of direction d at d - R clockwise from up.
    const int32_t direction = car_Int(c.fDirection);
    const bool zoomView = g_pstViewData != nullptr && obj != nullptr && obj == g_pstViewData->apMapObj[kZoomSlot];
    if (zoomView) {
        if (zoomFlag != 0 && (zoomKind == 1 || zoomKind == 2)) {
            return 0;
        }
        // The converted angle already holds the zoom view's rotation.
        return car_Wrap360(car_Int(car_ScreenAngle(obj, c)) + 270);
    }
    if (zoomFlag != 0 && zoomKind != 0) {
        return 0;
    }
    const int32_t type = g_pstViewData != nullptr ? g_pstViewData->eCurViewType : 0;
    const int32_t mode = car_FrameMode();
    const bool turnedView =
        type == GMAPVIEW_TYPE_CROSS || (mode == GMAP_VIEWMODE_NORTHUP && type == GMAPVIEW_TYPE_ROUTE);
    if (turnedView) {
        void *typed = g_pstViewData->apMapObj[type];
        return car_Wrap360(car_Int(car_ObjInfo(typed).fMapAngle) - direction);
    }
    if (mode == GMAP_VIEWMODE_NORTHUP) {
        return car_Wrap360(-direction);
    }
    return 0;
}

int32_t MAPPUB_GetCarImage(const tagGIMAGEREQUEST *request, tagGBITMAP **bitmap)
{
    if (request == nullptr || bitmap == nullptr) {
        return 1;
    }
    const int32_t index = request->alParam[0];
    if (index < 0 || index > 4) {
        return 1;
    }
    uint32_t id = 0;
    if (request->eKind == GIMAGE_CAR) {
        id = GMAPCAR_PIC_FLAT_NOFIX + static_cast<uint32_t>(index);
    } else if (request->eKind == GIMAGE_CAR2) {
        id = GMAPCAR_PIC_3D_NOFIX + static_cast<uint32_t>(index);
    } else {
        return 1;
    }
    tagGPICKEY key;
    std::memset(&key, 0, sizeof(key));
    key.nID = static_cast<int32_t>(id);
    *bitmap = GGI_GetBitmap(&key);
    return *bitmap != nullptr ? 0 : 3;
}

int32_t MAPPUB_GetIndexFromAngle(int32_t degrees)
{
    if (car_FrameMode() != GMAP_VIEWMODE_NORTHUP) {
        return 0;
    }
    if (degrees < 0) {
        return 270;
    }
    return (630 - degrees % 360) % 360;
}

/* ---- Perspective ------------------------------------------------------------------- */

float MAPPUB_GetRate(void *view, const tagGMAPOBJINFO *state, float row)
{
    if (state == nullptr || !OpenGL() || !car_Pitched()) {
        return 1.0f;
    }
    // b: the screen row of the state's centre.
    float b = static_cast<float>(state->stScreenRect.top + state->stScreenRect.bottom) / 2.0f;
    void *obj = car_View(view);
    int32_t cx = state->nCenterX;
    int32_t cy = state->nCenterY;
    float sx = 0.0f;
    float sy = 0.0f;
    if (obj != nullptr && MEK_GRA_ConvertCoord(obj, 1, &cx, &cy, &sx, &sy) == 0) {
        b = sy;
    }
    const float c = static_cast<float>(state->nHorizonRow);
    const float f = state->fFarRate;
    const float n = state->fNearRate;
    if (row < b && car_Int(b - c) != 0) {
        return f + (row - c) / (b - c) * (1.0f - f);
    }
    if (row > b && car_Int(row - c) != 0) {
        return (row - b) / (row - c) * (n - f) + 1.0f;
    }
    return 1.0f;
}

/* ---- Start-up position -------------------------------------------------------------- */

int32_t MAPPUB_InitGps(void)
{
    tagGCOORD position = {0, 0};
    int32_t direction = 0;
    CFG_GetCarStorage(&position, &direction);
    car_PlaceAt(position, static_cast<float>(direction));
    void *found = nullptr;
    const int32_t heading = car_Int(car_DirectionToKernel(static_cast<float>(direction)));
    const int32_t count = MEK_MAP_GetBindRoad(GBIND_MODE_SEARCH, heading, 0, 0, 0, kBindRadius, position.x,
                                              position.y, 1, 0, &found);
    const auto *road = static_cast<const tagVMBINDROADINFO *>(found);
    std::memset(&s_stLanes, 0, sizeof(s_stLanes));
    if (count > 0 && road != nullptr && road->lDistance <= kBindRadius) {
        s_stLanes.stRoad = road->stLinkID;
    }
    return 0;
}

void MAPPUB_SetOriginCCP(int32_t *coord, int32_t direction)
{
    if (coord == nullptr) {
        return;
    }
    const tagGCOORD position = {coord[0], coord[1]};
    car_PlaceAt(position, static_cast<float>(direction));
    if (g_pstPub != nullptr) {
        g_pstPub->stState.lAreaCode = car_AdminCode(position, GDB_ADCODE_LEVEL_DISTRICT);
    }
}

/* ---- Lanes of the car's road ---------------------------------------------------------- */

int32_t MAPPUB_GetLanesObj(int16_t *lanes, int32_t source)
{
    if (lanes == nullptr) {
        return 0;
    }
    if (source == GMAPCAR_LANES_SOURCE_ROUTE) {
        // The guide route's road after the car's: its stored turn masks as
        // lane codes for drawing (Engine/data/lanecodes.h), keeping the state
        // bits guidance set on a lane.
        tagVMCURCARINFO car;
        std::memset(&car, 0, sizeof(car));
        const tagVMROUTELISTREC *records = nullptr;
        MEK_GUIDE_GetCurCarInfo(&car);
        const int32_t count = MEK_GUIDE_GetStaticRoadList(nullptr, &records);
        const int32_t next = car.nRoad + 1;
        if (records == nullptr || car.nRoad < 0 || next >= count || records[next].pusLanes == nullptr) {
            return 0;
        }
        const tagVMROUTELISTREC &road = records[next];
        const int32_t n = road.ucLanes < GMAPCAR_MAX_LANES - 1 ? road.ucLanes : GMAPCAR_MAX_LANES - 1;
        for (int32_t i = 0; i < n; ++i) {
            const uint16_t stored = road.pusLanes[i];
            lanes[i] = static_cast<int16_t>(
                GLANE_Code(static_cast<uint8_t>(stored & GLANE_MASK_ALL), GLANE_State(stored)));
        }
        return n;
    }
    if (car_FixValid()) {
        const tagGLOCCAR &loc = *g_pstLocCar;
        const int32_t n = car_LanesOf(loc.stRoadID, loc.lRoadDir, lanes);
        if (n > 0) {
            return n;
        }
        return car_LanesOf(loc.stRoadID2, loc.lRoadDir2, lanes);
    }
    // Without a fix: the cached road.
    int32_t n = 0;
    if (car_SameRoad(s_stLanes.stRoad, s_stLanes.stPrevRoad) && s_stLanes.lCount > 0) {
        n = car_CopyLanes(lanes);
    } else {
        const tagGVAEOBJECTID road = s_stLanes.stRoad;
        n = car_ReadLanes(road, s_stLanes.lDirection) > 0 ? car_CopyLanes(lanes) : 0;
        s_stLanes.stRoad = road;
    }
    s_stLanes.stPrevRoad = s_stLanes.stRoad;
    return n;
}

/* ---- Area announcement ------------------------------------------------------------------ */

int32_t MAPPUB_GetCrossAreaSound(GCHAR *text)
{
    if (text == nullptr || g_pstPub == nullptr || !car_FixValid() || Param(G_SOUND_CROSSAREA) != 1) {
        return 1;
    }
    text[0] = 0;
    tagGMAPPUBSTATE &st = g_pstPub->stState;
    if (st.bAnnounceAllowed == 0) {
        if (st.lAreaCounter >= GMAPCAR_AREA_COOLDOWN) {
            st.bAnnounceAllowed = 1;
        }
        ++st.lAreaCounter;
    }
    const tagGCOORD position = g_pstLocCar->stCoord;
    int32_t code = car_AdminCode(position, GDB_ADCODE_LEVEL_DISTRICT);
    if (code < 0) {
        return 0;
    }
    if (st.bFirstAreaPending == 1 && code != st.lAreaCode) {
        if (st.lAreaCounter > kFirstAreaCalls) {
            st.lAreaCode = code;
            st.bFirstAreaPending = 0;
        }
        ++st.lAreaCounter;
    }
    const int32_t crossArea2 = Param(G_SOUND_CROSSAREA2);
    if (crossArea2 != 0) {
        if (crossArea2 != 1) {
            return 1;
        }
        code = car_AdminCode(position, kAreaLevelCity);
        if (code < 0) {
            return 1;
        }
    }
    if (code == st.lAreaCode || st.bAnnounceAllowed == 0 || st.bFirstAreaPending == 1) {
        return 1;
    }
    st.lAreaCounter = 0;
    st.bAnnounceAllowed = 0;
    st.lAreaCode = code;
    tagGADAREAINFOEX area;
    std::memset(&area, 0, sizeof(area));
    int32_t language = Param(G_SYS_LANGUAGE);
    if (MEK_POI_GetAdareaExtraInfo(code, &language, &area) != 0 ||
        (area.szCityName[0] == 0 && area.szTownName[0] == 0)) {
        return 0;
    }
    const GCHAR *first = area.szProvName;
    const GCHAR *second = area.szCityName;
    if (crossArea2 != 1 && area.szTownName[0] != 0) {
        first = area.szCityName;
        second = area.szTownName;
    }
    const GCHAR *lead = GSTR_GetString(kAreaStringIndex);
    if (lead != nullptr) {
        car_Append(text, GMAPCAR_AREA_TEXT_LEN, lead, GMAPCAR_AREA_TEXT_LEN);
    }
    car_Append(text, GMAPCAR_AREA_TEXT_LEN, first, kAreaNameUnits);
    car_Append(text, GMAPCAR_AREA_TEXT_LEN, second, kAreaNameUnits);
    return 1;
}
