// City traffic in whole frames of the sample city: the real map view, its
// drawers, theme, scene, map data and the software backend, with the traffic
// service's stand-in scripted with traffic lines made from the sample city's
// own roads (decoded by the map database's reader, put into the scene's
// drawing units by the map object, as the scene hands its line lists).
//
// Checked against independent expectations: the state colours come from the
// theme writer's table, the places of the roads on the frame from the bounds
// the frame writer prints, and where city traffic shows from the placement
// table of the painter's design (levels 5-14 by G_MAP_CITY_TRAFFIC, styled in
// the state's own widths at 9-14 for 0 and at 5-14 for 1).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/map/module/mapinfo.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/maptmc.h"
#include "tests/tools/city_frames.h"
#include "tools/framewriter/framewriter.h"
#include "tools/theme/themewriter.h"
// C declarations of the traffic functions this suite defines.
#include "mek_forward_targets.h"
#include "vmbl_calls_targets.h"

namespace fw = navi::framewriter;
namespace tw = navi::themewriter;
using namespace city_frames;

/* ---- The traffic service's stand-in --------------------------------------------------------- */

namespace {

// A city traffic line as the suite scripts it: a road's geographic points,
// its class and its traffic state.
struct ScriptedLine {
    std::vector<tagGPOINT> geo;
    uint8_t lineClass = 0;
    int32_t state = 0;
};
std::vector<ScriptedLine> s_lines;
int32_t s_fetches = 0;

// The frame memory handed out: rebuilt at every fetch, as the scene rebuilds
// its line lists (the map data projects the points in place).
std::vector<std::vector<tagGPOINT>> s_points;
std::vector<tagGTRAFLINEOBJ> s_objects;
tagGTRAFTILE s_tile{};

std::map<int32_t, int32_t> s_trafOptions;

}  // namespace

// The traffic module's options (the configuration reads G_TMC_ON back from it).
int32_t traf_SetParam(int32_t option, int32_t value)
{
    s_trafOptions[option] = value;
    return 0;
}
int32_t traf_GetParam(int32_t option)
{
    auto it = s_trafOptions.find(option);
    return it == s_trafOptions.end() ? 0 : it->second;
}

// The traffic switch (G_TMC_ON): the module keeps it as its option 2, which
// the configuration reads back.
int32_t GTMC_SetState(int32_t on)
{
    s_trafOptions[2] = on;
    return 0;
}

// One tile of the scripted lines, in the drawing units the scene gives its
// line lists (the map object's conversion mode 2).
int32_t traf_GetTrafficObject(void *mapObj, void *out)
{
    ++s_fetches;
    *static_cast<tagGTRAFTILE **>(out) = nullptr;
    if (s_lines.empty() || mapObj == nullptr) {
        return 0;
    }
    s_points.assign(s_lines.size(), {});
    s_objects.assign(s_lines.size(), tagGTRAFLINEOBJ{});
    for (size_t i = 0; i < s_lines.size(); ++i) {
        for (const tagGPOINT &p : s_lines[i].geo) {
            int32_t x = p.x;
            int32_t y = p.y;
            float dx = 0;
            float dy = 0;
            if (MEK_GRA_ConvertCoord(mapObj, 2, &x, &y, &dx, &dy) != 0) {
                return 0;
            }
            s_points[i].push_back({static_cast<int32_t>(dx), static_cast<int32_t>(dy), 0});
        }
        tagGTRAFLINEOBJ &o = s_objects[i];
        o.u8Class = s_lines[i].lineClass;
        o.nState = s_lines[i].state;
        o.nPointCount = static_cast<int32_t>(s_points[i].size());
        o.pstPoints = s_points[i].data();
    }
    s_tile = {};
    s_tile.stRefPoint = s_lines[0].geo[0];
    s_tile.nObjCount = static_cast<int32_t>(s_objects.size());
    s_tile.pstObjs = s_objects.data();
    *static_cast<tagGTRAFTILE **>(out) = &s_tile;
    return 1;
}

