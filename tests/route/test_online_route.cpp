// The online route planner against the loopback server: the URL and the XML
// body the server receives (checked against a golden file written by hand),
// escaping of text values, UTF-8 texts cut at character boundaries, the
// configuration (address, time-out), the transport rule, the replies the
// server answers with (written by tools/netreply, hostile ones included) and
// the status each gives, the reply store, stopping and shutting down.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Engine/frame/net/vmnet.h"
#include "Engine/frame/net/vmnet_config.h"
#include "Engine/frame/net/vmnet_core.h"
#include "Engine/frame/net/vmnet_nm.h"
#include "Engine/frame/api/gmsg.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/business/gslots.h"
#include "Engine/route/grou.h"
#include "Engine/route/rou_guide.h"
#include "Engine/route/rou_net.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/support/net_test_host.h"
#include "tools/navi-route/routebind.h"
#include "tools/netconfig/netconfigwriter.h"
#include "tools/netreply/netreply.h"

// Guidance's route list as the route worker hands routes to it: the routes,
// in order (the test releases them).
namespace {
// Filled by the GUD_AddGuideRoute below in the order of the calls. The end-to-end test clears it
// before each task and reads it after the worker's callback has run. It holds plain pointers, so
// clearing the list frees nothing.
std::vector<tagGUIDEROUTE *> g_listed;
}
// Takes guidance's place for the route worker: it records the call by name and keeps the pointer.
// The push comes before the size is read, so the returned handle is the route's zero-based index:
// 0 for the first route, 2 for the third.
extern "C" int32_t GUD_AddGuideRoute(void *route)
{
    navi::fake::record("GUD_AddGuideRoute");
    g_listed.push_back(static_cast<tagGUIDEROUTE *>(route));
    return static_cast<int32_t>(g_listed.size()) - 1;
}

namespace navi::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using netreply::Blob;
using netreply::Bytes;
using netreply::Reply;
using netreply::Stream;

// Appended to the configured base address. With a base that has a path of its own, the server sees
// that path followed by this one, which is why routeRequests() compares only the end of a path.
constexpr char kRoutePath[] = "/VMNavi/Route";
// The task number comes back as the second half of a NetResult, so NetResult(0, kMulti) reads as
// status 0 for the multi-route task.
constexpr int32_t kMulti = VMNET_NM_TASK_MULTI;
constexpr int32_t kSingle = VMNET_NM_TASK_SINGLE;

// Takes the array by reference so that N is the field's own size. The text must be shorter than N,
// because the terminator needs a unit too. On a text that is too long the field stays as it was,
// and the assertion leaves only this function: the caller goes on with the test marked as failed.
template <std::size_t N>
void setText(GCHAR (&field)[N], const std::u16string &text)
{
    ASSERT_LT(text.size(), N);
    std::copy(text.begin(), text.end(), field);
    field[text.size()] = 0;
}

// The request of the golden file: start, one way point, destination; rows 2
// to 5 empty.
tagNMROUREQUEST goldenRequest()
{
    // Value initialisation zeroes the whole request, so rows 2 to 5 and the fields not set below
    // go out as zeros. The golden file and JourneyRowsAndOptionsFillTheRequestOfTheGoldenBody hold
    // the same values and must change together with this function.
    tagNMROUREQUEST r{};
    setText(r.szEngineVersion, u"NV2.6.0001");
    setText(r.szDataVersion, u"DV27.0.030000");
    r.lLanguage = VMNET_NM_LANG_ENGLISH;
    r.lVariantMask = 11;
    r.u8UseTraffic = 1;
    r.lTrafficRuleMask = 5;

    tagNMROUPOINT &s = r.astPoints[0];
    s.lDataType = 2;
    s.lCategoryID = 1001;
    // Being non-zero, this value would make the body differ from the golden file if the field ever
    // reached it. The same holds for lCategory below.
    s.aucIndicator[0] = 9;  // not sent
    s.u8LayerID = 3;
    s.u8Rev = 1;
    s.u16AdareaID = 4401;
    s.lMeshID = 595670;
    s.lObjectID = 123456;
    s.lRegionID = 440106;
    s.lCategory = 77777;  // not sent
    s.lPlanStyle = 0;
    s.lLongitude = 113324520;
    s.lLatitude = 23106910;
    s.lNaviLongitude = 113324600;
    s.lNaviLatitude = 23107000;
    setText(s.szName, u"Start <gate>");
    setText(s.szAddress, u"1 Main St & Co");
    setText(s.szTel, u"020-1234");
    setText(s.szTown, u"Tianhe");

    tagNMROUPOINT &v = r.astPoints[1];
    v.lCategoryID = 2002;
    v.u8LayerID = 1;
    v.u16AdareaID = 4401;
    v.lMeshID = 595671;
    v.lObjectID = 77;
    v.lRegionID = 440104;
    v.lPlanStyle = 1;
    v.lLongitude = 113300000;
    v.lLatitude = 23120000;
    v.lLevel = 2;
    // Written out unescaped, this name would close its own element and add an objectid element.
    // The golden comparison therefore also covers escaping.
    setText(v.szName, u"</name><objectid>9</objectid>");
    setText(v.szAddress, u"\"quoted\" 'single'");
    setText(v.szTown, u"Yuexiu");

    // The destination has the fixed index 6, the last of seven points, however many way points are
    // set.
    tagNMROUPOINT &d = r.astPoints[6];
    d.lDataType = 1;
    // The destination carries limits and negative numbers: 255 and 65535 are the largest values of
    // 8 and 16 unsigned bits, 2147483647 is the largest signed 32-bit value, and -1 and -5 must
    // keep their sign in the body.
    d.lCategoryID = -1;
    d.u8LayerID = 255;
    d.u8Rev = 200;
    d.u16AdareaID = 65535;
    d.lMeshID = -5;
    d.lObjectID = 2147483647;
    d.lRegionID = 440303;
    d.lPlanStyle = 3;
    d.lLongitude = 114057860;
    d.lLatitude = 22543100;
    d.lLevel = -1;
    d.lNaviLongitude = 114057900;
    d.lNaviLatitude = 22543000;
    d.lNaviLevel = 1;
    // Three characters of three UTF-8 bytes each, so the name takes nine bytes in the body.
    setText(d.szName, u"\u6df1\u5733\u7ad9");
    setText(d.szTel, u"0755");
    setText(d.szTown, u"Luohu");
    return r;
}

// The golden body: the file's lines, each ended by CR LF.
std::string goldenBody()
{
    // Read in binary so that the line ends arrive as they are on disk. The loop drops each CR and
    // writes CR LF for each LF, so "a\nb\r\n" and "a\r\nb\n" both become "a\r\nb\r\n". If the file
    // cannot be opened the body is empty, and the expectation below reports it.
    std::ifstream in(std::string(NAVI_SOURCE_DIR) + "/tests/route/data/online_route_request.xml", std::ios::binary);
    EXPECT_TRUE(in.good());
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::string body;
    for (char c : text) {
        if (c == '\r') {
            continue;  // whatever line ends the checkout gave the file
        }
        if (c == '\n') {
            body += "\r\n";
        } else {
            body += c;
        }
    }
    return body;
}

// Built from the byte range, not from a C string, so zero bytes inside a reply survive on the way
// to the HTTP body.
std::string text(const Bytes &bytes) { return std::string(bytes.begin(), bytes.end()); }

// A blob of recognisable opaque bytes.
Bytes blob(std::size_t size, uint8_t seed)
{
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) {
        // i * 7 alone would repeat after 256 bytes; i / 251 shifts the pattern, so data taken from
        // a wrong offset shows. With seed 10, byte 0 is 10 and byte 256 is 10 + 1792 + 1 = 1803,
        // which is 11 modulo 256. blob(3, 1) gives 1, 8, 15.
        b[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
    }
    return b;
}

