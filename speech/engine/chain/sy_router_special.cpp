// The symbols the chunk router reads itself (sy_router_special.h): a
// one-symbol chunk (type 2, two GBK bytes) that is a numbered list mark, a
// syllabary symbol, a Greek letter or a row of the symbol table becomes the
// chunks of its reading, each routed as a chunk of its own. Everything else
// is routed unchanged.
#include "speech/engine/chain/sy_router_special.h"

#include "speech/engine/data/sy_engine_data.h"
#include "speech/engine/frame/sy_mem.h"

namespace {

// GBK codes the reading rules name.
constexpr uint16_t kIdeographicFullStop = 0xA1A3;  // "。"
constexpr uint16_t kFullWidthFullStop = 0xA3AE;    // "．"
constexpr uint16_t kNumberSign = 0xA3A3;           // "＃"
constexpr uint16_t kAsterisk = 0xA3AA;             // "＊"
constexpr uint16_t kSlash = 0xA3AF;                // "／"
constexpr uint16_t kBackslash = 0xA3DC;            // "＼"
constexpr uint16_t kVerticalBar = 0xA3FC;          // "｜"
constexpr uint16_t kTilde = 0xA1AB;                // "～"

// A run of numbered list marks in row A2: trail bytes first..last stand for
// the numbers 1.. (trail - base).
struct MarkRun {
    uint8_t first;
    uint8_t last;
    uint8_t base;
    bool fullStop;       // "1." to "20.": a full stop before and after
    bool alwaysChinese;  // the parenthesised Chinese numerals
};
constexpr MarkRun kMarks[] = {
    {0xB1, 0xC4, 0xB0, true, false},   // 1. .. 20.
    {0xA1, 0xAA, 0xA0, false, false},  // small roman i .. x
    {0xC5, 0xD8, 0xC4, false, false},  // (1) .. (20)
    {0xD9, 0xE2, 0xD8, false, false},  // circled 1 .. 10
    {0xE5, 0xEE, 0xE4, false, true},   // parenthesised Chinese one .. ten
    {0xF1, 0xFC, 0xF0, false, false},  // roman I .. XII
};

constexpr const char *kOrdinals[20] = {
    "first",     "second",     "third",      "fourth",     "fifth",     "sixth",     "seventh",
    "eighth",    "ninth",      "tenth",      "eleventh",   "twelfth",   "thirteenth", "fourteenth",
    "fifteenth", "sixteenth", "seventeenth", "eighteenth", "nineteenth", "twentieth",
};

// Greek letters in alphabet order: capitals A6A1..A6B8, small A6C1..A6D8.
constexpr const char *kGreek[24] = {
    "Alpha", "Beta", "Gamma", "Delta",   "Epsilon", "Zeta", "Eta",     "Theta",
    "Iota",  "Kappa", "Lambda", "Mu",    "Nu",      "Xi",   "Omicron", "Pi",
    "Rho",   "Sigma", "Tau",   "Upsilon", "Phi",    "Chi",  "Psi",     "Omega",
};

constexpr uint8_t kGreekCapitalFirst = 0xA1;
constexpr uint8_t kGreekSmallFirst = 0xC1;
constexpr uint8_t kGreekCount = 24;
constexpr uint8_t kSyllabaryFirst = 0xA1;
constexpr uint8_t kHiraganaLast = 0xF3;  // row A4
constexpr uint8_t kKatakanaLast = 0xF6;  // row A5

bool english(const syRouter *router)
{
    return router->langDesc != nullptr && router->langDesc[0] == SY_LANG_ENGLISH;
}

// Routes the pieces one after another; the last piece's result, or 0 as
// soon as a call fails.
class Pieces {
public:
    explicit Pieces(syRouter *router) : router_(router) {}

