/*
 * Turns a scene, a description of regions, cities and map meshes, into the directory tree of a map
 * database. The scene comes from parseScene, which reads a line-based text, or from sampleScene,
 * which builds a fixed one. writeScene walks it from global files to regions to cities; for most
 * files a build function first derives the record, an encoder makes the bytes, and
 * WriteContext::pathOf finds the path through the scene's own configuration tables. Meshes are
 * addressed by their 1-based number in the cover of a region or city rectangle, with 0 for a mesh
 * outside it.
 */
#include "tools/mapdb/mapdb_scene.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace navi::mapdb {

namespace {

constexpr int kPointLevel = 4;

// An empty name stays empty, so joining an unnamed directory into a path adds no stray slash.
std::string withSlash(const std::string &s) { return s.empty() || s.back() == '/' ? s : s + "/"; }

// The directory name of a file type as the engine builds it: the directory
// of type 34 (and every type that shares it) has no name.
std::string typeDirName(const DbConfig &c, uint32_t type, uint8_t &level)
{
    level = 0;
    if (type < 1 || type > c.files.size()) {
        return {};
    }
    const ConfigFile &f = c.files[type - 1];
    // Types and directory indices are both 1-based. A type with no valid directory leaves level at
    // 0, for which pathOf gives an empty path.
    if (f.dirIndex < 1 || f.dirIndex > c.dirs.size()) {
        return {};
    }
    // Set before the test below, because pathOf chooses the path's shape by level even when the
    // directory has no name.
    level = c.dirs[f.dirIndex - 1].type;
    if (c.files.size() >= 34 && c.files[33].dirIndex == f.dirIndex) {
        return {};
    }
    return withSlash(c.dirs[f.dirIndex - 1].name);
}

// The comparisons are strict, so rectangles that merely share an edge do not overlap. Top is the
// larger y value.
bool overlaps(const Rect &a, const Rect &b)
{
    // A right edge of 0 in b stands for 360000000, the end of the longitude range; taken literally
    // it would lie left of the rectangle and nothing could overlap it. The caller passes the mesh
    // as b.
    const int64_t bRight = b.right == 0 ? 360000000 : b.right;
    return a.left < bRight && b.left < a.right && a.bottom < b.top && b.bottom < a.top;
}

// An area whose left and right are both 0 has no rectangle of its own and takes that of its city.
Rect areaRect(const SceneArea &a, const SceneCity &city)
{
    return a.rect.left == 0 && a.rect.right == 0 ? city.rect : a.rect;
}

Grid gridOf(const Scene &s) { return Grid(s.wLat, s.wLon, s.levels); }

// The scene's own name wins. Next comes the entry of the exact code, unless it is the generic
// "市辖区", which names no city; then the code rounded down to 10000, so 110100 falls back to 110000.
// An empty string means nothing was found.
std::string nameOf(const SceneCity &c, const AdminNames *names)
{
    if (!c.name.empty() || !names) {
        return c.name;
    }
    auto it = names->find(c.code);
    if (it != names->end() && it->second != "市辖区") {
        return it->second;
    }
    it = names->find(c.code / 10000 * 10000);
    return it != names->end() ? it->second : std::string();
}

}  // namespace


// Level 1 files lie under the root, level 2 under the region's directory, level 3 under the city's
// directory inside that. A city file asked for without a city gives an empty path, which
// writeScene treats as a failed write. A type outside the file table throws from files.at before
// the switch is reached.
std::string WriteContext::pathOf(uint32_t type, const SceneRegion &region, const SceneCity *city) const
{
    uint8_t level = 0;
    const std::string dir = typeDirName(scene->config, type, level);
    const std::string &file = scene->config.files.at(type - 1).name;
    switch (level) {
    case 1:
        return root + dir + file;
    case 2:
        return root + withSlash(region.dir) + dir + file;
    case 3:
        return city ? root + withSlash(region.dir) + withSlash(city->dir) + dir + file : std::string();
    default:
        return {};
    }
}

GlobalDat buildGlobal(const Scene &scene)
{
    GlobalDat g;
    g.version = scene.version;
    g.wLat = scene.wLat;
    g.wLon = scene.wLon;
    g.levels = scene.levels;
    for (const SceneRegion &r : scene.regions) {
        g.regions.push_back({r.rect, 0, r.code, r.dir});
    }
    return g;
}

