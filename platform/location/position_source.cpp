// Position sources: the run-loop delivery every source shares, UTC date
// arithmetic and the small-distance geometry of source_geo.h.
#include "platform/location/position_source.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/location/source_geo.h"

namespace navi::platform {

namespace {

constexpr int64_t kMsPerDay = 86400000;
constexpr double kPi = 3.14159265358979323846;
constexpr double kRadPerDeg = kPi / 180.0;

// Days since 1970-01-01 of a proleptic Gregorian date (the civil-from-days
// method counts in 400-year eras of 146097 days that start on 1 March, so
// that the leap day falls at the end of the counted year).
int64_t daysFromCivil(int64_t y, int m, int d) {
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;                                   // [0, 399]
    // Months count from March as 0, and (153 * month + 2) / 5 gives the days before each: 0, 31,
    // 61, 92 and so on. For 1970-01-01 the counted year is 1969, era 4, yoe 369, doy 306 and doe
    // 135080, so the result is 0.
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;  // [0, 365]
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;           // [0, 146096]
    return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int &year, int &month, int &day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing by 365. The last term matters on the final day of an
    // era: doe 146096 gives 145999 / 365 = 399, where 146000 would give year 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February close the counted year that began the March before, so they belong to
    // the next calendar year.
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

int daysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

int64_t epochMsFromUtc(const UtcTime &utc) {
    const int64_t days = daysFromCivil(utc.year, utc.month, utc.day);
    return days * kMsPerDay + ((utc.hour * 60 + utc.minute) * 60 + utc.second) * int64_t{1000} +
           utc.millisecond;
}

UtcTime utcFromEpochMs(int64_t ms) {
    int64_t days = ms / kMsPerDay;
    int64_t rest = ms % kMsPerDay;
    // Before 1970 the remainder can be negative; borrowing a day makes it a time of day: -1 gives
    // day -1 and 86399999 ms, which is 1969-12-31 23:59:59.999.
    if (rest < 0) {
        rest += kMsPerDay;
        days -= 1;
    }
    UtcTime t{};
    civilFromDays(days, t.year, t.month, t.day);
    t.millisecond = static_cast<int>(rest % 1000);
    rest /= 1000;
    t.second = static_cast<int>(rest % 60);
    rest /= 60;
    t.minute = static_cast<int>(rest % 60);
    t.hour = static_cast<int>(rest / 60);
    return t;
}

bool utcIsValid(const UtcTime &utc) {
    if (utc.year < 1 || utc.year > 9999 || utc.month < 1 || utc.month > 12) return false;
    if (utc.day < 1 || utc.day > daysInMonth(utc.year, utc.month)) return false;
    return utc.hour >= 0 && utc.hour <= 23 && utc.minute >= 0 && utc.minute <= 59 && utc.second >= 0 &&
           utc.second <= 59 && utc.millisecond >= 0 && utc.millisecond <= 999;
}

PositionSource::PositionSource(RunLoop &loop) : loop_(loop) {}

PositionSource::~PositionSource() { stop(); }

void PositionSource::setListener(Listener listener) { listener_ = std::move(listener); }

void PositionSource::setEndListener(EndListener listener) { endListener_ = std::move(listener); }

void PositionSource::stop() {
    if (timer_ != 0) loop_.cancelTimer(timer_);
    timer_ = 0;
    if (running_) ++run_;
    running_ = false;
}

void PositionSource::begin() {
    stop();
    ++run_;
    running_ = true;
}

void PositionSource::scheduleAt(int64_t dueMs) {
    if (timer_ != 0) loop_.cancelTimer(timer_);
    // Due times are absolute, so a late delivery does not push back those after it: with 2000 due
    // and the clock at 1030 the wait is 970 ms.
    const int64_t delay = std::max<int64_t>(0, dueMs - loop_.nowMs());
    timer_ = loop_.postDelayed(delay, [this] {
        timer_ = 0;
        onDue();
    });
}

bool PositionSource::deliver(LocationFix fix) {
    // running_ alone cannot show a restart from the listener, because it is true again by then;
    // the run number taken before the call differs.
    const uint64_t run = run_;
    fix.clockMs = loop_.nowMs();
    if (listener_) listener_(fix);
    return running_ && run_ == run;
}

void PositionSource::finish() {
    stop();
    if (endListener_) endListener_();
}

SourceResult PositionSource::fail(SourceResult result, std::string message) {
    error_ = std::move(message);
    return result;
}

SourceResult PositionSource::succeed() {
    error_.clear();
    return SourceResult::Ok;
}

namespace geo {

// The result lies in (-180, 180]: 190 becomes -170 and -180 becomes 180.
double wrapLongitude(double lon) {
    lon = std::fmod(lon, 360.0);
    if (lon > 180.0) lon -= 360.0;
    if (lon <= -180.0) lon += 360.0;
    return lon;
}

// Treats the ground as flat, with east shrunk by the cosine of the mean latitude, which suits
// short distances. The wrapped difference takes the short way over the antimeridian: 179.9 to
// -179.9 is 0.2 degrees east.
Offset offsetBetween(double lat1, double lon1, double lat2, double lon2) {
    const double meanLat = (lat1 + lat2) / 2.0 * kRadPerDeg;
    const double dLon = wrapLongitude(lon2 - lon1) * kRadPerDeg;
    const double dLat = (lat2 - lat1) * kRadPerDeg;
    return Offset{dLon * std::cos(meanLat) * kEarthRadiusM, dLat * kEarthRadiusM};
}

double lengthOf(const Offset &o) { return std::hypot(o.east, o.north); }

double courseOf(const Offset &o) {
    // East is the first argument so that the angle runs clockwise from north: east 1, north 0
    // gives 90, and east -1, north 0 gives -90, then 270.
    double c = std::atan2(o.east, o.north) / kRadPerDeg;
    if (c < 0.0) c += 360.0;
    // A tiny negative angle plus 360 can round to 360 itself, which the range excludes.
    if (c >= 360.0) c -= 360.0;
    return c;
}

void moveBy(double &lat, double &lon, double east, double north) {
    const double newLat = std::clamp(lat + north / kEarthRadiusM / kRadPerDeg, -90.0, 90.0);
    // Uses the mean latitude as offsetBetween() does, so lat must keep its old value until the
    // end.
    const double cosLat = std::cos((lat + newLat) / 2.0 * kRadPerDeg);
    // Near a pole a metre east is any number of degrees: leave the longitude.
    if (cosLat > 1e-9) lon = wrapLongitude(lon + east / (kEarthRadiusM * cosLat) / kRadPerDeg);
    lat = newLat;
}

}  // namespace geo

}  // namespace navi::platform
