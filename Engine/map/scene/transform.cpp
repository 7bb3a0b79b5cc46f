/*
 * Coordinate and screen transforms of a map object, with clipping (see
 * transform.h).
 *
 * Callers: the map module per display object and frame, the map-view
 * managers through the kernel facade. Reads what the rebuild (camera.cpp)
 * left in the map object; writes only the module's point buffers and, for
 * the reference-point transforms, the first orientation matrix.
 *
 * Integer rotation keeps the engine's 1/256 fixed point. Where the 32-bit
 * arithmetic of the view engine would overflow, products are formed in 64
 * bits: the results are the same wherever the 32-bit forms do not overflow.
 */
#include "Engine/map/scene/transform.h"

#include "Engine/frame/base/ggeometry.h"
#include "Engine/frame/base/gnumeric.h"
#include "Engine/map/scene/camera.h"
#include "Engine/map/scene/frustum.h"
#include "Engine/map/scene/pitch.h"
#include "mek_forward_targets.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr double kPi = 3.14159265358979323846;
/* From this scale value the rotation shifts the offsets before it multiplies. */
constexpr float kShiftFirstScale = 49999.0f;
// Pitch from which the view counts as flat. Below it the conversions go through the perspective
// projection; at 90 or more the flat branches just divide drawing coordinates by the scale.
constexpr float kFlatPitch = 90.0f;
/* Lines longer than this scale value use the float rotation. */
constexpr double kFloatRotationScale = 4000.0;
/* The screen direction of a map direction is measured over 500 steps of the
 * x scale, shortened by 50 steps while the end point does not project. */
constexpr int32_t kAngleSteps = 500;
constexpr int32_t kAngleRetryStep = 50;
// With nine retries the lengths tried are 500, 450 and so on down to 500 - 9 * 50 = 50 steps, so
// the measured segment does not shrink to length 0.
constexpr int32_t kAngleRetries = 9;
/* The perspective fast path needs the centre within this of the middle. */
constexpr double kCentredRate = 0.001;
// Absolute tolerance, not scaled to the operands: Graph_GetAngle takes smaller components as 0 and
// Graph_FloatCamp takes closer values as equal.
constexpr double kTiny = 0.000001;
/* Boxes of the visibility tests carry heights raised by this. */
constexpr int32_t kHeightOffset = 300;
/* Outcodes. */
constexpr int32_t kOutLeft = 1;
// One bit per side, so a corner region is a sum: left and top give 1 + 8 = 9. A non-zero AND of
// two codes then means that both points lie beyond one common side.
constexpr int32_t kOutRight = 2;
constexpr int32_t kOutBottom = 4;
constexpr int32_t kOutTop = 8;

/* The largest float below 2^31 and its negative: a float between them
 * truncates to int32. */
constexpr float kIntLimit = 2147483520.0f;

// The transforms test this before they touch the module's buffers. pOut stands for pWork too,
// which is used behind the same test, so the two have to be set up and released together.
bool Ready() { return g_stPointBuf.pOut != nullptr; }

/* ---- Four points at a time ----------------------------------------------------
 * The batch paths below serve every vertex of a frame. They work on four
 * points at a time with the operations of one point, in the same order, lane
 * by lane: IEEE float arithmetic gives each lane the bits the one-point form
 * gives, and the selects stand where the one-point form would branch. */

typedef float Lanes4f __attribute__((vector_size(16)));
// Also the type of a comparison of two Lanes4f: all ones in a lane where it holds and 0 elsewhere,
// which is the mask Select expects.
typedef int32_t Lanes4i __attribute__((vector_size(16)));
constexpr int32_t kLanes = 4;

Lanes4f Splat(float v) { return Lanes4f{v, v, v, v}; }
// Converts the values, unlike std::bit_cast, which keeps the bits. Integers beyond 2^24 round to
// the nearest float.
Lanes4f ToFloat(Lanes4i v) { return __builtin_convertvector(v, Lanes4f); }

/* a where mask is set (all ones), else b: the branch of one point. */
Lanes4f Select(Lanes4i mask, Lanes4f a, Lanes4f b)
{
    // Both a and b are computed before the choice, so an infinity or NaN from a division in a lane
    // that is not chosen is dropped here without effect. Working on bits keeps the chosen value
    // exactly.
    return std::bit_cast<Lanes4f>((mask & std::bit_cast<Lanes4i>(a)) | (~mask & std::bit_cast<Lanes4i>(b)));
}

/* v < bound ? v : bound (a NaN gives the bound), and v > bound ? v : bound:
 * what the SSE minimum and maximum compute, lane by lane. */
Lanes4f Below(Lanes4f v, Lanes4f bound)
{
#if defined(__SSE2__)
    // The operand order matters: the instruction gives its second operand when a lane holds a NaN,
    // so bound has to come second for a NaN to turn into the bound.
    return _mm_min_ps(v, bound);
#else
    return Select(v < bound, v, bound);
#endif
}

Lanes4f Above(Lanes4f v, Lanes4f bound)
{
#if defined(__SSE2__)
    return _mm_max_ps(v, bound);
#else
    return Select(v > bound, v, bound);
#endif
}

/* Saturated to the int32 range and truncated, a NaN to the upper bound. */
Lanes4i SatTrunc(Lanes4f v)
{
    // The upper bound has to be applied first, as it is what turns a NaN into a number; the other
    // order would send a NaN to the lower bound. Example: 3e9 becomes 2147483520 and -3e9 becomes
    // -2147483520, both of which convert to int32 without overflow.
    return __builtin_convertvector(Above(Below(v, Splat(kIntLimit)), Splat(-kIntLimit)), Lanes4i);
}

/* Four point records, member by member. */
struct Points4 {
    Lanes4i x, y, z;
};

/* The records at p[0..3] (12 words: x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3 z3). */
Points4 LoadPoints4(const tagGPOINT *p)
{
    // The shuffles below count words, so a fourth member or padding in tagGPOINT would mix up the
    // members. This stops the build instead.
    static_assert(sizeof(tagGPOINT) * kLanes == 3 * sizeof(Lanes4i), "a point is three int32 words");
    Lanes4i v[3];
    // A copy rather than a vector load, so p needs only the alignment of a point record.
    std::memcpy(v, p, sizeof v);
    // Indices 0 to 3 pick from the first operand and 4 to 7 from the second. For x this gives x0,
    // x1, x2, x2; the last lane is a filler that the second round of shuffles replaces with x3
    // from v[2].
    const Lanes4i x = __builtin_shufflevector(v[0], v[1], 0, 3, 6, 6);
    const Lanes4i y = __builtin_shufflevector(v[0], v[1], 1, 4, 7, 7);
    const Lanes4i z = __builtin_shufflevector(v[0], v[1], 2, 5, 5, 5);
    return {__builtin_shufflevector(x, v[2], 0, 1, 2, 5), __builtin_shufflevector(y, v[2], 0, 1, 2, 6),
            __builtin_shufflevector(z, v[2], 0, 1, 4, 7)};
}

void StorePoints4(tagGPOINT *p, const Points4 &q)
{
    // The reverse of LoadPoints4. Pairs are formed first, x0 y0 x1 y1 and x2 y2 x3 y3, because a
    // shuffle takes two operands while a word of the output such as y1 z1 x2 y2 draws on three
    // members.
    const Lanes4i xy01 = __builtin_shufflevector(q.x, q.y, 0, 4, 1, 5);
    const Lanes4i xy23 = __builtin_shufflevector(q.x, q.y, 2, 6, 3, 7);
    const Lanes4i y1z1 = __builtin_shufflevector(xy01, q.z, 3, 5, 3, 5);
    const Lanes4i v[3] = {__builtin_shufflevector(xy01, q.z, 0, 1, 4, 2),
                          __builtin_shufflevector(y1z1, xy23, 0, 1, 4, 5),
                          __builtin_shufflevector(q.z, xy23, 2, 6, 7, 3)};
    std::memcpy(p, v, sizeof v);
}

/* kernel(in, dst) over each four points of in[0..count) into dst; the last
 * one to three points go through the same kernel in a padded copy (dst's
 * records copied in first, for kernels that keep a member). in may be dst.
 * One call of the kernel, so that it is inlined. */
template <typename Kernel>
void ByFours(const tagGPOINT *in, int32_t count, tagGPOINT *dst, Kernel kernel)
{
    // Zeroed so that the unused lanes of a padded round compute on defined values; their results
    // stay in out and are not copied back.
    tagGPOINT src[kLanes] = {};
    tagGPOINT out[kLanes] = {};
    for (int32_t i = 0; i < count; i += kLanes) {
        // Example for count 6: the first round takes points 0 to 3 directly from in and to dst,
        // the second has n = 2 and runs in the padded copies, so neither array is touched beyond
        // its sixth record.
        const int32_t n = std::min(kLanes, count - i);
        const tagGPOINT *p = in + i;
        tagGPOINT *q = dst + i;
        if (n < kLanes) {
            std::memcpy(src, p, sizeof(tagGPOINT) * n);
            std::memcpy(out, q, sizeof(tagGPOINT) * n);
            p = src;
            q = out;
        }
        // With in equal to dst p and q are the same address in a full round, so a kernel has to
        // load its four points before it stores.
        kernel(p, q);
        if (n < kLanes) {
            std::memcpy(dst + i, out, sizeof(tagGPOINT) * n);
        }
    }
}

/* The integer perspective fast path: X = int(x * 256 / fScaleX) and Y
 * likewise, d = F / -(A10 Y + A2 X + A14), screen x = (width >> 1) - d (A0 X
 * + A8 Y + A12), screen y = (height >> 1) - d (A1 X + A9 Y + A13), truncated;
 * A the camera in fixed point. The sums are formed in float (the 32-bit
 * integer sums of far points overflow; the float ones stay within a
 * thousandth of a pixel of the exact values for points up to 100,000 pixels
 * off the screen). */
void IntFastPath(const tagGMAPOBJ *o, const tagGPOINT *in, int32_t count, tagGPOINT *dst)
{
    // Elements 4 to 7, the height column, are not read: this path treats the points as lying on
    // the ground, whatever their z is.
    const int32_t *a = o->anCamFix;
    const Lanes4f a0 = Splat(static_cast<float>(a[0])), a1 = Splat(static_cast<float>(a[1]));
    const Lanes4f a2 = Splat(static_cast<float>(a[2])), a8 = Splat(static_cast<float>(a[8]));
    const Lanes4f a9 = Splat(static_cast<float>(a[9])), a10 = Splat(static_cast<float>(a[10]));
    const Lanes4f a12 = Splat(static_cast<float>(a[12])), a13 = Splat(static_cast<float>(a[13]));
    const Lanes4f a14 = Splat(static_cast<float>(a[14]));
    const Lanes4f f = Splat(static_cast<float>(o->stTrap.dFocal));
    // Halved as an integer before the conversion, so an odd width of 721 gives 360 and not 360.5.
    const Lanes4f w2 = Splat(static_cast<float>(o->stIntProj.anViewport[0] >> 1));
    const Lanes4f h2 = Splat(static_cast<float>(o->stIntProj.anViewport[1] >> 1));
    const Lanes4f kx = Splat(o->fPixPerUnitX256);
    const Lanes4f ky = Splat(o->fPixPerUnitY256);
    /* A point in the eye's plane: a tiny depth keeps the results finite
     * (saturated). */
    const Lanes4f tinyDepth = Splat(1e-30f);
    ByFours(in, count, dst, [&](const tagGPOINT *p, tagGPOINT *q) {
        const Points4 pt = LoadPoints4(p);
        // Truncated to whole 1/256 pixels and turned back into float. Without this step the
        // results would differ from the fixed-point form that works on int(x * 256 / fScaleX).
        const Lanes4f x = ToFloat(SatTrunc(ToFloat(pt.x) * kx));
        const Lanes4f y = ToFloat(SatTrunc(ToFloat(pt.y) * ky));
        Lanes4f depth = -(a10 * y) - a2 * x - a14;
        // Replaces a depth of exactly 0. Small depths of either sign pass through, and what they
        // blow up is held by the saturation in SatTrunc.
        depth = Select(depth != Splat(0.0f), depth, tinyDepth);
        const Lanes4f d = f / depth;
        StorePoints4(q, {SatTrunc(w2 - d * (a0 * x + a8 * y + a12)), SatTrunc(h2 - d * (a1 * x + a9 * y + a13)),
                         Lanes4i{0, 0, 0, 0}});
    });
}

