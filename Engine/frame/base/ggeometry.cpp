/*
 * Plane geometry on map coordinates (see ggeometry.h).
 *
 * Callers: the kernel public layer's pub_* forwards (map matching, guidance,
 * route display, map view) and the map scene's view engine. Calls the maths
 * wrappers of gnumeric (Gsqrt, Gcos, Gtan, Glog, Gatan, Gacos).
 *
 * Precision. The formulas keep the precision the engine has always used where
 * it shows in results: coordinates go through single precision before they
 * become radians for distances, and the projection decides in single
 * precision whether a long segment's foot lies on it. The foot itself is
 * computed in double precision and then moved onto the segment's line by the
 * integer search of math_CalcProjPointRejust. Differences of coordinates are
 * 64-bit.
 */
#include "Engine/frame/base/ggeometry.h"

#include "Engine/frame/base/gnumeric.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kQuarterPi = 0.7853981633974483;
/* Millionths of a degree to radians, as the distance formulas take it. */
constexpr double kUnitToRadian = 1.745329e-8;
constexpr double kEarthRadius = 6371000.0;  /* metres */
/* Flat-earth metres per millionth of a degree of longitude and latitude. */
constexpr double kMetresPerUnitX = 0.0852077;
constexpr double kMetresPerUnitY = 0.1111536;
/* Smallest difference the angle functions tell from 0. */
constexpr double kTiny = 0.000001;
/* Full turn used to bring winding angles into (-pi, pi], and the tolerance of
 * the winding sums. */
constexpr double kWindingTurn = 6.283184;
constexpr double kWindingTolerance = 0.00001;
/* Line directions: full turn and degrees per radian as the engine uses them. */
constexpr double kDirectionTurn = 6.28318;
constexpr double kDegreesPerRadian = 57.2957804904429;
/* Road direction check: degrees per radian and the figure's step. */
constexpr double kRoadDegreesPerRadian = 57.29578;
constexpr int32_t kRoadFigureStep = 5;
constexpr int32_t kRoadReverseBonus = 50;
/* Projection dot products are exact in 32 bits only up to this difference. */
constexpr int64_t kExactDotLimit = 32768;
/* Rejust: fixed-point slopes carry 30 bits; |dy| must fit in 29. */
constexpr int32_t kSlopeBits = 30;
constexpr uint64_t kRejustMaxDy = uint64_t{1} << 29;

/* Truncation of a double to int32: 0 for NaN, the nearest bound for values
 * outside the range (inputs off the world can produce them). */
int32_t TruncToInt32(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

double Radians(int32_t v)
{
    return static_cast<double>(static_cast<float>(v)) * kUnitToRadian;
}

/* Rhumb-line distance in metres, not yet truncated. */
double RhumbDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    const double phi1 = Radians(y1);
    const double phi2 = Radians(y2);
    const double dphi = phi2 - phi1;
    double q;
    if (std::fabs(dphi) < kTiny)
        q = Gcos(phi1); /* along a parallel the stretched latitude is degenerate */
    else
        q = dphi / Glog(Gtan(phi2 / 2 + kQuarterPi) / Gtan(phi1 / 2 + kQuarterPi));
    const double dlambda = Radians(x2) - Radians(x1);
    return Gsqrt(dphi * dphi + q * q * dlambda * dlambda) * kEarthRadius;
}

double Hypot(int64_t dx, int64_t dy)
{
    const double fx = static_cast<double>(dx);
    const double fy = static_cast<double>(dy);
    return Gsqrt(fx * fx + fy * fy);
}

int Sign(int64_t v)
{
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

/* Angle rule shared by Math_GetAngle and Math_atan2. */
double AngleOf(double dx, double dy)
{
    if (dx == 0 && dy == 0)
        return 0;
    if (std::fabs(dx) < kTiny)
        return dy >= 0 ? kPi / 2 : -kPi / 2;
    double a = std::fabs(dy) < kTiny ? 0.0 : Gatan(dy / dx);
    if (dx <= 0)
        a += dy >= 0 ? kPi : -kPi;
    return a;
}

struct Box {
    int64_t minX, minY, maxX, maxY;
    bool Contains(int64_t x, int64_t y) const { return x >= minX && x <= maxX && y >= minY && y <= maxY; }
};

Box SegmentBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    return Box{x1 < x2 ? x1 : x2, y1 < y2 ? y1 : y2, x1 < x2 ? x2 : x1, y1 < y2 ? y2 : y1};
}

