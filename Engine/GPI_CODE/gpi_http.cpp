// The engine's HTTP requests, over the host's HTTP client (platform/net).
//
// Every online service of the engine sends its requests through
// GPI_NetHttpRequestGET / POST under a task id, and receives everything about
// them through one result callback, on the main loop thread:
//
//   status 14 (GPI_NET_PIECE) once per piece of the body as it arrives, then
//   status 1 (GPI_NET_FINISHED) with the whole body and the header text;
//   or status 0 (GPI_NET_FAILED) once, with the header text for an answer
//   outside 200-299 (no pieces then) or without it when the connection
//   failed (after any pieces received); status 5 (GPI_NET_TIMEOUT) for a
//   request that timed out; status 2 (GPI_NET_STOPPED) from
//   GPI_NetStopRequest.
//
// Threads. The client's network thread turns each request into a series of
// events and posts each one as a task to RunLoop::main(), so the events of a
// request reach the engine in order, on the main loop thread. The request
// table (task id -> running request) sits behind one mutex, because requests
// are started and stopped from any thread; the mutex is never held while an
// engine callback runs.
//
// Stale events. A posted event may run after its request has been stopped,
// replaced by a new request of the same task id, or dropped by
// GPI_NetUnInit. Each request carries the client's request id, unique in the
// process, and an event is delivered only while the table still holds that
// id; so a stopped or replaced request is silent from the moment the table
// lets go of it, whatever is still queued on the main loop.
//
// The request table drops a request after its final callback (finished,
// failed, timed out) and when it is stopped or replaced.
#include "Engine/frame/api/gpi.h"
#include "Engine/GPI_CODE/gpi_host.h"
#include "platform/net/http_client.h"
#include "platform/runloop/runloop.h"

#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

using navi::platform::HttpClient;
using navi::platform::HttpEvent;
using navi::platform::HttpHeader;
using navi::platform::HttpRequest;
using navi::platform::RunLoop;

namespace {

// Answers of GPI_NetGetDevStatus.
constexpr int32_t kNotReachable = 0;
constexpr int32_t kReachabilityUnknown = 1;
constexpr int32_t kReachable = 3;

// The whole body is handed over with an int32 length and a terminating zero.
constexpr std::size_t kMaxBodyBytes = INT32_MAX - 1;

struct RunningRequest {
    HttpClient::RequestId id = 0;
    GPI_NETRESULTCB callback = nullptr;  // the one current when the request started
    bool answered = false;               // a 2xx answer arrived: the body is being kept
    std::string body;
    std::string headerText;
};

struct Network {
    std::mutex mutex;  // never held while an engine callback runs
    std::unique_ptr<HttpClient> client;  // null: no network object
    GPI_NETRESULTCB callback = nullptr;
    std::unordered_map<int32_t, RunningRequest> requests;  // by task id
    std::unordered_map<HttpClient::RequestId, int32_t> taskOf;
    // Counts GPI_NetUnInit calls: a stop notice posted before one is dropped.
    uint64_t generation = 0;

    void forget(std::unordered_map<int32_t, RunningRequest>::iterator it) {
        taskOf.erase(it->second.id);
        requests.erase(it);
    }
};

Network &network() {
    // Never destroyed: main loop tasks may still reach it while the process exits.
    static Network *net = new Network;
    return *net;
}

// "name:value\r\n" for each field, in the order received.
std::string headerText(const std::vector<HttpHeader> &headers) {
    std::string text;
    for (const HttpHeader &header : headers) {
        text += header.first;
        text += ':';
        text += header.second;
        text += "\r\n";
    }
    return text;
}

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The engine's extra header lines, "name:value" separated by "\r\n". Each
// line splits at its first ":" (values such as "host:port" or times keep
// theirs); name and value are trimmed; lines without ":" or without a name
// are skipped. A lone line feed ends a line too, so no value can carry one.
std::vector<HttpHeader> headersFromLines(const char *lines) {
    std::vector<HttpHeader> headers;
    if (lines == nullptr) {
        return headers;
    }
    std::string_view rest(lines);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string_view name = trimmed(line.substr(0, colon));
        if (!name.empty()) {
            headers.emplace_back(std::string(name), std::string(trimmed(line.substr(colon + 1))));
        }
    }
    return headers;
}

