// The city builder's route network: the sample city's three levels read back
// with the route file decoder (Engine/route/roulfile.h) against its 2D roads
// read through the data layer, and small hand-made networks for bearings,
// turn prices, hubs and restrictions.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Engine/data/dbl.h"
#include "Engine/data/dblpub.h"
#include "Engine/data/m2dl_loader.h"
#include "Engine/data/roadcodes.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/route/rou_cost.h"
#include "Engine/route/roul.h"
#include "Engine/route/roulfile.h"
#include "tests/support/city_lines.h"
#include "tools/citybuild/citybuild.h"
#include "tools/citybuild/cityroute.h"

namespace navi::test {
namespace {

namespace rc = roadcodes;

constexpr double kPi = 3.14159265358979323846;

std::vector<uint8_t> readAll(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// ---- The route file, read with the decoder --------------------------------------------

struct MeshId {
    uint32_t level = 0;
    uint32_t mesh = 0;
    uint32_t subKey = 0;
    auto operator<=>(const MeshId &) const = default;
};

struct NodeId {
    MeshId mesh;
    uint32_t node = 0;
    auto operator<=>(const NodeId &) const = default;
};

struct LinkId {
    MeshId mesh;
    uint32_t link = 0;
    auto operator<=>(const LinkId &) const = default;
};

class RouteFile {
public:
    explicit RouteFile(const std::string &path) : bytes_(readAll(path))
    {
        const uint32_t size = static_cast<uint32_t>(bytes_.size());
        if (roulf_ReadFileHead(bytes_.data(), size, &head_) != ROULF_OK) return;
        ok_ = true;
        for (uint32_t L = 0; L < ROULF_LEVELS; ++L) {
            for (uint32_t e = 1; e <= head_.aunMeshCount[L]; ++e) {
                tagROULMESHENTRY entry;
                if (roulf_ReadMeshEntry(bytes_.data(), size, &head_, L, e, &entry) != ROULF_OK) continue;
                auto block = std::make_shared<std::vector<uint8_t>>(entry.unDecoded);
                if (roulf_DecodeBlock(bytes_.data(), size, &entry, block->data(), entry.unDecoded) != ROULF_OK) {
                    ok_ = false;
                    continue;
                }
                blocks_.push_back(block);
                const int32_t count = roulf_BlockMeshCount(block->data(), entry.unDecoded);
                std::vector<tagROULMESHVIEW> views(static_cast<size_t>(std::max(count, 0)));
                const int32_t laid = roulf_ParseBlock(block->data(), entry.unDecoded, 0, views.data(),
                                                      static_cast<uint32_t>(views.size()));
                if (laid != count) ok_ = false;
                for (int32_t i = 0; i < laid; ++i) {
                    meshes_[{L, views[i].stHead.unMesh, views[i].stHead.u8SubKey}] = views[i];
                    entryOf_[{L, views[i].stHead.unMesh, views[i].stHead.u8SubKey}] = e;
                }
                if (L == 0 && entry.unUpRoadPos != 0) upRoadPos_[e] = entry.unUpRoadPos;
            }
        }
    }
    bool ok() const { return ok_; }
    const tagROULFILEHEAD &head() const { return head_; }
    const std::map<MeshId, tagROULMESHVIEW> &meshes() const { return meshes_; }
    const tagROULMESHVIEW *mesh(const MeshId &id) const
    {
        auto it = meshes_.find(id);
        return it == meshes_.end() ? nullptr : &it->second;
    }
    bool arc(const LinkId &l, tagROULARC &out) const
    {
        const tagROULMESHVIEW *m = mesh(l.mesh);
        return m && roulf_Arc(m, l.link, &out) == ROULF_OK;
    }
    std::array<NodeId, 2> ends(const LinkId &l) const
    {
        uint32_t s = 0, e = 0;
        const tagROULMESHVIEW *m = mesh(l.mesh);
        EXPECT_TRUE(m && roulf_LinkEnds(m, l.link, &s, &e) == ROULF_OK);
        return {NodeId{l.mesh, s}, NodeId{l.mesh, e}};
    }
    tagROULNODE node(const NodeId &n) const
    {
        tagROULNODE out{};
        const tagROULMESHVIEW *m = mesh(n.mesh);
        EXPECT_TRUE(m && roulf_Node(m, n.node, &out) == ROULF_OK);
        return out;
    }
    // The related links of a simple node.
    std::vector<tagROULRELATED> related(const NodeId &n) const
    {
        std::vector<tagROULRELATED> out;
        const tagROULNODE rec = node(n);
        for (uint32_t k = 0; k < rec.unRelatedCount; ++k) {
            tagROULRELATED r{};
            EXPECT_EQ(roulf_Related(mesh(n.mesh), rec.unFirstRelated + k, &r), ROULF_OK);
            out.push_back(r);
        }
        return out;
    }
    std::vector<tagROULPAIR> prohibited(const NodeId &n) const
    {
        std::vector<tagROULPAIR> out;
        const tagROULNODE rec = node(n);
        for (uint32_t k = 0; k < rec.unProhibitedCount; ++k) {
            tagROULPAIR p{};
            EXPECT_EQ(roulf_Prohibited(mesh(n.mesh), rec.unFirstProhibited + k, &p), ROULF_OK);
            out.push_back(p);
        }
        return out;
    }
    // The border partner of a border node (its neighbour's node).
    bool partner(const NodeId &n, NodeId &out) const
    {
        const tagROULNODE rec = node(n);
        tagROULBORDER b{};
        if (!rec.bBorder || roulf_Border(mesh(n.mesh), rec.unA, &b) != ROULF_OK) return false;
        out = {{n.mesh.level, b.unNeighbourMesh, b.u8NeighbourSubKey}, b.unNeighbourNode};
        return true;
    }
    // The link a border node names in its own mesh.
    bool borderLink(const NodeId &n, LinkId &out) const
    {
        const tagROULNODE rec = node(n);
        tagROULBORDER b{};
        if (!rec.bBorder || roulf_Border(mesh(n.mesh), rec.unA, &b) != ROULF_OK) return false;
        out = {n.mesh, b.unLink};
        return true;
    }
    // Nodes that are the same junction for the search: the same node or a border pair.
    bool meet(const NodeId &a, const NodeId &b) const
    {
        NodeId p;
        return a == b || (partner(a, p) && p == b);
    }
    std::vector<tagROULDOWNLINK> down(const LinkId &l) const
    {
        std::vector<tagROULDOWNLINK> out;
        tagROULRANGE h{};
        const tagROULMESHVIEW *m = mesh(l.mesh);
        if (!m || roulf_DownHead(m, l.link, &h) != ROULF_OK) return out;
        for (uint32_t k = 0; k < h.unCount; ++k) {
            tagROULDOWNLINK d{};
            EXPECT_EQ(roulf_DownLink(m, h.unFirst + k, &d), ROULF_OK);
            out.push_back(d);
        }
        return out;
    }
    // Level-1 and level-2 road ids of a level-0 link from the up-road data.
    bool upRoad(const LinkId &l, uint32_t &one, uint32_t &two) const
    {
        auto e = entryOf_.find(l.mesh);
        if (e == entryOf_.end()) return false;
        auto pos = upRoadPos_.find(e->second);
        if (pos == upRoadPos_.end()) return false;
        std::vector<uint8_t> &data = upRoads_[e->second];
        tagROULUPROAD up{};
        if (data.empty()) {
            const uint32_t size = static_cast<uint32_t>(bytes_.size());
            uint32_t stored = 0, decoded = 0;
            if (roulf_UpRoadSizes(bytes_.data(), size, pos->second, &stored, &decoded) != ROULF_OK) return false;
            data.resize(decoded);
            if (roulf_DecodeUpRoad(bytes_.data(), size, pos->second, data.data(), decoded) != ROULF_OK) return false;
        }
        return roulf_ParseUpRoad(data.data(), static_cast<uint32_t>(data.size()), &up) == ROULF_OK &&
               roulf_UpRoad(&up, l.mesh.subKey, l.link, &one, &two) == ROULF_OK;
    }

private:
    std::vector<uint8_t> bytes_;
    tagROULFILEHEAD head_{};
    bool ok_ = false;
    std::vector<std::shared_ptr<std::vector<uint8_t>>> blocks_;
    std::map<MeshId, tagROULMESHVIEW> meshes_;
    std::map<MeshId, uint32_t> entryOf_;
    std::map<uint32_t, uint32_t> upRoadPos_;
    mutable std::map<uint32_t, std::vector<uint8_t>> upRoads_;  // decoded, by entry
};

bool isPlaceholder(const tagROULARC &a)
{
    return (a.u8Byte3 & ROULF_PASSAGE_MASK) == 0 && a.unLength == 0 && !roulf_ArcIsConnector(&a);
}

// Length in 0.1 m along points of millionths of a degree: each segment on the
// WGS-84 meridian and normal radii at its middle latitude.
double tenthsAlong(const std::vector<tagGPOINT> &pts)
{
    const double a = 6378137.0, f = 1 / 298.257223563, e2 = f * (2 - f);
    double sum = 0;
    for (size_t i = 1; i < pts.size(); ++i) {
        const double lat = (pts[i - 1].y + pts[i].y) / 2.0 * 1e-6 * kPi / 180;
        const double w = std::sqrt(1 - e2 * std::sin(lat) * std::sin(lat));
        const double north = (pts[i].y - pts[i - 1].y) * 1e-6 * kPi / 180 * a * (1 - e2) / (w * w * w);
        const double east = (pts[i].x - pts[i - 1].x) * 1e-6 * kPi / 180 * a / w * std::cos(lat);
        sum += std::sqrt(north * north + east * east);
    }
    return sum * 10;
}

// Heading in degrees counter-clockwise from east (flat, by the cosine of the latitude).
double degrees(const tagGPOINT &a, const tagGPOINT &b)
{
    const double c = std::cos((a.y + b.y) / 2.0 * 1e-6 * kPi / 180);
    double d = std::atan2(static_cast<double>(b.y - a.y), (b.x - a.x) * c) * 180 / kPi;
    return d < 0 ? d + 360 : d;
}

// Difference of two angles in degrees, 0-180.
double apart(double a, double b)
{
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180 ? 360 - d : d;
}

// ---- The sample city ----------------------------------------------------------------------

constexpr int32_t kDetailScale = 100;  // selects data level 4
const tagGRECT kCityRect{11800000, 57800000, 12000000, 57600000};

struct Piece : navi::test::CityLine {
    bool drivable() const { return rc::flagsBindable(flags) && rc::isOpen(rc::flagsDirection(flags)); }
};

class SampleRoute : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        file_ = new RouteFile(std::string(NAVI_CITY_DATA) + "chn/c370200/route/route.dat");
        const std::u16string root = u16(NAVI_CITY_DATA);
        tagGINITPATHS paths{};
        Gstrlcpy(paths.szPath[0], reinterpret_cast<const GCHAR *>(root.c_str()), GMAX_PATH);
        paths.alLoaderParam[3] = 1;
        ASSERT_EQ(dbl_Init(DBL_BIT_MAP, &paths), 0);
        void *handle = m2dl_CreateAssociationID();
        ASSERT_NE(handle, nullptr);
        pieces_ = new std::vector<Piece>();
        for (navi::test::CityLine &line : navi::test::readCityLines(handle, kDetailScale, kCityRect)) {
            Piece p;
            static_cast<navi::test::CityLine &>(p) = std::move(line);
            pieces_->push_back(std::move(p));
        }
        m2dl_ReleaseAssociationID(handle);
    }
    static void TearDownTestSuite()
    {
        dbl_Uninit(DBL_BIT_MAP);
        delete file_;
        delete pieces_;
        file_ = nullptr;
        pieces_ = nullptr;
    }
    static std::u16string u16(const std::string &s) { return std::u16string(s.begin(), s.end()); }
    static LinkId linkOf(const tagGVAEOBJECTID &key)
    {
        return {{0, key.unMeshID, ROULF_ID_SUBKEY(key.unObjectID)}, ROULF_ID_INDEX(key.unObjectID)};
    }
    // The point of every level-0 node a drivable road ends at.
    static std::map<NodeId, tagGPOINT> nodePoints()
    {
        std::map<NodeId, tagGPOINT> at;
        for (const Piece &p : *pieces_) {
            if (!p.drivable()) continue;
            const auto ends = file_->ends(linkOf(p.key));
            at[ends[0]] = p.pts.front();
            at[ends[1]] = p.pts.back();
        }
        return at;
    }

