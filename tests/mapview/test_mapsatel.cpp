// Satellite tiles: the Mercator arithmetic against the textbook formulas,
// tiles of index and picture files made by tools/satellite (PNG tiles drawn
// and decoded with cairo: a stand-in of the picture decoders), the 196-tile
// most-recently-used list, levels that never share a tile, and hostile
// files that must draw nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Engine/graphics/ggi/ggi.h"
#include "Engine/map/view/mapsatel.h"
#include "tests/fakes/fake_recorder.h"
#include "tools/satellite/satwriter.h"

namespace sw = navi::satwriter;

// ---- Decoding through the engine's decoders, drawing recorded --------------------------------

namespace {
struct Drawn {
    int32_t mode = 0;
    const tagGBITMAP *bitmap = nullptr;
    tagGFRECT rect{};
};
std::vector<Drawn> s_drawn;
std::vector<const tagGBITMAP *> s_unloaded;
std::vector<uint32_t> s_loadFlags;
std::vector<uint32_t> s_texFlags;
int32_t s_loadIds = 0;
}  // namespace

// The picture decoder: PNG bytes through cairo's reader into a 5-6-5 bitmap
// of the size the engine's decoders give; anything else is undecodable.
tagGBITMAP *GGI_LoadBuffer(const uint8_t *bytes, int32_t length, int32_t id, const tagGPICATTR *attr)
{
    s_loadFlags.push_back(attr != nullptr ? attr->unFlags : 0xFFFFFFFFu);
    s_texFlags.push_back(attr != nullptr ? attr->unTexFlags : 0xFFFFFFFFu);
    s_loadIds += id == -1 ? 0 : 1;
    if (bytes == nullptr || length <= 0) {
        return nullptr;
    }
    int32_t w = 0, h = 0;
    std::vector<uint32_t> argb;
    if (!sw::decodePng(std::vector<uint8_t>(bytes, bytes + length), w, h, argb)) {
        return nullptr;
    }
    auto *b = new tagGBITMAP{};
    b->nID = id;
    b->nWidth = w;
    b->nHeight = h;
    b->nBytesPerPixel = 2;
    b->nPitch = 2 * w;
    b->nBitsPerPixel = 16;
    b->ePixelFormat = GPF_RGB565;
    b->nPixelBytes = 2 * w * h;
    b->pPixels = new uint8_t[static_cast<size_t>(b->nPixelBytes)];
    for (size_t i = 0; i < argb.size(); ++i) {
        const uint32_t p = argb[i];
        const uint16_t v = static_cast<uint16_t>((((p >> 16) & 0xFF) >> 3) << 11 | (((p >> 8) & 0xFF) >> 2) << 5 |
                                                 ((p & 0xFF) >> 3));
        std::memcpy(b->pPixels + 2 * i, &v, 2);
    }
    return b;
}

int32_t GGI_UnLoadBitmap(tagGBITMAP *bitmap, const tagGPICATTR *)
{
    s_unloaded.push_back(bitmap);
    if (bitmap != nullptr) {
        delete[] bitmap->pPixels;
        delete bitmap;
    }
    return 0;
}

int32_t GGI_DrawBitmap(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGFRECT *dst, const tagGRECT *,
                       int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        s_drawn.push_back({attr->eDrawMode, bitmap, dst[i]});
    }
    return 0;
}

// The map object's conversion, scripted: a screen of width x height pixels
// centred on (centerX, centerY) at unitsPerPixel millionths of a degree a
// pixel, optionally turned (degrees) or tilted (the far rows shrunk); points
// off the screen fail as the scene's do.
namespace {
struct ViewScript {
    int32_t centerX = 11961500;
    int32_t centerY = 57700600;
    int32_t width = 800;
    int32_t height = 480;
    double unitsPerPixel = 10.0;
    double turn = 0.0;
    double tilt = 0.0;
    bool fail = false;
};
ViewScript s_view;

void viewProject(double x, double y, double *sx, double *sy)
{
    const double ex = (x - s_view.centerX) / s_view.unitsPerPixel, ny = (y - s_view.centerY) / s_view.unitsPerPixel;
    const double t = s_view.turn * 3.14159265358979323846 / 180.0;
    double dx = ex * std::cos(t) - ny * std::sin(t);
    double dy = -(ex * std::sin(t) + ny * std::cos(t));
    // Tilt: rows above the middle come closer together, as under perspective.
    const double depth = 1.0 + s_view.tilt * (-dy) / s_view.height;
    dx /= depth;
    dy /= depth;
    *sx = s_view.width / 2.0 + dx;
    *sy = s_view.height / 2.0 + dy;
}
}  // namespace

