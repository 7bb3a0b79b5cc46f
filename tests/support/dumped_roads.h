// The road pieces of a city as `mapdb-dump DIR --city CODE --roads` lists
// them, one per line: name, class, one-way flag, point count, metres, first
// and last point ("lon,lat"). Tests take expected road names from here, read
// by the dump tool rather than by the code under test.
#ifndef NAVI_TESTS_SUPPORT_DUMPED_ROADS_H
#define NAVI_TESTS_SUPPORT_DUMPED_ROADS_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace navi::testsupport {

struct DumpedRoad {
    std::string name;
    int32_t cls = 0;
    bool oneWay = false;
    int32_t points = 0;
    double metres = 0;
    int32_t ax = 0, ay = 0;   // first point, millionths of a degree
    int32_t bx = 0, by = 0;   // last point
};

inline std::vector<std::string> splitDumpRow(const std::string &s, char c)
{
    std::vector<std::string> out(1);
    for (const char ch : s) {
        if (ch == c) {
            out.emplace_back();
        } else {
            out.back() += ch;
        }
    }
    return out;
}

// Empty when the tool cannot be run or lists nothing.
inline std::vector<DumpedRoad> dumpedRoads(const std::string &exe, const std::string &dir, int32_t cityCode)
{
    std::vector<DumpedRoad> out;
    const std::string command = exe + " " + dir + " --city " + std::to_string(cityCode) + " --roads";
    FILE *p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    auto point = [](const std::string &s, int32_t *x, int32_t *y) {
        const std::vector<std::string> xy = splitDumpRow(s, ',');
        if (xy.size() != 2) return false;
        *x = static_cast<int32_t>(std::lround(std::stod(xy[0]) * 1e6));
        *y = static_cast<int32_t>(std::lround(std::stod(xy[1]) * 1e6));
        return true;
    };
    char row[4096];
    while (std::fgets(row, sizeof(row), p) != nullptr) {
        std::string s(row);
        if (!s.empty() && s.back() == '\n') s.pop_back();
        const std::vector<std::string> f = splitDumpRow(s, '\t');
        if (f.size() != 7) continue;
        DumpedRoad r;
        r.name = f[0];
        r.cls = std::stoi(f[1]);
        r.oneWay = f[2] == "1";
        r.points = std::stoi(f[3]);
        r.metres = std::stod(f[4]);
        if (!point(f[5], &r.ax, &r.ay) || !point(f[6], &r.bx, &r.by)) continue;
        out.push_back(r);
    }
    pclose(p);
    return out;
}

}  // namespace navi::testsupport

#endif  // NAVI_TESTS_SUPPORT_DUMPED_ROADS_H
