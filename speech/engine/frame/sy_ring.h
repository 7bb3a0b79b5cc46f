/* Byte ring buffer. One byte of the capacity always stays free, so it holds
 * at most capacity - 1 bytes. C-compatible. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct syRing {
    uint32_t read;
    uint32_t write;
    uint8_t *buffer;
    uint32_t capacity;
} syRing;

/* Empty ring over buffer; false unless buffer is set and capacity >= 2. */
int syRing_Init(syRing *ring, uint8_t *buffer, uint32_t capacity);
/* Writes all n bytes (wrapping) and returns true, or writes nothing and
 * returns false when they do not fit. */
int syRing_Write(syRing *ring, const void *data, uint32_t n);
/* With dest: copies min(*n, buffered) bytes, sets *n, true when bytes were
 * copied. With a null dest: sets *n to the buffered amount. */
int syRing_Read(syRing *ring, void *dest, uint32_t *n);

#ifdef __cplusplus
}
#endif
