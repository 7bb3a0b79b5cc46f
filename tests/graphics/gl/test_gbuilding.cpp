// Extruded buildings of the GL backend: the wall bands and roof of textured
// buildings, coloured boxes, the limits on floors and rates, roof index
// validation, the building tile cache and the composite of pass 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <vector>

#include "Engine/graphics/gl/gbufmgr.h"
#include "Engine/graphics/gl/gbuilding.h"
#include "Engine/graphics/gl/grender.h"
#include "tests/graphics/gl/gl_counter.h"
#include "tests/graphics/gl/gl_map_view.h"
#include "tests/graphics/gl/gl_test_env.h"

namespace navi::test {
namespace {

constexpr uint32_t kClear = 0xFF000000u;

class BuildingTest : public GLBackendTest {
protected:
    void SetUp() override {
        GLBackendTest::SetUp();
        attr_ = FlatMapAttr();
        GGL_SetMapObjectAttr(&attr_);
        // Facade atlas 64 texels high: top band 8 rows, five-floor band rows
        // 8 to 48, ground band rows 48 to 64, repeat every 64 texels.
        rects_[0] = {0, 0, 64, 8};
        rects_[1] = {0, 8, 64, 48};
        rects_[2] = {0, 48, 64, 64};
        wall_ = WhiteTexture(&wallTexels_, 64);
        wall_.pstRect = rects_;
        wall_.nRectCount = 3;
        roof_ = WhiteTexture(&roofTexels_, 8);
        batch_ = {vertices_.data(), 0, wall_idx_.data(), 0, roof_idx_.data(), 0};
    }
    tagGGIRAISEOBJ Building(int32_t floors, float rate) {
        tagGGIRAISEOBJ b = {};
        b.pstPoints = pts_;
        b.nPointCount = 4;
        b.nX1 = 100;
        b.nY1 = 100;
        b.nX2 = 200;
        b.nY2 = 200;
        b.nFloors = floors;
        b.pusTriangles = tris_;
        b.nTriangleCount = 2;
        b.fRaiseRate = rate;
        return b;
    }
    tagGMAPOBJATTR attr_{};
    tagGRECT rects_[3] = {};
    std::vector<uint8_t> wallTexels_, roofTexels_;
    tagGBITMAP wall_{}, roof_{};
    tagGPOINT pts_[4] = {{100, 100, 0}, {200, 100, 0}, {200, 200, 0}, {100, 200, 0}};
    uint16_t tris_[6] = {0, 1, 2, 0, 2, 3};
    std::vector<float> vertices_ = std::vector<float>(8 * 4096);
    std::vector<uint16_t> wall_idx_ = std::vector<uint16_t>(8192);
    std::vector<uint16_t> roof_idx_ = std::vector<uint16_t>(8192);
    tagGBLDGBATCH batch_{};
};

TEST_F(BuildingTest, TexturedWallBands) {
    // 12 floors: F = 11, two five-floor bands and a partial band of one floor.
    tagGGIRAISEOBJ b = Building(12, 1.0f);
    b.nPointCount = 2;  // one wall from (100, 100) to (200, 100)
    float top = 0, c = 0, s = 0;
    GRaiseObj_BuildWall(&b, &wall_, &batch_, &top, &c, &s);
    ASSERT_EQ(batch_.nVertices, 20);
    EXPECT_EQ(batch_.nWall, 18 * 3);
    // Q = 16, R = 40, P = 8, S = 8 + 16 + 80 = 104, E = S + 8.
    EXPECT_FLOAT_EQ(top, 112.0f);
    const float wantY[10] = {112, 104, 104, 64, 64, 24, 24, 16, 16, 0};
    const float wantV[10] = {0, 8, 8, 48, 8, 48, 8, 16, 48, 64};
    for (int row = 0; row < 10; ++row) {
        for (int side = 0; side < 2; ++side) {
            const float *v = vertices_.data() + (2 * row + side) * GBLDG_VERTEX_FLOATS;
            EXPECT_FLOAT_EQ(v[0], side == 0 ? 100.0f : 200.0f) << row;
            EXPECT_FLOAT_EQ(v[1], wantY[row]) << row;
            EXPECT_FLOAT_EQ(v[2], 100.0f) << row;
            EXPECT_FLOAT_EQ(v[5], -1.0f) << row;  // normal (-dy, 0, dx) / len with d = start - end
            EXPECT_FLOAT_EQ(v[6], side == 0 ? 0.0f : 100.0f / 64.0f) << row;
            EXPECT_FLOAT_EQ(v[7], wantV[row] / 64.0f) << row;
        }
    }
    const std::vector<uint16_t> first(wall_idx_.begin(), wall_idx_.begin() + 6);
    EXPECT_EQ(first, (std::vector<uint16_t>{1, 0, 2, 1, 2, 3}));
    EXPECT_FLOAT_EQ(c, -1.0f);  // longest wall along +x
    EXPECT_FLOAT_EQ(s, 0.0f);
}

TEST_F(BuildingTest, FloorAndRateLimits) {
    struct Case {
        const char *what;
        int32_t floors;
        float rate;
        int32_t perEdge;
    };
    const Case cases[] = {{"one floor", 1, 1.0f, 0},
                          {"rate 0.005", 10, 0.005f, 0},
                          {"two floors", 2, 1.0f, 4 + 4 + 4},
                          {"80 floors drawn as 50", 80, 1.0f, 4 + 36 + 4 + 4}};
    for (const Case &k : cases) {
        batch_.nVertices = 0;
        batch_.nWall = 0;
        batch_.nRoof = 0;
        const tagGGIRAISEOBJ b = Building(k.floors, k.rate);
        float top = 0, c = 0, s = 0;
        GRaiseObj_BuildWall(&b, &wall_, &batch_, &top, &c, &s);
        EXPECT_EQ(batch_.nVertices, 3 * k.perEdge) << k.what;  // three walls: no closing wall
    }
    // A coloured building at rate 0.01 with 2 floors is 0.6 high: no walls,
    // the roof at 0.6.
    batch_.nVertices = 0;
    batch_.nWall = 0;
    const tagGGIRAISEOBJ low = Building(2, 0.01f);
    GRaiseObj_BuildBuilding_Color(&low, &batch_);
    EXPECT_EQ(batch_.nVertices, 4);
    EXPECT_EQ(batch_.nWall, 6);
    EXPECT_NEAR(vertices_[1], 0.6f, 1e-6);
    batch_.nVertices = 0;
    batch_.nWall = 0;
    const tagGGIRAISEOBJ tall = Building(2, 1.0f);
    GRaiseObj_BuildBuilding_Color(&tall, &batch_);
    EXPECT_EQ(batch_.nVertices, 3 * 4 + 4);
    EXPECT_EQ(batch_.nWall, 3 * 6 + 6);
}

TEST_F(BuildingTest, RoofTexturedAlongTheLongestWallAndBadIndicesDropped) {
    tagGGIRAISEOBJ b = Building(2, 1.0f);
    uint16_t bad[6] = {0, 1, 2, 0, 2, 4};  // point 4 does not exist
    b.pusTriangles = bad;
    GRaiseObj_BuildRoof(&b, &roof_, &batch_, 50.0f, 1.0f, 0.0f);
    ASSERT_EQ(batch_.nVertices, 4);
    EXPECT_EQ(batch_.nRoof, 3);
    // Unturned: u runs from U at min x to 0 at max x, v likewise in y.
    const float *v0 = vertices_.data();
    EXPECT_FLOAT_EQ(v0[1], 50.0f);
    EXPECT_FLOAT_EQ(v0[4], 1.0f);  // normal up
    EXPECT_FLOAT_EQ(v0[6], roof_.stTexCoord.fU);
    EXPECT_FLOAT_EQ(v0[7], roof_.stTexCoord.fV);
    const float *v2 = vertices_.data() + 2 * GBLDG_VERTEX_FLOATS;
    EXPECT_FLOAT_EQ(v2[6], 0.0f);
    EXPECT_FLOAT_EQ(v2[7], 0.0f);
}

class BuildingTileTest : public BuildingTest {
protected:
    void SetUp() override {
        BuildingTest::SetUp();
        attr_ = FlatMapAttr(5, true);
        GGL_SetMapObjectAttr(&attr_);
        style_.stPolygon.pstFillTexture = &wall_;
        style_.stPolygon.pstRoofTexture = &roof_;
        style_.stPolygon.stFillColor = {255, 255, 255, 255};
        style_.sTileBlockCount = 2;
        for (int i = 0; i < 2; ++i) {
            objs_[i] = Building(12, 1.0f);
            objs_[i].nIndex = i;
        }
    }
    int64_t Draw(uint32_t mesh) {
        SetTileKey(&style_, 3, 0x10, mesh, 0);
        const int64_t before = GRaiseObj_GetBuiltCount();
        GGL_DrawRaiseObjects(&style_, objs_, 2);
        return GRaiseObj_GetBuiltCount() - before;
    }
    tagGGIATTR style_{};
    tagGGIRAISEOBJ objs_[2] = {};
};

TEST_F(BuildingTileTest, SecondFrameBuildsNothingAndSeventhTileEvicts) {
    for (int32_t roof = 0; roof < 2; ++roof) {  // textured, then coloured
        style_.stPolygon.pstRoofTexture = roof == 0 ? &roof_ : nullptr;
        GGL_NotifyEnvChange(2, 0, 0, 0, 0, 0);
        GLCallCounter calls;
        EXPECT_EQ(Draw(1), 2) << roof;
        const int first = calls.count("DrawElements");
        calls.reset();
        EXPECT_EQ(Draw(1), 0) << roof;
        EXPECT_EQ(calls.count("DrawElements"), first) << roof;
        for (uint32_t mesh = 2; mesh <= 6; ++mesh) {
            Draw(mesh);
        }
        EXPECT_EQ(GRaiseObj_GetTileCount(), 6);
        EXPECT_EQ(Draw(7), 2);  // evicts mesh 1, the least recently prepared
        EXPECT_EQ(Draw(2), 0);
        EXPECT_EQ(Draw(1), 2);
    }
}

TEST_F(BuildingTileTest, RaiseRateAnimationAndIndexChecks) {
    EXPECT_EQ(Draw(1), 2);
    // The map animates: rate 0.5 in force, buildings built at 1.0 are built
    // every frame and not saved.
    GGL_NotifyEnvChange(3, std::bit_cast<int32_t>(0.5f), 0, 0, 0, 0);
    EXPECT_FLOAT_EQ(GRaiseObj_GetRaiseRate(), 0.5f);
    EXPECT_EQ(Draw(1), 2);
    EXPECT_EQ(Draw(1), 2);
    objs_[0].fRaiseRate = 0.5f;
    objs_[1].fRaiseRate = 0.5f;
    EXPECT_EQ(Draw(1), 2);  // rate differs from the saved one: rebuilt and saved
    EXPECT_EQ(Draw(1), 0);
    // An index beyond the tile's building count is drawn but never kept.
    objs_[1].nIndex = 2;
    EXPECT_EQ(Draw(1), 1);
    EXPECT_EQ(Draw(1), 1);
    // Skip flag and missing wall bitmap draw nothing.
    style_.stPolygon.nSkip = 1;
    EXPECT_EQ(Draw(1), 0);
    style_.stPolygon.nSkip = 0;
    style_.stPolygon.pstFillTexture = nullptr;
    GLCallCounter calls;
    Draw(1);
    EXPECT_EQ(calls.count("DrawElements"), 0);
}

TEST_F(BuildingTest, Pass2LaysTheBuildingLayerOverTheMap) {
    GGL_BeginPaint(0, &kClear);
    GGL_SetMapObjectAttr(&attr_);
    GGL_BeginPaint(2, nullptr);
    tagGGIATTR style = {};
    style.stPolygon.pstFillTexture = &wall_;
    style.stPolygon.stFillColor = {255, 255, 255, 255};
    const tagGGIRAISEOBJ b = Building(4, 1.0f);
    GGL_DrawRaiseObjects(&style, &b, 1);
    GGL_EndPaint(2);
    EXPECT_NE(ViewPixel(150, 150), kClear);  // the roof seen from above
    EXPECT_EQ(ViewPixel(300, 300), kClear);  // no building: the map shows
}

// The composite of pass 2 is drawn over the box of what the pass drew: the
// frame is the one a composite over the whole view gives (forced here by a
// string drawn in the pass, which takes the whole view), for a building
// inside the view and ones over its edges; a pass that draws nothing leaves
// the frame as it was and draws no composite.
TEST_F(BuildingTest, Pass2CompositeCoversWhatThePassDrew) {
    tagGGIATTR style = {};
    style.stPolygon.pstFillTexture = &wall_;
    style.stPolygon.stFillColor = {200, 160, 120, 180};
    auto frame = [&](const tagGGIRAISEOBJ *b, bool whole, int32_t *rect, int *composites) {
        GGL_BeginPaint(0, &kClear);
        GGL_SetMapObjectAttr(&attr_);
        GGL_BeginPaint(2, nullptr);
        if (b != nullptr) {
            GGL_DrawRaiseObjects(&style, b, 1);
        }
        if (whole) {
            const uint16_t code = 65;  // no glyph callback: nothing is drawn
            const float pos[3] = {0, 0, 0};
            const float box[4] = {0, 0, 10, 10};
            const tagGGLSTRING text = {&code, 1, pos, box, nullptr};
            tagGGIATTR textStyle = {};
            textStyle.stText.nFontHeight = 20;
            GGL_DrawString(&textStyle, &text);
        }
        GLCallCounter calls;
        GGL_EndPaint(2);
        *composites = calls.count("DrawArrays");
        GRaiseObj_GetCompositeRect(rect);
        return ViewFrame();
    };
    struct Case {
        const char *name;
        int32_t left, top, right, bottom;  // the footprint in view pixels
    };
    const Case cases[] = {
        {"inside", 100, 100, 200, 200}, {"over the left edge", -60, 300, 40, 400}, {"over a corner", 760, 440, 860, 540}};
    for (const Case &c : cases) {
        pts_[0] = {c.left, c.top, 0};
        pts_[1] = {c.right, c.top, 0};
        pts_[2] = {c.right, c.bottom, 0};
        pts_[3] = {c.left, c.bottom, 0};
        tagGGIRAISEOBJ b = Building(4, 1.0f);
        b.nX1 = c.left;
        b.nY1 = c.top;
        b.nX2 = c.right;
        b.nY2 = c.bottom;
        int32_t cut[4] = {}, all[4] = {};
        int composites = 0;
        const std::vector<uint32_t> inBox = frame(&b, false, cut, &composites);
        EXPECT_EQ(composites, 1) << c.name;
        const std::vector<uint32_t> inView = frame(&b, true, all, &composites);
        EXPECT_EQ(inBox, inView) << c.name;
        EXPECT_EQ(std::vector<int32_t>(all, all + 4), (std::vector<int32_t>{0, 0, kViewWidth, kViewHeight})) << c.name;
        // The box holds the footprint's pixels inside the view and is
        // well below the view (GL rows count from the bottom).
        EXPECT_LE(cut[0], std::max(c.left, 0)) << c.name;
        EXPECT_GE(cut[2], std::min(c.right, kViewWidth)) << c.name;
        EXPECT_LE(cut[1], kViewHeight - std::min(c.bottom, kViewHeight)) << c.name;
        EXPECT_GE(cut[3], kViewHeight - std::max(c.top, 0)) << c.name;
        EXPECT_LT((cut[2] - cut[0]) * (cut[3] - cut[1]), kViewWidth * kViewHeight / 4) << c.name;
        const auto lit = std::count_if(inBox.begin(), inBox.end(), [](uint32_t p) { return p != kClear; });
        EXPECT_GT(lit, 1000) << c.name;
    }
    int32_t none[4] = {1, 1, 1, 1};
    int composites = -1;
    const std::vector<uint32_t> empty = frame(nullptr, false, none, &composites);
    EXPECT_EQ(composites, 0);
    EXPECT_EQ(std::vector<int32_t>(none, none + 4), (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(std::count(empty.begin(), empty.end(), kClear), static_cast<std::ptrdiff_t>(empty.size()));
}

}  // namespace
}  // namespace navi::test
