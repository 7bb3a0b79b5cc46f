/*
 * Camera set-up and view area of a map object (see camera.h).
 *
 * Callers: the view-state operations (mapobj.cpp, pitch.cpp) after every
 * change. The side plane is measured in screen pixels: the camera at the
 * origin, the screen at x = F, the bottom screen row at y = -H/2. Distances
 * along it are taken in 16.16 fixed point like the dependency's camera, the
 * rest in double precision; the 3D matrices are floats.
 */
#include "Engine/map/scene/camera.h"

#include "Engine/frame/base/gnumeric.h"
#include "Engine/map/scene/gfixed.h"
#include "Engine/map/scene/pitch.h"
#include "Engine/map/scene/transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;
/* The camera's field of view in 1/256 turns, and its half. */
constexpr double kFieldOfView = 42.0;
// The half angle as a whole number of 1/256 turns, because scene_Tan21 passes it through
// gfix_itofix. It has to stay half of kFieldOfView, or the side plane and the camera matrix would
// see different screen heights.
constexpr int32_t kHalfFieldOfView = 21;
/* A top ray this close to the horizon is lowered so that it meets the ground. */
constexpr double kHorizonMargin = 0.02;
constexpr double kHorizonLower = 1.009;
/* Rows the far edge of a cut or lowered view is moved down by. */
constexpr int32_t kHorizonRowOffset = 18;
/* The first-person horizon lies this far below the projected far ground. */
constexpr int32_t kFirstPersonHorizonOffset = 25;
/* Depth and far share of the first-person view. */
constexpr double kFirstPersonDepth = 8500.0;
constexpr double kFirstPersonFarShare = 0.95;
/* Show heights below the last threshold. */
constexpr int32_t kDefaultShowHeight = 8000;
constexpr int32_t kDefaultShowHeightPortrait = 5000;
/* Screen heights the far plane and show heights are made for. */
constexpr double kPortraitBaseHeight = 800.0;
constexpr double kLandscapeBaseHeight = 480.0;
/* Far plane of the projection before the height adjustment. */
constexpr float kFarPlane = 30000.0f;
/* The camera of a car-following view stands at this height for no change. */
constexpr float kCameraBaseHeight = 300.0f;
constexpr double kLineTolerance = 0.000001;
/* Degrees and radians as the camera placement takes them. */
constexpr double kDegreesPerRadian = 57.2957804904429;
constexpr double kRadiansPerDegree = 0.01745329222222;
constexpr float kCameraYaw = 3.1415925f;
/* Near and far size ratios are kept within these. */
constexpr float kMaxNearRate = 2.0f;
constexpr float kMinFarRate = 0.6f;
/* WGS-84 ellipsoid. */
constexpr double kEarthA = 6378137.0;
constexpr double kEarthE2 = 0.00669437999013;
constexpr double kLatitudeStep = 0.0000001;
constexpr int kLatitudeIterations = 100;

/* Set while the first-person view ends: its rebuild keeps the restored
 * scale and pitch instead of starting the first-person set-up again. */
bool s_bLeavingFirstPerson = false;

// Scratch copy of the map object for Graph_SetNearFarRate. It is one buffer for all map objects,
// so two calls of that method must not overlap.
tagGMAPOBJ g_stTempMap;

// 16.16 fixed point holds magnitudes just under 32768 in steps of 1/65536, which bounds the
// side-plane lengths the two helpers below can measure.
gfixed Fix(double v) { return gfix_ftofix(v); }
double Hypot(double x, double y) { return gfix_fixtof(gfix_fixhypot(Fix(x), Fix(y))); }
double HypotDiff(double ax, double ay, double bx, double by)
{
    return gfix_fixtof(gfix_fixhypot(gfix_fixsub(Fix(ax), Fix(bx)), gfix_fixsub(Fix(ay), Fix(by))));
}

int32_t ScreenWidth(const tagGMAPOBJ *o) { return o->stScreenRect.right - o->stScreenRect.left; }
int32_t ScreenHeight(const tagGMAPOBJ *o) { return o->stScreenRect.bottom - o->stScreenRect.top; }

// Focal length in whole pixels: the distance at which the longer screen side fills the field of
// view. For 480 x 800 it is 800 / (2 * 0.566), about 706. Graph_GetTransfPoint uses the same
// formula without the truncation.
int32_t FocalInt(int32_t width, int32_t height)
{
    return static_cast<int32_t>(std::max(width, height) / (2.0 * scene_Tan21()));
}

/* The height adjustment of the show heights and the far plane. */
double AdjustRate(const tagGMAPOBJ *o)
{
    // Reads the height stored by Graph_GetTransfPoint, so that method must have run for the
    // current screen size. The rate never drops below 1: a portrait view 1600 high gives 2.0, one
    // 600 high gives 1.0.
    const double h = o->stTrap.dHeight;
    if (o->bPortrait) {
        return h > kPortraitBaseHeight ? h / kPortraitBaseHeight : 1.0;
    }
    return h > kLandscapeBaseHeight ? h / kLandscapeBaseHeight : 1.0;
}

/* afProj for the view (column-vector frustum, then transposed). */
void SetProjection(tagGMAPOBJ *o)
{
    const int32_t w = ScreenWidth(o);
    const int32_t h = ScreenHeight(o);
    const float k = static_cast<float>(o->dCenterRateX);
    const float near = 0.01f * static_cast<float>(FocalInt(w, h));
    const float far = kFarPlane * static_cast<float>(AdjustRate(o));
    // The window and the near plane are both 1/100 of their pixel sizes (screen size and focal
    // length), so the frustum opens at the same angles as the side plane. dCenterRateX is the
    // share of the width right of the map centre; splitting the width by it moves the vanishing
    // point to an off-centre map centre. It must be set before this runs.
    gra_matF_projection(o->afProj, 0.01f * w * k, -0.01f * w * (1.0f - k), -0.005f * h, 0.005f * h, near, far);
    gra_matF_transpose(o->afProj);
}

