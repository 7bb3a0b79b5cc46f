// A small POI data set's shared files written by poibuild into a temporary
// folder, and the POI data library started over it. Names, codes and values
// here are the truth the tests compare the library's answers with.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Engine/poi/poil.h"
#include "Engine/poi/poil_state.h"
#include "tools/poibuild/poibuild_area.h"
#include "tools/poibuild/poibuild_shared.h"

namespace navi::test {

namespace pb = navi::poibuild;

// The writer's example data set (poibuild_shared.h).
inline pb::SharedSource sharedSource(uint8_t kind = 1) { return pb::exampleSharedSource(kind); }

inline std::u16string text(const GCHAR *s) { return std::u16string(reinterpret_cast<const char16_t *>(s)); }

// A temporary data root with the shared files; starts and stops the library.
class SharedData {
public:
    SharedData()
    {
        char tmpl[] = "/tmp/poilshared-XXXXXX";
        root_ = mkdtemp(tmpl);
        root_ += "/";
    }
    ~SharedData()
    {
        poil_Uninit();
        std::filesystem::remove_all(root_);
    }
    SharedData(const SharedData &) = delete;
    SharedData &operator=(const SharedData &) = delete;

    const std::string &root() const { return root_; }

    // Encodes and writes source; false (with a test failure) when the writer refuses.
    bool write(const pb::SharedSource &source)
    {
        std::string error;
        userDictionary_ = source.userDictionary;
        EXPECT_TRUE(pb::encodeShared(source, &files_, &error)) << error;
        if (!error.empty()) return false;
        EXPECT_TRUE(pb::writeShared(root_, files_, source.userDictionary, &error)) << error;
        // The whole-country set's per-area files (no city) open at start.
        if (error.empty() && source.kind == POIL_DATAKIND_COUNTRY) {
            pb::AreaSet none;
            none.version = source.version;
            EXPECT_TRUE(pb::writeArea(root_ + POILAREA_COUNTRY_DIR, none, &error)) << error;
        }
        return error.empty();
    }
    pb::SharedFiles &files() { return files_; }
    // Installs an area's data (per-area files without cities) under dir.
    bool install(const std::string &dir)
    {
        std::string error;
        EXPECT_TRUE(pb::writeArea(root_ + dir + "/", pb::AreaSet{}, &error)) << error;
        return error.empty();
    }

    // Replaces one shared file by bytes.
    void replace(const std::string &name, const pb::Bytes &bytes)
    {
        std::ofstream(pathOf(name), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void restore(const std::string &name) { replace(name, *pb::sharedFile(files_, name)); }
    std::string pathOf(const std::string &name) const
    {
        const std::string folder = name == POILSH_FILE_ACB_ENG ? POILSH_FOLDER_ENG
                                   : name == POILSH_FILE_ACB_CHN || name == POILSH_FILE_USERDIC ? POILSH_FOLDER_CHN
                                                                                                 : POILSH_FOLDER_POI;
        return root_ + POILSH_OVERALL "/" + folder + "/" + name;
    }

    tagPOILINITPARAM param(int32_t language = POIL_LANG_SIMPLIFIED) const
    {
        tagPOILINITPARAM p{};
        for (size_t i = 0; i < root_.size() && i + 1 < POIL_PATH_UNITS; ++i) p.szRootPath[i] = static_cast<GCHAR>(root_[i]);
        p.lLanguage = language;
        return p;
    }
    int32_t start(int32_t language = POIL_LANG_SIMPLIFIED)
    {
        const tagPOILINITPARAM p = param(language);
        return poil_Init(&p);
    }
    int32_t startLight()
    {
        const tagPOILINITPARAM p = param();
        return poil_InitBase(&p);
    }

private:
    std::string root_;
    pb::SharedFiles files_;
    bool userDictionary_ = true;
};

}  // namespace navi::test
