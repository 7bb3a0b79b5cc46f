// The car on the view over real data and real pictures: the car pictures of
// the sample package turned by the engine's rotation point where the car
// drives, the lanes of sample-city roads read through the data layer, and the
// area notice over a map database with district polygons.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "Engine/data/dbl.h"
#include "Engine/data/dbl_loaders.h"
#include "Engine/data/dbl_services.h"
#include "Engine/data/dblpub.h"
#include "Engine/data/m2dl_loader.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/cfg_block.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/config/gstr_language.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/graphics/picture/gpic_util.h"
#include "Engine/graphics/picture/grot.h"
#include "Engine/location/loc_services.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/mappub_car.h"
#include "tests/fakes/fake_recorder.h"
#include "tools/citybuild/citybuild.h"
#include "tools/configwriter/configwriter.h"
#include "tools/gresource/gresourcewriter.h"
#include "tools/mapdb/mapdb_scene.h"

namespace navi::test {
namespace {

namespace fs = std::filesystem;
constexpr double kPi = 3.14159265358979323846;

// The configuration from the writer's default set in a temporary folder,
// the map public state, and a car with a fix.
class CarCityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        char pattern[] = "/tmp/navi-mapcar-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = std::string(pattern) + "/";
        ASSERT_TRUE(configwriter::writeConfigSet(root_, configwriter::defaultConfig()));
        units_.assign(root_.begin(), root_.end());
        ASSERT_EQ(CFG_Startup(reinterpret_cast<const GCHAR *>(units_.c_str())), 0);
        ASSERT_EQ(MAPPUB_Create(), 1);
        g_pstLocCar->bFixValid = 1;
    }
    void TearDown() override
    {
        MAPPUB_Destroy();
        g_pstPub = nullptr;
        CFG_Cleanup();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
        fake::reset();
    }
    static void setParam(int32_t id, int32_t value) { CFG_SetParam(id, &value); }
    std::string root_;
    std::u16string units_;
};

/* ---- Pictures ------------------------------------------------------------------------ */

const gresource::Picture *pictureOf(const gresource::Package &pkg, int32_t id)
{
    for (const gresource::Picture &p : pkg.pictures) {
        if (p.id == id) {
            return &p;
        }
    }
    return nullptr;
}

// Where the red nose of a picture lies from the centroid of the whole
// picture: degrees clockwise from up on the screen, after turning the
// picture with the graphics layer's rotation by angle (counter-clockwise).
double noseBearing(const gresource::Picture &pic, int32_t angle)
{
    std::vector<uint8_t> pixels = pic.payload;
    std::vector<uint8_t> alpha = pic.alpha;
    tagGBITMAP src{};
    GGI_DescribeRGB565(&src, reinterpret_cast<uint16_t *>(pixels.data()), pic.width, pic.height);
    src.pAlpha = alpha.data();
    src.nAlphaBytes = static_cast<int32_t>(alpha.size());
    tagGBITMAP *turned = GROT_CreateRotateBitmap(&src, angle);
    EXPECT_NE(turned, nullptr);
    if (turned == nullptr) {
        return -1000;
    }
    double sx = 0, sy = 0, n = 0, rx = 0, ry = 0, rn = 0;
    for (int32_t y = 0; y < turned->nHeight; ++y) {
        for (int32_t x = 0; x < turned->nWidth; ++x) {
            const size_t i = static_cast<size_t>(y) * static_cast<size_t>(turned->nWidth) + static_cast<size_t>(x);
            if (turned->pAlpha[i] < 128) {
                continue;
            }
            uint16_t v = 0;
            std::memcpy(&v, turned->pPixels + static_cast<size_t>(y) * turned->nPitch + 2 * x, 2);
            sx += x;
            sy += y;
            n += 1;
            const int32_t r = (v >> 11) & 0x1F, g = (v >> 5) & 0x3F, b = v & 0x1F;
            if (r >= 28 && g <= 8 && b <= 4) {
                rx += x;
                ry += y;
                rn += 1;
            }
        }
    }
    gpic::FreeOutput(nullptr, turned);
    EXPECT_GT(rn, 0);
    if (rn == 0 || n == 0) {
        return -1000;
    }
    const double dx = rx / rn - sx / n;
    const double dy = ry / rn - sy / n;
    double b = std::atan2(dx, -dy) * 180.0 / kPi;
    return b < 0 ? b + 360 : b;
}

