// The road network in OSM XML, for planners that read that form (the route
// planning benchmarks compare with them on the same roads).
//
// What is written, from the network the city builder reads (readGeoJson):
//   ways   every road of the drivable table that is open to cars (the
//          road-code header's travel direction is not closed): roads no car
//          drives and drivable kinds closed by access, motor_vehicle or
//          construction are left out, as the route network leaves them out;
//          the way keeps the source way id (a fresh id above every source id
//          when the source gives none or the id was used before, as by the
//          parts of a multi-line)
//   nodes  one node per distinct point of the written ways (exact
//          coordinates, ten-millionths of a degree, written with 7
//          decimals), numbered from 1 in the order the ways first use them
//   tags   highway: the row of the table (a way tagged against its drawing
//          is written in its driving order, which the builder keeps);
//          oneway: yes for a road open along its points only, -1 against
//          them only, no for both ways (always written, so that no reader's
//          defaults decide); junction=roundabout for roundabout roads;
//          maxspeed: the speed in km/h the route network takes (the
//          source's maxspeed, else the kind's default); name and ref when
//          the road has them
// Values are XML-escaped; control characters become spaces and bytes that
// are not UTF-8 become '?'.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "tools/citybuild/citybuild.h"

namespace navi::citybuild {

struct OsmXmlSummary {
    size_t ways = 0;    // roads written
    size_t nodes = 0;   // distinct points of the written roads
    size_t closed = 0;  // roads of the drivable table closed to cars, left out
    size_t drawn = 0;   // roads no car drives, left out
};

// Text as an XML attribute value (without the quotes).
std::string xmlEscape(std::string_view text);
// Writes the OSM XML document of the network's drivable roads.
void writeOsmXml(const Network &network, std::ostream &out, OsmXmlSummary &summary);
// The same into a file (written whole or not at all); false with a message
// when the file cannot be written.
bool writeOsmXmlFile(const Network &network, const std::string &path, OsmXmlSummary &summary, std::string *error);
// "citybuild: OUT: 5429 ways, 27524 nodes (120 closed roads and 6500 roads no car drives left out)"
std::string osmXmlLine(const std::string &path, const OsmXmlSummary &summary);

}  // namespace navi::citybuild