int64_t Clamp(int64_t v, int64_t lo, int64_t hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

/* Fixed-point slope (dy << s) / dx. */
int64_t Slope(int64_t dy, int64_t dx, int32_t s)
{
    return dy * (int64_t{1} << s) / dx;
}

uint64_t AbsDiff(int64_t a, int64_t b)
{
    return a > b ? static_cast<uint64_t>(a - b) : static_cast<uint64_t>(b - a);
}

}  // namespace

/* ---- Distances ----------------------------------------------------------- */

int32_t Math_CalcDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    return TruncToInt32(RhumbDistance(x1, y1, x2, y2));
}

void Math_DistNearInit(tagGDISTNEAR *near, int32_t y)
{
    if (near == nullptr)
        return;
    near->dLat = Radians(y);
    near->dCos = std::cos(near->dLat);
    near->dSin = std::sin(near->dLat);
    const double t = near->dCos != 0 ? near->dSin / near->dCos : 0.0;
    near->dTan2 = 1 + 2 * t * t;
}

/* cos(lat + d) from the place's cosine and sine, |d| at most 1e-3: the
 * series' remainders are below 1e-20. */
static double CosNear(const tagGDISTNEAR *near, double d)
{
    const double d2 = d * d;
    const double c = 1 - d2 / 2 + d2 * d2 / 24;
    const double s = d * (1 - d2 / 6 + d2 * d2 / 120);
    return near->dCos * c - near->dSin * s;
}

int32_t Math_CalcDistanceNear(const tagGDISTNEAR *near, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    /* Points within about 6 km of the place (and away from the poles). */
    constexpr double kNearRadians = 1e-3;
    if (near == nullptr || !(near->dCos > 0.05))
        return Math_CalcDistance(x1, y1, x2, y2);
    const double phi1 = Radians(y1);
    const double phi2 = Radians(y2);
    const double dphi = phi2 - phi1;
    const double dlambda = Radians(x2) - Radians(x1);
    const double adphi = std::fabs(dphi);
    if (std::fabs(phi1 - near->dLat) > kNearRadians || adphi > kNearRadians || std::fabs(dlambda) > 4 * kNearRadians ||
        std::fabs(adphi - kTiny) < 1e-18)
        return Math_CalcDistance(x1, y1, x2, y2);
    double q;
    double rel; /* bound of the relative difference of both x parts from the true one */
    if (adphi < kTiny) {
        /* The full formula takes the first point's cosine here. */
        q = CosNear(near, phi1 - near->dLat);
        rel = 1e-14;
    } else {
        /* The rhumb line's factor is the harmonic mean of the cosine over the
         * latitudes passed: the cosine at the middle latitude over
         * 1 + dphi^2 (1 + 2 tan^2) / 24, up to a part of order dphi^4 (the
         * tangent is the place's: its change over the few kilometres allowed
         * moves the correction by less than dphi^2 (1 + 2 tan^2)^2 2e-4). The
         * full formula loses a few units of 1e-16 over the logarithm of a
         * ratio near 1, relative to dphi. */
        const double mid = (phi1 + phi2) / 2 - near->dLat;
        q = CosNear(near, mid) / (1 + dphi * dphi * near->dTan2 / 24);
        const double t2 = near->dTan2 * near->dTan2;
        rel = 4e-15 / adphi + dphi * dphi * t2 * (dphi * dphi + 2e-4) + 1e-14;
    }
    const double d = Gsqrt(dphi * dphi + q * q * dlambda * dlambda) * kEarthRadius;
    const double e = d * rel + 1e-9;
    const double lo = d - e;
    const double hi = d + e;
    if (lo < 0 || hi >= 2147483647.0 || std::floor(lo) != std::floor(hi))
        return Math_CalcDistance(x1, y1, x2, y2);
    return static_cast<int32_t>(lo);
}

