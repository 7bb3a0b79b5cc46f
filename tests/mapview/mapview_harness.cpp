// Harness of the map view suites (mapview_harness.h).
#include "tests/mapview/mapview_harness.h"

#include <stdlib.h>

#include <algorithm>
#include <cmath>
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
    nameWords.assign(static_cast<size_t>(lists.roadNames + 1), tagGPOINTOBJ{});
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
    info.fMapAngle = o.rotation;
    info.nHorizonRow = o.horizonRow;
    info.fNearRate = o.nearRate;
    info.fFarRate = o.farRate;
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

int32_t GGI_BeginPaint(int32_t pass, const tagGRGBA *background)
{
    FAKE_CALL(arg(pass));
    navi::test::ggiPaintColours().push_back(background != nullptr ? *background : tagGRGBA{255, 255, 255, 255});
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
    if (attr != nullptr) {
        navi::test::ggiMapObjAttrs().push_back(*attr);
    }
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

int32_t GUD_GetGuideRouteList(void **routes, int32_t capacity, int32_t *count)
{
    FAKE_CALL(arg(capacity));
    const int32_t n = std::min<int32_t>(capacity, static_cast<int32_t>(s_routes.size()));
    for (int32_t i = 0; i < n; ++i) {
        routes[i] = s_routes[static_cast<size_t>(i)];
    }
    if (count != nullptr) {
        *count = n;
    }
    return 0;
}

__attribute__((weak)) int32_t MAPGUD_GetZoomRect(tagGRECT *rect)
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

/* ---- Recording text and bitmap drawing (weak: a suite may define its own) ---------------- */

namespace {
std::vector<navi::test::DrawnText> s_drawnTexts;
std::vector<navi::test::DrawnBitmap> s_drawnBitmaps;
std::map<int32_t, tagGBITMAP *> s_decoded;
std::map<int32_t, tagGBITMAP *> s_loaded;
const bool s_drawingReset = navi::fake::onReset([] {
    s_drawnTexts.clear();
    s_drawnBitmaps.clear();
    s_decoded.clear();
    s_loaded.clear();
});
}  // namespace

const std::vector<navi::test::DrawnText> &navi::test::drawnTexts() { return s_drawnTexts; }
const std::vector<navi::test::DrawnBitmap> &navi::test::drawnBitmaps() { return s_drawnBitmaps; }
void navi::test::setDecodedBitmap(int32_t id, tagGBITMAP *bitmap) { s_decoded[id] = bitmap; }

__attribute__((weak)) int32_t GGI_DrawText(tagGGIATTR *attr, tagGGITEXTITEM *item)
{
    if (attr == nullptr || item == nullptr) {
        return FAKE_CALL("null");
    }
    navi::test::DrawnText t;
    t.attr = *attr;
    t.x = item->fX;
    t.y = item->fY;
    t.anchorMode = item->nAnchorMode;
    const uint16_t *at = item->pText;
    for (int32_t l = 0; at != nullptr && l < item->nLineCount && l < 8; ++l) {
        const int32_t n = item->acLineLen[l] > 0 ? item->acLineLen[l] : 0;
        t.lines.emplace_back(reinterpret_cast<const char16_t *>(at), static_cast<size_t>(n));
        at += n;
    }
    s_drawnTexts.push_back(t);
    return FAKE_CALL(arg(item->nLineCount), argFloat(item->fX), argFloat(item->fY));
}

__attribute__((weak)) int32_t GGI_DrawBitmap(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGFRECT *dst,
                                             const tagGRECT *src, int32_t count)
{
    if (attr == nullptr || bitmap == nullptr || dst == nullptr) {
        return FAKE_CALL("null");
    }
    navi::test::DrawnBitmap b;
    b.attr = *attr;
    b.bitmap = bitmap;
    b.dst.assign(dst, dst + (count > 0 ? count : 0));
    if (attr->stWords.pnAngles != nullptr && attr->stWords.nAngleMode != 0) {
        const int32_t n = attr->stWords.nAngleMode == 1 ? 1 : std::max(count, 0);
        b.angles.assign(attr->stWords.pnAngles, attr->stWords.pnAngles + n);
    }
    if (src != nullptr) {
        b.hasSrc = true;
        b.src = *src;
    }
    s_drawnBitmaps.push_back(b);
    return FAKE_CALL(arg(bitmap->nID), arg(count));
}

// Stretching hands the picture back unchanged; the request's size is logged.
__attribute__((weak)) tagGBITMAP *GGI_StretchBitmap(tagGBITMAP *bitmap, const tagGPICATTR *request)
{
    FAKE_CALL(argPtr(bitmap), request != nullptr ? arg(request->nDstWidth) : "null",
              request != nullptr ? arg(request->nDstHeight) : "null", request != nullptr ? arg(request->unFlags) : "null");
    return bitmap;
}

__attribute__((weak)) tagGBITMAP *GGI_LoadBuffer(const uint8_t *bytes, int32_t length, int32_t id,
                                                 const tagGPICATTR *attr)
{
    FAKE_CALL(bytes != nullptr ? "bytes" : "null", arg(length), arg(id), attr != nullptr ? arg(attr->unFlags) : "null");
    if (bytes == nullptr) {
        auto it = s_loaded.find(id);
        return it == s_loaded.end() ? nullptr : it->second;
    }
    auto it = s_decoded.find(id);
    if (it == s_decoded.end() || it->second == nullptr) {
        return nullptr;
    }
    s_loaded[id] = it->second;
    return it->second;
}

/* ---- Drawing calls of the recording graphics interface ------------------------------------ */

namespace {
std::vector<navi::test::GgiDraw> s_ggiDraws;
std::vector<tagGMAPOBJATTR> s_mapObjAttrs;
std::vector<tagGRGBA> s_paintColours;
navi::test::GgiPolygonSink s_polygonSink = nullptr;
navi::test::GgiPolylineSink s_polylineSink = nullptr;
const bool s_ggiDrawReset = onReset([] {
    s_ggiDraws.clear();
    s_mapObjAttrs.clear();
    s_paintColours.clear();
    s_polygonSink = nullptr;
    s_polylineSink = nullptr;
});

navi::test::GgiDraw &ggiDrawStart(const char *name, const tagGGIATTR *attr, int32_t count)
{
    navi::test::GgiDraw draw;
    draw.name = name;
    draw.logIndex = navi::fake::calls().size();
    record(name, {arg(count)});
    if (attr != nullptr) {
        draw.attr = *attr;
        if (attr->stLine.pnDash != nullptr && attr->stLine.nDashCount > 0) {
            draw.dash.assign(attr->stLine.pnDash, attr->stLine.pnDash + attr->stLine.nDashCount);
        }
    }
    if (!s_mapObjAttrs.empty()) {
        draw.mapObjAttr = s_mapObjAttrs.back();
    }
    s_ggiDraws.push_back(std::move(draw));
    return s_ggiDraws.back();
}

std::vector<tagGPOINT> ggiCopy(const tagGPOINT *points, int32_t count)
{
    return points != nullptr && count > 0 ? std::vector<tagGPOINT>(points, points + count) : std::vector<tagGPOINT>();
}
std::vector<uint16_t> ggiCopy(const uint16_t *items, int32_t count)
{
    return items != nullptr && count > 0 ? std::vector<uint16_t>(items, items + count) : std::vector<uint16_t>();
}
}  // namespace

std::vector<navi::test::GgiDraw> &navi::test::ggiDraws() { return s_ggiDraws; }
std::vector<tagGMAPOBJATTR> &navi::test::ggiMapObjAttrs() { return s_mapObjAttrs; }
std::vector<tagGRGBA> &navi::test::ggiPaintColours() { return s_paintColours; }
void navi::test::setGgiSinks(GgiPolygonSink polygons, GgiPolylineSink polylines)
{
    s_polygonSink = polygons;
    s_polylineSink = polylines;
}

int32_t GGI_DrawPolylines(const tagGGIATTR *attr, const tagGGIPOLYLINE *lines, int32_t count)
{
    navi::test::GgiDraw &draw = ggiDrawStart("GGI_DrawPolylines", attr, count);
    for (int32_t i = 0; lines != nullptr && i < count; ++i) {
        draw.lines.push_back({ggiCopy(lines[i].pstPoints, lines[i].nPointCount), lines[i].unFlags});
    }
    return s_polylineSink != nullptr ? s_polylineSink(attr, lines, count) : 0;
}

int32_t GGI_DrawPolygons(const tagGGIATTR *attr, const tagGGIPOLYGON *polygons, int32_t count)
{
    navi::test::GgiDraw &draw = ggiDrawStart("GGI_DrawPolygons", attr, count);
    for (int32_t i = 0; polygons != nullptr && i < count; ++i) {
        const tagGGIPOLYGON &p = polygons[i];
        draw.polygons.push_back({ggiCopy(p.pstPoints, p.nPointCount), ggiCopy(p.pusTriangles, 3 * p.nTriangleCount),
                                 p.nTexOriginX, p.nTexOriginY});
    }
    return s_polygonSink != nullptr ? s_polygonSink(attr, polygons, count) : 0;
}

int32_t GGI_DrawRaiseObjects(const tagGGIATTR *attr, const tagGGIRAISEOBJ *objects, int32_t count)
{
    navi::test::GgiDraw &draw = ggiDrawStart("GGI_DrawRaiseObjects", attr, count);
    for (int32_t i = 0; objects != nullptr && i < count; ++i) {
        const tagGGIRAISEOBJ &o = objects[i];
        draw.raised.push_back({o, ggiCopy(o.pstPoints, o.nPointCount), ggiCopy(o.pusTriangles, 3 * o.nTriangleCount)});
    }
    return 0;
}

int32_t GGI_DrawModels(const tagGGIATTR *attr, const tagGGIMODELOBJ *models, int32_t count)
{
    navi::test::GgiDraw &draw = ggiDrawStart("GGI_DrawModels", attr, count);
    if (models != nullptr && count > 0) {
        draw.models.assign(models, models + count);
    }
    return 0;
}

int32_t GGI_DrawScopeCircle(const tagGGIATTR *attr, const tagGGICIRCLEOBJ *circles, int32_t count)
{
    navi::test::GgiDraw &draw = ggiDrawStart("GGI_DrawScopeCircle", attr, count);
    if (circles != nullptr && count > 0) {
        draw.circles.assign(circles, circles + count);
    }
    return 0;
}

namespace {
std::vector<navi::test::Rotation> s_rotations;
const bool s_rotationReset = onReset([] { s_rotations.clear(); });
}  // namespace

const std::vector<navi::test::Rotation> &navi::test::rotations() { return s_rotations; }

__attribute__((weak)) tagGBITMAP *GGI_RotateBitmap(tagGBITMAP *bitmap, const tagGPICATTR *request)
{
    navi::test::Rotation r;
    r.id = bitmap != nullptr ? bitmap->nID : 0;
    r.flags = request != nullptr ? request->unFlags : 0;
    r.angle = request != nullptr && request->pnAngle != nullptr && request->nAngleCount > 0 ? request->pnAngle[0] : 0;
    s_rotations.push_back(r);
    FAKE_CALL(arg(r.id), arg(static_cast<int32_t>(r.flags)), arg(r.angle));
    return bitmap;
}

__attribute__((weak)) tagGBITMAP *GGI_GenBitmap(const tagGBITMAP *bitmap, uint32_t texFlags)
{
    FAKE_CALL(bitmap != nullptr ? arg(bitmap->nID) : "null", arg(static_cast<int32_t>(texFlags)));
    return const_cast<tagGBITMAP *>(bitmap);
}

/* ---- Geometry of the scene fake (weak) ------------------------------------------------------ */

namespace {
int32_t s_sceneDistance = -1;
const bool s_distanceReset = onReset([] { s_sceneDistance = -1; });

const SceneObject *sceneObject(void *mapObj)
{
    auto &objects = SceneFake::get().objects;
    auto it = objects.find(mapObj);
    return it == objects.end() ? nullptr : &it->second;
}

void sceneProject(const SceneObject &o, int32_t x, int32_t y, float *sx, float *sy)
{
    *sx = static_cast<float>(o.width) / 2.0f + static_cast<float>(x - o.centerX) / 10.0f;
    *sy = static_cast<float>(o.height) / 2.0f - static_cast<float>(y - o.centerY) / 10.0f;
}

float sceneBearing(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    double a = std::atan2(static_cast<double>(x2 - x1), static_cast<double>(y2 - y1)) * 180.0 / 3.14159265358979;
    if (a < 0.0) {
        a += 360.0;
    }
    return static_cast<float>(a);
}
}  // namespace

void navi::test::setSceneDistance(int32_t metres) { s_sceneDistance = metres; }

__attribute__((weak)) int32_t pub_ConvertCoord(void *mapObj, int32_t kind, int32_t *mapX, int32_t *mapY,
                                               float *screenX, float *screenY)
{
    const SceneObject *o = sceneObject(mapObj);
    if (o == nullptr || mapX == nullptr || mapY == nullptr || screenX == nullptr || screenY == nullptr) {
        return -1;
    }
    switch (kind) {
    case 0:
        *mapX = o->centerX + static_cast<int32_t>((*screenX - static_cast<float>(o->width) / 2.0f) * 10.0f);
        *mapY = o->centerY - static_cast<int32_t>((*screenY - static_cast<float>(o->height) / 2.0f) * 10.0f);
        return 0;
    case 1:
        sceneProject(*o, *mapX, *mapY, screenX, screenY);
        if (*screenX < 0.0f || *screenY < 0.0f || *screenX >= static_cast<float>(o->width) ||
            *screenY >= static_cast<float>(o->height)) {
            *screenX = *screenY = -1.0f;
            return 0x0FFFFFFF;
        }
        return 0;
    case 2:
        *screenX = static_cast<float>(o->centerX - *mapX);
        *screenY = static_cast<float>(*mapY - o->centerY);
        return 0;
    default:
        return -1;
    }
}

__attribute__((weak)) int32_t pub_LinetoLine(void *mapObj, void *points, int32_t count, void *out, int32_t *pieces)
{
    FAKE_CALL(argPtr(mapObj), arg(count));
    static tagGPOINT clipped[2];
    const SceneObject *o = sceneObject(mapObj);
    const auto *in = static_cast<const tagGPOINT *>(points);
    if (o == nullptr || in == nullptr || out == nullptr || pieces == nullptr || count != 2) {
        return 0;
    }
    float x0, y0, x1, y1;
    sceneProject(*o, in[0].x, in[0].y, &x0, &y0);
    sceneProject(*o, in[1].x, in[1].y, &x1, &y1);
    // Liang-Barsky against [0, w - 1] x [0, h - 1].
    double t0 = 0.0, t1 = 1.0;
    const double dx = x1 - x0, dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0, o->width - 1.0 - x0, y0, o->height - 1.0 - y0};
    for (int32_t i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) {
                return 0;
            }
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
    }
    if (t0 > t1) {
        return 0;
    }
    const float ends[4] = {static_cast<float>(x0 + t0 * dx), static_cast<float>(y0 + t0 * dy),
                           static_cast<float>(x0 + t1 * dx), static_cast<float>(y0 + t1 * dy)};
    for (int32_t i = 0; i < 2; ++i) {
        std::memcpy(&clipped[i].x, &ends[2 * i], sizeof(float));
        std::memcpy(&clipped[i].y, &ends[2 * i + 1], sizeof(float));
        clipped[i].z = 0;
    }
    pieces[0] = 2;
    *static_cast<tagGPOINT **>(out) = clipped;
    return 1;
}

