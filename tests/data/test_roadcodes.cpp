// The road codes (Engine/data/roadcodes.h) and the builder's reading of the
// tags through them: each highway kind and tag combination gives the class,
// kind, form and direction written here by hand, and every reader's view of
// those codes (the guidance-data loader, positioning, the map scene, road
// binding, guidance) is what the reader's own rules make of them, also
// written here by hand. Then the route roles: class, road type, default speed
// and passage of every kind, priced with the route costs' factors.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>

#include "Engine/data/roadcodes.h"
#include "Engine/guide/guide_route.h"
#include "tools/citybuild/citybuild.h"

namespace navi::test {
namespace {

namespace rc = roadcodes;
using citybuild::Verdict;

struct Case {
    const char *what;
    citybuild::Tags tags;
    Verdict verdict;
    uint8_t cls, kind, form, dir;
    bool reversed;
    uint8_t level;   // road level the scene reads from the line value
    uint16_t speed;  // km/h
    // Each reader's view (true/false), by the reader's rules:
    bool inside;     // guidance-data loader: a road inside a junction (classes 2 and 4)
    bool tunnel;     // positioning: structure 2
    bool parallel;   // positioning: may be offered as a parallel road
    bool arrows;     // map scene: one-way arrows (travel code 2 or 3 on every class; code 0 on classes 1-5)
    bool suited;     // road binding mode 0, before the direction rule
    bool highway;    // guidance: class 1
    bool connector;  // guidance: kinds 2 and 4
};

const Case kCases[] = {
    // what                      tags                                                verdict        cls kind form dir rev lvl km/h  in    tun    par    arr    suit   hw     conn
    {"motorway",                 {{"highway", "motorway"}},                          Verdict::Road, 1, 1, 0, 2, false, 2, 110, false, false, true,  true,  false, true,  false},
    {"motorway, two way",        {{"highway", "motorway"}, {"oneway", "no"}},        Verdict::Road, 1, 1, 0, 1, false, 1, 110, false, false, true,  false, false, true,  false},
    {"motorway link",            {{"highway", "motorway_link"}},                     Verdict::Road, 9, 2, 0, 2, false, 1, 70,  false, false, false, true,  true,  false, true},
    {"trunk",                    {{"highway", "trunk"}},                             Verdict::Road, 3, 1, 0, 1, false, 1, 90,  false, false, true,  false, true,  false, false},
    {"trunk, one way",           {{"highway", "trunk"}, {"oneway", "yes"}},          Verdict::Road, 3, 1, 0, 2, false, 2, 90,  false, false, true,  true,  true,  false, false},
    {"trunk link",               {{"highway", "trunk_link"}},                        Verdict::Road, 9, 2, 0, 1, false, 1, 60,  false, false, false, false, true,  false, true},
    {"primary at 70",            {{"highway", "primary"}, {"maxspeed", "70"}},       Verdict::Road, 5, 1, 0, 1, false, 1, 70,  false, false, true,  false, true,  false, false},
    {"primary link",             {{"highway", "primary_link"}, {"oneway", "yes"}},   Verdict::Road, 10, 2, 0, 2, false, 1, 50, false, false, false, true,  true,  false, true},
    {"secondary",                {{"highway", "secondary"}},                         Verdict::Road, 6, 1, 0, 1, false, 1, 60,  false, false, true,  false, true,  false, false},
    {"secondary, one way",       {{"highway", "secondary"}, {"oneway", "1"}},        Verdict::Road, 6, 1, 0, 2, false, 1, 60,  false, false, true,  true,  true,  false, false},
    {"secondary roundabout",     {{"highway", "secondary"}, {"junction", "roundabout"}}, Verdict::Road, 4, 4, 0, 2, false, 1, 60, true, false, false, true, true, false, true},
    {"tertiary tunnel",          {{"highway", "tertiary"}, {"tunnel", "yes"}},       Verdict::Road, 7, 1, 2, 1, false, 1, 50,  false, true,  true,  false, false, false, false},
    {"building passage",         {{"highway", "service"}, {"tunnel", "building_passage"}}, Verdict::Road, 11, 1, 2, 1, false, 1, 20, false, true, false, false, false, false, false},
    {"two-way bridge",           {{"highway", "tertiary"}, {"bridge", "yes"}},       Verdict::Road, 7, 1, 7, 1, false, 1, 50,  false, false, true,  false, true,  false, false},
    {"one-way viaduct",          {{"highway", "trunk"}, {"bridge", "viaduct"}, {"oneway", "true"}}, Verdict::Road, 3, 1, 7, 2, false, 2, 90, false, false, true, true, true, false, false},
    {"bridge: no",               {{"highway", "tertiary"}, {"bridge", "no"}},        Verdict::Road, 7, 1, 0, 1, false, 1, 50,  false, false, true,  false, true,  false, false},
    {"residential against",      {{"highway", "residential"}, {"oneway", "-1"}},     Verdict::Road, 8, 1, 0, 2, true,  1, 30,  false, false, true,  true,  true,  false, false},
    {"residential, private",     {{"highway", "residential"}, {"access", "private"}}, Verdict::Road, 8, 1, 0, 0, false, 1, 30, false, false, true,  false, true,  false, false},
    {"motor vehicles no",        {{"highway", "residential"}, {"access", "yes"}, {"motor_vehicle", "no"}}, Verdict::Road, 8, 1, 0, 0, false, 1, 30, false, false, true, false, true, false, false},
    {"motor vehicles yes",       {{"highway", "service"}, {"access", "no"}, {"motor_vehicle", "yes"}}, Verdict::Road, 11, 1, 0, 1, false, 1, 20, false, false, false, false, true, false, false},
    {"bus road",                 {{"highway", "service"}, {"access", "no"}, {"bus", "yes"}}, Verdict::Road, 11, 1, 0, 0, false, 1, 20, false, false, false, false, true, false, false},
    {"private primary",          {{"highway", "primary"}, {"access", "private"}},    Verdict::Road, 6, 1, 0, 0, false, 1, 70,  false, false, true,  false, true,  false, false},
    {"parking aisle",            {{"highway", "service"}, {"service", "parking_aisle"}}, Verdict::Road, 11, 6, 0, 1, false, 1, 20, false, false, false, false, false, false, false},
    {"living street",            {{"highway", "living_street"}},                     Verdict::Road, 8, 1, 0, 1, false, 1, 10,  false, false, true,  false, true,  false, false},
    {"road at 30 mph",           {{"highway", "road"}, {"maxspeed", "30 mph"}},      Verdict::Road, 8, 1, 0, 1, false, 1, 48,  false, false, true,  false, true,  false, false},
    {"unclassified, urban",      {{"highway", "unclassified"}, {"maxspeed", "SE:urban"}}, Verdict::Road, 8, 1, 0, 1, false, 1, 50, false, false, true, false, true, false, false},
    {"under construction",       {{"highway", "construction"}, {"construction", "residential"}}, Verdict::Road, 8, 1, 1, 0, false, 1, 30, false, false, true, false, true, false, false},
    {"closed for works",         {{"highway", "tertiary"}, {"construction", "yes"}}, Verdict::Road, 7, 1, 1, 0, false, 1, 50,  false, false, true,  false, true,  false, false},
    {"footway",                  {{"highway", "footway"}},                           Verdict::Road, 14, 1, 0, 0, false, 0, 0,  false, false, false, false, false, false, false},
    {"path on a bridge",         {{"highway", "path"}, {"bridge", "yes"}},           Verdict::Road, 14, 1, 7, 0, false, 0, 0,  false, false, false, false, false, false, false},
    {"one-way cycleway",         {{"highway", "cycleway"}, {"oneway", "yes"}},       Verdict::Road, 15, 1, 0, 0, false, 0, 0,  false, false, true,  false, false, false, false},
    {"steps",                    {{"highway", "steps"}},                             Verdict::Road, 16, 1, 0, 0, false, 0, 0,  false, false, false, false, false, false, false},
    {"platform",                 {{"highway", "platform"}},                          Verdict::Road, 14, 1, 0, 0, false, 0, 0,  false, false, false, false, false, false, false},
    {"pedestrian street",        {{"highway", "pedestrian"}},                        Verdict::Road, 14, 1, 0, 0, false, 0, 0,  false, false, false, false, false, false, false},
    {"bridleway",                {{"highway", "bridleway"}},                         Verdict::Road, 14, 1, 0, 0, false, 0, 0,  false, false, false, false, false, false, false},
    {"track",                    {{"highway", "track"}},                             Verdict::Road, 17, 1, 0, 0, false, 0, 0,  false, false, true,  false, false, false, false},
};

TEST(RoadCodes, EveryKindAndTagCombinationGivesEveryReadersCodes)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        citybuild::Codes codes;
        ASSERT_EQ(citybuild::classify(c.tags, codes), c.verdict);
        EXPECT_EQ(codes.lineClass, c.cls);
        EXPECT_EQ(codes.kind, c.kind);
        EXPECT_EQ(codes.form, c.form);
        EXPECT_EQ(codes.direction, c.dir);
        EXPECT_EQ(codes.reversed, c.reversed);
        EXPECT_EQ(codes.roadLevel, c.level);
        EXPECT_EQ(codes.speed, c.speed);
        // The bytes as the 2D line header stores them and the decoder hands them on.
        const uint32_t hdr = rc::headerCodes(codes.lineClass, codes.form, rc::isOpen(codes.direction), codes.kind, codes.direction);
        const uint8_t flags = rc::flagsOfHeader(hdr);
        ASSERT_EQ(rc::classOfHeader(hdr), c.cls);
        ASSERT_EQ(rc::kindOfHeader(hdr), c.kind);
        ASSERT_EQ(rc::flagsForm(flags), c.form);
        ASSERT_EQ(rc::flagsDirection(flags), c.dir);
        EXPECT_EQ(rc::flagsBindable(flags), c.dir != 0);
        EXPECT_EQ(rc::levelOfLineValue(rc::lineValueOfLevel(codes.roadLevel)), c.level);
        // Each reader's view.
        EXPECT_EQ(rc::loaderInsideJunction(c.cls), c.inside);
        EXPECT_EQ(rc::positioningTunnel(rc::flagsForm(flags)), c.tunnel);
        EXPECT_EQ(!rc::positioningNoParallel(c.cls), c.parallel);
        EXPECT_EQ(rc::sceneArrows(c.cls, rc::flagsDirection(flags)), c.arrows);
        EXPECT_EQ(rc::bindingSuited(c.cls, c.kind, rc::flagsForm(flags)), c.suited);
        EXPECT_EQ(rc::guidanceHighway(c.cls), c.highway);
        EXPECT_EQ(rc::guidanceConnector(c.kind), c.connector);
        // What holds for every road: a car road has a speed in guidance's
        // model and is never a river; a road any car may drive is never a
        // gate or shunt road.
        EXPECT_FALSE(rc::viewRiver(c.cls));
        if (rc::isOpen(c.dir)) {
            EXPECT_TRUE(rc::guidanceHasSpeed(c.cls));
            EXPECT_FALSE(rc::guidanceGateOrShunt(c.kind));
        }
    }
    citybuild::Codes codes;
    EXPECT_EQ(citybuild::classify({{"highway", "proposed"}}, codes), Verdict::UnknownKind);
    EXPECT_EQ(citybuild::classify({{"name", "no highway"}}, codes), Verdict::UnknownKind);
    EXPECT_EQ(citybuild::classify({{"highway", "pedestrian"}, {"area", "yes"}}, codes), Verdict::Area);
    ASSERT_EQ(citybuild::classify({{"highway", "residential"}, {"layer", "-1"}}, codes), Verdict::Road);
    EXPECT_EQ(codes.layer, -1);
    ASSERT_EQ(citybuild::classify({{"highway", "residential"}, {"layer", "12"}}, codes), Verdict::Road);
    EXPECT_EQ(codes.layer, 5);
}

