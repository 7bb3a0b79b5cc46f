/*
 * Host adapter of location input (see loc_host.h). Used by the host program
 * and the tests; calls VMBL_SetLocData (or the sink it is given) and reads
 * G_LOC_MATCH_OFF through VMBL_GetParam.
 */
#include "Engine/location/loc_host.h"

#include <cmath>
#include <cstring>

#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/location/locclock.h"
#include "Engine/location/locdata.h"

namespace {

// Degrees to the record's integer unit: 2.5 degrees becomes 2500000. The largest longitude,
// 180000000, still fits an int32_t.
constexpr double kMicroDegrees = 1.0e6;
// Kind 8 carries the dilution of precision times this.
constexpr double kDilutionScale = 100.0;

// Takes the kind from the record's first four bytes, so a record passed here must begin with its
// kind word and have it set already.
int32_t Send(const tagGLOCHOST *host, void *record, int32_t length)
{
    int32_t kind = 0;
    std::memcpy(&kind, record, sizeof(kind));
    return host->pfnSink(kind, record, length);
}

// Zeroing first means the union bytes the caller leaves unset go out as 0.
tagGLOCVALUEREC Value(int32_t kind, uint32_t now)
{
    tagGLOCVALUEREC rec;
    std::memset(&rec, 0, sizeof(rec));
    rec.lKind = kind;
    rec.ulTime = now;
    return rec;
}

// The limits themselves pass, NaN and infinities fail.
bool InRange(double v, double limit) { return std::isfinite(v) && v >= -limit && v <= limit; }

}  // namespace

void LOCHOST_Init(tagGLOCHOST *host, GLOCHOST_SINK sink, uint32_t nowMs)
{
    if (host == nullptr) return;
    host->pfnSink = sink != nullptr ? sink : VMBL_SetLocData;
    // The timeout runs from the start, so a host that never gets a fix still reports the loss
    // once.
    host->ulLastFixMs = nowMs;
    host->bLostSent = 0;
}

int32_t LOCHOST_OnFix(tagGLOCHOST *host, const tagGLOCHOSTFIX *fix, uint32_t nowMs)
{
    // A rejected fix returns before the state below changes, so it neither restarts the timeout
    // nor re-arms the lost report.
    if (host == nullptr || fix == nullptr || !InRange(fix->dLatitude, 90.0) || !InRange(fix->dLongitude, 180.0)) {
        return -1;
    }
    host->ulLastFixMs = nowMs;
    host->bLostSent = 0;
    int32_t taken = 0;
    // Result 0 means taken. A refused record only lowers the count and the following ones are
    // still sent.
    auto count = [&taken](int32_t result) {
        if (result == 0) ++taken;
    };

    tagGLOCFIXREC pos;
    std::memset(&pos, 0, sizeof(pos));
    pos.lKind = GLOCDATA_FIX;
    // The value keeps its sign beside the letter: -33.5 gives 'S' and -33500000. LOC_SetLocData
    // negates only positive values, so the sign is not flipped twice.
    pos.ucNorthSouth = fix->dLatitude < 0 ? 'S' : 'N';
    pos.ucEastWest = fix->dLongitude < 0 ? 'W' : 'E';
    // Rounds to the nearest unit, where a bare cast would cut towards zero.
    pos.lLongitude = static_cast<int32_t>(std::lround(fix->dLongitude * kMicroDegrees));
    pos.lLatitude = static_cast<int32_t>(std::lround(fix->dLatitude * kMicroDegrees));
    pos.ulTime = nowMs;
    count(Send(host, &pos, sizeof(pos)));

    // Without a valid course no record goes out, and the engine's fix keeps its earlier course.
    if (fix->bCourseValid) {
        tagGLOCVALUEREC rec = Value(GLOCDATA_COURSE, nowMs);
        rec.u.fValue = static_cast<float>(fix->dCourse);
        count(Send(host, &rec, sizeof(rec)));
    }
    tagGLOCVALUEREC speed = Value(GLOCDATA_SPEED, nowMs);
    speed.u.fValue = static_cast<float>(fix->dSpeed);
    count(Send(host, &speed, sizeof(speed)));

    tagGLOCVALUEREC sats = Value(GLOCDATA_SATELLITES, nowMs);
    sats.u.lValue = fix->lSatellites;
    count(Send(host, &sats, sizeof(sats)));

    tagGLOCVALUEREC alt = Value(GLOCDATA_ALTITUDE, nowMs);
    alt.u.fValue = static_cast<float>(fix->dAltitude);
    count(Send(host, &alt, sizeof(alt)));

    tagGLOCDATEREC date;
    std::memset(&date, 0, sizeof(date));
    date.lKind = GLOCDATA_DATETIME;
    date.lYear = fix->stUtc.date.year;
    date.lMonth = fix->stUtc.date.month;
    date.lDay = fix->stUtc.date.day;
    date.lHour = fix->stUtc.time.hour;
    date.lMinute = fix->stUtc.time.minute;
    date.lSecond = fix->stUtc.time.second;
    date.ulTime = nowMs;
    count(Send(host, &date, sizeof(date)));

    tagGLOCPRECREC prec;
    std::memset(&prec, 0, sizeof(prec));
    prec.lKind = GLOCDATA_PRECISION;
    // A dilution of 1.5 travels as 150, and LOC_SetLocData divides it by 100 again.
    prec.afValue[0] = static_cast<float>(fix->dDilution * kDilutionScale);
    prec.ulTime = nowMs;
    count(Send(host, &prec, sizeof(prec)));

    // With matching switched off the engine is told the fix is not usable.
    int32_t matchOff = 0;
    VMBL_GetParam(G_LOC_MATCH_OFF, &matchOff);
    tagGLOCVALUEREC status = Value(GLOCDATA_STATUS, nowMs);
    status.u.aucLetter[0] = matchOff == 1 ? 'V' : 'A';
    count(Send(host, &status, sizeof(status)));
    // At most 8, or 7 when the course is not valid.
    return taken;
}

// Leaves the fix timeout alone: headings do not hold back the lost report.
int32_t LOCHOST_OnHeading(tagGLOCHOST *host, float heading, int32_t orientation, uint32_t nowMs)
{
    if (host == nullptr) return -1;
    tagGLOCCOMPASSIN rec;
    std::memset(&rec, 0, sizeof(rec));
    rec.lKind = GLOCDATA_COMPASS;
    rec.ulTime = nowMs;
    rec.lOrientation = orientation;
    rec.fHeading = heading;
    return Send(host, &rec, sizeof(rec));
}

int32_t LOCHOST_OnTime(tagGLOCHOST *host, uint32_t nowMs)
{
    if (host == nullptr || host->bLostSent) return 0;
    // 19999 ms still counts as in time, 20000 ms does not.
    if (LOCCLK_Elapsed(nowMs, host->ulLastFixMs) < GLOCHOST_FIX_TIMEOUT_MS) return 0;
    host->bLostSent = 1;
    tagGLOCVALUEREC status = Value(GLOCDATA_STATUS, nowMs);
    status.u.aucLetter[0] = 'V';
    Send(host, &status, sizeof(status));
    return 1;
}
