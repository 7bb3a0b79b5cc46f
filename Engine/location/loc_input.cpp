/*
 * Location input of the positioning middle layer (see loc_input.h).
 *
 * Called by the GPS dispatch thread of the business layer (gloc.cpp) for
 * each queued record; calls the national offset (Location_SetGpsToVM) for
 * fixes and the positioning kernel's signal input (MEK_LOC_SetSignInfo).
 *
 * A record's bytes come from the host: its length is checked against the
 * kind before any field is read, the record is copied into a zeroed work
 * record of the kernel's size, and only that copy is read and handed on, so
 * neither this layer nor the kernel can read past what the host gave.
 */
#include "Engine/location/loc_input.h"

#include <cmath>
#include <cstring>

#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/frame/middle/vmmid.h"

namespace {

// Coordinate ranges in 1e-6 degree.
constexpr int32_t kMaxLatitude = 90000000;
constexpr int32_t kMaxLongitude = 180000000;
// Four-digit years from this one on are stored as year - kYearBase (the fix
// keeps the year in one byte); two-digit years are stored as given.
constexpr int32_t kYearBase = 2000;
constexpr int32_t kMaxStoredYear = 255;
// The host sends the dilution of precision times this.
constexpr double kDilutionScale = 100.0;
// A fix is usable with this many satellites or more.
constexpr int32_t kMinSatellites = 3;

void EmptySatellites(tagGSATELLITE *table)
{
    for (int32_t i = 0; i < GLOC_MAX_SATELLITES; ++i) {
        table[i] = tagGSATELLITE{};
        table[i].lNumber = -1;
    }
}

tagGLOCINPUT s_stInput = [] {
    tagGLOCINPUT s{};
    s.bOffset = 1;
    EmptySatellites(s.astSatellite);
    return s;
}();

int32_t ReadParam(int32_t id)
{
    int32_t value = 0;
    return VMMID_GetParam(id, &value) == 0 ? value : 0;
}

// The kernel's record area: every record goes to the kernel as a copy in one.
struct WorkRecord {
    alignas(8) unsigned char bytes[GLOCDATA_KERNEL_RECORD];
};

template <typename T>
T &As(WorkRecord &work)
{
    static_assert(sizeof(T) <= sizeof(work.bytes));
    return *reinterpret_cast<T *>(work.bytes);
}

void ToKernel(WorkRecord &work) { MEK_LOC_SetSignInfo(work.bytes); }

bool IsSouthOrWest(uint8_t letter) { return letter == 'S' || letter == 's' || letter == 'W' || letter == 'w'; }

// A signed coordinate from the host's value and its hemisphere letter: a
// magnitude with 'S' or 'W' becomes negative, a signed value stays as it is.
int32_t Signed(int32_t value, uint8_t letter)
{
    if (IsSouthOrWest(letter) && value > 0) return -value;
    return value;
}

int32_t TakeFix(WorkRecord &work)
{
    auto &rec = As<tagGLOCFIXREC>(work);
    const int32_t lon = Signed(rec.lLongitude, rec.ucEastWest);
    const int32_t lat = Signed(rec.lLatitude, rec.ucNorthSouth);
    if (lat < -kMaxLatitude || lat > kMaxLatitude || lon < -kMaxLongitude || lon > kMaxLongitude) {
        return LOC_ERR_ARGUMENT;
    }
    tagGGPSINFOEX &fix = s_stInput.stFix;
    fix.ucNorthSouth = rec.ucNorthSouth;
    fix.ucEastWest = rec.ucEastWest;
    fix.lLongitude = lon;
    fix.lLatitude = lat;
    int32_t x = lon;
    int32_t y = lat;
    if (s_stInput.bOffset == 1) {
        int32_t ox = 0;
        int32_t oy = 0;
        // Outside the offset's area the raw position is the map position.
        if (Location_SetGpsToVM(&fix, &ox, &oy) == 1) {
            x = ox;
            y = oy;
        }
    }
    s_stInput.lOffsetLongitude = x;
    s_stInput.lOffsetLatitude = y;
    rec.lLongitude = lon;
    rec.lLatitude = lat;
    rec.x = x;
    rec.y = y;
    ToKernel(work);
    return LOC_OK;
}

bool InRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

int32_t TakeDateTime(WorkRecord &work)
{
    const auto &rec = As<tagGLOCDATEREC>(work);
    int32_t year = rec.lYear;
    if (year >= kYearBase) {
        year -= kYearBase;
    }
    if (!InRange(year, 0, kMaxStoredYear) || (rec.lYear > 99 && rec.lYear < kYearBase) || !InRange(rec.lMonth, 1, 12) ||
        !InRange(rec.lDay, 1, 31) || !InRange(rec.lHour, 0, 23) || !InRange(rec.lMinute, 0, 59) ||
        !InRange(rec.lSecond, 0, 60)) {
        return LOC_ERR_ARGUMENT;
    }
    tagGGPSINFOEX &fix = s_stInput.stFix;
    fix.ucYear = static_cast<uint8_t>(year);
    fix.ucMonth = static_cast<uint8_t>(rec.lMonth);
    fix.ucDay = static_cast<uint8_t>(rec.lDay);
    fix.ucHour = static_cast<uint8_t>(rec.lHour);
    fix.ucMinute = static_cast<uint8_t>(rec.lMinute);
    fix.ucSecond = static_cast<uint8_t>(rec.lSecond);
    ToKernel(work);
    return LOC_OK;
}

int32_t TakeCompass(WorkRecord &work)
{
    if (ReadParam(G_LOC_COMPASS_OFF) == 1) return LOC_ERR_REFUSED;
    const tagGLOCCOMPASSIN in = As<tagGLOCCOMPASSIN>(work);
    if (!InRange(in.lOrientation, 0, GLOCDATA_MAX_ORIENTATION) || !std::isfinite(in.fHeading)) {
        return LOC_ERR_ARGUMENT;
    }
    auto &rec = As<tagGLOCCOMPASSREC>(work);
    std::memset(&rec, 0, sizeof(rec));
    rec.lKind = GLOCDATA_COMPASS;
    rec.ucOrientation = static_cast<uint8_t>(in.lOrientation);
    rec.fHeading = in.fHeading;
    rec.ulTime = in.ulTime;
    s_stInput.stCompass = rec;
    // Without a screen orientation the heading cannot be placed on the map.
    if (rec.ucOrientation != 0) ToKernel(work);
    return LOC_OK;
}

int32_t TakeGyro(WorkRecord &work)
{
    const tagGLOCGYROIN in = As<tagGLOCGYROIN>(work);
    auto &rec = As<tagGLOCGYROREC>(work);
    std::memset(&rec, 0, sizeof(rec));
    rec.lKind = GLOCDATA_GYRO;
    rec.lGyroUsed = ReadParam(G_LOC_GYRO);
    rec.lA = in.lA;
    std::memcpy(rec.afReading, in.afReading, sizeof(rec.afReading));
    rec.lB = in.lB;
    rec.ulTime = in.ulTime;
    ToKernel(work);
    return LOC_OK;
}

int32_t TakePulse(WorkRecord &work)
{
    const tagGLOCPULSEIN in = As<tagGLOCPULSEIN>(work);
    auto &rec = As<tagGLOCPULSEREC>(work);
    std::memset(&rec, 0, sizeof(rec));
    rec.lKind = GLOCDATA_PULSE;
    rec.lA = in.lA;
    rec.lB = in.lB;
    rec.ulTime = in.ulTime;
    ToKernel(work);
    return LOC_OK;
}

// Kinds that set one field of the fix and go to the kernel as they are.
int32_t TakeValue(int32_t kind, WorkRecord &work)
{
    const auto &rec = As<tagGLOCVALUEREC>(work);
    tagGGPSINFOEX &fix = s_stInput.stFix;
    switch (kind) {
    case GLOCDATA_COURSE:
        fix.dCourse = rec.u.fValue;
        break;
    case GLOCDATA_SPEED:
        fix.dSpeed = rec.u.fValue;
        break;
    case GLOCDATA_SATELLITES:
        if (!InRange(rec.u.lValue, 0, UINT8_MAX)) return LOC_ERR_ARGUMENT;
        fix.ucSatellites = static_cast<uint8_t>(rec.u.lValue);
        break;
    case GLOCDATA_ALTITUDE:
        fix.dAltitude = rec.u.fValue;
        break;
    case GLOCDATA_STATUS:
        fix.ucStatus = rec.u.aucLetter[0];
        break;
    default:  // GLOCDATA_MODE
        fix.ucMode = rec.u.aucLetter[0];
        break;
    }
    ToKernel(work);
    return LOC_OK;
}

}  // namespace

