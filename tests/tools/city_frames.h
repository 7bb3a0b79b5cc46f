// Shared pieces of the suites that check real frames of the sample city: a
// frame drawn through the frame writer together with the ground it shows (the
// roads and areas of the map database's own reader, at the frame's scale
// class), its pixels and printed bounds, and the colours the theme writer's
// style table gives the keys the drawers read. The expectations built from
// them stay independent of the drawing code.
#pragma once

#include <cstdint>
#include <set>
#include <string>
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

// The roads and areas that the map database's reader lists for the frame's
// ground at its scale value, kept when the scene shows them at the frame's
// scale class. The engine's data layer must be open (a session running).
void DecodeGround(Frame *f);

enum class Outcome { Drawn, NoEgl, Failed };

// One north-up frame of the sample city (centred on kCentre) from the data
// set in dataDir through the frame writer, with the ground it shows decoded
// and the parameters read while the engine runs.
Outcome Draw(const std::string &dataDir, fw::Backend backend, bool night, int32_t level, int32_t width,
             int32_t height, Frame *f, std::string *why);

const char *Name(fw::Backend b);

}  // namespace city_frames
