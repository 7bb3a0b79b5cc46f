/*
 * Map elements: car, GPS arrows, compass, cursor, lines to the centre and
 * destination, sky, view point, user elements and the accuracy circle
 * (MAPELE_*, mapele.h). Each drawer fills a fresh attribute record whose
 * target is the view's frame buffer and draws through the graphics interface;
 * the only state kept between frames is the view point, the halo pulse, the
 * model sizes and the car angle of a running view-mode animation.
 *
 * Reads the per-view data (g_pstViewData), the public state (g_pstPub), the
 * map scene through the kernel facade, the palette, the location manager's car
 * and fixes, guidance's journey points and the car picture of the car-on-view
 * module (mappub_car.h). Called by the painter under the map lock.
 */
#include "Engine/map/view/mapele.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Engine/frame/base/gnumeric.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/location/loc_services.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mappalette.h"
#include "Engine/map/view/mapparam.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/mappub_car.h"
#include "Engine/map/view/mappub_util.h"
#include "Engine/map/view/mapview.h"

using namespace navi::mapview;

namespace {

tagGMAPELEMENTS s_stElements;

// Conversions of MEK_GRA_ConvertCoord.
constexpr int32_t kToScreen = 1;
constexpr int32_t kToScene = 2;

// Rotation request of GGI_RotateBitmap: one angle for the picture.
constexpr uint32_t kRotateOneAngle = 0x1000;

// Map-view parameter slot 4: the car is drawn (1).
constexpr int32_t kSlotShowCar = 4;
// View type 7 (one traffic segment) never shows the car.
constexpr int32_t kViewPartTraffic = 7;
// The junction-zoom view's map-object slot.
constexpr int32_t kZoomSlot = 12;
// G_MAP_BUS_MODE: 1 walking figure, 2 only the car smoothing is seeded.
constexpr int32_t kBusWalk = 1;
constexpr int32_t kBusSeedOnly = 2;
// Looking straight down, and how close to it the flat car is enough.
constexpr float kStraightDown = 90.0f;
constexpr float kStraightDownTolerance = 0.1f;
// Diagnosis mask bit that shows the raw GPS arrows.
constexpr uint32_t kDiagnoseGpsArrows = 4;
// The destination is journey row 6.
constexpr int32_t kJourneyRows = 7;
constexpr int32_t kDestinationRow = 6;

// Palette keys.
constexpr int32_t kKeyLineToCentre = 0x43;
constexpr int32_t kKeyLineToDest = 0x4B;
constexpr int32_t kKeyCursorLabel = 0x90;
constexpr int32_t kKeyCursorOutline = 0x9E;
constexpr int32_t kKeyViewPointName = 0x92;
constexpr int32_t kCursorFontDefault = 16;
constexpr int32_t kNameFontDefault = 18;

// Distance label: metres below this, kilometres from it.
constexpr int32_t kKilometreFrom = 1000;
// Cursor label box without a layout record: right of the picture by 5 px,
// from 10 px above to 30 px below the centre.
constexpr float kLabelGap = 5.0f;
constexpr float kLabelAbove = 10.0f;
constexpr float kLabelBelow = 30.0f;

// The line to the destination outside OpenGL: dash 10, gap 5; style 1 with
// anti-aliased dashes, else 2.
constexpr int32_t kDestDash[2] = {10, 5};
constexpr int32_t kDashAntialias = 1;
constexpr int32_t kDashPlain = 2;

// Model size when the picture has none.
constexpr int32_t kDefaultModelSize = 100;
// Scale mode of a model that keeps its size on the screen at every scale (a
// model unit is ten pixels at size 100); mode 0 sizes a model with the map.
constexpr int32_t kModelScreenSized = 1;
// Accuracy circle: radii below this draw nothing; the car off the frame or a
// failed conversion gives -1, a failed screen placement 13.
constexpr float kMinRadius = 1e-6f;
constexpr int32_t kNoScreenPoint = 13;
constexpr int32_t kAccuracyBorderWidth = 2;
// Room for the pieces of a clipped two-point line.
constexpr int32_t kLinePieces = 8;

// CJK unified ideographs (and the hexagram block before them) wrap per character.
constexpr GCHAR kCjkFirst = 0x4DC0;
constexpr GCHAR kCjkLast = 0x9FBF;

/* ---- Small readers ------------------------------------------------------------------ */

tagGMAPVIEWFRAME *ele_Frame() { return g_pstViewData != nullptr ? &g_pstViewData->stFrame : nullptr; }

int32_t ele_FrameViewMode()
{
    const tagGMAPVIEWFRAME *f = ele_Frame();
    return f != nullptr ? f->eFrameViewMode : GMAP_VIEWMODE_NORTHUP;
}

bool ele_FixValid() { return g_pstLocCar != nullptr && g_pstLocCar->bFixValid == 1; }

// The view's main frame buffer; the car, walking figure and GPS arrows go
// to the second one while the junction zoom is drawn.
tagGBITMAP *ele_Target(bool carLayer)
{
    if (g_pstViewData == nullptr) {
        return nullptr;
    }
    if (carLayer && g_stRoute.bZoom != 0) {
        return g_pstViewData->stFrame.pstZoomBuffer;
    }
    return g_pstViewData->pstFrameBuffer;
}

// A fresh attribute record aimed at the target, clipped to it.
tagGGIATTR ele_Attr(bool carLayer) { return AttrFor(ele_Target(carLayer)); }

// Layout entry i of a picture, or null.
const tagGRECT *ele_Layout(const tagGBITMAP *picture, int32_t i)
{
    if (picture == nullptr || picture->pstRect == nullptr || picture->nRectCount <= i) {
        return nullptr;
    }
    return &picture->pstRect[i];
}

// The picture turned by angle degrees (the picture itself when the cache
// cannot turn it).
tagGBITMAP *ele_Rotate(tagGBITMAP *picture, int32_t angle)
{
    tagGPICATTR request;
    std::memset(&request, 0, sizeof(request));
    request.unFlags = kRotateOneAngle;
    request.pnAngle = &angle;
    request.nAngleCount = 1;
    tagGBITMAP *turned = GGI_RotateBitmap(picture, &request);
    return turned != nullptr ? turned : picture;
}

tagGFRECT ele_Centred(float x, float y, const tagGBITMAP *picture)
{
    const float w = static_cast<float>(picture->nWidth) / 2.0f;
    const float h = static_cast<float>(picture->nHeight) / 2.0f;
    return {x - w, y - h, x + w, y + h};
}

// In the pitched main view a symbol whose point lies in the sky band (above
// the horizon row plus a quarter of its height) is not drawn.
bool ele_InSky(float y, const tagGBITMAP *picture)
{
    const tagGMAPVIEWFRAME *f = ele_Frame();
    if (f == nullptr || f->eFrameViewMode != GMAP_VIEWMODE_3D) {
        return false;
    }
    return y < static_cast<float>(f->stObjInfo.nHorizonRow) + static_cast<float>(picture->nHeight) / 4.0f;
}

// A symbol at a map coordinate under OpenGL: the scene point, drawn on the map
// plane with one angle. False when the coordinate has no scene point.
bool ele_ScenePoint(void *obj, const tagGCOORD &coord, tagGFRECT *dst)
{
    int32_t x = coord.x;
    int32_t y = coord.y;
    float sx = 0.0f;
    float sy = 0.0f;
    if (MEK_GRA_ConvertCoord(obj, kToScene, &x, &y, &sx, &sy) != 0) {
        return false;
    }
    *dst = {sx, sy, sx, sy};
    return true;
}

// The picture lies on the map plane at its own pixel size times scale (the
// backend gives a map-plane picture the world length of scale x its pixels:
// a zero scale would draw nothing).
void ele_DrawOnPlane(tagGGIATTR *attr, tagGBITMAP *picture, const tagGFRECT &dst, int32_t angle, float scale = 1.0f)
{
    attr->eDrawMode = GGI_DRAW_3D;
    attr->stWords.fWorldScale = scale;
    attr->stWords.pnAngles = &angle;
    attr->stWords.nAngleMode = 1;
    GGI_DrawBitmap(attr, picture, &dst, nullptr, 1);
    attr->stWords.pnAngles = nullptr;
}

// Angles on the map plane turn counter-clockwise as seen from above (the
// plane's x axis runs west, its z axis north), as the positioning kernel
// counts headings (degrees from east, counter-clockwise). A picture that
// points north at rest shows heading h when turned by h - 90; a car model,
// which faces east at rest (the plane's -x), when given the angle -h. The car
// record counts from north, clockwise: this is its heading in the kernel's
// count (the conversion is its own inverse), in whole degrees 0..359.
int32_t ele_PlaneHeading(const tagGMAPCARINFO *car)
{
    return static_cast<int32_t>(GHEADING_KernelToDirection(car->fDirection)) % 360;
}

/* ---- Car smoothing seed ------------------------------------------------------------------ */

// While no view-mode change runs, the car's screen point seeds the car-y
// easing of the next change.
void ele_SeedCarSmoothing(void *obj, const tagGMAPCARINFO *car)
{
    if (g_pstPub == nullptr || car == nullptr || g_pstPub->stState.bCarYSmoothing != 0) {
        return;
    }
    int32_t x = car->stCoord.x;
    int32_t y = car->stCoord.y;
    float sx = 0.0f;
    float sy = 0.0f;
    if (MEK_GRA_ConvertCoord(ObjectOrMain(obj), kToScreen, &x, &y, &sx, &sy) != 0) {
        return;
    }
    g_pstPub->stState.fSmoothCarY = sy;
    g_pstPub->stState.bSmoothStarted = 0;
}

// Symbol pictures point up and GGI_RotateBitmap turns counter-clockwise (the
// convention of the car pictures, mappub_car.h): a symbol whose screen
// bearing is b degrees (clockwise from up) is turned by -b.
int32_t ele_PictureAngle(int32_t bearing)
{
    const int32_t a = -bearing % 360;
    return a < 0 ? a + 360 : a;
}

// The smooth heading-up turn of the car step: true while it runs or waits.
bool ele_MapTurning()
{
    return g_pstLocMapTurn != nullptr && (g_pstLocMapTurn->bRotating == 1 || g_pstLocMapTurn->bPending == 1);
}

/* ---- Text helpers ------------------------------------------------------------------------ */

// Width of count units, measured unit by unit (the graphics interface's text
// metric has no kerning, so the sum is the string's width).
int32_t ele_TextWidth(tagGGIATTR *attr, const GCHAR *text, int32_t count)
{
    int32_t w = 0;
    for (int32_t i = 0; i < count; ++i) {
        w += GGI_GetTextPixelSize(attr, &text[i], 1);
    }
    return w;
}

void ele_TextStyle(tagGGIATTR *attr, int32_t key, int32_t fontSize, int32_t haloWidth)
{
    MAPPALETTE_GetRGBA(key, 0, &attr->stText.stTextColour);
    MAPPALETTE_GetRGBA(key, 1, &attr->stText.stHaloColour);
    attr->stText.nFontWidth = fontSize;
    attr->stText.nFontHeight = fontSize;
    attr->stText.nAlign = GGI_ALIGN_CENTER;
    attr->stText.nStyle = haloWidth > 0 ? 1 : 0;
    attr->stText.nHaloWidth = haloWidth;
    attr->stText.fGLScale = 1.0f;
}

int32_t ele_FontSize(int32_t key, int32_t fallback)
{
    const int32_t index = Param(G_SYS_LANGUAGE) == 1 ? 1 : 0;
    const int32_t size = THEME_GetLineWidth(key, index);
    return size < 1 ? fallback : size;
}

void ele_DrawLine(tagGGIATTR *attr, const GCHAR *text, int32_t count, float x, float y)
{
    tagGGITEXTITEM item;
    std::memset(&item, 0, sizeof(item));
    item.pText = text;
    item.acLineLen[0] = static_cast<int8_t>(std::min<int32_t>(count, INT8_MAX));
    item.nLineCount = 1;
    item.fX = x;
    item.fY = y;
    item.nAnchorMode = 1;
    GGI_DrawText(attr, &item);
}

bool ele_IsCjk(GCHAR c) { return c >= kCjkFirst && c <= kCjkLast; }
bool ele_IsBlank(GCHAR c) { return c == u' ' || c == u'\t'; }

/* ---- Lines --------------------------------------------------------------------------------- */

// Draws the car-to-target line of a palette key: clipped to the view on
// screen, or in map coordinates and on the map plane under OpenGL.
void ele_DrawTargetLine(void *obj, const tagGCOORD &from, const tagGCOORD &to, int32_t key, bool dashed)
{
    tagGGIATTR attr = ele_Attr(false);
    MAPPALETTE_GetRGBA(key, 0, &attr.stLine.stColor);
    attr.stLine.stColor.a = 255;
    attr.stLine.nWidth = THEME_GetLineWidth(key, 0);
    attr.stLine.pstTexture = Picture(GMAPELE_PIC_LINE_TEXTURE);
    int32_t dash[2] = {kDestDash[0], kDestDash[1]};
    tagGPOINT ends[2] = {{from.x, from.y, 0}, {to.x, to.y, 0}};
    int32_t pieces[kLinePieces] = {};
    tagGPOINT *clipped = nullptr;
    tagGPOINT points[2];
    int32_t n = 0;
    if (OpenGL()) {
        const int32_t count = MEK_GRA_LineClipToLonLat(ends, 2, &clipped, pieces, obj);
        n = count > 0 ? pieces[0] : 0;
        if (clipped == nullptr || n < 2) {
            return;
        }
        tagGFRECT a;
        tagGFRECT b;
        if (!ele_ScenePoint(obj, {clipped[0].x, clipped[0].y}, &a) ||
            !ele_ScenePoint(obj, {clipped[n - 1].x, clipped[n - 1].y}, &b)) {
            return;
        }
        points[0] = {static_cast<int32_t>(a.left), static_cast<int32_t>(a.top), 0};
        points[1] = {static_cast<int32_t>(b.left), static_cast<int32_t>(b.top), 0};
        n = 2;
        attr.eDrawMode = GGI_DRAW_3D;
    } else {
        const int32_t count = MEK_GRA_LinetoLine(obj, ends, 2, &clipped, pieces);
        n = count > 0 ? std::min(pieces[0], 2) : 0;
        if (clipped == nullptr || n < 1) {
            return;
        }
        const bool floats = Antialias();
        for (int32_t i = 0; i < n; ++i) {
            float fx = 0.0f;
            float fy = 0.0f;
            std::memcpy(&fx, &clipped[i].x, sizeof(fx));
            std::memcpy(&fy, &clipped[i].y, sizeof(fy));
            points[i] = clipped[i];
            if (!floats) {
                points[i].x = static_cast<int32_t>(fx);
                points[i].y = static_cast<int32_t>(fy);
            }
        }
        if (dashed) {
            attr.stLine.eLineStyle = MAPPUB_IsUseAntialiasDash() == 1 ? kDashAntialias : kDashPlain;
            attr.stLine.pnDash = dash;
            attr.stLine.nDashCount = 2;
        }
    }
    tagGGIPOLYLINE line = {points, n, 0};
    GGI_DrawPolylines(&attr, &line, 1);
}

}  // namespace

