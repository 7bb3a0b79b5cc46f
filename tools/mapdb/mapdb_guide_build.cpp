#include "tools/mapdb/mapdb_guide_build.h"

#include <cmath>
#include <map>
#include <sstream>

namespace navi::mapdb {

namespace {

// Largest angle still taken as straight on, smallest taken as a U-turn.
constexpr double kThroughDegrees = 30.0;
constexpr double kUTurnDegrees = 150.0;
constexpr uint32_t kMaxLanes = 16;

double heading(const Point &a, const Point &b)
{
    return std::atan2(static_cast<double>(b.y) - a.y, static_cast<double>(b.x) - a.x) * 180.0 / M_PI;
}

std::vector<std::string> split(const std::string &s, char c)
{
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, c)) out.push_back(part);
    if (s.empty() || s.back() == c) out.emplace_back();  // an empty last value
    return out;
}

bool allows(const std::string &value, GuideTurn turn)
{
    if (turn == GuideTurn::Through) {
        return value == "through" || value == "none" || value.empty();
    }
    const std::string side = turn == GuideTurn::Left ? "left" : "right";
    return value == side || value == "slight_" + side || value == "sharp_" + side;
}

}  // namespace

GuideTurn guideTurnOf(double inHeading, double outHeading)
{
    double a = std::fmod(outHeading - inHeading, 360.0);
    if (a > 180.0) a -= 360.0;
    if (a < -180.0) a += 360.0;
    if (std::fabs(a) <= kThroughDegrees) return GuideTurn::Through;
    if (std::fabs(a) >= kUTurnDegrees) return GuideTurn::None;
    return a > 0 ? GuideTurn::Left : GuideTurn::Right;
}

uint32_t guideLaneMask(const std::string &turnLanes, GuideTurn turn)
{
    if (turnLanes.empty() || turn == GuideTurn::None) {
        return 0;
    }
    const std::vector<std::string> lanes = split(turnLanes, '|');
    uint32_t mask = 0;
    for (size_t i = 0; i < lanes.size() && i < kMaxLanes; ++i) {
        for (const std::string &value : split(lanes[i], ';')) {
            if (allows(value, turn)) {
                mask |= 1u << (2 * i);
                break;
            }
        }
    }
    return mask;
}

GuideFile buildGuide(const std::vector<GuideBuildRoad> &roads, uint32_t meshCount)
{
    GuideFile f;
    f.meshes.resize(meshCount);
    // Roads by junction node.
    std::multimap<uint64_t, size_t> atNode;
    for (size_t i = 0; i < roads.size(); ++i) {
        if (roads[i].points.size() < 2) continue;
        atNode.emplace(roads[i].from, i);
        if (roads[i].to != roads[i].from) atNode.emplace(roads[i].to, i);
    }
    for (size_t i = 0; i < roads.size(); ++i) {
        const GuideBuildRoad &r = roads[i];
        const uint32_t pack = r.record >> 24;
        const uint32_t number = r.record & 0xFFFFFFu;
        if (r.points.size() < 2 || r.cityMesh < 1 || r.cityMesh > meshCount || number < 1) continue;
        GuideRecord record;
        for (uint32_t direction = 0; direction < (r.oneway ? 1u : 2u); ++direction) {
            const size_t n = r.points.size();
            const uint64_t node = direction == 0 ? r.to : r.from;
            const double in = direction == 0 ? heading(r.points[n - 2], r.points[n - 1]) : heading(r.points[1], r.points[0]);
            const std::string &lanes = direction == 0 ? r.turnLanes : r.turnLanesBackward;
            const auto range = atNode.equal_range(node);
            for (auto it = range.first; it != range.second; ++it) {
                const GuideBuildRoad &o = roads[it->second];
                if (it->second == i) continue;
                const size_t m = o.points.size();
                double out = 0;
                if (o.from == node) {
                    out = heading(o.points[0], o.points[1]);
                } else if (o.to == node && !o.oneway) {
                    out = heading(o.points[m - 1], o.points[m - 2]);
                } else {
                    continue;  // cannot be entered here
                }
                // Every road that can be entered here is listed; a turn too
                // sharp to be left, through or right gets no lane marks.
                const GuideTurn turn = guideTurnOf(in, out);
                GuideJunction j;
                j.direction = direction;
                j.target.object = o.word;
                j.target.sameMesh = o.mesh == r.mesh;
                j.target.mesh = o.mesh;
                if (const uint32_t mask = guideLaneMask(lanes, turn)) {
                    j.laneMarks.push_back({mask, 3, std::nullopt});
                }
                record.junctions.push_back(j);
            }
        }
        if (record.junctions.size() > 255) record.junctions.resize(255);
        std::vector<GuidePack> &packs = f.meshes[r.cityMesh - 1];
        if (packs.size() <= pack) packs.resize(pack + 1);
        if (packs[pack].records.size() < number) packs[pack].records.resize(number);
        packs[pack].records[number - 1] = record;
    }
    return f;
}

}  // namespace navi::mapdb
