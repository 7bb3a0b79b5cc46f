// The English data build, step by step (see lexbuild.h).
#include "tools/englex/lexbuild.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "speech/engine/data/sy_en_classes.h"
#include "speech/engine/data/sy_en_stress.h"
#include "speech/engine/data/sy_id_names.h"
#include "speech/engine/data/sy_layouts.h"
#include "tools/englex/breakdata.h"
#include "tools/englex/cmudict.h"
#include "tools/englex/lts_train.h"
#include "tools/englex/poscube.h"
#include "tools/irf/lexicons.h"

namespace navi::englex {
namespace {

using Clock = std::chrono::steady_clock;

// Builds the English data sections in one pass and formats the counts gathered on the way.
// buildEnglishData merges dictionary and supplement into one entry list, and the later steps work
// on that list: stress is settled first, then letter-to-sound is trained, then the tag data is
// read, and the lexicon comes after these because it compares each entry with the trained model
// and looks up its tag class. Absent dictionary or tag files switch a step to its fallback, while
// a step that fails ends the build without sections. The report is filled step by step, so after a
// failure it holds the counts up to that point.
double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// An empty path, a folder or a missing file all give false, which the build takes as "source not
// there" and not as an error. Symbolic links are followed.
bool fileExists(const std::string &path)
{
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// An entry's stress as pattern letters: "y" primary, "z" secondary, "a" none.
std::string stressLetters(const DictEntry &entry)
{
    std::string s;
    for (const DictSyllable &syl : entry.syllables)
        s += syl.stress == 1 ? 'y' : syl.stress == 2 ? 'z' : 'a';
    return s;
}

// Letters without a 'y' give SY_EN_STRESS_NO_SYLLABLE, so two patterns that both lack a primary
// compare as equal.
size_t firstPrimary(const std::string &letters)
{
    const size_t at = letters.find('y');
    return at == std::string::npos ? SY_EN_STRESS_NO_SYLLABLE : at;
}

// Dictionary order, one entry per word: the first wins.
std::vector<DictEntry> firstOfEachWord(std::vector<DictEntry> entries, size_t *dropped)
{
    std::set<std::string> seen;
    std::vector<DictEntry> out;
    out.reserve(entries.size());
    for (DictEntry &e : entries) {
        // The set keeps its own copy of the word, so the entry can be moved out below without
        // disturbing later lookups. The count is added to *dropped, which must not be null.
        if (!seen.insert(e.word).second) {
            ++*dropped;
            continue;
        }
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace

std::string sectionFileName(const syResId &id)
{
    std::string name(speechdata::idName(id));
    std::replace(name.begin(), name.end(), '-', '_');
    return name + ".bin";
}

uint8_t stressPatternOf(const DictEntry &entry, bool *nearest, bool *otherPrimary)
{
    std::vector<uint8_t> stresses;
    for (const DictSyllable &syl : entry.syllables)
        stresses.push_back(syl.stress);
    const uint8_t best = irf::nearestStressPattern(stresses);
    const std::string word = stressLetters(entry);
    const std::string chosen = syEnStress_Pattern(best);
    // The flag comes from comparing letters, not from the search: stresses 0, 1, 0 give "aya", and
    // any other chosen pattern at a distance from it sets the flag.
    if (nearest)
        *nearest = irf::stressPatternDistance(word, chosen) != 0;
    // For "aya" the primary is at index 1; a chosen "yaa" has it at 0 and sets the flag. It is
    // also set when just one of the two has a primary at all.
    if (otherPrimary)
        *otherPrimary = firstPrimary(chosen) != firstPrimary(word);
    return best;
}

std::optional<std::vector<DictEntry>> readSupplement(const std::string &path, std::string *error)
{
    CmuReadReport r;
    auto entries = readCmuFile(path, &r, error);
    if (!entries)
        return std::nullopt;
    // Joined syllables are not held against the supplement; it is refused for lines that gave no
    // entry.
    if (r.malformed || r.unknownEntries || r.noVowel) {
        if (error) {
            *error = path + ": " + std::to_string(r.malformed) + " malformed lines, " +
                     std::to_string(r.unknownEntries) + " entries with unknown phones, " +
                     std::to_string(r.noVowel) + " syllables without exactly one vowel";
        }
        return std::nullopt;
    }
    return entries;
}

std::optional<std::vector<BuiltSection>> buildEnglishData(const BuildOptions &options, BuildReport *report,
                                                          std::string *error)
{
    BuildReport local;
    BuildReport &r = report ? *report : local;
    // Returns the empty result itself, so that a failing step can set the message and leave in one
    // statement.
    auto fail = [&](const std::string &message) -> std::optional<std::vector<BuiltSection>> {
        if (error)
            *error = message;
        return std::nullopt;
    };

    // Sources.
    auto start = Clock::now();
    std::vector<DictEntry> entries;
    // A missing dictionary is passed over, but one that is there and cannot be opened ends the
    // build.
    if (fileExists(options.dictPath)) {
        CmuReadReport cr;
        auto read = readCmuFile(options.dictPath, &cr, error);
        if (!read)
            return std::nullopt;
        r.dictionaryFound = true;
        r.dictionaryLines = cr.lines;
        r.dictionaryEntries = cr.entries;
        r.unknownSymbolEntries = cr.unknownEntries;
        r.malformedLines = cr.malformed;
        r.noVowelEntries = cr.noVowel;
        r.joinedEntries = cr.joined;
        for (const auto &[symbol, count] : cr.unknownSymbols)
            r.unknownSymbols += (r.unknownSymbols.empty() ? "" : ", ") + symbol + " x" + std::to_string(count);
        // Repeats go before the limit is applied, so the limit counts distinct words. The
        // supplement is merged afterwards and is not cut by it.
        entries = firstOfEachWord(std::move(*read), &r.homographsDropped);
        if (options.limit && entries.size() > options.limit)
            entries.resize(options.limit);
    }
    if (!options.supplementPath.empty()) {
        auto supplement = readSupplement(options.supplementPath, error);
        if (!supplement)
            return std::nullopt;
        size_t dropped = 0;
        std::vector<DictEntry> ours = firstOfEachWord(std::move(*supplement), &dropped);
        // A repeat is tolerated in the dictionary but is an error here, since it would be unclear
        // which of the two entries should win.
        if (dropped)
            return fail(options.supplementPath + ": a word listed twice");
        // Positions stay valid during the merge: a replacement happens in place and new words go
        // to the end. The words appended need no place in the map, as the supplement's words are
        // distinct by now.
        std::map<std::string, size_t> at;
        for (size_t i = 0; i < entries.size(); ++i)
            at[entries[i].word] = i;
        r.supplementEntries = ours.size();
        for (DictEntry &e : ours) {
            auto it = at.find(e.word);
            if (it != at.end()) {
                // With 3 dictionary words and 2 in the supplement, one of them shared, the list
                // ends with 4 entries and supplementReplaced is 1.
                entries[it->second] = std::move(e);
                ++r.supplementReplaced;
            } else {
                entries.push_back(std::move(e));
            }
        }
    }
    // Taken before the stress step, which reports its own time in r.stress; the clock is started
    // again after it, so the letter-to-sound time leaves it out as well.
    r.readSeconds = since(start);
    if (entries.empty())
        return fail("no English words: neither the dictionary nor a supplement was read");

    // Primary and secondary stress.
    assignPrimaryStress(entries, options.stress, &r.stress);

    // Letter-to-sound.
    start = Clock::now();
    LtsReport lr;
    LtsTrainOptions lo;
    std::string ltsError;
    // Trained on the merged list with its stress settled, so the supplement's words and
    // corrections shape the trees too.
    std::optional<LtsModel> lts = trainLts(entries, lo, &lr, &ltsError);
    if (!lts)
        return fail("letter-to-sound: " + ltsError);
    r.ltsTrained = true;
    r.ltsTrainWords = lr.trainWords;
    r.ltsHeldOut = lr.heldOutWords;
    r.ltsUnaligned = lr.unaligned;
    r.ltsLetters = lr.letterAccuracy;
    r.ltsWords = lr.wordAccuracy;
    r.ltsStress = lr.stressAccuracy;
    r.ltsSeconds = since(start);

    // Tags.
    start = Clock::now();
    // Zero costs are the fallback and are what gets written unless both tag files are found; with
    // just one of them the step is skipped as a whole.
    std::vector<uint8_t> cube(SY_POS_CUBE_TAGS * SY_POS_CUBE_TAGS * SY_POS_CUBE_TAGS, 0);
    std::map<std::string, uint8_t> wordClass;
    if (fileExists(options.poslexPath) && fileExists(options.ngramPath)) {
        PosReport pr;
        std::string posError;
        auto pos = buildPosData(options.poslexPath, options.ngramPath, &pr, &posError);
        if (!pos)
            return fail("tags: " + posError);
        // The section's size is fixed by SY_POS_CUBE_TAGS, so a cube of another size is refused
        // before it can replace the flat one.
        if (pos->cube.size() != cube.size())
            return fail("tags: the cost cube has " + std::to_string(pos->cube.size()) + " bytes");
        r.posFound = true;
        cube = std::move(pos->cube);
        wordClass = std::move(pos->wordClass);
        r.posSummary = std::to_string(pr.words) + " words classed (" + std::to_string(pr.trimmed) +
                       " trimmed to a class row, " + std::to_string(pr.nounFallback) + " noun class for want of a tag, " +
                       std::to_string(pr.unmatchedTags) + " tags without an engine tag, " +
                       std::to_string(pr.malformedLines) + " malformed lines), " + std::to_string(pr.cellsSeen) +
                       " cube cells seen in the counts";
    }
    r.posSeconds = since(start);

    // The lexicon.
    start = Clock::now();
    std::vector<irf::EnLexWord> words;
    words.reserve(entries.size());
    for (const DictEntry &e : entries) {
        irf::EnLexWord w;
        w.letters = e.word;
        irf::EnPronunciation &p = w.pronunciation;
        bool nearest = false, otherPrimary = false;
        // Stress pattern and syllable count are taken from the entry in every case, also when its
        // phones are not stored.
        p.stress = stressPatternOf(e, &nearest, &otherPrimary);
        r.nearestPattern += nearest;
        r.otherPrimary += otherPrimary;
        p.syllables = static_cast<uint16_t>(e.syllables.size());
        // Length is tested first: an entry over the limit stores no phones whether or not
        // letter-to-sound agrees with it. Such a word counts in longWords and not in fromLetters,
        // so the two counts do not overlap.
        if (e.phones.size() > SY_ENLEX_MAX_PHONES) {
            p.fromLetters = true;
            ++r.longWords;
        } else if (lts->phonesOf(e.word) == e.phones) {
            p.fromLetters = true;
            ++r.fromLetters;
        } else {
            p.phones = e.phones;
        }
        // A word that the tag data lacks gets the noun class and is not counted as classified;
        // without tag files the map is empty and that holds for the whole lexicon.
        auto c = wordClass.find(e.word);
        if (c != wordClass.end()) {
            p.wordClass = c->second;
            ++r.classified;
        } else {
            p.wordClass = SY_EN_CLASS_NN;
        }
        words.push_back(std::move(w));
    }
    r.words = words.size();
    std::string lexError;
    auto lexicon = irf::writeEnglishLexicon(words, {}, irf::EnLexOptions{}, &lexError);
    if (!lexicon)
        return fail("lexicon: " + lexError);
    r.lexiconSeconds = since(start);

    std::vector<BuiltSection> sections;
    // The file name is derived from the identifier here, so the two cannot drift apart. Sections
    // keep the order of these calls, and formatReport lists them in it.
    auto add = [&](const syResId &id, std::vector<uint8_t> bytes) {
        sections.push_back(BuiltSection{id, sectionFileName(id), std::move(bytes)});
    };
    add(syId_EnLexiconIndex, std::move(lexicon->index));
    add(syId_EnLexiconEntries, std::move(lexicon->entries));
    for (LtsSection &s : lts->sections())
        add(s.id, std::move(s.bytes));
    add(syId_PosCube, std::move(cube));
    // With just one of the two paths set the four prosody sections are left out without a message.
    // When both are set, a failure here discards the sections already gathered.
    if (!options.breaksPath.empty() && !options.labelsPath.empty()) {
        std::string prosodyError;
        auto prosody = buildProsodySections(options.breaksPath, options.labelsPath, &prosodyError);
        if (!prosody)
            return fail("prosody: " + prosodyError);
        add(syId_EnPhraseBreak, std::move(prosody->breakSection));
        add(syId_EnBreakTree, std::move(prosody->breakTree));
        add(syId_EnSyllableLabels, std::move(prosody->syllableLabels));
        add(syId_EnPhraseLabels, std::move(prosody->phraseLabels));
    }
    return sections;
}

std::string formatReport(const BuildReport &r, const std::vector<BuiltSection> &sections)
{
    std::ostringstream o;
    // Takes a share from 0 to 1: 0.934 is printed as "93.4 %".
    auto pct = [](double v) {
        char b[32];
        std::snprintf(b, sizeof b, "%.1f %%", v * 100.0);
        return std::string(b);
    };
    auto secs = [](double v) {
        char b[32];
        std::snprintf(b, sizeof b, "%.1f s", v);
        return std::string(b);
    };
    if (r.dictionaryFound) {
        o << "dictionary: " << r.dictionaryLines << " lines, " << r.dictionaryEntries << " entries, "
          << r.homographsDropped << " homographs after the first dropped, " << r.malformedLines << " malformed, "
          << r.unknownSymbolEntries << " with unknown phones" << (r.unknownSymbols.empty() ? "" : " (")
          << r.unknownSymbols << (r.unknownSymbols.empty() ? "" : ")") << ", " << r.noVowelEntries
          << " without a vowel or with a syllable of two, " << r.joinedEntries
          << " with a consonant-only syllable joined to its neighbour\n";
    } else {
        o << "dictionary: missing (lexicon and letter-to-sound from the supplement alone)\n";
    }
    o << "supplement: " << r.supplementEntries << " entries, " << r.supplementReplaced << " replacing the dictionary's\n";
    o << "stress: " << r.stress.candidates << " entries with two or more stressed syllables, " << r.stress.byEspeak
      << " primary from espeak-ng, " << r.stress.keptFirst << " first kept (" << r.stress.noEspeak
      << " no espeak-ng line, " << r.stress.vowelsDiffer << " vowel counts differ, " << r.stress.disagrees
      << " primary on an unstressed syllable)" << (r.stress.espeakRan ? "" : " [espeak-ng not run]") << ", "
      << secs(r.stress.seconds) << "\n";
    // The 16 in this text is written out, while the build tests SY_ENLEX_MAX_PHONES; change them
    // together.
    o << "lexicon: " << r.words << " entries, " << r.fromLetters
      << " without stored phones (letter-to-sound gives them), " << r.longWords
      << " of more than 16 phones (letter-to-sound), " << r.nearestPattern << " with the nearest stress pattern ("
      << r.otherPrimary << " of them with another primary), " << r.classified << " with a tag class, "
      << secs(r.lexiconSeconds) << "\n";
    o << "letter-to-sound: " << r.ltsTrainWords << " words trained, " << r.ltsHeldOut << " held out, "
      << r.ltsUnaligned << " unaligned; held out: letters " << pct(r.ltsLetters) << ", words " << pct(r.ltsWords)
      << ", primary stress " << pct(r.ltsStress) << ", " << secs(r.ltsSeconds) << "\n";
    if (r.posFound)
        o << "tags: " << r.posSummary << ", " << secs(r.posSeconds) << "\n";
    else
        o << "tags: tag files missing (flat cube, every word the noun class)\n";
    size_t total = 0, lts = 0, trees = 0;
    for (const BuiltSection &s : sections) {
        total += s.bytes.size();
        const std::string_view name = speechdata::idName(s.id);
        // The prefix is 7 characters long, and substr simply returns less for a shorter name. The
        // letter-to-sound trees are summed into one line instead of being listed, but their bytes
        // have already gone into the total.
        if (name.substr(0, 7) == "en-lts-") {
            lts += s.bytes.size();
            ++trees;
            continue;
        }
        o << "section " << name << ": " << s.bytes.size() << " bytes\n";
    }
    o << "section en-lts-* (" << trees << " trees): " << lts << " bytes\n";
    o << "sections: " << total << " bytes\n";
    return o.str();
}

}  // namespace navi::englex
