// The host's choice of synthesis function by NAVI_TTS: the voice packs'
// driver unless espeak-ng is asked for and built in; anything else falls
// back to the driver with one note on stderr.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "speech/driver/tts_select.h"

#if defined(NAVI_TTS_HAVE_ESPEAK)
#include "speech/driver/espeak/espeak_tts.h"
#endif

namespace {

using navi::speech::ttsFunctionFromEnvironment;

TEST(TtsSelect, EnvironmentChoosesTheSynthesisFunction)
{
#if defined(NAVI_TTS_HAVE_ESPEAK)
    const TtsFunction espeak = TTS_funEspeak;
    const bool espeakNoted = false;
#else
    const TtsFunction espeak = TTS_fun;
    const bool espeakNoted = true;
#endif
    struct Row {
        const char *value;  // null: unset
        TtsFunction expected;
        bool noted;
    };
    const Row rows[] = {
        {nullptr, TTS_fun, false}, {"", TTS_fun, false}, {"espeak", espeak, espeakNoted},
        {"ESPEAK", TTS_fun, true}, {"alsa", TTS_fun, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.value == nullptr ? "unset" : row.value);
        if (row.value == nullptr) {
            unsetenv(navi::speech::kSpeechEngineEnv);
        } else {
            setenv(navi::speech::kSpeechEngineEnv, row.value, 1);
        }
        testing::internal::CaptureStderr();
        const TtsFunction chosen = ttsFunctionFromEnvironment();
        const std::string note = testing::internal::GetCapturedStderr();
        EXPECT_EQ(chosen, row.expected);
        if (row.noted) {
            EXPECT_EQ(std::count(note.begin(), note.end(), '\n'), 1) << note;
        } else {
            EXPECT_EQ(note, "");
        }
    }
    unsetenv(navi::speech::kSpeechEngineEnv);
}

}  // namespace
