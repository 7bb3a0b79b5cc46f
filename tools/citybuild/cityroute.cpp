// The city's route network (see cityroute.h).
#include "tools/citybuild/cityroute.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <queue>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "Engine/data/roadcodes.h"
#include "Engine/route/rou_cost.h"

namespace navi::citybuild {

namespace {

namespace rc = roadcodes;
using mapdb::Point;
using mapdb::RouteMesh;

constexpr double kPi = 3.14159265358979323846;
// WGS-84.
constexpr double kAxis = 6378137.0;
constexpr double kFlattening = 1.0 / 298.257223563;
// The squared eccentricity, about 0.00669438 for this flattening; offset() derives both radii of
// curvature from it.
constexpr double kE2 = kFlattening * (2.0 - kFlattening);
// Speed of a link without one, for the connecting paths (km/h).
constexpr double kFallbackSpeed = 30.0;

// The x value fills the upper 32 bits and y the lower. Going through uint32_t keeps a negative y
// from spreading its sign bits over x: (1, -1) gives 0x00000001FFFFFFFF. Two link ends meet only
// when both coordinates are exactly equal, and maps keyed by this value run in unsigned order.
uint64_t keyOf(const Point &p) { return (static_cast<uint64_t>(static_cast<uint32_t>(p.x)) << 32) | static_cast<uint32_t>(p.y); }

// Metres east and north from a to b (millionths of a degree), on the
// ellipsoid's radii at the middle latitude.
void offset(const Point &a, const Point &b, double &east, double &north)
{
    // Halving and scaling happen in one factor: the sum of two latitudes in millionths times
    // 0.5e-6 is their mean in degrees. The cast makes the sum a double, so it can't overflow an
    // integer.
    const double phi = (static_cast<double>(a.y) + b.y) * 0.5e-6 * kPi / 180.0;
    const double s = std::sin(phi);
    const double w = 1.0 - kE2 * s * s;
    // Radius of curvature along the meridian, used for the north part; the east part uses the
    // normal radius scaled by the cosine of the latitude. At the equator one millionth of a degree
    // comes to about 0.1106 m north and 0.1113 m east.
    const double meridian = kAxis * (1.0 - kE2) / (w * std::sqrt(w));
    const double normal = kAxis / std::sqrt(w);
    east = (static_cast<double>(b.x) - a.x) * 1e-6 * kPi / 180.0 * normal * std::cos(phi);
    north = (static_cast<double>(b.y) - a.y) * 1e-6 * kPi / 180.0 * meridian;
}

// Straight distance on the local plane of offset(), so it suits the short steps between
// neighbouring points of a line.
double metres(const Point &a, const Point &b)
{
    double e = 0, n = 0;
    offset(a, b, e, n);
    return std::hypot(e, n);
}

// Heading from a to b in 2-degree units, counter-clockwise from east.
uint8_t heading(const Point &a, const Point &b)
{
    double e = 0, n = 0;
    offset(a, b, e, n);
    // atan2 yields -180 to 180 degrees, with 0 for two equal points; negative angles are then
    // moved up by a full turn.
    double deg = std::atan2(n, e) * 180.0 / kPi;
    if (deg < 0) deg += 360.0;
    // Rounding can reach 180, which is the same heading as 0, so the remainder wraps it: 359.5
    // degrees gives 179.75, rounds to 180 and becomes 0. Due north, 90 degrees, gives 45.
    return static_cast<uint8_t>(std::lround(deg / 2.0) % 180);
}

// ---- Node and mesh keys ---------------------------------------------------------

struct MeshKey {
    uint32_t mesh = 0;
    uint8_t subKey = 0;
    // Orders by mesh number, then sub key. The maps keyed by it therefore visit the sub meshes of
    // one mesh together and in rising order, and the file entries are filled in that order.
    auto operator<=>(const MeshKey &) const = default;
};

// A link of one level as the graph sees it: where it lies, its ends (stored
// points) and its arc record.
struct Link {
    MeshKey key;
    // Position of the link in its mesh's arc array, not in Level::links. Slot 0 holds a
    // placeholder, so links start at 1.
    uint32_t index = 0;
    // Points as keyOf() packs them; equal values mean the link is closed on itself.
    uint64_t from = 0;
    uint64_t to = 0;
    tagROULARC arc{};
    std::array<uint32_t, ROULF_LEVELS> mesh{};   // mesh numbers of the layers of levels 0-2
    // One-based place of the mesh among the file's entries on each level; the builder rejects 0.
    std::array<uint32_t, ROULF_LEVELS> entry{};
};

// A prohibited turn at a point: entering by link 'from', leaving by link 'to'.
struct Prohibition {
    uint64_t at = 0;
    // Both are positions in the Level::links of the level concerned, so they must be translated
    // when a turn is carried to the level above, as chains() does.
    size_t from = 0;
    size_t to = 0;
    // The ordering lets sort and unique remove repeated turns.
    auto operator<=>(const Prohibition &) const = default;
};

// A link of a route mesh: a level link or a connector.
struct LinkRef {
    MeshKey key;
    uint32_t index = 0;
};

// One route mesh of a level while it is built.
struct Mesh {
    // Taken from the links of the mesh in layOut(), which expects them to agree; the last one read
    // stands.
    uint32_t entry = 0;
    uint32_t parent = 0;  // mesh number one level up (0 on the top level)
    RouteMesh rm;
    // Per node: simple (related entries, prohibited pairs) or a border node.
    struct Node {
        bool border = false;
        // Place in rm.borders; used only when border is set.
        uint32_t borderIndex = 0;
        std::vector<tagROULRELATED> related;
        std::vector<tagROULPAIR> prohibited;
    };
    // Working form of the nodes. layOut() turns them into rm.nodes in the same order, so a number
    // given out by addNode() stays valid in the written records, and then clears this list.
    std::vector<Node> nodes;
    uint32_t addNode(bool border = false)
    {
        nodes.push_back({});
        nodes.back().border = border;
        // The number returned is stable, but a reference to a node is not: a later addNode() may
        // move the vector's storage.
        return static_cast<uint32_t>(nodes.size() - 1);
    }
};

// A level's graph as written.
struct Level {
    uint32_t level = 0;
    // A link's position here is its identity within the level; connectors, chain members and
    // prohibitions all refer to it.
    std::vector<Link> links;
    std::map<MeshKey, Mesh> meshes;
    // The connector of each link end at a hub point (none elsewhere).
    std::vector<std::array<std::optional<LinkRef>, 2>> connectors;
};

// Ends the build: the exception is caught in buildRouteNetwork(), which turns it into an error
// text.
void fail(const std::string &message) { throw std::runtime_error(message); }

// Fills arc slots that no link claims, so that link numbers and arc positions stay the same.
tagROULARC placeholderArc() { return mapdb::routeArc(0, 0, 0, 0, 0, 0); }

void setSpeed(tagROULARC &arc, uint32_t speed)
{
    // Speeds above 65535 are capped, then stored low byte first: 300 is 0x012C and becomes 0x2C,
    // 0x01. Subtracting 12 turns the field's offset in the record into an index in au8Extra.
    speed = std::min<uint32_t>(speed, 0xFFFF);
    arc.au8Extra[ROULF_ARC_SPEED_AT - 12] = static_cast<uint8_t>(speed);
    arc.au8Extra[ROULF_ARC_SPEED_AT - 11] = static_cast<uint8_t>(speed >> 8);
}

// Lays out the nodes of a level: nodes by point within a mesh, border pairs
// and hubs with connectors between meshes, prohibited pairs at their nodes.
// reserved: the first free link index of each mesh (connectors go after it).
void layOut(Level &lv, const std::map<MeshKey, uint32_t> &reserved, const std::vector<Prohibition> &prohibitions,
            RouteStats &stats)
{
    const uint32_t L = lv.level;
    // Creates every mesh before a link is placed, with all reserved slots filled. With first = 6,
    // slots 0 to 5 exist and the first connector gets index 6, so connectors can't collide with
    // link numbers.
    for (const auto &[key, first] : reserved) {
        Mesh &m = lv.meshes[key];
        m.rm.mesh = key.mesh;
        m.rm.subKey = key.subKey;
        m.rm.wide = true;
        m.rm.arcs.assign(first, placeholderArc());
        m.rm.linkEnds.assign(first, {0, 0});
    }
    for (const Link &l : lv.links) {
        Mesh &m = lv.meshes.at(l.key);
        m.entry = l.entry[L];
        m.parent = L + 1 < ROULF_LEVELS ? l.mesh[L + 1] : 0;
        // The checked access throws if a link's index lies outside the reserved slots, which ends
        // the build instead of writing elsewhere.
        m.rm.arcs.at(l.index) = l.arc;
    }
    lv.connectors.assign(lv.links.size(), {});
    // Link ends by point, in point order (the node numbers follow it).
    std::map<uint64_t, std::vector<std::pair<size_t, int>>> ends;
    for (size_t i = 0; i < lv.links.size(); ++i) {
        // End 0 is the link's start and end 1 its finish, here and in linkEnds, turnPlace and
        // connectors. A closed link enters the same point's list twice, once for each end.
        ends[lv.links[i].from].push_back({i, 0});
        ends[lv.links[i].to].push_back({i, 1});
    }
    // Points with a prohibited turn need a node with a related list, because a prohibited pair is
    // stored as two positions in that list. Border nodes have none, so such points may not become
    // a plain border pair.
    std::set<uint64_t> restricted;
    for (const Prohibition &p : prohibitions) restricted.insert(p.at);
    // Where each link end went: mesh and node, and its entry (position) in
    // the related list of the node that carries the point's turns.
    struct Place {
        MeshKey key;
        uint32_t node = 0;
        uint32_t position = 0;
    };
    // Keyed by link and end. Ends joined through a border pair get no place here, since those
    // nodes carry no turns.
    std::map<std::pair<size_t, int>, Place> turnPlace;
    auto related = [&](Mesh &m, uint32_t node, uint32_t link, bool startsHere) {
        Mesh::Node &n = m.nodes[node];
        n.related.push_back({link, static_cast<uint8_t>(startsHere ? 1 : 0)});
        // The position of the new entry is what a prohibited pair later refers to, so the order of
        // the related list must not change after this.
        return static_cast<uint32_t>(n.related.size() - 1);
    };
    for (const auto &[at, list] : ends) {
        std::map<MeshKey, uint32_t> perMesh;
        // Counts link ends, not links, so a closed link weighs twice.
        for (const auto &[i, e] : list) ++perMesh[lv.links[i].key];
        // All ends lie in one mesh: a single simple node takes them, however many there are, and
        // also carries the point's prohibited turns.
        if (perMesh.size() == 1) {
            Mesh &m = lv.meshes.at(perMesh.begin()->first);
            const uint32_t node = m.addNode();
            for (const auto &[i, e] : list) {
                m.rm.linkEnds[lv.links[i].index][e] = node;
                turnPlace[{i, e}] = {perMesh.begin()->first, node,
                                     related(m, node, lv.links[i].index, e == 0)};
            }
            continue;
        }
        if (list.size() == 2 && !restricted.count(at)) {
            // Two meshes, one link each: a border pair.
            const auto [ia, ea] = list[0];
            const auto [ib, eb] = list[1];
            Mesh &a = lv.meshes.at(lv.links[ia].key);
            Mesh &b = lv.meshes.at(lv.links[ib].key);
            // Both nodes are created before the border records, because each record names the
            // partner's node number. The two meshes differ here, and map elements keep their
            // address, so both references stay good.
            const uint32_t na = a.addNode(true);
            const uint32_t nb = b.addNode(true);
            a.nodes[na].borderIndex = static_cast<uint32_t>(a.rm.borders.size());
            // Each side records its own link, the partner node and the partner mesh, so the
            // crossing can be followed from either mesh.
            a.rm.borders.push_back({lv.links[ia].index, nb, b.rm.mesh, b.rm.subKey});
            b.nodes[nb].borderIndex = static_cast<uint32_t>(b.rm.borders.size());
            b.rm.borders.push_back({lv.links[ib].index, na, a.rm.mesh, a.rm.subKey});
            a.rm.linkEnds[lv.links[ia].index][ea] = na;
            b.rm.linkEnds[lv.links[ib].index][eb] = nb;
            ++stats.borderPairs[L];
            continue;
        }
        // A hub in the mesh with most link ends here.
        MeshKey hubKey = perMesh.begin()->first;
        for (const auto &[k, n] : perMesh) {
            if (n > perMesh.at(hubKey)) hubKey = k;
        }
        Mesh &h = lv.meshes.at(hubKey);
        const uint32_t hub = h.addNode();
        ++stats.hubs[L];
        for (const auto &[i, e] : list) {
            const Link &l = lv.links[i];
            // Links already in the hub's mesh attach directly; every other end needs a connector
            // and a border pair.
            if (l.key == hubKey) {
                h.rm.linkEnds[l.index][e] = hub;
                turnPlace[{i, e}] = {hubKey, hub, related(h, hub, l.index, e == 0)};
                continue;
            }
            Mesh &m = lv.meshes.at(l.key);
            // The connector takes the next arc slot after the reserved ones and earlier
            // connectors. The index has to fit 24 bits, since it shares an id with the sub key.
            const uint32_t c = static_cast<uint32_t>(h.rm.arcs.size());
            if (c > 0xFFFFFFu) fail("too many links in one route mesh");
            // Length 0 and open both ways: a connector adds no distance, and one-way rules stay
            // with the link it extends.
            tagROULARC arc = mapdb::routeArc(l.arc.u8Class, l.arc.u8RoadType, ROULF_PASSAGE_ALONG | ROULF_PASSAGE_AGAINST,
                                             0, 0, 0);
            arc.u8Kind = l.arc.u8Kind;
            // Both ends take the link's bearing at this point, so a turn at the hub has the same
            // angle as if the link itself reached it.
            arc.u8StartBearing = arc.u8EndBearing = e == 1 ? l.arc.u8EndBearing : l.arc.u8StartBearing;
            arc.au8Extra[ROULF_ARC_SPEED_AT - 12] = l.arc.au8Extra[ROULF_ARC_SPEED_AT - 12];
            arc.au8Extra[ROULF_ARC_SPEED_AT - 11] = l.arc.au8Extra[ROULF_ARC_SPEED_AT - 11];
            // Marks the arc so that it can be told from a real road of length 0.
            arc.au8Extra[ROULF_ARC_MARKS_AT - 12] = ROULF_ARC_MARK_CONNECTOR;
            h.rm.arcs.push_back(arc);
            // y is the connector's outer end in the hub's mesh and x the link's end in its own
            // mesh; the two border records below point at each other.
            const uint32_t y = h.addNode(true);
            const uint32_t x = m.addNode(true);
            h.nodes[y].borderIndex = static_cast<uint32_t>(h.rm.borders.size());
            h.rm.borders.push_back({c, x, m.rm.mesh, m.rm.subKey});
            m.nodes[x].borderIndex = static_cast<uint32_t>(m.rm.borders.size());
            m.rm.borders.push_back({l.index, y, h.rm.mesh, h.rm.subKey});
            // The link ends at the border node x instead of the hub, which lies in another mesh.
            m.rm.linkEnds[l.index][e] = x;
            // The connector runs the way its link runs.
            if (e == 1) {
                // The arc and its end pair are appended together, which keeps linkEnds parallel to
                // arcs. A link that finishes here leads y to hub; one that starts here leads hub
                // to y.
                h.rm.linkEnds.push_back({y, hub});
            } else {
                h.rm.linkEnds.push_back({hub, y});
            }
            // The hub lists the connector in place of the link, so a prohibited turn of the link
            // is stored against the connector's position.
            turnPlace[{i, e}] = {hubKey, hub, related(h, hub, c, e == 0)};
            // Kept for linkLevels(), which must put the connector beside its link in the down
            // links.
            lv.connectors[i][e] = LinkRef{hubKey, c};
            ++stats.connectors[L];
        }
    }
    // Prohibited pairs at the node that lists both links.
    for (const Prohibition &p : prohibitions) {
        auto endAt = [&](size_t i, int prefer) {
            const Link &l = lv.links[i];
            // An incoming link normally arrives by its finish and an outgoing one leaves by its
            // start. If the link is drawn the other way, the preferred end is not at the point and
            // the opposite end is taken; for a closed link the preferred end wins.
            return (prefer == 1 ? l.to : l.from) == p.at ? prefer : 1 - prefer;
        };
        const auto in = turnPlace.find({p.from, endAt(p.from, 1)});
        const auto out = turnPlace.find({p.to, endAt(p.to, 0)});
        // A pair can be stored only if both ends were placed at the same node of the same mesh;
        // anything else is left out.
        if (in == turnPlace.end() || out == turnPlace.end() || !(in->second.key == out->second.key) ||
            in->second.node != out->second.node) {
            continue;
        }
        Mesh::Node &n = lv.meshes.at(in->second.key).nodes[in->second.node];
        const tagROULPAIR pair{static_cast<uint8_t>(in->second.position), static_cast<uint8_t>(out->second.position)};
        // The pair holds one byte per position. This check comes before the pair is stored, so a
        // position above 255 ends the build and a shortened value never reaches the node.
        if (in->second.position > 0xFF || out->second.position > 0xFF) fail("a restricted node lists too many links");
        if (std::none_of(n.prohibited.begin(), n.prohibited.end(),
                         [&](const tagROULPAIR &q) { return q.u8In == pair.u8In && q.u8Out == pair.u8Out; })) {
            n.prohibited.push_back(pair);
            // Counted on level 0 only, since the turns carried up to higher levels repeat these.
            if (L == 0) ++stats.prohibited;
        }
    }
    // Node records with their lists.
    for (auto &[key, m] : lv.meshes) {
        for (const Mesh::Node &n : m.nodes) {
            if (n.border) {
                tagROULNODE rec{};
                rec.bBorder = 1;
                // A border node's record holds just the index of its border entry.
                rec.unA = n.borderIndex;
                m.rm.nodes.push_back(rec);
                continue;
            }
            // The counts share packed fields with other data in the record, so a count over its
            // mask would not fit.
            if (n.related.size() > ROULF_NODE_RELATED_MASK_W) fail("a node lists more links than its record holds");
            if (n.prohibited.size() > ROULF_NODE_PROHIBITED_MASK) fail("a node holds more prohibited turns than its record");
            // The start offsets are the sizes of the shared lists before this node's entries are
            // appended. If the first simple node relates 3 links, the next one starts at 3.
            m.rm.nodes.push_back(mapdb::routeSimpleNode(static_cast<uint32_t>(m.rm.related.size()),
                                                        static_cast<uint32_t>(n.related.size()), 0, 0,
                                                        static_cast<uint32_t>(m.rm.prohibited.size()),
                                                        static_cast<uint32_t>(n.prohibited.size())));
            m.rm.related.insert(m.rm.related.end(), n.related.begin(), n.related.end());
            m.rm.prohibited.insert(m.rm.prohibited.end(), n.prohibited.begin(), n.prohibited.end());
        }
        m.nodes.clear();
    }
}

// ---- Choosing the upper roads ----------------------------------------------------

// The directed graph of a level's links over its points.
class Graph {
public:
    explicit Graph(const std::vector<Link> &links)
    {
        // All points are numbered first, so the edge lists can be given their final size before
        // any edge is added.
        for (const Link &l : links) {
            id(l.from);
            id(l.to);
        }
        out_.resize(ids_.size());
        in_.resize(ids_.size());
        for (size_t i = 0; i < links.size(); ++i) {
            const Link &l = links[i];
            const uint8_t pass = l.arc.u8Byte3 & ROULF_PASSAGE_MASK;
            const double speed = roulf_ArcSpeed(&l.arc) > 0 ? roulf_ArcSpeed(&l.arc) : kFallbackSpeed;
            // Travel time as length over speed. The unit doesn't matter, because times are only
            // compared: 5000 at 50 gives 100, and the same length at the fallback 30 gives about
            // 167.
            const double w = l.arc.unLength / speed;
            const uint32_t a = ids_.at(l.from), b = ids_.at(l.to);
            // One edge per permitted direction. A link open both ways gives two edges with the
            // same link number; a closed one gives none, though its points still count as nodes.
            if (pass & ROULF_PASSAGE_ALONG) add(a, b, i, w);
            if (pass & ROULF_PASSAGE_AGAINST) add(b, a, i, w);
        }
    }
    uint32_t nodes() const { return static_cast<uint32_t>(out_.size()); }
    // Throws for a point that no link of the graph touches.
    uint32_t node(uint64_t key) const { return ids_.at(key); }

