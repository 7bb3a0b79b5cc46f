// The drive simulator: turns a polyline with speeds and stops into a timeline
// of driving and standing phases once, then samples it on every tick of the
// run loop (see sim_source.h).
#include "platform/location/sim_source.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "platform/location/source_geo.h"

namespace navi::platform {

namespace {

constexpr double kTwoPi = 6.28318530717958647692;

// Longest drive, stop or fix interval (about 35 years): keeps every tick time
// and tick count well inside 64 bits.
constexpr double kMaxDriveMs = 1099511627776.0;

bool finiteNonNegative(double v) { return std::isfinite(v) && v >= 0.0; }

}  // namespace

SimSource::SimSource(RunLoop &loop) : PositionSource(loop) {}

SourceResult SimSource::setDrive(const SimDrive &drive) {
    stop();
    // Stays false until the whole drive is accepted, so a refused one leaves nothing that start()
    // would play.
    ready_ = false;
    phases_.clear();
    segmentSpeedMps_.clear();
    totalMs_ = 0.0;

    const std::size_t n = drive.points.size();
    if (n == 0) return fail(SourceResult::BadConfig, "a drive needs a point");
    for (const SimPoint &p : drive.points) {
        // Written as a negated range so that NaN, for which each comparison is false, is refused
        // too.
        if (!(p.latitude >= -90.0 && p.latitude <= 90.0 && p.longitude >= -180.0 && p.longitude <= 180.0))
            return fail(SourceResult::BadConfig, "a point is out of range");
    }
    if (n >= 2 && (drive.speeds.empty() || drive.speeds.front().fromVertex != 0))
        return fail(SourceResult::BadConfig, "the speeds must start at vertex 0");
    for (std::size_t i = 0; i < drive.speeds.size(); ++i) {
        const SimSpeed &s = drive.speeds[i];
        if (!(std::isfinite(s.kmh) && s.kmh > 0.0)) return fail(SourceResult::BadConfig, "a speed is not above 0");
        // A speed belongs to the segment that begins at its vertex, so n - 2 is the highest vertex
        // allowed and a single point takes no speeds.
        if (s.fromVertex + 1 >= n) return fail(SourceResult::BadConfig, "a speed starts at or past the last vertex");
        if (i > 0 && s.fromVertex <= drive.speeds[i - 1].fromVertex)
            return fail(SourceResult::BadConfig, "the speeds' vertices do not rise");
    }
    for (const SimStop &s : drive.stops) {
        if (s.vertex >= n || s.durationMs <= 0 || static_cast<double>(s.durationMs) > kMaxDriveMs)
            return fail(SourceResult::BadConfig, "a stop does not fit the points");
    }
    for (const SimSignalLoss &g : drive.signalLoss) {
        if (g.startMs < 0 || g.durationMs < 0) return fail(SourceResult::BadConfig, "a signal loss is negative");
    }
    if (!drive.altitudes.empty() && drive.altitudes.size() != n)
        return fail(SourceResult::BadConfig, "the altitudes do not fit the points");
    if (drive.fixIntervalMs < 1 || static_cast<double>(drive.fixIntervalMs) > kMaxDriveMs)
        return fail(SourceResult::BadConfig, "the fix interval is out of range");
    if (!finiteNonNegative(drive.noiseSigmaM) || !finiteNonNegative(drive.hdop) ||
        !finiteNonNegative(drive.horizontalAccuracyM) || drive.satellites < 0)
        return fail(SourceResult::BadConfig, "noise, dilution, accuracy or satellites out of range");
    if (drive.hasStartUtc && !utcIsValid(drive.startUtc))
        return fail(SourceResult::BadConfig, "the start time is not a date");

    // Several stops at one vertex add up to one standing phase: 10 s and 5 s give 15 s.
    std::vector<double> standMs(n, 0.0);
    for (const SimStop &s : drive.stops) standMs[s.vertex] += static_cast<double>(s.durationMs);

    segmentSpeedMps_.assign(n > 0 ? n - 1 : 0, 0.0);
    for (std::size_t i = 0; i < drive.speeds.size(); ++i) {
        // A speed holds until the next one's vertex: with 5 points and speeds at vertices 0 and 2,
        // segments 0 and 1 get the first, 2 and 3 the second.
        const std::size_t end = i + 1 < drive.speeds.size() ? drive.speeds[i + 1].fromVertex : n - 1;
        for (std::size_t seg = drive.speeds[i].fromVertex; seg < end; ++seg)
            segmentSpeedMps_[seg] = drive.speeds[i].kmh / kKmhPerMps;
    }

    // The timeline. Standing phases take the course of the segment driven
    // last, or of the first segment with a length when nothing was driven yet.
    double firstCourse = 0.0;
    bool anyCourse = false;
    for (std::size_t seg = 0; seg + 1 < n && !anyCourse; ++seg) {
        const auto &a = drive.points[seg];
        const auto &b = drive.points[seg + 1];
        const geo::Offset o = geo::offsetBetween(a.latitude, a.longitude, b.latitude, b.longitude);
        if (geo::lengthOf(o) > 0.0) {
            firstCourse = geo::courseOf(o);
            anyCourse = true;
        }
    }
    double course = firstCourse;
    double t = 0.0;
    // At each vertex the car stands first and then drives the segment that leaves it. Phases join
    // without gaps or overlap, which the search in fixAt() relies on.
    for (std::size_t v = 0; v < n; ++v) {
        if (standMs[v] > 0.0) {
            phases_.push_back(Phase{t, t + standMs[v], false, v, course, anyCourse});
            t += standMs[v];
        }
        if (v + 1 == n) break;
        const auto &a = drive.points[v];
        const auto &b = drive.points[v + 1];
        const geo::Offset o = geo::offsetBetween(a.latitude, a.longitude, b.latitude, b.longitude);
        const double length = geo::lengthOf(o);
        if (length <= 0.0) continue;  // a repeated vertex takes no time
        course = geo::courseOf(o);
        // Whole microseconds, so that a drive meant to take whole seconds
        // does, and its arrival and stops fall on the ticks they should.
        const double ms = std::max(1e-3, std::round(length / segmentSpeedMps_[v] * 1e6) / 1e3);
        // ms is at least 0.001, so that fixAt() has a duration to divide by; 100 m at 36 km/h
        // gives 10000.
        phases_.push_back(Phase{t, t + ms, true, v, course, true});
        t += ms;
    }
    // Checked on the sum, since segments and stops that are acceptable one by one can add up to
    // too much; the negated test also catches NaN.
    if (!(t <= kMaxDriveMs)) {
        phases_.clear();
        return fail(SourceResult::BadConfig, "the drive takes too long");
    }
    // After the arrival the car stands at the last vertex.
    phases_.push_back(Phase{t, std::numeric_limits<double>::infinity(), false, n - 1, course, anyCourse});

    drive_ = drive;
    totalMs_ = t;
    // Rounded up so that the last tick falls at or after the arrival: 2500 ms at a 1000 ms
    // interval gives tick 3, and a single point without stops gives tick 0.
    lastTick_ = static_cast<int64_t>(std::ceil(t / static_cast<double>(drive.fixIntervalMs)));
    ready_ = true;
    return succeed();
}

// Reads the timeline without noise, signal loss or a change of state, so times can be asked for in
// any order. With no drive set the fix stays zeroed and not valid.
LocationFix SimSource::fixAt(double t) const {
    LocationFix fix{};
    if (!ready_) return fix;
    t = std::max(0.0, t);
    // The phases are few (two per vertex at most): a binary search by end.
    const auto it = std::upper_bound(phases_.begin(), phases_.end(), t,
                                     [](double value, const Phase &p) { return value < p.endMs; });
    // The search takes the first phase that ends after t, so a time on a boundary belongs to the
    // later phase; the endless last phase covers times past the arrival.
    const Phase &ph = it == phases_.end() ? phases_.back() : *it;

    const auto altitudeAt = [this](std::size_t v) {
        return drive_.altitudes.empty() ? drive_.altitudeM : drive_.altitudes[v];
    };
    fix.valid = true;
    fix.altitudeValid = true;
    fix.speedValid = true;
    fix.course = ph.course;
    fix.courseValid = ph.courseValid;
    if (ph.moving) {
        const SimPoint &a = drive_.points[ph.index];
        const SimPoint &b = drive_.points[ph.index + 1];
        const double f = std::clamp((t - ph.startMs) / (ph.endMs - ph.startMs), 0.0, 1.0);
        fix.latitude = a.latitude + f * (b.latitude - a.latitude);
        // Interpolates along the short way round: halfway from 179.9 to -179.9 is 180, not 0.
        fix.longitude = geo::wrapLongitude(a.longitude + f * geo::wrapLongitude(b.longitude - a.longitude));
        fix.altitude = altitudeAt(ph.index) + f * (altitudeAt(ph.index + 1) - altitudeAt(ph.index));
        fix.speed = segmentSpeedMps_[ph.index];
    } else {
        fix.latitude = drive_.points[ph.index].latitude;
        fix.longitude = drive_.points[ph.index].longitude;
        fix.altitude = altitudeAt(ph.index);
        fix.speed = 0.0;
    }
    fix.satellites = drive_.satellites;
    fix.hdop = drive_.hdop;
    fix.horizontalAccuracy = drive_.horizontalAccuracyM;
    // Without a start date the time counts from 1970 here; onDue() puts its own time in its place.
    const int64_t utcStart = drive_.hasStartUtc ? epochMsFromUtc(drive_.startUtc) : 0;
    fix.utc = utcFromEpochMs(utcStart + static_cast<int64_t>(std::llround(t)));
    return fix;
}

SourceResult SimSource::start() {
    if (!ready_) return fail(SourceResult::BadConfig, "no drive is set");
    begin();
    startMs_ = loop_.nowMs();
    startUtcMs_ = drive_.hasStartUtc ? epochMsFromUtc(drive_.startUtc) : startMs_;
    tick_ = 0;
    // Reseeding and dropping the spare value make each run of a drive repeat the same noise; a
    // spare kept from the last run would shift the sequence.
    rng_.seed(drive_.noiseSeed);
    haveSpare_ = false;
    scheduleAt(startMs_);
    return succeed();
}

bool SimSource::inSignalLoss(int64_t t) const {
    return std::any_of(drive_.signalLoss.begin(), drive_.signalLoss.end(), [t](const SimSignalLoss &g) {
        // The end is outside the gap: start 5000 and duration 2000 cover 5000 to 6999. Subtracting
        // avoids the overflow that start plus duration could give.
        return t >= g.startMs && t - g.startMs < g.durationMs;
    });
}

// The Box-Muller method: two uniform values make two independent normal values with mean 0 and
// deviation 1. One is returned and the other kept for the next call, which then draws no random
// numbers.
double SimSource::gaussian() {
    if (haveSpare_) {
        haveSpare_ = false;
        return spare_;
    }
    // Two uniforms in (0, 1] and [0, 1) from 53 random bits each.
    const double u1 = (static_cast<double>(rng_() >> 11) + 1.0) * 0x1.0p-53;
    const double u2 = static_cast<double>(rng_() >> 11) * 0x1.0p-53;
    const double r = std::sqrt(-2.0 * std::log(u1));
    spare_ = r * std::sin(kTwoPi * u2);
    haveSpare_ = true;
    return r * std::cos(kTwoPi * u2);
}

void SimSource::onDue() {
    const int64_t t = tick_ * drive_.fixIntervalMs;
    const bool last = tick_ >= lastTick_;
    ++tick_;
    // Armed before the delivery, so a stop() from the listener cancels it and a restart replaces
    // it. Counting from startMs_ keeps late ticks from adding up.
    if (!last) scheduleAt(startMs_ + tick_ * drive_.fixIntervalMs);
    // Stays true when a signal loss swallows the tick, so a loss over the last tick still ends the
    // run.
    bool still = true;
    if (!inSignalLoss(t)) {
        // The last tick reports the arrival even when it falls on the
        // arrival itself.
        LocationFix fix = fixAt(last ? std::max(static_cast<double>(t), totalMs_) : static_cast<double>(t));
        fix.utc = utcFromEpochMs(startUtcMs_ + t);
        if (drive_.noiseSigmaM > 0.0) {
            const double east = gaussian() * drive_.noiseSigmaM;
            const double north = gaussian() * drive_.noiseSigmaM;
            geo::moveBy(fix.latitude, fix.longitude, east, north);
        }
        still = deliver(fix);
    }
    if (last && still) finish();
}

}  // namespace navi::platform
