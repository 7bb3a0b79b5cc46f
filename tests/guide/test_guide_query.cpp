// The guidance kernel's queries: the save and restore of a route's names
// (also from hostile buffers), the pending prompt text, the next maneuvers'
// single flag, road ids near a point and the junction car marker, against
// numbers computed here from the routes' geometry and the rules.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Engine/frame/base/gstring.h"
#include "Engine/guide/kernel/guide.h"
#include "Engine/guide/kernel/guide_query.h"
#include "Engine/guide/kernel/guidedata.h"
#include "Engine/guide/kernel/guidepro.h"
#include "Engine/map/map_services.h"
#include "Engine/route/rou_guide.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/guide/guide_fixture.h"

// The 2D map's names without map data: "Road <object>" for every name id of
// the 2D roads' layer, nothing while s_mapClosed is set. The binary is
// linked with the map reader's handle and name look-up wrapped
// (--wrap=m2dl_...), so these stand in for it whichever data layer is linked.
namespace {
bool s_mapClosed = false;
int s_mapHandle = 0;
}

// Administrative codes without map data (--wrap=dbl_...AdCode...,
// dbl_Get...Admincode): a district every 1,000 units of x east of the
// fixture's origin (code 200 + n), its city code 100 + n / 2.
namespace {
int s_adHandle = 0;
}
extern "C" void *__wrap_dbl_CreateAdCodeHandle(void) { return &s_adHandle; }
extern "C" int32_t __wrap_dbl_ReleaseAdCodeHandle(void *handle) { return handle == &s_adHandle ? 0 : -1; }
extern "C" int32_t __wrap_dbl_IsCloseAdCodeFile(void *handle, const tagGADMINCODE *adcode)
{
    (void)adcode;
    return handle == &s_adHandle ? navi::fake::record("dbl_IsCloseAdCodeFile") : -1;
}
extern "C" int32_t __wrap_dbl_GetDetailAdmincode(void *handle, const tagGPOINT *point, tagGADMINCODE *code)
{
    if (handle != &s_adHandle || point == nullptr || code == nullptr) return -1;
    code->lCountryCode = 156;
    code->lAdminCode = 200 + (point->x - navi::guidetest::kOrigin.x) / 1000;
    return 0;
}
extern "C" int32_t __wrap_dbl_GetGenaralAdmincode(void *handle, const tagGPOINT *point, const tagGADMINCODE **list)
{
    static tagGADMINCODE code{};
    if (handle != &s_adHandle || point == nullptr || list == nullptr) return 0;
    code = {156, 100 + (point->x - navi::guidetest::kOrigin.x) / 2000};
    *list = &code;
    return 1;
}

// Junction and signboard pictures without map data (--wrap=imgl_...): a
// picture exists when its id (the key's last word) is not 0.
constexpr int32_t kImageHandle = 5;
extern "C" int32_t __wrap_imgl_CreateAssociationID(void) { return kImageHandle; }
extern "C" int32_t __wrap_imgl_ReleaseAssociationID(int32_t handle) { return handle == kImageHandle ? 0 : -1; }
extern "C" int32_t __wrap_imgl_IsCloseFile(int32_t handle, const tagGADMINCODE *adcode)
{
    (void)adcode;
    return handle == kImageHandle ? navi::fake::record("imgl_IsCloseFile") : -1;
}
extern "C" int32_t __wrap_imgl_CheckImageExist(int32_t kind, int32_t handle, int32_t variant, int32_t fallback,
                                               uint32_t classWord, int32_t ignored, uint32_t picture)
{
    (void)kind, (void)variant, (void)fallback, (void)classWord, (void)ignored;
    return handle == kImageHandle && picture != 0 ? 0 : -1;
}

extern "C" void *__wrap_m2dl_CreateAssociationID(void) { return &s_mapHandle; }
extern "C" int32_t __wrap_m2dl_ReleaseAssociationID(void *handle) { return handle == &s_mapHandle ? 0 : -1; }
extern "C" int32_t __wrap_m2dl_IsCloseFile(void *handle, const tagGADMINCODE *adcode)
{
    (void)adcode;
    return handle == &s_mapHandle ? navi::fake::record("m2dl_IsCloseFile") : -1;
}

extern "C" int32_t __wrap_m2dl_GetName(void *handle, const tagGVAEOBJECTID *key, int32_t max, GCHAR *text)
{
    if (handle != &s_mapHandle || s_mapClosed || key == nullptr || text == nullptr || key->u8LayerID != GUIDE_ROAD_LAYER) return -1;
    const std::string name = "Road " + std::to_string(key->unObjectID);
    if (static_cast<int32_t>(name.size()) >= max) return -1;
    Gutf8towcs(text, max - 1, name.c_str());
    return 0;
}

