// The reference hidden-Markov-model matcher (see hmm_matcher.h for the
// model). Three parts: the index (each link's running length, a grid of
// segments for the candidate search, the directed node graph for routes),
// the candidate search per fix, and the Viterbi pass with its bounded
// Dijkstra searches between the candidates of consecutive fixes.
#include "tests/support/hmm_matcher.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <unordered_map>
#include <utility>


namespace navi::test {

using navi::tools::GraphLink;
using navi::tools::RoadGraph;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kUnitsPerDegree = 1e6;  // the graph's frame: millionths of a degree
constexpr double kCellMetres = 100.0;    // side of a grid cell on the ground
constexpr int64_t kMaxCells = int64_t{1} << 22;  // a graph spread wide gets larger cells
constexpr double kSearchMargin = 1.05;   // the candidate box is a little wider than the radius
constexpr double kMinLngScale = 0.01;    // keeps cells finite next to the poles
// The default beta: the published estimator (median of |route distance -
// ground distance| over ln 2) for fixes whose noise is independent from fix
// to fix, sigma per axis: the ground distance then errs by the difference
// of two noises along the road, N(0, sqrt(2) sigma), whose median absolute
// value is 0.6745 sqrt(2) sigma; so beta = 0.6745 sqrt(2) / ln 2 x sigma.
constexpr double kBetaPerSigma = 0.6745 * 1.4142135623730951 / 0.6931471805599453;
// Default limit of a seeming backward move along a link, in sigmas: the
// difference of two fixes' noise along the road has 1.4 sigma of spread, so
// a waiting car almost never seems to move back further.
constexpr double kBacktrackSigmas = 4.0;

bool drivable(const GraphLink &link, bool forward) { return RoadGraph::canDrive(link, forward); }

tagGPOINT point(double x, double y)
{
    return tagGPOINT{static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y)), 0};
}

// Ground distance between two points of the frame (units).
double ground(double x1, double y1, double x2, double y2)
{
    return navi::tools::graphDistance(point(x1, y1), point(x2, y2));
}

// Metres per unit of longitude at latitude y (units), never below the floor
// relative to latitude.
double metresPerUnitX(double y, double metresPerUnitY)
{
    const double m = ground(0.0, y, 1e6, y) / 1e6;
    return std::max(m, metresPerUnitY * kMinLngScale);
}

struct Edge {
    int32_t to;
    double len;
};

// A directed candidate of one fix.
struct Cand {
    int32_t link;
    bool forward;
    double offset;  // metres from the link's first point
    double x, y;    // the point (units)
    double dist;    // metres from the fix
};

struct Step {
    size_t fix;
    double x, y;
    int64_t timeMs;
    std::vector<Cand> cands;
    std::vector<double> score;
    std::vector<int32_t> back;
};

}  // namespace

struct HmmIndex::Data {
    const RoadGraph *graph = nullptr;
    // Per link: running length at each point (empty for a link that is not
    // used: fewer than two points or closed both ways).
    std::vector<std::vector<double>> run;
    std::vector<int32_t> segLink;   // per segment: its link
    std::vector<int32_t> segIndex;  // and its first point's index
    double metresPerUnitY = 0.0;
    // Grid over the used links' extent; cellStart has nx * ny + 1 entries.
    double minX = 0.0, minY = 0.0, cellX = 1.0, cellY = 1.0;
    int32_t nx = 0, ny = 0;
    std::vector<int32_t> cellStart;
    std::vector<int32_t> cellSegs;
    // Directed node graph: edges of node n are edges[edgeStart[n] .. edgeStart[n + 1]).
    int32_t nodeCount = 0;
    std::vector<int32_t> edgeStart;
    std::vector<Edge> edges;

    double length(int32_t link) const { return run[static_cast<size_t>(link)].back(); }
    bool validNode(int32_t n) const { return n >= 0 && n < nodeCount; }
};