// Gives each mesh of the region, level by level, the number of the group of areas that overlap it.
// Meshes with the same set of areas share one group.
RegionAdCode buildRegionAdCode(const Scene &scene, const SceneRegion &region)
{
    const Grid grid = gridOf(scene);
    RegionAdCode r;
    r.version = scene.version;
    r.groupWidth = region.groupWidth;
    // Kept parallel to r.areas: each push there has one here, so index a in rects is area a + 1 in
    // the file. In the sample the first city and its four areas are members 1 to 5, and the second
    // city is member 6.
    std::vector<Rect> rects;
    for (size_t c = 0; c < region.cities.size(); ++c) {
        const SceneCity &city = region.cities[c];
        r.cities.push_back({city.rect, city.dir});
        r.areas.push_back({city.code, static_cast<uint32_t>(c + 1)});
        rects.push_back(city.rect);
        for (const SceneArea &a : city.areas) {
            r.areas.push_back({a.code, static_cast<uint32_t>(c + 1)});
            rects.push_back(areaRect(a, city));
        }
    }
    // Declared outside the level loop so that a set of areas met on several levels is stored once.
    // Members are gathered in ascending order, so equal sets compare equal as keys.
    std::map<std::vector<uint32_t>, uint32_t> known;
    for (int level = 1; level <= static_cast<int>(std::min<size_t>(4, scene.levels.size())); ++level) {
        const Cover cv = grid.cover(level, region.rect);
        // Entries start at 0, which stays for a mesh no area touches. The max keeps a negative
        // count from becoming a huge size.
        std::vector<uint32_t> entries(static_cast<size_t>(std::max(0, cv.count())), 0);
        for (int32_t m = 1; m <= cv.count(); ++m) {
            const Rect mesh = grid.meshRect(level, grid.worldOf(level, cv, static_cast<uint32_t>(m)));
            std::vector<uint32_t> members;
            for (size_t a = 0; a < rects.size(); ++a) {
                if (overlaps(rects[a], mesh)) {
                    members.push_back(static_cast<uint32_t>(a + 1));
                }
            }
            if (members.empty()) {
                continue;
            }
            auto it = known.find(members);
            if (it == known.end()) {
                r.groups.push_back(members);
                // The size is read after the push, which makes group numbers 1-based and leaves 0
                // free for "no group".
                it = known.emplace(members, static_cast<uint32_t>(r.groups.size())).first;
            }
            entries[static_cast<size_t>(m - 1)] = it->second;
        }
        r.sections.push_back(std::move(entries));
    }
    return r;
}

// Fills the level-4 meshes of the city's cover, each with one code for the whole mesh or with
// polygons in mesh units. Meshes the scene does not mention keep their default kind.
DetailAdCode buildDetailAdCode(const Scene &scene, const SceneCity &city)
{
    const Grid grid = gridOf(scene);
    // Throws when the scene has fewer than four levels, whereas buildRegionAdCode simply writes
    // fewer sections.
    const Level &l4 = scene.levels.at(kPointLevel - 1);
    const int32_t unitX = static_cast<int32_t>(4 * l4.a1);
    const int32_t unitY = static_cast<int32_t>(3 * l4.a0);
    DetailAdCode d;
    d.version = scene.version;
    const Cover cv = grid.cover(kPointLevel, city.rect);
    d.meshes.resize(static_cast<size_t>(std::max(0, cv.count())));
    // Returns the 0-based place of a code in the file's table, appending it on first use, so a
    // repeated code shares one entry.
    auto codeIndex = [&](uint32_t code) {
        auto it = std::find(d.codes.begin(), d.codes.end(), code);
        if (it != d.codes.end()) return static_cast<uint32_t>(it - d.codes.begin());
        d.codes.push_back(code);
        return static_cast<uint32_t>(d.codes.size() - 1);
    };
    for (const SceneMesh &m : city.meshes) {
        const uint32_t world = grid.meshId(kPointLevel, m.at.x, m.at.y);
        const uint32_t number = grid.numberIn(kPointLevel, cv, world);
        if (number == 0) {
            continue;
        }
        // Scene meshes whose points fall in the same grid mesh share this record: their polygons
        // accumulate, and the last one sets the kind.
        DetailMesh &out = d.meshes[number - 1];
        // A single code takes precedence; any polygons of the same scene mesh are not read.
        if (m.single != 0) {
            out.kind = DetailMesh::Kind::Single;
            out.single = codeIndex(m.single);
            continue;
        }
        const Rect rect = grid.meshRect(kPointLevel, world);
        out.kind = DetailMesh::Kind::Polygons;
        for (const ScenePolygon &p : m.polygons) {
            DetailPolygon dp;
            dp.codeNumber = codeIndex(p.code);
            for (const Point &pt : p.points) {
                // Units count right from the left edge and down from the top edge. Division drops
                // the remainder, so a point off the lattice moves to a lattice point. With a top
                // of 39916666 and a unitY of 3, latitude 39909997 becomes 6669 / 3 = 2223. The
                // clamp keeps points outside the mesh from wrapping when narrowed to 16 bits.
                const int64_t sx = std::clamp<int64_t>((static_cast<int64_t>(pt.x) - rect.left) / unitX, 0, 65535);
                const int64_t sy = std::clamp<int64_t>((static_cast<int64_t>(rect.top) - pt.y) / unitY, 0, 65535);
                dp.points.emplace_back(static_cast<uint16_t>(sx), static_cast<uint16_t>(sy));
            }
            out.polygons.push_back(std::move(dp));
        }
    }
    // Chosen last, once the table is complete: 255 codes still take one byte each, 256 take two.
    d.codeWidth = d.codes.size() > 255 ? 2 : 1;
    return d;
}

