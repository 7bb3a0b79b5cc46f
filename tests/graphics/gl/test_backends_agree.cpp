// The GL and the software backend behind the graphics interface draw the
// same roads, areas and text into an 800 x 480 frame (the GL frame through
// the flat camera, whose map units are viewport pixels). Each frame is
// checked against its geometry - inside a road its body colour, then its
// border, then the ground beside it; inside and outside an area; text on its
// baseline inside its line box - and the two backends are checked against
// each other: their road, area and text pixels overlap with an intersection
// over union of at least 0.9. The map view calls GGI_SetMapObjectAttr per
// tile; that is checked here on both backends too.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/graphics/font/gfont.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/graphics/gl/groadtile.h"
#include "Engine/graphics/soft/pub_soft.h"
#include "tests/graphics/gl/gl_fonts.h"
#include "tests/graphics/gl/gl_map_view.h"
#include "tests/graphics/gl/gl_test_env.h"

namespace navi::test {
namespace {

// Colours exact in 5-6-5, so that both frames hold the same values.
constexpr tagGRGBA kGround = {32, 40, 48, 255};
constexpr tagGRGBA kBody = {248, 208, 64, 255};
constexpr tagGRGBA kBorder = {96, 72, 40, 255};
constexpr tagGRGBA kWater = {72, 132, 232, 255};
constexpr tagGRGBA kWhite = {248, 252, 248, 255};
// A pixel belongs to the drawing when a channel differs from the ground by more.
constexpr int kDrawn = 40;

enum class Backend { kGl, kSoftAntialiased, kSoftAliased };

const char *Name(Backend b) {
    switch (b) {
    case Backend::kGl:
        return "GL";
    case Backend::kSoftAntialiased:
        return "software, anti-aliased";
    default:
        return "software, aliased";
    }
}

struct Rgb {
    int r, g, b;
};

// A frame as 8-bit channels, top row first.
struct Image {
    std::vector<Rgb> px;
    Rgb at(int x, int y) const { return px[static_cast<size_t>(y) * kViewWidth + x]; }
};

bool Near(Rgb p, tagGRGBA c, int tolerance) {
    return std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance && std::abs(p.b - c.b) <= tolerance;
}

bool Drawn(Rgb p) {
    return !Near(p, kGround, kDrawn);
}

double Overlap(const Image &a, const Image &b, const std::function<bool(Rgb)> &in) {
    int both = 0, either = 0;
    for (size_t i = 0; i < a.px.size(); ++i) {
        const bool x = in(a.px[i]), y = in(b.px[i]);
        both += x && y ? 1 : 0;
        either += x || y ? 1 : 0;
    }
    return either == 0 ? 0.0 : static_cast<double>(both) / either;
}

// The flat camera moved by half a pixel, so that a map point in whole units
// lands on the centre of its pixel, where the software backend puts an
// integer point (GL's own pixel grid has whole units on pixel corners).
tagGMAPOBJATTR CentredOnPixels(tagGMAPOBJATTR attr) {
    attr.afProjection[12] += 1.0f / kViewWidth;
    attr.afProjection[13] -= 1.0f / kViewHeight;
    return attr;
}

// A scene draws into the record through the interface; the backend tells it
// how points are handed over (floats to the anti-aliased software lines).
using Scene = std::function<void(tagGGIATTR &, Backend)>;

class BackendsTest : public GLBackendTest {
protected:
    void SetUp() override {
        param_.pfnGetCharBmp = FONT_GetCharBmpFunc;
        GLBackendTest::SetUp();
        tagGGIPARAM soft = {};
        ASSERT_EQ(PUB_Initialize(&soft), 0);
        fonts_ = std::make_unique<BuildFonts>(std::initializer_list<uint8_t>{20});
        ASSERT_TRUE(fonts_->ok()) << "the build's fonts cannot be loaded from " << BuildFonts::Folder();
        line_ = WhiteTexture(&lineTexels_, 8);
        view_ = CentredOnPixels(FlatMapAttr());
    }
    void TearDown() override {
        GGL_BitmapDelTexture(&line_);
        fonts_.reset();
        PUB_DeInitialize();
        PUB_SetAntialias(1);
        g_euGGIType = GGI_TYPE_SOFTWARE;
        GLBackendTest::TearDown();
    }

