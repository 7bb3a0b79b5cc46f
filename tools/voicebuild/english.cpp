/*
 * Ties the engine's English units to espeak-ng phoneme names in both directions. The table parsed
 * from text is the shared ground: englishAlignerText uses its mnemonics to write the phoneme input
 * for a sentence, and mapEnglishUnits uses the same mnemonics, with the alternative and linking
 * names, to recognise the events that come back. The mapping walks events and units side by side,
 * turns event times into spans that meet end to end, and rejects the sentence when the two
 * sequences disagree. analyseEnglish plugs that mapping into the common analysis path.
 */
#include "tools/voicebuild/english.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "speech/engine/data/sy_units.h"

namespace navi::voicebuild {

namespace {

// Stress codes of the English utterance (sy_en_utt.h).
constexpr uint8_t kStressOneSyllable = 1;
constexpr uint8_t kStressSecondary = 9;
constexpr uint8_t kStressPrimary = 10;

// Returns false so that a caller can store the message and leave in one return statement.
bool fail(std::string *error, const std::string &message)
{
    if (error != nullptr)
        *error = message;
    return false;
}

bool isPauseEvent(const std::string &name) { return !name.empty() && name[0] == '_'; }

}  // namespace

// A row not yet filled has unit 0 and is passed over. The pointer leads into this table and is
// good for as long as the table stays in place.
const EnglishPhone *EnglishPhones::byPhone(uint32_t phone) const
{
    for (const EnglishPhone &row : rows)
        if (row.unit != 0 && row.phone == phone)
            return &row;
    return nullptr;
}

// Linking names do not count here: mapEnglishUnits tests those against the unit before, not
// against the unit due next. A unit without a mnemonic accepts no name.
bool EnglishPhones::accepts(uint32_t unit, const std::string &name) const
{
    const EnglishPhone *row = byUnit(unit);
    if (row == nullptr || row->mnemonic.empty())
        return false;
    return name == row->mnemonic || std::find(row->others.begin(), row->others.end(), name) != row->others.end();
}

// Fills a local table and moves it to out at the very end, so a failed parse leaves out as it was.
bool parseEnglishPhones(const std::string &text, EnglishPhones *out, std::string *error)
{
    EnglishPhones table;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::string where = "line " + std::to_string(number) + ": ";
        // A field starting with '#' starts a comment ("t#", the flap, is a
        // name).
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w && w[0] != '#';)
            f.push_back(w);
        if (f.empty())
            continue;
        if (f.size() < 3)
            return fail(error, where + "unit, phone code and mnemonic expected");
        int unit = 0, phone = 0;
        // stoi stops quietly at the first character that is no digit, so "81x" would pass as 81;
        // comparing used with the field's length turns that into the same exception path as a
        // field with no number or one too large.
        try {
            size_t used = 0;
            unit = std::stoi(f[0], &used);
            if (used != f[0].size())
                throw std::invalid_argument(f[0]);
            phone = std::stoi(f[1], &used);
            if (used != f[1].size())
                throw std::invalid_argument(f[1]);
        } catch (const std::exception &) {
            return fail(error, where + "unit and phone code must be numbers");
        }
        // The range is checked before the unit becomes an index into rows and is narrowed to a
        // byte.
        if (unit < kFirstEnglishUnit || unit > kLastEnglishUnit)
            return fail(error, where + "unit " + f[0] + " is not an English unit (81..127)");
        if (phone < 1 || phone >= static_cast<int>(SY_EN_PHONE_CODES) ||
            syUnit_FromEnPhone(static_cast<uint32_t>(phone)) != static_cast<uint32_t>(unit))
            return fail(error, where + "phone " + f[1] + " is not the phone of unit " + f[0]);
        EnglishPhone &row = table.rows[static_cast<size_t>(unit - kFirstEnglishUnit)];
        // A unit of 0 marks an empty row, which serves both this check and the search for missing
        // units at the end.
        if (row.unit != 0)
            return fail(error, where + "unit " + f[0] + " given twice");
        row.unit = static_cast<uint8_t>(unit);
        row.phone = static_cast<uint8_t>(phone);
        if (f[2] != "-") {
            row.mnemonic = f[2];
            for (size_t k = 3; k < f.size(); ++k) {
                // "+r" is stored as the linking name "r"; a lone "+" counts as an ordinary other
                // name.
                if (f[k][0] == '+' && f[k].size() > 1)
                    row.linking.push_back(f[k].substr(1));
                else
                    row.others.push_back(f[k]);
            }
        } else if (f.size() > 3) {
            return fail(error, where + "a unit never written has no other names");
        }
        // Comparing addresses skips the two number fields. Brackets are refused because they would
        // close the "[[...]]" input early, and a leading "_" because the mapping would take such a
        // name for a pause.
        for (const std::string &name : f)
            if (&name != &f[0] && &name != &f[1] && (name.find('[') != std::string::npos ||
                                                       name.find(']') != std::string::npos || isPauseEvent(name)))
                return fail(error, where + "\"" + name + "\" cannot be a phoneme");
    }
    // The row's place gives the missing unit's number: the row at index 3 belongs to unit 84.
    for (const EnglishPhone &row : table.rows)
        if (row.unit == 0)
            return fail(error, "unit " + std::to_string(&row - table.rows.data() + kFirstEnglishUnit) + " is missing");
    *out = std::move(table);
    return true;
}

