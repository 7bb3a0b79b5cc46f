/*
 * The middle layer of the demo drive (DMO_*): each tick takes the simulated
 * car from the route simulation and hands it on as real positioning would:
 * to guidance, to positioning's current car, to the map view, to the voice,
 * safety and traffic prompts, and to the NMEA writer.
 */
#include "Engine/guide/demo/dmo.h"

#include <cmath>
#include <cstring>

#include "Engine/frame/base/gfile.h"
#include "Engine/frame/base/gnumeric.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/frame/middle/vmmid_ids.h"
#include "Engine/guide/middle/gud_state.h"
#include "Engine/location/loc_carstep.h"
#include "Engine/location/loc_input.h"
#include "Engine/map/map_services.h"
#include "Engine/traffic/traffic_services.h"
#include "vmmid_calls_targets.h"

tagGDEMODATA g_stDemo;
/* Null until the module starts (the map reads the blink flag through it). */
tagGDEMOSTATE *g_pstDemo = nullptr;

namespace {

int32_t readParam(int32_t id)
{
    int32_t value = 0;
    if (CFG_GetParam(id, &value) != 0) {
        return 0;
    }
    return value;
}

/* The demo's map view: the journey-demo view while it is current and has a
 * handle, else the main view. */
void *demoView(int32_t *viewType)
{
    const int32_t current = g_pstMapData != nullptr ? g_pstMapData->eCurViewType : GMAPVIEW_TYPE_MAIN;
    void *view = nullptr;
    if (current == GMAPVIEW_TYPE_JOURNEY_DEMO && VMMID_GetMapViewHandle(current, &view) == 0 && view != nullptr) {
        *viewType = current;
        return view;
    }
    view = nullptr;
    VMMID_GetMapViewHandle(GMAPVIEW_TYPE_MAIN, &view);
    *viewType = GMAPVIEW_TYPE_MAIN;
    return view;
}

int32_t realSceneFlag(void) { return MEK_MAP_IsRealCityExist() == 1 ? 1 : 0; }

/* The positioning module's 3D record from the simulation's 3D record:
 * converted field by field (the two records differ in size and layout). */
void place3D(const tagVMCARLOC3D &in, tagGLOCPOSITION3D *out)
{
    std::memset(out, 0, sizeof *out);
    out->x = in.x;
    out->y = in.y;
    out->lLevel = in.z;
    out->fHeading = in.fHeading;
    out->fSpeed = in.fSpeed;
    out->stRoadID = in.stRoadID;
    out->aucAttr[0] = in.ucRoadClass;
}

/* Real-scene rotation smoothing: one step toward the map angle of the 3D
 * heading, at most DMO_SMOOTH_MAX_STEPS steps of 30 degrees a second. */
void smoothRotation(void *view, const tagVMCARLOC3D &car3D)
{
    if (g_stDemo.bSmoothing != 1 || car3D.lPosFlags != 1) {
        return;
    }
    const float target = LOC_GetMapAngle(car3D.fHeading);
    g_stDemo.fPrevRotation = g_stDemo.fCurRotation;
    float d = target - g_stDemo.fPrevRotation + 360.0f;
    while (d > 360.0f) {
        d -= 360.0f;
    }
    while (d <= 0.0f) {
        d += 360.0f;
    }
    int32_t rate = readParam(G_DEMO_RATE);
    if (rate < 1) {
        rate = 1;
    }
    const float turn = d > 180.0f ? 360.0f - d : d;
    int32_t steps = static_cast<int32_t>(turn) * 1000 / (DMO_SMOOTH_DEG_PER_S * rate);
    if (steps > DMO_SMOOTH_MAX_STEPS) {
        steps = DMO_SMOOTH_MAX_STEPS;
    }
    float change = 0.0f;
    if (steps < 2) {
        change = d > 180.0f ? -(360.0f - d) : d;
        g_stDemo.bSmoothing = 0;
    } else {
        change = d > 180.0f ? -(360.0f - d) / static_cast<float>(steps) : d / static_cast<float>(steps);
    }
    g_stDemo.fCurRotation = g_stDemo.fPrevRotation + change;
    MEK_GRA_RotateMap(view, g_stDemo.fCurRotation);
}

/* The car as the track last saw it: where and when (engine ms). */
struct TrackMark {
    bool valid = false;
    uint32_t tick = 0;
    int32_t x = 0;
    int32_t y = 0;
};
TrackMark s_track;

/* Speed in km/h over the ground since the previous tick: 0 while the car
 * stands, and on the tick that anchors the drive. */
double trackSpeed(uint32_t tick, int32_t x, int32_t y)
{
    double kmh = 0.0;
    if (s_track.valid && tick != s_track.tick) {
        const double seconds = static_cast<double>(tick - s_track.tick) / 1000.0;
        /* A tick moves the car a few metres: flat earth around the mean
         * latitude, without rounding to whole decimetres. */
        constexpr double kRadiansPerUnit = 3.14159265358979323846 / 180.0 / 1e6;
        constexpr double kEarthRadius = 6371000.0;
        const double lat = (static_cast<double>(y) + static_cast<double>(s_track.y)) / 2.0 * kRadiansPerUnit;
        const double dx = (static_cast<double>(x) - static_cast<double>(s_track.x)) * std::cos(lat);
        const double dy = static_cast<double>(y) - static_cast<double>(s_track.y);
        const double metres = std::hypot(dx, dy) * kRadiansPerUnit * kEarthRadius;
        kmh = metres / seconds * 3.6;
    }
    s_track.valid = true;
    s_track.tick = tick;
    s_track.x = x;
    s_track.y = y;
    return kmh;
}

/* Whether the view turns with the car (flat views). */
bool followsHeading(int32_t viewType)
{
    const int32_t mode = readParam(G_MAP_VIEW_MODE);
    if (viewType == GMAPVIEW_TYPE_JOURNEY_DEMO || viewType == GMAPVIEW_TYPE_MAIN) {
        return mode != GMAP_VIEWMODE_NORTHUP;
    }
    return false;
}

}  // namespace