// Freeway shields: motorways 90 and trunk roads 92 (shield kinds the map
// view draws: 90..98 but 93 and 97); links, other roads, roundabouts and
// closed roads none.
TEST(RoadCodes, ShieldKindsByRoadKind)
{
    const std::pair<citybuild::Tags, uint8_t> cases[] = {
        {{{"highway", "motorway"}}, 90},
        {{{"highway", "trunk"}}, 92},
        {{{"highway", "trunk"}, {"oneway", "yes"}}, 92},
        {{{"highway", "motorway"}, {"tunnel", "yes"}}, 90},
        {{{"highway", "motorway_link"}}, 0},
        {{{"highway", "trunk_link"}}, 0},
        {{{"highway", "primary"}}, 0},
        {{{"highway", "trunk"}, {"junction", "roundabout"}}, 0},
        {{{"highway", "motorway"}, {"access", "no"}}, 0},
        {{{"highway", "construction"}, {"construction", "motorway"}}, 0},
    };
    for (const auto &[tags, kind] : cases) {
        citybuild::Codes codes;
        ASSERT_EQ(citybuild::classify(tags, codes), Verdict::Road);
        EXPECT_EQ(rc::shieldKind(codes.lineClass), kind) << tags.begin()->second << " " << tags.size();
    }
    for (int cls = 0; cls < 256; ++cls) {
        const uint8_t kind = rc::shieldKind(static_cast<uint8_t>(cls));
        if (kind == 0) continue;
        EXPECT_GE(kind, rc::kShieldKindFirst);
        EXPECT_LE(kind, rc::kShieldKindLast);
        EXPECT_NE(kind, 93);
        EXPECT_NE(kind, 97);
    }
}

