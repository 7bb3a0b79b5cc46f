// Test helpers of the guidance kernel's suites (guide_fixture.h).
#include "tests/guide/guide_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "Engine/frame/base/ggeometry.h"
#include "Engine/guide/kernel/guide.h"
#include "Engine/route/rou_guide.h"
#include "tools/navi-route/routebind.h"
#include "tools/soundcfg/soundcfg_source.h"
#include "tools/soundcfg/soundcfg_write.h"
#include "Engine/guide/kernel/rsx_config.h"
#include "Engine/frame/base/gstring.h"

namespace navi::guidetest {

namespace {

constexpr double kPi = 3.14159265358979323846;
// The farthest that noise may move a car record. CarWalk::next cuts both kinds of noise to it, so
// one wild draw can't throw the car out of its surroundings.
constexpr double kNoiseClip = 15.0;   // metres

gb::Id toId(const tagGVAEOBJECTID &k)
{
    gb::Id id;
    id.layer = k.u8LayerID;
    id.rev = k.u8Rev;
    id.area = k.u16AdareaID;
    id.mesh = k.unMeshID;
    id.object = k.unObjectID;
    return id;
}

// North is up, so top is the largest y and bottom the smallest. Without points the box stays at
// its defaults, and describe() keeps such a box out of the route's rectangle.
gb::Box boxOf(const std::vector<tagGPOINT> &points)
{
    gb::Box b;
    if (points.empty()) return b;
    b.left = b.right = points[0].x;
    b.top = b.bottom = points[0].y;
    for (const tagGPOINT &p : points) {
        b.left = std::min(b.left, p.x);
        b.right = std::max(b.right, p.x);
        b.top = std::max(b.top, p.y);
        b.bottom = std::min(b.bottom, p.y);
    }
    return b;
}

// The first box replaces what `into` held, so the starting values of a new rectangle never count
// as a corner.
void widen(gb::Box &into, const gb::Box &b, bool first)
{
    if (first) {
        into = b;
        return;
    }
    into.left = std::min(into.left, b.left);
    into.right = std::max(into.right, b.right);
    into.top = std::max(into.top, b.top);
    into.bottom = std::min(into.bottom, b.bottom);
}

gb::Journey journeyAt(const tagGPOINT &p, const char *name)
{
    gb::Journey j;
    j.coord = {p.x, p.y, 0};
    j.navi = {p.x, p.y, 0};
    j.name = name;
    return j;
}

}  // namespace

void RouteRelease::operator()(tagGUIDEROUTE *route) const
{
    // unique_ptr doesn't call its deleter on null; the check covers a direct call.
    if (route != nullptr) RoutePro_ReleaseGuideData(route);
}

tagGVAEOBJECTID defaultKey(int32_t index)
{
    tagGVAEOBJECTID k{};
    k.u16AdareaID = 1;
    k.unMeshID = 1;
    // Object ids start at 1: index 0 gives object 1, index 2 gives object 3. A spec without a key
    // therefore gets an id of its own within the route.
    k.unObjectID = static_cast<uint32_t>(index) + 1u;
    return k;
}

tagGVAEOBJECTID mapRoadId(const tagGVAEOBJECTID &routeKey)
{
    tagGVAEOBJECTID k = routeKey;
    // Only the layer changes. Mesh and object stay, so the id of a car record can still be matched
    // with the key of the route road.
    k.u8LayerID = GUIDE_ROAD_LAYER;
    return k;
}

// ---- Geometry ---------------------------------------------------------------------------

double metresPerUnitX(int32_t y)
{
    // y is latitude in millionths of a degree, hence the 1e-6 before the turn into radians. At
    // kOrigin (57.7 degrees) the cosine is about 0.534, which makes a unit of x about 0.059 m
    // against 0.111 m for y.
    return kMetresPerUnitY * std::cos(static_cast<double>(y) * 1e-6 * kPi / 180.0);
}

tagGPOINT offset(const tagGPOINT &p, double east, double north)
{
    tagGPOINT q = p;
    // The scale is taken at p's own latitude and the result rounded to whole units. At kOrigin 20
    // m east is 20 / 0.0594, or 337 units. z is carried over from p.
    q.x = p.x + static_cast<int32_t>(std::lround(east / metresPerUnitX(p.y)));
    q.y = p.y + static_cast<int32_t>(std::lround(north / kMetresPerUnitY));
    return q;
}

double metresBetween(const tagGPOINT &a, const tagGPOINT &b)
{
    // The mean latitude makes the distance the same in both directions. The sum of two latitudes
    // is at most 180 million units and fits in int32_t.
    const double dx = static_cast<double>(b.x - a.x) * metresPerUnitX((a.y + b.y) / 2);
    const double dy = static_cast<double>(b.y - a.y) * kMetresPerUnitY;
    return std::sqrt(dx * dx + dy * dy);
}

float courseOf(const tagGPOINT &a, const tagGPOINT &b)
{
    // The differences go to metres before the angle is taken; in raw units x would count nearly
    // double at this latitude and skew the course. Two equal points give 0, which is east.
    const double dx = static_cast<double>(b.x - a.x) * metresPerUnitX((a.y + b.y) / 2);
    const double dy = static_cast<double>(b.y - a.y) * kMetresPerUnitY;
    double deg = std::atan2(dy, dx) * 180.0 / kPi;
    // atan2 answers from -180 to 180, so due south comes as -90 and becomes 270.
    if (deg < 0) deg += 360.0;
    // A tiny negative angle plus 360 can round to exactly 360.0, which has to read as 0.
    if (deg >= 360.0) deg -= 360.0;
    return static_cast<float>(deg);
}

uint16_t storedLength(const std::vector<tagGPOINT> &points)
{
    int64_t dm = 0;
    for (size_t i = 1; i < points.size(); ++i)
        dm += Math_CalcDistanceDM(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
    // Adding 5 before the division rounds to the nearest metre: 1994 dm gives 199, 1995 dm gives
    // 200. The result stops at 65535 instead of wrapping in 16 bits, and fewer than two points
    // give 0.
    return static_cast<uint16_t>(std::min<int64_t>((dm + 5) / 10, 0xFFFF));
}

std::vector<tagGPOINT> line(const tagGPOINT &p, int32_t n, double step, double course)
{
    std::vector<tagGPOINT> out;
    const double r = course * kPi / 180.0;
    // Each point is measured from p and not from the point before, so the rounding to map units
    // doesn't add up along the line. The first point is p itself, and n of 0 or less gives an
    // empty line.
    for (int32_t i = 0; i < n; ++i) out.push_back(offset(p, std::cos(r) * step * i, std::sin(r) * step * i));
    return out;
}

// ---- Routes -----------------------------------------------------------------------------

gb::Route describe(const RouteSpec &spec)
{
    gb::Route r;
    r.replan = spec.replan;
    r.names = spec.names;
    bool first = true;
    for (size_t i = 0; i < spec.roads.size(); ++i) {
        const RoadSpec &s = spec.roads[i];
        gb::Road road;
        // The default key depends on the road's place in the spec, so inserting a road shifts the
        // default keys of those after it.
        road.key = toId(s.key ? *s.key : defaultKey(static_cast<int32_t>(i)));
        road.direction = s.direction;
        // The indexes are written as offset minus 17: offset 18 lands in element 1 and offset 21
        // in element 4.
        road.bytes17[18 - 17] = s.attr;
        road.bytes17[19 - 17] = s.link;
        road.bytes17[20 - 17] = s.kind;
        road.bytes17[21 - 17] = s.cls;
        // A length in the spec wins even where it disagrees with the points.
        road.length = s.length ? *s.length : storedLength(s.points);
        road.word36 = s.nameWord;
        road.marker = s.code;
        road.box = boxOf(s.points);
        for (const tagGPOINT &p : s.points) road.points.push_back({p.x, p.y, p.z});
        road.guide = s.guide;
        // The largest point count of a single road, not the sum over the route.
        r.maxPoints = std::max(r.maxPoints, static_cast<int32_t>(s.points.size()));
        // A road without points adds nothing to the rectangle, and `first` stays set until a road
        // has some.
        if (!s.points.empty()) {
            widen(r.rect, road.box, first);
            first = false;
        }
        r.roads.push_back(std::move(road));
    }
    // The end data needs a point on both the first and the last road. Otherwise journeys, end
    // points, projections and road indexes keep the defaults of gb::Route.
    if (!spec.roads.empty() && !spec.roads.front().points.empty() && !spec.roads.back().points.empty()) {
        const tagGPOINT start = spec.roads.front().points.front();
        const tagGPOINT end = spec.roads.back().points.back();
        r.journeys = {journeyAt(start, "Start"), journeyAt(end, "Destination")};
        r.points[0].key = r.roads.front().key;
        r.points[0].x = start.x;
        r.points[0].y = start.y;
        r.points[1].key = r.roads.back().key;
        r.points[1].x = end.x;
        r.points[1].y = end.y;
        // Each end lies on its road already, so the point and its projection are the same
        // coordinates.
        r.projections[0] = {start.x, start.y, 0, start.x, start.y, 0};
        r.projections[1] = {end.x, end.y, 0, end.x, end.y, 0};
        // The start has no road before it and gets -1; the destination gets the index of the last
        // road, 2 for a route of three.
        r.roadIndex[0] = -1;
        r.roadIndex[1] = static_cast<int32_t>(spec.roads.size()) - 1;
    }
    return r;
}

RoutePtr buildRoute(const RouteSpec &spec)
{
    // The route goes through the byte form and the module's own reader instead of being filled in
    // by hand, so suites get the structure that the reader makes. The returned pointer owns it and
    // frees it through RouteRelease.
    const std::vector<uint8_t> bytes = gb::exBytes(describe(spec));
    return RoutePtr(RoutePro_GetGuideRouteFromBufferEx(bytes.data(), static_cast<int32_t>(bytes.size())));
}

RouteSpec zigzagRoute(int32_t roads, int32_t pointsPerRoad, tagGPOINT origin, int32_t turnEvery, double segment)
{
    static constexpr uint8_t kClasses[] = {rc::kClassPrimary, rc::kClassSecondary, rc::kClassTertiary,
                                           rc::kClassMinor};
    RouteSpec spec;
    tagGPOINT at = origin;
    double course = 0;   // east
    bool nextLeft = true;
    for (int32_t i = 0; i < roads; ++i) {
        RoadSpec road;
        // At least two points, so every road has a segment and with it a course.
        road.points = line(at, std::max(2, pointsPerRoad), segment, course);
        road.cls = kClasses[i % 4];
        // The next road begins on this road's last point. CarWalk relies on such shared points to
        // join the roads without a gap.
        at = road.points.back();
        // The last road never turns, as no junction follows it, and a turnEvery of 0 or less gives
        // a straight route. With 5 roads and turnEvery 2 the turns come at the ends of roads 1 and
        // 3.
        const bool turns = i + 1 < roads && turnEvery > 0 && (i + 1) % turnEvery == 0;
        if (turns) {
            road.code = static_cast<int32_t>(mc::codeOf(nextLeft ? mc::Turn::Left : mc::Turn::Right));
            // Courses run counter-clockwise, so left adds 90. Left and right alternate, which
            // keeps the course at either 0 (east) or 90 (north).
            course += nextLeft ? 90.0 : -90.0;
            nextLeft = !nextLeft;
        }
        spec.roads.push_back(std::move(road));
    }
    return spec;
}

ParallelPair parallelPair()
{
    ParallelPair out;
    tagGPOINT at = kOrigin;
    for (int32_t i = 0; i < 3; ++i) {
        RoadSpec road;
        road.points = line(at, 11, 20.0, 0.0);
        road.cls = rc::kClassPrimary;
        at = road.points.back();
        out.route.roads.push_back(std::move(road));
    }
    // The start of the middle road moved 15 m north; the line from there has the same 11 points at
    // 20 m and so runs level with that road.
    const tagGPOINT besideStart = offset(out.route.roads[1].points.front(), 0.0, 15.0);
    out.parallelLine = line(besideStart, 11, 20.0, 0.0);
    // Index 9000 gives object 9001, clear of the route's own default keys 1 to 3.
    tagGVAEOBJECTID k = defaultKey(9000);
    out.parallelKey = mapRoadId(k);
    return out;
}

RouteSpec twoWayStart(int32_t outMetres, int32_t backMetres)
{
    // A negative value, which is also the default, means driving back as far as out.
    if (backMetres < 0) backMetres = outMetres;
    RouteSpec spec;
    const double step = 5.0;
    RoadSpec a;
    // One point more than there are steps: 200 m gives 41 points. A distance that is no multiple
    // of 5 is cut down, so 12 m gives 3 points and 10 m, and the shortest road is one step.
    a.points = line(kOrigin, std::max(2, static_cast<int32_t>(outMetres / step) + 1), step, 0.0);
    a.key = defaultKey(0);
    // The copy keeps road a's key; only the direction and the points differ, which makes it the
    // same road driven the other way.
    RoadSpec back = a;
    back.direction = 1;
    // If backMetres is shorter than outMetres, the route leaves the road before it is back at
    // kOrigin.
    back.points = line(a.points.back(), std::max(2, static_cast<int32_t>(backMetres / step) + 1), step, 180.0);
    RoadSpec b;
    b.points = line(back.points.back(), 21, step, 90.0);
    b.key = defaultKey(1);
    // As in zigzagRoute, the road that ends at the junction carries the code: b runs north and c
    // east, a right turn.
    b.code = static_cast<int32_t>(mc::codeOf(mc::Turn::Right));
    RoadSpec c;
    c.points = line(b.points.back(), 21, step, 0.0);
    c.key = defaultKey(2);
    spec.roads = {a, back, b, c};
    return spec;
}

// ---- Sample-city routes -------------------------------------------------------------------

namespace {

// The sample city, opened once; null without one.
navi::routebind::City *sampleCity()
{
#ifdef NAVI_CITY_DATA
    static navi::routebind::City city;
    // The initializer runs once, so a failed opening is remembered too and not tried again by
    // later calls.
    static bool opened = [] {
        std::string error;
        return city.open(NAVI_CITY_DATA, &error);
    }();
    return opened ? &city : nullptr;
#else
    return nullptr;
#endif
}

}  // namespace

std::shared_ptr<tagGUIDEROUTE> cityCrossRoute()
{
#ifdef NAVI_CITY_DATA
    namespace rb = navi::routebind;
    static std::shared_ptr<tagGUIDEROUTE> best;
    static bool tried = false;
    if (tried) return best;
    // Set before the work starts, so a failure is kept as well: later calls return the null `best`
    // without planning again.
    tried = true;
    rb::City *cityPtr = sampleCity();
    if (cityPtr == nullptr) return nullptr;
    rb::City &city = *cityPtr;
    static rb::Planner planner(city);
    if (!planner.ok()) return nullptr;
    constexpr uint32_t kSeed = 34034;
    constexpr int32_t kPairs = 6;
    constexpr int32_t kMinMetres = 6000;
    int32_t bestRoads = 0;
    // The fixed seed asks for the same pairs on every run.
    for (const rb::PointPair &pair : rb::randomPairs(city, rb::kSampleCity, kPairs, kSeed, kMinMetres)) {
        rb::Plan plan;
        if (planner.plan({pair.from, pair.to}, 0, {}, &plan) < 1 || plan.route == nullptr) continue;
        // The longest route here is the one with the most roads, not the most metres.
        if (plan.route->nRoadCount > bestRoads) {
            bestRoads = plan.route->nRoadCount;
            best = plan.route;
        }
    }
    return best;
#else
    return nullptr;
#endif
}

std::vector<SideStreet> roadsAtNode(const tagGPOINT &node)
{
    std::vector<SideStreet> out;
    navi::routebind::City *city = sampleCity();
    if (city == nullptr) return out;
    const tagGPOINT lo = offset(node, -30, -30);
    const tagGPOINT hi = offset(node, 30, 30);
    // Left, top, right, bottom, with the larger y on top. The 30 m box only narrows the search;
    // the 2 m tests below decide.
    const tagGRECT around = {lo.x, hi.y, hi.x, lo.y};
    for (const navi::routebind::Road &c : city->roadsIn(around)) {
        if (c.points.size() < 2) continue;
        std::vector<tagGPOINT> pts = c.points;
        // Turned round when its last point is at the node, so that the points lead away from it. A
        // road that only passes through the box then fails the next test. A loop with both ends at
        // the node is listed once.
        if (metresBetween(pts.back(), node) < 2.0) std::reverse(pts.begin(), pts.end());
        if (metresBetween(pts.front(), node) >= 2.0) continue;
        SideStreet s;
        s.id = mapRoadId(c.link);
        s.link = c.link;
        s.points = std::move(pts);
        out.push_back(std::move(s));
    }
    return out;
}

std::optional<SideStreet> sideStreet(const tagGUIDEROUTE &route, int32_t road)
{
    if (road < 0 || road >= route.nRoadCount) return std::nullopt;
    const tagGUIDEROAD &r = route.stMem.pstRoads[road];
    if (r.usPointCount == 0) return std::nullopt;
    // Compares mesh and object only, so a road counts as on the route whatever its layer or
    // direction.
    auto onRoute = [&](const tagGVAEOBJECTID &id) {
        for (int32_t i = 0; i < route.nRoadCount; ++i) {
            const tagGVAEOBJECTID &k = route.stMem.pstRoads[i].stKey;
            if (k.unMeshID == id.unMeshID && k.unObjectID == id.unObjectID) return true;
        }
        return false;
    };
    // The last point of the route road is the node it ends at.
    for (SideStreet &c : roadsAtNode(r.pstPoints[r.usPointCount - 1])) {
        if (onRoute(c.link)) continue;
        double length = 0;
        for (size_t i = 1; i < c.points.size(); ++i) length += metresBetween(c.points[i - 1], c.points[i]);
        if (length < 100.0) continue;   // long enough to leave the route's reach
        // c refers into the list that the loop keeps alive; the result takes over its points
        // before that list goes away.
        return std::move(c);
    }
    return std::nullopt;
}

std::vector<std::shared_ptr<tagGUIDEROUTE>> cityRoutes(int32_t count, uint32_t seed, int32_t wayPoints)
{
    std::vector<std::shared_ptr<tagGUIDEROUTE>> out;
#ifdef NAVI_CITY_DATA
    namespace rb = navi::routebind;
    rb::City *cityPtr = sampleCity();
    if (cityPtr == nullptr || count <= 0) return out;
    rb::City &city = *cityPtr;
    static rb::Planner planner(city);
    if (!planner.ok()) return out;
    constexpr int32_t kMinMetres = 1500;
    constexpr int32_t kMaxMetres = 6000;
    constexpr int32_t kWayPointSlack = 1500;   // longer routes allowed with way points
    constexpr int32_t kViaFromEnds = 400;      // a way point keeps this far from the other journey points
    // Held to 0 to 2, whatever the caller asks for.
    const int32_t ways = wayPoints < 0 ? 0 : wayPoints > 2 ? 2 : wayPoints;
    // Eight candidate pairs for each wanted route, since the tests below drop many of them. The
    // result can still hold fewer than count.
    const std::vector<rb::PointPair> pairs = rb::randomPairs(city, rb::kSampleCity, count * 8, seed, kMinMetres);
    // Way points come from the other pairs' points.
    std::vector<const rb::PlanPoint *> spare;
    for (const rb::PointPair &p : pairs) {
        // Pointers into `pairs`, which must not change from here on.
        spare.push_back(&p.from);
        spare.push_back(&p.to);
    }
    for (const rb::PointPair &pair : pairs) {
        if (static_cast<int32_t>(out.size()) >= count) break;
        const int32_t direct = rb::metres(pair.from.at, pair.to.at);
        if (direct > kMaxMetres) continue;
        std::vector<rb::PlanPoint> points{pair.from};
        if (ways > 0) {
            // The spare points with the smallest detour, apart from each other and the ends.
            std::vector<std::pair<int32_t, const rb::PlanPoint *>> byDetour;
            for (const rb::PlanPoint *v : spare) {
                const int32_t a = rb::metres(pair.from.at, v->at), b = rb::metres(v->at, pair.to.at);
                // This also drops the pair's own two ends, which are in `spare` at distance 0.
                if (a < kViaFromEnds || b < kViaFromEnds) continue;
                // The extra metres of going by v: 2000 to it and 2500 on from it, with 4000
                // direct, is a detour of 500.
                byDetour.emplace_back(a + b - direct, v);
            }
            std::sort(byDetour.begin(), byDetour.end(),
                      [](const auto &x, const auto &y) { return x.first < y.first; });
            std::vector<const rb::PlanPoint *> chosen;
            for (const auto &c : byDetour) {
                if (static_cast<int32_t>(chosen.size()) == ways) break;
                bool apart = true;
                // Taken in order of detour, each candidate must lie at least 400 m from those
                // already chosen, so two way points never crowd one spot.
                for (const rb::PlanPoint *o : chosen) apart = apart && rb::metres(o->at, c.second->at) >= kViaFromEnds;
                if (apart) chosen.push_back(c.second);
            }
            if (static_cast<int32_t>(chosen.size()) < ways) continue;
            // They were chosen by detour; sorting by distance from the start puts them into travel
            // order, without which the route could double back.
            std::sort(chosen.begin(), chosen.end(), [&](const rb::PlanPoint *x, const rb::PlanPoint *y) {
                return rb::metres(pair.from.at, x->at) < rb::metres(pair.from.at, y->at);
            });
            for (const rb::PlanPoint *v : chosen) points.push_back(*v);
        }
        points.push_back(pair.to);
        rb::Plan plan;
        if (planner.plan(points, 0, {}, &plan) < 1 || plan.route == nullptr) continue;
        int64_t length = 0;
        for (int32_t i = 0; i < plan.route->nRoadCount; ++i) length += plan.route->stMem.pstRoads[i].usLength;
        // The direct distance said little about the road distance, so the planned length is
        // checked again: 1500 to 6000 m, or up to 7500 m with way points.
        if (length < kMinMetres || length > kMaxMetres + (ways > 0 ? kWayPointSlack : 0)) continue;
        // Start, destination and each way point must all be in the planned route.
        if (plan.route->nPointCount != ways + 2) continue;
        out.push_back(plan.route);
    }
#else
    (void)count;
    (void)seed;
    (void)wayPoints;
#endif
    return out;
}

navi::soundcfg::Config baseSoundConfig(int32_t bandLimit, int32_t repeat, const std::vector<uint32_t> &languages)
{
    namespace mc = navi::maneuvercodes;
    navi::soundcfg::Config c;
    c.languages = languages;
    const size_t n = languages.size();
    // Words go by position in `languages`, not by language id: the first gets the Chinese text,
    // the second the English, and further ones stay empty.
    auto setWords = [&](uint16_t action, const char *zh, const char *en) {
        std::vector<std::string> &words = c.actions[action].words;
        if (n >= 1) words[0] = zh;
        if (n >= 2) words[1] = en;
    };
    c.actions.resize(mc::kActionCount);
    for (uint16_t id = 0; id < mc::kActionCount; ++id) {
        c.actions[id].type = mc::actionTypeOf(id);
        c.actions[id].image = id;
        // Every action gets one word slot per language before setWords writes by index.
        c.actions[id].words.assign(n, "");
    }
    for (const mc::ManeuverRow &row : mc::kManeuvers) {
        c.codeMap.push_back({row.code, row.action});
        // Several maneuver rows can share an action, and the first row with a text names it. The
        // test of n comes first because words[0] doesn't exist without languages.
        if (n == 0 || c.actions[row.action].words[0].empty()) setWords(row.action, row.textZh, row.textEn);
    }
    for (const mc::FacilityRow &row : mc::kFacilities) {
        c.codeMap.push_back({row.code, row.action});
        // Facility words are written without that check, so they replace what the action had.
        setWords(row.action, row.textZh, row.textEn);
    }
    // Takes index 0, so the first phrase a suite adds is number 1.
    c.phrases.push_back({std::vector<std::string>(n, "")});
    c.repeat = {{1, 1000000, bandLimit, repeat}, {2, 1000000, bandLimit, repeat}, {3, 1000000, bandLimit, repeat}};
    return c;
}

bool loadSoundConfig(const navi::soundcfg::Config &config)
{
    const std::vector<uint8_t> bytes = navi::soundcfg::write(config);
    return RouteSouEx_ParseSoundCfig(bytes.data(), static_cast<uint32_t>(bytes.size()), 0) == 1;
}

std::string utf8(const GCHAR *text)
{
    if (text == nullptr) return "<null>";
    char out[2048] = {};
    // The size handed over leaves out the last byte of the zeroed buffer, which remains as the end
    // mark.
    Gwcstoutf8(out, sizeof out - 1, text);
    return out;
}

bool prepareSoundConfig(const char *resDir)
{
#ifdef NAVI_SOUND_SOURCE
    if (resDir == nullptr) return false;
    std::error_code ec;
    // The error_code form doesn't throw, and a folder that exists already is no error.
    std::filesystem::create_directories(resDir, ec);
    navi::soundcfg::Source src;
    std::string error;
    // Files are written only after the source has loaded; `error` then holds the message of
    // whichever step failed.
    if (!navi::soundcfg::loadSource(NAVI_SOUND_SOURCE, &src, &error) ||
        !navi::soundcfg::writeFiles(src, resDir, &error)) {
        std::fprintf(stderr, "prepareSoundConfig: %s\n", error.c_str());
        return false;
    }
    return true;
#else
    (void)resDir;
    return false;
#endif
}

// ---- Car records --------------------------------------------------------------------------

std::vector<CarStep> walkLine(const std::vector<tagGPOINT> &points, const tagGVAEOBJECTID &id, int32_t firstStep,
                              double kmh, uint32_t stepMs)
{
    std::vector<CarStep> out;
    if (points.size() < 2) return out;
    std::vector<double> at(points.size(), 0.0);
    // at[i] is the distance from the line's start to point i, so a position along the line can be
    // looked up by metres.
    for (size_t i = 1; i < points.size(); ++i) at[i] = at[i - 1] + metresBetween(points[i - 1], points[i]);
    // km/h over 3.6 is m/s: 50 km/h at 200 ms gives 2.78 m a step. Speed and step time must be
    // above zero, since the loop below ends only by moving forward.
    const double step = kmh / 3.6 * static_cast<double>(stepMs) / 1000.0;
    size_t seg = 0;
    int32_t k = firstStep;
    // The last record mostly falls short of the end: a 10 m line at 2.78 m a step gives four
    // records, at 0, 2.78, 5.56 and 8.33 m.
    for (double along = 0; along <= at.back(); along += step, ++k) {
        while (seg + 2 < points.size() && at[seg + 1] <= along) ++seg;
        const double span = at[seg + 1] - at[seg];
        // Two equal points in a row make a span of 0, and t stays 0 instead of dividing by it.
        const double t = span > 0 ? (along - at[seg]) / span : 0.0;
        CarStep s;
        s.truth = points[seg];
        s.truth.x += static_cast<int32_t>(std::lround(t * (points[seg + 1].x - points[seg].x)));
        s.truth.y += static_cast<int32_t>(std::lround(t * (points[seg + 1].y - points[seg].y)));
        s.loc.bValid = 1;
        s.loc.x = s.truth.x;
        s.loc.y = s.truth.y;
        s.loc.fHeading = courseOf(points[seg], points[seg + 1]);
        s.loc.fSpeed = static_cast<float>(kmh);
        // Used as given, so the caller passes an id already in positioning's layer, such as
        // SideStreet::id.
        s.loc.stRoadID = id;
        // Counted from firstStep, so records can follow on from an earlier walk: step 10 at 200 ms
        // is 2000 ms.
        s.time = static_cast<uint32_t>(k) * stepMs;
        s.intermediate = k % 5 != 0 ? 1 : 0;
        // The line belongs to no route road, and `along` counts from the line's start, not the
        // route's.
        s.road = -1;
        s.along = along;
        out.push_back(s);
    }
    return out;
}

CarWalk::CarWalk(const tagGUIDEROUTE &route, double kmh, uint32_t stepMs, double noiseMetres, uint32_t seed,
                 Noise kind)
    : kmh_(kmh), stepMs_(stepMs), noise_(noiseMetres), kind_(kind), rng_(seed)
{
    // All roads are joined into one line of vertices, each naming the road of the segment that
    // starts there. Points and keys are copied, so the walk doesn't need the route afterwards.
    for (int32_t r = 0; r < route.nRoadCount; ++r) {
        const tagGUIDEROAD &road = route.stMem.pstRoads[r];
        for (int32_t k = 0; k < road.usPointCount; ++k) {
            const tagGPOINT p = road.pstPoints[k];
            // A repeated point is not added, which avoids segments of no length. Two roads of 11
            // points that share an end give 21 vertices, and vertex 10 belongs to the second road.
            if (!line_.empty() && line_.back().p.x == p.x && line_.back().p.y == p.y) {
                // A shared end point: the segment from it belongs to the next road.
                if (k + 1 < road.usPointCount) {
                    line_.back().road = r;
                    line_.back().key = road.stKey;
                }
                continue;
            }
            const double along = line_.empty() ? 0.0 : line_.back().along + metresBetween(line_.back().p, p);
            line_.push_back({p, along, r, road.stKey});
        }
    }
    total_ = line_.empty() ? 0.0 : line_.back().along;
}

bool CarWalk::next(CarStep *out)
{
    if (line_.size() < 2) return false;
    // The first call stays at the route start; each later one moves first.
    if (steps_ > 0) along_ += kmh_ / 3.6 * static_cast<double>(stepMs_) / 1000.0;
    // Past the end neither *out nor the step count changes, and further calls keep returning
    // false.
    if (along_ > total_) return false;
    while (seg_ + 2 < line_.size() && line_[seg_ + 1].along <= along_) ++seg_;
    const Vertex &a = line_[seg_];
    const Vertex &b = line_[seg_ + 1];
    const double span = b.along - a.along;
    const double t = span > 0 ? (along_ - a.along) / span : 0.0;
    tagGPOINT truth = a.p;
    truth.x = a.p.x + static_cast<int32_t>(std::lround(t * (b.p.x - a.p.x)));
    truth.y = a.p.y + static_cast<int32_t>(std::lround(t * (b.p.y - a.p.y)));
    double east = 0;
    double north = 0;
    tagGPOINT seen = truth;
    // The segment that the record reports. Receiver noise leaves it on the true one, so heading
    // and road id stay right while the position wanders.
    const Vertex *sa = &a, *sb = &b;
    if (noise_ > 0 && kind_ == Noise::Receiver) {
        std::normal_distribution<double> n(0.0, noise_);
        east = n(rng_);
        north = n(rng_);
        const double r = std::hypot(east, north);
        // Both parts shrink alike, which keeps the direction: 12 east and 16 north is 20 m and
        // becomes 9 and 12.
        if (r > kNoiseClip) {
            east *= kNoiseClip / r;
            north *= kNoiseClip / r;
        }
        seen = offset(truth, east, north);
    } else if (noise_ > 0) {
        // Early or late along the route, on the segment of that place.
        std::normal_distribution<double> n(0.0, noise_);
        // First the noise is held to 15 m either way, then the place to the route: 5 m from the
        // start with a draw of -8 gives 0.
        const double at = std::clamp(along_ + std::clamp(n(rng_), -kNoiseClip, kNoiseClip), 0.0, total_);
        // Searches from the true segment in both directions on a copy, because seg_ only moves
        // forward with the true position.
        size_t k = seg_;
        while (k > 0 && line_[k].along > at) --k;
        while (k + 2 < line_.size() && line_[k + 1].along <= at) ++k;
        sa = &line_[k];
        sb = &line_[k + 1];
        const double len = sb->along - sa->along;
        const double u = len > 0 ? (at - sa->along) / len : 0.0;
        seen.x = sa->p.x + static_cast<int32_t>(std::lround(u * (sb->p.x - sa->p.x)));
        seen.y = sa->p.y + static_cast<int32_t>(std::lround(u * (sb->p.y - sa->p.y)));
    }
    CarStep s;
    s.loc.bValid = 1;
    s.loc.x = seen.x;
    s.loc.y = seen.y;
    s.loc.fHeading = courseOf(sa->p, sb->p);
    s.loc.fSpeed = static_cast<float>(kmh_);
    // Near a junction, noise along the route can put this on the neighbouring road, while `road`
    // below still names the true one.
    s.loc.stRoadID = mapRoadId(sa->key);
    s.time = static_cast<uint32_t>(steps_) * stepMs_;
    s.intermediate = steps_ % 5 != 0 ? 1 : 0;
    s.road = a.road;
    s.along = along_;
    s.truth = truth;
    *out = s;
    ++steps_;
    return true;
}

void placeCarAtStart(const tagGUIDEROUTE &route)
{
    // No noise, so the record lies exactly on the first point with time 0. A route with fewer than
    // two distinct points yields no step, and the kernel is told nothing.
    CarWalk walk(route, 50.0, 200, 0.0);
    CarStep s;
    if (walk.next(&s)) guide_SetLocInfo(s.time, &s.loc, nullptr, 1);
}

}  // namespace navi::guidetest