double angleGap(double a, double b)
{
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180 ? 360 - d : d;
}

// North up: the flat car picture that the car's state chooses, turned by
// the angle chosen with it, points where the car drives (compass bearing).
TEST_F(CarCityTest, FlatCarPointsAlongItsDirectionInNorthUp)
{
    const gresource::Package pkg = gresource::SamplePackage();
    for (const bool fix : {true, false}) {
        g_pstLocCar->bFixValid = fix ? 1 : 0;
        for (const float direction : {0.0f, 30.0f, 90.0f, 135.0f, 200.0f, 270.0f, 315.0f}) {
            SCOPED_TRACE(::testing::Message() << "fix " << fix << " direction " << direction);
            tagGMAPCARINFO car{};
            car.fDirection = direction;
            uint32_t id = 0;
            int32_t kind = -1;
            const int32_t angle = MAPPUB_GetMapCarID(nullptr, 0, &car, &id, &kind);
            EXPECT_EQ(id, fix ? 0x01020009u : 0x01010009u);
            const gresource::Picture *pic = pictureOf(pkg, static_cast<int32_t>(id));
            ASSERT_NE(pic, nullptr);
            EXPECT_LT(angleGap(noseBearing(*pic, angle), direction), 6.0) << "angle " << angle;
        }
    }
}

// Every picture the car set needs is in the sample package: flat sets per
// icon, the zoom car, the three pitched sets (the follow picture 9 points
// up), halo, models with their size, walking figures and arrow.
TEST_F(CarCityTest, SamplePackageHoldsEveryCarPictureWithItsDirection)
{
    const gresource::Package pkg = gresource::SamplePackage();
    for (int32_t set = 0; set < 3; ++set) {
        for (int32_t icon = 0; icon < 5; ++icon) {
            const gresource::Picture *flat = pictureOf(pkg, 0x01010009 + (set << 16) + icon);
            ASSERT_NE(flat, nullptr) << set << "/" << icon;
            EXPECT_LT(angleGap(noseBearing(*flat, 0), 0), 6.0);
        }
        for (int32_t i = 0; i < 32; ++i) {
            const gresource::Picture *dir = pictureOf(pkg, 0x01040001 + (set << 16) + i);
            ASSERT_NE(dir, nullptr) << set << "/" << i;
            // Picture i points i x 11.25 degrees counter-clockwise from east.
            const double bearing = std::fmod(450.0 - i * 11.25, 360.0);
            EXPECT_LT(angleGap(noseBearing(*dir, 0), bearing), 6.0) << set << "/" << i;
        }
        const gresource::Picture *follow = pictureOf(pkg, 0x01040009 + (set << 16));
        EXPECT_LT(angleGap(noseBearing(*follow, 0), 0), 6.0);
    }
    for (int32_t icon = 0; icon < 5; ++icon) {
        ASSERT_NE(pictureOf(pkg, 0x01070001 + icon), nullptr);
    }
    for (int32_t id : {0x01080001, 0x01080002, 0x01080003}) {
        const gresource::Picture *model = pictureOf(pkg, id);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->format, 11);
        ASSERT_FALSE(model->rects.empty());
        EXPECT_EQ(model->rects[0].left, 100);
        EXPECT_GT(model->payload.size(), 16u);
    }
    for (int32_t id : {0x01080004, 0x10020001, 0x10020002, 0x10010009}) {
        EXPECT_NE(pictureOf(pkg, id), nullptr) << std::hex << id;
    }
    EXPECT_FALSE(gresource::Write(pkg).empty());
}

// The pitched software car's direction picture for a car seen at 95 degrees
// on the screen without a fix points that way once drawn.
TEST_F(CarCityTest, PitchedCarPictureOfAMovedMapShowsTheScreenDirection)
{
    const gresource::Package pkg = gresource::SamplePackage();
    const int32_t index = MAPPUB_GetCarDirIndex(95.0f);
    EXPECT_EQ(index, 8);
    const gresource::Picture *pic = pictureOf(pkg, 0x01040001 + index);
    ASSERT_NE(pic, nullptr);
    EXPECT_LT(angleGap(noseBearing(*pic, 0), 450.0 - 95.0), 12.0);
}

