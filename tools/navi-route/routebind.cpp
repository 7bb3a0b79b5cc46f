// Binding, road lines, link figures and the planner's request for the
// command-line planner, its tests and its benchmark (routebind.h).
#include "tools/navi-route/routebind.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <tuple>

#include "Engine/data/dbl.h"
#include "Engine/data/dbl_loaders.h"
#include "Engine/data/m2dl_loader.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/map/module/map.h"
#include "Engine/map/module/mapbind.h"
#include "Engine/map/scene/geoservice.h"
#include "Engine/map/scene/mapobj.h"
#include "Engine/route/avoid.h"
#include "Engine/route/rou_bind.h"
#include "Engine/route/rou_plan.h"
#include "Engine/route/roulfile.h"

namespace navi::routebind {

namespace {

namespace fs = std::filesystem;

// Every mesh of the road layer a rectangle can touch in one listing.
constexpr int32_t kMaxMeshes = 4096;
// The map module's scale value whose meshes are the road layer's.
constexpr int32_t kRoadScale = 100;
// Sections of a mesh read for its road lines.
constexpr uint32_t kRoadSections = 0x9F;
// The map object the binding's mesh cache belongs to.
constexpr int32_t kViewWidth = 800;
constexpr int32_t kViewHeight = 480;

// The layer and revision are zeroed because ids reach here from the map as well as from the route
// network. Equal roads then compare equal by area, mesh and object number, and the route network
// is asked with layer 0.
tagGVAEOBJECTID asLink(tagGVAEOBJECTID id)
{
    id.u8LayerID = 0;
    id.u8Rev = 0;
    return id;
}

// The reverse of asLink for lookups in the map: the area, mesh and object numbers are kept, so a
// link and its road line are found under the same numbers.
tagGVAEOBJECTID asRoad(tagGVAEOBJECTID id)
{
    id.u8LayerID = kRoadLayer;
    id.u8Rev = 0;
    return id;
}

// Points of a decoded line in map coordinates (formats that carry them).
bool linePoints(const void *points, uint32_t count, uint8_t format, std::vector<tagGPOINT> *out)
{
    // Cleared first, so a null pointer, a zero count or an unhandled format leaves an empty line
    // and not the previous road's points.
    out->clear();
    if (points == nullptr || count == 0) {
        return false;
    }
    // Only the low four bits name the point layout; higher bits are ignored here.
    switch (format & 0xF) {
    case M2DL_FORMAT_MAP: {
        const auto *p = static_cast<const tagGPOINT *>(points);
        for (uint32_t i = 0; i < count; ++i) out->push_back({p[i].x, p[i].y, 0});
        return true;
    }
    case M2DL_FORMAT_WORLD: {
        const auto *p = static_cast<const int32_t *>(points);
        // World points are bare pairs of 32-bit values, so point i sits at 2i and 2i + 1; the map
        // format above strides by whole tagGPOINT records instead.
        for (uint32_t i = 0; i < count; ++i) out->push_back({p[2 * i], p[2 * i + 1], 0});
        return true;
    }
    default:
        return false;
    }
}

// The route network file of the data folder's one city.
std::string findRouteFile(const std::string &dataDir)
{
    // The error-code overloads report a folder that cannot be read through ec instead of throwing;
    // the walk then ends, and files found before that still count.
    std::error_code ec;
    std::vector<std::string> found;
    for (fs::recursive_directory_iterator it(dataDir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) && it->path().filename() == "route.dat" &&
            it->path().parent_path().filename() == "route") {
            found.push_back(it->path().string());
        }
    }
    // Directory order is unspecified, so sorting makes the choice repeatable: with several matches
    // the path that sorts first is taken. An empty string means none was found.
    std::sort(found.begin(), found.end());
    return found.empty() ? std::string() : found.front();
}

// Map units to planar metres around a latitude (for nearest-segment tests).
struct Plane {
    double kx;
    double ky;
    explicit Plane(int32_t y)
    {
        constexpr double kMetresPerUnit = 0.111195;   // 1e-6 degree of a great circle
        ky = kMetresPerUnit;
        // A unit of longitude shrinks with the cosine of the latitude: at y = 60000000 (60
        // degrees) kx is half of ky. The flat plane is good enough for comparing distances near
        // that latitude, not for long ones.
        kx = kMetresPerUnit * std::cos(y * 1e-6 * M_PI / 180.0);
    }
};

// Squared distance in square metres from p to the segment a-b, worked relative to a. The square
// root is left out because callers only compare results.
double segmentDistance2(const tagGPOINT &a, const tagGPOINT &b, const tagGPOINT &p, const Plane &pl)
{
    const double bx = (b.x - a.x) * pl.kx;
    const double by = (b.y - a.y) * pl.ky;
    const double px = (p.x - a.x) * pl.kx;
    const double py = (p.y - a.y) * pl.ky;
    const double len2 = bx * bx + by * by;
    // t is where p's perpendicular foot falls along a-b. A segment of zero length would divide by
    // zero, so it takes t = 0 and yields the distance to a.
    double t = len2 > 0 ? (px * bx + py * by) / len2 : 0.0;
    // Clamping makes the nearer end count when the foot lies beyond the segment. With a = (0,0), b
    // = (10,0) and p = (13,4) in metres, t = 1.3 becomes 1 and the result is 9 + 16 = 25.
    t = std::clamp(t, 0.0, 1.0);
    const double dx = px - t * bx;
    const double dy = py - t * by;
    return dx * dx + dy * dy;
}

}  // namespace

