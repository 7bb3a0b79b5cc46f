// Map <-> screen transforms of both render paths: round trips over the view
// table, the drawing-coordinate inverses, the batch projections against the
// single-point projection, directions on screen and the reference-point
// transforms against the mesh grid.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>

#include "tests/map/scene_fixture.h"

using namespace scene_test;

namespace {

class RoundTripTest : public SceneTest {};

// Screen size of one map unit east and one north at a map point (kind 1).
double UnitOnScreen(tagGMAPOBJ *o, int32_t x, int32_t y, float sx, float sy)
{
    float ex = 0.0f, ey = 0.0f, nx = 0.0f, ny = 0.0f;
    int32_t x1 = x + 1;
    int32_t y1 = y + 1;
    pub_ConvertCoord(o, 1, &x1, &y, &ex, &ey);
    pub_ConvertCoord(o, 1, &x, &y1, &nx, &ny);
    return std::hypot(ex - sx, ey - sy) + std::hypot(nx - sx, ny - sy);
}

// Pixels on the 20-pixel lattice of a view that one table case checks: a
// ninth of the lattice, shifted per case, so that the cases together cover
// all of it and the table runs in seconds under the sanitizers.
template <typename F>
void ForSampledPixels(const ViewCase &c, int32_t firstRow, F visit)
{
    for (int32_t j = 0, y = 10; y < c.height; ++j, y += 20) {
        for (int32_t i = 0, x = 10; x < c.width; ++i, x += 20) {
            if (y >= firstRow && (i + 3 * j + c.index) % 9 == 0) {
                visit(x, y);
            }
        }
    }
}

// Screen -> map (kind 0) -> screen (kind 1) for every sampled pixel at least
// 10 rows below the horizon row. The bound is 1 pixel, plus the screen size
// of the map unit grid (kind 0 rounds to whole units, up to 1.5 units towards
// zero), plus, for pitches whose tangent is not on the fixed-point table's
// half-unit steps (60 and the floors other than 45), 1.5 pixels: the side
// plane of the screen-to-map direction uses the table's tangent, the camera
// matrices the exact pitch (up to 0.35 degrees apart).
TEST_F(RoundTripTest, EveryPixelBelowTheHorizonComesBackWithinItsBound)
{
    int32_t checked = 0;
    ForEachViewCase([&](const ViewCase &c) {
        tagGMAPOBJ *o = View(c);
        const bool exactTangent = o->fPitchAngle == 90.0f || o->fPitchAngle == 45.0f;
        const double modelAllowance = exactTangent ? 0.0 : 1.5;
        ForSampledPixels(c, o->stTrap.nHorizonRow + 10, [&](int32_t x, int32_t y) {
            int32_t mx = 0;
            int32_t my = 0;
            float sx = static_cast<float>(x);
            float sy = static_cast<float>(y);
            ASSERT_EQ(pub_ConvertCoord(o, 0, &mx, &my, &sx, &sy), 0);
            float rx = 0.0f;
            float ry = 0.0f;
            ASSERT_EQ(pub_ConvertCoord(o, 1, &mx, &my, &rx, &ry), 0)
                << "case " << c.index << " pixel " << x << "," << y << " left the view";
            const double bound = 1.0 + 1.5 * UnitOnScreen(o, mx, my, rx, ry) + modelAllowance;
            EXPECT_LE(std::hypot(rx - x, ry - y), bound)
                << "case " << c.index << " (mode " << c.mode << ", " << c.width << "x" << c.height << ", scale "
                << c.scale << ", angle " << c.angle << ", pitch " << o->fPitchAngle << ") pixel " << x << "," << y;
            ++checked;
        });
        Release(o);
    });
    EXPECT_GT(checked, 50000);
}

// Map -> drawing coordinates -> map. The OpenGL path is exact. The GDI path's
// integer rotation is undone exactly in y at rotation 0 and within the
// latitude compression's step in x; at other angles within the rotation's
// rounding (a unit before the shift, 256 units from scale value 49,999 where
// the offsets are shifted first), magnified by 1 / latitude factor.
TEST_F(RoundTripTest, MapPointsComeBackFromDrawingCoordinates)
{
    std::mt19937 rng(22);
    ForEachViewCase([&](const ViewCase &c) {
        if (c.pitch != 90.0f || c.index % 3 != 0) {
            return;  // the rotation alone matters here
        }
        tagGMAPOBJ *o = View(c);
        const double f = o->nCosLat256 != 0 || o->nSinLat256 != 0
                             ? std::hypot(o->nCosLat256, o->nSinLat256) / std::hypot(o->nCos256, o->nSin256)
                             : 1.0;
        const double step = o->fScaleValue >= 49999.0f ? 256.0 : 1.0;
        std::uniform_int_distribution<int32_t> offset(-static_cast<int32_t>(400 * o->fScaleX),
                                                      static_cast<int32_t>(400 * o->fScaleX));
        for (int k = 0; k < 20; ++k) {
            const int32_t x = o->nCenterX + offset(rng);
            const int32_t y = o->nCenterY + offset(rng);
            // The drawing coordinates as the integer records carry them (the
            // float arguments of pub_ConvertCoord keep 24 bits).
            tagGPOINT drawing = {0, 0, 0};
            tagGPOINT back = {0, 0, 0};
            if (c.mode == kOpenGL) {
                ASSERT_EQ(pub_OpenGLPointTrans(x, y, 5, &drawing, o), 1);
                Graph_InverseOpenGLPointTrans(drawing.x, drawing.y, drawing.z, &back, o);
                EXPECT_EQ(back.x, x);
                EXPECT_EQ(back.y, y);
                EXPECT_EQ(back.z, 5);
                continue;
            }
            ASSERT_EQ(pub_GDIPointTrans(x, y, 0, &drawing, o), 1);
            Graph_InverseGDIPointTrans(drawing.x, drawing.y, 0, &back, o);
            if (c.angle == 0.0f) {
                EXPECT_LE(std::abs(back.y - y), step == 1.0 ? 0 : 256) << c.index;
                EXPECT_LE(std::abs(back.x - x), step * 256.0 / o->nCosLat256 + 1.0) << c.index;
            } else {
                EXPECT_LE(std::abs(back.x - x), 2.0 * step / f + 1.0) << c.index;
                EXPECT_LE(std::abs(back.y - y), 2.0 * step / f + 1.0) << c.index;
            }
            // The rotated point about the centre and back.
            tagGPOINT map = {x, y, 0};
            tagGPOINT rotated;
            pub_RotatePoint(o, &map, 1, &rotated);
            pub_GetSrcLonLat(&rotated, 1, o);
            EXPECT_LE(std::abs(rotated.x - x), 2.0 * step / f + 2.0) << c.index;
            EXPECT_LE(std::abs(rotated.y - y), 2.0 * step / f + 2.0) << c.index;
        }
        Release(o);
    });
}

// At angles other than 0 the divisions by the factors' differences do not
// undo the rotation (and divide by 0 at some angles): the inverse rotation
// does.
TEST_F(RoundTripTest, TheGDIInverseHoldsAtEveryAngleIncludingZeroDivisors)
{
    tagGMAPOBJ *o = Create(800, 480, 4);
    pub_SclaleMap(o, UnitsOf(200.0f));
    // An angle at which the cosine factor times the latitude factor equals the
    // sine factor: the old divisor nCosLat256 - nSin256 is 0 there.
    float zeroDivisor = -1.0f;
    for (float a = 30.0f; a < 45.0f && zeroDivisor < 0.0f; a += 0.01f) {
        pub_RotateMap(o, a);
        if (o->nCosLat256 == o->nSin256) {
            zeroDivisor = a;
        }
    }
    ASSERT_GT(zeroDivisor, 0.0f);
    for (float angle : {37.0f, zeroDivisor, 135.0f, 300.0f}) {
        SCOPED_TRACE(angle);
        pub_RotateMap(o, angle);
        const int32_t x = o->nCenterX + 12345;
        const int32_t y = o->nCenterY - 6789;
        tagGPOINT rotated = {0, 0, 0};
        pub_GDIPointTrans(x, y, 0, &rotated, o);
        tagGPOINT back = {0, 0, 0};
        ASSERT_EQ(Graph_InverseGDIPointTrans(rotated.x, rotated.y, 0, &back, o), 1);
        EXPECT_NEAR(back.x, x, 3);
        EXPECT_NEAR(back.y, y, 3);
    }
}

// Single points far from the centre: 64-bit intermediates give the 32-bit
// forms' results where those do not overflow and stay defined beyond.
TEST_F(RoundTripTest, FarPointsRotateWithoutOverflow)
{
    tagGMAPOBJ *o = Create(800, 480, 4);
    pub_MoveMap(o, -180000000, 0);
    pub_RotateMap(o, 30.0f);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> small(-2000000, 2000000);
    for (int k = 0; k < 200; ++k) {
        const int32_t x = o->nCenterX + small(rng);
        const int32_t y = o->nCenterY + small(rng);
        tagGPOINT out;
        pub_GDIPointTrans(x, y, 0, &out, o);
        const int32_t dx = x - o->nCenterX;
        const int32_t dy = y - o->nCenterY;
        EXPECT_EQ(out.x, (o->nCosLat256 * dx - o->nSin256 * dy) >> 8);
        EXPECT_EQ(out.y, (o->nSinLat256 * dx + o->nCos256 * dy) >> 8);
    }
    tagGPOINT out;
    ASSERT_EQ(pub_GDIPointTrans(180000000, 89000000, 0, &out, o), 1);
    EXPECT_NEAR(out.x, (o->nCosLat256 * 360000000.0 - o->nSin256 * 89000000.0) / 256.0, 1.0);
    // The batch rotation switches to the shift-first form for such points.
    const tagGPOINT far = {180000000, 89000000, 3};
    tagGPOINT batch;
    Graph_RotateMap(&far, 1, &batch, o);
    EXPECT_NEAR(batch.x, out.x, 256.0 * 2);
    EXPECT_EQ(batch.z, 3);
}

// ---- Batches and single points agree ------------------------------------------------------

class ProjectionTest : public SceneTest {};

TEST_F(ProjectionTest, TheBatchPathsProjectLikeTheSinglePointProjection)
{
    std::mt19937 rng(3);
    for (int32_t mode : {kGDI, kOpenGL}) {
        for (float pitch : {90.0f, 60.0f, 45.0f}) {
            for (float angle : {0.0f, 37.0f}) {
                SetRenderMode(mode);
                tagGMAPOBJ *o = View(800, 480, 500.0f, angle, pitch, kCityX, kCityY);
                SCOPED_TRACE(std::to_string(mode) + " " + std::to_string(o->fPitchAngle) + " " + std::to_string(angle));
                std::vector<tagGPOINT> map;
                std::vector<tagGPOINT> drawing;
                std::uniform_real_distribution<float> px(20.0f, 780.0f);
                std::uniform_real_distribution<float> py(static_cast<float>(o->stTrap.nHorizonRow + 20), 460.0f);
                for (int k = 0; k < 200; ++k) {
                    int32_t mx = 0, my = 0;
                    float sx = px(rng), sy = py(rng);
                    pub_ConvertCoord(o, 0, &mx, &my, &sx, &sy);
                    map.push_back({mx, my, 0});
                    float dx = 0, dy = 0;
                    pub_ConvertCoord(o, 2, &mx, &my, &dx, &dy);
                    drawing.push_back({static_cast<int32_t>(dx), static_cast<int32_t>(dy), 0});
                }
                tagGPOINT *out = nullptr;
                ASSERT_EQ(pub_PointsTransfer(o, 200, drawing.data(), &out), 200);
                std::vector<tagGPOINT> floats(out, out + 200);
                std::vector<tagGPOINT> ints;
                if (mode == kGDI) {
                    ASSERT_EQ(pub_GDIPtsTransferToInt(o, 200, drawing.data(), &out), 200);
                    ints.assign(out, out + 200);
                }
                for (int k = 0; k < 200; ++k) {
                    float ex = 0, ey = 0;
                    ASSERT_EQ(pub_ConvertCoordEx(map[k].x, map[k].y, &ex, &ey, o), 0);
                    // The drawing coordinates are whole units; the projections
                    // agree within that and the focal distance's rounding.
                    const double unit = UnitOnScreen(o, map[k].x, map[k].y, ex, ey);
                    EXPECT_NEAR(AsFloat(floats[k].x), ex, 0.3 + unit) << k;
                    EXPECT_NEAR(AsFloat(floats[k].y), ey, 0.3 + unit) << k;
                    if (mode == kGDI) {
                        // Truncation to whole pixels, and the camera's entries in
                        // 1/256 steps: up to 1/128 of the distance from the centre.
                        const double reach = std::hypot(AsFloat(floats[k].x) - o->fScreenCenterX,
                                                        AsFloat(floats[k].y) - o->fScreenCenterY);
                        EXPECT_NEAR(ints[k].x, AsFloat(floats[k].x), 1.0 + reach / 128.0) << k;
                        EXPECT_NEAR(ints[k].y, AsFloat(floats[k].y), 1.0 + reach / 128.0) << k;
                    }
                }
                Release(o);
            }
        }
    }
}

// The integer fast path is the fixed-point camera's formula: the same pixels
// as the exact arithmetic for every point within 100,000 pixels of the
// screen, but where the exact value lies within a thousandth of a pixel of a
// whole one.
TEST_F(ProjectionTest, TheIntegerPathComputesTheFixedPointFormula)
{
    tagGMAPOBJ *o = View(800, 480, 200.0f, 30.0f, 45.0f, kCityX, kCityY);
    ASSERT_LT(std::fabs(o->dCenterRateX - 0.5), 0.001);
    std::mt19937 rng(8);
    std::uniform_int_distribution<int32_t> dx(-300000, 300000);
    std::uniform_int_distribution<int32_t> dy(-20000, 300000);
    std::vector<tagGPOINT> points(3000);
    for (tagGPOINT &p : points) {
        p = {dx(rng), dy(rng), 0};
    }
    tagGPOINT *out = nullptr;
    ASSERT_EQ(pub_GDIPtsTransferToInt(o, 3000, points.data(), &out), 3000);
    const int32_t *a = o->anCamFix;
    int32_t mismatched = 0;
    for (int k = 0; k < 3000; ++k) {
        const long double x = static_cast<int32_t>(points[k].x * o->fPixPerUnitX256);
        const long double y = static_cast<int32_t>(points[k].y * o->fPixPerUnitY256);
        const long double d = static_cast<long double>(static_cast<float>(o->stTrap.dFocal)) /
                              (-(a[10] * y) - a[2] * x - a[14]);
        const long double sx = (o->stIntProj.anViewport[0] >> 1) - d * (a[0] * x + a[8] * y + a[12]);
        const long double sy = (o->stIntProj.anViewport[1] >> 1) - d * (a[1] * x + a[9] * y + a[13]);
        for (const auto &[got, exact] : {std::pair{out[k].x, sx}, std::pair{out[k].y, sy}}) {
            // Far off the screen (behind the eye) the float sums keep only their
            // relative precision.
            if (std::fabs(static_cast<double>(exact)) > 100000.0) {
                continue;
            }
            if (got != static_cast<int32_t>(exact)) {
                EXPECT_NEAR(static_cast<double>(exact), std::round(static_cast<double>(exact)), 0.001) << k;
                EXPECT_LE(std::abs(got - static_cast<int32_t>(exact)), 1) << k;
                ++mismatched;
            }
        }
        EXPECT_EQ(out[k].z, 0);
    }
    EXPECT_LT(mismatched, 30);
}

// Off the horizontal middle the tilted GDI view takes the general fixed-point
// projection instead of the fast path.
TEST_F(ProjectionTest, AnOffCentreViewUsesTheGeneralProjection)
{
    tagGMAPOBJ *o = View(800, 480, 1000.0f, 0.0f, 60.0f, kCityX, kCityY);
    ASSERT_EQ(pub_SetMapCenter(o, 300.0f, 300.0f, 0.0f), 0);
    ASSERT_GT(std::fabs(o->dCenterRateX - 0.5), 0.001);
    const tagGPOINT offsets[3] = {{0, 0, 0}, {2000, 3000, 0}, {-4000, 1000, 0}};
    tagGPOINT *out = nullptr;
    ASSERT_EQ(pub_PointsTransfer(o, 3, const_cast<tagGPOINT *>(offsets), &out), 3);
    for (int k = 0; k < 3; ++k) {
        tagGPOINT expected;
        Graph_3DConvert(o, offsets[k].x, offsets[k].y, 0, &expected);
        EXPECT_EQ(out[k].x, expected.x);
        EXPECT_EQ(out[k].y, expected.y);
    }
    // The centre is drawn at the chosen pixel.
    EXPECT_NEAR(AsFloat(out[0].x), 300.0f, 1.0f);
    EXPECT_NEAR(AsFloat(out[0].y), 300.0f, 1.5f);
}

TEST_F(ProjectionTest, TheConversionKindsMeetAtTheCentre)
{
    tagGMAPOBJ *o = View(800, 480, 200.0f, 37.0f, 60.0f, kCityX, kCityY);
    int32_t x = o->nCenterX;
    int32_t y = o->nCenterY;
    float sx = 0.0f;
    float sy = 0.0f;
    ASSERT_EQ(pub_ConvertCoord(o, 1, &x, &y, &sx, &sy), 0);
    EXPECT_EQ(sx, o->fScreenCenterX);
    EXPECT_EQ(sy, o->fScreenCenterY);
    // Kind 3: screen to drawing coordinates, the screen arguments untouched.
    sx = 500.0f;
    sy = 300.0f;
    ASSERT_EQ(pub_ConvertCoord(o, 3, &x, &y, &sx, &sy), 0);
    EXPECT_EQ(sx, 500.0f);
    int32_t mx = 0, my = 0;
    pub_ConvertCoord(o, 0, &mx, &my, &sx, &sy);
    float dx = 0, dy = 0;
    pub_ConvertCoord(o, 2, &mx, &my, &dx, &dy);
    EXPECT_EQ(x, static_cast<int32_t>(dx));
    EXPECT_EQ(y, static_cast<int32_t>(dy));
    // A point outside the visible ground has no screen point.
    int32_t farX = o->stRotRect.right + 10000000;
    int32_t farY = o->nCenterY;
    ASSERT_EQ(pub_ConvertCoord(o, 1, &farX, &farY, &sx, &sy), GSCENE_FAIL);
    EXPECT_EQ(sx, -1.0f);
    EXPECT_EQ(sy, -1.0f);
    // The OpenGL drawing coordinates are offsets from the centre, x westwards.
    SetRenderMode(kOpenGL);
    x = o->nCenterX + 100;
    y = o->nCenterY + 200;
    ASSERT_EQ(pub_ConvertCoord(o, 2, &x, &y, &dx, &dy), 0);
    EXPECT_EQ(dx, -100.0f);
    EXPECT_EQ(dy, 200.0f);
}

// Directions: a map direction at a point turns into the direction between
// the two projected points.
TEST_F(ProjectionTest, ScreenDirectionsFollowTheProjectedPoints)
{
    for (float angle : {0.0f, 90.0f, 300.0f}) {
        tagGMAPOBJ *o = View(800, 480, 500.0f, angle, 90.0f, kCityX, kCityY);
        SCOPED_TRACE(angle);
        for (float direction : {0.0f, 45.0f, 90.0f, 200.0f}) {
            tagGCONVERTANGLE record = {direction, o->nCenterX + 5000, o->nCenterY - 3000, 0};
            ASSERT_EQ(pub_ConvertAngle(o, &record), 0);
            // The end point at 500 steps of the scale, projected like the start.
            int32_t ex = 0, ey = 0;
            Graph_GetRotateCoord(&ex, &ey, o->nCenterX + 5000, o->nCenterY - 3000, direction,
                                 static_cast<int32_t>(o->fScaleX * 500));
            float ax = 0, ay = 0, bx = 0, by = 0;
            pub_ConvertCoordEx(o->nCenterX + 5000, o->nCenterY - 3000, &ax, &ay, o);
            pub_ConvertCoordEx(ex, ey, &bx, &by, o);
            float expected = static_cast<float>(std::atan2(-(by - ay), bx - ax) * 180.0 / M_PI);
            if (expected < 0.0f) {
                expected += 360.0f;
            }
            EXPECT_NEAR(record.fAngle, expected, 0.01f) << direction;
            EXPECT_EQ(record.nKind, 2);
            // A north-up map shows map directions as they are, up to the
            // latitude stretch of the x axis.
            if (angle == 0.0f && (direction == 0.0f || direction == 90.0f)) {
                EXPECT_NEAR(record.fAngle, direction, 0.5f);
            }
        }
        const float segment = pub_CalcScreenAngle(o, o->nCenterX, o->nCenterY, 0, o->nCenterX, o->nCenterY + 10000, 0);
        EXPECT_NEAR(segment, std::fmod(90.0f + angle, 360.0f), 1.0f);
        tagGCONVERTANGLE none = {12.0f, -1, -1, 1};
        EXPECT_EQ(pub_ConvertAngle(o, &none), 0);
        EXPECT_EQ(none.fAngle, 12.0f);
        EXPECT_EQ(none.nKind, 1);
        Release(o);
    }
}

TEST_F(ProjectionTest, AngleAndRotateCoordEdgeCases)
{
    EXPECT_EQ(Graph_GetAngle(0.0000005f, 3.0f), 90.0f);
    EXPECT_EQ(Graph_GetAngle(0.0f, -3.0f), -90.0f);
    EXPECT_EQ(Graph_GetAngle(0.0f, 0.0f), 0.0f);
    EXPECT_EQ(Graph_GetAngle(-5.0f, 0.0000001f), 180.0f);
    EXPECT_NEAR(Graph_GetAngle(-1.0f, -1.0f), -135.0f, 1e-4f);
    int32_t x = 0, y = 0;
    Graph_GetRotateCoord(&x, &y, 100, 200, 37.0f, 0);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 200);
    // East at latitude 60 (taken as 45): the x step is stretched by 1 / cos 45.
    Graph_GetRotateCoord(&x, &y, 0, 60000000, 0.0f, 1000);
    EXPECT_NEAR(x, 1000 / std::cos(M_PI / 4), 1.0);
    EXPECT_EQ(y, 60000000);
}

