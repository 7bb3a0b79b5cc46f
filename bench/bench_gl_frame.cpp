// Frame time of a synthetic city frame on the OpenGL ES 2 backend (Mesa's
// software rasteriser when there is no GPU), 800 x 480: 5,000 textured roads
// in 16 map tiles, 2,000 areas, 500 coloured buildings in pass 2 and 300
// labels drawn as glyph text (half Latin, half CJK, from the fonts of the
// build tree's navi-data, through the glyph textures of the text renderer).
// The roads cover every pixel of the frame about 33 times over with blended,
// textured fragments (the frame is white road body under the labels), so on
// llvmpipe the rasteriser, not the engine, sets the frame time.
// Benchmarks are named BM_<comparison>/<side>; bench/run.sh pairs them:
//
//   gl_city_frame  the whole frame, rasterised, wall-clock time. "ours" draws
//                  in tile mode, where the road and building caches hold the
//                  triangulated geometry after the first frame (and a tile
//                  whose roads all come from the cache is drawn from one GL
//                  buffer); "uncached" draws the same frame outside tile
//                  mode, so that every road and building is triangulated and
//                  handed to GL every frame. gl_calls counts the GL calls of
//                  one frame, road_vertices the road strip vertices it built.
//   gl_city_cpu    the same two frames against a GL driver that takes every
//                  call and draws nothing: the engine's own CPU time per
//                  frame, without the rasteriser (frames/s).
//   gl-frame       the same scene through the graphics interface (GGI_*)
//                  into the same 800 x 480 frame: the GL backend in tile
//                  mode ("ours", rasterised and finished) against the
//                  software backend ("soft", anti-aliased, into a 5-6-5
//                  frame in memory). The software backend does not draw
//                  buildings; both lay their labels out themselves.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Engine/graphics/font/gfont.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/graphics/ggi_contract.h"
#include "Engine/graphics/gl/ggles.h"
#include "Engine/graphics/gl/groadtile.h"
#include "Engine/graphics/gl/gtextgl.h"
#include "Engine/graphics/soft/pub_soft.h"
#include "platform/gl/gl_context.h"
#include "tests/graphics/gl/gl_counter.h"

// The interface starts and stops the picture facade; the scene uses no
// picture package, so its start is answered here (linked with --wrap).
extern "C" {
int32_t __wrap_GPIC_Initialize(const GCHAR *, const int32_t *) {
    return 0;
}
int32_t __wrap_GPIC_DeInitialize(void) {
    return 0;
}
}

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 480;
constexpr int kTiles = 16;
constexpr int kRoads = 5000;
constexpr int kRoadPoints = 8;
constexpr int kAreas = 2000;
constexpr int kBuildings = 500;
constexpr int kLabels = 300;
constexpr int kFontSize = 16;
constexpr uint32_t kClearColour = 0xFFE0E0E0u;  // 0xAABBGGRR
constexpr tagGRGBA kClearRgba = {0xE0, 0xE0, 0xE0, 0xFF};

// Label texts: street names and places, Latin and CJK in turn.
const std::u16string kLabelTexts[] = {
    u"Main St",   u"\u4e2d\u5c71\u8def",        // Zhongshan Road
    u"Exit 12",   u"\u4eba\u6c11\u5e7f\u573a",  // People's Square
    u"Park Ave",  u"\u5317\u4eac\u7ad9",        // Beijing Station
    u"Ring Rd 2", u"\u9ec4\u6cb3\u5927\u6865",  // Yellow River Bridge
    u"Museum",    u"\u897f\u76f4\u95e8",        // Xizhimen
};

// One laid-out label: its code units and, per code unit, position and box;
// the anchor and text for the interface, which lays labels out itself.
struct Label {
    std::vector<uint16_t> codes;
    std::vector<float> positions;
    std::vector<float> boxes;
    float x = 0.0f;
    float y = 0.0f;
};

struct City {
    std::vector<tagGPOINT> roadPoints;
    std::vector<tagGGIPOLYLINE> roads;  // kRoads / kTiles per tile, tile after tile
    std::vector<tagGPOINT> roadPointsFloat;  // the same as float bits (anti-aliased software lines)
    std::vector<tagGGIPOLYLINE> roadsFloat;
    std::vector<tagGPOINT> areaPoints;
    std::vector<uint16_t> areaTriangles;
    std::vector<tagGGIPOLYGON> areas;
    std::vector<tagGPOINT> buildingPoints;
    std::vector<uint16_t> buildingTriangles;
    std::vector<tagGGIRAISEOBJ> buildings;
    std::vector<Label> labels;
    std::vector<uint8_t> texels;
    tagGBITMAP texture{};
};

