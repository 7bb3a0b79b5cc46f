/*
 * The online map-data protocol: request body, reply records and the cache
 * files they become. See netmap_proto.h.
 */
#include "Engine/data/netmap_proto.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <new>
#include <cstring>
#include <string_view>

#include "Engine/frame/api/gpi.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/net/vmnet_tools.h"

namespace {

// zlib's window bits for a gzip wrapper only (15 + 16).
constexpr int kGzipWindowBits = 31;

/* CRC-16/ARC: polynomial 0x8005 reflected (table of 0xA001), initial value 0,
 * no final XOR. */
struct Crc16Table {
    uint16_t v[256];
    constexpr Crc16Table() : v()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1u) ? (c >> 1) ^ 0xA001u : c >> 1;
            }
            v[i] = static_cast<uint16_t>(c);
        }
    }
};
constexpr Crc16Table kCrcTable;

uint16_t crcUpdate(uint16_t crc, const uint8_t *data, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        crc = static_cast<uint16_t>((crc >> 8) ^ kCrcTable.v[(crc ^ data[i]) & 0xFFu]);
    }
    return crc;
}

/* Single-byte full path to the platform's 16-bit form; false when it does not fit. */
bool toEnginePath(const char *path, GCHAR (&out)[GMAX_PATH])
{
    if (GstrlenA(path) >= GMAX_PATH) {
        return false;
    }
    GstrcpyGAn(out, GMAX_PATH, path);
    return true;
}

/* root + relative into out; false when it does not fit. */
bool joinPath(const char *root, const char *relative, char (&out)[NETMAP_FULLPATH_SIZE])
{
    const int32_t written = GsnprintfA(out, NETMAP_FULLPATH_SIZE, "%s%s", root, relative);
    return written >= 0 && written < NETMAP_FULLPATH_SIZE;
}

const GCHAR kModeWrite[] = {'w', 'b', '+', 0};
const GCHAR kModeRead[] = {'r', 'b', 0};

/* Writes length bytes to a new file at path (single-byte); false on failure. */
bool writeWhole(const char *path, const uint8_t *data, int32_t length)
{
    GCHAR wide[GMAX_PATH];
    if (!toEnginePath(path, wide)) {
        return false;
    }
    GPI_FILE file = GPI_FileOpen(wide, kModeWrite);
    if (file == nullptr) {
        return false;
    }
    const bool ok = length == 0 || GPI_FileWrite(data, length, file) == 1;
    GPI_FileClose(file);
    return ok;
}

/* Where one record lies inside the buffer. */
struct RecordSpan {
    int32_t begin = -1;   // offset of "Begin:"
    int32_t semi = -1;    // offset of the first ";"
    int32_t end = -1;     // offset of the chosen "EndNetMap"
    int32_t firstEnd = -1;
};

/* Finds, for the record starting at begin, the first "EndNetMap" whose record
 * checks and inflates. Returns 1 with span.end set and the file in *file; 0
 * when the buffer holds no end marker yet; -1 when some end markers were
 * found but none gives a checked record (span.firstEnd set); -2 when the
 * record's ";" is missing before its first end marker. */
