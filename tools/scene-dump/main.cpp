// scene-dump: runs the map module's frame cycle on a data set's city and
// prints what each frame's display lists hold.
//
//   scene-dump --data DIR --center LON,LAT --scale V [--size WxH]
//              [--rotation DEG] [--pitch DEG] [--render-mode 0|1]
//              [--frames N --pan DX,DY] [--items] [--png FILE]
//
// DIR is a data set (the map data in its data/ folder, as navi-demo takes
// it) or the map data root itself (with overall/ and the region folders); V the
// scale value (metres of the scale bar); the view is 800x480 in render mode
// 0 unless given. Per frame:
//   frame <W> <H> scale <V> pitch <P> maprect <west> <south> <east> <north>
//   list areas|lines|arrows <tiles> <items> <points>
//   list names|points <0> <labels> <characters>
//   list blocks <groups> <buildings> <points>
//   cache <meshes> <bytes> <reads>
// (arrows and labels are not tiled: their tiles are 0; reads: the mesh reads
// of that frame; blocks exist at scale values up to 120). --pan moves the
// view DX,DY pixels before each frame after the first. --items adds one line
// per item:
//   item <list> <class|style|angle> <flags|kind> <level> <index> <points> <lon,lat> <lon,lat>
// (for blocks: item blocks <kind> <height> <near 1 | label 2> <area> ...)
// with the first and last point turned back into WGS84 degrees, and one line
// per placed label:
//   label <kind> <type> <priority> <forced> <icon l,t,r,b> <text l,t,r,b> "<text>"
// (rectangles in screen pixels, the text in UTF-8). --png draws the last
// frame's lists through the graphics interface's software backend in fixed
// debug colours, with the labels' icon (blue) and text (red) rectangles.
// Exit 0; 2 with a message on a bad argument, 1 when the data cannot be
// opened or the PNG cannot be written.
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/frame/base/gstring.h"
#include "Engine/data/dbl.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/map/module/map.h"
#include "Engine/map/module/map2d.h"
#include "Engine/map/module/map2d_arrow.h"
#include "Engine/map/module/map3d.h"
#include "Engine/map/scene/mapobj.h"
#include "Engine/map/scene/transform.h"

// The debug drawing uses no package pictures and no glow: the picture
// facade's start and stop that the interface makes, and the glow, are
// answered here (linked with --wrap).
extern "C" {
int32_t __wrap_GPIC_Initialize(const GCHAR *, const int32_t *) { return 0; }
int32_t __wrap_GPIC_DeInitialize(void) { return 0; }
int32_t __wrap_SHINE_FlashingBitmap(uint32_t, uint32_t, int32_t, tagGBITMAP **, int32_t, tagGBITMAP *,
                                    const tagGGIATTR *, const tagGFRECT *, const tagGRECT *, const tagGPICATTR *)
{
    return 0;
}
}