    static RouteFile *file_;
    static std::vector<Piece> *pieces_;
};

RouteFile *SampleRoute::file_ = nullptr;
std::vector<Piece> *SampleRoute::pieces_ = nullptr;

// Every drivable 2D road is the level-0 link of its id, with its length,
// passage and end points; every other level-0 link is a placeholder or a
// connector.
TEST_F(SampleRoute, EveryDrivableRoadIsTheLinkOfItsIdAndBack)
{
    ASSERT_TRUE(file_->ok());
    ASSERT_GT(pieces_->size(), 1000u);
    std::set<LinkId> roads;
    std::map<NodeId, tagGPOINT> at;
    size_t drivable = 0;
    for (const Piece &p : *pieces_) {
        if (!p.drivable()) continue;
        ++drivable;
        const LinkId id = linkOf(p.key);
        roads.insert(id);
        tagROULARC arc{};
        ASSERT_TRUE(file_->arc(id, arc)) << p.key.unMeshID << " " << p.key.unObjectID;
        EXPECT_FALSE(roulf_ArcIsConnector(&arc));
        EXPECT_EQ(arc.u8Byte3 & ROULF_PASSAGE_MASK, rc::routePassage(rc::flagsDirection(p.flags)));
        EXPECT_NEAR(arc.unLength, tenthsAlong(p.pts), 1.0) << p.key.unObjectID;
        EXPECT_GE(arc.u8Class, 1);
        EXPECT_LE(arc.u8Class, 5);
        EXPECT_LE(arc.u8RoadType, 2);
        EXPECT_GT(roulf_ArcSpeed(&arc), 0u);
        EXPECT_EQ(arc.usRoadNumber, 0);
        // Its ends are nodes of one point each: a node never joins two points.
        const auto ends = file_->ends(id);
        for (int e = 0; e < 2; ++e) {
            const tagGPOINT &pt = e == 0 ? p.pts.front() : p.pts.back();
            auto [it, added] = at.emplace(ends[e], pt);
            EXPECT_TRUE(it->second.x == pt.x && it->second.y == pt.y) << "node " << ends[e].node;
        }
    }
    EXPECT_GT(drivable, 5000u);
    // Simple nodes of one mesh never share a point (ends merge by point).
    std::set<std::tuple<MeshId, int32_t, int32_t>> simple;
    for (const auto &[node, pt] : at) {
        if (file_->node(node).bBorder) continue;
        EXPECT_TRUE(simple.insert({node.mesh, pt.x, pt.y}).second) << pt.x << " " << pt.y;
    }
    // And back: every link of level 0 is a road, a connector or a placeholder.
    size_t links = 0;
    for (const auto &[mid, view] : file_->meshes()) {
        if (mid.level != 0) continue;
        for (uint32_t k = 0; k < view.stHead.unLinks; ++k) {
            tagROULARC arc{};
            ASSERT_EQ(roulf_Arc(&view, k, &arc), ROULF_OK);
            const bool road = roads.count({mid, k}) != 0;
            if (k == 0) {
                EXPECT_TRUE(isPlaceholder(arc));
            }
            if (!road && !isPlaceholder(arc)) {
                EXPECT_TRUE(roulf_ArcIsConnector(&arc)) << mid.mesh << " " << k;
            }
            links += road ? 1 : 0;
        }
    }
    EXPECT_EQ(links, drivable);
}

// Straight roads of two points carry the heading of their one segment at
// both ends.
TEST_F(SampleRoute, StraightRoadsCarryTheirHeadingAtBothEnds)
{
    size_t checked = 0;
    for (const Piece &p : *pieces_) {
        if (!p.drivable() || p.pts.size() != 2) continue;
        tagROULARC arc{};
        ASSERT_TRUE(file_->arc(linkOf(p.key), arc));
        const double d = degrees(p.pts[0], p.pts[1]);
        EXPECT_LE(apart(arc.u8StartBearing * 2.0, d), 2.0) << p.key.unObjectID;
        EXPECT_LE(apart(arc.u8EndBearing * 2.0, d), 2.0) << p.key.unObjectID;
        ++checked;
    }
    EXPECT_GT(checked, 100u);
}

// Border nodes come in pairs at one point; a connector joins a hub node to
// the border node paired with its road's end, runs the way its road runs and
// carries its road's bearing at that end.
TEST_F(SampleRoute, BorderPairsAndConnectorsJoinOnePoint)
{
    const std::map<NodeId, tagGPOINT> at = nodePoints();
    size_t connectors = 0, pairs = 0;
    std::set<NodeId> hubs;
    for (const auto &[mid, view] : file_->meshes()) {
        for (uint32_t n = 0; n < view.stHead.unNodes; ++n) {
            const NodeId node{mid, n};
            NodeId other, back;
            if (!file_->partner(node, other)) continue;
            ++pairs;
            ASSERT_NE(file_->mesh(other.mesh), nullptr);
            ASSERT_TRUE(file_->partner(other, back)) << "the partner is no border node";
            EXPECT_EQ(back, node);
            EXPECT_FALSE(other.mesh == node.mesh) << "a border pair within one mesh";
            if (mid.level == 0 && at.count(node) && at.count(other)) {
                EXPECT_TRUE(at.at(node).x == at.at(other).x && at.at(node).y == at.at(other).y);
            }
        }
        for (uint32_t k = 0; k < view.stHead.unLinks; ++k) {
            tagROULARC arc{};
            ASSERT_EQ(roulf_Arc(&view, k, &arc), ROULF_OK);
            if (!roulf_ArcIsConnector(&arc)) continue;
            ++connectors;
            EXPECT_EQ(arc.unLength, 0u);
            EXPECT_EQ(arc.u8Byte3 & ROULF_PASSAGE_MASK, ROULF_PASSAGE_ALONG | ROULF_PASSAGE_AGAINST);
            EXPECT_EQ(arc.u8StartBearing, arc.u8EndBearing);
            const auto ends = file_->ends({mid, k});
            const bool inward = file_->node(ends[0]).bBorder != 0;  // from the road's border node to the hub
            const NodeId border = ends[inward ? 0 : 1];
            const NodeId hub = ends[inward ? 1 : 0];
            EXPECT_FALSE(file_->node(hub).bBorder);
            hubs.insert(hub);
            NodeId roadNode;
            LinkId own, road;
            ASSERT_TRUE(file_->borderLink(border, own));
            EXPECT_EQ(own, (LinkId{mid, k}));
            ASSERT_TRUE(file_->partner(border, roadNode));
            ASSERT_TRUE(file_->borderLink(roadNode, road));
            tagROULARC roadArc{};
            ASSERT_TRUE(file_->arc(road, roadArc));
            EXPECT_FALSE(roulf_ArcIsConnector(&roadArc));
            const auto roadEnds = file_->ends(road);
            // Inward: the road ends at the point; outward: it starts there.
            EXPECT_EQ(roadEnds[inward ? 1 : 0], roadNode);
            EXPECT_EQ(arc.u8StartBearing, inward ? roadArc.u8EndBearing : roadArc.u8StartBearing);
            EXPECT_EQ(arc.u8Class, roadArc.u8Class);
            EXPECT_EQ(arc.u8RoadType, roadArc.u8RoadType);
            if (mid.level == 0) {
                ASSERT_TRUE(at.count(hub) && at.count(roadNode));
                EXPECT_TRUE(at.at(hub).x == at.at(roadNode).x && at.at(hub).y == at.at(roadNode).y);
            }
        }
    }
    std::printf("[ sample   ] %zu border nodes, %zu connectors at %zu hub junctions\n", pairs, connectors, hubs.size());
    EXPECT_GT(pairs, 0u);
}

// Up links name the upper link that lists the link at that position; the down
// links of an upper link follow one another in travel order, run its way and
// sum to its length; the up-road data gives the same ids.
TEST_F(SampleRoute, UpperLinksCoverChainsInTravelOrder)
{
    tagGVAEOBJECTID areaKey{};
    ASSERT_FALSE(pieces_->empty());
    areaKey = pieces_->front().key;
    std::array<size_t, ROULF_LEVELS> links{}, covered{};
    for (const auto &[mid, view] : file_->meshes()) {
        for (uint32_t k = 0; k < view.stHead.unLinks; ++k) {
            tagROULARC arc{};
            ASSERT_EQ(roulf_Arc(&view, k, &arc), ROULF_OK);
            if (isPlaceholder(arc)) continue;
            if (!roulf_ArcIsConnector(&arc)) ++links[mid.level];
            // Up link: the reader's upper mesh lists this link at its position.
            tagROULUPLINK up{};
            uint32_t upper = 0;
            if (mid.level + 1 < ROULF_LEVELS && roulf_UpLink(&view, k, &up) == ROULF_OK && up.unUpperId != 0) {
                ++covered[mid.level];
                tagGVAEOBJECTID key = areaKey, top{};
                key.u8LayerID = static_cast<uint8_t>(ROULF_LEVEL_LAYER(mid.level));
                key.unMeshID = mid.mesh;
                ASSERT_EQ(dblpub_GetTopLayMapNo(&key, &top), 0);
                upper = top.unMeshID;
                const LinkId u{{mid.level + 1, upper, ROULF_ID_SUBKEY(up.unUpperId)}, ROULF_ID_INDEX(up.unUpperId)};
                const auto down = file_->down(u);
                ASSERT_GE(up.usPosition, 1);
                ASSERT_LE(up.usPosition, down.size()) << "mesh " << mid.mesh << " link " << k;
                const tagROULDOWNLINK &d = down[up.usPosition - 1];
                EXPECT_EQ(d.unMesh, mid.mesh);
                EXPECT_EQ(d.unId, ROULF_ID(mid.subKey, k));
                EXPECT_EQ(d.unLength, arc.unLength);
            }
            if (mid.level == 0) {
                uint32_t one = 0, two = 0;
                ASSERT_TRUE(file_->upRoad({mid, k}, one, two));
                EXPECT_EQ(one, up.unUpperId);
                uint32_t second = 0;
                if (up.unUpperId != 0) {
                    tagROULUPLINK up2{};
                    const tagROULMESHVIEW *m1 = file_->mesh({1, upper, ROULF_ID_SUBKEY(up.unUpperId)});
                    ASSERT_NE(m1, nullptr);
                    ASSERT_EQ(roulf_UpLink(m1, ROULF_ID_INDEX(up.unUpperId), &up2), ROULF_OK);
                    second = up2.unUpperId;
                }
                EXPECT_EQ(two, second);
            }
            if (mid.level == 0) continue;
            // Down links: in travel order, running the upper link's way.
            const auto down = file_->down({mid, k});
            if (roulf_ArcIsConnector(&arc)) {
                EXPECT_TRUE(down.empty());
                continue;
            }
            ASSERT_FALSE(down.empty()) << "level " << mid.level << " link " << k;
            uint64_t sum = 0;
            NodeId last{};
            for (size_t i = 0; i < down.size(); ++i) {
                const LinkId low{{mid.level - 1, down[i].unMesh, ROULF_ID_SUBKEY(down[i].unId)}, ROULF_ID_INDEX(down[i].unId)};
                tagROULARC la{};
                ASSERT_TRUE(file_->arc(low, la));
                EXPECT_EQ(la.unLength, down[i].unLength);
                if (!roulf_ArcIsConnector(&la)) {
                    EXPECT_EQ(la.u8Byte3 & ROULF_PASSAGE_MASK, arc.u8Byte3 & ROULF_PASSAGE_MASK);
                    EXPECT_EQ(la.u8Class, arc.u8Class);
                }
                sum += down[i].unLength;
                const auto ends = file_->ends(low);
                if (i > 0) {
                    EXPECT_TRUE(file_->meet(last, ends[0])) << "level " << mid.level << " link " << k << " at " << i;
                }
                last = ends[1];
            }
            EXPECT_EQ(sum, arc.unLength);
        }
    }
    std::printf("[ sample   ] links per level %zu / %zu / %zu; covered from below %zu / %zu\n", links[0], links[1],
                links[2], covered[0], covered[1]);
    EXPECT_GT(links[1], 0u);
    EXPECT_GT(links[2], 0u);
    EXPECT_LT(links[2], links[1]);
    EXPECT_LT(links[1], links[0]);
}

// Strongly connected parts of a directed graph (Kosaraju, iterative): a part
// number per vertex.
std::vector<uint32_t> strongParts(const std::vector<std::vector<uint32_t>> &out)
{
    const uint32_t n = static_cast<uint32_t>(out.size());
    std::vector<std::vector<uint32_t>> in(n);
    for (uint32_t v = 0; v < n; ++v) {
        for (uint32_t w : out[v]) in[w].push_back(v);
    }
    std::vector<uint32_t> order;
    std::vector<bool> seen(n, false);
    for (uint32_t r = 0; r < n; ++r) {
        if (seen[r]) continue;
        std::vector<std::pair<uint32_t, size_t>> stack{{r, 0}};
        seen[r] = true;
        while (!stack.empty()) {
            auto &[v, i] = stack.back();
            if (i < out[v].size()) {
                const uint32_t w = out[v][i++];
                if (!seen[w]) {
                    seen[w] = true;
                    stack.push_back({w, 0});
                }
            } else {
                order.push_back(v);
                stack.pop_back();
            }
        }
    }
    std::vector<uint32_t> part(n, UINT32_MAX);
    uint32_t parts = 0;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (part[*it] != UINT32_MAX) continue;
        std::vector<uint32_t> stack{*it};
        part[*it] = parts;
        while (!stack.empty()) {
            const uint32_t v = stack.back();
            stack.pop_back();
            for (uint32_t w : in[v]) {
                if (part[w] == UINT32_MAX) {
                    part[w] = parts;
                    stack.push_back(w);
                }
            }
        }
        ++parts;
    }
    return part;
}

