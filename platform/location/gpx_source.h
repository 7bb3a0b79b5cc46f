// A position source that replays a recorded track from a GPX 1.1 file.
//
// Every trkpt of every trk/trkseg, in document order, becomes one fix. A
// point gives lat and lon (attributes, degrees) and may give ele (metres),
// time (ISO 8601, UTC or with an offset), sat, hdop and fix ("none" makes a
// fix without position lock). Speed (m/s) and course (degrees) are read
// where a file carries them: as speed/course children of the trkpt (the
// older GPX habit) or as elements of those names at any depth of its
// extensions, in whatever namespace.
//
// Timing: when every point has a time, the points are delivered at their
// times relative to the first point (the first at once after start()); times
// must not go backwards. When no point has a time, the points come one per
// untimed interval and carry the loop's clock as their UTC time. A track
// with times on some points only is refused (BadTime).
//
// Speed and course the file does not give are worked out from the point and
// its predecessor in the same track segment (the first point of a segment
// uses its successor instead): speed is distance over elapsed time (unknown
// on an untimed track or when the two times are equal); course is the
// direction from the earlier point to the later one. Between two points at
// the same place the course of the previous fix is held.
//
// libxml2 reads the file without network access or entity expansion; a file
// that is not well-formed, or a value that does not parse or is out of range,
// refuses the whole file (ParseError) and leaves no track loaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/location/position_source.h"

namespace navi::platform {

class GpxSource : public PositionSource {
public:
    // Pace of a track whose points carry no time, by default.
    static constexpr int64_t kDefaultUntimedIntervalMs = 1000;

    explicit GpxSource(RunLoop &loop);

    // Loads a track, replacing the loaded one (a running source stops first).
    // Ok, FileError, ParseError, NoPoints (no trkpt) or BadTime.
    SourceResult loadFile(const std::string &path);
    SourceResult loadMemory(const char *data, std::size_t size);

    // Interval between the points of an untimed track (at least 1 ms).
    void setUntimedIntervalMs(int64_t ms);

    // The loaded track: one fix per point (clockMs 0, and on an untimed
    // track the UTC time 0 until it is delivered), and when each is due,
    // in ms after start().
    const std::vector<LocationFix> &fixes() const { return fixes_; }
    const std::vector<int64_t> &dueOffsetsMs() const { return offsetsMs_; }
    bool timed() const { return timed_; }

    // NoPoints when no track is loaded.
    SourceResult start() override;

private:
    void onDue() override;
    // Sets the offsets of an untimed track from the interval.
    void paceUntimed();

    std::vector<LocationFix> fixes_;
    std::vector<int64_t> offsetsMs_;
    bool timed_ = false;
    int64_t untimedIntervalMs_ = kDefaultUntimedIntervalMs;
    std::size_t next_ = 0;
    int64_t startMs_ = 0;
};

}  // namespace navi::platform
