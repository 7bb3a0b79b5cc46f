// Maneuvers of the guide builder (tools/mapdb buildGuide) on small networks
// laid out in metres around a point: each junction entry's sound index
// against the turn the layout was drawn with (angles chosen in the test, in
// true metres on the ground), the ring exits counted along a drawn
// roundabout and named by the codes and words of their entries (or not
// named, past the last exit the codes count), the ramp rules by road class
// and kind, and the bearing at the sample city's latitude against the true
// angle.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Engine/data/lanecodes.h"
#include "Engine/data/roadcodes.h"
#include "Engine/guide/maneuvercodes.h"
#include "tools/mapdb/mapdb_formats.h"
#include "tools/mapdb/mapdb_guide_build.h"

namespace {

namespace mapdb = navi::mapdb;
namespace mc = navi::maneuvercodes;
namespace rc = navi::roadcodes;
using mc::Turn;

// Metres per 1e-6 degree of latitude on a sphere of mean radius (bearings do
// not depend on the radius).
constexpr double kMetresPerUnit = 6371000.0 * M_PI / 180.0 * 1e-6;
constexpr double kLatSample = 57.7;  // the sample city
constexpr uint64_t kNode = 1;        // the junction of every star

struct Xy {
    double east = 0, north = 0;
};

Xy polar(double degrees, double metres)
{
    return {metres * std::cos(degrees * M_PI / 180.0), metres * std::sin(degrees * M_PI / 180.0)};
}

// A hand-made network: points in metres east and north of (lat, lon).
class Hand {
public:
    explicit Hand(double lat = 0.5, double lon = 11.9) : lat_(lat), lon_(lon) {}

    mapdb::Point at(Xy p) const
    {
        const double cosLat = std::cos(lat_ * M_PI / 180.0);
        return {static_cast<int32_t>(std::lround(lon_ * 1e6 + p.east / (kMetresPerUnit * cosLat))),
                static_cast<int32_t>(std::lround(lat_ * 1e6 + p.north / kMetresPerUnit))};
    }

    // Adds a road from node `from` to node `to` through the points; its index.
    size_t road(uint64_t from, uint64_t to, const std::vector<Xy> &points, bool oneway = false,
                uint8_t lineClass = rc::kClassMinor, uint8_t kind = rc::kKindRoad)
    {
        mapdb::GuideBuildRoad r;
        r.cityMesh = 1;
        r.mesh = 77;
        r.record = static_cast<uint32_t>(roads.size() + 1);
        r.word = 1000 + r.record;
        r.from = from;
        r.to = to;
        for (const Xy &p : points) r.points.push_back(at(p));
        r.oneway = oneway;
        r.lineClass = lineClass;
        r.kind = kind;
        roads.push_back(r);
        return roads.size() - 1;
    }

    mapdb::GuideFile build() const { return mapdb::buildGuide(roads, 1); }

