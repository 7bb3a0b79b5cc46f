// A receiver stand-in that plays an NMEA log file as raw bytes.
//
// A GPS receiver on a serial line hands the host its text in arbitrary
// pieces, with no regard for sentence ends; this source does the same with
// the bytes of a file: on the run loop, one piece every interval, each piece
// in a buffer of exactly its length (no terminating zero), until the file's
// bytes are all delivered. It reads no sentence itself: the engine's own
// receiver path assembles and parses them.
//
// The engine's public API has no entry for raw receiver bytes (the host
// facade takes typed location records only); the receiver path is the
// middle facade's VMMID_LocParseGpsInfo (bytes, length, flags, fix out). The
// host therefore gives the sink, and a sink that feeds the engine calls
// VMMID_LocParseGpsInfo under the engine API lock, like the GPS dispatch
// thread does.
//
// Pacing: pieceBytes every intervalMs. The default, 96 bytes every 100 ms,
// is what a 9,600-baud line carries (960 bytes a second).
//
// All calls are made on the loop's thread; the sink and the end listener
// run there too and may stop or restart the source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/location/position_source.h"
#include "platform/runloop/runloop.h"

namespace navi::platform {

class NmeaFileSource {
public:
    using Sink = std::function<void(const char *bytes, std::size_t length)>;
    using EndListener = std::function<void()>;

    static constexpr std::size_t kDefaultPieceBytes = 96;
    static constexpr int64_t kDefaultIntervalMs = 100;

    explicit NmeaFileSource(RunLoop &loop);
    ~NmeaFileSource();
    NmeaFileSource(const NmeaFileSource &) = delete;
    NmeaFileSource &operator=(const NmeaFileSource &) = delete;

    // Loads the bytes to play, replacing the loaded ones (a running source
    // stops first). Ok, FileError, or NoPoints for an empty file.
    SourceResult loadFile(const std::string &path);
    SourceResult loadMemory(const char *data, std::size_t size);

    // Piece size (at least 1 byte) and interval (at least 1 ms); a change
    // takes effect at the next piece.
    void setPacing(std::size_t pieceBytes, int64_t intervalMs);

    void setSink(Sink sink);
    // Called once when the last byte has been delivered (not on stop()).
    void setEndListener(EndListener listener);

    // Plays from the first byte (a running source starts over): the first
    // piece comes as a timer due at once, never inside start(). NoPoints
    // when nothing is loaded.
    SourceResult start();
    // No piece arrives after stop() returns; safe when stopped and from the sink.
    void stop();
    bool running() const { return running_; }

    // Bytes delivered in this run so far, and all bytes loaded.
    std::size_t delivered() const { return next_; }
    std::size_t size() const { return bytes_.size(); }

    // What went wrong with the last failed load or start; empty after one
    // that succeeded.
    const std::string &lastError() const { return error_; }

private:
    void schedule(int64_t delayMs);
    void onDue();
    SourceResult fail(SourceResult result, std::string message);

    RunLoop &loop_;
    std::vector<char> bytes_;
    std::size_t next_ = 0;
    std::size_t pieceBytes_ = kDefaultPieceBytes;
    int64_t intervalMs_ = kDefaultIntervalMs;
    Sink sink_;
    EndListener endListener_;
    RunLoop::TimerId timer_ = 0;
    bool running_ = false;
    // Counts starts and stops, so that a delivery can tell whether the sink
    // ended the run it belongs to.
    uint64_t run_ = 0;
    std::string error_;
};

}  // namespace navi::platform
