// 2D mesh decoding of the sample city (built once by tools/citybuild from the
// real road network) against the yardsticks of a memory-bound decoder on the
// same bytes: memcpy, and zlib uncompress of the same bytes deflated.
//   BM_m2dl_warm/*      MB/s: every mesh of every level through one handle
//                       (files open, headers cached)
//   BM_m2dl_cold/*      MB/s: a new handle for each pass (files opened and
//                       read again)
//   BM_m2dl_meshes/*    meshes/s, warm
// The bytes are those of the city's 2D map and name files.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Engine/data/dbglobal.h"
#include "Engine/data/dblpub.h"
#include "Engine/data/m2dl_loader.h"
#include "tools/citybuild/citybuild.h"

namespace {

// Times full decoding passes over a generated city and compares them with plain copying and
// inflating of the same files. The first call to city() builds the data in a temporary directory,
// gathers its file bytes, deflates them, starts the loader and collects the mesh keys. The
// benchmarks then share that one fixture: decodeAll replays the key list through a handle, while
// the yardsticks work on the two byte buffers. Loader handles are created only after city() has
// run, because it initialises the data layer.
struct City {
    std::string root;
    std::u16string root16;
    std::vector<tagGVAEOBJECTID> keys;  // every mesh of every level
    std::vector<uint8_t> bytes;         // the 2D map and name files
    std::vector<uint8_t> deflated;
    int64_t meshes = 0;                 // meshes that hold data
};

int32_t decodeAll(void *handle);

const City &city()
{
    // A function-local static is built on the first call only, so benchmarks calling city() before
    // their loop keep the build out of the timing.
    static const City c = [] {
        City c;
        // mkdtemp writes the final name over the X characters, so this has to be a writable array.
        char pattern[] = "/tmp/navi-bench-m2dl-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        c.root = std::string(pattern) + "/";
        // Widening char by char is enough because the path is plain ASCII.
        c.root16.assign(c.root.begin(), c.root.end());
        navi::citybuild::Network network;
        navi::citybuild::Summary summary;
        if (!navi::citybuild::readGeoJson(NAVI_SOURCE_DIR "/data/osm/gothenburg-west-roads.geojson.gz", network, nullptr) ||
            !navi::citybuild::buildCity(network, 370200, nullptr, c.root, summary, nullptr)) {
            std::abort();
        }
        for (const auto &e : std::filesystem::recursive_directory_iterator(c.root)) {
            const std::string name = e.path().filename().string();
            // rfind with position 0 matches only at the start of the name, so it acts as a prefix
            // test.
            if (e.is_regular_file() && (name.rfind("map2d", 0) == 0 || name.rfind("name", 0) == 0)) {
                std::vector<uint8_t> b(static_cast<size_t>(e.file_size()));
                FILE *f = std::fopen(e.path().c_str(), "rb");
                if (!f || std::fread(b.data(), 1, b.size(), f) != b.size()) std::abort();
                std::fclose(f);
                c.bytes.insert(c.bytes.end(), b.begin(), b.end());
            }
        }
        // n goes in as the buffer's capacity and comes back as the compressed length, hence the
        // resize before and after compress.
        uLongf n = compressBound(static_cast<uLong>(c.bytes.size()));
        c.deflated.resize(n);
        compress(c.deflated.data(), &n, c.bytes.data(), static_cast<uLong>(c.bytes.size()));
        c.deflated.resize(n);
        if (dblpub_Init(reinterpret_cast<const GCHAR *>(c.root16.c_str())) != 0) std::abort();
        tagDBLOADINFO load{};
        load.alParam[3] = 1;
        m2dl_Init(&load);
        // The larger y comes first: 57800000 is the top edge and 57600000 the bottom.
        const tagGRECT rect{11800000, 57800000, 12000000, 57600000};
        // One scale for each data level, coarsest first; each query adds at most 64 keys.
        for (int32_t scale : {100000, 10000, 1000, 100}) {
            tagGVAEOBJECTID keys[64];
            const int32_t n = m2dl_GetMeshIDListByRect(scale, &rect, 64, keys);
            c.keys.insert(c.keys.end(), keys, keys + n);
        }
        // Keys without data cost a lookup each pass; only meshes are counted.
        c.keys.erase(std::remove_if(c.keys.begin(), c.keys.end(),
                                    [](const tagGVAEOBJECTID &key) {
                                        // Each probe uses its own short-lived handle, so no
                                        // benchmark handle exists yet when timing begins.
                                        void *h = m2dl_CreateAssociationID();
                                        tagGMESHREQUEST request{h, 0xDF, 1, key, {}};
                                        tagGMESHDATA mesh{};
                                        // Any non-zero result drops the key, whether the mesh is
                                        // empty or failed to load.
                                        const bool empty = m2dl_GetMeshData(&request, &mesh) != 0;
                                        m2dl_Free(&mesh);
                                        m2dl_ReleaseAssociationID(h);
                                        return empty;
                                    }),
                     c.keys.end());
        c.meshes = static_cast<int64_t>(c.keys.size());
        return c;
    }();
    return c;
}

// Returns how many meshes loaded; each is freed before the next request, so the time includes the
// freeing.
int32_t decodeAll(void *handle)
{
    int32_t loaded = 0;
    for (const tagGVAEOBJECTID &key : city().keys) {
        tagGMESHREQUEST request{handle, 0xDF, 1, key, {}};
        tagGMESHDATA mesh{};
        if (m2dl_GetMeshData(&request, &mesh) == 0) {
            benchmark::DoNotOptimize(mesh.pstRoads);
            ++loaded;
        }
        m2dl_Free(&mesh);
    }
    return loaded;
}

// Every side is credited with the file bytes, not the decoded or deflated size: 10 passes over
// 5,000,000 bytes count as 50,000,000.
void setBytes(benchmark::State &state) { state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * city().bytes.size())); }

