// A position source that drives a polyline: the host's drive simulator.
//
// The car sets off from the first vertex at start() and drives vertex to
// vertex at the speed in force on each segment, changing speed at once where
// a new speed takes over (no acceleration), and holding still at a vertex
// for each stop given there. A fix is taken every fix interval from start()
// on (1000 ms for 1 Hz, 200 ms for 5 Hz): the first at once, the last at the
// first tick at or after the arrival, which reports the car standing at the
// last vertex. Then the source ends.
//
// What a fix reports: the position on the polyline (moved by Gaussian noise
// when asked, seeded, the same on every run); speed in m/s (0 at a stop);
// course, the direction of the segment being driven, held at stops (a
// standing car keeps its heading; at the start it faces its first segment);
// altitude from the vertices' altitudes, interpolated along a segment, or
// one altitude throughout; the UTC time of the tick from a given start time
// (or the loop's clock at start()); and the satellite count, dilution and
// accuracy of the set-up. Ticks that fall inside a signal-loss span give no
// fix at all, as a receiver that has lost the sky calls nobody.
//
// Segments are short (road geometry): each is driven as a straight line at
// a constant course in a local plane, so its length and course are those of
// the local east/north offset of its ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/location/position_source.h"

namespace navi::platform {

struct SimPoint {
    double latitude;   // degrees, north positive
    double longitude;  // degrees, east positive
};

// The speed in force from a vertex on, until the next change: one change
// from vertex 0 drives the whole line at one speed, one change per vertex
// gives a speed per segment.
struct SimSpeed {
    std::size_t fromVertex;
    double kmh;  // above 0
};

// The car stands at a vertex for a while (several at one vertex add up).
struct SimStop {
    std::size_t vertex;
    int64_t durationMs;  // above 0
};

// No fixes from startMs after the drive's start for durationMs.
struct SimSignalLoss {
    int64_t startMs;
    int64_t durationMs;
};

struct SimDrive {
    std::vector<SimPoint> points;     // at least one
    std::vector<SimSpeed> speeds;     // rising vertices, the first at 0; needed with two points or more
    std::vector<SimStop> stops;
    std::vector<SimSignalLoss> signalLoss;
    std::vector<double> altitudes;    // metres per vertex, or empty: altitudeM throughout
    double altitudeM = 0.0;
    int64_t fixIntervalMs = 1000;     // at least 1
    double noiseSigmaM = 0.0;         // standard deviation east and north, each, metres
    uint64_t noiseSeed = 1;
    bool hasStartUtc = false;         // else the loop's clock at start()
    UtcTime startUtc{};
    int satellites = 10;
    double hdop = 0.9;
    double horizontalAccuracyM = 5.0;
};

class SimSource : public PositionSource {
public:
    explicit SimSource(RunLoop &loop);

    // Takes a drive (a running source stops first). BadConfig, with the
    // reason in lastError(), for a drive that cannot be driven: no points,
    // a position out of range, speeds missing, not rising from vertex 0 or
    // not above 0, a stop or altitude list that does not fit the points, a
    // negative or non-finite duration, interval or noise, or a start time
    // that is not a date.
    SourceResult setDrive(const SimDrive &drive);

    // From the start to the arrival at the last vertex, stops included.
    double durationMs() const { return totalMs_; }

    // The fix the receiver makes at t ms after the start, without noise
    // (clockMs 0; UTC counted from the drive's start time, or from 0 when
    // the drive takes the loop's clock).
    LocationFix fixAt(double t) const;

    // BadConfig when no drive is set.
    SourceResult start() override;

private:
    // One stretch of the drive: driving segment `index` (from vertex index to
    // index + 1), or standing at vertex `index`.
    struct Phase {
        double startMs;
        double endMs;
        bool moving;
        std::size_t index;
        double course;       // held while standing
        bool courseValid;
    };

    void onDue() override;
    bool inSignalLoss(int64_t t) const;
    // One standard normal sample (Box-Muller over the seeded generator, so
    // the sequence is the same with any standard library).
    double gaussian();

    SimDrive drive_;
    bool ready_ = false;
    std::vector<Phase> phases_;
    std::vector<double> segmentSpeedMps_;
    double totalMs_ = 0.0;
    int64_t lastTick_ = 0;
    int64_t tick_ = 0;
    int64_t startMs_ = 0;
    int64_t startUtcMs_ = 0;
    std::mt19937_64 rng_;
    bool haveSpare_ = false;
    double spare_ = 0.0;
};

}  // namespace navi::platform
