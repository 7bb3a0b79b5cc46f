// Style document and classed GeoJSON of the base-map benchmarks (see
// base_map_style.h).
#include "bench/base_map_style.h"

#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tools/citybuild/citybuild.h"
#include "tools/theme/themewriter.h"

namespace navi::bench {
namespace {

namespace tw = navi::themewriter;

// Alpha is dropped: r=255, g=128, b=0 gives "#ff8000" whatever c's opacity.
std::string hex(const tw::Rgba &c)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
    return buf;
}

// Builds one rule that strokes the features whose navi_class equals lineClass. That property is
// the one WriteClassedGeoJson stores, so the two must keep the same spelling.
std::string lineRule(int32_t lineClass, const tw::Rgba &colour, int32_t width)
{
    return "<Rule><Filter>[navi_class] = " + std::to_string(lineClass) + "</Filter><LineSymbolizer stroke=\"" +
           hex(colour) + "\" stroke-width=\"" + std::to_string(width) +
           "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/></Rule>\n";
}

// The mask keeps the result at six digits when the top byte is set: 0x80ff0000 gives "#ff0000".
std::string hexRgb(uint32_t rgb)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%06x", rgb & 0xffffffu);
    return buf;
}

// Works one input character at a time, so the ampersand of an entity it has just added is not
// escaped again. Apostrophes pass unchanged, which suits the double-quoted attributes built here.
std::string xmlEscaped(const std::string &text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// A Mapnik expression's quoted string.
std::string quoted(const std::string &text)
{
    std::string out = "'";
    for (char c : text) {
        // The backslash needs escaping as well as the quote; otherwise a name ending in one would
        // escape the closing quote.
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

// Names of one class along its lines (one label per line, as far as the
// placement finds room; Mapnik's own collision test).
std::string nameRule(const RoadNameStyle &n, const BaseMapStyle &s)
{
    char spacing[32];
    std::snprintf(spacing, sizeof spacing, "%.2f", s.characterSpacing);
    std::string filter = "[navi_class] = " + std::to_string(n.roadClass);
    // With no drawn names the class filter stands alone. Otherwise the names are joined by "or"
    // inside parentheses, because "and" binds tighter: [navi_class] = 3 and ([navi_name] = 'A' or
    // [navi_name] = 'B'). Without them, 'B' would match in every class.
    if (!s.drawnNames.empty()) {
        std::string any;
        for (const std::string &name : s.drawnNames) {
            any += (any.empty() ? "" : " or ") + std::string("[navi_name] = ") + quoted(name);
        }
        filter += " and (" + any + ")";
    }
    // The names were quoted for the expression first; the finished filter is now escaped for XML.
    // The parser undoes these layers in the opposite order.
    std::string rule = "<Rule><Filter>" + xmlEscaped(filter) +
                       "</Filter><TextSymbolizer face-name=\"" + xmlEscaped(s.fontFace) + "\" size=\"" +
                       std::to_string(n.size) + "\" fill=\"" + hexRgb(n.rgb) + "\" placement=\"line\"" +
                       " character-spacing=\"" + spacing + "\"";
    if (s.haloRadius > 0) {
        rule += " halo-radius=\"" + std::to_string(s.haloRadius) + "\" halo-fill=\"" + hexRgb(s.haloRgb) + "\"";
    }
    return rule + ">[navi_name]</TextSymbolizer></Rule>\n";
}

// Appends the decompressed bytes to out. gzread gives 0 at the end of the data and a negative
// count on an error, so only a final 0 counts as success; after a failure out may hold part of the
// text.
bool readGzip(const std::string &path, std::string &out)
{
    gzFile f = gzopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    char buf[1 << 16];
    int n = 0;
    while ((n = gzread(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    const bool ok = n == 0;
    gzclose(f);
    return ok;
}

}  // namespace

std::string MapnikStyleXml(const BaseMapStyle &s)
{
    const char *srs = "+proj=longlat +datum=WGS84 +no_defs";
    std::string border, fill;
    for (int32_t c : s.classes) {
        // The class is turned into a theme key first; with that key, index 0 selects the fill and
        // index 1 the border.
        const int32_t key = tw::roadClassKey(c);
        const int32_t fillWidth = tw::styledWidth(s.theme, s.gl, key, 0, s.level);
        const int32_t borderWidth = tw::styledWidth(s.theme, s.gl, key, 1, s.level);
        // Fill only for classes 14 and above, as the road drawer does.
        if (c < 14 && borderWidth > 0) {
            border += lineRule(c, tw::styledColour(s.theme, s.night, key, 1, s.level), borderWidth);
        }
        // A width of 0 yields no rule, so a class can end up in the border style, the fill style,
        // both or neither.
        if (fillWidth > 0) {
            fill += lineRule(c, tw::styledColour(s.theme, s.night, key, 0, s.level), fillWidth);
        }
    }
    std::string xml = std::string("<Map srs=\"") + srs + "\" background-color=\"" +
                      hex(tw::styledColour(s.theme, s.night, s.backgroundKey, 0, s.level)) + "\">\n";
    // Both conditions matter: areas defaults to true but areaKey to -1, so no area style is
    // written until a key is set.
    const bool areas = s.areas && s.areaKey >= 0;
    if (areas) {
        xml += "<Style name=\"areas\"><Rule><Filter>[navi_area] = 1</Filter><PolygonSymbolizer fill=\"" +
               hex(tw::styledColour(s.theme, s.night, s.areaKey, 0, s.level)) + "\"/></Rule></Style>\n";
    }
    // Border and fill are separate styles so that Mapnik paints every border before the first
    // fill. In a single style, one road's border could cut across the fill of a road it meets.
    xml += "<Style name=\"border\">\n" + border + "</Style>\n<Style name=\"fill\">\n" + fill + "</Style>\n";
    const bool names = !s.names.empty();
    if (names) {
        xml += "<Style name=\"names\">\n";
        for (const RoadNameStyle &n : s.names) xml += nameRule(n, s);
        xml += "</Style>\n";
    }
    // The order of the style names is the paint order: areas lowest, then borders, fills and
    // names. The optional ones use the same flags as their definitions above, so no undefined
    // style is referenced.
    xml += std::string("<Layer name=\"roads\" srs=\"") + srs + "\">";
    if (areas) xml += "<StyleName>areas</StyleName>";
    xml += "<StyleName>border</StyleName><StyleName>fill</StyleName>";
    if (names) xml += "<StyleName>names</StyleName>";
    xml += "<Datasource><Parameter name=\"type\">geojson</Parameter><Parameter name=\"file\">" +
           s.geojsonPath + "</Parameter></Datasource></Layer>\n</Map>\n";
    return xml;
}

bool WriteClassedGeoJson(const std::string &gzPath, const std::string &outPath, std::string *error,
                         std::set<std::string> *names)
{
    std::string text;
    if (!readGzip(gzPath, text)) {
        if (error) *error = "cannot read " + gzPath;
        return false;
    }
    // With exceptions turned off, malformed text gives a discarded value, which is not an object
    // and so fails the check below.
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (!doc.is_object() || !doc.contains("features") || !doc["features"].is_array()) {
        if (error) *error = "not a GeoJSON feature collection: " + gzPath;
        return false;
    }
    nlohmann::json kept = nlohmann::json::array();
    for (auto &f : doc["features"]) {
        if (!f.is_object() || !f.contains("geometry") || !f["geometry"].is_object()) continue;
        // Indexing adds a null "properties" when the feature has none, and the next line makes it
        // an object. The reference points into f, so properties must be set before f is moved into
        // kept.
        nlohmann::json &props = f["properties"];
        if (!props.is_object()) props = nlohmann::json::object();
        citybuild::Tags tags;
        for (auto it = props.begin(); it != props.end(); ++it) {
            // Only string values reach the classifier; other properties stay in the feature
            // unchanged.
            if (it.value().is_string()) tags.emplace(it.key(), it.value().get<std::string>());
        }
        const std::string type = f["geometry"].value("type", "");
        if (type == "Polygon" || type == "MultiPolygon") {
            // Polygons never reach the road classifier: pedestrian ones are marked and kept, all
            // others dropped. They get no navi_class, so the line rules do not match them.
            if (tags.count("highway") && tags.at("highway") == "pedestrian") {
                props["navi_area"] = 1;
                kept.push_back(std::move(f));
            }
            continue;
        }
        citybuild::Codes codes;
        if (citybuild::classify(tags, codes) != citybuild::Verdict::Road) continue;
        props["navi_class"] = codes.lineClass;
        if (names != nullptr) {
            const auto name = tags.find("name");
            const auto ref = tags.find("ref");
            // An empty name counts as missing: name "" with ref "E6" gives "E6". With neither, the
            // road is kept but gets no navi_name.
            const std::string text = name != tags.end() && !name->second.empty() ? name->second
                                     : ref != tags.end()                          ? ref->second
                                                                                  : std::string();
            if (!text.empty()) {
                // The same transliterated text goes into the property and the set, so a name
                // picked from the set matches the property exactly in the style's filter.
                const std::string stored = citybuild::transliterate(text);
                props["navi_name"] = stored;
                names->insert(stored);
            }
        }
        kept.push_back(std::move(f));
    }
    doc["features"] = std::move(kept);
    std::ofstream out(outPath, std::ios::binary);
    out << doc.dump();
    // This also catches a file that could not be opened, since the stream stays in its failed
    // state through the write.
    if (!out) {
        if (error) *error = "cannot write " + outPath;
        return false;
    }
    return true;
}

}  // namespace navi::bench