// The blobs of the store as byte vectors; each must be followed by a zero byte.
std::vector<Bytes> storedBlobs(const tagNMROUDATA &store)
{
    std::vector<Bytes> out;
    for (int32_t i = 0; i < store.nCount; ++i) {
        EXPECT_NE(store.apData[i], nullptr);
        // EXPECT_NE does not leave the function, so this check keeps the lines below from reading
        // through a null pointer. The missing blob then also shows as a shorter result.
        if (store.apData[i] == nullptr) {
            continue;
        }
        // Reads one byte past the stated length, so the store has to hold at least anLength + 1
        // bytes for each blob.
        EXPECT_EQ(store.apData[i][store.anLength[i]], 0) << "blob " << i << " is not terminated";
        out.emplace_back(store.apData[i], store.apData[i] + store.anLength[i]);
    }
    for (int32_t i = store.nCount; i < VMNET_NM_MAX_ROUTES; ++i) {
        EXPECT_EQ(store.apData[i], nullptr) << "slot " << i << " beyond the count holds a blob";
    }
    return out;
}

// Runs the planner against the loopback server. A test registers an answer with serve(), sends a
// request with roundTrip(), then looks at the returned status, at store() for what the planner
// kept and at lastRequest() for what the server got. reconfigure() restarts core and planner on
// other settings while the same server keeps running.
class OnlineRouteTest : public NetHostTest {
protected:
    void SetUp() override
    {
        // The macro matters here: a fatal failure inside openHost returns only from openHost, and
        // configure would then go on to use server_ and netDir_ without a usable host.
        ASSERT_NO_FATAL_FAILURE(openHost("online-route"));
        ASSERT_NO_FATAL_FAILURE(configure(server_->url(""), "5"));
    }
    void TearDown() override
    {
        // Some tests have already shut the planner down themselves, so it must bear a second call
        // here. It goes before the host's own teardown, the same order as in reconfigure.
        VMNET_NM_Uninit();
        NetHostTest::TearDown();
    }

    // The project configuration names url as the route service (time-out
    // text timeout); the network core and the planner start on it.
    void configure(const std::string &url, const std::string &timeout)
    {
        // The order of the steps counts: the file has to be on disk before startNetwork, and the
        // core has to be up before the planner starts on its settings. The time-out is passed as
        // text so that tests can also write values such as "abc" or an empty string.
        netconfig::Document d;
        d.cfgHost = server_->url("/cfg");
        d.cfgHostBak = server_->url("/cfg");
        d.sections = {{"NETMAP", {{"url", "url", url}, {"timeout", "timeout", timeout}}}};
        ASSERT_TRUE(netconfig::writeFile(netDir_ + CFG_FILE_NAME, netconfig::reply(d, netconfig::engineKey())));
        ASSERT_EQ(startNetwork(), 1);
        ASSERT_EQ(VMNET_NM_Init(), 1);
        // The core asks the configuration host for a newer copy (the
        // server answers 404): that ends before the test goes on.
        settle();
        // Drops what starting up may have reported, so that a test sees only the results of its
        // own requests.
        clearNetResults();
    }
    // The network core and the planner again, on another configuration.
    void reconfigure(const std::string &url, const std::string &timeout)
    {
        // Takes things down in the reverse order of configure: planner first, then core. The
        // result callback is set again before the new start, so that results keep arriving in the
        // recorder.
        VMNET_NM_Uninit();
        VMNET_Uninit();
        VMNET_SetResultNotifyCallBack(recordNetResult);
        configure(url, timeout);
    }

    // A later call replaces the answer of an earlier one, which the tests with tables of cases
    // rely on. The status is the HTTP status; the planner's own status comes from roundTrip.
    void serve(const Bytes &reply, int status = 200)
    {
        server_->route("POST", kRoutePath, HttpTestResponse::text(status, text(reply)));
    }
    // Sends the golden request for task and waits for its one result.
    NetResult roundTrip(int32_t task, const tagNMROUREQUEST &request = goldenRequest())
    {
        // Without this a result left from an earlier request would end the wait below at once.
        clearNetResults();
        EXPECT_NE(VMNET_NM_RouteRequest(task, &request), 0);
        EXPECT_TRUE(runUntil([] { return !netResults(60000, 60098).empty(); }));
        // Waits on after the first result has come, so that a wrongly repeated one would be there
        // to be counted below.
        settle();
        const std::vector<NetResult> results = netResults(60000, 60098);
        EXPECT_EQ(results.size(), 1u);
        // The pair -1, -1 equals no result the tests expect, so a request without an answer fails
        // the caller's comparison as well. The function returns a value, which rules out ASSERT
        // macros here.
        return results.empty() ? NetResult{-1, -1} : results[0];
    }
    // The store of the last reply of task (kind 1 or 2); null when not handed out.
    static const tagNMROUDATA *store(int32_t task)
    {
        // The kind is the task's distance from the first number of the service; the multi-route
        // task gives 1. Only the task that received the last reply gets the store; for the other
        // one the call does not return 1 and the result is null. The planner owns the store, so
        // callers only read it.
        const tagNMROUDATA *s = nullptr;
        return VMNET_NM_GetData(&s, task - VMNET_NM_TASK_FIRST) == 1 ? s : nullptr;
    }
    // The route requests the server received (other paths left out).
    std::vector<HttpTestRequest> routeRequests() const
    {
        std::vector<HttpTestRequest> out;
        for (const HttpTestRequest &r : server_->requests()) {
            // The size check has to come first: for a shorter path the subtraction would wrap
            // round to a huge position, and compare would throw.
            if (r.path.size() >= std::strlen(kRoutePath) &&
                r.path.compare(r.path.size() - std::strlen(kRoutePath), std::string::npos, kRoutePath) == 0) {
                out.push_back(r);
            }
        }
        return out;
    }
    std::size_t routeRequestCount() const { return routeRequests().size(); }
    // The last route request the server received.
    HttpTestRequest lastRequest() const
    {
        // With no request received, an empty one is returned instead of calling back() on an empty
        // vector; the checks on its body then fail in the ordinary way.
        const std::vector<HttpTestRequest> requests = routeRequests();
        return requests.empty() ? HttpTestRequest{} : requests.back();
    }
};

// ---- Request --------------------------------------------------------------------------

TEST_F(OnlineRouteTest, ServerReceivesTheUrlAndExactlyTheGoldenBody)
{
    serve(netreply::reply({blob(40, 1)}));
    ASSERT_EQ(roundTrip(kMulti), NetResult(0, kMulti));
    const HttpTestRequest r = lastRequest();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, kRoutePath);
    // Each version from its third character on.
    EXPECT_EQ(r.query, "vaever=2.6.0001&dataver=27.0.030000");
    const std::string golden = goldenBody();
    EXPECT_EQ(r.body, golden);
    // Independent of the file: every line ends with CR LF, the element keeps
    // the server's spelling, and latitude comes before longitude.
    EXPECT_EQ(std::count(r.body.begin(), r.body.end(), '\n'), std::count(r.body.begin(), r.body.end(), '\r'));
    // A fixed count next to the file comparison: a line added to or dropped from both the
    // planner's output and the golden file would still show here.
    EXPECT_EQ(std::count(r.body.begin(), r.body.end(), '\n'), 163);
    EXPECT_NE(r.body.find("<languge>ENGLISH</languge>\r\n"), std::string::npos);
    EXPECT_LT(r.body.find("<latitude>23106910"), r.body.find("<longitude>113324520"));

    // The single-route task differs only in its flag.
    serve(netreply::reply({blob(40, 1)}));
    ASSERT_EQ(roundTrip(kSingle), NetResult(0, kSingle));
    // The expected body is derived from the golden one by changing a single element. If the golden
    // text lacked that element, find would give npos and replace would throw.
    std::string single = golden;
    const std::string flag = "<multiflag>1</multiflag>";
    single.replace(single.find(flag), flag.size(), "<multiflag>0</multiflag>");
    EXPECT_EQ(lastRequest().body, single);
}

