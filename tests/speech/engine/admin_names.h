// The place names of the administrative tree (data/admin's JSON) for the
// text-intake tests and the benchmark: real Chinese names in bulk. No gtest
// here, so that the benchmark can include it.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace navi::speechtest {

// Every "name" string of the tree's JSON under sourceDir, in file order,
// repeats kept; empty when the file cannot be read.
inline std::vector<std::string> readAdminNames(const std::string &sourceDir)
{
    std::ifstream in(sourceDir + "/data/admin/china-admin-pca-code.json", std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    const std::string json = all.str();
    std::vector<std::string> names;
    const std::string key = "\"name\":\"";
    for (size_t at = json.find(key); at != std::string::npos; at = json.find(key, at)) {
        at += key.size();
        const size_t end = json.find('"', at);
        if (end == std::string::npos)
            break;
        names.push_back(json.substr(at, end - at));
    }
    return names;
}

}  // namespace navi::speechtest
