// The drivable road graph of a map database (road_graph.h): the 2D road
// lines read mesh by mesh through the 2D map loader, the same meshes, codes
// and ids the positioning kernel's road-data query reads, joined at shared
// end points.
#include "tools/tracegen/road_graph.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <unordered_map>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "Engine/data/dbadcode.h"
#include "Engine/data/dbglobal.h"
#include "Engine/data/dbl.h"
#include "Engine/data/m2dl_loader.h"
#include "Engine/data/roadcodes.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/location/cm_geo.h"

namespace navi::tools {

namespace {

namespace fs = std::filesystem;
namespace rc = navi::roadcodes;

// The map scale whose meshes the kernel's road-data query lists (the most
// detailed data layer, where the 2D roads are).
constexpr int32_t kRoadScale = 15;
// Cities of one region looked at, at most (the city table is far smaller).
constexpr int32_t kMaxCities = 4096;

constexpr double kPi = 3.14159265358979323846;
// Metres per degree of a great circle of the kernel's earth (radius 6,371 km).
constexpr double kMetresPerDegree = kPi / 180.0 * 6371000.0;
// Cells of the segment grid of the parallel-road search, in map units.
constexpr int64_t kCellUnits = 500;

// Compares the same five fields that lessId orders by, so two ids are equal exactly when neither
// sorts before the other. The binary search in RoadGraph::find depends on that agreement.
bool sameId(const tagGVAEOBJECTID &a, const tagGVAEOBJECTID &b)
{
    return a.u8LayerID == b.u8LayerID && a.u8Rev == b.u8Rev && a.u16AdareaID == b.u16AdareaID &&
           a.unMeshID == b.unMeshID && a.unObjectID == b.unObjectID;
}

// A total order over ids: area, then mesh, then object, with layer and revision as tie breakers.
// loadRoadGraph sorts the links by it, so link numbers follow from the ids and not from the order
// in which meshes were listed.
bool lessId(const tagGVAEOBJECTID &a, const tagGVAEOBJECTID &b)
{
    return std::tie(a.u16AdareaID, a.unMeshID, a.unObjectID, a.u8LayerID, a.u8Rev) <
           std::tie(b.u16AdareaID, b.unMeshID, b.unObjectID, b.u8LayerID, b.u8Rev);
}

// Top is the larger y here, so the union takes the maximum of the tops and the minimum of the
// bottoms. The first rectangle is copied whole: merging it into a zeroed one would stretch the
// result to the point 0,0.
void unite(tagGRECT *into, const tagGRECT &r, bool *any)
{
    if (!*any) {
        *into = r;
        *any = true;
        return;
    }
    into->left = std::min(into->left, r.left);
    into->right = std::max(into->right, r.right);
    into->top = std::max(into->top, r.top);
    into->bottom = std::min(into->bottom, r.bottom);
}

// The rectangle the database covers: the union of its cities' rectangles
// (each region's own when a region lists no city).
bool databaseExtent(tagGRECT *extent)
{
    bool any = false;
    const int32_t regions = GLOBAL_GetRegionCount();
    for (int32_t r = 0; r < regions; ++r) {
        bool cities = false;
        for (int32_t c = 0; c < kMaxCities; ++c) {
            const tagDBADCODECITY *city = dbAdCode_GetDirInfo(r, c);
            if (city == nullptr) break;
            // An empty or inverted rectangle is left out without counting as a city, so a region
            // whose listed cities all have one still falls back to its own rectangle below.
            if (city->stRect.top <= city->stRect.bottom || city->stRect.right <= city->stRect.left) continue;
            unite(extent, city->stRect, &any);
            cities = true;
        }
        const tagDBREGIONINFO *region = GLOBAL_GetRegionDirInfo(r);
        if (!cities && region != nullptr && region->stRect.top > region->stRect.bottom &&
            region->stRect.right > region->stRect.left) {
            unite(extent, region->stRect, &any);
        }
    }
    return any;
}

// Opens the data layer on dataDir unless it is open already; *opened says
// whether this call opened it (and must close it).
bool openDatabase(const std::string &dataDir, bool *opened, std::string *error)
{
    *opened = false;
    std::error_code ec;
    if (!fs::is_directory(dataDir, ec)) {
        *error = dataDir + ": not a folder";
        return false;
    }
    // Both paths are brought to one spelling, absolute, normalised and ending in a slash, because
    // they are compared as text further down. From /srv, "x/../maps" becomes "/srv/maps/".
    // Symbolic links are not resolved, so one folder reached by two names counts as two.
    std::string root = fs::absolute(dataDir, ec).lexically_normal().string();
    if (root.empty() || root.back() != '/') root += '/';
    const tagDBLOADINFO *load = dbl_GetLoadInfo();
    if (load != nullptr && load->szPath[0] != 0) {
        // Open already (a test or a program that runs the engine too): use
        // it when it is the same folder.
        std::string open;
        for (const GCHAR *p = load->szPath; *p != 0; ++p) open.push_back(static_cast<char>(*p));
        std::string normal = fs::path(open).lexically_normal().string();
        if (normal.empty() || normal.back() != '/') normal += '/';
        if (normal != root) {
            *error = dataDir + ": another map database is open (" + open + ")";
            return false;
        }
        // *opened stays false, so loadRoadGraph leaves the database open for whoever opened it.
        return true;
    }
    std::u16string wide;
    // Each byte becomes one 16-bit unit, without decoding UTF-8. The step through unsigned char
    // keeps high bytes from being sign-extended: 0xC3 gives 0x00C3, not 0xFFC3. Narrowing the
    // units back to char, as done above for an open database, restores the same bytes.
    for (char ch : root) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(ch)));
    // The extra one is room for the terminating zero. Checking here means the bounded copy below
    // cannot cut the path short and open some other folder.
    if (wide.size() + 1 >= GMAX_PATH) {
        *error = dataDir + ": path too long";
        return false;
    }
    tagGINITPATHS paths{};
    Gstrlcpy(paths.szPath[0], reinterpret_cast<const GCHAR *>(wide.c_str()), GMAX_PATH);
    paths.alLoaderParam[3] = 1;
    if (dbl_Init(DBL_BIT_MAP, &paths) != 0) {
        *error = dataDir + ": not a map database";
        return false;
    }
    *opened = true;
    return true;
}

