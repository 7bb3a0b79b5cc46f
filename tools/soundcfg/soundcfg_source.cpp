// Reader of the readable sound-configuration source, its authoring checks and
// the Config of each file (see soundcfg_source.h for the format's entries).
#include "tools/soundcfg/soundcfg_source.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "Engine/guide/kernel/rsx_config.h"
#include "Engine/guide/maneuvercodes.h"
#include "Engine/guide/prompt/soundfile.h"
#include "Engine/guide/prompt/spoken_distance.h"
#include "tools/soundcfg/soundcfg_write.h"

namespace navi::soundcfg {
namespace {

namespace mc = navi::maneuvercodes;

// Text limits of the authoring checks: a length byte per text in the file,
// and room left in the 200-unit prompt buffer for names and numbers.
constexpr size_t kMaxTextBytes = 255;
constexpr size_t kMaxTextUnits = 120;
// RSXF_MAX_PHRASE is taken as the highest phrase number. Numbers start at 0, so the number of
// phrases may be one more than that.
constexpr int32_t kMaxPhrases = RSXF_MAX_PHRASE + 1;

// Carries a refusal out of a check: it stores the message and returns false, so a caller can write
// return fail_(...) in one step. The error pointer may be null, and then the message is dropped
// and only the false result remains.
struct Fail {
    std::string *error;
    bool operator()(int line, const std::string &msg) const
    {
        if (error != nullptr) *error = line > 0 ? "line " + std::to_string(line) + ": " + msg : msg;
        return false;
    }
};

// ---- Tokens -------------------------------------------------------------------------

// Splits a line into words; "..." is one word (kept with its quotes so that an
// empty text stays a word); '#' outside quotes starts a comment.
bool tokenize(const std::string &line, std::vector<std::string> *out, std::string *why)
{
    // The words found before a failure stay in *out. A blank or comment-only line returns true
    // with no words, which parseSource() treats as a line to skip.
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        // The carriage return counts as a blank because the file is read in binary mode, where a
        // line ending in CR LF keeps its CR after getline has removed the LF.
        if (c == ' ' || c == '\t' || c == '\r') { ++i; continue; }
        if (c == '#') break;
        if (c == '"') {
            // There is no escape inside a text, so the next quote ends it and a text cannot hold a
            // quote itself. A '#' or a blank before that quote is part of the text.
            const size_t end = line.find('"', i + 1);
            if (end == std::string::npos) { *why = "unterminated text"; return false; }
            out->push_back(line.substr(i, end - i + 1));
            i = end + 1;
            continue;
        }
        size_t end = i;
        // A quote also ends a bare word, so zh"abc" gives the two words zh and "abc" even without
        // a blank between them.
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r' && line[end] != '#' &&
               line[end] != '"')
            ++end;
        out->push_back(line.substr(i, end - i));
        i = end;
    }
    return true;
}

// The size test keeps a lone quote character from counting as both the opening and the closing
// one. An empty text, two quotes, passes and textOf() gives "" for it; textOf() must only be
// called on a word that passed here.
bool isText(const std::string &w) { return w.size() >= 2 && w.front() == '"' && w.back() == '"'; }
std::string textOf(const std::string &w) { return w.substr(1, w.size() - 2); }

// Accepts plain digits only, so a sign, a blank or a point is refused. *out is written only on
// success, and callers keep their initial value otherwise.
bool number(const std::string &w, int64_t lo, int64_t hi, int64_t *out)
{
    // Ten digits reach at most 9,999,999,999, which fits int64_t, so the sum below cannot overflow
    // before the range test. It is still enough for INT32_MAX, the largest bound passed in.
    if (w.empty() || w.size() > 10) return false;
    int64_t v = 0;
    for (char c : w) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < lo || v > hi) return false;
    *out = v;
    return true;
}

// "1.25", "6" (at most three decimals) in thousandths, lo..hi.
constexpr int64_t kMilli = 1000;
// Works in whole thousandths so that no rounding enters the range test. "1.25" gives whole 1 and
// part 25, scaled to 250, so the result is 1250. Both sides of a point need digits: ".5" and "6."
// are refused.
bool decimal(const std::string &w, int64_t lo, int64_t hi, int64_t *out)
{
    const size_t dot = w.find('.');
    int64_t whole = 0, part = 0;
    if (!number(w.substr(0, dot), 0, 1000000, &whole)) return false;
    if (dot != std::string::npos) {
        const std::string frac = w.substr(dot + 1);
        if (frac.empty() || frac.size() > 3 || !number(frac, 0, 999, &part)) return false;
        // Each missing decimal place multiplies by ten: "5" becomes 500 and "25" becomes 250,
        // while "025" stays 25.
        for (size_t k = frac.size(); k < 3; ++k) part *= 10;
    }
    const int64_t v = whole * kMilli + part;
    if (v < lo || v > hi) return false;
    *out = v;
    return true;
}

// "1-11", "1,4,5,6", "3" (values 1..31) into a mask.
bool maskOf(const std::string &w, uint32_t *mask)
{
    *mask = 0;
    // Each comma-separated part is a value or a range, and parts may overlap because bits are only
    // ever set. "1,4,5,6" gives 0x39 and "1-11" gives 0x7FF. After a refusal *mask may hold the
    // parts read so far, so the caller must not use it.
    std::stringstream ss(w);
    std::string part;
    while (std::getline(ss, part, ',')) {
        const size_t dash = part.find('-');
        int64_t a = 0, b = 0;
        if (dash == std::string::npos) {
            if (!number(part, 1, 31, &a)) return false;
            b = a;
        } else if (!number(part.substr(0, dash), 1, 31, &a) || !number(part.substr(dash + 1), 1, 31, &b) || b < a) {
            return false;
        }
        // Value v sits in bit v - 1, the layout RoadType carries into the file. With v at most 31
        // the shift is at most 30.
        for (int64_t v = a; v <= b; ++v) *mask |= 1u << (v - 1);
    }
    // An empty word yields no parts and leaves the mask 0, which is refused here: a road type must
    // match something.
    return *mask != 0;
}

// "S:LO-HI"
bool extraOf(const std::string &w, Extra *e)
{
    // "60:350-500" becomes speed 60, low 350, high 500. Only the form and the 16-bit range are
    // tested here; the order of low and high and their place in the band are left to
    // Checker::windows(), which knows the step.
    const size_t colon = w.find(':');
    const size_t dash = w.find('-', colon == std::string::npos ? 0 : colon);
    if (colon == std::string::npos || dash == std::string::npos) return false;
    int64_t s = 0, lo = 0, hi = 0;
    if (!number(w.substr(0, colon), 0, 65535, &s) || !number(w.substr(colon + 1, dash - colon - 1), 0, 65535, &lo) ||
        !number(w.substr(dash + 1), 0, 65535, &hi))
        return false;
    *e = Extra{static_cast<uint16_t>(s), static_cast<uint16_t>(lo), static_cast<uint16_t>(hi)};
    return true;
}

