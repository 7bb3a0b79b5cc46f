#include "platform/audio/audio_sinks.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/audio/file_sink.h"
#ifdef NAVI_HAVE_ALSA
#include "platform/audio/alsa_sink.h"
#endif

namespace navi::platform {

namespace {

constexpr const char *kAlsa = "alsa";

}  // namespace

std::unique_ptr<AudioSink> makeAudioSink(RunLoop &loop) {
    const char *set = std::getenv(kAudioOutputEnv);
    const std::string value = set != nullptr ? set : "";
    if (value.empty()) return std::make_unique<FileSink>(loop);

    const std::string alsaPrefix = std::string(kAlsa) + ":";
    const bool alsa = value == kAlsa || value.compare(0, alsaPrefix.size(), alsaPrefix) == 0;
    if (alsa) {
#ifdef NAVI_HAVE_ALSA
        std::string device = value.size() > alsaPrefix.size() ? value.substr(alsaPrefix.size()) : std::string();
        if (device.empty()) device = AlsaSink::kDefaultDevice;
        return std::make_unique<AlsaSink>(device, loop);
#else
        std::fprintf(stderr, "navi: %s=%s: this build has no ALSA output; playing silently\n", kAudioOutputEnv,
                     value.c_str());
        return std::make_unique<FileSink>(loop);
#endif
    }
    std::fprintf(stderr, "navi: %s=%s is not an audio output (alsa[:DEVICE]); playing silently\n", kAudioOutputEnv,
                 value.c_str());
    return std::make_unique<FileSink>(loop);
}

}  // namespace navi::platform
