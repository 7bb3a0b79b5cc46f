// What particular fakes capture beyond the call log.
#pragma once

#include <string>

#include "Engine/frame/api/gtypes.h"
#include "Engine/frame/net/vmnet.h"

namespace navi::fake {

// The password handed to the last VMNET_UGC_Init (kept out of the log).
std::string lastUgcPassword();
// The result callback registered with the network core fake.
VMNET_RESULTCB resultCallback();
// The area VMMID_GetAdareaInfoEx hands out (zeros until set).
void setAdareaInfo(const tagGADAREAINFOEX &info);

}  // namespace navi::fake
