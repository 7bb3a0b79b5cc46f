// Real frames of the sample city in every theme and map style: a copy of the
// data set whose Gconfig.ini chooses the map style, its variant and the day
// and night palettes is drawn through the frame writer (the library
// navi-render draws with) by day and by night, at a street and a city level,
// through both backends (style 4 only through OpenGL ES, the only backend
// that applies it). Expectations are independent of the drawing: the colours
// come from the theme writer's style table, the roads from the map
// database's own reader, placed with the frame's printed bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Engine/data/roadcodes.h"
#include "tests/tools/city_frames.h"
#include "tests/tools/framewriter_fixture.h"
#include "tools/framewriter/framewriter.h"
#include "tools/theme/themewriter.h"

namespace rc = navi::roadcodes;
using namespace city_frames;

namespace {

namespace fs = std::filesystem;

// Small frames keep the sanitizer builds fast.
constexpr int32_t kWidth = 400;
constexpr int32_t kHeight = 240;
// A street level (50 m ruler) and a city level (500 m ruler).
constexpr int32_t kLevels[] = {12, 9};
// Map styles 0-3 draw through both backends, 4 only through OpenGL ES.
constexpr int32_t kLastSoftStyle = 3;
constexpr int32_t kLastGlStyle = 4;

// Both backends read the OpenGL theme file (the frame writer keeps
// anti-aliasing on).
constexpr bool kGlTheme = true;

// ---- The data set ---------------------------------------------------------------------------

// A copy of the build's data set whose files are links to the set's own,
// with a Gconfig.ini of its own: the style and palette lines of a frame.
class StyledDataSet {
public:
    StyledDataSet()
    {
        const fs::path source = fs::absolute(NAVI_DATA);
        set_ = dir_.path() / "set";
        fs::create_directories(set_);
        for (const fs::directory_entry &e : fs::recursive_directory_iterator(source)) {
            const fs::path made = set_ / e.path().lexically_relative(source);
            if (e.is_directory()) {
                fs::create_directories(made);
            } else if (e.is_regular_file() && e.path().filename() != "Gconfig.ini") {
                fs::create_symlink(e.path(), made);
            }
        }
    }
    // Writes the set's Gconfig.ini: map style and variant, the theme as both
    // the day and the night palette.
    void Choose(int32_t theme, int32_t style, int32_t variant)
    {
        std::ofstream ini(set_ / "Gconfig.ini", std::ios::trunc);
        ini << "MapStyle=" << style << "\nMapStyleVariant=" << variant << "\nDayPalette=" << theme
            << "\nNightPalette=" << theme << "\n";
    }
    std::string path() const { return set_.string(); }

private:
    framewriter_test::TempFolder dir_;
    fs::path set_;
};

// The variant that goes with a style in these frames: every variant the
// style rule knows (0, 1, 2) appears across the styles and themes.
int32_t VariantOf(int32_t theme, int32_t style) { return (style + theme) % 3; }

// ---- Frames ------------------------------------------------------------------------------

struct Key {
    fw::Backend backend;
    int32_t theme;
    int32_t style;
    bool night;
    int32_t level;
    bool operator<(const Key &o) const
    {
        return std::tie(backend, theme, style, night, level) < std::tie(o.backend, o.theme, o.style, o.night, o.level);
    }
};

std::string Describe(const Key &k)
{
    return std::string(Name(k.backend)) + " theme " + std::to_string(k.theme) + " style " + std::to_string(k.style) +
           (k.night ? " night" : " day") + " level " + std::to_string(k.level);
}

// Frames drawn once per process.
const Frame *Cached(const Key &k, std::string *skip)
{
    struct Entry {
        Outcome outcome = Outcome::Failed;
        std::string why;
        Frame frame;
    };
    static StyledDataSet data;
    static std::map<Key, Entry> cache;
    auto it = cache.find(k);
    if (it == cache.end()) {
        Entry e;
        data.Choose(k.theme, k.style, VariantOf(k.theme, k.style));
        e.outcome = Draw(data.path(), k.backend, k.night, k.level, kWidth, kHeight, &e.frame, &e.why);
        it = cache.emplace(k, std::move(e)).first;
    }
    const Entry &e = it->second;
    if (e.outcome == Outcome::NoEgl) {
        *skip = e.why;
        return nullptr;
    }
    EXPECT_EQ(e.outcome, Outcome::Drawn) << Describe(k) << ": " << e.why;
    return e.outcome == Outcome::Drawn ? &e.frame : nullptr;
}

// A frame that failed a check is written into styles-out/ of the suite's
// build folder, named after its key.
void Keep(const Key &k, const Frame &f)
{
    std::string name = Describe(k);
    std::replace(name.begin(), name.end(), ' ', '_');
    fs::create_directories(NAVI_STYLES_OUT_DIR);
    const std::string path = std::string(NAVI_STYLES_OUT_DIR) + "/" + name + ".png";
    fw::writeRgbPng(path, f.width, f.height, f.rgb, nullptr);
    std::printf("frame written to %s\n", path.c_str());
}

std::string Hex(uint32_t c)
{
    char text[8];
    std::snprintf(text, sizeof(text), "%06X", c);
    return text;
}

// ---- Roads on the frame ------------------------------------------------------------------

struct Pt {
    double x = 0, y = 0;
};

double SegmentDistance(Pt p, Pt a, Pt b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// The classes whose lines the road drawer paints in their own fill colour:
// 1-25 (26 boundary lines and 27 railways are dashed, 28 and above drawn only
// with the extra classes switched on).
bool PlainFillClass(int32_t c) { return c >= 1 && c <= 25; }
// Forms the drawer paints in other colours: under construction, tunnel.
bool PlainForm(uint8_t form) { return form != rc::kFormConstruction && form != rc::kFormTunnel; }

// The fill colour of a class as the frame stores it, and its fill width.
uint32_t ClassFill(int32_t theme, bool night, int32_t lineClass, int32_t level)
{
    return AsStored(tw::styledColour(theme, night, tw::roadClassKey(lineClass), 0, level));
}
int32_t ClassFillWidth(int32_t theme, int32_t lineClass, int32_t level)
{
    return tw::styledWidth(theme, kGlTheme, tw::roadClassKey(lineClass), 0, level);
}
// Half the wider of a class's fill and border.
double ClassHalfWidth(int32_t theme, int32_t lineClass, int32_t level)
{
    const int32_t key = tw::roadClassKey(lineClass);
    return std::max(tw::styledWidth(theme, kGlTheme, key, 0, level), tw::styledWidth(theme, kGlTheme, key, 1, level)) /
           2.0;
}

// Spare pixels between a point and the painted edge of another road.
constexpr double kClearance = 3;
// The car at the centre of the frame: a disc of this radius.
constexpr double kCarRadius = 34;

// The segments of the shapes the scene keeps, placed on the frame, with a
// grid of 16-pixel cells over the frame that lists the segments within reach
// of each cell.
class RoadLayout {
public:
    struct Seg {
        Pt a, b;
        size_t road;
        size_t index;  // of the segment's end point in the road's kept shape
        double half;   // of the road's painted width
    };

    RoadLayout(const Frame &f, int32_t theme) : cols_(f.width / kCell + 1), rows_(f.height / kCell + 1)
    {
        constexpr double kMargin = 32;
        for (size_t r = 0; r < f.roads.size(); ++r) {
            const Road &road = f.roads[r];
            const double half = ClassHalfWidth(theme, road.lineClass, f.level);
            for (size_t i = 1; i < road.shown.size(); ++i) {
                const Pt a{f.X(road.shown[i - 1]), f.Y(road.shown[i - 1])};
                const Pt b{f.X(road.shown[i]), f.Y(road.shown[i])};
                if (std::max(a.x, b.x) < -kMargin || std::min(a.x, b.x) > f.width + kMargin ||
                    std::max(a.y, b.y) < -kMargin || std::min(a.y, b.y) > f.height + kMargin) {
                    continue;
                }
                segs_.push_back({a, b, r, i, half});
            }
        }
        grid_.resize(static_cast<size_t>(cols_ * rows_));
        constexpr double kReach = 24;  // the widest half width and the spare pixels
        for (size_t s = 0; s < segs_.size(); ++s) {
            const Seg &g = segs_[s];
            const int32_t x0 = std::max(0, static_cast<int32_t>((std::min(g.a.x, g.b.x) - kReach) / kCell));
            const int32_t x1 = std::min(cols_ - 1, static_cast<int32_t>((std::max(g.a.x, g.b.x) + kReach) / kCell));
            const int32_t y0 = std::max(0, static_cast<int32_t>((std::min(g.a.y, g.b.y) - kReach) / kCell));
            const int32_t y1 = std::min(rows_ - 1, static_cast<int32_t>((std::max(g.a.y, g.b.y) + kReach) / kCell));
            for (int32_t y = y0; y <= y1; ++y) {
                for (int32_t x = x0; x <= x1; ++x) {
                    grid_[static_cast<size_t>(y * cols_ + x)].push_back(s);
                }
            }
        }
    }
    const std::vector<Seg> &segments() const { return segs_; }
    // The segments within reach of a point on the frame.
    const std::vector<size_t> &near(Pt p) const
    {
        const int32_t x = std::clamp(static_cast<int32_t>(p.x) / kCell, 0, cols_ - 1);
        const int32_t y = std::clamp(static_cast<int32_t>(p.y) / kCell, 0, rows_ - 1);
        return grid_[static_cast<size_t>(y * cols_ + x)];
    }

private:
    static constexpr int32_t kCell = 16;
    int32_t cols_, rows_;
    std::vector<Seg> segs_;
    std::vector<std::vector<size_t>> grid_;
};

struct Sample {
    int32_t lineClass = 0;
    Pt at;
    Pt dir;  // along the road, unit length
};

// Points along the roads of every plainly drawn class, every 4 pixels along
// the shape the scene keeps: at least 4 pixels inside the frame, off the car,
// and clear of every road of another class (its painted half width and the
// spare pixels away from its line), so that junctions, crossings and bridges
// stay out. A road of the same class paints the same fill over the point.
std::vector<Sample> SamplePoints(const Frame &f, const RoadLayout &layout)
{
    const auto &segs = layout.segments();
    const Pt centre{f.width / 2.0, f.height / 2.0};
    std::vector<Sample> out;
    for (const RoadLayout::Seg &seg : segs) {
        const Road &road = f.roads[seg.road];
        if (!PlainFillClass(road.lineClass) || !PlainForm(road.form)) {
            continue;
        }
        const double len = std::hypot(seg.b.x - seg.a.x, seg.b.y - seg.a.y);
        const Pt dir{(seg.b.x - seg.a.x) / std::max(len, 1e-9), (seg.b.y - seg.a.y) / std::max(len, 1e-9)};
        for (double d = 2; d < len - 2; d += 4) {
            const Pt m{seg.a.x + dir.x * d, seg.a.y + dir.y * d};
            if (!f.Inside(m.x, m.y, 4) || std::hypot(m.x - centre.x, m.y - centre.y) < kCarRadius) {
                continue;
            }
            bool clear = true;
            for (size_t k : layout.near(m)) {
                const RoadLayout::Seg &o = segs[k];
                if (f.roads[o.road].lineClass != road.lineClass &&
                    SegmentDistance(m, o.a, o.b) < o.half + kClearance) {
                    clear = false;
                    break;
                }
            }
            if (clear) {
                out.push_back({road.lineClass, m, dir});
            }
        }
    }
    return out;
}

// ---- What a point shows ----------------------------------------------------------------------

// Colours of what the map draws over its roads: text of road names and
// labels with its outline (the fill and border slots of the text rows, the
// shields and the outline width row), and the one-way arrows' white shaft,
// black barb, red tip and dark grey rim.
std::set<uint32_t> OverlayColours(int32_t theme, bool night, int32_t level)
{
    std::set<uint32_t> out = KeyColours(theme, {68, 69, 70, 71, 72, 73, 74}, night, level);
    for (int32_t key = 84; key <= 158; ++key) {
        for (uint32_t c : KeyColours(theme, {key}, night, level)) {
            out.insert(c);
        }
    }
    for (uint32_t c : {0x000000u, 0xFFFFFFu, 0xFF0000u, 0x505050u}) {
        out.insert(c);
    }
    return out;
}

// Whether c lies on the way from colour a to colour b (a smoothed edge of b
// drawn over a), at least a sixth of the way from a.
bool BlendTowards(uint32_t c, uint32_t a, uint32_t b)
{
    double d[3], e[3];
    double dd = 0, de = 0;
    for (int i = 0; i < 3; ++i) {
        const int shift = 16 - 8 * i;
        d[i] = static_cast<double>((b >> shift) & 0xFF) - static_cast<double>((a >> shift) & 0xFF);
        e[i] = static_cast<double>((c >> shift) & 0xFF) - static_cast<double>((a >> shift) & 0xFF);
        dd += d[i] * d[i];
        de += d[i] * e[i];
    }
    if (dd < 24.0 * 24.0) {
        return false;
    }
    const double t = de / dd;
    if (t < 1.0 / 6 || t > 1.05) {
        return false;
    }
    double off = 0;
    for (int i = 0; i < 3; ++i) {
        off = std::max(off, std::fabs(e[i] - t * d[i]));
    }
    return off <= 10;
}

// A road at least this wide has a centre pixel of its own fill; a narrower
// one shows its fill within a pixel of its centre, smoothed a little.
constexpr int32_t kWideFill = 4;
constexpr int kNarrowTolerance = 16;
// Channel steps a fill may be off (rounding of a blend at full opacity).
constexpr int kFillTolerance = 2;
// Steps within which a pixel counts as text or arrow colour.
constexpr int kOverlayTolerance = 24;

enum class Seen { Fill, Covered, Other };

struct Look {
    Seen seen = Seen::Other;
    uint32_t got = 0;  // the centre pixel, or a narrow road's pixel nearest its fill
};

// The centre of a wide road carries its fill; a narrow road's fill is found
// within a pixel of its centre. Otherwise the point is covered when the
// road's inside, 8 pixels either way along it, shows both its own fill and
// pixels of text or arrows (or smoothed towards their colours): the gaps of a
// road name keep the fill, a road drawn in a wrong colour has none.
Look LookAt(const Frame &f, int32_t theme, const Sample &s, const std::set<uint32_t> &overlay)
{
    const uint32_t want = ClassFill(theme, f.night, s.lineClass, f.level);
    const int32_t fill = ClassFillWidth(theme, s.lineClass, f.level);
    const auto cx = static_cast<int32_t>(s.at.x), cy = static_cast<int32_t>(s.at.y);
    Look look;
    look.got = f.At(cx, cy);
    if (fill >= kWideFill) {
        if (ColourDistance(look.got, want) <= kFillTolerance) {
            look.seen = Seen::Fill;
            return look;
        }
    } else {
        int best = 256;
        for (int32_t dy = -1; dy <= 1; ++dy) {
            for (int32_t dx = -1; dx <= 1; ++dx) {
                const uint32_t c = f.At(cx + dx, cy + dy);
                if (ColourDistance(c, want) < best) {
                    best = ColourDistance(c, want);
                    look.got = c;
                }
            }
        }
        if (best <= kNarrowTolerance) {
            look.seen = Seen::Fill;
            return look;
        }
    }
    const double across = std::max(0.0, fill / 2.0 - 1.5);
    bool fillSeen = false, overSeen = false;
    for (double t = -8; t <= 8; t += 1) {
        for (double a = -across; a <= across; a += 1) {
            const auto x = static_cast<int32_t>(std::lround(s.at.x + t * s.dir.x - a * s.dir.y));
            const auto y = static_cast<int32_t>(std::lround(s.at.y + t * s.dir.y + a * s.dir.x));
            if (!f.Inside(x, y, 0)) {
                continue;
            }
            const uint32_t c = f.At(x, y);
            if (ColourDistance(c, want) <= kFillTolerance) {
                fillSeen = true;
                continue;
            }
            for (uint32_t o : overlay) {
                if (ColourDistance(c, o) <= kOverlayTolerance || BlendTowards(c, want, o)) {
                    overSeen = true;
                    break;
                }
            }
        }
    }
    if (fillSeen && overSeen) {
        look.seen = Seen::Covered;
    }
    return look;
}

// ---- Checks --------------------------------------------------------------------------------

// The parameters of the set's Gconfig.ini, and the frame's palette mode, are
// in force.
void ExpectSettings(const Key &k, const Frame &f)
{
    EXPECT_EQ(f.params.mapStyle, k.style);
    EXPECT_EQ(f.params.styleVariant, VariantOf(k.theme, k.style));
    EXPECT_EQ(f.params.dayPalette, k.theme);
    EXPECT_EQ(f.params.nightPalette, k.theme);
    EXPECT_EQ(f.params.paletteIsNight, k.night ? 1 : 0);
}

// At least this many classes are checked on every frame, each at this many
// points; text and arrows may cover at most a quarter of the points.
constexpr size_t kMinClasses = 5;
constexpr int kMinPoints = 1;

// Every point of a class carries that class's fill colour (or lies under a
// label or arrow); the colours read tell the classes of the frame apart:
// each is nearer to its own class's fill than to any other's.
void ExpectRoadClasses(const Key &k, const Frame &f, const RoadLayout &layout, bool *failed)
{
    const std::vector<Sample> samples = SamplePoints(f, layout);
    const std::set<uint32_t> overlay = OverlayColours(k.theme, k.night, k.level);
    std::set<int32_t> present;
    for (const RoadLayout::Seg &s : layout.segments()) {
        const Road &r = f.roads[s.road];
        if (PlainFillClass(r.lineClass) && PlainForm(r.form) && f.Inside(s.a.x, s.a.y, 0)) {
            present.insert(r.lineClass);
        }
    }
    // The style table gives every class on the frame a fill of its own, as stored.
    for (int32_t a : present) {
        for (int32_t b : present) {
            if (a < b) {
                EXPECT_GT(ColourDistance(ClassFill(k.theme, k.night, a, k.level), ClassFill(k.theme, k.night, b, k.level)),
                          2 * kFillTolerance)
                    << "classes " << a << " and " << b << " share a fill colour in the style table";
            }
        }
    }
    struct Count {
        int fill = 0, covered = 0, other = 0;
        std::string misses;
    };
    std::map<int32_t, Count> byClass;
    int covered = 0;
    for (const Sample &s : samples) {
        const Look look = LookAt(f, k.theme, s, overlay);
        Count &c = byClass[s.lineClass];
        const uint32_t want = ClassFill(k.theme, k.night, s.lineClass, k.level);
        if (look.seen == Seen::Fill) {
            ++c.fill;
            for (int32_t other : present) {
                if (other != s.lineClass) {
                    const uint32_t theirs = ClassFill(k.theme, k.night, other, k.level);
                    *failed = *failed || ColourDistance(look.got, want) >= ColourDistance(look.got, theirs);
                    EXPECT_LT(ColourDistance(look.got, want), ColourDistance(look.got, theirs))
                        << "class " << s.lineClass << " at (" << s.at.x << ", " << s.at.y << ") reads " << Hex(look.got)
                        << ", no nearer to its fill " << Hex(want) << " than to class " << other << "'s";
                }
            }
        } else if (look.seen == Seen::Covered) {
            ++c.covered;
            ++covered;
        } else {
            ++c.other;
            if (c.other <= 4) {
                c.misses += " (" + std::to_string(static_cast<int>(s.at.x)) + "," +
                            std::to_string(static_cast<int>(s.at.y)) + ") " + Hex(look.got);
            }
        }
    }
    size_t checked = 0;
    for (const auto &[cls, c] : byClass) {
        EXPECT_EQ(c.other, 0) << "class " << cls << ": " << c.other << " of " << (c.fill + c.covered + c.other)
                              << " points off its fill " << Hex(ClassFill(k.theme, k.night, cls, k.level))
                              << " (fill width " << ClassFillWidth(k.theme, cls, k.level) << "):" << c.misses;
        checked += c.fill >= kMinPoints ? 1 : 0;
        *failed = *failed || c.other > 0;
    }
    EXPECT_GE(checked, kMinClasses) << "classes with points along their roads";
    EXPECT_LE(covered * 4, static_cast<int>(samples.size())) << covered << " of " << samples.size()
                                                              << " points under text or arrows";
}

// Ground that no area and no road covers shows the background of the
// frame's palette (day or night set of its theme); the other set's
// background shows nowhere.
void ExpectBackground(const Key &k, const Frame &f, const RoadLayout &layout, bool *failed)
{
    // The detailed levels' background (key 5; key 2 below level 2).
    const int32_t key = k.level < 2 ? 2 : 5;
    const uint32_t want = AsStored(tw::styledColour(k.theme, k.night, key, 0, k.level));
    const uint32_t otherSet = AsStored(tw::styledColour(k.theme, !k.night, key, 0, k.level));
    EXPECT_GT(ColourDistance(want, otherSet), kFillTolerance) << "day and night share the background";
    std::vector<std::array<Pt, 3>> triangles;
    for (const Area &a : f.areas) {
        for (size_t t = 0; t + 2 < a.triangles.size(); t += 3) {
            std::array<Pt, 3> tri;
            for (size_t v = 0; v < 3; ++v) {
                const tagGPOINT &p = a.pts[a.triangles[t + v]];
                tri[v] = {f.X(p), f.Y(p)};
            }
            triangles.push_back(tri);
        }
    }
    auto inArea = [&](Pt p) {
        for (const auto &t : triangles) {
            const double d0 = (t[1].x - t[0].x) * (p.y - t[0].y) - (t[1].y - t[0].y) * (p.x - t[0].x);
            const double d1 = (t[2].x - t[1].x) * (p.y - t[1].y) - (t[2].y - t[1].y) * (p.x - t[1].x);
            const double d2 = (t[0].x - t[2].x) * (p.y - t[2].y) - (t[0].y - t[2].y) * (p.x - t[2].x);
            if ((d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0)) {
                return true;
            }
        }
        return false;
    };
    const Pt centre{f.width / 2.0, f.height / 2.0};
    int32_t open = 0, background = 0;
    std::map<uint32_t, int32_t> seen;
    for (int32_t y = 3; y < f.height - 3; y += 5) {
        for (int32_t x = 3; x < f.width - 3; x += 5) {
            const Pt p{x + 0.5, y + 0.5};
            if (std::hypot(p.x - centre.x, p.y - centre.y) < kCarRadius) {
                continue;
            }
            bool free = true;
            for (size_t s : layout.near(p)) {
                const RoadLayout::Seg &o = layout.segments()[s];
                free = free && SegmentDistance(p, o.a, o.b) >= o.half + kClearance;
            }
            // An area's smoothed edge stays 2 pixels off.
            for (Pt q : {p, Pt{p.x - 2, p.y}, Pt{p.x + 2, p.y}, Pt{p.x, p.y - 2}, Pt{p.x, p.y + 2}}) {
                free = free && !inArea(q);
            }
            if (!free) {
                continue;
            }
            ++open;
            const uint32_t c = f.At(x, y);
            background += ColourDistance(c, want) <= kFillTolerance ? 1 : 0;
            ++seen[c];
        }
    }
    if (open < 100) {
        ADD_FAILURE() << "only " << open << " points of open ground";
        *failed = true;
        return;
    }
    std::string common;
    for (const auto &[c, n] : seen) {
        if (n * 20 >= open) {
            common += " " + Hex(c) + " x" + std::to_string(n);
        }
    }
    EXPECT_GE(background * 100, open * 85) << background << " of " << open << " open points in the background "
                                           << Hex(want) << "; common:" << common;
    int32_t stray = 0;
    for (int32_t y = 0; y < f.height; ++y) {
        for (int32_t x = 0; x < f.width; ++x) {
            stray += f.At(x, y) == otherSet ? 1 : 0;
        }
    }
    EXPECT_EQ(stray, 0) << "pixels in the " << (k.night ? "day" : "night") << " background " << Hex(otherSet);
    *failed = *failed || background * 100 < open * 85 || stray > 0;
}

class StyledFramesOfTheSampleCity : public ::testing::TestWithParam<std::tuple<fw::Backend, int32_t, int32_t>> {};

// Every frame of a backend, theme and map style, by day and by night at the
// street and the city level: the set's settings in force, each road class
// along its roads in its own fill colour and told apart from the others,
// the palette's background on open ground.
TEST_P(StyledFramesOfTheSampleCity, RoadClassesInTheirFillColoursOverThePaletteBackground)
{
    const auto [backend, theme, style] = GetParam();
    for (bool night : {false, true}) {
        for (int32_t level : kLevels) {
            const Key k{backend, theme, style, night, level};
            SCOPED_TRACE(Describe(k));
            std::string skip;
            const Frame *f = Cached(k, &skip);
            if (!skip.empty()) {
                GTEST_SKIP() << "no EGL display for gl: " << skip;
            }
            if (f == nullptr) {
                continue;
            }
            ExpectSettings(k, *f);
            const RoadLayout layout(*f, theme);
            bool failed = false;
            ExpectRoadClasses(k, *f, layout, &failed);
            ExpectBackground(k, *f, layout, &failed);
            if (failed) {
                Keep(k, *f);
            }
        }
    }
}

std::vector<std::tuple<fw::Backend, int32_t, int32_t>> Configurations()
{
    std::vector<std::tuple<fw::Backend, int32_t, int32_t>> out;
    for (fw::Backend backend : {fw::Backend::Soft, fw::Backend::Gl}) {
        for (int32_t theme = 0; theme < static_cast<int32_t>(tw::themeNames().size()); ++theme) {
            const int32_t last = backend == fw::Backend::Gl ? kLastGlStyle : kLastSoftStyle;
            for (int32_t style = 0; style <= last; ++style) {
                out.emplace_back(backend, theme, style);
            }
        }
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Styles, StyledFramesOfTheSampleCity, ::testing::ValuesIn(Configurations()),
                         [](const auto &info) {
                             return std::string(Name(std::get<0>(info.param))) + "_theme" +
                                    std::to_string(std::get<1>(info.param)) + "_style" +
                                    std::to_string(std::get<2>(info.param));
                         });

}  // namespace
