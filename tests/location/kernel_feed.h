// What the positioning kernel's tests share: location records, each built in
// the middle layer's 136-byte kernel area (locdata.h) and handed to
// loc_SetSignInfo as the middle layer does; a stub matcher behind the
// kernel's seam table; and the kernel log's lines and their check.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "Engine/location/cm_kernel.h"
#include "Engine/location/locdata.h"
#include "Engine/location/loc_kernel.h"
#include "Engine/location/loc_match.h"
#include "Engine/location/sg_sign.h"
#include "mek_forward_targets.h"
#include "tools/locwriter/loc_records.h"

namespace navi::loctest {

struct Record {
    alignas(8) unsigned char bytes[GLOCDATA_KERNEL_RECORD] = {};
    template <typename T>
    T &as() {
        return *reinterpret_cast<T *>(bytes);
    }
};

// A record of the location record writer in a kernel area.
inline Record recordOf(const navi::tools::LocBytes &bytes) {
    Record r;
    std::memcpy(r.bytes, bytes.data(), std::min(bytes.size(), sizeof r.bytes));
    return r;
}

inline Record fixRecord(uint32_t t, int32_t x, int32_t y) {
    return recordOf(navi::tools::locFixKernel(x, y, x, y, t));
}

// Kinds 3 (course), 4 (speed) and 6 (altitude).
inline Record floatRecord(int32_t kind, uint32_t t, float v) {
    namespace nt = navi::tools;
    switch (kind) {
    case GLOCDATA_COURSE: return recordOf(nt::locCourse(v, t));
    case GLOCDATA_SPEED: return recordOf(nt::locSpeed(v, t));
    case GLOCDATA_ALTITUDE: return recordOf(nt::locAltitude(v, t));
    default: ADD_FAILURE() << "no float record of kind " << kind; return {};
    }
}

// Kind 5 (satellites used).
inline Record intRecord(int32_t kind, uint32_t t, int32_t v) {
    if (kind != GLOCDATA_SATELLITES) ADD_FAILURE() << "no integer record of kind " << kind;
    return recordOf(navi::tools::locSatellites(v, t));
}

// Kinds 8 (status) and 9 (mode).
inline Record letterRecord(int32_t kind, uint32_t t, uint8_t letter) {
    if (kind == GLOCDATA_MODE) return recordOf(navi::tools::locMode(static_cast<char>(letter), t));
    if (kind != GLOCDATA_STATUS) ADD_FAILURE() << "no letter record of kind " << kind;
    return recordOf(navi::tools::locStatus(static_cast<char>(letter), t));
}

inline Record compassRecord(uint32_t t, uint8_t orientation, float heading) {
    return recordOf(navi::tools::locCompassKernel(orientation, heading, t));
}

// A gyro record in the kernel's form (locdata.h): type and sample count in
// word a, the interval in ms in word b, the samples as f32 and the validity
// bit in the gyro-used word.
inline Record gyroRecord(uint32_t t, int32_t type, int32_t interval, std::initializer_list<float> samples,
                         bool valid = true, int32_t count = -1) {
    std::array<float, GLOCGYRO_SAMPLES_MAX> readings{};
    size_t k = 0;
    for (float s : samples) {
        if (k < readings.size()) readings[k++] = s;
    }
    const int32_t a = GLOCGYRO_MakeA(type, count >= 0 ? count : static_cast<int32_t>(samples.size()));
    return recordOf(navi::tools::locGyroKernel(valid ? GLOCGYRO_VALID : 0, a, interval, readings, t));
}

// A pulse record: pulse type in word a, the count or distance in word b.
inline Record pulseRecord(uint32_t t, int32_t type, int32_t value) {
    return recordOf(navi::tools::locPulseKernel(type, value, t));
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

// ---- A stub matcher behind the kernel's seam -----------------------------------------------
//
// The GPS-only slots of the seam table (loc_match.h) filled with a stub. For
// each completed sample the kernel hands on, place() scripts the matched
// position from the newest GPS sample (sgGetGpsHistDataPt(0), never null
// when called); when it gives one (result non-zero) the position goes into
// the kernel's match history, as a matcher's does, and the kernel hears 1;
// otherwise 0. tick and parallel take the tick and the parallel-road slots;
// null leaves the slot's default (no position, no parallel road).
struct StubMatcher {
    int32_t (*place)(const tagSGGPSPOS &sample, tagCMPOSINFO *pos) = nullptr;
    int32_t (*tick)(uint32_t now) = nullptr;
    void (*parallel)(int32_t maxAzi, double maxDistance) = nullptr;
};

namespace stub_matcher_detail {
inline int32_t (*g_place)(const tagSGGPSPOS &, tagCMPOSINFO *) = nullptr;

inline int32_t setSign(const tagSGSIGN *)
{
    const tagSGGPSPOS *s = sgGetGpsHistDataPt(0);
    if (s == nullptr || g_place == nullptr) return 0;
    tagCMPOSINFO p{};
    if (g_place(*s, &p) == 0) return 0;
    cmAddHistMatchPos(&p);
    return 1;
}
}  // namespace stub_matcher_detail

// Installs the stub (locmatch_ResetTable restores the defaults).
inline void useStubMatcher(const StubMatcher &stub)
{
    stub_matcher_detail::g_place = stub.place;
    tagLOCMATCHTABLE table{};
    table.pgSetSignInfo = stub.place != nullptr ? stub_matcher_detail::setSign : nullptr;
    table.pgGeneratePos = stub.tick;
    table.cmCalcParallelRoad = stub.parallel;
    locmatch_SetTable(&table);
}

// ---- The kernel's log ---------------------------------------------------------------------------

// The lines of a log text (the kernel's drained log, or a ".loc" dump), each
// with its line end; a last line without one as it is.
inline std::vector<std::string> logLines(const std::string &text)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1) {
        out.push_back(text.substr(start, at + 1 - start));
    }
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
}

// A log line's check, computed here: "@", the text, "!", the XOR of every
// byte between "@" and "!" as two uppercase hexadecimal digits, then CR LF.
// On failure the result says why: "malformed", or the check it should carry.
inline ::testing::AssertionResult logLineVerifies(const std::string &line)
{
    const size_t bang = line.rfind('!');
    if (line.size() < 9 || line[0] != '@' || bang == std::string::npos || bang + 5 != line.size() ||
        line.compare(line.size() - 2, 2, "\r\n") != 0) {
        return ::testing::AssertionFailure() << "malformed";
    }
    unsigned x = 0;
    for (size_t i = 1; i < bang; ++i) x ^= static_cast<unsigned char>(line[i]);
    char digits[3];
    std::snprintf(digits, sizeof(digits), "%02X", x);
    if (line.compare(bang + 1, 2, digits) != 0) return ::testing::AssertionFailure() << "check " << digits;
    return ::testing::AssertionSuccess();
}

}  // namespace navi::loctest
