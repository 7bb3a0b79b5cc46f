/*
 * Drawing utilities of the map view (mappub_util.h): text fit, geometry,
 * pixel copies and fills, and the tap dispatcher. The painter moves a
 * picture into its rectangle with MAPPUB_CopyCatMemBlock, the junction zoom
 * copies its frame buffer with MAPPUB_CopyMemBlock, labels and overlays fit
 * their texts and boxes here, and the middle layer's tap selection lands in
 * MAPPUB_SelectElementsByHit, which calls the drawer of the tap's kind.
 *
 * Every copy is clipped to both buffers: a rectangle at or past any edge of
 * either buffer copies only the part that lies inside both.
 */
#include "Engine/map/view/mappub_util.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/frame/base/gstring.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/map/map_services.h"
#include "Engine/map/view/mapdraw.h"

namespace {

// Half-width text: ASCII printables, the ideographic space and the
// full-width forms (which convert to ASCII).
constexpr GCHAR kAsciiFirst = 0x0020;
constexpr GCHAR kAsciiLast = 0x007E;
constexpr GCHAR kIdeographicSpace = 0x3000;
constexpr GCHAR kFullFormsFirst = 0xFF00;
constexpr GCHAR kFullFormsLast = 0xFF5F;
constexpr GCHAR kFullToAscii = 0xFEE0;

// View types the tap kinds are limited to.
constexpr int32_t kMultiRouteView = 3;
constexpr int32_t kMainView = 0;

// Pixel sizes MAPPUB_CopyCatMemBlock copies.
constexpr int32_t kPixel16 = 2;
constexpr int32_t kPixel32 = 4;

bool util_IsHalf(GCHAR c)
{
    return (c >= kAsciiFirst && c <= kAsciiLast) || c == kIdeographicSpace ||
           (c >= kFullFormsFirst && c <= kFullFormsLast);
}

// Width of units [from, to) of a text in half units: 2 per unit less 1 per
// half-width unit.
int32_t util_HalfUnits(const GCHAR *text, int32_t from, int32_t to)
{
    if (to <= from) {
        return 0;
    }
    return 2 * (to - from) - MAPPUB_CalcHalfTxt(text + from, to - from);
}

// One row span of a buffer: its rows hold width pixels of bpp bytes.
size_t util_Offset(int64_t x, int64_t y, int64_t width, int64_t bpp)
{
    return static_cast<size_t>((y * width + x) * bpp);
}

}  // namespace

/* ---- Text -------------------------------------------------------------------------------------------- */

int32_t MAPPUB_ConvFullToHalf(GCHAR *out, const GCHAR *text, int32_t count)
{
    if (out == nullptr || text == nullptr || count < 0) {
        return 0;
    }
    for (int32_t i = 0; i < count; ++i) {
        const GCHAR c = text[i];
        if (c == kIdeographicSpace) {
            out[i] = kAsciiFirst;
        } else if (c >= kFullFormsFirst && c <= kFullFormsLast) {
            out[i] = static_cast<GCHAR>(c - kFullToAscii);
        } else {
            out[i] = c;
        }
    }
    return count;
}

int32_t MAPPUB_CalcHalfTxt(const GCHAR *text, int32_t count)
{
    if (text == nullptr) {
        return 0;
    }
    int32_t half = 0;
    for (int32_t i = 0; i < count; ++i) {
        half += util_IsHalf(text[i]) ? 1 : 0;
    }
    return half;
}

