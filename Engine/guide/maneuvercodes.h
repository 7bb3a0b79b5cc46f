/*
 * Maneuver codes: the one table of the turns a route announces, as the
 * guidance data carries them and as guidance decodes them.
 *
 * A road of a guide route carries a 32-bit maneuver code (road record word
 * 40). The route builder takes it from the guidance data: each junction entry
 * of the guide file names a 1-based index into the sound-id table of
 * dbconfig.dat, whose entry is the code. The map tools write that table from
 * soundTable() (tools/mapdb) and put the index of the turn on each junction
 * entry from the junction's geometry (tools/citybuild via mapdb's guide
 * builder). Guidance decodes a code into fields (RouteSou_GetRoadInfoFromSound)
 * and maps it to an action (the sound configuration); the stand-in action
 * lookups of the tests and the writer of the sound configuration read the
 * same rows. No other file spells a code.
 *
 * Each row also names the turn picture of its action (the "image" of the
 * sound configuration's action, the turn kind of the panel, the turn list
 * and the turn icons) and whether the turn list gives the maneuver an entry
 * of its own; the turn list's rule on picture ids is stated here too, so
 * that a picture id and the rule cannot drift apart.
 *
 * Layout of a table code: decode layout 0 (bits 30-31 clear), so that
 * guidance reads field 5 from bits 25-28 (the turn class) and field 11 from
 * bits 13-16 (the roundabout exit number, 0 when the exit is not named);
 * every other decoded field is 0.
 * Bits 0-11, which guidance does not decode, hold the row number, so every
 * code is distinct:  code = field5 << 25 | exit << 13 | row.
 * Every table code is at least 2^25, so none collides with the fixed codes
 * below, nor with the codes 0-5, 17 and 18 that mean "no junction view".
 *
 * Field 5: 1-6 turns whose prompts count crossings (crossing byte bit 1),
 * 7 and 8 the U-turns that guidance singles out (entry mark 0x40, the
 * kind-7/8 recalculation count, the two-way walk of route preparation),
 * 9-14 counted with crossing bit 3, 15 the facilities below (not counted).
 *
 * C++ only (constexpr, namespace navi::maneuvercodes), like roadcodes.h.
 */
#ifndef NAVI_ENGINE_GUIDE_MANEUVERCODES_H
#define NAVI_ENGINE_GUIDE_MANEUVERCODES_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace navi::maneuvercodes {

enum class Turn : uint8_t {
    None,
    SlightLeft,
    Left,
    SharpLeft,
    SlightRight,
    Right,
    SharpRight,
    UTurnLeft,
    UTurnRight,
    KeepLeft,
    KeepRight,
    RampOn,
    RampOff,
    Roundabout,
    RoundaboutExit
};

/* One row of the table. Row k (1-based) is entry k of the dbconfig sound-id
 * table. field5 and exit are the decoded fields 5 and 11 of the code; action is
 * the action sound id of the sound configuration and actionType its type;
 * image is the action's turn picture id and listed whether the turn list
 * shows the maneuver as an entry of its own (turnListShows(image)); the texts
 * are the action's English and Chinese words. */
struct ManeuverRow {
    Turn turn;
    uint8_t exit;        // roundabout exit number 1-15 (Roundabout only), 0 when not named
    uint32_t code;
    uint8_t field5;
    uint16_t action;
    uint8_t actionType;
    uint16_t image;
    bool listed;
    const char *textEn;
    const char *textZh;
};

/* ---- Code layout --------------------------------------------------------------------- */
inline constexpr uint32_t kField5Shift = 25;   // bits 25-28
inline constexpr uint32_t kField5Mask = 0xFu;
inline constexpr uint32_t kExitShift = 13;     // bits 13-16 (field 11)
inline constexpr uint32_t kExitMask = 0xFu;
inline constexpr uint32_t kRowMask = 0xFFFu;   // bits 0-11, not decoded
inline constexpr uint8_t kMaxExit = 15;        // exits the field counts; a later exit is not named

