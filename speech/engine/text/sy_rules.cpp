// Normalisation rules (sy_rules.h): the check of a rule pack at open, the
// walk of its rule trees over a token window, the action programs, and the
// month and unit tables of the table tests.
//
// Record layout (sy_layouts.h, SY_RULES_*): selector (high nibble token
// index + 1, low nibble test kind), flags (bit 3 children, bit 2 datum, bit
// 1 terminal, high nibble operator), a reserved byte, then [count, first
// child] [datum] [priority, action offset]. Strings and programs are a
// length byte and their bytes.
#include "speech/engine/text/sy_rules.h"

#include <string.h>

#include "speech/engine/data/sy_layouts.h"
#include "speech/engine/frame/sy_heap.h"

namespace {

// ---- Record reading ----

// Test kinds.
constexpr uint8_t kAlways = 0, kDigits = 1, kSymbol = 2, kLetters = 3, kChinese = 4, kNumber = 5, kMonth = 6,
                  kUnit = 7, kWhole = 8, kPrefix = 9, kUpper = 10, kHead = 11, kTail = 12, kLength = 13, kValue = 14;

// Operators of string tests and of number tests.
constexpr uint8_t kOpTokenInString = 1, kOpStringInToken = 2, kOpEqual = 3, kOpAnyItem = 7, kOpNotEqual = 8,
                  kOpNoItem = 15;
constexpr uint8_t kOpLess = 4, kOpGreater = 5, kOpNumEqual = 6, kOpNumNotEqual = 8;

// Separator of the items of a list test string.
constexpr uint8_t kListSeparator = '`';

// Longest record: 3 + 3 + 2 + 3 bytes.
constexpr uint32_t kMaxRecordBytes =
    SY_RULES_RECORD_BYTES + SY_RULES_CHILDREN_BYTES + SY_RULES_DATUM_BYTES + SY_RULES_TERMINAL_BYTES;

// No record can start at or past this offset: child blocks start below
// 0x10000 and hold at most 255 records; the roots start at offset 5.
constexpr uint32_t kRecordReach = 0x10000u + 255u * kMaxRecordBytes;

struct Record {
    uint32_t at = 0;      // offset in the section
    uint32_t size = 0;    // bytes of the record
    uint8_t token = 0;    // selector's high nibble (token index + 1; 0 names no token)
    uint8_t kind = 0;
    uint8_t op = 0;
    bool children = false, datum = false, terminal = false;
    uint8_t childCount = 0;
    uint16_t firstChild = 0;
    uint16_t value = 0;   // the datum: a string offset or a number
    uint8_t priority = 0;
    uint16_t action = 0;
};

uint32_t recordSize(uint8_t flags)
{
    uint32_t size = SY_RULES_RECORD_BYTES;
    if ((flags & SY_RULES_FLAG_CHILDREN) != 0)
        size += SY_RULES_CHILDREN_BYTES;
    if ((flags & SY_RULES_FLAG_DATUM) != 0)
        size += SY_RULES_DATUM_BYTES;
    if ((flags & SY_RULES_FLAG_TERMINAL) != 0)
        size += SY_RULES_TERMINAL_BYTES;
    return size;
}

// Decodes the record whose bytes (size of them) are in b.
void decodeRecord(const uint8_t *b, uint32_t at, Record *r)
{
    r->at = at;
    r->token = static_cast<uint8_t>(b[0] >> 4);
    r->kind = static_cast<uint8_t>(b[0] & 0x0F);
    r->op = static_cast<uint8_t>(b[1] >> 4);
    r->children = (b[1] & SY_RULES_FLAG_CHILDREN) != 0;
    r->datum = (b[1] & SY_RULES_FLAG_DATUM) != 0;
    r->terminal = (b[1] & SY_RULES_FLAG_TERMINAL) != 0;
    r->size = recordSize(b[1]);
    uint32_t p = SY_RULES_RECORD_BYTES;
    if (r->children) {
        r->childCount = b[p];
        r->firstChild = static_cast<uint16_t>(b[p + 1] | b[p + 2] << 8);
        p += SY_RULES_CHILDREN_BYTES;
    }
    if (r->datum) {
        r->value = static_cast<uint16_t>(b[p] | b[p + 1] << 8);
        p += SY_RULES_DATUM_BYTES;
    }
    if (r->terminal) {
        r->priority = b[p];
        r->action = static_cast<uint16_t>(b[p + 1] | b[p + 2] << 8);
    }
}

// Reads the record at offset at. 0 with the status word 0 on a failed read
// (also a record past the section: only unchecked packs have one).
int readRecord(syEnv *env, syResItem *rules, uint32_t at, Record *r)
{
    uint8_t b[kMaxRecordBytes];
    if (syRes_SeekFor(env, rules, at, SY_RULES_RECORD_BYTES) == 0 ||
        syRes_ReadBytes(env, rules, b, SY_RULES_RECORD_BYTES) == 0)
        return 0;
    const uint32_t size = recordSize(b[1]);
    if (syRes_SeekFor(env, rules, at + SY_RULES_RECORD_BYTES, size - SY_RULES_RECORD_BYTES) == 0 ||
        syRes_ReadBytes(env, rules, b + SY_RULES_RECORD_BYTES, size - SY_RULES_RECORD_BYTES) == 0)
        return 0;
    decodeRecord(b, at, r);
    return 1;
}

// Reads the length byte at offset at and that many bytes into out (256
// bytes). 0 with the status word 0 on a failed read.
int readCounted(syEnv *env, syResItem *rules, uint32_t at, uint8_t *out, uint32_t *length)
{
    uint8_t n = 0;
    if (syRes_SeekFor(env, rules, at, 1) == 0 || syRes_ReadBytes(env, rules, &n, 1) == 0)
        return 0;
    if (n != 0 && syRes_ReadBytes(env, rules, out, n) == 0)
        return 0;
    *length = n;
    return 1;
}

bool isStringKind(uint8_t kind)
{
    return kind >= kWhole && kind <= kTail;
}

bool isNumberKind(uint8_t kind)
{
    return kind == kLength || kind == kValue;
}

// ---- Action programs ----

// Length of the operation at program[pos] (n bytes in all), or 0 when it
// is not defined or runs past the program's end.
uint32_t operationLength(const uint8_t *program, uint32_t pos, uint32_t n)
{
    const uint8_t op = program[pos];
    const uint32_t k = op & 0x0Fu;
    uint32_t length = 0;
    switch (op >> 4) {
    case 0x0: case 0x2: case 0x4: case 0x5: case 0x6: case 0x8: case 0xA: case 0xC:
        length = 1;
        break;
    case 0x1:
        length = 2 * k + 1;
        break;
    case 0x3: case 0x7:
        length = k + 1;
        break;
    case 0x9:
        // The two symbol bytes belong to the operation: N is at least 1.
        length = k == 0 ? 0 : 2 * k + 1;
        break;
    case 0xB:
        length = 2;
        break;
    default:
        return 0;  // 0xD-0xF are not defined
    }
    return length != 0 && pos + length <= n ? length : 0;
}

// Whether the k token indices of a packing operation name distinct tokens
// among the covered ones. The packed text then never outgrows the text of
// the tokens the rule consumes (the caller may pack in place, over them).
bool packIndicesValid(const uint8_t *indices, uint32_t k, uint32_t covered)
{
    uint32_t used = 0;  // bit i: token i named
    for (uint32_t i = 0; i < k; ++i) {
        const uint32_t index = indices[i];
        if (index >= covered || index >= 32 || (used >> index & 1u) != 0)
            return false;
        used |= 1u << index;
    }
    return true;
}

// Whether a program decodes into whole operations of the defined kinds, for
// a rule covering covered tokens.
bool programValid(const uint8_t *program, uint32_t n, uint32_t covered)
{
    for (uint32_t pos = 0; pos < n;) {
        const uint32_t length = operationLength(program, pos, n);
        if (length == 0)
            return false;
        if (program[pos] >> 4 == 0x7 && !packIndicesValid(program + pos + 1, length - 1, covered))
            return false;
        pos += length;
    }
    return true;
}

// ---- Check ----

// One level of the explicit walk: the next sibling to visit, how many are
// left at this level and the deepest token index of their ancestors.
struct Level {
    uint32_t next;
    uint32_t left;
    uint32_t deepest;
};

// Why a check stops: malformed (status kept) or a failed read (status 0).
enum class Verdict { Valid, Malformed, ReadFailed };

// Whether a counted item (length byte + bytes) at at lies inside the
// section: checked before reading, so that a malformed pack never reaches a
// failing read.
bool countedFits(syEnv *env, syResItem *rules, uint32_t size, uint32_t at)
{
    if (at >= size)
        return false;
    uint8_t n = 0;
    if (syRes_SeekFor(env, rules, at, 1) == 0 || syRes_ReadBytes(env, rules, &n, 1) == 0)
        return false;
    return static_cast<uint64_t>(at) + 1u + n <= size;
}

// The record's own checks once it lies inside the section: its selector,
// its datum, its test string and its action program (the rule covers
// tokens 0..deepest).
Verdict checkRecord(syEnv *env, syResItem *rules, uint32_t size, const Record &r, uint32_t deepest)
{
    if (r.token == 0 || r.token - 1u > SY_RULES_MAX_TOKEN || r.kind > SY_RULES_MAX_TEST)
        return Verdict::Malformed;
    if ((isStringKind(r.kind) || isNumberKind(r.kind)) && !r.datum)
        return Verdict::Malformed;
    uint8_t buffer[256];
    uint32_t length = 0;
    if (isStringKind(r.kind)) {
        if (!countedFits(env, rules, size, r.value))
            return syEnv_Ok(env) ? Verdict::Malformed : Verdict::ReadFailed;
        if (readCounted(env, rules, r.value, buffer, &length) == 0)
            return Verdict::ReadFailed;
        // Kinds 11 and 12: the first byte counts the token's bytes compared.
        if ((r.kind == kHead || r.kind == kTail) && length == 0)
            return Verdict::Malformed;
    }
    if (r.terminal) {
        if (!countedFits(env, rules, size, r.action))
            return syEnv_Ok(env) ? Verdict::Malformed : Verdict::ReadFailed;
        if (readCounted(env, rules, r.action, buffer, &length) == 0)
            return Verdict::ReadFailed;
        if (!programValid(buffer, length, deepest + 1))
            return Verdict::Malformed;
    }
    return Verdict::Valid;
}

Verdict checkPack(syEnv *env, syResItem *rules, uint8_t *seen, uint32_t reach)
{
    const uint32_t size = syRes_ItemSize(rules);
    uint8_t head = 0;
    if (syRes_SeekFor(env, rules, SY_RULES_ROOT_COUNT_OFFSET, 1) == 0 || syRes_ReadBytes(env, rules, &head, 1) == 0)
        return Verdict::ReadFailed;

    Level stack[SY_RULES_MAX_DEPTH];
    uint32_t depth = 0;
    if (head != 0)
        stack[depth++] = {SY_RULES_ROOTS_OFFSET, head, 0};
    while (depth > 0) {
        Level &level = stack[depth - 1];
        if (level.left == 0) {
            --depth;
            continue;
        }
        const uint32_t at = level.next;
        // The record's fixed part, then its whole size, inside the section.
        if (at >= reach || static_cast<uint64_t>(at) + SY_RULES_RECORD_BYTES > size)
            return Verdict::Malformed;
        uint8_t fixed[SY_RULES_RECORD_BYTES];
        if (syRes_SeekFor(env, rules, at, SY_RULES_RECORD_BYTES) == 0 ||
            syRes_ReadBytes(env, rules, fixed, SY_RULES_RECORD_BYTES) == 0)
            return Verdict::ReadFailed;
        if (static_cast<uint64_t>(at) + recordSize(fixed[1]) > size)
            return Verdict::Malformed;
        // Reached once: a second visit is a loop or a shared subtree.
        if ((seen[at >> 3] & (1u << (at & 7))) != 0)
            return Verdict::Malformed;
        seen[at >> 3] = static_cast<uint8_t>(seen[at >> 3] | 1u << (at & 7));

        Record r;
        if (readRecord(env, rules, at, &r) == 0)
            return Verdict::ReadFailed;
        const uint32_t deepest = r.token != 0 && r.token - 1u > level.deepest ? r.token - 1u : level.deepest;
        const Verdict verdict = checkRecord(env, rules, size, r, deepest);
        if (verdict != Verdict::Valid)
            return verdict;

        level.next = at + r.size;
        --level.left;
        if (r.children && r.childCount != 0) {
            if (depth >= SY_RULES_MAX_DEPTH)
                return Verdict::Malformed;
            stack[depth++] = {r.firstChild, r.childCount, deepest};
        }
    }
    return Verdict::Valid;
}

// ---- Tests ----

bool sameBytes(const uint8_t *a, uint32_t an, const uint8_t *b, uint32_t bn)
{
    return an == bn && (an == 0 || memcmp(a, b, an) == 0);
}

// Whether needle occurs in hay at a position that is a multiple of step
// (2 inside double-byte text, so that no match straddles two characters).
bool occurs(const uint8_t *needle, uint32_t nn, const uint8_t *hay, uint32_t hn, uint32_t step)
{
    if (nn > hn)
        return false;
    for (uint32_t pos = 0; pos + nn <= hn; pos += step)
        if (nn == 0 || memcmp(hay + pos, needle, nn) == 0)
            return true;
    return false;
}

// Whether any non-empty item of the "`"-separated list occurs in hay.
bool anyItemOccurs(const uint8_t *list, uint32_t ln, const uint8_t *hay, uint32_t hn, uint32_t step)
{
    uint32_t start = 0;
    for (uint32_t i = 0; i <= ln; ++i) {
        if (i < ln && list[i] != kListSeparator)
            continue;
        if (i > start && occurs(list + start, i - start, hay, hn, step))
            return true;
        start = i + 1;
    }
    return false;
}

// A string test of subject (token bytes, or part of them) against the test
// string with operator op.
bool compareString(uint8_t op, const uint8_t *subject, uint32_t sn, const uint8_t *test, uint32_t tn,
                   uint32_t step)
{
    switch (op) {
    case kOpTokenInString:
        return occurs(subject, sn, test, tn, step);
    case kOpStringInToken:
        return occurs(test, tn, subject, sn, step);
    case kOpEqual:
        return sameBytes(subject, sn, test, tn);
    case kOpAnyItem:
        return anyItemOccurs(test, tn, subject, sn, step);
    case kOpNotEqual:
        return !sameBytes(subject, sn, test, tn);
    case kOpNoItem:
        return !anyItemOccurs(test, tn, subject, sn, step);
    default:
        return false;
    }
}

bool compareNumber(uint8_t op, int64_t value, int64_t datum)
{
    switch (op) {
    case kOpLess:
        return value < datum;
    case kOpGreater:
        return value > datum;
    case kOpNumEqual:
        return value == datum;
    case kOpNumNotEqual:
        return value != datum;
    default:
        return false;
    }
}

// The token's number: leading spaces, an optional "-", then decimal digits
// up to the first non-digit; held within 32 bits.
int64_t tokenValue(const uint8_t *text, uint32_t n)
{
    uint32_t i = 0;
    while (i < n && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < n && text[i] == '-') {
        negative = true;
        ++i;
    }
    int64_t value = 0;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
        if (value <= INT32_MAX)
            value = value * 10 + (text[i] - '0');
    if (value > INT32_MAX)
        value = INT32_MAX;
    return negative ? -value : value;
}

// ASCII letters compared without case (the table entries are capitals).
bool sameUpper(const uint8_t *token, uint32_t n, const char *entry)
{
    const uint32_t en = static_cast<uint32_t>(strlen(entry));
    if (n != en)
        return false;
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t c = token[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<uint8_t>(c - 'a' + 'A');
        if (c != static_cast<uint8_t>(entry[i]))
            return false;
    }
    return true;
}

// ---- Tables (readings in GBK) ----

// Month names, the twelve full names then the twelve short forms; entry i
// reads as kMonthReadings[i % 12].
const char *const kMonthNames[24] = {
    "JANUARY", "FEBRUARY", "MARCH", "APRIL", "MAY", "JUNE", "JULY", "AUGUST", "SEPTEMBER", "OCTOBER", "NOVEMBER",
    "DECEMBER", "JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC",
};
const char *const kMonthReadings[12] = {
    "\xD2\xBB\xD4\xC2",          // 一月
    "\xB6\xFE\xD4\xC2",          // 二月
    "\xC8\xFD\xD4\xC2",          // 三月
    "\xCB\xC4\xD4\xC2",          // 四月
    "\xCE\xE5\xD4\xC2",          // 五月
    "\xC1\xF9\xD4\xC2",          // 六月
    "\xC6\xDF\xD4\xC2",          // 七月
    "\xB0\xCB\xD4\xC2",          // 八月
    "\xBE\xC5\xD4\xC2",          // 九月
    "\xCA\xAE\xD4\xC2",          // 十月
    "\xCA\xAE\xD2\xBB\xD4\xC2",  // 十一月
    "\xCA\xAE\xB6\xFE\xD4\xC2",  // 十二月
};

struct Unit {
    const char *text;
    bool exact;  // true: byte for byte; false: without case (text in capitals)
    const char *reading;
};

// Searched in order.
const Unit kUnits[34] = {
    {"h", true, "\xD0\xA1\xCA\xB1"},                               // 小时
    {"MMHG", false, "\xBA\xC1\xC3\xD7\xB9\xAF"},                   // 毫米汞
    {"CMHG", false, "\xC0\xE5\xC3\xD7\xB9\xAF"},                   // 厘米汞
    {"GALL", false, "\xBC\xD3\xC2\xD8"},                           // 加仑
    {"KGF", false, "\xC7\xA7\xBF\xCB\xC1\xA6"},                    // 千克力
    {"DAL", false, "\xCA\xAE\xC9\xFD"},                            // 十升
    {"DAG", false, "\xCA\xAE\xBF\xCB"},                            // 十克
    {"GAM", false, "\xCA\xAE\xC3\xD7"},                            // 十米
    {"MOL", false, "\xC4\xA6\xB6\xFB"},                            // 摩尔
    {"EV", false, "\xB5\xE7\xD7\xD3\xB7\xFC\xCC\xD8"},             // 电子伏特
    {"HZ", false, "\xBA\xD5\xD7\xC8"},                             // 赫兹
    {"CM", false, "\xC0\xE5\xC3\xD7"},                             // 厘米
    {"DM", false, "\xB7\xD6\xC3\xD7"},                             // 分米
    {"KG", false, "\xC7\xA7\xBF\xCB"},                             // 千克
    {"MM", false, "\xBA\xC1\xC3\xD7"},                             // 毫米
    {"QT", false, "\xBF\xE4\xCD\xD1"},                             // 夸脱
    {"m", true, "\xC3\xD7"},                                       // 米
    {"KL", false, "\xC7\xA7\xC9\xFD"},                             // 千升
    {"KM", false, "\xB9\xAB\xC0\xEF"},                             // 公里
    {"YD", false, "\xC2\xEB"},                                     // 码
    {"MG", false, "\xBA\xC1\xBF\xCB"},                             // 毫克
    {"ML", false, "\xBA\xC1\xC9\xFD"},                             // 毫升
    {"ATM", false, "\xB1\xEA\xD7\xBC\xB4\xF3\xC6\xF8\xD1\xB9"},    // 标准大气压
    {"LUX", false, "\xC0\xD5\xBF\xCB\xCB\xB9"},                    // 勒克斯
    {"CAL", false, "\xBF\xA8"},                                    // 卡
    {"MPA", false, "\xBA\xC1\xC5\xC1"},                            // 毫帕
    {"PA", false, "\xC5\xC1\xCB\xB9\xBF\xA8"},                     // 帕斯卡
    {"OZ", false, "\xB0\xBB\xCB\xBE"},                             // 盎司
    {"PT", false, "\xC6\xB7\xCD\xD1"},                             // 品脱
    {"IN", false, "\xD3\xA2\xB4\xE7"},                             // 英寸
    {"FT", false, "\xD3\xA2\xB3\xDF"},                             // 英尺
    {"KV", false, "\xC7\xA7\xB7\xFC"},                             // 千伏
    {"g", true, "\xBF\xCB"},                                       // 克
    {"MIN", false, "\xB7\xD6\xD6\xD3"},                            // 分钟
};

const uint8_t *reading(const char *text, uint32_t *length)
{
    *length = static_cast<uint32_t>(strlen(text));
    return reinterpret_cast<const uint8_t *>(text);
}

// ---- Walk ----

struct Token {
    uint8_t type;
    const uint8_t *text;
    uint32_t length;
};

bool tokenAt(const syTokenView *window, uint32_t index, Token *t)
{
    if (window == nullptr || index >= window->count)
        return false;
    t->type = window->types[index];
    t->text = window->text + window->offsets[index];
    t->length = window->lengths[index];
    return true;
}

// Double-byte text compares at even offsets.
uint32_t stepOf(uint8_t type)
{
    return type == SY_TOKEN_CHINESE || type == SY_TOKEN_SYMBOL ? 2u : 1u;
}

// The table readings of a walk: the last month hit, taken at once, and the
// unit reading of the best terminal, taken when it became the best. The
// later of the two is the table reading; a unit hit of a rule that is not
// (or no longer) the best terminal gives none.
struct TableReadings {
    uint32_t clock = 0;
    const uint8_t *month = nullptr;
    uint32_t monthLength = 0, monthAt = 0;
    const uint8_t *unit = nullptr;
    uint32_t unitLength = 0, unitAt = 0;
};

// Applies the record's test to token t. A month hit goes to the table
// readings at once; a unit hit to *unit. 0 with the status word 0 on a
// failed read of the test string.
int applyTest(syEnv *env, syResItem *rules, const Record &r, const Token &t, TableReadings *table,
              const uint8_t **unit, uint32_t *unitLength, bool *pass)
{
    *pass = false;
    uint32_t n = 0;
    switch (r.kind) {
    case kAlways:
        *pass = true;
        return 1;
    case kDigits:
        *pass = t.type == SY_TOKEN_DIGITS;
        return 1;
    case kSymbol:
        *pass = t.type == SY_TOKEN_SYMBOL;
        return 1;
    case kLetters:
        *pass = t.type == SY_TOKEN_LETTERS;
        return 1;
    case kChinese:
        *pass = t.type == SY_TOKEN_CHINESE;
        return 1;
    case kNumber:
        *pass = t.type == SY_TOKEN_DIGITS || t.type == SY_TOKEN_DECIMAL;
        return 1;
    case kMonth:
        if (t.type == SY_TOKEN_LETTERS) {
            const uint8_t *text = syRules_MonthReading(t.text, t.length, &n);
            if (text != nullptr) {
                table->month = text;
                table->monthLength = n;
                table->monthAt = ++table->clock;
                *pass = true;
            }
        }
        return 1;
    case kUnit:
        if (t.type == SY_TOKEN_LETTERS) {
            *unit = syRules_UnitReading(t.text, t.length, unitLength);
            *pass = *unit != nullptr;
        }
        return 1;
    case kLength:
        *pass = r.datum && compareNumber(r.op, t.length, r.value);
        return 1;
    case kValue:
        *pass = r.datum && compareNumber(r.op, tokenValue(t.text, t.length), r.value);
        return 1;
    default:
        break;
    }
    if (!isStringKind(r.kind) || !r.datum)
        return 1;
    uint8_t test[256];
    uint32_t tn = 0;
    if (readCounted(env, rules, r.value, test, &tn) == 0)
        return 0;
    const uint32_t step = stepOf(t.type);
    switch (r.kind) {
    case kWhole:
        *pass = compareString(r.op, t.text, t.length, test, tn, step);
        break;
    case kPrefix:
        *pass = t.length >= tn && compareString(r.op, t.text, tn, test, tn, step);
        break;
    case kUpper: {
        if (t.length > SY_RULES_MAX_UPPER_BYTES)
            break;
        uint8_t upper[SY_RULES_MAX_UPPER_BYTES];
        for (uint32_t i = 0; i < t.length; ++i)
            upper[i] = static_cast<uint8_t>(t.text[i] & ~0x20u);
        *pass = compareString(r.op, upper, t.length, test, tn, step);
        break;
    }
    case kHead:
    case kTail: {
        if (tn == 0)
            break;
        const uint32_t count = test[0];
        if (t.length < count)
            break;
        const uint8_t *subject = r.kind == kHead ? t.text : t.text + (t.length - count);
        *pass = compareString(r.op, subject, count, test + 1, tn - 1, step);
        break;
    }
    default:
        break;
    }
    return 1;
}

}  // namespace