int32_t metres(const tagGPOINT &a, const tagGPOINT &b) { return pub_CalcP2PDistance(a.x, a.y, b.x, b.y); }

// Returns the index i of the segment between points i and i + 1 that lies closest to p. A line of
// fewer than two points has no segment and gives 0, so callers that index i + 1 must check the
// size themselves.
int32_t nearestSegment(const std::vector<tagGPOINT> &line, const tagGPOINT &p)
{
    if (line.size() < 2) {
        return 0;
    }
    const Plane pl(p.y);
    int32_t best = 0;
    double bestD = segmentDistance2(line[0], line[1], p, pl);
    for (size_t i = 1; i + 1 < line.size(); ++i) {
        const double d = segmentDistance2(line[i], line[i + 1], p, pl);
        // The strict comparison keeps the earlier segment on a tie, as when p is nearest to the
        // vertex two segments share.
        if (d < bestD) {
            bestD = d;
            best = static_cast<int32_t>(i);
        }
    }
    return best;
}

// True also when the segment merely touches the border or lies wholly inside. The rectangle must
// have left <= right and bottom <= top, with top the northern edge.
bool segmentMeetsRect(const tagGPOINT &a, const tagGPOINT &b, const tagGRECT &rect)
{
    // Liang-Barsky clipping of the segment against the rectangle.
    const double x0 = a.x;
    const double y0 = a.y;
    // One operand is widened before subtracting, so the difference of two far-apart 32-bit
    // coordinates cannot overflow.
    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    double t0 = 0.0;
    double t1 = 1.0;
    // One entry per edge, in the order left, right, bottom, top: the point at parameter t is on
    // the inner side of edge i when p[i] * t <= q[i]. The two arrays must keep the same edge
    // order.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - rect.left, rect.right - x0, y0 - rect.bottom, rect.top - y0};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this edge, so no t can be computed: it is either outside
        // for its whole length or not limited by this edge.
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        // A negative p enters through the edge and raises t0; a positive one leaves and lowers t1.
        // For (0,5)-(20,5) against left 10, right 15, bottom 0, top 10, t0 becomes 0.5 and t1
        // 0.75, so they meet. With left and right at 30 and 35, t0 would be 1.5, past t1 = 1, and
        // they do not.
        if (p[i] < 0.0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
        if (t0 > t1) return false;
    }
    return true;
}

// Also cleans up after an open that failed midway. The handles and the map object go first, while
// the modules they came from are still running.
City::~City()
{
    if (m2dl_ != nullptr) {
        m2dl_ReleaseAssociationID(m2dl_);
    }
    roul_ReleaseDataHandle(routeData_);
    if (object_ != nullptr) {
        pub_ReleaseMapObj(object_);
    }
    // Tests started_ and not open_, because a failure after dbl_Init leaves the database running
    // although the city never counted as open.
    if (started_) {
        map_Uninit();
        pub_Uninit();
        dbl_Uninit(DBL_BIT_MAP | DBL_BIT_GUIDE | DBL_BIT_ROUTE);
    }
}

