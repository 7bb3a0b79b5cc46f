/*
 * Tests of the geo maths: world mesh grid and position code, plane geometry,
 * web tile maths and the national coordinate offset.
 *
 * Expected figures are worked out by hand or with an independent script from
 * the formulas (noted at each table), never by calling the code under test.
 * The property tests draw from fixed seeds so that a failure replays.
 */
#include "Engine/frame/base/ggeometry.h"
#include "Engine/frame/base/gmeshgrid.h"
#include "Engine/frame/base/gnatoffset.h"
#include "Engine/frame/base/gwebtile.h"

#include "Engine/frame/base/gmem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

std::u16string Code(const GCHAR *units, size_t n)
{
    return std::u16string(reinterpret_cast<const char16_t *>(units), n);
}

std::vector<GCHAR> Units(const std::u16string &s)
{
    std::vector<GCHAR> v(s.begin(), s.end());
    v.push_back(0);
    return v;
}

/* ======================================================================== */
/* World mesh grid                                                           */
/* ======================================================================== */

struct MeshCase {
    int32_t lon, lat, layer, id;
};

/* Ids by hand: column = floor(lon' / (125,000 f)), row = floor((90e6 - lat) /
 * (83,333.333 f)), id = column + 1 + (2,880 / f) row. */
TEST(MeshGrid, MeshIdOfCoordinateAtEveryLayer)
{
    const MeshCase cases[] = {
        {116400000, 39900000, 4, 1731812}, /* column 931, row 601 */
        {116400000, 39900000, 3, 432466},  /* column 465, row 300 (of 1,440) */
        {116400000, 39900000, 2, 5332},    /* column 51, row 33 (of 160) */
        {116400000, 39900000, 1, 87},      /* column 6, row 4 (of 20) */
        {-1, 39900000, 4, 2880 + 2880 * 601}, /* longitude 359.999999: last column */
        {0, 89999999, 4, 1},
        {359999999 - 360000000, -89999999, 4, 2880 * 2160}, /* last mesh of the world */
    };
    for (const MeshCase &c : cases)
        EXPECT_EQ(Geo_GetWorldMeshIDByCoord(c.lon, c.lat, c.layer), c.id) << c.lon << "," << c.lat << " L" << c.layer;
}

TEST(MeshGrid, LayersWithoutGridGiveZeroEverywhere)
{
    int32_t a = -7, b = -7;
    double w = -1, h = -1;
    tagGAREAGRID grid{};
    for (int32_t layer : {0, 5, -1}) {
        EXPECT_EQ(Geo_GetWorldMeshIDByCoord(116400000, 39900000, layer), 0);
        EXPECT_EQ(Geo_GetWorldMeshBnd(layer, 1, &a, &a, &a, &a), 0);
        EXPECT_EQ(Geo_GetWorldLayerMeshID(layer, 1), 0);
        EXPECT_EQ(Geo_GetWorldGridSize(layer, &a, &b), 0);
        EXPECT_EQ(Geo_GetMeshSize(layer, &w, &h), 0);
        EXPECT_EQ(Geo_GetLayerMeshNum(layer, &a, &b), 0);
        EXPECT_EQ(Geo_XYToWor(0, 0, &a, &b, 1, 1, layer), 0);
        EXPECT_EQ(Geo_GetAreaGrid(&grid, layer, 0, 10, 10, 0), 0);
        EXPECT_EQ(Geo_GetAreaMeshID(1, layer, 0, 1, 1, 1), 0);
    }
    EXPECT_EQ(a, -7);
    EXPECT_EQ(w, -1);
}

TEST(MeshGrid, GridSizesAndFactors)
{
    const struct {
        int32_t layer, rows, columns, factor;
    } cases[] = {{1, 15, 20, 144}, {2, 120, 160, 18}, {3, 1080, 1440, 2}, {4, 2160, 2880, 1}};
    for (const auto &c : cases) {
        int32_t rows = 0, columns = 0, a = 0, b = 0;
        EXPECT_EQ(Geo_GetWorldGridSize(c.layer, &rows, &columns), c.rows * c.columns);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(columns, c.columns);
        EXPECT_EQ(Geo_GetLayerMeshNum(c.layer, &a, &b), c.factor * c.factor);
        EXPECT_EQ(a, c.factor);
        double w = 0, h = 0;
        EXPECT_EQ(Geo_GetMeshSize(c.layer, &w, &h), 1);
        EXPECT_DOUBLE_EQ(w, 125000.0 * c.factor);
        EXPECT_DOUBLE_EQ(h, 83333.333 * c.factor);
    }
}

TEST(MeshGrid, BoundsOfAMesh)
{
    int32_t w, n, e, s;
    ASSERT_EQ(Geo_GetWorldMeshBnd(4, 1731812, &w, &n, &e, &s), 1);
    EXPECT_EQ(w, 116375000);                    /* 931 x 125,000 */
    EXPECT_EQ(e, 116500000);
    EXPECT_EQ(n, 39916666);                     /* 90e6 - 601 x 83,333.333, truncated */
    EXPECT_EQ(s, 39833332);                     /* 39,916,666 - 83,333.333, truncated */

    /* East of 180 degrees bounds turn negative; the 180-degree meridian
     * itself (west edge of the mesh holding 180.1) is kept as +180. */
    const int32_t at1801 = Geo_GetWorldMeshIDByCoord(180100000, 0, 4);
    ASSERT_EQ(Geo_GetWorldMeshBnd(4, at1801, &w, &n, &e, &s), 1);
    EXPECT_EQ(w, 180000000);
    EXPECT_EQ(e, -179875000);
    const int32_t at1803 = Geo_GetWorldMeshIDByCoord(180300000, 0, 4);
    ASSERT_EQ(Geo_GetWorldMeshBnd(4, at1803, &w, &n, &e, &s), 1);
    EXPECT_EQ(w, -179750000);
    EXPECT_EQ(e, -179625000);

    /* Ids outside the grid are refused rather than turned into bounds. */
    EXPECT_EQ(Geo_GetWorldMeshBnd(4, 0, &w, &n, &e, &s), 0);
    EXPECT_EQ(Geo_GetWorldMeshBnd(4, 2880 * 2160 + 1, &w, &n, &e, &s), 0);
    EXPECT_EQ(Geo_GetWorldMeshBnd(1, 301, &w, &n, &e, &s), 0);
}

TEST(MeshGrid, CoarserLayerIdOfABaseMesh)
{
    const int32_t base = 1731812; /* Beijing, layer 4 */
    EXPECT_EQ(Geo_GetWorldLayerMeshID(4, base), base);
    EXPECT_EQ(Geo_GetWorldLayerMeshID(3, base), 432466);
    EXPECT_EQ(Geo_GetWorldLayerMeshID(2, base), 5332);
    EXPECT_EQ(Geo_GetWorldLayerMeshID(1, base), 87);
    EXPECT_EQ(Geo_GetWorldLayerMeshID(1, 0), 0);
}

