// Small-distance geometry the position sources share internally: offsets
// between nearby points on a sphere, and moving a point by an offset.
//
// The sources only ever relate points a few kilometres apart at most (two
// track points, the ends of one polyline segment), so a local plane at the
// mean latitude of the two points is accurate to well below a centimetre per
// kilometre, and it gives a constant course along a segment (east stays 90).
#pragma once

namespace navi::platform::geo {

// Mean radius of the Earth (IUGG), metres.
constexpr double kEarthRadiusM = 6371008.8;

struct Offset {
    double east;   // metres
    double north;  // metres
};

// The offset from (lat1, lon1) to (lat2, lon2), degrees; the longitude
// difference is taken the short way round (across the antimeridian if so).
Offset offsetBetween(double lat1, double lon1, double lat2, double lon2);

double lengthOf(const Offset &o);

// Degrees from north, clockwise, in [0, 360); only meaningful when the
// offset is not zero.
double courseOf(const Offset &o);

// (lat, lon) moved by east and north metres; the longitude is wrapped into
// [-180, 180] and the latitude held within [-90, 90].
void moveBy(double &lat, double &lon, double east, double north);

// Longitude wrapped into (-180, 180].
double wrapLongitude(double lon);

}  // namespace navi::platform::geo