    std::vector<mapdb::GuideBuildRoad> roads;

private:
    double lat_, lon_;
};

// The junction entries of road `from` (driven in `direction`), by target road
// index: the sound index (0 none). A target named twice fails the test.
std::map<size_t, uint32_t> soundsOf(const mapdb::GuideFile &f, const Hand &h, size_t from, uint32_t direction = 0)
{
    std::map<size_t, uint32_t> out;
    const mapdb::GuideRecord &rec = f.meshes.at(0).at(0).records.at(from);
    for (const mapdb::GuideJunction &j : rec.junctions) {
        if (j.direction != direction) continue;
        for (size_t i = 0; i < h.roads.size(); ++i) {
            if (h.roads[i].word != j.target.object) continue;
            EXPECT_EQ(j.target.mesh, h.roads[i].mesh);
            EXPECT_TRUE(out.emplace(i, j.sound.value_or(0)).second) << "road " << from << " names road " << i << " twice";
        }
    }
    return out;
}

std::string nameOf(uint32_t sound)
{
    if (sound == 0) return "none";
    const mc::ManeuverRow &row = mc::kManeuvers[sound - 1];
    return std::string(row.textEn) + (row.exit ? " exit " + std::to_string(row.exit) : "");
}

// What a roundabout entry's sound index tells the driver: the exit number
// guidance decodes from its code (field 11, 0 none) and the exit its English
// words name ("... take the 3rd exit": 3; 0 when they name none).
struct RingSound {
    uint32_t field11 = 0;
    uint32_t spoken = 0;
    bool roundabout = false;
};

RingSound ringSoundOf(uint32_t sound)
{
    RingSound out;
    if (sound == 0 || sound > mc::kManeuverCount) return out;
    const mc::ManeuverRow &row = mc::kManeuvers[sound - 1];
    out.roundabout = row.turn == Turn::Roundabout;
    out.field11 = (row.code >> mc::kExitShift) & mc::kExitMask;
    const std::string words = row.textEn;
    const std::string take = "take the ";
    const size_t at = words.find(take);
    if (at != std::string::npos) out.spoken = static_cast<uint32_t>(std::stoul(words.substr(at + take.size())));
    return out;
}

// A road leaving the junction of a star: its bearing relative to the road
// coming in (degrees, positive to the left), class and kind.
struct Out {
    double angle;
    Turn expected;
    uint8_t lineClass = rc::kClassMinor;
    uint8_t kind = rc::kKindRoad;
};

struct StarCase {
    const char *name;
    std::vector<Out> outs;
    uint8_t inClass = rc::kClassMinor;
    uint8_t inKind = rc::kKindRoad;
};

// One road comes in from the west (bearing 0, one way) and 100 m long roads
// leave the junction at the given angles; the entry into each names the turn.
void checkStar(const StarCase &c)
{
    SCOPED_TRACE(c.name);
    Hand h;
    const size_t in = h.road(2, kNode, {{-100, 0}, {-50, 0}, {0, 0}}, true, c.inClass, c.inKind);
    std::vector<size_t> outs;
    for (size_t k = 0; k < c.outs.size(); ++k) {
        outs.push_back(h.road(kNode, 10 + k, {{0, 0}, polar(c.outs[k].angle, 50), polar(c.outs[k].angle, 100)}, false,
                              c.outs[k].lineClass, c.outs[k].kind));
    }
    const std::map<size_t, uint32_t> sounds = soundsOf(h.build(), h, in);
    ASSERT_EQ(sounds.size(), outs.size());
    for (size_t k = 0; k < outs.size(); ++k) {
        const uint32_t want = mc::soundIndexOf(c.outs[k].expected);
        EXPECT_EQ(sounds.at(outs[k]), want)
            << "road at " << c.outs[k].angle << " degrees: " << nameOf(sounds.at(outs[k])) << ", want " << nameOf(want);
    }
}

TEST(GuideManeuvers, TurnsByAngleAtJunctions)
{
    const StarCase cases[] = {
        {"T junction", {{90, Turn::Left}, {-90, Turn::Right}}},
        {"crossing", {{0, Turn::None}, {90, Turn::Left}, {-90, Turn::Right}}},
        {"slight left at 35", {{35, Turn::SlightLeft}, {-90, Turn::Right}}},
        {"nothing at 25", {{25, Turn::None}, {-90, Turn::Right}}},
        {"bands to the left",
         {{55, Turn::SlightLeft}, {65, Turn::Left}, {115, Turn::Left}, {125, Turn::SharpLeft}, {160, Turn::SharpLeft},
          {170, Turn::UTurnLeft}}},
        {"bands to the right",
         {{-55, Turn::SlightRight}, {-65, Turn::Right}, {-115, Turn::Right}, {-125, Turn::SharpRight},
          {-160, Turn::SharpRight}, {-170, Turn::UTurnRight}}},
        // Where only two roads meet there is no choice to announce.
        {"two roads bending 150", {{150, Turn::None}}},
        {"two roads bending -90", {{-90, Turn::None}}},
        {"fork", {{10, Turn::KeepLeft}, {-10, Turn::KeepRight}}},
        {"three-way fork", {{15, Turn::KeepLeft}, {0, Turn::None}, {-15, Turn::KeepRight}}},
        {"fork beside a turn", {{10, Turn::KeepLeft}, {-10, Turn::KeepRight}, {90, Turn::Left}}},
        {"fork too wide apart", {{20, Turn::None}, {-20, Turn::None}, {-90, Turn::Right}}},
        {"fork beyond straight on", {{40, Turn::KeepLeft}, {20, Turn::KeepRight}, {-90, Turn::Right}}},
    };
    for (const StarCase &c : cases) checkStar(c);
}

TEST(GuideManeuvers, RampsByClassAndKind)
{
    const StarCase cases[] = {
        {"motorway exit",
         {{0, Turn::None, rc::kClassMotorway}, {-20, Turn::RampOff, rc::kClassMajorLink, rc::kKindConnector}},
         rc::kClassMotorway},
        {"trunk exit",
         {{0, Turn::None, rc::kClassTrunk}, {-35, Turn::RampOff, rc::kClassMajorLink, rc::kKindConnector}},
         rc::kClassTrunk},
        {"primary to a link",
         {{0, Turn::None, rc::kClassPrimary},
          {-40, Turn::RampOn, rc::kClassLink, rc::kKindConnector},
          {90, Turn::Left, rc::kClassPrimary}},
         rc::kClassPrimary},
        {"minor road onto a motorway link",
         {{90, Turn::RampOn, rc::kClassMajorLink, rc::kKindConnector}, {-90, Turn::Right}},
         rc::kClassMinor},
        // Links among themselves: a fork of connectors keeps left and right.
        {"link fork",
         {{12, Turn::KeepLeft, rc::kClassMajorLink, rc::kKindConnector},
          {-12, Turn::KeepRight, rc::kClassMajorLink, rc::kKindConnector}},
         rc::kClassMajorLink, rc::kKindConnector},
        {"link joining a road", {{-20, Turn::None, rc::kClassMotorway}, {80, Turn::Left}}, rc::kClassMajorLink,
         rc::kKindConnector},
    };
    for (const StarCase &c : cases) checkStar(c);
}

// The turn is measured over about 20 m, not over the last segment: a road
// that flares 60 degrees to the left over its last 5 m comes in at
// atan(4.33 / 17.5) = 13.9 degrees, so straight on is no turn and the road
// to the south a right turn of 103.9 degrees (by the last segment alone:
// slight right and sharp right). The same when the flare is a road of its
// own, met at a node of two roads only (a mesh cut), which itself carries no
// maneuver.
TEST(GuideManeuvers, BearingsOverTwentyMetres)
{
    const Xy kink{-2.5, -5 * std::sin(M_PI / 3)};
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split ? "flare as a road of its own" : "flare at the road's end");
        Hand h;
        size_t in = 0, before = 0;
        if (split) {
            before = h.road(3, 2, {{-100, kink.north}, kink}, true);
            in = h.road(2, kNode, {kink, {0, 0}}, true);
        } else {
            in = h.road(3, kNode, {{-100, kink.north}, kink, {0, 0}}, true);
        }
        const size_t east = h.road(kNode, 10, {{0, 0}, {100, 0}});
        const size_t south = h.road(kNode, 11, {{0, 0}, {0, -100}});
        const mapdb::GuideFile f = h.build();
        const std::map<size_t, uint32_t> sounds = soundsOf(f, h, in);
        EXPECT_EQ(sounds.at(east), 0u) << nameOf(sounds.at(east));
        EXPECT_EQ(sounds.at(south), mc::soundIndexOf(Turn::Right)) << nameOf(sounds.at(south));
        if (split) {
            const std::map<size_t, uint32_t> bend = soundsOf(f, h, before);
            ASSERT_EQ(bend.size(), 1u);
            EXPECT_EQ(bend.at(in), 0u);
        }
    }
}