// Pairs a source keyword with the rule type written to the file. The same words open a rule and
// name the announced type in a follow entry.
struct RuleWord {
    const char *word;
    uint16_t type;
};
constexpr RuleWord kRuleWords[] = {
    {"single", kRuleSingle},         {"turn", kRuleTurn},           {"waypoint", kRuleWayPoint},
    {"destination", kRuleDestination}, {"toll", kRuleToll},         {"service-area", kRuleServiceArea},
    {"facility10", kRuleFacility10}, {"facility11", kRuleFacility11}, {"facility12", kRuleFacility12},
};
// 0 means that the word names no rule type. line() and followHead() both rely on that, so no row
// of the table may carry type 0.
uint16_t ruleTypeOf(const std::string &w)
{
    for (const RuleWord &r : kRuleWords)
        if (w == r.word) return r.type;
    return 0;
}

// ---- Parsing --------------------------------------------------------------------------

class Parser {
public:
    // Writes straight into *src as lines arrive, so src must outlive the parser and a failed parse
    // leaves the entries read before the bad line. Names of roads and phrases are not looked up
    // while rules are read, which lets a rule stand above the entries it names.
    Parser(Source *src, std::string *error) : src_(src), fail_{error} {}

    // Handles one line of words; w must not be empty, since w[0] is read at once. A step belongs
    // to the last rule or follow head, and every other entry closes that head, so steps must
    // follow their head directly, with only blank or comment lines between.
    bool line(int n, const std::vector<std::string> &w)
    {
        const std::string &head = w[0];
        if (head == "step") return step(n, w);
        // Clearing both indexes for every entry but a step keeps at most one of them at 0 or
        // above. Without it, a step after a phrase line would be added to an earlier rule.
        rule_ = -1;
        follow_ = -1;
        if (head == "design") return design(n, w);
        if (head == "roads") return roads(n, w);
        if (head == "phrase") return phrase(n, w);
        if (head == "follow") return followHead(n, w);
        if (head == "repeat") return repeat(n, w);
        if (head == "arrive") return arrive(n, w);
        if (head == "action") return action(n, w);
        if (ruleTypeOf(head) != 0) return ruleHead(n, w);
        return fail_(n, "unknown entry '" + head + "'");
    }

private:
    bool design(int n, const std::vector<std::string> &w)
    {
        int64_t milli = 0;
        // The value must lie between 0.001 and 1000, so a zero is refused here. Checker::run() can
        // therefore read 0 as a value that was never given.
        if (w.size() != 3 || !decimal(w[2], 1, 1000 * kMilli, &milli)) return fail_(n, "design NAME VALUE");
        if (w[1] == "tick-seconds") {
            // Only the tick keeps its fraction: 1.25 is read as 1250 thousandths and stored as
            // 1.25. The other design values are integers, and a fraction in them is refused below
            // instead of being cut off.
            src_->tickSeconds = static_cast<double>(milli) / kMilli;
            return true;
        }
        const auto whole = static_cast<int32_t>(milli / kMilli);
        if (milli % kMilli != 0) return fail_(n, "design " + w[1] + " takes a whole number");
        if (w[1] == "prompt-seconds") src_->promptSeconds = whole;
        else if (w[1] == "arrive-speed") src_->arriveSpeed = whole;
        else if (w[1] == "top-speed") src_->topSpeed = whole;
        else return fail_(n, "unknown design value '" + w[1] + "'");
        return true;
    }

    bool roads(int n, const std::vector<std::string> &w)
    {
        RoadDef r;
        int64_t speed = 0;
        if (w.size() != 8 || w[2] != "classes" || w[4] != "kinds" || w[6] != "speed")
            return fail_(n, "roads NAME classes LIST kinds LIST speed KMH");
        if (!maskOf(w[3], &r.classMask) || !maskOf(w[5], &r.kindMask)) return fail_(n, "bad class or kind list");
        if (!number(w[7], 1, 300, &speed)) return fail_(n, "bad design speed");
        // Rules and follow entries refer to road types by name and Source::road() returns the
        // first match, so a second entry of the same name could never be reached.
        if (src_->road(w[1]) != nullptr) return fail_(n, "road type '" + w[1] + "' twice");
        r.name = w[1];
        r.speed = static_cast<int32_t>(speed);
        src_->roads.push_back(r);
        return true;
    }

    bool phrase(int n, const std::vector<std::string> &w)
    {
        // Both texts must be quoted, but either may be empty at this point. Checker::phrases()
        // then requires that both are empty or neither is, and usePhrase() decides who may name an
        // empty phrase.
        if (w.size() != 4 || !isText(w[2]) || !isText(w[3])) return fail_(n, "phrase NAME \"zh\" \"en\"");
        if (src_->phraseIndex(w[1]) >= 0) return fail_(n, "phrase '" + w[1] + "' twice");
        src_->phrases.push_back(PhraseDef{w[1], textOf(w[2]), textOf(w[3])});
        return true;
    }

    bool ruleHead(int n, const std::vector<std::string> &w)
    {
        // The road names are stored unresolved and the line number is kept, so Checker::rules()
        // can point at this line if a name turns out to be unknown.
        RuleDef r;
        r.type = ruleTypeOf(w[0]);
        r.line = n;
        if (r.type == kRuleTurn) {
            if (w.size() != 4 || w[2] != "->") return fail_(n, "turn ROADS -> ROADS");
            r.roadsB = w[3];
        } else if (w.size() != 2) {
            return fail_(n, w[0] + " ROADS");
        }
        r.roadsA = w[1];
        src_->rules.push_back(r);
        // An index is kept and not a pointer, because later push_back calls may move the elements
        // of the vector.
        rule_ = static_cast<int>(src_->rules.size()) - 1;
        return true;
    }

    bool followHead(int n, const std::vector<std::string> &w)
    {
        FollowDef f;
        // The size test runs first, so w[1] is read only when it exists. The type is stored inside
        // the condition, and 0 means that the word is no rule type.
        if (w.size() != 3 || (f.type = ruleTypeOf(w[1])) == 0) return fail_(n, "follow TYPE ROADS");
        f.roads = w[2];
        f.line = n;
        src_->follow.push_back(f);
        follow_ = static_cast<int>(src_->follow.size()) - 1;
        return true;
    }