int32_t DMO_Startup(void)
{
    g_pstDemo = &g_stDemo.stHead;
    std::memset(&g_stDemo, 0, sizeof g_stDemo);
    return DMONMA_Create() == 1 ? 0 : -1;
}

int32_t DMO_Create(void)
{
    g_pstDemo = &g_stDemo.stHead;
    std::memset(&g_stDemo, 0, sizeof g_stDemo);
    return 1;
}

static void endWriting(void)
{
    g_bGenNMEA = 0;
    if (g_fpGenNMEA != nullptr) {
        Gfclose(static_cast<GFILE *>(g_fpGenNMEA));
        g_fpGenNMEA = nullptr;
    }
}

int32_t DMO_Cleanup(void)
{
    endWriting();
    DMONMA_Destroy();
    return 0;
}

int32_t DMO_Destroy(void)
{
    endWriting();
    return 0;
}

int32_t DMO_StartDemo(void)
{
    void *route = MEK_GUIDE_GetCurrentGuideRoute();
    if (route == nullptr) {
        return DMO_ERR_NO_ROUTE;
    }
    if (MEK_DEMO_Start(route) != GUIDE_OK) {
        return DMO_FAIL;
    }
    int32_t viewType = GMAPVIEW_TYPE_MAIN;
    void *view = demoView(&viewType);
    tagGMAPOBJINFO object;
    std::memset(&object, 0, sizeof object);
    if (view != nullptr && MEK_GRA_GetMapObjInfo(view, &object) == 0) {
        g_stDemo.fSavedRotation = object.fMapAngle;
    }
    g_stDemo.nSavedViewMode = readParam(G_MAP_VIEW_MODE);
    tagGMAPCARINFO car;
    std::memset(&car, 0, sizeof car);
    if (MAPPUB_GetCarInfoEx(view, &car) == 0) {
        g_stDemo.anSavedCar[0] = car.stCoord.x;
        g_stDemo.anSavedCar[1] = car.stCoord.y;
        g_stDemo.anSavedCar[2] = 0;
        /* The map's car counts from north clockwise; kept in the kernel's
         * convention (from east, counter-clockwise). The conversion between
         * the two is its own inverse. */
        g_stDemo.fSavedHeading = GHEADING_KernelToDirection(car.fDirection);
    }
    g_stDemo.bRealScene = realSceneFlag();

    tagVMCARLOC loc;
    tagVMCARLOC3D loc3D;
    std::memset(&loc, 0, sizeof loc);
    std::memset(&loc3D, 0, sizeof loc3D);
    /* The first position and the start's own tick carry the engine clock's
     * tick: the simulation anchors its clock there, so the first timer tick
     * moves the car by one period and not by the whole time since tick 0. */
    const uint32_t now = GTickCount();
    if (MEK_DEMO_GetLocInfo(now, g_stDemo.bRealScene, &loc, &loc3D) != GUIDE_OK) {
        MEK_DEMO_Stop();
        return DMO_FAIL;
    }

    tagGGUIDANCE *guidance = g_pstguidance;
    if (readParam(G_GUIDE_VOICE_ON) == 1 && guidance != nullptr && guidance->pfnSound != nullptr) {
        GCHAR *text = guidance->szStartPrompt;
        std::memset(text, 0, sizeof guidance->szStartPrompt);
        if (MEK_GUIDE_GetSimStartSound(route, text) == GUIDE_OK && text[0] != 0) {
            guidance->pfnSound(text, 0);
        }
    }
    MEK_SAFE_SetLocInfo(&loc, nullptr);

    s_track = TrackMark{};
    g_stDemo.fCurRotation = g_stDemo.fSavedRotation;
    g_stDemo.bSmoothing = 1;
    g_stDemo.stHead.lState = 0;
    if (DMO_Demoing(now) == 0) {
        LOC_EnableSetLocInfo(0);
    }
    return 0;
}

