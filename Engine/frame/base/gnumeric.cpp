/*
 * Numeric helpers (see gnumeric.h): table trigonometry for the drawing paths
 * and the camera, maths-library wrappers, text and number conversion, the
 * clock and the configuration files' XOR checksum. Used by the kernel's
 * public layer, the geo maths and the drawing code; calls the maths library,
 * the system clock and the GBK conversion of gstring.
 */
#include "Engine/frame/base/gnumeric.h"

#include <cmath>
#include <cstring>
#include <ctime>

#include <sys/time.h>

#include "Engine/frame/api/gpi.h"
#include "Engine/frame/base/gstring.h"

namespace {

/* Table steps: tenths of a degree over half a circle for sine and cosine, a
 * quarter circle for the tangent. */
constexpr int32_t kHalfTurn = 1800;
constexpr int32_t kFullTurn = 3600;
constexpr int32_t kQuarterTurn = 900;
/* Table values: sine and cosine rounded to 8 decimals, tangent in millionths. */
constexpr double kTrigScale = 1e8;
constexpr double kTanScale = 1e6;
/* Above this ratio the arc tangent is taken as a right angle (the tangent
 * table ends at 572.948427, 89.9 degrees). */
constexpr double kTanLimit = 573.0;

struct TrigTables {
    double sine[kHalfTurn];
    double cosine[kHalfTurn];
    int32_t tangent[kQuarterTurn];