namespace {

constexpr double kUnitsPerDegree = 1e6;

struct Options {
    std::string data;
    double lon = 0;
    double lat = 0;
    bool haveCenter = false;
    double scale = 0;
    int32_t width = 800;
    int32_t height = 480;
    double rotation = 0;
    double pitch = 90;
    int32_t mode = 0;
    int32_t frames = 1;
    int32_t panX = 0;
    int32_t panY = 0;
    bool items = false;
    std::string png;
};

[[noreturn]] void Usage(const std::string &why)
{
    std::fprintf(stderr, "scene-dump: %s\n", why.c_str());
    std::fprintf(stderr,
                 "usage: scene-dump --data DIR --center LON,LAT --scale V [--size WxH] [--rotation DEG] "
                 "[--pitch DEG] [--render-mode 0|1] [--frames N --pan DX,DY] [--items] [--png FILE]\n");
    std::exit(2);
}

bool Number(std::string_view s, double &out)
{
    const std::string text(s);
    char *end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size() && std::isfinite(out);
}

bool Pair(std::string_view s, char sep, double &a, double &b)
{
    const size_t at = s.find(sep);
    return at != std::string_view::npos && Number(s.substr(0, at), a) && Number(s.substr(at + 1), b);
}

Options Parse(int argc, char **argv)
{
    Options o;
    bool haveScale = false;
    bool havePan = false;
    bool haveFrames = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--items") {
            o.items = true;
            continue;
        }
        if (i + 1 >= argc) {
            Usage("missing value after " + std::string(a));
        }
        const std::string_view v = argv[++i];
        double x = 0;
        double y = 0;
        if (a == "--data") {
            o.data = v;
        } else if (a == "--center") {
            if (!Pair(v, ',', o.lon, o.lat) || std::fabs(o.lon) > 180 || std::fabs(o.lat) > 90) {
                Usage("bad --center (LON,LAT in degrees)");
            }
            o.haveCenter = true;
        } else if (a == "--scale") {
            if (!Number(v, o.scale) || o.scale < 1 || o.scale > 2000000) {
                Usage("bad --scale (1 to 2,000,000)");
            }
            haveScale = true;
        } else if (a == "--size") {
            if (!Pair(v, 'x', x, y) || x < 1 || y < 1 || x > 8192 || y > 8192 || x != std::floor(x) ||
                y != std::floor(y)) {
                Usage("bad --size (WxH pixels)");
            }
            o.width = static_cast<int32_t>(x);
            o.height = static_cast<int32_t>(y);
        } else if (a == "--rotation") {
            if (!Number(v, o.rotation)) Usage("bad --rotation");
        } else if (a == "--pitch") {
            if (!Number(v, o.pitch) || o.pitch < 0 || o.pitch > 90) Usage("bad --pitch (0 to 90)");
        } else if (a == "--render-mode") {
            if (v != "0" && v != "1") Usage("bad --render-mode (0 or 1)");
            o.mode = v == "1" ? 1 : 0;
        } else if (a == "--frames") {
            if (!Number(v, x) || x < 1 || x > 100000 || x != std::floor(x)) Usage("bad --frames");
            o.frames = static_cast<int32_t>(x);
            haveFrames = true;
        } else if (a == "--pan") {
            if (!Pair(v, ',', x, y) || std::fabs(x) > 100000 || std::fabs(y) > 100000) Usage("bad --pan (DX,DY)");
            o.panX = static_cast<int32_t>(x);
            o.panY = static_cast<int32_t>(y);
            havePan = true;
        } else if (a == "--png") {
            o.png = v;
        } else {
            Usage("unknown argument " + std::string(a));
        }
    }
    if (o.data.empty() || !o.haveCenter || !haveScale) {
        Usage("--data, --center and --scale are required");
    }
    if (havePan != haveFrames) {
        Usage("--frames and --pan go together");
    }
    return o;
}

std::u16string Utf16(const std::string &s)
{
    std::u16string out;
    for (unsigned char c : s) {
        out.push_back(c);
    }
    return out;
}

// A drawing-coordinate point of an item back in map coordinates: software
// mode rotated offsets from the centre; OpenGL mode (ref x - x, y - ref y).
tagGPOINT ToMap(tagGMAPOBJ *o, int32_t mode, const tagGPOINT &p, const tagGPOINT &ref)
{
    if (mode == 1) {
        return {ref.x - p.x, ref.y + p.y, 0};
    }
    tagGPOINT m{};
    Graph_InverseGDIPointTrans(p.x, p.y, 0, &m, o);
    return m;
}

void PrintItem(const char *list, int32_t a, int32_t b, int32_t level, int32_t index, int32_t count,
               const tagGPOINT &first, const tagGPOINT &last)
{
    std::printf("item %s %d %d %d %d %d %.7f,%.7f %.7f,%.7f\n", list, a, b, level, index, count,
                first.x / kUnitsPerDegree, first.y / kUnitsPerDegree, last.x / kUnitsPerDegree,
                last.y / kUnitsPerDegree);
}

struct Frame {
    int32_t areaTiles = 0;
    tagGAREAOBJ *areas = nullptr;
    int32_t lineTiles = 0;
    tagGLINEOBJ *lines = nullptr;
    int32_t arrowCount = 0;
    tagGARROWOBJ *arrows = nullptr;
    int32_t nameCount = 0;
    tagGPOINTOBJ *names = nullptr;
    int32_t pointCount = 0;
    tagGPOINTOBJ *points = nullptr;
    int32_t blockCount = 0;
    tagGBLOCKGROUP *blocks = nullptr;
};

