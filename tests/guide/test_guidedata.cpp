// Guidance data access: name defaults, special names (join, refusal of an
// exact fit, ranking by the roads ahead), guide-post texts and default
// pairs, service-area values, gate and shunt roads, lane marks, and the
// argument checks of the picture and administrative look-ups.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "Engine/guide/kernel/guidedata.h"
#include "Engine/guide/kernel/guidepro.h"
#include "tests/guide/guide_fixture.h"
#include "tests/guide/guide_globals.h"

namespace {

using namespace navi::guidetest;

// gtest builds a new fixture object for each test, so globals starts fresh every time. SetUp loads
// the five default texts, and the tests compare against these exact strings and their lengths;
// changing "Unknown road" here, for example, breaks the literal 12 expected from the road name
// look-ups.
class GuideData : public ::testing::Test {
protected:
    void SetUp() override
    {
        globals.setText(GUIDE_TEXT_UNKNOWN_ROAD, "Unknown road");
        globals.setText(GUIDE_TEXT_ROUNDABOUT, "Roundabout");
        globals.setText(GUIDE_TEXT_SERVICE_AREA, "Service area");
        globals.setText(GUIDE_TEXT_TOLL, "Toll");
        globals.setText(GUIDE_TEXT_HIGHWAY_EXIT, "Exit");
    }

    // A route whose arena holds the texts; their packed indexes in order.
    std::vector<int32_t> withNames(tagGUIDEROUTE *route, const std::vector<std::pair<tagGVAEOBJECTID, const char *>> &names)
    {
        // The arena is attached to the route passed in, so the returned indexes mean something
        // only together with that route.
        tagGUIDENAMEARENA *a = GuidePro_NameArenaCreate(route, GUIDE_NAME_TEXT_BLOCK);
        std::vector<int32_t> at;
        for (const auto &[id, text] : names) {
            const std::u16string t = u16(text);
            // Appending in list order lets a test pair at[0], at[1] and so on with the names it
            // passed. The first append to a new arena yields index 0, which the road name test
            // asserts.
            at.push_back(GuidePro_NameArenaAppend(a, &id, reinterpret_cast<const GCHAR *>(t.c_str())));
        }
        return at;
    }

