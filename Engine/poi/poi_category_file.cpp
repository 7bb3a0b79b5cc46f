// The category file's reader (GPOIType.dat): the category list of one key.
// Called by the POI middle module; reads through the engine's file layer.
//
// Every byte comes through one checked reader (CatFile) that knows the file's
// length, so a count, an offset or a name is refused before it is used. The
// list is built in two passes over the target node's child records: the first
// checks every record and sizes one block for the nodes and their codes, the
// second fills it; nothing is allocated for a record that does not fit.
#include "Engine/poi/poi_category_file.h"

#include <cstring>

#include "Engine/frame/base/gmem.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/poi/poi_category_layout.h"

namespace {

// The languages of the names, as the engine's language setting numbers them.
constexpr int32_t kLanguages = GPOITYPE_LANGUAGES;

// The open file, its length, and small reads that fail instead of passing its
// end. Reads are served from a window of the file read in one piece: a list
// walks its records front to back in small fields, and the file layer's seek
// costs a system call each, so one read per window is what it costs instead.
constexpr int32_t kWindowBytes = 4096;

struct CatFile {
    GFILE *f;
    int64_t size;
    int64_t windowAt = -1; // file offset of window[0]; -1 while empty
    int32_t windowLen = 0;
    uint8_t window[kWindowBytes];

    CatFile(GFILE *file, int64_t length) : f(file), size(length) {}

    // Reads len bytes at offset into out; false when they do not lie within the file.
    bool read(int64_t offset, void *out, int32_t len)
    {
        if (offset < 0 || len < 0 || offset > size - len) return false;
        if (windowAt < 0 || offset < windowAt || offset + len > windowAt + windowLen) {
            if (len > kWindowBytes) return readThrough(offset, out, len);
            const int32_t want = static_cast<int32_t>(size - offset < kWindowBytes ? size - offset : kWindowBytes);
            windowAt = -1;
            if (Gfseek(f, static_cast<int32_t>(offset), GFILE_SEEK_SET) != 0 || Gfread(window, want, f) != want)
                return false;
            windowAt = offset;
            windowLen = want;
        }
        std::memcpy(out, window + (offset - windowAt), static_cast<size_t>(len));
        return true;
    }

    bool readThrough(int64_t offset, void *out, int32_t len)
    {
        if (Gfseek(f, static_cast<int32_t>(offset), GFILE_SEEK_SET) != 0) return false;
        return Gfread(out, len, f) == len;
    }

    bool readI32(int64_t offset, int32_t *value)
    {
        uint8_t b[4];
        if (!read(offset, b, 4)) return false;
        *value = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                      static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
        return true;
    }
};

// A node block read as far as its child count: where it starts and its n,
// checked so that n offsets and n records (without codes) fit the file.
struct NodeHead {
    int64_t at;
    int32_t children;
};

bool readNodeHead(CatFile &file, int64_t at, NodeHead *head, const char **why)
{
    int32_t n = 0;
    if (!file.readI32(at + 4, &n)) {
        *why = "category file: node block past the end of the file";
        return false;
    }
    const int64_t room = file.size - at - GPOITYPE_NODE_HEAD_BYTES;
    if (n < 0 || static_cast<int64_t>(n) * (GPOITYPE_OFFSET_BYTES + GPOITYPE_RECORD_HEAD_BYTES) > room) {
        *why = "category file: child count larger than the file can hold";
        return false;
    }
    *head = {at, n};
    return true;
}

// The key byte of level L (0 = top byte), read as a signed position.
int32_t keyPosition(int32_t key, int32_t level)
{
    return static_cast<int8_t>(static_cast<uint32_t>(key) >> GPOITYPE_KEY_SHIFT(level));
}

int32_t fail(tagGPOICATEGORYLIST *list, const char **reason, const char *why, int32_t code)
{
    list->lNumberOfCategory = 0;
    list->pCategory = nullptr;
    if (reason != nullptr) *reason = why;
    return code;
}

}  // namespace

GFILE *poicat_OpenFile(const GCHAR *dir)
{
    if (dir == nullptr) return nullptr;
    GCHAR path[GMAX_PATH];
    if (Gstrlcpy(path, dir, GMAX_PATH) != 0) return nullptr;
    const int32_t len = Gstrlen(path);
    static const GCHAR kSlash[] = {'/', 0};
    if (len > 0 && path[len - 1] != '/' && Gstrlcat(path, kSlash, GMAX_PATH) != 0) return nullptr;
    GCHAR name[32];
    GstrcpyGA(name, GPOITYPE_FILE_NAME);
    if (Gstrlcat(path, name, GMAX_PATH) != 0) return nullptr;
    static const GCHAR kRead[] = {'r', 'b', 0};
    return Gfopen(path, kRead);
}