Frame RunFrame(tagGMAPOBJ *o, int32_t time)
{
    Frame f;
    map_BeginPreDrawMap(o, 0, time);
    f.blockCount = map_GetBlockObject(o, &f.blocks);
    f.areaTiles = map_GetAreaObject(o, &f.areas);
    f.lineTiles = map_GetLineObject(o, &f.lines);
    f.nameCount = map_GetRoadNameObject(o, &f.names);
    f.arrowCount = map_GetArrowObject(o, &f.arrows);
    f.pointCount = map_GetPointObject(o, &f.points);
    map_EndPreDrawMap(o);
    return f;
}

std::string Utf8(const GCHAR *text, int32_t units)
{
    std::vector<GCHAR> buf;
    if (text != nullptr && units > 0) buf.assign(text, text + units);
    buf.push_back(0);
    std::string out(static_cast<size_t>(Gwcstoutf8(nullptr, 0, buf.data())), '\0');
    Gwcstoutf8(out.data(), static_cast<int32_t>(out.size()), buf.data());
    return out;
}

int64_t Characters(const tagGPOINTOBJ *objs, int32_t n)
{
    int64_t c = 0;
    for (int32_t i = 0; i < n; ++i) c += objs[i].nTextLen;
    return c;
}

void Report(tagGMAPOBJ *o, const Options &opt, const Frame &f, int32_t readsBefore)
{
    const tagGRECT &r = o->stMapRect;
    std::printf("frame %d %d scale %d pitch %g maprect %.7f %.7f %.7f %.7f\n", opt.width, opt.height,
                static_cast<int32_t>(o->fScaleValue), static_cast<double>(o->fPitchAngle), r.left / kUnitsPerDegree,
                r.bottom / kUnitsPerDegree, r.right / kUnitsPerDegree, r.top / kUnitsPerDegree);
    int64_t items = 0;
    int64_t points = 0;
    for (int32_t t = 0; t < f.areaTiles; ++t) {
        items += f.areas[t].u16ItemCount;
        for (int32_t i = 0; i < f.areas[t].u16ItemCount; ++i) {
            points += f.areas[t].pstItems[i].nPointCount;
        }
    }
    std::printf("list areas %d %lld %lld\n", f.areaTiles, static_cast<long long>(items), static_cast<long long>(points));
    items = points = 0;
    for (int32_t t = 0; t < f.lineTiles; ++t) {
        items += f.lines[t].u16ItemCount;
        for (int32_t i = 0; i < f.lines[t].u16ItemCount; ++i) {
            points += f.lines[t].pstItems[i].nPointCount;
        }
    }
    std::printf("list lines %d %lld %lld\n", f.lineTiles, static_cast<long long>(items), static_cast<long long>(points));
    std::printf("list arrows 0 %d %d\n", f.arrowCount, f.arrowCount);
    std::printf("list names 0 %d %lld\n", f.nameCount, static_cast<long long>(Characters(f.names, f.nameCount)));
    std::printf("list points 0 %d %lld\n", f.pointCount, static_cast<long long>(Characters(f.points, f.pointCount)));
    items = points = 0;
    for (int32_t g = 0; g < f.blockCount; ++g) {
        items += f.blocks[g].nObjCount;
        for (int32_t i = 0; i < f.blocks[g].nObjCount; ++i) points += f.blocks[g].pstObj[i].nPointCount;
    }
    std::printf("list blocks %d %lld %lld\n", f.blockCount, static_cast<long long>(items), static_cast<long long>(points));
    int32_t meshes = 0;
    int32_t bytes = 0;
    int32_t reads = 0;
    map2ddata_GetCacheStats(&meshes, &bytes, &reads);
    std::printf("cache %d %d %d\n", meshes, bytes, reads - readsBefore);
    if (!opt.items) {
        return;
    }
    for (int32_t t = 0; t < f.areaTiles; ++t) {
        const tagGAREAOBJ &tile = f.areas[t];
        for (int32_t i = 0; i < tile.u16ItemCount; ++i) {
            const tagGAREAITEM &it = tile.pstItems[i];
            if (it.nPointCount <= 0) continue;
            PrintItem("areas", it.u8Style, it.u8Kind, it.u16TriCount, i, it.nPointCount,
                      ToMap(o, opt.mode, it.pstPoints[0], tile.stRefPoint),
                      ToMap(o, opt.mode, it.pstPoints[it.nPointCount - 1], tile.stRefPoint));
        }
    }
    for (int32_t t = 0; t < f.lineTiles; ++t) {
        const tagGLINEOBJ &tile = f.lines[t];
        for (int32_t i = 0; i < tile.u16ItemCount; ++i) {
            const tagGLINEITEM &it = tile.pstItems[i];
            if (it.nPointCount <= 0) continue;
            PrintItem("lines", it.u8Class, it.u8Flags, it.u8Level, it.nLineIndex, it.nPointCount,
                      ToMap(o, opt.mode, it.pstPoints[0], tile.stRefPoint),
                      ToMap(o, opt.mode, it.pstPoints[it.nPointCount - 1], tile.stRefPoint));
        }
    }
    const tagGPOINT centre = {o->nCenterX, o->nCenterY, 0};
    for (int32_t i = 0; i < f.arrowCount; ++i) {
        const tagGARROWOBJ &a = f.arrows[i];
        const tagGPOINT at = ToMap(o, opt.mode, {a.nX, a.nY, 0}, centre);
        PrintItem("arrows", a.u16Angle, 0, a.u8Level, i, 1, at, at);
    }
    // Buildings: kind, height, near (1) and label (2) bits, the area index
    // within its sub-mesh; the outline's points are relative to the centre.
    for (int32_t g = 0; g < f.blockCount; ++g) {
        for (int32_t i = 0; i < f.blocks[g].nObjCount; ++i) {
            const tagGBLOCKOBJ &b = f.blocks[g].pstObj[i];
            if (b.nPointCount == 0) continue;
            PrintItem("blocks", b.ucKind, b.nHeight, (b.bNear != 0 ? 1 : 0) | (b.bLabel != 0 ? 2 : 0),
                      static_cast<int32_t>(b.unArea), static_cast<int32_t>(b.nPointCount),
                      ToMap(o, opt.mode, b.pstPoints[0], centre),
                      ToMap(o, opt.mode, b.pstPoints[b.nPointCount - 1], centre));
        }
    }
    for (int32_t i = 0; i < o->stLabels.nCount; ++i) {
        const tagGPOINTTEXT &l = o->stLabels.astLabels[i];
        const GCHAR *text = l.nTextLen <= 0 ? nullptr : (l.pText != nullptr ? l.pText : l.aszInline);
        std::printf("label %d %d %d %d %.1f,%.1f,%.1f,%.1f %.1f,%.1f,%.1f,%.1f \"%s\"\n", l.u8LabelKind, l.nType,
                    l.s16Priority, l.s16Forced, static_cast<double>(l.afIconRect[0]),
                    static_cast<double>(l.afIconRect[1]), static_cast<double>(l.afIconRect[2]),
                    static_cast<double>(l.afIconRect[3]), static_cast<double>(l.afTextRect[0]),
                    static_cast<double>(l.afTextRect[1]), static_cast<double>(l.afTextRect[2]),
                    static_cast<double>(l.afTextRect[3]), Utf8(text, l.nTextLen).c_str());
    }
}