    GuideGlobals globals;
};

// Turning the buffer into a string makes EXPECT_EQ compare characters; two GCHAR pointers would be
// compared by address.
std::u16string text(const GCHAR *buf) { return u16(buf); }

// A signpost entry: kind, guide-post type, value, name items (word, kind, index).
gb::Item item(uint8_t flag, uint8_t type, uint32_t value, std::vector<std::array<uint32_t, 3>> names)
{
    gb::Item it;
    it.flag = flag;
    // Parameter and field names cross here: the guide-post type goes into the item's value field,
    // while the caller's value goes into word.
    it.value = type;
    it.word = value;
    it.entries = std::move(names);
    return it;
}

// The name id of a signpost name item on a road.
tagGVAEOBJECTID itemId(const tagGUIDEROAD &road, uint32_t word)
{
    // Starting from the road's own key keeps its remaining fields, so just the layer and the
    // object number change. The word given to item() must be the one given here, or the signpost
    // item will not find its text in the arena.
    tagGVAEOBJECTID id = road.stKey;
    id.u8LayerID = GUIDE_ROAD_LAYER;
    id.unObjectID = word;
    return id;
}

TEST_F(GuideData, NameDefaultsRoundaboutBeforeUnknown)
{
    // An id for which no name is expected to be found, so the look-up has to fall through to the
    // defaults. The loop below demands the same outcome for a null id.
    const tagGVAEOBJECTID nowhere{GUIDE_ROAD_LAYER, 0, 0x7FFF, 0x0FFFFFFF, 0x0FFFFFFF};
    struct Case {
        int32_t unknown, round;
        const char *expect;
    };
    // With both flags set the roundabout text wins over the unknown-road text; with neither set
    // the result is an empty string of length 0.
    for (const Case c : {Case{1, 1, "Roundabout"}, Case{1, 0, "Unknown road"}, Case{0, 1, "Roundabout"},
                         Case{0, 0, ""}}) {
        SCOPED_TRACE(::testing::Message() << c.unknown << c.round);
        for (const tagGVAEOBJECTID *id : {&nowhere, static_cast<const tagGVAEOBJECTID *>(nullptr)}) {
            GCHAR buf[GUIDE_TEXT_UNITS];
            // The filler exposes a buffer left unwritten: in the case without defaults the
            // function still has to store a terminator for the text to read as empty.
            std::fill(std::begin(buf), std::end(buf), GCHAR{'?'});
            const int32_t n = guidedata_GetText(id, buf, sizeof(buf), c.unknown, c.round);
            EXPECT_EQ(text(buf), u16(c.expect));
            EXPECT_EQ(n, static_cast<int32_t>(u16(c.expect).size()));
        }
    }
    // A default is cut to the buffer.
    GCHAR small[4];
    // The size argument counts bytes here, not units. Four units leave room for three characters
    // and the terminator, so "Unknown road" becomes "Unk" with length 3.
    EXPECT_EQ(guidedata_GetText(nullptr, small, sizeof(small), 1, 0), 3);
    EXPECT_EQ(text(small), u"Unk");
    EXPECT_EQ(guidedata_GetText(nullptr, nullptr, 64, 1, 1), 0);
    // A size of one byte is smaller than one GCHAR, so not even a terminator fits.
    EXPECT_EQ(guidedata_GetText(nullptr, small, 1, 1, 1), 0);
}

TEST_F(GuideData, RoadNameFromTheGuidedRoutesArena)
{
    RoutePtr route = buildRoute(zigzagRoute(3, 3));
    ASSERT_NE(route, nullptr);
    const std::vector<int32_t> at = withNames(route.get(), {{{GUIDE_ROAD_LAYER, 0, 1, 1, 5}, "Main Street"}});
    ASSERT_EQ(at[0], 0);
    // guidedata_GetRoadName gets a road record but no route, so the route set in the globals
    // decides which arena its name index refers to.
    globals.dataEx().pstRoute = route.get();
    tagGUIDEROADEX *e = route->pstEx->pstRoads;
    e[0].nNameIndex = 0;
    // A negative index means the road has no name, so the requested default is used: "Unknown
    // road", 12 characters.
    e[1].nNameIndex = -1;
    e[2].nNameIndex = 1000;  // beyond the arena
    GCHAR buf[GUIDE_TEXT_UNITS];
    EXPECT_EQ(guidedata_GetRoadName(&e[0], GUIDEDATA_ROAD_NAME, buf, sizeof(buf), 1, 0), 11);
    EXPECT_EQ(text(buf), u"Main Street");
    EXPECT_EQ(guidedata_GetRoadName(&e[1], GUIDEDATA_ROAD_NAME, buf, sizeof(buf), 1, 0), 12);
    EXPECT_EQ(text(buf), u"Unknown road");
    // With both default flags off, an index outside the arena gives an empty string instead of a
    // read past its end.
    EXPECT_EQ(guidedata_GetRoadName(&e[2], GUIDEDATA_ROAD_NAME, buf, sizeof(buf), 0, 0), 0);
    EXPECT_EQ(text(buf), u"");
    // Not the guided route: its arena is not read.
    globals.dataEx().pstRoute = nullptr;
    EXPECT_EQ(guidedata_GetRoadName(&e[0], GUIDEDATA_ROAD_NAME, buf, sizeof(buf), 0, 0), 0);
}

TEST_F(GuideData, SpecialNameJoinRefusesExactFit)
{
    RoutePtr route = buildRoute(zigzagRoute(2, 3));
    ASSERT_NE(route, nullptr);
    const std::vector<int32_t> at = withNames(route.get(), {{{GUIDE_ROAD_LAYER, 0, 1, 9, 1}, "AB"},
                                                            {{GUIDE_ROAD_LAYER, 0, 1, 9, 2}, "CDE"},
                                                            {{GUIDE_ROAD_LAYER, 0, 1, 9, 3}, "12B"}});
    globals.dataEx().pstRoute = route.get();
    // Two of the four items must drop out: the exit number "12B" because of its kind, and the
    // third because 0xFFFFFFFF refers to no name. The others are joined with a colon in array
    // order, giving "AB:CDE".
    tagGUIDEENTRY items[] = {{1, 2, static_cast<uint32_t>(at[0])},
                             {3, GUIDE_NAME_ITEM_EXIT_NUMBER, static_cast<uint32_t>(at[2])},
                             {4, 3, 0xFFFFFFFFu},
                             {2, 4, static_cast<uint32_t>(at[1])}};
    tagGUIDEITEM entry{GUIDE_ITEM_KIND_MANEUVER, 3, 4, 0, 0, items};
    struct Case {
        int32_t units;
        int32_t length;
        const char16_t *expect;
    };
    // "AB:CDE" is 6 units: it needs 7 with the terminator.
    for (const Case c : {Case{20, 6, u"AB:CDE"}, Case{7, 6, u"AB:CDE"}, Case{6, 0, u""}, Case{3, 0, u""}}) {
        SCOPED_TRACE(c.units);
        GCHAR buf[32];
        std::fill(std::begin(buf), std::end(buf), GCHAR{'?'});
        // This size is in units, whereas guidedata_GetText and guidedata_GetRoadName are given
        // sizeof(buf).
        EXPECT_EQ(guidedata_GetSingleSpName(&entry, buf, c.units), c.length);
        EXPECT_EQ(text(buf), c.expect);
    }
    GCHAR buf[8];
    EXPECT_EQ(guidedata_GetSingleSpName(nullptr, buf, 8), 0);
    // The array was not initialised, so this shows that a null entry still leaves a terminated
    // empty string behind.
    EXPECT_EQ(buf[0], 0);
}

// Road 0 has an unbound entry and a bound entry with a kind-2 and a kind-4
// name; road 1 optionally has a special name containing the kind-2 one.
TEST_F(GuideData, SpecialNamesRankedByRoadsAhead)
{
    for (const bool aheadNamesBeta : {false, true}) {
        SCOPED_TRACE(aheadNamesBeta);
        RouteSpec spec = zigzagRoute(4, 3);
        gb::Guide g0;
        // The first argument is the entry kind: 0 makes the unbound entry, 1 the bound one. Alpha
        // sits on the unbound entry and must not appear in the special name. The index 0 in each
        // name item is a placeholder until the names are resolved.
        g0.items = {item(0, 3, 0, {{11, 2, 0}}), item(1, 3, 0, {{12, 2, 0}, {13, 4, 0}})};
        spec.roads[0].guide = g0;
        if (aheadNamesBeta) {
            gb::Guide g1;
            // "Beta North" contains "Beta" but not "Gamma", so this entry moves Beta ahead in the
            // ranking.
            g1.items = {item(1, 3, 0, {{21, 1, 0}})};
            spec.roads[1].guide = g1;
        }
        RoutePtr route = buildRoute(spec);
        ASSERT_NE(route, nullptr);
        const tagGUIDEROAD &r0 = route->stMem.pstRoads[0];
        const tagGUIDEROAD &r1 = route->stMem.pstRoads[1];
        // The ids are derived from the keys of the built roads, so the names can be added only
        // after buildRoute.
        withNames(route.get(), {{itemId(r0, 11), "Alpha"},
                                {itemId(r0, 12), "Beta"},
                                {itemId(r0, 13), "Gamma"},
                                {itemId(r1, 21), "Beta North"}});
        globals.dataEx().pstRoute = route.get();
        tagGUIDEITEM *entries = nullptr;
        // This call resolves the name items of road 0 to arena indexes and ranks them. The marks
        // checked below record both steps, and entries points into the road's own signpost block,
        // not at a copy.
        ASSERT_EQ(GuidePro_GetRouteSingleSpName(route.get(), 0, &entries), 2);
        ASSERT_EQ(entries, r0.pstGuide->pstItems);
        const uint8_t marks = route->pstEx->pstRoads[0].ucEntryMarks;
        EXPECT_EQ(marks & (GUIDE_ENTRY_SPNAMES_RESOLVED | GUIDE_ENTRY_SPNAMES_RANKED | GUIDE_ENTRY_HAS_SIGNPOSTS),
                  GUIDE_ENTRY_SPNAMES_RESOLVED | GUIDE_ENTRY_SPNAMES_RANKED | GUIDE_ENTRY_HAS_SIGNPOSTS);
        GCHAR buf[64];
        // Equal counts: the kind-2 name gives way to the later kind-4 one;
        // a road ahead naming Beta puts it first.
        EXPECT_EQ(text(guidedata_GetRoadSpName(route.get(), 0, buf, 64) > 0 ? buf : nullptr),
                  aheadNamesBeta ? u"Beta:Gamma" : u"Gamma:Beta");
        EXPECT_GT(guidedata_GetRoadSpNameEX(route.get(), 0, buf, 64), 0);
        EXPECT_EQ(text(buf), aheadNamesBeta ? u"Beta:Gamma" : u"Gamma:Beta");
        // The special name of an entry, as the prompts ask for it.
        EXPECT_GT(guidedata_GetRoadName(&route->pstEx->pstRoads[0], GUIDEDATA_SPECIAL_NAME, buf, sizeof(buf), 0, 0), 0);
        EXPECT_EQ(text(buf), aheadNamesBeta ? u"Beta:Gamma" : u"Gamma:Beta");
        // Road 2 has no signpost, so the special name request falls back to the unknown-road
        // default.
        EXPECT_EQ(guidedata_GetRoadName(&route->pstEx->pstRoads[2], GUIDEDATA_SPECIAL_NAME, buf, sizeof(buf), 1, 0), 12);
        EXPECT_EQ(text(buf), u"Unknown road");
        // The unbound entry's name item got its index too.
        EXPECT_EQ(text(guidedata_GetSpNamePt(route.get(), static_cast<int32_t>(entries[0].pstEntries[0].unSpare))),
                  u"Alpha");
        // Roads without a signpost block have no special name.
        EXPECT_EQ(guidedata_GetRoadSpNameEX(route.get(), 2, buf, 64), 0);
        EXPECT_EQ(guidedata_GetRoadSpName(route.get(), 3, buf, 64), 0);
        // A road number outside the route returns 0 and also clears the entries pointer left over
        // from the earlier call.
        EXPECT_EQ(GuidePro_GetRouteSingleSpName(route.get(), 9, &entries), 0);
        EXPECT_EQ(entries, nullptr);
    }
}

TEST_F(GuideData, GuidePostTextsAndDefaultPairs)
{
    RoutePtr route = buildRoute(zigzagRoute(2, 3));
    ASSERT_NE(route, nullptr);
    const std::vector<int32_t> at = withNames(route.get(), {{{GUIDE_ROAD_LAYER, 0, 1, 9, 1}, "SA One"},
                                                            {{GUIDE_ROAD_LAYER, 0, 1, 9, 2}, "SA Two"},
                                                            {{GUIDE_ROAD_LAYER, 0, 1, 9, 3}, "12B"},
                                                            {{GUIDE_ROAD_LAYER, 0, 1, 9, 4}, "Toll X"}});
    // Kinds 7, 8 and 0 supply name pairs, while kind 9 supplies the exit text "12B". The last item
    // has kind 7 but no name, so it must not add a pair.
    tagGUIDEENTRY named[] = {{1, 7, static_cast<uint32_t>(at[0])},
                             {2, 8, static_cast<uint32_t>(at[1])},
                             {3, 9, static_cast<uint32_t>(at[2])},
                             {4, 0, static_cast<uint32_t>(at[3])},
                             {5, 7, 0xFFFFFFFFu}};
    // This local hides the fixture's withNames helper for the rest of the test, so further names
    // have to be added above this line.
    const tagGUIDEITEM withNames{1, 1, 5, 0, 4242, named};
    // An entry with no name items, which forces the default pair.
    const tagGUIDEITEM bare{1, 1, 0, 0, 4243, nullptr};
    using Pairs = std::vector<std::pair<int32_t, std::u16string>>;
    struct Case {
        uint8_t kinds;
        int32_t type;
        const tagGUIDEITEM *entry;
        int32_t result;
        Pairs pairs;
        std::u16string exit;
    };
    // The kinds setting decides both which types are accepted and which names are taken. Setting 1
    // accepts type 1 but refuses type 3, and takes kinds 7 and 8; setting 2 accepts types 1 and 3
    // and adds kind 0. Type 4 works under setting 0 and takes the kind 0 name alone.
    const Case cases[] = {
        {1, 1, &bare, GUIDE_OK, {{7, u"Service area"}}, u""},
        {1, 1, &withNames, GUIDE_OK, {{7, u"SA One"}, {8, u"SA Two"}}, u"12B"},
        {0, 4, &withNames, GUIDE_OK, {{0, u"Toll X"}}, u"12B"},
        {0, 4, &bare, GUIDE_OK, {{0, u"Toll"}}, u""},
        {1, 3, &withNames, GUIDE_FAIL, {}, u""},
        {2, 3, &withNames, GUIDE_OK, {{7, u"SA One"}, {8, u"SA Two"}, {0, u"Toll X"}}, u"12B"},
        {2, 3, &bare, GUIDE_OK, {{1, u"Exit"}}, u""},
        {2, 1, &withNames, GUIDE_OK, {{7, u"SA One"}, {8, u"SA Two"}, {0, u"Toll X"}}, u"12B"},
        {0, 1, &bare, GUIDE_FAIL, {}, u""},
        {3, 1, nullptr, GUIDE_FAIL, {}, u""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "kinds " << int(c.kinds) << " type " << c.type);
        globals.param().ucGuidePostKinds = c.kinds;
        tagVMGUIDEPOST post{};
        // A leftover text in the last expected slot would show up as an extra pair, so this checks
        // that unused slots are cleared.
        post.astName[2].pszText = reinterpret_cast<const GCHAR *>(u"stale");
        ASSERT_EQ(guidedata_GetGuidePostName(route.get(), c.type, c.entry, &post), c.result);
        if (c.result != GUIDE_OK) continue;
        EXPECT_EQ(post.nType, c.type);
        EXPECT_EQ(post.unValue, c.entry->unValue);
        EXPECT_EQ(text(post.pszExit), c.exit);
        Pairs got;
        for (const tagVMGUIDEPOSTNAME &p : post.astName) {
            if (p.pszText != nullptr) got.push_back({p.nKind, text(p.pszText)});
        }
        // Comparing whole vectors checks the number of pairs and their order as well as their
        // contents.
        EXPECT_EQ(got, c.pairs);
    }
    // Without a route the pairs keep their kinds and have no texts.
    globals.param().ucGuidePostKinds = 1;
    tagVMGUIDEPOST post{};
    ASSERT_EQ(guidedata_GetGuidePostName(nullptr, 1, &withNames, &post), GUIDE_OK);
    EXPECT_EQ(post.astName[0].nKind, 7);
    EXPECT_EQ(post.astName[0].pszText, nullptr);
    EXPECT_EQ(post.astName[1].nKind, 8);
}

TEST_F(GuideData, ServiceAreaValueAndGateShunt)
{
    RouteSpec spec = zigzagRoute(4, 3);
    gb::Guide g;
    // Both items carry a value, and the type tells them apart: 77 belongs to the type 1 item that
    // marks a service area, 55 to the type 3 item before it.
    g.items = {item(0, 3, 55, {}), item(0, 1, 77, {})};
    spec.roads[0].guide = g;
    spec.roads[0].cls = rc::kClassPrimary;
    spec.roads[1].guide = g;
    spec.roads[1].cls = rc::kClassJunctionInner;
    gb::Guide noArea;
    // Without a type 1 item the value 55 must not be reported, so road 2 yields 0.
    noArea.items = {item(0, 3, 55, {})};
    spec.roads[2].guide = noArea;
    RoutePtr route = buildRoute(spec);
    ASSERT_NE(route, nullptr);
    ASSERT_EQ(GuidePro_GuideRouteExInit(route.get()), GUIDE_OK);
    tagGUIDEROADEX *e = route->pstEx->pstRoads;
    EXPECT_EQ(guidedata_GetCurSpSAInfo(&e[0]), 77);
    EXPECT_EQ(guidedata_GetCurSpSAInfo(&e[1]), 55);  // class 2: the earlier value
    EXPECT_EQ(guidedata_GetCurSpSAInfo(&e[2]), 0);
    EXPECT_EQ(guidedata_GetCurSpSAInfo(&e[3]), 0);
    EXPECT_EQ(guidedata_GetCurSpSAInfo(nullptr), 0);

    struct Case {
        uint8_t kind, nextKind;
        int32_t next;
        int32_t result;
    };
    // Both roads need a suitable kind. Kind 15 is refused on either side although it lies between
    // the accepted 9 and 16, and 8 and 17 test just outside that range. The last three cases use
    // 0, -1 and 4 as the next maneuver, none of which is a valid later road in a route of four.
    for (const Case c : {Case{9, 16, 2, GUIDE_OK}, Case{12, 12, 3, GUIDE_OK}, Case{15, 9, 2, GUIDE_FAIL},
                         Case{9, 15, 2, GUIDE_FAIL}, Case{9, 1, 2, GUIDE_FAIL}, Case{8, 9, 2, GUIDE_FAIL},
                         Case{17, 9, 2, GUIDE_FAIL}, Case{9, 9, 0, GUIDE_FAIL}, Case{9, 9, -1, GUIDE_FAIL},
                         Case{9, 9, 4, GUIDE_FAIL}}) {
        SCOPED_TRACE(::testing::Message() << int(c.kind) << " " << int(c.nextKind) << " at " << c.next);
        e[0].pstRoad->ucKind = c.kind;
        // The guard keeps the test itself from writing outside the four road records when the
        // index is deliberately bad.
        if (c.next > 0 && c.next < 4) e[c.next].pstRoad->ucKind = c.nextKind;
        e[0].nNextManeuver = c.next;
        EXPECT_EQ(guidedata_IsGateAndShunt(route.get(), &e[0]), c.result);
    }
    EXPECT_EQ(guidedata_IsGateAndShunt(nullptr, &e[0]), GUIDE_FAIL);
    EXPECT_EQ(guidedata_IsGateAndShunt(route.get(), nullptr), GUIDE_FAIL);
}

TEST_F(GuideData, LaneMarks)
{
    struct Case {
        int32_t count;
        uint32_t marks;
        int32_t result;
        std::vector<uint16_t> lanes;
    };
    // Each lane owns two bits of the marks, lowest lane first, and they end up in bits 14 and 15
    // of its value. In the first case lane 0 has 01, so 0x0001 becomes 0x4001; lane 1 has 00 and
    // stays; lane 2 has 10, so 0x0003 becomes 0x8003. A 32-bit word covers 16 lanes, hence the
    // refusal of 17.
    const Case cases[] = {
        {3, 0b10'00'01u, 1, {0x4001, 0x0002, 0x8003}},  // lanes 0 and 2; the rest shifted in from bit 14
        {3, 0u, 0, {0x0001, 0x0002, 0x0003}},
        {1, 0b11u, 1, {0xC001}},
        {0, 0b11u, 0, {0x0001}},
        {17, 0b11u, 0, {0x0001}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<uint16_t> lanes = {1, 2, 3};
        // For the counts 0 and 17 the array holds a single lane, so the function has to reject the
        // count before it touches any lane.
        lanes.resize(c.lanes.size());
        EXPECT_EQ(guidedata_MarkCurrentLane(lanes.data(), c.count, c.marks), c.result);
        EXPECT_EQ(lanes, c.lanes);
    }
    EXPECT_EQ(guidedata_MarkCurrentLane(nullptr, 2, 3), 0);
}

TEST_F(GuideData, PictureAndAreaArgumentChecks)
{
    // The third word is zero here and 9 in the other id below; a zero there is refused just like a
    // null pointer.
    const uint32_t none[3] = {0x00400001u, 7, 0};
    int32_t variant = -1, count = -1;
    void *out = nullptr;
    EXPECT_EQ(guidedata_CheckImageBufExist(GUIDEDATA_PICTURE_JUNCTION, none, &variant), GUIDE_FAIL);
    EXPECT_EQ(guidedata_CheckImageBufExist(GUIDEDATA_PICTURE_JUNCTION, nullptr, &variant), GUIDE_FAIL);
    EXPECT_EQ(guidedata_GetCrossPos(GUIDEDATA_PICTURE_JUNCTION, none, 0, &count, &out), GUIDE_FAIL);
    EXPECT_EQ(guidedata_GetCrossPos(GUIDEDATA_PICTURE_JUNCTION, nullptr, 0, &count, &out), GUIDE_FAIL);
    const uint32_t some[3] = {0x00400001u, 7, 9};
    // Two complete ids are still refused for the signboard picture, whereas the junction call
    // after it fails with an incomplete second id.
    EXPECT_EQ(guidedata_CheckImageAndArrExist(GUIDEDATA_PICTURE_SIGNBOARD, some, some, &variant), GUIDE_FAIL);
    EXPECT_EQ(guidedata_CheckImageAndArrExist(GUIDEDATA_PICTURE_JUNCTION, some, none, &variant), GUIDE_FAIL);
    // The refused calls must leave the caller's outputs at their initial values.
    EXPECT_EQ(variant, -1);
    EXPECT_EQ(out, nullptr);
    // Failure is reported as -1 here, not as GUIDE_FAIL.
    EXPECT_EQ(guidedata_GetCityAdmincode(kOrigin.x, kOrigin.y, 0, 5), -1);
    EXPECT_EQ(guidedata_GetCityAdmincode(kOrigin.x, kOrigin.y, 0, 2), -1);
}

}  // namespace
