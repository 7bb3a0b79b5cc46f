// navi-config: writes the engine's default configuration set.
//
//   navi-config --out DIR
//
// writes DIR/PathorRes/Gconfig.dat and DIR/PathorRes/GLanguages.dat and
// creates the folders the defaults name (PathorRes/, Config/, data/).
// Exit status 0 on success, 1 on a write failure, 2 on a usage error.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/configwriter/configwriter.h"

int main(int argc, char **argv)
{
    std::string out;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else {
            out.clear();
            break;
        }
    }
    if (out.empty()) {
        std::fprintf(stderr, "usage: navi-config --out DIR\n");
        return 2;
    }
    if (!navi::configwriter::writeDefaultSet(out)) {
        std::fprintf(stderr, "navi-config: cannot write the configuration into %s\n", out.c_str());
        return 1;
    }
    return 0;
}
