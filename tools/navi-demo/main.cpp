// navi-demo: the navigation system's main job on the sample city, and a
// command-line host of the engine.
//
//   navi-demo [--data DIR] [--from LON,LAT --to LON,LAT] [--speed KMH] [--out DIR] [--verbose]
//   navi-demo [--data DIR] [--verbose] [--seconds N] [--gpx FILE | --drive LON,LAT,LON,LAT[,...] [--speed KMH]]
//   navi-demo --help
//
// The demo drive (the default, without --seconds, --gpx and --drive) plans a
// route from --from to --to (degrees; by default across the city centre,
// from Forsta Langgatan by Jarntorget to Lilla Kyrkogatan, about 2.4 km with
// a ramp, forks and the Rosenlund roundabout) and drives it at KMH (whole
// km/h, 3-300, default 60) on the engine's virtual clock through
// positioning, guidance and the voice-prompt player, as navi-drive's
// speaking drive does (tools/navi-drive/drive.h). It prints navi-drive's
// lines as they come:
//   maneuver <n> <lon> <lat> <turn kind> <turn text> <road name>
//   prompt <t s> <metres> <text>      each text handed to the player
//   arrive <t s>
// and, with --verbose, every engine message ("message <id> <wParam>
// <lParam>"). Into the output folder (--out, default navi-demo-out; created
// when missing, its frame-*.png and *.wav files of an earlier run removed
// first) go map frames of the drive, frame-<tick>.png (the main view with the
// route line and the car, with the junction view beside it before
// maneuvers; about six at the drive's pace plus one each time a junction
// view opens), and the wave file of each prompt the player spoke, <n>.wav for the
// n-th prompt line (three digits). A prompt the player drops by its rules
// ("speak <n> dropped" on stderr) or cuts before its end ("speak <n> cut")
// leaves no file. The last line names the folder and what it holds:
//   demo: DIR holds F frames (frame-*.png) and W spoken prompts (*.wav);
//         of P prompt lines the player dropped D and cut C
// (one line)
// where W + D + C = P. With NAVI_AUDIO=alsa (or alsa:DEVICE) in the
// environment the spoken prompts are then played aloud in drive order through
// ALSA, each after its prompt line again (a build without ALSA says so and
// plays nothing).
//
// The host loop (--seconds, --gpx or --drive) sets the engine's application
// path to DIR, checks the resources there as a host does before the engine
// starts ("resources <result> <ok>"; a data set without fonts or pictures
// reports them missing and the demo goes on), starts the engine, registers
// its message callback, opens an off-screen GL surface of the screen's size
// for the map ("gl <w>x<h>", or "gl none: <why>"), creates the map view
// ("view <result>") and runs the main loop for N seconds (default 3),
// printing one line per engine message ("message <id> <wParam> <lParam>";
// --verbose changes nothing here) and per engine timer tick ("timer <id>
// <ms>"); then destroys the view, cleans the engine up and exits 0 after a
// clean shut-down.
//
// With --gpx or --drive the host loop is also the engine's position source,
// as the phone's location service is for the app: it plays a GPX track at its
// recorded pace, or drives a line through the given points (degrees) at
// KMH (default 50) with a fix a second, and hands every fix to the engine
// through the host adapter ("fix <lat> <lon> <records>", "fix lost" after
// 20 s without one). Once a second it prints what the engine made of them
// ("gps <valid> <satellites> <speed km/h> <course> <hh:mm:ss>").
//
// Without --data the demo takes the data set the build wrote beside it
// (build/<preset>/navi-data), else the installation's data folder when that
// holds a data set; when neither does it says where it looked and exits 1.
// Exit 0; 2 with one line on stderr for a bad argument; 1 with one line when
// the data, the route, a frame or the engine fails.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "Engine/GPI_CODE/gpi_host.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/graphics/gl/ggles.h"
#include "Engine/location/loc_services.h"
#include "platform/audio/audio_sinks.h"
#include "platform/audio/file_sink.h"
#include "platform/gl/gl_context.h"
#include "platform/host/host_env.h"
#include "platform/location/engine_feed.h"
#include "platform/location/gpx_source.h"
#include "platform/location/sim_source.h"
#include "platform/runloop/runloop.h"
#include "tools/navi-drive/drive.h"

