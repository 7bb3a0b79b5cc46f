/*
 * National coordinate offset (see gnatoffset.h).
 *
 * Caller: the positioning loop, once per fix. Calls the C maths library only.
 *
 * The offset is a sum of polynomial and sine terms in metres over the
 * position relative to (105 E, 35 N), plus the height, a sine of the time and
 * two pseudo-random terms, converted to degrees on the reference ellipsoid of
 * the offset grid. The constants are the grid's own and must stay exactly as
 * they are for positions to land on the map data.
 */
#include "Engine/frame/base/gnatoffset.h"

#include <cmath>

namespace {

/* Area and limits in which positions are moved. */
constexpr double kMinLongitude = 72.004;
constexpr double kMaxLongitude = 137.8347;
constexpr double kMinLatitude = 0.8293;
constexpr double kMaxLatitude = 55.8271;
constexpr int32_t kMaxHeight = 5001;       /* metres; this and more fail */
constexpr double kMaxSpeed = 3185;         /* units per second */
constexpr uint32_t kSettleSeconds = 120;   /* a gap up to this long changes nothing */
constexpr double kCounterStep = 3;         /* update counter step; 3 arms the speed check */
constexpr double kMillisecondsPerSecond = 1000;

/* Origin of the terms, degrees. */
constexpr double kOriginLongitude = 105;
constexpr double kOriginLatitude = 35;

/* Multiples of pi as the grid's formulas use them. */
constexpr double kSixPi = 18.849555921538762;
constexpr double kTwoPi = 6.283185307179588;
constexpr double kPi = 3.141592653589794;
constexpr double kPiThird = 1.047197551196598;
constexpr double kPiTwelfth = 0.2617993877991495;
constexpr double kPiThirtieth = 0.1047197551196598;
constexpr double kSineWeight = 0.6667;
constexpr double kDegreesToRadians = 0.0174532925199433;
/* Ellipsoid of the conversion to degrees, and the pi it was made with. */
constexpr double kEccentricity2 = 0.00669342;
constexpr double kSemiMajor = 6378245;
constexpr double kMeridianFactor = 6335552.7273521;
constexpr double kConversionPi = 3.1415926;

/* Pseudo-random sequence: next(r) = frac-like((r x a + c) / 2). */
constexpr double kRandomMultiplier = 314159269;
constexpr double kRandomIncrement = 453806245;
constexpr double kRandomSeedModulus = 0.357;
constexpr double kRandomSeedForZero = 0.3;

/* State between calls. */
double s_casm_rr = 0;  /* pseudo-random state */
double s_casm_x1 = 0;  /* position at the last accepted time */
double s_casm_y1 = 0;
double s_casm_x2 = 0;  /* latest position */
double s_casm_y2 = 0;
double s_casm_f = 0;   /* update counter */
uint32_t s_casm_t1 = 0; /* last accepted time */
uint32_t s_casm_t2 = 0; /* latest time */

double SharedSine(double x)
{
    return (20 * std::sin(kSixPi * x) + 20 * std::sin(kTwoPi * x)) * kSineWeight;
}

double NextRandom(double r)
{
    const double u = r * kRandomMultiplier + kRandomIncrement;
    return (u - 2 * static_cast<double>(static_cast<int64_t>(u * 0.5))) * 0.5;
}

/* sqrt(q) with q = 1 - e^2 sin^2(b), b in degrees, and q. */
void EllipsoidTerms(double b, double *root, double *q)
{
    const double s = std::sin(b * kDegreesToRadians);
    *q = 1 - kEccentricity2 * s * s;
    *root = std::sqrt(*q);
}

bool Inside(double l, double b)
{
    return l >= kMinLongitude && l <= kMaxLongitude && b >= kMinLatitude && b <= kMaxLatitude;
}

int32_t Fail(uint32_t *outLongitude, uint32_t *outLatitude)
{
    *outLongitude = 0;
    *outLatitude = 0;
    return NATOFS_ERR_FAILED;
}

}  // namespace

double Transform_yj5(double x, double y)
{
    return 300 + x + 2 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * x + SharedSine(x) +
           (20 * std::sin(kPi * x) + 40 * std::sin(kPiThird * x)) * kSineWeight +
           (150 * std::sin(kPiTwelfth * x) + 300 * std::sin(kPiThirtieth * x)) * kSineWeight;
}

