// IMA ADPCM encoder (ima_encode.h). For every sample the encoder tries the
// sixteen codes through the decoder's own step arithmetic and keeps the one
// whose reconstruction lies closest to the sample (the lower code on a tie),
// then carries the decoder's predictor and step index on, so the engine's
// decoder reproduces exactly the values chosen here.
#include "tools/irf/ima_encode.h"

#include <cstdlib>

#include "speech/engine/data/sy_tables.h"

namespace navi::irf {

namespace {

struct Tracker {
    int32_t predictor = 0;
    int32_t index = 0;

    // The decoder's step for code: new predictor and index.
    void apply(uint32_t code, int32_t *predictorOut, int32_t *indexOut) const
    {
        const int32_t step = syTab_ImaStep89[index];
        int32_t diff = step >> 3;
        if (code & 4u)
            diff += step;
        if (code & 2u)
            diff += step >> 1;
        if (code & 1u)
            diff += step >> 2;
        int32_t p = (code & 8u) ? predictor - diff : predictor + diff;
        p = p > 32767 ? 32767 : (p < -32768 ? -32768 : p);
        int32_t i = index + syTab_ImaIndex16[code];
        i = i < 0 ? 0 : (i > 88 ? 88 : i);
        *predictorOut = p;
        *indexOut = i;
    }

    uint32_t encode(int16_t sample)
    {
        uint32_t best = 0;
        int32_t bestError = -1;
        int32_t bestPredictor = 0;
        int32_t bestIndex = 0;
        for (uint32_t code = 0; code < 16u; ++code) {
            int32_t p = 0;
            int32_t i = 0;
            apply(code, &p, &i);
            const int32_t error = std::abs(p - static_cast<int32_t>(sample));
            if (bestError < 0 || error < bestError) {
                best = code;
                bestError = error;
                bestPredictor = p;
                bestIndex = i;
            }
        }
        predictor = bestPredictor;
        index = bestIndex;
        return best;
    }
};

}  // namespace

std::vector<uint8_t> imaEncode(const std::vector<int16_t> &pcm)
{
    std::vector<uint8_t> out;
    out.reserve((pcm.size() + 1) / 2);
    Tracker tracker;
    for (size_t i = 0; i < pcm.size(); i += 2) {
        const uint32_t high = tracker.encode(pcm[i]);
        const uint32_t low = i + 1 < pcm.size() ? tracker.encode(pcm[i + 1]) : 0u;
        out.push_back(static_cast<uint8_t>((high << 4) | low));
    }
    return out;
}

}  // namespace navi::irf