tagGMAPOBJATTR FlatAttr(bool tiled) {
    tagGMAPOBJATTR attr = {};
    attr.nMode = tiled ? 1 : 0;
    attr.bTile = tiled ? 1 : 0;
    attr.fScaleX = attr.fScaleZ = 1.0f;
    attr.fScaleValue = 15.0f;
    attr.fLevelLengthFactor = attr.fViewLengthFactor = attr.fModelScale = 1.0f;
    attr.nScaleLevel = 3;
    for (int i = 0; i < 4; ++i) {
        attr.afModelView[5 * i] = 1.0f;
        attr.afTileModelView[5 * i] = 1.0f;
    }
    attr.afProjection[0] = 2.0f / kWidth;
    attr.afProjection[9] = -2.0f / kHeight;
    attr.afProjection[12] = -1.0f;
    attr.afProjection[13] = 1.0f;
    attr.afProjection[15] = 1.0f;
    return attr;
}

// The scene; label layout needs the GL backend started (its glyph sizes).
void MakeCity(City &city) {
    std::mt19937 rng(13);
    std::uniform_int_distribution<int> x(0, kWidth), y(0, kHeight), step(-30, 30);
    city.roadPoints.resize(static_cast<size_t>(kRoads) * kRoadPoints);
    for (int r = 0; r < kRoads; ++r) {
        tagGPOINT p = {x(rng), y(rng), 0};
        for (int k = 0; k < kRoadPoints; ++k) {
            city.roadPoints[static_cast<size_t>(r * kRoadPoints + k)] = p;
            p.x += step(rng);
            p.y += step(rng);
        }
    }
    for (const tagGPOINT &p : city.roadPoints) {
        city.roadPointsFloat.push_back({std::bit_cast<int32_t>(static_cast<float>(p.x)),
                                        std::bit_cast<int32_t>(static_cast<float>(p.y)), 0});
    }
    for (int r = 0; r < kRoads; ++r) {
        const auto at = static_cast<size_t>(r * kRoadPoints);
        const auto index = static_cast<uint32_t>(r % (kRoads / kTiles));
        city.roads.push_back({&city.roadPoints[at], kRoadPoints, index});
        city.roadsFloat.push_back({&city.roadPointsFloat[at], kRoadPoints, index});
    }
    city.areaPoints.resize(static_cast<size_t>(kAreas) * 4);
    city.areaTriangles = {0, 1, 2, 0, 2, 3};
    for (int a = 0; a < kAreas; ++a) {
        const int ax = x(rng), ay = y(rng);
        tagGPOINT *p = &city.areaPoints[static_cast<size_t>(a) * 4];
        p[0] = {ax, ay, 0};
        p[1] = {ax + 20, ay, 0};
        p[2] = {ax + 20, ay + 20, 0};
        p[3] = {ax, ay + 20, 0};
        tagGGIPOLYGON area = {};
        area.pstPoints = p;
        area.nPointCount = 4;
        area.pusTriangles = city.areaTriangles.data();
        area.nTriangleCount = 2;
        city.areas.push_back(area);
    }
    city.buildingPoints.resize(static_cast<size_t>(kBuildings) * 5);
    city.buildingTriangles = {0, 1, 2, 0, 2, 3};
    for (int b = 0; b < kBuildings; ++b) {
        const int bx = x(rng), by = y(rng);
        tagGPOINT *p = &city.buildingPoints[static_cast<size_t>(b) * 5];
        p[0] = {bx, by, 0};
        p[1] = {bx + 12, by, 0};
        p[2] = {bx + 12, by + 12, 0};
        p[3] = {bx, by + 12, 0};
        p[4] = p[0];
        tagGGIRAISEOBJ o = {};
        o.pstPoints = p;
        o.nPointCount = 5;
        o.nX1 = bx;
        o.nY1 = by;
        o.nX2 = bx + 12;
        o.nY2 = by + 12;
        o.nFloors = 6;
        o.pusTriangles = city.buildingTriangles.data();
        o.nTriangleCount = 2;
        o.nIndex = b % (kBuildings / kTiles + 1);
        o.fRaiseRate = 1.0f;
        city.buildings.push_back(o);
    }
    // Labels laid out left to right from a random point, each glyph box the
    // size of its glyph (rendered here once, as a text layout would).
    for (int i = 0; i < kLabels; ++i) {
        Label label;
        float lx = static_cast<float>(x(rng)), ly = static_cast<float>(y(rng));
        label.x = lx;
        label.y = ly;
        for (char16_t c : kLabelTexts[i % std::size(kLabelTexts)]) {
            const auto code = static_cast<uint16_t>(c);
            const tagGCHARINFO *g = GTextRender_GetCharInfo(code, kFontSize, 0);
            const float w = g != nullptr ? g->pstTex->ucWidth : kFontSize / 2.0f;
            const float h = g != nullptr ? g->pstTex->ucHeight : 0.0f;
            label.codes.push_back(code);
            label.positions.insert(label.positions.end(), {lx + w / 2.0f, ly, 0.0f});
            label.boxes.insert(label.boxes.end(), {0.0f, 0.0f, w, h});
            lx += w + 1.0f;
        }
        city.labels.push_back(std::move(label));
    }
    city.texels.assign(16 * 16 * 4, 0xFF);
    city.texture.nWidth = city.texture.nHeight = 16;
    city.texture.nBytesPerPixel = 4;
    city.texture.nPitch = 64;
    city.texture.ePixelFormat = GPF_RGBA8888;
    city.texture.pPixels = city.texels.data();
    city.texture.nPixelBytes = static_cast<int32_t>(city.texels.size());
    GGL_BitmapGenTexture(&city.texture, 0);
}

