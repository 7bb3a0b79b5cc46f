/* Byte ring buffer (sy_ring.h). */
#include "speech/engine/frame/sy_ring.h"

#include "speech/engine/frame/sy_mem.h"

namespace {

// Queues bytes first in, first out in storage the caller supplies, after syRing_Init has set the
// fields. Writing advances one index and reading the other, each copying in up to two pieces
// around the storage's end. Equal indices mean empty, which is why a full ring must keep a byte
// free.
uint32_t buffered(const syRing *ring)
{
    return ring->write >= ring->read ? ring->write - ring->read : ring->capacity - ring->read + ring->write;
}

}  // namespace

extern "C" {

int syRing_Init(syRing *ring, uint8_t *buffer, uint32_t capacity)
{
    ring->read = 0;
    ring->write = 0;
    ring->buffer = buffer;
    ring->capacity = capacity;
    return buffer != nullptr && capacity >= 2;
}

int syRing_Write(syRing *ring, const void *data, uint32_t n)
{
    if (ring->buffer == nullptr || ring->capacity < 2)
        return 0;
    // Cannot wrap below zero, as buffered never exceeds capacity - 1.
    if (n > ring->capacity - 1u - buffered(ring))
        return 0;
    const uint8_t *src = static_cast<const uint8_t *>(data);
    const uint32_t first = n < ring->capacity - ring->write ? n : ring->capacity - ring->write;
    syMem_Copy(ring->buffer + ring->write, src, first);
    syMem_Copy(ring->buffer, src + first, n - first);
    // With capacity 8, write 6 and n 3, two bytes go to the end, one to the start, and write
    // becomes 1.
    ring->write = n - first > 0 ? n - first : ring->write + first;
    if (ring->write == ring->capacity)
        ring->write = 0;
    return 1;
}

int syRing_Read(syRing *ring, void *dest, uint32_t *n)
{
    if (ring->buffer == nullptr || ring->capacity < 2) {
        *n = 0;
        return 0;
    }
    const uint32_t have = buffered(ring);
    // A size query returns 0 even when bytes are waiting, and consumes nothing.
    if (dest == nullptr) {
        *n = have;
        return 0;
    }
    const uint32_t count = *n < have ? *n : have;
    uint8_t *out = static_cast<uint8_t *>(dest);
    const uint32_t first = count < ring->capacity - ring->read ? count : ring->capacity - ring->read;
    syMem_Copy(out, ring->buffer + ring->read, first);
    syMem_Copy(out + first, ring->buffer, count - first);
    ring->read = count - first > 0 ? count - first : ring->read + first;
    // A copy ending exactly at the end leaves read equal to capacity, outside the index range.
    if (ring->read == ring->capacity)
        ring->read = 0;
    *n = count;
    return count > 0;
}

}  // extern "C"
