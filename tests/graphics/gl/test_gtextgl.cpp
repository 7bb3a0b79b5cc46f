// Glyph textures and GL text: size classes and texture scales, the class
// budget and least-recently-used reuse, sizes and styles in the cache (sizes
// outside the bucket table refused), the glyph quads on the screen and the
// map plane and the older centred screen quad, the order glyphs of a string
// are drawn in, and Latin and CJK text from the font module's glyph callback
// drawn on the headless context.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Engine/graphics/ggi/ggi_parts.h"
#include "Engine/graphics/font/gfont.h"
#include "Engine/graphics/gl/ggles.h"
#include "Engine/graphics/gl/glcm.h"
#include "Engine/graphics/gl/grender.h"
#include "Engine/graphics/gl/gtextgl.h"
#include "tests/graphics/gl/gl_counter.h"
#include "tests/graphics/gl/gl_map_view.h"
#include "tests/graphics/gl/gl_test_env.h"

namespace navi::test {
namespace {

constexpr uint32_t kClear = 0xFF000000u;

// A glyph callback whose glyph size is the code unit's: code mod 10,000 =
// w * 100 + h is a w x h glyph of full coverage; code 0 has no glyph.
int s_calls = 0;
std::vector<uint8_t> s_bits(70 * 70, 0xFF);
int32_t SizedGlyph(uint16_t code, int32_t, int32_t, const uint8_t **bits, int32_t *width, int32_t *rows) {
    ++s_calls;
    if (code == 0) {
        return 0;
    }
    *bits = s_bits.data();
    *width = code % 10000 / 100;
    *rows = code % 100;
    return 1;
}

// Page coordinates of glyph coordinates (u, v): the glyph's square starts
// at (fU0, fV0) of its page and spans fScale of it.
float PageU(const tagGCHARTEX *t, float u) {
    return t->fU0 + u * t->fScale;
}
float PageV(const tagGCHARTEX *t, float v) {
    return t->fV0 + v * t->fScale;
}

class GlyphTest : public GLBackendTest {
protected:
    void SetUp() override {
        RequireContext();
        param_.pfnGetCharBmp = SizedGlyph;
        ASSERT_EQ(GGL_Initialize(&param_), 0);
        attr_ = FlatMapAttr();
        GGL_BeginPaint(0, &kClear);
        GGL_SetMapObjectAttr(&attr_);
        s_calls = 0;
    }
    static void RequireContext() {
        ASSERT_TRUE(SharedContext().valid()) << SharedContext().error();
        ASSERT_TRUE(SharedContext().makeCurrent());
        GGles_SetProcAddressLoader(&platform::gl::procAddress);
    }
    tagGMAPOBJATTR attr_{};
};

TEST_F(GlyphTest, SizeClassesAndScales) {
    const tagGCHARINFO *g = GTextRender_GetCharInfo(1012, 20, 0);  // 10 x 12
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->pstTex->usSide, 16);
    EXPECT_FLOAT_EQ(g->pstTex->fU, 0.625f);
    EXPECT_FLOAT_EQ(g->pstTex->fV, 0.75f);
    EXPECT_EQ(GTextRender_GetClassCount(1), 1);
    EXPECT_EQ(GTextRender_GetCharInfo(7070, 20, 0), nullptr);  // 70 pixels: refused
    EXPECT_EQ(GTextRender_GetCharInfo(1012, 0, 0), nullptr);   // size 0
    EXPECT_EQ(GTextRender_GetCharInfo(0, 20, 0), nullptr);     // no glyph
    // Cached: no second call; the other style is a separate glyph.
    s_calls = 0;
    EXPECT_EQ(GTextRender_GetCharInfo(1012, 20, 0), g);
    EXPECT_EQ(s_calls, 0);
    EXPECT_NE(GTextRender_GetCharInfo(1012, 20, 1), g);
    EXPECT_EQ(GTextRender_GetClassCount(1), 2);
    // The last size of the bucket table is cached; sizes past it are refused
    // without asking the font module.
    const tagGCHARINFO *last = GTextRender_GetCharInfo(1012, GTEXT_MAX_SIZE, 0);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->ucSize, GTEXT_MAX_SIZE);
    s_calls = 0;
    EXPECT_EQ(GTextRender_GetCharInfo(1012, GTEXT_MAX_SIZE + 1, 0), nullptr);
    EXPECT_EQ(GTextRender_GetCharInfo(1012, 500, 0), nullptr);
    EXPECT_EQ(s_calls, 0);
}