// At 57.7 N a map unit east is 0.53 of one north: a road leaving at a true
// bearing of 45 degrees reads 28 degrees in raw map units. Its bearing, its
// maneuver (slight left, none at 28) and its lane (left, through at 28) all
// take the true angle.
TEST(GuideManeuvers, TrueBearingsAtTheSampleCityLatitude)
{
    Hand h(kLatSample, 11.9);
    const mapdb::Point node = h.at({0, 0});
    const mapdb::Point ne = h.at(polar(45, 100));
    const double raw = std::atan2(ne.y - node.y, ne.x - node.x) * 180.0 / M_PI;
    ASSERT_NEAR(raw, 28.1, 0.5);  // the reading of raw map units
    EXPECT_NEAR(mapdb::guideBearing(node, ne), 45.0, 1.0);
    EXPECT_NEAR(mapdb::guideBearing(ne, node), -135.0, 1.0);

    const size_t in = h.road(2, kNode, {{-100, 0}, {0, 0}}, true);
    h.roads[in].turnLanes = "left|through";
    const size_t diagonal = h.road(kNode, 10, {{0, 0}, polar(45, 100)});
    const size_t south = h.road(kNode, 11, {{0, 0}, {0, -100}});
    const mapdb::GuideFile f = h.build();
    const std::map<size_t, uint32_t> sounds = soundsOf(f, h, in);
    EXPECT_EQ(sounds.at(diagonal), mc::soundIndexOf(Turn::SlightLeft)) << nameOf(sounds.at(diagonal));
    EXPECT_EQ(sounds.at(south), mc::soundIndexOf(Turn::Right));
    for (const mapdb::GuideJunction &j : f.meshes[0][0].records[in].junctions) {
        if (j.target.object != h.roads[diagonal].word) continue;
        ASSERT_EQ(j.laneMarks.size(), 1u);
        // Lane 0, the left lane, is the route's; lane 1 is not.
        EXPECT_EQ(GLANE_MarkState(j.laneMarks[0].mask, 0), GLANE_STATE_ROUTE);
        EXPECT_EQ(GLANE_MarkState(j.laneMarks[0].mask, 1), GLANE_STATE_OTHER);
    }
}