bool isSchemeChar(char c, bool first) {
    const bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return first ? alpha : alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// A URL keeps the scheme it has ("https://h/x" stays https); "http://" is put
// in front only of one without any, such as "host:8080/path". A scheme is a
// letter, then letters, digits, "+", "-" or ".", then "://".
std::string urlWithScheme(std::string_view url) {
    const std::size_t mark = url.find("://");
    bool hasScheme = mark != std::string_view::npos && mark > 0;
    for (std::size_t i = 0; hasScheme && i < mark; ++i) {
        hasScheme = isSchemeChar(url[i], i == 0);
    }
    return hasScheme ? std::string(url) : "http://" + std::string(url);
}

// One event of the client, on the main loop thread.
void deliver(HttpClient::RequestId id, HttpEvent event) {
    Network &net = network();
    GPI_NETRESULTCB callback = nullptr;
    int32_t taskId = 0;
    int32_t status = GPI_NET_FAILED;
    std::string data;
    std::string headers;
    bool withData = false;
    bool withHeaders = false;
    {
        std::lock_guard<std::mutex> lock(net.mutex);
        const auto task = net.taskOf.find(id);
        if (task == net.taskOf.end()) {
            return;  // stopped, replaced or dropped meanwhile
        }
        taskId = task->second;
        const auto it = net.requests.find(taskId);
        if (it == net.requests.end() || it->second.id != id) {
            return;
        }
        RunningRequest &request = it->second;
        callback = request.callback;
        bool finished = true;
        switch (event.kind) {
            case HttpEvent::Kind::Head:
                if (event.status >= 200 && event.status <= 299) {
                    request.answered = true;
                    request.headerText = headerText(event.headers);
                    return;  // nothing to report yet
                }
                // Any other answer ends the request at once: the body of an
                // error page is not passed on.
                headers = headerText(event.headers);
                withHeaders = true;
                if (net.client) {
                    net.client->stop(id);
                }
                break;
            case HttpEvent::Kind::Data:
                if (request.answered && request.body.size() + event.data.size() > kMaxBodyBytes) {
                    // Too large to hand over: the request fails.
                    if (net.client) {
                        net.client->stop(id);
                    }
                    break;
                }
                if (request.answered) {
                    request.body += event.data;
                }
                status = GPI_NET_PIECE;
                data = std::move(event.data);
                withData = true;
                finished = false;
                break;
            case HttpEvent::Kind::Done:
                status = GPI_NET_FINISHED;
                data = std::move(request.body);
                headers = std::move(request.headerText);
                withData = true;
                withHeaders = true;
                break;
            case HttpEvent::Kind::TimedOut:
                status = GPI_NET_TIMEOUT;
                break;
            case HttpEvent::Kind::Failed:
                break;
        }
        if (finished) {
            net.forget(it);
        }
    }
    if (callback != nullptr) {
        callback(withData ? data.c_str() : nullptr, withData ? static_cast<int32_t>(data.size()) : 0, status,
                 static_cast<uint32_t>(taskId), withHeaders ? headers.c_str() : nullptr);
    }
}

// The client's sink, on the network thread: every event goes to the main loop.
// An event that cannot be queued (out of memory) is lost; the request's
// final event still removes it from the table.
void postEvent(HttpClient::RequestId id, HttpEvent event) {
    try {
        RunLoop::main().post([id, event = std::move(event)]() mutable { deliver(id, std::move(event)); });
    } catch (...) {
    }
}

int32_t startRequest(const char *url, bool post, const void *body, int32_t bodyLength, int32_t timeoutSeconds,
                     int32_t taskId, const char *headerLines) {
    if (url == nullptr) {
        return 0;
    }
    try {
        HttpRequest request;
        request.url = urlWithScheme(url);
        request.post = post;
        if (post && body != nullptr && bodyLength > 0) {
            request.body.assign(static_cast<const char *>(body), static_cast<std::size_t>(bodyLength));
        }
        request.headers = headersFromLines(headerLines);
        request.timeoutSeconds = timeoutSeconds;

        Network &net = network();
        std::lock_guard<std::mutex> lock(net.mutex);
        if (!net.client) {
            return 0;
        }
        RunningRequest running;
        running.callback = net.callback;
        net.requests.reserve(net.requests.size() + 1);
        net.taskOf.reserve(net.taskOf.size() + 1);
        running.id = net.client->start(std::move(request));
        if (running.id == 0) {
            return 0;
        }
        // A request still running under this task id is dropped without a
        // callback; its queued events find its id gone.
        const auto old = net.requests.find(taskId);
        if (old != net.requests.end()) {
            net.client->stop(old->second.id);
            net.forget(old);
        }
        net.taskOf.emplace(running.id, taskId);
        net.requests.emplace(taskId, std::move(running));
        return 1;
    } catch (...) {
        return 0;
    }
}

}  // namespace

