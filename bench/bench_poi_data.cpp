// The POI data: poibuild's writer of the whole data set, and records read by
// id through the POI data library against SQLite.
//   BM_poi data build 700k/ours   seconds to write the national set
//                                 (GeoNames places and the sample city)
//                                 repeated 48 times: 700,000 POIs and more
//                                 (the sources are read once, outside the
//                                 timing)
//   BM_poi records 200/ours       200 records read one by one by their
//                                 index through the library started over
//                                 the national set, in its largest city
//   BM_poi records 200/sqlite     200 rows of the same records read by
//                                 rowid from a SQLite table (prepared
//                                 statement inside one read transaction,
//                                 warm, one thread)
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Engine/poi/poil.h"
#include "Engine/poi/poil_db_area.h"
#include "Engine/poi/poil_state.h"
#include "bench/bench_main.h"
#include "tools/mapdb/mapdb_admin.h"
#include "tools/poibuild/poibuild.h"
#include "tools/poibuild/poibuild_dataset.h"
#include "tools/poibuild/poibuild_source.h"

namespace {

namespace fs = std::filesystem;
namespace pb = navi::poibuild;

// Inputs shared by the build and record benchmarks. ok becomes true only when every source has
// been read and converted.
struct Sources {
    navi::mapdb::AdminNames admin;
    std::vector<pb::Category> categories;
    pb::SourceModel model;  // the national set and the sample city, once
    bool ok = false;
};

// Reads the sources once per process. A failure is kept as well: later callers get the same object
// with ok false, and nothing is read again.
const Sources &sources()
{
    static Sources s = [] {
        Sources r;
        std::string error, text;
        if (!navi::mapdb::loadAdminNames(NAVI_SOURCE_DIR "/data/admin/china-admin-pca-code.json", r.admin, &error))
            return r;
        if (!pb::readSourceText(NAVI_SOURCE_DIR "/data/poi/categories.csv", &text, &error) ||
            !pb::parseCategories(text, &r.categories, &error))
            return r;
        // Creates the sample city's entry in the model, so the roads read below land directly in
        // the data set.
        pb::SourceCity &sample = r.model.cities[370200];
        sample.adcode = 370200;
        std::vector<pb::GeonamesRow> rows;
        pb::GeonamesStats stats;
        // The order matters: sample.roadBounds is used by convertGeonames only after readCityRoads
        // has run on the sample, and text, which held the categories, is refilled before
        // parseGeonames reads it. The first failing step stops the chain and leaves its message in
        // error.
        r.ok = pb::readCityRoads(NAVI_SOURCE_DIR "/data/osm/gothenburg-west-roads.geojson.gz", &sample, &error) &&
               pb::readSourceText(NAVI_SOURCE_DIR "/data/poi/geonames-cn.tsv.gz", &text, &error) &&
               pb::parseGeonames(text, "geonames", &rows, &error) &&
               pb::convertGeonames(rows, r.admin, 370200, sample.roadBounds, &r.model, &stats, &error);
        if (!r.ok) std::fprintf(stderr, "bench_poi_data: %s\n", error.c_str());
        return r;
    }();
    return s;
}

// The process id keeps parallel runs apart and what keeps the uses within one run apart: process
// 4321 with "build" gets navi-bench-poi-4321-build. Remains of an earlier process with the same id
// are cleared first. The caller removes the directory.
std::string tempDir(const char *what)
{
    const fs::path p = fs::temp_directory_path() / ("navi-bench-poi-" + std::to_string(::getpid()) + "-" + what);
    fs::remove_all(p);
    fs::create_directories(p);
    return p.string();
}

void BM_build(benchmark::State &state)
{
    const Sources &s = sources();
    if (!s.ok) {
        state.SkipWithError("sources not read");
        return;
    }
    // A copy, because scalePois changes the model in place and records() needs the shared one
    // unscaled. Copying and scaling both happen before the timed loop.
    pb::SourceModel model = s.model;
    pb::scalePois(&model, 48);
    pb::DatasetOptions options;
    // The options only point at the shared lists, which live in a static and so outlast every use.
    options.admin = &s.admin;
    options.categories = &s.categories;
    const std::string out = tempDir("build");
    pb::DatasetCounts counts;
    for (auto _ : state) {
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        if (!pb::writeDataset(out, model, options, &counts, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["pois"] = static_cast<double>(counts.pois);
    state.counters["name_records"] = static_cast<double>(counts.nameRecords);
    // Decimal megabytes: 150,000,000 bytes are shown as 150.
    state.counters["MB"] = static_cast<double>(counts.bytes) / 1e6;
    fs::remove_all(out);
}
// One iteration is fixed because a single write is long enough to time; the reported time is the
// one given to SetIterationTime.
BENCHMARK(BM_build)
    ->Name("BM_poi data build 700k/ours")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The national set written once, the library started over it, and the
// same city's records in a SQLite table.
struct Records {
    std::string dir;
    int32_t city = 0;
    size_t pois = 0;
    std::vector<int32_t> ids;  // 200 POI indexes spread over the city
    // Handed to the library by pointer in the area start below, so it lives here instead of in a
    // local and must not be resized afterwards. Returning the struct by move keeps the same heap
    // block.
    std::vector<int32_t> route;
    // Both SQLite handles stay null until opened, which lets main release whatever a partly failed
    // setup left behind.
    sqlite3 *db = nullptr;
    sqlite3_stmt *select = nullptr;
    bool ok = false;
};

// Tells main whether there is anything to clean up. Without it, main's own call to records() would
// build the whole data set just to delete it when a filter left these benchmarks out.
bool g_recordsMade = false;

// Sets everything up on the first call, each step relying on the ones before. A failing step
// returns early with ok false, while the directory and handles made so far stay in the result for
// main.
Records &records()
{
    g_recordsMade = true;
    static Records r = [] {
        Records x;
        const Sources &s = sources();
        if (!s.ok) return x;
        x.dir = tempDir("records");
        pb::DatasetOptions options;
        options.admin = &s.admin;
        options.categories = &s.categories;
        std::string error;
        if (!pb::writeDataset(x.dir, s.model, options, nullptr, &error)) return x;
        // Picks the city with the most POIs; the strict comparison keeps the first one on a tie.
        for (const auto &[code, city] : s.model.cities)
            if (city.pois.size() > x.pois) {
                x.pois = city.pois.size();
                x.city = static_cast<int32_t>(code);
            }
        // Steps through the city by a large prime so that the reads do not run in index order.
        // With 10,000 POIs the ids start 0, 7919, 5838. They are all different if the city has at
        // least 200 POIs and their number is not a multiple of 7919.
        for (size_t i = 0; i < 200; ++i) x.ids.push_back(static_cast<int32_t>(i * 7919 % x.pois));
        const std::string root = pb::dataRoot(x.dir);
        tagPOILINITPARAM p{};
        // The copy brings no terminator; the zeroes in p supply it, so the root must be shorter
        // than szRootPath.
        std::copy(root.begin(), root.end(), p.szRootPath);
        if (poil_Init(&p) <= 0) return x;
        // The library's global state is read only after poil_Init has succeeded.
        tagPOILPARAMS *st = g_pstPoilParams;
        poil_db_InitAdareaDataExistFlag(&st->stTree, st->pucDataBytes, st->pstAdareas);
        const tagPOILOUTPARAMS *o = g_pstPoilOutParams;
        x.route.assign(1024, 0);
        tagPOILAREASTART start{};
        start.pstTree = &st->stTree;
        // Apart from the route buffer, the area part works in the library's own output buffers.
        start.stBuffers = tagPOILAREABUFFERS{o->pucMesh, o->pucTextMesh, o->pucFlag,   o->pucTextFlag,
                                             o->pucId,   o->pucBaseInfo, o->pucText,   o->stSizes,
                                             x.route.data(), static_cast<int32_t>(x.route.size())};
        start.plCategoryMap = st->plCatMap;
        start.lCategoryPairs = st->lCatMapPairs;
        if (poil_db_AreaInit(&start) != 1) return x;

        // The same records in SQLite, rowid = POI index + 1.
        const std::string dbPath = x.dir + "/pois.sqlite";
        if (sqlite3_open(dbPath.c_str(), &x.db) != SQLITE_OK) return x;
        // The trailing BEGIN puts all inserts into one transaction; otherwise SQLite would commit
        // each row separately, which is far slower on a file.
        sqlite3_exec(x.db,
                     "CREATE TABLE poi (id INTEGER PRIMARY KEY, name TEXT, name_en TEXT, address TEXT, phone TEXT, "
                     "category INTEGER, adcode INTEGER, x INTEGER, y INTEGER); BEGIN",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(x.db, "INSERT INTO poi VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)", -1, &insert, nullptr);
        int64_t id = 0;
        for (const pb::SourcePoi &poi : s.model.cities.at(static_cast<uint32_t>(x.city)).pois) {
            // Incremented before binding, so POI index 0 gets row 1. BM_records_sqlite relies on
            // this when it asks for id + 1.
            sqlite3_bind_int64(insert, 1, ++id);
            // SQLITE_STATIC makes SQLite use the strings in place. They belong to the shared
            // model, which does not change while the rows are inserted.
            sqlite3_bind_text(insert, 2, poi.name.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 3, poi.nameEn.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 4, poi.address.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 5, poi.phone.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int(insert, 6, poi.category);
            sqlite3_bind_int(insert, 7, static_cast<int>(poi.adcode));
            sqlite3_bind_int(insert, 8, pb::mapCoordinate(poi.at.x));
            sqlite3_bind_int(insert, 9, pb::mapCoordinate(poi.at.y));
            sqlite3_step(insert);
            // A stepped statement must be reset before new values can be bound.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(x.db, "COMMIT", nullptr, nullptr, nullptr);
        x.ok = sqlite3_prepare_v2(x.db, "SELECT name, name_en, address, phone, category, adcode, x, y FROM poi "
                                        "WHERE id = ?",
                                  -1, &x.select, nullptr) == SQLITE_OK;
        // One read transaction for all reads: no file lock taken per row.
        sqlite3_exec(x.db, "BEGIN", nullptr, nullptr, nullptr);
        return x;
    }();
    return r;
}

void BM_records_ours(benchmark::State &state)
{
    Records &r = records();
    if (!r.ok) {
        state.SkipWithError("no data set");
        return;
    }
    tagVMPOIRESULT rec{};
    for (auto _ : state) {
        for (int32_t id : r.ids) {
            tagPOILREQUEST q{};
            q.lAdCode = r.city;
            q.lObjType = POIL_OBJ_POI;
            // One index per request, so that each record costs a separate call, like the
            // single-row queries on the SQLite side.
            q.plIndex = &id;
            q.lCount = 1;
            if (poil_db_GetCityPoiData(&q, &rec, 1) != 1) state.SkipWithError("read failed");
            benchmark::DoNotOptimize(rec);
        }
    }
}
BENCHMARK(BM_records_ours)->Name("BM_poi records 200/ours")->Unit(benchmark::kMicrosecond);

// The SQLite row in the record's form: texts in UTF-16, numbers.
void BM_records_sqlite(benchmark::State &state)
{
    Records &r = records();
    if (!r.ok) {
        state.SkipWithError("no data set");
        return;
    }
    tagVMPOIRESULT rec{};
    // cap counts 16-bit units including the terminator. A text of 100 units with cap 64 is cut to
    // 63 and ended at out[63]. A NULL column has no bytes and gives an empty string.
    auto copy16 = [](sqlite3_stmt *s, int col, GCHAR *out, size_t cap) {
        const auto *t = static_cast<const GCHAR *>(sqlite3_column_text16(s, col));
        // sqlite3_column_bytes16 gives bytes, hence the halving. It is called after
        // sqlite3_column_text16 so that the pointer and the length describe the same UTF-16 form.
        const size_t n = std::min(cap - 1, static_cast<size_t>(sqlite3_column_bytes16(s, col)) / 2);
        if (t != nullptr) std::copy(t, t + n, out);
        out[n] = 0;
    };
    for (auto _ : state) {
        for (int32_t id : r.ids) {
            sqlite3_bind_int64(r.select, 1, id + 1);
            if (sqlite3_step(r.select) != SQLITE_ROW) state.SkipWithError("read failed");
            // Column numbers follow the SELECT list: 0 is the name, 2 the address and 3 the phone.
            // Column 1, name_en, is not copied.
            copy16(r.select, 0, rec.stPoi.szName, 64);
            copy16(r.select, 2, rec.stPoi.szAddr, 64);
            copy16(r.select, 3, rec.stPoi.szTel, 32);
            rec.stPoi.lCategory = sqlite3_column_int(r.select, 4);
            rec.stPoi.lAdminCode = sqlite3_column_int(r.select, 5);
            rec.stPoi.x = sqlite3_column_int(r.select, 6);
            rec.stPoi.y = sqlite3_column_int(r.select, 7);
            // Resetting comes after the columns are copied, because it ends the row they belong
            // to; it also readies the statement for the next id.
            sqlite3_reset(r.select);
            benchmark::DoNotOptimize(rec);
        }
    }
}
BENCHMARK(BM_records_sqlite)->Name("BM_poi records 200/sqlite")->Unit(benchmark::kMicrosecond);

}  // namespace

// Has its own main because the library, the database and the temporary directory outlive the
// benchmarks and are released here, after the last run.
int main(int argc, char **argv)
{
    const int rc = navi::bench::RunComparisons(argc, argv, [] {});
    if (!g_recordsMade) return rc;
    // Returns the object already built; nothing is set up again.
    Records &r = records();
    // The statement goes first: sqlite3_close refuses to close a connection that still has
    // prepared statements.
    if (r.select != nullptr) sqlite3_finalize(r.select);
    if (r.db != nullptr) sqlite3_close(r.db);
    // ok implies that both library start-ups succeeded, so both are undone, in reverse order.
    if (r.ok) {
        poil_db_AreaUnInit();
        poil_Uninit();
    }
    // Comes last, once the database file inside the directory is closed.
    if (!r.dir.empty()) fs::remove_all(r.dir);
    return rc;
}
