// Typed location records from locdata.h's structs (see loc_records.h).
#include "tools/locwriter/loc_records.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace navi::tools {

namespace {

// A record of struct T, every byte zero (padding too) before the fields.
template <typename T>
T Blank(int32_t kind)
{
    T r;
    // BytesOf later copies the whole object, padding included, so the memset must cover sizeof r;
    // clearing only the members could let leftover stack bytes into the record.
    std::memset(&r, 0, sizeof r);
    r.lKind = kind;
    return r;
}

// The struct type alone decides the record's length. The bytes are copied raw, in the machine's
// own byte order, so T must be trivially copyable.
template <typename T>
LocBytes BytesOf(const T &r)
{
    LocBytes out(sizeof r);
    std::memcpy(out.data(), &r, sizeof r);
    return out;
}

// The value sits in a union that locSatellites fills as an integer and Letter as a byte, so the
// kind word is what tells a reader which member holds.
LocBytes FloatValue(int32_t kind, float value, uint32_t timeMs)
{
    tagGLOCVALUEREC r = Blank<tagGLOCVALUEREC>(kind);
    r.u.fValue = value;
    r.ulTime = timeMs;
    return BytesOf(r);
}

LocBytes Letter(int32_t kind, char letter, uint32_t timeMs)
{
    tagGLOCVALUEREC r = Blank<tagGLOCVALUEREC>(kind);
    r.u.aucLetter[0] = static_cast<uint8_t>(letter);
    r.ulTime = timeMs;
    return BytesOf(r);
}

// Zero counts as north and east: lon -500000 with lat 0 gives 'W' and 'N'. The coordinates keep
// their signs here.
tagGLOCFIXREC Fix(int32_t lon, int32_t lat, uint32_t timeMs)
{
    tagGLOCFIXREC r = Blank<tagGLOCFIXREC>(GLOCDATA_FIX);
    r.ucNorthSouth = lat < 0 ? 'S' : 'N';
    r.ucEastWest = lon < 0 ? 'W' : 'E';
    r.lLongitude = lon;
    r.lLatitude = lat;
    r.ulTime = timeMs;
    return r;
}

}  // namespace

LocKernelArea locKernelArea(const LocBytes &record)
{
    LocKernelArea area{};
    // The smaller size bounds both the read and the write: a 4-byte record fills bytes 0 to 3 and
    // the rest keep the initialiser's zeros.
    std::memcpy(area.data(), record.data(), std::min(record.size(), area.size()));
    return area;
}

LocBytes locFix(int32_t lon, int32_t lat, uint32_t timeMs, bool magnitudes)
{
    tagGLOCFIXREC r = Fix(lon, lat, timeMs);
    // Signs are dropped only after Fix has taken the letters from them: lon -116000000 becomes
    // 116000000 and stays marked 'W'.
    if (magnitudes) {
        // INT32_MIN has no magnitude; no longitude or latitude comes near it.
        r.lLongitude = lon == INT32_MIN ? INT32_MAX : std::abs(lon);
        r.lLatitude = lat == INT32_MIN ? INT32_MAX : std::abs(lat);
    }
    return BytesOf(r);
}

// x and y are stored as given and not computed from lon and lat, so the caller must keep the two
// positions in agreement.
LocBytes locFixKernel(int32_t lon, int32_t lat, int32_t x, int32_t y, uint32_t timeMs)
{
    tagGLOCFIXREC r = Fix(lon, lat, timeMs);
    r.x = x;
    r.y = y;
    return BytesOf(r);
}

LocBytes locNmea(const std::string &text, uint32_t timeMs)
{
    tagGLOCNMEAREC r = Blank<tagGLOCNMEAREC>(GLOCDATA_NMEA);
    // Stopping one short leaves the last byte at Blank's zero, which ends the text. Empty text
    // copies nothing.
    std::memcpy(r.szText, text.data(), std::min<size_t>(text.size(), GLOCDATA_NMEA_TEXT - 1));
    r.ulTime = timeMs;
    return BytesOf(r);
}

LocBytes locCourse(float degrees, uint32_t timeMs) { return FloatValue(GLOCDATA_COURSE, degrees, timeMs); }
LocBytes locSpeed(float kmh, uint32_t timeMs) { return FloatValue(GLOCDATA_SPEED, kmh, timeMs); }
LocBytes locAltitude(float metres, uint32_t timeMs) { return FloatValue(GLOCDATA_ALTITUDE, metres, timeMs); }

LocBytes locSatellites(int32_t used, uint32_t timeMs)
{
    tagGLOCVALUEREC r = Blank<tagGLOCVALUEREC>(GLOCDATA_SATELLITES);
    // Must go through the integer member: 7 stored as a float would read back as 1088421888.
    r.u.lValue = used;
    r.ulTime = timeMs;
    return BytesOf(r);
}