__attribute__((weak)) int32_t pub_LineClipToLonLat(void *points, int32_t count, void *out, int32_t *pieces, void *mapObj)
{
    FAKE_CALL(argPtr(mapObj), arg(count));
    static std::vector<tagGPOINT> copy;
    const auto *in = static_cast<const tagGPOINT *>(points);
    if (in == nullptr || out == nullptr || pieces == nullptr || count < 1) {
        return 0;
    }
    copy.assign(in, in + count);
    pieces[0] = count;
    *static_cast<tagGPOINT **>(out) = copy.data();
    return 1;
}

__attribute__((weak)) int32_t pub_CalcLineDir(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    return static_cast<int32_t>(sceneBearing(x1, y1, x2, y2));
}

__attribute__((weak)) float pub_CalcScreenAngle(void *mapObj, int32_t x1, int32_t y1, int32_t, int32_t x2, int32_t y2,
                                                int32_t)
{
    FAKE_CALL(argPtr(mapObj));
    return sceneBearing(x1, y1, x2, y2);
}

__attribute__((weak)) int32_t pub_CalcP2PDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (s_sceneDistance >= 0) {
        return s_sceneDistance;
    }
    return static_cast<int32_t>(std::hypot(static_cast<double>(x2 - x1), static_cast<double>(y2 - y1)) / 10.0);
}
