// The frame writer library: what a data set must hold, the settings the
// engine reads from the temporary application folder, the folder mirroring a
// set without writing into it, the frame edges through known conversions and
// through the map scene, RGB565 to RGB and the PNG file, and the engine
// session (view set-up calls, the wait for message 1025, the read-back, the
// edges) against the map view's recording fakes.
#include <gtest/gtest.h>

#include <png.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Engine/frame/api/gpi.h"
#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/map/map_services.h"
#include "Engine/map/module/map.h"
#include "Engine/map/scene/mapobj.h"
#include "Engine/map/scene/transform.h"
#include "tests/fakes/fake_modules.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/tools/framewriter_fixture.h"
#include "tools/framewriter/framewriter.h"

namespace fw = navi::framewriter;
using namespace framewriter_test;

namespace {

// ---- Pictures -----------------------------------------------------------------------

TEST(FrameWriterPixels, Rgb565ChannelsSpreadOverTheFullByteRange)
{
    struct Case {
        uint16_t pixel;
        uint8_t r, g, b;
    };
    const Case cases[] = {
        {0x0000, 0, 0, 0},       {0xFFFF, 255, 255, 255}, {0xF800, 255, 0, 0},
        {0x07E0, 0, 255, 0},     {0x001F, 0, 0, 255},     {0x8410, 132, 130, 132},
        {0x0821, 8, 4, 8},  // lowest step of each channel
    };
    std::vector<uint16_t> pixels;
    for (const Case &c : cases) {
        pixels.push_back(c.pixel);
    }
    const std::vector<uint8_t> rgb = fw::rgbFromRgb565(pixels);
    ASSERT_EQ(rgb.size(), pixels.size() * 3);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].pixel);
        EXPECT_EQ(rgb[i * 3], cases[i].r);
        EXPECT_EQ(rgb[i * 3 + 1], cases[i].g);
        EXPECT_EQ(rgb[i * 3 + 2], cases[i].b);
    }
}

struct Decoded {
    bool ok = false;
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;
    int colorType = -1;
    std::vector<uint8_t> rgb;
};