// Every road line of every mesh of the road layer inside extent, once each.
bool readLines(const tagGRECT &extent, RoadGraph *graph, std::string *error)
{
    void *handle = m2dl_CreateAssociationID();
    if (handle == nullptr) {
        *error = "the 2D map loader does not start";
        return false;
    }
    // The listing widens the rectangle by a margin; ask for the count first.
    tagGRECT wide = extent;
    wide.left -= M2DL_RECT_MARGIN;
    wide.right += M2DL_RECT_MARGIN;
    wide.top += M2DL_RECT_MARGIN;
    wide.bottom -= M2DL_RECT_MARGIN;
    tagDBMESHRANGE range{};
    const int32_t count = GLOBAL_GetWorldMeshIDNum(GLOBAL_GetDataLayer(kRoadScale), &wide, &range);
    // A negative count is taken as zero before the conversion to size_t, which would otherwise
    // turn it into a huge size. The 16 spare entries leave room beyond the counted meshes.
    std::vector<tagGVAEOBJECTID> keys(static_cast<size_t>(std::max(count, 0)) + 16);
    // Takes the plain extent, not the widened one, since the listing adds the margin itself.
    const int32_t n = m2dl_GetMeshIDListByRect(kRoadScale, &extent, static_cast<int32_t>(keys.size()), keys.data());
    // Ids already taken. When a road turns up again, the first copy is kept and later ones are
    // dropped, so each id stands for one link in the graph.
    std::set<std::tuple<uint16_t, uint32_t, uint32_t, uint8_t, uint8_t>> seen;
    for (int32_t k = 0; k < n; ++k) {
        tagGMESHREQUEST request{handle, M2DL_SECTION_ROADS, 1, keys[k], {}};
        tagGMESHDATA mesh{};
        // A mesh that does not load is passed over, and the graph is built from the others.
        if (m2dl_GetMeshData(&request, &mesh) != 0) continue;
        for (uint32_t i = 0; i < mesh.unRoadCount; ++i) {
            const tagGMESHLINE &line = mesh.pstRoads[i];
            const uint8_t direction = rc::flagsDirection(line.ucFlags);
            // Besides closed roads, this drops lines that cannot form a segment and those whose
            // points are stored in another format: the cast to tagGPOINT below holds only for
            // M2DL_FORMAT_MAP. Later code relies on at least two points per link.
            if (!rc::isOpen(direction) || line.pPoints == nullptr || line.usCount < 2 ||
                (line.ucFormat & 0xF) != M2DL_FORMAT_MAP) {
                continue;
            }
            GraphLink link;
            if (m2dl_GetPackRoadId(&mesh, static_cast<int32_t>(i), &link.id) != 0) continue;
            const tagGVAEOBJECTID &id = link.id;
            if (!seen.insert({id.u16AdareaID, id.unMeshID, id.unObjectID, id.u8LayerID, id.u8Rev}).second) continue;
            const auto *pts = static_cast<const tagGPOINT *>(line.pPoints);
            // The points are copied because the mesh is freed after its last road. From then on
            // the links depend on nothing the loader owns.
            for (uint32_t p = 0; p < line.usCount; ++p) link.pts.push_back({pts[p].x, pts[p].y, 0});
            link.direction = direction;
            link.lineClass = line.ucClass;
            link.kind = line.ucKind;
            link.form = rc::flagsForm(line.ucFlags);
            // Length is the sum of the same graphDistance steps that pointAlong and
            // findParallelRoads add up, so an offset in metres means the same place in all three.
            for (size_t p = 1; p < link.pts.size(); ++p) link.length += graphDistance(link.pts[p - 1], link.pts[p]);
            graph->links.push_back(std::move(link));
        }
        m2dl_Free(&mesh);
    }
    m2dl_ReleaseAssociationID(handle);
    return true;
}

