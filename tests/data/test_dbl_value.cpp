// Data buffer, value reader, point decoding and standard points.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "Engine/data/dblpub_value.h"

namespace {


// Checks the decoding of map values and points from bytes in memory, without the scene or data
// files. A tagDBDATABUF keeps two separate counts over one block, lWordLeft and lPackedLeft, and
// the mode of a request selects the side it takes from. Value and point readers draw on the same
// buffer, so the count left after a call tells how many bytes it used. The last tests cover the
// arithmetic on grid points and rectangles.
TEST(DataBufTest, TakesExactOrRoundedBytesPerSide)
{
    std::vector<uint8_t> mem(32);
    tagDBDATABUF b;
    dblpub_InitDataBuf(&b, mem.data(), 32);
    EXPECT_EQ(dblpub_GetDataPr(&b, 6, 1), mem.data());
    EXPECT_EQ(b.lWordLeft, 24);  // 6 rounded to 8
    EXPECT_EQ(dblpub_GetDataPr(&b, 6, 0), mem.data());
    EXPECT_EQ(b.lPackedLeft, 26);
    // Mode 2 takes from the packed side but rounds 6 up to 8, so 26 falls to 18.
    EXPECT_EQ(dblpub_GetDataPr(&b, 6, 2), mem.data() + 6);
    EXPECT_EQ(b.lPackedLeft, 18);
    EXPECT_EQ(dblpub_GetDataPr(&b, 0, 0), nullptr);
    // One byte more than the 18 left; a refused request takes nothing.
    EXPECT_EQ(dblpub_GetDataPr(&b, 19, 0), nullptr);
    EXPECT_EQ(dblpub_GetDataPr(&b, 4, 7), nullptr);
    EXPECT_EQ(b.lPackedLeft, 18);
}

TEST(DataBufTest, ValuesBySignAndWidth)
{
    uint8_t bytes[] = {0xFF, 0xFF, 0x80, 0x00, 0x01, 0x02, 0x03, 0x04};
    // Type 5 reads FF FF as -1 and type 2 reads it as 65535; mode 2 rounds those two bytes up to
    // four. Type 9 is not known, so it gives 0 and takes nothing.
    struct Case {
        int32_t type;
        int32_t mode;
        int32_t value;
        int32_t packedLeft;
    } cases[] = {
        {5, 0, -1, 6}, {2, 0, 65535, 6}, {4, 0, -1, 7}, {1, 0, 255, 7}, {3, 0, 0x0080FFFF, 4},
        {2, 2, 65535, 4}, {9, 0, 0, 8},
    };
    for (const Case &c : cases) {
        tagDBDATABUF b;
        dblpub_InitDataBuf(&b, bytes, sizeof(bytes));
        EXPECT_EQ(dblpub_GetValue(&b, c.type, c.mode), c.value) << c.type << "/" << c.mode;
        EXPECT_EQ(b.lPackedLeft, c.packedLeft) << c.type << "/" << c.mode;
    }
    // Word side, then a value past the end reads 0 and empties the side.
    tagDBDATABUF b;
    // Six bytes hold one four-byte value and leave two, too few for the second read.
    dblpub_InitDataBuf(&b, bytes, 6);
    EXPECT_EQ(dblpub_GetValue(&b, 6, 1), 0x0080FFFF);
    EXPECT_EQ(dblpub_GetValue(&b, 6, 1), 0);
    EXPECT_EQ(b.lWordLeft, 0);
}

TEST(PointDecodeTest, ClosedFormatZeroRing)
{
    // First point (100, 200), deltas (1, -1) and (-3, 2) doubled.
    uint8_t bytes[] = {100, 0, 200, 0, 1, 0xFF, 0xFD, 2};
    tagGPOINT pts[4] = {};
    tagDBDATABUF b;
    dblpub_InitDataBuf(&b, bytes, sizeof(bytes));
    ASSERT_EQ(dblpub_ParseMapPointArray(pts, 4, &b, 0, 0), 0);
    // From (100, 200) the doubled deltas add (2, -2) and then (-6, 4). The fourth point is not
    // stored but repeats the first, so the list takes 4 + 2 * 2 = 8 bytes.
    const int32_t want[4][2] = {{100, 200}, {102, 198}, {96, 202}, {100, 200}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pts[i].x, want[i][0]) << i;
        EXPECT_EQ(pts[i].y, want[i][1]) << i;
    }
    EXPECT_EQ(b.lPackedLeft, 0);
}