// The reader views follow each reader's own rules.
TEST(RoadCodes, ReaderViewsFollowTheReadersRules)
{
    // Road binding, mode 0: kinds 6, 9-14 and 16 out; forms 2, 3 and 4 out;
    // classes 1 and 2 and form 5 out unless kind 5; class 0 and above 13 out.
    const struct {
        uint8_t cls, kind, form;
        bool suited;
    } binding[] = {{1, 1, 0, false}, {1, 5, 0, true},  {2, 1, 0, false},  {3, 1, 0, true},  {8, 6, 0, false},
                   {8, 9, 0, false}, {8, 14, 0, false}, {8, 15, 0, true},  {8, 16, 0, false}, {8, 1, 2, false},
                   {8, 1, 3, false}, {8, 1, 4, false},  {8, 1, 5, false},  {8, 5, 5, true},   {8, 1, 7, true},
                   {8, 1, 1, true},  {13, 1, 0, true},  {14, 1, 0, false}, {0, 1, 0, false}};
    for (const auto &b : binding) {
        EXPECT_EQ(rc::bindingSuited(b.cls, b.kind, b.form), b.suited) << +b.cls << " " << +b.kind << " " << +b.form;
    }
    const std::set<int> noParallel = {2, 4, 9, 10, 11, 12, 13, 14, 16};
    const std::set<int> gateOrShunt = {9, 10, 11, 12, 13, 14, 16};
    for (int v = 0; v < 32; ++v) {
        EXPECT_EQ(rc::positioningNoParallel(static_cast<uint8_t>(v)), noParallel.count(v) == 1) << v;
        EXPECT_EQ(rc::loaderInsideJunction(static_cast<uint8_t>(v)), v == 2 || v == 4) << v;
        EXPECT_EQ(rc::guidanceGateOrShunt(static_cast<uint8_t>(v)), gateOrShunt.count(v) == 1) << v;
        EXPECT_EQ(rc::loaderKindFlag(static_cast<uint8_t>(v)), v > 10) << v;
    }
    EXPECT_TRUE(rc::sceneArrows(5, 2));
    EXPECT_TRUE(rc::sceneArrows(3, 3));
    EXPECT_TRUE(rc::sceneArrows(1, 0));  // the scene takes travel code 0 as one-way too on classes 1-5
    EXPECT_FALSE(rc::sceneArrows(1, 1));
    // One-way streets of every class carry arrows; neither two-way nor
    // closed roads outside classes 1-5 do.
    for (int v = 0; v < 32; ++v) {
        const uint8_t cls = static_cast<uint8_t>(v);
        EXPECT_TRUE(rc::sceneArrows(cls, rc::kDirAlong)) << v;
        EXPECT_TRUE(rc::sceneArrows(cls, rc::kDirAgainst)) << v;
        EXPECT_FALSE(rc::sceneArrows(cls, rc::kDirBoth)) << v;
        EXPECT_EQ(rc::sceneArrows(cls, rc::kDirClosed), v >= 1 && v <= 5) << v;
    }
    EXPECT_TRUE(rc::sceneRingSegment(4, 4, 2));
    EXPECT_TRUE(rc::sceneRingSegment(4, 4, 3));
    EXPECT_FALSE(rc::sceneRingSegment(12, 4, 2));
    EXPECT_FALSE(rc::sceneRingSegment(4, 4, 1));
    EXPECT_FALSE(rc::sceneRingSegment(4, 1, 2));
    EXPECT_EQ(rc::sceneFormFlags(rc::kFormConstruction), 0x04);
    EXPECT_EQ(rc::sceneFormFlags(rc::kFormTunnel), 0x02);
    EXPECT_EQ(rc::sceneFormFlags(rc::kFormBridge), 0);
    // The road level the scene reads: (((w >> 2) & 0x7F) + w / 512) / 2, also
    // after the 8-bit stored form ((v & 0x1F) | ((v << 4) & 0xE00)).
    for (uint8_t level = 0; level <= 3; ++level) {
        const uint16_t w = rc::lineValueOfLevel(level);
        EXPECT_EQ((((w >> 2) & 0x7F) + w / 512) / 2, level);
        ASSERT_LT(w, 32);  // fits the 8-bit stored form unchanged
    }
    // The line header layout: a second lane string exactly for roads open both ways.
    for (uint8_t dir = 0; dir < 4; ++dir) {
        const uint32_t hdr = rc::headerCodes(31, 7, true, 63, dir);
        EXPECT_EQ(hdr, 0x1Fu | (7u << 5) | (1u << 19) | (63u << 24) | (static_cast<uint32_t>(dir) << 30));
        EXPECT_EQ(rc::hasSecondLaneString(hdr), dir == 1);
        EXPECT_EQ(rc::flagsOfHeader(hdr), 1 | (7 << 1) | (dir << 4));
    }
}

