// The audio sink a host plays its prompts through, as the environment asks:
//
//   NAVI_AUDIO unset or empty   the file sink (plays silently, for the
//                               file's length on the loop's clock)
//   NAVI_AUDIO=alsa[:DEVICE]    the ALSA sink on DEVICE ("default" when not
//                               given), when this build has ALSA
//
// Any other value, or "alsa" in a build without ALSA, gives the file sink
// and a note on stderr.
#pragma once

#include <memory>

#include "platform/audio/audio_sink.h"
#include "platform/runloop/runloop.h"

namespace navi::platform {

constexpr const char *kAudioOutputEnv = "NAVI_AUDIO";

std::unique_ptr<AudioSink> makeAudioSink(RunLoop &loop = RunLoop::main());

}  // namespace navi::platform
