// The view area: the visible map rectangle, the view trapezium and its
// rectangle test, the ground corners, the ground under a screen rectangle,
// and the frustum, its box and the sight line once computed.
#include <gmock/gmock.h>
#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "tests/map/scene_fixture.h"

using namespace scene_test;

namespace {

class ViewAreaTest : public SceneTest {};

bool Contains(const tagGRECT &r, int32_t x, int32_t y)
{
    return x >= r.left && x <= r.right && y >= r.bottom && y <= r.top;
}

// The map point of every pixel below the horizon lies in stMapRect.
TEST_F(ViewAreaTest, TheMapRectangleHoldsEveryPixelBelowTheHorizon)
{
    int32_t checked = 0;
    ForEachViewCase([&](const ViewCase &c) {
        if (c.index % 2 != 0) {
            return;
        }
        tagGMAPOBJ *o = View(c);
        const int32_t firstRow = std::max(o->stTrap.nHorizonRow, 0);
        for (int32_t y = firstRow + ((c.index / 2) % 20); y < c.height; y += 20) {
            for (int32_t x = (c.index / 2) % 20; x < c.width; x += 20) {
                int32_t mx = 0;
                int32_t my = 0;
                // The pixel's centre.
                float sx = static_cast<float>(x) + 0.5f;
                float sy = static_cast<float>(y) + 0.5f;
                pub_ConvertCoord(o, 0, &mx, &my, &sx, &sy);
                // The view area stops at latitudes 0 and 89 and longitudes +-180.
                Graph_SetToRightRange(&mx, &my);
                EXPECT_TRUE(Contains(o->stMapRect, mx, my)) << "case " << c.index << " pixel " << x << "," << y;
                ++checked;
            }
        }
        Release(o);
    });
    EXPECT_GT(checked, 100000);
}

// A flat north-up view shows exactly the map between its corners.
TEST_F(ViewAreaTest, AFlatUnrotatedViewShowsTheMapBetweenItsCorners)
{
    ForEachViewCase([&](const ViewCase &c) {
        if (c.pitch != 90.0f || c.angle != 0.0f) {
            return;
        }
        tagGMAPOBJ *o = View(c);
        int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        float sx = 0.0f, sy = 0.0f;
        pub_ConvertCoord(o, 0, &x0, &y0, &sx, &sy);
        sx = static_cast<float>(c.width);
        sy = static_cast<float>(c.height);
        pub_ConvertCoord(o, 0, &x1, &y1, &sx, &sy);
        // One pixel in map units (x stretched by the latitude factor), plus the
        // rounding of both conversions.
        const double px = o->fScaleX * 256.0 / o->nCosLat256 + 2.0;
        const double py = o->fScaleY + 2.0;
        const tagGRECT &r = o->stMapRect;
        EXPECT_NEAR(r.left, x0, px) << c.index;
        EXPECT_NEAR(r.right, x1, px) << c.index;
        EXPECT_NEAR(r.top, y0, py) << c.index;
        EXPECT_NEAR(r.bottom, y1, py) << c.index;
        Release(o);
    });
}

// The trapezium test never drops what is on screen and never calls inside
// what lies farther out than the clip margin.
TEST_F(ViewAreaTest, TheTrapeziumTestKeepsWhatIsOnScreen)
{
    std::mt19937 rng(12);
    ForEachViewCase([&](const ViewCase &c) {
        if (c.index % 4 != 0) {
            return;
        }
        tagGMAPOBJ *o = View(c);
        o->nClipMargin = static_cast<int32_t>(20 * o->fScaleX) + 1000;
        const int32_t r = std::max(2, static_cast<int32_t>(o->fScaleX));
        std::uniform_real_distribution<float> px(0.0f, static_cast<float>(c.width));
        std::uniform_real_distribution<float> py(static_cast<float>(o->stTrap.nHorizonRow), static_cast<float>(c.height));
        for (int k = 0; k < 30; ++k) {
            int32_t mx = 0, my = 0;
            float sx = px(rng), sy = py(rng);
            pub_ConvertCoord(o, 0, &mx, &my, &sx, &sy);
            float ex = 0.0f, ey = 0.0f;
            if (pub_ConvertCoordEx(mx, my, &ex, &ey, o) != 0 || ex < 2.0f || ex > c.width - 2.0f ||
                ey < o->stTrap.nHorizonRow + 2.0f || ey > c.height - 2.0f) {
                continue;
            }
            tagGPOINT p = {mx, my, 0};
            tagGPOINT q;
            pub_RotatePoint(o, &p, 1, &q);
            const tagGRECT small = {q.x - r, q.y + r, q.x + r, q.y - r};
            EXPECT_NE(pub_RectIsInTrapeZium(o, &small), 0) << c.index << " " << sx << "," << sy;
        }
        // Rectangles beyond the view's rectangle by more than the margin.
        const tagGRECT &v = o->stRotRect;
        const int32_t m = o->nClipMargin + r + 1;
        std::uniform_int_distribution<int32_t> along(-1000000, 1000000);
        const tagGRECT outside[4] = {
            {v.left - m - 2 * r, v.top + along(rng), v.left - m, v.top + along(rng) - 2 * r},
            {v.right + m, v.top, v.right + m + 2 * r, v.top - 2 * r},
            {v.left + 10, v.top + m + 2 * r, v.left + 10 + 2 * r, v.top + m},
            {v.left + 10, v.bottom - m, v.left + 10 + 2 * r, v.bottom - m - 2 * r}};
        for (const tagGRECT &rect : outside) {
            EXPECT_NE(pub_RectIsInTrapeZium(o, &rect), 1) << c.index;
        }
        // A rectangle inside the near part of the view is inside.
        const tagGRECT inner = {o->stTrapRect.left + r + 1, o->stTrapRect.bottom + 3 * r + 1,
                                o->stTrapRect.left + 3 * r + 1, o->stTrapRect.bottom + r + 1};
        EXPECT_EQ(pub_RectIsInTrapeZium(o, &inner), 1) << c.index;
        Release(o);
    });
}

// The screen size of one map unit northwards at a map point.
double UnitOnScreen(tagGMAPOBJ *o, int32_t x, int32_t y, float sx, float sy)
{
    float nx = 0.0f, ny = 0.0f;
    pub_ConvertCoordEx(x, y + 1, &nx, &ny, o);
    return std::hypot(nx - sx, ny - sy);
}

// The ground corners of the trapezium (rebuilt from the view's rectangles)
// and of pub_GetTrapezium project onto the bottom corners of the screen and
// onto the far row: within 1 pixel, plus the trapezium's whole flat-view rows
// and columns, plus (for pitches off the tangent table's steps) the two
// camera models' difference.
TEST_F(ViewAreaTest, TheGroundCornersProjectOntoTheScreenCornersAndTheFarRow)
{
    ForEachViewCase([&](const ViewCase &c) {
        if (c.index % 3 != 0) {
            return;
        }
        tagGMAPOBJ *o = View(c);
        const float w = static_cast<float>(c.width);
        const float h = static_cast<float>(c.height);
        const double model = o->fPitchAngle == 90.0f || o->fPitchAngle == 45.0f ? 0.0 : 1.5;
        auto check = [&](const tagGPOINT &map, float ex, float ey, const char *what, int k) {
            float sx = 0.0f, sy = 0.0f;
            ASSERT_EQ(pub_ConvertCoordEx(map.x, map.y, &sx, &sy, o), 0) << c.index;
            const double bound = 1.05 + (1.5 * o->fScaleY + 2.0) * UnitOnScreen(o, map.x, map.y, sx, sy) + model;
            EXPECT_NEAR(sx, ex, bound) << "case " << c.index << " " << what << " " << k;
            EXPECT_NEAR(sy, ey, bound) << "case " << c.index << " " << what << " " << k;
        };
        const float far = o->stTrap.nHorizonRow == 0 ? 0.0f : static_cast<float>(o->stTrap.nHorizonRow - 18);
        // Far-left, far-right, near-left, near-right in the rotated frame.
        const tagGPOINT rotated[4] = {{o->stRotRect.left, o->stRotRect.top - 1, 0},
                                      {o->stRotRect.right - 1, o->stRotRect.top - 1, 0},
                                      {o->stTrapRect.left, o->stRotRect.bottom, 0},
                                      {o->stTrapRect.right - 1, o->stRotRect.bottom, 0}};
        const float expectedX[4] = {0.0f, w, 0.0f, w};
        const float expectedY[4] = {far, far, h, h};
        for (int k = 0; k < 4; ++k) {
            tagGPOINT map = rotated[k];
            pub_GetSrcLonLat(&map, 1, o);
            check(map, expectedX[k], expectedY[k], "corner", k);
        }
        tagGPOINT half[4];
        pub_GetTrapezium(o, 1.0f, half);
        const float halfX[4] = {0.0f, w, w, 0.0f};
        const float row = static_cast<float>(o->stTrap.nHorizonRow);
        const float halfY[4] = {row, row, h, h};
        for (int k = 0; k < 4; ++k) {
            check(half[k], halfX[k], halfY[k], "half corner", k);
        }
        Release(o);
    });
}

TEST_F(ViewAreaTest, TheGroundUnderAScreenRectangleStartsBelowTheHorizon)
{
    SetRenderMode(kOpenGL);
    tagGMAPOBJ *o = View(800, 480, 50.0f, 0.0f, 20.0f, kCityX, kCityY);
    o->stTrap.nHorizonRow = 200;
    tagGRECT fromTop;
    Graph_GetWorldRect(&fromTop, 100, 0, 700, 400, o);
    tagGRECT fromRow;
    Graph_GetWorldRect(&fromRow, 100, 182, 700, 400, o);
    EXPECT_EQ(fromTop.left, fromRow.left);
    EXPECT_EQ(fromTop.top, fromRow.top);
    EXPECT_EQ(fromTop.right, fromRow.right);
    tagGRECT lower;
    Graph_GetWorldRect(&lower, 100, 250, 700, 400, o);
    int32_t mx = 0, my = 0;
    float sx = 100.0f, sy = 250.0f;
    pub_ConvertCoord(o, 0, &mx, &my, &sx, &sy);
    tagGPOINT map = {mx, my, 0};
    tagGPOINT rotated;
    Graph_RotateMap(&map, 1, &rotated, o);
    EXPECT_EQ(lower.left, rotated.x);
    EXPECT_EQ(lower.top, rotated.y);
    EXPECT_LT(lower.top, fromTop.top);
    // Clamped to the view; outside it the corners come out unordered.
    tagGRECT clamped;
    Graph_GetWorldRect(&clamped, -500, 300, 5000, 900, o);
    tagGRECT inside;
    Graph_GetWorldRect(&inside, 0, 300, 800, 480, o);
    EXPECT_EQ(clamped.left, inside.left);
    EXPECT_EQ(clamped.bottom, inside.bottom);
}

// Clipping a line to the ground under a screen rectangle keeps it on that
// part of the screen.
TEST_F(ViewAreaTest, ALineClippedToAScreenRectangleStaysInIt)
{
    tagGMAPOBJ *o = View(800, 480, 500.0f, 30.0f, 90.0f, kCityX, kCityY);
    const tagGPOINT line[3] = {{kCityX - 100000, kCityY - 5000, 0}, {kCityX + 100000, kCityY + 3000, 0},
                               {kCityX - 20000, kCityY + 40000, 0}};
    tagGPOINT *out = nullptr;
    int32_t pieces[10] = {0};
    const int32_t n = pub_LineClipForScrRect(o, const_cast<tagGPOINT *>(line), 3, 200, 100, 600, 380, &out, pieces, 10);
    ASSERT_GE(n, 1);
    int32_t total = 0;
    for (int32_t i = 0; i < n; ++i) {
        total += pieces[i];
    }
    tagGPOINT *screen = nullptr;
    std::vector<tagGPOINT> clipped(out, out + total);
    ASSERT_EQ(pub_PointsTransfer(o, total, clipped.data(), &screen), total);
    for (int32_t i = 0; i < total; ++i) {
        EXPECT_GE(AsFloat(screen[i].x), 199.0f);
        EXPECT_LE(AsFloat(screen[i].x), 601.0f);
        EXPECT_GE(AsFloat(screen[i].y), 99.0f);
        EXPECT_LE(AsFloat(screen[i].y), 381.0f);
    }
}

// ---- Frustum, its box and the sight line --------------------------------------------------

class FrustumTest : public SceneTest {};

TEST_F(FrustumTest, WithoutComputedDataTheSightLineOnlyMeetsTheOrigin)
{
    tagGMAPOBJ *o = Create(800, 480, 4);
    const int32_t positive[6] = {1, -10, 0, 100, 10, 1000};
    EXPECT_EQ(pub_IsInSightLine(o, 1, -10, 0, 100, 10, 1000), 0);
    EXPECT_EQ(Graph_IsInSightLine(o, &o->stSightLine, positive), 0);
    EXPECT_EQ(pub_IsInSightLine(o, -10, -10, 0, 10, 10, 600), 1);
    EXPECT_EQ(pub_IsInSightLine(o, -10, -10, 400, 10, 10, 600), 0);
    EXPECT_EQ(pub_IsContains(o, 0, -10, -10, 0, 10, 10, 600), 1);
    EXPECT_EQ(pub_IsContains(o, 1, 5, 5, 0, 10, 10, 600), 0);
    tagGRECT rect;
    pub_Get3DMapRect(&rect, o);
    EXPECT_EQ(rect.left, o->stMapRect.left);
    EXPECT_EQ(rect.top, o->stMapRect.top);
}

TEST_F(FrustumTest, PlaneAndRangeHelpers)
{
    tagGPOINT first;
    tagGPOINT second;
    const float plane[4] = {1.0f, -1.0f, 0.0f, 0.0f};
    const int32_t box[6] = {0, 0, 0, 10, 20, 30};
    Graph_GetToPlaneMinMaxPT(&first, &second, plane, box);
    EXPECT_EQ(first.x, 0);
    EXPECT_EQ(first.y, 20);
    EXPECT_EQ(first.z, 0);
    EXPECT_EQ(second.x, 10);
    EXPECT_EQ(second.y, 0);
    EXPECT_EQ(second.z, 30);
    int32_t x = -200000000;
    int32_t y = 95000000;
    EXPECT_EQ(Graph_SetToRightRange(&x, &y), 89000000);
    EXPECT_EQ(x, -180000000);
    y = -5;
    Graph_SetToRightRange(&x, &y);
    EXPECT_EQ(y, 0);
}

TEST_F(FrustumTest, TheGeneralInverseMatchesGlmAndRefusesSingularMatrices)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> v(-3.0f, 3.0f);
    for (int k = 0; k < 20; ++k) {
        float m[16];
        glm::mat4 g;
        for (int i = 0; i < 16; ++i) {
            m[i] = v(rng) + (i % 5 == 0 ? 4.0f : 0.0f);
            g[i / 4][i % 4] = m[i];
        }
        float inverse[16];
        const float det = Graph_GetInverseMatrix(inverse, m);
        EXPECT_NEAR(det, glm::determinant(g), std::fabs(glm::determinant(g)) * 1e-4f);
        const glm::mat4 gi = glm::inverse(g);
        for (int i = 0; i < 16; ++i) {
            EXPECT_NEAR(inverse[i], gi[i / 4][i % 4], 1e-3f) << k << " " << i;
        }
    }
    float singular[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 0, 0, 0, 0, 1};
    float out[16];
    std::fill(out, out + 16, 9.0f);
    EXPECT_EQ(Graph_GetInverseMatrix(out, singular), 0.0f);
    EXPECT_THAT(out, ::testing::Each(9.0f));
}