int32_t findCheckedEnd(const char *buffer, int32_t length, int32_t begin, int32_t factor, RecordSpan &span,
                       uint8_t **file, int32_t *fileLength)
{
    span = RecordSpan{};
    span.begin = begin;
    const int32_t afterBegin = begin + NETMAP_BEGIN_LEN;
    const char *first = NetMap_FindBinary(buffer + afterBegin, length - afterBegin, NETMAP_END, NETMAP_END_LEN);
    if (first == nullptr) {
        return 0;
    }
    span.firstEnd = static_cast<int32_t>(first - buffer);
    const void *semi = std::memchr(buffer + afterBegin, ';', static_cast<std::size_t>(span.firstEnd - afterBegin));
    if (semi == nullptr) {
        return -2;
    }
    span.semi = static_cast<int32_t>(static_cast<const char *>(semi) - buffer);
    const int32_t payload = span.semi + 1 + NETMAP_CRC_LEN;
    // The checksum is carried along from one candidate end to the next, so a
    // payload full of end markers costs one pass.
    uint16_t crc = 0;
    int32_t crcTo = payload;
    int32_t candidate = span.firstEnd;
    while (candidate >= 0) {
        if (candidate > crcTo) {
            crc = crcUpdate(crc, reinterpret_cast<const uint8_t *>(buffer) + crcTo,
                            static_cast<std::size_t>(candidate - crcTo));
            crcTo = candidate;
        }
        const bool empty = candidate <= payload;
        const bool crcMatches = !empty && (static_cast<uint8_t>(buffer[span.semi + 1]) |
                                           static_cast<uint8_t>(buffer[span.semi + 2]) << 8) == crc;
        if (empty || crcMatches) {
            const int32_t recordLength = candidate + NETMAP_END_LEN - begin;
            uint8_t *out = nullptr;
            int32_t outLength = 0;
            if (NetMap_GetMeshData(buffer + begin, recordLength, factor, &out, &outLength) == 1) {
                span.end = candidate;
                *file = out;
                *fileLength = outLength;
                return 1;
            }
            VMNet_free(out);
        }
        const int32_t from = candidate + NETMAP_END_LEN;
        const char *next = NetMap_FindBinary(buffer + from, length - from, NETMAP_END, NETMAP_END_LEN);
        candidate = next ? static_cast<int32_t>(next - buffer) : -1;
    }
    return -1;
}

/* Stores one checked record's file under the root when its path may be
 * written: asked for, safe, with a ".dat" name. */
void storeRecord(const tagNETMAPPARSECTX *ctx, const char *buffer, const RecordSpan &span, const uint8_t *file,
                 int32_t fileLength)
{
    const int32_t pathLength = span.semi - (span.begin + NETMAP_BEGIN_LEN);
    if (pathLength <= 0 || pathLength > NETMAP_RECORD_PATH_MAX) {
        return;
    }
    char path[NETMAP_RECORD_PATH_MAX + 1];
    std::memcpy(path, buffer + span.begin + NETMAP_BEGIN_LEN, static_cast<std::size_t>(pathLength));
    path[pathLength] = '\0';
    if (std::strlen(path) != static_cast<std::size_t>(pathLength) || NetMap_IsSafePath(path) == 0 ||
        NetMap_PathInList(path, ctx->pszRequested) == 0) {
        return;  // a NUL inside, an unsafe path, or a file nobody asked for
    }
    char temporaryName[NETMAP_RECORD_PATH_MAX + 16];
    if (NetMap_RenameDat(path, temporaryName, sizeof temporaryName) == 0) {
        return;
    }
    char temporary[NETMAP_FULLPATH_SIZE];
    char final[NETMAP_FULLPATH_SIZE];
    if (!joinPath(ctx->pszRoot, temporaryName, temporary) || !joinPath(ctx->pszRoot, path, final)) {
        return;
    }
    if (ctx->nEmptyLength > 0 && ctx->nEmptyLength < fileLength && fileLength == NETMAP_EMPTY_MARKER_LEN &&
        std::memcmp(file, "SeverDataNone\0\0", NETMAP_EMPTY_MARKER_LEN) == 0) {
        fileLength = ctx->nEmptyLength;  // the loader's shorter form of the "no data" file
    }
    NetMap_MkdirPath(ctx->pszRoot, path);
    if (!writeWhole(temporary, file, fileLength)) {
        return;
    }
    if (ctx->pfnSink != nullptr) {
        ctx->pfnSink(ctx->pUser, path, file, fileLength);
    }
    GCHAR from[GMAX_PATH];
    GCHAR to[GMAX_PATH];
    if (toEnginePath(temporary, from) && toEnginePath(final, to)) {
        GPI_RenameFile(from, to);  // replaces an older copy in one step
    }
}

}  // namespace

int32_t NetMap_ReqComStr(const tagNETMAPREQPARAM *param, char *body, int32_t bodySize, int32_t *length)
{
    if (param == nullptr || body == nullptr || length == nullptr || bodySize <= 0) {
        return 0;
    }
    const char *data = param->pszReqData ? param->pszReqData : "";
    const int needed = std::snprintf(nullptr, 0, "type=%.*s&anever=%.*s&dataver=%.*s&reqdata=%s",
                                     NETMAP_PARAM_SIZE - 1, param->type, NETMAP_PARAM_SIZE - 1, param->anever,
                                     NETMAP_PARAM_SIZE - 1, param->dataver, data);
    if (needed < 0 || needed >= bodySize) {
        return 0;
    }
    std::snprintf(body, static_cast<std::size_t>(bodySize), "type=%.*s&anever=%.*s&dataver=%.*s&reqdata=%s",
                  NETMAP_PARAM_SIZE - 1, param->type, NETMAP_PARAM_SIZE - 1, param->anever, NETMAP_PARAM_SIZE - 1,
                  param->dataver, data);
    *length = needed;
    return 1;
}

