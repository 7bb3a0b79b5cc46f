// Golden-image tests of the GL backend's primitives: each scene below draws a
// small fixed picture through the GGL_* entry points on the headless context
// (road strips with joins and caps, GL lines, dashes and an elevated line;
// extruded buildings through the pass-2 render target; areas; accuracy
// circles; a route arrow; bitmaps; an MQO and an NDS model written by the
// model writer; Latin and CJK text from the build's fonts, laid out by the
// text front as the map view draws it; the real-city scene), reads the frame
// back and compares it with the reference PNG of the same name in
// tests/graphics/gl/golden/. The road and building
// scenes are drawn once more in tile mode, where the second frame comes from
// the tile caches, against the same references.
//
// The references are frames of this renderer: they guard against changes,
// they do not prove the pixels right. The expectations derived from the
// geometry and from the software backend are in test_backends_agree.cpp and
// test_gl_text.cpp. NAVI_UPDATE_GOLDEN=1 rewrites the references (look at
// them before keeping them); on a mismatch the frame and a difference image
// (red where a pixel is outside the tolerance, the reference dimmed
// elsewhere) are written to the golden-out folder of the build tree and the
// paths reported.
//
// Nothing in a scene depends on time, on fonts outside the build tree's
// navi-data, or on texture contents GL leaves undefined; every texture is
// made here from fixed numbers.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/graphics/font/gfont.h"
#include "Engine/graphics/gl/gbuilding.h"
#include "Engine/graphics/gl/ggles.h"
#include "Engine/graphics/gl/gmodel.h"
#include "Engine/graphics/gl/groadtile.h"
#include "platform/gl/png_writer.h"
#include "tests/graphics/gl/gl_fonts.h"
#include "tests/graphics/gl/gl_map_view.h"
#include "tests/graphics/gl/gl_test_env.h"
#include "tools/models/model_writer.h"