// Every row of the table keeps the choices the header's comment gives.
TEST(RoadCodes, TableRowsKeepTheirPromises)
{
    std::set<std::string_view> names;
    for (const rc::HighwayCodes &row : rc::kHighways) {
        SCOPED_TRACE(std::string(row.highway));
        EXPECT_TRUE(names.insert(row.highway).second);
        EXPECT_EQ(rc::highwayCodes(row.highway), &row);
        EXPECT_GE(row.topLevel, 1);
        EXPECT_LE(row.topLevel, 4);
        if (row.use == rc::Use::Car) {
            EXPECT_TRUE(rc::guidanceHasSpeed(row.lineClass));
            EXPECT_FALSE(rc::loaderInsideJunction(row.lineClass));  // only rings get class 4
            EXPECT_NE(row.lineClass, rc::kClassNoExit);
            EXPECT_FALSE(rc::viewRiver(row.lineClass));
            EXPECT_FALSE(rc::sceneArrows(rc::closedClass(row.lineClass), rc::kDirClosed));
            EXPECT_EQ(rc::positioningRoles(row) & rc::kPosMatched, rc::kPosMatched);
            EXPECT_EQ((rc::positioningRoles(row) & rc::kPosParallel) != 0, !rc::positioningNoParallel(row.lineClass));
        } else {
            EXPECT_GE(row.lineClass, rc::kClassFootway);
            EXPECT_LT(row.lineClass, 26);  // the map view's boundary and railway classes
            EXPECT_EQ(row.roadLevel, rc::kLevelDrawn);
            EXPECT_EQ(rc::positioningRoles(row), 0);
        }
    }
    EXPECT_EQ(rc::highwayCodes("proposed"), nullptr);
}

