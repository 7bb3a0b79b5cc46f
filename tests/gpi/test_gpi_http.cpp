// The engine's HTTP requests against the scripted loopback server, with the
// main loop on the real clock: the sequence of result callbacks (pieces, then
// the whole body; one failure for an error answer; time-out; stop), what
// reaches the server (method, body, header lines), URL schemes, replacing a
// running task id, callbacks on the main thread whatever thread started the
// request, many requests at once, and releasing the network while requests
// run.
#include "Engine/GPI_CODE/gpi_host.h"
#include "Engine/frame/api/gpi.h"
#include "platform/runloop/runloop.h"
#include "tests/support/http_test_server.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using navi::platform::RunLoop;
using navi::test::HttpTestRequest;
using navi::test::HttpTestResponse;
using navi::test::HttpTestServer;
using navi::test::RefusingPort;
using Framing = HttpTestResponse::Framing;

// Generous real-time limits, only so that a broken build fails instead of
// hanging; nothing is asserted about how long anything takes.
constexpr int64_t kWaitMs = 15000;

// One result callback, copied while it runs, so the tests never look at the engine's pointers
// afterwards. The defaults are values a test would notice if a field were not filled in.
struct Call {
    // Tells a null pointer from an empty body, since both come with length 0: an empty answer that
    // finished hands over a real pointer, a failure hands over null.
    bool nullData = true;
    std::string data;
    int32_t length = 0;
    int32_t status = -1;
    uint32_t task = 0;
    // No value means the callback got a null pointer, as for pieces and time-outs; an empty string
    // would mean header text without lines.
    std::optional<std::string> headers;
    std::thread::id thread;
};

// Guards the four variables below. Callbacks write them on the main thread while server scripts
// read them from other threads through waitForPieces. They are global because the engine takes a
// plain function as its callback.
std::mutex g_mutex;
std::condition_variable g_changed;
std::vector<Call> g_calls;
// Filled by the second callback function only, so a test can see which of the two a request
// reported to.
std::vector<Call> g_otherCalls;
// Counts data that lacked its closing zero, over both callbacks; TearDown turns it into a failure.
int g_badTermination = 0;

// Shared body of the two callbacks. The copy is made before the lock is taken, to keep the locked
// part short.
void record(std::vector<Call> &into, const char *data, int32_t length, int32_t status, uint32_t task,
            const char *headers) {
    Call call;
    call.nullData = data == nullptr;
    // The length decides how much is copied, not a zero byte, so bodies with zeros inside are kept
    // whole.
    if (data != nullptr && length >= 0) {
        call.data.assign(data, static_cast<std::size_t>(length));
    }
    call.length = length;
    call.status = status;
    call.task = task;
    if (headers != nullptr) {
        call.headers = headers;
    }
    call.thread = std::this_thread::get_id();
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Looks one byte beyond the data: the engine promises a zero there that the length does
        // not count, so text can be used as a C string.
        if (data != nullptr && data[length] != '\0') {
            ++g_badTermination;
        }
        into.push_back(std::move(call));
    }
    // Wakes waitForPieces; without it a server script would notice a new piece only when its
    // waiting time ran out. Done after the lock is released, so a woken thread can take it at
    // once.
    g_changed.notify_all();
}

// The callback the fixture installs for each test.
void recordCall(const char *data, int32_t length, int32_t status, uint32_t task, const char *headers) {
    record(g_calls, data, length, status, task, headers);
}

// Installed only by the test that changes the callback between two requests.
void recordOtherCall(const char *data, int32_t length, int32_t status, uint32_t task, const char *headers) {
    record(g_otherCalls, data, length, status, task, headers);
}

// Returns a copy made under the lock, in the order of arrival, so callers can look at it freely.
// It takes g_mutex itself, and a std::mutex cannot be taken twice by one thread: never call it, or
// the helpers built on it, while holding the lock.
std::vector<Call> callsOf(uint32_t task, const std::vector<Call> &from = g_calls) {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<Call> result;
    for (const Call &call : from) {
        if (call.task == task) {
            result.push_back(call);
        }
    }
    return result;
}

// The sequence of statuses is what most tests compare, as it shows order, number and end of the
// callbacks at once.
std::vector<int32_t> statusesOf(uint32_t task) {
    std::vector<int32_t> statuses;
    for (const Call &call : callsOf(task)) {
        statuses.push_back(call.status);
    }
    return statuses;
}

// Everything but a piece ends a request: finished, failed, timed out or stopped.
bool isFinal(int32_t status) { return status != GPI_NET_PIECE; }

// Used as the condition of the main loop, and so evaluated again and again while a request runs.
bool hasFinal(uint32_t task, const std::vector<Call> &from = g_calls) {
    for (const Call &call : callsOf(task, from)) {
        if (isFinal(call.status)) {
            return true;
        }
    }
    return false;
}

// Tests compare the joined pieces because the division into callbacks need not follow the server's
// writes: data sent in two parts may arrive as one.
std::string piecesOf(uint32_t task) {
    std::string joined;
    for (const Call &call : callsOf(task)) {
        if (call.status == GPI_NET_PIECE) {
            joined += call.data;
        }
    }
    return joined;
}

// Server side: waits until the engine has seen count pieces of task, so that
// the next piece is sent only then (and cannot merge with the previous one).
bool waitForPieces(uint32_t task, std::size_t count) {
    // Counts by hand instead of calling callsOf, because the condition is evaluated with g_mutex
    // held. A count of 0 is met at once; false means the pieces did not come within kWaitMs.
    std::unique_lock<std::mutex> lock(g_mutex);
    return g_changed.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] {
        std::size_t seen = 0;
        for (const Call &call : g_calls) {
            // Adds 1 or 0, the value of the condition.
            seen += call.task == task && call.status == GPI_NET_PIECE;
        }
        return seen >= count;
    });
}

