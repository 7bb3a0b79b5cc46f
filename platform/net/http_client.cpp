// HTTP client on libcurl's multi interface (see http_client.h).
//
// Threads and ownership: the network thread owns the multi handle's
// transfers (easy handles, header lists, bodies) and is the only thread that
// calls libcurl on them. Other threads talk to it through three things behind
// the client's mutex: the queue of requests to start, the list of ids to stop,
// and the set of live ids; after changing them they wake the thread with
// curl_multi_wakeup(), which may be called from any thread. The mutex is never
// held while the sink runs, so a sink may start or stop requests.
//
// Before each event the network thread checks that its request is still in
// the live set, so a stopped request falls silent at its next event without
// waiting for the thread to take the stop. An id leaves the live set after its
// last event was handed over, which is what activeCount() counts.
//
// libcurl is loaded with its own libraries (TLS, compression, name
// resolution, some twenty in all) when the first request starts, and the
// network thread and multi handle are made then too: a process that never
// fetches anything (every command-line tool) does not pay for loading them at
// its start, which cost more than the engine's own start-up.
#include "platform/net/http_client.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>

namespace navi::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Longest wait of the network thread in one poll when nothing happens; it is
// woken at once for new work and at the next time-out, so this only bounds a
// missed wake-up.
constexpr int kPollMs = 1000;

// Redirects followed before the request fails.
constexpr long kMaxRedirects = 10;

// Loopback is always reached directly, never through a proxy from the
// environment; the environment's own exceptions are kept after it.
const char *noProxyList() {
    static const std::string list = [] {
        std::string text = "127.0.0.1,localhost,::1";
        for (const char *name : {"no_proxy", "NO_PROXY"}) {
            const char *value = std::getenv(name);
            if (value != nullptr && *value != '\0') {
                text += ',';
                text += value;
                break;
            }
        }
        return text;
    }();
    return list.c_str();
}

// libcurl's functions this client calls, found in the library once it is
// loaded. The header gives their types (and the option and code names).
struct CurlApi {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_multi_init) multi_init = nullptr;
    decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&::curl_multi_perform) multi_perform = nullptr;
    decltype(&::curl_multi_poll) multi_poll = nullptr;
    decltype(&::curl_multi_info_read) multi_info_read = nullptr;
    decltype(&::curl_multi_wakeup) multi_wakeup = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
};

// Filled by loadCurlOnce(); read only after it returned true.
CurlApi g_curl;

// The library's file name for this ABI (libcurl 7 and 8 share soname 4).
constexpr const char *kCurlLibrary = "libcurl.so.4";

template <typename F>
bool find(void *library, const char *name, F &out) {
    out = reinterpret_cast<F>(dlsym(library, name));
    return out != nullptr;
}

// Loads libcurl, finds every function and sets the library up, once per
// process; false (for good) when any of it fails. Thread-safe.
bool loadCurlOnce() {
    static const bool ok = [] {
        void *library = dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            return false;
        }
        // Never unloaded: the library's own threads and handlers stay valid.
        CurlApi api;
        const bool found =
            find(library, "curl_global_init", api.global_init) && find(library, "curl_easy_init", api.easy_init) &&
            find(library, "curl_easy_cleanup", api.easy_cleanup) &&
            find(library, "curl_easy_setopt", api.easy_setopt) &&
            find(library, "curl_easy_getinfo", api.easy_getinfo) &&
            find(library, "curl_easy_strerror", api.easy_strerror) &&
            find(library, "curl_multi_init", api.multi_init) &&
            find(library, "curl_multi_cleanup", api.multi_cleanup) &&
            find(library, "curl_multi_add_handle", api.multi_add_handle) &&
            find(library, "curl_multi_remove_handle", api.multi_remove_handle) &&
            find(library, "curl_multi_perform", api.multi_perform) &&
            find(library, "curl_multi_poll", api.multi_poll) &&
            find(library, "curl_multi_info_read", api.multi_info_read) &&
            find(library, "curl_multi_wakeup", api.multi_wakeup) &&
            find(library, "curl_slist_append", api.slist_append) &&
            find(library, "curl_slist_free_all", api.slist_free_all);
        if (!found || api.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            return false;
        }
        g_curl = api;
        return true;
    }();
    return ok;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// A field libcurl can send as given: a name of visible characters without