// Reference-point transforms: grid points of a mesh and offsets from a
// reference land where their map points project.
TEST_F(ProjectionTest, ReferencePointTransformsProjectTheirMapPoints)
{
    SetRenderMode(kOpenGL);
    tagGMAPOBJ *o = View(800, 480, 200.0f, 20.0f, 60.0f, kCityX, kCityY);
    const int32_t refX = kCityX - 3000;
    const int32_t refY = kCityY + 2000;
    const tagGPOINT grid[3] = {{0, 0, 0}, {300, 200, 0}, {700, 900, 0}};
    for (int32_t level : {1, 2, 3, 4}) {
        tagGPOINT *out = nullptr;
        ASSERT_EQ(pub_StandRefPointsTran(o, 3, const_cast<tagGPOINT *>(grid), refX, refY, level, &out), 3);
        for (int k = 0; k < 3; ++k) {
            int32_t mx = 0, my = 0;
            ASSERT_EQ(pub_XYToWor(refX, refY, &mx, &my, grid[k].x, grid[k].y, level), 0);
            float ex = 0, ey = 0;
            if (pub_ConvertCoordEx(mx, my, &ex, &ey, o) != 0) {
                continue;
            }
            EXPECT_NEAR(AsFloat(out[k].x), ex, 0.05f) << level << " " << k;
            EXPECT_NEAR(AsFloat(out[k].y), ey, 0.05f) << level << " " << k;
        }
    }
    const tagGPOINT offsets[2] = {{refX - (kCityX + 500), (kCityY - 700) - refY, 0}, {0, 0, 0}};
    tagGPOINT *out = nullptr;
    ASSERT_EQ(pub_RefPointsTransferEx(o, 2, const_cast<tagGPOINT *>(offsets), refX, refY, &out), 2);
    float ex = 0, ey = 0;
    ASSERT_EQ(pub_ConvertCoordEx(kCityX + 500, kCityY - 700, &ex, &ey, o), 0);
    EXPECT_NEAR(AsFloat(out[0].x), ex, 0.05f);
    EXPECT_NEAR(AsFloat(out[0].y), ey, 0.05f);
    ASSERT_EQ(pub_ConvertCoordEx(refX, refY, &ex, &ey, o), 0);
    EXPECT_NEAR(AsFloat(out[1].x), ex, 0.05f);
    EXPECT_EQ(pub_StandRefPointsTran(o, 1, const_cast<tagGPOINT *>(grid), refX, refY, 5, &out), 0);
}

