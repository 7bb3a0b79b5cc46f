// One 800 x 480 frame of the sample city's base map (roads and areas, no
// labels) at scale levels 10 and 7, prepared and painted by the engine
// through its public API (warm mesh cache, anti-aliasing as the data set
// has it), software and OpenGL ES (timed to glFinish, no read-back), against
// Mapnik drawing the same roads and areas from the same GeoJSON at the
// frame's bounds, with a style made from the same style table as the
// engine's theme rows and the same class filter as the frame.
//
// The labels frame: the same at level 12 with the road names the point layer
// draws (characters along their roads, in the size and colour of each name
// class), against Mapnik drawing the same roads and their names along the
// lines (text symbolizer, placement "line") in the same font file at the
// same pixel size and colour, without halo as ours.
//
// Lines: map-frame-soft-L10: ours <v> frames/s, mapnik <v> frames/s, ratio <x>
// (and -gl-, -L7); map-frame-labels-soft-L12 and map-frame-labels-gl-L12.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/graphics/font/gfont.h"
#include "Engine/map/module/map2d.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mapdraw.h"
#include "Engine/map/view/mappoint.h"
#include "bench/base_map_style.h"
#include "bench/mapnik_peer.h"
#include "tools/framewriter/framewriter.h"

namespace {

namespace fw = navi::framewriter;
namespace fs = std::filesystem;

constexpr int32_t kWidth = 800;
constexpr int32_t kHeight = 480;
// The middle of the sample city (Gothenburg, west of the centre).
constexpr int32_t kCarX = 11961500;
constexpr int32_t kCarY = 57700600;

struct Case {
    fw::Backend backend;
    int32_t level;
    bool labels = false;   // the labels frame: road names on both sides
};

// Road-name label types are the road class plus this.
constexpr int32_t kRoadLabelTypeBase = 100;
// Mapnik's extra space between a name's characters per pixel of font size.
constexpr double kNameSpacingPerPixel = 3.0 / 13.0;

// The engine is one per process: one session at a time, that of the case
// run last, opened (and drawn once, so the mesh cache is warm) when a case
// starts whose frame is not open.
struct Frame {
    std::unique_ptr<fw::Session> session;
    fw::Bounds bounds;
    std::set<int32_t> classes;
    bool hasAreas = false;
    std::set<int32_t> nameTypes;   // label types of the frame's road names
    int32_t nameCount = 0;         // road-name labels (characters) of the frame
    // The characters of the frame's names, one run per road (its item index)
    // in list order: one name or more, each forwards or reversed (a name
    // reading against its road's direction).
    std::vector<std::u16string> nameRuns;
    std::string fontPath;          // the font file the names' characters come from
    std::unique_ptr<navi::bench::MapnikPeer> peer;
    std::string error;
};

// The classed GeoJSON (with names: the road names too, and every name in it).
struct ClassedFile {
    std::string path;
    std::set<std::string> names;
};

const ClassedFile &ClassedGeoJson(bool names)
{
    auto write = [](bool withNames) {
        ClassedFile file;
        const std::string out =
            (fs::temp_directory_path() / (withNames ? "navi-bench-roads-named.geojson" : "navi-bench-roads.geojson"))
                .string();
        std::string error;
        if (!navi::bench::WriteClassedGeoJson(NAVI_ROADS_GEOJSON_GZ, out, &error,
                                              withNames ? &file.names : nullptr)) {
            std::fprintf(stderr, "bench_base_map: %s\n", error.c_str());
            return file;
        }
        file.path = out;
        return file;
    };
    if (names) {
        static const ClassedFile named = write(true);
        return named;
    }
    static const ClassedFile plain = write(false);
    return plain;
}

std::string Utf8(const GCHAR *text, size_t units)
{
    std::string out;
    for (size_t i = 0; text != nullptr && i < units && text[i] != 0; ++i) {
        const uint32_t c = text[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string Utf8Path(const GCHAR *path) { return Utf8(path, SIZE_MAX); }

// The font file the road names' Western characters are drawn from: the
// English face when the language lets it serve them (and it loaded), else
// the Chinese face. The session's paths are links into the data set: the
// file they point to is given, which outlives the session.
std::string NameFontFile()
{
    const bool english = g_euFontType == FONT_SLOT_ENG;
    std::string path = Utf8Path(english ? CFG_GetEngFontPath() : CFG_GetChnFontPath());
    std::error_code ec;
    if (english && (path.empty() || !fs::exists(path, ec))) {
        path = Utf8Path(CFG_GetChnFontPath());
    }
    const fs::path real = fs::canonical(path, ec);
    return ec ? path : real.string();
}

// The names' styles: for every road class whose names the frame holds, the
// colour and pixel size the point layer draws them with.
std::vector<navi::bench::RoadNameStyle> NameStyles(const std::set<int32_t> &types)
{
    std::vector<navi::bench::RoadNameStyle> out;
    for (int32_t type : types) {
        if (type <= kRoadLabelTypeBase) {
            continue;  // virtual lines: no road of the GeoJSON
        }
        tagGPOINTOBJ label{};
        label.u8LabelType = static_cast<uint8_t>(type);
        tagGRGBA text{};
        int32_t size = 0;
        MAPPOINT_GetRoadNameInfo(&label, &text, nullptr, &size);
        navi::bench::RoadNameStyle n;
        n.roadClass = type - kRoadLabelTypeBase;
        n.size = size > 0 ? size : GMAPPOINT_DEFAULT_FONT;
        n.rgb = (uint32_t{text.r} << 16) | (uint32_t{text.g} << 8) | text.b;
        out.push_back(n);
    }
    return out;
}

// The road classes and whether areas are in the frame just drawn.
void FrameContents(Frame &f)
{
    // Prepare the main view once more: the frame ends with the junction zoom
    // view's preparation, which leaves the main view's lists empty.
    VMMID_PreDrawMapView(nullptr, 0);
    const tagGMAPVIEWFRAME &fr = g_pstViewData->stFrame;
    const auto *tiles = static_cast<const tagGLINEOBJ *>(fr.pLines);
    for (int32_t t = 0; t < fr.lLineCount; ++t) {
        for (int32_t i = 0; i < tiles[t].u16ItemCount; ++i) {
            f.classes.insert(tiles[t].pstItems[i].u8Class);
        }
    }
    const auto *areas = static_cast<const tagGAREAOBJ *>(fr.pAreas);
    for (int32_t t = 0; t < fr.lAreaCount; ++t) {
        f.hasAreas = f.hasAreas || areas[t].u16ItemCount > 0;
    }
    // Names along roads are runs of one-character labels of one road; a
    // whole name at a point is a label of its own.
    const auto *names = static_cast<const tagGPOINTOBJ *>(fr.pRoadNames);
    std::u16string run;
    auto endRun = [&] {
        if (!run.empty()) {
            f.nameRuns.push_back(run);
            run.clear();
        }
    };
    for (int32_t i = 0; names != nullptr && i < fr.lRoadNameCount; ++i) {
        const tagGPOINTOBJ &l = names[i];
        if (i > 0 && (l.nTextLen > 1 || l.nItemIndex != names[i - 1].nItemIndex ||
                      l.u8LabelType != names[i - 1].u8LabelType)) {
            endRun();
        }
        if (l.nTextLen > 0 && l.pText != nullptr) {
            f.nameTypes.insert(l.u8LabelType);
            f.nameCount += l.nTextLen;
            run.append(reinterpret_cast<const char16_t *>(l.pText), static_cast<size_t>(l.nTextLen));
        }
        if (l.nTextLen > 1) {
            endRun();
        }
    }
    endRun();
}

// The GeoJSON's names the runs of the frame spell: each run cut, from its
// start, into the longest pieces that are a name forwards or reversed (a
// character that starts none is passed over).
std::vector<std::string> DrawnNames(const std::vector<std::u16string> &runs, const std::set<std::string> &names)
{
    auto utf8 = [](const std::u16string &s) { return Utf8(reinterpret_cast<const GCHAR *>(s.c_str()), s.size()); };
    std::set<std::string> drawn;
    for (const std::u16string &run : runs) {
        size_t at = 0;
        while (at < run.size()) {
            size_t len = run.size() - at;
            for (; len > 0; --len) {
                const std::u16string piece = run.substr(at, len);
                const std::string forwards = utf8(piece);
                const std::string backwards = utf8(std::u16string(piece.rbegin(), piece.rend()));
                if (names.count(forwards) != 0 || names.count(backwards) != 0) {
                    drawn.insert(names.count(forwards) != 0 ? forwards : backwards);
                    break;
                }
            }
            at += len > 0 ? len : 1;
        }
    }
    return {drawn.begin(), drawn.end()};
}

// The base-map frames are drawn without names on either side: while this
// is set, the map view gets no road names from the scene.
bool s_withoutRoadNames = false;

}  // namespace

extern "C" int32_t __real_MEK_MAP_GetRoadNameObject(void *mapObj, void *out);
extern "C" int32_t __wrap_MEK_MAP_GetRoadNameObject(void *mapObj, void *out)
{
    if (s_withoutRoadNames) {
        *static_cast<void **>(out) = nullptr;
        return 0;
    }
    return __real_MEK_MAP_GetRoadNameObject(mapObj, out);
}

namespace {

// The open frame and its case; closed by main() before the process ends
// (the peer renderer's own statics go first at exit).
std::unique_ptr<Frame> s_frame;
Case s_frameCase{fw::Backend::Soft, -1};

Frame &FrameOf(const Case &c)
{
    if (s_frame && s_frameCase.backend == c.backend && s_frameCase.level == c.level &&
        s_frameCase.labels == c.labels) {
        return *s_frame;
    }
    s_frame.reset();  // closes the other case's session first
    s_frame = std::make_unique<Frame>();
    s_frameCase = c;
    s_withoutRoadNames = !c.labels;
    Frame &f = *s_frame;
    auto session = std::make_unique<fw::Session>();
    fw::StartSettings start;
    start.width = kWidth;
    start.height = kHeight;
    start.backend = c.backend;
    start.carX = kCarX;
    start.carY = kCarY;
    fw::ViewSettings view;
    view.level = c.level;
    if (!session->open(NAVI_DATA_SET, start, &f.error) || !session->setView(view, &f.error) ||
        !session->draw(&f.error) || !session->bounds(&f.bounds, &f.error)) {
        return f;
    }
    FrameContents(f);
    navi::bench::BaseMapStyle style;
    const ClassedFile &geojson = ClassedGeoJson(c.labels);
    style.geojsonPath = geojson.path;
    style.gl = true;  // anti-aliasing is on: both backends read theme_gl.dat
    style.level = c.level;
    style.classes.assign(f.classes.begin(), f.classes.end());
    style.areas = f.hasAreas;
    if (c.labels) {
        style.names = NameStyles(f.nameTypes);
        // Mapnik names the roads whose names ours drew, not every named road.
        style.drawnNames = DrawnNames(f.nameRuns, geojson.names);
        if (style.names.empty() || style.drawnNames.empty()) {
            f.error = "the labels frame holds no road name of the GeoJSON";
            return f;
        }
        f.fontPath = NameFontFile();
        if (!navi::bench::MapnikPeer::RegisterFont(f.fontPath, &style.fontFace, &f.error)) {
            return f;
        }
        // The scene sets a name's characters apart by its own width table,
        // wider than the face's advances: about 3 px a character more at
        // 13 px (a name's length on both pictures), so that Mapnik's names
        // take as much of their roads as ours.
        style.characterSpacing = kNameSpacingPerPixel * style.names.front().size;
        int32_t fontKind = 0;
        CFG_GetParam(G_MAP_FONT_KIND, &fontKind);
        if (fontKind == 1) {  // outlined names: a halo of the outline's width
            tagGPOINTOBJ label{};
            label.u8LabelType = static_cast<uint8_t>(*f.nameTypes.rbegin());
            tagGRGBA halo{};
            MAPPOINT_GetRoadNameInfo(&label, nullptr, &halo, nullptr);
            style.haloRadius = MAPPALETTE_GetLineWidth(GMAPPOINT_KEY_HALO_WIDTH, 0);
            style.haloRgb = (uint32_t{halo.r} << 16) | (uint32_t{halo.g} << 8) | halo.b;
        }
    }
    f.peer = navi::bench::MapnikPeer::Open(navi::bench::MapnikStyleXml(style), kWidth, kHeight, &f.error);
    if (f.peer) {
        // NAVI_BENCH_DUMP=DIR writes both sides' first picture, to compare by eye.
        if (const char *dir = std::getenv("NAVI_BENCH_DUMP")) {
            const std::string stem = std::string(dir) + "/map-frame-" + (c.labels ? "labels-" : "") +
                                     (c.backend == fw::Backend::Gl ? "gl" : "soft") + "-L" + std::to_string(c.level);
            std::string ignored;
            session->writeFrame(stem + "-ours.png", &ignored);
            f.peer->Render(f.bounds.west, f.bounds.south, f.bounds.east, f.bounds.north);
            f.peer->SavePng(stem + "-mapnik.png");
            std::fprintf(stderr, "%s: bounds %.7f %.7f %.7f %.7f, %zu classes%s\n", stem.c_str(), f.bounds.west,
                         f.bounds.south, f.bounds.east, f.bounds.north, f.classes.size(), f.hasAreas ? ", areas" : "");
            if (c.labels) {
                std::fprintf(stderr, "%s: %d road-name characters of %zu classes, font %s (%s)\n", stem.c_str(),
                             f.nameCount, style.names.size(), f.fontPath.c_str(), style.fontFace.c_str());
                for (const std::string &name : style.drawnNames) {
                    std::fprintf(stderr, "  name %s\n", name.c_str());
                }
                for (const auto &n : style.names) {
                    std::fprintf(stderr, "  class %d: %d px #%06x\n", n.roadClass, n.size, n.rgb);
                }
            }
        }
        f.session = std::move(session);
    }
    return f;
}

void BM_Ours(benchmark::State &state, Case c)
{
    Frame &f = FrameOf(c);
    if (!f.session) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    std::string error;
    for (auto _ : state) {
        if (!f.session->draw(&error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        if (c.backend == fw::Backend::Gl) {
            glFinish();
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("frames");
}

void BM_Mapnik(benchmark::State &state, Case c)
{
    Frame &f = FrameOf(c);
    if (!f.peer) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    for (auto _ : state) {
        f.peer->Render(f.bounds.west, f.bounds.south, f.bounds.east, f.bounds.north);
        benchmark::DoNotOptimize(f.peer->Pixels());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("frames");
}

const bool kRegistered = [] {
    for (const auto &[backend, name] : {std::pair{fw::Backend::Soft, "soft"}, std::pair{fw::Backend::Gl, "gl"}}) {
        for (int32_t level : {10, 7}) {
            const std::string base = std::string("BM_map-frame-") + name + "-L" + std::to_string(level);
            const Case c{backend, level};
            benchmark::RegisterBenchmark((base + "/ours").c_str(), BM_Ours, c)->UseRealTime();
            benchmark::RegisterBenchmark((base + "/mapnik").c_str(), BM_Mapnik, c)->UseRealTime();
        }
    }
    for (const auto &[backend, name] : {std::pair{fw::Backend::Soft, "soft"}, std::pair{fw::Backend::Gl, "gl"}}) {
        const int32_t level = 12;
        const std::string base = std::string("BM_map-frame-labels-") + name + "-L" + std::to_string(level);
        const Case c{backend, level, true};
        benchmark::RegisterBenchmark((base + "/ours").c_str(), BM_Ours, c)->UseRealTime();
        benchmark::RegisterBenchmark((base + "/mapnik").c_str(), BM_Mapnik, c)->UseRealTime();
    }
    return true;
}();

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    s_frame.reset();
    benchmark::Shutdown();
    return 0;
}