namespace {

namespace gt = navi::guidetest;
namespace mc = navi::maneuvercodes;
namespace rc = navi::roadcodes;

using navi::guidetest::utf8;

// Appends one name-buffer entry (little-endian) with a stated length.
void putEntry(std::vector<uint8_t> &b, const tagGVAEOBJECTID &id, const std::string &text, uint32_t length)
{
    const uint8_t head[16] = {id.u8LayerID,
                              id.u8Rev,
                              static_cast<uint8_t>(id.u16AdareaID),
                              static_cast<uint8_t>(id.u16AdareaID >> 8),
                              static_cast<uint8_t>(id.unMeshID),
                              static_cast<uint8_t>(id.unMeshID >> 8),
                              static_cast<uint8_t>(id.unMeshID >> 16),
                              static_cast<uint8_t>(id.unMeshID >> 24),
                              static_cast<uint8_t>(id.unObjectID),
                              static_cast<uint8_t>(id.unObjectID >> 8),
                              static_cast<uint8_t>(id.unObjectID >> 16),
                              static_cast<uint8_t>(id.unObjectID >> 24),
                              static_cast<uint8_t>(length),
                              static_cast<uint8_t>(length >> 8),
                              static_cast<uint8_t>(length >> 16),
                              static_cast<uint8_t>(length >> 24)};
    b.insert(b.end(), head, head + 16);
    b.insert(b.end(), text.begin(), text.end());
}

tagGVAEOBJECTID nameId(uint32_t object)
{
    tagGVAEOBJECTID id = gt::defaultKey(0);
    id.u8LayerID = GUIDE_ROAD_LAYER;
    id.unObjectID = object;
    return id;
}

// The text the route's arena holds for a name id; "<none>" when absent.
std::string arenaText(tagGUIDEROUTE *route, const tagGVAEOBJECTID &id)
{
    if (route->pstEx == nullptr || route->pstEx->pstNames == nullptr) return "<none>";
    const int32_t packed = GuidePro_isReadRoadName(route->pstEx->pstNames, &id);
    if (packed < 0) return "<none>";
    return utf8(guidedata_GetRoadNamePt(route, packed));
}

class GuideQuery : public ::testing::Test {
protected:
    void SetUp() override
    {
        navi::fake::reset();
        s_mapClosed = false;
        tagGINITPATHS paths{};
        ASSERT_EQ(guide_Init(&paths), GUIDE_OK);
    }
    void TearDown() override
    {
        guide_StopGuide();
        guide_Uninit();
        s_mapClosed = false;
    }
    // Three roads east with names 7, 8, 7 (a repeated name) and no name.
    static gt::RouteSpec namedRoute()
    {
        gt::RouteSpec spec;
        tagGPOINT p = gt::kOrigin;
        for (int32_t word : {7, 8, 7, 0}) {
            gt::RoadSpec r;
            r.points = gt::line(p, 5, 20.0, 0.0);
            r.nameWord = word;
            p = r.points.back();
            spec.roads.push_back(r);
        }
        return spec;
    }
};

// Names saved from a route and restored into a new route equal the map's,
// with the map closed; every distinct name id once, in road order.
TEST_F(GuideQuery, NamesRoundTrip)
{
    gt::RoutePtr route = gt::buildRoute(namedRoute());
    ASSERT_NE(route, nullptr);
    uint8_t *buffer = nullptr;
    const int32_t size = guide_GetNameBuffer(route.get(), &buffer);
    ASSERT_NE(buffer, nullptr);
    std::vector<uint8_t> want;
    putEntry(want, nameId(7), "Road 7", 6);
    putEntry(want, nameId(8), "Road 8", 6);
    ASSERT_EQ(size, static_cast<int32_t>(want.size()));
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + size), want);

    s_mapClosed = true;
    gt::RoutePtr copy = gt::buildRoute(namedRoute());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(guide_GetName(copy.get(), buffer, size), GUIDE_OK);
    EXPECT_EQ(arenaText(copy.get(), nameId(7)), "Road 7");
    EXPECT_EQ(arenaText(copy.get(), nameId(8)), "Road 8");
    guide_FreeNameBuffer(&buffer);
    EXPECT_EQ(buffer, nullptr);

    // Guided with the map closed, the roads take their names from the arena.
    ASSERT_EQ(guide_StartGuide(copy.get()), GUIDE_OK);
    const tagGUIDEROADEX *e = copy->pstEx->pstRoads;
    EXPECT_EQ(utf8(guidedata_GetRoadNamePt(copy.get(), e[0].nNameIndex)), "Road 7");
    EXPECT_EQ(utf8(guidedata_GetRoadNamePt(copy.get(), e[1].nNameIndex)), "Road 8");
    EXPECT_EQ(utf8(guidedata_GetRoadNamePt(copy.get(), e[2].nNameIndex)), "Road 7");
}

// Hostile name buffers (they also come from the online planner's server):
// an entry longer than 315 bytes, longer than what is left, or a head cut
// short ends the restore with failure; names before it stay; nothing is read
// past the buffer (exactly sized heap copies under ASan).
TEST_F(GuideQuery, NameBufferHostile)
{
    const std::string long315(315, 'a');
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        int32_t result;
        std::string first;   // arena text of name 1 afterwards
        std::string second;  // of name 2
    };
    std::vector<Case> cases;
    {
        Case c{"two good entries", {}, GUIDE_OK, "one", "two"};
        putEntry(c.bytes, nameId(1), "one", 3);
        putEntry(c.bytes, nameId(2), "two", 3);
        cases.push_back(c);
    }
    {
        Case c{"length 316", {}, GUIDE_FAIL, "one", "<none>"};
        putEntry(c.bytes, nameId(1), "one", 3);
        putEntry(c.bytes, nameId(2), long315 + "b", 316);
        cases.push_back(c);
    }
    {
        Case c{"length one more than left", {}, GUIDE_FAIL, "one", "<none>"};
        putEntry(c.bytes, nameId(1), "one", 3);
        putEntry(c.bytes, nameId(2), "two", 4);
        cases.push_back(c);
    }
    {
        Case c{"length negative", {}, GUIDE_FAIL, "<none>", "<none>"};
        putEntry(c.bytes, nameId(1), "one", 0xFFFFFFFFu);
        cases.push_back(c);
    }
    {
        Case c{"head cut at 15 bytes", {}, GUIDE_FAIL, "one", "<none>"};
        putEntry(c.bytes, nameId(1), "one", 3);
        std::vector<uint8_t> cut;
        putEntry(cut, nameId(2), "", 0);
        c.bytes.insert(c.bytes.end(), cut.begin(), cut.begin() + 15);
        cases.push_back(c);
    }
    {
        Case c{"empty entry appends nothing", {}, GUIDE_OK, "<none>", "two"};
        putEntry(c.bytes, nameId(1), "", 0);
        putEntry(c.bytes, nameId(2), "two", 3);
        cases.push_back(c);
    }
    {
        // 315 bytes: accepted, cut at 64 units.
        Case c{"315 bytes cut at 64 units", {}, GUIDE_OK, std::string(GUIDE_NAME_UNITS, 'a'), "<none>"};
        putEntry(c.bytes, nameId(1), long315, 315);
        cases.push_back(c);
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        gt::RoutePtr route = gt::buildRoute(namedRoute());
        ASSERT_NE(route, nullptr);
        // An exactly sized heap copy: a read past its end is caught.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[c.bytes.size()]);
        std::memcpy(exact.get(), c.bytes.data(), c.bytes.size());
        EXPECT_EQ(guide_GetName(route.get(), exact.get(), static_cast<int32_t>(c.bytes.size())), c.result);
        EXPECT_EQ(arenaText(route.get(), nameId(1)), c.first);
        EXPECT_EQ(arenaText(route.get(), nameId(2)), c.second);
    }
    gt::RoutePtr route = gt::buildRoute(namedRoute());
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(guide_GetName(route.get(), nullptr, 4), GUIDE_FAIL);
    EXPECT_EQ(guide_GetName(route.get(), reinterpret_cast<const uint8_t *>("x"), -1), GUIDE_FAIL);
    EXPECT_EQ(guide_GetName(nullptr, reinterpret_cast<const uint8_t *>("x"), 1), GUIDE_FAIL);  // nothing guided
}

