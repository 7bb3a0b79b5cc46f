// The vector canvas's strokes against the geometry of a stroke: a pixel
// whose square lies wholly within half the width of the polyline is fully
// painted, one wholly beyond it untouched, for straight lines, gentle and
// sharp turns, turns back, self-crossing and closed lines, many short
// segments, and several sub-paths of one paint crossing each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/graphics/soft/vcanvas.h"

namespace {

constexpr int32_t kSize = 160;
constexpr uint16_t kWhite = 0xFFFF;

struct Pt {
    float x, y;
};

double SegmentDistance(double px, double py, Pt a, Pt b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

double PathDistance(double px, double py, const std::vector<Pt> &p, bool closed)
{
    double best = 1e9;
    if (p.size() == 1) {
        return std::hypot(px - p[0].x, py - p[0].y);
    }
    for (size_t i = 0; i + 1 < p.size(); ++i) {
        best = std::min(best, SegmentDistance(px, py, p[i], p[i + 1]));
    }
    if (closed && p.size() > 2) {
        best = std::min(best, SegmentDistance(px, py, p.back(), p.front()));
    }
    return best;
}

struct Path {
    std::vector<Pt> points;
    bool closed = false;
};

struct Case {
    std::string name;
    int32_t width;
    std::vector<Path> paths;
};

std::vector<Pt> Circle(float cx, float cy, float r, int32_t n, float turns = 1.0f)
{
    std::vector<Pt> p;
    for (int32_t i = 0; i <= n; ++i) {
        const float t = turns * 2.0f * 3.14159265f * static_cast<float>(i) / static_cast<float>(n);
        p.push_back(Pt{cx + r * std::cos(t), cy + r * std::sin(t)});
    }
    return p;
}

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    for (int32_t w : {1, 2, 3, 6, 11, 18}) {
        const std::string ws = "w" + std::to_string(w);
        cases.push_back({"straight-" + ws, w, {{{{20.3f, 30.7f}, {140.2f, 120.1f}}}}});
        cases.push_back({"zigzag-" + ws, w, {{{{10, 80}, {40, 20}, {70, 140}, {100, 30}, {130, 130}, {150, 60}}}}});
        // a hairpin: nearly back on itself, and an exact turn back
        cases.push_back({"hairpin-" + ws, w, {{{{20, 40}, {140, 50}, {20, 58}}}}});
        cases.push_back({"turn-back-" + ws, w, {{{{30, 80}, {130, 80}, {70, 80}}}}});
        // right angles both ways, and a line that crosses itself
        cases.push_back({"square-turns-" + ws, w, {{{{20, 20}, {140, 20}, {140, 140}, {40, 140}, {40, 60}, {100, 60}}}}});
        cases.push_back({"figure-eight-" + ws, w, {{{{20, 20}, {140, 140}, {140, 20}, {20, 140}, {20, 20}}}}});
        cases.push_back({"closed-triangle-" + ws, w, {{{{30, 30}, {140, 70}, {50, 140}}, true}}});
        // many short segments, going round one and a half times
        cases.push_back({"spiral-arcs-" + ws, w, {{Circle(80, 80, 50, 300, 1.5f)}}});
        // sub-paths of one paint in opposite directions over each other
        cases.push_back({"crossing-subpaths-" + ws, w,
                         {{{{10, 80}, {150, 80}}}, {{{80, 150}, {80, 10}}}, {{{150, 90}, {10, 90}}}}});
        // pieces of one paint that meet end to end, as roads cut at every
        // junction do: a star, a T with a piece drawn backwards, a ring of
        // four pieces, a chain whose pieces come in any order and direction
        cases.push_back({"star-" + ws, w,
                         {{{{80, 80}, {150, 80}}}, {{{80, 80}, {100, 150}}}, {{{80, 80}, {20, 130}}},
                          {{{80, 80}, {30, 20}}}, {{{80, 80}, {120, 15}}}}});
        cases.push_back({"tee-" + ws, w, {{{{10, 60}, {80, 60}}}, {{{150, 62}, {80, 60}}}, {{{80, 60}, {80, 150}}}}});
        cases.push_back({"ring-of-pieces-" + ws, w,
                         {{{{30, 30}, {130, 30}}}, {{{130, 30}, {130, 130}}}, {{{30, 130}, {130, 130}}},
                          {{{30, 130}, {30, 30}}}}});
        cases.push_back({"shuffled-chain-" + ws, w,
                         {{{{90, 40}, {140, 90}, {120, 140}}}, {{{20, 20}, {50, 60}}}, {{{90, 40}, {50, 60}}},
                          {{{60, 150}, {120, 140}}}}});
        cases.push_back({"dot-piece-" + ws, w, {{{{60, 150}, {120, 140}}}, {{{60, 150}, {60, 150}}}}});
        // repeated points, a single point (round end: a disc)
        cases.push_back({"repeated-points-" + ws, w, {{{{30, 30}, {30, 30}, {90, 100}, {90, 100}, {130, 40}}}}});
        cases.push_back({"dot-" + ws, w, {{{{80.5f, 80.5f}}}}});
    }
    return cases;
}

TEST(VectorCanvasStroke, PixelsFollowTheDistanceToTheLine)
{
    tagGVECTORCANVAS canvas{};
    VCANVAS_Bind(&canvas);
    canvas.Init(&canvas);
    std::vector<uint16_t> pixels(static_cast<size_t>(kSize) * kSize);
    for (const Case &c : Cases()) {
        SCOPED_TRACE(c.name);
        std::fill(pixels.begin(), pixels.end(), uint16_t{0});
        canvas.SetTarget(&canvas, reinterpret_cast<uint8_t *>(pixels.data()), kSize, kSize, kSize * 2);
        canvas.SetPaintMode(&canvas, GVC_MODE_STROKE);
        canvas.SetEndStyle(&canvas, GVC_END_ROUND);
        canvas.SetLineWidth(&canvas, c.width);
        canvas.SetColor(&canvas, 255, 255, 255, 255);
        canvas.ResetPath(&canvas);
        for (const Path &path : c.paths) {
            canvas.MoveTo(&canvas, path.points[0].x, path.points[0].y);
            for (size_t i = 1; i < path.points.size(); ++i) {
                canvas.LineTo(&canvas, path.points[i].x, path.points[i].y);
            }
            if (path.closed) {
                canvas.ClosePath(&canvas);
            }
        }
        canvas.Paint(&canvas);
        const double half = std::max(c.width, 1) / 2.0;
        int32_t holes = 0, spills = 0, inside = 0;
        for (int32_t y = 0; y < kSize; ++y) {
            for (int32_t x = 0; x < kSize; ++x) {
                double d = 1e9;
                for (const Path &path : c.paths) {
                    d = std::min(d, PathDistance(x + 0.5, y + 0.5, path.points, path.closed));
                }
                const uint16_t px = pixels[static_cast<size_t>(y) * kSize + x];
                if (d <= half - 0.75) {  // the pixel square lies inside the stroke
                    ++inside;
                    holes += px != kWhite;
                } else if (d >= half + 0.75) {  // wholly outside
                    spills += px != 0;
                }
            }
        }
        EXPECT_EQ(holes, 0) << "of " << inside << " inner pixels";
        EXPECT_EQ(spills, 0);
    }
    canvas.Release(&canvas);
}

// A flat end stops at the end point and a square end half the width
// beyond it; neither rounds the corners.
TEST(VectorCanvasStroke, EndStylesStopWhereTheyShould)
{
    tagGVECTORCANVAS canvas{};
    VCANVAS_Bind(&canvas);
    canvas.Init(&canvas);
    std::vector<uint16_t> pixels(static_cast<size_t>(kSize) * kSize);
    struct Row {
        int32_t style;
        int32_t firstColumn, lastColumn;  // painted columns of the middle row
    };
    // a horizontal line from x 40 to x 120, 10 px wide
    for (const Row &row : {Row{GVC_END_FLAT, 40, 119}, Row{GVC_END_SQUARE, 35, 124}, Row{GVC_END_ROUND, 36, 123}}) {
        SCOPED_TRACE(row.style);
        std::fill(pixels.begin(), pixels.end(), uint16_t{0});
        canvas.SetTarget(&canvas, reinterpret_cast<uint8_t *>(pixels.data()), kSize, kSize, kSize * 2);
        canvas.SetPaintMode(&canvas, GVC_MODE_STROKE);
        canvas.SetEndStyle(&canvas, row.style);
        canvas.SetLineWidth(&canvas, 10);
        canvas.SetColor(&canvas, 255, 255, 255, 255);
        canvas.ResetPath(&canvas);
        canvas.MoveTo(&canvas, 40, 80);
        canvas.LineTo(&canvas, 120, 80);
        canvas.Paint(&canvas);
        const uint16_t *mid = pixels.data() + static_cast<size_t>(80) * kSize;
        int32_t first = -1, last = -1;
        for (int32_t x = 0; x < kSize; ++x) {
            if (mid[x] == kWhite) {
                if (first < 0) first = x;
                last = x;
            }
        }
        EXPECT_EQ(first, row.firstColumn);
        EXPECT_EQ(last, row.lastColumn);
        // the corner pixel just inside the square's corner: painted only by a square end
        const uint16_t corner = pixels[static_cast<size_t>(76) * kSize + 36];
        EXPECT_EQ(corner == kWhite, row.style == GVC_END_SQUARE);
    }
    canvas.Release(&canvas);
}

}  // namespace