/* The view matrices from the camera transform c (row vectors). */
void SetViews(tagGMAPOBJ *o, const float *c)
{
    // With row vectors the leftmost matrix acts first: a map offset is turned, scaled to pixels
    // and then moved into camera space. afAxisView is built the same way with afAxis in place of
    // the map rotation.
    float t[16];
    gra_matF_x_matF(o->afRotate, o->afScale, t);
    gra_matF_x_matF(t, c, o->afView2);
    std::memcpy(o->afView, o->afView2, sizeof(o->afView));
    gra_matF_x_matF(o->afAxis, o->afScale, t);
    gra_matF_x_matF(t, c, o->afAxisView);
}

/* stIntProj's rows: T = (afAxis c) afProj. */
void SetIntProjection(tagGMAPOBJ *o, const float *c)
{
    float ac[16];
    float t[16];
    // afScale is left out here, so points for stIntProj are already in pixels, as 1/256 pixel
    // integers; Graph_init prepares its horizon point that way with fPixPerUnitX256.
    gra_matF_x_matF(o->afAxis, c, ac);
    gra_matF_x_matF(ac, o->afProj, t);
    for (int i = 0; i < 12; ++i) {
        // Coordinates in 1/256 times rows in 1/256 give products in 1/65536. The last row is added
        // to such products without a factor from a coordinate, so it is stored in 1/65536 itself.
        o->stIntProj.anRows[i] = scene_Trunc(t[i] * 256.0f);
    }
    for (int i = 0; i < 4; ++i) {
        o->stIntProj.afLastRow[i] = t[12 + i];
        o->stIntProj.anLastRow[i] = scene_Trunc(t[12 + i] * 65536.0f);
    }
}

void FinishMatrices(tagGMAPOBJ *o)
{
    // The products need the views and the projection of the same set-up, so this comes after
    // SetViews and SetProjection. The Out copies are taken last and show one consistent set of
    // matrices.
    gra_matF_x_matF(o->afAxisView, o->afProj, o->afAxisViewProj);
    gra_matF_x_matF(o->afView, o->afProj, o->afViewProj);
    std::memcpy(o->afProjOut, o->afProj, sizeof(o->afProjOut));
    std::memcpy(o->afViewOut, o->afView, sizeof(o->afViewOut));
    std::memcpy(o->afViewOut2, o->afView2, sizeof(o->afViewOut2));
}

/* The map camera: the eye at the side-plane origin looking at the ground
 * point under the map centre. */
void MapCamera(tagGMAPOBJ *o)
{
    const float turn[3] = {0.0f, static_cast<float>(kPi), 0.0f};
    const float eye[3] = {-static_cast<float>(o->dEyeX), -static_cast<float>(o->dEyeY),
                          -static_cast<float>(o->dEyeZ)};
    float m1[16];
    gra_matF_set_euler_point(turn, eye, m1);
    // The tilt is negated and combined with the half turn of m1. The product describes where the
    // camera stands; its inverse takes ground points into camera space, and the transpose turns it
    // into the row-vector form SetViews expects.
    const float tilt[3] = {-o->fPitchAngle * static_cast<float>(kPi / 180.0), 0.0f, 0.0f};
    float m2[16];
    gra_matF_set_euler(tilt, m2);
    float c[16];
    gra_matF_x_matF(m2, m1, c);
    gra_matF_inverse(c);
    gra_matF_transpose(c);

    SetViews(o, c);
    SetProjection(o);
    SetIntProjection(o, c);

    gra_matF_x_matF(o->afScale, c, o->afScaleCam);
    for (int i = 0; i < 12; ++i) {
        // Same fixed-point split as in SetIntProjection: 1/256 for the first three rows, 1/65536
        // for the last row, which is the translation in row-vector form.
        o->anCamFix[i] = scene_Trunc(c[i] * 256.0f);
    }
    for (int i = 12; i < 16; ++i) {
        o->anCamFix[i] = scene_Trunc(c[i] * 65536.0f);
    }
    const int32_t w = o->stTrap.anViewport[2];
    const int32_t h = o->stTrap.anViewport[3];
    o->stIntProj.afViewport[0] = static_cast<float>(w);
    o->stIntProj.afViewport[1] = static_cast<float>(h);
    o->stIntProj.anViewport[0] = w;
    o->stIntProj.anViewport[1] = h;
    // fScaleX and fScaleY are map units per pixel, so these are pixels per map unit in 1/256. At 4
    // units per pixel the value is 64.
    o->fPixPerUnitX256 = 256.0f / o->fScaleX;
    o->fPixPerUnitY256 = 256.0f / o->fScaleY;
    FinishMatrices(o);
}

/* A flat-view pixel as a map point (offsets turned back with the inverse
 * rotation). */
void PixelToMap(const tagGMAPOBJ *o, double x, double row, int32_t *mx, int32_t *my)
{
    // Rows grow downwards while map y grows northwards, hence the minus. Only the offset from the
    // map centre goes through floats; the centre is added afterwards in double, because a float
    // represents whole numbers exactly only up to 16777216 and map coordinates reach 180000000.
    const float v[4] = {static_cast<float>((x - o->fScreenCenterX) * o->fScaleX), 0.0f,
                        static_cast<float>(-(row - o->fScreenCenterY) * o->fScaleY), 1.0f};
    float r[4];
    gra_matF_x_point4F_C(o->afOrn[2], v, r);
    *mx = scene_Trunc(static_cast<double>(o->nCenterX) + scene_Trunc(r[0]));
    *my = scene_Trunc(static_cast<double>(o->nCenterY) + scene_Trunc(r[2]));
}

}  // namespace

// Tangent of 21/256 of a turn (about 29.5 degrees), roughly 0.566. Every focal length in the
// side-plane code derives from it, so they agree down to the fixed-point rounding.
double scene_Tan21(void) { return gfix_fixtof(gfix_fixtan(gfix_itofix(kHalfFieldOfView))); }

/* ---- The rebuild ------------------------------------------------------------- */