// Name-id and name packages: the header travels, a trailing part of an id
// is not read, and a package loaded into a route marks its arena fixed.
TEST_F(GuideQuery, NamePackages)
{
    gt::RoutePtr route = gt::buildRoute(namedRoute());
    ASSERT_NE(route, nullptr);
    uint8_t *ids = nullptr;
    const int32_t idSize = guide_GetNameIdPackage(route.get(), 0x01020304, &ids);
    ASSERT_EQ(idSize, 4 + 2 * 12);
    EXPECT_EQ(ids[0], 0x04);
    // A package with 5 trailing bytes of a third id.
    std::vector<uint8_t> longer(ids, ids + idSize);
    longer.insert(longer.end(), 5, 0xEE);
    uint8_t *names = nullptr;
    const int32_t size = guide_GetNamePackage(static_cast<int32_t>(longer.size()), longer.data(), &names);
    std::vector<uint8_t> want = {0x04, 0x03, 0x02, 0x01};
    putEntry(want, nameId(7), "Road 7", 6);
    putEntry(want, nameId(8), "Road 8", 6);
    ASSERT_EQ(size, static_cast<int32_t>(want.size()));
    EXPECT_EQ(std::vector<uint8_t>(names, names + size), want);

    s_mapClosed = true;
    gt::RoutePtr copy = gt::buildRoute(namedRoute());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(guide_SetNameToRoute(copy.get(), names, size), GUIDE_OK);
    EXPECT_EQ(copy->pstEx->pstNames->nFixed, 1);
    EXPECT_EQ(arenaText(copy.get(), nameId(8)), "Road 8");
    EXPECT_EQ(guide_SetNameToRoute(copy.get(), names, 3), GUIDE_FAIL);
    guide_FreeNameIdPackage(&ids);
    guide_FreeNamePackage(&names);
    EXPECT_EQ(ids, nullptr);
    EXPECT_EQ(names, nullptr);
}

// The pending prompt: copied only when it fits with its terminator (strictly
// below the buffer size), refused otherwise; cleared either way.
TEST_F(GuideQuery, NaviSoundTooSmall)
{
    GCHAR text[16] = {0};
    tagVMPROMPTREC rec{};
    EXPECT_EQ(guide_GetNaviSound(sizeof text, 1, text, &rec), GUIDE_FAIL);  // not guiding
    gt::RoutePtr route = gt::buildRoute(namedRoute());
    ASSERT_NE(route, nullptr);
    ASSERT_EQ(guide_StartGuide(route.get()), GUIDE_OK);
    tagVMGUIDEPROGRESS &p = g_pstGuideState->stProgress;
    struct Case {
        int32_t bytes;
        int32_t result;
    };
    // "abc": 8 bytes with the terminator.
    for (const Case &c : {Case{8, GUIDE_FAIL}, Case{9, GUIDE_OK}}) {
        Gutf8towcs(p.szPending, GUIDE_PENDING_UNITS - 1, "abc");
        p.stLastPrompt.nCode = 99;
        std::memset(text, 0, sizeof text);
        rec = {};
        EXPECT_EQ(guide_GetNaviSound(c.bytes, 1, text, &rec), c.result) << c.bytes;
        EXPECT_EQ(p.szPending[0], 0);
        EXPECT_EQ(utf8(text), c.result == GUIDE_OK ? "abc" : "");
        EXPECT_EQ(rec.nCode, 99);
    }
    // Nothing pending: 0 and a cleared record.
    rec.nCode = 5;
    EXPECT_EQ(guide_GetNaviSound(sizeof text, 1, text, &rec), GUIDE_OK);
    EXPECT_EQ(rec.nCode, 0);
    // On demand: nothing closer than 6 m to the maneuver.
    g_pstGuideInfo->stNavi.nToManeuver = 5;
    EXPECT_EQ(guide_GetNaviSound(sizeof text, 0, text, &rec), GUIDE_FAIL);
}

// With the single flag the next maneuver is followed by one more only when
// that one ends less than 250 m after it.
TEST_F(GuideQuery, ManeuversSingleFlag)
{
    for (uint16_t gap : {249, 250}) {
        SCOPED_TRACE(gap);
        gt::RouteSpec spec;
        tagGPOINT p = gt::kOrigin;
        const int32_t codes[] = {static_cast<int32_t>(mc::codeOf(mc::Turn::Left)),
                                 static_cast<int32_t>(mc::codeOf(mc::Turn::Right)),
                                 static_cast<int32_t>(mc::kCodeDestination)};
        for (int32_t k = 0; k < 3; ++k) {
            gt::RoadSpec r;
            r.points = gt::line(p, 2, 100.0, 0.0);
            r.code = codes[k];
            if (k == 1) r.length = gap;
            p = r.points.back();
            spec.roads.push_back(r);
        }
        gt::RoutePtr route = gt::buildRoute(spec);
        ASSERT_NE(route, nullptr);
        ASSERT_EQ(guide_StartGuide(route.get()), GUIDE_OK);
        g_pstGuideState->stProgress.anRemembered[0] = 0;
        g_pstGuideInfo->stNavi.nToManeuver = 40;
        g_pstGuideInfo->stNavi.nCode = codes[0];
        tagVMMANEUVERITEM items[4]{};
        tagVMNAVIINFO navi{};
        EXPECT_EQ(guide_GetManeuvers(4, 1, items, &navi), gap < 250 ? 2 : 1);
        EXPECT_EQ(items[0].nDistance, 40);
        EXPECT_EQ(items[0].nCode, codes[0]);
        EXPECT_EQ(navi.nToManeuver, 40);
        // Without the flag the walk lists the second maneuver with its gap.
        EXPECT_GE(guide_GetManeuvers(4, 0, items, nullptr), 2);
        EXPECT_EQ(items[1].nDistance, gap);
        EXPECT_EQ(items[1].nCode, codes[1]);
        guide_StopGuide();
    }
}

