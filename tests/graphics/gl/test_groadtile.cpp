// Road lines of the GL backend: the vertex data of ground and elevated
// triangulation (caps, joins, patterns, mitred joints), the line tile cache
// (reuse, budgets, eviction, releases, joined buffers and the lines they
// leave out of view) and drawing on the headless context.
//
// Pixel checks: llvmpipe is deterministic on one machine; a solid line's
// inside is compared with its colour within 2 per channel (blending of an
// opaque white texel with the tint), and points two pixels or more outside
// the strip's edge must keep the clear colour exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <utility>
#include <vector>

#include "Engine/graphics/gl/gbufmgr.h"
#include "Engine/graphics/gl/gmatrix.h"
#include "Engine/graphics/gl/grender.h"
#include "Engine/graphics/gl/groadtile.h"
#include "tests/graphics/gl/gl_counter.h"
#include "tests/graphics/gl/gl_map_view.h"
#include "tests/graphics/gl/gl_test_env.h"
#include "tools/gresource/gresourcewriter.h"

namespace navi::test {
namespace {

using V = std::vector<float>;

// Vertices as (x, y, z, s, t) rows.
V Rows(const float *buffer, int count) {
    return V(buffer, buffer + static_cast<ptrdiff_t>(count) * GLINE_VERTEX_FLOATS);
}

void ExpectRows(const V &got, const V &want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i], want[i], 1e-4) << "vertex " << i / 5 << " component " << i % 5;
    }
}

class RoadLineTest : public GLBackendTest {
protected:
    void SetUp() override {
        GLBackendTest::SetUp();
        attr_ = FlatMapAttr();
        GGL_SetMapObjectAttr(&attr_);
        ASSERT_EQ(g_nLatRate8, 8);  // the equator: no east-west scaling
    }
    tagGMAPOBJATTR attr_{};
    float buf_[64 * GLINE_VERTEX_FLOATS] = {};
};

TEST_F(RoadLineTest, GroundSegmentVerticesWithCapsAndLatitude) {
    const tagGPOINT a = {0, 0, 0};
    const tagGPOINT east = {100, 0, 0};
    const tagGPOINT south = {0, 100, 0};
    float t = 0.0f;
    int32_t out = 0;
    // Along x: n = (0, 10 x 0.52); caps extend w = 10 beyond both ends.
    EXPECT_EQ(SegmentTriangulate3D(&a, &east, 10.0f, 1, 1, &t, 0.0f, 0, buf_, 0, &out), 8);
    EXPECT_EQ(out, 8);
    ExpectRows(Rows(buf_, 8), {-10, 0, -5.2f, -0.01f, 0,    -10, 0, 5.2f, 0.51f, 0,
                               0,   0, -5.2f, -0.01f, 0.6f, 0,   0, 5.2f, 0.51f, 0.6f,
                               100, 0, -5.2f, -0.01f, 0.6f, 100, 0, 5.2f, 0.51f, 0.6f,
                               110, 0, -5.2f, -0.01f, 0,    110, 0, 5.2f, 0.51f, 0});
    // Along y at latitude ratio 5: n.x = int(-10) x 8 / 5 x 0.52 (integer
    // division first) = -16 x 0.52; dx is scaled by the ratio, dy by 8.
    g_nLatRate8 = 5;
    EXPECT_EQ(SegmentTriangulate3D(&a, &south, 10.0f, 0, 0, &t, 0.0f, 0, buf_, 2, &out), 4);
    EXPECT_EQ(out, 6);
    ExpectRows(Rows(buf_ + 2 * GLINE_VERTEX_FLOATS, 4),
               {8.32f, 0, 0, -0.01f, 0.6f, -8.32f, 0, 0, 0.51f, 0.6f,
                8.32f, 0, 100, -0.01f, 0.6f, -8.32f, 0, 100, 0.51f, 0.6f});
    // Identical points give nothing.
    EXPECT_EQ(SegmentTriangulate3D(&a, &a, 10.0f, 1, 1, &t, 0.0f, 0, buf_, 3, &out), 0);
    EXPECT_EQ(out, 3);
}

TEST_F(RoadLineTest, GroundPolylineJoinsSegmentsInOneStrip) {
    // An L: east then south. The join is the four body vertices at the
    // corner: the end of segment 1, then the start of segment 2.
    const tagGPOINT pts[] = {{0, 0, 0}, {0, 0, 0}, {100, 0, 0}, {100, 0, 0}, {100, 100, 0}};
    int32_t out = 0;
    EXPECT_EQ(TriangulateLines3D(pts, 5, 10.0f, 0.0f, 0, 0, buf_, 0, &out), 12);
    EXPECT_EQ(out, 12);
    ExpectRows(Rows(buf_, 12),
               {-10,    0, -5.2f, -0.01f, 0,    -10,   0, 5.2f, 0.51f, 0,     // start cap
                0,      0, -5.2f, -0.01f, 0.6f, 0,     0, 5.2f, 0.51f, 0.6f,  // segment 1
                100,    0, -5.2f, -0.01f, 0.6f, 100,   0, 5.2f, 0.51f, 0.6f,  //
                105.2f, 0, 0,     -0.01f, 0.6f, 94.8f, 0, 0,    0.51f, 0.6f,  // segment 2
                105.2f, 0, 100,   -0.01f, 0.6f, 94.8f, 0, 100,  0.51f, 0.6f,  //
                105.2f, 0, 110,   -0.01f, 0,    94.8f, 0, 110,  0.51f, 0});   // end cap

    struct Case {
        const char *what;
        std::vector<tagGPOINT> points;
        int32_t pattern;
        int32_t noCaps;
        int32_t want;
    };
    const Case cases[] = {
        {"two identical points", {{5, 5, 0}, {5, 5, 0}}, 0, 0, 0},
        {"one segment, caps", {{0, 0, 0}, {50, 0, 0}}, 0, 0, 8},
        {"one segment, no caps", {{0, 0, 0}, {50, 0, 0}}, 0, 1, 4},
        {"pattern never caps", {{0, 0, 0}, {50, 0, 0}, {50, 50, 0}}, 1, 0, 8},
        {"trailing duplicate keeps the end cap", {{0, 0, 0}, {50, 0, 0}, {50, 0, 0}}, 0, 0, 8},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TriangulateLines3D(c.points.data(), static_cast<int32_t>(c.points.size()), 10.0f, 0.01f,
                                     c.pattern, c.noCaps, buf_, 0, &out),
                  c.want)
            << c.what;
    }
}