namespace navi::test {
namespace {

namespace models = navi::tools::models;

// Frame size: small, so that the references stay a few kilobytes each.
constexpr int kFrameWidth = 160;
constexpr int kFrameHeight = 120;

// Tolerance. llvmpipe gives the same pixels run after run on one machine,
// and the sanitizer and release builds of the engine hand it the same
// vertices, so a frame normally equals its reference exactly. A channel may
// still differ by up to kChannelTolerance (a different float rounding of a
// texture coordinate or blend in another Mesa build of the same release),
// and up to kMaxOffPixels pixels may differ by more (a pixel centre that
// falls exactly on a triangle edge can change sides with such rounding).
constexpr int kChannelTolerance = 2;
constexpr int kMaxOffPixels = 4;
// A reference must show its scene: at least this many pixels differ from the
// clear colour, so that a rewritten blank frame cannot pass as a reference.
constexpr int kMinDrawnPixels = 150;

constexpr uint32_t kClear = 0xFF302820u;  // 0xAABBGGRR: dark slate

using Rgba = std::vector<uint8_t>;

std::string GoldenPath(const std::string &name) {
    return std::string(NAVI_GOLDEN_DIR) + "/" + name + ".png";
}

std::string OutPath(const std::string &name, const char *suffix) {
    return std::string(NAVI_GOLDEN_OUT_DIR) + "/" + name + suffix + ".png";
}

bool ReadPng(const std::string &path, Rgba *rgba, int *width, int *height) {
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    rgba->assign(PNG_IMAGE_SIZE(image), 0);
    if (png_image_finish_read(&image, nullptr, rgba->data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return false;
    }
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    return true;
}

// The frame's rectangle of the surface, top row first.
Rgba ReadFrame() {
    __glFinish();
    Rgba bottomUp(static_cast<size_t>(kFrameWidth) * kFrameHeight * 4);
    __glPixelStorei(GL_PACK_ALIGNMENT, 4);
    __glReadPixels(0, 0, kFrameWidth, kFrameHeight, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    Rgba frame(bottomUp.size());
    const size_t row = static_cast<size_t>(kFrameWidth) * 4;
    for (int y = 0; y < kFrameHeight; ++y) {
        std::memcpy(frame.data() + row * static_cast<size_t>(y),
                    bottomUp.data() + row * static_cast<size_t>(kFrameHeight - 1 - y), row);
    }
    return frame;
}

int DrawnPixels(const Rgba &frame) {
    const uint8_t clear[4] = {kClear & 0xFF, (kClear >> 8) & 0xFF, (kClear >> 16) & 0xFF, kClear >> 24};
    int drawn = 0;
    for (size_t i = 0; i + 3 < frame.size(); i += 4) {
        drawn += std::memcmp(&frame[i], clear, 4) != 0 ? 1 : 0;
    }
    return drawn;
}

bool Updating() {
    const char *update = std::getenv("NAVI_UPDATE_GOLDEN");
    return update != nullptr && std::string(update) == "1";
}

// Compares the frame with the reference of name (or rewrites the reference).
void CheckGolden(const std::string &name, const Rgba &frame) {
    ASSERT_GE(DrawnPixels(frame), kMinDrawnPixels) << name << ": the scene drew (almost) nothing";
    if (Updating()) {
        std::string error;
        ASSERT_TRUE(platform::gl::writePng(GoldenPath(name), kFrameWidth, kFrameHeight, frame, &error)) << error;
        return;
    }
    std::filesystem::create_directories(NAVI_GOLDEN_OUT_DIR);
    const std::string actualPath = OutPath(name, "-actual");
    Rgba reference;
    int width = 0, height = 0;
    if (!ReadPng(GoldenPath(name), &reference, &width, &height)) {
        platform::gl::writePng(actualPath, kFrameWidth, kFrameHeight, frame);
        FAIL() << "no reference " << GoldenPath(name) << " (NAVI_UPDATE_GOLDEN=1 writes it); the frame is "
               << actualPath;
    }
    ASSERT_EQ(width, kFrameWidth) << name;
    ASSERT_EQ(height, kFrameHeight) << name;
    int off = 0, worst = 0;
    Rgba diff(frame.size());
    for (size_t i = 0; i < frame.size(); i += 4) {
        int most = 0;
        for (size_t c = 0; c < 4; ++c) {
            most = std::max(most, std::abs(static_cast<int>(frame[i + c]) - static_cast<int>(reference[i + c])));
        }
        worst = std::max(worst, most);
        const bool outside = most > kChannelTolerance;
        off += outside ? 1 : 0;
        for (size_t c = 0; c < 3; ++c) {
            diff[i + c] = static_cast<uint8_t>(reference[i + c] / 4);
        }
        if (outside) {
            diff[i] = 255;
        }
        diff[i + 3] = 255;
    }
    if (off > kMaxOffPixels) {
        platform::gl::writePng(actualPath, kFrameWidth, kFrameHeight, frame);
        platform::gl::writePng(OutPath(name, "-diff"), kFrameWidth, kFrameHeight, diff);
        ADD_FAILURE() << name << ": " << off << " pixels differ by more than " << kChannelTolerance
                      << " (largest difference " << worst << "); frame " << actualPath << ", difference "
                      << OutPath(name, "-diff");
    }
}

// The camera of every scene: map x to the right and map y downwards in frame
// pixels (as the flat test camera), and a height h lifts a point h x lift
// pixels up the frame, so that walls and models show as in a tilted view.
// Depth grows towards the top of the frame and downwards in height, all
// inside the clip range.
tagGMAPOBJATTR Camera(float lift = 0.6f) {
    // The flat camera's scales and model views, with a projection of its own.
    tagGMAPOBJATTR attr = FlatMapAttr(5);
    constexpr float kDepthScale = 1.0f / 1000.0f;
    attr.afProjection[0] = 2.0f / kFrameWidth;
    attr.afProjection[12] = -1.0f;
    attr.afProjection[5] = 2.0f * lift / kFrameHeight;
    attr.afProjection[9] = -2.0f / kFrameHeight;
    attr.afProjection[13] = 1.0f;
    attr.afProjection[6] = -kDepthScale;
    attr.afProjection[10] = -kDepthScale;
    attr.afProjection[14] = 0.5f;
    attr.afProjection[15] = 1.0f;
    return attr;
}

// An RGBA bitmap of w x h whose texel (x, y) is texel(x, y), uploaded.
tagGBITMAP MakeTexture(Rgba *store, int w, int h, const std::function<uint32_t(int, int)> &texel,
                       uint32_t flags = 0) {
    store->resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t c = texel(x, y);
            std::memcpy(&(*store)[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4],
                        &c, 4);
        }
    }
    tagGBITMAP bitmap = UploadRgbaTexture(store, w, h, flags);
    bitmap.nID = -1;
    return bitmap;
}

uint32_t Word(int r, int g, int b, int a = 255) {
    return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16) |
           (static_cast<uint32_t>(a) << 24);
}

uint8_t Ramp(float coverage) {
    return static_cast<uint8_t>(std::lround(std::clamp(coverage, 0.0f, 1.0f) * 255.0f));
}

// The line texture: across the line s in 0 to 0.5 (the left half, texel
// columns 0 to 15), along it t; rows from t = 0 to 0.6 round the line's end,
// the body is solid with soft edges. The profile falls to nothing at the
// outer columns 0 and 15: ground strips read s from -0.01 and elevated strips
// from -0.25 (to 0.75), and under clamp-to-edge everything left of s = 0
// takes column 0, which would otherwise lay a fringe along one side.
tagGBITMAP LineTexture(Rgba *store) {
    constexpr int kSide = 32;
    constexpr float kHalfProfile = 7.5f;  // texel centres 0.5 .. 15.5 about 8
    return MakeTexture(store, kSide, kSide, [](int x, int y) {
        const float t = (static_cast<float>(y) + 0.5f) / kSide;
        const float across = std::fabs(static_cast<float>(x) + 0.5f - 8.0f) / kHalfProfile;
        const float along = t < 0.6f ? (0.6f - t) / 0.6f : 0.0f;
        const float d = std::sqrt(across * across + along * along);
        return Word(255, 255, 255, Ramp((1.0f - d) * 6.0f));
    });
}

// The dash texture: repeating along t, opaque for the first 60 %.
tagGBITMAP DashTexture(Rgba *store) {
    constexpr int kSide = 16;
    return MakeTexture(
        store, kSide, kSide,
        [](int x, int y) {
            const bool body = x < kSide / 2 && y < kSide * 6 / 10;
            return Word(255, 255, 255, body ? 255 : 0);
        },
        1);
}

/* ---- Scenes ------------------------------------------------------------------------------ */

// The map tile the road and building scenes draw in; 0 draws relative to
// the view, without the per-tile caches.
uint32_t s_tileMesh = 0;

// Puts the style's lines or buildings into the current tile.
void InTile(tagGGIATTR *style, uint32_t lines, int16_t buildings) {
    std::memset(style->aucTileKey, 0, sizeof(style->aucTileKey));
    std::memcpy(style->aucTileKey + 4, &s_tileMesh, sizeof(s_tileMesh));
    style->unTileLineCount = lines;
    style->sTileBlockCount = buildings;
}

void RoadScene() {
    Rgba lineTexels, dashTexels;
    tagGBITMAP line = LineTexture(&lineTexels);
    tagGBITMAP dash = DashTexture(&dashTexels);
    tagGPOINT zigzag[] = {{12, 100, 0}, {45, 45, 0}, {85, 92, 0}, {148, 34, 0}};
    tagGPOINT capped[] = {{18, 18, 0}, {64, 12, 0}};
    tagGPOINT uncapped[] = {{20, 112, 0}, {70, 112, 0}};
    tagGPOINT dashed[] = {{100, 112, 0}, {154, 70, 0}};
    tagGPOINT thin[] = {{96, 8, 0}, {150, 16, 0}, {124, 50, 0}};
    tagGPOINT hair[] = {{4, 60, 0}, {60, 80, 0}};
    tagGPOINT raised[] = {{20, 78, 150}, {70, 70, 250}, {110, 100, 250}};
    tagGGIATTR style = {};
    InTile(&style, 8, 0);  // each line below has its own index in the tile
    style.eDrawMode = GGI_DRAW_3D;
    style.stLine.pstTexture = &line;
    style.stLine.stColor = {250, 210, 60, 255};
    style.stLine.stBorderColor = {90, 70, 40, 255};
    tagGGIPOLYLINE road = {zigzag, 4, 0};
    for (int border = 1; border >= 0; --border) {  // the border under the body
        style.stLine.bBorder = border;
        style.stLine.nWidth = border == 1 ? 14 : 9;
        GGL_DrawPolylines(&style, &road, 1);
    }
    style.stLine.bBorder = 0;
    style.stLine.nWidth = 7;
    style.stLine.stColor = {255, 255, 255, 255};
    tagGGIPOLYLINE one = {capped, 2, 1};
    GGL_DrawPolylines(&style, &one, 1);
    style.stLine.eCapStyle = 1;  // no caps
    one = {uncapped, 2, 2};
    GGL_DrawPolylines(&style, &one, 1);
    style.stLine.eCapStyle = 0;
    // A dashed line: the pattern repeats every 10 pixels.
    int32_t pattern[] = {6, 4};
    style.stLine.eLineStyle = GGI_LINE_DASH;
    style.stLine.pnDash = pattern;
    style.stLine.nDashCount = 2;
    style.stLine.pstTexture = &dash;
    style.stLine.nWidth = 5;
    style.stLine.stColor = {120, 220, 255, 255};
    one = {dashed, 2, 3};
    GGL_DrawPolylines(&style, &one, 1);
    // GL lines: widths 2 and 1.
    style.stLine.eLineStyle = GGI_LINE_PLAIN;
    style.stLine.pnDash = nullptr;
    style.stLine.nDashCount = 0;
    style.stLine.nWidth = 2;
    style.stLine.stColor = {90, 255, 160, 255};
    one = {thin, 3, 4};
    GGL_DrawPolylines(&style, &one, 1);
    style.stLine.nWidth = 1;
    style.stLine.stColor = {255, 120, 200, 255};
    one = {hair, 2, 5};
    GGL_DrawPolylines(&style, &one, 1);
    // An elevated line with a mitred joint.
    style.eDrawMode = GGI_DRAW_REALCITY;
    style.stLine.pstTexture = &line;
    style.stLine.nWidth = 8;
    style.stLine.stColor = {255, 140, 60, 255};
    one = {raised, 3, 6};
    GGL_DrawPolylines(&style, &one, 1);
    GGL_BitmapDelTexture(&line);
    GGL_BitmapDelTexture(&dash);
}

void BuildingScene() {
    // Facade atlas: top band rows 0-8, a five-floor band of windows rows
    // 8-48, ground band rows 48-64.
    Rgba wallTexels, roofTexels;
    tagGRECT bands[3] = {{0, 0, 64, 8}, {0, 8, 64, 48}, {0, 48, 64, 64}};
    tagGBITMAP wall = MakeTexture(&wallTexels, 64, 64, [](int x, int y) {
        if (y < 8) {
            return Word(150, 150, 160);
        }
        if (y >= 48) {
            return Word(110, 90, 80);
        }
        const bool window = (x % 16) >= 4 && (x % 16) < 12 && ((y - 8) % 8) >= 2 && ((y - 8) % 8) < 6;
        return window ? Word(120, 190, 240) : Word(210, 200, 180);
    }, 1);  // repeated along the walls
    wall.pstRect = bands;
    wall.nRectCount = 3;
    tagGBITMAP roof = MakeTexture(&roofTexels, 8, 8, [](int x, int y) {
        return (x + y) % 2 == 0 ? Word(170, 70, 50) : Word(150, 60, 45);
    });
    tagGPOINT tower[] = {{20, 70, 0}, {60, 70, 0}, {60, 100, 0}, {20, 100, 0}, {20, 70, 0}};
    tagGPOINT hall[] = {{90, 60, 0}, {140, 60, 0}, {140, 95, 0}, {115, 110, 0}, {90, 95, 0}, {90, 60, 0}};
    uint16_t towerRoof[] = {0, 1, 2, 0, 2, 3};
    uint16_t hallRoof[] = {0, 1, 2, 0, 2, 4, 2, 3, 4};
    tagGGIRAISEOBJ b[2] = {};
    b[0].pstPoints = tower;
    b[0].nPointCount = 5;
    b[0].nX1 = 20;
    b[0].nY1 = 70;
    b[0].nX2 = 60;
    b[0].nY2 = 100;
    b[0].nFloors = 9;
    b[0].pusTriangles = towerRoof;
    b[0].nTriangleCount = 2;
    b[0].fRaiseRate = 1.0f;
    b[1] = b[0];
    b[1].pstPoints = hall;
    b[1].nPointCount = 6;
    b[1].nX1 = 90;
    b[1].nY1 = 60;
    b[1].nX2 = 140;
    b[1].nY2 = 110;
    b[1].nFloors = 3;
    b[1].pusTriangles = hallRoof;
    b[1].nTriangleCount = 3;
    b[1].nIndex = 1;
    tagGGIATTR style = {};
    InTile(&style, 0, 3);
    style.stPolygon.pstFillTexture = &wall;
    style.stPolygon.pstRoofTexture = &roof;
    style.stPolygon.stFillColor = {255, 255, 255, 235};
    GGL_BeginPaint(2, nullptr);
    GGL_DrawRaiseObjects(&style, b, 2);
    GGL_EndPaint(2);
    // A coloured building (no roof texture) in a second pass.
    tagGPOINT shed[] = {{70, 20, 0}, {100, 20, 0}, {100, 40, 0}, {70, 40, 0}, {70, 20, 0}};
    tagGGIRAISEOBJ c = b[0];
    c.pstPoints = shed;
    c.nX1 = 70;
    c.nY1 = 20;
    c.nX2 = 100;
    c.nY2 = 40;
    c.nFloors = 1;
    c.nIndex = 2;
    style.stPolygon.pstRoofTexture = nullptr;
    style.stPolygon.stFillColor = {120, 200, 255, 255};
    GGL_BeginPaint(2, nullptr);
    GGL_DrawRaiseObjects(&style, &c, 1);
    GGL_EndPaint(2);
    GGL_BitmapDelTexture(&wall);
    GGL_BitmapDelTexture(&roof);
}

void AreaScene() {
    Rgba texels;
    tagGBITMAP checker = MakeTexture(
        &texels, 8, 8, [](int x, int y) { return (x / 4 + y / 4) % 2 == 0 ? Word(80, 160, 90) : Word(60, 130, 70); },
        1);
    tagGPOINT park[] = {{10, 10, 0}, {70, 14, 0}, {64, 60, 0}, {14, 52, 0}};
    uint16_t parkTris[] = {0, 1, 2, 0, 2, 3};
    tagGPOINT lake[] = {{90, 20, 0}, {150, 20, 0}, {150, 50, 0}, {120, 50, 0}, {120, 100, 0}, {90, 100, 0}};
    uint16_t lakeTris[] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5};
    tagGPOINT plaza[] = {{20, 70, 0}, {80, 76, 0}, {50, 112, 0}};
    uint16_t plazaTris[] = {0, 1, 2};
    tagGGIPOLYGON area = {};
    tagGGIATTR style = {};
    // A textured park on the map plane.
    style.eDrawMode = GGI_DRAW_3D;
    style.stPolygon.pstFillTexture = &checker;
    area.pstPoints = park;
    area.nPointCount = 4;
    area.nTexOriginX = 10;
    area.nTexOriginY = 60;
    area.pusTriangles = parkTris;
    area.nTriangleCount = 2;
    GGL_DrawPolygons(&style, &area, 1);
    // A concave lake with a border, on the map plane.
    style.stPolygon.pstFillTexture = nullptr;
    style.stPolygon.stFillColor = {70, 130, 230, 255};
    style.stLine.nWidth = 1;
    style.stLine.stColor = {200, 230, 255, 255};
    area = {};
    area.pstPoints = lake;
    area.nPointCount = 6;
    area.pusTriangles = lakeTris;
    area.nTriangleCount = 4;
    GGL_DrawPolygons(&style, &area, 1);
    // A translucent plaza in screen space.
    style.eDrawMode = GGI_DRAW_SCREEN;
    style.stPolygon.stFillColor = {240, 200, 120, 160};
    style.stLine.nWidth = 0;
    area = {};
    area.pstPoints = plaza;
    area.nPointCount = 3;
    area.pusTriangles = plazaTris;
    area.nTriangleCount = 1;
    GGL_DrawPolygons(&style, &area, 1);
    GGL_BitmapDelTexture(&checker);
}

