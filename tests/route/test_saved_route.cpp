// Saved route file: files written by tools/avoidfiles load with every field
// in place; the engine's writer gives the same bytes as that writer; the
// size, version, checksum and count checks (3,564 bytes load 7 points, 3,563
// load 0, any changed byte after offset 120 loads 0, the zero area of the
// head does not count, counts beyond the callers' 7 points load 0).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Engine/route/rou_savedroute.h"
#include "tests/route/avoid_test_util.h"

using namespace navi::avoidtest;

namespace {

constexpr size_t kFullFile = 3564;   // 120 + 7 x (456 + 36)

// The engine records of the writer's records (field by field).
tagVMPOIRESULT engineForm(const af::JourneyPoint &p)
{
    // Starts from zero because the tests compare whole records with memcmp: fields not set here
    // and the unused ends of the texts must be zero.
    tagVMPOIRESULT r{};
    r.stPoi.lSource = p.source;
    r.stPoi.ucIndicatorA = p.indicators[0];
    r.stPoi.ucIndicatorB = p.indicators[1];
    r.stPoi.ucIndicatorC = p.indicators[2];
    r.stPoi.ucPriority = p.indicators[3];
    r.stPoi.lPoiIndex = p.poiIndex;
    r.stPoi.lMatchCode = p.matchCode;
    r.stPoi.lHilightFlag = p.hilight;
    r.stPoi.lDistance = p.distance;
    r.stPoi.ucIndicatorD = p.indicators2[0];
    r.stPoi.ucIndicatorE = p.indicators2[1];
    r.stPoi.aucReserved[0] = p.indicators2[2];
    r.stPoi.aucReserved[1] = p.indicators2[3];
    r.stPoi.stObjectID = tagGVAEOBJECTID{p.id.layer, p.id.spare, p.id.area, p.id.mesh, p.id.object};
    r.stPoi.lAdminCode = p.areaCode;
    r.stPoi.lCategory = p.category;
    r.stPoi.x = p.coord[0];
    r.stPoi.y = p.coord[1];
    r.stPoi.lReserved1 = p.coord[2];
    r.stPoi.lNaviX = p.entry[0];
    r.stPoi.lNaviY = p.entry[1];
    r.stPoi.lReserved2 = p.entry[2];
    // Copies up to the field's size in 16-bit units and adds no terminator. A 64-unit name fills
    // szName completely, while a shorter one is followed by the zeros already in r.
    auto copy = [](const std::u16string &s, GCHAR *out, size_t units) {
        for (size_t i = 0; i < units && i < s.size(); ++i) out[i] = s[i];
    };
    copy(p.name, r.stPoi.szName, 64);
    copy(p.address, r.stPoi.szAddr, 64);
    copy(p.telephone, r.stPoi.szTel, 32);
    copy(p.town, r.szDistrict, 32);
    return r;
}

tagVMLEGEND engineForm(const af::RoutePoint &p)
{
    tagVMLEGEND r{};
    r.stLink = tagGVAEOBJECTID{p.road.layer, p.road.spare, p.road.area, p.road.mesh, p.road.object};
    r.unSense = p.sense;
    r.unPosition = p.position;
    r.nX = p.longitude;
    r.nY = p.latitude;
    r.nNext = p.next;
    r.nRule = p.rule;
    return r;
}

// Sets up a fresh folder for each test, with seven journey points and seven route points in the
// writer's form. Tests turn these into file bytes, change them where needed and pass them to load,
// which rewrites the same route.dat and reads it back into out and outRoute.
class SavedRoute : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir.path().empty());
        points = af::sampleJourneyPoints(7);
        routePoints = af::sampleRoutePoints(7);
        // A name that fills its field, and a town name with a character beyond Latin.
        points[3].name = std::u16string(64, u'n');
        points[6].town = u"\u4E2D\u5C71";
    }
    std::string path() const { return dir.file("route.dat"); }
    int32_t load(const std::vector<uint8_t> &bytes)
    {
        // A failed write gives -100, which matches no expected count, so it cannot pass for a file
        // the loader refused with 0.
        if (!af::writeFile(path(), bytes)) return -100;
        return roudm_LoadData(gtext(path()).data(), out, outRoute);
    }

    TempDir dir;
    std::vector<af::JourneyPoint> points;
    std::vector<af::RoutePoint> routePoints;
    tagVMPOIRESULT out[ROUDM_MAX_POINTS];
    tagVMLEGEND outRoute[ROUDM_MAX_POINTS];
};

