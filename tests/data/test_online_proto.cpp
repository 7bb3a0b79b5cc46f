// The online map-data protocol over reply streams written by tools/mapdb:
// the checksum, the request body, the temporary names, and the record parser
// fed in chunks of every size (records in order, split records, leading
// text, empty answers, end markers inside a payload), then hostile records
// that must be refused without writing anything outside the cache root, and
// the inflater's buffer, which grows with the stream up to its cap.
#include <gtest/gtest.h>

#include <malloc.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "Engine/data/netmap_loader.h"
#include "Engine/data/netmap_proto.h"
#include "Engine/frame/net/vmnet_tools.h"
#include "tools/mapdb/mapdb_online.h"

namespace navi::test {
namespace {

namespace fs = std::filesystem;
using mapdb::OnlineRecord;
using Bytes = std::vector<uint8_t>;

// Builds a test file of size bytes that is repeatable but not purely periodic: the text repeats,
// and every seventh byte on the added value rises by one, wrapping at 256. fileOf("a") starts with
// seven 'a', then seven 'b'. The text must not be empty, because its length is the divisor.
Bytes fileOf(const std::string &text, std::size_t size = 300)
{
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) {
        b[i] = static_cast<uint8_t>(text[i % text.size()] + i / 7);
    }
    return b;
}

std::string str(const Bytes &b) { return std::string(b.begin(), b.end()); }

// Gives each test its own folder under /tmp. The cache root sits one level below it, so a record
// that climbs out with "../" still lands where allFiles() sees it and TearDown() removes it.
// handed_ gathers what the parser passes to the sink, in order.
class OnlineProtoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/navi-online-proto-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        top_ = pattern;
        // The trailing slash matters: relative cache paths are appended to the root as plain text,
        // here and in onDisk().
        root_ = top_ + "/root/";
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(top_); }

    static void sink(void *user, const char *path, const uint8_t *data, int32_t length)
    {
        // Path and bytes are copied out, so the checks made after feed() returns do not depend on
        // memory the parser passed in.
        static_cast<OnlineProtoTest *>(user)->handed_.emplace_back(path, Bytes(data, data + length));
    }

    // Feeds stream in chunks of chunk bytes, parsing after each; then, when
    // final, once more as a complete reply. Returns what stays in the buffer.
    std::string feed(const Bytes &stream, std::size_t chunk, const std::string &requested, bool final = true)
    {
        // length counts the bytes not yet consumed, and each chunk is appended behind them. Since
        // the parser only takes bytes away, the leftover plus the next chunk never exceeds the
        // stream, and one buffer of the stream's size is enough. chunk must not be zero, or the
        // loop would not advance.
        std::vector<char> buffer(stream.size() + 1);
        int32_t length = 0;
        tagNETMAPPARSECTX ctx{};
        ctx.pszRoot = root_.c_str();
        ctx.pszRequested = requested.c_str();
        ctx.pfnSink = sink;
        ctx.pUser = this;
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            const std::size_t n = std::min(chunk, stream.size() - at);
            std::memcpy(buffer.data() + length, stream.data() + at, n);
            length += static_cast<int32_t>(n);
            // A return of 0 means that the parser may have more to do with what is buffered, so it
            // is called again until it answers otherwise. One chunk can hold several records, and
            // a single call would leave the later ones waiting.
            while (NetMap_FlowParseEx(&ctx, buffer.data(), &length) == 0) {
            }
        }
        // bFinal was zero while the chunks came in. Raising it tells the parser that nothing more
        // will follow, which lets it drop a record it would otherwise keep waiting for. With final
        // off this loop just repeats the ordinary parse.
        ctx.bFinal = final ? 1 : 0;
        while (NetMap_FlowParseEx(&ctx, buffer.data(), &length) == 0) {
        }
        return std::string(buffer.data(), static_cast<std::size_t>(length));
    }

    Bytes onDisk(const std::string &relative) const
    {
        // A file that cannot be opened reads as no bytes, so an empty result does not tell an
        // absent file from an empty one. allFiles() answers that question.
        std::ifstream in(root_ + relative, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Every file under the top folder, relative to it.
    std::vector<std::string> allFiles() const
    {
        std::vector<std::string> out;
        for (const auto &e : fs::recursive_directory_iterator(top_)) {
            if (e.is_regular_file()) {
                out.push_back(fs::relative(e.path(), top_).string());
            }
        }
        // Directory iteration has no defined order, so the names are sorted to let tests compare
        // against a fixed list.
        std::sort(out.begin(), out.end());
        return out;
    }

    std::string top_;
    std::string root_;
    std::vector<std::pair<std::string, Bytes>> handed_;
};

TEST(OnlineProtoBasics, ChecksumIsCrc16ArcOverThePayload)
{
    const std::string check = "123456789";
    const auto *bytes = reinterpret_cast<const uint8_t *>(check.data());
    EXPECT_EQ(NetMap_HttpGetCRC16Code(bytes, 9), 0xBB3D);  // the published check value
    // The writer in tools/mapdb has its own checksum function. Both are held to the same value,
    // since a stream written with one is checked with the other.
    EXPECT_EQ(mapdb::crc16Arc(bytes, 9), 0xBB3D);
    // No bytes give 0, and so does a null pointer, even with a length of 4 beside it.
    EXPECT_EQ(NetMap_HttpGetCRC16Code(bytes, 0), 0);
    EXPECT_EQ(NetMap_HttpGetCRC16Code(nullptr, 4), 0);
}

TEST(OnlineProtoBasics, RequestBodyCarriesTheParametersAsTheyAre)
{
    // The zeroed struct leaves every field not filled in here empty, and the expected body shows
    // "anever=" with nothing behind it. Slashes and commas in the request list go out as they are,
    // without percent encoding.
    tagNETMAPREQPARAM param{};
    std::strcpy(param.type, NETMAP_REQ_TYPE);
    std::strcpy(param.dataver, NETMAP_REQ_DATAVER);
    param.pszReqData = "overall/global.dat,chn/overall/bmd/adcode.dat";
    char body[NETMAP_BODY_SIZE];
    int32_t length = 0;
    ASSERT_EQ(NetMap_ReqComStr(&param, body, sizeof body, &length), 1);
    const std::string expected =
        "type=data&anever=&dataver=V27.0.030000.0001&reqdata=overall/global.dat,chn/overall/bmd/adcode.dat";
    EXPECT_EQ(std::string(body), expected);
    EXPECT_EQ(length, static_cast<int32_t>(expected.size()));
    // A body that does not fit is not written at all.
    char small[40] = "untouched";
    // The fixed text before the path list is already 52 characters long, so 40 bytes cannot hold
    // the body. The buffer must keep its old text, not a cut-off request.
    EXPECT_EQ(NetMap_ReqComStr(&param, small, sizeof small, &length), 0);
    EXPECT_STREQ(small, "untouched");
    EXPECT_EQ(NetMap_ReqComStr(nullptr, body, sizeof body, &length), 0);
}

// The name is cut at the first ".dat" and "copy.dat" is put in its place, so "a.dat.dat" becomes
// "acopy.dat" and not "a.datcopy.dat". A directory part before the cut is kept, which puts the
// temporary file beside its target.
TEST(OnlineProtoBasics, TemporaryNameReplacesEverythingFromTheFirstDat)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"overall/dbinfo.dat", "overall/dbinfocopy.dat"},
        {"chn/bmd/map2/34/345678/7_map.dat", "chn/bmd/map2/34/345678/7_mapcopy.dat"},
        {"a.dat.dat", "acopy.dat"},
    };
    for (const auto &[path, temporary] : cases) {
        char out[NETMAP_FULLPATH_SIZE];
        ASSERT_EQ(NetMap_RenameDat(path.c_str(), out, sizeof out), 1) << path;
        EXPECT_EQ(std::string(out), temporary);
    }
    // The first path has no ".dat" to replace. The second would become "overall/globalcopy.dat",
    // 22 characters and a NUL, which does not go into 8 bytes. Both return 0.
    char out[8];
    EXPECT_EQ(NetMap_RenameDat("overall/global", out, sizeof out), 0);
    EXPECT_EQ(NetMap_RenameDat("overall/global.dat", out, sizeof out), 0) << "does not fit";
}

