/*
 * Fixed-point geometry of the map labels and arrows (see maplabel_fix.h):
 * the cosine and tangent tables, directions and distances through them,
 * MulDiv, points along segments and the arrow walk along a polyline.
 */
#include "Engine/map/module/maplabel_fix.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Engine/map/module/map2d.h"
#include "Engine/map/scene/geoservice.h"
#include "Engine/map/scene/mapobj.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
/* Entry of a quarter turn in the tangent table, and its value. */
constexpr int32_t kTanQuarter = 128;
constexpr int32_t kTanInfinite = -0x7FFFFFFF;
/* Table angles: 0x8000 per tangent entry, 0x800000 a half turn. */
constexpr int32_t kAnglePerEntry = 0x8000;
constexpr int32_t kHalfTurn = 0x800000;
constexpr int32_t kQuarterTurn = 0x400000;
/* A vertical vector: |dy| x 911 / 8. */
constexpr int64_t kLatUnitNum = 911;
constexpr int64_t kLatUnitDen = 8;
/* The sine is the better divisor above this (sin 45 degrees x 65536). */
constexpr int32_t kSineBetter = 46340;
/* Arrows: default interval and tail-to-head length, in 1/1024 metre. */
constexpr int64_t kArrowInterval = 83968;
constexpr int64_t kArrowLength = 2048;
constexpr int64_t kMetre = 1024;

struct Tables {
    int32_t cosv[GMAP_COS_ENTRIES];
    int32_t tanv[GMAP_TAN_ENTRIES];
    Tables()
    {
        for (int32_t i = 0; i < GMAP_COS_ENTRIES; ++i) {
            cosv[i] = static_cast<int32_t>(std::lround(std::cos(2.0 * kPi * i / GMAP_COS_ENTRIES) * 65536.0));
        }
        for (int32_t i = 0; i < GMAP_TAN_ENTRIES; ++i) {
            tanv[i] = i == kTanQuarter
                          ? kTanInfinite
                          : static_cast<int32_t>(std::lround(std::tan(kPi * i / GMAP_TAN_ENTRIES) * 65536.0));
        }
    }
};

const Tables &Fix()
{
    static const Tables t;
    return t;
}

int32_t Sat32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

/* The entry 0..127 of the tangent |value| (largest entry not above it). */
int32_t TanEntry(const int32_t *tan, int64_t value)
{
    int32_t lo = 0;
    int32_t hi = kTanQuarter - 1;
    if (value >= tan[hi]) {
        return hi;
    }
    while (lo < hi) {
        const int32_t mid = (lo + hi + 1) / 2;
        if (tan[mid] <= value) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    return lo;
}

/* The tangent entry of a vector with dx and dy not 0. */
int32_t VectorEntry(int64_t dx, int64_t dy, int32_t axis)
{
    const int64_t t = std::abs(dy) * static_cast<int64_t>(std::abs(axis)) / std::abs(dx);
    return TanEntry(Fix().tanv, t);
}

}  // namespace

const int32_t *maplabel_cos_tbl(void) { return Fix().cosv; }

const int32_t *maplabel_tan_tbl(void) { return Fix().tanv; }

int32_t maplable_MulDiv(int32_t a, int32_t b, int32_t c, int32_t *out)
{
    if (c == 0) {
        return GMAP_FAIL;
    }
    if (out != nullptr) {
        /* Exact in 64 bits (the product of two int32 fits), then saturated. */
        *out = (a == 0 || b == 0) ? 0 : Sat32(int64_t{a} * b / c);
    }
    return 0;
}

