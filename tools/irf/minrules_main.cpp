// irf-minrules: writes the minimal user-mode-0 rule pack (minrules.h).
//   irf-minrules --out FILE
// Exit 0 on success, 1 when the pack cannot be written, 2 on a usage error.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tools/irf/manifest.h"
#include "tools/irf/minrules.h"
#include "tools/irf/rules.h"

int main(int argc, char **argv)
{
    if (argc != 3 || std::string(argv[1]) != "--out") {
        std::fprintf(stderr, "usage: irf-minrules --out FILE\n");
        return 2;
    }
    std::string error;
    const std::optional<std::vector<uint8_t>> pack = navi::irf::writeRulePack(navi::irf::minimalRulePack(), &error);
    if (!pack || !navi::irf::writeFileBytes(argv[2], *pack, &error)) {
        std::fprintf(stderr, "irf-minrules: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
