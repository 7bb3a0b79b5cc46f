// The drawing utilities: text fit, geometry, pixel copies, hit tests.
//
// Expectations come from the definitions, not from the code: the text
// layouts from the split rules worked by hand, distances from plane
// geometry, RGB565 words spelled out bit by bit, and every copy against a
// pixel-by-pixel reference ("pixel (i, j) of the block lands at (x + i, y +
// j) when it exists in both buffers"). Buffers are allocated at their exact
// size, so AddressSanitizer reports any byte a copy reaches outside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Engine/frame/middle/vmmid.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/mappub_util.h"
#include "Engine/map/view/mapview.h"
#include "tests/mapview/mapview_harness.h"

namespace navi::test {
namespace {

const GCHAR *g(const std::u16string &s) { return reinterpret_cast<const GCHAR *>(s.c_str()); }

/* ---- Text ----------------------------------------------------------------------------------------------- */

TEST(MapUtilText, HalfWidthSetHasExactlyItsThreeRanges)
{
    struct Row {
        char16_t unit;
        int32_t half;
    };
    const Row rows[] = {
        {u'\u001F', 0}, {u' ', 1},      {u'A', 1},      {u'~', 1},      {u'\u007F', 0}, {u'\u00E9', 0},
        {u'\u2FFF', 0}, {u'\u3000', 1}, {u'\u3001', 0}, {u'\u4E2D', 0}, {u'\uFEFF', 0}, {u'\uFF00', 1},
        {u'\uFF21', 1}, {u'\uFF5F', 1}, {u'\uFF60', 0}, {u'\uFFFF', 0},
    };
    for (const Row &row : rows) {
        const GCHAR unit = row.unit;
        EXPECT_EQ(MAPPUB_CalcHalfTxt(&unit, 1), row.half) << std::hex << unit;
    }
    const std::u16string mixed = u"ab\u4E2D\u3000\uFF21\u6587c";
    EXPECT_EQ(MAPPUB_CalcHalfTxt(g(mixed), 7), 5);
    EXPECT_EQ(MAPPUB_CalcHalfTxt(g(mixed), 3), 2) << "only the first count units";
    EXPECT_EQ(MAPPUB_CalcHalfTxt(nullptr, 3), 0);
}

TEST(MapUtilText, FullWidthFormsAndTheIdeographicSpaceBecomeAscii)
{
    const std::u16string in = u"\uFF21\uFF22\uFF23\u3000\uFF01\uFF5E\uFF00\uFF60\u4E2Dz";
    const std::u16string want = u"ABC !~\u0020\uFF60\u4E2Dz";
    std::u16string out(in.size(), u'?');
    EXPECT_EQ(MAPPUB_ConvFullToHalf(reinterpret_cast<GCHAR *>(out.data()), g(in), static_cast<int32_t>(in.size())),
              static_cast<int32_t>(in.size()));
    EXPECT_EQ(out, want);
    GCHAR one = 0;
    EXPECT_EQ(MAPPUB_ConvFullToHalf(nullptr, g(in), 1), 0);
    EXPECT_EQ(MAPPUB_ConvFullToHalf(&one, nullptr, 1), 0);
}

// A box 40 pixels wide holds g = 4 characters of width 10. Layout 4 spreads
// the surplus r = n - 12 over the lines; extra is how many characters the
// widest line needs beyond g (full-width units count 2 half units, ASCII 1).
TEST(MapUtilText, LabelSplitLayoutsOneToFour)
{
    struct Row {
        std::u16string text;
        int32_t layout;
        int32_t first;
        int32_t second;
        int32_t extra;
    };
    const std::u16string cjk(20, u'\u4E2D');
    const std::u16string ascii(20, u'a');
    const Row rows[] = {
        {u"", 1, 0, 0, 0},
        {cjk.substr(0, 4), 1, 0, 0, 0},
        {cjk.substr(0, 5), 2, 4, 0, 0},
        {cjk.substr(0, 8), 2, 4, 0, 0},
        {cjk.substr(0, 9), 3, 4, 8, 0},
        {cjk.substr(0, 10), 3, 4, 8, 0},   // the Part's 10-unit name
        {cjk.substr(0, 12), 3, 4, 8, 0},
        {cjk.substr(0, 13), 4, 5, 8, 1},   // r = 1
        {cjk.substr(0, 14), 4, 5, 9, 1},   // the Part's 14-unit name, r = 2
        // r = 3: lines 5, 5, 5 units; 10 half units -> 5 characters, 1 over.
        {cjk.substr(0, 15), 4, 5, 10, 1},
        // r = 4 (u 1, t 1): breaks 6 and 10, lines 6, 4, 6 -> 12 half units, 2 over.
        {cjk.substr(0, 16), 4, 6, 10, 2},
        // r = 5 (u 1, t 2): breaks 6 and 11, lines 6, 5, 6 -> 2 over.
        {cjk.substr(0, 17), 4, 6, 11, 2},
        // ASCII lines are half as wide: 5 half units need 3 characters, one fewer than the box.
        {ascii.substr(0, 15), 4, 5, 10, -1},
        // Mixed, r = 4: lines "abcdef" (6 half units), 4 CJK (8), "ghijkl" (6): ceil(8 / 2) - 4 = 0
        // (all CJK it would be 2).
        {u"abcdef" + cjk.substr(0, 4) + u"ghijkl", 4, 6, 10, 0},
    };
    const tagGRECT box = {100, 0, 140, 20};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text.size());
        int32_t first = -7, second = -7, extra = -7;
        EXPECT_EQ(MAPPUB_IsRectMaxTextCross(g(row.text), 10, 0, &box, &first, &second, &extra), row.layout);
        EXPECT_EQ(first, row.first);
        EXPECT_EQ(second, row.second);
        EXPECT_EQ(extra, row.extra);
    }
}

