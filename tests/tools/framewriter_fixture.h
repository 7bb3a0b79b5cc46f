// Shared helpers of the frame writer and navi-render suites: a copy of the
// build's data set in a temporary folder, and a snapshot of a folder tree
// (names, kinds, sizes, times and contents) to show that nothing in it
// changed.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace framewriter_test {

namespace fs = std::filesystem;

// Everything observable of one entry of a tree.
struct Entry {
    char kind = '?';  // d folder, f file, l link
    uintmax_t size = 0;
    int64_t mtimeNs = 0;
    std::string content;  // files and link targets
    unsigned mode = 0;
    bool operator==(const Entry &) const = default;
};

inline std::map<std::string, Entry> Snapshot(const fs::path &root)
{
    std::map<std::string, Entry> out;
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(root)) {
        Entry entry;
        struct stat st {};
        lstat(e.path().c_str(), &st);
        entry.mode = st.st_mode;
        entry.mtimeNs = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
        if (e.is_symlink()) {
            entry.kind = 'l';
            entry.content = fs::read_symlink(e.path()).string();
        } else if (e.is_directory()) {
            entry.kind = 'd';
        } else {
            entry.kind = 'f';
            entry.size = e.file_size();
            std::ifstream in(e.path(), std::ios::binary);
            entry.content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        out[e.path().lexically_relative(root).string()] = entry;
    }
    return out;
}

// Sets or clears the write permission of every folder and file of a tree.
inline void SetWritable(const fs::path &root, bool writable)
{
    const auto flip = [writable](const fs::path &p) {
        const fs::perms w = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
        fs::permissions(p, writable ? fs::perms::owner_write : w,
                        writable ? fs::perm_options::add : fs::perm_options::remove);
    };
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(root)) {
        if (!e.is_symlink()) {
            flip(e.path());
        }
    }
    flip(root);
}

// A fresh temporary folder, removed (made writable first) at the end.
class TempFolder {
public:
    TempFolder()
    {
        std::string templ = (fs::temp_directory_path() / "framewriter-test-XXXXXX").string();
        EXPECT_NE(mkdtemp(templ.data()), nullptr);
        path_ = templ;
        // Readable and searchable by everyone: the read-only run drops to
        // another user.
        fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
    }
    ~TempFolder()
    {
        std::error_code ec;
        if (fs::exists(path_, ec)) {
            SetWritable(path_, true);
            fs::remove_all(path_, ec);
        }
    }
    const fs::path &path() const { return path_; }

private:
    fs::path path_;
};

// A copy of the build's data set (NAVI_DATA) under dir/set. A data set
// without the map theme gets a placeholder file, so that the checks of a
// complete set pass; the engine's start-up in these suites does not read it.
inline fs::path CopyDataSet(const fs::path &dir)
{
    const fs::path set = dir / "set";
    fs::copy(NAVI_DATA, set, fs::copy_options::recursive);
    if (!fs::exists(set / "PathorRes/theme_gl.dat")) {
        std::ofstream(set / "PathorRes/theme_gl.dat") << "placeholder theme\n";
    }
    return set;
}

}  // namespace framewriter_test
