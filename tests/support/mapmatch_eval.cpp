#include "tests/support/mapmatch_eval.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/location/cm_kernel.h"
#include "Engine/location/cm_log.h"
#include "Engine/location/loc_kernel.h"
#include "Engine/location/locdata.h"
#include "tools/locwriter/loc_records.h"
#include "mek_forward_targets.h"

namespace navi::test {

namespace nt = navi::tools;

namespace {

constexpr double kUnits = 1e6;
// Any link at a node of the true link counts within this distance of it.
constexpr double kJunctionM = 10.0;
// Kernel times of the first fix and between fixes.
constexpr uint32_t kStartMs = 10000;

int32_t units(double degrees) { return static_cast<int32_t>(std::lround(degrees * kUnits)); }

// One record into the kernel, in its record area.
void feed(const nt::LocBytes &record) {
    nt::LocKernelArea area = nt::locKernelArea(record);
    loc_SetSignInfo(area.data());
}

}  // namespace

void feedFix(uint32_t t, const nt::NmeaFix &f) {
    const int32_t x = units(f.lon), y = units(f.lat);
    feed(nt::locFixKernel(x, y, x, y, t));
    feed(nt::locCourse(static_cast<float>(f.course), t));
    feed(nt::locSpeed(static_cast<float>(f.speedKmh), t));
    feed(nt::locSatellites(f.satellitesUsed > 0 ? f.satellitesUsed : 8, t));
    feed(nt::locAltitude(static_cast<float>(f.altitude), t));
    const float hdop = static_cast<float>(f.hdop);
    feed(nt::locPrecision(hdop, hdop, hdop, t));
    feed(nt::locStatus(static_cast<char>(f.status), t));
}

namespace {

// Distance from a point to a link's polyline (the graph's distance model on
// the segment's foot, found in a local flat frame).
double distanceToLink(const nt::GraphLink &link, double lon, double lat) {
    const double c = std::cos(lat * 3.14159265358979323846 / 180.0);
    const tagGPOINT p{units(lon), units(lat), 0};
    double best = 1e18;
    for (size_t i = 0; i + 1 < link.pts.size(); ++i) {
        const tagGPOINT &a = link.pts[i], &b = link.pts[i + 1];
        const double dx = (b.x - a.x) * c, dy = b.y - a.y;
        const double qx = (p.x - a.x) * c, qy = p.y - a.y;
        const double len = dx * dx + dy * dy;
        const double t = len > 0 ? std::clamp((qx * dx + qy * dy) / len, 0.0, 1.0) : 0.0;
        const tagGPOINT foot{static_cast<int32_t>(std::lround(a.x + t * (b.x - a.x))),
                             static_cast<int32_t>(std::lround(a.y + t * (b.y - a.y))), 0};
        best = std::min(best, nt::graphDistance(p, foot));
    }
    return best;
}

}  // namespace

std::vector<EvalDrive> makeEvalDrives(const nt::RoadGraph &graph, double sigma, int perKind, uint32_t seedBase,
                                      double minMetres, double maxMetres) {
    std::vector<EvalDrive> out;
    const nt::DriveKind kinds[] = {nt::DriveKind::Plain, nt::DriveKind::Parallel, nt::DriveKind::UTurn,
                                   nt::DriveKind::Stops};
    uint32_t seed = seedBase;
    for (nt::DriveKind kind : kinds) {
        for (int k = 0; k < perKind; ++k, ++seed) {
            nt::PlanOptions plan;
            plan.minMetres = minMetres;
            plan.maxMetres = maxMetres;
            plan.seed = seed;
            std::vector<nt::DriveStep> steps;
            if (!nt::planDrive(graph, kind, plan, &steps)) continue;
            EvalDrive d;
            d.kind = kind;
            d.seed = seed;
            d.sigma = sigma;
            nt::DriveOptions drive;
            drive.seed = seed;
            drive.startMs = 1700000000000LL;
            d.truth = nt::driveSteps(graph, steps, drive);
            nt::NoiseOptions noise;
            noise.sigmaM = sigma;
            noise.seed = seed * 7919u + 17u;
            d.fixes = nt::noisyFixes(d.truth, noise);
            out.push_back(std::move(d));
        }
    }
    return out;
}

void drainEvents(size_t fix, std::vector<EvalEvent> *events) {
    // The log is drained either way, so that it never fills.
    char text[CM_LOG_BYTES + 1];
    const int32_t n = cmGetLogString(text, CM_LOG_BYTES);
    if (events == nullptr || n <= 0) return;
    const std::string all(text, static_cast<size_t>(n));
    for (size_t at = all.find("@MMD"); at != std::string::npos; at = all.find("@MMD", at + 1)) {
        const size_t end = all.find('!', at);
        events->push_back(EvalEvent{fix, all.substr(at, end == std::string::npos ? end : end - at)});
    }
}

std::vector<EvalMatch> kernelMatches(const nt::RoadGraph &graph, const std::vector<nt::NmeaFix> &fixes, int32_t mode,
                                     std::vector<EvalEvent> *events) {
    std::vector<EvalMatch> out;
    out.reserve(fixes.size());
    if (fixes.empty()) return out;
    tagLOCSTART st{};
    st.x = units(fixes.front().lon);
    st.y = units(fixes.front().lat);
    loc_Init(mode, &st);
    const int64_t t0 = fixes.front().timeMs;
    for (const nt::NmeaFix &f : fixes) {
        const uint32_t t = kStartMs + static_cast<uint32_t>(std::max<int64_t>(0, f.timeMs - t0));
        feedFix(t, f);
        loc_GeneratePos(t);
        tagGLOCPOSITION car{};
        loc_GetLocInfo(&car, nullptr);
        EvalMatch m;
        m.lon = car.x / kUnits;
        m.lat = car.y / kUnits;
        m.link = cmIsRoadId(&car.stRoadID) ? graph.find(car.stRoadID) : -1;
        m.forward = car.bReverse == 0;
        out.push_back(m);
        drainEvents(out.size() - 1, events);
    }
    loc_UnInit();
    return out;
}

std::vector<EvalMatch> hmmMatches(const HmmIndex &index, const std::vector<nt::NmeaFix> &fixes, double sigma) {
    std::vector<HmmFix> in;
    in.reserve(fixes.size());
    for (const nt::NmeaFix &f : fixes) in.push_back(HmmFix{f.lon, f.lat, f.timeMs, f.status == 'A'});
    HmmOptions options;
    options.sigmaZ = sigma;
    std::vector<EvalMatch> out;
    for (const HmmMatch &h : hmmMatch(index, in, options)) out.push_back(EvalMatch{h.link, h.forward, h.lon, h.lat});
    return out;
}

bool matchIsRight(const nt::RoadGraph &graph, const nt::TruthFix &t, const EvalMatch &m) {
    if (m.link < 0 || t.link < 0) return false;
    if (m.link == t.link) return true;
    const nt::GraphLink &truth = graph.links[static_cast<size_t>(t.link)];
    const tagGPOINT at{units(t.lon), units(t.lat), 0};
    for (int end = 0; end < 2; ++end) {
        const int32_t node = end == 0 ? truth.from : truth.to;
        const tagGPOINT &p = end == 0 ? truth.pts.front() : truth.pts.back();
        if (node < 0 || nt::graphDistance(at, p) > kJunctionM) continue;
        const std::vector<int32_t> &links = graph.nodeLinks[static_cast<size_t>(node)];
        if (std::find(links.begin(), links.end(), m.link) != links.end()) return true;
    }
    return false;
}

EvalScore scoreMatches(const nt::RoadGraph &graph, const EvalDrive &drive, const std::vector<EvalMatch> &matches) {
    EvalScore s;
    int64_t firstValid = -1;
    bool counting = false;
    for (size_t i = 0; i < drive.truth.size() && i < matches.size(); ++i) {
        if (firstValid < 0 && i < drive.fixes.size() && drive.fixes[i].status == 'A') firstValid = drive.truth[i].timeMs;
        if (!counting && matches[i].link >= 0) {
            counting = true;
            if (firstValid >= 0) s.firstMatchMs = drive.truth[i].timeMs - firstValid;
        }
        if (!counting) continue;
        ++s.fixes;
        if (matchIsRight(graph, drive.truth[i], matches[i])) ++s.correct;
    }
    return s;
}

double distanceToGraphLink(const nt::RoadGraph &graph, int32_t link, double lon, double lat) {
    if (link < 0 || static_cast<size_t>(link) >= graph.links.size()) return 1e18;
    return distanceToLink(graph.links[static_cast<size_t>(link)], lon, lat);
}

}  // namespace navi::test