// Brings the parts up in dependency order: database, map modules, map object, then the two data
// handles. On failure it returns at once with the message set and leaves what was already made to
// the destructor.
bool City::open(const std::string &dataDir, std::string *error)
{
    if (open_) {
        *error = "the city is open already";
        return false;
    }
    std::error_code ec;
    if (!fs::is_directory(dataDir, ec)) {
        *error = dataDir + ": not a folder";
        return false;
    }
    // Looked up before the engine starts, so a folder without a route network fails with nothing
    // to shut down.
    routeFile_ = findRouteFile(dataDir);
    if (routeFile_.empty()) {
        *error = dataDir + ": no route network file (<region>/<city>/route/route.dat)";
        return false;
    }
    std::string root = fs::absolute(dataDir, ec).string();
    if (root.empty() || root.back() != '/') root += '/';
    std::u16string wide;
    // Each byte becomes one 16-bit character. Going through unsigned char stops bytes above 0x7F
    // from being sign-extended: 0xE9 gives 0x00E9, not 0xFFE9.
    for (char ch : root) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(ch)));
    // Refused here because Gstrlcpy would cut a long path short, and the database would then be
    // opened at a different folder. The 1 is for the terminator.
    if (wide.size() + 1 >= GMAX_PATH) {
        *error = dataDir + ": path too long";
        return false;
    }
    tagGINITPATHS paths{};
    Gstrlcpy(paths.szPath[0], reinterpret_cast<const GCHAR *>(wide.c_str()), GMAX_PATH);
    paths.alLoaderParam[3] = 1;
    if (dbl_Init(DBL_BIT_MAP | DBL_BIT_GUIDE | DBL_BIT_ROUTE, &paths) != 0) {
        *error = dataDir + ": the map data does not open";
        return false;
    }
    // Set as soon as the database is up, before the next step can fail, since the destructor
    // relies on it to undo dbl_Init.
    started_ = true;
    // The two calls signal success differently: pub_Init with 1, map_Init with 0.
    if (pub_Init() != 1 || map_Init() != 0) {
        *error = "the map module does not start";
        return false;
    }
    map_SetParam(GMAP_PARAM_RENDER_MODE, 0);
    pub_CreateMapObj(kViewWidth, kViewHeight, GSCENE_VIEW_MAIN, &object_);
    if (object_ == nullptr) {
        *error = "the map object cannot be made";
        return false;
    }
    m2dl_ = m2dl_CreateAssociationID();
    routeData_ = roul_CreateHandleFromPath(routeFile_.c_str());
    if (m2dl_ == nullptr || routeData_ == nullptr) {
        *error = "out of memory";
        return false;
    }
    // A handle can exist without a file behind it, so a size of zero is what tells an unreadable
    // file from running out of memory.
    if (routeData_->unFileSize == 0) {
        *error = routeFile_ + ": unreadable";
        return false;
    }
    // Set last: bind and roadsIn do nothing until each step above has succeeded, whereas link and
    // shape test only the handle they use.
    open_ = true;
    return true;
}

// Looks the arc up in the route network and decodes its packed record. Accepts a link or a road
// id, as asLink normalises it. On false, out holds the defaults, not the values of an earlier
// link.
bool City::link(const tagGVAEOBJECTID &id, LinkInfo *out)
{
    *out = LinkInfo{};
    if (routeData_ == nullptr) {
        return false;
    }
    const tagGVAEOBJECTID l = asLink(id);
    tagVMARCINFO info{};
    if (roul_GetArcInfo(routeData_, &l, &info) != 1 || info.pArc == nullptr) {
        return false;
    }
    tagROULARC arc{};
    roulf_DecodeArc(info.pArc, &arc);
    out->lengthDm = arc.unLength;
    out->passage = arc.u8Byte3 & ROULF_PASSAGE_MASK;
    out->speedKmh = roulf_ArcSpeed(&arc);
    out->connector = roulf_ArcIsConnector(&arc) != 0;
    out->startNode = info.stStartNode;
    out->endNode = info.stEndNode;
    return true;
}