extern "C" int32_t pub_ConvertCoord(void *mapObj, int32_t kind, int32_t *mapX, int32_t *mapY, float *sx, float *sy)
{
    if (mapObj == nullptr || kind != 1 || s_view.fail) {
        return -1;
    }
    double x = 0, y = 0;
    viewProject(*mapX, *mapY, &x, &y);
    if (x < 0 || y < 0 || x >= s_view.width || y >= s_view.height) {
        *sx = *sy = -1.0f;
        return -1;
    }
    *sx = static_cast<float>(x);
    *sy = static_cast<float>(y);
    return 0;
}

namespace {

constexpr double kPi = 3.14159265358979323846;

// The textbook inverse: north-west corner of a tile.
double tileLon(int64_t x, int32_t z) { return static_cast<double>(x) / std::ldexp(1.0, z) * 360.0 - 180.0; }
double tileLat(int64_t y, int32_t z)
{
    const double n = kPi * (1.0 - 2.0 * static_cast<double>(y) / std::ldexp(1.0, z));
    return std::atan(std::sinh(n)) * 180.0 / kPi;
}

uint16_t rgb565(const uint8_t c[3])
{
    return static_cast<uint16_t>(((c[0] >> 3) << 11) | ((c[1] >> 2) << 5) | (c[2] >> 3));
}

// A plain tile picture of one colour (a PNG drawn by the writer).
std::vector<uint8_t> plainTile(uint8_t r, uint8_t g, uint8_t b)
{
    sw::RenderStyle style;
    style.background[0] = r;
    style.background[1] = g;
    style.background[2] = b;
    return sw::renderTile(sw::Roads{}, 0, 0, 0, style);
}

uint16_t firstPixel(const tagGBITMAP *b)
{
    uint16_t p = 0;
    std::memcpy(&p, b->pPixels, sizeof(p));
    return p;
}

class MapSatelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = ::testing::TempDir() + "mapsatel_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        std::u16string units(dir_.begin(), dir_.end());
        MAPSATEL_SetResPath(reinterpret_cast<const GCHAR *>(units.c_str()));
        s_drawn.clear();
        s_unloaded.clear();
        s_loadFlags.clear();
        s_texFlags.clear();
        s_loadIds = 0;
        s_view = ViewScript{};
    }
    // A flat north-up view centred on (x, y) of width x height pixels at 10
    // millionths of a degree a pixel; its map object and state in obj_, info_.
    tagGMAPOBJINFO view(int32_t x, int32_t y, int32_t width, int32_t height)
    {
        s_view = ViewScript{};
        s_view.centerX = x;
        s_view.centerY = y;
        s_view.width = width;
        s_view.height = height;
        tagGMAPOBJINFO info{};
        info.nCenterX = x;
        info.nCenterY = y;
        info.stMapRect = {x - width * 5, y + height * 5, x + width * 5, y - height * 5};
        return info;
    }
    // The view set for MAPSATEL_DrawRangeSatPic.
    void setView(int32_t x, int32_t y, int32_t width, int32_t height)
    {
        const tagGMAPOBJINFO info = view(x, y, width, height);
        ASSERT_EQ(MAPSATEL_SetView(obj_, &info, &target_), 1);
    }
    void *obj_ = &target_;
    tagGBITMAP target_{};
    void TearDown() override
    {
        MAPSATEL_Destroy();
        MAPSATEL_SetResPath(nullptr);
        std::filesystem::remove_all(dir_);
    }
    int32_t cached() const
    {
        int32_t n = 0;
        MAPSATEL_GetCache(&n);
        return n;
    }
    std::string dir_;
};

/* ---- Mercator ------------------------------------------------------------------------------ */

