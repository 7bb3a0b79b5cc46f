// Recording fakes of the engine frame's own modules that the business layer
// calls but that are built later: the network core.
#include "Engine/frame/net/vmnet.h"
#include "tests/fakes/fake_modules.h"
#include "tests/fakes/fake_recorder.h"

using namespace navi::fake;

namespace {
VMNET_RESULTCB s_resultCallback = nullptr;
const bool s_registered = onReset([] { s_resultCallback = nullptr; });
}  // namespace

VMNET_RESULTCB navi::fake::resultCallback() { return s_resultCallback; }

int32_t VMNET_Init(const tagVMNET_InitParam *param)
{
    if (!param) {
        return FAKE_CALL("null");
    }
    return FAKE_CALL(arg(param->szNetPath), arg(param->szMapPath), arg(param->szDataVersion),
                     arg(param->szEngineVersion), arg(param->szAppPath));
}
int32_t VMNET_Uninit(void) { return FAKE_CALL(); }
void VMNET_SetResultNotifyCallBack(VMNET_RESULTCB callback)
{
    s_resultCallback = callback;
    FAKE_CALL(argPtr(reinterpret_cast<const void *>(callback)));
}
