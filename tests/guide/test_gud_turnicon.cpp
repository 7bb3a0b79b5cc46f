// Turn icons: the picture number of each request (variant, picture side,
// language pictures of kinds 7 and 9, fallback from the side pictures), the
// RGB565 and alpha planes of an RGBA picture against values worked out by
// hand, the copy without OpenGL, and the cache by key and language. Then the
// sample package's icons, read from their pixels: one for every turn kind,
// arrows on the side of their turn, roundabout pictures that show the exit.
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
#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "Engine/guide/maneuvercodes.h"
#include "tools/gresource/gresourcewriter.h"
#include "tools/soundcfg/soundcfg_source.h"

namespace {

namespace mc = navi::maneuvercodes;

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
    // Drawn pictures: 32 x 32 with transparent corners. A turn keeps its
    // direction in left-hand traffic (the same picture); a ramp changes sides
    // (its left-hand picture differs).
    auto find = [&pkg](int32_t id) {
        return std::find_if(pkg.pictures.begin(), pkg.pictures.end(), [id](const auto &p) { return p.id == id; });
    };
    const int32_t slightLeft = mc::rowOfCode(mc::codeOf(mc::Turn::SlightLeft))->image;
    const int32_t ramp = mc::rowOfCode(mc::codeOf(mc::Turn::RampOn))->image;
    const auto right = find(0x03010001 + slightLeft);
    const auto left = find(0x03030001 + slightLeft);
    ASSERT_NE(right, pkg.pictures.end());
    ASSERT_NE(left, pkg.pictures.end());
    EXPECT_EQ(right->width, 32);
    EXPECT_EQ(right->height, 32);
    ASSERT_EQ(right->alpha.size(), 32u * 32u);
    EXPECT_EQ(right->alpha[0], 0);
    EXPECT_EQ(right->alpha[16 * 32 + 16], 255);
    EXPECT_EQ(right->payload, left->payload);
    ASSERT_NE(find(0x03010001 + ramp), pkg.pictures.end());
    ASSERT_NE(find(0x03030001 + ramp), pkg.pictures.end());
    EXPECT_NE(find(0x03010001 + ramp)->payload, find(0x03030001 + ramp)->payload);
}

// ---- What the sample icons show, read from their pixels --------------------------------------------------

// The white strokes of a picture (RGB565 0xFFFF where the picture is opaque).
struct Strokes {
    std::vector<bool> white;
    int32_t width = 0;

    bool at(int32_t x, int32_t y) const { return white[static_cast<size_t>(y * width + x)]; }
    // Mean column of the white pixels: where the picture's arrow lies, left
    // of 16 or right of it.
    double meanX() const
    {
        double sum = 0, n = 0;
        for (size_t i = 0; i < white.size(); ++i) {
            if (!white[i]) continue;
            sum += static_cast<double>(i % static_cast<size_t>(width)) + 0.5;
            n += 1;
        }
        return n > 0 ? sum / n : -1;
    }
};

const gresource::Package &samplePackage()
{
    static const gresource::Package pkg = gresource::SamplePackage();
    return pkg;
}

Strokes strokesOf(int32_t id)
{
    const gresource::Package &pkg = samplePackage();
    const auto p = std::find_if(pkg.pictures.begin(), pkg.pictures.end(), [id](const auto &q) { return q.id == id; });
    Strokes s;
    if (p == pkg.pictures.end()) {
        ADD_FAILURE() << "no picture " << std::hex << id;
        return s;
    }
    s.width = p->width;
    const size_t n = static_cast<size_t>(p->width) * static_cast<size_t>(p->height);
    s.white.assign(n, false);
    for (size_t i = 0; i < n && 2 * i + 1 < p->payload.size(); ++i) {
        const uint32_t word = p->payload[2 * i] | p->payload[2 * i + 1] << 8;
        s.white[i] = word == 0xFFFFu && (p->alpha.empty() || p->alpha[i] != 0);
    }
    return s;
}

int32_t imageOf(mc::Turn turn, uint32_t exit = 0) { return mc::rowOfCode(mc::codeOf(turn, exit))->image; }

constexpr uint32_t kGroups[] = {0x03010001u, 0x03020001u, 0x03030001u, 0x03040001u};

