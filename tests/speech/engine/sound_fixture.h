// Pieces shared by the sound-section tests, benchmarks and fuzz targets: a
// 16 kHz test signal of three tones and seeded noise, an output channel at
// neutral settings, and the engine set-up a sound class plays in.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "speech/engine/backend/sy_out.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/frame/sy_env.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_param.h"
#include "speech/engine/frame/sy_res.h"

namespace navi::speechtest {

struct Tone {
    double hz;
    double amplitude;
};

// n samples at 16 kHz: the tones summed, plus noise uniform in
// [-noise / 2, noise / 2) from a linear congruential generator seeded with
// seed.
inline std::vector<int16_t> tonesAndNoise(size_t n, uint32_t seed, const std::array<Tone, 3> &tones, double noise)
{
    std::vector<int16_t> pcm(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / 16000.0;
        seed = seed * 1103515245u + 12345u;
        double v = 0;
        for (const Tone &tone : tones)
            v += tone.amplitude * std::sin(2 * M_PI * tone.hz * t);
        v += (static_cast<double>((seed >> 16) & 0x7FFF) / 32768.0 - 0.5) * noise;
        pcm[i] = static_cast<int16_t>(std::lround(v));
    }
    return pcm;
}

// ch on env at neutral settings (output voice 1, speed 1024, neutral timbre),
// its blocks going to output(user, ...) while *runState is not 0.
inline void neutralChannel(syOutChannel &ch, syEnv *env, syOutputCB output, void *user, int32_t *runState)
{
    ch.env = env;
    ch.output = output;
    ch.outUser = user;
    ch.runState = runState;
    ch.outputVoice = 1;
    ch.speedFactor = 1024;
    ch.timbre[0] = ch.timbre[1] = ch.timbre[2] = SY_TIMBRE_NEUTRAL;
}

// A 64 KB engine heap, a pack with its sound section, the parameter list and
// a neutral channel: what a sound class plays in.
struct SoundRig {
    std::vector<uint64_t> heap = std::vector<uint64_t>(64 * 1024 / 8);
    syEnv *env = nullptr;
    syResPack resPack{};
    syResPackList *list = nullptr;
    syResItem *section = nullptr;
    syParamListener *params = nullptr;
    syOutChannel ch{};
    int32_t runState = 1;

    // Opens the heap, the pack over desc and its sound section, the
    // parameter list and the channel, whose blocks go to output(user, ...).
    void open(const syResPackDesc &desc, syOutputCB output, void *user)
    {
        syHeap_Open(&env, heap.data(), static_cast<uint32_t>(heap.size() * 8));
        syRes_PackOpen(&resPack, &desc);
        list = syRes_OpenPackList(env, &resPack, 1);
        section = syRes_Find(env, list, &syId_SoundData);
        syParam_InitList(&params);
        neutralChannel(ch, env, output, user, &runState);
    }

    // Frees what open made: the section, the pack list and the heap.
    void close()
    {
        syRes_FreeItem(env, section);
        syRes_ClosePackList(env, list);
        syHeap_Close(env);
    }
};

}  // namespace navi::speechtest
