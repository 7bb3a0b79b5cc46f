/*
 * Road codes: what the bytes of a 2D road mean to every module that reads
 * them, and the one table that turns a kind of road into those bytes.
 *
 * A road of the 2D map (Engine/data/m2dl_*) carries, in its 32-bit line
 * header, a class (bits 0-4), a form (bits 5-7), a "bindable" flag (bit 19),
 * a kind (bits 24-29) and a travel direction (bits 30-31); its line value is
 * the road level the map draws it with. The mesh decoder moves form, flag
 * and direction into the line's flag byte (bit 0 flag, bits 1-3 form, bits
 * 4-5 direction). The map scene, the map view, positioning, route planning,
 * guidance and the guidance-data loader each give those numbers a meaning;
 * the codes below are chosen so that every one of those meanings holds for
 * the roads the city builder (tools/citybuild) writes. Every writer and
 * reader of class, kind, form and direction goes through this header; no
 * other file spells the numbers.
 *
 * C++ only (constexpr tables and functions, namespace navi::roadcodes): the
 * engine modules that read roads and the tools that write them are C++.
 *
 * Later modules add their roles here: a new column in HighwayCodes (one row
 * per highway kind, named fields) or a reader view next to the others.
 */
#ifndef NAVI_ENGINE_ROADCODES_H
#define NAVI_ENGINE_ROADCODES_H

#include <cstdint>
#include <string_view>

#include "Engine/route/roulfile.h"

