// The graphics test scene (see gfxscene.h).
#include "tools/gfxscene/gfxscene.h"

#include <png.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <memory>

#include "Engine/graphics/ggi/ggi.h"
#include "Engine/graphics/soft/antiline.h"
#include "Engine/graphics/soft/pub_soft.h"
#include "Engine/graphics/soft/ui_dm.h"

namespace navi::gfxscene {
namespace {

// Line widths, one of each width class of the rasteriser.
constexpr int32_t kWidths[] = {1, 2, 4, 8, 10, 14, 18, 24};

// Paints one fixed map-like picture into a caller's 5-6-5 or 8-8-8 frame, hashes a buffer, and
// converts either frame to a PNG. Both scene functions check the frame size first and then paint
// back to front, so later calls cover earlier ones and their order is part of the picture. The
// 5-6-5 scene carries one attribute block through its interface calls, so a setting stays in force
// until it is overwritten or reset. The 24-bit scene passes widths and colours with each call
// instead. Both PNG writers expand their frame to packed RGB and share WriteRgb.
struct Poly {
    std::vector<tagGPOINT> pts;
};

// A zig-zag road of five points starting at (x, y).
std::vector<tagGPOINT> ZigZag(int32_t x, int32_t y, int32_t step, int32_t rise)
{
    // ZigZag(20, 24, 60, 10) gives (20,24), (80,34), (140,19), (200,34), (260,24). A negative rise
    // mirrors the shape: with y 70 and rise -16 the inner points lie at 54, 78 and 54.
    return {{x, y, 0}, {x + step, y + rise, 0}, {x + 2 * step, y - rise / 2, 0}, {x + 3 * step, y + rise, 0},
            {x + 4 * step, y, 0}};
}

// The drawers read float points while anti-aliasing is on.
std::vector<tagGPOINT> AsDrawn(const std::vector<tagGPOINT> &pts, int32_t antialias)
{
    if (antialias == 0) {
        return pts;
    }
    std::vector<tagGPOINT> out;
    for (const tagGPOINT &p : pts) {
        // The point fields stay 32-bit integers, so the float's bit pattern is stored in them: 1
        // becomes 0x3F800000. A plain integer 1 read back as a float would be almost zero.
        out.push_back(tagGPOINT{std::bit_cast<int32_t>(static_cast<float>(p.x)),
                                std::bit_cast<int32_t>(static_cast<float>(p.y)), 0});
    }
    return out;
}

int32_t Lines(tagGGIATTR &attr, std::vector<tagGPOINT> pts, int32_t antialias)
{
    // The polyline holds only a pointer into this vector, so the vector has to be a named local
    // that lives until the draw call returns.
    std::vector<tagGPOINT> drawn = AsDrawn(pts, antialias);
    tagGGIPOLYLINE line{drawn.data(), static_cast<int32_t>(drawn.size()), 0};
    return GGI_DrawPolylines(&attr, &line, 1);
}

// Bordered road: the border pass, then the content pass on top. The aliased
// rasteriser widens the border by itself; the canvas strokes the width it is
// given, so the anti-aliased border pass is two pixels wider.
void Road(tagGGIATTR &attr, const std::vector<tagGPOINT> &pts, int32_t width, tagGRGBA fill, tagGRGBA border,
          int32_t cap, int32_t antialias)
{
    // With width 8 the anti-aliased border pass is 10 wide and the content pass 8, which leaves
    // one pixel of border on each side. Line style and dash fields are not touched here, so
    // callers must reset them before drawing a road.
    attr.stLine.nWidth = antialias ? width + 2 : width;
    attr.stLine.stColor = fill;
    attr.stLine.stBorderColor = border;
    attr.stLine.eCapStyle = cap;
    attr.stLine.bBorder = 1;
    Lines(attr, pts, antialias);
    attr.stLine.nWidth = width;
    // Colours and cap style carry over from the border pass; only the width and this flag change.
    // The content has to come second or the border would cover it.
    attr.stLine.bBorder = 0;
    Lines(attr, pts, antialias);
}

// A 24 x 24 picture: a soft-edged disc with a colour gradient.
struct Icon {
    std::vector<uint16_t> px;
    std::vector<uint8_t> alpha;
    // pAlpha points into the alpha vector of this same object, so the vectors must not be resized
    // after construction, and a copied Icon would still refer to the original's buffer.
    tagGBITMAP b{};
    Icon(int32_t w, int32_t h)
    {
        px.resize(static_cast<size_t>(w) * h);
        alpha.resize(px.size());
        // Pixel indices run from 0 to w - 1, so the centre of a 24 pixel side is 11.5. The radius
        // follows the shorter side: a 120 x 40 banner gets a disc of radius 20 in its middle and
        // is transparent at both ends.
        const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0, r = std::min(w, h) / 2.0;
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const double d = std::hypot(x - cx, y - cy) / r;
                const int32_t red = 255 * x / w, green = 80 + 120 * y / h, blue = 200;
                // Packs the top 5, 6 and 5 bits. At x = y = 12 in a 24 x 24 icon the colour (127,
                // 140, 200) becomes 0x7800 | 0x0460 | 0x19 = 0x7C79.
                px[static_cast<size_t>(y) * w + x] =
                    static_cast<uint16_t>(((red << 8) & 0xF800) | ((green << 3) & 0x07E0) | (blue >> 3));
                // Opaque up to 80 % of the radius, then a linear fall to zero at the rim. At d =
                // 0.95 the value is 0.25, stored as 64; the added 0.5 rounds to the nearest step.
                const double a = d < 0.8 ? 1.0 : (d < 1.0 ? (1.0 - d) / 0.2 : 0.0);
                alpha[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(a * 255.0 + 0.5);
            }
        }
        GGI_DescribeRGB565(&b, px.data(), w, h);
        b.pAlpha = alpha.data();
        b.nAlphaBytes = w * h;
    }
};

}  // namespace

