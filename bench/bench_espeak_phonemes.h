// The espeak-ng peer of the front-end benchmarks: every text of a list read
// to phonemes with espeak_TextToPhonemes in the given voice, once per
// iteration. Header only; the including benchmark links libespeak-ng.
#pragma once

#include <benchmark/benchmark.h>
#include <espeak-ng/speak_lib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace navi::bench {

// Runs the loop; false (the state marked skipped with the reason) when
// espeak-ng does not start with the voice or gives no phonemes.
inline bool espeakPhonemeLoop(benchmark::State &state, const std::vector<std::string> &texts, const char *voice)
{
    static const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
    if (texts.empty() || rate <= 0 || espeak_SetVoiceByName(voice) != EE_OK) {
        state.SkipWithError((std::string("espeak-ng does not start with the voice ") + voice).c_str());
        return false;
    }
    uint64_t phonemeBytes = 0;
    for (auto _ : state) {
        for (const std::string &text : texts) {
            const void *at = text.c_str();
            while (at != nullptr) {
                const char *phonemes = espeak_TextToPhonemes(&at, espeakCHARS_UTF8, 0);
                if (phonemes != nullptr)
                    phonemeBytes += std::strlen(phonemes);
            }
        }
        benchmark::DoNotOptimize(phonemeBytes);
    }
    if (phonemeBytes == 0) {
        state.SkipWithError("espeak-ng gave no phonemes");
        return false;
    }
    return true;
}

}  // namespace navi::bench
