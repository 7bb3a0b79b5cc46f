/*
 * Receiver text input and the national offset (see loc_nmea.h).
 *
 * Called through the middle facade (VMMID_LocParseGpsInfo and its
 * neighbours) by the GPS dispatch thread and the GPS replay, by the middle
 * layer's start-up (BDGPS_Create), and by every position input for the
 * offset (Location_SetGpsToVM, O2). Writes the current fix, the satellite
 * table and the kept sentences of the position data record (loc_input.h);
 * calls the HIPPO frame parser for G_LOC_GPS_TYPE 2 and the frame's national
 * offset (wgtochina_lb).
 *
 * Every byte here comes from a receiver or a file: a sentence is assembled
 * into a buffer that never takes more than LOC_NMEA_MAX_CHARS characters,
 * its checksum is tested before it is kept, and the parsers cut it into
 * fields once (SplitSentence) and read every value through a few checked
 * readers (ReadDigits, ReadDecimal, ReadTime, Location_TransGpsToVm) that
 * refuse anything but the expected characters, so a broken field leaves its
 * value unchanged instead of storing a wrong one.
 */
#include "Engine/location/loc_nmea.h"

#include <cmath>
#include <cstring>

#include "Engine/frame/base/gnatoffset.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/middle/vmmid.h"

