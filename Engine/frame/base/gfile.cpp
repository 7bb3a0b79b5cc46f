/*
 * Engine file wrappers (see gfile.h): every engine module and map-data loader
 * reaches files through these. They sit directly on the standard library's
 * buffered streams; a handle is the stream itself. Paths and modes arrive as
 * 16-bit text and are converted to GBK with gstring's conversion.
 */
#include "Engine/frame/base/gfile.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Engine/frame/base/gstring.h"

namespace {

/* 8-bit path area: at most 259 bytes of path and the terminator. */
constexpr int32_t kPathBytes = GMAX_PATH;
/* 8-bit mode area: at most 15 bytes of mode and the terminator. */
constexpr int32_t kModeBytes = 16;
/* Folders are created readable by everyone, writable by the owner. */
constexpr mode_t kFolderMode = 0755;

FILE *Stream(GFILE *f)
{
    return static_cast<FILE *>(f);
}

/* Converts a 16-bit path or mode to GBK into out (capacity bytes, terminator
 * included). False, with out empty, when the text is NULL, does not fit or
 * cannot be converted whole. */
bool ToNative(const GCHAR *text, char *out, int32_t capacity)
{
    if (text == nullptr || out == nullptr || capacity <= 0) {
        return false;
    }
    out[0] = 0;
    /* The GBK length of the text: one byte below 0x80, two otherwise. It is
     * counted first so that a text that does not fit is refused instead of
     * being cut into another, shorter path. */
    int32_t needed = 0;
    for (const GCHAR *p = text; *p != 0; ++p) {
        needed += *p < 0x80 ? 1 : 2;
        if (needed > capacity - 1) {
            return false;
        }
    }
    const int32_t written = Gwcstombs(out, capacity, text);
    /* A character that GBK lacks ends the conversion early or is replaced by
     * a look-alike ASCII byte: either way the 8-bit text would name another
     * file, so it is refused as well. */
    if (written != needed || (int32_t)std::strlen(out) != needed) {
        out[0] = 0;
        return false;
    }
    return true;
}

}  // namespace

GFILE *Gfopen(const GCHAR *path, const GCHAR *mode)
{
    char nativePath[kPathBytes];
    char nativeMode[kModeBytes];
    if (!ToNative(path, nativePath, kPathBytes) || !ToNative(mode, nativeMode, kModeBytes)) {
        return nullptr;
    }
    return std::fopen(nativePath, nativeMode);
}

int32_t Gfclose(GFILE *f)
{
    if (f == nullptr) {
        return EOF;
    }
    return std::fclose(Stream(f));
}

int32_t Gfread(void *buf, int32_t len, GFILE *f)
{
    if (buf == nullptr || f == nullptr || len <= 0) {
        return 0;
    }
    return (int32_t)std::fread(buf, 1, (size_t)len, Stream(f));
}

int32_t Gfwrite(const void *buf, int32_t len, GFILE *f)
{
    if (buf == nullptr || f == nullptr || len <= 0) {
        return 0;
    }
    return (int32_t)std::fwrite(buf, 1, (size_t)len, Stream(f));
}

int32_t Gfseek(GFILE *f, int32_t offset, int32_t whence)
{
    if (f == nullptr) {
        return -1;
    }
    int origin;
    switch (whence) {
    case GFILE_SEEK_SET: origin = SEEK_SET; break;
    case GFILE_SEEK_CUR: origin = SEEK_CUR; break;
    case GFILE_SEEK_END: origin = SEEK_END; break;
    default: return -1;
    }
    return std::fseek(Stream(f), offset, origin) == 0 ? 0 : -1;
}

/* Positions beyond 2 GiB do not fit the engine's 32-bit offsets: -1, like a
 * failed tell, rather than a wrapped value. */
int32_t Gftell(GFILE *f)
{
    if (f == nullptr) {
        return -1;
    }
    const long pos = std::ftell(Stream(f));
    return pos < 0 || pos > INT32_MAX ? -1 : (int32_t)pos;
}

int32_t Gflength(GFILE *f)
{
    if (f == nullptr) {
        return -1;
    }
    FILE *stream = Stream(f);
    const long here = std::ftell(stream);
    if (here < 0 || std::fseek(stream, 0, SEEK_END) != 0) {
        return -1;
    }
    const long end = std::ftell(stream);
    std::fseek(stream, here, SEEK_SET);
    return end < 0 || end > INT32_MAX ? -1 : (int32_t)end;
}

int32_t Gfflush(GFILE *f)
{
    /* fflush(NULL) would flush every stream of the process. */
    if (f == nullptr) {
        return EOF;
    }
    return std::fflush(Stream(f));
}

int32_t Gfeof(GFILE *f)
{
    /* No stream has nothing more to read. */
    if (f == nullptr) {
        return 1;
    }
    return std::feof(Stream(f)) ? 1 : 0;
}

GCHAR *Gfgets(GCHAR *buf, int32_t size, GFILE *f)
{
    if (buf == nullptr || f == nullptr || size < 2) {
        return nullptr;
    }
    /* The line is read as bytes into the caller's buffer, then converted from
     * a copy: the 16-bit text is wider than its GBK source, so converting in
     * place would overwrite bytes not yet read. The conversion keeps at most
     * 259 characters (at most 518 bytes of GBK), so that much is copied. */
    char *raw = reinterpret_cast<char *>(buf);
    if (std::fgets(raw, size, Stream(f)) == nullptr) {
        return nullptr;
    }
    char line[2 * GSTR_WORK_UNITS];
    const size_t n = strnlen(raw, sizeof line - 1);
    std::memcpy(line, raw, n);
    line[n] = 0;
    GstrcpyGAn(buf, size / 2, line);
    return buf;
}

char *GfgetsA(char *buf, int32_t size, GFILE *f)
{
    if (buf == nullptr || size <= 0) {
        return nullptr;
    }
    buf[0] = 0;
    if (f == nullptr) {
        return nullptr;
    }
    return std::fgets(buf, size, Stream(f));
}

int32_t Gfmap(const GCHAR *path, tagGFILEMAP *view)
{
    if (view == nullptr) {
        return -1;
    }
    view->data = nullptr;
    view->size = 0;
    char nativePath[kPathBytes];
    if (path == nullptr || !ToNative(path, nativePath, kPathBytes)) {
        return -1;
    }
    const int fd = open(nativePath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat st {};
    int32_t result = -1;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0) {
        if (st.st_size == 0) {
            result = 0;
        } else {
            void *at = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (at != MAP_FAILED) {
                view->data = static_cast<const uint8_t *>(at);
                view->size = static_cast<size_t>(st.st_size);
                result = 0;
            }
        }
    }
    close(fd);  // the mapping holds the file
    return result;
}

void Gfunmap(tagGFILEMAP *view)
{
    if (view == nullptr) {
        return;
    }
    if (view->data != nullptr) {
        munmap(const_cast<uint8_t *>(view->data), view->size);
    }
    view->data = nullptr;
    view->size = 0;
}

int32_t Gmkdir(const GCHAR *path)
{
    char nativePath[kPathBytes];
    if (ToNative(path, nativePath, kPathBytes)) {
        mkdir(nativePath, kFolderMode);
    }
    /* Callers create folders that may exist already and check nothing. */
    return 1;
}

void file_GLeakCheck(int32_t x)
{
    /* Diagnostic hook of the start-up and shut-down sequences: nothing to check here. */
    (void)x;
}
