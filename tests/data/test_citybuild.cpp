// The sample city built from the real road network opens through the engine's
// readers: named streets of the source are found in the decoded meshes with
// their geometry within 1 m and their one-way flag; a route walk over a road
// with turn lanes shows its lanes and marks the ones of the turn taken; the
// commands keep their command lines.
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#include "Engine/data/dbglobal.h"
#include "Engine/data/gdl.h"
#include "Engine/data/m2dl_loader.h"
#include "tests/data/db_fixture.h"
#include "tools/citybuild/citybuild.h"

namespace navi::test {
namespace {

constexpr const char *kSource = NAVI_SOURCE_DIR "/data/osm/gothenburg-west-roads.geojson.gz";
constexpr uint32_t kCode = 370200;

struct Decoded {
    std::vector<tagGPOINT> points;
    bool oneway = false;
};

double metres(double lon1, double lat1, double lon2, double lat2)
{
    constexpr double kRad = 3.14159265358979323846 / 180.0;
    const double x = (lon2 - lon1) * kRad * std::cos((lat1 + lat2) / 2 * kRad) * 6371000.0;
    const double y = (lat2 - lat1) * kRad * 6371000.0;
    return std::sqrt(x * x + y * y);
}

// Distance of a point (degrees) to a polyline in map coordinates, in metres.
double distanceTo(double lon, double lat, const std::vector<tagGPOINT> &line)
{
    double best = 1e18;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const double ax = line[i].x / 1e6, ay = line[i].y / 1e6, bx = line[i + 1].x / 1e6, by = line[i + 1].y / 1e6;
        const double c = std::cos(lat * 3.14159265358979323846 / 180.0);
        const double dx = (bx - ax) * c, dy = by - ay;
        const double len = dx * dx + dy * dy;
        double t = len > 0 ? (((lon - ax) * c) * dx + (lat - ay) * dy) / len : 0;
        t = std::clamp(t, 0.0, 1.0);
        best = std::min(best, metres(lon, lat, ax + t * (bx - ax), ay + t * (by - ay)));
    }
    return best;
}

nlohmann::json readSource()
{
    gzFile f = gzopen(kSource, "rb");
    std::string text;
    char buf[65536];
    int n = 0;
    while (f && (n = gzread(f, buf, sizeof(buf))) > 0) text.append(buf, static_cast<size_t>(n));
    if (f) gzclose(f);
    return nlohmann::json::parse(text, nullptr, false);
}

class CityBuildTest : public DbTest {
protected:
    void build()
    {
        citybuild::Network network;
        std::string error;
        ASSERT_TRUE(citybuild::readGeoJson(kSource, network, &error)) << error;
        citybuild::Summary summary;
        ASSERT_TRUE(citybuild::buildCity(network, kCode, nullptr, dir_, summary, &error)) << error;
        EXPECT_EQ(summary.roads, network.roads.size());
        EXPECT_GT(summary.meshes, 4u);
        EXPECT_GT(summary.bytes, 100000u);
        EXPECT_EQ(citybuild::summaryLine(summary).rfind("citybuild: 370200: ", 0), 0u);
    }

