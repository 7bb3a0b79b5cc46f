// A synthetic road network for the map-matching scenarios: streets laid out
// on a local metric frame beside the sample city, written as GeoJSON with
// OpenStreetMap tagging and built into a complete map database (with its
// route network) by the project's city builder, once per test binary, in a
// temporary folder that is removed when the program ends.
//
// Every feature lies at a place the tests know in metres east and north of
// the origin, so that expectations come from this geometry rather than from
// the code under test. East-west roads lie on one latitude each, so that
// distances across them are exact in the kernel's distance model.
//
//   grid         6 x 6 two-way residential streets, 180 m blocks, x and y in
//                0 .. 900; street y = 360 is one-way eastwards, street
//                x = 540 one-way northwards
//   long road    a straight two-way primary road at y = -400 from x = -500
//                to 3500, joined to the grid's corner (0, 0) by a street
//                along x = 0; nothing else lies within 300 m north of it
//                between x = 1000 and 3000 (room to drive off the road)
//   bend road    on from the long road's east end, turning 80 degrees left
//                (a bearing of 10 degrees), 300 m
//   tunnel       a two-way secondary road at y = -1000: approach from x = 0
//                to 600, tunnel (tunnel=yes, layer -1) from 600 to 1200,
//                approach from 1200 to 1800; reached from the long road by a
//                street along x = 0
//   roundabout   centre (1300, 540), radius 30 m, anticlockwise, four arms:
//                west to the grid's street y = 540, east to x = 1700, north
//                to y = 900, south to y = 200
//   side road    a two-way secondary road at y = 1300 (x from -300 to 1200)
//                with a residential side road 20 m south of it (y = 1280)
//                from x = 200 to 700, joined to it at x = 150 and 750;
//                the grid's street x = 0 runs on north to it
//   parallels    a two-way secondary road at y = 2000 (x from -300 to 1500,
//                reached from the side road by a street along x = 0) with
//                separate two-way residential roads from x = 300 to 900 at
//                12, 25 and 33 m south (right of a car driving east), 8 m
//                north (left) and 41 m north (beyond the 40 m reach of the
//                parallel-road search)
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

namespace navi::loctest::synth {

// ---- The local frame ----------------------------------------------------------------------

// The origin of the frame (WGS-84 degrees): west of the sample city, inside
// one map mesh of the most detailed level with the whole network.
inline constexpr double kOriginLon = 11.51;
inline constexpr double kOriginLat = 57.68;
// The sphere of the positioning kernel's distances (metres).
inline constexpr double kEarthRadius = 6371000.0;
inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kMetresPerDegreeLat = kEarthRadius * kPi / 180.0;

inline double metresPerDegreeLon() { return kMetresPerDegreeLat * std::cos(kOriginLat * kPi / 180.0); }

// Degrees of a local point.
inline double lonOf(double east) { return kOriginLon + east / metresPerDegreeLon(); }
inline double latOf(double north) { return kOriginLat + north / kMetresPerDegreeLat; }
// Kernel units (millionths of a degree) of a local point.
inline int32_t unitsX(double east) { return static_cast<int32_t>(std::lround(lonOf(east) * 1e6)); }
inline int32_t unitsY(double north) { return static_cast<int32_t>(std::lround(latOf(north) * 1e6)); }
// The local point of kernel units.
inline double eastOf(int32_t x) { return (x * 1e-6 - kOriginLon) * metresPerDegreeLon(); }
inline double northOf(int32_t y) { return (y * 1e-6 - kOriginLat) * kMetresPerDegreeLat; }

// ---- Where things are (metres) ------------------------------------------------------------

inline constexpr double kGridBlock = 180.0;
inline constexpr int kGridLines = 6;
inline constexpr double kGridOneWayEastY = 360.0;
inline constexpr double kGridOneWayNorthX = 540.0;

inline constexpr double kLongY = -400.0;
inline constexpr double kLongWestX = -500.0;
inline constexpr double kLongEastX = 3500.0;
// Free ground north of the long road between these x.
inline constexpr double kOpenFromX = 1000.0;
inline constexpr double kOpenToX = 3000.0;

// The bend road leaves the long road's east end at this bearing (degrees
// clockwise from north): 80 degrees left of the long road's east.
inline constexpr double kBendBearing = 10.0;
inline constexpr double kBendLength = 300.0;

inline constexpr double kTunnelY = -1000.0;
inline constexpr double kTunnelApproachX = 0.0;
inline constexpr double kTunnelWestX = 600.0;
inline constexpr double kTunnelEastX = 1200.0;
inline constexpr double kTunnelExitEndX = 1800.0;

inline constexpr double kRoundaboutX = 1300.0;
inline constexpr double kRoundaboutY = 540.0;
inline constexpr double kRoundaboutRadius = 30.0;

inline constexpr double kSideMainY = 1300.0;
inline constexpr double kSideMainWestX = -300.0;
inline constexpr double kSideMainEastX = 1200.0;
inline constexpr double kSideLaneY = 1280.0;
inline constexpr double kSideLaneFromX = 200.0;
inline constexpr double kSideLaneToX = 700.0;
inline constexpr double kSideJoinWestX = 150.0;
inline constexpr double kSideJoinEastX = 750.0;

inline constexpr double kParMainY = 2000.0;
inline constexpr double kParMainWestX = -300.0;
inline constexpr double kParMainEastX = 1500.0;
inline constexpr double kParFromX = 300.0;
inline constexpr double kParToX = 900.0;
// Offsets of the parallel roads from the main road (north positive).
inline constexpr double kParOffsets[] = {-12.0, -25.0, -33.0, 8.0, 41.0};

// ---- The database -------------------------------------------------------------------------

struct SyntheticNet {
    std::string dataDir;  // the map data folder (ends with '/'); empty when the build failed
    std::string geojson;  // the source written
    std::string error;    // why the build failed
    size_t roads = 0;     // source roads kept by the builder
    size_t pieces = 0;    // road pieces of the most detailed level
};

// The network, built on first use.
const SyntheticNet &syntheticNet();

// The GeoJSON text of the network (what syntheticNet() builds from).
std::string syntheticNetGeoJson();

// Opens the engine's data layer (2D map and route network, as the
// positioning kernel's road data reads them) on the network; false with a
// message when the network could not be built or the layer not opened.
bool openSyntheticNet(std::string *error);
void closeSyntheticNet();

}  // namespace navi::loctest::synth