tagGLOCINPUT *g_pstLocInput = &s_stInput;

void LOC_ResetInput(void)
{
    std::memset(&s_stInput, 0, sizeof(s_stInput));
    s_stInput.bOffset = 1;
    EmptySatellites(s_stInput.astSatellite);
}

void LOC_ClearSatellites(void) { EmptySatellites(s_stInput.astSatellite); }

int32_t LOC_SetLocData(int32_t kind, void *data, int32_t length)
{
    if (kind == GLOCDATA_NONE) return LOC_ERR_REFUSED;
    const int32_t need = GLOCDATA_RecordLength(kind);
    if (data == nullptr || need == 0 || length < need) return LOC_ERR_ARGUMENT;
    if (need == GLOCDATA_LEN_KIND_ONLY || kind == GLOCDATA_NMEA) {
        // Nothing to take: the NMEA text only goes to the dump.
        return LOC_OK;
    }
    WorkRecord work;
    std::memset(work.bytes, 0, sizeof(work.bytes));
    std::memcpy(work.bytes, data, static_cast<size_t>(need));
    // The kind argument is the record's kind; the copy says so too.
    As<int32_t>(work) = kind;

    switch (kind) {
    case GLOCDATA_FIX:
        return TakeFix(work);
    case GLOCDATA_DATETIME:
        return TakeDateTime(work);
    case GLOCDATA_PRECISION: {
        const float dop = As<tagGLOCPRECREC>(work).afValue[0];
        s_stInput.stFix.dDilution = static_cast<double>(dop) / kDilutionScale;
        ToKernel(work);
        return LOC_OK;
    }
    case GLOCDATA_COMPASS:
        return TakeCompass(work);
    case GLOCDATA_SENSOR:
        ToKernel(work);
        return LOC_OK;
    case GLOCDATA_GYRO:
        return TakeGyro(work);
    case GLOCDATA_PULSE:
        return TakePulse(work);
    default:
        return TakeValue(kind, work);
    }
}