constexpr uint32_t makeCode(uint8_t field5, uint8_t exit, uint32_t row)
{
    return (static_cast<uint32_t>(field5) & kField5Mask) << kField5Shift |
           (static_cast<uint32_t>(exit) & kExitMask) << kExitShift | (row & kRowMask);
}

/* ---- Action types (sound configuration) ------------------------------------------- */
inline constexpr uint8_t kActionTypeNone = 0;
inline constexpr uint8_t kActionTypeTurn = 2;
inline constexpr uint8_t kActionTypeWayPoint = 4;
inline constexpr uint8_t kActionTypeDestination = 6;
inline constexpr uint8_t kActionTypeFinal = 7;
inline constexpr uint8_t kActionTypeStart = 13;

/* Action ids of the table rows: rows 1-12 take 21-32; a roundabout entered
 * without a named exit 33, leaving the ring 34; the roundabout entry that
 * names exit n (1-15) 40 + n. */
inline constexpr uint16_t kActionFirstTurn = 21;
inline constexpr uint16_t kActionRoundabout = 33;
inline constexpr uint16_t kActionLeaveRoundabout = 34;
inline constexpr uint16_t kActionRoundaboutExitBase = 40;

/* ---- The turn list's rule ------------------------------------------------------------ */
/* The turn list (Engine/guide/middle/gud_turntext.cpp) reads a record's turn
 * picture id (its turn kind): kinds at or above kTurnKindActionFirst are
 * maneuver pictures with an action text; a record makes an entry of its own
 * when its kind is above kTurnKindActionFirst and outside
 * kTurnKindPlainFirst..kTurnKindPlainLast (the pictures of records the list
 * folds into the entry before: no action of their own). */
inline constexpr uint32_t kTurnKindActionFirst = 20;
inline constexpr uint32_t kTurnKindPlainFirst = 29;
inline constexpr uint32_t kTurnKindPlainLast = 36;

constexpr bool turnListShows(uint32_t kind)
{
    return kind > kTurnKindActionFirst && !(kind >= kTurnKindPlainFirst && kind <= kTurnKindPlainLast);
}

/* Turn picture ids of the table rows: the turns 21-28 (rows 1-8), keep left
 * and right, ramp, exit and leaving the ring 41-45, the roundabout entries
 * kImageRoundabout + exit (50 without a named exit, 51-65 exits 1-15). The
 * ids of the fixed actions (start 1, way-point arrival 3, destination 5 and
 * 6, way points 11-15, same-road turns 305 and 306) and of the facility rows
 * are their action ids; every picture id is distinct. */
inline constexpr uint16_t kImageRoundabout = 50;

/* ---- The table ---------------------------------------------------------------------- */
inline constexpr uint8_t kField5Roundabout = 13;
inline constexpr uint8_t kField5RoundaboutExit = 14;

