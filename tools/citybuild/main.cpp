// citybuild: writes the map database of one city from a road network.
//
//   citybuild --geojson FILE --adcode CODE --out DIR [--admin JSON] [--pois POIS] [--osm-xml OSM]
//   citybuild --geojson FILE --osm-xml OSM
//
// FILE (and POIS) may be gzip-compressed; POIS is a GeoJSON collection of
// points with a "type" (POI type code) and a "name" each (optionally an
// "id" and the data "levels"), written as map points with a plain
// icon per type. CODE is a six-digit administrative code whose
// name comes from the administrative table (--admin, by default the
// project's data/admin/china-admin-pca-code.json when it can be found).
// Prints one summary line (roads, meshes, bytes) and one line saying which
// source features it left out and why; exit status 0 on success, 1 with a
// message (and nothing written) on a file it cannot read, 2 on bad arguments.
// --osm-xml also writes the roads a car may drive as OSM XML (osmxml.h) and
// prints one line saying how many ways and nodes it wrote; without --out it
// writes only that.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tools/citybuild/citybuild.h"
#include "tools/citybuild/osmxml.h"

#ifndef NAVI_SOURCE_DIR
#define NAVI_SOURCE_DIR "."
#endif

int main(int argc, char **argv)
{
    std::string geojson, out, admin, pois, osm;
    long code = 0;
    bool coded = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--geojson") geojson = argv[i + 1];
        else if (key == "--out") out = argv[i + 1];
        else if (key == "--admin") admin = argv[i + 1];
        else if (key == "--pois") pois = argv[i + 1];
        else if (key == "--osm-xml") osm = argv[i + 1];
        else if (key == "--adcode") {
            coded = true;
            char *end = nullptr;
            code = std::strtol(argv[i + 1], &end, 10);
            if (!end || *end != 0) code = 0;
        } else {
            std::fprintf(stderr, "citybuild: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    const bool city = !out.empty() || coded || !admin.empty() || !pois.empty();
    if (geojson.empty() || (city && (out.empty() || code < 100000 || code > 999999)) || (!city && osm.empty()) ||
        argc % 2 == 0) {
        std::fprintf(stderr,
                     "usage: citybuild --geojson FILE --adcode CODE --out DIR [--admin JSON] [--pois POIS] [--osm-xml OSM]\n"
                     "       citybuild --geojson FILE --osm-xml OSM\n");
        return 2;
    }
    if (city && admin.empty()) {
        const std::string fallback = NAVI_SOURCE_DIR "/data/admin/china-admin-pca-code.json";
        if (std::filesystem::exists(fallback)) admin = fallback;
    }
    navi::mapdb::AdminNames names;
    std::string error;
    if (city && !admin.empty() && !navi::mapdb::loadAdminNames(admin, names, &error)) {
        std::fprintf(stderr, "citybuild: %s\n", error.c_str());
        return 1;
    }
    navi::citybuild::Network network;
    if (!navi::citybuild::readGeoJson(geojson, network, &error)) {
        std::fprintf(stderr, "citybuild: %s\n", error.c_str());
        return 1;
    }
    size_t badPois = 0;
    if (!pois.empty() && !navi::citybuild::readPois(pois, network.pois, &badPois, &error)) {
        std::fprintf(stderr, "citybuild: %s\n", error.c_str());
        return 1;
    }
    if (city) {
        navi::citybuild::Summary summary;
        if (!navi::citybuild::buildCity(network, static_cast<uint32_t>(code), admin.empty() ? nullptr : &names, out,
                                        summary, &error)) {
            std::fprintf(stderr, "citybuild: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s\n%s\n", navi::citybuild::summaryLine(summary).c_str(),
                    navi::citybuild::skippedLine(summary.skipped).c_str());
        if (!pois.empty()) {
            std::printf("citybuild: %zu POIs, %zu points skipped\n", network.pois.size(), badPois);
        }
    }
    if (!osm.empty()) {
        navi::citybuild::OsmXmlSummary written;
        if (!navi::citybuild::writeOsmXmlFile(network, osm, written, &error)) {
            std::fprintf(stderr, "citybuild: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s\n", navi::citybuild::osmXmlLine(osm, written).c_str());
        if (!city) std::printf("%s\n", navi::citybuild::skippedLine(network.skipped).c_str());
    }
    return 0;
}