int32_t DrawScene565(std::vector<uint16_t> &frame, int32_t antialias)
{
    // The drawers below get a bare pixel pointer, so the vector must hold exactly 800 x 480 =
    // 384000 pixels before anything is drawn.
    if (frame.size() != static_cast<size_t>(kWidth) * kHeight) {
        return -1;
    }
    // This has to match the flag given to Lines and Road: it decides whether the drawers read line
    // points as floats, and AsDrawn encodes them by the same flag.
    GGI_SetAntialias(antialias);
    tagGBITMAP target;
    GGI_DescribeRGB565(&target, frame.data(), kWidth, kHeight);
    tagGGIATTR attr{};
    attr.stClipRect = tagGRECT{0, 0, kWidth, kHeight};
    GGI_SetBitmapAttr(&attr, &target);
    GGI_BeginPaint(0, nullptr);

    // Land: the background and a few areas with outlines.
    tagGPOINT land[4] = {{0, 0, 0}, {kWidth, 0, 0}, {kWidth, kHeight, 0}, {0, kHeight, 0}};
    // Polygon points are passed as plain integers in both modes; only line points go through
    // AsDrawn.
    tagGGIPOLYGON background{land, 4, 0, 0, {}, nullptr, 0};
    attr.stPolygon.stFillColor = tagGRGBA{238, 234, 222, 255};
    attr.stLine.nWidth = 0;
    GGI_DrawPolygons(&attr, &background, 1);
    tagGPOINT park[6] = {{40, 300, 0}, {180, 280, 0}, {230, 360, 0}, {150, 420, 0}, {110, 360, 0}, {50, 400, 0}};
    tagGPOINT water[5] = {{260, 330, 0}, {380, 300, 0}, {420, 380, 0}, {330, 460, 0}, {250, 420, 0}};
    tagGPOINT block[4] = {{450, 320, 0}, {540, 320, 0}, {540, 400, 0}, {450, 400, 0}};
    const struct {
        tagGPOINT *pts;
        // The pointer does not carry the array's length, so this count must match the array it
        // sits next to: 6, 5 and 4.
        int32_t n;
        tagGRGBA fill, outline;
        int32_t width;
    } areas[] = {{park, 6, {170, 215, 150, 255}, {90, 150, 80, 255}, 1},
                 {water, 5, {150, 190, 235, 255}, {70, 120, 200, 255}, 2},
                 {block, 4, {215, 200, 190, 255}, {150, 120, 110, 255}, 3}};
    for (const auto &a : areas) {
        tagGGIPOLYGON p{a.pts, a.n, 0, 0, {}, nullptr, 0};
        attr.stPolygon.stFillColor = a.fill;
        attr.stLine.stColor = a.outline;
        attr.stLine.nWidth = a.width;
        GGI_DrawPolygons(&attr, &p, 1);
    }

    // Roads of every width class, bordered, alternating round and flat ends.
    attr.stLine = tagGGILINEATTR{};
    for (size_t i = 0; i < std::size(kWidths); ++i) {
        // Rows are 30 pixels apart, so the last of the eight has its base at y = 234 and its
        // lowest points at 244, above the park and water polygons.
        const int32_t y = 24 + static_cast<int32_t>(i) * 30;
        Road(attr, ZigZag(20, y, 60, 10), kWidths[i], tagGRGBA{255, 250, 235, 255}, tagGRGBA{120, 110, 100, 255},
             i % 2 == 0 ? 0 : 1, antialias);
    }
    // A highway crossing the areas.
    Road(attr, {{30, 460, 0}, {220, 250, 0}, {420, 270, 0}, {560, 240, 0}}, 12, tagGRGBA{250, 200, 90, 255},
         tagGRGBA{200, 120, 40, 255}, 2, antialias);

    // Dashed lines: style 1 with a pattern, a pattern of another style, one entry.
    int32_t dash[2] = {10, 6}, dash2[2] = {12, 6}, dash1[1] = {9};
    // Drops the cap style and widths left by the highway, so the dashed lines start from default
    // line attributes.
    attr.stLine = tagGGILINEATTR{};
    attr.stLine.stColor = tagGRGBA{60, 60, 200, 255};
    attr.stLine.stBorderColor = tagGRGBA{60, 60, 200, 255};
    attr.stLine.nWidth = 3;
    attr.stLine.eLineStyle = GGI_LINE_DASH;
    // The attribute block keeps a pointer to the local array, so the array must outlive each draw
    // that uses it.
    attr.stLine.pnDash = dash;
    attr.stLine.nDashCount = 2;
    Lines(attr, ZigZag(340, 30, 50, 16), antialias);
    attr.stLine.eLineStyle = 2;
    attr.stLine.pnDash = dash2;
    attr.stLine.nWidth = 4;
    Lines(attr, ZigZag(340, 70, 50, -16), antialias);
    // The pattern and its count belong together and must both change before the next draw: a count
    // of 2 with this one-entry array would describe an element past its end.
    attr.stLine.pnDash = dash1;
    attr.stLine.nDashCount = 1;
    attr.stLine.nWidth = 2;
    Lines(attr, ZigZag(340, 110, 50, 12), antialias);

    // Railways: style 3 and 4, a solid border pass and a content pass.
    int32_t sleepers[2] = {8, 8};
    for (int32_t style : {GGI_LINE_RAILWAY, GGI_LINE_RAILWAY2}) {
        const int32_t y = style == GGI_LINE_RAILWAY ? 150 : 190;
        // A fresh block for each style keeps the border flag and width of the previous railway
        // from leaking into this one.
        attr.stLine = tagGGILINEATTR{};
        attr.stLine.eLineStyle = style;
        attr.stLine.pnDash = sleepers;
        attr.stLine.nDashCount = 2;
        attr.stLine.stBorderColor = tagGRGBA{90, 90, 90, 255};
        attr.stLine.stColor = tagGRGBA{255, 255, 255, 255};
        // The 3 pixel railway is drawn over the 6 pixel one on the same path, so each style goes
        // through four passes, border before content for each width.
        for (int32_t width : {6, 3}) {
            attr.stLine.nWidth = width;
            attr.stLine.bBorder = 1;
            Lines(attr, ZigZag(340, y, 50, 10), antialias);
            attr.stLine.bBorder = 0;
            Lines(attr, ZigZag(340, y, 50, 10), antialias);
        }
    }

    // Arrows along shafts, with outlines and with a shadow.
    const int32_t size[2] = {kWidth, kHeight};
    const uint32_t arrow = 0xFF2060D0u, arrowLine = 0xFFFFFFFFu;
    const tagGPOINT shaft1[3] = {{600, 120, 0}, {640, 90, 0}, {680, 80, 0}};
    // Arrows are written straight into the pixel memory without the attribute block, so they need
    // the frame size and pitch themselves. The position 680, 80 repeats the last shaft point, and
    // the two must be kept in step.
    UI_DM_DrawArrow(target.pPixels, size, 1, target.nPitch, 0, 0, 0, 24, 680, 80, 0, 10, shaft1, 3, &arrow, &arrowLine);
    const tagGPOINT shaft2[2] = {{620, 220, 0}, {700, 180, 0}};
    UI_DM_DrawArrow(target.pPixels, size, 1, target.nPitch, 0, 0, 1, 12, 700, 180, 0, 30, shaft2, 2, &arrow, nullptr);
    UI_DM_DrawArrow(target.pPixels, size, 1, target.nPitch, 0, 0, 0, 8, 740, 140, 0, 200, nullptr, 0, &arrow,
                    &arrowLine);

    // Pictures at fractional positions (sampled), pixel-aligned, and too wide to sample.
    Icon icon(24, 24), banner(120, 40);
    // Each rectangle spans the picture size minus one: 623.5 - 600.5 = 23 for 24 pixels. The
    // banner follows the same rule with 119 by 39, so no picture is asked to change its scale.
    const tagGFRECT at[3] = {{600.5f, 300.25f, 623.5f, 323.25f}, {640.25f, 300.75f, 663.25f, 323.75f},
                             {680.0f, 300.0f, 703.0f, 323.0f}};
    GGI_DrawBitmap(&attr, &icon.b, at, nullptr, 3);
    attr.bPixelAligned = 1;
    const tagGFRECT aligned{600.5f, 340.5f, 623.5f, 363.5f};
    GGI_DrawBitmap(&attr, &icon.b, &aligned, nullptr, 1);
    // The flag lives in the shared attribute block and would otherwise also apply to the banner
    // and the edge picture.
    attr.bPixelAligned = 0;
    const tagGFRECT wide{640.5f, 340.5f, 759.5f, 379.5f};
    GGI_DrawBitmap(&attr, &banner.b, &wide, nullptr, 1);
    // A picture hanging over the left and bottom edges.
    const tagGFRECT edge{-10.0f, 465.0f, 13.0f, 488.0f};
    // The picture covers columns -10 to 13 and rows 465 to 488, while the frame starts at column 0
    // and ends at row 479, so this call exercises clipping on two sides at once.
    GGI_DrawBitmap(&attr, &icon.b, &edge, nullptr, 1);

    // Pseudo-3D road band and the shaded route band.
    tagANTILINE *bands = AntiLine_Create();
    if (bands == nullptr) {
        return -1;
    }
    // The band drawer gets its own limits, given as the last column and row, because the clip
    // rectangle in attr is not passed to it.
    AntiLine_SetAntiRect(bands, &target, 0, 0, kWidth - 1, kHeight - 1);
    const tagGPOINT road3d[3] = {{600, 470, 0}, {650, 420, 0}, {720, 400, 0}};
    AntiLine_DrawAntiPolyline3D(bands, road3d, 3, 0x8410, 14, 5);
    const tagGPOINT route[3] = {{580, 460, 0}, {700, 440, 0}, {780, 420, 0}};
    AntiLine_DrawAntiRouteline3D(bands, route, 3, 0x2A7F, 0x0010, 12, 5);
    AntiLine_Destroy(&bands);
    GGI_EndPaint(0);
    return 0;
}

