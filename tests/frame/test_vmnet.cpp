// The network core: replies assembled from pieces and handed once to the
// service their task id belongs to, the endings of a request, the limits of
// the reply table (no free slot, no memory), the online map-data loader's
// pass-through, results upward, the release of results, the parameters and
// the start block. The services' handlers are the recording fakes; the
// project configuration's is real.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Engine/GPI_CODE/gpi_host.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/net/vmnet.h"
#include "Engine/frame/net/vmnet_core.h"
#include "Engine/frame/net/vmnet_tools.h"
#include "platform/host/host_env.h"
#include "platform/runloop/runloop.h"
#include "tests/fakes/fake_recorder.h"

namespace navi::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One reply as a handler saw it during its call.
struct Reply {
    std::string handler;
    // Starts as true and is cleared when an address is seen, so an empty reply with a buffer can
    // be told from one without.
    bool null = true;
    std::string data;
    int32_t length = 0;
    int32_t status = -1;
    uint32_t task = 0;
    bool terminated = false;  // a zero byte follows the data
    std::string headers;
};

// Global because the hooks and the upward callback have no test object to write to. SetUp empties
// both lists.
std::vector<Reply> g_replies;
std::vector<std::pair<int32_t, int32_t>> g_upward;  // (status, task)

const char *const kHandlers[] = {"VMNET_TMC_DataRecvCallbackFunc", "InetBus_DataRecvCallbackFunc",
                                 "T_DataRecvCallbackFunc",        "MTR_ResultDataParse",
                                 "UGC_DataRecvCallbackFunc",      "NM_DataRecvCallbackFunc",
                                 "RT_DataRecvCallbackFunc",       "Mesh_DataRecvCallbackFunc",
                                 "AOS_DataRecvCallbackFunc",      "WEATHER_DataRecvCallbackFunc"};

// Reads the reply a handler fake was called with, while the call lasts.
void captureHandlers()
{
    // The handlers share one argument order: data address, length, status, task id, and for some
    // of them the headers. One hook body can therefore serve the whole list.
    for (const char *name : kHandlers) {
        fake::setHook(name, [name](const fake::Call &call) {
            Reply reply;
            reply.handler = name;
            reply.length = std::stoi(call.args.at(1));
            reply.status = std::stoi(call.args.at(2));
            reply.task = static_cast<uint32_t>(std::stoul(call.args.at(3)));
            // Handlers that take no headers record four arguments; for them the field stays empty.
            if (call.args.size() > 4) {
                reply.headers = call.args.at(4);
            }
            if (call.args.at(0) != "null") {
                // The recorder keeps the address as hexadecimal text, which is turned back into a
                // pointer here. The bytes are copied at once because the buffer is good only while
                // the handler runs.
                const auto *data =
                    reinterpret_cast<const char *>(static_cast<uintptr_t>(std::stoull(call.args.at(0), nullptr, 16)));
                reply.null = false;
                reply.data.assign(data, static_cast<size_t>(reply.length));
                // Reads one byte past the reported length. This relies on a terminator after the
                // data: the core adds one to its buffers, and the pieces that are passed straight
                // through come from std::string, which has one as well.
                reply.terminated = data[reply.length] == '\0';
            }
            g_replies.push_back(reply);
            return 0;
        });
    }
}

// Stands for the application's result callback. The results seen in these tests carry no record,
// so a non-null pointer would be an error.
void recordUpward(tagVMNETDATA *data, enum_vmnet_status status, enum_vmnet_task task)
{
    EXPECT_EQ(data, nullptr);
    g_upward.emplace_back(status, task);
}

void deliver(const char *data, int32_t length, int32_t status, uint32_t task, const char *headers = nullptr)
{
    VMNET_DataRecvCallbackFunc(data, length, status, task, headers);
}
// Plays the transport delivering part of a body while the request is still running.
void piece(uint32_t task, const std::string &text)
{
    deliver(text.c_str(), static_cast<int32_t>(text.size()), GPI_NET_PIECE, task);
}
// Plays the successful end of a request, where the transport hands over the whole body and not
// just the last part.
void finish(uint32_t task, const std::string &body, const char *headers = nullptr)
{
    deliver(body.c_str(), static_cast<int32_t>(body.size()), GPI_NET_FINISHED, task, headers);
}
// Plays an end without a body, such as a failure, a time-out or a stop.
void end(uint32_t task, int32_t status) { deliver(nullptr, 0, status, task); }

