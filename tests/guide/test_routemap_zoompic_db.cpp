// Junction pictures of the zoom view from a map database written by
// tools/mapdb, read through the guidance data access and the picture loader:
// a picture found with its arrow drawn in gives kind 1, found plain kind 2,
// a missing background or arrow picture falls back to the vector view; the
// arrow polyline comes from the stored cross positions.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Engine/data/imgl.h"
#include "Engine/guide/kernel/guidepro.h"
#include "Engine/guide/routemap/routemap_view.h"
#include "Engine/map/scene/mapobj.h"
#include "tests/data/db_fixture.h"
#include "tests/guide/guide_fixture.h"
#include "tests/guide/guide_globals.h"
#include "tools/mapdb/mapdb_image.h"

namespace {

namespace gt = navi::guidetest;
namespace mc = navi::maneuvercodes;

constexpr uint16_t kRegion = 156;
// The city sits above the low 22 bits, so pic(1, 2) is 4194304 + 2 = 4194306. A number of 2^22 or
// more would spill into the city.
uint32_t pic(uint32_t city, uint32_t number) { return (city << 22) | number; }

// Four leading bytes plus 196 filler bytes, with no real image behind them, so the tests can check
// keys and positions but not pixels.
const std::vector<uint8_t> kPng = [] {
    std::vector<uint8_t> b{0x89, 0x50, 0x4E, 0x47};
    b.resize(200, 0x21);
    return b;
}();

class ZoomPictureDbTest : public navi::test::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        auto &c = scene_.config;
        c.dirs.push_back({3, "pic"});
        // Taken after the push, so this is one more than the new entry's zero-based index: in a
        // list that was empty it is 1.
        const uint32_t picDir = static_cast<uint32_t>(c.dirs.size());
        c.setFile(62, picDir, "cross.idx");
        c.setFile(61, picDir, "cross1.dat");
        c.setFile(25, picDir, "cross0.dat");
        open();
        // Pictures 1 and 2 of city 1 (records 1 and 2). The plain data file
        // holds both; the arrow variant's holds picture 1 only.
        navi::mapdb::PictureIndex index;
        index.variants = 2;  // a record number for each data file
        // Two entries for each picture, one per data file: the first pair sends picture 1 to
        // record 1 in both files, the second sends picture 2 to record 2. Picture 3 has no entry,
        // which the missing cases rely on.
        index.cities = {std::vector<uint32_t>{1, 1, 2, 2}};
        put(city("cross.idx"), navi::mapdb::encodePictureIndex(index));
        const auto junction = [](std::vector<std::pair<int16_t, int16_t>> positions) {
            navi::mapdb::PictureVariant v;
            v.present = true;
            v.stored = navi::mapdb::storedJunction(kPng, positions);
            return v;
        };
        navi::mapdb::PictureData plain;
        plain.subFiles = {"c0.dat"};
        plain.records = {{"one", {junction({{100, 600}, {200, 400}, {200, 100}}), {}}},
                         {"two", {junction({{150, 600}, {150, 300}}), {}}}};
        navi::mapdb::PictureData arrow;
        arrow.subFiles = {"c1.dat"};
        // Record "two" stays in place with an empty variant, so record number 2 exists in both
        // files but yields a picture only from the plain one. The lone position (1, 2) differs on
        // purpose from the plain file's: the expected path of the first case shows that the
        // polyline comes from the plain record even when the arrow variant supplies the picture.
        arrow.records = {{"one", {junction({{1, 2}}), {}}}, {"two", {navi::mapdb::PictureVariant{}, {}}}};
        for (auto [name, pd] : {std::pair{std::string("cross0.dat"), plain}, std::pair{std::string("cross1.dat"), arrow}}) {
            const navi::mapdb::PictureFiles files = navi::mapdb::encodePictureData(pd);
            put(city(name), files.data);
            for (const auto &[sub, bytes] : files.subFiles) put(city(sub), bytes);
        }
        tagDBLOADINFO load{};
        load.szPath[0] = 'x';
        // Success is 0 here but 1 for pub_Init below.
        ASSERT_EQ(imgl_Init(&load), 0);
        ASSERT_EQ(pub_Init(), 1);
        globals_ = std::make_unique<gt::GuideGlobals>();
        info_.reset(new tagVMGUIDEINFO());
        // The global only borrows the object; info_ keeps ownership.
        g_pstGuideInfo = info_.get();
        globals_->param().nZoomWidth = GUIDE_DEF_ZOOM_WIDTH;
        globals_->param().nZoomHeight = GUIDE_DEF_ZOOM_HEIGHT;
        globals_->state().stProgress.nRoad = -1;
    }
    void TearDown() override
    {
        // Roughly the reverse of SetUp: the overview object and the picture handle must go while
        // pub is still initialised, and the global is cleared before info_ is destroyed with the
        // fixture.
        pub_ReleaseMapObj(info_->pOverviewObj);
        g_pstGuideInfo = nullptr;
        globals_.reset();  // releases the picture handle the data access opened
        pub_Uninit();
        imgl_Uninit();
        DbTest::TearDown();
    }
    static std::string city(const std::string &name) { return "chn/beijing/pic/" + name; }

    // A right turn after 100 m north with the picture reference on its road.
    tagGUIDEROUTE *route(uint32_t background, uint32_t arrowId, uint32_t keyPicture)
    {
        gt::RouteSpec s;
        gt::RoadSpec a;
        // Six points leave five gaps of 20, which makes the 100 m.
        a.points = gt::line(gt::kOrigin, 6, 20.0, 90.0);
        a.code = static_cast<int32_t>(mc::codeOf(mc::Turn::Right));
        a.key = tagGVAEOBJECTID{0, 0, kRegion, 77, 5};
        gt::gb::Guide g;
        gt::gb::Record20 second;
        second.first = background;
        second.second = arrowId;
        second.id = gt::gb::Id{0, 0, kRegion, 77, keyPicture};
        g.second = second;
        a.guide = g;
        gt::RoadSpec b;
        b.points = gt::line(a.points.back(), 6, 20.0, 0.0);
        b.code = static_cast<int32_t>(mc::kCodeDestination);
        s.roads = {a, b};
        route_ = gt::buildRoute(s);
        if (route_ == nullptr || GuidePro_GuideRouteExInit(route_.get()) != GUIDE_OK ||
            GuidePro_GetStatInfo(route_.get()) != GUIDE_OK)
            return nullptr;
        return route_.get();
    }

    std::unique_ptr<gt::GuideGlobals> globals_;
    std::unique_ptr<tagVMGUIDEINFO> info_;
    gt::RoutePtr route_;
};

