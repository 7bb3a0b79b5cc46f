/*
 * Small file and byte helpers of the route module's user files (AvoidInfo.ai,
 * cloud avoid files, the saved route): whole-file reads and writes through
 * the platform's file calls, little-endian fields, engine-text paths.
 * Internal to Engine/route.
 */
#ifndef NAVI_ENGINE_AVOID_IO_H
#define NAVI_ENGINE_AVOID_IO_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "Engine/frame/api/gpi.h"
#include "Engine/frame/api/gtypes.h"
#include "Engine/frame/base/gtext.h"

namespace navi::routefile {

/* Reads a whole file of at most maxBytes bytes. false when it is missing,
 * larger than maxBytes or cannot be read. */
inline bool readFile(const GCHAR *path, int64_t maxBytes, std::vector<uint8_t> *out)
{
    out->clear();
    GPI_FILE f = path != nullptr ? GPI_FileOpen(path, GSTR(u"rb")) : nullptr;
    if (f == nullptr) return false;
    const int32_t length = GPI_FileLength(f);
    bool ok = length >= 0 && length <= maxBytes;
    if (ok && length > 0) {
        out->resize(static_cast<size_t>(length));
        ok = GPI_FileRead(out->data(), length, f) == 1;
    }
    GPI_FileClose(f);
    if (!ok) out->clear();
    return ok;
}

/* Replaces a file with bytes, written in one piece with the given mode
 * ("wb" or "w+b"). */
inline bool writeFile(const GCHAR *path, const std::vector<uint8_t> &bytes, const GCHAR *mode)
{
    GPI_FILE f = path != nullptr ? GPI_FileOpen(path, mode) : nullptr;
    if (f == nullptr) return false;
    bool ok = bytes.empty() || GPI_FileWrite(bytes.data(), static_cast<int32_t>(bytes.size()), f) == 1;
    ok = GPI_FileFlush(f) == 0 && ok;
    GPI_FileClose(f);
    return ok;
}

inline uint32_t get32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
inline uint16_t get16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline int32_t geti32(const uint8_t *p) { return static_cast<int32_t>(get32(p)); }

inline void put32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
inline void put16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

/* A 12-byte kernel road id: layer, spare, area, mesh, object. */
inline void getId(const uint8_t *p, tagGVAEOBJECTID *id)
{
    id->u8LayerID = p[0];
    id->u8Rev = p[1];
    id->u16AdareaID = get16(p + 2);
    id->unMeshID = get32(p + 4);
    id->unObjectID = get32(p + 8);
}
inline void putId(uint8_t *p, const tagGVAEOBJECTID &id)
{
    p[0] = id.u8LayerID;
    p[1] = id.u8Rev;
    put16(p + 2, id.u16AdareaID);
    put32(p + 4, id.unMeshID);
    put32(p + 8, id.unObjectID);
}

/* Sum of bytes, each taken unsigned, modulo 2^32. */
inline uint32_t byteSum(const uint8_t *p, size_t n)
{
    uint32_t s = 0;
    for (size_t i = 0; i < n; ++i) s += p[i];
    return s;
}

/* folder + name (ASCII) into out (capacity units); false when it does not fit. */
inline bool joinPath(const GCHAR *folder, std::string_view name, GCHAR *out, size_t capacity)
{
    size_t n = 0;
    while (folder != nullptr && folder[n] != 0) {
        if (n + 1 >= capacity) return false;
        out[n] = folder[n];
        ++n;
    }
    if (n + name.size() + 1 > capacity) return false;
    for (char c : name) out[n++] = static_cast<GCHAR>(static_cast<unsigned char>(c));
    out[n] = 0;
    return true;
}

}  // namespace navi::routefile

#endif