// ":", and a value without line breaks or NUL (either would let the caller
// write further header lines).
bool isSendableHeader(const HttpHeader &header) {
    if (header.first.empty()) {
        return false;
    }
    for (unsigned char c : header.first) {
        if (c <= ' ' || c >= 0x7F || c == ':') {
            return false;
        }
    }
    return header.second.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

std::atomic<HttpClient::RequestId> g_nextRequestId{1};

}  // namespace

struct HttpClient::Impl {
    // One request on the network thread.
    struct Transfer {
        Impl *owner = nullptr;
        RequestId id = 0;
        CURL *easy = nullptr;
        curl_slist *headerList = nullptr;
        std::string body;  // POST body; libcurl reads it in place
        std::vector<HttpHeader> responseHeaders;
        bool headSent = false;
        char errorText[CURL_ERROR_SIZE] = {};
        // The time-out counts from the last progress: the start, a header
        // line, a piece of the body, or more of the request body sent. It is
        // not a limit on the whole transfer, so a large download on a slow
        // link goes on as long as bytes keep coming.
        Clock::duration timeout{};
        Clock::time_point lastProgress{};
        curl_off_t uploaded = 0;

        Clock::time_point deadline() const { return lastProgress + timeout; }

        Transfer() = default;
        Transfer(const Transfer &) = delete;
        Transfer &operator=(const Transfer &) = delete;
        ~Transfer() {
            if (easy != nullptr) {
                g_curl.easy_cleanup(easy);
            }
            g_curl.slist_free_all(headerList);
        }
    };

    Sink sink;
    CURLM *multi = nullptr;  // set, with the thread, by the first request
    std::thread thread;
    bool cannotRun = false;  // libcurl or the thread could not be set up

    mutable std::mutex mutex;
    std::deque<std::pair<RequestId, HttpRequest>> toStart;
    std::vector<RequestId> toStop;
    std::set<RequestId> live;
    bool stopping = false;

    std::mutex joinMutex;  // one shutdown() joins, others wait for it

    std::map<RequestId, std::unique_ptr<Transfer>> transfers;  // network thread only

    ~Impl() {
        if (multi != nullptr) {
            g_curl.multi_cleanup(multi);
        }
    }

    // Loads libcurl and starts the network thread if no request did before;
    // false when they cannot be had (then never). Called under mutex.
    bool runningLocked() {
        if (multi != nullptr) {
            return true;
        }
        if (cannotRun || !loadCurlOnce()) {
            cannotRun = true;
            return false;
        }
        multi = g_curl.multi_init();
        if (multi == nullptr) {
            cannotRun = true;
            return false;
        }
        try {
            thread = std::thread([this] { run(); });
        } catch (...) {
            g_curl.multi_cleanup(multi);
            multi = nullptr;
            cannotRun = true;
            return false;
        }
        return true;
    }

    bool isLive(RequestId id) const {
        std::lock_guard<std::mutex> lock(mutex);
        return live.count(id) != 0;
    }

    void forget(RequestId id) {
        std::lock_guard<std::mutex> lock(mutex);
        live.erase(id);
    }

    // Hands an event to the sink unless the request was stopped meanwhile.
    // Nothing may be thrown back into libcurl: an event the sink cannot take
    // is lost.
    void emit(RequestId id, HttpEvent event) {
        if (isLive(id)) {
            try {
                sink(id, std::move(event));
            } catch (...) {
            }
        }
    }

    void emitHead(Transfer &transfer) {
        transfer.headSent = true;
        long status = 0;
        g_curl.easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
        HttpEvent event;
        event.kind = HttpEvent::Kind::Head;
        event.status = status;
        event.headers = transfer.responseHeaders;
        emit(transfer.id, std::move(event));
    }

    // libcurl callbacks: returning a count other than bytes fails the
    // transfer, which is what happens when memory runs out here.
    static size_t onHeader(char *buffer, size_t size, size_t count, void *user) {
        try {
            return keepHeader(static_cast<Transfer *>(user), std::string_view(buffer, size * count));
        } catch (...) {
            return 0;
        }
    }