int32_t DMO_Demoing(uint32_t tick)
{
    g_stDemo.bRealScene = realSceneFlag();
    const int32_t real = g_stDemo.bRealScene;
    tagVMCARLOC loc;
    tagVMCARLOC3D loc3D;
    std::memset(&loc, 0, sizeof loc);
    std::memset(&loc3D, 0, sizeof loc3D);
    if (MEK_DEMO_GetLocInfo(tick, real, &loc, &loc3D) != GUIDE_OK) {
        return DMO_FAIL;
    }
    const int32_t predraw = readParam(G_MAP_PREDRAW);
    int32_t viewType = GMAPVIEW_TYPE_MAIN;
    void *view = demoView(&viewType);

    /* The map's guidance drawing learns the car's road. */
    if (g_pstMapGuide != nullptr) {
        navi::mid::FromKernelID(loc.stRoadID, &g_pstMapGuide->stRoadID);
    }

    if (view != nullptr) {
        if (real == 1 && predraw != 1 && readParam(G_MAP_VIEW_MODE) != GMAP_VIEWMODE_NORTHUP) {
            smoothRotation(view, loc3D);
        }
        if (MAPPARAM_GetMapViewMoveStatus(view) == 0) {
            if (real == 1) {
                MEK_GRA_MoveMap(view, loc3D.x, loc3D.y);
            } else {
                MEK_GRA_MoveMap(view, loc.x, loc.y);
            }
        }
        if ((real == 1 && predraw == 1) || (real == 0 && followsHeading(viewType))) {
            float angle = 90.0f - (real == 1 ? loc3D.fHeading : loc.fHeading);
            if (angle > -270.0f && angle < -180.0f) {
                angle += 360.0f;
            }
            g_stDemo.fCurRotation = angle;
            MEK_GRA_RotateMap(view, angle);
        }
    }

    /* A full guidance step once a second. */
    int32_t intermediate = 1;
    if (tick - static_cast<uint32_t>(g_stDemo.stHead.lState) > DMO_SECOND_MS) {
        g_stDemo.stHead.lState = static_cast<int32_t>(tick);
        g_stDemo.stHead.bSafeBlink = g_stDemo.stHead.bSafeBlink == 0 ? 1 : 0;
        intermediate = 0;
    }
    MEK_GUIDE_SetLocInfo(tick, &loc, nullptr, intermediate);

    /* Positioning's current car and the car the map shows, as a real fix
     * places them. */
    tagGLOCPOSITION3D placed3D;
    place3D(loc3D, &placed3D);
    LOC_PlaceSimulatedCar(&loc, &placed3D);

    GUD_PlayNaviSound();
    SAF_PlaySafeDrivingInfo(&loc, &loc3D);
    TPEG_PlaySoundInfo();

    /* The track carries the car's real motion: the record keeps the demo
     * speed while the car stands at a bend or slows near a maneuver. */
    tagVMCARLOC written = loc;
    written.fSpeed = static_cast<float>(trackSpeed(tick, loc.x, loc.y));
    DMONMA_GenNMEA(&written);
    return 0;
}