// The junctions of a level as graph vertices (a border pair is one junction)
// and its links as edges by their passage.
struct LevelGraph {
    std::map<NodeId, uint32_t> vertex;
    std::vector<std::vector<uint32_t>> out;
    uint32_t of(const RouteFile &f, const NodeId &n)
    {
        NodeId p;
        const NodeId key = f.partner(n, p) && p < n ? p : n;
        auto [it, added] = vertex.emplace(key, static_cast<uint32_t>(out.size()));
        if (added) out.emplace_back();
        return it->second;
    }
};

LevelGraph levelGraph(const RouteFile &f, uint32_t level)
{
    LevelGraph g;
    for (const auto &[mid, view] : f.meshes()) {
        if (mid.level != level) continue;
        for (uint32_t k = 0; k < view.stHead.unLinks; ++k) {
            tagROULARC arc{};
            if (roulf_Arc(&view, k, &arc) != ROULF_OK || isPlaceholder(arc)) continue;
            const auto ends = f.ends({mid, k});
            const uint32_t a = g.of(f, ends[0]), b = g.of(f, ends[1]);
            if (arc.u8Byte3 & ROULF_PASSAGE_ALONG) g.out[a].push_back(b);
            if (arc.u8Byte3 & ROULF_PASSAGE_AGAINST) g.out[b].push_back(a);
        }
    }
    return g;
}