// Compares the loaded records with engineForm's version of the same points, as whole structures.
TEST_F(SavedRoute, WrittenFileLoadsEveryField)
{
    const std::vector<uint8_t> bytes = af::savedRouteFile(points, routePoints);
    ASSERT_EQ(bytes.size(), kFullFile);
    ASSERT_EQ(load(bytes), 7);
    for (size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        const tagVMPOIRESULT e = engineForm(points[i]);
        EXPECT_EQ(std::memcmp(&out[i], &e, sizeof e), 0);
        const tagVMLEGEND r = engineForm(routePoints[i]);
        EXPECT_EQ(std::memcmp(&outRoute[i], &r, sizeof r), 0);
    }
    EXPECT_EQ(out[6].szDistrict[0], 0x4E2D);
    // Fixed values check the result independently of engineForm, where a field mapped wrongly in
    // the same way as in the loader would go unnoticed.
    EXPECT_EQ(out[2].stPoi.lNaviY, 57700010 + 2);
    EXPECT_EQ(outRoute[5].nRule, 1);
}

// Gives the same points to both writers, the engine's through engineForm, and expects identical
// files. The save answers 1 on success, also for zero points, where null buffers are accepted.
TEST_F(SavedRoute, EngineWriterGivesTheWritersBytes)
{
    std::vector<tagVMPOIRESULT> ep;
    std::vector<tagVMLEGEND> er;
    for (const af::JourneyPoint &p : points) ep.push_back(engineForm(p));
    for (const af::RoutePoint &r : routePoints) er.push_back(engineForm(r));
    ASSERT_EQ(roudm_SaveData(gtext(path()).data(), ep.data(), er.data(), 7), 1);
    EXPECT_EQ(readBytes(path()), af::savedRouteFile(points, routePoints));

    // n = 0: a 120-byte file that loads as no points.
    ASSERT_EQ(roudm_SaveData(gtext(path()).data(), nullptr, nullptr, 0), 1);
    const std::vector<uint8_t> empty = readBytes(path());
    EXPECT_EQ(empty, af::savedRouteFile({}, {}));
    EXPECT_EQ(empty.size(), 120u);
    EXPECT_EQ(roudm_LoadData(gtext(path()).data(), out, outRoute), 0);
}

TEST_F(SavedRoute, RefusedSaves)
{
    // Eight records are really there, so the save of 8 is refused for its count and not for lack
    // of data.
    std::vector<tagVMPOIRESULT> ep(8);
    std::vector<tagVMLEGEND> er(8);
    EXPECT_EQ(roudm_SaveData(gtext(path()).data(), ep.data(), er.data(), 8), 0);
    EXPECT_EQ(roudm_SaveData(gtext(path()).data(), ep.data(), er.data(), -1), 0);
    EXPECT_EQ(roudm_SaveData(nullptr, ep.data(), er.data(), 7), 0);
    EXPECT_EQ(roudm_SaveData(gtext(path()).data(), nullptr, er.data(), 7), 0);
    EXPECT_EQ(roudm_SaveData(gtext(path()).data(), ep.data(), nullptr, 7), 0);
    // Checked before the last case: none of the refused saves may have left a file at the path.
    EXPECT_FALSE(exists(path()));
    EXPECT_EQ(roudm_SaveData(gtext(dir.file("missing/route.dat")).data(), ep.data(), er.data(), 7), 0);
}

TEST_F(SavedRoute, ShortFilesLoadNothing)
{
    std::vector<uint8_t> bytes = af::savedRouteFile(points, routePoints);
    // One byte short of what seven points need, 3563 instead of 3564. The 119 bytes below are one
    // short of the head alone.
    bytes.resize(kFullFile - 1);
    EXPECT_EQ(load(bytes), 0);
    bytes.resize(119);
    EXPECT_EQ(load(bytes), 0);
    EXPECT_EQ(roudm_LoadData(gtext(dir.file("none.dat")).data(), out, outRoute), 0);
    EXPECT_EQ(roudm_LoadData(nullptr, out, outRoute), 0);
    // Longer than needed is fine: only the records of n points count.
    bytes = af::savedRouteFile(points, routePoints);
    // The extra byte lies behind the last record, so neither the size check nor the checksum
    // objects to it.
    bytes.push_back(0x5A);
    EXPECT_EQ(load(bytes), 7);
}