// ---- Route roles ------------------------------------------------------------------------
// The factor per metre that the route costs give a road of road type 0-2 and
// route class 0-5 under the recommended rule (0) and the shortest rule (3):
// base factor of the type plus class adjustment, written here from the cost
// tables by hand.
constexpr double kRuleBase[2][3] = {{0.9, 1.05, 1.5}, {1.01, 1.02, 1.02}};
constexpr double kRuleClassAdjust[2][6][3] = {
    {{0.2, 0.4, 0.5}, {0.1, 0.2, 0.1}, {0, 0, 0}, {-0.02, -0.05, -0.2}, {-0.04, -0.1, -0.45}, {-0.06, -0.15, -0.55}},
    {{0.2, 0.2, 0.2}, {0.01, 0.01, 0.01}, {0, 0, 0}, {0, -0.01, -0.01}, {-0.01, -0.02, -0.02}, {-0.03, -0.03, -0.03}}};
enum RuleIndex { kRecommended = 0, kShortest = 1 };

double factorOf(RuleIndex rule, const rc::HighwayCodes &row)
{
    return kRuleBase[rule][row.roadType] + kRuleClassAdjust[rule][row.routeClass][row.roadType];
}

const rc::HighwayCodes &rowOf(std::string_view highway)
{
    const rc::HighwayCodes *row = rc::highwayCodes(highway);
    EXPECT_NE(row, nullptr) << highway;
    static const rc::HighwayCodes none{};
    return row ? *row : none;
}

