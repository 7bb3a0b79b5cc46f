// Shared by the fuzz targets that read a voice pack out of the input: the
// pack's read callback over the input bytes, the heap, cache and pack list
// a target opens for each input, and the abort that reports a broken
// oracle. The seed writers (fuzz_make_seeds) lay their inputs out with the
// builders at the end, so that both sides of each layout live here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_res.h"
#include "speech/engine/sytts.h"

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

// A part of the input prefixed with its u16 length: its bytes (cut at the
// input's end), the input moved past it; none left when the length word
// itself is missing.
inline std::vector<uint8_t> takePart(const uint8_t *&data, size_t &size)
{
    if (size < 2) {
        size = 0;
        return {};
    }
    size_t length = static_cast<size_t>(data[0]) | static_cast<size_t>(data[1]) << 8;
    data += 2;
    size -= 2;
    if (length > size)
        length = size;
    std::vector<uint8_t> out(data, data + length);
    data += length;
    size -= length;
    return out;
}

// Whether a status is one of those a call may answer.
inline bool oneOf(syStatus s, std::initializer_list<syStatus> allowed)
{
    for (syStatus a : allowed)
        if (s == a)
            return true;
    return false;
}

// A pack cache's shape as the pack descriptor gives it.
struct CacheShape {
    uint32_t blockSize;
    uint32_t blockCount;
    uint32_t extraBlocks;
};

// The heap and the cache memory of a target, kept for the whole run (a
// target holds one as a function-local static), and the heap and the list
// of one pack it opens for each input. Every buffer has exactly the size
// the engine is told, so that an overrun lands outside it.
class PackRig {
public:
    PackRig(uint32_t heapBytes, std::initializer_list<CacheShape> caches) : heap_(heapBytes / 8)
    {
        for (const CacheShape &shape : caches) {
            const size_t slots = static_cast<size_t>(shape.blockCount) + shape.extraBlocks;
            caches_.push_back({shape, std::vector<uint8_t>(slots), std::vector<uint8_t>(slots * shape.blockSize)});
        }
    }
    PackRig(const PackRig &) = delete;
    PackRig &operator=(const PackRig &) = delete;

    // Opens the heap, then a list of one pack read through read(host, ...):
    // straight through when cache is 0, else through the cache of the
    // cache-th shape given at construction. False when the heap does not
    // open (nothing is open then); the list may be null (the target judges).
    bool open(void *host, syReadCB read, size_t cache)
    {
        env_ = nullptr;
        packs_ = nullptr;
        syHeap_Open(&env_, heap_.data(), static_cast<uint32_t>(heap_.size() * 8));
        if (env_ == nullptr)
            return false;
        syResPackDesc desc{};
        desc.host = host;
        desc.read = read;
        if (cache != 0) {
            Cache &c = caches_.at(cache - 1);
            desc.cacheTags = c.tags.data();
            desc.cacheBlocks = c.blocks.data();
            desc.blockSize = c.shape.blockSize;
            desc.blockCount = c.shape.blockCount;
            desc.extraBlocks = c.shape.extraBlocks;
        }
        pack_ = syResPack{};
        syRes_PackOpen(&pack_, &desc);
        packs_ = syRes_OpenPackList(env_, &pack_, 1);
        return true;
    }

    // The same over a pack held in memory, read with readFile.
    bool open(File &file, size_t cache) { return open(&file, &readFile, cache); }

    // Closes the list and the heap; the target closes what it opened on
    // them first.
    void close()
    {
        syRes_ClosePackList(env_, packs_);
        syHeap_Close(env_);
    }

    syEnv *env() const { return env_; }
    syResPackList *packs() const { return packs_; }

private:
    struct Cache {
        CacheShape shape;
        std::vector<uint8_t> tags;
        std::vector<uint8_t> blocks;
    };

    std::vector<uint64_t> heap_;
    std::vector<Cache> caches_;
    syResPack pack_{};
    syEnv *env_ = nullptr;
    syResPackList *packs_ = nullptr;
};

// Seeds. Writes one seed file, making its folder when it is missing.
inline bool writeSeed(const std::string &path, const std::string &bytes)
{
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder, ec);
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// A seed whose layout could not hold its parts is not written.
inline bool writeSeed(const std::string &path, const std::optional<std::string> &bytes)
{
    return bytes.has_value() && writeSeed(path, *bytes);
}

// [flags][text length][text][section...]: fuzz_sy_cn_lexicon and
// fuzz_sy_cn_udict. None when the text is longer than its length byte can
// tell.
inline std::optional<std::string> textInput(uint8_t flags, const std::vector<uint8_t> &text,
                                            const std::vector<uint8_t> &section)
{
    if (text.size() > 0xFF)
        return std::nullopt;
    std::string out;
    out += static_cast<char>(flags);
    out += static_cast<char>(text.size());
    out.append(text.begin(), text.end());
    out.append(section.begin(), section.end());
    return out;
}

// [choice][u16 section length][section][rest...]: fuzz_sy_cn_rhythm and
// fuzz_irf_tree. None when the section is longer than its length word can
// tell.
inline std::optional<std::string> sectionInput(uint8_t choice, const std::vector<uint8_t> &section,
                                               const std::vector<uint8_t> &rest)
{
    if (section.size() > 0xFFFF)
        return std::nullopt;
    std::string out;
    out += static_cast<char>(choice);
    out += static_cast<char>(section.size() & 0xFF);
    out += static_cast<char>(section.size() >> 8);
    out.append(section.begin(), section.end());
    out.append(rest.begin(), rest.end());
    return out;
}

// One input made of a section: the seed file's suffix, the options byte and
// the bytes after the section.
struct SeedVariant {
    const char *suffix;
    uint8_t options;
    std::vector<uint8_t> rest;
};

// Writes base + suffix as sectionInput(options, section, rest) for each
// variant in turn; false at the first that is not written.
inline bool writeSectionSeeds(const std::string &base, const std::vector<uint8_t> &section,
                              std::initializer_list<SeedVariant> variants)
{
    for (const SeedVariant &v : variants)
        if (!writeSeed(base + v.suffix, sectionInput(v.options, section, v.rest)))
            return false;
    return true;
}

// GBK characters, lead byte first, as the texts of the inputs carry them.
inline std::vector<uint8_t> gbkText(const std::vector<uint16_t> &chars)
{
    std::vector<uint8_t> out;
    for (uint16_t c : chars) {
        out.push_back(static_cast<uint8_t>(c >> 8));
        out.push_back(static_cast<uint8_t>(c));
    }
    return out;
}

}  // namespace navi::packfuzz