TEST(MapUtilText, LabelSplitRefusesMissingArgumentsAndAZeroCharacterWidth)
{
    const std::u16string text = u"abc";
    const tagGRECT box = {0, 0, 40, 20};
    int32_t a = 0, b = 0, c = 0;
    EXPECT_EQ(MAPPUB_IsRectMaxTextCross(nullptr, 10, 0, &box, &a, &b, &c), 0);
    EXPECT_EQ(MAPPUB_IsRectMaxTextCross(g(text), 10, 0, nullptr, &a, &b, &c), 0);
    EXPECT_EQ(MAPPUB_IsRectMaxTextCross(g(text), 10, 0, &box, nullptr, &b, &c), 0);
    EXPECT_EQ(MAPPUB_IsRectMaxTextCross(g(text), 10, 0, &box, &a, nullptr, &c), 0);
    EXPECT_EQ(MAPPUB_IsRectMaxTextCross(g(text), 10, 0, &box, &a, &b, nullptr), 0);
    // The box is measured in characters of this width: 0 would divide by zero.
    EXPECT_EQ(MAPPUB_IsRectMaxTextCross(g(text), 0, 0, &box, &a, &b, &c), 0);
    EXPECT_EQ(MAPPUB_IsRectMaxTextCross(g(text), -3, 0, &box, &a, &b, &c), 0);
}

/* ---- Geometry --------------------------------------------------------------------------------------------- */

TEST(MapUtilGeometry, RectanglesOverlapOnlyWithCommonInterior)
{
    struct Row {
        tagGRECT a;
        tagGRECT b;
        int32_t overlap;
    };
    const Row rows[] = {
        {{0, 0, 10, 10}, {0, 0, 10, 10}, 1},     // identical
        {{5, 5, 5, 5}, {5, 5, 5, 5}, 1},         // identical, empty
        {{0, 0, 10, 10}, {10, 0, 20, 10}, 0},    // touching right edge
        {{0, 0, 10, 10}, {-10, 0, 0, 10}, 0},    // touching left edge
        {{0, 0, 10, 10}, {0, 10, 10, 20}, 0},    // touching bottom edge
        {{0, 0, 10, 10}, {0, -10, 10, 0}, 0},    // touching top edge
        {{0, 0, 10, 10}, {10, 10, 20, 20}, 0},   // touching corner
        {{0, 0, 10, 10}, {9, 9, 20, 20}, 1},     // one pixel in common
        {{0, 0, 10, 10}, {2, 2, 4, 4}, 1},       // inside
        {{0, 0, 10, 10}, {11, 0, 20, 10}, 0},    // apart
    };
    for (const Row &row : rows) {
        const tagGRECT &a = row.a;
        const tagGRECT &b = row.b;
        EXPECT_EQ(MAPPUB_IsRectOverlap(a.left, a.top, a.right, a.bottom, b.left, b.top, b.right, b.bottom),
                  row.overlap)
            << a.left << "," << a.top << " / " << b.left << "," << b.top;
        EXPECT_EQ(MAPPUB_IsRectOverlap(b.left, b.top, b.right, b.bottom, a.left, a.top, a.right, a.bottom),
                  row.overlap)
            << "symmetric";
    }
}

TEST(MapUtilGeometry, LineRectangleNeedsTwoPoints)
{
    const tagGCOORD points[] = {{3, 5}, {-2, 9}, {7, 1}, {4, -6}};
    tagGRECT r = {99, 99, 99, 99};
    MAPPUB_GetLineRect(points, 4, &r);
    EXPECT_EQ(r.left, -2);
    EXPECT_EQ(r.top, 9);
    EXPECT_EQ(r.right, 7);
    EXPECT_EQ(r.bottom, -6);
    tagGRECT untouched = {99, 99, 99, 99};
    MAPPUB_GetLineRect(points, 1, &untouched);
    MAPPUB_GetLineRect(nullptr, 4, &untouched);
    EXPECT_EQ(untouched.left, 99);
    EXPECT_EQ(untouched.bottom, 99);
}

