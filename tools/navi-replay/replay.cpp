// Receiver-log replay (see replay.h).
//
// Calls the GPS replay's parse-and-queue step, the location module's pending
// count, the kernel facade's car position record and the 2D map reader (road
// names), all under the engine API lock; moves the host loop's virtual clock.
#include "tools/navi-replay/replay.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "Engine/data/dbl_loaders.h"
#include "Engine/data/m2dl_loader.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/business/gslots.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/location/cm_kernel.h"
#include "Engine/location/gloc.h"
#include "Engine/location/gps_replay.h"
#include "Engine/location/loc_carstep.h"
#include "Engine/location/loc_nmea.h"
#include "Engine/map/map_services.h"
#include "platform/runloop/runloop.h"

namespace navi::replay {

namespace {

namespace fw = navi::framewriter;
using platform::RunLoop;

// The car's position is kept as whole 1e-6 degrees: startCar multiplies by this and car() divides
// by it. 13.5 degrees becomes 13500000, and the extreme of 180 degrees, 180000000, still fits in
// an int32_t.
constexpr double kUnitsPerDegree = 1e6;
constexpr int64_t kMsPerSecond = 1000;
constexpr int64_t kMsPerDay = 86400000;
// RMC fields (after the tag, field 0).
constexpr size_t kFieldTime = 1;
constexpr size_t kFieldStatus = 2;
constexpr size_t kFieldLat = 3;
constexpr size_t kFieldLatHemisphere = 4;
constexpr size_t kFieldLon = 5;
constexpr size_t kFieldLonHemisphere = 6;
constexpr size_t kFieldCourse = 8;
constexpr size_t kFieldDate = 9;
// The tag: '$', two talker letters, the sentence type.
constexpr size_t kTagLength = 6;
// How often the wait for the dispatch looks again.
constexpr auto kDispatchPoll = std::chrono::microseconds(50);
// VMBL_ZoomMapViewEx direction: to a level.
constexpr int32_t kZoomToLevel = 0;

// Plain lock and unlock calls with no guard object, so a return placed between them would leave
// the engine API locked.
void LockApi() { GPI_Lock(g_stVMBLLock[GLOCK_API]); }
void UnlockApi() { GPI_UnLock(g_stVMBLLock[GLOCK_API]); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// n digits at text[at..] as a number; false when one is not a digit.
bool Digits(std::string_view text, size_t at, size_t n, int *out)
{
    // A field that is missing or too short fails here, before any character is read.
    if (at + n > text.size()) return false;
    int v = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (!IsDigit(text[i])) return false;
        v = v * 10 + (text[i] - '0');
    }
    *out = v;
    return true;
}

// A decimal number of digits with at most one '.', and at least one digit.
bool Decimal(std::string_view text, double *out)
{
    // Signs, exponents and spaces are refused, which a bare strtod would let through. "5." and
    // ".5" pass; a lone "." fails on the digit test below.
    if (text.empty()) return false;
    bool dot = false;
    bool digit = false;
    for (char c : text) {
        if (c == '.') {
            if (dot) return false;
            dot = true;
        } else if (IsDigit(c)) {
            digit = true;
        } else {
            return false;
        }
    }
    if (!digit) return false;
    *out = std::strtod(std::string(text).c_str(), nullptr);
    // A very long run of digits overflows to infinity and counts as malformed.
    return std::isfinite(*out);
}

// "ddmm.mmmm" / "dddmm.mmmm" with its hemisphere letter to signed degrees.
bool Coordinate(std::string_view field, std::string_view hemisphere, char positive, char negative, double limit,
                double *out)
{
    double value = 0.0;
    if (!Decimal(field, &value) || hemisphere.size() != 1) return false;
    const char h = hemisphere[0];
    if (h != positive && h != negative) return false;
    // The last two digits before the point are minutes, the ones above them degrees: 4807.038
    // gives 48 degrees and 7.038 minutes, so 48 + 7.038 / 60 = 48.1173.
    const double degrees = std::floor(value / 100.0);
    const double minutes = value - degrees * 100.0;
    if (minutes >= 60.0) return false;
    const double result = degrees + minutes / 60.0;
    // The limit itself is accepted, so 9000.000 N reads as 90 degrees. The sign is applied after
    // this test, so it covers both hemispheres.
    if (result > limit) return false;
    *out = h == negative ? -result : result;
    return true;
}

// Days from 2000-01-01 to a date of the Gregorian calendar.
int64_t DaysSince2000(int year, int month, int day)
{
    // Days from 0000-03-01 (the civil-from-days method), then shifted.
    const int y = month <= 2 ? year - 1 : year;
    // Years run from March, which puts the leap day at the end of the year. For 2000-01-01: y =
    // 1999, era = 4, yoe = 399, mp = 10, doy = 306 and doe = 146037; 4 * 146097 + 146037 = 730425,
    // which the shift below brings to day 0.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int mp = (month + 9) % 12;
    const int doy = (153 * mp + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    constexpr int64_t kDaysTo2000 = 730425;  // 0000-03-01 to 2000-01-01
    return int64_t{era} * 146097 + doe - kDaysTo2000;
}

// Fields of a sentence between the tag and '*' (field 0 is the tag).
std::vector<std::string_view> Fields(std::string_view sentence)
{
    // Without a '*' the whole sentence is the body. The returned views point into the sentence, so
    // its characters must outlive them.
    const size_t star = sentence.find('*');
    const std::string_view body = sentence.substr(0, star);
    std::vector<std::string_view> fields;
    size_t at = 0;
    for (;;) {
        const size_t comma = body.find(',', at);
        // Empty fields are kept, also one after a trailing comma, so that the kField indices stay
        // right when a receiver leaves a value out.
        fields.push_back(body.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
        if (comma == std::string_view::npos) break;
        at = comma + 1;
    }
    return fields;
}

bool IsRmcTag(std::string_view sentence, LogFormat format)
{
    if (sentence.size() < kTagLength) return false;
    const std::string_view tag = sentence.substr(0, kTagLength);
    // The talker must fit the log's format. A $GPRMC inside a BeiDou log therefore ends no epoch
    // and prints no line; its bytes go to the engine as part of the epoch around it.
    if (format == LogFormat::Gps) return tag == "$GPRMC";
    return tag == "$GNRMC" || tag == "$BDRMC";
}

}  // namespace

LogFormat detectFormat(std::string_view log)
{
    // One such talker decides for the whole log, because run sets the engine's receiver type once,
    // before the first epoch.
    return log.find("$GN") != std::string_view::npos || log.find("$BD") != std::string_view::npos ? LogFormat::Beidou
                                                                                                  : LogFormat::Gps;
}

bool readRmc(std::string_view sentence, LogFormat format, int64_t lastDayMs, RmcFields *out)
{
    if (!IsRmcTag(sentence, format) || sentence.size() >= LOC_NMEA_MAX_CHARS) return false;
    // The checksum as the engine's parser checks it.
    const std::string text(sentence);
    // A zero byte has to be ruled out first: c_str() would end at it and the checksum would be
    // tested on a part of the sentence.
    if (text.find('\0') != std::string::npos || Location_TestGpsValid(text.c_str()) != 1) return false;

    RmcFields r;
    const std::vector<std::string_view> f = Fields(sentence);
    // A field past the end reads as empty, so a short sentence with a good checksum still gives an
    // epoch, with defaults for what it lacks.
    const auto field = [&f](size_t i) { return i < f.size() ? f[i] : std::string_view(); };

    // Time hhmmss[.s...]: printed with two decimals, cut (not rounded) so that
    // the text stays the sentence's.
    const std::string_view time = field(kFieldTime);
    int hh = 0, mm = 0, ss = 0;
    // Second 60 is let through for a leap second.
    bool timeOk = Digits(time, 0, 2, &hh) && Digits(time, 2, 2, &mm) && Digits(time, 4, 2, &ss) && hh < 24 &&
                  mm < 60 && ss < 61;
    std::string fraction;
    if (timeOk && time.size() > 6) {
        // A seventh character must be the point; "123519." is accepted with an empty fraction.
        timeOk = time[6] == '.';
        for (size_t i = 7; timeOk && i < time.size(); ++i) {
            timeOk = IsDigit(time[i]);
            fraction += time[i];
        }
    }
    if (timeOk) {
        int64_t ms = 0;
        // The clock takes three decimals, filled with zeros or cut: ".5" gives 500 ms and ".1234"
        // gives 123 ms. The printed text takes two, so ".789" prints as ".78" while the clock
        // moves with 789 ms.
        for (size_t i = 0; i < 3; ++i) ms = ms * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
        const std::string hundredths = (fraction + "00").substr(0, 2);
        r.time = std::string(time.substr(0, 6)) + "." + hundredths;
        r.hasClock = true;
        r.clockMs = ((int64_t{hh} * 60 + mm) * 60 + ss) * kMsPerSecond + ms;
    }

    int dd = 0, mo = 0, yy = 0;
    const std::string_view date = field(kFieldDate);
    if (date.size() == 6 && Digits(date, 0, 2, &dd) && Digits(date, 2, 2, &mo) && Digits(date, 4, 2, &yy) &&
        dd >= 1 && dd <= 31 && mo >= 1 && mo <= 12) {
        r.hasDate = true;
        r.dayMs = DaysSince2000(2000 + yy, mo, dd) * kMsPerDay;
    }
    // Adding the day keeps times comparable across midnight: 23:59:59 and 00:00:00 of the next
    // date are 1000 ms apart. With a malformed time this holds the day alone, and hasClock stays
    // false so that run ignores it.
    r.clockMs += r.hasDate ? r.dayMs : lastDayMs;

    // Any other status, or none, makes the fix void but does not reject the sentence.
    r.valid = field(kFieldStatus) == "A";
    double lat = 0.0, lon = 0.0;
    const bool latOk = Coordinate(field(kFieldLat), field(kFieldLatHemisphere), 'N', 'S', 90.0, &lat);
    const bool lonOk = Coordinate(field(kFieldLon), field(kFieldLonHemisphere), 'E', 'W', 180.0, &lon);
    // Each coordinate stands by itself: with a bad longitude the line still shows the latitude,
    // while hasPosition is false and startCar passes the epoch over.
    r.lat = latOk ? lat : 0.0;
    r.lon = lonOk ? lon : 0.0;
    r.hasPosition = latOk && lonOk;
    double course = 0.0;
    if (Decimal(field(kFieldCourse), &course) && course < 360.0) r.course = course;
    *out = r;
    return true;
}

std::vector<Epoch> splitEpochs(std::string_view log, LogFormat format)
{
    // The engine parser's framing: a sentence starts at '$' and ends with CR
    // LF; a zero byte or a sentence longer than LOC_NMEA_MAX_CHARS drops it.
    std::vector<Epoch> epochs;
    // Epochs lie end to end: each begins where the last one ended, so other sentences and stray
    // bytes before an RMC are fed together with it.
    size_t epochBegin = 0;
    size_t start = 0;
    bool inSentence = false;
    int64_t lastDayMs = 0;
    for (size_t i = 0; i < log.size(); ++i) {
        const char c = log[i];
        if (c == '$') {
            // A '$' inside an unfinished sentence drops that one and starts afresh.
            start = i;
            inSentence = true;
            continue;
        }
        if (!inSentence) continue;
        if (c == '\0' || i - start >= LOC_NMEA_MAX_CHARS) {
            inSentence = false;
            continue;
        }
        if (c == '\n' && i - start >= 2 && log[i - 1] == '\r') {
            inSentence = false;
            RmcFields rmc;
            // The length passed leaves out the CR and LF. A sentence that readRmc refuses leaves
            // epochBegin alone, so its bytes stay in the epoch being gathered.
            if (readRmc(log.substr(start, i - 1 - start), format, lastDayMs, &rmc)) {
                // Later sentences without a date take this one; until a date has been seen, day 0
                // is used.
                if (rmc.hasDate) lastDayMs = rmc.dayMs;
                epochs.push_back({epochBegin, i + 1, rmc});
                epochBegin = i + 1;
            }
        }
    }
    return epochs;
}

double directionOfKernel(float heading)
{
    // Infinity gives 0 as well as NaN.
    if (!std::isfinite(heading)) return 0.0;
    return GHEADING_KernelToDirection(heading);
}

std::string formatLine(const RmcFields &rmc, const CarFields &car)
{
    // Tenths of a degree, so that 359.96 prints as 0.0 and never as 360.0.
    const long tenths = std::lround(car.direction * 10.0) % 3600;
    std::string name = car.roadName.empty() ? "-" : car.roadName;
    for (char &c : name) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    char line[256];
    // The buffer holds just the numeric part; the name is appended afterwards, so a long road name
    // is not cut by the buffer's size.
    std::snprintf(line, sizeof line, "fix %s %.7f %.7f %.7f %.7f %d %ld.%ld ", rmc.time.c_str(), rmc.lon, rmc.lat,
                  car.lon, car.lat, car.onRoad ? 1 : 0, tenths / 10, tenths % 10);
    return line + name;
}

void startCar(std::string_view log, LogFormat format, int32_t *carX, int32_t *carY, double *heading)
{
    *carX = 0;
    *carY = 0;
    *heading = 0.0;
    // The first epoch with a position is held as the fallback; the first valid one replaces it and
    // ends the search. The pointer stays good because the vector no longer changes.
    const Epoch *any = nullptr;
    const std::vector<Epoch> epochs = splitEpochs(log, format);
    for (const Epoch &e : epochs) {
        if (!e.rmc.hasPosition) continue;
        if (any == nullptr) any = &e;
        if (e.rmc.valid) {
            any = &e;
            break;
        }
    }
    if (any == nullptr) return;
    *carX = static_cast<int32_t>(std::lround(any->rmc.lon * kUnitsPerDegree));
    *carY = static_cast<int32_t>(std::lround(any->rmc.lat * kUnitsPerDegree));
    *heading = any->rmc.course;
}

// ---- Replayer -------------------------------------------------------------------------

Replayer::Replayer() = default;

// The surface's side when no frame is written.
constexpr int32_t kNoFrameSide = 64;

Replayer::~Replayer() { close(); }

bool Replayer::open(const std::string &dataDir, int32_t carX, int32_t carY, double heading,
                    const ReplayOptions &options, std::string *error)
{
    // Opening again ends the earlier session first, so a Replayer can be used for several data
    // sets in turn.
    close();
    options_ = options;
    RunLoop &loop = RunLoop::main();
    // The loop goes onto the virtual clock before the session opens, so the engine starts on the
    // clock that advanceTo later moves.
    loop.reset(RunLoop::ClockMode::Virtual);
    loop.bindToCurrentThread();
    fw::StartSettings start;
    // Without frames nothing is shown: the software backend needs no display,
    // and a small surface keeps the map view's redraw on every tick cheap
    // (the car is placed the same on any surface).
    const bool frames = !options.framesDir.empty();
    start.width = frames ? options.width : kNoFrameSide;
    start.height = frames ? options.height : kNoFrameSide;
    start.backend = frames ? options.backend : fw::Backend::Soft;
    start.carX = carX;
    start.carY = carY;
    start.heading = heading;
    if (!session_.open(dataDir, start, error)) return false;
    // Set once the session is up: after a failed open, run refuses to work and close has nothing
    // to do.
    open_ = true;
    int32_t timerOn = 0;
    CFG_GetParam(G_LOC_TIMER_ON, &timerOn);
    // With the timer off no location tick would place the car, so this is reported at once instead
    // of printing lines that never follow the log.
    if (timerOn != 1) {
        if (error != nullptr) *error = "the data set switches the location timer off (G_LOC_TIMER_ON)";
        close();
        return false;
    }
    LockApi();
    roads_ = m2dl_CreateAssociationID();
    UnlockApi();
    return true;
}

void Replayer::setFrameListener(std::function<void(int64_t, const fw::Bounds &)> listener)
{
    frameListener_ = std::move(listener);
}

void Replayer::close()
{
    // Makes close harmless when repeated, as from the destructor after an explicit call.
    if (!open_) return;
    if (roads_ != nullptr) {
        LockApi();
        // The reader's handle goes back while the engine session still exists.
        m2dl_ReleaseAssociationID(roads_);
        UnlockApi();
        roads_ = nullptr;
    }
    // The names are keyed by object id alone, so they must not carry over to another data set.
    // Clearing viewReady_ likewise makes the next session zoom its own view.
    names_.clear();
    session_.close();
    open_ = false;
    viewReady_ = false;
}

void Replayer::advanceTo(int64_t ms)
{
    RunLoop &loop = RunLoop::main();
    const int64_t now = loop.nowMs();
    // The clock never moves back. With a 1000 ms tick and epochs 200 ms apart, the first epoch
    // leaves it at S0 + 1000; the second, due at S0 + 200, is fed without a move and takes it to
    // S0 + 1200.
    if (ms > now) loop.advance(ms - now);
}

bool Replayer::feed(std::string_view bytes, std::string *error)
{
    std::string copy(bytes);
    GGPSRP_DeliverBytes(copy.data(), static_cast<int32_t>(copy.size()));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDispatchTimeoutMs);
    // The dispatch works on its own thread in real time, hence the wall clock deadline. The
    // virtual clock stands still meanwhile; moving it before the count is 0 could let a tick run
    // without these records.
    while (GLOC_PendingCount() > 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            // The text repeats kDispatchTimeoutMs in seconds; change both together.
            if (error != nullptr) *error = "the location dispatch did not take the records within 30 s";
            return false;
        }
        std::this_thread::sleep_for(kDispatchPoll);
    }
    return true;
}

std::string Replayer::roadName(const tagGVAEOBJECTID &id)
{
    // The id's raw bytes are the key, so ids match when all their bytes do.
    const std::string key(reinterpret_cast<const char *>(&id), sizeof id);
    const auto known = names_.find(key);
    if (known != names_.end()) return known->second;
    std::string name;
    if (roads_ != nullptr) {
        LockApi();
        tagGMESHROAD road{};
        if (m2dl_GetRoad(roads_, &id, 0, &road) == 0 && road.unNameWord != 0) {
            // A name is found under the road's own id with the object number replaced by the
            // road's name word; the rest of the id is kept.
            tagGVAEOBJECTID nameKey = id;
            nameKey.unObjectID = road.unNameWord;
            GCHAR text[M2DL_MAX_NAME_UNITS + 1] = {};
            char utf8[4 * M2DL_MAX_NAME_UNITS + 1] = "";
            if (m2dl_GetName(roads_, &nameKey, M2DL_MAX_NAME_UNITS + 1, text) == 0) {
                // The size passed leaves out the last byte, which the initialiser set to zero.
                Gwcstoutf8(utf8, sizeof utf8 - 1, text);
                name = utf8;
            }
        }
        UnlockApi();
    }
    // An empty result is stored too, so a road without a name or one that failed to read is not
    // looked up again at every fix.
    names_.emplace(key, name);
    return name;
}

CarFields Replayer::car()
{
    tagGLOCPOSITION pos{};
    tagGLOCPOSITION3D pos3d{};
    LockApi();
    MEK_LOC_GetLocInfo(&pos, &pos3d);
    UnlockApi();
    CarFields c;
    c.lon = pos.x / kUnitsPerDegree;
    c.lat = pos.y / kUnitsPerDegree;
    // Being on a road is judged by the record's road id alone. The API lock is already released
    // here, as roadName takes it itself.
    c.onRoad = cmIsRoadId(&pos.stRoadID) == 1;
    c.direction = directionOfKernel(pos.fHeading);
    c.estimated = pos.ucEstimated != 0;
    if (c.onRoad) {
        c.roadName = roadName(pos.stRoadID);
        c.roadId = pos.stRoadID;
    }
    return c;
}

bool Replayer::writeFrame(int64_t index, std::string *error)
{
    if (!viewReady_) {
        // The first drawing makes the main view's map object; then street level.
        if (!session_.draw(error)) return false;
        void *view = session_.view();
        // When the session gives no view, the handle of map view 0 is asked for instead.
        if (view == nullptr) VMBL_GetMapViewHandle(0, &view);
        VMBL_ZoomMapViewEx(view, kZoomToLevel, kFrameLevel);
        viewReady_ = true;
    }
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(index));
    const std::string path = options_.framesDir + "/" + name;
    // This draws again even after the first drawing above, since that one was made before the
    // zoom.
    if (!session_.draw(error) || !session_.writeFrame(path, error)) return false;
    if (frameListener_) {
        fw::Bounds bounds;
        // Bounds are asked for when somebody listens; if that fails the call fails, although the
        // PNG is already written.
        if (!session_.bounds(&bounds, error)) return false;
        frameListener_(index, bounds);
    }
    return true;
}