// Reads a PNG back with libpng's own reader: header fields and the rows as
// stored, top row first.
Decoded ReadPng(const std::string &path)
{
    Decoded d;
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return d;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return d;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    d.width = png_get_image_width(png, info);
    d.height = png_get_image_height(png, info);
    d.bitDepth = png_get_bit_depth(png, info);
    d.colorType = png_get_color_type(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    d.rgb.resize(rowBytes * d.height);
    for (uint32_t y = 0; y < d.height; ++y) {
        png_read_row(png, d.rgb.data() + y * rowBytes, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    d.ok = true;
    return d;
}

// A frame whose corners differ: the file keeps the top row first and every
// byte, as 8-bit RGB without alpha.
TEST(FrameWriterPixels, PngHoldsEightBitRgbTopRowFirst)
{
    TempFolder dir;
    constexpr int32_t kW = 5;
    constexpr int32_t kH = 3;
    std::vector<uint16_t> frame(kW * kH, 0x001F);  // blue
    frame[0] = 0xF800;                            // top left red
    frame[kW - 1] = 0x07E0;                       // top right green
    frame[kW * kH - 1] = 0xFFFF;                  // bottom right white
    const std::vector<uint8_t> rgb = fw::rgbFromRgb565(frame);
    const std::string path = (dir.path() / "frame.png").string();
    std::string error;
    ASSERT_TRUE(fw::writeRgbPng(path, kW, kH, rgb, &error)) << error;

    const Decoded d = ReadPng(path);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 5u);
    EXPECT_EQ(d.height, 3u);
    EXPECT_EQ(d.bitDepth, 8);
    EXPECT_EQ(d.colorType, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(d.rgb, rgb);
    EXPECT_EQ(d.rgb[0], 255);  // red at the top left of the file
    EXPECT_EQ(d.rgb[(kW * kH - 1) * 3 + 1], 255);
}

TEST(FrameWriterPixels, PngRefusesBadSizesShortBuffersAndUnwritablePaths)
{
    TempFolder dir;
    const std::vector<uint8_t> rgb(4 * 4 * 3, 7);
    struct Case {
        const char *name;
        std::string path;
        int32_t w, h;
        size_t bytes;
        const char *message;
    };
    const std::string good = (dir.path() / "x.png").string();
    const Case cases[] = {
        {"zero width", good, 0, 4, rgb.size(), "size"},
        {"negative height", good, 4, -1, rgb.size(), "size"},
        {"short buffer", good, 4, 4, rgb.size() - 1, "shorter"},
        {"missing folder", (dir.path() / "no/such/x.png").string(), 4, 4, rgb.size(), "cannot write"},
        {"a folder", dir.path().string(), 4, 4, rgb.size(), "cannot write"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(fw::writeRgbPng(c.path, c.w, c.h, std::span<const uint8_t>(rgb.data(), c.bytes), &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// ---- Data set -------------------------------------------------------------------------

TEST(FrameWriterData, EachMissingFileIsNamedWithWhatItIs)
{
    TempFolder dir;
    const fs::path set = CopyDataSet(dir.path());
    EXPECT_EQ(fw::missingData(set.string()), "");
    for (const fw::RequiredFile &f : fw::requiredFiles()) {
        SCOPED_TRACE(f.path);
        const fs::path file = set / f.path;
        const fs::path aside = dir.path() / "aside";
        fs::rename(file, aside);
        EXPECT_EQ(fw::missingData(set.string()),
                  "data folder " + set.string() + " lacks the " + f.what + " (" + f.path + ")");
        fs::rename(aside, file);
    }
    const std::vector<std::string> whats = {"configuration", "map database", "theme", "pictures", "fonts"};
    for (const std::string &what : whats) {
        bool named = false;
        for (const fw::RequiredFile &f : fw::requiredFiles()) {
            named = named || what == f.what;
        }
        EXPECT_TRUE(named) << what;
    }
    EXPECT_EQ(fw::missingData((dir.path() / "none").string()),
              "data folder " + (dir.path() / "none").string() + " does not exist");
    EXPECT_EQ(fw::missingData((set / "PathorRes/Gconfig.dat").string()),
              "data folder " + (set / "PathorRes/Gconfig.dat").string() + " does not exist");
}

// ---- Configuration of the temporary folder --------------------------------------------

struct Rect4 {
    int32_t l, t, r, b;
    bool operator==(const Rect4 &) const = default;
};

Rect4 RectParam(int32_t id)
{
    int32_t v[4] = {-9, -9, -9, -9};
    EXPECT_EQ(VMBL_GetParam(id, v), 0) << id;
    return {v[0], v[1], v[2], v[3]};
}

int32_t IntParam(int32_t id)
{
    int32_t v = -9;
    EXPECT_EQ(VMBL_GetParam(id, &v), 0) << id;
    return v;
}

std::u16string Utf16(const std::string &s) { return std::u16string(s.begin(), s.end()); }

// The engine's configuration loaded from a session's folder holds the
// session's settings, after the set's own Gconfig.ini lines (a key of both
// takes the session's value; the set's other keys stay).
TEST(FrameWriterConfig, EngineReadsTheSessionSettingsFromTheFolder)
{
    TempFolder dir;
    const fs::path set = CopyDataSet(dir.path());
    std::ofstream(set / "Gconfig.ini") << "Volume=3\nMapViewRect=5,5,99,99\nAnimation=1";  // no line end

    struct Case {
        fw::StartSettings s;
        Rect4 zoom;  // the default set's right half, scaled
        int32_t direction;
        std::array<int32_t, 2> car;  // the car's screen point of the default set (400, 240), scaled
    };
    fw::StartSettings a;
    a.carX = 11961500;
    a.carY = 57700600;
    fw::StartSettings b = a;
    b.width = 321;
    b.height = 200;
    b.backend = fw::Backend::Soft;
    b.night = true;
    b.heading = 90;  // east
    fw::StartSettings c = a;
    c.width = 4096;
    c.height = 16;
    c.heading = 200;
    c.carX = -179999999;
    c.carY = 0;
    const Case cases[] = {
        {a, {400, 0, 799, 479}, 0, {400, 240}},
        {b, {160, 0, 320, 199}, 90, {160, 100}},
        {c, {2048, 0, 4095, 15}, 200, {2048, 8}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.s.width) + "x" + std::to_string(k.s.height));
        fw::AppFolder folder;
        std::string error;
        ASSERT_TRUE(folder.create(set.string(), k.s, &error)) << error;
        const std::u16string root = Utf16(folder.path());
        ASSERT_EQ(CFG_Startup(reinterpret_cast<const GCHAR *>(root.c_str())), 0);
        ASSERT_EQ(CFG_IsLoaded(), 1);
        const Rect4 full = {0, 0, k.s.width - 1, k.s.height - 1};
        EXPECT_EQ(IntParam(G_SYS_ORIENTATION), 0);
        EXPECT_EQ(RectParam(G_HRECT_MAPVIEW), full);
        EXPECT_EQ(RectParam(G_HRECT_OVERVIEW), full);
        EXPECT_EQ(RectParam(G_HRECT_SCREEN), full);
        EXPECT_EQ(RectParam(G_HRECT_ZOOM), k.zoom);
        EXPECT_EQ(RectParam(G_HRECT_ZOOM2), k.zoom);
        EXPECT_EQ(RectParam(G_HRECT_ZOOM1), k.zoom);
        int32_t carPoint[2] = {-9, -9};
        EXPECT_EQ(VMBL_GetParam(G_HCAR_SCALE0, carPoint), 0);
        EXPECT_EQ((std::array<int32_t, 2>{carPoint[0], carPoint[1]}), k.car) << "the car at the frame's centre";
        EXPECT_EQ(IntParam(G_MAP_ROAD_OPAQUE), k.s.backend == fw::Backend::Gl ? 1 : 0);
        EXPECT_EQ(IntParam(G_MAP_ANTIALIAS), 1) << "anti-aliasing stays on for both backends";
        EXPECT_EQ(IntParam(G_PALETTE_MODE), k.s.night ? 1 : 0);
        EXPECT_EQ(IntParam(G_MAP_ANIMATION), 0);
        EXPECT_EQ(IntParam(G_SOUND_VOLUME), 3) << "the set's own line";
        tagGCOORD car{};
        int32_t direction = 0;
        CFG_GetCarStorage(&car, &direction);
        EXPECT_EQ(car.x, k.s.carX);
        EXPECT_EQ(car.y, k.s.carY);
        EXPECT_EQ(direction, k.direction);
        CFG_Cleanup();
    }
}

// The car record counts from north, clockwise: the stored direction is the
// compass heading brought into 0..359 whole degrees.
TEST(FrameWriterConfig, CarDirectionIsTheCompassHeadingInWholeDegrees)
{
    const std::pair<double, int32_t> cases[] = {
        {0, 0},     {90, 90},    {180, 180},  {270, 270}, {359.6, 0}, {-90, 270},
        {450, 90},  {45.4, 45},  {720, 0},    {89.6, 90}, {-270, 90}, {1e6, 280},
    };
    for (const auto &[heading, direction] : cases) {
        EXPECT_EQ(fw::carDirectionFor(heading), direction) << heading;
    }
}

// ---- The folder ----------------------------------------------------------------------

// Map data and resources are links to the set, the small user files copies,
// the set's user file is left out, and the engine started and cleaned up on
// the folder (which saves its user file) changes nothing in the set, which is
// read-only meanwhile. Removing the folder leaves the set's files alone.
TEST(FrameWriterFolder, MirrorsTheSetAndNeverWritesIntoIt)
{
    navi::fake::reset();
    TempFolder dir;
    const fs::path set = CopyDataSet(dir.path());
    fs::create_directories(set / "Config");
    std::ofstream(set / "Config/GconfigUser.dat") << "stale user file";
    fs::create_directories(set / "Favorite");
    std::ofstream(set / "Favorite/probe.txt") << "home";
    if (!fs::exists(set / "Dialect/XiaoYan/Resource.irf")) {
        fs::create_directories(set / "Dialect/XiaoYan");
        std::ofstream(set / "Dialect/XiaoYan/Resource.irf") << "placeholder voice pack\n";
    }
    SetWritable(set, false);
    const auto before = Snapshot(set);

    fw::Session session;
    fw::StartSettings s;
    s.backend = fw::Backend::Soft;
    s.carX = 11961500;
    s.carY = 57700600;
    std::string error;
    ASSERT_TRUE(session.open(set.string(), s, &error)) << error;
    const fs::path folder = session.folder();
    ASSERT_EQ(folder.string().back(), '/');
    EXPECT_NE(folder.string().find(fs::temp_directory_path().string()), std::string::npos);
    // Resources and voice packs: the whole folder is a link; the map
    // database: its folders are the session's, each file a link.
    for (const char *linked : {"PathorRes", "Dialect", "data/overall/global.dat"}) {
        SCOPED_TRACE(linked);
        EXPECT_TRUE(fs::is_symlink(folder / linked));
    }
    for (const char *linked : {"PathorRes/Gconfig.dat", "PathorRes/GResource.dat", "PathorRes/theme_gl.dat",
                               "data/overall/global.dat", "Dialect/XiaoYan/Resource.irf"}) {
        SCOPED_TRACE(linked);
        ASSERT_TRUE(fs::exists(folder / linked));
        EXPECT_TRUE(fs::equivalent(folder / linked, set / linked));
    }
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "Favorite/probe.txt")));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "Gconfig.ini")));
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(folder / "data")));
    // The set's user file is not taken over: it is absent at start.
    EXPECT_FALSE(fs::exists(folder / "Config/GconfigUser.dat"));
    session.close();

    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(Snapshot(set) == before);
    SetWritable(set, true);
}