TEST_F(RoadLineTest, PatternRunsTAlongTheLine) {
    const tagGPOINT pts[] = {{0, 0, 0}, {100, 0, 0}, {200, 0, 0}};
    int32_t out = 0;
    ASSERT_EQ(TriangulateLines3D(pts, 3, 10.0f, 0.01f, 1, 0, buf_, 0, &out), 8);
    const float wantT[] = {0, 0, 1, 1, 1, 1, 2, 2};  // 0.01 x 100 per segment
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(buf_[i * GLINE_VERTEX_FLOATS + 4], wantT[i], 1e-5) << i;
    }
}

TEST_F(RoadLineTest, ElevatedJointsAndCaps) {
    // Points are (x, height, z). A right-angle corner: both sides mitre at
    // the intersection of the offset lines.
    const tagGPOINT a = {0, 0, 0}, b = {100, 0, 0}, c = {100, 0, 100};
    EXPECT_EQ(CrossSegmentTriReal3D(&a, &b, &c, 10.0f, buf_, 0), 2);
    ExpectRows(Rows(buf_, 2), {110, 0, -10, -0.25f, 0.5f, 90, 0, 10, 0.75f, 0.5f});
    // The first leg runs along z: the offset line spans no x, so the plain
    // offset at the joint is used (height of the joint point).
    const tagGPOINT d = {0, 7, 0}, e = {0, 7, 100}, f = {100, 7, 100};
    EXPECT_EQ(CrossSegmentTriReal3D(&d, &e, &f, 10.0f, buf_, 4), 6);
    ExpectRows(Rows(buf_ + 4 * GLINE_VERTEX_FLOATS, 2), {10, 7, 100, -0.25f, 0.5f, -10, 7, 100, 0.75f, 0.5f});
    EXPECT_EQ(CrossSegmentTriReal3D(&a, &a, &c, 10.0f, buf_, 0), 0);

    const tagGPOINT line[] = {a, b, c};
    EXPECT_EQ(TriangulateLinesReal3D(line, 3, 10.0f, 0, 0, 0, buf_, 0), 10);  // cap 4, joint 2, cap 4
    ExpectRows(Rows(buf_, 4), {-10, 0, -10, -0.25f, 0, -10, 0, 10, 0.75f, 0,  //
                               0,   0, -10, -0.25f, 0.5f, 0, 0, 10, 0.75f, 0.5f});
    ExpectRows(Rows(buf_ + 4 * GLINE_VERTEX_FLOATS, 2), {110, 0, -10, -0.25f, 0.5f, 90, 0, 10, 0.75f, 0.5f});
    EXPECT_EQ(TriangulateLinesReal3D(line, 3, 10.0f, 0, 0, 1, buf_, 0), 2);  // no caps: the joint only
    EXPECT_EQ(TriangulateLinesReal3D(line, 3, 10.0f, 0, 1, 0, buf_, 7), 7);  // pattern: nothing

    // Appended to a batch: two joining vertices repeat the previous last
    // vertex and the new first vertex.
    for (int i = 0; i < 3 * GLINE_VERTEX_FLOATS; ++i) {
        buf_[i] = 1000.0f + static_cast<float>(i);
    }
    EXPECT_EQ(TriangulateLinesReal3D(line, 3, 10.0f, 0, 0, 0, buf_, 3), 15);
    ExpectRows(Rows(buf_ + 3 * GLINE_VERTEX_FLOATS, 1), Rows(buf_ + 2 * GLINE_VERTEX_FLOATS, 1));
    ExpectRows(Rows(buf_ + 4 * GLINE_VERTEX_FLOATS, 1), Rows(buf_ + 5 * GLINE_VERTEX_FLOATS, 1));
}

// ---- Drawing ---------------------------------------------------------------------------

constexpr uint32_t kClear = 0xFF000000u;  // opaque black
constexpr tagGRGBA kRed = {255, 0, 0, 255};
constexpr tagGRGBA kBlue = {0, 0, 255, 255};

class RoadDrawTest : public RoadLineTest {
protected:
    void SetUp() override {
        RoadLineTest::SetUp();
        tex_ = WhiteTexture(&texels_, 8);
        ASSERT_NE(tex_.unTexture, 0u);
        style_.eDrawMode = GGI_DRAW_3D;
        style_.stLine.nWidth = 10;
        style_.stLine.stColor = kRed;
        style_.stLine.stBorderColor = kBlue;
        style_.stLine.pstTexture = &tex_;
    }
    void Frame() {
        GGL_BeginPaint(0, &kClear);
        GGL_SetMapObjectAttr(&attr_);
    }
    std::vector<uint8_t> texels_;
    tagGBITMAP tex_{};
    tagGGIATTR style_{};
};

TEST_F(RoadDrawTest, WideGroundLineFillsItsStrip) {
    Frame();
    tagGPOINT pts[] = {{100, 200, 0}, {500, 200, 0}, {500, 400, 0}};
    const tagGGIPOLYLINE line = {pts, 3, 0};
    GLCallCounter calls;
    GGL_DrawPolylines(&style_, &line, 1);
    EXPECT_EQ(calls.count("DrawArrays"), 1);
    // Half width 10 x 0.52 = 5.2 pixels either side of the axis.
    EXPECT_TRUE(NearColour(ViewPixel(300, 200), 0xFF0000FFu, 2)) << std::hex << ViewPixel(300, 200);
    EXPECT_TRUE(NearColour(ViewPixel(500, 300), 0xFF0000FFu, 2));
    EXPECT_TRUE(NearColour(ViewPixel(300, 203), 0xFF0000FFu, 2));
    EXPECT_EQ(ViewPixel(300, 208), kClear);
    EXPECT_EQ(ViewPixel(300, 192), kClear);
    EXPECT_EQ(ViewPixel(510, 300), kClear);
    // Colour selector 1 takes the second colour.
    style_.stLine.bBorder = 1;
    GGL_DrawPolylines(&style_, &line, 1);
    EXPECT_TRUE(NearColour(ViewPixel(300, 200), 0xFFFF0000u, 2));
}

