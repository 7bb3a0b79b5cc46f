/*
 * libFuzzer target of the network core's reply assembly
 * (VMNET_DataRecvCallbackFunc): a fuzzed sequence of platform callbacks, each
 * record of the input being
 *
 *   u8 status selector   14 (a piece, three times as likely), 1, 0, 5 or 2
 *   u8 service selector  one of the eleven task ranges, or no service at all
 *   u8 task offset       the task inside its range
 *   u16 piece length     little-endian, cut to what the input still holds
 *   the piece's bytes
 *
 * Every piece reaches the core as the platform hands it over: a copy with a
 * zero byte after it. The services' handlers are the recording fakes, the
 * project configuration's is the real one. After the sequence the core is
 * stopped, which must release every slot.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Engine/frame/api/gpi.h"
#include "Engine/frame/net/vmnet.h"
#include "tests/fakes/fake_recorder.h"

namespace {

struct Range {
    uint32_t first;
    uint32_t last;
};

constexpr Range kRanges[] = {
    {10001, 10009},   {20020, 20020},   {30031, 30059}, {40001, 40098}, {50001, 50098}, {60001, 60098},
    {70001, 70098},   {80001, 80098},   {90001, 90098}, {100001, 100098}, {110001, 110098},
    {110099, 110200},  // no service
};
constexpr int32_t kStatuses[] = {GPI_NET_PIECE, GPI_NET_PIECE, GPI_NET_PIECE, GPI_NET_FINISHED,
                                 GPI_NET_FAILED, GPI_NET_TIMEOUT, GPI_NET_STOPPED};
constexpr size_t kHeader = 5;

void Check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_vmnet: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    navi::fake::reset();
    std::vector<char> piece;
    while (size >= kHeader) {
        const int32_t status = kStatuses[data[0] % (sizeof kStatuses / sizeof kStatuses[0])];
        const Range &range = kRanges[data[1] % (sizeof kRanges / sizeof kRanges[0])];
        const uint32_t task = range.first + data[2] % (range.last - range.first + 1);
        size_t length = static_cast<size_t>(data[3]) | static_cast<size_t>(data[4]) << 8;
        data += kHeader;
        size -= kHeader;
        if (length > size) {
            length = size;
        }
        piece.assign(reinterpret_cast<const char *>(data), reinterpret_cast<const char *>(data) + length);
        piece.push_back('\0');
        const bool withData = status == GPI_NET_PIECE || status == GPI_NET_FINISHED;
        VMNET_DataRecvCallbackFunc(withData ? piece.data() : nullptr, withData ? static_cast<int32_t>(length) : 0,
                                   status, task, status == GPI_NET_FINISHED ? "Server:fuzz\r\n" : nullptr);
        data += length;
        size -= length;
    }
    VMNET_Uninit();
    for (const auto &row : g_stDataArr) {
        for (const tagVMNETSLOT &slot : row) {
            Check(slot.nTaskId == 0 && slot.pBuffer == nullptr, "a slot outlived the stop");
        }
    }
    return 0;
}