    // Every road of the most detailed level, by name.
    std::multimap<std::string, Decoded> decode()
    {
        std::multimap<std::string, Decoded> roads;
        EXPECT_EQ(dblpub_Init(root()), 0);
        tagDBLOADINFO load{};
        load.alParam[3] = 1;
        EXPECT_EQ(m2dl_Init(&load), 0);
        void *handle = m2dl_CreateAssociationID();
        EXPECT_NE(handle, nullptr);
        const tagGRECT rect{11800000, 57800000, 12000000, 57600000};
        tagGVAEOBJECTID keys[64];
        const int32_t n = m2dl_GetMeshIDListByRect(100, &rect, 64, keys);
        int32_t loaded = 0;
        for (int32_t k = 0; k < n; ++k) {
            tagGMESHREQUEST request{handle, M2DL_SECTION_ROADS | M2DL_SECTION_NAMES, 1, keys[k], {}};
            tagGMESHDATA mesh{};
            if (m2dl_GetMeshData(&request, &mesh) != 0) continue;
            ++loaded;
            for (uint32_t i = 0; i < mesh.unRoadCount; ++i) {
                const tagGMESHLINE &l = mesh.pstRoads[i];
                const auto *p = static_cast<const tagGPOINT *>(l.pPoints);
                char name[1100] = "";
                if (l.pszName) Gwcstoutf8(name, sizeof(name) - 1, l.pszName);
                roads.emplace(name, Decoded{std::vector<tagGPOINT>(p, p + l.usCount), (l.ucFlags & 0x02) != 0});
            }
            m2dl_Free(&mesh);
        }
        EXPECT_GE(loaded, 4);
        m2dl_ReleaseAssociationID(handle);
        m2dl_Uninit();
        return roads;
    }
};

TEST_F(CityBuildTest, TenNamedStreetsKeepTheirGeometryAndOneWayFlag)
{
    build();
    const auto roads = decode();
    const nlohmann::json source = readSource();
    ASSERT_TRUE(source.is_object());
    // Ten named ways spread over the file, half of them one-way.
    std::vector<const nlohmann::json *> picked;
    size_t oneways = 0;
    size_t seen = 0;
    for (const auto &f : source["features"]) {
        const auto &p = f["properties"];
        if (f["geometry"]["type"] != "LineString" || !p.contains("name") || !p.contains("highway") ||
            citybuild::roadClass(p["highway"].get<std::string>()) == 0) {
            continue;
        }
        const bool one = citybuild::isOneWay(p.value("oneway", ""), p.value("junction", ""));
        if (++seen % 97 != 0 || (one ? oneways >= 5 : picked.size() - oneways >= 5)) continue;
        oneways += one ? 1 : 0;
        picked.push_back(&f);
        if (picked.size() == 10) break;
    }
    ASSERT_EQ(picked.size(), 10u);
    EXPECT_EQ(oneways, 5u);
    for (const nlohmann::json *f : picked) {
        const auto &p = (*f)["properties"];
        const std::string name = citybuild::transliterate(p["name"].get<std::string>());
        const bool oneway = citybuild::isOneWay(p.value("oneway", ""), p.value("junction", ""));
        auto [begin, end] = roads.equal_range(name);
        ASSERT_NE(begin, end) << name;
        const auto &coords = (*f)["geometry"]["coordinates"];
        auto nearest = [&](double lon, double lat, double &best) {
            const Decoded *hit = nullptr;
            best = 1e18;
            for (auto it = begin; it != end; ++it) {
                const double d = distanceTo(lon, lat, it->second.points);
                if (d < best) {
                    best = d;
                    hit = &it->second;
                }
            }
            return hit;
        };
        for (size_t i = 0; i < coords.size(); ++i) {
            const double lon = coords[i][0].get<double>(), lat = coords[i][1].get<double>();
            double d = 0;
            nearest(lon, lat, d);
            EXPECT_LE(d, 1.0) << name << " point " << i;
            if (i + 1 < coords.size()) {
                // Midpoints belong to this way alone: its flag must be right.
                const double mlon = (lon + coords[i + 1][0].get<double>()) / 2;
                const double mlat = (lat + coords[i + 1][1].get<double>()) / 2;
                const Decoded *hit = nearest(mlon, mlat, d);
                ASSERT_NE(hit, nullptr);
                EXPECT_LE(d, 1.0) << name << " segment " << i;
                EXPECT_EQ(hit->oneway, oneway) << name;
            }
        }
    }
}

TEST_F(CityBuildTest, AreaLineQueryStopsAtItsRecordBlock)
{
    build();
    ASSERT_EQ(dblpub_Init(root()), 0);
    tagDBLOADINFO load{};
    load.alParam[3] = 1;
    ASSERT_EQ(m2dl_Init(&load), 0);
    void *handle = m2dl_CreateAssociationID();
    std::vector<uint8_t> buffer(M2DL_AREALINE_RECORDS * sizeof(tagGAREALINE) + 4 * 1024 * 1024);
    tagGAREALINERESULT result{buffer.data(), 0, static_cast<uint32_t>(buffer.size())};
    // Central Gothenburg: thousands of roads within 3 km.
    EXPECT_EQ(m2dl_GetMapAreaLine(handle, 11966000, 57706000, 0, 3000, &result), M2DL_AREALINE_RECORDS);
    EXPECT_EQ(result.unCount, static_cast<uint32_t>(M2DL_AREALINE_RECORDS));
    // A small buffer ends the query when the points no longer fit.
    tagGAREALINERESULT small{buffer.data(), 0, static_cast<uint32_t>(M2DL_AREALINE_RECORDS * sizeof(tagGAREALINE) + 600)};
    const int32_t n = m2dl_GetMapAreaLine(handle, 11966000, 57706000, 0, 3000, &small);
    EXPECT_GT(n, 0);
    EXPECT_LT(n, 50);
    m2dl_ReleaseAssociationID(handle);
    m2dl_Uninit();
}

// A level-4 road as the 2D loader hands it out.
struct MapRoad {
    tagGVAEOBJECTID key{};
    std::vector<tagGPOINT> points;
    uint8_t roadClass = 0;
    bool oneway = false;
};

std::vector<std::string> splitOn(const std::string &s, char c)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t at; (at = s.find(c, start)) != std::string::npos; start = at + 1) out.push_back(s.substr(start, at - start));
    out.push_back(s.substr(start));
    return out;
}

