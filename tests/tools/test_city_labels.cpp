// The labels a driver reads on real frames of the sample city (software
// backend, 800 x 480, the car followed north up at scale levels 3 to 13):
// the scene's placed labels after each frame, each letter put on the frame
// through the frame's printed bounds (not through the scene's own label
// rectangles), checked against what a reader needs: road names whole on
// the screen, no one- or two-character designation (a platform letter, a
// bay number) drawn as a street name, one shield of a road number per 300
// pixels and none on the car, and a Latin name with accented letters spaced
// as evenly as its plain letters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Engine/data/roadcodes.h"
#include "Engine/graphics/font/gfont.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/graphics/ggi/ggi_parts.h"
#include "Engine/map/module/maplabel_types.h"
#include "Engine/map/scene/mapobj.h"
#include "Engine/map/view/mapdata.h"
#include "tests/tools/city_frames.h"
#include "tools/framewriter/framewriter.h"

namespace {

namespace fw = navi::framewriter;
namespace rc = navi::roadcodes;
using city_frames::Frame;

constexpr int32_t kWidth = 800;
constexpr int32_t kHeight = 480;
constexpr int32_t kFirstLevel = 3;
constexpr int32_t kLastLevel = 13;
// The largest car picture (the pitched software car) is 40 x 40 pixels,
// centred on the car's point.
constexpr double kCarHalf = 20.0;
// Shield pictures by family and width variant (the point layer's table).
constexpr int32_t kShieldBase = 0x06010001;
constexpr int32_t kShieldFamilyStep = 0x10000;
constexpr int32_t kShieldVariants = 4;
constexpr double kShieldRepeat = 300.0;

// One placed label as the reader sees it: where it stands on the frame (its
// map point through the frame's bounds), its text and what it is.
struct Placed {
    double x = 0;
    double y = 0;
    std::u16string text;
    int32_t kind = 0;
    int32_t type = 0;
    int32_t font = 0;
    int32_t groupFirst = 0;
    int32_t groupLast = 0;
};

// A road name: its letters in list order (reading order, or its reverse).
struct Name {
    std::u16string text;
    std::vector<Placed> letters;
};

struct LabelFrame {
    Frame frame;
    std::vector<Placed> labels;
    std::vector<Name> names;     // names laid along their roads
    std::vector<Placed> whole;   // road names shown at one point
    std::vector<Placed> shields;
    std::vector<Placed> points;  // POI texts other than shields
};

std::string Utf8(const std::u16string &s)
{
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string TextOf(const tagGPOINTTEXT &l)
{
    const GCHAR *t = l.pText != nullptr ? l.pText : l.aszInline;
    return l.nTextLen > 0 ? std::u16string(t, t + l.nTextLen) : std::u16string();
}

bool Shield(int32_t kind) { return kind >= rc::kShieldKindFirst && kind <= rc::kShieldKindLast; }

// Draws the frame of a level and reads the main map object's placed labels.
bool DrawLabels(fw::Session &session, const fw::StartSettings &start, int32_t level, LabelFrame *out,
                std::string *why)
{
    fw::ViewSettings view;
    view.level = level;
    Frame &f = out->frame;
    if (!session.setView(view, why) || !session.draw(why) || !session.read(&f.rgb, why) ||
        !session.bounds(&f.bounds, why)) {
        return false;
    }
    f.width = start.width;
    f.height = start.height;
    f.level = level;
    const tagGMAPOBJ *o = scene_Obj(MAPDATA_GetMainObject());
    if (o == nullptr) {
        *why = "no main map object";
        return false;
    }
    std::map<std::pair<int32_t, int32_t>, size_t> groups;
    for (int32_t i = 0; i < o->stLabels.nCount; ++i) {
        const tagGPOINTTEXT &l = o->stLabels.astLabels[i];
        Placed p;
        p.x = f.X(l.stPos);
        p.y = f.Y(l.stPos);
        p.text = TextOf(l);
        p.kind = l.u8LabelKind;
        p.type = l.u8LabelType;
        p.font = l.s16FontH;
        p.groupFirst = l.s16GroupFirst;
        p.groupLast = l.s16GroupLast;
        out->labels.push_back(p);
        if ((l.u8LabelKind & GMAP_LABEL_ROAD_BIT) != 0) {
            if (l.u8LabelKind == GMAP_LABEL_ROAD_CHAR && l.nTextLen == 1) {
                auto [it, fresh] = groups.try_emplace({l.s16GroupFirst, l.s16GroupLast}, out->names.size());
                if (fresh) out->names.emplace_back();
                Name &n = out->names[it->second];
                n.text += p.text;
                n.letters.push_back(p);
            } else {
                out->whole.push_back(p);
            }
        } else if (Shield(l.u8LabelType)) {
            out->shields.push_back(p);
        } else if (!p.text.empty()) {
            out->points.push_back(p);
        }
    }
    return true;
}

class CityLabelTest : public testing::Test {
protected:
    // The frames of levels 3 to 13 with the car at the centre of the sample
    // city's streets, drawn once for the suite.
    static void SetUpTestSuite()
    {
        frames_ = new std::vector<LabelFrame>();
        fw::Session session;
        const fw::StartSettings start = city_frames::StartAtCentre(fw::Backend::Soft, kWidth, kHeight);
        if (!session.open(NAVI_DATA, start, &why_)) {
            return;
        }
        for (int32_t level = kFirstLevel; level <= kLastLevel; ++level) {
            LabelFrame f;
            if (!DrawLabels(session, start, level, &f, &why_)) {
                frames_->clear();
                return;
            }
            frames_->push_back(std::move(f));
        }
        // The shield pictures' sizes, by family and variant.
        for (int32_t family = 0; family < 6; ++family) {
            for (int32_t v = 0; v < kShieldVariants; ++v) {
                const tagGPICKEY key = {kShieldBase + kShieldFamilyStep * family + v, 0};
                const tagGBITMAP *b = GGI_GetBitmap(&key);
                if (b != nullptr) shieldSizes_[key.nID] = {b->nWidth, b->nHeight};
            }
        }
    }
    static void TearDownTestSuite()
    {
        delete frames_;
        frames_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(frames_, nullptr);
        ASSERT_EQ(frames_->size(), static_cast<size_t>(kLastLevel - kFirstLevel + 1)) << why_;
    }

    static std::vector<LabelFrame> *frames_;
    static std::string why_;
    static std::map<int32_t, std::pair<int32_t, int32_t>> shieldSizes_;
};

std::vector<LabelFrame> *CityLabelTest::frames_ = nullptr;
std::string CityLabelTest::why_;
std::map<int32_t, std::pair<int32_t, int32_t>> CityLabelTest::shieldSizes_;

// The shield family of a kind and the width variant of a number of n units
// (-1: the kind draws no shield).
int32_t FamilyOf(int32_t kind)
{
    switch (kind) {
    case 90:
    case 91: return 0;
    case 92: return 1;
    case 94: return 2;
    case 95: return 3;
    case 96: return 4;
    case 98: return 5;
    default: return -1;
    }
}

// Every letter of every road name lies wholly on the frame: its cell (the
// font size around its point) inside the 800 x 480 pixels; and the frames
// do show road names.
TEST_F(CityLabelTest, RoadNamesStandWhollyOnTheFrame)
{
    int32_t names = 0;
    for (const LabelFrame &lf : *frames_) {
        for (const Name &n : lf.names) {
            ++names;
            for (const Placed &p : n.letters) {
                const double h = p.font / 2.0;
                EXPECT_TRUE(p.x - h >= -0.5 && p.y - h >= -0.5 && p.x + h <= kWidth + 0.5 && p.y + h <= kHeight + 0.5)
                    << "level " << lf.frame.level << ": a letter of " << Utf8(n.text) << " at " << p.x << "," << p.y;
            }
        }
        for (const Placed &p : lf.whole) {
            EXPECT_TRUE(lf.frame.Inside(p.x, p.y, 0)) << "level " << lf.frame.level << ": " << Utf8(p.text);
        }
    }
    EXPECT_GT(names, 10);
}

// A road name of one or two characters is a platform's letter or a bay
// number, not a street's name: no label of one or two characters is shown
// except a road number's shield.
TEST_F(CityLabelTest, NoDesignationIsDrawnAsAName)
{
    for (const LabelFrame &lf : *frames_) {
        for (const Name &n : lf.names) {
            EXPECT_GE(n.text.size(), 3u) << "level " << lf.frame.level << ": road name \"" << Utf8(n.text) << "\"";
        }
        for (const Placed &p : lf.whole) {
            EXPECT_GE(p.text.size(), 3u) << "level " << lf.frame.level << ": road name \"" << Utf8(p.text) << "\"";
        }
        for (const Placed &p : lf.points) {
            EXPECT_GE(p.text.size(), 3u) << "level " << lf.frame.level << ": label \"" << Utf8(p.text) << "\"";
        }
    }
}

// Shields: a road number shows once along 300 pixels of its road (two
// shields of one number at least 300 pixels apart on the frame, which the
// way along the road never undercuts), and no shield picture covers the
// car's picture at the frame's car point.
TEST_F(CityLabelTest, OneShieldPerNumberAlongItsRoadAndNoneOnTheCar)
{
    int32_t shields = 0;
    for (const LabelFrame &lf : *frames_) {
        const Frame &f = lf.frame;
        const tagGPOINT car = {city_frames::kCentreX, city_frames::kCentreY, 0};
        const double cx = f.X(car);
        const double cy = f.Y(car);
        for (size_t i = 0; i < lf.shields.size(); ++i) {
            const Placed &a = lf.shields[i];
            const int32_t family = FamilyOf(a.type);
            if (family < 0 || a.text.size() < 2) continue;  // drawn as no shield
            ++shields;
            const int32_t variant = static_cast<int32_t>(std::min<size_t>(a.text.size() - 2, kShieldVariants - 1));
            const auto size = shieldSizes_.find(kShieldBase + kShieldFamilyStep * family + variant);
            ASSERT_NE(size, shieldSizes_.end());
            const double w = size->second.first / 2.0;
            const double h = size->second.second / 2.0;
            EXPECT_FALSE(a.x - w < cx + kCarHalf && a.x + w > cx - kCarHalf && a.y - h < cy + kCarHalf &&
                         a.y + h > cy - kCarHalf)
                << "level " << f.level << ": shield " << Utf8(a.text) << " at " << a.x << "," << a.y << " on the car at "
                << cx << "," << cy;
            for (size_t j = i + 1; j < lf.shields.size(); ++j) {
                const Placed &b = lf.shields[j];
                if (b.text != a.text) continue;
                EXPECT_GE(std::hypot(a.x - b.x, a.y - b.y), kShieldRepeat)
                    << "level " << f.level << ": two shields " << Utf8(a.text) << " at " << a.x << "," << a.y << " and "
                    << b.x << "," << b.y;
            }
        }
    }
    EXPECT_GT(shields, 0);
}

// ---- A Latin name with accented letters ----------------------------------------------------

// A point of Linnégatan (a tertiary street running north-south, west of the
// centre), millionths of a degree.
constexpr int32_t kLinneX = 11952325;
constexpr int32_t kLinneY = 57691909;
const std::u16string kLinne = u"Linn\u00e9gatan";

// The ink width of a letter at a font size: the columns of its upright
// glyph, as the font draws it, that hold any ink.
int32_t InkWidth(char16_t c, int32_t font)
{
    g_stCanvas.stText.nAngle = 0;
    g_stCanvas.stText.nHaloWidth = 0;
    const uint8_t *bits = nullptr;
    int32_t width = 0;
    int32_t rows = 0;
    if (FONT_GetCharBmpFunc(c, font, 0, &bits, &width, &rows) == 0 || bits == nullptr) {
        return -1;
    }
    int32_t first = width;
    int32_t last = -1;
    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            if (bits[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] != 0) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return last >= first ? last - first + 1 : -1;
}

// Linnégatan is laid along its street like its plain letters: between
// each two neighbouring letters the ink gap (centre distance on the frame
// less half of each letter's ink width) stays within twice the median of
// the name's gaps, so that the e acute neither stands apart nor runs into
// its neighbours. Frames with the car on the street at street levels; the
// name is shown in at least one of them.
TEST(CityLatinNameTest, AccentedLettersAreSpacedAsThePlainOnes)
{
    fw::Session session;
    fw::StartSettings start = city_frames::StartAtCentre(fw::Backend::Soft, kWidth, kHeight);
    start.carX = kLinneX;
    start.carY = kLinneY;
    std::string why;
    ASSERT_TRUE(session.open(NAVI_DATA, start, &why)) << why;
    int32_t shown = 0;
    for (int32_t level = 10; level <= kLastLevel; ++level) {
        LabelFrame lf;
        ASSERT_TRUE(DrawLabels(session, start, level, &lf, &why)) << why;
        for (const Name &n : lf.names) {
            std::u16string reversed(n.text.rbegin(), n.text.rend());
            if (n.text != kLinne && reversed != kLinne) continue;
            ++shown;
            std::vector<double> gaps;
            for (size_t k = 1; k < n.letters.size(); ++k) {
                const Placed &a = n.letters[k - 1];
                const Placed &b = n.letters[k];
                const int32_t wa = InkWidth(a.text[0], a.font);
                const int32_t wb = InkWidth(b.text[0], b.font);
                ASSERT_GT(wa, 0);
                ASSERT_GT(wb, 0);
                gaps.push_back(std::hypot(b.x - a.x, b.y - a.y) - (wa + wb) / 2.0);
            }
            std::vector<double> sorted = gaps;
            std::sort(sorted.begin(), sorted.end());
            const double median = (sorted[(sorted.size() - 1) / 2] + sorted[sorted.size() / 2]) / 2;
            std::string all;
            for (double g : gaps) all += " " + std::to_string(g);
            for (size_t k = 0; k < gaps.size(); ++k) {
                EXPECT_LE(gaps[k], 2 * std::max(median, 1.0))
                    << "level " << level << ": gap " << k << " of" << all;
                EXPECT_GE(gaps[k], -std::max(median, 1.0)) << "level " << level << ": gap " << k << " of" << all;
            }
        }
    }
    EXPECT_GT(shown, 0);
}

}  // namespace