// The name after a listed maneuver skips the roads of a gate or shunt pair:
// roads 1-3 are gate roads with a maneuver at their ends (each road's next
// maneuver is its own), road 4 an ordinary road to the destination; the
// maneuver on road 1 is named by road 4, not by the gate road after it.
TEST_F(GuideQuery, ManeuverNamesSkipGatePairs)
{
    gt::RouteSpec spec;
    tagGPOINT p = gt::kOrigin;
    const uint8_t kinds[] = {rc::kKindRoad, 9, 10, 11, rc::kKindRoad};
    for (int32_t k = 0; k < 5; ++k) {
        gt::RoadSpec r;
        r.points = gt::line(p, 2, 100.0, 0.0);
        r.kind = kinds[k];
        r.nameWord = 7 + k;
        r.code = k == 4 ? static_cast<int32_t>(mc::kCodeDestination) : static_cast<int32_t>(mc::codeOf(mc::Turn::Left));
        p = r.points.back();
        spec.roads.push_back(r);
    }
    gt::RoutePtr route = gt::buildRoute(spec);
    ASSERT_NE(route, nullptr);
    ASSERT_EQ(guide_StartGuide(route.get()), GUIDE_OK);
    g_pstGuideState->stProgress.anRemembered[0] = 0;
    tagVMMANEUVERITEM items[4]{};
    ASSERT_GE(guide_GetManeuvers(4, 0, items, nullptr), 2);
    EXPECT_EQ(items[1].nCode, spec.roads[1].code);
    EXPECT_EQ(utf8(items[1].szNextName), "Road 11");
    guide_StopGuide();
}

// A route of three 200 m roads east: a toll-gate signpost entry bound to the
// maneuver on road 1 and road 2, classes as given; the car 10 m along road 0.
gt::RoutePtr postRoute(uint8_t cls0, uint8_t cls1, uint8_t cls2)
{
    gt::RouteSpec spec;
    tagGPOINT p = gt::kOrigin;
    const uint8_t classes[] = {cls0, cls1, cls2};
    for (int32_t k = 0; k < 3; ++k) {
        gt::RoadSpec r;
        r.points = gt::line(p, 3, 100.0, 0.0);
        r.cls = classes[k];
        r.code = k == 2 ? static_cast<int32_t>(mc::kCodeDestination) : static_cast<int32_t>(mc::codeOf(mc::Turn::Left));
        if (k > 0) {
            navi::guidebytes::Guide g;
            navi::guidebytes::Item toll;
            toll.flag = GUIDE_ITEM_KIND_MANEUVER;
            toll.value = GUIDE_POST_TOLL;
            toll.word = 40 + static_cast<uint32_t>(k);
            toll.entries = {{static_cast<uint32_t>(20 + k), GUIDE_NAME_ITEM_TOLL, 0}};
            g.items = {toll};
            r.guide = g;
        }
        p = r.points.back();
        spec.roads.push_back(r);
    }
    return gt::buildRoute(spec);
}

// Guide posts are reported along class-1 roads only: the scan ends at the
// first road with signposts whose class is not 1.
TEST_F(GuideQuery, GuidePostsClassOne)
{
    struct Case {
        uint8_t classes[3];
        int32_t posts;
    };
    const Case cases[] = {
        {{1, 1, 1}, 2},
        {{1, 1, 5}, 1},
        {{1, 5, 1}, 0},   // road 1 ends the scan although road 2 is class 1
        {{5, 5, 5}, 0},   // no class-1 road: nothing, whatever the boards
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.classes[0]) << int(c.classes[1]) << int(c.classes[2]));
        gt::RoutePtr route = postRoute(c.classes[0], c.classes[1], c.classes[2]);
        ASSERT_NE(route, nullptr);
        ASSERT_EQ(guide_StartGuide(route.get()), GUIDE_OK);
        g_pstGuideState->stProgress.nRoad = 0;
        g_pstGuideState->stProgress.nCarDis = 10;
        tagVMGUIDEPOST posts[4]{};
        ASSERT_EQ(guide_GetGuidePost(4, 0, posts), c.posts);
        for (int32_t k = 0; k < c.posts; ++k) {
            // Distance: the end of road k + 1 less the car's 10 m.
            const tagGUIDEROADEX &e = route->pstEx->pstRoads[k + 1];
            EXPECT_EQ(posts[k].nDistance, e.nStartDis + e.pstRoad->usLength - 10);
            EXPECT_EQ(posts[k].unValue, 41u + static_cast<uint32_t>(k));
        }
        EXPECT_EQ(guide_GetGuidePost(0, 0, posts), 0);
        EXPECT_EQ(guide_GetGuidePost(1, 0, posts), c.posts > 0 ? 1 : 0);
        guide_StopGuide();
    }
}

