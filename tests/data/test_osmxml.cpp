// The city builder's OSM XML (tools/citybuild/osmxml.h), read back with
// libxml2: on a small source whose every way, node and tag is written here
// by hand, and on the sample city against counts and tags taken from the
// GeoJSON by hand rules (OSM conventions), independently of the builder.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/citybuild/citybuild.h"
#include "tools/citybuild/osmxml.h"
#include "tests/support/source_lines.h"

namespace navi::test {
namespace {

// NAVI_SOURCE_DIR is a string literal set by the build, joined with the rest at compile time, so
// the sample is found from any working directory.
constexpr const char *kSample = NAVI_SOURCE_DIR "/data/osm/gothenburg-west-roads.geojson.gz";

// ---- The written document, as a real XML parser reads it ----------------------------------

struct OsmWay {
    // References stay in document order, which is the order of the way's points. A closed way
    // repeats its first id at the end, so repeats are kept. A tag key that occurs twice would
    // leave only its later value in the map.
    std::vector<uint64_t> refs;
    std::map<std::string, std::string> tags;
};

// What parseOsm() found. parsed stays false both for a file that is not well-formed and for one
// with another root element. Coordinates are kept as text so that their number of decimals can be
// checked. Oddities are counted rather than reported, and expectConsistent() judges the counts.
struct OsmDoc {
    bool parsed = false;
    std::string version;
    std::map<uint64_t, std::pair<std::string, std::string>> nodes;  // id -> lat, lon as written
    std::map<uint64_t, OsmWay> ways;
    size_t duplicateIds = 0;
    size_t otherElements = 0;
};

// An absent attribute and an empty one both give an empty string. xmlGetProp returns a copy that
// the caller has to release with xmlFree.
std::string attr(xmlNode *node, const char *name)
{
    xmlChar *v = xmlGetProp(node, reinterpret_cast<const xmlChar *>(name));
    if (!v) return {};
    std::string s(reinterpret_cast<const char *>(v));
    xmlFree(v);
    return s;
}

bool named(xmlNode *node, const char *name)
{
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar *>(name)) == 0;
}

OsmDoc parseOsm(const std::string &path)
{
    OsmDoc doc;
    // XML_PARSE_NONET keeps the parser from fetching anything over the network. A document that is
    // not well-formed gives null, and the caller gets an OsmDoc with parsed still false.
    xmlDoc *xml = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
    if (!xml) return doc;
    xmlNode *root = xmlDocGetRootElement(xml);
    if (root && named(root, "osm")) {
        doc.parsed = true;
        doc.version = attr(root, "version");
        for (xmlNode *e = root->children; e; e = e->next) {
            // The white space between elements shows up as text nodes, which must not be counted
            // as unexpected elements.
            if (e->type != XML_ELEMENT_NODE) continue;
            if (named(e, "node")) {
                const uint64_t id = std::strtoull(attr(e, "id").c_str(), nullptr, 10);
                // emplace keeps the first entry for an id and reports the second, which is only
                // counted. Node and way ids are checked apart, so a node and a way may share a
                // number. An element without an id reads as 0.
                if (!doc.nodes.emplace(id, std::make_pair(attr(e, "lat"), attr(e, "lon"))).second) ++doc.duplicateIds;
            } else if (named(e, "way")) {
                OsmWay way;
                for (xmlNode *c = e->children; c; c = c->next) {
                    if (named(c, "nd")) way.refs.push_back(std::strtoull(attr(c, "ref").c_str(), nullptr, 10));
                    else if (named(c, "tag")) way.tags[attr(c, "k")] = attr(c, "v");
                    else if (c->type == XML_ELEMENT_NODE) ++doc.otherElements;
                }
                const uint64_t id = std::strtoull(attr(e, "id").c_str(), nullptr, 10);
                if (!doc.ways.emplace(id, std::move(way)).second) ++doc.duplicateIds;
            } else if (!named(e, "bounds")) {
                ++doc.otherElements;
            }
        }
    }
    xmlFreeDoc(xml);
    return doc;
}

// "57.7012345" -> 577012345: the written decimal read as ten-millionths,
// without floating point; INT64_MIN when it does not have 7 decimals.
int64_t fineOf(const std::string &text)
{
    const size_t dot = text.find('.');
    // Exactly seven decimals are required, because only then does removing the dot multiply the
    // value by ten million. "57.70" gives INT64_MIN.
    if (dot == std::string::npos || text.size() - dot - 1 != 7) return INT64_MIN;
    std::string digits = text.substr(0, dot) + text.substr(dot + 1);
    // The sign is read from the text and applied at the end, so "-0.0000001" becomes -1 even
    // though its whole part is zero.
    const bool minus = !digits.empty() && digits[0] == '-';
    const int64_t v = std::strtoll(digits.c_str() + (minus ? 1 : 0), nullptr, 10);
    return minus ? -v : v;
}

// The coordinates of a way's nodes as written ("lon,lat" in ten-millionths).
std::vector<std::string> wayPoints(const OsmDoc &doc, const OsmWay &way)
{
    std::vector<std::string> out;
    for (uint64_t ref : way.refs) {
        auto it = doc.nodes.find(ref);
        // Nodes store latitude first, while the result puts longitude first, hence second before
        // first. A reference to no node becomes the word "missing", which makes a later comparison
        // fail with a readable reason.
        out.push_back(it == doc.nodes.end() ? "missing"
                                            : std::to_string(fineOf(it->second.second)) + "," +
                                                  std::to_string(fineOf(it->second.first)));
    }
    return out;
}

// Every node named once, every reference to a node that exists, no two
// nodes at one point, every coordinate with 7 decimals.
void expectConsistent(const OsmDoc &doc)
{
    // A failed ASSERT leaves only this function; the calling test goes on with its own checks.
    ASSERT_TRUE(doc.parsed);
    EXPECT_EQ(doc.version, "0.6");
    EXPECT_EQ(doc.duplicateIds, 0u);
    EXPECT_EQ(doc.otherElements, 0u);
    std::set<std::pair<int64_t, int64_t>> points;
    for (const auto &[id, at] : doc.nodes) {
        const int64_t lat = fineOf(at.first), lon = fineOf(at.second);
        EXPECT_NE(lat, INT64_MIN) << id << " " << at.first;
        EXPECT_NE(lon, INT64_MIN) << id << " " << at.second;
        // Points are compared as whole ten-millionths, so two ids at the same place are caught
        // without any floating-point tolerance.
        EXPECT_TRUE(points.insert({lon, lat}).second) << "two nodes at " << at.second << " " << at.first;
    }
    size_t missing = 0;
    std::set<uint64_t> used;
    for (const auto &[id, way] : doc.ways) {
        EXPECT_GE(way.refs.size(), 2u) << id;
        for (uint64_t ref : way.refs) {
            missing += doc.nodes.count(ref) ? 0 : 1;
            used.insert(ref);
        }
    }
    EXPECT_EQ(missing, 0u);
    // With no reference missing, the used ids are a subset of the nodes. Equal counts therefore
    // mean that every node is used by some way.
    EXPECT_EQ(used.size(), doc.nodes.size()) << "nodes no way uses";
}

// Gives each test a fresh temporary folder, with a trailing slash on dir_ so that file names can
// simply be appended. Removal passes an error code, so a failed clean-up does not throw out of
// TearDown().
class OsmXmlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "osmxmlXXXXXX").string();
        // mkdtemp fills in the X characters in place, which is why it gets the string's own
        // writable data.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern + "/";
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string writeText(const std::string &name, const std::string &text)
    {
        // The unnamed stream is destroyed at the end of this statement. The text is thus flushed
        // and the file closed before the path goes to a reader.
        std::ofstream(dir_ + name) << text;
        return dir_ + name;
    }
    std::string dir_;
};

