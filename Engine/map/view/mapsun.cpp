/*
 * The palette's sun clock: sunrise and sunset at a place and date from the
 * solar declination and the equation of time, computed in universal time and
 * shown in the device's time zone, and the day/night decision the automatic
 * palette takes from them at the car's position. North of the polar circles
 * a date with no sunrise or no sunset is "always day" or "always night".
 */
#include <cmath>
#include <cstring>
#include <ctime>

#include "Engine/frame/base/gnumeric.h"
#include "Engine/map/map_services.h"
#include "Engine/map/view/mappalette.h"
#include "Engine/map/view/mappub.h"

namespace {

constexpr double kPi = 3.1415926;
constexpr double kGammaPerDay = 0.01721420602739726;       // 2 pi / 365
constexpr double kCosZenith = -0.01453805346245658;        // cos 90.833 degrees
constexpr double kMinutesPerDay = 1440.0;

double sun_Rad(double deg) { return deg * kPi / 180.0; }
double sun_Deg(double rad) { return rad * 180.0 / kPi; }

double sun_EqOfTime(double g)
{
    return 229.18 * (0.000075 + 0.001868 * std::cos(g) - 0.032077 * std::sin(g) - 0.014615 * std::cos(2 * g) -
                     0.040849 * std::sin(2 * g));
}

double sun_Declination(double g)
{
    return 0.006918 - 0.399912 * std::cos(g) + 0.070257 * std::sin(g) - 0.006758 * std::cos(2 * g) +
           0.000907 * std::sin(2 * g);
}

// Cosine of the hour angle of sunrise at a latitude (degrees) and declination
// (radians); outside [-1, 1] the sun does not rise (above 1) or set (below -1).
double sun_CosHourAngle(double latitude, double declination)
{
    const double lat = sun_Rad(latitude);
    return kCosZenith / (std::cos(lat) * std::cos(declination)) - std::tan(lat) * std::tan(declination);
}

// Minutes of universal time of the day's sunrise (rise) or sunset, or the
// polar kind (GSUN_ALWAYS_DAY, GSUN_ALWAYS_NIGHT).
int32_t sun_EventUTC(int32_t dayOfYear, double latitude, double longitude, bool rise, double *minutes)
{
    double t = 720.0 - 4.0 * longitude;   // solar noon, first guess
    for (int pass = 0; pass < 2; ++pass) {
        // The second pass takes the sun's place at the time of the first.
        const double g = kGammaPerDay * (dayOfYear - 1 + t / kMinutesPerDay);
        const double c = sun_CosHourAngle(latitude, sun_Declination(g));
        if (c > 1.0) {
            return GSUN_ALWAYS_NIGHT;
        }
        if (c < -1.0) {
            return GSUN_ALWAYS_DAY;
        }
        const double ha = sun_Deg(std::acos(c));
        t = 720.0 - 4.0 * (longitude + (rise ? ha : -ha)) - sun_EqOfTime(g);
    }
    *minutes = t;
    return GSUN_NORMAL;
}

// Offset of the device's time zone from universal time on a date, minutes.
int32_t sun_ZoneMinutes(int32_t year, int32_t month, int32_t day)
{
    struct tm noon;
    std::memset(&noon, 0, sizeof(noon));
    noon.tm_year = year - 1900;
    noon.tm_mon = month - 1;
    noon.tm_mday = day;
    noon.tm_hour = 12;
    const time_t at = timegm(&noon);
    struct tm local;
    std::memset(&local, 0, sizeof(local));
    localtime_r(&at, &local);
    return static_cast<int32_t>(local.tm_gmtoff / 60);
}

int32_t sun_Local(double latitude, double longitude, int32_t year, int32_t month, int32_t day, bool rise,
                  int32_t out[2])
{
    double utc = 0.0;
    const int32_t kind = sun_EventUTC(CalcJulianDay(year, month, day), latitude, longitude, rise, &utc);
    if (kind != GSUN_NORMAL) {
        out[0] = out[1] = 0;
        return kind;
    }
    double local = std::fmod(utc + sun_ZoneMinutes(year, month, day), kMinutesPerDay);
    if (local < 0) {
        local += kMinutesPerDay;
    }
    const auto whole = static_cast<int32_t>(std::floor(local));
    out[0] = whole / 60;
    out[1] = whole % 60;
    return GSUN_NORMAL;
}

}  // namespace

int32_t CalcJulianDay(int32_t year, int32_t month, int32_t day)
{
    const int32_t leapTerm = (year - 4 * (year / 4) + 2) / 3;
    return day + 275 * month / 9 - (month + 9) / 12 * (leapTerm + 1) - 30;
}

int32_t MAPPALETTE_GetSunTimes(double latitude, double longitude, int32_t year, int32_t month, int32_t day,
                               int32_t sunrise[2], int32_t sunset[2])
{
    if (sunrise == nullptr || sunset == nullptr) {
        return GSUN_NORMAL;
    }
    const int32_t kind = sun_Local(latitude, longitude, year, month, day, true, sunrise);
    if (kind != GSUN_NORMAL) {
        sunset[0] = sunset[1] = 0;
        return kind;
    }
    return sun_Local(latitude, longitude, year, month, day, false, sunset);
}

int32_t MAPPALETTE_IsNightAt(double latitude, double longitude, const tagGDATETIME *now)
{
    if (now == nullptr) {
        return 0;
    }
    int32_t rise[2];
    int32_t set[2];
    const int32_t kind =
        MAPPALETTE_GetSunTimes(latitude, longitude, now->date.year, now->date.month, now->date.day, rise, set);
    if (kind != GSUN_NORMAL) {
        return kind == GSUN_ALWAYS_NIGHT ? 1 : 0;
    }
    const int32_t clock[2] = {now->time.hour, now->time.minute};
    // Night up to and in the sunrise minute, and from the sunset minute on.
    return MAPPALETTE_IsDayTime(clock, rise, set) == 1 ? 0 : 1;
}

int32_t MAPPALETTE_GetLocalDayNight(void)
{
    tagGDATETIME now;
    std::memset(&now, 0, sizeof(now));
    tagGMAPCARINFO car;
    std::memset(&car, 0, sizeof(car));
    // The GPS time while the fix is valid, else the host's clock (the virtual
    // clock under test); with neither, or no car, it is day.
    if (MAPPUB_Glocaltime(&now) == 0 || MAPPUB_GetCarInfoEx(nullptr, &car) != 0) {
        return 0;
    }
    return MAPPALETTE_IsNightAt(car.stCoord.y / 1e6, car.stCoord.x / 1e6, &now);
}
