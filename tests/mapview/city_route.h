// The guided route of the sample-city route suites: a session set up with
// the car at the route's start, the route planned and guided through the
// public API, and the geometry the suites measure frames with.
#ifndef NAVI_TESTS_MAPVIEW_CITY_ROUTE_H
#define NAVI_TESTS_MAPVIEW_CITY_ROUTE_H

#include <cstdint>
#include <string>
#include <vector>

#include "tests/tools/city_frames.h"

namespace city_route {

using Shapes = std::vector<std::vector<tagGPOINT>>;

constexpr int32_t kWidth = 800;
constexpr int32_t kHeight = 480;
// Across the centre to the east roundabout and the ramp (west Gothenburg).
constexpr int32_t kFromX = 11950000;
constexpr int32_t kFromY = 57700000;
constexpr int32_t kToX = 11965000;
constexpr int32_t kToY = 57705000;
// Metres per millionth of a degree northwards.
constexpr double kMetresPerUnit = 0.111195;

// Settings of a session of kWidth x kHeight with the car at the route's
// start and the planner's answer caught; the main run loop is reset to
// virtual time on this thread.
city_frames::fw::StartSettings RouteStart(city_frames::fw::Backend backend);

// Plans the route in an open session and starts guidance on it; the guide
// route's road shapes (map units, one per road) go to *route. Fails when
// guidance does not show the route on the map.
bool PlanAndGuide(Shapes *route, std::string *why);

// Starts the demo drive at 60 km/h and runs the virtual clock until guidance
// holds an open junction zoom (*seen true) or three minutes of driving have
// passed (*seen false); false when the drive does not start.
bool DriveToFirstZoom(bool *seen, std::string *why);

// Distance of (px, py) to the segment a-b.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by);

// Distance in pixels of (x, y) of a north-up frame to the nearest shape.
double DistanceTo(const city_frames::Frame &f, const Shapes &shapes, double x, double y);

// Metres from a ground point to the nearest shape.
double MetresTo(const Shapes &shapes, const tagGCOORD &p);

// Reads the session's frame and places its edges on the ground through the
// view's own screen-to-map conversion.
bool ReadFrame(city_frames::fw::Session &session, void *view, city_frames::Frame *f, std::string *why);

}  // namespace city_route

#endif
