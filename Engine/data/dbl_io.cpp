/*
 * Bounds-checked access to the bytes of data files, in memory and on disk, with the path and text
 * helpers that go with it. Bytes either come in whole through readWholeFile, ready to be decoded
 * through a ByteView, or are fetched range by range from an open file by readAt and readUpTo.
 * Nothing is kept between calls, but the range readers move the position of the file handed to
 * them. joinPath does not apply the two name predicates, so a caller that joins names read from
 * data has to test them first.
 */
#include "Engine/data/dbl_io.h"

#include <algorithm>
#include <cstring>

#include "Engine/frame/base/gstring.h"
#include "Engine/frame/base/gtext.h"

namespace navi::dbl {

bool ByteView::u8(uint64_t offset, uint32_t &out) const
{
    if (!has(offset, 1)) {
        return false;
    }
    out = data_[offset];
    return true;
}

// Both bytes are checked together, so a field that straddles the end of the view is refused whole
// and out stays untouched. Bytes 0x34 0x12 give 0x1234.
bool ByteView::u16(uint64_t offset, uint32_t &out) const
{
    if (!has(offset, 2)) {
        return false;
    }
    out = static_cast<uint32_t>(data_[offset]) | (static_cast<uint32_t>(data_[offset + 1]) << 8);
    return true;
}

bool ByteView::u32(uint64_t offset, uint32_t &out) const
{
    if (!has(offset, 4)) {
        return false;
    }
    out = le32(data_ + offset);
    return true;
}

bool ByteView::i32(uint64_t offset, int32_t &out) const
{
    uint32_t v = 0;
    if (!u32(offset, v)) {
        return false;
    }
    out = static_cast<int32_t>(v);
    return true;
}

// width is set before the read, even when the read then fails, so the result must be tested before
// width is used to step to the next field. An unknown type acts like type 0: success, value 0,
// nothing to step over.
bool ByteView::value(uint64_t offset, uint32_t type, int32_t &out, uint32_t &width) const
{
    width = valueWidth(type);
    out = 0;
    if (width == 0) {
        return true;
    }
    uint32_t v = 0;
    bool ok = width == 1 ? u8(offset, v) : width == 2 ? u16(offset, v) : u32(offset, v);
    if (!ok) {
        return false;
    }
    // v holds the raw bytes zero-extended; the narrowing cast restores the sign. Byte 0xFE is 254
    // as type 1 but -2 as type 4.
    if (type == 4) {
        out = static_cast<int8_t>(v);
    } else if (type == 5) {
        out = static_cast<int16_t>(v);
    } else {
        out = static_cast<int32_t>(v);
    }
    return true;
}

bool ByteView::gbk(uint64_t offset, uint32_t length, GCHAR *out, int32_t capacity) const
{
    if (!has(offset, length)) {
        return false;
    }
    gbkToText(data_ + offset, length, out, capacity);
    return true;
}

bool readWholeFile(const GCHAR *path, std::vector<uint8_t> &out)
{
    out.clear();
    GFILE *f = Gfopen(path, GSTR(u"rb"));
    if (!f) {
        return false;
    }
    const int32_t length = Gflength(f);
    bool ok = length >= 0 && static_cast<uint32_t>(length) <= kMaxWholeFile;
    if (ok) {
        out.resize(static_cast<size_t>(length));
        // An empty file counts as read and leaves out empty, so only the result tells it from a
        // failure.
        ok = length == 0 || (Gfseek(f, 0, GFILE_SEEK_SET) == 0 && Gfread(out.data(), length, f) == length);
    }
    Gfclose(f);
    if (!ok) {
        out.clear();
    }
    return ok;
}

// The file wrappers address 31 bits; a range past that lies past every file.
constexpr uint64_t kMaxFileOffset = 0x7FFFFFFFu;

bool readAt(GFILE *file, uint64_t offset, void *buffer, uint32_t length)
{
    // offset is tested before the subtraction, which therefore cannot wrap; the casts to int32_t
    // further down rely on this limit.
    if (!file || (length > 0 && !buffer) || offset > kMaxFileOffset || length > kMaxFileOffset - offset) {
        return false;
    }
    if (length == 0) {
        // An empty range is inside the file when its start is.
        const int32_t size = Gflength(file);
        return size >= 0 && offset <= static_cast<uint64_t>(size);
    }
    // A range past the end gives a short read: no separate length query
    // (each costs seeks) is needed to refuse it.
    if (Gfseek(file, static_cast<int32_t>(offset), GFILE_SEEK_SET) != 0) {
        return false;
    }
    return Gfread(buffer, static_cast<int32_t>(length), file) == static_cast<int32_t>(length);
}

uint32_t readUpTo(GFILE *file, uint64_t offset, void *buffer, uint32_t length)
{
    if (!file || !buffer || length == 0 || offset > kMaxFileOffset) {
        return 0;
    }
    // Clips the request instead of refusing it as readAt does: 32 bytes at 0x7FFFFFF0 become 15.
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(length, kMaxFileOffset - offset));
    if (n == 0 || Gfseek(file, static_cast<int32_t>(offset), GFILE_SEEK_SET) != 0) {
        return 0;
    }
    const int32_t got = Gfread(buffer, static_cast<int32_t>(n), file);
    return got > 0 ? static_cast<uint32_t>(got) : 0u;
}

