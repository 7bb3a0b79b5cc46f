// The real-city scene: opacity levels with lighting, texture choice per part
// (scene ids, shared table, none), scene models from GPU buffers, shared
// model instances (types skipped, foliage sorted far to near).
#include <gtest/gtest.h>

#include <vector>

#include "Engine/graphics/gl/ggles.h"
#include "Engine/graphics/gl/grealcity.h"
#include "Engine/graphics/gl/grender.h"
#include "tests/graphics/gl/gl_counter.h"
#include "tests/graphics/gl/gl_map_view.h"
#include "tests/graphics/gl/gl_test_env.h"

namespace navi::test {
namespace {

// Untouched pixels are compared with this exactly, and the white texture stands out against it.
constexpr uint32_t kClear = 0xFF000000u;

// The scene points into the fixture's own members, so a test that changes model_ or parts_ changes
// what the next draw sees.
class RealCityTest : public GLBackendTest {
protected:
    void SetUp() override {
        GLBackendTest::SetUp();
        attr_ = FlatMapAttr();
        GGL_BeginPaint(0, &kClear);
        GGL_SetRealCityObjectAttr(&attr_, 0, 0);
        GGL_SetMapObjectAttr(&attr_);
        tex_ = WhiteTexture(&texels_, 4);
        // A quad from (100, 100) to (200, 200) on the ground, two triangles.
        const float q[6][8] = {{100, 0, 100, 0, 1, 0, 0, 0}, {200, 0, 100, 0, 1, 0, 1, 0},
                               {100, 0, 200, 0, 1, 0, 0, 1}, {100, 0, 200, 0, 1, 0, 0, 1},
                               {200, 0, 100, 0, 1, 0, 1, 0}, {200, 0, 200, 0, 1, 0, 1, 1}};
        // Eight floats a vertex: position, the upward normal (0, 1, 0), then texture coordinates.
        for (const auto &v : q) {
            vertices_.insert(vertices_.end(), v, v + 8);
        }
        // The parts keep raw pointers into vertices_, so it must not grow after this point.
        parts_[0] = {0, 6, 0, vertices_.data()};
        // The top bit selects the shared table and the remaining bits are the index in it. This
        // part stays undrawn until a test raises usPartCount to 2.
        parts_[1] = {0x8000 | 0, 6, 0, vertices_.data()};  // shared texture 0
        model_ = {1, 15, parts_};
        sceneTex_[0] = tex_.unTexture;
        scene_ = {1, &model_, sceneTex_, nullptr};
    }
    std::vector<uint8_t> texels_;
    tagGBITMAP tex_{};
    std::vector<float> vertices_;
    tagGGIRCTPART parts_[2] = {};
    tagGGIRCTMODEL model_{};
    uint32_t sceneTex_[1] = {};
    tagGGIREALCITY scene_{};
    tagGMAPOBJATTR attr_{};
};

TEST_F(RealCityTest, OpacityLevelsAndBuffers) {
    EXPECT_EQ(GGL_DrawRealCity(1, &scene_), 0);
    EXPECT_EQ(__glIsEnabled(GL_BLEND), GL_FALSE);  // level 15: opaque
    // The lit colour is not pinned down, only that something was drawn.
    EXPECT_NE(ViewPixel(150, 150), kClear);
    model_.usFlags = 8;
    GGL_DrawRealCity(1, &scene_);
    EXPECT_EQ(__glIsEnabled(GL_BLEND), GL_TRUE);
    // Without lighting: the plain texture; from a GPU buffer.
    GGL_BeginPaint(0, &kClear);
    GGL_SetMapObjectAttr(&attr_);
    const uint32_t vbo = GGL_GenVBO(vertices_.data(), 6);
    ASSERT_NE(vbo, 0u);
    uint32_t buffers[1] = {vbo};
    scene_.punBuffers = buffers;
    // Without a memory pointer the quad can come only from the buffer.
    parts_[0].pVertices = nullptr;
    GLCallCounter calls;
    EXPECT_EQ(GGL_DrawRealCity(0, &scene_), 0);
    EXPECT_EQ(calls.count("DrawArrays"), 1);
    // usFlags is still 8, yet the pixel is full white; blended over black it would be grey, so the
    // level has no effect without lighting.
    EXPECT_TRUE(NearColour(ViewPixel(150, 150), 0xFFFFFFFFu, 2));
    EXPECT_EQ(ViewPixel(250, 150), kClear);
    GGL_DelVBO(vbo);
}

TEST_F(RealCityTest, SharedTextureBitWithoutTableKeepsTheBinding) {
    model_.usPartCount = 2;
    GGL_SetRCTReuseTex(nullptr, 0);
    GGL_DrawRealCity(0, &scene_);
    // Part 0 binds the scene texture; part 1 finds no table and leaves it bound. With a table,
    // part 1 binds last and its texture is the one read back.
    EXPECT_EQ(static_cast<uint32_t>(GetInteger(GL_TEXTURE_BINDING_2D)), tex_.unTexture);
    std::vector<uint8_t> other;
    tagGBITMAP shared = WhiteTexture(&other, 4);
    const uint32_t table[1] = {shared.unTexture};
    GGL_SetRCTReuseTex(table, 1);
    GGL_DrawRealCity(0, &scene_);
    EXPECT_EQ(static_cast<uint32_t>(GetInteger(GL_TEXTURE_BINDING_2D)), shared.unTexture);
    GGL_SetRCTReuseTex(nullptr, 0);
}

TEST_F(RealCityTest, SharedModelsSkipUnknownTypesAndSortFoliage) {
    // Every entry holds the same model, so only an object's type decides whether it is drawn.
    std::vector<tagGGIRCTREUSEMODEL> table(10);
    for (auto &entry : table) {
        entry.stModel = model_;
        entry.punTextures = sceneTex_;
        entry.unBuffer = 0;
    }
    const tagGGIRCTREUSEOBJ tree = {3, 0, 0, 0, 0.1f, 0.1f, 0.1f, 0};
    // Three models allow types 0 to 2.
    GGL_SetRCTReuseModel(table.data(), 3);
    GLCallCounter calls;
    EXPECT_EQ(GGL_DrawRealCityReuseModel(&tree, 1), 0);
    EXPECT_EQ(calls.count("DrawArrays"), 0);  // type 3 with 3 models: skipped
    GGL_SetRCTReuseModel(table.data(), 10);
    calls.reset();
    const tagGGIRCTREUSEOBJ objs[] = {tree, {7, 0, 0, 0, 0.1f, 0.1f, 0.1f, 0}, {12, 0, 0, 0, 1, 1, 1, 0}};
    EXPECT_EQ(GGL_DrawRealCityReuseModel(objs, 3), 0);
    // Types 3 and 7 lie within the ten models; type 12 does not and is skipped.
    EXPECT_EQ(calls.count("DrawArrays"), 2);
    EXPECT_EQ(calls.count("DepthMask"), 2);  // off for the foliage, on again
    // The table is local to this test, so it is unset before it goes away.
    GGL_SetRCTReuseModel(nullptr, 0);

    std::vector<tagGRCTSORT> keys;
    const float values[] = {3, -1, 7, 7, 0, 12, -5, 3};
    for (int i = 0; i < 8; ++i) {
        keys.push_back({i, {0, 0}, values[i]});
    }
    // Both bounds are inclusive, so eight keys are 0 to 7. The order is descending: 12, 7, 7, 3,
    // 3, 0, -1, -5. Equal keys are why the check below is not strict.
    QuickSort_Tree(keys.data(), 0, 7);
    for (int i = 0; i + 1 < 8; ++i) {
        EXPECT_GE(keys[static_cast<size_t>(i)].fKey, keys[static_cast<size_t>(i) + 1].fKey) << i;
    }
}

}  // namespace
}  // namespace navi::test
