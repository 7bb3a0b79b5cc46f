// The scripted loopback HTTP server (see http_test_server.h).
//
// Plain POSIX sockets. Every blocking step polls in short slices and looks at
// the stop flag between them, and every pause waits on the server's condition
// variable, so stop() never waits for a script to play out.
#include "tests/support/http_test_server.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace navi::test {

namespace {

// How often blocked reads and accepts look at the stop flag.
constexpr int kPollSliceMs = 20;
// Largest request head accepted; longer ones close the connection.
constexpr std::size_t kMaxHeadBytes = 64 * 1024;
// Longest method name; the first line must show a space within this.
constexpr std::size_t kMaxMethodLength = 16;

// The size check comes first: std::equal reads b for as long as a lasts. The cast keeps bytes
// above 127 from reaching tolower as negative values, which is undefined.
bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The result points into the caller's storage, so that must outlive it. Text of blanks only gives
// an empty view.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Names compare without case, so a scripted "content-length" counts as Content-Length and keeps
// serve() from adding a second one.
bool hasField(const std::vector<HttpField> &fields, std::string_view name) {
    return std::any_of(fields.begin(), fields.end(), [&](const HttpField &f) { return equalNoCase(f.first, name); });
}

const char *reasonPhrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 304: return "Not Modified";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        // Keeps the status line well formed for codes not listed: 418 goes out as "HTTP/1.1 418
        // Status".
        default: return "Status";
    }
}

// Answers that never carry a body.
bool bodyless(int status) { return (status >= 100 && status < 200) || status == 204 || status == 304; }

// Compresses in a single deflate call, which works because the output buffer is sized for the
// worst case beforehand. Any result but Z_STREAM_END therefore counts as a failure.
std::string gzipped(const std::string &data) {
    z_stream stream{};
    // Window bits 15 + 16: a gzip wrapper around the deflate stream.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    // deflateBound depends on the stream's settings, so it has to follow deflateInit2.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    // Released before the result is looked at, so the throw below leaves no zlib state behind.
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        throw std::runtime_error("deflate failed");
    }
    return out;
}

// Repeats send() until everything is handed over, as one call may take only a part. False means
// the connection is gone, either by the peer or by the shutdown in stop(). Empty data succeeds
// without a call.
bool sendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE
        // and by default end the whole test process.
        const ssize_t sent = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// True while the start of the first line can still be a request line: an
// upper-case method followed by a space.
bool looksLikeRequestLine(std::string_view buffer) {
    // Looks at up to 17 characters, 16 letters and the space. "GE" passes as it may still become
    // "GET ", "get" fails at its first letter, and a leading space fails because the method would
    // be empty.
    const std::size_t limit = std::min(buffer.size(), kMaxMethodLength + 1);
    for (std::size_t i = 0; i < limit; ++i) {
        if (buffer[i] == ' ') {
            return i > 0;
        }
        if (buffer[i] < 'A' || buffer[i] > 'Z') {
            return false;
        }
    }
    // Only capitals so far: still possible up to 16 of them, while a 17th leaves no place for the
    // space.
    return buffer.size() <= kMaxMethodLength;
}

// Asks the kernel which port it picked, since the sockets here are bound to port 0. The answer
// comes in network byte order.
uint16_t boundPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        throw std::runtime_error("getsockname failed");
    }
    return ntohs(address.sin_port);
}

// A TCP socket bound to 127.0.0.1 at a free port.
int boundLoopbackSocket() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error("socket failed");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose, so servers running side by side don't collide.
    address.sin_port = 0;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(fd);
        throw std::runtime_error("bind failed");
    }
    return fd;
}

}  // namespace

// The first field of that name wins. An absent field and one with an empty value both give an
// empty string; hasHeader() tells them apart.
std::string HttpTestRequest::header(std::string_view name) const {
    for (const HttpField &field : headers) {
        if (equalNoCase(field.first, name)) {
            return field.second;
        }
    }
    return {};
}

bool HttpTestRequest::hasHeader(std::string_view name) const { return hasField(headers, name); }

