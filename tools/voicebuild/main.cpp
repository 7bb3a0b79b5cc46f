// voicebuild: writes the voice's duration, pitch and spectrum collections as
// section files for the voice packs' manifests.
//
//   voicebuild --out DIR [--route authored] [--source FILE]
//   voicebuild --out DIR --route espeak [--manifest FILE] [--aligner FILE]
//              [--threads N] [--texts N] [--english N]
//
// Writes DIR/voice_duration.bin, DIR/voice_pitch.bin and DIR/voice_spectrum.bin
// (sections voice-duration, voice-pitch, voice-spectrum), creating DIR when
// missing.
//
// --route authored (the default) builds the voice from the authored formant
// targets of --source (default: data/speech/voice/formants-zh.txt of the
// source tree) and prints the three sizes.
//
// --route espeak builds it from espeak-ng's speech, analysed (route1.h): the
// engine's own front end speaks the corpus over the data set's pack manifest
// (--manifest, default: the build tree's XiaoYan manifest, whose sections the
// data build writes), espeak-ng speaks the same syllables through the aligner
// (--aligner, default: the voicebuild-align of the build tree), N processes
// and trainer threads at a time (--threads, default 4), over the first N
// texts of the corpus (--texts, default all). --english N builds model 2
// (English) as well, from the first N texts of the English corpus
// (corpus_en.h; the unit table data/speech/voice/phones-en.txt and the
// English check prompts, left out, of the source tree). It prints the build's
// figures (texts, sentences used and dropped, units, the median F0, the gain
// calibration, the trees' leaves) and the seconds of each stage, model 2's
// after "english:".
//
// Exit codes, each with a one-line message on stderr:
//   0  written
//   1  the source or manifest cannot be read or is faulty, or the voice
//      cannot be built
//   2  unknown option, an option twice or without its value, --out missing,
//      an unknown route, an option of the other route, a count that is not
//      a whole number from 1 (--threads up to 64)
//   3  the aligner is not built (espeak-ng was missing when building) or the
//      file given is not a program
//   4  DIR or a file in it cannot be written
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/voicebuild/formants.h"
#include "tools/voicebuild/route1.h"

#ifndef NAVI_VOICEBUILD_SOURCE
#define NAVI_VOICEBUILD_SOURCE "data/speech/voice/formants-zh.txt"
#endif
#ifndef NAVI_VOICEBUILD_MANIFEST
#define NAVI_VOICEBUILD_MANIFEST "data/speech/XiaoYan.manifest"
#endif
#ifndef NAVI_VOICEBUILD_ALIGNER
#define NAVI_VOICEBUILD_ALIGNER ""
#endif
#ifndef NAVI_VOICEBUILD_PHONES_EN
#define NAVI_VOICEBUILD_PHONES_EN "data/speech/voice/phones-en.txt"
#endif
#ifndef NAVI_VOICEBUILD_CHECK_EN
#define NAVI_VOICEBUILD_CHECK_EN "data/speech/voice-check-en.txt"
#endif

namespace {

namespace fs = std::filesystem;
namespace vb = navi::voicebuild;

const char kUsage[] =
    "usage: voicebuild --out DIR [--route authored] [--source FILE]\n"
    "       voicebuild --out DIR --route espeak [--manifest FILE] [--aligner FILE] [--threads N] [--texts N]\n"
    "                  [--english N]\n";

int usage(const std::string &message)
{
    std::fprintf(stderr, "voicebuild: %s\n%s", message.c_str(), kUsage);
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

// A whole number from 1 to limit; false for anything else.
bool parseCount(const std::string &text, unsigned long limit, unsigned long *out)
{
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *out = std::stoul(text);
    return *out >= 1 && *out <= limit;
}

int makeDir(const fs::path &dir)
{
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir) || access(dir.c_str(), W_OK) != 0) {
        std::fprintf(stderr, "voicebuild: cannot create %s\n", dir.string().c_str());
        return 4;
    }
    return 0;
}