TEST(MapUtilGeometry, BubbleSortAgreesWithTheStandardSort)
{
    std::mt19937 random(7);
    for (int32_t n : {0, 1, 2, 3, 17, 64}) {
        std::vector<int32_t> values(static_cast<size_t>(n));
        for (int32_t &v : values) {
            v = static_cast<int32_t>(random() % 21) - 10;
        }
        std::vector<int32_t> want = values;
        std::sort(want.begin(), want.end());
        MAPPUB_BubbleSortInt(values.data(), n);
        EXPECT_EQ(values, want) << n;
    }
    MAPPUB_BubbleSortInt(nullptr, 3);
}

TEST(MapUtilGeometry, VectorsAndTheirNullCases)
{
    const tagFGCOORD a = {3.0f, 4.0f};
    const tagFGCOORD b = {1.0f, -2.0f};
    tagFGCOORD d = {9.0f, 9.0f};
    MAPPUB_VectorSubtraction(&d, &a, &b);
    EXPECT_FLOAT_EQ(d.x, 2.0f);
    EXPECT_FLOAT_EQ(d.y, 6.0f);
    MAPPUB_VectorSubtraction(&d, &a, nullptr);
    EXPECT_FLOAT_EQ(d.x, 0.0f);
    EXPECT_FLOAT_EQ(d.y, 0.0f);
    EXPECT_DOUBLE_EQ(MAPPUB_VectorDotMulti(&a, &b), 3.0 - 8.0);
    EXPECT_DOUBLE_EQ(MAPPUB_VectorMulti(&a, &b), -6.0 - 4.0);
    EXPECT_DOUBLE_EQ(MAPPUB_PointDistance(&a, &b), std::sqrt(40.0));
    EXPECT_EQ(MAPPUB_VectorDotMulti(nullptr, &b), 0.0);
    EXPECT_EQ(MAPPUB_VectorMulti(&a, nullptr), 0.0);
    EXPECT_EQ(MAPPUB_PointDistance(nullptr, &b), 0.0);
}

// Segment from (0, 0) to (10, 0): beyond either end the distance is to that
// end, beside it the perpendicular; the tolerance treats a point exactly
// above an end as "at the end" (same distance either way).
TEST(MapUtilGeometry, PointToSegmentDistance)
{
    struct Row {
        tagFGCOORD p;
        double distance;
    };
    const tagFGCOORD a = {0.0f, 0.0f};
    const tagFGCOORD b = {10.0f, 0.0f};
    const Row rows[] = {
        {{15.0f, 0.0f}, 5.0},            // beyond b along ab
        {{13.0f, 4.0f}, 5.0},            // beyond b, off the line: to b
        {{-3.0f, -4.0f}, 5.0},           // before a
        {{5.0f, 3.0f}, 3.0},             // beside the middle
        {{5.0f, -7.5f}, 7.5},            // the other side
        {{10.0f, 2.0f}, 2.0},            // above b
        {{0.0f, 2.0f}, 2.0},             // above a
        {{4.0f, 0.0f}, 0.0},             // on the segment
    };
    for (const Row &row : rows) {
        EXPECT_NEAR(MAPPUB_Point2SegmentDis(&row.p, &a, &b), row.distance, 1e-9) << row.p.x << "," << row.p.y;
        EXPECT_NEAR(MAPPUB_Point2SegmentDis(&row.p, &b, &a), row.distance, 1e-9) << "reversed";
    }
    // A slanted segment: (0, 0)-(6, 8) and the point (8, -6) at right angles
    // from a, 10 away; (3, 4) + 5 along the normal (0.8, -0.6) is 5 away.
    const tagFGCOORD c = {6.0f, 8.0f};
    const tagFGCOORD p1 = {8.0f, -6.0f};
    const tagFGCOORD p2 = {7.0f, 1.0f};
    EXPECT_NEAR(MAPPUB_Point2SegmentDis(&p1, &a, &c), 10.0, 1e-6);
    EXPECT_NEAR(MAPPUB_Point2SegmentDis(&p2, &a, &c), 5.0, 1e-6);
    // A segment of one point measures to it (no division by its zero length).
    const tagFGCOORD p3 = {3.0f, 4.0f};
    EXPECT_NEAR(MAPPUB_Point2SegmentDis(&p3, &a, &a), 5.0, 1e-9);
    EXPECT_EQ(MAPPUB_Point2SegmentDis(&p3, nullptr, &b), -1.0);
    EXPECT_EQ(MAPPUB_Point2SegmentDis(&p3, &a, nullptr), -1.0);
}

TEST(MapUtilGeometry, FloatCompareTolerance)
{
    EXPECT_EQ(MAPPUB_FloatCompare(1.0, 1.0), 0);
    EXPECT_EQ(MAPPUB_FloatCompare(0.0, 1e-12), 0) << "the tolerance itself is equal";
    EXPECT_EQ(MAPPUB_FloatCompare(1.0 + 5e-13, 1.0), 0);
    EXPECT_EQ(MAPPUB_FloatCompare(0.0, 3e-12), -1);
    EXPECT_EQ(MAPPUB_FloatCompare(3e-12, 0.0), 1);
    EXPECT_EQ(MAPPUB_FloatCompare(-2.0, 5.0), -1);
}