tagGMAPELEMENTS *g_pstElements = nullptr;

/* ---- Life cycle ------------------------------------------------------------------------ */

int32_t MAPELE_Create(void)
{
    g_pstElements = &s_stElements;
    std::memset(&s_stElements, 0, sizeof(s_stElements));
    return 1;
}

void MAPELE_Destroy(void) { std::memset(&s_stElements, 0, sizeof(s_stElements)); }

void MAPELE_InitValue(void)
{
    if (g_pstElements != nullptr && g_pstElements->bViewPoint == 1) {
        g_pstElements->bViewPoint = 0;
        std::memset(&g_pstElements->stViewPoint, 0, sizeof(g_pstElements->stViewPoint));
    }
}

void MAPELE_SetViewPoint(const tagGCOORD *point, const GCHAR *name)
{
    if (g_pstElements == nullptr) {
        return;
    }
    tagGMAPELEMENTS &e = *g_pstElements;
    std::memset(&e.stViewPoint, 0, sizeof(e.stViewPoint));
    std::memset(e.szViewPointName, 0, sizeof(e.szViewPointName));
    e.bViewPoint = point != nullptr ? 1 : 0;
    if (point == nullptr) {
        return;
    }
    e.stViewPoint.stCoord = *point;
    for (int32_t i = 0; name != nullptr && i < GMAPELE_NAME_UNITS - 1 && name[i] != 0; ++i) {
        e.szViewPointName[i] = name[i];
    }
}

