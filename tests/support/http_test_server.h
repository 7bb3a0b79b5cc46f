// A scripted HTTP/1.1 server on 127.0.0.1 for tests of everything that talks
// HTTP (the platform's requests, the network core, the online services).
//
// The server binds a free loopback port, accepts on a thread of its own and
// serves each connection on its own thread (keep-alive included), so slow or
// stalled answers never hold up the others. Each route (method + path, the
// query not included) scripts its answer: status, header fields, the body in
// pieces with pauses between them, the framing (Content-Length, chunked, or
// ended by closing), gzip compression, a pause before answering, or a
// connection dropped in the middle of the body. A route may also compute its
// answer from the request. Unknown routes get 404. Every request that parses
// is recorded (method, path, query, header fields, body) for assertions.
//
// A connection that does not start with an HTTP request line (for instance a
// TLS handshake sent to this plain port) is closed at once and recorded as
// rejected, not as a request.
//
// Stopping (stop() or the destructor) wakes every pause, closes every
// connection and joins every thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace navi::test {

using HttpField = std::pair<std::string, std::string>;

struct HttpTestRequest {
    std::string method;
    std::string path;   // the target up to "?"
    std::string query;  // after "?", without it; empty when none
    std::vector<HttpField> headers;  // as received, names as sent, values trimmed
    std::string body;                // decoded when it came chunked

    // The value of the first field of that name (case-insensitive); empty
    // when there is none.
    std::string header(std::string_view name) const;
    bool hasHeader(std::string_view name) const;
};

struct HttpTestResponse {
    enum class Framing {
        ContentLength,  // "Content-Length: total"
        Chunked,        // one chunk per piece
        CloseDelimited  // no length: the body ends when the connection closes
    };
    static constexpr std::size_t kNoDrop = SIZE_MAX;

    int status = 200;
    // Sent in this order. Content-Length, Transfer-Encoding, Content-Encoding
    // and Connection are added as the framing needs unless given here.
    std::vector<HttpField> headers;
    // The body, sent piece by piece (each piece with one send; with chunked
    // framing, one chunk per piece).
    std::vector<std::string> pieces;
    Framing framing = Framing::ContentLength;
    // Compresses the whole body with gzip and sends it as one piece, with
    // "Content-Encoding: gzip".
    bool gzip = false;
    // Pause before the status line.
    int delayBeforeMs = 0;
    // Pause before each piece after the first.
    int pieceDelayMs = 0;
    // Sends only this many bytes of the body, then closes the connection
    // (the announced length or the chunk stays unfinished).
    std::size_t dropAfterBytes = kNoDrop;
    // Called on the connection's thread before piece index (1, 2, ...) is
    // sent, after pieceDelayMs; returning false closes the connection there.
    // Lets a test hold the next piece back until it has seen the previous one.
    std::function<bool(std::size_t index)> beforePiece;

    // A complete body in one piece.
    static HttpTestResponse text(int status, std::string body);
};

class HttpTestServer {
public:
    using Handler = std::function<HttpTestResponse(const HttpTestRequest &)>;

    // Listens on 127.0.0.1 at a free port; throws std::runtime_error when it
    // cannot.
    HttpTestServer();
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer &) = delete;
    HttpTestServer &operator=(const HttpTestServer &) = delete;

    uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by target ("/path?query").
    std::string url(std::string_view target) const;
    // "127.0.0.1:<port>" followed by target: an address without a scheme.
    std::string hostAndPort(std::string_view target) const;

    // Adds or replaces the answer of method + path. Any thread, any time.
    void route(std::string method, std::string path, HttpTestResponse response);
    // As above with an answer made per request. The handler runs on the
    // connection's thread, possibly on several at once.
    void route(std::string method, std::string path, Handler handler);

    std::vector<HttpTestRequest> requests() const;
    std::size_t requestCount() const;
    // Waits until at least count requests were recorded; false when
    // timeoutMs of real time pass first.
    bool waitForRequests(std::size_t count, int64_t timeoutMs) const;

    std::size_t connectionsAccepted() const;
    // Connections that ended (closed by either side) and whose thread is done
    // with them.
    std::size_t connectionsClosed() const;
    bool waitForClosedConnections(std::size_t count, int64_t timeoutMs) const;
    // Connections closed because they did not start with a request line.
    std::size_t connectionsRejected() const;

    // Answers whose script has played out: sent completely, or cut off (a
    // drop, a failed send, a closed connection, a beforePiece that said no).
    std::size_t answersEnded() const;
    bool waitForAnswersEnded(std::size_t count, int64_t timeoutMs) const;

    // Stops serving; later requests are refused. Repeated calls do nothing.
    void stop();

private:
    void acceptLoop();
    void serve(int fd);
    // Waits up to ms, or less when the server stops; false when stopping.
    bool pause(int ms);
    bool stopping() const;

    int listenFd_ = -1;
    uint16_t port_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    std::map<std::pair<std::string, std::string>, Handler> routes_;
    std::vector<HttpTestRequest> requests_;
    std::set<int> openFds_;
    std::size_t accepted_ = 0;
    std::size_t closed_ = 0;
    std::size_t rejected_ = 0;
    std::size_t answersEnded_ = 0;

    std::mutex threadsMutex_;
    std::thread acceptThread_;
    std::vector<std::thread> connectionThreads_;
};

// A loopback port that refuses connections: bound but not listening, and
// held for the object's lifetime so that no one else takes it meanwhile.
class RefusingPort {
public:
    RefusingPort();  // throws std::runtime_error
    ~RefusingPort();
    RefusingPort(const RefusingPort &) = delete;
    RefusingPort &operator=(const RefusingPort &) = delete;
    uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

}  // namespace navi::test
