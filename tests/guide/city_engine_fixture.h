// The engine of the sample-city suites that drive guidance through the
// public API: the map view's data, a recording prompt player on the virtual
// clock, journey, middle and business guidance, and the real guidance kernel
// with the authored sound configuration. A suite's SetUp calls the steps in
// order with its own modules and parameters in between; the TearDown takes
// down what the steps brought up. city_engine_fixture.cpp is built into each
// suite's program, which defines NAVI_SOUND_SOURCE (the authored sound
// configuration's text).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/guide/kernel/guide_types.h"
#include "Engine/map/map_services.h"
#include "platform/audio/prompt_player.h"

namespace navi::guidetest {

// Planned sample-city routes without way points whose first road is a
// street (a route starting on a connector has its start prompt on the first
// position tick off the connector) and which have more than minRoads roads:
// up to count of them, the same ones on every call; fewer when the build tree
// has no sample city.
std::vector<std::shared_ptr<tagGUIDEROUTE>> streetStartRoutes(size_t count, int32_t minRoads);

// The car at the route's first point, heading along it (a valid record on
// the route's first road).
tagVMCARLOC firstRecord(const tagGUIDEROUTE &route);
// Guidance's last location: where a start puts the kernel.
void placeCarAtStart(const tagGUIDEROUTE &route, uint32_t locTime);

class CityEngineTest : public ::testing::Test {
protected:
    // The map view's data and the recording prompt player (fakes and timers
    // reset, the main run loop on the virtual clock).
    void stage();
    // Journey, middle and business guidance.
    void startGuidance();
    // The guidance kernel with the authored sound configuration; from here
    // the TearDown takes the engine down.
    void startKernel();
    void TearDown() override;

    static void setParam(int32_t id, int32_t value);
    // What the player was asked to say, in order; with the priority as "text@priority".
    std::vector<std::string> texts() const { return spoken(false); }
    std::vector<std::string> textsWithPriority() const { return spoken(true); }

    tagGMAPVIEWDATA viewData_{};
    std::shared_ptr<navi::platform::RecordingPromptPlayer> player_;
    bool started_ = false;

private:
    std::vector<std::string> spoken(bool withPriority) const;
};

}  // namespace navi::guidetest