// Nodes: end points of equal integer coordinates are one node. The city
// builder writes the junctions and mesh cuts of one road network with the
// same coordinates at every line that meets there, so exact equality is
// what joins them; two ends a few units apart are not a junction.
void buildNodes(RoadGraph *graph)
{
    // Maps a coordinate pair to its node number, which is also the node's position in nodeLinks.
    // The number offered to try_emplace is the current size of nodeLinks, so a new node must get
    // its entry there at once, before another is looked up.
    std::map<std::pair<int32_t, int32_t>, int32_t> nodes;
    auto nodeAt = [&](const tagGPOINT &p) {
        auto [it, added] = nodes.try_emplace({p.x, p.y}, static_cast<int32_t>(graph->nodeLinks.size()));
        if (added) graph->nodeLinks.emplace_back();
        return it->second;
    };
    for (size_t i = 0; i < graph->links.size(); ++i) {
        GraphLink &link = graph->links[i];
        link.from = nodeAt(link.pts.front());
        link.to = nodeAt(link.pts.back());
        graph->nodeLinks[static_cast<size_t>(link.from)].push_back(static_cast<int32_t>(i));
        // A link that ends where it starts is listed once at its node; otherwise a walk over the
        // node's links would meet it twice.
        if (link.to != link.from) graph->nodeLinks[static_cast<size_t>(link.to)].push_back(static_cast<int32_t>(i));
    }
}

