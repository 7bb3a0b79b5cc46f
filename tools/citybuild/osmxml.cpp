/*
 * Turns a road network into OSM XML, keeping the open roads of car use that have at least two
 * points. One pass picks the ways, a second numbers their distinct coordinates as nodes, and then
 * bounds, nodes and ways are written in that order, so each way refers to nodes already in the
 * file. Roads that meet on exactly the same coordinate share a node, which is what joins them in
 * the output. The file variant writes beside the target and renames at the end.
 */
#include "tools/citybuild/osmxml.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace navi::citybuild {
namespace {

namespace rc = roadcodes;

// Packs x into the high and y into the low 32 bits. Going through uint32_t keeps a negative y from
// sign-extending over x: x = 1, y = -1 gives 0x00000001FFFFFFFF.
uint64_t pointKey(const Fine &p)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(p.x)) << 32) | static_cast<uint32_t>(p.y);
}

// Ten-millionths of a degree as a decimal with 7 places, from the integer.
std::string degrees(int32_t fine)
{
    const int64_t v = fine;
    // The sign is printed apart from the digits because the whole part may be 0: -5000000 becomes
    // "-0.5000000". Negating in 64 bits also keeps the lowest int32_t value in range.
    const uint64_t a = static_cast<uint64_t>(v < 0 ? -v : v);
    char text[32];
    std::snprintf(text, sizeof(text), "%s%llu.%07llu", v < 0 ? "-" : "", static_cast<unsigned long long>(a / 10000000u),
                  static_cast<unsigned long long>(a % 10000000u));
    return text;
}

// Points keep their stored order, so a road open only against it is written as "-1" rather than
// reversed.
const char *onewayValue(uint8_t direction)
{
    switch (direction) {
    case rc::kDirAlong: return "yes";
    case rc::kDirAgainst: return "-1";
    default: return "no";
    }
}

// The length of the UTF-8 sequence at text[i] when it is a whole, shortest
// form of a character XML allows; 0 when it is not.
size_t utf8Length(std::string_view text, size_t i)
{
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t c = byte(i);
    size_t n = 0;
    uint32_t cp = 0;
    // C0 and C1 could only start overlong two-byte forms, so leaving them out here means the
    // length check below needs just the three- and four-byte cases.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07u;
    } else {
        return 0;
    }
    if (i + n > text.size()) return 0;
    // Each continuation byte adds six bits: E4 B8 AD starts from 4 and gives 0x4E2D.
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0u) != 0x80u) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3Fu);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF) return 0;
    return n;
}

void tag(std::ostream &out, const char *key, std::string_view value)
{
    out << "    <tag k=\"" << key << "\" v=\"" << xmlEscape(value) << "\"/>\n";
}

}  // namespace

std::string xmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        const uint8_t u = static_cast<uint8_t>(c);
        if (u >= 0x80) {
            const size_t n = utf8Length(text, i);
            if (n == 0) {
                // Only one byte is consumed, so reading resumes at the very next byte and a valid
                // character after a broken one survives.
                out += '?';
                ++i;
            } else {
                out.append(text.substr(i, n));
                i += n;
            }
            continue;
        }
        ++i;
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        // Control characters, tab and line breaks included, become spaces.
        default: out += u < 0x20 || u == 0x7F ? ' ' : c; break;
        }
    }
    return out;
}

void writeOsmXml(const Network &network, std::ostream &out, OsmXmlSummary &summary)
{
    summary = OsmXmlSummary{};
    std::vector<const Road *> ways;
    uint64_t topId = 0;
    for (const Road &road : network.roads) {
        // Taken over all roads, left-out ones too, so that ids made up later lie above every
        // source id.
        topId = std::max(topId, road.id);
        if (!road.codes.row || road.codes.row->use != rc::Use::Car) {
            ++summary.drawn;
        } else if (!rc::isOpen(road.codes.direction)) {
            ++summary.closed;
        } else if (road.points.size() >= 2) {
            ways.push_back(&road);
        }
    }
    // Nodes by exact coordinate, numbered in the order the ways use them.
    std::unordered_map<uint64_t, uint64_t> nodeIds;
    std::vector<Fine> nodes;
    for (const Road *road : ways) {
        for (const Fine &p : road->points) {
            // The id is the node's index plus one, taken before the push; a repeated coordinate
            // fails to insert and keeps its first id.
            if (nodeIds.emplace(pointKey(p), nodes.size() + 1).second) nodes.push_back(p);
        }
    }
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\" generator=\"citybuild\">\n";
    if (!nodes.empty()) {
        Fine low = nodes.front(), high = nodes.front();
        for (const Fine &p : nodes) {
            low = {std::min(low.x, p.x), std::min(low.y, p.y)};
            high = {std::max(high.x, p.x), std::max(high.y, p.y)};
        }
        out << "  <bounds minlat=\"" << degrees(low.y) << "\" minlon=\"" << degrees(low.x) << "\" maxlat=\""
            << degrees(high.y) << "\" maxlon=\"" << degrees(high.x) << "\"/>\n";
    }
    for (size_t i = 0; i < nodes.size(); ++i) {
        out << "  <node id=\"" << i + 1 << "\" lat=\"" << degrees(nodes[i].y) << "\" lon=\"" << degrees(nodes[i].x)
            << "\" version=\"1\"/>\n";
    }
    std::unordered_set<uint64_t> used;
    for (const Road *road : ways) {
        uint64_t id = road->id;
        // A way without an id, or whose id is already taken, gets the next one above the highest:
        // ids 5, 5, 0 are written as 5, 6, 7.
        if (id == 0 || !used.insert(id).second) {
            id = ++topId;
            used.insert(id);
        }
        out << "  <way id=\"" << id << "\" version=\"1\">\n";
        for (const Fine &p : road->points) out << "    <nd ref=\"" << nodeIds.at(pointKey(p)) << "\"/>\n";
        const Codes &c = road->codes;
        tag(out, "highway", c.row->highway);
        tag(out, "oneway", onewayValue(c.direction));
        if (c.kind == rc::kKindRoundabout) tag(out, "junction", "roundabout");
        tag(out, "maxspeed", std::to_string(c.speed));
        if (!road->name.empty()) tag(out, "name", road->name);
        if (!road->ref.empty()) tag(out, "ref", road->ref);
        out << "  </way>\n";
    }
    out << "</osm>\n";
    summary.ways = ways.size();
    summary.nodes = nodes.size();
}

bool writeOsmXmlFile(const Network &network, const std::string &path, OsmXmlSummary &summary, std::string *error)
{
    const std::string part = path + ".part";
    std::error_code ec;
    {
        // The inner scope closes the stream before the rename.
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (out) {
            writeOsmXml(network, out, summary);
            // Flushing brings out errors of buffered writes while the stream state can still be
            // checked.
            out.flush();
        }
        if (!out) {
            out.close();
            std::filesystem::remove(part, ec);
            if (error) *error = "cannot write " + path;
            return false;
        }
    }
    std::filesystem::rename(part, path, ec);
    if (ec) {
        std::filesystem::remove(part, ec);
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

std::string osmXmlLine(const std::string &path, const OsmXmlSummary &summary)
{
    return "citybuild: " + path + ": " + std::to_string(summary.ways) + " ways, " + std::to_string(summary.nodes) +
           " nodes (" + std::to_string(summary.closed) + " closed roads and " + std::to_string(summary.drawn) +
           " roads no car drives left out)";
}

}  // namespace navi::citybuild