bool Replayer::run(std::string_view log, const std::function<void(const std::string &)> &out, std::string *error)
{
    if (!open_) {
        if (error != nullptr) *error = "no engine session";
        return false;
    }
    const LogFormat format = detectFormat(log);
    const int32_t type = format == LogFormat::Beidou ? LOC_GPS_TYPE_BEIDOU : LOC_GPS_TYPE_NMEA;
    // The parser type must be set before any bytes are fed, and from the same format that
    // splitEpochs uses, so that both take the same sentences.
    CFG_SetParam(G_LOC_GPS_TYPE, &type);
    // The engine's own tick period is used when it has one, so that the advance after each epoch
    // spans one period.
    const int64_t tickMs = g_pstLocCarStep != nullptr && g_pstLocCarStep->lTickMs > 0 ? g_pstLocCarStep->lTickMs
                                                                                      : GLOC_DEFAULT_TICK_MS;
    const std::vector<Epoch> epochs = splitEpochs(log, format);
    int64_t at = RunLoop::main().nowMs();
    bool haveTime = false;
    int64_t lastTime = 0;
    int64_t index = 0;
    for (const Epoch &e : epochs) {
        if (e.rmc.hasClock) {
            // One second between sentences adds 1000; a step back adds 0; a gap of two hours,
            // 7200000 ms, adds 300000. lastTime follows even a step back, so the next difference
            // is taken from the newest sentence. An epoch without a clock leaves both as they are.
            if (haveTime) at += std::clamp<int64_t>(e.rmc.clockMs - lastTime, 0, kMaxStepMs);
            lastTime = e.rmc.clockMs;
            haveTime = true;
        }
        advanceTo(at);
        if (!feed(log.substr(e.begin, e.end - e.begin), error)) return false;
        advanceTo(at + tickMs);
        // Read after the tick, so the line shows the car as placed with this epoch's records. It
        // is stored before out is called, which lets the callback use lastCar().
        lastCar_ = car();
        out(formatLine(e.rmc, lastCar_));
        if (lastCar_.estimated) out("estimated " + e.rmc.time);
        // The index counts every epoch, void ones included, so a frame's number is the position of
        // its fix line in the output, from 0.
        if (!options_.framesDir.empty() && options_.every > 0 && index % options_.every == 0 &&
            !writeFrame(index, error)) {
            return false;
        }
        ++index;
    }
    return true;
}

}  // namespace navi::replay
