// Watches the business layer's calls into the real network core: each of the
// calls below is logged like a neighbour's fake (so start and stop orders,
// arguments and hooks read the same as for the faked modules) and then
// handed to the core itself. The test program links with
// -Wl,--wrap=<name> for each of them, which sends the business layer's calls
// here and leaves __real_<name> for the core.
#include "Engine/frame/net/vmnet.h"
#include "Engine/frame/net/vmnet_nm.h"
#include "tests/fakes/fake_recorder.h"

using navi::fake::arg;
using navi::fake::argPtr;
using navi::fake::record;

extern "C" {

int32_t __real_VMNET_Init(const tagVMNET_InitParam *param);
int32_t __real_VMNET_Uninit(void);
void __real_VMNET_SetResultNotifyCallBack(VMNET_RESULTCB callback);
int32_t __real_VMNET_NM_Init(void);

int32_t __wrap_VMNET_Init(const tagVMNET_InitParam *param)
{
    if (param == nullptr) {
        record("VMNET_Init", {"null"});
    } else {
        record("VMNET_Init", {arg(param->szNetPath), arg(param->szMapPath), arg(param->szDataVersion),
                              arg(param->szEngineVersion), arg(param->szAppPath)});
    }
    return __real_VMNET_Init(param);
}

int32_t __wrap_VMNET_Uninit(void)
{
    record("VMNET_Uninit");
    return __real_VMNET_Uninit();
}

void __wrap_VMNET_SetResultNotifyCallBack(VMNET_RESULTCB callback)
{
    record("VMNET_SetResultNotifyCallBack", {argPtr(reinterpret_cast<const void *>(callback))});
    __real_VMNET_SetResultNotifyCallBack(callback);
}

int32_t __wrap_VMNET_NM_Init(void)
{
    record("VMNET_NM_Init");
    return __real_VMNET_NM_Init();
}

}  // extern "C"