TEST_F(MapSatelTest, MercatorEdgesAndSizes)
{
    // The poles land in the first and last tile row at every level. The
    // pixel row is 0 (the last) up to level 16; from level 17 the seven-digit
    // pi of the false origin leaves the limit latitude 1.5 m short of the
    // map's edge, two pixels at level 18.
    for (int32_t z : {0, 1, 14, 15, 16, 17, 18}) {
        const int64_t last = MAPSATEL_MapSize(z) - 1;
        int64_t px = -1, py = -1, tx = -1, ty = -1;
        MAPSATEL_LatLongToPixels(90.0, 0.0, z, &px, &py);
        MAPSATEL_PixelsToTile(px, py, &tx, &ty);
        EXPECT_EQ(ty, 0) << "latitude 90, level " << z;
        EXPECT_LE(py, z <= 16 ? 0 : 2) << "latitude 90, level " << z;
        MAPSATEL_LatLongToPixels(-90.0, 0.0, z, &px, &py);
        MAPSATEL_PixelsToTile(px, py, &tx, &ty);
        EXPECT_EQ(ty, last / 256) << "latitude -90, level " << z;
        EXPECT_GE(py, z <= 16 ? last : last - 2) << "latitude -90, level " << z;
        MAPSATEL_LatLongToPixels(0.0, 180.0, z, &px, &py);
        EXPECT_EQ(px, last) << "longitude 180, level " << z;
        MAPSATEL_LatLongToPixels(0.0, 200.0, z, &px, &py);
        EXPECT_EQ(px, last) << "longitude past 180, level " << z;
        MAPSATEL_LatLongToPixels(0.0, -180.0, z, &px, &py);
        EXPECT_EQ(px, 0) << "longitude -180, level " << z;
    }
    EXPECT_EQ(MAPSATEL_MapSize(15), 8388608);
    EXPECT_EQ(MAPSATEL_MapSize(0), 256);
    int64_t tx = -1, ty = -1;
    MAPSATEL_PixelsToTile(256, 255, &tx, &ty);
    EXPECT_EQ(tx, 1);
    EXPECT_EQ(ty, 0);
    MAPSATEL_PixelsToTile(8388607, 512, &tx, &ty);
    EXPECT_EQ(tx, 32767);
    EXPECT_EQ(ty, 2);
    int64_t px = 0, py = 0;
    MAPSATEL_TileToPixels(3, 5, &px, &py);
    EXPECT_EQ(px, 768);
    EXPECT_EQ(py, 1280);
    EXPECT_DOUBLE_EQ(MAPSATEL_Clip(5.0, 0.0, 3.0), 3.0);
    EXPECT_DOUBLE_EQ(MAPSATEL_Clip(-5.0, 0.0, 3.0), 0.0);
}

// Points of the sample city against the textbook projection: the engine's
// pi of seven decimals and whole metres move a pixel by less than 2 at level 18.
TEST_F(MapSatelTest, PixelsAgreeWithTheTextbookProjection)
{
    const struct {
        double lat, lon;
    } points[] = {{57.7006, 11.9615}, {57.68, 11.90}, {-33.86, 151.21}, {0.0, 0.0}, {84.0, -170.0}};
    for (int32_t z : {9, 12, 15, 18}) {
        for (const auto &p : points) {
            int64_t px = 0, py = 0;
            MAPSATEL_LatLongToPixels(p.lat, p.lon, z, &px, &py);
            double ex = 0, ey = 0;
            sw::mercatorPixel(p.lon, p.lat, z, ex, ey);
            EXPECT_NEAR(static_cast<double>(px), ex, 2.0) << p.lat << "," << p.lon << " level " << z;
            EXPECT_NEAR(static_cast<double>(py), ey, 2.0) << p.lat << "," << p.lon << " level " << z;
            double lat = 0, lon = 0;
            MAPSATEL_PixelsToLatLong(px, py, z, &lat, &lon);
            const double tolerance = 2.0 * 360.0 / std::ldexp(256.0, z);
            EXPECT_NEAR(lon, p.lon, tolerance);
            EXPECT_NEAR(lat, p.lat, tolerance);
        }
    }
}

// The layer stretches each tile over the rectangle of its corners, in a view
// whose rows are linear in latitude; the Mercator rows inside a tile bend
// away from that by the tile's height times about tan(latitude) x its
// latitude span / 8. Measured at the sample city's and at far northern
// latitudes for every tile level the layer uses: under 1e-4 of the tile's
// height, so even a tile of 1,000 screen pixels is off by 0.1 px at most
// and no tile needs cutting into strips.
TEST_F(MapSatelTest, MercatorRowsAreLinearAcrossOneTile)
{
    for (int32_t z = 14; z <= 18; ++z) {
        for (double lat : {57.7006, 70.0, 80.0}) {
            int64_t tx = 0, ty = 0;
            sw::mercatorTile(11.96, lat, z, tx, ty);
            double worst = 0;
            for (int32_t row = 0; row <= 256; row += 16) {
                double north = 0, south = 0, at = 0, lon = 0;
                MAPSATEL_PixelsToLatLong(tx * 256, ty * 256, z, &north, &lon);
                MAPSATEL_PixelsToLatLong(tx * 256, ty * 256 + 256, z, &south, &lon);
                MAPSATEL_PixelsToLatLong(tx * 256, ty * 256 + row, z, &at, &lon);
                // Where the view puts the row, in tiles from the top; the tile's own place is row / 256.
                const double placed = (north - at) / (north - south);
                worst = std::max(worst, std::fabs(placed - row / 256.0));
            }
            EXPECT_LT(worst, 1e-4) << "level " << z << ", latitude " << lat;
        }
    }
}

TEST_F(MapSatelTest, SatelliteLevelOfEachScaleLevel)
{
    const int32_t expected[15] = {-1, -1, -1, -1, -1, 14, 14, 15, 15, 16, 17, 17, 18, -1, -1};
    for (int32_t s = 0; s < 15; ++s) {
        EXPECT_EQ(MAPSATEL_LevelOfScale(s), expected[s]) << "scale level " << s;
    }
    EXPECT_EQ(MAPSATEL_LevelOfScale(-1), -1);
    EXPECT_EQ(MAPSATEL_LevelOfScale(15), -1);
}