int32_t MAPPUB_IsRectMaxTextCross(const GCHAR *text, int32_t charWidth, int32_t spare, const tagGRECT *box,
                                  int32_t *firstBreak, int32_t *secondBreak, int32_t *extra)
{
    (void)spare;
    // A width below one pixel would divide by zero: refused like a null box.
    if (text == nullptr || box == nullptr || firstBreak == nullptr || secondBreak == nullptr || extra == nullptr ||
        charWidth < 1) {
        return 0;
    }
    const int32_t g = (box->right - box->left) / charWidth;
    const int32_t n = Gstrlen(text);
    *extra = 0;
    if (n <= g) {
        *firstBreak = 0;
        *secondBreak = 0;
        return 1;
    }
    if (n <= 2 * g) {
        *firstBreak = g;
        *secondBreak = 0;
        return 2;
    }
    if (n <= 3 * g) {
        *firstBreak = g;
        *secondBreak = 2 * g;
        return 3;
    }
    // Three lines that overflow the box: the surplus r spread over them.
    const int32_t r = n - 3 * g;
    if (r == 2) {
        *firstBreak = g + 1;
        *secondBreak = 2 * g + 1;
        *extra = 1;
        return 4;
    }
    if (r == 1) {
        *firstBreak = g + 1;
        *secondBreak = 2 * g;
        *extra = 1;
        return 4;
    }
    const int32_t u = r / 3;
    const int32_t t = r % 3;
    *firstBreak = g + u + (t >= 1 ? 1 : 0);
    *secondBreak = 2 * g + 2 * u + (t >= 2 ? 1 : 0);
    const int32_t widest = std::max({util_HalfUnits(text, 0, *firstBreak),
                                     util_HalfUnits(text, *firstBreak, *secondBreak),
                                     util_HalfUnits(text, *secondBreak, n)});
    *extra = (widest + 1) / 2 - g;
    return 4;
}

/* ---- Geometry ------------------------------------------------------------------------------------------ */

int32_t MAPPUB_IsRectOverlap(int32_t left1, int32_t top1, int32_t right1, int32_t bottom1, int32_t left2,
                             int32_t top2, int32_t right2, int32_t bottom2)
{
    if (left1 == left2 && top1 == top2 && right1 == right2 && bottom1 == bottom2) {
        return 1;
    }
    return left1 < right2 && left2 < right1 && top1 < bottom2 && top2 < bottom1 ? 1 : 0;
}

void MAPPUB_GetLineRect(const tagGCOORD *points, int32_t count, tagGRECT *out)
{
    if (points == nullptr || out == nullptr || count <= 1) {
        return;
    }
    tagGRECT r = {points[0].x, points[0].y, points[0].x, points[0].y};
    for (int32_t i = 1; i < count; ++i) {
        r.left = std::min(r.left, points[i].x);
        r.right = std::max(r.right, points[i].x);
        r.top = std::max(r.top, points[i].y);
        r.bottom = std::min(r.bottom, points[i].y);
    }
    *out = r;
}

void MAPPUB_BubbleSortInt(int32_t *values, int32_t count)
{
    if (values == nullptr) {
        return;
    }
    // Each pass carries the smallest of the unsorted tail to the front.
    for (int32_t front = 0; front + 1 < count; ++front) {
        for (int32_t j = count - 1; j > front; --j) {
            if (values[j] < values[j - 1]) {
                std::swap(values[j], values[j - 1]);
            }
        }
    }
}

void MAPPUB_VectorSubtraction(tagFGCOORD *out, const tagFGCOORD *a, const tagFGCOORD *b)
{
    if (out == nullptr) {
        return;
    }
    if (a == nullptr || b == nullptr) {
        *out = {0.0f, 0.0f};
        return;
    }
    *out = {a->x - b->x, a->y - b->y};
}

double MAPPUB_VectorDotMulti(const tagFGCOORD *a, const tagFGCOORD *b)
{
    if (a == nullptr || b == nullptr) {
        return 0.0;
    }
    return static_cast<double>(a->x) * b->x + static_cast<double>(a->y) * b->y;
}

double MAPPUB_VectorMulti(const tagFGCOORD *a, const tagFGCOORD *b)
{
    if (a == nullptr || b == nullptr) {
        return 0.0;
    }
    return static_cast<double>(a->x) * b->y - static_cast<double>(a->y) * b->x;
}

double MAPPUB_PointDistance(const tagFGCOORD *a, const tagFGCOORD *b)
{
    if (a == nullptr || b == nullptr) {
        return 0.0;
    }
    const double dx = static_cast<double>(a->x) - b->x;
    const double dy = static_cast<double>(a->y) - b->y;
    return std::sqrt(dx * dx + dy * dy);
}