inline constexpr ManeuverRow kManeuvers[] = {
    {Turn::SlightLeft, 0, makeCode(1, 0, 1), 1, 21, kActionTypeTurn, 21, true, "slight left", "稍向左转"},
    {Turn::Left, 0, makeCode(2, 0, 2), 2, 22, kActionTypeTurn, 22, true, "turn left", "左转"},
    {Turn::SharpLeft, 0, makeCode(3, 0, 3), 3, 23, kActionTypeTurn, 23, true, "sharp left", "向左急转"},
    {Turn::SlightRight, 0, makeCode(4, 0, 4), 4, 24, kActionTypeTurn, 24, true, "slight right", "稍向右转"},
    {Turn::Right, 0, makeCode(5, 0, 5), 5, 25, kActionTypeTurn, 25, true, "turn right", "右转"},
    {Turn::SharpRight, 0, makeCode(6, 0, 6), 6, 26, kActionTypeTurn, 26, true, "sharp right", "向右急转"},
    {Turn::UTurnLeft, 0, makeCode(7, 0, 7), 7, 27, kActionTypeTurn, 27, true, "make an U-turn on the left", "左调头"},
    {Turn::UTurnRight, 0, makeCode(8, 0, 8), 8, 28, kActionTypeTurn, 28, true, "make an U-turn on the right", "右调头"},
    {Turn::KeepLeft, 0, makeCode(9, 0, 9), 9, 29, kActionTypeTurn, 41, true, "keep left", "靠左"},
    {Turn::KeepRight, 0, makeCode(10, 0, 10), 10, 30, kActionTypeTurn, 42, true, "keep right", "靠右"},
    {Turn::RampOn, 0, makeCode(11, 0, 11), 11, 31, kActionTypeTurn, 43, true, "take the ramp", "进入匝道"},
    {Turn::RampOff, 0, makeCode(12, 0, 12), 12, 32, kActionTypeTurn, 44, true, "exit", "驶出"},
    {Turn::Roundabout, 1, makeCode(13, 1, 13), 13, 41, kActionTypeTurn, 51, true,
     "enter the roundabout and take the 1st exit", "进入环岛，从第1出口驶出"},
    {Turn::Roundabout, 2, makeCode(13, 2, 14), 13, 42, kActionTypeTurn, 52, true,
     "enter the roundabout and take the 2nd exit", "进入环岛，从第2出口驶出"},
    {Turn::Roundabout, 3, makeCode(13, 3, 15), 13, 43, kActionTypeTurn, 53, true,
     "enter the roundabout and take the 3rd exit", "进入环岛，从第3出口驶出"},
    {Turn::Roundabout, 4, makeCode(13, 4, 16), 13, 44, kActionTypeTurn, 54, true,
     "enter the roundabout and take the 4th exit", "进入环岛，从第4出口驶出"},
    {Turn::Roundabout, 5, makeCode(13, 5, 17), 13, 45, kActionTypeTurn, 55, true,
     "enter the roundabout and take the 5th exit", "进入环岛，从第5出口驶出"},
    {Turn::Roundabout, 6, makeCode(13, 6, 18), 13, 46, kActionTypeTurn, 56, true,
     "enter the roundabout and take the 6th exit", "进入环岛，从第6出口驶出"},
    {Turn::Roundabout, 7, makeCode(13, 7, 19), 13, 47, kActionTypeTurn, 57, true,
     "enter the roundabout and take the 7th exit", "进入环岛，从第7出口驶出"},
    {Turn::Roundabout, 8, makeCode(13, 8, 20), 13, 48, kActionTypeTurn, 58, true,
     "enter the roundabout and take the 8th exit", "进入环岛，从第8出口驶出"},
    {Turn::Roundabout, 9, makeCode(13, 9, 21), 13, 49, kActionTypeTurn, 59, true,
     "enter the roundabout and take the 9th exit", "进入环岛，从第9出口驶出"},
    {Turn::Roundabout, 10, makeCode(13, 10, 22), 13, 50, kActionTypeTurn, 60, true,
     "enter the roundabout and take the 10th exit", "进入环岛，从第10出口驶出"},
    {Turn::Roundabout, 11, makeCode(13, 11, 23), 13, 51, kActionTypeTurn, 61, true,
     "enter the roundabout and take the 11th exit", "进入环岛，从第11出口驶出"},
    {Turn::Roundabout, 12, makeCode(13, 12, 24), 13, 52, kActionTypeTurn, 62, true,
     "enter the roundabout and take the 12th exit", "进入环岛，从第12出口驶出"},
    {Turn::Roundabout, 13, makeCode(13, 13, 25), 13, 53, kActionTypeTurn, 63, true,
     "enter the roundabout and take the 13th exit", "进入环岛，从第13出口驶出"},
    {Turn::Roundabout, 14, makeCode(13, 14, 26), 13, 54, kActionTypeTurn, 64, true,
     "enter the roundabout and take the 14th exit", "进入环岛，从第14出口驶出"},
    {Turn::Roundabout, 15, makeCode(13, 15, 27), 13, 55, kActionTypeTurn, 65, true,
     "enter the roundabout and take the 15th exit", "进入环岛，从第15出口驶出"},
    {Turn::RoundaboutExit, 0, makeCode(14, 0, 28), 14, 34, kActionTypeTurn, 45, true, "leave the roundabout", "驶出环岛"},
    // A ring with more exits than field 11 counts: the exit is not named.
    {Turn::Roundabout, 0, makeCode(13, 0, 29), 13, 33, kActionTypeTurn, 50, true, "enter the roundabout", "进入环岛"},
};
inline constexpr size_t kManeuverCount = sizeof(kManeuvers) / sizeof(kManeuvers[0]);