// ---- A small source, every expectation by hand -------------------------------------------

// Points: A (11.9, 57.7), B (11.901, 57.7), C (11.902, 57.7), D (11.902,
// 57.701), E (11.903, 57.701), F (11.9025, 57.7015), G (11.9, 57.699),
// H (11.9000001, 57.7): H lies a ten-millionth of a degree east of A.
const char *kSmall = R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"@id":"way/10","highway":"residential","name":"Smith & Sons <Road> \"x\" 'y'"},
 "geometry":{"type":"LineString","coordinates":[[11.9,57.7],[11.901,57.7],[11.902,57.7]]}},
{"type":"Feature","properties":{"@id":"way/11","highway":"residential","oneway":"-1"},
 "geometry":{"type":"LineString","coordinates":[[11.902,57.7],[11.902,57.701]]}},
{"type":"Feature","properties":{"@id":"way/12","highway":"primary","junction":"roundabout","maxspeed":"30 mph"},
 "geometry":{"type":"LineString","coordinates":[[11.902,57.701],[11.903,57.701],[11.9025,57.7015],[11.902,57.701]]}},
{"type":"Feature","properties":{"@id":"way/13","highway":"footway"},
 "geometry":{"type":"LineString","coordinates":[[11.901,57.7],[11.9,57.699]]}},
{"type":"Feature","properties":{"@id":"way/14","highway":"service","access":"private"},
 "geometry":{"type":"LineString","coordinates":[[11.9,57.699],[11.901,57.7]]}},
{"type":"Feature","properties":{"@id":"way/15","highway":"motorway","ref":"E 6;E 20"},
 "geometry":{"type":"LineString","coordinates":[[11.9000001,57.7],[11.903,57.701]]}},
{"type":"Feature","properties":{"@id":"way/16","highway":"motorway","oneway":"no","maxspeed":"90"},
 "geometry":{"type":"LineString","coordinates":[[11.903,57.701],[11.9025,57.7015]]}},
{"type":"Feature","properties":{"@id":"way/17","highway":"construction","construction":"tertiary"},
 "geometry":{"type":"LineString","coordinates":[[11.9,57.7],[11.9,57.699]]}},
{"type":"Feature","properties":{"@id":"way/18","highway":"tertiary","oneway":"yes","name":"Tab\there"},
 "geometry":{"type":"MultiLineString","coordinates":[[[11.9,57.7],[11.9,57.701]],[[11.9,57.701],[11.902,57.701]]]}},
{"type":"Feature","properties":{"highway":"service","service":"parking_aisle"},
 "geometry":{"type":"LineString","coordinates":[[11.903,57.701],[11.903,57.702]]}},
{"type":"Feature","properties":{"@id":"way/30","highway":"service","area":"yes"},
 "geometry":{"type":"Polygon","coordinates":[[[11.9,57.7],[11.901,57.7],[11.901,57.701],[11.9,57.7]]]}}
]})";

