// The network core's C++ side for the modules of the network library (the
// project configuration, later the online services) and for tests.
#pragma once

#include <cstddef>

#include "Engine/frame/net/vmnet.h"
#include "Engine/frame/net/vmnet_tools.h"

namespace navi::vmnet {

// The transport of the started core, or null.
I_NetCommTool *netComm();

// Where reply buffers come from: the C allocator unless replaced. Tests swap
// in allocators that fail, to drive the out-of-memory paths; null restores the
// C allocator. Buffers are always returned with std::free.
struct ReplyMemory {
    void *(*allocZeroed)(std::size_t count, std::size_t size);
    void *(*resize)(void *buffer, std::size_t size);
};
void setReplyMemory(const ReplyMemory *memory);

}  // namespace navi::vmnet
