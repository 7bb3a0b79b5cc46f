/*
 * Prompt text assembly for the voice prompts: every composer (turn, journey,
 * facility and on-demand prompts) builds its text here from a configured
 * phrase, the wordings of distances and places, the action words of the
 * configuration, the kernel's words and names from the map or the journey.
 *
 * Two kinds of text go into a prompt. Authored text (the phrase, action
 * words, kernel words and the wordings made here) is trusted: it is inserted
 * whole, and a prompt whose authored part does not fit is refused. Map text
 * (road, sign, special and journey-point names) is data: it loses the markup
 * brackets the speech engine would read as control tags, it is never
 * searched for placeholders, and it is what gets cut when a prompt would
 * not fit into the 200 units of the pending prompt text.
 *
 * Numbers are written with integer arithmetic, never with the C library's
 * locale-dependent formatting. Nothing here allocates.
 */
#include "Engine/guide/prompt/rsx_text.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Engine/guide/kernel/rsx_sound.h"
#include "speech/tts_services.h"

namespace {

constexpr int32_t kMaxUnits = RSX_TEXT_UNITS - 1;  // units of a prompt text without its terminator
// Longest phrase looked at: the configuration's texts are at most 255 bytes, so this is never reached by a
// read configuration; it bounds the scan of a string that lost its terminator.
constexpr int32_t kMaxPhraseUnits = 4096;

// A UTF-16 literal as GCHAR units (GCHAR is uint16_t, not char16_t).
template <size_t N>
struct Text {
    GCHAR s[N];
    constexpr Text(const char16_t (&in)[N]) : s{}
    {
        for (size_t i = 0; i < N; ++i) s[i] = static_cast<GCHAR>(in[i]);
    }
    static constexpr int32_t length() { return static_cast<int32_t>(N) - 1; }
};

constexpr Text kPhDistance(u"\\D");
constexpr Text kPhAction(u"\\A");
constexpr Text kPhName(u"\\S");
constexpr Text kPhPoint(u"\\P");
constexpr Text kPhSignS(u"$S");
constexpr Text kPhSignR(u"$R");
constexpr Text kPhSignF(u"$F");
constexpr Text kPhLane(u"[lc]");
constexpr Text kPhNearby(u"[nearby]");
constexpr Text kPhDir(u"[dir]");
constexpr Text kPhDis(u"[dis]");
constexpr Text kPhNsa(u"NSA");

struct Placeholder {
    const GCHAR *text;
    int32_t length;
};
constexpr Placeholder kPlaceholders[RSX_PH_COUNT] = {
    {kPhDistance.s, kPhDistance.length()}, {kPhAction.s, kPhAction.length()}, {kPhName.s, kPhName.length()},
    {kPhPoint.s, kPhPoint.length()},       {kPhSignS.s, kPhSignS.length()},   {kPhSignR.s, kPhSignR.length()},
    {kPhSignF.s, kPhSignF.length()},       {kPhLane.s, kPhLane.length()},     {kPhNearby.s, kPhNearby.length()},
    {kPhDir.s, kPhDir.length()},           {kPhDis.s, kPhDis.length()},       {kPhNsa.s, kPhNsa.length()},
};

// Side of the place seen from the arrival point (angle in degrees, counted like the route's turn angles).
constexpr Text kSideAheadZh(u"位于您的正前方");
constexpr Text kSideFrontRightZh(u"位于您的右前方");
constexpr Text kSideRoadRightZh(u"位于道路右侧");
constexpr Text kSideRoadLeftZh(u"位于道路左侧");
constexpr Text kSideFrontLeftZh(u"位于您的左前方");
constexpr Text kSideFrontRightEn(u"on your right ");
constexpr Text kSideRoadRightEn(u"on the right side of the road ");
constexpr Text kSideRoadLeftEn(u"on the left side of the road ");
constexpr Text kSideFrontLeftEn(u"on your left ");

constexpr Text kPlaceInEn(u"in ");
constexpr Text kPlaceAtZh(u"处");

// U-turn words of the action table and the side part a turn-side bit drops.
constexpr Text kUTurnLeftEn(u"make an U-turn on the left");
constexpr Text kUTurnRightEn(u"make an U-turn on the right");
constexpr Text kUTurnEn(u"make an U-turn");
constexpr Text kUTurnLeftZh(u"左调头");
constexpr Text kUTurnRightZh(u"右调头");

bool highSurrogate(GCHAR u) { return u >= 0xD800 && u <= 0xDBFF; }
bool lowSurrogate(GCHAR u) { return u >= 0xDC00 && u <= 0xDFFF; }

int32_t length(const GCHAR *s, int32_t max)
{
    if (s == nullptr) return 0;
    int32_t n = 0;
    while (n < max && s[n] != 0) ++n;
    return n;
}

// The first n units of s (n <= its length) shortened so that no surrogate pair is split.
int32_t cutAtCharacter(const GCHAR *s, int32_t n)
{
    if (n > 0 && highSurrogate(s[n - 1]) && lowSurrogate(s[n])) return n - 1;
    return n;
}

bool matchAt(const GCHAR *s, int32_t sLength, int32_t at, const GCHAR *p, int32_t pLength)
{
    if (at < 0 || pLength <= 0 || at + pLength > sLength) return false;
    for (int32_t k = 0; k < pLength; ++k) {
        if (s[at + k] != p[k]) return false;
    }
    return true;
}

int32_t find(const GCHAR *s, int32_t sLength, const GCHAR *p, int32_t pLength, int32_t from)
{
    for (int32_t at = from; at + pLength <= sLength; ++at) {
        if (matchAt(s, sLength, at, p, pLength)) return at;
    }
    return -1;
}

// Bounded writer of a wording: either the whole wording fits or nothing is written.
struct Writer {
    GCHAR *out;
    int32_t units;
    int32_t n = 0;
    bool ok = true;