    bool step(int n, const std::vector<std::string> &w)
    {
        int64_t v = 0;
        // A follow-on step has the short form with a distance and a phrase only. The step line
        // itself does not say which form it has; the open head decides.
        if (follow_ >= 0) {
            if (w.size() != 4 || w[2] != "phrase" || !number(w[1], 0, 65535, &v))
                return fail_(n, "step DISTANCE phrase NAME");
            src_->follow[static_cast<size_t>(follow_)].steps.push_back(FollowStepDef{static_cast<uint16_t>(v), w[3]});
            return true;
        }
        if (rule_ < 0) return fail_(n, "a step outside a rule");
        StepDef s;
        s.line = n;
        // The first eight words are fixed in place and must all be there; a window of 0 states
        // that the step has no main window. Words from the ninth on are optional and may come in
        // any order.
        if (w.size() < 8 || w[2] != "window" || w[4] != "level" || w[6] != "phrase")
            return fail_(n, "step DISTANCE window W level L phrase NAME [extra S:LO-HI] [follow-on] [frequent]");
        if (!number(w[1], 0, 65535, &v)) return fail_(n, "bad distance");
        s.distance = static_cast<uint16_t>(v);
        if (!number(w[3], 0, 65535, &v)) return fail_(n, "bad window");
        s.window = static_cast<uint16_t>(v);
        if (!number(w[5], 0, 127, &v)) return fail_(n, "bad level (0-127)");
        s.level = static_cast<uint8_t>(v);
        s.phrase = w[7];
        // Extra windows keep their source order, which matters: Checker::windows() treats the
        // first as the fastest and compares each later one with the one before it.
        for (size_t i = 8; i < w.size(); ++i) {
            if (w[i] == "follow-on") {
                s.followOn = true;
            } else if (w[i] == "frequent") {
                s.frequentOnly = true;
            } else if (w[i] == "extra" && i + 1 < w.size()) {
                Extra e;
                // The pre-increment consumes the value after "extra". In "... extra 60:350-500
                // follow-on" the word at 8 is extra, 9 is its value, and the loop goes on at 10.
                // An "extra" with nothing after it falls through to the unknown-word refusal.
                if (!extraOf(w[++i], &e)) return fail_(n, "extra SPEED:LOW-HIGH");
                s.extras.push_back(e);
            } else {
                return fail_(n, "unknown step word '" + w[i] + "'");
            }
        }
        src_->rules[static_cast<size_t>(rule_)].steps.push_back(s);
        return true;
    }

    bool repeat(int n, const std::vector<std::string> &w)
    {
        // Zero passes as a number here, but Checker::repeats() refuses a band limit or repeat of
        // 0; only the threshold may stay 0. Several entries for one group are allowed and keep
        // their order.
        int64_t g = 0, t = 0, b = 0, r = 0;
        if (w.size() != 8 || w[2] != "threshold" || w[4] != "band-limit" || w[6] != "repeat" ||
            !number(w[1], 1, 3, &g) || !number(w[3], 0, INT32_MAX, &t) || !number(w[5], 0, INT32_MAX, &b) ||
            !number(w[7], 0, INT32_MAX, &r))
            return fail_(n, "repeat GROUP(1-3) threshold T band-limit L repeat R");
        src_->repeat.push_back(Repeat{static_cast<uint8_t>(g), static_cast<int32_t>(t), static_cast<int32_t>(b),
                                      static_cast<int32_t>(r)});
        return true;
    }

    bool arrive(int n, const std::vector<std::string> &w)
    {
        int64_t a = 0, b = 0, c = 0;
        // The word after "arrive" selects one of two forms: the three general distances, or the
        // arrival step of a waypoint or a destination. A later line of the same form replaces the
        // values of an earlier one.
        if (w.size() == 5 && w[1] == "distances") {
            if (!number(w[2], 0, INT32_MAX, &a) || !number(w[3], 0, INT32_MAX, &b) || !number(w[4], 0, INT32_MAX, &c))
                return fail_(n, "arrive distances FIRST SECOND PLACE");
            src_->arrive1 = static_cast<int32_t>(a);
            src_->arrive2 = static_cast<int32_t>(b);
            src_->place = static_cast<int32_t>(c);
            return true;
        }
        if ((w.size() != 6 && w.size() != 7) || (w[1] != "waypoint" && w[1] != "destination") || w[2] != "distance" ||
            w[4] != "phrase" || !number(w[3], 0, 65535, &a) || (w.size() == 7 && w[6] != "follow-on"))
            return fail_(n, "arrive waypoint|destination distance D phrase NAME [follow-on]");
        ArriveDef &d = w[1] == "waypoint" ? src_->wayArrive : src_->destArrive;
        d.distance = static_cast<uint16_t>(a);
        d.phrase = w[5];
        // The seventh word was tested above to be follow-on, so the word count alone tells whether
        // the flag is given.
        d.followOn = w.size() == 7;
        return true;
    }

    bool action(int n, const std::vector<std::string> &w)
    {
        ActionDef a;
        // The id stops at 65534, one below the 16-bit top, so the action count that model()
        // derives as id + 1 is at most 65535 for a source action.
        int64_t id = 0, type = 0, image = 0;
        if (w.size() != 10 || w[2] != "type" || w[4] != "image" || w[6] != "zh" || w[8] != "en" || !isText(w[7]) ||
            !isText(w[9]) || !number(w[1], 0, 65534, &id) || !number(w[3], 0, 65535, &type) ||
            !number(w[5], 0, 65535, &image))
            return fail_(n, "action ID type T image I zh \"...\" en \"...\"");
        a.id = static_cast<uint16_t>(id);
        a.type = static_cast<uint16_t>(type);
        a.image = static_cast<uint16_t>(image);
        a.zh = textOf(w[7]);
        a.en = textOf(w[9]);
        a.line = n;
        src_->actions.push_back(a);
        return true;
    }

    Source *src_;
    Fail fail_;
    int rule_ = -1;
    int follow_ = -1;
};

// ---- Checks ---------------------------------------------------------------------------

// UTF-16 units of a UTF-8 text; -1 when it is not valid UTF-8.
int64_t utf16Units(const std::string &s)
{
    // The lead byte gives the length of each character, and every byte after it must have the form
    // 10xxxxxx. A character of four bytes counts as two units, a surrogate pair in UTF-16; shorter
    // ones count as one.
    int64_t units = 0;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // Length 0 marks a byte that cannot begin a character. The second test stops a character
        // cut off at the end of the text before the loop below would read past it.
        if (len == 0 || i + len > s.size()) return -1;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return -1;
        units += len == 4 ? 2 : 1;
        i += len;
    }
    return units;
}

// Two limits apply because bytes and units grow differently. Chinese characters of three bytes
// reach the byte limit first: 85 of them take 255 bytes and pass, 86 take 258 and fail. Plain
// ASCII text reaches the limit of 120 units first.
bool textFits(const std::string &s, std::string *why)
{
    // The negative result must be handled before the cast to size_t below, which would turn -1
    // into a huge length and report the wrong reason.
    const int64_t units = utf16Units(s);
    if (units < 0) { *why = "not UTF-8"; return false; }
    if (s.size() > kMaxTextBytes || static_cast<size_t>(units) > kMaxTextUnits) {
        *why = "longer than " + std::to_string(kMaxTextBytes) + " bytes or " + std::to_string(kMaxTextUnits) + " units";
        return false;
    }
    return true;
}

// The placeholders every composer knows, in the order they are looked for.
const char *const kPlaceholders[] = {"\\D", "\\A", "\\S",   "\\P",     "$S",    "$R",
                                     "$F", "[lc]", "[nearby]", "[dir]", "[dis]", "NSA"};