void MAPELE_SetAnimatedCarAngle(int32_t angle, int32_t steps)
{
    if (g_pstElements != nullptr) {
        g_pstElements->lAnimCarAngle = angle;
        g_pstElements->lAnimSteps = steps;
    }
}

void MAPELE_SetAnimationState(int32_t increasing, int32_t targetMode, int32_t firstDone, int32_t secondDone)
{
    if (g_pstElements != nullptr) {
        g_pstElements->bAnimIncreasing = increasing;
        g_pstElements->lAnimTargetMode = targetMode;
        g_pstElements->bAnimFirstDone = firstDone;
        g_pstElements->bAnimSecondDone = secondDone;
    }
}

/* ---- Car ----------------------------------------------------------------------------------- */

int32_t MAPELE_DrawCar_Model(void *mapObj, const tagGMAPCARINFO *car, int32_t count)
{
    if (count < 1 || car == nullptr || g_pstElements == nullptr) {
        return 0;
    }
    void *obj = ObjectOrMain(mapObj);
    tagGBITMAP *halo = Picture(GMAPELE_PIC_HALO);
    tagGMAPOBJINFO info;
    std::memset(&info, 0, sizeof(info));
    const bool haveInfo = obj != nullptr && MEK_GRA_GetMapObjInfo(obj, &info) == 0;
    const bool straightDown = haveInfo && std::fabs(info.fPitchAngle - kStraightDown) <= kStraightDownTolerance;
    if (halo == nullptr || !OpenGL() || (Param(G_MAP_CAR_MODEL) == 0 && straightDown)) {
        tagGMAPCARINFO main;
        if (MAPPUB_GetCarInfoEx(nullptr, &main) != 0) {
            return 0;
        }
        return MAPELE_DrawCar(mapObj, &main, count);
    }
    const int32_t bus = Param(G_MAP_BUS_MODE);
    if (bus == kBusWalk) {
        return MAPELE_DrawWalk(mapObj, car, count);
    }
    if (bus == kBusSeedOnly) {
        ele_SeedCarSmoothing(obj, car);
        return 0;
    }
    tagGMAPELEMENTS &e = *g_pstElements;
    const uint32_t now = GTickCount();
    const bool demo = Param(G_DEMO_RUNNING) != 0;
    const bool route = Param(G_GUIDE_HAS_ROUTE) != 0;
    int32_t x = car->stCoord.x;
    int32_t y = car->stCoord.y;
    float sx = 0.0f;
    float sy = 0.0f;
    if (MEK_GRA_ConvertCoord(obj, kToScreen, &x, &y, &sx, &sy) != 0) {
        return 0;
    }
    tagGFRECT scene;
    if (!ele_ScenePoint(obj, car->stCoord, &scene)) {
        return 0;
    }
    // Halo heading: the map's own angle while the heading-up map turns
    // smoothly, else the car direction on the map plane.
    const int32_t course = ele_PlaneHeading(car);
    int32_t heading = course - 90;
    if (ele_FrameViewMode() == GMAP_VIEWMODE_HEADUP && ele_MapTurning()) {
        heading = (g_pstLocMapTurn->lMapAngle + 360) % 360;
        // The car step counts a step past the one it has just shown: the
        // rotation is over once the last step is on the screen, and the
        // heading-up map follows the car directly again from the next tick
        // (which lands on the rotation's target while the heading holds).
        if (g_pstLocMapTurn->bRotating == 1 && g_pstLocMapTurn->lStep > g_pstLocMapTurn->lSteps) {
            g_pstLocMapTurn->bRotating = 0;
        }
    }
    // The halo pulses with a route and stands still without one.
    if (!route) {
        e.lHaloFrame = 0;
        e.ulHaloTick = now;
    }
    const int32_t f = e.lHaloFrame;
    tagGGIATTR attr = ele_Attr(true);
    attr.stWords.nTintMode = 1;
    attr.stWords.stTintColor = {255, 255, 255,
                                static_cast<uint8_t>((GMAPELE_HALO_FRAMES - f) * 255 / GMAPELE_HALO_FRAMES)};
    ele_DrawOnPlane(&attr, halo, scene, heading, static_cast<float>(f + 1) / GMAPELE_HALO_FRAMES * 2.0f);
    if (route && now - e.ulHaloTick > GMAPELE_HALO_STEP_MS - 1) {
        e.ulHaloTick = now;
        e.lHaloFrame = (f + 1) % GMAPELE_HALO_FRAMES;
    }
    // The model of the car's state.
    const int32_t kind = demo ? GMAPELE_MODEL_DEMO : (ele_FixValid() ? GMAPELE_MODEL_FIX : GMAPELE_MODEL_NOFIX);
    const tagGBITMAP *model = Picture(GMAPELE_PIC_MODEL_BASE + static_cast<uint32_t>(kind));
    if (model == nullptr) {
        return 0;
    }
    if (e.lCarModelSize < 1) {
        const tagGRECT *layout = ele_Layout(model, 0);
        e.lCarModelSize = layout != nullptr && layout->left > 0 ? layout->left : kDefaultModelSize;
    }
    tagGGIMODELOBJ one;
    std::memset(&one, 0, sizeof(one));
    one.anKey[2] = kind;
    one.nX = static_cast<int32_t>(scene.left);
    one.nZ = static_cast<int32_t>(scene.top);
    one.nY = 0;   // the car record carries no height: the car stands on the map plane
    one.nAngle1 = -course;
    one.nScale = e.lCarModelSize;
    // The car is a symbol: the same size on the screen at every scale.
    tagGGIATTR modelAttr = ele_Attr(true);
    modelAttr.eDrawMode = GGI_DRAW_3D;
    modelAttr.stWords.nScaleMode = kModelScreenSized;
    GGI_DrawModels(&modelAttr, &one, 1);
    ele_SeedCarSmoothing(obj, car);
    return MAPELE_DrawGpsDir(mapObj);
}

