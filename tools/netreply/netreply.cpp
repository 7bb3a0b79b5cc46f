// Writer of the online route server's replies (see netreply.h), field by field.
#include "tools/netreply/netreply.h"

#include <zlib.h>

#include <cstdio>
#include <stdexcept>

namespace navi::netreply {

// Assembles a route reply as a plain count word followed by one stream of length-prefixed blobs.
// The blob sequence is built first, then compressed, left raw or spoiled as Reply asks, and
// trailing bytes go on last, outside the stream. The count is never checked against the blobs, so
// the two can disagree on purpose. Integers go out lowest byte first whatever the host's byte
// order: 5 becomes 05 00 00 00.
void putI32(Bytes &out, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

Bytes blobSequence(const std::vector<Blob> &blobs, bool endMark)
{
    Bytes out;
    for (const Blob &blob : blobs) {
        // An explicit lengthWord changes only the number written; the blob's bytes still follow in
        // full.
        putI32(out, blob.lengthWord.value_or(static_cast<int32_t>(blob.bytes.size())));
        out.insert(out.end(), blob.bytes.begin(), blob.bytes.end());
    }
    if (endMark) {
        putI32(out, 0);
    }
    return out;
}

Bytes zlibStream(const Bytes &data)
{
    // Starts as the worst-case size and is overwritten by compress2 with the actual one.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION) != Z_OK) {
        throw std::runtime_error("zlib could not compress the blob sequence");
    }
    out.resize(size);
    return out;
}

Bytes reply(const Reply &r)
{
    Bytes out;
    putI32(out, r.count);
    const Bytes sequence = blobSequence(r.blobs, r.endMark);
    Bytes stream;
    switch (r.stream) {
        case Stream::Zlib:
            stream = zlibStream(sequence);
            break;
        case Stream::Raw:
            stream = sequence;
            break;
        case Stream::Damaged:
            stream = zlibStream(sequence);
            // Past the 2-byte header: the deflate data (or, for a tiny
            // stream, the Adler-32 check) no longer matches.
            stream[stream.size() / 2 + 1] ^= 0x5A;
            break;
        case Stream::Truncated:
            stream = zlibStream(sequence);
            // A cut as long as the stream or longer leaves it empty instead of wrapping below
            // zero; the count word is still sent.
            stream.resize(stream.size() > r.cutBytes ? stream.size() - r.cutBytes : 0);
            break;
    }
    out.insert(out.end(), stream.begin(), stream.end());
    out.insert(out.end(), r.trailing.begin(), r.trailing.end());
    return out;
}

Bytes reply(const std::vector<Bytes> &routes)
{
    Reply r;
    r.count = static_cast<int32_t>(routes.size());
    for (const Bytes &route : routes) {
        // With lengthWord unset each length matches its blob, and Reply's defaults give a whole
        // zlib stream without an end mark.
        r.blobs.push_back({route, std::nullopt});
    }
    return reply(r);
}

bool writeFile(const std::string &path, const Bytes &bytes)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose flushes buffered bytes and can fail after a full fwrite, so both results count;
    // calling it first closes the file either way.
    return std::fclose(file) == 0 && ok;
}

}  // namespace navi::netreply