TEST(MeshGrid, MeshRelativePointsToWorld)
{
    int32_t x = 0, y = 0;
    ASSERT_EQ(Geo_XYToWor(116375000, 39916666, &x, &y, 100, 200, 4), 1);
    EXPECT_EQ(x, 116375000 + 400);
    EXPECT_EQ(y, 39916666 - 600);
    ASSERT_EQ(Geo_XYToWor(108000000, 42000000, &x, &y, 10, 10, 1), 1);
    EXPECT_EQ(x, 108000000 + 10 * 4 * 144);
    EXPECT_EQ(y, 42000000 - 10 * 3 * 144);
}

TEST(MeshGrid, DeltaCodedPointsWrapIn16BitsAndPassThroughSinglePrecision)
{
    /* Increments are 16-bit: 0xFFFF steps back by one. World values pass
     * through single precision, whose step is 8 near 116e6: 116,375,004 lies
     * halfway and rounds to even, 116,375,008 (checked with Python's float32). */
    const tagGGEOPOINT in[] = {{1, 0, 99}, {0xFFFF, 4, 0}, {4, 0xFFFC, 0}, {0x10000 + 4, 0, 0}};
    tagGGEOPOINT out[4];
    uint16_t n = 0;
    ASSERT_EQ(Geo_RePntToLonLat(116375000, 39916664, 4, in, &n, out, 4, 4), 0);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(out[0].x, 116375008); /* rx 1 -> +4, rounded in float */
    EXPECT_EQ(out[0].y, 39916664);
    EXPECT_EQ(out[1].x, 116375000); /* rx 0 */
    EXPECT_EQ(out[1].y, 39916664 - 12);
    EXPECT_EQ(out[2].x, 116375000 + 16);
    EXPECT_EQ(out[2].y, 39916664);  /* ry back to 0 */
    EXPECT_EQ(out[3].x, 116375032); /* 0x10004 is +4 in 16 bits: rx 8 */
    EXPECT_EQ(out[0].z, 0);

    /* A buffer too small keeps whole points and says so. */
    tagGGEOPOINT small[2];
    ASSERT_EQ(Geo_RePntToLonLat(116375000, 39916664, 4, in, &n, small, 2, 4), GEO_ERR_TRUNCATED);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(small[1].y, 39916664 - 12);

    EXPECT_EQ(Geo_RePntToLonLat(0, 0, -1, in, &n, out, 4, 4), GD_ERR_FAILED);
    EXPECT_EQ(Geo_RePntToLonLat(0, 0, 65536, in, &n, out, 4, 4), GD_ERR_FAILED);
}

TEST(MeshGrid, AreaGridAndItsIds)
{
    /* Across longitude 0 at layer 4: the last column then the first. */
    tagGAREAGRID g{};
    ASSERT_EQ(Geo_GetAreaGrid(&g, 4, -100000, 39950000, 100000, 39850000), 4);
    EXPECT_EQ(g.nFirstColumn, 2880);
    EXPECT_EQ(g.nColumns, 2);
    EXPECT_EQ(g.nFirstRow, 600);
    EXPECT_EQ(g.nRows, 2); /* 39.95 lies in row 600, 39.85 in row 601 */

    int32_t ids[8];
    std::fill(std::begin(ids), std::end(ids), -7);
    ASSERT_EQ(Geo_GetWorldMeshIDArray(4, -100000, 39950000, 100000, 39850000, ids, 8), 4);
    EXPECT_EQ(ids[0], 2880 + 2880 * 600);
    EXPECT_EQ(ids[1], 1 + 2880 * 600);
    EXPECT_EQ(ids[2], 2880 + 2880 * 601);
    EXPECT_EQ(ids[3], 1 + 2880 * 601);
    EXPECT_EQ(ids[4], -7);

    /* Each id's position in the grid is its place in the list. */
    for (int32_t k = 0; k < 4; ++k)
        EXPECT_EQ(Geo_GetAreaMeshID(ids[k], 4, g.nFirstRow, g.nFirstColumn, g.nRows, g.nColumns), k + 1);
    EXPECT_EQ(Geo_GetAreaMeshID(2 + 2880 * 600, 4, g.nFirstRow, g.nFirstColumn, g.nRows, g.nColumns), 0);
    EXPECT_EQ(Geo_GetAreaMeshID(1 + 2880 * 602, 4, g.nFirstRow, g.nFirstColumn, g.nRows, g.nColumns), 0);
    EXPECT_EQ(Geo_GetAreaMeshID(ids[0], 4, g.nFirstRow, g.nFirstColumn, g.nRows, 0), 0);
    /* An east edge exactly on a mesh boundary does not take the next column. */
    ASSERT_EQ(Geo_GetAreaGrid(&g, 4, 116375000, 39900000, 116500000, 39850000), 4);
    EXPECT_EQ(g.nColumns, 1);
}

TEST(MeshGrid, IdListStopsAtCapacityAndReportsTruncation)
{
    /* A 3 x 3 area; room for 4 ids. */
    int32_t ids[6];
    std::fill(std::begin(ids), std::end(ids), -7);
    EXPECT_EQ(Geo_GetWorldMeshIDArray(4, 116000000, 40000000, 116375000, 39750000, ids, 4), GEO_ERR_TRUNCATED);
    const int32_t first = Geo_GetWorldMeshIDByCoord(116000000, 40000000, 4);
    EXPECT_EQ(ids[0], first);
    EXPECT_EQ(ids[2], first + 2);
    EXPECT_EQ(ids[3], first + 2880);
    EXPECT_EQ(ids[4], -7); /* nothing past the capacity */
    int32_t all[9];
    EXPECT_EQ(Geo_GetWorldMeshIDArray(4, 116000000, 40000000, 116375000, 39750000, all, 9), 9);
    EXPECT_EQ(all[8], first + 2 * 2880 + 2);
    EXPECT_EQ(Geo_GetWorldMeshIDArray(4, 116000000, 40000000, 116375000, 39750000, nullptr, 0), GEO_ERR_TRUNCATED);
    /* The whole world at layer 4 against a small buffer ends at once. */
    EXPECT_EQ(Geo_GetWorldMeshIDArray(4, 0, 89999999, 0, -89999999, ids, 6), GEO_ERR_TRUNCATED);
}

/* ======================================================================== */
/* Position code                                                             */
/* ======================================================================== */