// The bound of the module's point buffers. A count of 0 passes, so callers that need a point have
// to test for that themselves.
bool CountOk(int32_t count) { return count >= 0 && count <= GSCENE_MAX_POINTS; }

// Clamps instead of wrapping, so a far point stays on its own side of the centre rather than
// jumping to the opposite one.
int32_t Sat32(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// Puts the bits of two floats into the integer members x and y and leaves z alone. Whoever reads
// such a point has to read those members as floats; taken as integers they are meaningless.
void StoreFloats(tagGPOINT *p, float x, float y)
{
    std::memcpy(&p->x, &x, sizeof(float));
    std::memcpy(&p->y, &y, sizeof(float));
}

// Zeroes the leading records of both buffers. The clamp keeps a negative or too large count from
// turning into a huge byte length.
void ClearBuffers(int32_t outPoints = GSCENE_MAX_POINTS, int32_t workPoints = GSCENE_MAX_POINTS)
{
    const auto bytes = [](int32_t points) {
        return static_cast<size_t>(std::clamp<int32_t>(points, 0, GSCENE_MAX_POINTS)) * sizeof(tagGPOINT);
    };
    std::memset(g_stPointBuf.pOut, 0, bytes(outPoints));
    std::memset(g_stPointBuf.pWork, 0, bytes(workPoints));
}

/* The product limit of the 32-bit rotation: |operand| x |factor| fits. */
bool ProductFits(int64_t operand, int32_t factor)
{
    // Example: for factor 256 the limit is 2147483647 / 256 = 8388607, and 8388607 * 256 =
    // 2147483392 still fits. The outer abs is for negative factors, and factor 0 is caught first
    // because it would divide by zero.
    return factor == 0 || std::llabs(operand) <= std::abs(INT32_MAX / factor);
}

/* One rotated coordinate a * p - b * q (or + for the second), product-first
 * with the 32-bit overflow rules of the transforms. */
int64_t ProductFirst(int64_t pa, int64_t pb, bool subtract)
{
    // Example: pa = 2,000,000,000 and pb = 500,000,000 add up to more than INT32_MAX, so the
    // halves are shifted apart: 7812500 + 1953125 = 9765625. Shifting apart drops two fractions
    // instead of one, so the result can differ by one from shifting the sum.
    const int64_t sum = subtract ? pa - pb : pa + pb;
    if (sum > INT32_MAX || sum < INT32_MIN) {
        return subtract ? (pa >> 8) - (pb >> 8) : (pa >> 8) + (pb >> 8);
    }
    return sum >> 8;
}

// Rotates a map point about the view centre into offsets from that centre: x = (nCosLat256 dx -
// nSin256 dy) / 256 and y = (nSinLat256 dx + nCos256 dy) / 256. The centre is not added back.
// checked selects the overflow rules of the 32-bit form; without it the sum is formed in 64 bits
// and shifted once.
void RotateOne(const tagGMAPOBJ *o, int32_t x, int32_t y, int32_t *outX, int32_t *outY, bool checked)
{
    const int64_t dx = int64_t{x} - o->nCenterX;
    const int64_t dy = int64_t{y} - o->nCenterY;
    // Shifting first loses the low 8 bits of the offset: 1000 >> 8 is 3, which stands for 768 map
    // units. At such scale values this is the agreed form, and Graph_InverseGDIPointTrans undoes
    // it in the same steps.
    bool shiftFirst = o->fScaleValue >= kShiftFirstScale;
    if (!shiftFirst && checked) {
        // One product beyond its limit switches both coordinates to shifting first, so x and y of
        // a point are rounded in the same way.
        shiftFirst = !ProductFits(dx, o->nCosLat256) || !ProductFits(dy, o->nSin256) ||
                     !ProductFits(dx, o->nSinLat256) || !ProductFits(dy, o->nCos256);
    }
    if (shiftFirst) {
        *outX = Sat32(o->nCosLat256 * (dx >> 8) - o->nSin256 * (dy >> 8));
        *outY = Sat32(o->nSinLat256 * (dx >> 8) + o->nCos256 * (dy >> 8));
        return;
    }
    if (checked) {
        *outX = Sat32(ProductFirst(o->nCosLat256 * dx, o->nSin256 * dy, true));
        *outY = Sat32(ProductFirst(o->nSinLat256 * dx, o->nCos256 * dy, false));
        return;
    }
    *outX = Sat32((o->nCosLat256 * dx - o->nSin256 * dy) >> 8);
    *outY = Sat32((o->nSinLat256 * dx + o->nCos256 * dy) >> 8);
}

/* Model point (x, height, z) projected with m and the view's viewport. */
int32_t ProjectModel(const tagGMAPOBJ *o, const float *m, float x, float h, float z, float *out)
{
    return gra_glhProjectf(x, h, z, m, o->stTrap.anViewport, out);
}

/* A map point projected on the 3D view: 1 and its screen point, or 0. */
int32_t ProjectMap(const tagGMAPOBJ *o, int32_t x, int32_t y, float *sx, float *sy)
{
    // Projects at height 0. sx and sy are written on success alone, so on a return of 0 the
    // caller's values stand.
    float out[4] = {-1.0f, -1.0f, 0.0f, 0.0f};
    // Model x runs against map x, hence centre minus x here but y minus centre below. The
    // difference is formed in integers first: map coordinates can exceed 2^24, beyond which a
    // float skips integers, while the offset near the view is small enough to stay exact.
    const float mx = static_cast<float>(int64_t{o->nCenterX} - x);
    const float mz = static_cast<float>(int64_t{y} - o->nCenterY);
    if (ProjectModel(o, o->afViewProj, mx, 0.0f, mz, out) == 0) {
        return 0;
    }
    *sx = out[0];
    *sy = out[1];
    return 1;
}

/* Drawing points (x, y, height) projected as (x, height, y) with m and the
 * view's viewport into screen floats, as gra_glhProjectf does each: a point
 * with w about 0 or beyond the far plane (or behind the eye) gets (-1, -1).
 * The heights of dst stay as they were. */
void ProjectBatch(const tagGMAPOBJ *o, const float *m, const tagGPOINT *in, int32_t count, tagGPOINT *dst)
{
    const int32_t *v = o->stTrap.anViewport;
    const Lanes4f hw = Splat(static_cast<float>((v[2] - v[0]) >> 1));
    const Lanes4f hh = Splat(static_cast<float>((v[3] - v[1]) >> 1));
    const Lanes4f height = Splat(static_cast<float>(v[3] - v[1]));
    const Lanes4f minW = Splat(0.000001f);
    const Lanes4f one = Splat(1.0f);
    const Lanes4f off = Splat(-1.0f);
    Lanes4f c[16];
    // Spreads each matrix element over four lanes once per batch, so the kernel does no scalar
    // loads from m.
    for (int32_t k = 0; k < 16; ++k) {
        c[k] = Splat(m[k]);
    }
    ByFours(in, count, dst, [&](const tagGPOINT *p, tagGPOINT *q) {
        const Points4 pt = LoadPoints4(p);
        const Lanes4f x = ToFloat(pt.x);
        // Height and map y change places here: z of the record meets matrix elements 4 to 7 and y
        // meets elements 8 to 11, because the model's second axis is the height.
        const Lanes4f y = ToFloat(pt.z);
        const Lanes4f z = ToFloat(pt.y);
        const Lanes4f w = x * c[3] + y * c[7] + z * c[11] + c[15];
        const Lanes4f zw = x * c[2] + y * c[6] + z * c[10] + c[14];
        const Lanes4f xw = x * c[0] + y * c[4] + z * c[8] + c[12];
        const Lanes4f yw = x * c[1] + y * c[5] + z * c[9] + c[13];
        const Lanes4f aw = Select(w < Splat(0.0f), -w, w);
        // A NaN fails both comparisons, so it gets (-1, -1) as well. The division by a w near 0 is
        // done regardless, and Select then discards the lane.
        const Lanes4i ok = (aw >= minW) & (zw / w <= one);
        const Lanes4f sx = hw + xw / w * hw;
        // Screen rows grow downwards, so the result is taken from the height. Example with height
        // 1280 and hh 640: yw / w = 0.5 gives 1280 - (640 + 320) = 320, in the upper half.
        const Lanes4f sy = height - (hh + yw / w * hh);
        StorePoints4(q, {std::bit_cast<Lanes4i>(Select(ok, sx, off)), std::bit_cast<Lanes4i>(Select(ok, sy, off)),
                         LoadPoints4(q).z});
    });
}

// The edges belong to the rectangle, and top is the larger y. Takes 64-bit values because callers
// add the centre back to a rotated offset, and that sum may leave 32 bits.
bool InRotRect(const tagGMAPOBJ *o, int64_t x, int64_t y)
{
    return !(x < o->stRotRect.left || x > o->stRotRect.right || y < o->stRotRect.bottom || y > o->stRotRect.top);
}

/* Drawing coordinates of the render path in force. */
void DrawingCoords(const tagGMAPOBJ *o, int32_t x, int32_t y, int32_t *dx, int32_t *dy)
{
    if (scene_IsOpenGL()) {
        *dx = Sat32(int64_t{o->nCenterX} - x);
        *dy = Sat32(int64_t{y} - o->nCenterY);
    } else {
        RotateOne(o, x, y, dx, dy, false);
    }
}

/* Screen to map: the kind 0 conversion. */
void ScreenToMap(tagGMAPOBJ *o, float sx, float sy, int32_t *mx, int32_t *my)
{
    // Works in three steps: the tilted pixel is moved to the flat-view pixel of the same ground
    // point, the distance from the screen centre is scaled to map units, and the inverse rotation
    // with the centre added gives the map point.
    float *inverse = nullptr;
    Graph_GetInverseRotateMatrix(o, &inverse);
    if (o->fPitchAngle < kFlatPitch) {
        // The return value is not needed: when the pixel has no ground point, sx and sy keep their
        // values and the pixel is converted as if the view were flat.
        Graph_GetScrTo3DPoint(o, sx, sy, &sx, &sy);
    }
    // Example: with fScaleX = 2 and the screen centre at 360, pixel 460 lies 200 map units along
    // the view's x axis. The y part is negated because pixel rows grow downwards and map y
    // upwards.
    const float v[4] = {(sx - o->fScreenCenterX) * o->fScaleX, 0.0f, -(sy - o->fScreenCenterY) * o->fScaleY, 1.0f};
    float r[4];
    gra_matF_x_point4F_C(inverse, v, r);
    *mx = Sat32(int64_t{o->nCenterX} + scene_Trunc(r[0] + 0.5));
    *my = Sat32(int64_t{o->nCenterY} + scene_Trunc(r[2] + 0.5));
}

/* The screen point of the map direction at (x, y): start and end projected,
 * the end brought nearer while it does not project. */
float ScreenDirection(tagGMAPOBJ *o, int32_t x, int32_t y, float degrees)
{
    float startX = -1.0f;
    float startY = -1.0f;
    // A start that does not project counts as (-1, -1), and the direction is then measured from
    // there.
    if (ProjectMap(o, x, y, &startX, &startY) == 0) {
        startX = startY = -1.0f;
    }
    float endX = -1.0f;
    float endY = -1.0f;
    bool projected = false;
    // Stops at the first end point that projects. A long segment gives the steadier direction but
    // may run past the eye or the far plane, so the shorter ones serve as fallbacks.
    for (int32_t k = 0; k <= kAngleRetries && !projected; ++k) {
        // Scaled by fScaleX so that the segment covers about the same number of flat-view pixels
        // at any zoom: with fScaleX = 2 the first try is 1000 map units long and the last one 100.
        const int32_t distance = scene_Trunc(o->fScaleX * static_cast<float>(kAngleSteps - k * kAngleRetryStep));
        int32_t ex = 0;
        int32_t ey = 0;
        Graph_GetRotateCoord(&ex, &ey, x, y, degrees, distance);
        projected = ProjectMap(o, ex, ey, &endX, &endY) != 0;
    }
    // With neither end projected both are (-1, -1), the difference is 0 and the angle comes out as
    // 0.
    if (!projected) {
        endX = endY = -1.0f;
    }
    // The y difference is negated since screen rows grow downwards; the angle then counts
    // counter-clockwise, as map angles do. Negative results are moved up by 360, so -90 becomes
    // 270.
    float angle = Graph_GetAngle(endX - startX, -(endY - startY));
    if (angle < 0.0f) {
        angle += 360.0f;
    }
    return angle;
}

/* The perspective fast path applies: tilted, centre horizontally in the middle. */
bool FastPath(const tagGMAPOBJ *o)
{
    return o->fPitchAngle < kFlatPitch && std::fabs(o->dCenterRateX - 0.5) < kCentredRate;
}

/* The rectangle of the GDI clips: stRotRect as offsets from the centre. */
tagGRECT CentredRotRect(const tagGMAPOBJ *o)
{
    // The rotation leaves points as offsets from the centre, while stRotRect carries the centre;
    // clipping needs both in one frame.
    return {Sat32(int64_t{o->stRotRect.left} - o->nCenterX), Sat32(int64_t{o->stRotRect.top} - o->nCenterY),
            Sat32(int64_t{o->stRotRect.right} - o->nCenterX), Sat32(int64_t{o->stRotRect.bottom} - o->nCenterY)};
}

/* Every point within rect, edges included (outcode 0). */
bool AllInside(const tagGPOINT *p, int32_t count, const tagGRECT &rect)
{
    // For count 0 the start values stay and the result is true. GDILine therefore also asks for
    // two points before it uses the answer.
    int32_t minX = INT32_MAX;
    int32_t maxX = INT32_MIN;
    int32_t minY = INT32_MAX;
    int32_t maxY = INT32_MIN;
    for (int32_t i = 0; i < count; ++i) {
        minX = std::min(minX, p[i].x);
        maxX = std::max(maxX, p[i].x);
        minY = std::min(minY, p[i].y);
        maxY = std::max(maxY, p[i].y);
    }
    return minX >= rect.left && maxX <= rect.right && minY >= rect.bottom && maxY <= rect.top;
}

/* Graph_RotateMap that also gives, when bounds is not null, the smallest and
 * largest x and y it wrote (defined below). */
void RotateBounded(const tagGPOINT *src, int32_t count, tagGPOINT *dst, tagGMAPOBJ *o, tagGRECT *bounds);

/* The GDI line transform with either rotation. */
int32_t GDILine(const tagGPOINT *points, int32_t count, tagGPOINT **out, int32_t *pieces, tagGMAPOBJ *o, bool exact)
{
    // pieces is required, while out may be null: the line is then left in pOut for a caller that
    // reads the buffer itself, as pub_LinetoLine does.
    if (!Ready() || !CountOk(count) || points == nullptr || pieces == nullptr) {
        return 0;
    }
    /* The rotation writes every work point the clip reads. A line of at
     * least two points wholly inside the rectangle is what the clip gives,
     * one piece of all its points: copied instead. */
    const tagGRECT rect = CentredRotRect(o);
    bool inside = false;
    if (exact) {
        /* The rotation's bounds of what it wrote tell whether the line lies
         * wholly inside. */
        tagGRECT bounds{};
        RotateBounded(points, count, g_stPointBuf.pWork, o, &bounds);
        inside = bounds.left >= rect.left && bounds.right <= rect.right && bounds.bottom >= rect.bottom &&
                 bounds.top <= rect.top;
    } else {
        // Writes z = 0, so with the float rotation the heights of the line are lost, while the
        // integer rotation keeps them.
        Graph_RotateMapEx(points, count, g_stPointBuf.pWork, o);
        inside = AllInside(g_stPointBuf.pWork, count, rect);
    }
    // The clip writes at most two points per segment, so 2 * count + 1 records cover whatever it
    // can write; for 10 points that is 21. The cap keeps the clearing within the buffer.
    const size_t cleared = static_cast<size_t>(std::min<int64_t>(2 * int64_t{count} + 1, GSCENE_MAX_POINTS));
    if (count >= 2 && inside) {
        std::memcpy(g_stPointBuf.pOut, g_stPointBuf.pWork, static_cast<size_t>(count) * sizeof(tagGPOINT));
        // Leaves the buffer as the clipping branch would, with zeros after the points. The length
        // is not negative, as cleared is at least count for every count that CountOk lets through.
        std::memset(g_stPointBuf.pOut + count, 0, (cleared - static_cast<size_t>(count)) * sizeof(tagGPOINT));
        pieces[0] = count;
        if (out != nullptr) {
            *out = g_stPointBuf.pOut;
        }
        return 1;
    }
    /* The clip's output from zero: as much as it can write. */
    std::memset(g_stPointBuf.pOut, 0, cleared * sizeof(tagGPOINT));
    // The result is the number of pieces, with their lengths in pieces[] and their points one
    // after another in pOut.
    const int32_t n = Graph_LineClip(g_stPointBuf.pWork, count, g_stPointBuf.pOut, GSCENE_MAX_POINTS, pieces, &rect,
                                     GSCENE_GDI_LINE_PIECES);
    if (out != nullptr) {
        *out = g_stPointBuf.pOut;
    }
    return n;
}

/* Points of all pieces. */
int32_t PiecePoints(const int32_t *pieces, int32_t n)
{
    // Piece lengths are added in 64 bits and capped at the buffer size, as the sum is used as a
    // loop bound over pOut.
    int64_t total = 0;
    for (int32_t i = 0; i < n; ++i) {
        total += pieces[i];
    }
    return static_cast<int32_t>(std::min<int64_t>(total, GSCENE_MAX_POINTS));
}

/* Intersection of P-Q with a clip boundary, in float, truncated. */
int32_t Lerp(int64_t a0, int64_t a1, int64_t b0, int64_t b1, int64_t b)
{
    // Example: from (0, 0) to (300, 100) at x = 90 the y is 100 * 90 / 300 = 30. b1 must differ
    // from b0; the callers ensure this by asking only when the two points lie on different sides
    // of the boundary.
    const float t = static_cast<float>(a1 - a0) * static_cast<float>(b - b0) / static_cast<float>(b1 - b0);
    return Sat32(a0 + scene_Trunc(t));
}

// The four passes of the area clip in order: left, top, right, bottom. A point on the boundary
// counts as inside, so an area that touches the edge keeps its vertices.
bool InsidePass(const tagGPOINT &p, int32_t pass, const tagGRECT *rect)
{
    switch (pass) {
    case 0: return p.x >= rect->left;
    case 1: return p.y <= rect->top;
    case 2: return p.x <= rect->right;
    default: return p.y >= rect->bottom;
    }
}

tagGPOINT CrossPass(const tagGPOINT &p, const tagGPOINT &q, int32_t pass, const tagGRECT *rect)
{
    // The height is left at 0 because it depends on whether the edge enters or leaves;
    // Graph_SglLandClip fills it in.
    tagGPOINT r = {0, 0, 0};
    if (pass == 0 || pass == 2) {
        const int32_t x = pass == 0 ? rect->left : rect->right;
        r.x = x;
        r.y = Lerp(p.y, q.y, p.x, q.x, x);
    } else {
        const int32_t y = pass == 1 ? rect->top : rect->bottom;
        r.y = y;
        r.x = Lerp(p.x, q.x, p.y, q.y, y);
    }
    return r;
}

}  // namespace