void SetTile(tagGGIATTR &attr, int tile) {
    std::memset(attr.aucTileKey, 0, sizeof(attr.aucTileKey));
    const uint32_t mesh = static_cast<uint32_t>(tile + 1);
    std::memcpy(attr.aucTileKey + 4, &mesh, sizeof(mesh));
}

// The attribute records of the scene's layers.
tagGGIATTR AreaStyle() {
    tagGGIATTR area = {};
    area.eDrawMode = GGI_DRAW_3D;
    area.stPolygon.stFillColor = {120, 200, 120, 255};
    return area;
}

tagGGIATTR RoadStyle(City &city) {
    tagGGIATTR road = {};
    road.eDrawMode = GGI_DRAW_3D;
    road.stLine.stColor = {255, 255, 255, 255};
    road.stLine.stBorderColor = {90, 90, 90, 255};
    road.stLine.pstTexture = &city.texture;
    road.unTileLineCount = kRoads / kTiles;
    return road;
}

tagGGIATTR BuildingStyle(City &city) {
    tagGGIATTR building = {};
    building.stPolygon.pstFillTexture = &city.texture;
    building.stPolygon.stFillColor = {255, 255, 255, 200};
    building.sTileBlockCount = kBuildings / kTiles + 1;
    return building;
}

tagGGIATTR TextStyle() {
    tagGGIATTR text = {};
    text.stText.nFontWidth = kFontSize;
    text.stText.nFontHeight = kFontSize;
    text.stText.stTextColour = {30, 30, 30, 255};
    text.stText.nAlign = GGI_ALIGN_CENTER;
    text.stText.nIntPos = 1;
    text.stText.fGLScale = 1.0f;
    text.stWords.nPixelSnap = 1;
    return text;
}

// Roads of the frame: borders, then the road bodies, tile by tile.
template <typename Draw>
void DrawRoads(tagGGIATTR &road, const std::vector<tagGGIPOLYLINE> &roads, Draw draw) {
    const int perTile = kRoads / kTiles;
    for (int pass = 1; pass >= 0; --pass) {
        road.stLine.bBorder = pass;
        road.stLine.nWidth = pass == 1 ? 8 : 6;
        for (int t = 0; t < kTiles; ++t) {
            SetTile(road, t);
            draw(&road, &roads[static_cast<size_t>(t * perTile)], perTile);
        }
    }
}

// Buildings of pass 2, tile by tile.
template <typename Draw>
void DrawBuildings(tagGGIATTR &building, const std::vector<tagGGIRAISEOBJ> &buildings, Draw draw) {
    const int perTile = kBuildings / kTiles + 1;
    for (int t = 0; t * perTile < kBuildings; ++t) {
        SetTile(building, t);
        const int n = std::min(perTile, kBuildings - t * perTile);
        draw(&building, &buildings[static_cast<size_t>(t * perTile)], n);
    }
}