TEST(PositionCode, EncodesKnownCoordinates)
{
    /* Base-24 digits worked out with an independent script. */
    const struct {
        int32_t lon, lat;
        const char16_t *code;
    } cases[] = {
        {0, 0, u"0000-0000-0000"},
        {116397128, 39916527, u"EEJM-8850-7BCF"},
        {180000000, 89999999, u"MECK-00B7-69NN"},
    };
    for (const auto &c : cases) {
        GCHAR out[16];
        std::fill(std::begin(out), std::end(out), GCHAR{0xAAAA});
        ASSERT_EQ(Global_WorldToSPCode(c.lon, c.lat, out, 16), GEO_SPCODE_LENGTH);
        EXPECT_EQ(Code(out, 14), std::u16string(c.code));
        EXPECT_EQ(out[14], 0);
        int32_t lon = -1, lat = -1;
        ASSERT_EQ(Global_SPCodeToWorld(&lon, &lat, out), GD_OK);
        EXPECT_EQ(lon, c.lon);
        EXPECT_EQ(lat, c.lat);
    }
}

TEST(PositionCode, EncodingRefusesOutOfRangeAndShortBuffers)
{
    GCHAR out[15];
    const struct {
        int32_t lon, lat;
    } bad[] = {{-1, 0}, {180000001, 0}, {0, 90000000}, {0, -1}};
    for (const auto &b : bad)
        EXPECT_EQ(Global_WorldToSPCode(b.lon, b.lat, out, 15), 0) << b.lon << "," << b.lat;
    EXPECT_EQ(Global_WorldToSPCode(1, 1, nullptr, 15), 0);
    EXPECT_EQ(Global_WorldToSPCode(1, 1, out, 13), 0);
    /* Exactly 14 units of room: the code without terminator, nothing more. */
    std::fill(std::begin(out), std::end(out), GCHAR{0xAAAA});
    EXPECT_EQ(Global_WorldToSPCode(1, 1, out, 14), 14);
    EXPECT_EQ(out[14], 0xAAAA);
}

TEST(PositionCode, DecodingRules)
{
    const struct {
        const char16_t *code;
        int32_t result, lon, lat;
    } cases[] = {
        {u"eejm-8850-7bcf", GD_OK, 116397128, 39916527},            /* lower case */
        {u"EEJMO8850O7BCF", GD_OK, 116397128, 39916527},            /* "O" separates */
        {u"EEJM 8850/7BCF", GD_OK, 116397128, 39916527},            /* any non-letter separates */
        {u"00001000000002", GD_OK, 24 * 24, 2},                     /* no separators: 7 digits each */
        {u"0000-0000-000", GD_ERR_FAILED, 0, 0},                    /* 13 units */
        {u"0000-0000-00000", GD_ERR_FAILED, 0, 0},                  /* 15 units */
        {u"00-0-0000-0000", GD_ERR_FAILED, 0, 0},                   /* two in the first seven */
        {u"0000-00-0-0000", GD_ERR_FAILED, 0, 0},                   /* three in all */
        {u"000000Z0000000", GD_OK, 35, 0},                          /* "Z" is the digit 35 */
    };
    for (const auto &c : cases) {
        const std::vector<GCHAR> code = Units(c.code);
        int32_t lon = -1, lat = -1;
        EXPECT_EQ(Global_SPCodeToWorld(&lon, &lat, code.data()), c.result) << std::string(code.begin(), code.end() - 1);
        if (c.result == GD_OK) {
            EXPECT_EQ(lon, c.lon);
            EXPECT_EQ(lat, c.lat);
        } else {
            EXPECT_EQ(lon, -1); /* outputs untouched on failure */
        }
    }
    int32_t v;
    EXPECT_EQ(Global_SPCodeToWorld(&v, &v, nullptr), GD_ERR_FAILED);
}

TEST(PositionCode, DigitHelpers)
{
    EXPECT_EQ(Global_SP_NUM2CHAR(0, 24), '0');
    EXPECT_EQ(Global_SP_NUM2CHAR(23, 24), 'N');
    EXPECT_EQ(Global_SP_NUM2CHAR(24, 24), 0);
    EXPECT_EQ(Global_SP_NUM2CHAR(-1, 24), 0);
    EXPECT_EQ(Global_SP_CHAR2NUM('z', -1), 35);
    EXPECT_EQ(Global_SP_CHAR2NUM('-', -1), -1);
}

/* Property: every point of the code's range survives a round trip through
 * the code exactly (the code's resolution is one millionth of a degree), and
 * lies inside the bounds of its own mesh at every layer. */
TEST(PositionCode, RandomPointsRoundTripThroughCodeAndMesh)
{
    std::mt19937 rng(0x5350u);
    std::uniform_int_distribution<int32_t> lonDist(0, 180000000), latDist(0, 89999999);
    for (int i = 0; i < 100000; ++i) {
        const int32_t lon = lonDist(rng), lat = latDist(rng);
        GCHAR code[15];
        ASSERT_EQ(Global_WorldToSPCode(lon, lat, code, 15), 14);
        int32_t backLon = -1, backLat = -1;
        ASSERT_EQ(Global_SPCodeToWorld(&backLon, &backLat, code), GD_OK);
        ASSERT_EQ(backLon, lon);
        ASSERT_EQ(backLat, lat);

        const int32_t layer = 1 + i % 4;
        int32_t w, n, e, s;
        ASSERT_EQ(Geo_GetWorldMeshBnd(layer, Geo_GetWorldMeshIDByCoord(lon, lat, layer), &w, &n, &e, &s), 1);
        /* Bounds are truncated to whole units; east of 180 degrees they are
         * reported one turn lower. */
        const int64_t east = e < w ? int64_t{e} + 360000000 : e;
        ASSERT_GE(lon, w) << lon << "," << lat << " L" << layer;
        ASSERT_LE(lon, east);
        ASSERT_LE(lat, n + 1);
        ASSERT_GE(lat, s);
    }
}

/* ======================================================================== */
/* Plane geometry                                                            */
/* ======================================================================== */

TEST(Geometry, Distances)
{
    /* Figures from an independent script of the same formula. */
    EXPECT_EQ(Math_CalcDistance(116000000, 39000000, 116000000, 39000000), 0);
    EXPECT_EQ(Math_CalcDistance(116000000, 39000000, 116000000, 40000000), 111194);
    EXPECT_EQ(Math_CalcDistanceDM(116000000, 39000000, 116000000, 40000000), 1111949);
    EXPECT_EQ(Math_CalcDistance(0, 0, 1000000, 0), 111194);              /* same parallel: cosine branch */
    EXPECT_EQ(Math_CalcDistance(0, 60000000, 1000000, 60000000), 55597); /* half at 60 degrees */
    EXPECT_EQ(Math_CalcDistance(116397128, 39916527, 121473701, 31230416), 1069046);
    EXPECT_EQ(Math_CalcDistance(121473701, 31230416, 116397128, 39916527), 1069046);

    EXPECT_FLOAT_EQ(Math_CalcDistanceEx(0, 0, 1000, 0), 85.2077f);
    EXPECT_FLOAT_EQ(Math_CalcDistanceEx(0, 0, 0, -1000), 111.1536f);
    EXPECT_NEAR(Math_CalcDistanceEx(0, 0, 35208, 35986), 5000.0f, 0.5f); /* 3 km east, 4 km north */
}