int32_t DMO_ContinueDemo(uint32_t tick) { return MEK_DEMO_Continue(tick) == GUIDE_OK ? 0 : DMO_FAIL; }

int32_t DMO_StopDemo(void)
{
    if (MEK_DEMO_IsSimulating() == 1) {
        tagVMCARLOC saved;
        std::memset(&saved, 0, sizeof saved);
        saved.bValid = 1;
        saved.x = g_stDemo.anSavedCar[0];
        saved.y = g_stDemo.anSavedCar[1];
        saved.lLevel = g_stDemo.anSavedCar[2];
        saved.fHeading = g_stDemo.fSavedHeading;
        MEK_GUIDE_SetLocInfo(g_pstguidance != nullptr ? g_pstguidance->ulLocTime : 0, &saved, nullptr, 1);
    }
    if (MEK_DEMO_Stop() != GUIDE_OK) {
        return DMO_ERR_NOT_RUNNING;
    }
    int32_t viewType = GMAPVIEW_TYPE_MAIN;
    void *view = demoView(&viewType);
    const int32_t moved = view != nullptr ? MAPPARAM_GetMapViewMoveStatus(view) : 1;
    if (g_pstguidance != nullptr) {
        std::memset(g_pstguidance->szStartPrompt, 0, sizeof g_pstguidance->szStartPrompt);
    }

    LOC_EnableSetLocInfo(1);
    TPEG_InitGloableVariable();

    if (g_pstLocCarStep != nullptr) {
        if (g_stDemo.bRealScene == 1) {
            g_pstLocCarStep->stPlaced3D.x = g_stDemo.anSavedCar[0];
            g_pstLocCarStep->stPlaced3D.y = g_stDemo.anSavedCar[1];
            g_pstLocCarStep->stPlaced3D.lLevel = g_stDemo.anSavedCar[2];
            g_pstLocCarStep->stPlaced3D.fHeading = g_stDemo.fSavedHeading;
        } else {
            tagGLOCPOSITION placed = g_pstLocCarStep->stPlaced;
            placed.x = g_stDemo.anSavedCar[0];
            placed.y = g_stDemo.anSavedCar[1];
            placed.lLevel = g_stDemo.anSavedCar[2];
            placed.fHeading = g_stDemo.fSavedHeading;
            /* The map shows the car where it stood before the demo. */
            LOC_PlaceSimulatedCar(&placed, nullptr);
        }
    }

    if (view != nullptr) {
        const int32_t mode = readParam(G_MAP_VIEW_MODE);
        float angle = g_stDemo.fSavedRotation;
        if (mode != g_stDemo.nSavedViewMode) {
            if (g_stDemo.nSavedViewMode == GMAP_VIEWMODE_NORTHUP) {
                angle = std::fmod(450.0f - g_stDemo.fSavedHeading, 360.0f);
            } else if (mode == GMAP_VIEWMODE_NORTHUP) {
                angle = 0.0f;
            }
        }
        MEK_GRA_RotateMap(view, angle);
        tagGMAPCARINFO car;
        std::memset(&car, 0, sizeof car);
        if (MAPPUB_GetCarInfoEx(view, &car) == 0 && moved == 0) {
            MEK_GRA_MoveMap(view, car.stCoord.x, car.stCoord.y);
        }
    }
    endWriting();
    return 0;
}

int32_t DMO_GenNMEAByCurRoute(const GCHAR *path)
{
    if (path == nullptr) {
        return DMO_ERR_NULL_PATH;
    }
    if (g_fpGenNMEA != nullptr) {
        Gfclose(static_cast<GFILE *>(g_fpGenNMEA));
        g_fpGenNMEA = nullptr;
    }
    static const GCHAR kMode[] = {'w', '+', 0};
    g_fpGenNMEA = Gfopen(path, kMode);
    if (g_fpGenNMEA == nullptr) {
        g_bGenNMEA = 0;
        return DMO_FAIL;
    }
    if (g_pstDemoNEMA != nullptr) {
        g_pstDemoNEMA->nWritten = 0;
    }
    g_bGenNMEA = 1;
    return 0;
}
