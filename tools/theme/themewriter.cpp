/*
 * Theme writer: the stored layout (encode) and the map's authored look (the
 * style table and buildThemes). See themewriter.h.
 */
#include "tools/theme/themewriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "Engine/map/view/theme_format.h"

namespace navi::themewriter {

namespace tf = navi::theme;

namespace {

// Writes the low byte first whatever the host's byte order: 300 becomes 2C 01 00 00. The cast to
// unsigned makes the shifts well defined for negative values too.
void put32(std::vector<uint8_t> &out, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(u >> (8 * i)));
    }
}

// Fills a field of exactly the given size: shorter text is padded with zeros and longer text is
// cut. Text that fills the field has no terminating zero.
void putText(std::vector<uint8_t> &out, const std::string &text, size_t bytes)
{
    for (size_t i = 0; i < bytes; ++i) {
        out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
    }
}

// ---- Colours --------------------------------------------------------------------------

constexpr Rgba rgb(uint8_t r, uint8_t g, uint8_t b) { return Rgba{r, g, b, 255}; }

// Multiplies the three colour channels, rounding to nearest and holding the result in 0..255;
// alpha is kept. For example, 226 at 0.7 is 158.2 and gives 158.
Rgba scaled(Rgba c, double f)
{
    auto ch = [f](uint8_t v) { return static_cast<uint8_t>(std::clamp(std::lround(v * f), 0L, 255L)); };
    return Rgba{ch(c.r), ch(c.g), ch(c.b), c.a};
}

