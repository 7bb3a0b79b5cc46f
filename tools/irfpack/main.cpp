// irfpack: writes the voice packs of the data set.
//
//   irfpack --out DIR   writes DIR/Dialect/{XiaoYan,Catherine}/Resource.irf
#include <cstdio>
#include <string>
#include <vector>

#include "tools/irfpack/irfpack.h"

int main(int argc, char **argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() != 2 || args[0] != "--out") {
        std::fprintf(stderr, "usage: irfpack --out DIR\n");
        return 2;
    }
    std::string error;
    if (!navi::irfpack::writeDataSetPacks(args[1], &error)) {
        std::fprintf(stderr, "irfpack: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