int32_t MAPELE_DrawCar(void *mapObj, const tagGMAPCARINFO *car, int32_t count)
{
    if (car == nullptr || count < 1 || car->afScreen[0] < 0.0f || car->afScreen[1] < 0.0f ||
        g_pstViewData == nullptr || g_pstElements == nullptr) {
        return 0;
    }
    if (MAPPARAM_GetVMMapParam(kSlotShowCar) != 1 || g_pstViewData->eCurViewType == kViewPartTraffic ||
        ele_Target(true) == nullptr) {
        return 0;
    }
    void *obj = ObjectOrMain(mapObj);
    const int32_t bus = Param(G_MAP_BUS_MODE);
    if (bus == kBusWalk) {
        return MAPELE_DrawWalk(mapObj, car, count);
    }
    if (bus == kBusSeedOnly) {
        ele_SeedCarSmoothing(obj, car);
        return 0;
    }
    if (bus != 0) {
        return 0;
    }
    const float x = car->afScreen[0];
    const float y = car->afScreen[1];
    if (!(x > 0.0f) || !(y > 0.0f)) {
        return MAPELE_DrawGpsDir(mapObj);
    }
    uint32_t id = 0;
    int32_t angle = MAPPUB_GetMapCarID(mapObj, 0, car, &id, nullptr);
    if (ele_FrameViewMode() == GMAP_VIEWMODE_HEADUP && ele_FixValid()) {
        // While the heading-up map still turns, the car shows its heading
        // against the map's angle; once turned it points up.
        angle = ele_MapTurning() ? ele_PictureAngle(static_cast<int32_t>(car->fDirection) - g_pstLocMapTurn->lMapAngle)
                                 : 0;
    }
    tagGBITMAP *picture = Picture(id);
    if (picture == nullptr) {
        return 0;
    }
    if (obj == MAPDATA_GetMainObject() && ele_InSky(y, picture)) {
        return 0;
    }
    const bool zoomObject = g_pstViewData->apMapObj[kZoomSlot] != nullptr && obj == g_pstViewData->apMapObj[kZoomSlot];
    if (g_pstPub != nullptr && g_pstPub->stState.bCarYSmoothing != 0) {
        if (!zoomObject) {
            MAPELE_CalAnimatedCarAngle(&angle);
        }
    } else {
        ele_SeedCarSmoothing(obj, car);
    }
    tagGGIATTR attr = ele_Attr(true);
    if (OpenGL()) {
        tagGFRECT dst;
        if (ele_ScenePoint(obj, car->stCoord, &dst)) {
            ele_DrawOnPlane(&attr, picture, dst, ele_PlaneHeading(car) - 90);
        }
    } else {
        tagGBITMAP *turned = ele_Rotate(picture, angle);
        const tagGFRECT dst = ele_Centred(x, y, turned);
        GGI_DrawBitmap(&attr, turned, &dst, nullptr, 1);
    }
    return MAPELE_DrawGpsDir(mapObj);
}

int32_t MAPELE_DrawWalk(void *mapObj, const tagGMAPCARINFO *car, int32_t count)
{
    if (car == nullptr || count < 1 || car->stCoord.x < 0 || car->stCoord.y < 0 || g_pstElements == nullptr) {
        return 0;
    }
    void *obj = ObjectOrMain(mapObj);
    tagGBITMAP *figure = Picture(ele_FixValid() ? GMAPELE_PIC_WALK_FIX : GMAPELE_PIC_WALK_NOFIX);
    tagGBITMAP *arrow = Picture(GMAPELE_PIC_WALK_ARROW);
    int32_t angle = ele_FrameViewMode() == GMAP_VIEWMODE_NORTHUP
                        ? ele_PictureAngle(static_cast<int32_t>(car->fDirection))
                        : 0;
    const bool zoomObject = g_pstViewData != nullptr && g_pstViewData->apMapObj[kZoomSlot] != nullptr &&
                            obj == g_pstViewData->apMapObj[kZoomSlot];
    if (g_pstPub != nullptr && g_pstPub->stState.bCarYSmoothing != 0) {
        if (!zoomObject) {
            MAPELE_CalAnimatedCarAngle(&angle);
        }
    } else {
        ele_SeedCarSmoothing(obj, car);
    }
    if (car->afScreen[0] < 0.0f || figure == nullptr) {
        return 0;
    }
    tagGGIATTR attr = ele_Attr(true);
    if (arrow != nullptr) {
        if (OpenGL()) {
            tagGFRECT dst;
            if (ele_ScenePoint(obj, car->stCoord, &dst)) {
                ele_DrawOnPlane(&attr, arrow, dst, ele_PlaneHeading(car) - 90);
            }
        } else {
            tagGBITMAP *turned = ele_Rotate(arrow, angle);
            const tagGFRECT dst = ele_Centred(car->afScreen[0], car->afScreen[1], turned);
            GGI_DrawBitmap(&attr, turned, &dst, nullptr, 1);
        }
    }
    tagGGIATTR figureAttr = ele_Attr(true);
    const tagGFRECT dst = ele_Centred(car->afScreen[0], car->afScreen[1], figure);
    GGI_DrawBitmap(&figureAttr, figure, &dst, nullptr, 1);
    return 0;
}

int32_t MAPELE_CalAnimatedCarAngle(int32_t *angle)
{
    if (angle == nullptr || g_pstElements == nullptr) {
        return 0;
    }
    tagGMAPELEMENTS &e = *g_pstElements;
    const int32_t a = *angle;
    const int32_t m = ele_FrameViewMode();
    const bool r = e.bAnimIncreasing != 0;
    const int32_t k = e.lAnimTargetMode;
    const int32_t s = e.lAnimSteps > 0 ? e.lAnimSteps : 1;
    const int32_t screen = g_pstPub != nullptr ? g_pstPub->stState.lCarScreenAngle : 0;
    int32_t &p = e.lAnimCarAngle;
    int32_t base = 0;
    if (m == GMAP_VIEWMODE_NORTHUP) {
        if (r) {
            base = std::min(p + a / s, 360);
        } else {
            if (p == 0) {
                p = 360;
            }
            base = std::max(p - (360 - a) / s, 0);
        }
    }
    const int32_t towardE = r ? std::min(p + (360 - screen) / s, 360) : std::max(p - screen / s, 0);
    int32_t result = base;
    if (k == 0 || k == 3) {
        if (m == GMAP_VIEWMODE_HEADUP) {
            result = (r && screen == 0 && p == 0) ? 360 : towardE;
        }
    } else if (k == 1) {
        if (m == GMAP_VIEWMODE_3D) {
            result = towardE;
        }
    } else if (k == 2) {
        if ((m == GMAP_VIEWMODE_3D && e.bAnimSecondDone == 0) || (m == GMAP_VIEWMODE_HEADUP && e.bAnimFirstDone == 0)) {
            result = towardE;
        }
    }
    p = result;
    *angle = result;
    return 0;
}