/* The quick distance around a place must give exactly the full formula's
 * whole metres: random pairs within the few kilometres it serves, at
 * latitudes from the equator to the far north and south, pairs on one
 * parallel (the formula's cosine branch) and just beside it, pairs whose
 * distance is a hair from a whole metre, and points too far for it. */
TEST(Geometry, DistanceNearAPlaceEqualsTheFullFormula)
{
    std::mt19937 rng(77);
    const int32_t latitudes[] = {0, 12345678, 31230416, 57700000, 70100000, 84000000, -45000000};
    int64_t pairs = 0;
    for (int32_t lat : latitudes) {
        tagGDISTNEAR near;
        Math_DistNearInit(&near, lat);
        std::uniform_int_distribution<int32_t> around(-40000, 40000), small(-300, 300);
        for (int32_t n = 0; n < 20000; ++n) {
            const int32_t x1 = 11900000 + around(rng), y1 = lat + around(rng);
            int32_t x2 = x1 + around(rng), y2 = y1 + around(rng);
            if (n % 4 == 1) {
                y2 = y1;                    /* one parallel */
            } else if (n % 4 == 2) {
                x2 = x1 + small(rng) * 30;  /* short, steep and shallow */
                y2 = y1 + small(rng) / 10;
            }
            ASSERT_EQ(Math_CalcDistanceNear(&near, x1, y1, x2, y2), Math_CalcDistance(x1, y1, x2, y2))
                << lat << ": " << x1 << "," << y1 << " " << x2 << "," << y2;
            ++pairs;
        }
        /* Walk one point until the distance crosses whole metres. */
        const int32_t x1 = 11900000, y1 = lat;
        for (int32_t k = 0; k < 4000; ++k) {
            const int32_t x2 = x1 + 7 * k, y2 = y1 + 3 * k;
            ASSERT_EQ(Math_CalcDistanceNear(&near, x1, y1, x2, y2), Math_CalcDistance(x1, y1, x2, y2)) << k;
        }
    }
    /* Far from the place, and no place at all: the full formula. */
    tagGDISTNEAR near;
    Math_DistNearInit(&near, 57700000);
    EXPECT_EQ(Math_CalcDistanceNear(&near, 11900000, 30000000, 11950000, 30040000),
              Math_CalcDistance(11900000, 30000000, 11950000, 30040000));
    EXPECT_EQ(Math_CalcDistanceNear(nullptr, 0, 0, 1000000, 0), 111194);
    EXPECT_GT(pairs, 100000);
}

TEST(Geometry, PointOnLine)
{
    int32_t x = 0, y = 0;
    /* Equal points: the second point. */
    EXPECT_EQ(Math_PointOnLine(5, 6, 5, 6, &x, &y, 100), 0);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
    /* d = 0: the first point. */
    EXPECT_EQ(Math_PointOnLine(116000000, 39000000, 116000000, 40000000, &x, &y, 0), 111194);
    EXPECT_EQ(x, 116000000);
    EXPECT_EQ(y, 39000000);
    /* Half way up a meridian: x stays exactly, y is single precision. */
    Math_PointOnLine(116000000, 39000000, 116000000, 40000000, &x, &y, 55597);
    EXPECT_EQ(x, 116000000);
    EXPECT_NEAR(y, 39500000, 8);
}

TEST(Geometry, ProjectionCases)
{
    const struct {
        const char *what;
        int32_t x1, y1, x2, y2, px, py;
        int32_t result, fx, fy;
    } cases[] = {
        {"beyond B", 0, 0, 100, 0, 150, 10, MATH_PROJ_OUTSIDE, 150, 10},
        {"before A", 0, 0, 100, 100, -10, -20, MATH_PROJ_OUTSIDE, -10, -20},
        {"horizontal", 0, 0, 100, 0, 40, 7, 7, 40, 0},
        {"vertical", 0, 0, 0, -100, -9, -40, 9, 0, -40},
        {"diagonal foot already on the line stays", 0, 0, 20, 20, 10, 0, 7, 5, 5},
        {"on the segment", 0, 0, 20, 20, 13, 13, 0, 13, 13},
        {"one-point segment, same point", 4, 4, 4, 4, 4, 4, 0, 4, 4},
        {"one-point segment, other point", 4, 4, 4, 4, 5, 4, MATH_PROJ_OUTSIDE, 5, 4},
        /* Differences beyond 32,768 take the single-precision test; a foot
         * exactly on the end point is still on the segment. */
        {"long, perpendicular at B", 0, 0, 100000, 0, 100000, 5, 5, 100000, 0},
        {"long, just past B", 0, 0, 100000, 0, 100001, 5, MATH_PROJ_OUTSIDE, 100001, 5},
    };
    for (const auto &c : cases) {
        int32_t px = c.px, py = c.py;
        EXPECT_EQ(math_CalcProjPoint(c.x1, c.y1, c.x2, c.y2, &px, &py), c.result) << c.what;
        EXPECT_EQ(px, c.fx) << c.what;
        EXPECT_EQ(py, c.fy) << c.what;
    }
}

TEST(Geometry, ProjectionExMovesOutsidePointsToTheNearerEnd)
{
    int32_t px = 150, py = 0;
    EXPECT_EQ(math_CalcProjPointEx(0, 0, 100, 0, &px, &py), 50);
    EXPECT_EQ(px, 100);
    EXPECT_EQ(py, 0);
    px = -30, py = 40;
    EXPECT_EQ(math_CalcProjPointEx(0, 0, 100, 0, &px, &py), 50);
    EXPECT_EQ(px, 0);
    /* A one-point segment: the point itself. */
    px = 7, py = 8;
    EXPECT_EQ(math_CalcProjPointEx(4, 4, 4, 4, &px, &py), 5);
    EXPECT_EQ(px, 4);
    EXPECT_EQ(py, 4);
}