// Works in two stages: the map module searches roads around the point, then the route code picks
// at most ROU_BIND_MOST of them as candidates, checked against the route network. The result is
// empty when the city is not open or nothing qualifies, and callers treat that as an unbound
// point.
std::vector<Candidate> City::bind(int32_t x, int32_t y)
{
    std::vector<Candidate> out;
    if (!open_) {
        return out;
    }
    tagGMAPBINDREQUEST q{};
    q.nMode = GMAP_BIND_SUITED;
    q.nHeading = GMAP_BIND_NO_HEADING;
    q.nRadius = ROU_BIND_RADIUS;
    q.nX = x;
    q.nY = y;
    q.nMost = ROU_BIND_SEARCHED;
    tagGMAPBINDROAD *found = nullptr;
    const int32_t got = mapinfo_GetBindRoad(&q, &found);
    // The cast below reads the map's records as the frame's. Only the size is checked at build
    // time, so a change of field order in one struct must be made in the other too.
    static_assert(sizeof(tagGMAPBINDROAD) == sizeof(tagVMBINDROADINFO), "the map's bound road is the frame's record");
    // Filled in parallel: cands[i] and roads[i] describe the same road, the first for the planner,
    // the second for its geometry.
    tagVMCANDLINK cands[ROU_BIND_MOST];
    tagVMBINDROADINFO roads[ROU_BIND_MOST];
    const int32_t n = rou_SelectCandidates(routeData_, reinterpret_cast<const tagVMBINDROADINFO *>(found), got,
                                           ROU_BIND_MOST, cands, roads);
    for (int32_t i = 0; i < n; ++i) {
        Candidate c;
        c.link = cands[i].stLink;
        c.side = cands[i].usSide;
        c.position = cands[i].unPosition;
        // This point stands for the projection on the road: measure starts or ends the drawn line
        // here and finds the segment to cut from it.
        c.nearest = {roads[i].stPoint2.x, roads[i].stPoint2.y, 0};
        c.distance = cands[i].usDistance;   // the binding's: a junction's links alike
        out.push_back(c);
    }
    return out;
}

// Gives the points in the order they are stored, whatever way a path travels the link; measure
// turns them round when needed. Use the points only on true, since a line of one point returns
// false with that point still in the list.
bool City::shape(const tagGVAEOBJECTID &id, std::vector<tagGPOINT> *points)
{
    points->clear();
    if (m2dl_ == nullptr) {
        return false;
    }
    const tagGVAEOBJECTID key = asRoad(id);
    tagGMESHROAD road{};
    if (m2dl_GetRoad(m2dl_, &key, 0, &road) != 0) {
        return false;
    }
    return linePoints(road.stLine.pPoints, road.stLine.usCount, road.stLine.ucFormat, points) && points->size() >= 2;
}

std::vector<Road> City::roadsIn(const tagGRECT &rect)
{
    std::vector<Road> out;
    if (!open_) {
        return out;
    }
    std::vector<tagGVAEOBJECTID> keys(kMaxMeshes);
    const int32_t n = m2dl_GetMeshIDListByRect(kRoadScale, &rect, kMaxMeshes, keys.data());
    std::set<std::tuple<uint16_t, uint32_t, uint32_t>> seen;
    for (int32_t k = 0; k < n; ++k) {
        tagGMESHREQUEST request{m2dl_, kRoadSections, 1, keys[static_cast<size_t>(k)], {}};
        tagGMESHDATA mesh{};
        // A mesh that does not load is skipped without an error, so its roads are simply absent
        // from the result.
        if (m2dl_GetMeshData(&request, &mesh) != 0) {
            continue;
        }
        for (uint32_t i = 0; i < mesh.unRoadCount && mesh.pstRoads != nullptr; ++i) {
            const tagGMESHLINE &l = mesh.pstRoads[i];
            tagGVAEOBJECTID key{};
            if (m2dl_GetPackRoadId(&mesh, static_cast<int32_t>(i), &key) != 0 || key.u8LayerID != kRoadLayer) {
                continue;
            }
            Road road;
            if (!linePoints(l.pPoints, l.usCount, l.ucFormat, &road.points) || road.points.size() < 2) {
                continue;
            }
            bool inside = false;
            for (size_t p = 0; p + 1 < road.points.size() && !inside; ++p) {
                inside = segmentMeetsRect(road.points[p], road.points[p + 1], rect);
            }
            if (!inside) {
                continue;
            }
            road.link = asLink(key);
            // A link met a second time is dropped here. Layer and revision can stay out of the key
            // because asLink has zeroed them. A link rejected below stays in the set, so it is not
            // looked up again.
            if (!seen.insert({road.link.u16AdareaID, road.link.unMeshID, road.link.unObjectID}).second) {
                continue;
            }
            LinkInfo info;
            // Keeps roads a car may drive: links unknown to the route network, links with no
            // passage in either direction and connectors between meshes are left out. This lookup
            // comes last, after the geometry has thinned the list.
            if (!link(road.link, &info) || info.passage == 0 || info.connector) {
                continue;
            }
            out.push_back(std::move(road));
        }
        // Can be released here because linePoints copied the points; the roads in out do not refer
        // to the mesh.
        m2dl_Free(&mesh);
    }
    return out;
}