    static size_t keepHeader(Transfer *transfer, std::string_view line) {
        const size_t bytes = line.size();
        transfer->lastProgress = Clock::now();
        if (transfer->headSent) {
            return bytes;  // trailers of a chunked body: not reported
        }
        if (startsWithNoCase(line, "HTTP/")) {
            // The status line of a new response (after a redirect or an
            // interim answer such as 100 Continue): only the last one counts.
            transfer->responseHeaders.clear();
            return bytes;
        }
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            const std::string_view name = trimmed(line.substr(0, colon));
            if (!name.empty()) {
                transfer->responseHeaders.emplace_back(std::string(name),
                                                       std::string(trimmed(line.substr(colon + 1))));
            }
        }
        return bytes;
    }

    static size_t onData(char *data, size_t size, size_t count, void *user) {
        auto *transfer = static_cast<Transfer *>(user);
        const size_t bytes = size * count;
        transfer->lastProgress = Clock::now();
        try {
            if (!transfer->headSent) {
                transfer->owner->emitHead(*transfer);
            }
            HttpEvent event;
            event.kind = HttpEvent::Kind::Data;
            event.data.assign(data, bytes);
            transfer->owner->emit(transfer->id, std::move(event));
            return bytes;
        } catch (...) {
            return 0;
        }
    }

    // Progress of the request body (the answer's is seen by onHeader and
    // onData).
    static int onProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
        auto *transfer = static_cast<Transfer *>(user);
        if (uploaded != transfer->uploaded) {
            transfer->uploaded = uploaded;
            transfer->lastProgress = Clock::now();
        }
        return 0;
    }

    // Reports a request that could not be handed to libcurl.
    void failToStart(RequestId id, const char *why) {
        HttpEvent event;
        event.kind = HttpEvent::Kind::Failed;
        event.error = why;
        emit(id, std::move(event));
        forget(id);
    }

    void add(RequestId id, HttpRequest request) {
        auto transfer = std::make_unique<Transfer>();
        transfer->owner = this;
        transfer->id = id;
        transfer->easy = g_curl.easy_init();
        if (transfer->easy == nullptr) {
            failToStart(id, "cannot create a transfer");
            return;
        }
        CURL *easy = transfer->easy;
        transfer->timeout = std::chrono::seconds(
            request.timeoutSeconds >= 1 ? request.timeoutSeconds : HttpClient::kDefaultTimeoutSeconds);
        transfer->lastProgress = Clock::now();
        const bool secure = startsWithNoCase(request.url, "https://");

        for (const HttpHeader &header : request.headers) {
            if (!isSendableHeader(header)) {
                continue;
            }
            // "Name;" is libcurl's way to send a field with an empty value
            // ("Name:" would remove the field instead).
            const std::string line =
                header.second.empty() ? header.first + ";" : header.first + ": " + header.second;
            curl_slist *extended = g_curl.slist_append(transfer->headerList, line.c_str());
            if (extended == nullptr) {
                failToStart(id, "out of memory");
                return;
            }
            transfer->headerList = extended;
        }
        // No "Expect: 100-continue" round trip before a POST body.
        if (curl_slist *extended = g_curl.slist_append(transfer->headerList, "Expect:")) {
            transfer->headerList = extended;
        }

        g_curl.easy_setopt(easy, CURLOPT_URL, request.url.c_str());
        g_curl.easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
        g_curl.easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorText);
        g_curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        g_curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // A redirect never leaves https for plain http.
        g_curl.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
        g_curl.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        g_curl.easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
        g_curl.easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        g_curl.easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        g_curl.easy_setopt(easy, CURLOPT_NOPROXY, noProxyList());
        g_curl.easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");  // every encoding libcurl decodes
        g_curl.easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        g_curl.easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Impl::onProgress);
        g_curl.easy_setopt(easy, CURLOPT_XFERINFODATA, transfer.get());
        g_curl.easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headerList);
        g_curl.easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
        g_curl.easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
        g_curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::onData);
        g_curl.easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
        if (request.post) {
            transfer->body = std::move(request.body);
            g_curl.easy_setopt(easy, CURLOPT_POST, 1L);
            g_curl.easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer->body.size()));
            g_curl.easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->body.data());
        }
        if (g_curl.multi_add_handle(multi, easy) != CURLM_OK) {
            failToStart(id, "cannot queue the transfer");
            return;
        }
        transfers.emplace(id, std::move(transfer));
    }

    // Drops a transfer without any further event.
    void remove(RequestId id) {
        auto it = transfers.find(id);
        if (it != transfers.end()) {
            g_curl.multi_remove_handle(multi, it->second->easy);
            transfers.erase(it);
        }
    }

    // Reports the transfers libcurl has finished and drops them.
    void collectFinished() {
        int queued = 0;
        while (CURLMsg *message = g_curl.multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            Transfer *transfer = nullptr;
            g_curl.easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
            if (transfer == nullptr) {
                continue;
            }
            const RequestId id = transfer->id;
            const CURLcode result = message->data.result;
            HttpEvent event;
            if (result == CURLE_OK) {
                if (!transfer->headSent) {
                    emitHead(*transfer);
                }
                event.kind = HttpEvent::Kind::Done;
            } else {
                event.kind = result == CURLE_OPERATION_TIMEDOUT ? HttpEvent::Kind::TimedOut : HttpEvent::Kind::Failed;
                event.error = transfer->errorText[0] != '\0' ? transfer->errorText : g_curl.easy_strerror(result);
            }
            emit(id, std::move(event));
            remove(id);  // invalidates message and transfer
            forget(id);
        }
    }

    // Reports and drops the transfers without progress for their time-out;
    // returns how long the thread may wait before the next one falls due.
    int expireIdle() {
        const Clock::time_point now = Clock::now();
        std::vector<RequestId> expired;
        Clock::duration wait = std::chrono::milliseconds(kPollMs);
        for (const auto &entry : transfers) {
            const Clock::duration left = entry.second->deadline() - now;
            if (left <= Clock::duration::zero()) {
                expired.push_back(entry.first);
            } else {
                wait = std::min(wait, left);
            }
        }
        for (RequestId id : expired) {
            HttpEvent event;
            event.kind = HttpEvent::Kind::TimedOut;
            event.error = "no progress within the time-out";
            emit(id, std::move(event));
            remove(id);
            forget(id);
        }
        // Rounded up, so that the deadline has passed when the wait ends.
        return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
    }

    void run() {
        for (;;) {
            std::deque<std::pair<RequestId, HttpRequest>> starts;
            std::vector<RequestId> stops;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (stopping) {
                    break;
                }
                starts.swap(toStart);
                stops.swap(toStop);
            }
            for (auto &start : starts) {
                add(start.first, std::move(start.second));
            }
            for (RequestId id : stops) {
                remove(id);
            }
            int running = 0;
            g_curl.multi_perform(multi, &running);
            collectFinished();
            g_curl.multi_poll(multi, nullptr, 0, expireIdle(), nullptr);
        }
        for (auto &entry : transfers) {
            g_curl.multi_remove_handle(multi, entry.second->easy);
        }
        transfers.clear();
    }
};

