// tablegen: the speech engine's character tables from ICU (tablegen.h).
//   tablegen [--charmap] [--codepages] [--readings] [--cn-lexicon] --out DIR
//       writes the chosen generators' section files into DIR (all four
//       when none is chosen)
//   tablegen --syllables [--out FILE]
//       the source of the syllable inventory (to FILE, or standard output)
//   tablegen --cn-syllables [--out FILE]
//       the rows of the Chinese syllable tables (sy_cn_syllables_rows.inc)
// Exit 0 on success, 1 when a generator or a write fails, 2 on a usage error.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/irf/manifest.h"
#include "tools/tablegen/gen_cn_syllables.h"
#include "tools/tablegen/tablegen.h"

namespace {

int usage(const char *message)
{
    std::fprintf(stderr, "tablegen: %s\n", message);
    std::fprintf(stderr,
                 "usage: tablegen [--charmap] [--codepages] [--readings] [--cn-lexicon] --out DIR\n"
                 "       tablegen --syllables [--out FILE]\n"
                 "       tablegen --cn-syllables [--out FILE]\n");
    return 2;
}

int syllables(const std::string &out)
{
    const std::vector<std::string> list = navi::tablegen::inventorySyllables();
    if (list.empty()) {
        std::fprintf(stderr, "tablegen: ICU has no pinyin transliterator\n");
        return 1;
    }
    const std::string source = navi::tablegen::syllableSource(list);
    if (out.empty()) {
        std::fwrite(source.data(), 1, source.size(), stdout);
        return 0;
    }
    std::string error;
    if (!navi::irf::writeFileBytes(out, std::vector<uint8_t>(source.begin(), source.end()), &error)) {
        std::fprintf(stderr, "tablegen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

// The rows of the Chinese syllable tables from the lists beside them.
int cnSyllables(const std::string &out)
{
    const std::string dir = NAVI_CN_SYLLABLE_LISTS;
    std::string source, error;
    if (!navi::tablegen::cnSyllableSource(dir + "/rforms.txt", dir + "/jyutping.txt", &source, &error)) {
        std::fprintf(stderr, "tablegen: %s\n", error.c_str());
        return 1;
    }
    if (out.empty()) {
        std::fwrite(source.data(), 1, source.size(), stdout);
        return 0;
    }
    if (!navi::irf::writeFileBytes(out, std::vector<uint8_t>(source.begin(), source.end()), &error)) {
        std::fprintf(stderr, "tablegen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    bool charmap = false, codepages = false, readings = false, lexicon = false, syllableMode = false,
         cnMode = false;
    std::string out;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--charmap")
            charmap = true;
        else if (arg == "--codepages")
            codepages = true;
        else if (arg == "--readings")
            readings = true;
        else if (arg == "--cn-lexicon")
            lexicon = true;
        else if (arg == "--syllables")
            syllableMode = true;
        else if (arg == "--cn-syllables")
            cnMode = true;
        else if (arg == "--out") {
            if (i + 1 >= argc)
                return usage("--out needs a value");
            out = argv[++i];
        } else
            return usage(("unknown argument " + arg).c_str());
    }
    if (cnMode) {
        if (charmap || codepages || readings || lexicon || syllableMode)
            return usage("--cn-syllables goes alone");
        return cnSyllables(out);
    }
    if (syllableMode) {
        if (charmap || codepages || readings || lexicon)
            return usage("--syllables goes alone");
        return syllables(out);
    }
    if (out.empty())
        return usage("--out DIR is required");
    if (!charmap && !codepages && !readings && !lexicon)
        charmap = codepages = readings = lexicon = true;

    std::vector<navi::tablegen::SectionFile> files;
    std::string error;
    if ((charmap && !navi::tablegen::genCharmap(&files, &error)) ||
        (codepages && !navi::tablegen::genCodePages(&files, &error)) ||
        (readings && !navi::tablegen::genReadings(&files, &error)) ||
        (lexicon && !navi::tablegen::genCnLexicon(&files, &error))) {
        std::fprintf(stderr, "tablegen: %s\n", error.c_str());
        return 1;
    }
    for (const navi::tablegen::SectionFile &file : files) {
        if (!navi::irf::writeFileBytes(out + "/" + file.file, file.bytes, &error)) {
            std::fprintf(stderr, "tablegen: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