tagGRECT *Graph_SetMapObject(tagGMAPOBJ *o)
{
    // The rotation factors are needed in 1/256 for afRotate below, and Graph_init multiplies
    // afRotate into the views, so the three steps keep this order.
    scene_SetRotationFactors(o);
    gra_matF_identity(o->afRotate);
    o->afRotate[0] = o->nCosLat256 / 256.0f;
    o->afRotate[2] = -o->nSinLat256 / 256.0f;
    o->afRotate[8] = o->nSin256 / 256.0f;
    o->afRotate[10] = o->nCos256 / 256.0f;
    // Graph_init can run this whole method again through the first-person set-up. It then hands
    // back the nested result in bounds, so the assignment below repeats that result and does not
    // overwrite it with an outdated one.
    tagGRECT bounds;
    Graph_init(&bounds, o);
    o->stMapRect = bounds;
    return &o->stMapRect;
}

void Graph_init(tagGRECT *out, tagGMAPOBJ *o)
{
    const tagGRECT &screen = o->stScreenRect;
    const int32_t w = ScreenWidth(o);
    const int32_t h = ScreenHeight(o);
    if (w <= 0 || h <= 0) {
        /* No view to model: the derived state stays as it was. */
        *out = o->stMapRect;
        return;
    }
    /* The centre row's share of the height, as it is: nudging it below the
     * middle (by 0.2% of the height) would put the ground point under the
     * map centre below the row where the flat view and the trapezium draw
     * the centre, so that taps and drawing disagree by up to 1.6 pixels and
     * the view area misses the bottom rows of a portrait view. */
    const double r = o->fScreenCenterY / h;
    matd_get_camera_matrix(&o->stCameraMatrix, 0, 0, 0, 0, 0, 1, 0, 1, 0, kFieldOfView,
                           static_cast<double>(w) / h);
    // Fills the eye point and the side-plane lines in stTrap, which Graph_GetTrapeZiumArea then
    // intersects. Swapping the two calls would measure the previous view.
    Graph_GetTransfPoint(r, o->fPitchAngle, w, h, o);
    tagGTRAPSUMMARY summary;
    Graph_GetTrapeZiumArea(o, &summary, &o->stTrap);

    // Must be set before the camera branches below, since SetProjection splits the frustum by it.
    o->dCenterRateX = (screen.right - o->fScreenCenterX) / w;
    const int32_t cx = scene_Trunc(o->fScreenCenterX);
    const int64_t skew = int64_t{screen.left} + screen.right - 2 * int64_t{cx};
    double leftPart;
    double rightPart;
    // A skew of 0 or 1 means a centred map; 1 comes from truncating the centre of an odd width,
    // e.g. a width of 481 with the centre at 240.5 truncated to 240.
    if (skew == 0 || skew == 1) {
        leftPart = rightPart = summary.nFarWidth >> 1;
    } else {
        // An off-centre map keeps its left and right shares at the far edge. On a screen from 0 to
        // 480 with the centre at 300 and a far edge twice as wide as the near one, the far edge
        // reaches 600 pixels to the left and 360 to the right.
        const double ratio = static_cast<double>(summary.nFarWidth) / summary.nNearWidth;
        leftPart = scene_Trunc((o->fScreenCenterX - screen.left) * ratio);
        rightPart = scene_Trunc(ratio * (screen.right - o->fScreenCenterX));
    }

    o->stTrap.anViewport[0] = 0;
    o->stTrap.anViewport[1] = screen.top;
    o->stTrap.anViewport[2] = w;
    o->stTrap.anViewport[3] = screen.bottom - screen.top;
    matd_set_projection_viewport(0, screen.top, w, screen.bottom - screen.top);

    // Exactly one set-up supplies the matrices for the two known camera types: first person, a map
    // camera with its own height, or the plain map camera. Another type leaves the matrices as
    // they were, while the view area below is still computed.
    const int32_t type = o->stCamera.nCameraType;
    if (type == GCAMERA_FIRST_PERSON) {
        if (Graph_SetFirstPersonEx(o)) {
            /* The first-person set-up rebuilt the object for its own scale
             * and pitch; what was measured above is out of date. */
            *out = o->stMapRect;
            return;
        }
    } else if (type == GCAMERA_MAP && o->nCameraHeight > 0) {
        tagGCAMERA *camera = &o->stCamera;
        Graph_ConvertCamera(camera, o);
        // The camera's position is in pixels, so the height difference is divided by the map units
        // per pixel. A height of 500 at fScaleY 2 raises the camera by 100; a height of 300 leaves
        // it where Graph_ConvertCamera put it.
        camera->fPosY += (static_cast<float>(o->nCameraHeight) - kCameraBaseHeight) / o->fScaleY;
        // Graph_ConvertCamera has already reset the camera, but for the old height. The reset is
        // repeated so that the matrix copied below belongs to the raised position.
        camera_Reset(camera);
        float view[16];
        std::memcpy(view, camera->afCameraWork, sizeof(view));
        Graph_ResetResultMatrix(view, o);
    } else if (type == GCAMERA_MAP) {
        MapCamera(o);
    }

    o->stTransfMatrix.t[0] = o->dEyeX;
    o->stTransfMatrix.t[2] = o->dEyeZ;
    matd_matrix_mul(&o->stTransfMatrix, &o->stCameraMatrix, &o->stResultMatrix);
    // Kept for later calls: Graph_GetHalfTrapezium takes the near edge from this depth and far
    // share.
    o->stTrap.stSummary = summary;
    o->nScaleYBits = Graph_GetBit(scene_Trunc(o->fScaleY));
    o->nScaleXBits = Graph_GetBit(scene_Trunc(o->fScaleX));
    o->fPixToWorld = Graph_GetPixToWorld(o);
    Graph_GetInverseRotateMatrix(o, nullptr);

    /* The screen trapezium in flat-view pixels. */
    const int32_t ex = scene_Trunc(o->dEyeX);
    // The near edge is centred on the screen, not on the map centre. With the screen from 0 to 480
    // and cx at 300 the skew is -120, mid is 240, and the edge runs from 0 to 480.
    const int32_t mid = static_cast<int32_t>(cx + (skew >> 1));
    const double farLeftX = cx - leftPart + ex;
    const double farRightX = cx + rightPart - ex;
    const double nearLeftX = mid + ex - (summary.nNearWidth >> 1);
    const double nearRightX = mid - ex + (summary.nNearWidth >> 1);
    /* Whole rows outwards: truncating both towards zero would leave up to a
     * pixel row of the visible ground outside the view area (and outside the
     * GDI clip) at the far and the near edge. */
    const double farRow = std::floor(o->fScreenCenterY - summary.dFarShare * summary.nDepth);
    const double nearRow = std::ceil(o->fScreenCenterY + summary.nDepth * (1.0 - summary.dFarShare));

    /* Its ground corners: far-left, far-right, near-left, near-right. */
    const double cornerX[4] = {farLeftX, farRightX, nearLeftX, nearRightX};
    const double cornerRow[4] = {farRow, farRow, nearRow, nearRow};
    int32_t mx[4];
    int32_t my[4];
    for (int i = 0; i < 4; ++i) {
        PixelToMap(o, cornerX[i], cornerRow[i], &mx[i], &my[i]);
    }

    const double s = o->fScaleX;
    const double cX = o->nCenterX;
    const double cY = o->nCenterY;
    const double scx = o->fScreenCenterX;
    const double scy = o->fScreenCenterY;
    // Both rectangles ignore the map's rotation: stRotRect spans the far edge and stTrapRect the
    // near edge, over the same rows. The added 1 on top and right makes up for truncation on those
    // sides. Row and map y run in opposite directions, so farRow gives the top.
    o->stRotRect.left = scene_Trunc(cX + s * (farLeftX - scx));
    o->stRotRect.top = scene_Trunc(cY - s * (farRow - scy) + 1);
    o->stRotRect.right = scene_Trunc(cX + s * (farRightX - scx) + 1);
    o->stRotRect.bottom = scene_Trunc(cY - s * (nearRow - scy));
    o->stTrapRect.left = scene_Trunc(cX + s * (nearLeftX - scx));
    o->stTrapRect.top = o->stRotRect.top;
    o->stTrapRect.right = scene_Trunc(cX + s * (nearRightX - scx) + 1);
    o->stTrapRect.bottom = o->stRotRect.bottom;
    // Pixel vectors from each near corner to its far corner, the two slanted sides of the
    // trapezium.
    o->stTrapEdges[0] = {scene_Trunc(farLeftX - nearLeftX), scene_Trunc(farRow - nearRow), 0};
    o->stTrapEdges[1] = {scene_Trunc(farRightX - nearRightX), scene_Trunc(farRow - nearRow), 0};

    /* The visible map bounds, within longitudes +-180 and latitudes 0 to 89. */
    tagGRECT bounds;
    bounds.left = std::min(mx[0], 180000000);
    bounds.top = std::max(my[0], 0);
    bounds.right = std::max(mx[0], 0);
    bounds.bottom = std::min(my[0], 90000000);
    for (int i = 0; i < 4; ++i) {
        // The corners are already turned with the map, so any of them can be the westernmost or
        // northernmost one; all four have to be compared.
        bounds.left = std::min(bounds.left, mx[i]);
        bounds.top = std::max(bounds.top, my[i]);
        bounds.right = std::max(bounds.right, mx[i]);
        bounds.bottom = std::min(bounds.bottom, my[i]);
    }
    // The limits are applied after the loop, as a corner outside the map would otherwise widen the
    // bounds again. Values are millionths of a degree, so 89000000 is 89 degrees.
    bounds.left = std::max(bounds.left, -180000000);
    bounds.top = std::min(bounds.top, 89000000);
    bounds.right = std::min(bounds.right, 180000000);
    bounds.bottom = std::max(bounds.bottom, 0);

    if (type == GCAMERA_FIRST_PERSON) {
        // Projects the far-left corner of stRotRect, as an offset from the map centre in 1/256
        // pixels, with the matrices set up above. The row found replaces the one
        // Graph_GetTrapeZiumArea estimated, so this has to follow the camera branch.
        const int32_t x = scene_Trunc((o->stRotRect.left - cX) * o->fPixPerUnitX256);
        const int32_t y = scene_Trunc((o->stRotRect.top - cY) * o->fPixPerUnitY256);
        float screenPoint[2] = {0.0f, 0.0f};
        gra_glhProjectfEx(x, y, 0, o->stIntProj.anRows, o->stIntProj.afLastRow, o->stIntProj.afViewport,
                          screenPoint);
        o->stTrap.nHorizonRow = scene_Trunc(screenPoint[1]) + kFirstPersonHorizonOffset;
    }
    *out = bounds;
}