int32_t DrawScene888(std::vector<uint8_t> &frame)
{
    // The rasteriser object is needed as well as the right size, because its dash state is written
    // directly further down.
    if (frame.size() != static_cast<size_t>(kWidth) * kHeight * 3 || g_pDMGdi == nullptr) {
        return -1;
    }
    uint8_t *px = frame.data();
    const int32_t size[2] = {kWidth, kHeight};
    // Rows are packed without padding, 2400 bytes each. The size check above and WritePng888 both
    // count on this.
    const int32_t pitch = kWidth * 3;
    const tagGPOINT land[4] = {{0, 0, 0}, {kWidth, 0, 0}, {kWidth, kHeight, 0}, {0, kHeight, 0}};
    // Colours are packed as 0xAARRGGBB: 0xFFEEEADE is the (238, 234, 222) land colour of the 5-6-5
    // scene. The park and road colours repeat that scene in the same way.
    UI_DM_FillPolygon(px, size, pitch, 0, 1, DM_KIND_24, land, 4, 0xFFEEEADEu);
    const tagGPOINT park[6] = {{40, 300, 0}, {180, 280, 0}, {230, 360, 0}, {150, 420, 0}, {110, 360, 0}, {50, 400, 0}};
    UI_DM_FillPolygon(px, size, pitch, 0, 1, DM_KIND_24, park, 6, 0xFFAAD796u);
    UI_DM_DrawPolyLineContent24(px, size, pitch, 0, 1, park, 6, 2, 0xFF5A9650u);
    for (size_t i = 0; i < std::size(kWidths); ++i) {
        const std::vector<tagGPOINT> road = ZigZag(20, 24 + static_cast<int32_t>(i) * 30, 60, 10);
        // Border and content get the same width, as in the aliased mode of Road.
        UI_DM_DrawPolyLineBorder24(px, size, pitch, 0, 1, road.data(), 5, kWidths[i], 0xFF786E64u, 0xFF786E64u);
        UI_DM_DrawPolyLineContent24(px, size, pitch, 0, 1, road.data(), 5, kWidths[i], 0xFFFFFAEBu);
    }
    const std::vector<tagGPOINT> shadowed = ZigZag(340, 250, 50, 12);
    UI_DM_DrawPolyLineSB24(px, size, pitch, 0, 1, shadowed.data(), 5, 6, 0xFFA0A0A0u);
    UI_DM_DrawPolyLineContent24(px, size, pitch, 0, 1, shadowed.data(), 5, 6, 0xFFFAC85Au);
    const std::vector<tagGPOINT> dashed = ZigZag(340, 30, 50, 16);
    // The dash state sits in the shared rasteriser object, so it is cleared to keep the pattern
    // from depending on what was drawn before.
    g_pDMGdi->nDashState = 0;
    UI_DM_DrawPolyDashLine24(px, size, pitch, 0, 1, dashed.data(), 5, 3, 0xFF3C3CC8u);
    const std::vector<tagGPOINT> rail = ZigZag(340, 150, 50, 10);
    // The base goes first because the content is drawn over it along the same points.
    UI_DM_DrawPolyRailWayBase24(px, size, pitch, 0, 1, rail.data(), 5, 5, 0xFF9E9E9Eu);
    UI_DM_DrawPolyRailwayContent24(px, size, pitch, 0, 1, 0, rail.data(), 5, 5, 0xFF323232u, 0xFFFFFFFFu);
    const uint32_t arrow = 0xFF2060D0u, arrowLine = 0xFFFFFFFFu;
    const tagGPOINT shaft[3] = {{600, 120, 0}, {640, 90, 0}, {680, 80, 0}};
    UI_DM_DrawArrow(px, size, 2, pitch, 0, 0, 0, 24, 680, 80, 0, 10, shaft, 3, &arrow, &arrowLine);
    UI_DM_DrawWuLine24(px, size, pitch, 0, 1, 600, 300, 780, 360, 0xFF000000u);
    UI_DM_DrawCircleFillRailway24(px, size, pitch, 0, 1, 700, 400, 20, 0xFFC03030u);
    return 0;
}