/* ---- Drawing --------------------------------------------------------------------------------- */

// Four tiles of level 15 around the sample city's centre, drawn under a map
// object whose box covers them: each stretched over the screen rectangle of
// its textbook corners, decoded with flags 8192, mip levels and without a
// cache key.
TEST_F(MapSatelTest, TilesAreDrawnAtTheScreenRectanglesOfTheirCorners)
{
    constexpr int32_t z = 15;
    int64_t x0 = 0, y0 = 0;
    sw::mercatorTile(11.9615, 57.7006, z, x0, y0);
    std::vector<sw::Tile> tiles;
    for (int64_t y = y0; y <= y0 + 1; ++y) {
        for (int64_t x = x0; x <= x0 + 1; ++x) {
            const auto r = static_cast<uint8_t>(40 * (x - x0)), g = static_cast<uint8_t>(40 * (y - y0));
            tiles.push_back({x, y, plainTile(r, g, 90)});
        }
    }
    const auto row = static_cast<int32_t>(y0), col = static_cast<int32_t>(x0);
    ASSERT_TRUE(sw::saveLevel(dir_, z, sw::buildLevel(z, row, row + 1, col, col + 1, tiles)));

    const auto micro = [](double d) { return static_cast<int32_t>(d * 1e6); };
    // A screen inside the four tiles, by a twentieth of their width.
    const double w = tileLon(x0, z), e = tileLon(x0 + 2, z), n = tileLat(y0, z), s = tileLat(y0 + 2, z);
    const int32_t cx = micro((w + e) / 2), cy = micro((n + s) / 2);
    tagGMAPOBJINFO info = view(cx, cy, static_cast<int32_t>((e - w) * 0.9e5), static_cast<int32_t>((n - s) * 0.9e5));
    tagGBITMAP target{};
    ASSERT_EQ(MAPSATEL_DrawSatelliteFor(obj_, &info, 7, &target), 0);   // scale level 7 -> level 15
    ASSERT_EQ(s_drawn.size(), 4u);
    for (uint32_t f : s_loadFlags) {
        EXPECT_EQ(f, GMAPSATEL_PICTURE_FLAGS);
    }
    // Mip levels under OpenGL ES: tiles are drawn smaller than they are.
    for (uint32_t f : s_texFlags) {
        EXPECT_EQ(f, GGI_TEX_MIPMAP);
    }
    EXPECT_EQ(s_loadIds, 0);
    size_t k = 0;
    for (int64_t y = y0; y <= y0 + 1; ++y) {
        for (int64_t x = x0; x <= x0 + 1; ++x, ++k) {
            const Drawn &d = s_drawn[k];
            EXPECT_EQ(d.mode, GGI_DRAW_SCALED);
            // 10 millionths of a degree a pixel from the screen's middle.
            const double mx = s_view.width / 2.0, my = s_view.height / 2.0;
            EXPECT_NEAR(d.rect.left, mx + (tileLon(x, z) * 1e6 - cx) / 10, 0.3) << k;
            EXPECT_NEAR(d.rect.right, mx + (tileLon(x + 1, z) * 1e6 - cx) / 10, 0.3) << k;
            EXPECT_NEAR(d.rect.top, my - (tileLat(y, z) * 1e6 - cy) / 10, 0.3) << k;
            EXPECT_NEAR(d.rect.bottom, my - (tileLat(y + 1, z) * 1e6 - cy) / 10, 0.3) << k;
            const uint8_t colour[3] = {static_cast<uint8_t>(40 * (x - x0)), static_cast<uint8_t>(40 * (y - y0)), 90};
            ASSERT_NE(d.bitmap, nullptr);
            EXPECT_EQ(d.bitmap->nWidth, 256);
            EXPECT_EQ(firstPixel(d.bitmap), rgb565(colour)) << "tile " << x << "," << y;
        }
    }
    // The same frame again: every tile from the list, none decoded again.
    const size_t loads = s_loadFlags.size();
    s_drawn.clear();
    ASSERT_EQ(MAPSATEL_DrawSatelliteFor(obj_, &info, 8, &target), 0);
    EXPECT_EQ(s_drawn.size(), 4u);
    EXPECT_EQ(s_loadFlags.size(), loads);
    // Neighbouring tiles share their edges: no gap, no overlap.
    EXPECT_FLOAT_EQ(s_drawn[0].rect.right, s_drawn[1].rect.left);
    EXPECT_FLOAT_EQ(s_drawn[0].rect.bottom, s_drawn[2].rect.top);
}

