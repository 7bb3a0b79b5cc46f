// The network tools: gzip and zlib whole-buffer routines and their error
// codes, URL splitting, MD5 against RFC 1321 and OpenSSL, the request digest,
// the text-conversion hooks, decimal text of 64-bit values and the debug log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <zlib.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "Engine/frame/net/vmnet_tools.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies every character, embedded zeros included, and adds no terminator, so the vector length is
// exactly the text length.
Bytes bytesOf(const std::string &text) { return Bytes(text.begin(), text.end()); }

// The fixed seed gives the same bytes on every run, so a failing length or case can be reproduced.
Bytes randomBytes(size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes out(size);
    for (uint8_t &b : out) {
        b = static_cast<uint8_t>(random());
    }
    return out;
}

// Text that compresses well: repeated lines with a counter.
Bytes compressible(size_t size)
{
    // Whole lines are appended until the text reaches or passes the wanted size, then the resize
    // cuts the last one short. A size of 0 skips the loop and gives an empty result.
    std::string text;
    for (int i = 0; text.size() < size; ++i) {
        text += "<entry><field>url</field><value>http://host/" + std::to_string(i % 97) + "</value></entry>\n";
    }
    text.resize(size);
    return bytesOf(text);
}

// Packs with the routine under test. The length argument works both ways: it carries the capacity
// in and the bytes used out, hence the resize afterwards.
Bytes gzipOf(const Bytes &plain)
{
    // compressBound allows for zlib's 6 bytes of wrapper, while a gzip header and trailer take 10
    // + 8 = 18. The extra 32 bytes cover the difference of 12 with room to spare.
    unsigned long size = compressBound(plain.size()) + 32;
    Bytes out(size);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and so does not
    // compile in a function that returns one.
    EXPECT_EQ(compressEx(out.data(), &size, plain.data(), plain.size()), Z_OK);
    out.resize(size);
    return out;
}

// Packs with zlib's own compress, so the zlib inflate routine is checked against a stream that the
// tools did not make themselves.
Bytes zlibOf(const Bytes &plain)
{
    uLongf size = compressBound(plain.size());
    Bytes out(size);
    EXPECT_EQ(compress(out.data(), &size, plain.data(), plain.size()), Z_OK);
    out.resize(size);
    return out;
}

// Reference digest from OpenSSL as 32 lower-case hex digits. Callers compare text exactly, so a
// routine that gives upper case needs its expected value raised first.
std::string evpMd5(const Bytes &data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EXPECT_EQ(EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr), 1);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0x0F];
    }
    return text;
}

// ---- Compression ------------------------------------------------------------------

