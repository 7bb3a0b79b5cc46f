/*
 * Signal input, GPS samples, filter and dead reckoning (sg_sign.h).
 */
#include "Engine/location/sg_sign.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "Engine/data/roadcodes.h"
#include "Engine/location/cm_geo.h"
#include "Engine/location/cm_kernel.h"
#include "Engine/location/cm_log.h"

namespace {

// Values become integers x 10,000.
constexpr double kScale = 10000.0;
// Bearing to kernel heading: 90 degrees minus the bearing, plus a full turn
// when that is negative.
constexpr int32_t kQuarter = 900000;
constexpr int32_t kFull = 3600000;

// Stored lengths per kind (index = kind).
constexpr int32_t kStoredLength[15] = {0, 36, 136, 12, 12, 12, 12, 32, 20, 12, 16, 72, 12, 76, 20};

// Sample assembly.
constexpr int32_t kStatusWarmup = 3;    // the first valid statuses taken as void
constexpr int32_t kWeakSatellites = 3;  // in a tunnel: at most this many satellites void the fix
constexpr double kTunnelStepMin = 2.0;
constexpr double kTunnelStepMax = 50.0;
constexpr uint32_t kTunnelGapMax = 1500;
constexpr uint32_t kTunnelSpanMax = 4000;
constexpr double kReckonCarryRange = 100.0;

// Filter.
constexpr int32_t kFilterMinSamples = 4;
constexpr int32_t kMoveCourseTolerance = 200000;
constexpr int32_t kCourseJump = 600000;
constexpr double kStandStill = 2.0;

// Dead reckoning.
constexpr int32_t kReckonMinSpeed = 50000;
constexpr int32_t kReckonMinSamples = 6;  // more than five
constexpr double kReckonSpanMax = 250.0;
constexpr double kReckonGrowthMax = 50.0;
constexpr double kReckonStepMin = 1.0;
constexpr int32_t kSmoothCourseSamples = 9;  // more than eight
constexpr int32_t kSmoothCourseSpeed = 80001;
constexpr int32_t kSmoothCourseSpeeds = 8;

// The records newest first, packed, from byte base of the area; their
// lengths newest first from lengths[first]. A new record goes in front of
// the newest: the records kept are moved to the end of the area (and their
// lengths to the end of the list) only when there is no room in front, once
// per history's worth of records rather than at every record.
constexpr int32_t kLengthSlots = 2 * SG_SIGN_MAX;
struct History {
    uint8_t *area = nullptr;
    int32_t count = 0;
    int32_t used = 0;
    int32_t base = CM_SIGN_AREA_BYTES;
    int32_t first = kLengthSlots;
    int32_t lengths[kLengthSlots] = {};
    uint8_t *at(int32_t offset) const { return area + base + offset; }
    int32_t length(int32_t k) const { return lengths[first + k]; }
};
History s_sign;

tagSGGPSPOS s_gps[SG_GPS_HIST_MAX];
int32_t s_gpsCount;
// A record remembered when a sample was completed by the next instant's
// first record; it opens the sample after.
tagSGSIGN s_remembered;
bool s_haveRemembered;
uint8_t s_lastGpsStatus = 'N';
int32_t s_validStatuses;

char s_logLine[CM_LOG_LINE_MAX];

// The text "%f" makes of value / 10,000: the value's digits with the point
// four places from the right and two zeros after them. The double nearest
// value / 10,000 lies far closer to it than half a millionth, so printf's
// rounding to six decimals gives these digits; written here because the log
// takes a speed and an altitude every fix and printf's way to them is long.
const char *ScaledText(int32_t value, char (&out)[24]) {
    const int64_t v = value;
    const uint64_t magnitude = static_cast<uint64_t>(v < 0 ? -v : v);
    char digits[24];
    int n = 0;
    for (uint64_t rest = magnitude; n < 5 || rest != 0; rest /= 10) digits[n++] = static_cast<char>('0' + rest % 10);
    size_t at = 0;
    if (v < 0) out[at++] = '-';
    while (n > 4) out[at++] = digits[--n];
    out[at++] = '.';
    while (n > 0) out[at++] = digits[--n];
    out[at++] = '0';
    out[at++] = '0';
    out[at] = '\0';
    return out;
}

uint32_t Wrap(uint32_t t) { return t > SG_TIME_WRAP ? t - SG_TIME_WRAP : t; }

int32_t Scaled(float v) {
    const double d = static_cast<double>(v) * kScale;
    if (!std::isfinite(d) || d >= 2147483647.0 || d <= -2147483648.0) return -1;
    return static_cast<int32_t>(d);
}

tagSGGPSPOS EmptySample(uint32_t time) {
    tagSGGPSPOS s{};
    s.x = s.y = -1;
    s.lLongitude = s.lLatitude = -1;
    s.lReckonX = s.lReckonY = -1;
    s.lCourse = SG_NO_COURSE;
    s.lAltitude = SG_EMPTY_ALTITUDE;
    s.lSpeed = SG_EMPTY_SPEED;
    s.ulTime = time;
    s.ucStatus = 'N';
    return s;
}

uint32_t *TimeField(tagSGSIGN &s) {
    switch (s.u.lKind) {
        case GLOCDATA_FIX:
            return &s.u.stFix.ulTime;
        case GLOCDATA_NMEA:
            return &s.u.stNmea.ulTime;
        case GLOCDATA_DATETIME:
            return &s.u.stDate.ulTime;
        case GLOCDATA_PRECISION:
            return &s.u.stPrec.ulTime;
        case GLOCDATA_COMPASS:
            return &s.u.stCompass.ulTime;
        case GLOCDATA_SENSOR:
            return &s.u.stSensor.ulTime;
        case GLOCDATA_GYRO:
            return &s.u.stGyro.ulTime;
        case GLOCDATA_PULSE:
            return &s.u.stPulse.ulTime;
        case GLOCDATA_COURSE:
        case GLOCDATA_SPEED:
        case GLOCDATA_SATELLITES:
        case GLOCDATA_ALTITUDE:
        case GLOCDATA_STATUS:
        case GLOCDATA_MODE:
            return &s.u.stValue.ulTime;
        default:
            return nullptr;
    }
}

// Where the time field of a record of a kind lies (bytes from the record's
// start, as TimeField finds it); -1 for a kind without one. The time is read
// in place: a record is copied whole only to be read whole.
int32_t TimeOffset(int32_t kind) {
    constexpr int32_t kKinds = static_cast<int32_t>(sizeof(kStoredLength) / sizeof(kStoredLength[0]));
    static const auto offsets = [] {
        std::array<int32_t, kKinds> out{};
        for (int32_t k = 0; k < kKinds; ++k) {
            tagSGSIGN s{};
            s.u.lKind = k;
            const uint32_t *t = TimeField(s);
            out[static_cast<size_t>(k)] =
                t != nullptr ? static_cast<int32_t>(reinterpret_cast<const uint8_t *>(t) - s.u.aucBytes) : -1;
        }
        return out;
    }();
    return kind >= 0 && kind < kKinds ? offsets[static_cast<size_t>(kind)] : -1;
}

// Offset of record k (0 newest) in the packed area.
int32_t OffsetOf(int32_t k) {
    int32_t off = 0;
    for (int32_t i = 0; i < k; ++i) off += s_sign.length(i);
    return off;
}

// Record k, found at offset, into out (zeroed past its length).
void CopyAt(int32_t k, int32_t offset, tagSGSIGN *out) {
    std::memset(out, 0, sizeof(*out));
    std::memcpy(out->u.aucBytes, s_sign.at(offset), static_cast<size_t>(s_sign.length(k)));
}

int32_t KindAt(int32_t offset) {
    int32_t kind = 0;
    std::memcpy(&kind, s_sign.at(offset), sizeof(kind));
    return kind;
}

bool HasPos(const tagSGGPSPOS &s) { return (s.ucFields & SG_FIELD_POS) != 0; }
bool HasCourse(const tagSGGPSPOS &s) { return (s.ucFields & SG_FIELD_COURSE) != 0 && s.lCourse >= 0; }

double Dist(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { return cmCalDistanceP2P(x1, y1, 0, x2, y2); }

// Whether a sample has everything a position needs.
bool Ready(const tagSGGPSPOS &s) {
    return s.ucStatus != 'N' && (s.ucFields & SG_FIELDS_ALL) == SG_FIELDS_ALL && s.lCourse >= 0;
}

// The k-th newest valid course / speed record values; false when missing.
bool NthValue(int32_t kind, int32_t k, int32_t *value) {
    tagSGSIGN s;
    if (sgGetSign(kind, k, &s) < 0) return false;
    *value = s.u.stValue.lValue;
    return true;
}

// The values of the n newest records of a kind, newest first, in one walk
// of the history (NthValue for k = 0 .. n - 1); how many there are, at most n.
int32_t NewestValues(int32_t kind, int32_t n, int32_t *values) {
    int32_t got = 0;
    for (int32_t i = 0, off = 0; i < s_sign.count && got < n; off += s_sign.length(i), ++i) {
        if (KindAt(off) != kind) continue;
        std::memcpy(&values[got++], s_sign.at(off) + offsetof(tagSGVALUE, lValue), sizeof(int32_t));
    }
    return got;
}

// Filter and reckon a completed sample, then carry the last offset when the
// reckoning could not run.
void FilterAndReckon() {
    const int32_t mode = g_stEnvInfo.lMode;
    if (mode == 0 || mode > 2) sgFilterSign();
    tagSGGPSPOS &s0 = s_gps[0];
    s0.ucReckoned = 0;
    s0.lReckonX = s0.x;
    s0.lReckonY = s0.y;
    s0.lReckonLevel = s0.level;
    sgReckonNextPos();
    if (!s0.ucReckoned && s_gpsCount >= 2) {
        const tagSGGPSPOS &s1 = s_gps[1];
        // A corrected position the matcher cleared (all zero) is none: it
        // carries nothing, else the car would be sought near 0, 0.
        const bool corrected = s1.lReckonX != 0 || s1.lReckonY != 0;
        if (s1.ucReckoned && corrected && HasPos(s1) &&
            Dist(s0.lReckonX, s0.lReckonY, s1.x, s1.y) <= kReckonCarryRange) {
            s0.lReckonX = s1.lReckonX + (s0.x - s1.x);
            s0.lReckonY = s1.lReckonY + (s0.y - s1.y);
        }
    }
}

// Status rules that force a void fix on weak reception in a tunnel.
bool TunnelWeak(const tagSGSIGN &sign) {
    const tagCMENVINFO &env = g_stEnvInfo;
    if (env.lMode != 0 || !cmIsRoadId(&g_stPosInfo.stRoadId)) return false;
    const int32_t road = cmSearchIdxByObjectId(&g_stPosInfo.stRoadId);
    const tagGAREALINE *r = cmGetRoad(road);
    if (r == nullptr || !navi::roadcodes::positioningTunnel(r->ucFlagsLow)) return false;
    if (sign.u.lKind == GLOCDATA_SATELLITES) {
        const int32_t n = sign.u.stValue.lValue;
        if (n >= 0 && n <= kWeakSatellites) return true;
    }
    if (s_gpsCount >= 4 && HasPos(s_gps[0]) && s_gps[0].ucStatus == 'A') {
        const tagSGGPSPOS &a = s_gps[0];
        const tagSGGPSPOS &b = s_gps[1];
        const tagSGGPSPOS &c = s_gps[2];
        const double d1 = Dist(a.x, a.y, b.x, b.y);
        const double d2 = Dist(b.x, b.y, c.x, c.y);
        const uint32_t g1 = a.ulTime - b.ulTime;
        const uint32_t g2 = b.ulTime - c.ulTime;
        const bool steady = d1 >= kTunnelStepMin && d1 <= kTunnelStepMax && d2 >= kTunnelStepMin &&
                            d2 <= kTunnelStepMax && g1 <= kTunnelGapMax && g2 <= kTunnelGapMax &&
                            a.ulTime - c.ulTime <= kTunnelSpanMax;
        if (!steady) return true;
    }
    return false;
}

}  // namespace

void sgInit(void) {
    uint32_t bytes = 0;
    s_sign.area = static_cast<uint8_t *>(cmGetArea(CM_AREA_SIGN, &bytes));
    s_sign.count = 0;
    s_sign.used = 0;
    s_sign.base = CM_SIGN_AREA_BYTES;
    s_sign.first = kLengthSlots;
    for (auto &s : s_gps) s = EmptySample(0);
    s_gpsCount = 0;
    s_haveRemembered = false;
    s_lastGpsStatus = 'N';
    s_validStatuses = 0;
}

void sgUnInit(void) {}

void sgSignTrans(void *record, tagSGSIGN *out) {
    if (out == nullptr) return;
    std::memset(out, 0, sizeof(*out));
    if (record == nullptr) return;
    tagSGSIGN in;
    std::memcpy(in.u.aucBytes, record, sizeof(in.u.aucBytes));
    // The time wrap, in the caller's record too.
    if (uint32_t *t = TimeField(in)) {
        *t = Wrap(*t);
        std::memcpy(record, in.u.aucBytes, sizeof(in.u.aucBytes));
    }
    *out = in;
    switch (in.u.lKind) {
        case GLOCDATA_COURSE: {
            // A negative or unusable bearing is no course.
            float f;
            std::memcpy(&f, &in.u.stValue.lValue, sizeof(f));
            out->u.stValue.lValue = std::isfinite(f) && f >= 0.0f && f < 360.0f ? Scaled(f) : SG_NO_COURSE;
            break;
        }
        case GLOCDATA_SPEED:
        case GLOCDATA_ALTITUDE: {
            float f;
            std::memcpy(&f, &in.u.stValue.lValue, sizeof(f));
            out->u.stValue.lValue = Scaled(f);
            break;
        }
        case GLOCDATA_STATUS:
        case GLOCDATA_MODE:
            out->u.stValue.lValue = in.u.stValue.lValue & 0xFF;
            break;
        case GLOCDATA_PRECISION: {
            tagGLOCPRECREC p;
            std::memcpy(&p, in.u.aucBytes, sizeof(p));
            for (int i = 0; i < 3; ++i) out->u.stPrec.alValue[i] = Scaled(p.afValue[i]);
            break;
        }
        case GLOCDATA_COMPASS: {
            tagGLOCCOMPASSREC c;
            std::memcpy(&c, in.u.aucBytes, sizeof(c));
            out->u.stCompass.lHeading = std::isfinite(c.fHeading) ? Scaled(c.fHeading) : 0;
            break;
        }
        default:
            break;
    }
}

void sgCorrectInvalidSign(tagSGSIGN *sign) {
    if (sign == nullptr || sign->u.lKind != GLOCDATA_COURSE) return;
    int32_t &v = sign->u.stValue.lValue;
    if (v < 0) return;
    int32_t azi = kQuarter - v;
    if (azi < 0) azi += kFull;
    v = azi;
}

int32_t sgSignLength(int32_t kind) { return kind >= 1 && kind <= 14 ? kStoredLength[kind] : 0; }

int32_t sgAddSignInfo(const tagSGSIGN *sign) {
    if (sign == nullptr || s_sign.area == nullptr) return -1;
    const int32_t length = sgSignLength(sign->u.lKind);
    if (length == 0) return -1;
    History &h = s_sign;
    while (h.count > 0 && (h.used + length > CM_SIGN_BYTES || h.count >= SG_SIGN_MAX)) {
        --h.count;
        h.used -= h.length(h.count);
    }
    if (h.base < length || h.first < 1) {
        // No room in front: the kept records to the end. They fit in the
        // history's bytes, so at least that many are free in front again.
        const int32_t base = CM_SIGN_AREA_BYTES - h.used;
        std::memmove(h.area + base, h.area + h.base, static_cast<size_t>(h.used));
        h.base = base;
        const int32_t first = kLengthSlots - h.count;
        std::memmove(&h.lengths[first], &h.lengths[h.first], sizeof(int32_t) * static_cast<size_t>(h.count));
        h.first = first;
    }
    h.base -= length;
    std::memcpy(h.area + h.base, sign->u.aucBytes, static_cast<size_t>(length));
    h.lengths[--h.first] = length;
    ++h.count;
    h.used += length;
    return h.count;
}

int32_t sgGetCount(void) { return s_sign.count; }

int32_t sgGetSignCount(int32_t kind) {
    int32_t n = 0;
    int32_t off = 0;
    for (int32_t i = 0; i < s_sign.count; ++i) {
        if (KindAt(off) == kind) ++n;
        off += s_sign.length(i);
    }
    return n;
}

int32_t sgGetSign(int32_t kind, int32_t k, tagSGSIGN *out) {
    int32_t off = 0;
    int32_t seen = 0;
    for (int32_t i = 0; i < s_sign.count; ++i) {
        if (KindAt(off) == kind) {
            if (seen == k) {
                if (out != nullptr) CopyAt(i, off, out);
                return i;
            }
            ++seen;
        }
        off += s_sign.length(i);
    }
    return -1;
}

int32_t sgGetSignFromStart(int32_t kind, int32_t from, tagSGSIGN *out) {
    if (from < 0) from = 0;
    int32_t off = OffsetOf(from < s_sign.count ? from : s_sign.count);
    for (int32_t i = from; i < s_sign.count; ++i) {
        if (KindAt(off) == kind) {
            if (out != nullptr) CopyAt(i, off, out);
            return i;
        }
        off += s_sign.length(i);
    }
    return -1;
}

int32_t sgGetSignExGGP(int32_t from, int32_t n, const void **out, int32_t max) {
    if (n < 1) return 0;
    if (out == nullptr || max < 1 || s_sign.area == nullptr) return -1;
    if (from < 0) from = 0;
    const int32_t first = sgGetSignFromStart(GLOCDATA_FIX, from, nullptr);
    if (first < 0) return -1;
    // Counted first, so that a pick that cannot be given writes nothing.
    auto walk = [&](bool write) {
        int32_t off = OffsetOf(first);
        int32_t picked = 0;
        int32_t fixes = 0;
        for (int32_t i = first; i < s_sign.count; ++i) {
            const int32_t kind = KindAt(off);
            if (kind == GLOCDATA_FIX || kind == GLOCDATA_GYRO || kind == GLOCDATA_PULSE) {
                if (picked >= max) return -1;
                if (write) out[picked] = s_sign.at(off);
                ++picked;
                if (kind == GLOCDATA_FIX && ++fixes == n) return picked;
            }
            off += s_sign.length(i);
        }
        return -1;
    };
    return walk(false) < 0 ? -1 : walk(true);
}

uint32_t sgGetSignTickTime(const tagSGSIGN *sign) {
    if (sign == nullptr) return 0;
    const int32_t at = TimeOffset(sign->u.lKind);
    uint32_t t = 0;
    if (at >= 0) std::memcpy(&t, sign->u.aucBytes + at, sizeof(t));
    return t;
}

uint32_t sgGetTickTime(void) {
    if (s_sign.count == 0) return 0;
    // The newest record's stored bytes; past them a copy reads zeros.
    const int32_t at = TimeOffset(KindAt(0));
    uint32_t t = 0;
    if (at >= 0 && at < s_sign.length(0)) {
        const int32_t stored = std::min(static_cast<int32_t>(sizeof(t)), s_sign.length(0) - at);
        std::memcpy(&t, s_sign.at(0) + at, static_cast<size_t>(stored));
    }
    return t;
}

int32_t sgCheckSignIsGps(const tagSGSIGN *sign) {
    if (sign == nullptr) return 0;
    switch (sign->u.lKind) {
        case GLOCDATA_FIX:
        case GLOCDATA_COURSE:
        case GLOCDATA_SPEED:
        case GLOCDATA_SATELLITES:
        case GLOCDATA_ALTITUDE:
        case GLOCDATA_PRECISION:
        case GLOCDATA_STATUS:
        case GLOCDATA_MODE:
            return 1;
        default:
            return 0;
    }
}

const char *sgGenerateLogString(const tagSGSIGN *sign) {
    if (sign == nullptr) return nullptr;
    auto letter = [](uint32_t c) { return static_cast<char>(c < 32 || c > 126 ? '*' : c); };
    const uint32_t t = sgGetSignTickTime(sign);
    char *b = s_logLine;
    const size_t n = sizeof(s_logLine);
    char scaled[24];
    switch (sign->u.lKind) {
        case GLOCDATA_FIX: {
            const tagGLOCFIXREC &f = sign->u.stFix;
            cmFormatLine(b, n, "@POS %u %c %d %c %d %d %d ", t, letter(f.ucNorthSouth), f.x, letter(f.ucEastWest), f.y,
                          f.lLongitude, f.lLatitude);
            break;
        }
        case GLOCDATA_NMEA:
            cmFormatLine(b, n, "@NME %u %.*s ", t, GLOCDATA_NMEA_TEXT, sign->u.stNmea.szText);
            break;
        case GLOCDATA_COURSE:
            cmFormatLine(b, n, "@AZI %u %d ", t, sign->u.stValue.lValue / 100);
            break;
        case GLOCDATA_SPEED:
            cmFormatLine(b, n, "@SPD %u %s ", t, ScaledText(sign->u.stValue.lValue, scaled));
            break;
        case GLOCDATA_SATELLITES:
            cmFormatLine(b, n, "@SAN %u %d ", t, sign->u.stValue.lValue);
            break;
        case GLOCDATA_ALTITUDE:
            cmFormatLine(b, n, "@ALT %u %s ", t, ScaledText(sign->u.stValue.lValue, scaled));
            break;
        case GLOCDATA_DATETIME: {
            const tagGLOCDATEREC &d = sign->u.stDate;
            cmFormatLine(b, n, "@TIM %u %d %d %d %d %d %d ", t, d.lYear, d.lMonth, d.lDay, d.lHour, d.lMinute,
                          d.lSecond);
            break;
        }
        case GLOCDATA_PRECISION: {
            const tagSGPREC &p = sign->u.stPrec;
            cmFormatLine(b, n, "@DOP %u %d %d %d ", t, p.alValue[0], p.alValue[1], p.alValue[2]);
            break;
        }
        case GLOCDATA_STATUS:
            cmFormatLine(b, n, "@STA %u %c ", t, letter(static_cast<uint32_t>(sign->u.stValue.lValue)));
            break;
        case GLOCDATA_COMPASS:
            cmFormatLine(b, n, "@CPS %u %d %d ", t, sign->u.stCompass.ucOrientation, sign->u.stCompass.lHeading);
            break;
        case GLOCDATA_SENSOR: {
            const tagGLOCSENSORREC &s = sign->u.stSensor;
            const float *r = s.afReading;
            cmFormatLine(b, n, "@A3D %u %d %d %d %d %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f", t,
                          s.alReserved[0], s.alReserved[1], s.alReserved[2], s.lValue, r[0], r[4], r[8], r[1], r[5],
                          r[9], r[2], r[6], r[10], r[3], r[7], r[11]);
            break;
        }
        case GLOCDATA_MODE:
            cmFormatLine(b, n, "@MOD %u %c ", t, letter(static_cast<uint32_t>(sign->u.stValue.lValue)));
            break;
        case GLOCDATA_GYRO: {
            int32_t w[19];
            std::memcpy(w, &sign->u.stGyro, sizeof(w));
            cmFormatLine(b, n, "@GYR %u %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d ", t, w[1], w[2], w[3],
                          w[17], w[16], w[4], w[8], w[12], w[5], w[9], w[13], w[6], w[10], w[14], w[7], w[11], w[15]);
            break;
        }
        case GLOCDATA_PULSE: {
            int32_t w[5];
            std::memcpy(w, &sign->u.stPulse, sizeof(w));
            cmFormatLine(b, n, "@MOV %u %d %d %d ", t, w[1], w[3], w[2]);
            break;
        }
        default:
            return nullptr;
    }
    return b;
}

void sgGenNewRecode(void) {
    const int32_t keep = s_gpsCount < SG_GPS_HIST_MAX ? s_gpsCount : SG_GPS_HIST_MAX - 1;
    std::memmove(&s_gps[1], &s_gps[0], sizeof(tagSGGPSPOS) * static_cast<size_t>(keep));
    s_gps[0] = EmptySample(0);
    s_gpsCount = keep + 1;
}

int32_t sgFillFullGps(const tagSGSIGN *sign) {
    if (s_gpsCount == 0) return -1;
    tagSGGPSPOS &s = s_gps[0];
    if (sign != nullptr) {
        const int32_t v = sign->u.stValue.lValue;
        switch (sign->u.lKind) {
            case GLOCDATA_FIX: {
                const tagGLOCFIXREC &f = sign->u.stFix;
                s.x = s.lReckonX = f.x;
                s.y = s.lReckonY = f.y;
                s.level = s.lReckonLevel = 0;
                s.lLongitude = f.lLongitude;
                s.lLatitude = f.lLatitude;
                s.ucFields |= SG_FIELD_POS;
                break;
            }
            case GLOCDATA_COURSE:
                s.lCourse = v;
                if (v >= 0)
                    s.ucFields |= SG_FIELD_COURSE;
                else
                    s.ucFields &= static_cast<uint8_t>(~SG_FIELD_COURSE);
                break;
            case GLOCDATA_SPEED:
                s.lSpeed = v;
                s.ucFields |= SG_FIELD_SPEED;
                break;
            case GLOCDATA_ALTITUDE:
                s.lAltitude = v;
                s.ucFields |= SG_FIELD_ALTITUDE;
                break;
            case GLOCDATA_STATUS:
                s.ucStatus = static_cast<uint8_t>(v == 'A' ? 'A' : 'V');
                s.ucFields |= SG_FIELD_STATUS;
                break;
            default:
                break;
        }
        return 0;
    }
    if (s_gpsCount < 2) return -1;
    const tagSGGPSPOS &p = s_gps[1];
    if (!HasCourse(s) && HasCourse(p)) {
        s.lCourse = p.lCourse;
        s.ucFields |= SG_FIELD_COURSE;
    }
    if (!(s.ucFields & SG_FIELD_ALTITUDE) && (p.ucFields & SG_FIELD_ALTITUDE)) {
        s.lAltitude = p.lAltitude;
        s.ucFields |= SG_FIELD_ALTITUDE;
    }
    if (!(s.ucFields & SG_FIELD_SPEED) && (p.ucFields & SG_FIELD_SPEED)) {
        s.lSpeed = p.lSpeed;
        s.ucFields |= SG_FIELD_SPEED;
    }
    if (!(s.ucFields & SG_FIELD_STATUS) && (p.ucFields & SG_FIELD_STATUS)) {
        s.ucStatus = p.ucStatus;
        s.ucFields |= SG_FIELD_STATUS;
    }
    if (s.ulTime == 0) s.ulTime = p.ulTime;
    return 0;
}

namespace {

// Pushes the complete open sample into the history and opens the next at t,
// with the record remembered when the last sample was completed at a new
// instant.
void PushAndOpen(uint32_t t) {
    sgGenNewRecode();
    s_gps[0].ulTime = t;
    if (s_haveRemembered) {
        sgFillFullGps(&s_remembered);
        s_gps[0].ulTime = sgGetSignTickTime(&s_remembered);
        s_haveRemembered = false;
    }
}

}  // namespace

int32_t sgGenerateGpsPosition(const tagSGSIGN *sign) {
    if (sign == nullptr || !sgCheckSignIsGps(sign)) return 0;
    const uint32_t t = sgGetTickTime();
    int32_t result = 0;
    if (s_gpsCount == 0) {
        // The first sample opens with the first record.
        s_gpsCount = 1;
        s_gps[0] = EmptySample(t);
    } else if (t - s_gps[0].ulTime > SG_NEW_INSTANT_MS) {
        tagSGGPSPOS &open = s_gps[0];
        if (open.ucComplete) {
            PushAndOpen(t);
        } else {
            if (s_gpsCount >= 2) sgFillFullGps(nullptr);
            if (Ready(open) && s_lastGpsStatus != 'N') {
                open.ucComplete = 1;
                FilterAndReckon();
                s_remembered = *sign;
                s_haveRemembered = true;
                s_lastGpsStatus = g_stEnvInfo.ucGpsStatus;
                return 1;
            }
            open = EmptySample(t);
        }
    } else if (t != s_gps[0].ulTime && s_gps[0].ucComplete) {
        // A receiver that gives fixes more often than the new-instant gap
        // (5 or 10 a second) sends the next fix's position inside the gap:
        // that is a new fix, and the complete sample goes into the history
        // as at a new instant. Emptying it instead would keep the history at
        // its first sample for the whole drive, so that the filter, the
        // reckoning and every reader of the previous samples would work on
        // one stale fix. Other late records of a complete sample start it
        // again, as before.
        if (sign->u.lKind == GLOCDATA_FIX) {
            PushAndOpen(t);
        } else {
            s_gps[0] = EmptySample(t);
        }
    }

    sgFillFullGps(sign);

    // Status rules.
    tagCMENVINFO &env = g_stEnvInfo;
    if (TunnelWeak(*sign)) {
        env.ucGpsStatus = 'V';
        s_validStatuses = 0;
        if (s_gps[0].ucFields & SG_FIELD_STATUS) s_gps[0].ucStatus = 'V';
    }
    if (sign->u.lKind == GLOCDATA_STATUS && env.ucGpsStatus == 'A') {
        if (s_validStatuses < kStatusWarmup) {
            env.ucGpsStatus = 'V';
            s_gps[0].ucStatus = 'V';
        }
        ++s_validStatuses;
    }

    tagSGGPSPOS &open = s_gps[0];
    if (!open.ucComplete && Ready(open) && env.ucGpsStatus != 'N') {
        open.ucComplete = 1;
        FilterAndReckon();
        result = 1;
    }
    s_lastGpsStatus = env.ucGpsStatus;
    return result;
}

int32_t sgGetGpsHistCount(void) { return s_gpsCount; }

int32_t sgGetGpsHistData(int32_t index, tagSGGPSPOS *out) {
    if (index < 0 || index >= s_gpsCount || out == nullptr) return 0;
    *out = s_gps[index];
    return 1;
}

tagSGGPSPOS *sgGetGpsHistDataPt(int32_t index) {
    if (index < 0 || index >= s_gpsCount) return nullptr;
    return &s_gps[index];
}

void sgDealData(void) { FilterAndReckon(); }

void sgFilterSign(void) {
    if (s_gpsCount < kFilterMinSamples) return;
    tagSGGPSPOS &s0 = s_gps[0];
    const tagSGGPSPOS &s1 = s_gps[1];
    if (!HasPos(s0) || s0.ucStatus != 'A') return;
    const int32_t *param = g_stEnvInfo.alParam;
    // 1. Unusable speed or course: the fix is void; the course is carried.
    const bool negative = s0.lSpeed < 0 || s1.lSpeed < 0;
    if (negative || !HasCourse(s0) || (s0.lSpeed == 0 && s1.lSpeed == 0)) {
        s0.ucStatus = 'V';
        if (!HasCourse(s0) && HasCourse(s1)) {
            s0.lCourse = s1.lCourse;
            s0.ucFields |= SG_FIELD_COURSE;
        }
    }
    // 2. Crawling: the course of the previous sample.
    if (s0.lSpeed >= 1 && s0.lSpeed < param[CM_PARAM_KEEP_COURSE_SPEED] && HasCourse(s1)) s0.lCourse = s1.lCourse;
    // 3. Slow: the course must agree with the movement.
    if (s0.lSpeed < param[CM_PARAM_CHECK_COURSE_SPEED] && HasCourse(s1) && HasPos(s1) &&
        (s0.x != s1.x || s0.y != s1.y)) {
        const int32_t move = cmCalAziOfLine(s1.x, s1.y, s0.x, s0.y);
        if (std::abs(cmCalAziDiff(s1.lCourse, move)) > kMoveCourseTolerance) s0.lCourse = s1.lCourse;
    }
    // 4. A course that jumps between the two newest course records.
    int32_t c0 = 0;
    int32_t c1 = 0;
    if (NthValue(GLOCDATA_COURSE, 0, &c0) && NthValue(GLOCDATA_COURSE, 1, &c1) && c0 >= 0 && c1 >= 0 &&
        std::abs(cmCalAziDiff(c1, c0)) > kCourseJump && HasCourse(s1)) {
        s0.lCourse = s1.lCourse;
    }
    // 5. Standing: the previous position.
    if (HasPos(s1) && Dist(s0.x, s0.y, s1.x, s1.y) < kStandStill) {
        s0.x = s1.x;
        s0.y = s1.y;
        s0.lReckonX = s1.lReckonX;
        s0.lReckonY = s1.lReckonY;
    }
}

void sgReckonNextPos(void) {
    tagSGGPSPOS &open = s_gps[0];
    int32_t speed = 0;
    if (!NthValue(GLOCDATA_SPEED, 0, &speed) || speed < kReckonMinSpeed || s_gpsCount < kReckonMinSamples) return;
    // The five newest fixes, newest first, in one walk of the history.
    tagGPOINT p[5];
    int32_t got = 0;
    for (int32_t i = 0, off = 0; i < s_sign.count && got < 5; off += s_sign.length(i), ++i) {
        if (KindAt(off) != GLOCDATA_FIX) continue;
        tagSGSIGN s;
        CopyAt(i, off, &s);
        p[got++] = tagGPOINT{s.u.stFix.x, s.u.stFix.y, 0};
    }
    if (got < 5) return;
    const double d40 = Dist(p[4].x, p[4].y, p[0].x, p[0].y);
    const double d41 = Dist(p[4].x, p[4].y, p[1].x, p[1].y);
    const double d42 = Dist(p[4].x, p[4].y, p[2].x, p[2].y);
    if (d40 > kReckonSpanMax || d40 - d41 > kReckonGrowthMax || d41 - d42 > kReckonGrowthMax) return;
    for (int32_t i = 0; i < 4; ++i) {
        if (Dist(p[i].x, p[i].y, p[i + 1].x, p[i + 1].y) < kReckonStepMin) return;
    }
    if (Dist(p[4].x, p[4].y, open.x, open.y) < kReckonStepMin) return;
    const int32_t h0 = cmCalAziOfLine(p[4].x, p[4].y, p[0].x, p[0].y);
    const int32_t h1 = cmCalAziOfLine(p[4].x, p[4].y, p[1].x, p[1].y);
    const int32_t h2 = cmCalAziOfLine(p[4].x, p[4].y, p[2].x, p[2].y);
    const int32_t turn = cmCalAziDiff(cmCalAziDiff(h0, h1), cmCalAziDiff(h1, h2));
    const double reach = d40 + ((d40 - d41) + (d41 - d42)) / 2;
    tagGPOINT out;
    cmCalExtensionPoint(p[4].x, p[4].y, 0, reach, cmRegulateAzi(h0 + turn / 2), &out);
    open.lReckonX = out.x;
    open.lReckonY = out.y;
    open.ucReckoned = 1;
    // Course smoothing at speed.
    if (s_gpsCount < kSmoothCourseSamples) return;
    int32_t speeds[kSmoothCourseSpeeds];
    if (NewestValues(GLOCDATA_SPEED, kSmoothCourseSpeeds, speeds) < kSmoothCourseSpeeds) return;
    for (const int32_t v : speeds) {
        if (v < kSmoothCourseSpeed) return;
    }
    int32_t courses[3];
    if (NewestValues(GLOCDATA_COURSE, 3, courses) < 3) return;
    const int32_t c0 = courses[0], c1 = courses[1], c2 = courses[2];
    if (c0 < 0 || c1 < 0 || c2 < 0) return;
    open.lCourse = cmRegulateAzi(c0 + (cmCalAziDiff(c1, c0) + cmCalAziDiff(c2, c1)) / 2);
    open.ucFields |= SG_FIELD_COURSE;
}
