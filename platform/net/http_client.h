// HTTP and HTTPS requests on one network thread of our own.
//
// The host's stand-in for the phone's URL connection. A client owns one thread
// that runs every transfer of the client on libcurl's multi interface. Requests
// are started and stopped from any thread; what happens to a request is
// reported as a series of events to the client's sink, called on the network
// thread, in order per request:
//
//   Head (once: the final response's status and header fields),
//   Data (zero or more pieces of the body, as they arrive),
//   then exactly one of Done, Failed or TimedOut.
//
// Failed and TimedOut may come without a Head (nothing was answered). A
// stopped request reports nothing more once the network thread has taken the
// stop, but events it reported before may still be on their way to the sink's
// consumer: a consumer that forwards events to another thread matches them
// against the requests it still considers running (request ids are unique in
// the process and never reused).
//
// https is verified (peer certificate against the system's CA store, and
// host name). Only http and https are spoken; redirects are followed, never
// from https to http. Compressed bodies are decoded. No response is cached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace navi::platform {

// One header field: name and value, without surrounding blanks.
using HttpHeader = std::pair<std::string, std::string>;

struct HttpRequest {
    std::string url;               // with its scheme; only http:// and https:// are served
    bool post = false;             // POST with body, else GET
    std::string body;              // POST only (may be empty)
    std::vector<HttpHeader> headers;
    // Seconds without progress (while connecting, waiting for the answer, or
    // between pieces of the body) after which the request times out; values
    // below 1 take kDefaultTimeoutSeconds.
    int32_t timeoutSeconds = 0;
};

struct HttpEvent {
    enum class Kind { Head, Data, Done, Failed, TimedOut };
    Kind kind = Kind::Failed;
    long status = 0;                   // Head: the HTTP status code
    std::vector<HttpHeader> headers;   // Head: the response's header fields, in order
    std::string data;                  // Data: the piece
    std::string error;                 // Failed, TimedOut: a description for logs
};

class HttpClient {
public:
    using RequestId = uint64_t;
    // Receives every event, on the network thread. It must not call
    // shutdown() (the thread would wait for itself); start() and stop() are fine.
    using Sink = std::function<void(RequestId, HttpEvent)>;

    static constexpr int32_t kDefaultTimeoutSeconds = 60;

    // A client; null without a sink. libcurl and the network thread are set
    // up by the first start(), so a client that never fetches costs nothing.
    static std::unique_ptr<HttpClient> create(Sink sink);
    ~HttpClient();  // shutdown()
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    // Queues a request for the network thread; its id, or 0 after shutdown()
    // or when libcurl or the thread cannot be set up. Any thread.
    RequestId start(HttpRequest request);
    // Cancels a request: its connection is closed and no further event is
    // reported once the network thread has taken the stop. Unknown or
    // finished ids are ignored. Any thread.
    void stop(RequestId id);
    // Cancels every request, stops the thread and waits for it. No event is
    // reported after it returns; start() returns 0 from then on. Any thread
    // but the network thread; repeated calls do nothing.
    void shutdown();

    // Requests started and not yet finished or stopped. A request leaves this
    // count only after its last event has been handed to the sink.
    std::size_t activeCount() const;

private:
    struct Impl;
    explicit HttpClient(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace navi::platform