TEST(OnlineProtoBasics, PathsMustStayBelowTheRoot)
{
    // Two dots count as a parent step only when they are a whole path component, so "a..b.dat"
    // passes. Backslashes, drive letters and a lone "." component are refused too, as are an empty
    // path and one of 304 characters.
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {"overall/global.dat", 1}, {"chn/bmd/map4/1/12345/0_map.dat", 1}, {"a..b.dat", 1},
        {"../evil.dat", 0},        {"chn/../../evil.dat", 0},           {"/etc/evil.dat", 0},
        {"chn\\..\\evil.dat", 0},  {"C:evil.dat", 0},                   {"chn/./a.dat", 0},
        {"", 0},                   {std::string(300, 'a') + ".dat", 0},
    };
    for (const auto &[path, safe] : cases) {
        EXPECT_EQ(NetMap_IsSafePath(path.c_str()), safe) << path;
    }
    // A path matches only as one whole item between commas. "b.da" is merely the start of an item,
    // and "a.dat,b.dat" spans two, so neither is found.
    EXPECT_EQ(NetMap_PathInList("b.dat", "a.dat,b.dat,c.dat"), 1);
    EXPECT_EQ(NetMap_PathInList("b.da", "a.dat,b.dat"), 0);
    EXPECT_EQ(NetMap_PathInList("a.dat,b.dat", "a.dat,b.dat"), 0);
}