TEST_F(RoadDrawTest, ThinLinesAreGLLinesAndWideLinesNeedATexture) {
    Frame();
    tagGPOINT pts[] = {{100, 100, 0}, {300, 100, 0}};
    const tagGGIPOLYLINE line = {pts, 2, 0};
    GLCallCounter calls;
    style_.stLine.nWidth = 2;
    style_.stLine.pstTexture = nullptr;
    GGL_DrawPolylines(&style_, &line, 1);
    EXPECT_EQ(calls.count("LineWidth"), 1);
    EXPECT_EQ(calls.count("DrawArrays"), 1);
    EXPECT_TRUE(NearColour(ViewPixel(200, 100), 0xFF0000FFu, 2));
    calls.reset();
    style_.stLine.nWidth = 3;  // wider: needs the texture, which is missing
    GGL_DrawPolylines(&style_, &line, 1);
    style_.stLine.nWidth = 0;
    GGL_DrawPolylines(&style_, &line, 1);
    style_.stLine.nWidth = 2;
    style_.eDrawMode = GGI_DRAW_REALCITY;  // GL lines are for the ground plane only
    GGL_DrawPolylines(&style_, &line, 1);
    EXPECT_EQ(calls.count("DrawArrays"), 0);
}

TEST_F(RoadDrawTest, EveryPolylineIsDrawnWhateverItsLength) {
    // 5,000 points: more than one batch of any of the three drawers holds.
    std::vector<tagGPOINT> pts;
    for (int i = 0; i < 5000; ++i) {
        pts.push_back({100 + i * 600 / 4999, 100, 0});
    }
    tagGPOINT tail[] = {{100, 300, 0}, {700, 300, 0}};
    const tagGGIPOLYLINE lines[] = {{pts.data(), 5000, 0}, {tail, 2, 1}};
    struct Case {
        const char *what;
        int32_t width;
        int32_t mode;
    };
    for (const Case c : {Case{"GL lines", 2, GGI_DRAW_3D}, Case{"ground strips", 10, GGI_DRAW_3D},
                         Case{"elevated strips", 10, GGI_DRAW_REALCITY}}) {
        Frame();
        style_.stLine.nWidth = c.width;
        style_.eDrawMode = c.mode;
        GLCallCounter calls;
        GGL_DrawPolylines(&style_, lines, 2);
        EXPECT_GE(calls.count("DrawArrays"), 1) << c.what;
        EXPECT_TRUE(NearColour(ViewPixel(110, 100), 0xFF0000FFu, 2)) << c.what;
        EXPECT_TRUE(NearColour(ViewPixel(690, 100), 0xFF0000FFu, 2)) << c.what;
        EXPECT_TRUE(NearColour(ViewPixel(400, 300), 0xFF0000FFu, 2)) << c.what;
    }
}

TEST_F(RoadDrawTest, RendererResultFollowsTheWidth) {
    // The renderer's own result, which the arrow drawer gets back: -1 for a
    // width below 1, 0 for every width it takes (drawn or not).
    Frame();
    tagGPOINT pts[] = {{100, 100, 0}, {300, 100, 0}};
    const tagGGIPOLYLINE line = {pts, 2, 0};
    struct Case {
        const char *what;
        int32_t width;
        tagGBITMAP *texture;
        int32_t want;
    };
    for (const Case &c : {Case{"width 0", 0, &tex_, -1}, Case{"negative width", -4, &tex_, -1},
                          Case{"GL line", 2, nullptr, 0}, Case{"strip", 10, &tex_, 0},
                          Case{"strip without texture", 10, nullptr, 0}}) {
        style_.stLine.nWidth = c.width;
        style_.stLine.pstTexture = c.texture;
        EXPECT_EQ(GRender_DrawPolyLines(&style_, &line, 1), c.want) << c.what;
    }
}

TEST_F(RoadDrawTest, ElevatedPatternedLineDrawsNothing) {
    Frame();
    tagGPOINT pts[] = {{100, 100, 0}, {300, 100, 0}};
    const tagGGIPOLYLINE line = {pts, 2, 0};
    style_.eDrawMode = GGI_DRAW_REALCITY;
    style_.stLine.eLineStyle = GGI_LINE_DASH;
    GGL_DrawPolylines(&style_, &line, 1);
    EXPECT_EQ(ViewPixel(200, 100), kClear);
}

// ---- The sample package's line textures -----------------------------------------------

// The road drawer's textures as the sample package writes them (white, with
// its alpha plane), uploaded with the repeat wrap the drawer asks for. The
// expectations come from the line's geometry: a plain line ends in a round
// end of half its width around its end point, as the software backend draws
// it; a patterned line shows its dash lengths along its length.
class SampleRoadTextureTest : public RoadDrawTest {
protected:
    tagGBITMAP Upload(int32_t id) {
        gresource::Package pkg;
        gresource::AddRoadPictures(pkg);
        for (const gresource::Picture &p : pkg.pictures) {
            if (p.id != id) {
                continue;
            }
            std::vector<uint8_t> &rgba = kept_.emplace_back(static_cast<size_t>(p.width) * p.height * 4, 0xFF);
            for (size_t i = 0; i < p.alpha.size(); ++i) {
                rgba[i * 4 + 3] = p.alpha[i];
            }
            return UploadRgbaTexture(&rgba, p.width, p.height, 1);
        }
        ADD_FAILURE() << "no picture " << std::hex << id;
        return tagGBITMAP{};
    }
    bool Red(int x, int y) { return NearColour(ViewPixel(x, y), 0xFF0000FFu, 2); }
    std::deque<std::vector<uint8_t>> kept_;
};