// The layer takes only a flat north-up view: its tiles are screen rectangles.
TEST_F(MapSatelTest, OnlyAFlatUprightViewIsTaken)
{
    constexpr int32_t z = 16;
    int64_t tx = 0, ty = 0;
    sw::mercatorTile(11.9615, 57.7006, z, tx, ty);
    ASSERT_TRUE(sw::saveLevel(dir_, z, sw::buildLevel(z, int32_t(ty), int32_t(ty), int32_t(tx), int32_t(tx),
                                                      {{tx, ty, plainTile(1, 2, 3)}})));
    const struct {
        const char *what;
        double turn, tilt;
        bool fail, nullObject;
        int32_t taken;
    } cases[] = {
        {"flat, north up", 0, 0, false, false, 1},
        {"turned by 30 degrees", 30, 0, false, false, 0},
        {"turned by 180 degrees", 180, 0, false, false, 0},
        {"tilted", 0, 0.5, false, false, 0},
        {"conversion fails", 0, 0, true, false, 0},
        {"no map object", 0, 0, false, true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tagGMAPOBJINFO info = view(11961500, 57700600, 400, 300);
        s_view.turn = c.turn;
        s_view.tilt = c.tilt;
        s_view.fail = c.fail;
        s_drawn.clear();
        EXPECT_EQ(MAPSATEL_SetView(c.nullObject ? nullptr : obj_, &info, &target_), c.taken);
        EXPECT_EQ(MAPSATEL_DrawSatelliteFor(c.nullObject ? nullptr : obj_, &info, 9, &target_), 0);
        EXPECT_EQ(s_drawn.size(), static_cast<size_t>(c.taken));
        // The tile is listed whether drawn or not.
        EXPECT_EQ(cached(), 1);
    }
}

TEST_F(MapSatelTest, ScaleLevelsWithoutASatelliteLevelDrawNothing)
{
    // A screen over 11.9-12.0 east, 57.65-57.75 north.
    const tagGMAPOBJINFO info = view(11950000, 57700000, 10000, 10000);
    for (int32_t z : {14, 15, 16, 17, 18}) {
        int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        sw::mercatorTile(11.9, 57.75, z, x0, y0);
        sw::mercatorTile(12.0, 57.65, z, x1, y1);
        ASSERT_TRUE(sw::saveLevel(dir_, z,
                                  sw::buildLevel(z, int32_t(y0), int32_t(y1), int32_t(x0), int32_t(x1),
                                                 {{x0, y0, plainTile(1, 2, 3)}})));
    }
    for (int32_t scale : {0, 1, 2, 3, 4, 13, 14}) {
        EXPECT_EQ(MAPSATEL_DrawSatelliteFor(obj_, &info, scale, nullptr), 0);
        EXPECT_EQ(MAPSATEL_GetLevel(), -1) << "scale level " << scale << " opened a level";
    }
    EXPECT_TRUE(s_drawn.empty());
    EXPECT_EQ(MAPSATEL_DrawSatelliteFor(obj_, &info, 9, nullptr), 0);
    EXPECT_EQ(MAPSATEL_GetLevel(), 16);
    EXPECT_EQ(s_drawn.size(), 1u);
    // A level without files draws nothing.
    std::filesystem::remove_all(dir_ + "17");
    EXPECT_EQ(MAPSATEL_DrawSatelliteFor(obj_, &info, 10, nullptr), -1);
    EXPECT_EQ(MAPSATEL_GetLevel(), -1);
}

/* ---- The tile list ----------------------------------------------------------------------- */

TEST_F(MapSatelTest, The197thTileEvictsTheLeastRecentlyUsed)
{
    constexpr int32_t z = 16;
    std::vector<sw::Tile> tiles;
    const std::vector<uint8_t> picture = plainTile(200, 100, 50);
    for (int64_t i = 0; i < 200; ++i) {
        tiles.push_back({1000 + i % 20, 2000 + i / 20, picture});
    }
    ASSERT_TRUE(sw::saveLevel(dir_, z, sw::buildLevel(z, 2000, 2009, 1000, 1019, tiles)));
    ASSERT_EQ(MAPSATEL_SetLevel(z), 1);
    const auto tile = [&](int64_t i) { return MAPSATEL_GetSatPicTex(tiles[i].x, tiles[i].y); };
    std::vector<tagGBITMAP *> bitmaps;
    for (int64_t i = 0; i < GMAPSATEL_MAX_TILES; ++i) {
        bitmaps.push_back(tile(i));
        ASSERT_NE(bitmaps.back(), nullptr) << i;
    }
    EXPECT_EQ(cached(), GMAPSATEL_MAX_TILES);
    EXPECT_TRUE(s_unloaded.empty());
    // Tile 0 used again: tile 1 is now the least recently used.
    EXPECT_EQ(tile(0), bitmaps[0]);
    EXPECT_EQ(MAPSATEL_FindSatPicTex(tiles[0].x, tiles[0].y), 0);
    tagGBITMAP *newest = tile(GMAPSATEL_MAX_TILES);
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(cached(), GMAPSATEL_MAX_TILES);
    ASSERT_EQ(s_unloaded.size(), 1u);
    EXPECT_EQ(s_unloaded[0], bitmaps[1]);
    EXPECT_EQ(MAPSATEL_FindSatPicTex(tiles[1].x, tiles[1].y), -1);
    EXPECT_EQ(MAPSATEL_FindSatPicTex(tiles[GMAPSATEL_MAX_TILES].x, tiles[GMAPSATEL_MAX_TILES].y), 0);
    EXPECT_EQ(MAPSATEL_FindSatPicTex(tiles[0].x, tiles[0].y), 1);
    EXPECT_EQ(MAPSATEL_FindSatPicTex(tiles[2].x, tiles[2].y), GMAPSATEL_MAX_TILES - 1);
    // Release unloads every tile.
    MAPSATEL_SatPicRelease();
    EXPECT_EQ(cached(), 0);
    EXPECT_EQ(s_unloaded.size(), 1u + GMAPSATEL_MAX_TILES);
    EXPECT_EQ(MAPSATEL_GetLevel(), -1);
}

TEST_F(MapSatelTest, NoTileIsReusedAcrossLevels)
{
    const uint8_t red[3] = {255, 0, 0}, blue[3] = {0, 0, 255};
    ASSERT_TRUE(sw::saveLevel(dir_, 14, sw::buildLevel(14, 100, 100, 100, 100, {{100, 100, plainTile(255, 0, 0)}})));
    ASSERT_TRUE(sw::saveLevel(dir_, 15, sw::buildLevel(15, 100, 100, 100, 100, {{100, 100, plainTile(0, 0, 255)}})));
    ASSERT_EQ(MAPSATEL_SetLevel(14), 1);
    tagGBITMAP *a = MAPSATEL_GetSatPicTex(100, 100);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(firstPixel(a), rgb565(red));
    ASSERT_EQ(MAPSATEL_SetLevel(15), 1);
    EXPECT_EQ(MAPSATEL_FindSatPicTex(100, 100), -1);
    tagGBITMAP *b = MAPSATEL_GetSatPicTex(100, 100);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(firstPixel(b), rgb565(blue));
    EXPECT_EQ(cached(), 2);
    ASSERT_EQ(MAPSATEL_SetLevel(14), 1);
    EXPECT_EQ(MAPSATEL_GetSatPicTex(100, 100), a);
}

TEST_F(MapSatelTest, AnEmptyRecordIsNeitherDrawnNorCached)
{
    ASSERT_TRUE(sw::saveLevel(dir_, 16, sw::buildLevel(16, 5, 5, 5, 6, {{6, 5, plainTile(9, 9, 9)}})));
    ASSERT_EQ(MAPSATEL_SetLevel(16), 1);
    tagGSATIDX record{7, 7};
    EXPECT_EQ(MAPSATEL_GetIdxt(&record, 5, 5), 0);
    EXPECT_EQ(record.lOffset, 0);
    EXPECT_EQ(record.lLength, 0);
    EXPECT_EQ(MAPSATEL_GetSatPicTex(5, 5), nullptr);
    EXPECT_EQ(MAPSATEL_GetIdxt(&record, 4, 5), 0);   // outside the range
    EXPECT_EQ(MAPSATEL_GetIdxt(&record, 6, 6), 0);
    EXPECT_EQ(cached(), 0);
    EXPECT_EQ(MAPSATEL_GetIdxt(&record, 6, 5), 1);
    EXPECT_GT(record.lLength, 0);
    EXPECT_NE(MAPSATEL_GetSatPicTex(6, 5), nullptr);
    EXPECT_EQ(cached(), 1);
}

/* ---- Hostile files ----------------------------------------------------------------------- */

// Each case spoils a sane 2 x 2 level (rows 10-11, columns 20-21, every
// tile present); drawing over the whole range must draw nothing and cache nothing.
TEST_F(MapSatelTest, HostileFilesDrawNothing)
{
    constexpr int32_t z = 17;
    const std::vector<uint8_t> good = plainTile(10, 200, 10);
    std::vector<sw::Tile> tiles;
    for (int64_t y = 10; y <= 11; ++y) {
        for (int64_t x = 20; x <= 21; ++x) {
            tiles.push_back({x, y, good});
        }
    }
    struct Case {
        const char *name;
        void (*spoil)(sw::LevelFiles &, const std::vector<uint8_t> &);
        bool missingPictures;
    };
    const Case cases[] = {
        {"sane (control)", [](sw::LevelFiles &, const std::vector<uint8_t> &) {}, false},
        {"inverted rows", [](sw::LevelFiles &f, const std::vector<uint8_t> &) { sw::putLe32(f.index, 8, 9); }, false},
        {"inverted columns", [](sw::LevelFiles &f, const std::vector<uint8_t> &) { sw::putLe32(f.index, 16, 19); },
         false},
        {"negative first row", [](sw::LevelFiles &f, const std::vector<uint8_t> &) { sw::putLe32(f.index, 4, -5); },
         false},
        {"short header", [](sw::LevelFiles &f, const std::vector<uint8_t> &) { f.index.resize(12); }, false},
        {"records past the end of the index",
         [](sw::LevelFiles &f, const std::vector<uint8_t> &) { f.index.resize(20 + 4); }, false},
        {"range far beyond the records",
         [](sw::LevelFiles &f, const std::vector<uint8_t> &) {
             sw::putLe32(f.index, 8, 0x7FFFFFFF);
             sw::putLe32(f.index, 16, 0x7FFFFFFF);
             f.index.resize(20);
         },
         false},
        {"pictures past the end of the picture file",
         [](sw::LevelFiles &f, const std::vector<uint8_t> &) { f.pictures.resize(f.pictures.size() / 8); }, false},
        {"negative offsets",
         [](sw::LevelFiles &f, const std::vector<uint8_t> &) {
             for (int i = 0; i < 4; ++i) sw::putLe32(f.index, 20 + 8 * static_cast<size_t>(i), -1);
         },
         false},
        {"zero lengths",
         [](sw::LevelFiles &f, const std::vector<uint8_t> &) {
             for (int i = 0; i < 4; ++i) sw::putLe32(f.index, 24 + 8 * static_cast<size_t>(i), 0);
         },
         false},
        {"negative lengths",
         [](sw::LevelFiles &f, const std::vector<uint8_t> &) {
             for (int i = 0; i < 4; ++i) sw::putLe32(f.index, 24 + 8 * static_cast<size_t>(i), -100);
         },
         false},
        {"huge lengths",
         [](sw::LevelFiles &f, const std::vector<uint8_t> &) {
             for (int i = 0; i < 4; ++i) sw::putLe32(f.index, 24 + 8 * static_cast<size_t>(i), 0x7FFFFFFF);
         },
         false},
        {"lengths above 4 MB inside a larger file",
         [](sw::LevelFiles &f, const std::vector<uint8_t> &) {
             f.pictures.resize(static_cast<size_t>(GMAPSATEL_MAX_PICTURE_BYTES) + 64);
             for (int i = 0; i < 4; ++i) {
                 sw::putLe32(f.index, 20 + 8 * static_cast<size_t>(i), 0);
                 sw::putLe32(f.index, 24 + 8 * static_cast<size_t>(i), GMAPSATEL_MAX_PICTURE_BYTES + 1);
             }
         },
         false},
        {"undecodable pictures",
         [](sw::LevelFiles &f, const std::vector<uint8_t> &) {
             for (size_t i = 0; i < f.pictures.size(); ++i) f.pictures[i] = static_cast<uint8_t>(i * 7);
         },
         false},
        {"cut pictures",
         [](sw::LevelFiles &f, const std::vector<uint8_t> &pic) {
             const auto third = static_cast<int32_t>(pic.size() / 3);
             for (int i = 0; i < 4; ++i) sw::putLe32(f.index, 24 + 8 * static_cast<size_t>(i), third);
         },
         false},
        {"missing picture file", [](sw::LevelFiles &, const std::vector<uint8_t> &) {}, true},
    };
    const double w = tileLon(20, z), e = tileLon(22, z), n = tileLat(10, z), s = tileLat(12, z);
    setView(11961500, 57700600, 800, 480);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MAPSATEL_SatPicRelease();
        s_drawn.clear();
        sw::LevelFiles files = sw::buildLevel(z, 10, 11, 20, 21, tiles);
        c.spoil(files, good);
        ASSERT_TRUE(sw::saveLevel(dir_, z, files));
        if (c.missingPictures) {
            std::filesystem::remove(sw::picturePath(dir_, z));
        }
        MAPSATEL_DrawRangeSatPic(w + 1e-6, e - 1e-6, n - 1e-6, s + 1e-6, z);
        const bool control = std::string(c.name) == "sane (control)";
        EXPECT_EQ(s_drawn.size(), control ? 4u : 0u);
        EXPECT_EQ(cached(), control ? 4 : 0);
    }
}