void CircleScene() {
    tagGGIATTR style = {};
    style.stLine.nWidth = 2;
    style.stLine.stBorderColor = {60, 140, 255, 255};
    style.eDrawMode = GGI_DRAW_3D;
    const tagGGICIRCLEOBJ big = {60, 62, 0, 44.0f, Word(60, 140, 255, 90)};
    ASSERT_EQ(GGL_DrawScopeCircle(&style, &big, 1), 0);
    style.eDrawMode = GGI_DRAW_SCREEN;
    style.stLine.stBorderColor = {255, 255, 255, 255};
    const tagGGICIRCLEOBJ small = {124, 40, 0, 22.0f, Word(255, 160, 40, 200)};
    ASSERT_EQ(GGL_DrawScopeCircle(&style, &small, 1), 0);
}

void ArrowScene() {
    Rgba texels;
    tagGBITMAP line = LineTexture(&texels);
    tagGPOINT bend[] = {{14, 104, 0}, {50, 104, 0}, {62, 60, 0}, {104, 44, 0}};
    tagGGIARROWSHAFT shaft = {4, bend};
    // The head points along the last segment: east-north-east.
    tagGGIARROWOBJ arrow = {70, 104, 44, 0, 1, &shaft};
    tagGGIATTR style = {};
    style.eDrawMode = GGI_DRAW_3D;
    style.stLine.nWidth = (14 << 16) | 8;
    style.stLine.stColor = {40, 200, 255, 255};
    style.stLine.stBorderColor = {255, 255, 255, 255};
    style.stLine.pstTexture = &line;
    GGL_DrawArrowObjects(&style, &arrow, 1);
    GGL_BitmapDelTexture(&line);
}