extern "C" {

/* Creates the network object (its client, whose network thread starts with
 * the first request) once; later calls keep it. 1, or 0 when it cannot be
 * created. */
int32_t GPI_NetInit(void) {
    Network &net = network();
    std::lock_guard<std::mutex> lock(net.mutex);
    if (!net.client) {
        net.client = HttpClient::create(postEvent);
    }
    return net.client ? 1 : 0;
}

/* Releases the network object: every running request is cancelled without a
 * callback, events still queued on the main loop are dropped, and the result
 * callback is forgotten. Waits for the network thread to end; 1. */
int32_t GPI_NetUnInit(void) {
    Network &net = network();
    std::unique_ptr<HttpClient> client;
    std::unordered_map<int32_t, RunningRequest> dropped;
    {
        std::lock_guard<std::mutex> lock(net.mutex);
        client = std::move(net.client);
        dropped.swap(net.requests);
        net.taskOf.clear();
        net.callback = nullptr;
        ++net.generation;
    }
    if (client) {
        client->shutdown();
    }
    return 1;
}

/* Stores the result callback for requests started from now on; ignored
 * without a network object. */
void GPI_NetSetResultCallback(GPI_NETRESULTCB callback) {
    Network &net = network();
    std::lock_guard<std::mutex> lock(net.mutex);
    if (net.client) {
        net.callback = callback;
    }
}

/* Starts a GET request (see the file comment for what follows); any thread.
 * 1, or 0 without a network object or url. */
int32_t GPI_NetHttpRequestGET(const char *url, int32_t timeoutSeconds, int32_t taskId, const char *headerLines) {
    return startRequest(url, false, nullptr, 0, timeoutSeconds, taskId, headerLines);
}

/* As GET, with method POST and bodyLength bytes of body (none when body is
 * null or bodyLength is not positive). */
int32_t GPI_NetHttpRequestPOST(const char *url, const void *body, int32_t bodyLength, int32_t timeoutSeconds,
                               int32_t taskId, const char *headerLines) {
    return startRequest(url, true, body, bodyLength, timeoutSeconds, taskId, headerLines);
}

/* Cancels the request of taskId, if one runs: nothing more is reported for
 * it except one callback (null, 0, 2, taskId, null) to the callback it was
 * started with; at once on the main loop thread, or posted to the main loop
 * from any other thread. 1 whether or not a request ran; 0 without a network
 * object. The flag is not used. */
int32_t GPI_NetStopRequest(int32_t taskId, int32_t flag) {
    (void)flag;
    Network &net = network();
    GPI_NETRESULTCB callback = nullptr;
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(net.mutex);
        if (!net.client) {
            return 0;
        }
        const auto it = net.requests.find(taskId);
        if (it == net.requests.end()) {
            return 1;
        }
        callback = it->second.callback;
        net.client->stop(it->second.id);
        net.forget(it);
        generation = net.generation;
    }
    if (callback == nullptr) {
        return 1;
    }
    RunLoop &loop = RunLoop::main();
    if (loop.isLoopThread()) {
        callback(nullptr, 0, GPI_NET_STOPPED, static_cast<uint32_t>(taskId), nullptr);
        return 1;
    }
    try {
        loop.post([callback, taskId, generation] {
            Network &current = network();
            {
                std::lock_guard<std::mutex> lock(current.mutex);
                if (current.generation != generation) {
                    return;  // the network was released meanwhile
                }
            }
            callback(nullptr, 0, GPI_NET_STOPPED, static_cast<uint32_t>(taskId), nullptr);
        });
    } catch (...) {
        // The notice is lost; the request is stopped all the same.
    }
    return 1;
}

int32_t GPI_NetUdpRequest(void) { return 0; }

int32_t GPI_NetGetHttpHeaders(void) { return 0; }

int32_t GPI_NetGetHttpHeaderStatusCode(void) { return 0; }

/* 3 when an interface other than loopback is up and has an IPv4 or IPv6
 * address, 0 when none is, 1 when the interfaces cannot be read. */
int32_t GPI_NetGetDevStatus(void) {
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0) {
        return kReachabilityUnknown;
    }
    int32_t result = kNotReachable;
    for (const ifaddrs *item = list; item != nullptr; item = item->ifa_next) {
        if (item->ifa_addr == nullptr || (item->ifa_flags & IFF_UP) == 0 || (item->ifa_flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        const int family = item->ifa_addr->sa_family;
        if (family == AF_INET || family == AF_INET6) {
            result = kReachable;
            break;
        }
    }
    freeifaddrs(list);
    return result;
}

}  // extern "C"

namespace navi::gpi {

std::size_t netRequestCount() {
    Network &net = network();
    std::lock_guard<std::mutex> lock(net.mutex);
    return net.requests.size();
}

std::size_t netTransferCount() {
    Network &net = network();
    std::lock_guard<std::mutex> lock(net.mutex);
    return net.client ? net.client->activeCount() : 0;
}

namespace detail {

void resetNet() { GPI_NetUnInit(); }

}  // namespace detail

}  // namespace navi::gpi