// Opens the file again as a separate handle and does not keep it, so it is the caller's to pass
// on; the city goes on using its own.
tagVMROUDATAHANDLE *City::newRouteData() const
{
    return routeFile_.empty() ? nullptr : roul_CreateHandleFromPath(routeFile_.c_str());
}


namespace {

// The line from p on segment seg onwards.
std::vector<tagGPOINT> cutFront(const std::vector<tagGPOINT> &pts, int32_t seg, const tagGPOINT &p)
{
    // Points 0 to seg lie behind p and are replaced by it: for A B C D with seg 1 the result is p
    // C D.
    std::vector<tagGPOINT> out{p};
    for (size_t k = static_cast<size_t>(seg) + 1; k < pts.size(); ++k) out.push_back(pts[k]);
    return out;
}

// The line up to p on segment seg.
std::vector<tagGPOINT> cutBack(const std::vector<tagGPOINT> &pts, int32_t seg, const tagGPOINT &p)
{
    // The mirror of cutFront: for A B C D with seg 1 the result is A B p.
    std::vector<tagGPOINT> out;
    for (size_t k = 0; k <= static_cast<size_t>(seg) && k < pts.size(); ++k) out.push_back(pts[k]);
    out.push_back(p);
    return out;
}

// Skips a point equal to the last one, because consecutive links share their junction point and a
// projection may fall on a vertex.
void append(std::vector<tagGPOINT> &line, const std::vector<tagGPOINT> &part)
{
    for (const tagGPOINT &p : part) {
        if (line.empty() || line.back().x != p.x || line.back().y != p.y) {
            line.push_back({p.x, p.y, 0});
        }
    }
}

}  // namespace

