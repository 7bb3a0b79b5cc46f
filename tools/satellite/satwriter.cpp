// Satellite tile writer (satwriter.h).
#include "tools/satellite/satwriter.h"

#include <cairo.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "Engine/map/view/mapsatel.h"

namespace navi::satwriter {

namespace {

constexpr int32_t kTile = 256;
constexpr double kMaxLatitude = GMAPSATEL_MAX_LATITUDE;

bool saveBytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Pads the level to two digits, so level 5 with the stem "idx" gives idx05.dat.
std::string levelName(const char *stem, int32_t level)
{
    char name[32];
    std::snprintf(name, sizeof(name), "%s%02d.dat", stem, level);
    return name;
}

// Handles both compressed and plain files, because zlib's gzread passes data without a gzip header
// through unchanged. The text is appended, so the caller starts with an empty string.
bool readText(const std::string &path, std::string &text)
{
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) {
        return false;
    }
    gzbuffer(f, 1 << 16);
    std::vector<char> chunk(1 << 16);
    int n = 0;
    while ((n = gzread(f, chunk.data(), static_cast<unsigned>(chunk.size()))) > 0) {
        text.append(chunk.data(), static_cast<size_t>(n));
    }
    gzclose(f);
    // gzread gives 0 at the end of the data and a negative value on error, so the last count tells
    // the two apart.
    return n == 0;
}

// Collects longitude, latitude pairs and ignores further numbers such as a height. On false, out
// may already hold some points, so the caller has to drop it. A single point is refused because it
// makes no line.
bool linePoints(const nlohmann::json &coords, std::vector<std::pair<double, double>> &out)
{
    if (!coords.is_array()) {
        return false;
    }
    for (const auto &p : coords) {
        if (!p.is_array() || p.size() < 2 || !p[0].is_number() || !p[1].is_number()) {
            return false;
        }
        out.emplace_back(p[0].get<double>(), p[1].get<double>());
    }
    return out.size() >= 2;
}

// Cairo calls this repeatedly with successive pieces of the PNG; closure is the vector that
// collects them.
cairo_status_t appendPng(void *closure, const unsigned char *data, unsigned int length)
{
    auto *out = static_cast<std::vector<uint8_t> *>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// Stores the lowest byte first whatever the host's byte order: 258 becomes 2, 1, 0, 0. The vector
// grows when the field lies past its end, with any gap filled with zeros.
void putLe32(std::vector<uint8_t> &bytes, size_t offset, int32_t value)
{
    if (bytes.size() < offset + 4) {
        bytes.resize(offset + 4);
    }
    // Shifting an unsigned copy gives the two's complement bytes for negative values as well.
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// Builds the index, a header followed by one fixed-size record per grid position in row order, and
// the pictures joined end to end. Each record points into the pictures by offset and length.
LevelFiles buildLevel(int32_t level, int32_t firstRow, int32_t lastRow, int32_t firstCol, int32_t lastCol,
                      const std::vector<Tile> &tiles)
{
    LevelFiles files;
    putLe32(files.index, GMAPSATEL_HEAD_LEVEL, level);
    putLe32(files.index, GMAPSATEL_HEAD_FIRST_ROW, firstRow);
    putLe32(files.index, GMAPSATEL_HEAD_LAST_ROW, lastRow);
    putLe32(files.index, GMAPSATEL_HEAD_FIRST_COL, firstCol);
    putLe32(files.index, GMAPSATEL_HEAD_LAST_COL, lastCol);
    // A reversed range has no records, so the index ends with the header fields.
    if (lastRow < firstRow || lastCol < firstCol) {
        return files;
    }
    // Widened before subtracting so that the difference cannot overflow 32 bits; the 1 is added
    // because both ends are inclusive.
    const int64_t columns = static_cast<int64_t>(lastCol) - firstCol + 1;
    const int64_t rows = static_cast<int64_t>(lastRow) - firstRow + 1;
    // Zeroing all records up front is what marks a position without a picture: its length stays 0.
    files.index.resize(GMAPSATEL_HEADER_BYTES + static_cast<size_t>(GMAPSATEL_RECORD_BYTES * columns * rows), 0);
    for (const Tile &t : tiles) {
        // Must come before the position is computed, since a tile outside the range would land on
        // another record or make putLe32 grow the index.
        if (t.x < firstCol || t.x > lastCol || t.y < firstRow || t.y > lastRow || t.picture.empty()) {
            continue;
        }
        // With rows 3-4 and columns 7-8, the tile x 8, y 4 gets (8 - 7) + (4 - 3) * 2 = 3, the
        // last of four records.
        const size_t at = GMAPSATEL_HEADER_BYTES +
                          static_cast<size_t>(GMAPSATEL_RECORD_BYTES * ((t.x - firstCol) + (t.y - firstRow) * columns));
        // The offset is taken before the picture is appended. Each tile adds its own copy, even of
        // equal pictures; if a position occurs twice, the later tile's record wins and the earlier
        // bytes stay unreferenced.
        putLe32(files.index, at + GMAPSATEL_REC_OFFSET, static_cast<int32_t>(files.pictures.size()));
        putLe32(files.index, at + GMAPSATEL_REC_LENGTH, static_cast<int32_t>(t.picture.size()));
        files.pictures.insert(files.pictures.end(), t.picture.begin(), t.picture.end());
    }
    return files;
}

// Both ends of the resulting ranges are inclusive. Without tiles it returns false and leaves the
// outputs untouched.
bool coveringRange(const std::vector<Tile> &tiles, int32_t &firstRow, int32_t &lastRow, int32_t &firstCol,
                   int32_t &lastCol)
{
    if (tiles.empty()) {
        return false;
    }
    int64_t r0 = tiles[0].y, r1 = tiles[0].y, c0 = tiles[0].x, c1 = tiles[0].x;
    for (const Tile &t : tiles) {
        r0 = std::min(r0, t.y);
        r1 = std::max(r1, t.y);
        c0 = std::min(c0, t.x);
        c1 = std::max(c1, t.x);
    }
    firstRow = static_cast<int32_t>(r0);
    lastRow = static_cast<int32_t>(r1);
    firstCol = static_cast<int32_t>(c0);
    lastCol = static_cast<int32_t>(c1);
    return true;
}

// Packs both files into one buffer: a two-byte length of the index, low byte first, then the
// index, then the pictures. An index of 300 bytes starts with 44, 1. An index beyond 65535 bytes
// is cut there so that the length still fits.
std::vector<uint8_t> fuzzInput(const LevelFiles &files)
{
    const size_t n = std::min<size_t>(files.index.size(), 0xFFFF);
    std::vector<uint8_t> out = {static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8)};
    out.insert(out.end(), files.index.begin(), files.index.begin() + static_cast<long>(n));
    out.insert(out.end(), files.pictures.begin(), files.pictures.end());
    return out;
}

// The directory name is not padded but the file name is: level 5 gives 5/idx05.dat below dir,
// which must end in a slash.
std::string indexPath(const std::string &dir, int32_t level)
{
    return dir + std::to_string(level) + "/" + levelName("idx", level);
}

std::string picturePath(const std::string &dir, int32_t level)
{
    return dir + std::to_string(level) + "/" + levelName("pic", level);
}

bool saveLevel(const std::string &dir, int32_t level, const LevelFiles &files)
{
    std::error_code ec;
    // A directory that already exists is no error, so a level can be written again over its old
    // files.
    std::filesystem::create_directories(dir + std::to_string(level), ec);
    if (ec) {
        return false;
    }
    return saveBytes(indexPath(dir, level), files.index) && saveBytes(picturePath(dir, level), files.pictures);
}

// Keeps the features that have a "highway" property, whatever its value, and widens the bounds
// over all their points. renderLevel relies on these bounds to choose its tiles. On failure roads
// holds no lines.
bool readRoads(const std::string &path, Roads &roads, std::string *error)
{
    auto fail = [&](const std::string &m) {
        if (error) {
            *error = m;
        }
        return false;
    };
    roads = Roads{};
    std::string text;
    if (!readText(path, text)) {
        return fail("cannot read " + path);
    }
    // The false argument turns off exceptions; broken JSON then comes back as a discarded value,
    // tested next.
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("features") || !doc["features"].is_array()) {
        return fail(path + " is not a GeoJSON feature collection");
    }
    for (const auto &f : doc["features"]) {
        if (!f.is_object() || !f.contains("properties") || !f["properties"].is_object() ||
            !f["properties"].contains("highway") || !f.contains("geometry") || !f["geometry"].is_object()) {
            continue;
        }
        const auto &g = f["geometry"];
        const std::string type = g.value("type", "");
        if (!g.contains("coordinates")) {
            continue;
        }
        std::vector<std::vector<std::pair<double, double>>> parts;
        if (type == "LineString") {
            parts.emplace_back();
            if (!linePoints(g["coordinates"], parts.back())) {
                // Removes the half-filled part; in a MultiLineString the other parts are still
                // used.
                parts.pop_back();
            }
        } else if (type == "MultiLineString" && g["coordinates"].is_array()) {
            for (const auto &c : g["coordinates"]) {
                parts.emplace_back();
                if (!linePoints(c, parts.back())) {
                    parts.pop_back();
                }
            }
        }
        for (auto &p : parts) {
            for (const auto &[lon, lat] : p) {
                // True just for the very first point kept, which sets all four bounds. Taking the
                // minimum against a starting value of 0 instead would leave west at 0 for a road
                // at longitude 10.
                const bool first = roads.lines.empty() && &p == &parts.front() && &lon == &p.front().first;
                roads.west = first ? lon : std::min(roads.west, lon);
                roads.east = first ? lon : std::max(roads.east, lon);
                roads.south = first ? lat : std::min(roads.south, lat);
                roads.north = first ? lat : std::max(roads.north, lat);
            }
            // Moved only after the loop over its points, which would otherwise find the line
            // emptied.
            roads.lines.push_back(std::move(p));
        }
    }
    if (roads.lines.empty()) {
        return fail(path + " holds no roads");
    }
    return true;
}

// Web Mercator projection to pixels of the whole world map, which is 256 * 2^level wide; y grows
// southwards. Longitude 0, latitude 0 at level 0 gives 128, 128.
void mercatorPixel(double longitude, double latitude, int32_t level, double &px, double &py)
{
    const double size = std::ldexp(static_cast<double>(kTile), level);
    // The logarithm runs off to infinity towards the poles, so the latitude is limited first.
    const double lat = std::clamp(latitude, -kMaxLatitude, kMaxLatitude) * M_PI / 180.0;
    px = (longitude + 180.0) / 360.0 * size;
    py = (0.5 - std::log(std::tan(M_PI / 4.0 + lat / 2.0)) / (2.0 * M_PI)) * size;
}

void mercatorTile(double longitude, double latitude, int32_t level, int64_t &x, int64_t &y)
{
    double px = 0, py = 0;
    mercatorPixel(longitude, latitude, level, px, py);
    const int64_t last = (static_cast<int64_t>(1) << level) - 1;
    // Longitude 180 falls exactly on the far edge: at level 1 it gives 512 / 256 = 2, while the
    // last tile is 1. The clamp pulls it back.
    x = std::clamp<int64_t>(static_cast<int64_t>(px / kTile), 0, last);
    y = std::clamp<int64_t>(static_cast<int64_t>(py / kTile), 0, last);
}

// Returns the PNG bytes of one tile, or an empty vector on failure, which renderLevel takes as "no
// tile". Every line is projected again for every tile, so the cost grows with tiles times points.
std::vector<uint8_t> renderTile(const Roads &roads, int32_t level, int64_t x, int64_t y, const RenderStyle &style)
{
    std::vector<uint8_t> png;
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kTile, kTile);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return png;
    }
    cairo_t *cr = cairo_create(surface);
    const auto c = [](uint8_t v) { return v / 255.0; };
    cairo_set_source_rgb(cr, c(style.background[0]), c(style.background[1]), c(style.background[2]));
    cairo_paint(cr);
    cairo_set_source_rgb(cr, c(style.road[0]), c(style.road[1]), c(style.road[2]));
    cairo_set_line_width(cr, style.lineWidth);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Subtracting the tile's corner in world pixels makes its top left 0, 0; cairo clips whatever
    // falls outside.
    const double ox = static_cast<double>(x * kTile), oy = static_cast<double>(y * kTile);
    // A stroke reaches half its width beyond the line, so a road just outside the tile can still
    // colour its edge.
    const double margin = style.lineWidth + 1.0;
    for (const auto &line : roads.lines) {
        // Only lines whose bounds touch the tile.
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        std::vector<std::pair<double, double>> pts;
        for (const auto &[lon, lat] : line) {
            double px = 0, py = 0;
            mercatorPixel(lon, lat, level, px, py);
            pts.emplace_back(px - ox, py - oy);
            x0 = std::min(x0, px - ox);
            y0 = std::min(y0, py - oy);
            x1 = std::max(x1, px - ox);
            y1 = std::max(y1, py - oy);
        }
        // The box test may let through a line that misses the tile, which costs time but draws
        // nothing. A line without points keeps its inverted bounds and is skipped here, so pts[0]
        // below exists.
        if (x1 < -margin || y1 < -margin || x0 > kTile + margin || y0 > kTile + margin) {
            continue;
        }
        cairo_move_to(cr, pts[0].first, pts[0].second);
        for (size_t i = 1; i < pts.size(); ++i) {
            cairo_line_to(cr, pts[i].first, pts[i].second);
        }
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    if (cairo_surface_write_to_png_stream(surface, appendPng, &png) != CAIRO_STATUS_SUCCESS) {
        // Drops a partly written picture, since callers recognise failure by emptiness.
        png.clear();
    }
    cairo_surface_destroy(surface);
    return png;
}