/* ---- GPS arrows ------------------------------------------------------------------------------ */

int32_t MAPELE_DrawGpsDir_Sub(tagGGIATTR *attr, uint32_t pictureId, int32_t angle, float x, float y)
{
    tagGBITMAP *picture = Picture(pictureId);
    if (attr == nullptr || picture == nullptr) {
        return 0;
    }
    tagGBITMAP *turned = ele_Rotate(picture, angle);
    if (g_pstViewData != nullptr && g_pstViewData->eCurViewType == GMAPVIEW_TYPE_MAIN && ele_InSky(y, turned)) {
        return 0;
    }
    const tagGFRECT dst = ele_Centred(x, y, turned);
    GGI_DrawBitmap(attr, turned, &dst, nullptr, 1);
    return 0;
}

int32_t MAPELE_DrawGpsDir(void *mapObj)
{
    if ((VMMID_GetDiagnoseMask() & kDiagnoseGpsArrows) == 0 && Param(G_MAP_SHOW_GPSDIR) != 1) {
        return 0;
    }
    if (g_pstViewData == nullptr || g_pstViewData->eCurViewType != GMAPVIEW_TYPE_MAIN || !ele_FixValid()) {
        return 0;
    }
    void *obj = ObjectOrMain(mapObj);
    tagGGIATTR attr = ele_Attr(true);
    const struct {
        void (*read)(tagGGPSINFOEX *);
        uint32_t picture;
        bool skipZero;
    } kFixes[] = {{LOC_GetOrigianlGpsInfo, GMAPELE_PIC_GPS_PARSED, false},
                  {LOC_GetOrigianlGpsInfoEx, GMAPELE_PIC_GPS_PLATFORM, true}};
    for (const auto &one : kFixes) {
        tagGGPSINFOEX fix;
        std::memset(&fix, 0, sizeof(fix));
        one.read(&fix);
        if (one.skipZero && (fix.lLongitude == 0 || fix.lLatitude == 0)) {
            continue;
        }
        const int32_t course = static_cast<int32_t>(fix.dCourse);
        const int32_t angle = MAPPUB_GetIndexFromAngle(((course + 270) % 360 + 360) % 360);
        int32_t x = fix.lLongitude;
        int32_t y = fix.lLatitude;
        float sx = 0.0f;
        float sy = 0.0f;
        if (MEK_GRA_ConvertCoord(obj, kToScreen, &x, &y, &sx, &sy) == 0) {
            MAPELE_DrawGpsDir_Sub(&attr, one.picture, angle, sx, sy);
        }
    }
    return 0;
}

/* ---- Compass ---------------------------------------------------------------------------------- */

namespace {

// Ring and pointer: at the car's scene point under OpenGL, else centred on the
// car's screen point (half sizes rounded down).
void ele_DrawCompassPicture(void *obj, const tagGMAPCARINFO *car, tagGBITMAP *picture, int32_t angle)
{
    tagGGIATTR attr = ele_Attr(false);
    if (OpenGL()) {
        tagGFRECT dst;
        if (ele_ScenePoint(obj, car->stCoord, &dst)) {
            ele_DrawOnPlane(&attr, picture, dst, angle);
        }
        return;
    }
    tagGBITMAP *shown = angle % 360 != 0 ? ele_Rotate(picture, angle) : picture;
    const float left = car->afScreen[0] - static_cast<float>(shown->nWidth >> 1);
    const float top = car->afScreen[1] - static_cast<float>(shown->nHeight >> 1);
    const tagGFRECT dst = {left, top, left + static_cast<float>(shown->nWidth), top + static_cast<float>(shown->nHeight)};
    GGI_DrawBitmap(&attr, shown, &dst, nullptr, 1);
}

}  // namespace

int32_t MAPELE_DrawCompassElements(void *mapObj, const tagGMAPCARINFO *car)
{
    if (car == nullptr || Param(G_MAP_SHOW_COMPASS) <= 0 || !(car->afScreen[0] > 0.0f) ||
        !(car->afScreen[1] > 0.0f)) {
        return 0;
    }
    MAPELE_DrawCompass(mapObj, car);
    MAPELE_DrawCompassBall(mapObj, car);
    return 0;
}

int32_t MAPELE_DrawCompass(void *mapObj, const tagGMAPCARINFO *car)
{
    tagGBITMAP *ring = Picture(GMAPELE_PIC_COMPASS);
    const tagGMAPVIEWFRAME *f = ele_Frame();
    if (car == nullptr || ring == nullptr || f == nullptr) {
        return 0;
    }
    int32_t angle = 0;
    if (!OpenGL()) {
        angle = static_cast<int32_t>(f->stObjInfo.fMapAngle);
        if (angle > 359) {
            angle %= 360;
        }
        if (angle < 0) {
            angle = angle % 360 + 360;
        }
    }
    ele_DrawCompassPicture(ObjectOrMain(mapObj), car, ring, angle);
    return 0;
}

int32_t MAPELE_DrawCompassBall(void *mapObj, const tagGMAPCARINFO *car)
{
    tagGBITMAP *ball = Picture(GMAPELE_PIC_COMPASS_BALL);
    if (car == nullptr || ball == nullptr || g_pstViewData == nullptr || g_pstViewData->lRouteCount <= 0) {
        return 0;
    }
    tagGPOI journey[kJourneyRows];
    std::memset(journey, 0, sizeof(journey));
    if (MAPGUD_GetJnyPointForDraw(journey, 0) != 0) {
        return 0;
    }
    const tagGCOORD dest = journey[kDestinationRow].stCoord;
    if (dest.x <= 0 || dest.y <= 0) {
        return 0;
    }
    void *obj = ObjectOrMain(mapObj);
    const float a = OpenGL() ? MEK_GRA_CalcDir(car->stCoord.x, car->stCoord.y, dest.x, dest.y)
                             : MEK_GRA_CalcScreenAngle(obj, car->stCoord.x, car->stCoord.y, 0, dest.x, dest.y, 0);
    ele_DrawCompassPicture(obj, car, ball, static_cast<int32_t>(a));
    return 0;
}

/* ---- Cursor ----------------------------------------------------------------------------------- */