double MAPPUB_Point2SegmentDis(const tagFGCOORD *p, const tagFGCOORD *a, const tagFGCOORD *b)
{
    if (p == nullptr || a == nullptr || b == nullptr) {
        return -1.0;
    }
    tagFGCOORD ab;
    tagFGCOORD pa;
    tagFGCOORD bp;
    MAPPUB_VectorSubtraction(&ab, b, a);
    MAPPUB_VectorSubtraction(&pa, a, p);
    MAPPUB_VectorSubtraction(&bp, p, b);
    // Beyond a or beyond b along ab: the nearer end.
    if (MAPPUB_VectorDotMulti(&ab, &pa) > -GMAPPUB_EPSILON) {
        return MAPPUB_PointDistance(p, a);
    }
    if (MAPPUB_VectorDotMulti(&ab, &bp) > -GMAPPUB_EPSILON) {
        return MAPPUB_PointDistance(p, b);
    }
    tagFGCOORD ap;
    tagFGCOORD bq;
    MAPPUB_VectorSubtraction(&ap, a, p);
    MAPPUB_VectorSubtraction(&bq, b, p);
    return std::fabs(MAPPUB_VectorMulti(&ap, &bq)) / MAPPUB_PointDistance(a, b);
}

int32_t MAPPUB_FloatCompare(double x, double y)
{
    const double d = x - y;
    if (std::fabs(d) <= GMAPPUB_EPSILON) {
        return 0;
    }
    return d > GMAPPUB_EPSILON ? 1 : -1;
}

/* ---- Pixels -------------------------------------------------------------------------------------------- */

int32_t MAPPUB_CopyCatMemBlock(void *destination, int32_t x, int32_t y, int32_t width, int32_t height,
                               int32_t spare1, int32_t spare2, const void *source, int32_t sourceX,
                               int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight, int32_t blockWidth,
                               int32_t blockHeight, int32_t bytesPerPixel)
{
    (void)spare1;
    (void)spare2;
    if (destination == nullptr || source == nullptr || (bytesPerPixel != kPixel16 && bytesPerPixel != kPixel32)) {
        return 0;
    }
    x = std::max(x, 0);
    y = std::max(y, 0);
    sourceX = std::max(sourceX, 0);
    sourceY = std::max(sourceY, 0);
    if (width < 1 || height < 1 || x >= width || y >= height || sourceX >= sourceWidth || sourceY >= sourceHeight ||
        blockWidth > sourceWidth || blockHeight > sourceHeight) {
        return 0;
    }
    // The block as far as it lies inside both buffers.
    const int32_t columns = std::min({blockWidth, width - x, sourceWidth - sourceX});
    const int32_t rows = std::min({blockHeight, height - y, sourceHeight - sourceY});
    if (columns < 1 || rows < 1) {
        return 1;
    }
    auto *dst = static_cast<uint8_t *>(destination);
    const auto *src = static_cast<const uint8_t *>(source);
    const size_t rowBytes = static_cast<size_t>(columns) * static_cast<size_t>(bytesPerPixel);
    for (int32_t row = 0; row < rows; ++row) {
        // memmove: the painter may copy within one buffer.
        std::memmove(dst + util_Offset(x, y + row, width, bytesPerPixel),
                     src + util_Offset(sourceX, sourceY + row, sourceWidth, bytesPerPixel), rowBytes);
    }
    return 1;
}

