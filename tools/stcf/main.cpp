/*
 * stcf-write: writes a stroke-font file.
 *
 *   stcf-write --sample OUT.stcf           the small sample font of the resource folder
 *   stcf-write --sample-no-table OUT.stcf  the same without its UTF-16 table (a small
 *                                          file for fuzzing the loader)
 */
#include <cstdio>
#include <cstring>

#include "tools/stcf/stcf_writer.h"

int main(int argc, char **argv)
{
    const bool sample = argc == 3 && std::strcmp(argv[1], "--sample") == 0;
    const bool noTable = argc == 3 && std::strcmp(argv[1], "--sample-no-table") == 0;
    if (!sample && !noTable) {
        std::fprintf(stderr, "usage: stcf-write --sample|--sample-no-table OUT.stcf\n");
        return 2;
    }
    navi::stcf::Font font = navi::stcf::sampleFont();
    font.unicodeTable = !noTable;
    const std::vector<uint8_t> image = navi::stcf::writeFont(font);
    if (!navi::stcf::saveFile(argv[2], image)) {
        std::fprintf(stderr, "stcf-write: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