extern "C" {

int syRules_Check(syEnv *env, syResItem *rules)
{
    if (!syEnv_Ok(env) || rules == nullptr)
        return 0;
    const uint32_t size = syRes_ItemSize(rules);
    if (size < SY_RULES_ROOTS_OFFSET)
        return 0;
    const uint32_t reach = size < kRecordReach ? size : kRecordReach;
    const uint32_t bytes = (reach + 7) / 8;
    uint8_t *seen = static_cast<uint8_t *>(syHeap_AllocTemp(env->arena, bytes));
    if (seen == nullptr) {
        syEnv_Fail(env);
        return 0;
    }
    memset(seen, 0, bytes);
    const Verdict verdict = checkPack(env, rules, seen, reach);
    syHeap_FreeTemp(env->arena, seen, bytes);
    if (verdict == Verdict::ReadFailed)
        syEnv_Fail(env);
    return verdict == Verdict::Valid && syEnv_Ok(env) ? 1 : 0;
}

uint32_t syRules_RootCount(syEnv *env, syResItem *rules)
{
    if (!syEnv_Ok(env) || rules == nullptr)
        return 0;
    uint8_t count = 0;
    if (syRes_SeekFor(env, rules, SY_RULES_ROOT_COUNT_OFFSET, 1) == 0 || syRes_ReadBytes(env, rules, &count, 1) == 0)
        return 0;
    return count;
}

int syRules_Walk(syEnv *env, syResItem *rules, uint32_t rootCount, const syTokenView *window, syRuleMatch *match)
{
    if (match == nullptr)
        return 0;
    *match = syRuleMatch{};
    if (!syEnv_Ok(env) || rules == nullptr)
        return 0;

    // Each level: the next sibling, how many are left, and the deepest
    // token index of the ancestors of that level.
    struct WalkLevel {
        uint32_t next;
        uint32_t left;
        uint32_t deepest;
    };
    WalkLevel stack[SY_RULES_MAX_DEPTH];
    uint32_t depth = 0;
    if (rootCount != 0)
        stack[depth++] = {SY_RULES_ROOTS_OFFSET, rootCount, 0};
    TableReadings table;
    while (depth > 0) {
        WalkLevel &level = stack[depth - 1];
        if (level.left == 0) {
            --depth;
            continue;
        }
        Record r;
        if (readRecord(env, rules, level.next, &r) == 0) {
            *match = syRuleMatch{};
            return 0;
        }
        level.next += r.size;
        --level.left;
        const uint32_t deepestAbove = level.deepest;

        Token t;
        if (r.token == 0 || !tokenAt(window, r.token - 1u, &t))
            continue;  // the token is not in the window: the rule fails
        const uint8_t *unit = nullptr;
        uint32_t unitLength = 0;
        bool pass = false;
        if (applyTest(env, rules, r, t, &table, &unit, &unitLength, &pass) == 0) {
            *match = syRuleMatch{};
            return 0;
        }
        if (!pass)
            continue;
        const uint32_t deepest = r.token - 1u > deepestAbove ? r.token - 1u : deepestAbove;
        if (r.terminal && r.priority > match->priority) {
            match->priority = r.priority;
            match->tokens = static_cast<uint8_t>(deepest + 1);
            match->action = r.action;
            table.unit = unit;
            table.unitLength = unitLength;
            table.unitAt = ++table.clock;
        }
        if (r.children && r.childCount != 0 && depth < SY_RULES_MAX_DEPTH)
            stack[depth++] = {r.firstChild, r.childCount, deepest};
    }
    if (table.unit != nullptr && table.unitAt > table.monthAt) {
        match->table = table.unit;
        match->tableLength = table.unitLength;
    } else if (table.month != nullptr) {
        match->table = table.month;
        match->tableLength = table.monthLength;
    }
    return match->priority != 0 ? 1 : 0;
}

int syRules_Execute(syEnv *env, syResItem *rules, const syTokenView *window, const syRuleMatch *match,
                    uint8_t *work, uint32_t workSize, syRulesFeedCB feed, void *user)
{
    if (!syEnv_Ok(env) || rules == nullptr || match == nullptr || feed == nullptr)
        return 0;
    uint8_t program[256];
    uint32_t n = 0;
    if (readCounted(env, rules, match->action, program, &n) == 0)
        return 0;

    auto feedToken = [&](uint32_t index, uint32_t type, uint32_t skip, uint32_t most) {
        Token t;
        if (!tokenAt(window, index, &t) || skip >= t.length)
            return;
        uint32_t length = t.length - skip;
        if (length > most)
            length = most;
        feed(user, type, t.text + skip, length);
    };

    for (uint32_t pos = 0; pos < n;) {
        const uint32_t length = operationLength(program, pos, n);
        if (length == 0)
            break;  // only an unchecked pack gets here
        const uint8_t op = program[pos];
        const uint32_t k = op & 0x0Fu;
        switch (op >> 4) {
        case 0x0:
            feedToken(k, 3, 0, UINT32_MAX);
            break;
        case 0x1:
            if (k != 0)
                feed(user, 3, program + pos + 1, 2 * k);
            break;
        case 0x2:
            feedToken(k, 4, 0, UINT32_MAX);
            break;
        case 0x3:
            if (k != 0)
                feed(user, 4, program + pos + 1, k);
            break;
        case 0x4:
            feedToken(k, 5, 0, UINT32_MAX);
            break;
        case 0x5:
            feedToken(k, 6, 0, UINT32_MAX);
            break;
        case 0x6:
            feedToken(k, 7, 0, UINT32_MAX);
            break;
        case 0x7: {
            // Packed through a buffer of its own: work may hold the tokens.
            // Only distinct tokens the rule consumed: else nothing is fed.
            uint8_t packed[512];
            uint32_t total = 0;
            bool fits = packIndicesValid(program + pos + 1, k, match->tokens);
            for (uint32_t i = 0; i < k && fits; ++i) {
                Token t;
                if (!tokenAt(window, program[pos + 1 + i], &t) || total + t.length > sizeof packed ||
                    total + t.length > workSize) {
                    fits = false;
                    break;
                }
                memcpy(packed + total, t.text, t.length);
                total += t.length;
            }
            if (fits && total != 0 && work != nullptr) {
                memmove(work, packed, total);
                feed(user, 7, work, total);
            }
            break;
        }
        case 0x8: {
            Token t;
            if (tokenAt(window, k, &t) && t.length >= 2)
                feed(user, 2, t.text, 2);
            break;
        }
        case 0x9:
            feed(user, 2, program + pos + 1, 2);
            break;
        case 0xA:
            if (match->table != nullptr && match->tableLength != 0)
                feed(user, 3, match->table, match->tableLength);
            break;
        case 0xB:
            feedToken(k, 3, program[pos + 1], UINT32_MAX);
            break;
        case 0xC:
            feedToken(k, 12, 0, UINT32_MAX);
            break;
        default:
            break;
        }
        if (!syEnv_Ok(env))
            return 0;
        pos += length;
    }
    return 1;
}

const uint8_t *syRules_MonthReading(const uint8_t *text, uint32_t length, uint32_t *readingLength)
{
    if (readingLength != nullptr)
        *readingLength = 0;
    if (text == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < 24; ++i) {
        if (sameUpper(text, length, kMonthNames[i])) {
            uint32_t n = 0;
            const uint8_t *r = reading(kMonthReadings[i % 12], &n);
            if (readingLength != nullptr)
                *readingLength = n;
            return r;
        }
    }
    return nullptr;
}

const uint8_t *syRules_UnitReading(const uint8_t *text, uint32_t length, uint32_t *readingLength)
{
    if (readingLength != nullptr)
        *readingLength = 0;
    if (text == nullptr)
        return nullptr;
    for (const Unit &unit : kUnits) {
        const bool hit = unit.exact ? sameBytes(text, length, reinterpret_cast<const uint8_t *>(unit.text),
                                                static_cast<uint32_t>(strlen(unit.text)))
                                    : sameUpper(text, length, unit.text);
        if (hit) {
            uint32_t n = 0;
            const uint8_t *r = reading(unit.reading, &n);
            if (readingLength != nullptr)
                *readingLength = n;
            return r;
        }
    }
    return nullptr;
}

}  // extern "C"
