// soundcfg: writes the sound configuration files from their readable source,
// or prints a configuration file as the engine reads it.
//
//   soundcfg --src FILE --out DIR   writes DIR/simplesoundinfo.dat and DIR/frequentsoundinfo.dat
//   soundcfg --dump FILE            prints rules, steps and windows, repeat distances,
//                                   arrival steps, code map, actions and phrases
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/soundcfg/soundcfg_dump.h"
#include "tools/soundcfg/soundcfg_source.h"

namespace {

int usage()
{
    std::fprintf(stderr, "usage: soundcfg --src FILE --out DIR\n       soundcfg --dump FILE\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "--src" && args[2] == "--out") {
        navi::soundcfg::Source src;
        std::string error;
        if (!navi::soundcfg::loadSource(args[1], &src, &error) || !navi::soundcfg::writeFiles(src, args[3], &error)) {
            std::fprintf(stderr, "soundcfg: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (args.size() == 2 && args[0] == "--dump") {
        std::ifstream in(args[1], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "soundcfg: cannot read %s\n", args[1].c_str());
            return 1;
        }
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return navi::soundcfg::dump(bytes, std::cout) ? 0 : 1;
    }
    return usage();
}