// Sums travelled length and time link by link, trimming the first and last link to the
// projections. start and end must be candidates on the first and last link of the path; this is
// not checked here. On false, out may hold the sums of the links before the failing one.
bool measure(City &city, const std::vector<Step> &path, const Candidate &start, const Candidate &end, bool withLine,
             Figures *out, std::string *error)
{
    *out = Figures{};
    if (path.empty()) {
        *error = "empty path";
        return false;
    }
    double length = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        const Step &s = path[i];
        LinkInfo info;
        if (!city.link(s.link, &info)) {
            *error = "a link of the path is absent from the route network";
            return false;
        }
        // Bit 0 of the sense clear means the link is travelled in its stored direction, the one in
        // which candidate positions are measured.
        const bool along = (s.sense & 1u) == 0;
        const double full = info.lengthDm / 10.0;
        // cut is the part of the link not driven. On a 1000 m link with start at 200 and end at
        // 700 it is 200 + 300, leaving 500 m; travelled the other way, from 700 to 200, it is 300
        // + 200, again 500 m. A path of one link takes both cuts.
        double cut = 0;
        if (i == 0) {
            const double ps = std::min<double>(start.position, full);
            cut += along ? ps : full - ps;
        }
        if (i + 1 == path.size()) {
            const double pe = std::min<double>(end.position, full);
            cut += along ? full - pe : pe;
        }
        // On a single link whose end lies behind its start the cuts exceed the length: start 700
        // and end 200 along 1000 m cut 1500. The link then counts as zero, not as negative.
        const double travelled = std::max(0.0, full - cut);
        length += travelled;
        // A link without a speed adds length but no time, which avoids a division by zero.
        // Otherwise 500 m at 60 km/h gives 500 * 3.6 / 60 = 30 s.
        if (info.speedKmh > 0) {
            out->timeS += travelled * 3.6 / info.speedKmh;
        }
        // Placed after the sums: a connector contributes its length and time, but is neither
        // counted as a link nor drawn.
        if (info.connector) {
            continue;
        }
        ++out->links;
        // Without a line no shape is read, so a link lacking a road line cannot fail a call that
        // wants figures only.
        if (!withLine) {
            continue;
        }
        std::vector<tagGPOINT> pts;
        if (!city.shape(s.link, &pts)) {
            *error = "a link of the path has no road line";
            return false;
        }
        const int32_t n = static_cast<int32_t>(pts.size());
        // The segments are found on the stored point order, so this must come before the reversal,
        // which then converts the indexes.
        int32_t segS = i == 0 ? nearestSegment(pts, start.nearest) : 0;
        int32_t segE = i + 1 == path.size() ? nearestSegment(pts, end.nearest) : 0;
        if (!along) {
            std::reverse(pts.begin(), pts.end());
            // Reversing n points turns segment k into n - 2 - k: with five points, segment 0
            // becomes segment 3.
            segS = n - 2 - segS;
            segE = n - 2 - segE;
        }
        if (i == 0 && i + 1 == path.size()) {
            // The end's segment comes before the start's in travel order, so there is no stretch
            // to cut out; the two projections are joined directly.
            if (segE < segS) {
                append(out->line, {start.nearest, end.nearest});
            } else {
                // cutFront puts the start at index 0 in place of points 0 to segS, so the end's
                // segment moves down by segS. For A B C D E with segments 1 and 3, the front cut
                // gives s C D E, and cutting at 2 gives s C D e.
                append(out->line, cutBack(cutFront(pts, segS, start.nearest), segE - segS, end.nearest));
            }
        } else if (i == 0) {
            append(out->line, cutFront(pts, segS, start.nearest));
        } else if (i + 1 == path.size()) {
            append(out->line, cutBack(pts, segE, end.nearest));
        } else {
            append(out->line, pts);
        }
    }
    // Rounded once at the end, so the fractions of a metre on single links do not add up to an
    // error.
    out->lengthM = static_cast<int64_t>(std::llround(length));
    return true;
}


// Draws points on drivable roads of the area and pairs those at least minMetres apart in a
// straight line. May return fewer than count, or none when the area has no roads, so callers must
// use the size of the result.
std::vector<PointPair> randomPairs(City &city, const tagGRECT &area, int32_t count, uint32_t seed, int32_t minMetres)
{
    std::vector<PointPair> out;
    const std::vector<Road> roads = city.roadsIn(area);
    if (roads.empty() || count <= 0) {
        return out;
    }
    // The standard fixes the sequence of mt19937 for a seed, and the draws use plain remainders,
    // not library distributions, whose results vary between implementations. The same seed and
    // road list therefore repeat the same pairs.
    std::mt19937 rng(seed);
    auto draw = [&](PlanPoint *p) {
        for (int tries = 0; tries < 1000; ++tries) {
            const Road &r = roads[rng() % roads.size()];
            // At least one segment exists, because roadsIn drops lines of fewer than two points;
            // the remainder is never taken by zero.
            const size_t seg = rng() % (r.points.size() - 1);
            const double t = (rng() % 1001) / 1000.0;
            const tagGPOINT &a = r.points[seg];
            const tagGPOINT &b = r.points[seg + 1];
            p->at = {static_cast<int32_t>(std::lround(a.x + t * (b.x - a.x))),
                     static_cast<int32_t>(std::lround(a.y + t * (b.y - a.y))), 0};
            // A road that only crosses the area also has points outside it; those are drawn again.
            if (p->at.x < area.left || p->at.x > area.right || p->at.y < area.bottom || p->at.y > area.top) {
                continue;
            }
            p->candidates = city.bind(p->at.x, p->at.y);
            if (!p->candidates.empty()) {
                return true;
            }
        }
        return false;
    };
    int32_t attempts = 0;
    // Bounds the pairs tried, so a minMetres larger than the area can offer ends the loop instead
    // of running on.
    while (static_cast<int32_t>(out.size()) < count && attempts++ < count * 100) {
        PointPair pair;
        if (!draw(&pair.from) || !draw(&pair.to)) {
            break;
        }
        if (metres(pair.from.at, pair.to.at) >= minMetres) {
            out.push_back(std::move(pair));
        }
    }
    return out;
}