TEST(PointDecodeTest, FormatOneTwoPointsWithLastPointAndShortBuffers)
{
    uint8_t bytes[] = {1, 0, 2, 0, 3, 0, 4, 0, 9, 9};
    tagGPOINT pts[2] = {};
    tagDBDATABUF b;
    dblpub_InitDataBuf(&b, bytes, sizeof(bytes));
    ASSERT_EQ(dblpub_ParseMapPointArray(pts, 2, &b, 1, 1), 0);
    EXPECT_EQ(b.lPackedLeft, 2);  // 8 bytes read, no deltas
    EXPECT_EQ(pts[1].x, 3);
    EXPECT_EQ(pts[1].y, 4);
    // A list that the buffer does not hold fails instead of reading past it.
    tagGPOINT many[10] = {};
    dblpub_InitDataBuf(&b, bytes, sizeof(bytes));
    EXPECT_EQ(dblpub_ParseMapPointArray(many, 10, &b, 1, 1), GD_ERR_FAILED);
    dblpub_InitDataBuf(&b, bytes, 4);
    EXPECT_EQ(dblpub_ParseMapPointArray(many, 2, &b, 2, 0), GD_ERR_FAILED);
    EXPECT_EQ(dblpub_GetPointListBytes(4, 0, 0), 8);
    EXPECT_EQ(dblpub_GetPointListBytes(4, 1, 1), 16);
}

TEST(StandPointTest, ConversionsRoundTripAndTruncateTowardZero)
{
    tagDBLAYERGRID grid{116375000, 39916666, 0, 4, 3, 0};
    int32_t x = 0;
    int32_t y = 0;
    // x is 116375000 + 1250 * 4 and y is 39916666 - 100 * 3: y falls as the grid value grows.
    dblpub_StandPointToWor(&grid, &x, &y, 1250, 100);
    EXPECT_EQ(x, 116380000);
    EXPECT_EQ(y, 39916366);
    int16_t sx = 0;
    int16_t sy = 0;
    ASSERT_EQ(dblpub_WorToStandPoint(&grid, 116374995, 39916666, &sx, &sy), 0);
    EXPECT_EQ(sx, -1);  // -5 / 4 truncates toward zero
    EXPECT_EQ(sy, 0);
    tagGPOINT pts[1] = {{1250, 100, 7}};
    dblpub_StandPointToMapPoint(&grid, pts, 1);
    EXPECT_EQ(pts[0].x, 116380000);
    EXPECT_EQ(pts[0].z, 7);
}

TEST(RectTest, TouchingCountsAsOverlapAndBoundsOfPoints)
{
    const tagGRECT a{0, 10, 10, 0};
    const tagGRECT touching{10, 5, 20, 0};
    const tagGRECT apart{11, 5, 20, 0};
    // Here 0 means yes and GD_ERR_FAILED means no, so the result must not be used as a truth
    // value.
    EXPECT_EQ(dblpub_RectIsCover(&a, &touching), 0);
    EXPECT_EQ(dblpub_RectIsCover(&a, &apart), GD_ERR_FAILED);
    const tagGPOINT edge{10, 10, 0};
    EXPECT_EQ(dblpub_PtIsInRect(&edge, &a), 0);
    const tagGPOINT pts[] = {{5, -2, 0}, {-1, 4, 0}, {3, 9, 0}};
    tagGRECT r;
    // The bounds come from different points: left from the second, top from the third, right and
    // bottom from the first.
    ASSERT_EQ(dblpub_GetMapPointsRect(&r, pts, 3), 0);
    EXPECT_EQ(r.left, -1);
    EXPECT_EQ(r.top, 9);
    EXPECT_EQ(r.right, 5);
    EXPECT_EQ(r.bottom, -2);
    EXPECT_EQ(dblpub_GetMapPointsRect(&r, pts, 0), GD_ERR_FAILED);
    EXPECT_EQ(dblpub_GetPointSize(0x21), 12);
    EXPECT_EQ(dblpub_GetPointSize(2), 8);
    EXPECT_EQ(dblpub_GetPointSize(8), 4);
    EXPECT_EQ(dblpub_GetPointSize(3), 0);
}

}  // namespace