// Dropping 4 of 10 bytes moves the other 6 to the front and zeroes the 4 bytes freed at the end.
// The comparison covers all 10 bytes, because a C string compare would stop at the first zero and
// miss stale bytes behind it.
TEST(OnlineProtoBasics, ParseBuffRestMovesTheRestToTheFront)
{
    char buffer[] = "0123456789";
    int32_t length = 10;
    ASSERT_EQ(NetMap_ParseBuffRest(buffer, &length, 4), 1);
    EXPECT_EQ(length, 6);
    EXPECT_EQ(std::string(buffer, 10), std::string("456789\0\0\0\0", 10));
    EXPECT_EQ(NetMap_ParseBuffRest(buffer, &length, 7), 0) << "more than it holds";
    EXPECT_EQ(length, 6);
    // An empty buffer is refused even when nothing is to be dropped, so 0 here does not only mean
    // that too much was asked for.
    int32_t none = 0;
    EXPECT_EQ(NetMap_ParseBuffRest(buffer, &none, 0), 0);
}

TEST(OnlineProtoBasics, CachePathGivesMeshKeyAndSubFileIndex)
{
    struct Case {
        const char *path;
        int32_t key, index;
    };
    // The key is the digit after "map" written in front of the last folder's number: map2 and
    // 345678 give 2345678, map1 and 5 give 15. The folder between them, here that number divided
    // by 10000, does not enter the key. Numbered files give their own number as index; mapchn.dat
    // gives 16 and mapengex.dat 18.
    const std::vector<Case> good = {
        {"chn/bmd/map2/34/345678/7_map.dat", 2345678, 7},
        {"chn/bmd/map2/34/345678/mapchn.dat", 2345678, 16},
        {"chn/bmd/map4/1/12345/mapengex.dat", 412345, 18},
        {"chn/bmd/map1/0/5/15_map.dat", 15, 15},
    };
    for (const Case &c : good) {
        int32_t key = 0;
        int32_t index = 0;
        // Success is 0 for this function, while its neighbours above return 1.
        ASSERT_EQ(NetMap_GetMeshIdBysubPath(c.path, &key, &index), 0) << c.path;
        EXPECT_EQ(key, c.key) << c.path;
        EXPECT_EQ(index, c.index) << c.path;
    }
    // In turn: no map folder at all, a folder that is no number, and a path that ends before the
    // file name.
    for (const char *bad : {"overall/global.dat", "chn/bmd/map2/x/7_map.dat", "chn/bmd/map2/34/345678/"}) {
        int32_t key = -1;
        int32_t index = -1;
        EXPECT_NE(NetMap_GetMeshIdBysubPath(bad, &key, &index), 0) << bad;
    }
}

