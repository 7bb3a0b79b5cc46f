/*
 * The download queue of the online loaders: request posting, end reports and
 * the receive buffer. See netmap_queue.h.
 */
#include "Engine/data/netmap_queue.h"

#include <cstring>

#include "Engine/data/netmap_proto.h"
#include "Engine/frame/api/gpi.h"

namespace netmap {

// Posts the online loaders' download requests, turns the end of a request into a status for the
// business layer, and gathers reply pieces in a buffer the caller owns. Nothing is kept between
// calls, so used, overflow and the task id live with the loader. appendPiece sets overflow but
// does not lower it; the caller must do that, along with clearPieces, before the next reply.
bool postDownload(const char *paths, std::span<char> body, enum_vmnet_task network, int32_t &taskId,
                  void (*beforePost)())
{
    tagNETMAPREQPARAM param{};
    GstrcpyA(param.type, NETMAP_REQ_TYPE);
    GstrcpyA(param.dataver, NETMAP_REQ_DATAVER);
    param.pszReqData = paths;
    int32_t length = 0;
    if (NetMap_ReqComStr(&param, body.data(), static_cast<int32_t>(body.size()), &length) == 0) {
        return false;
    }
    taskId = VMNET_TASK_MESH_DATA;
    if (beforePost != nullptr) {
        beforePost();
    }
    return GPI_NetHttpRequestPOST(g_szNetMapServerUrl, body.data(), length, g_nNetMapTimeout, network, nullptr) == 1;
}

bool reportEnd(int32_t status, enum_vmnet_task task)
{
    switch (status) {
        case GPI_NET_FAILED:
            VMNET_NetRetNotifyCallback(VMNET_STATUS_FAILED, task);
            return true;
        case GPI_NET_STOPPED:
            VMNET_NetRetNotifyCallback(VMNET_STATUS_STOPPED, task);
            return true;
        case GPI_NET_TIMEOUT:
            VMNET_NetRetNotifyCallback(VMNET_STATUS_TIMEOUT, task);
            return true;
        default:
            return false;
    }
}

bool appendPiece(std::span<char> buffer, int32_t &used, bool &overflow, const char *data, int32_t length)
{
    if (data == nullptr || length <= 0 || overflow) {
        return false;
    }
    const auto capacity = static_cast<int32_t>(buffer.size());
    // Subtracting avoids the integer overflow that used + length could reach. With 100 bytes of
    // room and 90 used, a piece of 11 is refused and the 90 are dropped too.
    if (length > capacity - used) {
        clearPieces(buffer, used);
        overflow = true;
        return false;
    }
    std::memcpy(buffer.data() + used, data, static_cast<std::size_t>(length));
    used += length;
    return true;
}

void clearPieces(std::span<char> buffer, int32_t &used)
{
    if (used > 0) {
        std::memset(buffer.data(), 0, static_cast<std::size_t>(used));
    }
    used = 0;
}

}  // namespace netmap