// A body whose bytes show where they came from.
std::string patterned(size_t size, char seed)
{
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        // The letter repeats after 23 bytes and shifts by one for each block of 4099, so a lost or
        // swapped piece changes the text. Byte 0 of seed 'A' is 'A'; byte 50000 is 'A' + 21 + 5 =
        // '['. The largest offset is 22 + 6 = 28, so even from 'a' the result stays printable and
        // is not a zero byte.
        text[i] = static_cast<char>(seed + static_cast<char>(i % 23) + static_cast<char>(i / 4099 % 7));
    }
    return text;
}

// The reply table, the memory functions and the callback are global, so the fixture sets them up
// before each test and puts them back afterwards. It also checks after each test that no slot is
// left in use, since such a slot would be missing from the next test's row.
class VmnetCoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        g_replies.clear();
        g_upward.clear();
        captureHandlers();
        VMNET_SetResultNotifyCallBack(recordUpward);
    }
    void TearDown() override
    {
        // The core stops first, while the memory functions the test chose are still in place. Only
        // then do the default ones come back.
        VMNET_Uninit();
        vmnet::setReplyMemory(nullptr);
        VMNET_SetResultNotifyCallBack(nullptr);
        for (const auto &row : g_stDataArr) {
            for (const tagVMNETSLOT &slot : row) {
                EXPECT_EQ(slot.nTaskId, 0) << "a slot stayed occupied";
            }
        }
        fake::reset();
    }
    // A slot is taken when its task id is not 0. The argument is the row: tasks from 20020 are
    // found in row 1, from 30032 in row 2 and from 100001 in row 9.
    static int busySlots(int service)
    {
        int busy = 0;
        for (const tagVMNETSLOT &slot : g_stDataArr[service]) {
            busy += slot.nTaskId != 0;
        }
        return busy;
    }
};

struct ServiceCase {
    uint32_t task;
    const char *handler;
    // True where the handler is also given the response headers.
    bool headers;
};
// The last three rows sit at the upper end of their ranges: 10009, 30059 and 100098 are still
// delivered, while 10010, 30060 and 100099 are ignored in the test of foreign ids further down.
const std::vector<ServiceCase> kServiceCases = {
    {10002, "VMNET_TMC_DataRecvCallbackFunc", false}, {20020, "InetBus_DataRecvCallbackFunc", false},
    {30032, "T_DataRecvCallbackFunc", false},         {40002, "MTR_ResultDataParse", true},
    {50002, "UGC_DataRecvCallbackFunc", false},       {60001, "NM_DataRecvCallbackFunc", false},
    {70002, "RT_DataRecvCallbackFunc", true},         {90002, "AOS_DataRecvCallbackFunc", false},
    {100001, "WEATHER_DataRecvCallbackFunc", false},  {10009, "VMNET_TMC_DataRecvCallbackFunc", false},
    {30059, "T_DataRecvCallbackFunc", false},         {100098, "WEATHER_DataRecvCallbackFunc", false},
};

// Runs the same exchange for each service: three pieces collect in a slot without a sound, and the
// final callback releases them as one reply to the handler that the task id selects.
TEST_F(VmnetCoreTest, ReplyInPiecesReachesItsServiceOnceJoined)
{
    for (const ServiceCase &c : kServiceCases) {
        SCOPED_TRACE(c.task);
        g_replies.clear();
        piece(c.task, "first,");
        piece(c.task, "second,");
        piece(c.task, "third");
        EXPECT_THAT(g_replies, IsEmpty()) << "no handler runs for a piece";
        // The final callback carries the whole body again: it is not appended.
        finish(c.task, "first,second,third", "Server:loopback\r\n");
        ASSERT_EQ(g_replies.size(), 1u);
        const Reply &r = g_replies[0];
        EXPECT_EQ(r.handler, c.handler);
        EXPECT_EQ(r.data, "first,second,third");
        // 6 + 7 + 5 bytes. If the final body were appended to the pieces, the length would be 36.
        EXPECT_EQ(r.length, 18);
        EXPECT_TRUE(r.terminated);
        EXPECT_EQ(r.status, GPI_NET_FINISHED);
        EXPECT_EQ(r.task, c.task);
        if (c.headers) {
            EXPECT_EQ(r.headers, "Server:loopback\r\n");
        }
    }
    EXPECT_THAT(g_upward, IsEmpty()) << "the services report, not the core";
}