int32_t MAPELE_DrawCursor(void *mapObj)
{
    if (g_pstPub == nullptr || g_pstPub->stState.bOverview == 1 || g_pstViewData == nullptr) {
        return 0;
    }
    void *obj = ObjectOrMain(mapObj);
    tagGMAPOBJINFO info;
    if (obj == nullptr || MEK_GRA_GetMapObjInfo(obj, &info) != 0) {
        return 0;
    }
    int32_t cx = info.nCenterX;
    int32_t cy = info.nCenterY;
    float x = 0.0f;
    float y = 0.0f;
    if (MEK_GRA_ConvertCoord(obj, kToScreen, &cx, &cy, &x, &y) != 0) {
        return 0;
    }
    if (MAPPARAM_GetMapViewMoveStatus(obj) != 1 || Param(G_MAP_SHOW_CURSOR) == 0) {
        return 0;
    }
    const tagGMAPVIEWFRAME &f = g_pstViewData->stFrame;
    const int32_t twoMode = MAPPUB_Is2Mode();
    const bool pitched = (f.eFrameViewMode == GMAP_VIEWMODE_3D && twoMode == 0) ||
                         (f.eEffViewMode == GMAP_VIEWMODE_3D && twoMode == 1);
    tagGBITMAP *cursor = Picture(pitched ? GMAPELE_PIC_CURSOR_PITCHED : GMAPELE_PIC_CURSOR);
    if (cursor == nullptr) {
        return 0;
    }
    tagGGIATTR attr = ele_Attr(false);
    const tagGFRECT dst = ele_Centred(x, y, cursor);
    GGI_DrawBitmap(&attr, cursor, &dst, nullptr, 1);
    // The distance from the car to the centre.
    tagGMAPCARINFO car;
    if (MAPPUB_GetCarInfoEx(obj, &car) != 0) {
        return 0;
    }
    const int32_t d = MEK_MATH_CalcDist(car.stCoord.x, car.stCoord.y, info.nCenterX, info.nCenterY);
    char text[32];
    if (d < kKilometreFrom) {
        std::snprintf(text, sizeof(text), "%ldm", static_cast<long>(d));
    } else {
        std::snprintf(text, sizeof(text), "%0.1fkm", static_cast<double>(d) / 1000.0);
    }
    GCHAR units[32];
    int32_t n = 0;
    for (; text[n] != '\0' && n < 31; ++n) {
        units[n] = static_cast<GCHAR>(static_cast<unsigned char>(text[n]));
    }
    units[n] = 0;
    tagGGIATTR textAttr = ele_Attr(false);
    const int32_t font = ele_FontSize(kKeyCursorLabel, kCursorFontDefault);
    ele_TextStyle(&textAttr, kKeyCursorLabel, font, THEME_GetLineWidth(kKeyCursorOutline, 0));
    const float tw = static_cast<float>(ele_TextWidth(&textAttr, units, n));
    float tx = 0.0f;
    float ty = 0.0f;
    const tagGRECT *offset = cursor->nRectCount >= 3 ? ele_Layout(cursor, GMAPELE_LAYOUT_CURSOR_LABEL) : nullptr;
    if (offset != nullptr) {
        tx = x + tw / 2.0f + static_cast<float>(offset->left);
        ty = y + static_cast<float>(offset->top) + static_cast<float>(font) / 2.0f;
    } else {
        const float left = x + static_cast<float>(cursor->nWidth) / 2.0f + kLabelGap;
        tx = left + tw / 2.0f;
        ty = ((y - kLabelAbove) + (y + kLabelBelow)) / 2.0f;
    }
    ele_DrawLine(&textAttr, units, n, tx, ty);
    return 0;
}

int32_t MAPELE_DrawCursor_Model(void *mapObj)
{
    if (g_pstElements == nullptr || !OpenGL() || MAPPARAM_GetMapViewMoveStatus(ObjectOrMain(mapObj)) != 1) {
        if (g_pstElements != nullptr) {
            g_pstElements->bCursorModelDrawn = 0;
        }
        return 0;
    }
    tagGMAPELEMENTS &e = *g_pstElements;
    const tagGBITMAP *model = Picture(GMAPELE_PIC_CURSOR_MODEL);
    if (model == nullptr || e.bCursorModelDrawn == 1) {
        return 0;
    }
    if (e.lCursorModelSize < 1) {
        const tagGRECT *layout = ele_Layout(model, 0);
        e.lCursorModelSize = layout != nullptr && layout->left > 0 ? layout->left : kDefaultModelSize;
    }
    tagGGIMODELOBJ one;
    std::memset(&one, 0, sizeof(one));
    one.anKey[2] = GMAPELE_MODEL_CURSOR;
    one.nScale = e.lCursorModelSize;
    tagGGIATTR attr = ele_Attr(false);
    attr.eDrawMode = GGI_DRAW_3D;
    GGI_DrawModels(&attr, &one, 1);
    e.bCursorModelDrawn = 1;
    return 0;
}

int32_t MAPELE_DrawSkyBox(void)
{
    tagGGIMODELOBJ one;
    std::memset(&one, 0, sizeof(one));
    one.anKey[2] = GMAPELE_MODEL_SKYBOX;
    tagGGIATTR attr = ele_Attr(false);
    attr.eDrawMode = GGI_DRAW_3D;
    GGI_DrawModels(&attr, &one, 1);
    return 0;
}

/* ---- Lines to the centre and the destination ------------------------------------------------ */

int32_t MAPELE_DrawLineToMapCenter(void *mapObj)
{
    if (g_pstPub == nullptr || g_pstPub->stState.bOverview == 1 || Param(G_MAP_PLAIN_MODE) == 1 ||
        Param(G_MAP_SHOW_CURSOR) == 0) {
        return 0;
    }
    void *obj = ObjectOrMain(mapObj);
    tagGMAPOBJINFO info;
    tagGMAPCARINFO car;
    if (obj == nullptr || MAPPARAM_GetMapViewMoveStatus(obj) != 1 || MEK_GRA_GetMapObjInfo(obj, &info) != 0 ||
        MAPPUB_GetCarInfoEx(obj, &car) != 0) {
        return 0;
    }
    ele_DrawTargetLine(obj, car.stCoord, {info.nCenterX, info.nCenterY}, kKeyLineToCentre, false);
    return 0;
}

int32_t MAPELE_DrawLineToDest(void *mapObj)
{
    if (Param(G_MAP_PLAIN_MODE) == 1 || Param(G_GUIDE_HAS_ROUTE) == 0) {
        return 0;
    }
    tagGPOI journey[kJourneyRows];
    std::memset(journey, 0, sizeof(journey));
    if (MAPGUD_GetJnyPointForDraw(journey, 0) != 0) {
        return 0;
    }
    const tagGCOORD dest = journey[kDestinationRow].stCoord;
    void *obj = ObjectOrMain(mapObj);
    tagGMAPCARINFO car;
    if (dest.x < 0 || dest.y < 0 || obj == nullptr || MAPPUB_GetCarInfoEx(obj, &car) != 0) {
        return 0;
    }
    ele_DrawTargetLine(obj, car.stCoord, dest, kKeyLineToDest, true);
    return 0;
}

/* ---- Sky -------------------------------------------------------------------------------------- */