int32_t poicat_BuildList(GFILE *file, int32_t key, int32_t language, tagGPOICATEGORYLIST *list,
                         const char **reason)
{
    if (list == nullptr) return POICAT_FAILED;
    list->lNumberOfCategory = 0;
    list->pCategory = nullptr;
    if (reason != nullptr) *reason = "";
    if (file == nullptr) return fail(list, reason, "category file: not open", POICAT_FAILED);
    if (key < 0) return fail(list, reason, "category list: negative key", POICAT_FAILED);
    if (language < 0 || language >= kLanguages)
        return fail(list, reason, "category list: unknown language", POICAT_FAILED);
    const int32_t length = Gflength(file);
    if (length < GPOITYPE_NODE_HEAD_BYTES) return fail(list, reason, "category file: shorter than a node block", POICAT_FAILED);
    CatFile cat(file, length);
    const char *why = "";

    // Down from the root by the key's bytes, at most three levels.
    NodeHead node{};
    if (!readNodeHead(cat, 0, &node, &why)) return fail(list, reason, why, POICAT_FAILED);
    int32_t level = 0;
    for (; level < GPOITYPE_LEVELS; ++level) {
        const int32_t p = keyPosition(key, level);
        if (p < 1) break;
        if (node.children < p) return fail(list, reason, "category list: no such category on this level", POICAT_FAILED);
        int32_t offset = 0;
        if (!cat.readI32(node.at + GPOITYPE_NODE_HEAD_BYTES + static_cast<int64_t>(p - 1) * GPOITYPE_OFFSET_BYTES, &offset))
            return fail(list, reason, "category file: child offset past the end of the file", POICAT_FAILED);
        if (offset < 1 || offset > length - GPOITYPE_NODE_HEAD_BYTES)
            return fail(list, reason, "category file: child offset outside the file", POICAT_FAILED);
        if (!readNodeHead(cat, offset, &node, &why)) return fail(list, reason, why, POICAT_FAILED);
    }

    // First pass over the target's child records: each must fit with its
    // codes and hold terminated names; total the codes to size one block.
    const int64_t records = node.at + GPOITYPE_NODE_HEAD_BYTES + static_cast<int64_t>(node.children) * GPOITYPE_OFFSET_BYTES;
    int64_t at = records;
    int64_t codes = 0;
    for (int32_t i = 0; i < node.children; ++i) {
        char names[GPOITYPE_NAMES_BYTES];
        if (!cat.read(at, names, GPOITYPE_NAMES_BYTES))
            return fail(list, reason, "category file: child record past the end of the file", POICAT_FAILED);
        for (int32_t l = 0; l < kLanguages; ++l)
            if (std::memchr(names + l * GPOITYPE_NAME_BYTES, 0, GPOITYPE_NAME_BYTES) == nullptr)
                return fail(list, reason, "category file: name without a terminator", POICAT_FAILED);
        int32_t count = 0;
        if (!cat.readI32(at + GPOITYPE_NAMES_BYTES, &count))
            return fail(list, reason, "category file: child record past the end of the file", POICAT_FAILED);
        const int64_t room = length - (at + GPOITYPE_RECORD_HEAD_BYTES);
        if (count < 0 || static_cast<int64_t>(count) * GPOITYPE_CODE_BYTES > room)
            return fail(list, reason, "category file: code count larger than the file can hold", POICAT_FAILED);
        codes += count;
        at += GPOITYPE_RECORD_HEAD_BYTES + static_cast<int64_t>(count) * GPOITYPE_CODE_BYTES;
    }
    if (node.children == 0) {
        if (reason != nullptr) *reason = "";
        return POICAT_OK;
    }

    // One block: the nodes, then every node's codes.
    const size_t nodeBytes = sizeof(tagGPOICATEGORY) * static_cast<size_t>(node.children);
    auto *block = static_cast<uint8_t *>(Gmalloc(nodeBytes + sizeof(int32_t) * static_cast<size_t>(codes)));
    if (block == nullptr) return fail(list, reason, "category list: out of memory", POICAT_NO_MEMORY);
    auto *nodes = reinterpret_cast<tagGPOICATEGORY *>(block);
    auto *codeAt = reinterpret_cast<int32_t *>(block + nodeBytes);
    for (int32_t i = 0; i < node.children; ++i) nodes[i] = tagGPOICATEGORY{};

    const uint32_t step = 1u << GPOITYPE_KEY_SHIFT(level);
    at = records;
    for (int32_t i = 0; i < node.children; ++i) {
        tagGPOICATEGORY &c = nodes[i];
        char name[GPOITYPE_NAME_BYTES];
        int32_t count = 0;
        // The first pass checked these reads; a file that changed between
        // the passes is refused the same way.
        if (!cat.read(at + static_cast<int64_t>(language) * GPOITYPE_NAME_BYTES, name, GPOITYPE_NAME_BYTES) ||
            std::memchr(name, 0, GPOITYPE_NAME_BYTES) == nullptr || !cat.readI32(at + GPOITYPE_NAMES_BYTES, &count) ||
            count < 0 || count > codes) {
            Gfree(block);
            return fail(list, reason, "category file: changed while it was read", POICAT_FAILED);
        }
        GstrcpyGA(c.szName, name);
        c.lSubCategoryKey = static_cast<int32_t>(static_cast<uint32_t>(key) + static_cast<uint32_t>(i + 1) * step);
        c.nCategoryIDNum = count;
        c.pnCategoryID = count > 0 ? codeAt : nullptr;
        // The codes in one read, then from little-endian bytes in place.
        auto *bytes = reinterpret_cast<uint8_t *>(codeAt);
        if (!cat.read(at + GPOITYPE_RECORD_HEAD_BYTES, bytes, count * GPOITYPE_CODE_BYTES)) {
            Gfree(block);
            return fail(list, reason, "category file: changed while it was read", POICAT_FAILED);
        }
        for (int32_t k = 0; k < count; ++k) {
            const uint8_t *b = bytes + static_cast<size_t>(k) * GPOITYPE_CODE_BYTES;
            codeAt[k] = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                             static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
        }
        codeAt += count;
        codes -= count;
        at += GPOITYPE_RECORD_HEAD_BYTES + static_cast<int64_t>(count) * GPOITYPE_CODE_BYTES;
    }
    list->lNumberOfCategory = node.children;
    list->pCategory = nodes;
    return POICAT_OK;
}

void poicat_ReleaseList(tagGPOICATEGORYLIST *list)
{
    if (list == nullptr) return;
    Gfree(list->pCategory);
    list->pCategory = nullptr;
    list->lNumberOfCategory = 0;
}
