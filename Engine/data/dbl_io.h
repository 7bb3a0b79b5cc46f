/*
 * Bounded reading helpers of the data-base layer.
 *
 * Description files are small: they are read whole (through the engine's
 * file wrappers) and every field is taken through a checked little-endian
 * view. Readers that keep files open read through readAt, which refuses any
 * range past the end of the file. Paths are joined into 260-unit buffers and
 * refused when they do not fit.
 */
#ifndef NAVI_ENGINE_DBL_IO_H
#define NAVI_ENGINE_DBL_IO_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "Engine/data/dbl_types.h"

namespace navi::dbl {

// Largest description file read whole (bytes).
inline constexpr uint32_t kMaxWholeFile = 64u * 1024u * 1024u;

// The little-endian 32-bit word at p (the caller has checked the bounds).
inline uint32_t le32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// A checked little-endian view over bytes.
class ByteView {
public:
    ByteView() = default;
    ByteView(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    explicit ByteView(const std::vector<uint8_t> &bytes) : data_(bytes.data()), size_(bytes.size()) {}

    size_t size() const { return size_; }
    const uint8_t *data() const { return data_; }
    // True when [offset, offset + length) lies inside the view.
    bool has(uint64_t offset, uint64_t length) const { return offset <= size_ && length <= size_ - offset; }
    bool u8(uint64_t offset, uint32_t &out) const;
    bool u16(uint64_t offset, uint32_t &out) const;
    bool u32(uint64_t offset, uint32_t &out) const;
    bool i32(uint64_t offset, int32_t &out) const;
    // Value of a value type (1 u8, 2 u16, 3 u32, 4 i8, 5 i16, 6 u32)
    // and its width; type 0 reads nothing (width 0, value 0).
    bool value(uint64_t offset, uint32_t type, int32_t &out, uint32_t &width) const;
    // A zero-padded GBK text field of length bytes converted to 16-bit text
    // (capacity units, terminated).
    bool gbk(uint64_t offset, uint32_t length, GCHAR *out, int32_t capacity) const;

private:
    const uint8_t *data_ = nullptr;
    size_t size_ = 0;
};

// Reads a whole file (at most kMaxWholeFile bytes); false when it cannot.
bool readWholeFile(const GCHAR *path, std::vector<uint8_t> &out);
// Reads length bytes at offset of an open file; false when the range does not
// lie inside the file or the read is short.
bool readAt(GFILE *file, uint64_t offset, void *buffer, uint32_t length);
// Reads at most length bytes at offset of an open file; the bytes read (0
// past the end or on an error).
uint32_t readUpTo(GFILE *file, uint64_t offset, void *buffer, uint32_t length);
bool readU32At(GFILE *file, uint64_t offset, uint32_t &out);

// Width in bytes of a value type (0 for others).
uint32_t valueWidth(uint32_t type);

// out = the concatenation of parts (null parts skipped); false, with out
// emptied, when it does not fit GMAX_PATH units.
bool joinPath(GCHAR *out, std::initializer_list<const GCHAR *> parts);
// GBK bytes (not necessarily terminated, at most length) to 16-bit text.
void gbkToText(const uint8_t *bytes, uint32_t length, GCHAR *out, int32_t capacity);

// A sub-file name read from a data file may name only a file inside the
// directory: no separators, no "..", not empty.
bool isSafeFileName(const GCHAR *name);
// A folder path read from a data file ("overall/bmd", empty for the root
// itself) may name only folders below the root: relative, its parts
// separated by "/", each part a safe file name and not ".".
bool isSafeFolderPath(const GCHAR *path);

}  // namespace navi::dbl

#endif