TEST(FrameWriterFolder, RefusesAMissingSetAndLeavesNoFolderBehind)
{
    fw::AppFolder folder;
    std::string error;
    EXPECT_FALSE(folder.create("/nonexistent/data-set", {}, &error));
    EXPECT_EQ(error, "data folder /nonexistent/data-set does not exist");
    EXPECT_TRUE(folder.path().empty());
}

// ---- Frame edges ------------------------------------------------------------------------

TEST(FrameWriterBounds, BoxOfTheCornersOfKnownConversions)
{
    struct Case {
        const char *name;
        fw::ScreenToMap convert;
        fw::Bounds expected;
    };
    // North up: 10 units per pixel east and south of (11.9, 57.8).
    const auto northUp = [](float x, float y, int32_t *mx, int32_t *my) {
        *mx = 11900000 + static_cast<int32_t>(x) * 10;
        *my = 57800000 - static_cast<int32_t>(y) * 10;
        return true;
    };
    // East at the top: screen right is south, screen down is west.
    const auto eastUp = [](float x, float y, int32_t *mx, int32_t *my) {
        *mx = 12000000 - static_cast<int32_t>(y) * 10;
        *my = 57800000 - static_cast<int32_t>(x) * 10;
        return true;
    };
    const Case cases[] = {
        {"north up", northUp, {11.9, 57.7952, 11.908, 57.8}},
        {"east up", eastUp, {11.9952, 57.792, 12.0, 57.8}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fw::Bounds b;
        ASSERT_TRUE(fw::frameBounds(800, 480, c.convert, &b));
        EXPECT_NEAR(b.west, c.expected.west, 1e-9);
        EXPECT_NEAR(b.south, c.expected.south, 1e-9);
        EXPECT_NEAR(b.east, c.expected.east, 1e-9);
        EXPECT_NEAR(b.north, c.expected.north, 1e-9);
    }
    int calls = 0;
    fw::Bounds untouched{1, 2, 3, 4};
    EXPECT_FALSE(fw::frameBounds(800, 480,
                                 [&calls](float, float, int32_t *, int32_t *) { return ++calls < 3; }, &untouched));
    EXPECT_EQ(untouched.west, 1);
    EXPECT_EQ(fw::frameLine(800, 480, {11.9, 57.7952, 11.908, 57.8}),
              "frame 800 480 bounds 11.9000000 57.7952000 11.9080000 57.8000000");
    EXPECT_EQ(fw::frameLine(16, 4096, {-0.5, 0, 1e-7, 89}),
              "frame 16 4096 bounds -0.5000000 0.0000000 0.0000001 89.0000000");
}

// Bounds put on the globe: latitudes clamped at the poles, longitudes
// wrapped across the 180th meridian (west east of east), a box a turn wide
// or more spanning every longitude; a box inside the world stays as it is.
TEST(FrameWriterBounds, WorldBoundsClampLatitudesAndWrapLongitudes)
{
    struct Case {
        const char *name;
        fw::Bounds in;
        fw::Bounds out;
    };
    const Case cases[] = {
        {"inside", {11.9, 57.79, 11.91, 57.8}, {11.9, 57.79, 11.91, 57.8}},
        {"whole world", {-180, -90, 180, 90}, {-180, -90, 180, 90}},
        {"past the north pole", {-17.45, 45.57, 41.37, 105.89}, {-17.45, 45.57, 41.37, 90}},
        {"past the south pole", {10, -95, 11, -80}, {10, -90, 11, -80}},
        {"east past the meridian", {179.976, 88.98, 180.0036, 88.99}, {179.976, 88.98, -179.9964, 88.99}},
        {"west past the meridian", {-180.014, -0.01, -179.966, 0.01}, {179.986, -0.01, -179.966, 0.01}},
        {"a turn and more", {-200, 10, 170, 20}, {-180, 10, 180, 20}},
        {"wholly east of the meridian", {185, 10, 190, 20}, {-175, 10, -170, 20}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fw::Bounds b = fw::worldBounds(c.in);
        EXPECT_NEAR(b.west, c.out.west, 1e-9);
        EXPECT_NEAR(b.south, c.out.south, 1e-9);
        EXPECT_NEAR(b.east, c.out.east, 1e-9);
        EXPECT_NEAR(b.north, c.out.north, 1e-9);
    }
}

// Map objects of the real scene, converted with the scene's own transforms.
class FrameWriterSceneBounds : public ::testing::Test {
protected:
    void SetUp() override
    {
        navi::fake::reset();
        ASSERT_EQ(pub_Init(), 1);
        ASSERT_EQ(map_VarInit(), 0);
    }
    void TearDown() override
    {
        for (void *o : objects_) {
            pub_ReleaseMapObj(o);
        }
        map_Uninit();
        pub_Uninit();
        navi::fake::reset();
    }
    tagGMAPOBJ *View(int32_t w, int32_t h, float unitsPerPixel, float angle, float pitch)
    {
        void *o = nullptr;
        EXPECT_EQ(pub_CreateMapObj(w, h, 0, &o), 0);
        if (o == nullptr) {
            return nullptr;
        }
        objects_.push_back(o);
        pub_MoveMap(o, kX, kY);
        pub_SclaleMap(o, unitsPerPixel);
        pub_RotateMap(o, angle);
        pub_PitchMap(o, pitch);
        return static_cast<tagGMAPOBJ *>(o);
    }
    static fw::ScreenToMap Through(tagGMAPOBJ *o)
    {
        return [o](float x, float y, int32_t *mx, int32_t *my) {
            return MEK_GRA_ConvertCoord(o, 0, mx, my, &x, &y) == 0;
        };
    }
    // Map to screen through the scene.
    static bool ToScreen(tagGMAPOBJ *o, double lon, double lat, float *sx, float *sy)
    {
        int32_t x = static_cast<int32_t>(std::lround(lon * 1e6));
        int32_t y = static_cast<int32_t>(std::lround(lat * 1e6));
        return MEK_GRA_ConvertCoord(o, 1, &x, &y, sx, sy) == 0;
    }
    static constexpr int32_t kX = 11961500;
    static constexpr int32_t kY = 57700600;

private:
    std::vector<void *> objects_;
};

// North up and flat: the box's north-west and south-east corners go back
// through the scene onto the frame's corners (0, 0) and (W, H), and the
// centre sits in the middle: a swapped north and south, an edge at W - 1 or a
// half-pixel shift would show.
TEST_F(FrameWriterSceneBounds, FlatNorthUpBoxMapsBackOntoTheFrameCorners)
{
    for (const auto &[w, h] : {std::pair{800, 480}, std::pair{400, 240}, std::pair{16, 4096}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        // 20 units (millionths of a degree) a pixel: whole units keep the
        // corners within a twentieth of a pixel.
        tagGMAPOBJ *o = View(w, h, 20.0f, 0.0f, 90.0f);
        ASSERT_NE(o, nullptr);
        fw::Bounds b;
        ASSERT_TRUE(fw::frameBounds(w, h, Through(o), &b));
        EXPECT_LT(b.west, b.east);
        EXPECT_LT(b.south, b.north);
        float sx = 0;
        float sy = 0;
        ASSERT_TRUE(ToScreen(o, b.west, b.north, &sx, &sy));
        EXPECT_NEAR(sx, 0.0f, 0.25f);
        EXPECT_NEAR(sy, 0.0f, 0.25f);
        ASSERT_TRUE(ToScreen(o, b.east, b.south, &sx, &sy)) << "the far corner is on the frame's edge";
        EXPECT_NEAR(sx, static_cast<float>(w), 0.25f);
        EXPECT_NEAR(sy, static_cast<float>(h), 0.25f);
        EXPECT_NEAR((b.west + b.east) / 2, kX / 1e6, 2e-5);
        EXPECT_NEAR((b.south + b.north) / 2, kY / 1e6, 2e-5);
    }
}

// Rotation 90 puts east at the top: the middle of the top edge lies east of
// the centre; the box of the turned view holds every edge point; a tilted
// view sees farther ahead (north) than behind.
TEST_F(FrameWriterSceneBounds, TurnedAndTiltedViewsBoxTheirVisibleGround)
{
    tagGMAPOBJ *turned = View(800, 480, 2.0f, 90.0f, 90.0f);
    ASSERT_NE(turned, nullptr);
    int32_t mx = 0;
    int32_t my = 0;
    float x = 400;
    float y = 0;
    ASSERT_EQ(MEK_GRA_ConvertCoord(turned, 0, &mx, &my, &x, &y), 0);
    EXPECT_GT(mx - kX, 100) << "east at the top";
    EXPECT_LT(std::abs(my - kY), 20);
    fw::Bounds b;
    ASSERT_TRUE(fw::frameBounds(800, 480, Through(turned), &b));
    for (float ex = 0; ex <= 800; ex += 100) {
        for (float ey : {0.0f, 240.0f, 480.0f}) {
            float sx = ex;
            float sy = ey;
            ASSERT_EQ(MEK_GRA_ConvertCoord(turned, 0, &mx, &my, &sx, &sy), 0);
            EXPECT_GE(mx / 1e6, b.west - 1e-7);
            EXPECT_LE(mx / 1e6, b.east + 1e-7);
            EXPECT_GE(my / 1e6, b.south - 1e-7);
            EXPECT_LE(my / 1e6, b.north + 1e-7);
        }
    }
    // Turned a quarter, the long side of the frame runs north-south.
    const fw::Bounds flat = [&] {
        fw::Bounds f;
        EXPECT_TRUE(fw::frameBounds(800, 480, Through(View(800, 480, 2.0f, 0.0f, 90.0f)), &f));
        return f;
    }();
    EXPECT_GT((b.north - b.south) / (flat.north - flat.south), 1.5);
    EXPECT_LT((b.east - b.west) / (flat.east - flat.west), 0.7);

    tagGMAPOBJ *tilted = View(800, 480, 2.0f, 0.0f, 50.0f);
    ASSERT_NE(tilted, nullptr);
    fw::Bounds t;
    ASSERT_TRUE(fw::frameBounds(800, 480, Through(tilted), &t));
    EXPECT_GT(t.north - kY / 1e6, kY / 1e6 - t.south) << "a tilted view sees farther ahead";
}

// ---- Engine session against the map view's recording fakes -----------------------------

uintptr_t Address(const std::string &arg) { return static_cast<uintptr_t>(std::strtoull(arg.c_str(), nullptr, 16)); }

class FrameWriterSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        navi::fake::reset();
        set_ = CopyDataSet(dir_.path());
        settings_.backend = fw::Backend::Soft;
        settings_.width = 64;
        settings_.height = 32;
        settings_.carX = 11961500;
        settings_.carY = 57700600;
        settings_.heading = 30;
        settings_.drawTimeoutMs = 300;
        // The main view's map object exists once the view is created.
        HandOutView(&mainView_);
    }
    // GMAP_GetMapViewHandle hands out view.
    static void HandOutView(void *view)
    {
        navi::fake::setHook("GMAP_GetMapViewHandle", [view](const navi::fake::Call &call) {
            *reinterpret_cast<void **>(Address(call.args[1])) = view;
            return view != nullptr ? 0 : -1;
        });
    }
    void TearDown() override
    {
        session_.close();
        navi::fake::reset();
    }
    // Names of the map calls the session made since the last reset.
    static std::vector<std::string> MapCalls()
    {
        std::vector<std::string> out;
        for (const navi::fake::Call &c : navi::fake::calls()) {
            if (c.name.rfind("GMAP_", 0) == 0 || c.name == "MAPPUB_GetPixel") {
                out.push_back(c.name);
            }
        }
        return out;
    }
    static std::vector<std::string> ArgsOf(const std::string &name)
    {
        for (const navi::fake::Call &c : navi::fake::calls()) {
            if (c.name == name) {
                return c.args;
            }
        }
        return {};
    }

    TempFolder dir_;
    fs::path set_;
    fw::StartSettings settings_;
    fw::Session session_;
    int mainView_ = 0;  // stands for the main view's map object
};

// Car, mode, level, then rotation and tilt by the difference to what the view
// holds; nothing turns or tilts when the view is there already.
TEST_F(FrameWriterSession, SetsUpTheViewInOrderWithRelativeTurns)
{
    struct Case {
        const char *name;
        fw::ViewSettings view;
        float angleNow, pitchNow;
        std::vector<std::string> calls;
        const char *turn;
        const char *tilt;
    };
    const std::vector<std::string> base = {"GMAP_AdjustCar", "GMAP_SetMapViewMode", "GMAP_ZoomMapViewEx",
                                           "GMAP_GetMapViewInfo"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> v = base;
        v.insert(v.end(), more.begin(), more.end());
        return v;
    };
    const Case cases[] = {
        {"north up, no turn", {13, 0, 0, false, 0}, 0, 90, base, "", ""},
        {"turn 90 from 0", {10, 0, 90, false, 0}, 0, 90, with({"GMAP_RotateMapView"}), "90", ""},
        {"turn the short way", {7, 0, 350, false, 0}, 20, 90, with({"GMAP_RotateMapView"}), "-30", ""},
        {"heading up already there", {5, 1, 30, false, 0}, 30, 90, base, "", ""},
        {"tilt 30 from straight down", {13, 0, 0, true, 30}, 0, 90, with({"GMAP_AdjustMapViewElevation"}), "",
         "-30"},
        {"pitched mode keeps its angle", {13, 2, 0, false, 0}, 0, 40, base, "", ""},
        {"flat from pitched", {13, 2, 0, true, 0}, 0, 40, with({"GMAP_AdjustMapViewElevation"}), "", "50"},
    };
    std::string error;
    ASSERT_TRUE(session_.open(set_.string(), settings_, &error)) << error;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        navi::fake::reset();
        tagGCOORD car{};
        navi::fake::setHook("GMAP_AdjustCar", [&car](const navi::fake::Call &call) {
            car = *reinterpret_cast<tagGCOORD *>(Address(call.args[1]));
            return 0;
        });
        navi::fake::setHook("GMAP_GetMapViewInfo", [&c](const navi::fake::Call &call) {
            auto *info = reinterpret_cast<tagGMAPVIEWINFO *>(Address(call.args[1]));
            info->fMapAngle = c.angleNow;
            info->fPitchAngle = c.pitchNow;
            return 0;
        });
        navi::fake::setResult("GMAP_SetMapViewMode", 16);  // finished at once: animation is off
        ASSERT_TRUE(session_.setView(c.view, &error)) << error;
        EXPECT_EQ(MapCalls(), c.calls);
        EXPECT_EQ(car.x, settings_.carX);
        EXPECT_EQ(car.y, settings_.carY);
        EXPECT_EQ(ArgsOf("GMAP_SetMapViewMode")[1], "2") << "to any mode";
        EXPECT_EQ(ArgsOf("GMAP_SetMapViewMode")[2], std::to_string(c.view.mode));
        EXPECT_EQ(ArgsOf("GMAP_ZoomMapViewEx")[1], "0") << "to a level, without animation";
        EXPECT_EQ(ArgsOf("GMAP_ZoomMapViewEx")[2], std::to_string(c.view.level));
        if (*c.turn != 0) {
            EXPECT_EQ(ArgsOf("GMAP_RotateMapView")[1], c.turn);
        }
        if (*c.tilt != 0) {
            EXPECT_EQ(ArgsOf("GMAP_AdjustMapViewElevation")[1], c.tilt);
        }
    }
}

