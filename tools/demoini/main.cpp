// navi-demoini: writes the demo files of a data set.
//
//   navi-demoini --data DIR --out RESDIR
//   navi-demoini --fuzz-seeds DIR
//
// With --data, DIR is the data folder of the sample city (overall/ and the
// region folders); RESDIR receives routedemo.ini (three journeys across the
// city: points on drivable roads, drawn with a fixed seed, each journey
// planned once to make sure a route exists) and modeldemo.ini (one group of
// three model sites), both UTF-16LE with a byte-order mark. With
// --fuzz-seeds, DIR receives seed inputs for the demo-file readers' fuzz
// target (both files with and without the mark, and edge lines), no data
// needed.
//
// Exit 0; 2 with the usage for a bad argument; 1 with a message when the
// data does not open, too few points plan or a file cannot be written.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/demoini/demoini.h"
#include "tools/navi-route/routebind.h"

namespace di = navi::demoini;
namespace rb = navi::routebind;

namespace {

constexpr int kBadArgument = 2;
constexpr int kFailed = 1;
constexpr uint32_t kSeed = 37;
constexpr int32_t kMinMetres = 2000;
constexpr int32_t kPairs = 12;

const char kUsage[] =
    "usage: navi-demoini --data DIR --out RESDIR\n"
    "       navi-demoini --fuzz-seeds DIR\n";

bool write(const std::string &path, const std::vector<std::u16string> &lines, bool bom)
{
    std::string error;
    if (!di::writeFile(path, di::encode(lines, bom), &error)) {
        std::fprintf(stderr, "navi-demoini: %s\n", error.c_str());
        return false;
    }
    return true;
}

// Seven points (start, destination; start, via, destination; start,
// destination) of journeys that plan.
bool cityPoints(const std::string &data, std::vector<di::CityPoint> *out)
{
    rb::City city;
    std::string error;
    if (!city.open(data, &error)) {
        std::fprintf(stderr, "navi-demoini: %s\n", error.c_str());
        return false;
    }
    rb::Planner planner(city);
    if (!planner.ok()) {
        std::fprintf(stderr, "navi-demoini: no planner over %s\n", data.c_str());
        return false;
    }
    const std::vector<rb::PointPair> pairs = rb::randomPairs(city, rb::kSampleCity, kPairs, kSeed, kMinMetres);
    std::vector<const rb::PointPair *> planned;
    for (const rb::PointPair &p : pairs) {
        rb::Plan plan;
        if (planner.plan({p.from, p.to}, 0, {}, &plan) >= 1) planned.push_back(&p);
    }
    // The second journey's via point: the start of a fourth pair that plans
    // from the second start and on to the second destination.
    if (planned.size() < 4) {
        std::fprintf(stderr, "navi-demoini: too few journeys plan on %s\n", data.c_str());
        return false;
    }
    auto at = [](const rb::PlanPoint &p) { return di::CityPoint{p.at.x, p.at.y}; };
    const rb::PointPair &a = *planned[0];
    const rb::PointPair &b = *planned[1];
    const rb::PointPair *via = nullptr;
    for (size_t k = 3; k < planned.size() && via == nullptr; ++k) {
        rb::Plan plan;
        if (planner.plan({b.from, planned[k]->from, b.to}, 0, {}, &plan) >= 1) via = planned[k];
    }
    if (via == nullptr) via = planned[3];
    const rb::PointPair &c = *planned[2];
    *out = {at(a.from), at(a.to), at(b.from), at(via->from), at(b.to), at(c.from), at(c.to)};
    return true;
}

int fuzzSeeds(const std::string &dir)
{
    // Points inside the sample city; the seeds need codes, not roads.
    const std::vector<di::CityPoint> points = {{11900000, 57700000}, {11950000, 57690000}, {11880000, 57710000},
                                               {11910000, 57680000}, {11930000, 57720000}, {11870000, 57660000},
                                               {11960000, 57740000}};
    const std::vector<std::u16string> journeys = di::journeyLines(di::defaultJourneys(points));
    const std::vector<std::u16string> models = di::modelLines(di::defaultModels(points));
    std::vector<std::u16string> edges = {u"# comment", u" [blank led]", u"Start=orphan,sp=ABC;",
                                         u"Name=orphan,sp=ABC,scalelevel=1,elevation=2,radius=3;",
                                         u"[a::b::c]", u"Options=scalelevel=-5,elevation=99999999999,mapmode=x;",
                                         u"Start=s,sp=0123456789ABCDEF;", u"Waypoint1=", u"[unclosed"};
    edges.push_back(std::u16string(250, u'x'));
    bool ok = write(dir + "/routedemo.ini", journeys, true) && write(dir + "/modeldemo.ini", models, true) &&
              write(dir + "/routedemo_nobom.ini", journeys, false) &&
              write(dir + "/modeldemo_nobom.ini", models, false) && write(dir + "/edges.ini", edges, true);
    return ok ? 0 : kFailed;
}

}  // namespace

int main(int argc, char **argv)
{
    std::string data;
    std::string out;
    std::string seeds;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            std::fputs(kUsage, stderr);
            return kBadArgument;
        }
        if (arg == "--data") {
            data = argv[++i];
        } else if (arg == "--out") {
            out = argv[++i];
        } else if (arg == "--fuzz-seeds") {
            seeds = argv[++i];
        } else {
            std::fputs(kUsage, stderr);
            return kBadArgument;
        }
    }
    if (!seeds.empty() && data.empty() && out.empty()) return fuzzSeeds(seeds);
    if (data.empty() || out.empty() || !seeds.empty()) {
        std::fputs(kUsage, stderr);
        return kBadArgument;
    }
    std::vector<di::CityPoint> points;
    if (!cityPoints(data, &points)) return kFailed;
    const bool ok = write(out + "/routedemo.ini", di::journeyLines(di::defaultJourneys(points)), true) &&
                    write(out + "/modeldemo.ini", di::modelLines(di::defaultModels(points)), true);
    return ok ? 0 : kFailed;
}