// Puts the same text into the names of all seven points, so the escaped line must occur seven
// times. The tag counts then show that the text added no element: the objectid tags inside the
// long name arrive as &lt;objectid&gt;, which a search for <objectid> does not find.
TEST_F(OnlineRouteTest, TextValuesArriveEscapedAndTheStructureStays)
{
    struct Case {
        std::u16string name;
        std::string sent;
    };
    // The text is always taken as plain characters: "&amp;" is escaped again to "&amp;amp;", not
    // recognised as a reference that is already there.
    const Case cases[] = {
        {u"<", "&lt;"},
        {u"&", "&amp;"},
        {u"</name>", "&lt;/name&gt;"},
        {u"A&B </name><objectid>9</objectid><name>", "A&amp;B &lt;/name&gt;&lt;objectid&gt;9&lt;/objectid&gt;&lt;name&gt;"},
        {u"it's \"x\"", "it&apos;s &quot;x&quot;"},
        {u"&amp;", "&amp;amp;"},
        {u"bell\u0007end", "bellend"},  // a control character has no place in XML
        // Line breaks and tabs as references: each element keeps its one line.
        {u"two\r\nlines\ttab", "two&#13;&#10;lines&#9;tab"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sent);
        tagNMROUREQUEST request = goldenRequest();
        // The town field is shorter than the name field. A text that does not fit, with its
        // terminator, is tried in the names only, because setText would fail on it.
        const bool town = c.name.size() < VMNET_NM_TOWN_UNITS;
        for (tagNMROUPOINT &p : request.astPoints) {
            setText(p.szName, c.name);
            if (town) {
                setText(p.szTown, c.name);
            }
        }
        serve(netreply::reply({blob(8, 2)}));
        ASSERT_EQ(roundTrip(kSingle, request), NetResult(0, kSingle));
        const std::string body = lastRequest().body;
        const std::string line = "<name>" + c.sent + "</name>\r\n";
        std::size_t found = 0;
        for (std::size_t at = body.find(line); at != std::string::npos; at = body.find(line, at + 1)) {
            ++found;
        }
        EXPECT_EQ(found, 7u);
        if (town) {
            EXPECT_NE(body.find("<townname>" + c.sent + "</townname>\r\n"), std::string::npos);
        }
        // No value added or removed an element.
        for (const char *tag : {"<name>", "</name>", "<objectid>", "<item>", "</item>"}) {
            std::size_t count = 0;
            for (std::size_t at = body.find(tag); at != std::string::npos; at = body.find(tag, at + 1)) {
                ++count;
            }
            EXPECT_EQ(count, 7u) << tag;
        }
    }
}