namespace {

namespace dr = navi::drive;

// The demo drive's default journey (degrees): from Forsta Langgatan by
// Jarntorget through the centre's one-way streets, a ramp and the Rosenlund
// roundabout to Lilla Kyrkogatan.
constexpr const char *kDemoFrom = "11.9500,57.7000";
constexpr const char *kDemoTo = "11.9650,57.7050";
// Frames a demo drive writes at its pace, besides one at each junction view.
constexpr int32_t kDemoFrames = 6;
constexpr const char *kDefaultOut = "navi-demo-out";
// The longest a prompt may take to play aloud beyond its own length.
constexpr int64_t kPlaySlackMs = 5000;

std::mutex g_printMutex;

__attribute__((format(printf, 1, 2))) void printLine(const char *format, ...)
{
    std::lock_guard<std::mutex> lock(g_printMutex);
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

// Messages may arrive on engine worker threads; printing is all this host does with them.
void onEngineMessage(int32_t id, int32_t wParam, int32_t lParam)
{
    printLine("message %d %d %d\n", id, wParam, lParam);
}

void usage(FILE *to)
{
    std::fprintf(to,
                 "usage: navi-demo [--data DIR] [--from LON,LAT --to LON,LAT] [--speed KMH] [--out DIR] [--verbose]\n"
                 "       navi-demo [--data DIR] [--verbose] [--seconds N] [--gpx FILE | --drive "
                 "LON,LAT,LON,LAT[,...] [--speed KMH]]\n"
                 "The first form is the demo drive (the default): a drive across the sample city with its\n"
                 "maneuvers, spoken prompts and map frames, written into --out DIR (default %s).\n"
                 "The second is the host loop: the engine hosted for N seconds (default 3), fed fixes from\n"
                 "a GPX track or a drive through the given points.\n",
                 kDefaultOut);
}

// A bad argument: one line on stderr, exit 2.
[[noreturn]] void badArgument(const std::string &why)
{
    std::fflush(stdout);
    std::fprintf(stderr, "navi-demo: %s (navi-demo --help lists the options)\n", why.c_str());
    std::exit(dr::kBadArgument);
}

// A number that fills the whole text.
bool parseNumber(const std::string &text, double *out)
{
    if (text.empty()) {
        return false;
    }
    char *end = nullptr;
    errno = 0;
    *out = std::strtod(text.c_str(), &end);
    return errno == 0 && end != nullptr && *end == '\0' && std::isfinite(*out);
}

// "lon,lat,lon,lat,...": at least two points, each within range.
bool parseDrive(const std::string &text, std::vector<navi::platform::SimPoint> *points)
{
    std::vector<double> values;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        double v = 0.0;
        if (!parseNumber(item, &v)) {
            return false;
        }
        values.push_back(v);
    }
    if (values.size() < 4 || values.size() % 2 != 0) {
        return false;
    }
    for (size_t i = 0; i < values.size(); i += 2) {
        const double lon = values[i];
        const double lat = values[i + 1];
        if (lon < -180.0 || lon > 180.0 || lat < -90.0 || lat > 90.0) {
            return false;
        }
        points->push_back({lat, lon});
    }
    return true;
}

// What the engine holds of the fixes it was given.
void printGpsState()
{
    tagGGPSINFO info = {};
    if (VMBL_GetGPSInfo(&info) != 0) {
        return;
    }
    printLine("gps %d %d %d %d %02d:%02d:%02d\n", info.ucValid, info.ucSatellites, info.lSpeed, info.lCourse,
              info.stTime.hour, info.stTime.minute, info.stTime.second);
}

// The data set the build writes beside this program: NAVI_DEMO_BUILT_DATA is
// its folder relative to the program's own folder. Empty when the program
// cannot find itself.
std::string builtDataFolder()
{
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        return {};
    }
    self[n] = '\0';
    const std::filesystem::path folder = std::filesystem::path(self).parent_path() / NAVI_DEMO_BUILT_DATA;
    return folder.lexically_normal().string();
}

// A data set holds the factory configuration the engine starts from.
bool holdsDataSet(const std::string &folder)
{
    std::error_code ignored;
    return !folder.empty() && std::filesystem::is_regular_file(folder + "/PathorRes/Gconfig.dat", ignored);
}