namespace {

// The frames of this suite: the first theme by day, software drawing.
constexpr int32_t kTheme = 0;
constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 400;
// Sample points keep this far from the frame's edges.
constexpr double kMargin = 12;
// A sample point lies this far from every other road given traffic.
constexpr double kJunctionClear = 8;
// The state colour is looked for this many pixels around a sample point.
constexpr int32_t kLook = 2;

// The palette keys of the states (free, slow, congested) in the map view's design.
int32_t StateKey(int32_t state) { return state == 1 ? 248 : (state <= 3 ? 247 : 246); }

// Where the placement table draws city traffic at (level, G_MAP_CITY_TRAFFIC),
// and with which widths: the state's own (styled) or the road's.
enum class Placement { None, Under, Over };
Placement PlacementAt(int32_t level, int32_t city)
{
    if (level < 5 || level > 14) {
        return Placement::None;
    }
    if (city == 0) {
        return level <= 8 ? Placement::Under : Placement::Over;
    }
    return city == 1 ? Placement::Over : Placement::None;
}
bool StyledAt(int32_t level, int32_t city) { return (city == 0 && level >= 9) || (city == 1 && level >= 5); }

// Shows a city traffic line on the frame: the placement draws it and its
// widths are not 0; under the roads it must also be wider than the road.
bool Visible(int32_t level, int32_t city, int32_t lineClass, int32_t state, int32_t limit)
{
    const Placement p = PlacementAt(level, city);
    if (p == Placement::None) {
        return false;
    }
    const int32_t road = tw::roadClassKey(lineClass);
    const int32_t roadFill = tw::styledWidth(kTheme, false, road, 0, level);
    int32_t width = 0;
    if (StyledAt(level, city)) {
        if (roadFill <= limit) {
            return false;
        }
        width = tw::styledWidth(kTheme, false, StateKey(state), 0, level);
    } else {
        width = tw::styledWidth(kTheme, false, road, 2, level);
    }
    return width > 0 && (p == Placement::Over || width > roadFill + 2);
}

struct Sample {
    double x = 0;
    double y = 0;
};

// A decoded road chosen for traffic, with the points where its line is looked for.
struct Chosen {
    const Road *road = nullptr;
    std::vector<Sample> samples;
    int32_t state = 0;
};

double SegmentDistance(double px, double py, double x0, double y0, double x1, double y1)
{
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - x0) * dx + (py - y0) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (x0 + t * dx), py - (y0 + t * dy));
}

// The nearest distance of a frame point to a road's shown shape.
double RoadDistance(const Frame &f, const Road &r, double x, double y)
{
    double best = 1e9;
    for (size_t i = 1; i < r.shown.size(); ++i) {
        best = std::min(best, SegmentDistance(x, y, f.X(r.shown[i - 1]), f.Y(r.shown[i - 1]), f.X(r.shown[i]),
                                              f.Y(r.shown[i])));
    }
    return best;
}

// Sample points of a road: the middle of each piece of its shown shape that
// lies on the frame and is at least 8 pixels long, and a third and two
// thirds along a piece of 24 pixels or more.
std::vector<Sample> SamplesOf(const Frame &f, const Road &r)
{
    std::vector<Sample> out;
    for (size_t i = 1; i < r.shown.size(); ++i) {
        const double x0 = f.X(r.shown[i - 1]), y0 = f.Y(r.shown[i - 1]);
        const double x1 = f.X(r.shown[i]), y1 = f.Y(r.shown[i]);
        const double length = std::hypot(x1 - x0, y1 - y0);
        if (length < 8 || !f.Inside(x0, y0, kMargin) || !f.Inside(x1, y1, kMargin)) {
            continue;
        }
        for (double t : {0.33, 0.5, 0.67}) {
            if (t != 0.5 && length < 24) {
                continue;
            }
            out.push_back({x0 + t * (x1 - x0), y0 + t * (y1 - y0)});
        }
    }
    return out;
}

// A sample point the frame without traffic shows as plain road: the pixel
// under it and its eight neighbours all carry road colours of the theme (no
// label, shield, car or compass ink over the road there).
bool OnPlainRoad(const Frame &f, const std::vector<uint8_t> &rgb, const Sample &s, const std::set<uint32_t> &roads)
{
    const int32_t cx = static_cast<int32_t>(std::lround(s.x));
    const int32_t cy = static_cast<int32_t>(std::lround(s.y));
    for (int32_t y = cy - 1; y <= cy + 1; ++y) {
        for (int32_t x = cx - 1; x <= cx + 1; ++x) {
            const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(f.width) + static_cast<size_t>(x)) * 3;
            const uint32_t p = (uint32_t{rgb[i]} << 16) | (uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
            if (roads.count(p) == 0) {
                return false;
            }
        }
    }
    return true;
}