    // Strongly connected parts over the links 'use' allows: a part number per node.
    std::vector<uint32_t> parts(const std::function<bool(size_t)> &use) const
    {
        const uint32_t n = nodes();
        // Tarjan's algorithm: index is the order of discovery, low the earliest node on the stack
        // known to be reachable. A node without allowed links becomes a part of its own.
        std::vector<uint32_t> index(n, kNone), low(n, 0), part(n, kNone);
        std::vector<bool> onStack(n, false);
        std::vector<uint32_t> stack;
        uint32_t counter = 0, parts = 0;
        // An explicit stack replaces recursion, so a long run of road can't exhaust the call
        // stack. next is the edge to try when the frame is resumed.
        struct Frame {
            uint32_t v;
            size_t next;
        };
        for (uint32_t root = 0; root < n; ++root) {
            if (index[root] != kNone) continue;
            std::vector<Frame> calls{{root, 0}};
            index[root] = low[root] = counter++;
            stack.push_back(root);
            onStack[root] = true;
            while (!calls.empty()) {
                Frame &f = calls.back();
                // Copied because pushing a new frame below may move the vector and leave f
                // dangling.
                const uint32_t v = f.v;
                if (f.next < out_[v].size()) {
                    const Edge &e = out_[v][f.next++];
                    if (!use(e.link)) continue;
                    if (index[e.to] == kNone) {
                        index[e.to] = low[e.to] = counter++;
                        stack.push_back(e.to);
                        onStack[e.to] = true;
                        calls.push_back({e.to, 0});
                    } else if (onStack[e.to]) {
                        // Only nodes still on the stack count. One that has left it belongs to a
                        // finished part, which can't lead back to v.
                        low[v] = std::min(low[v], index[e.to]);
                    }
                    continue;
                }
                // No earlier node can be reached from v, so v and everything above it on the stack
                // form one part. For a to b and b to a, low[b] becomes 0, b stays on the stack,
                // and both are taken off when a finishes.
                if (low[v] == index[v]) {
                    uint32_t w = kNone;
                    do {
                        w = stack.back();
                        stack.pop_back();
                        onStack[w] = false;
                        part[w] = parts;
                    } while (w != v);
                    ++parts;
                }
                calls.pop_back();
                // Does what the return from a recursive call would do: the caller learns how far
                // back its child could reach.
                if (!calls.empty()) low[calls.back().v] = std::min(low[calls.back().v], low[v]);
            }
        }
        return part;
    }

