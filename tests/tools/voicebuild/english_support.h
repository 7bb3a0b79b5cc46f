// Helpers of the English voice-builder suites (english_test.cpp,
// english_model2_test.cpp): the aligner of this build tree, the data set's
// manifest, the unit table, scratch folders, shell quoting and the back
// end's own test whether a voice holds a model.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "speech/engine/backend/sy_synth.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_res.h"
#include "tests/speech/engine/pack_fixture.h"
#include "tools/voicebuild/english.h"

namespace navi::voicebuild::englishtest {

namespace fs = std::filesystem;

#ifdef VOICEBUILD_ALIGN_EXE
inline constexpr const char *kAlignExe = VOICEBUILD_ALIGN_EXE;
#else
inline constexpr const char *kAlignExe = nullptr;
#endif

inline std::string manifestPath() { return std::string(NAVI_SPEECH_BUILD) + "/XiaoYan.manifest"; }

inline const EnglishPhones &table()
{
    static const EnglishPhones phones = [] {
        EnglishPhones p;
        std::string error;
        EXPECT_TRUE(readEnglishPhones(NAVI_VOICEBUILD_PHONES_EN, &p, &error)) << error;
        return p;
    }();
    return phones;
}

// Whether speaker 3's voice in the pack holds the model (the back end's own
// test).
inline bool voiceHolds(const std::vector<uint8_t> &pack, uint32_t model)
{
    navi::speechtest::MemoryPack file(pack);
    std::vector<uint64_t> heap(256 * 1024 / 8);
    syEnv *env = nullptr;
    syHeap_Open(&env, heap.data(), static_cast<uint32_t>(heap.size() * 8));
    syResPack p{};
    const syResPackDesc desc = file.desc();
    syRes_PackOpen(&p, &desc);
    syResPackList *list = syRes_OpenPackList(env, &p, 1);
    const bool has = voiceHasModel(env, list, model, 3) != 0;
    syRes_ClosePackList(env, list);
    syHeap_Close(env);
    return has;
}

struct TempDir {
    fs::path path;
    TempDir()
    {
        char pattern[] = "/tmp/voicebuild-english-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

inline std::string quote(const std::string &s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace navi::voicebuild::englishtest