// A roundabout of radius 25 m driven counter-clockwise: ring nodes at the
// south (entry), east, north and west, each with a two-way road 100 m out.
// Coming in from the south the entry names the east road exit 1, the north
// road exit 2, the west road exit 3 and the way back south exit 4; the ring
// pieces carry no maneuver, into the exits or round the ring.
TEST(GuideManeuvers, RoundaboutEntryNamesTheExit)
{
    Hand h(kLatSample, 11.9);
    constexpr double kRadius = 25;
    const double compass[4] = {-90, 0, 90, 180};  // south, east, north, west
    std::vector<size_t> ring, arms;
    for (int k = 0; k < 4; ++k) {
        std::vector<Xy> arc;
        for (int s = 0; s <= 6; ++s) arc.push_back(polar(compass[k] + 90.0 * s / 6, kRadius));
        ring.push_back(h.road(100 + k, 100 + (k + 1) % 4, arc, true, rc::kClassRoundabout, rc::kKindRoundabout));
    }
    for (int k = 0; k < 4; ++k) {
        arms.push_back(h.road(200 + k, 100 + k, {polar(compass[k], kRadius + 100), polar(compass[k], kRadius)}));
    }
    const mapdb::GuideFile f = h.build();
    // Arm k driven towards the ring (its direction 0).
    for (int entry = 0; entry < 4; ++entry) {
        SCOPED_TRACE("entry from arm " + std::to_string(entry));
        const std::map<size_t, uint32_t> sounds = soundsOf(f, h, arms[entry]);
        EXPECT_EQ(sounds.at(ring[entry]), 0u);  // the plain entry into the ring
        for (int n = 1; n <= 4; ++n) {
            const size_t exit = arms[(entry + n) % 4];
            ASSERT_TRUE(sounds.count(exit));
            const RingSound heard = ringSoundOf(sounds.at(exit));
            EXPECT_TRUE(heard.roundabout) << "exit " << n << ": " << nameOf(sounds.at(exit));
            EXPECT_EQ(heard.field11, static_cast<uint32_t>(n)) << "exit " << n << ": " << nameOf(sounds.at(exit));
            EXPECT_EQ(heard.spoken, static_cast<uint32_t>(n)) << "exit " << n << ": " << nameOf(sounds.at(exit));
        }
        EXPECT_EQ(sounds.size(), 5u);
    }
    for (size_t piece : ring) {
        const std::map<size_t, uint32_t> sounds = soundsOf(f, h, piece);
        EXPECT_EQ(sounds.size(), 2u);  // the next piece and the arm
        for (const auto &[target, sound] : sounds) EXPECT_EQ(sound, 0u) << "ring piece " << piece << " into " << target;
    }
}