TEST_F(VmnetCoreTest, LargeReplyGrowsItsBufferAndStaysIntact)
{
    // 300,000 bytes in pieces of 50,000: past the first buffer (131,072) and
    // past its first growth.
    const std::string body = patterned(300000, 'A');
    // Six pieces. The third brings the total to 150,000 and outgrows the first buffer; what was
    // stored before must survive each move to a larger one.
    for (size_t at = 0; at < body.size(); at += 50000) {
        piece(VMNET_TASK_WEATHER, body.substr(at, 50000));
    }
    finish(VMNET_TASK_WEATHER, body);
    ASSERT_EQ(g_replies.size(), 1u);
    EXPECT_EQ(g_replies[0].length, 300000);
    // A plain comparison, because EXPECT_EQ would print both 300,000-byte strings on a mismatch.
    EXPECT_TRUE(g_replies[0].data == body);
    EXPECT_TRUE(g_replies[0].terminated);
}

TEST_F(VmnetCoreTest, WholeBodyWithoutPiecesIsCopiedWithATerminator)
{
    const char body[] = "0123456789ABC";  // the platform's copy: 10 bytes asked for, more in memory
    // The byte after the ten is 'A', not 0. The terminator seen by the handler can therefore not
    // come from the source; it has to be added in a copy.
    deliver(body, 10, GPI_NET_FINISHED, VMNET_TASK_POI_SEARCH);
    ASSERT_EQ(g_replies.size(), 1u);
    EXPECT_EQ(g_replies[0].data, "0123456789");
    EXPECT_EQ(g_replies[0].length, 10);
    EXPECT_TRUE(g_replies[0].terminated) << "an 11-byte buffer ending in 0";
    // An empty body still gives a (1-byte) buffer.
    g_replies.clear();
    // A successful end without a body still gives the handler a pointer it may read, which sets it
    // apart from the null of a failure.
    deliver(nullptr, 0, GPI_NET_FINISHED, VMNET_TASK_POI_SEARCH);
    ASSERT_EQ(g_replies.size(), 1u);
    EXPECT_FALSE(g_replies[0].null);
    EXPECT_EQ(g_replies[0].length, 0);
}

// The slot holds 3 bytes when a body of 6 arrives. The stored pieces are then incomplete, and the
// body of the final callback is the one delivered.
TEST_F(VmnetCoreTest, PiecesThatDoNotAddUpGiveWayToTheWholeBody)
{
    piece(VMNET_TASK_UGC_DATA, "abc");
    // "def" never arrived as a piece.
    finish(VMNET_TASK_UGC_DATA, "abcdef");
    ASSERT_EQ(g_replies.size(), 1u);
    EXPECT_EQ(g_replies[0].data, "abcdef");
}

// After any of these endings the part already received is worthless, so the handler gets null and
// length 0 with the original status. The slot must be freed as well, or repeated failures would
// fill the row.
TEST_F(VmnetCoreTest, OtherEndingsReachTheHandlerWithoutDataAndFreeTheSlot)
{
    for (const int32_t status : {GPI_NET_FAILED, GPI_NET_TIMEOUT, GPI_NET_STOPPED}) {
        SCOPED_TRACE(status);
        g_replies.clear();
        piece(VMNET_TASK_WEATHER_DETAILS, "partial");
        EXPECT_EQ(busySlots(9), 1);
        end(VMNET_TASK_WEATHER_DETAILS, status);
        ASSERT_EQ(g_replies.size(), 1u);
        EXPECT_TRUE(g_replies[0].null);
        EXPECT_EQ(g_replies[0].length, 0);
        EXPECT_EQ(g_replies[0].status, status);
        EXPECT_EQ(busySlots(9), 0);
    }
}