// Once computed, the frustum, its box and the sight line admit what the view
// shows and refuse what lies behind it.
TEST_F(FrustumTest, AComputedFrustumHoldsTheVisibleGround)
{
    SetRenderMode(kOpenGL);
    tagGMAPOBJ *o = View(800, 480, 200.0f, 30.0f, 60.0f, kCityX, kCityY);
    Graph_SetFrustumPram(o);
    const tagGBOX3D &box = o->stFrustumBox;
    EXPECT_LT(box.nMinX, box.nMaxX);
    for (int32_t y = o->stTrap.nHorizonRow + 20; y < 480; y += 60) {
        for (int32_t x = 20; x < 800; x += 60) {
            int32_t mx = 0, my = 0;
            float sx = static_cast<float>(x), sy = static_cast<float>(y);
            pub_ConvertCoord(o, 0, &mx, &my, &sx, &sy);
            EXPECT_TRUE(mx >= box.nMinX && mx <= box.nMaxX && my >= box.nMinY && my <= box.nMaxY) << x << "," << y;
            EXPECT_EQ(Graph_IsPointInFrustum(mx, my, 0, o), 1) << x << "," << y;
            EXPECT_EQ(pub_IsContains(o, 1, mx - 10, my - 10, 300, mx + 10, my + 10, 310), 1) << x << "," << y;
        }
    }
    // Behind the eye, far south of a north-up view: outside.
    pub_RotateMap(o, 0.0f);
    Graph_SetFrustumPram(o);
    const int32_t south = o->nCenterY - static_cast<int32_t>(5000 * o->fScaleY);
    EXPECT_EQ(Graph_IsPointInFrustum(o->nCenterX, south, 0, o), 0);
    EXPECT_EQ(pub_IsContains(o, 0, o->nCenterX - 10, south - 10, 300, o->nCenterX + 10, south + 10, 310), 0);
    Graph_GetSightLineFrustum(o, &o->stSightLine);
    EXPECT_LE(o->stSightLine.anBox[0], o->nCenterX);
    EXPECT_GE(o->stSightLine.anBox[3], o->nCenterX);
    EXPECT_EQ(pub_IsInSightLine(o, o->nCenterX - 5, o->nCenterY - 5, 300, o->nCenterX + 5, o->nCenterY + 5, 310), 1);
}

}  // namespace