// A flag a server script can wait on.
class Latch {
public:
    // Opens for good: there is no way to shut it again, so a script that comes late does not wait
    // at all.
    void open() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        // Wakes all waiters, as two connections may be held by the same latch.
        changed_.notify_all();
    }
    // False when kWaitMs passes without open(), so a failed test does not leave a server thread
    // waiting for ever.
    bool wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        // The flag is looked at before sleeping, so an open() that came first is not missed.
        return changed_.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// Sets up a network, a server and a main loop for each test. The engine's network thread posts
// events, and these turn into callbacks only while the test runs the main loop, through
// runUntilFinal, settle or the loop's own methods. A test that does not run the loop can therefore
// hold an answer in the queue and act before it is delivered.
class GpiHttpTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The real clock is needed because the network thread and the server work in real time,
        // which a simulated clock would not follow.
        RunLoop::main().reset(RunLoop::ClockMode::Real);
        RunLoop::main().bindToCurrentThread();
        navi::gpi::resetForTests();
        {
            // Emptied after the resets and before recordCall is installed, so the lists start with
            // this test's own callbacks.
            std::lock_guard<std::mutex> lock(g_mutex);
            g_calls.clear();
            g_otherCalls.clear();
            g_badTermination = 0;
        }
        // The loop was bound to this same thread above, which makes it the thread on which
        // callbacks are expected.
        mainThread_ = std::this_thread::get_id();
        server_ = std::make_unique<HttpTestServer>();
        // The network has to exist before a callback is set; the test of GPI_NetUnInit shows that
        // a new network starts without one.
        ASSERT_EQ(GPI_NetInit(), 1);
        GPI_NetSetResultCallback(recordCall);
    }
    void TearDown() override {
        // The network goes first, while the server is still there, then the server, and the loop
        // last, since both of the others may have had work under way.
        navi::gpi::resetForTests();
        server_.reset();
        RunLoop::main().reset(RunLoop::ClockMode::Real);
        // Checked here so that it covers the callbacks of each test in this fixture without a line
        // of its own there.
        EXPECT_EQ(g_badTermination, 0) << "data handed over without a terminating zero";
    }

    // Runs the main loop until task has had its final callback.
    bool runUntilFinal(uint32_t task) {
        // The condition takes g_mutex itself, so the caller must not hold it. False means that no
        // final callback came within kWaitMs.
        return RunLoop::main().runUntil([&] { return hasFinal(task); }, kWaitMs);
    }
    // Runs the main loop until the network thread has nothing left and every
    // event it posted has been delivered.
    void settle() {
        // The order matters: once no transfer is left, the network thread posts nothing more for
        // them, and emptying the queue then reaches the last event. The other way round, an event
        // posted in between would be missed. The ASSERT leaves only this function, so the test
        // itself goes on after a failure.
        ASSERT_TRUE(RunLoop::main().runUntil([] { return navi::gpi::netTransferCount() == 0; }, kWaitMs));
        RunLoop::main().runUntilIdle();
    }
    void expectAllOnMainThread() {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Covers the calls of recordCall; those in g_otherCalls are not looked at.
        for (const Call &call : g_calls) {
            EXPECT_EQ(call.thread, mainThread_) << "task " << call.task << " status " << call.status;
        }
    }

    std::unique_ptr<HttpTestServer> server_;
    std::thread::id mainThread_;
};

// Every line of a header text is "name:value\r\n" with a name.
void expectHeaderLines(const std::string &text) {
    // Accepts an empty text, which has no lines to be wrong.
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        // Has to end the function: going on with npos would make the next start wrap around and
        // the loop repeat.
        ASSERT_NE(end, std::string::npos) << "unterminated line in " << text;
        const std::string line = text.substr(start, end - start);
        // Position 0 would be a line without a name. A missing colon gives npos, the largest
        // value, which passes this check; hence the separate one below.
        EXPECT_GT(line.find(':'), 0u) << line;
        EXPECT_NE(line.find(':'), std::string::npos) << line;
        // Skips the two bytes of the line end.
        start = end + 2;
    }
    EXPECT_EQ(text.find("HTTP/"), std::string::npos) << "no status line: " << text;
}

// ---- Successful answers ---------------------------------------------------