TEST_F(OnlineProtoTest, RecordsAreStoredInOrderWhateverTheChunks)
{
    // The three flags stay off for an ordinary record. Further down the first is set for an empty
    // answer, the second for a wrong checksum and the third for stored deflate.
    const std::vector<OnlineRecord> records = {
        {"overall/global.dat", fileOf("global"), false, false, false},
        {"chn/bmd/map2/34/345678/7_map.dat", fileOf("mesh", 5000), false, false, false},
    };
    const std::string requested = "overall/global.dat,chn/bmd/map2/34/345678/7_map.dat";
    Bytes stream = mapdb::onlineReply(records);
    // Text in front of the first record goes with it.
    const std::string lead = "HTTP noise\r\n";
    stream.insert(stream.begin(), lead.begin(), lead.end());
    // The whole stream at once puts both records in one parse. Single bytes split every marker,
    // path and checksum at each possible place, and the other two sizes put the cuts at uneven
    // positions.
    for (std::size_t chunk : {stream.size(), std::size_t{1}, std::size_t{7}, stream.size() / 3 + 1}) {
        SCOPED_TRACE(chunk);
        // Results of the previous chunk size would satisfy the checks below, so both the list and
        // the cache root start empty in each round.
        handed_.clear();
        fs::remove_all(root_);
        fs::create_directories(root_);
        EXPECT_EQ(feed(stream, chunk, requested, false), "") << "every record complete without the end";
        ASSERT_EQ(handed_.size(), 2u);
        EXPECT_EQ(handed_[0].first, records[0].path);
        EXPECT_EQ(handed_[1].first, records[1].path);
        EXPECT_EQ(handed_[1].second, records[1].file);
        EXPECT_EQ(onDisk(records[0].path), records[0].file);
        EXPECT_EQ(onDisk(records[1].path), records[1].file);
        // No temporary copy is left behind.
        EXPECT_EQ(allFiles(), (std::vector<std::string>{"root/chn/bmd/map2/34/345678/7_map.dat",
                                                        "root/overall/global.dat"}));
    }
}

TEST_F(OnlineProtoTest, RecordWithoutPayloadIsStoredAsTheEmptyMarker)
{
    // The stored marker is 15 bytes: 13 letters and two zeros. The cache-file test below reads a
    // file of this length back as an empty slot.
    const Bytes marker = {'S', 'e', 'v', 'e', 'r', 'D', 'a', 't', 'a', 'N', 'o', 'n', 'e', 0, 0};
    const std::vector<std::string> streams = {
        str(mapdb::onlineRecord({"a.dat", {}, true, false, false})),
        std::string("Begin:a.dat;EndNetMap"),  // not even the CRC bytes
    };
    for (const std::string &s : streams) {
        handed_.clear();
        feed(Bytes(s.begin(), s.end()), s.size(), "a.dat");
        ASSERT_EQ(handed_.size(), 1u) << s;
        EXPECT_EQ(handed_[0].second, marker);
        EXPECT_EQ(onDisk("a.dat"), marker);
    }
}

