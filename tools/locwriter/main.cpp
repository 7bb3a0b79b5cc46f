// loc-gen: prints the wheel-pulse and gyro records a car's sensors would
// send along the true drive of a trace-gen truth file.
//
//   loc-gen --truth FILE --mode M --gyro T [--ratio R] [--drift DPS]
//           [--scale E] [--period MS] [--samples N]
//
// M is the positioning mode (3..8), T the gyro type (0..4); R the pulse
// ratio (true metres / metres the pulses read, default 1), DPS the gyro's
// zero drift in degrees per second (clockwise positive, default 0), E its
// scale error (it reads (1 + E) x the true turn, default 0), MS the record
// period (default 100) and N the samples per gyro record (1..4, default 4).
// The truth file holds positions only: the car faces along its track.
// One line per record, times on the engine clock from 0 at the first fix:
//   pulse <time> <a> <b>
//   gyro <time> <a> <b> <s0> <s1> <s2> <s3>
// A note on standard error when samples were cut to the gyro's range.
//
// Exit 0; 2 with the usage for a bad argument; 1 with a message when the
// truth file cannot be read.
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/locwriter/sensor_stream.h"
#include "tools/tracegen/tracegen.h"

namespace {

using namespace navi::tools;

constexpr int kBadArgument = 2;
constexpr int kFailed = 1;

const char kUsage[] =
    "usage: loc-gen --truth FILE --mode M --gyro T [--ratio R] [--drift DPS]\n"
    "               [--scale E] [--period MS] [--samples N]\n";

bool ParseInt(const std::string &text, int32_t *out)
{
    if (text.empty()) return false;
    char *end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

bool ParseReal(const std::string &text, double *out)
{
    if (text.empty()) return false;
    char *end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

int BadArgument(const std::string &why)
{
    std::fprintf(stderr, "loc-gen: %s\n%s", why.c_str(), kUsage);
    return kBadArgument;
}

}  // namespace

int main(int argc, char **argv)
{
    std::string truthPath;
    SensorOptions options;
    bool haveMode = false;
    bool haveGyro = false;
    std::vector<std::string> seen;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc) return BadArgument(name + " needs a value");
        const std::string value = argv[++i];
        for (const std::string &s : seen) {
            if (s == name) return BadArgument(name + " given twice");
        }
        seen.push_back(name);
        bool ok = true;
        if (name == "--truth") {
            truthPath = value;
            ok = !value.empty();
        } else if (name == "--mode") {
            ok = ParseInt(value, &options.mode);
            haveMode = true;
        } else if (name == "--gyro") {
            ok = ParseInt(value, &options.gyroType);
            haveGyro = true;
        } else if (name == "--ratio") {
            ok = ParseReal(value, &options.pulseRatio);
        } else if (name == "--drift") {
            ok = ParseReal(value, &options.driftDps);
        } else if (name == "--scale") {
            ok = ParseReal(value, &options.scaleError);
        } else if (name == "--period") {
            ok = ParseInt(value, &options.periodMs);
        } else if (name == "--samples") {
            ok = ParseInt(value, &options.samples);
        } else {
            return BadArgument("unknown option " + name);
        }
        if (!ok) return BadArgument("bad value for " + name + ": " + value);
    }
    if (truthPath.empty() || !haveMode || !haveGyro) return BadArgument("--truth, --mode and --gyro are needed");
    std::string why;
    if (!sensorOptionsValid(options, &why)) return BadArgument(why);

    std::vector<TruthFix> truth;
    std::vector<tagGVAEOBJECTID> ids;
    if (!readTruthFile(truthPath, &truth, &ids)) {
        std::fprintf(stderr, "loc-gen: %s: not a readable truth file\n", truthPath.c_str());
        return kFailed;
    }
    std::vector<SensorPose> poses = sensorPosesOf(truth);
    headingsFromTrack(&poses);
    std::vector<SensorRecord> records;
    int32_t clamped = 0;
    if (!makeSensorStream(poses, options, &records, &clamped, &why)) {
        std::fprintf(stderr, "loc-gen: %s: %s\n", truthPath.c_str(), why.c_str());
        return kFailed;
    }
    for (const SensorRecord &r : records) {
        if (r.kind == GLOCDATA_PULSE) {
            std::printf("pulse %" PRIu32 " %" PRId32 " %" PRId32 "\n", r.timeMs, r.a, r.b);
        } else {
            std::printf("gyro %" PRIu32 " %" PRId32 " %" PRId32 " %" PRId32 " %" PRId32 " %" PRId32 " %" PRId32 "\n",
                        r.timeMs, r.a, r.b, r.samples[0], r.samples[1], r.samples[2], r.samples[3]);
        }
    }
    if (clamped > 0) std::fprintf(stderr, "loc-gen: %" PRId32 " samples cut to the gyro's range\n", clamped);
    return 0;
}
