// The test scene through the graphics interface with the software backend,
// into 800 x 480 frames, compared with checked-in digests.
//
// Why the digests are trusted: every operation the scene uses is checked
// pixel by pixel on small hand-computed cases in this folder's other suites
// (smoothed lines, rings, width classes, caps, dashes, railways, fills,
// spans, capsules, discs, bitmap clipping, blending and sub-pixel weights);
// the digests were recorded from frames made by those same integer
// algorithms after the frames were looked at as PNG files (gfxscene
// command). A changed digest means a changed pixel: look at the new PNG
// before recording a new value.
#include <gtest/gtest.h>

#include <array>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "Engine/graphics/ggi/ggi.h"
#include "Engine/graphics/soft/pub_soft.h"
#include "Engine/graphics/soft/ui_dm.h"
#include "tools/gfxscene/gfxscene.h"

namespace gs = navi::gfxscene;

// The picture facade is started and stopped by the interface; the scene needs
// no package, so its start is answered here (linked with --wrap).
extern "C" {
int32_t __wrap_GPIC_Initialize(const GCHAR *, const int32_t *) { return 0; }
int32_t __wrap_GPIC_DeInitialize(void) { return 0; }
}

namespace {

constexpr uint64_t kDigest565Antialiased = 0x6dee083074473b1bull;
constexpr uint64_t kDigest565 = 0xc58ff14f3eb111d2ull;
constexpr uint64_t kDigest888 = 0x00f978e1ebd6498bull;

std::vector<uint16_t> Scene565(int32_t antialias)
{
    GGI_SetAntialias(antialias);
    tagGGIPARAM param{};
    param.eGGIType = GGI_TYPE_SOFTWARE;
    EXPECT_EQ(GGI_Initialize(&param), 0);
    std::vector<uint16_t> frame(static_cast<size_t>(gs::kWidth) * gs::kHeight, 0);
    EXPECT_EQ(gs::DrawScene565(frame, antialias), 0);
    GGI_DeInitialize();
    GGI_SetAntialias(1);
    return frame;
}

TEST(Scene, SoftwareFrames565)
{
    for (int32_t antialias : {1, 0}) {
        const std::vector<uint16_t> frame = Scene565(antialias);
        const uint64_t digest = gs::Digest(frame.data(), frame.size() * 2);
        std::printf("scene565 antialias %d digest %016" PRIx64 "\n", antialias, digest);
        EXPECT_EQ(digest, antialias ? kDigest565Antialiased : kDigest565);
        // Drawing again from a fresh start gives the same frame.
        EXPECT_EQ(Scene565(antialias), frame);
    }
}

// The digests guard the frames; these probes check them against the scene's
// own geometry: inside each area its fill, on the axis of each wide road its
// body colour, then its darker border (120, 110, 100), then the land beside it.
TEST(Scene, FramesFollowTheSceneGeometry)
{
    auto rgb = [](uint16_t p) { return std::array<int, 3>{(p >> 11) << 3, ((p >> 5) & 0x3F) << 2, (p & 0x1F) << 3}; };
    auto near = [&](uint16_t p, std::array<int, 3> c, int tolerance) {
        const auto v = rgb(p);
        for (int k = 0; k < 3; ++k)
            if (std::abs(v[k] - c[k]) > tolerance)
                return false;
        return true;
    };
    constexpr int kDarker = 60;  // channel sum below the land's that marks the border
    const std::array<int, 3> land = {238, 234, 222}, body = {255, 250, 235};
    struct Inside {
        const char *what;
        int32_t x, y;
        std::array<int, 3> fill;
    };
    const Inside areas[] = {{"park", 80, 320, {170, 215, 150}},
                            {"water", 330, 390, {150, 190, 235}},
                            {"block", 495, 360, {215, 200, 190}},
                            {"land", 300, 474, land}};
    for (int32_t antialias : {1, 0}) {
        const std::vector<uint16_t> frame = Scene565(antialias);
        auto at = [&](double x, double y) {
            return frame[static_cast<size_t>(std::lround(y)) * gs::kWidth + static_cast<size_t>(std::lround(x))];
        };
        for (const Inside &a : areas)
            EXPECT_TRUE(near(at(a.x, a.y), a.fill, 8))
                << a.what << ", anti-aliasing " << antialias << ": " << rgb(at(a.x, a.y))[0] << ' '
                << rgb(at(a.x, a.y))[1] << ' ' << rgb(at(a.x, a.y))[2];
        // The zig-zag roads of widths 8 to 24 (rows 3 to 7 of the width
        // table), at the middle of their first leg from (20, y) to (80, y + 10),
        // looking up along the normal.
        const int32_t widths[] = {8, 10, 14, 18, 24};
        for (int k = 0; k < 5; ++k) {
            const double y = 24 + (3 + k) * 30 + 5, len = std::hypot(60.0, 10.0);
            const double nx = 10.0 / len, ny = -60.0 / len;
            const double half = widths[k] / 2.0;
            const std::string what = "road " + std::to_string(widths[k]) + ", anti-aliasing " + std::to_string(antialias);
            EXPECT_TRUE(near(at(50, y), {255, 248, 232}, 8)) << what;
            EXPECT_TRUE(near(at(50 + (half - 2) * nx, y + (half - 2) * ny), body, 8)) << what;
            EXPECT_TRUE(near(at(50 + (half + 4) * nx, y + (half + 4) * ny), land, 8)) << what;
            // Between them the darker border: a full pixel of it, or the
            // aliased rasteriser's smoothed outline spread over two pixels,
            // each still well darker than the land.
            bool bordered = false;
            for (double d = half - 1; d <= half + 3; d += 0.5) {
                const auto v = rgb(at(50 + d * nx, y + d * ny));
                bordered = bordered || v[0] + v[1] + v[2] + kDarker <= land[0] + land[1] + land[2];
            }
            EXPECT_TRUE(bordered) << what;
        }
    }
}

TEST(Scene, Frame888)
{
    ASSERT_EQ(DM_Gdi_Create(), 1);
    std::vector<uint8_t> frame(static_cast<size_t>(gs::kWidth) * gs::kHeight * 3, 0);
    EXPECT_EQ(gs::DrawScene888(frame), 0);
    DM_Gdi_Destroy();
    const uint64_t digest = gs::Digest(frame.data(), frame.size());
    std::printf("scene888 digest %016" PRIx64 "\n", digest);
    EXPECT_EQ(digest, kDigest888);
}

}  // namespace