// Segments of the graph in square cells of kCellUnits.
class SegmentGrid {
public:
    // Files each segment under every cell its bounding box touches. With cells of 500 units, x
    // from 400 to 1200 covers columns 0 to 2. A long diagonal also lands in cells it never
    // crosses, which costs time but not correctness, as roadAlongside measures the real distance.
    explicit SegmentGrid(const RoadGraph &graph)
    {
        for (size_t l = 0; l < graph.links.size(); ++l) {
            const std::vector<tagGPOINT> &p = graph.links[l].pts;
            for (size_t i = 0; i + 1 < p.size(); ++i) {
                for (int64_t cx = cell(std::min(p[i].x, p[i + 1].x)); cx <= cell(std::max(p[i].x, p[i + 1].x)); ++cx) {
                    for (int64_t cy = cell(std::min(p[i].y, p[i + 1].y)); cy <= cell(std::max(p[i].y, p[i + 1].y));
                         ++cy) {
                        cells_[key(cx, cy)].push_back({static_cast<int32_t>(l), static_cast<int32_t>(i)});
                    }
                }
            }
        }
    }
    // Calls f(link, segment) for each segment in a cell that meets the box
    // of half-size metres around p (a segment may come more than once).
    template <typename F>
    void near(const GraphPoint &p, double metres, F &&f) const
    {
        // Map units are millionths of a degree, so 30 m is about 270 units north to south. A
        // degree of longitude shrinks with the cosine of the latitude, so at 60 degrees the box
        // must reach about 540 units east and west. The floor of 0.01 keeps the division finite at
        // the poles.
        const double dy = metres / kMetresPerDegree * 1e6;
        const double dx = dy / std::max(0.01, std::cos(p.y * 1e-6 * kPi / 180.0));
        for (int64_t cx = cell(p.x - dx); cx <= cell(p.x + dx); ++cx) {
            for (int64_t cy = cell(p.y - dy); cy <= cell(p.y + dy); ++cy) {
                auto it = cells_.find(key(cx, cy));
                if (it == cells_.end()) continue;
                for (const auto &[link, segment] : it->second) f(link, segment);
            }
        }
    }

private:
    // Rounds down rather than towards zero, so -1 falls in cell -1. Truncation would put
    // everything from -499 to 499 in cell 0 and make it twice as wide as the rest.
    static int64_t cell(double units) { return static_cast<int64_t>(std::floor(units / kCellUnits)); }
    // The column fills the upper 32 bits and the row the lower. Without the mask a negative row
    // would flip the column's bits through its sign extension, and different cells could share a
    // key.
    static int64_t key(int64_t cx, int64_t cy) { return (cx << 32) ^ (cy & 0xFFFFFFFF); }
    std::unordered_map<int64_t, std::vector<std::pair<int32_t, int32_t>>> cells_;
};

GraphPoint of(const tagGPOINT &p) { return {static_cast<double>(p.x), static_cast<double>(p.y)}; }

// Whether a segment of another link runs alongside p whose road heads
// 'heading' there.
bool roadAlongside(const RoadGraph &graph, const SegmentGrid &grid, int32_t self, const GraphPoint &p, double heading)
{
    bool found = false;
    grid.near(p, kParallelMetres, [&](int32_t link, int32_t segment) {
        // near() cannot be stopped early, so once a road is found the remaining calls return at
        // once. The link itself is skipped, or its own bends could count as a neighbouring road.
        if (found || link == self) return;
        const std::vector<tagGPOINT> &pts = graph.links[static_cast<size_t>(link)].pts;
        double ax = 0, ay = 0, bx = 0, by = 0;
        localOffset(p, of(pts[static_cast<size_t>(segment)]), &ax, &ay);
        localOffset(p, of(pts[static_cast<size_t>(segment) + 1]), &bx, &by);
        const double ux = bx - ax, uy = by - ay;
        const double len2 = ux * ux + uy * uy;
        if (len2 <= 0.0) return;
        // With p at the origin, t is where the perpendicular from p meets the segment, as a
        // fraction of its length. For ends (-10, 5) and (30, 5), t is 400 / 1600 = 0.25 and the
        // distance d comes to 5 m. A t outside 0 to 1 means the segment lies wholly ahead of p or
        // behind it, not beside it.
        const double t = -(ax * ux + ay * uy) / len2;
        if (t <= 0.0 || t >= 1.0) return;
        const double d = std::hypot(ax + t * ux, ay + t * uy);
        // The lower limit drops lines that pass through p or almost touch it, such as a road
        // crossing there.
        if (d > kParallelMetres || d < kParallelMinMetres) return;
        // East comes first in atan2, which gives a heading clockwise from north: due east is 90.
        const double h = std::atan2(ux, uy) * 180.0 / kPi;
        const double diff = headingDifference(h, heading);
        // Direction of travel does not matter, so an opposite carriageway counts too: a difference
        // of 175 degrees is treated as 5.
        found = std::min(diff, 180.0 - diff) <= kParallelDegrees;
    });
    return found;
}

// Nodes in driving order: forward follows the stored points, so driving backward starts at the
// link's "to" node.
int32_t startNode(const GraphLink &l, bool forward) { return forward ? l.from : l.to; }
int32_t endNode(const GraphLink &l, bool forward) { return forward ? l.to : l.from; }

}  // namespace