/* ---- Facilities ----------------------------------------------------------------------- */
/* Codes of the places announced once or as facilities along a road (toll gate,
 * service area, three further facilities, a place announced once). They are
 * mapped to actions by the sound configuration like the turns, but are not rows
 * of the dbconfig sound-id table (soundTable()): map data that wants them names
 * the code directly. Field 5 is 15 (no crossing counting), the row number
 * continues after the turn table (30-35), so every code stays distinct. A
 * facility's turn picture id is its action id. */
inline constexpr uint8_t kActionTypeSingle = 1;
inline constexpr uint8_t kActionTypeToll = 8;
inline constexpr uint8_t kActionTypeServiceArea = 9;
inline constexpr uint8_t kActionTypeFacility10 = 10;
inline constexpr uint8_t kActionTypeFacility11 = 11;
inline constexpr uint8_t kActionTypeFacility12 = 12;
inline constexpr uint8_t kField5Facility = 15;

struct FacilityRow {
    const char *name;    // the source's and the tests' name of the row
    uint32_t code;
    uint16_t action;
    uint8_t actionType;
    uint16_t image;      // turn picture id
    const char *textEn;
    const char *textZh;
};

inline constexpr uint32_t kFacilityFirstRow = 30;
inline constexpr FacilityRow kFacilities[] = {
    {"toll", makeCode(kField5Facility, 0, 30), 35, kActionTypeToll, 35, "toll gate", "收费站"},
    {"service-area", makeCode(kField5Facility, 0, 31), 36, kActionTypeServiceArea, 36, "service area", "服务区"},
    {"tunnel", makeCode(kField5Facility, 0, 32), 37, kActionTypeFacility10, 37, "tunnel", "隧道"},
    {"checkpoint", makeCode(kField5Facility, 0, 33), 38, kActionTypeFacility11, 38, "checkpoint", "检查站"},
    {"fuel", makeCode(kField5Facility, 0, 34), 39, kActionTypeFacility12, 39, "fuel station", "加油站"},
    {"single", makeCode(kField5Facility, 0, 35), 40, kActionTypeSingle, 40, "bridge", "桥梁"},
};
inline constexpr size_t kFacilityCount = sizeof(kFacilities) / sizeof(kFacilities[0]);

// The facility row of a code; nullptr when the code is not one.
constexpr const FacilityRow *facilityOfCode(uint32_t code)
{
    for (const FacilityRow &row : kFacilities)
        if (row.code == code) return &row;
    return nullptr;
}

// The code of the facility row with the given action type; 0 when none.
constexpr uint32_t facilityCodeOfType(uint8_t actionType)
{
    for (const FacilityRow &row : kFacilities)
        if (row.actionType == actionType) return row.code;
    return 0;
}

/* ---- Fixed codes (written by route building and guidance, not by the data) --------- */
inline constexpr uint32_t kCodeStart = 21;            // the route's first road
inline constexpr uint32_t kCodeDestination = 22;      // the route's last road
inline constexpr uint32_t kCodeWayPointBase = 85;     // way point n (1-5) = 85 + n
inline constexpr uint32_t kCodeWayPointFirst = 86;
inline constexpr uint32_t kCodeWayPointLast = 90;
inline constexpr uint32_t kCodeDeviated = 96;         // the car left the route
inline constexpr uint32_t kCodeFinalApproach = 99;    // close to the destination
inline constexpr uint32_t kCodeSameRoadTurnSide = 305; // turn back on the same road, turn-side bit set
inline constexpr uint32_t kCodeSameRoadTurn = 306;     // turn back on the same road, bit clear

