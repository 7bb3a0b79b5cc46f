// What the command-line tools' suites share: running a command through the
// shell with its output caught in files, reading files whole, splitting
// text into lines, and a temporary folder.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace navi::commandtest {

namespace fs = std::filesystem;

// A command's exit status (-1 when it did not exit) and its two streams.
struct Output {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string ReadAll(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Single-quoted for the shell (the paths of the suites hold no quote).
inline std::string Quote(const std::string &s) { return "'" + s + "'"; }

// Runs a shell command line; its streams go through files in dir.
inline Output RunShell(const std::string &command, const fs::path &dir)
{
    const fs::path out = dir / "stdout.txt";
    const fs::path err = dir / "stderr.txt";
    const std::string cmd = command + " > " + Quote(out.string()) + " 2> " + Quote(err.string());
    const int raw = std::system(cmd.c_str());
    Output o;
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    o.out = ReadAll(out);
    o.err = ReadAll(err);
    return o;
}

// A fresh folder, removed at the end.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string &prefix)
    {
        std::string templ = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
        EXPECT_NE(mkdtemp(templ.data()), nullptr);
        path_ = templ;
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;
    const fs::path &path() const { return path_; }

private:
    fs::path path_;
};

}  // namespace navi::commandtest
