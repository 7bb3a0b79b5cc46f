// Glow of flashing bitmaps: level sequence by injected times, alpha tables,
// halo alphas, pictures in slots 3 and 4 and the drawing under both backends.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "Engine/graphics/ggi_contract.h"
#include "Engine/graphics/picture/gimgm.h"
#include "Engine/graphics/picture/gpic.h"
#include "Engine/graphics/picture/gpic_util.h"
#include "Engine/graphics/picture/gshine.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/graphics/picture/pic_fakes.h"
#include "tests/graphics/picture/pic_test_util.h"
#include "tools/gresource/gresourcewriter.h"

using namespace pictest;

namespace {

// A w x h RGB565 picture with an alpha plane: an opaque box in the middle.
tagGBITMAP *Arrow(int w, int h, uint16_t colour, bool box)
{
    // The sizes are in bytes: two per RGB565 pixel and one per alpha value, so a 32 x 32 picture
    // asks for 2048 and 1024.
    tagGBITMAP *b = gpic::AllocBlock(2 * w * h, w * h, 0);
    b->nID = 1;
    b->nWidth = w;
    b->nHeight = h;
    b->nBytesPerPixel = 2;
    b->nPitch = 2 * w;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // With w = h = 32 the box covers columns and rows 8 to 23, leaving a transparent rim
            // of 8 pixels; without box every pixel is opaque.
            const bool inside = !box || (x >= w / 4 && x < 3 * w / 4 && y >= h / 4 && y < 3 * h / 4);
            b->pPixels[2 * (y * w + x)] = static_cast<uint8_t>(colour);
            b->pPixels[2 * (y * w + x) + 1] = static_cast<uint8_t>(colour >> 8);
            b->pAlpha[y * w + x] = inside ? 255 : 0;
        }
    }
    return b;
}

// Fixture that drives the glow through its global state. A test calls Start with a backend number,
// then Frame with made-up times, and reads the globals, the picture slots or the recorded calls.
// The two bitmaps are released by Gfree when the fixture object goes, which is after TearDown.
class Shine : public testing::Test {
protected:
    // Clears the pulse and arrow globals, since they outlive a test and would otherwise carry its
    // level and size into the next one. An ASSERT that fails in here leaves Start but not the
    // calling test.
    void Start(int32_t type)
    {
        g_euGGIType = type;
        // Destroys the old file object before one of the same name is built; a plain assignment
        // would build the new one first and destroy the old one after it.
        m_file.reset();
        gresource::Package pkg;
        gresource::Picture p;
        p.id = 0x01000001;
        p.payload = {1};
        pkg.pictures.push_back(p);
        m_file = std::make_unique<TempFile>("GResource_shine.dat", gresource::Write(pkg));
        ASSERT_EQ(GPIC_Initialize(m_file->name(), nullptr), 0);
        g_nCurArrowId = g_nCurArrowWidth = g_nCurArrowHeight = g_nVerticalID = 0;
        g_nIndex = g_bChange = g_bIsDataInvalid = 0;
        g_unTickTime = 0;
        m_arrow.reset(Arrow(32, 32, 0x07E0, true));
        // The background is opaque and 8 pixels larger than the arrow each way.
        m_background.reset(Arrow(40, 40, 0x001F, false));
    }
    void TearDown() override
    {
        // Runs while g_euGGIType still holds the backend that the test started with; the type goes
        // back to 0 afterwards.
        GPIC_DeInitialize();
        g_euGGIType = 0;
        navi::fake::reset();
        ResetTextures();
    }
    // Draws one frame at time now. The list holds a single arrow bitmap, and changing size alters
    // just the destination, as the source rectangle stays at 0 to 31.
    int32_t Frame(uint32_t now, float size = 32.0f, int32_t arrowId = 7)
    {
        tagGBITMAP *list[1] = {m_arrow.get()};
        const tagGFRECT dst{0, 0, size, size};
        const tagGRECT src{0, 0, 31, 31};
        tagGGIATTR attr{};
        tagGPICATTR req{};
        return SHINE_FlashingBitmap(now, 0xFF00FFFF, arrowId, list, 1, m_background.get(), &attr, &dst, &src, &req);
    }
    std::unique_ptr<TempFile> m_file;
    std::unique_ptr<tagGBITMAP, void (*)(void *)> m_arrow{nullptr, Gfree};
    std::unique_ptr<tagGBITMAP, void (*)(void *)> m_background{nullptr, Gfree};
};

}  // namespace