double Transform_yjy5(double x, double y)
{
    return -100 + 2 * x + 3 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * x + SharedSine(x) +
           (20 * std::sin(kPi * y) + 40 * std::sin(kPiThird * y)) * kSineWeight +
           (160 * std::sin(kPiTwelfth * y) + 320 * std::sin(kPiThirtieth * y)) * kSineWeight;
}

double Transform_jy5(double b, double dx)
{
    double root, q;
    EllipsoidTerms(b, &root, &q);
    return dx * 180 / (kSemiMajor / root * std::cos(b * kDegreesToRadians) * kConversionPi);
}

double Transform_jyj5(double b, double dy)
{
    double root, q;
    EllipsoidTerms(b, &root, &q);
    return dy * 180 / (kMeridianFactor / (root * q) * kConversionPi);
}

double random_yj(void)
{
    s_casm_rr = NextRandom(s_casm_rr);
    return s_casm_rr;
}

double yj_sin2(double x)
{
    return std::sin(x);
}

int32_t r_yj(void)
{
    return 0;
}

void IniCasm(uint32_t time, uint32_t longitude, uint32_t latitude)
{
    s_casm_t1 = time;
    s_casm_t2 = time;
    const double t = time;
    s_casm_rr = time == 0 ? kRandomSeedForZero
                          : t - static_cast<double>(static_cast<int64_t>(t / kRandomSeedModulus)) * kRandomSeedModulus;
    s_casm_x1 = s_casm_x2 = longitude;
    s_casm_y1 = s_casm_y2 = latitude;
    s_casm_f = kCounterStep;
}

int32_t wgtochina_lb(int32_t flag, uint32_t longitude, uint32_t latitude, int32_t height, int32_t week, uint32_t time,
                     uint32_t *outLongitude, uint32_t *outLatitude)
{
    (void)week;
    if (outLongitude == nullptr || outLatitude == nullptr)
        return NATOFS_ERR_FAILED;
    const double l = longitude / NATOFS_UNITS_PER_DEGREE;
    const double b = latitude / NATOFS_UNITS_PER_DEGREE;
    if (height >= kMaxHeight || !Inside(l, b))
        return Fail(outLongitude, outLatitude);

    if (flag == 0) {
        IniCasm(time, longitude, latitude);
        *outLongitude = longitude;
        *outLatitude = latitude;
        return 0;
    }

    /* Time since the last accepted fix, in whole seconds (32-bit wrap). */
    s_casm_t2 = time;
    const uint32_t dt = static_cast<uint32_t>(time - s_casm_t1) / static_cast<uint32_t>(kMillisecondsPerSecond);
    if (dt == 0) {
        s_casm_t1 = time;
        s_casm_f += kCounterStep;
        s_casm_x1 = s_casm_x2;
        s_casm_y1 = s_casm_y2;
    } else if (dt > kSettleSeconds) {
        if (s_casm_f == kCounterStep) {
            /* Armed: refuse a jump no vehicle makes. */
            s_casm_f = 0;
            s_casm_x2 = longitude;
            s_casm_y2 = latitude;
            const double ex = longitude - s_casm_x1;
            const double ey = latitude - s_casm_y1;
            const double speed = std::sqrt(ex * ex + ey * ey) / dt;
            if (speed > kMaxSpeed)
                return Fail(outLongitude, outLatitude);
            s_casm_t1 = time;
            s_casm_x1 = longitude;
            s_casm_y1 = latitude;
            s_casm_f = kCounterStep;
        } else {
            s_casm_t1 = time;
            s_casm_x1 = s_casm_x2;
            s_casm_y1 = s_casm_y2;
            s_casm_f += kCounterStep;
        }
    }

    const double x = l - kOriginLongitude;
    const double y = b - kOriginLatitude;
    double dx = Transform_yj5(x, y);
    double dy = Transform_yjy5(x, y);

    const double r1 = NextRandom(s_casm_rr);
    const double r2 = NextRandom(r1);
    s_casm_rr = r2;

    /* The time in milliseconds enters as an angle in degrees. */
    const double h = height * 0.001;
    const double w = std::sin(time * kDegreesToRadians);
    dx = dx + h + w + r1 * 0.5;
    dy = dy + h + w + r2 * 0.5;

    const double movedL = l + Transform_jy5(b, dx);
    const double movedB = b + Transform_jyj5(b, dy);
    *outLongitude = static_cast<uint32_t>(movedL * NATOFS_UNITS_PER_DEGREE);
    *outLatitude = static_cast<uint32_t>(movedB * NATOFS_UNITS_PER_DEGREE);
    return 0;
}
