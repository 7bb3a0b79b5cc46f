// Harness of the map view suites: the configuration loaded from the
// writer's default set, a scene fake whose display lists are scripted per
// frame (strong definitions of the map scene's functions the kernel facade
// forwards to), a recording graphics interface (calls with their arguments,
// viewport and pass), the host's message log and the run loop's virtual
// clock. Every call lands in the one recorder of tests/fakes, so that a test
// reads drawers, graphics calls and scene calls in one order.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Engine/frame/api/gpi.h"
#include "Engine/map/map_services.h"
#include "Engine/map/module/map2d.h"
#include "Engine/map/module/map2d_arrow.h"
#include "Engine/map/view/mapdraw.h"
#include "tests/fakes/fake_recorder.h"

namespace navi::test {

// A map object of the scene fake.
struct SceneObject {
    int32_t type = 0;
    int32_t width = 0;
    int32_t height = 0;
    float scaleValue = 200.0f;
    float pitch = 90.0f;
    int32_t centerX = 11961500;
    int32_t centerY = 57700600;
    int32_t camera = 0;
};

// What the scene hands over for each frame: counts of tiles and objects.
// Area and line tiles hold one item each with points (10 i, 20 i) in the
// scene's drawing units, rebuilt at each frame start.
struct SceneLists {
    int32_t areas = 1;
    int32_t lines = 1;
    int32_t roadNames = 1;
    int32_t arrows = 1;
    int32_t points = 2;
    int32_t blocks = 0;
    int32_t pointsPerItem = 3;
};

class SceneFake {
public:
    static SceneFake &get();
    void reset();
    SceneLists lists;
    std::map<void *, SceneObject> objects;
    int32_t live() const { return static_cast<int32_t>(objects.size()); }
    // The frame memory of the last frame started.
    std::vector<tagGAREAOBJ> areaTiles;
    std::vector<tagGLINEOBJ> lineTiles;
    std::vector<tagGAREAITEM> areaItems;
    std::vector<tagGLINEITEM> lineItems;
    std::vector<std::vector<tagGPOINT>> shapes;
    std::vector<tagGPOINTOBJ> pointObjs;
    std::vector<int32_t> blockWords;
    std::vector<int32_t> nameWords;
    std::vector<int32_t> arrowWords;
    int32_t frames = 0;
    void buildFrame();
};

// Results the recording graphics interface gives: GGI_BeginPaint per pass
// (0 unless set).
void setPassResult(int32_t pass, int32_t result);

// The engine messages the host received, in order.
struct Message {
    int32_t id;
    int32_t wParam;
    int32_t lParam;
    bool operator==(const Message &) const = default;
};
std::vector<Message> takeMessages();
void hostMessage(int32_t id, int32_t wParam, int32_t lParam);

// Calls of the log from index first on whose names keep() accepts, as
// "NAME(args)" texts.
std::vector<std::string> callTexts(size_t first, bool (*keep)(const std::string &));
// Drawers, gray switches, graphics passes and viewports: what the painter does.
bool isPainterCall(const std::string &name);

class MapViewTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Sets a parameter through the configuration (its side effects run).
    static void setParam(int32_t id, int32_t value);
    static void setRect(int32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom);
    // Starts the map view (MAPPUB_Startup) and the business map module.
    int32_t startMapView();
    void stopMapView();
    // Advances the virtual clock, running due timers.
    static void advance(int64_t ms);
    static size_t logSize() { return fake::calls().size(); }

    std::string root_;
    std::u16string rootUnits_;
    bool started_ = false;
};

}  // namespace navi::test

namespace navi::test {
// Guidance as the map view sees it: the guide routes listed (at most 6) and
// the junction zoom rectangle of the current zoom kind.
void setGuideRoutes(const std::vector<void *> &routes);
void setZoomRect(const tagGRECT &rect);
}  // namespace navi::test

namespace navi::test {
// The favourites the favourites manager hands the map (none unless set).
void setFavourites(const std::vector<tagGFAVDRAWCATEGORY> &categories);
}  // namespace navi::test
