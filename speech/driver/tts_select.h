// The synthesis function a host hands its prompt player, as the environment
// asks:
//
//   NAVI_TTS unset or empty   TTS_fun (the speech engine over the voice packs)
//   NAVI_TTS=espeak           espeak-ng behind the same seam, in builds made
//                             with it (test and benchmark builds)
//
// Any other value, or "espeak" in a build without it, gives TTS_fun and one
// note on stderr.
#pragma once

#include "speech/driver/tts_fun.h"

namespace navi::speech {

constexpr const char *kSpeechEngineEnv = "NAVI_TTS";

TtsFunction ttsFunctionFromEnvironment();

}  // namespace navi::speech
