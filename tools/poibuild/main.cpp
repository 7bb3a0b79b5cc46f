// poibuild: writes the POI data's files.
//
//   poibuild --out DIR [--admin ADMIN.json] [--city ADCODE --roads ROADS.geojson[.gz]]...
//            [--source FILE]... [--geonames FILE] [--categories FILE]
//            [--index auto|on|off] [--scale N] [--readings FILE]
//   poibuild --dump --data DIR --city ADCODE
//
// --dump prints the records of a city of the installed data set under DIR
// as the POI data library reads them (tools/poibuild/poibuild_dump.h); a
// folder without a data set or a city not in it exits 1.
//
// --categories FILE writes DIR/PathorRes/GPOIType.dat, the category tree of
// the category list FILE (format: tools/poibuild/poibuild.h; a category's
// record lists its own code and those of all its sub-categories, so a search
// by a category finds what its sub-categories hold); the list also checks the
// categories of the POI sources. The other options build the source model
// (tools/poibuild/poibuild_source.h): each --city (a city code, XXYY00) with
// the named roads of its road file and their crossings; the POIs of every
// --source (CSV or GeoJSON; a row without adcode goes to the --city whose
// roads' bounds hold it); the places of --geonames (needs --admin; the first
// --city is the sample city: it gets the places inside its roads' bounds,
// and GeoNames' own places of its code are left out). --scale N repeats the
// POIs N times at shifted positions. --readings FILE (Unicode's
// Unihan_Readings.txt, bzip2-compressed or plain; by default
// /usr/share/unicode/Unihan_Readings.txt.bz2 where that exists) checks the
// readings the romanised GeoNames names spell: one Unicode does not list is
// refused; without the file they are taken unchecked. From the model it writes the whole data
// set under DIR/data/chn/ (tools/poibuild/poibuild_dataset.h; needs --admin).
// It prints
//   poidata <cities> <pois> <roads> <crossings> <names> <bytes> <ms>
// with the counts of the model, the bytes of the files written and the wall
// time in milliseconds. Bad data exits 1 with a message naming the file and
// line, and writes nothing; a wrong command line exits 2.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/poibuild/poibuild.h"
#include "tools/poibuild/poibuild_dataset.h"
#include "tools/poibuild/poibuild_dump.h"
#include "tools/poibuild/poibuild_source.h"