/* Action ids of the fixed codes (the fixed part of the code-to-action lookup). */
inline constexpr uint16_t kActionStart = 1;
inline constexpr uint16_t kActionDestination = 5;
inline constexpr uint16_t kActionFinalApproach = 6;
inline constexpr uint16_t kActionWayPointFirst = 11;  // way points 1-5: 11-15
/* Codes 305 and 306 are their own action ids, so an action table must hold at
 * least 307 entries for the same-road turns to be maneuvers. */
inline constexpr uint16_t kActionCount = 307;

/* Turn picture ids of the actions the sound configuration source gives
 * itself: each is the action's id (start, way-point arrival, destination and
 * arrival, way points 1-5, the two same-road turns). */
inline constexpr uint16_t kSourceImages[] = {kActionStart, 3, kActionDestination, kActionFinalApproach,
                                             kActionWayPointFirst, kActionWayPointFirst + 1,
                                             kActionWayPointFirst + 2, kActionWayPointFirst + 3,
                                             kActionWayPointFirst + 4, kCodeSameRoadTurnSide, kCodeSameRoadTurn};

/* ---- Look-ups ------------------------------------------------------------------------- */

// The code of a turn; 0 for None. For Roundabout, exit is the exit taken,
// counted along the ring from the entry: exits 1-15 have codes of their own,
// and 0 (not known) or a later exit gives the roundabout code that names no
// exit, never another exit's.
constexpr uint32_t codeOf(Turn t, uint32_t exit = 0)
{
    if (t == Turn::None) return 0;
    if (t != Turn::Roundabout || exit > kMaxExit) exit = 0;
    for (const ManeuverRow &row : kManeuvers)
        if (row.turn == t && row.exit == exit) return row.code;
    return 0;
}

// The row of a table code; nullptr when the code is not one.
constexpr const ManeuverRow *rowOfCode(uint32_t code)
{
    for (const ManeuverRow &row : kManeuvers)
        if (row.code == code) return &row;
    return nullptr;
}

// Whether a code asks the driver to turn (a row of the turn table or a turn
// back on the same road), as against the start, way points, the destination
// and the other fixed codes.
constexpr bool isTurnCode(uint32_t code)
{
    return code == kCodeSameRoadTurnSide || code == kCodeSameRoadTurn || rowOfCode(code) != nullptr;
}

// The 1-based index of a turn's code in the dbconfig sound-id table; 0 for None.
constexpr uint32_t soundIndexOf(Turn t, uint32_t exit = 0)
{
    const uint32_t code = codeOf(t, exit);
    if (code == 0) return 0;
    for (size_t i = 0; i < kManeuverCount; ++i)
        if (kManeuvers[i].code == code) return static_cast<uint32_t>(i + 1);
    return 0;
}

// The sound-id table of dbconfig.dat: the codes in row order (entries 1..S).
inline std::vector<uint32_t> soundTable()
{
    std::vector<uint32_t> table;
    table.reserve(kManeuverCount);
    for (const ManeuverRow &row : kManeuvers) table.push_back(row.code);
    return table;
}

// The action sound id of a maneuver code: the fixed part first, then the
// table; 0 for an unknown code. (The sound configuration's code map is
// written from the same rows.)
constexpr uint16_t actionOfCode(uint32_t code)
{
    switch (code) {
    case kCodeStart: return kActionStart;
    case kCodeDestination: return kActionDestination;
    case kCodeFinalApproach: return kActionFinalApproach;
    case kCodeSameRoadTurnSide: return static_cast<uint16_t>(kCodeSameRoadTurnSide);
    case kCodeSameRoadTurn: return static_cast<uint16_t>(kCodeSameRoadTurn);
    default: break;
    }
    if (code >= kCodeWayPointFirst && code <= kCodeWayPointLast)
        return static_cast<uint16_t>(kActionWayPointFirst + (code - kCodeWayPointFirst));
    const ManeuverRow *row = rowOfCode(code);
    if (row != nullptr) return row->action;
    const FacilityRow *facility = facilityOfCode(code);
    return facility != nullptr ? facility->action : 0;
}