// The board-distance rule: v = the board's distance from the end of the
// previous maneuver road, A = from there to the end of the next maneuver
// road; with A < 51 a board is dropped at v <= 30, otherwise at v < 51.
TEST_F(GuideQuery, SignboardDistance)
{
    struct Case {
        uint16_t maneuverRoad;  // length of road 1, which ends at the next maneuver
        uint32_t offset;        // the board's offset along road 1
        int32_t kept;
    };
    const Case cases[] = {
        {50, 30, 0}, {50, 31, 1}, {200, 31, 0}, {200, 50, 0}, {200, 51, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.maneuverRoad << " m, board at " << c.offset);
        gt::RouteSpec spec;
        tagGPOINT p = gt::kOrigin;
        for (int32_t k = 0; k < 3; ++k) {
            gt::RoadSpec r;
            r.points = gt::line(p, 2, 100.0, 0.0);
            r.code = k == 2 ? static_cast<int32_t>(mc::kCodeDestination) : static_cast<int32_t>(mc::codeOf(mc::Turn::Right));
            if (k == 1) r.length = c.maneuverRoad;
            p = r.points.back();
            spec.roads.push_back(r);
        }
        gt::RoutePtr route = gt::buildRoute(spec);
        ASSERT_NE(route, nullptr);
        ASSERT_EQ(guide_StartGuide(route.get()), GUIDE_OK);
        ASSERT_EQ(route->pstEx->pstRoads[1].nPrevManeuver, 0);
        ASSERT_EQ(route->pstEx->pstRoads[1].nNextManeuver, 1);
        tagGUIDELANE board{};
        board.unValue = c.offset;
        EXPECT_EQ(guide_IsGetSignPost(route.get(), 1, &board), c.kept);
        guide_StopGuide();
    }
}

// With guidance started, the route module's compact form carries the
// route's names and a route read back from it has them without map data;
// after shut-down the route module has no services of guidance left.
TEST_F(GuideQuery, CompactFormCarriesNames)
{
    gt::RoutePtr route = gt::buildRoute(namedRoute());
    ASSERT_NE(route, nullptr);
    const int32_t n = RoutePro_GuideRouteToBufferEx(route.get(), nullptr);
    ASSERT_GT(n, 0);
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    ASSERT_EQ(RoutePro_GuideRouteToBufferEx(route.get(), bytes.data()), n);
    s_mapClosed = true;
    gt::RoutePtr copy(RoutePro_GetGuideRouteFromBufferEx(bytes.data(), n));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(arenaText(copy.get(), nameId(7)), "Road 7");
    EXPECT_EQ(arenaText(copy.get(), nameId(8)), "Road 8");
    guide_Uninit();
    EXPECT_EQ(RoutePro_GetServices()->pfnGetNameBuffer, nullptr);
    EXPECT_EQ(RoutePro_GetServices()->pfnHandleBidirectionalRoad, nullptr);
}

// Maneuver texts by the sound configuration's action table, in the
// language of the kernel; unknown codes give none.
TEST_F(GuideQuery, ManeuverString)
{
    const int32_t left = static_cast<int32_t>(mc::codeOf(mc::Turn::Left));
    EXPECT_EQ(utf8(static_cast<const GCHAR *>(guide_GetManeuverString(left))), "左转");
    guide_SetParam(GUIDE_PARAM_LANGUAGE, GUIDE_LANG_ENGLISH);
    EXPECT_EQ(utf8(static_cast<const GCHAR *>(guide_GetManeuverString(left))), "turn left");
    EXPECT_EQ(guide_GetManeuverString(12345), nullptr);
    EXPECT_EQ(guide_GetManeuverString(-1), nullptr);
}

// The route's statistics block: the total is the sum of the road lengths;
// a null record fails.
TEST_F(GuideQuery, PathStatistics)
{
    gt::RoutePtr route = gt::buildRoute(gt::zigzagRoute(30, 4, gt::kOrigin, 2));
    ASSERT_NE(route, nullptr);
    int32_t total = 0;
    for (int32_t i = 0; i < route->nRoadCount; ++i) total += route->stMem.pstRoads[i].usLength;
    EXPECT_EQ(guide_GetPathStatisticInfo(route.get(), 1, nullptr), GUIDE_FAIL);
    tagGUIDESTATREC stat{};
    EXPECT_EQ(guide_GetPathStatisticInfo(route.get(), 1, &stat), GUIDE_OK);
    EXPECT_EQ(stat.anStat[GUIDE_STAT_TOTAL], total);
    EXPECT_EQ(guide_GetPathStatisticInfo(nullptr, 1, &stat), GUIDE_FAIL);  // nothing guided
}

// The route line cache: one record per road with the road's own points,
// kept for the route, replaced for another.
TEST_F(GuideQuery, RouteLineCache)
{
    gt::RoutePtr a = gt::buildRoute(namedRoute());
    gt::RoutePtr b = gt::buildRoute(gt::zigzagRoute(5, 3));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    tagGROUTELINEOBJ *lines = nullptr;
    ASSERT_EQ(guide_GetRouteLineObject(a.get(), &lines), 4);
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(lines[i].nPointCount, a->stMem.pstRoads[i].usPointCount);
        EXPECT_EQ(lines[i].pstPoints, a->stMem.pstRoads[i].pstPoints);
    }
    tagGROUTELINEOBJ *again = nullptr;
    EXPECT_EQ(guide_GetRouteLineObject(a.get(), &again), 4);
    EXPECT_EQ(again, lines);
    EXPECT_EQ(guide_GetRouteLineObject(b.get(), &again), 5);
    EXPECT_EQ(again[4].pstPoints, b->stMem.pstRoads[4].pstPoints);
    EXPECT_EQ(guide_GetRouteLineObject(nullptr, &again), 0);  // nothing guided
}

// The special names of one road: mode 0 takes the first entry bound to a
// maneuver with names; the texts are the map's.
TEST_F(GuideQuery, OneRoadSpecialNames)
{
    gt::RoutePtr route = postRoute(1, 1, 1);
    ASSERT_NE(route, nullptr);
    tagVMSPNAMERESULT *result = nullptr;
    EXPECT_EQ(guide_GetOneRoadSpName(route.get(), 0, 0, &result), GUIDE_FAIL);  // no signposts
    EXPECT_EQ(guide_GetOneRoadSpName(route.get(), 9, 0, &result), GUIDE_FAIL);  // no such road
    EXPECT_EQ(guide_GetOneRoadSpName(route.get(), 1, 2, &result), GUIDE_FAIL);  // no such mode
    ASSERT_EQ(guide_GetOneRoadSpName(route.get(), 1, 0, &result), GUIDE_OK);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->nKind, 1);
    EXPECT_EQ(result->nType, GUIDE_POST_TOLL);
    ASSERT_EQ(result->nCount, 1);
    EXPECT_EQ(result->astItem[0].nKind, GUIDE_NAME_ITEM_TOLL);
    EXPECT_EQ(utf8(result->astItem[0].pszText), "Road 21");
}