bool readU32At(GFILE *file, uint64_t offset, uint32_t &out)
{
    uint8_t b[4];
    if (!readAt(file, offset, b, 4)) {
        return false;
    }
    ByteView view(b, 4);
    return view.u32(0, out);
}

uint32_t valueWidth(uint32_t type)
{
    switch (type) {
    case 1:
    case 4:
        return 1;
    case 2:
    case 5:
        return 2;
    case 3:
    case 6:
        return 4;
    default:
        return 0;
    }
}

bool joinPath(GCHAR *out, std::initializer_list<const GCHAR *> parts)
{
    // out is emptied before any part is read, so it must not itself be one of the parts.
    out[0] = 0;
    int32_t used = 0;
    for (const GCHAR *part : parts) {
        if (!part) {
            continue;
        }
        const int32_t n = Gstrnlen(part, GMAX_PATH);
        // One unit stays reserved for the terminator. A part of GMAX_PATH units or more fails here
        // too, since its counted length already exceeds the limit.
        if (used + n > GMAX_PATH - 1) {
            out[0] = 0;
            return false;
        }
        std::memcpy(out + used, part, static_cast<size_t>(n) * sizeof(GCHAR));
        used += n;
        out[used] = 0;
    }
    return true;
}

// The bytes may lack a terminator, so they are copied up to the first zero into a work buffer that
// adds one. Input beyond GSTR_WORK_UNITS - 1 bytes is dropped.
void gbkToText(const uint8_t *bytes, uint32_t length, GCHAR *out, int32_t capacity)
{
    char work[GSTR_WORK_UNITS];
    uint32_t n = 0;
    while (n < length && n < GSTR_WORK_UNITS - 1 && bytes[n] != 0) {
        work[n] = static_cast<char>(bytes[n]);
        ++n;
    }
    work[n] = 0;
    GstrcpyGAn(out, capacity, work);
}

bool isSafeFileName(const GCHAR *name)
{
    if (!name || name[0] == 0) {
        return false;
    }
    for (const GCHAR *p = name; *p; ++p) {
        if (*p == u'/' || *p == u'\\' || *p == u':') {
            return false;
        }
        // Reading p[1] stays in bounds because p[0] is not the terminator. Two dots are refused
        // anywhere, so "a..b" fails as well, while a single "." passes.
        if (p[0] == u'.' && p[1] == u'.') {
            return false;
        }
    }
    return true;
}

bool isSafeFolderPath(const GCHAR *path)
{
    if (!path) {
        return false;
    }
    if (path[0] == u'/') {
        return false;
    }
    // Each folder between separators must itself be a safe name.
    const GCHAR *start = path;
    // The terminator is handled like a separator so that the last folder is tested too.
    // "overall/bmd" is checked as "overall", then "bmd"; "overall/" ends in an empty piece, which
    // is accepted only at the end.
    for (const GCHAR *p = path;; ++p) {
        if (*p == u'/' || *p == 0) {
            const auto length = static_cast<size_t>(p - start);
            if (length == 0 && *p == u'/') {
                return false;  // "a//b"
            }
            if (length > 0) {
                GCHAR part[GMAX_PATH];
                if (length >= GMAX_PATH) {
                    return false;
                }
                std::memcpy(part, start, length * sizeof(GCHAR));
                part[length] = 0;
                if (!isSafeFileName(part) || (length == 1 && part[0] == u'.')) {
                    return false;
                }
            }
            if (*p == 0) {
                return true;
            }
            start = p + 1;
        }
    }
}

}  // namespace navi::dbl
