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
#include "tools/poibuild/poibuild_shared.h"

namespace navi::test {

namespace pb = navi::poibuild;

// Three provinces: Beijing (special region: city 110100, two districts),
// Guangdong (Guangzhou with one district; Shenzhen with eight codes),
// Shanghai (special region: city 310100, one district).
inline pb::SharedSource sharedSource(uint8_t kind = 1)
{
    pb::SharedSource s;
    s.kind = kind;
    s.version = "25.1.0.3";
    s.languages = 2;
    s.maxima[0] = 10;  // POIs of a city
    s.maxima[1] = 2;   // meshes
    s.maxima[5] = 3;   // roads
    s.maxima[6] = 1;   // crossing points
    s.maxima[10] = 8;
    s.maxima[12] = 5;
    s.langMaxima = {{20, 0, 40, 16, 0, 0, 0, 0, 0, 0, 0, 0}, {24, 0, 60, 28, 36, 44, 0, 0, 0, 0, 0, 0}};
    s.secondMaxima[0] = 6;  // POIs of a mesh
    s.langExtra = {{0, 12, 0, 0, 0, 0}, {0, 16, 0, 0, 0, 0}};

    pb::SharedArea dongcheng{3, 1, {110101}, {"dc"}, 1, 3, 0, 5, 6, {"东城区", "Dongcheng"}, {}};
    pb::SharedArea xicheng{3, 1, {110102}, {"xc"}, 11, 13, 14, 15, 16, {"西城区", "Xicheng"}, {}};
    pb::SharedArea bjCity{2, 1, {110100}, {"bj"}, 21, 23, 24, 25, 26, {"北京市", "Beijing City"}, {dongcheng, xicheng}};
    pb::SharedArea beijing{1, 1, {110000}, {"beijing"}, 31, 33, 34, 35, 36, {"北京", "Beijing"}, {bjCity}};
    pb::SharedArea tianhe{3, 1, {440106}, {"th"}, 41, 43, 44, 45, 46, {"天河区", "Tianhe"}, {}};
    pb::SharedArea guangzhou{2, 1, {440100}, {"gz"}, 51, 53, 54, 55, 56, {"广州", "Guangzhou"}, {tianhe}};
    pb::SharedArea shenzhen{2, 1, {440300, 440301, 440302, 440303, 440304, 440305, 440306, 440307},
                            {"sz0", "sz1", "sz2", "sz3", "sz4", "sz5", "sz6", "sz7"},
                            61, 63, 64, 65, 66, {"深圳", "Shenzhen"}, {}};
    pb::SharedArea guangdong{1, 1, {440000}, {"gd"}, 71, 73, 74, 75, 76, {"广东", "Guangdong"}, {guangzhou, shenzhen}};
    pb::SharedArea huangpu{3, 1, {310101}, {"hp"}, 81, 83, 84, 85, 86, {"黄浦区", "Huangpu"}, {}};
    pb::SharedArea shCity{2, 1, {310100}, {"sh"}, 91, 93, 94, 95, 96, {"上海市", "Shanghai City"}, {huangpu}};
    pb::SharedArea shanghai{1, 0, {310000}, {"shanghai"}, 101, 103, 104, 105, 106, {"上海", "Shanghai"}, {shCity}};
    s.provinces = {beijing, guangdong, shanghai};

    pb::SharedCategory chinese{10100, {"中餐", "Chinese food"}, {}};
    pb::SharedCategory western{10200, {"西餐", "Western food"}, {}};
    pb::SharedCategory food{10000, {"餐饮", "Food"}, {chinese, western}};
    pb::SharedCategory shopping{20000, {"购物", "Shopping"}, {}};
    s.categories = {food, shopping};
    s.brands = {{{1, 2}, {"麦当劳", "McDonald's"}}, {{3, 4}, {"肯德基", "KFC"}}};
    s.categoryMap = {{10100, 1}, {10200, 2}};
    s.symbols = {"广", "东西"};
    s.synonyms = {{10100, {"中餐", "中国菜"}}};
    pb::Bytes block1 = {0x54, 0xAD, 0x01, 0x00, 1, 0, 0, 0, 0x94, 0x1B, 0x07, 0x00};
    pb::Bytes block3(POILSH_MESH_BLOCK_MAX);
    for (size_t i = 0; i < block3.size(); ++i) block3[i] = static_cast<uint8_t>(i * 7);
    s.meshBlocks = {block1, {}, block3};
    return s;
}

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
        return error.empty();
    }
    pb::SharedFiles &files() { return files_; }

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
