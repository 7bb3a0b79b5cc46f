// Location records for the positioning kernel's tests: each record is built
// in the middle layer's 136-byte kernel area (locdata.h) and handed to
// loc_SetSignInfo, as the middle layer does.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Engine/location/locdata.h"
#include "Engine/location/loc_kernel.h"
#include "mek_forward_targets.h"

namespace navi::loctest {

struct Record {
    alignas(8) unsigned char bytes[GLOCDATA_KERNEL_RECORD] = {};
    template <typename T>
    T &as() {
        return *reinterpret_cast<T *>(bytes);
    }
};

inline Record fixRecord(uint32_t t, int32_t x, int32_t y) {
    Record r;
    auto &f = r.as<tagGLOCFIXREC>();
    f.lKind = GLOCDATA_FIX;
    f.ucNorthSouth = y < 0 ? 'S' : 'N';
    f.ucEastWest = x < 0 ? 'W' : 'E';
    f.x = x;
    f.y = y;
    f.lLongitude = x;
    f.lLatitude = y;
    f.ulTime = t;
    return r;
}

inline Record floatRecord(int32_t kind, uint32_t t, float v) {
    Record r;
    auto &rec = r.as<tagGLOCVALUEREC>();
    rec.lKind = kind;
    rec.u.fValue = v;
    rec.ulTime = t;
    return r;
}

inline Record intRecord(int32_t kind, uint32_t t, int32_t v) {
    Record r;
    auto &rec = r.as<tagGLOCVALUEREC>();
    rec.lKind = kind;
    rec.u.lValue = v;
    rec.ulTime = t;
    return r;
}

inline Record letterRecord(int32_t kind, uint32_t t, uint8_t letter) {
    Record r;
    auto &rec = r.as<tagGLOCVALUEREC>();
    rec.lKind = kind;
    rec.u.aucLetter[0] = letter;
    rec.ulTime = t;
    return r;
}

inline Record compassRecord(uint32_t t, uint8_t orientation, float heading) {
    Record r;
    auto &rec = r.as<tagGLOCCOMPASSREC>();
    rec.lKind = GLOCDATA_COMPASS;
    rec.ucOrientation = orientation;
    rec.fHeading = heading;
    rec.ulTime = t;
    return r;
}

inline void feed(Record r) { loc_SetSignInfo(r.bytes); }

// One receiver fix as the application sends it: kinds 1, 3, 4, 5, 6, 8 and
// 9, all with the same time.
struct Fix {
    uint32_t t = 0;
    int32_t x = 0;
    int32_t y = 0;
    float bearing = 0;  // degrees clockwise from north
    float speed = 36;   // km/h
    uint8_t status = 'A';
    float altitude = 12;
};

inline void feedFix(const Fix &f) {
    feed(fixRecord(f.t, f.x, f.y));
    feed(floatRecord(GLOCDATA_COURSE, f.t, f.bearing));
    feed(floatRecord(GLOCDATA_SPEED, f.t, f.speed));
    feed(intRecord(GLOCDATA_SATELLITES, f.t, 10));
    feed(floatRecord(GLOCDATA_ALTITUDE, f.t, f.altitude));
    Record prec;
    auto &p = prec.as<tagGLOCPRECREC>();
    p.lKind = GLOCDATA_PRECISION;
    p.afValue[0] = 90.0f;
    p.ulTime = f.t;
    feed(prec);
    feed(letterRecord(GLOCDATA_STATUS, f.t, f.status));
}

// Kernel heading of a bearing in degrees (independent of the kernel's own
// conversion: 90 degrees minus the bearing, counter-clockwise from east).
inline int32_t kernelHeading(double bearing) {
    double h = std::fmod(90.0 - bearing + 720.0, 360.0);
    return static_cast<int32_t>(std::lround(h * 10000.0)) % 3600000;
}

// A point d metres from (x, y) along a bearing (local flat earth; good to
// millimetres over the tens of metres the tests move).
inline void moveBy(int32_t x, int32_t y, double bearing, double d, int32_t *ox, int32_t *oy) {
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kMetresPerUnit = 6371000.0 * 1.745329e-8;
    const double b = bearing * kPi / 180.0;
    const double dy = d * std::cos(b) / kMetresPerUnit;
    const double dx = d * std::sin(b) / (kMetresPerUnit * std::cos(y * 1e-6 * kPi / 180.0));
    *ox = static_cast<int32_t>(std::lround(x + dx));
    *oy = static_cast<int32_t>(std::lround(y + dy));
}

}  // namespace navi::loctest