TEST_F(GpiHttpTest, BodyInThreePiecesGivesThreePieceCallbacksThenTheWholeBody) {
    // Being constexpr, it can be used in the script below without being captured.
    constexpr uint32_t kTask = 101;
    HttpTestResponse response;
    response.framing = Framing::Chunked;
    response.pieces = {"alpha-", "beta-", "gamma"};
    // The value with colons of its own shows that a line is divided at the first one only.
    response.headers = {{"X-Time", "12:30:00"}, {"X-Plain", "v"}};
    // Before piece 2 is sent the script waits until the test has recorded two pieces. Each piece
    // is thus delivered before the next one exists, which makes exactly three callbacks certain.
    response.beforePiece = [](std::size_t index) { return waitForPieces(kTask, index); };
    server_->route("GET", "/three", response);

    // A result of 1 says only that the request was accepted; how it ends is told by the callbacks.
    ASSERT_EQ(GPI_NetHttpRequestGET(server_->url("/three?city=110000").c_str(), 10, kTask, nullptr), 1);
    ASSERT_TRUE(runUntilFinal(kTask));
    // Keeps going after the final callback, so that a stray one behind it would be recorded and
    // fail the comparison.
    settle();

    const std::vector<Call> calls = callsOf(kTask);
    // An ASSERT, since the lines below index the four calls directly.
    ASSERT_EQ(statusesOf(kTask), (std::vector<int32_t>{GPI_NET_PIECE, GPI_NET_PIECE, GPI_NET_PIECE, GPI_NET_FINISHED}));
    EXPECT_EQ(calls[0].data, "alpha-");
    EXPECT_EQ(calls[1].data, "beta-");
    EXPECT_EQ(calls[2].data, "gamma");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(calls[i].length, static_cast<int32_t>(calls[i].data.size()));
        EXPECT_FALSE(calls[i].headers.has_value()) << "pieces carry no header text";
    }
    const Call &done = calls[3];
    EXPECT_EQ(done.data, "alpha-beta-gamma");
    // 6 + 5 + 5 bytes; the closing zero is not counted.
    EXPECT_EQ(done.length, 16);
    ASSERT_TRUE(done.headers.has_value());
    expectHeaderLines(*done.headers);
    // No space follows the colon, whatever the answer had on the wire.
    EXPECT_NE(done.headers->find("X-Time:12:30:00\r\n"), std::string::npos) << *done.headers;
    EXPECT_NE(done.headers->find("X-Plain:v\r\n"), std::string::npos) << *done.headers;
    EXPECT_NE(done.headers->find("Transfer-Encoding:chunked\r\n"), std::string::npos) << *done.headers;
    expectAllOnMainThread();

    const std::vector<HttpTestRequest> received = server_->requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "GET");
    EXPECT_EQ(received[0].path, "/three");
    // The server splits the address at the question mark, so this shows that the query went out
    // unchanged.
    EXPECT_EQ(received[0].query, "city=110000");
    EXPECT_TRUE(received[0].body.empty());
    EXPECT_EQ(navi::gpi::netRequestCount(), 0u) << "a finished request leaves the table";
}

TEST_F(GpiHttpTest, EveryFramingAndGzipGiveTheSameBodyInPiecesAndWhole) {
    std::string large;
    // At least 1 MiB of numbered lines, so a block lost, repeated or out of order changes the
    // text. Equal lines would hide that.
    for (int i = 0; large.size() < (1u << 20); ++i) {
        large += "line " + std::to_string(i) + " of a large reply\n";
    }
    struct Case {
        const char *path;
        Framing framing;
        bool gzip;
        std::vector<std::string> pieces;
    };
    // The binary pieces are given with their lengths because a plain literal would end at its
    // first zero. The large case gets its pieces below.
    std::vector<Case> cases = {
        {"/length", Framing::ContentLength, false, {"one ", "two ", "three"}},
        {"/chunked-gzip", Framing::Chunked, true, {"compressed ", "text ", "text text text"}},
        {"/closed", Framing::CloseDelimited, false, {"until ", "the end"}},
        {"/empty", Framing::ContentLength, false, {}},
        {"/binary", Framing::ContentLength, false, {std::string("a\0b\0", 4), std::string("\xFF\0", 2)}},
        {"/large", Framing::Chunked, false, {}},
    };
    // Fills the last case, so the large one has to stay at the end of the table. The pieces are 64
    // KiB each, with a shorter one for the remainder.
    for (std::size_t at = 0; at < large.size(); at += 64 * 1024) {
        cases.back().pieces.push_back(large.substr(at, 64 * 1024));
    }
    uint32_t task = 200;
    for (const Case &c : cases) {
        HttpTestResponse response;
        response.framing = c.framing;
        response.gzip = c.gzip;
        response.pieces = c.pieces;
        server_->route("GET", c.path, response);
        // The cases take the ids 201 to 206 in table order, and all of them run at the same time.
        ASSERT_EQ(GPI_NetHttpRequestGET(server_->url(c.path).c_str(), 10, static_cast<int32_t>(++task), nullptr), 1);
    }
    settle();

    // Starts again from 200, so that the second loop pairs each case with the id it was given.
    task = 200;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        ++task;
        std::string whole;
        for (const std::string &piece : c.pieces) {
            whole += piece;
        }
        const std::vector<Call> calls = callsOf(task);
        ASSERT_FALSE(calls.empty());
        const Call &done = calls.back();
        EXPECT_EQ(done.status, GPI_NET_FINISHED);
        // For the empty answer too: success with no bytes hands over a pointer and length 0, not
        // null.
        EXPECT_FALSE(done.nullData);
        EXPECT_EQ(done.data, whole);
        // Only the joined pieces are compared, as the server does not wait between them here and
        // they may merge or be divided.
        EXPECT_EQ(piecesOf(task), whole);
        // Leaves out the last call, the final one. Written as i + 1 < size so that nothing is
        // subtracted from an unsigned size. For the empty answer it shows that no piece of length
        // 0 is reported.
        for (std::size_t i = 0; i + 1 < calls.size(); ++i) {
            EXPECT_EQ(calls[i].status, GPI_NET_PIECE);
            EXPECT_GT(calls[i].length, 0);
        }
        ASSERT_TRUE(done.headers.has_value());
        // The body arrives unpacked while the header text still names the encoding, so the
        // receiver must not unpack it a second time.
        EXPECT_EQ(done.headers->find("Content-Encoding:gzip") != std::string::npos, c.gzip) << *done.headers;
    }
    expectAllOnMainThread();
}

