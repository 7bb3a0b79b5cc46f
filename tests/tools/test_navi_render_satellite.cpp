// Satellite tiles under real frames of the sample city. No view type draws
// the satellite layer, so the suite draws it itself: a north-up frame of the
// sample city is drawn through the frame writer (software and OpenGL ES
// backends) at scale levels 9-12; the tiles of the frame's satellite level are rendered from
// the sample GeoJSON's roads (the satellite writer: cairo into spherical
// Mercator tiles, written as index and picture files) and drawn by the layer
// for the same map object into a frame of their own. The expectations stay
// independent of the drawing code:
//   - the tiles cover the whole frame (no pixel left as it was);
//   - points along the roads the map database's reader lists for the frame,
//     placed through the frame's printed bounds, have a tile road pixel
//     within 2 px, and a drawn vector road pixel within 2 px (a check that
//     the placement is the frame's);
//   - tile road pixels are a minority of the frame (the check is not met by
//     a frame full of road).
// The tiles under the vector frame (tiles where the frame shows its
// background) and the tiles alone are written as PNG files to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/graphics/ggi_contract.h"
#include "Engine/map/scene_services.h"
#include "Engine/map/view/mapsatel.h"
#include "tests/tools/city_frames.h"
#include "tools/satellite/satwriter.h"

using namespace city_frames;
namespace sw = navi::satwriter;

namespace {

// Small frames: the sanitizer build draws them and the tiles under them.
constexpr int32_t kWidth = 400;
constexpr int32_t kHeight = 300;
// Distance (pixels) within which a road point must find road.
constexpr double kReach = 2.0;
// Kept off the frame's edges, where a road may leave the frame.
constexpr double kMargin = 4.0;
// Points along a road every this many pixels.
constexpr double kStep = 3.0;
// A tile pixel is road when a channel lies this far from the tile background
// (a 3-pixel road averaged over a shrunk block keeps a good part of its light).
constexpr int kRoadContrast = 24;
// The control's shift of the road points (pixels, right and down).
constexpr double kShift = 5.0;
// The target's colour before the tiles are drawn.
constexpr uint16_t kUnset = 0xF81F;

uint32_t Rgb(uint16_t p)
{
    const std::vector<uint8_t> rgb = fw::rgbFromRgb565(std::span<const uint16_t>(&p, 1));
    return (uint32_t{rgb[0]} << 16) | (uint32_t{rgb[1]} << 8) | rgb[2];
}

// The roads of the GeoJSON whose bounds come within margin degrees of the box.
sw::Roads RoadsNear(const sw::Roads &all, const fw::Bounds &b, double margin)
{
    sw::Roads out;
    for (const auto &line : all.lines) {
        double w = 1e9, e = -1e9, s = 1e9, n = -1e9;
        for (const auto &[lon, lat] : line) {
            w = std::min(w, lon);
            e = std::max(e, lon);
            s = std::min(s, lat);
            n = std::max(n, lat);
        }
        if (e >= b.west - margin && w <= b.east + margin && n >= b.south - margin && s <= b.north + margin) {
            out.lines.push_back(line);
        }
    }
    return out;
}

// The tiles of level over the box with one tile more on every side.
std::vector<sw::Tile> TilesOver(const sw::Roads &roads, const fw::Bounds &b, int32_t level)
{
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    sw::mercatorTile(b.west, b.north, level, x0, y0);
    sw::mercatorTile(b.east, b.south, level, x1, y1);
    std::vector<sw::Tile> tiles;
    for (int64_t y = y0 - 1; y <= y1 + 1; ++y) {
        for (int64_t x = x0 - 1; x <= x1 + 1; ++x) {
            tiles.push_back({x, y, sw::renderTile(roads, level, x, y)});
        }
    }
    return tiles;
}

// A mask of the frame's pixels with an own test, and the distance check on it.
struct Mask {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> bits;
    bool At(int32_t x, int32_t y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height && bits[static_cast<size_t>(y) * width + x] != 0;
    }
    // Some set pixel's centre within reach of (x, y).
    bool Near(double x, double y, double reach) const
    {
        const auto r = static_cast<int32_t>(std::ceil(reach)) + 1;
        const auto cx = static_cast<int32_t>(std::floor(x)), cy = static_cast<int32_t>(std::floor(y));
        for (int32_t j = cy - r; j <= cy + r; ++j) {
            for (int32_t i = cx - r; i <= cx + r; ++i) {
                const double dx = i + 0.5 - x, dy = j + 0.5 - y;
                if (dx * dx + dy * dy <= reach * reach && At(i, j)) {
                    return true;
                }
            }
        }
        return false;
    }
    double Share() const
    {
        return static_cast<double>(std::count(bits.begin(), bits.end(), 1)) / static_cast<double>(bits.size());
    }
};

struct Result {
    int32_t points = 0;
    int32_t tileMisses = 0;
    int32_t vectorMisses = 0;
    int32_t shiftedMisses = 0;   // the points moved by kShift both ways (a control)
    double worstTile = 0;   // the largest distance to tile road of a missed point (up to 6 px)
};

// The distance (up to limit) from (x, y) to the mask's nearest pixel centre.
double Distance(const Mask &m, double x, double y, double limit)
{
    for (double r = 0.5; r <= limit; r += 0.25) {
        if (m.Near(x, y, r)) {
            return r;
        }
    }
    return limit;
}

struct Case {
    fw::Backend backend;
    int32_t level;
};

class SatelliteFrames : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        ASSERT_TRUE(sw::readRoads(NAVI_SOURCE_DIR "/data/osm/gothenburg-west-roads.geojson.gz", roads_, &error))
            << error;
    }
    void SetUp() override
    {
        dir_ = ::testing::TempDir() + "satellite_frames_" + Name(GetParam().backend) + "_" +
               std::to_string(GetParam().level) + "/";
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    static sw::Roads roads_;
    std::string dir_;
};
sw::Roads SatelliteFrames::roads_;