// One frame through the GL backend's entry points, finished.
[[gnu::noinline]] void DrawFrame(City &city, const tagGMAPOBJATTR &view) {
    GGL_BeginPaint(0, &kClearColour);
    GGL_SetMapObjectAttr(&view);
    const tagGGIATTR area = AreaStyle();
    GGL_DrawPolygons(&area, city.areas.data(), kAreas);
    tagGGIATTR road = RoadStyle(city);
    DrawRoads(road, city.roads, GGL_DrawPolylines);
    GGL_BeginPaint(2, nullptr);
    tagGGIATTR building = BuildingStyle(city);
    DrawBuildings(building, city.buildings, GGL_DrawRaiseObjects);
    GGL_EndPaint(2);
    tagGGIATTR text = TextStyle();
    for (const Label &label : city.labels) {
        const tagGGLSTRING str = {label.codes.data(), static_cast<int32_t>(label.codes.size()),
                                  label.positions.data(), label.boxes.data(), nullptr};
        GGL_DrawString(&text, &str);
    }
    GGL_EndPaint(0);
    __glFinish();
}

// One frame through the graphics interface with the backend it was started
// with; target is the software frame (null under GL, which is finished).
[[gnu::noinline]] void DrawFrameGGI(City &city, const tagGMAPOBJATTR &view, tagGBITMAP *target) {
    const bool soft = target != nullptr;
    if (soft) {
        // The host's clear of the frame buffer before the map is drawn.
        const uint16_t clear = static_cast<uint16_t>(((kClearRgba.r >> 3) << 11) | ((kClearRgba.g >> 2) << 5) |
                                                     (kClearRgba.b >> 3));
        std::fill_n(reinterpret_cast<uint16_t *>(target->pPixels), kWidth * kHeight, clear);
    }
    GGI_BeginPaint(0, &kClearRgba);
    GGI_SetMapObjectAttr(&view);
    tagGGIATTR area = AreaStyle();
    GGI_SetBitmapAttr(&area, target);
    GGI_DrawPolygons(&area, city.areas.data(), kAreas);
    tagGGIATTR road = RoadStyle(city);
    GGI_SetBitmapAttr(&road, target);
    DrawRoads(road, soft ? city.roadsFloat : city.roads, GGI_DrawPolylines);
    GGI_BeginPaint(2, nullptr);
    tagGGIATTR building = BuildingStyle(city);
    GGI_SetBitmapAttr(&building, target);
    DrawBuildings(building, city.buildings, GGI_DrawRaiseObjects);
    GGI_EndPaint(2);
    tagGGIATTR text = TextStyle();
    GGI_SetBitmapAttr(&text, target);
    for (const Label &label : city.labels) {
        tagGGITEXTITEM item = {};
        item.pText = label.codes.data();
        item.acLineLen[0] = static_cast<int8_t>(label.codes.size());
        item.nLineCount = 1;
        item.fX = label.x;
        item.fY = label.y;
        GGI_DrawText(&text, &item);
    }
    GGI_EndPaint(0);
    if (!soft) {
        __glFinish();
    }
}

int32_t EnglishLanguage() {
    return 1;
}

// The fonts of the build tree: the CJK face, and the Latin face for Western
// characters under the English language. Loaded once per program.
bool LoadFonts() {
    static int loaded = -1;
    if (loaded < 0) {
        const std::string dir = NAVI_FONT_DIR;
        const uint8_t widths[] = {kFontSize};
        loaded = FONT_SetFontInfo(widths, 1) == 0 ? 1 : 0;
        for (auto [kind, name] : {std::pair{FONT_KIND_CHN, "/simhei.ttf"}, std::pair{FONT_KIND_ENG, "/arial.ttf"}}) {
            const std::string path = dir + name;
            std::vector<GCHAR> wide(path.begin(), path.end());
            wide.push_back(0);
            if (!std::filesystem::exists(path) || FONT_InitFont(kind, wide.data()) != 0) {
                loaded = 0;
            }
        }
        g_stParam.pfnGetLanguage = EnglishLanguage;
    }
    return loaded == 1;
}

// Kept to the end of the program: the driver stays loaded (releasing the
// display at exit leaves driver allocations that leak checkers report).
navi::platform::gl::HeadlessContext &Context() {
    static auto *context = new navi::platform::gl::HeadlessContext;
    static bool made = false;
    if (!made) {
        made = true;
        if (context->create(kWidth, kHeight)) {
            context->makeCurrent();
            GGles_SetProcAddressLoader(&navi::platform::gl::procAddress);
        }
    }
    return *context;
}