/* ---- Lanes of sample-city roads ------------------------------------------------------------ */

// Lane bytes of a turn:lanes value: bit 0 left, 1 through, 2 right, 3 reverse.
std::vector<int16_t> expectedLanes(const std::string &turnLanes)
{
    std::vector<int16_t> out;
    size_t start = 0;
    while (start <= turnLanes.size()) {
        const size_t end = std::min(turnLanes.find('|', start), turnLanes.size());
        const std::string lane = turnLanes.substr(start, end - start);
        int16_t b = 0;
        size_t s = 0;
        while (s <= lane.size()) {
            const size_t e = std::min(lane.find(';', s), lane.size());
            const std::string t = lane.substr(s, e - s);
            if (t == "left" || t == "slight_left" || t == "sharp_left" || t == "merge_to_left") b |= 1;
            if (t == "through") b |= 2;
            if (t == "right" || t == "slight_right" || t == "sharp_right" || t == "merge_to_right") b |= 4;
            if (t == "reverse") b |= 8;
            s = e + 1;
        }
        if (b == 0) {
            break;  // a lane without turns ends the stored list
        }
        out.push_back(b);
        start = end + 1;
    }
    if (out.size() > 15) {
        out.resize(15);
    }
    return out;
}

TEST_F(CarCityTest, LanesOfSampleCityRoadsComeInTheirOrder)
{
    const std::string city = NAVI_CITY_DATA;
    if (!fs::exists(city + "overall/global.dat")) {
        GTEST_SKIP() << "no sample city at " << city;
    }
    citybuild::Network network;
    std::string error;
    ASSERT_TRUE(citybuild::readGeoJson(NAVI_SOURCE_DIR "/data/osm/gothenburg-west-roads.geojson.gz", network, &error))
        << error;
    const std::u16string units(city.begin(), city.end());
    tagGINITPATHS paths{};
    Gstrlcpy(paths.szPath[0], reinterpret_cast<const GCHAR *>(units.c_str()), GMAX_PATH);
    paths.alLoaderParam[3] = 1;
    ASSERT_EQ(dbl_Init(DBL_BIT_MAP, &paths), 0);
    void *handle = m2dl_CreateAssociationID();
    ASSERT_NE(handle, nullptr);
    // Level-4 roads by their first two points.
    struct Piece {
        tagGVAEOBJECTID key;
        tagGPOINT a, b;
    };
    std::vector<Piece> pieces;
    const tagGRECT cityRect{11800000, 57800000, 12000000, 57600000};
    tagGVAEOBJECTID keys[64];
    const int32_t meshes = m2dl_GetMeshIDListByRect(100, &cityRect, 64, keys);
    for (int32_t k = 0; k < meshes; ++k) {
        tagGMESHREQUEST request{handle, M2DL_SECTION_ROADS, 1, keys[k], {}};
        tagGMESHDATA mesh{};
        if (m2dl_GetMeshData(&request, &mesh) != 0) {
            continue;
        }
        for (uint32_t i = 0; i < mesh.unRoadCount; ++i) {
            const tagGMESHLINE &l = mesh.pstRoads[i];
            if (l.usCount < 2) {
                continue;
            }
            Piece p{};
            if (m2dl_GetPackRoadId(&mesh, static_cast<int32_t>(i), &p.key) != 0) {
                continue;
            }
            const auto *pts = static_cast<const tagGPOINT *>(l.pPoints);
            p.a = pts[0];
            p.b = pts[1];
            pieces.push_back(p);
        }
        m2dl_Free(&mesh);
    }
    m2dl_ReleaseAssociationID(handle);
    ASSERT_FALSE(pieces.empty());
    auto near = [](const tagGPOINT &p, const citybuild::Fine &f) {
        return std::abs(p.x - static_cast<int32_t>(std::lround(f.x / 10.0))) <= 2 &&
               std::abs(p.y - static_cast<int32_t>(std::lround(f.y / 10.0))) <= 2;
    };
    int32_t checked = 0;
    for (const citybuild::Road &road : network.roads) {
        if (road.turnLanes.empty() || road.lanes2.size() > 0 || road.points.size() < 2 ||
            road.codes.direction == roadcodes::kDirBoth) {
            continue;
        }
        const std::vector<int16_t> expected = expectedLanes(road.turnLanes);
        if (expected.empty()) {
            continue;
        }
        for (const Piece &p : pieces) {
            if (!near(p.a, road.points[0]) || !near(p.b, road.points[1])) {
                continue;
            }
            SCOPED_TRACE("way " + std::to_string(road.id) + " turn:lanes=" + road.turnLanes);
            g_pstLocCar->bFixValid = 1;
            g_pstLocCar->stRoadID = p.key;
            g_pstLocCar->lRoadDir = 0;
            std::memset(&g_pstLocCar->stRoadID2, 0, sizeof(g_pstLocCar->stRoadID2));
            int16_t lanes[GMAPCAR_MAX_LANES] = {};
            const int32_t n = MAPPUB_GetLanesObj(lanes, 0);
            EXPECT_EQ(std::vector<int16_t>(lanes, lanes + (n > 0 ? n : 0)), expected);
            ++checked;
            break;
        }
    }
    dbl_Uninit(DBL_BIT_MAP);
    EXPECT_GE(checked, 3) << "too few one-way roads with turn lanes found";
}

