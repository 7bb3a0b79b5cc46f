// Fixture of the configuration tests: a fresh root folder per test, the
// default configuration set from the writer (changeable before it is
// written), loading through CFG_Startup, and readers of the working block.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/cfg_block.h"
#include "tests/fakes/fake_modules.h"
#include "tests/fakes/fake_recorder.h"
#include "tools/configwriter/configwriter.h"

namespace navi::test {

namespace cw = navi::configwriter;

// Working-block offsets the tests name (from the parameter table).
namespace at {
constexpr uint32_t kOrientation = 7668;
constexpr uint32_t kLanguage = 8000;
constexpr uint32_t kVolume = 10696;
constexpr uint32_t kVolumeOn = 10704;
constexpr uint32_t kMute = 10692;
constexpr uint32_t kTrafficPeriod = 9480;
constexpr uint32_t kTpegRadius1 = 9488;
constexpr uint32_t kViewMode = 7896;
constexpr uint32_t kValue0401 = 7900;
constexpr uint32_t kPitch = 7902;
constexpr uint32_t kScaleLevel = 7904;
constexpr uint32_t kMapRect = 7672;
constexpr uint32_t kPaletteMode = 8116;
constexpr uint32_t kSavedPaletteMode = 8128;
constexpr uint32_t kFontSize = 7976;
}  // namespace at

inline std::u16string U16(const std::string &ascii) { return std::u16string(ascii.begin(), ascii.end()); }

class ConfigFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        CFG_Cleanup();
        fake::reset();
        char pattern[] = "/tmp/navi-config-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        top_ = pattern;
        root_ = top_ + "/app/";
        ASSERT_TRUE(std::filesystem::create_directories(root_));
        set_ = cw::defaultConfig();
    }

    void TearDown() override
    {
        CFG_Cleanup();
        CFG_RegisterUserFileOP(nullptr);
        fake::reset();
        std::error_code ignored;
        std::filesystem::remove_all(top_, ignored);
    }

    // The root as the engine takes it.
    std::u16string root16() const { return U16(root_); }
    const GCHAR *rootUnits()
    {
        rootBuf_ = root16();
        return reinterpret_cast<const GCHAR *>(rootBuf_.c_str());
    }

    // Writes the set (Gconfig.dat, GLanguages.dat and the default folders).
    void writeSet() { ASSERT_TRUE(cw::writeConfigSet(root_, set_)); }
    void writeFile(const std::string &relative, const cw::Bytes &bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(root_ + relative).parent_path());
        ASSERT_TRUE(cw::writeFile(root_ + relative, bytes));
    }
    void writeIni(const std::vector<std::pair<std::string, std::string>> &lines)
    {
        ASSERT_TRUE(cw::writeFile(root_ + "Gconfig.ini", cw::encodeIni(lines)));
    }
    // The user file for the set as written, holding values' user fields.
    void writeUser(const cw::Block &values) { writeFile("Config/GconfigUser.dat", cw::encodeUserFile(set_, values)); }
    cw::Bytes readFile(const std::string &relative) const
    {
        std::ifstream in(root_ + relative, std::ios::binary);
        return cw::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool exists(const std::string &relative) const { return std::filesystem::exists(root_ + relative); }

    // Writes the set and starts the configuration; true when it loaded.
    bool load()
    {
        writeSet();
        EXPECT_EQ(CFG_Startup(rootUnits()), 0);
        return loaded();
    }
    // Starts on whatever the folder holds.
    bool start()
    {
        EXPECT_EQ(CFG_Startup(rootUnits()), 0);
        return loaded();
    }
    bool loaded() const { return g_stCFGConfig.bLoaded == 1; }
    // Unloads (which saves a user file) and forgets that file, so that the
    // next start reads the configuration files alone.
    void restart()
    {
        CFG_Cleanup();
        std::filesystem::remove(root_ + "Config/GconfigUser.dat");
        fake::reset();
    }

    static int32_t work32(uint32_t offset) { return cfg::ReadI32(g_stCFGConfig.aucWorking, offset); }
    static int16_t work16(uint32_t offset) { return cfg::ReadI16(g_stCFGConfig.aucWorking, offset); }
    static std::string workText(uint32_t offset)
    {
        const char *p = reinterpret_cast<const char *>(g_stCFGConfig.aucWorking + offset);
        return std::string(p, strnlen(p, 260));
    }
    static std::string text(const GCHAR *units) { return fake::arg(units); }

    std::string top_;
    std::string root_;
    std::u16string rootBuf_;
    cw::ConfigSet set_;
};

}  // namespace navi::test