// Places the packs of each scene mesh at its number in the city's level-4 cover. Unlike polygons,
// packs do not accumulate: a later scene mesh in the same grid mesh replaces the earlier packs.
PoiRoad buildPoiRoad(const Scene &scene, const SceneCity &city)
{
    const Grid grid = gridOf(scene);
    PoiRoad p;
    p.version = scene.version;
    const Cover cv = grid.cover(kPointLevel, city.rect);
    p.meshes.resize(static_cast<size_t>(std::max(0, cv.count())));
    for (const ScenePoiMesh &m : city.poiRoad) {
        const uint32_t number = grid.numberIn(kPointLevel, cv, grid.meshId(kPointLevel, m.at.x, m.at.y));
        if (number != 0) {
            p.meshes[number - 1] = m.packs;
        }
    }
    return p;
}

// Stops at the first file that cannot be written and returns false; files written before it stay
// on disk. The error text is set only when the caller passes a string.
bool writeScene(const Scene &scene, const std::string &rootIn, const WriteOptions &options, std::string *error)
{
    auto fail = [&](const std::string &message) {
        if (error) *error = message;
        return false;
    };
    const Grid grid = gridOf(scene);
    WriteContext ctx{withSlash(rootIn), &scene, &grid};
    auto put = [&](const std::string &path, const Bytes &bytes) {
        // An empty path counts as a failure, so a type the configuration gives no place is
        // reported rather than skipped.
        return !path.empty() && writeFile(path, bytes.data);
    };
    const GlobalDat g = buildGlobal(scene);
    if (!put(ctx.root + "overall/global.dat", encodeGlobal(g))) return fail("cannot write global.dat");
    DbConfig config = scene.config;
    // The scene's version overrides the one in the configuration, so all files written here carry
    // the same version. The region configuration below is treated alike.
    config.version = scene.version;
    if (!put(ctx.root + "overall/dbconfig.dat", encodeDbConfig(config))) return fail("cannot write dbconfig.dat");
    DbInfo all;
    all.version = scene.version;
    all.textA = "map data";
    // pathOf needs a region even for this database-wide description, so the first one is passed,
    // and a scene without regions gets no such file.
    if (!scene.regions.empty() && !put(ctx.pathOf(4, scene.regions.front()), encodeDbInfo(all))) {
        return fail("cannot write the data description");
    }
    for (const SceneRegion &region : scene.regions) {
        if (!put(ctx.pathOf(5, region), encodeRegionAdCode(buildRegionAdCode(scene, region)))) {
            return fail("cannot write the administrative codes of region " + region.dir);
        }
        RegionConfig rc = region.config;
        rc.version = scene.version;
        if (!put(ctx.pathOf(7, region), encodeRegionConfig(rc))) return fail("cannot write the region configuration");
        if (region.dbinfo) {
            DbInfo info;
            info.version = scene.version;
            info.textA = region.dir;
            // Types 5 and 7 are the two region files written just above.
            info.checkList = {5, 7};
            if (!put(ctx.pathOf(6, region), encodeDbInfo(info))) return fail("cannot write a region description");
        }
        for (const SceneCity &city : region.cities) {
            if (city.dbinfo) {
                DbInfo info;
                info.version = scene.version;
                info.textA = nameOf(city, options.names);
                info.textB = std::to_string(city.code);
                info.checkList = city.checkList;
                if (!put(ctx.pathOf(34, region, &city), encodeDbInfo(info))) return fail("cannot write " + city.dir);
            }
            if (city.detail && !put(ctx.pathOf(35, region, &city), encodeDetailAdCode(buildDetailAdCode(scene, city)))) {
                return fail("cannot write the detailed codes of " + city.dir);
            }
            if (!city.poiRoad.empty() && !put(ctx.pathOf(70, region, &city), encodePoiRoad(buildPoiRoad(scene, city)))) {
                return fail("cannot write the POI links of " + city.dir);
            }
            for (const CityWriter &w : options.cityWriters) {
                // A city writer reports through the same error string, so its message is passed on
                // as it stands instead of going through fail.
                if (!w(ctx, region, city, error)) {
                    return false;
                }
            }
        }
    }
    return true;
}