HttpTestResponse HttpTestResponse::text(int status, std::string body) {
    HttpTestResponse response;
    response.status = status;
    response.pieces.push_back(std::move(body));
    return response;
}

// The socket listens before the constructor returns, so a client may connect at once and wait in
// the backlog. The accept thread starts last because it uses listenFd_ from its first step.
HttpTestServer::HttpTestServer() {
    listenFd_ = boundLoopbackSocket();
    if (listen(listenFd_, SOMAXCONN) != 0) {
        // The destructor doesn't run when a constructor throws, so the descriptor has to be closed
        // here.
        close(listenFd_);
        throw std::runtime_error("listen failed");
    }
    port_ = boundPort(listenFd_);
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

HttpTestServer::~HttpTestServer() { stop(); }

std::string HttpTestServer::url(std::string_view target) const { return "http://" + hostAndPort(target); }

std::string HttpTestServer::hostAndPort(std::string_view target) const {
    return "127.0.0.1:" + std::to_string(port_) + std::string(target);
}

void HttpTestServer::route(std::string method, std::string path, HttpTestResponse response) {
    // The handler returns a fresh copy for each request. serve() moves the pieces out of the
    // answer it gets, so a shared one would be empty the second time.
    route(std::move(method), std::move(path), [response](const HttpTestRequest &) { return response; });
}

// A second call for the same method and path replaces the handler, also while the server runs; a
// request already being answered keeps the copy it took. The path is matched without its query.
void HttpTestServer::route(std::string method, std::string path, Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_[{std::move(method), std::move(path)}] = std::move(handler);
}

// Returns a copy taken under the lock, because connection threads go on appending.
std::vector<HttpTestRequest> HttpTestServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::size_t HttpTestServer::requestCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.size();
}

// True at once if the count is already reached, false on timeout. changed_ is shared by all the
// counters, so a wake may concern another one and the predicate is checked again. stop() doesn't
// cut the wait short.
bool HttpTestServer::waitForRequests(std::size_t count, int64_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return requests_.size() >= count; });
}

// A running total that closing doesn't lower; connections still open are this minus
// connectionsClosed().
std::size_t HttpTestServer::connectionsAccepted() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return accepted_;
}

std::size_t HttpTestServer::connectionsClosed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
}

// serve() raises closed_ after close() under the same lock, so once this returns true those
// descriptors really are closed.
bool HttpTestServer::waitForClosedConnections(std::size_t count, int64_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return closed_ >= count; });
}

// Counts answers that were cut or failed as well as complete ones.
std::size_t HttpTestServer::answersEnded() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return answersEnded_;
}

bool HttpTestServer::waitForAnswersEnded(std::size_t count, int64_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return answersEnded_ >= count; });
}

// Counts connections given up over a bad or unfinished request head. A body that breaks off isn't
// counted here.
std::size_t HttpTestServer::connectionsRejected() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return rejected_;
}

// Takes mutex_, which isn't recursive, so code already holding it must read stopping_ directly.
bool HttpTestServer::stopping() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_;
}

// Returns false when the server is stopping, which tells the caller to give up its answer.
// Notifications meant for the counters don't shorten the wait, and ms <= 0 only checks the flag.
bool HttpTestServer::pause(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (ms > 0) {
        changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping_; });
    }
    return !stopping_;
}

// Sets the flag, wakes whatever is blocked, then joins the accept thread before the connection
// threads. It waits for a running handler to return, and must not be called from one, as that
// thread would then join itself.
void HttpTestServer::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) {
            return;
        }
        // Set under the same lock that acceptLoop() holds to register a descriptor. A new
        // connection is therefore either in openFds_ already and shut down below, or sees the flag
        // and is closed there.
        stopping_ = true;
        // Wakes every connection blocked in a read or a send; each thread
        // closes its own descriptor.
        for (int fd : openFds_) {
            // Only shutdown: a close here would free the number for reuse while the connection's
            // thread still works with it.
            shutdown(fd, SHUT_RDWR);
        }
    }
    // Ends every pause() early, since its predicate looks at stopping_.
    changed_.notify_all();
    // Only the first call gets here. Once the accept thread is gone no
    // connection thread is added any more.
    if (acceptThread_.joinable()) {
        acceptThread_.join();
    }
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(threadsMutex_);
        threads.swap(connectionThreads_);
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    // Closed only now, when the accept thread that polls it has ended.
    close(listenFd_);
}