// ---- PNG -------------------------------------------------------------------------------------

bool WritePng(const std::string &path, const std::vector<uint16_t> &frame, int32_t w, int32_t h)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        return false;
    }
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const uint16_t p = frame[static_cast<size_t>(y) * w + x];
            row[3 * x] = static_cast<uint8_t>(((p >> 11) & 0x1F) * 255 / 31);
            row[3 * x + 1] = static_cast<uint8_t>(((p >> 5) & 0x3F) * 255 / 63);
            row[3 * x + 2] = static_cast<uint8_t>((p & 0x1F) * 255 / 31);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

// A map point on the screen, as an integer pixel.
tagGPOINT Screen(tagGMAPOBJ *o, const tagGPOINT &map)
{
    float sx = -1.0f;
    float sy = -1.0f;
    pub_ConvertCoordEx(map.x, map.y, &sx, &sy, o);
    return {static_cast<int32_t>(std::lround(sx)), static_cast<int32_t>(std::lround(sy)), 0};
}

bool DrawPng(tagGMAPOBJ *o, const Options &opt, const Frame &f)
{
    tagGGIPARAM param{};
    param.eGGIType = GGI_TYPE_SOFTWARE;
    if (GGI_Initialize(&param) != 0) {
        return false;
    }
    const int32_t w = opt.width;
    const int32_t h = opt.height;
    std::vector<uint16_t> frame(static_cast<size_t>(w) * h, 0);
    tagGBITMAP target;
    GGI_DescribeRGB565(&target, frame.data(), w, h);
    tagGGIATTR attr{};
    attr.stClipRect = {0, 0, w, h};
    GGI_SetBitmapAttr(&attr, &target);
    GGI_SetAntialias(0);  // integer screen points, the aliased rasteriser
    GGI_BeginPaint(0, nullptr);
    tagGPOINT land[4] = {{0, 0, 0}, {w, 0, 0}, {w, h, 0}, {0, h, 0}};
    tagGGIPOLYGON background{land, 4, 0, 0, {}, nullptr, 0};
    attr.stPolygon.stFillColor = {238, 236, 230, 255};
    attr.stLine.nWidth = 0;
    GGI_DrawPolygons(&attr, &background, 1);
    std::vector<tagGPOINT> pts;
    // Areas: pale green, with a darker edge.
    attr.stPolygon.stFillColor = {190, 225, 180, 255};
    attr.stLine.stColor = {120, 160, 110, 255};
    attr.stLine.nWidth = 1;
    for (int32_t t = 0; t < f.areaTiles; ++t) {
        for (int32_t i = 0; i < f.areas[t].u16ItemCount; ++i) {
            const tagGAREAITEM &it = f.areas[t].pstItems[i];
            pts.clear();
            for (int32_t k = 0; k < it.nPointCount; ++k) {
                pts.push_back(Screen(o, ToMap(o, opt.mode, it.pstPoints[k], f.areas[t].stRefPoint)));
            }
            if (pts.size() >= 3) {
                tagGGIPOLYGON poly{pts.data(), static_cast<int32_t>(pts.size()), 0, 0, {}, nullptr, 0};
                GGI_DrawPolygons(&attr, &poly, 1);
            }
        }
    }
    // Lines: dark grey, wider for the lower classes.
    for (int32_t t = 0; t < f.lineTiles; ++t) {
        for (int32_t i = 0; i < f.lines[t].u16ItemCount; ++i) {
            const tagGLINEITEM &it = f.lines[t].pstItems[i];
            pts.clear();
            for (int32_t k = 0; k < it.nPointCount; ++k) {
                pts.push_back(Screen(o, ToMap(o, opt.mode, it.pstPoints[k], f.lines[t].stRefPoint)));
            }
            attr.stLine.nWidth = it.u8Class <= 5 ? 3 : (it.u8Class <= 11 ? 2 : 1);
            attr.stLine.stColor = it.u8Class <= 11 ? tagGRGBA{70, 70, 80, 255} : tagGRGBA{150, 140, 120, 255};
            attr.stLine.bBorder = 0;
            tagGGIPOLYLINE line{pts.data(), static_cast<int32_t>(pts.size()), 0};
            GGI_DrawPolylines(&attr, &line, 1);
        }
    }
    // Arrows: a red stroke of 12 pixels from the tail along the arrow's angle
    // (measured on the map, anticlockwise from east; screen y grows down).
    attr.stLine.nWidth = 2;
    attr.stLine.stColor = {210, 30, 30, 255};
    const tagGPOINT centre = {o->nCenterX, o->nCenterY, 0};
    for (int32_t i = 0; i < f.arrowCount; ++i) {
        const tagGARROWOBJ &a = f.arrows[i];
        const tagGPOINT tail = Screen(o, ToMap(o, opt.mode, {a.nX, a.nY, 0}, centre));
        const double rad = (a.u16Angle + o->fMapAngle) * 3.14159265358979323846 / 180.0;
        tagGPOINT seg[2] = {tail, {tail.x + static_cast<int32_t>(std::lround(12 * std::cos(rad))),
                                   tail.y - static_cast<int32_t>(std::lround(12 * std::sin(rad))), 0}};
        tagGGIPOLYLINE line{seg, 2, 0};
        GGI_DrawPolylines(&attr, &line, 1);
    }
    // Labels: the icon rectangle in blue, the text rectangle in red.
    attr.stLine.nWidth = 1;
    for (int32_t i = 0; i < o->stLabels.nCount; ++i) {
        const tagGPOINTTEXT &l = o->stLabels.astLabels[i];
        for (int32_t which = 0; which < 2; ++which) {
            const float *r = which == 0 ? l.afIconRect : l.afTextRect;
            if (r[2] <= r[0] || r[3] <= r[1]) continue;
            attr.stLine.stColor = which == 0 ? tagGRGBA{40, 60, 220, 255} : tagGRGBA{220, 40, 40, 255};
            tagGPOINT box[5] = {{static_cast<int32_t>(r[0]), static_cast<int32_t>(r[1]), 0},
                                {static_cast<int32_t>(r[2]), static_cast<int32_t>(r[1]), 0},
                                {static_cast<int32_t>(r[2]), static_cast<int32_t>(r[3]), 0},
                                {static_cast<int32_t>(r[0]), static_cast<int32_t>(r[3]), 0},
                                {static_cast<int32_t>(r[0]), static_cast<int32_t>(r[1]), 0}};
            tagGGIPOLYLINE line{box, 5, 0};
            GGI_DrawPolylines(&attr, &line, 1);
        }
    }
    GGI_EndPaint(0);
    GGI_DeInitialize();
    return WritePng(opt.png, frame, w, h);
}

}  // namespace