TEST_F(OsmXmlTest, SmallSourceGivesTheDrivableWaysWithTheirTags)
{
    citybuild::Network network;
    std::string error;
    ASSERT_TRUE(citybuild::readGeoJson(writeText("small.geojson", kSmall), network, &error)) << error;
    citybuild::OsmXmlSummary summary;
    const std::string out = dir_ + "small.osm";
    ASSERT_TRUE(citybuild::writeOsmXmlFile(network, out, summary, &error)) << error;
    // A ".part" file beside the target must not remain after a successful write.
    EXPECT_FALSE(std::filesystem::exists(out + ".part"));
    const OsmDoc doc = parseOsm(out);
    expectConsistent(doc);

    // Points in ten-millionths, "lon,lat".
    const std::string A = "119000000,577000000", B = "119010000,577000000", C = "119020000,577000000",
                      D = "119020000,577010000", E = "119030000,577010000", F = "119025000,577015000",
                      H = "119000001,577000000", J = "119000000,577010000", K = "119030000,577020000";
    struct Want {
        uint64_t id;
        std::vector<std::string> points;
        std::map<std::string, std::string> tags;
    };
    // Way 18 has two parts: the first keeps its id and the second gets 19. The road without an id
    // gets 20. Way 30 is an area and is skipped, so its number does not push the new ids up.
    const uint64_t fresh1 = 19, fresh2 = 20;  // above the largest way id of the roads (18)
    // Roads without a limit get one by kind: 30 residential, 50 tertiary, 110 motorway, 20
    // service. "30 mph" is 48.3 km/h and is written as 48. Way 15 has no name, so its full ref
    // serves as one while ref keeps just the first number. Way 16 shows that an explicit "no"
    // overrides the one-way rule for motorways.
    const std::vector<Want> want = {
        {10, {A, B, C}, {{"highway", "residential"}, {"oneway", "no"}, {"maxspeed", "30"},
                         {"name", "Smith & Sons <Road> \"x\" 'y'"}}},
        // Tagged against its drawing: written in its driving order, one-way along it.
        {11, {D, C}, {{"highway", "residential"}, {"oneway", "yes"}, {"maxspeed", "30"}}},
        {12, {D, E, F, D}, {{"highway", "primary"}, {"oneway", "yes"}, {"junction", "roundabout"}, {"maxspeed", "48"}}},
        {15, {H, E}, {{"highway", "motorway"}, {"oneway", "yes"}, {"maxspeed", "110"}, {"name", "E 6;E 20"}, {"ref", "E 6"}}},
        {16, {E, F}, {{"highway", "motorway"}, {"oneway", "no"}, {"maxspeed", "90"}}},
        {18, {A, J}, {{"highway", "tertiary"}, {"oneway", "yes"}, {"maxspeed", "50"}, {"name", "Tab here"}}},
        {fresh1, {J, D}, {{"highway", "tertiary"}, {"oneway", "yes"}, {"maxspeed", "50"}, {"name", "Tab here"}}},
        {fresh2, {E, K}, {{"highway", "service"}, {"oneway", "no"}, {"maxspeed", "20"}}},
    };
    // Equal counts together with every wanted id being found rule out extra ways. It is an ASSERT
    // because the checks after the loop look ways up by id.
    ASSERT_EQ(doc.ways.size(), want.size());
    for (const Want &w : want) {
        SCOPED_TRACE(w.id);
        auto it = doc.ways.find(w.id);
        ASSERT_NE(it, doc.ways.end());
        EXPECT_EQ(wayPoints(doc, it->second), w.points);
        EXPECT_EQ(it->second.tags, w.tags);
    }
    // A, B, C, D, E, F, H, J, K: B is shared with a footway and the private
    // road, but only G (used by them alone) is left out; H stays apart from A.
    EXPECT_EQ(doc.nodes.size(), 9u);
    EXPECT_EQ(summary.ways, 8u);
    EXPECT_EQ(summary.nodes, 9u);
    // The area, way 30, appears in none of these counts; the command reports it separately as
    // skipped.
    EXPECT_EQ(summary.closed, 2u);  // the private road and the road being built
    EXPECT_EQ(summary.drawn, 1u);   // the footway
    // Shared points are one node: the roundabout closes on its first node,
    // which the one-way street and the multi-line's second part also use.
    EXPECT_EQ(doc.ways.at(12).refs.front(), doc.ways.at(12).refs.back());
    // Way 11 is drawn from C to D but written from D to C, so its first node is D, the point where
    // the roundabout starts.
    EXPECT_EQ(doc.ways.at(11).refs.front(), doc.ways.at(12).refs.front());
    EXPECT_EQ(doc.ways.at(fresh1).refs.back(), doc.ways.at(12).refs.front());
    // H and A differ by one ten-millionth of a degree, the last decimal written, and must not be
    // merged into one node.
    EXPECT_NE(doc.ways.at(15).refs.front(), doc.ways.at(10).refs.front());
}