/* ---- Tile roads against the vector roads -------------------------------------------------- */

// Vertices of the sample city's roads, at the satellite levels of scale
// levels 9-12: the tile the layer draws for the vertex, stretched over the
// rectangle the layer hands over, shows road within 2 px of where the vertex
// falls in that rectangle.
TEST_F(MapSatelTest, TileRoadsMeetTheVectorRoads)
{
    sw::Roads roads;
    std::string error;
    ASSERT_TRUE(sw::readRoads(NAVI_SOURCE_DIR "/data/osm/gothenburg-west-roads.geojson.gz", roads, &error)) << error;
    const sw::RenderStyle style;
    const uint8_t roadColour[3] = {style.road[0], style.road[1], style.road[2]};
    const uint16_t road = rgb565(roadColour);
    int32_t checked = 0;
    for (int32_t scale : {9, 10, 11, 12}) {
        const int32_t z = MAPSATEL_LevelOfScale(scale);
        for (size_t i = 0; i < roads.lines.size(); i += roads.lines.size() / 12) {
            const auto [lon, lat] = roads.lines[i][roads.lines[i].size() / 2];
            int64_t tx = 0, ty = 0;
            sw::mercatorTile(lon, lat, z, tx, ty);
            sw::Roads one;
            one.lines = {roads.lines[i]};
            ASSERT_TRUE(sw::saveLevel(dir_, z, sw::buildLevel(z, int32_t(ty), int32_t(ty), int32_t(tx), int32_t(tx),
                                                              {{tx, ty, sw::renderTile(one, z, tx, ty)}})));
            MAPSATEL_SatPicRelease();
            s_drawn.clear();
            // A view of 4 x 4 pixels around the vertex.
            tagGMAPOBJINFO info = view(static_cast<int32_t>(std::lround(lon * 1e6)),
                                       static_cast<int32_t>(std::lround(lat * 1e6)), 4, 4);
            ASSERT_EQ(MAPSATEL_DrawSatelliteFor(obj_, &info, scale, nullptr), 0);
            ASSERT_EQ(s_drawn.size(), 1u) << "scale level " << scale << ", road " << i;
            const Drawn &d = s_drawn[0];
            // The vertex is at the screen's middle, (2, 2).
            const double x = (2.0 - d.rect.left) / (d.rect.right - d.rect.left) * 256.0;
            const double y = (2.0 - d.rect.top) / (d.rect.bottom - d.rect.top) * 256.0;
            ASSERT_TRUE(x >= 0 && x < 256 && y >= 0 && y < 256) << x << "," << y;
            bool found = false;
            for (int32_t dy = -2; dy <= 2 && !found; ++dy) {
                for (int32_t dx = -2; dx <= 2 && !found; ++dx) {
                    const int32_t px = static_cast<int32_t>(x) + dx, py = static_cast<int32_t>(y) + dy;
                    if (px < 0 || py < 0 || px > 255 || py > 255) {
                        continue;
                    }
                    uint16_t p = 0;
                    std::memcpy(&p, d.bitmap->pPixels + py * d.bitmap->nPitch + px * 2, 2);
                    found = p == road;
                }
            }
            EXPECT_TRUE(found) << "scale level " << scale << ", road " << i << " at " << x << "," << y;
            ++checked;
        }
    }
    EXPECT_GE(checked, 40);
}