// Which composer reads a phrase: the placeholders it replaces or removes.
enum class Use { Turn, Single, Approach, Toll, ServiceArea, Facility, Follow, Arrive };
// The strings must match entries of kPlaceholders exactly, because placeholdersOk() compares the
// two lists by text. A placeholder that a composer starts to handle has to be added in both
// places.
std::vector<std::string> allowedOf(Use u)
{
    switch (u) {
    case Use::Turn: return {"\\D", "\\A", "$S", "$R", "$F", "[lc]"};
    case Use::Single: return {"\\A"};
    case Use::Approach: return {"\\D", "\\A", "\\P"};
    case Use::Toll: return {"\\D", "\\A", "\\S"};
    case Use::ServiceArea: return {"\\D", "\\A", "NSA"};
    case Use::Facility: return {"\\D", "\\A"};
    case Use::Follow: return {"\\D", "\\A", "\\S"};
    case Use::Arrive: return {"\\A", "\\P", "[nearby]", "[dir]", "[dis]"};
    }
    return {};
}
// Waypoint and destination rules share one composer. The default covers the three facility types,
// so a new rule type would be checked as a facility until it gets a case of its own.
Use useOf(uint16_t ruleType)
{
    switch (ruleType) {
    case kRuleTurn: return Use::Turn;
    case kRuleSingle: return Use::Single;
    case kRuleWayPoint:
    case kRuleDestination: return Use::Approach;
    case kRuleToll: return Use::Toll;
    case kRuleServiceArea: return Use::ServiceArea;
    default: return Use::Facility;
    }
}

// A text holds only the allowed placeholders, and nothing else that a speech
// engine or a composer could take for markup or a placeholder.
bool placeholdersOk(const std::string &text, const std::vector<std::string> &allowed, std::string *why)
{
    // Works on a copy: each allowed placeholder is cut out, and the leftover is searched for stray
    // markup. For Use::Turn, "In \D turn" leaves "In  turn" and passes; for Use::Single the same
    // text is refused at \D.
    std::string rest = text;
    for (const char *ph : kPlaceholders) {
        const bool ok = std::find(allowed.begin(), allowed.end(), ph) != allowed.end();
        // The search starts again from the front after each cut, because erasing joins the text on
        // both sides and may form the placeholder anew.
        for (size_t at = rest.find(ph); at != std::string::npos; at = rest.find(ph)) {
            if (!ok) { *why = std::string("placeholder ") + ph + " is not this composer's"; return false; }
            rest.erase(at, std::char_traits<char>::length(ph));
        }
    }
    // Known placeholders are gone by now, so a backslash, dollar sign or bracket still here
    // belongs to something no composer replaces, such as a mistyped "$X".
    for (const char *bad : {"\\", "$", "[", "]", "\xEF\xBC\xBB", "\xEF\xBC\xBD", "NSA"}) {
        if (rest.find(bad) != std::string::npos) {
            *why = std::string("stray '") + bad + "' (unknown placeholder or markup)";
            return false;
        }
    }
    return true;
}

// Checks a whole parsed source and stops at the first refusal, so the error names one problem at a
// time. It holds a reference to the source and changes nothing in it; pointers to its phrases,
// roads and actions therefore stay valid during the run.
class Checker {
public:
    Checker(const Source &src, std::string *error) : s_(src), fail_{error} {}

    bool run()
    {
        // These come first because the window and arrival checks calculate with them. A speed or
        // time of 0 would make every covered distance 0 and let those checks pass without testing
        // anything.
        if (s_.promptSeconds <= 0) return fail_(0, "design prompt-seconds missing");
        if (s_.arriveSpeed <= 0) return fail_(0, "design arrive-speed missing");
        if (s_.tickSeconds <= 0) return fail_(0, "design tick-seconds missing");
        if (s_.topSpeed <= 0) return fail_(0, "design top-speed missing");
        // The order matters: rules() takes its band limit from the repeat entries that repeats()
        // has checked, and limits() builds the model, which turns an unknown name into 0 without
        // complaint, so names must have been resolved before.
        return phrases() && repeats() && rules() && follows() && arrivals() && actions() && limits() &&
               frequentVsSimple();
    }

private:
    const PhraseDef *phraseOf(int line, const std::string &name, bool mayBeEmpty)
    {
        // Reports the refusal itself and returns nullptr, so a caller only has to pass on false.
        // An empty text in either language counts as empty.
        const int32_t i = s_.phraseIndex(name);
        if (i < 0) { fail_(line, "unknown phrase '" + name + "'"); return nullptr; }
        const PhraseDef &p = s_.phrases[static_cast<size_t>(i)];
        if (!mayBeEmpty && (p.zh.empty() || p.en.empty())) {
            fail_(line, "phrase '" + name + "' has an empty text");
            return nullptr;
        }
        return &p;
    }

    bool usePhrase(int line, const std::string &name, Use use, bool mayBeEmpty)
    {
        // Checks a phrase in the role in which a step uses it. The same phrase may be named by
        // steps of different rule types, and each use is checked against its own composer, so a
        // text can pass for one and fail for another.
        const PhraseDef *p = phraseOf(line, name, mayBeEmpty);
        if (p == nullptr) return false;
        std::string why;
        for (const std::string *t : {&p->zh, &p->en}) {
            if (!placeholdersOk(*t, allowedOf(use), &why)) return fail_(line, "phrase '" + name + "': " + why);
            if (use == Use::Single && t->find("\\A") == std::string::npos)
                return fail_(line, "phrase '" + name + "': a single prompt needs \\A in every language");
        }
        return true;
    }

    bool phrases()
    {
        if (static_cast<int32_t>(s_.phrases.size()) > kMaxPhrases) return fail_(0, "more than 256 phrases");
        std::string why;
        for (const PhraseDef &p : s_.phrases) {
            // A phrase with both texts empty is a deliberate silent one and is let through; a
            // phrase with only one text would speak in one language and not in the other.
            if (p.zh.empty() != p.en.empty()) return fail_(0, "phrase '" + p.name + "' lacks one language");
            if (!textFits(p.zh, &why) || !textFits(p.en, &why)) return fail_(0, "phrase '" + p.name + "': " + why);
        }
        return true;
    }

    bool repeats()
    {
        // Every group from 1 to 3 needs at least one entry, and the entries of a group must stand
        // next to each other.
        for (uint8_t g = 1; g <= 3; ++g) {
            size_t first = s_.repeat.size(), last = 0, count = 0;
            for (size_t i = 0; i < s_.repeat.size(); ++i) {
                if (s_.repeat[i].group != g) continue;
                first = std::min(first, i);
                last = i;
                ++count;
            }
            if (count == 0) return fail_(0, "no repeat entry for group " + std::to_string(g));
            // With entries of a group at positions 0, 1 and 3, first is 0, last is 3 and count is
            // 3; the span of 4 differs from the count, so another group's entry lies between them.
            if (last - first + 1 != count) return fail_(0, "repeat entries of group " + std::to_string(g) + " apart");
            for (size_t i = first; i <= last; ++i)
                if (s_.repeat[i].repeat <= 0 || s_.repeat[i].bandLimit <= 0)
                    return fail_(0, "repeat entry of group " + std::to_string(g) + " without band limit or repeat");
        }
        return true;
    }

