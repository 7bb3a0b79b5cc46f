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
#include <set>
#include <string>
#include <vector>

#include "Engine/frame/api/vmbl.h"
#include "tests/tools/city_frames.h"
#include "tests/tools/framewriter_fixture.h"
#include "tools/framewriter/framewriter.h"
#include "tools/theme/themewriter.h"

namespace fw = navi::framewriter;
namespace tw = navi::themewriter;
using namespace framewriter_test;
using namespace city_frames;

namespace {

constexpr int kLevels[] = {13, 10, 7, 5};
// The frames of this suite show the first theme.
constexpr int32_t kTheme = 0;

// Frames drawn once per process: (backend, level) at 1200 x 720, by day.
constexpr int32_t kWidth = 1200;
constexpr int32_t kHeight = 720;

const Frame *Cached(fw::Backend backend, int32_t level, std::string *skip)
{
    static FrameCache<Frame> frames([](fw::Backend b, int32_t l, Frame *f, std::string *why) {
        return Draw(NAVI_DATA, b, false, l, kWidth, kHeight, f, why);
    });
    return frames.Get(backend, level, skip);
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
        const std::vector<uint8_t> mask = RoadMask(*f, kTheme);
        const auto roadPixels = std::count(mask.begin(), mask.end(), 1);
        EXPECT_GT(roadPixels, f->width * f->height / 500) << "road pixels";

        const std::set<uint32_t> background = BackgroundColours(kTheme, f->night, f->level);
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
            const std::set<uint32_t> text = TextColours(kTheme, f->night, f->level);
            const std::set<uint32_t> roads = RoadColours(kTheme, f->night, f->level);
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
        const std::vector<uint8_t> mask = RoadMask(*f, kTheme);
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
// intersection over union at least 0.85, and no shift of -2..2 pixels in
// either direction aligns them better than none (a flipped read-back or a
// half-pixel offset would). GL draws lines of 2 px or less as plain lines
// while the software backend smooths them: the fringes of the many thin
// lines at the street level keep the masks from agreeing more than about
// 0.88 (within one pixel they agree but for the car).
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
        const std::vector<uint8_t> a = RoadMask(*soft, kTheme);
        const std::vector<uint8_t> b = RoadMask(*gl, kTheme);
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
        EXPECT_GE(none, 0.85);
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
        const std::set<uint32_t> roads = RoadColours(kTheme, c.night, c.level);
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