namespace navi::roadcodes {

/* ---- The line header of a road or line record ------------------------------------ */

inline constexpr uint32_t kHdrClassMask = 0x1Fu;      // bits 0-4: class
inline constexpr uint32_t kHdrFormShift = 5;          // bits 5-7: form
inline constexpr uint32_t kHdrFormMask = 0x7u;
inline constexpr uint32_t kHdrValueCodeShift = 16;    // bits 16-17: width code of the line value
inline constexpr uint32_t kHdrLabelBit = 1u << 18;    // a label number follows
inline constexpr uint32_t kHdrBindableBit = 1u << 19; // road binding may bind to it (set for roads open to cars)
inline constexpr uint32_t kHdrDeltaShift = 20;        // bits 20-21: delta code of the shape
inline constexpr uint32_t kHdrNameBit = 1u << 22;     // a name index follows
inline constexpr uint32_t kHdrLanesBit = 1u << 23;    // lane strings follow
inline constexpr uint32_t kHdrKindShift = 24;         // bits 24-29: kind
inline constexpr uint32_t kHdrKindMask = 0x3Fu;
inline constexpr uint32_t kHdrDirectionShift = 30;    // bits 30-31: travel direction
inline constexpr uint32_t kHdrDirectionMask = 0x3u;

/* ---- Travel direction (header bits 30-31, flag byte bits 4-5) ----------------------
 *  0 closed to cars   positioning: "any other value closed"; road binding drops it;
 *                     guidance-data loader: type flag bit 2 clear
 *  1 both ways        the record carries two lane strings (one per direction)
 *  2 along the points only
 *  3 against the points only
 * The builder stores one-way roads in their driving order, so it writes 0, 1
 * and 2; 3 is read everywhere and may come from other data. The map scene
 * gives codes 2 and 3 one-way arrows on roads of every class, and on classes
 * 1-5 takes code 0 as one-way too; closed roads therefore never carry one of
 * those classes (see the classes below). */
inline constexpr uint8_t kDirClosed = 0;
inline constexpr uint8_t kDirBoth = 1;
inline constexpr uint8_t kDirAlong = 2;
inline constexpr uint8_t kDirAgainst = 3;

/* ---- Form (header bits 5-7, flag byte bits 1-3) ------------------------------------
 *  0 plain
 *  1 under construction: the map scene sets line flag 0x04 for form 1 (the map
 *    view draws such a line alone and dashed, without border)
 *  2 tunnel: positioning's structure 2 (tunnel matching; its signal check
 *    takes weak fixes on form 2 as void); the scene sets line flag 0x02 (drawn
 *    dashed); road binding's mode 0 passes over it (forms 2 and 3)
 *  7 bridge: a value no reader gives a meaning to, so every reader takes a
 *    bridge for the ordinary road it is to them; form 1 would be drawn dashed
 *    and forms 2-6 each carry a reader's meaning (2 and 3 tunnel-like to road
 *    binding, 4 and 5 refused by its mode 0, 6 ends positioning's turn flag).
 * Values 3 to 6 are never written. */
inline constexpr uint8_t kFormPlain = 0;
inline constexpr uint8_t kFormConstruction = 1;
inline constexpr uint8_t kFormTunnel = 2;
inline constexpr uint8_t kFormTurnEnd = 6;  // read by positioning only (turn flag cleared); never written
inline constexpr uint8_t kFormBridge = 7;

/* ---- Kinds (header bits 24-29) ------------------------------------------------------
 *  1 road: an ordinary road (guidance names it by its own name)
 *  2 connector: a link or slip road; guidance skips connectors when it names the
 *    road after a turn, so a ramp is announced by the road it leads to
 *  4 roundabout: every reader (scene exits, binding names, positioning's link
 *    kind, guidance) takes 4 as a roundabout road
 *  5 service-area road: road binding keeps it although its class is a
 *    motorway class (never written: the source has no service-area roads)
 *  6 parking road (parking aisles): road binding never starts on kind 6
 *  9-14, 16 gate and shunt roads to guidance and road binding (never written);
 *    the guidance-data loader flags every kind above 10 */
inline constexpr uint8_t kKindRoad = 1;
inline constexpr uint8_t kKindConnector = 2;
inline constexpr uint8_t kKindRoundabout = 4;
inline constexpr uint8_t kKindServiceArea = 5;
inline constexpr uint8_t kKindParking = 6;

/* ---- Classes (header bits 0-4) ------------------------------------------------------
 * One byte read by the scene and the map view (drawing, arrows), road binding,
 * positioning, the guidance-data loader and guidance (class 1 highest):
 *  1 motorway          guidance: highway speed limit, 510 m junction view
 *  2 inside a junction the guidance-data loader skips it on a route walk and
 *                      positioning never offers it as a parallel road: never
 *                      written (the source has no such roads); guidance's
 *                      "second class" is thus unused rather than misread
 *  3 trunk             not 2: trunk roads must stay junction roads to the loader
 *  4 roundabout ring   the loader and positioning read class 4 as a roundabout:
 *                      every drivable ring piece gets it (and kind 4), so
 *                      secondary roads cannot have it
 *  5 primary, 6 secondary, 7 tertiary, 8 minor (unclassified, residential,
 *                      living street, road)
 *  9 motorway and trunk links, 10 other links: positioning's ramp classes
 *                      (turn at a short last segment; no parallel road)
 * 11 service roads     positioning offers no parallel service road
 * 12 unused: the scene takes class 12 as no roundabout exit
 * 13 unused: rivers to the map view
 * 14 footway, path, pedestrian street, platform, bridleway (map view: fill only)
 * 15 cycleway, 16 steps, 17 track (fill only)
 * The scene draws one-way arrows on every one-way road whatever its class,
 * and on closed roads of classes 1-5 (travel code 0 read as one-way there);
 * the map view knows classes up to 27; guidance's speed model has speeds for
 * classes 1-13, so every road a car may drive has a class of 1-11. Road
 * binding's mode 0 ("suited for driving") refuses classes 1 and 2 (unless
 * kind 5) and classes above 13. A closed road never keeps a class of 1-5:
 * the scene's arrow test reads its travel code 0 as one-way. */
inline constexpr uint8_t kClassMotorway = 1;
inline constexpr uint8_t kClassJunctionInner = 2;
inline constexpr uint8_t kClassTrunk = 3;
inline constexpr uint8_t kClassRoundabout = 4;
inline constexpr uint8_t kClassPrimary = 5;
inline constexpr uint8_t kClassSecondary = 6;
inline constexpr uint8_t kClassTertiary = 7;
inline constexpr uint8_t kClassMinor = 8;
inline constexpr uint8_t kClassMajorLink = 9;
inline constexpr uint8_t kClassLink = 10;
inline constexpr uint8_t kClassService = 11;
inline constexpr uint8_t kClassNoExit = 12;
inline constexpr uint8_t kClassRiver = 13;
inline constexpr uint8_t kClassFootway = 14;
inline constexpr uint8_t kClassCycleway = 15;
inline constexpr uint8_t kClassSteps = 16;
inline constexpr uint8_t kClassTrack = 17;
inline constexpr uint8_t kClassMaxArrow = 5;      // the scene's arrows on closed roads: classes 1-5
inline constexpr uint8_t kClassMaxSpeedModel = 13; // guidance's speed model: classes 1-13

/* ---- Road levels (the line value) ---------------------------------------------------
 * The scene reads the road level of a line from its 16-bit value w as
 * (((w >> 2) & 0x7F) + w / 512) / 2; the map view takes it as the style byte
 * (above 1: drawn as one carriageway of a divided road). lineValueOfLevel
 * gives the value that reads back as the level. */
inline constexpr uint8_t kLevelDrawn = 0;    // lines no car drives
inline constexpr uint8_t kLevelRoad = 1;
inline constexpr uint8_t kLevelDivided = 2;  // one carriageway of a divided road

constexpr uint16_t lineValueOfLevel(uint8_t level) { return static_cast<uint16_t>((level & 0x3Fu) * 8u); }
constexpr uint8_t levelOfLineValue(uint16_t w)
{
    return static_cast<uint8_t>((((w >> 2) & 0x7Fu) + w / 512u) / 2u);
}

/* ---- Point levels (the 4-bit nibbles of a line's or an area's points) -------------
 * Every point of a line or area carries a 4-bit level (m2dl_types.h says where
 * it is stored). The map scene reads them against its scale class c, 1 (the
 * coarsest, scale values above 200,000) to 15 (15 and less):
 *  - the nibble of point 0 is the object's display level: the object is shown
 *    at every class c with 1 <= level <= c; 0 never;
 *  - the nibble of a middle point is the coarsest class that keeps the point:
 *    kept at every class c with 1 <= nibble <= c; 0 at no class;
 *  - the last point has none of its own: it is kept whenever the object shows.
 * The city builder gives every object display level 1 (shown wherever its data
 * level is read), its ends, junctions and mesh cuts level 1, and each other
 * middle point the coarsest class at whose pixel it still moves the line. */
inline constexpr uint8_t kSceneClasses = 15;
inline constexpr uint8_t kNibbleNever = 0;
inline constexpr uint8_t kNibbleEveryClass = 1;
constexpr bool sceneShownAt(uint8_t nibble, int32_t scaleClass)
{
    return nibble != kNibbleNever && nibble <= scaleClass;
}

/* ---- Route planning (route network arc records) -------------------------------------
 * Every road the route network holds takes three roles from its row of the
 * table below, and its passage from its travel direction (never from the raw
 * tags, so that a road the maps show closed or one-way is planned the same).
 *
 * Route class 0-5 (arc byte 1, low nibble): the importance of the road to the
 * link costs; 5 is the most important (the cheapest per metre under the
 * recommended rule), 0 the least.
 * Road type 0-15 (arc byte 2, high nibble): 0 expressway, 1-5 ordinary roads,
 * each dearer than the one before under the recommended rule, 6 and 12-15
 * expressway-like, 7-11 kinds of links and special roads; the costs price
 * each type per rule, and a turn onto a road of type 0 costs nothing.
 *
 * The choice. The cost of a metre is a factor of the rule, the type and the
 * class. Under the shortest rule (3) the factor of types 0, 1 and 2 stays
 * within 0.98 to 1.03 for classes 1 to 5, while types 3 to 5 and class 0 cost
 * up to 1.5 there: a shortest route would leave minor streets for a detour on
 * a major road. Under the recommended rule (0) the same types span 0.84 to
 * 1.6 through their classes. So every drivable road takes type 0, 1 or 2 and
 * a class of 1 to 5, and the importance of the road lies in its class first:
 *
 *   kind                       class type   recommended  shortest   km/h
 *   motorway                     5    0        0.84        0.98      110
 *   trunk                        5    1        0.90        0.99       90
 *   primary                      4    1        0.95        1.00       70
 *   secondary                    3    1        1.00        1.01       60
 *   tertiary                     2    1        1.05        1.02       50
 *   unclassified, road,
 *   residential                  1    1        1.25        1.03    50, 50, 30
 *   living street, service       1    2        1.60        1.03     10, 20
 *   motorway link                4    0        0.86        1.00       70
 *   trunk link                   4    1        0.95        1.00       60
 *   primary link                 3    1        1.00        1.01       50
 *   secondary link               2    1        1.05        1.02       40
 *   tertiary link                1    1        1.25        1.03       40
 *
 * Motorway links keep the motorway's type 0 so that avoiding expressways
 * avoids their ramps too; trunk roads are ordinary roads of the top class (the
 * expressway-like types add an entry price and ramp terms that a city's
 * main streets do not have). Class 0 is left to roads the data marks as the
 * least important (the costs add 20 % to it even under the shortest rule, and
 * a turn back onto a class-0 link costs most). The default speed is the speed
 * of a road whose source gives no maxspeed: a road is never faster than a more
 * important road of its sort (roads, links), and a link never faster than its
 * road. Roads no car drives (the drawn rows) have no route role. */
inline constexpr uint8_t kRouteClassMax = 5;
inline constexpr uint8_t kRoadTypeMax = 15;
inline constexpr uint8_t kRoadTypeExpressway = 0;
inline constexpr uint8_t kRoadTypeOrdinary = 1;  // trunk roads down to residential streets
inline constexpr uint8_t kRoadTypeAccess = 2;    // living streets and service roads
inline constexpr uint8_t kNoRouteRole = 0xFF;    // route class and road type of a road no car drives

/* Passage (arc byte 3, bits 0-1, as the route network file lays it out):
 * the senses a link may be travelled in. */
inline constexpr uint8_t kPassageNone = 0;
inline constexpr uint8_t kPassageAlong = ROULF_PASSAGE_ALONG;      // from the link's first point to its last only
inline constexpr uint8_t kPassageAgainst = ROULF_PASSAGE_AGAINST;  // from its last point to its first only
inline constexpr uint8_t kPassageBoth = ROULF_PASSAGE_ALONG | ROULF_PASSAGE_AGAINST;
// The passage of a road from its travel direction (closed roads: none).
constexpr uint8_t routePassage(uint8_t direction)
{
    switch (direction) {
    case kDirBoth: return kPassageBoth;
    case kDirAlong: return kPassageAlong;
    case kDirAgainst: return kPassageAgainst;
    default: return kPassageNone;
    }
}

/* ---- The table: one row per highway kind ------------------------------------------- */

enum class Use : uint8_t {
    Car,    // the drivable table: travel direction from the tags (closed when access forbids cars)
    Drawn,  // kept as a drawn line, always closed to cars
};

struct HighwayCodes {
    std::string_view highway;  // the source's highway value
    Use use;
    uint8_t lineClass;     // class byte: display, guidance and positioning class (one byte)
    uint8_t kind;          // kind byte before the roundabout and parking rules
    uint8_t roadLevel;     // road level of a two-way road (line value); one-way major roads: kLevelDivided
    uint8_t topLevel;      // coarsest data level (1-4) that holds the road
    uint8_t routeClass;    // route planning: route class 0-5 (5 most important); kNoRouteRole for drawn rows
    uint8_t roadType;      // route planning: road type 0-15; kNoRouteRole for drawn rows
    uint8_t defaultSpeed;  // km/h when the source gives no maxspeed (0: no car speed)
    uint8_t lanes;         // lanes per direction when the source gives none
    bool onewayDefault;    // one-way unless tagged otherwise (motorways and their links)
    bool divided;          // a one-way road of this kind is one carriageway of a divided road
};

// rc, rt: route class and road type (the route planning section says why).
inline constexpr HighwayCodes kHighways[] = {
    // highway          use         class               kind            level        top rc  rt  km/h lanes oneway divided
    {"motorway",        Use::Car,   kClassMotorway,     kKindRoad,      kLevelRoad,  1,  5,  0,  110, 2, true,  true},
    {"trunk",           Use::Car,   kClassTrunk,        kKindRoad,      kLevelRoad,  1,  5,  1,  90,  1, false, true},
    {"primary",         Use::Car,   kClassPrimary,      kKindRoad,      kLevelRoad,  1,  4,  1,  70,  1, false, true},
    {"secondary",       Use::Car,   kClassSecondary,    kKindRoad,      kLevelRoad,  2,  3,  1,  60,  1, false, false},
    {"tertiary",        Use::Car,   kClassTertiary,     kKindRoad,      kLevelRoad,  2,  2,  1,  50,  1, false, false},
    {"unclassified",    Use::Car,   kClassMinor,        kKindRoad,      kLevelRoad,  3,  1,  1,  50,  1, false, false},
    {"residential",     Use::Car,   kClassMinor,        kKindRoad,      kLevelRoad,  3,  1,  1,  30,  1, false, false},
    {"living_street",   Use::Car,   kClassMinor,        kKindRoad,      kLevelRoad,  3,  1,  2,  10,  1, false, false},
    {"road",            Use::Car,   kClassMinor,        kKindRoad,      kLevelRoad,  3,  1,  1,  50,  1, false, false},
    {"service",         Use::Car,   kClassService,      kKindRoad,      kLevelRoad,  3,  1,  2,  20,  1, false, false},
    {"motorway_link",   Use::Car,   kClassMajorLink,    kKindConnector, kLevelRoad,  1,  4,  0,  70,  1, true,  false},
    {"trunk_link",      Use::Car,   kClassMajorLink,    kKindConnector, kLevelRoad,  1,  4,  1,  60,  1, false, false},
    {"primary_link",    Use::Car,   kClassLink,         kKindConnector, kLevelRoad,  1,  3,  1,  50,  1, false, false},
    {"secondary_link",  Use::Car,   kClassLink,         kKindConnector, kLevelRoad,  2,  2,  1,  40,  1, false, false},
    {"tertiary_link",   Use::Car,   kClassLink,         kKindConnector, kLevelRoad,  2,  1,  1,  40,  1, false, false},
    {"pedestrian",      Use::Drawn, kClassFootway,      kKindRoad,      kLevelDrawn, 3,  kNoRouteRole, kNoRouteRole, 0, 0, false, false},
    {"footway",         Use::Drawn, kClassFootway,      kKindRoad,      kLevelDrawn, 4,  kNoRouteRole, kNoRouteRole, 0, 0, false, false},
    {"path",            Use::Drawn, kClassFootway,      kKindRoad,      kLevelDrawn, 4,  kNoRouteRole, kNoRouteRole, 0, 0, false, false},
    {"platform",        Use::Drawn, kClassFootway,      kKindRoad,      kLevelDrawn, 4,  kNoRouteRole, kNoRouteRole, 0, 0, false, false},
    {"bridleway",       Use::Drawn, kClassFootway,      kKindRoad,      kLevelDrawn, 4,  kNoRouteRole, kNoRouteRole, 0, 0, false, false},
    {"cycleway",        Use::Drawn, kClassCycleway,     kKindRoad,      kLevelDrawn, 4,  kNoRouteRole, kNoRouteRole, 0, 0, false, false},
    {"steps",           Use::Drawn, kClassSteps,        kKindRoad,      kLevelDrawn, 4,  kNoRouteRole, kNoRouteRole, 0, 0, false, false},
    {"track",           Use::Drawn, kClassTrack,        kKindRoad,      kLevelDrawn, 3,  kNoRouteRole, kNoRouteRole, 0, 0, false, false},
};

// The row of a highway value; nullptr for a kind the table does not hold.
constexpr const HighwayCodes *highwayCodes(std::string_view highway)
{
    for (const HighwayCodes &row : kHighways) {
        if (row.highway == highway) return &row;
    }
    return nullptr;
}

/* Positioning's roles of a kind of road (before the access rules close it):
 * matched: the car may be matched onto it (travel direction not closed);
 * parallel: it may be offered as a parallel road (its class is not one that
 * positioning leaves out). */
inline constexpr uint8_t kPosMatched = 0x01;
inline constexpr uint8_t kPosParallel = 0x02;
constexpr uint8_t positioningRoles(const HighwayCodes &row);

// The class a closed road is drawn with: its own, unless that is an arrow
// class (1-5), which the scene would give one-way arrows.
constexpr uint8_t closedClass(uint8_t lineClass)
{
    return lineClass >= 1 && lineClass <= kClassMaxArrow ? kClassSecondary : lineClass;
}

/* ---- Reading the header and the flag byte ------------------------------------------ */

// The flag byte the mesh decoder keeps for a line header.
constexpr uint8_t flagsOfHeader(uint32_t hdr)
{
    return static_cast<uint8_t>(((hdr & kHdrBindableBit) ? 1u : 0u) | (((hdr >> kHdrFormShift) & kHdrFormMask) << 1) |
                                (((hdr >> kHdrDirectionShift) & kHdrDirectionMask) << 4));
}
constexpr uint8_t classOfHeader(uint32_t hdr) { return static_cast<uint8_t>(hdr & kHdrClassMask); }
constexpr uint8_t kindOfHeader(uint32_t hdr) { return static_cast<uint8_t>((hdr >> kHdrKindShift) & kHdrKindMask); }
constexpr uint8_t directionOfHeader(uint32_t hdr)
{
    return static_cast<uint8_t>((hdr >> kHdrDirectionShift) & kHdrDirectionMask);
}
// A line with lane strings carries a second one exactly when it runs both ways.
constexpr bool hasSecondLaneString(uint32_t hdr) { return directionOfHeader(hdr) == kDirBoth; }

// The header bits of class, form, bindable flag, kind and direction.
constexpr uint32_t headerCodes(uint8_t lineClass, uint8_t form, bool bindable, uint8_t kind, uint8_t direction)
{
    return (lineClass & kHdrClassMask) | ((form & kHdrFormMask) << kHdrFormShift) | (bindable ? kHdrBindableBit : 0u) |
           ((kind & kHdrKindMask) << kHdrKindShift) | (static_cast<uint32_t>(direction & kHdrDirectionMask) << kHdrDirectionShift);
}

constexpr bool flagsBindable(uint8_t flags) { return (flags & 1u) != 0; }
constexpr uint8_t flagsForm(uint8_t flags) { return static_cast<uint8_t>((flags >> 1) & 7u); }
constexpr uint8_t flagsDirection(uint8_t flags) { return static_cast<uint8_t>((flags >> 4) & 3u); }

/* ---- Each reader's view ---------------------------------------------------------------
 * The tests check the codes of every highway kind through these. */

// Travel direction: open to cars at all (positioning, road binding, the loader's type flag bit 2).
constexpr bool isOpen(uint8_t direction) { return direction >= kDirBoth && direction <= kDirAgainst; }
constexpr bool isOneWay(uint8_t direction) { return direction == kDirAlong || direction == kDirAgainst; }

// Guidance-data loader: a road of class 2 or 4 lies inside a junction (ring state 3).
constexpr bool loaderInsideJunction(uint8_t lineClass)
{
    return lineClass == kClassJunctionInner || lineClass == kClassRoundabout;
}
// Guidance-data loader: class 4 is a roundabout (the road before the exit carries the turn data).
constexpr bool loaderRoundabout(uint8_t lineClass) { return lineClass == kClassRoundabout; }
// Guidance-data loader: road flag bit 4 for every kind above 10.
constexpr bool loaderKindFlag(uint8_t kind) { return kind > 10; }

// Positioning: structure 2 is a tunnel.
constexpr bool positioningTunnel(uint8_t form) { return form == kFormTunnel; }
// Positioning: link kind 4 is a roundabout link.
constexpr bool positioningRoundabout(uint8_t kind) { return kind == kKindRoundabout; }
// Positioning: classes never offered as parallel roads.
constexpr bool positioningNoParallel(uint8_t lineClass)
{
    return lineClass == 2 || lineClass == 4 || (lineClass >= 9 && lineClass <= 14) || lineClass == 16;
}
// Positioning: roads a car drives to start or end a trip, not on its way
// (service roads, service areas, parking aisles); where one runs along a
// public road the matcher takes the public road.
constexpr bool positioningMinorRoad(uint8_t lineClass, uint8_t kind)
{
    return lineClass == kClassService || kind == kKindServiceArea || kind == kKindParking;
}
// Positioning's turn detection: a roundabout ring (class 4) and the ramp
// classes (9 and 10, where a short last segment counts as a turn); the form
// that ends the turn flag.
constexpr bool positioningRingClass(uint8_t lineClass) { return lineClass == kClassRoundabout; }
constexpr bool positioningRampClass(uint8_t lineClass) { return lineClass == kClassMajorLink || lineClass == kClassLink; }
constexpr bool positioningTurnEnd(uint8_t form) { return form == kFormTurnEnd; }
// Positioning: link kind 2 is a connector (guide bonus of the segment
// weights; never preferred by the nearest-segment memory).
constexpr bool positioningConnector(uint8_t kind) { return kind == kKindConnector; }

// Guidance: class 1 is a highway (speed limit, junction view distance).
constexpr bool guidanceHighway(uint8_t lineClass) { return lineClass == kClassMotorway; }
// Guidance: connectors (kinds 2 and 4) and gate or shunt roads (kinds 9-16 but 15).
constexpr bool guidanceConnector(uint8_t kind) { return kind == kKindConnector || kind == kKindRoundabout; }
constexpr bool guidanceGateOrShunt(uint8_t kind) { return kind >= 9 && kind <= 16 && kind != 15; }
// Guidance's speed model has an entry for the class.
constexpr bool guidanceHasSpeed(uint8_t lineClass) { return lineClass >= 1 && lineClass <= kClassMaxSpeedModel; }

/* Guidance's reader views of the class and kind bytes of a guide road
 * (Engine/guide/kernel). The guidance-data loader derives the road's type
 * flags from the class: cross-inner (link flag bit 3) from class 2, which is
 * never written, so no road is cross-inner and prompts are composed on every
 * road; roundabout (bit 4) from class 4, every ring piece. No reader gives
 * the crossing byte a value. The maneuver codes come from the guidance data
 * (Engine/guide/maneuvercodes.h), not from class or kind. */
// Guidance: the speed-model entry of a class (class 1 is entry 0). Classes 0
// and above 20 have no entry of their own: they are recorded and read under
// the entry of class 13, the lowest class with speeds.
inline constexpr int32_t kGuidanceSpeedEntries = 20;
constexpr int32_t guidanceSpeedEntry(uint8_t lineClass)
{
    return lineClass >= 1 && lineClass <= kGuidanceSpeedEntries ? lineClass - 1 : kClassMaxSpeedModel - 1;
}
// Guidance: the speed-model entry of a class for route times. Classes 1-13
// have entries of their own (class 1 is entry 0); classes 0 and 14 and above
// use the entry of class 13.
constexpr int32_t guidanceTimeSpeedEntry(uint8_t lineClass)
{
    return lineClass >= 1 && lineClass <= kClassMaxSpeedModel ? lineClass - 1 : kClassMaxSpeedModel - 1;
}
// Guidance: the junction-view distance a maneuver road's class uses: 0 the
// class-1 distance, 1 the class-2 distance, 2 the distance of every other
// class (parameter ids 22 + slot).
constexpr int32_t guidanceJunctionDistanceSlot(uint8_t lineClass)
{
    return lineClass == kClassMotorway ? 0 : lineClass == kClassJunctionInner ? 1 : 2;
}
// Guidance: kind 4 is a roundabout road (roundabout name default, exit rule).
constexpr bool guidanceRoundaboutKind(uint8_t kind) { return kind == kKindRoundabout; }
// Guidance: kind 5 is a service-area entry.
constexpr bool guidanceServiceEntry(uint8_t kind) { return kind == kKindServiceArea; }

// Map scene: one-way arrows. One-way streets of every class get arrows: the
// travel direction decides (along or against the points), not the class, so
// that a one-way secondary, tertiary or residential street shows its
// direction as a one-way primary road does. Classes 1-5 keep their older
// reading of every travel code but 1 as one-way (code 0 included), which the
// builder never meets: a closed road never keeps such a class (closedClass).
constexpr bool sceneArrows(uint8_t lineClass, uint8_t direction)
{
    return isOneWay(direction) || (direction != kDirBoth && lineClass >= 1 && lineClass <= kClassMaxArrow);
}
// Map scene: a ring segment of a roundabout (kind 4, not class 12, one-way).
constexpr bool sceneRingSegment(uint8_t lineClass, uint8_t kind, uint8_t direction)
{
    return kind == kKindRoundabout && lineClass != kClassNoExit && (direction & 2u) != 0;
}
// Map scene: line item flags from the form (1 sets 0x04, 2 sets 0x02).
constexpr uint8_t sceneFormFlags(uint8_t form)
{
    return static_cast<uint8_t>((form == kFormConstruction ? 0x04u : 0u) | (form == kFormTunnel ? 0x02u : 0u));
}
// Map scene: line item flag 0x10 for the class and kind pairs the map view
// draws in its own way (class 1 with kind 3 or 8, class 2 with kind 3, 6 or 8,
// classes 3 and 5 with kind 6). The builder writes none of them: kinds 3 and 8
// are unused, class 2 is never written and parking aisles are never trunk or
// primary roads.
constexpr bool sceneClassKindFlag(uint8_t lineClass, uint8_t kind)
{
    return (lineClass == 1 && (kind == 3 || kind == 8)) || (lineClass == 2 && (kind == 3 || kind == 6 || kind == 8)) ||
           ((lineClass == 3 || lineClass == 5) && kind == 6);
}
// Map scene: classes 50 to 52 are virtual lines that carry labels only (never
// in the line list); 52 is also the class of the background level's lines.
// The builder writes no such class.
inline constexpr uint8_t kClassVirtualFirst = 50;
inline constexpr uint8_t kClassVirtualLast = 52;
constexpr bool sceneLabelOnly(uint8_t lineClass)
{
    return lineClass >= kClassVirtualFirst && lineClass <= kClassVirtualLast;
}
// Map scene: a road that may be a roundabout exit (not a ring piece: neither
// kind 4 nor class 12).
constexpr bool sceneRoundaboutExitRoad(uint8_t lineClass, uint8_t kind)
{
    return kind != kKindRoundabout && lineClass != kClassNoExit;
}
// Map scene: the default draw rank of classes 1 to 40 (index 0 unused: -1;
// classes 28 to 40 rank 0), which the line collections sort by.
inline constexpr int32_t kSceneClassRanks = 41;
inline constexpr int32_t kSceneClassOrder[kSceneClassRanks] = {
    -1, 1,  2,  3,  5,  4,  8,  6,  9,  7,  10, 11, 12, 27, 14, 15, 16, 17, 18, 19, 20,
    21, 22, 23, 24, 25, 26, 13, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0};
// Map view: class 13 is drawn as a river.
constexpr bool viewRiver(uint8_t lineClass) { return lineClass == kClassRiver; }

/* ---- The map view's road drawer -----------------------------------------------------
 * The drawer reads a line item's class byte as a signed byte and draws the line
 * with palette entry class + 5 (fill: colour slot 0, width byte 0; border: slot
 * 1, byte 1; dash lengths: bytes 2 and 3). By class:
 *  13       rivers: drawn by the river pass in entry 18; the road passes draw a
 *           class-13 line only when it carries line flags
 *  14-26    fill only (no border pass)
 *  26       boundary lines: dashed with the lengths of entry 31, a fixed set of
 *           lines at scale level 1
 *  27       railway: dashed fill with the lengths of entry 32, railway styles
 *  28-127   extra classes: drawn only when G_MAP_EXTRA_CLASSES is 1 (the road
 *           names follow the same switch)
 * Classes 1-8 and 11 with a style byte above 1 are one carriageway of a divided
 * road in the border pass. Line flag 0x10 (sceneClassKindFlag) draws classes 1,
 * 2, 3 and 5 in entries 48, 49, 50 and 51. The city builder writes none of
 * classes 26-127. */
inline constexpr int32_t kViewPaletteBase = 5;
inline constexpr int8_t kClassBoundary = 26;
inline constexpr int8_t kClassRailway = 27;
inline constexpr int8_t kClassExtraFirst = 28;
// Palette entry of a class.
constexpr int32_t viewPaletteEntry(int32_t lineClass) { return lineClass + kViewPaletteBase; }
// Fill only: classes 14 to 26.
constexpr bool viewFillOnly(int8_t lineClass) { return lineClass >= kClassFootway && lineClass <= kClassBoundary; }
// Drawn only with G_MAP_EXTRA_CLASSES 1 (a class byte of 128 or more reads negative: not extra).
constexpr bool viewExtraClass(int8_t lineClass) { return lineClass >= kClassExtraFirst; }
// The border pass's divided-road flag.
constexpr bool viewDivided(int8_t lineClass, int8_t styleByte)
{
    return ((lineClass >= kClassMotorway && lineClass <= kClassMinor) || lineClass == kClassService) && styleByte > 1;
}
// Palette entry of line flag 0x10 for a class; -1 for a class without one.
constexpr int32_t viewClassKindEntry(int8_t lineClass)
{
    switch (lineClass) {
    case kClassMotorway: return 48;
    case kClassJunctionInner: return 49;
    case kClassTrunk: return 50;
    case kClassPrimary: return 51;
    default: return -1;
    }
}

/* ---- Labels (the scene's road names) ---------------------------------------------------
 * A road name's label type is its class + 100: the entry of the font-size table
 * that sizes it. The virtual-line classes 52, 51 and 50 label with types 50,
 * 51 and 52, placed without overlap test. Flag byte bit 6 walks a name that
 * is laid from a point of the shape with its first half towards the shape's
 * end (the decoder never sets it, so names read from the start to the end of
 * the points). */
inline constexpr uint8_t kRoadLabelTypeBase = 100;
inline constexpr uint8_t kFlagsNameFromEnd = 0x40;
constexpr uint8_t sceneRoadLabelType(uint8_t lineClass)
{
    return static_cast<uint8_t>(lineClass + kRoadLabelTypeBase);
}
// The label type of a virtual line, 0 for another class.
constexpr uint8_t sceneVirtualLabelType(uint8_t lineClass)
{
    return sceneLabelOnly(lineClass) ? static_cast<uint8_t>(kClassVirtualFirst + kClassVirtualLast - lineClass) : 0;
}
constexpr bool sceneNameFromEnd(uint8_t flags) { return (flags & kFlagsNameFromEnd) != 0; }

/* ---- Freeway shields -------------------------------------------------------------------
 * A road's number (its ref) is shown on a shield: a plain point of the 2D map
 * whose POI type is a shield kind of 90 to 98 and whose name is the number.
 * The scene hands such a point out with that kind code and, as its large
 * type, the same display class; the map view's point layer draws the kind's
 * shield family (90 and 91 the national motorway family, 92, 94, 95, 96 and
 * 98 one family each) with the number on it, and nothing for kinds 93 and 97
 * or a one-character number. By class of the road: motorways 90 (national
 * motorway shields), trunk roads 92 (the second motorway family); no other
 * class carries a shield. A closed motorway or trunk road is drawn with
 * another class (closedClass) and so carries none. */
inline constexpr uint8_t kShieldKindFirst = 90;
inline constexpr uint8_t kShieldKindLast = 98;
inline constexpr uint8_t kShieldKindMotorway = 90;
inline constexpr uint8_t kShieldKindTrunk = 92;
// The shield kind of a road class; 0 for a class without shields.
constexpr uint8_t shieldKind(uint8_t lineClass)
{
    switch (lineClass) {
    case kClassMotorway: return kShieldKindMotorway;
    case kClassTrunk: return kShieldKindTrunk;
    default: return 0;
    }
}

/* ---- Road binding ------------------------------------------------------------------------
 * The first stage takes a road only when the flag byte's bit 0 (the bindable
 * header bit) is set; the direction rule reads the travel direction (0 the
 * road is dropped, 1 both ways, 2 along the points only, 3 against them); a
 * road of kind 4 without a name is named as a roundabout. Mode 0's filter is
 * bindingSuited: the builder writes footways, paths, cycleways, steps,
 * platforms, bridleways and tracks with classes above 13 (and without the
 * bindable bit), which it refuses. */
constexpr bool bindingCandidate(uint8_t flags) { return flagsBindable(flags); }
constexpr uint8_t bindingDirection(uint8_t flags) { return flagsDirection(flags); }
constexpr bool bindingRoundabout(uint8_t kind) { return kind == kKindRoundabout; }

// Road binding, mode 0: a road suited for driving (before the direction rule).
constexpr bool bindingSuited(uint8_t lineClass, uint8_t kind, uint8_t form)
{
    if (kind == 6 || (kind >= 9 && kind <= 14) || kind == 16) return false;
    if (((form >> 1) & 3u) == 1 || form == 4) return false;
    if ((lineClass == 1 || lineClass == 2 || form == 5) && kind != kKindServiceArea) return false;
    return lineClass != 0 && lineClass <= 13;
}

constexpr uint8_t positioningRoles(const HighwayCodes &row)
{
    if (row.use != Use::Car) return 0;
    return static_cast<uint8_t>(kPosMatched | (positioningNoParallel(row.lineClass) ? 0u : kPosParallel));
}

}  // namespace navi::roadcodes

#endif