TEST(Geometry, RejustPutsTheFootOnTheLine)
{
    const struct {
        const char *what;
        int32_t x1, y1, x2, y2, px, py, fx, fy;
    } cases[] = {
        /* Diagonal: window +-2 both ways, first on-line candidate by x. */
        {"diagonal", 0, 0, 1000, 1000, 500, 502, 500, 500},
        /* Steep (|dx| x 10 < |dy|): x moves up to 5, y by 1. */
        {"steep", 0, 0, 10, 1000, 7, 500, 5, 500},
        /* Flat: y moves up to 5, x by 1. */
        {"flat", 0, 0, 1000, 10, 500, 9, 500, 5},
        {"already on the line", 0, 0, 1000, 500, 400, 200, 400, 200},
        {"horizontal untouched", 0, 0, 1000, 0, 400, 3, 400, 3},
        {"huge dy untouched", 0, 0, 1, 1 << 29, 0, 7, 0, 7},
        /* Never past the segment's ends, even when the line goes on. */
        {"clamped to the box", 0, 0, 100, 100, 1, 0, 1, 1},
    };
    for (const auto &c : cases) {
        int32_t px = c.px, py = c.py;
        EXPECT_EQ(math_CalcProjPointRejust(c.x1, c.y1, c.x2, c.y2, &px, &py), 0);
        EXPECT_EQ(px, c.fx) << c.what;
        EXPECT_EQ(py, c.fy) << c.what;
    }
}

/* Distance of (x, y) from the line through the segment, in units. */
double LineDistance(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t x, int64_t y)
{
    const double dx = static_cast<double>(x2 - x1), dy = static_cast<double>(y2 - y1);
    return std::fabs(static_cast<double>(x - x1) * dy - static_cast<double>(y - y1) * dx) / std::hypot(dx, dy);
}

/* Property: a projected foot never lies off its segment: inside its bounding
 * box and no further from its line than the adjustment's search window (5
 * units) plus rounding. Outside feet leave the point alone, and the Ex
 * variant always lands on the segment. Segments of every length and
 * direction at real coordinates. */
TEST(Geometry, RandomProjectionsStayOnTheSegment)
{
    constexpr double kWindow = 5.75;
    std::mt19937 rng(0x9E0u);
    std::uniform_int_distribution<int32_t> base(-179000000, 179000000);
    std::uniform_int_distribution<int32_t> exponent(0, 24);
    int onSegment = 0;
    for (int i = 0; i < 100000; ++i) {
        const int32_t reach = 1 << exponent(rng);
        std::uniform_int_distribution<int32_t> off(-reach, reach);
        const int32_t x1 = base(rng), y1 = base(rng) / 2;
        const int32_t x2 = x1 + off(rng), y2 = y1 + off(rng);
        const int32_t px0 = x1 + off(rng), py0 = y1 + off(rng);
        int32_t px = px0, py = py0;
        const int32_t d = math_CalcProjPoint(x1, y1, x2, y2, &px, &py);
        if (d == MATH_PROJ_OUTSIDE) {
            ASSERT_EQ(px, px0);
            ASSERT_EQ(py, py0);
        } else {
            ++onSegment;
            ASSERT_GE(px, std::min(x1, x2));
            ASSERT_LE(px, std::max(x1, x2));
            ASSERT_GE(py, std::min(y1, y2));
            ASSERT_LE(py, std::max(y1, y2));
            if (x1 != x2 || y1 != y2) {
                ASSERT_LE(LineDistance(x1, y1, x2, y2, px, py), kWindow)
                    << x1 << "," << y1 << " " << x2 << "," << y2 << " P " << px0 << "," << py0;
            }
        }
        px = px0, py = py0;
        math_CalcProjPointEx(x1, y1, x2, y2, &px, &py);
        ASSERT_GE(px, std::min(x1, x2));
        ASSERT_LE(px, std::max(x1, x2));
        ASSERT_GE(py, std::min(y1, y2));
        ASSERT_LE(py, std::max(y1, y2));
    }
    EXPECT_GT(onSegment, 20000); /* the property was exercised */
}

TEST(Geometry, Directions)
{
    const struct {
        int32_t x1, y1, x2, y2;
        uint16_t degrees;
    } cases[] = {
        {0, 0, 1000, 0, 0},       /* east */
        {0, 0, 0, 1000, 90},      /* north */
        {0, 0, -1000, 0, 180},    /* west */
        {0, 0, 0, -1000, 270},    /* south */
        {0, 0, 1000, 1000, 45},   /* at the equator no correction */
        /* At 60 degrees x shrinks by cos 45 degrees (the cap): atan(1 / 0.7071) = 54.7 */
        {0, 60000000, 1000, 60001000, 55},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Math_CalcLineDir(c.x1, c.y1, c.x2, c.y2), c.degrees) << c.x2 << "," << c.y2;

    EXPECT_FLOAT_EQ(Math_GetFudu(45000000), 0.785398185f);
    EXPECT_FLOAT_EQ(Math_GetFudu(80000000), 0.785398185f);
    EXPECT_FLOAT_EQ(Math_GetFudu(30000000), static_cast<float>(M_PI / 6));
    EXPECT_FLOAT_EQ(Math_GetFudu(-30000000), static_cast<float>(-M_PI / 6));
}

TEST(Geometry, Angles)
{
    const struct {
        int32_t dx, dy;
        double angle;
    } cases[] = {{0, 0, 0}, {5, 0, 0}, {0, 5, M_PI / 2}, {0, -5, -M_PI / 2}, {-5, 0, M_PI},
                 {-5, -5, -3 * M_PI / 4}, {-5, 5, 3 * M_PI / 4}, {5, 5, M_PI / 4}};
    for (const auto &c : cases) {
        EXPECT_NEAR(Math_GetAngle(100, 100, 100 + c.dx, 100 + c.dy), c.angle, 1e-12) << c.dx << "," << c.dy;
        EXPECT_NEAR(Math_atan2(c.dy, c.dx), c.angle, 1e-12);
    }
    EXPECT_EQ(Math_atan2(0.9, -0.9), 0.0); /* both truncate to 0 */
    EXPECT_EQ(Math_FloatCamp(1.0, 1.0 + 5e-7), 1);
    EXPECT_EQ(Math_FloatCamp(1.0, 1.0 + 2e-6), 0);
}