// The request holds 16-bit text, while the plan holds UTF-8 in fields counted in bytes, so a name
// that fits the first may be too long for the second. The cut has to fall between characters: 63
// characters of three bytes need 189 bytes, and 42 of them, 126 bytes, are what remains.
TEST_F(OnlineRouteTest, TextsBecomeUtf8CutAtACharacterBoundaryOfTheirField)
{
    struct Case {
        const char *what;
        std::u16string name;
        std::string sent;
    };
    const std::u16string han63(63, u'\u4e2d');   // 63 x 3 bytes: more than 127
    const std::u16string ascii63(63, u'a');      // the field's 63 units, 63 bytes
    std::u16string pairs;                        // 31 characters outside the 16-bit plane
    for (int i = 0; i < 31; ++i) {
        // Each one is a surrogate pair, so 31 characters fill 62 of the 63 usable units of the
        // name field.
        pairs += u"\U0001F600";
    }
    std::string han42;
    for (int i = 0; i < 42; ++i) {
        han42 += "\xe4\xb8\xad";  // 42 x 3 = 126 bytes fit 127, a 43rd does not
    }
    std::string emoji31;
    for (int i = 0; i < 31; ++i) {
        emoji31 += "\xf0\x9f\x98\x80";  // 124 bytes
    }
    // The pairs must each become one four-byte sequence, 31 x 4 = 124 bytes, which fits uncut. A
    // surrogate without its partner has no UTF-8 form and arrives as U+FFFD, the bytes EF BF BD.
    const Case cases[] = {
        {"three-byte characters", han63, han42},
        {"ASCII", ascii63, std::string(63, 'a')},
        {"surrogate pairs", pairs, emoji31},
        {"a lone surrogate", u"a\xd800z", "a\xef\xbf\xbdz"},
        {"mixed", u"\u00e9t\u00e9", "\xc3\xa9t\xc3\xa9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tagNMROUREQUEST request = goldenRequest();
        setText(request.astPoints[6].szName, c.name);
        serve(netreply::reply({blob(8, 3)}));
        ASSERT_EQ(roundTrip(kSingle, request), NetResult(0, kSingle));
        const std::string body = lastRequest().body;
        // The changed name belongs to the destination, the last point of the body, so the last
        // name element is the one to read. The 6 below is the length of "<name>".
        const std::size_t at = body.rfind("<name>");
        ASSERT_NE(at, std::string::npos);
        const std::size_t end = body.find("</name>", at);
        EXPECT_EQ(body.substr(at + 6, end - at - 6), c.sent);
    }
}

// A start counts as set when both values of one pair are there, either the coordinates or the
// navigation entry. A longitude from one pair and a latitude from the other do not add up to a
// start. A refusal returns 0 and reports no result, unlike the refused addresses further down,
// which report status 1.
TEST_F(OnlineRouteTest, NothingIsSentWithoutAStartOrForAnotherTask)
{
    struct Case {
        const char *what;
        int32_t x, y, naviX, naviY;
        int32_t task;
        bool sent;
    };
    const Case cases[] = {
        {"empty start", 0, 0, 0, 0, kSingle, false},
        {"only a longitude", 113000000, 0, 0, 0, kSingle, false},
        {"one coordinate of each pair", 113000000, 0, 0, 23000000, kMulti, false},
        {"navigation entry only", 0, 0, 113000000, 23000000, kSingle, true},
        {"coordinates only", 113000000, 23000000, 0, 0, kMulti, true},
        {"another task of the service", 113000000, 23000000, 0, 0, 60003, false},
        {"a task of another service", 113000000, 23000000, 0, 0, 10002, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tagNMROUREQUEST request = goldenRequest();
        tagNMROUPOINT &start = request.astPoints[0];
        start.lLongitude = c.x;
        start.lLatitude = c.y;
        start.lNaviLongitude = c.naviX;
        start.lNaviLatitude = c.naviY;
        serve(netreply::reply({blob(8, 4)}));
        clearNetResults();
        const std::size_t before = routeRequestCount();
        if (c.sent) {
            EXPECT_EQ(roundTrip(c.task, request), NetResult(0, c.task));
            EXPECT_EQ(routeRequestCount(), before + 1);
        } else {
            EXPECT_EQ(VMNET_NM_RouteRequest(c.task, &request), 0);
            // That nothing came can only be told after giving it time to come, so the checks
            // follow the wait.
            settle();
            EXPECT_THAT(netResults(60000, 60098), IsEmpty()) << "no result follows";
            EXPECT_EQ(routeRequestCount(), before);
        }
    }
    EXPECT_EQ(VMNET_NM_RouteRequest(kSingle, nullptr), 0);
}

// Builds the body directly from a plan, without server or reply. Numbers outside the three known
// languages, here 3 and -1, fall back to the value of language 0.
TEST_F(OnlineRouteTest, LanguageGivesTheLangugeValue)
{
    const std::pair<int32_t, const char *> cases[] = {
        {0, "SIMCHN"}, {1, "ENGLISH"}, {2, "TRADCHN"}, {3, "SIMCHN"}, {-1, "SIMCHN"}};
    for (const auto &[language, value] : cases) {
        SCOPED_TRACE(language);
        tagROUPLAN plan{};
        plan.lLanguage = language;
        std::vector<char> buffer(VMNET_NM_BODY_SIZE);
        // Goes in as the room in the buffer and comes out as the bytes written, without the
        // terminator. It therefore has to be set again before each call.
        int32_t length = VMNET_NM_BODY_SIZE;
        ASSERT_GT(NM_ROU_PlanComStr(&plan, buffer.data(), &length), 0);
        const std::string body(buffer.data(), static_cast<std::size_t>(length));
        EXPECT_NE(body.find(std::string("\r\n<languge>") + value + "</languge>\r\n"), std::string::npos);
    }
}

// A body is written whole or not at all. The full length is measured first; then the same plan is
// built again into exactly enough room and into ever smaller rooms.
TEST_F(OnlineRouteTest, BodyThatDoesNotFitItsBufferFailsWhole)
{
    tagROUPLAN plan{};
    std::snprintf(plan.astPoints[3].szName, sizeof(plan.astPoints[3].szName), "%s", "a&b");
    // Filled with 'x' so that a zero byte found later must have been written by the call.
    std::vector<char> buffer(VMNET_NM_BODY_SIZE, 'x');
    int32_t length = VMNET_NM_BODY_SIZE;
    const int32_t full = NM_ROU_PlanComStr(&plan, buffer.data(), &length);
    ASSERT_GT(full, 0);
    EXPECT_EQ(length, full);
    EXPECT_EQ(buffer[static_cast<std::size_t>(full)], '\0');
    // The body and its terminator fit exactly; one byte less, or any smaller
    // room, gives 0 and an empty buffer.
    length = full + 1;
    EXPECT_EQ(NM_ROU_PlanComStr(&plan, buffer.data(), &length), full);
    // Goes down in steps of 97 while the room is above 200 and then byte by byte to 0, so the
    // limit is met at many places without trying each size of a long body. At room 0 not even the
    // terminator may be written, which is why the first byte is looked at only for larger rooms.
    for (int32_t room = full; room >= 0; room -= room > 200 ? 97 : 1) {
        std::fill(buffer.begin(), buffer.end(), 'x');
        length = room;
        EXPECT_EQ(NM_ROU_PlanComStr(&plan, buffer.data(), &length), 0) << room;
        EXPECT_EQ(length, 0);
        if (room > 0) {
            EXPECT_EQ(buffer[0], '\0');
        }
    }
    // The pieces keep the same rule.
    char small[32];
    // 6 for the opening tag, 6 for "a&lt;b", 7 for the closing tag and 2 for CR LF make 21. With
    // the terminator the piece needs 22 bytes, so a size of 22 succeeds below and 21 gives 0.
    EXPECT_EQ(NM_CombineXmlString("name", "a<b", small, sizeof(small)), 21);
    EXPECT_STREQ(small, "<name>a&lt;b</name>\r\n");
    EXPECT_EQ(NM_CombineXmlString("name", "a<b", small, 22), 21);
    EXPECT_EQ(NM_CombineXmlString("name", "a<b", small, 21), 0);
    EXPECT_EQ(NM_CombineXmlString(nullptr, "a", small, sizeof(small)), 0);
    // The lines of one point, like the options, need more than the 32 bytes of the small buffer,
    // so both give 0.
    EXPECT_EQ(NM_ROU_PoiOption(&plan.astPoints[0], small, sizeof(small)), 0);
    EXPECT_EQ(NM_ROU_MultiOption(&plan, small, sizeof(small)), 0);
}

// Checks the mapping from the kernel's records to the request: lSource becomes the data type,
// lAdminCode the region, lReserved1 and lReserved2 the two levels. Comparing the sent body with
// the golden one covers all mapped fields at once, the two that must not be sent included.
TEST_F(OnlineRouteTest, JourneyRowsAndOptionsFillTheRequestOfTheGoldenBody)
{
    // The golden request again, this time from kernel POI records, the rows'
    // categories, plan styles and towns, and the planning options.
    tagVMPOI start{};
    start.lSource = 2;
    start.aucReserved[0] = 9;
    // In order: layer, revision, area, mesh and object, the same numbers as goldenRequest sets one
    // by one.
    start.stObjectID = {3, 1, 4401, 595670, 123456};
    start.lAdminCode = 440106;
    start.lCategory = 77777;
    start.x = 113324520;
    start.y = 23106910;
    start.lNaviX = 113324600;
    start.lNaviY = 23107000;
    setText(start.szName, u"Start <gate>");
    setText(start.szAddr, u"1 Main St & Co");
    setText(start.szTel, u"020-1234");
    tagVMPOI via{};
    via.stObjectID = {1, 0, 4401, 595671, 77};
    via.lAdminCode = 440104;
    via.x = 113300000;
    via.y = 23120000;
    via.lReserved1 = 2;  // level
    setText(via.szName, u"</name><objectid>9</objectid>");
    setText(via.szAddr, u"\"quoted\" 'single'");
    tagVMPOI dest{};
    dest.lSource = 1;
    // The record keeps mesh and object unsigned. -5 is stored as 4294967291 and has to appear as
    // -5 again in the body; the cast is needed because braces do not allow the narrowing.
    dest.stObjectID = {255, 200, 65535, static_cast<uint32_t>(-5), 2147483647u};
    dest.lAdminCode = 440303;
    dest.x = 114057860;
    dest.y = 22543100;
    dest.lReserved1 = -1;
    dest.lNaviX = 114057900;
    dest.lNaviY = 22543000;
    dest.lReserved2 = 1;  // navigation entry level
    setText(dest.szName, u"\u6df1\u5733\u7ad9");
    setText(dest.szTel, u"0755");
    // Named variables because the rows keep only pointers to the characters: the strings must live
    // until rou_NetFillRequest has read them.
    const std::u16string tianhe = u"Tianhe", yuexiu = u"Yuexiu", luohu = u"Luohu";
    tagROUNETROW rows[VMNET_NM_POINTS] = {};
    // Each row gives category, record, plan style and town. The category comes from here and not
    // from the record, whose own lCategory of 77777 is not sent.
    rows[0] = {1001, &start, 0, reinterpret_cast<const GCHAR *>(tianhe.c_str())};
    rows[1] = {2002, &via, 1, reinterpret_cast<const GCHAR *>(yuexiu.c_str())};
    rows[2] = {555, nullptr, 4, nullptr};  // an empty row sends zeros whatever its other fields
    rows[6] = {-1, &dest, 3, reinterpret_cast<const GCHAR *>(luohu.c_str())};
    tagVMROUTEOPTION option{};
    option.unVariantMask = 11;
    option.u8UseTraffic = 1;
    option.nTrafficRuleMask = 5;

    tagNMROUREQUEST request{};
    // Returns 0 on success and 1 when one of its three pointers is null, as the calls at the end
    // of the test show.
    ASSERT_EQ(rou_NetFillRequest(rows, &option, &request), 0);
    // Versions and language are set after the fill, so the golden values stand whatever the fill
    // put there.
    setText(request.szEngineVersion, u"NV2.6.0001");
    setText(request.szDataVersion, u"DV27.0.030000");
    request.lLanguage = VMNET_NM_LANG_ENGLISH;
    serve(netreply::reply({blob(8, 11)}));
    ASSERT_EQ(roundTrip(kMulti, request), NetResult(0, kMulti));
    EXPECT_EQ(lastRequest().body, goldenBody());

    EXPECT_EQ(rou_NetFillRequest(nullptr, &option, &request), 1);
    EXPECT_EQ(rou_NetFillRequest(rows, nullptr, &request), 1);
    EXPECT_EQ(rou_NetFillRequest(rows, &option, nullptr), 1);
    EXPECT_EQ(rou_NetFillVersions(nullptr), 1);
}

// ---- Configuration and transport ------------------------------------------------------------

TEST_F(OnlineRouteTest, TimeOutOutsideItsRangeBecomesForty)
{
    // The accepted range is 1 to 120 seconds with both ends included; 0 and 121 lie just outside
    // it. Text that is no number and an empty value end at 40 too, so a bad setting does not stop
    // the planner from starting.
    const std::pair<const char *, int32_t> cases[] = {{"0", 40},   {"121", 40}, {"1", 1},   {"120", 120},
                                                      {"abc", 40}, {"-5", 40},  {"", 40},   {"99999999", 40}};
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text);
        ASSERT_NO_FATAL_FAILURE(reconfigure(server_->url(""), text));
        EXPECT_EQ(vmnet::nmTimeout(), expected);
    }
    VMNET_NM_Uninit();
    // 0 lies outside the accepted range, so it tells a planner that is shut down from one that
    // runs with some time-out.
    EXPECT_EQ(vmnet::nmTimeout(), 0);
}