// Every road a car drives has a route class, a road type and a default speed
// in range; roads no car drives have none.
// Guidance's views of each drivable kind, written by hand from guidance's
// rules: the statistics words of its length (total and remaining: class 1
// words 3/12, class 2 words 2/13, classes 3-4 words 4/14, 5-6 words 5/15,
// others 6/16), its speed-model entry (class - 1), its junction-view distance
// (class 1: the first; no written class is 2: the third for all others),
// and the roundabout and service-area kinds.
TEST(RoadCodes, GuidanceViewsOfEveryDrivableKind)
{
    struct Want {
        const char *highway;
        int32_t bucket, remaining, speedEntry, junctionSlot;
        bool connector;
    };
    const Want wants[] = {
        {"motorway", 3, 12, 0, 0, false},        {"trunk", 4, 14, 2, 2, false},
        {"primary", 5, 15, 4, 2, false},         {"secondary", 5, 15, 5, 2, false},
        {"tertiary", 6, 16, 6, 2, false},        {"unclassified", 6, 16, 7, 2, false},
        {"residential", 6, 16, 7, 2, false},     {"living_street", 6, 16, 7, 2, false},
        {"road", 6, 16, 7, 2, false},            {"service", 6, 16, 10, 2, false},
        {"motorway_link", 6, 16, 8, 2, true},    {"trunk_link", 6, 16, 8, 2, true},
        {"primary_link", 6, 16, 9, 2, true},     {"secondary_link", 6, 16, 9, 2, true},
        {"tertiary_link", 6, 16, 9, 2, true},
    };
    size_t drivable = 0;
    for (const rc::HighwayCodes &row : rc::kHighways) drivable += row.use == rc::Use::Car ? 1 : 0;
    ASSERT_EQ(std::size(wants), drivable) << "a drivable kind without guidance's expectations";
    for (const Want &w : wants) {
        SCOPED_TRACE(w.highway);
        const rc::HighwayCodes *row = rc::highwayCodes(w.highway);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(navi::guideroute::statWordOfClass(row->lineClass), w.bucket);
        EXPECT_EQ(navi::guideroute::remainWordOfClass(row->lineClass), w.remaining);
        EXPECT_EQ(rc::guidanceSpeedEntry(row->lineClass), w.speedEntry);
        EXPECT_EQ(rc::guidanceJunctionDistanceSlot(row->lineClass), w.junctionSlot);
        EXPECT_EQ(rc::guidanceConnector(row->kind), w.connector);
        EXPECT_FALSE(rc::guidanceRoundaboutKind(row->kind));
        EXPECT_FALSE(rc::guidanceServiceEntry(row->kind));
    }
    // Classes the table never writes: 2 (inside a junction), the ring, and
    // the classes without an entry of their own (0 and above 20 read entry 12,
    // class 13's).
    EXPECT_EQ(navi::guideroute::statWordOfClass(2), 2);
    EXPECT_EQ(navi::guideroute::remainWordOfClass(2), 13);
    EXPECT_EQ(rc::guidanceJunctionDistanceSlot(2), 1);
    EXPECT_EQ(navi::guideroute::statWordOfClass(rc::kClassRoundabout), 4);
    const std::pair<uint8_t, int32_t> entries[] = {{0, 12}, {1, 0}, {13, 12}, {20, 19}, {21, 12}, {255, 12}};
    for (const auto &[cls, entry] : entries) EXPECT_EQ(rc::guidanceSpeedEntry(cls), entry) << int(cls);
    EXPECT_TRUE(rc::guidanceRoundaboutKind(rc::kKindRoundabout));
    EXPECT_TRUE(rc::guidanceServiceEntry(rc::kKindServiceArea));
}

