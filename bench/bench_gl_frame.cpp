// Frame time of a synthetic city frame on the OpenGL ES 2 backend (Mesa's
// software rasteriser when there is no GPU), 800 x 480: 5,000 textured roads
// in 16 map tiles, 2,000 areas, 500 coloured buildings in pass 2 and 300
// labels drawn as glyph text (half Latin, half CJK, from the fonts of the
// build tree's navi-data, through the glyph textures of the text renderer).
// "ours" draws in tile mode, where the
// road and building caches hold the triangulated geometry after the first
// frame; "uncached" draws the same frame outside tile mode, so that every
// road and building is triangulated every frame. The GL calls of one frame
// are reported as the counter gl_calls.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Engine/graphics/font/gfont.h"
#include "Engine/graphics/ggi_contract.h"
#include "Engine/graphics/gl/ggles.h"
#include "Engine/graphics/gl/gtextgl.h"
#include "platform/gl/gl_context.h"
#include "tests/graphics/gl/gl_counter.h"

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

// Label texts: street names and places, Latin and CJK in turn.
const std::u16string kLabelTexts[] = {
    u"Main St",   u"\u4e2d\u5c71\u8def",        // Zhongshan Road
    u"Exit 12",   u"\u4eba\u6c11\u5e7f\u573a",  // People's Square
    u"Park Ave",  u"\u5317\u4eac\u7ad9",        // Beijing Station
    u"Ring Rd 2", u"\u9ec4\u6cb3\u5927\u6865",  // Yellow River Bridge
    u"Museum",    u"\u897f\u76f4\u95e8",        // Xizhimen
};

// One laid-out label: its code units and, per code unit, position and box.
struct Label {
    std::vector<uint16_t> codes;
    std::vector<float> positions;
    std::vector<float> boxes;
};

struct City {
    std::vector<tagGPOINT> roadPoints;
    std::vector<tagGGIPOLYLINE> roads;  // kRoads / kTiles per tile, tile after tile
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
    for (int r = 0; r < kRoads; ++r) {
        city.roads.push_back({&city.roadPoints[static_cast<size_t>(r * kRoadPoints)], kRoadPoints,
                              static_cast<uint32_t>(r % (kRoads / kTiles))});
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

void DrawFrame(City &city, const tagGMAPOBJATTR &view) {
    const uint32_t clear = 0xFFE0E0E0u;
    GGL_BeginPaint(0, &clear);
    GGL_SetMapObjectAttr(&view);
    tagGGIATTR area = {};
    area.eDrawMode = GGI_DRAW_3D;
    area.stPolygon.stFillColor = {120, 200, 120, 255};
    GGL_DrawPolygons(&area, city.areas.data(), kAreas);
    tagGGIATTR road = {};
    road.eDrawMode = GGI_DRAW_3D;
    road.stLine.nWidth = 6;
    road.stLine.stColor = {255, 255, 255, 255};
    road.stLine.stBorderColor = {90, 90, 90, 255};
    road.stLine.pstTexture = &city.texture;
    road.unTileLineCount = kRoads / kTiles;
    const int perTile = kRoads / kTiles;
    for (int pass = 1; pass >= 0; --pass) {  // borders, then the road bodies
        road.stLine.bBorder = pass;
        road.stLine.nWidth = pass == 1 ? 8 : 6;
        for (int t = 0; t < kTiles; ++t) {
            SetTile(road, t);
            GGL_DrawPolylines(&road, &city.roads[static_cast<size_t>(t * perTile)], perTile);
        }
    }
    GGL_BeginPaint(2, nullptr);
    tagGGIATTR building = {};
    building.stPolygon.pstFillTexture = &city.texture;
    building.stPolygon.stFillColor = {255, 255, 255, 200};
    building.sTileBlockCount = kBuildings / kTiles + 1;
    const int perTileB = kBuildings / kTiles + 1;
    for (int t = 0; t * perTileB < kBuildings; ++t) {
        SetTile(building, t);
        const int n = std::min(perTileB, kBuildings - t * perTileB);
        GGL_DrawRaiseObjects(&building, &city.buildings[static_cast<size_t>(t * perTileB)], n);
    }
    GGL_EndPaint(2);
    tagGGIATTR text = {};
    text.stText.nFontHeight = kFontSize;
    text.stText.stTextColour = {30, 30, 30, 255};
    text.stWords.nPixelSnap = 1;
    for (const Label &label : city.labels) {
        const tagGGLSTRING str = {label.codes.data(), static_cast<int32_t>(label.codes.size()),
                                  label.positions.data(), label.boxes.data(), nullptr};
        GGL_DrawString(&text, &str);
    }
    GGL_EndPaint(0);
    __glFinish();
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

void RunFrame(benchmark::State &state, bool tiled) {
    if (!Context().valid()) {
        state.SkipWithError("no EGL context");
        return;
    }
    if (!LoadFonts()) {
        state.SkipWithError("the fonts of the build tree's navi-data cannot be loaded");
        return;
    }
    tagGGLPARAM param = {};
    param.pfnGetCharBmp = FONT_GetCharBmpFunc;
    if (GGL_Initialize(&param) != 0) {
        state.SkipWithError("GGL_Initialize failed");
        return;
    }
    {
        City city;
        MakeCity(city);
        const tagGMAPOBJATTR view = FlatAttr(tiled);
        DrawFrame(city, view);  // fills the caches in tile mode
        double calls = 0;
        {
            navi::test::GLCallCounter counter;
            DrawFrame(city, view);
            calls = counter.total();
        }
        for (auto _ : state) {
            DrawFrame(city, view);
        }
        state.counters["gl_calls"] = calls;
        state.SetItemsProcessed(state.iterations());
        GGL_BitmapDelTexture(&city.texture);
    }
    GGL_DeInitialize();
}

void BM_gl_city_frame_ours(benchmark::State &state) {
    RunFrame(state, true);
}

void BM_gl_city_frame_uncached(benchmark::State &state) {
    RunFrame(state, false);
}

BENCHMARK(BM_gl_city_frame_ours)->Name("BM_gl_city_frame/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_gl_city_frame_uncached)->Name("BM_gl_city_frame/uncached")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