// A map view that makes the main view's map object with its first drawing:
// the set-up draws once, takes the handle and goes on with it.
TEST_F(FrameWriterSession, WithoutAMainViewObjectTheFirstDrawingMakesOne)
{
    HandOutView(nullptr);
    std::string error;
    ASSERT_TRUE(session_.open(set_.string(), settings_, &error)) << error;
    EXPECT_EQ(session_.view(), nullptr);
    navi::fake::reset();
    navi::fake::setHook("GMAP_ShowMapViewEx", [this](const navi::fake::Call &) {
        HandOutView(&mainView_);
        GPI_PostMessage(fw::kMessageMapDrawn, 0, 0);
        return 0;
    });
    fw::ViewSettings view;
    ASSERT_TRUE(session_.setView(view, &error)) << error;
    EXPECT_EQ(session_.view(), &mainView_);
    const std::vector<std::string> calls = MapCalls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "GMAP_ShowMapViewEx");
    EXPECT_EQ(calls[1], "GMAP_GetMapViewHandle");
    EXPECT_EQ(calls[2], "GMAP_AdjustCar");
    char handle[32];
    std::snprintf(handle, sizeof(handle), "%p", static_cast<void *>(&mainView_));
    EXPECT_EQ(ArgsOf("GMAP_AdjustCar")[0], handle);

    // When that first drawing fails, so does the set-up.
    fw::Session other;
    session_.close();
    navi::fake::reset();
    HandOutView(nullptr);
    ASSERT_TRUE(other.open(set_.string(), settings_, &error)) << error;
    EXPECT_FALSE(other.setView(view, &error));
    EXPECT_EQ(error, "the engine sent no frame-drawn message (1025) within 300 ms");
    EXPECT_EQ(navi::fake::callCount("GMAP_AdjustCar"), 0);
}

