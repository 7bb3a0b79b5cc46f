// Geometry services of the scene's public layer: its own computations, the
// forwards to the engine frame (checked against the frame's functions) and
// to the data layer (checked on the data layer's recording fakes).
#include <gmock/gmock.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "Engine/frame/base/ggeometry.h"
#include "Engine/frame/base/gmeshgrid.h"
#include "tests/map/scene_fixture.h"

using namespace scene_test;
namespace fake = navi::fake;

namespace {

// Adds nothing to the shared scene fixture; the subclass only gives these tests a suite name of
// their own.
class GeoServiceTest : public SceneTest {};

TEST_F(GeoServiceTest, OwnComputations)
{
    const GCHAR mixed[] = {'a', '\\', 'b', '/', 'c', 0};
    const GCHAR plain[] = {'a', 'b', 'c', 0};
    // The first separator in the string wins: the backslash at index 1 comes before the slash at
    // index 3. With no separator, or a null string, the answer falls back to '/'.
    EXPECT_EQ(pub_GetSlash(mixed), '\\');
    EXPECT_EQ(pub_GetSlash(plain), '/');
    EXPECT_EQ(pub_GetSlash(nullptr), '/');
    const uint8_t abc[] = {'a', 'b', 'c'};
    // The checksum is the plain sum of the bytes on top of the third argument: 97 + 98 + 99 + 0 =
    // 294.
    EXPECT_EQ(pub_GetChecksum(abc, 3, 0), 294);
    const uint8_t high[] = {0xFF, 0x80};
    // Bytes of 0x80 and above must be added as unsigned values; read as signed chars they would
    // contribute -1 and -128.
    EXPECT_EQ(pub_GetChecksum(high, 2, 10), 10 + 255 + 128);
    // A tenth of a degree in 1/1024 arc-seconds, both ways; the float step
    // keeps 24 bits of the input.
    int32_t x = 0;
    int32_t y = 0;
    // 368640 / 1024 = 360 arc-seconds = 0.1 degree, which is 100000 in millionths of a degree.
    const int32_t tenth = 368640;
    pub_WGSToVM(&tenth, &tenth, &x, &y);
    EXPECT_EQ(x, 100000);
    // Needs 27 bits, so as a float it becomes 123456792. That moves the truncated result from
    // 33489797 to 33489798, so a conversion done purely in doubles would fail here.
    const int32_t big = 123456789;
    pub_WGSToVM(&big, &tenth, &x, &y);
    EXPECT_EQ(x, static_cast<int32_t>(static_cast<double>(static_cast<float>(big)) * 0.0009765625 / 3600 * 1000000));
    const int32_t mapUnits = 100000;
    pub_VMToWGS(&x, &y, &mapUnits, &mapUnits);
    EXPECT_EQ(x, 368640);
    // Grid positions of the four levels.
    for (int32_t level = 1; level <= 4; ++level) {
        ASSERT_EQ(pub_XYToWor(1000, 2000, &x, &y, 3, 5, level), 0);
        // Columns advance in steps of four scale units and rows in steps of three. Rows count
        // downwards from the north edge, hence the subtraction.
        EXPECT_EQ(x, 1000 + 4 * 3 * g_nzXYToWorScale[level - 1][0]);
        EXPECT_EQ(y, 2000 - 3 * 5 * g_nzXYToWorScale[level - 1][1]);
    }
    EXPECT_EQ(pub_XYToWor(0, 0, &x, &y, 1, 1, 5), GSCENE_FAIL);
    tagGMAPOBJ *o = Create(800, 480, 4);
    EXPECT_EQ(pub_SetGDIRenderType(o, 3), 0);
    EXPECT_EQ(o->nGDIRenderType, 3);
    EXPECT_EQ(pub_SetGDIRenderType(nullptr, 3), GSCENE_FAIL);
}

TEST_F(GeoServiceTest, APointAlongAGridLine)
{
    // Grid points (column low, row high) of cells 100 wide and 50 high.
    const uint32_t a = (2u << 16) | 3u;
    // Column 60, row 40.
    const uint32_t b = (40u << 16) | 60u;
    int16_t out[2] = {-1, -1};
    const int32_t row = pub_StandPointOnLine(a, b, 11000000, 57000000, 100, 50, out, 200);
    int32_t px = 0;
    int32_t py = 0;
    // The same two grid points worked out by hand: a is 3 x 100 east and 2 x 50 south of the
    // origin, b is 60 x 100 east and 40 x 50 south.
    Math_PointOnLine(11000300, 56999900, 11006000, 56998000, &px, &py, 200);
    EXPECT_EQ(out[0], (px - 11000000) / 100);
    EXPECT_EQ(out[1], (57000000 - py) / 50);
    EXPECT_EQ(row, out[1]);
    // A marker value: the refused call with a cell width of 0 must leave the output untouched.
    out[0] = 7;
    EXPECT_EQ(pub_StandPointOnLine(a, b, 0, 0, 0, 50, out, 200), GSCENE_FAIL);
    EXPECT_EQ(out[0], 7);
}

TEST_F(GeoServiceTest, ForwardsToTheFrameGiveTheFramesAnswers)
{
    EXPECT_EQ(pub_CalcP2PDistance(11900000, 57700000, 11950000, 57710000),
              Math_CalcDistance(11900000, 57700000, 11950000, 57710000));
    EXPECT_EQ(pub_CalcP2PDistanceDM(11900000, 57700000, 11950000, 57710000),
              Math_CalcDistanceDM(11900000, 57700000, 11950000, 57710000));
    // A rounded direction of a full turn is east again.
    ASSERT_EQ(Math_CalcLineDir(0, 0, 1000000, -1), 360);
    // The frame itself answers 360 for this line; the public function folds that to 0, so the two
    // differ here on purpose.
    EXPECT_EQ(pub_CalcLineDir(0, 0, 1000000, -1), 0);
    // Due north is 90, so angles run counter-clockwise from east.
    EXPECT_EQ(pub_CalcLineDir(0, 0, 0, 1000), 90);
    int32_t p[2] = {50, 80};
    int32_t q[2] = {50, 80};
    // The public form takes points with a third coordinate and overwrites p in place. The 9s must
    // not affect the result: (50, 80) drops onto the x axis at (50, 0).
    EXPECT_EQ(pub_CalcProjPoint(0, 0, 9, 100, 0, 9, p), math_CalcProjPoint(0, 0, 100, 0, &q[0], &q[1]));
    EXPECT_EQ(p[0], q[0]);
    EXPECT_EQ(p[1], 0);
    // The ring is closed explicitly: the first corner is repeated and included in the count of 5.
    const tagGPOINT square[5] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}};
    EXPECT_EQ(pub_PntInPolygon(square, 5, 5, 5, 0), MATH_PT_INSIDE);
    EXPECT_EQ(pub_PntInPolygon(square, 5, 50, 5, 0), MATH_PT_OUTSIDE);
    // Seen along the eastward line, 2 is the left side and 1 the right.
    EXPECT_EQ(pub_PosSideChk(0, 0, 0, 10, 0, 0, 5, 5), 2);
    EXPECT_EQ(pub_PosSideChk(0, 0, 0, 10, 0, 0, 5, -5), 1);
    int32_t on[2] = {0, 0};
    EXPECT_EQ(pub_PointOnLine(11900000, 57700000, 0, 11910000, 57700000, 0, on, 100),
              Math_CalcDistance(11900000, 57700000, 11910000, 57700000));
    GCHAR code[15] = {};
    ASSERT_EQ(pub_Coords2SP(11920000, 57700000, code), 14);
    int32_t cx = 0;
    int32_t cy = 0;
    // The code fills 14 units; the terminator goes in the fifteenth before the string is read
    // back.
    code[14] = 0;
    ASSERT_EQ(pub_SP2Coords(code, &cx, &cy), 0);
    // The round trip is only required to land within 100 units, 0.0001 degree.
    EXPECT_NEAR(cx, 11920000, 100);
    EXPECT_NEAR(cy, 57700000, 100);
    int32_t bounds[4] = {0};
    const int32_t id = pub_GetWorldMeshIDByCoord(11920000, 57700000, 0, 4);
    ASSERT_NE(id, 0);
    EXPECT_EQ(pub_GetWorldMeshBnd(4, id, bounds), 1);
    EXPECT_LE(bounds[0], 11920000);
    EXPECT_GE(bounds[2], 11920000);
    EXPECT_EQ(pub_GetWorldLayerMeshID(1, id), Geo_GetWorldLayerMeshID(1, id));
}