// Turns in the driving direction; 0 through, 1 left, 2 right (-1: none clear).
int turnOf(const tagGPOINT &a, const tagGPOINT &b, const tagGPOINT &c, const tagGPOINT &d)
{
    const double in = std::atan2(static_cast<double>(b.y) - a.y, static_cast<double>(b.x) - a.x);
    const double out = std::atan2(static_cast<double>(d.y) - c.y, static_cast<double>(d.x) - c.x);
    double deg = std::remainder(out - in, 2 * 3.14159265358979323846) * 180.0 / 3.14159265358979323846;
    if (std::fabs(deg) <= 20) return 0;
    if (std::fabs(deg) >= 45 && std::fabs(deg) <= 135) return deg > 0 ? 1 : 2;
    return -1;
}

bool laneAllows(const std::string &lane, int turn)
{
    for (const std::string &v : splitOn(lane, ';')) {
        if (turn == 0 && (v == "through" || v == "none" || v.empty())) return true;
        const std::string side = turn == 1 ? "left" : "right";
        if (turn != 0 && (v == side || v == "slight_" + side || v == "sharp_" + side)) return true;
    }
    return false;
}

// The lane as the 2D lane strings keep it: bit 0 left, bit 1 through, bit 2 right.
uint16_t laneBits(const std::string &lane)
{
    uint16_t b = 0;
    for (const std::string &v : splitOn(lane, ';')) {
        if (v.find("left") != std::string::npos) b |= 1;
        if (v == "through") b |= 2;
        if (v.find("right") != std::string::npos) b |= 4;
    }
    return b;
}

