/*
 * The turn list of a guided sample-city route against routino's turn-by-turn
 * list of the same journey on the same roads.
 *
 *   turn list/ours             GUD_GetManeuverTextList building the list anew
 *                              (the list freed before each build) on the
 *                              cross-city route from the planner while the
 *                              kernel guides it: road data, grouping, texts.
 *                              The route is over 5 km, so this is the
 *                              main-road form (counters main_road, and groups:
 *                              entries with sub-entries); a plain list stops
 *                              the run with an error.
 *   turn list/routino output   routino's route between the same start and
 *                              destination with its text list
 *                              (ROUTINO_ROUTE_LIST_HTML: one entry per
 *                              junction with its descriptions) minus the same
 *                              route without any list, timed by hand per
 *                              iteration; the database, profiles and
 *                              translations are loaded before the clock runs.
 *   turn list plain/...        the same on a route of at most 5 km (the plain
 *                              form).
 */
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/guide/guide_route.h"
#include "Engine/guide/kernel/guide.h"
#include "Engine/guide/kernel/rsx_config.h"
#include "Engine/guide/middle/gud.h"
#include "Engine/guide/middle/gud_state.h"
#include "bench/bench_main.h"
#include "bench/routino_peer.h"
#include "tests/guide/guide_fixture.h"
#include "tools/configwriter/configwriter.h"
#include "tools/soundcfg/soundcfg_source.h"
#include "tools/soundcfg/soundcfg_write.h"

namespace {

namespace gt = navi::guidetest;

std::map<std::string, std::map<std::string, std::vector<double>>> s_ms;

// Configuration (engine phrases) in a temporary folder, the authored sound
// configuration in the kernel, and the two routes.
struct Setup {
    std::string top;
    std::u16string root;
    std::shared_ptr<tagGUIDEROUTE> cross;
    std::shared_ptr<tagGUIDEROUTE> plain;
    std::unique_ptr<navi::bench::RoutinoPeer> routino;
    std::string error;
};

// A route's length from its roads (the kernel's statistics are filled only
// when guidance starts).
int64_t LengthOf(const tagGUIDEROUTE &route)
{
    int64_t length = 0;
    for (int32_t i = 0; i < route.nRoadCount; ++i) length += route.stMem.pstRoads[i].usLength;
    return length;
}

Setup &Data()
{
    static Setup d = [] {
        Setup s;
        char pattern[] = "/tmp/navi-turnlist-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            s.error = "no temporary folder";
            return s;
        }
        s.top = pattern;
        const std::string app = s.top + "/app/";
        std::filesystem::create_directories(app);
        if (!navi::configwriter::writeConfigSet(app, navi::configwriter::defaultConfig())) {
            s.error = "configuration not written";
            return s;
        }
        s.root.assign(app.begin(), app.end());
        if (CFG_Startup(reinterpret_cast<const GCHAR *>(s.root.c_str())) != 0) {
            s.error = "configuration does not start";
            return s;
        }
        int32_t english = 1;
        CFG_SetParam(G_SYS_LANGUAGE, &english);
        s.cross = gt::cityCrossRoute();
        for (const auto &r : gt::cityRoutes(6, 3, 0))
            if (s.plain == nullptr && r != nullptr && LengthOf(*r) <= GUD_MAIN_ROAD_METRES) s.plain = r;
        if (s.cross == nullptr || s.plain == nullptr) {
            s.error = "no sample city in this build tree";
            return s;
        }
        s.routino = navi::bench::RoutinoPeer::Open(ROUTINO_DB_DIR, ROUTINO_DB_PREFIX, ROUTINO_PROFILES,
                                                   ROUTINO_TRANSLATIONS, &s.error);
        return s;
    }();
    return d;
}

// Starts the kernel on route with the authored sound configuration.
bool Guide(tagGUIDEROUTE *route, std::string *error)
{
    guide_StopGuide();
    guide_Uninit();
    navi::soundcfg::Source src;
    if (guide_Init(nullptr) != GUIDE_OK || !navi::soundcfg::loadSource(NAVI_SOUND_SOURCE, &src, error)) return false;
    guide_SetParam(GUIDE_PARAM_LANGUAGE, 1);
    const std::vector<uint8_t> bytes = navi::soundcfg::write(src.model(false));
    if (RouteSouEx_ParseSoundCfig(bytes.data(), static_cast<uint32_t>(bytes.size()), 0) != 1) {
        *error = "sound configuration refused";
        return false;
    }
    if (guide_StartGuide(route) != GUIDE_OK) {
        *error = "guidance does not start";
        return false;
    }
    return true;
}