// Within each strongly connected part of level 0, the links of level 1 and
// of level 2 form one strongly connected part: a search that climbs can
// still reach every upper link the level-0 graph reaches.
TEST_F(SampleRoute, UpperLevelsStayConnectedWhereLevelZeroIs)
{
    LevelGraph g0 = levelGraph(*file_, 0);
    const std::vector<uint32_t> part0 = strongParts(g0.out);
    for (uint32_t level = 1; level < ROULF_LEVELS; ++level) {
        SCOPED_TRACE(level);
        LevelGraph g = levelGraph(*file_, level);
        const std::vector<uint32_t> part = strongParts(g.out);
        // The level-0 junction under each upper junction: follow the first
        // (or last) down link of a link at it down to level 0.
        std::map<uint32_t, std::set<uint32_t>> upperPartsOf;  // level-0 part -> upper parts
        for (const auto &[mid, view] : file_->meshes()) {
            if (mid.level != level) continue;
            for (uint32_t k = 0; k < view.stHead.unLinks; ++k) {
                tagROULARC arc{};
                ASSERT_EQ(roulf_Arc(&view, k, &arc), ROULF_OK);
                if (isPlaceholder(arc) || roulf_ArcIsConnector(&arc)) continue;
                const auto ends = file_->ends({mid, k});
                for (int e = 0; e < 2; ++e) {
                    LinkId l{mid, k};
                    while (l.mesh.level > 0) {
                        const auto down = file_->down(l);
                        ASSERT_FALSE(down.empty());
                        const tagROULDOWNLINK &d = e == 0 ? down.front() : down.back();
                        l = {{l.mesh.level - 1, d.unMesh, ROULF_ID_SUBKEY(d.unId)}, ROULF_ID_INDEX(d.unId)};
                    }
                    const uint32_t v0 = g0.of(*file_, file_->ends(l)[e]);
                    upperPartsOf[part0.at(v0)].insert(part.at(g.of(*file_, ends[e])));
                }
            }
        }
        size_t split = 0;
        for (const auto &[p0, parts] : upperPartsOf) split += parts.size() > 1 ? 1 : 0;
        EXPECT_EQ(split, 0u) << "level-0 parts whose upper links fall apart";
        EXPECT_FALSE(upperPartsOf.empty());
    }
}