TEST_F(GlyphTest, TextureTypeOfASide) {
    const int32_t table[][2] = {{8, 0}, {16, 1}, {32, 2}, {64, 3}, {4, 3}, {0, 3}, {12, 3}, {128, 3}, {-8, 3}};
    for (const auto &row : table) {
        EXPECT_EQ(GTextRender_GetCharTexType(row[0]), row[1]) << row[0];
    }
}

TEST_F(GlyphTest, OlderScreenVariantCentresTheGlyphOnItsBox) {
    const tagGCHARINFO *g = GTextRender_GetCharInfo(1012, 20, 0);  // 10 x 12 in a 16-texel texture
    ASSERT_NE(g, nullptr);
    float out[20];
    // Box 31 x 20 from (100.5, 50): the glyph starts (31 - 10) / 2 = 10.5 and
    // (20 - 12) / 2 = 4 in, truncated to whole pixels.
    const float pos[3] = {100.5f, 50.0f, 0};
    const float box[4] = {0, 0, 31, 20};
    GRender_CheckRending(GRENDER_MODE_2D);
    GLCallCounter calls;
    GTextRender_DrawChar(g->pstTex, pos, box, out);
    EXPECT_EQ(calls.count("DrawArrays"), 1);
    const tagGCHARTEX *t = g->pstTex;
    const float want[4][5] = {{111, 54, 0, PageU(t, 0), PageV(t, 0)},
                              {111, 66, 0, PageU(t, 0), PageV(t, 0.75f)},
                              {121, 54, 0, PageU(t, 0.625f), PageV(t, 0)},
                              {121, 66, 0, PageU(t, 0.625f), PageV(t, 0.75f)}};
    for (int v = 0; v < 4; ++v) {
        for (int k = 0; k < 5; ++k) {
            EXPECT_FLOAT_EQ(out[5 * v + k], want[v][k]) << v << " " << k;
        }
    }
    // Drawn with the alpha-mask program: the glyph's pixels and nothing of
    // the rest of its box.
    GLCM_Shader(GSHADER_ALPHA_MASK);
    GLCM_Color(0xFF00FF00u);
    GLCM_RenderOption(GLCM_OPT_BLEND | GLCM_OPT_TEXCOORD);
    GLCM_BindTexture(g->pstTex->unTexture);
    GTextRender_DrawChar(g->pstTex, pos, box, out);
    EXPECT_TRUE(NearColour(ViewPixel(115, 60), 0xFF00FF00u, 2));
    EXPECT_EQ(ViewPixel(105, 60), kClear);
    EXPECT_EQ(ViewPixel(115, 52), kClear);
}

TEST_F(GlyphTest, FullClassReusesTheLeastRecentlyUsedTexture) {
    // 1,000 distinct class-0 glyphs (8 x 8, codes differ by size).
    for (int32_t size = 1; size <= 73; ++size) {
        for (int32_t k = 0; k < 14 && GTextRender_GetClassCount(0) < 1000; ++k) {
            ASSERT_NE(GTextRender_GetCharInfo(static_cast<uint16_t>(808 + 10000 * (k % 7)), size, k / 7), nullptr);
        }
    }
    ASSERT_EQ(GTextRender_GetClassCount(0), 1000);
    const tagGCHARINFO *oldest = GTextRender_GetCharInfo(808, 1, 0);  // refresh: no longer the oldest
    const tagGCHARINFO *second = GTextRender_GetCharInfo(10808, 1, 0);
    ASSERT_NE(second, nullptr);
    GLCallCounter calls;
    // The 1,001st takes the cell of the least recently used glyph in place:
    // no new texture, one upload into that cell.
    const tagGCHARINFO *fresh = GTextRender_GetCharInfo(404, 1, 0);  // 4 x 4: class 0, 4-pixel side
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(calls.count("GenTextures"), 0);
    EXPECT_EQ(calls.count("TexImage2D"), 0);
    EXPECT_EQ(calls.count("TexSubImage2D"), 1);
    EXPECT_EQ(GTextRender_GetClassCount(0), 1000);
    EXPECT_NE(fresh->pstTex->nCell, oldest->pstTex->nCell);
    EXPECT_NE(fresh->pstTex->nCell, second->pstTex->nCell);
    EXPECT_EQ(fresh->pstTex->usSide, 4);
    // Drawing the evicted glyph again renders it anew.
    s_calls = 0;
    GTextRender_GetCharInfo(20808, 1, 0);
    EXPECT_EQ(s_calls, 1);
}