/* ---- Pixels --------------------------------------------------------------------------------------------- */

// A buffer of exactly width x height pixels of bpp bytes; pixel values are
// kept in 32 bits and stored in the buffer's own size.
struct Buffer {
    int32_t width;
    int32_t height;
    int32_t bpp;
    std::unique_ptr<uint8_t[]> bytes;
    Buffer(int32_t w, int32_t h, int32_t b) : width(w), height(h), bpp(b), bytes(new uint8_t[size_t(w * h * b)]) {}
    uint32_t at(int32_t x, int32_t y) const
    {
        uint32_t v = 0;
        std::memcpy(&v, bytes.get() + size_t((y * width + x) * bpp), size_t(bpp));
        return v;
    }
    void set(int32_t x, int32_t y, uint32_t v)
    {
        std::memcpy(bytes.get() + size_t((y * width + x) * bpp), &v, size_t(bpp));
    }
    void fillPattern(uint32_t base)
    {
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                set(x, y, base + uint32_t(y * 100 + x));
            }
        }
    }
};

bool inside(const Buffer &b, int64_t x, int64_t y) { return x >= 0 && y >= 0 && x < b.width && y < b.height; }

// The reference: the destination as it must be after copying a block
// (bw x bh from (sx, sy)) to (x, y): each block pixel that exists in both
// buffers lands; nothing else changes.
std::vector<uint32_t> expectedCopy(const Buffer &dst, const Buffer &src, int64_t x, int64_t y, int64_t sx, int64_t sy,
                                   int64_t bw, int64_t bh)
{
    std::vector<uint32_t> out;
    for (int32_t j = 0; j < dst.height; ++j) {
        for (int32_t i = 0; i < dst.width; ++i) {
            out.push_back(dst.at(i, j));
        }
    }
    for (int64_t j = 0; j < bh; ++j) {
        for (int64_t i = 0; i < bw; ++i) {
            if (inside(dst, x + i, y + j) && inside(src, sx + i, sy + j)) {
                out[size_t((y + j) * dst.width + x + i)] = src.at(int32_t(sx + i), int32_t(sy + j));
            }
        }
    }
    return out;
}