int32_t MAPELE_DrawSky(void *mapObj)
{
    (void)mapObj;
    const tagGMAPVIEWFRAME *f = ele_Frame();
    if (f == nullptr || f->stObjInfo.nHorizonRow <= 0) {
        return 0;
    }
    uint32_t id = 0;
    if (f->lPaletteMode == 0) {
        id = GMAPELE_PIC_SKY_DAY;
    } else if (f->lPaletteMode == 1) {
        id = GMAPELE_PIC_SKY_NIGHT;
    } else {
        return 0;
    }
    tagGBITMAP *sky = Picture(id);
    if (sky == nullptr) {
        return 0;
    }
    tagGGIATTR attr = ele_Attr(false);
    const int32_t s = f->stObjInfo.nHorizonRow;
    const int32_t h = sky->nHeight;
    const int32_t width = g_pstViewData->pstFrameBuffer != nullptr ? g_pstViewData->pstFrameBuffer->nWidth
                                                                   : f->lViewWidth;
    const tagGFRECT dst = {0.0f, 0.0f, static_cast<float>(width), static_cast<float>(std::min(h, s))};
    const tagGRECT src = {0, std::max(h - s, 0), sky->nWidth, h};
    GGI_DrawBitmap(&attr, sky, &dst, &src, 1);
    return 0;
}

/* ---- View point ------------------------------------------------------------------------------- */

namespace {

// The bubble's rectangle over a view point, or false when the point is not on
// the screen.
bool ele_BubbleRect(void *obj, const tagGPOI *point, const tagGBITMAP *bubble, tagGFRECT *out)
{
    int32_t x = point->stCoord.x;
    int32_t y = point->stCoord.y;
    float sx = 0.0f;
    float sy = 0.0f;
    if (MEK_GRA_ConvertCoord(obj, kToScreen, &x, &y, &sx, &sy) != 0) {
        return false;
    }
    const tagGRECT *anchor = ele_Layout(bubble, GMAPELE_LAYOUT_BUBBLE_ANCHOR);
    const float a = anchor != nullptr ? static_cast<float>(anchor->left - anchor->right) : 0.0f;
    const float left = a + sx - static_cast<float>(bubble->nWidth) / 2.0f;
    *out = {left, sy - static_cast<float>(bubble->nHeight), left + static_cast<float>(bubble->nWidth), sy};
    return true;
}

bool ele_ViewPointShown(const tagGPOI *point, int32_t count)
{
    return g_pstElements != nullptr && g_pstElements->bViewPoint == 1 && point != nullptr &&
           point->stCoord.x > 0 && point->stCoord.y > 0 && count >= 0;
}

}  // namespace

int32_t MAPELE_DrawViewPoint(void *mapObj)
{
    if (g_pstElements == nullptr) {
        return 0;
    }
    const tagGPOI *point = &g_pstElements->stViewPoint;
    if (!ele_ViewPointShown(point, 1)) {
        return 0;
    }
    MAPELE_DrawViewPointImage(mapObj, point, 1);
    MAPELE_DrawViewPointName(mapObj, point, 1);
    return 0;
}

int32_t MAPELE_DrawViewPointImage(void *mapObj, const tagGPOI *point, int32_t count)
{
    tagGBITMAP *bubble = Picture(GMAPELE_PIC_BUBBLE);
    tagGFRECT dst;
    if (!ele_ViewPointShown(point, count) || bubble == nullptr ||
        !ele_BubbleRect(ObjectOrMain(mapObj), point, bubble, &dst)) {
        return 0;
    }
    tagGGIATTR attr = ele_Attr(false);
    GGI_DrawBitmap(&attr, bubble, &dst, nullptr, 1);
    return 0;
}

void MAPELE_WrapName(tagGGIATTR *attr, const GCHAR *text, int32_t count, int32_t width, int32_t height,
                     int32_t fontSize, tagGMAPELELINES *out)
{
    if (out == nullptr) {
        return;
    }
    std::memset(out, 0, sizeof(*out));
    if (text == nullptr || count <= 0 || fontSize < 1 || width < 1) {
        return;
    }
    const int32_t fit = std::min(height / fontSize, static_cast<int32_t>(GMAPELE_MAX_LINES));
    if (fit < 1) {
        return;
    }
    // Lines as the box's width breaks them (one more than fit tells that
    // the name is too long).
    int32_t starts[GMAPELE_MAX_LINES + 1];
    int32_t lengths[GMAPELE_MAX_LINES + 1];
    int32_t lines = 0;
    bool cjk = false;
    for (int32_t i = 0; i < count; ++i) {
        cjk = cjk || ele_IsCjk(text[i]);
    }
    // Breaks by characters: a new line at the unit that makes the sum reach W.
    auto byCharacters = [&](int32_t from, int32_t to) {
        int32_t s = from;
        int32_t sum = 0;
        for (int32_t i = from; i < to && lines <= fit; ++i) {
            const int32_t w = GGI_GetTextPixelSize(attr, &text[i], 1);
            if (i > s && sum + w >= width) {
                starts[lines] = s;
                lengths[lines++] = i - s;
                s = i;
                sum = 0;
            }
            sum += w;
        }
        if (s < to && lines <= fit) {
            starts[lines] = s;
            lengths[lines++] = to - s;
        }
    };
    if (ele_TextWidth(attr, text, count) <= width) {
        starts[0] = 0;
        lengths[0] = count;
        lines = 1;
    } else if (cjk) {
        byCharacters(0, count);
    } else {
        int32_t s = 0;
        while (s < count && lines <= fit) {
            if (ele_TextWidth(attr, &text[s], count - s) <= width) {
                starts[lines] = s;
                lengths[lines++] = count - s;
                break;
            }
            // The last break candidate whose text before it still fits.
            int32_t end = -1;
            for (int32_t p = s + 1; p < count; ++p) {
                const GCHAR c = text[p];
                const bool candidate = ele_IsBlank(c) || c == u'(' || (c == u')' && p != count - 1);
                if (!candidate) {
                    continue;
                }
                if (ele_TextWidth(attr, &text[s], p - s) > width) {
                    break;
                }
                end = p;
            }
            if (end < 0) {
                // A word wider than the box: broken by characters so that it stays inside.
                int32_t next = s + 1;
                while (next < count && !ele_IsBlank(text[next]) && text[next] != u'(' && text[next] != u')') {
                    ++next;
                }
                const int32_t before = lines;
                byCharacters(s, next);
                if (lines == before) {
                    break;
                }
                s = next;
            } else {
                starts[lines] = s;
                lengths[lines++] = end - s;
                s = end;
            }
            while (s < count && ele_IsBlank(text[s])) {
                ++s;
            }
        }
    }
    out->lCount = std::min(lines, fit);
    for (int32_t i = 0; i < out->lCount; ++i) {
        out->alStart[i] = starts[i];
        out->alLength[i] = lengths[i];
    }
    if (lines > fit) {
        // The last line that fits ends in "...".
        static const GCHAR kDots[] = {u'.', u'.', u'.'};
        const int32_t room = width - ele_TextWidth(attr, kDots, 3);
        const int32_t last = out->lCount - 1;
        int32_t keep = 0;
        int32_t sum = 0;
        for (int32_t i = 0; i < out->alLength[last]; ++i) {
            sum += GGI_GetTextPixelSize(attr, &text[out->alStart[last] + i], 1);
            if (sum > room) {
                break;
            }
            keep = i + 1;
        }
        out->alLength[last] = keep;
        out->bEllipsis = 1;
    }
}

