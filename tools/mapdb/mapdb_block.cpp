/*
 * Lays out a block file front to back: common head, eight words, mesh index, head table, then the
 * meshes with their packs and sub-meshes. Offsets become known only as the data is appended, so
 * the tables are first written as zeros and patched later. encodeBlockSubMesh produces the plain
 * bytes, and encodeBlockFile stores them as they are or compressed. The bases differ: mesh offsets
 * count from the file start, pack offsets from their mesh, sub-mesh offsets from their pack.
 */
#include "tools/mapdb/mapdb_block.h"

#include "tools/mapdb/mapdb_image.h"

namespace navi::mapdb {

std::vector<uint8_t> encodeBlockSubMesh(const BlockSubMesh &s, const BlockPack &pack)
{
    Bytes b;
    uint32_t points = 0;
    uint32_t triangles = 0;
    for (const BlockArea &a : s.areas) {
        // The closing vertex is counted though it is not written, so an area with 4 vertices adds
        // 5.
        points += static_cast<uint32_t>(a.vertices.size()) + 1;
        triangles += static_cast<uint32_t>(a.triangles.size());
    }
    b.u32(static_cast<uint32_t>(s.lines.size()));
    b.u32(static_cast<uint32_t>(s.areas.size()));
    b.u32(0);
    b.u32(points);
    b.u32(triangles);
    for (const BlockLine &l : s.lines) {
        // Points beyond the first two take 2 bytes, or 4 with flag 1: 5 points with flag 1 and w0
        // of 0 give 12 + (3 << 2) = 24. There must be at least 2 points, or the unsigned
        // subtraction wraps.
        const uint32_t length = 12 + ((static_cast<uint32_t>(l.points) - 2) << (1 + (l.flags & 1u))) +
                                ((l.flags & 2u) ? widthBytes(pack.w0) : 0);
        b.u8(7);
        b.u8(l.flags);
        b.u16(l.points);
        b.zeros(length - 4);
    }
    for (const BlockArea &a : s.areas) {
        const uint32_t count = static_cast<uint32_t>(a.vertices.size()) + 1;
        // Type, flags and count share one word: type 1, flags 0x08 and 4 vertices give 0x00050801.
        b.u32(a.type | (static_cast<uint32_t>(a.flags) << 8) | (count << 16));
        if (a.flags & 0x08) b.u16(a.height);
        b.u16(static_cast<uint32_t>(a.triangles.size()));
        for (size_t i = 0; i < a.vertices.size(); ++i) {
            if (i == 0) {
                b.u16(a.vertices[0].first);
                b.u16(a.vertices[0].second);
                continue;
            }
            // Differences wrap to 16 bits, so a step from 100 to 90 is 0xFFF6. Without flag 0x20
            // just the low byte, 0xF6, is written, so longer steps need the flag.
            const uint16_t dx = static_cast<uint16_t>(a.vertices[i].first - a.vertices[i - 1].first);
            const uint16_t dy = static_cast<uint16_t>(a.vertices[i].second - a.vertices[i - 1].second);
            if (a.flags & 0x20) {
                b.u16(dx);
                b.u16(dy);
            } else {
                b.u8(dx & 0xFF);
                b.u8(dy & 0xFF);
            }
        }
        for (const auto &t : a.triangles) {
            // Without flag 0x04 an index keeps its low byte alone, so areas with indexes above 255
            // must set it.
            for (uint16_t v : t) (a.flags & 0x04) ? b.u16(v) : b.u8(v);
        }
        if (a.flags & 0x40) b.u8(0xEE);
        if (a.flags & 0x80) {
            b.value(pack.w2, a.model.id);
            b.u16(static_cast<uint16_t>(a.model.value));
            b.u16(a.model.x);
            b.u16(a.model.y);
        }
    }
    return b.data;
}

Bytes encodeBlockFile(const BlockFile &f)
{
    Bytes b = fileHead(f.version);
    const uint32_t recordSize = 4 + widthBytes(f.extraWidth);
    // With 3 meshes and an extra width of 1, records take 5 bytes, the index starts at 144 and the
    // head table at 159.
    const uint32_t indexPos = kHeadSize + 32;
    const uint32_t headTablePos = indexPos + recordSize * static_cast<uint32_t>(f.meshes.size());
    for (uint32_t w : {0u, 0u, 0u, 1u, 4u, f.extraWidth & 3u, indexPos, headTablePos}) b.u32(w);
    b.zeros(recordSize * static_cast<uint32_t>(f.meshes.size()));
    b.u32(0xC0FFEE);  // the head table: one record of 4 bytes
    for (size_t m = 0; m < f.meshes.size(); ++m) {
        // A missing mesh keeps a zero offset in its index record, so the later meshes keep their
        // numbers.
        if (!f.meshes[m]) continue;
        const BlockMesh &mesh = *f.meshes[m];
        const uint32_t meshPos = b.size();
        b.patch32(indexPos + recordSize * static_cast<uint32_t>(m), meshPos);
        const uint32_t packs = static_cast<uint32_t>(mesh.packs.size());
        // An override changes the stated count, while the offset table still follows the real
        // number of packs.
        b.i32(mesh.declaredPackCount.value_or(static_cast<int32_t>(packs)));
        b.i32(mesh.originX);
        b.i32(mesh.originY);
        const uint32_t offsetsAt = b.size();
        b.zeros(4 * packs);
        for (uint32_t k = 0; k < packs; ++k) {
            const BlockPack &pack = mesh.packs[k];
            const uint32_t packStart = b.size();
            b.patch32(offsetsAt + 4 * k, packStart - meshPos);
            b.u32((pack.w0 & 3u) << 4 | (pack.w1 & 3u) << 2 | (pack.w2 & 3u));
            b.i32(pack.a);
            b.i32(pack.b);
            b.i32(pack.c);
            const uint32_t table = b.size();
            b.zeros(4 * 256);
            for (const BlockSubMesh &s : pack.subMeshes) {
                const std::vector<uint8_t> raw = encodeBlockSubMesh(s, pack);
                const uint32_t at = b.size() - packStart;
                // The id must be 1 to 256 to stay inside the table. A first sub-mesh lies at 16 +
                // 1024 = 1040 and is stored as 1045, with kBias added.
                b.patch32(table + 4 * (s.id - 1), s.storedOffset ? static_cast<uint32_t>(*s.storedOffset) : at + kBias);
                const int32_t usize = s.declaredSize.value_or(static_cast<int32_t>(raw.size()));
                if (s.compress) {
                    const std::vector<uint8_t> z = zlibCompress(raw);
                    b.i32(static_cast<int32_t>(z.size()));
                    b.i32(usize);
                    b.append(z);
                } else {
                    // A zero in place of the compressed size marks plain data.
                    b.i32(0);
                    b.i32(usize);
                    b.append(raw);
                }
            }
        }
    }
    return b;
}

}  // namespace navi::mapdb