TEST_F(OnlineProtoTest, EndMarkerInsideAPayloadDoesNotCutTheRecord)
{
    // Stored deflate keeps the file's bytes in the payload, marker included.
    Bytes file = fileOf("x", 400);
    // The text put into the payload is an end marker followed by the start of a record for a
    // requested path. A parser that cut at the first end marker would take both for real framing.
    const std::string inner = "EndNetMapBegin:a.dat;";
    file.insert(file.begin() + 200, inner.begin(), inner.end());
    const Bytes stream = mapdb::onlineReply({{"b.dat", file, false, false, true}, {"a.dat", fileOf("a"), false, false, false}});
    const std::string text = str(stream);
    const std::size_t embedded = text.find("EndNetMap");
    ASSERT_LT(embedded, text.rfind("EndNetMap"));

    // Up to just past the embedded marker the record is not complete yet.
    const Bytes head(stream.begin(), stream.begin() + static_cast<long>(embedded + 9));
    EXPECT_EQ(feed(head, head.size(), "a.dat,b.dat", false).size(), head.size()) << "waits for more bytes";
    EXPECT_TRUE(handed_.empty());
    // Whole, in small chunks: both records come through.
    EXPECT_EQ(feed(stream, 5, "a.dat,b.dat", false), "");
    ASSERT_EQ(handed_.size(), 2u);
    EXPECT_EQ(onDisk("b.dat"), file);
    EXPECT_EQ(onDisk("a.dat"), fileOf("a"));
}

TEST_F(OnlineProtoTest, HostileRecordsAreRefusedAndTheRestIsStored)
{
    const Bytes good = mapdb::onlineRecord({"ok.dat", fileOf("ok"), false, false, false});
    // Frames a payload with its correct checksum, low byte first. A record built this way passes
    // the checksum, so its refusal has to come from the inflater.
    const auto raw = [](const std::string &path, const Bytes &payload) {
        std::string s = "Begin:" + path + ";";
        const uint16_t crc = mapdb::crc16Arc(payload.data(), payload.size());
        s += static_cast<char>(crc & 0xFF);
        s += static_cast<char>(crc >> 8);
        s += str(payload) + "EndNetMap";
        return Bytes(s.begin(), s.end());
    };
    struct Case {
        const char *name;
        Bytes record;
    };
    // The bad paths are listed as requested, so that being unrequested is not what gets them
    // refused. Only "other.dat" is left out, for the case that tests exactly that.
    const std::string requested = "ok.dat,bad.dat,../evil.dat,/tmp/evil.dat,sub\\..\\evil.dat,nodat";
    const std::vector<Case> cases = {
        {"wrong CRC", mapdb::onlineRecord({"bad.dat", fileOf("b"), false, true, false})},
        {"dot-dot path", mapdb::onlineRecord({"../evil.dat", fileOf("e"), false, false, false})},
        {"absolute path", mapdb::onlineRecord({"/tmp/evil.dat", fileOf("e"), false, false, false})},
        {"backslash path", mapdb::onlineRecord({"sub\\..\\evil.dat", fileOf("e"), false, false, false})},
        {"path not asked for", mapdb::onlineRecord({"other.dat", fileOf("o"), false, false, false})},
        {"path without .dat", mapdb::onlineRecord({"nodat", fileOf("n"), false, false, false})},
        {"no semicolon", Bytes{'B', 'e', 'g', 'i', 'n', ':', 'x', 'E', 'n', 'd', 'N', 'e', 't', 'M', 'a', 'p'}},
        {"payload not gzip", raw("bad.dat", fileOf("not gzip"))},
        {"gzip cut short", [&] {
             Bytes gz = mapdb::gzipMember(fileOf("cut", 2000));
             gz.resize(gz.size() / 2);
             return raw("bad.dat", gz);
         }()},
        {"NUL inside the path", [&] {
             Bytes r = mapdb::onlineRecord({"bad.dat", fileOf("b"), false, false, false});
             // "Begin:" takes indexes 0 to 5, so index 8 is the 'd' of "bad.dat". The path then
             // reads "ba", a zero byte and ".dat", and would end early if taken as a C string.
             r[8] = 0;
             return r;
         }()},
    };
    for (const Case &c : cases) {
        for (bool final : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (final ? " (final)" : ""));
            handed_.clear();
            // The whole top folder is removed, not just the root, so that a file written outside
            // the root in one round cannot show up in the next.
            fs::remove_all(top_);
            fs::create_directories(root_);
            Bytes stream = c.record;
            stream.insert(stream.end(), good.begin(), good.end());
            // Even without the final call nothing may stay behind: the complete record that
            // follows is enough for the parser to give up the bad one. Without a successor a wrong
            // checksum makes it wait, as the next test shows.
            EXPECT_EQ(feed(stream, 64, requested, final), "");
            ASSERT_EQ(handed_.size(), 1u);
            EXPECT_EQ(handed_[0].first, "ok.dat");
            EXPECT_EQ(allFiles(), std::vector<std::string>{"root/ok.dat"});
        }
    }
}