TEST_F(OnlineRouteTest, BaseAddressThatFillsItsFieldIsRefused)
{
    // A base with a path of its own, padded to the length wanted.
    const std::string head = server_->url("/p");
    // 126 characters is the longest base that is used, and 127 the first that is refused. The
    // sizes count the whole address: scheme, host and port as well as the path.
    for (const std::size_t size : {std::size_t{126}, std::size_t{127}, std::size_t{200}}) {
        SCOPED_TRACE(size);
        const std::string base = head + std::string(size - head.size(), 'a');
        ASSERT_NO_FATAL_FAILURE(reconfigure(base, "5"));
        // The server knows paths only, so its own address is cut from the front of the base before
        // the route path is added.
        server_->route("POST", base.substr(server_->url("").size()) + kRoutePath,
                       HttpTestResponse::text(200, text(netreply::reply({blob(8, 5)}))));
        const tagNMROUREQUEST request = goldenRequest();
        clearNetResults();
        const std::size_t before = routeRequestCount();
        const int32_t sent = VMNET_NM_RouteRequest(kSingle, &request);
        if (size == 126) {
            EXPECT_NE(sent, 0);
            ASSERT_TRUE(runUntil([] { return !netResults(60000, 60098).empty(); }));
            EXPECT_THAT(netResults(60000, 60098), ElementsAre(NetResult(0, kSingle)));
        } else {
            // Too long (the configuration cuts a 200-byte value to its field):
            // refused, and reported as a failed request.
            EXPECT_EQ(sent, 0);
            // Checked without waiting: the failure is reported before VMNET_NM_RouteRequest
            // returns. The settle below is there for the other check, that no request reaches the
            // server.
            EXPECT_THAT(netResults(60000, 60098), ElementsAre(NetResult(1, kSingle)));
            settle();
            EXPECT_EQ(routeRequestCount(), before);
        }
    }
}

TEST(OnlineRouteUrlTest, OnlyHttpsOrTheLoopbackInterfaceIsUsed)
{
    const std::pair<const char *, bool> cases[] = {
        {"https://routes.example.com", true},
        {"HTTPS://routes.example.com:8443/base", true},
        {"https://", false},
        {"https:///path", false},
        {"https://bad host", false},
        {"https://host\r\nX: y", false},
        {"http://routes.example.com", false},
        {"ftp://127.0.0.1", false},
        {"127.0.0.1:8080", false},
        {"", false},
        // The test build's loopback exception, and what must not pass for it.
        {"http://127.0.0.1:8080", true},
        {"http://127.0.0.1", true},
        {"HTTP://LOCALHOST:80/base", true},
        {"http://[::1]:9000", true},
        {"http://127.0.0.1.example.com", false},
        {"http://127.0.0.1:80@example.com", false},
        {"http://localhost.example.com:80", false},
        {"http://127.0.0.1:", false},
        {"http://127.0.0.1:80x", false},
        {"http://127.0.0.1?x", false},
    };
    for (const auto &[url, allowed] : cases) {
        EXPECT_EQ(vmnet::nmUrlAllowed(url), allowed) << url;
    }
}

TEST_F(OnlineRouteTest, PlainHttpElsewhereIsRefusedAndHttpsIsSpokenToTheServer)
{
    // Not https and not the loopback interface: nothing leaves, failure reported.
    ASSERT_NO_FATAL_FAILURE(reconfigure("http://routes.example.com:80", "5"));
    const tagNMROUREQUEST request = goldenRequest();
    clearNetResults();
    // The return value 0 alone does not tell the two kinds of refusal apart; the result with
    // status 1 below marks this as a failed request.
    EXPECT_EQ(VMNET_NM_RouteRequest(kSingle, &request), 0);
    EXPECT_THAT(netResults(60000, 60098), ElementsAre(NetResult(1, kSingle)));

    // https to the plain loopback server: the request opens with a TLS
    // handshake, which the server turns away; the request fails.
    ASSERT_NO_FATAL_FAILURE(reconfigure("https://127.0.0.1:" + std::to_string(server_->port()), "5"));
    serve(netreply::reply({blob(8, 6)}));
    EXPECT_EQ(roundTrip(kSingle), NetResult(1, kSingle));
    EXPECT_GE(server_->connectionsRejected(), 1u);
    // The server counted a rejected connection, but no HTTP request was read from it. The refused
    // address before sent nothing either, so the count since the start of the test is still 0.
    EXPECT_EQ(routeRequestCount(), 0u);
}

// ---- Replies ------------------------------------------------------------------------------