    bool rules()
    {
        // Resolves the names a rule left open while parsing and checks each step by itself before
        // windows() compares the steps with each other. The second road type is looked up only for
        // turns, the only rules that have one.
        for (const RuleDef &r : s_.rules) {
            const RoadDef *a = s_.road(r.roadsA);
            if (a == nullptr) return fail_(r.line, "unknown road type '" + r.roadsA + "'");
            if (r.type == kRuleTurn && s_.road(r.roadsB) == nullptr)
                return fail_(r.line, "unknown road type '" + r.roadsB + "'");
            if (r.steps.empty()) return fail_(r.line, "a rule without steps");
            for (const StepDef &st : r.steps) {
                if (!usePhrase(st.line, st.phrase, useOf(r.type), false)) return false;
                if (st.extras.size() > RSXF_MAX_EXTRA) return fail_(st.line, "more than 3 extra windows");
            }
            // The simple file leaves out the steps marked frequent, so the bands and the nearer
            // steps differ between the two files. A rule can pass in one and fail in the other,
            // which is why both are tested.
            for (bool frequent : {false, true})
                if (!windows(r, *a, frequent)) return false;
        }
        return true;
    }

    // ---- Windows, read from the driver's side ------------------------------------------
    //
    // For a step at distance D whose phrase speaks a distance (\D), with the
    // design values T (prompt-seconds), t (tick-seconds) and the distances in
    // whole metres:
    //  1. Heard true: at every d of an extra window guidance speaks
    //     spokenDistance(d, D), at every d of the main window (D + W up to the
    //     top of the band) spokenDistance(d, 0); heardTrue holds for each
    //     (Engine/guide/prompt/spoken_distance.h, what the composers speak).
    //  2. In the band: D <= LO <= HI and HI below the top of the band (the
    //     distance of the step above; for the first step, the band limit of
    //     every repeat entry that can apply); D + W below it too.
    //  3. Catches a full tick: HI - LO >= v * t / 3.6, v the speed of the next
    //     faster window of the step, top-speed for the fastest window.
    //  4. No overlap: a prompt begun anywhere in a window, at the speed the
    //     window is chosen below (the next faster window's speed; the rule's
    //     design speed for the fastest window), has ended at or above the top
    //     HI' of the nearer step's windows (the highest window of the steps
    //     below): LO - v * T / 3.6 >= HI'. The same for a main prompt begun at
    //     D + W at the design speed: D + W - v * T / 3.6 >= HI'.
    // A step whose phrase speaks no distance (the prompt at the maneuver,
    // single prompts) keeps 2 and 3; it has no main window. A slower window
    // lies inside the faster one before it: the engine tries a step's
    // windows in order, so a faster car outside its own window would be
    // given the slower one, chosen for less road than it needs.

    // The walk of rule 1 over a main window stops here (a band is a few kilometres).
    static constexpr int64_t kFarthestWalk = 100000;

    // One language with \D is enough here, so that the distance checks run if either text speaks
    // one. A main window asks for more: windows() requires \D in both languages.
    bool speaksDistance(const std::string &phrase) const
    {
        const int32_t p = s_.phraseIndex(phrase);
        if (p < 0) return false;
        const PhraseDef &ph = s_.phrases[static_cast<size_t>(p)];
        return ph.zh.find("\\D") != std::string::npos || ph.en.find("\\D") != std::string::npos;
    }

    static std::string nameOf(const Extra &e)
    {
        // Uses the spelling of the source line, so the author can search for the window named in a
        // refusal.
        return "extra " + std::to_string(e.speed) + ":" + std::to_string(e.low) + "-" + std::to_string(e.high);
    }

    static std::string metresText(double m)
    {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.1f m", m);
        return buf;
    }

    static std::string secondsText(double s)
    {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g s", s);
        return buf;
    }

    // Metres a car at kmh covers in the given seconds.
    static double metres(int32_t kmh, double seconds) { return kmh * seconds / 3.6; }

    // Rule 1 over lo..hi for a step distance (0: the car's own distance):
    // false with the refusal at the first distance not heard true.
    bool heardTrueOver(int line, const std::string &what, int64_t lo, int64_t hi, int32_t step)
    {
        // Tries every metre, both ends included, since rounding may be wrong at a single distance.
        // If lo is above hi there is nothing to try and the result is true.
        for (int64_t d = lo; d <= hi; ++d) {
            const auto at = static_cast<int32_t>(d);
            const int32_t spoken = rsx::spokenDistance(at, step);
            if (!rsx::heardTrue(at, spoken))
                return fail_(line, what + ": at " + std::to_string(at) + " m guidance would speak " +
                                       std::to_string(spoken) + " m, not heard true");
        }
        return true;
    }