TEST(RoadCodesRoute, EveryDrivableKindHasItsRolesAndNoOtherHasAny)
{
    size_t drivable = 0;
    for (const rc::HighwayCodes &row : rc::kHighways) {
        SCOPED_TRACE(std::string(row.highway));
        if (row.use == rc::Use::Car) {
            ++drivable;
            EXPECT_GE(row.routeClass, 1);  // class 0 costs a fifth more even on the shortest route
            EXPECT_LE(row.routeClass, rc::kRouteClassMax);
            EXPECT_LE(row.roadType, 2);  // the types whose shortest-rule price stays close to length
            EXPECT_GE(row.defaultSpeed, 10);
            EXPECT_LE(row.defaultSpeed, 130);
        } else {
            EXPECT_EQ(row.routeClass, rc::kNoRouteRole);
            EXPECT_EQ(row.roadType, rc::kNoRouteRole);
            EXPECT_EQ(row.defaultSpeed, 0);
        }
    }
    EXPECT_EQ(drivable, 15u);
    // Expressway type: motorways and their links, nothing else (avoiding
    // expressways avoids the ramps; no city street is priced as one).
    for (const rc::HighwayCodes &row : rc::kHighways) {
        if (row.use != rc::Use::Car) continue;
        const bool motorway = row.highway == "motorway" || row.highway == "motorway_link";
        EXPECT_EQ(row.roadType == rc::kRoadTypeExpressway, motorway) << row.highway;
    }
}

// The shortest rule prices every drivable road close to its length; the
// recommended rule makes each step down the road hierarchy dearer, and the
// default speeds fall the same way.
TEST(RoadCodesRoute, ShortestStaysCloseToLengthAndRecommendedPrefersMajorRoads)
{
    double lowest = 10, highest = 0;
    for (const rc::HighwayCodes &row : rc::kHighways) {
        if (row.use != rc::Use::Car) continue;
        const double f = factorOf(kShortest, row);
        lowest = std::min(lowest, f);
        highest = std::max(highest, f);
        EXPECT_GE(f, 0.97) << row.highway;
        EXPECT_LE(f, 1.03 + 1e-9) << row.highway;
    }
    EXPECT_LE(highest / lowest, 1.06);

    const char *roads[] = {"motorway", "trunk", "primary", "secondary", "tertiary", "residential", "service"};
    for (size_t i = 1; i < std::size(roads); ++i) {
        const rc::HighwayCodes &major = rowOf(roads[i - 1]), &minor = rowOf(roads[i]);
        EXPECT_LT(factorOf(kRecommended, major), factorOf(kRecommended, minor) - 0.02) << roads[i - 1] << " " << roads[i];
        EXPECT_GE(major.routeClass, minor.routeClass) << roads[i - 1] << " " << roads[i];
        EXPECT_GT(major.defaultSpeed, minor.defaultSpeed) << roads[i - 1] << " " << roads[i];
    }
    EXPECT_LT(factorOf(kRecommended, rowOf("residential")) * 1.25, factorOf(kRecommended, rowOf("living_street")));
    // Same recommended price for the kinds of minor street, and for unclassified roads.
    EXPECT_EQ(factorOf(kRecommended, rowOf("unclassified")), factorOf(kRecommended, rowOf("residential")));
    EXPECT_EQ(factorOf(kRecommended, rowOf("road")), factorOf(kRecommended, rowOf("residential")));

    // A link is never more important nor faster than its road; among roads,
    // and among links, a more important kind is never slower.
    const std::pair<const char *, const char *> links[] = {{"motorway_link", "motorway"}, {"trunk_link", "trunk"},
                                                           {"primary_link", "primary"},   {"secondary_link", "secondary"},
                                                           {"tertiary_link", "tertiary"}};
    for (const auto &[link, road] : links) {
        EXPECT_LE(rowOf(link).routeClass, rowOf(road).routeClass) << link;
        EXPECT_LT(rowOf(link).defaultSpeed, rowOf(road).defaultSpeed) << link;
        EXPECT_LE(factorOf(kRecommended, rowOf(road)), factorOf(kRecommended, rowOf(link))) << link;
    }
    for (const rc::HighwayCodes &a : rc::kHighways) {
        for (const rc::HighwayCodes &b : rc::kHighways) {
            if (a.use != rc::Use::Car || b.use != rc::Use::Car || a.kind != b.kind) continue;
            if (a.routeClass > b.routeClass) {
                EXPECT_GE(a.defaultSpeed, b.defaultSpeed) << a.highway << " " << b.highway;
            }
        }
    }
}