/* ---- A GL driver that takes every call and draws nothing ---------------------------- */

// Every entry point returns zero (or nothing) and counts the call; the few
// whose answers the backend acts on answer as a working driver would: names
// for new objects, compiled shaders, linked programs, complete framebuffers.
int64_t s_nullCalls = 0;
GLuint s_nullNames = 0;

template <typename R>
R NullResult() {
    ++s_nullCalls;
    if constexpr (!std::is_void_v<R>) {
        return R{};
    }
}

void NullNames(GLsizei n, GLuint *names) {
    ++s_nullCalls;
    for (GLsizei i = 0; i < n && names != nullptr; ++i) {
        names[i] = ++s_nullNames;
    }
}

void NullObjectParameter(GLuint, GLenum pname, GLint *params) {
    ++s_nullCalls;
    if (params != nullptr) {
        *params = pname == GL_COMPILE_STATUS || pname == GL_LINK_STATUS ? GL_TRUE : 0;
    }
}

const std::map<std::string, void *> &NullTable() {
    static const std::map<std::string, void *> table = [] {
        std::map<std::string, void *> t;
#define GGLES_FN(name, NAME)                                                                   \
    t["gl" #name] = reinterpret_cast<void *>(static_cast<PFNGL##NAME##PROC>([](auto... args) { \
        return NullResult<decltype(std::declval<PFNGL##NAME##PROC>()(args...))>();             \
    }));
#include "Engine/graphics/gl/ggles_functions.inc"
#undef GGLES_FN
        auto create = [] {
            ++s_nullCalls;
            return ++s_nullNames;
        };
        t["glCreateProgram"] = reinterpret_cast<void *>(static_cast<PFNGLCREATEPROGRAMPROC>(create));
        t["glCreateShader"] = reinterpret_cast<void *>(
            static_cast<PFNGLCREATESHADERPROC>([](GLenum) { return (++s_nullCalls, ++s_nullNames); }));
        for (const char *gen : {"glGenBuffers", "glGenTextures", "glGenFramebuffers", "glGenRenderbuffers"}) {
            t[gen] = reinterpret_cast<void *>(&NullNames);
        }
        t["glGetShaderiv"] = reinterpret_cast<void *>(&NullObjectParameter);
        t["glGetProgramiv"] = reinterpret_cast<void *>(&NullObjectParameter);
        auto yes = [](GLuint) -> GLboolean { return (++s_nullCalls, GL_TRUE); };
        t["glIsBuffer"] = reinterpret_cast<void *>(static_cast<PFNGLISBUFFERPROC>(yes));
        t["glIsTexture"] = reinterpret_cast<void *>(static_cast<PFNGLISTEXTUREPROC>(yes));
        t["glCheckFramebufferStatus"] = reinterpret_cast<void *>(static_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(
            [](GLenum) -> GLenum { return (++s_nullCalls, GL_FRAMEBUFFER_COMPLETE); }));
        return t;
    }();
    return table;
}

void *NullProcAddress(const char *name) {
    const auto &table = NullTable();
    const auto it = table.find(name);
    return it == table.end() ? nullptr : it->second;
}

/* ---- Runs ------------------------------------------------------------------------------ */

bool Ready(benchmark::State &state) {
    if (!Context().valid()) {
        state.SkipWithError("no EGL context");
        return false;
    }
    if (!LoadFonts()) {
        state.SkipWithError("the fonts of the build tree's navi-data cannot be loaded");
        return false;
    }
    return true;
}

bool StartGL(benchmark::State &state) {
    tagGGLPARAM param = {};
    param.pfnGetCharBmp = FONT_GetCharBmpFunc;
    if (GGL_Initialize(&param) != 0) {
        state.SkipWithError("GGL_Initialize failed");
        return false;
    }
    return true;
}