    // The windows of one rule's steps in one file: rules 1-3 step by step, then 4.
    bool windows(const RuleDef &r, const RoadDef &a, bool frequent)
    {
        // The steps run from the farthest to the nearest, and the index k follows that order. The
        // list is the one the chosen file will hold, so a refusal that depends on the other steps
        // names the file.
        const std::vector<StepDef> steps = r.stepsFor(frequent);
        const std::string file = frequent ? " (frequent file)" : " (simple file)";
        // A rule whose steps are all marked frequent has none left in the simple file and is
        // refused here, although rules() saw that its full list was not empty.
        if (steps.empty()) return fail_(r.line, "a rule without steps" + file);
        if (r.type == kRuleTurn && !steps.back().followOn)
            return fail_(r.line, "the last step of a turn rule needs follow-on" + file);
        int64_t upper = s_.bandBound(r.type, a);   // the top of step k's band (exclusive)
        for (size_t k = 0; k < steps.size(); ++k) {
            const StepDef &st = steps[k];
            const bool speaks = speaksDistance(st.phrase);
            // Since upper becomes the distance of the step just handled, this also forces
            // distances to fall strictly from step to step; two steps at the same distance are
            // refused.
            if (st.distance >= upper) return fail_(st.line, "step not below the band above it" + file);
            if (st.window > 0) {
                // A main prompt may come anywhere in the band: it must say how far.
                const int32_t p = s_.phraseIndex(st.phrase);
                if (p >= 0 && (s_.phrases[static_cast<size_t>(p)].zh.find("\\D") == std::string::npos ||
                               s_.phrases[static_cast<size_t>(p)].en.find("\\D") == std::string::npos))
                    return fail_(st.line, "a main window with a phrase that speaks no distance");
                if (st.distance + st.window >= upper)
                    return fail_(st.line, "main window reaches the band above" + file);
                // Step 0 asks for the car's own distance, which is what a main prompt speaks. The
                // walk ends one metre below the band's top because upper is exclusive, and the
                // limit keeps it short when bandBound() found no entry and gave INT32_MAX.
                if (!heardTrueOver(st.line, "main window", st.distance + st.window,
                                   std::min(upper, kFarthestWalk) - 1, 0))
                    return false;
            }
            for (size_t j = 0; j < st.extras.size(); ++j) {
                const Extra &e = st.extras[j];
                const std::string w = nameOf(e) + ": ";
                // The window is chosen below this speed (the next faster window's).
                const int32_t faster = j == 0 ? a.speed : st.extras[j - 1].speed;
                // Speeds must fall from window to window. With a design speed of 80, windows for
                // 80, 60 and 40 are in order; the first may equal the design speed, but a later
                // one must lie below the one before it.
                if (e.speed > faster) return fail_(st.line, w + "speed above the next faster window or design speed");
                if (j > 0 && e.speed == faster) return fail_(st.line, w + "same speed twice");
                // Each slower window must lie within the one before it at both ends. With
                // 80:400-600 first, 60:350-500 is refused for its lower end, and 60:400-500 passes
                // this test.
                if (j > 0 && (e.low < st.extras[j - 1].low || e.high > st.extras[j - 1].high))
                    return fail_(st.line, w + "a slower window reaching outside the faster one before it");
                if (e.low < st.distance || e.high < e.low || e.high >= upper)
                    return fail_(st.line, w + "outside the step's band" + file);
                // The fastest window is tested at the top speed and not at the rule's design
                // speed, because cars above the design speed fall into that window too.
                const int32_t catchAt = j == 0 ? s_.topSpeed : faster;
                // A window narrower than one tick could be jumped over between two positions. At
                // 120 km/h and a tick of 1.25 s a car covers about 41.7 m, so 100-141 is refused
                // and 100-142 passes.
                if (e.high - e.low < metres(catchAt, s_.tickSeconds))
                    return fail_(st.line, w + "narrower than a full tick: " + secondsText(s_.tickSeconds) + " at " +
                                              std::to_string(catchAt) + " km/h (" +
                                              (j == 0 ? "the top speed" : "the next faster window's") + ") is " +
                                              metresText(metres(catchAt, s_.tickSeconds)));
                // Here the step's own distance is passed, not 0, because a prompt in an extra
                // window speaks a distance derived from both the car's position and the step.
                if (speaks && !heardTrueOver(st.line, nameOf(e), e.low, e.high, st.distance)) return false;
            }
            // Waypoints and destinations also have an arrival step with its own distance. The
            // approach windows must stay above it, otherwise an approach prompt could fall where
            // the arrival prompt is due.
            if (r.type == kRuleWayPoint || r.type == kRuleDestination) {
                const uint16_t arrive = r.type == kRuleWayPoint ? s_.wayArrive.distance : s_.destArrive.distance;
                for (const Extra &e : st.extras)
                    if (e.low <= arrive) return fail_(st.line, "window at or below the arrival distance");
                if (st.window > 0 && st.distance + st.window <= arrive)
                    return fail_(st.line, "main window at or below the arrival distance");
            }
            // The next step is nearer, and its band ends just below this step's distance. The
            // assignment must come after all the checks of this step, which still need the old
            // top.
            upper = st.distance;
        }
        // Runs only after the loop above has accepted every step, so the nearer windows that are
        // compared here are known to be well formed and inside their bands.
        for (size_t k = 0; k < steps.size(); ++k)
            if (speaksDistance(steps[k].phrase) && !clearOfNearer(steps, k, a, file)) return false;
        return true;
    }

    // Rule 4 for step k: each of its prompts has ended before a nearer
    // step's window can begin one.
    bool clearOfNearer(const std::vector<StepDef> &steps, size_t k, const RoadDef &a, const std::string &file)
    {
        const StepDef &st = steps[k];
        const double T = s_.promptSeconds;
        // The highest window of the nearer steps; nullptr none.
        const Extra *top = nullptr;
        // Nearer steps have larger indexes. The highest end among all of them is taken, not just
        // that of the next step, since the next step may have no extra windows. With none at all,
        // top stays null and nothing can overlap.
        for (size_t m = k + 1; m < steps.size(); ++m)
            for (const Extra &e : steps[m].extras)
                if (top == nullptr || e.high > top->high) top = &e;
        // Returns true when it has reported a refusal, the reverse of the fail_ convention, so the
        // callers turn it into false. Example: 6 s at 72 km/h is 120 m, so a prompt begun at 400 m
        // ends at 280 m; that clears a nearer window up to 250 m but not one up to 300 m.
        auto overlap = [&](const std::string &what, int64_t begun, int32_t kmh, const char *speedIs) {
            const double end = static_cast<double>(begun) - metres(kmh, T);
            if (top == nullptr || end >= top->high) return false;
            fail_(st.line, what + ": prompts overlap: a " + std::to_string(s_.promptSeconds) + " s prompt begun at " +
                               std::to_string(begun) + " m at " + std::to_string(kmh) + " km/h (" + speedIs +
                               ") ends at " + metresText(end) + ", below " + std::to_string(top->high) +
                               " m, the top of the nearer step's window " + nameOf(*top) +
                               "; a prompt begun in a window at the speed it is chosen below (a main prompt at D + W "
                               "at the design speed) must end at or above the top of the nearer step's windows" +
                               file);
            return true;
        };
        for (size_t j = 0; j < st.extras.size(); ++j) {
            const bool fastest = j == 0;
            // The low end is the latest place where a prompt of this window can begin, so it is
            // the hardest case, and higher starts end farther out. The speed is the upper limit at
            // which the window is chosen.
            if (overlap(nameOf(st.extras[j]), st.extras[j].low, fastest ? a.speed : st.extras[j - 1].speed,
                        fastest ? "the rule's design speed" : "the next faster window's speed"))
                return false;
        }
        if (st.window > 0 && overlap("main window", st.distance + st.window, a.speed, "the rule's design speed"))
            return false;
        return true;
    }

    bool follows()
    {
        // A follow-on step has no line number of its own, so refusals name the line of its head.
        for (const FollowDef &f : s_.follow) {
            if (s_.road(f.roads) == nullptr) return fail_(f.line, "unknown road type '" + f.roads + "'");
            if (f.steps.empty() || f.steps.size() > RSXF_MAX_RULE_STEPS) return fail_(f.line, "1 to 10 steps");
            for (size_t k = 0; k < f.steps.size(); ++k) {
                // Unlike the steps of a rule, a follow-on step may name a phrase whose texts are
                // both empty.
                if (!usePhrase(f.line, f.steps[k].phrase, Use::Follow, true)) return false;
                if (k > 0 && f.steps[k].distance >= f.steps[k - 1].distance)
                    return fail_(f.line, "follow-on steps must fall in distance");
            }
        }
        return true;
    }

    bool arrivals()
    {
        // Two one-second ticks at the arrival speed fall inside the arrival distance.
        const double twoTicks = 2.0 * s_.arriveSpeed / 3.6;
        for (const ArriveDef *a : {&s_.wayArrive, &s_.destArrive}) {
            // An empty name means that no arrive line was given for this target, since ArriveDef
            // is then still in its initial state.
            if (a->phrase.empty()) return fail_(0, "arrival step without a phrase");
            // At an arrival speed of 36 km/h two ticks cover 20 m, so a distance of 20 passes and
            // 19 is refused. With less, a car could pass the arrival distance with only one
            // position inside it.
            if (a->distance < twoTicks) return fail_(0, "arrival distance below two ticks at the arrival speed");
            if (!usePhrase(0, a->phrase, Use::Arrive, false)) return false;
        }
        if (s_.arrive1 <= 0 || s_.arrive2 <= 0 || s_.place <= 0) return fail_(0, "arrive distances missing");
        return true;
    }

