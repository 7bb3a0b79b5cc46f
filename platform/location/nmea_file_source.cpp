// A receiver stand-in that plays an NMEA log file as raw bytes (see
// nmea_file_source.h).
#include "platform/location/nmea_file_source.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>

namespace navi::platform {

NmeaFileSource::NmeaFileSource(RunLoop &loop) : loop_(loop) {}

// Cancels the armed timer, whose callback holds this and must not run once the object is gone.
NmeaFileSource::~NmeaFileSource() { stop(); }

SourceResult NmeaFileSource::loadFile(const std::string &path)
{
    stop();
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(SourceResult::FileError, "cannot open " + path);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return fail(SourceResult::FileError, "cannot read " + path);
    return loadMemory(bytes.data(), bytes.size());
}

SourceResult NmeaFileSource::loadMemory(const char *data, std::size_t size)
{
    stop();
    bytes_.clear();
    next_ = 0;
    if (data == nullptr || size == 0) return fail(SourceResult::NoPoints, "no bytes to play");
    bytes_.assign(data, data + size);
    error_.clear();
    return SourceResult::Ok;
}

void NmeaFileSource::setPacing(std::size_t pieceBytes, int64_t intervalMs)
{
    // A piece of zero bytes would make onDue() copy nothing and rearm without end, so the size is
    // at least one.
    pieceBytes_ = std::max<std::size_t>(1, pieceBytes);
    intervalMs_ = std::max<int64_t>(1, intervalMs);
}

void NmeaFileSource::setSink(Sink sink) { sink_ = std::move(sink); }

void NmeaFileSource::setEndListener(EndListener listener) { endListener_ = std::move(listener); }

SourceResult NmeaFileSource::start()
{
    stop();
    if (bytes_.empty()) return fail(SourceResult::NoPoints, "nothing loaded");
    error_.clear();
    next_ = 0;
    ++run_;
    running_ = true;
    schedule(0);
    return SourceResult::Ok;
}

void NmeaFileSource::stop()
{
    if (timer_ != 0) loop_.cancelTimer(timer_);
    timer_ = 0;
    if (running_) ++run_;
    running_ = false;
}

void NmeaFileSource::schedule(int64_t delayMs)
{
    timer_ = loop_.postDelayed(delayMs, [this] {
        // The timer has fired, so its id is dropped before onDue(): a stop() from the sink then
        // finds nothing to cancel, and schedule() can store a new id.
        timer_ = 0;
        onDue();
    });
}

void NmeaFileSource::onDue()
{
    if (!running_) return;
    // The last piece may be shorter: 250 bytes at the default pacing go out as 96, 96 and 58, 100
    // ms apart, and next_ does not pass the size.
    const std::size_t n = std::min(pieceBytes_, bytes_.size() - next_);
    // A buffer of exactly the piece, as a serial driver's read would fill.
    std::unique_ptr<char[]> piece(new char[n]);
    std::copy_n(bytes_.data() + next_, n, piece.get());
    // Advanced before the sink runs, so delivered() called from the sink counts this piece, and
    // the position set by a restart from the sink is left alone.
    next_ += n;
    const uint64_t run = run_;
    if (sink_) sink_(piece.get(), n);
    // The sink stopped or restarted the source: leave it as the sink left it.
    if (!running_ || run_ != run) return;
    if (next_ < bytes_.size()) {
        schedule(intervalMs_);
        return;
    }
    // Stopping first lets the end listener see running() false and start() the source again
    // without that new run being cancelled here.
    stop();
    if (endListener_) endListener_();
}

SourceResult NmeaFileSource::fail(SourceResult result, std::string message)
{
    error_ = std::move(message);
    return result;
}

}  // namespace navi::platform