tagGVAEOBJECTID objectOf(const MeshId &mesh, uint32_t index)
{
    tagGVAEOBJECTID id{};
    id.u8LayerID = static_cast<uint8_t>(mesh.level);
    id.unMeshID = mesh.mesh;
    id.unObjectID = ROULF_ID(mesh.subKey, index);
    return id;
}

// The engine's reader answers every level-0 junction as the file lays it
// out: a border node gives its partner's one link, a node its own list.
TEST_F(SampleRoute, TheReaderCrossesMeshesAtEveryJunction)
{
    tagVMROUDATAHANDLE *h = roul_CreateHandleFromPath((std::string(NAVI_CITY_DATA) + "chn/c370200/route/route.dat").c_str());
    ASSERT_NE(h, nullptr);
    size_t borders = 0, nodes = 0;
    for (const auto &[mid, view] : file_->meshes()) {
        if (mid.level != 0) continue;
        for (uint32_t n = 0; n < view.stHead.unNodes; ++n) {
            const NodeId node{mid, n};
            const tagGVAEOBJECTID id = objectOf(mid, n);
            const tagGVAEOBJECTID *ids = nullptr;
            const uint8_t *values = nullptr;
            const int32_t count = roul_GetRelateLink(h, &id, &ids, &values);
            NodeId other;
            if (file_->partner(node, other)) {
                LinkId link;
                ASSERT_TRUE(file_->borderLink(other, link));
                ASSERT_EQ(count, 1) << mid.mesh << "/" << mid.subKey << " node " << n;
                EXPECT_EQ(ids[0].unMeshID, link.mesh.mesh);
                EXPECT_EQ(ids[0].unObjectID, ROULF_ID(link.mesh.subKey, link.link));
                EXPECT_EQ(values[0], file_->ends(link)[0] == other ? 1 : 0);
                ++borders;
                continue;
            }
            const auto related = file_->related(node);
            ASSERT_EQ(count, static_cast<int32_t>(related.size()));
            for (int32_t i = 0; i < count; ++i) {
                EXPECT_EQ(ids[i].unObjectID, ROULF_ID(mid.subKey, related[i].unLink));
                EXPECT_EQ(values[i], related[i].u8StartsHere);
            }
            ++nodes;
        }
    }
    EXPECT_GT(borders, 0u);
    EXPECT_GT(nodes, 0u);
    roul_ReleaseHandle(h);
}

