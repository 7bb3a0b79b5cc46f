// Harness of the map view suites (mapview_harness.h).
#include "tests/mapview/mapview_harness.h"

#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "Engine/GPI_CODE/gpi_host.h"
#include "Engine/frame/business/gmap.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/map/view/mappub.h"
#include "platform/runloop/runloop.h"
#include "tools/configwriter/configwriter.h"
// C declarations of the scene, guidance and manager functions defined below.
#include "mek_forward_targets.h"
#include "vmmid_forward_targets.h"

namespace navi::test {

namespace {

}  // namespace
std::map<int32_t, int32_t> s_passResults;
namespace {
std::mutex s_messageMutex;
std::vector<Message> s_messages;
}  // namespace

SceneFake &SceneFake::get()
{
    static SceneFake scene;
    return scene;
}

void SceneFake::reset()
{
    lists = SceneLists();
    for (auto &entry : objects) {
        delete static_cast<int32_t *>(entry.first);
    }
    objects.clear();
    frames = 0;
}

void SceneFake::buildFrame()
{
    ++frames;
    shapes.clear();
    areaItems.assign(static_cast<size_t>(lists.areas), {});
    lineItems.assign(static_cast<size_t>(lists.lines), {});
    shapes.resize(static_cast<size_t>(lists.areas + lists.lines));
    for (size_t s = 0; s < shapes.size(); ++s) {
        for (int32_t i = 0; i < lists.pointsPerItem; ++i) {
            shapes[s].push_back({10 * (i + 1), 20 * (i + 1), 0});
        }
    }
    areaTiles.assign(static_cast<size_t>(lists.areas), {});
    for (int32_t t = 0; t < lists.areas; ++t) {
        areaItems[t].nPointCount = lists.pointsPerItem;
        areaItems[t].pstPoints = shapes[t].data();
        areaTiles[t].u16ItemCount = 1;
        areaTiles[t].pstItems = &areaItems[t];
    }
    lineTiles.assign(static_cast<size_t>(lists.lines), {});
    for (int32_t t = 0; t < lists.lines; ++t) {
        lineItems[t].nPointCount = lists.pointsPerItem;
        lineItems[t].pstPoints = shapes[static_cast<size_t>(lists.areas + t)].data();
        lineTiles[t].u16ItemCount = 1;
        lineTiles[t].pstItems = &lineItems[t];
    }
    pointObjs.assign(static_cast<size_t>(lists.points), {});
    for (int32_t i = 0; i < lists.points; ++i) {
        pointObjs[i].stPos = {100 + i, 200 + i, 0};
    }
    blockWords.assign(static_cast<size_t>(lists.blocks + 1), 0);
    nameWords.assign(static_cast<size_t>(lists.roadNames + 1), 0);
    arrowWords.assign(static_cast<size_t>(lists.arrows + 1), 0);
}

void setPassResult(int32_t pass, int32_t result) { s_passResults[pass] = result; }

void hostMessage(int32_t id, int32_t wParam, int32_t lParam)
{
    std::lock_guard<std::mutex> lock(s_messageMutex);
    s_messages.push_back({id, wParam, lParam});
}

std::vector<Message> takeMessages()
{
    std::lock_guard<std::mutex> lock(s_messageMutex);
    std::vector<Message> out;
    out.swap(s_messages);
    return out;
}

std::vector<std::string> callTexts(size_t first, bool (*keep)(const std::string &))
{
    std::vector<std::string> out;
    const std::vector<fake::Call> calls = fake::calls();
    for (size_t i = first; i < calls.size(); ++i) {
        if (keep(calls[i].name)) {
            out.push_back(calls[i].text());
        }
    }
    return out;
}

bool isPainterCall(const std::string &name)
{
    static const char *const kPrefixes[] = {"MAPAREA_Draw", "MAPROAD_Draw", "MAPTMC_Draw", "MAPBUS_Draw",
                                            "MAPROUTE_Draw", "MAPMIS_Draw", "MAPPOINT_Draw", "MAPELE_Draw",
                                            "MAPBLDG_Draw", "MAPTFB_Draw", "MAPTIR_Draw", "MAPGUD_Draw",
                                            "MAPSAFE_Draw", "MAPGUD_ClrZoomMemBlock", "MAPCTRL_SetMapColorGray",
                                            "GGI_BeginPaint", "GGI_EndPaint", "GGI_SetViewPort"};
    for (const char *prefix : kPrefixes) {
        if (name.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

/* ---- Fixture ---------------------------------------------------------------------- */

void MapViewTest::SetUp()
{
    platform::RunLoop &loop = platform::RunLoop::main();
    loop.reset(platform::RunLoop::ClockMode::Virtual);
    loop.bindToCurrentThread();
    gpi::resetForTests();
    fake::reset();
    SceneFake::get().reset();
    s_passResults.clear();
    setGuideRoutes({});
    setFavourites({});
    setZoomRect({0, 0, 0, 0});
    takeMessages();
    char pattern[] = "/tmp/navi-mapview-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = std::string(pattern) + "/";
    configwriter::ConfigSet set = configwriter::defaultConfig();
    ASSERT_TRUE(configwriter::writeConfigSet(root_, set));
    rootUnits_.assign(root_.begin(), root_.end());
    ASSERT_EQ(CFG_Startup(reinterpret_cast<const GCHAR *>(rootUnits_.c_str())), 0);
    // A small landscape view: 80 x 48 main view, a 40 x 24 junction zoom.
    setRect(256, 0, 0, 79, 47);
    setRect(257, 0, 0, 79, 47);
    setRect(258, 40, 0, 79, 23);
    setRect(263, 0, 0, 79, 47);
    setParam(0, 0);
    // Software drawing without anti-aliasing unless a test says otherwise.
    setParam(4361, 0);
    setParam(4367, 0);
    GPI_SetMessageCB(&hostMessage);
}

void MapViewTest::TearDown()
{
    stopMapView();
    CFG_Cleanup();
    gpi::resetForTests();
    SceneFake::get().reset();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

void MapViewTest::setParam(int32_t id, int32_t value) { CFG_SetParam(id, &value); }

void MapViewTest::setRect(int32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    const int32_t rect[4] = {left, top, right, bottom};
    CFG_SetParam(id, rect);
}

int32_t MapViewTest::startMapView()
{
    const int32_t result = MAPPUB_Startup();
    if (result == 0) {
        GMAP_Create();
        started_ = true;
    }
    return result;
}

void MapViewTest::stopMapView()
{
    if (started_) {
        GMAP_Cleanup();
        started_ = false;
    }
    MAPPUB_Cleanup();
}

void MapViewTest::advance(int64_t ms) { platform::RunLoop::main().advance(ms); }

}  // namespace navi::test

using navi::test::SceneFake;
using navi::test::SceneObject;
using namespace navi::fake;

/* ---- Scene fake: the map scene's functions behind the kernel facade -------------------- */

int32_t pub_CreateMapObj(int32_t width, int32_t height, int32_t viewType, void **mapObj)
{
    FAKE_CALL(arg(width), arg(height), arg(viewType));
    if (mapObj == nullptr) {
        return -1;
    }
    void *handle = new int32_t(viewType);
    SceneObject object;
    object.type = viewType;
    object.width = width;
    object.height = height;
    SceneFake::get().objects[handle] = object;
    *mapObj = handle;
    return 0;
}

int32_t pub_CreateMapObjEx(int32_t, int32_t, int32_t, int32_t, int32_t scrLeft, int32_t scrTop, int32_t scrRight,
                           int32_t scrBottom, int32_t viewType, void **mapObj)
{
    FAKE_CALL(arg(scrLeft), arg(scrTop), arg(scrRight), arg(scrBottom), arg(viewType));
    return pub_CreateMapObj(scrRight - scrLeft, scrBottom - scrTop, viewType, mapObj);
}

int32_t pub_ReleaseMapObj(void *mapObj)
{
    FAKE_CALL(argPtr(mapObj));
    auto &objects = SceneFake::get().objects;
    auto it = objects.find(mapObj);
    if (it == objects.end()) {
        return -1;
    }
    objects.erase(it);
    delete static_cast<int32_t *>(mapObj);
    return 0;
}

int32_t pub_ResizeView(void *mapObj, int32_t width, int32_t height)
{
    FAKE_CALL(argPtr(mapObj), arg(width), arg(height));
    auto &objects = SceneFake::get().objects;
    auto it = objects.find(mapObj);
    if (it == objects.end()) {
        return -1;
    }
    it->second.width = width;
    it->second.height = height;
    return 0;
}

int32_t pub_GetMapObjInfo(void *mapObj, void *out)
{
    auto &objects = SceneFake::get().objects;
    auto it = objects.find(mapObj);
    if (it == objects.end() || out == nullptr) {
        return -1;
    }
    const SceneObject &o = it->second;
    tagGMAPOBJINFO info;
    std::memset(&info, 0, sizeof(info));
    info.nCenterX = o.centerX;
    info.nCenterY = o.centerY;
    info.fScaleX = 1.0f;
    info.fScaleY = 1.0f;
    info.fScaleValue = o.scaleValue;
    info.fPitchAngle = o.pitch;
    info.fMinPitchAngle = 20.0f;
    info.stScreenRect = {0, 0, o.width - 1, o.height - 1};
    info.nCameraType = o.camera;
    std::memcpy(out, &info, sizeof(info));
    return 0;
}

void pub_UnSetDriverView(void *mapObj) { FAKE_CALL(argPtr(mapObj)); }
int32_t pub_SetBaseMapRate(float rate) { return FAKE_CALL(argFloat(rate)); }

// Screen point of a drawing point: (x / 10 + 100, 300 - y / 10).
int32_t pub_PointsTransfer(void *mapObj, int32_t count, void *points, void *out)
{
    FAKE_CALL(argPtr(mapObj), arg(count));
    static std::vector<tagGPOINT> floats;
    floats.assign(static_cast<size_t>(count), {});
    const auto *in = static_cast<const tagGPOINT *>(points);
    for (int32_t i = 0; i < count; ++i) {
        const float x = static_cast<float>(in[i].x) / 10.0f + 100.0f;
        const float y = 300.0f - static_cast<float>(in[i].y) / 10.0f;
        std::memcpy(&floats[i].x, &x, sizeof(x));
        std::memcpy(&floats[i].y, &y, sizeof(y));
    }
    *static_cast<tagGPOINT **>(out) = floats.data();
    return count;
}

int32_t pub_GDIPtsTransferToInt(void *mapObj, int32_t count, void *points, void *out)
{
    FAKE_CALL(argPtr(mapObj), arg(count));
    static std::vector<tagGPOINT> ints;
    ints.assign(static_cast<size_t>(count), {});
    const auto *in = static_cast<const tagGPOINT *>(points);
    for (int32_t i = 0; i < count; ++i) {
        ints[i] = {in[i].x / 10 + 100, 300 - in[i].y / 10, 0};
    }
    *static_cast<tagGPOINT **>(out) = ints.data();
    return count;
}

void *map_BeginPreDrawMap(void *mapObj, int32_t mode, int32_t)
{
    FAKE_CALL(argPtr(mapObj), arg(mode));
    SceneFake::get().buildFrame();
    return mapObj;
}
int32_t map_EndPreDrawMap(void *mapObj) { return FAKE_CALL(argPtr(mapObj)); }

namespace {
template <typename T>
int32_t handOut(const char *name, void *mapObj, void *out, std::vector<T> &list, int32_t count)
{
    record(name, {argPtr(mapObj)});
    *static_cast<void **>(out) = count > 0 ? static_cast<void *>(list.data()) : nullptr;
    return count;
}
}  // namespace

int32_t map_GetAreaObject(void *mapObj, void *out)
{
    auto &s = SceneFake::get();
    return handOut("map_GetAreaObject", mapObj, out, s.areaTiles, s.lists.areas);
}
int32_t map_GetLineObject(void *mapObj, void *out)
{
    auto &s = SceneFake::get();
    return handOut("map_GetLineObject", mapObj, out, s.lineTiles, s.lists.lines);
}
int32_t map_GetRoadNameObject(void *mapObj, void *out)
{
    auto &s = SceneFake::get();
    return handOut("map_GetRoadNameObject", mapObj, out, s.nameWords, s.lists.roadNames);
}
int32_t map_GetArrowObject(void *mapObj, void *out)
{
    auto &s = SceneFake::get();
    return handOut("map_GetArrowObject", mapObj, out, s.arrowWords, s.lists.arrows);
}
int32_t map_GetPointObject(void *mapObj, void *out)
{
    auto &s = SceneFake::get();
    return handOut("map_GetPointObject", mapObj, out, s.pointObjs, s.lists.points);
}
int32_t map_GetBlockObject(void *mapObj, void *out)
{
    auto &s = SceneFake::get();
    return handOut("map_GetBlockObject", mapObj, out, s.blockWords, s.lists.blocks);
}
int32_t map_GetCollectSort(void *mapObj, int32_t kinds, void *)
{
    return FAKE_CALL(argPtr(mapObj), arg(kinds));
}

/* ---- Recording graphics interface ------------------------------------------------------- */

int32_t GGI_BeginPaint(int32_t pass, const tagGRGBA *)
{
    FAKE_CALL(arg(pass));
    auto it = navi::test::s_passResults.find(pass);
    return it == navi::test::s_passResults.end() ? 0 : it->second;
}
int32_t GGI_EndPaint(int32_t pass) { return FAKE_CALL(arg(pass)); }
int32_t GGI_SetViewPort(const tagGRECT *rect)
{
    if (rect == nullptr) {
        return FAKE_CALL("null");
    }
    return FAKE_CALL(arg(rect->left), arg(rect->top), arg(rect->right), arg(rect->bottom));
}
void *GGI_SetMapObjectAttr(const tagGMAPOBJATTR *attr)
{
    FAKE_CALL(attr != nullptr ? arg(attr->nScaleLevel) : "null");
    return nullptr;
}
int32_t GGI_GetPixel(tagGBITMAP *bitmap, const tagGRECT *rect)
{
    return FAKE_CALL(argPtr(bitmap), rect ? arg(rect->left) : "null", rect ? arg(rect->top) : "null",
                     rect ? arg(rect->right) : "null", rect ? arg(rect->bottom) : "null");
}
int32_t GGI_SetFontInfo(const uint8_t *, int32_t count) { return FAKE_CALL(arg(count)); }
int32_t GGI_GetTextPixelSize(tagGGIATTR *, const uint16_t *text, int32_t)
{
    // A deterministic metric: half the font for ASCII letters, a quarter otherwise.
    const uint16_t c = text != nullptr ? text[0] : 0;
    return (c >= 'A' && c <= 'z') ? 8 : 4;
}

/* ---- Guidance as the map view sees it ---------------------------------------------------- */

namespace {
std::vector<void *> s_routes;
tagGRECT s_zoomRect = {0, 0, 0, 0};
}  // namespace

void navi::test::setGuideRoutes(const std::vector<void *> &routes) { s_routes = routes; }
void navi::test::setZoomRect(const tagGRECT &rect) { s_zoomRect = rect; }

// Overview objects belong to guidance: made here as scene objects of the
// request's kind (kind + 100 as their type, so that they are told apart).
void *guide_GetOverviewMapObj(void *, int32_t kind, void *)
{
    FAKE_CALL(arg(kind));
    void *object = nullptr;
    pub_CreateMapObj(80, 48, 100 + kind, &object);
    return object;
}

int32_t GUD_GetGuideRouteList(void *routes, int32_t capacity, int32_t *count)
{
    FAKE_CALL(arg(capacity));
    const int32_t n = std::min<int32_t>(capacity, static_cast<int32_t>(s_routes.size()));
    for (int32_t i = 0; i < n; ++i) {
        static_cast<void **>(routes)[i] = s_routes[static_cast<size_t>(i)];
    }
    if (count != nullptr) {
        *count = n;
    }
    return 0;
}

int32_t MAPGUD_GetZoomRect(tagGRECT *rect)
{
    FAKE_CALL();
    if (rect != nullptr) {
        *rect = s_zoomRect;
    }
    return 0;
}

namespace {
std::vector<tagGFAVDRAWCATEGORY> s_favourites;
}  // namespace

void navi::test::setFavourites(const std::vector<tagGFAVDRAWCATEGORY> &categories) { s_favourites = categories; }

int32_t FAV_GetDrawCategories(const tagGFAVDRAWCATEGORY **categories)
{
    FAKE_CALL();
    *categories = s_favourites.empty() ? nullptr : s_favourites.data();
    return static_cast<int32_t>(s_favourites.size());
}