namespace {

// ---- Units and limits ------------------------------------------------------

constexpr double kKmhPerKnot = 1.852;
constexpr int32_t kMicro = 1000000;             // 1e-6 degree per degree
constexpr int32_t kMaxLatitude = 90 * kMicro;
constexpr int32_t kMaxLongitude = 180 * kMicro;
constexpr int32_t kMaxSnr = 60;                 // dB; stronger signals are shown as this
constexpr int32_t kMaxElevation = 90;
constexpr int32_t kMaxAzimuth = 360;
constexpr int32_t kFractionDigits = 9;          // minute digits read; more are truncated away
constexpr int32_t kMaxMantissaDigits = 18;      // digits of a decimal value (fits int64)
// GPS sentences dated after 2009 carry the receiver's local time, UTC+8.
constexpr int32_t kLocalYearFrom = 10;
constexpr int32_t kLocalHours = 8;
constexpr int32_t kHoursPerDay = 24;
constexpr int32_t kYearBase = 2000;
// Fields of one sentence after its tag (GSV has 3 + 4 x 4 = 19).
constexpr int32_t kMaxFields = 24;
// Field numbers.
constexpr int32_t kRmcTime = 0, kRmcStatus = 1, kRmcLat = 2, kRmcNS = 3, kRmcLon = 4, kRmcEW = 5, kRmcSpeed = 6,
                  kRmcCourse = 7, kRmcDate = 8, kRmcMode = 11;
constexpr int32_t kGgaSatellites = 6, kGgaDilution = 7, kGgaAltitude = 8;
constexpr int32_t kGsvTotal = 0, kGsvNumber = 1, kGsvFirstGroup = 3, kGsvGroup = 4;
constexpr int32_t kGsaFirstUsed = 2, kGsaLastUsed = 13;

// ---- The two formats -------------------------------------------------------

// What tells GPS and BeiDou input apart; everything else is shared.
struct Format {
    bool gps;                 // GPS: checks every sentence, local time, mode 'A' by default
    int32_t numberDigits;     // digits of a satellite number
    int32_t minNumber;        // satellite numbers stored in the table
    int32_t maxNumber;
};
constexpr Format kGps = {true, 2, 1, 32};
constexpr Format kBeiDou = {false, 3, 161, 197};

// Sentence assembly state of one format.
struct Assembler {
    char text[LOC_NMEA_SENTENCE];
    int32_t length;
    bool inSentence;
};
Assembler s_gpsText;
Assembler s_bdText;
// The table slot the next GSV group goes into, per format.
int32_t s_gpsSlot = 0;
int32_t s_bdSlot = 0;

int32_t &SlotIndex(const Format &f) { return f.gps ? s_gpsSlot : s_bdSlot; }

int32_t ReadParam(int32_t id)
{
    int32_t value = 0;
    return VMMID_GetParam(id, &value) == 0 ? value : 0;
}

// ---- Checked readers -------------------------------------------------------

struct Field {
    const char *p;
    int32_t n;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int32_t HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// 1 to maxDigits decimal digits and nothing else.
bool ReadDigits(Field f, int32_t maxDigits, int32_t *out)
{
    if (f.n < 1 || f.n > maxDigits) return false;
    int32_t v = 0;
    for (int32_t i = 0; i < f.n; ++i) {
        if (!IsDigit(f.p[i])) return false;
        v = v * 10 + (f.p[i] - '0');
    }
    *out = v;
    return true;
}

// [+-]digits[.digits] with at least one digit and at most kMaxMantissaDigits.
bool ReadDecimal(Field f, double *out)
{
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                        1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
    int32_t i = 0;
    bool negative = false;
    if (i < f.n && (f.p[i] == '-' || f.p[i] == '+')) {
        negative = f.p[i] == '-';
        ++i;
    }
    int64_t mantissa = 0;
    int32_t digits = 0;
    int32_t fraction = -1;  // digits after the point, -1 before it
    for (; i < f.n; ++i) {
        const char c = f.p[i];
        if (c == '.' && fraction < 0) {
            fraction = 0;
            continue;
        }
        if (!IsDigit(c) || ++digits > kMaxMantissaDigits) return false;
        mantissa = mantissa * 10 + (c - '0');
        if (fraction >= 0) ++fraction;
    }
    if (digits == 0) return false;
    const double v = static_cast<double>(mantissa) / kPow10[fraction > 0 ? fraction : 0];
    *out = negative ? -v : v;
    return true;
}

// "hhmmss[.ss]": the digits before the point (1 to 6) read from the right.
bool ReadTime(Field f, int32_t *hour, int32_t *minute, int32_t *second)
{
    int32_t whole = 0;
    while (whole < f.n && f.p[whole] != '.') ++whole;
    for (int32_t i = whole + 1; i < f.n; ++i) {
        if (!IsDigit(f.p[i])) return false;
    }
    int32_t v = 0;
    if (!ReadDigits(Field{f.p, whole}, 6, &v)) return false;
    const int32_t s = v % 100, m = v / 100 % 100, h = v / 10000;
    if (h >= kHoursPerDay || m > 59 || s > 60) return false;
    *hour = h;
    *minute = m;
    *second = s;
    return true;
}

int32_t DaysInMonth(int32_t year, int32_t month)
{
    static constexpr int32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && Location_Leap(year)) return 29;
    return kDays[month - 1];
}

// "ddmmyy", a real calendar date.
bool ReadDate(Field f, int32_t *year, int32_t *month, int32_t *day)
{
    int32_t v = 0;
    if (f.n != 6 || !ReadDigits(f, 6, &v)) return false;
    const int32_t d = v / 10000, m = v / 100 % 100, y = v % 100;
    if (m < 1 || m > 12 || d < 1 || d > DaysInMonth(kYearBase + y, m)) return false;
    *year = y;
    *month = m;
    *day = d;
    return true;
}

// One letter of the given set.
bool ReadLetter(Field f, const char *allowed, uint8_t *out)
{
    if (f.n != 1 || f.p[0] == '\0' || std::strchr(allowed, f.p[0]) == nullptr) return false;
    *out = static_cast<uint8_t>(f.p[0]);
    return true;
}

// ---- Sentences -------------------------------------------------------------

// A sentence cut into its tag and fields: the fields run from the first
// comma to the '*' (or the line end).
struct Sentence {
    Field tag;
    Field field[kMaxFields];
    int32_t count;
};

int32_t SentenceLength(const char *s) { return static_cast<int32_t>(strnlen(s, LOC_NMEA_SENTENCE)); }

Sentence SplitSentence(const char *s)
{
    const int32_t len = SentenceLength(s);
    int32_t end = 0;
    while (end < len && s[end] != '*' && s[end] != '\r' && s[end] != '\n') ++end;
    Sentence out{};
    int32_t i = s[0] == '$' ? 1 : 0;
    const int32_t tagStart = i;
    while (i < end && s[i] != ',') ++i;
    out.tag = Field{s + tagStart, i - tagStart};
    while (i < end && out.count < kMaxFields) {
        const int32_t start = ++i;  // past the comma
        while (i < end && s[i] != ',') ++i;
        out.field[out.count++] = Field{s + start, i - start};
    }
    return out;
}

Field FieldAt(const Sentence &st, int32_t k) { return k < st.count ? st.field[k] : Field{"", 0}; }

// The tag names a sentence of this type ("GPRMC", "BDRMC", ...: two letters
// of talker and the type).
bool TypeIs(const Sentence &st, const char *type)
{
    return st.tag.n == 5 && std::memcmp(st.tag.p + 2, type, 3) == 0;
}

// Checksum: 1 valid, 0 wrong or missing, -1 no '$' at all.
int32_t ChecksumState(const char *s)
{
    const int32_t len = SentenceLength(s);
    int32_t i = 0;
    while (i < len && s[i] != '$') ++i;
    if (i == len) return -1;
    uint8_t sum = 0;
    for (++i; i < len && s[i] != '*'; ++i) sum ^= static_cast<uint8_t>(s[i]);
    // '*' and its two digits within the text.
    if (i + 2 >= len) return 0;
    return Location_StrToHex(s + i + 1, 2) == sum ? 1 : 0;
}

// GPS takes only checked sentences; BeiDou refuses a bad checksum but takes
// text without '$' unchecked.
bool Accept(const char *s, const Format &f)
{
    if (s == nullptr) return false;
    const int32_t state = ChecksumState(s);
    return f.gps ? state == 1 : state != 0;
}

int32_t SignedBy(int32_t magnitude, uint8_t letter)
{
    return letter == 'S' || letter == 's' || letter == 'W' || letter == 'w' ? -magnitude : magnitude;
}

void ToLocalTime(tagGGPSINFOEX &fix)
{
    int32_t hour = fix.ucHour + kLocalHours;
    if (hour >= kHoursPerDay) {
        hour -= kHoursPerDay;
        int32_t y = fix.ucYear, m = fix.ucMonth, d = fix.ucDay;
        Location_GetNextDay(&y, &m, &d);
        fix.ucYear = static_cast<uint8_t>(y);
        fix.ucMonth = static_cast<uint8_t>(m);
        fix.ucDay = static_cast<uint8_t>(d);
    }
    fix.ucHour = static_cast<uint8_t>(hour);
}

// A coordinate field and its hemisphere letter into a signed coordinate and
// the letter; a field that is no coordinate leaves both as they were.
void TakeCoordinate(Field value, Field letterField, const char *letters, int32_t limit, int32_t *coord,
                    uint8_t *letter)
{
    int32_t magnitude = 0;
    if (Location_TransGpsToVm(value.p, value.n, &magnitude) == 0 || magnitude > limit) return;
    ReadLetter(letterField, letters, letter);
    *coord = SignedBy(magnitude, *letter);
}

int32_t ParseRmc(const char *s, const Format &f)
{
    if (!Accept(s, f)) return -1;
    const Sentence st = SplitSentence(s);
    if (!TypeIs(st, "RMC")) return -1;
    tagGGPSINFOEX fix = g_pstLocInput->stFix;
    if (f.gps) fix.ucMode = 'A';
    int32_t h = 0, m = 0, sec = 0;
    const bool timeGiven = ReadTime(FieldAt(st, kRmcTime), &h, &m, &sec);
    if (timeGiven) {
        fix.ucHour = static_cast<uint8_t>(h);
        fix.ucMinute = static_cast<uint8_t>(m);
        fix.ucSecond = static_cast<uint8_t>(sec);
    }
    ReadLetter(FieldAt(st, kRmcStatus), "AVav", &fix.ucStatus);
    TakeCoordinate(FieldAt(st, kRmcLat), FieldAt(st, kRmcNS), "NSns", kMaxLatitude, &fix.lLatitude,
                   &fix.ucNorthSouth);
    TakeCoordinate(FieldAt(st, kRmcLon), FieldAt(st, kRmcEW), "EWew", kMaxLongitude, &fix.lLongitude,
                   &fix.ucEastWest);
    const Field speed = FieldAt(st, kRmcSpeed);
    double v = 0;
    if (speed.n == 0) {
        fix.dSpeed = 0;
    } else if (ReadDecimal(speed, &v) && v >= 0) {
        fix.dSpeed = v * kKmhPerKnot;
    }
    if (ReadDecimal(FieldAt(st, kRmcCourse), &v) && v >= 0 && v <= 360) fix.dCourse = v;
    int32_t y = 0, mo = 0, d = 0;
    if (ReadDate(FieldAt(st, kRmcDate), &y, &mo, &d)) {
        fix.ucYear = static_cast<uint8_t>(y);
        fix.ucMonth = static_cast<uint8_t>(mo);
        fix.ucDay = static_cast<uint8_t>(d);
    }
    ReadLetter(FieldAt(st, kRmcMode), "ADEFMNPRSadefmnprs", &fix.ucMode);
    // Only a time read from this sentence is moved, so that a sentence
    // without one does not move the last time again.
    if (f.gps && timeGiven && fix.ucYear >= kLocalYearFrom) ToLocalTime(fix);
    g_pstLocInput->stFix = fix;
    return 0;
}

int32_t ParseGga(const char *s, const Format &f)
{
    if (!Accept(s, f)) return -1;
    const Sentence st = SplitSentence(s);
    if (!TypeIs(st, "GGA")) return -1;
    tagGLOCINPUT &in = *g_pstLocInput;
    const Field used = FieldAt(st, kGgaSatellites);
    int32_t n = 0;
    if (used.n == 0) {
        in.stFix.ucSatellites = 0;
    } else if (ReadDigits(used, 2, &n)) {
        in.stFix.ucSatellites = static_cast<uint8_t>(n);
    }
    double v = 0;
    if (ReadDecimal(FieldAt(st, kGgaDilution), &v) && v >= 0) {
        if (f.gps) {
            in.dGgaDilution = v;
        } else {
            in.stFix.dDilution = v;
        }
    }
    if (ReadDecimal(FieldAt(st, kGgaAltitude), &v)) in.stFix.dAltitude = v;
    if (f.gps) in.stFix.dDilution = in.dGgaDilution;
    return 0;
}

int32_t ParseGsv(const char *s, int32_t index, const Format &f)
{
    if (index < 0 || index >= LOC_GSV_SENTENCES || !Accept(s, f)) return -1;
    const Sentence st = SplitSentence(s);
    if (!TypeIs(st, "GSV")) return -1;
    tagGSATELLITE(&table)[GLOC_MAX_SATELLITES] = g_pstLocInput->astSatellite;
    int32_t &next = SlotIndex(f);
    if (index == 0) {
        LOC_ClearSatellites();
        next = 0;
    }
    // Whole groups of four only: a trailing field (a signal id) is no satellite.
    for (int32_t g = kGsvFirstGroup; g + kGsvGroup <= st.count && next < GLOC_MAX_SATELLITES; g += kGsvGroup) {
        tagGSATELLITE sat = table[next];
        int32_t v = 0;
        if (ReadDigits(st.field[g], f.numberDigits, &v)) sat.lNumber = v;
        if (ReadDigits(st.field[g + 1], 2, &v) && v <= kMaxElevation) sat.lElevation = v;
        if (ReadDigits(st.field[g + 2], 3, &v) && v <= kMaxAzimuth) sat.lAzimuth = v;
        if (ReadDigits(st.field[g + 3], 2, &v)) sat.lSnr = v > kMaxSnr ? kMaxSnr : v;
        // A satellite of another system (or no number) takes no slot.
        if (sat.lNumber >= f.minNumber && sat.lNumber <= f.maxNumber) table[next++] = sat;
    }
    return 0;
}

int32_t ParseGsa(const char *s, const Format &f)
{
    if (!Accept(s, f)) return -1;
    const Sentence st = SplitSentence(s);
    if (!TypeIs(st, "GSA")) return -1;
    int32_t used[kGsaLastUsed - kGsaFirstUsed + 1];
    int32_t count = 0;
    for (int32_t k = kGsaFirstUsed; k <= kGsaLastUsed; ++k) {
        int32_t v = 0;
        if (ReadDigits(FieldAt(st, k), f.numberDigits, &v)) used[count++] = v;
    }
    for (tagGSATELLITE &sat : g_pstLocInput->astSatellite) {
        sat.lUsed = 0;
        for (int32_t i = 0; i < count && sat.lNumber >= 0; ++i) {
            if (sat.lNumber == used[i]) sat.lUsed = 1;
        }
    }
    return 0;
}

// ---- Keeping and parsing sentences -----------------------------------------

// The count of a GSV run (its first field), at most the sentences kept.
int32_t GsvRunLength(const char *s)
{
    const Sentence st = SplitSentence(s);
    int32_t total = 0;
    if (!ReadDigits(FieldAt(st, kGsvTotal), 1, &total) || total < 1) return 0;
    return total < LOC_GSV_SENTENCES ? total : LOC_GSV_SENTENCES;
}

// Parses what is kept, in the order RMC, GGA, GSV run, GSA, clearing each
// kept flag; -1 when a parser refused its sentence, else 0.
int32_t ParseKept(const Format &f)
{
    tagGLOCSENTENCES &k = g_pstLocInput->stSentences;
    int32_t result = 0;
    auto run = [&result](int32_t r) {
        if (r != 0) result = r;
        return r;
    };
    if (k.ucRmcStored) {
        run(ParseRmc(k.szRmc, f));
        k.ucRmcStored = 0;
    }
    if (k.ucGgaStored) {
        run(ParseGga(k.szGga, f));
        k.ucGgaStored = 0;
    }
    if (k.aucGsvStored[0]) {
        const int32_t total = GsvRunLength(k.aszGsv[0]);
        bool whole = total > 0;
        for (int32_t i = 0; i < total; ++i) {
            whole = whole && k.aucGsvStored[i] && GsvRunLength(k.aszGsv[i]) == total;
        }
        for (int32_t i = 0; whole && i < total; ++i) {
            // A run stops at its first refused sentence.
            if (run(ParseGsv(k.aszGsv[i], i, f)) != 0) break;
        }
    }
    std::memset(k.aucGsvStored, 0, sizeof(k.aucGsvStored));
    if (k.ucGsaStored) {
        run(ParseGsa(k.szGsa, f));
        k.ucGsaStored = 0;
    }
    return result;
}

void Keep(char *slot, uint8_t *flag, const char *text, int32_t length)
{
    std::memcpy(slot, text, static_cast<size_t>(length));
    slot[length] = '\0';
    *flag = 1;
}

bool TagIs(const char *text, const char *tag) { return std::strncmp(text, tag, 6) == 0; }

// A complete sentence: kept by its tag unless one of its kind is kept
// already. 1 when it was an RMC and the kept sentences were parsed (for
// BeiDou: without a refusal), else 0.
int32_t Dispatch(const char *text, int32_t length, const Format &f)
{
    if (ChecksumState(text) != 1) return 0;
    tagGLOCSENTENCES &k = g_pstLocInput->stSentences;
    const bool rmc = f.gps ? TagIs(text, "$GPRMC") : TagIs(text, "$GNRMC") || TagIs(text, "$BDRMC");
    const bool gga = f.gps ? TagIs(text, "$GPGGA") : TagIs(text, "$GNGGA") || TagIs(text, "$BDGGA");
    const bool gsv = f.gps ? TagIs(text, "$GPGSV") : TagIs(text, "$BDGSV");
    const bool gsa = f.gps ? TagIs(text, "$GPGSA") : TagIs(text, "$GNGSA") || TagIs(text, "$BDGSA");
    if (rmc && !k.ucRmcStored) {
        Keep(k.szRmc, &k.ucRmcStored, text, length);
        return ParseKept(f) == 0 || f.gps ? 1 : 0;
    }
    if (gga && !k.ucGgaStored) {
        Keep(k.szGga, &k.ucGgaStored, text, length);
    } else if (gsv) {
        const Sentence st = SplitSentence(text);
        int32_t total = 0, n = 0;
        if (ReadDigits(FieldAt(st, kGsvTotal), 1, &total) && ReadDigits(FieldAt(st, kGsvNumber), 1, &n) &&
            n >= 1 && n <= total && n <= LOC_GSV_SENTENCES && !k.aucGsvStored[n - 1]) {
            Keep(k.aszGsv[n - 1], &k.aucGsvStored[n - 1], text, length);
        }
    } else if (gsa && !k.ucGsaStored) {
        Keep(k.szGsa, &k.ucGsaStored, text, length);
    }
    return 0;
}

int32_t Assemble(Assembler &a, const char *bytes, int32_t length, const Format &f)
{
    if (bytes == nullptr || length <= 0) return 0;
    int32_t result = 0;
    for (int32_t i = 0; i < length; ++i) {
        const char c = bytes[i];
        if (c == '$') {
            a.text[0] = c;
            a.length = 1;
            a.inSentence = true;
            continue;
        }
        if (!a.inSentence) continue;
        // No sentence holds a zero byte, and none is longer than the buffer.
        if (c == '\0' || a.length >= LOC_NMEA_MAX_CHARS) {
            a.inSentence = false;
            continue;
        }
        a.text[a.length++] = c;
        if (c == '\n' && a.length > 2 && a.text[a.length - 2] == '\r') {
            a.inSentence = false;
            a.text[a.length] = '\0';
            if (Dispatch(a.text, a.length, f) == 1) result = 1;
        }
    }
    return result;
}

}  // namespace