int32_t Math_CalcDistanceDM(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    return TruncToInt32(RhumbDistance(x1, y1, x2, y2) * 10);
}

float Math_CalcDistanceEx(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    const float dx = static_cast<float>(std::fabs(static_cast<double>(int64_t{x2} - x1)) * kMetresPerUnitX);
    const float dy = static_cast<float>(std::fabs(static_cast<double>(int64_t{y2} - y1)) * kMetresPerUnitY);
    return static_cast<float>(Gsqrt(static_cast<double>(dx * dx + dy * dy)));
}

int32_t Math_PointOnLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t *x, int32_t *y, int32_t d)
{
    const int32_t length = Math_CalcDistance(x1, y1, x2, y2);
    int32_t ox = x2;
    int32_t oy = y2;
    if (length != 0) {
        if (d == 0) {
            ox = x1;
            oy = y1;
        } else {
            const float step = static_cast<float>(d);
            const float l = static_cast<float>(length);
            ox = x1 == x2 ? x2
                          : TruncToInt32(static_cast<float>(x1) + step * static_cast<float>(int64_t{x2} - x1) / l);
            oy = y1 == y2 ? y1
                          : TruncToInt32(static_cast<float>(y1) + step * static_cast<float>(int64_t{y2} - y1) / l);
        }
    }
    if (x != nullptr)
        *x = ox;
    if (y != nullptr)
        *y = oy;
    return length;
}

/* ---- Projection ---------------------------------------------------------- */

int32_t math_CalcProjPoint(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t *px, int32_t *py)
{
    if (px == nullptr || py == nullptr)
        return MATH_PROJ_OUTSIDE;
    const int64_t x = *px;
    const int64_t y = *py;
    if (x1 == x2 && y1 == y2)
        return x == x1 && y == y1 ? 0 : MATH_PROJ_OUTSIDE;

    /* The foot lies on the segment when both angles at A and B are at most
     * 90 degrees. Small differences are exact in integers; large ones are
     * compared in single precision as the engine always did. */
    const int64_t apx = x - x1, apy = y - y1, bpx = x - x2, bpy = y - y2;
    const int64_t abx = int64_t{x2} - x1, aby = int64_t{y2} - y1;
    bool outside;
    if (std::llabs(apx) <= kExactDotLimit && std::llabs(apy) <= kExactDotLimit &&
        std::llabs(bpx) <= kExactDotLimit && std::llabs(bpy) <= kExactDotLimit &&
        std::llabs(abx) <= kExactDotLimit && std::llabs(aby) <= kExactDotLimit) {
        outside = apx * abx + apy * aby < 0 || bpx * -abx + bpy * -aby < 0;
    } else {
        const auto f = [](int64_t v) { return static_cast<float>(v); };
        outside = f(apx) * f(abx) + f(apy) * f(aby) < 0.0f || f(bpx) * -f(abx) + f(bpy) * -f(aby) < 0.0f;
    }
    if (outside)
        return MATH_PROJ_OUTSIDE;

    if (x1 == x2) {
        *px = x2;
        return TruncToInt32(static_cast<double>(std::llabs(x - x1)));
    }
    if (y1 == y2) {
        *py = y2;
        return TruncToInt32(static_cast<double>(std::llabs(y - y1)));
    }

    /* Foot of the perpendicular as A + t (B - A), t the projection parameter,
     * in double precision. (A single-precision intersection of the segment's
     * line with the perpendicular puts feet up to a kilometre off long,
     * nearly east-west segments at real coordinates, because y is derived
     * from x through dx / dy.) */
    const double t = (static_cast<double>(apx) * static_cast<double>(abx) +
                      static_cast<double>(apy) * static_cast<double>(aby)) /
                     (static_cast<double>(abx) * static_cast<double>(abx) +
                      static_cast<double>(aby) * static_cast<double>(aby));
    const double fx = static_cast<double>(x1) + t * static_cast<double>(abx);
    const double fy = static_cast<double>(y1) + t * static_cast<double>(aby);
    const double ex = fx - static_cast<double>(x);
    const double ey = fy - static_cast<double>(y);
    const double distance = Gsqrt(ex * ex + ey * ey);

    /* Round, keep inside the segment's box (single precision can put a foot
     * next to an end point a few units past it), then onto the line. */
    const Box box = SegmentBox(x1, y1, x2, y2);
    *px = static_cast<int32_t>(Clamp(TruncToInt32(fx + 0.5), box.minX, box.maxX));
    *py = static_cast<int32_t>(Clamp(TruncToInt32(fy + 0.5), box.minY, box.maxY));
    math_CalcProjPointRejust(x1, y1, x2, y2, px, py);
    return TruncToInt32(distance);
}

