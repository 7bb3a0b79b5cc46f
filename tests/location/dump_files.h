// The GPS dumps as the positioning tests read them back: a fresh folder for
// the application path (the dumps go to its "gps" folder), and a dump file's
// bytes.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace navi::loctest {

// A fresh, empty folder "<temporary folder>/<prefix>_<pid>" (removed first
// when it is left over from an earlier run), and in *appPath the application
// path that names it as the engine wants it: UTF-16, with a trailing "/".
// The caller removes the folder when done.
inline std::filesystem::path freshDumpFolder(const std::string &prefix, std::u16string *appPath)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / (prefix + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string app = dir.string() + "/";
    appPath->assign(app.begin(), app.end());
    return dir;
}

// The bytes of a dump file as written; empty when it does not open.
inline std::string readDump(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace navi::loctest