/* ---- Rotation ----------------------------------------------------------------- */

namespace {

void RotateBounded(const tagGPOINT *src, int32_t count, tagGPOINT *dst, tagGMAPOBJ *o, tagGRECT *bounds)
{
    /* RotateOne (checked) with the view's factors and product limits read
     * once: the offsets beyond a limit shift before they multiply. */
    const int64_t cx = o->nCenterX;
    const int64_t cy = o->nCenterY;
    const int64_t a = o->nCosLat256;
    const int64_t b = o->nSin256;
    const int64_t c = o->nSinLat256;
    const int64_t d = o->nCos256;
    // A factor of 0 sets no limit, as its product is 0 for whatever offset it meets.
    const auto limit = [](int32_t factor) {
        return factor == 0 ? INT64_MAX : int64_t{std::abs(INT32_MAX / factor)};
    };
    const bool shiftAll = o->fScaleValue >= kShiftFirstScale;
    // Both output coordinates use dx, one with each factor, so the stricter of the two limits
    // decides. The same holds for dy in the next line.
    const int64_t limitX = std::min(limit(o->nCosLat256), limit(o->nSinLat256));
    const int64_t limitY = std::min(limit(o->nSin256), limit(o->nCos256));
    const auto one = [&](int32_t i) {
        // Copied before dst is written, so the source and the destination may be the same array.
        const tagGPOINT p = src[i];
        const int64_t dx = int64_t{p.x} - cx;
        const int64_t dy = int64_t{p.y} - cy;
        if (shiftAll || std::llabs(dx) > limitX || std::llabs(dy) > limitY) {
            dst[i].x = Sat32(a * (dx >> 8) - b * (dy >> 8));
            dst[i].y = Sat32(c * (dx >> 8) + d * (dy >> 8));
        } else {
            dst[i].x = Sat32(ProductFirst(a * dx, b * dy, true));
            dst[i].y = Sat32(ProductFirst(c * dx, d * dy, false));
        }
        dst[i].z = p.z;
    };
    /* Bounds of what was written: x in left and right, y in bottom and top. */
    int32_t loOutX = INT32_MAX;
    int32_t hiOutX = INT32_MIN;
    int32_t loOutY = INT32_MAX;
    int32_t hiOutY = INT32_MIN;
    // Reads back what was just written, so the bounds are those of the rounded output points,
    // which is what the inside test of GDILine has to compare.
    const auto note = [&](int32_t i) {
        loOutX = std::min(loOutX, dst[i].x);
        hiOutX = std::max(hiOutX, dst[i].x);
        loOutY = std::min(loOutY, dst[i].y);
        hiOutY = std::max(hiOutY, dst[i].y);
    };
    // For count 0 the start values come out, a rectangle turned inside out with left above right.
    const auto give = [&]() {
        if (bounds != nullptr) {
            *bounds = {loOutX, hiOutY, hiOutX, loOutY};
        }
    };
    /* A short line point by point: the blocks below pay off from some
     * points on. */
    constexpr int32_t kShortLine = 16;
    // With shiftAll the 32-bit steps below would not apply either, since they multiply first.
    if (shiftAll || count < kShortLine) {
        for (int32_t i = 0; i < count; ++i) {
            one(i);
            note(i);
        }
        give();
        return;
    }
    /* Points whose offsets keep within the limits (and within 32 bits) take
     * the same steps in 32-bit arithmetic, a block at a time: a product then
     * fits, and a sum that leaves 32 bits is caught by its sign. */
    const int32_t loX = static_cast<int32_t>(std::max<int64_t>(INT32_MIN, cx - std::min<int64_t>(limitX, INT32_MAX)));
    // The window of coordinates whose offsets stay within the limit. Example: with a larger factor
    // of 256 and a centre at 116,000,000 it runs from 107,611,393 to 124,388,607. Comparing
    // coordinates with this window saves forming 64-bit offsets for the test.
    const int32_t hiX = static_cast<int32_t>(std::min<int64_t>(INT32_MAX, cx + std::min<int64_t>(limitX, INT32_MAX)));
    const int32_t loY = static_cast<int32_t>(std::max<int64_t>(INT32_MIN, cy - std::min<int64_t>(limitY, INT32_MAX)));
    const int32_t hiY = static_cast<int32_t>(std::min<int64_t>(INT32_MAX, cy + std::min<int64_t>(limitY, INT32_MAX)));
    // Copies in 32 bits, so that the products in the block loop stay 32 bits wide. The limits
    // above were computed from these same factors.
    const auto ca = static_cast<int32_t>(a);
    const auto cb = static_cast<int32_t>(b);
    const auto cc = static_cast<int32_t>(c);
    const auto cd = static_cast<int32_t>(d);
    // Unsigned because a signed subtraction that overflows is undefined, whereas unsigned
    // arithmetic wraps. For points inside the window the wrapped result is the true offset.
    const auto ux = static_cast<uint32_t>(o->nCenterX);
    const auto uy = static_cast<uint32_t>(o->nCenterY);
    /* Blocks are read whole before they are written: only for a
     * destination that is the source or apart from it. */
    const bool apart = dst == src || dst + count <= src || src + count <= dst;
    /* The block arrays: not 4 KiB apart from each other. */
    constexpr int32_t kRotBlock = 250;
    int32_t xs[kRotBlock];
    int32_t ys[kRotBlock];
    int32_t zs[kRotBlock];
    for (int32_t start = 0; start < count; start += kRotBlock) {
        const int32_t n = std::min(kRotBlock, count - start);
        const tagGPOINT *in = src + start;
        int32_t minX = INT32_MAX;
        int32_t maxX = INT32_MIN;
        int32_t minY = INT32_MAX;
        int32_t maxY = INT32_MIN;
        // Splitting the records into one array per member lets the loops below run over plain
        // integers, and the source has been read completely before its block is written.
        for (int32_t i = 0; i < n; ++i) {
            xs[i] = in[i].x;
            ys[i] = in[i].y;
            zs[i] = in[i].z;
        }
        for (int32_t i = 0; i < n; ++i) {
            minX = std::min(minX, xs[i]);
            maxX = std::max(maxX, xs[i]);
            minY = std::min(minY, ys[i]);
            maxY = std::max(maxY, ys[i]);
        }
        // One point outside the window sends its whole block through the one-point form, which
        // decides point by point. Overlapping arrays go the same way, because there the order of
        // single reads and writes matters.
        if (!apart || minX < loX || maxX > hiX || minY < loY || maxY > hiY) {
            for (int32_t i = start; i < start + n; ++i) {
                one(i);
                note(i);
            }
            continue;
        }
        for (int32_t i = 0; i < n; ++i) {
            const auto dx = static_cast<int32_t>(static_cast<uint32_t>(xs[i]) - ux);
            const auto dy = static_cast<int32_t>(static_cast<uint32_t>(ys[i]) - uy);
            // Cannot overflow: the block test has shown |dx| and |dy| to be within the limits of
            // their factors. A wider window would break this.
            const int32_t pa = ca * dx;
            const int32_t pb = cb * dy;
            const int32_t pc = cc * dx;
            const int32_t pd = cd * dy;
            const auto sx = static_cast<int32_t>(static_cast<uint32_t>(pa) - static_cast<uint32_t>(pb));
            const auto sy = static_cast<int32_t>(static_cast<uint32_t>(pc) + static_cast<uint32_t>(pd));
            // A difference leaves 32 bits just when the operands differ in sign and the result's
            // sign is not that of the first. Example: pa = 2,000,000,000 and pb = -500,000,000
            // wrap to -1,794,967,296, so the halves are shifted apart and give 7812500 + 1953125 =
            // 9765625, as ProductFirst does.
            const bool overX = ((pa ^ pb) & (pa ^ sx)) < 0;
            // For a sum the sign rule is the other way round: it can overflow only when both
            // operands have the same sign, hence the complement.
            const bool overY = (~(pc ^ pd) & (pc ^ sy)) < 0;
            xs[i] = overX ? (pa >> 8) - (pb >> 8) : sx >> 8;
            ys[i] = overY ? (pc >> 8) + (pd >> 8) : sy >> 8;
        }
        // The condition on bounds stands in the loop header, so without bounds the loop does not
        // run at all.
        for (int32_t i = 0; i < n && bounds != nullptr; ++i) {
            loOutX = std::min(loOutX, xs[i]);
            hiOutX = std::max(hiOutX, xs[i]);
            loOutY = std::min(loOutY, ys[i]);
            hiOutY = std::max(hiOutY, ys[i]);
        }
        /* Written from the block arrays only: a destination 4 KiB from
         * the source would stall every read of the source behind the
         * writes. */
        tagGPOINT *out = dst + start;
        for (int32_t i = 0; i < n; ++i) {
            out[i] = {xs[i], ys[i], zs[i]};
        }
    }
    give();
}

}  // namespace