TEST_F(CityBuildTest, RouteWalkShowsTheTurnLanesOfASourceRoad)
{
    build();
    ASSERT_EQ(dblpub_Init(root()), 0);
    tagDBLOADINFO load{};
    load.alParam[3] = 1;
    ASSERT_EQ(m2dl_Init(&load), 0);
    void *handle = m2dl_CreateAssociationID();
    ASSERT_NE(handle, nullptr);
    // Every level-4 road with the key the loader gives it.
    std::vector<MapRoad> roads;
    const tagGRECT rect{11800000, 57800000, 12000000, 57600000};
    tagGVAEOBJECTID keys[64];
    const int32_t n = m2dl_GetMeshIDListByRect(100, &rect, 64, keys);
    for (int32_t k = 0; k < n; ++k) {
        tagGMESHREQUEST request{handle, M2DL_SECTION_ROADS, 1, keys[k], {}};
        tagGMESHDATA mesh{};
        if (m2dl_GetMeshData(&request, &mesh) != 0) continue;
        for (uint32_t i = 0; i < mesh.unRoadCount; ++i) {
            const tagGMESHLINE &l = mesh.pstRoads[i];
            MapRoad r;
            ASSERT_EQ(m2dl_GetPackRoadId(&mesh, static_cast<int32_t>(i), &r.key), 0);
            ASSERT_EQ(r.key.u8LayerID, 4);
            const auto *p = static_cast<const tagGPOINT *>(l.pPoints);
            r.points.assign(p, p + l.usCount);
            r.roadClass = l.ucClass;
            r.oneway = (l.ucFlags & 0x02) != 0;
            if (r.points.size() >= 2) roads.push_back(std::move(r));
        }
        m2dl_Free(&mesh);
    }
    ASSERT_GT(roads.size(), 12000u);
    std::multimap<std::pair<int32_t, int32_t>, size_t> byFirst, byLast;
    for (size_t i = 0; i < roads.size(); ++i) {
        byFirst.emplace(std::make_pair(roads[i].points.front().x, roads[i].points.front().y), i);
        byLast.emplace(std::make_pair(roads[i].points.back().x, roads[i].points.back().y), i);
    }
    auto wordOf = [&](const MapRoad &r) {
        tagGMESHROADPROP prop{};
        return m2dl_GetRoadProp(handle, &r.key, &prop) == 0 ? prop.unWord : 0u;
    };
    // Roads of class 2 and 4 count as inside a junction on a route walk: left out.
    auto walkable = [](uint8_t cls) { return cls != 2 && cls != 4; };

    // The first one-way road of the source with turn lanes whose end meets a
    // road it turns into clearly, with some of its lanes for that turn and some not.
    const nlohmann::json source = readSource();
    ASSERT_TRUE(source.is_object());
    struct Pick {
        std::string id, turnLanes;
        const MapRoad *road = nullptr;
        const MapRoad *next = nullptr;
        uint8_t direction = 0;
        uint32_t word = 0, nextWord = 0;
        int turn = -1;
    } pick;
    for (const auto &f : source["features"]) {
        const auto &p = f["properties"];
        if (f["geometry"]["type"] != "LineString" || !p.contains("turn:lanes") || !p.contains("highway")) continue;
        const uint32_t cls = citybuild::roadClass(p["highway"].get<std::string>());
        const std::string oneway = p.value("oneway", "");
        if (cls == 0 || !walkable(static_cast<uint8_t>(cls)) || oneway != "yes") continue;
        const std::string turnLanes = p["turn:lanes"].get<std::string>();
        const std::vector<std::string> lanes = splitOn(turnLanes, '|');
        if (lanes.size() < 2 || lanes.size() > GDL_MAX_LANES) continue;
        const std::string id = p.value("@id", f.value("id", ""));
        const uint32_t word = static_cast<uint32_t>(std::strtoull(id.c_str() + id.find('/') + 1, nullptr, 10) & 0x7FFFFFFFu);
        const auto &last = f["geometry"]["coordinates"].back();
        const std::pair<int32_t, int32_t> end{static_cast<int32_t>(std::lround(last[0].get<double>() * 1e6)),
                                              static_cast<int32_t>(std::lround(last[1].get<double>() * 1e6))};
        const MapRoad *road = nullptr;
        for (auto [it, stop] = byLast.equal_range(end); it != stop; ++it) {
            if (wordOf(roads[it->second]) == word) road = &roads[it->second];
        }
        if (!road) continue;
        const size_t m = road->points.size();
        auto consider = [&](const MapRoad &next, uint8_t direction) {
            if (pick.road || &next == road || !walkable(next.roadClass)) return;
            const size_t k = next.points.size();
            const int turn = direction == 0 ? turnOf(road->points[m - 2], road->points[m - 1], next.points[0], next.points[1])
                                            : turnOf(road->points[m - 2], road->points[m - 1], next.points[k - 1], next.points[k - 2]);
            if (turn < 0) return;
            size_t marked = 0;
            for (const std::string &lane : lanes) marked += laneAllows(lane, turn) ? 1 : 0;
            if (marked == 0 || marked == lanes.size()) return;
            pick = {id, turnLanes, road, &next, direction, word, wordOf(next), turn};
        };
        for (auto [it, stop] = byFirst.equal_range(end); it != stop; ++it) consider(roads[it->second], 0);
        for (auto [it, stop] = byLast.equal_range(end); it != stop; ++it) {
            if (!roads[it->second].oneway) consider(roads[it->second], 1);
        }
        if (pick.road) break;
    }
    ASSERT_NE(pick.road, nullptr);
    SCOPED_TRACE(pick.id + " turn:lanes=" + pick.turnLanes + " turn " + std::to_string(pick.turn));

    ASSERT_EQ(gdl_Init(&load), 0);
    tagGDLHANDLE *guide = gdl_CreateAssociationID();
    ASSERT_NE(guide, nullptr);
    // The junction data of the road names the road turned into.
    tagGVAEOBJECTID *linked = nullptr;
    const int32_t links = gdl_GetAssociateRoadID(guide, &pick.road->key, &linked);
    bool named = false;
    for (int32_t i = 0; i < links; ++i) {
        named = named || (linked[i].unObjectID == pick.nextWord && linked[i].unMeshID == pick.next->key.unMeshID);
    }
    EXPECT_TRUE(named);

    tagGGUIDEINFOROAD list[2] = {};
    list[0].stKey = pick.road->key;
    list[0].pstNext = &list[1];
    list[1].stKey = pick.next->key;
    list[1].ucDirection = pick.direction;
    tagGGUIDEINFOROAD out = list[0];
    void *block = nullptr;
    ASSERT_GT(gdl_LoadGuideInfo(guide, &out, &block), 0);
    EXPECT_EQ(out.unRoadWord, pick.word);
    EXPECT_GE(out.ucJunctionCount, 1);
    const std::vector<std::string> lanes = splitOn(pick.turnLanes, '|');
    ASSERT_EQ(out.ucLaneCount, lanes.size());
    const auto *shown = reinterpret_cast<const uint16_t *>(static_cast<const uint8_t *>(block) +
                                                           reinterpret_cast<intptr_t>(out.pusLanes));
    for (size_t i = 0; i < lanes.size(); ++i) {
        EXPECT_EQ(shown[i] & 0xFF, laneBits(lanes[i])) << "lane " << i;
        EXPECT_EQ(shown[i] >> 14, laneAllows(lanes[i], pick.turn) ? 1 : 0) << "lane " << i;
    }
    gdl_ReleaseAssociationID(guide);
    gdl_Uninit();
    m2dl_ReleaseAssociationID(handle);
    m2dl_Uninit();
}

