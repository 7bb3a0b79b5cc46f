// navi-say: speaks a text through the product's whole speech path into a
// wave file (see say.h for the path).
//
//   navi-say --data DIR --text TEXT [--role N] [--speed V] [--pitch V]
//            [--volume V] [--codepage N] --out FILE.wav
//
// --role: the speaker role (default 3). --speed, --pitch, --volume: engine
// values -32768..32767 (speed 0 normal; pitch and volume unset keep the
// engine's and the driver's own). --codepage: the engine's input code page
// the text is converted to from UTF-8 (936, 950, 437, 23456, 65001, 1200,
// 1201; default 65001). Each option once.
//
// Prints one line: wav <samples> <rate> <ms> units <n>, the figures of the
// file written (samples, sample rate in Hz, playing time in ms rounded up)
// and the initial, final and English units spoken (pauses and edges not
// counted). A text with nothing to speak prints "wav 0 16000 0 units 0".
//
// Exit codes, each with a one-line message on stderr:
//   0   spoken
//   2   unknown option, an option given twice or without its value, or
//       --data, --text or --out missing
//   3   bad value (not a whole number, or outside its range)
//   4   role without a voice pack (the role names no speaker)
//   5   unknown code page
//   6   text invalid in the code page (or not valid UTF-8)
//   7   empty text
//   8   missing data: the data folder, what the engine needs of it, or the
//       role's voice pack
//   9   engine or driver failure (the engine did not start, the player
//       dropped the text, the synthesis failed, or a text with words in it
//       gave no sound: a voice pack that cannot speak)
//   10  the output file cannot be written
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "tools/navi-say/say.h"

namespace ns = navi::say;

namespace {

constexpr int kUsage = 2;
constexpr int kBadValue = 3;

int ExitCode(ns::SayError error)
{
    switch (error) {
    case ns::SayError::None: return 0;
    case ns::SayError::BadValue: return kBadValue;
    case ns::SayError::NoPackForRole: return 4;
    case ns::SayError::UnknownCodePage: return 5;
    case ns::SayError::TextInvalid: return 6;
    case ns::SayError::EmptyText: return 7;
    case ns::SayError::MissingData: return 8;
    case ns::SayError::EngineFailed: return 9;
    case ns::SayError::OutputFailed: return 10;
    }
    return 9;
}

[[noreturn]] void Fail(int code, const std::string &why)
{
    std::fflush(stdout);
    std::fprintf(stderr, "navi-say: %s\n", why.c_str());
    std::exit(code);
}

// A whole number in [low, high]: "--name" and the value in messages.
int32_t Whole(const std::string &name, const std::string &text, long low, long high)
{
    char *end = nullptr;
    errno = 0;
    const long v = text.empty() || text[0] == ' ' ? 0 : std::strtol(text.c_str(), &end, 10);
    if (text.empty() || text[0] == ' ' || end != text.c_str() + text.size() || errno != 0) {
        Fail(kBadValue, name + ": '" + text + "' is not a whole number");
    }
    if (v < low || v > high) {
        Fail(kBadValue, name + ": " + text + " outside " + std::to_string(low) + ".." + std::to_string(high));
    }
    return static_cast<int32_t>(v);
}

}  // namespace

int main(int argc, char **argv)
{
    const char *usage =
        "usage: navi-say --data DIR --text TEXT [--role N] [--speed V] [--pitch V] [--volume V] "
        "[--codepage N] --out FILE.wav";
    std::map<std::string, std::string> given;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg != "--data" && arg != "--text" && arg != "--role" && arg != "--speed" && arg != "--pitch" &&
            arg != "--volume" && arg != "--codepage" && arg != "--out") {
            Fail(kUsage, "unknown option '" + arg + "'\n" + usage);
        }
        if (i + 1 >= argc) Fail(kUsage, arg + " needs a value\n" + usage);
        if (!given.emplace(arg, argv[++i]).second) Fail(kUsage, arg + " given twice");
    }
    for (const char *required : {"--data", "--text", "--out"}) {
        if (given.count(required) == 0) Fail(kUsage, std::string(required) + " is missing\n" + usage);
    }

    ns::SayOptions o;
    o.data = given["--data"];
    o.text = given["--text"];
    o.out = given["--out"];
    if (o.out.empty()) Fail(kBadValue, "--out: the file name is empty");
    if (given.count("--role")) o.role = Whole("--role", given["--role"], 0, INT32_MAX);
    if (given.count("--speed")) o.speed = Whole("--speed", given["--speed"], ns::kMinValue, ns::kMaxValue);
    if (given.count("--pitch")) o.pitch = Whole("--pitch", given["--pitch"], ns::kMinValue, ns::kMaxValue);
    if (given.count("--volume")) o.volume = Whole("--volume", given["--volume"], ns::kMinValue, ns::kMaxValue);
    if (given.count("--codepage")) o.codePage = Whole("--codepage", given["--codepage"], 0, INT32_MAX);

    const ns::SayResult r = ns::say(o);
    if (!r.ok()) Fail(ExitCode(r.error), r.message);
    std::printf("%s\n", ns::resultLine(r).c_str());
    return 0;
}
