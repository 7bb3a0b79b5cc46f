// Turn icons: the picture number of each request (variant, picture side,
// language pictures of kinds 7 and 9, fallback from the side pictures), the
// RGB565 and alpha planes of an RGBA picture against values worked out by
// hand, the copy without OpenGL, and the cache by key and language.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "Engine/guide/middle/gud.h"
#include "Engine/guide/middle/gud_state.h"
#include "Engine/map/map_services.h"
#include "tests/guide/gud_c_support.h"

using navi::test::gudc::ConfigFolder;

namespace {

// The picture package as the test scripts it (the program links with
// --wrap=GGI_GetBitmap): pictures by id and the ids asked for, in order.
std::map<int32_t, tagGBITMAP *> s_pictures;
std::vector<int32_t> s_asked;

}  // namespace

extern "C" tagGBITMAP *__wrap_GGI_GetBitmap(const tagGPICKEY *key)
{
    if (key == nullptr) return nullptr;
    s_asked.push_back(key->nID);
    auto it = s_pictures.find(key->nID);
    return it == s_pictures.end() ? nullptr : it->second;
}

namespace {

namespace fake {
void reset()
{
    s_pictures.clear();
    s_asked.clear();
}
void setBitmap(int32_t id, tagGBITMAP *bitmap) { s_pictures[id] = bitmap; }
int callCount(const char *) { return static_cast<int>(s_asked.size()); }
}  // namespace fake

// A 2x2 RGBA picture with 4 bytes of padding after each row.
struct RgbaPicture {
    std::vector<uint8_t> bytes = {
        255, 0, 0, 255, /**/ 0, 255, 0, 128, /**/ 0xEE, 0xEE, 0xEE, 0xEE,
        0, 0, 255, 0, /**/ 18, 52, 86, 7, /**/ 0xEE, 0xEE, 0xEE, 0xEE,
    };
    tagGBITMAP bitmap{};
    RgbaPicture()
    {
        bitmap.nID = 1;
        bitmap.nWidth = 2;
        bitmap.nHeight = 2;
        bitmap.nBytesPerPixel = 4;
        bitmap.nPitch = 12;
        bitmap.nBitsPerPixel = 32;
        bitmap.ePixelFormat = GPF_RGBA8888;
        bitmap.pPixels = bytes.data();
        bitmap.nPixelBytes = static_cast<int32_t>(bytes.size());
    }
};

class TurnIcon : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(config_.ok());
        ConfigFolder::setLanguage(0);
        fake::reset();
        std::memset(&pub_, 0, sizeof pub_);
        pub_.stState.bOpenGL = 1;
        g_pstPub = &pub_;
        GUD_FreeTurnIconMem();
    }
    void TearDown() override
    {
        GUD_FreeTurnIconMem();
        g_pstPub = nullptr;
        fake::reset();
    }

    static int32_t request(uint32_t turn, int32_t variant, tagGBITMAP **out)
    {
        tagGIMAGEREQUEST r{};
        r.eKind = GIMAGE_TURN_ICON;
        r.alParam[0] = static_cast<int32_t>(turn);
        r.alParam[1] = variant;
        return GUD_GetTurnIcon(&r, out);
    }
    static int32_t id(uint32_t v) { return static_cast<int32_t>(v); }

    ConfigFolder config_;
    tagGMAPPUB pub_{};
};

TEST_F(TurnIcon, Rgb565AndAlphaPlanesBitExact)
{
    RgbaPicture pic;
    fake::setBitmap(static_cast<int32_t>(0x03010001u + 25), &pic.bitmap);
    tagGBITMAP *icon = nullptr;
    ASSERT_EQ(request(25, 1, &icon), GUD_OK);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->nID, static_cast<int32_t>(0x03010001u + 25));
    EXPECT_EQ(icon->nWidth, 2);
    EXPECT_EQ(icon->nHeight, 2);
    EXPECT_EQ(icon->nBytesPerPixel, 2);
    EXPECT_EQ(icon->nBitsPerPixel, 16);
    EXPECT_EQ(icon->nPitch, 4);
    EXPECT_EQ(icon->ePixelFormat, GPF_RGB565A);
    ASSERT_EQ(icon->nPixelBytes, 8);
    ASSERT_EQ(icon->nAlphaBytes, 4);
    uint16_t words[4];
    std::memcpy(words, icon->pPixels, sizeof words);
    // Red 255 -> 31 << 11; green 255 -> 63 << 5; blue 255 -> 31;
    // (18, 52, 86) -> (2 << 11) | (13 << 5) | 10.
    EXPECT_EQ(words[0], 0xF800);
    EXPECT_EQ(words[1], 0x07E0);
    EXPECT_EQ(words[2], 0x001F);
    EXPECT_EQ(words[3], 0x11AA);
    const std::vector<uint8_t> alpha(icon->pAlpha, icon->pAlpha + 4);
    EXPECT_EQ(alpha, (std::vector<uint8_t>{255, 128, 0, 7}));
}

