// mapdb: writes a map database (description files) from a scene.
//
//   mapdb --out DIR [--scene FILE] [--admin JSON]
//
// Without --scene the built-in sample database is written. --admin names the
// administrative table whose names go into the cities' data descriptions.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/mapdb/mapdb_scene.h"

int main(int argc, char **argv)
{
    std::string out;
    std::string scenePath;
    std::string adminPath;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--out") out = argv[i + 1];
        else if (key == "--scene") scenePath = argv[i + 1];
        else if (key == "--admin") adminPath = argv[i + 1];
        else {
            std::fprintf(stderr, "mapdb: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (out.empty() || (argc % 2) == 0) {
        std::fprintf(stderr, "usage: mapdb --out DIR [--scene FILE] [--admin JSON]\n");
        return 2;
    }
    navi::mapdb::Scene scene = navi::mapdb::sampleScene();
    std::string error;
    if (!scenePath.empty()) {
        std::ifstream in(scenePath);
        if (!in) {
            std::fprintf(stderr, "mapdb: cannot read %s\n", scenePath.c_str());
            return 1;
        }
        std::stringstream text;
        text << in.rdbuf();
        scene = navi::mapdb::Scene{};
        if (!navi::mapdb::parseScene(text.str(), scene, &error)) {
            std::fprintf(stderr, "mapdb: %s: %s\n", scenePath.c_str(), error.c_str());
            return 1;
        }
    }
    navi::mapdb::AdminNames names;
    navi::mapdb::WriteOptions options;
    if (!adminPath.empty()) {
        if (!navi::mapdb::loadAdminNames(adminPath, names, &error)) {
            std::fprintf(stderr, "mapdb: %s\n", error.c_str());
            return 1;
        }
        options.names = &names;
    }
    if (!navi::mapdb::writeScene(scene, out, options, &error)) {
        std::fprintf(stderr, "mapdb: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