/* ---- Side plane -------------------------------------------------------------- */

void Graph_GetTransfPoint(double r, float pitch, int32_t width, int32_t height, tagGMAPOBJ *o)
{
    tagGVIEWTRAP *trap = &o->stTrap;
    const double f = std::max(width, height) * 0.5 / scene_Tan21();
    // 256 units make a full turn, so a pitch of 45 degrees is 32 units.
    const double units = pitch / 360.0 * 256.0;
    // Height of the map centre's row above the screen's middle: 0 for r = 0.5, and -200 for r =
    // 0.75 on a screen 800 high.
    const double a = (0.5 - r) * height;
    const double t = gfix_fixtof(gfix_fixtan(Fix(pitch * 256.0 / 360.0)));

    const double groundK = t;
    // The ground line passes through the bottom screen row at (f, -height/2). Ground distances at
    // that row therefore equal screen pixels, which is why the near width is simply the screen
    // width.
    const double groundB = -height / 2.0 - f * t;
    const double rayK = a / f;
    const double rayB = a - f * rayK;
    double e[2];
    // The eye values are where the ray through the centre row meets the ground. For 480 x 800,
    // pitch 45 and a centred map, the ground is y = x - 1106 and the ray y = 0, giving about
    // (1106, 0): dEyeZ = 1106 and dEyeY = 0.
    Graph_X2LToFixPoint_f(groundK, groundB, 0.0, rayK, rayB, 0.0, e);

    matd_get_transformation_matrix(&o->stTransfMatrix, 1.0, units, 0.0, 0.0, 0.0, e[1], e[0]);
    trap->anReserved[0] = 0;
    trap->anReserved[1] = 0;
    trap->dPitchUnits = units;
    trap->dWidth = width;
    trap->dHeight = height;
    trap->dFocal = f;
    trap->dGroundSlope = groundK;
    trap->dGroundIntercept = groundB;
    trap->dGroundVertX = 0.0;
    std::memset(trap->aucReserved, 0, sizeof(trap->aucReserved));
    trap->dBottomX = f;
    trap->dBottomY = -height / 2.0;
    o->dEyeX = 0.0;
    o->dEyeY = e[1];
    o->dEyeZ = e[0];
}