// UTF-8 to UTF-16 for the application path; false when the text is not valid
// UTF-8 or does not fit into units - 1 code units.
bool toUtf16(const std::string &text, GCHAR *out, size_t units)
{
    size_t n = 0;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t cp;
        size_t len;
        if (c < 0x80) {
            cp = c, len = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F, len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F, len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07, len = 4;
        } else {
            return false;
        }
        if (i + len > text.size()) {
            return false;
        }
        for (size_t k = 1; k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        i += len;
        const size_t need = cp >= 0x10000 ? 2 : 1;
        if (n + need >= units) {
            return false;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out[n++] = static_cast<GCHAR>(0xD800 + (cp >> 10));
            out[n++] = static_cast<GCHAR>(0xDC00 + (cp & 0x3FF));
        } else {
            out[n++] = static_cast<GCHAR>(cp);
        }
    }
    out[n] = 0;
    return true;
}


// "LON,LAT" in degrees as millionths of a degree.
void parsePoint(const std::string &option, const std::string &text, int32_t *x, int32_t *y)
{
    std::string why;
    if (!dr::parsePoint(option, text, x, y, &why)) badArgument(why);
}

// The options of the mode asked for.
struct Arguments {
    std::string dataDir;
    bool verbose = false;
    // Host loop.
    bool hostLoop = false;
    long seconds = 3;
    std::string gpxFile;
    std::vector<navi::platform::SimPoint> drive;
    double speedKmh = 50.0;
    // Demo drive.
    int32_t fromX = 0;
    int32_t fromY = 0;
    int32_t toX = 0;
    int32_t toY = 0;
    int32_t speed = dr::kDefaultSpeed;
    std::string out = kDefaultOut;
};

Arguments parseArguments(int argc, char **argv)
{
    Arguments a;
    std::string driveOnly;  // the first demo-drive option given
    std::string speed;      // as given: each mode reads it its own way
    std::string from;
    std::string to;
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        if (opt == "--help") {
            usage(stdout);
            std::exit(0);
        }
        if (opt == "--verbose") {
            a.verbose = true;
            continue;
        }
        const bool takesValue = opt == "--data" || opt == "--seconds" || opt == "--gpx" || opt == "--drive" ||
                                opt == "--speed" || opt == "--from" || opt == "--to" || opt == "--out";
        if (!takesValue) badArgument("unknown option " + opt);
        if (i + 1 >= argc) badArgument("missing value after " + opt);
        const std::string value = argv[++i];
        if (opt == "--data") {
            a.dataDir = value;
        } else if (opt == "--seconds") {
            char *end = nullptr;
            errno = 0;
            a.seconds = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || errno != 0 || !end || *end != '\0' || a.seconds < 0) {
                badArgument("--seconds " + value + " is not a whole number of seconds");
            }
            a.hostLoop = true;
        } else if (opt == "--gpx") {
            if (!a.drive.empty()) badArgument("--gpx and --drive exclude each other");
            a.gpxFile = value;
            a.hostLoop = true;
        } else if (opt == "--drive") {
            if (!a.gpxFile.empty()) badArgument("--gpx and --drive exclude each other");
            a.drive.clear();
            if (!parseDrive(value, &a.drive)) {
                std::fprintf(stderr, "navi-demo: --drive takes LON,LAT,LON,LAT[,...] in degrees\n");
                std::exit(dr::kBadArgument);
            }
            a.hostLoop = true;
        } else if (opt == "--speed") {
            speed = value;
        } else {
            if (driveOnly.empty()) driveOnly = opt;
            if (opt == "--from") {
                from = value;
            } else if (opt == "--to") {
                to = value;
            } else {
                if (value.empty()) badArgument("empty --out");
                a.out = value;
            }
        }
    }
    if (a.hostLoop) {
        if (!driveOnly.empty()) {
            badArgument(driveOnly + " belongs to the demo drive, not to the host loop (--seconds, --gpx, --drive)");
        }
        if (!speed.empty() && (!parseNumber(speed, &a.speedKmh) || a.speedKmh <= 0.0)) {
            badArgument("--speed " + speed + " is not a speed in km/h");
        }
        return a;
    }
    if (from.empty() != to.empty()) badArgument("--from LON,LAT and --to LON,LAT go together");
    parsePoint("--from", from.empty() ? kDemoFrom : from, &a.fromX, &a.fromY);
    parsePoint("--to", to.empty() ? kDemoTo : to, &a.toX, &a.toY);
    if (!speed.empty()) {
        char *end = nullptr;
        errno = 0;
        const long kmh = std::strtol(speed.c_str(), &end, 10);
        if (errno != 0 || end == speed.c_str() || *end != '\0' || kmh < dr::kMinSpeed || kmh > dr::kMaxSpeed) {
            badArgument("--speed " + speed + " is not a whole number of km/h in " + std::to_string(dr::kMinSpeed) +
                        ".." + std::to_string(dr::kMaxSpeed));
        }
        a.speed = static_cast<int32_t>(kmh);
    }
    return a;
}