namespace {

namespace pb = navi::poibuild;

constexpr int kMaxScale = 10000;

using pb::IndexMode;

struct Options {
    std::string out;
    std::string admin;
    std::vector<std::pair<uint32_t, std::string>> cities;  // code, road file
    std::vector<std::string> sources;
    std::string geonames;
    std::string categories;
    std::string readings;
    IndexMode index = IndexMode::Auto;
    int scale = 1;
};

int usage(const std::string &why)
{
    if (!why.empty()) std::fprintf(stderr, "poibuild: %s\n", why.c_str());
    std::fprintf(stderr,
                 "usage: poibuild --out DIR [--admin ADMIN.json] [--city ADCODE --roads ROADS.geojson[.gz]]...\n"
                 "                [--source FILE]... [--geonames FILE] [--categories FILE]\n"
                 "                [--index auto|on|off] [--scale N] [--readings FILE]\n"
                 "       poibuild --dump --data DIR --city ADCODE\n");
    return 2;
}

bool digits(const std::string &s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

// Parses the command line; an empty string, or the reason it is wrong.
std::string parse(const std::vector<std::string> &args, Options *o)
{
    bool indexGiven = false, scaleGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (i + 1 >= args.size()) return a + " without a value";
        const std::string &v = args[++i];
        auto once = [&](std::string *field) {
            if (!field->empty()) return a + " given twice";
            *field = v;
            return std::string();
        };
        std::string why;
        if (a == "--out") {
            why = once(&o->out);
        } else if (a == "--admin") {
            why = once(&o->admin);
        } else if (a == "--geonames") {
            why = once(&o->geonames);
        } else if (a == "--categories") {
            why = once(&o->categories);
        } else if (a == "--readings") {
            why = once(&o->readings);
        } else if (a == "--source") {
            o->sources.push_back(v);
        } else if (a == "--city") {
            if (!digits(v) || v.size() != 6 || std::stoul(v) % 100 != 0 || std::stoul(v) % 10000 == 0)
                return "--city " + v + " is no city code (six digits XXYY00)";
            if (i + 2 >= args.size() || args[i + 1] != "--roads") return "--city " + v + " without its --roads";
            for (const auto &c : o->cities)
                if (c.first == std::stoul(v)) return "--city " + v + " given twice";
            o->cities.emplace_back(static_cast<uint32_t>(std::stoul(v)), args[i + 2]);
            i += 2;
        } else if (a == "--index") {
            if (indexGiven) return "--index given twice";
            indexGiven = true;
            if (v == "auto") o->index = IndexMode::Auto;
            else if (v == "on") o->index = IndexMode::On;
            else if (v == "off") o->index = IndexMode::Off;
            else return "--index takes auto, on or off";
        } else if (a == "--scale") {
            if (scaleGiven) return "--scale given twice";
            scaleGiven = true;
            if (!digits(v) || v.size() > 5 || std::stoi(v) < 1 || std::stoi(v) > kMaxScale)
                return "--scale takes a number from 1 to " + std::to_string(kMaxScale);
            o->scale = std::stoi(v);
        } else {
            return "unknown option " + a;
        }
        if (!why.empty()) return why;
    }
    if (o->out.empty()) return "--out is missing";
    if (o->categories.empty() && o->cities.empty() && o->sources.empty() && o->geonames.empty())
        return "nothing to build";
    if (!o->geonames.empty() && o->admin.empty()) return "--geonames needs --admin";
    return {};
}

// The dump's command line: --dump --data DIR --city ADCODE in any order.
// An empty string, or the reason it is wrong.
std::string parseDump(const std::vector<std::string> &args, std::string *dir, int32_t *city)
{
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--dump") continue;
        if (i + 1 >= args.size()) return args[i] + " without a value";
        const std::string &v = args[++i];
        if (args[i - 1] == "--data" && dir->empty()) {
            *dir = v;
        } else if (args[i - 1] == "--city" && *city == 0 && digits(v) && v.size() == 6) {
            *city = std::stoi(v);
        } else {
            return "--dump takes --data DIR --city ADCODE (six digits), each once";
        }
    }
    if (dir->empty() || *city == 0) return "--dump needs --data DIR and --city ADCODE";
    return {};
}

int dump(const std::vector<std::string> &args);

int dataError(const std::string &why)
{
    std::fprintf(stderr, "poibuild: %s\n", why.c_str());
    return 1;
}

