// A map database written by the writer into a temporary folder, the layer
// opened on it, and helpers to build hostile variants of its files.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Engine/data/dbl.h"
#include "Engine/data/dbl_io.h"
#include "Engine/data/dblpub.h"
#include "Engine/frame/base/gstring.h"
#include "tests/fakes/fake_recorder.h"
#include "tools/mapdb/mapdb_scene.h"

namespace navi::test {

// Widens byte by byte without decoding UTF-8, so it suits ASCII strings only.
inline std::u16string u16(const std::string &s) { return std::u16string(s.begin(), s.end()); }
// The pointer borrows from s and is valid only while that string lives unchanged.
inline const GCHAR *g(const std::u16string &s) { return reinterpret_cast<const GCHAR *>(s.c_str()); }
// Keeps the low byte of each unit, which reverses u16() for ASCII; null gives an empty string.
inline std::string utf8(const GCHAR *s)
{
    std::string out;
    for (; s && *s; ++s) out.push_back(static_cast<char>(*s));
    return out;
}

class DbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        navi::fake::reset();
        std::string pattern = (std::filesystem::temp_directory_path() / "mapdbXXXXXX").string();
        // mkdtemp writes the real folder name over the six X characters, so it needs this writable
        // buffer.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // path() joins by plain concatenation and relies on this trailing slash.
        dir_ = pattern + "/";
        root_ = u16(dir_);
        scene_ = mapdb::sampleScene();
    }
    void TearDown() override
    {
        dbl_Uninit(0);
        dblpub_Uninit();
        std::error_code ec;
        // The error_code overload reports a failed removal without throwing, so a leftover folder
        // does not fail the test.
        std::filesystem::remove_all(dir_, ec);
        navi::fake::reset();
    }
    // Writes the scene; true on success.
    bool write()
    {
        // A static local, so the JSON is loaded once per process and shared by later calls.
        static const mapdb::AdminNames names = [] {
            mapdb::AdminNames n;
            mapdb::loadAdminNames(NAVI_SOURCE_DIR "/data/admin/china-admin-pca-code.json", n);
            return n;
        }();
        mapdb::WriteOptions options;
        options.names = &names;
        std::string error;
        const bool ok = mapdb::writeScene(scene_, dir_, options, &error);
        // ASSERT_TRUE returns without a value and would not compile in a function returning bool.
        EXPECT_TRUE(ok) << error;
        return ok;
    }
    // Writes the scene and opens the description layer on it.
    void open()
    {
        ASSERT_TRUE(write());
        ASSERT_EQ(dblpub_Init(root()), 0);
    }
    const GCHAR *root() const { return g(root_); }
    std::string path(const std::string &relative) const { return dir_ + relative; }
    void put(const std::string &relative, const mapdb::Bytes &bytes) const
    {
        ASSERT_TRUE(mapdb::writeFile(path(relative), bytes.data));
    }
    void truncate(const std::string &relative, size_t size) const
    {
        std::filesystem::resize_file(path(relative), size);
    }
    void patch32(const std::string &relative, uint32_t offset, uint32_t value) const
    {
        mapdb::Bytes b;
        ASSERT_TRUE(mapdb::readFile(path(relative), b.data));
        // All four bytes must lie inside the file: with 8 bytes, offset 4 is the last one
        // accepted.
        ASSERT_LE(offset + 4, b.size());
        b.patch32(offset, value);
        put(relative, b);
    }

    std::string dir_;
    std::u16string root_;
    mapdb::Scene scene_;
};

}  // namespace navi::test