// A ring of more exits than the codes count (18 nodes): exits 1-15 are named
// by their number, the later ones as a roundabout without a named exit,
// never as another exit; a ring that does not close (a broken ring in the
// data: the piece out of the third exit's node is missing) names the exits
// it reaches.
TEST(GuideManeuvers, RoundaboutExitLimits)
{
    for (const int pieces : {18, 5}) {
        SCOPED_TRACE(std::to_string(pieces) + " ring nodes");
        Hand h;
        const bool closed = pieces > 10;
        const double step = 360.0 / pieces;
        std::vector<size_t> arms;
        for (int k = 0; k < pieces; ++k) {
            if (!closed && k == 3) continue;
            std::vector<Xy> arc;
            for (int s = 0; s <= 3; ++s) arc.push_back(polar(-90 + step * (k + s / 3.0), 60));
            h.road(100 + k, 100 + (k + 1) % pieces, arc, true, rc::kClassRoundabout, rc::kKindRoundabout);
        }
        for (int k = 0; k < pieces; ++k) {
            const double a = -90 + step * k;
            arms.push_back(h.road(200 + k, 100 + k, {polar(a, 160), polar(a, 60)}));
        }
        const std::map<size_t, uint32_t> sounds = soundsOf(h.build(), h, arms[0]);
        const int reached = closed ? pieces : 3;  // exits the walk passes
        for (int n = 1; n <= reached; ++n) {
            const size_t exit = arms[static_cast<size_t>(n % pieces)];
            ASSERT_TRUE(sounds.count(exit)) << "exit " << n;
            const RingSound heard = ringSoundOf(sounds.at(exit));
            const uint32_t named = n <= 15 ? static_cast<uint32_t>(n) : 0;
            EXPECT_TRUE(heard.roundabout) << "exit " << n << ": " << nameOf(sounds.at(exit));
            EXPECT_EQ(heard.field11, named) << "exit " << n << ": " << nameOf(sounds.at(exit));
            EXPECT_EQ(heard.spoken, named) << "exit " << n << ": " << nameOf(sounds.at(exit));
        }
        if (!closed) {
            EXPECT_FALSE(sounds.count(arms[4]));
            EXPECT_FALSE(sounds.count(arms[0]));  // never got back round
        }
    }
}

// dbconfig's sound-id table of a database with maneuvers is the maneuver
// table's codes in row order, so that index k reads row k's code.
TEST(GuideManeuvers, SoundTableIsTheManeuverTable)
{
    const std::vector<uint32_t> table = mapdb::maneuverSoundTable();
    ASSERT_EQ(table.size(), mc::kManeuverCount);
    for (const Turn t : {Turn::Left, Turn::KeepRight, Turn::RampOff}) {
        EXPECT_EQ(table.at(mc::soundIndexOf(t) - 1), mc::codeOf(t));
    }
    EXPECT_EQ(table.at(mc::soundIndexOf(Turn::Roundabout, 4) - 1), mc::codeOf(Turn::Roundabout, 4));
    EXPECT_NE(mapdb::defaultDbConfig().sounds, table);  // other databases keep their own
}

}  // namespace