TEST_F(SampleRoadTextureTest, PlainLinesEndRoundHalfTheirWidthPastTheirEnds) {
    tagGBITMAP solid = Upload(0x29010001);
    ASSERT_NE(solid.unTexture, 0u);
    style_.stLine.pstTexture = &solid;
    style_.stLine.nWidth = 20;  // half width 10 pixels
    Frame();
    tagGPOINT pts[] = {{200, 200, 0}, {400, 200, 0}};
    const tagGGIPOLYLINE line = {pts, 2, 0};
    GGL_DrawPolylines(&style_, &line, 1);
    // The body: its full width, nothing beyond.
    EXPECT_TRUE(Red(300, 200));
    EXPECT_TRUE(Red(300, 207));
    EXPECT_TRUE(Red(300, 192));
    EXPECT_EQ(ViewPixel(300, 213), kClear);
    EXPECT_EQ(ViewPixel(300, 186), kClear);
    // Beyond each end point, every pixel whose centre lies within 8.5 pixels
    // of it is painted, and every one from 11.5 pixels on is clear (a square
    // end would paint up to 20 pixels along and 10 across).
    int32_t painted = 0, clear = 0;
    for (int end = 0; end < 2; ++end) {
        const double ex = end == 0 ? 400.0 : 200.0;
        for (int along = 0; along <= 24; ++along) {
            for (int across = -14; across <= 14; ++across) {
                const int x = end == 0 ? 400 + along : 199 - along;
                const int y = 200 + across;
                const double d = std::hypot(x + 0.5 - ex, y + 0.5 - 200.0);
                if (d <= 8.5) {
                    EXPECT_TRUE(Red(x, y)) << "(" << x << ", " << y << ") " << std::hex << ViewPixel(x, y);
                    ++painted;
                } else if (d >= 11.5) {
                    EXPECT_EQ(ViewPixel(x, y), kClear) << "(" << x << ", " << y << ") " << std::hex << ViewPixel(x, y);
                    ++clear;
                }
            }
        }
    }
    EXPECT_GT(painted, 2 * 100);
    EXPECT_GT(clear, 2 * 500);
}