std::unique_ptr<HttpClient> HttpClient::create(Sink sink) {
    if (!sink) {
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->sink = std::move(sink);
    return std::unique_ptr<HttpClient>(new HttpClient(std::move(impl)));
}

HttpClient::HttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HttpClient::~HttpClient() { shutdown(); }

HttpClient::RequestId HttpClient::start(HttpRequest request) {
    const RequestId id = g_nextRequestId.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (impl_->stopping || !impl_->runningLocked()) {
        return 0;
    }
    impl_->toStart.emplace_back(id, std::move(request));
    impl_->live.insert(id);
    g_curl.multi_wakeup(impl_->multi);
    return id;
}

void HttpClient::stop(RequestId id) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (impl_->stopping || impl_->live.erase(id) == 0) {
        return;
    }
    auto queued = std::find_if(impl_->toStart.begin(), impl_->toStart.end(),
                               [id](const auto &start) { return start.first == id; });
    if (queued != impl_->toStart.end()) {
        impl_->toStart.erase(queued);
        return;
    }
    impl_->toStop.push_back(id);
    if (impl_->multi != nullptr) {
        g_curl.multi_wakeup(impl_->multi);
    }
}

void HttpClient::shutdown() {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        if (!impl_->stopping) {
            impl_->stopping = true;
            impl_->live.clear();
            impl_->toStart.clear();
            impl_->toStop.clear();
            // The multi handle lives until ~Impl, after the join below.
            if (impl_->multi != nullptr) {
                g_curl.multi_wakeup(impl_->multi);
            }
        }
    }
    std::lock_guard<std::mutex> join(impl_->joinMutex);
    if (impl_->thread.joinable()) {
        impl_->thread.join();
    }
}

std::size_t HttpClient::activeCount() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->live.size();
}

}  // namespace navi::platform