// The data folder asked for, else the one the build wrote beside this
// program, else the installation's; exits 1 when none holds a data set.
std::string resolveDataFolder(const std::string &asked)
{
    if (!asked.empty()) {
        return asked;
    }
    const std::string built = builtDataFolder();
    const std::string installed = navi::platform::dataFolder();
    if (holdsDataSet(built)) {
        return built;
    }
    if (holdsDataSet(installed)) {
        return installed;
    }
    std::fprintf(stderr, "navi-demo: no data set in %s or %s; pass one with --data DIR\n",
                 built.empty() ? "(the build's navi-data)" : built.c_str(), installed.c_str());
    std::exit(1);
}

// ---- The demo drive ------------------------------------------------------------------

bool isFrameFile(const std::string &name)
{
    return name.rfind("frame-", 0) == 0 && name.size() > 10 && name.compare(name.size() - 4, 4, ".png") == 0;
}

bool isWaveFile(const std::string &name) { return name.size() > 4 && name.compare(name.size() - 4, 4, ".wav") == 0; }

// Frames and wave files directly in folder.
void countOutput(const std::string &folder, int32_t *frames, int32_t *waves)
{
    *frames = 0;
    *waves = 0;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        const std::string name = entry.path().filename().string();
        *frames += isFrameFile(name) ? 1 : 0;
        *waves += isWaveFile(name) ? 1 : 0;
    }
}

// Makes the output folder and removes what an earlier run left in it, so
// that its files are this run's. Empty, or why it failed.
std::string prepareOutput(const std::string &folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder, ec)) {
        return "cannot make the output folder " + folder + (ec ? ": " + ec.message() : std::string());
    }
    std::vector<std::filesystem::path> stale;
    for (const auto &entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(ec) && (isFrameFile(name) || isWaveFile(name))) stale.push_back(entry.path());
    }
    if (ec) return "cannot read the output folder " + folder + ": " + ec.message();
    for (const auto &path : stale) {
        if (!std::filesystem::remove(path, ec) && ec) return "cannot remove " + path.string() + ": " + ec.message();
    }
    return {};
}

// Plays the kept prompts aloud in drive order through the sink the
// environment chose (NAVI_AUDIO), each after its prompt line again, on a
// loop of its own with the wall clock.
void playAloud(const std::string &folder, const std::vector<std::string> &promptLines)
{
    navi::platform::RunLoop loop(navi::platform::RunLoop::ClockMode::Real);
    loop.bindToCurrentThread();
    std::unique_ptr<navi::platform::AudioSink> sink = navi::platform::makeAudioSink(loop);
    if (dynamic_cast<navi::platform::FileSink *>(sink.get()) != nullptr) {
        // No sound output in this build (the sink said why): nothing to hear.
        return;
    }
    bool ended = false;
    bool played = false;
    sink->setFinishCallback([&](bool ok) {
        ended = true;
        played = ok;
    });
    sink->setDecodeErrorCallback([&](navi::platform::WaveError) {
        ended = true;
        played = false;
    });
    for (size_t n = 1; n <= promptLines.size(); ++n) {
        const std::filesystem::path wave = std::filesystem::path(folder) / dr::spokenFileName(static_cast<int32_t>(n));
        std::error_code ec;
        if (!std::filesystem::is_regular_file(wave, ec)) continue;
        printLine("%s\n", promptLines[n - 1].c_str());
        ended = false;
        played = false;
        if (!sink->open(wave.string()) || !sink->prepare() || !sink->play()) {
            std::fprintf(stderr, "navi-demo: cannot play %s\n", wave.c_str());
            return;
        }
        const auto *file = dynamic_cast<navi::platform::WaveFileSink *>(sink.get());
        const int64_t lengthMs = file != nullptr ? file->info().durationMs() : 0;
        if (!loop.runUntil([&ended] { return ended; }, lengthMs + kPlaySlackMs) || !played) {
            sink->stop();
            std::fprintf(stderr, "navi-demo: the sound output failed on %s; playing stops\n", wave.c_str());
            return;
        }
    }
}

