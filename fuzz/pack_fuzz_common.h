// Shared by the fuzz targets that read a voice pack out of the input: the
// pack's read callback over the input bytes, and the abort that reports a
// broken oracle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace navi::packfuzz {

struct File {
    const uint8_t *data;
    size_t size;
};

// Zero-fills past the end of the input, up to one 512-byte block past its
// last whole block; a read reaching further fails (as a host's read past its
// file does), so that a size word claiming gigabytes ends the lookup instead
// of scanning millions of zero entries. The limit is a multiple of every
// block size the targets use, so cached and direct reads fail alike.
inline int readFile(void *host, void *dest, uint32_t offset, uint32_t length)
{
    const File *file = static_cast<const File *>(host);
    const uint64_t limit = (file->size + 511) / 512 * 512 + 512;
    if (static_cast<uint64_t>(offset) + length > limit)
        return 0;
    auto *out = static_cast<uint8_t *>(dest);
    for (uint32_t i = 0; i < length; ++i) {
        const uint64_t at = static_cast<uint64_t>(offset) + i;
        out[i] = at < file->size ? file->data[at] : 0;
    }
    return 1;
}

inline void check(bool ok)
{
    if (!ok)
        std::abort();
}

}  // namespace navi::packfuzz
