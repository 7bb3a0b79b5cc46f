// The stage of the business-layer guidance suites: the recorded fakes and
// the engine's timers reset, the main run loop on the virtual clock and
// bound to this thread, and a recording prompt player in place of the real
// one. Take it down with setPromptPlayer(nullptr).
#pragma once

#include <memory>

#include "Engine/GPI_CODE/gpi_host.h"
#include "platform/audio/prompt_player.h"
#include "platform/runloop/runloop.h"
#include "tests/fakes/fake_recorder.h"

namespace navi::gudtest {

inline std::shared_ptr<navi::platform::RecordingPromptPlayer> stageRecordingPlayer()
{
    navi::fake::reset();
    navi::gpi::resetForTests();
    using navi::platform::RunLoop;
    RunLoop::main().reset(RunLoop::ClockMode::Virtual);
    RunLoop::main().bindToCurrentThread();
    auto player = std::make_shared<navi::platform::RecordingPromptPlayer>();
    navi::platform::setPromptPlayer(player);
    return player;
}

}  // namespace navi::gudtest