TEST_F(MapSatelTest, AnInvertedBoxDrawsNothing)
{
    ASSERT_TRUE(sw::saveLevel(dir_, 15, sw::buildLevel(15, 9000, 9999, 17000, 17999, {})));
    setView(11961500, 57700600, 800, 480);
    EXPECT_EQ(MAPSATEL_DrawRangeSatPic(12.0, 11.0, 58.0, 57.0, 15), 0);   // west after east
    EXPECT_EQ(MAPSATEL_DrawRangeSatPic(11.0, 12.0, 57.0, 58.0, 15), 0);   // south first
    EXPECT_TRUE(s_drawn.empty());
    EXPECT_EQ(MAPSATEL_GetLevel(), 15);
}

TEST_F(MapSatelTest, ABoxOfMoreThan4096TilesDrawsNothing)
{
    constexpr int32_t z = 16;
    // 65 x 64 = 4,160 tiles held; one of them present.
    ASSERT_TRUE(sw::saveLevel(dir_, z, sw::buildLevel(z, 100, 163, 200, 264, {{230, 130, plainTile(5, 5, 5)}})));
    setView(11961500, 57700600, 800, 480);
    const auto draw = [](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
        s_drawn.clear();
        // A quarter of a tile inside the outer tiles.
        const double w = tileLon(x0, z), e = tileLon(x1 + 1, z), n = tileLat(y0, z), s = tileLat(y1 + 1, z);
        const double dx = (e - w) / static_cast<double>(x1 - x0 + 1) / 4;
        const double dy = (n - s) / static_cast<double>(y1 - y0 + 1) / 4;
        MAPSATEL_DrawRangeSatPic(w + dx, e - dx, n - dy, s + dy, z);
        return s_drawn.size();
    };
    EXPECT_EQ(draw(200, 100, 264, 163), 0u);   // every tile of the index
    EXPECT_EQ(draw(200, 100, 263, 163), 1u);   // 64 x 64 = 4,096
    EXPECT_EQ(draw(229, 129, 231, 131), 1u);
}

}  // namespace