TEST(VmnetCompressionTest, GzipAndZlibRoundTrips)
{
    struct Case {
        const char *name;
        Bytes plain;
    };
    const std::vector<Case> cases = {
        {"empty", {}},
        {"one byte", {0x42}},
        {"random", randomBytes(5000, 7)},
        {"compressible, larger than any first guess", compressible(300000)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // -1 is zlib's default level, 0 stores the data without compressing it, and 1 and 9 are
        // the fastest and the strongest. Level 0 makes output larger than its input, which tests
        // the size bound.
        for (int level : {-1, 0, 1, 9}) {
            unsigned long packedSize = compressBound(c.plain.size()) + 32;
            Bytes packed(packedSize);
            ASSERT_EQ(compress2Ex(packed.data(), &packedSize, c.plain.data(), c.plain.size(), level), Z_OK);
            packed.resize(packedSize);
            // A gzip member: magic bytes 1f 8b, method 8.
            ASSERT_GE(packed.size(), 18u);
            EXPECT_EQ(packed[0], 0x1F);
            EXPECT_EQ(packed[1], 0x8B);
            EXPECT_EQ(packed[2], 8);
            // The spare byte keeps the buffer non-empty for the empty case, where a vector of size
            // 0 may hand out a null pointer.
            unsigned long outSize = c.plain.size() + 1;
            Bytes out(outSize);
            ASSERT_EQ(uncompressEx(out.data(), &outSize, packed.data(), packed.size()), Z_OK) << "level " << level;
            out.resize(outSize);
            EXPECT_EQ(out, c.plain);
        }
        const Bytes zlib = zlibOf(c.plain);
        // The capacity announced is exactly the plain size, so an exact fit must give Z_OK and not
        // Z_BUF_ERROR. For the empty case that means a capacity of 0. The buffer itself is one
        // byte larger so that its pointer is real.
        unsigned long outSize = c.plain.size();
        Bytes out(outSize + 1);
        ASSERT_EQ(Config_uncompressEx(out.data(), &outSize, zlib.data(), zlib.size()), Z_OK);
        out.resize(outSize);
        EXPECT_EQ(out, c.plain);
    }
}

TEST(VmnetCompressionTest, ErrorCodesOfDamagedWrongOrShortStreams)
{
    const Bytes plain = compressible(20000);
    const Bytes gzip = gzipOf(plain);
    const Bytes zlib = zlibOf(plain);
    // Half of the stream loses the trailer and part of the deflate data. Input then runs out while
    // the destination still has room, which must be told apart from a full destination.
    Bytes truncatedGzip(gzip.begin(), gzip.begin() + static_cast<long>(gzip.size() / 2));
    Bytes badCrc = gzip;
    // The 8-byte gzip trailer holds the CRC-32 first and the plain length after it. Size - 8 to
    // size - 5 are the CRC bytes, so size - 6 damages the CRC and leaves the length intact.
    badCrc[badCrc.size() - 6] ^= 0x01;  // the CRC-32 of the trailer
    Bytes badAdler = zlib;
    // A zlib stream ends with its 4-byte Adler-32, so flipping a bit in the last byte leaves the
    // compressed data valid and only the check fails.
    badAdler.back() ^= 0x01;
    // A zlib stream made with a preset dictionary.
    Bytes withDictionary(1024);
    {
        // Zeroing the stream sets the allocator pointers to null, which deflateInit reads as a
        // request for zlib's default allocator.
        z_stream s{};
        ASSERT_EQ(deflateInit(&s, Z_DEFAULT_COMPRESSION), Z_OK);
        static const char kDictionary[] = "entry field value url";
        // This has to come after deflateInit and before the first deflate call, since it marks the
        // stream header as needing a dictionary. The length leaves out the string's terminator.
        deflateSetDictionary(&s, reinterpret_cast<const Bytef *>(kDictionary), sizeof kDictionary - 1);
        s.next_in = const_cast<Bytef *>(plain.data());
        // The first 200 bytes are enough, as an inflater meets the dictionary request in the
        // header, before any output. That is why the table expects 0 bytes written.
        s.avail_in = 200;
        s.next_out = withDictionary.data();
        s.avail_out = static_cast<uInt>(withDictionary.size());
        ASSERT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
        withDictionary.resize(s.total_out);
        deflateEnd(&s);
    }

    using Inflate = int32_t (*)(uint8_t *, unsigned long *, const uint8_t *, unsigned long);
    // Both inflate routines share one signature, so one table can drive them. The room is the
    // buffer size and also the capacity passed in.
    struct Case {
        const char *name;
        Inflate inflate;
        const Bytes *input;
        size_t room;
        int32_t expected;
        size_t written;  // what *destLen says afterwards (SIZE_MAX: not checked)
    };
    // Damaged, foreign or unfinished input must give Z_DATA_ERROR, and a full destination
    // Z_BUF_ERROR. The written length is pinned where it is definite: 0 when the header is
    // refused, and the whole 1000 when the room runs out.
    const std::vector<Case> cases = {
        {"gzip routine refuses a zlib stream", uncompressEx, &zlib, plain.size(), Z_DATA_ERROR, 0},
        {"zlib routine refuses a gzip stream", Config_uncompressEx, &gzip, plain.size(), Z_DATA_ERROR, 0},
        {"gzip stream without its end", uncompressEx, &truncatedGzip, plain.size(), Z_DATA_ERROR, SIZE_MAX},
        {"gzip trailer CRC does not match", uncompressEx, &badCrc, plain.size(), Z_DATA_ERROR, SIZE_MAX},
        {"zlib Adler-32 does not match", Config_uncompressEx, &badAdler, plain.size(), Z_DATA_ERROR, SIZE_MAX},
        {"stream asks for a dictionary", Config_uncompressEx, &withDictionary, plain.size(), Z_DATA_ERROR, 0},
        {"destination full with input left", uncompressEx, &gzip, 1000, Z_BUF_ERROR, 1000},
        {"zlib destination full with input left", Config_uncompressEx, &zlib, 1000, Z_BUF_ERROR, 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out(c.room);
        unsigned long size = c.room;
        EXPECT_EQ(c.inflate(out.data(), &size, c.input->data(), c.input->size()), c.expected);
        if (c.written != SIZE_MAX) {
            EXPECT_EQ(size, c.written);
        }
    }

    // Deflating into too small a destination.
    Bytes small(10);
    // The gzip header alone takes 10 bytes, so this destination has no room for any compressed
    // data.
    unsigned long size = small.size();
    EXPECT_EQ(compressEx(small.data(), &size, plain.data(), plain.size()), Z_BUF_ERROR);
    EXPECT_LE(size, small.size());
    size = 100;
    // Level 12 is outside zlib's range of -1 to 9, so the error is about the argument and not
    // about space.
    EXPECT_EQ(compress2Ex(small.data(), &size, plain.data(), plain.size(), 12), Z_STREAM_ERROR);
}

TEST(VmnetCompressionTest, WholeStreamInflateGrowsToItsCapAndReportsWhatFollows)
{
    // From a first buffer of 100 bytes it takes 11 doublings, to 204800, before 200000 bytes fit,
    // so the growth path runs many times.
    const Bytes plain = compressible(200000);
    Bytes zlib = zlibOf(plain);
    // The size is taken before four more bytes are appended. The consumed count must stop at this
    // value, which lets a caller find data that follows the stream.
    const size_t streamSize = zlib.size();
    zlib.insert(zlib.end(), {0, 0, 0, 7});

    std::vector<uint8_t> out;
    size_t consumed = 0;
    // Starts at 100 bytes, doubles as needed.
    ASSERT_EQ(navi::vmnet::inflateWhole(zlib.data(), zlib.size(), 15, 100, 1 << 20, out, &consumed), Z_OK);
    EXPECT_EQ(out, plain);
    EXPECT_EQ(consumed, streamSize);
    // The cap is a hard limit.
    EXPECT_EQ(navi::vmnet::inflateWhole(zlib.data(), zlib.size(), 15, 100, plain.size() - 1, out, &consumed),
              Z_BUF_ERROR);
    // A cap equal to the plain size succeeds where one byte less failed, so the cap is inclusive.
    // Doubling from 102400 would pass 200000, so the last step has to be held to the cap.
    EXPECT_EQ(navi::vmnet::inflateWhole(zlib.data(), zlib.size(), 15, 100, plain.size(), out, &consumed), Z_OK);
    // A stream that stops early, and one whose check value is wrong.
    EXPECT_EQ(navi::vmnet::inflateWhole(zlib.data(), streamSize - 1, 15, 100, 1 << 20, out, &consumed), Z_DATA_ERROR);
    // The copy stops at the stream's end. Otherwise the last byte would be the appended 7, and
    // changing it would leave the check value untouched.
    Bytes damaged(zlib.begin(), zlib.begin() + static_cast<long>(streamSize));
    damaged.back() ^= 0x80;
    EXPECT_EQ(navi::vmnet::inflateWhole(damaged.data(), damaged.size(), 15, 100, 1 << 20, out, &consumed),
              Z_DATA_ERROR);
}

// ---- URLs ---------------------------------------------------------------------------

TEST(VmnetParseUrlTest, SplitsHostPortAndPath)
{
    // The host, port and path are the values expected in the outputs after the call. "unchanged"
    // and -7 are what the loop puts there beforehand, so they mean that nothing was written.
    struct Case {
        const char *url;
        int32_t result;
        const char *host;
        int32_t port;
        const char *path;
    };
    // 127 characters plus a terminator is the longest host accepted, and 128 is one too many.
    const std::string longHost(128, 'h');
    const std::string longestHost(127, 'h');
    const std::string withLongHost = "http://" + longHost + ":80/x";
    const std::string withLongestHost = "http://" + longestHost + ":80/x";
    // The scheme is optional, the port is required, and a missing path gives empty text. Nine port
    // digits pass, so the value may be far above 65535. An overlong host still returns 1 with port
    // and path filled in, so a result of 1 does not prove that the host was written.
    const std::vector<Case> cases = {
        {"http://navi.example:8080/a/b", 1, "navi.example", 8080, "/a/b"},
        {"https://navi.example:443/cfg?x=1", 1, "navi.example", 443, "/cfg?x=1"},
        {"127.0.0.1:9000", 1, "127.0.0.1", 9000, ""},
        {"host:123456789/p", 1, "host", 123456789, "/p"},
        {withLongestHost.c_str(), 1, longestHost.c_str(), 80, "/x"},
        // The host output stays as it was when the host is too long.
        {withLongHost.c_str(), 1, "unchanged", 80, "/x"},
        {"http://navi.example/a/b", 0, "unchanged", -7, "unchanged"},
        {"http://navi.example/a:b", 0, "unchanged", -7, "unchanged"},  // a ':' in the path is no port
        {"host:1234567890/p", 0, "unchanged", -7, "unchanged"},          // port text over 9 characters
        {"", 0, "unchanged", -7, "unchanged"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        char host[PARSEURL_HOST_SIZE] = "unchanged";
        char path[64] = "unchanged";
        int32_t port = -7;
        EXPECT_EQ(ParseUrl(c.url, host, path, sizeof path, &port), c.result);
        EXPECT_STREQ(host, c.host);
        EXPECT_EQ(port, c.port);
        EXPECT_STREQ(path, c.path);
    }
    EXPECT_EQ(ParseUrl(nullptr, nullptr, nullptr, 0, nullptr), 0);
    // A path that does not fit its output is refused before anything is written.
    char host[PARSEURL_HOST_SIZE] = "unchanged";
    // "/long/path" needs 11 bytes with its terminator, against 4 here. Host and port would both
    // have fitted, so their staying unchanged shows that the path size is checked first.
    char path[4] = "xyz";
    int32_t port = -7;
    EXPECT_EQ(ParseUrl("h:1/long/path", host, path, sizeof path, &port), 0);
    EXPECT_STREQ(host, "unchanged");
    EXPECT_STREQ(path, "xyz");
    EXPECT_EQ(port, -7);
}

// ---- Digests ---------------------------------------------------------------------------

TEST(VmnetMd5Test, MatchesTheRfcSuiteAndOpenSsl)
{
    // The test suite of RFC 1321, appendix A.5.
    const std::vector<std::pair<std::string, std::string>> suite = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto &[text, digest] : suite) {
        // 32 hex digits and the terminator, the smallest output that works.
        char out[33];
        ASSERT_EQ(pMD5fun(out, sizeof out, text.c_str()), 1);
        EXPECT_EQ(std::string(out), digest) << text;
    }
    // Any length (padding across block boundaries), fed in uneven pieces.
    for (size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u, 4099u}) {
        // MD5 appends a 0x80 byte and an 8-byte length. 55 + 9 = 64 just fills one block, while 56
        // spills into a second; 119 and 120 do the same one block later.
        const Bytes data = randomBytes(length, static_cast<uint32_t>(length));
        md5_state_t state;
        md5_init(&state);
        // The offset moves by the piece just appended, and only then does the step change: 1, 4,
        // 13, 40, 50, 9 and so on. Steps stay between 1 and 71, so the loop ends and pieces both
        // fill part of a 64-byte block and cross its edge.
        for (size_t at = 0, step = 1; at < data.size(); at += step, step = step * 3 % 71 + 1) {
            md5_append(&state, data.data() + at, static_cast<int32_t>(std::min(step, data.size() - at)));
        }
        md5_byte_t digest[16];
        md5_finish(&state, digest);
        std::string hex;
        for (md5_byte_t b : digest) {
            hex += "0123456789abcdef"[b >> 4];
            hex += "0123456789abcdef"[b & 0x0F];
        }
        EXPECT_EQ(hex, evpMd5(data)) << length;
    }
    // Room for the digits but not for the terminator, so the call is refused.
    char small[32];
    EXPECT_EQ(pMD5fun(small, sizeof small, "abc"), 0);
}

// The hooks outlive a single test, so they are cleared before and after each one. A test here must
// install whatever it relies on.
class VmnetHooksTest : public ::testing::Test {
protected:
    void SetUp() override { clearHooks(); }
    void TearDown() override { clearHooks(); }
    // Null removes the two GBK/UTF-8 hooks and the MD5 hook, but the UTF-8 to wide hook ignores
    // it. That one can therefore still be set when the next test starts.
    static void clearHooks()
    {
        VMNet_SetCodeTransFunc(nullptr, nullptr, nullptr);
        VMNet_SetMD5Func(nullptr);
    }
};

TEST_F(VmnetHooksTest, RequestDigestIsTheUpperCaseMd5OfTheUtf8Text)
{
    char out[40];
    EXPECT_EQ(MD5Func(out, sizeof out, "abc"), 0) << "no MD5 hook";

    // With no conversion hook installed the text is digested as it stands. pMD5fun gives
    // lower-case digits, so the upper case comes from MD5Func.
    VMNet_SetMD5Func(pMD5fun);
    ASSERT_EQ(MD5Func(out, sizeof out, "abc"), 1);
    EXPECT_EQ(std::string(out), "900150983CD24FB0D6963F7D28E17F72");

    // With the GBK to UTF-8 hook the digest covers the UTF-8 bytes: the GBK
    // text D6 D0 is U+4E2D, E4 B8 AD in UTF-8.
    VMNet_SetCodeTransFunc(GbkToUtf8, Utf8ToGbk, Utf8ToWcs);
    ASSERT_EQ(MD5Func(out, sizeof out, "\xD6\xD0"), 1);
    std::string expected = evpMd5(bytesOf("\xE4\xB8\xAD"));
    // toupper is undefined for negative values other than EOF, hence the cast to unsigned char
    // first.
    for (char &c : expected) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(std::string(out), expected);

    // A conversion that fails fails the digest; one that gives nothing leaves
    // the text itself to be digested.
    VMNet_SetCodeTransFunc([](char *, int32_t, const char *) -> char * { return nullptr; }, nullptr, nullptr);
    // The MD5 hook is still installed here, so the 0 can only come from the failed conversion.
    EXPECT_EQ(MD5Func(out, sizeof out, "abc"), 0);
    VMNet_SetCodeTransFunc([](char *o, int32_t, const char *) -> char * { o[0] = '\0'; return o; }, nullptr, nullptr);
    ASSERT_EQ(MD5Func(out, sizeof out, "abc"), 1);
    EXPECT_EQ(std::string(out), "900150983CD24FB0D6963F7D28E17F72");
}

TEST_F(VmnetHooksTest, SettersClearTheFirstTwoHooksButKeepTheThird)
{
    VMNet_SetCodeTransFunc(GbkToUtf8, Utf8ToGbk, Utf8ToWcs);
    VMNet_SetCodeTransFunc(nullptr, nullptr, nullptr);
    EXPECT_EQ(VMNet_GetCodeTransToUtf8(), nullptr);
    EXPECT_EQ(VMNet_GetCodeTransToGbk(), nullptr);
    EXPECT_EQ(VMNet_GetCodeTransUtf8ToWcs(), &Utf8ToWcs);
}

// ---- Conversions -------------------------------------------------------------------------

TEST(VmnetConversionTest, GbkAndUtf8BothWays)
{
    struct Case {
        const char *gbk;
        const char *utf8;
    };
    // A hex escape takes in every hex digit that follows it. The 'y' ends the escape before it,
    // where a letter such as 'a' would be read as part of the number.
    for (const Case c : {Case{"abc", "abc"}, Case{"\xD6\xD0\xCE\xC4", "\xE4\xB8\xAD\xE6\x96\x87"},
                         Case{"x\xD6\xD0y", "x\xE4\xB8\xADy"}}) {
        char out[32];
        // Success is reported by returning the output pointer itself, and failure by null.
        ASSERT_EQ(GbkToUtf8(out, sizeof out, c.gbk), out);
        EXPECT_STREQ(out, c.utf8);
        ASSERT_EQ(Utf8ToGbk(out, sizeof out, c.utf8), out);
        EXPECT_STREQ(out, c.gbk);
    }
    char out[8];
    // Empty input gives null as well, so a caller cannot tell it from a failed conversion by the
    // result alone.
    EXPECT_EQ(GbkToUtf8(out, sizeof out, ""), nullptr);
    EXPECT_EQ(Utf8ToGbk(out, sizeof out, ""), nullptr);
    // A result that would have to be cut is refused, not cut.
    EXPECT_EQ(GbkToUtf8(out, 6, "\xD6\xD0\xCE\xC4"), nullptr);  // 6 bytes and a terminator
    // The two characters take 4 bytes in GBK, so 5 would be needed with the terminator.
    EXPECT_EQ(Utf8ToGbk(out, 4, "\xE4\xB8\xAD\xE6\x96\x87"), nullptr);
    EXPECT_NE(GbkToUtf8(out, 7, "\xD6\xD0\xCE\xC4"), nullptr);
}

TEST(VmnetConversionTest, Utf8ToWcsCopiesWhatFitsWithItsTerminator)
{
    // The output size counts bytes while the result counts 16-bit units without the terminator. An
    // odd size wastes its last byte: 11 gives (11 - 2) / 2 = 4 units, the same as 10.
    struct Case {
        const char *text;
        int32_t size;  // bytes of the output
        std::u16string expected;
    };
    const std::vector<Case> cases = {
        {"abc", 10, u"abc"},
        {"abcd", 10, u"abcd"},   // 4 units and the terminator fill 10 bytes
        {"abcde", 10, u"abcd"},  // would need 12: (10 - 2) / 2 units
        {"abcdefghij", 11, u"abcd"},
        {"\xE4\xB8\xAD\xE6\x96\x87", 10, u"\u4E2D\u6587"},
        {"", 10, u""},
        {"ab", 2, u""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Four units beyond the announced size act as a guard, filled with a value that no case
        // produces. For size 10 the buffer has 9 units, and indexes 5 to 8 must keep it.
        std::vector<GCHAR> out(static_cast<size_t>(c.size) / 2 + 4, 0xEEEE);
        const int32_t units = Utf8ToWcs(out.data(), c.size, c.text);
        EXPECT_EQ(units, static_cast<int32_t>(c.expected.size()));
        EXPECT_EQ(std::u16string(out.begin(), out.begin() + units), c.expected);
        EXPECT_EQ(out[static_cast<size_t>(units)], 0);
        // Nothing is written past the output's size.
        for (size_t i = static_cast<size_t>(c.size) / 2; i < out.size(); ++i) {
            EXPECT_EQ(out[i], 0xEEEE) << i;
        }
    }
}

// ---- Numbers, version, log ------------------------------------------------------------------

TEST(VmnetNumbersTest, Myitoa64GivesDecimalTextOfAny64BitValue)
{
    // INT64_MIN has no positive counterpart in 64 bits, so simply negating it would overflow. Its
    // text is also the longest, 20 characters, so the output constant must allow at least 21.
    const std::vector<std::pair<int64_t, std::string>> cases = {
        {0, "0"},
        {-1, "-1"},
        {7, "7"},
        {1234567890123LL, "1234567890123"},
        {INT64_MAX, "9223372036854775807"},
        {INT64_MIN, "-9223372036854775808"},
    };
    for (const auto &[value, text] : cases) {
        char out[MYITOA64_SIZE];
        ASSERT_EQ(Myitoa64(value, out, sizeof out), out);
        EXPECT_EQ(std::string(out), text);
    }
    // "-10" needs 4 bytes with its terminator and is refused, while "99" fills the 3 bytes
    // exactly.
    char small[3];
    EXPECT_EQ(Myitoa64(-10, small, sizeof small), nullptr);
    EXPECT_EQ(Myitoa64(99, small, sizeof small), small);
    EXPECT_STREQ(small, "99");
    EXPECT_STREQ(VMNetParseGetVersion(), "V7.1.0000.0026");
}

TEST(VmnetLogTest, DebugLogWritesOnlyWhileOnWithTheVersionFirst)
{
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/navi-vmnet-log-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string path = folder + "/debug.log";

    const int32_t off = 0;
    const int32_t on = 1;
    // Selector 1 takes the path as text, and selector 0 takes a pointer to an int32_t switch.
    ASSERT_EQ(VMNetParseSetParam(1, path.c_str()), 1);
    VMNetParseSetParam(0, &off);
    PlatFormLog("silent %d\n", 1);
    std::string content;
    // Each call opens the file afresh and so sees its current content. A file that does not exist
    // also reads as empty text, so the check below holds whether or not setting the path creates
    // it.
    auto read = [&] {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(read(), "");

    VMNetParseSetParam(0, &on);
    PlatFormLog("line %d\n", 1);
    PlatFormLog("line %d\n", 2);
    VMNetParseSetParam(0, &off);
    content = read();
    // The pattern must match the whole file, so the line logged while the switch was off would
    // make it fail. The version line may be absent, but if present it has to come first. Each
    // entry carries a timestamp down to milliseconds.
    EXPECT_THAT(content, ::testing::MatchesRegex("(V7.1.0000.0026\n)?"
                                                 "\\[[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]{3}\\]line 1\n"
                                                 "\\[[0-9-]+ [0-9:]+\\]line 2\n"));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // read for everyone else.
    EXPECT_EQ(info.st_mode & 0777, 0644u);

    // A path that cannot be opened is dropped.
    EXPECT_EQ(VMNetParseSetParam(1, (folder + "/missing/debug.log").c_str()), 0);
    EXPECT_EQ(VMNetParseSetParam(2, nullptr), 1);
    std::filesystem::remove_all(folder);
}

}  // namespace