std::vector<uint32_t> pixels(const Buffer &b)
{
    std::vector<uint32_t> out;
    for (int32_t j = 0; j < b.height; ++j) {
        for (int32_t i = 0; i < b.width; ++i) {
            out.push_back(b.at(i, j));
        }
    }
    return out;
}

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// The block copy of the painter: a destination of 8 x 6, a source of 5 x 4
// (or the other way round), corners and blocks at, on and beyond every edge
// of either buffer. Negative positions count as 0.
TEST(MapUtilPixels, BlockCopyStaysInsideBothBuffers)
{
    struct Row {
        const char *what;
        int32_t dw, dh, sw, sh;
        int32_t x, y, sx, sy, bw, bh, bpp;
        int32_t result;
    };
    const Row rows[] = {
        {"inside", 8, 6, 5, 4, 1, 1, 0, 0, 5, 4, 2, 1},
        {"at the right edge", 8, 6, 5, 4, 3, 0, 0, 0, 5, 4, 2, 1},
        {"beyond the right edge", 8, 6, 5, 4, 6, 1, 0, 0, 5, 4, 2, 1},
        {"last column", 8, 6, 5, 4, 7, 0, 0, 0, 5, 4, 2, 1},
        {"beyond the bottom edge", 8, 6, 5, 4, 0, 4, 0, 0, 5, 4, 2, 1},
        {"last pixel", 8, 6, 5, 4, 7, 5, 0, 0, 5, 4, 2, 1},
        {"corner past the right", 8, 6, 5, 4, 8, 0, 0, 0, 5, 4, 2, 0},
        {"corner past the bottom", 8, 6, 5, 4, 0, 6, 0, 0, 5, 4, 2, 0},
        {"far corner", 8, 6, 5, 4, kMax, kMax, 0, 0, 5, 4, 2, 0},
        {"left of the buffer counts as 0", 8, 6, 5, 4, -3, 2, 0, 0, 5, 4, 2, 1},
        {"above the buffer counts as 0", 8, 6, 5, 4, 2, kMin, 0, 0, 5, 4, 2, 1},
        {"source offset: right edge of the source", 8, 6, 5, 4, 0, 0, 3, 0, 5, 4, 2, 1},
        {"source offset: bottom edge of the source", 8, 6, 5, 4, 0, 0, 0, 3, 5, 4, 2, 1},
        {"source offset: last source pixel", 8, 6, 5, 4, 6, 4, 4, 3, 5, 4, 2, 1},
        {"source origin past the source", 8, 6, 5, 4, 0, 0, 5, 0, 5, 4, 2, 0},
        {"source origin below the source", 8, 6, 5, 4, 0, 0, 0, 4, 5, 4, 2, 0},
        {"negative source origin counts as 0", 8, 6, 5, 4, 1, 1, -2, -9, 5, 4, 2, 1},
        {"block wider than the source", 8, 6, 5, 4, 0, 0, 0, 0, 6, 4, 2, 0},
        {"block taller than the source", 8, 6, 5, 4, 0, 0, 0, 0, 5, 5, 2, 0},
        {"huge block", 8, 6, 5, 4, 0, 0, 0, 0, kMax, kMax, 2, 0},
        {"destination smaller than the block", 3, 2, 5, 4, 0, 0, 0, 0, 5, 4, 2, 1},
        {"small destination, offset corner", 3, 2, 5, 4, 2, 1, 1, 1, 4, 3, 2, 1},
        {"empty block copies nothing", 8, 6, 5, 4, 1, 1, 0, 0, 0, 4, 2, 1},
        {"4-byte pixels beyond both edges", 8, 6, 5, 4, 5, 4, 2, 1, 5, 4, 4, 1},
        {"4-byte pixels inside", 8, 6, 5, 4, 2, 1, 0, 0, 5, 4, 4, 1},
        {"3-byte pixels refused", 8, 6, 5, 4, 0, 0, 0, 0, 5, 4, 3, 0},
        {"1-byte pixels refused", 8, 6, 5, 4, 0, 0, 0, 0, 5, 4, 1, 0},
        {"8-byte pixels refused", 8, 6, 5, 4, 0, 0, 0, 0, 5, 4, 8, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Refused pixel sizes touch no byte: buffers of 4-byte pixels stand in.
        const int32_t storeBpp = row.bpp == 2 || row.bpp == 4 ? row.bpp : 4;
        Buffer dst(row.dw, row.dh, storeBpp);
        Buffer src(row.sw, row.sh, storeBpp);
        dst.fillPattern(0xE000);
        src.fillPattern(0x1000);
        const int64_t x = std::max(row.x, 0), y = std::max(row.y, 0);
        const int64_t sx = std::max(row.sx, 0), sy = std::max(row.sy, 0);
        const std::vector<uint32_t> want =
            row.result == 1 ? expectedCopy(dst, src, x, y, sx, sy, row.bw, row.bh) : pixels(dst);
        EXPECT_EQ(MAPPUB_CopyCatMemBlock(dst.bytes.get(), row.x, row.y, row.dw, row.dh, 0, 0, src.bytes.get(), row.sx,
                                         row.sy, row.sw, row.sh, row.bw, row.bh, row.bpp),
                  row.result);
        EXPECT_EQ(pixels(dst), want);
    }
    Buffer b(4, 4, 2);
    EXPECT_EQ(MAPPUB_CopyCatMemBlock(nullptr, 0, 0, 4, 4, 0, 0, b.bytes.get(), 0, 0, 4, 4, 4, 4, 2), 0);
    EXPECT_EQ(MAPPUB_CopyCatMemBlock(b.bytes.get(), 0, 0, 4, 4, 0, 0, nullptr, 0, 0, 4, 4, 4, 4, 2), 0);
    EXPECT_EQ(MAPPUB_CopyCatMemBlock(b.bytes.get(), 0, 0, 0, 4, 0, 0, b.bytes.get(), 0, 0, 4, 4, 4, 4, 2), 0);
    EXPECT_EQ(MAPPUB_CopyCatMemBlock(b.bytes.get(), 0, 0, 4, 0, 0, 0, b.bytes.get(), 0, 0, 4, 4, 4, 4, 2), 0);
}

// The junction zoom's copy: the whole source from its origin to (x, y),
// clipped to the destination; a corner left of or above the destination
// drops what would land before it.
TEST(MapUtilPixels, BufferCopyIsClippedToTheDestination)
{
    struct Row {
        const char *what;
        int32_t dw, dh, sw, sh;
        int32_t x, y, sx, sy, bpp;
        int32_t result;
    };
    const Row rows[] = {
        {"inside", 8, 6, 5, 4, 1, 1, 0, 0, 2, 1},
        {"flush with the right and bottom edges", 8, 6, 5, 4, 3, 2, 0, 0, 2, 1},
        {"beyond the right edge", 8, 6, 5, 4, 6, 0, 0, 0, 2, 1},
        {"beyond the bottom edge", 8, 6, 5, 4, 0, 5, 0, 0, 2, 1},
        {"last pixel", 8, 6, 5, 4, 7, 5, 0, 0, 2, 1},
        {"corner past the right", 8, 6, 5, 4, 8, 0, 0, 0, 2, 0},
        {"corner past the bottom", 8, 6, 5, 4, 0, 6, 0, 0, 2, 0},
        {"far corner", 8, 6, 5, 4, kMax, kMax, 0, 0, 2, 0},
        {"left of the destination", 8, 6, 5, 4, -3, 1, 0, 0, 2, 1},
        {"above the destination", 8, 6, 5, 4, 1, -2, 0, 0, 2, 1},
        {"entirely left of the destination", 8, 6, 5, 4, -5, 0, 0, 0, 2, 1},
        {"far left", 8, 6, 5, 4, kMin, kMin, 0, 0, 2, 1},
        {"source origin inside", 8, 6, 5, 4, 0, 0, 2, 1, 2, 1},
        {"source origin at the last source pixel, dest corner", 8, 6, 5, 4, 7, 5, 4, 3, 2, 1},
        {"source origin past the source", 8, 6, 5, 4, 0, 0, 5, 0, 2, 0},
        {"source origin below the source", 8, 6, 5, 4, 0, 0, 0, 4, 2, 0},
        {"negative source origin", 8, 6, 5, 4, 0, 0, -1, 0, 2, 0},
        {"source larger than the destination", 3, 2, 5, 4, 0, 0, 0, 0, 2, 1},
        {"source larger, offset", 3, 2, 5, 4, 1, 1, 1, 1, 2, 1},
        {"4-byte pixels", 8, 6, 5, 4, 6, 3, 1, 0, 4, 1},
        {"1-byte pixels", 8, 6, 5, 4, 6, 3, 1, 0, 1, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        Buffer dst(row.dw, row.dh, row.bpp);
        Buffer src(row.sw, row.sh, row.bpp);
        dst.fillPattern(0xE0);
        src.fillPattern(0x10);
        // The source from its origin to its end, placed so that the origin lands at (x, y).
        const std::vector<uint32_t> want =
            row.result == 1
                ? expectedCopy(dst, src, row.x, row.y, row.sx, row.sy, row.sw - row.sx, row.sh - row.sy)
                : pixels(dst);
        EXPECT_EQ(MAPPUB_CopyMemBlock(dst.bytes.get(), row.x, row.y, row.dw, row.dh, 0, 0, src.bytes.get(), row.sx,
                                      row.sy, row.sw, row.sh, 0, 0, row.bpp),
                  row.result);
        EXPECT_EQ(pixels(dst), want);
    }
    Buffer b(4, 4, 2);
    EXPECT_EQ(MAPPUB_CopyMemBlock(nullptr, 0, 0, 4, 4, 0, 0, b.bytes.get(), 0, 0, 4, 4, 0, 0, 2), 0);
    EXPECT_EQ(MAPPUB_CopyMemBlock(b.bytes.get(), 0, 0, 4, 4, 0, 0, nullptr, 0, 0, 4, 4, 0, 0, 2), 0);
    EXPECT_EQ(MAPPUB_CopyMemBlock(b.bytes.get(), 0, 0, 4, 4, 0, 0, b.bytes.get(), 0, 0, 4, 4, 0, 0, 0), 0);
    EXPECT_EQ(MAPPUB_CopyMemBlock(b.bytes.get(), 0, 0, 0, 4, 0, 0, b.bytes.get(), 0, 0, 4, 4, 0, 0, 2), 0);
}

TEST(MapUtilPixels, BackgroundFillWritesRgb565IntoEveryPixelOfEveryRow)
{
    struct Row {
        tagGRGBA colour;
        uint16_t word;
    };
    const Row rows[] = {
        {{255, 255, 255, 255}, 0xFFFF},
        {{255, 0, 0, 255}, 0xF800},
        {{0, 255, 0, 255}, 0x07E0},
        {{0, 0, 255, 255}, 0x001F},
        // 255 >> 3 = 31, 128 >> 2 = 32, 64 >> 3 = 8: 11111 100000 01000.
        {{255, 128, 64, 0}, 0b1111110000001000},
        // The low bits of each channel are dropped: 7 >> 3, 3 >> 2, 7 >> 3 are 0.
        {{7, 3, 7, 255}, 0x0000},
    };
    for (const Row &row : rows) {
        // A pitch of 7 pixels for a width of 5: the two spare pixels of each row stay.
        std::vector<uint16_t> memory(7 * 3, 0x1234);
        tagGBITMAP fb;
        GGI_DescribeRGB565(&fb, memory.data(), 5, 3);
        fb.nPitch = 7 * 2;
        MAPPUB_ChangeBKColor(&fb, &row.colour);
        for (int32_t y = 0; y < 3; ++y) {
            for (int32_t x = 0; x < 7; ++x) {
                EXPECT_EQ(memory[size_t(y * 7 + x)], x < 5 ? row.word : 0x1234) << x << "," << y;
            }
        }
    }
    std::vector<uint16_t> memory(4, 0x1234);
    tagGBITMAP fb;
    GGI_DescribeRGB565(&fb, memory.data(), 2, 2);
    const tagGRGBA white = {255, 255, 255, 255};
    MAPPUB_ChangeBKColor(&fb, nullptr);
    MAPPUB_ChangeBKColor(nullptr, &white);
    fb.nWidth = 0;
    MAPPUB_ChangeBKColor(&fb, &white);
    EXPECT_EQ(memory, std::vector<uint16_t>(4, 0x1234));
}

/* ---- Over the map view: the painter's move, read-backs, taps ---------------------------------------------- */

class MapUtilViewTest : public MapViewTest {
protected:
    void SetUp() override
    {
        MapViewTest::SetUp();
        ASSERT_EQ(startMapView(), 0);
    }
};

// The painter moves the picture at the frame buffer's origin into a view's
// rectangle (80 x 48 buffer): corners at and beyond every edge, rectangles
// larger than the buffer. Each pixel of the old picture lands at the corner
// plus its position when that is inside the buffer; the rest is cleared.
TEST_F(MapUtilViewTest, MovingThePictureIntoARectangleStaysInsideTheFrameBuffer)
{
    tagGBITMAP *fb = MAPPUB_GetBuffer();
    ASSERT_NE(fb, nullptr);
    ASSERT_EQ(fb->nWidth, 80);
    ASSERT_EQ(fb->nHeight, 48);
    const int32_t w = fb->nWidth, h = fb->nHeight;
    struct Row {
        tagGRECT rect;
        int32_t cornerX, cornerY;   // where the origin lands; -1: not moved
        int32_t blockW, blockH;
    };
    const Row rows[] = {
        {{10, 5, 29, 14}, 10, 5, 20, 10},
        {{60, 0, 79, 47}, 60, 0, 20, 48},           // flush with the right edge
        {{70, 40, 99, 59}, 70, 40, 30, 20},         // beyond the right and bottom edges
        {{79, 47, 79, 47}, 79, 47, 1, 1},           // the last pixel
        {{0, 47, 300, 400}, 0, 47, 301, 354},       // bottom row, larger than the buffer
        {{30, 10, 300, 400}, 30, 10, 271, 391},
        {{80, 0, 99, 9}, -2, 0, 0, 0},              // past the right edge: cleared, nothing copied
        {{0, 48, 9, 57}, -2, 0, 0, 0},              // past the bottom edge
        {{-5, 3, 14, 12}, 0, 3, 20, 10},            // left of the buffer counts as 0
        {{0, 0, 79, 47}, -1, 0, 0, 0},              // at the origin: left as it is
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.rect.left) + "," + std::to_string(row.rect.top));
        auto *px = reinterpret_cast<uint16_t *>(fb->pPixels);
        std::vector<uint16_t> before(size_t(w * h));
        for (int32_t i = 0; i < w * h; ++i) {
            px[i] = before[size_t(i)] = static_cast<uint16_t>(i + 1);
        }
        ASSERT_EQ(MAPVIEW_BufferToBuffer(&row.rect), 0);
        std::vector<uint16_t> want(size_t(w * h), 0);
        if (row.cornerX == -1) {
            want = before;
        } else {
            for (int32_t j = 0; j < row.blockH; ++j) {
                for (int32_t i = 0; i < row.blockW; ++i) {
                    const int32_t x = row.cornerX + i, y = row.cornerY + j;
                    if (x < w && y < h && i < w && j < h) {
                        want[size_t(y * w + x)] = before[size_t(j * w + i)];
                    }
                }
            }
        }
        EXPECT_TRUE(std::equal(want.begin(), want.end(), px));
    }
}