void BitmapScene() {
    // Two 16 x 16 icons side by side: a ring with a gradient and a pin.
    Rgba texels;
    tagGBITMAP icons = MakeTexture(&texels, 32, 16, [](int x, int y) {
        const float cx = (x < 16 ? 7.5f : 23.5f), cy = 7.5f;
        const float dx = static_cast<float>(x) - cx, dy = static_cast<float>(y) - cy;
        const float r = std::sqrt(dx * dx + dy * dy);
        if (x < 16) {
            const float ring = 1.0f - std::fabs(r - 5.5f) / 2.0f;
            return Word(255, 60 + 12 * y, 40, Ramp(ring));
        }
        const float pin = (7.0f - r) / 1.5f;
        return Word(60, 200, 120 + 8 * x % 128, Ramp(pin));
    });
    const tagGFRECT dst[] = {{8, 8, 24, 24}, {30, 8, 62, 40}, {80, 20, 112, 36}, {120, 60, 152, 92}};
    const tagGRECT src[] = {{0, 0, 16, 16}, {0, 0, 16, 16}, {16, 0, 32, 16}, {16, 0, 32, 16}};
    int32_t angles[] = {0, 0, 30, -45};
    tagGGIATTR style = {};
    style.stWords.pnAngles = angles;
    style.stWords.nAngleMode = 2;
    GGL_DrawBitmap(&style, &icons, dst, src, 4);
    // Tinted, on the map plane, at twice its size.
    style.eDrawMode = GGI_DRAW_3D;
    style.stWords.nTintMode = 1;
    style.stWords.stTintColor = {120, 255, 255, 255};
    style.stWords.fWorldScale = 2.0f;
    style.stWords.nAngleMode = 0;
    const tagGFRECT anchor = {40, 90, 0, 0};
    GGL_DrawBitmap(&style, &icons, &anchor, src, 1);
    GGL_BitmapDelTexture(&icons);
}