    Writer(GCHAR *o, int32_t u) : out(o), units(u) { ok = out != nullptr && units > 0; }
    void unit(GCHAR u)
    {
        if (!ok || n + 1 >= units) {
            ok = false;
            return;
        }
        out[n++] = u;
    }
    void text(const GCHAR *s)
    {
        for (int32_t k = 0; s != nullptr && s[k] != 0 && ok; ++k) unit(s[k]);
    }
    // A unit word after a number: a word in the plural form of a language
    // that has one (ending in "s") loses the "s" after exactly one.
    void unitWord(const GCHAR *s, bool one)
    {
        int32_t len = 0;
        while (s != nullptr && s[len] != 0) ++len;
        if (one && len > 1 && s[len - 1] == u's' && s[len - 2] >= u'a' && s[len - 2] <= u'z') --len;
        for (int32_t k = 0; k < len && ok; ++k) unit(s[k]);
    }
    void number(int64_t v)
    {
        GCHAR digits[24];
        int32_t count = 0;
        do {
            digits[count++] = static_cast<GCHAR>(u'0' + v % 10);
            v /= 10;
        } while (v > 0 && count < 24);
        while (count > 0) unit(digits[--count]);
    }
    int32_t finish()
    {
        if (!ok) {
            if (out != nullptr && units > 0) out[0] = 0;
            return 0;
        }
        out[n] = 0;
        return n;
    }
};

// D raised to the next multiple of step (unchanged when it is one); D > 0.
int64_t raise(int32_t d, int32_t step) { return (static_cast<int64_t>(d) + step - 1) / step * step; }

// Kilometres of a multiple of 100 m: "2" or "1.1", then the kilometre word.
void kilometres(Writer &w, int64_t metres, const GCHAR *km)
{
    w.number(metres / 1000);
    if (metres % 1000 != 0) {
        w.unit(u'.');
        w.unit(static_cast<GCHAR>(u'0' + metres % 1000 / 100));
    }
    w.unitWord(km, metres == 1000);
}

// The distance wording below 10 km and beyond: "\D" of every prompt.
void distance(Writer &w, int32_t d, const GCHAR *km, const GCHAR *m)
{
    if (d >= 1000) {
        kilometres(w, raise(d, 100), km);
    } else if (d >= 100) {
        const int64_t r = raise(d, 50);
        if (r == 1000) {
            kilometres(w, r, km);
        } else {
            w.number(r);
            w.text(m);
        }
    } else {
        w.number(raise(d, 10));
        w.text(m);
    }
}

// Removes count units at at from a zero-terminated text of length n.
void removeUnits(GCHAR *s, int32_t n, int32_t at, int32_t count)
{
    std::memmove(s + at, s + at + count, sizeof(GCHAR) * static_cast<size_t>(n - at - count + 1));
}

struct Span {
    int32_t at = 0, length = 0, ph = 0;
};

}  // namespace

