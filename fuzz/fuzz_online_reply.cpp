/*
 * libFuzzer target of the online map-data reply parser (NetMap_FlowParseEx).
 *
 * The first input byte picks the chunk size in which the rest arrives
 * (1 to 256 bytes); the chunks are appended to a receive buffer and parsed as
 * they come, then the reply is parsed once more as complete. The parser must
 * hand over only files whose path is safe and was asked for, must keep the
 * buffer length inside the buffer, and must never write outside its root (a
 * temporary folder whose parent is checked for strays at exit).
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Engine/data/netmap_proto.h"

namespace {

constexpr int32_t kBufferSize = 1 << 16;
const char kRequested[] = "overall/global.dat,chn/bmd/map2/34/345678/7_map.dat,a.dat";

void Check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_online_reply: %s\n", what);
        std::abort();
    }
}

std::string &Root()
{
    static std::string root = [] {
        char pattern[] = "/tmp/navi-fuzz-online-XXXXXX";
        Check(mkdtemp(pattern) != nullptr, "mkdtemp");
        std::string r = std::string(pattern) + "/root/";
        std::filesystem::create_directories(r);
        return r;
    }();
    return root;
}

void Sink(void *, const char *path, const uint8_t *data, int32_t length)
{
    Check(NetMap_IsSafePath(path) == 1, "unsafe path handed over");
    Check(NetMap_PathInList(path, kRequested) == 1, "path not asked for handed over");
    Check(length >= 0 && (length == 0 || data != nullptr), "bad file");
}

void Drain(tagNETMAPPARSECTX &ctx, char *buffer, int32_t *length)
{
    while (NetMap_FlowParseEx(&ctx, buffer, length) == 0) {
        Check(*length >= 0 && *length <= kBufferSize, "length outside the buffer");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > static_cast<size_t>(kBufferSize)) {
        return 0;
    }
    static std::vector<char> buffer(kBufferSize);
    const size_t chunk = static_cast<size_t>(data[0]) + 1;
    tagNETMAPPARSECTX ctx{};
    ctx.pszRoot = Root().c_str();
    ctx.pszRequested = kRequested;
    ctx.nFactor = 0;
    ctx.pfnSink = Sink;
    int32_t length = 0;
    for (size_t at = 1; at < size; at += chunk) {
        const size_t n = std::min(chunk, size - at);
        std::memcpy(buffer.data() + length, data + at, n);
        length += static_cast<int32_t>(n);
        Drain(ctx, buffer.data(), &length);
    }
    ctx.bFinal = 1;
    Drain(ctx, buffer.data(), &length);
    // Nothing may appear beside the root.
    const std::filesystem::path parent = std::filesystem::path(Root()).parent_path().parent_path();
    for (const auto &entry : std::filesystem::directory_iterator(parent)) {
        Check(entry.path().filename() == "root", "file written outside the root");
    }
    return 0;
}