TEST_F(GlyphTest, EveryGlyphOfAFullClassHasItsOwnCell) {
    // 1,000 class-3 glyphs (64 wide); each cell with its border (one texel
    // round the square) lies inside its page and apart from every other.
    std::vector<const tagGCHARTEX *> glyphs;
    for (int32_t size = 1; size <= GTEXT_MAX_SIZE && glyphs.size() < 1000; ++size) {
        for (int32_t k = 0; k < 14 && glyphs.size() < 1000; ++k) {
            const tagGCHARINFO *g = GTextRender_GetCharInfo(static_cast<uint16_t>(6440 + k), size, 0);  // 64 x (40 + k)
            ASSERT_NE(g, nullptr);
            glyphs.push_back(g->pstTex);
        }
    }
    ASSERT_EQ(GTextRender_GetClassCount(3), 1000);
    const float side = static_cast<float>(GTextRender_GetPageSide(3));
    struct Cell {
        uint32_t page;
        int left, top;
    };
    std::vector<Cell> cells;
    for (const tagGCHARTEX *t : glyphs) {
        ASSERT_EQ(t->usSide, 64);
        const float left = t->fU0 * side - 1.0f;
        const float top = t->fV0 * side - 1.0f;
        ASSERT_EQ(left, std::floor(left));
        ASSERT_EQ(top, std::floor(top));
        ASSERT_GE(left, 0.0f);
        ASSERT_GE(top, 0.0f);
        ASSERT_LE(left + 66.0f, side);
        ASSERT_LE(top + 66.0f, side);
        EXPECT_FLOAT_EQ(t->fScale * side, 64.0f);
        cells.push_back({t->unTexture, static_cast<int>(left), static_cast<int>(top)});
    }
    for (size_t i = 0; i < cells.size(); ++i) {
        for (size_t j = i + 1; j < cells.size(); ++j) {
            const bool apart = cells[i].page != cells[j].page || std::abs(cells[i].left - cells[j].left) >= 66 ||
                               std::abs(cells[i].top - cells[j].top) >= 66;
            ASSERT_TRUE(apart) << i << " " << j;
        }
    }
}

TEST_F(GlyphTest, QuadsOnTheScreenAndTheMapPlane) {
    const tagGCHARINFO *g = GTextRender_GetCharInfo(1012, 20, 0);
    ASSERT_NE(g, nullptr);
    float out[30];
    const float pos[3] = {100.5f, 50.7f, 0};
    const float box[4] = {0, 0, 10, 12};
    GRender_CheckRending(GRENDER_MODE_2D);
    GTextRender_DrawChar2D(g->pstTex, pos, box, 0, 1, out);  // pixel snap
    EXPECT_EQ(out[0], 95.0f);
    EXPECT_EQ(out[1], 44.0f);
    EXPECT_EQ(out[15], 105.0f);
    EXPECT_EQ(out[16], 56.0f);
    EXPECT_FLOAT_EQ(out[18], PageU(g->pstTex, 0.625f));
    EXPECT_FLOAT_EQ(out[19], PageV(g->pstTex, 0.75f));
    // Map plane, view rotation 0, glyph angle 0: a = 180, the quad turned
    // half a turn; offset D = -b1 moves it up the map.
    const float box3[4] = {0, -4, 10, 12};
    GTextRender_DrawChar3D(g->pstTex, pos, box3, 0, out);
    EXPECT_NEAR(out[0], 100.5f + 5.0f, 1e-3);   // P + ea, ea = rot(-5, -6) = (5, 6)
    EXPECT_NEAR(out[2], 50.7f - 4.0f + 6.0f, 1e-3);
    EXPECT_NEAR(out[25], 100.5f - 5.0f, 1e-3);  // P - ea
    EXPECT_FLOAT_EQ(out[28], PageU(g->pstTex, 0.625f));
    // b0 moves the quad along its reading direction, the way u grows: at
    // a = 180 that is towards -x on the map plane.
    const float along[4] = {7, -4, 10, 12};
    GTextRender_DrawChar3D(g->pstTex, pos, along, 0, out);
    EXPECT_NEAR(out[0], 100.5f + 5.0f - 7.0f, 1e-3);
    EXPECT_NEAR(out[2], 50.7f - 4.0f + 6.0f, 1e-3);
    EXPECT_NEAR(out[10], 100.5f - 5.0f - 7.0f, 1e-3);  // P + eb: u scale, the far side
}

