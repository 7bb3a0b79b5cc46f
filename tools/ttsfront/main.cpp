// ttsfront: the speech engine's text front end over a voice pack.
//   ttsfront --pack FILE --text TEXT [--codepage N] [--markup 0|1] [--language 0|1|2] --stage chunks
//       prints "chunk <type> <text>" per chunk the preprocessor feeds
//   ttsfront --pack FILE --text TEXT [--codepage N] [--markup 0|1] --stage syllables
//       reads the text as Chinese through the Chinese processor and prints,
//       in order, "sentence <n>" and a "syl <pinyin><tone> <break> <pos>
//       <rhythm>" line per syllable for each sentence it finishes, and
//       "silence <ms>" for each silence it writes
//   ttsfront --pack FILE --text TEXT [--codepage N] --label PINYIN [--exact 0|1]
//       prints the text labelled with the pinyin
//   ttsfront --pack FILE --text TEXT [--mode 0|1|2] --stage english
//       reads the text (ASCII or ISO 8859-1; "-" reads it from stdin) as
//       English: the text intake first (numbers, units and symbols become
//       words, as the engine reads them), its words then through the English
//       front-end pipeline over the pack's English sections in the runs the
//       engine's English processor makes (a punctuation mark ends a run), and
//       prints, per sentence handed off, "sentence <n>", then per word
//       "word <text> <tag> <class>" (part-of-speech tag and the token class
//       before tagging, as numbers; text "-" for a word without letters)
//       and after it one
//       "esyl <phones> <stress> <break> <syllable label> <phrase label>"
//       line per syllable: the phone codes joined by commas, the stress
//       name (Light, OneSyl, Second, Stress), the break level after the
//       syllable and the two labels of phrase labelling (255: none); a line
//       "pword <n>" comes before the word that starts prosodic word n. --mode is the English word
//       reading mode (0 automatic, 1 spell every word, 2 spell words
//       without vowels).
// --language: 0 automatic (the default), 1 Chinese, 2 English; --markup 1
// reads inline tags.
// TEXT and PINYIN are UTF-8; TEXT is converted to the code page (936 by
// default) first. Exit 0 on success, 1 when the pack or the run fails, 2 on
// a usage error.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "speech/engine/chain/sy_proc.h"
#include "speech/engine/english/sy_en_pipe.h"
#include "tools/ttsfront/ttsfront_english.h"
#include "tools/ttsfront/ttsfront_lib.h"

namespace {

int usage(const std::string &message)
{
    std::fprintf(stderr, "ttsfront: %s\n", message.c_str());
    std::fprintf(stderr,
                 "usage: ttsfront --pack FILE --text TEXT [--codepage N] [--markup 0|1] [--language 0|1|2] "
                 "--stage chunks\n"
                 "       ttsfront --pack FILE --text TEXT [--codepage N] [--markup 0|1] --stage syllables\n"
                 "       ttsfront --pack FILE --text TEXT [--codepage N] --label PINYIN [--exact 0|1]\n"
                 "       ttsfront --pack FILE --text TEXT|- [--mode 0|1|2] --stage english\n");
    return 2;
}

// A decimal number up to max; nothing when the text is not one.
std::optional<uint32_t> number(const std::string &text, uint32_t max)
{
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > max)
        return std::nullopt;
    return static_cast<uint32_t>(value);
}

struct Arguments {
    std::string pack, text, stage, pinyin;
    bool haveText = false, haveLabel = false, haveMarkup = false, haveLanguage = false, haveExact = false;
    bool haveCodePage = false, haveMode = false;
    uint8_t readingMode = 0;
    bool exact = true;
    navi::ttsfront::Options options;
};

// Parses argv into *args; an error message, or empty on success.
std::string parse(int argc, char **argv, Arguments *args)
{
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag.rfind("--", 0) != 0)
            return "unexpected argument " + flag;
        if (i + 1 >= argc)
            return flag + " needs a value";
        const std::string value = argv[++i];
        if (flag == "--pack") {
            args->pack = value;
        } else if (flag == "--text") {
            args->text = value;
            args->haveText = true;
        } else if (flag == "--codepage") {
            const std::optional<uint32_t> cp = number(value, 0xFFFFFFFFu);
            bool known = false;
            for (uint32_t page : navi::ttsfront::kCodePages)
                known = known || (cp && *cp == page);
            if (!known)
                return "unknown code page " + value;
            args->options.codePage = *cp;
            args->haveCodePage = true;
        } else if (flag == "--markup") {
            const std::optional<uint32_t> markup = number(value, 1);
            if (!markup)
                return "--markup takes 0 or 1";
            args->options.markup = *markup;
            args->haveMarkup = true;
        } else if (flag == "--language") {
            const std::optional<uint32_t> language = number(value, 2);
            if (!language)
                return "--language takes 0, 1 or 2";
            args->options.language = *language;
            args->haveLanguage = true;
        } else if (flag == "--stage") {
            if (value != "chunks" && value != "syllables" && value != "english")
                return "unknown stage " + value;
            args->stage = value;
        } else if (flag == "--mode") {
            const std::optional<uint32_t> mode = number(value, 2);
            if (!mode)
                return "--mode takes 0, 1 or 2";
            args->readingMode = static_cast<uint8_t>(*mode);
            args->haveMode = true;
        } else if (flag == "--label") {
            args->pinyin = value;
            args->haveLabel = true;
        } else if (flag == "--exact") {
            const std::optional<uint32_t> exact = number(value, 1);
            if (!exact)
                return "--exact takes 0 or 1";
            args->exact = *exact != 0;
            args->haveExact = true;
        } else {
            return "unknown option " + flag;
        }
    }
    if (args->pack.empty())
        return "--pack FILE is required";
    if (!args->haveText)
        return "--text TEXT is required";
    if (args->stage.empty() == !args->haveLabel)
        return "give one of --stage and --label PINYIN";
    if (args->haveExact && !args->haveLabel)
        return "--exact goes with --label";
    if ((args->haveMarkup || args->haveLanguage) && args->haveLabel)
        return "--markup and --language go with --stage";
    if (args->haveLanguage && args->stage == "syllables")
        return "--stage syllables reads Chinese: no --language";
    if (args->haveMode && args->stage != "english")
        return "--mode goes with --stage english";
    if (args->stage == "english" && (args->haveCodePage || args->haveMarkup || args->haveLanguage))
        return "--stage english reads ASCII text: no --codepage, --markup or --language";
    return {};
}