int32_t Graph_GetTrapeZiumArea(tagGMAPOBJ *o, tagGTRAPSUMMARY *summary, tagGVIEWTRAP *trap)
{
    const tagGSHOWHEIGHTROW *table = o->bPortrait ? g_stMaxShowHeightH : g_stMaxShowHeight;
    int32_t showHeight = o->bPortrait ? kDefaultShowHeightPortrait : kDefaultShowHeight;
    for (int32_t i = 0; i < GSCENE_TABLE_ROWS; ++i) {
        // The first row whose threshold is not above the scale value wins, so the tables have to
        // be sorted by falling threshold. When no row fits, the default set above stays.
        if (static_cast<float>(table[i].unThreshold) <= o->fScaleValue) {
            showHeight = table[i].nHeight;
            break;
        }
    }
    const double adjust = AdjustRate(o);
    const int32_t limit = scene_Trunc(showHeight * adjust);

    const double width = trap->dWidth;
    const double height = trap->dHeight;
    const double f = trap->dFocal;
    const double tanPitch = trap->dGroundSlope;
    double t = height / 2.0;
    double u = t / f;
    // Example for height 800, f = 706 and pitch 29: the ground's slope is 0.554 and the top row's
    // 0.566, so the ray is lowered from t = 400 to about 370, some 30 rows below the top of the
    // screen.
    if (tanPitch - u < kHorizonMargin && tanPitch >= 0.0) {
        /* The top row looks at or above the horizon: take a ray just below it. */
        t = height * (1.0 - (kHorizonLower - f * (tanPitch - kHorizonMargin) / height));
        u = t / f;
    }
    trap->dTopSlope = u;
    trap->dTopIntercept = t - f * u;

    double p[2];
    Graph_X2LToFixPoint_f(trap->dTopSlope, trap->dTopIntercept, 0.0, trap->dGroundSlope, trap->dGroundIntercept,
                          trap->dGroundVertX, p);
    const double w = o->fPitchAngle * kPi / 180.0;

    // By similar triangles, the distance to the ground over the distance to the screen along the
    // top ray is the scale of the far edge. For 480 x 800 at pitch 45 the far point lies near x =
    // 2551, the ratio is 2551 / 706 = 3.61, and the far edge is about 1734 pixels wide.
    const double lenFar = Hypot(p[0], p[1]);
    const double lenTop = Hypot(f, t);
    // ab is the ground length from the map centre to the far edge, z from the bottom row to the
    // map centre, ac the whole visible depth. In the same example these are about 2043, 566 and
    // 2609, a far share of 0.78.
    const double ab = HypotDiff(p[0], p[1], o->dEyeZ, o->dEyeY);
    const double z = HypotDiff(o->dEyeZ, o->dEyeY, f, -height / 2.0);
    const double ac = ab + z;
    const double ad = (lenTop != 0.0 ? lenFar / lenTop : 0.0) * width + 0.5;

    int32_t horizon;
    summary->nNearWidth = scene_Trunc(width);
    // A view deeper than the limit is cut there, with the far width interpolated between near and
    // full far width. With a limit of 2000 the example's far edge shrinks from 1734 to about 1441
    // and the far share to (2000 - 566) / 2000 = 0.717.
    if (scene_Trunc(ac) > limit) {
        summary->nFarWidth = scene_Trunc(width) + scene_Trunc((ad - width) * limit / ac + 0.5);
        summary->nDepth = limit;
        summary->dFarShare = (limit - z) / limit;
        // Takes the ground point that lies limit along the slope from the bottom row, at x = f +
        // limit * cos and y = limit * sin - height/2, and projects it back onto the screen at x =
        // f. The result counts rows from the top.
        horizon = scene_Trunc(height / 2.0 - f * (limit * std::sin(w) - height / 2.0) / (limit * std::cos(w) + f));
    } else {
        summary->nFarWidth = scene_Trunc(ad);
        if (o->stCamera.nCameraType == GCAMERA_FIRST_PERSON) {
            summary->nDepth = scene_Trunc(kFirstPersonDepth * adjust + 0.5);
            summary->dFarShare = kFirstPersonFarShare;
        } else {
            summary->nDepth = scene_Trunc(ac + 0.5);
            summary->dFarShare = ac > 0.0 ? ab / ac : 0.0;
        }
        horizon = scene_Trunc(height / 2.0 - (trap->dTopIntercept + u * f));
    }
    // Row 0 means the ground fills the view up to the top row, and it must stay 0; only a cut or
    // lowered edge gets the offset.
    if (horizon != 0) {
        horizon += kHorizonRowOffset;
    }
    trap->nHorizonRow = horizon;
    return horizon;
}