int authoredRoute(const fs::path &dir, const std::string &sourcePath)
{
    vb::FormantSource source;
    std::string error;
    if (!vb::readFormantSource(sourcePath, &source, &error)) {
        std::fprintf(stderr, "voicebuild: %s\n", error.c_str());
        return 1;
    }
    vb::VoiceCollections voice;
    if (!vb::buildAuthoredVoice(source, &voice, &error)) {
        std::fprintf(stderr, "voicebuild: the voice cannot be built: %s\n", error.c_str());
        return 1;
    }
    if (const int status = makeDir(dir); status != 0)
        return status;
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

void printReport(const vb::Route1Report &r)
{
    std::printf("texts %zu sentences %zu used %zu mismatched %zu align-failed %zu rejected %zu\n", r.texts,
                r.sentences, r.used, r.mismatched, r.alignFailed, r.rejected);
    std::printf("units %zu frames %zu pauses-without-frames %zu contexts %zu pairs %zu\n", r.units, r.frames,
                r.pausesWithout, r.contexts, r.pairs);
    std::printf("median F0 %.1f Hz, mean pitch %u Hz\n", r.medianF0, r.meanPitch);
    if (r.calibrationFrames > 0)
        std::printf("gain calibration: %zu of %zu frames within 1 dB (%.1f %%), worst %.1f dB, %zu samples clipped\n",
                    r.calibrationMatched, r.calibrationFrames,
                    100.0 * static_cast<double>(r.calibrationMatched) / static_cast<double>(r.calibrationFrames),
                    r.calibrationWorstDb, r.calibrationClipped);
    std::printf("leaves duration %zu states %zu pitch", r.unitDurationLeaves, r.stateDurationLeaves);
    for (size_t n : r.pitchLeaves)
        std::printf(" %zu", n);
    std::printf(" spectrum");
    for (size_t n : r.spectrumLeaves)
        std::printf(" %zu", n);
    std::printf("\n");
    std::printf("seconds corpus %.2f capture %.2f align %.2f calibrate %.2f train %.2f write %.2f total %.2f\n",
                r.seconds.corpus, r.seconds.capture, r.seconds.align, r.seconds.calibrate, r.seconds.train,
                r.seconds.write, r.seconds.total);
    for (const std::string &note : r.notes)
        std::printf("note: %s\n", note.c_str());
    if (r.english) {
        std::printf("english:\n");
        printReport(*r.english);
    }
}

int espeakRoute(const fs::path &dir, std::map<std::string, std::string> &options)
{
    vb::Route1Options o;
    o.outDir = dir.string();
    o.manifest = options.count("--manifest") != 0 ? options["--manifest"] : NAVI_VOICEBUILD_MANIFEST;
    o.alignExe = options.count("--aligner") != 0 ? options["--aligner"] : NAVI_VOICEBUILD_ALIGNER;
    unsigned long n = 0;
    if (options.count("--threads") != 0) {
        if (!parseCount(options["--threads"], 64, &n))
            return usage("--threads needs a whole number from 1 to 64, not " + options["--threads"]);
        o.threads = static_cast<unsigned>(n);
    }
    if (options.count("--texts") != 0) {
        if (!parseCount(options["--texts"], 999999999ul, &n))
            return usage("--texts needs a whole number from 1, not " + options["--texts"]);
        o.corpus.maxSentences = n;
    }
    if (options.count("--english") != 0) {
        if (!parseCount(options["--english"], 999999999ul, &n))
            return usage("--english needs a whole number from 1, not " + options["--english"]);
        o.english = true;
        o.englishCorpus.maxTexts = n;
        o.englishCorpus.checkFile = NAVI_VOICEBUILD_CHECK_EN;
        o.englishPhones = NAVI_VOICEBUILD_PHONES_EN;
    }
    if (o.alignExe.empty() || access(o.alignExe.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "voicebuild: the aligner is not built (espeak-ng was missing when building): %s\n",
                     o.alignExe.empty() ? "no voicebuild-align" : o.alignExe.c_str());
        return 3;
    }
    if (!fs::is_regular_file(o.manifest)) {
        std::fprintf(stderr, "voicebuild: cannot read the manifest %s\n", o.manifest.c_str());
        return 1;
    }
    if (const int status = makeDir(dir); status != 0)
        return status;
    vb::Route1Report report;
    std::string error;
    const bool ok = vb::buildEspeakVoice(o, &report, &error);
    printReport(report);
    if (!ok) {
        std::fprintf(stderr, "voicebuild: %s\n", error.c_str());
        switch (report.failure) {
        case vb::Route1Failure::Aligner:
            return 3;
        case vb::Route1Failure::Write:
            return 4;
        default:
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    const std::set<std::string> authoredOnly = {"--source"};
    const std::set<std::string> espeakOnly = {"--manifest", "--aligner", "--threads", "--texts", "--english"};
    std::map<std::string, std::string> options;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name != "--out" && name != "--route" && authoredOnly.count(name) == 0 && espeakOnly.count(name) == 0)
            return usage("unknown option " + name);
        if (i + 1 >= argc)
            return usage(name + " needs a value");
        if (!options.emplace(name, argv[++i]).second)
            return usage(name + " given twice");
    }
    if (options.count("--out") == 0 || options["--out"].empty())
        return usage("--out is missing");
    const std::string route = options.count("--route") != 0 ? options["--route"] : "authored";
    if (route != "authored" && route != "espeak")
        return usage("unknown route " + route + " (authored or espeak)");
    for (const auto &[name, value] : options) {
        if (route == "authored" && espeakOnly.count(name) != 0)
            return usage(name + " is an option of --route espeak");
        if (route == "espeak" && authoredOnly.count(name) != 0)
            return usage(name + " is an option of --route authored");
    }
    const fs::path dir = options["--out"];
    if (route == "espeak")
        return espeakRoute(dir, options);
    return authoredRoute(dir, options.count("--source") != 0 ? options["--source"] : NAVI_VOICEBUILD_SOURCE);
}
