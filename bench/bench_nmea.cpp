// Receiver sentences parsed per second: the engine's NMEA input against
// gpsd's decoder, on the same 10-hour log of a 10 Hz receiver (GGA, GSA,
// three GSV and RMC per fix: 2,160,000 sentences, some 150 MB) written once
// by tools/nmeawriter into a temporary file.
//   BM_nmea parse/ours   the file read in 4,096-byte pieces, each handed to
//                        LOC_ParseGpsInfo (G_LOC_GPS_TYPE 0) as a host hands
//                        receiver reads over: assembly, checks, the fix and
//                        the satellite table of every epoch
//   BM_nmea parse/gpsd   gpsdecode (Debian gpsd-clients) reading the file on
//                        standard input, its output to /dev/null; besides
//                        decoding it writes a JSON report per fix and sky
//                        view, which our side does not. Its start-up is
//                        negligible on a file this long.
// Rates are sentences per second of wall time. Run by hand, the program
// prints one line on standard error:
//   nmea parse: ours <v> sentences/s, gpsd <v> sentences/s, ratio <x>
// (medians over the repetitions).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/location/loc_input.h"
#include "Engine/location/loc_nmea.h"
#include "bench/bench_main.h"
#include "tools/nmeawriter/nmea_writer.h"

extern char **environ;

namespace {

namespace nw = navi::tools;

constexpr int kHours = 10;
constexpr double kRateHz = 10.0;
constexpr int kSatellites = 12;  // three GSV sentences per fix
constexpr size_t kReadBytes = 4096;

struct Log {
    std::string path;
    int64_t sentences = 0;
    int64_t bytes = 0;
    std::string error;

    ~Log()
    {
        if (!path.empty()) std::remove(path.c_str());
    }
};

// The log, written hour by hour so that the trajectory never sits in memory
// whole; each hour carries on from where the last one ended.
Log &TheLog()
{
    static Log log = [] {
        Log l;
        char pattern[] = "/tmp/navi-bench-nmea-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd < 0) {
            l.error = "cannot create a temporary file";
            return l;
        }
        close(fd);
        l.path = pattern;
        std::FILE *out = std::fopen(l.path.c_str(), "wb");
        nw::NmeaDrive drive;
        drive.lat = 39.90;
        drive.lon = 116.40;
        drive.startMs = nw::nmeaEpochMs(2014, 1, 31, 12, 0, 0);
        drive.rateHz = kRateHz;
        drive.seconds = 3600;
        drive.satelliteCount = kSatellites;
        for (int h = 0; h < kHours && out != nullptr; ++h) {
            drive.seed = static_cast<uint32_t>(h + 1);
            const std::vector<nw::NmeaFix> fixes = nw::nmeaDriveFixes(drive);
            const std::string text = nw::nmeaLog(nw::NmeaTalker::GP, fixes);
            std::fwrite(text.data(), 1, text.size(), out);
            l.bytes += static_cast<int64_t>(text.size());
            for (const char c : text) l.sentences += c == '\n' ? 1 : 0;
            drive.lat = fixes.back().lat;
            drive.lon = fixes.back().lon;
            drive.startMs += 3600 * 1000;
        }
        if (out == nullptr || std::fclose(out) != 0) l.error = "cannot write the log";
        return l;
    }();
    return log;
}

std::vector<double> s_ours;
std::vector<double> s_gpsd;

void BM_Ours(benchmark::State &state)
{
    Log &log = TheLog();
    if (!log.error.empty()) {
        state.SkipWithError(log.error.c_str());
        return;
    }
    int32_t type = LOC_GPS_TYPE_NMEA;
    CFG_SetParam(G_LOC_GPS_TYPE, &type);
    std::vector<char> piece(kReadBytes);
    for (auto _ : state) {
        LOC_ResetInput();
        LOC_ResetNmeaInput();
        const auto t0 = std::chrono::steady_clock::now();
        std::FILE *in = std::fopen(log.path.c_str(), "rb");
        if (in == nullptr) {
            state.SkipWithError("cannot read the log");
            return;
        }
        tagGGPSINFOEX fix;
        size_t n = 0;
        while ((n = std::fread(piece.data(), 1, piece.size(), in)) > 0) {
            LOC_ParseGpsInfo(piece.data(), static_cast<int32_t>(n), 0, &fix);
        }
        std::fclose(in);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(seconds);
        s_ours.push_back(static_cast<double>(log.sentences) / seconds);
        // The last fix of the log, with its satellites, or the run is void.
        if (g_pstLocInput->stFix.ucStatus != 'A' || g_pstLocInput->stFix.ucSatellites != 8 ||
            g_pstLocInput->astSatellite[kSatellites - 1].lNumber != kSatellites) {
            state.SkipWithError("the log did not parse");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * log.sentences);
    state.SetLabel("sentences");
}

void BM_Gpsd(benchmark::State &state)
{
    Log &log = TheLog();
    if (!log.error.empty()) {
        state.SkipWithError(log.error.c_str());
        return;
    }
    std::string exe = "gpsdecode";
    char *argv[] = {exe.data(), nullptr};
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, log.path.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        const auto t0 = std::chrono::steady_clock::now();
        pid_t pid = 0;
        const int spawned = posix_spawnp(&pid, exe.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("gpsdecode does not run (Debian package gpsd-clients)");
            return;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(seconds);
        s_gpsd.push_back(static_cast<double>(log.sentences) / seconds);
    }
    state.SetItemsProcessed(state.iterations() * log.sentences);
    state.SetLabel("sentences");
}

BENCHMARK(BM_Ours)->Name("BM_nmea parse/ours")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gpsd)->Name("BM_nmea parse/gpsd")->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    return navi::bench::RunComparisons(argc, argv, [] {
        if (s_ours.empty() || s_gpsd.empty()) return;
        const double ours = navi::bench::Median(s_ours);
        const double gpsd = navi::bench::Median(s_gpsd);
        std::fprintf(stderr, "nmea parse: ours %.0f sentences/s, gpsd %.0f sentences/s, ratio %.2f\n", ours, gpsd,
                     gpsd > 0 ? ours / gpsd : 0.0);
    });
}