uint16_t NetMap_HttpGetCRC16Code(const uint8_t *data, int32_t length)
{
    if (data == nullptr || length <= 0) {
        return 0;
    }
    return crcUpdate(0, data, static_cast<std::size_t>(length));
}

const char *NetMap_FindBinary(const char *data, int32_t length, const char *pattern, int32_t patternLength)
{
    if (data == nullptr || pattern == nullptr || length <= 0 || patternLength <= 0 || patternLength > length) {
        return nullptr;
    }
    const std::string_view hay(data, static_cast<std::size_t>(length));
    const std::size_t at = hay.find(std::string_view(pattern, static_cast<std::size_t>(patternLength)));
    return at == std::string_view::npos ? nullptr : data + at;
}

int32_t NetMap_ParseBuffRest(char *buffer, int32_t *length, int32_t consumed)
{
    if (buffer == nullptr || length == nullptr || *length <= 0 || consumed < 0 || consumed > *length) {
        return 0;
    }
    const int32_t rest = *length - consumed;
    std::memmove(buffer, buffer + consumed, static_cast<std::size_t>(rest));
    std::memset(buffer + rest, 0, static_cast<std::size_t>(consumed));
    *length = rest;
    return 1;
}

int32_t NetMap_RenameDat(const char *path, char *out, int32_t outSize)
{
    if (path == nullptr || out == nullptr || outSize <= 0) {
        return 0;
    }
    const char *dat = std::strstr(path, ".dat");
    if (dat == nullptr) {
        return 0;
    }
    const int written = std::snprintf(out, static_cast<std::size_t>(outSize), "%.*scopy.dat",
                                      static_cast<int>(dat - path), path);
    if (written < 0 || written >= outSize) {
        out[0] = '\0';
        return 0;
    }
    return 1;
}

int32_t NetMap_IsSafePath(const char *path)
{
    if (path == nullptr || path[0] == '\0' || path[0] == '/') {
        return 0;
    }
    const std::string_view p(path);
    if (p.size() > NETMAP_RECORD_PATH_MAX || p.find('\\') != std::string_view::npos ||
        p.find(':') != std::string_view::npos) {
        return 0;
    }
    std::size_t start = 0;
    while (start <= p.size()) {
        std::size_t slash = p.find('/', start);
        if (slash == std::string_view::npos) {
            slash = p.size();
        }
        const std::string_view part = p.substr(start, slash - start);
        if (part == ".." || part == ".") {
            return 0;
        }
        start = slash + 1;
    }
    return 1;
}

int32_t NetMap_PathInList(const char *path, const char *list)
{
    if (path == nullptr || list == nullptr || path[0] == '\0') {
        return 0;
    }
    const std::string_view p(path);
    std::string_view rest(list);
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        if (rest.substr(0, comma) == p) {
            return 1;
        }
        if (comma == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(comma + 1);
    }
    return 0;
}

int32_t NetMap_MkdirPath(const char *root, const char *relativePath)
{
    if (root == nullptr || NetMap_IsSafePath(relativePath) == 0) {
        return 0;
    }
    char full[NETMAP_FULLPATH_SIZE];
    if (!joinPath(root, relativePath, full)) {
        return 0;
    }
    const std::size_t rootLength = std::strlen(root);
    for (std::size_t i = rootLength; full[i] != '\0'; ++i) {
        if (full[i] != '/') {
            continue;
        }
        full[i] = '\0';
        GCHAR wide[GMAX_PATH];
        if (toEnginePath(full, wide)) {
            GPI_CreateDirectory(wide);  // 0 also when it exists already
        }
        full[i] = '/';
    }
    return 1;
}

