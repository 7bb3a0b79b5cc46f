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

#include <cinttypes>
#include <cstdio>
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

constexpr uint64_t kDigest565Antialiased = 0xe5b7fad2b9c51b0full;
constexpr uint64_t kDigest565 = 0x97e8d20cb10c64c8ull;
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