TEST(ShineTables, DecayAndShares)
{
    // The first index is the alpha divided by 8 and the second the level: alpha 255 gives row 31,
    // which fades to 24 at level 0 and to 248 at level 9.
    EXPECT_EQ(g_nArrayDecValue[31][9], 248);
    EXPECT_EQ(g_nArrayDecValue[13][5], 64);
    EXPECT_EQ(g_nArrayDecValue[31][0], 24);
    EXPECT_EQ(g_nArrayDecValue[0][9], 0);
    EXPECT_FLOAT_EQ(SHINE_GetPercentage(3, -5), 0.25f);
    EXPECT_EQ(SHINE_GetAlpha(0.1406f), 32);
    EXPECT_EQ(SHINE_CalcColor(0.5f, 0x000000, 0xFFFFFF), 0x7F7F7Fu);
    // The top byte is dropped and the channels must come back intact: 0x12 is 18, and 18 x 0.9995
    // = 17.99 cut to an integer would be 17.
    EXPECT_EQ(SHINE_CalcColor(0.0005f, 0xFF123456, 0), 0x123456u);
}

TEST_F(Shine, LevelFollowsInjectedTimes)
{
    Start(0);
    // The tick time is still 0 here, so counting from it would give ten steps; the first frame has
    // to start the pulse at level 0 instead.
    Frame(1000);
    EXPECT_EQ(g_nIndex, 0);
    Frame(1050);
    EXPECT_EQ(g_nIndex, 0);  // 50 ms: no step
    // A step takes 100 ms, so 250 ms after the first frame the level is 2.
    Frame(1250);
    EXPECT_EQ(g_nIndex, 2);
    Frame(6250);
    EXPECT_EQ(g_nIndex, 9);  // at most 10 steps, clamped, now falling
    EXPECT_EQ(g_bChange, 1);
    // 300 ms later the falling level has gone from 9 to 6.
    Frame(6550);
    EXPECT_EQ(g_nIndex, 6);
    // 2450 ms would be 24 steps; the limit of 10 still takes 6 below zero, so the level stops at 0
    // and the direction turns to rising.
    Frame(9000);
    EXPECT_EQ(g_nIndex, 0);
    EXPECT_EQ(g_bChange, 0);
}

TEST_F(Shine, SoftwareFadesTheGlowByTheTable)
{
    Start(0);
    navi::fake::reset();
    Frame(1000);
    auto calls = navi::fake::calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].args[0], std::to_string(0x01000000 + 7 * 65535));  // the glow first
    EXPECT_EQ(calls[0].args[1], "24");                                   // level 0: 248-255 become 24
    // The arrow's id is one below the glow's, 17235960 against 17235961, so the two pictures of
    // arrow 7 can be told apart.
    EXPECT_EQ(calls[1].args[0], std::to_string(0x00FFFFFF + 7 * 65535));  // then the softened arrow
    // Slot pictures exist and the glow's own alpha is back after drawing.
    tagGBITMAP *glow = g_stImageManage.astSlot[4].pstBitmap;
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->nID, 7 * 65535 + 0x01000000);
    // 1275 / 7 is cut to 182. The faded value 24 must not remain in the slot, or the next frame
    // would fade an already faded plane.
    EXPECT_EQ(Alpha(glow, 16, 16), 255 * 5 / 7);  // smoothed: five alphas over the weight sum 7
    ASSERT_NE(g_stImageManage.astSlot[3].pstBitmap, nullptr);
    EXPECT_EQ(Frame(1000, 32.0f, 0), 0);  // arrow id 0: nothing drawn
    // The recorder was not reset, so the count is still that of the first frame.
    EXPECT_EQ(navi::fake::calls().size(), 2u);
}