int32_t maplable_DCalcLineDir(const tagGPOINT *a, const tagGPOINT *b, int32_t axis)
{
    if (a == nullptr || b == nullptr) {
        return 0;
    }
    const int64_t dx = int64_t{b->x} - a->x;
    const int64_t dy = int64_t{b->y} - a->y;
    if (dx == 0 && dy == 0) {
        return 0;
    }
    if (dy == 0) {
        return dx > 0 ? 0 : 180;
    }
    if (dx == 0) {
        return dy > 0 ? 90 : 270;
    }
    /* Degrees of the entry: 180 / 256 per entry, truncated. */
    const int32_t d = VectorEntry(dx, dy, axis) * 180 / GMAP_TAN_ENTRIES;
    if (dx > 0) {
        return dy > 0 ? d : (360 - d) % 360;
    }
    return dy > 0 ? 180 - d : 180 + d;
}

int32_t maplable_DCalcDistance(const tagGPOINT *a, const tagGPOINT *b, int32_t axis)
{
    if (a == nullptr || b == nullptr) {
        return 0;
    }
    const int64_t dx = std::abs(int64_t{b->x} - a->x);
    const int64_t dy = std::abs(int64_t{b->y} - a->y);
    if (dx == 0) {
        return Sat32(dy * kLatUnitNum / kLatUnitDen);
    }
    if (axis == 0) {
        return INT32_MAX;
    }
    const int64_t ax = std::abs(int64_t{axis});
    if (dy == 0) {
        return Sat32(dx * GMAP_UNIT_DISTANCE_16 / ax);
    }
    const int32_t entry = VectorEntry(dx, dy, axis);
    const int32_t *cosv = Fix().cosv;
    /* sin(e) = cos(e - quarter turn): entry + 384 of the 512-entry table. */
    const int64_t sine = cosv[(entry + 3 * GMAP_COS_ENTRIES / 4) % GMAP_COS_ENTRIES];
    const int64_t cosine = cosv[entry];
    if (sine > kSineBetter) {
        return Sat32(dy * GMAP_UNIT_DISTANCE_16 / sine);
    }
    /* |dx| x 7,462,912 / cosine, divided by the axis factor (16.16). */
    return Sat32(dx * GMAP_UNIT_DISTANCE_16 / cosine * 65536 / ax);
}

void maplable_PointOnLineEx(const tagGPOINT *a, const tagGPOINT *b, tagGPOINT *out, int32_t num, int32_t den)
{
    if (a == nullptr || b == nullptr || out == nullptr) {
        return;
    }
    if (den == 0) {
        *out = *b;
        return;
    }
    if (num == 0) {
        *out = *a;
        return;
    }
    out->x = Sat32(int64_t{a->x} + (int64_t{b->x} - a->x) * num / den);
    out->y = Sat32(int64_t{a->y} + (int64_t{b->y} - a->y) * num / den);
    out->z = a->z;
}