TEST_F(OnlineRouteTest, EachReplyGivesItsStatusAndStore)
{
    // The sizes matter to the cases below: a has 300 bytes, so a stated length of 301 is one too
    // many, and b has one byte, so 2 is.
    const Bytes a = blob(300, 10), b = blob(1, 20), c = blob(5000, 30), d = blob(64, 40), e = blob(9, 50);
    struct Case {
        const char *what;
        Reply reply;
        int32_t status;
        std::vector<Bytes> stored;
    };
    // Count and blobs are set apart from each other so that a reply can contradict itself. The
    // second value of a blob is the length written before it; left empty, the blob's true size is
    // written.
    auto make = [](int32_t count, std::vector<Blob> blobs, bool endMark = false, Stream stream = Stream::Zlib) {
        Reply r;
        r.count = count;
        r.blobs = std::move(blobs);
        r.endMark = endMark;
        r.stream = stream;
        return r;
    };
    // A reply passes three stages, each with its own status: a count outside 1 to 4 gives 60002, a
    // stream that does not inflate 60004, and a sequence without one usable blob 60005. After that
    // the store keeps the smallest of the count, four and the blobs readable before the first bad
    // length. Count 3 with two blobs therefore succeeds with two.
    const Case cases[] = {
        {"one route", make(1, {{a, {}}}), 0, {a}},
        {"four routes and an end mark", make(4, {{a, {}}, {b, {}}, {c, {}}, {d, {}}}, true), 0, {a, b, c, d}},
        {"five blobs: at most four", make(4, {{a, {}}, {b, {}}, {c, {}}, {d, {}}, {e, {}}}), 0, {a, b, c, d}},
        {"count 2, three blobs: two kept", make(2, {{a, {}}, {b, {}}, {c, {}}}), 0, {a, b}},
        {"count 3, two blobs: two kept", make(3, {{a, {}}, {b, {}}}), 0, {a, b}},
        {"stops at the end mark", make(3, {{a, {}}, {{}, 0}, {b, {}}}), 0, {a}},
        {"stops at a negative length", make(3, {{a, {}}, {b, -1}, {c, {}}}), 0, {a}},
        {"second blob runs past the data", make(2, {{a, {}}, {b, 2}}), 0, {a}},
        {"count 0", make(0, {{a, {}}}), 60002, {}},
        {"count 5", make(5, {{a, {}}}), 60002, {}},
        {"count -1", make(-1, {{a, {}}}), 60002, {}},
        {"damaged stream", make(1, {{a, {}}}, false, Stream::Damaged), 60004, {}},
        {"stream cut short", make(1, {{a, {}}}, false, Stream::Truncated), 60004, {}},
        {"not compressed", make(1, {{a, {}}}, false, Stream::Raw), 60004, {}},
        {"no blob", make(1, {}, true), 60005, {}},
        {"empty sequence", make(1, {}), 60005, {}},
        {"blob length past the data", make(1, {{a, 301}}), 60005, {}},
        {"blob length far past the data", make(1, {{a, 0x7FFFFFFF}}), 60005, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        serve(netreply::reply(k.reply));
        ASSERT_EQ(roundTrip(kSingle), NetResult(k.status, kSingle));
        // The store is handed out after a failed reply too, with a count of 0. A caller has to
        // look at the count and not only at the pointer.
        const tagNMROUDATA *s = store(kSingle);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->nCount, static_cast<int32_t>(k.stored.size()));
        EXPECT_EQ(storedBlobs(*s), k.stored);
        EXPECT_EQ(store(kMulti), nullptr) << "the store belongs to the single-route task";
    }
}

TEST_F(OnlineRouteTest, ShortRepliesAndHugeInflationAreRefused)
{
    struct Case {
        const char *what;
        Bytes reply;
        int32_t status;
    };
    // One byte less than the four of the count word, so the count cannot be read. With all four
    // bytes and nothing behind them the count is valid, and it is the missing stream that fails.
    Bytes threeBytes = {1, 0, 0};
    // 4 MB of zeros deflate to a few kilobytes: more than 50 times the reply.
    Reply bomb;
    // 4 MB are 4194304 bytes; to stay within fifty times its size, the reply would have to be
    // about 84000 bytes long.
    bomb.blobs = {{Bytes(4 * 1024 * 1024, 0), {}}};
    // Bytes after a good stream are not read.
    Reply trailing;
    trailing.blobs = {{blob(20, 60), {}}};
    trailing.trailing = {0xFF, 0xFF, 0xFF};
    const Case cases[] = {
        {"empty body", {}, 60002},
        {"three bytes", threeBytes, 60002},
        {"count only", {1, 0, 0, 0}, 60004},
        {"inflates past fifty times the reply", netreply::reply(bomb), 60004},
        {"bytes after the stream", netreply::reply(trailing), 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        serve(k.reply);
        ASSERT_EQ(roundTrip(kMulti), NetResult(k.status, kMulti));
        const tagNMROUDATA *s = store(kMulti);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->nCount, k.status == 0 ? 1 : 0);
    }
}

// The statuses seen here are 1 for a failure, 3 for the time-out and 4 for a stop. A reply with an
// HTTP error is not parsed: a well-formed body under 500 or 404 still gives status 1.
TEST_F(OnlineRouteTest, TransportFailuresGiveTheirStatus)
{
    // An answer outside 200-299.
    serve(netreply::reply({blob(8, 7)}), 500);
    EXPECT_EQ(roundTrip(kSingle), NetResult(1, kSingle));
    serve(netreply::reply({blob(8, 7)}), 404);
    EXPECT_EQ(roundTrip(kMulti), NetResult(1, kMulti));

    // The time-out (1 second) passes before the answer.
    ASSERT_NO_FATAL_FAILURE(reconfigure(server_->url(""), "1"));
    HttpTestResponse slow = HttpTestResponse::text(200, text(netreply::reply({blob(8, 8)})));
    // Longer than the time-out of one second, so the time-out is what ends the request.
    slow.delayBeforeMs = 4000;
    server_->route("POST", kRoutePath, slow);
    EXPECT_EQ(roundTrip(kSingle), NetResult(3, kSingle));

    // Stopped while the server holds its answer back.
    ASSERT_NO_FATAL_FAILURE(reconfigure(server_->url(""), "30"));
    // Shorter than the time-out of 30 seconds but longer than the test needs for its abort. The
    // stop comes before either of them could end the request.
    slow.delayBeforeMs = 10000;
    server_->route("POST", kRoutePath, slow);
    clearNetResults();
    const tagNMROUREQUEST request = goldenRequest();
    const std::size_t before = server_->requestCount();
    ASSERT_NE(VMNET_NM_RouteRequest(kSingle, &request), 0);
    // Makes sure the request has reached the server, so that the abort meets a transfer that is
    // under way and not one still to be started.
    ASSERT_TRUE(server_->waitForRequests(before + 1, kNetWaitMs));
    EXPECT_EQ(VMNET_TaskAbort(kSingle), 1);
    settle();
    EXPECT_THAT(netResults(60000, 60098), ElementsAre(NetResult(4, kSingle)));

    // Nobody listens at the address.
    RefusingPort refusing;
    ASSERT_NO_FATAL_FAILURE(reconfigure("http://127.0.0.1:" + std::to_string(refusing.port()), "5"));
    EXPECT_EQ(roundTrip(kMulti), NetResult(1, kMulti));

    // The network core has no transport: the send is refused at once.
    VMNET_Uninit();
    clearNetResults();
    // Status 1 is reported within this call, so the next line can check it without waiting.
    EXPECT_EQ(VMNET_NM_RouteRequest(kSingle, &request), 0);
    EXPECT_THAT(netResults(60000, 60098), ElementsAre(NetResult(1, kSingle)));
}

// ---- Stopping -------------------------------------------------------------------------------

TEST_F(OnlineRouteTest, SecondRequestOfTheSameTaskStopsTheRunningOneFirst)
{
    // The requests tell themselves apart by the start's name; the server holds
    // its answer to the first one back.
    const Bytes first = blob(16, 70), second = blob(24, 80);
    server_->route("POST", kRoutePath, [&](const HttpTestRequest &r) {
        const bool isFirst = r.body.find("<name>first</name>") != std::string::npos;
        HttpTestResponse answer = HttpTestResponse::text(200, text(netreply::reply({isFirst ? first : second})));
        if (isFirst) {
            answer.delayBeforeMs = 10000;  // still running when the second comes
        }
        return answer;
    });
    tagNMROUREQUEST request = goldenRequest();
    setText(request.astPoints[0].szName, u"first");
    clearNetResults();
    const std::size_t before = server_->requestCount();
    ASSERT_NE(VMNET_NM_RouteRequest(kSingle, &request), 0);
    ASSERT_TRUE(server_->waitForRequests(before + 1, kNetWaitMs));
    setText(request.astPoints[0].szName, u"second");
    ASSERT_NE(VMNET_NM_RouteRequest(kSingle, &request), 0);
    ASSERT_TRUE(runUntil([] { return netResults(60000, 60098).size() >= 2; }));
    settle();
    // ElementsAre also fixes the order: the first request is reported as stopped before the second
    // one finishes.
    EXPECT_THAT(netResults(60000, 60098), ElementsAre(NetResult(4, kSingle), NetResult(0, kSingle)));
    const tagNMROUDATA *s = store(kSingle);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(storedBlobs(*s), std::vector<Bytes>{second});

    // Another task is not touched by a request of the first.
    server_->route("POST", kRoutePath, [&](const HttpTestRequest &) {
        return HttpTestResponse::text(200, text(netreply::reply({first})));
    });
    clearNetResults();
    ASSERT_NE(VMNET_NM_RouteRequest(kMulti, &request), 0);
    ASSERT_NE(VMNET_NM_RouteRequest(kSingle, &request), 0);
    ASSERT_TRUE(runUntil([] { return netResults(60000, 60098).size() >= 2; }));
    settle();
    std::vector<NetResult> results = netResults(60000, 60098);
    // The two tasks run side by side and may finish in either order; sorting makes the comparison
    // independent of that.
    std::sort(results.begin(), results.end());
    EXPECT_THAT(results, ElementsAre(NetResult(0, kMulti), NetResult(0, kSingle)));
}