TEST(Geometry, PointInPolygon)
{
    const tagGGEOPOINT square[] = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}};
    const tagGGEOPOINT clockwise[] = {{0, 0, 0}, {0, 100, 0}, {100, 100, 0}, {100, 0, 0}};
    /* An L: the notch at (75, 75) is outside. */
    const tagGGEOPOINT ell[] = {{0, 0, 0}, {100, 0, 0}, {100, 50, 0}, {50, 50, 0}, {50, 100, 0}, {0, 100, 0}};
    const struct {
        const tagGGEOPOINT *poly;
        int32_t n, x, y, expected;
    } cases[] = {
        {square, 4, 50, 50, MATH_PT_INSIDE},   {clockwise, 4, 50, 50, MATH_PT_INSIDE},
        {square, 4, 150, 50, MATH_PT_OUTSIDE}, {square, 4, 100, 100, MATH_PT_VERTEX},
        {square, 4, 0, 0, MATH_PT_VERTEX},     {square, 4, 50, 0, MATH_PT_EDGE},
        {square, 4, 0, 30, MATH_PT_EDGE},      /* the closing edge */
        {ell, 6, 25, 75, MATH_PT_INSIDE},      {ell, 6, 75, 75, MATH_PT_OUTSIDE},
        {ell, 6, 75, 50, MATH_PT_EDGE},
    };
    for (const auto &c : cases)
        EXPECT_EQ(math_PntInPolygon(c.x, c.y, 0, c.poly, c.n), c.expected) << c.x << "," << c.y;
    EXPECT_EQ(math_PntInPolygon(1, 1, 0, nullptr, 4), MATH_PT_OUTSIDE);

    /* The convex test over a closed list (first point repeated). */
    const tagGGEOPOINT closed[] = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}, {0, 0, 0}};
    EXPECT_EQ(Math_PtInRgn2(50, 50, 0, closed, 5), MATH_PT_INSIDE);
    EXPECT_EQ(Math_PtInRgn2(150, 50, 0, closed, 5), MATH_PT_OUTSIDE);
    EXPECT_EQ(Math_PtInRgn2(200, 0, 0, closed, 5), MATH_PT_OUTSIDE); /* on an edge's line, past it */
    EXPECT_EQ(Math_PtInRgn2(100, 100, 0, closed, 5), MATH_PT_VERTEX);
    EXPECT_EQ(Math_PtInRgn2(0, 0, 0, closed, 5), MATH_PT_VERTEX);
    EXPECT_EQ(Math_PtInRgn2(100, 40, 0, closed, 5), MATH_PT_EDGE);
}

TEST(Geometry, SideOfALine)
{
    EXPECT_EQ(Math_PosSideChk(0, 0, 100, 0, 50, 10), 2);  /* left of west-to-east */
    EXPECT_EQ(Math_PosSideChk(0, 0, 100, 0, 50, -10), 1);
    EXPECT_EQ(Math_PosSideChk(0, 0, 100, 0, 500, 0), 0);
    /* A line across the world: the products need more than 32 bits. */
    EXPECT_EQ(Math_PosSideChk(-180000000, 0, 180000000, 10, 0, 1000000), 2);
    EXPECT_EQ(Math_PosSideChk(-180000000, 0, 180000000, 10, 0, -1000000), 1);
}