// Changes one byte at a time, starting from a good copy in each round, through all 3564 - 120 =
// 3444 bytes behind the head.
TEST_F(SavedRoute, EveryChangedByteAfterTheHeadLoadsNothing)
{
    const std::vector<uint8_t> good = af::savedRouteFile(points, routePoints);
    for (size_t at = 120; at < good.size(); ++at) {
        std::vector<uint8_t> bytes = good;
        // Adding 1 and cutting to a byte changes any value, 255 included, which becomes 0.
        bytes[at] = static_cast<uint8_t>(bytes[at] + 1);
        ASSERT_EQ(load(bytes), 0) << "byte " << at;
    }
}

// Changes one head byte per case. Those expected to load 7 are bytes the loader ignores: the spare
// bytes and both ends of the zero area, offsets 13 and 111. The neighbours at 12 and 112 belong to
// the version and the checksum and must stop the load.
TEST_F(SavedRoute, HeadChecks)
{
    const std::vector<uint8_t> good = af::savedRouteFile(points, routePoints);
    struct Case {
        const char *what;
        size_t at;
        int32_t loads;
    };
    const Case cases[] = {{"byte 0", 0, 0},        {"spare byte 1", 1, 7},  {"spare byte 3", 3, 7},
                          {"version text", 6, 0},  {"version end", 12, 0},  {"zero area start", 13, 7},
                          {"zero area end", 111, 7}, {"checksum", 112, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        bytes[c.at] = static_cast<uint8_t>(bytes[c.at] + 1);
        EXPECT_EQ(load(bytes), c.loads);
    }
}

TEST_F(SavedRoute, CountsBeyondTheCallersRoomLoadNothing)
{
    // Eight real points: more than the 7 the callers have room for.
    const std::vector<af::JourneyPoint> eight = af::sampleJourneyPoints(8);
    const std::vector<af::RoutePoint> eightRoute = af::sampleRoutePoints(8);
    EXPECT_EQ(load(af::savedRouteFile(eight, eightRoute)), 0);
    // The extreme counts probe the size calculation. At 492 bytes a point, 0x80000000 points come
    // to a multiple of 2^32, which would wrap to 0 in 32 bits and make the file look long enough;
    // 4000000 points need 1,968,000,000 bytes, which still fits a signed 32-bit number but is far
    // beyond the file.
    for (int32_t count : {-1, 0x7FFFFFFF, static_cast<int32_t>(0x80000000u), 4000000}) {
        SCOPED_TRACE(count);
        af::SavedRouteOptions o;
        o.count = count;
        EXPECT_EQ(load(af::savedRouteFile(points, routePoints, o)), 0);
    }
    // A smaller count than the records written reads that many points; the
    // checksum then covers more than it reads, so the load fails.
    af::SavedRouteOptions three;
    // Three points need 120 + 3 x 492 = 1596 bytes, which the 3564-byte file has, so the size
    // check does not stop this load.
    three.count = 3;
    EXPECT_EQ(load(af::savedRouteFile(points, routePoints, three)), 0);
}

// With either buffer null the loader returns the count from the head without comparing the
// checksum, so a caller must not take that answer as proof that the file will load.
TEST_F(SavedRoute, WithoutBothBuffersTheCountIsAnsweredUnchecked)
{
    af::SavedRouteOptions lying;
    // Writes a checksum that does not fit the records. The same file then answers 7 with one
    // buffer missing and 0 with both given.
    lying.checksumValue = 12345;
    ASSERT_TRUE(af::writeFile(path(), af::savedRouteFile(points, routePoints, lying)));
    EXPECT_EQ(roudm_LoadData(gtext(path()).data(), out, nullptr), 7);
    EXPECT_EQ(roudm_LoadData(gtext(path()).data(), nullptr, outRoute), 7);
    EXPECT_EQ(roudm_LoadData(gtext(path()).data(), out, outRoute), 0);
}

}  // namespace
