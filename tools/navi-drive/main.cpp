// navi-drive: a simulated drive along a planned route, with the prompts
// guidance speaks on the way.
//
//   navi-drive --data DIR --from LON,LAT --to LON,LAT [--speed KMH]
//              [--nmea-out FILE] [--frames DIR --every N] [--speak DIR]
//              [--language zh|en]
//
// Lines, in order:
//   maneuver <n> <lon> <lat> <turn kind> <turn text> <road name>
//     one per maneuver of the route in route order (the destination last),
//     n from 1: the maneuver point in degrees (7 decimals), the turn picture
//     number, the panel's turn text with blanks as "_", the name of the road
//     after the maneuver as the rest of the line ("-" when none);
//   prompt <t s> <metres> <text>
//     each text handed to the prompt player: seconds since the demo started
//     (one decimal), the whole metres the prompt's record speaks of (for the
//     demo's start prompt, which has none: the panel's distance to the next
//     maneuver), the text (UTF-8);
//   arrive <t s>
//     once the end of the route was reached and a held destination prompt
//     was spoken.
// --language: the language of the prompts and turn texts (default zh).
// --speed: demo speed in km/h, 3-300 (default 60; 3 skips along the route).
// --nmea-out: the car's track as NMEA sentences (a track that cannot be
// written whole, a full disk or /dev/full, fails the drive at once).
// --frames DIR --every N: the main view following the car as
// DIR/frame-<tick, 6 digits>.png every N demo ticks (OpenGL ES on a headless
// EGL context). --speak DIR: the prompts
// spoken by the voice-prompt player, the n-th prompt line's as
// DIR/<n, 3 digits>.wav (a folder that exists); a prompt the player drops
// prints "speak <n, 3 digits> dropped" on stderr, one it stops before its end
// "speak <n, 3 digits> cut" (no file kept); warning sounds are not kept.
//
// Exit 0; 2 with a one-line message for a bad argument; 1 with a one-line
// message for missing data, no route, a failed start, a track not written
// whole, a failed frame, or a drive that does not end in its time.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "tools/navi-drive/drive.h"

namespace dr = navi::drive;

namespace {

[[noreturn]] void Fail(int code, const std::string &why)
{
    std::fflush(stdout);
    std::fprintf(stderr, "navi-drive: %s\n", why.c_str());
    std::exit(code);
}

bool Whole(std::string_view s, long *out)
{
    const std::string text(s);
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-')) return false;
    char *end = nullptr;
    errno = 0;
    *out = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && end == text.c_str() + text.size();
}

void Point(const std::string &option, std::string_view v, int32_t *x, int32_t *y)
{
    std::string why;
    if (!dr::parsePoint(option, v, x, y, &why)) Fail(dr::kBadArgument, why);
}

dr::DriveOptions Parse(int argc, char **argv)
{
    dr::DriveOptions o;
    bool haveFrom = false, haveTo = false, haveEvery = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool known = a == "--data" || a == "--from" || a == "--to" || a == "--speed" || a == "--nmea-out" ||
                           a == "--frames" || a == "--every" || a == "--speak" || a == "--language";
        if (!known) Fail(dr::kBadArgument, "unknown option " + a);
        if (i + 1 >= argc) Fail(dr::kBadArgument, "missing value after " + a);
        const std::string_view v = argv[++i];
        long n = 0;
        if (a == "--data") {
            o.data = v;
        } else if (a == "--from") {
            Point(a, v, &o.fromX, &o.fromY);
            haveFrom = true;
        } else if (a == "--to") {
            Point(a, v, &o.toX, &o.toY);
            haveTo = true;
        } else if (a == "--speed") {
            if (!Whole(v, &n) || n < dr::kMinSpeed || n > dr::kMaxSpeed) {
                Fail(dr::kBadArgument, "--speed " + std::string(v) + " is not a whole number of km/h in 3..300");
            }
            o.speed = static_cast<int32_t>(n);
        } else if (a == "--nmea-out") {
            o.nmeaOut = v;
            if (o.nmeaOut.empty()) Fail(dr::kBadArgument, "empty --nmea-out");
        } else if (a == "--frames") {
            o.framesDir = v;
            if (o.framesDir.empty()) Fail(dr::kBadArgument, "empty --frames");
        } else if (a == "--language") {
            if (v != "zh" && v != "en") Fail(dr::kBadArgument, "--language takes zh or en");
            o.language = v == "en" ? 1 : 0;
        } else if (a == "--speak") {
            o.speakDir = v;
            if (o.speakDir.empty()) Fail(dr::kBadArgument, "empty --speak");
        } else {
            if (!Whole(v, &n) || n < 1 || n > 1000000) Fail(dr::kBadArgument, "--every " + std::string(v) + " must be 1..1000000");
            o.every = static_cast<int32_t>(n);
            haveEvery = true;
        }
    }
    if (o.data.empty() || !haveFrom || !haveTo) {
        Fail(dr::kBadArgument, "--data DIR, --from LON,LAT and --to LON,LAT are required");
    }
    if (o.framesDir.empty() != !haveEvery) Fail(dr::kBadArgument, "--frames DIR and --every N go together");
    std::error_code ec;
    if (!o.framesDir.empty() && !std::filesystem::is_directory(o.framesDir, ec)) {
        Fail(dr::kBadArgument, "--frames " + o.framesDir + " is not a folder");
    }
    if (!o.speakDir.empty() && !std::filesystem::is_directory(o.speakDir, ec)) {
        Fail(dr::kBadArgument, "--speak " + o.speakDir + " is not a folder");
    }
    return o;
}

}  // namespace

int main(int argc, char **argv)
{
    const dr::DriveOptions o = Parse(argc, argv);
    std::string error;
    const int code = dr::run(o, [](const std::string &line) { std::printf("%s\n", line.c_str()); }, &error);
    std::fflush(stdout);
    if (code != dr::kOk) Fail(code, error.empty() ? "the drive failed" : error);
    return 0;
}
