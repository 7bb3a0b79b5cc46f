// poibuild: writes the POI data's files.
//
//   poibuild --out DIR --categories FILE
//
// writes DIR/PathorRes/GPOIType.dat, the category tree of the category list
// FILE (format: tools/poibuild/poibuild.h; a category's record lists its own
// code and those of all its sub-categories, so a search by a category finds
// what its sub-categories hold), and prints
//   poidata 0 0 0 0 0 <bytes> <ms>
// with the size of the file written and the wall time in milliseconds. A bad
// list exits 1 with a message naming its line and writes nothing; a wrong
// command line exits 2.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/poibuild/poibuild.h"

int main(int argc, char **argv)
{
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string out, categories;
    for (size_t i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--out" && hasValue && out.empty()) {
            out = args[++i];
        } else if (args[i] == "--categories" && hasValue && categories.empty()) {
            categories = args[++i];
        } else {
            out.clear();
            break;
        }
    }
    if (out.empty() || categories.empty()) {
        std::fprintf(stderr, "usage: poibuild --out DIR --categories FILE\n");
        return 2;
    }
    size_t bytes = 0;
    std::string error;
    if (!navi::poibuild::buildCategoryFile(out, categories, &bytes, &error)) {
        std::fprintf(stderr, "poibuild: %s\n", error.c_str());
        return 1;
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    std::printf("poidata 0 0 0 0 0 %zu %lld\n", bytes, static_cast<long long>(ms));
    return 0;
}
