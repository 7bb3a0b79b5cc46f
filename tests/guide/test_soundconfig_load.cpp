// Loading the sound configuration from the resource directory: bit 0 of the
// prompt kinds chooses the frequent-prompt file over the simple one, the
// choice is recorded in the loaded configuration, and a directory without
// the file (or a path too long to build) leaves an empty configuration.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "Engine/guide/kernel/guide_types.h"
#include "Engine/guide/kernel/rsx_config.h"
#include "tools/soundcfg/soundcfg_write.h"

namespace {

namespace sc = navi::soundcfg;

void writeFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
}

class SoundConfigLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        char dir[] = "/tmp/soundcfg-load-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = std::string(dir) + "/";
        // The two files differ in their action count: 1 simple, 2 frequent.
        sc::Config simple;
        simple.actions = {{2, 7, {"左转", "left"}}};
        sc::Config frequent = simple;
        frequent.frequent = true;
        frequent.actions.push_back({2, 8, {"右转", "right"}});
        writeFile(dir_ + RSX_FILE_SIMPLE, sc::write(simple));
        writeFile(dir_ + RSX_FILE_FREQUENT, sc::write(frequent));
        saved_ = g_pstGuideParam;
        g_pstGuideParam = &param_;
    }
    void TearDown() override
    {
        RouteSouEx_FreeSoundCfig();
        g_pstGuideParam = saved_;
        std::remove((dir_ + RSX_FILE_SIMPLE).c_str());
        std::remove((dir_ + RSX_FILE_FREQUENT).c_str());
        rmdir(dir_.c_str());
    }
    std::string dir_;
    tagVMGUIDEPARAM param_{};
    tagVMGUIDEPARAM *saved_ = nullptr;
};

TEST_F(SoundConfigLoad, PromptKindBitChoosesTheFile)
{
    struct Case { uint8_t kinds; int32_t frequent; uint16_t actions; };
    const Case cases[] = {{62, 0, 1}, {63, 1, 2}, {1, 1, 2}, {0, 0, 1}};
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "prompt kinds " << int(k.kinds));
        param_.ucPromptKinds = k.kinds;
        ASSERT_EQ(RouteSouEx_ReadSoundCfig(dir_.c_str()), 1);
        ASSERT_NE(g_pstGuideSouConfig, nullptr);
        EXPECT_EQ(g_pstGuideSouConfig->ucFrequent, k.frequent);
        EXPECT_EQ(g_pstGuideSouConfig->usActionCount, k.actions);
        EXPECT_EQ(RouteSouEx_GetTurnImgID(1), k.frequent != 0 ? 8 : 0);
    }
}

TEST_F(SoundConfigLoad, NoFileLeavesAnEmptyConfiguration)
{
    param_.ucPromptKinds = 63;
    std::remove((dir_ + RSX_FILE_FREQUENT).c_str());
    EXPECT_EQ(RouteSouEx_ReadSoundCfig(dir_.c_str()), 0);
    ASSERT_NE(g_pstGuideSouConfig, nullptr);
    EXPECT_EQ(g_pstGuideSouConfig->ucFrequent, 1);
    EXPECT_EQ(g_pstGuideSouConfig->usActionCount, 0);
    // The simple file is still there but was not asked for; without the
    // separator the name runs into the directory's.
    param_.ucPromptKinds = 62;
    std::string noSeparator = dir_.substr(0, dir_.size() - 1);
    EXPECT_EQ(RouteSouEx_ReadSoundCfig(noSeparator.c_str()), 0);
    EXPECT_EQ(RouteSouEx_ReadSoundCfig(dir_.c_str()), 1);
    // A resource path longer than the kernel keeps is not cut to another file.
    const std::string longDir = dir_ + std::string(GUIDE_RES_PATH_BYTES + 40, 'x') + "/";
    EXPECT_EQ(RouteSouEx_ReadSoundCfig(longDir.c_str()), 0);
    EXPECT_EQ(g_pstGuideSouConfig->usActionCount, 0);
    EXPECT_EQ(RouteSouEx_ReadSoundCfig(nullptr), 0);
    ASSERT_NE(g_pstGuideSouConfig, nullptr);
    // Without the kernel's parameters the simple file is read.
    g_pstGuideParam = nullptr;
    EXPECT_EQ(RouteSouEx_ReadSoundCfig(dir_.c_str()), 1);
    EXPECT_EQ(g_pstGuideSouConfig->ucFrequent, 0);
}

}  // namespace