// Builds a fixed scene of two regions that exercises single-code and polygon meshes, missing files
// and overlapping cities. Rectangles are given as left, top, right, bottom.
Scene sampleScene()
{
    Scene s;
    SceneRegion chn;
    chn.code = 156;
    chn.dir = "chn";
    chn.rect = {113500000, 42750000, 120000000, 36000000};
    chn.config.poiTypes = {{100, 1}, {200, 2}};
    chn.config.roadWidths = {125, 250};
    chn.config.languages = {0, 1};
    chn.config.block = std::vector<uint32_t>{0, 0, 0, 48, 0, 0, 0};
    chn.config.objects3d = {{7001, 0}, {7002, 1}};

    SceneCity beijing;
    beijing.code = 110100;
    beijing.dir = "beijing";
    beijing.rect = {115400000, 41100000, 117500000, 39400000};
    beijing.areas = {{110101, {116380000, 39910000, 116430000, 39840000}},
                     {110102, {116450000, 39910000, 116490000, 39840000}},
                     {110105, {116500000, 39910000, 116620000, 39840000}},
                     {110115, {116100000, 39750000, 116700000, 39400000}}};
    // Four corners counter-clockwise from the south-west; the first is not repeated at the end.
    auto box = [](int32_t l, int32_t t, int32_t r, int32_t b) {
        return std::vector<Point>{{l, b}, {r, b}, {r, t}, {l, t}};
    };
    SceneMesh centre;
    centre.at = {116400000, 39870000};
    // Latitudes on the level-4 standard-point lattice of the mesh (its top
    // edge 39916666 less multiples of 3), so that vertices stay exact.
    centre.polygons = {{110101, box(116380000, 39909997, 116430000, 39840001)},
                       {110102, box(116450000, 39909997, 116490000, 39840001)}};
    SceneMesh east;
    east.at = {116550000, 39870000};
    east.single = 110105;
    SceneMesh south;
    south.at = {116300000, 39600000};
    south.polygons = {{110115, box(116260000, 39660000, 116300000, 39590000)}};
    beijing.meshes = {centre, east, south};
    beijing.checkList = {35, 70, 99};
    ScenePoiMesh poi;
    poi.at = {116400000, 39870000};
    // These packs include a POI without links (1003), a pack with two POIs, and a first and last
    // pack that start with the same pair 3, 2.
    poi.packs = {{3, 2, {{1001, {1, 2, 3}}}},
                 {1, 1, {{1002, {4}}}},
                 {2, 2, {{1003, {}}, {1006, {6}}}},
                 {3, 3, {{1004, {10, 11}}}},
                 {3, 2, {{1005, {20}}}}};
    beijing.poiRoad = {poi};
    chn.cities.push_back(beijing);

    SceneCity tianjin;
    tianjin.code = 120100;
    tianjin.dir = "tianjin";
    // Overlaps the previous city between longitudes 116700000 and 117500000 and latitudes 39400000
    // and 40250000, so meshes there get groups with members of both.
    tianjin.rect = {116700000, 40250000, 118100000, 38550000};
    chn.cities.push_back(tianjin);

    int slot = 0;
    for (uint32_t code = 130100; code <= 131100; code += 100) {
        SceneCity city;
        city.code = code;
        city.dir = "c" + std::to_string(code);
        if (code == 131000) {
            city.rect = {116000000, 39750000, 117000000, 38500000};
            city.detail = false;  // Langfang's detailed file is missing
            city.checkList = {35};
        } else {
            // Ten cities in rows of four, with gaps of 50000 between neighbours. Code 130600 has
            // slot 5, so column 1 and row 1: left 114200000, top 38250000. The slot advances only
            // in this branch, so 131000 leaves no hole.
            const int32_t col = slot % 4;
            const int32_t row = slot / 4;
            ++slot;
            const int32_t left = 113600000 + col * 600000;
            const int32_t top = 39300000 - row * 1050000;
            city.rect = {left, top, left + 550000, top - 1000000};
        }
        chn.cities.push_back(city);
    }
    s.regions.push_back(chn);

    SceneRegion kor;
    kor.code = 410;
    kor.dir = "kor";
    kor.rect = {126700000, 37750000, 127200000, 37400000};
    kor.config.languages = {2};
    SceneCity seoul;
    seoul.code = 111000;
    seoul.dir = "seoul";
    // Without a name of its own, this code would fall back to 110000 in nameOf, the same entry
    // that 110100 falls back to.
    seoul.name = "Seoul";
    seoul.rect = kor.rect;
    SceneMesh seoulMesh;
    seoulMesh.at = {127000000, 37550000};
    seoulMesh.single = 111010;
    seoul.meshes = {seoulMesh};
    kor.cities.push_back(seoul);
    s.regions.push_back(kor);
    return s;
}

