// Feeding the engine's positioning from a position source.
//
// Each fix a source delivers becomes a fix of the engine's host adapter
// (Engine/location/loc_host.h), which turns it into the engine's location
// records and hands them to the location queue (VMBL_SetLocData, or the sink
// given). A fix without a position sends nothing: the adapter's own clock
// reports the loss of the fix once GLOCHOST_FIX_TIMEOUT_MS pass without one,
// for which the feed asks it once a second on the loop.
//
// Record times are the engine clock (locclock.h), which reads the main run
// loop's clock: feed sources that deliver on RunLoop::main().
#pragma once

#include <cstdint>
#include <functional>

#include "Engine/location/loc_host.h"
#include "platform/location/position_source.h"

namespace navi::platform {

// The adapter's fix of a platform fix. False, out untouched, when the fix
// has no usable position (not valid, or a coordinate that is not a finite
// number within -90..90 / -180..180). Speed goes from m/s to km/h; a field
// the fix marks unknown goes as 0 (the course as "not valid").
bool hostFixFromLocationFix(const LocationFix &fix, tagGLOCHOSTFIX *out);

// Connects one source to one host adapter while started. The feed takes the
// source's listener; the caller hears of what went out through onSent.
class EngineLocationFeed {
public:
    // After records went to the sink: the fix that gave them (null for the
    // loss report) and the number of records the sink took.
    using SentListener = std::function<void(const LocationFix *fix, int32_t records)>;

    // Period of the adapter's clock check.
    static constexpr int64_t kCheckPeriodMs = 1000;

    EngineLocationFeed(RunLoop &loop, PositionSource &source, GLOCHOST_SINK sink = nullptr);
    ~EngineLocationFeed();
    EngineLocationFeed(const EngineLocationFeed &) = delete;
    EngineLocationFeed &operator=(const EngineLocationFeed &) = delete;

    void setSentListener(SentListener listener) { sent_ = std::move(listener); }

    // Starts the adapter at the engine clock's now, then the source; the
    // source's result.
    SourceResult start();
    // Stops the source and the clock check.
    void stop();

    int64_t fixesSent() const { return fixes_; }
    int64_t lossReports() const { return losses_; }

private:
    void onFix(const LocationFix &fix);
    void onCheck();

    RunLoop &loop_;
    PositionSource &source_;
    GLOCHOST_SINK sink_;
    tagGLOCHOST host_{};
    RunLoop::TimerId check_ = 0;
    SentListener sent_;
    int64_t fixes_ = 0;
    int64_t losses_ = 0;
};

}  // namespace navi::platform