void BM_warm_ours(benchmark::State &state, bool meshes)
{
    city();  // opens the layer and the loader first
    void *handle = m2dl_CreateAssociationID();
    // This untimed pass fills the handle's caches and shows whether anything decodes at all.
    int32_t n = decodeAll(handle);
    if (n == 0) state.SkipWithError("no meshes");
    for (auto _ : state) {
        n = decodeAll(handle);
    }
    m2dl_ReleaseAssociationID(handle);
    if (meshes) state.SetItemsProcessed(state.iterations() * city().meshes);
    else setBytes(state);
}

void BM_cold_ours(benchmark::State &state)
{
    city();
    for (auto _ : state) {
        // Creating and releasing the handle are timed too; the operating system's file cache is
        // not cleared.
        void *handle = m2dl_CreateAssociationID();
        decodeAll(handle);
        m2dl_ReleaseAssociationID(handle);
    }
    setBytes(state);
}

void BM_memcpy(benchmark::State &state, bool meshes)
{
    // The vector zero-fills its memory here, so first-touch page faults fall outside the loop.
    std::vector<uint8_t> out(city().bytes.size());
    for (auto _ : state) {
        std::memcpy(out.data(), city().bytes.data(), out.size());
        benchmark::ClobberMemory();
    }
    if (meshes) state.SetItemsProcessed(state.iterations() * city().meshes);
    else setBytes(state);
}

void BM_zlib(benchmark::State &state, bool meshes)
{
    std::vector<uint8_t> out(city().bytes.size());
    for (auto _ : state) {
        // uncompress overwrites n with the inflated length, so the capacity is set again for each
        // pass.
        uLongf n = static_cast<uLongf>(out.size());
        if (uncompress(out.data(), &n, city().deflated.data(), static_cast<uLong>(city().deflated.size())) != Z_OK) {
            state.SkipWithError("uncompress failed");
        }
        benchmark::ClobberMemory();
    }
    if (meshes) state.SetItemsProcessed(state.iterations() * city().meshes);
    else setBytes(state);
}

BENCHMARK_CAPTURE(BM_warm_ours, bytes, false)->Name("BM_m2dl_warm/ours");
BENCHMARK_CAPTURE(BM_memcpy, bytes, false)->Name("BM_m2dl_warm/memcpy");
BENCHMARK_CAPTURE(BM_zlib, bytes, false)->Name("BM_m2dl_warm/zlib");
BENCHMARK(BM_cold_ours)->Name("BM_m2dl_cold/ours");
// Neither yardstick holds a handle, so the cold group repeats the warm measurement under its own
// name.
BENCHMARK_CAPTURE(BM_memcpy, cold, false)->Name("BM_m2dl_cold/memcpy");
BENCHMARK_CAPTURE(BM_zlib, cold, false)->Name("BM_m2dl_cold/zlib");
BENCHMARK_CAPTURE(BM_warm_ours, meshes, true)->Name("BM_m2dl_meshes/ours");
BENCHMARK_CAPTURE(BM_memcpy, meshes, true)->Name("BM_m2dl_meshes/memcpy");
BENCHMARK_CAPTURE(BM_zlib, meshes, true)->Name("BM_m2dl_meshes/zlib");

}  // namespace

BENCHMARK_MAIN();
