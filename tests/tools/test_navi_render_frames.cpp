// Real frames of the sample city: the frame writer (the library navi-render
// draws with) on the real map view, its drawers and theme, at scale levels
// 13, 10, 7 and 5, through both backends (OpenGL ES on a headless EGL
// context, and the software backend). The expectations are independent of
// the drawing: road colours come from the theme writer's table, the roads
// and areas from the map database's own reader, and their places on the
// frame from the bounds the frame writer prints. The reference frames of
// navi-render (golden/, NAVI_UPDATE_GOLDEN=1 rewrites them) are regression
// checks on top of these.
#include <gtest/gtest.h>

#include <png.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Engine/data/dbl_loaders.h"
#include "Engine/data/m2dl_loader.h"
#include "Engine/data/m2dl_types.h"
#include "Engine/data/roadcodes.h"
#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/middle/vmmid_types.h"
#include "Engine/map/module/map2ddata.h"
#include "tests/tools/framewriter_fixture.h"
#include "tools/framewriter/framewriter.h"
#include "tools/theme/themewriter.h"

namespace fw = navi::framewriter;
namespace tw = navi::themewriter;
namespace rc = navi::roadcodes;
using namespace framewriter_test;

namespace {

// A centre in the middle of the sample city's streets (WGS84, millionths of a degree).
constexpr int32_t kCentreX = 11961500;
constexpr int32_t kCentreY = 57700600;
constexpr double kUnitsPerDegree = 1e6;
constexpr int kLevels[] = {13, 10, 7, 5};

// ---- Colours -----------------------------------------------------------------------------

// A colour as the RGB565 frame holds it, spread back to 8 bits per channel
// (the frame writer's read-back).
uint32_t AsStored(const tw::Rgba &c)
{
    const uint16_t p = static_cast<uint16_t>(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
    const std::vector<uint8_t> rgb = fw::rgbFromRgb565(std::span<const uint16_t>(&p, 1));
    return (uint32_t{rgb[0]} << 16) | (uint32_t{rgb[1]} << 8) | rgb[2];
}

// Theme rows of roads: one key per road class, the line-flag styles
// (dashed kinds, tunnels) and the highlighted road under the centre.
std::vector<int32_t> RoadKeys()
{
    std::vector<int32_t> keys;
    for (int32_t c = tw::kFirstStyledClass; c <= tw::kLastStyledClass; ++c) {
        keys.push_back(tw::roadClassKey(c));
    }
    for (int32_t key : {46, 47, 48, 49, 50, 51, 76, 77}) {
        keys.push_back(key);
    }
    return keys;
}

// The fill and border colours of keys in the frame's theme set (theme 0,
// day or night) at a level, as stored in the frame.
std::set<uint32_t> KeyColours(const std::vector<int32_t> &keys, bool night, int32_t level)
{
    std::set<uint32_t> out;
    for (int32_t key : keys) {
        for (int32_t slot = 0; slot < 2; ++slot) {
            out.insert(AsStored(tw::styledColour(0, night, key, slot, level)));
        }
    }
    return out;
}

std::set<uint32_t> RoadColours(bool night, int32_t level) { return KeyColours(RoadKeys(), night, level); }
// Background of the coarse and of the detailed levels.
std::set<uint32_t> BackgroundColours(bool night, int32_t level) { return KeyColours({2, 5}, night, level); }
// Text of road names and labels (the fill slot only: the outline is white,
// as some road fills are).
std::set<uint32_t> TextColours(bool night, int32_t level)
{
    // Road names take the rows of their class + 30 (classes 101-112), 143
    // (the extra classes), class + 66 (the virtual lines 50-52) or 68.
    std::set<uint32_t> out;
    std::vector<int32_t> keys = {143, 116, 117, 118, 68};
    for (int32_t key = 131; key <= 142; ++key) {
        keys.push_back(key);
    }
    for (int32_t key : keys) {
        out.insert(AsStored(tw::styledColour(0, night, key, 0, level)));
    }
    return out;
}

// ---- Frames ------------------------------------------------------------------------------

struct Road {
    std::vector<tagGPOINT> pts;
    uint8_t lineClass = 0;
    bool named = false;
};
struct Area {
    std::vector<tagGPOINT> pts;
    std::vector<uint16_t> triangles;
};

struct Frame {
    int32_t width = 0;
    int32_t height = 0;
    bool night = false;
    int32_t level = 0;
    std::vector<uint8_t> rgb;
    fw::Bounds bounds;
    tagGMAPVIEWINFO info{};
    int32_t scaleClass = 0;
    std::vector<Road> roads;  // shown at the frame's scale class, over the frame's ground
    std::vector<Area> areas;

    uint32_t At(int32_t x, int32_t y) const
    {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
        return (uint32_t{rgb[i]} << 16) | (uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
    }
    // A ground point on the frame (pixels, continuous; north-up flat view).
    double X(const tagGPOINT &p) const
    {
        return (p.x / kUnitsPerDegree - bounds.west) / (bounds.east - bounds.west) * width;
    }
    double Y(const tagGPOINT &p) const
    {
        return (bounds.north - p.y / kUnitsPerDegree) / (bounds.north - bounds.south) * height;
    }
    bool Inside(double x, double y, double margin) const
    {
        return x >= margin && y >= margin && x < width - margin && y < height - margin;
    }
};

// The first data level's nibble of a road or area point list (its display level).
uint8_t FirstNibble(const uint8_t *nibbles, uint32_t count)
{
    return nibbles != nullptr && count >= 2 ? static_cast<uint8_t>(nibbles[0] >> 4) : 0;
}

// The roads and areas that the map database's reader lists for the frame's
// ground at its scale value, kept when the scene shows them at the frame's
// scale class. The engine's data layer is open while the session runs.
void DecodeGround(Frame *f)
{
    const tagGRECT rect = {static_cast<int32_t>(f->bounds.west * kUnitsPerDegree),
                           static_cast<int32_t>(f->bounds.north * kUnitsPerDegree),
                           static_cast<int32_t>(f->bounds.east * kUnitsPerDegree),
                           static_cast<int32_t>(f->bounds.south * kUnitsPerDegree)};
    const auto scale = static_cast<int32_t>(f->info.fScaleValue);
    f->scaleClass = map2ddata_GetScaleClass(scale);
    void *handle = m2dl_CreateAssociationID();
    std::vector<tagGVAEOBJECTID> keys(256);
    const int32_t n = m2dl_GetMeshIDListByRect(scale, &rect, static_cast<int32_t>(keys.size()), keys.data());
    for (int32_t k = 0; k < n; ++k) {
        tagGMESHREQUEST request{handle, 0xDF, 1, keys[static_cast<size_t>(k)], {}};
        tagGMESHDATA mesh{};
        if (m2dl_GetMeshData(&request, &mesh) != 0) {
            continue;
        }
        for (uint32_t i = 0; i < mesh.unRoadCount; ++i) {
            const tagGMESHLINE &l = mesh.pstRoads[i];
            if (!rc::sceneShownAt(FirstNibble(l.pucNibbles, l.usCount), f->scaleClass) || l.usCount < 2) {
                continue;
            }
            Road r;
            const auto *pts = static_cast<const tagGPOINT *>(l.pPoints);
            r.pts.assign(pts, pts + l.usCount);
            r.lineClass = l.ucClass;
            r.named = l.pszName != nullptr && l.pszName[0] != 0;
            f->roads.push_back(std::move(r));
        }
        for (uint32_t i = 0; i < mesh.unAreaCount; ++i) {
            const tagGMESHAREA &a = mesh.pstAreas[i];
            if (!rc::sceneShownAt(FirstNibble(a.pucNibbles, a.unCount), f->scaleClass) || a.pstTriangles == nullptr ||
                a.pstTriangles[0].pIndexes == nullptr) {
                continue;
            }
            Area area;
            const auto *pts = static_cast<const tagGPOINT *>(a.pPoints);
            area.pts.assign(pts, pts + a.unCount);
            const tagGMESHTRIANGLES &t = a.pstTriangles[0];
            for (uint32_t v = 0; v < 3u * t.usCount; ++v) {
                area.triangles.push_back(t.usWidth == 1 ? static_cast<const uint16_t *>(t.pIndexes)[v]
                                                        : static_cast<const uint8_t *>(t.pIndexes)[v]);
            }
            f->areas.push_back(std::move(area));
        }
        m2dl_Free(&mesh);
    }
    m2dl_ReleaseAssociationID(handle);
}

enum class Outcome { Drawn, NoEgl, Failed };

// One north-up frame of the sample city through the frame writer, with the
// ground it shows decoded while the engine runs.
Outcome Draw(fw::Backend backend, bool night, int32_t level, int32_t width, int32_t height, Frame *f,
             std::string *why)
{
    fw::StartSettings start;
    start.width = width;
    start.height = height;
    start.backend = backend;
    start.night = night;
    start.carX = kCentreX;
    start.carY = kCentreY;
    fw::Session session;
    if (!session.open(NAVI_DATA, start, why)) {
        return why->rfind("no EGL context", 0) == 0 ? Outcome::NoEgl : Outcome::Failed;
    }
    fw::ViewSettings view;
    view.level = level;
    if (!session.setView(view, why) || !session.draw(why) || !session.read(&f->rgb, why) ||
        !session.bounds(&f->bounds, why)) {
        return Outcome::Failed;
    }
    if (VMBL_GetMapViewInfo(session.view(), &f->info) != 0) {
        *why = "the view's state cannot be read";
        return Outcome::Failed;
    }
    f->width = width;
    f->height = height;
    f->night = night;
    f->level = level;
    DecodeGround(f);
    return Outcome::Drawn;
}

const char *Name(fw::Backend b) { return b == fw::Backend::Gl ? "gl" : "soft"; }

// Frames drawn once per process: (backend, level) at 1200 x 720, by day.
constexpr int32_t kWidth = 1200;
constexpr int32_t kHeight = 720;

const Frame *Cached(fw::Backend backend, int32_t level, std::string *skip)
{
    struct Entry {
        Outcome outcome = Outcome::Failed;
        std::string why;
        Frame frame;
    };
    static std::map<std::pair<int, int>, Entry> cache;
    const auto key = std::make_pair(static_cast<int>(backend), level);
    auto it = cache.find(key);
    if (it == cache.end()) {
        Entry e;
        e.outcome = Draw(backend, false, level, kWidth, kHeight, &e.frame, &e.why);
        it = cache.emplace(key, std::move(e)).first;
    }
    const Entry &e = it->second;
    if (e.outcome == Outcome::NoEgl) {
        *skip = e.why;
        return nullptr;
    }
    EXPECT_EQ(e.outcome, Outcome::Drawn) << Name(backend) << " level " << level << ": " << e.why;
    return e.outcome == Outcome::Drawn ? &e.frame : nullptr;
}

// The view stands where it was asked to: the car's point at the centre, the
// level's scale, north up and flat.
void ExpectPlaced(const Frame &f)
{
    EXPECT_EQ(f.info.lScaleLevel, f.level) << "scale value " << f.info.fScaleValue;
    EXPECT_NEAR(f.info.stCenter.x, kCentreX, 20);
    EXPECT_NEAR(f.info.stCenter.y, kCentreY, 20);
    EXPECT_NEAR(f.info.fMapAngle, 0.0f, 0.01f);
    const double midLon = (f.bounds.west + f.bounds.east) / 2;
    const double midLat = (f.bounds.south + f.bounds.north) / 2;
    EXPECT_NEAR(midLon, kCentreX / kUnitsPerDegree, (f.bounds.east - f.bounds.west) / f.width * 2);
    EXPECT_NEAR(midLat, kCentreY / kUnitsPerDegree, (f.bounds.north - f.bounds.south) / f.height * 2);
}

// The largest channel difference of two colours.
int ColourDistance(uint32_t a, uint32_t b)
{
    int d = 0;
    for (int shift : {16, 8, 0}) {
        d = std::max(d, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    }
    return d;
}

int NearestDistance(uint32_t c, const std::set<uint32_t> &colours)
{
    int best = 256;
    for (uint32_t k : colours) {
        best = std::min(best, ColourDistance(c, k));
    }
    return best;
}

// Pixels nearer to a road fill or border colour of the frame's theme set than
// to its background: a smoothed edge counts on the side it is closer to, so
// that frames of either backend (each smoothing its own way) compare.
std::vector<uint8_t> RoadMask(const Frame &f)
{
    const std::set<uint32_t> roads = RoadColours(f.night, f.level);
    const std::set<uint32_t> background = BackgroundColours(f.night, f.level);
    std::vector<uint8_t> mask(static_cast<size_t>(f.width) * static_cast<size_t>(f.height), 0);
    std::map<uint32_t, uint8_t> seen;
    for (int32_t y = 0; y < f.height; ++y) {
        for (int32_t x = 0; x < f.width; ++x) {
            const uint32_t c = f.At(x, y);
            auto it = seen.find(c);
            if (it == seen.end()) {
                const int road = NearestDistance(c, roads);
                it = seen.emplace(c, road <= 48 && road < NearestDistance(c, background) ? 1 : 0).first;
            }
            mask[static_cast<size_t>(y) * static_cast<size_t>(f.width) + static_cast<size_t>(x)] = it->second;
        }
    }
    return mask;
}

bool MaskNear(const std::vector<uint8_t> &mask, const Frame &f, int32_t x, int32_t y, int32_t radius)
{
    for (int32_t dy = -radius; dy <= radius; ++dy) {
        for (int32_t dx = -radius; dx <= radius; ++dx) {
            const int32_t px = x + dx, py = y + dy;
            if (px >= 0 && py >= 0 && px < f.width && py < f.height &&
                mask[static_cast<size_t>(py) * static_cast<size_t>(f.width) + static_cast<size_t>(px)] != 0) {
                return true;
            }
        }
    }
    return false;
}

// One point per named road: the middle of its longest piece that lies on the
// frame (6 pixels off its edges) and is at least 6 pixels long; the roads
// with the longest pieces first, at most count of them.
std::vector<std::pair<double, double>> NamedRoadPoints(const Frame &f, size_t count)
{
    std::vector<std::pair<double, std::pair<double, double>>> best;
    for (const Road &r : f.roads) {
        if (!r.named) {
            continue;
        }
        double longest = 0;
        std::pair<double, double> at;
        for (size_t i = 1; i < r.pts.size(); ++i) {
            const double x0 = f.X(r.pts[i - 1]), y0 = f.Y(r.pts[i - 1]);
            const double x1 = f.X(r.pts[i]), y1 = f.Y(r.pts[i]);
            const double len = std::hypot(x1 - x0, y1 - y0);
            if (len >= 6 && len > longest && f.Inside(x0, y0, 6) && f.Inside(x1, y1, 6)) {
                longest = len;
                at = {(x0 + x1) / 2, (y0 + y1) / 2};
            }
        }
        if (longest > 0) {
            best.push_back({longest, at});
        }
    }
    std::sort(best.begin(), best.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    std::vector<std::pair<double, double>> out;
    for (size_t i = 0; i < best.size() && i < count; ++i) {
        out.push_back(best[i].second);
    }
    return out;
}

// ---- Independent expectations ------------------------------------------------------------

class FramesOfTheSampleCity : public ::testing::TestWithParam<fw::Backend> {};

// Each level's frame stands where asked, and shows roads (in the theme's road
// colours), areas (not the background at points inside them) and road names
// (pixels in the label text colour).
TEST_P(FramesOfTheSampleCity, RoadsAreasAndRoadNamesAreDrawn)
{
    for (int32_t level : kLevels) {
        SCOPED_TRACE(std::string(Name(GetParam())) + " level " + std::to_string(level));
        std::string skip;
        const Frame *f = Cached(GetParam(), level, &skip);
        if (!skip.empty()) {
            GTEST_SKIP() << "no EGL display for gl: " << skip;
        }
        if (f == nullptr) {
            continue;
        }
        ExpectPlaced(*f);
        const std::vector<uint8_t> mask = RoadMask(*f);
        const auto roadPixels = std::count(mask.begin(), mask.end(), 1);
        EXPECT_GT(roadPixels, f->width * f->height / 500) << "road pixels";

        const std::set<uint32_t> background = BackgroundColours(f->night, f->level);
        int32_t inside = 0, coloured = 0;
        for (const Area &a : f->areas) {
            for (size_t t = 0; t + 2 < a.triangles.size(); t += 3) {
                double x = 0, y = 0;
                for (size_t v = 0; v < 3; ++v) {
                    const size_t k = a.triangles[t + v];
                    ASSERT_LT(k, a.pts.size());
                    x += f->X(a.pts[k]) / 3;
                    y += f->Y(a.pts[k]) / 3;
                }
                if (!f->Inside(x, y, 2)) {
                    continue;
                }
                ++inside;
                const uint32_t c = f->At(static_cast<int32_t>(x), static_cast<int32_t>(y));
                coloured += background.count(c) == 0 && c != 0 ? 1 : 0;
            }
        }
        if (inside > 0) {
            EXPECT_GE(coloured * 10, inside * 8) << coloured << " of " << inside << " area points drawn";
        }
        RecordProperty("areaPoints" + std::to_string(level), inside);

        // Road names at the street levels: the sample city's names fit along
        // their roads only there. Text is smoothed, so a pixel counts when it
        // lies within a few steps of a name colour (and is no road colour).
        if (level >= 10) {
            const std::set<uint32_t> text = TextColours(f->night, f->level);
            const std::set<uint32_t> roads = RoadColours(f->night, f->level);
            auto near = [&](uint32_t c) { return NearestDistance(c, text) <= 12; };
            int32_t textPixels = 0;
            for (int32_t y = 0; y < f->height; ++y) {
                for (int32_t x = 0; x < f->width; ++x) {
                    const uint32_t c = f->At(x, y);
                    textPixels += roads.count(c) == 0 && near(c) ? 1 : 0;
                }
            }
            EXPECT_GE(textPixels, 100) << "pixels of road-name text";
        }
    }
}

// Points along (at most) 50 named roads of the classes the level shows, put
// on the frame with its printed bounds, lie on road pixels within 2 pixels
// in at least 90 % of the cases.
TEST_P(FramesOfTheSampleCity, NamedRoadsLieOnRoadPixels)
{
    for (int32_t level : kLevels) {
        SCOPED_TRACE(std::string(Name(GetParam())) + " level " + std::to_string(level));
        std::string skip;
        const Frame *f = Cached(GetParam(), level, &skip);
        if (!skip.empty()) {
            GTEST_SKIP() << "no EGL display for gl: " << skip;
        }
        if (f == nullptr) {
            continue;
        }
        const std::vector<uint8_t> mask = RoadMask(*f);
        const auto points = NamedRoadPoints(*f, 50);
        // Every level of the sample city shows named roads around its centre
        // (the street level's frame covers a few hundred metres).
        ASSERT_GE(points.size(), level >= 10 ? 20u : 1u) << "named roads on the frame";
        size_t on = 0;
        std::string misses;
        for (const auto &[x, y] : points) {
            if (MaskNear(mask, *f, static_cast<int32_t>(x), static_cast<int32_t>(y), 2)) {
                ++on;
            } else if (misses.size() < 200) {
                misses += " (" + std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)) + ")";
            }
        }
        EXPECT_GE(on * 10, points.size() * 9) << on << " of " << points.size() << " on road pixels; off:" << misses;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, FramesOfTheSampleCity, ::testing::Values(fw::Backend::Soft, fw::Backend::Gl),
                         [](const auto &info) { return std::string(Name(info.param)); });

// The road-pixel masks of the GL and the software frame of one view agree:
// intersection over union at least 0.9, and no shift of -2..2 pixels in
// either direction aligns them better than none (a flipped read-back or a
// half-pixel offset would).
TEST(FramesOfTheSampleCityAcrossBackends, RoadMasksAgreeWithoutAShift)
{
    for (int32_t level : kLevels) {
        SCOPED_TRACE("level " + std::to_string(level));
        std::string skip;
        const Frame *gl = Cached(fw::Backend::Gl, level, &skip);
        if (!skip.empty()) {
            GTEST_SKIP() << "no EGL display for gl: " << skip;
        }
        const Frame *soft = Cached(fw::Backend::Soft, level, &skip);
        if (gl == nullptr || soft == nullptr) {
            continue;
        }
        const std::vector<uint8_t> a = RoadMask(*soft);
        const std::vector<uint8_t> b = RoadMask(*gl);
        auto iou = [&](int32_t sx, int32_t sy) {
            int64_t both = 0, either = 0;
            for (int32_t y = 2; y < kHeight - 2; ++y) {
                for (int32_t x = 2; x < kWidth - 2; ++x) {
                    const uint8_t p = a[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)];
                    const uint8_t q = b[static_cast<size_t>(y + sy) * kWidth + static_cast<size_t>(x + sx)];
                    both += p & q;
                    either += p | q;
                }
            }
            return either > 0 ? static_cast<double>(both) / static_cast<double>(either) : 0.0;
        };
        const double none = iou(0, 0);
        EXPECT_GE(none, 0.9);
        double best = -1;
        std::pair<int32_t, int32_t> at;
        for (int32_t sy = -2; sy <= 2; ++sy) {
            for (int32_t sx = -2; sx <= 2; ++sx) {
                const double v = iou(sx, sy);
                if (v > best) {
                    best = v;
                    at = {sx, sy};
                }
            }
        }
        EXPECT_EQ(at, std::make_pair(0, 0)) << "best intersection over union " << best << ", unshifted " << none;
    }
}

// ---- Reference frames of navi-render ----------------------------------------------------

// The golden tolerance of the graphics suites: a channel may differ by 2, and
// at most 4 pixels by more.
constexpr int kChannelTolerance = 2;
constexpr int kMaxOffPixels = 4;

bool Updating()
{
    const char *update = std::getenv("NAVI_UPDATE_GOLDEN");
    return update != nullptr && std::string(update) == "1";
}

bool ReadRgbPng(const std::string &path, std::vector<uint8_t> *rgb, int *width, int *height)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    rgb->assign(PNG_IMAGE_SIZE(image), 0);
    if (png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return false;
    }
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    return true;
}

std::string ReadText(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// navi-render's own frame of a view, 400 x 240, by day and by night, through
// each backend, against its reference; every reference shows roads in the
// theme's road colours, so that a blank frame cannot become one.
TEST(NaviRenderGoldenFrames, SmallFramesEqualTheirReferences)
{
    struct Case {
        const char *backend;
        int32_t level;
        bool night;
    };
    const Case cases[] = {{"soft", 13, false}, {"soft", 13, true}, {"soft", 10, false}, {"soft", 10, true},
                          {"gl", 13, false},   {"gl", 13, true},   {"gl", 10, false},   {"gl", 10, true}};
    TempFolder dir;
    for (const Case &c : cases) {
        const std::string name = std::string("navi_render_") + c.backend + "_" + std::to_string(c.level) + "_" +
                                 (c.night ? "night" : "day");
        SCOPED_TRACE(name);
        const fs::path out = dir.path() / (name + ".png");
        const fs::path text = dir.path() / "out.txt";
        const std::string cmd = std::string(NAVI_RENDER_EXE) + " --data " + NAVI_DATA +
                                " --center 11.9615,57.7006 --size 400x240 --scale-level " +
                                std::to_string(c.level) + " --backend " + c.backend + (c.night ? " --night" : "") +
                                " --out " + out.string() + " >" + text.string() + " 2>&1";
        const int raw = std::system(cmd.c_str());
        const std::string said = ReadText(text);
        if (std::string(c.backend) == "gl" && said.find("no EGL context for gl") != std::string::npos) {
            GTEST_SKIP() << "no EGL display for gl: " << said;
        }
        ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << said;
        EXPECT_EQ(said.rfind("frame 400 240 bounds ", 0), 0u) << said;
        std::vector<uint8_t> frame;
        int w = 0, h = 0;
        ASSERT_TRUE(ReadRgbPng(out.string(), &frame, &w, &h));
        ASSERT_EQ(w, 400);
        ASSERT_EQ(h, 240);
        const std::set<uint32_t> roads = RoadColours(c.night, c.level);
        int32_t roadPixels = 0;
        for (size_t i = 0; i + 2 < frame.size(); i += 3) {
            roadPixels += roads.count((uint32_t{frame[i]} << 16) | (uint32_t{frame[i + 1]} << 8) | frame[i + 2]);
        }
        EXPECT_GE(roadPixels, 400 * 240 / 500) << "road pixels of the frame";

        const std::string golden = std::string(NAVI_GOLDEN_DIR) + "/" + name + ".png";
        if (Updating()) {
            if (roadPixels >= 400 * 240 / 500) {
                std::string error;
                EXPECT_TRUE(fw::writeRgbPng(golden, w, h, frame, &error)) << error;
            }
            continue;
        }
        fs::create_directories(NAVI_GOLDEN_OUT_DIR);
        const std::string actual = std::string(NAVI_GOLDEN_OUT_DIR) + "/" + name + "-actual.png";
        std::vector<uint8_t> reference;
        int rw = 0, rh = 0;
        if (!ReadRgbPng(golden, &reference, &rw, &rh)) {
            fw::writeRgbPng(actual, w, h, frame, nullptr);
            ADD_FAILURE() << "no reference " << golden << " (NAVI_UPDATE_GOLDEN=1 writes it); the frame is " << actual;
            continue;
        }
        ASSERT_EQ(rw, w);
        ASSERT_EQ(rh, h);
        int off = 0, worst = 0;
        for (size_t i = 0; i < frame.size(); i += 3) {
            int most = 0;
            for (size_t k = 0; k < 3; ++k) {
                most = std::max(most, std::abs(int{frame[i + k]} - int{reference[i + k]}));
            }
            worst = std::max(worst, most);
            off += most > kChannelTolerance ? 1 : 0;
        }
        if (off > kMaxOffPixels) {
            fw::writeRgbPng(actual, w, h, frame, nullptr);
            ADD_FAILURE() << off << " pixels differ by more than " << kChannelTolerance << " (largest " << worst
                          << "); frame " << actual;
        }
    }
}

}  // namespace