uint64_t Digest(const void *data, size_t bytes)
{
    const auto *p = static_cast<const uint8_t *>(data);
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < bytes; ++i) {
        // The xor comes before the multiplication, which is what makes this the 1a variant, and
        // the product wraps modulo 2^64 by design. An empty buffer yields the start value. A
        // 16-bit frame is hashed in memory order, so its digest depends on the machine's byte
        // order.
        h = (h ^ p[i]) * 0x100000001b3ull;
    }
    return h;
}

namespace {
// Reads 480 rows of 2400 bytes without checking the vector, so callers must pass a full-sized
// picture.
bool WriteRgb(const std::string &path, const std::vector<uint8_t> &rgb)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    // Closes the file on each return below. It is constructed before setjmp, so a jump back out of
    // libpng does not skip its destructor.
    std::unique_ptr<FILE, int (*)(FILE *)> guard(file, std::fclose);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    // A failed write struct also leaves info null, so the one test below covers both failures.
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // libpng reports errors by jumping back here with a non-zero value, so this must be set up
    // before the first call that writes. Objects with destructors should not be created between
    // this point and the last libpng call.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < kHeight; ++y) {
        png_write_row(png, rgb.data() + static_cast<size_t>(y) * kWidth * 3);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
}  // namespace

bool WritePng565(const std::string &path, const std::vector<uint16_t> &frame)
{
    // Sized for the whole picture whatever the frame holds: a short frame leaves black pixels at
    // the end, and surplus pixels are ignored.
    std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
    for (size_t i = 0; i < frame.size() && i * 3 + 2 < rgb.size(); ++i) {
        const uint16_t p = frame[i];
        // The channels are only shifted up, so full white comes out as (248, 252, 248). This
        // affects the PNG but not the digest, which is taken from the frame itself.
        rgb[i * 3 + 0] = static_cast<uint8_t>((p >> 11) << 3);
        rgb[i * 3 + 1] = static_cast<uint8_t>(((p >> 5) & 0x3F) << 2);
        rgb[i * 3 + 2] = static_cast<uint8_t>((p & 0x1F) << 3);
    }
    return WriteRgb(path, rgb);
}

bool WritePng888(const std::string &path, const std::vector<uint8_t> &frame)
{
    // The copy takes the frame's own size, so the frame must be complete for WriteRgb to read all
    // its rows.
    std::vector<uint8_t> rgb(frame.size());
    for (size_t i = 0; i + 2 < frame.size(); i += 3) {
        // Swaps blue and red, since the frame stores blue first and PNG expects red first.
        rgb[i] = frame[i + 2];
        rgb[i + 1] = frame[i + 1];
        rgb[i + 2] = frame[i];
    }
    return WriteRgb(path, rgb);
}

}  // namespace navi::gfxscene