// Gives offsets from the view centre, not map coordinates; heights are carried over. src and dst
// may be the same array.
void Graph_RotateMap(const tagGPOINT *src, int32_t count, tagGPOINT *dst, tagGMAPOBJ *o)
{
    RotateBounded(src, count, dst, o, nullptr);
}

// The float counterpart of Graph_RotateMap: without products that overflow and without the shift
// at large scale values, but with the precision of a float and with z set to 0.
void Graph_RotateMapEx(const tagGPOINT *src, int32_t count, tagGPOINT *dst, tagGMAPOBJ *o)
{
    // The factors are stored as 256 times their value; dividing once here gives the plain factors.
    const float a = o->nCosLat256 / 256.0f;
    const float b = o->nSin256 / 256.0f;
    const float c = o->nSinLat256 / 256.0f;
    const float d = o->nCos256 / 256.0f;
    for (int32_t i = 0; i < count; ++i) {
        // Subtracted in 64 bits before the conversion to float, so the large common part of the
        // coordinates does not cost precision.
        const float dx = static_cast<float>(int64_t{src[i].x} - o->nCenterX);
        const float dy = static_cast<float>(int64_t{src[i].y} - o->nCenterY);
        dst[i].x = scene_Trunc(a * dx - b * dy);
        dst[i].y = scene_Trunc(c * dx + d * dy);
        dst[i].z = 0;
    }
}

// Makes the unchecked rotation available outside this file, with 64-bit products and saturation at
// the end.
void scene_RotateOne(const tagGMAPOBJ *o, int32_t x, int32_t y, int32_t *outX, int32_t *outY)
{
    RotateOne(o, x, y, outX, outY, false);
}

// Builds the matrix in afOrn[2] and returns a pointer into the map object, not a copy. The next
// call for the same object rewrites it in place, so a caller must not change the elements or hold
// the pointer across a change of the rotation. Points go in as (dx, 0, dy, 1), and the map offsets
// come out in r[0] and r[2].
float *Graph_GetInverseRotateMatrix(tagGMAPOBJ *o, float **out)
{
    float *m = o->afOrn[2];
    gra_matF_identity(m);
    // Copies just the four elements that link x and the ground axis; the rest stays identity, so
    // heights and translation play no part.
    m[0] = o->afRotate[0];
    m[2] = o->afRotate[2];
    m[8] = o->afRotate[8];
    m[10] = o->afRotate[10];
    gra_matF_inverse(m);
    // The two mixed terms change sign after the inversion, which turns the sense of rotation
    // between the two ground axes. Without this, points would be turned the wrong way for the (dx,
    // 0, dy) form the callers use.
    m[2] = -m[2];
    m[8] = -m[8];
    if (out != nullptr) {
        *out = m;
    }
    return m;
}

/* ---- Single points --------------------------------------------------------------- */

int32_t pub_GDIPointTrans(int32_t x, int32_t y, int32_t z, tagGPOINT *out, void *mapObj)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    if (o == nullptr || out == nullptr) {
        return 0;
    }
    // The result is an offset from the centre and is not clipped. The height is passed on as
    // given.
    RotateOne(o, x, y, &out->x, &out->y, false);
    out->z = z;
    return 1;
}

int32_t pub_OpenGLPointTrans(int32_t x, int32_t y, int32_t z, tagGPOINT *out, void *mapObj)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    if (o == nullptr || out == nullptr) {
        return 0;
    }
    // Model coordinates of the 3D path: a shift with x mirrored and no rotation, because the view
    // matrix does the turning. Graph_InverseOpenGLPointTrans takes it back.
    out->x = Sat32(int64_t{o->nCenterX} - x);
    out->y = Sat32(int64_t{y} - o->nCenterY);
    out->z = z;
    return 1;
}

// Kind 0 turns a screen point into a map point, 1 a map point into a screen point, 2 a map point
// into drawing coordinates and 3 a screen point into drawing coordinates. Kind 2 writes its result
// to screenX and screenY, and kind 3 writes to mapX and mapY. The four pointers have to be
// non-null whatever the kind is.
int32_t pub_ConvertCoord(void *mapObj, int32_t kind, int32_t *mapX, int32_t *mapY, float *screenX, float *screenY)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    if (o == nullptr || kind < 0 || kind > 3 || mapX == nullptr || mapY == nullptr || screenX == nullptr ||
        screenY == nullptr) {
        return GSCENE_FAIL;
    }
    switch (kind) {
    case 0:
        // An infinity or a NaN is turned away before it reaches the conversions to integer.
        if (!std::isfinite(*screenX) || !std::isfinite(*screenY)) {
            return GSCENE_FAIL;
        }
        ScreenToMap(o, *screenX, *screenY, mapX, mapY);
        return 0;
    case 1: {
        int32_t rx = 0;
        int32_t ry = 0;
        tagGPOINT p = {*mapX, *mapY, 0};
        tagGPOINT r;
        // Rotated so that the point can be tested against stRotRect, which lies in the rotated
        // frame; the projection further down starts again from the map coordinates.
        Graph_RotateMap(&p, 1, &r, o);
        rx = r.x;
        ry = r.y;
        if (!InRotRect(o, int64_t{rx} + o->nCenterX, int64_t{ry} + o->nCenterY)) {
            *screenX = *screenY = -1.0f;
            return GSCENE_FAIL;
        }
        // The centre is given the stored screen centre directly, so it comes out without the
        // rounding of the projection.
        if (*mapX == o->nCenterX && *mapY == o->nCenterY) {
            *screenX = o->fScreenCenterX;
            *screenY = o->fScreenCenterY;
            return 0;
        }
        if (ProjectMap(o, *mapX, *mapY, screenX, screenY) == 0) {
            *screenX = *screenY = -1.0f;
            return GSCENE_FAIL;
        }
        return 0;
    }
    case 2: {
        int32_t dx = 0;
        int32_t dy = 0;
        // The integers are passed out as floats, so beyond 2^24 they may be rounded.
        DrawingCoords(o, *mapX, *mapY, &dx, &dy);
        *screenX = static_cast<float>(dx);
        *screenY = static_cast<float>(dy);
        return 0;
    }
    default: {
        if (!std::isfinite(*screenX) || !std::isfinite(*screenY)) {
            return GSCENE_FAIL;
        }
        int32_t mx = 0;
        int32_t my = 0;
        // Goes through the map point in local variables, so that mapX and mapY receive the drawing
        // coordinates alone.
        ScreenToMap(o, *screenX, *screenY, &mx, &my);
        DrawingCoords(o, mx, my, mapX, mapY);
        return 0;
    }
    }
}

