/*
 * The demo drive's NMEA writer: one RMC sentence per simulated fix, the
 * fixed satellite status, and a GGA sentence of the same fix.
 *
 * Times are UTC from the engine clock (ms since 1970, milliseconds kept);
 * hemisphere letters follow the signs of the coordinates; the speed is the
 * car's, in knots; the course is the compass course of the car's heading.
 * A failed write or flush closes the file and ends the writing, so a full
 * disk never leaves a half-written track behind unnoticed.
 */
#include "Engine/guide/demo/dmo.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "Engine/frame/api/gpi.h"
#include "Engine/frame/base/gfile.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/map/map_services.h"

int32_t g_bGenNMEA = 0;
void *g_fpGenNMEA = nullptr;
tagGDEMONMEA g_stDemoNEMA;
tagGDEMONMEA *g_pstDemoNEMA = nullptr;

namespace {

/* The fix a sentence describes, from either car record. */
struct Fix {
    int32_t x = 0;
    int32_t y = 0;
    float heading = 0.0f;   /* kernel convention */
    float speedKmh = 0.0f;
    float altitude = 0.0f;
};

Fix fixOf(const tagVMCARLOC *car, const tagVMCARLOC3D *car3D)
{
    Fix f;
    if (car != nullptr) {
        f.x = car->x;
        f.y = car->y;
        f.heading = car->fHeading;
        f.speedKmh = car->fSpeed;
        f.altitude = car->fAltitude;
    } else if (car3D != nullptr) {
        f.x = car3D->x;
        f.y = car3D->y;
        f.heading = car3D->fHeading;
        f.speedKmh = car3D->fSpeed;
    }
    return f;
}

/* Appends printf-style text to an 8-bit buffer; false when it does not fit. */
bool appendf(char *buf, size_t cap, const char *fmt, ...)
{
    const size_t used = std::strlen(buf);
    if (used >= cap) {
        return false;
    }
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(buf + used, cap - used, fmt, args);
    va_end(args);
    return n >= 0 && static_cast<size_t>(n) < cap - used;
}

/* Degrees (1e-6) as ddmm.mmmm / dddmm.mmmm with the hemisphere letter. */
bool appendCoord(char *buf, size_t cap, int32_t micro, int degreeDigits, char positive, char negative)
{
    const int64_t m = micro < 0 ? -static_cast<int64_t>(micro) : micro;
    const double value = static_cast<double>(m / 1000000) * 100.0 +
                         static_cast<double>(m % 1000000) / 1e6 * 60.0;
    return appendf(buf, cap, ",%0*.4f,%c", degreeDigits + 7, value, micro < 0 ? negative : positive);
}

bool utcOf(int64_t utcMs, struct tm *out, int32_t *ms)
{
    int64_t seconds = utcMs / 1000;
    int64_t rest = utcMs % 1000;
    if (rest < 0) {
        rest += 1000;
        seconds -= 1;
    }
    const auto t = static_cast<time_t>(seconds);
    std::memset(out, 0, sizeof *out);
    *ms = static_cast<int32_t>(rest);
    return gmtime_r(&t, out) != nullptr;
}

/* Closes "*" + checksum + CR LF onto a sentence that starts with "$". */
bool closeSentence(char *buf, size_t cap)
{
    uint32_t sum = 0;
    for (const char *p = buf + 1; *p != 0 && *p != '*'; ++p) {
        sum ^= static_cast<unsigned char>(*p);
    }
    return appendf(buf, cap, "*%02X\r\n", sum & 0xFFu);
}

bool rmcOf(const Fix &f, bool haveFix, int64_t utcMs, char *buf, size_t cap)
{
    struct tm utc;
    int32_t ms = 0;
    if (!utcOf(utcMs, &utc, &ms)) {
        return false;
    }
    buf[0] = 0;
    bool ok = appendf(buf, cap, "$GPRMC,%02d%02d%02d.%03d,A", utc.tm_hour, utc.tm_min, utc.tm_sec, ms);
    ok = ok && appendCoord(buf, cap, f.y, 2, 'N', 'S');
    ok = ok && appendCoord(buf, cap, f.x, 3, 'E', 'W');
    const double knots = haveFix ? static_cast<double>(f.speedKmh) * DMONMA_KNOTS_PER_KMH : 0.0;
    const double course = haveFix ? static_cast<double>(GHEADING_KernelToDirection(f.heading)) : 0.0;
    ok = ok && appendf(buf, cap, ",%.2f,%.2f,%02d%02d%02d,,,A", knots, course, utc.tm_mday, utc.tm_mon + 1,
                       utc.tm_year % 100);
    return ok && closeSentence(buf, cap);
}

bool ggaOf(const Fix &f, int64_t utcMs, char *buf, size_t cap)
{
    struct tm utc;
    int32_t ms = 0;
    if (!utcOf(utcMs, &utc, &ms)) {
        return false;
    }
    buf[0] = 0;
    bool ok = appendf(buf, cap, "$GPGGA,%02d%02d%02d.%03d", utc.tm_hour, utc.tm_min, utc.tm_sec, ms);
    ok = ok && appendCoord(buf, cap, f.y, 2, 'N', 'S');
    ok = ok && appendCoord(buf, cap, f.x, 3, 'E', 'W');
    /* Quality 1 and the satellite count and dilution of the fixed status. */
    ok = ok && appendf(buf, cap, ",1,07,2.58,%.1f,M,0.0,M,,", static_cast<double>(f.altitude));
    return ok && closeSentence(buf, cap);
}

/* Appends an ASCII sentence to a 16-bit text of units capacity. */
int32_t appendUnits(GCHAR *text, int32_t units, const char *sentence)
{
    if (text == nullptr || units <= 0) {
        return -1;
    }
    int32_t used = 0;
    while (used < units && text[used] != 0) {
        ++used;
    }
    const auto len = static_cast<int32_t>(std::strlen(sentence));
    if (used >= units || len > units - used - 1) {
        return -1;
    }
    for (int32_t i = 0; i < len; ++i) {
        text[used + i] = static_cast<GCHAR>(static_cast<unsigned char>(sentence[i]));
    }
    text[used + len] = 0;
    return 0;
}

/* Ends the writing after a failed write: the file is closed, logged. */
void failWriting(void)
{
    if (g_fpGenNMEA != nullptr) {
        Gfclose(static_cast<GFILE *>(g_fpGenNMEA));
    }
    g_fpGenNMEA = nullptr;
    g_bGenNMEA = 0;
    static const GCHAR kTag[] = {'D', 'M', 'O', 0};
    static const GCHAR kLabel[] = {'N', 'M', 'E', 'A', 0};
    static const GCHAR kText[] = {'w', 'r', 'i', 't', 'e', ' ', 'f', 'a', 'i', 'l', 'e', 'd', ';', ' ',
                                  'o', 'u', 't', 'p', 'u', 't', ' ', 'c', 'l', 'o', 's', 'e', 'd', 0};
    log_print_mid(kTag, kLabel, kText);
}

bool writeSentence(const char *sentence)
{
    const auto len = static_cast<int32_t>(std::strlen(sentence));
    if (Gfwrite(sentence, len, static_cast<GFILE *>(g_fpGenNMEA)) != len) {
        return false;
    }
    if (g_pstDemoNEMA != nullptr) {
        g_pstDemoNEMA->nWritten++;
    }
    return true;
}

}  // namespace

