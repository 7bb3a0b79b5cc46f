// The sample city's source GeoJSON (gzip) as tests read it, independently of
// the builders: the whole document, or its LineString features with their
// text tags and WGS-84 points.
#ifndef NAVI_TESTS_SUPPORT_SOURCE_LINES_H
#define NAVI_TESTS_SUPPORT_SOURCE_LINES_H

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace navi::test {

// The document of a gzip JSON file; a discarded value when it does not read.
inline nlohmann::json readGzJson(const std::string &path)
{
    gzFile f = gzopen(path.c_str(), "rb");
    std::string text;
    char buf[65536];
    int n = 0;
    while (f && (n = gzread(f, buf, sizeof(buf))) > 0) text.append(buf, static_cast<size_t>(n));
    if (f) gzclose(f);
    return nlohmann::json::parse(text, nullptr, false);
}

// One LineString feature: the number of its "@id" ("way/123" gives 123), its
// text properties and its points (lon, lat) as the file has them.
struct SourceLine {
    uint64_t id = 0;
    std::map<std::string, std::string> tags;
    std::vector<std::pair<double, double>> pts;

    std::string tag(const std::string &k) const
    {
        auto it = tags.find(k);
        return it == tags.end() ? std::string() : it->second;
    }
};

// The LineString features of a gzip GeoJSON file, in file order; empty when
// it does not read.
template <typename Line = SourceLine>
std::vector<Line> readSourceLines(const std::string &path)
{
    const nlohmann::json doc = readGzJson(path);
    std::vector<Line> lines;
    if (!doc.is_object() || !doc.contains("features")) return lines;
    for (const auto &feature : doc["features"]) {
        if (!feature["geometry"].is_object() || feature["geometry"]["type"] != "LineString") continue;
        Line w;
        for (auto it = feature["properties"].begin(); it != feature["properties"].end(); ++it) {
            if (it->is_string()) w.tags[it.key()] = it->get<std::string>();
        }
        const std::string id = w.tag("@id");
        w.id = std::strtoull(id.c_str() + id.find('/') + 1, nullptr, 10);
        for (const auto &c : feature["geometry"]["coordinates"]) w.pts.emplace_back(c[0].get<double>(), c[1].get<double>());
        lines.push_back(std::move(w));
    }
    return lines;
}

}  // namespace navi::test

#endif
