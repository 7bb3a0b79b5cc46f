// voicecheck: the voice's listener-free checks (voicecheck.h).
//
//   voicecheck [--data DIR] [--manifest FILE] [--texts FILE] [--aligner FILE]
//              [--language zh|en] [--role N] [--phones FILE]
//              [--subset N] [--checks NAME,NAME,...]
//   voicecheck [--data DIR] [--role N] --describe TEXT [--speed V]
//
// Prints one line per check (figure, threshold, PASS or FAIL); exits 0 when
// every check run passes, 1 when one fails or the run cannot be made, 2 on
// a usage error. The defaults are the build's data set, its Chinese pack
// manifest, data/speech/voice-check-zh.txt and the build's voicebuild-align.
// --language en takes the English prompts (data/speech/voice-check-en.txt
// unless --texts names others), the English processor's reading, the unit
// table data/speech/voice/phones-en.txt and espeak-ng's en-us voice; --role
// is navi-say's role (3 XiaoYan, the default; 20 Catherine).
// --describe prints how the checks see one text instead: its units placed in
// the samples, their frames, aims and measured F0.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/voicecheck/voicecheck.h"
#ifdef NAVI_VOICECHECK_COPY
#include "tools/voicebuild/copysynth.h"
#endif

namespace {

constexpr int kUsage = 2;

int usage(const std::string &why)
{
    std::cerr << "voicecheck: " << why << "\n"
              << "usage: voicecheck [--data DIR] [--manifest FILE] [--texts FILE] [--aligner FILE] [--language zh|en]"
                 " [--role N] [--phones FILE] [--subset N] [--checks NAME,...]\n"
                 "       voicecheck [--data DIR] [--role N] --describe TEXT [--speed V]\nchecks:";
    for (const std::string &n : navi::voicecheck::checkNames())
        std::cerr << " " << n;
    std::cerr << "\n";
    return kUsage;
}

}  // namespace

int main(int argc, char **argv)
{
    navi::voicecheck::CheckOptions o;
    std::string describe;
    int32_t speed = 0;
    bool textsGiven = false;
    o.data = NAVI_VOICECHECK_DATA;
    o.manifest = NAVI_VOICECHECK_MANIFEST;
    o.texts = NAVI_VOICECHECK_TEXTS;
    o.aligner = NAVI_VOICECHECK_ALIGNER;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
            return usage("the voice's listener-free checks");
        if (i + 1 >= argc)
            return usage(arg.rfind("--", 0) == 0 ? arg + " needs a value" : "unexpected " + arg);
        const std::string value = argv[++i];
        if (arg == "--data") {
            o.data = value;
        } else if (arg == "--manifest") {
            o.manifest = value;
        } else if (arg == "--texts") {
            o.texts = value;
            textsGiven = true;
        } else if (arg == "--language") {
            if (value == "zh") {
                o.language = navi::voicecheck::Language::Chinese;
            } else if (value == "en") {
                o.language = navi::voicecheck::Language::English;
            } else {
                return usage("--language takes zh or en");
            }
        } else if (arg == "--role") {
            char *end = nullptr;
            const long n = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || n < 0 || n > 1000)
                return usage("--role takes a role number 0..1000");
            o.role = static_cast<int32_t>(n);
        } else if (arg == "--phones") {
            o.phones = value;
        } else if (arg == "--aligner") {
            o.aligner = value;
        } else if (arg == "--subset") {
            char *end = nullptr;
            const long n = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || n < 1 || n > 1000)
                return usage("--subset takes a count 1..1000");
            o.subset = static_cast<size_t>(n);
        } else if (arg == "--describe") {
            describe = value;
        } else if (arg == "--speed") {
            char *end = nullptr;
            const long v = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || v < -32768 || v > 32767)
                return usage("--speed takes -32768..32767");
            speed = static_cast<int32_t>(v);
        } else if (arg == "--checks") {
            std::stringstream list(value);
            std::string name;
            while (std::getline(list, name, ',')) {
                if (name.empty())
                    continue;
                bool known = false;
                for (const std::string &n : navi::voicecheck::checkNames())
                    known = known || n == name;
                if (!known)
                    return usage("unknown check " + name);
                o.only.insert(name);
            }
            if (o.only.empty())
                return usage("--checks names no check");
        } else {
            return usage("unknown option " + arg);
        }
    }
    if (o.language == navi::voicecheck::Language::English) {
        o.espeakVoice = "en-us";
        if (!textsGiven)
            o.texts = NAVI_VOICECHECK_TEXTS_EN;
    }
    if (o.phones.empty())
        o.phones = NAVI_VOICECHECK_PHONES;
    if (!describe.empty()) {
        std::string out, error;
        if (!navi::voicecheck::describePrompt(o, describe, speed, &out, &error)) {
            std::cerr << "voicecheck: " << error << "\n";
            return 1;
        }
        std::cout << out;
        return 0;
    }
    // espeak-ng's analysed frames straight through the generator (gains
    // calibrated to the analysed levels, the utterance's own median pitch as
    // the mean): the ceiling of the spectrum and rhythm checks for a voice
    // built from it.
#ifdef NAVI_VOICECHECK_COPY
    o.copySynthesis = [](const navi::voicebuild::Utterance &u) {
        navi::voicebuild::CopyVoice voice;
        voice.meanPitchHz = navi::voicebuild::medianPitchHz(u.frames);
        if (voice.meanPitchHz == 0)
            return std::vector<double>();
        const navi::voicebuild::Calibration c = navi::voicebuild::calibrateGains(u.frames, voice);
        return std::vector<double>(c.samples.begin(), c.samples.end());
    };
#endif
    o.progress = [](const std::string &s) { std::cerr << "voicecheck: " << s << "\n"; };
    std::vector<navi::voicecheck::CheckLine> lines;
    std::string error;
    if (!navi::voicecheck::runChecks(o, &lines, &error)) {
        std::cerr << "voicecheck: " << error << "\n";
        return 1;
    }
    bool all = true;
    for (const navi::voicecheck::CheckLine &l : lines) {
        std::cout << navi::voicecheck::formatLine(l) << "\n";
        all = all && l.pass;
    }
    size_t skipped = 0;
    for (const navi::voicecheck::CheckLine &l : lines)
        skipped += l.skipped ? 1 : 0;
    std::cout << (all ? "voicecheck: all " : "voicecheck: not all ") << lines.size() - skipped << " checks pass";
    if (skipped > 0)
        std::cout << " (" << skipped << " skipped)";
    std::cout << "\n";
    return all ? 0 : 1;
}