int main(int argc, char **argv)
{
    const Options opt = Parse(argc, argv);
    std::string root = opt.data;
    if (root.back() != '/') {
        root += '/';
    }
    // A data set keeps its map data in data/.
    std::error_code ec;
    if (!std::filesystem::exists(root + "overall/global.dat", ec) &&
        std::filesystem::exists(root + "data/overall/global.dat", ec)) {
        root += "data/";
    }
    tagGINITPATHS paths{};
    const std::u16string root16 = Utf16(root);
    if (root16.size() >= GMAX_PATH) {
        Usage("--data path too long");
    }
    std::memcpy(paths.szPath[0], root16.c_str(), (root16.size() + 1) * sizeof(GCHAR));
    paths.alLoaderParam[3] = 1;
    if (dbl_Init(DBL_BIT_MAP | DBL_BIT_3D, &paths) != 0) {
        std::fprintf(stderr, "scene-dump: no map data in %s\n", opt.data.c_str());
        return 1;
    }
    if (pub_Init() != 1 || map_Init() != 0 || g_pstMapParams->apMapHandle[0] == nullptr) {
        std::fprintf(stderr, "scene-dump: the map scene did not start\n");
        dbl_Uninit(DBL_BIT_MAP | DBL_BIT_3D);
        return 1;
    }
    map_SetParam(GMAP_PARAM_RENDER_MODE, opt.mode);
    void *object = nullptr;
    pub_CreateMapObj(opt.width, opt.height, GSCENE_VIEW_MAIN, &object);
    auto *o = static_cast<tagGMAPOBJ *>(object);
    float units = 0.0f;
    pub_GetMapScale(static_cast<float>(opt.scale), &units);
    pub_MoveMap(o, static_cast<int32_t>(std::lround(opt.lon * kUnitsPerDegree)),
                static_cast<int32_t>(std::lround(opt.lat * kUnitsPerDegree)));
    pub_SclaleMap(o, units);
    pub_RotateMap(o, static_cast<float>(opt.rotation));
    pub_PitchMap(o, static_cast<float>(opt.pitch));
    Frame last;
    for (int32_t k = 0; k < opt.frames; ++k) {
        if (k > 0) {
            pub_SrcMoveMap(o, o->fScreenCenterX + static_cast<float>(opt.panX),
                           o->fScreenCenterY + static_cast<float>(opt.panY));
        }
        int32_t reads = 0;
        map2ddata_GetCacheStats(nullptr, nullptr, &reads);
        last = RunFrame(o, 40 * k);
        Report(o, opt, last, reads);
    }
    int status = 0;
    if (!opt.png.empty() && !DrawPng(o, opt, last)) {
        std::fprintf(stderr, "scene-dump: cannot write %s\n", opt.png.c_str());
        status = 1;
    }
    pub_ReleaseMapObj(o);
    map_Uninit();
    pub_Uninit();
    dbl_Uninit(DBL_BIT_MAP | DBL_BIT_3D);
    return status;
}