// The model callback's blobs: MQO by k2 1, NDS by k2 2.
std::vector<uint8_t> s_mqoBlob;
const tagGNDSMODEL *s_ndsModel = nullptr;

int32_t GetObject(int32_t release, int32_t, int32_t, uint32_t k2, int32_t, int32_t *size, void **data,
                  int32_t *type) {
    if (release != 0) {
        return 0;
    }
    if (k2 == 1 && !s_mqoBlob.empty()) {
        *size = static_cast<int32_t>(s_mqoBlob.size());
        *data = s_mqoBlob.data();
        *type = GMODEL_TYPE_MQO;
        return 1;
    }
    if (k2 == 2 && s_ndsModel != nullptr) {
        *size = 1;
        *data = const_cast<tagGNDSMODEL *>(s_ndsModel);
        *type = GMODEL_TYPE_NDS;
        return 1;
    }
    return 0;
}

// A box with a 4 x 4 texture of four colours and its full mip chain.
models::MqoModel PaintedBox() {
    models::MqoModel box = models::SampleCube();
    models::MqoTexture tex;
    tex.format = 4;
    const uint32_t quarters[4] = {Word(230, 80, 60), Word(250, 220, 90), Word(70, 160, 230), Word(110, 210, 120)};
    for (int side = 4; side >= 1; side /= 2) {
        models::MqoLevel level;
        level.width = static_cast<int16_t>(side);
        level.height = static_cast<int16_t>(side);
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const uint32_t c = quarters[(y * 2 / side) * 2 + x * 2 / side];
                const auto *bytes = reinterpret_cast<const uint8_t *>(&c);
                level.pixels.insert(level.pixels.end(), bytes, bytes + 4);
            }
        }
        tex.levels.push_back(level);
    }
    box.textures = {tex};
    return box;
}

