// navi-replay: replays a receiver log through the whole positioning path on
// a map database and prints where the engine put the car.
//
//   navi-replay --data DIR --nmea FILE [--frames DIR --every N] [--backend gl|soft]
//
// The engine runs on a temporary application folder made from DIR (DIR is
// never written) with a virtual clock that follows the sentence times. FILE
// (any path) is read whole; a log with "$GN" or "$BD" talkers goes through
// the BeiDou parser, any other through the GPS parser. Each RMC epoch is fed
// through the GPS replay's parse-and-queue step and the location tick places
// the car (tools/navi-replay/replay.h has the clock's rules). One line per
// RMC sentence with a valid checksum, void ones included, in log order:
//   fix <hhmmss.ss> <raw lon> <raw lat> <matched lon> <matched lat> <onroad 0|1> <heading deg> <road name>
// time as in the sentence (two decimals, cut; 000000.00 when the field is
// missing); raw position from the sentence in signed degrees (0 for a field
// the sentence leaves empty, as a void RMC may); matched position from the
// car position record after the tick; onroad 1 while that record holds a
// matched road; heading in degrees clockwise from north; the road's name in
// UTF-8 as mapdb-dump prints it, "-" for none. While the engine reckons the
// car on without valid fixes (a receiver that lost its fix), each such fix
// line is followed by
//   estimated <hhmmss.ss>
// with the same time.
//
// --frames DIR --every N: at fix 0, N, 2N, ... the main view following the
// car is drawn (through the frame writer, as navi-render draws) and written
// as DIR/frame-<fix index, 6 digits>.png; --backend chooses OpenGL ES on a
// headless EGL context (gl, the default) or the software backend.
//
// Exit 0 (a log without any RMC prints nothing); 2 with a one-line message
// for a bad argument; 1 with a one-line message when the log or the data set
// cannot be read, the engine does not start or a frame cannot be written.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "tools/framewriter/framewriter.h"
#include "tools/navi-replay/replay.h"

namespace fw = navi::framewriter;
namespace rp = navi::replay;

namespace {

constexpr int kBadArgument = 2;
constexpr int kFailed = 1;

struct Options {
    std::string data;
    std::string nmea;
    std::string frames;
    long every = 0;
    bool haveEvery = false;
    fw::Backend backend = fw::Backend::Gl;
};

[[noreturn]] void Fail(int code, const std::string &why)
{
    std::fprintf(stderr, "navi-replay: %s\n", why.c_str());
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

Options Parse(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        const bool known = a == "--data" || a == "--nmea" || a == "--frames" || a == "--every" || a == "--backend";
        if (!known) Fail(kBadArgument, "unknown option " + std::string(a));
        if (i + 1 >= argc) Fail(kBadArgument, "missing value after " + std::string(a));
        const std::string_view v = argv[++i];
        if (a == "--data") {
            o.data = v;
        } else if (a == "--nmea") {
            o.nmea = v;
        } else if (a == "--frames") {
            o.frames = v;
        } else if (a == "--every") {
            if (!Whole(v, &o.every)) Fail(kBadArgument, "malformed --every " + std::string(v));
            if (o.every < 1) Fail(kBadArgument, "--every " + std::string(v) + " must be at least 1");
            o.haveEvery = true;
        } else if (v == "gl") {
            o.backend = fw::Backend::Gl;
        } else if (v == "soft") {
            o.backend = fw::Backend::Soft;
        } else {
            Fail(kBadArgument, "--backend " + std::string(v) + " is neither gl nor soft");
        }
    }
    if (o.data.empty() || o.nmea.empty()) Fail(kBadArgument, "--data DIR and --nmea FILE are required");
    if (o.frames.empty() != !o.haveEvery) Fail(kBadArgument, "--frames DIR and --every N go together");
    return o;
}

}  // namespace

int main(int argc, char **argv)
{
    const Options o = Parse(argc, argv);
    std::error_code ec;
    if (!o.frames.empty() && !std::filesystem::is_directory(o.frames, ec)) {
        Fail(kBadArgument, "--frames " + o.frames + " is not a folder");
    }
    if (!std::filesystem::is_regular_file(o.nmea, ec)) Fail(kFailed, "cannot read " + o.nmea + ": no such file");
    std::ifstream in(o.nmea, std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) Fail(kFailed, "cannot read " + o.nmea);
    const std::string missing = fw::missingData(o.data);
    if (!missing.empty()) Fail(kFailed, missing);

    const rp::LogFormat format = rp::detectFormat(log);
    // Nothing to print: the engine need not start.
    if (rp::splitEpochs(log, format).empty()) return 0;

    rp::ReplayOptions options;
    options.framesDir = o.frames;
    options.every = static_cast<int32_t>(o.every);
    options.backend = o.backend;
    int32_t carX = 0;
    int32_t carY = 0;
    double heading = 0.0;
    rp::startCar(log, format, &carX, &carY, &heading);

    rp::Replayer replayer;
    std::string error;
    if (!replayer.open(o.data, carX, carY, heading, options, &error)) Fail(kFailed, error);
    const bool ok = replayer.run(log, [](const std::string &line) { std::printf("%s\n", line.c_str()); }, &error);
    std::fflush(stdout);
    replayer.close();
    if (!ok) Fail(kFailed, error);
    return 0;
}