// Pixels of colour c within kLook of a sample point.
int32_t ColourNear(const Frame &f, const std::vector<uint8_t> &rgb, const Sample &s, uint32_t c)
{
    int32_t n = 0;
    const int32_t cx = static_cast<int32_t>(std::lround(s.x));
    const int32_t cy = static_cast<int32_t>(std::lround(s.y));
    for (int32_t y = cy - kLook; y <= cy + kLook; ++y) {
        for (int32_t x = cx - kLook; x <= cx + kLook; ++x) {
            if (x < 0 || y < 0 || x >= f.width || y >= f.height) {
                continue;
            }
            const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(f.width) + static_cast<size_t>(x)) * 3;
            const uint32_t p = (uint32_t{rgb[i]} << 16) | (uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
            n += p == c ? 1 : 0;
        }
    }
    return n;
}

uint32_t StateColour(int32_t state, int32_t level)
{
    return AsStored(tw::styledColour(kTheme, false, StateKey(state), 0, level));
}

class CityTrafficFrames : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        session_ = std::make_unique<fw::Session>();
        opened_ = session_->open(NAVI_DATA, Start(), &why_);
    }
    static void TearDownTestSuite()
    {
        session_.reset();
        s_lines.clear();
    }
    void SetUp() override
    {
        ASSERT_TRUE(opened_) << why_;
        s_lines.clear();
        setParam(G_TMC_ON, 1);
        setParam(G_TMC_SHOW, 7);
    }
    // The suite's frames: software drawing by day, the car at the centre.
    static fw::StartSettings Start() { return StartAtCentre(fw::Backend::Soft, kWidth, kHeight); }
    static void setParam(int32_t id, int32_t value) { ASSERT_EQ(VMBL_SetParam(id, &value), 0) << id; }

    // Sets the view to a level, draws it and reads its ground: the printed
    // bounds, the view's state and the roads the map database's reader lists
    // for it.
    void ground(int32_t level, Frame *f)
    {
        std::string why;
        ASSERT_TRUE(DrawLevel(*session_, Start(), level, f, &why)) << why;
        ASSERT_EQ(f->info.lScaleLevel, level);
    }

    // One main-view frame through the map data and the painter; the frame's
    // pixels as 8-bit RGB. The city traffic drawer takes each tile's draw
    // order from the collect record's traffic collection, which the scene
    // builds only from traffic lines of its own map object (it keeps none):
    // the suite writes it between preparation and painting, one style group
    // of one subgroup per line.
    void frame(std::vector<uint8_t> *rgb)
    {
        ASSERT_EQ(VMMID_PreDrawMapView(nullptr, GMAPVIEW_TYPE_MAIN), 0);
        tagGMAPVIEWFRAME &f = g_pstViewData->stFrame;
        indexes_.clear();
        secs_.clear();
        pris_.clear();
        if (f.lCityTrafficCount > 0) {
            for (size_t i = 0; i < s_lines.size(); ++i) {
                indexes_.push_back({static_cast<uint16_t>(i)});
            }
            for (auto &list : indexes_) {
                secs_.push_back({static_cast<int32_t>(list.size()), list.data()});
            }
            for (auto &sec : secs_) {
                pris_.push_back({1, &sec});
            }
            collection_ = {1, static_cast<int32_t>(pris_.size()), pris_.data()};
            tiles_ = {1, &collection_};
            tagGCOLLECTSORT sort;
            std::memcpy(&sort, f.apCollect, sizeof(sort));
            sort.pstTraffic = &tiles_;
            std::memcpy(f.apCollect, &sort, sizeof(sort));
        }
        ASSERT_EQ(VMMID_DrawMapView(nullptr, GMAPVIEW_TYPE_MAIN), 0);
        std::string why;
        ASSERT_TRUE(session_->read(rgb, &why)) << why;
    }

    // Roads of the frame's streets with the most sample points on plain road
    // in the frame without traffic, up to count of them, with their states
    // given in turn. A sample point near another chosen road (a junction, or
    // the same street twice) is left out, and so is a road left with fewer
    // than 2.
    static std::vector<Chosen> choose(const Frame &f, const std::vector<uint8_t> &plain, size_t count,
                                      const std::vector<int32_t> &states)
    {
        const std::set<uint32_t> roadColours = RoadColours(kTheme, false, f.level);
        std::vector<Chosen> all;
        for (const Road &r : f.roads) {
            if (r.lineClass < tw::kFirstStyledClass || r.lineClass > 13) {
                continue;   // the city's streets: footways, railways and boundaries carry no traffic
            }
            Chosen c;
            c.road = &r;
            c.samples = SamplesOf(f, r);
            std::erase_if(c.samples, [&](const Sample &s) { return !OnPlainRoad(f, plain, s, roadColours); });
            if (c.samples.size() >= 2) {
                all.push_back(std::move(c));
            }
        }
        std::stable_sort(all.begin(), all.end(),
                         [](const Chosen &a, const Chosen &b) { return a.samples.size() > b.samples.size(); });
        std::vector<Chosen> picked;
        for (Chosen &c : all) {
            if (picked.size() >= count) {
                break;
            }
            std::vector<Sample> kept;
            for (const Sample &s : c.samples) {
                bool clear = true;
                for (const Chosen &p : picked) {
                    clear = clear && RoadDistance(f, *p.road, s.x, s.y) >= kJunctionClear;
                }
                if (clear) {
                    kept.push_back(s);
                }
            }
            if (kept.size() < 2) {
                continue;
            }
            // The points of the roads picked before stay clear of this one.
            for (Chosen &p : picked) {
                std::erase_if(p.samples, [&](const Sample &s) {
                    return RoadDistance(f, *c.road, s.x, s.y) < kJunctionClear;
                });
            }
            c.samples = std::move(kept);
            picked.push_back(std::move(c));
        }
        std::erase_if(picked, [](const Chosen &c) { return c.samples.size() < 2; });
        for (size_t i = 0; i < picked.size(); ++i) {
            picked[i].state = states[i % states.size()];
        }
        return picked;
    }
    static void script(const std::vector<Chosen> &roads)
    {
        s_lines.clear();
        for (const Chosen &c : roads) {
            s_lines.push_back({c.road->shown, c.road->lineClass, c.state});
        }
    }

    static inline std::unique_ptr<fw::Session> session_;
    static inline bool opened_ = false;
    static inline std::string why_;
    std::vector<std::vector<uint16_t>> indexes_;
    std::vector<tagGCOLLECTSEC> secs_;
    std::vector<tagGCOLLECTPRI> pris_;
    tagGCOLLECTION collection_{};
    tagGCOLLECTTILES tiles_{};
};