extern "C" {

int32_t RouteSouEx_FindPlaceholder(const GCHAR *s, int32_t ph)
{
    if (s == nullptr || ph < 0 || ph >= RSX_PH_COUNT) return -1;
    const Placeholder &p = kPlaceholders[ph];
    return find(s, length(s, kMaxPhraseUnits), p.text, p.length, 0);
}

int32_t RouteSouEx_ExpandPhrase(const GCHAR *phrase, const tagRSXFILL *fill, tagRSXTEXT *out)
{
    if (out == nullptr) return GUIDE_FAIL;
    out->szText[0] = 0;
    out->nLength = 0;
    const int32_t phraseLength = length(phrase, kMaxPhraseUnits);
    if (phraseLength == 0) return GUIDE_FAIL;

    // The occurrence each placeholder replaces, found in the phrase alone: an occurrence that overlaps one
    // already taken is not one (the earlier placeholder in the search order wins).
    Span spans[RSX_PH_COUNT];
    int32_t spanCount = 0;
    for (int32_t ph = 0; fill != nullptr && ph < RSX_PH_COUNT; ++ph) {
        if (fill->aucMode[ph] == RSX_FILL_KEEP) continue;
        const Placeholder &p = kPlaceholders[ph];
        for (int32_t from = 0;;) {
            const int32_t at = find(phrase, phraseLength, p.text, p.length, from);
            if (at < 0) break;
            bool overlaps = false;
            for (int32_t k = 0; k < spanCount; ++k) {
                overlaps = overlaps || (at < spans[k].at + spans[k].length && spans[k].at < at + p.length);
            }
            if (!overlaps) {
                spans[spanCount++] = Span{at, p.length, ph};
                break;
            }
            from = at + 1;
        }
    }
    for (int32_t i = 1; i < spanCount; ++i) {  // text order
        for (int32_t k = i; k > 0 && spans[k].at < spans[k - 1].at; --k) {
            const Span t = spans[k];
            spans[k] = spans[k - 1];
            spans[k - 1] = t;
        }
    }

    // The authored part: the phrase without its replaced placeholders, plus the authored inserts.
    int32_t authored = phraseLength;
    int32_t inserted[RSX_PH_COUNT] = {};
    GCHAR mapText[RSX_PH_COUNT][RSX_TEXT_UNITS];
    int32_t mapUnits = 0;
    for (int32_t i = 0; i < spanCount; ++i) {
        const int32_t ph = spans[i].ph;
        authored -= spans[i].length;
        if (fill->aucMode[ph] == RSX_FILL_TEXT) {
            inserted[i] = length(fill->apszText[ph], kMaxPhraseUnits);
            authored += inserted[i];
        } else if (fill->aucMode[ph] == RSX_FILL_MAPTEXT) {
            inserted[i] = RouteSouEx_StripMarkup(fill->apszText[ph], mapText[i], RSX_TEXT_UNITS);
            mapUnits += inserted[i];
        }
    }
    if (authored > kMaxUnits) return GUIDE_FAIL;

    // Map texts give way, the last one in the text first.
    for (int32_t i = spanCount - 1; i >= 0 && authored + mapUnits > kMaxUnits; --i) {
        if (fill->aucMode[spans[i].ph] != RSX_FILL_MAPTEXT) continue;
        const int32_t excess = authored + mapUnits - kMaxUnits;
        const int32_t keep = inserted[i] > excess ? cutAtCharacter(mapText[i], inserted[i] - excess) : 0;
        mapUnits -= inserted[i] - keep;
        inserted[i] = keep;
    }

    int32_t n = 0;
    int32_t at = 0;
    for (int32_t i = 0; i <= spanCount; ++i) {
        const int32_t end = i < spanCount ? spans[i].at : phraseLength;
        std::memcpy(out->szText + n, phrase + at, sizeof(GCHAR) * static_cast<size_t>(end - at));
        n += end - at;
        if (i == spanCount) break;
        const uint8_t mode = fill->aucMode[spans[i].ph];
        const GCHAR *insert = mode == RSX_FILL_TEXT ? fill->apszText[spans[i].ph] : mapText[i];
        if (mode != RSX_FILL_REMOVE && inserted[i] > 0) {
            std::memcpy(out->szText + n, insert, sizeof(GCHAR) * static_cast<size_t>(inserted[i]));
            n += inserted[i];
        }
        at = spans[i].at + spans[i].length;
    }
    out->szText[n] = 0;
    out->nLength = n;
    return 0;
}

int32_t RouteSouEx_AppendText(tagRSXTEXT *t, const GCHAR *s, int32_t whole)
{
    if (t == nullptr) return GUIDE_FAIL;
    // A length that does not describe the text (a record filled by hand) is measured again.
    if (t->nLength < 0 || t->nLength > kMaxUnits || t->szText[t->nLength] != 0) {
        t->nLength = length(t->szText, kMaxUnits);
        t->szText[t->nLength] = 0;
    }
    const int32_t add = length(s, kMaxPhraseUnits);
    const int32_t room = kMaxUnits - t->nLength;
    if (add > room && whole != 0) return GUIDE_FAIL;
    const int32_t take = add > room ? cutAtCharacter(s, room) : add;
    if (take > 0) std::memcpy(t->szText + t->nLength, s, sizeof(GCHAR) * static_cast<size_t>(take));
    t->nLength += take;
    t->szText[t->nLength] = 0;
    return take == add ? 0 : GUIDE_FAIL;
}

int32_t RouteSouEx_LeadsWithSeparator(const GCHAR *s)
{
    if (s == nullptr) return 0;
    switch (s[0]) {
    case u',': case u'\uFF0C':   // comma, fullwidth comma
    case u':': case u'\uFF1A':   // colon, fullwidth colon
    case u';': case u'\uFF1B':   // semicolon, fullwidth semicolon
    case u'\u3001':              // ideographic comma
    case u'.': case u'\u3002':   // full stop, ideographic full stop
        return 1;
    default: return 0;
    }
}

int32_t RouteSouEx_DistanceText(int32_t metres, const GCHAR *km, const GCHAR *m, GCHAR *out, int32_t units)
{
    Writer w(out, units);
    if (metres <= 0) return w.finish();  // no text
    distance(w, metres, km, m);
    return w.finish();
}

int32_t RouteSouEx_KilometreText(int32_t metres, const GCHAR *km, GCHAR *out, int32_t units)
{
    Writer w(out, units);
    if (metres <= 0) return w.finish();  // no text
    kilometres(w, raise(metres, metres >= 10001 ? 1000 : 100), km);
    return w.finish();
}

int32_t RouteSouEx_ServiceAreaDistanceText(int32_t metres, const GCHAR *km, const GCHAR *m, GCHAR *out, int32_t units)
{
    Writer w(out, units);
    if (metres <= 0) return w.finish();  // no text
    if (metres > 10000) {
        kilometres(w, raise(metres, 1000), km);
    } else {
        distance(w, metres, km, m);
    }
    return w.finish();
}

int32_t RouteSouEx_PlaceText(int32_t metres, int32_t language, const GCHAR *km, const GCHAR *m, GCHAR *out,
                             int32_t units)
{
    Writer w(out, units);
    if (metres <= 0) return w.finish();  // no text
    if (language == 1) w.text(kPlaceInEn.s);
    distance(w, metres, km, m);
    if (language != 1) w.text(kPlaceAtZh.s);
    return w.finish();
}

int32_t RouteSouEx_SideText(double angle, int32_t language, GCHAR *out, int32_t units)
{
    Writer w(out, units);
    if (!std::isfinite(angle)) return w.finish();  // no text
    double a = std::fmod(angle, 360.0);
    if (a < 0) a += 360.0;
    const bool en = language == 1;
    if (a < 5 || a >= 355) {
        if (!en) w.text(kSideAheadZh.s);
    } else if (a < 50) {
        w.text(en ? kSideFrontRightEn.s : kSideFrontRightZh.s);
    } else if (a < 180) {
        w.text(en ? kSideRoadRightEn.s : kSideRoadRightZh.s);
    } else if (a < 310) {
        w.text(en ? kSideRoadLeftEn.s : kSideRoadLeftZh.s);
    } else {
        w.text(en ? kSideFrontLeftEn.s : kSideFrontLeftZh.s);
    }
    return w.finish();
}

void RouteSouEx_UTurnWording(GCHAR *text, int32_t sideBit)
{
    if (text == nullptr) return;
    int32_t n = length(text, kMaxPhraseUnits);
    // English: "make an U-turn on the left" keeps "make an U-turn".
    const GCHAR *en = sideBit == 0 ? kUTurnLeftEn.s : kUTurnRightEn.s;
    const int32_t enLength = sideBit == 0 ? kUTurnLeftEn.length() : kUTurnRightEn.length();
    int32_t at = find(text, n, en, enLength, 0);
    if (at >= 0) {
        removeUnits(text, n, at + kUTurnEn.length(), enLength - kUTurnEn.length());
        n -= enLength - kUTurnEn.length();
    }
    // Chinese: "左调头" keeps "调头".
    const GCHAR *zh = sideBit == 0 ? kUTurnLeftZh.s : kUTurnRightZh.s;
    at = find(text, n, zh, kUTurnLeftZh.length(), 0);  // both sides are three units
    if (at >= 0) removeUnits(text, n, at, 1);
}

int32_t RouteSouEx_StripMarkup(const GCHAR *in, GCHAR *out, int32_t units) { return GTTS_PlainText(in, out, units); }

// ---- The four string helpers over unbounded zero-terminated strings ----------------------

GCHAR *RouteSouEx_DeleteGcharStr_s(GCHAR *s, const GCHAR *pattern, int32_t pos)
{
    if (s == nullptr || pattern == nullptr || pos < 0) return s;
    int32_t count = length(pattern, INT32_MAX);
    const int32_t n = length(s, INT32_MAX);
    if (count == 0 || pos >= n) return s;
    if (count > n - pos) count = n - pos;
    removeUnits(s, n, pos, count);
    return s;
}

GCHAR *RouteSouEx_GcharInsertGchar(GCHAR *s, const GCHAR *insert, int32_t pos)
{
    if (s == nullptr || insert == nullptr || pos < 0) return s;
    const int32_t n = length(s, INT32_MAX);
    const int32_t add = length(insert, INT32_MAX);
    if (pos > n || add == 0) return s;
    std::memmove(s + pos + add, s + pos, sizeof(GCHAR) * static_cast<size_t>(n - pos + 1));
    std::memcpy(s + pos, insert, sizeof(GCHAR) * static_cast<size_t>(add));
    return s;
}

GCHAR *RouteSouEx_DeleteGcharStr(GCHAR *s, const GCHAR *set)
{
    if (s == nullptr || set == nullptr) return s;
    const int32_t setLength = length(set, INT32_MAX);
    int32_t n = 0;
    for (int32_t k = 0; s[k] != 0; ++k) {
        bool drop = false;
        for (int32_t j = 0; j < setLength && !drop; ++j) drop = s[k] == set[j];
        if (!drop) s[n++] = s[k];
    }
    s[n] = 0;
    return s;
}

int32_t RouteSouEx_DeleteGchar(GCHAR *s, GCHAR unit)
{
    if (s == nullptr) return 0;
    int32_t n = 0;
    for (int32_t k = 0; s[k] != 0; ++k) {
        if (s[k] != unit) s[n++] = s[k];
    }
    s[n] = 0;
    return n;
}

}  // extern "C"

