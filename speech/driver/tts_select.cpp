// The host's choice of synthesis function (see tts_select.h).
#include "speech/driver/tts_select.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(NAVI_TTS_HAVE_ESPEAK)
#include "speech/driver/espeak/espeak_tts.h"
#endif

namespace navi::speech {

// The environment is read afresh on each call, so a later change to the variable affects only
// later calls.
TtsFunction ttsFunctionFromEnvironment()
{
    // getenv gives null for an unset variable, and a std::string must not be built from null;
    // mapping it to "" lets unset and empty share one test.
    const char *value = std::getenv(kSpeechEngineEnv);
    const std::string choice = value != nullptr ? value : "";
    if (choice.empty()) return TTS_fun;
    // The match is exact: "eSpeak" or "espeak " falls through to the unknown-value note.
    if (choice == "espeak") {
#if defined(NAVI_TTS_HAVE_ESPEAK)
        return TTS_funEspeak;
#else
        std::fprintf(stderr, "%s=espeak: this build has no espeak-ng; speaking with the voice packs\n",
                     kSpeechEngineEnv);
        return TTS_fun;
#endif
    }
    std::fprintf(stderr, "%s=%s is not known (espeak or unset); speaking with the voice packs\n", kSpeechEngineEnv,
                 choice.c_str());
    return TTS_fun;
}

}  // namespace navi::speech