TEST_F(TurnIcon, PictureNumbers)
{
    RgbaPicture pic;
    struct Case {
        int32_t language;
        uint32_t turn;
        int32_t variant;
        uint32_t expected;
    };
    const std::vector<Case> cases = {
        {0, 25, 1, 0x03010001u + 25},
        {0, 25, 0, 0x03020001u + 25},
        {0, 7, 1, 0x03010001u + 7},            // Simplified Chinese: the common picture
        {1, 7, 1, 0x03060001u},
        {1, 7, 0, 0x03080001u},
        {2, 7, 1, 0x03050001u},
        {2, 7, 0, 0x03070001u},
        {1, 9, 1, 0x03060002u},
        {1, 9, 0, 0x03080002u},
        {2, 9, 1, 0x03050002u},
        {2, 9, 0, 0x03070002u},
        {1, 8, 1, 0x03010001u + 8},
        {0, GUD_TURN_SIDE_BIT | 25, 1, 0x03030001u + 25},
        {0, GUD_TURN_SIDE_BIT | 25, 0, 0x03040001u + 25},
    };
    for (const Case &c : cases) {
        fake::reset();
        fake::setBitmap(static_cast<int32_t>(c.expected), &pic.bitmap);
        ConfigFolder::setLanguage(c.language);
        tagGBITMAP *icon = nullptr;
        ASSERT_EQ(request(c.turn, c.variant, &icon), GUD_OK) << c.language << " " << c.turn << " " << c.variant;
        EXPECT_EQ(icon->nID, static_cast<int32_t>(c.expected));
    }
}

TEST_F(TurnIcon, SidePictureFallsBackToTheCommonOne)
{
    RgbaPicture pic;
    fake::setBitmap(static_cast<int32_t>(0x03020001u + 30), &pic.bitmap);
    tagGBITMAP *icon = nullptr;
    ASSERT_EQ(request(GUD_TURN_SIDE_BIT | 30, 0, &icon), GUD_OK);
    EXPECT_EQ(icon->nID, static_cast<int32_t>(0x03020001u + 30));
    EXPECT_EQ(s_asked, (std::vector<int32_t>{id(0x03040001u + 30), id(0x03020001u + 30)}));
}

TEST_F(TurnIcon, CachedByKeyAndLanguage)
{
    RgbaPicture pic;
    fake::setBitmap(static_cast<int32_t>(0x03010001u + 7), &pic.bitmap);
    fake::setBitmap(static_cast<int32_t>(0x03060001u), &pic.bitmap);
    fake::setBitmap(static_cast<int32_t>(0x03010001u + 25), &pic.bitmap);
    tagGBITMAP *first = nullptr;
    tagGBITMAP *second = nullptr;
    ASSERT_EQ(request(7, 1, &first), GUD_OK);
    ASSERT_EQ(request(7, 1, &second), GUD_OK);
    EXPECT_EQ(first, second);
    EXPECT_EQ(fake::callCount("GGI_GetBitmap"), 1);
    // Another language: loaded again, and kind 7 picks that language's picture.
    ConfigFolder::setLanguage(1);
    ASSERT_EQ(request(7, 1, &second), GUD_OK);
    EXPECT_EQ(fake::callCount("GGI_GetBitmap"), 2);
    EXPECT_EQ(second->nID, static_cast<int32_t>(0x03060001u));
    // Another kind, then the first again: each change loads.
    ASSERT_EQ(request(25, 1, &second), GUD_OK);
    ASSERT_EQ(request(7, 1, &second), GUD_OK);
    EXPECT_EQ(fake::callCount("GGI_GetBitmap"), 4);
}

TEST_F(TurnIcon, MissingPictureResetsTheKeys)
{
    RgbaPicture pic;
    fake::setBitmap(static_cast<int32_t>(0x03010001u + 25), &pic.bitmap);
    tagGBITMAP *icon = nullptr;
    ASSERT_EQ(request(25, 1, &icon), GUD_OK);
    EXPECT_EQ(request(26, 1, &icon), GUD_ERR_DATA);
    EXPECT_EQ(icon, nullptr);
    EXPECT_EQ(g_stguidance.lIconVariant, -1);
    EXPECT_EQ(g_stguidance.lIconSide, -1);
    EXPECT_EQ(g_stguidance.lIconLanguage, -1);
    // The earlier key no longer matches: loaded again.
    ASSERT_EQ(request(25, 1, &icon), GUD_OK);
    EXPECT_EQ(fake::callCount("GGI_GetBitmap"), 3);
    EXPECT_EQ(GUD_GetTurnIcon(nullptr, &icon), GUD_ERR_ARGUMENT);
}

