// navi-render: draws one map frame of a data set through the engine's public
// API and writes it as a PNG file.
//
//   navi-render --data DIR --center LON,LAT --scale-level N [--size WxH]
//               [--mode 0|1|2] [--rotation DEG] [--pitch DEG] [--night]
//               [--backend gl|soft] --out FILE.png
//
// The engine runs on a temporary application folder made from DIR (the frame
// writer library, tools/framewriter): DIR is never written, and may be
// read-only. The car stands at the centre with heading DEG (--rotation), the
// main view follows it in view mode 0 (north up), 1 (heading up) or 2
// (pitched) at scale level N (0-14); --rotation 90 puts east at the top;
// --pitch tilts the view from straight down (0 flat, 90 at the horizon;
// limited by the scene's floor), without it mode 2 takes the scene's pitched
// angle. The frame (default 800x480, OpenGL ES through a headless EGL
// context, or the software backend) is read back through the engine and
// written as 8-bit RGB, top row first. Prints one line:
//   frame <W> <H> bounds <west> <south> <east> <north>
// the ground box of the frame's edges in WGS84 degrees (7 decimals), on the
// globe: latitudes within -90..90 (a tilted view's far edge, the horizon
// row, can lie past the pole), longitudes within -180..180 (a box across
// the 180th meridian has west > east).
//
// Exit 0; 2 with a one-line message for a bad argument; 1 with a one-line
// message when the data set lacks a file a frame needs, the output cannot be
// written, EGL has no context for gl, or the engine does not start or draw.
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "tools/framewriter/framewriter.h"

namespace fw = navi::framewriter;

namespace {

constexpr int kBadArgument = 2;
constexpr int kFailed = 1;
// Scale levels, view modes and tilt the command takes.
constexpr long kMaxLevel = 14;
constexpr long kMaxMode = 2;
constexpr double kMaxPitch = 90.0;
// The scene's latitudes: 0 to 89 degrees north.
constexpr double kMinLatitude = 0.0;
constexpr double kMaxLatitude = 89.0;
constexpr double kMaxLongitude = 180.0;
constexpr double kUnitsPerDegree = 1e6;

struct Options {
    std::string data;
    std::string out;
    double lon = 0;
    double lat = 0;
    bool haveCenter = false;
    long level = -1;
    int32_t width = fw::kDefaultWidth;
    int32_t height = fw::kDefaultHeight;
    long mode = 0;
    double rotation = 0;
    bool hasPitch = false;
    double pitch = 0;
    bool night = false;
    fw::Backend backend = fw::Backend::Gl;
};

[[noreturn]] void Fail(int code, const std::string &why)
{
    std::fprintf(stderr, "navi-render: %s\n", why.c_str());
    std::exit(code);
}

[[noreturn]] void BadArgument(const std::string &why) { Fail(kBadArgument, why); }

bool Real(std::string_view s, double *out)
{
    const std::string text(s);
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    char *end = nullptr;
    errno = 0;
    *out = std::strtod(text.c_str(), &end);
    return errno == 0 && end == text.c_str() + text.size() && std::isfinite(*out);
}

bool Whole(std::string_view s, long *out)
{
    const std::string text(s);
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-')) {
        return false;
    }
    char *end = nullptr;
    errno = 0;
    *out = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && end == text.c_str() + text.size();
}

bool Split(std::string_view s, char sep, std::string_view *a, std::string_view *b)
{
    const size_t at = s.find(sep);
    if (at == std::string_view::npos) {
        return false;
    }
    *a = s.substr(0, at);
    *b = s.substr(at + 1);
    return true;
}