TEST(CityBuildNames, TransliterationKeepsWhatGbkHolds)
{
    const std::pair<const char *, const char *> cases[] = {
        {"Östra Hamngatan", "Ostra Hamngatan"}, {"Järntorget", "Jarntorget"},   {"Ålandsgatan", "Alandsgatan"},
        {"Café Rosé", "Café Rosé"},             {"中山路", "中山路"},           {"Straße", "Strasse"},
        {"Ελλάδα", "Ελλ?δα"}};
    for (const auto &[in, out] : cases) {
        EXPECT_EQ(citybuild::transliterate(in), out) << in;
    }
    EXPECT_EQ(citybuild::roadClass("motorway"), 1u);
    EXPECT_EQ(citybuild::roadClass("construction"), 0u);
    EXPECT_TRUE(citybuild::isOneWay("-1", ""));
    EXPECT_TRUE(citybuild::isOneWay("", "roundabout"));
    EXPECT_FALSE(citybuild::isOneWay("no", "roundabout"));
}

// The commands: citybuild writes the database, mapdb-dump reads it back.
TEST_F(CityBuildTest, CommandsWriteAndDumpTheCity)
{
    const std::string out = dir_ + "cmd";
    const std::string build = std::string(CITYBUILD_EXE) + " --geojson " + kSource + " --adcode 370200 --out " + out;
    FILE *p = popen(build.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[512] = "";
    ASSERT_NE(fgets(line, sizeof(line), p), nullptr);
    EXPECT_EQ(pclose(p), 0);
    EXPECT_EQ(std::string(line).rfind("citybuild: 370200 ", 0), 0u) << line;
    EXPECT_NE(std::string(line).find(" roads, "), std::string::npos);

    p = popen((std::string(MAPDB_DUMP_EXE) + " " + out + " --city 370200 --roads").c_str(), "r");
    ASSERT_NE(p, nullptr);
    size_t lines = 0;
    bool sawOneWay = false;
    char row[4096];
    while (fgets(row, sizeof(row), p)) {
        ++lines;
        std::vector<std::string> fields;
        std::string s(row);
        s.pop_back();
        size_t at = 0;
        for (size_t tab; (tab = s.find('\t', at)) != std::string::npos; at = tab + 1) fields.push_back(s.substr(at, tab - at));
        fields.push_back(s.substr(at));
        ASSERT_EQ(fields.size(), 7u) << row;
        sawOneWay = sawOneWay || fields[2] == "1";
        EXPECT_EQ(fields[5].size(), std::string("11.9000000,57.7000000").size()) << row;
    }
    EXPECT_EQ(pclose(p), 0);
    EXPECT_GT(lines, 12000u);
    EXPECT_TRUE(sawOneWay);
    // A bad database: a message and a non-zero status.
    EXPECT_NE(std::system((std::string(MAPDB_DUMP_EXE) + " " + dir_ + "none --city 370200 --roads 2>/dev/null").c_str()), 0);
    EXPECT_NE(std::system((std::string(MAPDB_DUMP_EXE) + " " + out + " --city 110100 --roads 2>/dev/null").c_str()), 0);
}

}  // namespace
}  // namespace navi::test