int runDemoDrive(const Arguments &a, const std::string &dataDir)
{
    dr::DriveOptions o;
    o.data = dataDir;
    o.fromX = a.fromX;
    o.fromY = a.fromY;
    o.toX = a.toX;
    o.toY = a.toY;
    o.speed = a.speed;
    const std::string &out = a.out;
    const std::string outError = prepareOutput(out);
    if (!outError.empty()) {
        std::fprintf(stderr, "navi-demo: %s\n", outError.c_str());
        return dr::kFailed;
    }
    o.framesDir = out;
    o.frameCount = kDemoFrames;
    o.junctionFrames = true;
    o.speakDir = out;
    if (a.verbose) {
        o.onMessage = [](int32_t id, int32_t wParam, int32_t lParam) {
            printLine("message %d %d %d\n", id, wParam, lParam);
        };
    }

    std::vector<std::string> promptLines;
    bool printed = false;
    const auto print = [&](const std::string &line) {
        printed = true;
        if (line.rfind("prompt ", 0) == 0) promptLines.push_back(line);
        printLine("%s\n", line.c_str());
    };
    dr::DriveFigures figures;
    std::string error;
    int code = dr::run(o, print, &error, &figures);
    if (code != dr::kOk && !printed && o.backend == navi::framewriter::Backend::Gl &&
        error.find("EGL") != std::string::npos) {
        // No GL display here: the software backend draws the same map.
        std::fprintf(stderr, "navi-demo: %s; drawing with the software backend\n", error.c_str());
        o.backend = navi::framewriter::Backend::Soft;
        error.clear();
        code = dr::run(o, print, &error, &figures);
    }
    if (code != dr::kOk) {
        std::fflush(stdout);
        std::fprintf(stderr, "navi-demo: %s\n", error.empty() ? "the drive failed" : error.c_str());
        return code;
    }

    const char *audio = std::getenv(navi::platform::kAudioOutputEnv);
    if (audio != nullptr && std::string(audio).rfind("alsa", 0) == 0) {
        playAloud(out, promptLines);
    }

    int32_t frames = 0;
    int32_t waves = 0;
    countOutput(out, &frames, &waves);
    const auto lines = static_cast<int32_t>(promptLines.size());
    // Every prompt line is a wave file, a drop or a cut; a synthesis or a
    // playback that failed would leave a line without any.
    const int32_t unaccounted = lines - waves - figures.dropped - figures.cut;
    std::string note;
    if (unaccounted != 0) note = "; " + std::to_string(unaccounted) + " left no file";
    printLine("demo: %s holds %d frames (frame-*.png) and %d spoken prompts (*.wav); of %d prompt lines the player "
              "dropped %d and cut %d%s\n",
              out.c_str(), frames, waves, lines, figures.dropped, figures.cut, note.c_str());
    return dr::kOk;
}

// ---- The host loop -------------------------------------------------------------------