// The corridor files parse; every level-2 mesh lies in every corridor and
// the city is found in its corridor file.
TEST_F(SampleRoute, CorridorFilesParse)
{
    const std::vector<uint8_t> mesh = readAll(std::string(NAVI_CITY_DATA) + "chn/c370200/route/meshcorr.dat");
    tagROULMESHCORR corr{};
    ASSERT_EQ(roulf_ParseMeshCorridor(mesh.data(), static_cast<uint32_t>(mesh.size()), file_->head().aunMeshCount[2],
                                      &corr),
              ROULF_OK);
    ASSERT_GE(corr.unMeshes, file_->head().aunMeshCount[2]);
    for (uint32_t s = 1; s <= corr.unMeshes; ++s) {
        for (uint32_t e = 1; e <= corr.unMeshes; ++e) {
            for (uint32_t k = 1; k <= corr.unMeshes; ++k) EXPECT_EQ(roulf_MeshInCorridor(mesh.data(), &corr, s, e, k), 1);
        }
    }
    const std::vector<uint8_t> city = readAll(std::string(NAVI_CITY_DATA) + "chn/overall/citycorr.dat");
    tagROULCITYCORR cc{};
    ASSERT_EQ(roulf_ParseCityCorridor(city.data(), static_cast<uint32_t>(city.size()), &cc), ROULF_OK);
    EXPECT_EQ(cc.unCities, 2u);
    const int32_t index = roulf_CityIndex(city.data(), &cc, 370200);
    ASSERT_EQ(index, 0);
    std::vector<uint8_t> bits(cc.unBytes);
    ASSERT_EQ(roulf_CityCorridor(city.data(), static_cast<uint32_t>(city.size()), &cc, 0, 0, bits.data()), ROULF_OK);
    EXPECT_EQ(bits[0], 1u);  // the city, never the padding region code
}

// ---- Small networks ------------------------------------------------------------------------

constexpr uint32_t kCode = 370200;

// A temporary folder with a GeoJSON source and the city built from it.
class SmallRoute : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "cityrouteXXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern + "/";
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // Builds the features into a city; the route file read back.
    std::unique_ptr<RouteFile> build(const std::string &features, citybuild::Summary *out = nullptr)
    {
        const std::string src = dir_ + "src.geojson";
        std::ofstream(src) << "{\"type\":\"FeatureCollection\",\"features\":[" << features << "]}";
        citybuild::Network network;
        std::string error;
        EXPECT_TRUE(citybuild::readGeoJson(src, network, &error)) << error;
        citybuild::Summary summary;
        EXPECT_TRUE(citybuild::buildCity(network, kCode, nullptr, dir_ + "city", summary, &error)) << error;
        if (out) *out = summary;
        return std::make_unique<RouteFile>(dir_ + "city/chn/c370200/route/route.dat");
    }
    std::string dir_;
};

std::string way(uint64_t id, const char *highway, std::vector<std::array<double, 2>> pts, const char *extra = "")
{
    std::string s = "{\"type\":\"Feature\",\"properties\":{\"@id\":\"way/" + std::to_string(id) + "\",\"highway\":\"" +
                    highway + "\"" + extra + "},\"geometry\":{\"type\":\"LineString\",\"coordinates\":[";
    for (size_t i = 0; i < pts.size(); ++i) {
        char buf[64];
        std::snprintf(buf, sizeof(buf), "%s[%.7f,%.7f]", i ? "," : "", pts[i][0], pts[i][1]);
        s += buf;
    }
    return s + "]}}";
}

std::string restriction(const char *kind, uint64_t from, uint64_t to, double lon, double lat)
{
    char buf[256];
    std::snprintf(buf, sizeof(buf),
                  "{\"type\":\"Feature\",\"properties\":{\"type\":\"restriction\",\"restriction\":\"%s\",\"from\":%llu,"
                  "\"to\":\"way/%llu\"},\"geometry\":{\"type\":\"Point\",\"coordinates\":[%.7f,%.7f]}}",
                  kind, static_cast<unsigned long long>(from), static_cast<unsigned long long>(to), lon, lat);
    return buf;
}

// A crossing of four arms of about 300 m (ways 1 south, 2 west, 3 north, 4
// east), each drawn towards the centre (south, west) or away from it (north,
// east).
struct Cross {
    double lon = 11.9;
    double lat = 57.7;
    const char *highway = "residential";
    std::string ways() const
    {
        const double dx = 0.005, dy = 0.0027;
        return way(1, highway, {{lon, lat - dy}, {lon, lat}}) + "," + way(2, highway, {{lon - dx, lat}, {lon, lat}}) +
               "," + way(3, highway, {{lon, lat}, {lon, lat + dy}}) + "," +
               way(4, highway, {{lon, lat}, {lon + dx, lat}});
    }
};