// Intersects y = k1 x + b1 with y = k2 x + b2; out receives x, then y. A line with slope
// GSCENE_VERTICAL_SLOPE stands for the vertical at its x1 or x2. The lines must not be parallel,
// since equal slopes divide by zero. Lines y = x + 1 and y = -x + 3 give (1, 2).
void Graph_X2LToFixPoint_f(double k1, double b1, double x1, double k2, double b2, double x2, double *out)
{
    // A line lying on the x axis is handled first: the crossing is then the other line's zero. The
    // centre ray of a centred map takes the matching branch below.
    if (std::fabs(k1) < kLineTolerance && std::fabs(b1) < kLineTolerance) {
        out[0] = -b2 / k2;
        out[1] = b1;
    } else if (std::fabs(k2) < kLineTolerance && std::fabs(b2) < kLineTolerance) {
        out[0] = -b1 / k1;
        out[1] = b2;
    } else if (k2 == GSCENE_VERTICAL_SLOPE) {
        out[0] = x2;
        out[1] = b1 + k1 * x2;
    } else if (k1 == GSCENE_VERTICAL_SLOPE) {
        out[0] = x1;
        out[1] = b2 + k2 * x1;
    } else {
        out[0] = (b1 - b2) / (k2 - k1);
        out[1] = (k2 * b1 - k1 * b2) / (k2 - k1);
    }
}

// Writes the line through (x, y) as the slope, intercept and vertical x that Graph_X2LToFixPoint_f
// takes. Slope 2 through (3, 10) gives 2, 4, 0.
void Graph_XPAtToFixLine_f(double slope, double x, double y, double *out)
{
    out[0] = slope;
    out[1] = y - slope * x;
    out[2] = 0.0;
}

/* ---- Cameras ----------------------------------------------------------------- */

void Graph_ResetResultMatrix(const float *view, tagGMAPOBJ *o)
{
    // Builds the same matrices as MapCamera from a given camera matrix. The view is copied first
    // because it is inverted in place and the caller's matrix is const.
    SetProjection(o);
    float c[16];
    std::memcpy(c, view, sizeof(c));
    gra_matF_inverse(c);
    gra_matF_transpose(c);
    SetViews(o, c);
    SetIntProjection(o, c);
    FinishMatrices(o);
}

void Graph_ConvertCamera(tagGCAMERA *camera, tagGMAPOBJ *o)
{
    camera->fPosX = -static_cast<float>(o->dEyeX);
    const float a = static_cast<float>(o->dEyeY);
    const float b = static_cast<float>(o->dEyeZ);
    // Turns the eye point from the side plane into a position over the ground: its distance d is
    // kept and its angle is increased by the pitch. With the eye at (1106, 0) and pitch 45, the
    // camera stands about 782 high and 782 back (fPosZ = -782).
    const float d = static_cast<float>(Gsqrt(a * a + b * b));
    const float e = static_cast<float>(Gfabs(Gatan(a / b)) * kDegreesPerRadian);
    const float g = static_cast<float>((e + o->fPitchAngle) * kRadiansPerDegree);
    camera->fPosZ = static_cast<float>(d * Gcos(g));
    if (o->dEyeZ > 0.0) {
        camera->fPosZ = -camera->fPosZ;
    }
    camera->fPosY = static_cast<float>(d * Gsin(g));
    camera->fPitch = static_cast<float>(-o->fPitchAngle * kRadiansPerDegree);
    camera->fYaw = kCameraYaw;
    quat_Identity(camera->stBaseOrient);
    camera_Reset(camera);
}

int32_t Graph_SetFirstPersonEx(tagGMAPOBJ *o)
{
    tagGCAMERA *camera = &o->stCamera;
    int32_t rebuilt = 0;
    // The view counts as settled when the first-person camera is active and the pitch is within
    // one degree of 45. Otherwise the current view is saved and replaced by the first-person scale
    // and pitch, unless that view is just being left.
    const bool settled = camera->nCameraType == GCAMERA_FIRST_PERSON && std::fabs(45.0f - o->fPitchAngle) <= 1.0f;
    if (!s_bLeavingFirstPerson && !settled) {
        std::memcpy(o->afSavedView, camera->afCameraWork, sizeof(o->afSavedView));
        o->fSavedScaleValue = o->fScaleValue;
        o->fSavedPitch = o->fPitchAngle;
        o->fScaleValue = 15.0f;
        o->fPitchAngle = 45.0f;
        float upp = 0.0f;
        float pitch = 0.0f;
        Graph_SenceControl(o, &upp, &pitch);
        // A negative upp is not taken over: the previous map units per pixel then stay in force.
        if (upp >= 0.0f) {
            o->fPitchAngle = pitch;
            o->fScaleX = upp;
            o->fScaleY = upp;
            scene_SetUniformScale(o, upp);
        }
        // With the first-person type already set, this comes back into this method through
        // Graph_init. The nested call ends there only because the pitch is by then within a degree
        // of 45; a pitch from Graph_SenceControl outside that range would start the set-up again.
        Graph_SetMapObject(o);
        Graph_SetNearFarRate(o);
        rebuilt = 1;
    }
    camera_Reset(camera);
    float view[16];
    std::memcpy(view, camera->afCameraWork, sizeof(view));
    Graph_ResetResultMatrix(view, o);
    // Set last, so a view entered from the map camera is rebuilt above still as a map view. The
    // return value tells Graph_init whether the object was rebuilt underneath it.
    camera->nCameraType = GCAMERA_FIRST_PERSON;
    return rebuilt;
}

void scene_LeaveFirstPerson(tagGMAPOBJ *o)
{
    float saved[16];
    std::memcpy(saved, o->afSavedView, sizeof(saved));
    o->fScaleValue = o->fSavedScaleValue;
    const float p = std::min(90.0f, o->fSavedPitch);
    o->fPitchAngle = p;
    float upp = 0.0f;
    float pitch = 0.0f;
    Graph_SenceControl(o, &upp, &pitch);
    if (upp >= 0.0f && p >= 0.0f) {
        o->fPitchAngle = pitch;
        o->fScaleX = upp;
        o->fScaleY = upp;
        scene_SetUniformScale(o, upp);
    }
    /* The rebuild runs with the first-person camera still in force; it must
     * not save and re-scale the view it is giving back. */
    s_bLeavingFirstPerson = true;
    Graph_SetMapObject(o);
    Graph_SetNearFarRate(o);
    s_bLeavingFirstPerson = false;
    // The rebuild has just made matrices from the first-person camera. The view saved on entry
    // replaces them, and only then does the type return to the map camera.
    Graph_ResetResultMatrix(saved, o);
    o->stCamera.nCameraType = GCAMERA_MAP;
}

