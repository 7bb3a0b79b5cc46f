/*
 * What the POI benchmarks share: the data set they run on (the optimised
 * tree's navi-data, or NAVI_BENCH_DATA_SET), the national set repeated 45
 * times (poibuild --scale 45, 700,000 names) laid over it as a data set of
 * its own, percentiles, and a figure worked out in a child process (the
 * engine is one per process). A bench that includes this defines
 * NAVI_DATA_SET, NAVI_SOURCE_DIR and POIBUILD_EXE.
 */
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

namespace navi::bench::poisets {

namespace fs = std::filesystem;

// Times the national set is repeated for the 700,000-name set.
constexpr int kScale = 45;

inline std::string dataSet()
{
    const char *env = std::getenv("NAVI_BENCH_DATA_SET");
    return env != nullptr && *env != '\0' ? env : NAVI_DATA_SET;
}

// The national set repeated kScale times, as a data set: poibuild writes the
// POI data into a folder of its own, and the data set is the build tree's
// with that POI data in place of its own (every other file a link).
inline void link(const fs::path &base, const fs::path &over, const fs::path &out)
{
    fs::create_directories(out);
    std::vector<fs::path> names;
    for (const auto &e : fs::directory_iterator(base)) names.push_back(e.path().filename());
    if (fs::is_directory(over))
        for (const auto &e : fs::directory_iterator(over))
            if (!fs::exists(base / e.path().filename())) names.push_back(e.path().filename());
    for (const fs::path &n : names) {
        const bool inBase = fs::exists(base / n);
        const bool inOver = fs::exists(over / n);
        if (inBase && inOver && fs::is_directory(base / n) && fs::is_directory(over / n)) {
            link(base / n, over / n, out / n);
        } else {
            fs::create_symlink(fs::absolute(inOver ? over / n : base / n), out / n);
        }
    }
}

inline bool scaledSet(const std::string &set, const fs::path &dir, std::string *why)
{
    const fs::path poi = dir / "poi";
    const std::string src = NAVI_SOURCE_DIR;
    const std::string command = std::string("'") + POIBUILD_EXE + "' --out '" + poi.string() + "' --admin '" + src +
                                "/data/admin/china-admin-pca-code.json' --city 370200 --roads '" + src +
                                "/data/osm/gothenburg-west-roads.geojson.gz' --geonames '" + src +
                                "/data/poi/geonames-cn.tsv.gz' --categories '" + src +
                                "/data/poi/categories.csv' --scale " + std::to_string(kScale) + " > /dev/null";
    if (std::system(command.c_str()) != 0) {
        *why = "poibuild failed: " + command;
        return false;
    }
    link(set, poi, dir / "set");
    return true;
}

inline double percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t at = std::min(v.size() - 1, static_cast<size_t>(p / 100.0 * static_cast<double>(v.size())));
    return v[at];
}

// Runs figure in a child process and returns what it returns; fallback when
// the child fails before handing it back.
template <typename F, typename R = std::invoke_result_t<F>>
R inChild(F figure, R fallback)
{
    static_assert(std::is_trivially_copyable_v<R>);
    int fds[2];
    if (pipe(fds) != 0) return fallback;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const R v = figure();
        const ssize_t written = write(fds[1], &v, sizeof v);
        _exit(written == static_cast<ssize_t>(sizeof v) ? 0 : 1);
    }
    close(fds[1]);
    R v = fallback;
    if (pid < 0 || read(fds[0], &v, sizeof v) != static_cast<ssize_t>(sizeof v)) v = fallback;
    close(fds[0]);
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    return v;
}

// A figure of one double: -1 when the child fails.
template <typename F>
double inChild(F figure)
{
    return inChild(figure, -1.0);
}

// The scaled data set, made once for the run.
struct Scaled {
    fs::path dir;
    std::string set;
    std::string why;
    Scaled()
    {
        char templ[] = "/tmp/bench-poi-scaled-XXXXXX";
        if (mkdtemp(templ) == nullptr) {
            why = "no temporary folder";
            return;
        }
        dir = templ;
        if (scaledSet(dataSet(), dir, &why)) set = (dir / "set").string();
    }
    ~Scaled()
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

inline Scaled &scaled()
{
    static Scaled s;
    return s;
}

}  // namespace navi::bench::poisets
