// navi-drive's prompt lines on the sample city, for the suites that put the
// texts guidance really composes through the speech engine. The program is
// run on a few fixed routes of the data set (NAVI_DATA_SET) and every
// "prompt <t> <metres> <text>" line of its output is kept.
// Only usable where the suite is given NAVI_DRIVE_EXE (the program's path).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#ifdef NAVI_DRIVE_EXE
namespace navi::speechtest {

struct DriveRoute {
    const char *from;  // "lon,lat"
    const char *to;
};

// Routes through the sample city's centre, its ring and a crossing-rich part.
inline const std::vector<DriveRoute> &driveRoutes()
{
    static const std::vector<DriveRoute> routes = {
        {"11.9200,57.7000", "11.9600,57.7000"},
        {"11.9500,57.7000", "11.9650,57.7050"},
        {"11.8800,57.7400", "11.9000,57.7200"},
        {"11.9450,57.7080", "11.9700,57.6900"},
    };
    return routes;
}

// The texts of navi-drive's prompt lines on the route, in order.
inline std::vector<std::string> drivePromptTexts(const DriveRoute &route)
{
    const std::string command = std::string("'") + NAVI_DRIVE_EXE + "' --data '" + NAVI_DATA_SET + "' --from " +
                                route.from + " --to " + route.to + " --speed 90 2>/dev/null";
    std::vector<std::string> texts;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return texts;
    std::string line;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        line += buffer;
        if (line.empty() || line.back() != '\n')
            continue;
        line.pop_back();
        // prompt <t> <metres> <text>
        if (line.rfind("prompt ", 0) == 0) {
            size_t at = line.find(' ', 7);
            at = at == std::string::npos ? at : line.find(' ', at + 1);
            if (at != std::string::npos)
                texts.push_back(line.substr(at + 1));
        }
        line.clear();
    }
    EXPECT_EQ(pclose(pipe), 0) << command;
    return texts;
}

}  // namespace navi::speechtest
#endif