// Two requests of one service share a row, and their pieces alternate. They end in the opposite
// order to their start, so a reply chosen by position instead of task id would come out wrong.
TEST_F(VmnetCoreTest, InterleavedTasksOfOneServiceKeepTheirOwnReplies)
{
    piece(30032, "one-");
    piece(30033, "two-");
    piece(30032, "a");
    piece(30033, "b");
    EXPECT_EQ(busySlots(2), 2);
    finish(30033, "two-b");
    finish(30032, "one-a");
    ASSERT_EQ(g_replies.size(), 2u);
    EXPECT_EQ(g_replies[0].task, 30033u);
    EXPECT_EQ(g_replies[0].data, "two-b");
    EXPECT_EQ(g_replies[1].task, 30032u);
    EXPECT_EQ(g_replies[1].data, "one-a");
}

// Twenty requests of one service fill its row; the 21st is not lost: its
// pieces are dropped and its end reaches the service as a failure.
TEST_F(VmnetCoreTest, TaskWithoutAFreeSlotIsReportedFailed)
{
    // 100001 to 100020 are exactly twenty tasks, each holding one slot of row 9.
    for (uint32_t task = 100001; task <= 100020; ++task) {
        piece(task, "reply " + std::to_string(task));
    }
    EXPECT_EQ(busySlots(9), VMNET_SLOTS_PER_SERVICE);
    piece(100021, "lost");
    // The transport reports success, but the reply was not kept; the service must hear
    // GPI_NET_FAILED, with null data, and not a success without a body.
    finish(100021, "lost");
    // A task that had no piece before. Its end needs no slot, and since it is no success, its own
    // status is passed on unchanged.
    end(100022, GPI_NET_TIMEOUT);
    ASSERT_EQ(g_replies.size(), 2u);
    EXPECT_EQ(g_replies[0].task, 100021u);
    EXPECT_TRUE(g_replies[0].null);
    EXPECT_EQ(g_replies[0].status, GPI_NET_FAILED);
    EXPECT_EQ(g_replies[1].task, 100022u);
    EXPECT_EQ(g_replies[1].status, GPI_NET_TIMEOUT);
    // Other services are not affected, and the twenty finish normally.
    finish(20020, "bus");
    for (uint32_t task = 100001; task <= 100020; ++task) {
        finish(task, "reply " + std::to_string(task));
    }
    // Two failures, the bus reply and the twenty: 2 + 1 + 20 = 23. The bus reply is at index 2 and
    // the last of the twenty at index 22.
    ASSERT_EQ(g_replies.size(), 23u);
    EXPECT_EQ(g_replies[2].data, "bus");
    EXPECT_EQ(g_replies[22].data, "reply 100020");
    EXPECT_EQ(busySlots(9), 0);

    // The project configuration, a real service, reports the failure upward.
    for (uint32_t task = 110001; task <= 110020; ++task) {
        piece(task, "x");
    }
    finish(110021, "lost");
    EXPECT_THAT(g_upward, Contains(std::make_pair(VMNET_STATUS_FAILED, 110021)));
    // Ends the twenty requests so that their slots are free again.
    for (uint32_t task = 110001; task <= 110020; ++task) {
        end(task, GPI_NET_STOPPED);
    }
}