TEST(Geometry, RoadAgainstHeading)
{
    const struct {
        const char *what;
        int32_t x1, y1, x2, y2, kind;
        int16_t heading;
        int32_t expected;
    } cases[] = {
        {"kind 1 east, heading east", 0, 0, 1000, 0, 1, 0, 0},
        {"kind 1 east, heading west", 0, 0, 1000, 0, 1, 180, 50},
        {"kind 3 pointing east, heading west", 1000, 0, 0, 0, 3, 180, -1},
        {"kind 3 pointing east, heading east", 1000, 0, 0, 0, 3, 0, 0},
        {"kind 2 north, heading 10 east of north", 0, 0, 0, 1000, 2, 80, 2},
        {"kind 2 north, heading south", 0, 0, 0, 1000, 2, 270, -1},
        {"kind 1 east, heading 350", 0, 0, 1000, 0, 1, 350, 2},
        {"kind 2 east, heading 95", 0, 0, 1000, 0, 2, 95, -1},
        /* The reverse of an east road reads 179.9999985 degrees (the factor
         * 57.29578 is a little above 180 / pi): 83 degrees off is 16. */
        {"kind 1 east, heading 97: off the reverse", 0, 0, 1000, 0, 1, 97, 66},
        {"kind 1 east, heading 172: 50 + 1", 0, 0, 1000, 0, 1, 172, 51},
        {"a point, not a road", 7, 7, 7, 7, 1, 90, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Math_RoadCarDirChk(c.x1, c.y1, c.x2, c.y2, c.kind, c.heading), c.expected) << c.what;
}

TEST(Geometry, ChecksumAndAreaFigure)
{
    const uint8_t bytes[] = {0xFF, 0xFF, 0xFF, 0x01};
    uint32_t sum = 0;
    EXPECT_EQ(Math_GetCheckCodeBuf(bytes, 4, &sum), GD_OK);
    EXPECT_EQ(sum, 766u);
    EXPECT_EQ(Math_GetCheckCodeBuf(nullptr, 4, &sum), GD_ERR_FAILED);

    /* (2000 - 0) x 0.0852077 x ((300 + 300) - 2 x 200) x 0.1111536 x 0.5 = 1,894.2 */
    const tagGGEOPOINT pts[] = {{2000, 300, 0}, {1000, 100, 0}, {0, 300, 0}};
    EXPECT_EQ(Math_GetMultAreaSize(pts, 3), 1894);
    EXPECT_EQ(Math_GetMultAreaSize(pts, 2), 0);
    const tagGGEOPOINT reversed[] = {{0, 300, 0}, {1000, 100, 0}, {2000, 300, 0}};
    EXPECT_EQ(Math_GetMultAreaSize(reversed, 3), 0); /* a figure below 0 gives 0 */
}

/* ======================================================================== */
/* Web tiles                                                                 */
/* ======================================================================== */

TEST(WebTile, CoordinatesToPixels)
{
    /* Expected pixels from an independent script of the same formulas. */
    const struct {
        double lat, lon;
        int32_t level, x, y;
    } cases[] = {
        {0, 0, 1, 256, 256},
        {39.916527, 116.397128, 20, 221009717, 101705272},
        {90, 0, 3, 1024, 0},        /* clamped to 85.0511287798: top row */
        {-90, 0, 3, 1024, 2047},
        {0, 180, 3, 2047, 1024},    /* the east edge, clamped to the last pixel */
        {0, 200, 3, 2047, 1024},
        {0, -180, 3, 0, 1024},
        {0, -500, 3, 0, 1024},
    };
    for (const auto &c : cases) {
        tagGWEBPIXEL p{-1, -1, -1};
        ASSERT_EQ(LatLongToPixels(&p, c.lat, c.lon, c.level), GD_OK);
        EXPECT_EQ(p.x, c.x) << c.lat << "," << c.lon;
        EXPECT_EQ(p.y, c.y) << c.lat << "," << c.lon;
        EXPECT_EQ(p.z, 0);
    }
    tagGWEBPIXEL p;
    EXPECT_EQ(LatLongToPixels(&p, 0, 0, -1), GD_ERR_FAILED);
    EXPECT_EQ(LatLongToPixels(&p, 0, 0, WEB_MAX_LEVEL + 1), GD_ERR_FAILED);
    EXPECT_EQ(LatLongToPixels(&p, NAN, 0, 3), GD_ERR_FAILED);
    EXPECT_EQ(LatLongToPixels(&p, 0, 0, WEB_MAX_LEVEL), GD_OK);
    EXPECT_EQ(p.x, 1 << 30);
}

/* Property: pixel and back stays within half a pixel in longitude (0.67
 * millionths of a degree at level 20), plus the engine's rounding (add 0.5,
 * truncate toward zero), which costs up to one more unit west of Greenwich
 * and south of the equator. In latitude the y formula
 * truncates the stretched latitude to whole metres of the projection and
 * takes the half circumference as 20,037,508 (0.34 m short), so latitude
 * comes back within 1 + 0.35 + half a pixel (0.08) projection metres, each
 * 8.98 cos(lat) millionths of a degree, plus a unit of rounding. */
TEST(WebTile, PixelsRoundTripWithinAPixel)
{
    std::mt19937 rng(20u);
    std::uniform_real_distribution<double> lat(-85.0, 85.0), lon(-179.9, 179.9);
    for (int i = 0; i < 10000; ++i) {
        const double la = lat(rng), lo = lon(rng);
        tagGWEBPIXEL px, back;
        ASSERT_EQ(LatLongToPixels(&px, la, lo, 20), GD_OK);
        ASSERT_EQ(PixelsToLatLong(&back, px.x, px.y, 20), GD_OK);
        ASSERT_NEAR(back.x, lo * 1e6, 0.68 + 1.5) << la << "," << lo;
        ASSERT_NEAR(back.y, la * 1e6, (1.0 + 0.35 + 0.08) * 8.98 * std::cos(la * M_PI / 180) + 1.5)
            << la << "," << lo;
    }
}

TEST(WebTile, TilesLevelsAndQuadKeys)
{
    tagGWEBPIXEL t;
    PixelsToTile(&t, 511, 256);
    EXPECT_EQ(t.x, 1);
    EXPECT_EQ(t.y, 1);

    PixelsToPixels(&t, 1024 * 7 + 1023, -1025, 10, 20);
    EXPECT_EQ(t.x, 7);
    EXPECT_EQ(t.y, -2); /* arithmetic shift */
    PixelsToPixels(&t, 7, 3, 20, 10);
    EXPECT_EQ(t.x, 7 * 1024);
    EXPECT_EQ(t.y, 3 * 1024);
    PixelsToPixels(&t, 7, 3, 12, 12);
    EXPECT_EQ(t.x, 7);

    char key[8] = "x,";
    EXPECT_EQ(TileToQuadKey(key, sizeof key, 3, 5, 3), 1);
    EXPECT_STREQ(key, "x,213");
    EXPECT_EQ(TileToQuadKey(key, sizeof key, 3, 5, 3), 0); /* "x,213213" needs 9 bytes */
    EXPECT_STREQ(key, "x,213");
    EXPECT_EQ(TileToQuadKey(key, sizeof key, 0, 0, 32), 0);

    ASSERT_EQ(QuadKeyToTile(&t, "213"), GD_OK);
    EXPECT_EQ(t.x, 3);
    EXPECT_EQ(t.y, 5);
    ASSERT_EQ(QuadKeyToTile(&t, "2x3"), GD_OK); /* other characters change nothing */
    EXPECT_EQ(t.x, 1);
    EXPECT_EQ(t.y, 5);

    std::mt19937 rng(4u);
    std::uniform_int_distribution<int32_t> tile(0, (1 << 20) - 1);
    for (int i = 0; i < 1000; ++i) {
        const int32_t x = tile(rng), y = tile(rng);
        char k[32] = "";
        ASSERT_EQ(TileToQuadKey(k, sizeof k, x, y, 20), 1);
        ASSERT_EQ(std::strlen(k), 20u);
        QuadKeyToTile(&t, k);
        ASSERT_EQ(t.x, x);
        ASSERT_EQ(t.y, y);
    }
}

TEST(WebTile, SamplePointsOfAView)
{
    int32_t n = 0;
    /* Corners sharing a longitude: three points. */
    tagGWEBPOINT *p = GetPMover(116e6, 40e6, 116e6, 39e6, 800, 480, 0, &n);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(p[1].y, 39.5e6);
    Gfree(p);
    /* A view of 1,000 x 512 pixels steps 256 pixels: nx = 3, ny = 2. */
    p = GetPMover(116e6, 40e6, 117e6, 39e6, 512, 1000, 0, &n);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(n, (3 + 2) * (2 + 2) + 1);
    EXPECT_EQ(p[0].x, 116e6);
    EXPECT_EQ(p[0].y, 40e6);
    EXPECT_DOUBLE_EQ(p[1].y, 40e6 - 0.5e6); /* inner loop walks south */
    EXPECT_DOUBLE_EQ(p[4].x, 116e6 + 0.256e6);
    EXPECT_EQ(p[n - 1].x, 116.5e6);
    Gfree(p);
    /* No pixels: three points rather than a division by zero. */
    p = GetPMover(116e6, 40e6, 117e6, 39e6, 0, 1000, 0, &n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(n, 3);
    Gfree(p);
}

std::vector<std::string> Split(const std::string &s)
{
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos <= s.size()) {
        const size_t comma = s.find(',', pos);
        out.push_back(s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }
    return out;
}

TEST(WebTile, TileIdsOfAView)
{
    char text[4096] = "";
    ASSERT_EQ(GetgetTileid(text, sizeof text, 116.2e6, 40.1e6, 116.6e6, 39.7e6, 1024, 1024, 12), 1);
    const std::vector<std::string> keys = Split(text);
    ASSERT_GT(keys.size(), 1u);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size());
    for (const std::string &k : keys)
        EXPECT_EQ(k.size(), 12u);
    /* The tile under the view's centre is among them. */
    tagGWEBPIXEL px, tile;
    LatLongToPixels(&px, 39.9, 116.4, 12);
    PixelsToTile(&tile, px.x, px.y);
    char centre[32] = "";
    TileToQuadKey(centre, sizeof centre, tile.x, tile.y, 12);
    EXPECT_NE(std::find(keys.begin(), keys.end(), centre), keys.end());

    /* Appends after existing text; with room for two keys only, the first
     * two are written whole and the truncation is reported. */
    char small[3 + 12 + 1 + 12 + 1 + 5] = "ab:";
    EXPECT_EQ(GetgetTileid(small, sizeof small, 116.2e6, 40.1e6, 116.6e6, 39.7e6, 1024, 1024, 12),
              WEB_ERR_TRUNCATED);
    EXPECT_EQ(std::string(small), "ab:" + keys[0] + "," + keys[1]);
    EXPECT_EQ(GetgetTileid(text, sizeof text, 0, 0, 0, 0, 100, 100, 40), 0); /* bad level */
}

/* ======================================================================== */
/* National coordinate offset                                                */
/* ======================================================================== */

constexpr uint32_t DegreesToUnits(double degrees)
{
    return static_cast<uint32_t>(degrees * 3686400.0);
}

/* Beijing, in 1/3,686,400 degree. */
constexpr uint32_t kLon = 429086372;
constexpr uint32_t kLat = 147148285;

TEST(NationalOffset, InitialisationPassesTheInputThrough)
{
    uint32_t ox = 1, oy = 1;
    EXPECT_EQ(wgtochina_lb(0, kLon, kLat, 50, 0, 1000, &ox, &oy), 0);
    EXPECT_EQ(ox, kLon);
    EXPECT_EQ(oy, kLat);
}

TEST(NationalOffset, AreaAndHeightLimits)
{
    const struct {
        const char *what;
        uint32_t lon, lat;
        int32_t height;
        bool ok;
    } cases[] = {
        {"72.003 E", DegreesToUnits(72.003), kLat, 0, false},
        {"72.004 E", 265435546 /* ceil(72.004 x 3,686,400) */, kLat, 0, true},
        {"137.8347 E", DegreesToUnits(137.8347), kLat, 0, true},
        {"137.835 E", DegreesToUnits(137.835), kLat, 0, false},
        {"0.829 N", kLon, DegreesToUnits(0.829), 0, false},
        {"55.8271 N", kLon, DegreesToUnits(55.8271), 0, true},
        {"55.828 N", kLon, DegreesToUnits(55.828), 0, false},
        {"height 5,000", kLon, kLat, 5000, true},
        {"height 5,001", kLon, kLat, 5001, false},
    };
    for (const auto &c : cases) {
        uint32_t ox = 7, oy = 7;
        ASSERT_EQ(wgtochina_lb(0, kLon, kLat, 0, 0, 1000, &ox, &oy), 0);
        const int32_t r = wgtochina_lb(1, c.lon, c.lat, c.height, 0, 1000, &ox, &oy);
        EXPECT_EQ(r, c.ok ? 0 : NATOFS_ERR_FAILED) << c.what;
        if (!c.ok) {
            EXPECT_EQ(ox, 0u) << c.what;
            EXPECT_EQ(oy, 0u) << c.what;
        }
    }
}

TEST(NationalOffset, GoldenValuesFromTheFormulas)
{
    /* Computed with an independent script of the formulas: initialised at
     * t = 123,456 ms, then two fixes within the same second, height 50 m.
     * Allowing one unit (3 cm) for the order of floating-point operations. */
    uint32_t ox = 0, oy = 0;
    ASSERT_EQ(wgtochina_lb(0, kLon, kLat, 50, 0, 123456, &ox, &oy), 0);
    ASSERT_EQ(wgtochina_lb(1, kLon, kLat, 50, 0, 123456, &ox, &oy), 0);
    EXPECT_NEAR(ox, 429109412.0, 1.0);
    EXPECT_NEAR(oy, 147153514.0, 1.0);
    ASSERT_EQ(wgtochina_lb(1, kLon, kLat, 50, 0, 123956, &ox, &oy), 0);
    EXPECT_NEAR(ox, 429109482.0, 1.0);
    EXPECT_NEAR(oy, 147153553.0, 1.0);
    /* In Beijing the grid moves a position some 530 m east and 160 m north. */
    EXPECT_NEAR((ox - kLon) / 3686400.0 * 111000 * std::cos(39.9 * M_PI / 180), 530, 20);
}

TEST(NationalOffset, RepeatedFixDiffersAsTheRandomTermsAdvance)
{
    uint32_t a = 0, b = 0, c = 0, d = 0;
    ASSERT_EQ(wgtochina_lb(0, kLon, kLat, 0, 0, 5000, &a, &b), 0);
    ASSERT_EQ(wgtochina_lb(1, kLon, kLat, 0, 0, 5000, &a, &b), 0);
    ASSERT_EQ(wgtochina_lb(1, kLon, kLat, 0, 0, 5000, &c, &d), 0);
    EXPECT_TRUE(a != c || b != d);
}

TEST(NationalOffset, ImplausibleJumpAfterInitialisationFails)
{
    /* 200 s after initialisation: 700,000 units is 3,500 per second (over
     * 3,185), 600,000 is 3,000. */
    uint32_t ox = 0, oy = 0;
    ASSERT_EQ(wgtochina_lb(0, kLon, kLat, 0, 0, 1000, &ox, &oy), 0);
    EXPECT_EQ(wgtochina_lb(1, kLon + 700000, kLat, 0, 0, 201000, &ox, &oy), NATOFS_ERR_FAILED);
    EXPECT_EQ(ox, 0u);
    ASSERT_EQ(wgtochina_lb(0, kLon, kLat, 0, 0, 1000, &ox, &oy), 0);
    EXPECT_EQ(wgtochina_lb(1, kLon + 600000, kLat, 0, 0, 201000, &ox, &oy), 0);
    EXPECT_GT(ox, kLon + 600000);

    /* The check is armed only right after initialisation (or an accepted
     * check): a fix in the same second first disarms it. */
    ASSERT_EQ(wgtochina_lb(0, kLon, kLat, 0, 0, 1000, &ox, &oy), 0);
    ASSERT_EQ(wgtochina_lb(1, kLon, kLat, 0, 0, 1500, &ox, &oy), 0);
    EXPECT_EQ(wgtochina_lb(1, kLon + 700000, kLat, 0, 0, 201000, &ox, &oy), 0);
}

TEST(NationalOffset, HelperFormulas)
{
    EXPECT_EQ(r_yj(), 0);
    EXPECT_DOUBLE_EQ(yj_sin2(M_PI / 2), 1.0);
    /* At the origin of the terms every sine is 0: 300 and -100 metres. */
    EXPECT_NEAR(Transform_yj5(0, 0), 300, 1e-9);
    EXPECT_NEAR(Transform_yjy5(0, 0), -100, 1e-9);
    /* A metre of latitude is about 1 / 111,000 degree. */
    EXPECT_NEAR(Transform_jyj5(35, 111000), 1.0, 0.01);
    EXPECT_NEAR(Transform_jy5(0, 111320), 1.0, 0.01);
    IniCasm(0, kLon, kLat); /* time 0 seeds the random term with 0.3 */
    EXPECT_DOUBLE_EQ(random_yj(), std::fmod(0.3 * 314159269 + 453806245, 2.0) * 0.5);
}

}  // namespace
