// Position sources: the host's stand-in for the phone's location service.
//
// A source delivers fixes to its listener as callbacks on a run loop, the way
// the phone's location service calls the application back on its main run
// loop. Every delivery is a timer of that loop, so on a virtual clock a test
// sees the fixes at exact, repeatable times, and on the real clock they come
// at wall-clock pace. Sources in this folder:
//
//   GpxSource  (gpx_source.h)  replays a recorded track from a GPX 1.1 file;
//   SimSource  (sim_source.h)  drives a polyline at given speeds.
//
// The application's location handler turns each fix into the engine's
// location records; the fix carries everything those records need (position,
// course, speed, altitude, date and time, status, satellites, dilution).
//
// All calls (start, stop, listener changes) are made on the loop's thread;
// listeners are called there too and may stop or restart the source.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/runloop/runloop.h"

namespace navi::platform {

// A UTC date and time; the year in full (2026), month 1-12, day 1-31,
// hour 0-23, minute 0-59, second 0-59, millisecond 0-999.
struct UtcTime {
    int year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
    int millisecond;
};

// One position fix as the platform delivers it.
struct LocationFix {
    bool valid;               // the receiver has a position fix
    double latitude;          // degrees WGS-84, north positive (-90..90)
    double longitude;         // degrees WGS-84, east positive (-180..180)
    bool altitudeValid;
    double altitude;          // metres above sea level
    bool speedValid;
    double speed;             // metres per second over ground
    bool courseValid;         // false when the direction of travel is unknown
    double course;            // degrees from true north, clockwise, 0 <= course < 360
    double hdop;              // horizontal dilution of precision; 0 when unknown
    double horizontalAccuracy;  // metres; 0 when unknown
    int satellites;           // satellites used in the fix; 0 when unknown
    UtcTime utc;              // time of the fix
    int64_t clockMs;          // the run loop's clock when the fix was delivered
};

// Kilometres per hour in one metre per second.
constexpr double kKmhPerMps = 3.6;

inline double LocationFix_speedKmh(const LocationFix &fix) { return fix.speed * kKmhPerMps; }

// Results of loading and starting a source.
enum class SourceResult : int {
    Ok = 0,
    FileError = 1,   // the file cannot be opened or read
    ParseError = 2,  // not well-formed, or a value out of range
    NoPoints = 3,    // nothing to deliver
    BadTime = 4,     // times missing on some points only, or going backwards
    BadConfig = 5,   // a simulator set-up that cannot be driven
};

// Milliseconds since 1970-01-01 00:00:00 UTC of a date and time (proleptic
// Gregorian calendar), and back. utcFromEpochMs handles negative values.
int64_t epochMsFromUtc(const UtcTime &utc);
UtcTime utcFromEpochMs(int64_t ms);

// True when every field of utc lies in its range (the day within its month,
// leap years included; years 1-9999).
bool utcIsValid(const UtcTime &utc);

// What every source shares: the loop it delivers on, the listener,
// running state and the end notice.
class PositionSource {
public:
    using Listener = std::function<void(const LocationFix &)>;
    using EndListener = std::function<void()>;

    explicit PositionSource(RunLoop &loop);
    virtual ~PositionSource();
    PositionSource(const PositionSource &) = delete;
    PositionSource &operator=(const PositionSource &) = delete;

    // Called with every fix delivered from now on.
    void setListener(Listener listener);
    // Called once when the source has delivered everything it has (not when
    // it is stopped).
    void setEndListener(EndListener listener);

    // Starts delivering from the beginning (a running source starts over).
    // The first fix comes as a timer due at once; nothing is delivered inside
    // start() itself.
    virtual SourceResult start() = 0;
    // Stops delivering; no fix arrives after stop() returns. Safe to call
    // when stopped, and from a listener.
    void stop();
    bool running() const { return running_; }

    // A line saying what went wrong with the last failed call; empty after
    // one that succeeded.
    const std::string &lastError() const { return error_; }

protected:
    // Arms the one pending delivery of the source: onDue() runs when the
    // loop's clock reaches dueMs (at once when it has passed).
    void scheduleAt(int64_t dueMs);
    // The pending delivery fell due: deliver and arm the next one or finish().
    virtual void onDue() = 0;
    // Marks the source running from its beginning (a new run).
    void begin();
    // Hands fix to the listener (stamped with the loop's clock). False when
    // the listener stopped or restarted the source: the caller then leaves
    // the source as the listener left it.
    bool deliver(LocationFix fix);
    // Nothing more to deliver: the source stops and the end listener runs.
    void finish();
    SourceResult fail(SourceResult result, std::string message);
    SourceResult succeed();

    RunLoop &loop_;

private:
    Listener listener_;
    EndListener endListener_;
    RunLoop::TimerId timer_ = 0;
    bool running_ = false;
    // Counts starts and stops, so that a delivery can tell whether its
    // listener ended the run it belongs to.
    uint64_t run_ = 0;
    std::string error_;
};

}  // namespace navi::platform