int dump(const std::vector<std::string> &args)
{
    std::string dir, error;
    int32_t city = 0;
    const std::string why = parseDump(args, &dir, &city);
    if (!why.empty()) return usage(why);
    std::vector<std::string> lines;
    if (!pb::dumpCity(dir, city, &lines, &error)) return dataError(error);
    for (const std::string &line : lines) std::printf("%s\n", line.c_str());
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::string(argv[1]) == "--dump") return dump(std::vector<std::string>(argv + 1, argv + argc));
    const auto start = std::chrono::steady_clock::now();
    Options o;
    const std::string why = parse(std::vector<std::string>(argv + 1, argv + argc), &o);
    if (!why.empty()) return usage(why);

    std::string error;
    navi::mapdb::AdminNames admin;
    if (!o.admin.empty() && !navi::mapdb::loadAdminNames(o.admin, admin, &error))
        return dataError(o.admin + ": " + (error.empty() ? "cannot read the admin table" : error));
    for (const auto &c : o.cities)
        if (!admin.empty() && admin.count(c.first) == 0)
            return dataError("--city " + std::to_string(c.first) + " is not in the admin table " + o.admin);
    std::vector<pb::Category> categories;
    if (!o.categories.empty()) {
        std::string text;
        if (std::FILE *f = std::fopen(o.categories.c_str(), "rb")) {
            char buf[4096];
            for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
            std::fclose(f);
        } else {
            return dataError("cannot read " + o.categories);
        }
        if (!pb::parseCategories(text, &categories, &error)) return dataError(o.categories + ": " + error);
    }

    // The model: cities with their roads, then the POIs.
    pb::SourceModel model;
    model.index = o.index;
    pb::SourceContext context;
    context.admin = admin.empty() ? nullptr : &admin;
    context.categories = o.categories.empty() ? nullptr : &categories;
    for (const auto &[code, roads] : o.cities) {
        pb::SourceCity &city = model.cities[code];
        city.adcode = code;
        if (!pb::readCityRoads(roads, &city, &error)) return dataError(error);
        context.cityBounds.emplace_back(code, city.roadBounds);
    }
    for (const std::string &source : o.sources) {
        std::vector<pb::SourcePoi> pois;
        if (!pb::readSourceFile(source, context, &pois, &error)) return dataError(error);
        for (pb::SourcePoi &p : pois) {
            pb::SourceCity &city = model.cities[pb::cityOf(p.adcode)];
            city.adcode = pb::cityOf(p.adcode);
            city.pois.push_back(std::move(p));
        }
    }
    if (!o.geonames.empty()) {
        for (int32_t code : {pb::kCategorySettlement, pb::kCategoryCity, pb::kCategoryCounty, pb::kCategoryTown}) {
            if (context.categories != nullptr &&
                std::none_of(categories.begin(), categories.end(), [&](const pb::Category &c) { return c.code == code; }))
                return dataError(o.categories + " lacks the settlement category " + std::to_string(code));
        }
        std::string text;
        std::vector<pb::GeonamesRow> rows;
        pb::GeonamesStats stats;
        const uint32_t sample = o.cities.empty() ? 0 : o.cities[0].first;
        const pb::SourceBounds bounds = o.cities.empty() ? pb::SourceBounds{} : model.cities[sample].roadBounds;
        // The readings given, else Unicode's where they are installed (and
        // this poibuild reads their compression).
        pb::HanReadings readings;
        bool checked = false;
        if (!o.readings.empty()) {
            if (!pb::readHanReadings(o.readings, &readings, &error)) return dataError(error);
            checked = true;
        } else if (std::FILE *f = std::fopen(pb::kDefaultHanReadings, "rb"); f != nullptr && pb::canReadBzip2()) {
            std::fclose(f);
            if (!pb::readHanReadings(pb::kDefaultHanReadings, &readings, &error)) return dataError(error);
            checked = true;
        } else if (f != nullptr) {
            std::fclose(f);
        }
        if (!pb::readSourceText(o.geonames, &text, &error) || !pb::parseGeonames(text, o.geonames, &rows, &error) ||
            !pb::convertGeonames(rows, admin, sample, bounds, &model, &stats, &error, checked ? &readings : nullptr))
            return dataError(error);
        for (const std::string &line : pb::geonamesLines(stats)) std::printf("%s\n", line.c_str());
    }
    pb::scalePois(&model, o.scale);

    // The files: the category file, and the data set of the model.
    size_t bytes = 0;
    if (!o.categories.empty() && !pb::buildCategoryFile(o.out, o.categories, &bytes, &error)) return dataError(error);
    if (!o.cities.empty() || !o.sources.empty() || !o.geonames.empty()) {
        if (admin.empty()) return dataError("the POI data needs --admin (the admin-area tree)");
        pb::DatasetOptions options;
        options.admin = &admin;
        options.categories = o.categories.empty() ? nullptr : &categories;
        pb::DatasetCounts written;
        if (!pb::writeDataset(o.out, model, options, &written, &error)) return dataError(error);
        bytes += written.bytes;
        std::printf("poibuild: data set: %zu cities (%zu indexed), %zu name records, %zu telephones left out, "
                    "%zu texts cut\n",
                    written.cities, written.indexedCities, written.nameRecords, written.phonesLeftOut,
                    written.textsCut);
    }

    const pb::SourceCounts n = model.counts();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    std::printf("poidata %zu %zu %zu %zu %zu %zu %lld\n", n.cities, n.pois, n.roads, n.crossings, n.names, bytes,
                static_cast<long long>(ms));
    return 0;
}