HmmIndex::HmmIndex(const RoadGraph &graph) : data_(std::make_unique<Data>())
{
    Data &d = *data_;
    d.graph = &graph;
    d.metresPerUnitY = ground(0.0, 0.0, 0.0, 1e6) / 1e6;
    const size_t linkCount = graph.links.size();
    d.run.resize(linkCount);

    double maxX = 0.0, maxY = 0.0;
    bool any = false;
    int32_t maxNode = -1;
    for (size_t i = 0; i < linkCount; ++i) {
        const GraphLink &link = graph.links[i];
        if (link.pts.size() < 2 || (!drivable(link, true) && !drivable(link, false))) {
            continue;
        }
        std::vector<double> &run = d.run[i];
        run.assign(link.pts.size(), 0.0);
        for (size_t k = 1; k < link.pts.size(); ++k) {
            run[k] = run[k - 1] + navi::tools::graphDistance(link.pts[k - 1], link.pts[k]);
            d.segLink.push_back(static_cast<int32_t>(i));
            d.segIndex.push_back(static_cast<int32_t>(k - 1));
        }
        for (const tagGPOINT &p : link.pts) {
            if (!any) {
                d.minX = maxX = p.x;
                d.minY = maxY = p.y;
                any = true;
            }
            d.minX = std::min(d.minX, static_cast<double>(p.x));
            d.minY = std::min(d.minY, static_cast<double>(p.y));
            maxX = std::max(maxX, static_cast<double>(p.x));
            maxY = std::max(maxY, static_cast<double>(p.y));
        }
        maxNode = std::max({maxNode, link.from, link.to});
    }

    // Directed edges: a link driven forward leads from its first node to its
    // last, backward the other way. Links with a missing node are dead ends.
    d.nodeCount = std::max(static_cast<int32_t>(graph.nodeLinks.size()), maxNode + 1);
    std::vector<std::pair<int32_t, Edge>> directed;
    for (size_t i = 0; i < linkCount; ++i) {
        const GraphLink &link = graph.links[i];
        if (d.run[i].empty() || !d.validNode(link.from) || !d.validNode(link.to)) {
            continue;
        }
        const double len = d.run[i].back();
        if (drivable(link, true)) {
            directed.push_back({link.from, Edge{link.to, len}});
        }
        if (drivable(link, false)) {
            directed.push_back({link.to, Edge{link.from, len}});
        }
    }
    d.edgeStart.assign(static_cast<size_t>(d.nodeCount) + 1, 0);
    for (const auto &e : directed) {
        ++d.edgeStart[static_cast<size_t>(e.first) + 1];
    }
    for (size_t n = 0; n < static_cast<size_t>(d.nodeCount); ++n) {
        d.edgeStart[n + 1] += d.edgeStart[n];
    }
    d.edges.resize(directed.size());
    {
        std::vector<int32_t> fill(d.edgeStart.begin(), d.edgeStart.end() - 1);
        for (const auto &e : directed) {
            d.edges[static_cast<size_t>(fill[static_cast<size_t>(e.first)]++)] = e.second;
        }
    }

    if (!any) {
        return;
    }
    // Grid cells about kCellMetres square at the middle latitude.
    const double mx = metresPerUnitX((d.minY + maxY) / 2.0, d.metresPerUnitY);
    d.cellX = kCellMetres / mx;
    d.cellY = kCellMetres / d.metresPerUnitY;
    for (;;) {
        const int64_t nx = static_cast<int64_t>((maxX - d.minX) / d.cellX) + 1;
        const int64_t ny = static_cast<int64_t>((maxY - d.minY) / d.cellY) + 1;
        if (nx * ny <= kMaxCells) {
            d.nx = static_cast<int32_t>(nx);
            d.ny = static_cast<int32_t>(ny);
            break;
        }
        d.cellX *= 2.0;
        d.cellY *= 2.0;
    }

    // Each segment goes into the cells of its box that lie near it.
    const double halfDiagonal = 0.5 * std::hypot(d.cellX * mx, d.cellY * d.metresPerUnitY);
    std::vector<std::pair<int32_t, int32_t>> entries;  // (cell, segment)
    for (size_t s = 0; s < d.segLink.size(); ++s) {
        const GraphLink &link = graph.links[static_cast<size_t>(d.segLink[s])];
        const tagGPOINT &a = link.pts[static_cast<size_t>(d.segIndex[s])];
        const tagGPOINT &b = link.pts[static_cast<size_t>(d.segIndex[s]) + 1];
        const int32_t cx0 = static_cast<int32_t>((std::min(a.x, b.x) - d.minX) / d.cellX);
        const int32_t cx1 = static_cast<int32_t>((std::max(a.x, b.x) - d.minX) / d.cellX);
        const int32_t cy0 = static_cast<int32_t>((std::min(a.y, b.y) - d.minY) / d.cellY);
        const int32_t cy1 = static_cast<int32_t>((std::max(a.y, b.y) - d.minY) / d.cellY);
        const bool small = (cx1 - cx0 + 1) * static_cast<int64_t>(cy1 - cy0 + 1) <= 4;
        // Segment in metres relative to a, for the nearness test of long ones.
        const double bx = (b.x - a.x) * mx, by = (b.y - a.y) * d.metresPerUnitY;
        const double len2 = bx * bx + by * by;
        for (int32_t cy = cy0; cy <= cy1; ++cy) {
            for (int32_t cx = cx0; cx <= cx1; ++cx) {
                if (!small) {
                    const double px = (d.minX + (cx + 0.5) * d.cellX - a.x) * mx;
                    const double py = (d.minY + (cy + 0.5) * d.cellY - a.y) * d.metresPerUnitY;
                    const double t = len2 > 0.0 ? std::clamp((px * bx + py * by) / len2, 0.0, 1.0) : 0.0;
                    if (std::hypot(px - t * bx, py - t * by) > halfDiagonal * kSearchMargin) {
                        continue;
                    }
                }
                entries.push_back({cy * d.nx + cx, static_cast<int32_t>(s)});
            }
        }
    }
    d.cellStart.assign(static_cast<size_t>(d.nx) * static_cast<size_t>(d.ny) + 1, 0);
    for (const auto &e : entries) {
        ++d.cellStart[static_cast<size_t>(e.first) + 1];
    }
    for (size_t c = 0; c + 1 < d.cellStart.size(); ++c) {
        d.cellStart[c + 1] += d.cellStart[c];
    }
    d.cellSegs.resize(entries.size());
    std::vector<int32_t> fill(d.cellStart.begin(), d.cellStart.end() - 1);
    for (const auto &e : entries) {
        d.cellSegs[static_cast<size_t>(fill[static_cast<size_t>(e.first)]++)] = e.second;
    }
}