TEST_F(OnlineProtoTest, RecordThatNeverChecksWaitsUntilTheReplyIsWhole)
{
    const Bytes bad = mapdb::onlineRecord({"bad.dat", fileOf("b"), false, true, false});
    EXPECT_EQ(feed(bad, bad.size(), "bad.dat", false), str(bad)) << "its real end may still come";
    EXPECT_EQ(feed(bad, bad.size(), "bad.dat", true), "") << "the reply is whole: dropped";
    EXPECT_TRUE(handed_.empty());
    EXPECT_TRUE(allFiles().empty());
}

TEST_F(OnlineProtoTest, FileThatPacksTightArrivesAndAFalseStatedSizeIsRefused)
{
    // Runs one complete record through NetMap_GetMeshData and copies the result. A length is used
    // only when the call returned 1; otherwise out becomes empty. The buffer belongs to the caller
    // and goes back through VMNet_free.
    const auto inflate = [](const Bytes &record, Bytes &out) {
        uint8_t *file = nullptr;
        int32_t length = 0;
        const int32_t ok = NetMap_GetMeshData(reinterpret_cast<const char *>(record.data()),
                                              static_cast<int32_t>(record.size()), 0, &file, &length);
        out.assign(file, file + (ok == 1 ? length : 0));
        VMNet_free(file);
        return ok;
    };
    Bytes out;
    // 64 KiB of one byte value packs far better than 30:1: the buffer grows
    // for it.
    const Bytes flat(65536, 'z');
    ASSERT_EQ(inflate(mapdb::onlineRecord({"flat.dat", flat, false, false, false}), out), 1);
    EXPECT_EQ(out, flat);
    const Bytes normal = fileOf("n", 3000);
    ASSERT_EQ(inflate(mapdb::onlineRecord({"n.dat", normal, false, false, false}), out), 1);
    EXPECT_EQ(out, normal);

    // A member that understates its size is refused: the inflater checks
    // the stated size against what it produced.
    Bytes member = mapdb::gzipMember(flat);
    // The last four bytes of a gzip member hold the unpacked size, low byte first. 100, 0, 0, 0
    // states 100 bytes where 65536 come out.
    member[member.size() - 4] = 100;
    member[member.size() - 3] = member[member.size() - 2] = member[member.size() - 1] = 0;
    Bytes lying;
    const std::string head = "Begin:lie.dat;";
    lying.insert(lying.end(), head.begin(), head.end());
    // The checksum is taken after the size was changed. Otherwise the record would already fail
    // there and the inflater would never see the false size.
    const uint16_t crc = mapdb::crc16Arc(member.data(), member.size());
    lying.push_back(static_cast<uint8_t>(crc & 0xFF));
    lying.push_back(static_cast<uint8_t>(crc >> 8));
    lying.insert(lying.end(), member.begin(), member.end());
    const std::string end = "EndNetMap";
    lying.insert(lying.end(), end.begin(), end.end());
    EXPECT_EQ(inflate(lying, out), 0);
}