// Every turn to the left draws its arrow left of the middle and left of the
// same turn to the right, in every group (left-hand traffic turns the same
// way).
TEST(SampleTurnIcons, LeftTurnsPointLeftOfRightTurns)
{
    using mc::Turn;
    const std::pair<Turn, Turn> pairs[] = {{Turn::SlightLeft, Turn::SlightRight}, {Turn::Left, Turn::Right},
                                           {Turn::SharpLeft, Turn::SharpRight},   {Turn::UTurnLeft, Turn::UTurnRight},
                                           {Turn::KeepLeft, Turn::KeepRight}};
    for (uint32_t group : kGroups) {
        for (const auto &[leftTurn, rightTurn] : pairs) {
            SCOPED_TRACE(std::string(mc::rowOfCode(mc::codeOf(leftTurn))->textEn) + ", group " + std::to_string(group));
            const double l = strokesOf(static_cast<int32_t>(group) + imageOf(leftTurn)).meanX();
            const double r = strokesOf(static_cast<int32_t>(group) + imageOf(rightTurn)).meanX();
            EXPECT_LT(l, 15.5);
            EXPECT_GT(r, 16.5);
            EXPECT_LT(l + 1.0, r);
        }
    }
    // A turn proper reaches further out than a slight one.
    const double slight = strokesOf(0x03010001 + imageOf(Turn::SlightLeft)).meanX();
    const double left = strokesOf(0x03010001 + imageOf(Turn::Left)).meanX();
    EXPECT_LT(left, slight);
}

// The pixels a roundabout picture adds to the picture of the entry without
// a named exit (the ring alone): its number. Empty when it takes any pixel
// of the ring away.
std::vector<bool> numberOf(uint32_t group, uint32_t exit)
{
    const Strokes ring = strokesOf(static_cast<int32_t>(group) + imageOf(mc::Turn::Roundabout, 0));
    const Strokes with = strokesOf(static_cast<int32_t>(group) + imageOf(mc::Turn::Roundabout, exit));
    std::vector<bool> added(with.white.size(), false);
    for (size_t i = 0; i < added.size(); ++i) {
        if (ring.white[i] && !with.white[i]) return {};
        added[i] = with.white[i] && !ring.white[i];
    }
    return added;
}

// Whether pixel (x, y) is enclosed by the strokes of s: a stroke pixel to its
// left, right, above and below.
bool enclosed(const Strokes &s, int32_t x, int32_t y)
{
    bool l = false, r = false, u = false, d = false;
    for (int32_t k = 0; k < 32; ++k) {
        l = l || (k < x && s.at(k, y));
        r = r || (k > x && s.at(k, y));
        u = u || (k < y && s.at(x, k));
        d = d || (k > y && s.at(x, k));
    }
    return l && r && u && d;
}

// A roundabout picture shows which exit to take: the ring of the entry
// without a named exit, and inside it a number of its own for each of exits
// 1-15. The number reads the same in left-hand traffic, where the ring turns
// the other way.
TEST(SampleTurnIcons, RoundaboutPicturesShowTheExit)
{
    for (uint32_t group : kGroups) {
        SCOPED_TRACE("group " + std::to_string(group));
        const Strokes ring = strokesOf(static_cast<int32_t>(group) + imageOf(mc::Turn::Roundabout, 0));
        std::vector<std::vector<bool>> numbers;
        for (uint32_t exit = 1; exit <= mc::kMaxExit; ++exit) {
            const std::vector<bool> number = numberOf(group, exit);
            ASSERT_FALSE(number.empty()) << "exit " << exit << " is not drawn on the ring";
            int32_t pixels = 0, outside = 0;
            for (int32_t i = 0; i < 32 * 32; ++i) {
                if (!number[static_cast<size_t>(i)]) continue;
                ++pixels;
                if (!enclosed(ring, i % 32, i / 32)) ++outside;
            }
            EXPECT_GT(pixels, 8) << "exit " << exit;
            EXPECT_EQ(outside, 0) << "exit " << exit << ": number outside the ring";
            for (size_t k = 0; k < numbers.size(); ++k)
                EXPECT_NE(numbers[k], number) << "exits " << k + 1 << " and " << exit << " look alike";
            numbers.push_back(number);
        }
    }
    for (uint32_t exit = 1; exit <= mc::kMaxExit; ++exit) {
        EXPECT_EQ(numberOf(0x03010001u, exit), numberOf(0x03030001u, exit)) << "exit " << exit;
        EXPECT_NE(strokesOf(0x03010001 + imageOf(mc::Turn::Roundabout, exit)).white,
                  strokesOf(0x03030001 + imageOf(mc::Turn::Roundabout, exit)).white)
            << "exit " << exit << ": the ring turns the other way";
    }
}

}  // namespace