TEST_F(SampleRoadTextureTest, PatternedLinesShowTheirDashesAlongTheLine) {
    struct Case {
        const char *what;
        int32_t texture;
        std::vector<int32_t> lengths;  // on, off, on, off ... in pixels
    };
    const Case cases[] = {
        {"road dash 20, 10", 0x29020001, {20, 10}},
        {"walking dash 10, 5", 0x29020001, {10, 5}},
        {"boundary 10, 5, 5, 5", 0x29020002, {10, 5, 5, 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tagGBITMAP tex = Upload(c.texture);
        ASSERT_NE(tex.unTexture, 0u);
        std::vector<int32_t> pattern = c.lengths;
        style_.stLine.pstTexture = &tex;
        style_.stLine.eLineStyle = GGI_LINE_DASH;
        style_.stLine.pnDash = pattern.data();
        style_.stLine.nDashCount = static_cast<int32_t>(pattern.size());
        style_.stLine.nWidth = 10;
        Frame();
        tagGPOINT pts[] = {{100, 240, 0}, {700, 240, 0}};
        const tagGGIPOLYLINE line = {pts, 2, 0};
        GGL_DrawPolylines(&style_, &line, 1);
        int32_t repeat = 0;
        for (int32_t v : pattern) {
            repeat += v;
        }
        // Two pixels inside each end of every dash and gap carry its colour,
        // in every repeat along the line.
        int32_t checked = 0;
        for (int32_t from = 0; from + repeat <= 600; from += repeat) {
            int32_t at = from;
            for (size_t k = 0; k < pattern.size(); ++k) {
                for (int32_t x = at + 2; x <= at + pattern[k] - 3; ++x) {
                    const uint32_t got = ViewPixel(100 + x, 240);
                    if (k % 2 == 0) {
                        EXPECT_TRUE(NearColour(got, 0xFF0000FFu, 2)) << "dash at " << x << ": " << std::hex << got;
                    } else {
                        EXPECT_EQ(got, kClear) << "gap at " << x << ": " << std::hex << got;
                    }
                    ++checked;
                }
                at += pattern[k];
            }
        }
        EXPECT_GT(checked, 200);
    }
    style_.stLine.pnDash = nullptr;
    style_.stLine.nDashCount = 0;
}

// ---- Tile cache -------------------------------------------------------------------------

class LineTileTest : public RoadDrawTest {
protected:
    void SetUp() override {
        RoadDrawTest::SetUp();
        attr_ = FlatMapAttr(5, true);
        GGL_SetMapObjectAttr(&attr_);
        for (int i = 0; i < 4; ++i) {
            pts_[i][0] = {100, 100 + 50 * i, 0};
            pts_[i][1] = {700, 100 + 50 * i, 0};
            lines_[i] = {pts_[i], 2, static_cast<uint32_t>(i)};
        }
    }
    // Draws the four lines as tile (mesh, word); the vertices built.
    int64_t DrawTile(uint32_t mesh, uint32_t word, uint32_t lineCount = 4) {
        SetTileKey(&style_, 1, 0x1234, mesh, word);
        style_.unTileLineCount = lineCount;
        const int64_t before = GLine_GetBuiltVertexCount();
        GGL_DrawPolylines(&style_, lines_, 4);
        return GLine_GetBuiltVertexCount() - before;
    }
    tagGPOINT pts_[4][2] = {};
    tagGGIPOLYLINE lines_[4] = {};
};

TEST_F(LineTileTest, SecondFrameBuildsNothingAndDrawsTheSame) {
    Frame();
    EXPECT_EQ(DrawTile(7, 1), 32);  // four lines of 8 vertices
    EXPECT_EQ(s_TglLineMgr.nSaveCount, 4);
    const uint32_t first = ViewPixel(400, 150);
    Frame();
    GLCallCounter calls;
    EXPECT_EQ(DrawTile(7, 1), 0);
    EXPECT_EQ(calls.count("DrawArrays"), 1);
    EXPECT_EQ(ViewPixel(400, 150), first);
    EXPECT_TRUE(NearColour(first, 0xFF0000FFu, 2));
    // The second colour has its own strip.
    style_.stLine.bBorder = 1;
    EXPECT_EQ(DrawTile(7, 1), 32);
    EXPECT_EQ(DrawTile(7, 1), 0);
    EXPECT_EQ(s_TglLineMgr.nSaveCount, 8);
}

TEST_F(LineTileTest, UncachedTilesAndIndicesOutsideTheTile) {
    Frame();
    EXPECT_EQ(DrawTile(0, 1), 32);  // mesh 0: not a tile
    EXPECT_EQ(DrawTile(0, 1), 32);
    EXPECT_EQ(s_TglLineMgr.nCurTile, -1);
    // The tile says it has 2 lines: lines 2 and 3 are drawn but never kept.
    EXPECT_EQ(DrawTile(9, 1, 2), 32);
    EXPECT_EQ(DrawTile(9, 1, 2), 16);
    EXPECT_TRUE(NearColour(ViewPixel(400, 250), 0xFF0000FFu, 2));
}

TEST_F(LineTileTest, TilesAreKeptMostRecentFirstAndTheLastIsEvicted) {
    attr_.nScaleLevel = 14;  // budget: 8 tiles, 1,200 strips
    GGL_SetMapObjectAttr(&attr_);
    Frame();
    for (uint32_t mesh = 1; mesh <= 8; ++mesh) {
        DrawTile(mesh, 0);
    }
    EXPECT_EQ(s_TglLineMgr.nTileCount, 8);
    EXPECT_EQ(DrawTile(1, 0), 0);  // the oldest is still there; now the newest
    EXPECT_EQ(DrawTile(9, 0), 32); // the ninth evicts the least recently used: mesh 2
    EXPECT_EQ(s_TglLineMgr.nTileCount, 8);
    EXPECT_EQ(DrawTile(1, 0), 0);
    EXPECT_EQ(DrawTile(2, 0), 32);
    uint32_t mesh0 = 0;
    std::memcpy(&mesh0, s_TglLineMgr.astTiles[0].aucKey + 4, 4);
    EXPECT_EQ(mesh0, 2u);
    // A different word after the mesh is a different tile.
    EXPECT_EQ(DrawTile(2, 5), 32);

    // A scale-level change empties the cache; level 7 budgets 20 and 9,000.
    attr_.nScaleLevel = 7;
    GGL_SetMapObjectAttr(&attr_);
    EXPECT_EQ(DrawTile(2, 5), 32);
    EXPECT_EQ(s_TglLineMgr.nTileCount, 1);
    EXPECT_EQ(s_TglLineMgr.nSaveCount, 4);
    EXPECT_EQ(s_TglLineMgr.nTileBudget, 20);
    EXPECT_EQ(s_TglLineMgr.nStripBudget, 9000);
}

TEST_F(LineTileTest, StripBudgetEvictsTheFirstSaved) {
    attr_.nScaleLevel = 14;
    GGL_SetMapObjectAttr(&attr_);
    Frame();
    // One tile of 1,300 lines, drawn in chunks of 4 different indices.
    SetTileKey(&style_, 1, 1, 3, 0);
    style_.unTileLineCount = 1300;
    tagGGIPOLYLINE lines[4];
    for (uint32_t index = 0; index < 1199; ++index) {
        lines[0] = {pts_[0], 2, index};
        GGL_DrawPolylines(&style_, lines, 1);
    }
    EXPECT_EQ(s_TglLineMgr.nSaveCount, 1199);
    const tagGTGLLINE *entries = s_TglLineMgr.astTiles[0].pstLines;
    ASSERT_NE(entries[0].apVertices[0], nullptr);
    lines[0] = {pts_[0], 2, 1199};
    GGL_DrawPolylines(&style_, lines, 1);  // the 1,200th
    EXPECT_EQ(entries[0].apVertices[0], nullptr);
    EXPECT_EQ(entries[0].pstNode, nullptr);
    EXPECT_NE(entries[1].apVertices[0], nullptr);
    EXPECT_NE(entries[1199].apVertices[0], nullptr);
    EXPECT_EQ(s_TglLineMgr.nSaveCount, 1199);
    // Using a strip does not renew it: entry 1 goes next.
    lines[0] = {pts_[0], 2, 1};
    GGL_DrawPolylines(&style_, lines, 1);
    lines[0] = {pts_[0], 2, 1200};
    GGL_DrawPolylines(&style_, lines, 1);
    EXPECT_EQ(entries[1].apVertices[0], nullptr);
}

TEST_F(LineTileTest, ArrowShaftsKeepOutOfTheRoadsEntries) {
    // Road 0 of tile 7 is cached; an arrow drawn with the tile's style then
    // has two shafts of its own, at y 350 and 400, clear of the roads.
    Frame();
    EXPECT_EQ(DrawTile(7, 1), 32);
    const tagGTGLLINE road0 = s_TglLineMgr.astTiles[0].pstLines[0];
    const int32_t savedBefore = s_TglLineMgr.nSaveCount;
    tagGPOINT shaftA[] = {{100, 350, 0}, {600, 350, 0}};
    tagGPOINT shaftB[] = {{100, 400, 0}, {600, 400, 0}};
    tagGGIARROWSHAFT shafts[] = {{2, shaftA}, {2, shaftB}};
    const tagGGIARROWOBJ arrow = {0, 600, 400, 0, 2, shafts};
    tagGGIATTR arrowStyle = style_;
    arrowStyle.stLine.nWidth = (12 << 16) | 6;
    arrowStyle.stLine.stBorderColor = kBlue;
    GGL_DrawArrowObjects(&arrowStyle, &arrow, 1);
    // Each shaft where its own points are, in the fill colour at its axis.
    EXPECT_TRUE(NearColour(ViewPixel(300, 350), 0xFF0000FFu, 2)) << std::hex << ViewPixel(300, 350);
    EXPECT_TRUE(NearColour(ViewPixel(300, 400), 0xFF0000FFu, 2)) << std::hex << ViewPixel(300, 400);
    // The roads' entries are untouched, and no shaft was kept in the cache.
    EXPECT_EQ(s_TglLineMgr.nSaveCount, savedBefore);
    EXPECT_EQ(s_TglLineMgr.astTiles[0].pstLines[0].apVertices[0], road0.apVertices[0]);
    EXPECT_EQ(s_TglLineMgr.astTiles[0].pstLines[0].apVertices[1], road0.apVertices[1]);
    EXPECT_EQ(s_TglLineMgr.astTiles[0].pstLines[1].apVertices[1], nullptr);
    // Road 0 still draws its own strip from the cache.
    Frame();
    EXPECT_EQ(DrawTile(7, 1), 0);
    EXPECT_TRUE(NearColour(ViewPixel(400, 100), 0xFF0000FFu, 2));
    EXPECT_EQ(ViewPixel(400, 350), kClear);
}

TEST_F(LineTileTest, EnvironmentChangesReleaseTiles) {
    Frame();
    DrawTile(7, 0);
    DrawTile(8, 0);
    // Code 5: the 16-bit field is the upper half of the first key word.
    EXPECT_EQ(GGL_NotifyEnvChange(5, 0, 0x12340000, 0, 0, 0), 0);  // key word 2 = 0: nothing
    EXPECT_EQ(DrawTile(7, 0), 0);
    GGL_NotifyEnvChange(5, 0, 0x12340000, 7, 0, 0);
    EXPECT_EQ(DrawTile(8, 0), 0);
    EXPECT_EQ(DrawTile(7, 0), 32);  // rebuilt
    GGL_NotifyEnvChange(6, 0, 0, 0, 0, 0);
    EXPECT_EQ(s_TglLineMgr.nSaveCount, 0);
    EXPECT_EQ(s_TglLineMgr.pstHead, nullptr);
    EXPECT_EQ(DrawTile(8, 0), 32);
}

// ---- Tile buffers -------------------------------------------------------------------------

// Lines that cross one another, in a half-transparent colour: where two
// overlap the frame shows it, so a strip drawn twice, missing, stale or out
// of place changes pixels. Line 3 starts beyond the end of line 2, so that
// a joint between their strips that was not of zero area would show (a
// joint towards a point behind the strip's end faces away and is culled).
class TileBufferTest : public LineTileTest {
protected:
    void SetUp() override {
        LineTileTest::SetUp();
        const tagGPOINT ends[4][2] = {
            {{100, 100, 0}, {700, 400, 0}}, {{100, 400, 0}, {700, 100, 0}},
            {{400, 50, 0}, {400, 450, 0}},  {{750, 470, 0}, {50, 470, 0}}};
        std::memcpy(pts_, ends, sizeof(ends));
        style_.stLine.stColor = {255, 0, 0, 160};
        SetTileKey(&style_, 1, 0x1234, 7, 1);
        style_.unTileLineCount = 4;
    }
    // Draws the lines of the given indices, in that order, in one call.
    void Draw(std::initializer_list<int> which) {
        std::vector<tagGGIPOLYLINE> lines;
        for (int i : which) {
            lines.push_back(lines_[i]);
        }
        GGL_DrawPolylines(&style_, lines.data(), static_cast<int32_t>(lines.size()));
    }
    // One frame of the lines; the frame read back.
    std::vector<uint32_t> FrameOf(std::initializer_list<int> which) {
        Frame();
        Draw(which);
        return ViewFrame();
    }
};

TEST_F(TileBufferTest, CachedTileIsDrawnFromOneBufferPixelForPixel) {
    const std::vector<uint32_t> assembled = FrameOf({0, 1, 2, 3});  // triangulated and saved
    EXPECT_EQ(s_TglLineMgr.nSaveCount, 4);
    EXPECT_EQ(s_TglLineMgr.astTiles[0].astVbo[0].unBuffer, 0u);
    {
        GLCallCounter calls;
        EXPECT_EQ(FrameOf({0, 1, 2, 3}), assembled);  // every line cached: joined into a buffer
        EXPECT_EQ(calls.count("BufferData"), 1);
        EXPECT_EQ(calls.count("DrawArrays"), 1);
    }
    EXPECT_NE(s_TglLineMgr.astTiles[0].astVbo[0].unBuffer, 0u);
    EXPECT_EQ(s_TglLineMgr.astTiles[0].astVbo[0].nLines, 4);
    GLCallCounter calls;
    EXPECT_EQ(FrameOf({0, 1, 2, 3}), assembled);  // the buffer again: nothing uploaded
    EXPECT_EQ(calls.count("BufferData"), 0);
    EXPECT_EQ(calls.count("DrawArrays"), 1);
    // The overlaps are in the frame: a crossing is darker than a line alone.
    EXPECT_NE(assembled[static_cast<size_t>(250) * kViewWidth + 400],
              assembled[static_cast<size_t>(100) * kViewWidth + 400]);
    EXPECT_EQ(assembled[static_cast<size_t>(462) * kViewWidth + 600], kClear);  // between lines 2 and 3
}

TEST_F(TileBufferTest, BufferFollowsTheDrawnLinesAndTheirStrips) {
    FrameOf({0, 1, 2, 3});
    const std::vector<uint32_t> all = FrameOf({0, 1, 2, 3});
    // Fewer lines, or another order, is another draw: what the cache
    // assembles for it, never the buffer of the four.
    Frame();
    GGL_NotifyEnvChange(6, 0, 0, 0, 0, 0);
    const std::vector<uint32_t> twoAssembled = FrameOf({1, 3});
    const std::vector<uint32_t> reversedAssembled = FrameOf({3, 2, 1, 0});
    EXPECT_EQ(FrameOf({1, 3}), twoAssembled);
    EXPECT_EQ(ViewPixel(400, 430), kClear);  // line 2 is not in this draw
    EXPECT_EQ(FrameOf({3, 2, 1, 0}), reversedAssembled);
    EXPECT_EQ(FrameOf({0, 1, 2, 3}), all);
    // Three draws of the tile keep three buffers: alternating uploads nothing.
    {
        GLCallCounter calls;
        FrameOf({1, 3});
        FrameOf({0, 1, 2, 3});
        FrameOf({3, 2, 1, 0});
        EXPECT_EQ(calls.count("BufferData"), 0);
    }
    // A line whose strip changes (here: replaced by the strip of another
    // line) is drawn with its new strip, not the buffer's old one.
    float strip[64 * GLINE_VERTEX_FLOATS];
    int32_t n = 0;
    const tagGPOINT low[2] = {{100, 420, 0}, {700, 420, 0}};
    TriangulateLines3D(low, 2, 8.0f, 0.0f, 0, 0, strip, 0, &n);
    SaveTglLine(&s_TglLineMgr.astTiles[0].pstLines[3], strip, n, 0);
    FrameOf({0, 1, 2, 3});
    EXPECT_TRUE(NearColour(ViewPixel(300, 420), ViewPixel(400, 100), 2));  // one line there
    EXPECT_EQ(ViewPixel(300, 470), kClear);  // line 3 left y 470
}

// A map tile draws every road class in a border and a body pass: about
// twenty distinct draws, each with its own buffer. Once they are made, no
// frame uploads one again.
TEST_F(TileBufferTest, EveryDrawOfAStreetTileKeepsItsBuffer) {
    constexpr int kClasses = 12;  // 24 draws: more than the 8 buffers tiles had
    std::vector<tagGPOINT> pts;
    std::vector<tagGGIPOLYLINE> lines;
    pts.reserve(2 * kClasses);
    for (int c = 0; c < kClasses; ++c) {
        pts.push_back({50, 20 + 35 * c, 0});
        pts.push_back({750, 20 + 35 * c, 0});
        lines.push_back({&pts[static_cast<size_t>(2 * c)], 2, static_cast<uint32_t>(c)});
    }
    style_.unTileLineCount = kClasses;
    auto frame = [&]() {
        Frame();
        for (int pass = 1; pass >= 0; --pass) {
            style_.stLine.bBorder = pass;
            for (int c = 0; c < kClasses; ++c) {
                GGL_DrawPolylines(&style_, &lines[static_cast<size_t>(c)], 1);
            }
        }
        return ViewFrame();
    };
    const std::vector<uint32_t> assembled = frame();
    {
        GLCallCounter calls;
        EXPECT_EQ(frame(), assembled);
        EXPECT_EQ(calls.count("BufferData"), 2 * kClasses);  // made once
    }
    GLCallCounter calls;
    EXPECT_EQ(frame(), assembled);
    EXPECT_EQ(calls.count("BufferData"), 0);
    EXPECT_EQ(calls.count("DrawArrays"), 2 * kClasses);
}

// A line whose points all stand on one spot makes no strip; it must not keep
// the other lines of its draw from their buffer, and draws nothing either way.
TEST_F(TileBufferTest, LinesOnOneSpotDoNotKeepTheDrawFromItsBuffer) {
    const tagGPOINT spot[3] = {{300, 300, 0}, {300, 300, 0}, {300, 300, 0}};
    lines_[1] = {const_cast<tagGPOINT *>(spot), 3, 1};
    lines_[2] = {const_cast<tagGPOINT *>(spot), 1, 2};
    const std::vector<uint32_t> assembled = FrameOf({0, 1, 2, 3});
    EXPECT_EQ(s_TglLineMgr.nSaveCount, 2);  // the two spots have no strip
    {
        GLCallCounter calls;
        EXPECT_EQ(FrameOf({0, 1, 2, 3}), assembled);
        EXPECT_EQ(calls.count("BufferData"), 1);
    }
    GLCallCounter calls;
    const int64_t built = GLine_GetBuiltVertexCount();
    EXPECT_EQ(FrameOf({0, 1, 2, 3}), assembled);
    EXPECT_EQ(calls.count("BufferData"), 0);
    EXPECT_EQ(calls.count("DrawArrays"), 1);
    EXPECT_EQ(GLine_GetBuiltVertexCount(), built);  // nothing assembled again
    EXPECT_EQ(ViewPixel(300, 300), kClear);
}

// Lines of a cached tile that the camera cannot see are left out of its
// buffer's draw, and the frame is the one the whole tile gives.
class TileViewTest : public RoadDrawTest {
protected:
    // A polyline of n points along x from (x, y), 40 units apart.
    void Add(int x, int y, int n = 12) {
        const size_t first = pts_.size();
        for (int k = 0; k < n; ++k) {
            pts_.push_back({x + 40 * k, y, 0});
        }
        spans_.emplace_back(first, n);
    }
    std::vector<tagGGIPOLYLINE> Lines() {
        std::vector<tagGGIPOLYLINE> lines;
        for (size_t i = 0; i < spans_.size(); ++i) {
            lines.push_back({&pts_[spans_[i].first], spans_[i].second, static_cast<uint32_t>(i)});
        }
        return lines;
    }
    // One frame of the lines under the camera: as a tile (cached) or not.
    std::vector<uint32_t> FrameOf(const tagGMAPOBJATTR &camera, bool tiled) {
        tagGMAPOBJATTR attr = camera;
        attr.nMode = tiled ? 1 : 0;
        attr.bTile = tiled ? 1 : 0;
        if (!tiled) {
            // The tile origin's translation, then the tile model-view: what
            // tile mode applies, as one model-view.
            float t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            t[12] = static_cast<float>(camera.nCenterX - camera.nTileOriginX);
            t[14] = static_cast<float>(camera.nTileOriginY - camera.nCenterY);
            m_matF_x_matF(t, camera.afTileModelView, attr.afModelView);
        }
        GGL_BeginPaint(0, &kClear);
        GGL_SetMapObjectAttr(&attr);
        SetTileKey(&style_, 1, 0x1234, 5, 1);
        style_.unTileLineCount = static_cast<uint32_t>(spans_.size());
        const std::vector<tagGGIPOLYLINE> lines = Lines();
        GGL_DrawPolylines(&style_, lines.data(), static_cast<int32_t>(lines.size()));
        return ViewFrame();
    }
    std::vector<tagGPOINT> pts_;
    std::vector<std::pair<size_t, int>> spans_;
};

TEST_F(TileViewTest, LinesOutOfViewAreLeftOutOfTheBufferDraw) {
    style_.stLine.stColor = {255, 0, 0, 160};  // overlaps show in the blend
    Add(100, 100);     // seen
    Add(-900, 200);    // left of the view
    Add(100, 900);     // below it
    Add(-200, 240);    // across the left edge
    Add(1500, 300);    // right of it
    Add(300, 60, 4);   // seen, crossing the first
    pts_.push_back({310, 40, 0});  // a short line that goes out over the top edge
    pts_.push_back({330, -60, 0});
    spans_.emplace_back(pts_.size() - 2, 2);
    tagGMAPOBJATTR camera = FlatMapAttr(5, true);
    const std::vector<uint32_t> whole = FrameOf(camera, false);
    EXPECT_EQ(FrameOf(camera, true), whole);  // triangulated and saved
    const int64_t skipped = GLine_GetSkippedBufferVertexCount();
    EXPECT_EQ(FrameOf(camera, true), whole);  // joined into the buffer
    {
        GLCallCounter calls;
        EXPECT_EQ(FrameOf(camera, true), whole);
        EXPECT_EQ(calls.count("BufferData"), 0);
        // In both buffer frames three lines of 12 points (48 vertices each)
        // are left out, with the vertices that join them (2 per join, at
        // most 6 joins); the seen lines are three runs, three draws.
        const int64_t left = GLine_GetSkippedBufferVertexCount() - skipped;
        EXPECT_GE(left, 2 * 3 * 48);
        EXPECT_LE(left, 2 * (3 * 48 + 6 * 2));
        EXPECT_EQ(calls.count("DrawArrays"), 3);
    }
    EXPECT_NE(ViewPixel(150, 100), kClear);
    EXPECT_NE(ViewPixel(2, 240), kClear);  // the line across the edge is drawn
    EXPECT_NE(ViewPixel(318, 2), kClear);  // and the one over the top edge
    // The camera moves the tile 1,000 units left: the line that was right of
    // the view comes into it, and the buffer of the tile draws it.
    camera.nTileOriginX = 1000;
    const std::vector<uint32_t> moved = FrameOf(camera, false);
    EXPECT_NE(moved, whole);
    EXPECT_EQ(FrameOf(camera, true), moved);
    EXPECT_NE(ViewPixel(600, 300), kClear);
    // Moved 5,000 units right, the whole tile is out of view: no draw.
    camera.nTileOriginX = -5000;
    GLCallCounter none;
    const std::vector<uint32_t> empty = FrameOf(camera, true);
    EXPECT_EQ(none.count("DrawArrays"), 0);
    EXPECT_EQ(empty, FrameOf(camera, false));
    EXPECT_EQ(std::count(empty.begin(), empty.end(), kClear), static_cast<long>(empty.size()));
}

// A pitched camera: lines behind the eye, beside the view, far ahead and
// across the eye's plane. Whatever is left out, the frame is the whole tile's.
TEST_F(TileViewTest, PitchedCameraDrawsWhatTheWholeTileDraws) {
    Add(200, 300);    // ahead of the eye
    Add(-600, 350);   // ahead, left of the view
    Add(1900, 350);   // ahead, right of it
    Add(200, 900);    // behind the eye
    Add(-300, 1300);  // behind, to the left
    Add(0, -3000, 30);  // far ahead
    pts_.push_back({420, 1000, 0});  // from behind the eye to ahead of it
    pts_.push_back({380, 100, 0});
    spans_.emplace_back(pts_.size() - 2, 2);
    // Eye 100 units above (400, 600) looking towards -z, 30 degrees down;
    // 60 degrees of view, near 1, far 10,000 (column-major).
    tagGMAPOBJATTR camera = FlatMapAttr(5, true);
    const float c = 0.8660254f, s = 0.5f, h = 100.0f, ex = 400.0f, ez = 600.0f;
    const float mv[16] = {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, -ex, -c * h + s * ez, -s * h - c * ez, 1};
    std::memcpy(camera.afTileModelView, mv, sizeof(mv));
    const float f = 1.7320508f, aspect = 800.0f / 480.0f, n = 1.0f, far = 10000.0f;
    const float proj[16] = {f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, (far + n) / (n - far), -1,
                            0, 0, 2 * far * n / (n - far), 0};
    std::memcpy(camera.afProjection, proj, sizeof(proj));
    const std::vector<uint32_t> whole = FrameOf(camera, false);
    int drawn = 0;
    for (uint32_t p : whole) {
        drawn += p != kClear ? 1 : 0;
    }
    EXPECT_GT(drawn, 1000);
    EXPECT_EQ(FrameOf(camera, true), whole);
    EXPECT_EQ(FrameOf(camera, true), whole);
    const int64_t skipped = GLine_GetSkippedBufferVertexCount();
    EXPECT_EQ(FrameOf(camera, true), whole);
    EXPECT_GT(GLine_GetSkippedBufferVertexCount(), skipped);
}

}  // namespace
}  // namespace navi::test