int32_t math_CalcProjPointEx(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t *px, int32_t *py)
{
    if (px == nullptr || py == nullptr)
        return MATH_PROJ_OUTSIDE;
    const int32_t distance = math_CalcProjPoint(x1, y1, x2, y2, px, py);
    if (distance != MATH_PROJ_OUTSIDE)
        return distance;
    const double toA = Hypot(int64_t{*px} - x1, int64_t{*py} - y1);
    const double toB = Hypot(int64_t{*px} - x2, int64_t{*py} - y2);
    if (toA < toB) {
        *px = x1;
        *py = y1;
        return TruncToInt32(toA);
    }
    *px = x2;
    *py = y2;
    return TruncToInt32(toB);
}

int32_t math_CalcProjPointRejust(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t *px, int32_t *py)
{
    if (px == nullptr || py == nullptr)
        return 0;
    const int64_t dx = int64_t{x1} - x2;
    const int64_t dy = int64_t{y1} - y2;
    const uint64_t adx = static_cast<uint64_t>(std::llabs(dx));
    const uint64_t ady = static_cast<uint64_t>(std::llabs(dy));
    if (dx == 0 || dy == 0 || ady >= kRejustMaxDy)
        return 0;

    /* Reference slope with as many fraction bits as |dy| leaves room for. */
    int32_t bits = 0;
    for (uint64_t v = ady; v != 0; v >>= 1)
        ++bits;
    const int32_t s = kSlopeBits - bits;
    const int64_t g = Slope(dy, dx, s);

    /* Search window: wide along the axis in which the line moves fast. */
    int32_t iReach = 2, jReach = 2;
    if (adx * 10 < ady) {
        iReach = 5;
        jReach = 1;
    } else if (ady * 10 < adx) {
        iReach = 1;
        jReach = 5;
    }

    const Box box = SegmentBox(x1, y1, x2, y2);
    const int64_t x = *px;
    const int64_t y = *py;
    /* Error of a candidate: how far its slopes to both ends stray from the
     * line's; candidates that share an end point's x have no slope and those
     * outside the segment's box are not on the segment. */
    const auto error = [&](int64_t cx, int64_t cy, uint64_t *e) {
        if (cx == x1 || cx == x2 || !box.Contains(cx, cy))
            return false;
        *e = AbsDiff(g, Slope(cy - y1, cx - x1, s)) + AbsDiff(g, Slope(cy - y2, cx - x2, s));
        return true;
    };

    /* The point as it is wins ties, so a foot already on the line stays. */
    uint64_t best = 0;
    bool found = error(x, y, &best);
    int64_t bestI = 0, bestJ = 0;
    for (int32_t i = -iReach; i <= iReach && !(found && best == 0); ++i) {
        for (int32_t j = -jReach; j <= jReach; ++j) {
            uint64_t e;
            if ((i == 0 && j == 0) || !error(x + i, y + j, &e))
                continue;
            if (!found || e < best) {
                found = true;
                best = e;
                bestI = i;
                bestJ = j;
                if (e == 0)
                    break;
            }
        }
    }
    *px = static_cast<int32_t>(x + bestI);
    *py = static_cast<int32_t>(y + bestJ);
    return 0;
}