int32_t LOC_GetGpsInfo(tagGGPSINFO *info)
{
    if (info == nullptr) return LOC_ERR_ARGUMENT;
    std::memset(info, 0, sizeof(*info));
    if (ReadParam(G_LOC_MATCH_OFF) == 1) return LOC_OK;
    const tagGGPSINFOEX &fix = s_stInput.stFix;
    info->stDate.year = static_cast<uint16_t>(fix.ucYear + kYearBase);
    info->stDate.month = fix.ucMonth;
    info->stDate.day = fix.ucDay;
    info->stTime.hour = fix.ucHour;
    info->stTime.minute = fix.ucMinute;
    info->stTime.second = fix.ucSecond;
    const bool statusValid = fix.ucStatus == 'A' || fix.ucStatus == 'a';
    info->ucValid = statusValid && fix.ucSatellites >= kMinSatellites ? 1 : 0;
    info->ucSatellites = fix.ucSatellites;
    info->ucEstimated = fix.ucMode == 'E' || fix.ucStatus == 'e' ? 1 : 0;
    // Truncated towards zero; values the fields cannot hold read as 0.
    auto whole = [](double v) -> int32_t {
        return std::isfinite(v) && std::fabs(v) < 2.0e9 ? static_cast<int32_t>(v) : 0;
    };
    info->lSpeed = whole(fix.dSpeed);
    info->lCourse = whole(fix.dCourse);
    info->lAltitude = whole(fix.dAltitude);
    return LOC_OK;
}

void LOC_GetOrigianlGpsInfo(tagGGPSINFOEX *fix)
{
    if (fix == nullptr) return;
    *fix = s_stInput.stFix;
    fix->lLongitude = s_stInput.lOffsetLongitude;
    fix->lLatitude = s_stInput.lOffsetLatitude;
}

