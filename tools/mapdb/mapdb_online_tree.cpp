/*
 * Turns a scene into the files that describe the online data and, on request, writes them to disk.
 * onlineTreeFiles works on a copy of the scene whose file table comes from onlineDbConfig, so the
 * encoded tables and the region paths agree; writeOnlineTree only adds the root and stores the
 * result.
 */
#include "tools/mapdb/mapdb_online_tree.h"

namespace navi::mapdb {

namespace {

constexpr uint32_t kTypeRegionAdCode = 5;
constexpr uint32_t kTypeRegionConfig = 7;
constexpr uint32_t kMeshTypes[] = {40, 15, 55};
constexpr size_t kNameColumn = 6;

// An empty root stays empty, so the paths remain relative instead of starting at "/".
std::string withSlash(const std::string &s) { return s.empty() || s.back() == '/' ? s : s + "/"; }

}  // namespace

DbConfig onlineDbConfig(const DbConfig &base)
{
    DbConfig c = base;
    c.dirs.push_back({2, "bmd"});
    // Taken after the push, so it is the 1-based number of the new entry: with 4 directories
    // before, it is 5.
    const uint32_t regionDir = static_cast<uint32_t>(c.dirs.size());
    for (uint32_t type : kMeshTypes) {
        c.setFile(type, regionDir, "map.dat");
    }
    for (size_t row = 0; row < c.languages.size() && row < kOnlineNameFiles.size(); ++row) {
        const auto &types = c.languages[row].second;
        // Rows that are too short or hold type 0 in this column have no names file to redirect.
        if (types.size() > kNameColumn && types[kNameColumn] != 0) {
            c.setFile(types[kNameColumn], regionDir, kOnlineNameFiles[row]);
        }
    }
    return c;
}

std::vector<OnlineTreeFile> onlineTreeFiles(const Scene &sceneIn)
{
    Scene scene = sceneIn;
    scene.config = onlineDbConfig(sceneIn.config);
    scene.config.version = scene.version;
    const Grid grid(scene.wLat, scene.wLon, scene.levels);
    // Keeps pointers to the local scene and grid, so it must not outlive this call.
    const WriteContext ctx{"", &scene, &grid};

    std::vector<OnlineTreeFile> files;
    files.push_back({"overall/global.dat", encodeGlobal(buildGlobal(scene)).data});
    files.push_back({"overall/dbconfig.dat", encodeDbConfig(scene.config).data});
    DbInfo all;
    all.version = scene.version;
    all.textA = "online map data";
    files.push_back({"overall/dbinfo.dat", encodeDbInfo(all).data});
    for (const SceneRegion &region : scene.regions) {
        RegionAdCode adcode = buildRegionAdCode(scene, region);
        adcode.online = true;
        files.push_back({ctx.pathOf(kTypeRegionAdCode, region), encodeRegionAdCode(adcode).data});
        // A copy, so that the scene's version replaces the region's own.
        RegionConfig rc = region.config;
        rc.version = scene.version;
        files.push_back({ctx.pathOf(kTypeRegionConfig, region), encodeRegionConfig(rc).data});
    }
    return files;
}

bool writeOnlineTree(const Scene &scene, const std::string &root, std::string *error)
{
    for (const OnlineTreeFile &f : onlineTreeFiles(scene)) {
        // Stops at the first failure; files written before it stay on disk.
        if (f.path.empty() || !writeFile(withSlash(root) + f.path, f.bytes)) {
            if (error) {
                *error = "cannot write " + (f.path.empty() ? std::string("a region file") : f.path);
            }
            return false;
        }
    }
    return true;
}

}  // namespace navi::mapdb