// ---- Facade entries -----------------------------------------------------------

int32_t LOC_ParseGpsInfo(char *input, int32_t length, int32_t flags, void *fix)
{
    if (input == nullptr || length <= 0) return 0;
    int32_t result = 0;
    switch (ReadParam(G_LOC_GPS_TYPE)) {
    case LOC_GPS_TYPE_NMEA:
        result = Location_NmeaDealGpsInfo(input, length);
        break;
    case LOC_GPS_TYPE_BEIDOU:
        result = Location_BdDealGpsInfo(input, length);
        break;
    case LOC_GPS_TYPE_HIPPO: {
        const int32_t count = HIPPO_Parse(input, length);
        if (count > 0) {
            HIPPO_Dispatch(count, flags);
            result = count;
        }
        break;
    }
    default:  // not a receiver format
        break;
    }
    if (result != 0 && fix != nullptr) std::memcpy(fix, &g_pstLocInput->stFix, sizeof(tagGGPSINFOEX));
    return result;
}

int32_t LOC_CheckGpsSingalType(const char *input, int32_t length)
{
    if (input == nullptr || length <= 0) return -1;
    if (HIPPO_IsHippo(input, length) == 1) {
        g_pstLocInput->bHippo = 1;
        return 1;
    }
    for (int32_t i = 0; i + 3 <= length; ++i) {
        if (input[i] == '$' && input[i + 1] == 'G' && input[i + 2] == 'P') return 0;
    }
    return -1;
}