void RouteSouEx_TidySpoken(GCHAR *text)
{
    if (text == nullptr) return;
    const auto blank = [](GCHAR c) { return c == u' ' || c == u'\t'; };
    const auto mark = [](GCHAR c) {
        return c == u',' || c == u'.' || c == u';' || c == u':' || c == u'!' || c == u'?' || c == u'\uFF0C' ||
               c == u'\u3002' || c == u'\uFF1A' || c == u'\uFF1B' || c == u'\u3001';
    };
    const auto latin = [](GCHAR c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    };
    int32_t len = 0;
    while (text[len] != 0 && len < GUIDE_PENDING_UNITS - 1) ++len;
    GCHAR out[2 * GUIDE_PENDING_UNITS];
    // Dropping blanks only shortens the text; the blanks after commas are
    // left out when the text would no longer fit with them.
    const auto tidy = [&](bool commaBlanks) {
        int32_t n = 0;
        for (int32_t i = 0; i < len; ++i) {
            const GCHAR c = text[i];
            if (blank(c)) {
                // Kept only between two words: not at the start, not doubled, not before a mark or the end.
                int32_t j = i;
                while (j < len && blank(text[j])) ++j;
                if (n > 0 && j < len && !mark(text[j]) && !blank(out[n - 1])) out[n++] = u' ';
                i = j - 1;
                continue;
            }
            out[n++] = c;
            if (commaBlanks && (c == u',' || c == u';' || c == u':') && i + 1 < len && latin(text[i + 1]))
                out[n++] = u' ';
        }
        return n;
    };
    int32_t n = tidy(true);
    if (n > GUIDE_PENDING_UNITS - 1) n = tidy(false);
    for (int32_t k = 0; k < n; ++k) text[k] = out[k];
    text[n] = 0;
}
