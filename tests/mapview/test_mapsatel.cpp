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
int32_t s_loadIds = 0;
}  // namespace

// The picture decoder: PNG bytes through cairo's reader into a 5-6-5 bitmap
// of the size the engine's decoders give; anything else is undecodable.
tagGBITMAP *GGI_LoadBuffer(const uint8_t *bytes, int32_t length, int32_t id, const tagGPICATTR *attr)
{
    s_loadFlags.push_back(attr != nullptr ? attr->unFlags : 0xFFFFFFFFu);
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
        s_loadIds = 0;
    }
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
// object whose box covers them: each at its textbook corners, relative to the
// object's reference position, in draw mode 1, decoded with flags 8192 and
// without a cache key.
TEST_F(MapSatelTest, TilesAreDrawnAtTheirCornersRelativeToTheReference)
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

    tagGMAPOBJINFO info{};
    info.nCenterX = 11961500;
    info.nCenterY = 57700600;
    const auto micro = [](double d) { return static_cast<int32_t>(d * 1e6); };
    // Inside the four tiles, by a tenth of a tile.
    const double w = tileLon(x0, z), e = tileLon(x0 + 2, z), n = tileLat(y0, z), s = tileLat(y0 + 2, z);
    info.stMapRect = {micro(w + (e - w) * 0.05), micro(n - (n - s) * 0.05), micro(e - (e - w) * 0.05),
                      micro(s + (n - s) * 0.05)};
    tagGBITMAP target{};
    ASSERT_EQ(MAPSATEL_DrawSatelliteFor(&info, 7, &target), 0);   // scale level 7 -> level 15
    ASSERT_EQ(s_drawn.size(), 4u);
    for (uint32_t f : s_loadFlags) {
        EXPECT_EQ(f, GMAPSATEL_PICTURE_FLAGS);
    }
    EXPECT_EQ(s_loadIds, 0);
    size_t k = 0;
    for (int64_t y = y0; y <= y0 + 1; ++y) {
        for (int64_t x = x0; x <= x0 + 1; ++x, ++k) {
            const Drawn &d = s_drawn[k];
            EXPECT_EQ(d.mode, GGI_DRAW_3D);
            EXPECT_NEAR(d.rect.left, tileLon(x, z) * 1e6 - info.nCenterX, 3.0) << k;
            EXPECT_NEAR(d.rect.right, tileLon(x + 1, z) * 1e6 - info.nCenterX, 3.0) << k;
            EXPECT_NEAR(d.rect.top, tileLat(y, z) * 1e6 - info.nCenterY, 3.0) << k;
            EXPECT_NEAR(d.rect.bottom, tileLat(y + 1, z) * 1e6 - info.nCenterY, 3.0) << k;
            const uint8_t colour[3] = {static_cast<uint8_t>(40 * (x - x0)), static_cast<uint8_t>(40 * (y - y0)), 90};
            ASSERT_NE(d.bitmap, nullptr);
            EXPECT_EQ(d.bitmap->nWidth, 256);
            EXPECT_EQ(firstPixel(d.bitmap), rgb565(colour)) << "tile " << x << "," << y;
        }
    }
    // The same frame again: every tile from the list, none decoded again.
    const size_t loads = s_loadFlags.size();
    s_drawn.clear();
    ASSERT_EQ(MAPSATEL_DrawSatelliteFor(&info, 8, &target), 0);
    EXPECT_EQ(s_drawn.size(), 4u);
    EXPECT_EQ(s_loadFlags.size(), loads);
}

TEST_F(MapSatelTest, ScaleLevelsWithoutASatelliteLevelDrawNothing)
{
    tagGMAPOBJINFO info{};
    info.stMapRect = {11900000, 57750000, 12000000, 57650000};
    for (int32_t z : {14, 15, 16, 17, 18}) {
        int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        sw::mercatorTile(11.9, 57.75, z, x0, y0);
        sw::mercatorTile(12.0, 57.65, z, x1, y1);
        ASSERT_TRUE(sw::saveLevel(dir_, z,
                                  sw::buildLevel(z, int32_t(y0), int32_t(y1), int32_t(x0), int32_t(x1),
                                                 {{x0, y0, plainTile(1, 2, 3)}})));
    }
    for (int32_t scale : {0, 1, 2, 3, 4, 13, 14}) {
        EXPECT_EQ(MAPSATEL_DrawSatelliteFor(&info, scale, nullptr), 0);
        EXPECT_EQ(MAPSATEL_GetLevel(), -1) << "scale level " << scale << " opened a level";
    }
    EXPECT_TRUE(s_drawn.empty());
    EXPECT_EQ(MAPSATEL_DrawSatelliteFor(&info, 9, nullptr), 0);
    EXPECT_EQ(MAPSATEL_GetLevel(), 16);
    EXPECT_EQ(s_drawn.size(), 1u);
    // A level without files draws nothing.
    std::filesystem::remove_all(dir_ + "17");
    EXPECT_EQ(MAPSATEL_DrawSatelliteFor(&info, 10, nullptr), -1);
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
            tagGMAPOBJINFO info{};
            info.nCenterX = static_cast<int32_t>(lon * 1e6);
            info.nCenterY = static_cast<int32_t>(lat * 1e6);
            info.stMapRect = {info.nCenterX - 10, info.nCenterY + 10, info.nCenterX + 10, info.nCenterY - 10};
            ASSERT_EQ(MAPSATEL_DrawSatelliteFor(&info, scale, nullptr), 0);
            ASSERT_EQ(s_drawn.size(), 1u) << "scale level " << scale << ", road " << i;
            const Drawn &d = s_drawn[0];
            // The vertex is the reference position: 0 in the rectangle's units.
            const double x = (0.0 - d.rect.left) / (d.rect.right - d.rect.left) * 256.0;
            const double y = (0.0 - d.rect.top) / (d.rect.bottom - d.rect.top) * 256.0;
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
