/*
 * The network core's reply assembly and the network tools' gzip inflate
 * against what a user would write instead, on the sizes the online services
 * meet (a large online map-data or traffic reply).
 *
 *   reply-assembly   a 20 MB reply arriving in 16 KiB pieces, as the platform
 *                    hands them over, assembled by the core and handed once
 *                    to its service (ours) vs appending the same pieces to a
 *                    std::vector<char> (vector). Bytes per second of reply.
 *   gzip-inflate     uncompressEx of a gzip body of 8 MB of reply-like text
 *                    (ours) vs zlib's own inflate called directly on the same
 *                    body (zlib). Bytes per second of inflated output.
 *
 * Benchmarks are named BM_<comparison>/<side>; bench/run.sh pairs them.
 */
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/net/vmnet.h"
#include "Engine/frame/net/vmnet_tools.h"
#include "tests/fakes/fake_recorder.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr size_t kReplyBytes = 20'000'000;
constexpr size_t kPieceBytes = 16 * 1024;
constexpr size_t kInflatedBytes = 8'000'000;
constexpr uint32_t kTask = VMNET_TASK_WEATHER;

const std::string &replyBody()
{
    static const std::string body = [] {
        std::string text(kReplyBytes, '\0');
        uint32_t state = 12345;
        for (char &c : text) {
            state = state * 1103515245u + 12345u;
            c = static_cast<char>(state >> 24);
        }
        return text;
    }();
    return body;
}

const std::string &inflatedText()
{
    static const std::string text = [] {
        std::string out;
        for (int i = 0; out.size() < kInflatedBytes; ++i) {
            out += "<road id=\"" + std::to_string(i) + "\" speed=\"" + std::to_string(i * 7 % 120) +
                   "\" level=\"" + std::to_string(i % 5) + "\"/>\n";
        }
        out.resize(kInflatedBytes);
        return out;
    }();
    return text;
}

const std::vector<uint8_t> &gzipBody()
{
    static const std::vector<uint8_t> body = [] {
        const std::string &text = inflatedText();
        unsigned long size = compressBound(text.size()) + 64;
        std::vector<uint8_t> out(size);
        if (compressEx(out.data(), &size, reinterpret_cast<const uint8_t *>(text.data()), text.size()) != Z_OK) {
            std::abort();
        }
        out.resize(size);
        return out;
    }();
    return body;
}

void BM_ReplyAssembly_Ours(benchmark::State &state)
{
    const std::string &body = replyBody();
    for (auto _ : state) {
        for (size_t at = 0; at < body.size(); at += kPieceBytes) {
            const size_t length = std::min(kPieceBytes, body.size() - at);
            VMNET_DataRecvCallbackFunc(body.data() + at, static_cast<int32_t>(length), GPI_NET_PIECE, kTask, nullptr);
        }
        // The whole body comes once more with the end; the assembled reply is handed over.
        VMNET_DataRecvCallbackFunc(body.data(), static_cast<int32_t>(body.size()), GPI_NET_FINISHED, kTask, nullptr);
        state.PauseTiming();
        navi::fake::reset();  // the weather handler's fake logs each reply
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_ReplyAssembly_Ours)->Name("BM_reply-assembly/ours")->Unit(benchmark::kMillisecond);

void BM_ReplyAssembly_Vector(benchmark::State &state)
{
    const std::string &body = replyBody();
    for (auto _ : state) {
        std::vector<char> reply;
        for (size_t at = 0; at < body.size(); at += kPieceBytes) {
            const size_t length = std::min(kPieceBytes, body.size() - at);
            reply.insert(reply.end(), body.data() + at, body.data() + at + length);
        }
        benchmark::DoNotOptimize(reply.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_ReplyAssembly_Vector)->Name("BM_reply-assembly/vector")->Unit(benchmark::kMillisecond);

void BM_GzipInflate_Ours(benchmark::State &state)
{
    const std::vector<uint8_t> &gzip = gzipBody();
    std::vector<uint8_t> out(kInflatedBytes);
    for (auto _ : state) {
        unsigned long size = out.size();
        if (uncompressEx(out.data(), &size, gzip.data(), gzip.size()) != Z_OK || size != kInflatedBytes) {
            state.SkipWithError("inflate failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kInflatedBytes));
}
BENCHMARK(BM_GzipInflate_Ours)->Name("BM_gzip-inflate/ours")->Unit(benchmark::kMillisecond);

void BM_GzipInflate_Zlib(benchmark::State &state)
{
    const std::vector<uint8_t> &gzip = gzipBody();
    std::vector<uint8_t> out(kInflatedBytes);
    for (auto _ : state) {
        z_stream stream{};
        inflateInit2(&stream, 31);
        stream.next_in = const_cast<Bytef *>(gzip.data());
        stream.avail_in = static_cast<uInt>(gzip.size());
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        const int err = inflate(&stream, Z_FINISH);
        inflateEnd(&stream);
        if (err != Z_STREAM_END || stream.total_out != kInflatedBytes) {
            state.SkipWithError("inflate failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kInflatedBytes));
}
BENCHMARK(BM_GzipInflate_Zlib)->Name("BM_gzip-inflate/zlib")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
