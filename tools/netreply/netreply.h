// Writer of the online route server's replies:
//
//   i32 route count (little-endian)
//   one zlib stream (default window) of the blob sequence:
//     { i32 length, length bytes } per route, optionally ended by a length 0
//
// The blobs are guide routes in their compact byte form; to this writer they
// are opaque bytes. Tests build every reply they serve with it, the hostile
// ones too: a count of 0 or 5, a stream that is damaged or cut short, no blob
// at all, a blob whose length word runs past the data, bytes that are not
// compressed at all.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace navi::netreply {

using Bytes = std::vector<uint8_t>;

struct Blob {
    Bytes bytes;
    // The length word written in front of the bytes; unset writes their size.
    // A value above the size makes the blob claim bytes that are not there.
    std::optional<int32_t> lengthWord;
};

// What happens to the compressed stream.
enum class Stream {
    Zlib,      // a whole zlib stream
    Raw,       // the blob sequence as it is, not compressed
    Damaged,   // a zlib stream with a byte of its compressed data flipped
    Truncated  // a zlib stream without its last cutBytes bytes
};

struct Reply {
    int32_t count = 1;
    std::vector<Blob> blobs;
    // A length word 0 after the last blob.
    bool endMark = false;
    Stream stream = Stream::Zlib;
    std::size_t cutBytes = 4;  // Truncated only
    // Bytes after the stream.
    Bytes trailing;
};

// A little-endian i32 appended to out.
void putI32(Bytes &out, int32_t value);
// The blob sequence before compression.
Bytes blobSequence(const std::vector<Blob> &blobs, bool endMark);
// A zlib stream (default window, default level) of data.
Bytes zlibStream(const Bytes &data);
// The whole reply.
Bytes reply(const Reply &reply);
// The reply of count routes, one blob each, as a server that tells the truth writes it.
Bytes reply(const std::vector<Bytes> &routes);

// Writes bytes to path; false when the file cannot be written whole.
bool writeFile(const std::string &path, const Bytes &bytes);

}  // namespace navi::netreply