// Models are scaled by the view's model scale across and by 10 upwards.
void ModelView() {
    tagGMAPOBJATTR view = Camera();
    view.fModelScale = 12.0f;
    GGL_SetMapObjectAttr(&view);
}

void DrawModel(int32_t k2, int32_t x, int32_t z, int32_t angle, int32_t percent) {
    tagGGIMODELOBJ o = {};
    o.anKey[0] = 1 << 16;
    o.anKey[2] = k2;
    o.nX = x;
    o.nZ = z;
    o.nY = 10;  // the box's centre: its base on the ground
    o.nAngle1 = angle;
    o.nScale = percent;
    tagGGIATTR style = {};
    style.stPolygon.stFillColor = {255, 255, 255, 255};
    GGL_DrawModels(&style, &o, 1);
}

void MqoScene() {
    s_mqoBlob = models::WriteMqo(PaintedBox());
    ModelView();
    DrawModel(1, 45, 75, 30, 0);
    DrawModel(1, 115, 60, -20, 150);
    s_mqoBlob.clear();
}

void NdsScene() {
    // A pyramid of four sides over a square of 2 x 2, apex 2 up; the sides
    // alternate between the two materials.
    const std::array<float, 3> base[4] = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
    const std::array<float, 3> apex = {0, 2, 0};
    const float uv[3][2] = {{0, 1}, {1, 1}, {0.5f, 0}};
    std::vector<std::array<float, 24>> sides;
    for (int i = 0; i < 4; ++i) {
        const std::array<float, 3> p[3] = {base[i], base[(i + 1) % 4], apex};
        std::array<float, 24> tri{};
        for (int k = 0; k < 3; ++k) {
            const float v[8] = {p[k][0], p[k][1], p[k][2], 0, 1, 0, uv[k][0], uv[k][1]};
            std::copy(v, v + 8, tri.begin() + 8 * k);
        }
        sides.push_back(tri);
    }
    auto nds = models::BuildNds(2, sides, {0, 1, 0, 1}, 2, 2);
    s_ndsModel = &nds->model;
    ModelView();
    DrawModel(2, 50, 80, 20, 0);
    DrawModel(2, 115, 70, 65, 120);
    s_ndsModel = nullptr;
}

// A line of text through the text front, as the map view draws it: the
// text code lays the glyphs out on their baseline from the anchor (the
// middle of the line box, here centred on x) and hands the backend a quad
// per glyph; style 1 draws the halo under the text.
void DrawLine(const std::u16string &text, float x, float y, int32_t size, tagGRGBA colour, int32_t halo = 0,
              tagGRGBA haloColour = {}, int32_t angle = 0, bool mapPlane = false) {
    std::vector<uint16_t> units(text.begin(), text.end());
    units.push_back(0);
    tagGGIATTR attr = {};
    attr.eDrawMode = mapPlane ? GGI_DRAW_3D : GGI_DRAW_SCREEN;
    attr.stText.nFontWidth = size;
    attr.stText.nFontHeight = size;
    attr.stText.nAngle = angle;
    attr.stText.nAlign = GGI_ALIGN_CENTER;
    attr.stText.nStyle = halo;
    attr.stText.nHaloWidth = 1;
    attr.stText.nIntPos = 1;
    attr.stText.fGLScale = 1.0f;
    attr.stText.stTextColour = colour;
    attr.stText.stHaloColour = haloColour;
    attr.stWords.nPixelSnap = mapPlane ? 0 : 1;
    tagGGITEXTITEM item = {};
    item.pText = units.data();
    item.acLineLen[0] = static_cast<int8_t>(text.size());
    item.nLineCount = 1;
    item.fX = x;
    item.fY = y;
    ASSERT_EQ(FONT_DrawTextGL(&attr, &item), 0);
}