TEST_F(Shine, GlTintsTheGlowByLevel)
{
    Start(1);
    Frame(1000);
    Frame(1900);  // 9 steps
    const auto calls = navi::fake::calls();
    std::vector<navi::fake::Call> draws;
    for (const auto &c : calls) {
        if (c.name == "GGL_DrawBitmap") {
            draws.push_back(c);
        }
    }
    // Two frames with two draws each: entries 0 and 2 are the glow, 1 and 3 the arrow.
    ASSERT_EQ(draws.size(), 4u);
    EXPECT_EQ(draws[0].args[1], "1");
    EXPECT_EQ(draws[0].args[2], "0");
    EXPECT_EQ(draws[1].args[1], "0");
    // Level 9 after 900 ms; 255 x 9 / 10 cut to an integer is 229, and level 0 gave 0 above.
    EXPECT_EQ(draws[2].args[2], "229");
}

TEST_F(Shine, NewSizeFlipsTheVariantAndRestartsThePulse)
{
    Start(0);
    Frame(1000);
    Frame(1300);
    EXPECT_EQ(g_nIndex, 3);
    // Another 100 ms would have raised the level from 3 to 4; the changed destination size sends
    // it back to 0.
    Frame(1400, 48.0f);
    EXPECT_EQ(g_nVerticalID, 5);
    EXPECT_EQ(g_nIndex, 0);
    EXPECT_EQ(g_stImageManage.astSlot[4].pstBitmap->nID, 5 + 7 * 65535 + 0x01000000);
}

TEST_F(Shine, HaloAlphasBeforeSmoothing)
{
    Start(0);
    std::unique_ptr<tagGBITMAP, void (*)(void *)> glow(Arrow(40, 40, 0, false), Gfree);
    std::unique_ptr<tagGBITMAP, void (*)(void *)> arrow(Arrow(40, 40, 0, false), Gfree);
    // With the alpha plane cleared, a non-zero value below must come from SHINE_FillBorder.
    std::memset(glow->pAlpha, 0, static_cast<size_t>(glow->nAlphaBytes));
    ASSERT_EQ(SHINE_ResetBitmap(glow.get()), 0);
    g_pPointBorder[0] = {20, 20};
    g_nBorderIndex = 1;
    g_nProcessStart = 0;
    g_nProcessMinX = 40;  // an empty box: no colouring pass, no smoothing
    g_nProcessMaxX = 0;
    g_nProcessMinY = 40;
    g_nProcessMaxY = 0;
    SHINE_FillBorder(m_background.get(), arrow.get(), glow.get(), 0xFFFFFF);
    EXPECT_EQ(Alpha(glow.get(), 25, 25), 255);  // distance 10
    // Two measures are at work. The alpha follows |dx| + |dy|, here 11, while the disc is round:
    // 36 + 25 = 61 lies within 64. The next point has a sum of just 9 but 81 exceeds 64, so it
    // stays at 0.
    EXPECT_EQ(Alpha(glow.get(), 26, 25), 240);  // (6, 5): distance 11
    EXPECT_EQ(Alpha(glow.get(), 20, 29), 0);    // outside the radius-8 disc
    EXPECT_EQ(Px(glow.get(), 20, 20), 0xFFFF);  // full share: the glow colour
}

TEST_F(Shine, SmallBackgroundDrawsTheArrowAlone)
{
    Start(0);
    // An 8 x 8 background is smaller than the 32 x 32 arrow.
    m_background.reset(Arrow(8, 8, 0, false));
    navi::fake::reset();
    Frame(1000);
    ASSERT_EQ(navi::fake::calls().size(), 1u);
    // Id 1 is the one Arrow gave the bitmap, so the original picture was drawn and not a softened
    // copy.
    EXPECT_EQ(navi::fake::calls()[0].args[0], "1");
}