// The passage comes from the travel direction the tags give through the road
// codes: one-way roads along their stored points (also those tagged against
// their drawing, which are stored reversed), closed roads none.
TEST(RoadCodesRoute, PassageFollowsTheTravelDirection)
{
    EXPECT_EQ(rc::routePassage(rc::kDirClosed), 0);
    EXPECT_EQ(rc::routePassage(rc::kDirBoth), 3);
    EXPECT_EQ(rc::routePassage(rc::kDirAlong), 1);
    EXPECT_EQ(rc::routePassage(rc::kDirAgainst), 2);
    const struct {
        citybuild::Tags tags;
        uint8_t passage;
        bool reversed;
        uint8_t routeClass, roadType;
    } cases[] = {
        {{{"highway", "residential"}}, 3, false, 1, 1},
        {{{"highway", "residential"}, {"oneway", "yes"}}, 1, false, 1, 1},
        {{{"highway", "residential"}, {"oneway", "-1"}}, 1, true, 1, 1},
        {{{"highway", "tertiary"}, {"oneway", "reverse"}}, 1, true, 2, 1},
        {{{"highway", "motorway"}}, 1, false, 5, 0},
        {{{"highway", "motorway"}, {"oneway", "no"}}, 3, false, 5, 0},
        {{{"highway", "motorway_link"}}, 1, false, 4, 0},
        {{{"highway", "secondary"}, {"junction", "roundabout"}}, 1, false, 3, 1},
        {{{"highway", "secondary"}, {"junction", "roundabout"}, {"oneway", "no"}}, 3, false, 3, 1},
        {{{"highway", "service"}, {"access", "private"}}, 0, false, 1, 2},
        {{{"highway", "primary"}, {"motor_vehicle", "no"}, {"oneway", "yes"}}, 0, false, 4, 1},
        {{{"highway", "construction"}, {"construction", "trunk"}}, 0, false, 5, 1},
        {{{"highway", "footway"}, {"oneway", "yes"}}, 0, false, rc::kNoRouteRole, rc::kNoRouteRole},
    };
    for (const auto &c : cases) {
        citybuild::Codes codes;
        ASSERT_EQ(citybuild::classify(c.tags, codes), Verdict::Road);
        const uint32_t hdr = rc::headerCodes(codes.lineClass, codes.form, rc::isOpen(codes.direction), codes.kind, codes.direction);
        const std::string what = c.tags.begin()->second + " +" + std::to_string(c.tags.size() - 1);
        EXPECT_EQ(rc::routePassage(rc::directionOfHeader(hdr)), c.passage) << what;
        EXPECT_EQ(codes.reversed, c.reversed) << what;
        ASSERT_NE(codes.row, nullptr);
        EXPECT_EQ(codes.row->routeClass, c.routeClass) << what;
        EXPECT_EQ(codes.row->roadType, c.roadType) << what;
    }
}

}  // namespace
}  // namespace navi::test