// A colour of a hue (degrees), saturation and value (0..1).
Rgba hsv(double h, double s, double v)
{
    // c is the spread between the strongest and weakest channel, hp the sixth of the colour
    // circle, x the middle channel and m the lift added to all three. For hsv(210, 0.75, 0.95), c
    // is 0.7125, hp 3.5, x 0.35625 and m 0.2375, which gives 61, 151, 242. The hue must not be
    // negative, since fmod keeps the sign; 360 wraps to 0.
    const double c = v * s;
    const double hp = std::fmod(h, 360.0) / 60.0;
    const double x = c * (1 - std::fabs(std::fmod(hp, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    if (hp < 1) { r = c; g = x; }
    else if (hp < 2) { r = x; g = c; }
    else if (hp < 3) { g = c; b = x; }
    else if (hp < 4) { g = x; b = c; }
    else if (hp < 5) { r = x; b = c; }
    else { r = c; b = x; }
    const double m = v - c;
    auto ch = [m](double t) { return static_cast<uint8_t>(std::lround((t + m) * 255)); };
    return rgb(ch(r), ch(g), ch(b));
}

constexpr Rgba kDayBackground = rgb(242, 239, 233);
constexpr Rgba kNightBackground = rgb(34, 38, 50);

// Day fills of the road classes 1..17 (the classes the city data holds):
// motorway, junction inner road, trunk, roundabout, primary, secondary,
// tertiary, minor, major link, link, service, no exit, river, footway,
// cycleway, steps, track.
constexpr Rgba kClassDay[] = {
    rgb(226, 78, 66),   rgb(232, 122, 90), rgb(240, 146, 52), rgb(250, 200, 120), rgb(252, 214, 80),
    rgb(246, 240, 120), rgb(255, 255, 255), rgb(214, 214, 214), rgb(200, 110, 150), rgb(250, 170, 170),
    rgb(190, 196, 222), rgb(180, 170, 150), rgb(140, 190, 236), rgb(250, 128, 114), rgb(110, 130, 240),
    rgb(160, 90, 60),   rgb(170, 140, 80),
};
// Night fills of the same classes.
constexpr Rgba kClassNight[] = {
    rgb(200, 90, 60),   rgb(170, 100, 80), rgb(196, 130, 60), rgb(150, 130, 90), rgb(184, 160, 70),
    rgb(140, 170, 90),  rgb(120, 124, 136), rgb(88, 92, 104), rgb(150, 90, 120), rgb(160, 110, 110),
    rgb(90, 100, 140),  rgb(110, 104, 92), rgb(40, 70, 120),  rgb(190, 70, 110), rgb(70, 90, 180),
    rgb(120, 70, 50),   rgb(120, 100, 60),
};
// Taken from the day list, 17 entries, but it also bounds the indexing of kClassNight, so both
// lists must stay the same length.
constexpr int32_t kHandPicked = static_cast<int32_t>(sizeof(kClassDay) / sizeof(kClassDay[0]));

// Fill width at the most detailed level by importance.
uint8_t classFillWidth(int32_t roadClass)
{
    // Classes without a case of their own, among them 14 to 17 and the grid-coloured ones, get
    // width 3. makeTable() adds 2 to the result for the border.
    switch (roadClass) {
    case 1: return 18;
    case 3: return 16;
    case 5: return 14;
    case 6: return 12;
    case 2: case 4: case 9: return 11;
    case 7: return 10;
    case 8: return 8;
    case 10: return 7;
    case 11: case 12: return 6;
    case 13: return 8;
    case 26: return 2;
    case 27: return 4;
    default: return 3;
    }
}

// Sum of the channel differences, from 0 for equal colours to 765 for black against white. Alpha
// does not count.
int32_t colourDistance(Rgba a, Rgba b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

// Fills of the classes past the hand-picked ones (index = class): the first
// colours of a grid, bright by day and dim by night, that keep well apart from
// the background and from every class before them.
std::vector<Rgba> chooseExtraColours(bool night)
{
    constexpr int32_t kApart = 48;
    // Seeding the list with the background keeps a chosen road colour from vanishing into the map.
    // The hand-picked, boundary and railway colours join it before the search starts.
    std::vector<Rgba> taken = {night ? kNightBackground : kDayBackground};
    // One slot more than the last class, so that the class number is the index. Slots 0 to 17, 26
    // and 27 keep their default value; classDay() and classNight() answer 1 to 17, 26 and 27
    // before they look here.
    std::vector<Rgba> byClass(kLastStyledClass + 1);
    for (int32_t c = 1; c <= kHandPicked; ++c) {
        taken.push_back(night ? kClassNight[c - 1] : kClassDay[c - 1]);
    }
    // These repeat the boundary and railway colours of classDay() and classNight(); a change there
    // has to be made here too, or an extra class may land close to them.
    const Rgba fixed[] = {night ? rgb(130, 80, 150) : rgb(150, 90, 170), night ? rgb(140, 140, 140) : rgb(96, 96, 96)};
    taken.insert(taken.end(), std::begin(fixed), std::end(fixed));
    // Steps of 40 give five values a channel (250, 210, 170, 130, 90 by day), so 125 candidates.
    // The walk order decides which class gets which colour, so changing the bounds, the step or a
    // seeded colour can recolour many classes.
    const int32_t low = night ? 40 : 90;
    const int32_t high = night ? 200 : 250;
    int32_t c = kHandPicked + 1;
    for (int32_t r = high; r >= low && c <= kLastStyledClass; r -= 40) {
        for (int32_t g = low; g <= high && c <= kLastStyledClass; g += 40) {
            for (int32_t b = high; b >= low && c <= kLastStyledClass; b -= 40) {
                const Rgba cand = rgb(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
                bool apart = true;
                // A candidate one grid step from a chosen colour is only 40 away and fails. By day
                // 250, 90, 250 becomes class 18, 250, 90, 210 is refused as its neighbour, and
                // 250, 90, 170 becomes class 19.
                for (const Rgba &t : taken) {
                    apart = apart && colourDistance(cand, t) >= kApart;
                }
                if (!apart) {
                    continue;
                }
                // The jump from 26 to 28 happens after the loop conditions were tested, so the
                // write below relies on kLastStyledClass being neither 26 nor 27.
                while (c == 26 || c == 27) {
                    ++c;   // boundary and railway have their own
                }
                byClass[static_cast<size_t>(c++)] = cand;
                taken.push_back(cand);
            }
        }
    }
    // If the grid ran out early, the classes not reached would keep a default Rgba, so raising
    // kApart or kLastStyledClass calls for a look at the last entries.
    return byClass;
}

// Each palette is searched once, on the first call for either of them, and then shared by
// reference.
const std::vector<Rgba> &extraClassColours(bool night)
{
    static const std::vector<Rgba> day = chooseExtraColours(false);
    static const std::vector<Rgba> dark = chooseExtraColours(true);
    return night ? dark : day;
}

// The class must be at least 1, as it indexes the list less one. Classes 18 to 25 and those from
// 28 on come from the grid palette.
Rgba classDay(int32_t roadClass)
{
    if (roadClass <= kHandPicked) {
        return kClassDay[roadClass - 1];
    }
    if (roadClass == 26) {
        return rgb(150, 90, 170);   // boundary
    }
    if (roadClass == 27) {
        return rgb(96, 96, 96);     // railway
    }
    return extraClassColours(false)[static_cast<size_t>(roadClass)];
}

// Follows the same order of cases as classDay(), with the night lists, so a class that gets
// special handling in one needs it in the other.
Rgba classNight(int32_t roadClass)
{
    if (roadClass <= kHandPicked) {
        return kClassNight[roadClass - 1];
    }
    if (roadClass == 26) {
        return rgb(130, 80, 150);
    }
    if (roadClass == 27) {
        return rgb(140, 140, 140);
    }
    return extraClassColours(true)[static_cast<size_t>(roadClass)];
}

WidthRule growing(uint8_t fill, uint8_t edge, uint8_t dash0 = 0, uint8_t dash1 = 0)
{
    // A sixth of the detailed width at the coarsest level, at least 1.
    auto coarse = [](uint8_t w) { return static_cast<uint8_t>(w == 0 ? 0 : std::max(1, w / 6)); };
    // Only fill and edge grow with the level; the dash lengths are equal at both ends. A fill of
    // 18 with an edge of 20 starts at 3 and 3, and a fill of 2 starts at 1 instead of
    // disappearing.
    return WidthRule{{coarse(fill), coarse(edge), dash0, dash1}, {fill, edge, dash0, dash1}};
}
// With equal ends, widthAt() gives the same bytes at every level.
WidthRule fixedWidths(uint8_t b0, uint8_t b1 = 0, uint8_t b2 = 0, uint8_t b3 = 0)
{
    return WidthRule{{b0, b1, b2, b3}, {b0, b1, b2, b3}};
}
// Text rows: the sizes of the three font sizes (small, medium, large).
WidthRule textSizes(uint8_t small, uint8_t medium, uint8_t large) { return fixedWidths(small, medium, large); }

std::vector<KeyStyle> makeTable()
{
    // A later add() with the same key replaces the earlier entry. The broad label loops below
    // depend on this: they give a whole range a plain style first, and the POI, road name and
    // shield loops then overwrite parts of it.
    std::map<int32_t, KeyStyle> rows;
    auto add = [&rows](int32_t key, const char *role, Rgba dayFill, Rgba dayEdge, Rgba nightFill, Rgba nightEdge,
                       WidthRule widths) {
        rows[key] = KeyStyle{key, role, dayFill, dayEdge, nightFill, nightEdge, widths};
    };
    auto text = [&](int32_t key, const char *role) {
        add(key, role, rgb(40, 40, 40), rgb(255, 255, 255), rgb(230, 230, 230), rgb(20, 20, 20), textSizes(14, 16, 20));
    };
    // Background: coarse levels and detailed levels.
    add(2, "background, coarse levels", kDayBackground, kDayBackground, kNightBackground, kNightBackground,
        fixedWidths(0));
    // Roads: one key per class, fill and border.
    for (int32_t c = kFirstStyledClass; c <= kLastStyledClass; ++c) {
        // The border is derived from the fill, 2 wider at the detailed end and a darker shade of
        // the same colour, so adjusting a class's fill moves its border as well.
        const uint8_t fill = classFillWidth(c);
        uint8_t dash0 = 0, dash1 = 0;
        // Of the road classes, only boundary and railway get dash lengths; the others pass zeros.
        if (c == 26) { dash0 = 10; dash1 = 5; }
        if (c == 27) { dash0 = 20; dash1 = 20; }
        add(roadClassKey(c), "road class fill and border", classDay(c), scaled(classDay(c), 0.7), classNight(c),
            scaled(classNight(c), 0.6), growing(fill, static_cast<uint8_t>(fill + 2), dash0, dash1));
    }
    // Key 5 (class 0) is the background of the detailed levels.
    add(5, "background, detailed levels", kDayBackground, kDayBackground, kNightBackground, kNightBackground,
        fixedWidths(0));
    // Area fills: an area item's style byte is its key (edge in the fill colour).
    add(1, "area fill, water", rgb(166, 206, 228), rgb(166, 206, 228), rgb(24, 48, 80), rgb(24, 48, 80),
        fixedWidths(1));
    add(3, "area fill, green land", rgb(198, 226, 176), rgb(198, 226, 176), rgb(30, 70, 40), rgb(30, 70, 40),
        fixedWidths(1));
    add(4, "area fill, built-up land", rgb(228, 218, 206), rgb(228, 218, 206), rgb(52, 52, 64), rgb(52, 52, 64),
        fixedWidths(1));
    // Line flags.
    add(46, "road flag 0x02 (tunnel): dash lengths at levels 11-14", rgb(250, 250, 250), rgb(170, 170, 170),
        rgb(100, 100, 110), rgb(70, 70, 80), fixedWidths(0, 0, 20, 10));
    // Drawn alone in its own colour and width: a width that grows like a minor road's.
    add(47, "road flag 0x04 (under construction): dashed colour, width and lengths", rgb(240, 240, 240),
        rgb(150, 150, 150), rgb(110, 110, 120), rgb(60, 60, 70), growing(6, 8, 10, 5));
    add(48, "road flag 0x10, motorway", rgb(236, 150, 140), rgb(190, 80, 70), rgb(150, 80, 70), rgb(110, 60, 50),
        growing(12, 14));
    add(49, "road flag 0x10, junction inner road", rgb(240, 176, 150), rgb(200, 120, 90), rgb(140, 90, 80),
        rgb(100, 70, 60), growing(8, 10));
    add(50, "road flag 0x10, trunk", rgb(246, 190, 130), rgb(210, 130, 60), rgb(160, 120, 70), rgb(110, 80, 50),
        growing(11, 13));
    add(51, "road flag 0x10, primary", rgb(250, 226, 150), rgb(210, 170, 70), rgb(150, 140, 80), rgb(100, 90, 50),
        growing(10, 12));
    add(76, "road under the map centre, highlight", rgb(60, 140, 255), rgb(30, 90, 200), rgb(90, 170, 255),
        rgb(40, 110, 220), growing(10, 12));
    add(77, "road flag 0x01 (avoided road), fill", rgb(200, 200, 160), rgb(150, 150, 120), rgb(100, 100, 80),
        rgb(70, 70, 60), growing(6, 8));
    // Routes.
    add(52, "route, ahead", rgb(40, 120, 250), rgb(20, 60, 170), rgb(70, 150, 255), rgb(30, 80, 190),
        growing(10, 14, 20, 10));
    // Same widths and dashes as the route ahead, so the passed part differs by colour alone.
    add(53, "route, passed", rgb(150, 170, 200), rgb(100, 110, 140), rgb(90, 100, 130), rgb(60, 70, 90),
        growing(10, 14, 20, 10));
    add(55, "route, segment colour", rgb(30, 200, 120), rgb(20, 130, 80), rgb(40, 170, 110), rgb(20, 110, 70),
        growing(10, 14));
    add(56, "route, segment widths and dash", rgb(255, 255, 255), rgb(40, 120, 250), rgb(220, 220, 220),
        rgb(70, 150, 255), growing(4, 6, 20, 10));
    // Fills keys 57 to 63 with hues 25 degrees apart, from 210 up to 360, which hsv() wraps to
    // red. Night fill and both borders are darker shades of the one day colour.
    for (int32_t i = 0; i < 7; ++i) {
        const Rgba c = hsv(210.0 + 25.0 * i, 0.75, 0.95);
        add(57 + i, "route by rule or colour index", c, scaled(c, 0.6), scaled(c, 0.8), scaled(c, 0.5),
            growing(10, 14));
    }
    add(65, "car arrow widths", rgb(255, 255, 255), rgb(40, 40, 40), rgb(230, 230, 230), rgb(10, 10, 10),
        fixedWidths(6, 10, 8, 12));
    add(66, "route arrow", rgb(255, 255, 255), rgb(30, 60, 150), rgb(240, 240, 240), rgb(20, 40, 120),
        fixedWidths(8, 10));
    // The hexadecimal keys sit between the decimal ones: 0x43 is 67, 0x4B is 75, 0x4E to 0x50 are
    // 78 to 80, and 0x56 is 86. Check both notations before giving a key to something new, as a
    // clash replaces the entry silently.
    add(0x43, "line to the map centre", rgb(240, 80, 40), rgb(240, 80, 40), rgb(250, 120, 80), rgb(250, 120, 80),
        fixedWidths(2));
    add(0x4B, "line to the destination", rgb(220, 40, 160), rgb(220, 40, 160), rgb(240, 100, 200),
        rgb(240, 100, 200), fixedWidths(2));
    add(0x4E, "junction zoom background", rgb(230, 236, 226), rgb(230, 236, 226), rgb(40, 44, 56),
        rgb(40, 44, 56), fixedWidths(0));
    add(0x4F, "junction zoom road", rgb(255, 255, 255), rgb(120, 120, 120), rgb(110, 116, 130), rgb(60, 64, 70),
        fixedWidths(16, 20));
    add(0x50, "junction zoom centre line", rgb(250, 200, 60), rgb(250, 200, 60), rgb(200, 170, 60),
        rgb(200, 170, 60), fixedWidths(1));
    add(0x56, "junction zoom arrow flash", rgb(255, 230, 0), rgb(255, 230, 0), rgb(255, 220, 60), rgb(255, 220, 60),
        fixedWidths(0));
    add(81, "junction zoom route widths", rgb(40, 120, 250), rgb(20, 60, 170), rgb(70, 150, 255), rgb(30, 80, 190),
        fixedWidths(12, 16));
    add(82, "junction zoom route segments", rgb(30, 200, 120), rgb(20, 130, 80), rgb(40, 170, 110),
        rgb(20, 110, 70), fixedWidths(12, 16));
    add(83, "junction zoom route arrow", rgb(255, 255, 255), rgb(30, 60, 150), rgb(240, 240, 240),
        rgb(20, 40, 120), fixedWidths(10, 12));
    // Texts: sizes of the three font sizes in bytes 0..2.
    for (int32_t key = 68; key <= 74; ++key) {
        text(key, "text sizes of map labels");
    }
    // Key 0x56 (86) is left out because it already holds the junction zoom arrow flash, which
    // text() would replace. Of this range only 84, 85 and 107 to 121 keep the plain style; the
    // loops below replace the rest.
    for (int32_t key = 84; key <= 143; ++key) {
        if (key != 0x56) {
            text(key, "text sizes and colours of labels");
        }
    }
    for (int32_t key = 144; key <= 157; ++key) {
        text(key, "label text, outline and sizes");
    }
    // Point layer: POI names by class (keys 87..106) in dark hues by day and
    // light ones by night, with an outline in the background's tone.
    for (int32_t poiClass = 1; poiClass <= 20; ++poiClass) {
        // The 20 classes are spread 18 degrees apart round the whole circle. By day the full-value
        // hue is cut to 0.45, so its strongest channel falls from 255 to 115; by night lower
        // saturation makes it pale instead.
        const Rgba hue = hsv(18.0 * poiClass, 0.7, 1.0);
        add(poiClass + 86, "POI name of a class: text, outline, sizes", scaled(hue, 0.45), rgb(255, 255, 255),
            hsv(18.0 * poiClass, 0.4, 1.0), rgb(20, 22, 30), textSizes(12, 14, 17));
    }
    // Road names: motorways and trunks (keys 131, 132) in deep red-brown,
    // the other classes and the extra classes (143) in dark grey.
    for (int32_t key = 131; key <= 142; ++key) {
        // Replaces the plain label style set above for these keys, so this loop has to stay after
        // that one.
        const bool major = key <= 132;
        add(key, "road name of a class: text, outline, sizes", major ? rgb(120, 40, 20) : rgb(50, 50, 56),
            rgb(255, 255, 255), major ? rgb(255, 200, 160) : rgb(225, 225, 230), rgb(16, 18, 26),
            textSizes(13, 15, 18));
    }
    add(143, "road name, extra classes", rgb(80, 80, 90), rgb(255, 255, 255), rgb(200, 200, 210), rgb(16, 18, 26),
        textSizes(12, 14, 16));
    // Freeway shield numbers (kinds 90..98 -> keys 123..130; sizes of keys
    // 122..130, byte 0): white on the green, blue, brown, red and grey
    // shields, black on the yellow one.
    for (int32_t key = 122; key <= 130; ++key) {
        // One colour serves as fill and edge, by day and by night, so the number has no outline of
        // a different colour.
        const bool yellow = key == 124;
        const Rgba number = yellow ? rgb(20, 20, 20) : rgb(255, 255, 255);
        add(key, "freeway shield number: text colour, sizes", number, number, number, number, textSizes(12, 13, 14));
    }
    add(158, "text outline width", rgb(255, 255, 255), rgb(255, 255, 255), rgb(20, 20, 20), rgb(20, 20, 20),
        fixedWidths(2, 2, 2));
    // Blocks: colour by block type (type + 159), wall edge.
    for (int32_t type = 0; type <= 84; ++type) {
        // Footprints stay clearly darker than the day background.
        const auto shade = static_cast<uint8_t>(196 + (type * 5) % 24);
        // The day shade runs over 196..219 and repeats after 24 types, the night shade over
        // 70..109 and repeats after 40. Type 1 gets 201 and 77. The offsets of -20 and +12 below
        // keep the channels within a byte.
        const auto nightShade = static_cast<uint8_t>(70 + (type * 7) % 40);
        add(159 + type, "block of a type", rgb(shade, static_cast<uint8_t>(shade - 8), static_cast<uint8_t>(shade - 20)),
            rgb(160, 150, 140), rgb(nightShade, nightShade, static_cast<uint8_t>(nightShade + 12)), rgb(40, 40, 52),
            fixedWidths(1));
    }
    add(244, "coloured buildings", rgb(214, 204, 190), rgb(170, 160, 150), rgb(80, 84, 100), rgb(50, 52, 64),
        fixedWidths(1));
    // Written out by hand because neither helper fits: the shift goes from 2 at the coarsest level
    // to 4 at the most detailed, where growing() would start at 1.
    add(245, "block shadow, shift by level", rgb(150, 150, 150), rgb(150, 150, 150), rgb(20, 20, 26),
        rgb(20, 20, 26), WidthRule{{2, 2, 0, 0}, {4, 4, 0, 0}});
    // Traffic: city (246 jam, 247 slow, 248 free) and route (250, 251, 252), 253 closed.
    const Rgba jam = rgb(220, 30, 30), slow = rgb(250, 170, 20), freeFlow = rgb(40, 190, 70), closed = rgb(120, 0, 0);
    // City and route traffic both start at width 1 at the coarsest level; towards the detailed end
    // the route's grows to 6 and the city's to 4.
    add(246, "city traffic, jam", jam, scaled(jam, 0.6), jam, scaled(jam, 0.6), growing(4, 6));
    add(247, "city traffic, slow", slow, scaled(slow, 0.6), slow, scaled(slow, 0.6), growing(4, 6));
    add(248, "city traffic, free", freeFlow, scaled(freeFlow, 0.6), freeFlow, scaled(freeFlow, 0.6), growing(4, 6));
    add(250, "route traffic, jam", jam, scaled(jam, 0.6), jam, scaled(jam, 0.6), growing(6, 8));
    add(251, "route traffic, slow", slow, scaled(slow, 0.6), slow, scaled(slow, 0.6), growing(6, 8));
    add(252, "route traffic, free", freeFlow, scaled(freeFlow, 0.6), freeFlow, scaled(freeFlow, 0.6), growing(6, 8));
    add(253, "traffic, closed", closed, scaled(closed, 0.6), closed, scaled(closed, 0.6), growing(6, 8));

    // The map hands the entries out by ascending key, each key once. buildThemes() numbers its
    // rows in this order, so a new key shifts the row numbers of the keys after it.
    std::vector<KeyStyle> table;
    for (const auto &[key, style] : rows) {
        table.push_back(style);
    }
    return table;
}

// The second theme is the first with red and blue exchanged: a one-to-one
// change, so every colour that differs in the first theme differs here too.
Rgba themed(int32_t theme, Rgba c) { return theme % 2 == 1 ? Rgba{c.b, c.g, c.r, c.a} : c; }

const KeyStyle &styleOf(int32_t key)
{
    // The index is built on the first call and holds pointers into styleTable(), which stay valid
    // because that table is not changed once built. A key without an entry gets defaultStyle().
    static const std::map<int32_t, const KeyStyle *> byKey = [] {
        std::map<int32_t, const KeyStyle *> m;
        for (const KeyStyle &s : styleTable()) {
            m[s.key] = &s;
        }
        return m;
    }();
    const auto it = byKey.find(key);
    return it == byKey.end() ? defaultStyle() : *it->second;
}

// width and colour point at the start of one row, hence row 0 in the offset calls. Only the key of
// the style is used; the values are looked up again through styledWidth() and styledColour().
void writeRows(const KeyStyle &style, int32_t theme, bool night, bool gl, uint8_t *width, uint8_t *colour)
{
    for (int32_t level = 0; level < tf::kLevels; ++level) {
        for (int32_t b = 0; b < tf::kWidthBytesPerLevel; ++b) {
            width[tf::themeWidthOffset(0, b, level)] = styledWidth(theme, gl, style.key, b, level);
        }
        for (int32_t slot = 0; slot < tf::kColoursPerLevel; ++slot) {
            const Rgba c = styledColour(theme, night, style.key, slot, level);
            uint8_t *at = colour + tf::themeColourOffset(0, slot, level);
            at[0] = c.r;
            at[1] = c.g;
            at[2] = c.b;
            at[3] = c.a;
        }
    }
}

}  // namespace

std::vector<uint8_t> encode(const FileImage &file)
{
    std::vector<uint8_t> out;
    // The parts are written in a fixed order: version, theme count, the index table if the version
    // has one, then the sets, each with name, width row count, width rows, colour row count and
    // colour rows.
    putText(out, file.version, tf::kVersionBytes);
    // Two sets, day and night, make a theme, so four sets count as 2. A count set by the caller is
    // written as given, without a check against the data.
    put32(out, file.themeCount.value_or(static_cast<int32_t>(file.sets.size() / 2)));
    // The spare zero byte keeps the string terminated even when the version fills its whole field.
    // The table is chosen by this cut version, the same text that was written to the file.
    char version[tf::kVersionBytes + 1] = {};
    std::strncpy(version, file.version.c_str(), tf::kVersionBytes);
    if (tf::themeHasIndexTable(version)) {
        for (int16_t row : file.rowIndex) {
            // Low byte first, like put32(). The cast to uint16_t comes before the shift so that a
            // negative row keeps its two-byte pattern.
            out.push_back(static_cast<uint8_t>(row));
            out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(row) >> 8));
        }
    }
    for (const SetImage &set : file.sets) {
        putText(out, set.name, tf::kNameBytes);
        // The count is in rows, not bytes, while the whole buffer is written after it, so the
        // buffer has to hold complete rows for the two to agree.
        put32(out, set.n.value_or(static_cast<int32_t>(set.widths.size() / tf::kWidthRowBytes)));
        out.insert(out.end(), set.widths.begin(), set.widths.end());
        put32(out, set.m.value_or(static_cast<int32_t>(set.colours.size() / tf::kColourRowBytes)));
        out.insert(out.end(), set.colours.begin(), set.colours.end());
    }
    return out;
}

const std::vector<KeyStyle> &styleTable()
{
    static const std::vector<KeyStyle> table = makeTable();
    return table;
}

const KeyStyle &defaultStyle()
{
    // The key -1 has no entry in the table, so looking it up through styleOf() leads back to this
    // style. Row 0 of an indexed file gets its values that way.
    static const KeyStyle style{-1, "default", rgb(128, 128, 128), rgb(96, 96, 96), rgb(90, 90, 90),
                                rgb(60, 60, 60), fixedWidths(2, 3, 0, 0)};
    return style;
}

uint8_t widthAt(const WidthRule &rule, int32_t byteIndex, int32_t level)
{
    // byteIndex is 0..3 and level 0..kLevels - 1, which give exactly the from and to values at the
    // ends. The product is taken before the division, as level / (kLevels - 1) alone would be 0
    // below the last level. Fractions are dropped.
    const int32_t from = rule.from[byteIndex];
    const int32_t to = rule.to[byteIndex];
    return static_cast<uint8_t>(from + (to - from) * level / (tf::kLevels - 1));
}

const std::vector<std::string> &themeNames()
{
    // The position is the theme number, and themed() swaps channels for odd numbers, so a third
    // name would get the colours of the first.
    static const std::vector<std::string> names = {"Standard", "Cool"};
    return names;
}

Rgba styledColour(int32_t theme, bool night, int32_t key, int32_t slot, int32_t level)
{
    (void)level;
    // The colour is picked from the style first and changed for the theme last. The level has no
    // influence, so a key keeps its colour at every level.
    const KeyStyle &s = styleOf(key);
    // Even slots hold the fill, odd slots the border.
    const Rgba c = slot % 2 == 0 ? (night ? s.nightFill : s.dayFill) : (night ? s.nightEdge : s.dayEdge);
    return themed(theme, c);
}

uint8_t styledWidth(int32_t theme, bool gl, int32_t key, int32_t byteIndex, int32_t level)
{
    (void)theme;
    (void)gl;
    return widthAt(styleOf(key).widths, byteIndex, level);
}

FileImage buildThemes(const ThemeOptions &options)
{
    FileImage file;
    // The version has to agree with the option, since encode() goes by the version alone when it
    // decides whether to write rowIndex.
    file.version = options.indexTable ? "7.1.0" : "7.0.9";
    // Rows: with the table, row 0 is the default row and every styled key
    // has a row of its own; without it, the row is the key.
    std::vector<const KeyStyle *> rows;
    if (options.indexTable) {
        // The default row must go in first: rowIndex is filled with 0, so each key without a style
        // points to it.
        rows.push_back(&defaultStyle());
        file.rowIndex.fill(0);
        for (const KeyStyle &s : styleTable()) {
            if (s.key >= 0 && s.key < tf::kKeyCount) {
                // The row number is the size before the push, so the first styled key gets row 1.
                // Swapping these two lines would point every key one row too far.
                file.rowIndex[static_cast<size_t>(tf::themeKeyPosition(s.key))] = static_cast<int16_t>(rows.size());
                rows.push_back(&s);
            }
        }
    } else {
        // Every key gets a row here, with the default style for those that have none, because a
        // reader without the table finds the row by the key itself.
        for (int32_t key = 0; key < tf::kKeyCount; ++key) {
            rows.push_back(&styleOf(key));
        }
    }
    const auto &names = themeNames();
    for (int32_t t = 0; t < static_cast<int32_t>(names.size()); ++t) {
        // Day comes before night within each theme, giving Standard Day, Standard Night, Cool Day,
        // Cool Night. encode() relies on there being two sets a theme.
        for (int32_t night = 0; night < 2; ++night) {
            SetImage set;
            set.name = names[static_cast<size_t>(t)] + (night ? " Night" : " Day");
            // Both buffers get their full size up front because writeRows() stores through raw
            // pointers and does not extend them.
            set.widths.assign(rows.size() * tf::kWidthRowBytes, 0);
            set.colours.assign(rows.size() * tf::kColourRowBytes, 0);
            for (size_t r = 0; r < rows.size(); ++r) {
                // A row's key decides its values; the default row has none.
                KeyStyle style = *rows[r];
                // Rows without a style share defaultStyle() and its key -1, so the copy is given
                // the row number as its key. The shared table stays untouched.
                if (!options.indexTable) {
                    style.key = static_cast<int32_t>(r);
                }
                writeRows(style, t, night == 1, options.gl, set.widths.data() + r * tf::kWidthRowBytes,
                          set.colours.data() + r * tf::kColourRowBytes);
            }
            file.sets.push_back(std::move(set));
        }
    }
    return file;
}

bool saveFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
    // An existing file is emptied on opening, so a write that fails later leaves a partial file
    // and not the earlier content.
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    // An empty file is written as such (fwrite is never handed a null buffer).
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose() stands first so that the file is closed even after a failed write. Its result
    // counts as well, because buffered data may reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

}  // namespace navi::themewriter