// ---- Batches point by point -----------------------------------------------------------------

// The batch paths work on several points at once; every point must come out
// as the one-point arithmetic gives it, bit for bit, at every batch length
// and start (the lanes and the leftover points), and with the inputs at the
// edges of their range.

int32_t Bits(float f)
{
    int32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// The points of a table: random offsets around the view, the int32 extremes
// on each axis, and the given special ones.
std::vector<tagGPOINT> EdgePoints(uint32_t seed, std::initializer_list<tagGPOINT> special)
{
    std::vector<tagGPOINT> points(special);
    const int32_t extremes[] = {0, 1, -1, 255, -256, INT32_MAX, INT32_MIN, INT32_MAX / 256, INT32_MIN / 256};
    for (int32_t a : extremes) {
        for (int32_t b : extremes) {
            points.push_back({a, b, a ^ b});
        }
    }
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> near(-60000, 60000);
    std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
    for (int k = 0; k < 300; ++k) {
        points.push_back({near(rng), near(rng), k % 3 == 0 ? near(rng) : 0});
        if (k % 10 == 0) {
            points.push_back({any(rng), any(rng), any(rng)});
        }
    }
    return points;
}

// Runs batch over every start 0..4 and length 0..9 of points and over the
// whole table, comparing each result with expect(point, result).
template <typename Batch, typename Expect>
void EveryPointAtEveryLane(tagGMAPOBJ *o, std::vector<tagGPOINT> points, Batch batch, Expect expect)
{
    auto run = [&](int32_t start, int32_t count) {
        SCOPED_TRACE("start " + std::to_string(start) + " count " + std::to_string(count));
        // The output buffer's heights before the call, each its own: kept
        // where a path writes only x and y.
        tagGPOINT *out = nullptr;
        ASSERT_EQ(batch(o, 0, points.data(), &out), 0);
        ASSERT_NE(out, nullptr);
        for (int32_t k = 0; k <= count; ++k) {
            out[k].z = 1000 + k;
        }
        std::vector<tagGPOINT> before(out, out + count + 1);
        ASSERT_EQ(batch(o, count, points.data() + start, &out), count);
        for (int32_t k = 0; k < count; ++k) {
            expect(points[start + k], before[k], out[k], k);
        }
        EXPECT_EQ(std::memcmp(&out[count], &before[count], sizeof(tagGPOINT)), 0) << "written past the batch";
    };
    for (int32_t start = 0; start < 5; ++start) {
        for (int32_t count = 0; count < 10; ++count) {
            run(start, count);
        }
    }
    run(0, static_cast<int32_t>(points.size()) - 1);
}

// The OpenGL path: each point (x, y, height) as gra_glhProjectf projects
// (x, height, y) with the view-projection, and (-1, -1) where that declines.
TEST_F(ProjectionTest, TheOpenGLBatchProjectsEachPointAsTheSinglePointProjection)
{
    SetRenderMode(kOpenGL);
    tagGMAPOBJ *o = View(800, 480, 200.0f, 30.0f, 45.0f, kCityX, kCityY);
    auto expect = [o](const tagGPOINT &p, const tagGPOINT &before, const tagGPOINT &got, int32_t k) {
        float e[4] = {-1.0f, -1.0f, 0.0f, 0.0f};
        if (gra_glhProjectf(static_cast<float>(p.x), static_cast<float>(p.z), static_cast<float>(p.y), o->afViewProj,
                            o->stTrap.anViewport, e) == 0) {
            e[0] = e[1] = -1.0f;
        }
        EXPECT_EQ(got.x, Bits(e[0])) << k << ": " << p.x << " " << p.y << " " << p.z;
        EXPECT_EQ(got.y, Bits(e[1])) << k << ": " << p.x << " " << p.y << " " << p.z;
        EXPECT_EQ(got.z, before.z) << k;
    };
    EveryPointAtEveryLane(o, EdgePoints(21, {{0, 0, 0}, {5000, 8000, 30}}), pub_PointsTransfer, expect);

    // A projection whose w is y - 100 and whose depth is 2y / w: y = 100 has
    // w 0, 101 and 99 lie just in front and behind, 200 beyond the far plane,
    // -100 exactly on it.
    const float m[16] = {1, 0.5f, 0, 0, 0.25f, 2, 0, 0, 3, -1, 2, 1, 7, -9, 0, -100};
    std::memcpy(o->afViewProj, m, sizeof m);
    EveryPointAtEveryLane(o,
                          EdgePoints(22, {{3, 100, 1}, {3, 101, 1}, {-3, 99, 2}, {4, 200, 0}, {5, -100, 0},
                                          {8, 100, 0}, {0, 100, 0}, {1, 102, 9}}),
                          pub_PointsTransfer, expect);
}

// The integer perspective path, point by point in float: the whole 1/256
// pixels saturated, the depth (a tiny one for 0), the pixel saturated and
// truncated; z 0.
TEST_F(ProjectionTest, TheIntegerBatchIsTheFixedPointFormulaAtEveryPoint)
{
    tagGMAPOBJ *o = View(800, 480, 200.0f, 30.0f, 45.0f, kCityX, kCityY);
    ASSERT_LT(std::fabs(o->dCenterRateX - 0.5), 0.001);
    auto expect = [o](const tagGPOINT &p, const tagGPOINT &, const tagGPOINT &got, int32_t k) {
        const float limit = 2147483520.0f;
        auto sat = [limit](float v) {
            v = v < limit ? v : limit;
            return static_cast<int32_t>(v > -limit ? v : -limit);
        };
        const int32_t *a = o->anCamFix;
        const float x = static_cast<float>(sat(static_cast<float>(p.x) * o->fPixPerUnitX256));
        const float y = static_cast<float>(sat(static_cast<float>(p.y) * o->fPixPerUnitY256));
        float depth = -(static_cast<float>(a[10]) * y) - static_cast<float>(a[2]) * x - static_cast<float>(a[14]);
        depth = depth != 0.0f ? depth : 1e-30f;
        const float d = static_cast<float>(o->stTrap.dFocal) / depth;
        const float sx = static_cast<float>(o->stIntProj.anViewport[0] >> 1) -
                         d * (static_cast<float>(a[0]) * x + static_cast<float>(a[8]) * y + static_cast<float>(a[12]));
        const float sy = static_cast<float>(o->stIntProj.anViewport[1] >> 1) -
                         d * (static_cast<float>(a[1]) * x + static_cast<float>(a[9]) * y + static_cast<float>(a[13]));
        EXPECT_EQ(got.x, sat(sx)) << k << ": " << p.x << " " << p.y;
        EXPECT_EQ(got.y, sat(sy)) << k << ": " << p.x << " " << p.y;
        EXPECT_EQ(got.z, 0) << k;
    };
    EveryPointAtEveryLane(o, EdgePoints(31, {{0, 0, 5}}), pub_GDIPtsTransferToInt, expect);

    // A camera whose depth is exactly 0 (or -0) for every point, and one
    // with a NaN scale: the results saturate instead of overflowing.
    const int32_t depthless[16] = {65536, 3, 0, 0, -7, 65536, 0, 0, 9, 2, 0, 0, 100, -100, 0, 65536};
    std::memcpy(o->anCamFix, depthless, sizeof depthless);
    EveryPointAtEveryLane(o, EdgePoints(32, {{0, 0, 0}, {10, -10, 0}}), pub_GDIPtsTransferToInt, expect);
    o->fPixPerUnitX256 = std::numeric_limits<float>::quiet_NaN();
    o->fPixPerUnitY256 = 1e30f;
    EveryPointAtEveryLane(o, EdgePoints(33, {{0, 0, 0}, {-1, 1, 0}}), pub_GDIPtsTransferToInt, expect);
}

}  // namespace