TEST_F(FrameWriterSession, AFailingMapCallStopsTheSetUpWithItsResult)
{
    std::string error;
    ASSERT_TRUE(session_.open(set_.string(), settings_, &error)) << error;
    const std::pair<const char *, const char *> cases[] = {
        {"GMAP_AdjustCar", "placing the car failed (result 3)"},
        {"GMAP_SetMapViewMode", "setting view mode 1 failed (result 3)"},
        {"GMAP_ZoomMapViewEx", "zooming to level 12 failed (result 3)"},
        {"GMAP_RotateMapView", "rotating the map failed (result 3)"},
    };
    for (const auto &[call, message] : cases) {
        SCOPED_TRACE(call);
        navi::fake::reset();
        navi::fake::setResult(call, 3);
        fw::ViewSettings view;
        view.level = 12;
        view.mode = 1;
        view.rotation = 45;
        EXPECT_FALSE(session_.setView(view, &error));
        EXPECT_EQ(error, message);
    }
}

// The drawing waits for message 1025 of the main view; a failure it reports,
// or no message at all, is an error.
TEST_F(FrameWriterSession, DrawingWaitsForTheFrameDrawnMessage)
{
    std::vector<std::string> seen;
    settings_.onMessage = [&seen](int32_t id, int32_t w, int32_t l) {
        seen.push_back(std::to_string(id) + " " + std::to_string(w) + " " + std::to_string(l));
    };
    std::string error;
    ASSERT_TRUE(session_.open(set_.string(), settings_, &error)) << error;
    const int64_t framesBefore = session_.drawnFrames();
    struct Case {
        const char *name;
        bool post;
        int32_t result;
        bool ok;
        const char *message;
    };
    const Case cases[] = {
        {"drawn", true, 0, true, ""},
        {"drawn, junction view had nothing to do", true, 15, true, ""},
        {"failed", true, -1, false, "drawing the map failed (result -1)"},
        {"no message", false, 0, false, "the engine sent no frame-drawn message (1025) within 300 ms"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        navi::fake::reset();
        navi::fake::setHook("GMAP_ShowMapViewEx", [&c](const navi::fake::Call &) {
            GPI_PostMessage(1039, 0, -1);  // other messages do not end the wait
            if (c.post) {
                GPI_PostMessage(fw::kMessageMapDrawn, 0, c.result);
            }
            return c.result;
        });
        error.clear();
        EXPECT_EQ(session_.draw(&error), c.ok);
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(ArgsOf("GMAP_ShowMapViewEx"), (std::vector<std::string>{"0", "null", "0"})) << "view 0";
    }
    EXPECT_EQ(session_.drawnFrames() - framesBefore, 3);
    // The host sees every message, the frames' and the others'.
    const std::vector<std::string> expected = {"1039 0 -1", "1025 0 0",  "1039 0 -1", "1025 0 15",
                                               "1039 0 -1", "1025 0 -1", "1039 0 -1"};
    ASSERT_GE(seen.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(seen.end() - static_cast<std::ptrdiff_t>(expected.size()), seen.end()),
              expected);
}

// The read asks for the whole frame and takes the pixels from the frame
// buffer the session gave the engine, top row first.
TEST_F(FrameWriterSession, ReadsTheWholeFrameBufferTopRowFirst)
{
    std::string error;
    ASSERT_TRUE(session_.open(set_.string(), settings_, &error)) << error;
    ASSERT_NE(g_pstViewData, nullptr);
    tagGBITMAP *buffer = g_pstViewData->pstFrameBuffer;
    ASSERT_NE(buffer, nullptr) << "the session's buffer is the main frame buffer";
    EXPECT_EQ(buffer->nWidth, 64);
    EXPECT_EQ(buffer->nHeight, 32);
    int32_t asked[4] = {-1, -1, -1, -1};
    navi::fake::setHook("MAPPUB_GetPixel", [&asked, buffer](const navi::fake::Call &call) {
        std::memcpy(asked, reinterpret_cast<const void *>(Address(call.args[0])), sizeof(asked));
        // What a read-back leaves: the top row red, the rest blue, white at
        // the bottom right.
        auto *p = reinterpret_cast<uint16_t *>(buffer->pPixels);
        for (int32_t i = 0; i < buffer->nWidth * buffer->nHeight; ++i) {
            p[i] = i < buffer->nWidth ? 0xF800 : 0x001F;
        }
        p[buffer->nWidth * buffer->nHeight - 1] = 0xFFFF;
        return 0;
    });
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(session_.read(&rgb, &error)) << error;
    EXPECT_EQ(asked[0], 0);
    EXPECT_EQ(asked[1], 0);
    EXPECT_EQ(asked[2], 64);
    EXPECT_EQ(asked[3], 32);
    ASSERT_EQ(rgb.size(), 64u * 32u * 3u);
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[2], 0);
    EXPECT_EQ(rgb[63 * 3], 255);
    EXPECT_EQ(rgb[64 * 3], 0);
    EXPECT_EQ(rgb[64 * 3 + 2], 255);
    EXPECT_EQ(rgb[rgb.size() - 2], 255);
    // The same frame as a file.
    const std::string path = (dir_.path() / "frame.png").string();
    ASSERT_TRUE(session_.writeFrame(path, &error)) << error;
    const Decoded d = ReadPng(path);
    EXPECT_EQ(d.width, 64u);
    EXPECT_EQ(d.height, 32u);
    EXPECT_EQ(d.rgb, rgb);

    navi::fake::reset();
    navi::fake::setResult("MAPPUB_GetPixel", 1);
    EXPECT_FALSE(session_.read(&rgb, &error));
    EXPECT_EQ(error, "reading the frame back failed (result 1)");
    EXPECT_FALSE(session_.writeFrame((dir_.path() / "failed.png").string(), &error));
    EXPECT_FALSE(fs::exists(dir_.path() / "failed.png"));
}

