/*
 * Builds English training texts for a voice by combining small phrase tables, so that a few
 * actions, distances, road names and places give many different prompts. buildEnglishCorpus first
 * reduces the check prompts to a comparable form, then walks the word sentences and the generated
 * prompts, drops those that compare equal to a check prompt, and puts the lead before the rest.
 * The result depends on the tables, the options and the check file alone, so equal input gives
 * equal texts in equal order.
 */
#include "tools/voicebuild/corpus_en.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "tools/voicebuild/corpus.h"

namespace navi::voicebuild {

namespace {

// The sound configuration's English phrase shapes (data/sound/soundcfg.txt):
// "In \D, \A", "\A now", ", then in \D \A", "In \D, you reach \A",
// "In \D, pass the \A", "In \D, \A ahead", "\A ahead".
const char *const kActions[] = {
    "turn left",      "turn right",        "keep left",        "keep right",      "slight left",
    "slight right",   "make an U-turn",    "exit",             "enter the roundabout",
    "leave the roundabout", "take the ramp", "go straight on", "enter the tunnel", "bear left",
    "join the motorway", "take the second exit",
};
// The tables are walked with index offsets modulo their sizes, so adding, removing or moving an
// entry changes which phrases meet in many of the generated prompts.
const char *const kDistances[] = {
    "50 metres", "80 metres", "150 metres", "250 metres", "350 metres", "600 metres", "750 metres",
    "1 kilometre", "1.5 kilometres", "3 kilometres", "900 metres", "120 metres",
};
// Road names of the sample city (its letters folded as the intake folds
// them), spoken by the English front end's letter-to-sound rules.
const char *const kRoads[] = {
    "Vasagatan",     "Andra Langgatan", "Amiralitetsgatan", "Almquistgatan", "Agronomgatan",
    "Allmanna vagen", "Ankargatan",     "Alfhemsgatan",     "Amerikagatan",  "Albotorget",
    "Anekdotgatan",  "Alevagen",
};
const char *const kPlaces[] = {
    "your destination", "the way point", "the toll station", "the service area", "the petrol station",
    "the car park",
};
const char *const kFixed[] = {
    "You have reached your destination",
    "Arrive at the way point",
    "The route has been recalculated",
    "Please follow the road",
    "Prepare to change lanes at the next junction",
    "There is a speed camera ahead, please slow down",
    "Estimated time of arrival is twenty past four",
    "The whole journey takes about one hour and ten minutes",
    "Turn at the second junction",
    "Make an U-turn on the right when possible",
    "Demo navigation started",
    "Follow the road for 12 kilometres",
    "Follow the road for 4.5 kilometres",
};

// Sentences for the units prompts seldom reach: the voiced fricatives zh and
// dh, th, the diphthongs oy and aw, the vowels of foot, goose, nurse, palm
// and thought, ng, y and the affricates.
const char *const kWords[] = {
    "Measure the usual distance with pleasure",
    "Avoid the noisy point near the boys",
    "Look for a good place to park the car",
    "Go north through the third gate, then south",
    "The church is beyond the bridge on the other path",
    "Join the huge junction and change to the third lane",
    "You should put your foot on the brake",
    "A new route through the town is now found",
    "The long wrong road is going nowhere",
    "Thank you, the vision of the garage is clear",
    "Father thought the warm water was calm",
    "Which ship shows the fresh fish shop",
    "Yellow cars yield to the young driver",
    "Her first turn was the worst on the curve",
    "Book a cook who could choose the food",
    "Check the gauge and the badge at the edge",
};

}  // namespace

// Yields 101 texts: four for each of the 16 actions, four for each of the 6 places, and the 13
// fixed sentences.
std::vector<std::string> englishPromptTexts()
{
    std::vector<std::string> out;
    const size_t na = std::size(kActions), nd = std::size(kDistances), nr = std::size(kRoads);
    for (size_t i = 0; i < na; ++i) {
        const std::string a = kActions[i];
        std::string capital = a;
        // Works for a first character in a..z, so an action must start with a lower-case ASCII
        // letter: "turn left" becomes "Turn left".
        capital[0] = static_cast<char>(capital[0] - 'a' + 'A');
        out.push_back("In " + std::string(kDistances[i % nd]) + ", " + a + " onto " + kRoads[i % nr]);
        out.push_back(capital + " now");
        // The offsets pair each action with another one further on: for i = 0 this gives "Turn
        // left now, then in 600 metres keep right".
        out.push_back(capital + " now, then in " + kDistances[(i + 5) % nd] + " " + kActions[(i + 3) % na]);
        // Offsets 7 and 2 differ modulo the twelve distances, so the two distances of one prompt
        // are not the same: i = 0 has "1 kilometre" first and "150 metres" second.
        out.push_back("In " + std::string(kDistances[(i + 7) % nd]) + ", " + a + ", then in " +
                      kDistances[(i + 2) % nd] + " " + kActions[(i + 9) % na] + " onto " + kRoads[(i + 4) % nr]);
    }
    for (size_t i = 0; i < std::size(kPlaces); ++i) {
        const std::string p = kPlaces[i];
        out.push_back("In " + std::string(kDistances[(i + 4) % nd]) + ", you reach " + p);
        out.push_back("In " + std::string(kDistances[(i + 1) % nd]) + ", pass " + p);
        out.push_back("In " + std::string(kDistances[(i + 6) % nd]) + ", " + p + " ahead");
        out.push_back(p + " ahead on " + kRoads[(i + 8) % nr]);
    }
    for (const char *f : kFixed)
        out.emplace_back(f);
    return out;
}

std::vector<std::string> englishWordTexts() { return {std::begin(kWords), std::end(kWords)}; }

std::string comparableText(const std::string &text)
{
    // rfind with position 0 matches the lead at the very start alone; a lead further inside the
    // text stays.
    std::string t = text.rfind(kPromptLead, 0) == 0 ? text.substr(std::string(kPromptLead).size()) : text;
    // Strips a run of closing marks and spaces in whatever order they come; a comma or a leading
    // space stays and makes texts differ.
    while (!t.empty() && (t.back() == '.' || t.back() == '!' || t.back() == '?' || t.back() == ' '))
        t.pop_back();
    // Folds ASCII letters alone, leaving the bytes of other UTF-8 characters as they are.
    for (char &c : t)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return t;
}

bool buildEnglishCorpus(const EnglishCorpusOptions &options, std::vector<std::string> *texts, std::string *error)
{
    std::set<std::string> checks;
    if (!options.checkFile.empty() && std::filesystem::exists(options.checkFile)) {
        std::vector<std::string> lines;
        // Returns before texts is cleared, so the caller's list is unchanged when the check file
        // cannot be read.
        if (!readPromptFile(options.checkFile, &lines, error))
            return false;
        for (const std::string &line : lines)
            checks.insert(comparableText(line));
    }
    texts->clear();
    const size_t limit = options.maxTexts == 0 ? SIZE_MAX : options.maxTexts;
    // The word sentences come first, so a limit cuts prompts before them: with no check file,
    // maxTexts = 20 gives the 16 word sentences and 4 prompts. A text left out for the checks does
    // not use up the limit, since the size counts just what was added.
    for (const std::vector<std::string> &kind : {englishWordTexts(), englishPromptTexts()})
        for (const std::string &t : kind)
            if (texts->size() < limit && checks.count(comparableText(t)) == 0)
                texts->push_back(std::string(kPromptLead) + t);
    return true;
}

}  // namespace navi::voicebuild