TEST_F(ZoomPictureDbTest, PictureKindsFromTheDatabase)
{
    struct Case {
        const char *what;
        // In each case key repeats the arrow picture if there is one, otherwise the background.
        uint32_t background, arrow, key;
        int32_t kind;
        // The added point extends the first segment back to y = 800. From (100, 600) to (200, 400)
        // x falls by 100 for each 200 that y rises, which gives (0, 800); the vertical segment at
        // x = 150 gives (150, 800).
        std::vector<tagGPOINT> path;  // expected car path (added point first)
    } cases[] = {
        {"found with the arrow drawn in: variant 1", pic(1, 1), 0, pic(1, 1), ROUTEMAP_ZOOM_KIND_PICTURE1,
         {{0, 800, 0}, {100, 600, 0}, {200, 400, 0}, {200, 100, 0}}},
        {"found plain: variant 0", pic(1, 2), 0, pic(1, 2), ROUTEMAP_ZOOM_KIND_PICTURE2,
         {{150, 800, 0}, {150, 600, 0}, {150, 300, 0}}},
        {"background missing", pic(1, 3), 0, pic(1, 3), ROUTEMAP_ZOOM_KIND_VECTOR, {}},
        {"separate arrow found plain with the background", pic(1, 1), pic(1, 2), pic(1, 2),
         ROUTEMAP_ZOOM_KIND_PICTURE2, {{150, 800, 0}, {150, 600, 0}, {150, 300, 0}}},
        {"separate arrow missing", pic(1, 1), pic(1, 3), pic(1, 3), ROUTEMAP_ZOOM_KIND_VECTOR, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tagGUIDEROUTE *r = route(c.background, c.arrow, c.key);
        ASSERT_NE(r, nullptr);
        // The state outlives each case, so without this the points of an earlier picture could
        // still be there when a vector case expects a count of 0.
        std::memset(&globals_->state().stCarPath, 0, sizeof(tagVMCARPATH));
        ASSERT_EQ(RouteMap_Zoom(r, &info_->stZoom, 0), GUIDE_OK);
        const tagVMZOOMBLOCK &z = info_->stZoom;
        EXPECT_EQ(z.stView.nViewKind, c.kind);
        const tagVMCARPATH &path = globals_->state().stCarPath;
        if (c.kind == ROUTEMAP_ZOOM_KIND_VECTOR) {
            // route() always sets this reference, so null shows it was dropped from the route
            // itself. That is why each case builds a fresh one.
            EXPECT_EQ(r->stMem.pstRoads[0].pstGuide->pstSecond, nullptr);
            EXPECT_EQ(path.nCount, 0);
            continue;
        }
        EXPECT_EQ((z.aunPictureKey[0] >> 8) & 0xFFu, c.kind == ROUTEMAP_ZOOM_KIND_PICTURE1 ? 1u : 0u);
        // Slot 2 keeps the background even when a separate arrow picture supplies the path, as in
        // the fourth case.
        EXPECT_EQ(z.aunPictureKey[2], c.background);
        ASSERT_EQ(path.nCount, static_cast<int32_t>(c.path.size()));
        for (size_t k = 0; k < c.path.size(); ++k) {
            EXPECT_EQ(path.astPoint[k].x, c.path[k].x) << k;
            EXPECT_EQ(path.astPoint[k].y, c.path[k].y) << k;
        }
        // The path must carry the key of the picture it was made for.
        EXPECT_EQ(std::memcmp(path.aunViewKey, z.aunPictureKey, sizeof path.aunViewKey), 0);
    }
}

}  // namespace
