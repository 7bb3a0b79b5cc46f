// navi-demo: a command-line host of the navigation engine.
//
//   navi-demo [--data DIR] [--seconds N] [--gpx FILE | --drive LON,LAT,LON,LAT[,...] [--speed KMH]]
//
// Sets the engine's application path to DIR, checks the resources there as a
// host does before the engine
// starts ("resources <result> <ok>"; a data set without fonts or pictures
// reports them missing and the demo goes on), starts the engine, registers
// its message callback, opens an off-screen GL surface of the screen's size
// for the map ("gl <w>x<h>", or "gl none: <why>"), creates the map view
// ("view <result>") and runs the main loop for N
// seconds (default 3), printing one line per engine message ("message <id>
// <wParam> <lParam>") and per engine timer tick ("timer <id> <ms>"); then
// destroys the view, cleans the engine up and exits 0 after a clean
// shut-down.
//
// With --gpx or --drive the demo is also the engine's position source, as
// the phone's location service is for the app: it plays a GPX track at its
// recorded pace, or drives a line through the given points (degrees) at
// KMH (default 50) with a fix a second, and hands every fix to the engine
// through the host adapter ("fix <lat> <lon> <records>", "fix lost" after
// 20 s without one). Once a second it prints what the engine made of them
// ("gps <valid> <satellites> <speed km/h> <course> <hh:mm:ss>").
//
// Without --data the demo takes the data set the build wrote beside it
// (build/<preset>/navi-data), else the installation's data folder when that
// holds a data set; when neither does it says where it looked and exits 1.
#include <unistd.h>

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
#include "platform/gl/gl_context.h"
#include "platform/host/host_env.h"
#include "platform/location/engine_feed.h"
#include "platform/location/gpx_source.h"
#include "platform/location/sim_source.h"
#include "platform/runloop/runloop.h"

namespace {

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

void usage()
{
    std::fprintf(stderr,
                 "usage: navi-demo [--data DIR] [--seconds N] [--gpx FILE | --drive LON,LAT,LON,LAT[,...] "
                 "[--speed KMH]]\n");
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

}  // namespace

int main(int argc, char **argv)
{
    std::string dataDir;
    long seconds = 3;
    std::string gpxFile;
    std::vector<navi::platform::SimPoint> drive;
    double speedKmh = 50.0;
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        if (opt == "--data" && i + 1 < argc) {
            dataDir = argv[++i];
        } else if (opt == "--seconds" && i + 1 < argc) {
            char *end = nullptr;
            errno = 0;
            seconds = std::strtol(argv[++i], &end, 10);
            if (errno != 0 || !end || *end != '\0' || seconds < 0) {
                usage();
                return 2;
            }
        } else if (opt == "--gpx" && i + 1 < argc && drive.empty()) {
            gpxFile = argv[++i];
        } else if (opt == "--drive" && i + 1 < argc && gpxFile.empty()) {
            if (!parseDrive(argv[++i], &drive)) {
                std::fprintf(stderr, "navi-demo: --drive takes LON,LAT,LON,LAT[,...] in degrees\n");
                return 2;
            }
        } else if (opt == "--speed" && i + 1 < argc) {
            if (!parseNumber(argv[++i], &speedKmh) || speedKmh <= 0.0) {
                usage();
                return 2;
            }
        } else {
            usage();
            return 2;
        }
    }
    if (dataDir.empty()) {
        const std::string built = builtDataFolder();
        const std::string installed = navi::platform::dataFolder();
        if (holdsDataSet(built)) {
            dataDir = built;
        } else if (holdsDataSet(installed)) {
            dataDir = installed;
        } else {
            std::fprintf(stderr, "navi-demo: no data set in %s or %s; pass one with --data DIR\n",
                         built.empty() ? "(the build's navi-data)" : built.c_str(), installed.c_str());
            return 1;
        }
    }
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