// A record's framing around a payload, with its checksum.
Bytes recordOf(const std::string &path, const Bytes &payload)
{
    Bytes r;
    const std::string head = "Begin:" + path + ";";
    r.insert(r.end(), head.begin(), head.end());
    const uint16_t crc = mapdb::crc16Arc(payload.data(), payload.size());
    r.push_back(static_cast<uint8_t>(crc & 0xFF));
    r.push_back(static_cast<uint8_t>(crc >> 8));
    r.insert(r.end(), payload.begin(), payload.end());
    const std::string end = "EndNetMap";
    r.insert(r.end(), end.begin(), end.end());
    return r;
}

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes(void);  // the sanitizer's allocator
#endif

// Heap bytes in use (the sanitizer's count where it replaces the heap).
std::size_t heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    // glibc serves large requests with separate mappings, which are counted in hblkhd and not in
    // uordblks. Without the second term a huge buffer would go unnoticed.
    return m.uordblks + m.hblkhd;
#endif
}

// The output of the inflater grows with the stream, up to a cap; the size a
// gzip member states for itself sizes nothing.
TEST_F(OnlineProtoTest, InflaterGrowsWithTheStreamNotWithTheStatedSize)
{
    // 18 bytes: a gzip head and a trailer stating 4 GiB - 1, no data.
    Bytes tiny = mapdb::gzipMember({});
    // A plain gzip head is 10 bytes and the trailer 8. Everything between them, the deflate data,
    // is cut out, which leaves 18.
    tiny.erase(tiny.begin() + 10, tiny.end() - 8);
    ASSERT_EQ(tiny.size(), 18u);
    tiny[tiny.size() - 4] = tiny[tiny.size() - 3] = tiny[tiny.size() - 2] = tiny[tiny.size() - 1] = 0xFF;
    std::vector<uint8_t> out;
    EXPECT_FALSE(netmap::inflatePayload(tiny.data(), tiny.size(), 0, out));
    EXPECT_LE(out.capacity(), 10 * tiny.size()) << "sized from the stated size";
    // The same through the record parser: nothing of that size is held.
    const Bytes record = recordOf("tiny.dat", tiny);
    // The baseline is taken once the record exists, so only what the call itself keeps is counted.
    // The second reading comes before VMNet_free, so a buffer handed out would be included.
    const std::size_t before = heapInUse();
    uint8_t *file = nullptr;
    int32_t length = 0;
    EXPECT_EQ(NetMap_GetMeshData(reinterpret_cast<const char *>(record.data()), static_cast<int32_t>(record.size()),
                                 0, &file, &length),
              0);
    EXPECT_LT(heapInUse() - before, 64u * 1024u);
    VMNet_free(file);

    // Streams that pack far tighter than ten or thirty to one arrive whole;
    // the buffer grows at most to twice what they hold.
    for (const std::size_t size : {std::size_t{1} << 20, std::size_t{4} << 20}) {
        const Bytes zeros(size, 0);
        const Bytes packed = mapdb::gzipMember(zeros);
        ASSERT_LT(packed.size() * 30, size);
        // Both factors must give the same bytes and keep to the same limit, so the factor may
        // shape the first buffer but not the outcome.
        for (int32_t factor : {0, 1}) {
            ASSERT_TRUE(netmap::inflatePayload(packed.data(), packed.size(), factor, out)) << size;
            EXPECT_EQ(out, zeros);
            EXPECT_LE(out.capacity(), 2 * size);
        }
        file = nullptr;
        const Bytes r = recordOf("zeros.dat", packed);
        ASSERT_EQ(NetMap_GetMeshData(reinterpret_cast<const char *>(r.data()), static_cast<int32_t>(r.size()), 0,
                                     &file, &length),
                  1);
        EXPECT_EQ(Bytes(file, file + length), zeros);
        VMNet_free(file);
    }

    // One byte over the cap is refused, and the buffer never passes the cap.
    const Bytes over(NETMAP_INFLATE_MAX + 1, 0);
    const Bytes packed = mapdb::gzipMember(over);
    EXPECT_FALSE(netmap::inflatePayload(packed.data(), packed.size(), 1, out));
    EXPECT_LE(out.capacity(), static_cast<std::size_t>(NETMAP_INFLATE_MAX));
    // The cap itself is still allowed: exactly NETMAP_INFLATE_MAX bytes unpack, and one more is
    // refused.
    const Bytes exact(NETMAP_INFLATE_MAX, 0);
    const Bytes packedExact = mapdb::gzipMember(exact);
    EXPECT_TRUE(netmap::inflatePayload(packedExact.data(), packedExact.size(), 1, out));
    EXPECT_EQ(out.size(), exact.size());
}