// The state colours are told apart from each other and from every road, text
// and background colour of the frame's theme.
void ExpectDistinctStateColours(int32_t level)
{
    std::set<uint32_t> others = RoadColours(kTheme, false, level);
    const std::set<uint32_t> background = BackgroundColours(kTheme, false, level);
    const std::set<uint32_t> text = TextColours(kTheme, false, level);
    others.insert(background.begin(), background.end());
    others.insert(text.begin(), text.end());
    for (int32_t state : {1, 3, 5}) {
        EXPECT_EQ(others.count(StateColour(state, level)), 0u) << "state " << state;
    }
    EXPECT_NE(StateColour(1, level), StateColour(3, level));
    EXPECT_NE(StateColour(3, level), StateColour(5, level));
}

// Sample-city roads in the three states: at every (level, setting) the
// frame shows each road's line in its state's colour exactly where the
// placement table draws city traffic visibly, and is unchanged where it does not.
TEST_F(CityTrafficFrames, RoadsCarryTheirStateColourWhereThePlacementDrawsThem)
{
    struct Case {
        int32_t level;
        int32_t city;   // G_MAP_CITY_TRAFFIC
    };
    // Levels 4-6 show the whole sample city in a few dozen pixels: their
    // frames are only checked to stay unchanged.
    const Case cases[] = {{4, 0}, {5, 0}, {7, 0}, {8, 0}, {9, 0},  {12, 0},
                          {14, 0}, {4, 1}, {7, 1}, {8, 1}, {12, 1}, {12, 2}};
    // The streets of a level-12 frame are scripted where a frame shows too
    // few roads of its own.
    Frame streets;
    ground(12, &streets);
    std::vector<uint8_t> streetsPlain;
    frame(&streetsPlain);
    if (HasFatalFailure()) {
        return;
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << ", G_MAP_CITY_TRAFFIC " << c.city);
        setParam(G_MAP_CITY_TRAFFIC, c.city);
        setParam(G_TMC_CITY_TRAFFIC_STYLE, 0);
        ExpectDistinctStateColours(c.level);
        Frame f;
        ground(c.level, &f);
        std::vector<uint8_t> plain;
        frame(&plain);
        if (HasFatalFailure()) {
            return;
        }
        std::vector<Chosen> roads = choose(f, plain, 9, {1, 3, 5});
        if (roads.size() < 3) {
            roads = choose(streets, streetsPlain, 9, {1, 3, 5});
            ASSERT_FALSE(roads.empty());
            for (Chosen &r : roads) {
                r.samples.clear();
                // Only a frame where nothing shows is checked without roads of its own.
                ASSERT_FALSE(Visible(c.level, c.city, r.road->lineClass, r.state, 0)) << "too few roads on the frame";
            }
        }
        script(roads);
        const int32_t fetches = s_fetches;
        std::vector<uint8_t> traffic;
        frame(&traffic);
        if (HasFatalFailure()) {
            return;
        }
        // The map data fetches city traffic only above level 4.
        EXPECT_EQ(s_fetches - fetches, c.level >= 5 ? 1 : 0);

        bool anyVisible = false;
        for (const Chosen &r : roads) {
            SCOPED_TRACE(testing::Message() << "road of class " << int{r.road->lineClass} << ", state " << r.state);
            const uint32_t colour = StateColour(r.state, c.level);
            const bool visible = Visible(c.level, c.city, r.road->lineClass, r.state, 0);
            anyVisible = anyVisible || visible;
            size_t coloured = 0;
            for (const Sample &s : r.samples) {
                coloured += ColourNear(f, traffic, s, colour) > 0 ? 1 : 0;
            }
            if (visible) {
                // Road names drawn over the lines may hide a few points.
                EXPECT_GE(coloured * 5, r.samples.size() * 4) << coloured << " of " << r.samples.size();
            } else {
                EXPECT_EQ(coloured, 0u);
            }
        }
        if (!anyVisible) {
            EXPECT_TRUE(traffic == plain) << "the frame changed where no city traffic shows";
        }
    }
    setParam(G_MAP_CITY_TRAFFIC, 0);
}

