/*
 * The network tools (see vmnet_tools.h): the transport and lock objects over
 * the platform interface, zlib routines for whole buffers, URL splitting, MD5
 * after RFC 1321, the text-conversion hooks over the engine's GBK and UTF-8
 * converters (gstring.h), the debug log and the C library wrappers.
 *
 * Used by the network core (vmnet_core.cpp), the project configuration
 * (vmnet_config.cpp) and the online services.
 */
#include "Engine/frame/net/vmnet_tools.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include "Engine/frame/base/gmem.h"
#include "Engine/frame/base/gstring.h"

namespace {

/* ---- zlib ------------------------------------------------------------------ */

constexpr int kGzipWindowBits = 31;  /* 15 + 16: gzip wrapper only */
// inflateInit2 accepts only the wrapper the window bits name, so a gzip stream opened with this
// value is refused as bad data, and so is a zlib stream opened with kGzipWindowBits.
constexpr int kZlibWindowBits = 15;  /* zlib wrapper, default window */
constexpr int kMemLevel = 8;

/* zlib takes at most UINT_MAX bytes per call: longer buffers go in turns. */
uInt nextChunk(unsigned long &left)
{
    // left counts what has not been handed to zlib yet. With a 64-bit long, 5,000,000,000 bytes go
    // as 4,294,967,295 and then 705,032,705. After that the result is 0, which the loops below
    // rely on to notice that a buffer is used up.
    const unsigned long chunk = left > UINT_MAX ? UINT_MAX : left;
    left -= chunk;
    return static_cast<uInt>(chunk);
}

/* One-shot inflate with zlib's uncompress result rules. */
int32_t inflateBuffer(uint8_t *dest, unsigned long *destLen, const uint8_t *source, unsigned long sourceLen,
                      int windowBits)
{
    // A null pointer is accepted only together with a size of 0. destLen is needed in both
    // directions: room on entry, bytes written on return.
    if (destLen == nullptr || (dest == nullptr && *destLen > 0) || (source == nullptr && sourceLen > 0)) {
        return Z_STREAM_ERROR;
    }
    uint8_t spare = 0;  // zlib wants somewhere to write even when nothing fits
    // The room is read before *destLen is zeroed, so a failing inflateInit2 reports 0 bytes
    // written.
    unsigned long outLeft = *destLen;
    unsigned long inLeft = sourceLen;
    *destLen = 0;
    // Zeroed allocator fields make zlib use its own allocation routines, and zeroed avail_in and
    // avail_out make the first turn of the loop load both sides.
    z_stream stream{};
    stream.next_in = const_cast<Bytef *>(source);
    stream.next_out = dest != nullptr ? dest : &spare;
    int err = inflateInit2(&stream, windowBits);
    if (err != Z_OK) {
        return err;
    }
    do {
        // Each side is refilled only once it is drained. When nothing is left to hand out the
        // refill gives 0, inflate can make no progress and returns Z_BUF_ERROR, and that ends the
        // loop.
        if (stream.avail_out == 0) {
            stream.avail_out = nextChunk(outLeft);
        }
        if (stream.avail_in == 0) {
            stream.avail_in = nextChunk(inLeft);
        }
        err = inflate(&stream, Z_NO_FLUSH);
    } while (err == Z_OK);
    *destLen = stream.total_out;
    // Full means that nothing is left in the current chunk and nothing is waiting in outLeft. The
    // sum cannot wrap, because avail_out was taken out of outLeft. If the input runs out at the
    // same moment, the full destination decides the result.
    const bool outputFull = outLeft + stream.avail_out == 0;
    inflateEnd(&stream);
    switch (err) {
        case Z_STREAM_END:
            return Z_OK;
        // No caller can supply a preset dictionary here, so a stream that asks for one counts as
        // undecodable data.
        case Z_NEED_DICT:
            return Z_DATA_ERROR;
        case Z_BUF_ERROR:
            // No progress: either the destination is full, or the input ended
            // before the stream did.
            return outputFull ? Z_BUF_ERROR : Z_DATA_ERROR;
        default:
            return err;
    }
}

// Writes one complete gzip member into a fixed buffer, the counterpart of inflateBuffer with
// kGzipWindowBits. *destLen is the room on entry and the bytes written on return, also when the
// room was too small.
int32_t deflateGzip(uint8_t *dest, unsigned long *destLen, const uint8_t *source, unsigned long sourceLen,
                    int32_t level)
{
    if (destLen == nullptr || (dest == nullptr && *destLen > 0) || (source == nullptr && sourceLen > 0)) {
        return Z_STREAM_ERROR;
    }
    uint8_t spare = 0;
    unsigned long outLeft = *destLen;
    unsigned long inLeft = sourceLen;
    *destLen = 0;
    z_stream stream{};
    int err = deflateInit2(&stream, level, Z_DEFLATED, kGzipWindowBits, kMemLevel, Z_DEFAULT_STRATEGY);
    if (err != Z_OK) {
        return err;
    }
    stream.next_in = const_cast<Bytef *>(source);
    stream.next_out = dest != nullptr ? dest : &spare;
    do {
        if (stream.avail_out == 0) {
            stream.avail_out = nextChunk(outLeft);
        }
        if (stream.avail_in == 0) {
            stream.avail_in = nextChunk(inLeft);
        }
        // inLeft is tested after the refill, so Z_FINISH is passed as soon as the last chunk is
        // loaded. Input of up to UINT_MAX bytes is therefore finished from the first call on, and
        // empty input still gives a valid empty gzip member. Testing before the refill would cost
        // one more turn.
        err = deflate(&stream, inLeft > 0 ? Z_NO_FLUSH : Z_FINISH);
    } while (err == Z_OK);
    *destLen = stream.total_out;
    deflateEnd(&stream);
    // Z_BUF_ERROR: the destination filled up before the stream was finished.
    return err == Z_STREAM_END ? Z_OK : err;
}

/* ---- MD5 (RFC 1321) ---------------------------------------------------------- */

/* T[i] = floor(2^32 * |sin(i + 1)|), the additive constants of the 64 steps. */
constexpr md5_word_t kMd5T[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
/* Left rotations of each round, four per round. */
constexpr int kMd5Shift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
/* Initial chaining words A, B, C, D. */
constexpr md5_word_t kMd5Init[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
constexpr int kMd5BlockBytes = 64;
constexpr int kMd5LengthOffset = 56;  /* the bit count goes in the block's last 8 bytes */

// kMd5Shift keeps n between 4 and 23, so neither shift count reaches 0 or 32. A shift by the full
// word width would be undefined.
md5_word_t rotl(md5_word_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Mixes one 64-byte block into the chaining words. md5_append calls it whenever state->buf is
// full; the bit count is kept there and not here.
void md5_process(md5_state_t *state, const md5_byte_t *block)
{
    md5_word_t x[16];
    for (int i = 0; i < 16; ++i) {
        // The words are put together byte by byte, lowest byte first, so the digest depends
        // neither on the host's byte order nor on the alignment of block. The bytes 01 02 03 04
        // give 0x04030201.
        x[i] = static_cast<md5_word_t>(block[4 * i]) | static_cast<md5_word_t>(block[4 * i + 1]) << 8 |
               static_cast<md5_word_t>(block[4 * i + 2]) << 16 | static_cast<md5_word_t>(block[4 * i + 3]) << 24;
    }
    md5_word_t a = state->abcd[0], b = state->abcd[1], c = state->abcd[2], d = state->abcd[3];
    for (int i = 0; i < 64; ++i) {
        const int round = i / 16;
        md5_word_t f = 0;
        int k = 0;
        // Each round has its own mixing function and its own order of reading the 16 words. Round
        // 0 reads them in sequence; round 1 starts 1, 6, 11 (i = 16 gives 81 % 16 = 1); round 2
        // starts 5, 8, 11; round 3 starts 0, 7, 14.
        switch (round) {
            case 0:
                // A bitwise choice: where b has a 1 the bit comes from c, elsewhere from d. Round
                // 1 chooses in the same way between b and c, with d as the selector.
                f = (b & c) | (~b & d);
                k = i;
                break;
            case 1:
                f = (b & d) | (c & ~d);
                k = (5 * i + 1) % 16;
                break;
            case 2:
                f = b ^ c ^ d;
                k = (3 * i + 5) % 16;
                break;
            default:
                f = c ^ (b | ~d);
                k = (7 * i) % 16;
                break;
        }
        // next needs the old values of all four words, so it is computed before they move along by
        // one place. The additions wrap modulo 2^32, as the algorithm requires.
        const md5_word_t next = b + rotl(a + f + x[k] + kMd5T[i], kMd5Shift[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    // The result is added to the previous chaining words rather than replacing them, which makes
    // the digest depend on all blocks before this one.
    state->abcd[0] += a;
    state->abcd[1] += b;
    state->abcd[2] += c;
    state->abcd[3] += d;
}

/* ---- Hooks ------------------------------------------------------------------ */

std::atomic<VMNET_MD5FUN> g_MD5{nullptr};
// The hooks are atomic so that one thread can replace them while another reads them. Each is
// replaced on its own: a reader may see a new converter in one direction and still the old one in
// the other.
std::atomic<VMNET_CODETRANSFUN> g_CodeTransToUtf8{nullptr};
std::atomic<VMNET_CODETRANSFUN> g_CodeTransToGbk{nullptr};
std::atomic<VMNET_UTF8TOWCSFUN> g_CodeTransUtf8ToWcs{nullptr};

/* ---- Debug log ---------------------------------------------------------------- */

constexpr const char *kDefaultLogPath = "./parse_debug.log";
// Room with the terminator, so a log path may have at most 259 bytes.
constexpr size_t kLogPathSize = 260;
constexpr mode_t kLogFileMode = 0644;
// Printed by VMNetParseGetVersion as "V7.1.0000.0026".
constexpr int32_t kVersion[4] = {7, 1, 0, 26};
constexpr int kMsPerSecond = 1000;

// The mutex guards all the other fields. It is not recursive, so code that holds it must not call
// PlatFormLog.
struct DebugLog {
    std::mutex mutex;
    bool on = false;
    bool headerWritten = false;  // once per process
    std::string path;            // empty: kDefaultLogPath
};

// The first call creates the state, and the language makes that safe when several threads log for
// the first time at once.
DebugLog &debugLog()
{
    static DebugLog *log = new DebugLog;  // used by late log lines at exit
    return *log;
}

/* Opens path for appending, created 0644 when missing. */
FILE *openForAppend(const char *path)
{
    // O_APPEND places each write at the current end of the file even if another process writes to
    // it too. O_CLOEXEC keeps the descriptor out of programs this process starts. The process's
    // umask may still narrow the 0644 mode.
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kLogFileMode);
    if (fd < 0) {
        return nullptr;
    }
    FILE *file = fdopen(fd, "a");
    // Once fdopen succeeds the stream owns the descriptor and fclose releases both. When it fails
    // the descriptor is still open and has to be closed here.
    if (file == nullptr) {
        close(fd);
    }
    return file;
}

// The lock is held from the test of the switch to the closing of the file, so lines of different
// threads do not mix. Because the file is opened anew for each line, a changed path takes effect
// with the next one. The caller keeps the duty to end args.
void writeLogLine(const char *format, va_list args)
{
    DebugLog &log = debugLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    if (!log.on) {
        return;
    }
    FILE *file = openForAppend(log.path.empty() ? kDefaultLogPath : log.path.c_str());
    if (file == nullptr) {
        return;
    }
    // The flag belongs to the process and not to the file: after a change of path the new file
    // gets no version line if one was already written elsewhere.
    if (!log.headerWritten) {
        std::fprintf(file, "%s\n", VMNetParseGetVersion());
        log.headerWritten = true;
    }
    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    const time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    const long ms = static_cast<long>(std::clock() / (CLOCKS_PER_SEC / kMsPerSecond)) % kMsPerSecond;
    std::fprintf(file, "[%04d-%02d-%02d %02d:%02d:%02d:%03ld]", local.tm_year + 1900, local.tm_mon + 1,
                 local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, ms);
    std::vfprintf(file, format, args);
    std::fclose(file);
}

// Stops at limit, so a text without a terminator is not read further. A result equal to limit
// means that the text is too long.
size_t textLength(const char *text, size_t limit) { return text != nullptr ? strnlen(text, limit) : 0; }

}  // namespace

/* ---- Compression ---------------------------------------------------------------- */

int32_t uncompressEx(uint8_t *dest, unsigned long *destLen, const uint8_t *source, unsigned long sourceLen)
{
    // Takes gzip data only, such as compressEx and compress2Ex write; Config_uncompressEx is the
    // one for zlib-wrapped data.
    return inflateBuffer(dest, destLen, source, sourceLen, kGzipWindowBits);
}

// zlib accepts levels 0 to 9 and -1 for its default; another level comes back as Z_STREAM_ERROR
// with 0 bytes written.
int32_t compress2Ex(uint8_t *dest, unsigned long *destLen, const uint8_t *source, unsigned long sourceLen,
                    int32_t level)
{
    return deflateGzip(dest, destLen, source, sourceLen, level);
}

int32_t compressEx(uint8_t *dest, unsigned long *destLen, const uint8_t *source, unsigned long sourceLen)
{
    return deflateGzip(dest, destLen, source, sourceLen, Z_DEFAULT_COMPRESSION);
}

// Needs the zlib wrapper, so it cannot read what compressEx produces.
int32_t Config_uncompressEx(uint8_t *dest, unsigned long *destLen, const uint8_t *source,
                            unsigned long sourceLen)
{
    return inflateBuffer(dest, destLen, source, sourceLen, kZlibWindowBits);
}

// For data whose inflated size is not known beforehand: out starts at initialSize and doubles up
// to maxSize. On success it has exactly the inflated size. After an error inside the stream it
// keeps the bytes inflated so far, so the result code must be checked before out is used.
int32_t navi::vmnet::inflateWhole(const uint8_t *source, std::size_t sourceLen, int windowBits,
                                  std::size_t initialSize, std::size_t maxSize, std::vector<uint8_t> &out,
                                  std::size_t *consumed)
{
    out.clear();
    // A limit of 0 would leave no byte to inflate into. A null source of length 0 passes this test
    // and ends as Z_DATA_ERROR, since an empty input holds no complete stream.
    if ((source == nullptr && sourceLen > 0) || maxSize == 0) {
        return Z_STREAM_ERROR;
    }
    try {
        // At least 1 byte, because doubling 0 would never grow, and at most maxSize: an
        // initialSize of 0 becomes 1, and 1000 with a maxSize of 600 becomes 600.
        out.resize(std::min(std::max<std::size_t>(initialSize, 1), maxSize));
    } catch (const std::bad_alloc &) {
        return Z_MEM_ERROR;
    }
    z_stream stream{};
    int err = inflateInit2(&stream, windowBits);
    if (err != Z_OK) {
        out.clear();
        return err;
    }
    unsigned long inLeft = sourceLen;
    stream.next_in = const_cast<Bytef *>(source);
    std::size_t written = 0;
    for (;;) {
        if (stream.avail_in == 0) {
            stream.avail_in = nextChunk(inLeft);
        }
        // Growing before the call makes sure that inflate has at least one byte of room. A
        // Z_BUF_ERROR from it then points to missing input and not to a full buffer.
        if (written == out.size()) {
            if (out.size() >= maxSize) {
                err = Z_BUF_ERROR;
                break;
            }
            try {
                // Comparing with half of maxSize avoids both an overflow of the product and a size
                // above the limit. With a maxSize of 100, a size of 30 becomes 60, and 60 becomes
                // 100.
                out.resize(out.size() > maxSize / 2 ? maxSize : out.size() * 2);
            } catch (const std::bad_alloc &) {
                err = Z_MEM_ERROR;
                break;
            }
        }
        const std::size_t room = std::min<std::size_t>(out.size() - written, UINT_MAX);
        // Set again in each turn because resize may have moved the storage, which would leave the
        // old pointer dangling.
        stream.next_out = out.data() + written;
        stream.avail_out = static_cast<uInt>(room);
        err = inflate(&stream, Z_NO_FLUSH);
        // What was offered minus what is left over is what this call wrote. written stays an index
        // into out and so survives a move of the storage.
        written += room - stream.avail_out;
        if (err == Z_STREAM_END) {
            break;
        }
        // Without this test a cut stream would loop for ever, since Z_BUF_ERROR otherwise just
        // asks for another turn.
        if (err == Z_BUF_ERROR && stream.avail_in == 0 && inLeft == 0) {
            err = Z_DATA_ERROR;  // the input ended before the stream did
            break;
        }
        if (err != Z_OK && err != Z_BUF_ERROR) {
            break;
        }
    }
    // Tells the caller where the data behind the stream begins; such trailing bytes are no error.
    // It is also set when inflating fails, but not on the early returns above, where the caller's
    // value stays as it was.
    if (consumed != nullptr) {
        *consumed = stream.total_in;
    }
    inflateEnd(&stream);
    // Cuts off the part of the last doubling that was not filled.
    out.resize(written);
    if (err == Z_STREAM_END) {
        return Z_OK;
    }
    return err == Z_NEED_DICT ? Z_DATA_ERROR : err;
}

/* ---- URLs ---------------------------------------------------------------------- */

int32_t ParseUrl(const char *url, char *host, char *path, int32_t pathSize, int32_t *port)
{
    // Every return of 0 in this function comes before the first write, so host, path and port keep
    // their old contents on failure.
    if (url == nullptr || url[0] == '\0') {
        return 0;
    }
    // The scheme is skipped whatever it is (http or https): the address keeps
    // its scheme elsewhere, only host, port and path are wanted here.
    const char *start = url;
    if (const char *mark = std::strstr(url, "://")) {
        // A scheme: a letter, then letters, digits, '+', '-' or '.'.
        bool scheme = mark > url;
        for (const char *c = url; scheme && c < mark; ++c) {
            const bool letter = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z');
            const bool other = (*c >= '0' && *c <= '9') || *c == '+' || *c == '-' || *c == '.';
            // A digit, '+', '-' or '.' counts only after the first character; the first one must
            // be a letter.
            scheme = letter || (c > url && other);
        }
        if (scheme) {
            start = mark + 3;
        }
    }
    // The port belongs to the authority: a ':' in the path does not count.
    const char *slash = std::strchr(start, '/');
    // Without a slash the authority runs to the end of the text and the path comes out empty.
    const char *authorityEnd = slash != nullptr ? slash : start + std::strlen(start);
    const char *colon = static_cast<const char *>(std::memchr(start, ':', static_cast<size_t>(authorityEnd - start)));
    if (colon == nullptr) {
        return 0;
    }
    const size_t portLength = static_cast<size_t>(authorityEnd - (colon + 1));
    // The limit makes sure that the copy fits portText and leaves its terminating zero in place.
    // An empty port passes and reads as 0.
    if (portLength > PARSEURL_PORT_DIGITS) {
        return 0;
    }
    const size_t pathLength = slash != nullptr ? std::strlen(slash) : 0;
    if (path != nullptr && (pathSize <= 0 || pathLength >= static_cast<size_t>(pathSize))) {
        return 0;
    }
    const size_t hostLength = static_cast<size_t>(colon - start);
    if (host != nullptr && hostLength < PARSEURL_HOST_SIZE) {
        std::memcpy(host, start, hostLength);
        host[hostLength] = '\0';
    }
    char portText[PARSEURL_PORT_DIGITS + 1] = {};
    std::memcpy(portText, colon + 1, portLength);
    if (port != nullptr) {
        *port = std::atoi(portText);
    }
    if (path != nullptr) {
        // With no slash the length is 0, and the empty text only provides the valid pointer that
        // memcpy demands even then.
        std::memcpy(path, slash != nullptr ? slash : "", pathLength);
        path[pathLength] = '\0';
    }
    return 1;
}

/* ---- MD5 -------------------------------------------------------------------------- */

void md5_init(md5_state_t *state)
{
    if (state == nullptr) {
        return;
    }
    // count holds the message length in bits, low word first. md5_append derives its position in
    // buf from it, so a state must pass through here before its first use and again before each
    // new message.
    state->count[0] = state->count[1] = 0;
    std::memcpy(state->abcd, kMd5Init, sizeof(kMd5Init));
    std::memset(state->buf, 0, sizeof(state->buf));
}

// Collects data in state->buf and processes each block that fills up, so a message may arrive in
// pieces of any size and gives the same digest as in one piece.
void md5_append(md5_state_t *state, const md5_byte_t *data, int32_t nbytes)
{
    if (state == nullptr || data == nullptr || nbytes <= 0) {
        return;
    }
    // The position must be read before count is raised. After 70 bytes the count is 560 bits, 560
    // >> 3 is 70, and 70 % 64 puts the next byte at position 6. The low word is enough, as the
    // high word stands for multiples of 64 bytes.
    size_t offset = (state->count[0] >> 3) % kMd5BlockBytes;
    const md5_word_t bits = static_cast<md5_word_t>(nbytes) << 3;
    // The shift by 3 above pushes the top three bits of nbytes out of the low word; they belong in
    // the high word.
    state->count[1] += static_cast<md5_word_t>(nbytes) >> 29;
    state->count[0] += bits;
    // An unsigned sum smaller than one of its parts has wrapped, so a carry goes into the high
    // word.
    if (state->count[0] < bits) {
        ++state->count[1];
    }
    size_t left = static_cast<size_t>(nbytes);
    while (left > 0) {
        // Takes what is left or what the block still needs, whichever is less. With 60 bytes
        // waiting and 10 arriving, 4 complete the block and the other 6 start the next one.
        const size_t take = std::min(left, kMd5BlockBytes - offset);
        std::memcpy(state->buf + offset, data, take);
        data += take;
        left -= take;
        offset += take;
        if (offset == kMd5BlockBytes) {
            md5_process(state, state->buf);
            offset = 0;
        }
    }
}

// Padding goes through md5_append and changes the state, so the digest can be taken once; md5_init
// must run before the state is used again.
void md5_finish(md5_state_t *state, md5_byte_t digest[16])
{
    if (state == nullptr || digest == nullptr) {
        return;
    }
    md5_byte_t length[8];
    for (int i = 0; i < 8; ++i) {
        // The bit count is saved before the padding is appended, because md5_append would count
        // the padding as part of the message. The low byte comes first, as in the message words.
        length[i] = static_cast<md5_byte_t>(state->count[i / 4] >> (8 * (i % 4)));
    }
    // Padding: one 1 bit, zeros up to 56 bytes mod 64, then the bit count.
    static constexpr md5_byte_t kPad[kMd5BlockBytes] = {0x80};
    const size_t offset = (state->count[0] >> 3) % kMd5BlockBytes;
    // The padding has 1 to 64 bytes, which is why kPad is a whole block. At offset 3 it takes 53
    // bytes, at 55 just 1. At 56 there is no room left for the 0x80 byte before the length, so it
    // takes 64 and runs into another block.
    const size_t padLength = offset < kMd5LengthOffset ? kMd5LengthOffset - offset
                                                       : kMd5BlockBytes + kMd5LengthOffset - offset;
    md5_append(state, kPad, static_cast<int32_t>(padLength));
    // These 8 bytes complete the block, so md5_append processes it and abcd holds the final value.
    md5_append(state, length, 8);
    for (int i = 0; i < 16; ++i) {
        digest[i] = static_cast<md5_byte_t>(state->abcd[i / 4] >> (8 * (i % 4)));
    }
}

int32_t pMD5fun(char *out, int32_t outSize, const char *text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    // 32 hex digits and the terminator need 33 bytes.
    if (out == nullptr || text == nullptr || outSize < 33) {
        return 0;
    }
    md5_state_t state;
    md5_init(&state);
    size_t left = std::strlen(text);
    const auto *bytes = reinterpret_cast<const md5_byte_t *>(text);
    while (left > 0) {
        // md5_append takes a 32-bit count, so longer texts go in pieces.
        const int32_t take = left > INT32_MAX ? INT32_MAX : static_cast<int32_t>(left);
        md5_append(&state, bytes, take);
        bytes += take;
        left -= static_cast<size_t>(take);
    }
    md5_byte_t digest[16];
    md5_finish(&state, digest);
    for (int i = 0; i < 16; ++i) {
        // The upper half of each byte comes first: 0x3f is written as "3f".
        out[2 * i] = kHex[digest[i] >> 4];
        out[2 * i + 1] = kHex[digest[i] & 0x0F];
    }
    out[32] = '\0';
    return 1;
}

// Hashes the UTF-8 form of text with the installed MD5 hook and turns the hex digits into
// capitals, whereas pMD5fun itself writes small ones. Without a hook it returns 0 and leaves out
// alone.
int32_t MD5Func(char *out, int32_t outSize, const char *text)
{
    // The hook is loaded once, so the pointer tested for null is the one called, even if
    // VMNet_SetMD5Func runs in between.
    const VMNET_MD5FUN md5 = g_MD5.load();
    if (md5 == nullptr || out == nullptr || text == nullptr || outSize <= 0) {
        return 0;
    }
    const VMNET_CODETRANSFUN toUtf8 = g_CodeTransToUtf8.load();
    std::vector<char> utf8;
    const char *input = text;
    if (toUtf8 != nullptr) {
        // Each GBK character of one or two bytes becomes at most three UTF-8
        // bytes: twice the length is always room enough.
        const size_t length = std::strlen(text);
        // Keeps 2 * length + 2 within the 32-bit size that the converter takes.
        if (length > INT32_MAX / 2 - 2) {
            return 0;
        }
        try {
            utf8.assign(2 * length + 2, '\0');
        } catch (const std::bad_alloc &) {
            return 0;
        }
        if (toUtf8(utf8.data(), static_cast<int32_t>(utf8.size()), text) == nullptr) {
            return 0;
        }
        // If the converter returns an empty text, the original bytes are hashed instead.
        if (utf8[0] != '\0') {
            input = utf8.data();
        }
    }
    // Cleared before the hook runs, so the loop below finds a zero behind a digest shorter than
    // the buffer. text must not share memory with out, since it may still be the input at this
    // point.
    std::memset(out, 0, static_cast<size_t>(outSize));
    if (md5(out, outSize, input) == 0) {
        return 0;
    }
    for (int32_t i = 0; i < outSize && out[i] != '\0'; ++i) {
        if (out[i] >= 'a' && out[i] <= 'z') {
            out[i] = static_cast<char>(out[i] - 'a' + 'A');
        }
    }
    return 1;
}

/* ---- Text conversion -------------------------------------------------------------------- */

char *GbkToUtf8(char *out, int32_t size, const char *text)
{
    if (out == nullptr || size <= 0 || text == nullptr) {
        return nullptr;
    }
    // Every GBK character takes at least one byte: as many units as bytes suffice.
    const size_t length = std::strlen(text);
    // length + 1 units must fit the 32-bit size passed to Gmbstowcs.
    if (length >= INT32_MAX) {
        return nullptr;
    }
    std::vector<GCHAR> wide;
    try {
        wide.assign(length + 1, 0);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    // GBK is converted by way of 16-bit units, as the engine's converters all have those on one
    // side.
    if (Gmbstowcs(wide.data(), static_cast<int32_t>(wide.size()), text) <= 0) {
        return nullptr;
    }
    // A result cut to fit would be a different text (and a wrong signature).
    if (Gwcstoutf8(nullptr, 0, wide.data()) > size - 1) {
        return nullptr;
    }
    Gwcstoutf8(out, size - 1, wide.data());
    return out;
}

char *Utf8ToGbk(char *out, int32_t size, const char *text)
{
    if (out == nullptr || size <= 0 || text == nullptr) {
        return nullptr;
    }
    const size_t length = std::strlen(text);
    // The GBK buffer below has 2 * length + 1 bytes, and that number has to fit 32 bits.
    if (length >= INT32_MAX / 2) {
        return nullptr;
    }
    std::vector<GCHAR> wide;
    std::vector<char> narrow;
    try {
        // Sized for the worst case: each UTF-8 byte gives at most one 16-bit unit, and each unit
        // at most two GBK bytes.
        wide.assign(length + 1, 0);
        narrow.assign(2 * length + 1, '\0');
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    if (Gutf8towcs(wide.data(), static_cast<int32_t>(length), text) <= 0) {
        return nullptr;
    }
    const int32_t written = Gwcstombs(narrow.data(), static_cast<int32_t>(narrow.size()), wide.data());
    // The text is converted into a private buffer first, so a result that does not fit leaves out
    // untouched instead of cut. One byte of size is reserved for the terminator.
    if (written <= 0 || written > size - 1) {
        return nullptr;
    }
    std::memcpy(out, narrow.data(), static_cast<size_t>(written) + 1);
    return out;
}

int32_t Utf8ToWcs(GCHAR *out, int32_t size, const char *text)
{
    // size counts bytes, not units: below 2 there is no room even for the terminator.
    if (out == nullptr || size < 2 || text == nullptr) {
        return 0;
    }
    const size_t length = std::strlen(text);
    if (length >= INT32_MAX) {
        out[0] = 0;
        return 0;
    }
    std::vector<GCHAR> wide;
    try {
        wide.assign(length + 1, 0);
    } catch (const std::bad_alloc &) {
        out[0] = 0;
        return 0;
    }
    const int32_t units = Gutf8towcs(wide.data(), static_cast<int32_t>(length), text);
    const int32_t capacity = size / 2;  // units, terminator included
    // Unlike the two converters above, this one cuts a long text to fit. With 10 units and a size
    // of 10 bytes the capacity is 5, so (10 - 2) / 2 = 4 units are copied and the fifth place
    // holds the terminator.
    const int32_t copied = units + 1 <= capacity ? units : (size - 2) / 2;
    std::memcpy(out, wide.data(), sizeof(GCHAR) * static_cast<size_t>(copied));
    out[copied] = 0;
    return copied;
}

void VMNet_SetCodeTransFunc(VMNET_CODETRANSFUN toUtf8, VMNET_CODETRANSFUN toGbk, VMNET_UTF8TOWCSFUN utf8ToWcs)
{
    g_CodeTransToUtf8.store(toUtf8);
    g_CodeTransToGbk.store(toGbk);
    // A null here keeps the installed function, whereas a null for the first two removes theirs.
    // MD5Func then hashes its text unconverted.
    if (utf8ToWcs != nullptr) {
        g_CodeTransUtf8ToWcs.store(utf8ToWcs);
    }
}

// A null hook switches MD5Func off; it then returns 0.
void VMNet_SetMD5Func(VMNET_MD5FUN md5) { g_MD5.store(md5); }
VMNET_CODETRANSFUN VMNet_GetCodeTransToUtf8(void) { return g_CodeTransToUtf8.load(); }
VMNET_CODETRANSFUN VMNet_GetCodeTransToGbk(void) { return g_CodeTransToGbk.load(); }
VMNET_UTF8TOWCSFUN VMNet_GetCodeTransUtf8ToWcs(void) { return g_CodeTransUtf8ToWcs.load(); }
VMNET_MD5FUN VMNet_GetMD5Func(void) { return g_MD5.load(); }

/* ---- Version, logs, numbers ----------------------------------------------------------------- */

const char *VMNetParseGetVersion(void)
{
    // The 14 characters and the terminator fit the 16 bytes. The text is formatted once and never
    // changed afterwards, so callers may keep the pointer and read it from different threads.
    static char version[16];
    static std::once_flag written;
    std::call_once(written, [] {
        std::snprintf(version, sizeof(version), "V%d.%d.%04d.%04d", kVersion[0], kVersion[1], kVersion[2],
                      kVersion[3]);
    });
    return version;
}

int32_t VMNetParseSetParam(int32_t id, const void *value)
{
    DebugLog &log = debugLog();
    if (id == 0) {
        std::lock_guard<std::mutex> lock(log.mutex);
        // For id 0 the value points to a 32-bit switch; a null pointer turns the log off.
        log.on = value != nullptr && *static_cast<const int32_t *>(value) != 0;
        return 1;
    }
    // Unknown ids are accepted without effect, and so is a null path, which leaves the current one
    // in place.
    if (id != 1 || value == nullptr) {
        return 1;
    }
    const char *path = static_cast<const char *>(value);
    const size_t length = textLength(path, kLogPathSize);
    bool usable = length > 0 && length < kLogPathSize;
    if (usable) {
        // Opening is the test itself, so a missing file is created here even while the log is off.
        // It happens before the lock is taken, so other threads' log lines do not wait for it.
        FILE *probe = openForAppend(path);
        usable = probe != nullptr;
        if (probe != nullptr) {
            std::fclose(probe);
        }
    }
    {
        std::lock_guard<std::mutex> lock(log.mutex);
        // An empty path makes writeLogLine fall back to kDefaultLogPath.
        log.path = usable ? std::string(path, length) : std::string();
    }
    if (!usable) {
        // This must come after the block above has released the mutex, because PlatFormLog takes
        // it again and would block. The precision keeps the output to the bytes measured, as a
        // path that is too long may have no terminator within the limit.
        PlatFormLog("%.*s cannot open!", static_cast<int>(length), path);
        return 0;
    }
    return 1;
}

void PlatFormLog(const char *format, ...)
{
    if (format == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    writeLogLine(format, args);
    va_end(args);
}

// These four drop what they are given; PlatFormLog is the one that writes.
void GNNLog(const char *format, ...) { (void)format; }
void GNNLogW(const GCHAR *format, ...) { (void)format; }
void GNNRetLog(int32_t result) { (void)result; }
void SetLogInfo(const char *info) { (void)info; }

void GetMemoryInfo(int32_t *used, int32_t *peak)
{
    if (used != nullptr) {
        *used = 0;
    }
    if (peak != nullptr) {
        *peak = 0;
    }
}

char *Myitoa64(int64_t value, char *buffer, int32_t size)
{
    if (buffer == nullptr || size <= 0) {
        return nullptr;
    }
    char digits[MYITOA64_SIZE];
    int n = 0;
    // The magnitude in unsigned arithmetic, so that INT64_MIN needs no special case.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    // The digits come out lowest first. The body runs at least once, so 0 gives "0" and not an
    // empty text.
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    const int32_t length = n + (value < 0 ? 1 : 0);
    // The terminator needs a place too. -120 collects "021", has a length of 4 with its sign and
    // so needs a size of at least 5; with less, the buffer is emptied and null returned.
    if (length >= size) {
        buffer[0] = '\0';
        return nullptr;
    }
    int32_t at = 0;
    if (value < 0) {
        buffer[at++] = '-';
    }
    while (n > 0) {
        buffer[at++] = digits[--n];
    }
    buffer[at] = '\0';
    return buffer;
}

/* ---- Thin wrappers ---------------------------------------------------------------------------- */

void *vmnet_calloc(size_t count, size_t size) { return std::calloc(count, size); }
void *vmnet_malloc(size_t size) { return std::malloc(size); }
// When this fails the old block stays valid, so its pointer must not be overwritten before the
// result has been checked.
void *vmnet_realloc(void *p, size_t size) { return std::realloc(p, size); }
void vmnet_free(void *p) { std::free(p); }
// These two go to the engine's allocator and the vmnet_ functions above to the C library's. A
// block has to be given back to the family it came from.
void *VMNet_malloc(size_t size) { return Gmalloc(size); }
void VMNet_free(void *p) { Gfree(p); }
// Despite their prefix these two use the C allocator, so their blocks belong with vmnet_free.
void *Gcalloc(size_t count, size_t size) { return std::calloc(count, size); }
void *Grealloc(void *p, size_t size) { return std::realloc(p, size); }
void *vmnet_memset(void *dst, int32_t value, size_t size) { return std::memset(dst, value, size); }
void *vmnet_memcpy(void *dst, const void *src, size_t size) { return std::memcpy(dst, src, size); }

GCHAR *vmnet_wcsdup(const GCHAR *text)
{
    if (text == nullptr) {
        return nullptr;
    }
    size_t length = 0;
    while (text[length] != 0) {
        ++length;
    }
    // calloc supplies the terminating zero, so just the units before it are copied. The caller
    // owns the copy and releases it with vmnet_free.
    auto *copy = static_cast<GCHAR *>(std::calloc(length + 1, sizeof(GCHAR)));
    if (copy != nullptr) {
        std::memcpy(copy, text, sizeof(GCHAR) * length);
    }
    return copy;
}

FILE *vmnet_fopen(const char *path, const char *mode)
{
    // The C library leaves null arguments undefined, so the file wrappers test them and return the
    // failure value of the function they wrap.
    return path != nullptr && mode != nullptr ? std::fopen(path, mode) : nullptr;
}
size_t vmnet_fread(void *buffer, size_t size, size_t count, FILE *file)
{
    return file != nullptr ? std::fread(buffer, size, count, file) : 0;
}
size_t vmnet_fwrite(const void *buffer, size_t size, size_t count, FILE *file)
{
    return file != nullptr ? std::fwrite(buffer, size, count, file) : 0;
}
int32_t vmnet_fseek(FILE *file, long offset, int32_t origin) { return file != nullptr ? std::fseek(file, offset, origin) : -1; }
long vmnet_ftell(FILE *file) { return file != nullptr ? std::ftell(file) : -1; }
int32_t vmnet_fclose(FILE *file) { return file != nullptr ? std::fclose(file) : EOF; }
// Null is passed on deliberately here: for fflush it is a valid argument that flushes all open
// output streams.
int32_t vmnet_fflush(FILE *file) { return std::fflush(file); }

int32_t vmnet_printf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int32_t written = std::vprintf(format, args);
    va_end(args);
    return written;
}

int32_t vmnet_fprintf(FILE *file, const char *format, ...)
{
    if (file == nullptr) {
        return -1;
    }
    va_list args;
    va_start(args, format);
    const int32_t written = std::vfprintf(file, format, args);
    va_end(args);
    return written;
}

int32_t vmnet_feof(FILE *file)
{
    (void)file;
    return 0;
}
int32_t vmnet_mkdir(const char *path)
{
    (void)path;
    return 0;
}
int32_t vmnet_file_exist(const char *path)
{
    (void)path;
    return 0;
}
int32_t vmnet_file_delete(const char *path)
{
    (void)path;
    return 0;
}
int32_t vmnet_getFileUnderDir(const char *folder, void *list)
{
    (void)folder;
    (void)list;
    return 0;
}
void vmnet_clearerr(FILE *file) { (void)file; }

/* ---- Transport and lock -------------------------------------------------------------------- */

CNetCommTool::~CNetCommTool() { GPI_NetUnInit(); }

// The platform interface is plain C, so the flag travels as 1 or 0.
int32_t CNetCommTool::StopRequest(int32_t taskId, bool flag) { return GPI_NetStopRequest(taskId, flag ? 1 : 0); }

int32_t CNetCommTool::UdpDataRequest(char *host, char *data, int32_t length, int32_t port, int32_t taskId)
{
    // This host has no UDP requests (the platform function does nothing).
    (void)host;
    (void)data;
    (void)length;
    (void)port;
    (void)taskId;
    return GPI_NetUdpRequest();
}

int32_t CNetCommTool::HttpDataRequestGET(const char *url, int32_t timeoutSeconds, int32_t taskId, const char *headers)
{
    return GPI_NetHttpRequestGET(url, timeoutSeconds, taskId, headers);
}

int32_t CNetCommTool::HttpDataRequestPOST(const char *url, const char *body, int32_t bodyLength,
                                          int32_t timeoutSeconds, int32_t taskId, const char *headers)
{
    return GPI_NetHttpRequestPOST(url, body, bodyLength, timeoutSeconds, taskId, headers);
}

void CNetCommTool::SetResultCallback(GPI_NETRESULTCB callback) { GPI_NetSetResultCallback(callback); }

int32_t CNetCommTool::GetHttpHeaders(void *request, const char *name, const char *value)
{
    (void)request;
    (void)name;
    (void)value;
    return GPI_NetGetHttpHeaders();
}

int32_t CNetCommTool::GetHttpHeaderStatusCode(void *request, const char *headers)
{
    (void)request;
    (void)headers;
    return GPI_NetGetHttpHeaderStatusCode();
}

int32_t CNetCommTool::GetNetworkDevStatus() { return -1; }

CLockTool::~CLockTool() { Release(); }

// Creates the lock once; further calls keep the existing one. It must run before the object is
// shared, since Lock and UnLock do nothing while there is no handle and two threads calling this
// at once could each create a lock.
int32_t CLockTool::Init()
{
    if (m_hLock == nullptr) {
        m_hLock = GPI_CreateLock();
    }
    return 0;
}

void CLockTool::Lock()
{
    if (m_hLock != nullptr) {
        GPI_Lock(m_hLock);
    }
}

void CLockTool::UnLock()
{
    if (m_hLock != nullptr) {
        GPI_UnLock(m_hLock);
    }
}

// Clearing the handle lets the destructor follow an explicit Release without destroying the lock
// twice, and lets Init create a new one later. No thread may hold the lock or wait for it at this
// point.
void CLockTool::Release()
{
    if (m_hLock != nullptr) {
        GPI_DestroyLock(m_hLock);
        m_hLock = nullptr;
    }
}