// Measures how much larger things appear at the near edge, and smaller at the far edge, than at
// the map centre. Three equal ground segments are projected with the rotation taken out; their
// pixel lengths are compared. It needs stRotRect and the matrices of a finished
// Graph_SetMapObject.
void Graph_SetNearFarRate(tagGMAPOBJ *o)
{
    tagGMAPOBJ &t = g_stTempMap;
    std::memcpy(&t, o, sizeof(t));
    t.fMapAngle = 0.0f;
    float inverse[16];
    std::memcpy(inverse, o->afRotate, sizeof(inverse));
    // afView2 is rotation times scale times camera, so multiplying by the inverse rotation from
    // the left leaves the view of an unturned map.
    gra_matF_inverse(inverse);
    float unrotated[16];
    gra_matF_x_matF(inverse, o->afView2, unrotated);
    float d[16];
    gra_matF_identity(d);
    d[0] = scene_LatitudeFactor(o->nCenterY);
    gra_matF_x_matF(d, unrotated, t.afView);
    gra_matF_x_matF(t.afView, o->afProj, t.afViewProj);

    const float top = static_cast<float>(int64_t{o->stRotRect.top} - o->nCenterY);
    const float bottom = static_cast<float>(int64_t{o->stRotRect.bottom} - o->nCenterY);
    const float *viewProj = t.afViewProj;
    auto spread = [viewProj, o](const float *a, const float *b) {
        float pa[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        float pb[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        gra_glhProjectf(a[0], a[1], a[2], viewProj, o->stTrap.anViewport, pa);
        gra_glhProjectf(b[0], b[1], b[2], viewProj, o->stTrap.anViewport, pb);
        return static_cast<float>(Gsqrt((pa[0] - pb[0]) * (pa[0] - pb[0]) + (pa[1] - pb[1]) * (pa[1] - pb[1])));
    };
    // Each pair is 200 units apart in x and 100 in depth. The far and near pairs lie just inside
    // the visible edges.
    const float farA[3] = {100.0f, 0.0f, top - 100.0f};
    const float farB[3] = {-100.0f, 0.0f, top - 200.0f};
    const float midA[3] = {100.0f, 0.0f, 50.0f};
    const float midB[3] = {-100.0f, 0.0f, -50.0f};
    const float nearA[3] = {100.0f, 0.0f, bottom + 200.0f};
    const float nearB[3] = {-100.0f, 0.0f, bottom + 100.0f};
    const float far = spread(farA, farB);
    const float centre = spread(midA, midB);
    const float near = spread(nearA, nearB);
    // With a centre length of 10 pixels, a near length of 25 gives 2.5 and is capped at 2, and a
    // far length of 4 gives 0.4 and is raised to 0.6.
    o->fNearRate = std::min(kMaxNearRate, near / centre);
    o->fFarRate = std::max(kMinFarRate, far / centre);
}

void Graph_GetHalfTrapezium(tagGMAPOBJ *o, float share, tagGPOINT *out)
{
    const tagGVIEWTRAP &trap = o->stTrap;
    const double height = trap.dHeight;
    const double width = trap.dWidth;
    const double f = trap.dFocal;
    // share counts from the bottom row up to the horizon row: 0 is the bottom, 1 the horizon. With
    // height 800, no horizon and share 0.5 this is 0, the middle of the screen.
    const double row = -height / 2.0 + share * (height - trap.nHorizonRow);
    double p[2];
    Graph_X2LToFixPoint_f(row / f, row - f * (row / f), 0.0, trap.dGroundSlope, trap.dGroundIntercept,
                          trap.dGroundVertX, p);
    const double lenRay = Hypot(f, row);
    const double l = lenRay != 0.0 ? Hypot(p[0], p[1]) / lenRay : 0.0;
    const double z = width * l;
    const tagGRECT &screen = o->stScreenRect;
    const int32_t cx = scene_Trunc(o->fScreenCenterX);
    // Unsigned on purpose of the test below: a negative skew wraps to a large number, so one
    // comparison with 1 separates centred maps (0 or 1) from those off centre to either side.
    const uint32_t skew =
        static_cast<uint32_t>(static_cast<int64_t>(screen.left) + screen.right - 2 * static_cast<int64_t>(cx));
    double leftPart = z / 2.0;
    double rightPart = z / 2.0;
    if (skew > 1) {
        rightPart = z / width * (screen.right - o->fScreenCenterX);
        leftPart = z / width * (o->fScreenCenterX - screen.left);
    }
    double x = HypotDiff(p[0], p[1], o->dEyeZ, o->dEyeY);
    // The hypotenuse has no sign. A point below the map centre lies nearer to the viewer, so its
    // distance is made negative and farRow falls below the centre row.
    if (p[1] < o->dEyeY) {
        x = -x;
    }
    const int32_t ex = scene_Trunc(o->dEyeX);
    const int32_t cy = scene_Trunc(o->fScreenCenterY);
    const double farRow = cy - scene_Trunc(x);
    const double nearRow = scene_Trunc(trap.stSummary.nDepth * (1.0 - trap.stSummary.dFarShare)) + cy;
    // The corners go round the outline: far left, far right, near right, near left. Graph_init
    // lists its two near corners the other way round.
    const double cornerX[4] = {cx + ex - leftPart, cx + ex + rightPart, static_cast<double>(scene_Trunc(width)), 0.0};
    const double cornerRow[4] = {farRow, farRow, nearRow, nearRow};
    for (int i = 0; i < 4; ++i) {
        PixelToMap(o, cornerX[i], cornerRow[i], &out[i].x, &out[i].y);
    }
}

void pub_GetTrapezium(void *mapObj, float share, void *out)
{
    // out must have room for four tagGPOINT; a null object or buffer makes the call do nothing.
    if (mapObj != nullptr && out != nullptr) {
        Graph_GetHalfTrapezium(scene_Obj(mapObj), share, static_cast<tagGPOINT *>(out));
    }
}

float Graph_GetAdjustRate(tagGMAPOBJ *o) { return static_cast<float>(AdjustRate(o)); }

void Graph_SetcameraMatrix(tagGMAPOBJ *o, int32_t width, int32_t height)
{
    matd_get_camera_matrix(&o->stCameraMatrix, 0, 0, 0, 0, 0, 1, 0, 1, 0, kFieldOfView,
                           static_cast<double>(width) / height);
}

/* ---- Intersections ------------------------------------------------------------ */

int32_t Graph_GetScrPointToMapPoint(float *out, float angle, float px, float py, float pz, float dx, float dy,
                                    float dz)
{
    // Meets the line from the origin along (dx, dy, dz) with the tilted plane through the given
    // point. The normal has no x part, so px has no influence. At angle 90, pz = 700 and direction
    // (0.5, 0.25, 1), t is 700 and the result (350, 175, 700).
    const gfixed a = Fix(angle * 256.0 / 360.0);
    const float s = static_cast<float>(gfix_fixtof(gfix_fixsin(a)));
    const float c = static_cast<float>(gfix_fixtof(gfix_fixcos(a)));
    const float ny = -10000.0f * c;
    const float nz = 10000.0f * s;
    const float v = ny * dy + nz * dz;
    if (Gfabs(v) < 0.000001) {
        out[1] /= s;
        return 0;
    }
    const float t = (ny * py + nz * pz) / v;
    (void)px;
    out[0] = t * dx;
    // Dividing by the sine turns the vertical offset into a length measured along the tilted
    // plane.
    out[1] = t * dy / s;
    out[2] = t * dz;
    return 1;
}

int32_t Graph_GetPlaneLinePX(float *out, const float *normal, const float *planePoint, const float *direction,
                             const float *linePoint)
{
    // The normal needs no unit length, as it cancels out in t. A line parallel to the plane
    // returns 0 and leaves out untouched. t is not limited, so the point may lie behind linePoint.
    const float v = normal[0] * direction[0] + normal[1] * direction[1] + normal[2] * direction[2];
    if (Gfabs(v) < 0.000001) {
        return 0;
    }
    const float t = (normal[0] * (planePoint[0] - linePoint[0]) + normal[1] * (planePoint[1] - linePoint[1]) +
                     normal[2] * (planePoint[2] - linePoint[2])) /
                    v;
    for (int i = 0; i < 3; ++i) {
        out[i] = linePoint[i] + t * direction[i];
    }
    return 1;
}

int32_t Graph_GetPlaneLinePXEx(float *out, const float *p0, const float *p1, const float *p2, const float *l0,
                               const float *l1)
{
    const float u[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const float v[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    // The cross product of two edges is the plane's normal. Three points on one line, or l0 equal
    // to l1, make the dot product 0, and the call returns 0.
    const float normal[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const float direction[3] = {l1[0] - l0[0], l1[1] - l0[1], l1[2] - l0[2]};
    return Graph_GetPlaneLinePX(out, normal, p0, direction, l0);
}

/* ---- Geodesy -------------------------------------------------------------------- */

void Graph_GetSpatialCoord(double *x, double *y, double *z, double longitude, double latitude, double height)
{
    const double lon = longitude * kRadiansPerDegree;
    const double lat = latitude * kRadiansPerDegree;
    // Radius of curvature across the meridian: kEarthA at the equator and growing towards the
    // poles. Angles come in degrees, height in metres.
    const double n = kEarthA / std::sqrt(1.0 - kEarthE2 * std::sin(lat) * std::sin(lat));
    *x = (n + height) * std::cos(lat) * std::cos(lon);
    *y = (n + height) * std::cos(lat) * std::sin(lon);
    *z = (n * (1.0 - kEarthE2) + height) * std::sin(lat);
}

int32_t Graph_GetLonLat(double x, double y, double z, double *longitude, double *latitude, double *height)
{
    // On the earth's axis p would be 0 and the divisions below impossible, so the pole is chosen
    // by the sign of z.
    if (std::fabs(x) < 1e-16 && std::fabs(y) < 1e-16) {
        *longitude = 0.0;
        *latitude = z > 0.0 ? 90.0 : -90.0;
        *height = 0.0;
        return 1;
    }
    const double p = std::sqrt(x * x + y * y);
    const double t0 = z / p;
    const double k = 1.0 / (1.0 - kEarthE2);
    const double c = std::sqrt(k) * kEarthA * kEarthE2 / p;
    // Solves tan(lat) = z/p + c * t / sqrt(t * t + k) by repeated substitution, where t is the
    // tangent of the latitude and c holds the flattening term; t0 is the value for a sphere.
    double t = t0 + c * t0 / std::sqrt(t0 * t0 + k);
    /* The iteration converges in a few steps; the bound only stops input
     * that is not a number. */
    for (int i = 0; i < kLatitudeIterations; ++i) {
        const double next = t0 + c * t / std::sqrt(t * t + k);
        const bool done = std::fabs(next - t) <= kLatitudeStep;
        t = next;
        if (done) {
            break;
        }
    }
    const double lat = std::atan(t);
    double lon = std::atan(y / x);
    // atan only covers the right half plane, so points with negative x get half a turn added. x =
    // y = -1 gives 45 + 180 = 225 degrees; x = 1, y = -1 gives -45 and becomes 315 below. A
    // longitude of -10 put through Graph_GetSpatialCoord therefore comes back as 350.
    if (x < 0.0) {
        lon += kPi;
    }
    *latitude = lat * kDegreesPerRadian;
    *longitude = lon * kDegreesPerRadian;
    if (*longitude < 0.0) {
        *longitude += 360.0;
    }
    *height = p / std::cos(lat) - kEarthA / std::sqrt(1.0 - kEarthE2 * std::sin(lat) * std::sin(lat));
    return 1;
}