// Out of memory: the reply is dropped, its service learns at the end that the
// request failed, and the slot is released.
TEST_F(VmnetCoreTest, ReplyThatCannotBeStoredFailsItsRequest)
{
    // The first function allocates the zeroed buffer, the second one enlarges it. The objects are
    // static because the core is handed their address, and TearDown stops the core before it puts
    // the default functions back.
    static const vmnet::ReplyMemory noFirstBuffer{[](std::size_t, std::size_t) -> void * { return nullptr; },
                                                  [](void *p, std::size_t n) { return std::realloc(p, n); }};
    // Here the first buffer succeeds and enlarging it fails, which leaves a slot that already
    // holds data when the memory runs out.
    static const vmnet::ReplyMemory noGrowth{[](std::size_t c, std::size_t s) { return std::calloc(c, s); },
                                             [](void *, std::size_t) -> void * { return nullptr; }};
    struct Case {
        const char *name;
        const vmnet::ReplyMemory *memory;
        std::vector<size_t> pieces;
        int32_t ending;
        int32_t expected;
    };
    // 100,000 bytes fit the first buffer of 131,072, and the second piece would make 200,000, so
    // growth fails there. The first growth row sends a third piece to show that pieces after the
    // failure are dropped too. The last row has no pieces, so it is the copy of the final body
    // that fails.
    const std::vector<Case> cases = {
        {"no first buffer", &noFirstBuffer, {1000, 1000}, GPI_NET_FINISHED, GPI_NET_FAILED},
        {"growth fails", &noGrowth, {100000, 100000, 100000}, GPI_NET_FINISHED, GPI_NET_FAILED},
        {"growth fails, then time-out", &noGrowth, {100000, 100000}, GPI_NET_TIMEOUT, GPI_NET_TIMEOUT},
        {"no copy of a whole body", &noFirstBuffer, {}, GPI_NET_FINISHED, GPI_NET_FAILED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        g_replies.clear();
        vmnet::setReplyMemory(c.memory);
        std::string body;
        for (size_t size : c.pieces) {
            const std::string p = patterned(size, 'a');
            body += p;
            piece(VMNET_TASK_AOS_EVENTS, p);
        }
        // The row without pieces still needs a body to be copied.
        if (body.empty()) {
            body = "0123456789";
        }
        if (c.ending == GPI_NET_FINISHED) {
            finish(VMNET_TASK_AOS_EVENTS, body);
        } else {
            end(VMNET_TASK_AOS_EVENTS, c.ending);
        }
        ASSERT_EQ(g_replies.size(), 1u);
        EXPECT_TRUE(g_replies[0].null);
        EXPECT_EQ(g_replies[0].length, 0);
        // A finished request turns into a failed one because its data is gone; a time-out is
        // already a failure and keeps its status.
        EXPECT_EQ(g_replies[0].status, c.expected);
        EXPECT_EQ(busySlots(8), 0);
        // Ends the shortage within the pass, so the reply after the loop is stored with the
        // default functions.
        vmnet::setReplyMemory(nullptr);
    }
    // With memory back, the next reply is whole again.
    g_replies.clear();
    piece(VMNET_TASK_AOS_EVENTS, "ok");
    finish(VMNET_TASK_AOS_EVENTS, "ok");
    ASSERT_EQ(g_replies.size(), 1u);
    EXPECT_EQ(g_replies[0].data, "ok");
}

// These tasks skip the joining: each callback goes to the loader at once with its own status, and
// no slot is taken. The loader thus sees the bytes twice, first as pieces and then in the final
// whole body, which is why four callbacks give four replies.
TEST_F(VmnetCoreTest, OnlineMapDataGetsEveryCallbackAsItComes)
{
    piece(VMNET_TASK_MESH_UPDATED, "Begin:");
    ASSERT_EQ(g_replies.size(), 1u);
    EXPECT_EQ(g_replies[0].handler, "Mesh_DataRecvCallbackFunc");
    EXPECT_EQ(g_replies[0].data, "Begin:");
    EXPECT_EQ(g_replies[0].status, GPI_NET_PIECE);
    piece(VMNET_TASK_MESH_UPDATED, "EndNetMap");
    finish(VMNET_TASK_MESH_UPDATED, "Begin:EndNetMap");
    end(VMNET_TASK_MESH_DATA, GPI_NET_TIMEOUT);
    ASSERT_EQ(g_replies.size(), 4u);
    EXPECT_EQ(g_replies[1].data, "EndNetMap");
    EXPECT_EQ(g_replies[2].data, "Begin:EndNetMap");
    EXPECT_EQ(g_replies[2].status, GPI_NET_FINISHED);
    EXPECT_EQ(g_replies[3].task, static_cast<uint32_t>(VMNET_TASK_MESH_DATA));
    EXPECT_EQ(g_replies[3].status, GPI_NET_TIMEOUT);
    EXPECT_EQ(busySlots(7), 0);
}

// The ids lie just outside the ranges, between them or far beyond the last one; 20019 and 20021,
// for example, enclose the valid 20020. Id 0 deserves care because it also marks a free slot, so a
// lookup for it must not match one. Pieces and ends alike are dropped without a call.
TEST_F(VmnetCoreTest, TasksOutsideEveryServiceAreIgnored)
{
    for (const uint32_t task : {0u, 1u, 10000u, 10010u, 20019u, 20021u, 30030u, 30060u, 40099u, 50000u, 60099u,
                                70099u, 80000u, 80099u, 90099u, 100099u, 110000u, 110099u, 2000000u, 0xFFFFFFFFu}) {
        piece(task, "x");
        finish(task, "x");
        end(task, GPI_NET_FAILED);
    }
    EXPECT_THAT(fake::calls(), IsEmpty());
    EXPECT_THAT(g_upward, IsEmpty());
}

// Without a callback a result is dropped quietly. Only the time-out sent before the callback was
// removed is recorded.
TEST_F(VmnetCoreTest, ResultsGoUpwardOnlyWhenACallbackIsSet)
{
    VMNET_NetRetNotifyCallback(VMNET_STATUS_TIMEOUT, VMNET_TASK_WEATHER);
    VMNET_SetResultNotifyCallBack(nullptr);
    VMNET_NetRetNotifyCallback(VMNET_STATUS_FAILED, VMNET_TASK_BUS);
    EXPECT_THAT(g_upward, ElementsAre(std::make_pair(VMNET_STATUS_TIMEOUT, VMNET_TASK_WEATHER)));
}

TEST_F(VmnetCoreTest, FreeDataReleasesResultsByTaskRange)
{
    // Built with the core's own allocator, because for some task ranges it is the core that
    // releases the record or its content.
    auto record = [](bool content) {
        auto *r = static_cast<tagVMNETDATA *>(vmnet_calloc(1, sizeof(tagVMNETDATA)));
        r->pContent = content ? vmnet_calloc(1, 16) : nullptr;
        return r;
    };
    // What the core leaves to the service (whose fake frees nothing).
    enum class Left { Nothing, Content, RecordAndContent };
    struct Case {
        enum_vmnet_task task;
        bool content;
        const char *call;  // the service function called, or "" for none
        bool cleared;      // the caller's pointer is cleared
        Left left;
    };
    // Who frees what depends on the task range. In one range the service gets the whole record, in
    // another it frees just the content and the core frees the record, and for 90001 the core
    // frees both. The neighbouring 90002 shows that the split can fall inside one service's range.
    const std::vector<Case> cases = {
        {10002, true, "VMNET_TMC_FreeData", true, Left::RecordAndContent},
        {40002, true, "MTR_FreeNotifyData", false, Left::RecordAndContent},
        {70002, true, "RT_TpegFreeContent", true, Left::Content},
        {70002, false, "", true, Left::Nothing},  // the record goes even without content
        {90001, true, "", true, Left::Nothing},   // the core frees the content itself
        {90002, true, "AOS_FreeGetTraffic", true, Left::Content},
        {20020, true, "", false, Left::RecordAndContent},  // other services' results are left alone
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.task);
        fake::reset();
        tagVMNETDATA *data = record(c.content);
        // Both addresses are saved before the call, since afterwards the caller's pointer may be
        // null and the record itself may be gone.
        tagVMNETDATA *original = data;
        void *content = data->pContent;
        EXPECT_EQ(VMNET_FreeData(&data, c.task), 0);
        if (c.call[0] != '\0') {
            EXPECT_THAT(fake::callNames(), ElementsAre(c.call));
        } else {
            EXPECT_THAT(fake::callNames(), IsEmpty());
        }
        EXPECT_EQ(data == nullptr, c.cleared);
        // The service fakes free nothing, so the test releases what they were left with. Freeing
        // more than the row says would release memory the core has already freed.
        if (c.left != Left::Nothing) {
            vmnet_free(content);
        }
        if (c.left == Left::RecordAndContent) {
            vmnet_free(original);
        }
    }
    // An MTR result that is not set is not handed to the parser.
    fake::reset();
    // Two kinds of nothing: a pointer to a null result and a null pointer. Both must be accepted
    // without a call to a service.
    tagVMNETDATA *none = nullptr;
    VMNET_FreeData(&none, 40002);
    VMNET_FreeData(nullptr, 70002);
    EXPECT_THAT(fake::callNames(), IsEmpty());
}

