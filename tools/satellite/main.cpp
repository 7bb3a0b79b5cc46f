// satellite: writes the satellite tile files of the map view from the roads
// of a GeoJSON file or from PNG tiles.
//   satellite --geojson roads.geojson.gz --levels 14-16 --out DIR/
//   satellite --tiles x,y,file.png ... --level 15 --out DIR/
//   satellite --fuzz-seeds DIR/   (seed inputs of the satellite fuzz target)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/satellite/satwriter.h"

namespace sw = navi::satwriter;

namespace {

// Returns 2 so that main can hand a bad command line straight back as the exit status, apart from
// the 1 used when reading or writing fails.
int usage()
{
    std::fprintf(stderr,
                 "usage: satellite --geojson FILE --levels FIRST-LAST --out DIR/\n"
                 "       satellite --level N --tile X,Y,FILE.png [--tile ...] --out DIR/\n"
                 "       satellite --fuzz-seeds DIR/\n");
    return 2;
}

// An empty file also counts as read, so the caller checks the size itself.
bool readFile(const std::string &path, std::vector<uint8_t> &bytes)
{
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return static_cast<bool>(in) || in.eof();
}

// The grid written is the smallest rectangle around the given tiles; positions inside it without a
// tile keep a zeroed record. Tiles at columns 7 and 8 in rows 3 and 4 give a 2 x 2 index even if
// one of the four is missing.
bool writeTiles(const std::string &out, int32_t level, const std::vector<sw::Tile> &tiles)
{
    int32_t r0 = 0, r1 = 0, c0 = 0, c1 = 0;
    if (!sw::coveringRange(tiles, r0, r1, c0, c1)) {
        std::fprintf(stderr, "satellite: no tiles at level %d\n", level);
        return false;
    }
    if (!sw::saveLevel(out, level, sw::buildLevel(level, r0, r1, c0, c1, tiles))) {
        std::fprintf(stderr, "satellite: cannot write level %d under %s\n", level, out.c_str());
        return false;
    }
    std::printf("level %d: %zu tiles, rows %d-%d, columns %d-%d\n", level, tiles.size(), r0, r1, c0, c1);
    return true;
}

// Small levels: 1 x 1, 2 x 2 with an empty record, 3 x 1 sharing one picture.
bool writeSeeds(const std::string &dir)
{
    sw::RenderStyle dark;
    // With no roads to draw, a tile is plain background; a and b differ just in their first colour
    // component, which gives two distinct pictures.
    const std::vector<uint8_t> a = sw::renderTile(sw::Roads{}, 0, 0, 0, dark);
    dark.background[0] = 200;
    const std::vector<uint8_t> b = sw::renderTile(sw::Roads{}, 0, 0, 0, dark);
    const struct {
        const char *name;
        sw::LevelFiles files;
    } seeds[] = {
        {"one", sw::buildLevel(15, 0, 0, 0, 0, {{0, 0, a}})},
        {"square", sw::buildLevel(15, 3, 4, 7, 8, {{7, 3, a}, {8, 3, b}, {8, 4, a}})},
        {"row", sw::buildLevel(15, 1, 1, 0, 2, {{0, 1, b}, {1, 1, b}, {2, 1, b}})},
        {"empty", sw::buildLevel(15, 2, 2, 2, 2, {})},
    };
    for (const auto &s : seeds) {
        const std::vector<uint8_t> bytes = sw::fuzzInput(s.files);
        std::ofstream out(dir + s.name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Options are parsed in order, then one mode runs: roads if --geojson was given, which leaves any
// --tile pictures unused, otherwise the listed tiles at the single --level.
int main(int argc, char **argv)
{
    std::string geojson, out;
    int first = -1, last = -1, level = -1;
    std::vector<sw::Tile> tiles;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that is last on the line has no value, matches no branch and ends in usage().
        const bool more = i + 1 < argc;
        if (a == "--geojson" && more) {
            geojson = argv[++i];
        } else if (a == "--fuzz-seeds" && more) {
            std::string dir = argv[++i];
            if (dir.back() != '/') {
                dir += '/';
            }
            // Seeds are written as soon as the option is met; later arguments are not looked at,
            // and --out is not needed.
            return writeSeeds(dir) ? 0 : 1;
        } else if (a == "--out" && more) {
            out = argv[++i];
        } else if (a == "--levels" && more) {
            // Both ends are required, so a single level is written as 15-15.
            if (std::sscanf(argv[++i], "%d-%d", &first, &last) != 2) {
                return usage();
            }
        } else if (a == "--level" && more) {
            level = std::atoi(argv[++i]);
        } else if (a == "--tile" && more) {
            long long x = 0, y = 0;
            int used = 0;
            const char *spec = argv[++i];
            // The %n stores how many characters were consumed and is not counted in the result.
            // For "7,3,a.png" the call returns 2 with used at 4, so spec + 4 is the file name;
            // used stays 0 when the second comma is missing.
            if (std::sscanf(spec, "%lld,%lld,%n", &x, &y, &used) != 2 || used <= 0) {
                return usage();
            }
            sw::Tile t;
            t.x = x;
            t.y = y;
            if (!readFile(spec + used, t.picture) || t.picture.empty()) {
                std::fprintf(stderr, "satellite: cannot read %s\n", spec + used);
                return 1;
            }
            tiles.push_back(std::move(t));
        } else {
            return usage();
        }
    }
    if (out.empty()) {
        return usage();
    }
    // The level paths are built by plain concatenation, so the directory must end in a slash.
    if (out.back() != '/') {
        out += '/';
    }
    if (!geojson.empty()) {
        // A missing --levels leaves first at -1 and is rejected here too.
        if (first < 0 || last < first || last > 22) {
            return usage();
        }
        sw::Roads roads;
        std::string error;
        if (!sw::readRoads(geojson, roads, &error)) {
            std::fprintf(stderr, "satellite: %s\n", error.c_str());
            return 1;
        }
        // Stops at the first level that fails; levels written before it stay on disk.
        for (int z = first; z <= last; ++z) {
            if (!writeTiles(out, z, sw::renderLevel(roads, z))) {
                return 1;
            }
        }
        return 0;
    }
    // The initial -1 catches a missing --level.
    if (level < 0 || level > 30 || tiles.empty()) {
        return usage();
    }
    return writeTiles(out, level, tiles) ? 0 : 1;
}