    bool actions()
    {
        // The source may only add actions that neither table of maneuvercodes.h holds. model()
        // writes the source's actions last, so one with a table's id would replace the table's
        // type, picture and words.
        std::string why;
        const ActionDef *dest = nullptr, *arrived = nullptr;
        for (size_t i = 0; i < s_.actions.size(); ++i) {
            const ActionDef &a = s_.actions[i];
            for (size_t k = 0; k < i; ++k)
                if (s_.actions[k].id == a.id) return fail_(a.line, "action " + std::to_string(a.id) + " twice");
            for (const mc::ManeuverRow &row : mc::kManeuvers)
                if (row.action == a.id) return fail_(a.line, "action of the maneuver table (maneuvercodes.h)");
            for (const mc::FacilityRow &row : mc::kFacilities)
                if (row.action == a.id) return fail_(a.line, "action of the facility table (maneuvercodes.h)");
            if (a.type != mc::actionTypeOf(a.id))
                return fail_(a.line,
                             "type differs from maneuvercodes.h (" + std::to_string(mc::actionTypeOf(a.id)) + ")");
            if (!textFits(a.zh, &why) || !textFits(a.en, &why)) return fail_(a.line, why);
            // Both pointers refer to elements of the source's own list, which does not change
            // during the check. They are needed after the loop because the two entries may come in
            // either order.
            if (a.id == mc::kActionDestination) dest = &a;
            if (a.id == mc::kActionFinalApproach) arrived = &a;
        }
        if (dest == nullptr || arrived == nullptr) return fail_(0, "actions 5 and 6 missing");
        // The destination picture marks the end of the drive: the destination
        // road's action must not show it, or the drive ends as soon as the
        // destination becomes the next maneuver.
        if (dest->image == arrived->image) return fail_(dest->line, "action 5 shows the destination picture");
        return true;
    }

    bool limits()
    {
        for (bool frequent : {false, true}) {
            // Counts on the finished models and not on the source, because the limits concern what
            // goes into each file, and the two files differ in their number of steps.
            const Config c = s_.model(frequent);
            for (const Section &sec : c.sections) {
                if (sec.rules.size() > RSXF_MAX_RULES_OF_TYPE) return fail_(0, "more than 255 rules of a type");
                for (const Rule &r : sec.rules)
                    if (r.steps.size() > RSXF_MAX_RULE_STEPS) return fail_(0, "more than 10 steps in a rule");
            }
            if (c.follow.size() > RSXF_MAX_RULES_OF_TYPE) return fail_(0, "more than 255 follow-on rules");
            // Rules refer to steps by 1-based int16_t indexes, so 32767 is the last step that can
            // be named; one more would turn negative in the cast inside model().
            if (c.steps.size() > 32767) return fail_(0, "too many steps");
            if (c.roadTypes.size() > 65535) return fail_(0, "too many road types");
        }
        return true;
    }

    bool frequentVsSimple()
    {
        // The frequent list holds every step and the simple list leaves out the marked ones, so
        // the first count can never be lower. The test therefore fails exactly when no step is
        // marked frequent and the two files would hold the same steps.
        size_t simple = 0, frequent = 0;
        for (const RuleDef &r : s_.rules) {
            simple += r.stepsFor(false).size();
            frequent += r.stepsFor(true).size();
        }
        if (frequent <= simple) return fail_(0, "the frequent file needs more steps than the simple one");
        return true;
    }

    const Source &s_;
    Fail fail_;
};

void appendFile(const std::string &path, std::string *out, bool *ok)
{
    // Reads the whole file in one go and replaces the content of *out. If the file cannot be
    // opened, *out keeps its old content and only *ok tells the caller.
    std::ifstream in(path, std::ios::binary);
    if (!in) { *ok = false; return; }
    std::stringstream ss;
    ss << in.rdbuf();
    *out = ss.str();
    *ok = true;
}

}  // namespace

// ---- Source ---------------------------------------------------------------------------

std::vector<StepDef> RuleDef::stepsFor(bool frequent) const
{
    // Returns copies in source order, from far to near. The checks and model() both take their
    // steps from here, so what was checked is what gets written.
    std::vector<StepDef> out;
    for (const StepDef &s : steps)
        if (frequent || !s.frequentOnly) out.push_back(s);
    return out;
}

const RoadDef *Source::road(const std::string &name) const
{
    // The pointer refers into the roads list and is valid only until that list changes. An unknown
    // name gives nullptr, which callers must test for.
    for (const RoadDef &r : roads)
        if (r.name == name) return &r;
    return nullptr;
}

int32_t Source::phraseIndex(const std::string &name) const
{
    // The position is also the phrase number in the file, because model() writes the phrases in
    // this same order. Moving a phrase in the source thus renumbers the steps that use it.
    for (size_t i = 0; i < phrases.size(); ++i)
        if (phrases[i].name == name) return static_cast<int32_t>(i);
    return -1;
}

int32_t Source::bandBound(uint16_t type, const RoadDef &a) const
{
    // Single rules and all types from kRuleServiceArea up take every repeat entry into account;
    // the others only those whose group belongs to a class of the road type. This depends on the
    // numeric order of the type constants.
    const bool anyGroup = type == kRuleSingle || type >= kRuleServiceArea;
    int32_t bound = INT32_MAX;
    for (const Repeat &e : repeat) {
        bool used = anyGroup;
        for (uint32_t c = 1; c <= 31 && !used; ++c) used = a.hasClass(c) && repeatGroup(c) == e.group;
        // The smallest limit counts, since any of the entries may apply. If the road type covers
        // groups with limits of 3000 and 2000, the bound is 2000. With no entry in use it stays
        // INT32_MAX, which means no limit.
        if (used) bound = std::min(bound, e.bandLimit);
    }
    return bound;
}

const RuleDef *Source::matchRule(uint16_t type, uint32_t classA, uint32_t kindA, uint32_t classB,
                                 uint32_t kindB) const
{
    // The first rule that fits is returned, so the order in the source decides when road types
    // overlap, and a narrow rule must stand above a broad one. The second class and kind matter
    // only for turns.
    for (const RuleDef &r : rules) {
        if (r.type != type) continue;
        const RoadDef *a = road(r.roadsA);
        if (a == nullptr || !a->hasClass(classA) || !a->hasKind(kindA)) continue;
        if (type == kRuleTurn) {
            const RoadDef *b = road(r.roadsB);
            if (b == nullptr || !b->hasClass(classB) || !b->hasKind(kindB)) continue;
        }
        return &r;
    }
    return nullptr;
}

const FollowDef *Source::matchFollow(uint16_t announcedType, uint32_t roadClass, uint32_t kind) const
{
    // As with rules, the first fit wins. The type is that of the prompt already announced, and
    // nullptr means that no follow-on rule applies to this road.
    for (const FollowDef &f : follow) {
        const RoadDef *a = road(f.roads);
        if (f.type == announcedType && a != nullptr && a->hasClass(roadClass) && a->hasKind(kind)) return &f;
    }
    return nullptr;
}