TEST(OsmXmlEscape, ValuesAreEscapedAndKeptWellFormed)
{
    // Each bad byte gives one question mark: a cut sequence of one byte gives one, the overlong
    // pair two, the surrogate three. Control characters become spaces. "bad\xff" and "byte" are
    // separate literals because the hex escape would otherwise swallow the 'b' as another digit.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&apos;f"},
        {"G\xc3\xb6teborg", "G\xc3\xb6teborg"},          // UTF-8 kept
        {"\xe5\xb9\xbf\xe5\xb7\x9e", "\xe5\xb9\xbf\xe5\xb7\x9e"},
        {"line\nbreak\x01", "line break "},               // control characters
        {"bad\xff" "byte", "bad?byte"},                   // not UTF-8
        {"cut\xc3", "cut?"},                              // a sequence cut short
        {"long\xc0\xaf", "long??"},                       // an overlong form
        {"half\xed\xa0\x80", "half???"},                  // a surrogate
    };
    for (const auto &[in, out] : cases) EXPECT_EQ(citybuild::xmlEscape(in), out) << in;
    // Every case inside a document: libxml2 reads it back as the escaped text means.
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><t>";
    for (const auto &[in, out] : cases) xml += "<v a=\"" + citybuild::xmlEscape(in) + "\"/>";
    xml += "</t>";
    xmlDoc *doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
    ASSERT_NE(doc, nullptr);
    size_t k = 0;
    // No white space stands between the elements of this string, so every child is one v element
    // and k stays in step with the cases.
    for (xmlNode *e = xmlDocGetRootElement(doc)->children; e; e = e->next, ++k) {
        ASSERT_LT(k, std::size(cases));
        std::string expected = cases[k].second;
        for (const auto &[entity, c] : std::vector<std::pair<std::string, std::string>>{
                 {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}}) {
            // The search goes on one character after the replacement, so an ampersand just put in
            // is not taken for the start of the same entity again.
            for (size_t at = expected.find(entity); at != std::string::npos; at = expected.find(entity, at + 1)) {
                expected.replace(at, entity.size(), c);
            }
        }
        EXPECT_EQ(attr(e, "a"), expected);
    }
    // The loop alone would pass if elements had been lost, so the final count has to match the
    // number of cases.
    EXPECT_EQ(k, std::size(cases));
    xmlFreeDoc(doc);
}