// Tarjan's algorithm over the driving states, iterative (a city holds tens
// of thousands of states).
std::vector<uint8_t> drivingCore(const RoadGraph &g)
{
    // Each link gives two states, numbered here as twice the link's index for forward and one more
    // for backward. Link 7 is thus states 14 and 15, and s / 2 with s % 2 recovers link and
    // direction.
    const int32_t n = static_cast<int32_t>(2 * g.links.size());
    auto drivable = [&](int32_t s) { return RoadGraph::canDrive(g.links[static_cast<size_t>(s / 2)], s % 2 == 0); };
    auto successors = [&](int32_t s, std::vector<int32_t> *out) {
        out->clear();
        const GraphLink &l = g.links[static_cast<size_t>(s / 2)];
        const int32_t node = endNode(l, s % 2 == 0);
        if (node < 0) return;
        for (const int32_t m : g.nodeLinks[static_cast<size_t>(node)]) {
            // No state leads back onto its own link, so a U-turn at a node is not a way to connect
            // states. A road whose dead end can only be left by turning round does not join the
            // core through that turn.
            if (m == s / 2) continue;
            const GraphLink &ml = g.links[static_cast<size_t>(m)];
            // Both directions are tried, since a link that starts and ends at this node can be
            // entered either way.
            for (const bool f : {true, false}) {
                if (startNode(ml, f) == node && RoadGraph::canDrive(ml, f)) out->push_back(drivingState(m, f));
            }
        }
    };
    // Tarjan's algorithm, iterative (a city holds tens of thousands of states).
    const size_t states = static_cast<size_t>(n);
    // An index of -1 marks a state not visited yet. A component of -1 remains for states that may
    // not be driven, so they can never match the largest component at the end.
    std::vector<int32_t> index(states, -1), low(states, 0), component(states, -1);
    std::vector<uint8_t> onStack(static_cast<size_t>(n), 0);
    std::vector<int32_t> stack;
    struct Frame {
        int32_t state;
        std::vector<int32_t> next;
        size_t at;
    };
    std::vector<Frame> calls;
    int32_t counter = 0, components = 0;
    std::vector<int32_t> sizes;
    for (int32_t root = 0; root < n; ++root) {
        if (index[static_cast<size_t>(root)] >= 0 || !drivable(root)) continue;
        calls.push_back({root, {}, 0});
        successors(root, &calls.back().next);
        index[static_cast<size_t>(root)] = low[static_cast<size_t>(root)] = counter++;
        stack.push_back(root);
        onStack[static_cast<size_t>(root)] = 1;
        while (!calls.empty()) {
            // This reference points into calls, and the push_back below may move the frames. It
            // must not be used after that push, which is why the new frame's successors are filled
            // through calls.back().
            Frame &f = calls.back();
            if (f.at < f.next.size()) {
                const int32_t w = f.next[f.at++];
                if (index[static_cast<size_t>(w)] < 0) {
                    index[static_cast<size_t>(w)] = low[static_cast<size_t>(w)] = counter++;
                    stack.push_back(w);
                    onStack[static_cast<size_t>(w)] = 1;
                    calls.push_back({w, {}, 0});
                    successors(w, &calls.back().next);
                } else if (onStack[static_cast<size_t>(w)]) {
                    // Only states still on the stack lower the value. One already assigned to a
                    // finished component cannot lead back here, and counting it would merge
                    // components that are connected one way only.
                    int32_t &l = low[static_cast<size_t>(f.state)];
                    l = std::min(l, index[static_cast<size_t>(w)]);
                }
                continue;
            }
            const int32_t v = f.state;
            // Nothing reachable from v leads to an earlier state still on the stack, so v and
            // everything above it on the stack form one component.
            if (low[static_cast<size_t>(v)] == index[static_cast<size_t>(v)]) {
                int32_t size = 0;
                int32_t w = -1;
                do {
                    w = stack.back();
                    stack.pop_back();
                    onStack[static_cast<size_t>(w)] = 0;
                    component[static_cast<size_t>(w)] = components;
                    ++size;
                } while (w != v);
                sizes.push_back(size);
                ++components;
            }
            calls.pop_back();
            // With the finished frame gone, the last one is the caller, which inherits the lowest
            // index its successor could reach. The recursive form would do this on return from the
            // call.
            if (!calls.empty()) {
                const int32_t u = calls.back().state;
                low[static_cast<size_t>(u)] = std::min(low[static_cast<size_t>(u)], low[static_cast<size_t>(v)]);
            }
        }
    }
    std::vector<uint8_t> in(static_cast<size_t>(n), 0);
    if (sizes.empty()) return in;
    // On equal sizes the component completed first wins, so the result is the same on each run
    // over the same graph.
    const int32_t largest = static_cast<int32_t>(std::max_element(sizes.begin(), sizes.end()) - sizes.begin());
    // A single state is no network to drive around in, so then no state is marked at all.
    if (sizes[static_cast<size_t>(largest)] < 2) return in;
    for (int32_t s = 0; s < n; ++s) in[static_cast<size_t>(s)] = component[static_cast<size_t>(s)] == largest;
    return in;
}


