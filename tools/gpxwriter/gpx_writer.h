// Writer of GPX 1.1 track files: the fixtures of the GPX position source and
// recorded drives for navi-demo are written here, never fetched.
//
// One trk; a point that starts a new segment opens a new trkseg. Times are
// written as UTC with milliseconds when they have any. Speed and course go
// into the point's extensions in a namespace of our own, or, when asked, as
// plain speed/course children of the trkpt (the older habit some files keep).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace navi::tools {

struct GpxTrackPoint {
    double lat = 0.0;  // degrees, north positive
    double lon = 0.0;  // degrees, east positive
    bool hasEle = false;
    double ele = 0.0;  // metres
    bool hasTime = false;
    int64_t timeMs = 0;  // milliseconds since 1970-01-01 UTC
    bool hasSpeed = false;
    double speed = 0.0;  // m/s
    bool hasCourse = false;
    double course = 0.0;  // degrees
    int sat = -1;         // written when 0 or more
    double hdop = -1.0;   // written when 0 or more
    std::string fix;      // written when not empty: none, 2d, 3d, dgps, pps
    bool newSegment = false;  // starts a new trkseg (the first point always does)
};

struct GpxWriteOptions {
    bool motionAsChildren = false;  // speed/course as trkpt children, not extensions
    std::string trackName = "drive";
};

// The whole file as text.
std::string gpxText(const std::vector<GpxTrackPoint> &points, const GpxWriteOptions &options = {});

// Writes gpxText to path; false when the file cannot be written.
bool writeGpxFile(const std::string &path, const std::vector<GpxTrackPoint> &points,
                  const GpxWriteOptions &options = {});

// "YYYY-MM-DDThh:mm:ss[.mmm]Z" of milliseconds since the epoch (from 1970 on).
std::string gpxTimeText(int64_t timeMs);

}  // namespace navi::tools
