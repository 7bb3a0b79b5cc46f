/*
 * theme-write: writes the map's theme files.
 *
 *   theme-write OUTDIR              theme.dat and theme_gl.dat (with the row index table)
 *   theme-write --legacy OUTDIR     the same in the older layout without the table
 *   theme-write --fuzz-seeds OUTDIR small files of both layouts (two rows a set) for
 *                                   fuzzing the reader
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "Engine/map/view/theme_format.h"
#include "tools/theme/themewriter.h"

namespace tw = navi::themewriter;

namespace {

int writeThemes(const std::string &dir, bool indexTable)
{
    for (const bool gl : {false, true}) {
        const std::string path = dir + (gl ? "/theme_gl.dat" : "/theme.dat");
        if (!tw::saveFile(path, tw::encode(tw::buildThemes({indexTable, gl})))) {
            std::fprintf(stderr, "theme-write: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

int writeSeeds(const std::string &dir)
{
    for (const bool table : {true, false}) {
        tw::FileImage file;
        file.version = table ? "7.1.0" : "7.0.9";
        file.rowIndex.fill(1);
        file.rowIndex[0] = 0;
        for (int32_t set = 0; set < 4; ++set) {
            tw::SetImage s;
            s.name = "Seed " + std::to_string(set);
            s.widths.assign(2 * navi::theme::kWidthRowBytes, static_cast<uint8_t>(set + 1));
            s.colours.assign(2 * navi::theme::kColourRowBytes, static_cast<uint8_t>(0x40 + set));
            file.sets.push_back(s);
        }
        const std::string path = dir + (table ? "/seed_table.dat" : "/seed_legacy.dat");
        if (!tw::saveFile(path, tw::encode(file))) {
            std::fprintf(stderr, "theme-write: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && argv[1][0] != '-') {
        return writeThemes(argv[1], true);
    }
    if (argc == 3 && std::strcmp(argv[1], "--legacy") == 0) {
        return writeThemes(argv[2], false);
    }
    if (argc == 3 && std::strcmp(argv[1], "--fuzz-seeds") == 0) {
        return writeSeeds(argv[2]);
    }
    std::fprintf(stderr, "usage: theme-write [--legacy|--fuzz-seeds] OUTDIR\n");
    return 2;
}