void RunFrame(benchmark::State &state, bool tiled) {
    if (!Ready(state) || !StartGL(state)) {
        return;
    }
    {
        City city;
        MakeCity(city);
        const tagGMAPOBJATTR view = FlatAttr(tiled);
        DrawFrame(city, view);  // fills the caches in tile mode
        double calls = 0;
        const int64_t built = GLine_GetBuiltVertexCount();
        {
            navi::test::GLCallCounter counter;
            DrawFrame(city, view);
            calls = counter.total();
        }
        state.counters["road_vertices"] = static_cast<double>(GLine_GetBuiltVertexCount() - built);
        for (auto _ : state) {
            DrawFrame(city, view);
        }
        state.counters["gl_calls"] = calls;
        state.SetItemsProcessed(state.iterations());
        GGL_BitmapDelTexture(&city.texture);
    }
    GGL_DeInitialize();
}

// The frame against the null driver: what the engine itself costs.
void RunEngineFrame(benchmark::State &state, bool tiled) {
    if (!Ready(state)) {
        return;
    }
    GGles_SetProcAddressLoader(&NullProcAddress);
    if (StartGL(state)) {
        City city;
        MakeCity(city);
        const tagGMAPOBJATTR view = FlatAttr(tiled);
        DrawFrame(city, view);
        const int64_t before = s_nullCalls;
        DrawFrame(city, view);
        const int64_t calls = s_nullCalls - before;
        for (auto _ : state) {
            DrawFrame(city, view);
        }
        state.counters["gl_calls"] = static_cast<double>(calls);
        state.SetItemsProcessed(state.iterations());
        state.SetLabel("frames");
        GGL_BitmapDelTexture(&city.texture);
        GGL_DeInitialize();
    }
    GGles_SetProcAddressLoader(&navi::platform::gl::procAddress);
}

// The scene through the interface with the software backend or the GL backend.
void RunInterfaceFrame(benchmark::State &state, bool soft) {
    if (!Ready(state) || !StartGL(state)) {  // the label layout reads the GL glyph sizes
        return;
    }
    City city;
    MakeCity(city);
    GGL_BitmapDelTexture(&city.texture);
    GGL_DeInitialize();
    tagGGIPARAM param = {};
    param.eGGIType = soft ? GGI_TYPE_SOFTWARE : GGI_TYPE_GLES2;
    param.pfnGetLanguage = EnglishLanguage;
    GGI_SetAntialias(1);
    if (GGI_Initialize(&param) != 0) {
        state.SkipWithError("GGI_Initialize failed");
        return;
    }
    std::vector<uint16_t> pixels(static_cast<size_t>(kWidth) * kHeight);
    tagGBITMAP frame = {};
    frame.nID = -1;
    frame.nWidth = kWidth;
    frame.nHeight = kHeight;
    frame.nBytesPerPixel = 2;
    frame.nPitch = kWidth * 2;
    frame.nBitsPerPixel = 16;
    frame.ePixelFormat = GPF_RGB565;
    frame.pPixels = reinterpret_cast<uint8_t *>(pixels.data());
    frame.nPixelBytes = kWidth * kHeight * 2;
    tagGBITMAP *target = soft ? &frame : nullptr;
    if (!soft) {
        GGL_BitmapGenTexture(&city.texture, 0);
    }
    const tagGMAPOBJATTR view = FlatAttr(true);
    DrawFrameGGI(city, view, target);  // fills the caches
    for (auto _ : state) {
        DrawFrameGGI(city, view, target);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("frames");
    if (!soft) {
        GGL_BitmapDelTexture(&city.texture);
    }
    GGI_DeInitialize();
    g_euGGIType = GGI_TYPE_SOFTWARE;
}

void BM_gl_city_frame_ours(benchmark::State &state) {
    RunFrame(state, true);
}

void BM_gl_city_frame_uncached(benchmark::State &state) {
    RunFrame(state, false);
}

void BM_gl_city_cpu_ours(benchmark::State &state) {
    RunEngineFrame(state, true);
}

void BM_gl_city_cpu_uncached(benchmark::State &state) {
    RunEngineFrame(state, false);
}

void BM_gl_frame_ours(benchmark::State &state) {
    RunInterfaceFrame(state, false);
}

void BM_gl_frame_soft(benchmark::State &state) {
    RunInterfaceFrame(state, true);
}

BENCHMARK(BM_gl_city_frame_ours)->Name("BM_gl_city_frame/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_gl_city_frame_uncached)->Name("BM_gl_city_frame/uncached")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_gl_city_cpu_ours)->Name("BM_gl_city_cpu/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_gl_city_cpu_uncached)->Name("BM_gl_city_cpu/uncached")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_gl_frame_ours)->Name("BM_gl-frame/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_gl_frame_soft)->Name("BM_gl-frame/soft")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