TEST_F(TurnIcon, WithoutOpenGLThePictureIsCopiedAsItIs)
{
    pub_.stState.bOpenGL = 0;
    RgbaPicture pic;
    uint8_t alpha[4] = {1, 2, 3, 4};
    pic.bitmap.pAlpha = alpha;
    pic.bitmap.nAlphaBytes = 4;
    fake::setBitmap(static_cast<int32_t>(0x03020001u + 40), &pic.bitmap);
    tagGBITMAP *icon = nullptr;
    ASSERT_EQ(request(40, 0, &icon), GUD_OK);
    EXPECT_EQ(icon->ePixelFormat, GPF_RGBA8888);
    EXPECT_EQ(icon->nPitch, 12);
    ASSERT_EQ(icon->nPixelBytes, static_cast<int32_t>(pic.bytes.size()));
    EXPECT_NE(icon->pPixels, pic.bytes.data());
    EXPECT_EQ(std::memcmp(icon->pPixels, pic.bytes.data(), pic.bytes.size()), 0);
    ASSERT_EQ(icon->nAlphaBytes, 4);
    EXPECT_EQ(std::memcmp(icon->pAlpha, alpha, 4), 0);
}

TEST_F(TurnIcon, OpenGLWithAnotherFormatGivesNoPixels)
{
    RgbaPicture pic;
    pic.bitmap.ePixelFormat = GPF_RGB888;
    fake::setBitmap(static_cast<int32_t>(0x03020001u + 40), &pic.bitmap);
    tagGBITMAP *icon = nullptr;
    ASSERT_EQ(request(40, 0, &icon), GUD_OK);
    EXPECT_EQ(icon->nID, -1);
    EXPECT_EQ(icon->pPixels, nullptr);
    EXPECT_EQ(icon->pAlpha, nullptr);
}

TEST_F(TurnIcon, PictureShorterThanItsRowsIsRefused)
{
    RgbaPicture pic;
    pic.bitmap.nPixelBytes = 16;  // the second row does not fit
    fake::setBitmap(static_cast<int32_t>(0x03020001u + 40), &pic.bitmap);
    tagGBITMAP *icon = nullptr;
    EXPECT_EQ(request(40, 0, &icon), GUD_ERR_DATA);
    EXPECT_EQ(icon, nullptr);
}

}  // namespace

// ---- The sample picture package ----------------------------------------------------------------------

#include <algorithm>
#include <set>
#include <string>

#include "tools/gresource/gresourcewriter.h"
#include "tools/soundcfg/soundcfg_source.h"

namespace {

// Every turn picture the authored sound configuration gives its actions has
// its icons in the sample package, in all four groups, and kinds 7 and 9
// their language pictures.
TEST(SampleTurnIcons, EveryTurnKindOfTheAuthoredConfiguration)
{
    navi::soundcfg::Source src;
    std::string error;
    ASSERT_TRUE(navi::soundcfg::loadSource(NAVI_SOUND_SOURCE, &src, &error)) << error;
    std::set<int32_t> kinds;
    for (const auto &a : src.model(false).actions)
        if (a.image != 0) kinds.insert(a.image);
    ASSERT_GT(kinds.size(), 20u);
    const gresource::Package pkg = gresource::SamplePackage();
    std::set<int32_t> ids;
    for (const auto &p : pkg.pictures) ids.insert(p.id);
    for (int32_t k : kinds) {
        for (uint32_t base : {0x03010001u, 0x03020001u, 0x03030001u, 0x03040001u})
            EXPECT_EQ(ids.count(static_cast<int32_t>(base) + k), 1u) << "kind " << k << " base " << std::hex << base;
    }
    for (int32_t group : {0x03050000, 0x03060000, 0x03070000, 0x03080000}) {
        EXPECT_EQ(ids.count(group + 1), 1u);
        EXPECT_EQ(ids.count(group + 2), 1u);
    }
    // Drawn pictures: 32 x 32 with transparent corners, and a left-hand
    // picture that differs from its right-hand one.
    auto find = [&pkg](int32_t id) {
        return std::find_if(pkg.pictures.begin(), pkg.pictures.end(), [id](const auto &p) { return p.id == id; });
    };
    const auto right = find(0x03010001 + 21);
    const auto left = find(0x03030001 + 21);
    ASSERT_NE(right, pkg.pictures.end());
    ASSERT_NE(left, pkg.pictures.end());
    EXPECT_EQ(right->width, 32);
    EXPECT_EQ(right->height, 32);
    ASSERT_EQ(right->alpha.size(), 32u * 32u);
    EXPECT_EQ(right->alpha[0], 0);
    EXPECT_EQ(right->alpha[16 * 32 + 16], 255);
    EXPECT_NE(right->payload, left->payload);
}

}  // namespace
