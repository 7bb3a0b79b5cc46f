// The engine's property names: GBK bytes equal to ICU's conversion of their
// UTF-8 text (the generator's escaping and line handling), and every name a
// different string (so that no toolchain may fold two names into one
// object, which would merge them for the broadcast's address comparison).
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <cstring>
#include <string>
#include <vector>

#include "speech/engine/data/sy_props.h"

namespace {

std::string gbk(const std::string &utf8)
{
    UErrorCode status = U_ZERO_ERROR;
    std::vector<char> out(utf8.size() * 2 + 4);
    const int32_t n = ucnv_convert("GBK", "UTF-8", out.data(), static_cast<int32_t>(out.size()), utf8.data(),
                                   static_cast<int32_t>(utf8.size()), &status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    return std::string(out.data(), static_cast<size_t>(n));
}

TEST(SyProps, NamesAreTheGbkBytesOfTheirText)
{
    struct Row {
        const char *name;
        const char *utf8;
    };
    const Row rows[] = {
        {syProp_Speed, "语速"},
        {syProp_TextMarkup, "TTS 文本标注"},
        {syProp_VoiceChangeEnglishSpeaker, "TTS Voice Change 英文发音人"},
        {syProp_DisableL3, "TTS 禁用 L3"},
        {syProp_ChineseOne, "TTS 汉语号码1读法"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.utf8);
        EXPECT_EQ(std::string(row.name), gbk(row.utf8));
    }
    // Two GBK bytes per Chinese character, the ASCII kept: "TTS " + 4 x 2.
    EXPECT_EQ(std::strlen(syProp_TextMarkup), 12u);
    EXPECT_EQ(std::memcmp(syProp_TextMarkup, "TTS ", 4), 0);
}

TEST(SyProps, EveryNameIsADifferentString)
{
    const char *const all[] = {
        syProp_Language, syProp_InternalLanguage, syProp_TextMarkup, syProp_TextRange, syProp_PromptTones,
        syProp_Pinyin, syProp_NameReading, syProp_NumberStrategy, syProp_ChineseOne, syProp_GivenProsody,
        syProp_EnglishZero, syProp_EnglishWords, syProp_OutputVoice, syProp_Speaker, syProp_ChineseSpeaker,
        syProp_EnglishSpeaker, syProp_Style, syProp_Speed, syProp_SpeedCE, syProp_SpeedPE, syProp_Pitch,
        syProp_PitchCE, syProp_PitchPE, syProp_Volume, syProp_Timbre, syProp_TimbreCE, syProp_TimbrePE,
        syProp_UserMode, syProp_State, syProp_TaiwanRules, syProp_TaiwanTextRules, syProp_HongKongRules,
        syProp_SoundEffect, syProp_VoiceChange, syProp_VoiceChangeSpeaker, syProp_VoiceChangeChineseSpeaker,
        syProp_VoiceChangeEnglishSpeaker, syProp_DisableL3, syProp_ReadPunctuation, syProp_ReadingView,
    };
    const size_t count = sizeof all / sizeof all[0];
    for (size_t i = 0; i < count; ++i) {
        EXPECT_GT(std::strlen(all[i]), 0u) << i;
        for (size_t j = i + 1; j < count; ++j) {
            EXPECT_NE(all[i], all[j]);
            EXPECT_STRNE(all[i], all[j]) << i << " " << j;
        }
    }
}

}  // namespace
