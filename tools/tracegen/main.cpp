// trace-gen: writes a receiver log of a true drive over a map database and
// the truth file beside it.
//
//   trace-gen --data DIR (--kind plain|parallel|uturn|stops | --geojson FILE)
//             [--seed N] [--sigma M] --out PREFIX
//
// DIR is the data folder (overall/ and the region folders). --kind plans a
// drive of that kind over the database's drivable roads (5 to 15 km);
// --geojson drives the LineString of a file instead (a route written by
// navi-route --geojson), which must follow the roads. The drive is sampled
// at 1 Hz from a fixed start (2014-01-31 12:00:00 UTC), with position noise
// of --sigma metres per axis (default 5), and written as PREFIX.nmea (GP
// talker: GGA, GSA, GSV, RMC per fix) and PREFIX.truth (tracegen.h gives
// its lines). --seed (default 1) chooses the drive and the noise.
// Prints one line: "trace <kind> <metres> <fixes>" ("route" as the kind of
// a --geojson drive).
//
// Exit 0; 2 with the usage for a bad argument; 1 with a message when the
// data does not open, no drive can be planned, the line does not follow the
// roads or a file cannot be written.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/nmeawriter/nmea_writer.h"
#include "tools/tracegen/tracegen.h"
#include "tools/tracegen/tracegen_args.h"

namespace {

using namespace navi::tools;
namespace fs = std::filesystem;

constexpr int kBadArgument = 2;
constexpr int kFailed = 1;

const char kUsage[] =
    "usage: trace-gen --data DIR (--kind plain|parallel|uturn|stops | --geojson FILE)\n"
    "                 [--seed N] [--sigma M] --out PREFIX\n";

[[noreturn]] void Fail(const std::string &why)
{
    std::fprintf(stderr, "trace-gen: %s\n", why.c_str());
    std::exit(kFailed);
}

}  // namespace

int main(int argc, char **argv)
{
    TraceGenArgs o;
    std::string error;
    if (!parseTraceGenArgs(std::vector<std::string>(argv + 1, argv + argc), &o, &error)) {
        std::fprintf(stderr, "trace-gen: %s\n%s", error.c_str(), kUsage);
        return kBadArgument;
    }
    // A folder for the files first: loading the roads takes a while.
    std::error_code ec;
    const fs::path folder = fs::path(o.out).parent_path();
    if (!folder.empty() && !fs::is_directory(folder, ec)) Fail(o.out + ".nmea: cannot be written (no folder)");
    RoadGraph graph;
    if (!loadRoadGraph(o.data, &graph, &error)) Fail(error);
    std::vector<DriveStep> steps;
    if (o.fromLine) {
        std::vector<tagGPOINT> line;
        if (!readGeoJsonLine(o.geojson, &line, &error) || !stepsAlongLine(graph, line, &steps, &error)) Fail(error);
    } else {
        PlanOptions plan;
        plan.seed = o.seed;
        if (!planDrive(graph, o.kind, plan, &steps)) {
            Fail(std::string("no ") + driveKindName(o.kind) + " drive found on the roads of " + o.data);
        }
    }
    DriveOptions drive;
    drive.seed = o.seed;
    drive.startMs = nmeaEpochMs(2014, 1, 31, 12, 0, 0);
    const std::vector<TruthFix> truth = driveSteps(graph, steps, drive);
    NoiseOptions noise;
    noise.seed = o.seed;
    noise.sigmaM = o.sigma;
    const std::vector<NmeaFix> fixes = noisyFixes(truth, noise);
    const std::string nmea = o.out + ".nmea";
    const std::string truthFile = o.out + ".truth";
    if (!nmeaWriteFile(nmea, nmeaLog(NmeaTalker::GP, fixes))) Fail(nmea + ": cannot be written");
    if (!writeTruthFile(truthFile, graph, truth)) Fail(truthFile + ": cannot be written");
    std::printf("trace %s %.0f %zu\n", o.fromLine ? "route" : driveKindName(o.kind), driveLength(steps), truth.size());
    return 0;
}