TEST_F(GpiHttpTest, PostSendsItsBodyAndTheHeaderLinesSplitAtTheFirstColon) {
    server_->route("POST", "/submit", HttpTestResponse::text(200, "ok"));
    // Eight bytes go out: six up to the zero, the zero and the "z". Measuring the text as a C
    // string would send only the first six.
    const char body[] = "a=1&b=\0z";  // with a zero byte inside
    const char *lines =
        "Host-Port: 127.0.0.1:8080\r\n"
        "X-Time:12:30:45\r\n"
        "X-Trim :  padded value  \r\n"
        "a line without colon\r\n"
        ": no name\r\n"
        "X-Empty:\r\n"
        "X-Last:end";
    // Large enough to need more than one write, again with a zero inside that must not cut it
    // short.
    std::string big(300 * 1024, 'q');
    big[1234] = '\0';

    // The header text holds two lines that must be dropped, one without a colon and one without a
    // name, and its last line has no line end. Spaces around names and values are to be removed.
    ASSERT_EQ(GPI_NetHttpRequestPOST(server_->url("/submit").c_str(), body, 8, 10, 301, lines), 1);
    // A null body with length 5 must be sent as an empty one; the length alone must not cause a
    // read.
    ASSERT_EQ(GPI_NetHttpRequestPOST(server_->url("/submit?none").c_str(), nullptr, 5, 10, 302, nullptr), 1);
    ASSERT_EQ(GPI_NetHttpRequestPOST(server_->url("/submit?big").c_str(), big.data(),
                                     static_cast<int32_t>(big.size()), 10, 303, nullptr),
              1);
    settle();
    for (uint32_t task : {301u, 302u, 303u}) {
        EXPECT_EQ(callsOf(task).back().status, GPI_NET_FINISHED) << task;
        EXPECT_EQ(callsOf(task).back().data, "ok") << task;
    }

    ASSERT_EQ(server_->requestCount(), 3u);
    // The three requests may reach the server in any order, so each is recognised by its query.
    for (const HttpTestRequest &request : server_->requests()) {
        EXPECT_EQ(request.method, "POST");
        if (request.query == "none") {
            EXPECT_TRUE(request.body.empty());
        } else if (request.query == "big") {
            EXPECT_EQ(request.body, big);
        } else {
            // Comparing a string of 8 bytes includes the zero and what follows it.
            EXPECT_EQ(request.body, std::string(body, 8));
            EXPECT_EQ(request.header("Host-Port"), "127.0.0.1:8080");
            EXPECT_EQ(request.header("X-Time"), "12:30:45");
            EXPECT_EQ(request.header("X-Trim"), "padded value");
            // Presence and value are checked separately: an empty value has to be sent as a
            // header, not left out.
            EXPECT_TRUE(request.hasHeader("X-Empty"));
            EXPECT_EQ(request.header("X-Empty"), "");
            EXPECT_EQ(request.header("X-Last"), "end");
            // The dropped lines must not turn up in another form either, neither in a name nor in
            // a value.
            for (const auto &field : request.headers) {
                EXPECT_EQ(field.first.find("colon"), std::string::npos) << field.first;
                EXPECT_EQ(field.second.find("no name"), std::string::npos) << field.second;
            }
        }
    }
}

TEST_F(GpiHttpTest, UrlsKeepTheirSchemeAndOnlyBareOnesGetHttp) {
    server_->route("GET", "/plain", HttpTestResponse::text(200, "plain"));
    server_->route("GET", "/upper", HttpTestResponse::text(200, "upper"));
    // hostAndPort gives an address without a scheme, which the engine has to complete with http.
    ASSERT_EQ(GPI_NetHttpRequestGET(server_->hostAndPort("/plain?x=1").c_str(), 10, 401, nullptr), 1);
    // A scheme in capitals must be recognised as one. Taken for a bare address it would get a
    // second scheme in front and fail.
    const std::string upper = "HTTP://127.0.0.1:" + std::to_string(server_->port()) + "/upper";
    ASSERT_EQ(GPI_NetHttpRequestGET(upper.c_str(), 10, 402, nullptr), 1);
    settle();
    EXPECT_EQ(callsOf(401).back().status, GPI_NET_FINISHED);
    EXPECT_EQ(callsOf(401).back().data, "plain");
    EXPECT_EQ(callsOf(402).back().status, GPI_NET_FINISHED);
    EXPECT_EQ(callsOf(402).back().data, "upper");
}

TEST_F(GpiHttpTest, RedirectsAreFollowedToTheirTarget) {
    HttpTestResponse moved = HttpTestResponse::text(302, "see elsewhere");
    // The target has only a path, so it has to be resolved against the address of the first
    // request.
    moved.headers = {{"Location", "/target"}};
    server_->route("GET", "/moved", moved);
    HttpTestResponse target = HttpTestResponse::text(200, "arrived");
    target.headers = {{"X-Final", "yes"}};
    server_->route("GET", "/target", target);

    ASSERT_EQ(GPI_NetHttpRequestGET(server_->url("/moved").c_str(), 10, 451, nullptr), 1);
    settle();
    const std::vector<Call> calls = callsOf(451);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().status, GPI_NET_FINISHED);
    EXPECT_EQ(calls.back().data, "arrived");
    EXPECT_EQ(piecesOf(451), "arrived") << "the redirect's own body is not passed on";
    ASSERT_TRUE(calls.back().headers.has_value());
    EXPECT_NE(calls.back().headers->find("X-Final:yes\r\n"), std::string::npos);
    // Header lines are collected anew for each answer; otherwise those of the 302 would stand in
    // front of the final ones.
    EXPECT_EQ(calls.back().headers->find("Location:"), std::string::npos) << "headers of the final answer only";
}

// ---- Failures -------------------------------------------------------------