// Five transfers are held open, two from the planner and three sent past it under other numbers of
// the service. Shutting down has to end them all and to drop the store kept from the earlier
// reply.
TEST_F(OnlineRouteTest, UninitStopsEveryTaskOfTheServiceAndClearsTheStore)
{
    serve(netreply::reply({blob(8, 90)}));
    ASSERT_EQ(roundTrip(kMulti), NetResult(0, kMulti));
    ASSERT_NE(store(kMulti), nullptr);

    HttpTestResponse slow = HttpTestResponse::text(200, text(netreply::reply({blob(8, 91)})));
    slow.delayBeforeMs = 10000;
    server_->route("POST", kRoutePath, slow);
    server_->route("POST", "/other", slow);
    const tagNMROUREQUEST request = goldenRequest();
    clearNetResults();
    const std::size_t before = server_->requestCount();
    ASSERT_NE(VMNET_NM_RouteRequest(kMulti, &request), 0);
    ASSERT_NE(VMNET_NM_RouteRequest(kSingle, &request), 0);
    // Tasks at both ends of the service's range, sent through the transport.
    for (const int32_t task : {VMNET_NM_TASK_FIRST, 60050, VMNET_NM_TASK_LAST}) {
        ASSERT_NE(vmnet::netComm()->HttpDataRequestPOST(server_->url("/other").c_str(), "x", 1, 30, task, nullptr), 0);
    }
    // Two planner requests and three to the other path: stopping starts only when all five have
    // arrived.
    ASSERT_TRUE(server_->waitForRequests(before + 5, kNetWaitMs));

    EXPECT_EQ(VMNET_NM_Uninit(), 0);
    // Nothing is left running (the server would answer only in 10 s).
    EXPECT_TRUE(runUntil([] { return gpi::netTransferCount() == 0; }, 500));
    settle();
    // 60000 lies outside the network core's range of the service: its stop
    // reaches no handler.
    std::vector<NetResult> results = netResults(60000, 60098);
    // Sorted by status and then by task number. Five transfers are stopped, but four results are
    // expected.
    std::sort(results.begin(), results.end());
    EXPECT_THAT(results, ElementsAre(NetResult(4, kMulti), NetResult(4, kSingle), NetResult(4, 60050),
                                     NetResult(4, VMNET_NM_TASK_LAST)));
    EXPECT_EQ(store(kMulti), nullptr);
    EXPECT_EQ(store(kSingle), nullptr);
    EXPECT_EQ(vmnet::nmTimeout(), 0);
}

// ---- Reply store without the network -------------------------------------------------------------

TEST(OnlineRouteStoreTest, ParseChecksEveryLengthAgainstTheBytesLeft)
{
    // Calls the parser and the receive callback directly with bytes made here. No server,
    // configuration or fixture is involved, so the test sets and removes the result callback
    // itself.
    struct Case {
        const char *what;
        Bytes bytes;
        std::vector<Bytes> stored;
    };
    auto seq = [](std::vector<Blob> blobs, bool endMark = false) { return netreply::blobSequence(blobs, endMark); };
    const Bytes a = blob(3, 1), b = blob(10, 2);
    // Eight bytes in the end: a length word of four, the three bytes of a, and one byte left over.
    Bytes oddTail = seq({{a, {}}});
    oddTail.push_back(7);  // fewer than four bytes left: no length word
    // Parsing stops at the first length that is not positive or exceeds the bytes left, and keeps
    // the blobs before it. A length of 11 before ten bytes stores nothing. INT32_MAX after a good
    // blob would overflow a 32-bit sum of position and length, and must be refused without losing
    // the first blob.
    const Case cases[] = {
        {"two blobs", seq({{a, {}}, {b, {}}}), {a, b}},
        {"blob exactly to the end", seq({{b, {}}}), {b}},
        {"one byte short", seq({{b, 11}}), {}},
        {"length word alone", seq({{{}, 5}}), {}},
        {"zero length", seq({{a, 0}}), {}},
        {"length beyond int range after 64-bit arithmetic", seq({{a, {}}, {b, INT32_MAX}}), {a}},
        {"tail shorter than a length word", oddTail, {a}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tagNMROUDATA s{};
        // The result is 1 even when no blob was stored; 0 is for null pointers and an empty input,
        // as the end of the test shows. Whether there is a route is told by nCount.
        ASSERT_EQ(NM_ROU_PlanParse(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), &s), 1);
        EXPECT_EQ(storedBlobs(s), c.stored);
        // The parser allocated the blobs of this local store, so they are released here before the
        // next case begins with a fresh one.
        ClearNmContent(&s);
        EXPECT_EQ(s.nCount, 0);
        EXPECT_EQ(s.apData[0], nullptr);
    }
    // Already inflated bytes, handed in directly.
    clearNetResults();
    VMNET_SetResultNotifyCallBack(recordNetResult);
    const Bytes two = seq({{a, {}}, {b, {}}});
    NM_ParseData(reinterpret_cast<const char *>(two.data()), static_cast<int32_t>(two.size()), kMulti);
    const tagNMROUDATA *kept = nullptr;
    ASSERT_EQ(VMNET_NM_GetData(&kept, 1), 1);
    EXPECT_EQ(storedBlobs(*kept), (std::vector<Bytes>{a, b}));
    NM_ParseData(nullptr, 0, kMulti);
    // The last reply belonged to the multi-route task, kind 1. Kind 2 is therefore not handed out,
    // and 3 is no kind at all.
    EXPECT_EQ(VMNET_NM_GetData(&kept, 2), 0);
    EXPECT_EQ(VMNET_NM_GetData(&kept, 3), 0);
    EXPECT_EQ(VMNET_NM_GetData(nullptr, 1), 0);
    EXPECT_THAT(netResults(), ElementsAre(NetResult(0, kMulti), NetResult(60005, kMulti)));

    // Endings of a request without a reply.
    clearNetResults();
    // Five endings but three results: a partial piece and the unknown status 9 report nothing,
    // since neither is the end of a request.
    for (const int32_t status : {GPI_NET_FAILED, GPI_NET_STOPPED, GPI_NET_TIMEOUT, GPI_NET_PIECE, 9}) {
        NM_DataRecvCallbackFunc(nullptr, 0, status, kSingle);
    }
    EXPECT_THAT(netResults(), ElementsAre(NetResult(1, kSingle), NetResult(4, kSingle), NetResult(3, kSingle)));
    // A whole reply of a task that is not the planner's is not read.
    const Bytes good = netreply::reply({a});
    NM_DataRecvCallbackFunc(reinterpret_cast<const char *>(good.data()), static_cast<int32_t>(good.size()),
                            GPI_NET_FINISHED, 60003);
    // Still the three results of the loop above: the finished reply under the number 60003 added
    // none.
    EXPECT_EQ(netResults().size(), 3u);
    EXPECT_EQ(VMNET_NM_GetData(&kept, 3), 0);
    // The callback is removed before the planner shuts down, so nothing from this test reaches the
    // recorder afterwards.
    VMNET_SetResultNotifyCallBack(nullptr);
    VMNET_NM_Uninit();

    tagNMROUDATA s{};
    EXPECT_EQ(NM_ROU_PlanParse(nullptr, 4, &s), 0);
    EXPECT_EQ(NM_ROU_PlanParse(a.data(), 0, &s), 0);
    EXPECT_EQ(NM_ROU_PlanParse(a.data(), 3, nullptr), 0);
    NM_ROU_Uninit(nullptr);
}

