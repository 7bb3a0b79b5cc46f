// The online route planner's reply handler as the network core's dispatch
// tests see it: each call is logged like a neighbour's fake and goes no
// further, so that those tests watch the core alone. The test program links
// with -Wl,--wrap=NM_DataRecvCallbackFunc, which sends the core's calls here.
#include "Engine/frame/net/vmnet_nm.h"
#include "tests/fakes/fake_recorder.h"

using navi::fake::arg;
using navi::fake::argValue;
using navi::fake::record;

extern "C" void __wrap_NM_DataRecvCallbackFunc(const char *data, int32_t length, int32_t status, uint32_t task)
{
    record("NM_DataRecvCallbackFunc",
           {argValue(static_cast<const void *>(data)), arg(length), arg(status), arg(task)});
}