// The arm (1-4: S, W, N, E) of a level-0 road link of the crossing, by the
// heading away from the centre.
int armOf(const tagROULARC &a, bool startsAtCentre)
{
    const int deg = startsAtCentre ? a.u8StartBearing * 2 : (a.u8EndBearing * 2 + 180) % 360;
    switch (deg) {
    case 270: return 1;
    case 180: return 2;
    case 90: return 3;
    case 0: return 4;
    default: return 0;
    }
}

// The centre: the simple node with most related links, the arc of each
// related entry, and which arm each entry serves (a connector serves its road's arm).
struct Centre {
    NodeId node;
    std::vector<tagROULRELATED> related;
    std::vector<tagROULARC> arcs;
    std::vector<int> arms;
};

Centre centreOf(const RouteFile &f, uint32_t level = 0)
{
    Centre c;
    for (const auto &[mid, view] : f.meshes()) {
        if (mid.level != level) continue;
        for (uint32_t n = 0; n < view.stHead.unNodes; ++n) {
            const NodeId node{mid, n};
            if (f.node(node).bBorder) continue;
            const auto rel = f.related(node);
            if (rel.size() > c.related.size()) {
                c.node = node;
                c.related = rel;
            }
        }
    }
    for (const tagROULRELATED &r : c.related) {
        tagROULARC a{};
        EXPECT_TRUE(f.arc({c.node.mesh, r.unLink}, a));
        c.arcs.push_back(a);
        c.arms.push_back(armOf(a, r.u8StartsHere != 0));
    }
    return c;
}

// Headings and turn prices at a crossing, whole in one mesh and cut by a mesh
// line through its centre (the west arm in another mesh, joined through a
// connector): a right turn costs 1,800 and a left turn 3,600, through the
// connector as directly.
TEST_F(SmallRoute, RightAndLeftTurnsPriceFromTheirRows)
{
    for (double lon : {11.9, 11.875}) {
        SCOPED_TRACE(lon);
        Cross cross;
        cross.lon = lon;
        citybuild::Summary summary;
        auto f = build(cross.ways(), &summary);
        ASSERT_TRUE(f->ok());
        EXPECT_EQ(summary.route.links[0], 4u);
        EXPECT_EQ(summary.route.connectors[0], lon == 11.875 ? 1u : 0u);
        const Centre c = centreOf(*f);
        ASSERT_EQ(c.related.size(), 4u);
        std::map<int, size_t> entry;  // arm -> related entry
        for (size_t i = 0; i < c.arms.size(); ++i) entry[c.arms[i]] = i;
        ASSERT_EQ(entry.size(), 4u);
        ASSERT_EQ(entry.count(0), 0u);
        tagVMCOSTSTATE costs;
        rou_InitCostState(&costs);
        // Arriving from the south (northbound) at the centre.
        const size_t s = entry[1];
        const uint32_t inSense = c.related[s].u8StartsHere ? 1 : 0;
        auto price = [&](int arm) {
            const size_t o = entry[arm];
            const uint32_t outSense = c.related[o].u8StartsHere ? 0 : 1;
            return rou_TurnTableCost(&costs, rou_TurnAngle(&c.arcs[s], inSense, &c.arcs[o], outSense));
        };
        EXPECT_EQ(price(4), 1800u);  // right, onto the east arm
        EXPECT_EQ(price(2), 3600u);  // left, onto the west arm
        EXPECT_EQ(price(3), 0u);     // straight on
        if (lon == 11.875) {
            // The west road runs towards the centre, and so does its
            // connector: leaving the hub against it, the turn onto the road
            // (against it too) is straight.
            const size_t w = entry[2];
            ASSERT_TRUE(roulf_ArcIsConnector(&c.arcs[w]));
            EXPECT_EQ(c.related[w].u8StartsHere, 0);
            const auto ends = f->ends({c.node.mesh, c.related[w].unLink});
            NodeId roadNode;
            LinkId road;
            ASSERT_TRUE(f->partner(ends[0], roadNode));
            ASSERT_TRUE(f->borderLink(roadNode, road));
            tagROULARC ra{};
            ASSERT_TRUE(f->arc(road, ra));
            EXPECT_FALSE(roulf_ArcIsConnector(&ra));
            EXPECT_EQ(rou_TurnAngle(&c.arcs[w], 1, &ra, 1), 0u);
        }
    }
}

// Restriction features: no_left_turn from the south arm to the west arm, and
// only_straight_on from the east arm (to the west arm) prohibit exactly those
// turns at the centre, in one mesh and across a mesh line; primary roads
// carry them to the centres of levels 1 and 2.
TEST_F(SmallRoute, RestrictionsProhibitTheirPairsAtTheViaNode)
{
    for (const auto &[lon, highway] : {std::pair{11.9, "residential"}, std::pair{11.875, "residential"},
                                       std::pair{11.9, "primary"}}) {
        SCOPED_TRACE(std::to_string(lon) + " " + highway);
        Cross cross;
        cross.lon = lon;
        cross.highway = highway;
        citybuild::Summary summary;
        auto f = build(cross.ways() + "," + restriction("no_left_turn", 1, 2, lon, cross.lat) + "," +
                           restriction("only_straight_on", 4, 2, lon, cross.lat) + "," +
                           restriction("no_u_turn", 9, 2, lon, cross.lat),  // no way 9: unused
                       &summary);
        ASSERT_TRUE(f->ok());
        EXPECT_EQ(summary.route.turnsUnused, 1u);
        EXPECT_EQ(summary.route.prohibited, 4u);
        const uint32_t levels = std::string(highway) == "primary" ? ROULF_LEVELS : 1;
        for (uint32_t level = 0; level < levels; ++level) {
            const Centre c = centreOf(*f, level);
            ASSERT_EQ(c.related.size(), 4u) << "level " << level;
            std::set<std::pair<int, int>> got;
            for (const tagROULPAIR &p : f->prohibited(c.node)) {
                ASSERT_LT(p.u8In, c.arms.size());
                ASSERT_LT(p.u8Out, c.arms.size());
                got.insert({c.arms[p.u8In], c.arms[p.u8Out]});
            }
            const std::set<std::pair<int, int>> want = {{1, 2}, {4, 1}, {4, 3}, {4, 4}};
            EXPECT_EQ(got, want) << "level " << level;
            // The engine's reader refuses exactly those turns.
            tagVMROUDATAHANDLE *h = roul_CreateHandleFromPath((dir_ + "city/chn/c370200/route/route.dat").c_str());
            ASSERT_NE(h, nullptr);
            const tagGVAEOBJECTID node = objectOf(c.node.mesh, c.node.node);
            for (size_t i = 0; i < c.related.size(); ++i) {
                for (size_t o = 0; o < c.related.size(); ++o) {
                    const tagGVAEOBJECTID from = objectOf(c.node.mesh, c.related[i].unLink);
                    const tagGVAEOBJECTID to = objectOf(c.node.mesh, c.related[o].unLink);
                    EXPECT_EQ(roul_CheckLimit(h, &from, &to, &node) != 0, want.count({c.arms[i], c.arms[o]}) != 0)
                        << "level " << level << " arms " << c.arms[i] << " " << c.arms[o];
                }
            }
            roul_ReleaseHandle(h);
        }
    }
}

