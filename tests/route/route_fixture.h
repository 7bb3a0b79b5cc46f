// Small pieces the route data tests share: a written file in the test's
// temporary folder and a file-backed route data handle that frees itself.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Engine/route/roul.h"
#include "tools/mapdb/mapdb_route.h"

namespace navi::routetest {

// Writes bytes to name in the test's temporary folder; the path.
inline std::string writeTemp(const std::string &name, const std::vector<uint8_t> &bytes)
{
    const std::string path = testing::TempDir() + name;
    std::FILE *f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

// A route data handle over the route network file at path.
struct Handle {
    explicit Handle(const std::string &path) : h(roul_CreateHandleFromPath(path.c_str())) {}
    ~Handle() { roul_ReleaseDataHandle(h); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    tagVMROUDATAHANDLE *h;
};

// One block-split mesh: links 0-1 in the base part, blocks 1-4 of two links
// each (links 2-9), the near range links 2-7 (blocks 1-3).
inline mapdb::RouteFile nearRangeFile()
{
    using namespace navi::mapdb;
    RouteMesh m;
    m.mesh = 1;
    std::vector<tagROULARC> arcs;
    for (uint32_t i = 0; i < 10; ++i) {
        m.linkEnds.push_back({i, i + 1});
        arcs.push_back(routeArc(2, 0, 3, 10 * (i + 1), 0, 0));
    }
    for (uint32_t i = 0; i <= 10; ++i) m.nodes.push_back(routeSimpleNode(0, 0, 0, 0, 0, 0));
    RouteFile file;
    file.levels[0].resize(1);
    RouteEntry &e = file.levels[0][0];
    e.split = true;
    RouteSplit &sp = e.splitData;
    sp.baseA = 2;
    sp.nearFirst = 2;
    sp.nearCount = 6;
    sp.linkToBlock = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4};
    for (uint32_t b = 0; b < 4; ++b) {
        RouteSplit::Block block;
        block.firstLink = 2 + 2 * b;
        block.arcs = {arcs[2 + 2 * b], arcs[3 + 2 * b]};
        sp.blocks.push_back(block);
    }
    m.arcs = {arcs[0], arcs[1]};
    e.meshes = {m};
    return file;
}

}  // namespace navi::routetest