TEST_F(GlyphTest, DrawStringSkipsMissingGlyphs) {
    const uint16_t text[] = {1012, 0, 1012};
    const float pos[9] = {100, 100, 0, 200, 100, 0, 300, 100, 0};
    const float boxes[12] = {0, 0, 10, 12, 0, 0, 10, 12, 0, 0, 10, 12};
    const tagGGLSTRING str = {text, 3, pos, boxes, nullptr};
    tagGGIATTR style = {};
    style.stText.nFontHeight = 20;
    style.stText.stTextColour = {0, 255, 0, 255};
    GLCallCounter calls;
    GGL_DrawString(&style, &str);
    EXPECT_EQ(calls.count("DrawArrays"), 1);  // both glyphs lie on one page
    EXPECT_TRUE(NearColour(ViewPixel(100, 100), 0xFF00FF00u, 2));
    EXPECT_EQ(ViewPixel(200, 100), kClear);
    EXPECT_EQ(ViewPixel(120, 100), kClear);
}

// Glyphs of 16-texel squares for the page edges: code 1 covers its square
// fully, every other code is a square without coverage.
std::vector<uint8_t> s_fullSquare(16 * 16, 0xFF);
std::vector<uint8_t> s_emptySquare(16 * 16, 0x00);
int32_t SquareGlyph(uint16_t code, int32_t, int32_t, const uint8_t **bits, int32_t *width, int32_t *rows) {
    *bits = code == 1 ? s_fullSquare.data() : s_emptySquare.data();
    *width = 16;
    *rows = 16;
    return 1;
}

class GlyphPageTest : public GlyphTest {
protected:
    void SetUp() override {
        RequireContext();
        param_.pfnGetCharBmp = SquareGlyph;
        ASSERT_EQ(GGL_Initialize(&param_), 0);
        attr_ = FlatMapAttr();
        GGL_BeginPaint(0, &kClear);
        GGL_SetMapObjectAttr(&attr_);
    }
    // One glyph four times its size, centred on (100, 100).
    void DrawLarge(uint16_t code) {
        const float pos[3] = {100.0f, 100.0f, 0.0f};
        const float box[4] = {0.0f, 0.0f, 64.0f, 64.0f};
        const tagGGLSTRING str = {&code, 1, pos, box, nullptr};
        tagGGIATTR style = {};
        style.eDrawMode = GGI_DRAW_SCREEN;
        style.stText.nFontHeight = 20;
        style.stText.stTextColour = {0, 255, 0, 255};
        GGL_DrawString(&style, &str);
    }
};

