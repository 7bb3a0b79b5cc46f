// Small pieces the route data tests share: a written file in the test's
// temporary folder and a file-backed route data handle that frees itself.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Engine/route/roul.h"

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

}  // namespace navi::routetest