Config Source::model(bool frequent) const
{
    // Turns names into numbers and gathers the tables for one of the two files. It reports no
    // errors, so the result is only meaningful for a source whose names have been checked.
    Config c;
    c.frequent = frequent;
    c.languages = {0, 1};
    for (const RoadDef &r : roads) c.roadTypes.push_back(RoadType{r.classMask, r.kindMask});
    auto roadIndex = [this](const std::string &name) -> uint16_t {
        // Road types are numbered from 1, which leaves 0 free for "none"; typeB is 0 in every rule
        // that is not a turn.
        for (size_t i = 0; i < roads.size(); ++i)
            if (roads[i].name == name) return static_cast<uint16_t>(i + 1);
        return 0;
    };
    auto phraseOf = [this](const std::string &name) -> uint16_t {
        const int32_t i = phraseIndex(name);
        // An unknown phrase becomes 0, which is also the number of the first phrase, so the result
        // alone cannot reveal a wrong name.
        return static_cast<uint16_t>(i < 0 ? 0 : i);
    };
    // Sections in the order of the configuration's rule lists.
    for (uint16_t type : {kRuleTurn, kRuleSingle, kRuleWayPoint, kRuleDestination, kRuleServiceArea, kRuleToll,
                          kRuleFacility10, kRuleFacility11, kRuleFacility12}) {
        Section sec;
        sec.type = type;
        for (const RuleDef &r : rules) {
            if (r.type != type) continue;
            Rule out;
            out.typeA = roadIndex(r.roadsA);
            out.typeB = r.type == kRuleTurn ? roadIndex(r.roadsB) : 0;
            for (const StepDef &s : r.stepsFor(frequent)) {
                Step st;
                st.distance = s.distance;
                st.window = s.window;
                st.phrase = phraseOf(s.phrase);
                st.level = s.level;
                st.followOn = s.followOn;
                st.extras = s.extras;
                c.steps.push_back(st);
                // All rules share one flat step list, and the size after the push is the 1-based
                // index of the step just added. If the first rule takes steps 1 to 3, the next
                // rule begins at 4.
                out.steps.push_back(static_cast<int16_t>(c.steps.size()));
            }
            sec.rules.push_back(out);
        }
        // A type without rules gets no section at all, so a reader of Config cannot assume a fixed
        // position for a type and must look at Section::type.
        if (!sec.rules.empty()) c.sections.push_back(sec);
    }
    for (const FollowDef &f : follow) {
        FollowRule out;
        out.type = f.type;
        out.typeA = roadIndex(f.roads);
        for (const FollowStepDef &s : f.steps) out.steps.push_back(FollowStep{s.distance, phraseOf(s.phrase)});
        c.follow.push_back(out);
    }
    // The order of the two texts must match c.languages, where entry 0 belongs to the first text
    // and entry 1 to the second; the action words below follow the same order.
    for (const PhraseDef &p : phrases) c.phrases.push_back(Phrase{{p.zh, p.en}});
    c.repeat = repeat;
    c.wayArrive = ArriveStep{wayArrive.distance, static_cast<uint16_t>(wayArrive.followOn ? 1 : 0),
                             static_cast<uint32_t>(phraseOf(wayArrive.phrase))};
    c.destArrive = ArriveStep{destArrive.distance, static_cast<uint16_t>(destArrive.followOn ? 1 : 0),
                              static_cast<uint32_t>(phraseOf(destArrive.phrase))};
    c.arrive1 = arrive1;
    c.arrive2 = arrive2;
    c.place = place;

    // Code map and actions: the maneuver table and the facility rows give
    // their codes, action ids, types, turn pictures and words; the source the
    // rest.
    for (const mc::ManeuverRow &row : mc::kManeuvers) c.codeMap.push_back(CodeMap{row.code, row.action});
    for (const mc::FacilityRow &row : mc::kFacilities) c.codeMap.push_back(CodeMap{row.code, row.action});
    // The action list is indexed by action id, so it must reach the highest id in use. Every id in
    // between that nobody defines keeps type 0, image 0 and two empty texts.
    size_t count = mc::kActionCount;
    for (const ActionDef &a : actions) count = std::max<size_t>(count, a.id + 1u);
    c.actions.assign(count, Action{0, 0, {"", ""}});
    for (const mc::ManeuverRow &row : mc::kManeuvers)
        c.actions[row.action] = Action{row.actionType, row.image, {row.textZh, row.textEn}};
    for (const mc::FacilityRow &row : mc::kFacilities)
        c.actions[row.action] = Action{row.actionType, row.image, {row.textZh, row.textEn}};
    // Comes last and fills the ids left open by the tables. The index is in range because count
    // was raised to at least id + 1 for each of these actions.
    for (const ActionDef &a : actions) c.actions[a.id] = Action{a.type, a.image, {a.zh, a.en}};
    return c;
}

// May be called with a null error when only the answer matters.
bool checkSource(const Source &src, std::string *error) { return Checker(src, error).run(); }

bool parseSource(const std::string &text, Source *out, std::string *error)
{
    *out = Source{};
    Parser parser(out, error);
    std::stringstream ss(text);
    std::string line;
    int n = 0;
    while (std::getline(ss, line)) {
        // Blank and comment lines are counted too, so the number in an error matches the line
        // shown in an editor.
        ++n;
        std::vector<std::string> words;
        std::string why;
        if (!tokenize(line, &words, &why)) return Fail{error}(n, why);
        if (words.empty()) continue;
        if (!parser.line(n, words)) return false;
    }
    // The checks wait until all lines are read, because an entry may name a road type or phrase
    // defined further down. On failure *out still holds what was parsed and should not be used.
    return checkSource(*out, error);
}

bool loadSource(const std::string &path, Source *out, std::string *error)
{
    std::string text;
    bool ok = false;
    appendFile(path, &text, &ok);
    if (!ok) return Fail{error}(0, "cannot read " + path);
    if (!parseSource(text, out, error)) {
        if (error != nullptr) *error = path + ": " + *error;
        return false;
    }
    return true;
}

bool writeFiles(const Source &src, const std::string &dir, std::string *error)
{
    // An empty dir stays empty, so the files go to the current directory; otherwise exactly one
    // slash is ensured before the file name.
    std::string base = dir;
    if (!base.empty() && base.back() != '/') base += '/';
    // Writes the simple file first. If the frequent one then fails, the new simple file stays in
    // place, so after an error the two files may come from different sources.
    for (bool frequent : {false, true}) {
        const std::vector<uint8_t> bytes = write(src.model(frequent));
        const std::string path = base + (frequent ? RSX_FILE_FREQUENT : RSX_FILE_SIMPLE);
        std::FILE *f = std::fopen(path.c_str(), "wb");
        const bool ok = f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        // Closing is tested as well, since buffered bytes may reach the disk only now and a full
        // disk can show up here first. The file is closed even when fwrite fell short, before that
        // failure is reported below.
        if (f != nullptr && std::fclose(f) != 0) return Fail{error}(0, "cannot write " + path);
        if (!ok) return Fail{error}(0, "cannot write " + path);
    }
    return true;
}

}  // namespace navi::soundcfg
