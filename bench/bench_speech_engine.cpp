/*
 * The speech engine's runtime against peer libraries. This file holds the
 * main and the timbre resampler's comparison; the pack cache, IMA ADPCM and
 * G.723.1 comparisons register themselves from their own files
 * (speech_engine_*.cpp).
 *
 *   timbre resample   10 s of a 16 kHz speech-like signal (a mix of tones
 *                     under a syllable-rate envelope) lowered by timbre
 *                     factor 64 (16,000 -> 8,000 Hz), in blocks of 512
 *                     samples as the output channel hands them over.
 *
 * ours: syResampler_Run (ten-tap windowed sinc) into a buffer of
 * syResampler_OutCount(512) samples. speexdsp: speex_resampler_process_int
 * at quality 1 (a short filter, comparable to ours), the resampler created
 * once per run. Before any timing both resample the signal once and their
 * output counts and levels are compared; a mismatch fails the benchmark.
 * Figures are input samples per second; bench/run.sh prints
 *   timbre resample: ours <v> Msamples/s, speexdsp <v> Msamples/s, ratio <x>
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/bench_main.h"
#include "speech/engine/backend/sy_resample.h"

#ifdef NAVI_BENCH_SPEEXDSP
#include <speex/speex_resampler.h>
#endif

namespace {

constexpr uint32_t kRate = 16000;
constexpr uint32_t kOutRate = kRate * 64 / 128;
constexpr uint32_t kBlock = 512;
constexpr size_t kSamples = kRate * 10;

std::vector<double> s_ours, s_peer;

const std::vector<int16_t> &signal()
{
    static const std::vector<int16_t> s = [] {
        const double pi = 3.14159265358979323846;
        std::vector<int16_t> v(kSamples);
        const double tones[][2] = {{140, 0.35}, {280, 0.2}, {700, 0.15}, {1200, 0.1}, {2500, 0.05}, {3400, 0.03}};
        for (size_t k = 0; k < kSamples; ++k) {
            const double t = double(k) / kRate;
            double x = 0;
            for (const auto &tone : tones) x += tone[1] * std::sin(2 * pi * tone[0] * t);
            const double envelope = 0.55 + 0.45 * std::sin(2 * pi * 4.0 * t);  // four syllables a second
            v[k] = int16_t(std::lround(28000 * envelope * x));
        }
        return v;
    }();
    return s;
}

double rms(const std::vector<int16_t> &v)
{
    double sq = 0;
    for (int16_t s : v) sq += double(s) * s;
    return v.empty() ? 0 : std::sqrt(sq / double(v.size()));
}

// The whole signal through our resampler, block by block; the output count.
size_t runOurs(syResampler *rs, std::vector<int16_t> *out, bool keep)
{
    const std::vector<int16_t> &in = signal();
    const uint32_t capacity = syResampler_OutCount(rs, kBlock);
    std::vector<int16_t> buf(capacity);
    size_t total = 0;
    for (size_t at = 0; at < in.size(); at += kBlock) {
        const uint32_t n = uint32_t(std::min<size_t>(kBlock, in.size() - at));
        const uint32_t got = syResampler_Run(rs, in.data() + at, n, buf.data(), capacity);
        if (keep) out->insert(out->end(), buf.begin(), buf.begin() + got);
        total += got;
    }
    benchmark::DoNotOptimize(buf.data());
    return total;
}

void BM_ours(benchmark::State &state)
{
    syResampler rs;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        syResampler_Init(&rs, kRate, kOutRate);
        runOurs(&rs, nullptr, false);
        s_ours.push_back(double(kSamples) /
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / 1e6);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kSamples));
    state.SetLabel("samples");
}

#ifdef NAVI_BENCH_SPEEXDSP
size_t runPeer(SpeexResamplerState *st, std::vector<int16_t> *out, bool keep)
{
    const std::vector<int16_t> &in = signal();
    std::vector<int16_t> buf(kBlock * 2);
    size_t total = 0;
    for (size_t at = 0; at < in.size(); at += kBlock) {
        spx_uint32_t n = spx_uint32_t(std::min<size_t>(kBlock, in.size() - at));
        spx_uint32_t got = spx_uint32_t(buf.size());
        speex_resampler_process_int(st, 0, in.data() + at, &n, buf.data(), &got);
        if (keep) out->insert(out->end(), buf.begin(), buf.begin() + got);
        total += got;
    }
    benchmark::DoNotOptimize(buf.data());
    return total;
}

void BM_peer(benchmark::State &state)
{
    int err = 0;
    SpeexResamplerState *st = speex_resampler_init(1, kRate, kOutRate, 1, &err);
    if (st == nullptr) {
        state.SkipWithError("speexdsp: no resampler");
        return;
    }
    // Both sides must do the same work: the same number of outputs (within
    // the filters' delays) at the same level (within 1 dB).
    {
        std::vector<int16_t> theirs, ours;
        runPeer(st, &theirs, true);
        syResampler rs;
        syResampler_Init(&rs, kRate, kOutRate);
        runOurs(&rs, &ours, true);
        const double diffDb = 20 * std::log10((rms(ours) + 1) / (rms(theirs) + 1));
        if (std::abs(double(ours.size()) - double(theirs.size())) > 64 || std::abs(diffDb) > 1.0) {
            speex_resampler_destroy(st);
            state.SkipWithError("speexdsp and ours disagree on the output");
            return;
        }
        speex_resampler_reset_mem(st);
    }
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        speex_resampler_reset_mem(st);
        runPeer(st, nullptr, false);
        s_peer.push_back(double(kSamples) /
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / 1e6);
    }
    speex_resampler_destroy(st);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kSamples));
    state.SetLabel("samples");
}
#endif

}  // namespace

BENCHMARK(BM_ours)->Name("BM_timbre resample/ours")->Unit(benchmark::kMillisecond);
#ifdef NAVI_BENCH_SPEEXDSP
BENCHMARK(BM_peer)->Name("BM_timbre resample/speexdsp")->Unit(benchmark::kMillisecond);
#endif

int main(int argc, char **argv)
{
    return navi::bench::RunComparisons(argc, argv, [] {
        if (s_ours.empty() || s_peer.empty()) return;
        const double ours = navi::bench::Median(s_ours);
        const double peer = navi::bench::Median(s_peer);
        std::fprintf(stderr, "timbre resample: ours %.1f Msamples/s, speexdsp %.1f Msamples/s, ratio %.2f\n", ours,
                     peer, peer > 0 ? ours / peer : 0.0);
    });
}
