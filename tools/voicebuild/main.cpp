// voicebuild: writes the voice's duration, pitch and spectrum collections as
// section files for the voice packs' manifests.
//
//   voicebuild --out DIR [--route authored|espeak] [--source FILE]
//
// Writes DIR/voice_duration.bin, DIR/voice_pitch.bin and DIR/voice_spectrum.bin
// (sections voice-duration, voice-pitch, voice-spectrum), creating DIR when
// missing. --route authored (the default) builds the voice from the authored
// formant targets of --source (default: data/speech/voice/formants-zh.txt of
// the source tree); --route espeak is not built yet.
//
// Exit codes, each with a one-line message on stderr:
//   0  written
//   1  the source cannot be read or is faulty, or the voice cannot be built
//   2  unknown option, an option twice or without its value, --out missing,
//      an unknown route
//   3  the route is not built yet
//   4  DIR or a file in it cannot be written
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tools/voicebuild/formants.h"

#ifndef NAVI_VOICEBUILD_SOURCE
#define NAVI_VOICEBUILD_SOURCE "data/speech/voice/formants-zh.txt"
#endif

namespace {

namespace fs = std::filesystem;

int usage(const std::string &message)
{
    std::fprintf(stderr, "voicebuild: %s\nusage: voicebuild --out DIR [--route authored|espeak] [--source FILE]\n",
                 message.c_str());
    return 2;
}

bool writeFile(const fs::path &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char **argv)
{
    std::map<std::string, std::string> options;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name != "--out" && name != "--route" && name != "--source")
            return usage("unknown option " + name);
        if (i + 1 >= argc)
            return usage(name + " needs a value");
        if (!options.emplace(name, argv[++i]).second)
            return usage(name + " given twice");
    }
    if (options.count("--out") == 0 || options["--out"].empty())
        return usage("--out is missing");
    const std::string route = options.count("--route") != 0 ? options["--route"] : "authored";
    if (route == "espeak") {
        std::fprintf(stderr, "route espeak: not built yet\n");
        return 3;
    }
    if (route != "authored")
        return usage("unknown route " + route + " (authored or espeak)");

    const std::string sourcePath = options.count("--source") != 0 ? options["--source"] : NAVI_VOICEBUILD_SOURCE;
    navi::voicebuild::FormantSource source;
    std::string error;
    if (!navi::voicebuild::readFormantSource(sourcePath, &source, &error)) {
        std::fprintf(stderr, "voicebuild: %s\n", error.c_str());
        return 1;
    }
    navi::voicebuild::VoiceCollections voice;
    if (!navi::voicebuild::buildAuthoredVoice(source, &voice, &error)) {
        std::fprintf(stderr, "voicebuild: the voice cannot be built: %s\n", error.c_str());
        return 1;
    }

    const fs::path dir = options["--out"];
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir)) {
        std::fprintf(stderr, "voicebuild: cannot create %s\n", dir.string().c_str());
        return 4;
    }
    const std::pair<const char *, const std::vector<uint8_t> *> files[] = {
        {"voice_duration.bin", &voice.duration},
        {"voice_pitch.bin", &voice.pitch},
        {"voice_spectrum.bin", &voice.spectrum},
    };
    for (const auto &[name, bytes] : files) {
        if (!writeFile(dir / name, *bytes)) {
            std::fprintf(stderr, "voicebuild: cannot write %s\n", (dir / name).string().c_str());
            return 4;
        }
    }
    std::printf("voice %zu %zu %zu bytes (duration, pitch, spectrum)\n", voice.duration.size(), voice.pitch.size(),
                voice.spectrum.size());
    return 0;
}