Options Parse(int argc, char **argv)
{
    Options o;
    bool haveLevel = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--night") {
            o.night = true;
            continue;
        }
        const bool known = a == "--data" || a == "--center" || a == "--scale-level" || a == "--size" ||
                           a == "--mode" || a == "--rotation" || a == "--pitch" || a == "--backend" ||
                           a == "--out";
        if (!known) {
            BadArgument("unknown option " + std::string(a));
        }
        if (i + 1 >= argc) {
            BadArgument("missing value after " + std::string(a));
        }
        const std::string_view v = argv[++i];
        std::string_view first;
        std::string_view second;
        if (a == "--data") {
            o.data = v;
        } else if (a == "--out") {
            o.out = v;
        } else if (a == "--center") {
            if (!Split(v, ',', &first, &second) || !Real(first, &o.lon) || !Real(second, &o.lat)) {
                BadArgument("malformed --center " + std::string(v) + " (LON,LAT in degrees)");
            }
            if (std::fabs(o.lon) > kMaxLongitude) {
                BadArgument("--center longitude " + std::string(first) + " outside -180..180");
            }
            if (o.lat < kMinLatitude || o.lat > kMaxLatitude) {
                BadArgument("--center latitude " + std::string(second) + " outside 0..89 (north)");
            }
            o.haveCenter = true;
        } else if (a == "--scale-level") {
            if (!Whole(v, &o.level)) {
                BadArgument("malformed --scale-level " + std::string(v));
            }
            if (o.level < 0 || o.level > kMaxLevel) {
                BadArgument("--scale-level " + std::string(v) + " outside 0..14");
            }
            haveLevel = true;
        } else if (a == "--size") {
            long w = 0;
            long h = 0;
            if (!Split(v, 'x', &first, &second) || !Whole(first, &w) || !Whole(second, &h)) {
                BadArgument("malformed --size " + std::string(v) + " (WxH pixels)");
            }
            if (w < fw::kMinSide || w > fw::kMaxSide || h < fw::kMinSide || h > fw::kMaxSide) {
                BadArgument("--size " + std::string(v) + " outside 16..4096 per side");
            }
            o.width = static_cast<int32_t>(w);
            o.height = static_cast<int32_t>(h);
        } else if (a == "--mode") {
            if (!Whole(v, &o.mode)) {
                BadArgument("malformed --mode " + std::string(v));
            }
            if (o.mode < 0 || o.mode > kMaxMode) {
                BadArgument("--mode " + std::string(v) + " outside 0..2");
            }
        } else if (a == "--rotation") {
            if (!Real(v, &o.rotation)) {
                BadArgument("malformed --rotation " + std::string(v) + " (degrees)");
            }
        } else if (a == "--pitch") {
            if (!Real(v, &o.pitch)) {
                BadArgument("malformed --pitch " + std::string(v) + " (degrees)");
            }
            if (o.pitch < 0 || o.pitch > kMaxPitch) {
                BadArgument("--pitch " + std::string(v) + " outside 0..90");
            }
            o.hasPitch = true;
        } else {  // --backend
            if (v == "gl") {
                o.backend = fw::Backend::Gl;
            } else if (v == "soft") {
                o.backend = fw::Backend::Soft;
            } else {
                BadArgument("--backend " + std::string(v) + " is neither gl nor soft");
            }
        }
    }
    if (o.data.empty() || !o.haveCenter || !haveLevel || o.out.empty()) {
        BadArgument("--data DIR, --center LON,LAT, --scale-level N and --out FILE.png are required");
    }
    return o;
}

// The output can be written when its folder is writable and the file, if it
// exists, is a writable file.
std::string OutputProblem(const std::string &out)
{
    std::error_code ec;
    const std::filesystem::path path(out);
    if (std::filesystem::is_directory(path, ec)) {
        return "cannot write " + out + ": it is a folder";
    }
    if (std::filesystem::exists(path, ec)) {
        if (access(out.c_str(), W_OK) != 0) {
            return "cannot write " + out + ": " + std::strerror(errno);
        }
        return {};
    }
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        return "cannot write " + out + ": " + std::strerror(errno);
    }
    return {};
}

}  // namespace

int main(int argc, char **argv)
{
    const Options o = Parse(argc, argv);
    const std::string missing = fw::missingData(o.data);
    if (!missing.empty()) {
        Fail(kFailed, missing);
    }
    const std::string outProblem = OutputProblem(o.out);
    if (!outProblem.empty()) {
        Fail(kFailed, outProblem);
    }

    fw::StartSettings start;
    start.width = o.width;
    start.height = o.height;
    start.backend = o.backend;
    start.night = o.night;
    start.carX = static_cast<int32_t>(std::lround(o.lon * kUnitsPerDegree));
    start.carY = static_cast<int32_t>(std::lround(o.lat * kUnitsPerDegree));
    start.heading = o.rotation;

    fw::ViewSettings view;
    view.level = static_cast<int32_t>(o.level);
    view.mode = static_cast<int32_t>(o.mode);
    view.rotation = o.rotation;
    view.hasPitch = o.hasPitch;
    view.pitch = o.pitch;

    fw::Session session;
    std::string error;
    fw::Bounds bounds;
    if (!session.open(o.data, start, &error) || !session.setView(view, &error) || !session.draw(&error) ||
        !session.bounds(&bounds, &error) || !session.writeFrame(o.out, &error)) {
        session.close();
        Fail(kFailed, error);
    }
    session.close();
    std::printf("%s\n", fw::frameLine(o.width, o.height, fw::worldBounds(bounds)).c_str());
    return 0;
}