// Read-backs of the main frame buffer: a block inside is read as asked; one
// at or past any edge (by its corner or by its corner plus its size) reads
// the whole buffer; the rectangle handed to the graphics layer always lies
// inside the buffer (right and bottom exclusive).
TEST_F(MapUtilViewTest, PixelReadBackAtAndBeyondEveryEdge)
{
    struct Row {
        int32_t request[4];
        bool asAsked;
    };
    const Row rows[] = {
        {{0, 0, 80, 48}, true},      {{79, 47, 1, 1}, true},     {{60, 0, 20, 48}, true},
        {{61, 0, 20, 48}, false},    {{0, 1, 80, 48}, false},    {{80, 0, 1, 1}, false},
        {{0, 48, 1, 1}, false},      {{-1, 0, 0, 0}, false},     {{0, -1, 5, 5}, false},
        {{0, 0, 0, 10}, false},      {{0, 0, 10, 0}, false},     {{10, 10, kMax, 1}, false},
        {{kMax, kMax, kMax, kMax}, false},
    };
    for (const Row &row : rows) {
        int32_t request[4] = {row.request[0], row.request[1], row.request[2], row.request[3]};
        const size_t mark = logSize();
        EXPECT_EQ(MAPPUB_GetPixel(request), 0);
        const std::vector<fake::Call> calls = fake::calls();
        std::vector<std::vector<std::string>> reads;
        for (size_t i = mark; i < calls.size(); ++i) {
            if (calls[i].name == "GGI_GetPixel") {
                reads.push_back(calls[i].args);
            }
        }
        ASSERT_EQ(reads.size(), 1u);
        const int32_t l = std::stoi(reads[0][1]), t = std::stoi(reads[0][2]);
        const int32_t r = std::stoi(reads[0][3]), b = std::stoi(reads[0][4]);
        EXPECT_TRUE(0 <= l && l < r && r <= 80 && 0 <= t && t < b && b <= 48) << l << "," << t << "," << r << "," << b;
        if (row.asAsked) {
            EXPECT_EQ(l, row.request[0]);
            EXPECT_EQ(t, row.request[1]);
            EXPECT_EQ(r - l, row.request[2]);
            EXPECT_EQ(b - t, row.request[3]);
        } else {
            EXPECT_EQ(l, 0);
            EXPECT_EQ(t, 0);
            EXPECT_EQ(r, 80);
            EXPECT_EQ(b, 48);
        }
    }
}

