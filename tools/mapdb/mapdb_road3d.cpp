/*
 * Turns a city's 3D roads into one byte buffer, built from the inside out: roads are encoded
 * first, then packs, then meshes, because an offset can be written only once the sizes before it
 * are known. The largest point, connection and link counts are carried by reference through the
 * packs of the whole file and end up in the header. Mesh table words are file positions plus
 * kBias, pack offsets count from four bytes into the mesh record, and positions inside a pack
 * count from the pack's start.
 */
#include "tools/mapdb/mapdb_road3d.h"

#include <algorithm>

namespace navi::mapdb {

namespace {

Bytes encodeRoad(const Road3dRoad &r)
{
    Bytes b;
    b.u8(static_cast<uint32_t>(r.connections.size()));
    b.u8((r.format & 3u) << 6);
    b.u16(static_cast<uint32_t>(r.points.size()));
    b.u8(r.a);
    b.u8(r.b);
    b.u8(r.c);
    b.u8(r.d);
    b.u32(r.e);
    for (size_t i = 0; i < r.points.size(); ++i) {
        // The first point is stored whole, with 32 bits for two axes and 16 for the third; later
        // points are differences from it onwards.
        if (i == 0) {
            b.i32(r.points[0][0]);
            b.i32(r.points[0][1]);
            b.u16(static_cast<uint32_t>(r.points[0][2]));
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            // The step must fit the format: -128 to 127 for format 0, 16 signed bits for format 1.
            // Format 2 writes six filler bytes per point and format 3 nothing.
            const int32_t delta = r.points[i][k] - r.points[i - 1][k];
            if (r.format == 0) b.u8(static_cast<uint8_t>(static_cast<int8_t>(delta)));
            else if (r.format == 1) b.u16(static_cast<uint16_t>(static_cast<int16_t>(delta)));
            else if (r.format == 2) b.u16(0x7777);
        }
    }
    for (const Road3dConnection &c : r.connections) {
        // Bit 31 tells a reader that a mesh word follows, so it decides the record's length. Id 5
        // with flag 1 and a mesh word gives 0xC0000005.
        b.u32((c.id & 0x3FFFFFFFu) | ((c.flag & 1u) << 30) | (c.meshRef ? 0x80000000u : 0u));
        if (c.meshRef) b.u32(*c.meshRef);
        b.u8(static_cast<uint32_t>(c.links.size()));
        for (const Road3dLink &l : c.links) {
            b.u32((l.id & 0x3FFFFFFFu) | ((l.flag & 1u) << 30) | (l.meshRef ? 0x80000000u : 0u));
            if (l.meshRef) b.u32(*l.meshRef);
        }
    }
    return b;
}

Bytes encodePack(const Road3dPack &p, uint32_t &maxPoints, uint32_t &maxConnections, uint32_t &maxLinks)
{
    const uint32_t R = static_cast<uint32_t>(p.roads.size());
    const uint32_t L = static_cast<uint32_t>(p.lines.size());
    Bytes blocks;
    std::vector<uint32_t> positions;
    // Five header words and one position per line come first: with 3 lines the blocks start at 32.
    const uint32_t blockBase = 20 + 4 * L;
    for (const Road3dLine &l : p.lines) {
        const uint32_t at = blockBase + blocks.size();
        // Such a line adds no block bytes; its position is where the next block would start.
        if (l.none || (l.forward.empty() && l.backward.empty())) {
            positions.push_back(l.none ? (at | 0x80000000u) : at);
            continue;
        }
        positions.push_back(at);
        blocks.u8(static_cast<uint32_t>(l.forward.size()));
        blocks.u8(static_cast<uint32_t>(l.backward.size()));
        for (const auto *list : {&l.forward, &l.backward}) {
            for (const Road3dLineEntry &e : *list) blocks.u32((e.road & 0x3FFFFFFFu) | ((e.flag & 3u) << 30));
        }
    }
    const uint32_t D = blockBase + blocks.size();
    std::vector<Bytes> roads;
    uint32_t points = 0;
    for (const Road3dRoad &r : p.roads) {
        roads.push_back(encodeRoad(r));
        points += static_cast<uint32_t>(r.points.size());
        maxPoints = std::max(maxPoints, static_cast<uint32_t>(r.points.size()));
        maxConnections = std::max(maxConnections, static_cast<uint32_t>(r.connections.size()));
        for (const Road3dConnection &c : r.connections) {
            maxLinks = std::max(maxLinks, static_cast<uint32_t>(c.links.size()));
        }
    }
    Bytes b;
    for (uint32_t w : {R, L, 0u, points, D}) b.u32(w);
    for (uint32_t pos : positions) b.u32(pos);
    b.append(blocks.data);
    // Road data follows the 8-byte table entries. With D = 40 and two roads, the first is at 56.
    uint32_t at = D + 8 * R;
    for (size_t i = 0; i < roads.size(); ++i) {
        b.u32(at);
        b.u32(p.roads[i].id);
        at += roads[i].size();
    }
    for (const Bytes &r : roads) b.append(r.data);
    return b;
}

}  // namespace

Bytes encodeRoad3dFile(const Road3dFile &f)
{
    Bytes b = fileHead(f.version);
    const uint32_t tablePos = kHeadSize + 40;
    Bytes meshes;
    std::vector<uint32_t> table;
    uint32_t maxPoints = 0, maxConnections = 0, maxLinks = 0;
    const uint32_t meshBase = tablePos + 4 * static_cast<uint32_t>(f.meshes.size());
    for (const auto &m : f.meshes) {
        // The zero keeps the slot, so later meshes stay at their number.
        if (!m) {
            table.push_back(0);
            continue;
        }
        table.push_back(meshBase + meshes.size() + kBias);
        std::vector<Bytes> packs;
        for (const Road3dPack &p : m->packs) packs.push_back(encodePack(p, maxPoints, maxConnections, maxLinks));
        const uint32_t N = static_cast<uint32_t>(packs.size());
        // The count, three origin words and N offsets precede the first pack: 24 for two packs.
        uint32_t offset = 16 + 4 * N;  // relative to M + 4
        std::vector<uint32_t> offsets;
        for (const Bytes &p : packs) {
            offsets.push_back(offset);
            offset += p.size();
        }
        meshes.u32(offset);
        meshes.u32(N);
        for (int k = 0; k < 3; ++k) meshes.i32(m->origin[k]);
        for (uint32_t o : offsets) meshes.u32(o);
        for (const Bytes &p : packs) meshes.append(p.data);
    }
    // The maxima are final only after the mesh loop, so these words are written last.
    for (uint32_t w : {static_cast<uint32_t>(f.meshes.size()), 0u, 0u, 0u, maxPoints, maxConnections, maxLinks, 0u, 0u,
                       tablePos}) {
        b.u32(w);
    }
    for (uint32_t t : table) b.u32(t);
    b.append(meshes.data);
    return b;
}

}  // namespace navi::mapdb
