// The city builder on the sample city: the citybuild command run as its own
// process on the real road network (data/osm/), timed from start to exit,
// with the peak resident memory the kernel reports for it. There is no peer
// program to compare with: the figures are printed to watch them.
//   BM_citybuild/ours   seconds per build; counter peak_MiB
// After the run one line goes to standard error:
//   citybuild: ours <seconds> s, peak <MiB> MiB
// (medians over the repetitions).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char **environ;

namespace {

std::vector<double> g_seconds;
std::vector<double> g_peakMiB;

// Runs citybuild once into a fresh folder; false when it fails.
bool runOnce(double &seconds, double &peakMiB)
{
    char pattern[] = "/tmp/navi-bench-citybuild-XXXXXX";
    if (!mkdtemp(pattern)) return false;
    const std::string out = std::string(pattern) + "/city";
    std::string exe = CITYBUILD_EXE;
    std::string source = NAVI_SOURCE_DIR "/data/osm/gothenburg-west-roads.geojson.gz";
    std::string adcode = "370200";
    std::string geo = "--geojson", code = "--adcode", dir = "--out";
    std::string outArg = out;
    char *argv[] = {exe.data(), geo.data(), source.data(), code.data(), adcode.data(), dir.data(), outArg.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    bool ok = spawned == 0;
    if (ok) {
        int status = 0;
        struct rusage usage {};
        ok = wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
    }
    std::error_code ec;
    std::filesystem::remove_all(pattern, ec);
    return ok;
}

void BM_citybuild(benchmark::State &state)
{
    for (auto _ : state) {
        double seconds = 0, peak = 0;
        if (!runOnce(seconds, peak)) {
            state.SkipWithError("citybuild failed");
            return;
        }
        state.SetIterationTime(seconds);
        state.counters["peak_MiB"] = peak;
        g_seconds.push_back(seconds);
        g_peakMiB.push_back(peak);
    }
}

double median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

BENCHMARK(BM_citybuild)->Name("BM_citybuild/ours")->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!g_seconds.empty()) {
        std::fprintf(stderr, "citybuild: ours %.2f s, peak %.0f MiB\n", median(g_seconds), median(g_peakMiB));
    }
    return 0;
}