// The runs of English text the engine's English processor would be fed by
// the text intake over text (ISO 8859-1): the word chunks joined by blanks,
// the prosody symbols it takes as their bytes; any other chunk, and a chunk
// of letters read one by one, ends a run.
bool englishRuns(const std::string &pack, const std::string &text, std::vector<std::string> *runs,
                 std::string *error)
{
    std::unique_ptr<navi::ttsfront::Front> intake = navi::ttsfront::Front::open(pack, error);
    if (!intake)
        return false;
    std::vector<uint8_t> utf8;
    for (unsigned char c : text) {
        if (c < 0x80) {
            utf8.push_back(c);
        } else {
            utf8.push_back(static_cast<uint8_t>(0xC0 | c >> 6));
            utf8.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
        }
    }
    navi::ttsfront::Options options;
    options.codePage = 65001;
    options.language = navi::ttsfront::kLanguageEnglish;
    std::vector<navi::ttsfront::Chunk> chunks;
    if (!intake->run(utf8, options, &chunks, error))
        return false;
    std::string run;
    auto endRun = [&] {
        if (!run.empty())
            runs->push_back(run);
        run.clear();
    };
    for (const navi::ttsfront::Chunk &c : chunks) {
        if (c.type == SY_CHUNK_LATIN || c.type == SY_CHUNK_14) {
            if (c.type == SY_CHUNK_14)
                endRun();
            if (!run.empty())
                run += ' ';
            run.append(c.bytes.begin(), c.bytes.end());
            continue;
        }
        const uint8_t b = c.type == SY_CHUNK_SYMBOL && c.bytes.size() >= 2
                              ? syEnPipe_SymbolByte(static_cast<uint16_t>(c.bytes[0] << 8 | c.bytes[1]))
                              : 0;
        if (b != 0)
            run += static_cast<char>(b);
        else
            endRun();
    }
    endRun();
    return true;
}

// The english stage: the text intake, then the pack's English pipeline
// over each run of words.
int englishStage(const Arguments &args)
{
    std::string text = args.text;
    if (text == "-")
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    if (text.find('\0') != std::string::npos)
        return usage("the text holds a NUL byte");
    std::string error;
    std::vector<std::string> runs;
    if (!englishRuns(args.pack, text, &runs, &error)) {
        std::fprintf(stderr, "ttsfront: %s\n", error.c_str());
        return 1;
    }
    std::unique_ptr<navi::ttsfront::EnglishFront> front = navi::ttsfront::EnglishFront::open(args.pack, &error);
    if (!front) {
        std::fprintf(stderr, "ttsfront: %s\n", error.c_str());
        return 1;
    }
    std::vector<navi::ttsfront::EnSentence> sentences;
    bool ok = true;
    for (size_t i = 0; i < runs.size() && ok; ++i)
        ok = front->run(runs[i], args.readingMode, &sentences, &error);
    for (const std::string &line : navi::ttsfront::englishLines(sentences))
        std::printf("%s\n", line.c_str());
    if (!ok) {
        std::fprintf(stderr, "ttsfront: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    Arguments args;
    const std::string problem = parse(argc, argv, &args);
    if (!problem.empty())
        return usage(problem);

    std::string error;
    if (args.stage == "english")
        return englishStage(args);
    std::vector<uint8_t> text;
    if (!navi::ttsfront::encodeText(args.text, args.options.codePage, &text, &error)) {
        std::fprintf(stderr, "ttsfront: %s\n", error.c_str());
        return 1;
    }
    std::unique_ptr<navi::ttsfront::Front> front = navi::ttsfront::Front::open(args.pack, &error);
    if (!front) {
        std::fprintf(stderr, "ttsfront: %s\n", error.c_str());
        return 1;
    }
    if (args.haveLabel) {
        std::vector<uint8_t> labelled;
        std::string utf8;
        if (!front->label(text, args.options, args.pinyin, args.exact, &labelled, &error) ||
            !navi::ttsfront::decodeText(labelled, args.options.codePage, &utf8, &error)) {
            std::fprintf(stderr, "ttsfront: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s\n", utf8.c_str());
        return 0;
    }
    if (args.stage == "syllables") {
        std::vector<navi::ttsfront::Spoken> spoken;
        if (!front->syllables(text, args.options, &spoken, &error)) {
            std::fprintf(stderr, "ttsfront: %s\n", error.c_str());
            return 1;
        }
        for (const std::string &line : navi::ttsfront::syllableLines(spoken))
            std::printf("%s\n", line.c_str());
        return 0;
    }
    std::vector<navi::ttsfront::Chunk> chunks;
    if (!front->run(text, args.options, &chunks, &error)) {
        std::fprintf(stderr, "ttsfront: %s\n", error.c_str());
        return 1;
    }
    for (const navi::ttsfront::Chunk &chunk : chunks)
        std::printf("chunk %u %s\n", chunk.type, navi::ttsfront::chunkText(chunk).c_str());
    return 0;
}
