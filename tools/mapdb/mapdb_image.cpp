/*
 * Serialises icon sheets, picture indexes and picture data into binary files whose tables refer to
 * later data by byte position. Each encoder works out its table positions from the entry sizes
 * before writing, so a change to the fields written must be matched in that arithmetic. Icon and
 * city positions are patched into zeroed slots once the data's place is known, and a slot left at
 * 0 means nothing is there. Pictures are compressed beforehand into self-describing blocks, which
 * the picture data encoder copies unchanged into sub-files.
 */
#include "tools/mapdb/mapdb_image.h"

#include <zlib.h>

namespace navi::mapdb {

std::vector<uint8_t> zlibCompress(const std::vector<uint8_t> &bytes)
{
    // Goes in as the buffer's capacity, the worst case for this input, and comes back as the
    // stream's real length, to which the buffer is then cut.
    uLongf length = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<uint8_t> out(length);
    if (compress2(out.data(), &length, bytes.data(), static_cast<uLong>(bytes.size()), Z_BEST_COMPRESSION) != Z_OK) {
        // No valid zlib stream is empty, so an empty result can only mean failure.
        return {};
    }
    out.resize(length);
    return out;
}

Bytes encodeIconFile(const IconFile &f)
{
    Bytes b = fileHead(f.version);
    // The first size sets the icon count for every size: later sizes drop icons beyond it and
    // treat missing ones as absent.
    const uint32_t count = f.sizes.empty() ? 0 : static_cast<uint32_t>(f.sizes.front().icons.size());
    const uint32_t sizeTable = kHeadSize + 16;
    uint32_t at = sizeTable + 12 * static_cast<uint32_t>(f.sizes.size());
    b.u32(count);
    b.u32(f.declaredSizeCount.value_or(static_cast<uint32_t>(f.sizes.size())));
    b.u32(f.nameLength);
    b.u32(sizeTable);
    std::vector<uint32_t> offsetTables;
    std::vector<uint32_t> rectTables;
    // Each size takes 12 bytes per icon, offsets before rectangles. With 2 sizes of 3 icons the
    // tables start 24 bytes after sizeTable: offsets at +24 and +60, rectangles at +36 and +72.
    for (size_t s = 0; s < f.sizes.size(); ++s) {
        offsetTables.push_back(at);
        at += 4 * count;
        rectTables.push_back(at);
        at += 8 * count;
    }
    for (size_t s = 0; s < f.sizes.size(); ++s) {
        b.u16(f.sizes[s].width);
        b.u16(f.sizes[s].height);
        b.u32(offsetTables[s]);
        b.u32(rectTables[s]);
    }
    // Tables first (patched below), then the stored icons.
    b.zeros(at - b.size());
    for (size_t s = 0; s < f.sizes.size(); ++s) {
        for (uint32_t i = 0; i < count; ++i) {
            static const IconEntry kAbsent = [] {
                IconEntry e;
                e.present = false;
                return e;
            }();
            const IconEntry &e = i < f.sizes[s].icons.size() ? f.sizes[s].icons[i] : kAbsent;
            // The rectangle is written for absent icons too; only their offset stays 0.
            b.patch32(rectTables[s] + 8 * i, e.rect[0]);
            b.patch32(rectTables[s] + 8 * i + 4, e.rect[1]);
            if (!e.present) {
                continue;
            }
            b.patch32(offsetTables[s] + 4 * i, b.size() + kBias);
            // A zlib stream is kept only when it is smaller than the icon
            // (a stored size below the size marks it).
            std::vector<uint8_t> stored = e.compress ? zlibCompress(e.bytes) : e.bytes;
            const bool packed = e.compress && stored.size() < e.bytes.size();
            if (!packed) {
                stored = e.bytes;
            }
            b.u32(e.declaredSize.value_or(static_cast<uint32_t>(e.bytes.size())));
            // A stored size of 0 marks raw bytes. A 100-byte icon writes 100 and 60 if its stream
            // has 60 bytes, but 100 and 0 if the stream has 120.
            b.u32(packed ? static_cast<uint32_t>(stored.size()) : 0);
            b.text(e.name, f.nameLength);
            b.append(stored);
        }
    }
    return b;
}

Bytes storedBlob(const std::vector<uint8_t> &bytes)
{
    Bytes b;
    const std::vector<uint8_t> z = zlibCompress(bytes);
    b.u32(static_cast<uint32_t>(bytes.size()));
    b.u32(static_cast<uint32_t>(z.size()));
    b.append(z);
    return b;
}

namespace {

// The mode word, and in mode 1 both palette words, are compressed along with the picture, so they
// count in the unpacked size: the picture begins at byte 12 in mode 1, else at byte 4.
std::vector<uint8_t> paletteHead(const std::vector<uint8_t> &picture, uint32_t mode, uint32_t p0, uint32_t p1)
{
    Bytes raw;
    raw.u32(mode);
    if (mode == 1) {
        raw.u32(p0);
        raw.u32(p1);
    }
    raw.append(picture);
    return raw.data;
}

}  // namespace

Bytes storedPicture(const std::vector<uint8_t> &picture, uint32_t paletteMode, uint32_t palette0, uint32_t palette1,
                    std::optional<uint32_t> declaredSize)
{
    const std::vector<uint8_t> raw = paletteHead(picture, paletteMode, palette0, palette1);
    const std::vector<uint8_t> z = zlibCompress(raw);
    Bytes b;
    b.u32(declaredSize.value_or(static_cast<uint32_t>(raw.size())));
    b.u32(static_cast<uint32_t>(z.size()));
    b.append(z);
    return b;
}

Bytes storedJunction(const std::vector<uint8_t> &picture, const std::vector<std::pair<int16_t, int16_t>> &positions,
                     uint32_t paletteMode, uint32_t palette0, uint32_t palette1)
{
    const std::vector<uint8_t> raw = paletteHead(picture, paletteMode, palette0, palette1);
    const std::vector<uint8_t> z = zlibCompress(raw);
    Bytes b;
    b.u32(static_cast<uint32_t>(raw.size()));
    b.u32(static_cast<uint32_t>(z.size()));
    // The positions stay outside the stream, behind a one-byte count padded to four bytes. With 3
    // positions the stream starts at byte 24 of the block.
    b.u8(static_cast<uint32_t>(positions.size()));
    b.u8(0);
    b.u16(0);
    for (const auto &p : positions) {
        b.u16(static_cast<uint16_t>(p.first));
        b.u16(static_cast<uint16_t>(p.second));
    }
    b.append(z);
    return b;
}

Bytes encodePictureIndex(const PictureIndex &p)
{
    Bytes b = fileHead(p.version);
    const uint32_t cityTable = kHeadSize + 20;
    b.u32(p.variants);
    b.u32(p.nameLength);
    b.u32(0);
    b.u32(0);
    b.u32(p.cities.empty() ? 0 : cityTable);
    b.zeros(4 * static_cast<uint32_t>(p.cities.size()));
    for (size_t c = 0; c < p.cities.size(); ++c) {
        if (!p.cities[c]) {
            continue;
        }
        // City positions are written without kBias, unlike icon offsets. A city present with no
        // records still gets a position, leading to a count of 0.
        b.patch32(cityTable + 4 * static_cast<uint32_t>(c), b.size());
        const std::vector<uint32_t> &records = *p.cities[c];
        // Records lie flat, one per variant, and the count is of groups: 6 records with 2 variants
        // give 3.
        b.u32(static_cast<uint32_t>(records.size() / (p.variants == 0 ? 1 : p.variants)));
        for (uint32_t r : records) {
            b.u32(r);
        }
    }
    return b;
}

PictureFiles encodePictureData(const PictureData &d)
{
    PictureFiles out;
    Bytes &b = out.data;
    b = fileHead(d.version);
    const uint32_t L = d.nameLength;
    const uint32_t recordPos = kHeadSize + 28;
    // A record is two 2-byte sub-file numbers, two 4-byte offsets and the name, hence 12 + L.
    const uint32_t palettePos = recordPos + (12 + L) * static_cast<uint32_t>(d.records.size());
    const uint32_t namePos = palettePos + (8 + L) * static_cast<uint32_t>(d.palettes.size());
    for (uint32_t w : {0u, static_cast<uint32_t>(d.records.size()), 0u, L, palettePos, recordPos, namePos}) {
        b.u32(w);
    }
    // Pictures go to their sub-files; each sub-file starts with 16 bytes so
    // that no picture sits at position 0.
    for (const std::string &name : d.subFiles) {
        out.subFiles[name].zeros(16);
    }
    for (const PictureRecord &r : d.records) {
        int32_t offsets[2] = {0, 0};
        for (int v = 0; v < 2; ++v) {
            const PictureVariant &pv = r.variants[v];
            if (pv.present && pv.subFile < d.subFiles.size()) {
                Bytes &sub = out.subFiles[d.subFiles[pv.subFile]];
                // Taken before the append, so it points at the picture's first byte.
                offsets[v] = static_cast<int32_t>(sub.size() + kBias);
                sub.append(pv.stored.data);
            }
            // An explicit offset wins even when the picture was placed above.
            if (pv.offset) {
                offsets[v] = *pv.offset;
            }
        }
        b.u16(r.variants[0].subFile);
        b.u16(r.variants[1].subFile);
        b.i32(offsets[0]);
        b.i32(offsets[1]);
        b.text(r.name, L);
    }
    std::vector<uint32_t> paletteAt;
    const uint32_t bytesPos = namePos + L * static_cast<uint32_t>(d.subFiles.size());
    uint32_t at = bytesPos;
    for (const Palette &p : d.palettes) {
        // Palette bytes follow the sub-file names in this same order. Palettes of 10, 0 and 20
        // bytes get bytesPos, 0 and bytesPos + 10.
        b.u32(p.bytes.empty() ? 0 : at);
        b.u32(static_cast<uint32_t>(p.bytes.size()));
        b.text(p.name, L);
        at += static_cast<uint32_t>(p.bytes.size());
    }
    for (const std::string &name : d.subFiles) {
        b.text(name, L);
    }
    for (const Palette &p : d.palettes) {
        b.append(p.bytes);
    }
    return out;
}

}  // namespace navi::mapdb
