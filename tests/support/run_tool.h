// Runs a command-line tool as a process, as a user would from a shell: its
// standard output, its standard error (through stderr.txt in a folder of the
// caller's) and its exit status (-1 when it did not exit normally).
// Arguments are single-quoted and must not hold a quote.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace navi::testsupport {

struct ToolOutcome {
    int exit = -1;
    std::string out;
    std::string err;
};

inline ToolOutcome RunTool(const std::string &exe, const std::vector<std::string> &args,
                           const std::filesystem::path &dir)
{
    std::string command = exe;
    for (const std::string &a : args) command += " '" + a + "'";
    const std::filesystem::path err = dir / "stderr.txt";
    command += " 2>" + err.string();
    ToolOutcome r;
    FILE *p = popen(command.c_str(), "r");
    if (p == nullptr) return r;
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, p) != nullptr) r.out += buffer;
    const int status = pclose(p);
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(err);
    std::stringstream s;
    s << in.rdbuf();
    r.err = s.str();
    return r;
}

}  // namespace navi::testsupport
