// Start-up of the command-line tools on the sample city, each run as its own
// process from start to exit (wall time, the median of 10 runs per figure),
// against the peer's own command where one exists:
//   BM_startup navi-render soft/ours   a 16 x 16 frame on the software backend
//   BM_startup navi-render gl/ours     the same frame through OpenGL ES (EGL)
//   BM_startup navi-route/ours         a short route (some 800 m) across the city,
//   BM_startup navi-route/routino-router   the same two points on routino's
//                                      database of the same roads
//   BM_startup navi-say/ours           one Chinese character into a wave file,
//   BM_startup navi-say/espeak-ng      the same character in espeak-ng's
//                                      Mandarin voice into a wave file
// and the engine's own start to ready, measured inside a fresh process of
// this program (--engine-start): VMBL_Startup to VMBL_CreateView returned,
// software backend, 16 x 16 frame:
//   BM_engine start to ready/ours
// Every figure is a time in milliseconds (user counter "ms", lower is
// better); the counter "cpu_ms" gives the median processor time of the same
// runs (user and system), which a loaded machine inflates less than wall time.
// The target is under 100 ms per command and under 50 ms to ready.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "tools/framewriter/framewriter.h"

extern char **environ;

namespace {

namespace fw = navi::framewriter;

constexpr int kRuns = 10;
// The frame the render lines draw: the centre of the sample city.
constexpr const char *kCenter = "11.9660,57.7050";
constexpr const char *kLevel = "11";
constexpr const char *kSize = "16x16";
constexpr int32_t kSide = 16;
constexpr int32_t kCarX = 11966000;
constexpr int32_t kCarY = 57705000;
// A short route inside the city (about 800 m by road).
constexpr const char *kFrom = "11.9605,57.6810";
constexpr const char *kTo = "11.9650,57.6850";
// One character: "ahead".
constexpr const char *kCharacter = "\xe5\x89\x8d";
constexpr const char *kPeerVoice = "cmn";

struct Run {
    bool ok = false;
    double ms = 0;
    double cpuMs = 0;
};

double TimevalMs(const timeval &t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; }

// Runs argv as a process, output to /dev/null (or stdout to outFile), and
// times it from spawn to exit.
Run Spawn(std::vector<std::string> args, const std::string &outFile = "/dev/null")
{
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Run run;
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    int status = 0;
    struct rusage usage {};
    const bool waited = wait4(pid, &status, 0, &usage) == pid;
    run.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    run.cpuMs = TimevalMs(usage.ru_utime) + TimevalMs(usage.ru_stime);
    run.ok = waited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

std::string Scratch()
{
    static const std::string dir = [] {
        char pattern[] = "/tmp/navi-bench-startup-XXXXXX";
        return mkdtemp(pattern) != nullptr ? std::string(pattern) : std::string("/tmp");
    }();
    return dir;
}

// The median wall and processor time of kRuns runs (one warm-up run first,
// so that every file is in the page cache); an error when a run fails.
void Measure(benchmark::State &state, const std::vector<std::string> &args)
{
    for (auto _ : state) {
        if (!Spawn(args).ok) {
            state.SkipWithError(("the command failed: " + args.front()).c_str());
            return;
        }
        std::vector<double> wall;
        std::vector<double> cpu;
        for (int i = 0; i < kRuns; ++i) {
            const Run run = Spawn(args);
            if (!run.ok) {
                state.SkipWithError(("the command failed: " + args.front()).c_str());
                return;
            }
            wall.push_back(run.ms);
            cpu.push_back(run.cpuMs);
        }
        state.counters["ms"] = navi::bench::Median(wall);
        state.counters["cpu_ms"] = navi::bench::Median(cpu);
    }
}

std::vector<std::string> Render(const char *backend)
{
    return {NAVI_RENDER_EXE, "--data", NAVI_DATA_SET, "--center", kCenter, "--scale-level", kLevel, "--size",
            kSize, "--backend", backend, "--out", Scratch() + "/frame-" + backend + ".png"};
}

void BM_RenderSoft(benchmark::State &state) { Measure(state, Render("soft")); }
void BM_RenderGl(benchmark::State &state) { Measure(state, Render("gl")); }

void BM_RouteOurs(benchmark::State &state)
{
    Measure(state, {NAVI_ROUTE_EXE, "--data", NAVI_DATA_SET, "--from", kFrom, "--to", kTo});
}

void BM_RoutePeer(benchmark::State &state)
{
    const std::string from(kFrom);
    const std::string to(kTo);
    const size_t a = from.find(',');
    const size_t b = to.find(',');
    Measure(state, {"routino-router", std::string("--dir=") + ROUTINO_DB_DIR, std::string("--prefix=") + ROUTINO_DB_PREFIX,
                    std::string("--profiles=") + ROUTINO_PROFILES, std::string("--translations=") + ROUTINO_TRANSLATIONS,
                    "--transport=motorcar", "--quickest", "--output-none", "--lon1=" + from.substr(0, a),
                    "--lat1=" + from.substr(a + 1), "--lon2=" + to.substr(0, b), "--lat2=" + to.substr(b + 1)});
}

void BM_SayOurs(benchmark::State &state)
{
    Measure(state, {NAVI_SAY_EXE, "--data", NAVI_DATA_SET, "--text", kCharacter, "--out", Scratch() + "/say.wav"});
}

void BM_SayPeer(benchmark::State &state)
{
    Measure(state, {"espeak-ng", "-v", kPeerVoice, "-w", Scratch() + "/peer.wav", kCharacter});
}

// The child's side of the start-to-ready line: opens a session and prints
// the engine's start to ready in ms on stdout. Exit 1 when it does not open.
int EngineStartChild()
{
    fw::StartSettings start;
    start.width = kSide;
    start.height = kSide;
    start.backend = fw::Backend::Soft;
    start.carX = kCarX;
    start.carY = kCarY;
    fw::Session session;
    std::string error;
    if (!session.open(NAVI_DATA_SET, start, &error)) {
        std::fprintf(stderr, "bench_startup: %s\n", error.c_str());
        return 1;
    }
    std::printf("%.3f\n", session.startToReadyMs());
    session.close();
    return 0;
}

void BM_EngineStart(benchmark::State &state)
{
    const std::string out = Scratch() + "/ready.txt";
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    for (auto _ : state) {
        std::vector<double> ready;
        for (int i = 0; i <= kRuns; ++i) {
            if (!Spawn({self, "--engine-start"}, out).ok) {
                state.SkipWithError("the engine did not start");
                return;
            }
            FILE *f = std::fopen(out.c_str(), "r");
            double ms = -1;
            const bool read = f != nullptr && std::fscanf(f, "%lf", &ms) == 1;
            if (f != nullptr) std::fclose(f);
            if (!read) {
                state.SkipWithError("no start-to-ready figure");
                return;
            }
            if (i > 0) ready.push_back(ms);  // the first run warms the page cache
        }
        state.counters["ms"] = navi::bench::Median(ready);
    }
}

}  // namespace

BENCHMARK(BM_RenderSoft)->Name("BM_startup navi-render soft/ours")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderGl)->Name("BM_startup navi-render gl/ours")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RouteOurs)->Name("BM_startup navi-route/ours")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoutePeer)->Name("BM_startup navi-route/routino-router")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SayOurs)->Name("BM_startup navi-say/ours")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SayPeer)->Name("BM_startup navi-say/espeak-ng")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineStart)->Name("BM_engine start to ready/ours")->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--engine-start") == 0) {
        return EngineStartChild();
    }
    const int rc = navi::bench::RunComparisons(argc, argv, [] {});
    std::error_code ec;
    if (Scratch() != "/tmp") std::filesystem::remove_all(Scratch(), ec);
    return rc;
}