// The id picks the receiver: 0 sets a value in the traffic client, 1 asks for its state, and 2 to
// 9 go to the MTR parser, whose result comes back. Other ids return 0 and call nothing.
TEST_F(VmnetCoreTest, ParametersGoToTheTrafficClientAndTheMtrParser)
{
    const int32_t value = 5;
    EXPECT_EQ(VMNET_SetParam(0, &value), 0);
    EXPECT_EQ(fake::callCount("VMNET_TMC_SetValue"), 1);
    fake::setResult("VMNET_TMC_GetState", 2);
    // Id 1 needs no value. State 1 is reported as 0 and state 2 as 1, so the return is derived
    // from the state and is not the state itself.
    EXPECT_EQ(VMNET_SetParam(1, nullptr), 1);
    fake::setResult("VMNET_TMC_GetState", 1);
    EXPECT_EQ(VMNET_SetParam(1, nullptr), 0);
    fake::setResult("MTR_SetParam", 7);
    for (int32_t id = 2; id <= 9; ++id) {
        EXPECT_EQ(VMNET_SetParam(id, &value), 7) << id;
    }
    EXPECT_EQ(fake::callCount("MTR_SetParam"), 8);
    fake::reset();
    EXPECT_EQ(VMNET_SetParam(10, &value), 0);
    EXPECT_EQ(VMNET_SetParam(-1, &value), 0);
    EXPECT_THAT(fake::calls(), IsEmpty());
}

