// Writer of the two byte forms of a guide route (the compact form a route
// planning server sends, and the plain form) from a simple description.
//
// Written from the layout description of the forms, field by field, and
// not from the engine's reader or writer, so that a misreading on one side
// shows up as a difference. Every count the forms carry can be made to lie
// (road count, journey point count, header masks, shape-point counts,
// attribute counts, anchors, guidance counts, the name length), so that
// tests and fuzzers get hostile forms from the same writer.
//
// Layout in short (all little-endian):
//   route block (640 bytes), journey points (332 bytes each), then
//   compact: one u16 mask per road, the road headers, the anchors, each
//            road's points (i16 pairs against the anchor in force), signs,
//            attribute list and guidance block, and the name buffer;
//   plain:   the road records (84 bytes each), then each road's points
//            (12 bytes each), signs, attribute list and guidance block.
// Pointer fields are 4-byte slots: 1 where the part follows, 0 where not.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace navi::guidebytes {

struct Id {
    uint8_t layer = 0;
    uint8_t rev = 0;
    uint16_t area = 0;
    uint32_t mesh = 0;
    uint32_t object = 0;
};

struct Point {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;   // the plain form only
};

struct Box {
    int32_t left = 0;     // smallest x
    int32_t top = 0;      // largest y
    int32_t right = 0;    // largest x
    int32_t bottom = 0;   // smallest y
};

// A 20-byte record of a guidance block (its second block or a lane record):
// two words and a 12-byte id.
struct Record20 {
    uint32_t first = 0;
    uint32_t second = 0;
    Id id;
};

struct Item {
    uint8_t flag = 0;
    uint8_t value = 0;
    uint8_t spare = 0;
    uint32_t word = 0;
    std::vector<std::array<uint32_t, 3>> entries;   // none: the entry slot is 0
    std::optional<uint8_t> lieEntryCount;
};

struct Guide {
    uint8_t spare = 0;
    std::optional<Record20> second;
    std::vector<Record20> lanes;
    std::vector<uint8_t> text;
    std::vector<Item> items;
    std::optional<uint8_t> lieItemCount;
    std::optional<uint8_t> lieLaneCount;
    std::optional<uint8_t> lieTextLength;
};

struct Road {
    Id key;
    uint32_t unwritten = 0;                 // bytes 12-15 (plain form only)
    uint8_t direction = 0;                  // byte 16
    std::array<uint8_t, 11> bytes17{};      // bytes 17-27; byte 23 is set from attrs
    int16_t value28 = 0;
    uint16_t length = 0;                    // metres
    uint16_t reserved34 = 0;                // plain form only
    int32_t word36 = 0;
    int32_t marker = 0;                     // word 40
    Box box;
    std::vector<Point> points;
    std::vector<uint8_t> signs;             // written when not empty (point count / 2 bytes expected)
    std::vector<uint16_t> attrs;
    std::optional<Guide> guide;
    // Lies.
    std::optional<uint16_t> lieMask;        // compact form: the mask as written
    std::optional<uint16_t> liePointCount;  // the count as written (the points written stay)
    std::optional<uint8_t> lieAttrCount;    // byte 23 as written
};

struct Journey {
    Id id;
    int32_t admin = 0;
    int32_t category = 0;
    std::array<int32_t, 3> coord{};
    std::array<int32_t, 3> navi{};
    std::string name, address, telephone, town;   // UTF-8, cut to their fields (96, 96, 48, 48 bytes)
};

struct RoutePoint {
    Id key;
    uint32_t sense = 0;
    uint32_t position = 0;
    int32_t x = 0, y = 0, next = 0, rule = 0;
};

struct Anchor {
    int32_t x = 0;
    int32_t y = 0;
    int32_t end = 0;
};

struct Route {
    int32_t maxPoints = 0;
    Box rect;
    std::array<uint8_t, 100> guideWork{};
    std::array<RoutePoint, 7> points{};
    std::array<std::array<int32_t, 6>, 7> projections{};
    int32_t destSide = 0;
    std::array<int32_t, 7> roadIndex{};
    int32_t flags = 0, replan = 0, traffic = 0;
    std::array<uint8_t, 8> option{};
    std::vector<Journey> journeys;
    std::vector<Road> roads;
    std::vector<uint8_t> names;             // compact form's name buffer
    // Lies.
    std::optional<int32_t> lieRoadCount;
    std::optional<int32_t> lieJourneyCount;
    std::optional<std::vector<Anchor>> lieAnchors;   // written instead of the computed ones
    std::optional<int32_t> lieAnchorCount;           // the count as written
    std::optional<int32_t> lieNameLength;
};

// The anchors of the compact form: a new one at the first point and at every
// point more than 32,766 from the current anchor in x or y; each ends at the
// running number of the next anchor's first point, the last at the total.
std::vector<Anchor> anchors(const Route &route);

// The mask of a road header in the compact form.
uint16_t mask(const Road &road);

// The compact form and the plain form.
std::vector<uint8_t> exBytes(const Route &route);
std::vector<uint8_t> plainBytes(const Route &route);

// A small described route for tests and seeds: 'roads' roads of 'points'
// points each, starting at (x, y) and stepping by (dx, dy) per point, with
// journey points, signs, attributes and a guidance block on every other road.
Route sampleRoute(int32_t roads, int32_t points, int32_t x, int32_t y, int32_t dx, int32_t dy);

}  // namespace navi::guidebytes
