// wavtones: writes the warning tones of the data set.
//
//   wavtones --out DIR   writes DIR/PathorRes/WAV/{OverSpeed,NaviSheer,PassCamera}.wav
#include <cstdio>
#include <string>
#include <vector>

#include "Engine/guide/business/ggud.h"
#include "tools/wavtones/wavtones.h"

int main(int argc, char **argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() != 2 || args[0] != "--out") {
        std::fprintf(stderr, "usage: wavtones --out DIR\n");
        return 2;
    }
    std::string error;
    if (!navi::wavtones::writeWarningTones(args[1] + "/" + GGUD_WAVE_FOLDER, &error)) {
        std::fprintf(stderr, "wavtones: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