TEST_F(MapUtilViewTest, PixelsToWorldFollowThePreparedView)
{
    g_pstViewData->stFrame.stObjInfo.fScaleValue = 99.0f;
    g_pstViewData->stFrame.stObjInfo.fPitchAngle = 80.0f;
    EXPECT_FLOAT_EQ(MAPPUB_PixToWorld(2.0f), 2.0f * 100.0f / 1.0f);
    g_pstViewData->stFrame.stObjInfo.fPitchAngle = 35.0f;
    EXPECT_FLOAT_EQ(MAPPUB_PixToWorld(3.0f), 3.0f * 100.0f / 0.5f);
}

// Each tap kind goes to its drawer, only on the views that take it.
TEST_F(MapUtilViewTest, TapsGoToTheDrawerOfTheirKind)
{
    fake::setResult("MAPGUD_SelectGuideRouteByHit", 6);
    fake::setResult("MAPGUD_GetEvenInfoByHit", 3);
    fake::setResult("MAPPOINT_GetPntDetailInfo", -1);
    fake::setResult("MAPTFB_GetTfbIconInfo", 7);
    fake::setResult("MAPTIR_GetTirIconInfo", 8);
    struct Row {
        int32_t view, kind;
        int32_t result;
        const char *call;   // the drawer called, "" none
    };
    const Row rows[] = {
        {3, 0, 6, "MAPGUD_SelectGuideRouteByHit(12, 34, ptr)"},
        {0, 0, 1, ""},
        {4, 1, 3, "MAPGUD_GetEvenInfoByHit(4, 12, 34, ptr)"},
        {0, 2, -1, "MAPPOINT_GetPntDetailInfo(ptr, 12, 34, ptr, ptr)"},
        {0, 3, 7, "MAPTFB_GetTfbIconInfo(12, 34, ptr, ptr)"},
        {4, 3, 0, ""},   // a traffic board on the POI view: nothing selected
        {0, 4, 8, "MAPTIR_GetTirIconInfo(12, 34, ptr, ptr)"},
        {1, 4, 0, ""},
        {0, 5, 0, ""},
        {0, -1, 0, ""},
    };
    auto isDrawer = [](const std::string &n) {
        return n == "MAPGUD_SelectGuideRouteByHit" || n == "MAPGUD_GetEvenInfoByHit" ||
               n == "MAPPOINT_GetPntDetailInfo" || n == "MAPTFB_GetTfbIconInfo" || n == "MAPTIR_GetTirIconInfo";
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.view) + "/" + std::to_string(row.kind));
        tagGSELECTPARAM select = {row.view, 12, 34, row.kind};
        void *elements = nullptr;
        int32_t count = 0;
        const size_t mark = logSize();
        EXPECT_EQ(MAPPUB_SelectElementsByHit(&select, &elements, &count), row.result);
        const std::vector<fake::Call> calls = fake::calls();
        std::vector<std::string> drawers;
        for (size_t i = mark; i < calls.size(); ++i) {
            if (isDrawer(calls[i].name)) {
                drawers.push_back(calls[i].text());
            }
        }
        EXPECT_EQ(drawers, *row.call ? std::vector<std::string>{row.call} : std::vector<std::string>{});
    }
    // The POI drawer is handed the tapped view's own map object: none
    // before the POI view exists, its object after.
    auto pointCall = [&]() {
        tagGSELECTPARAM select = {4, 1, 2, 2};
        void *elements = nullptr;
        int32_t count = 0;
        const size_t mark = logSize();
        MAPPUB_SelectElementsByHit(&select, &elements, &count);
        const std::vector<fake::Call> calls = fake::calls();
        for (size_t i = mark; i < calls.size(); ++i) {
            if (calls[i].name == "MAPPOINT_GetPntDetailInfo") {
                return calls[i].args.at(0);
            }
        }
        return std::string("no call");
    };
    void *poiView = nullptr;
    if (VMMID_GetMapViewHandle(4, &poiView) != 0) {
        EXPECT_EQ(pointCall(), "null");
        MAPDATA_CreatePOIMapObj();
        ASSERT_EQ(VMMID_GetMapViewHandle(4, &poiView), 0);
    }
    EXPECT_EQ(pointCall(), "ptr");
    tagGSELECTPARAM select = {4, 1, 2, 2};
    void *elements = nullptr;
    int32_t count = 0;
    EXPECT_EQ(MAPPUB_SelectElementsByHit(nullptr, &elements, &count), 1);
    EXPECT_EQ(MAPPUB_SelectElementsByHit(&select, nullptr, &count), 1);
    EXPECT_EQ(MAPPUB_SelectElementsByHit(&select, &elements, nullptr), 1);
}

}  // namespace
}  // namespace navi::test