HmmIndex::~HmmIndex() = default;

namespace {

struct Options {
    double sigma, beta, radius, backtrack, factor, slack, routeMin;
    size_t maxLinks;
    int64_t maxGapMs;
};

double positiveOr(double v, double fallback) { return std::isfinite(v) && v > 0.0 ? v : fallback; }

Options sanitize(const HmmOptions &in)
{
    const HmmOptions def;
    Options o{};
    o.sigma = positiveOr(in.sigmaZ, def.sigmaZ);
    o.beta = positiveOr(in.beta, kBetaPerSigma * o.sigma);
    o.radius = positiveOr(in.radius, def.radius);
    o.backtrack = std::isfinite(in.backtrack) && in.backtrack >= 0.0 ? in.backtrack : kBacktrackSigmas * o.sigma;
    o.factor = std::isfinite(in.routeFactor) && in.routeFactor >= 0.0 ? in.routeFactor : def.routeFactor;
    o.slack = std::isfinite(in.routeSlack) && in.routeSlack >= 0.0 ? in.routeSlack : def.routeSlack;
    o.routeMin = std::isfinite(in.routeMin) && in.routeMin >= 0.0 ? in.routeMin : def.routeMin;
    o.maxLinks = static_cast<size_t>(std::max(in.maxLinks, 1));
    o.maxGapMs = in.maxGapMs >= 0 ? in.maxGapMs : def.maxGapMs;
    return o;
}

// The matcher's working state for one call.
class Matcher {
public:
    Matcher(const HmmIndex::Data &d, const Options &o)
        : d_(d), o_(o), segStamp_(d.segLink.size(), 0), linkStamp_(d.run.size(), 0), best_(d.run.size()),
          dist_(static_cast<size_t>(d.nodeCount), kInf), nodeTarget_(static_cast<size_t>(d.nodeCount), -1)
    {
    }

    // The candidates of the fix at (x, y) units, nearest links first.
    void candidates(double x, double y, std::vector<Cand> *out);
    // Fills cur's scores and back pointers from prev; false when no
    // candidate of cur can be reached from any of prev.
    bool transit(const Step &prev, Step *cur);

private:
    struct LinkBest {
        double dist, x, y, offset;
    };
    std::vector<double> dijkstra(int32_t source, double limit, const std::vector<int32_t> &targets);

