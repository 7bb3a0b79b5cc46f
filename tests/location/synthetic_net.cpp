// The synthetic network (synthetic_net.h): its GeoJSON source and the
// database the city builder makes of it.
#include "tests/location/synthetic_net.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "Engine/data/dbl.h"
#include "Engine/frame/base/gstring.h"
#include "tools/citybuild/citybuild.h"
#include "tests/support/map_data.h"

namespace navi::loctest::synth {

namespace {

// The administrative code the sample city is built with.
constexpr uint32_t kCityCode = 370200;

// Metres east (e) and north (n) of the frame's origin. They become degrees only when
// syntheticNetGeoJson() writes them.
struct Pt {
    double e;
    double n;
};

// One LineString feature. The order of pts is the direction of drawing, which a "oneway" tag
// refers to.
struct Way {
    std::map<std::string, std::string> tags;
    std::vector<Pt> pts;
};

// The order of the add calls decides the ids: the first way is written as way/1, so a way inserted
// in the middle renumbers those after it.
std::vector<Way> ways()
{
    std::vector<Way> out;
    auto add = [&](std::map<std::string, std::string> tags, std::vector<Pt> pts) {
        out.push_back(Way{std::move(tags), std::move(pts)});
    };
    // 180 * 5 = 900, the grid's east and north edge, where the ring's west arm and the North Link
    // start.
    const double last = kGridBlock * (kGridLines - 1);

    // The grid: every street passes through every crossing it meets, so the
    // builder joins them there.
    for (int i = 0; i < kGridLines; ++i) {
        const double c = kGridBlock * i;
        std::vector<Pt> vertical, horizontal;
        for (int j = 0; j < kGridLines; ++j) {
            vertical.push_back({c, kGridBlock * j});
            horizontal.push_back({kGridBlock * j, c});
        }
        std::map<std::string, std::string> v{{"highway", "residential"}, {"name", "Grid Avenue " + std::to_string(i + 1)}};
        std::map<std::string, std::string> h{{"highway", "residential"}, {"name", "Grid Street " + std::to_string(i + 1)}};
        if (c == kGridOneWayNorthX) v["oneway"] = "yes";  // drawn south to north
        if (c == kGridOneWayEastY) h["oneway"] = "yes";   // drawn west to east
        add(v, vertical);
        add(h, horizontal);
    }

    // The long road, its link to the grid and the bend at its east end.
    add({{"highway", "primary"}, {"name", "Long Road"}}, {{kLongWestX, kLongY}, {0, kLongY}, {kLongEastX, kLongY}});
    // Both ends repeat points of other ways: the grid's corner and the middle point of the Long
    // Road, which is there for this junction.
    add({{"highway", "residential"}, {"name", "Grid Link"}}, {{0, 0}, {0, kLongY}});
    // A bearing counts clockwise from north, so the sine gives the east part and the cosine the
    // north part: 10 degrees and 300 m end near (3552.1, -104.6).
    const double b = kBendBearing * kPi / 180.0;
    add({{"highway", "primary"}, {"name", "Bend Road"}},
        {{kLongEastX, kLongY}, {kLongEastX + kBendLength * std::sin(b), kLongY + kBendLength * std::cos(b)}});

    // The tunnel and its approaches.
    add({{"highway", "residential"}, {"name", "Tunnel Link"}}, {{0, kLongY}, {0, kTunnelY}});
    add({{"highway", "secondary"}, {"name", "Tunnel Approach West"}},
        {{kTunnelApproachX, kTunnelY}, {kTunnelWestX, kTunnelY}});
    // A way of its own, so that the tunnel tags cover only x = 600 to 1200; its end points repeat
    // those of the approaches.
    add({{"highway", "secondary"}, {"name", "Harbour Tunnel"}, {"tunnel", "yes"}, {"layer", "-1"}},
        {{kTunnelWestX, kTunnelY}, {kTunnelEastX, kTunnelY}});
    add({{"highway", "secondary"}, {"name", "Tunnel Approach East"}},
        {{kTunnelEastX, kTunnelY}, {kTunnelExitEndX, kTunnelY}});

    // The roundabout: sixteen points anticlockwise from its east point, the
    // four arms meeting it at its east, north, west and south points.
    std::vector<Pt> ring;
    for (int k = 0; k <= 16; ++k) {
        // Steps of 22.5 degrees. The remainder brings k = 16 back to angle 0, so the last point
        // equals the first exactly and the ring closes.
        const double a = (k % 16) * kPi / 8.0;
        ring.push_back({kRoundaboutX + kRoundaboutRadius * std::cos(a), kRoundaboutY + kRoundaboutRadius * std::sin(a)});
    }
    // At 90, 180 and 270 degrees sine and cosine leave rounding residues, so these points are set
    // with the same expressions the arms use.
    ring[4] = {kRoundaboutX, kRoundaboutY + kRoundaboutRadius};
    ring[8] = {kRoundaboutX - kRoundaboutRadius, kRoundaboutY};
    ring[12] = {kRoundaboutX, kRoundaboutY - kRoundaboutRadius};
    add({{"highway", "tertiary"}, {"name", "Ring"}, {"junction", "roundabout"}}, ring);
    add({{"highway", "tertiary"}, {"name", "Ring West Arm"}},
        {{last, kRoundaboutY}, {kRoundaboutX - kRoundaboutRadius, kRoundaboutY}});
    add({{"highway", "tertiary"}, {"name", "Ring East Arm"}},
        {{kRoundaboutX + kRoundaboutRadius, kRoundaboutY}, {1700, kRoundaboutY}});
    add({{"highway", "tertiary"}, {"name", "Ring North Arm"}},
        {{kRoundaboutX, kRoundaboutY + kRoundaboutRadius}, {kRoundaboutX, 900}});
    add({{"highway", "tertiary"}, {"name", "Ring South Arm"}},
        {{kRoundaboutX, kRoundaboutY - kRoundaboutRadius}, {kRoundaboutX, 200}});

    // The road with its side road 20 m alongside.
    add({{"highway", "residential"}, {"name", "North Link"}}, {{0, last}, {0, kSideMainY}});
    // The three inner points lie on the straight line and add no shape; they are the junctions
    // with the North Link and both ends of the Side Lane.
    add({{"highway", "secondary"}, {"name", "Side Main"}},
        {{kSideMainWestX, kSideMainY},
         {0, kSideMainY},
         {kSideJoinWestX, kSideMainY},
         {kSideJoinEastX, kSideMainY},
         {kSideMainEastX, kSideMainY}});
    add({{"highway", "residential"}, {"name", "Side Lane"}},
        {{kSideJoinWestX, kSideMainY}, {kSideLaneFromX, kSideLaneY}, {kSideLaneToX, kSideLaneY}, {kSideJoinEastX, kSideMainY}});

    // The main road with its parallel roads.
    add({{"highway", "residential"}, {"name", "Upper Link"}}, {{0, kSideMainY}, {0, kParMainY}});
    add({{"highway", "secondary"}, {"name", "Par Main"}},
        {{kParMainWestX, kParMainY}, {0, kParMainY}, {kParMainEastX, kParMainY}});
    for (double off : kParOffsets) {
        // Named by side and distance for a car driving east: -12 gives "Par Right 12" at y = 1988,
        // 8 gives "Par Left 8" at y = 2008.
        const std::string name = std::string(off < 0 ? "Par Right " : "Par Left ") + std::to_string(static_cast<int>(std::fabs(off)));
        add({{"highway", "residential"}, {"name", name}}, {{kParFromX, kParMainY + off}, {kParToX, kParMainY + off}});
    }
    return out;
}

// Nothing is escaped, so the tags in ways() must hold no quote or backslash.
std::string quoted(const std::string &s) { return "\"" + s + "\""; }

// Removes the network's folder when the program ends.
struct Folder {
    std::string path;
    ~Folder()
    {
        if (path.empty()) return;
        // With an error code, a failed removal is ignored instead of throwing out of a destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

SyntheticNet build()
{
    // Static, so that the folder outlives this call and is removed only at program end; the
    // database is opened from it later.
    static Folder folder;
    SyntheticNet net;
    std::string pattern = (std::filesystem::temp_directory_path() / "synthnetXXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        net.error = "no temporary folder";
        return net;
    }
    folder.path = pattern;
    net.geojson = pattern + "/synthetic.geojson";
    // The unnamed stream is closed at the end of this statement, so the text is on disk before
    // readGeoJson() opens it.
    std::ofstream(net.geojson) << syntheticNetGeoJson();

    citybuild::Network network;
    if (!citybuild::readGeoJson(net.geojson, network, &net.error)) return net;
    citybuild::Summary summary;
    const std::string out = pattern + "/data";
    if (!citybuild::buildCity(network, kCityCode, nullptr, out, summary, &net.error)) return net;
    net.roads = summary.roads;
    net.pieces = summary.pieces;
    // Set last: an empty dataDir is how openSyntheticNet() recognises a failed build.
    net.dataDir = out + "/";
    return net;
}

}  // namespace

std::string syntheticNetGeoJson()
{
    std::ostringstream s;
    s.setf(std::ios::fixed);
    // Seven decimals are about 1 cm of latitude, finer than the kernel's unit of 1e-6 degree. The
    // default six significant digits would round 57.68 degrees to steps of about 11 m.
    s.precision(7);
    s << "{\"type\":\"FeatureCollection\",\"features\":[\n";
    const std::vector<Way> all = ways();
    for (size_t w = 0; w < all.size(); ++w) {
        s << "{\"type\":\"Feature\",\"properties\":{\"@id\":\"way/" << (w + 1) << "\"";
        for (const auto &[k, v] : all[w].tags) s << "," << quoted(k) << ":" << quoted(v);
        s << "},\"geometry\":{\"type\":\"LineString\",\"coordinates\":[";
        for (size_t i = 0; i < all[w].pts.size(); ++i) {
            // GeoJSON puts longitude before latitude.
            s << (i ? "," : "") << "[" << lonOf(all[w].pts[i].e) << "," << latOf(all[w].pts[i].n) << "]";
        }
        s << "]}}" << (w + 1 < all.size() ? ",\n" : "\n");
    }
    s << "]}\n";
    return s.str();
}

const SyntheticNet &syntheticNet()
{
    // Built once, on the first call. A failure is kept too: later calls return the same error
    // without trying again.
    static const SyntheticNet net = build();
    return net;
}

bool openSyntheticNet(std::string *error)
{
    const SyntheticNet &net = syntheticNet();
    if (net.dataDir.empty()) {
        if (error) *error = "synthetic network not built: " + net.error;
        return false;
    }
    return navi::test::openMapData(net.dataDir, error);
}

void closeSyntheticNet() { navi::test::closeMapData(); }

}  // namespace navi::loctest::synth