// The ids of a rectangle's meshes come in the transform output buffer; a
// rectangle of more meshes than it holds is refused instead of cut short.
TEST_F(GeoServiceTest, MeshIdsFillTheOutputBufferOrAreRefused)
{
    int32_t *ids = nullptr;
    const int32_t n = pub_GetWorldMeshIDArray(11800000, 57800000, 0, 12100000, 57600000, 0, 4, &ids);
    ASSERT_GT(n, 0);
    ASSERT_EQ(ids, reinterpret_cast<int32_t *>(g_stPointBuf.pOut));
    // One spare entry shows that the frame stops at n by itself and not because the array is full.
    std::vector<int32_t> expected(n + 1);
    ASSERT_EQ(Geo_GetWorldMeshIDArray(4, 11800000, 57800000, 12100000, 57600000, expected.data(), n + 1), n);
    for (int32_t k = 0; k < n; ++k) {
        EXPECT_EQ(ids[k], expected[k]);
    }
    // Level 4 meshes are 1/8 x 1/12 degree: 20 x 20 degrees is 160 x 240.
    EXPECT_EQ(pub_GetWorldMeshIDArray(0, 60000000, 0, 20000000, 40000000, 0, 4, &ids), 0);
    // ids still pointed at the output buffer from the first call, so this also proves that a
    // refusal resets it.
    EXPECT_EQ(ids, nullptr);
}

