// Shared pieces of the suites that check real frames of the sample city: a
// frame drawn through the frame writer together with the ground it shows (the
// roads and areas of the map database's own reader, at the frame's scale
// class), its pixels and printed bounds, and the colours the theme writer's
// style table gives the keys the drawers read. The expectations built from
// them stay independent of the drawing code.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Engine/frame/middle/vmmid_types.h"
#include "tools/framewriter/framewriter.h"
#include "tools/theme/themewriter.h"

namespace city_frames {

namespace fw = navi::framewriter;
namespace tw = navi::themewriter;

// A centre in the middle of the sample city's streets (WGS84, millionths of a degree).
constexpr int32_t kCentreX = 11961500;
constexpr int32_t kCentreY = 57700600;
constexpr double kUnitsPerDegree = 1e6;

// ---- Colours -----------------------------------------------------------------------------

// A colour as the RGB565 frame holds it, spread back to 8 bits per channel
// (the frame writer's read-back), as 0xRRGGBB.
uint32_t AsStored(const tw::Rgba &c);

// Theme rows of roads: one key per road class, the line-flag styles
// (dashed kinds, tunnels) and the highlighted road under the centre.
std::vector<int32_t> RoadKeys();
// The fill and border colours of keys in a theme's day or night set at a
// level, as stored in the frame.
std::set<uint32_t> KeyColours(int32_t theme, const std::vector<int32_t> &keys, bool night, int32_t level);
std::set<uint32_t> RoadColours(int32_t theme, bool night, int32_t level);
// Background of the coarse and of the detailed levels.
std::set<uint32_t> BackgroundColours(int32_t theme, bool night, int32_t level);
// Text of road names and labels (the fill slot only: the outline is white,
// as some road fills are).
std::set<uint32_t> TextColours(int32_t theme, bool night, int32_t level);

// The largest channel difference of two 0xRRGGBB colours.
int ColourDistance(uint32_t a, uint32_t b);
// The smallest ColourDistance of c to any of colours (256 for none).
int NearestDistance(uint32_t c, const std::set<uint32_t> &colours);

// ---- Frames ------------------------------------------------------------------------------

struct Road {
    std::vector<tagGPOINT> pts;    // every point of the road's shape
    std::vector<tagGPOINT> shown;  // the points the scene keeps at the frame's scale class
    uint8_t lineClass = 0;
    uint8_t form = 0;              // plain, under construction, tunnel, bridge (roadcodes.h)
    bool named = false;
};
struct Area {
    std::vector<tagGPOINT> pts;
    std::vector<uint16_t> triangles;
};

// Engine parameters in force while the frame was drawn.
struct FrameParams {
    int32_t mapStyle = -1;
    int32_t styleVariant = -1;
    int32_t dayPalette = -1;
    int32_t nightPalette = -1;
    int32_t paletteIsNight = -1;
};

struct Frame {
    int32_t width = 0;
    int32_t height = 0;
    bool night = false;
    int32_t level = 0;
    std::vector<uint8_t> rgb;
    fw::Bounds bounds;
    tagGMAPVIEWINFO info{};
    FrameParams params;
    int32_t scaleClass = 0;
    std::vector<Road> roads;  // shown at the frame's scale class, over the frame's ground
    std::vector<Area> areas;

    uint32_t At(int32_t x, int32_t y) const
    {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
        return (uint32_t{rgb[i]} << 16) | (uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
    }
    // A ground point on the frame (pixels, continuous; north-up flat view).
    double X(const tagGPOINT &p) const
    {
        return (p.x / kUnitsPerDegree - bounds.west) / (bounds.east - bounds.west) * width;
    }
    double Y(const tagGPOINT &p) const
    {
        return (bounds.north - p.y / kUnitsPerDegree) / (bounds.north - bounds.south) * height;
    }
    bool Inside(double x, double y, double margin) const
    {
        return x >= margin && y >= margin && x < width - margin && y < height - margin;
    }
};

// Pixels nearer to a road fill or border colour of the frame's set of the
// theme than to its background (and within 48 of a road colour): a smoothed
// edge counts on the side it is closer to, so that frames of either backend
// (each smoothing its own way) compare. One byte a pixel (0 or 1), row by row.
std::vector<uint8_t> RoadMask(const Frame &f, int32_t theme);

// The roads and areas that the map database's reader lists for the frame's
// ground at its scale value, kept when the scene shows them at the frame's
// scale class. The engine's data layer must be open (a session running).
void DecodeGround(Frame *f);

enum class Outcome { Drawn, NoEgl, Failed };

// Start settings of a frame of the sample city: the car at kCentre.
fw::StartSettings StartAtCentre(fw::Backend backend, int32_t width, int32_t height, bool night = false);

// What a session that did not open says: no GL display (the suites skip
// then) or a failure.
Outcome Unopened(const std::string &why);

// Draws the open session's main view north-up at a scale level into f: its
// pixels, printed bounds, the view's state, the size and day or night of
// start, and the ground it shows (DecodeGround).
bool DrawLevel(fw::Session &session, const fw::StartSettings &start, int32_t level, Frame *f, std::string *why);

// One north-up frame of the sample city (centred on kCentre) from the data
// set in dataDir through the frame writer, with the ground it shows decoded
// and the parameters read while the engine runs.
Outcome Draw(const std::string &dataDir, fw::Backend backend, bool night, int32_t level, int32_t width,
             int32_t height, Frame *f, std::string *why);

const char *Name(fw::Backend b);

// Frames F drawn once per process by (backend, level) with draw. Get gives
// null with *skip set when the GL backend has no display, and null after a
// failure (reported to the running test).
template <typename F>
class FrameCache {
public:
    using DrawFn = Outcome (*)(fw::Backend backend, int32_t level, F *frame, std::string *why);
    explicit FrameCache(DrawFn draw) : draw_(draw) {}

    const F *Get(fw::Backend backend, int32_t level, std::string *skip)
    {
        const auto key = std::make_pair(static_cast<int>(backend), level);
        auto it = entries_.find(key);
        if (it == entries_.end()) {
            Entry e;
            e.outcome = draw_(backend, level, &e.frame, &e.why);
            it = entries_.emplace(key, std::move(e)).first;
        }
        const Entry &e = it->second;
        if (e.outcome == Outcome::NoEgl) {
            *skip = e.why;
            return nullptr;
        }
        EXPECT_EQ(e.outcome, Outcome::Drawn) << Name(backend) << " level " << level << ": " << e.why;
        return e.outcome == Outcome::Drawn ? &e.frame : nullptr;
    }

private:
    struct Entry {
        Outcome outcome = Outcome::Failed;
        std::string why;
        F frame;
    };
    DrawFn draw_;
    std::map<std::pair<int, int>, Entry> entries_;
};

}  // namespace city_frames