TEST_F(GpiHttpTest, AnswerOutside2xxGivesOneFailureWithHeaderTextAndNoPieces) {
    struct Case {
        const char *path;
        int status;
        Framing framing;
    };
    // One case for each way of marking the end of a body, and 304, an answer that has no body by
    // definition.
    const Case cases[] = {
        {"/missing", 404, Framing::ContentLength},
        {"/broken", 500, Framing::Chunked},
        {"/busy", 503, Framing::CloseDelimited},
        {"/stale", 304, Framing::ContentLength},
    };
    uint32_t task = 500;
    for (const Case &c : cases) {
        HttpTestResponse response = HttpTestResponse::text(c.status, "an error page");
        response.framing = c.framing;
        // The value contains a colon and a space, both of which must survive in the header text.
        response.headers = {{"X-Reason", "gone: for good"}};
        server_->route("GET", c.path, response);
        ASSERT_EQ(GPI_NetHttpRequestGET(server_->url(c.path).c_str(), 10, static_cast<int32_t>(++task), nullptr), 1);
    }
    settle();
    task = 500;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const std::vector<Call> calls = callsOf(++task);
        // One callback in total, so the text of the error page is not passed on as pieces.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].status, GPI_NET_FAILED);
        // The page is not in the final callback either; a caller learns only the header lines.
        EXPECT_TRUE(calls[0].nullData);
        EXPECT_EQ(calls[0].length, 0);
        // Header text is what tells a server's refusal from a connection that failed: both have
        // the same status, but the latter comes without any.
        ASSERT_TRUE(calls[0].headers.has_value());
        expectHeaderLines(*calls[0].headers);
        EXPECT_NE(calls[0].headers->find("X-Reason:gone: for good\r\n"), std::string::npos) << *calls[0].headers;
    }
    EXPECT_EQ(navi::gpi::netRequestCount(), 0u) << "failed requests leave the table";
}

TEST_F(GpiHttpTest, NoProgressWithinTheTimeOutGivesStatus5) {
    // Two ways to stall, one before anything is sent and one in the middle of the body. A delay of
    // 60000 ms is far beyond both time-outs, so the answer cannot win.
    HttpTestResponse stalled = HttpTestResponse::text(200, "too late");
    stalled.delayBeforeMs = 60000;  // cut short when the server stops
    server_->route("GET", "/stalled", stalled);
    HttpTestResponse midway;
    midway.pieces = {"start", "never"};
    midway.pieceDelayMs = 60000;
    server_->route("GET", "/midway", midway);

    // The time-out is given in seconds, here 1.
    ASSERT_EQ(GPI_NetHttpRequestGET(server_->url("/stalled").c_str(), 1, 601, nullptr), 1);
    // Two seconds: its first piece must come before the time-out even on a
    // loaded machine.
    ASSERT_EQ(GPI_NetHttpRequestGET(server_->url("/midway").c_str(), 2, 602, nullptr), 1);
    ASSERT_TRUE(runUntilFinal(601));
    ASSERT_TRUE(runUntilFinal(602));
    settle();

    const std::vector<Call> stalledCalls = callsOf(601);
    ASSERT_EQ(stalledCalls.size(), 1u);
    EXPECT_EQ(stalledCalls[0].status, GPI_NET_TIMEOUT);
    // A time-out hands over neither data nor header text.
    EXPECT_TRUE(stalledCalls[0].nullData);
    EXPECT_FALSE(stalledCalls[0].headers.has_value());
    // A piece that came before the stall has already been passed on and is not taken back; the
    // receiver has to discard it when it sees the final status.
    EXPECT_EQ(piecesOf(602), "start");
    EXPECT_EQ(statusesOf(602).back(), GPI_NET_TIMEOUT);
    EXPECT_EQ(navi::gpi::netRequestCount(), 0u);
}

TEST_F(GpiHttpTest, ConnectionFailuresGiveStatus0) {
    // Kept alive for the whole test, so that the port goes on refusing while the request runs.
    const RefusingPort refusing;
    HttpTestResponse dropped;
    dropped.pieces = {std::string(100, 'd')};
    // The connection is closed after 40 of the 100 bytes of the body.
    dropped.dropAfterBytes = 40;
    server_->route("GET", "/dropped", dropped);
    server_->route("GET", "/secure", HttpTestResponse::text(200, "must not be served"));

    const std::string refusedUrl = "http://127.0.0.1:" + std::to_string(refusing.port()) + "/x";
    // https to the plain port: the handshake fails; never downgraded to http.
    const std::string secureUrl = "https://127.0.0.1:" + std::to_string(server_->port()) + "/secure";
    // Only http and https are spoken.
    const std::string otherScheme = "ftp://127.0.0.1:" + std::to_string(server_->port()) + "/secure";
    // All four are accepted with 1, even the scheme that is not spoken. Such errors are found
    // later and reported by the callback.
    ASSERT_EQ(GPI_NetHttpRequestGET(refusedUrl.c_str(), 10, 701, nullptr), 1);
    ASSERT_EQ(GPI_NetHttpRequestGET(secureUrl.c_str(), 10, 702, nullptr), 1);
    ASSERT_EQ(GPI_NetHttpRequestGET(otherScheme.c_str(), 10, 703, nullptr), 1);
    ASSERT_EQ(GPI_NetHttpRequestGET(server_->url("/dropped").c_str(), 10, 704, nullptr), 1);
    settle();

    for (uint32_t task : {701u, 702u, 703u}) {
        SCOPED_TRACE(task);
        const std::vector<Call> calls = callsOf(task);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].status, GPI_NET_FAILED);
        EXPECT_TRUE(calls[0].nullData);
        // Without an answer there is no header text, not even an empty one.
        EXPECT_FALSE(calls[0].headers.has_value());
    }
    // The opening bytes of the TLS handshake are no HTTP request, so the server counts the
    // connection as rejected.
    EXPECT_GE(server_->connectionsRejected(), 1u) << "the https attempt reached the port";
    for (const HttpTestRequest &request : server_->requests()) {
        EXPECT_NE(request.path, "/secure");
    }

    // The pieces that arrived are passed on; the end is a failure, not a body.
    EXPECT_EQ(piecesOf(704), std::string(40, 'd'));
    const std::vector<int32_t> statuses = statusesOf(704);
    ASSERT_FALSE(statuses.empty());
    // A body that ends early must not pass for a finished one, although some of it has been
    // reported as pieces.
    EXPECT_EQ(statuses.back(), GPI_NET_FAILED);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), GPI_NET_FINISHED), 0);
    EXPECT_EQ(navi::gpi::netRequestCount(), 0u);
}