namespace {

// The departure the planner prices timed restrictions at.
constexpr uint8_t kDepartureHour = 10;

}  // namespace

namespace {

// The planner's avoid services: the plan's own list of records (the user's
// avoid store holds 200 at most, an area can cover thousands of roads); no
// cloud list. The planner deletes one-plan records after a plan.
int32_t planAvoidList(void *user, const uint8_t **records)
{
    // user is the planner's avoid_ list. The pointer handed out refers to the vector's own storage
    // and holds only until the list changes.
    const auto *list = static_cast<const std::vector<tagVMAVOIDINFO> *>(user);
    *records = list->empty() ? nullptr : reinterpret_cast<const uint8_t *>(list->data());
    return static_cast<int32_t>(list->size());
}

void planAvoidDelete(void *user, int32_t type)
{
    auto *list = static_cast<std::vector<tagVMAVOIDINFO> *>(user);
    // Erasing moves the remaining records, so a pointer obtained from planAvoidList must not be
    // used after this.
    std::erase_if(*list, [type](const tagVMAVOIDINFO &r) { return r.lType == type; });
}

}  // namespace

// Gives the planner its own route data handle. If the data or the handle cannot be made, handle_
// stays null and plan returns 0.
Planner::Planner(City &city) : city_(city)
{
    tagVMROUDATAHANDLE *data = city.newRouteData();
    handle_ = data != nullptr ? rou_CreateHandleWithData(data) : nullptr;
    if (handle_ != nullptr) {
        // Starts from the services the handle already has, so the callbacks not replaced below
        // keep working. pUser holds the address of avoid_, so this object must stay where it is
        // while the handle lives.
        tagVMROUSERVICES services = handle_->stServices;
        services.pUser = &avoid_;
        services.pfnAvoidList = planAvoidList;
        services.pfnCloudAvoidList = nullptr;
        services.pfnAvoidDeleteByType = planAvoidDelete;
        rou_SetServices(handle_, &services);
    }
}

Planner::~Planner() { rou_ReleaseHandle(handle_); }