int32_t LOC_GetRmcData(void) { return SentenceLength(g_pstLocInput->stSentences.szRmc); }

const char *LOC_GetRmcText(void)
{
    char *text = g_pstLocInput->stSentences.szRmc;
    text[LOC_NMEA_SENTENCE - 1] = '\0';
    return text;
}

int32_t LOC_ResetGpsInfo(void)
{
    for (tagGSATELLITE &sat : g_pstLocInput->astSatellite) {
        sat.lNumber = -1;
        sat.lSnr = 0;
    }
    g_pstLocInput->stFix.ucSatellites = 0;
    g_pstLocInput->stFix.ucStatus = 'V';
    return 0;
}

// ---- Assemblers -------------------------------------------------------------------

int32_t Location_NmeaDealGpsInfo(const char *bytes, int32_t length) { return Assemble(s_gpsText, bytes, length, kGps); }

int32_t Location_BdDealGpsInfo(const char *bytes, int32_t length) { return Assemble(s_bdText, bytes, length, kBeiDou); }

void Location_GetGpsData(void) { ParseKept(kGps); }

int32_t BDGPS_Parse(void) { return ParseKept(kBeiDou); }

void LOC_ResetNmeaInput(void)
{
    s_gpsText = Assembler{};
    s_bdText = Assembler{};
    s_gpsSlot = 0;
    s_bdSlot = 0;
}