tagGUIDEROUTE *RouteOf(bool plain) { return plain ? Data().plain.get() : Data().cross.get(); }

void BM_Ours(benchmark::State &state, const std::string &comparison, bool plain)
{
    Setup &d = Data();
    std::string error = d.error;
    if (d.cross == nullptr || !Guide(RouteOf(plain), &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // A route over 5 km has the main-road form, one of at most 5 km the plain one.
    const int32_t wanted = LengthOf(*RouteOf(plain)) > GUD_MAIN_ROAD_METRES ? 1 : 0;
    tagGMANEUVERTEXTLIST list{};
    int32_t main = 0;
    int64_t entries = 0;
    if (GUD_GetManeuverTextList(nullptr, &list, &main) != GUD_OK || main != wanted) {
        state.SkipWithError(wanted == 1 ? "no main-road form on a route over 5 km" : "main-road form on a short route");
        GUD_FreeManeuverText();
        guide_StopGuide();
        return;
    }
    int32_t groups = 0;  // entries with turn-list entries under them
    for (uint32_t i = 0; i < list.ulCount; ++i) groups += list.pstItems[i].ulSubCount > 0 ? 1 : 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        GUD_FreeManeuverText();
        if (GUD_GetManeuverTextList(nullptr, &list, &main) != GUD_OK) {
            state.SkipWithError("no turn list");
            break;
        }
        s_ms[comparison]["ours"].push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        entries += list.ulCount;
    }
    state.counters["entries"] = state.iterations() > 0 ? static_cast<double>(entries) / state.iterations() : 0;
    state.counters["main_road"] = main;
    state.counters["groups"] = groups;
    GUD_FreeManeuverText();
    guide_StopGuide();
}

void BM_Routino(benchmark::State &state, const std::string &comparison, bool plain)
{
    Setup &d = Data();
    if (d.cross == nullptr || d.routino == nullptr) {
        state.SkipWithError(d.error.c_str());
        return;
    }
    const tagGUIDEROUTE *r = RouteOf(plain);
    const tagGUIDEROUTEPOINT &from = r->astPoint[0];
    const tagGUIDEROUTEPOINT &to = r->astPoint[r->nPointCount - 1];
    const double lon1 = from.nX / 1e6, lat1 = from.nY / 1e6, lon2 = to.nX / 1e6, lat2 = to.nY / 1e6;
    int32_t junctions = d.routino->TurnList(lon1, lat1, lon2, lat2);
    if (junctions < 0) {
        state.SkipWithError("routino finds no route");
        return;
    }
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        junctions = d.routino->TurnList(lon1, lat1, lon2, lat2);
        const auto t1 = std::chrono::steady_clock::now();
        (void)d.routino->Bare(lon1, lat1, lon2, lat2);
        const auto t2 = std::chrono::steady_clock::now();
        const double output = std::chrono::duration<double>((t1 - t0) - (t2 - t1)).count();
        state.SetIterationTime(output > 1e-9 ? output : 1e-9);
        s_ms[comparison]["routino output"].push_back(output * 1e3);
    }
    state.counters["entries"] = junctions;
}

const bool kRegistered = [] {
    for (const auto &[name, plain] : {std::pair<std::string, bool>{"turn list", false}, {"turn list plain", true}}) {
        benchmark::RegisterBenchmark(("BM_" + name + "/ours").c_str(), BM_Ours, name, plain)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_" + name + "/routino output").c_str(), BM_Routino, name, plain)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
    }
    return true;
}();

}  // namespace

int main(int argc, char **argv)
{
    return navi::bench::RunComparisons(argc, argv, [] {
        for (const auto &[comparison, sides] : s_ms) {
            const auto ours = sides.find("ours");
            const auto peer = sides.find("routino output");
            if (ours == sides.end() || peer == sides.end()) continue;
            const double o = navi::bench::Median(ours->second);
            const double r = navi::bench::Median(peer->second);
            std::fprintf(stderr, "%s: ours %.3f ms, routino output %.3f ms, ratio %.2f\n", comparison.c_str(), o, r,
                         o > 0 ? r / o : 0.0);
        }
    });
}