// Like kind 1 of pub_ConvertCoord, but without the test against stRotRect: a point outside the
// rectangle is converted as long as it projects. A failure sets both outputs to -1.
int32_t pub_ConvertCoordEx(int32_t mapX, int32_t mapY, float *screenX, float *screenY, void *mapObj)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    if (o == nullptr || screenX == nullptr || screenY == nullptr) {
        return GSCENE_FAIL;
    }
    if (ProjectMap(o, mapX, mapY, screenX, screenY) == 0) {
        *screenX = *screenY = -1.0f;
        return GSCENE_FAIL;
    }
    return 0;
}

void Graph_3DConvertEx(int32_t mapX, int32_t mapY, float *screenX, float *screenY, tagGMAPOBJ *o)
{
    // Starts from the caller's values, so if the projection writes nothing they stay as they were.
    // Unlike pub_ConvertCoordEx this form does not report a failure.
    float out[4] = {*screenX, *screenY, 0.0f, 0.0f};
    const float mx = static_cast<float>(int64_t{o->nCenterX} - mapX);
    const float mz = static_cast<float>(int64_t{mapY} - o->nCenterY);
    ProjectModel(o, o->afViewProj, mx, 0.0f, mz, out);
    *screenX = out[0];
    *screenY = out[1];
}

// Takes drawing coordinates, not map coordinates, and projects them as ground points; the height
// is ignored. The result goes into x and y of out as float bits, and the z member of out is not
// written.
void Graph_3DConvert(tagGMAPOBJ *o, int32_t x, int32_t y, int32_t z, tagGPOINT *out)
{
    (void)z;
    float screen[2] = {-1.0f, -1.0f};
    // The fixed-point rows expect whole 1/256 pixels, hence the scaling and truncation of both
    // coordinates before the call.
    gra_glhProjectfEx(scene_Trunc(x * o->fPixPerUnitX256), scene_Trunc(y * o->fPixPerUnitY256), 0,
                      o->stIntProj.anRows, o->stIntProj.afLastRow, o->stIntProj.afViewport, screen);
    StoreFloats(out, screen[0], screen[1]);
}

// The integer twin of Graph_3DConvert: it uses the integer last row and viewport, stores plain
// integers and sets z to 0.
void Graph_3DConvertToInt(tagGMAPOBJ *o, int32_t x, int32_t y, int32_t z, tagGPOINT *out)
{
    (void)z;
    int32_t screen[2] = {-1, -1};
    gra_glhProjectfToInt(scene_Trunc(x * o->fPixPerUnitX256), scene_Trunc(y * o->fPixPerUnitY256), 0,
                         o->stIntProj.anRows, o->stIntProj.anLastRow, o->stIntProj.anViewport, screen);
    out->x = screen[0];
    out->y = screen[1];
    out->z = 0;
}

int32_t Graph_InverseOpenGLPointTrans(int32_t x, int32_t y, int32_t z, tagGPOINT *out, tagGMAPOBJ *o)
{
    // Mirroring undoes itself: if the drawing x was centre minus map x, then centre minus drawing
    // x is map x again.
    out->x = Sat32(int64_t{o->nCenterX} - x);
    out->y = Sat32(int64_t{y} + o->nCenterY);
    out->z = z;
    return 1;
}

// Solves the rotation of RotateOne for the map point. Angle 0 has a branch of its own in integers,
// because there each axis is one division, and the large scale values can be undone in the steps
// that made them.
int32_t Graph_InverseGDIPointTrans(int32_t x, int32_t y, int32_t z, tagGPOINT *out, tagGMAPOBJ *o)
{
    out->z = z;
    const bool unrotated = o->nSin256 == 0 && o->nSinLat256 == 0 && o->nCos256 == 256 && o->nCosLat256 != 0;
    if (unrotated) {
        /* At angle 0 the rotation only scales x: divide it back. */
        const int64_t dx = o->nCosLat256 - o->nSin256;
        const int64_t dy = o->nCos256 + o->nSinLat256;
        if (o->fScaleValue >= kShiftFirstScale) {
            // The forward rotation gave factor * (offset >> 8), so the division restores offset >>
            // 8 and the 256 the magnitude. Example with factor 196: an offset of 1000 became 3 *
            // 196 = 588, and 588 / 196 * 256 gives 768; the low 8 bits are gone.
            out->x = Sat32(o->nCenterX + 256 * (x / dx));
            out->y = Sat32(o->nCenterY + 256 * (y / dy));
        } else {
            // Multiplied before dividing, in 64 bits, so the fraction is kept. With factor 196 a
            // drawing x of 196 is 256 map units.
            out->x = Sat32(o->nCenterX + (int64_t{x} * 256) / dx);
            out->y = Sat32(o->nCenterY + (int64_t{y} * 256) / dy);
        }
        return 1;
    }
    /* Any other angle: the inverse of the fixed-point rotation (its
     * determinant is the latitude factor's, never 0). */
    const double a = o->nCosLat256;
    const double b = o->nSin256;
    const double c = o->nSinLat256;
    const double d = o->nCos256;
    const double det = a * d + b * c;
    // Keeps the division below from failing: without an inverse the view centre is returned.
    if (det == 0.0) {
        out->x = o->nCenterX;
        out->y = o->nCenterY;
        return 1;
    }
    // The inverse of the matrix with rows (a, -b) and (c, d). The 256 takes the fixed-point scale
    // back out, since det holds that scale twice and the elements once.
    const double dx = 256.0 * (d * x + b * y) / det;
    const double dy = 256.0 * (a * y - c * x) / det;
    // Rounds to the nearest integer on both sides of 0: -1.7 gives floor(-1.2) = -2, where adding
    // 0.5 and truncating would give -1.
    out->x = scene_Trunc(o->nCenterX + std::floor(dx + 0.5));
    out->y = scene_Trunc(o->nCenterY + std::floor(dy + 0.5));
    return 1;
}

// Turns rotated points that carry the centre, the form pub_RotatePoint writes, back into map
// points. Works in place and leaves z alone. Bad arguments leave the points unchanged, with no
// report to the caller.
void pub_GetSrcLonLat(tagGPOINT *points, int32_t count, void *mapObj)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    if (o == nullptr || points == nullptr || !CountOk(count)) {
        return;
    }
    const float *m = Graph_GetInverseRotateMatrix(o, nullptr);
    for (int32_t i = 0; i < count; ++i) {
        const float v[4] = {static_cast<float>(int64_t{points[i].x} - o->nCenterX), 0.0f,
                            static_cast<float>(int64_t{points[i].y} - o->nCenterY), 1.0f};
        float r[4];
        gra_matF_x_point4F_C(m, v, r);
        points[i].x = Sat32(int64_t{o->nCenterX} + scene_Trunc(r[0]));
        points[i].y = Sat32(int64_t{o->nCenterY} + scene_Trunc(r[2]));
    }
}

// Adds the centre back after the rotation, so the output lies in the frame of stRotRect and not in
// the offset form of Graph_RotateMap.
void pub_RotatePoint(void *mapObj, const tagGPOINT *src, int32_t count, tagGPOINT *dst)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    if (o == nullptr || src == nullptr || dst == nullptr || !CountOk(count)) {
        return;
    }
    Graph_RotateMap(src, count, dst, o);
    for (int32_t i = 0; i < count; ++i) {
        dst[i].x = Sat32(int64_t{dst[i].x} + o->nCenterX);
        dst[i].y = Sat32(int64_t{dst[i].y} + o->nCenterY);
    }
}

/* ---- Batches of points ---------------------------------------------------------- */

int32_t pub_PointsTransfer(void *mapObj, int32_t count, void *points, void *out)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    const auto *in = static_cast<const tagGPOINT *>(points);
    if (o == nullptr || in == nullptr || out == nullptr || !Ready() || !CountOk(count)) {
        return 0;
    }
    // The caller gets a pointer to the shared buffer, not a copy: the next transform that writes
    // pOut replaces the points. x and y hold float bits on each of the paths below.
    tagGPOINT *dst = g_stPointBuf.pOut;
    *static_cast<tagGPOINT **>(out) = dst;
    if (scene_IsOpenGL()) {
        ProjectBatch(o, o->afViewProj, in, count, dst);
        return count;
    }
    if (o->fPitchAngle < kFlatPitch) {
        if (FastPath(o)) {
            // The float form of the fast path: one camera matrix, a focal length and half the
            // viewport. It leaves out the general projection, which is possible because the view
            // centre lies horizontally in the middle.
            const float *m = o->afScaleCam;
            const float f = static_cast<float>(o->stTrap.dFocal);
            const float w2 = static_cast<float>(o->stIntProj.anViewport[0] >> 1);
            const float h2 = static_cast<float>(o->stIntProj.anViewport[1] >> 1);
            for (int32_t i = 0; i < count; ++i) {
                const float x = static_cast<float>(in[i].x);
                const float y = static_cast<float>(in[i].y);
                const float cx = m[0] * x + m[8] * y + m[12];
                const float cy = m[1] * x + m[9] * y + m[13];
                const float cw = m[2] * x + m[10] * y + m[14];
                StoreFloats(&dst[i], w2 + f * cx / cw, h2 + f * cy / cw);
            }
        } else {
            for (int32_t i = 0; i < count; ++i) {
                Graph_3DConvert(o, in[i].x, in[i].y, in[i].z, &dst[i]);
            }
        }
        return count;
    }
    for (int32_t i = 0; i < count; ++i) {
        // Flat view: a plain scale about the screen centre. With fScaleX = 2 and the centre at
        // 360, a drawing x of 200 lands on pixel 460. y is subtracted because rows grow downwards.
        StoreFloats(&dst[i], o->fScreenCenterX + static_cast<float>(in[i].x) / o->fScaleX,
                    o->fScreenCenterY - static_cast<float>(in[i].y) / o->fScaleY);
    }
    return count;
}

// Gives whole pixels as integers instead of float bits. It does not look at the render path: the
// points are taken as GDI drawing coordinates.
int32_t pub_GDIPtsTransferToInt(void *mapObj, int32_t count, void *points, void *out)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    const auto *in = static_cast<const tagGPOINT *>(points);
    if (o == nullptr || in == nullptr || out == nullptr || !Ready() || !CountOk(count)) {
        return 0;
    }
    tagGPOINT *dst = g_stPointBuf.pOut;
    *static_cast<tagGPOINT **>(out) = dst;
    if (o->fPitchAngle < kFlatPitch) {
        if (FastPath(o)) {
            IntFastPath(o, in, count, dst);
        } else {
            for (int32_t i = 0; i < count; ++i) {
                Graph_3DConvertToInt(o, in[i].x, in[i].y, in[i].z, &dst[i]);
            }
        }
        return count;
    }
    for (int32_t i = 0; i < count; ++i) {
        // The flat branch writes x and y alone, so the z member keeps what the buffer held before.
        dst[i].x = scene_Trunc(o->fScreenCenterX + static_cast<float>(in[i].x) / o->fScaleX);
        dst[i].y = scene_Trunc(o->fScreenCenterY - static_cast<float>(in[i].y) / o->fScaleY);
    }
    return count;
}