int32_t BDGPS_Create(void)
{
    s_bdText = Assembler{};
    s_bdSlot = 0;
    return 1;
}

void BDGPS_Destroy(void) {}

// ---- Parsers ----------------------------------------------------------------------

int32_t Location_FlashRMC(const char *sentence) { return ParseRmc(sentence, kGps); }
int32_t Location_FlashGGA(const char *sentence) { return ParseGga(sentence, kGps); }
int32_t Location_FlashGSV(const char *sentence, int32_t index) { return ParseGsv(sentence, index, kGps); }
int32_t Location_FlashGSA(const char *sentence) { return ParseGsa(sentence, kGps); }
int32_t BDGPS_ParseRMC(const char *sentence) { return ParseRmc(sentence, kBeiDou); }
int32_t BDGPS_ParseGGA(const char *sentence) { return ParseGga(sentence, kBeiDou); }
int32_t BDGPS_ParseGSV(const char *sentence, int32_t index) { return ParseGsv(sentence, index, kBeiDou); }
int32_t BDGPS_ParseGSA(const char *sentence) { return ParseGsa(sentence, kBeiDou); }

// ---- Small routines ---------------------------------------------------------------

int32_t Location_TestGpsValid(const char *sentence)
{
    return sentence != nullptr && ChecksumState(sentence) == 1 ? 1 : 0;
}

