// The Chinese syllable tables' rows (gen_cn_syllables.h).
#include "tools/tablegen/gen_cn_syllables.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "speech/engine/data/sy_syllables.h"

namespace navi::tablegen {

namespace {

// Derives rows of form, initial code and final code for Mandarin and Cantonese syllables and
// renders them as macro lines. Mandarin forms come from the compiled-in inventory, get their codes
// by spelling rules, and then serve as the bases from which the r-forms are built. Cantonese forms
// come from a list file and are split by longest initial. Both paths check their row counts and
// sort by bytes before cnSyllableSource joins the text. A failed step returns false, and the row
// and source outputs are assigned only once everything has succeeded.
constexpr size_t kMandarinRows = 696;
// The r-forms fill the gap between the two Mandarin counts: 696 - 421 = 275.
constexpr size_t kInventoryRows = 421;
constexpr size_t kCantoneseRows = 694;
// A form may hold at most 7 bytes; "zhuangr" just fits.
constexpr size_t kFormBytes = 8;  // form and terminator
const char kECircumflex[] = "\xA8\xBA";

// Initial codes 1..21, longest spellings first where one is a prefix.
const std::vector<std::pair<std::string, uint8_t>> &mandarinInitials()
{
    // mandarinPhones takes the first prefix that matches, so order matters: were "s" tried before
    // "sh", "shi" would leave "hi", which is no final.
    static const std::vector<std::pair<std::string, uint8_t>> list = {
        {"zh", 4}, {"ch", 5}, {"sh", 6}, {"z", 1},  {"c", 2},  {"s", 3},  {"j", 7},
        {"q", 8},  {"x", 9},  {"r", 10}, {"b", 11}, {"p", 12}, {"f", 13}, {"d", 14},
        {"t", 15}, {"g", 16}, {"k", 17}, {"h", 18}, {"m", 19}, {"n", 20}, {"l", 21}};
    return list;
}

// Final codes by their phonemic spelling (-i, ê and the nasals apart).
const std::map<std::string, uint8_t> &mandarinFinals()
{
    // Contracted spellings such as "iu" or "un" are absent, so callers expand them first. Codes
    // 55, 57 and 60 to 63 are assigned directly in mandarinPhones.
    static const std::map<std::string, uint8_t> map = {
        {"a", 22},    {"e", 23},    {"uo", 24},   {"er", 25},   {"i", 26},    {"u", 27},    {"v", 28},
        {"ai", 29},   {"ei", 30},   {"uei", 31},  {"o", 32},    {"ao", 33},   {"iou", 34},  {"ou", 35},
        {"ie", 36},   {"an", 37},   {"en", 38},   {"ang", 39},  {"eng", 40},  {"ong", 41},  {"iao", 42},
        {"ian", 43},  {"in", 44},   {"iang", 45}, {"ing", 46},  {"iong", 47}, {"uai", 48},  {"uan", 49},
        {"uen", 50},  {"uang", 51}, {"ueng", 52}, {"van", 53},  {"vn", 54},   {"ia", 56},   {"ua", 58},
        {"ve", 59},   {"io", 64}};
    return map;
}

// Zero-initial spellings with y and w and their finals.
const std::map<std::string, std::string> &yw()
{
    // Whole forms are mapped because stripping the y or w would give the wrong final: "yan" is
    // "ian" (43), not "an" (37). Each value must be a key of mandarinFinals, since it is looked up
    // with at().
    static const std::map<std::string, std::string> map = {
        {"ya", "ia"},   {"yan", "ian"},  {"yang", "iang"}, {"yao", "iao"},  {"ye", "ie"},    {"yi", "i"},
        {"yin", "in"},  {"ying", "ing"}, {"yo", "io"},     {"yong", "iong"}, {"you", "iou"}, {"yu", "v"},
        {"yue", "ve"},  {"yuan", "van"}, {"yun", "vn"},    {"wa", "ua"},    {"wai", "uai"},  {"wan", "uan"},
        {"wang", "uang"}, {"wei", "uei"}, {"wen", "uen"},  {"weng", "ueng"}, {"wong", "ueng"}, {"wo", "uo"},
        {"wu", "u"}};
    return map;
}

// The tokens of a list file: whitespace-separated words, '#' to the end of a
// line a comment. False when the file cannot be read.
bool tokens(const std::string &path, std::vector<std::string> *out, std::string *error)
{
    std::ifstream in(path);
    if (!in) {
        *error = path + ": cannot read";
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string word;
        while (words >> word)
            out->push_back(word);
    }
    // A file with nothing but comments also succeeds and adds no words; the callers' row counts
    // decide whether that is acceptable.
    return true;
}

bool byBytes(const CnRow &a, const CnRow &b)
{
    return a.form < b.form;  // std::string compares as unsigned char
}

void appendRow(std::string *source, const char *macro, const CnRow &row)
{
    std::string literal;
    // The unsigned type keeps bytes above 7F from turning negative, which would print as more than
    // three octal digits.
    for (unsigned char c : row.form) {
        if (c >= 'a' && c <= 'z') {
            literal += static_cast<char>(c);
        } else {
            // Three digits are the most a C octal escape takes, so a following character cannot be
            // absorbed into it. The bytes A8 BA become \250\272.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\%03o", c);
            literal += escape;
        }
    }
    // A form of 7 bytes, all escaped, takes 28 characters, so the line fits with room to spare; a
    // longer one would be cut off by snprintf without an error.
    char line[96];
    std::snprintf(line, sizeof line, "%s(\"%s\", %u, %u)\n", macro, literal.c_str(), row.initial, row.final_);
    *source += line;
}

}  // namespace

// Tries whole-form exceptions first, then the y and w spellings, then an initial followed by a
// final. The outputs are written only when the result is true.
bool mandarinPhones(const std::string &form, uint8_t *initial, uint8_t *final_)
{
    struct Fixed {
        const char *form;
        uint8_t initial, final_;
    };
    // These would fail the general rules below: "hm" would split into "h" and "m", which is no
    // final, and final 25 is refused after the lookup.
    static const Fixed fixed[] = {{kECircumflex, 0, 60}, {"er", 0, 25},  {"fm", 0, 61}, {"fn", 0, 62},
                                  {"fng", 0, 63},        {"hm", 18, 61}, {"hng", 18, 63}};
    if (form.empty())
        return false;
    for (const Fixed &f : fixed) {
        if (form == f.form) {
            *initial = f.initial;
            *final_ = f.final_;
            return true;
        }
    }
    const auto zero = yw().find(form);
    if (zero != yw().end()) {
        *initial = 0;
        *final_ = mandarinFinals().at(zero->second);
        return true;
    }
    // Code 0 means no initial; a form such as "ou" then goes to the final lookup whole.
    uint8_t code = 0;
    std::string rest = form;
    std::string spelled;
    for (const auto &[letters, value] : mandarinInitials()) {
        // A form equal to an initial does not match, since nothing would be left for the final. A
        // bare "n" therefore keeps code 0 and fails the lookup.
        if (form.compare(0, letters.size(), letters) == 0 && form.size() > letters.size()) {
            code = value;
            spelled = letters;
            rest = form.substr(letters.size());
            break;
        }
    }
    if (form[0] == 'y' || form[0] == 'w')
        return false;
    if (code != 0) {
        // After z, c and s the letter i is final 55, and after zh, ch, sh and r it is 57;
        // elsewhere, as in "bi", it stays 26.
        if (rest == "i" && (code == 1 || code == 2 || code == 3)) {
            *initial = code;
            *final_ = 55;
            return true;
        }
        if (rest == "i" && (code == 4 || code == 5 || code == 6 || code == 10)) {
            *initial = code;
            *final_ = 57;
            return true;
        }
        // After j, q and x a written u stands for ü. This must come before the expansion below, or
        // "jun" would become "uen" (50) instead of "vn" (54).
        if (code == 7 || code == 8 || code == 9) {
            if (rest == "u")
                rest = "v";
            else if (rest == "ue")
                rest = "ve";
            else if (rest == "uan")
                rest = "van";
            else if (rest == "un")
                rest = "vn";
        }
        // Restores the contracted finals: "liu" gives "iou" (34), "gui" gives "uei" (31) and "dun"
        // gives "uen" (50).
        if (rest == "iu")
            rest = "iou";
        else if (rest == "ui")
            rest = "uei";
        else if (rest == "un")
            rest = "uen";
    }
    const auto found = mandarinFinals().find(rest);
    // Final 25 stands only as the whole syllable "er", so a spelling such as "ber" is refused.
    if (found == mandarinFinals().end() || found->second == 25)
        return false;
    *initial = code;
    *final_ = found->second;
    return true;
}

// Finals that fall together before the r share a code: "gai" (29) and "gan" (37) both give 65. The
// r-finals themselves map to 0, so no r-form can be derived from another.
uint8_t mandarinRFinal(uint8_t final_)
{
    switch (final_) {
    case 22: case 29: case 37: return 65;            // a ai an
    case 56: case 43: return 66;                     // ia ian
    case 58: case 48: case 49: return 67;            // ua uai uan
    case 53: return 68;                              // van
    case 33: return 69;                              // ao
    case 42: return 70;                              // iao
    case 35: return 71;                              // ou
    case 34: return 72;                              // iou
    case 23: case 55: case 57: case 30: case 38: return 73;  // e -i ei en
    case 26: case 44: case 36: return 74;            // i in ie
    case 32: case 24: return 75;                     // o uo
    case 27: return 76;                              // u
    case 31: case 50: return 77;                     // uei uen
    case 28: case 54: case 59: return 78;            // v vn ve
    case 39: case 45: case 51: return 79;            // ang iang uang
    case 40: case 46: case 41: case 47: case 52: return 80;  // eng ing ong iong ueng
    default: return 0;                               // er, ê, the nasals, io
    }
}

bool mandarinRows(const std::string &rformsPath, std::vector<CnRow> *rows, std::string *error)
{
    // mandarinPhones knows the nasals only by these names. Renaming before the sort also places
    // them in byte order under their new spelling.
    static const std::map<std::string, std::string> engineNames = {{"m", "fm"}, {"n", "fn"}, {"ng", "fng"}};
    std::vector<CnRow> base;
    for (uint32_t id = 0; id < SY_SYLLABLE_COUNT; ++id) {
        CnRow row;
        row.form = sySyllable_Name(id);
        const auto renamed = engineNames.find(row.form);
        if (renamed != engineNames.end())
            row.form = renamed->second;
        if (!mandarinPhones(row.form, &row.initial, &row.final_)) {
            *error = "no initial and final for the syllable " + row.form;
            return false;
        }
        base.push_back(row);
    }
    std::sort(base.begin(), base.end() - 1, byBytes);  // "ê" stays last
    if (base.size() != kInventoryRows) {
        *error = "the inventory is not 421 syllables";
        return false;
    }

    // The map points into base, so base must not be sorted or resized from here on.
    std::map<std::string, const CnRow *> byForm;
    for (const CnRow &row : base)
        byForm[row.form] = &row;
    std::vector<std::string> listed;
    if (!tokens(rformsPath, &listed, error))
        return false;
    std::set<std::string> chosen;
    std::vector<CnRow> rforms;
    // Adds the r-form of one base row unless its final takes none, it is too long, or the form is
    // already taken. The check against byForm keeps "e" + "r" from duplicating an inventory "er".
    auto add = [&](const CnRow &b) {
        CnRow r{b.form + "r", b.initial, mandarinRFinal(b.final_)};
        if (r.final_ == 0 || r.form.size() >= kFormBytes || byForm.count(r.form) != 0 || chosen.count(r.form) != 0)
            return false;
        chosen.insert(r.form);
        rforms.push_back(r);
        return true;
    };
    for (const std::string &form : listed) {
        // The base is the form without its last r: "ganr" finds "gan" (16, 37) and yields the row
        // (16, 65).
        const auto b = form.size() > 1 && form.back() == 'r' ? byForm.find(form.substr(0, form.size() - 1))
                                                             : byForm.end();
        if (b == byForm.end() || !add(*b->second)) {
            *error = rformsPath + ": " + form + " is not a new r-form of a syllable that takes one";
            return false;
        }
    }
    // Fills up to 275 in base order, so the sort above decides which r-forms are picked. Refusals
    // are ignored here, whereas a refused listed form is an error.
    for (size_t i = 0; i < base.size() && rforms.size() < kMandarinRows - kInventoryRows; ++i)
        add(base[i]);
    // Catches both a list that is too long and an inventory with too few bases to fill up from.
    if (rforms.size() != kMandarinRows - kInventoryRows) {
        *error = rformsPath + ": not 275 r-forms";
        return false;
    }
    std::sort(rforms.begin(), rforms.end(), byBytes);
    *rows = base;
    // The two blocks are sorted separately, so r-forms start at index 421 and the table as a whole
    // is not in byte order.
    rows->insert(rows->end(), rforms.begin(), rforms.end());
    return true;
}

bool cantoneseRows(const std::string &jyutpingPath, std::vector<CnRow> *rows, std::string *error)
{
    // The position sets the code, 128 for "b" through 146 for "j". Another entry would run into
    // the finals, which start at 147, and reordering would change the codes.
    static const char *const initials[] = {"b", "p", "m", "f", "d", "t", "n", "l", "g", "k",
                                           "ng", "h", "gw", "kw", "w", "z", "c", "s", "j"};
    static const char *const finals[] = {
        "aa", "aai", "aau", "aam", "aan", "aang", "aap", "aat", "aak", "a",   "ai",  "au",  "am",  "an",  "ang",
        "ap", "at",  "ak",  "e",   "ei",  "eu",   "em",  "eng", "ep",  "ek",  "i",   "iu",  "im",  "in",  "ing",
        "ip", "it",  "ik",  "o",   "oi",  "ou",   "on",  "ong", "ot",  "ok",  "u",   "ui",  "un",  "ung", "ut",
        "uk", "oe",  "oeng", "oet", "oek", "eoi", "eon", "eot", "yu",  "yun", "yut", "m",   "ng"};
    std::vector<std::string> listed;
    if (!tokens(jyutpingPath, &listed, error))
        return false;
    std::set<std::string> seen;
    std::vector<CnRow> out;
    for (const std::string &form : listed) {
        CnRow row;
        row.form = form;
        std::string rest = form;
        size_t best = 0;
        // Keeps the longest match whatever the array order: "ngo" first matches "n", then "ng",
        // giving initial 138 and final 180 for "o".
        for (size_t i = 0; i < sizeof initials / sizeof initials[0]; ++i) {
            const std::string letters = initials[i];
            if (letters.size() > best && form.size() > letters.size() &&
                form.compare(0, letters.size(), letters) == 0) {
                best = letters.size();
                row.initial = static_cast<uint8_t>(128 + i);
                rest = form.substr(best);
            }
        }
        auto finalCode = [](const std::string &letters) -> uint8_t {
            for (size_t i = 0; i < sizeof finals / sizeof finals[0]; ++i) {
                if (letters == finals[i])
                    return static_cast<uint8_t>(147 + i);
            }
            // Zero can mean "not found" because real final codes start at 147.
            return 0;
        };
        row.final_ = finalCode(rest);
        // "ng" splits into "n" and "g", which is no final, so the whole form is looked up instead
        // and gets initial 0 and final 204.
        if (row.final_ == 0) {  // a syllabic nasal: "ng" is no "n" + "g"
            row.initial = 0;
            row.final_ = finalCode(form);
        }
        // The insert comes last, so only a form that has passed the other tests is recorded, and a
        // repeated one fails here.
        if (row.final_ == 0 || form.size() >= kFormBytes || !seen.insert(form).second) {
            *error = jyutpingPath + ": " + form + " is not a new Jyutping syllable";
            return false;
        }
        out.push_back(row);
    }
    if (out.size() != kCantoneseRows) {
        *error = jyutpingPath + ": " + std::to_string(out.size()) + " syllables, not 694";
        return false;
    }
    std::sort(out.begin(), out.end(), byBytes);
    *rows = out;
    return true;
}

bool cnSyllableSource(const std::string &rformsPath, const std::string &jyutpingPath, std::string *source,
                      std::string *error)
{
    std::vector<CnRow> mandarin, cantonese;
    // Cantonese rows are not attempted when the Mandarin ones fail, so the error text is that of
    // the first failure.
    if (!mandarinRows(rformsPath, &mandarin, error) || !cantoneseRows(jyutpingPath, &cantonese, error))
        return false;
    std::string text =
        "/* Written by `tablegen --cn-syllables` from the syllable inventory, rforms.txt and jyutping.txt;\n"
        " * regenerate rather than edit. Rows: (form, initial code, final code). */\n";
    for (const CnRow &row : mandarin)
        appendRow(&text, "SY_CN_MANDARIN", row);
    for (const CnRow &row : cantonese)
        appendRow(&text, "SY_CN_CANTONESE", row);
    *source = text;
    return true;
}

}  // namespace navi::tablegen