// Magnified, linear filtering reads the texels round a glyph's square: they
// must be what clamp-to-edge gives a texture of the glyph alone, never the
// texels of the cell beside or below on the page.
TEST_F(GlyphPageTest, FilteringAtAGlyphsEdgesReadsNoOtherCell) {
    // The full square in the first cell, empty ones in the cells after it:
    // the next in its row and the first of the next row.
    ASSERT_NE(GTextRender_GetCharInfo(1, 20, 0), nullptr);
    const int32_t perRow = GTextRender_GetCellsPerRow(1);
    ASSERT_GT(perRow, 1);
    for (uint16_t code = 2; code <= static_cast<uint16_t>(perRow + 1); ++code) {
        ASSERT_NE(GTextRender_GetCharInfo(code, 20, 0), nullptr);
    }
    DrawLarge(1);
    // Full coverage right up to the quad's edges, nothing beyond them.
    for (int i = 68; i < 132; i += 1) {
        for (const auto &[x, y] : {std::pair{i, 68}, std::pair{i, 131}, std::pair{68, i}, std::pair{131, i}}) {
            ASSERT_TRUE(NearColour(ViewPixel(x, y), 0xFF00FF00u, 2)) << x << " " << y;
        }
    }
    for (const auto &[x, y] : {std::pair{66, 100}, std::pair{133, 100}, std::pair{100, 66}, std::pair{100, 133}}) {
        EXPECT_EQ(ViewPixel(x, y), kClear) << x << " " << y;
    }
    // The empty squares beside and below the full one stay empty.
    for (uint16_t code : {uint16_t{2}, static_cast<uint16_t>(perRow + 1)}) {
        GGL_BeginPaint(0, &kClear);
        GGL_SetMapObjectAttr(&attr_);
        DrawLarge(code);
        const std::vector<uint32_t> frame = ViewFrame();
        EXPECT_EQ(std::count(frame.begin(), frame.end(), kClear), static_cast<std::ptrdiff_t>(frame.size())) << code;
    }
}

// The glyphs of a size class share pages. The quads of a string that lie
// on one page are drawn with one call; when no two quads of a string can
// cover one pixel, the quads of one page are drawn together. Either way the
// frame is the one that drawing the glyphs one by one in order gives.
// Quads that overlap, and strings too long to group, keep their order.
class GlyphOrderTest : public GlyphTest {
protected:
    // The string drawn whole, and glyph by glyph in order (the reference);
    // the draw calls of the whole string in *draws.
    void Compare(std::vector<uint16_t> text, std::vector<float> x, bool map, int *draws) {
        std::vector<float> pos, boxes;
        for (float px : x) {
            pos.insert(pos.end(), {px, 100.0f, 0.0f});
            boxes.insert(boxes.end(), {0.0f, 0.0f, 10.0f, 12.0f});
        }
        tagGGIATTR style = {};
        style.eDrawMode = map ? GGI_DRAW_3D : GGI_DRAW_SCREEN;
        style.stText.nFontHeight = 20;
        style.stText.stTextColour = {0, 255, 0, 128};
        const auto n = static_cast<int32_t>(text.size());
        Clear();
        for (int32_t i = 0; i < n; ++i) {
            const tagGGLSTRING one = {&text[static_cast<size_t>(i)], 1, &pos[3 * static_cast<size_t>(i)],
                                      &boxes[4 * static_cast<size_t>(i)], nullptr};
            GGL_DrawString(&style, &one);
        }
        const std::vector<uint32_t> inOrder = ViewFrame();
        Clear();
        const tagGGLSTRING whole = {text.data(), n, pos.data(), boxes.data(), nullptr};
        GLCallCounter calls;
        GGL_DrawString(&style, &whole);
        *draws = calls.count("DrawArrays");
        EXPECT_EQ(ViewFrame(), inOrder);
        int lit = 0;
        for (uint32_t p : inOrder) {
            lit += p != kClear ? 1 : 0;
        }
        EXPECT_GE(lit, n * 50);  // every glyph is in the frame
    }
    void Clear() {
        GGL_BeginPaint(0, &kClear);
        GGL_SetMapObjectAttr(&attr_);
    }
    // Glyphs of full coverage: 10 x 12 and 8 x 12 (16-texel squares, one
    // page) and 8 x 8 (an 8-texel square, a page of another class).
    static constexpr uint16_t kA = 1012;
    static constexpr uint16_t kB = 812;
    static constexpr uint16_t kC = 808;
};