/* ---- Directions and angles ----------------------------------------------- */

uint16_t Math_CalcLineDir(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    const float m = static_cast<float>((int64_t{y1} + y2) >> 1) / 1000000.0f;
    const double phi = m >= 45.0f ? kPi / 4 : static_cast<double>(m) / 180.0 * kPi;
    const double dx = static_cast<double>(int64_t{x2} - x1) * Gcos(phi);
    const double dy = static_cast<double>(int64_t{y2} - y1);
    const double length = Gsqrt(dy * dy + dx * dx);
    const double c = length < kTiny ? 0.0 : dx / length;
    const double a = Gacos(c < -1.0 ? -1.0 : c > 1.0 ? 1.0 : c);
    const double degrees = (dy < 0 ? kDirectionTurn - a : a) * kDegreesPerRadian;
    return static_cast<uint16_t>(std::floor(degrees + 0.5));
}

float Math_GetFudu(int32_t lat)
{
    const double degrees = lat / 1000000.0;
    if (degrees >= 45.0)
        return static_cast<float>(kPi / 4);
    return static_cast<float>(degrees / 180.0 * kPi);
}

double Math_GetAngle(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    return AngleOf(static_cast<double>(int64_t{x2} - x1), static_cast<double>(int64_t{y2} - y1));
}

double Math_atan2(double y, double x)
{
    if (std::fabs(y) < 1.0 && std::fabs(x) < 1.0)
        return 0;
    return AngleOf(x, y);
}

int32_t Math_FloatCamp(double a, double b)
{
    return std::fabs(a - b) < kTiny ? 1 : 0;
}

/* ---- Tests --------------------------------------------------------------- */

int32_t math_PntInPolygon(int32_t x, int32_t y, int32_t z, const tagGGEOPOINT *points, int32_t count)
{
    (void)z;
    if (points == nullptr || count <= 0)
        return MATH_PT_OUTSIDE;
    double sum = 0;
    for (int32_t i = 0; i < count; ++i) {
        const tagGGEOPOINT &from = points[i == 0 ? count - 1 : i - 1];
        const tagGGEOPOINT &to = points[i];
        if ((x == from.x && y == from.y) || (x == to.x && y == to.y))
            return MATH_PT_VERTEX;
        double f = Math_GetAngle(x, y, to.x, to.y) - Math_GetAngle(x, y, from.x, from.y);
        /* The edge seen under half a turn: P lies on it. */
        if (std::fabs(std::fabs(f) - kPi) <= kWindingTolerance)
            return MATH_PT_EDGE;
        if (f > kPi)
            f -= kWindingTurn;
        else if (f <= -kPi)
            f += kWindingTurn;
        sum += f;
    }
    if (std::fabs(sum) <= kWindingTolerance)
        return MATH_PT_OUTSIDE;
    if (std::fabs(std::fabs(sum) - kWindingTurn) <= kWindingTolerance)
        return MATH_PT_INSIDE;
    return MATH_PT_VERTEX;
}

int32_t Math_PtInRgn2(int32_t x, int32_t y, int32_t z, const tagGGEOPOINT *points, int32_t count)
{
    (void)z;
    if (points == nullptr || count < 2)
        return MATH_PT_OUTSIDE;
    int previous = 0;
    for (int32_t i = 1; i < count; ++i) {
        const tagGGEOPOINT &a = points[i - 1];
        const tagGGEOPOINT &b = points[i];
        if ((x == a.x && y == a.y) || (x == b.x && y == b.y))
            return MATH_PT_VERTEX;
        const int64_t cross = (int64_t{x} - a.x) * (int64_t{b.y} - a.y) - (int64_t{b.x} - a.x) * (int64_t{y} - a.y);
        if (cross == 0 && SegmentBox(a.x, a.y, b.x, b.y).Contains(x, y))
            return MATH_PT_EDGE;
        const int side = Sign(cross);
        if (i > 1 && side != previous)
            return MATH_PT_OUTSIDE;
        previous = side;
    }
    return MATH_PT_INSIDE;
}