int runHostLoop(const Arguments &a, std::string dataDir)
{
    const long seconds = a.seconds;
    const std::string &gpxFile = a.gpxFile;
    const std::vector<navi::platform::SimPoint> &drive = a.drive;
    const double speedKmh = a.speedKmh;
    navi::platform::setDataFolder(dataDir);
    if (dataDir.back() != '/') {
        dataDir += '/';
    }

    GCHAR appPath[GMAX_PATH] = {};
    if (!toUtf16(dataDir, appPath, GMAX_PATH)) {
        std::fprintf(stderr, "navi-demo: data folder path is not valid UTF-8 or longer than %d units\n",
                     GMAX_PATH - 1);
        return 2;
    }

    navi::platform::RunLoop &loop = navi::platform::RunLoop::main();
    loop.bindToCurrentThread();
    navi::gpi::setTimerTrace([](int32_t id, uint32_t nowMs) {
        printLine("timer %d %u\n", id, nowMs);
    });

    printLine("data %s\n", dataDir.c_str());
    VMBL_SetAppPath(appPath, GMAX_PATH);
    // The resource check loads the configuration of the folder, which the
    // start-up then finds loaded.
    int32_t resourcesOk = 0;
    const int32_t resources = VMBL_CheckResource(appPath, &resourcesOk);
    printLine("resources %d %d\n", resources, resourcesOk);
    const int32_t started = VMBL_Startup(0);
    printLine("startup %d\n", started);
    if (started != 0) {
        return 1;
    }
    GPI_SetMessageCB(onEngineMessage);
    // The map draws into the GL context current on this thread, as the
    // phone's surface would give it: an off-screen one of the screen's size
    // here. Without one the view cannot start, and the demo says why.
    navi::platform::gl::HeadlessContext gl;
    // The screen rectangle's right and bottom are its last column and row.
    tagGRECT screen = {};
    if (VMBL_GetParam(G_HRECT_SCREEN, &screen) != 0 || screen.right <= screen.left || screen.bottom <= screen.top) {
        screen = {0, 0, 799, 479};
    }
    if (gl.create(screen.right - screen.left + 1, screen.bottom - screen.top + 1)) {
        GGles_SetProcAddressLoader(&navi::platform::gl::procAddress);
        printLine("gl %dx%d\n", gl.width(), gl.height());
    } else {
        printLine("gl none: %s\n", gl.error().c_str());
    }
    printLine("view %d\n", VMBL_CreateView());

    // The position source, when one was asked for.
    std::unique_ptr<navi::platform::PositionSource> source;
    if (!gpxFile.empty()) {
        auto gpx = std::make_unique<navi::platform::GpxSource>(loop);
        if (gpx->loadFile(gpxFile) != navi::platform::SourceResult::Ok) {
            std::fprintf(stderr, "navi-demo: %s: %s\n", gpxFile.c_str(), gpx->lastError().c_str());
        } else {
            source = std::move(gpx);
        }
    } else if (!drive.empty()) {
        auto sim = std::make_unique<navi::platform::SimSource>(loop);
        navi::platform::SimDrive setUp;
        setUp.points = drive;
        setUp.speeds = {{0, speedKmh}};
        if (sim->setDrive(setUp) != navi::platform::SourceResult::Ok) {
            std::fprintf(stderr, "navi-demo: drive: %s\n", sim->lastError().c_str());
        } else {
            source = std::move(sim);
        }
    }
    std::unique_ptr<navi::platform::EngineLocationFeed> feed;
    navi::platform::RunLoop::TimerId gpsTimer = 0;
    if (source) {
        feed = std::make_unique<navi::platform::EngineLocationFeed>(loop, *source);
        feed->setSentListener([](const navi::platform::LocationFix *fix, int32_t records) {
            if (fix == nullptr) {
                printLine("fix lost\n");
            } else {
                printLine("fix %.6f %.6f %d\n", fix->latitude, fix->longitude, records);
            }
        });
        const navi::platform::SourceResult started = feed->start();
        printLine("source %d\n", static_cast<int>(started));
        gpsTimer = loop.addTimer(1000, true, [] { printGpsState(); });
    }

    loop.runFor(seconds * 1000);

    if (feed) {
        loop.cancelTimer(gpsTimer);
        feed->stop();
        feed.reset();
    }

    printLine("view-destroyed %d\n", VMBL_DestroyView());
    const int32_t cleaned = VMBL_Cleanup();
    printLine("cleanup %d\n", cleaned);
    return cleaned == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    const Arguments arguments = parseArguments(argc, argv);
    const std::string dataDir = resolveDataFolder(arguments.dataDir);
    return arguments.hostLoop ? runHostLoop(arguments, dataDir) : runDemoDrive(arguments, dataDir);
}
