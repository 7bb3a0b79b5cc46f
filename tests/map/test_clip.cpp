// Line and polygon clipping against the view's rectangle: the pieces of a
// clipped polyline against GEOS's intersection length, the piece rules and
// the point writes, and clipped polygons against GEOS's intersection area.
#include <geos_c.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "tests/map/scene_fixture.h"

using namespace scene_test;

namespace {

// GEOS as the oracle of lengths and areas.
class Geos {
public:
    Geos() : ctx_(GEOS_init_r()) {}
    ~Geos() { GEOS_finish_r(ctx_); }
    Geos(const Geos &) = delete;
    Geos &operator=(const Geos &) = delete;

    GEOSGeometry *Line(const std::vector<tagGPOINT> &points) const
    {
        return GEOSGeom_createLineString_r(ctx_, Sequence(points, false));
    }
    GEOSGeometry *Polygon(const std::vector<tagGPOINT> &ring) const
    {
        GEOSGeometry *shell = GEOSGeom_createLinearRing_r(ctx_, Sequence(ring, true));
        return GEOSGeom_createPolygon_r(ctx_, shell, nullptr, 0);
    }
    GEOSGeometry *Box(const tagGRECT &r) const
    {
        return Polygon({{r.left, r.bottom, 0}, {r.right, r.bottom, 0}, {r.right, r.top, 0}, {r.left, r.top, 0}});
    }
    // Length or area of a geometry's intersection with the rectangle.
    double ClippedLength(const std::vector<tagGPOINT> &points, const tagGRECT &r) const
    {
        return Measure(Line(points), r, false);
    }
    double ClippedArea(const std::vector<tagGPOINT> &ring, const tagGRECT &r) const
    {
        return Measure(Polygon(ring), r, true);
    }

private:
    GEOSCoordSequence *Sequence(const std::vector<tagGPOINT> &points, bool closed) const
    {
        const size_t n = points.size() + (closed ? 1 : 0);
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(ctx_, static_cast<unsigned>(n), 2);
        for (size_t i = 0; i < n; ++i) {
            const tagGPOINT &p = points[i % points.size()];
            GEOSCoordSeq_setX_r(ctx_, s, static_cast<unsigned>(i), p.x);
            GEOSCoordSeq_setY_r(ctx_, s, static_cast<unsigned>(i), p.y);
        }
        return s;
    }
    double Measure(GEOSGeometry *g, const tagGRECT &r, bool area) const
    {
        GEOSGeometry *box = Box(r);
        GEOSGeometry *cut = GEOSIntersection_r(ctx_, g, box);
        double value = 0.0;
        if (area) {
            GEOSArea_r(ctx_, cut, &value);
        } else {
            GEOSLength_r(ctx_, cut, &value);
        }
        GEOSGeom_destroy_r(ctx_, cut);
        GEOSGeom_destroy_r(ctx_, box);
        GEOSGeom_destroy_r(ctx_, g);
        return value;
    }
    GEOSContextHandle_t ctx_;
};

double Length(const tagGPOINT *p, int32_t n)
{
    double sum = 0.0;
    for (int32_t i = 0; i + 1 < n; ++i) {
        sum += std::hypot(double(p[i + 1].x) - p[i].x, double(p[i + 1].y) - p[i].y);
    }
    return sum;
}

double RingArea(const tagGPOINT *p, int32_t n)
{
    double twice = 0.0;
    for (int32_t i = 0; i + 1 < n; ++i) {
        twice += double(p[i].x) * p[i + 1].y - double(p[i + 1].x) * p[i].y;
    }
    return std::fabs(twice) / 2.0;
}

double DistanceToSegment(const tagGPOINT &p, const tagGPOINT &a, const tagGPOINT &b)
{
    const double dx = double(b.x) - a.x;
    const double dy = double(b.y) - a.y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0.0 ? ((double(p.x) - a.x) * dx + (double(p.y) - a.y) * dy) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
}

bool Inside(const tagGPOINT &p, const tagGRECT &r)
{
    return p.x >= r.left && p.x <= r.right && p.y >= r.bottom && p.y <= r.top;
}

constexpr tagGRECT kRect = {-40000, 30000, 50000, -20000};

class LineClipTest : public SceneTest {};

// Random polylines: the pieces lie in the rectangle, follow the input, stay
// within the piece limit and, when the limit is not reached, measure what
// GEOS measures of the line inside the rectangle (each clipped end is
// truncated to whole units).
TEST_F(LineClipTest, PiecesFollowTheLineInsideTheRectangle)
{
    Geos geos;
    std::mt19937 rng(41);
    std::uniform_int_distribution<int32_t> coord(-120000, 120000);
    std::uniform_int_distribution<int32_t> count(2, 40);
    std::vector<tagGPOINT> out(GSCENE_MAX_POINTS);
    for (int trial = 0; trial < 400; ++trial) {
        std::vector<tagGPOINT> line(count(rng));
        for (tagGPOINT &p : line) {
            p = {coord(rng), coord(rng), coord(rng) % 100};
        }
        const int32_t most = trial % 2 == 0 ? 5 : 100;
        std::vector<int32_t> pieces(most, 0);
        const int32_t n = Graph_LineClip(line.data(), static_cast<int32_t>(line.size()), out.data(),
                                         GSCENE_MAX_POINTS, pieces.data(), &kRect, most);
        ASSERT_LE(n, most);
        double length = 0.0;
        int32_t at = 0;
        for (int32_t i = 0; i < n; ++i) {
            ASSERT_GE(pieces[i], 2);
            for (int32_t k = at; k < at + pieces[i]; ++k) {
                EXPECT_TRUE(Inside(out[k], kRect)) << trial;
                double nearest = 1e18;
                for (size_t s = 0; s + 1 < line.size(); ++s) {
                    nearest = std::min(nearest, DistanceToSegment(out[k], line[s], line[s + 1]));
                }
                EXPECT_LE(nearest, 2.0) << trial;
            }
            length += Length(&out[at], pieces[i]);
            at += pieces[i];
        }
        if (n < most) {
            EXPECT_NEAR(length, geos.ClippedLength(line, kRect), 4.0 * (n + 1)) << trial;
        }
    }
}

// A line that leaves and comes back gives two pieces; the clipper writes
// each accepted segment from the piece's last point, so the points of a
// piece are the entry (or start), the points inside, and the exit.
TEST_F(LineClipTest, PiecesAreWrittenFromTheirLastPoint)
{
    const tagGRECT r = {0, 100, 100, 0};
    const tagGPOINT line[6] = {{-50, 50, 10}, {-20, 50, 20}, {50, 50, 30}, {50, 80, 40}, {150, 80, 60}, {60, 20, 80}};
    std::vector<tagGPOINT> out(20, tagGPOINT{-7, -7, -7});
    int32_t pieces[5] = {0};
    // The first segment lies wholly left: nothing is written, the piece
    // stays open and starts at the entry of the next.
    ASSERT_EQ(Graph_LineClip(line, 6, out.data(), 20, pieces, &r, 5), 2);
    EXPECT_EQ(pieces[0], 4);
    EXPECT_EQ(pieces[1], 2);
    const tagGPOINT expected[6] = {{0, 50, 25}, {50, 50, 30}, {50, 80, 40}, {100, 80, 50},
                                   {100, 47, 70}, {60, 20, 80}};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(out[k].x, expected[k].x) << k;
        EXPECT_EQ(out[k].y, expected[k].y) << k;
        EXPECT_EQ(out[k].z, expected[k].z) << k;
    }
    EXPECT_EQ(out[6].x, -7);
    // Single segments: accepted inside, the moved end reported, rejected.
    tagGPOINT two[2];
    int32_t n = 1;
    EXPECT_EQ(Graph_Sgllineclip(10, 10, 20, 20, 1, 3, &r, two, &n), 0);
    EXPECT_EQ(n, 2);
    n = 1;
    EXPECT_EQ(Graph_Sgllineclip(10, 10, 210, 10, 4, 8, &r, two, &n), 1);
    EXPECT_EQ(two[1].x, 100);
    EXPECT_EQ(two[1].z, 6);
    n = 1;
    two[0] = {-9, -9, -9};
    EXPECT_EQ(Graph_Sgllineclip(-10, 10, -20, 90, 0, 0, &r, two, &n), 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(two[0].x, -9);
    EXPECT_EQ(Graph_EncodeEx(-1, 101, 0, &r), 1 | 8);
    EXPECT_EQ(Graph_EncodeEx(101, -1, 0, &r), 2 | 4);
}

// A GDI line stops after its fifth piece; a piece limit never lets the
// output run past the buffer.
TEST_F(LineClipTest, TheSixthPieceOfAGDILineIsDroppedAndTheBufferHolds)
{
    tagGMAPOBJ *o = Create(800, 480, 4);
    pub_MoveMap(o, kCityX, kCityY);
    const int32_t half = static_cast<int32_t>(200 * o->fScaleX);
    std::vector<tagGPOINT> zigzag;
    for (int k = 0; k < 8; ++k) {
        zigzag.push_back({kCityX + (k % 2 == 0 ? -3 : 3) * half, kCityY + k * 10, 0});
    }
    tagGPOINT *out = nullptr;
    int32_t pieces[5] = {0};
    EXPECT_EQ(pub_GDILineTrans(zigzag.data(), 8, &out, pieces, o), 5);
    const tagGRECT view = {o->stRotRect.left - o->nCenterX, o->stRotRect.top - o->nCenterY,
                           o->stRotRect.right - o->nCenterX, o->stRotRect.bottom - o->nCenterY};
    for (int k = 0; k < 10; ++k) {
        EXPECT_TRUE(Inside(out[k], view)) << k;
    }
    // Every segment crosses: 2 points a piece, 200 pieces allowed, a buffer
    // of 21 points.
    std::vector<tagGPOINT> crossing(GSCENE_MAX_POINTS);
    for (int k = 0; k < GSCENE_MAX_POINTS; ++k) {
        crossing[k] = {k % 2 == 0 ? -1000 : 1000, 50, 0};
    }
    const tagGRECT r = {0, 100, 100, 0};
    std::vector<tagGPOINT> small(21);
    std::vector<int32_t> many(200);
    EXPECT_EQ(Graph_LineClip(crossing.data(), GSCENE_MAX_POINTS, small.data(), 21, many.data(), &r, 200), 10);
}

TEST_F(LineClipTest, ClippedLinesTurnBackIntoMapPointsOnTheLine)
{
    tagGMAPOBJ *o = View(800, 480, 500.0f, 37.0f, 90.0f, kCityX, kCityY);
    const tagGPOINT line[2] = {{kCityX - 200000, kCityY - 30000, 0}, {kCityX + 200000, kCityY + 50000, 0}};
    tagGPOINT *out = nullptr;
    int32_t pieces[5] = {0};
    ASSERT_EQ(pub_LineClipToLonLat(const_cast<tagGPOINT *>(line), 2, &out, pieces, o), 1);
    ASSERT_EQ(pieces[0], 2);
    for (int k = 0; k < 2; ++k) {
        EXPECT_LE(DistanceToSegment(out[k], line[0], line[1]), 6.0) << k;
        EXPECT_TRUE(Inside(out[k], o->stMapRect)) << k;
    }
    // The same line as screen points of the tilted projection.
    int32_t n = pub_LinetoLine(o, const_cast<tagGPOINT *>(line), 2, &out, pieces);
    ASSERT_EQ(n, 1);
    for (int k = 0; k < pieces[0]; ++k) {
        EXPECT_GE(AsFloat(out[k].x), -1.0f);
        EXPECT_LE(AsFloat(out[k].x), 801.0f);
    }
}

// ---- Polygons ----------------------------------------------------------------------------

class AreaClipTest : public SceneTest {};

// Random convex and concave (star) polygons around the rectangle: the result
// lies in it and its area is GEOS's intersection area, within the
// truncation of the cut points (perimeter x 1 unit).
TEST_F(AreaClipTest, ClippedAreasMatchGeos)
{
    Geos geos;
    std::mt19937 rng(17);
    std::uniform_int_distribution<int32_t> centre(-90000, 90000);
    std::uniform_real_distribution<double> radius(10000.0, 120000.0);
    std::uniform_int_distribution<int32_t> corners(3, 60);
    std::vector<tagGPOINT> work(GSCENE_MAX_POINTS);
    std::vector<tagGPOINT> out(GSCENE_MAX_POINTS);
    for (int trial = 0; trial < 600; ++trial) {
        const bool concave = trial % 2 == 1;
        const int32_t n = corners(rng) * (concave ? 2 : 1);
        const int32_t cx = centre(rng);
        const int32_t cy = centre(rng);
        const double r = radius(rng);
        std::vector<double> angles(n);
        std::uniform_real_distribution<double> turn(0.0, 2.0 * M_PI);
        for (double &a : angles) {
            a = turn(rng);
        }
        std::sort(angles.begin(), angles.end());
        angles.erase(std::unique(angles.begin(), angles.end()), angles.end());
        std::vector<tagGPOINT> ring;
        for (size_t k = 0; k < angles.size(); ++k) {
            const double rk = concave && k % 2 == 1 ? r * 0.35 : r;
            ring.push_back({cx + static_cast<int32_t>(rk * std::cos(angles[k])),
                            cy + static_cast<int32_t>(rk * std::sin(angles[k])), 0});
        }
        ring.erase(std::unique(ring.begin(), ring.end(),
                               [](const tagGPOINT &a, const tagGPOINT &b) { return a.x == b.x && a.y == b.y; }),
                   ring.end());
        if (ring.size() < 3) {
            continue;
        }
        std::copy(ring.begin(), ring.end(), work.begin());
        work[ring.size()] = ring[0];
        int32_t count = 0;
        ASSERT_EQ(Graph_Areaclip(work.data(), static_cast<int32_t>(ring.size() + 1), out.data(), GSCENE_MAX_POINTS,
                                 &count, kRect.left, kRect.top, kRect.right, kRect.bottom),
                  1);
        const double expected = geos.ClippedArea(ring, kRect);
        if (count == 0) {
            EXPECT_LT(expected, 1.0) << trial;
            continue;
        }
        ASSERT_GE(count, 4);
        EXPECT_EQ(out[count - 1].x, out[0].x);
        EXPECT_EQ(out[count - 1].y, out[0].y);
        for (int32_t k = 0; k < count; ++k) {
            EXPECT_TRUE(Inside(out[k], kRect)) << trial;
        }
        EXPECT_NEAR(RingArea(out.data(), count), expected, Length(out.data(), count) * 1.0 + 1.0) << trial;
    }
}

TEST_F(AreaClipTest, HeightsAndEdgeCasesOfTheClip)
{
    const tagGRECT r = {0, 100, 100, 0};
    // Outside, then inside: the entry takes the outside point's height; the
    // exit takes the mean, truncated towards zero.
    std::vector<tagGPOINT> ring = {{-50, 50, -7}, {50, 50, 4}, {50, 20, 4}, {-50, 20, 0}, {-50, 50, -7}};
    std::vector<tagGPOINT> out(20);
    int32_t count = 0;
    ASSERT_EQ(Graph_Areaclip(ring.data(), 5, out.data(), 20, &count, 0, 100, 100, 0), 1);
    ASSERT_EQ(count, 5);
    EXPECT_EQ(out[count - 1].x, out[0].x);
    bool entry = false;
    bool exit = false;
    for (int32_t k = 0; k < count; ++k) {
        if (out[k].x == 0 && out[k].y == 50) {
            EXPECT_EQ(out[k].z, -7);
            entry = true;
        }
        if (out[k].x == 0 && out[k].y == 20) {
            EXPECT_EQ(out[k].z, 2);
            exit = true;
        }
    }
    EXPECT_TRUE(entry && exit);
    tagGPOINT q = {0, 0, 0};
    tagGPOINT p = {-10, 50, -3};
    tagGPOINT in = {10, 50, 0};
    int32_t n = 0;
    ASSERT_EQ(Graph_SglLandClip(&in, &p, 0, &r, &q, &n, 1), 1);
    EXPECT_EQ(q.z, -1);
    // Wholly outside: nothing left.
    std::vector<tagGPOINT> away = {{200, 200, 0}, {300, 200, 0}, {300, 300, 0}, {200, 200, 0}};
    ASSERT_EQ(Graph_Areaclip(away.data(), 4, out.data(), 20, &count, 0, 100, 100, 0), 1);
    EXPECT_EQ(count, 0);
    // A comb whose teeth cross the rectangle more often than the output can
    // hold is refused, not written past the buffer.
    std::vector<tagGPOINT> comb;
    for (int k = 0; k < 20; ++k) {
        comb.push_back({k * 10, -50, 0});
        comb.push_back({k * 10 + 5, 150, 0});
    }
    comb.push_back(comb[0]);
    std::vector<tagGPOINT> tight(comb.size());
    ASSERT_EQ(Graph_Areaclip(comb.data(), static_cast<int32_t>(comb.size()), tight.data(),
                             static_cast<int32_t>(tight.size()) / 2, &count, 0, 100, 100, 0),
              0);
    EXPECT_EQ(count, 0);
}

TEST_F(AreaClipTest, MapAreasAreClippedToTheViewOrSkippedWhollyOutside)
{
    tagGMAPOBJ *o = View(800, 480, 200.0f, 15.0f, 90.0f, kCityX, kCityY);
    const int32_t d = static_cast<int32_t>(300 * o->fScaleX);
    const tagGPOINT area[5] = {{kCityX - d, kCityY - d, 0}, {kCityX + 3 * d, kCityY - d, 0},
                               {kCityX + 3 * d, kCityY + d, 0}, {kCityX - d, kCityY + d, 0},
                               {kCityX - d, kCityY - d, 0}};
    tagGPOINT *out = nullptr;
    int32_t count = 0;
    ASSERT_EQ(pub_GDIAreaTrans(area, 5, &out, &count, o), 1);
    ASSERT_GT(count, 4);
    const tagGRECT view = {o->stRotRect.left - o->nCenterX, o->stRotRect.top - o->nCenterY,
                           o->stRotRect.right - o->nCenterX, o->stRotRect.bottom - o->nCenterY};
    for (int32_t k = 0; k < count; ++k) {
        EXPECT_TRUE(Inside(out[k], view)) << k;
    }
    // The OpenGL path keeps or drops a whole area by its bounding box.
    ASSERT_EQ(pub_OpenGLAreaTrans(area, 5, &out, &count, kCityX - d, kCityY + d, kCityX + 3 * d, kCityY - d, o), 1);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(out[0].x, d);
    ASSERT_EQ(pub_OpenGLAreaTrans(area, 5, &out, &count, kCityX + 90000000, kCityY + d, kCityX + 90000001,
                                  kCityY - d, o),
              1);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(pub_GDIDirectTrans(area, 5, &out, &count, o), 1);
    EXPECT_EQ(count, 5);
}

}  // namespace