// Projects points given relative to a reference map point. In the OpenGL path the offset of that
// point goes into a matrix, so the points themselves need no shifting; otherwise refX and refY are
// not used and the points are converted as drawing coordinates.
int32_t pub_RefPointsTransferEx(void *mapObj, int32_t count, void *points, int32_t refX, int32_t refY, void *out)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    const auto *in = static_cast<const tagGPOINT *>(points);
    if (o == nullptr || in == nullptr || out == nullptr || !Ready() || !CountOk(count)) {
        return 0;
    }
    tagGPOINT *dst = g_stPointBuf.pOut;
    *static_cast<tagGPOINT **>(out) = dst;
    if (scene_IsOpenGL()) {
        // Written into the map object and left there: the next reference transform overwrites
        // these elements. Two of these calls on one object must not run at the same time.
        o->afOrn[0][12] = static_cast<float>(int64_t{o->nCenterX} - refX);
        o->afOrn[0][14] = static_cast<float>(int64_t{refY} - o->nCenterY);
        float m[16];
        // Combined once per call, so that a point costs a single matrix product in ProjectBatch.
        gra_matF_x_matF(o->afOrn[0], o->afViewProj, m);
        ProjectBatch(o, m, in, count, dst);
        return count;
    }
    for (int32_t i = 0; i < count; ++i) {
        Graph_3DConvert(o, in[i].x, in[i].y, in[i].z, &dst[i]);
    }
    return count;
}

// Like the OpenGL path of pub_RefPointsTransferEx, but for points in the units of a level from 1
// to 4, which a scale matrix turns into map units first. Other levels are refused because they
// would index outside the scale table. Heights are not scaled.
int32_t pub_StandRefPointsTran(void *mapObj, int32_t count, void *points, int32_t refX, int32_t refY, int32_t level,
                               void *out)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    const auto *in = static_cast<const tagGPOINT *>(points);
    if (o == nullptr || in == nullptr || out == nullptr || !Ready() || !CountOk(count) || level < 1 || level > 4) {
        return 0;
    }
    tagGPOINT *dst = g_stPointBuf.pOut;
    *static_cast<tagGPOINT **>(out) = dst;
    o->afOrn[0][12] = static_cast<float>(int64_t{o->nCenterX} - refX);
    o->afOrn[0][14] = static_cast<float>(int64_t{refY} - o->nCenterY);
    float s[16];
    gra_matF_identity(s);
    // The negative sign mirrors x to match model coordinates; the GDI version of this transform
    // uses the same factor with a positive sign.
    s[0] = -4.0f * g_nzXYToWorScale[level - 1][0];
    s[10] = -3.0f * g_nzXYToWorScale[level - 1][1];
    float t[16];
    gra_matF_x_matF(o->afOrn[0], o->afViewProj, t);
    float m[16];
    gra_matF_x_matF(s, t, m);
    ProjectBatch(o, m, in, count, dst);
    return count;
}

// Does not project: it scales the points, moves them by the offset of the reference point and
// turns them with the rotation matrix. x, y and also z of the result hold float bits.
int32_t pub_GDIStandRefPointsTran(void *mapObj, int32_t count, void *points, int32_t refX, int32_t refY,
                                  int32_t level, void *out)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    const auto *in = static_cast<const tagGPOINT *>(points);
    if (o == nullptr || in == nullptr || out == nullptr || !Ready() || !CountOk(count) || level < 1 || level > 4) {
        return 0;
    }
    tagGPOINT *dst = g_stPointBuf.pOut;
    *static_cast<tagGPOINT **>(out) = dst;
    // Reference minus centre, the opposite sign of the OpenGL form, as GDI drawing coordinates do
    // not mirror x.
    o->afOrn[0][12] = static_cast<float>(int64_t{refX} - o->nCenterX);
    o->afOrn[0][13] = 0.0f;
    o->afOrn[0][14] = static_cast<float>(int64_t{refY} - o->nCenterY);
    float s[16];
    gra_matF_identity(s);
    s[0] = 4.0f * g_nzXYToWorScale[level - 1][0];
    s[10] = -3.0f * g_nzXYToWorScale[level - 1][1];
    float t[16];
    gra_matF_x_matF(s, o->afOrn[0], t);
    float m[16];
    // The inverse rotation is built in afOrn[2], so it does not disturb the translation just
    // stored in afOrn[0].
    gra_matF_x_matF(t, Graph_GetInverseRotateMatrix(o, nullptr), m);
    for (int32_t i = 0; i < count; ++i) {
        // Height goes in as the second component and y as the third; below, r[2] returns to y and
        // r[1] to z.
        const float v[4] = {static_cast<float>(in[i].x), static_cast<float>(in[i].z), static_cast<float>(in[i].y),
                            1.0f};
        float r[4];
        gra_matF_x_point4F_C(m, v, r);
        StoreFloats(&dst[i], r[0], r[2]);
        std::memcpy(&dst[i].z, &r[1], sizeof(float));
    }
    return count;
}

/* ---- Lines and areas -------------------------------------------------------------- */

int32_t Graph_OpenGLLineTrans(const tagGPOINT *points, int32_t count, tagGPOINT **out, int32_t *outCount,
                              tagGMAPOBJ *o)
{
    if (o == nullptr || points == nullptr || out == nullptr || outCount == nullptr || !Ready() || !CountOk(count)) {
        return 0;
    }
    tagGPOINT *dst = g_stPointBuf.pOut;
    for (int32_t i = 0; i < count; ++i) {
        // No clipping in this path: the count stays the same, and what lies outside the view is
        // left to the renderer. Offsets too large for 32 bits are held at the limit.
        dst[i] = {Sat32(int64_t{o->nCenterX} - points[i].x), Sat32(int64_t{points[i].y} - o->nCenterY), points[i].z};
    }
    *out = dst;
    *outCount = count;
    return 1;
}

int32_t Graph_OpenGLAreaTrans(const tagGPOINT *points, int32_t count, tagGPOINT **out, int32_t *outCount,
                              int32_t left, int32_t top, int32_t right, int32_t bottom, tagGMAPOBJ *o)
{
    if (o == nullptr || points == nullptr || out == nullptr || outCount == nullptr || !Ready() || !CountOk(count)) {
        return 0;
    }
    // From scale value 50000 the area is compared with stMapRect, below that with stRotRect.
    const tagGRECT &r = o->fScaleValue >= 50000.0f ? o->stMapRect : o->stRotRect;
    *out = g_stPointBuf.pOut;
    // left, top, right and bottom are the bounds of the area as the caller knows them; the points
    // are not examined. Bounds that merely touch the rectangle count as visible. An area that is
    // skipped still returns 1, with a count of 0.
    if (left <= r.right && top >= r.bottom && right >= r.left && bottom <= r.top) {
        int32_t n = 0;
        Graph_OpenGLLineTrans(points, count, out, &n, o);
        *outCount = n;
    } else {
        *outCount = 0;
    }
    return 1;
}

// Rotation without clipping, for input whose points have to keep their number and order. The
// result lies in the shared buffer.
int32_t Graph_GDIDirectTrans(const tagGPOINT *points, int32_t count, tagGPOINT **out, int32_t *outCount,
                             tagGMAPOBJ *o)
{
    if (o == nullptr || points == nullptr || out == nullptr || outCount == nullptr || !Ready() || !CountOk(count)) {
        return 0;
    }
    Graph_RotateMap(points, count, g_stPointBuf.pOut, o);
    *out = g_stPointBuf.pOut;
    *outCount = count;
    return 1;
}

// Uses the integer rotation, which keeps heights. The result is the number of pieces.
int32_t Graph_GDILineTrans(const tagGPOINT *points, int32_t count, tagGPOINT **out, int32_t *pieces, tagGMAPOBJ *o)
{
    return o != nullptr ? GDILine(points, count, out, pieces, o, true) : 0;
}

// Uses the float rotation, for lines too long for the integer products; heights come out as 0.
int32_t Graph_GDILineTransEx(const tagGPOINT *points, int32_t count, tagGPOINT **out, int32_t *pieces,
                             tagGMAPOBJ *o)
{
    return o != nullptr ? GDILine(points, count, out, pieces, o, false) : 0;
}

int32_t Graph_GDIAreaTrans(const tagGPOINT *points, int32_t count, tagGPOINT **out, int32_t *outCount,
                           tagGMAPOBJ *o)
{
    if (o == nullptr || points == nullptr || outCount == nullptr || !Ready() || !CountOk(count)) {
        return 0;
    }
    // Both buffers are cleared in full: each clip pass copies its result back over the work
    // points, so either buffer may hold more points than went in.
    ClearBuffers();
    Graph_RotateMap(points, count, g_stPointBuf.pWork, o);
    const tagGRECT rect = CentredRotRect(o);
    // Returns 1 also when nothing of the area is left; outCount is then 0. A 0 with a count of 0
    // means that the result did not fit.
    const int32_t fitted = Graph_Areaclip(g_stPointBuf.pWork, count, g_stPointBuf.pOut, GSCENE_MAX_POINTS, outCount,
                                          rect.left, rect.top, rect.right, rect.bottom);
    if (out != nullptr) {
        *out = g_stPointBuf.pOut;
    }
    return fitted;
}

int32_t pub_OpenGLLineTrans(const tagGPOINT *points, int32_t count, tagGPOINT **out, int32_t *outCount,
                            void *mapObj)
{
    // A null object is passed on as it is and turned away by the Graph_ function. The other thin
    // wrappers below rely on this too.
    return Graph_OpenGLLineTrans(points, count, out, outCount, scene_Obj(mapObj));
}

int32_t pub_OpenGLAreaTrans(const tagGPOINT *points, int32_t count, tagGPOINT **out, int32_t *outCount,
                            int32_t left, int32_t top, int32_t right, int32_t bottom, void *mapObj)
{
    return Graph_OpenGLAreaTrans(points, count, out, outCount, left, top, right, bottom, scene_Obj(mapObj));
}

int32_t pub_GDILineTrans(const tagGPOINT *points, int32_t count, tagGPOINT **out, int32_t *pieces, void *mapObj)
{
    return Graph_GDILineTrans(points, count, out, pieces, scene_Obj(mapObj));
}

int32_t pub_GDIAreaTrans(const tagGPOINT *points, int32_t count, tagGPOINT **out, int32_t *outCount, void *mapObj)
{
    return Graph_GDIAreaTrans(points, count, out, outCount, scene_Obj(mapObj));
}

int32_t pub_GDIDirectTrans(const tagGPOINT *points, int32_t count, tagGPOINT **out, int32_t *outCount,
                           void *mapObj)
{
    return Graph_GDIDirectTrans(points, count, out, outCount, scene_Obj(mapObj));
}

// Clips a line to the view and projects what remains to screen floats. The clip leaves its result
// in pOut and the screen points go to pWork, so the pointer handed out is pWork, unlike in the
// other transforms.
int32_t pub_LinetoLine(void *mapObj, void *points, int32_t count, void *out, int32_t *pieces)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    const auto *in = static_cast<const tagGPOINT *>(points);
    if (o == nullptr || in == nullptr || out == nullptr || pieces == nullptr || !Ready() || !CountOk(count) ||
        count == 0) {
        return 0;
    }
    // The start values make the box that of the points for x from 0 to 180000000 and y from 0 to
    // 90000000.
    int64_t minX = 180000000;
    int64_t maxX = 0;
    int64_t minY = 90000000;
    int64_t maxY = 0;
    for (int32_t i = 0; i < count; ++i) {
        minX = std::min<int64_t>(minX, in[i].x);
        maxX = std::max<int64_t>(maxX, in[i].x);
        minY = std::min<int64_t>(minY, in[i].y);
        maxY = std::max<int64_t>(maxY, in[i].y);
    }
    std::memset(g_stPointBuf.pWork, 0, GSCENE_MAX_POINTS * sizeof(tagGPOINT));
    const double w = o->stScreenRect.right - o->stScreenRect.left;
    const double h = o->stScreenRect.bottom - o->stScreenRect.top;
    const double r = std::max((maxX - minX) / w, (maxY - minY) / h) / o->fBaseRate * 15.0 + 0.001;
    const int32_t n = r > kFloatRotationScale ? Graph_GDILineTransEx(in, count, nullptr, pieces, o)
                                              : Graph_GDILineTrans(in, count, nullptr, pieces, o);
    // The pieces lie one after another without gaps, so a single loop over the sum of their
    // lengths reaches each point.
    const int32_t total = PiecePoints(pieces, n);
    for (int32_t i = 0; i < total; ++i) {
        const tagGPOINT p = g_stPointBuf.pOut[i];
        // pWork can be reused here because the clip has finished reading its rotated points from
        // it.
        Graph_3DConvert(o, p.x, p.y, p.z, &g_stPointBuf.pWork[i]);
    }
    *static_cast<tagGPOINT **>(out) = g_stPointBuf.pWork;
    return n;
}