// The city hooks ask the data layer to close the 2D map file of a city only
// for a city given and once guidance has its handle; the stop releases it.
TEST_F(GuideQuery, CityHooksAskTheMapHandle)
{
    gt::RoutePtr route = gt::buildRoute(namedRoute());
    ASSERT_NE(route, nullptr);
    uint8_t *buffer = nullptr;
    ASSERT_GT(guide_GetNameBuffer(route.get(), &buffer), 0);
    guide_FreeNameBuffer(&buffer);
    ASSERT_NE(g_nGuide_MapHandID, nullptr);
    tagGADMINCODE city{};
    navi::fake::reset();
    EXPECT_EQ(guide_PrepareUpdateCityDB(nullptr), GUIDE_OK);
    EXPECT_EQ(navi::fake::callCount("m2dl_IsCloseFile"), 0);
    EXPECT_EQ(guide_PrepareUpdateCityDB(&city), GUIDE_OK);
    EXPECT_EQ(guide_DeleteCityDB(&city), GUIDE_OK);
    EXPECT_EQ(navi::fake::callCount("m2dl_IsCloseFile"), 2);
    EXPECT_EQ(navi::fake::callCount("imgl_IsCloseFile"), 0);  // no junction-picture handle
    guide_StopGuide();
    EXPECT_EQ(g_nGuide_MapHandID, nullptr);
}

// The junction block: refused unless guiding with the view shown and
// permitted; its distance is what is left to the junction road's end; the
// car marker only when the car path belongs to this view, else -1.
TEST_F(GuideQuery, ZoomBlock)
{
    int view = 0;
    tagVMZOOMBLOCK block{};
    block.nRoad = 77;
    EXPECT_EQ(guide_GetZoomObject(&block, &view), GUIDE_FAIL);  // not guiding
    EXPECT_EQ(block.nRoad, 0);                                  // cleared
    gt::RoutePtr route = gt::buildRoute(namedRoute());
    ASSERT_NE(route, nullptr);
    ASSERT_EQ(guide_StartGuide(route.get()), GUIDE_OK);
    g_pstGuideParam->ucZoomShown = 1;
    g_pstGuideParam->ucZoomPermitted = 1;
    g_pstGuideInfo->stZoom.nRoad = 1;
    g_pstGuideInfo->stZoom.aunPictureKey[2] = 9;
    g_pstGuideInfo->nZoomRoadEnd = 300;
    g_pstGuideState->stProgress.nRoad = 0;
    g_pstGuideState->stProgress.nCarDis = 160;
    EXPECT_EQ(guide_GetZoomObject(&block, nullptr), GUIDE_FAIL);  // no view
    ASSERT_EQ(guide_GetZoomObject(&block, &view), GUIDE_OK);
    EXPECT_EQ(block.nRoad, 1);
    EXPECT_EQ(block.nDistance, 140);
    EXPECT_FLOAT_EQ(block.afCarMarker[0], -1.0f);
    EXPECT_FLOAT_EQ(block.afCarMarker[1], -1.0f);
    // The car path of this view: 140 m before the junction is 30 % into it.
    tagVMCARPATH &path = g_pstGuideState->stCarPath;
    path.aunViewKey[2] = 9;
    path.nCount = 2;
    path.astPoint[0] = {0, 0, 0};
    path.astPoint[1] = {100, 0, 0};
    path.anSegLen[0] = 100;
    path.nTotal = 100;
    ASSERT_EQ(guide_GetZoomObject(&block, &view), GUIDE_OK);
    EXPECT_FLOAT_EQ(block.afCarMarker[0], 30.0f);
    EXPECT_FLOAT_EQ(block.afCarMarker[1], 0.0f);
    // Past the junction the distance is 0 and the marker the path's end.
    g_pstGuideState->stProgress.nCarDis = 350;
    ASSERT_EQ(guide_GetZoomObject(&block, &view), GUIDE_OK);
    EXPECT_EQ(block.nDistance, 0);
    EXPECT_FLOAT_EQ(block.afCarMarker[0], 100.0f);
    g_pstGuideParam->ucZoomPermitted = 0;
    EXPECT_EQ(guide_GetZoomObject(&block, &view), GUIDE_FAIL);
}