TEST_F(OnlineProtoTest, CacheFileFillsItsSlotAsDataOrAsEmpty)
{
    struct Case {
        const char *name;
        std::size_t size;  // SIZE_MAX: no file
        int32_t result, state;
    };
    // The line between data and empty runs at 112 bytes: 113 count as sub-mesh data, 112 are just
    // the head. Result 3 still loads the bytes but marks the slot empty, while a file without
    // bytes is a failure with no data.
    for (const Case &c : std::vector<Case>{{"sub-mesh data", 113, 0, NETMAP_SLOT_DATA},
                                           {"file head only", 112, 3, NETMAP_SLOT_EMPTY},
                                           {"empty-answer marker", 15, 3, NETMAP_SLOT_EMPTY},
                                           {"no byte", 0, GD_ERR_FAILED, NETMAP_SLOT_NODATA},
                                           {"no file", SIZE_MAX, GD_ERR_FAILED, NETMAP_SLOT_NODATA}}) {
        SCOPED_TRACE(c.name);
        const std::string path = root_ + "7_map.dat";
        fs::remove(path);
        if (c.size != SIZE_MAX) {
            // For the zero-byte case one byte is built and none written, so the write gets a real
            // pointer and still creates an empty file.
            const Bytes bytes = fileOf("m", c.size == 0 ? 1 : c.size);
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                        static_cast<std::streamsize>(c.size));
        }
        // The reader takes 16-bit characters. Widening byte by byte is right only because this
        // path is plain ASCII.
        const std::u16string wide(path.begin(), path.end());
        tagNETMAPSUBFILE slot{};
        // The slot starts out with an old buffer and the data state, so a reader that left either
        // of them alone would be noticed.
        slot.pData = static_cast<uint8_t *>(VMNet_malloc(4));  // old data: freed
        slot.nState = NETMAP_SLOT_DATA;
        EXPECT_EQ(netmap_ReadDataFromFile(reinterpret_cast<const GCHAR *>(wide.c_str()), &slot, 1), c.result);
        EXPECT_EQ(slot.nState, c.state);
        if (c.result != GD_ERR_FAILED) {
            EXPECT_EQ(Bytes(slot.pData, slot.pData + slot.nLength), fileOf("m", c.size));
        }
        if (c.size == SIZE_MAX) {
            VMNet_free(slot.pData);  // never opened: the old data stays
        } else {
            EXPECT_EQ(netmap_ReadDataFromFile(reinterpret_cast<const GCHAR *>(wide.c_str()), &slot, 2), GD_ERR_FAILED)
                << "other modes only open the file";
            VMNet_free(slot.pData);
        }
    }
}

TEST_F(OnlineProtoTest, MissingAndEmptyFilesAreListedForAnotherTry)
{
    // One byte is enough for a file to count as present. The empty file, the absent one and the
    // path leading out of the root are all listed, in the order of the request and with their text
    // unchanged.
    fs::create_directories(root_ + "chn");
    std::ofstream(root_ + "chn/full.dat") << "x";
    std::ofstream(root_ + "chn/empty.dat");
    char list[NETMAP_PATHLIST_SIZE] = {};
    ASSERT_EQ(NetMap_GetFailedTaskFileName(root_.c_str(), "chn/full.dat,chn/empty.dat,chn/none.dat,../x.dat", list,
                                           sizeof list),
              1);
    EXPECT_STREQ(list, "chn/empty.dat,chn/none.dat,../x.dat");
}

}  // namespace
}  // namespace navi::test
