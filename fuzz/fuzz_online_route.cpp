/*
 * libFuzzer target of the online route planner's reply unpacking.
 *
 * The first input byte picks how the rest is used:
 *   0: as a whole reply, handed to the planner's reply handler;
 *   1: the next byte is the route count (as a signed byte), the rest is the
 *      blob sequence, which the target compresses itself so that the parse
 *      behind the inflate is reached;
 *   2: as an already inflated blob sequence, parsed into a store of its own.
 * Modes 1 and 2 are checked against a reference walk of the sequence written
 * here (what must be kept, and the status of mode 1); every store must hold
 * at most four terminated blobs of positive length.
 */
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Engine/frame/api/gpi.h"
#include "Engine/frame/net/vmnet.h"
#include "Engine/frame/net/vmnet_nm.h"

namespace {

constexpr uint64_t kInflateFactor = 50;
constexpr uint64_t kMaxInflated = 64ull * 1024 * 1024;

std::vector<int32_t> g_statuses;

void Check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_online_route: %s\n", what);
        std::abort();
    }
}

void Record(tagVMNETDATA *, enum_vmnet_status status, enum_vmnet_task) { g_statuses.push_back(status); }

int32_t Le32(const uint8_t *p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

/* The blobs a sequence holds, walked independently of the planner. */
std::vector<std::vector<uint8_t>> Walk(const uint8_t *p, size_t size)
{
    std::vector<std::vector<uint8_t>> out;
    size_t at = 0;
    while (out.size() < 4 && size - at >= 4) {
        const int32_t length = Le32(p + at);
        at += 4;
        if (length <= 0 || static_cast<uint64_t>(length) > size - at) {
            break;
        }
        out.emplace_back(p + at, p + at + length);
        at += static_cast<size_t>(length);
    }
    return out;
}

void CheckStore(const tagNMROUDATA &store, const std::vector<std::vector<uint8_t>> *expected)
{
    Check(store.nCount >= 0 && store.nCount <= VMNET_NM_MAX_ROUTES, "count outside 0-4");
    for (int32_t i = 0; i < VMNET_NM_MAX_ROUTES; ++i) {
        if (i >= store.nCount) {
            Check(store.apData[i] == nullptr, "blob beyond the count");
            continue;
        }
        Check(store.apData[i] != nullptr && store.anLength[i] > 0, "empty blob kept");
        Check(store.apData[i][store.anLength[i]] == 0, "blob not terminated");
    }
    if (expected != nullptr) {
        Check(static_cast<size_t>(store.nCount) == expected->size(), "blob count differs from the reference");
        for (int32_t i = 0; i < store.nCount; ++i) {
            const std::vector<uint8_t> &e = (*expected)[static_cast<size_t>(i)];
            Check(static_cast<size_t>(store.anLength[i]) == e.size() &&
                      std::memcmp(store.apData[i], e.data(), e.size()) == 0,
                  "blob differs from the reference");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > (1u << 20)) {
        return 0;
    }
    VMNET_SetResultNotifyCallBack(Record);
    g_statuses.clear();
    const uint8_t mode = data[0] % 3;
    const uint8_t *rest = data + 1;
    const size_t restSize = size - 1;
    const int32_t task = (data[0] & 0x80) != 0 ? VMNET_NM_TASK_MULTI : VMNET_NM_TASK_SINGLE;
    const tagNMROUDATA *store = nullptr;

    if (mode == 0) {
        NM_DataRecvCallbackFunc(reinterpret_cast<const char *>(rest), static_cast<int32_t>(restSize),
                                GPI_NET_FINISHED, static_cast<uint32_t>(task));
        Check(g_statuses.size() == 1, "not exactly one result");
        Check(VMNET_NM_GetData(&store, task - VMNET_NM_TASK_FIRST) == 1, "store not handed out");
        CheckStore(*store, nullptr);
        Check((g_statuses[0] == 0) == (store->nCount > 0), "status and store disagree");
    } else if (mode == 1 && restSize >= 1) {
        const int32_t count = static_cast<int8_t>(rest[0]);
        const uint8_t *sequence = rest + 1;
        const size_t sequenceSize = restSize - 1;
        uLongf packedSize = compressBound(static_cast<uLong>(sequenceSize));
        std::vector<uint8_t> reply(4 + packedSize);
        for (int i = 0; i < 4; ++i) {
            reply[static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(count) >> (8 * i));
        }
        Check(compress2(reply.data() + 4, &packedSize, sequence, static_cast<uLong>(sequenceSize),
                        Z_DEFAULT_COMPRESSION) == Z_OK,
              "compress");
        reply.resize(4 + packedSize);
        NM_DataSuccessHandle(reinterpret_cast<const char *>(reply.data()), static_cast<int32_t>(reply.size()), task);

        std::vector<std::vector<uint8_t>> expected;
        int32_t status = 0;
        const uint64_t limit = std::min<uint64_t>(reply.size() * kInflateFactor, kMaxInflated);
        if (count < 1 || count > 4) {
            status = VMNET_NM_STATUS_BAD_COUNT;
        } else if (sequenceSize > limit) {
            status = VMNET_NM_STATUS_INFLATE;
        } else {
            expected = Walk(sequence, sequenceSize);
            expected.resize(std::min(expected.size(), static_cast<size_t>(count)));
            status = expected.empty() ? VMNET_NM_STATUS_NO_ROUTE : 0;
        }
        Check(g_statuses.size() == 1, "not exactly one result");
        Check(g_statuses[0] == status, "status differs from the reference");
        Check(VMNET_NM_GetData(&store, task - VMNET_NM_TASK_FIRST) == 1, "store not handed out");
        CheckStore(*store, &expected);
    } else if (mode == 2) {
        tagNMROUDATA own{};
        NM_ROU_PlanParse(rest, static_cast<int32_t>(restSize), &own);
        const std::vector<std::vector<uint8_t>> expected = Walk(rest, restSize);
        CheckStore(own, &expected);
        ClearNmContent(&own);
        Check(own.nCount == 0 && own.apData[0] == nullptr, "store not cleared");
    }
    VMNET_NM_Uninit();
    VMNET_SetResultNotifyCallBack(nullptr);
    return 0;
}