    Image Draw(Backend backend, const Scene &scene) {
        tagGGIATTR attr = {};
        attr.stLine.pstTexture = &line_;
        Image image;
        image.px.reserve(static_cast<size_t>(kViewWidth) * kViewHeight);
        if (backend == Backend::kGl) {
            g_euGGIType = GGI_TYPE_GLES;
            GGI_BeginPaint(0, &kGround);
            GGI_SetMapObjectAttr(&view_);
            attr.eDrawMode = GGI_DRAW_3D;
            scene(attr, backend);
            GGI_EndPaint(0);
            for (uint32_t p : ViewFrame()) {
                image.px.push_back({static_cast<int>(p & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                                    static_cast<int>((p >> 16) & 0xFF)});
            }
            return image;
        }
        g_euGGIType = GGI_TYPE_SOFTWARE;
        GGI_SetAntialias(backend == Backend::kSoftAntialiased ? 1 : 0);
        const uint16_t ground =
            static_cast<uint16_t>(((kGround.r << 8) & 0xF800) | ((kGround.g << 3) & 0x07E0) | (kGround.b >> 3));
        std::vector<uint16_t> pixels(static_cast<size_t>(kViewWidth) * kViewHeight, ground);
        tagGBITMAP target;
        GGI_DescribeRGB565(&target, pixels.data(), kViewWidth, kViewHeight);
        GGI_SetBitmapAttr(&attr, &target);
        GGI_BeginPaint(0, &kGround);
        GGI_SetMapObjectAttr(&view_);
        scene(attr, backend);
        GGI_EndPaint(0);
        GGI_SetAntialias(1);
        for (uint16_t p : pixels) {
            image.px.push_back({(p >> 11) << 3, ((p >> 5) & 0x3F) << 2, (p & 0x1F) << 3});
        }
        return image;
    }

    std::unique_ptr<BuildFonts> fonts_;
    std::vector<uint8_t> lineTexels_;
    tagGBITMAP line_{};
    tagGMAPOBJATTR view_{};
};

// ---- Roads -------------------------------------------------------------------------------

// A straight road and a bent one, each a border pass under a body pass: a
// body 14 pixels wide with a border of one pixel either side. The border
// pass means two things: GL and the anti-aliased canvas stroke a band of the
// pass's width under the body (16 here), the aliased rasteriser draws an
// outline one pixel outside a line of the pass's width (so the body's 14);
// each backend's colour theme gives the width its border pass needs.
constexpr int kBodyWidth = 14;
constexpr int kBorderBand = 16;

int BorderPassWidth(Backend backend) {
    return backend == Backend::kSoftAliased ? kBodyWidth : kBorderBand;
}

const std::vector<tagGPOINT> kStraight = {{100, 120, 0}, {700, 120, 0}};
const std::vector<tagGPOINT> kBent = {{100, 420, 0}, {400, 240, 0}, {700, 420, 0}};

void Roads(tagGGIATTR &attr, Backend backend) {
    auto lines = [&](const std::vector<tagGPOINT> &pts) {
        std::vector<tagGPOINT> drawn = pts;
        if (backend == Backend::kSoftAntialiased) {
            for (tagGPOINT &p : drawn) {
                p.x = std::bit_cast<int32_t>(static_cast<float>(p.x));
                p.y = std::bit_cast<int32_t>(static_cast<float>(p.y));
            }
        }
        const tagGGIPOLYLINE line = {drawn.data(), static_cast<int32_t>(drawn.size()), 0};
        GGI_DrawPolylines(&attr, &line, 1);
    };
    attr.stLine.stColor = kBody;
    attr.stLine.stBorderColor = kBorder;
    attr.stLine.bDivided = 1;  // carried, drawn like any road
    for (int border : {1, 0}) {
        attr.stLine.bBorder = border;
        attr.stLine.nWidth = border == 1 ? BorderPassWidth(backend) : kBodyWidth;
        lines(kStraight);
        lines(kBent);
    }
}

// What lies along the normal of a road, walking out from its axis one pixel
// at a time: the body, then its border, then the ground, never back.
struct Walk {
    double lastBody = -1;
    double firstBorder = -1;
    double firstGround = -1;
    bool ordered = true;
};

Walk WalkOut(const Image &image, double cx, double cy, double nx, double ny) {
    Walk w;
    for (double d = 0; d <= 14; d += 0.5) {
        const Rgb p = image.at(static_cast<int>(std::lround(cx + d * nx)), static_cast<int>(std::lround(cy + d * ny)));
        if (Near(p, kBody, 24)) {
            w.ordered = w.ordered && w.firstBorder < 0 && w.firstGround < 0;
            w.lastBody = d;
        } else if (Near(p, kBorder, 24)) {
            w.ordered = w.ordered && w.firstGround < 0;
            w.firstBorder = w.firstBorder < 0 ? d : w.firstBorder;
        } else if (Near(p, kGround, 0)) {
            w.firstGround = w.firstGround < 0 ? d : w.firstGround;
        } else {
            w.ordered = w.ordered && w.firstGround < 0;  // a blended edge pixel
        }
    }
    return w;
}

// Along the normal of every road segment at its middle, both sides.
TEST_F(BackendsTest, RoadPixelsFollowTheGeometry) {
    struct Probe {
        const char *what;
        tagGPOINT a, b;
    };
    const Probe probes[] = {{"straight road", kStraight[0], kStraight[1]},
                            {"first leg of the bent road", kBent[0], kBent[1]},
                            {"second leg of the bent road", kBent[1], kBent[2]}};
    for (Backend backend : {Backend::kGl, Backend::kSoftAntialiased, Backend::kSoftAliased}) {
        const Image image = Draw(backend, Roads);
        for (const Probe &p : probes) {
            const double dx = p.b.x - p.a.x, dy = p.b.y - p.a.y, len = std::hypot(dx, dy);
            const double cx = (p.a.x + p.b.x) / 2.0, cy = (p.a.y + p.b.y) / 2.0;
            for (double side : {-1.0, 1.0}) {
                const Walk w = WalkOut(image, cx, cy, side * -dy / len, side * dx / len);
                const std::string where = std::string(Name(backend)) + ", " + p.what + ", side " +
                                          std::to_string(static_cast<int>(side));
                EXPECT_TRUE(w.ordered) << where;
                // The body reaches at least 6 of its 7 pixels; the ground
                // starts within 2 pixels beyond the border's 8.
                EXPECT_GE(w.lastBody, kBodyWidth / 2 - 1) << where;
                ASSERT_GE(w.firstGround, 0) << where;
                EXPECT_LE(w.firstGround, kBorderBand / 2 + 2) << where;
                // A border between them. A border of one pixel keeps its own
                // colour on a slanted road only where the edges are not
                // smoothed (GL); the software paths blend it there.
                if (backend == Backend::kGl || p.a.y == p.b.y) {
                    EXPECT_GT(w.firstBorder, w.lastBody) << where;
                    EXPECT_LT(w.firstBorder, w.firstGround) << where;
                }
            }
        }
        // Nothing beyond the ends (caps reach at most a border width).
        EXPECT_TRUE(Near(image.at(100 - 18, 120), kGround, 0)) << Name(backend);
        EXPECT_TRUE(Near(image.at(700 + 18, 120), kGround, 0)) << Name(backend);
        EXPECT_TRUE(Near(image.at(100 - 18, 420), kGround, 0)) << Name(backend);
    }
}

TEST_F(BackendsTest, RoadsAgreeBetweenTheBackends) {
    const Image gl = Draw(Backend::kGl, Roads);
    auto body = [](Rgb p) { return Near(p, kBody, 24); };
    for (Backend soft : {Backend::kSoftAntialiased, Backend::kSoftAliased}) {
        const Image sw = Draw(soft, Roads);
        EXPECT_GE(Overlap(gl, sw, Drawn), 0.9) << Name(soft) << ": road pixels";
        EXPECT_GE(Overlap(gl, sw, body), 0.9) << Name(soft) << ": body pixels";
    }
}

// ---- Areas -------------------------------------------------------------------------------

// A concave area (a square with a notch from the top) with the triangles the
// GL backend needs, and a triangle on its own.
const std::vector<tagGPOINT> kNotched = {{100, 100, 0}, {250, 100, 0}, {300, 180, 0}, {350, 100, 0},
                                         {500, 100, 0}, {500, 350, 0}, {100, 350, 0}};
const std::vector<uint16_t> kNotchedTriangles = {0, 1, 6, 1, 2, 6, 2, 5, 6, 2, 3, 5, 3, 4, 5};
const std::vector<tagGPOINT> kTriangle = {{560, 120, 0}, {760, 200, 0}, {600, 420, 0}};
const std::vector<uint16_t> kTriangleIndices = {0, 1, 2};

void Areas(tagGGIATTR &attr, Backend) {
    attr.stPolygon.stFillColor = kWater;
    attr.stLine.nWidth = 0;
    tagGGIPOLYGON areas[2] = {};
    areas[0].pstPoints = const_cast<tagGPOINT *>(kNotched.data());
    areas[0].nPointCount = static_cast<int32_t>(kNotched.size());
    areas[0].pusTriangles = const_cast<uint16_t *>(kNotchedTriangles.data());
    areas[0].nTriangleCount = static_cast<int16_t>(kNotchedTriangles.size() / 3);
    areas[1].pstPoints = const_cast<tagGPOINT *>(kTriangle.data());
    areas[1].nPointCount = 3;
    areas[1].pusTriangles = const_cast<uint16_t *>(kTriangleIndices.data());
    areas[1].nTriangleCount = 1;
    GGI_DrawPolygons(&attr, areas, 2);
}

TEST_F(BackendsTest, AreaPixelsFollowTheGeometry) {
    struct Probe {
        int x, y;
        bool inside;
    };
    const Probe probes[] = {{110, 110, true},  {490, 340, true},  {300, 190, true},  {200, 300, true},
                            {300, 170, false}, {300, 110, false}, {96, 200, false},  {504, 200, false},
                            {300, 354, false}, {600, 180, true},  {640, 300, true},  {580, 300, false},
                            {720, 260, false}, {650, 140, false}};
    for (Backend backend : {Backend::kGl, Backend::kSoftAntialiased, Backend::kSoftAliased}) {
        const Image image = Draw(backend, Areas);
        for (const Probe &p : probes) {
            EXPECT_TRUE(Near(image.at(p.x, p.y), p.inside ? kWater : kGround, p.inside ? 8 : 0))
                << Name(backend) << " at " << p.x << ", " << p.y;
        }
    }
}

TEST_F(BackendsTest, AreasAgreeBetweenTheBackends) {
    const Image gl = Draw(Backend::kGl, Areas);
    for (Backend soft : {Backend::kSoftAntialiased, Backend::kSoftAliased}) {
        EXPECT_GE(Overlap(gl, Draw(soft, Areas), Drawn), 0.98) << Name(soft);
    }
}

// ---- Text -------------------------------------------------------------------------------

const std::u16string kLetters = u"N a g i";
constexpr float kTextX = 400, kTextY = 300;

void Text(tagGGIATTR &attr, Backend) {
    attr.eDrawMode = GGI_DRAW_SCREEN;
    attr.stText.nFontWidth = 20;
    attr.stText.nFontHeight = 20;
    attr.stText.nAlign = GGI_ALIGN_CENTER;
    attr.stText.nIntPos = 1;
    attr.stText.fGLScale = 1.0f;
    attr.stText.stTextColour = kWhite;
    attr.stWords.nPixelSnap = 1;
    std::vector<uint16_t> units(kLetters.begin(), kLetters.end());
    units.push_back(0);
    tagGGITEXTITEM item = {};
    item.pText = units.data();
    item.acLineLen[0] = static_cast<int8_t>(kLetters.size());
    item.nLineCount = 1;
    item.fX = kTextX;
    item.fY = kTextY;
    item.nAnchorMode = 1;  // the view's word: not read
    ASSERT_EQ(GGI_DrawText(&attr, &item), 0);
}

struct Letter {
    int left, right, top, bottom;
};

// The letters as runs of columns holding ink (coverage of at least half).
std::vector<Letter> Letters(const Image &image) {
    std::vector<Letter> out;
    bool inRun = false;
    for (int x = 0; x < kViewWidth; ++x) {
        int top = kViewHeight, bottom = -1;
        for (int y = 0; y < kViewHeight; ++y) {
            if (image.at(x, y).g >= 128) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        if (bottom < 0) {
            inRun = false;
            continue;
        }
        if (!inRun) {
            out.push_back({x, x, top, bottom});
            inRun = true;
        }
        out.back().right = x;
        out.back().top = std::min(out.back().top, top);
        out.back().bottom = std::max(out.back().bottom, bottom);
    }
    return out;
}

TEST_F(BackendsTest, TextStandsOnItsBaselineInItsLineBox) {
    tagGGIATTR measure = {};
    measure.stText.nFontWidth = 20;
    measure.stText.nFontHeight = 20;
    const std::vector<uint16_t> units(kLetters.begin(), kLetters.end());
    const int32_t width = GGI_GetTextPixelSize(&measure, units.data(), static_cast<int32_t>(units.size())) & 0xFFFF;
    ASSERT_GT(width, 30);
    for (Backend backend : {Backend::kGl, Backend::kSoftAntialiased, Backend::kSoftAliased}) {
        const std::vector<Letter> letters = Letters(Draw(backend, Text));
        ASSERT_EQ(letters.size(), 4u) << Name(backend);
        const Letter &n = letters[0], &a = letters[1], &g = letters[2], &i = letters[3];
        // Inside the line box: centred on the anchor, the font height tall
        // from half of it above the anchor (descenders may pass its bottom).
        EXPECT_GE(n.left, kTextX - width / 2 - 2) << Name(backend);
        EXPECT_LE(i.right, kTextX + width / 2 + 2) << Name(backend);
        EXPECT_GE(std::min({n.top, i.top}), kTextY - 10) << Name(backend);
        EXPECT_LE(g.bottom, kTextY + 10 + 6) << Name(backend);
        // N, a and i end on the baseline; g reaches below it.
        EXPECT_LE(std::abs(n.bottom - a.bottom), 1) << Name(backend);
        EXPECT_LE(std::abs(i.bottom - a.bottom), 1) << Name(backend);
        EXPECT_GE(g.bottom, a.bottom + 3) << Name(backend);
        EXPECT_LE(i.top, a.top - 3) << Name(backend);
    }
}

TEST_F(BackendsTest, TextAgreesBetweenTheBackends) {
    const Image gl = Draw(Backend::kGl, Text);
    const std::vector<Letter> glLetters = Letters(gl);
    auto ink = [](Rgb p) { return p.g >= 128; };
    for (Backend soft : {Backend::kSoftAntialiased, Backend::kSoftAliased}) {
        const Image sw = Draw(soft, Text);
        EXPECT_GE(Overlap(gl, sw, ink), 0.9) << Name(soft);
        const std::vector<Letter> swLetters = Letters(sw);
        ASSERT_EQ(swLetters.size(), glLetters.size()) << Name(soft);
        for (size_t k = 0; k < glLetters.size(); ++k) {
            EXPECT_LE(std::abs(swLetters[k].left - glLetters[k].left), 1) << Name(soft) << ", letter " << k;
            EXPECT_LE(std::abs(swLetters[k].bottom - glLetters[k].bottom), 1) << Name(soft) << ", letter " << k;
            EXPECT_LE(std::abs(swLetters[k].top - glLetters[k].top), 1) << Name(soft) << ", letter " << k;
        }
    }
}

// The line placement codes as both backends read them: the view's format
// words 0x12 (centred) and 0x11 (left) carry the alignment bits 2 and 1.
TEST_F(BackendsTest, AlignmentCodesPlaceLinesAlikeOnBothBackends) {
    const std::u16string lines = u"NaviRing Road";  // "Navi" over "Ring Road"
    auto scene = [&](int32_t align) {
        return [&lines, align](tagGGIATTR &attr, Backend) {
            attr.eDrawMode = GGI_DRAW_SCREEN;
            attr.stText.nFontWidth = 20;
            attr.stText.nFontHeight = 20;
            attr.stText.nAlign = align;
            attr.stText.nIntPos = 1;
            attr.stText.fGLScale = 1.0f;
            attr.stText.stTextColour = kWhite;
            attr.stWords.nPixelSnap = 1;
            std::vector<uint16_t> units(lines.begin(), lines.end());
            units.push_back(0);
            tagGGITEXTITEM item = {};
            item.pText = units.data();
            item.acLineLen[0] = 4;
            item.acLineLen[1] = 9;
            item.nLineCount = 2;
            item.fX = kTextX;
            item.fY = 200;
            ASSERT_EQ(GGI_DrawText(&attr, &item), 0);
        };
    };
    // The ink columns of the first line (rows 188-209) and the second (210-240).
    struct Span {
        int left = kViewWidth, right = -1;
    };
    auto spans = [](const Image &image) {
        std::array<Span, 2> out;
        for (int y = 188; y <= 240; ++y) {
            Span &s = out[y < 210 ? 0 : 1];
            for (int x = 0; x < kViewWidth; ++x) {
                if (image.at(x, y).g >= 128) {
                    s.left = std::min(s.left, x);
                    s.right = std::max(s.right, x);
                }
            }
        }
        return out;
    };
    struct Row {
        const char *what;
        int32_t align;
    };
    const Row rows[] = {{"centre", GGI_ALIGN_CENTER}, {"view's centred format 0x12", 0x12},
                        {"left", GGI_ALIGN_LEFT},     {"view's left format 0x11", 0x11},
                        {"right", GGI_ALIGN_RIGHT},   {"no bit", 0}};
    for (const Row &row : rows) {
        std::array<Span, 2> first{};
        for (Backend backend : {Backend::kGl, Backend::kSoftAntialiased}) {
            const std::array<Span, 2> s = spans(Draw(backend, scene(row.align)));
            const std::string where = std::string(row.what) + ", " + Name(backend);
            ASSERT_GE(s[0].right, 0) << where;
            ASSERT_GE(s[1].right, 0) << where;
            const int mid0 = (s[0].left + s[0].right) / 2, mid1 = (s[1].left + s[1].right) / 2;
            if ((row.align & GGI_ALIGN_CENTER) != 0) {
                EXPECT_LE(std::abs(mid0 - static_cast<int>(kTextX)), 3) << where;
                EXPECT_LE(std::abs(mid1 - static_cast<int>(kTextX)), 3) << where;
            } else if ((row.align & GGI_ALIGN_RIGHT) != 0) {
                EXPECT_LE(std::abs(mid0 - static_cast<int>(kTextX)), 3) << where;
                EXPECT_LE(std::abs(s[1].right - s[0].right), 3) << where;
                EXPECT_LT(s[1].left, s[0].left - 20) << where;
            } else if ((row.align & GGI_ALIGN_LEFT) != 0) {
                EXPECT_LE(std::abs(mid0 - static_cast<int>(kTextX)), 3) << where;
                EXPECT_LE(std::abs(s[1].left - s[0].left), 3) << where;
                EXPECT_GT(s[1].right, s[0].right + 20) << where;
            } else {
                EXPECT_LE(s[0].left, 3) << where;  // lines start at x = 0
                EXPECT_LE(s[1].left, 3) << where;
            }
            if (backend == Backend::kGl) {
                first = s;
                continue;
            }
            for (int k = 0; k < 2; ++k) {
                EXPECT_LE(std::abs(s[k].left - first[k].left), 1) << where << ", line " << k;
                EXPECT_LE(std::abs(s[k].right - first[k].right), 1) << where << ", line " << k;
            }
        }
    }
}

// ---- The camera of each tile --------------------------------------------------------------

// The view hands over its map-object block before each tile. Under GL the
// second tile's points are drawn relative to its own origin, and the tile
// caches keep both tiles; under the software backend the call does nothing
// and the drawers take the screen points as they come.
TEST_F(BackendsTest, MapObjectAttributesPerTile) {
    tagGMAPOBJATTR frame = CentredOnPixels(FlatMapAttr(5, true));
    std::vector<tagGPOINT> pts = {{100, 200, 0}, {300, 200, 0}};
    const tagGGIPOLYLINE line = {pts.data(), 2, 0};
    auto tiles = [&](tagGGIATTR &attr, Backend) {
        attr.stLine.stColor = kBody;
        attr.stLine.nWidth = kBodyWidth;
        attr.unTileLineCount = 1;
        for (int32_t tile = 0; tile < 2; ++tile) {
            frame.nTileOriginX = -300 * tile;  // the second tile lies 300 pixels to the right
            EXPECT_EQ(GGI_SetMapObjectAttr(&frame), nullptr);
            std::memset(attr.aucTileKey, 0, sizeof(attr.aucTileKey));
            attr.aucTileKey[4] = static_cast<uint8_t>(10 + tile);  // the mesh word
            GGI_DrawPolylines(&attr, &line, 1);
        }
        frame.bTile = 0;
        frame.nMode = 0;
        GGI_SetMapObjectAttr(&frame);
        frame = CentredOnPixels(FlatMapAttr(5, true));
    };
    const int64_t built = GLine_GetBuiltVertexCount();
    const Image gl = Draw(Backend::kGl, tiles);
    EXPECT_TRUE(Near(gl.at(200, 200), kBody, 8));
    EXPECT_TRUE(Near(gl.at(500, 200), kBody, 8));
    EXPECT_TRUE(Near(gl.at(350, 200), kGround, 0));
    const int64_t firstFrame = GLine_GetBuiltVertexCount() - built;
    EXPECT_GT(firstFrame, 0);
    const Image again = Draw(Backend::kGl, tiles);
    EXPECT_EQ(GLine_GetBuiltVertexCount() - built, firstFrame);  // both tiles from the cache
    EXPECT_EQ(Overlap(gl, again, Drawn), 1.0);

    const Image sw = Draw(Backend::kSoftAliased, tiles);
    EXPECT_TRUE(Near(sw.at(200, 200), kBody, 8));
    EXPECT_TRUE(Near(sw.at(500, 200), kGround, 0));
}

}  // namespace
}  // namespace navi::test