int32_t BDGPS_ChecksumValue(const char *sentence) { return Location_TestGpsValid(sentence) == 1 ? 0 : -1; }

int32_t Location_StrToHex(const char *text, int32_t length)
{
    if (text == nullptr || length < 1 || length > 2) return -1;
    int32_t v = 0;
    for (int32_t i = 0; i < length; ++i) {
        const int32_t d = HexValue(text[i]);
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

int32_t BDGPS__StrToHex(const char *text, int32_t length) { return Location_StrToHex(text, length); }

int32_t Location_TransGpsToVm(const char *field, int32_t length, int32_t *value)
{
    // At most three digits of degrees and two of minutes before the point.
    constexpr int32_t kMaxWholeDigits = 5;
    if (field == nullptr || value == nullptr || length <= 0) return 0;
    int32_t whole = 0;
    while (whole < length && field[whole] != '.') ++whole;
    int32_t degreesMinutes = 0;
    if (!ReadDigits(Field{field, whole}, kMaxWholeDigits, &degreesMinutes)) return 0;
    // The minutes in units of 10^-digits, with the leading zeros of the
    // fraction counted.
    int64_t minutes = degreesMinutes % 100;
    int64_t scale = 1;
    for (int32_t i = whole + 1; i < length; ++i) {
        if (!IsDigit(field[i])) return 0;
        if (i - whole > kFractionDigits) continue;
        minutes = minutes * 10 + (field[i] - '0');
        scale *= 10;
    }
    if (degreesMinutes % 100 >= 60) return 0;
    // Truncated: floor of the exact value (both parts are positive).
    const int64_t micro = static_cast<int64_t>(degreesMinutes / 100) * kMicro + minutes * kMicro / (60 * scale);
    *value = static_cast<int32_t>(micro);
    return length;
}

int32_t Location_Leap(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 1 : 0; }

void Location_GetNextDay(int32_t *year, int32_t *month, int32_t *day)
{
    if (year == nullptr || month == nullptr || day == nullptr) return;
    if (*month < 1 || *month > 12) {
        ++*day;
        return;
    }
    if (*day < DaysInMonth(kYearBase + *year, *month)) {
        ++*day;
        return;
    }
    *day = 1;
    if (++*month > 12) {
        *month = 1;
        ++*year;
    }
}

// ---- National offset ----------------------------------------------------------------

namespace {

// The offset's coordinates: 1/1024 arc-second, 3,686,400 to the degree.
constexpr int64_t kArcUnitsPerDegree = 3686400;
// Day numbers: day 0 is 6 January 1980 (the start of GPS time).
constexpr int32_t kDayNumberBase = 722706;
constexpr int32_t kLeapBase = 1977;
constexpr int32_t kFirstYear = 1980;
constexpr int32_t kDaysPerWeek = 7;
constexpr uint32_t kSecondsPerDay = 86400;
constexpr uint32_t kMsPerSecond = 1000;
// Offset mode: move the position (0 would only seed the offset's state).
constexpr int32_t kOffsetMove = 1;
constexpr int32_t kDaysBeforeMonth[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

int32_t ArcFromMicro(int32_t v) { return static_cast<int32_t>(static_cast<int64_t>(v) * kArcUnitsPerDegree / kMicro); }
int32_t MicroFromArc(int64_t v) { return static_cast<int32_t>(v * kMicro / kArcUnitsPerDegree); }

}  // namespace

int32_t O2(const tagGO2FIX *fix, int32_t *moved)
{
    if (fix == nullptr || moved == nullptr) return 0;
    moved[0] = fix->x;
    moved[1] = fix->y;
    const int32_t year = fix->stTime.date.year;
    const int32_t month = fix->stTime.date.month;
    const int32_t day = fix->stTime.date.day;
    const tagGTIME &t = fix->stTime.time;
    if (year < kFirstYear || month < 1 || month > 12 || day < 1 || day > 31 || t.hour > 23 || t.minute > 59 ||
        t.second > 60) {
        return 0;
    }
    // The offset takes positions of its area only, all east and north.
    if (fix->x < 0 || fix->y < 0 || fix->x > kMaxLongitude || fix->y > kMaxLatitude) return 0;
    int32_t n = 365 * year + day + kDaysBeforeMonth[month - 1] + (year - kLeapBase) / 4 - kDayNumberBase;
    if (month >= 3 && Location_Leap(year)) ++n;
    if (n < 0) return 0;
    const int32_t week = n / kDaysPerWeek + 1;
    const uint32_t timeOfWeek =
        (static_cast<uint32_t>(n % kDaysPerWeek) * kSecondsPerDay + t.hour * 3600u + t.minute * 60u + t.second) *
        kMsPerSecond;
    uint32_t lon = 0;
    uint32_t lat = 0;
    if (wgtochina_lb(kOffsetMove, static_cast<uint32_t>(ArcFromMicro(fix->x)), static_cast<uint32_t>(ArcFromMicro(fix->y)),
                     fix->lValue, week, timeOfWeek, &lon, &lat) != 0) {
        return 0;
    }
    moved[0] = MicroFromArc(lon);
    moved[1] = MicroFromArc(lat);
    return 1;
}

int32_t Location_SetGpsToVM(const tagGGPSINFOEX *fix, int32_t *longitude, int32_t *latitude)
{
    // Heights the record's whole metres hold; the offset refuses far less.
    constexpr double kMaxAltitude = 2.0e9;
    if (fix == nullptr || longitude == nullptr || latitude == nullptr) return 0;
    if (!std::isfinite(fix->dAltitude) || std::fabs(fix->dAltitude) >= kMaxAltitude) return 0;
    tagGO2FIX in{};
    in.stTime.date.year = static_cast<uint16_t>(fix->ucYear + kYearBase);
    in.stTime.date.month = fix->ucMonth;
    in.stTime.date.day = fix->ucDay;
    in.stTime.time.hour = fix->ucHour;
    in.stTime.time.minute = fix->ucMinute;
    in.stTime.time.second = fix->ucSecond;
    in.lValue = static_cast<int32_t>(fix->dAltitude);
    in.x = fix->lLongitude;
    in.y = fix->lLatitude;
    int32_t moved[2] = {0, 0};
    if (O2(&in, moved) != 1) return 0;
    *longitude = moved[0];
    *latitude = moved[1];
    return 1;
}

int32_t WGSToVM(int32_t direction, int32_t *arcLongitude, int32_t *arcLatitude, int32_t *longitude,
                int32_t *latitude)
{
    if (arcLongitude == nullptr || arcLatitude == nullptr || longitude == nullptr || latitude == nullptr) return 1;
    if (direction == 1) {
        *longitude = MicroFromArc(*arcLongitude);
        *latitude = MicroFromArc(*arcLatitude);
    } else {
        *arcLongitude = ArcFromMicro(*longitude);
        *arcLatitude = ArcFromMicro(*latitude);
    }
    return 0;
}
