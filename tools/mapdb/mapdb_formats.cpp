/*
 * Turns plain description structs into the bytes of the map database's description files, and does
 * the arithmetic that numbers meshes on the world grid. The encoders start from fileHead, then
 * write a fixed run of header words and the tables behind it. Table positions are computed
 * beforehand from element counts and sizes, so a field added to a record must also be added to the
 * position sums. Where body sizes vary, bodies are built in a side buffer first or their
 * descriptors are patched afterwards. Grid is independent of the encoders and converts between
 * coordinates, world mesh ids and numbers within a Cover.
 */
#include "tools/mapdb/mapdb_formats.h"

#include <algorithm>
#include <set>

#include "Engine/guide/maneuvercodes.h"
#include "Engine/route/roulfile.h"

namespace navi::mapdb {

namespace {
// The north pole in millionths of a degree. Grid rows count southward from here, so latitudes are
// subtracted from it.
constexpr double kNorth = 90000000.0;
// 360 degrees in the same unit, added to western (negative) longitudes because columns count
// eastward from the zero meridian.
constexpr int64_t kFullCircle = 360000000;
}  // namespace

std::vector<Level> defaultLevels()
{
    std::vector<Level> levels;
    // Step and size are equal within each level, so neighbouring meshes touch without overlapping.
    // The first level's 144 gives meshes 144/8 = 18 degrees wide and 144/12 = 12 degrees high.
    for (uint32_t f : {144u, 18u, 2u, 1u}) {
        levels.push_back({f, f, f, f});
    }
    return levels;
}

Grid::Grid(uint32_t wLat, uint32_t wLon, std::vector<Level> levels) : wLat_(wLat), wLon_(wLon), levels_(std::move(levels)) {}

// Counts the steps needed until a mesh of height a2 reaches the last of the wLat_ base cells, so
// a2 must be below wLat_ or the unsigned subtraction wraps. With 2160 cells and 144 for step and
// size: 2015 / 144 + 2 = 15 rows. Levels are numbered from 1, and at() throws for a level outside
// the list.
uint32_t Grid::rows(int level) const
{
    const Level &l = levels_.at(static_cast<size_t>(level - 1));
    return (wLat_ - 1 - l.a2) / l.a0 + 2;
}

// Same count along the longitude: 2880 cells with step and size 144 give 2735 / 144 + 2 = 20
// columns. The id functions below use this as the row stride.
uint32_t Grid::cols(int level) const
{
    const Level &l = levels_.at(static_cast<size_t>(level - 1));
    return (wLon_ - 1 - l.a3) / l.a1 + 2;
}

// A base cell is an eighth of a degree wide, 125000 millionths.
double Grid::width(int level) const { return levels_.at(static_cast<size_t>(level - 1)).a1 * 125000.0; }

// A base cell is a twelfth of a degree high. That is not a whole number of millionths, hence the
// double arithmetic in all the row computations.
double Grid::height(int level) const { return levels_.at(static_cast<size_t>(level - 1)).a2 * 83333.33333333333; }

// Finds the first and last row and column that the rectangle touches. Right and bottom edges are
// exclusive: they are pulled in by one unit, so an edge lying exactly on a mesh border does not
// bring in the next mesh.
Cover Grid::cover(int level, const Rect &rect) const
{
    const double w = width(level);
    const double h = height(level);
    const int64_t left = rect.left < 0 ? rect.left + kFullCircle : rect.left;
    // A right edge of 0 means the end of the circle, not its start. It becomes 359999999 and lands
    // in the last column, which matches the 0 that meshRect returns there.
    const int64_t right = rect.right <= 0 ? static_cast<int64_t>(rect.right) + 359999999 : rect.right - 1;
    Cover c;
    c.firstRow = static_cast<int32_t>((kNorth - rect.top) / h);
    c.firstCol = static_cast<int32_t>(static_cast<double>(left) / w + 1);
    const int32_t lastRow = static_cast<int32_t>((89999999.0 - rect.bottom) / h);
    const int32_t lastCol = static_cast<int32_t>(static_cast<double>(right) / w + 1);
    c.rows = lastRow - c.firstRow + 1;
    c.cols = lastCol - c.firstCol + 1;
    // The rectangle crosses the zero meridian or goes right round. With 20 columns of 18 degrees,
    // -18 to 18 degrees gives columns 20 to 1, so 1 - 20 + 1 = -18, and adding 20 leaves 2. From
    // -180 to 180 degrees the difference is 0, which becomes the full 20.
    if (c.cols <= 0) {
        c.cols += static_cast<int32_t>(cols(level));
    }
    return c;
}

// Ids start at 1 in the north-west corner of the grid and run eastward row by row. With 2880
// columns of an eighth of a degree, x = 116400000 and y = 39900000 give column 932 and row 601, so
// the id is 932 + 2880 * 601 = 1731812.
uint32_t Grid::meshId(int level, int32_t x, int32_t y) const
{
    const int64_t xx = x < 0 ? x + kFullCircle : x;
    const int64_t row = static_cast<int64_t>((kNorth - y) / height(level));
    const int64_t col = static_cast<int64_t>(static_cast<double>(xx) / width(level) + 1);
    return static_cast<uint32_t>(col + static_cast<int64_t>(cols(level)) * row);
}

// Inverse of meshId, so the id must be at least 1. Longitudes come out in the range 0 to 360
// degrees, not as negative western values.
Rect Grid::meshRect(int level, uint32_t id) const
{
    const uint32_t C = cols(level);
    const uint32_t r = (id - 1) / C;
    const uint32_t c = (id - 1) % C;
    Rect rect;
    rect.left = static_cast<int32_t>(c * width(level));
    rect.top = static_cast<int32_t>(kNorth - r * height(level));
    // The modulo sends the right edge of the last column to 0, the form cover expects for a
    // rectangle ending at the full circle.
    rect.right = static_cast<int32_t>(((c + 1) % C) * width(level));
    rect.bottom = static_cast<int32_t>(kNorth - (r + 1) * height(level));
    return rect;
}

// Translates a world id to its place in the cover, counting row by row from the cover's own
// corner. An id of 0 wraps to a huge row and so also returns 0.
uint32_t Grid::numberIn(int level, const Cover &cv, uint32_t worldId) const
{
    const int64_t C = cols(level);
    const int64_t r = (worldId - 1) / C;
    const int64_t c = (worldId - 1) % C + 1;
    // Distance eastward from the cover's first column, taken round the circle. The added C keeps
    // it from going negative: with C = 20 and firstCol = 20, column 1 gives -19 + 20 = 1, the
    // second column of the cover.
    const int64_t k = ((c - cv.firstCol) % C + C) % C;
    if (r < cv.firstRow || r >= cv.firstRow + cv.rows || k >= cv.cols) {
        return 0;
    }
    return static_cast<uint32_t>((r - cv.firstRow) * cv.cols + k + 1);
}

// Inverse of numberIn. It does no range check: number must lie between 1 and cv.count(), and the
// cover must not be empty because its column count is the divisor.
uint32_t Grid::worldOf(int level, const Cover &cv, uint32_t number) const
{
    const int64_t C = cols(level);
    const int64_t f = (number - 1) / cv.cols;
    const int64_t g = (number - 1) % cv.cols;
    // The modulo carries a cover over the zero meridian. With C = 20, firstCol = 20 and firstRow =
    // 0, number 2 gives (20 + 1 - 1) % 20 + 1 = 1, the first column again.
    return static_cast<uint32_t>((cv.firstCol + g - 1) % C + (f + cv.firstRow) * C + 1);
}

Bytes encodeGlobal(const GlobalDat &g)
{
    Bytes b = fileHead(g.version);
    // 36 bytes are the nine header words written below. Each level then takes four words, which is
    // where the 16 in regionPos comes from.
    const uint32_t levelPos = kHeadSize + 36;
    const uint32_t regionPos = levelPos + 16 * static_cast<uint32_t>(g.levels.size());
    for (uint32_t w : {g.wLat, g.wLon, g.word3, static_cast<uint32_t>(g.levels.size()),
                       static_cast<uint32_t>(g.regions.size()), g.nameLength, g.word7, levelPos, regionPos}) {
        b.u32(w);
    }
    for (const Level &l : g.levels) {
        b.u32(l.a0);
        b.u32(l.a1);
        b.u32(l.a2);
        b.u32(l.a3);
    }
    for (const GlobalRegion &r : g.regions) {
        b.i32(r.rect.left);
        b.i32(r.rect.top);
        b.i32(r.rect.right);
        b.i32(r.rect.bottom);
        b.u32(r.kept);
        b.u32(r.code);
        // The folder name has a fixed width, so a region record is 24 + nameLength bytes and a
        // reader can step from one to the next using the header alone.
        b.text(utf8ToGbk(r.dir), g.nameLength);
    }
    return b;
}

// Types count from 1, so type must not be 0. Growing the table leaves the skipped types with an
// empty name, which registerRouteFiles treats as free. An existing entry is replaced whole,
// including its twoBit.
void DbConfig::setFile(uint32_t type, uint32_t dirIndex, const std::string &name)
{
    if (files.size() < type) {
        files.resize(type);
    }
    files[type - 1] = {dirIndex, 0, name};
}

DbConfig defaultDbConfig()
{
    DbConfig c;
    c.sounds = {1001, 1002, 1003};
    // The folder numbers passed to setFile below are 1-based positions in this list: 2 is
    // overall/bmd of the region and 6 is route of the city. Inserting a folder in the middle would
    // shift them.
    c.dirs = {{1, "overall"}, {2, "overall/bmd"}, {2, "overall"}, {3, "info"}, {3, "bmd"}, {3, "route"}};
    c.files.resize(76);
    c.setFile(4, 1, "dbinfo.dat");
    c.setFile(5, 2, "adcode.dat");
    c.setFile(6, 3, "dbinfo.dat");
    c.setFile(7, 2, "mapconfig.dat");
    c.setFile(34, 4, "dbinfo.dat");
    c.setFile(35, 5, "adcodedetail.dat");
    c.setFile(36, 4, "cityinfo.dat");
    c.setFile(70, 6, "poiroad.dat");
    c.languages = {{0, {11, 12, 13, 14, 15, 16, 17}}, {1, {21, 22, 23, 24, 25, 26, 27}}};
    // Comes last because it looks for free types among the files and language rows set above, and
    // may change those rows.
    registerRouteFiles(c);
    return c;
}

std::vector<uint32_t> maneuverSoundTable() { return navi::maneuvercodes::soundTable(); }

// Works in two steps: language rows are first moved off the route types, then the three route
// files are entered. Which types are free is judged from file names, language values and the route
// types themselves.
void registerRouteFiles(DbConfig &config)
{
    const uint32_t types[] = {ROULF_FILE_NETWORK, ROULF_FILE_MESH_CORRIDOR, ROULF_FILE_CITY_CORRIDOR};
    auto isRoute = [&](uint32_t t) { return std::find(std::begin(types), std::end(types), t) != std::end(types); };
    // Name file types that are route file types move to the highest free type.
    std::set<uint32_t> used(std::begin(types), std::end(types));
    for (size_t i = 0; i < config.files.size(); ++i) {
        if (!config.files[i].name.empty()) used.insert(static_cast<uint32_t>(i + 1));
    }
    for (const auto &row : config.languages) used.insert(row.second.begin(), row.second.end());
    // Runs downward through the table and is shared by all rows, so two rows that used the same
    // route type end up with different new ones. If 76 and 75 are free, the first moved value gets
    // 76 and the second 75.
    uint32_t next = static_cast<uint32_t>(config.files.size());
    uint32_t beyond = next + 1;  // past the table when no type in it is free
    for (auto &row : config.languages) {
        for (uint32_t &t : row.second) {
            if (!isRoute(t)) continue;
            while (next > 0 && used.count(next)) --next;
            t = next > 0 ? next : beyond++;
            used.insert(t);
        }
    }
    // Returns the 1-based number of a folder and appends the folder if it is not there, so
    // repeated calls add no duplicates and existing numbers stay valid.
    auto dirOf = [&](uint8_t type, const char *name) {
        for (size_t i = 0; i < config.dirs.size(); ++i) {
            if (config.dirs[i].type == type && config.dirs[i].name == name) return static_cast<uint32_t>(i + 1);
        }
        config.dirs.push_back({type, name});
        return static_cast<uint32_t>(config.dirs.size());
    };
    config.setFile(ROULF_FILE_NETWORK, dirOf(3, "route"), "route.dat");
    config.setFile(ROULF_FILE_MESH_CORRIDOR, dirOf(3, "route"), "meshcorr.dat");
    config.setFile(ROULF_FILE_CITY_CORRIDOR, dirOf(2, "overall"), "citycorr.dat");
}

Bytes encodeDbConfig(const DbConfig &c)
{
    Bytes b = fileHead(c.version);
    const uint32_t L = c.nameLength;
    // One column count serves all language rows and is taken from the first. Shorter rows are
    // filled with 0 and longer ones are cut, which keeps every row at 1 + H words.
    const uint32_t H = c.languages.empty() ? 0 : static_cast<uint32_t>(c.languages.front().second.size());
    const uint32_t soundPos = kHeadSize + 36;
    const uint32_t dirPos = soundPos + 4 * static_cast<uint32_t>(c.sounds.size());
    // The file table directly follows the folders and has no position word of its own. A reader
    // finds it from dirPos, the folder count and the name length.
    const uint32_t langPos = dirPos + (1 + L) * static_cast<uint32_t>(c.dirs.size()) + (4 + L) * static_cast<uint32_t>(c.files.size());
    for (uint32_t w : {static_cast<uint32_t>(c.sounds.size()), L, static_cast<uint32_t>(c.dirs.size()),
                       static_cast<uint32_t>(c.files.size()), static_cast<uint32_t>(c.languages.size()), H, soundPos,
                       dirPos, langPos}) {
        b.u32(w);
    }
    for (uint32_t s : c.sounds) {
        b.u32(s);
    }
    for (const ConfigDir &d : c.dirs) {
        b.u8(d.type);
        b.text(utf8ToGbk(d.name), L);
    }
    for (const ConfigFile &f : c.files) {
        // The folder number takes the low 16 bits and twoBit the top two: folder 6 with twoBit 1
        // is stored as 0x40000006.
        b.u32((f.dirIndex & 0xFFFF) | (f.twoBit << 30));
        b.text(utf8ToGbk(f.name), L);
    }
    for (const auto &row : c.languages) {
        b.u32(row.first);
        for (uint32_t i = 0; i < H; ++i) {
            b.u32(i < row.second.size() ? row.second[i] : 0);
        }
    }
    return b;
}

// Writes three plain tables, then the optional block of seven words and, only together with it,
// the 3D objects. Without a block both position words are 0.
Bytes encodeRegionConfig(const RegionConfig &r)
{
    Bytes b = fileHead(r.version);
    const uint32_t poiPos = kHeadSize + 36;
    const uint32_t widthPos = poiPos + 8 * static_cast<uint32_t>(r.poiTypes.size());
    const uint32_t langPos = widthPos + 4 * static_cast<uint32_t>(r.roadWidths.size());
    const uint32_t blockPos = r.block ? langPos + 4 * static_cast<uint32_t>(r.languages.size()) : 0;
    // 28 bytes are the seven block words. When the objects don't follow directly, one zero word
    // lies between: a block at 200 puts them at 228 or at 232.
    const uint32_t objPos = r.block ? blockPos + 28 + (r.objectsFollowBlock ? 0 : 4) : 0;
    for (uint32_t w : {static_cast<uint32_t>(r.poiTypes.size()), static_cast<uint32_t>(r.roadWidths.size()),
                       static_cast<uint32_t>(r.languages.size()), poiPos, widthPos, langPos, blockPos,
                       static_cast<uint32_t>(r.objects3d.size()), objPos}) {
        b.u32(w);
    }
    for (const auto &p : r.poiTypes) {
        b.u32(p.first);
        b.u32(p.second);
    }
    for (uint32_t w : r.roadWidths) {
        b.u32(w);
    }
    for (uint32_t l : r.languages) {
        b.u32(l);
    }
    if (r.block) {
        for (uint32_t i = 0; i < 7; ++i) {
            // A shorter block is filled with zeros and a longer one cut, since objPos counts on
            // exactly seven words.
            b.u32(i < r.block->size() ? (*r.block)[i] : 0);
        }
        if (!r.objectsFollowBlock) {
            b.u32(0);
        }
        for (const auto &o : r.objects3d) {
            b.u32(o.first);
            b.u32(o.second);
        }
    }
    return b;
}

// Writes cities, areas and groups, then one section per level that maps mesh ids to group numbers.
// Groups vary in length and sections are aligned, so section positions are known only once they
// are written.
Bytes encodeRegionAdCode(const RegionAdCode &r)
{
    Bytes b = fileHead(r.version);
    const uint32_t K = static_cast<uint32_t>(r.sections.size());
    const uint32_t N = r.nameLength;
    // The online form has one header word less, which shifts all positions after it. This count
    // must agree with the words written below.
    const uint32_t headerWords = r.online ? 11 : 12;
    const uint32_t sectionBias = r.online ? 0 : kBias;
    const uint32_t descPos = kHeadSize + 4 * headerWords;
    const uint32_t cityPos = descPos + 12 * K;
    const uint32_t areaPos = cityPos + (16 + N) * static_cast<uint32_t>(r.cities.size());
    const uint32_t groupPos = areaPos + 8 * static_cast<uint32_t>(r.areas.size());
    // The sixth word packs the width code into bits 0 and 1 and the record size into bits 3 to 7,
    // so recordSize can be at most 31. Width 2 and size 8 give 2 + 64 = 66.
    for (uint32_t w : {K, N, static_cast<uint32_t>(r.cities.size()), static_cast<uint32_t>(r.areas.size()),
                       static_cast<uint32_t>(r.groups.size()), (r.groupWidth & 3u) | ((r.recordSize & 0x1Fu) << 3),
                       descPos, cityPos, areaPos, groupPos, 0u}) {
        b.u32(w);
    }
    if (!r.online) {
        b.u32(0);  // no extra table
    }
    b.zeros(12 * K);  // descriptors, patched below
    for (const AdCity &c : r.cities) {
        b.i32(c.rect.left);
        b.i32(c.rect.top);
        b.i32(c.rect.right);
        b.i32(c.rect.bottom);
        b.text(utf8ToGbk(c.dir), N);
    }
    for (const AdArea &a : r.areas) {
        b.u32(a.code);
        b.u32(a.city);
    }
    for (const auto &g : r.groups) {
        b.u32(static_cast<uint32_t>(g.size()));
        for (uint32_t m : g) {
            b.u32(m);
        }
    }
    for (uint32_t k = 0; k < K; ++k) {
        b.align(4);
        const auto &entries = r.sections[k];
        // Taken after the alignment, so it names the section's real start, plus kBias in the form
        // that is not online.
        uint32_t stored = b.size() + sectionBias;
        if (r.groupWidth == 0) {
            // Read through the file's offset table: records start at the
            // stored position, their first word being group number + 5.
            b.zeros(kBias);
            // Here the stored position is where the records really begin, because the kBias zero
            // bytes were written first.
            stored = b.size();
            for (uint32_t e : entries) {
                // A 0 stays 0, meaning no group, while group 3 becomes 8. The rest of the record
                // is zero filled, and a record is never shorter than its first word.
                b.u32(e == 0 ? 0 : e + kBias);
                b.zeros(r.recordSize > 4 ? r.recordSize - 4 : 0);
            }
        } else {
            for (uint32_t e : entries) {
                b.value(r.groupWidth, e);
            }
        }
        b.patch32(descPos + 12 * k, 0);
        b.patch32(descPos + 12 * k + 4, static_cast<uint32_t>(entries.size()));
        b.patch32(descPos + 12 * k + 8, stored);
    }
    return b;
}

// Each mesh gets one table word in one of three forms: 0 for nothing, the top bit set for a single
// code, or the biased file position of a polygon block.
Bytes encodeDetailAdCode(const DetailAdCode &d)
{
    Bytes b = fileHead(d.version);
    const uint32_t codePos = kHeadSize + 32;
    const uint32_t meshPos = codePos + 4 * static_cast<uint32_t>(d.codes.size());
    // Mesh blocks first, to know the offsets and the largest block.
    Bytes blocks;
    std::vector<uint32_t> table;
    uint32_t largest = 0;
    const uint32_t blockBase = meshPos + 4 * static_cast<uint32_t>(d.meshes.size());
    for (const DetailMesh &m : d.meshes) {
        if (m.kind == DetailMesh::Kind::None) {
            table.push_back(0);
        } else if (m.kind == DetailMesh::Kind::Single) {
            // The top bit tells this apart from a block position, and the bias is added to both:
            // code index 3 becomes 0x80000008.
            table.push_back((0x80000000u | m.single) + kBias);
        } else {
            Bytes block;
            // The polygon count is one byte, so a mesh can hold up to 255 polygons.
            block.u8(static_cast<uint32_t>(m.polygons.size()));
            for (const DetailPolygon &p : m.polygons) {
                block.u16(static_cast<uint32_t>(p.points.size()));
                block.value(d.codeWidth, p.codeNumber);
                for (const auto &pt : p.points) {
                    block.u16(pt.first);
                    block.u16(pt.second);
                }
            }
            // Taken before the block is appended, so it points at the block's length word. That
            // length, like largest, does not count the word itself.
            table.push_back(blockBase + blocks.size() + kBias);
            blocks.u32(block.size());
            blocks.append(block.data);
            largest = std::max(largest, block.size());
        }
    }
    for (uint32_t w : {0u, static_cast<uint32_t>(d.meshes.size()), static_cast<uint32_t>(d.codes.size()), d.codeWidth,
                       largest, 0u, codePos, meshPos}) {
        b.u32(w);
    }
    for (uint32_t c : d.codes) {
        b.u32(c);
    }
    for (uint32_t t : table) {
        b.u32(t);
    }
    b.append(blocks.data);
    return b;
}

// Each mesh with packs becomes a block of total size, pack count, pack offsets and the packs.
// Meshes without packs get a table word of 0. The two maxima are collected on the way, and values
// set by the caller take their place in the header.
Bytes encodePoiRoad(const PoiRoad &p)
{
    Bytes b = fileHead(p.version);
    const uint32_t tablePos = kHeadSize + 16;
    const uint32_t blockBase = tablePos + 4 * static_cast<uint32_t>(p.meshes.size());
    Bytes blocks;
    std::vector<uint32_t> table;
    uint32_t maxEntries = 0;
    uint32_t maxLinks = 0;
    for (const auto &mesh : p.meshes) {
        if (mesh.empty()) {
            table.push_back(0);
            continue;
        }
        std::vector<Bytes> packs;
        for (const PoiPack &pack : mesh) {
            Bytes pb;
            pb.u32((pack.linkWidth & 3u) | ((pack.countWidth & 3u) << 2));
            pb.u32(static_cast<uint32_t>(pack.entries.size()));
            // List positions count from the start of the pack: 8 bytes of pack header, then 8 per
            // entry. Two entries put the first list at 24, and if it takes 10 bytes the second is
            // at 34.
            uint32_t listPos = 8 + 8 * static_cast<uint32_t>(pack.entries.size());
            Bytes lists;
            for (const PoiEntry &e : pack.entries) {
                pb.u32(e.poi);
                pb.u32(listPos + lists.size());
                lists.value(pack.countWidth, static_cast<uint32_t>(e.links.size()));
                for (uint32_t l : e.links) {
                    lists.value(pack.linkWidth, l);
                }
                maxLinks = std::max(maxLinks, static_cast<uint32_t>(e.links.size()));
            }
            maxEntries = std::max(maxEntries, static_cast<uint32_t>(pack.entries.size()));
            pb.append(lists.data);
            packs.push_back(pb);
        }
        table.push_back(blockBase + blocks.size() + kBias);
        uint32_t total = 0;
        for (const Bytes &pb : packs) {
            total += pb.size();
        }
        // Covers the packs only, not the count and offsets that follow this word.
        blocks.u32(total);
        blocks.u32(static_cast<uint32_t>(packs.size()));
        uint32_t offset = 0;
        for (const Bytes &pb : packs) {
            // Offsets count from the first pack's first byte, so the first is 0. They stand ahead
            // of the packs, hence a separate pass for each.
            blocks.u32(offset);
            offset += pb.size();
        }
        for (const Bytes &pb : packs) {
            blocks.append(pb.data);
        }
    }
    b.u32(static_cast<uint32_t>(p.meshes.size()));
    b.u32(p.maxEntries.value_or(maxEntries));
    b.u32(p.maxLinks.value_or(maxLinks));
    b.u32(tablePos);
    for (uint32_t t : table) {
        b.u32(t);
    }
    b.append(blocks.data);
    return b;
}

Bytes encodeDbInfo(const DbInfo &d)
{
    Bytes b = fileHead(d.version);
    // Cutting at 31 of 32 bytes, after the conversion to GBK, means the text can't fill its whole
    // field. The other text fields also keep a byte spare.
    b.text(utf8ToGbk(d.textA).substr(0, 31), 32);
    b.text(utf8ToGbk(d.textB).substr(0, 31), 32);
    b.text(utf8ToGbk(d.textC).substr(0, 31), 32);
    b.text(utf8ToGbk(d.textD).substr(0, 63), 64);
    b.text(d.version.substr(0, 97), 98);
    // The cast keeps the single byte's bit pattern, so -1 is written as 255.
    b.u8(static_cast<uint8_t>(d.signedByte));
    b.u8(0);
    // The check list count stands at a fixed byte 388 from the start of the file. Fields added
    // above must fit before it, or the unsigned subtraction wraps.
    b.zeros(388 - b.size());
    b.u32(static_cast<uint32_t>(d.checkList.size()));
    for (uint32_t t : d.checkList) {
        b.u32(t);
    }
    return b;
}

}  // namespace navi::mapdb