int32_t pub_LineClipToLonLat(void *points, int32_t count, void *out, int32_t *pieces, void *mapObj)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    const auto *in = static_cast<const tagGPOINT *>(points);
    if (o == nullptr || in == nullptr || out == nullptr || pieces == nullptr) {
        return 0;
    }
    tagGPOINT *clipped = nullptr;
    const int32_t n = Graph_GDILineTrans(in, count, &clipped, pieces, o);
    // The line transform sets the pointer only when it accepted its arguments, so null here means
    // it refused.
    if (clipped == nullptr) {
        return 0;
    }
    const float *m = Graph_GetInverseRotateMatrix(o, nullptr);
    const int32_t total = PiecePoints(pieces, n);
    for (int32_t i = 0; i < total; ++i) {
        // The clipped points are already offsets from the centre, so nothing is subtracted before
        // the inverse rotation; the centre is added afterwards to reach map coordinates. The
        // points are replaced in the shared buffer.
        const float v[4] = {static_cast<float>(clipped[i].x), static_cast<float>(clipped[i].z),
                            static_cast<float>(clipped[i].y), 1.0f};
        float r[4];
        gra_matF_x_point4F_C(m, v, r);
        clipped[i].x = Sat32(int64_t{scene_Trunc(r[0])} + o->nCenterX);
        clipped[i].y = Sat32(int64_t{scene_Trunc(r[2])} + o->nCenterY);
    }
    *static_cast<tagGPOINT **>(out) = clipped;
    return n;
}

// Clips a line to a rectangle of the screen instead of the whole view and gives drawing
// coordinates of the render path in force. most limits the number of pieces, so pieces needs room
// for that many.
int32_t pub_LineClipForScrRect(void *mapObj, void *points, int32_t count, int32_t left, int32_t top, int32_t right,
                               int32_t bottom, void *out, int32_t *pieces, int32_t most)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    const auto *in = static_cast<const tagGPOINT *>(points);
    if (o == nullptr || in == nullptr || out == nullptr || pieces == nullptr || !Ready() || !CountOk(count)) {
        return 0;
    }
    tagGRECT rect;
    Graph_GetWorldRect(&rect, left, top, right, bottom, o);
    // Clipping is done in the rotated frame for both render paths, as the rectangle is upright
    // only there.
    Graph_RotateMap(in, count, g_stPointBuf.pWork, o);
    const int32_t n =
        Graph_LineClip(g_stPointBuf.pWork, count, g_stPointBuf.pOut, GSCENE_MAX_POINTS, pieces, &rect, most);
    // GDI draws the rotated offsets as they are. The OpenGL view matrix rotates by itself, so
    // there the rotation has to be taken out again or it would be applied twice.
    if (scene_IsOpenGL()) {
        const float *m = Graph_GetInverseRotateMatrix(o, nullptr);
        const int32_t total = PiecePoints(pieces, n);
        for (int32_t i = 0; i < total; ++i) {
            tagGPOINT &p = g_stPointBuf.pOut[i];
            const float v[4] = {static_cast<float>(p.x), 0.0f, static_cast<float>(p.y), 1.0f};
            float r[4];
            gra_matF_x_point4F_C(m, v, r);
            /* Back to map coordinates, then to model coordinates. */
            const int64_t mx = int64_t{o->nCenterX} + scene_Trunc(r[0]);
            const int64_t my = int64_t{o->nCenterY} + scene_Trunc(r[2]);
            p.x = Sat32(o->nCenterX - mx);
            p.y = Sat32(my - o->nCenterY);
        }
    }
    *static_cast<tagGPOINT **>(out) = g_stPointBuf.pOut;
    return n;
}

/* ---- Clipping --------------------------------------------------------------------------- */

int32_t Graph_EncodeEx(int32_t x, int32_t y, int32_t unused, const tagGRECT *rect)
{
    (void)unused;
    // Points on an edge get code 0 and count as inside. Left excludes right and top excludes
    // bottom, so a code has at most two bits.
    int32_t code = 0;
    if (x < rect->left) {
        code |= kOutLeft;
    } else if (x > rect->right) {
        code |= kOutRight;
    }
    if (y > rect->top) {
        code |= kOutTop;
    } else if (y < rect->bottom) {
        code |= kOutBottom;
    }
    return code;
}

// Moves one outside end at a time to a side of the rectangle until both are inside or both lie
// beyond the same side. Example with a rectangle from 0 to 100: (-50, 50) to (150, 50) becomes (0,
// 50) to (100, 50). Returns 1 when the second end was moved, which tells Graph_LineClip that the
// line leaves here.
int32_t Graph_Sgllineclip(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t z1, int32_t z2,
                          const tagGRECT *rect, tagGPOINT *out, int32_t *count)
{
    int32_t c1 = Graph_EncodeEx(x1, y1, 0, rect);
    int32_t c2 = Graph_EncodeEx(x2, y2, 0, rect);
    int32_t moved = 0;
    for (;;) {
        if ((c1 | c2) == 0) {
            out[0] = {x1, y1, z1};
            out[1] = {x2, y2, z2};
            *count += 1;
            return moved;
        }
        // The segment cannot touch the rectangle. out and count stay untouched, which is how the
        // caller recognizes a rejected segment; an earlier move of the second end is not reported
        // either.
        if ((c1 & c2) != 0) {
            return 0;
        }
        const bool first = c1 != 0;
        const int32_t code = first ? c1 : c2;
        int32_t x = 0;
        int32_t y = 0;
        if (code & kOutLeft) {
            x = rect->left;
            // The divisor is not 0: the other end does not share this side's bit, so its x differs
            // from the x of this end.
            y = Lerp(y1, y2, x1, x2, x);
        } else if (code & kOutRight) {
            x = rect->right;
            y = Lerp(y1, y2, x1, x2, x);
        } else if (code & kOutBottom) {
            y = rect->bottom;
            x = Lerp(x1, x2, y1, y2, y);
        } else {
            y = rect->top;
            x = Lerp(x1, x2, y1, y2, y);
        }
        // A cut end takes the middle of the two heights, wherever along the segment the cut lies.
        // Heights 10 and 20 give 15, and a second cut of the same end gives (15 + 20) >> 1 = 17.
        const int32_t z = static_cast<int32_t>((int64_t{z1} + z2) >> 1);
        if (first) {
            x1 = x;
            y1 = y;
            z1 = z;
            c1 = Graph_EncodeEx(x1, y1, 0, rect);
        } else {
            x2 = x;
            y2 = y;
            z2 = z;
            c2 = Graph_EncodeEx(x2, y2, 0, rect);
            moved = 1;
        }
    }
}

// Joins the clipped segments into pieces. Example with a rectangle from 0 to 100: (50, 50), (150,
// 50), (50, 60) gives (50, 50)-(100, 50) as one piece, since its end was cut, and (100, 55)-(50,
// 60) as a second. Returns the number of pieces; output holds their points in sequence.
int32_t Graph_LineClip(const tagGPOINT *points, int32_t count, tagGPOINT *output, int32_t capacity, int32_t *pieces,
                       const tagGRECT *rect, int32_t most)
{
    int32_t done = 0;
    int32_t start = 0;
    // Starts at 1, not 0, because the first point of a piece comes with its first segment. A piece
    // whose n is still 1 holds nothing yet.
    int32_t n = 1;
    if (points == nullptr || output == nullptr || pieces == nullptr || rect == nullptr || most <= 0) {
        return 0;
    }
    for (int32_t i = 0; i + 1 < count && done < most; ++i) {
        /* An accepted segment writes two points from the piece's n-th. */
        if (start + n + 1 > capacity) {
            break;
        }
        // The segment is written from the last point of the piece on, so its first end lands on
        // the equal end of the segment before, and each segment lengthens the piece by one.
        int32_t written = n;
        const int32_t moved = Graph_Sgllineclip(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y,
                                                points[i].z, points[i + 1].z, rect, &output[start + n - 1], &written);
        if (written == n) {
            continue; /* rejected: the piece stays open */
        }
        // A cut second end means that the line leaves the rectangle, so the piece is closed and
        // the next one begins right behind its points.
        if (moved) {
            pieces[done++] = written;
            start += written;
            n = 1;
        } else {
            n = written;
        }
    }
    // Closes the piece that was open when the points, the room or the allowed number of pieces ran
    // out.
    if (n > 1 && done < most) {
        pieces[done++] = n;
    }
    return done;
}

// Handles one polygon edge against one side and emits its end, not its start, which came out with
// the edge before. An edge inside gives q, one leaving gives the crossing, one entering gives the
// crossing and q, and one outside gives nothing.
int32_t Graph_SglLandClip(const tagGPOINT *p, const tagGPOINT *q, int32_t pass, const tagGRECT *rect, tagGPOINT *out,
                          int32_t *n, int32_t capacity)
{
    const bool pIn = InsidePass(*p, pass, rect);
    const bool qIn = InsidePass(*q, pass, rect);
    tagGPOINT emit[2];
    int32_t k = 0;
    if (pIn && qIn) {
        emit[k++] = *q;
    } else if (pIn) {
        tagGPOINT i = CrossPass(*p, *q, pass, rect);
        // The crossing of a leaving edge takes the mean of the two heights; for an entering edge
        // it takes the height of the outside point.
        i.z = static_cast<int32_t>((int64_t{p->z} + q->z) / 2);
        emit[k++] = i;
    } else if (qIn) {
        tagGPOINT i = CrossPass(*p, *q, pass, rect);
        i.z = p->z;
        emit[k++] = i;
        emit[k++] = *q;
    }
    // Tested for both points together before the first is written, so a refused edge leaves out
    // and n unchanged.
    if (*n + k > capacity) {
        return 0;
    }
    for (int32_t i = 0; i < k; ++i) {
        out[(*n)++] = emit[i];
    }
    return 1;
}

// Clips a polygon against one side after another, with points and out as the two ends of each
// pass. points is overwritten, and since a pass can add vertices it needs room for capacity - 1
// records, not just for count.
int32_t Graph_Areaclip(tagGPOINT *points, int32_t count, tagGPOINT *out, int32_t capacity, int32_t *outCount,
                       int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    *outCount = 0;
    if (points == nullptr || out == nullptr || count <= 0 || capacity < 2) {
        return count <= 0 ? 1 : 0;
    }
    const tagGRECT rect = {left, top, right, bottom};
    /* Room for the closing point of the result. */
    const int32_t room = capacity - 1;
    int32_t n = count;
    for (int32_t pass = 0; pass < 4; ++pass) {
        int32_t m = 0;
        // The input is taken as closed, its last point equal to its first, so the first pass has
        // one edge fewer than points. That drops the duplicate, and later passes close the ring by
        // wrapping round. A ring left open would lose its closing edge in the first pass.
        const int32_t edges = pass == 0 ? n - 1 : n;
        for (int32_t i = 0; i < edges; ++i) {
            const tagGPOINT &p = points[i];
            const tagGPOINT &q = points[(i + 1) % n];
            if (Graph_SglLandClip(&p, &q, pass, &rect, out, &m, room) == 0) {
                *outCount = 0;
                return 0;
            }
        }
        // The polygon lies wholly beyond one side. This is a regular result, so it returns 1 with
        // the count still at 0.
        if (m == 0) {
            return 1;
        }
        std::memcpy(points, out, static_cast<size_t>(m) * sizeof(tagGPOINT));
        n = m;
    }
    // Closes the ring again. A closed square of five points inside the rectangle runs through the
    // passes as four and leaves as five. out[n] exists because the passes were limited to one
    // record less than the capacity.
    out[n] = out[0];
    *outCount = n + 1;
    return 1;
}

