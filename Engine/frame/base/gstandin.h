/*
 * Product stand-ins of subsystems not built yet (Engine/<subsystem>/standin):
 * every function answers "not available" in its module's own terms (the
 * engine's failure status 0x0FFFFFFF, a null pointer, no entries, "no"),
 * start-ups and clean-ups succeed with nothing to do, and the first call that
 * asks for the subsystem says so once in the engine's log.
 */
#ifndef NAVI_ENGINE_GSTANDIN_H
#define NAVI_ENGINE_GSTANDIN_H

#include <cstdint>
#include <mutex>

#include "Engine/frame/net/vmnet_tools.h"

namespace navi::standin {

// The engine's failure status.
constexpr int32_t kUnavailable = 0x0FFFFFFF;

// Writes "<what> is not available in this build" to the log, once per flag.
inline void notAvailable(std::once_flag &once, const char *what)
{
    std::call_once(once, [what] { PlatFormLog("%s is not available in this build\n", what); });
}

}  // namespace navi::standin

#endif
