/*
 * The software rasteriser against cairo's image backend, drawing the same map
 * scene into an 800 x 480 5-6-5 frame:
 *
 *   soft-lines        10,000 road polylines of 4-8 points, widths 1-24,
 *                     aliased (the rasteriser's content polylines) against
 *                     cairo strokes with antialiasing off;
 *   soft-lines-aa     the same polylines through the anti-aliased canvas
 *                     against cairo's default antialiasing;
 *   soft-fills        2,000 filled polygons of 5-8 points, aliased (the line
 *                     module's scan-line fill) against cairo fills without
 *                     antialiasing;
 *   soft-fills-aa     the same polygons through the canvas against cairo's
 *                     antialiased fills.
 *
 * One item is one polyline or one polygon; each is drawn by its own call on
 * both sides (a map view draws per object with its own width and colour).
 * Benchmarks are named BM_<comparison>/<side>; bench/run.sh pairs them.
 */
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "Engine/graphics/soft/pub_soft.h"
#include "Engine/graphics/soft/ui_dm.h"

namespace {

constexpr int32_t kWidth = 800;
constexpr int32_t kHeight = 480;
constexpr int32_t kLines = 10'000;
constexpr int32_t kPolygons = 2'000;
// Entries are picked by index with equal chance, so the wide strokes turn up as often as the
// hairlines and take a large share of the pixels drawn.
constexpr int32_t kLineWidths[] = {1, 2, 3, 4, 6, 8, 10, 12, 14, 18, 24};

// One drawable of the scene, a polyline or a polygon. Polygons carry width 0, which the fill code
// does not read.
struct Item {
    std::vector<tagGPOINT> pts;       // integer pixels
    // Each coordinate keeps its float bit pattern inside the int32_t field, so 1 is stored as
    // 0x3F800000 and must not be read as a number.
    std::vector<tagGPOINT> ptsFloat;  // the same as float bits (anti-aliased drawers)
    int32_t width;
    tagGRGBA colour;
};

struct Scene {
    std::vector<Item> lines;
    std::vector<Item> polygons;
    Scene()
    {
        // The fixed seed gives both sides the same scene on every run. All draws share this one
        // generator, so adding, removing or reordering a uni call changes every item that follows.
        std::mt19937 rng(20261212);
        auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        auto colour = [&]() {
            // Braced initialisation evaluates left to right, so red, green and blue take their
            // draws in a fixed order. Alpha is always 255.
            return tagGRGBA{static_cast<uint8_t>(uni(0, 255)), static_cast<uint8_t>(uni(0, 255)),
                            static_cast<uint8_t>(uni(0, 255)), 255};
        };
        auto finish = [](Item &it) {
            for (const tagGPOINT &p : it.pts) {
                it.ptsFloat.push_back(tagGPOINT{std::bit_cast<int32_t>(static_cast<float>(p.x)),
                                                std::bit_cast<int32_t>(static_cast<float>(p.y)), 0});
            }
        };
        for (int32_t i = 0; i < kLines; ++i) {
            Item it;
            int32_t x = uni(0, kWidth - 1), y = uni(0, kHeight - 1);
            const int n = uni(4, 8);
            for (int k = 0; k < n; ++k) {
                it.pts.push_back(tagGPOINT{x, y, 0});
                // The walk starts inside the frame but may stray up to 20 pixels past it (x from
                // -20 to 820, y from -20 to 500), so some lines need clipping. The step after the
                // last point is computed and dropped, yet still uses two draws.
                x = std::clamp(x + uni(-60, 60), -20, kWidth + 20);
                y = std::clamp(y + uni(-40, 40), -20, kHeight + 20);
            }
            // The bounds of uni are inclusive, hence the - 1 to stay inside the table.
            it.width = kLineWidths[uni(0, static_cast<int>(std::size(kLineWidths)) - 1)];
            it.colour = colour();
            finish(it);
            lines.push_back(std::move(it));
        }
        for (int32_t i = 0; i < kPolygons; ++i) {
            Item it;
            const int32_t cx = uni(0, kWidth - 1), cy = uni(0, kHeight - 1), r = uni(10, 40);
            const int n = uni(5, 8);
            for (int k = 0; k < n; ++k) {
                // The product with k is a double before the division, so k / n is not cut to an
                // integer. With n = 8 and k = 2 the angle is a quarter turn.
                const double a = 6.283185307 * k / n;
                // The radius varies from 0.6 r to r: r = 40 with a draw of 50 gives 32. Because
                // the angles only rise, the outline goes once round its centre, though it may be
                // concave.
                const double rr = r * (0.6 + 0.4 * (uni(0, 100) / 100.0));
                it.pts.push_back(tagGPOINT{cx + static_cast<int32_t>(rr * std::cos(a)),
                                           cy + static_cast<int32_t>(rr * std::sin(a)), 0});
            }
            it.width = 0;
            it.colour = colour();
            finish(it);
            polygons.push_back(std::move(it));
        }
    }
};

const Scene &TheScene()
{
    // Built on the first call and shared by all benchmarks. The callers fetch it before their
    // timing loops, so generating it is not measured.
    static const Scene scene;
    return scene;
}

struct Frame {
    std::vector<uint16_t> px = std::vector<uint16_t>(static_cast<size_t>(kWidth) * kHeight, 0xFFFF);
    tagGBITMAP bitmap{};
    Frame()
    {
        // The bitmap is described over the storage of px, which is already at full size here and
        // must not be reallocated while the bitmap is in use.
        GGI_DescribeRGB565(&bitmap, px.data(), kWidth, kHeight);
    }
};

// The software backend with anti-aliasing on or off.
struct Backend {
    explicit Backend(int32_t antialias)
    {
        PUB_SetAntialias(antialias);
        tagGGIPARAM param{};
        PUB_Initialize(&param);
    }
    ~Backend() { PUB_DeInitialize(); }
};

void OursLines(benchmark::State &state, int32_t antialias)
{
    const Scene &scene = TheScene();
    Backend backend(antialias);
    Frame frame;
    tagGGIATTR attr{};
    attr.pstTarget = &frame.bitmap;
    for (auto _ : state) {
        for (const Item &it : scene.lines) {
            attr.stLine.nWidth = it.width;
            attr.stLine.stColor = it.colour;
            // The same points are drawn again in later iterations and by the cairo side, so the
            // cast relies on the call leaving them unchanged. The anti-aliased path takes the
            // float-bit copy, the aliased one the integers.
            tagGGIPOLYLINE line{const_cast<tagGPOINT *>(antialias ? it.ptsFloat.data() : it.pts.data()),
                                static_cast<int32_t>(it.pts.size()), 0};
            LINE_DrawPolylines(&attr, &line, 1);
        }
        benchmark::DoNotOptimize(frame.px.data());
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

void OursFills(benchmark::State &state, int32_t antialias)
{
    const Scene &scene = TheScene();
    Backend backend(antialias);
    Frame frame;
    tagGGIATTR attr{};
    attr.pstTarget = &frame.bitmap;
    for (auto _ : state) {
        for (const Item &it : scene.polygons) {
            attr.stPolygon.stFillColor = it.colour;
            // Both polygon drawers are given the integer points; only the entry point differs.
            tagGGIPOLYGON polygon{const_cast<tagGPOINT *>(it.pts.data()), static_cast<int32_t>(it.pts.size()), 0, 0,
                                  {}, nullptr, 0};
            if (antialias) {
                AREA_DrawPolygonsEx(&attr, &polygon, 1);
            } else {
                AREA_DrawPolygons(&attr, &polygon, 1);
            }
        }
        // The frame is not cleared between iterations, here or on the cairo side, so later passes
        // paint over the same picture.
        benchmark::DoNotOptimize(frame.px.data());
    }
    state.SetItemsProcessed(state.iterations() * kPolygons);
}

// Cairo draws straight into the pixels of frame without owning them. They outlive the surface
// because members are destroyed after the destructor body has run.
struct CairoFrame {
    Frame frame;
    cairo_surface_t *surface;
    cairo_t *cr;
    explicit CairoFrame(bool antialias)
    {
        // The stride is in bytes: 800 pixels of 2 bytes make 1600, a multiple of 4 as cairo
        // requires.
        surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char *>(frame.px.data()),
                                                      CAIRO_FORMAT_RGB16_565, kWidth, kHeight, kWidth * 2);
        cr = cairo_create(surface);
        cairo_set_antialias(cr, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
        // Round caps and joins replace cairo's butt and mitre defaults. A stroke of width 24
        // therefore reaches 12 pixels beyond its end points.
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    }
    ~CairoFrame()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    // Channels are scaled from 0-255 to cairo's 0-1. Alpha is dropped, which loses nothing as the
    // scene's colours are opaque.
    void Colour(tagGRGBA c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }
    // Needs at least one point; the scene gives four or more. No path reset is needed, since
    // cairo_stroke and cairo_fill clear the current path after drawing.
    void Path(const Item &it, double offset)
    {
        cairo_move_to(cr, it.pts[0].x + offset, it.pts[0].y + offset);
        for (size_t k = 1; k < it.pts.size(); ++k) {
            cairo_line_to(cr, it.pts[k].x + offset, it.pts[k].y + offset);
        }
    }
};

void CairoLines(benchmark::State &state, bool antialias)
{
    const Scene &scene = TheScene();
    CairoFrame cf(antialias);
    for (auto _ : state) {
        for (const Item &it : scene.lines) {
            cairo_set_line_width(cf.cr, it.width);
            cf.Colour(it.colour);
            // Half a pixel moves the points to pixel centres: a vertical line of width 1 at x = 10
            // then covers exactly 10 to 11 instead of half of two columns.
            cf.Path(it, 0.5);
            cairo_stroke(cf.cr);
        }
        // Flushing inside the timed loop makes cairo finish any pending drawing, so that work
        // counts before the pixels are looked at.
        cairo_surface_flush(cf.surface);
        benchmark::DoNotOptimize(cf.frame.px.data());
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

void CairoFills(benchmark::State &state, bool antialias)
{
    const Scene &scene = TheScene();
    CairoFrame cf(antialias);
    for (auto _ : state) {
        for (const Item &it : scene.polygons) {
            cf.Colour(it.colour);
            // No offset here, so vertices lie on pixel corners and the polygon's edges bound the
            // filled area directly.
            cf.Path(it, 0.0);
            cairo_close_path(cf.cr);
            cairo_fill(cf.cr);
        }
        cairo_surface_flush(cf.surface);
        benchmark::DoNotOptimize(cf.frame.px.data());
    }
    state.SetItemsProcessed(state.iterations() * kPolygons);
}

void BM_SoftLines_ours(benchmark::State &s) { OursLines(s, 0); }
void BM_SoftLines_cairo(benchmark::State &s) { CairoLines(s, false); }
void BM_SoftLinesAA_ours(benchmark::State &s) { OursLines(s, 1); }
void BM_SoftLinesAA_cairo(benchmark::State &s) { CairoLines(s, true); }
void BM_SoftFills_ours(benchmark::State &s) { OursFills(s, 0); }
void BM_SoftFills_cairo(benchmark::State &s) { CairoFills(s, false); }
void BM_SoftFillsAA_ours(benchmark::State &s) { OursFills(s, 1); }
void BM_SoftFillsAA_cairo(benchmark::State &s) { CairoFills(s, true); }

}  // namespace

BENCHMARK(BM_SoftLines_ours)->Name("BM_soft-lines/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoftLines_cairo)->Name("BM_soft-lines/cairo")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoftLinesAA_ours)->Name("BM_soft-lines-aa/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoftLinesAA_cairo)->Name("BM_soft-lines-aa/cairo")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoftFills_ours)->Name("BM_soft-fills/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoftFills_cairo)->Name("BM_soft-fills/cairo")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoftFillsAA_ours)->Name("BM_soft-fills-aa/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoftFillsAA_cairo)->Name("BM_soft-fills-aa/cairo")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
