/*
 * Encodes guidance records and packs them, mesh by mesh, into one file. encodeGuideFile encodes
 * the records of a pack first, because the pack's offset table needs their sizes, then joins packs
 * into mesh blocks and writes header, mesh table and blocks. Numbers inside a record are stored
 * relative to bases and in widths that belong to the pack, so a record's bytes make sense only
 * together with its pack header. Optional parts are announced by flag bits, and their order in the
 * bytes must stay in step with those bits.
 */
#include "tools/mapdb/mapdb_guide.h"

#include <algorithm>

namespace navi::mapdb {

namespace {

// A link within the same mesh is just the object in the pack's shared width. One to another mesh
// carries its own width in the top two bits of a leading byte, then the mesh. The reader learns
// which form follows from a flag written earlier by the caller.
void link(Bytes &b, const GuideLink &l, uint32_t sameWidth)
{
    if (l.sameMesh) {
        b.value(sameWidth, l.object);
    } else {
        b.u8((l.width & 3u) << 6);
        b.u32(l.mesh);
        b.value(l.width, l.object);
    }
}

// Bit 0x80 says that a link follows and 0x40 that it has the short form, so a missing link gives
// 0. The callers keep the low bits for an index or a width.
uint32_t linkFlags(const std::optional<GuideLink> &l)
{
    return l ? 0x80u | (l->sameMesh ? 0x40u : 0u) : 0u;
}

}  // namespace

Bytes encodeGuideRecord(const GuideRecord &r, const GuidePack &pack, uint32_t soundWidth)
{
    Bytes b;
    // Raw bytes go out untouched, so they must already fit this pack's bases and widths and the
    // file's sound width.
    if (r.raw) {
        b.append(*r.raw);
        return b;
    }
    // With neither part present the record is this single zero byte.
    b.u8((r.junctions.empty() ? 0u : 0x80u) | (r.backgrounds.empty() ? 0u : 0x40u));
    if (!r.junctions.empty()) {
        b.u8(static_cast<uint32_t>(r.junctions.size()));
        for (const GuideJunction &j : r.junctions) {
            // A write flag forces a section out even when its list is empty. It then consists of a
            // count of 0, which differs from a section that is absent.
            const bool zoom = j.writeZoom || !j.zoomNumbers.empty();
            const bool lanes = j.writeLanes || !j.laneMarks.empty();
            const bool groups = j.writeGroups || !j.groups.empty();
            const bool reals = j.writeReals || !j.realNumbers.empty();
            // From 0x80 down to 0x08 the bits follow the order in which the sections are written
            // below. A same-mesh target with direction 1, a sound and lanes gives 0x80 + 0x20 +
            // 0x04 + 0x01 = 0xA5.
            b.u8((j.target.sameMesh ? 0x01u : 0u) | ((j.direction & 1u) << 2) | (reals ? 0x08u : 0u) |
                 (groups ? 0x10u : 0u) | (lanes ? 0x20u : 0u) | (zoom ? 0x40u : 0u) | (j.sound ? 0x80u : 0u));
            link(b, j.target, pack.sameWidth);
            if (j.sound) {
                b.value(soundWidth, *j.sound);
            }
            if (zoom) {
                b.u8(static_cast<uint32_t>(j.zoomNumbers.size()));
                for (const GuideZoomNumber &z : j.zoomNumbers) {
                    // The index has four bits, so 0 to 15: index 2 with a same-mesh link is stored
                    // as 0xC2.
                    b.u8((z.index & 0x0Fu) | linkFlags(z.link));
                    // The base must not exceed any number in the pack, or the unsigned difference
                    // wraps. With base 1000, number 1012 is stored as 12 and fits a narrow width.
                    b.value(pack.zoomWidth, z.number - pack.zoomBase);
                    if (z.link) link(b, *z.link, pack.sameWidth);
                }
            }
            if (lanes) {
                b.u8(static_cast<uint32_t>(j.laneMarks.size()));
                for (const GuideLaneMark &m : j.laneMarks) {
                    // Each lane mark brings its own width for the mask instead of using one from
                    // the pack.
                    b.u8((m.width & 3u) | linkFlags(m.link));
                    b.value(m.width, m.mask);
                    if (m.link) link(b, *m.link, pack.sameWidth);
                }
            }
            if (groups) {
                b.u8(static_cast<uint32_t>(j.groups.size()));
                for (const GuideGroup &g : j.groups) {
                    b.u8(((g.flag & 1u) << 7) | (g.value & 0x0Fu));
                    b.u8(static_cast<uint32_t>(g.roads.size()));
                    for (const auto &road : g.roads) {
                        b.u8(road.first);
                        b.value(pack.groupWidth, road.second - pack.groupBase);
                    }
                }
            }
            if (reals) {
                b.u8(static_cast<uint32_t>(j.realNumbers.size()));
                for (const GuideRealNumber &n : j.realNumbers) {
                    b.u8((n.index & 0x0Fu) | linkFlags(n.link));
                    b.value(pack.realWidth, n.number - pack.realBase);
                    if (n.link) link(b, *n.link, pack.sameWidth);
                }
            }
        }
    }
    if (!r.backgrounds.empty()) {
        b.u8(static_cast<uint32_t>(r.backgrounds.size()));
        for (const GuideBackground &g : r.backgrounds) {
            // The road flags count as content too, so they alone are enough to make the second
            // byte appear.
            const uint32_t content = (g.zoomPictures.empty() ? 0u : 0x40u) | (g.realRefs.empty() ? 0u : 0x20u) |
                                     (g.combined ? 0x10u : 0u) | (g.groupPicture ? 0x08u : 0u) |
                                     ((g.roadFlags & 3u) << 1);
            // Bit 0x02 announces the content byte. Without content the background is only this
            // byte: direction 1 and value 3 give 0x31.
            b.u8((g.direction & 1u) | (content != 0 ? 0x02u : 0u) | ((g.value & 0x0Fu) << 4));
            if (content == 0) {
                continue;
            }
            b.u8(content);
            if (!g.zoomPictures.empty()) {
                b.u8(static_cast<uint32_t>(g.zoomPictures.size()));
                for (uint32_t p : g.zoomPictures) b.value(pack.zoomWidth, p - pack.zoomBase);
            }
            if (!g.realRefs.empty()) {
                b.u8(static_cast<uint32_t>(g.realRefs.size()));
                for (const auto &ref : g.realRefs) {
                    b.value(pack.realWidth, ref.first - pack.realBase);
                    b.u16(ref.second);
                }
            }
            if (g.combined) {
                // All three numbers share the zoom base and width, so the pack's zoomBase must
                // also lie at or below combined->number and combined->value.
                b.value(pack.zoomWidth, g.combined->picture - pack.zoomBase);
                b.value(pack.zoomWidth, g.combined->number - pack.zoomBase);
                b.value(pack.zoomWidth, g.combined->value - pack.zoomBase);
                b.u8(static_cast<uint32_t>(g.combined->bytes.size()));
                b.append(g.combined->bytes);
            }
            if (g.groupPicture) {
                // Written in full as 32 bits, without a base, unlike the other pictures.
                b.u32(*g.groupPicture);
            }
        }
    }
    return b;
}

// The mesh table and header go out after the blocks are built, since they need block positions and
// the largest pack size. blockBase allows for the 28 bytes of the seven header words and the
// table.
Bytes encodeGuideFile(const GuideFile &f)
{
    Bytes b = fileHead(f.version);
    const uint32_t tablePos = kHeadSize + 28;
    const uint32_t blockBase = tablePos + 4 * static_cast<uint32_t>(f.meshes.size());
    Bytes blocks;
    std::vector<uint32_t> table;
    uint32_t largest = 0;
    for (const auto &mesh : f.meshes) {
        if (mesh.empty()) {
            table.push_back(0);
            continue;
        }
        std::vector<Bytes> packs;
        for (const GuidePack &pack : mesh) {
            Bytes pb;
            const uint32_t C = static_cast<uint32_t>(pack.records.size());
            pb.u32(C);
            pb.u32(pack.groupBase);
            pb.u32(pack.zoomBase);
            pb.u32(pack.realBase);
            // The four width codes share the top byte, two bits each: same-mesh objects at 24,
            // real at 26, zoom at 28 and groups at 30.
            pb.u32(((pack.sameWidth & 3u) << 24) | ((pack.realWidth & 3u) << 26) | ((pack.zoomWidth & 3u) << 28) |
                   ((pack.groupWidth & 3u) << 30));
            std::vector<Bytes> records;
            for (const GuideRecord &r : pack.records) records.push_back(encodeGuideRecord(r, pack, f.soundWidth));
            // Record offsets count from the start of the pack, past its five header words and the
            // offset table. With 3 records the first starts at 20 + 12 = 32. Records are not
            // aligned.
            uint32_t at = 20 + 4 * C;
            for (const Bytes &r : records) {
                pb.u32(at);
                at += r.size();
            }
            for (const Bytes &r : records) pb.append(r.data);
            largest = std::max(largest, pb.size());
            packs.push_back(pb);
        }
        // Points at the block's size word, with the bias added, so a mesh with data can be told
        // from the 0 of an empty one.
        table.push_back(blockBase + blocks.size() + kBias);
        uint32_t end = 0;
        for (const Bytes &pb : packs) end += pb.size();
        blocks.u32(end);
        blocks.u32(static_cast<uint32_t>(packs.size()));
        uint32_t start = 0;
        for (const Bytes &pb : packs) {
            // Pack starts count from the end of this offset list, so the first is 0.
            blocks.u32(start);
            start += pb.size();
        }
        for (const Bytes &pb : packs) blocks.append(pb.data);
    }
    // The sound width sits in bits 2 and 3. It is the same value the records were encoded with,
    // and a reader needs it to step over each sound.
    for (uint32_t w : {static_cast<uint32_t>(f.meshes.size()), 0u, 0u, largest, (f.soundWidth & 3u) << 2, tablePos, 0u}) {
        b.u32(w);
    }
    for (uint32_t t : table) b.u32(t);
    b.append(blocks.data);
    return b;
}

}  // namespace navi::mapdb