// The row has 20 slots, so 20 is the first index past its end and -1 the one before its start.
// Both must leave the table as it is; index 0 holds the task just stored, and releasing it empties
// the row.
TEST_F(VmnetCoreTest, FreeCallbackDataIgnoresIndexesOutsideTheRow)
{
    piece(20020, "abc");
    FreeCallbackData(g_stDataArr[1], 20);
    FreeCallbackData(g_stDataArr[1], -1);
    EXPECT_EQ(busySlots(1), 1);
    FreeCallbackData(g_stDataArr[1], 0);
    EXPECT_EQ(busySlots(1), 0);
}

// ---- Start and stop -------------------------------------------------------------------

class VmnetStartTest : public VmnetCoreTest {
protected:
    // Adds what a real start needs: a run loop tied to this thread and a data folder of the test's
    // own.
    void SetUp() override
    {
        VmnetCoreTest::SetUp();
        platform::RunLoop::main().reset(platform::RunLoop::ClockMode::Real);
        platform::RunLoop::main().bindToCurrentThread();
        // mkdtemp replaces the X characters in place, so the name must be a writable array and not
        // a string literal.
        char pattern[] = "/tmp/navi-vmnet-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        platform::setDataFolder(folder_ + "/host");
        // Clears the hooks, so that those found later must have been installed by VMNET_Init, and
        // a refused start can be seen to install none.
        VMNet_SetCodeTransFunc(nullptr, nullptr, nullptr);
        VMNet_SetMD5Func(nullptr);
    }
    void TearDown() override
    {
        // The core is stopped before the host beneath it is reset and the folder is deleted.
        VmnetCoreTest::TearDown();
        gpi::resetForTests();
        platform::setDataFolder("");
        std::filesystem::remove_all(folder_);
    }
    // Fills the whole field with zeros first, then copies at most units characters. The result is
    // terminated only if the text is shorter than the field, which holds for the texts used here.
    static void setText(GCHAR *field, size_t units, const std::u16string &text)
    {
        std::fill(field, field + units, GCHAR{0});
        std::copy(text.begin(), text.begin() + static_cast<long>(std::min(text.size(), units)), field);
    }
    // Builds a block that is accepted when both paths are given; a test spoils one field at a
    // time.
    tagVMNET_InitParam block(const std::u16string &net, const std::u16string &map, const std::u16string &data = u"D1",
                             const std::u16string &engine = u"E1")
    {
        tagVMNET_InitParam param{};
        setText(param.szNetPath, GMAX_PATH, net);
        setText(param.szMapPath, GMAX_PATH, map);
        setText(param.szDataVersion, 64, data);
        setText(param.szEngineVersion, 64, engine);
        setText(param.szAppPath, GMAX_PATH, u"/app/");
        return param;
    }
    static std::u16string text(const GCHAR *field) { return std::u16string(reinterpret_cast<const char16_t *>(field)); }
    std::string folder_;
};

