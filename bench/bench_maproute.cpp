/*
 * The route line drawer on routes of 1,000, 5,000 and 20,000 links, drawn
 * into an 800 x 480 5-6-5 frame through the software backend:
 *
 *   ours       MAPROUTE_DrawRoute: the links classified, consecutive links
 *              joined into long polylines, a border and a fill pass;
 *   per-link   the same links projected the same way and each drawn as a
 *              polyline of its own (one call per link and pass), with the
 *              same colours and widths through the same backend.
 *
 * The route is a chain of short links (3 points, about 6 pixels) winding
 * across the frame, as a route looks at an overview scale: every link
 * continues the one before, a link in ten is a dashed-style link.
 * The projection is the identity (the drawing units are pixels) on both
 * sides. Benchmarks are named BM_route-line-<n>/<side>; bench/run.sh pairs
 * them; by hand the program prints its comparison lines itself.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Engine/frame/config/cfg.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/map/view/mapdraw.h"
#include "Engine/map/view/mappalette.h"
#include "Engine/map/view/mapparam.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/maproute.h"
#include "Engine/map/view/mapview.h"
#include "bench/bench_main.h"
#include "tools/configwriter/configwriter.h"
#include "tools/gresource/gresourcewriter.h"
#include "tools/theme/themewriter.h"

// The scene's integer projection: here the identity (drawing units are pixels).
extern "C" int32_t pub_GDIPtsTransferToInt(void *, int32_t count, void *points, void *out)
{
    static std::vector<tagGPOINT> buffer;
    if (points == nullptr || out == nullptr || count <= 0) {
        return 0;
    }
    const auto *in = static_cast<const tagGPOINT *>(points);
    buffer.assign(in, in + count);
    *static_cast<tagGPOINT **>(out) = buffer.data();
    return count;
}

namespace {

constexpr int32_t kWidth = 800;
constexpr int32_t kHeight = 480;
constexpr int32_t kLevel = 10;
constexpr int32_t kRouteEntry = 52;

// The map view's state the drawer reads, set up once.
struct View {
    std::string dir;
    std::u16string root;
    std::vector<uint16_t> pixels;
    tagGBITMAP buffer{};
    tagGMAPVIEWDATA data{};
    tagGMAPPUB pub{};
    bool ok = false;
};

View &view()
{
    static View v = [] {
        View s;
        s.dir = (std::filesystem::temp_directory_path() / "bench_maproute").string();
        std::filesystem::create_directories(s.dir);
        if (!navi::configwriter::writeConfigSet(s.dir + "/", navi::configwriter::defaultConfig())) {
            return s;
        }
        const std::string root = s.dir + "/";
        s.root.assign(root.begin(), root.end());
        if (CFG_Startup(reinterpret_cast<const GCHAR *>(s.root.c_str())) != 0) {
            return s;
        }
        gresource::Package pkg;
        pkg.payloadKind = 0;
        const std::string path = s.dir + "/GResource.dat";
        if (!gresource::WriteFile(path, pkg)) {
            return s;
        }
        tagGGIPARAM param{};
        param.eGGIType = GGI_TYPE_SOFTWARE;
        for (size_t i = 0; i < path.size() && i + 1 < GMAX_PATH; ++i) {
            param.szPicPackPath[i] = static_cast<GCHAR>(path[i]);
        }
        if (GGI_Initialize(&param) != 0) {
            return s;
        }
        s.pixels.assign(static_cast<size_t>(kWidth) * kHeight, 0xFFFF);
        GGI_DescribeRGB565(&s.buffer, s.pixels.data(), kWidth, kHeight);
        s.data.pstFrameBuffer = &s.buffer;
        s.data.eCurViewType = GMAPVIEW_TYPE_MAIN;
        s.data.lScaleLevel = kLevel;
        g_pstViewData = &s.data;
        g_pstPub = &s.pub;
        if (Map_RanMEM_Initialize(GMAP_RANPOOL_BYTES) != 0 || Map_SeqMEM_Initialize(GMAP_SEQPOOL0_BYTES, 0) != 0 ||
            Map_SeqMEM_Initialize(GMAP_SEQPOOL1_BYTES, 1) != 0) {
            return s;
        }
        MAPPARAM_Create();
        if (MAPPALETTE_Create() != 1) {
            return s;
        }
        namespace tw = navi::themewriter;
        const std::vector<uint8_t> image = tw::encode(tw::buildThemes({true, false}));
        if (THEME_LoadImage(image.data(), image.size(), 0, 0) != GTHEME_OK) {
            return s;
        }
        s.ok = MAPROUTE_Create() == 1;
        return s;
    }();
    return v;
}

// The route's links: 3 points each, winding in rows across the frame.
struct Route {
    std::vector<std::vector<tagGPOINT>> source;   // drawing units, as made
    std::vector<std::vector<tagGPOINT>> points;   // per draw: projected in place
    std::vector<tagVMROUTELINEREC> links;
    tagVMPATHOBJ path{};
};

Route makeRoute(int32_t n)
{
    Route r;
    constexpr int32_t kStep = 3;
    constexpr int32_t kMargin = 20;
    constexpr int32_t kRowGap = 12;
    int32_t x = kMargin;
    int32_t y = kMargin;
    int32_t dir = 1;
    for (int32_t k = 0; k < n; ++k) {
        std::vector<tagGPOINT> pts;
        pts.push_back({x, y, 0});
        for (int32_t p = 0; p < 2; ++p) {
            const int32_t nx = x + dir * kStep;
            if (nx < kMargin || nx > kWidth - kMargin) {
                y += kRowGap;
                if (y > kHeight - kMargin) {
                    y = kMargin;
                }
                dir = -dir;
            } else {
                x = nx;
            }
            pts.push_back({x, y, 0});
        }
        r.source.push_back(pts);
    }
    r.points = r.source;
    r.links.resize(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) {
        tagVMROUTELINEREC &l = r.links[static_cast<size_t>(k)];
        std::memset(&l, 0, sizeof l);
        l.ucAttr = static_cast<uint8_t>(GMAPROUTE_LINK_AHEAD | (k % 10 == 9 ? GMAPROUTE_LINK_DASHED : 0));
        l.nCount = 3;
    }
    r.path.nLines = n;
    r.path.pstLines = r.links.data();
    return r;
}

void reset(Route &r)
{
    for (size_t k = 0; k < r.points.size(); ++k) {
        std::memcpy(r.points[k].data(), r.source[k].data(), sizeof(tagGPOINT) * r.source[k].size());
        r.links[k].pstPoints = r.points[k].data();
    }
}

tagGRGBA colourOf(int32_t slot)
{
    tagGRGBA c{};
    MAPPALETTE_GetRGBA(kRouteEntry, slot, &c);
    c.a = 255;
    return c;
}

// Each link as its own polyline, a border pass then a fill pass.
void drawPerLink(Route &r)
{
    tagGGIATTR attr;
    std::memset(&attr, 0, sizeof attr);
    attr.pstTarget = g_pstViewData->pstFrameBuffer;
    attr.stClipRect = {0, 0, kWidth - 1, kHeight - 1};
    attr.eDrawMode = GGI_DRAW_3D;
    for (tagVMROUTELINEREC &l : r.links) {
        tagGPOINT *out = nullptr;
        if (pub_GDIPtsTransferToInt(nullptr, l.nCount, l.pstPoints, &out) == l.nCount) {
            std::memcpy(l.pstPoints, out, sizeof(tagGPOINT) * static_cast<size_t>(l.nCount));
        }
    }
    for (int32_t pass = 0; pass < 2; ++pass) {
        tagGGILINEATTR &line = attr.stLine;
        line.bBorder = pass == 0 ? 1 : 0;
        line.stColor = colourOf(pass == 0 ? 1 : 0);
        line.stBorderColor = line.stColor;
        line.nWidth = MAPPALETTE_GetLineWidth(kRouteEntry, pass == 0 ? 1 : 0);
        line.eLineStyle = GGI_LINE_PLAIN;
        for (const tagVMROUTELINEREC &l : r.links) {
            const tagGGIPOLYLINE one = {l.pstPoints, l.nCount, 0};
            GGI_DrawPolylines(&attr, &one, 1);
        }
    }
}

void BM_Ours(benchmark::State &state, int32_t n)
{
    if (!view().ok) {
        state.SkipWithError("the map view's state could not be set up");
        return;
    }
    Route r = makeRoute(n);
    for (auto _ : state) {
        reset(r);
        MAPROUTE_DrawRoute(nullptr, &r.path, 1, 1);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_PerLink(benchmark::State &state, int32_t n)
{
    if (!view().ok) {
        state.SkipWithError("the map view's state could not be set up");
        return;
    }
    Route r = makeRoute(n);
    for (auto _ : state) {
        reset(r);
        drawPerLink(r);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Milliseconds per draw, for the summary printed by hand.
double timeOf(void (*draw)(Route &), Route &r)
{
    constexpr int kRuns = 5;
    double best = 1e18;
    for (int i = 0; i < kRuns; ++i) {
        reset(r);
        const auto t0 = std::chrono::steady_clock::now();
        draw(r);
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    return best;
}

void drawOurs(Route &r) { MAPROUTE_DrawRoute(nullptr, &r.path, 1, 1); }

constexpr int32_t kSizes[] = {1000, 5000, 20000};
const char *kNames[] = {"1k", "5k", "20k"};

const bool s_registered = [] {
    for (size_t i = 0; i < std::size(kSizes); ++i) {
        const int32_t n = kSizes[i];
        const std::string name = std::string("BM_route-line-") + kNames[i];
        benchmark::RegisterBenchmark((name + "/ours").c_str(), [n](benchmark::State &s) { BM_Ours(s, n); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "/per-link").c_str(), [n](benchmark::State &s) { BM_PerLink(s, n); })
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

void summary()
{
    if (!view().ok) {
        std::fprintf(stderr, "route-line: the map view's state could not be set up\n");
        return;
    }
    for (size_t i = 0; i < std::size(kSizes); ++i) {
        Route r = makeRoute(kSizes[i]);
        const double ours = timeOf(drawOurs, r);
        const double perLink = timeOf(drawPerLink, r);
        std::fprintf(stderr, "route-line-%s: ours %.3f ms, per-link %.3f ms, ratio %.2f\n", kNames[i], ours, perLink,
                     ours > 0 ? perLink / ours : 0.0);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    (void)s_registered;
    const int result = navi::bench::RunComparisons(argc, argv, summary);
    View &v = view();
    if (v.ok) {
        MAPROUTE_Destroy();
        MAPPALETTE_Destroy();
    }
    GGI_DeInitialize();
    CFG_Cleanup();
    std::error_code ignored;
    std::filesystem::remove_all(v.dir, ignored);
    return result;
}
