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
#include "Engine/graphics/ggi/ggi_parts.h"
#include "Engine/graphics/ggi_contract.h"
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
    float rotation = 0.0f;       // map rotation in degrees
    int32_t horizonRow = 0;      // projection row of the tilted view
    float nearRate = 1.0f;       // size ratios of the near and far ground
    float farRate = 1.0f;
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
    std::vector<tagGPOINTOBJ> nameWords;   // road names: empty point objects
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

namespace navi::test {
// Text and bitmap drawing as the recording graphics interface saw it
// (GGI_DrawText, GGI_DrawBitmap: weak, so that a suite may define its own),
// cleared by fake::reset(). Each keeps the whole attribute record.
struct DrawnText {
    tagGGIATTR attr;
    std::vector<std::u16string> lines;   // the item's lines, in order
    float x = 0;
    float y = 0;
    int32_t anchorMode = 0;
};
struct DrawnBitmap {
    tagGGIATTR attr;
    const tagGBITMAP *bitmap = nullptr;
    std::vector<tagGFRECT> dst;
    std::vector<int32_t> angles;        // the GL angles (stWords.pnAngles: one, or one per rectangle)
    bool hasSrc = false;
    tagGRECT src{};
};
const std::vector<DrawnText> &drawnTexts();
const std::vector<DrawnBitmap> &drawnBitmaps();
// GGI_LoadBuffer: with bytes it "decodes" to the bitmap set for the id (null
// when none) and caches it under the id; without bytes it only looks the id
// up in that cache.
void setDecodedBitmap(int32_t id, tagGBITMAP *bitmap);
}  // namespace navi::test

namespace navi::test {
// Drawing calls of the recording graphics interface (GGI_DrawPolylines,
// GGI_DrawPolygons, GGI_DrawRaiseObjects, GGI_DrawModels): each is logged as
// "NAME(count)" and kept here with what the backends read: the attribute
// record (its dash pattern copied), copies of the items with their points and
// triangles, and the map-object block last handed over before the call.
struct GgiPolyline {
    std::vector<tagGPOINT> points;
    uint32_t flags = 0;
};
struct GgiPolygon {
    std::vector<tagGPOINT> points;
    std::vector<uint16_t> triangles;
    int32_t texOriginX = 0;
    int32_t texOriginY = 0;
};
struct GgiRaise {
    tagGGIRAISEOBJ obj{};             // pointers as handed over (valid during the call only)
    std::vector<tagGPOINT> points;
    std::vector<uint16_t> triangles;
};
struct GgiDraw {
    std::string name;
    size_t logIndex = 0;              // position of the call in the call log
    tagGGIATTR attr{};
    std::vector<int32_t> dash;
    std::vector<GgiPolyline> lines;
    std::vector<GgiPolygon> polygons;
    std::vector<GgiRaise> raised;
    std::vector<tagGGIMODELOBJ> models;
    std::vector<tagGGICIRCLEOBJ> circles;   // GGI_DrawScopeCircle
    tagGMAPOBJATTR mapObjAttr{};
};
// The drawing calls since the last fake reset, in order.
std::vector<GgiDraw> &ggiDraws();
// Every map-object block handed to GGI_SetMapObjectAttr since the last reset.
std::vector<tagGMAPOBJATTR> &ggiMapObjAttrs();
// The clear colour of every GGI_BeginPaint since the last reset (white for none).
std::vector<tagGRGBA> &ggiPaintColours();
// A backend that also receives the polygon and polyline calls (null: none),
// e.g. the software backend's drawers for a pixel check; cleared at reset.
using GgiPolygonSink = int32_t (*)(const tagGGIATTR *, const tagGGIPOLYGON *, int32_t);
using GgiPolylineSink = int32_t (*)(const tagGGIATTR *, const tagGGIPOLYLINE *, int32_t);
void setGgiSinks(GgiPolygonSink polygons, GgiPolylineSink polylines);
}  // namespace navi::test

namespace navi::test {
// Picture turns of the recording graphics interface (GGI_RotateBitmap, weak):
// each is logged as "GGI_RotateBitmap(id, flags, angle)" and kept here; the
// picture comes back unturned. GGI_GenBitmap (weak) is logged with the id and
// hands the picture back as its cached copy.
struct Rotation {
    int32_t id = 0;
    uint32_t flags = 0;
    int32_t angle = 0;
};
const std::vector<Rotation> &rotations();
}  // namespace navi::test

namespace navi::test {
// Geometry of the scene fake (weak definitions, so that a suite may bring its
// own): pub_ConvertCoord mode 1 puts a map point (millionths of a degree) at
// (w / 2 + (x - centre x) / 10, h / 2 - (y - centre y) / 10) on the screen of
// its object and fails (-1, -1) outside [0, w) x [0, h); mode 2 gives the
// model point (centre x - x, y - centre y); mode 0 inverts mode 1.
// pub_LinetoLine projects the two-point line the same way and clips it to the
// screen (one piece, float bit patterns); pub_LineClipToLonLat hands the
// points back unclipped; pub_CalcLineDir and pub_CalcScreenAngle give the
// bearing from the first point to the second (degrees, 0 north, clockwise);
// pub_CalcP2PDistance gives the distance set here (-1: 0.1 m per unit).
void setSceneDistance(int32_t metres);
}  // namespace navi::test