// ---- Real routes end to end -----------------------------------------------------------

namespace rb = navi::routebind;

// Messages the host gets.
std::vector<std::string> g_messages;
// Keeps each message as text such as "1026(5,0)", so one comparison covers the number, both
// parameters and, through the vector, the order.
void onMessage(int32_t id, int32_t wParam, int32_t lParam)
{
    g_messages.push_back(std::to_string(id) + "(" + std::to_string(wParam) + "," + std::to_string(lParam) + ")");
}

// Every road, shape point (x, y) and length, and the journey points' places.
void expectSameRoute(const tagGUIDEROUTE &local, const tagGUIDEROUTE &rebuilt)
{
    // Must be an assertion that leaves the function: the loop below indexes the roads of both
    // routes by the local count. The point count of each road is asserted for the same reason.
    ASSERT_EQ(rebuilt.nRoadCount, local.nRoadCount);
    EXPECT_EQ(rebuilt.stRect.left, local.stRect.left);
    EXPECT_EQ(rebuilt.stRect.bottom, local.stRect.bottom);
    for (int32_t i = 0; i < local.nRoadCount; ++i) {
        const tagGUIDEROAD &a = local.stMem.pstRoads[i];
        const tagGUIDEROAD &b = rebuilt.stMem.pstRoads[i];
        SCOPED_TRACE("road " + std::to_string(i));
        EXPECT_EQ(std::memcmp(&a.stKey, &b.stKey, sizeof(a.stKey)), 0);
        EXPECT_EQ(b.usLength, a.usLength);
        EXPECT_EQ(b.nMarker, a.nMarker);
        ASSERT_EQ(b.usPointCount, a.usPointCount);
        for (int32_t k = 0; k < a.usPointCount; ++k) {
            EXPECT_EQ(b.pstPoints[k].x, a.pstPoints[k].x);
            EXPECT_EQ(b.pstPoints[k].y, a.pstPoints[k].y);
        }
    }
    for (int32_t p = 0; p < GUIDE_ROUTE_POINTS; ++p) {
        EXPECT_EQ(rebuilt.astPoint[p].nX, local.astPoint[p].nX) << "journey point " << p;
        EXPECT_EQ(rebuilt.astPoint[p].nY, local.astPoint[p].nY) << "journey point " << p;
        EXPECT_EQ(rebuilt.anRoadIndex[p], local.anRoadIndex[p]) << "journey point " << p;
    }
}

// The server answers with the compact forms of routes planned on the sample
// city; the worker's result callback rebuilds them, lists them in order,
// guides the first and reports 1026 (5 or 4, 0).
TEST_F(OnlineRouteTest, SampleCityRoutesFromTheServerAreTheLocalOnesAndAreGuided)
{
    rb::City city;
    std::string error;
    ASSERT_TRUE(city.open(NAVI_CITY_DATA, &error)) << error;
    rb::Planner planner(city);
    ASSERT_TRUE(planner.ok());
    // Shared pointers keep the planned routes alive after their Plan is gone; they are compared
    // with the rebuilt ones at the end.
    std::vector<std::shared_ptr<tagGUIDEROUTE>> local;
    // The fixed seed gives the same pairs on each run. Pairs without a route are passed over, and
    // the loop ends as soon as three routes are found.
    for (const rb::PointPair &pair : rb::randomPairs(city, rb::kSampleCity, 12, 20261214, 2000)) {
        rb::Plan plan;
        if (planner.plan({pair.from, pair.to}, 0, {}, &plan) > 0 && plan.route) local.push_back(plan.route);
        if (local.size() == 3) break;
    }
    ASSERT_EQ(local.size(), 3u);
    Reply reply;
    reply.count = 3;
    for (const auto &route : local) {
        // Called twice: with a null buffer it returns the size needed, then it writes into a
        // buffer of that size and must return the same number.
        const int32_t n = RoutePro_GuideRouteToBufferEx(route.get(), nullptr);
        ASSERT_GT(n, 0);
        Bytes bytes(static_cast<size_t>(n));
        ASSERT_EQ(RoutePro_GuideRouteToBufferEx(route.get(), bytes.data()), n);
        reply.blobs.push_back({bytes, {}});
    }

    // The result callback works with the guidance lock from this table, so the test puts one there
    // first. At the end it is taken out of the table before it is destroyed, so the table does not
    // keep a dead handle.
    GHANDLE guide = GPI_CreateLock();
    g_stVMBLLock[GLOCK_GUIDE] = guide;
    GPI_SetMessageCB(onMessage);
    fake::setResult("GUD_IsValidateRouteHandle", 1);
    for (const int32_t task : {kMulti, kSingle}) {
        SCOPED_TRACE(task);
        g_messages.clear();
        g_listed.clear();
        serve(netreply::reply(reply));
        ASSERT_EQ(roundTrip(task), NetResult(0, task));
        // As the business layer's result dispatch hands it to the worker.
        EXPECT_EQ(GROU_NetCalROUCallBack(0, task), 1);
        // The first parameter tells the tasks apart, 5 for several routes and 4 for a single one;
        // the second is 0 for success. With status 3 further down it becomes -1.
        EXPECT_THAT(g_messages, ElementsAre(task == kMulti ? "1026(5,0)" : "1026(4,0)"));
        ASSERT_EQ(g_listed.size(), 3u);
        for (size_t i = 0; i < local.size(); ++i) {
            SCOPED_TRACE("route " + std::to_string(i));
            ASSERT_NE(g_listed[i], nullptr);
            expectSameRoute(*local[i], *g_listed[i]);
        }
        // The fake counts over both passes of the loop. Guidance starts once per pass, for the
        // first route only, so the count is 1 and then 2 and not 3 and 6.
        EXPECT_EQ(fake::callCount("guide_StartGuide"), task == kMulti ? 1 : 2);
        // The rebuilt routes belong to the test once they are listed. They are released in each
        // pass, before the next one clears the list of pointers.
        for (tagGUIDEROUTE *route : g_listed) RoutePro_ReleaseGuideData(route);
    }
    // A failed answer: nothing listed, 1026 (4, -1).
    g_messages.clear();
    g_listed.clear();
    // The callback returns 1 for a failed answer as well: the value says that the result was dealt
    // with, and the message carries the failure.
    EXPECT_EQ(GROU_NetCalROUCallBack(3, kSingle), 1);
    EXPECT_THAT(g_messages, ElementsAre("1026(4,-1)"));
    EXPECT_TRUE(g_listed.empty());
    GPI_SetMessageCB(nullptr);
    g_stVMBLLock[GLOCK_GUIDE] = nullptr;
    GPI_DestroyLock(guide);
}

}  // namespace
}  // namespace navi::test