// Fills the avoid list, turns the points into a request, runs the planner and copies out its first
// variant. A positive return means a route was planned; too few or too many points give 0 without
// calling the planner.
int32_t Planner::plan(const std::vector<PlanPoint> &points, int32_t rule, const std::vector<tagGVAEOBJECTID> &avoid,
                      Plan *out)
{
    *out = Plan{};
    if (handle_ == nullptr || points.size() < 2 || points.size() > ROU_MAX_POINTS) {
        return 0;
    }
    // Roads to avoid: one-plan records, with each road's ids on the upper
    // levels, which the planner deletes after a successful plan.
    avoid_.clear();
    avoid_.reserve(avoid.size());
    for (const tagGVAEOBJECTID &road : avoid) {
        tagVMAVOIDINFO once{};
        once.lType = AVOID_TYPE_ONCE;
        once.astRoad[0] = road;
        once.astRoad[0].u8LayerID = 0;
        roul_GetUpRoadIds(city_.routeData(), &once.astRoad[0], &once.astRoad[1], &once.astRoad[2]);
        avoid_.push_back(once);
    }
    // Sized once, up front, since the request keeps raw pointers into the inner vectors. They must
    // stay alive and unchanged until rou_GetRoutePlan returns.
    std::vector<std::vector<tagVMCANDLINK>> cands(points.size());
    tagVMROUTEREQUEST request{};
    request.nPoints = static_cast<int32_t>(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        for (const Candidate &c : points[i].candidates) {
            tagVMCANDLINK l{};
            l.stLink = c.link;
            l.usSide = c.side;
            // Clamped because the field has 16 bits: a plain cast would turn 70000 into 4464 and
            // make a far road look near.
            l.usDistance = static_cast<uint16_t>(std::clamp(c.distance, 0, 0xFFFF));
            l.unPosition = c.position;
            cands[i].push_back(l);
        }
        tagVMJOURNEYPOINT &jp = request.astPoints[i];
        jp.nCandCount = static_cast<int32_t>(cands[i].size());
        jp.pCands = cands[i].empty() ? nullptr : cands[i].data();
        jp.nX = points[i].at.x;
        jp.nY = points[i].at.y;
        jp.nOption = rule;
    }
    request.stOption.u8Hour = kDepartureHour;
    int32_t routes = 0;
    tagGUIDEROUTE *built[ROU_MAX_VARIANTS] = {};
    const auto t0 = std::chrono::steady_clock::now();
    // Only this call lies between the clock readings, so ms leaves out preparing the request and
    // copying the result.
    out->code = rou_GetRoutePlan(handle_, &request, guideRoutes_ ? built : nullptr, &routes);
    out->ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // The shared pointer gets the engine's release function as its deleter, as the guide route
    // must not be freed with delete.
    if (out->code > 0 && built[0] != nullptr) out->route.reset(built[0], RoutePro_ReleaseGuideData);
    // Only the first variant is handed to the caller; the others are released here because nothing
    // else refers to them.
    for (int32_t v = 1; v < ROU_MAX_VARIANTS; ++v) RoutePro_ReleaseGuideData(built[v]);
    const tagVMPLANVARIANT *variants = nullptr;
    if (out->code > 0 && rou_GetPlanVariants(handle_, &variants) > 0 && variants != nullptr) {
        // Index 0 again, to match the guide route kept above. The entries are reached through the
        // planner's handle, so they are copied into out and not referred to.
        const tagVMPLANVARIANT &v = variants[0];
        const tagVMPATHENTRY *e = v.pFirst;
        for (int32_t k = 0; k < v.nEntries && e != nullptr; ++k, e = e->pNext) {
            // Other flag bits are masked off; measure reads the direction of travel from what
            // remains.
            out->path.push_back({e->stLink, e->unFlags & ROU_PE_SENSE_MASK});
        }
        for (int32_t k = 0; k < v.nLegEnds && v.pLegEnds != nullptr; ++k) out->legEnds.push_back(v.pLegEnds[k]);
    }
    // A failed plan leaves its one-plan records: they were for this plan only.
    avoid_.clear();
    return out->code;
}

// Joins the points of the guide roads in their order, dropping a point that repeats the one
// before, as where one road ends and the next begins. Roads without points are passed over, so the
// line can be empty.
std::vector<tagGPOINT> guideLine(const tagGUIDEROUTE &route)
{
    std::vector<tagGPOINT> line;
    const tagGUIDEROAD *roads = route.stMem.pstRoads;
    for (int32_t i = 0; roads != nullptr && i < route.nRoadCount; ++i) {
        const tagGUIDEROAD &r = roads[i];
        for (int32_t k = 0; r.pstPoints != nullptr && k < r.usPointCount; ++k) {
            const tagGPOINT &p = r.pstPoints[k];
            if (line.empty() || line.back().x != p.x || line.back().y != p.y) line.push_back({p.x, p.y, 0});
        }
    }
    return line;
}

const char *resultName(int32_t code)
{
    switch (code) {
    case ROU_RES_ABORTED: return "aborted";
    case ROU_RES_TOO_CLOSE: return "too close";
    case ROU_RES_TOO_FAR: return "too far";
    case ROU_RES_NO_GUIDE: return "no route built";
    case ROU_RES_NO_PATH: return "no path";
    case ROU_RES_START_TRAPPED: return "the start cannot be left";
    case ROU_RES_DEST_UNREACHABLE: return "the destination cannot be reached";
    case ROU_RES_NONE: return "no path (no reason given)";
    // Codes not listed are told apart by sign alone, as in plan: positive is a success. The result
    // is a string constant, so it is never null and needs no freeing.
    default: return code > 0 ? "planned" : "failed";
    }
}

}  // namespace navi::routebind