// Cities along the route: an entry whenever the code of a road's first
// point changes (a district passed again is listed again), from the car's
// entry on without the from-start flag; levels other than 3 and 4 give none.
TEST_F(GuideQuery, CityList)
{
    // Roads of 100 m (about 1,700 units of x): six east, then seven back west
    // to the start.
    gt::RouteSpec spec;
    tagGPOINT p = gt::kOrigin;
    for (int32_t k = 0; k < 13; ++k) {
        gt::RoadSpec r;
        r.points = gt::line(p, 2, 100.0, k < 6 ? 0.0 : 180.0);
        p = r.points.back();
        spec.roads.push_back(r);
    }
    gt::RoutePtr route = gt::buildRoute(spec);
    ASSERT_NE(route, nullptr);
    // The reference: codes of the first points, consecutive repeats dropped.
    std::vector<int32_t> wantCodes, wantRoads;
    for (int32_t i = 0; i < route->nRoadCount; ++i) {
        const int32_t code = 200 + (route->stMem.pstRoads[i].pstPoints[0].x - gt::kOrigin.x) / 1000;
        if (wantCodes.empty() || wantCodes.back() != code) {
            wantCodes.push_back(code);
            wantRoads.push_back(i);
        }
    }
    ASSERT_GE(wantCodes.size(), 3u);
    EXPECT_EQ(wantCodes.front(), wantCodes.back());  // the first district again
    int32_t *codes = nullptr;
    int32_t *roads = nullptr;
    EXPECT_EQ(guide_GetGuideRouteCityList(route.get(), 1, 5, &codes, &roads), 0);
    const int32_t n = guide_GetGuideRouteCityList(route.get(), 1, 4, &codes, &roads);
    ASSERT_EQ(n, static_cast<int32_t>(wantCodes.size()));
    EXPECT_EQ(std::vector<int32_t>(codes, codes + n), wantCodes);
    EXPECT_EQ(std::vector<int32_t>(roads, roads + n), wantRoads);
    // Guided, the car on road 7: from the last entry not after it.
    ASSERT_EQ(guide_StartGuide(route.get()), GUIDE_OK);
    g_pstGuideState->stProgress.nRoad = 7;
    int32_t first = 0;
    for (size_t k = 0; k < wantRoads.size(); ++k)
        if (wantRoads[k] <= 7) first = static_cast<int32_t>(k);
    EXPECT_EQ(guide_GetGuideRouteCityList(nullptr, 0, 4, &codes, &roads), n - first);
    EXPECT_EQ(codes[0], wantCodes[static_cast<size_t>(first)]);
    EXPECT_EQ(guide_GetGuideRouteCityList(nullptr, 1, 4, &codes, &roads), n);
    // Level 3 has its own list.
    EXPECT_GE(guide_GetGuideRouteCityList(nullptr, 1, 3, &codes, &roads), 2);
    EXPECT_EQ(codes[0], 100);
    // Guidance now holds an administrative-code handle: a city update asks
    // to close that file too; the stop releases the handle.
    tagGADMINCODE city{156, 370200};
    navi::fake::reset();
    EXPECT_EQ(guide_PrepareUpdateCityDB(&city), GUIDE_OK);
    EXPECT_EQ(navi::fake::callCount("dbl_IsCloseAdCodeFile"), 1);
    guide_StopGuide();
    EXPECT_EQ(g_nGuide_ADCodeHandID, nullptr);
}

// The route point nearest a point and heading: the foot on the nearest
// segment running along the heading; nothing against it or far away.
TEST_F(GuideQuery, RoutePointFromPointAndHeading)
{
    gt::RoutePtr route = gt::buildRoute(namedRoute());  // four 80 m roads east
    ASSERT_NE(route, nullptr);
    tagGPOINT out{};
    int32_t road = -1, seg = -1;
    const tagGPOINT beside = gt::offset(gt::kOrigin, 130.0, 12.0);  // road 1, segment 2 (120-140 m)
    EXPECT_EQ(guide_Get2dPtFrom3dPt(&beside, 0.0f, &out, &road, &seg), GUIDE_FAIL);  // not guiding
    ASSERT_EQ(guide_StartGuide(route.get()), GUIDE_OK);
    ASSERT_EQ(guide_Get2dPtFrom3dPt(&beside, 10.0f, &out, &road, &seg), GUIDE_OK);
    EXPECT_EQ(road, 1);
    EXPECT_EQ(seg, 2);
    EXPECT_NEAR(gt::metresBetween(out, gt::offset(gt::kOrigin, 130.0, 0.0)), 0.0, 1.0);
    EXPECT_EQ(guide_Get2dPtFrom3dPt(&beside, 180.0f, &out, &road, &seg), GUIDE_FAIL);  // against the route
    const tagGPOINT far = gt::offset(gt::kOrigin, 130.0, 3000.0);
    EXPECT_EQ(guide_Get2dPtFrom3dPt(&far, 0.0f, &out, &road, &seg), GUIDE_FAIL);
}

// Signboards ahead of the car: a board without a picture or too close to
// the previous maneuver is dropped on the road's first visit; the others
// within the road's length and ahead of the car are reported with their
// distance from the car and their position along the road.
TEST_F(GuideQuery, SignboardsAhead)
{
    gt::RouteSpec spec;
    const tagGPOINT start = gt::kOrigin;
    gt::RoadSpec a;
    a.points = gt::line(start, 2, 100.0, 0.0);
    a.code = static_cast<int32_t>(mc::codeOf(mc::Turn::Left));
    gt::RoadSpec b;
    b.points = gt::line(a.points.back(), 3, 100.0, 0.0);
    b.code = static_cast<int32_t>(mc::codeOf(mc::Turn::Right));
    navi::guidebytes::Guide g;
    const auto board = [](uint32_t offset, uint32_t picture) {
        navi::guidebytes::Record20 r;
        r.first = offset;
        r.second = picture;
        r.id = {GUIDE_ROAD_LAYER, 0, 1, 1, picture};
        return r;
    };
    // 30 m past the previous maneuver (dropped: the next one is 200 m on),
    // 60 m, a board without picture, 150 m, and one beyond the road's end.
    g.lanes = {board(30, 11), board(60, 12), board(120, 0), board(150, 13), board(250, 14)};
    b.guide = g;
    gt::RoadSpec c;
    c.points = gt::line(b.points.back(), 2, 100.0, 0.0);
    c.code = static_cast<int32_t>(mc::kCodeDestination);
    spec.roads = {a, b, c};
    gt::RoutePtr route = gt::buildRoute(spec);
    ASSERT_NE(route, nullptr);
    ASSERT_EQ(guide_StartGuide(route.get()), GUIDE_OK);
    const int32_t roadStart = route->pstEx->pstRoads[1].nStartDis;
    ASSERT_EQ(roadStart, route->stMem.pstRoads[0].usLength);
    g_pstGuideState->stProgress.nRoad = 1;
    g_pstGuideState->stProgress.nCarDis = roadStart + 30;
    g_pstGuideState->stProgress.anRemembered[0] = 1;
    for (int32_t mode : {0, 1, 0}) {  // the second visit reads the boards kept
        SCOPED_TRACE(mode);
        tagVMSIGNBOARD boards[8]{};
        ASSERT_EQ(guide_GetSignPost(8, mode, boards), 2);
        EXPECT_EQ(boards[0].nDistance, 30);
        EXPECT_EQ(boards[0].unPicture, 12u);
        EXPECT_EQ(boards[1].nDistance, 120);
        EXPECT_EQ(boards[1].unPicture, 13u);
        const tagGPOINT at0 = {boards[0].nX, boards[0].nY, 0};
        const tagGPOINT at1 = {boards[1].nX, boards[1].nY, 0};
        EXPECT_LT(gt::metresBetween(at0, gt::offset(b.points[0], 60.0, 0.0)), 1.0);
        EXPECT_LT(gt::metresBetween(at1, gt::offset(b.points[0], 150.0, 0.0)), 1.0);
        EXPECT_EQ(boards[0].unMeshID, route->stMem.pstRoads[1].stKey.unMeshID);
        EXPECT_EQ(guide_GetSignPost(1, mode, boards), 1);
        EXPECT_EQ(guide_GetSignPost(0, mode, boards), 0);
    }
    EXPECT_EQ(route->stMem.pstRoads[1].pstGuide->ucLaneCount, 3);  // 60, 150 and 250 kept
}

