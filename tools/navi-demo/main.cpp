// navi-demo: a command-line host of the navigation engine.
//
//   navi-demo [--data DIR] [--seconds N]
//
// Sets the engine's application path to DIR, checks the resources there as a
// host does before the engine
// starts ("resources <result> <ok>"; a data set without fonts or pictures
// reports them missing and the demo goes on), starts the engine, registers
// its message callback, creates the map view and runs the main loop for N
// seconds (default 3), printing one line per engine message ("message <id>
// <wParam> <lParam>") and per engine timer tick ("timer <id> <ms>"); then
// destroys the view, cleans the engine up and exits 0 after a clean
// shut-down.
//
// Without --data the demo takes the data set the build wrote beside it
// (build/<preset>/navi-data), else the installation's data folder when that
// holds a data set; when neither does it says where it looked and exits 1.
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "Engine/GPI_CODE/gpi_host.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/api/vmbl.h"
#include "platform/host/host_env.h"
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
    std::fprintf(stderr, "usage: navi-demo [--data DIR] [--seconds N]\n");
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
    printLine("view %d\n", VMBL_CreateView());

    loop.runFor(seconds * 1000);

    printLine("view-destroyed %d\n", VMBL_DestroyView());
    const int32_t cleaned = VMBL_Cleanup();
    printLine("cleanup %d\n", cleaned);
    return cleaned == 0 ? 0 : 1;
}