    const HmmIndex::Data &d_;
    const Options &o_;
    uint32_t stamp_ = 0;
    std::vector<uint32_t> segStamp_;
    std::vector<uint32_t> linkStamp_;
    std::vector<LinkBest> best_;
    std::vector<int32_t> touchedLinks_;
    std::vector<double> dist_;
    std::vector<int32_t> nodeTarget_;
    std::vector<int32_t> touchedNodes_;
};

void Matcher::candidates(double x, double y, std::vector<Cand> *out)
{
    out->clear();
    if (d_.nx == 0) {
        return;
    }
    ++stamp_;
    touchedLinks_.clear();
    const double my = d_.metresPerUnitY;
    const double mx = metresPerUnitX(y, my);
    const double kx = mx / my;  // longitude units to latitude units on the ground
    const double hx = o_.radius * kSearchMargin / mx + 1.0;
    const double hy = o_.radius * kSearchMargin / my + 1.0;
    const double fx0 = std::floor((x - hx - d_.minX) / d_.cellX);
    const double fx1 = std::floor((x + hx - d_.minX) / d_.cellX);
    const double fy0 = std::floor((y - hy - d_.minY) / d_.cellY);
    const double fy1 = std::floor((y + hy - d_.minY) / d_.cellY);
    if (fx1 < 0.0 || fy1 < 0.0 || fx0 >= d_.nx || fy0 >= d_.ny) {
        return;
    }
    const int32_t cx0 = static_cast<int32_t>(std::max(fx0, 0.0));
    const int32_t cx1 = static_cast<int32_t>(std::min(fx1, static_cast<double>(d_.nx - 1)));
    const int32_t cy0 = static_cast<int32_t>(std::max(fy0, 0.0));
    const int32_t cy1 = static_cast<int32_t>(std::min(fy1, static_cast<double>(d_.ny - 1)));
    for (int32_t cy = cy0; cy <= cy1; ++cy) {
        for (int32_t cx = cx0; cx <= cx1; ++cx) {
            const size_t cell = static_cast<size_t>(cy) * static_cast<size_t>(d_.nx) + static_cast<size_t>(cx);
            for (int32_t e = d_.cellStart[cell]; e < d_.cellStart[cell + 1]; ++e) {
                const int32_t s = d_.cellSegs[static_cast<size_t>(e)];
                if (segStamp_[static_cast<size_t>(s)] == stamp_) {
                    continue;
                }
                segStamp_[static_cast<size_t>(s)] = stamp_;
                const size_t li = static_cast<size_t>(d_.segLink[static_cast<size_t>(s)]);
                const size_t k = static_cast<size_t>(d_.segIndex[static_cast<size_t>(s)]);
                const GraphLink &link = d_.graph->links[li];
                const tagGPOINT &a = link.pts[k];
                const tagGPOINT &b = link.pts[k + 1];
                // Foot of the perpendicular with longitude scaled to the ground.
                const double dx = (b.x - a.x) * kx, dy = static_cast<double>(b.y - a.y);
                const double wx = (x - a.x) * kx, wy = y - a.y;
                const double len2 = dx * dx + dy * dy;
                const double t = len2 > 0.0 ? std::clamp((wx * dx + wy * dy) / len2, 0.0, 1.0) : 0.0;
                const double px = a.x + t * (b.x - a.x);
                const double py = a.y + t * (b.y - a.y);
                const double dist = ground(x, y, px, py);
                if (dist > o_.radius) {
                    continue;
                }
                if (linkStamp_[li] != stamp_) {
                    linkStamp_[li] = stamp_;
                    best_[li].dist = kInf;
                    touchedLinks_.push_back(static_cast<int32_t>(li));
                }
                if (dist < best_[li].dist) {
                    const std::vector<double> &run = d_.run[li];
                    best_[li] = LinkBest{dist, px, py, run[k] + t * (run[k + 1] - run[k])};
                }
            }
        }
    }
    std::sort(touchedLinks_.begin(), touchedLinks_.end(), [this](int32_t a, int32_t b) {
        const double da = best_[static_cast<size_t>(a)].dist, db = best_[static_cast<size_t>(b)].dist;
        return da != db ? da < db : a < b;
    });
    if (touchedLinks_.size() > o_.maxLinks) {
        touchedLinks_.resize(o_.maxLinks);
    }
    for (int32_t li : touchedLinks_) {
        const LinkBest &b = best_[static_cast<size_t>(li)];
        const GraphLink &link = d_.graph->links[static_cast<size_t>(li)];
        for (bool forward : {true, false}) {
            if (drivable(link, forward)) {
                out->push_back(Cand{li, forward, b.offset, b.x, b.y, b.dist});
            }
        }
    }
}

// Shortest distances from source to each target node (kInf when beyond the
// limit or unreachable); stops once every target is settled.
std::vector<double> Matcher::dijkstra(int32_t source, double limit, const std::vector<int32_t> &targets)
{
    std::vector<double> result(targets.size(), kInf);
    size_t remaining = targets.size();
    using Item = std::pair<double, int32_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    dist_[static_cast<size_t>(source)] = 0.0;
    touchedNodes_.push_back(source);
    queue.push({0.0, source});
    while (!queue.empty() && remaining > 0) {
        const auto [du, u] = queue.top();
        queue.pop();
        if (du > dist_[static_cast<size_t>(u)]) {
            continue;  // stale entry
        }
        if (du > limit) {
            break;
        }
        const int32_t t = nodeTarget_[static_cast<size_t>(u)];
        if (t >= 0 && result[static_cast<size_t>(t)] == kInf) {
            result[static_cast<size_t>(t)] = du;
            --remaining;
        }
        for (int32_t e = d_.edgeStart[static_cast<size_t>(u)]; e < d_.edgeStart[static_cast<size_t>(u) + 1]; ++e) {
            const Edge &edge = d_.edges[static_cast<size_t>(e)];
            const double dv = du + edge.len;
            double &cur = dist_[static_cast<size_t>(edge.to)];
            if (dv < cur && dv <= limit) {
                if (cur == kInf) {
                    touchedNodes_.push_back(edge.to);
                }
                cur = dv;
                queue.push({dv, edge.to});
            }
        }
    }
    for (int32_t n : touchedNodes_) {
        dist_[static_cast<size_t>(n)] = kInf;
    }
    touchedNodes_.clear();
    return result;
}

bool Matcher::transit(const Step &prev, Step *cur)
{
    const double gc = ground(prev.x, prev.y, cur->x, cur->y);
    const double bound = std::max(o_.factor * gc + o_.slack, o_.routeMin);
    const size_t count = cur->cands.size();
    cur->score.assign(count, -kInf);
    cur->back.assign(count, -1);

    // The nodes where the candidates of this fix are entered.
    std::vector<int32_t> targets;
    std::vector<int32_t> candTarget(count, -1);
    for (size_t k = 0; k < count; ++k) {
        const Cand &c = cur->cands[k];
        const GraphLink &link = d_.graph->links[static_cast<size_t>(c.link)];
        const int32_t entry = c.forward ? link.from : link.to;
        if (!d_.validNode(entry)) {
            continue;
        }
        int32_t &t = nodeTarget_[static_cast<size_t>(entry)];
        if (t < 0) {
            t = static_cast<int32_t>(targets.size());
            targets.push_back(entry);
        }
        candTarget[k] = t;
    }

    std::unordered_map<int32_t, std::vector<double>> fromExit;
    std::vector<double> emission(count);
    for (size_t k = 0; k < count; ++k) {
        const double z = cur->cands[k].dist / o_.sigma;
        emission[k] = -0.5 * z * z;
    }
    bool reached = false;
    for (size_t j = 0; j < prev.cands.size(); ++j) {
        if (prev.score[j] == -kInf) {
            continue;
        }
        const Cand &p = prev.cands[j];
        const GraphLink &plink = d_.graph->links[static_cast<size_t>(p.link)];
        const double plen = d_.length(p.link);
        const int32_t exit = p.forward ? plink.to : plink.from;
        const double exitCost = p.forward ? plen - p.offset : p.offset;
        const std::vector<double> *nodeDist = nullptr;
        if (d_.validNode(exit) && !targets.empty()) {
            auto it = fromExit.find(exit);
            if (it == fromExit.end()) {
                it = fromExit.emplace(exit, dijkstra(exit, bound, targets)).first;
            }
            nodeDist = &it->second;
        }
        for (size_t k = 0; k < count; ++k) {
            const Cand &c = cur->cands[k];
            double best = -kInf;
            // Along the same link and direction (backwards only a little).
            if (c.link == p.link && c.forward == p.forward) {
                const double along = p.forward ? c.offset - p.offset : p.offset - c.offset;
                if (along >= -o_.backtrack && along <= bound) {
                    best = -std::fabs(along - gc) / o_.beta;
                }
            }
            // Through the node graph: leave p's link, enter c's.
            if (nodeDist != nullptr && candTarget[k] >= 0) {
                const double entryCost = c.forward ? c.offset : d_.length(c.link) - c.offset;
                const double route = exitCost + (*nodeDist)[static_cast<size_t>(candTarget[k])] + entryCost;
                if (route <= bound) {
                    best = std::max(best, -std::fabs(route - gc) / o_.beta);
                }
            }
            if (best == -kInf) {
                continue;
            }
            const double score = prev.score[j] + best + emission[k];
            if (score > cur->score[k]) {
                cur->score[k] = score;
                cur->back[k] = static_cast<int32_t>(j);
                reached = true;
            }
        }
    }
    for (int32_t n : targets) {
        nodeTarget_[static_cast<size_t>(n)] = -1;
    }
    return reached;
}

// Writes the most likely path of a chain into the matches.
void decode(const std::vector<Step> &chain, std::vector<HmmMatch> *out)
{
    if (chain.empty()) {
        return;
    }
    const Step &last = chain.back();
    int32_t k = static_cast<int32_t>(std::max_element(last.score.begin(), last.score.end()) - last.score.begin());
    for (size_t i = chain.size(); i-- > 0;) {
        const Step &s = chain[i];
        const Cand &c = s.cands[static_cast<size_t>(k)];
        (*out)[s.fix] = HmmMatch{c.link, c.forward, c.x / kUnitsPerDegree, c.y / kUnitsPerDegree};
        k = s.back[static_cast<size_t>(k)];
        if (k < 0 && i > 0) {
            break;  // the chain's first step (never earlier: chains start with no back pointers)
        }
    }
}

bool usable(const HmmFix &f)
{
    return f.valid && std::isfinite(f.lon) && std::isfinite(f.lat) && std::fabs(f.lon) <= 180.0 &&
           std::fabs(f.lat) <= 90.0;
}

}  // namespace

