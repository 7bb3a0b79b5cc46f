// The device identifier the online services send, and the MD5 text helper.
//
// The identifier is a random value made once per installation and kept in the
// data folder, never one derived from hardware: it identifies the installation
// to our servers without exposing anything about the device, and goes away
// with the installation. When the folder cannot be written, a random value
// made once per process stands in for it.
#include "Engine/frame/api/gpi.h"
#include "Engine/GPI_CODE/gpi_host.h"
#include "platform/host/host_env.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char *kDeviceIdFile = "device-id";
constexpr std::size_t kDeviceIdBytes = 16;                   // random bytes behind an identifier
constexpr std::size_t kDeviceIdDigits = 2 * kDeviceIdBytes;  // as lower-case hexadecimal
constexpr mode_t kDeviceIdFileMode = 0644;
// Longest file content read back: anything longer than an identifier is invalid anyway.
constexpr std::size_t kReadLimit = 64;

std::string lowerHex(const unsigned char *bytes, std::size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * count);
    for (std::size_t i = 0; i < count; ++i) {
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return text;
}

bool isDeviceId(const std::string &text) {
    if (text.size() != kDeviceIdDigits) {
        return false;
    }
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// One step of the SplitMix64 generator (Steele, Lea, Flood 2014).
uint64_t splitMix64(uint64_t &state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The system's random bytes: OpenSSL's generator, else the kernel's. As a last
// resort (both failing is not expected) values that differ between processes
// and calls are mixed, so that the result is never a fixed text.
std::string randomDeviceId() {
    unsigned char bytes[kDeviceIdBytes];
    if (RAND_bytes(bytes, sizeof bytes) == 1) {
        return lowerHex(bytes, sizeof bytes);
    }
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    if (filled < sizeof bytes) {
        uint64_t state = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                         (static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) << 1) ^
                         (static_cast<uint64_t>(getpid()) << 32) ^
                         std::hash<std::thread::id>{}(std::this_thread::get_id()) ^
                         reinterpret_cast<uintptr_t>(&filled);
        static_assert(kDeviceIdBytes % sizeof(uint64_t) == 0);
        for (std::size_t i = 0; i < sizeof bytes; i += sizeof(uint64_t)) {
            uint64_t word = splitMix64(state);
            std::memcpy(bytes + i, &word, sizeof word);
        }
    }
    return lowerHex(bytes, sizeof bytes);
}

enum class Stored { Missing, Invalid, Valid };

Stored readDeviceId(const std::string &path, std::string &id) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT ? Stored::Missing : Stored::Invalid;
    }
    char buffer[kReadLimit];
    std::size_t filled = 0;
    while (filled < sizeof buffer) {
        ssize_t got = read(fd, buffer + filled, sizeof buffer - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    close(fd);
    id.assign(buffer, filled);
    return isDeviceId(id) ? Stored::Valid : Stored::Invalid;
}

bool writeFile(const std::string &path, const std::string &content) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, kDeviceIdFileMode);
    if (fd < 0) {
        return false;
    }
    // The umask may have narrowed the mode; the file is meant to be 0644.
    bool ok = fchmod(fd, kDeviceIdFileMode) == 0;
    std::size_t written = 0;
    while (ok && written < content.size()) {
        ssize_t put = write(fd, content.data() + written, content.size() - written);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            ok = false;
            break;
        }
        written += static_cast<std::size_t>(put);
    }
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    return ok;
}

// Serialises the read-or-create of the identifier file within the process.
std::mutex &deviceIdMutex() {
    static std::mutex *mutex = new std::mutex;
    return *mutex;
}

// Used only while the data folder cannot hold the identifier.
std::string processDeviceId() {
    static const std::string *id = new std::string(randomDeviceId());
    return *id;
}

// The stored identifier, or a new one stored now. A missing file is created
// without replacing one that another process created meanwhile; an invalid
// one is replaced. The new file is written beside the final name and moved
// into place, so a reader never sees a half-written identifier.
std::string installationDeviceId() {
    const std::string path = navi::platform::dataFolder() + kDeviceIdFile;
    std::string id;
    const Stored stored = readDeviceId(path, id);
    if (stored == Stored::Valid) {
        return id;
    }
    id = randomDeviceId();
    const std::string staging = path + ".new." + std::to_string(getpid());
    if (!writeFile(staging, id)) {
        unlink(staging.c_str());
        return processDeviceId();
    }
    if (stored == Stored::Missing) {
        if (link(staging.c_str(), path.c_str()) == 0) {
            unlink(staging.c_str());
            return id;
        }
        std::string other;
        if (errno == EEXIST && readDeviceId(path, other) == Stored::Valid) {
            unlink(staging.c_str());
            return other;
        }
        // No hard links on this file system, or the other file is invalid too.
    }
    if (rename(staging.c_str(), path.c_str()) == 0) {
        return id;
    }
    unlink(staging.c_str());
    return processDeviceId();
}

}  // namespace

extern "C" {

/* Writes the installation's identifier (32 lower-case hexadecimal digits) and
 * a terminating zero into out, which holds at least 33 bytes; null is ignored. */
void GPI_GetDeviceID(char *out) {
    if (out == nullptr) {
        return;
    }
    std::string id;
    try {
        std::lock_guard<std::mutex> lock(deviceIdMutex());
        id = installationDeviceId();
    } catch (...) {
        id.clear();
    }
    if (!isDeviceId(id)) {
        id = processDeviceId();
    }
    std::memset(out, 0, kDeviceIdDigits + 1);
    std::memcpy(out, id.data(), kDeviceIdDigits);
}

}  // extern "C"

namespace navi::gpi {

std::string stringFromMD5(const std::string &text) {
    if (text.empty()) {
        return {};
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1) {
        return {};
    }
    return lowerHex(digest, length);
}

}  // namespace navi::gpi
