// Feeding the engine's positioning from a position source (engine_feed.h).
#include "platform/location/engine_feed.h"

#include <cmath>
#include <cstring>

#include "Engine/location/locclock.h"

namespace navi::platform {

namespace {

// The limits themselves pass: with 90.0, a latitude of 90.0 is taken and 90.1 is not. NaN and
// infinities fail.
bool Within(double v, double limit) { return std::isfinite(v) && v >= -limit && v <= limit; }
double Known(bool valid, double v) { return valid && std::isfinite(v) ? v : 0.0; }

}  // namespace

bool hostFixFromLocationFix(const LocationFix &fix, tagGLOCHOSTFIX *out)
{
    if (out == nullptr || !fix.valid || !Within(fix.latitude, 90.0) || !Within(fix.longitude, 180.0)) return false;
    tagGLOCHOSTFIX host;
    // The time fields are filled in only for a valid UTC time, so their zeros have to come from
    // here.
    std::memset(&host, 0, sizeof(host));
    host.dLongitude = fix.longitude;
    host.dLatitude = fix.latitude;
    host.dAltitude = Known(fix.altitudeValid, fix.altitude);
    // A speed of 10 m/s goes out as 36 km/h.
    host.dSpeed = Known(fix.speedValid, fix.speed) * kKmhPerMps;
    host.bCourseValid = fix.courseValid && std::isfinite(fix.course) ? 1 : 0;
    host.dCourse = host.bCourseValid ? fix.course : 0.0;
    host.lSatellites = fix.satellites > 0 ? fix.satellites : 0;
    // hdop has no validity flag of its own, so only a value that is not finite turns into 0.
    host.dDilution = Known(true, fix.hdop);
    // A time the fix cannot vouch for goes as zeros (the engine refuses it).
    if (utcIsValid(fix.utc)) {
        host.stUtc.date.year = static_cast<uint16_t>(fix.utc.year);
        host.stUtc.date.month = static_cast<uint8_t>(fix.utc.month);
        host.stUtc.date.day = static_cast<uint8_t>(fix.utc.day);
        host.stUtc.time.hour = static_cast<uint8_t>(fix.utc.hour);
        host.stUtc.time.minute = static_cast<uint8_t>(fix.utc.minute);
        host.stUtc.time.second = static_cast<uint8_t>(fix.utc.second);
    }
    *out = host;
    return true;
}

EngineLocationFeed::EngineLocationFeed(RunLoop &loop, PositionSource &source, GLOCHOST_SINK sink)
    : loop_(loop), source_(source), sink_(sink)
{
}

// Calls into both the source and the loop, so the two must outlive the feed.
EngineLocationFeed::~EngineLocationFeed() { stop(); }

SourceResult EngineLocationFeed::start()
{
    // Makes a second start() a clean restart; otherwise the earlier timer would keep running with
    // its id overwritten. The fix and loss counts carry on across restarts.
    stop();
    // The adapter must be set up before the source starts, because onFix() hands fixes straight to
    // host_.
    LOCHOST_Init(&host_, sink_, LOCCLK_NowMs());
    source_.setListener([this](const LocationFix &fix) { onFix(fix); });
    const SourceResult result = source_.start();
    if (result == SourceResult::Ok) {
        check_ = loop_.addTimer(kCheckPeriodMs, true, [this] { onCheck(); });
    }
    return result;
}

void EngineLocationFeed::stop()
{
    // check_ is 0 while no timer runs, which lets stop() be called repeatedly or before any
    // start().
    source_.stop();
    if (check_ != 0) loop_.cancelTimer(check_);
    check_ = 0;
}

void EngineLocationFeed::onFix(const LocationFix &fix)
{
    tagGLOCHOSTFIX host;
    // Leaves before the adapter hears of the fix, so a run of fixes without a position ends in a
    // loss report from onCheck().
    if (!hostFixFromLocationFix(fix, &host)) return;
    const int32_t taken = LOCHOST_OnFix(&host_, &host, LOCCLK_NowMs());
    // A negative result is neither counted nor reported; 0 records still counts as a fix sent.
    if (taken < 0) return;
    ++fixes_;
    if (sent_) sent_(&fix, taken);
}

void EngineLocationFeed::onCheck()
{
    // Only a result of 1 is a loss report; the listener then gets a null fix.
    if (LOCHOST_OnTime(&host_, LOCCLK_NowMs()) != 1) return;
    ++losses_;
    if (sent_) sent_(nullptr, 1);
}

}  // namespace navi::platform