// Treats the surroundings of a as flat, in metres: 1000 units north are about 111.2 m, and 1000
// units east at 60 degrees latitude about 55.6 m. The scale comes from the latitude of a, so this
// suits short distances, and swapping the points does not give exactly the negated offset.
void localOffset(const GraphPoint &a, const GraphPoint &b, double *east, double *north)
{
    const double c = std::cos(a.y * 1e-6 * kPi / 180.0);
    *east = (b.x - a.x) * 1e-6 * kMetresPerDegree * c;
    *north = (b.y - a.y) * 1e-6 * kMetresPerDegree;
}

// The smaller angle between two headings, 0 to 180, whatever their order: 350 and 10 give 340,
// hence 20. Inputs need not lie in 0 to 360, so raw atan2 results can be passed.
double headingDifference(double a, double b)
{
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

// Walks the segments until d falls inside one, then interpolates. With segments of 100 m and 50 m,
// d = 120 lies 0.4 along the second. A negative d gives the first point and one past the end the
// last.
GraphPoint pointAlong(const GraphLink &link, double d)
{
    if (link.pts.empty()) return {};
    double at = 0.0;
    for (size_t i = 0; i + 1 < link.pts.size(); ++i) {
        const double len = graphDistance(link.pts[i], link.pts[i + 1]);
        // The test on len passes over repeated points, which would otherwise divide by zero.
        if (d <= at + len && len > 0.0) {
            const double f = std::clamp((d - at) / len, 0.0, 1.0);
            return {link.pts[i].x + f * (link.pts[i + 1].x - link.pts[i].x),
                    link.pts[i].y + f * (link.pts[i + 1].y - link.pts[i].y)};
        }
        at += len;
    }
    return of(link.pts.back());
}

// The heading is that of the chord from d to a point window metres further on in the driving
// direction, which evens out small kinks. On a 100 m link with a window of 20, d = 95 forward
// looks from 95 to 100, while d = 100 has nothing ahead and looks from 80 to 100.
double headingAlong(const GraphLink &link, double d, bool forward, double window)
{
    d = std::clamp(d, 0.0, link.length);
    double a = d, b = forward ? d + window : d - window;
    b = std::clamp(b, 0.0, link.length);
    if (std::fabs(b - a) < 1e-6) {
        // Nothing left ahead: the stretch that led here.
        a = std::clamp(forward ? d - window : d + window, 0.0, link.length);
        b = d;
        if (std::fabs(b - a) < 1e-6) return 0.0;
    }
    double east = 0, north = 0;
    localOffset(pointAlong(link, a), pointAlong(link, b), &east, &north);
    // The two ends can coincide on a link that closes on itself; there is no direction then, and 0
    // is returned.
    if (east == 0.0 && north == 0.0) return 0.0;
    const double h = std::atan2(east, north) * 180.0 / kPi;
    return h < 0 ? h + 360.0 : h;
}

// Needs only the points and lengths of the links. It replaces each parallel list, so it can be run
// again, and the grid stays valid meanwhile because the points are not touched.
void findParallelRoads(RoadGraph *graph)
{
    const SegmentGrid grid(*graph);
    for (size_t l = 0; l < graph->links.size(); ++l) {
        GraphLink &link = graph->links[l];
        link.parallel.clear();
        // Each segment in equal pieces of at most the sample spacing, each
        // looked at in its middle with the segment's own direction (so that
        // a bend is never taken for the roads on either side of it).
        double at = 0.0;
        for (size_t i = 0; i + 1 < link.pts.size(); ++i) {
            const double len = graphDistance(link.pts[i], link.pts[i + 1]);
            const GraphPoint a = of(link.pts[i]), b = of(link.pts[i + 1]);
            double east = 0, north = 0;
            localOffset(a, b, &east, &north);
            if (len <= 0.0 || (east == 0.0 && north == 0.0)) continue;
            const double heading = std::atan2(east, north) * 180.0 / kPi;
            // Rounding up keeps each piece within the spacing. If that were 10 m, a 25 m segment
            // would give three pieces of 8.33 m, sampled at 4.17, 12.5 and 20.83 m.
            const int pieces = std::max(1, static_cast<int>(std::ceil(len / kParallelSampleMetres)));
            for (int k = 0; k < pieces; ++k) {
                const double f = (k + 0.5) / pieces;
                const GraphPoint p{a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)};
                if (!roadAlongside(*graph, grid, static_cast<int32_t>(l), p, heading)) continue;
                const double from = at + len * k / pieces;
                // Stretches are in metres from the link's first point, whichever way it is driven.
                // The limit stops rounding from carrying the last one past the link's length.
                const double to = std::min(link.length, at + len * (k + 1) / pieces);
                // A piece that begins where the last stretch ended extends it, across segment ends
                // too; the small tolerance absorbs rounding. The list therefore stays in ascending
                // order, with a gap between any two stretches.
                if (!link.parallel.empty() && link.parallel.back().to >= from - 1e-9) {
                    link.parallel.back().to = to;
                } else {
                    link.parallel.push_back({from, to});
                }
            }
            at += len;
        }
    }
}