TEST_P(SatelliteFrames, TileRoadsMeetTheVectorRoads)
{
    const fw::Backend backend = GetParam().backend;
    const int32_t level = GetParam().level;
    const int32_t z = MAPSATEL_LevelOfScale(level);
    ASSERT_GE(z, 14);

    const fw::StartSettings start = StartAtCentre(backend, kWidth, kHeight);
    fw::Session session;
    std::string why;
    if (!session.open(NAVI_DATA, start, &why)) {
        if (backend == fw::Backend::Gl && Unopened(why) == Outcome::NoEgl) {
            GTEST_SKIP() << why;
        }
        FAIL() << why;
    }
    Frame f;
    ASSERT_TRUE(DrawLevel(session, start, level, &f, &why)) << why;
    ASSERT_EQ(f.info.lScaleLevel, level);
    ASSERT_FALSE(f.roads.empty());

    // The tiles of the frame's satellite level, written as the layer reads them.
    const sw::Roads near = RoadsNear(roads_, f.bounds, 0.01);
    const std::vector<sw::Tile> tiles = TilesOver(near, f.bounds, z);
    int32_t firstRow = 0, lastRow = 0, firstCol = 0, lastCol = 0;
    ASSERT_TRUE(sw::coveringRange(tiles, firstRow, lastRow, firstCol, lastCol));
    ASSERT_TRUE(sw::saveLevel(dir_, z, sw::buildLevel(z, firstRow, lastRow, firstCol, lastCol, tiles)));
    const std::u16string units(dir_.begin(), dir_.end());
    MAPSATEL_SetResPath(reinterpret_cast<const GCHAR *>(units.c_str()));

    // The layer draws the tiles for the frame's map object into a frame of
    // their own: a buffer of the test's under the software backend, a pass
    // of the engine's (read back as the frame is) under OpenGL ES.
    std::vector<uint16_t> pixels(static_cast<size_t>(kWidth) * kHeight, kUnset);
    tagGBITMAP target{};
    GGI_DescribeRGB565(&target, pixels.data(), kWidth, kHeight);
    tagGMAPOBJINFO info{};
    ASSERT_EQ(MEK_GRA_GetMapObjInfo(session.view(), &info), 0);
    ASSERT_EQ(MAPSATEL_SetView(session.view(), &info, &target), 1) << "a north-up frame is flat and upright";
    const bool gl = backend == fw::Backend::Gl;
    if (gl) {
        const tagGRGBA unset = {255, 0, 255, 255};   // kUnset once read back
        GGI_BeginPaint(0, &unset);
        // The main view's viewport, as the painter sets it for the frame.
        const tagGRECT viewport = {0, 0, kWidth, kHeight};
        GGI_SetViewPort(&viewport);
    }
    ASSERT_EQ(MAPSATEL_DrawSatelliteFor(session.view(), &info, level, gl ? nullptr : &target), 0);
    int32_t cached = 0;
    MAPSATEL_GetCache(&cached);
    if (gl) {
        GGI_EndPaint(0);
        std::vector<uint8_t> rgb;
        ASSERT_TRUE(session.read(&rgb, &why)) << why;
        for (size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = static_cast<uint16_t>(((rgb[3 * i] >> 3) << 11) | ((rgb[3 * i + 1] >> 2) << 5) |
                                              (rgb[3 * i + 2] >> 3));
        }
    }
    MAPSATEL_SetResPath(nullptr);
    EXPECT_GT(cached, 0);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), kUnset), 0) << "pixels the tiles leave uncovered";

    // Road masks: tile road by contrast to the tile background; vector road
    // as anything but the frame's most common colour (its background).
    const sw::RenderStyle style;
    const uint32_t tileGround = (uint32_t{style.background[0]} << 16) | (uint32_t{style.background[1]} << 8) |
                                style.background[2];
    Mask tileRoad{kWidth, kHeight, std::vector<uint8_t>(pixels.size())};
    for (size_t i = 0; i < pixels.size(); ++i) {
        tileRoad.bits[i] = ColourDistance(Rgb(pixels[i]), tileGround) >= kRoadContrast ? 1 : 0;
    }
    std::map<uint32_t, int64_t> counts;
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            ++counts[f.At(x, y)];
        }
    }
    const uint32_t ground =
        std::max_element(counts.begin(), counts.end(), [](auto &a, auto &b) { return a.second < b.second; })->first;
    Mask vectorRoad{kWidth, kHeight, std::vector<uint8_t>(pixels.size())};
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            vectorRoad.bits[static_cast<size_t>(y) * kWidth + x] = f.At(x, y) != ground ? 1 : 0;
        }
    }

    // Points along the roads the frame shows.
    Result r;
    for (const Road &road : f.roads) {
        for (size_t k = 1; k < road.shown.size(); ++k) {
            const double x0 = f.X(road.shown[k - 1]), y0 = f.Y(road.shown[k - 1]);
            const double x1 = f.X(road.shown[k]), y1 = f.Y(road.shown[k]);
            const double length = std::hypot(x1 - x0, y1 - y0);
            const auto steps = static_cast<int32_t>(length / kStep);
            for (int32_t s = 0; s <= steps; ++s) {
                const double t = steps > 0 ? static_cast<double>(s) / steps : 0.0;
                const double x = x0 + (x1 - x0) * t, y = y0 + (y1 - y0) * t;
                if (!f.Inside(x, y, kMargin)) {
                    continue;
                }
                ++r.points;
                if (!tileRoad.Near(x, y, kReach)) {
                    ++r.tileMisses;
                    r.worstTile = std::max(r.worstTile, Distance(tileRoad, x, y, 6.0));
                }
                r.vectorMisses += vectorRoad.Near(x, y, kReach) ? 0 : 1;
                r.shiftedMisses += tileRoad.Near(x + kShift, y + kShift, kReach) ? 0 : 1;
            }
        }
    }
    std::printf("satellite-frame %s L%d (tile level %d): %d road points, %d without tile road within %.0f px "
                "(worst %.2f px), %d without vector road, %d when shifted by %.0f px, tile road share %.3f\n",
                Name(backend), level, z, r.points, r.tileMisses, kReach, r.worstTile, r.vectorMisses, r.shiftedMisses,
                kShift, tileRoad.Share());
    EXPECT_GT(r.points, 200);
    EXPECT_EQ(r.tileMisses, 0) << "road points without tile road within 2 px; worst " << r.worstTile << " px";
    // The placement through the printed bounds is the frame's own.
    EXPECT_LE(r.vectorMisses, r.points / 100);
    // The check tells a misplacement of a few pixels.
    EXPECT_GE(r.shiftedMisses, r.points / 5) << "the points moved by " << kShift << " px still meet tile road";
    EXPECT_LT(tileRoad.Share(), 0.4);
    EXPECT_GT(tileRoad.Share(), 0.01);

    // The tiles under the vector frame, to look at.
    std::vector<uint8_t> under = f.rgb;
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (vectorRoad.bits[i] == 0) {
            const uint32_t c = Rgb(pixels[i]);
            under[3 * i] = static_cast<uint8_t>(c >> 16);
            under[3 * i + 1] = static_cast<uint8_t>(c >> 8);
            under[3 * i + 2] = static_cast<uint8_t>(c);
        }
    }
    std::filesystem::create_directories(NAVI_SATELLITE_OUT_DIR);
    const std::string out =
        std::string(NAVI_SATELLITE_OUT_DIR) + "/satellite-" + Name(backend) + "-L" + std::to_string(level);
    EXPECT_TRUE(fw::writeRgbPng(out + ".png", kWidth, kHeight, under, &why)) << why;
    EXPECT_TRUE(fw::writeRgbPng(out + "-tiles.png", kWidth, kHeight, fw::rgbFromRgb565(pixels), &why)) << why;
}

INSTANTIATE_TEST_SUITE_P(Levels, SatelliteFrames,
                         ::testing::Values(Case{fw::Backend::Soft, 9}, Case{fw::Backend::Soft, 10},
                                           Case{fw::Backend::Soft, 11}, Case{fw::Backend::Soft, 12},
                                           Case{fw::Backend::Gl, 9}, Case{fw::Backend::Gl, 10},
                                           Case{fw::Backend::Gl, 11}, Case{fw::Backend::Gl, 12}),
                         [](const ::testing::TestParamInfo<Case> &i) {
                             return std::string(Name(i.param.backend)) + "_L" + std::to_string(i.param.level);
                         });

}  // namespace