std::vector<HmmMatch> hmmMatch(const HmmIndex &index, const std::vector<HmmFix> &fixes, const HmmOptions &options,
                               HmmStats *stats)
{
    const Options o = sanitize(options);
    Matcher matcher(index.data(), o);
    std::vector<HmmMatch> out(fixes.size());
    HmmStats st;
    std::vector<Step> chain;
    for (size_t i = 0; i < fixes.size(); ++i) {
        const HmmFix &f = fixes[i];
        if (!usable(f)) {
            continue;
        }
        Step step;
        step.fix = i;
        step.x = f.lon * kUnitsPerDegree;
        step.y = f.lat * kUnitsPerDegree;
        step.timeMs = f.timeMs;
        matcher.candidates(step.x, step.y, &step.cands);
        if (step.cands.empty()) {
            continue;
        }
        bool linked = false;
        if (!chain.empty()) {
            const int64_t gap = f.timeMs - chain.back().timeMs;
            if (gap >= 0 && gap <= o.maxGapMs) {
                linked = matcher.transit(chain.back(), &step);
            }
        }
        if (!linked) {
            decode(chain, &out);
            chain.clear();
            ++st.chains;
            step.score.resize(step.cands.size());
            for (size_t k = 0; k < step.cands.size(); ++k) {
                const double z = step.cands[k].dist / o.sigma;
                step.score[k] = -0.5 * z * z;
            }
            step.back.assign(step.cands.size(), -1);
        }
        chain.push_back(std::move(step));
        ++st.matched;
    }
    decode(chain, &out);
    if (stats != nullptr) {
        *stats = st;
    }
    return out;
}

std::vector<HmmMatch> hmmMatch(const RoadGraph &graph, const std::vector<HmmFix> &fixes, const HmmOptions &options,
                               HmmStats *stats)
{
    const HmmIndex index(graph);
    return hmmMatch(index, fixes, options, stats);
}

}  // namespace navi::test