    TrigTables()
    {
        /* The angle of step i is i tenths of a degree with pi taken as
         * 3.1415926. Rounding to 8 decimals is round(v * 1e8) / 1e8: the
         * integer is exact and the division gives the double nearest that
         * decimal, i.e. the value the decimal literal would have. No entry
         * lies within 1e-5 of a rounding tie (checked in long double), far
         * above the error of v * 1e8, so the tables do not depend on the last
         * bit of the maths library. */
        for (int32_t i = 0; i < kHalfTurn; ++i) {
            const double a = i * 0.1 * GPI_VALUE / 180.0;
            sine[i] = (double)std::llround(std::sin(a) * kTrigScale) / kTrigScale;
            cosine[i] = (double)std::llround(std::cos(a) * kTrigScale) / kTrigScale;
        }
        for (int32_t i = 0; i < kQuarterTurn; ++i) {
            const double a = i * 0.1 * GPI_VALUE / 180.0;
            tangent[i] = (int32_t)std::llround(std::tan(a) * kTanScale);
        }
    }
};

const TrigTables &Tables()
{
    static const TrigTables tables;
    return tables;
}

/* Table step of a finite |degrees|: round half up, modulo a full turn. */
int32_t StepOf(double degrees)
{
    const double steps = std::floor(std::fabs(degrees) * 10.0 + 0.5);
    if (!std::isfinite(steps)) {
        return 0; /* beyond the largest double: no meaningful angle left */
    }
    return (int32_t)std::fmod(steps, (double)kFullTurn);
}

/* Arc tangent of a ratio t in [0, 573] by binary search in the tangent table,
 * to the tenth of a degree, in radians. The search is kept exactly as the
 * drawing code has always had it (its hi starts one past the table and may
 * end at -1), so that angles stay the same. */
double AtanLookup(double t)
{
    const int32_t *table = Tables().tangent;
    const int32_t v = (int32_t)(t * kTanScale + 0.5);
    int32_t lo = 0;
    int32_t hi = kQuarterTurn;
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        if (table[mid] == v) {
            break;
        }
        if (table[mid] < v) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    const int32_t index = (lo + hi) / 2;
    return index / 10.0 * GPI_VALUE / 180.0;
}

/* Arc tangent of a signed ratio: a right angle beyond the table. */
double SignedAtan(double t)
{
    if (std::isnan(t)) {
        return t;
    }
    const double s = t < 0 ? -1.0 : 1.0;
    t = std::fabs(t);
    if (t > kTanLimit) {
        return s * GPI_VALUE * 0.5;
    }
    return s * AtanLookup(t);
}

bool IsSpace(unsigned char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

bool IsDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

/* Sign and decimal digits from text; the value wraps modulo 2^bits like the
 * unchecked conversion it replaces (no overflow check). */
template <typename U>
U ParseUnsignedWithSign(const char *p, bool *negative)
{
    *negative = false;
    if (*p == '-' || *p == '+') {
        *negative = *p == '-';
        ++p;
    }
    U value = 0;
    while (IsDigit((unsigned char)*p)) {
        value = (U)(value * 10u + (U)(*p - '0'));
        ++p;
    }
    return value;
}

/* Bytes of 8-bit work area for the 16-bit text functions: at most 259 bytes
 * of converted text and the terminator. */
constexpr int32_t kTextWork = GSTR_WORK_UNITS;

}  // namespace

/* ---- Trigonometry -------------------------------------------------------- */

double Gsinx(double degrees)
{
    if (!std::isfinite(degrees)) {
        return degrees - degrees;
    }
    int32_t a = StepOf(degrees);
    double sign = degrees < 0 ? -1.0 : 1.0;
    if (a >= kHalfTurn) {
        a -= kHalfTurn;
        sign = -sign;
    }
    return sign * Tables().sine[a];
}

double Gcosx(double degrees)
{
    if (!std::isfinite(degrees)) {
        return degrees - degrees;
    }
    const int32_t a = StepOf(degrees);
    if (a >= kHalfTurn) {
        return -Tables().cosine[a - kHalfTurn];
    }
    return Tables().cosine[a];
}

double Gatanx(double t)
{
    return SignedAtan(t);
}

double Gatan2x(double y, double x)
{
    double angle;
    if (x == 0) {
        angle = y == 0 ? 0.0 : (y < 0 ? -GPI_VALUE * 0.5 : GPI_VALUE * 0.5);
    } else {
        angle = SignedAtan(y / x);
    }
    if (y < 0 && x < 0) {
        angle -= GPI_VALUE;
    } else if (y >= 0 && x < 0) {
        // The negative x axis belongs to the upper half: a direction due west
        // is pi, not 0 (which would point the opposite way).
        angle += GPI_VALUE;
    }
    return angle;
}

/* ---- Maths library ------------------------------------------------------- */

double Gsin(double x) { return std::sin(x); }
double Gcos(double x) { return std::cos(x); }
double Gtan(double x) { return std::tan(x); }
double Gasin(double x) { return std::asin(x); }
double Gacos(double x) { return std::acos(x); }
double Gatan(double x) { return std::atan(x); }
double Gatan2(double y, double x) { return std::atan2(y, x); }
double Glog(double x) { return std::log(x); }
double Gpow(double x, double y) { return std::pow(x, y); }
double Gsqrt(double x) { return std::sqrt(x); }
double Gfabs(double x) { return std::fabs(x); }

/* ---- Text and numbers ---------------------------------------------------- */

int32_t GatoiA(const char *text)
{
    if (text == nullptr) {
        return 0;
    }
    while (IsSpace((unsigned char)*text)) {
        ++text;
    }
    bool negative;
    const uint32_t value = ParseUnsignedWithSign<uint32_t>(text, &negative);
    return (int32_t)(negative ? 0u - value : value);
}

int32_t Gatoi(const GCHAR *text)
{
    char work[kTextWork];
    GstrcpyAGn(work, kTextWork, text);
    return GatoiA(work);
}

int64_t Gatoi64(const char *text)
{
    if (text == nullptr) {
        return 0;
    }
    bool negative;
    const uint64_t value = ParseUnsignedWithSign<uint64_t>(text, &negative);
    return (int64_t)(negative ? 0u - value : value);
}

double GatofA(const char *p)
{
    if (p == nullptr) {
        return 0.0;
    }
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    double value = 0.0;
    while (IsDigit((unsigned char)*p)) {
        value = value * 10.0 + (*p - '0');
        ++p;
    }
    if (*p == '.' && IsDigit((unsigned char)p[1])) {
        ++p;
        /* Fraction digits are weighted in single precision, digit times
         * weight as a float, each weight a tenth of the last in float; values
         * read back from stored text depend on it ("-0.5" gives exactly -0.5
         * because 5 * 0.1f rounds to 0.5f). */
        float weight = 0.1f;
        while (IsDigit((unsigned char)*p)) {
            value += (float)(*p - '0') * weight;
            weight *= 0.1f;
            ++p;
        }
    }
    return negative ? -value : value;
}

double Gatof(const GCHAR *text)
{
    char work[kTextWork];
    GstrcpyAGn(work, kTextWork, text);
    return GatofA(work);
}

GCHAR *Gitoa(int32_t value, GCHAR *buf)
{
    if (buf == nullptr) {
        return nullptr;
    }
    /* The magnitude in unsigned arithmetic, so that the smallest value works too. */
    uint32_t magnitude = value < 0 ? 0u - (uint32_t)value : (uint32_t)value;
    GCHAR digits[10];
    int32_t n = 0;
    do {
        digits[n++] = (GCHAR)('0' + magnitude % 10u);
        magnitude /= 10u;
    } while (magnitude != 0);
    GCHAR *out = buf;
    if (value < 0) {
        *out++ = '-';
    }
    while (n > 0) {
        *out++ = digits[--n];
    }
    *out = 0;
    return buf;
}

/* ---- Time ---------------------------------------------------------------- */

/* Local time and the millisecond tick follow the clock the timers run on
 * (the run loop's: the wall clock, or a test's or tool's virtual clock), so
 * that timer-driven code sees time pass as its timers do. */
int32_t Glocaltime(tagGDATETIME *out)
{
    if (out == nullptr) {
        return 0;
    }
    const auto now = static_cast<time_t>(GPI_GetTimeMs() / 1000);
    struct tm local;
    std::memset(&local, 0, sizeof local);
    localtime_r(&now, &local);
    out->date.year = (uint16_t)(local.tm_year + 1900);
    out->date.month = (uint8_t)(local.tm_mon + 1);
    out->date.day = (uint8_t)local.tm_mday;
    out->time.hour = (uint8_t)local.tm_hour;
    out->time.minute = (uint8_t)local.tm_min;
    out->time.second = (uint8_t)local.tm_sec;
    out->time.reserved = 0;
    return 0;
}

uint64_t GTickCountUS(void)
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return (uint64_t)tv.tv_sec * 1000000u + (uint64_t)tv.tv_usec;
}

uint32_t GTickCount(void)
{
    return (uint32_t)GPI_GetTimeMs();
}

int64_t Gtime(void)
{
    return (int64_t)std::time(nullptr);
}

/* ---- Checksum ------------------------------------------------------------ */

uint32_t GGetCheckSum(const void *buffer, uint32_t size)
{
    if (buffer == nullptr || size < 4) {
        return 0;
    }
    /* Only the words that START below size / 4 count: the stored configuration
     * files carry exactly this value, so it must not be "fixed" to cover the
     * whole buffer. Every such word lies inside the buffer (offset < size / 4
     * and offset + 4 <= size for size >= 4). */
    const auto *bytes = static_cast<const uint8_t *>(buffer);
    const uint32_t limit = size / 4;
    uint32_t sum = 0;
    for (uint32_t offset = 0; offset < limit; offset += 4) {
        const uint8_t *w = bytes + offset;
        sum ^= (uint32_t)w[0] | (uint32_t)w[1] << 8 | (uint32_t)w[2] << 16 | (uint32_t)w[3] << 24;
    }
    return sum;
}