/* ---- Area notice over district polygons ------------------------------------------------- */

TEST_F(CarCityTest, AreaNoticeOverADatabaseWithDistrictPolygons)
{
    const std::string db = root_ + "db/";
    mapdb::AdminNames names;
    ASSERT_TRUE(mapdb::loadAdminNames(NAVI_SOURCE_DIR "/data/admin/china-admin-pca-code.json", names));
    mapdb::WriteOptions options;
    options.names = &names;
    std::string error;
    ASSERT_TRUE(mapdb::writeScene(mapdb::sampleScene(), db, options, &error)) << error;
    const std::u16string units(db.begin(), db.end());
    Gstrlcpy(g_stCFGConfig.stText.szMapPath, reinterpret_cast<const GCHAR *>(units.c_str()), GMAX_PATH);
    setParam(G_SOUND_CROSSAREA, 1);
    setParam(G_SOUND_CROSSAREA2, 0);
    // The area names come from the POI module (a fake here): the code in text.
    fake::setHook("poi_GetAdareaExtraInfo", [](const fake::Call &call) {
        auto *info = reinterpret_cast<tagGADAREAINFOEX *>(std::stoull(call.args.at(2), nullptr, 16));
        const std::string code = call.args.at(0);
        std::memset(info, 0, sizeof(*info));
        for (size_t i = 0; i < code.size(); ++i) {
            info->szCityName[i] = static_cast<GCHAR>('C');
            info->szTownName[i] = static_cast<GCHAR>(code[i]);
        }
        return 0;
    });
    auto update = [](int32_t x, int32_t y) {
        g_pstLocCar->stCoord = {x, y};
        GCHAR text[GMAPCAR_AREA_TEXT_LEN] = {};
        const int32_t result = MAPPUB_GetCrossAreaSound(text);
        std::string out;
        const GCHAR *lead = GSTR_GetString(1);
        int32_t i = 0;
        while (lead != nullptr && lead[i] != 0 && text[i] == lead[i]) {
            ++i;
        }
        for (; text[i] != 0; ++i) {
            out.push_back(static_cast<char>(text[i]));
        }
        return std::make_pair(result, out);
    };
    // The start district (Dongcheng's polygon) is taken silently.
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(update(116400000, 39870000), std::make_pair(1, std::string())) << i;
    }
    EXPECT_EQ(g_pstPub->stState.lAreaCode, 110101);
    // Into the next polygon (Xicheng): said once.
    EXPECT_EQ(update(116470000, 39870000), std::make_pair(1, std::string("CCCCCC110102")));
    EXPECT_EQ(update(116470000, 39870000), std::make_pair(1, std::string()));
    // The mesh east of it lies wholly in Chaoyang: quiet for 1,200 updates.
    for (int32_t i = 2; i <= 1200; ++i) {
        ASSERT_EQ(update(116550000, 39870000), std::make_pair(1, std::string())) << i;
    }
    EXPECT_EQ(update(116550000, 39870000), std::make_pair(1, std::string("CCCCCC110105")));
}

}  // namespace
}  // namespace navi::test
