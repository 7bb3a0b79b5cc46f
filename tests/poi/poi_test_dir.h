// A test's own folder under the system's temporary folder, named after the
// test, emptied when made and removed with the object; and a text file
// written into it.
#ifndef NAVI_TESTS_POI_POI_TEST_DIR_H
#define NAVI_TESTS_POI_POI_TEST_DIR_H

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace navi::test {

class PoiTestDir {
public:
    explicit PoiTestDir(const std::string &prefix)
    {
        path_ = std::filesystem::temp_directory_path() /
                (prefix + "_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~PoiTestDir() { std::filesystem::remove_all(path_); }
    PoiTestDir(const PoiTestDir &) = delete;
    PoiTestDir &operator=(const PoiTestDir &) = delete;
    std::filesystem::path operator/(const std::string &name) const { return path_ / name; }
    std::filesystem::path path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void writeText(const std::filesystem::path &p, const std::string &text)
{
    std::ofstream out(p, std::ios::binary);
    out << text;
}

}  // namespace navi::test

#endif