bool readEnglishPhones(const std::string &path, EnglishPhones *out, std::string *error)
{
    std::ifstream in(path);
    if (!in)
        return fail(error, path + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    if (!parseEnglishPhones(text.str(), out, error)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

std::string englishAlignerText(const CapturedSentence &sentence, const EnglishPhones &phones)
{
    std::string words;
    // word holds the word of the unit written last, marked the syllable that already has its
    // stress mark; -1 stands for none.
    int word = -1, marked = -1;
    bool pause = false;
    for (size_t i = 0; i < sentence.units.size(); ++i) {
        const CapturedUnit &u = sentence.units[i];
        // A pause just raises a flag, and the break is written when the next sounding unit
        // arrives. So pauses at the start or end of a sentence leave no empty bracket pair behind.
        if (u.code == kPauseUnit) {
            pause = true;
            continue;
        }
        const EnglishPhone *row = phones.byUnit(u.code);
        // One unit that cannot be written voids the whole text, because a gap would put later
        // events against the wrong units.
        if (row == nullptr || row->mnemonic.empty())
            return {};
        const CapturedSyllable *syl = u.syllable >= 0 && static_cast<size_t>(u.syllable) < sentence.syllables.size()
                                          ? &sentence.syllables[static_cast<size_t>(u.syllable)]
                                          : nullptr;
        // A new word (or a unit outside every word) starts after a space,
        // or after a clause break when a pause of ours came in between.
        const int w = syl != nullptr ? syl->word : -1;
        if (!words.empty() && (w != word || w < 0 || pause))
            words += pause ? "]], [[" : " ";
        pause = false;
        word = w;
        // The mark before the syllable's (first) vowel.
        if (syl != nullptr && syUnit_IsVowel(u.code) != 0 && u.syllable != marked &&
            (syl->stress == kStressPrimary || syl->stress == kStressSecondary ||
             (syl->stress == kStressOneSyllable && syl->label != 0))) {
            // Remembering the syllable keeps a second vowel unit of the same syllable from getting
            // another mark.
            words += syl->stress == kStressSecondary ? "," : "'";
            marked = u.syllable;
        }
        words += row->mnemonic;
    }
    return words.empty() ? std::string() : "[[" + words + "]]";
}

bool mapEnglishUnits(const AlignTimes &times, const std::vector<uint8_t> &units, const EnglishPhones &phones,
                     std::vector<UnitSpan> *spans, std::string *error)
{
    // Rounded to the nearest millisecond: 33075 samples at a rate of 22050 give 1500 ms.
    const int audioMs = times.rate > 0
                            ? static_cast<int>((static_cast<double>(times.samples) * 1000.0) / times.rate + 0.5)
                            : 0;
    // Holds a start alone; the end is taken later from the start of the sound that follows.
    struct Sound {
        int ms;
        uint8_t unit;
        int index;  // our unit's index, -1 for a pause
    };
    std::vector<Sound> sounds;
    size_t next = 0;
    auto skipPauses = [&]() {
        while (next < units.size() && units[next] == kPauseUnit)
            ++next;
    };
    for (const AlignEvent &ev : times.events) {
        if (ev.kind != AlignEvent::Phoneme)
            continue;
        // A pause event does not advance next, and our own pauses are skipped on their side, so
        // the two sides may have pauses in different places and still match.
        if (isPauseEvent(ev.name)) {
            sounds.push_back({ev.ms, kPauseUnit, -1});
            continue;
        }
        skipPauses();
        // An event the unit before may insert joins it (its span runs on to
        // the next event).
        const Sound *before = sounds.empty() ? nullptr : &sounds.back();
        // Tested before the linking names, so an event that fits the next unit is given to that
        // unit even when the unit before could absorb it.
        const bool expected = next < units.size() && phones.accepts(units[next], ev.name);
        // The index of a pause is -1, so a linking event right after a pause does not join the
        // unit in front of the pause.
        if (before != nullptr && before->index >= 0 && !expected) {
            const EnglishPhone *row = phones.byUnit(before->unit);
            if (row != nullptr && std::find(row->linking.begin(), row->linking.end(), ev.name) != row->linking.end())
                continue;
        }
        if (next >= units.size())
            return fail(error, "phoneme " + ev.name + " after the last unit");
        if (!phones.accepts(units[next], ev.name)) {
            const EnglishPhone *row = phones.byUnit(units[next]);
            return fail(error, "unit " + std::to_string(next) + " (" + std::to_string(units[next]) + ", " +
                                   (row != nullptr ? row->mnemonic : std::string("?")) + ") spoken as " + ev.name);
        }
        sounds.push_back({ev.ms, units[next], static_cast<int>(next)});
        ++next;
    }
    skipPauses();
    if (next != units.size())
        return fail(error, "units from " + std::to_string(next) + " on were not spoken");
    std::vector<UnitSpan> out;
    // Time before the first event becomes a pause, which makes the spans start at 0.
    if (!sounds.empty() && sounds.front().ms > 0)
        out.push_back({kPauseUnit, -1, 0, sounds.front().ms});
    for (size_t i = 0; i < sounds.size(); ++i) {
        const Sound &s = sounds[i];
        // The last sound runs to the end of the audio; max keeps its end from falling before its
        // start when the audio is shorter than the event time.
        const int end = i + 1 < sounds.size() ? sounds[i + 1].ms : std::max(audioMs, s.ms);
        if (s.index < 0 && !out.empty() && out.back().unit == kPauseUnit)
            out.back().endMs = end;  // pauses in a row join
        else
            out.push_back({s.unit, s.index, s.ms, end});
    }
    // A unit of ours lasting no time takes the second half of the unit's
    // before it.
    for (size_t i = 1; i < out.size(); ++i) {
        UnitSpan &a = out[i - 1], &b = out[i];
        // With a at 100..180 ms and b at 180..180, mid is 140 and the spans become 100..140 and
        // 140..180. Below 2 ms one half would be empty, so nothing is shared. Going left to right,
        // a second empty unit in a row halves the share the first one just got.
        if (b.syllable >= 0 && b.endMs <= b.startMs && a.syllable >= 0 && a.endMs - a.startMs >= 2) {
            const int mid = a.startMs + (a.endMs - a.startMs) / 2;
            b.startMs = mid;
            b.endMs = a.endMs;
            a.endMs = mid;
        }
    }
    // Must follow the sharing step, which still needs the empty spans in order to repair them.
    out.erase(std::remove_if(out.begin(), out.end(), [](const UnitSpan &u) { return u.endMs <= u.startMs; }),
              out.end());
    // A unit that still has no span fails the sentence: the matching needs
    // every unit of ours.
    for (size_t i = 0; i < units.size(); ++i) {
        if (units[i] == kPauseUnit)
            continue;
        const bool spoken = std::any_of(out.begin(), out.end(), [&](const UnitSpan &u) {
            return u.syllable == static_cast<int>(i);
        });
        if (!spoken)
            return fail(error, "unit " + std::to_string(i) + " (" + std::to_string(units[i]) + ") lasts no time");
    }
    *spans = std::move(out);
    return true;
}

bool analyseEnglish(const std::string &wavPath, const std::string &timesPath, const std::vector<uint8_t> &units,
                    const EnglishPhones &phones, const AnalysisOptions &options, Utterance *out, std::string *error)
{
    return analyseUtterance(
        wavPath, timesPath,
        [&](const AlignTimes &times, std::vector<UnitSpan> *spans, std::string *e) {
            return mapEnglishUnits(times, units, phones, spans, e);
        },
        options, out, error);
}

}  // namespace navi::voicebuild