    // Quickest paths between the nodes 'from' holds and every node 'inside'
    // accepts: out of them (reverse false) or into them (reverse true). Per
    // node its time and the link and node one step nearer to 'from'.
    struct Tree {
        // Infinity marks a node that was not reached; the sources have time 0 and no link.
        std::vector<double> time;
        std::vector<size_t> link;
        std::vector<uint32_t> toward;
    };
    Tree tree(const std::vector<uint32_t> &from, const std::function<bool(uint32_t)> &inside, bool reverse) const
    {
        // Searching the incoming edges gives the times of travelling towards the sources, with
        // one-way links still respected.
        const auto &adj = reverse ? in_ : out_;
        Tree t;
        t.time.assign(nodes(), std::numeric_limits<double>::infinity());
        t.link.assign(nodes(), kNoLink);
        t.toward.assign(nodes(), kNone);
        using Item = std::pair<double, uint32_t>;
        std::priority_queue<Item, std::vector<Item>, std::greater<>> q;
        for (uint32_t v : from) {
            // Starting all sources at 0 finds the way from whichever source is nearest. The search
            // is Dijkstra's and relies on weights not being negative, which holds since lengths
            // are unsigned and speeds above 0.
            t.time[v] = 0.0;
            q.push({0.0, v});
        }
        while (!q.empty()) {
            const auto [d, v] = q.top();
            q.pop();
            // A node is queued again whenever its time improves; entries with an outdated time are
            // dropped here.
            if (d > t.time[v]) continue;
            for (const Edge &e : adj[v]) {
                if (!inside(e.to) || d + e.w >= t.time[e.to]) continue;
                t.time[e.to] = d + e.w;
                t.link[e.to] = e.link;
                t.toward[e.to] = v;
                q.push({t.time[e.to], e.to});
            }
        }
        return t;
    }
    // The links of the tree's path from the node of 'nodes' nearest to its
    // sources; empty when none is reached.
    static std::vector<size_t> path(const Tree &t, const std::vector<uint32_t> &nodes)
    {
        // Stays kNone when no listed node was reached, and the walk below then yields an empty
        // path.
        uint32_t best = kNone;
        for (uint32_t v : nodes) {
            if (t.time[v] < std::numeric_limits<double>::infinity() && (best == kNone || t.time[v] < t.time[best])) best = v;
        }
        std::vector<size_t> links;
        // Walks one step at a time towards a source, which has no link and so ends it. For a
        // forward tree this lists the links against the direction of travel, which is no matter to
        // a caller that only marks them.
        for (uint32_t v = best; v != kNone && t.link[v] != kNoLink; v = t.toward[v]) links.push_back(t.link[v]);
        return links;
    }

private:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    static constexpr size_t kNoLink = std::numeric_limits<size_t>::max();
    struct Edge {
        uint32_t to;
        size_t link;
        double w;
    };
    uint32_t id(uint64_t key)
    {
        // The size is read before the insertion, so numbers run 0, 1, 2 in order of first
        // appearance; a known key keeps its number.
        auto [it, added] = ids_.emplace(key, static_cast<uint32_t>(ids_.size()));
        return it->second;
    }
    void add(uint32_t a, uint32_t b, size_t link, double w)
    {
        // Each edge is held twice, so that tree() can search either way; in_ stores the node the
        // edge comes from.
        out_[a].push_back({b, link, w});
        in_[b].push_back({a, link, w});
    }
    std::unordered_map<uint64_t, uint32_t> ids_;
    std::vector<std::vector<Edge>> out_, in_;
};

// The chosen links and what keeps them connected (cityroute.h).
std::vector<bool> connectedChoice(const Graph &g, const std::vector<Link> &links, std::vector<bool> chosen)
{
    // Parts of the full graph limit what can be joined: two nodes in different parts have no route
    // in both directions, whatever links are added.
    const std::vector<uint32_t> whole = g.parts([](size_t) { return true; });
    // Each round adds the paths that join the parts and then computes the parts anew, since new
    // links touch new points. It ends when nothing is added, or after 64 rounds.
    for (int round = 0; round < 64; ++round) {
        const std::vector<uint32_t> part = g.parts([&](size_t i) { return chosen[i]; });
        // Nodes of each part of the chosen links, grouped by their part of the whole graph.
        std::vector<bool> touched(g.nodes(), false);
        for (size_t i = 0; i < links.size(); ++i) {
            if (!chosen[i]) continue;
            touched[g.node(links[i].from)] = touched[g.node(links[i].to)] = true;
        }
        std::map<uint32_t, std::map<uint32_t, std::vector<uint32_t>>> groups;  // whole part -> chosen part -> nodes
        for (uint32_t v = 0; v < g.nodes(); ++v) {
            // A lone one-way link a to b shows why this works: its ends are two parts of one node
            // each, and if the full graph has a way back, that way's links get chosen.
            if (touched[v]) groups[whole[v]][part[v]].push_back(v);
        }
        bool added = false;
        for (const auto &[w, parts] : groups) {
            if (parts.size() < 2) continue;
            // The part with most nodes is the core the others are tied to; on a tie the lowest
            // part number stays.
            uint32_t main = parts.begin()->first;
            for (const auto &[p, nodes] : parts) {
                if (nodes.size() > parts.at(main).size()) main = p;
            }
            const uint32_t wholePart = w;
            const auto inside = [&](uint32_t v) { return whole[v] == wholePart; };
            // Quickest paths from the largest part out to every node and in from every node.
            const Graph::Tree out = g.tree(parts.at(main), inside, false);
            const Graph::Tree in = g.tree(parts.at(main), inside, true);
            for (const auto &[p, nodes] : parts) {
                if (p == main) continue;
                // Both directions are needed. One path from the core to the part and one from the
                // part to the core close a circle, which makes them a single strongly connected
                // part.
                for (const Graph::Tree *t : {&out, &in}) {
                    for (size_t link : Graph::path(*t, nodes)) {
                        if (!chosen[link]) {
                            chosen[link] = true;
                            added = true;
                        }
                    }
                }
            }
        }
        if (!added) break;
    }
    return chosen;
}

// ---- Chains -------------------------------------------------------------------------

struct Upper {
    // Runs parallel to members: the upper link at a position covers the lower links listed at that
    // position.
    std::vector<Link> links;
    std::vector<std::vector<size_t>> members;  // lower links of each upper link, in travel order
    std::vector<size_t> chainOf;               // upper link of each lower link (npos: none)
    // Given in positions of the upper links, ready for layOut() and for the next call of chains().
    std::vector<Prohibition> prohibitions;
};

constexpr size_t kNoChain = std::numeric_limits<size_t>::max();

// Chains of the chosen lower links (cityroute.h). 'same' says whether two
// chosen links may share a chain besides the rules every level has.
Upper chains(const Level &low, const std::vector<bool> &chosen, const std::vector<Prohibition> &prohibitions,
             const std::function<bool(size_t, size_t)> &same)
{
    // The lower level must not be the top one, as this number selects a mesh in each link's array.
    const uint32_t up = low.level + 1;
    const std::vector<Link> &links = low.links;
    std::unordered_map<uint64_t, std::vector<size_t>> at;
    for (size_t i = 0; i < links.size(); ++i) {
        if (!chosen[i]) continue;
        at[links[i].from].push_back(i);
        at[links[i].to].push_back(i);
    }
    // Chains stop at points with a prohibited turn, so such a point is an end of the upper links
    // there and layOut() can place the turn.
    std::set<uint64_t> cut;
    for (const Prohibition &p : prohibitions) cut.insert(p.at);
    // The link that continues a chain through a point from link i.
    auto other = [&](uint64_t point, size_t i) -> size_t {
        if (cut.count(point)) return kNoChain;
        const auto &list = at.at(point);
        // A chain passes only a point with exactly two chosen link ends, from two different links.
        // A third end is a junction the upper level must keep, and the same link twice is a closed
        // one.
        if (list.size() != 2 || list[0] == list[1]) return kNoChain;
        return list[0] == i ? list[1] : list[0];
    };
    // a then b: a ends where b starts, the turn from one into the other is
    // free (so that the upper link costs what its links cost one by one) and
    // they agree.
    static const tagVMCOSTSTATE costs = [] {
        tagVMCOSTSTATE c;
        rou_InitCostState(&c);
        return c;
    }();
    auto joins = [&](size_t a, size_t b) {
        const Link &x = links[a], &y = links[b];
        // x.to == y.from requires both links to be drawn the same way. Passage, class and road
        // type must match because the upper arc has one value of each, and the mesh because an
        // upper link lies in one upper mesh.
        return x.to == y.from && x.from != x.to && y.from != y.to &&
               rou_TurnTableCost(&costs, rou_TurnAngle(&x.arc, 0, &y.arc, 0)) == 0 &&
               (x.arc.u8Byte3 & ROULF_PASSAGE_MASK) == (y.arc.u8Byte3 & ROULF_PASSAGE_MASK) &&
               x.arc.u8Class == y.arc.u8Class && x.arc.u8RoadType == y.arc.u8RoadType && x.mesh[up] == y.mesh[up] &&
               same(a, b);
    };
    Upper u;
    u.chainOf.assign(links.size(), kNoChain);
    std::map<uint32_t, uint32_t> nextIndex;  // upper mesh -> next link index (0 is the placeholder)
    for (size_t s = 0; s < links.size(); ++s) {
        if (!chosen[s] || u.chainOf[s] != kNoChain) continue;
        // Goes back to the start of the chain before collecting it. In a ring s, b, c the walk
        // goes from s to c, then b, and stops as s would follow; the chain is then b, c, s.
        size_t first = s;
        for (size_t steps = 0; steps < links.size(); ++steps) {
            const size_t k = other(links[first].from, first);
            if (k == kNoChain || k == s || u.chainOf[k] != kNoChain || !joins(k, first)) break;
            first = k;
        }
        std::vector<size_t> chain{first};
        const size_t id = u.links.size();
        // Entered before walking forward, so a ring ends when it comes round to its first link.
        u.chainOf[first] = id;
        for (;;) {
            const size_t b = other(links[chain.back()].to, chain.back());
            if (b == kNoChain || u.chainOf[b] != kNoChain || !joins(chain.back(), b)) break;
            u.chainOf[b] = id;
            chain.push_back(b);
        }
        const Link &a = links[chain.front()];
        const Link &z = links[chain.back()];
        Link l;
        l.mesh = a.mesh;
        l.entry = a.entry;
        // Upper levels have a single sub mesh per mesh, with sub key 0.
        l.key = {a.mesh[up], 0};
        uint32_t &next = nextIndex[l.key.mesh];
        // Incremented first, so the first link of a mesh gets 1.
        l.index = ++next;
        l.from = a.from;
        l.to = z.to;
        // Summed in 64 bits, so a long chain can't overflow before it is capped for the arc.
        uint64_t length = 0;
        double hours = 0;
        for (size_t i : chain) {
            length += links[i].arc.unLength;
            const uint32_t v = roulf_ArcSpeed(&links[i].arc);
            hours += links[i].arc.unLength / (v > 0 ? v : kFallbackSpeed);
        }
        l.arc = mapdb::routeArc(a.arc.u8Class, a.arc.u8RoadType, a.arc.u8Byte3 & ROULF_PASSAGE_MASK,
                                static_cast<uint32_t>(std::min<uint64_t>(length, 0xFFFFFFFFu)), a.arc.u8StartBearing,
                                z.arc.u8EndBearing);
        // Total length over total time, so the upper link takes as long as its members. 6000 at 60
        // and 3000 at 30 take 100 each, giving 9000 / 200 = 45. Members without a speed enter at
        // the fallback; if all lengths are 0, the first link's speed is kept.
        setSpeed(l.arc, hours > 0 ? static_cast<uint32_t>(std::lround(length / hours)) : roulf_ArcSpeed(&a.arc));
        u.links.push_back(l);
        u.members.push_back(std::move(chain));
    }
    for (const Prohibition &p : prohibitions) {
        // A turn matters on the upper level only if both its links were carried up.
        if (u.chainOf[p.from] != kNoChain && u.chainOf[p.to] != kNoChain) {
            u.prohibitions.push_back({p.at, u.chainOf[p.from], u.chainOf[p.to]});
        }
    }
    std::sort(u.prohibitions.begin(), u.prohibitions.end());
    // Different lower turns can become the same upper one, for instance where a chain both starts
    // and ends at the point.
    u.prohibitions.erase(std::unique(u.prohibitions.begin(), u.prohibitions.end()), u.prohibitions.end());
    return u;
}

std::map<MeshKey, uint32_t> reservedOf(const std::vector<Link> &links)
{
    std::map<MeshKey, uint32_t> r;
    // A new key starts at 0, so the result is the highest index plus one: links 1 to 4 reserve 5
    // slots, including slot 0.
    for (const Link &l : links) r[l.key] = std::max(r[l.key], l.index + 1);
    return r;
}

// Down links of the upper links and up links of the lower ones.
void linkLevels(Level &low, Level &upper, const Upper &u, RouteStats &stats)
{
    // Both levels must be laid out already, because these lists run parallel to arcs and have to
    // include the connectors. An upper id of 0 means no upper link.
    for (auto &[key, m] : low.meshes) m.rm.upLinks.assign(m.rm.arcs.size(), tagROULUPLINK{});
    for (auto &[key, m] : upper.meshes) m.rm.downHeads.assign(m.rm.arcs.size(), tagROULRANGE{});
    for (size_t c = 0; c < u.links.size(); ++c) {
        const Link &ul = upper.links[c];
        Mesh &um = upper.meshes.at(ul.key);
        const uint32_t first = static_cast<uint32_t>(um.rm.downLinks.size());
        auto add = [&](const LinkRef &ref, bool connector) {
            Mesh &lm = low.meshes.at(ref.key);
            // The down link is written even for a connector that gets no up link, so the upper
            // link's list stays complete.
            um.rm.downLinks.push_back({ref.key.mesh, ROULF_ID(ref.key.subKey, ref.index), lm.rm.arcs.at(ref.index).unLength});
            // Counted after the entry is added, so positions start at 1.
            const uint32_t position = static_cast<uint32_t>(um.rm.downLinks.size()) - first;
            if (position > 0xFFFF) fail("an upper link covers too many links");
            // An up link holds no mesh number; it is looked up in the parent of the mesh it stands
            // in. A connector lies in the hub's mesh, whose parent can differ from the upper
            // link's mesh, and the id would then name a wrong link.
            if (connector && lm.parent != ul.key.mesh) {
                ++stats.connectorsWithoutUp;
                return;
            }
            lm.rm.upLinks.at(ref.index) = {ROULF_ID(ul.key.subKey, ul.index), static_cast<uint16_t>(position)};
        };
        for (size_t i : u.members[c]) {
            const Link &l = low.links[i];
            // The connector at the start, the link and the connector at its finish follow in the
            // direction the link is drawn, matching how layOut() oriented the connectors.
            if (low.connectors[i][0]) add(*low.connectors[i][0], true);
            add({l.key, l.index}, false);
            if (low.connectors[i][1]) add(*low.connectors[i][1], true);
        }
        // Count and start of this link's run. The run is unbroken because one upper link is
        // finished before the next begins.
        um.rm.downHeads.at(ul.index) = {static_cast<uint32_t>(um.rm.downLinks.size()) - first, first};
    }
}

}  // namespace

// In tenths of a metre, capped at the largest 32-bit value: 12.34 m gives 123. Fewer than two
// points give 0.
uint32_t routeLength(const std::vector<Point> &points)
{
    double m = 0;
    for (size_t i = 1; i < points.size(); ++i) m += metres(points[i - 1], points[i]);
    return static_cast<uint32_t>(std::min(std::llround(m * 10.0), 0xFFFFFFFFll));
}

void routeBearings(const std::vector<Point> &points, uint8_t &start, uint8_t &end)
{
    start = end = 0;
    const size_t n = points.size();
    if (n < 2) return;
    double walked = 0;
    size_t k = 1;
    // Goes along the line until kBearingReach is covered or the last point is reached. Taking the
    // heading to that point keeps a tiny first segment from deciding it. With two points the loop
    // doesn't run and k stays 1.
    for (; k + 1 < n; ++k) {
        walked += metres(points[k - 1], points[k]);
        if (walked >= kBearingReach) break;
    }
    start = heading(points[0], points[k]);
    walked = 0;
    // The same from the other end, but the heading still points forward, towards the last point.
    k = n - 2;
    for (; k > 0; --k) {
        walked += metres(points[k], points[k + 1]);
        if (walked >= kBearingReach) break;
    }
    end = heading(points[k], points[n - 1]);
}

// Returns true only for a restriction that applies to cars and names both ways; out is meaningful
// only then. A value given for motorcar takes precedence over the general one.
bool restrictionOf(std::string_view type, std::string_view restriction, std::string_view motorcar,
                   std::string_view except, std::string_view from, std::string_view to, TurnRestriction &out)
{
    out = TurnRestriction{};
    if (type != "restriction") return false;
    const std::string_view kind = !motorcar.empty() ? motorcar : restriction;
    if (except.find("motorcar") != std::string_view::npos || except.find("motor_vehicle") != std::string_view::npos) {
        return false;
    }
    // Searching backwards from position 0 tests for a prefix.
    if (kind.rfind("no_", 0) == 0) {
        out.only = false;
    } else if (kind.rfind("only_", 0) == 0) {
        out.only = true;
    } else {
        return false;
    }
    auto number = [](std::string_view s) -> uint64_t {
        const size_t d = s.find_first_of("0123456789");
        if (d == std::string_view::npos) return 0;
        uint64_t v = 0;
        // Reads the first run of digits, so "w123" gives 123. Stopping once v reaches 2^58 keeps
        // the next multiplication by ten within 64 bits; no digits gives 0, which the caller
        // treats as missing.
        for (size_t i = d; i < s.size() && s[i] >= '0' && s[i] <= '9' && v < (1ull << 58); ++i) v = v * 10 + (s[i] - '0');
        return v;
    };
    out.from = number(from);
    out.to = number(to);
    return out.from != 0 && out.to != 0;
}

// Builds level 0 from the roads, derives levels 1 and 2 from the level below, links neighbouring
// levels, then moves the meshes into the file and fills the corridors. Any exception on the way
// gives false and a text in error, if that is not null; out may then be partly filled.
bool buildRouteNetwork(const RouteInput &in, RouteNetwork &out, std::string *error)
{
    out = RouteNetwork{};
    RouteStats &stats = out.stats;
    try {
        // Level 0: one link per road line.
        std::array<Level, ROULF_LEVELS> lv;
        for (uint32_t L = 0; L < ROULF_LEVELS; ++L) lv[L].level = L;
        std::map<MeshKey, uint32_t> reserved0;
        // Runs parallel to lv[0].links, so both must be extended together.
        std::vector<uint64_t> ways;  // source way of each level-0 link
        for (const RouteRoad &r : in.roads) {
            // A link needs two ends, and its record number must fit 24 bits and not be 0, the
            // placeholder's slot.
            if (r.points.size() < 2 || r.record == 0 || r.record > 0xFFFFFFu) continue;
            Link l;
            l.key = {r.mesh[0], r.pack};
            l.index = r.record;
            l.from = keyOf(r.points.front());
            l.to = keyOf(r.points.back());
            l.mesh = r.mesh;
            l.entry = r.entry;
            uint8_t sb = 0, eb = 0;
            routeBearings(r.points, sb, eb);
            l.arc = mapdb::routeArc(std::min(r.routeClass, rc::kRouteClassMax), std::min(r.roadType, rc::kRoadTypeMax),
                                    rc::routePassage(r.direction), routeLength(r.points), sb, eb);
            setSpeed(l.arc, r.speed);
            uint32_t &first = reserved0[l.key];
            // Covers all records of the pack, including those whose road was skipped; their slots
            // keep the placeholder.
            first = std::max({first, r.packRecords + 1, r.record + 1});
            lv[0].links.push_back(l);
            ways.push_back(r.way);
        }
        // Restrictions: the pieces of the ways at the via point.
        std::vector<Prohibition> prohibited0;
        {
            std::unordered_map<uint64_t, std::vector<size_t>> byPoint;
            for (size_t i = 0; i < lv[0].links.size(); ++i) {
                byPoint[lv[0].links[i].from].push_back(i);
                // A closed link is listed once at its point, unlike in layOut(), so it can't
                // produce the same turn twice.
                if (lv[0].links[i].to != lv[0].links[i].from) byPoint[lv[0].links[i].to].push_back(i);
            }
            for (const RouteTurn &t : in.turns) {
                const uint64_t at = keyOf(t.at);
                auto it = byPoint.find(at);
                std::vector<size_t> from, to;
                if (it != byPoint.end()) {
                    for (size_t i : it->second) {
                        // A way that runs through the point has two pieces there, and both match;
                        // the restriction is then applied to each of them.
                        if (ways[i] == t.from) from.push_back(i);
                        if (ways[i] == t.to) to.push_back(i);
                    }
                }
                if (from.empty() || to.empty()) {
                    // The turn is dropped if the point is no link end or one of the ways has no
                    // piece there.
                    ++stats.turnsUnused;
                    continue;
                }
                for (size_t f : from) {
                    if (t.only) {
                        for (size_t o : it->second) {
                            // An "only" rule becomes a ban on every other link at the point. That
                            // includes turning back into f itself, unless f is one of the
                            // permitted pieces.
                            if (std::find(to.begin(), to.end(), o) == to.end()) prohibited0.push_back({at, f, o});
                        }
                    } else {
                        for (size_t o : to) prohibited0.push_back({at, f, o});
                    }
                }
            }
            std::sort(prohibited0.begin(), prohibited0.end());
            // Several restrictions may describe the same turn; one entry is enough.
            prohibited0.erase(std::unique(prohibited0.begin(), prohibited0.end()), prohibited0.end());
        }
        layOut(lv[0], reserved0, prohibited0, stats);
        stats.links[0] = lv[0].links.size();

        // The roads of levels 1 and 2, chosen on level 0.
        const Graph g0(lv[0].links);
        std::vector<bool> two(lv[0].links.size()), one(lv[0].links.size());
        // Level 2 is chosen first, because level 1 has to contain it.
        for (size_t i = 0; i < lv[0].links.size(); ++i) two[i] = lv[0].links[i].arc.u8Class >= kLevelTwoClass;
        two = connectedChoice(g0, lv[0].links, two);
        // Starting from the level-2 choice, to which connectedChoice() only adds, makes every
        // level-2 road a level-1 road as well.
        for (size_t i = 0; i < lv[0].links.size(); ++i) one[i] = two[i] || lv[0].links[i].arc.u8Class >= kLevelOneClass;
        one = connectedChoice(g0, lv[0].links, one);

        // A chain must not mix links chosen for level 2 with others; thus each level-1 link
        // belongs to level 2 entirely or not at all, and marking it below by any one member is
        // right.
        const Upper u1 = chains(lv[0], one, prohibited0, [&](size_t a, size_t b) { return two[a] == two[b]; });
        lv[1].links = u1.links;
        layOut(lv[1], reservedOf(lv[1].links), u1.prohibitions, stats);
        stats.links[1] = lv[1].links.size();
        linkLevels(lv[0], lv[1], u1, stats);

        std::vector<bool> two1(lv[1].links.size(), false);
        for (size_t i = 0; i < lv[0].links.size(); ++i) {
            if (two[i] && u1.chainOf[i] != kNoChain) two1[u1.chainOf[i]] = true;
        }
        // The level-1 links already agree on all that matters, so no further condition is needed;
        // the prohibitions are those in level-1 positions.
        const Upper u2 = chains(lv[1], two1, u1.prohibitions, [](size_t, size_t) { return true; });
        lv[2].links = u2.links;
        layOut(lv[2], reservedOf(lv[2].links), u2.prohibitions, stats);
        stats.links[2] = lv[2].links.size();
        // Level 1 got its down links in the earlier call and gets its up links here; the up-road
        // data below needs both calls done.
        linkLevels(lv[1], lv[2], u2, stats);

        // Up-road data of the level-0 meshes: per pack, per link, the level-1
        // and level-2 road ids.
        std::map<uint32_t, mapdb::RouteUpRoad> upRoads;  // by entry
        for (const auto &[key, m] : lv[0].meshes) {
            mapdb::RouteUpRoad &up = upRoads[m.entry];
            // Sub keys index the list directly, so a missing one leaves an empty entry.
            if (up.subMeshes.size() <= key.subKey) up.subMeshes.resize(key.subKey + 1u);
            auto &links = up.subMeshes[key.subKey];
            for (const tagROULUPLINK &ul : m.rm.upLinks) {
                uint32_t second = 0;
                if (ul.unUpperId != 0) {
                    // The id gives sub key and index; the mesh number comes from the parent, which
                    // is why linkLevels() leaves out ids belonging to another parent.
                    const auto it = lv[1].meshes.find({m.parent, static_cast<uint8_t>(ROULF_ID_SUBKEY(ul.unUpperId))});
                    if (it != lv[1].meshes.end()) {
                        const auto &ups = it->second.rm.upLinks;
                        const uint32_t idx = ROULF_ID_INDEX(ul.unUpperId);
                        if (idx < ups.size()) second = ups[idx].unUpperId;
                    }
                }
                // One pair per arc slot, placeholders and connectors included, so the position
                // equals the link index. A 0 means the road is not on that level.
                links.push_back({ul.unUpperId, second});
            }
        }

        // The file: per level one entry per mesh of the city.
        for (uint32_t L = 0; L < ROULF_LEVELS; ++L) {
            auto &entries = out.file.levels[L];
            entries.resize(in.entries[L]);
            for (auto &[key, m] : lv[L].meshes) {
                if (m.entry == 0 || m.entry > entries.size()) fail("a route mesh outside the city");
                // Empties the mesh, so everything that reads lv has to come before this loop.
                entries[m.entry - 1].meshes.push_back(std::move(m.rm));
            }
            if (L == 0) {
                for (auto &[entry, up] : upRoads) {
                    // The entry number is within range, since the level-0 meshes it came from
                    // passed the check just above.
                    entries[entry - 1].hasUpRoad = true;
                    entries[entry - 1].upRoad = std::move(up);
                }
            }
        }

        // Corridors.
        const uint32_t meshes2 = std::max(in.regionMeshes[2], in.entries[2]);
        // The rows hold 16-bit mesh numbers, so the count must fit as well.
        if (meshes2 == 0 || meshes2 > 0xFFFF) fail("no level-2 meshes for the mesh corridor");
        out.meshCorridor.resize(static_cast<uint16_t>(meshes2));
        // Row k stands for mesh k, and the whole matrix below gets one value: no pair of meshes is
        // treated differently.
        for (uint32_t k = 1; k <= meshes2; ++k) out.meshCorridor.rows.push_back(static_cast<uint16_t>(k));
        std::fill(out.meshCorridor.matrix.begin(), out.meshCorridor.matrix.end(), 0xFF);
        std::vector<uint32_t> codes = in.cities;
        // Taken before the list may be padded, so the added region code gets no corridor entries.
        const uint32_t real = static_cast<uint32_t>(codes.size());
        if (real == 0 || real > ROULF_CCORR_MAX_CITIES) fail("no cities for the city corridor");
        if (codes.size() < ROULF_CCORR_MIN_CITIES) codes.push_back(in.regionCode);
        out.cityCorridor.resize(static_cast<uint32_t>(codes.size()));
        out.cityCorridor.codes = codes;
        // Every city is set for every pair of start and end, the same city twice included, so the
        // corridor excludes none of the real cities.
        for (uint32_t s = 0; s < real; ++s) {
            for (uint32_t e = 0; e < real; ++e) {
                for (uint32_t c = 0; c < real; ++c) out.cityCorridor.set(s, e, c);
            }
        }
    } catch (const std::exception &e) {
        if (error) *error = std::string("route network: ") + e.what();
        return false;
    }
    return true;
}

// Connectors and hubs are summed over the levels, while links are shown per level, as in "route
// network 120 + 40 + 12 links, 9 connectors at 4 junctions".
std::string routeStatsText(const RouteStats &s)
{
    size_t connectors = 0, hubs = 0;
    for (uint32_t L = 0; L < ROULF_LEVELS; ++L) {
        connectors += s.connectors[L];
        hubs += s.hubs[L];
    }
    std::string text = "route network " + std::to_string(s.links[0]) + " + " + std::to_string(s.links[1]) + " + " +
                       std::to_string(s.links[2]) + " links, " + std::to_string(connectors) + " connectors at " +
                       std::to_string(hubs) + " junctions";
    // The remaining counts appear only when they are not 0, which keeps the usual line short.
    if (s.prohibited) text += ", " + std::to_string(s.prohibited) + " prohibited turns";
    if (s.turnsUnused) text += ", " + std::to_string(s.turnsUnused) + " restrictions without their ways";
    if (s.connectorsWithoutUp) text += ", " + std::to_string(s.connectorsWithoutUp) + " connectors without up link";
    return text;
}

}  // namespace navi::citybuild