// Reads one item per line and appends it to the scene, which is not cleared first. Area, mesh, POI
// and check lines belong to the latest city, and a city to the latest region, so order matters. On
// failure the scene keeps what earlier lines added.
bool parseScene(const std::string &text, Scene &scene, std::string *error)
{
    std::istringstream in(text);
    std::string line;
    int number = 0;
    auto fail = [&](const std::string &m) {
        if (error) *error = "line " + std::to_string(number) + ": " + m;
        return false;
    };
    while (std::getline(in, line)) {
        // Blank and comment lines count too, so the number in an error matches the line in the
        // text.
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string word;
        if (!(words >> word)) continue;
        std::vector<int64_t> nums;
        std::vector<std::string> rest;
        std::string token;
        while (words >> token) rest.push_back(token);
        // Converts the words from index 'from' on into nums, replacing its contents. It returns
        // false at the first word that does not convert or overflows.
        auto numbers = [&](size_t from) {
            nums.clear();
            for (size_t i = from; i < rest.size(); ++i) {
                try {
                    nums.push_back(std::stoll(rest[i]));
                } catch (...) {
                    return false;
                }
            }
            return true;
        };
        // Looked up afresh for each line, since adding a region or city may move the vector's
        // elements and leave older pointers dangling.
        SceneRegion *region = scene.regions.empty() ? nullptr : &scene.regions.back();
        SceneCity *city = region && !region->cities.empty() ? &region->cities.back() : nullptr;
        // Each condition calls numbers last, so nums is filled when its branch runs. A known word
        // with a wrong count or a bad number drops through to the final "cannot read" error.
        if (word == "version" && rest.size() == 1) {
            scene.version = rest[0];
        } else if (word == "region" && rest.size() >= 6 && numbers(2)) {
            SceneRegion r;
            r.code = static_cast<uint32_t>(std::stoul(rest[0]));
            r.dir = rest[1];
            r.rect = {static_cast<int32_t>(nums[0]), static_cast<int32_t>(nums[1]), static_cast<int32_t>(nums[2]),
                      static_cast<int32_t>(nums[3])};
            // A fifth number after the rectangle is optional; without it the region keeps its
            // default group width.
            if (nums.size() > 4) r.groupWidth = static_cast<uint32_t>(nums[4]);
            scene.regions.push_back(r);
        } else if (word == "city" && region && rest.size() >= 6) {
            SceneCity c;
            c.code = static_cast<uint32_t>(std::stoul(rest[0]));
            c.dir = rest[1];
            // Flags are split off before the conversion, because numbers would fail on words such
            // as "nodetail".
            std::vector<std::string> flags(rest.begin() + 6, rest.end());
            rest.resize(6);
            if (!numbers(2)) return fail("bad city rectangle");
            c.rect = {static_cast<int32_t>(nums[0]), static_cast<int32_t>(nums[1]), static_cast<int32_t>(nums[2]),
                      static_cast<int32_t>(nums[3])};
            for (const std::string &f : flags) {
                if (f == "nodetail") c.detail = false;
                else if (f == "noinfo") c.dbinfo = false;
                else return fail("unknown city flag " + f);
            }
            region->cities.push_back(c);
        } else if (word == "area" && city && rest.size() == 5 && numbers(0)) {
            city->areas.push_back({static_cast<uint32_t>(nums[0]),
                                   {static_cast<int32_t>(nums[1]), static_cast<int32_t>(nums[2]),
                                    static_cast<int32_t>(nums[3]), static_cast<int32_t>(nums[4])}});
        } else if (word == "single" && city && rest.size() == 3 && numbers(0)) {
            SceneMesh m;
            m.at = {static_cast<int32_t>(nums[0]), static_cast<int32_t>(nums[1])};
            m.single = static_cast<uint32_t>(nums[2]);
            city->meshes.push_back(m);
        } else if (word == "polygon" && city && rest.size() >= 9 && rest.size() % 2 == 1 && numbers(0)) {
            const Point at{static_cast<int32_t>(nums[0]), static_cast<int32_t>(nums[1])};
            // Lines with the same point add polygons to one mesh. A mesh with a single code is
            // passed over, as buildDetailAdCode would ignore polygons put there.
            auto it = std::find_if(city->meshes.begin(), city->meshes.end(),
                                   [&](const SceneMesh &m) { return m.at.x == at.x && m.at.y == at.y && m.single == 0; });
            if (it == city->meshes.end()) {
                city->meshes.push_back({at, 0, {}});
                // The push may reallocate the vector, so the iterator is taken again from the end.
                it = city->meshes.end() - 1;
            }
            ScenePolygon p;
            p.code = static_cast<uint32_t>(nums[2]);
            // The first three numbers are the mesh point and the code. The odd count of at least
            // nine words leaves whole pairs, at least three points.
            for (size_t i = 3; i + 1 < nums.size(); i += 2) {
                p.points.push_back({static_cast<int32_t>(nums[i]), static_cast<int32_t>(nums[i + 1])});
            }
            it->polygons.push_back(p);
        } else if (word == "poi" && city && rest.size() >= 4 && numbers(0)) {
            const Point at{static_cast<int32_t>(nums[0]), static_cast<int32_t>(nums[1])};
            auto it = std::find_if(city->poiRoad.begin(), city->poiRoad.end(),
                                   [&](const ScenePoiMesh &m) { return m.at.x == at.x && m.at.y == at.y; });
            if (it == city->poiRoad.end()) {
                city->poiRoad.push_back({at, {}});
                it = city->poiRoad.end() - 1;
            }
            const size_t pack = static_cast<size_t>(nums[2]);
            // Bounds the resize below to 259 packs. A negative number becomes a huge size_t and is
            // refused here as well.
            if (pack > 258) return fail("pack number too large");
            // Pack numbers are 0-based, and any skipped ones come into being as empty packs.
            if (it->packs.size() <= pack) it->packs.resize(pack + 1);
            PoiEntry e;
            e.poi = static_cast<uint32_t>(nums[3]);
            for (size_t i = 4; i < nums.size(); ++i) e.links.push_back(static_cast<uint32_t>(nums[i]));
            it->packs[pack].entries.push_back(e);
        } else if (word == "check" && city && numbers(0)) {
            // Types are appended, so several check lines add up, and one without numbers adds
            // nothing.
            for (int64_t t : nums) city->checkList.push_back(static_cast<uint32_t>(t));
        } else {
            return fail("cannot read \"" + word + "\"");
        }
    }
    return true;
}

}  // namespace navi::mapdb