int32_t MAPPUB_CopyMemBlock(void *destination, int32_t x, int32_t y, int32_t width, int32_t height,
                            int32_t spare1, int32_t spare2, const void *source, int32_t sourceX, int32_t sourceY,
                            int32_t sourceWidth, int32_t sourceHeight, int32_t spare3, int32_t spare4,
                            int32_t bytesPerPixel)
{
    (void)spare1;
    (void)spare2;
    (void)spare3;
    (void)spare4;
    if (destination == nullptr || source == nullptr || bytesPerPixel < 1 || width < 1 || height < 1 ||
        x >= width || y >= height || sourceX < 0 || sourceY < 0 || sourceX >= sourceWidth ||
        sourceY >= sourceHeight) {
        return 0;
    }
    // A destination corner left of or above the buffer drops the source
    // columns and rows that would land before it.
    const int64_t skipX = x < 0 ? -int64_t{x} : 0;
    const int64_t skipY = y < 0 ? -int64_t{y} : 0;
    const int64_t columns = std::min<int64_t>(int64_t{sourceWidth} - sourceX - skipX, int64_t{width} - x - skipX);
    const int64_t rows = std::min<int64_t>(int64_t{sourceHeight} - sourceY - skipY, int64_t{height} - y - skipY);
    if (columns < 1 || rows < 1) {
        return 1;
    }
    auto *dst = static_cast<uint8_t *>(destination);
    const auto *src = static_cast<const uint8_t *>(source);
    const size_t rowBytes = static_cast<size_t>(columns) * static_cast<size_t>(bytesPerPixel);
    for (int64_t row = 0; row < rows; ++row) {
        std::memmove(dst + util_Offset(x + skipX, y + skipY + row, width, bytesPerPixel),
                     src + util_Offset(sourceX + skipX, sourceY + skipY + row, sourceWidth, bytesPerPixel),
                     rowBytes);
    }
    return 1;
}

void MAPPUB_ChangeBKColor(tagGBITMAP *frameBuffer, const tagGRGBA *colour)
{
    if (frameBuffer == nullptr || colour == nullptr || frameBuffer->pPixels == nullptr || frameBuffer->nWidth < 1 ||
        frameBuffer->nHeight < 1 || frameBuffer->nBytesPerPixel != kPixel16 ||
        frameBuffer->nPitch < frameBuffer->nWidth * kPixel16) {
        return;
    }
    const auto value = static_cast<uint16_t>(((colour->r >> 3) << 11) | ((colour->g >> 2) << 5) | (colour->b >> 3));
    for (int32_t row = 0; row < frameBuffer->nHeight; ++row) {
        uint8_t *line = frameBuffer->pPixels + static_cast<size_t>(row) * static_cast<size_t>(frameBuffer->nPitch);
        for (int32_t col = 0; col < frameBuffer->nWidth; ++col) {
            std::memcpy(line + static_cast<size_t>(col) * kPixel16, &value, sizeof(value));
        }
    }
}

float MAPPUB_PixToWorld(float pixels)
{
    if (g_pstViewData == nullptr) {
        return 0.0f;
    }
    const tagGMAPOBJINFO &state = g_pstViewData->stFrame.stObjInfo;
    return pixels * (state.fScaleValue + 1.0f) / ((state.fPitchAngle + 10.0f) / 90.0f);
}

/* ---- Tap selection ---------------------------------------------------------------------------------------- */

int32_t MAPPUB_SelectElementsByHit(tagGSELECTPARAM *select, void *elements, int32_t *count)
{
    if (select == nullptr || elements == nullptr || count == nullptr) {
        return 1;
    }
    switch (select->eSelectKind) {
    case GSELECT_ROUTE: {
        if (select->eViewType != kMultiRouteView) {
            return 1;
        }
        const int32_t result = MAPGUD_SelectGuideRouteByHit(select->x, select->y, count);
        *static_cast<void **>(elements) = MAPGUD_GetHitRoutes();
        return result;
    }
    case GSELECT_TRAFFIC_EVENT: {
        const int32_t result = MAPGUD_GetEvenInfoByHit(select, count);
        *static_cast<void **>(elements) = MAPGUD_GetHitEvents();
        return result;
    }
    case GSELECT_POINT: {
        void *view = nullptr;
        VMMID_GetMapViewHandle(select->eViewType, &view);
        return MAPPOINT_GetPntDetailInfo(view, select->x, select->y, elements, count);
    }
    case GSELECT_TRAFFIC_BOARD:
        return select->eViewType == kMainView ? MAPTFB_GetTfbIconInfo(select->x, select->y, elements, count) : 0;
    case GSELECT_INCIDENT:
        return select->eViewType == kMainView ? MAPTIR_GetTirIconInfo(select->x, select->y, elements, count) : 0;
    default:
        return 0;
    }
}
