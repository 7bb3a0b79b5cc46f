// The wave reader over any bytes: a file either decodes to a layout whose
// samples lie inside the input, with its fields in range, or is refused;
// nothing is read past the input's end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/audio/wave_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An exactly sized copy: a read past the input's end is caught.
    std::vector<uint8_t> input(data, data + size);
    navi::platform::WaveInfo info;
    if (navi::platform::readWave(input.data(), input.size(), &info) != navi::platform::WaveError::None) return 0;
    if (info.channels < 1 || info.channels > 2) std::abort();
    if (info.bitsPerSample != 8 && info.bitsPerSample != 16) std::abort();
    if (info.sampleRate == 0 || info.blockAlign != info.channels * info.bitsPerSample / 8) std::abort();
    if (info.dataOffset > input.size() || info.dataBytes > input.size() - info.dataOffset) std::abort();
    if (static_cast<uint64_t>(info.frames) * info.blockAlign != info.dataBytes) std::abort();
    if (info.durationMs() < 0 || info.durationUs() < 0 || info.durationUs() > info.durationMs() * 1000) std::abort();
    // Touch every sample byte as a player would.
    volatile uint32_t sum = 0;
    for (size_t i = 0; i < info.dataBytes; ++i) sum = sum + input[info.dataOffset + i];
    return 0;
}