// ---- Stop and replace -----------------------------------------------------

TEST_F(GpiHttpTest, StopReportsStatus2AndNothingAfterEvenWithEventsQueued) {
    server_->route("GET", "/quick", HttpTestResponse::text(200, "done"));
    ASSERT_EQ(GPI_NetHttpRequestGET(server_->url("/quick").c_str(), 10, 801, nullptr), 1);
    // Without running the main loop: the whole answer is posted and waits.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    // Waits by sleeping rather than through the main loop, which would deliver the events this
    // test needs to keep in the queue.
    while (navi::gpi::netTransferCount() != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(navi::gpi::netTransferCount(), 0u);
    // Together with the empty list below this proves the situation: the answer has been posted and
    // not yet delivered.
    ASSERT_GT(RunLoop::main().pendingTaskCount(), 0u);
    EXPECT_TRUE(callsOf(801).empty());

    // Called on the main loop thread.
    EXPECT_EQ(GPI_NetStopRequest(801, 0), 1);
    // Runs the events still in the queue. They have to find that their request is gone and do
    // nothing, or the old answer would follow the stop.
    RunLoop::main().runUntilIdle();
    const std::vector<Call> calls = callsOf(801);
    ASSERT_EQ(calls.size(), 1u) << "the queued pieces and body are dropped";
    EXPECT_EQ(calls[0].status, GPI_NET_STOPPED);
    EXPECT_TRUE(calls[0].nullData);
    EXPECT_EQ(calls[0].length, 0);
    EXPECT_FALSE(calls[0].headers.has_value());
    EXPECT_EQ(navi::gpi::netRequestCount(), 0u);

    // A stop for an unknown id also gives 1, so the result says nothing about whether something
    // was stopped. What differs is that no callback follows.
    EXPECT_EQ(GPI_NetStopRequest(801, 0), 1) << "no longer running";
    EXPECT_EQ(GPI_NetStopRequest(9999, 0), 1);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(callsOf(801).size(), 1u);
    EXPECT_TRUE(callsOf(9999).empty());
}

TEST_F(GpiHttpTest, StopInTheMiddleOfABodyFromAnyThread) {
    // Shared with the server's script, which may still be waking from it
    // when the test body ends.
    const auto release = std::make_shared<Latch>();
    HttpTestResponse slow;
    slow.pieces = {"first", "second", "third"};
    // Captured by value, so each copy of the script keeps the latch alive by itself.
    slow.beforePiece = [release](std::size_t) { return release->wait(); };
    server_->route("GET", "/slow", slow);

    ASSERT_EQ(GPI_NetHttpRequestGET(server_->url("/slow?main").c_str(), 10, 802, nullptr), 1);
    ASSERT_EQ(GPI_NetHttpRequestGET(server_->url("/slow?worker").c_str(), 10, 803, nullptr), 1);
    // Both requests must have delivered "first" before they are stopped; otherwise the stop would
    // not fall inside a body.
    ASSERT_TRUE(RunLoop::main().runUntil([] { return piecesOf(802) == "first" && piecesOf(803) == "first"; }, kWaitMs));

    // On the main loop thread the stop is reported at once.
    EXPECT_EQ(GPI_NetStopRequest(802, 0), 1);
    // Looked at before the loop runs again, which is what proves that the callback came during the
    // call.
    EXPECT_EQ(statusesOf(802), (std::vector<int32_t>{GPI_NET_PIECE, GPI_NET_STOPPED}));
    // From another thread it is reported on the main loop.
    int32_t result = -1;
    // Joined at once, so the result can be read on the next line without a lock.
    std::thread([&] { result = GPI_NetStopRequest(803, 0); }).join();
    EXPECT_EQ(result, 1);
    // Only here, with the loop running on the main thread, can the stop of 803 be delivered.
    ASSERT_TRUE(runUntilFinal(803));

    // The network thread takes a start no earlier than the stops queued
    // before it: once this request is through, both transfers are gone and
    // their connections closed, before the server sends anything more.
    server_->route("GET", "/after", HttpTestResponse::text(200, "after"));
    ASSERT_EQ(GPI_NetHttpRequestGET(server_->url("/after").c_str(), 10, 804, nullptr), 1);
    ASSERT_TRUE(runUntilFinal(804));
    release->open();
    // Two connections, those of 802 and 803.
    ASSERT_TRUE(server_->waitForClosedConnections(2, kWaitMs)) << "the stopped connections stay open";
    settle();
    // Compared again after the server was released: neither "second" nor a finish may have
    // followed the stop.
    EXPECT_EQ(statusesOf(802), (std::vector<int32_t>{GPI_NET_PIECE, GPI_NET_STOPPED}));
    EXPECT_EQ(statusesOf(803), (std::vector<int32_t>{GPI_NET_PIECE, GPI_NET_STOPPED}));
    expectAllOnMainThread();
}

TEST_F(GpiHttpTest, SecondRequestUnderARunningTaskIdReplacesTheFirstSilently) {
    // Shared with the server's script, which may still be waking from it
    // when the test body ends.
    const auto release = std::make_shared<Latch>();
    HttpTestResponse held;
    held.pieces = {"held-1 ", "held-2"};
    // Holds the rest of the first answer back, so that it cannot finish before it is replaced.
    held.beforePiece = [release](std::size_t) { return release->wait(); };
    server_->route("GET", "/held", held);
    server_->route("GET", "/answered", HttpTestResponse::text(200, "first answer"));
    server_->route("GET", "/second", HttpTestResponse::text(200, "second answer"));

    // Task 900: the first request's whole answer already waits on the main loop.
    ASSERT_EQ(GPI_NetHttpRequestGET(server_->url("/answered").c_str(), 10, 900, nullptr), 1);
    // As in the stop test, the loop is not run, so that the first answer stays in the queue.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (navi::gpi::netTransferCount() != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(navi::gpi::netTransferCount(), 0u);
    // The events of the first request are still waiting under the same id. Matching them by id
    // alone would report "first answer" for the new request.
    ASSERT_EQ(GPI_NetHttpRequestGET(server_->url("/second").c_str(), 10, 900, nullptr), 1);

    // Task 901: the first request is still receiving its answer.
    ASSERT_EQ(GPI_NetHttpRequestGET(server_->url("/held").c_str(), 10, 901, nullptr), 1);
    ASSERT_TRUE(server_->waitForRequests(2, kWaitMs));
    ASSERT_EQ(GPI_NetHttpRequestGET(server_->url("/second").c_str(), 10, 901, nullptr), 1);
    // Four requests were started under two ids, and the table keeps one entry for each id.
    EXPECT_EQ(navi::gpi::netRequestCount(), 2u);

    release->open();  // the rest of /held goes to a closed connection
    settle();
    for (uint32_t task : {900u, 901u}) {
        SCOPED_TRACE(task);
        const std::vector<Call> calls = callsOf(task);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().status, GPI_NET_FINISHED);
        EXPECT_EQ(calls.back().data, "second answer");
        // The pieces are compared as well, because part of the old answer could slip in ahead of a
        // correct final body.
        EXPECT_EQ(piecesOf(task), "second answer") << "nothing of the first request is reported";
        // Exactly one end for each id: a replaced request gets no stopped or failed callback of
        // its own.
        EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const Call &c) { return isFinal(c.status); }), 1);
    }
}

