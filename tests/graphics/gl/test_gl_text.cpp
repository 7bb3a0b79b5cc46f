// Map text under the GL backend, drawn through the text front with the
// build's fonts and checked on the frame by rules that do not come from the
// renderer: a label texture shows as much ink as its texture holds, inside
// its rectangle; letters without descenders end on one row (the baseline),
// "g" reaches below it and "i" does not; the glyphs of a map-plane line
// follow each other along the line; the label texture and the glyph quads
// of one text cover the same pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Engine/graphics/font/gfont.h"
#include "Engine/graphics/font/gftext.h"
#include "tests/graphics/gl/gl_fonts.h"
#include "tests/graphics/gl/gl_map_view.h"
#include "tests/graphics/gl/gl_test_env.h"

namespace navi::test {
namespace {

constexpr uint32_t kBlack = 0xFF000000u;
constexpr int32_t kFont = 20;
// Coverage from which a frame pixel counts as ink (white text on black).
constexpr int kInk = 128;

// Ink of a run of columns of the frame.
struct Ink {
    int left = 0, right = 0, top = 0, bottom = 0;
};

int Coverage(uint32_t pixel) {
    return static_cast<int>(pixel & 0xFFu);  // the red channel of white on black
}

// The runs of columns that hold ink, left to right, with their ink rows.
std::vector<Ink> InkRuns(const std::vector<uint32_t> &frame) {
    std::vector<Ink> runs;
    bool inRun = false;
    for (int x = 0; x < kViewWidth; ++x) {
        int top = kViewHeight, bottom = -1;
        for (int y = 0; y < kViewHeight; ++y) {
            if (Coverage(frame[static_cast<size_t>(y) * kViewWidth + x]) >= kInk) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        if (bottom < 0) {
            inRun = false;
            continue;
        }
        if (!inRun) {
            runs.push_back({x, x, top, bottom});
            inRun = true;
        }
        Ink &r = runs.back();
        r.right = x;
        r.top = std::min(r.top, top);
        r.bottom = std::max(r.bottom, bottom);
    }
    return runs;
}

std::vector<uint16_t> Units(const std::u16string &s) {
    std::vector<uint16_t> out(s.begin(), s.end());
    out.push_back(0);
    return out;
}

class GlTextTest : public GLBackendTest {
protected:
    void SetUp() override {
        param_.pfnGetCharBmp = FONT_GetCharBmpFunc;
        GLBackendTest::SetUp();
        fonts_ = std::make_unique<BuildFonts>(std::initializer_list<uint8_t>{kFont});
        ASSERT_TRUE(fonts_->ok()) << "the build's fonts cannot be loaded from " << BuildFonts::Folder();
        view_ = FlatMapAttr();
        attr_.stText.nFontWidth = kFont;
        attr_.stText.nFontHeight = kFont;
        attr_.stText.nAlign = GGI_ALIGN_CENTER;
        attr_.stText.nIntPos = 1;
        attr_.stText.fGLScale = 1.0f;
        attr_.stText.stTextColour = {255, 255, 255, 255};
        attr_.stText.stHaloColour = {255, 255, 255, 255};
        attr_.stWords.nPixelSnap = 1;
    }
    void TearDown() override {
        fonts_.reset();  // gives the label textures back while GL runs
        GLBackendTest::TearDown();
    }
    void Frame() {
        GGL_BeginPaint(0, &kBlack);
        GGL_SetMapObjectAttr(&view_);
    }
    // One line of text at (x, y) through the text front.
    int32_t Draw(const std::u16string &text, float x, float y) {
        const std::vector<uint16_t> units = Units(text);
        tagGGITEXTITEM item = {};
        item.pText = units.data();
        item.acLineLen[0] = static_cast<int8_t>(text.size());
        item.nLineCount = 1;
        item.fX = x;
        item.fY = y;
        return FONT_DrawTextGL(&attr_, &item);
    }
    std::unique_ptr<BuildFonts> fonts_;
    tagGMAPOBJATTR view_{};
    tagGGIATTR attr_{};
};

TEST_F(GlTextTest, LabelTextureShowsItsText) {
    Frame();
    attr_.stText.nTexMode = 1;
    attr_.stText.stLabelKey[0] = 1;
    ASSERT_EQ(Draw(u"Park", 400, 240), 0);
    ASSERT_EQ(g_stPoiMgr.nCount, 1);
    const tagGPOITEXTURE &label = g_stPoiMgr.astTexture[0];
    // The label buffer still holds the label just made: its ink.
    int64_t texels = 0;
    for (int32_t y = 0; y < label.nTextHeight; ++y) {
        for (int32_t x = 0; x < label.nTextWidth; ++x) {
            texels += g_pTextTexture[static_cast<size_t>(y * label.nTexWidth + x)];
        }
    }
    ASSERT_GT(texels, 40 * 255);
    // The frame shows that ink (white tinted by coverage onto black; the
    // filter only spreads it), and only inside the label's rectangle.
    const std::vector<uint32_t> frame = ViewFrame();
    const float left = 400.0f - static_cast<float>(label.nTextWidth) / 2.0f;
    const float top = 240.0f - kFont / 2.0f;
    int64_t shown = 0;
    int outside = 0;
    for (int y = 0; y < kViewHeight; ++y) {
        for (int x = 0; x < kViewWidth; ++x) {
            const int c = Coverage(frame[static_cast<size_t>(y) * kViewWidth + x]);
            shown += c;
            const bool inside = x >= left - 1 && x <= left + static_cast<float>(label.nTextWidth) &&
                                y >= top - 1 && y <= top + static_cast<float>(label.nTextHeight);
            outside += c != 0 && !inside ? 1 : 0;
        }
    }
    EXPECT_NEAR(static_cast<double>(shown), static_cast<double>(texels), 0.05 * static_cast<double>(texels));
    EXPECT_EQ(outside, 0);
}

// Where each path puts the text "N a g i" centred on (x, 400 / 240).
struct Path {
    const char *name;
    int32_t texMode;
    int32_t drawMode;
};

const Path kPaths[] = {
    {"glyph quads on the screen", 0, GGI_DRAW_SCREEN},
    {"label texture", 1, GGI_DRAW_SCREEN},
    // The flat camera sees the map plane from below the map view's camera:
    // the glyph angle of 180 takes back the half turn map-plane glyphs get.
    {"glyph quads on the map plane", 0, GGI_DRAW_3D},
};

TEST_F(GlTextTest, LettersStandOnTheBaselineOnEveryPath) {
    int baseline[std::size(kPaths)] = {};
    for (size_t k = 0; k < std::size(kPaths); ++k) {
        const Path &p = kPaths[k];
        Frame();
        attr_.stText.nTexMode = p.texMode;
        attr_.stText.stLabelKey[0] = static_cast<uint8_t>(10 + k);
        attr_.eDrawMode = p.drawMode;
        attr_.stText.nAngle = p.drawMode == GGI_DRAW_3D ? 180 : 0;
        ASSERT_EQ(Draw(u"N a g i", 400, 240), 0) << p.name;
        const std::vector<Ink> runs = InkRuns(ViewFrame());
        // Four letters one after the other (the glyphs of a map-plane line
        // do not pile up on the anchor).
        ASSERT_EQ(runs.size(), 4u) << p.name;
        const Ink &n = runs[0], &a = runs[1], &g = runs[2], &i = runs[3];
        EXPECT_GT(g.right - g.left, i.right - i.left) << p.name;  // in reading order
        EXPECT_LE(std::abs(n.bottom - a.bottom), 1) << p.name;
        EXPECT_LE(std::abs(i.bottom - a.bottom), 1) << p.name;
        EXPECT_GE(g.bottom, a.bottom + 3) << p.name << ": the descender of g";
        EXPECT_LE(n.top, a.top - 3) << p.name << ": capital above the x-height";
        EXPECT_LE(i.top, a.top - 3) << p.name << ": the dot of i";
        // The line box is centred on the anchor: the baseline lies between
        // its middle and its bottom.
        EXPECT_GT(a.bottom, 240) << p.name;
        EXPECT_LE(a.bottom, 240 + kFont / 2) << p.name;
        EXPECT_GE(n.left, 400 - 40) << p.name;
        EXPECT_LE(i.right, 400 + 40) << p.name;
        baseline[k] = a.bottom;
    }
    // The label texture puts the baseline where the glyph quads put it. (On
    // the map plane the line is placed by the face's own line height around
    // the anchor, a few rows from the screen rule.)
    EXPECT_LE(std::abs(baseline[1] - baseline[0]), 1);
}

TEST_F(GlTextTest, LabelTextureAndGlyphQuadsCoverTheSamePixels) {
    std::vector<bool> masks[2];
    for (int32_t texMode : {0, 1}) {
        Frame();
        attr_.stText.nTexMode = texMode;
        attr_.stText.stLabelKey[0] = 30;
        ASSERT_EQ(Draw(u"Ring Road 7", 400, 240), 0);
        const std::vector<uint32_t> frame = ViewFrame();
        std::vector<bool> &mask = masks[texMode];
        for (uint32_t pixel : frame) {
            mask.push_back(Coverage(pixel) >= kInk);
        }
    }
    int both = 0, either = 0;
    for (size_t i = 0; i < masks[0].size(); ++i) {
        both += masks[0][i] && masks[1][i] ? 1 : 0;
        either += masks[0][i] || masks[1][i] ? 1 : 0;
    }
    ASSERT_GT(either, 200);
    EXPECT_GE(static_cast<double>(both) / either, 0.9) << both << " of " << either;
}

}  // namespace
}  // namespace navi::test