// A primary road of three ways in a line with side streets at the joints: the
// two ways drawn the road's way make one upper link (their level-0 links in
// travel order), the way drawn against them another; the side streets stay
// below.
TEST_F(SmallRoute, UpperLinksChainLinksRunningOneWay)
{
    const double lat = 57.7, dy = 0.002;
    const double x[] = {11.90, 11.905, 11.91, 11.915};
    citybuild::Summary summary;
    auto f = build(way(1, "primary", {{x[0], lat}, {x[1], lat}}) + "," + way(2, "primary", {{x[1], lat}, {x[2], lat}}) +
                       "," + way(3, "primary", {{x[3], lat}, {x[2], lat}}) + "," +
                       way(4, "residential", {{x[1], lat}, {x[1], lat + dy}}) + "," +
                       way(5, "residential", {{x[2], lat}, {x[2], lat + dy}}),
                   &summary);
    ASSERT_TRUE(f->ok());
    EXPECT_EQ(summary.route.links[0], 5u);
    for (uint32_t level = 1; level < ROULF_LEVELS; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(summary.route.links[level], 2u);
        std::vector<size_t> counts;
        for (const auto &[mid, view] : f->meshes()) {
            if (mid.level != level) continue;
            for (uint32_t k = 1; k < view.stHead.unLinks; ++k) {
                tagROULARC arc{};
                ASSERT_TRUE(f->arc({mid, k}, arc));
                const auto down = f->down({mid, k});
                counts.push_back(down.size());
                uint32_t sum = 0;
                for (size_t i = 0; i < down.size(); ++i) {
                    const LinkId low{{level - 1, down[i].unMesh, ROULF_ID_SUBKEY(down[i].unId)}, ROULF_ID_INDEX(down[i].unId)};
                    tagROULARC la{};
                    ASSERT_TRUE(f->arc(low, la));
                    EXPECT_EQ(la.u8Class, 4);  // primary roads only
                    EXPECT_EQ(la.u8StartBearing, arc.u8StartBearing);  // all run the upper link's way (east or west)
                    sum += down[i].unLength;
                    if (i > 0) {
                        const LinkId prev{{level - 1, down[i - 1].unMesh, ROULF_ID_SUBKEY(down[i - 1].unId)},
                                          ROULF_ID_INDEX(down[i - 1].unId)};
                        EXPECT_TRUE(f->meet(f->ends(prev)[1], f->ends(low)[0]));
                    }
                }
                EXPECT_EQ(sum, arc.unLength);
            }
        }
        std::sort(counts.begin(), counts.end());
        EXPECT_EQ(counts, (std::vector<size_t>{1, level == 1 ? 2u : 1u}));
    }
}

// Two primary ways meeting at a side street: they make one upper link when
// the turn from one into the other is free in the turn table (below 30
// degrees), two when it has a price.
TEST_F(SmallRoute, UpperLinksBreakWhereTheTurnHasAPrice)
{
    const double lat = 57.7, lon = 11.905, c = std::cos(lat * kPi / 180);
    for (const auto &[bend, links] : {std::pair{0, 1u}, std::pair{20, 1u}, std::pair{45, 2u}, std::pair{90, 2u}}) {
        SCOPED_TRACE(bend);
        const double a = bend * kPi / 180, d = 0.003;
        citybuild::Summary summary;
        auto f = build(way(1, "primary", {{lon - d / c, lat}, {lon, lat}}) + "," +
                           way(2, "primary", {{lon, lat}, {lon + d * std::cos(a) / c, lat + d * std::sin(a)}}) + "," +
                           way(3, "residential", {{lon, lat}, {lon, lat - d}}),
                       &summary);
        ASSERT_TRUE(f->ok());
        EXPECT_EQ(summary.route.links[1], links);
        EXPECT_EQ(summary.route.links[2], links);
    }
}

// What a feature's properties make a restriction of.
TEST(CityRouteRestrictions, PropertiesStateTheKindAndTheWays)
{
    struct Case {
        const char *type, *restriction, *motorcar, *except, *from, *to;
        bool ok, only;
        uint64_t fromId, toId;
    };
    const Case cases[] = {
        {"restriction", "no_left_turn", "", "", "12", "34", true, false, 12, 34},
        {"restriction", "only_straight_on", "", "", "way/5", "w6", true, true, 5, 6},
        {"restriction", "no_right_turn", "only_left_turn", "", "1", "2", true, true, 1, 2},
        {"restriction", "no_left_turn", "", "bicycle;motorcar", "1", "2", false, false, 0, 0},
        {"restriction", "no_entry", "", "", "1", "2", true, false, 1, 2},
        {"restriction", "give_way", "", "", "1", "2", false, false, 0, 0},
        {"restriction", "no_left_turn", "", "", "", "2", false, false, 0, 0},
        {"multipolygon", "no_left_turn", "", "", "1", "2", false, false, 0, 0},
    };
    for (const Case &c : cases) {
        citybuild::TurnRestriction t;
        EXPECT_EQ(citybuild::restrictionOf(c.type, c.restriction, c.motorcar, c.except, c.from, c.to, t), c.ok)
            << c.restriction << " " << c.except;
        if (!c.ok) continue;
        EXPECT_EQ(t.only, c.only);
        EXPECT_EQ(t.from, c.fromId);
        EXPECT_EQ(t.to, c.toId);
    }
}

}  // namespace
}  // namespace navi::test