    bool add(uint32_t type, const uint8_t *text, uint32_t length)
    {
        result_ = syRouter_RouteChunk(router_, type, text, length);
        if (!syEnv_Ok(router_->env)) {
            result_ = 0;
            return false;
        }
        return true;
    }
    bool add(uint32_t type, const char *text)
    {
        return add(type, reinterpret_cast<const uint8_t *>(text), syStr_Length(text));
    }
    bool addSymbol(uint16_t code)
    {
        const uint8_t bytes[2] = {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
        return add(SY_CHUNK_SYMBOL, bytes, 2);
    }
    int32_t result() const { return result_; }

private:
    syRouter *router_;
    int32_t result_ = 0;
};

// A numbered list mark: its number as digits (Chinese) or as an ordinal
// (English), the full-stop forms between two full stops.
int32_t readMark(syRouter *router, const MarkRun &run, uint8_t trail)
{
    const uint32_t number = static_cast<uint32_t>(trail - run.base);
    Pieces pieces(router);
    if (run.fullStop && !pieces.addSymbol(kIdeographicFullStop))
        return 0;
    bool going = true;
    if (english(router) && !run.alwaysChinese) {
        going = pieces.add(SY_CHUNK_LATIN, kOrdinals[number - 1]);
    } else {
        char digits[3];
        uint32_t n = 0;
        if (number >= 10)
            digits[n++] = static_cast<char>('0' + number / 10);
        digits[n++] = static_cast<char>('0' + number % 10);
        going = pieces.add(SY_CHUNK_DIGITS, reinterpret_cast<const uint8_t *>(digits), n);
    }
    if (going && run.fullStop)
        pieces.addSymbol(kFullWidthFullStop);
    return pieces.result();
}

// A symbol-table reading: each blank-separated word as a chunk, Chinese
// words (first byte above 127) as type 3, others as type 4.
int32_t readWords(syRouter *router, const char *reading)
{
    Pieces pieces(router);
    const auto *text = reinterpret_cast<const uint8_t *>(reading);
    const uint32_t length = syStr_Length(reading);
    uint32_t start = 0;
    while (start < length) {
        uint32_t end = start;
        while (end < length && text[end] != ' ')
            ++end;
        if (end > start) {
            const uint32_t type = text[start] > 127 ? SY_CHUNK_CHINESE : SY_CHUNK_LATIN;
            if (!pieces.add(type, text + start, end - start))
                return 0;
        }
        start = end + 1;
    }
    return pieces.result();
}

const sySymbolRow *findSymbol(uint16_t code)
{
    for (uint32_t i = 0; i < syData_SymbolCount; ++i) {
        if (syData_Symbols[i].code == code)
            return &syData_Symbols[i];
    }
    return nullptr;
}

}  // namespace

int syRouter_ReadSymbol(syRouter *router, uint32_t type, const uint8_t *text, uint32_t length, int32_t *result)
{
    if (type != SY_CHUNK_SYMBOL || length != 2)
        return 0;
    const uint8_t lead = text[0];
    const uint8_t trail = text[1];
    const uint16_t code = static_cast<uint16_t>(lead << 8 | trail);

    if (lead == 0xA2) {
        for (const MarkRun &run : kMarks) {
            if (trail >= run.first && trail <= run.last) {
                *result = readMark(router, run, trail);
                return 1;
            }
        }
    }
    if ((lead == 0xA4 && trail >= kSyllabaryFirst && trail <= kHiraganaLast) ||
        (lead == 0xA5 && trail >= kSyllabaryFirst && trail <= kKatakanaLast)) {
        *result = syRouter_RouteChunk(router, SY_CHUNK_KANA, text, length);
        return 1;
    }
    if (lead == 0xA6) {
        int32_t index = -1;
        if (trail >= kGreekCapitalFirst && trail < kGreekCapitalFirst + kGreekCount)
            index = trail - kGreekCapitalFirst;
        else if (trail >= kGreekSmallFirst && trail < kGreekSmallFirst + kGreekCount)
            index = trail - kGreekSmallFirst;
        if (index >= 0) {
            Pieces pieces(router);
            pieces.add(SY_CHUNK_LATIN, kGreek[index]);
            *result = pieces.result();
            return 1;
        }
    }
    // Prosody marks while given prosody is on.
    if (router->givenProsody && (code == kNumberSign || code == kAsterisk))
        return 0;
    const sySymbolRow *row = findSymbol(code);
    if (row == nullptr)
        return 0;
    if (english(router)) {
        *result = readWords(router, row->en);
        return 1;
    }
    // Separators the user modes keep as they are (in Chinese).
    if ((router->userMode == 1 && (code == kSlash || code == kBackslash || code == kVerticalBar)) ||
        (router->userMode == 2 && code == kTilde))
        return 0;
    *result = readWords(router, row->cn);
    return 1;
}