LocBytes locStatus(char letter, uint32_t timeMs) { return Letter(GLOCDATA_STATUS, letter, timeMs); }
LocBytes locMode(char letter, uint32_t timeMs) { return Letter(GLOCDATA_MODE, letter, timeMs); }

LocBytes locDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                     uint32_t timeMs)
{
    // Fields are neither checked nor normalised; a year given as 24 is stored as 24.
    tagGLOCDATEREC r = Blank<tagGLOCDATEREC>(GLOCDATA_DATETIME);
    r.lYear = year;
    r.lMonth = month;
    r.lDay = day;
    r.lHour = hour;
    r.lMinute = minute;
    r.lSecond = second;
    r.ulTime = timeMs;
    return BytesOf(r);
}

LocBytes locPrecision(float hdop100, float second, float third, uint32_t timeMs)
{
    tagGLOCPRECREC r = Blank<tagGLOCPRECREC>(GLOCDATA_PRECISION);
    // No scaling happens here: for a dilution of 1.2 the caller passes 120.
    r.afValue[0] = hdop100;
    r.afValue[1] = second;
    r.afValue[2] = third;
    r.ulTime = timeMs;
    return BytesOf(r);
}

LocBytes locCompass(int32_t orientation, float heading, uint32_t timeMs)
{
    tagGLOCCOMPASSIN r = Blank<tagGLOCCOMPASSIN>(GLOCDATA_COMPASS);
    r.ulTime = timeMs;
    r.lOrientation = orientation;
    r.fHeading = heading;
    return BytesOf(r);
}

LocBytes locCompassKernel(uint8_t orientation, float heading, uint32_t timeMs)
{
    // Same kind word as the host form but another struct, so the two are not interchangeable.
    tagGLOCCOMPASSREC r = Blank<tagGLOCCOMPASSREC>(GLOCDATA_COMPASS);
    r.ucOrientation = orientation;
    r.fHeading = heading;
    r.ulTime = timeMs;
    return BytesOf(r);
}

LocBytes locSensor(const std::array<float, 12> &readings, int32_t value, uint32_t timeMs)
{
    tagGLOCSENSORREC r = Blank<tagGLOCSENSORREC>(GLOCDATA_SENSOR);
    // std::copy checks no bounds; the array type fixes the count at twelve, which afReading must
    // be able to hold.
    std::copy(readings.begin(), readings.end(), r.afReading);
    r.lValue = value;
    r.ulTime = timeMs;
    return BytesOf(r);
}

LocBytes locGyro(int32_t a, int32_t b, const std::array<float, 4> &readings, uint32_t timeMs)
{
    tagGLOCGYROIN r = Blank<tagGLOCGYROIN>(GLOCDATA_GYRO);
    r.ulTime = timeMs;
    r.lA = a;
    r.lB = b;
    std::copy(readings.begin(), readings.end(), r.afReading);
    return BytesOf(r);
}

LocBytes locGyroKernel(int32_t gyroUsed, int32_t a, int32_t b, const std::array<float, 4> &readings,
                       uint32_t timeMs)
{
    // gyroUsed is stored as passed, not derived from the readings. All four readings are copied
    // even when a holds a smaller sample count.
    tagGLOCGYROREC r = Blank<tagGLOCGYROREC>(GLOCDATA_GYRO);
    r.lGyroUsed = gyroUsed;
    r.lA = a;
    std::copy(readings.begin(), readings.end(), r.afReading);
    r.lB = b;
    r.ulTime = timeMs;
    return BytesOf(r);
}

LocBytes locPulse(int32_t a, int32_t b, uint32_t timeMs)
{
    // b may be negative: makeSensorStream counts reversed distance below zero.
    tagGLOCPULSEIN r = Blank<tagGLOCPULSEIN>(GLOCDATA_PULSE);
    r.ulTime = timeMs;
    r.lA = a;
    r.lB = b;
    return BytesOf(r);
}

LocBytes locPulseKernel(int32_t a, int32_t b, uint32_t timeMs)
{
    tagGLOCPULSEREC r = Blank<tagGLOCPULSEREC>(GLOCDATA_PULSE);
    r.lA = a;
    r.lB = b;
    r.ulTime = timeMs;
    return BytesOf(r);
}

LocBytes locKindOnly(int32_t kind)
{
    // The vector starts zeroed, and its length must be at least the four bytes of kind copied
    // next.
    LocBytes out(GLOCDATA_LEN_KIND_ONLY);
    std::memcpy(out.data(), &kind, sizeof kind);
    return out;
}

}  // namespace navi::tools
