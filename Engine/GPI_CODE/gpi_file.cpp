// Stream files, folders and folder listings for the engine's business modules.
//
// The position log, the car-location log, the track list and the online data
// caches keep their files through these functions (the engine's map readers
// use their own file wrappers instead). Paths and modes arrive as 16-bit
// engine text and are converted to UTF-8 for the C library; a path longer
// than kMaxPathBytes or a mode longer than kMaxModeBytes in UTF-8 is refused,
// never cut. A file handle is the C library's FILE pointer.
//
// Permissions: folders are made 0755 and new files 0644, whatever the umask
// allows beyond that, so nothing made here is writable by other users.
#include "Engine/frame/api/gpi.h"
#include "Engine/GPI_CODE/gpi_text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using navi::gpi::detail::engineTextFromUtf8;
using navi::gpi::detail::utf8FromEngineText;

namespace {

// The converted path and mode must fit buffers of 260 and 20 bytes with their
// terminating zero.
constexpr std::size_t kMaxPathBytes = GMAX_PATH - 1;
constexpr std::size_t kMaxModeBytes = 19;

constexpr mode_t kFolderMode = 0755;
constexpr mode_t kFileMode = 0644;

// Folder levels GPI_DeleteDirectory descends before giving up; each level
// holds one open descriptor.
constexpr int kMaxDeleteDepth = 128;

bool pathFromEngine(const GCHAR *path, std::string &out) { return utf8FromEngineText(path, out, kMaxPathBytes); }

FILE *asFile(GPI_FILE file) { return static_cast<FILE *>(file); }

// open(2) flags of a C library mode: "r", "w" or "a", then any of "+", "b",
// "t", "x" (fail when the file exists) and "e" (close on exec). False for any
// other mode.
bool openFlagsOfMode(std::string_view mode, int &flags) {
    if (mode.empty()) {
        return false;
    }
    bool update = false;
    bool exclusive = false;
    for (char c : mode.substr(1)) {
        switch (c) {
            case '+':
                update = true;
                break;
            case 'x':
                exclusive = true;
                break;
            case 'b':
            case 't':
            case 'e':
                break;
            default:
                return false;
        }
    }
    switch (mode[0]) {
        case 'r':
            flags = update ? O_RDWR : O_RDONLY;
            break;
        case 'w':
            flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
            break;
        case 'a':
            flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
            break;
        default:
            return false;
    }
    if (exclusive && (flags & O_CREAT) != 0) {
        flags |= O_EXCL;
    }
    flags |= O_CLOEXEC;
    return true;
}

// The mode fdopen() is given for flags made by openFlagsOfMode(): the same
// access, without the creation letters it has already acted on.
const char *streamModeOfFlags(int flags) {
    const bool append = (flags & O_APPEND) != 0;
    switch (flags & O_ACCMODE) {
        case O_RDONLY:
            return "r";
        case O_WRONLY:
            return append ? "a" : "w";
        default:
            return append ? "a+" : "r+";
    }
}

// Whole-name wildcard match: "*" any run of units (also none), "?" exactly
// one unit, everything else itself (case-sensitive). Iterative with one
// back-track point, so a pattern full of "*" stays linear per attempt.
bool wildcardMatch(std::u16string_view pattern, std::u16string_view name) {
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starAt = std::u16string_view::npos;  // pattern index after the last "*"
    std::size_t starName = 0;                        // name index that "*" has taken up to
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starAt = ++p;
            starName = n;
        } else if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (starAt != std::u16string_view::npos) {
            p = starAt;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') {
        ++p;
    }
    return p == pattern.size();
}

// Removes the entry name inside the folder dirFd, a folder with everything in
// it. Symbolic links are removed, never followed, and every level is opened
// relative to its parent's descriptor, so a link swapped in while this runs
// still cannot lead outside the tree.
bool removeTree(int dirFd, const char *name, int depth) {
    struct stat st;
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        return unlinkat(dirFd, name, 0) == 0;
    }
    if (depth >= kMaxDeleteDepth) {
        return false;
    }
    const int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const std::unique_ptr<DIR, int (*)(DIR *)> dir(fdopendir(fd), closedir);  // closes fd
    if (!dir) {
        close(fd);
        return false;
    }
    // Names are read first and removed afterwards: removing entries while
    // reading the folder may make readdir skip some.
    std::vector<std::string> names;
    while (const dirent *entry = readdir(dir.get())) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.emplace_back(entry->d_name);
        }
    }
    bool ok = true;
    for (const std::string &child : names) {
        ok = removeTree(fd, child.c_str(), depth + 1) && ok;
    }
    return ok && unlinkat(dirFd, name, AT_REMOVEDIR) == 0;
}

}  // namespace

