/*
 * IMA ADPCM prompt sounds: our decoder against libavcodec's headerless IMA
 * decoder ("adpcm_ima_ssi": predictor and index 0, high nibble first, the
 * same step arithmetic).
 *
 *   ima adpcm   10 s of 16 kHz signal (three tones and noise), encoded once
 *               by navi_irf's sound writer into a one-sound section of a
 *               pack held in memory.
 *
 * ours: the ADPCM decoder class over the section, read through the engine's
 * readers (no block cache; the read callback copies from memory), the sound
 * played whole at the volume that leaves samples unchanged, into an output
 * callback that only counts. libavcodec: the same coded bytes in packets of
 * one second through avcodec_send_packet / avcodec_receive_frame, the
 * decoder flushed before every pass. Before any timing both decode the stream
 * once and must agree sample for sample, else the peer's benchmark fails.
 *
 * Figures are samples per second; bench/run.sh prints
 *   ima adpcm: ours <v> Msamples/s, libavcodec <v> Msamples/s, ratio <x>
 * (target: at least 1).
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "speech/engine/backend/sy_sound.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_props.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_param.h"
#include "speech/engine/frame/sy_res.h"
#include "tests/speech/engine/sound_fixture.h"
#include "tools/irf/container.h"
#include "tools/irf/sounds.h"

#ifdef NAVI_BENCH_AVCODEC
extern "C" {
#include <libavcodec/avcodec.h>
}
#endif

namespace {

constexpr uint32_t kRate = 16000;
constexpr size_t kSamples = 10 * kRate;
// ((v + 32768) x 1024 / 30000) / 2 = 1024: the volume scaling changes nothing.
constexpr int32_t kUnityVolume = 27232;

std::vector<int16_t> makeSignal()
{
    static_assert(kRate == 16000, "the test signal is made at 16 kHz");
    return navi::speechtest::tonesAndNoise(kSamples, 2024, {{{220.0, 6000.0}, {1330.0, 4000.0}, {3100.0, 1500.0}}},
                                           1500.0);
}

// The pack: one sound section with the whole signal.
const std::vector<uint8_t> &pack()
{
    static const std::vector<uint8_t> bytes = [] {
        std::string error;
        auto section = navi::irf::writeImaSounds(16, {makeSignal()}, &error);
        navi::irf::PackWriter writer;
        writer.add(syId_SoundData, section.value_or(std::vector<uint8_t>{}));
        return writer.bytes();
    }();
    return bytes;
}

// The coded bytes of the sound (after the 40-byte head and its one entry).
[[maybe_unused]] std::vector<uint8_t> codedBytes()
{
    std::string error;
    auto section = navi::irf::writeImaSounds(16, {makeSignal()}, &error);
    if (!section)
        return {};
    return std::vector<uint8_t>(section->begin() + 44, section->end());
}

int readMemory(void *, void *dest, uint32_t offset, uint32_t length)
{
    const std::vector<uint8_t> &bytes = pack();
    if (uint64_t(offset) + length > bytes.size())
        return 0;
    std::memcpy(dest, bytes.data() + offset, length);
    return 1;
}

struct Sink {
    uint64_t samples = 0;
    std::vector<int16_t> *keep = nullptr;
    static int output(void *user, uint32_t, const void *data, uint32_t length)
    {
        auto *sink = static_cast<Sink *>(user);
        sink->samples += length / 2;
        if (sink->keep != nullptr) {
            const auto *s = static_cast<const int16_t *>(data);
            sink->keep->insert(sink->keep->end(), s, s + length / 2);
        }
        return 0;
    }
};

// Our decoder over the pack; play() decodes the sound whole.
struct Ours : navi::speechtest::SoundRig {
    Sink sink;
    sySoundClass *cls = nullptr;
    sySoundDecoder *dec = nullptr;

    Ours()
    {
        syResPackDesc desc{};
        desc.read = readMemory;
        open(desc, &Sink::output, &sink);
        cls = createAdpcmSounds(env, &ch, &params);
        if (cls != nullptr)
            dec = cls->ops->create(cls, section);
        syParam_Broadcast(env, &params, syProp_Volume, kUnityVolume);
    }
    ~Ours()
    {
        if (dec != nullptr)
            dec->ops->release(dec);
        if (cls != nullptr)
            cls->ops->release(cls);
        close();
    }
    bool ok() const { return dec != nullptr && syEnv_Ok(env); }
};

void BM_ours(benchmark::State &state)
{
    Ours ours;
    if (!ours.ok()) {
        state.SkipWithError("the decoder could not be created");
        return;
    }
    for (auto _ : state) {
        ours.sink.samples = 0;
        ours.dec->ops->play(ours.dec, 0);
        if (ours.sink.samples != kSamples) {
            state.SkipWithError("ours decoded a wrong number of samples");
            return;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kSamples));
    state.SetLabel("samples");
}

#ifdef NAVI_BENCH_AVCODEC
struct Peer {
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_ADPCM_IMA_SSI);
    AVCodecContext *ctx = nullptr;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    std::vector<uint8_t> coded = codedBytes();

    Peer()
    {
        if (codec == nullptr)
            return;
        ctx = avcodec_alloc_context3(codec);
        av_channel_layout_default(&ctx->ch_layout, 1);
        ctx->sample_rate = kRate;
        if (avcodec_open2(ctx, codec, nullptr) != 0)
            avcodec_free_context(&ctx);
    }
    ~Peer()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&ctx);
    }
    // The stream in one-second packets; the sample count (kept when asked).
    uint64_t decode(std::vector<int16_t> *keep)
    {
        avcodec_flush_buffers(ctx);
        uint64_t samples = 0;
        const size_t perPacket = kRate / 2;  // bytes of one second
        for (size_t at = 0; at < coded.size(); at += perPacket) {
            const size_t n = std::min(perPacket, coded.size() - at);
            if (av_new_packet(packet, int(n)) != 0)
                return 0;
            std::memcpy(packet->data, coded.data() + at, n);
            const int sent = avcodec_send_packet(ctx, packet);
            av_packet_unref(packet);
            if (sent != 0)
                return 0;
            while (avcodec_receive_frame(ctx, frame) == 0) {
                samples += uint64_t(frame->nb_samples);
                if (keep != nullptr) {
                    const auto *s = reinterpret_cast<const int16_t *>(frame->data[0]);
                    keep->insert(keep->end(), s, s + frame->nb_samples);
                }
                benchmark::DoNotOptimize(frame->data[0]);
            }
        }
        return samples;
    }
};

void BM_peer(benchmark::State &state)
{
    Peer peer;
    if (peer.ctx == nullptr) {
        state.SkipWithError("libavcodec: no headerless IMA decoder");
        return;
    }
    // Both sides must decode the same samples.
    {
        Ours ours;
        std::vector<int16_t> a, b;
        ours.sink.keep = &a;
        if (ours.ok())
            ours.dec->ops->play(ours.dec, 0);
        peer.decode(&b);
        if (a.size() != kSamples || a != b) {
            state.SkipWithError("libavcodec and ours decode different samples");
            return;
        }
    }
    for (auto _ : state) {
        if (peer.decode(nullptr) != kSamples) {
            state.SkipWithError("libavcodec decoded a wrong number of samples");
            return;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kSamples));
    state.SetLabel("samples");
}
#endif

}  // namespace

BENCHMARK(BM_ours)->Name("BM_ima adpcm/ours")->Unit(benchmark::kMillisecond);
#ifdef NAVI_BENCH_AVCODEC
BENCHMARK(BM_peer)->Name("BM_ima adpcm/libavcodec")->Unit(benchmark::kMillisecond);
#endif