namespace navi::netmap {

bool inflatePayload(const uint8_t *payload, std::size_t length, int32_t factor, std::vector<uint8_t> &out)
{
    out.clear();
    if (payload == nullptr || length == 0 || length > UINT_MAX) {
        return false;
    }
    const std::size_t cap = NETMAP_INFLATE_MAX;
    // Each size is reserved exactly, so that the buffer never passes the cap.
    auto grow = [&out](std::size_t size) {
        try {
            out.reserve(size);
            out.resize(size);
        } catch (const std::bad_alloc &) {
            return false;
        }
        return true;
    };
    if (!grow(std::min(length * (factor == 1 ? NETMAP_FACTOR_BIG : NETMAP_FACTOR_SMALL), cap))) {
        return false;
    }
    z_stream stream{};
    if (inflateInit2(&stream, kGzipWindowBits) != Z_OK) {
        out.clear();
        return false;
    }
    stream.next_in = const_cast<Bytef *>(payload);
    stream.avail_in = static_cast<uInt>(length);
    std::size_t written = 0;
    int err = Z_OK;
    for (;;) {
        if (written == out.size() && (out.size() >= cap || !grow(out.size() > cap / 2 ? cap : 2 * out.size()))) {
            err = Z_BUF_ERROR;  // the stream needs more than the cap
            break;
        }
        const std::size_t room = out.size() - written;
        stream.next_out = out.data() + written;
        stream.avail_out = static_cast<uInt>(room);
        err = inflate(&stream, Z_NO_FLUSH);
        written += room - stream.avail_out;
        // On while it makes progress (the buffer grows when full); else it is
        // done, damaged, or the payload ended before the member did.
        if (err != Z_OK) {
            break;
        }
    }
    inflateEnd(&stream);
    out.resize(written);
    return err == Z_STREAM_END;
}

}  // namespace navi::netmap

int32_t NetMap_GetMeshData(const char *record, int32_t recordLength, int32_t factor, uint8_t **file,
                           int32_t *fileLength)
{
    if (record == nullptr || file == nullptr || fileLength == nullptr || recordLength <= 0) {
        return 0;
    }
    *file = nullptr;
    *fileLength = 0;
    const void *semi = std::memchr(record, ';', static_cast<std::size_t>(recordLength));
    if (semi == nullptr) {
        return 0;
    }
    const int32_t throughSemi = static_cast<int32_t>(static_cast<const char *>(semi) - record) + 1;
    const int32_t payloadLength = recordLength - throughSemi - NETMAP_CRC_LEN - NETMAP_END_LEN;
    if (payloadLength <= 0) {
        auto *marker = static_cast<uint8_t *>(VMNet_malloc(NETMAP_EMPTY_MARKER_LEN));
        if (marker == nullptr) {
            return 0;
        }
        std::memset(marker, 0, NETMAP_EMPTY_MARKER_LEN);
        std::memcpy(marker, "SeverDataNone", 13);
        *file = marker;
        *fileLength = NETMAP_EMPTY_MARKER_LEN;
        return 1;
    }
    const auto *bytes = reinterpret_cast<const uint8_t *>(record) + throughSemi;
    const uint16_t stored = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    const uint8_t *payload = bytes + NETMAP_CRC_LEN;
    if (NetMap_HttpGetCRC16Code(payload, payloadLength) != stored) {
        return 0;
    }
    // The output starts at a multiple of the payload and grows with the
    // stream up to a fixed bound: a file that packs tighter (long runs of
    // zeros do) still arrives, and a member's own size field, which anyone
    // can write, sizes nothing.
    std::vector<uint8_t> inflated;
    if (!navi::netmap::inflatePayload(payload, static_cast<std::size_t>(payloadLength), factor, inflated)) {
        return 0;
    }
    auto *out = static_cast<uint8_t *>(VMNet_malloc(std::max<std::size_t>(inflated.size(), 1)));
    if (out == nullptr) {
        return 0;
    }
    if (!inflated.empty()) {
        std::memcpy(out, inflated.data(), inflated.size());
    }
    *file = out;
    *fileLength = static_cast<int32_t>(inflated.size());
    return 1;
}