// Sorts positions, not the links, so link numbers held in nodes stay valid. Run it again after
// links are added, reordered or given other ids, since find() searches byId.
void RoadGraph::indexIds()
{
    byId.resize(links.size());
    for (size_t i = 0; i < links.size(); ++i) byId[i] = static_cast<int32_t>(i);
    std::sort(byId.begin(), byId.end(), [this](int32_t a, int32_t b) {
        return lessId(links[static_cast<size_t>(a)].id, links[static_cast<size_t>(b)].id);
    });
}

int32_t RoadGraph::find(const tagGVAEOBJECTID &id) const
{
    // Without an index of matching size, the links are searched one by one. Only the size is
    // compared, so links reordered after indexIds() would be searched through a stale index.
    if (byId.size() != links.size()) {
        for (size_t i = 0; i < links.size(); ++i) {
            if (sameId(links[i].id, id)) return static_cast<int32_t>(i);
        }
        return -1;
    }
    auto it = std::lower_bound(byId.begin(), byId.end(), id, [this](int32_t a, const tagGVAEOBJECTID &key) {
        return lessId(links[static_cast<size_t>(a)].id, key);
    });
    // lower_bound stops at the first id not less than the wanted one, which may be a different id,
    // hence the equality test.
    if (it != byId.end() && sameId(links[static_cast<size_t>(*it)].id, id)) return *it;
    return -1;
}

bool RoadGraph::canDrive(const GraphLink &link, bool forward)
{
    return link.direction == rc::kDirBoth || link.direction == (forward ? rc::kDirAlong : rc::kDirAgainst);
}

bool loadRoadGraph(const std::string &dataDir, RoadGraph *graph, std::string *error)
{
    *graph = RoadGraph{};
    bool opened = false;
    if (!openDatabase(dataDir, &opened, error)) return false;
    tagGRECT extent{};
    bool ok = databaseExtent(&extent);
    if (!ok) {
        *error = dataDir + ": the database names no city or region with an extent";
    } else {
        ok = readLines(extent, graph, error);
    }
    // Closed on success and failure alike, but only if this call opened it. The links hold their
    // own points, so the steps below need no database.
    if (opened) dbl_Uninit(DBL_BIT_MAP);
    if (ok && graph->links.empty()) {
        *error = dataDir + ": no road a car may drive";
        ok = false;
    }
    if (!ok) {
        *graph = RoadGraph{};
        return false;
    }
    // The sort must come before buildNodes and indexIds, because both store link positions that a
    // later sort would make wrong.
    std::sort(graph->links.begin(), graph->links.end(),
              [](const GraphLink &a, const GraphLink &b) { return lessId(a.id, b.id); });
    buildNodes(graph);
    graph->indexIds();
    findParallelRoads(graph);
    // Comes after buildNodes, as it follows the links from node to node.
    graph->core = drivingCore(*graph);
    return true;
}

double graphDistance(const tagGPOINT &a, const tagGPOINT &b)
{
    return cmCalDistanceP2P(a.x, a.y, 0, b.x, b.y);
}

}  // namespace navi::tools