void HttpTestServer::acceptLoop() {
    while (!stopping()) {
        pollfd waiting{listenFd_, POLLIN, 0};
        // A timeout or an error just goes round again, so the stop flag is seen within about one
        // slice.
        if (poll(&waiting, 1, kPollSliceMs) <= 0) {
            continue;
        }
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) {
                close(fd);
                break;
            }
            openFds_.insert(fd);
            ++accepted_;
        }
        std::lock_guard<std::mutex> threads(threadsMutex_);
        // Threads of finished connections stay in the list too, until stop() joins them.
        connectionThreads_.emplace_back([this, fd] { serve(fd); });
    }
}

// Runs one connection on its own thread: read a head, read its body, record the request, call the
// handler, send the answer, and repeat while the connection is kept open. Bytes beyond the current
// request stay in buffer, so a request sent early isn't lost.
void HttpTestServer::serve(int fd) {
    std::string buffer;
    // Appends what arrives to buffer; false when the peer closed, on error, or
    // when the server stops.
    auto readMore = [&]() {
        char chunk[16 * 1024];
        while (!stopping()) {
            pollfd waiting{fd, POLLIN, 0};
            const int ready = poll(&waiting, 1, kPollSliceMs);
            if (ready == 0 || (ready < 0 && errno == EINTR)) {
                continue;
            }
            if (ready < 0) {
                return false;
            }
            const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            // Zero means the peer closed its side, or that stop() shut the socket down.
            if (got <= 0) {
                return false;
            }
            buffer.append(chunk, static_cast<std::size_t>(got));
            return true;
        }
        return false;
    };
    // Reads until buffer holds at least count bytes.
    auto readAtLeast = [&](std::size_t count) {
        while (buffer.size() < count) {
            if (!readMore()) {
                return false;
            }
        }
        return true;
    };
    // Reads one line ending in CRLF (taken out of buffer, without the CRLF).
    auto readLine = [&](std::string &line) {
        std::size_t end;
        while ((end = buffer.find("\r\n")) == std::string::npos) {
            // The limit is checked before a read, so buffer may pass it by up to one 16 KiB chunk.
            if (buffer.size() > kMaxHeadBytes || !readMore()) {
                return false;
            }
        }
        line = buffer.substr(0, end);
        buffer.erase(0, end + 2);
        return true;
    };
    auto reject = [&] {
        // No notification is needed: the caller leaves the loop next, and the close at the end of
        // serve() announces itself. After waiting for that close a test sees the new count.
        std::lock_guard<std::mutex> lock(mutex_);
        ++rejected_;
    };

    for (;;) {
        // ---- the request head
        std::size_t headEnd;
        bool malformed = false;
        while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
            // Checked before more is read, so bytes that can't begin a request are turned away at
            // once, without waiting for a blank line that may never come.
            if (!buffer.empty() && !looksLikeRequestLine(buffer)) {
                malformed = true;
                break;
            }
            if (buffer.size() > kMaxHeadBytes || !readMore()) {
                break;
            }
        }
        if (malformed || headEnd == std::string::npos) {
            // An empty buffer means the connection ended between two requests, which is the normal
            // end of a kept-open one and not a rejection.
            if (malformed || !buffer.empty()) {
                reject();
            }
            break;
        }
        const std::string head = buffer.substr(0, headEnd);
        buffer.erase(0, headEnd + 4);

        HttpTestRequest request;
        std::size_t lineEnd = head.find("\r\n");
        const std::string requestLine = head.substr(0, lineEnd);
        const std::size_t firstSpace = requestLine.find(' ');
        // If there was no first space, npos + 1 wraps to 0 and the search just starts over; the
        // test below catches that case.
        const std::size_t secondSpace = requestLine.find(' ', firstSpace + 1);
        if (firstSpace == std::string::npos || secondSpace == std::string::npos ||
            requestLine.compare(secondSpace + 1, 7, "HTTP/1.") != 0) {
            reject();
            break;
        }
        request.method = requestLine.substr(0, firstSpace);
        // For "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters
        // "/a?x=1", split below into path "/a" and query "x=1".
        const std::string target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        const std::size_t question = target.find('?');
        request.path = target.substr(0, question);
        request.query = question == std::string::npos ? std::string() : target.substr(question + 1);
        // lineEnd is the CRLF before the next field. The head was cut off before its blank line,
        // so the last field has no CRLF; lineEnd is then npos, substr clamps the length to the
        // rest, and the loop ends.
        while (lineEnd != std::string::npos) {
            const std::size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            const std::string_view line = std::string_view(head).substr(start, lineEnd - start);
            const std::size_t colon = line.find(':');
            if (colon != std::string_view::npos) {
                request.headers.emplace_back(std::string(trimmed(line.substr(0, colon))),
                                             std::string(trimmed(line.substr(colon + 1))));
            }
        }

        // ---- the request body
        bool bodyOk = true;
        // Chunked framing takes precedence over a Content-Length sent along with it. With neither
        // field the request has no body, and what follows is read as the next request.
        if (equalNoCase(request.header("Transfer-Encoding"), "chunked")) {
            for (;;) {
                std::string sizeLine;
                if (!readLine(sizeLine)) {
                    bodyOk = false;
                    break;
                }
                // strtoul stops at the first character that isn't a hex digit, so a chunk
                // extension is ignored: "1a;x=y" gives 26.
                const std::size_t size = std::strtoul(sizeLine.c_str(), nullptr, 16);
                if (size == 0) {
                    std::string trailer;
                    // Trailer fields are read and dropped up to the empty line, so that they don't
                    // end up in front of the next request.
                    do {
                        bodyOk = readLine(trailer);
                    } while (bodyOk && !trailer.empty());
                    break;
                }
                // The 2 extra bytes are the CRLF after the chunk's data, removed along with it
                // below.
                if (!readAtLeast(size + 2)) {
                    bodyOk = false;
                    break;
                }
                request.body.append(buffer, 0, size);
                buffer.erase(0, size + 2);
            }
        } else if (request.hasHeader("Content-Length")) {
            const std::size_t length = std::strtoul(request.header("Content-Length").c_str(), nullptr, 10);
            bodyOk = readAtLeast(length);
            if (bodyOk) {
                request.body = buffer.substr(0, length);
                buffer.erase(0, length);
            }
        }
        // A request whose body broke off is neither recorded nor answered.
        if (!bodyOk) {
            break;
        }

        Handler handler;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Recorded before the handler runs, so waitForRequests() can return while the answer
            // is still pending.
            requests_.push_back(request);
            const auto it = routes_.find({request.method, request.path});
            if (it != routes_.end()) {
                // Copied so that the handler runs without mutex_. It can then call methods such as
                // requests() or route(), and other connections carry on meanwhile.
                handler = it->second;
            }
        }
        changed_.notify_all();
        HttpTestResponse response = handler ? handler(request) : HttpTestResponse::text(404, "not found");

        // ---- the answer
        std::vector<std::string> pieces = std::move(response.pieces);
        // The pieces are joined into one gzip stream, so pieceDelayMs and beforePiece have no
        // effect on such an answer.
        if (response.gzip) {
            std::string whole;
            for (const std::string &piece : pieces) {
                whole += piece;
            }
            pieces.assign(1, gzipped(whole));
        }
        const bool withBody = !bodyless(response.status) && request.method != "HEAD";
        if (!withBody) {
            pieces.clear();
        }
        // The full length, even when dropAfterBytes will cut the answer; the client then sees
        // fewer bytes than Content-Length announced.
        std::size_t total = 0;
        for (const std::string &piece : pieces) {
            total += piece.size();
        }
        const bool chunked = withBody && response.framing == HttpTestResponse::Framing::Chunked;
        // A close-delimited body has no other mark of its end than the close, and a dropped answer
        // leaves the connection unusable for another one.
        const bool closeAfter = response.framing == HttpTestResponse::Framing::CloseDelimited ||
                                response.dropAfterBytes != HttpTestResponse::kNoDrop ||
                                equalNoCase(request.header("Connection"), "close");

        // Fields set by the script come first and are never overridden, so a test can announce a
        // length or an encoding that differs from what is sent.
        std::vector<HttpField> fields = response.headers;
        if (response.gzip && !hasField(fields, "Content-Encoding")) {
            fields.emplace_back("Content-Encoding", "gzip");
        }
        if (chunked && !hasField(fields, "Transfer-Encoding")) {
            fields.emplace_back("Transfer-Encoding", "chunked");
        }
        if (withBody && response.framing == HttpTestResponse::Framing::ContentLength &&
            !hasField(fields, "Content-Length")) {
            fields.emplace_back("Content-Length", std::to_string(total));
        }
        if (closeAfter && !hasField(fields, "Connection")) {
            fields.emplace_back("Connection", "close");
        }
        std::string statusAndFields =
            "HTTP/1.1 " + std::to_string(response.status) + " " + reasonPhrase(response.status) + "\r\n";
        for (const HttpField &field : fields) {
            statusAndFields += field.first + ": " + field.second + "\r\n";
        }
        statusAndFields += "\r\n";

        bool complete = pause(response.delayBeforeMs) && sendAll(fd, statusAndFields);
        // Counts body bytes only, without chunk framing, as does dropAfterBytes.
        std::size_t sent = 0;
        for (std::size_t index = 0; index < pieces.size() && complete; ++index) {
            if (index > 0) {
                // Runs between pieces, not before the first one, so beforePiece sees indexes from
                // 1 up. If it returns false the answer is cut there.
                if (!pause(response.pieceDelayMs) || (response.beforePiece && !response.beforePiece(index))) {
                    complete = false;
                    break;
                }
            }
            const std::string &piece = pieces[index];
            // What may still be sent before the drop. With a drop after 5 and pieces of 3 and 4
            // bytes, the first has room 5 and goes out whole, the second has room 2 and is cut.
            // The subtraction can't wrap, as now never exceeds room.
            const std::size_t room =
                response.dropAfterBytes == HttpTestResponse::kNoDrop ? piece.size() : response.dropAfterBytes - sent;
            const std::size_t now = std::min(piece.size(), room);
            std::string frame;
            if (chunked) {
                char size[32];
                // Announces the whole piece even if only part of it follows, so a cut shows up as
                // an unfinished chunk.
                std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
                frame = size;
            }
            frame.append(piece, 0, now);
            if (chunked && now == piece.size()) {
                frame += "\r\n";
            }
            if (!frame.empty() && !sendAll(fd, frame)) {
                complete = false;
            }
            sent += now;
            if (now < piece.size()) {
                complete = false;  // dropped here
            }
        }
        // Pieces of 3 and 2 bytes with a drop after 5 all go out whole, so the loop doesn't notice
        // the drop. Clearing complete here holds back the final chunk, without which a chunked
        // body counts as cut off.
        if (complete && response.dropAfterBytes != HttpTestResponse::kNoDrop && sent >= response.dropAfterBytes) {
            complete = false;  // dropped right at a piece boundary
        }
        if (complete && chunked && !sendAll(fd, "0\r\n\r\n")) {
            complete = false;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++answersEnded_;
        }
        changed_.notify_all();
        if (!complete || closeAfter) {
            break;
        }
    }

    {
        // Erasing and closing happen under one lock, so stop() can't shut down a number the kernel
        // has since given to another descriptor.
        std::lock_guard<std::mutex> lock(mutex_);
        openFds_.erase(fd);
        close(fd);
        ++closed_;
    }
    changed_.notify_all();
}

// The socket is bound but never listens, so connections to it are refused, and holding it keeps
// other programs from being given the port in the meantime.
RefusingPort::RefusingPort() {
    fd_ = boundLoopbackSocket();
    port_ = boundPort(fd_);
}

RefusingPort::~RefusingPort() { close(fd_); }

}  // namespace navi::test