int32_t maplabel_fixatan(int32_t value)
{
    const int32_t *tan = Fix().tanv;
    if (value >= 0) {
        return TanEntry(tan, value) * kAnglePerEntry;
    }
    /* The negative half: entries 129 (steepest) to 255 rise towards 0. */
    int32_t lo = kTanQuarter + 1;
    int32_t hi = GMAP_TAN_ENTRIES - 1;
    if (value < tan[lo]) {
        return lo * kAnglePerEntry - kHalfTurn;
    }
    while (lo < hi) {
        const int32_t mid = (lo + hi + 1) / 2;
        if (tan[mid] <= value) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    return lo * kAnglePerEntry - kHalfTurn;
}

int32_t maplabel_fixcos(int32_t angle)
{
    const int64_t index = (int64_t{angle} + 0x4000) >> 15;
    return Fix().cosv[static_cast<uint32_t>(index) & (GMAP_COS_ENTRIES - 1)];
}

int32_t maplabel_fixsin(int32_t angle) { return maplabel_fixcos(Sat32(int64_t{angle} - kQuarterTurn)); }

namespace {

/* The point at distance `at` (1/1024 metre) into segment p -> q of length len,
 * moved onto the segment. */
tagGPOINT AlongSegment(const tagGPOINT &p, const tagGPOINT &q, int64_t at, int64_t len)
{
    tagGPOINT r;
    maplable_PointOnLineEx(&p, &q, &r, Sat32(at), Sat32(len));
    int32_t xy[2] = {r.x, r.y};
    pub_CalcProjPointRejust(&p, &q, xy);
    r.x = xy[0];
    r.y = xy[1];
    return r;
}

}  // namespace

int32_t maplabel_Arrow(const tagGPOINT *points, int32_t count, int32_t interval, tagGPOINT *pairs, int32_t capacity,
                       void *mapObj, int32_t passedCount, const tagGPOINT *car, uint8_t *passed)
{
    const tagGMAPOBJ *o = static_cast<const tagGMAPOBJ *>(mapObj);
    if (points == nullptr || count < 2 || pairs == nullptr || capacity < 2 || o == nullptr) {
        return 0;
    }
    const int32_t axis = o->nInvCosLat65536;
    const int64_t step = interval < 0 ? (2 + std::abs(int64_t{interval})) * kMetre : kArrowInterval;
    int64_t next = interval < 0 ? step : kArrowInterval + 2 * (int64_t{interval} % 512);
    const int32_t margin = o->nClipMargin / 4;
    const bool wantPassed = interval <= 0 && passed != nullptr && car != nullptr;
    int32_t written = 0;
    int64_t walked = 0;          /* distance at the start of segment i */
    int32_t sinceArrow = 0;      /* first point after the previous arrow */

    auto emit = [&](const tagGPOINT &tail, const tagGPOINT &head, int32_t segment) {
        if (written + 2 > capacity) {
            return false;
        }
        if (map2d_RectClipEx(tail.x, tail.y, mapObj, margin) != GMAP_VISIBLE ||
            map2d_RectClipEx(head.x, head.y, mapObj, margin) != GMAP_VISIBLE) {
            return true;
        }
        if (wantPassed) {
            bool before = segment < passedCount;
            if (segment == passedCount) {
                before = maplable_DCalcDistance(&points[segment], &tail, axis) <
                         maplable_DCalcDistance(&points[segment], car, axis);
            }
            passed[written / 2] = before ? 1 : 0;
        }
        pairs[written++] = tail;
        pairs[written++] = head;
        return true;
    };

    for (int32_t i = 0; i + 1 < count; ++i) {
        const int64_t len = maplable_DCalcDistance(&points[i], &points[i + 1], axis);
        /* Arrows whose head lies on this segment: tail 2,048 units before it,
         * on this segment or the ones before. */
        while (len > 0 && next <= walked + len) {
            /* A head within the first 2,048 units of the segment moves on to
             * that distance (or the segment's end), its tail to the segment's
             * start, so that the pair runs along the segment. */
            const int64_t headAt = std::max(next - walked, std::min(len, kArrowLength));
            const tagGPOINT head = AlongSegment(points[i], points[i + 1], headAt, len);
            const tagGPOINT tail = headAt > kArrowLength
                                       ? AlongSegment(points[i], points[i + 1], headAt - kArrowLength, len)
                                       : points[i];
            if (!emit(tail, head, i)) {
                return written;
            }
            sinceArrow = i + 1;
            next += step;
        }
        walked += len;
    }
    /* The end: a last arrow when less than half an interval is missing. */
    const int64_t missing = next - walked;
    if (missing * 2 < step && walked > 0) {
        const tagGPOINT &head = points[count - 1];
        const tagGPOINT &before = points[count - 2];
        const int64_t last = maplable_DCalcDistance(&before, &head, axis);
        tagGPOINT tail;
        if (last > kArrowLength) {
            tail = AlongSegment(before, head, last - kArrowLength, last);
        } else {
            /* The middle shape point of the stretch since the previous arrow. */
            const int32_t from = std::min(sinceArrow, count - 2);
            tail = points[from + (count - 1 - from) / 2];
            if (tail.x == head.x && tail.y == head.y) {
                tail = before;
            }
        }
        emit(tail, head, count - 2);
    }
    return written;
}