TEST_F(GeoServiceTest, BuffersDecompressAndScrambleInPlace)
{
    const std::string text(2000, 'q');
    uLongf packedLength = compressBound(text.size());
    std::vector<uint8_t> packed(packedLength);
    ASSERT_EQ(compress(packed.data(), &packedLength, reinterpret_cast<const Bytef *>(text.data()), text.size()), Z_OK);
    std::vector<uint8_t> unpacked(2000);
    // In: the capacity of the destination. Out: the number of bytes written. It is therefore set
    // again before the call that must run out of room.
    uint32_t length = 2000;
    EXPECT_EQ(pub_Uncompress(unpacked.data(), &length, packed.data(), static_cast<uint32_t>(packedLength)), Z_OK);
    EXPECT_EQ(length, 2000u);
    EXPECT_EQ(std::string(unpacked.begin(), unpacked.end()), text);
    length = 100;
    EXPECT_EQ(pub_Uncompress(unpacked.data(), &length, packed.data(), static_cast<uint32_t>(packedLength)),
              Z_BUF_ERROR);
    std::vector<uint8_t> bytes(70, 0x41);
    // The last argument picks the direction: 0 scrambles, 1 restores.
    pub_EncryptCode(bytes.data(), 70, 0);
    EXPECT_NE(bytes[0], 0x41);
    pub_EncryptCode(bytes.data(), 70, 1);
    EXPECT_EQ(bytes, std::vector<uint8_t>(70, 0x41));
}

// The engine version and the version checks belong to the data layer.
TEST_F(GeoServiceTest, VersionsAreTheDataLayersAnswers)
{
    int32_t record[24] = {0};
    fake::setResult("dbl_GetNaviEngineVer", 0);
    EXPECT_EQ(pub_GetNaviEngineVer(record), 0);
    fake::setResult("dbl_CheckEngineData", 1);
    // The second pointer lies 8 entries into the same array, so the recorded arguments can be told
    // apart if they are swapped.
    EXPECT_EQ(pub_CheckEngineData(record, record + 8), 1);
    fake::setResult("dbl_CheckDataData", 2);
    EXPECT_EQ(pub_CheckDataData(record, record + 8), 2);
    const std::vector<fake::Call> calls = fake::calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].name, "dbl_GetNaviEngineVer");
    // The caller's pointer must reach the data layer unchanged.
    EXPECT_EQ(calls[0].args.at(0), fake::argValue(static_cast<const void *>(record)));
    EXPECT_EQ(calls[1].args.at(1), fake::argValue(static_cast<const void *>(record + 8)));
}

}  // namespace