// The command: --osm-xml alone writes only the OSM XML; an unwritable path
// fails with a message and leaves nothing behind.
TEST_F(OsmXmlTest, CommandWritesTheFileOrFails)
{
    const std::string source = writeText("small.geojson", kSmall);
    const std::string out = dir_ + "cmd.osm";
    FILE *p = popen((std::string(CITYBUILD_EXE) + " --geojson " + source + " --osm-xml " + out).c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[512] = "";
    // The lines are read in the order the command prints them: first the summary of the file, then
    // the notes on what was skipped.
    ASSERT_NE(fgets(line, sizeof(line), p), nullptr);
    EXPECT_EQ(std::string(line), "citybuild: " + out + ": 8 ways, 9 nodes (2 closed roads and 1 roads no car drives left out)\n");
    ASSERT_NE(fgets(line, sizeof(line), p), nullptr);
    // rfind with start position 0 can only match at the very beginning, so this checks the prefix
    // and leaves the rest of the line open.
    EXPECT_EQ(std::string(line).rfind("citybuild: skipped 1 areas", 0), 0u) << line;
    EXPECT_EQ(pclose(p), 0);
    EXPECT_EQ(parseOsm(out).ways.size(), 8u);
    // Nothing but the file: no city folder.
    size_t entries = 0;
    // The source and the written file lie in the same folder, so only directories are counted.
    for (const auto &e : std::filesystem::directory_iterator(dir_)) entries += e.is_directory() ? 1 : 0;
    EXPECT_EQ(entries, 0u);

    const std::string bad = dir_ + "no/such/folder/x.osm";
    // popen delivers standard output alone. The error message goes to standard error and has to be
    // redirected to be read here.
    p = popen((std::string(CITYBUILD_EXE) + " --geojson " + source + " --osm-xml " + bad + " 2>&1").c_str(), "r");
    ASSERT_NE(p, nullptr);
    ASSERT_NE(fgets(line, sizeof(line), p), nullptr);
    // pclose returns a wait status, and WEXITSTATUS takes the exit code out of it. A file that
    // cannot be written gives 1, a refused command line further down gives 2.
    EXPECT_EQ(WEXITSTATUS(pclose(p)), 1);
    EXPECT_EQ(std::string(line), "citybuild: cannot write " + bad + "\n");
    // The folders leading to the bad path are not created on the way to the failure.
    EXPECT_FALSE(std::filesystem::exists(dir_ + "no"));
    // Bad command lines.
    EXPECT_EQ(WEXITSTATUS(std::system((std::string(CITYBUILD_EXE) + " --osm-xml " + out + " 2>/dev/null").c_str())), 2);
    EXPECT_EQ(WEXITSTATUS(std::system(
                  (std::string(CITYBUILD_EXE) + " --geojson " + source + " --adcode 12 --osm-xml " + out + " 2>/dev/null").c_str())),
              2);
}

// ---- The sample city, against the GeoJSON read by hand rules ------------------------------

const std::set<std::string> kDrivableKinds = {
    "motorway",     "trunk",          "primary",      "secondary",     "tertiary",      "unclassified",
    "residential",  "living_street",  "road",         "service",       "motorway_link", "trunk_link",
    "primary_link", "secondary_link", "tertiary_link"};

// One road of the source, judged by rules written out here and not by the builder's code, so that
// a mistake in the builder is not repeated in the expectation. The tags come from SourceLine, and
// readSource() fills in the points.
struct SourceWay : SourceLine {
    std::vector<std::string> points;  // "lon,lat" in ten-millionths, as drawn
    bool openToCars() const
    {
        const std::string mv = tag("motor_vehicle");
        // motor_vehicle is more specific than access and wins when present: access=private with
        // motor_vehicle=yes is open, while motor_vehicle=no closes a road whatever access says.
        const std::string access = mv.empty() ? tag("access") : mv;
        return kDrivableKinds.count(tag("highway")) && tag("area") != "yes" && access != "no" && access != "private" &&
               tag("construction") != "yes";
    }
    bool reversed() const { return tag("oneway") == "-1" || tag("oneway") == "reverse"; }
    bool oneway() const
    {
        const std::string o = tag("oneway");
        // An explicit value decides first, and a road tagged against its drawing is one-way as
        // well. Only without a recognised value do the defaults apply: roundabouts, motorways and
        // motorway links are one-way, everything else is not.
        if (o == "yes" || o == "true" || o == "1" || reversed()) return true;
        if (o == "no" || o == "false" || o == "0") return false;
        return tag("junction") == "roundabout" || tag("highway") == "motorway" || tag("highway") == "motorway_link";
    }
};

std::vector<SourceWay> readSource(const std::string &path)
{
    std::vector<SourceWay> ways = readSourceLines<SourceWay>(path);
    for (SourceWay &w : ways) {
        for (const auto &[lon, lat] : w.pts) {
            char at[48];
            // Rounding is needed because a product such as 11.9 * 1e7 can fall just under the
            // whole number, and cutting it off would give a point one unit away.
            std::snprintf(at, sizeof(at), "%lld,%lld", std::llround(lon * 1e7), std::llround(lat * 1e7));
            // Neighbouring points that round to the same place are taken once, since they would be
            // one node and the way would name it twice in a row.
            if (w.points.empty() || w.points.back() != at) w.points.push_back(at);
        }
    }
    return ways;
}

TEST_F(OsmXmlTest, SampleCityWaysNodesAndTagsAreTheSources)
{
    const std::vector<SourceWay> source = readSource(kSample);
    // A sample that is cut short or empty would let the loops below pass without checking much, so
    // a minimum size is demanded first.
    ASSERT_GT(source.size(), 10000u);
    std::map<uint64_t, const SourceWay *> drivable;
    std::set<std::string> points;
    size_t oneway = 0, roundabouts = 0, reversed = 0, tagged = 0;
    for (const SourceWay &w : source) {
        if (!w.openToCars()) continue;
        drivable[w.id] = &w;
        // The set keeps each distinct point once however many roads meet there, so its size is the
        // number of nodes the document should have.
        points.insert(w.points.begin(), w.points.end());
        oneway += w.oneway() ? 1 : 0;
        roundabouts += w.tag("junction") == "roundabout" ? 1 : 0;
        reversed += w.reversed() ? 1 : 0;
    }

    citybuild::Network network;
    std::string error;
    ASSERT_TRUE(citybuild::readGeoJson(kSample, network, &error)) << error;
    citybuild::OsmXmlSummary summary;
    const std::string out = dir_ + "sample.osm";
    ASSERT_TRUE(citybuild::writeOsmXmlFile(network, out, summary, &error)) << error;
    const OsmDoc doc = parseOsm(out);
    expectConsistent(doc);
    EXPECT_EQ(doc.ways.size(), drivable.size());
    EXPECT_EQ(doc.nodes.size(), points.size());
    EXPECT_EQ(summary.ways, doc.ways.size());
    EXPECT_EQ(summary.nodes, doc.nodes.size());

    size_t seenOneway = 0, seenRoundabouts = 0;
    for (const auto &[id, way] : doc.ways) {
        auto it = drivable.find(id);
        ASSERT_NE(it, drivable.end()) << "way " << id << " is not a drivable source way";
        const SourceWay &w = *it->second;
        SCOPED_TRACE(id);
        std::vector<std::string> want = w.points;
        // The source lists points as drawn, the document in driving order. The expected list is
        // therefore turned round for roads tagged against their drawing.
        if (w.reversed()) std::reverse(want.begin(), want.end());
        EXPECT_EQ(wayPoints(doc, way), want);
        // Returns "(none)" for an absent tag, so that a tag written with an empty value is not
        // taken for one left out.
        auto tag = [&](const char *k) {
            auto t = way.tags.find(k);
            return t == way.tags.end() ? std::string("(none)") : t->second;
        };
        EXPECT_EQ(tag("highway"), w.tag("highway"));
        EXPECT_EQ(tag("oneway"), w.oneway() ? "yes" : "no");
        EXPECT_EQ(tag("junction"), w.tag("junction") == "roundabout" ? "roundabout" : "(none)");
        const std::string maxspeed = w.tag("maxspeed");
        // A limit of digits alone has to come through unchanged. For anything else, such as a
        // unit, a word or no tag, only a positive number is required. atoi gives 0 for "(none)",
        // so a way without a limit fails as well.
        if (!maxspeed.empty() && maxspeed.find_first_not_of("0123456789") == std::string::npos) {
            EXPECT_EQ(tag("maxspeed"), maxspeed);
            ++tagged;
        } else {
            EXPECT_GT(std::atoi(tag("maxspeed").c_str()), 0) << tag("maxspeed");
        }
        seenOneway += tag("oneway") == "yes" ? 1 : 0;
        seenRoundabouts += tag("junction") == "roundabout" ? 1 : 0;
    }
    // Each way was already compared with its source; equal totals add that no one-way street or
    // roundabout piece of the source was lost.
    EXPECT_EQ(seenOneway, oneway);
    EXPECT_EQ(seenRoundabouts, roundabouts);
    // These minimums make sure that the sample really contains enough of each case for the rules
    // above to be put to use.
    EXPECT_GT(oneway, 500u);
    EXPECT_GT(roundabouts, 20u);
    EXPECT_GT(tagged, 500u);
    std::printf("sample city OSM XML: %zu ways (%zu one-way, %zu roundabout pieces, %zu drawn against), %zu nodes\n",
                doc.ways.size(), oneway, roundabouts, reversed, doc.nodes.size());
}

}  // namespace
}  // namespace navi::test