/* ---- Visibility ------------------------------------------------------------------------- */

int32_t pub_RectIsInTrapeZium(void *mapObj, const tagGRECT *rect)
{
    // Results: -1 for a null argument, 0 for outside, 1 for inside the trapezium's rectangle or
    // the widened view rectangle, and 2 for a rectangle that was not settled by these tests.
    // Callers should treat 2 as possibly visible.
    const tagGMAPOBJ *o = scene_Obj(mapObj);
    if (o == nullptr || rect == nullptr) {
        return -1;
    }
    const tagGRECT &r = *rect;
    const tagGRECT &t = o->stTrapRect;
    if (r.left > t.left && r.right < t.right && r.top < t.top && r.bottom > t.bottom) {
        return 1;
    }
    const bool overlap = r.left <= t.right && r.right >= t.left && r.bottom <= t.top && r.top >= t.bottom;
    const int64_t m = o->nClipMargin;
    if (!overlap) {
        /* Outside only beyond the margin that the view tests accept. The
         * trapezium lies within the rows of T: a rectangle farther above or
         * below is outside. Beside the near column the corner nearest the
         * slanted side decides (top-right for the left side, top-left for the
         * right one): the side vectors count rows downwards while map y grows
         * upwards, so a corner P = (dx, up) from the near corner lies outside
         * the left side when e.x up + e.y dx exceeds m |e|, outside the right
         * one when it is below -m |e| (exact in 64 bits). */
        if (int64_t{r.bottom} > int64_t{t.top} + m || int64_t{r.top} < int64_t{t.bottom} - m) {
            return 0;
        }
        const int64_t up = int64_t{r.top} - t.bottom;
        // Side 0 is left and 1 is right. A rectangle that shares columns with T gets -1 and skips
        // the test against the slanted sides.
        const int32_t side = r.right < t.left ? 0 : (r.left > t.right ? 1 : -1);
        if (side >= 0) {
            const tagGPOINT &e = o->stTrapEdges[side];
            const int64_t dx = side == 0 ? int64_t{r.right} - t.left : int64_t{r.left} - t.right;
            // Example for the left side: e = (-300, -400), up = 20 and dx = -50 give 20 * -300 +
            // -50 * -400 = 14000. With |e| = 500 and m = 10 the limit is 5000, so the corner, 28
            // units out, is outside. Multiplying the margin by |e| avoids a division.
            const double cross = static_cast<double>(up * e.x + dx * e.y);
            const double limit = static_cast<double>(m) * std::hypot(static_cast<double>(e.x), static_cast<double>(e.y));
            if ((side == 0 && cross > limit) || (side == 1 && -cross > limit)) {
                return 0;
            }
        }
    }
    // Also reached by rectangles that overlap T without lying inside it. The margin widens the
    // left, right and top sides; the bottom is compared as it stands.
    const tagGRECT &v = o->stRotRect;
    if (r.left > v.left - m && r.right < v.right + m && r.top < v.top + m && r.bottom > v.bottom) {
        return 1;
    }
    return 2;
}

// Tests a box given by its smallest corner (x1, y1, z1) and largest corner (x2, y2, z2) against
// the view: -1 for a null object, 0 for not visible, 1 for visible. The corners must be in that
// order, as the first comparison relies on it.
int32_t pub_IsContains(void *mapObj, int32_t mode, int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2,
                       int32_t z2)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    if (o == nullptr) {
        return -1;
    }
    const tagGBOX3D &box = o->stFrustumBox;
    const int64_t h1 = int64_t{z1} - kHeightOffset;
    const int64_t h2 = int64_t{z2} - kHeightOffset;
    // A cheap comparison in map coordinates with the box around the view volume, which spares most
    // far objects the plane tests.
    if (!(x1 <= box.nMaxX && x2 >= box.nMinX && y1 <= box.nMaxY && y2 >= box.nMinY && h1 <= box.nMaxH &&
          h2 >= box.nMinH)) {
        return 0;
    }
    const float (*planes)[4] = o->astFrustum.afPlanes;
    /* Model coordinates: (centre x - x, height, y - centre y). */
    const float mx1 = static_cast<float>(int64_t{o->nCenterX} - x1);
    const float mx2 = static_cast<float>(int64_t{o->nCenterX} - x2);
    const float mz1 = static_cast<float>(int64_t{y1} - o->nCenterY);
    const float mz2 = static_cast<float>(int64_t{y2} - o->nCenterY);
    if (mode == 0) {
        /* No corner may lie behind the far plane. */
        const float xs[2] = {mx1, mx2};
        const float hs[2] = {static_cast<float>(h1), static_cast<float>(h2)};
        const float zs[2] = {mz1, mz2};
        for (float x : xs) {
            for (float h : hs) {
                for (float z : zs) {
                    const float corner[3] = {x, h, z};
                    if (PlaneDotCoord(planes[1], corner) < 0.0f) {
                        return 0;
                    }
                }
            }
        }
    }
    // Lists the three minima and then the three maxima. Mirroring x makes mx1 the larger value for
    // x1 < x2, so the order is restored here before the plane test picks corners.
    const int32_t modelBox[6] = {scene_Trunc(std::min(mx1, mx2)), Sat32(h1), scene_Trunc(std::min(mz1, mz2)),
                                 scene_Trunc(std::max(mx1, mx2)), Sat32(h2), scene_Trunc(std::max(mz1, mz2))};
    for (int32_t i = 0; i < GFRUSTUM_PLANES; ++i) {
        // Mode 0 has already put all eight corners through this plane, which is stricter than the
        // test of a single corner below.
        if (mode == 0 && i == 1) {
            continue;
        }
        tagGPOINT nearest;
        tagGPOINT farthest;
        Graph_GetToPlaneMinMaxPT(&nearest, &farthest, planes[i], modelBox);
        const float p[3] = {static_cast<float>(farthest.x), static_cast<float>(farthest.y),
                            static_cast<float>(farthest.z)};
        // The farthest corner along the plane's normal decides: if even that one lies behind the
        // plane, the whole box does. A box that passes may still lie just outside near an edge of
        // the volume, so 1 means possibly visible.
        if (PlaneDotCoord(planes[i], p) < 0.0f) {
            return 0;
        }
    }
    return 1;
}

int32_t pub_IsInSightLine(void *mapObj, int32_t minX, int32_t minY, int32_t minH, int32_t maxX, int32_t maxY,
                          int32_t maxH)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    if (o == nullptr) {
        return 0;
    }
    // Here the box stays in map coordinates, with its height third, unlike the model box of
    // pub_IsContains. A null object gives 0 in this function, not -1.
    const int32_t box[6] = {minX, minY, minH, maxX, maxY, maxH};
    return Graph_IsInSightLine(o, &o->stSightLine, box);
}

void pub_Get3DMapRect(tagGRECT *out, void *mapObj)
{
    if (out != nullptr) {
        Graph_Get3DMapRect(out, scene_Obj(mapObj));
    }
}

/* ---- Directions ------------------------------------------------------------------------- */

void Graph_GetRotateCoord(int32_t *outX, int32_t *outY, int32_t x, int32_t y, float degrees, int32_t distance)
{
    // A length of 0 gives the point itself, without the rounding of the formulas below.
    if (distance == 0) {
        *outX = x;
        *outY = y;
        return;
    }
    const double a = degrees * kPi / 180.0;
    const double dy = distance * std::sin(a);
    // Taken halfway along the segment, as the factor changes with y. x is divided by it: at factor
    // 0.8 a distance of 1000 along the x axis becomes 1250 map units.
    const double factor = scene_LatitudeFactor(scene_Trunc(y + dy * 0.5));
    *outX = scene_Trunc(x + distance * std::cos(a) / factor);
    *outY = scene_Trunc(y + dy);
}

// Degrees counter-clockwise from the positive x axis, between -180 and 180. Callers that want 0 to
// 360 add 360 to negative results themselves.
float Graph_GetAngle(float dx, float dy)
{
    // Vertical and zero vectors: 90 up, -90 down, and 0 when dy is 0 as well.
    if (Gfabs(dx) <= kTiny) {
        return dy > 0.0f ? 90.0f : dy < 0.0f ? -90.0f : 0.0f;
    }
    // Without this case a tiny negative dy would give about -180 and a tiny positive one 180 for
    // what is the same direction.
    if (dx < 0.0f && Gfabs(dy) < kTiny) {
        return 180.0f;
    }
    return static_cast<float>(Gatan2(dy, dx) * 180.0 / kPi);
}

// Replaces a map angle at a position by the angle seen on the screen. nKind says how the position
// is given: 0 map, 1 OpenGL drawing, 2 GDI drawing coordinates. A position of kind 0 is also
// rewritten in drawing coordinates and nKind is set to match, so a second call with the same
// record starts from the new kind.
int32_t pub_ConvertAngle(void *mapObj, void *angle)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    auto *record = static_cast<tagGCONVERTANGLE *>(angle);
    if (o == nullptr || record == nullptr || !std::isfinite(record->fAngle)) {
        return GSCENE_FAIL;
    }
    // The pair (-1, -1) stands for no position: the record stays as it is and the call succeeds.
    if (record->nX == -1 && record->nY == -1) {
        return 0;
    }
    tagGPOINT map = {record->nX, record->nY, 0};
    if (record->nKind == 1) {
        Graph_InverseOpenGLPointTrans(record->nX, record->nY, 0, &map, o);
    } else if (record->nKind == 2) {
        Graph_InverseGDIPointTrans(record->nX, record->nY, 0, &map, o);
    }
    record->fAngle = ScreenDirection(o, map.x, map.y, record->fAngle);
    if (record->nKind != 0) {
        return 0;
    }
    if (scene_IsOpenGL()) {
        record->nKind = 1;
        record->nX = Sat32(int64_t{o->nCenterX} - map.x);
        record->nY = Sat32(int64_t{map.y} - o->nCenterY);
        return 0;
    }
    int32_t rx = 0;
    int32_t ry = 0;
    RotateOne(o, map.x, map.y, &rx, &ry, false);
    record->nKind = 2;
    record->nX = rx;
    record->nY = ry;
    // A position outside the view rectangle reports failure, but the record has been filled by
    // then, angle included.
    return InRotRect(o, int64_t{rx} + o->nCenterX, int64_t{ry} + o->nCenterY) ? 0 : GSCENE_FAIL;
}

// The second point contributes just the direction of the line; the screen angle is measured at the
// first. The heights are not used, as the measurement runs along the ground.
float pub_CalcScreenAngle(void *mapObj, int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2, int32_t z2)
{
    tagGMAPOBJ *o = scene_Obj(mapObj);
    (void)z1;
    (void)z2;
    if (o == nullptr) {
        return 0.0f;
    }
    int32_t direction = Math_CalcLineDir(x1, y1, x2, y2);
    // Brings a full turn of 360 back to 0.
    if (direction >= 360) {
        direction -= 360;
    }
    return ScreenDirection(o, x1, y1, static_cast<float>(direction));
}

// Returns 1 for equal and 0 for different. A NaN compares as different from everything, itself
// included.
int32_t Graph_FloatCamp(double a, double b) { return std::fabs(a - b) < kTiny ? 1 : 0; }

// The index moves on in either case. With n = 3, an index of 2 gives 1 and becomes 3; the next
// call gives 0 and leaves 4, so after a loop that ends this way the index is one past n.
int32_t SearchJudge(int32_t *i, int32_t n) { return (*i)++ < n ? 1 : 0; }