void TextScene() {
    // A label with a dark halo under its white glyphs.
    DrawLine(u"Navi gi 42", 80, 20, 16, {255, 255, 255, 255}, 1, {20, 20, 30, 255});
    DrawLine(u"\u4e2d\u5173\u6751\u5927\u8857", 80, 48, 18, {255, 220, 120, 255});
    DrawLine(u"Ring Rd \u4e8c\u73af", 80, 76, 14, {150, 220, 255, 255});
    // Map-plane text turned by 30 degrees. This camera sees the map plane
    // from the side opposite to the map view's camera, so the half turn the
    // backend adds for map-plane glyphs is taken back in the glyph angle.
    DrawLine(u"\u8def Way", 100, 100, 14, {180, 255, 160, 255}, 0, {}, 30 - 180, true);
}

void RealCityScene() {
    Rgba facadeTexels, leafTexels;
    tagGBITMAP facade = MakeTexture(&facadeTexels, 8, 8, [](int x, int y) {
        return (x % 4 == 1 || x % 4 == 2) && y % 4 == 1 ? Word(140, 200, 250) : Word(220, 210, 190);
    });
    tagGBITMAP leaves = MakeTexture(&leafTexels, 8, 8, [](int x, int y) {
        const float dx = static_cast<float>(x) - 3.5f, dy = static_cast<float>(y) - 3.5f;
        return Word(50, 150 + 10 * (x % 3), 60, dx * dx + dy * dy < 13.0f ? 255 : 0);
    });
    // A lit block: four walls and a roof of one part, 32-byte vertices. Each
    // quad is given counter-clockwise seen from outside in this camera's
    // right-handed axes (x right, height up, map y towards the viewer); the
    // backend's front faces are clockwise, so the triangles take the corners
    // in the other order.
    std::vector<float> block;
    auto quad = [&block](const float (&p)[4][3], float nx, float ny, float nz) {
        const float st[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        for (int k : {0, 2, 1, 0, 3, 2}) {
            block.insert(block.end(), {p[k][0], p[k][1], p[k][2], nx, ny, nz, st[k][0], st[k][1]});
        }
    };
    const float x0 = 30, x1 = 80, z0 = 50, z1 = 90, h = 50;
    quad({{x0, 0, z1}, {x1, 0, z1}, {x1, h, z1}, {x0, h, z1}}, 0, 0, 1);
    quad({{x1, 0, z1}, {x1, 0, z0}, {x1, h, z0}, {x1, h, z1}}, 1, 0, 0);
    quad({{x1, 0, z0}, {x0, 0, z0}, {x0, h, z0}, {x1, h, z0}}, 0, 0, -1);
    quad({{x0, 0, z0}, {x0, 0, z1}, {x0, h, z1}, {x0, h, z0}}, -1, 0, 0);
    quad({{x0, h, z1}, {x1, h, z1}, {x1, h, z0}, {x0, h, z0}}, 0, 1, 0);
    tagGGIRCTPART part = {0, static_cast<uint16_t>(block.size() / 8), 0, block.data()};
    tagGGIRCTMODEL model = {1, 15, &part};
    uint32_t sceneTextures[1] = {facade.unTexture};
    tagGGIREALCITY scene = {1, &model, sceneTextures, nullptr};
    // Real-city camera: the scene's drop below the ground plane is taken back
    // by the tile model-view, so the block stands on the frame's ground.
    tagGMAPOBJATTR view = Camera();
    view.afTileModelView[13] = 300.0f;
    GGL_SetRealCityObjectAttr(&view, 0, 0);
    EXPECT_EQ(GGL_DrawRealCity(1, &scene), 0);
    // Shared models: 0 a tree (a crossed pair of leaf cards), 5 a post.
    std::vector<float> tree, post;
    auto card = [](std::vector<float> &out, float ax, float az, float bx, float bz, float top) {
        const float p[4][3] = {{ax, 0, az}, {bx, 0, bz}, {bx, top, bz}, {ax, top, az}};
        const float st[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        for (int k : {0, 1, 2, 0, 2, 3}) {
            out.insert(out.end(), {p[k][0], p[k][1], p[k][2], 0, 0, 1, st[k][0], st[k][1]});
        }
    };
    card(tree, -1, 0, 1, 0, 2);
    card(tree, 0, -1, 0, 1, 2);
    card(post, -0.2f, 0, 0.2f, 0, 3);
    tagGGIRCTPART treePart = {0, static_cast<uint16_t>(tree.size() / 8), 0, tree.data()};
    tagGGIRCTPART postPart = {0, static_cast<uint16_t>(post.size() / 8), 0, post.data()};
    uint32_t leafIds[1] = {leaves.unTexture};
    uint32_t postIds[1] = {facade.unTexture};
    std::vector<tagGGIRCTREUSEMODEL> table(6);
    for (tagGGIRCTREUSEMODEL &entry : table) {
        entry = {{1, 15, &treePart}, leafIds, 0};
    }
    table[5] = {{1, 15, &postPart}, postIds, 0};
    GGL_SetRCTReuseModel(table.data(), static_cast<int32_t>(table.size()));
    const tagGGIRCTREUSEOBJ instances[] = {{0, 110, 0, 70, 1.2f, 1.5f, 1.2f, 0},
                                           {0, 125, 0, 90, 1.0f, 1.2f, 1.0f, 30},
                                           {5, 140, 0, 60, 1.0f, 1.0f, 1.0f, 0},
                                           {3, 100, 0, 104, 0.8f, 1.0f, 0.8f, 45}};
    EXPECT_EQ(GGL_DrawRealCityReuseModel(instances, 4), 0);
    GGL_SetRCTReuseModel(nullptr, 0);
    GGL_BitmapDelTexture(&facade);
    GGL_BitmapDelTexture(&leaves);
}

// Clears the surface and sets the frame's viewport and camera.
void BeginFrame(const tagGMAPOBJATTR &view) {
    const uint32_t clear = kClear;
    GGL_BeginPaint(0, &clear);
    const tagGRECT viewport = {0, 0, kFrameWidth, kFrameHeight};
    GGL_SetViewPort(&viewport);
    GGL_SetMapObjectAttr(&view);
}

struct Scene {
    const char *name;
    void (*draw)();
};

const Scene kScenes[] = {
    {"roads", RoadScene},   {"buildings", BuildingScene}, {"areas", AreaScene},   {"circles", CircleScene},
    {"arrow", ArrowScene},  {"bitmaps", BitmapScene},     {"mqo_model", MqoScene}, {"nds_model", NdsScene},
    {"text", TextScene},    {"real_city", RealCityScene},
};

class GoldenTest : public GLBackendTest, public ::testing::WithParamInterface<Scene> {
protected:
    void SetUp() override {
        param_.stParam.pfnGetObject = GetObject;
        param_.pfnGetCharBmp = FONT_GetCharBmpFunc;
        GLBackendTest::SetUp();
    }
};

// The line and building tile caches keep the triangulated geometry of a
// tile: the first tile-mode frame builds and saves it, the second draws it
// from the cache, and both must give the references' pixels.
class TileGoldenTest : public GLBackendTest {};

TEST_F(TileGoldenTest, CachedTilesDrawTheReferenceFrames) {
    if (Updating()) {
        GTEST_SKIP() << "references are being rewritten from the frames drawn without tiles";
    }
    const Scene tiled[] = {kScenes[0], kScenes[1]};
    ASSERT_EQ(std::string(tiled[0].name), "roads");
    ASSERT_EQ(std::string(tiled[1].name), "buildings");
    s_tileMesh = 7;
    tagGMAPOBJATTR view = Camera();
    view.nMode = 1;
    view.bTile = 1;
    int64_t lines[2][2] = {}, buildings[2][2] = {};  // built per scene and frame
    for (int k = 0; k < 2; ++k) {
        for (int frame = 0; frame < 2; ++frame) {
            const int64_t linesBefore = GLine_GetBuiltVertexCount();
            const int64_t buildingsBefore = GRaiseObj_GetBuiltCount();
            BeginFrame(view);
            tiled[k].draw();
            GGL_EndPaint(0);
            CheckGolden(tiled[k].name, ReadFrame());
            lines[k][frame] = GLine_GetBuiltVertexCount() - linesBefore;
            buildings[k][frame] = GRaiseObj_GetBuiltCount() - buildingsBefore;
        }
    }
    // Roads: the second frame triangulates only the elevated line, which is
    // never cached. Buildings: all three come from the cache.
    EXPECT_GT(lines[0][1], 0);
    EXPECT_LT(lines[0][1], lines[0][0]);
    EXPECT_EQ(buildings[1][0], 3);
    EXPECT_EQ(buildings[1][1], 0);
    s_tileMesh = 0;
}

TEST_P(GoldenTest, FrameMatchesTheReference) {
    const Scene &scene = GetParam();
    std::unique_ptr<BuildFonts> fonts;
    if (std::string(scene.name) == "text") {
        fonts = std::make_unique<BuildFonts>(std::initializer_list<uint8_t>{14, 16, 18});
        ASSERT_TRUE(fonts->ok()) << "the fonts of the build tree (" << BuildFonts::Folder() << ") cannot be loaded";
    }
    BeginFrame(Camera());
    scene.draw();
    GGL_EndPaint(0);
    CheckGolden(scene.name, ReadFrame());
}

INSTANTIATE_TEST_SUITE_P(Scenes, GoldenTest, ::testing::ValuesIn(kScenes),
                         [](const ::testing::TestParamInfo<Scene> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace navi::test