TEST_F(VmnetStartTest, KeepsACheckedCopyOfTheStartBlockAndInstallsTheHooks)
{
    tagVMNET_InitParam param = block(u"/data/net", u"C:\\map\\");
    // No cache file: the configuration does not start.
    EXPECT_EQ(VMNET_Init(&param), 0);
    const tagVMNET_InitParam *kept = VMNET_GetInitParam();
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept, &param);
    // The missing separator was added to this path, while the map path already ends in a backslash
    // and stays as it was.
    EXPECT_EQ(text(kept->szNetPath), u"/data/net/");
    EXPECT_EQ(text(kept->szMapPath), u"C:\\map\\");
    EXPECT_EQ(text(kept->szDataVersion), u"D1");
    EXPECT_EQ(VMNet_GetMD5Func(), &pMD5fun);
    EXPECT_EQ(VMNet_GetCodeTransToUtf8(), &GbkToUtf8);
    EXPECT_EQ(VMNet_GetCodeTransToGbk(), &Utf8ToGbk);
    EXPECT_EQ(VMNet_GetCodeTransUtf8ToWcs(), &Utf8ToWcs);
    // Started: a second start keeps the first copy and says so.
    tagVMNET_InitParam other = block(u"/other/", u"/other/");
    EXPECT_EQ(VMNET_Init(&other), 1);
    EXPECT_EQ(text(VMNET_GetInitParam()->szNetPath), u"/data/net/");
    // The stop lets the traffic and MTR clients go and forgets the block.
    fake::reset();
    EXPECT_EQ(VMNET_Uninit(), 0);
    // Exactly these two calls in this order; the other services' fakes are not touched by the
    // stop.
    EXPECT_THAT(fake::callNames(), ElementsAre("VMNET_TMC_Uninit", "VMNET_MTR_Uninit"));
    EXPECT_EQ(VMNET_GetInitParam(), nullptr);
}

TEST_F(VmnetStartTest, RefusesABlockWithoutPathsOrVersions)
{
    struct Case {
        const char *name;
        std::u16string net, map, data, engine;
    };
    // The field has GMAX_PATH units. With GMAX_PATH - 1 characters only the terminator fits, so
    // adding the separator would push it out; the block is refused instead of the path being cut.
    const std::u16string full(GMAX_PATH - 1, u'p');  // no room left for the separator
    const std::vector<Case> cases = {
        {"no network path", u"", u"/map/", u"D", u"E"},
        {"no map path", u"/net/", u"", u"D", u"E"},
        {"no data version", u"/net/", u"/map/", u"", u"E"},
        {"no engine version", u"/net/", u"/map/", u"D", u""},
        {"path without room for its separator", full, u"/map/", u"D", u"E"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tagVMNET_InitParam param = block(c.net, c.map, c.data, c.engine);
        EXPECT_EQ(VMNET_Init(&param), 0);
        EXPECT_EQ(VMNET_GetInitParam(), nullptr);
        EXPECT_EQ(VMNet_GetMD5Func(), nullptr) << "the hooks come with the block";
        // A stop after a refused start must be harmless, and it lets the next case begin from the
        // same state.
        VMNET_Uninit();
    }
    EXPECT_EQ(VMNET_Init(nullptr), 0);
    EXPECT_EQ(VMNET_GetInitParam(), nullptr);
}

// Runs one request through the real transport instead of calling the core's callback directly, to
// show that VMNET_Init connects the two.
TEST_F(VmnetStartTest, RepliesOfTheTransportReachTheCore)
{
    tagVMNET_InitParam param = block(u"/net/", u"/map/");
    VMNET_Init(&param);
    // The platform's stop of a running request comes back as status 2.
    ASSERT_EQ(GPI_NetHttpRequestGET("http://127.0.0.1:9/none", 40, VMNET_TASK_WEATHER, nullptr), 1);
    EXPECT_EQ(VMNET_TaskAbort(VMNET_TASK_WEATHER), 1);
    // The reply is there as soon as the abort returns; the test does not have to turn the run loop
    // for it.
    ASSERT_EQ(g_replies.size(), 1u);
    EXPECT_EQ(g_replies[0].handler, "WEATHER_DataRecvCallbackFunc");
    EXPECT_EQ(g_replies[0].status, GPI_NET_STOPPED);
    // TearDown stops the core once more, so a second stop has to be harmless.
    VMNET_Uninit();
    EXPECT_EQ(VMNET_TaskAbort(VMNET_TASK_WEATHER), 0) << "no transport after the stop";
}

}  // namespace
}  // namespace navi::test