int32_t LOC_GetLocSignData(int32_t kind, int32_t time, const tagGGPSINFOEX *fix, void *record)
{
    if (kind == GLOCDATA_NONE || kind == GLOCDATA_NMEA) return LOC_ERR_REFUSED;
    if (fix == nullptr || record == nullptr) return LOC_ERR_ARGUMENT;
    const uint32_t stamp = static_cast<uint32_t>(time);
    WorkRecord work;
    std::memset(work.bytes, 0, sizeof(work.bytes));
    switch (kind) {
    case GLOCDATA_FIX: {
        auto &rec = As<tagGLOCFIXREC>(work);
        rec.ucNorthSouth = fix->ucNorthSouth;
        rec.ucEastWest = fix->ucEastWest;
        rec.lLongitude = fix->lLongitude;
        rec.lLatitude = fix->lLatitude;
        rec.ulTime = stamp;
        break;
    }
    case GLOCDATA_COURSE:
    case GLOCDATA_SPEED:
    case GLOCDATA_ALTITUDE: {
        auto &rec = As<tagGLOCVALUEREC>(work);
        const double v = kind == GLOCDATA_COURSE ? fix->dCourse : kind == GLOCDATA_SPEED ? fix->dSpeed : fix->dAltitude;
        rec.u.fValue = static_cast<float>(v);
        rec.ulTime = stamp;
        break;
    }
    case GLOCDATA_SATELLITES: {
        auto &rec = As<tagGLOCVALUEREC>(work);
        rec.u.lValue = fix->ucSatellites;
        rec.ulTime = stamp;
        break;
    }
    case GLOCDATA_STATUS:
    case GLOCDATA_MODE: {
        auto &rec = As<tagGLOCVALUEREC>(work);
        rec.u.aucLetter[0] = kind == GLOCDATA_STATUS ? fix->ucStatus : fix->ucMode;
        rec.ulTime = stamp;
        break;
    }
    case GLOCDATA_DATETIME: {
        auto &rec = As<tagGLOCDATEREC>(work);
        rec.lYear = fix->ucYear;
        rec.lMonth = fix->ucMonth;
        rec.lDay = fix->ucDay;
        rec.lHour = fix->ucHour;
        rec.lMinute = fix->ucMinute;
        rec.lSecond = fix->ucSecond;
        rec.ulTime = stamp;
        break;
    }
    case GLOCDATA_PRECISION: {
        // The record carries the dilution times 100 (what kind 8 divides by).
        auto &rec = As<tagGLOCPRECREC>(work);
        rec.afValue[0] = static_cast<float>(fix->dDilution * kDilutionScale);
        rec.ulTime = stamp;
        break;
    }
    default:
        return LOC_ERR_ARGUMENT;
    }
    As<int32_t>(work) = kind;
    std::memcpy(record, work.bytes, static_cast<size_t>(GLOCDATA_RecordLength(kind)));
    return LOC_OK;
}

int32_t LOC_SetECompassData(const tagGLOCCOMPASSIN *compass)
{
    if (compass == nullptr) return LOC_ERR_ARGUMENT;
    tagGLOCCOMPASSIN rec = *compass;
    return LOC_SetLocData(GLOCDATA_COMPASS, &rec, static_cast<int32_t>(sizeof(rec)));
}

int32_t LOC_SetGyroData(const tagGLOCGYROIN *gyro, uint32_t time)
{
    if (gyro == nullptr) return LOC_ERR_ARGUMENT;
    tagGLOCGYROIN rec = *gyro;
    rec.ulTime = time;
    return LOC_SetLocData(GLOCDATA_GYRO, &rec, static_cast<int32_t>(sizeof(rec)));
}

int32_t LOC_SetPulseData(const tagGLOCPULSEIN *pulse, uint32_t time)
{
    if (pulse == nullptr) return LOC_ERR_ARGUMENT;
    tagGLOCPULSEIN rec = *pulse;
    rec.ulTime = time;
    return LOC_SetLocData(GLOCDATA_PULSE, &rec, static_cast<int32_t>(sizeof(rec)));
}
