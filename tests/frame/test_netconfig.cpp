// The project configuration service, end to end against the loopback server
// with the real main loop: the cached copy written by the configuration
// writer, the request to the host it names (its percent-encoded body), the
// reply deciphered, parsed, cached and served section by section; the cache
// when the server is down; one retry at the backup host; time-out; no cache;
// hostile replies that must leave the configuration and its cache as they
// were. Then the reply's layers one by one through CFG_ConfigParse, the
// entity step, the request body, the key setting and concurrent readers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "Engine/GPI_CODE/gpi_host.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/base/gmem.h"
#include "Engine/frame/net/vmnet.h"
#include "Engine/frame/net/vmnet_config.h"
#include "Engine/frame/net/vmnet_settings.h"
#include "platform/host/host_env.h"
#include "platform/runloop/runloop.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/support/http_test_server.h"
#include "tests/support/net_test_host.h"
#include "tools/netconfig/netconfigwriter.h"

namespace navi::test {
namespace {

namespace nc = navi::netconfig;
using platform::RunLoop;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The tests pass this id to the callback themselves and expect it back in the reported results, so
// it ties a result to the configuration request.
constexpr int32_t kTask = VMNET_TASK_CONFIG;

using Result = NetResult;

// The string is built from the byte range and not from a pointer, so zero bytes inside a cipher
// text do not end it.
std::string asText(const nc::Bytes &bytes) { return std::string(bytes.begin(), bytes.end()); }

// field -> value of a section's entries.
using Values = std::map<std::string, std::string>;

// Fixture for the service as a whole. A test usually writes the cache, sets a route with answer(),
// calls start(), waits with runUntil() for something it can observe and then calls settle() before
// it checks. The order matters, because start() reads the cache and may already send the request.
class NetConfigTest : public NetHostTest {
protected:
    // The key variable is cleared before the host opens, because nc::engineKey() follows the
    // environment; a key left in the caller's shell would otherwise choose the cipher key for
    // these tests.
    void SetUp() override
    {
        unsetenv(VMNET_CONFIG_KEY_ENV);
        ASSERT_NO_FATAL_FAILURE(openHost("netconfig"));
    }
    void TearDown() override
    {
        NetHostTest::TearDown();
        unsetenv(VMNET_CONFIG_KEY_ENV);
    }