int32_t MAPELE_DrawViewPointName(void *mapObj, const tagGPOI *point, int32_t count)
{
    tagGBITMAP *bubble = Picture(GMAPELE_PIC_BUBBLE);
    const tagGRECT *box = ele_Layout(bubble, GMAPELE_LAYOUT_BUBBLE_BOX);
    tagGFRECT rect;
    if (!ele_ViewPointShown(point, count) || box == nullptr ||
        !ele_BubbleRect(ObjectOrMain(mapObj), point, bubble, &rect)) {
        return 0;
    }
    GCHAR name[GMAPELE_NAME_UNITS];
    int32_t n = 0;
    while (n < GMAPELE_NAME_UNITS - 1 && g_pstElements->szViewPointName[n] != 0) {
        ++n;
    }
    MAPPUB_ConvFullToHalf(name, g_pstElements->szViewPointName, n);
    name[n] = 0;
    tagGGIATTR attr = ele_Attr(false);
    const int32_t font = ele_FontSize(kKeyViewPointName, kNameFontDefault);
    ele_TextStyle(&attr, kKeyViewPointName, font, 0);
    const int32_t w = box->right - box->left;
    const int32_t h = box->bottom - box->top;
    tagGMAPELELINES lines;
    MAPELE_WrapName(&attr, name, n, w, h, font, &lines);
    if (lines.lCount < 1) {
        return 0;
    }
    const float boxLeft = rect.left + static_cast<float>(box->left);
    const float boxTop = rect.top + static_cast<float>(box->top);
    const int32_t g = (h - lines.lCount * font) / (2 * lines.lCount);
    for (int32_t k = 0; k < lines.lCount; ++k) {
        GCHAR line[GMAPELE_NAME_UNITS + 3];
        int32_t len = lines.alLength[k];
        std::memcpy(line, &name[lines.alStart[k]], sizeof(GCHAR) * static_cast<size_t>(len));
        if (lines.bEllipsis == 1 && k == lines.lCount - 1) {
            line[len++] = u'.';
            line[len++] = u'.';
            line[len++] = u'.';
        }
        const float top = boxTop + static_cast<float>(g + k * (font + 2 * g));
        ele_DrawLine(&attr, line, len, boxLeft + static_cast<float>(w) / 2.0f, top + static_cast<float>(font) / 2.0f);
    }
    return 0;
}

/* ---- User elements ------------------------------------------------------------------------------ */

int32_t MAPELE_DrawUserElement(void *mapObj)
{
    (void)mapObj;
    if (g_pGetElement == nullptr) {
        return 0;
    }
    void *list = nullptr;
    int32_t count = 0;
    g_pGetElement(&list, &count);
    const auto *elements = static_cast<const _GCUSTOMELEMENT *>(list);
    if (elements == nullptr || count < 1) {
        return 0;
    }
    // All or nothing: one element without pixels suppresses every element.
    for (int32_t i = 0; i < count; ++i) {
        if (elements[i].pImage == nullptr || elements[i].pImage->pPixels == nullptr) {
            return 0;
        }
    }
    // The distinct picture ids in order of first appearance and their counts.
    struct Group {
        int32_t id;
        int32_t first;
        int32_t count;
    };
    auto *groups = static_cast<Group *>(Map_RanMEM_Malloc(static_cast<int32_t>(sizeof(Group)) * count));
    if (groups == nullptr) {
        return 0;
    }
    int32_t groupCount = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t id = elements[i].pImage->nID;
        int32_t g = 0;
        while (g < groupCount && groups[g].id != id) {
            ++g;
        }
        if (g == groupCount) {
            groups[groupCount++] = {id, i, 0};
        }
        ++groups[g].count;
    }
    tagGGIATTR attr = ele_Attr(false);
    for (int32_t g = 0; g < groupCount; ++g) {
        auto *rects = static_cast<tagGFRECT *>(Map_RanMEM_Malloc(static_cast<int32_t>(sizeof(tagGFRECT)) * groups[g].count));
        if (rects == nullptr) {
            break;
        }
        int32_t n = 0;
        for (int32_t i = groups[g].first; i < count && n < groups[g].count; ++i) {
            const tagGBITMAP *image = elements[i].pImage;
            if (image->nID != groups[g].id) {
                continue;
            }
            const float left = static_cast<float>(elements[i].x - (image->nWidth >> 1));
            const float top = static_cast<float>(elements[i].y - (image->nHeight >> 1));
            rects[n++] = {left, top, left + static_cast<float>(image->nWidth), top + static_cast<float>(image->nHeight)};
        }
        const tagGBITMAP *image = elements[groups[g].first].pImage;
        const tagGBITMAP *cached = GGI_GenBitmap(image, 0);
        GGI_DrawBitmap(&attr, cached != nullptr ? cached : image, rects, nullptr, n);
        Map_RanMEM_Free(rects);
    }
    Map_RanMEM_Free(groups);
    return 0;
}

/* ---- Accuracy circle ----------------------------------------------------------------------------- */

int32_t MAPELE_DrawPositioningAccuracy(void *mapObj, const tagGRGBA *fill, const tagGRGBA *border, float radius,
                                       int32_t count)
{
    if (!(radius >= kMinRadius) || fill == nullptr || border == nullptr || !OpenGL()) {
        return 0;
    }
    void *obj = ObjectOrMain(mapObj);
    tagGMAPCARINFO car;
    tagGMAPOBJINFO info;
    if (obj == nullptr || MAPPUB_GetCarInfoEx(obj, &car) != 0 || MEK_GRA_GetMapObjInfo(obj, &info) != 0) {
        return -1;
    }
    tagGGICIRCLEOBJ circle;
    std::memset(&circle, 0, sizeof(circle));
    tagGGIATTR attr = ele_Attr(false);
    if (std::fabs(info.fPitchAngle - kStraightDown) <= kMinRadius) {
        if (!(car.afScreen[0] > 0.0f) || !(car.afScreen[1] > 0.0f)) {
            return -1;
        }
        circle.nX = static_cast<int32_t>(car.afScreen[0]);
        circle.nY = static_cast<int32_t>(car.afScreen[1]);
    } else {
        int32_t x = car.stCoord.x;
        int32_t y = car.stCoord.y;
        float sx = 0.0f;
        float sy = 0.0f;
        if (MEK_GRA_ConvertCoord(obj, kToScreen, &x, &y, &sx, &sy) != 0) {
            return kNoScreenPoint;
        }
        tagGFRECT scene;
        if (!ele_ScenePoint(obj, car.stCoord, &scene)) {
            return -1;
        }
        circle.nX = static_cast<int32_t>(scene.left);
        circle.nY = static_cast<int32_t>(scene.top);
        attr.eDrawMode = GGI_DRAW_3D;
    }
    circle.fRadius = radius;
    std::memcpy(&circle.unFillColor, fill, sizeof(circle.unFillColor));
    attr.stPolygon.stFillColor = *fill;
    attr.stLine.stColor = *border;
    attr.stLine.nWidth = kAccuracyBorderWidth;
    // Only one circle record exists: a count above 1 draws that one circle
    // (handing the count on would read past the record); 0 or less none.
    if (count > 0) {
        GGI_DrawScopeCircle(&attr, &circle, 1);
    }
    return 0;
}