TEST_F(GlyphOrderTest, GlyphsOfOnePageAreOneDraw) {
    for (bool map : {false, true}) {
        int draws = 0;
        Compare({kA, kB, kA, kB, kA}, {100, 120, 140, 160, 180}, map, &draws);
        EXPECT_EQ(draws, 1) << map;
        Compare({kA, kB, kA}, {100, 106, 112}, map, &draws);  // overlapping: in order, still one page
        EXPECT_EQ(draws, 1) << map;
    }
}

TEST_F(GlyphOrderTest, GlyphsApartAreDrawnByPage) {
    for (bool map : {false, true}) {
        int draws = 0;
        Compare({kA, kC, kA, kC, kA}, {100, 120, 140, 160, 180}, map, &draws);
        EXPECT_EQ(draws, 2) << map;
    }
}

TEST_F(GlyphOrderTest, OverlappingGlyphsKeepTheirOrder) {
    int draws = 0;
    Compare({kA, kC, kA}, {100, 106, 112}, false, &draws);  // 10 wide, 6 apart
    EXPECT_EQ(draws, 3);
    Compare({kA, kC, kA}, {100, 110, 120}, false, &draws);  // edges meet: no gap
    EXPECT_EQ(draws, 3);
}

TEST_F(GlyphOrderTest, LongStringsKeepTheirOrder) {
    std::vector<uint16_t> text;
    std::vector<float> x;
    for (int i = 0; i < 70; ++i) {
        text.push_back(i % 2 == 0 ? kA : kC);
        x.push_back(static_cast<float>(15 + 11 * i));
    }
    int draws = 0;
    Compare(text, x, false, &draws);
    EXPECT_EQ(draws, 70);
}

// The font module's glyph callback with the installed CJK face.
class FontGlyphTest : public GlyphTest {
protected:
    void SetUp() override {
        const std::string chn = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
        if (!std::filesystem::exists(chn)) {
            GTEST_SKIP() << "CJK face not installed";
        }
        RequireContext();
        const uint8_t widths[] = {16, 20};
        ASSERT_EQ(FONT_SetFontInfo(widths, 2), 0);
        std::vector<GCHAR> path(chn.begin(), chn.end());
        path.push_back(0);
        ASSERT_EQ(FONT_InitFont(FONT_KIND_CHN, path.data()), 0);
        param_.pfnGetCharBmp = FONT_GetCharBmpFunc;
        ASSERT_EQ(GGL_Initialize(&param_), 0);
        attr_ = FlatMapAttr();
        GGL_BeginPaint(0, &kClear);
        GGL_SetMapObjectAttr(&attr_);
    }
    void TearDown() override {
        GLBackendTest::TearDown();
        FONT_DeInitFont();
    }
};

TEST_F(FontGlyphTest, LatinAndCjkGlyphsAreCachedAndDrawn) {
    const uint16_t text[] = {u'A', 0x4E2D, 0x6587};  // "A", two CJK ideographs
    const float pos[9] = {100, 100, 0, 140, 100, 0, 180, 100, 0};
    const float boxes[12] = {0, 0, 20, 20, 0, 0, 20, 20, 0, 0, 20, 20};
    const tagGGLSTRING str = {text, 3, pos, boxes, nullptr};
    tagGGIATTR style = {};
    style.stText.nFontHeight = 20;
    style.stText.stTextColour = {255, 255, 255, 255};
    GGL_DrawString(&style, &str);
    const int64_t rendered = GTextRender_GetRenderedCount();
    EXPECT_EQ(rendered, 3);
    GGL_DrawString(&style, &str);
    EXPECT_EQ(GTextRender_GetRenderedCount(), rendered);  // reused
    int lit = 0;
    for (int y = 92; y < 108; ++y) {
        for (int x = 132; x < 148; ++x) {
            lit += ViewPixel(x, y) != kClear ? 1 : 0;
        }
    }
    EXPECT_GT(lit, 20);  // the ideograph's strokes
    GGL_NotifyEnvChange(1, 0, 0, 0, 0, 0);  // a font change drops the cache
    EXPECT_EQ(GTextRender_GetClassCount(2) + GTextRender_GetClassCount(1), 0);
}

}  // namespace
}  // namespace navi::test