    // A document naming the loopback server's /cfg and /bak as its hosts,
    // with a BUS section whose url says which document it is.
    nc::Document document(const std::string &version, const std::string &busUrl) const
    {
        nc::Document d;
        // The name holds a space, an ampersand and a pipe. All three have a meaning in the request
        // body, so the body check can tell an encoded value from a copied one.
        d.projectName = "navi & co|x";
        d.configVersion = version;
        // The urls come from the current server_. A test that replaces the server must build its
        // documents afterwards if they are to name the new one.
        d.cfgHost = server_->url("/cfg");
        d.cfgHostBak = server_->url("/bak");
        d.sections = {{"BUS", {{"url", "url", busUrl}, {"timeout", "timeout", "30"}}},
                      {"NETMAP", {{"url", "url", server_->url("/netmap")}}}};
        return d;
    }
    // The key is taken at the time of the call, so a reply fits the key setting that is in force
    // when it is built.
    nc::Bytes reply(const nc::Document &d, const nc::Envelope &envelope = {}) const
    {
        return nc::reply(d, nc::engineKey(), envelope);
    }
    // No separator is added here. CFG_FILE_NAME is a bare file name, as the comparison in
    // strayFiles() needs, so netDir_ has to end with the separator.
    std::string cachePath() const { return netDir_ + CFG_FILE_NAME; }
    // A failed ASSERT leaves only this helper, not the calling test, which then runs on with
    // whatever cache is there.
    void writeCache(const nc::Bytes &bytes) const { ASSERT_TRUE(nc::writeFile(cachePath(), bytes)); }
    // A missing file reads as empty bytes and not as an error, so polling for cache() == fresh is
    // simply false until the file has its new content.
    nc::Bytes cache() const
    {
        std::ifstream in(cachePath(), std::ios::binary);
        return nc::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void answer(const std::string &path, const nc::Bytes &body, int status = 200)
    {
        server_->route("POST", path, HttpTestResponse::text(status, asText(body)));
    }

    // VMNET_Init with a start block whose network path is the test's folder.
    int32_t start() const { return startNetwork(); }

    // Gives nullopt when the lookup does not return 1, and otherwise a map keyed by szField, not
    // by the entry's szName. Of two entries with the same field the later one would win. The copy
    // handed out by the service is released before returning. A lookup is not passive: without a
    // cache the first one sends the request.
    std::optional<Values> section(const char *name) const
    {
        // The pointer has to start as null; a lookup into a pointer that is already set returns 0
        // and leaves it alone.
        tagGetConfigData *data = nullptr;
        if (cfg_GetProjectConfigData(&data, name) != 1) {
            return std::nullopt;
        }
        Values values;
        for (int32_t i = 0; i < data->nCount; ++i) {
            values[data->pstEntries[i].szField] = data->pstEntries[i].szValue;
        }
        cfg_ReleaseConfigData(&data);
        EXPECT_EQ(data, nullptr);
        return values;
    }
    static std::string configVersion()
    {
        tagCfgIdentity id{};
        cfg_GetIdentity(&id);
        return id.szConfigVersion;
    }
    static std::string deviceId()
    {
        char id[CFG_DEVICE_ID_SIZE] = {};
        GPI_GetDeviceID(id);
        return id;
    }
    // Files in the network folder besides the cache (half-written copies).
    std::vector<std::string> strayFiles() const
    {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(netDir_)) {
            if (entry.path().filename() != CFG_FILE_NAME) {
                names.push_back(entry.path().filename());
            }
        }
        return names;
    }

};

TEST_F(NetConfigTest, FetchesTheConfigurationFromTheCachedHostAndCachesIt)
{
    const nc::Bytes cached = reply(document("1", "http://bus/old"));
    nc::Document newer = document("2", "http://bus/new");
    newer.sections.push_back({"TELEMATICS", {{"url", "url", "http://poi/"}, {"key", "key", "k1"}}});
    const nc::Bytes fresh = reply(newer);
    writeCache(cached);
    answer("/cfg", fresh);

    EXPECT_EQ(start(), 1) << "the cached copy is usable";
    // Until the reply arrives the cached copy serves.
    EXPECT_EQ(section("BUS"), (Values{{"url", "http://bus/old"}, {"timeout", "30"}}));
    // The cache file is the signal to wait for, since a good reply produces no entry in
    // netResults(). settle() then lets remaining work finish before the checks.
    ASSERT_TRUE(runUntil([&] { return cache() == fresh; }));
    settle();

    EXPECT_EQ(configVersion(), "2");
    EXPECT_EQ(section("BUS"), (Values{{"url", "http://bus/new"}, {"timeout", "30"}}));
    EXPECT_EQ(section("NETMAP"), (Values{{"url", server_->url("/netmap")}}));
    EXPECT_EQ(section("TELEMATICS"), (Values{{"url", "http://poi/"}, {"key", "k1"}}));
    // One POST to the cached host, every value of the body percent-encoded.
    const std::vector<HttpTestRequest> requests = server_->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/cfg");
    // The pipes between the three fields stay bare while the one inside the name becomes %7C, so
    // the record can still be split. The last field is 1, the version of the cached document,
    // although the server already holds version 2.
    EXPECT_EQ(requests[0].body, "conf=navi%20%26%20co%7Cx|1.0|1&deviceid=" + deviceId());
    // A good reply is not reported upward; the cache is replaced whole, 0644.
    EXPECT_THAT(netResults(), IsEmpty());
    // The mask drops the file type bits that st_mode also carries and leaves the permissions.
    struct stat info {};
    ASSERT_EQ(stat(cachePath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_THAT(strayFiles(), IsEmpty());
}

TEST_F(NetConfigTest, NextStartServesTheCacheWhenTheServerIsDown)
{
    writeCache(reply(document("1", "http://bus/old")));
    // Enciphered with the cipher's default (standard) padding, as a server
    // that does not turn it off answers: fetched, cached and read back.
    nc::Envelope standard;
    standard.padding = nc::Padding::Standard;
    const nc::Bytes fresh = reply(document("2", "http://bus/new"), standard);
    answer("/cfg", fresh);
    ASSERT_EQ(start(), 1);
    ASSERT_TRUE(runUntil([&] { return cache() == fresh; }));
    settle();
    // Ending the first run means that the second start can get version 2 only from the file, not
    // from memory.
    VMNET_Uninit();

    // Both /cfg and /bak are on this one server, so stopping it makes the first host and the
    // backup fail alike.
    server_->stop();
    EXPECT_EQ(start(), 1);
    EXPECT_EQ(section("BUS"), (Values{{"url", "http://bus/new"}, {"timeout", "30"}}));
    // The host fails, then its backup once; both failures go upward.
    ASSERT_TRUE(runUntil([] { return netResults().size() >= 2; }));
    settle();
    EXPECT_THAT(netResults(), ElementsAre(Result{VMNET_STATUS_FAILED, kTask}, Result{VMNET_STATUS_FAILED, kTask}));
    EXPECT_EQ(configVersion(), "2");
    EXPECT_EQ(section("BUS"), (Values{{"url", "http://bus/new"}, {"timeout", "30"}}));
    EXPECT_EQ(cache(), fresh);
    EXPECT_EQ(gpi::netRequestCount(), 0u) << "no further attempt";
}

// Each failed attempt adds one VMNET_STATUS_FAILED and a good reply adds nothing. So one entry
// means that the backup helped, and two mean that both hosts failed.
TEST_F(NetConfigTest, FailedRequestIsRetriedOnceAtTheBackupHost)
{
    struct Case {
        const char *name;
        int backupStatus;
        std::vector<Result> results;
        const char *busUrl;  // what BUS says afterwards
    };
    // In the second case the backup sends the same well-formed reply, but with status 500. The old
    // url must survive, which shows that the status decides before the body is looked at as a
    // configuration.
    const std::vector<Case> cases = {
        {"the backup answers", 200, {{VMNET_STATUS_FAILED, kTask}}, "http://bus/new"},
        {"the backup fails too", 500, {{VMNET_STATUS_FAILED, kTask}, {VMNET_STATUS_FAILED, kTask}}, "http://bus/old"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clearNetResults();
        // A new server starts with no routes and no recorded requests, so the count of two below
        // belongs to this case alone. It has to come before document(), which asks the server for
        // its urls.
        server_ = std::make_unique<HttpTestServer>();
        const nc::Bytes cached = reply(document("1", "http://bus/old"));
        const nc::Bytes fresh = reply(document("2", "http://bus/new"));
        writeCache(cached);
        answer("/cfg", {}, 503);
        answer("/bak", fresh, c.backupStatus);
        ASSERT_EQ(start(), 1);
        // The second request reaching the server does not mean that its answer has been handled
        // here, hence the settle() that follows.
        ASSERT_TRUE(runUntil([&] { return server_->requestCount() >= 2; }));
        settle();
        EXPECT_EQ(netResults(), c.results);
        EXPECT_EQ(section("BUS")->at("url"), c.busUrl);
        EXPECT_EQ(cache(), c.backupStatus == 200 ? fresh : cached);
        // The same request went to both hosts, and no third one follows, not
        // even from a lookup.
        settle();
        const std::vector<HttpTestRequest> requests = server_->requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].path, "/cfg");
        EXPECT_EQ(requests[1].path, "/bak");
        EXPECT_EQ(requests[1].body, requests[0].body);
        EXPECT_EQ(gpi::netRequestCount(), 0u);
        VMNET_Uninit();
    }
}

// A time-out differs from a failed request: it is reported with its own status and the backup host
// is not asked.
TEST_F(NetConfigTest, TimeOutIsReportedAsStatus3WithoutRetry)
{
    writeCache(reply(document("1", "http://bus/old")));
    HttpTestResponse slow = HttpTestResponse::text(200, "late");
    slow.delayBeforeMs = 60000;  // ended by the server's stop
    server_->route("POST", "/cfg", slow);
    ASSERT_EQ(start(), 1);
    // The request must be under way before the time-out is delivered by hand, otherwise the
    // callback would run with nothing sent and the later count of one would prove little.
    ASSERT_TRUE(server_->waitForRequests(1, kNetWaitMs));
    // The platform's time-out (its own path is covered by the platform's tests).
    VMNET_DataRecvCallbackFunc(nullptr, 0, GPI_NET_TIMEOUT, kTask, nullptr);
    // Runs what the callback may have queued, so that a retry would have its chance to start
    // before the request count is checked.
    RunLoop::main().runUntilIdle();
    EXPECT_THAT(netResults(), ElementsAre(Result{VMNET_STATUS_TIMEOUT, kTask}));
    EXPECT_EQ(server_->requestCount(), 1u);
    EXPECT_EQ(section("BUS")->at("url"), "http://bus/old");
}

TEST_F(NetConfigTest, WithoutCacheTheFirstLookupAsksAnEmptyHost)
{
    // start() returns 0 when there is no cached copy to serve and 1 when there is one. It is not a
    // report on the network.
    EXPECT_EQ(start(), 0);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(gpi::netRequestCount(), 0u) << "nothing is sent at start";
    EXPECT_THAT(netResults(), IsEmpty());

    // The first lookup sends the request (empty host, empty body): it fails,
    // and so does the one retry at the equally empty backup host.
    EXPECT_EQ(section("BUS"), std::nullopt);
    ASSERT_TRUE(runUntil([] { return netResults().size() >= 2; }));
    settle();
    EXPECT_THAT(netResults(), ElementsAre(Result{VMNET_STATUS_FAILED, kTask}, Result{VMNET_STATUS_FAILED, kTask}));
    // This lookup asks for another section, after both attempts have failed. The result count
    // below stays at two, so a further lookup does not start a new round of requests.
    EXPECT_EQ(section("NETMAP"), std::nullopt);
    settle();
    EXPECT_EQ(netResults().size(), 2u) << "no further attempt";
    EXPECT_EQ(server_->requestCount(), 0u);
    EXPECT_FALSE(std::filesystem::exists(cachePath()));
}

// A reply that is not whole and good changes nothing: neither the identity,
// nor the sections, nor the cache file.
TEST_F(NetConfigTest, HostileRepliesLeaveConfigurationAndCacheInPlace)
{
    const nc::Document good = document("2", "http://bus/new");
    // The two cut cases are taken from this good reply, so only their length is wrong.
    const nc::Bytes whole = reply(good);
    // These two documents are enciphered correctly and fail only by their content, so the refusal
    // has to come after deciphering and inflating.
    nc::Document notOk = good;
    notOk.result = "FAIL";
    nc::Document noBackup = good;
    noBackup.omit = {"CfgHostBak"};
    nc::Envelope pastTheBlock;
    // Seventeen bytes overrun the last block wherever the stream ends: even a stream that fills
    // its block may be followed by at most 16.
    pastTheBlock.afterStream = nc::Bytes(17, 0x01);
    nc::Envelope trailing;
    // Thirty-two bytes are two whole blocks, so the total length is still a multiple of 16 and a
    // length check alone would let them through.
    trailing.afterCipher = nc::Bytes(32, 0x5A);
    nc::Key otherKey = nc::engineKey();
    // One changed bit is enough for a different key; the reply keeps its length and block
    // structure, only the deciphered bytes differ.
    otherKey[0] ^= 0x01;
    struct Case {
        const char *name;
        nc::Bytes body;
    };
    // Cutting at 48 bytes leaves the IV and two whole blocks, so the stream itself must be found
    // incomplete. Cutting off 5 bytes leaves a length that is no multiple of 16, which is refused
    // before any deciphering.
    const std::vector<Case> cases = {
        {"Result not OK", reply(notOk)},
        {"no CfgHostBak", reply(noBackup)},
        {"cut short at a block", nc::Bytes(whole.begin(), whole.begin() + 48)},
        {"cut short inside a block", nc::Bytes(whole.begin(), whole.end() - 5)},
        {"more than a block after the stream", reply(good, pastTheBlock)},
        {"trailing bytes", reply(good, trailing)},
        {"another key", nc::reply(good, otherKey)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clearNetResults();
        // The refused replies were built with the urls of the server before this one, while the
        // cached document below is built with the new one. The NETMAP check therefore expects the
        // current server's url.
        server_ = std::make_unique<HttpTestServer>();
        const nc::Bytes cached = reply(document("1", "http://bus/old"));
        writeCache(cached);
        answer("/cfg", c.body);
        ASSERT_EQ(start(), 1);
        // Both structs are zeroed first and then compared as raw bytes, so a change in any field
        // of the identity would show, not only in the version.
        tagCfgIdentity before{};
        cfg_GetIdentity(&before);
        ASSERT_TRUE(server_->waitForRequests(1, kNetWaitMs));
        // An ignored reply leaves no trace to poll for: no result, no cache change. After the
        // request has arrived, settling is the only way to give it time to be processed.
        settle();
        tagCfgIdentity after{};
        cfg_GetIdentity(&after);
        EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
        EXPECT_EQ(configVersion(), "1");
        EXPECT_EQ(section("BUS"), (Values{{"url", "http://bus/old"}, {"timeout", "30"}}));
        EXPECT_EQ(section("NETMAP"), (Values{{"url", server_->url("/netmap")}}));
        EXPECT_EQ(cache(), cached);
        EXPECT_THAT(strayFiles(), IsEmpty());
        EXPECT_THAT(netResults(), IsEmpty()) << "a reply that does not parse is ignored";
        VMNET_Uninit();
    }
}

// The caller owns what it is handed and gives it back with cfg_ReleaseConfigData, which also sets
// the pointer to null. That null is needed before the same pointer can be used for another lookup.
TEST_F(NetConfigTest, SectionsAreHandedOutAsCopiesByExactName)
{
    writeCache(reply(document("1", "http://bus/old")));
    ASSERT_EQ(start(), 1);
    tagGetConfigData *bus = nullptr;
    ASSERT_EQ(cfg_GetProjectConfigData(&bus, "BUS"), 1);
    ASSERT_NE(bus, nullptr);
    EXPECT_STREQ(bus->szName, "BUS");
    ASSERT_EQ(bus->nCount, 2);
    EXPECT_STREQ(bus->pstEntries[0].szName, "url");
    EXPECT_STREQ(bus->pstEntries[0].szField, "url");
    EXPECT_STREQ(bus->pstEntries[0].szValue, "http://bus/old");
    // Asked again with the pointer still set: 0, and the copy stays.
    tagGetConfigData *kept = bus;
    EXPECT_EQ(cfg_GetProjectConfigData(&bus, "BUS"), 0);
    EXPECT_EQ(bus, kept);
    EXPECT_STREQ(bus->pstEntries[1].szValue, "30");
    cfg_ReleaseConfigData(&bus);
    EXPECT_EQ(bus, nullptr);
    // A shorter name, a longer one, another case and an empty one rule out prefix and case-blind
    // matching. "Project" is the element that holds the sections and is not a section itself.
    for (const char *name : {"BU", "BUSX", "bus", "", "Project"}) {
        EXPECT_EQ(cfg_GetProjectConfigData(&bus, name), 0) << name;
        EXPECT_EQ(bus, nullptr);
    }
    EXPECT_EQ(cfg_GetProjectConfigData(nullptr, "BUS"), 0);
}

// Readers on other threads see one whole configuration or the other, never a
// list half replaced.
TEST_F(NetConfigTest, ConcurrentReadersSeeWholeConfigurations)
{
    nc::Document first = document("1", "http://bus/one");
    nc::Document second = document("2", "http://bus/two");
    // The extra entry makes the two configurations differ in length as well as in url. A list of
    // two entries with the new url, or three with the old one, can then be recognised as a
    // mixture.
    second.sections[0].entries.push_back({"extra", "extra", "x"});
    const nc::Bytes replies[] = {reply(first), reply(second)};
    writeCache(replies[0]);
    ASSERT_EQ(start(), 1);

    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    // From here to the join no ASSERT may be used: it would return from the test with the thread
    // still joinable, and the destructor of std::thread would end the program.
    std::thread reader([&] {
        while (!stop.load()) {
            tagGetConfigData *bus = nullptr;
            ++reads;
            // A lookup that finds nothing counts as torn too, since BUS is in both configurations
            // and there must be no moment without it.
            if (cfg_GetProjectConfigData(&bus, "BUS") != 1) {
                ++torn;
                continue;
            }
            const std::string url = bus->pstEntries[0].szValue;
            const bool whole = (bus->nCount == 2 && url == "http://bus/one") ||
                               (bus->nCount == 3 && url == "http://bus/two" &&
                                std::string(bus->pstEntries[2].szValue) == "x");
            torn += whole ? 0 : 1;
            cfg_ReleaseConfigData(&bus);
        }
    });
    // The replies alternate, starting with the second: i = 0 gives replies[1], and i = 39 gives
    // replies[40 % 2], which is replies[0]. The run therefore ends on version 1, as the last check
    // expects.
    for (int i = 0; i < 40; ++i) {
        const nc::Bytes &body = replies[(i + 1) % 2];
        // Calling the callback directly puts the replacements back to back on this thread, without
        // a request for each, which gives the reader many chances to meet one.
        VMNET_DataRecvCallbackFunc(reinterpret_cast<const char *>(body.data()), static_cast<int32_t>(body.size()),
                                   GPI_NET_FINISHED, kTask, nullptr);
    }
    // The loop above may be over before the reader has been scheduled at all; without a minimum
    // number of reads the test could pass having compared nothing.
    while (reads.load() < 10) {
        std::this_thread::yield();
    }
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(configVersion(), "1");
}

// ---- The reply's layers --------------------------------------------------------------------

// The module's outputs, filled with an earlier configuration.
struct Outputs {
    tagCfgSection *sections = nullptr;
    int32_t count = 0;
    char name[CFG_PROJECT_NAME_SIZE] = "old name";
    char version[CFG_VERSION_SIZE] = "old version";
    char configVersion[CFG_VERSION_SIZE] = "old config";
    char host[CFG_HOST_SIZE] = "old host";
    char hostBak[CFG_HOST_SIZE] = "old backup";
    // Starts empty, so that a text found here after a refusal was written by that call.
    // untouched() leaves this field out, because a refused reply is expected to change it.
    char error[CFG_ERROR_SIZE] = {};

    Outputs()
    {
        // The list comes from Gmalloc because the destructor returns it with Gfree, whether it is
        // still this one or the one that a successful parse put in its place.
        sections = static_cast<tagCfgSection *>(Gmalloc(sizeof(tagCfgSection)));
        *sections = tagCfgSection{};
        std::strcpy(sections->szName, "OLD");
        count = 1;
    }
    // Two steps, in this order: CFG_FreeData needs the sections to reach what they hold, and only
    // then can the array go. The struct owns the list, so it must not be copied; two copies would
    // free the same one.
    ~Outputs()
    {
        CFG_FreeData(sections, count);
        Gfree(sections);
    }
    // The list and its count are passed by address, so a successful parse can replace both. The
    // text outputs are the fixed arrays above.
    int32_t parse(const nc::Bytes &reply)
    {
        return CFG_ConfigParse(reply.data(), static_cast<int32_t>(reply.size()), &sections, &count, name, version,
                               configVersion, host, hostBak, error);
    }
    bool untouched() const
    {
        return count == 1 && std::string(sections->szName) == "OLD" && std::string(name) == "old name" &&
               std::string(version) == "old version" && std::string(configVersion) == "old config" &&
               std::string(host) == "old host" && std::string(hostBak) == "old backup";
    }
    // Entries of sections with the same name would run together here, so it does not show whether
    // a name occurs twice; count does.
    Values values(const char *section) const
    {
        Values out;
        for (int32_t s = 0; s < count; ++s) {
            if (std::string(sections[s].szName) == section) {
                for (int32_t e = 0; e < sections[s].nCount; ++e) {
                    out[sections[s].pstEntries[e].szField] = sections[s].pstEntries[e].szValue;
                }
            }
        }
        return out;
    }
};

// The hosts are only parsed in these tests, never contacted, so no server is needed. The fields
// that are not set keep the writer's defaults, which the first test below reads back as "navi",
// "1.0" and "1".
nc::Document plainDocument()
{
    nc::Document d;
    d.cfgHost = "https://cfg.test/cfg";
    d.cfgHostBak = "https://bak.test/cfg";
    d.sections = {{"BUS", {{"url", "url", "https://bus.test/"}, {"timeout", "timeout", "40"}}},
                  {"UGC", {{"url", "url", "https://ugc.test/"}}}};
    return d;
}

TEST(NetConfigParseTest, ReplacesEverythingTogetherOnSuccess)
{
    Outputs out;
    ASSERT_EQ(out.parse(nc::reply(plainDocument(), nc::engineKey())), 1) << out.error;
    EXPECT_STREQ(out.name, "navi");
    EXPECT_STREQ(out.version, "1.0");
    EXPECT_STREQ(out.configVersion, "1");
    EXPECT_STREQ(out.host, "https://cfg.test/cfg");
    EXPECT_STREQ(out.hostBak, "https://bak.test/cfg");
    // Two and not three: the new list takes the place of the old one, and "OLD" is gone.
    ASSERT_EQ(out.count, 2);
    EXPECT_STREQ(out.sections[0].szName, "BUS");
    EXPECT_STREQ(out.sections[1].szName, "UGC");
    EXPECT_EQ(out.values("BUS"), (Values{{"url", "https://bus.test/"}, {"timeout", "40"}}));
}

TEST(NetConfigParseTest, RefusesAnyReplyThatIsNotWholeAndChangesNothing)
{
    const nc::Key key = nc::engineKey();
    const nc::Document good = plainDocument();
    const nc::Bytes whole = nc::reply(good, key);
    // Changes the document and then wraps it correctly, so a refusal is due to the content.
    auto variant = [&](auto change) {
        nc::Document d = good;
        change(d);
        return nc::reply(d, key);
    };
    // Keeps the good document and changes only how it is wrapped, so a refusal is due to the
    // layers around it.
    auto envelope = [&](auto change) {
        nc::Envelope e;
        change(e);
        return nc::reply(good, key, e);
    };
    nc::Key otherKey = key;
    otherKey[15] ^= 0x80;
    struct Case {
        const char *name;
        nc::Bytes reply;
    };
    // An identity of 33 characters and a host of 8 + 121 = 129 are refused, not cut, unlike the
    // names and values of sections. Even zeros are refused once they exceed a block, and 16 bytes
    // of 0x10 look like a complete standard padding but are followed by the real one. The case
    // without a declaration drops the first 39 characters, so it depends on what the writer puts
    // there.
    std::vector<Case> cases = {
        {"Result not OK", variant([](nc::Document &d) { d.result = "ERROR"; })},
        {"Result empty", variant([](nc::Document &d) { d.result = ""; })},
        {"identity too long", variant([](nc::Document &d) { d.projectName = std::string(33, 'n'); })},
        {"host too long", variant([](nc::Document &d) { d.cfgHost = "https://" + std::string(121, 'h'); })},
        {"stream cut short", envelope([](nc::Envelope &e) { e.cutStream = 4; })},
        {"more than a zero block after the stream",
         envelope([](nc::Envelope &e) { e.afterStream = nc::Bytes(17, 0); })},
        {"standard padding after more than a block",
         envelope([](nc::Envelope &e) {
             e.afterStream = nc::Bytes(16, 0x10);
             e.padding = nc::Padding::Standard;
         })},
        {"stream cut short, standard padding",
         envelope([](nc::Envelope &e) {
             e.cutStream = 4;
             e.padding = nc::Padding::Standard;
         })},
        {"two blocks after the cipher text", envelope([](nc::Envelope &e) { e.afterCipher = nc::Bytes(32, 0); })},
        {"another key", nc::reply(good, otherKey)},
        {"cut at a block", nc::Bytes(whole.begin(), whole.begin() + 32)},
        {"cut inside a block", nc::Bytes(whole.begin(), whole.end() - 1)},
        {"only an IV", nc::Bytes(whole.begin(), whole.begin() + 16)},
        {"empty document", nc::replyFromText("", key)},
        {"not XML", nc::replyFromText("<<<>>>", key)},
        {"no declaration", nc::replyFromText(nc::xmlText(good).substr(39), key)},
        {"root is not opt", nc::replyFromText("<?xml version=\"1.0\"?><cfg><Result>OK</Result></cfg>", key)},
        {"empty", {}},
    };
    // Leaves out one required element at a time; the element's name also serves as the name of the
    // case.
    for (const char *element : {"Result", "ProjectName", "ProjectVersion", "ConfigVersion", "CfgHost", "CfgHostBak",
                                "Project"}) {
        cases.push_back({element, variant([element](nc::Document &d) { d.omit = {element}; })});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // New outputs for each case, so that one wrongly accepted reply cannot disturb the cases
        // after it.
        Outputs out;
        EXPECT_EQ(out.parse(c.reply), 0);
        EXPECT_TRUE(out.untouched());
        EXPECT_STRNE(out.error, "") << "a reason is given";
    }
    Outputs out;
    // A null reply with a claimed length of 100 must be refused before it is read, and the error
    // buffer is null as well, so the reason must not be written blindly.
    EXPECT_EQ(CFG_ConfigParse(nullptr, 100, &out.sections, &out.count, out.name, out.version, out.configVersion,
                              out.host, out.hostBak, nullptr),
              0);
    EXPECT_TRUE(out.untouched());
}

// A complete stream is followed by the padding of its last cipher block,
// whatever the server pads with: zeros (none when the stream fills its block),
// the standard padding (one to sixteen bytes of their count, a whole block
// when the stream fills its own), or bytes of any value up to a block. The
// documents below are chosen so that their streams end at every offset of a
// block.
TEST(NetConfigParseTest, AcceptsAnyPaddingWithinTheLastBlock)
{
    const nc::Key key = nc::engineKey();
    constexpr size_t kBlock = 16;
    // A document whose zlib stream ends at offset residue of its last block.
    auto documentEndingAt = [](size_t residue) {
        // The fixed seed makes the search find the same documents on every run. It is not reset
        // between lengths, so each attempt gets new filler and not just a longer one.
        uint32_t seed = 12345;
        for (size_t length = 0; length < 4000; ++length) {
            nc::Document d = plainDocument();
            std::string filler;
            for (size_t i = 0; i < length; ++i) {
                // Unsigned arithmetic wraps, which is well defined. The pseudo-random digits
                // compress poorly, so the stream grows with the filler and its end moves through
                // the block; a repeated letter would hardly change its size.
                seed = seed * 1103515245u + 12345u;
                filler += "0123456789abcdef"[(seed >> 16) & 15];
            }
            d.sections.push_back({"AOS", {{"e", "filler", filler}}});
            if (nc::zlibWrap(nc::xmlText(d)).size() % 16 == residue) {
                return d;
            }
        }
        // Returning the plain document after the failure keeps the lambda's result valid; the test
        // is already marked as failed.
        ADD_FAILURE() << "no document ends at " << residue;
        return plainDocument();
    };
    for (size_t residue = 0; residue < kBlock; ++residue) {
        SCOPED_TRACE("stream ends at " + std::to_string(residue));
        const nc::Document d = documentEndingAt(residue);
        const size_t stream = nc::zlibWrap(nc::xmlText(d)).size();
        nc::Envelope zero;
        nc::Envelope standard;
        standard.padding = nc::Padding::Standard;
        nc::Envelope stray;  // one byte of any value, then zeros
        // With the stream ending at offset 15 this byte fills the block. At offset 0 it opens a
        // new block, which the zeros then complete.
        stray.afterStream = {0xA5};
        nc::Envelope upToTheBlock;  // arbitrary bytes that fill the block exactly
        // For a stream ending at offset 5 these are 11 bytes; for one that fills its block,
        // residue 0, they are a whole block of 16.
        upToTheBlock.afterStream = nc::Bytes(kBlock - residue, 0xC3);
        for (const auto &[name, envelope] : {std::pair{"zeros", zero}, std::pair{"standard", standard},
                                             std::pair{"a stray byte", stray},
                                             std::pair{"bytes up to the block", upToTheBlock}}) {
            SCOPED_TRACE(name);
            const nc::Bytes r = nc::reply(d, key, envelope);
            if (envelope.padding == nc::Padding::Standard) {
                // The standard padding is what OpenSSL's default writes.
                EXPECT_EQ(r.size(), 16 + (stream / kBlock + 1) * kBlock);
            }
            Outputs out;
            ASSERT_EQ(out.parse(r), 1) << out.error;
            EXPECT_STREQ(out.host, "https://cfg.test/cfg");
            EXPECT_EQ(out.values("BUS"), (Values{{"url", "https://bus.test/"}, {"timeout", "40"}}));
        }
        // One byte more than the block after the stream is refused.
        nc::Envelope beyond;
        // At offset 5 this is 12 bytes and at offset 0 it is 17, in both cases the smallest number
        // that no longer fits.
        beyond.afterStream = nc::Bytes(kBlock - residue + 1, 0x01);
        Outputs out;
        EXPECT_EQ(out.parse(nc::reply(d, key, beyond)), 0);
        EXPECT_TRUE(out.untouched());
    }
}

TEST(NetConfigParseTest, ReadsValuesAsWrittenAndCutsWhatDoesNotFit)
{
    const nc::Key key = nc::engineKey();
    // Values in CDATA sections, and in CDATA sections escaped as entities.
    for (const nc::TextForm form : {nc::TextForm::CData, nc::TextForm::EscapedCData}) {
        nc::Document d = plainDocument();
        d.textForm = form;
        // The value contains the characters that markup would claim, so it survives only if the
        // CDATA text is taken literally. The entry is called e1 but is found under "url", the text
        // of its field element.
        d.sections = {{"AOS", {{"e1", "url", "https://a.test/?x=1&y=<2>"}}}};
        Outputs out;
        ASSERT_EQ(out.parse(nc::reply(d, key)), 1) << out.error;
        EXPECT_EQ(out.values("AOS"), (Values{{"url", "https://a.test/?x=1&y=<2>"}}));
    }

    // Attribute values lose their quotes; text outside elements and
    // attributes of Project are no sections; long names and values are cut
    // (a UTF-8 character is never split).
    const std::string longSection(70, 'S');
    const std::string longEntry(40, 'e');
    // 126 letters and one character of three bytes make 129 bytes, while 127 fit. A plain cut
    // would keep the first byte of the character; it is dropped whole instead, which leaves 126.
    const std::string longValue = std::string(126, 'v') + "\xE4\xB8\xAD";
    const std::string xml = "<?xml version=\"1.0\"?><opt><Result>OK</Result><ProjectName>p</ProjectName>"
                            "<ProjectVersion>1</ProjectVersion><ConfigVersion>7</ConfigVersion>"
                            "<CfgHost>h</CfgHost><CfgHostBak>b</CfgHostBak>"
                            "<Project a=\"1\">stray text<TMC><e><field k=\"url\"/><value k='\"q\"'/></e>"
                            "<" + longEntry + "><field>" + std::string(130, 'f') + "</field><value>" + longValue +
                            "</value></" + longEntry + "><n><field>empty</field><value></value></n></TMC>"
                            "<" + longSection + "/></Project></opt>";
    Outputs out;
    ASSERT_EQ(out.parse(nc::replyFromText(xml, key)), 1) << out.error;
    // Only TMC and the long-named element count. The attribute a and the stray text inside Project
    // would make it more if they were taken for sections.
    ASSERT_EQ(out.count, 2);
    EXPECT_STREQ(out.sections[0].szName, "TMC");
    EXPECT_EQ(std::string(out.sections[1].szName), longSection.substr(0, 63));
    // A section without entries is kept with a count of 0 and is not dropped.
    EXPECT_EQ(out.sections[1].nCount, 0);
    ASSERT_EQ(out.sections[0].nCount, 3);
    const tagCfgEntry *e = out.sections[0].pstEntries;
    EXPECT_STREQ(e[0].szField, "url");
    // The single quotes that delimit the attribute are removed, the double quotes inside it belong
    // to the value and stay.
    EXPECT_STREQ(e[0].szValue, "\"q\"");
    EXPECT_EQ(std::string(e[1].szName), longEntry.substr(0, 31));
    EXPECT_EQ(std::string(e[1].szField), std::string(127, 'f'));
    EXPECT_EQ(std::string(e[1].szValue), std::string(126, 'v'));
    EXPECT_STREQ(e[2].szValue, "");
}

TEST(NetConfigParseTest, DocumentMayInflateFarBeyondTenTimesTheReplyUpToItsCap)
{
    const nc::Key key = nc::engineKey();
    auto withComment = [&](size_t size) {
        std::string xml = nc::xmlText(plainDocument());
        // The comment of blanks goes in front of Project, where it adds size but nothing that is
        // read as configuration.
        xml.insert(xml.find("<Project>"), "<!--" + std::string(size, ' ') + "-->");
        return nc::replyFromText(xml, key);
    };
    const nc::Bytes large = withComment(2 * 1024 * 1024);
    // Checks the premise of the test: should the blanks compress less well, the reply would no
    // longer exceed a factor of ten and the next check would show nothing.
    ASSERT_LT(large.size() * 10, 2u * 1024 * 1024) << "the reply compresses far below a tenth";
    Outputs out;
    EXPECT_EQ(out.parse(large), 1) << out.error;
    Outputs tooLarge;
    // Refused for its size alone, since the document is the same apart from the blanks. The limit
    // lies somewhere between the 2 MiB accepted above and these 17 MiB.
    EXPECT_EQ(tooLarge.parse(withComment(17 * 1024 * 1024)), 0);
    EXPECT_TRUE(tooLarge.untouched());
}

TEST(NetConfigParseTest, EntityRecoveryTurnsEscapedBracketsNextToTagsBack)
{
    // An escaped bracket is turned back when it touches a real one on its outer side, as in the
    // first case, where "&lt;" follows ">" and "&gt;" precedes "<". Between ordinary characters it
    // stays escaped, because there it is part of a value.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<v>&lt;![CDATA[1]]&gt;</v>", "<v><![CDATA[1]]></v>"},
        {">&lt;a", "><a"},
        {"&lt;<a", "<<a"},
        {"a&lt;b", "a&lt;b"},
        // The scan for "&lt;" stops at the first one next to no tag.
        {"a&lt;b>&lt;c", "a&lt;b>&lt;c"},
        {">&lt;a>&lt;b", "><a><b"},
        {"x&gt;<", "x><"},
        {"&gt;x>&gt;", "&gt;x>&gt;"},
        {"&amp;&quot;", "&amp;&quot;"},
        {"", ""},
    };
    for (const auto &[in, expected] : cases) {
        // The buffer is filled with Z, so the zero found at the end must have been written by the
        // call. The input's size plus one is enough, as the replacement only shortens the text.
        std::vector<char> out(in.size() + 1, 'Z');
        const int32_t length = Config_XmlLabelEntityRecover(in.c_str(), static_cast<int32_t>(in.size()), out.data());
        // A negative length would turn into a huge size_t; limiting it to 0 makes the comparison
        // fail in an orderly way.
        EXPECT_EQ(std::string(out.data(), static_cast<size_t>(std::max(length, 0))), expected) << in;
        EXPECT_EQ(out[static_cast<size_t>(length)], '\0');
    }
    tagXMLFILEACCESSOROPS ops;
    tagXMLFILEACCESSOR accessor;
    InitXmlFileAccessor(&ops, &accessor);
    char error[CFG_ERROR_SIZE] = {};
    // The text is exactly 12 bytes long and holds one quote that is never closed. The import has
    // to return 0 with a reason, and the accessor is released afterwards even though nothing was
    // loaded.
    EXPECT_EQ(Config_ImportXMLData(&ops, &accessor, "<a>\"open</a>", 12, error), 0);
    EXPECT_STREQ(error, "Unmatched quote");
    ReleaseXmlFileAccessor(&accessor);
}

TEST(NetConfigRequestTest, BodyEncodesEveryValueAndNeedsAllFour)
{
    // The strings are copied without a length check, so a case must stay within the sizes of the
    // fields. The longest used here are 32, 16, 16 and 100 characters.
    auto request = [](const char *name, const char *version, const char *config, const char *device) {
        tagCfgRequest r{};
        std::strcpy(r.szProjectName, name);
        std::strcpy(r.szProjectVersion, version);
        std::strcpy(r.szConfigVersion, config);
        std::strcpy(r.szDeviceId, device);
        return r;
    };
    struct Case {
        tagCfgRequest request;
        int32_t result;
        const char *body;
    };
    // Letters, digits and "-._~" stay as they are and other bytes become %XX, so the one character
    // of three bytes gives three groups. A plus sign is encoded too, since a form decoder would
    // read it as a space. With any of the four values empty there is no body at all.
    const std::vector<Case> cases = {
        {request("navi", "1.0", "7", "0123abcd"), 1, "conf=navi|1.0|7&deviceid=0123abcd"},
        {request("a b", "x|y", "k=v&z", "-._~"), 1, "conf=a%20b|x%7Cy|k%3Dv%26z&deviceid=-._~"},
        {request("\xE4\xB8\xAD", "1+1", "%", "id/"), 1, "conf=%E4%B8%AD|1%2B1|%25&deviceid=id%2F"},
        {request("", "1.0", "7", "d"), 0, ""},
        {request("n", "", "7", "d"), 0, ""},
        {request("n", "1.0", "", "d"), 0, ""},
        {request("n", "1.0", "7", ""), 0, ""},
    };
    for (const Case &c : cases) {
        // The old text shows that a refused request clears the output and does not leave what was
        // there before.
        char out[CFG_BODY_SIZE] = "stale";
        EXPECT_EQ(CFG_ConfigDataCombStr(&c.request, out, sizeof out), c.result) << c.body;
        EXPECT_STREQ(out, c.body);
    }
    // The longest record fits the body; a smaller output is refused whole.
    const std::string device(100, '|');
    // Only characters that need encoding are used, so every value reaches three times its length.
    const tagCfgRequest longest = request(std::string(32, '&').c_str(), std::string(16, ' ').c_str(),
                                          std::string(16, '%').c_str(), device.c_str());
    char out[CFG_BODY_SIZE];
    EXPECT_EQ(CFG_ConfigDataCombStr(&longest, out, sizeof out), 1);
    // "conf=" is 5, the name 32 * 3 = 96, the two versions 16 * 3 = 48 each, the two pipes 1 each,
    // "&deviceid=" 10 and the device 100 * 3 = 300, together 509 characters.
    EXPECT_EQ(std::strlen(out), 5u + 96 + 1 + 48 + 1 + 48 + 10 + 300);
    char small[16] = "stale";
    EXPECT_EQ(CFG_ConfigDataCombStr(&longest, small, sizeof small), 0);
    EXPECT_STREQ(small, "");
}

TEST(NetConfigKeyTest, KeyAndSigningSecretComeFromTheEnvironment)
{
    unsetenv(VMNET_CONFIG_KEY_ENV);
    const nc::Key builtIn = nc::engineKey();
    // Built before the environment changes, so that it can be tried again later under the other
    // key and once more after the setting is gone.
    const nc::Bytes byDefault = nc::reply(plainDocument(), builtIn);

    setenv(VMNET_CONFIG_KEY_ENV, "0123456789abcdef", 1);
    const nc::Key set = nc::engineKey();
    EXPECT_EQ(std::string(set.begin(), set.end()), "0123456789abcdef");
    Outputs withSetKey;
    EXPECT_EQ(withSetKey.parse(nc::reply(plainDocument(), set)), 1);
    Outputs oldReply;
    EXPECT_EQ(oldReply.parse(byDefault), 0) << "a reply for the built-in key no longer deciphers";

    // Lengths of 5, 17 and 0. A value that is not exactly 16 bytes is not cut or filled up but
    // ignored, and the built-in key applies.
    for (const char *wrong : {"short", "0123456789abcdef0", ""}) {
        setenv(VMNET_CONFIG_KEY_ENV, wrong, 1);
        EXPECT_EQ(nc::engineKey(), builtIn) << "'" << wrong << "' is not 16 bytes";
    }
    unsetenv(VMNET_CONFIG_KEY_ENV);
    Outputs again;
    // The same reply deciphers again as soon as the variable is gone, so the key is looked up at
    // each use and not kept from the first one.
    EXPECT_EQ(again.parse(byDefault), 1);

    char secret[16] = "stale";
    unsetenv(VMNET_SIGNING_SECRET_ENV);
    EXPECT_EQ(VMNET_GetSigningSecret(secret, sizeof secret), 0);
    EXPECT_STREQ(secret, "");
    setenv(VMNET_SIGNING_SECRET_ENV, "s3cret", 1);
    // The result is the length without the terminator, 0 when nothing is set.
    EXPECT_EQ(VMNET_GetSigningSecret(secret, sizeof secret), 6);
    EXPECT_STREQ(secret, "s3cret");
    // Six characters need seven bytes with the terminator. When they do not fit the result is -1
    // and the output is emptied, never a shortened secret.
    EXPECT_EQ(VMNET_GetSigningSecret(secret, 6), -1);
    EXPECT_STREQ(secret, "");
    unsetenv(VMNET_SIGNING_SECRET_ENV);
}

// The user-POI account: the user name has no default, the password falls back
// to the service's default (a non-empty value that only the settings know).
TEST(NetConfigKeyTest, UgcAccountComesFromTheEnvironment)
{
    char name[16] = "stale";
    char password[16] = "stale";
    unsetenv(VMNET_UGC_ACCOUNT_ENV);
    unsetenv(VMNET_UGC_PASSWORD_ENV);
    EXPECT_EQ(VMNET_GetUgcAccount(name, sizeof name), 0);
    EXPECT_STREQ(name, "");
    // Only the length is compared, so the test does not have to repeat the default password.
    const int32_t fallback = VMNET_GetUgcPassword(password, sizeof password);
    EXPECT_GT(fallback, 0);
    EXPECT_EQ(std::strlen(password), static_cast<size_t>(fallback));

    setenv(VMNET_UGC_ACCOUNT_ENV, "driver01", 1);
    // Set but empty is not the same as unset: unset gives the default, while an empty value is
    // taken as a choice and returns 0.
    setenv(VMNET_UGC_PASSWORD_ENV, "", 1);
    EXPECT_EQ(VMNET_GetUgcAccount(name, sizeof name), 8);
    EXPECT_STREQ(name, "driver01");
    EXPECT_EQ(VMNET_GetUgcPassword(password, sizeof password), 0) << "a password set empty stays empty";
    setenv(VMNET_UGC_PASSWORD_ENV, "pass", 1);
    EXPECT_EQ(VMNET_GetUgcPassword(password, sizeof password), 4);
    EXPECT_STREQ(password, "pass");
    // "driver01" has 8 characters and needs 9 bytes; in the same way "pass" needs 5 and is refused
    // for 4 below.
    EXPECT_EQ(VMNET_GetUgcAccount(name, 8), -1) << "does not fit";
    EXPECT_STREQ(name, "");
    EXPECT_EQ(VMNET_GetUgcPassword(password, 4), -1);
    EXPECT_STREQ(password, "");
    EXPECT_EQ(VMNET_GetUgcPassword(nullptr, 16), -1);
    unsetenv(VMNET_UGC_ACCOUNT_ENV);
    unsetenv(VMNET_UGC_PASSWORD_ENV);
}

TEST(NetConfigKeyTest, DecipheringTakesOnlyAnIvAndWholeBlocks)
{
    const nc::Bytes plain = nc::zlibWrap("<?xml version=\"1.0\"?><opt/>");
    // The fixed IV of zeros makes the cipher text the same on every run.
    const nc::Bytes reply = nc::encipher(plain, nc::engineKey(), nc::Iv{});
    std::vector<uint8_t> out(reply.size());
    ASSERT_EQ(Config_openssl_DataDecryption(reply.data(), static_cast<int32_t>(reply.size()), out.data()), 1);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), out.begin()));
    // The reply is the IV plus the cipher blocks, so the deciphered part is 16 bytes shorter than
    // the reply. What lies between the plain text and that end is padding, which is left in the
    // output for the next layer to judge.
    for (size_t i = plain.size(); i < reply.size() - 16; ++i) {
        EXPECT_EQ(out[i], 0) << "zero padding";
    }
    // 16 is an IV with no block after it; 31 and 33 lie on both sides of an IV with one block. The
    // length is refused as a whole, the last incomplete block is not just skipped.
    for (const int32_t length : {0, 16, 31, 33, static_cast<int32_t>(reply.size()) - 1}) {
        EXPECT_EQ(Config_openssl_DataDecryption(reply.data(), length, out.data()), 0) << length;
    }
    EXPECT_EQ(Config_openssl_DataDecryption(nullptr, 32, out.data()), 0);
}

}  // namespace
}  // namespace navi::test