// The session's bounds are the scene's conversion of the frame's corners (the
// main view's map object of the scene, reached through a null handle).
TEST_F(FrameWriterSession, BoundsComeFromTheMainViewsScreenToMapConversion)
{
    HandOutView(nullptr);
    std::string error;
    ASSERT_TRUE(session_.open(set_.string(), settings_, &error)) << error;
    ASSERT_EQ(pub_Init(), 1);
    ASSERT_EQ(map_VarInit(), 0);
    void *o = nullptr;
    ASSERT_EQ(pub_CreateMapObj(64, 32, 0, &o), 0);
    pub_MoveMap(o, settings_.carX, settings_.carY);
    pub_SclaleMap(o, 3.0f);
    pub_RotateMap(o, 30.0f);
    navi::fake::setMainMapObj(o);
    fw::Bounds viaSession;
    ASSERT_TRUE(session_.bounds(&viaSession, &error)) << error;
    fw::Bounds direct;
    ASSERT_TRUE(fw::frameBounds(64, 32, [o](float x, float y, int32_t *mx, int32_t *my) {
        return MEK_GRA_ConvertCoord(o, 0, mx, my, &x, &y) == 0;
    }, &direct));
    EXPECT_EQ(fw::frameLine(64, 32, viaSession), fw::frameLine(64, 32, direct));
    EXPECT_LT(viaSession.west, settings_.carX / 1e6);
    EXPECT_GT(viaSession.north, settings_.carY / 1e6);
    navi::fake::setMainMapObj(nullptr);
    pub_ReleaseMapObj(o);
    map_Uninit();
    pub_Uninit();

    EXPECT_FALSE(session_.bounds(&viaSession, &error)) << "no map object";
    EXPECT_EQ(error, "the view cannot turn its corners into map coordinates");
}

TEST_F(FrameWriterSession, AFailedStartIsReportedAndCleansUp)
{
    navi::fake::setResult("MAPPUB_Startup", 3);
    std::string error;
    EXPECT_FALSE(session_.open(set_.string(), settings_, &error));
    EXPECT_EQ(error.rfind("the engine did not start (result ", 0), 0u) << error;
    EXPECT_TRUE(session_.folder().empty()) << "the folder is removed";
    fw::ViewSettings view;
    EXPECT_FALSE(session_.setView(view, &error));
    EXPECT_FALSE(session_.draw(&error));
}

}  // namespace