// ---- Callbacks and threads --------------------------------------------------

TEST_F(GpiHttpTest, EachRequestReportsToTheCallbackCurrentWhenItStarted) {
    server_->route("GET", "/a", HttpTestResponse::text(200, "a"));
    // The loop does not run before settle, so the answer to 1001 is certainly delivered after the
    // callback has been changed.
    ASSERT_EQ(GPI_NetHttpRequestGET(server_->url("/a").c_str(), 10, 1001, nullptr), 1);
    GPI_NetSetResultCallback(recordOtherCall);
    ASSERT_EQ(GPI_NetHttpRequestGET(server_->url("/a").c_str(), 10, 1002, nullptr), 1);
    settle();
    // Each id is looked up in both lists: in its own it must have ended, in the other it must not
    // appear.
    EXPECT_TRUE(hasFinal(1001, g_calls));
    EXPECT_TRUE(callsOf(1001, g_otherCalls).empty());
    EXPECT_TRUE(hasFinal(1002, g_otherCalls));
    EXPECT_TRUE(callsOf(1002, g_calls).empty());
}

TEST_F(GpiHttpTest, ManyRequestsStartedFromWorkerThreadsAllCompleteOnTheMainThread) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 8;
    // The answer repeats the query, so an answer given to the wrong task would be recognised by
    // its number.
    server_->route("GET", "/echo", [](const HttpTestRequest &request) {
        HttpTestResponse response;
        response.framing = Framing::Chunked;
        response.pieces = {"echo:", request.query};
        response.pieceDelayMs = 20;  // keeps the requests in flight together
        return response;
    });
    // Atomic because four threads add to it at the same time.
    std::atomic<int> started{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value, as the loop changes it while the threads are
        // already running.
        workers.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // Eight ids for each thread without overlap: thread 3 with i = 7 gives 2000 + 24 +
                // 7 = 2031, the last one.
                const int task = 2000 + t * kPerThread + i;
                const std::string url = server_->url("/echo?n=" + std::to_string(task));
                started += GPI_NetHttpRequestGET(url.c_str(), 10, task, nullptr);
            }
        });
    }
    for (std::thread &worker : workers) {
        worker.join();
    }
    // Counts the results of 1, so 32 means that no start was refused.
    ASSERT_EQ(started.load(), kThreads * kPerThread);
    // The workers have ended by now, and the loop runs only from here on, on the main thread.
    settle();

    for (int task = 2000; task < 2000 + kThreads * kPerThread; ++task) {
        SCOPED_TRACE(task);
        const std::vector<Call> calls = callsOf(static_cast<uint32_t>(task));
        ASSERT_FALSE(calls.empty());
        const std::string expected = "echo:n=" + std::to_string(task);
        EXPECT_EQ(calls.back().status, GPI_NET_FINISHED);
        EXPECT_EQ(calls.back().data, expected);
        EXPECT_EQ(piecesOf(static_cast<uint32_t>(task)), expected);
    }
    EXPECT_EQ(server_->requestCount(), static_cast<std::size_t>(kThreads * kPerThread));
    EXPECT_EQ(navi::gpi::netRequestCount(), 0u);
    expectAllOnMainThread();
}

// ---- Network lifetime -------------------------------------------------------

