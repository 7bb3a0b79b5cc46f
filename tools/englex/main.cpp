// englex: the English data builder's command.
//
//   englex build --out DIR [--dict F] [--poslex F] [--ngram F] [--supplement F]
//                [--breaks F --labels F]
//                [--limit N] [--supplement-only] [--no-espeak] [--processes N]
//                [--break-prose DIR]
//       writes the English sections (lexicon index and entries, letter-to-sound
//       trees, tag cost cube; with --breaks and --labels the phrase-break
//       section, its tree and the two labelling trees) into DIR, one file each named after its section
//       (en_lexicon_index.bin, en_lts_a.bin, pos_cube.bin, ...), and prints the
//       build's counts and figures. --supplement-only reads none of the
//       Debian files (as if they were missing). With --break-prose (and
//       --breaks) a break tree is trained from the prose files of DIR, commas
//       as break labels, and replaces the authored one when it places the
//       held-out commas better; both figures are printed.
//   englex stats [--dict F] [--supplement F] [--no-espeak]
//       reads the sources and prints their counts (stress split included)
//       without training or writing anything.
//   englex line WORD... [--dict F] [--supplement F]
//       prints the words' entries as the build sees them (after the stress
//       split), in the dictionary's syntax.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/englex/breaktrain/breakeval.h"
#include "tools/englex/cmudict.h"
#include "tools/englex/lexbuild.h"
#include "tools/englex/stress.h"

namespace {

using namespace navi::englex;

int usage()
{
    std::cerr << "usage: englex build --out DIR [--dict F] [--poslex F] [--ngram F] [--supplement F] [--limit N]\n"
                 "                    [--breaks F --labels F] [--supplement-only] [--no-espeak] [--processes N]\n"
                 "                    [--break-prose DIR]\n"
                 "       englex stats [--dict F] [--supplement F] [--no-espeak]\n"
                 "       englex line WORD... [--dict F] [--supplement F] [--no-espeak]\n";
    return 2;
}

bool writeFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

bool makeFolder(const std::string &path)
{
    std::string at;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            if (!at.empty() && mkdir(at.c_str(), 0755) != 0 && errno != EEXIST)
                return false;
        }
        if (i < path.size())
            at += path[i];
    }
    return true;
}

// Reads the sources as the build does, through the stress split.
std::optional<std::vector<DictEntry>> readSources(const BuildOptions &o, std::ostream &report)
{
    std::vector<DictEntry> entries;
    std::string error;
    CmuReadReport cr;
    auto dict = readCmuFile(o.dictPath, &cr, &error);
    if (dict) {
        report << "dictionary: " << cr.lines << " lines, " << cr.entries << " entries, " << cr.malformed
               << " malformed, " << cr.unknownEntries << " with unknown phones, " << cr.noVowel
               << " without a vowel or with a syllable of two, " << cr.joined
               << " with a consonant-only syllable joined\n";
        entries = std::move(*dict);
    } else {
        report << "dictionary: " << error << "\n";
    }
    if (!o.supplementPath.empty()) {
        auto extra = readSupplement(o.supplementPath, &error);
        if (!extra) {
            std::cerr << "englex: " << error << "\n";
            return std::nullopt;
        }
        report << "supplement: " << extra->size() << " entries\n";
        // The supplement's entries go first, so that they win over the
        // dictionary's where both have a word.
        extra->insert(extra->end(), entries.begin(), entries.end());
        entries = std::move(*extra);
    }
    StressReport sr;
    assignPrimaryStress(entries, o.stress, &sr);
    report << "stress: " << sr.candidates << " entries with two or more stressed syllables, " << sr.byEspeak
           << " primary from espeak-ng, " << sr.keptFirst << " first kept (" << sr.noEspeak << " no line, "
           << sr.vowelsDiffer << " vowel counts differ, " << sr.disagrees << " primary on an unstressed syllable)\n";
    return entries;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    BuildOptions options;
    std::string out;
    std::vector<std::string> words;
    std::string breakProse;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string &into) {
            if (i + 1 >= argc)
                return false;
            into = argv[++i];
            return true;
        };
        std::string number;
        if (a == "--out") {
            if (!value(out))
                return usage();
        } else if (a == "--dict") {
            if (!value(options.dictPath))
                return usage();
        } else if (a == "--poslex") {
            if (!value(options.poslexPath))
                return usage();
        } else if (a == "--ngram") {
            if (!value(options.ngramPath))
                return usage();
        } else if (a == "--supplement") {
            if (!value(options.supplementPath))
                return usage();
        } else if (a == "--breaks") {
            if (!value(options.breaksPath))
                return usage();
        } else if (a == "--labels") {
            if (!value(options.labelsPath))
                return usage();
        } else if (a == "--break-prose") {
            if (!value(breakProse))
                return usage();
        } else if (a == "--limit") {
            if (!value(number))
                return usage();
            options.limit = std::strtoul(number.c_str(), nullptr, 10);
        } else if (a == "--processes") {
            if (!value(number))
                return usage();
            options.stress.processes = static_cast<unsigned>(std::strtoul(number.c_str(), nullptr, 10));
        } else if (a == "--supplement-only") {
            options.dictPath.clear();
            options.poslexPath.clear();
            options.ngramPath.clear();
        } else if (a == "--no-espeak") {
            options.stress.espeakCommand.clear();
        } else if (command == "line" && !a.empty() && a[0] != '-') {
            words.push_back(a);
        } else {
            return usage();
        }
    }

    if (command == "build") {
        if (out.empty())
            return usage();
        BuildReport report;
        std::string error;
        auto sections = buildEnglishData(options, &report, &error);
        if (!sections) {
            std::cerr << "englex: " << error << "\n";
            return 1;
        }
        std::string breakReport;
        if (!breakProse.empty() && !options.breaksPath.empty() &&
            !applyTrainedBreakTree(*sections, breakProse, options.breaksPath, &breakReport, &error)) {
            std::cerr << "englex: " << error << "\n";
            return 1;
        }
        if (!makeFolder(out)) {
            std::cerr << "englex: cannot create " << out << "\n";
            return 1;
        }
        for (const BuiltSection &s : *sections)
            if (!writeFile(out + "/" + s.fileName, s.bytes)) {
                std::cerr << "englex: cannot write " << out << "/" << s.fileName << "\n";
                return 1;
            }
        std::cout << formatReport(report, *sections) << breakReport;
        return 0;
    }
    if (command == "stats") {
        return readSources(options, std::cout) ? 0 : 1;
    }
    if (command == "line") {
        if (words.empty())
            return usage();
        std::ostringstream ignored;
        auto entries = readSources(options, ignored);
        if (!entries)
            return 1;
        const std::set<std::string> wanted(words.begin(), words.end());
        std::set<std::string> shown;
        for (const DictEntry &e : *entries)
            if (wanted.count(e.word) && shown.insert(e.word).second)
                std::cout << formatCmuLine(e) << "\n";
        return 0;
    }
    return usage();
}
