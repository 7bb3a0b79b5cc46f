// The route planning benchmark's peer: the routino library on a database
// built beforehand by its planetsplitter from the OSM XML of the same roads.
// Kept behind this small interface so that only routino_peer.cpp sees the
// library's header.
#pragma once

#include <memory>
#include <string>

namespace navi::bench {

class RoutinoPeer {
public:
    // Loads the database dir/prefix-*.mem, the profiles and translations
    // files and validates the motorcar profile against the database (all
    // outside any timing); nullptr with error set when routino refuses one.
    static std::unique_ptr<RoutinoPeer> Open(const std::string &dir, const std::string &prefix,
                                             const std::string &profilesXml, const std::string &translationsXml,
                                             std::string *error);
    ~RoutinoPeer();
    // Plans one route between two points (degrees): the two waypoints found
    // (Routino_FindWaypoint) and the route calculated (Routino_CalculateRoute,
    // shortest or quickest, handed out as the list of every point with its
    // distance, then freed; the list form with the junctions only crashes
    // the library on this data). The length in metres when planned, -1 when
    // a waypoint or the route is not found.
    double Plan(double lon1, double lat1, double lon2, double lat2, bool quickest);
    // The quickest route with routino's turn-by-turn text list
    // (ROUTINO_ROUTE_LIST_HTML, one entry per junction): the number of
    // entries, -1 when no route is found.
    int TurnList(double lon1, double lat1, double lon2, double lat2);
    // The same route without any list output: 0, or -1 when not found.
    int Bare(double lon1, double lat1, double lon2, double lat2);

private:
    struct Impl;
    explicit RoutinoPeer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace navi::bench