int32_t DMONMA_Create(void)
{
    g_pstDemoNEMA = &g_stDemoNEMA;
    std::memset(&g_stDemoNEMA, 0, sizeof g_stDemoNEMA);
    return 1;
}

int32_t DMONMA_Destroy(void) { return 0; }

int32_t DMONMA_CreateNMEA(const tagVMCARLOC *car, const tagVMCARLOC3D *car3D, int64_t utcMs, GCHAR *text,
                          int32_t units)
{
    if (text == nullptr) {
        return -1;
    }
    char sentence[DMONMA_SENTENCE_BYTES];
    if (!rmcOf(fixOf(car, car3D), car != nullptr || car3D != nullptr, utcMs, sentence, sizeof sentence)) {
        return -1;
    }
    return appendUnits(text, units, sentence);
}

int32_t DMONMA_CreateGGA(const tagVMCARLOC *car, int64_t utcMs, GCHAR *text, int32_t units)
{
    if (text == nullptr) {
        return -1;
    }
    char sentence[DMONMA_SENTENCE_BYTES];
    if (!ggaOf(fixOf(car, nullptr), utcMs, sentence, sizeof sentence)) {
        return -1;
    }
    return appendUnits(text, units, sentence);
}

int32_t DMONMA_GenNMEA(const tagVMCARLOC *car)
{
    if (g_bGenNMEA != 1 || g_fpGenNMEA == nullptr) {
        return 0;
    }
    const int64_t now = GPI_GetTimeMs();
    const Fix fix = fixOf(car, nullptr);
    char rmc[DMONMA_SENTENCE_BYTES];
    char gga[DMONMA_SENTENCE_BYTES];
    if (!rmcOf(fix, car != nullptr, now, rmc, sizeof rmc) || !ggaOf(fix, now, gga, sizeof gga)) {
        return -1;
    }
    auto *file = static_cast<GFILE *>(g_fpGenNMEA);
    bool ok = writeSentence(rmc) && Gfflush(file) == 0;
    ok = ok && writeSentence(DMONMA_GSA) && writeSentence(DMONMA_GSV1) && writeSentence(DMONMA_GSV2) &&
         writeSentence(DMONMA_GSV3) && writeSentence(gga) && Gfflush(file) == 0;
    if (!ok) {
        failWriting();
        return -1;
    }
    return 0;
}

int32_t DMONMA_CalculateCheckSum(const GCHAR *text)
{
    if (text == nullptr) {
        return 1;
    }
    if (text[0] != '$') {
        return -1;
    }
    uint32_t sum = 0;
    for (const GCHAR *p = text + 1; *p != 0 && *p != '*'; ++p) {
        sum ^= *p;
    }
    return static_cast<int32_t>(sum & 0xFFu);
}

int32_t DMONMA_Leap(int32_t year)
{
    return ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0) ? 1 : 0;
}

int32_t DMONMA_GetProDay(int32_t *year, int32_t *month, int32_t *day)
{
    if (year == nullptr || month == nullptr || day == nullptr) {
        return -1;
    }
    *day -= 1;
    if (*day > 0) {
        return 0;
    }
    *month -= 1;
    if (*month < 1) {
        *month = 12;
        *year -= 1;
    }
    switch (*month) {
    case 2:
        *day = DMONMA_Leap(*year) == 1 ? 29 : 28;
        break;
    case 4:
    case 6:
    case 9:
    case 11:
        *day = 30;
        break;
    default:
        *day = 31;
        break;
    }
    return 0;
}