// The type of an action id (0 for an unused id).
constexpr uint8_t actionTypeOf(uint16_t action)
{
    switch (action) {
    case kActionStart: return kActionTypeStart;
    case kActionDestination: return kActionTypeDestination;
    case kActionFinalApproach: return kActionTypeFinal;
    default: break;
    }
    if (action >= kActionWayPointFirst && action < kActionWayPointFirst + 5) return kActionTypeWayPoint;
    if (action == kCodeSameRoadTurnSide || action == kCodeSameRoadTurn) return kActionTypeTurn;
    for (const ManeuverRow &row : kManeuvers)
        if (row.action == action) return row.actionType;
    for (const FacilityRow &row : kFacilities)
        if (row.action == action) return row.actionType;
    return kActionTypeNone;
}

// Every row's code decodes to the row's own fields and number; every action
// id and every turn picture id belongs to one row only; every roundabout exit
// 0-15 has its row.
constexpr bool tableConsistent()
{
    for (size_t i = 0; i < kManeuverCount; ++i) {
        const ManeuverRow &row = kManeuvers[i];
        if (row.code != makeCode(row.field5, row.exit, static_cast<uint32_t>(i + 1))) return false;
        if (row.code < (1u << kField5Shift)) return false;
        if (row.exit != 0 && row.turn != Turn::Roundabout) return false;
        for (size_t k = 0; k < i; ++k)
            if (kManeuvers[k].action == row.action || kManeuvers[k].image == row.image) return false;
        for (const FacilityRow &f : kFacilities)
            if (f.action == row.action || f.image == row.image) return false;
        for (uint16_t image : kSourceImages)
            if (image == row.action || image == row.image) return false;
    }
    // (Rows compared by value: the sanitisers' null checks keep pointer
    // comparisons out of constant expressions.)
    for (uint32_t exit = 0; exit <= kMaxExit; ++exit) {
        const uint32_t code = codeOf(Turn::Roundabout, static_cast<uint8_t>(exit));
        bool found = false;
        for (const ManeuverRow &row : kManeuvers)
            if (row.code == code) found = found || row.exit == exit;
        if (!found) return false;
    }
    for (size_t i = 0; i < kFacilityCount; ++i) {
        const FacilityRow &row = kFacilities[i];
        if (row.code != makeCode(kField5Facility, 0, static_cast<uint32_t>(kFacilityFirstRow + i))) return false;
        for (const ManeuverRow &turn : kManeuvers)
            if (turn.code == row.code) return false;
        if (row.image != row.action) return false;
        for (size_t k = 0; k < i; ++k)
            if (kFacilities[k].action == row.action) return false;
        for (uint16_t image : kSourceImages)
            if (image == row.action) return false;
    }
    return true;
}

// Every row says whether the turn list shows it, by the list's own rule.
constexpr bool listedByTheTurnList()
{
    for (const ManeuverRow &row : kManeuvers)
        if (row.listed != turnListShows(row.image)) return false;
    return true;
}

static_assert(tableConsistent(), "row k's code = field5 << 25 | exit << 13 | k; actions and pictures distinct");
static_assert(listedByTheTurnList(), "a row's listed flag is the turn list's rule on its picture id");
static_assert(kManeuverCount == 29,
              "29 rows: 12 turns, 15 roundabout exits, leaving the ring, the roundabout without a named exit");
static_assert(kFacilityFirstRow == kManeuverCount + 1, "facility rows continue after the turn table");
static_assert(codeOf(Turn::Left) == (2u << 25 | 2u), "turn left: field 5 = 2, row 2");
static_assert(codeOf(Turn::Roundabout, 3) == (13u << 25 | 3u << 13 | 15u), "roundabout exit 3: row 15");
static_assert(codeOf(Turn::Roundabout, 0) == (13u << 25 | 29u), "no named exit: field 11 = 0, row 29");
static_assert(codeOf(Turn::Roundabout, 16) == codeOf(Turn::Roundabout, 0), "exit 16 is not named as another exit");
static_assert(soundIndexOf(Turn::RoundaboutExit) == 28, "leaving the ring keeps row 28");

}  // namespace navi::maneuvercodes

#endif