TEST_F(GpiHttpTest, UnInitWhileRequestsRunCancelsThemWithoutCallbacks) {
    HttpTestResponse stalled = HttpTestResponse::text(200, "late");
    stalled.delayBeforeMs = 60000;
    server_->route("GET", "/stalled", stalled);
    // Shared with the server's script, which may still be waking from it
    // when the test body ends.
    const auto release = std::make_shared<Latch>();
    HttpTestResponse half;
    half.pieces = {"half", "rest"};
    half.beforePiece = [release](std::size_t) { return release->wait(); };
    server_->route("GET", "/half", half);
    server_->route("GET", "/after", HttpTestResponse::text(200, "after"));

    // Five requests that are still waiting for their first byte. With the half-sent one below, two
    // different states are cancelled together.
    for (int32_t task = 1201; task <= 1205; ++task) {
        ASSERT_EQ(GPI_NetHttpRequestGET(server_->url("/stalled").c_str(), 30, task, nullptr), 1);
    }
    ASSERT_EQ(GPI_NetHttpRequestGET(server_->url("/half").c_str(), 30, 1206, nullptr), 1);
    // All six have reached the server, so none is cancelled before it was really sent.
    ASSERT_TRUE(server_->waitForRequests(6, kWaitMs));
    // The first piece of /half is queued on the main loop, not delivered.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    // Looks at the queue without running it, so that the event is still undelivered when the
    // network is released.
    while (RunLoop::main().pendingTaskCount() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    // Must not wait for the running requests, whose time-out is 30 seconds. Both counts below have
    // to be 0 as soon as it returns.
    EXPECT_EQ(GPI_NetUnInit(), 1);
    EXPECT_EQ(navi::gpi::netRequestCount(), 0u);
    EXPECT_EQ(navi::gpi::netTransferCount(), 0u);
    // Gives the queued event its chance to do harm: it now belongs to a network that is gone.
    RunLoop::main().runUntilIdle();
    release->open();
    EXPECT_TRUE(callsOf(1206).empty()) << "queued events of a released network are dropped";
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Not even a stopped status is reported, unlike with GPI_NetStopRequest. A caller that
        // releases the network has to clean up its own requests.
        EXPECT_TRUE(g_calls.empty());
    }
    EXPECT_EQ(GPI_NetHttpRequestGET(server_->url("/after").c_str(), 10, 1207, nullptr), 0);
    // Without a network a stop gives 0, whereas an unknown id on a running one gives 1.
    EXPECT_EQ(GPI_NetStopRequest(1201, 0), 0);
    EXPECT_EQ(GPI_NetUnInit(), 1) << "twice is harmless";

    // A new network starts clean: no callback until one is set.
    ASSERT_EQ(GPI_NetInit(), 1);
    // A second call on a running network also succeeds.
    EXPECT_EQ(GPI_NetInit(), 1);
    // Started while no callback was set. A request keeps the callback of its start, so setting one
    // on the next line no longer helps it.
    ASSERT_EQ(GPI_NetHttpRequestGET(server_->url("/after").c_str(), 10, 1208, nullptr), 1);
    GPI_NetSetResultCallback(recordCall);
    ASSERT_EQ(GPI_NetHttpRequestGET(server_->url("/after").c_str(), 10, 1209, nullptr), 1);
    settle();
    // The settle above has let 1208 run to its end, so silence here means no callback, not one
    // that is late.
    EXPECT_TRUE(callsOf(1208).empty());
    EXPECT_EQ(callsOf(1209).back().data, "after");
}

// libcurl and its own libraries (TLS, compression, name resolution) are
// loaded by the first request, not by setting the network up: a host that
// never fetches anything, as the command-line tools, does not pay for loading
// them at its start. Checked in a fresh process of this program, where
// nothing else has loaded the library, and the request still gets its answer.
TEST(GpiHttpStart, TheFirstRequestLoadsTheHttpLibraryNotTheNetworkSetUp) {
    // In this style the child starts the program anew and runs only this test. A simple fork would
    // inherit a library that an earlier test had already loaded.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto loaded = [] {
        // RTLD_NOLOAD gives a handle only for a library that is already in the process and never
        // loads one, so asking does not disturb what is measured.
        void *library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
        if (library != nullptr) {
            // Such a handle still counts as a reference and has to be given back.
            dlclose(library);  // only the reference NOLOAD took
        }
        return library != nullptr;
    };
    // Does its own set-up instead of using the fixture, since the library must be checked right
    // after GPI_NetInit. The exit code names the failed step: 2 for a failed set-up or a library
    // loaded too early, 3 for a refused request, 4 for no answer in time, 5 for a library still
    // missing or a wrong body. _Exit ends the child at once, without destructors or exit handlers.
    EXPECT_EXIT(
        {
            RunLoop::main().reset(RunLoop::ClockMode::Real);
            RunLoop::main().bindToCurrentThread();
            navi::gpi::resetForTests();
            HttpTestServer server;
            HttpTestResponse response;
            response.pieces = {"answer"};
            server.route("GET", "/first", response);
            if (GPI_NetInit() != 1 || loaded()) std::_Exit(2);
            GPI_NetSetResultCallback(recordCall);
            if (GPI_NetHttpRequestGET(server.url("/first").c_str(), 10, 901, nullptr) != 1) std::_Exit(3);
            if (!RunLoop::main().runUntil([] { return hasFinal(901); }, kWaitMs)) std::_Exit(4);
            if (!loaded() || callsOf(901).back().data != "answer") std::_Exit(5);
            GPI_NetUnInit();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(GpiHttpTest, RequestsNeedANetworkAndAUrl) {
    // Refused at the call itself, with the network running, so there will be no callback to wait
    // for.
    EXPECT_EQ(GPI_NetHttpRequestGET(nullptr, 10, 1, nullptr), 0);
    EXPECT_EQ(GPI_NetHttpRequestPOST(nullptr, "x", 1, 10, 1, nullptr), 0);
    // A refused request leaves no entry in the table.
    EXPECT_EQ(navi::gpi::netRequestCount(), 0u);
    // From here on the address is valid and only the network is missing, so the refusals below
    // have that one cause.
    GPI_NetUnInit();
    const std::string url = server_->url("/x");
    EXPECT_EQ(GPI_NetHttpRequestGET(url.c_str(), 10, 1, nullptr), 0);
    EXPECT_EQ(GPI_NetHttpRequestPOST(url.c_str(), "x", 1, 10, 1, nullptr), 0);
    EXPECT_EQ(GPI_NetStopRequest(1, 0), 0);
    // None of the refused calls reached the server.
    EXPECT_EQ(server_->requestCount(), 0u);
}

}  // namespace