int32_t NetMap_FlowParseEx(const tagNETMAPPARSECTX *ctx, char *buffer, int32_t *length)
{
    if (ctx == nullptr || ctx->pszRoot == nullptr || buffer == nullptr || length == nullptr || *length <= 0) {
        return 1;
    }
    const int32_t total = *length;
    const char *begin = NetMap_FindBinary(buffer, total, NETMAP_BEGIN, NETMAP_BEGIN_LEN);
    if (begin == nullptr) {
        return 1;
    }
    RecordSpan span;
    uint8_t *file = nullptr;
    int32_t fileLength = 0;
    const int32_t found = findCheckedEnd(buffer, total, static_cast<int32_t>(begin - buffer), ctx->nFactor, span,
                                         &file, &fileLength);
    if (found == 0) {
        return 1;  // wait for the end marker
    }
    int32_t consumed = 0;
    if (found == 1) {
        storeRecord(ctx, buffer, span, file, fileLength);
        VMNet_free(file);
        consumed = span.end + NETMAP_END_LEN;
    } else if (found == -2) {
        consumed = span.firstEnd + NETMAP_END_LEN;  // no ";": nothing to store
    } else {
        // No end marker in the buffer closes a record that checks. When a
        // later record checks on its own, or the reply is complete, this one
        // is bad: drop it up to its first end marker. Otherwise its real end
        // may still be on its way.
        const int32_t after = span.firstEnd + NETMAP_END_LEN;
        const char *next = NetMap_FindBinary(buffer + after, total - after, NETMAP_BEGIN, NETMAP_BEGIN_LEN);
        bool laterChecks = false;
        if (next != nullptr) {
            RecordSpan other;
            uint8_t *otherFile = nullptr;
            int32_t otherLength = 0;
            laterChecks = findCheckedEnd(buffer, total, static_cast<int32_t>(next - buffer), ctx->nFactor, other,
                                         &otherFile, &otherLength) == 1;
            VMNet_free(otherFile);
        }
        if (!laterChecks && ctx->bFinal == 0) {
            return 1;
        }
        consumed = after;
    }
    NetMap_ParseBuffRest(buffer, length, consumed);
    return 0;
}

int32_t NetMap_IsFileExit(const char *root, const char *path, char *list, int32_t listSize)
{
    if (root == nullptr || path == nullptr || list == nullptr || listSize <= 0) {
        return 0;
    }
    char full[NETMAP_FULLPATH_SIZE];
    GCHAR wide[GMAX_PATH];
    if (NetMap_IsSafePath(path) != 0 && joinPath(root, path, full) && toEnginePath(full, wide)) {
        GPI_FILE file = GPI_FileOpen(wide, kModeRead);
        if (file != nullptr) {
            const int32_t size = GPI_FileLength(file);
            GPI_FileClose(file);
            if (size > 0) {
                return 0;
            }
        }
    }
    const std::size_t used = std::strlen(list);
    const std::size_t add = std::strlen(path) + (used > 0 ? 1 : 0);
    if (used + add < static_cast<std::size_t>(listSize)) {
        std::snprintf(list + used, static_cast<std::size_t>(listSize) - used, "%s%s", used > 0 ? "," : "", path);
    }
    return 1;
}

int32_t NetMap_GetFailedTaskFileName(const char *root, const char *paths, char *list, int32_t listSize)
{
    if (root == nullptr || paths == nullptr || list == nullptr || listSize <= 0) {
        return 0;
    }
    std::string_view rest(paths);
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view one = rest.substr(0, comma);
        if (!one.empty() && one.size() <= NETMAP_RECORD_PATH_MAX) {
            char path[NETMAP_RECORD_PATH_MAX + 1];
            std::memcpy(path, one.data(), one.size());
            path[one.size()] = '\0';
            NetMap_IsFileExit(root, path, list, listSize);
        }
        if (comma == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(comma + 1);
    }
    return 1;
}

int32_t Net_dbl_atol(const char *text)
{
    if (text == nullptr) {
        return 0;
    }
    while (*text == ' ' || *text == '\t') {
        ++text;
    }
    const bool negative = *text == '-';
    if (negative) {
        ++text;
    }
    int64_t value = 0;
    while (*text >= '0' && *text <= '9') {
        value = value * 10 + (*text - '0');
        if (value > INT32_MAX) {
            value = INT32_MAX;  // saturate: the callers read small numbers
        }
        ++text;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

int32_t Net_dbl_isAllInt(const char *text)
{
    if (text == nullptr) {
        return 0;
    }
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') {
            return 0;
        }
    }
    return 1;
}