// With G_TMC_CITY_TRAFFIC_STYLE set to the level-0 width of one road class,
// that class's roads get no line while the wider roads of the same frame keep
// theirs; one below it, both have lines.
TEST_F(CityTrafficFrames, ARoadNoWiderThanTheStyleLimitGetsNoLine)
{
    const int32_t level = 12;
    setParam(G_MAP_CITY_TRAFFIC, 0);
    setParam(G_TMC_CITY_TRAFFIC_STYLE, 0);
    Frame f;
    ground(level, &f);
    std::vector<uint8_t> plain;
    frame(&plain);
    if (HasFatalFailure()) {
        return;
    }
    const auto widthOf = [&](const Chosen &c) {
        return tw::styledWidth(kTheme, false, tw::roadClassKey(c.road->lineClass), 0, level);
    };
    // The narrowest class among the frame's roads, and wider roads.
    const std::vector<Chosen> candidates = choose(f, plain, 40, {5});
    ASSERT_FALSE(candidates.empty());
    int32_t narrowClass = -1;
    int32_t narrowWidth = 1000;
    for (const Chosen &c : candidates) {
        if (widthOf(c) < narrowWidth) {
            narrowWidth = widthOf(c);
            narrowClass = c.road->lineClass;
        }
    }
    std::vector<Chosen> roads;
    size_t narrow = 0;
    size_t wide = 0;
    for (const Chosen &c : candidates) {
        if (c.road->lineClass == narrowClass && narrow < 3) {
            roads.push_back(c);
            ++narrow;
        } else if (widthOf(c) > narrowWidth && wide < 3) {
            roads.push_back(c);
            ++wide;
        }
    }
    ASSERT_GT(narrow, 0u);
    ASSERT_GT(wide, 0u) << "no road wider than class " << narrowClass << " on the frame";
    script(roads);
    const uint32_t jam = StateColour(5, level);
    for (int32_t limit : {narrowWidth - 1, narrowWidth}) {
        SCOPED_TRACE(testing::Message() << "G_TMC_CITY_TRAFFIC_STYLE " << limit << ", class " << narrowClass
                                        << " of width " << narrowWidth);
        setParam(G_TMC_CITY_TRAFFIC_STYLE, limit);
        std::vector<uint8_t> rgb;
        frame(&rgb);
        if (HasFatalFailure()) {
            return;
        }
        for (const Chosen &r : roads) {
            size_t coloured = 0;
            for (const Sample &s : r.samples) {
                coloured += ColourNear(f, rgb, s, jam) > 0 ? 1 : 0;
            }
            const bool drawn = Visible(level, 0, r.road->lineClass, 5, limit);
            EXPECT_EQ(drawn, r.road->lineClass != narrowClass || limit < narrowWidth);
            if (drawn) {
                EXPECT_GE(coloured * 5, r.samples.size() * 4) << "class " << int{r.road->lineClass};
            } else {
                EXPECT_EQ(coloured, 0u) << "class " << int{r.road->lineClass};
            }
        }
    }
    setParam(G_TMC_CITY_TRAFFIC_STYLE, 0);
}

}  // namespace
