// Maneuver codes as the map data carries them (Engine/guide/maneuvercodes.h)
// and as guidance decodes them (RouteSou_GetRoadInfoFromSound):
//   - hand-made codes of every layout decode to the fields the decode table
//     places at those bits, and bits outside the fields never leak;
//   - every row of the table decodes to layout 0 with only its field 5 and
//     exit number set, and only the U-turn rows give field 5 = 7 or 8;
//   - the roundabout codes name the exit taken, or no exit, in their fields
//     and their words;
//   - the fixed codes decode to zeros and map to the Part's action ids.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>

#include "Engine/guide/kernel/guide_types.h"
#include "Engine/guide/kernel/rsou_decode.h"
#include "Engine/guide/maneuvercodes.h"

namespace {

namespace mc = navi::maneuvercodes;

using Fields = std::array<uint8_t, RSOU_FIELDS>;   // [0] layout, [k] field k

Fields decode(uint32_t code)
{
    tagVMMANEUVERREC rec;
    std::memset(&rec, 0xAB, sizeof(rec));   // everything must be written
    EXPECT_EQ(RouteSou_GetRoadInfoFromSound(code, &rec), GUIDE_OK);
    Fields out{};
    std::memcpy(out.data(), rec.aucField, sizeof(rec.aucField));
    return out;
}

// Fields by number: {layout, {field, value}...}.
Fields expect(uint8_t layout, std::initializer_list<std::pair<int, uint8_t>> fields)
{
    Fields f{};
    f[0] = layout;
    for (const auto &[k, v] : fields) f[static_cast<size_t>(k)] = v;
    return f;
}

TEST(ManeuverDecode, EveryLayoutPlacesItsFields)
{
    struct Case {
        const char *what;
        uint32_t code;
        Fields want;
    };
    const Case cases[] = {
        // Layout 3: f1 26-29, f4 19-25, f5 15-18, f6 13-14, f13 10-12, f3 6-9, f14 4-5, f7 2-3; bits 0-1 unread.
        {"layout 3", 0xEAACD737u, expect(3, {{1, 10}, {4, 85}, {5, 9}, {6, 2}, {13, 5}, {3, 12}, {14, 3}, {7, 1}})},
        {"layout 3 all ones", 0xFFFFFFFFu,
         expect(3, {{1, 15}, {4, 127}, {5, 15}, {6, 3}, {13, 7}, {3, 15}, {14, 3}, {7, 3}})},
        // Layouts 1 and 2: f1 26-29, f4 19-25, f5 15-18, f6 13-14, f3 9-12, f7 6-7; layout 2 also f12 bit 5.
        {"layout 1 ignores bit 5", 0x4FFA2ABFu, expect(1, {{1, 3}, {4, 127}, {5, 4}, {6, 1}, {3, 5}, {7, 2}})},
        {"layout 2 reads bit 5", 0x8FFA2ABFu,
         expect(2, {{1, 3}, {4, 127}, {5, 4}, {6, 1}, {3, 5}, {7, 2}, {12, 1}})},
        // Layout 0: f1 29, f5 25-28, f6 23-24, f3 22, f7 21, f8 18-20, f9 17, f11 13-16, f10 12; bits 0-11 unread.
        {"layout 0 all fields", 0x3FF7DFFFu,
         expect(0, {{1, 1}, {5, 15}, {6, 3}, {3, 1}, {7, 1}, {8, 5}, {9, 1}, {11, 14}, {10, 1}})},
        {"layout 0 sparse", 0x0C086000u, expect(0, {{5, 6}, {8, 2}, {11, 3}})},
    };
    for (const Case &c : cases) EXPECT_EQ(decode(c.code), c.want) << c.what;
}

TEST(ManeuverDecode, FixedCodesDecodeToZeros)
{
    for (uint32_t code : {0u, mc::kCodeStart, mc::kCodeDestination, 86u, 87u, 88u, 89u, 90u})
        EXPECT_EQ(decode(code), Fields{}) << code;
    EXPECT_EQ(RouteSou_GetRoadInfoFromSound(mc::kCodeStart, nullptr), GUIDE_FAIL);
}

// Each row reads back as its own turn class and exit number, nothing else,
// and only the two U-turns carry the field-5 values guidance singles out.
TEST(ManeuverDecode, TableRowsDecodeToTheirTurnAndExit)
{
    for (const mc::ManeuverRow &row : mc::kManeuvers) {
        const Fields f = decode(row.code);
        EXPECT_EQ(f, expect(0, {{5, row.field5}, {11, row.exit}})) << "code " << row.code;
        const bool uTurn = row.turn == mc::Turn::UTurnLeft || row.turn == mc::Turn::UTurnRight;
        EXPECT_EQ(f[5] == RSOU_FIELD5_UTURN_LEFT || f[5] == RSOU_FIELD5_UTURN_RIGHT, uTurn) << "code " << row.code;
        // Turns that count crossings with crossing bit 1 lie below 7, the rest from 9.
        const bool crossingBit1 = row.turn >= mc::Turn::SlightLeft && row.turn <= mc::Turn::SharpRight;
        EXPECT_EQ(f[5] < 7, crossingBit1) << "code " << row.code;
    }
}

TEST(ManeuverCodes, TableIsTheSoundTable)
{
    const std::vector<uint32_t> table = mc::soundTable();
    ASSERT_EQ(table.size(), 29u);
    std::set<uint32_t> seen;
    for (size_t k = 0; k < table.size(); ++k) {
        const mc::ManeuverRow &row = mc::kManeuvers[k];
        EXPECT_EQ(table[k], row.code);
        EXPECT_EQ(mc::soundIndexOf(row.turn, row.exit), k + 1) << "row " << k + 1;
        EXPECT_EQ(mc::rowOfCode(row.code), &row);
        EXPECT_TRUE(seen.insert(row.code).second) << "duplicate code " << row.code;
        // Far above every fixed code and the "no junction view" codes.
        EXPECT_GE(row.code, 1u << 25);
        EXPECT_EQ(mc::actionOfCode(row.code), row.action);
        EXPECT_EQ(mc::actionTypeOf(row.action), mc::kActionTypeTurn);
    }
    EXPECT_EQ(mc::codeOf(mc::Turn::None), 0u);
    EXPECT_EQ(mc::soundIndexOf(mc::Turn::None), 0u);
    EXPECT_EQ(mc::rowOfCode(mc::kCodeStart), nullptr);
    EXPECT_EQ(mc::rowOfCode(mc::codeOf(mc::Turn::Left, 3))->exit, 0) << "only roundabouts carry an exit";
}

// English ordinal of n, as a driver reads it: 1st, 2nd, 3rd, 4th ... 11th,
// 12th, 13th ... 21st.
std::string ordinal(uint32_t n)
{
    const uint32_t tens = n % 100, ones = n % 10;
    const char *suffix = tens >= 11 && tens <= 13 ? "th" : ones == 1 ? "st" : ones == 2 ? "nd" : ones == 3 ? "rd" : "th";
    return std::to_string(n) + suffix;
}

// The exit a roundabout code names, decoded as guidance decodes it and in
// the words of its action: exits 1-15 by number, exit 0 (not known) and any
// later exit as a roundabout without a named exit, never another exit. Each
// entry has its own action, so that the sound configuration gives each its
// own words.
TEST(ManeuverCodes, RoundaboutCodesNameTheExitOrNone)
{
    std::set<uint16_t> actions;
    for (uint32_t exit = 0; exit <= 40; ++exit) {
        SCOPED_TRACE("exit " + std::to_string(exit));
        const uint32_t named = exit <= 15 ? exit : 0;
        const uint32_t code = mc::codeOf(mc::Turn::Roundabout, exit);
        const mc::ManeuverRow *row = mc::rowOfCode(code);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->turn, mc::Turn::Roundabout);
        EXPECT_EQ(decode(code)[11], named);
        if (named == 0) {
            EXPECT_STREQ(row->textEn, "enter the roundabout");
            EXPECT_STREQ(row->textZh, "进入环岛");
        } else {
            EXPECT_EQ(std::string(row->textEn), "enter the roundabout and take the " + ordinal(named) + " exit");
            EXPECT_EQ(std::string(row->textZh), "进入环岛，从第" + std::to_string(named) + "出口驶出");
        }
        if (exit <= 15) actions.insert(row->action);
    }
    EXPECT_EQ(actions.size(), 16u);
    EXPECT_EQ(ordinal(2) + ordinal(11) + ordinal(13) + ordinal(23), "2nd11th13th23rd");
}