int32_t Math_PosSideChk(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t px, int32_t py)
{
    const int64_t v = (int64_t{py} - y2) * (int64_t{x2} - x1) - (int64_t{px} - x2) * (int64_t{y2} - y1);
    return v > 0 ? 2 : v < 0 ? 1 : 0;
}

int32_t Math_RoadCarDirChk(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t kind, int16_t heading)
{
    const bool forward = kind == 1 || kind == 2;
    const int64_t dx = forward ? int64_t{x2} - x1 : int64_t{x1} - x2;
    const int64_t dy = forward ? int64_t{y2} - y1 : int64_t{y1} - y2;
    if (dx == 0 && dy == 0)
        return 0;
    /* Deviation figure of the vector (vx, vy) from the heading; false when
     * the vector points more than 90 degrees away from it. */
    const auto figure = [heading](int64_t vx, int64_t vy, int32_t *out) {
        const double c = static_cast<double>(vx) / Hypot(vx, vy);
        const double a = Gacos(c < -1.0 ? -1.0 : c > 1.0 ? 1.0 : c) * kRoadDegreesPerRadian;
        const double angle = vy > 0 ? a : 360.0 - a;
        const double u = std::fabs(angle - heading);
        if (u <= 90.0)
            *out = TruncToInt32(u / kRoadFigureStep);
        else if (u >= 270.0)
            *out = TruncToInt32((360.0 - u) / kRoadFigureStep);
        else
            return false;
        return true;
    };
    int32_t result = 0;
    if (figure(dx, dy, &result))
        return result;
    if (kind == 1 && figure(-dx, -dy, &result))
        return kRoadReverseBonus + result;
    return -1;
}

/* ---- Others -------------------------------------------------------------- */

int32_t Math_GetCheckCodeBuf(const void *buffer, int32_t length, uint32_t *sum)
{
    if (sum == nullptr || length < 0 || (length > 0 && buffer == nullptr))
        return GD_ERR_FAILED;
    const auto *bytes = static_cast<const uint8_t *>(buffer);
    uint32_t total = 0;
    for (int32_t i = 0; i < length; ++i)
        total += bytes[i];
    *sum = total;
    return GD_OK;
}

int32_t Math_GetMultAreaSize(const tagGGEOPOINT *points, int32_t count)
{
    if (points == nullptr || count < 3)
        return 0;
    int64_t yMin = 90000000;
    int64_t yMax = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (points[i].y < yMin)
            yMin = points[i].y;
        if (points[i].y > yMax)
            yMax = points[i].y;
    }
    const tagGGEOPOINT &first = points[0];
    const tagGGEOPOINT &last = points[count - 1];
    const float ySum = static_cast<float>(int64_t{first.y} + last.y);
    const double yMiddle2 = 2.0 * static_cast<double>((yMin + yMax) / 2);
    const double size = static_cast<double>(int64_t{first.x} - last.x) * kMetresPerUnitX *
                        (static_cast<double>(ySum) - yMiddle2) * kMetresPerUnitY * 0.5;
    return size <= 0 ? 0 : TruncToInt32(size);
}

int32_t math_CalcGroundFoot(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t *px, int32_t *py)
{
    if (px == nullptr || py == nullptr) return 0;
    const double kx = std::cos(static_cast<double>(*py) * 1e-6 * 3.14159265358979323846 / 180.0);
    const double ax = (static_cast<double>(x1) - *px) * kx;
    const double ay = static_cast<double>(y1) - *py;
    const double dx = (static_cast<double>(x2) - x1) * kx;
    const double dy = static_cast<double>(y2) - y1;
    const double len2 = dx * dx + dy * dy;
    if (len2 <= 0) return 0;
    const double t = -(ax * dx + ay * dy) / len2;
    if (t < 0 || t > 1) return 0;
    *px = static_cast<int32_t>(std::lround(x1 + t * (static_cast<double>(x2) - x1)));
    *py = static_cast<int32_t>(std::lround(y1 + t * (static_cast<double>(y2) - y1)));
    return 1;
}
