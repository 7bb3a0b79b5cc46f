// Receiver-log replay through the whole positioning path on a map database:
// the library behind navi-replay and its benchmark.
//
// A log is cut into epochs, each ending with an RMC sentence that the
// engine's parser takes (same framing: '$' to CR LF, no zero byte, at most
// LOC_NMEA_MAX_CHARS characters, a valid checksum, the talkers of the log's
// format). Each epoch's bytes go through the GPS replay's parse-and-queue
// step (GGPSRP_DeliverBytes), the dispatch thread hands the records to the
// kernel, and the engine's virtual clock moves on so that the location tick
// places the car; then the car position record is read and one line is
// printed per RMC.
//
// Clock: the first epoch is fed at the loop's start time S0; epoch k at
// S(k) = S(k-1) + its sentence time minus the previous one, clamped to
// 0..kMaxStepMs (time going backwards or repeated epochs move nothing; a
// jump of hours is taken as kMaxStepMs). Per epoch: advance the clock to
// S(k) (ticks in a gap run on the old data, as they would live), feed the
// epoch (its records carry S(k)), wait until the dispatch has handed every
// record on (GLOC_PendingCount), then advance to S(k) + one tick period, so
// exactly one tick falls after the records of a 1 Hz log. A log faster than
// the tick gets a tick every few epochs; the lines between show the car as
// last placed. Nothing depends on the wall clock: two runs print the same.
//
// Contents:
//   detectFormat     "$GN" or "$BD" anywhere: BeiDou, else GPS
//   readRmc          the printed fields of one RMC sentence
//   splitEpochs      the epochs of a log
//   directionOfKernel, formatLine   the printed line
//   Replayer         engine session (tools/framewriter), the replay loop,
//                    the road name lookup, the frames
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/frame/api/gtypes.h"
#include "tools/framewriter/framewriter.h"

namespace navi::replay {

// Largest clock step taken for one epoch (ms): a longer gap in the log's
// times is shortened to it, so that a log jumping by days or years neither
// stalls the command nor runs millions of ticks.
constexpr int64_t kMaxStepMs = 300000;
// How long (wall clock) the dispatch thread may take to hand one epoch's
// records on before the replay gives up.
constexpr int64_t kDispatchTimeoutMs = 30000;
// Scale level of the frames (street level, 15 m ruler at 14).
constexpr int32_t kFrameLevel = 13;

enum class LogFormat { Gps, Beidou };

// BeiDou when the log holds a "$GN" or "$BD" talker anywhere, else GPS.
LogFormat detectFormat(std::string_view log);

// What a line shows of an RMC sentence.
struct RmcFields {
    std::string time = "000000.00";  // hhmmss.ss, two decimals (truncated); zeros when missing
    double lon = 0.0;                // signed degrees; 0 when the sentence has none
    double lat = 0.0;
    bool hasPosition = false;        // both coordinates were present and well formed
    bool valid = false;              // status 'A'
    double course = 0.0;             // degrees from north; 0 when missing
    bool hasClock = false;           // the time field was well formed
    int64_t clockMs = 0;             // date (when given, else the last date) and time in ms
    bool hasDate = false;
    int64_t dayMs = 0;               // ms of the date's midnight since 2000-01-01
};

// Reads a sentence ('$' through the checksum, without CR LF) that is an RMC
// of the format with a valid checksum; false otherwise. lastDayMs is the date
// used when the sentence has none.
bool readRmc(std::string_view sentence, LogFormat format, int64_t lastDayMs, RmcFields *out);

// One epoch: bytes [begin, end) of the log, ending right after its RMC
// sentence's LF. Bytes after the last RMC form no epoch.
struct Epoch {
    size_t begin = 0;
    size_t end = 0;
    RmcFields rmc;
};
std::vector<Epoch> splitEpochs(std::string_view log, LogFormat format);

// The car position record as a line shows it.
struct CarFields {
    double lon = 0.0;
    double lat = 0.0;
    bool onRoad = false;
    double direction = 0.0;   // degrees from north, clockwise
    std::string roadName;     // UTF-8; empty for none
    tagGVAEOBJECTID roadId{};  // the matched road; all zero for none
    bool estimated = false;   // the position is reckoned without fixes
};

// Kernel heading (degrees from east, counter-clockwise) to degrees from
// north, clockwise, in [0, 360); 0 for a heading that is not a number.
double directionOfKernel(float heading);

// "fix <hhmmss.ss> <raw lon> <raw lat> <matched lon> <matched lat> <onroad>
// <heading> <road name>" without a line end; the name "-" when empty, line
// breaks in it become spaces.
std::string formatLine(const RmcFields &rmc, const CarFields &car);

struct ReplayOptions {
    // Frames: every `every` fixes (fix index 0, every, 2 every, ...) the main
    // view following the car is drawn and written as
    // framesDir/frame-<index, 6 digits>.png. Empty: no frames.
    std::string framesDir;
    int32_t every = 0;
    framewriter::Backend backend = framewriter::Backend::Gl;
    int32_t width = framewriter::kDefaultWidth;
    int32_t height = framewriter::kDefaultHeight;
};

class Replayer {
public:
    Replayer();
    ~Replayer();
    Replayer(const Replayer &) = delete;
    Replayer &operator=(const Replayer &) = delete;

    // Starts the engine on a temporary application folder made from dataDir
    // (dataDir is never written) with its virtual clock, the car stored at
    // (carX, carY) 1e-6 degree with a compass heading. false with *error.
    bool open(const std::string &dataDir, int32_t carX, int32_t carY, double heading, const ReplayOptions &options,
              std::string *error);
    // Replays the log: out gets one line per epoch, in log order (a frame is
    // written after its line). false with *error when the dispatch stops
    // taking records or a frame cannot be written; the lines before stay out.
    bool run(std::string_view log, const std::function<void(const std::string &)> &out, std::string *error);
    // Called after each frame is written, with its fix index and the ground
    // box of the frame (tests check that the view follows the car).
    // The car of the line printed last (during run's callback: of its line).
    const CarFields &lastCar() const { return lastCar_; }
    void setFrameListener(std::function<void(int64_t, const framewriter::Bounds &)> listener);
    // The name of a road of the database by its object id, as mapdb-dump
    // prints it (UTF-8); empty when it has none or cannot be read.
    std::string roadName(const tagGVAEOBJECTID &id);
    // Ends the session (also done by the destructor).
    void close();

private:
    bool feed(std::string_view bytes, std::string *error);
    void advanceTo(int64_t ms);
    CarFields car();
    bool writeFrame(int64_t index, std::string *error);

    framewriter::Session session_;
    ReplayOptions options_;
    CarFields lastCar_;
    bool open_ = false;
    bool viewReady_ = false;
    void *roads_ = nullptr;  // the 2D map reader's handle of the name lookup
    std::map<std::string, std::string> names_;
    std::function<void(int64_t, const framewriter::Bounds &)> frameListener_;
};

// The stored car of a log: the first valid RMC position with its course,
// else the first RMC position, else (0, 0) heading 0.
void startCar(std::string_view log, LogFormat format, int32_t *carX, int32_t *carY, double *heading);

}  // namespace navi::replay
