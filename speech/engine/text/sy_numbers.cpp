// Number readings in Chinese (GBK characters into a buffer) and English
// (words through an emit callback). The Chinese readers check their input and
// size their output before the first byte is written, so a refused call
// leaves the caller's buffer, length and cursor as they were.
#include "speech/engine/text/sy_numbers.h"

#include <cstddef>
#include <cstring>

namespace {

// Two-byte GBK codes, high byte first.
constexpr uint16_t kZero = 0xC1E3;   // 零
constexpr uint16_t kYao = 0xE7DB;    // 幺
constexpr uint16_t kLiang = 0xC1BD;  // 两
constexpr uint16_t kTen = 0xCAAE;    // 十
constexpr uint16_t kHundred = 0xB0D9;  // 百
constexpr uint16_t kThousand = 0xC7A7;  // 千
constexpr uint16_t kWan = 0xCDF2;    // 万
constexpr uint16_t kYi = 0xD2DA;     // 亿
constexpr uint16_t kPoint = 0xB5E3;  // 点
// 零 一 二 三 四 五 六 七 八 九
constexpr uint16_t kDigits[10] = {0xC1E3, 0xD2BB, 0xB6FE, 0xC8FD, 0xCBC4, 0xCEE5, 0xC1F9, 0xC6DF, 0xB0CB, 0xBEC5};
// Place units by the digits left in a four-digit group (2, 3, 4).
constexpr uint16_t kUnits[5] = {0, 0, kTen, kHundred, kThousand};

uint16_t code(const uint8_t c[2]) { return static_cast<uint16_t>(c[0] << 8 | c[1]); }

bool isDigit(uint8_t b) { return b >= '0' && b <= '9'; }

// An empty string passes without s being touched, so the readers may be given a null pointer with
// len 0.
bool allDigits(const uint8_t *s, uint32_t len, bool pointToo)
{
    for (uint32_t i = 0; i < len; ++i) {
        if (!isDigit(s[i]) && !(pointToo && s[i] == '.')) return false;
    }
    return true;
}

// Collects GBK characters; without a buffer it only counts them, so a reading
// can be sized first and written only when it fits.
struct Writer {
    uint8_t *out;
    // Counted in 64 bits because a 32-bit input length times the bytes per digit could exceed 32
    // bits.
    uint64_t used;
    // Does no capacity check: whoever passes a buffer must first have made sure that the whole
    // reading fits.
    void put(uint16_t c)
    {
        if (out) {
            out[used] = static_cast<uint8_t>(c >> 8);
            out[used + 1] = static_cast<uint8_t>(c & 0xFF);
        }
        used += 2;
    }
};

// Place-value reading of ASCII digits (all checked to be digits).
void integerReading(const uint8_t *d, uint32_t len, Writer &w)
{
    // Leading zeros are skipped, so "007" reads as 七. Zeros alone give a single 零, and an empty
    // string writes nothing.
    uint32_t pos = 0;
    while (pos < len && d[pos] == '0') ++pos;
    if (pos == len) {
        if (len > 0) w.put(kZero);
        return;
    }
    uint32_t n = len - pos;
    // The first group takes the digits left over from the division by four, so each later group
    // has exactly four: 12345 splits into 1 and 2345.
    uint32_t size = n % 4 ? n % 4 : 4;
    bool first = true;
    bool carryZero = false;  // the previous group ended in zeros
    while (pos < len) {
        uint32_t end = pos + size;
        // pending means a 零 is owed before the next nonzero digit. It starts from the end of the
        // previous group because a zero there is heard across the 万 or 亿.
        bool pending = carryZero;
        bool nonZero = false;
        uint32_t k = pos;
        // Only a number of 2, 6, 10, ... digits starts with a two-digit group, so 15 gives 十五 and
        // 150000 gives 十五万, while 115 keeps its 一十五.
        if (first && size == 2 && d[k] == '1') {
            // 十 without 一; 十二 at once (its 2 is never 两).
            w.put(kTen);
            nonZero = true;
            ++k;
            if (d[k] == '2') {
                w.put(kDigits[2]);
                ++k;
            }
        }
        for (; k < end; ++k) {
            uint32_t digit = static_cast<uint32_t>(d[k] - '0');
            uint32_t left = end - k;
            // A zero is only noted, not written, so a run of zeros gives one 零 (1005 is 一千零五) and
            // zeros at the end of the number give none (1200 is 一千二百).
            if (digit == 0) {
                pending = true;
                continue;
            }
            if (pending) w.put(kZero);
            pending = false;
            // 两 is used only for the first nonzero digit of a group, and neither in the tens place
            // nor as the number's last digit: 2222 is 两千二百二十二, 20000 is 两万, but 20 is 二十 and 10002
            // is 一万零二.
            bool liang = digit == 2 && !nonZero && left != 2 && k + 1 != len;
            w.put(liang ? kLiang : kDigits[digit]);
            nonZero = true;
            // The last digit of a group has no unit of its own; 万 or 亿 follows for the group as a
            // whole.
            if (left > 1) w.put(kUnits[left]);
        }
        uint32_t toCome = len - end;
        if (toCome > 0) {
            // 亿 is written even after a group of zeros because it also scales the groups before
            // it, while 万 needs a nonzero digit in its own group. 100000000 splits into 1, 0000,
            // 0000 and gives 一亿 with no 万; with sixteen zeros after the 1 the result is 一亿亿.
            if (toCome % 8 == 0)
                w.put(kYi);
            else if (nonZero)
                w.put(kWan);
        }
        // In 101234 the group 10 ends in zero, so the next group opens with 零: 十万零一千二百三十四.
        carryZero = d[end - 1] == '0';
        pos = end;
        size = 4;
        first = false;
    }
}

// One character per byte (digits and "." checked).
void digitReading(const uint8_t *d, uint32_t len, bool telephone, Writer &w)
{
    // Writes exactly two bytes per input byte, which is what readDigitsChinese sizes for. The
    // table index relies on the caller's check that only digits and points get here.
    for (uint32_t i = 0; i < len; ++i) {
        if (d[i] == '.')
            w.put(kPoint);
        else if (telephone && d[i] == '1')
            w.put(kYao);
        else
            w.put(kDigits[d[i] - '0']);
    }
}

void decimalReading(const uint8_t *d, uint32_t len, Writer &w)
{
    // With len 0 the pointer may be null, so memchr is not called then.
    const void *found = len ? std::memchr(d, '.', len) : nullptr;
    if (!found) {
        integerReading(d, len, w);
        return;
    }
    uint32_t p = static_cast<uint32_t>(static_cast<const uint8_t *>(found) - d);
    // Must come before the test for a trailing point, which a lone "." also meets and which would
    // write nothing.
    if (len == 1) {
        w.put(kPoint);
        return;
    }
    if (p + 1 == len) {
        integerReading(d, p, w);
        return;
    }
    // integerReading writes nothing for an empty string, so the 零 of ".5" (零点五) has to be put
    // here.
    if (p == 0)
        w.put(kZero);
    else
        integerReading(d, p, w);
    w.put(kPoint);
    digitReading(d + p + 1, len - p - 1, false, w);
}

// Digit value of a GBK numeral (幺 1, 两 2), or -1.
int numeralValue(uint16_t c)
{
    if (c == kYao) return 1;
    if (c == kLiang) return 2;
    for (int i = 0; i < 10; ++i) {
        if (kDigits[i] == c) return i;
    }
    return -1;
}

// Known number prefixes and the length of the first group they give.
struct Prefixes {
    uint8_t first;
    const char *list;  // ";"-separated
};
// Rows are tried from top to bottom and the first match wins, so the specific area codes must stay
// above the bare "0": 010 gets a group of 3 and 0828 one of 5, where "0" would give 4.
constexpr Prefixes kPrefixes[] = {
    {3, "13;15"},   {4, "013;015"},  {3, "010;02"},
    {3, "400;800"}, {4, "0755;0512;0571;0577;0574;0898"}, {5, "0828;0829;084;086;080;098"},
    {4, "0"},       {3, "168"},      {3, "126;127;128;129"},
    {3, "19"},
};

// Length of the first group a known prefix gives the numerals, or 0.
uint32_t prefixGroup(const uint8_t *values, uint32_t count)
{
    for (const Prefixes &row : kPrefixes) {
        const char *p = row.list;
        while (*p) {
            uint32_t n = 0;
            bool match = true;
            while (p[n] && p[n] != ';') {
                // Comparing goes on after a mismatch so that n still reaches the end of the entry
                // and p can step to the next one. The test on count comes first and keeps the read
                // inside values.
                if (n >= count || values[n] != static_cast<uint8_t>(p[n] - '0')) match = false;
                ++n;
            }
            if (match) return row.first;
            p += n;
            if (*p == ';') ++p;
        }
    }
    return 0;
}

// English words: cardinal and ordinal forms.
struct Word {
    const char *cardinal;
    const char *ordinal;
};
constexpr Word kOnes[20] = {
    {"zero", "zeroth"},        {"one", "first"},           {"two", "second"},
    {"three", "third"},        {"four", "fourth"},         {"five", "fifth"},
    {"six", "sixth"},          {"seven", "seventh"},       {"eight", "eighth"},
    {"nine", "ninth"},         {"ten", "tenth"},           {"eleven", "eleventh"},
    {"twelve", "twelfth"},     {"thirteen", "thirteenth"}, {"fourteen", "fourteenth"},
    {"fifteen", "fifteenth"},  {"sixteen", "sixteenth"},   {"seventeen", "seventeenth"},
    {"eighteen", "eighteenth"}, {"nineteen", "nineteenth"},
};
// The first two entries are never looked up: a tens digit of 0 is silent, and 1 is read from kOnes
// together with the units digit.
constexpr Word kTens[10] = {
    {nullptr, nullptr},        {nullptr, nullptr},       {"twenty", "twentieth"}, {"thirty", "thirtieth"},
    {"forty", "fortieth"},     {"fifty", "fiftieth"},    {"sixty", "sixtieth"},   {"seventy", "seventieth"},
    {"eighty", "eightieth"},   {"ninety", "ninetieth"},
};
constexpr Word kHundredWord = {"hundred", "hundredth"};
constexpr Word kThousandWord = {"thousand", "thousandth"};
constexpr Word kMillionWord = {"million", "millionth"};
constexpr Word kBillionWord = {"billion", "billionth"};
constexpr Word kAnd = {"and", "and"};
constexpr const char *kPointWord = "point";
constexpr const char *kOh = "O";

void say(syNumEmit emit, void *user, const char *word, bool mark = false)
{
    emit(user, word, mark ? -1 : static_cast<int32_t>(std::strlen(word)));
}

// Holds one word back so that the last word of a number can take the
// ordinal form.
struct Held {
    syNumEmit emit;
    void *user;
    // Points at the Word itself, not a copy, so it must outlive the next push; the tables here are
    // static.
    const Word *word;
    void push(const Word &next)
    {
        if (word) say(emit, user, word->cardinal);
        word = &next;
    }
    // A form other than 1 gives the cardinal. For 21, push has already sent "twenty", and form 1
    // turns only the held "one" into "first".
    void finish(uint32_t form)
    {
        if (word) say(emit, user, form == 1 ? word->ordinal : word->cardinal);
        word = nullptr;
    }
};

void integerWords(const uint8_t *d, uint32_t len, syNumEmit emit, void *user, uint32_t form)
{
    Held held = {emit, user, nullptr};
    uint32_t size = len % 3 ? len % 3 : 3;
    // pos must advance by the old size before size becomes 3, since only the first group can be
    // shorter.
    for (uint32_t pos = 0; pos < len; pos += size, size = 3) {
        uint32_t h = 0, t = 0, u = 0;
        const uint8_t *g = d + pos;
        if (size == 3) {
            h = static_cast<uint32_t>(g[0] - '0');
            t = static_cast<uint32_t>(g[1] - '0');
            u = static_cast<uint32_t>(g[2] - '0');
        } else if (size == 2) {
            t = static_cast<uint32_t>(g[0] - '0');
            u = static_cast<uint32_t>(g[1] - '0');
        } else {
            u = static_cast<uint32_t>(g[0] - '0');
        }
        uint32_t after = len - pos - size;
        bool last = after == 0;
        if (h || t || u) {
            if (h) {
                held.push(kOnes[h]);
                held.push(kHundredWord);
            }
            // "and" joins the hundreds to the rest of their group (105, "one hundred and five")
            // and also leads into a last group without hundreds (1005, "one thousand and five").
            if ((h || (last && pos > 0)) && (t || u)) held.push(kAnd);
            if (t == 1) {
                held.push(kOnes[10 + u]);
            } else {
                if (t >= 2) held.push(kTens[t]);
                if (u) held.push(kOnes[u]);
            }
            // The scale words repeat every nine digits, so thousand and million can be said again
            // above a billion.
            if (after % 9 == 3)
                held.push(kThousandWord);
            else if (after % 9 == 6)
                held.push(kMillionWord);
        }
        // Stands outside the nonzero test because billion also scales the groups before it: in
        // 1000000000000 the group ahead of the last nine digits is 000, yet the reading is "one
        // thousand billion".
        if (after > 0 && after % 9 == 0) held.push(kBillionWord);
    }
    // Without digits, or for a single 0, no word has been pushed; pushing "zero" lets finish
    // choose "zeroth" for form 1.
    if (!held.word) held.push(kOnes[0]);
    held.finish(form);
}

void digitWords(const uint8_t *d, uint32_t zero, uint32_t len, syNumEmit emit, void *user)
{
    uint32_t count = 0;
    for (uint32_t i = 0; i < len; ++i) {
        uint32_t digit = static_cast<uint32_t>(d[i] - '0');
        const char *word = digit == 0 && !zero ? kOh : kOnes[digit].cardinal;
        // A marked word counts as the first of its group, and a tail of one or two digits joins
        // the group before it: ten digits are spoken as 3, 3, 4 and eight as 3, 5.
        if (count >= 3 && len - i > 2) {
            say(emit, user, word, true);
            count = 1;
        } else {
            say(emit, user, word);
            ++count;
        }
    }
}

}  // namespace