extern "C" {

/* Opens path with a C library mode ("rb", "wb", "a+", ...). A file created
 * here gets permissions 0644. Null when the path or mode is refused or the
 * file cannot be opened. */
GPI_FILE GPI_FileOpen(const GCHAR *path, const GCHAR *mode) {
    try {
        std::string utf8Path;
        std::string utf8Mode;
        int flags = 0;
        if (!pathFromEngine(path, utf8Path) || !utf8FromEngineText(mode, utf8Mode, kMaxModeBytes) ||
            !openFlagsOfMode(utf8Mode, flags)) {
            return nullptr;
        }
        const int fd = open(utf8Path.c_str(), flags, kFileMode);
        if (fd < 0) {
            return nullptr;
        }
        FILE *file = fdopen(fd, streamModeOfFlags(flags));
        if (file == nullptr) {
            close(fd);
        }
        return file;
    } catch (...) {
        return nullptr;
    }
}

/* Reads one block of length bytes: 1 when all of it was read, else 0. */
int32_t GPI_FileRead(void *buffer, int32_t length, GPI_FILE file) {
    if (buffer == nullptr || file == nullptr || length <= 0) {
        return 0;
    }
    return std::fread(buffer, static_cast<std::size_t>(length), 1, asFile(file)) == 1 ? 1 : 0;
}

/* Writes one block of length bytes: 1 when all of it was written, else 0. */
int32_t GPI_FileWrite(const void *data, int32_t length, GPI_FILE file) {
    if (data == nullptr || file == nullptr || length <= 0) {
        return 0;
    }
    return std::fwrite(data, static_cast<std::size_t>(length), 1, asFile(file)) == 1 ? 1 : 0;
}

/* fseek with origin 0 (start), 1 (current) or 2 (end); 0 on success, -1 on
 * failure or for any other origin. */
int32_t GPI_FileSeek(GPI_FILE file, int32_t offset, int32_t origin) {
    static constexpr int kOrigins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (file == nullptr || origin < 0 || origin > 2) {
        return -1;
    }
    return std::fseek(asFile(file), offset, kOrigins[origin]) == 0 ? 0 : -1;
}

/* The current position (low 32 bits), -1 on failure. */
int32_t GPI_FileTell(GPI_FILE file) {
    if (file == nullptr) {
        return -1;
    }
    return static_cast<int32_t>(std::ftell(asFile(file)));
}

/* The length in bytes (low 32 bits), found by seeking to the end; the
 * position is put back. -1 on failure. */
int32_t GPI_FileLength(GPI_FILE file) {
    if (file == nullptr) {
        return -1;
    }
    FILE *stream = asFile(file);
    const long position = std::ftell(stream);
    if (position < 0 || std::fseek(stream, 0, SEEK_END) != 0) {
        return -1;
    }
    const long length = std::ftell(stream);
    std::fseek(stream, position, SEEK_SET);
    return static_cast<int32_t>(length);
}

/* fflush's result; EOF for a null handle (which would otherwise flush every
 * stream of the process). */
int32_t GPI_FileFlush(GPI_FILE file) {
    if (file == nullptr) {
        return EOF;
    }
    return std::fflush(asFile(file));
}

/* Reads one line of at most size - 1 bytes (with its line feed, as fgets)
 * and stores it as 16-bit text in buffer, which holds size units: one unit
 * per character (two for one above U+FFFF); the text ends before the first
 * byte that starts no valid UTF-8 sequence. Null at end of file, on error or
 * for a size below 1. */
GCHAR *GPI_FileGets(GCHAR *buffer, int32_t size, GPI_FILE file) {
    if (buffer == nullptr || file == nullptr || size < 1) {
        return nullptr;
    }
    try {
        std::vector<char> line(static_cast<std::size_t>(size), '\0');
        if (std::fgets(line.data(), size, asFile(file)) == nullptr) {
            return nullptr;
        }
        // At most size - 1 bytes give at most size - 1 units.
        const std::u16string units = engineTextFromUtf8(std::string_view(line.data()), true);
        std::copy(units.begin(), units.end(), buffer);
        buffer[units.size()] = 0;
        return buffer;
    } catch (...) {
        return nullptr;
    }
}

/* Clears buffer[0], then reads one line of at most size - 1 bytes as fgets
 * does. Null at end of file, on error or for a size below 1. */
char *GPI_FileGetsA(char *buffer, int32_t size, GPI_FILE file) {
    if (buffer == nullptr || size < 1) {
        return nullptr;
    }
    buffer[0] = '\0';
    if (file == nullptr) {
        return nullptr;
    }
    return std::fgets(buffer, size, asFile(file));
}

/* 1 at end of file, else 0. */
int32_t GPI_FileEof(GPI_FILE file) {
    if (file == nullptr) {
        return 1;
    }
    return std::feof(asFile(file)) != 0 ? 1 : 0;
}

/* fclose's result; EOF for a null handle. */
int32_t GPI_FileClose(GPI_FILE file) {
    if (file == nullptr) {
        return EOF;
    }
    return std::fclose(asFile(file));
}

/* Creates one folder level with permissions 0755: 1 when it was created, 0
 * otherwise (also when it exists already). */
int32_t GPI_CreateDirectory(const GCHAR *path) {
    try {
        std::string utf8;
        if (!pathFromEngine(path, utf8)) {
            return 0;
        }
        return mkdir(utf8.c_str(), kFolderMode) == 0 ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

/* rename(3): 0 on success, -1 on failure. */
int32_t GPI_RenameFile(const GCHAR *oldPath, const GCHAR *newPath) {
    try {
        std::string from;
        std::string to;
        if (!pathFromEngine(oldPath, from) || !pathFromEngine(newPath, to)) {
            return -1;
        }
        return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

/* Removes one file (never a folder): 0 when removed, 2 when not. */
int32_t GPI_DeleteFile(const GCHAR *path) {
    constexpr int32_t kNotRemoved = 2;
    try {
        std::string utf8;
        if (!pathFromEngine(path, utf8)) {
            return kNotRemoved;
        }
        return unlink(utf8.c_str()) == 0 ? 0 : kNotRemoved;
    } catch (...) {
        return kNotRemoved;
    }
}

/* Removes a folder with everything in it: 1 on success, 0 on failure (also
 * when path is no folder, or is a link to one: links are never followed).
 * The file system root and paths ending in "." or ".." are refused. Entries
 * that could not be removed stay, and the result is 0. */
int32_t GPI_DeleteDirectory(const GCHAR *path) {
    try {
        std::string utf8;
        if (!pathFromEngine(path, utf8)) {
            return 0;
        }
        // "dir/" names the folder itself; trailing separators would otherwise
        // make the kernel follow a link named dir.
        while (utf8.size() > 1 && utf8.back() == '/') {
            utf8.pop_back();
        }
        const std::size_t slash = utf8.rfind('/');
        const std::string name = slash == std::string::npos ? utf8 : utf8.substr(slash + 1);
        if (name.empty() || name == "." || name == "..") {
            return 0;
        }
        int parentFd = AT_FDCWD;
        if (slash != std::string::npos) {
            const std::string parent = slash == 0 ? std::string("/") : utf8.substr(0, slash);
            parentFd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (parentFd < 0) {
                return 0;
            }
        }
        struct stat st;
        bool ok = fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
                  removeTree(parentFd, name.c_str(), 0);
        if (parentFd != AT_FDCWD) {
            close(parentFd);
        }
        return ok ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

/* Lists the entries directly inside folder (files and folders, without "."
 * and ".."), in the order the file system gives them, and calls callback for
 * each whose whole name matches pattern. The same entry is cleared and reused
 * for every call: size (low 32 bits of the size, 0 when it cannot be read)
 * and name (UTF-8 converted to 16-bit units, invalid bytes as U+FFFD, at most
 * GMAX_PATH units). Returns the number of matches; 0 when the folder cannot
 * be read or the folder path or pattern is refused. callback may be null to
 * count only. */
int32_t GPI_FindFile(const GCHAR *folder, const GCHAR *pattern, GPI_FINDFILECB callback) {
    try {
        std::string utf8Folder;
        if (!pathFromEngine(folder, utf8Folder) || pattern == nullptr) {
            return 0;
        }
        std::u16string wildcard;
        for (const GCHAR *unit = pattern; *unit != 0; ++unit) {
            if (wildcard.size() >= GMAX_PATH) {
                return 0;
            }
            wildcard.push_back(static_cast<char16_t>(*unit));
        }
        const std::unique_ptr<DIR, int (*)(DIR *)> dir(opendir(utf8Folder.c_str()), closedir);
        if (!dir) {
            return 0;
        }
        tagFILEINFO entry;
        int32_t count = 0;
        while (const dirent *item = readdir(dir.get())) {
            if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0) {
                continue;
            }
            const std::u16string name = engineTextFromUtf8(item->d_name, false);
            if (!wildcardMatch(wildcard, name)) {
                continue;
            }
            std::memset(&entry, 0, sizeof entry);
            struct stat st;
            if (fstatat(dirfd(dir.get()), item->d_name, &st, 0) == 0) {
                entry.size = static_cast<int32_t>(static_cast<uint32_t>(st.st_size));
            }
            std::copy_n(name.begin(), std::min<std::size_t>(name.size(), GMAX_PATH), entry.name);
            if (count < INT32_MAX) {
                ++count;
            }
            if (callback != nullptr) {
                callback(&entry);
            }
        }
        return count;
    } catch (...) {
        return 0;
    }
}

}  // extern "C"