// The fixed part of the code-to-action look-up, and the types the route
// preparation needs (305/306 are turns, so the action table needs 307 entries).
TEST(ManeuverCodes, FixedCodesMapToTheirActions)
{
    const std::pair<uint32_t, uint16_t> fixed[] = {{21, 1}, {22, 5}, {86, 11}, {87, 12}, {88, 13}, {89, 14},
                                                   {90, 15}, {99, 6}, {305, 305}, {306, 306}, {85, 0}, {91, 0}};
    for (const auto &[code, action] : fixed) EXPECT_EQ(mc::actionOfCode(code), action) << code;
    EXPECT_EQ(mc::actionTypeOf(1), mc::kActionTypeStart);
    EXPECT_EQ(mc::actionTypeOf(5), mc::kActionTypeDestination);
    EXPECT_EQ(mc::actionTypeOf(6), mc::kActionTypeFinal);
    EXPECT_EQ(mc::actionTypeOf(15), mc::kActionTypeWayPoint);
    EXPECT_EQ(mc::actionTypeOf(16), mc::kActionTypeNone);
    EXPECT_EQ(mc::actionTypeOf(305), mc::kActionTypeTurn);
    EXPECT_EQ(mc::actionTypeOf(306), mc::kActionTypeTurn);
    EXPECT_GE(mc::kActionCount, 307);
}

}  // namespace