extern "C" {

int32_t readDigitsChinese(const uint8_t *digits, uint32_t len, uint8_t *out, uint32_t *outLen, uint32_t telephone)
{
    if (!outLen || (len && (!digits || !out))) return 0;
    // The product is formed in 64 bits, since in 32 bits a large len could wrap and pass the
    // capacity test.
    if (!allDigits(digits, len, true) || uint64_t{2} * len > *outLen) return 0;
    Writer w = {out, 0};
    digitReading(digits, len, telephone != 0, w);
    *outLen = static_cast<uint32_t>(w.used);
    return -1;
}

int32_t readDecimalChinese(const uint8_t *digits, uint32_t len, uint8_t *out, uint32_t *outLen)
{
    if (!outLen || (len && (!digits || !out))) return 0;
    // Four bytes per input byte is the upper bound, a digit plus its unit. It is demanded even
    // when the reading is shorter: "12" needs a capacity of 8 but writes 4.
    if (!allDigits(digits, len, true) || uint64_t{4} * len > *outLen) return 0;
    Writer w = {out, 0};
    decimalReading(digits, len, w);
    *outLen = static_cast<uint32_t>(w.used);
    return -1;
}

int32_t readIntegerChinese(const uint8_t *digits, uint32_t len, uint8_t **cursor, uint32_t outLen)
{
    if (!cursor || (len && (!digits || !*cursor))) return 0;
    if (!allDigits(digits, len, false)) return 0;
    // The same routine runs twice, first only counting, so the exact size is known before a byte
    // is written and a tight buffer is still accepted.
    Writer count = {nullptr, 0};
    integerReading(digits, len, count);
    if (count.used > outLen) return 0;
    Writer w = {*cursor, 0};
    integerReading(digits, len, w);
    *cursor += w.used;
    return -1;
}

uint32_t splitTelephoneNumber(const uint8_t *gbk, uint32_t bytes, uint8_t *groups)
{
    if (!gbk || !groups || bytes == 0 || bytes % 2) return 0;
    uint32_t d = bytes / 2;
    // Only the first numerals matter for the prefixes; all must be numerals.
    uint8_t head[5] = {0, 0, 0, 0, 0};
    for (uint32_t i = 0; i < d; ++i) {
        int v = numeralValue(code(gbk + 2 * i));
        if (v < 0) return 0;
        if (i < 5) head[i] = static_cast<uint8_t>(v);
    }
    uint8_t list[SY_NUM_TELEPHONE_GROUPS];
    uint32_t count = 0;
    // 16 bytes are 8 numerals; a shorter number is never tested for a prefix.
    if (bytes > 15) {
        uint32_t first = prefixGroup(head, d < 5 ? d : 5);
        // A group of five is spoken as 2 and 3, as is a rest of five below.
        if (first == 5) {
            list[count++] = 2;
            list[count++] = 3;
        } else if (first) {
            list[count++] = static_cast<uint8_t>(first);
        }
        // Cannot go below zero: at least 8 numerals are present here and a prefix group takes at
        // most 5. Without a prefix, first is 0.
        d -= first;
    }
    if (d == 5) {
        list[count++] = 2;
        list[count++] = 3;
    } else {
        // From the front: groups of 4 while the rest can still be grouped
        // (a rest of 5 cannot), else 3; then short groups first.
        uint32_t start = count;
        while (d > 0) {
            if (count == SY_NUM_TELEPHONE_GROUPS) return 0;
            // From a rest of 9, taking 4 would leave 5, so 3 is taken and the 6 that remain become
            // 4 and 2.
            uint32_t take = d < 5 ? d : (d - 4 == 5 ? 3 : 4);
            list[count++] = static_cast<uint8_t>(take);
            d -= take;
        }
        // Reverses only the groups made here, so the prefix group stays in front: 7 numerals are
        // taken as 4, 3 and come out as 3, 4. At least one numeral was left for the loop, so count
        // - 1 cannot wrap.
        for (uint32_t i = start, j = count - 1; i < j; ++i, --j) {
            uint8_t t = list[i];
            list[i] = list[j];
            list[j] = t;
        }
    }
    // The groups are built in a local list and copied last, so a refused string leaves the
    // caller's array untouched.
    std::memcpy(groups, list, count);
    return count;
}

int32_t isChineseDigit(const uint8_t c[2])
{
    if (!c) return 0;
    uint16_t v = code(c);
    // numeralValue also accepts 幺 for telephone numbers, so it has to be ruled out here.
    return v != kYao && numeralValue(v) >= 0 ? -1 : 0;
}

int32_t isChineseUnit(const uint8_t c[2])
{
    if (!c) return 0;
    uint16_t v = code(c);
    return v == kTen || v == kHundred || v == kThousand || v == kWan || v == kYi || v == kPoint ? -1 : 0;
}

int32_t isGroupUnit(const uint8_t c[2])
{
    if (!c) return 0;
    uint16_t v = code(c);
    return v == kWan || v == kYi ? -1 : 0;
}

void readDigitsEnglish(const uint8_t *digits, uint32_t zero, uint32_t len, syNumEmit emit, void *user)
{
    // The whole string is checked before the first emit, so a bad byte never leaves a half-spoken
    // number.
    if (!emit || (len && !digits) || !allDigits(digits, len, false)) return;
    digitWords(digits, zero, len, emit, user);
}

void readIntegerEnglish(const uint8_t *digits, uint32_t len, syNumEmit emit, void *user, uint32_t form)
{
    if (!emit || (len && !digits) || !allDigits(digits, len, false)) return;
    integerWords(digits, len, emit, user, form);
}

void readOrdinalEnglish(const uint8_t *digits, uint32_t len, syNumEmit emit, void *user)
{
    readIntegerEnglish(digits, len, emit, user, 1);
}

uint32_t readDecimalEnglish(const uint8_t *digits, uint32_t len, syNumEmit emit, void *user)
{
    // Foreign bytes are no reason to refuse here, unlike in the other English readers: they only
    // end the number.
    if (!emit || (len && !digits)) return 0;
    uint32_t pos = 0;
    while (pos < len && digits[pos] == '0') ++pos;
    uint32_t start = pos;
    while (pos < len && isDigit(digits[pos])) ++pos;
    // An empty range is passed on purpose for input such as "0.5" or ".5", where integerWords says
    // "zero".
    integerWords(digits + start, pos - start, emit, user, 0);
    // A point without a digit after it is left unread: "3." returns 1.
    if (pos + 1 < len && digits[pos] == '.' && isDigit(digits[pos + 1])) {
        uint32_t fraction = pos + 1;
        pos = fraction;
        while (pos < len && isDigit(digits[pos])) ++pos;
        say(emit, user, kPointWord);
        // Fraction zeros are spoken as "zero", not "O": 3.05 is "three point zero five".
        digitWords(digits + fraction, 1, pos - fraction, emit, user);
    }
    // Counts the skipped leading zeros too. It is 0 when the text starts with neither a digit nor
    // a point and digit, although "zero" has been emitted.
    return pos;
}

}  // extern "C"