// Road ids near a point: exactly the roads whose boxes overlap the square,
// found through the 100-road blocks (a brute-force overlap as reference).
TEST_F(GuideQuery, RoadIdsBlocks)
{
    gt::RoutePtr route = gt::buildRoute(gt::zigzagRoute(1000, 4, gt::kOrigin, 3));
    ASSERT_NE(route, nullptr);
    ASSERT_EQ(guide_StartGuide(route.get()), GUIDE_OK);
    ASSERT_EQ(route->pstEx->nBlockCount, 10);
    using Key = std::tuple<uint32_t, uint32_t>;
    for (int32_t pick : {0, 437, 999}) {
        const tagGPOINT at = route->stMem.pstRoads[pick].pstPoints[1];
        tagGRECT square{};
        GuidePro_GetRectByDist(150, at.x, at.y, 0, &square);
        std::set<Key> want;
        for (int32_t i = 0; i < route->nRoadCount; ++i) {
            const tagGRECT &b = route->stMem.pstRoads[i].stBox;
            if (b.left <= square.right && square.left <= b.right && b.bottom <= square.top && square.bottom <= b.top)
                want.insert({route->stMem.pstRoads[i].stKey.unMeshID, route->stMem.pstRoads[i].stKey.unObjectID});
        }
        std::vector<tagGVAEOBJECTID> ids(2000);
        const int32_t n = guide_GetGuideRoadID(150, at.x, at.y, 0, 2000, ids.data());
        std::set<Key> got;
        for (int32_t k = 0; k < n; ++k) got.insert({ids[k].unMeshID, ids[k].unObjectID});
        EXPECT_EQ(got, want) << "road " << pick;
        EXPECT_GE(n, 1);
        // The maximum bounds the answer.
        EXPECT_EQ(guide_GetGuideRoadID(150, at.x, at.y, 0, 1, ids.data()), 1);
    }
}

// The junction car marker: no hand-over, a 200 m window; 201 m before the
// junction gives none, 100 m the middle of the car path, 0 its end.
TEST_F(GuideQuery, CarMarker)
{
    tagVMCARPATH &path = g_pstGuideState->stCarPath;
    path.nCount = 3;
    path.astPoint[0] = {0, 0, 0};
    path.astPoint[1] = {100, 0, 0};
    path.astPoint[2] = {100, 100, 0};
    path.anSegLen[0] = 100;
    path.anSegLen[1] = 100;
    path.nTotal = 200;
    struct Case {
        int32_t distance;
        int32_t result;
        float x, y;
    };
    const Case cases[] = {
        {201, GUIDE_FAIL, 0, 0}, {200, GUIDE_OK, 0, 0}, {100, GUIDE_OK, 100, 0},
        {50, GUIDE_OK, 100, 50}, {0, GUIDE_OK, 100, 100},
    };
    for (const Case &c : cases) {
        tagVMZOOMBLOCK block{};
        block.nDistance = c.distance;
        EXPECT_EQ(guide_ComputeCarPos(&block), c.result) << c.distance;
        if (c.result != GUIDE_OK) continue;
        EXPECT_FLOAT_EQ(block.afCarMarker[0], c.x) << c.distance;
        EXPECT_FLOAT_EQ(block.afCarMarker[1], c.y) << c.distance;
    }
}

}  // namespace

namespace {

// The administrative name asks the POI module for the area in the guidance
// language and takes the third name when there is one, else the second,
// else the first.
TEST_F(GuideQuery, AreaNameInTheGuidanceLanguage)
{
    struct Row {
        int32_t language;
        const char16_t *names[3];
        const char16_t *expected;
    } rows[] = {
        {GUIDE_LANG_ENGLISH, {u"Province", u"City", u"Town"}, u"Town"},
        {0, {u"省", u"市", u""}, u"市"},
        {GUIDE_LANG_ENGLISH, {u"Province", u"", u""}, u"Province"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(static_cast<int>(row.language));
        navi::fake::reset();
        guide_SetParam(GUIDE_PARAM_LANGUAGE, row.language);
        int32_t asked = -1;
        int32_t askedCode = -1;
        navi::fake::setHook("poi_GetAdareaExtraInfo", [&](const navi::fake::Call &c) {
            // The fake records the pointer arguments as their addresses.
            askedCode = std::stoi(c.args[0]);
            const auto *language = c.args[1] == "null" ? nullptr
                                   : reinterpret_cast<const int32_t *>(std::stoull(c.args[1], nullptr, 16));
            auto *area = reinterpret_cast<tagGADAREAINFOEX *>(std::stoull(c.args[2], nullptr, 16));
            asked = language != nullptr ? *language : -2;
            GCHAR *out[3] = {area->szProvName, area->szCityName, area->szTownName};
            for (int k = 0; k < 3; ++k)
                for (size_t i = 0; row.names[k][i] != 0; ++i) out[k][i] = static_cast<GCHAR>(row.names[k][i]);
            return 0;
        });
        ASSERT_EQ(guidedata_GetAdmincodeName(gt::kOrigin.x, gt::kOrigin.y, 0), GUIDE_OK);
        EXPECT_EQ(askedCode, 100);   // the city code of the wrapped code table at the origin
        EXPECT_EQ(asked, row.language);
        EXPECT_EQ(gt::utf8(g_pstGuideState->stProgress.szCurName), gt::utf8(reinterpret_cast<const GCHAR *>(row.expected)));
    }
}

}  // namespace
