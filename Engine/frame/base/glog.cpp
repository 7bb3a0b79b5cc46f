/*
 * Engine log channels (see gfile.h). Seven channel records, one per engine
 * area; the middle layer names each channel's file once at start-up, and the
 * first message after that writes a header (name, version, build, date) to
 * the file. Messages are formatted into the channel's line buffer with the
 * engine's 16-bit formatter; only the header reaches the file. Calls the file
 * wrappers, the formatter and GBK conversion of gstring, and the clock.
 *
 * The records are shared, unlocked globals: channels are set up once before
 * the engine's threads start.
 */
#include "Engine/frame/base/gfile.h"

#include <cstring>
#include <ctime>

#include "Engine/frame/base/gnumeric.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/base/gtext.h"

namespace {

constexpr int32_t kVersionUnits = 20;
constexpr int32_t kLineUnits = 512;
/* A time stamp "[hh:mm:ss:mmm]" and its terminator, with room to spare. */
constexpr int32_t kStampUnits = 32;

/* Channels of the print functions; channel 0 has none. */
constexpr int32_t kChannelMid = 1; /* also the business layer's */
constexpr int32_t kChannelGgi = 2;
constexpr int32_t kChannelGgl = 3;
constexpr int32_t kChannelNet = 4;
constexpr int32_t kChannelAne = 5;
constexpr int32_t kChannelGpi = 6;

struct tagGLOGINFO {
    GCHAR szLogPath[GMAX_PATH];
    GCHAR szName[GMAX_NAME];
    GCHAR szVersion[kVersionUnits];
    GCHAR szBuildDate[kVersionUnits];
    GCHAR szBuildTime[kVersionUnits];
    int32_t bHeaderPending; /* the header is written at the next message */
    GCHAR szLine[kLineUnits];
};

tagGLOGINFO g_astLogInfo[GLOG_CHANNELS];

tagGLOGINFO *Channel(int32_t channel)
{
    return channel >= 0 && channel < GLOG_CHANNELS ? &g_astLogInfo[channel] : nullptr;
}

const GCHAR *OrEmpty(const GCHAR *s)
{
    return s != nullptr ? s : GSTR(u"");
}

/* Writes one header line to f as GBK (at most 259 bytes). */
void WriteLine(GFILE *f, const GCHAR *line)
{
    char bytes[GSTR_WORK_UNITS];
    GstrcpyAGn(bytes, GSTR_WORK_UNITS, line);
    Gfwrite(bytes, (int32_t)std::strlen(bytes), f);
}

}  // namespace

void log_SetLogInfo_(const GCHAR *directory, const GCHAR *name, const GCHAR *version, int32_t channel,
                     const GCHAR *buildDate, const GCHAR *buildTime)
{
    tagGLOGINFO *info = Channel(channel);
    if (info == nullptr) {
        return;
    }
    if (info->szLogPath[0] == 0) {
        /* A file name that would not fit is refused, not cut: the channel then
         * stays without a file and no header is written. */
        const int32_t length = Gstrlen(directory) + Gstrlen(name) + Gstrlen(GSTR(u"Log.txt"));
        if (length < GMAX_PATH) {
            Gsnprintf(info->szLogPath, GMAX_PATH, GSTR(u"%s%sLog.txt"), OrEmpty(directory), OrEmpty(name));
        }
        Gstrlcpy(info->szName, name, GMAX_NAME);
        Gstrlcpy(info->szVersion, version, kVersionUnits);
        Gstrlcpy(info->szBuildDate, buildDate, kVersionUnits);
        Gstrlcpy(info->szBuildTime, buildTime, kVersionUnits);
        if (version != nullptr) {
            info->bHeaderPending = 1;
        }
    }
    /* Each run starts a fresh log; a missing file is left to the first header. */
    GFILE *f = Gfopen(info->szLogPath, GSTR(u"r"));
    if (f != nullptr) {
        Gfclose(f);
        f = Gfopen(info->szLogPath, GSTR(u"w"));
        if (f != nullptr) {
            Gfclose(f);
        }
    }
}

void log_PrintHeader(int32_t channel)
{
    tagGLOGINFO *info = Channel(channel);
    if (info == nullptr) {
        return;
    }
    GFILE *f = Gfopen(info->szLogPath, GSTR(u"a+"));
    if (f == nullptr) {
        return;
    }
    const GCHAR *rule = GSTR(u"======================================================\n");
    tagGDATETIME now;
    Glocaltime(&now);
    GCHAR date[kStampUnits];
    Gsnprintf(date, kStampUnits, GSTR(u"[%04d-%02d-%02d]"), (int32_t)now.date.year, (int32_t)now.date.month,
              (int32_t)now.date.day);
    GCHAR line[GSTR_WORK_UNITS];
    WriteLine(f, rule);
    Gsnprintf(line, GSTR_WORK_UNITS, GSTR(u"=           %s %s\n"), info->szName, info->szVersion);
    WriteLine(f, line);
    Gsnprintf(line, GSTR_WORK_UNITS, GSTR(u"=           Build: %s  %s\n"), info->szBuildDate, info->szBuildTime);
    WriteLine(f, line);
    Gsnprintf(line, GSTR_WORK_UNITS, GSTR(u"=           Date: %s\n"), date);
    WriteLine(f, line);
    WriteLine(f, rule);
    Gfclose(f);
}

void log_print(int32_t channel, const GCHAR *tag, const GCHAR *label, const GCHAR *format, va_list args)
{
    tagGLOGINFO *info = Channel(channel);
    if (info == nullptr) {
        return;
    }
    if (info->bHeaderPending) {
        log_PrintHeader(channel);
        info->bHeaderPending = 0;
    }
    info->szLine[0] = 0;
    if (tag != nullptr) {
        tagGDATETIME now;
        Glocaltime(&now);
        /* Milliseconds of processor time, as a sub-second figure between runs of a second. */
        const int32_t millis = (int32_t)((std::clock() / (CLOCKS_PER_SEC / 1000)) % 1000);
        GCHAR stamp[kStampUnits];
        Gsnprintf(stamp, kStampUnits, GSTR(u"[%02d:%02d:%02d:%03d]"), (int32_t)now.time.hour,
                  (int32_t)now.time.minute, (int32_t)now.time.second, millis);
        Gsnprintf(info->szLine, kLineUnits, GSTR(u"%s %s%s : "), stamp, tag, OrEmpty(label));
    }
    if (format != nullptr) {
        const int32_t used = Gstrlen(info->szLine);
        Gvsnprintf(info->szLine + used, kLineUnits - used, format, args);
    }
}

// Each channel's entry point hands its arguments to log_print.
#define GLOG_DEFINE_PRINT(function, channel)                                                \
    void function(const GCHAR *tag, const GCHAR *label, const GCHAR *format, ...)          \
    {                                                                                       \
        va_list args;                                                                       \
        va_start(args, format);                                                             \
        log_print(channel, tag, label, format, args);                                       \
        va_end(args);                                                                       \
    }

GLOG_DEFINE_PRINT(log_print_ane, kChannelAne)
GLOG_DEFINE_PRINT(log_print_mid, kChannelMid)
GLOG_DEFINE_PRINT(log_print_net, kChannelNet)
GLOG_DEFINE_PRINT(log_print_ggi, kChannelGgi)
GLOG_DEFINE_PRINT(log_print_ggl, kChannelGgl)
GLOG_DEFINE_PRINT(log_print_bl, kChannelMid)
GLOG_DEFINE_PRINT(log_print_gpi, kChannelGpi)

#undef GLOG_DEFINE_PRINT