namespace {
// Read position in a PNG held in memory; the bytes are borrowed and must outlive the decoding.
struct PngReader {
    const std::vector<uint8_t> *bytes;
    size_t at;
};
cairo_status_t readPng(void *closure, unsigned char *data, unsigned int length)
{
    auto *r = static_cast<PngReader *>(closure);
    // A request is met in full or refused, so a truncated PNG ends in an error rather than a read
    // past the end.
    if (r->at + length > r->bytes->size()) {
        return CAIRO_STATUS_READ_ERROR;
    }
    const auto from = r->bytes->begin() + static_cast<long>(r->at);
    std::copy(from, from + static_cast<long>(length), data);
    r->at += length;
    return CAIRO_STATUS_SUCCESS;
}
}  // namespace

// Gives one value per pixel, row by row without padding, as 0xRRGGBB. On false the outputs are
// unchanged.
bool decodePng(const std::vector<uint8_t> &png, int32_t &width, int32_t &height, std::vector<uint32_t> &pixels)
{
    PngReader reader{&png, 0};
    cairo_surface_t *s = cairo_image_surface_create_from_png_stream(readPng, &reader);
    const bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
    if (ok) {
        cairo_surface_flush(s);
        width = cairo_image_surface_get_width(s);
        height = cairo_image_surface_get_height(s);
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char *data = cairo_image_surface_get_data(s);
        pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                uint32_t p;
                // Rows are stride bytes apart, which may be more than width * 4. Copying the four
                // bytes avoids reading through a misaligned pointer.
                std::memcpy(&p, data + static_cast<ptrdiff_t>(y) * stride + x * 4, sizeof(p));
                pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = p & 0xFFFFFFu;
            }
        }
    }
    // Cairo returns a surface object even on failure, so it is released on both paths.
    cairo_surface_destroy(s);
    return ok;
}

// Renders the whole rectangle of tiles around the road bounds, including those no road crosses,
// which come out as plain background. A tile that fails to render is left out.
std::vector<Tile> renderLevel(const Roads &roads, int32_t level, const RenderStyle &style)
{
    std::vector<Tile> tiles;
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Since y grows southwards, the north-west corner gives the smallest x and y, and the
    // south-east corner the largest.
    mercatorTile(roads.west, roads.north, level, x0, y0);
    mercatorTile(roads.east, roads.south, level, x1, y1);
    for (int64_t y = y0; y <= y1; ++y) {
        for (int64_t x = x0; x <= x1; ++x) {
            Tile t;
            t.x = x;
            t.y = y;
            t.picture = renderTile(roads, level, x, y, style);
            if (!t.picture.empty()) {
                tiles.push_back(std::move(t));
            }
        }
    }
    return tiles;
}

}  // namespace navi::satwriter
