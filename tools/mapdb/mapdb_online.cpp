// Writer of the online map-data reply streams. See mapdb_online.h.
#include "tools/mapdb/mapdb_online.h"

#include <zlib.h>

#include "Engine/poi/poil_dict_layout.h"
#include "tools/mapdb/mapdb_bytes.h"

#include <stdexcept>

namespace navi::mapdb {

// Works from the lowest bit up, so the polynomial 0x8005 appears bit-reversed as 0xA001. The
// single byte 0x01 gives 0xC0C1, and empty input gives 0.
uint16_t crc16Arc(const uint8_t *data, std::size_t length)
{
    uint32_t crc = 0;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1u) ? (crc >> 1) ^ 0xA001u : crc >> 1;
        }
    }
    return static_cast<uint16_t>(crc);
}

std::vector<uint8_t> gzipMember(const std::vector<uint8_t> &bytes, int level)
{
    z_stream z{};
    constexpr int kGzipWindow = 31;  // 15-bit window with a gzip wrapper
    if (deflateInit2(&z, level, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    // deflateBound is asked after deflateInit2 so that it takes the level and the gzip wrapper
    // into account. The output must hold the whole member, because deflate is called just once,
    // with Z_FINISH.
    std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(bytes.size())) + 32);
    z.next_in = const_cast<Bytef *>(bytes.data());
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&z, Z_FINISH);
    // The size is taken and the stream released before the result is tested, so the exception
    // below leaks no zlib state.
    out.resize(z.total_out);
    deflateEnd(&z);
    if (result != Z_STREAM_END) {
        throw std::runtime_error("deflate");
    }
    return out;
}

std::vector<uint8_t> onlineRecord(const OnlineRecord &record)
{
    std::vector<uint8_t> out;
    const std::string begin = "Begin:" + record.path + ";";
    out.insert(out.end(), begin.begin(), begin.end());
    std::vector<uint8_t> payload;
    if (!record.noPayload) {
        payload = gzipMember(record.file, record.stored ? Z_NO_COMPRESSION : Z_BEST_COMPRESSION);
    }
    // The sum covers the compressed bytes, not the file. With noPayload the payload is empty and
    // the sum is 0, so two zero bytes stand between the path and the end mark.
    uint16_t crc = crc16Arc(payload.data(), payload.size());
    if (record.badCrc) {
        // The cast wraps the sum to 16 bits, so 0xFFFF becomes 0 and still differs from the right
        // value.
        crc = static_cast<uint16_t>(crc + 1);
    }
    out.push_back(static_cast<uint8_t>(crc & 0xFF));
    out.push_back(static_cast<uint8_t>(crc >> 8));
    out.insert(out.end(), payload.begin(), payload.end());
    const std::string end = "EndNetMap";
    out.insert(out.end(), end.begin(), end.end());
    return out;
}

std::vector<uint8_t> onlineReply(const std::vector<OnlineRecord> &records)
{
    std::vector<uint8_t> out;
    for (const OnlineRecord &record : records) {
        const std::vector<uint8_t> one = onlineRecord(record);
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

std::vector<uint8_t> trafficBundle(const std::vector<BundleEntry> &entries)
{
    std::vector<uint8_t> out;
    for (const BundleEntry &e : entries) {
        // A name of 32 bytes or more fills the field completely and leaves no terminating zero.
        std::string name = e.name.substr(0, 32);
        name.resize(32, '\0');
        out.insert(out.end(), name.begin(), name.end());
        // The sum is signed so that a delta can take the length below zero: 10 bytes with a delta
        // of -20 store 0xFFFFFFF6. The bytes themselves are written in full whatever length is
        // stored.
        const auto length = static_cast<uint32_t>(static_cast<int32_t>(e.bytes.size()) + e.lengthDelta);
        for (int shift = 0; shift < 32; shift += 8) {
            out.push_back(static_cast<uint8_t>(length >> shift));
        }
        out.insert(out.end(), e.bytes.begin(), e.bytes.end());
    }
    return out;
}

// The dictionaries' layout is Engine/poi/poil_dict_layout.h's: the count
// block right after the head, the tables after it.
static_assert(kHeadSize == POILDICT_HEAD_BYTES && kHeadSize == POILDICT_COUNTS_AT);
std::vector<uint8_t> chnDictionaryFile(const ChnDictionary &d)
{
    Bytes b = fileHead("V27.0.030000.0001");
    // This count also stands for traditional and pinyinOfChar, whose sizes aren't stored. All
    // three must be equally long, or every table after them shifts. The pinyin count comes before
    // the word count, although the pinyin table is written last.
    b.u16(static_cast<uint32_t>(d.simplified.size()));
    b.u16(static_cast<uint32_t>(d.pinyins.size()));
    b.u32(static_cast<uint32_t>(d.words.size()));
    // Pads the count block so that the first table starts at POILDICT_TABLES_AT; the 4 is the size
    // of the word count just written.
    b.zeros(POILDICT_TABLES_AT - POILDICT_COUNTS_AT - POILDICT_COUNT2_AT - 4);
    for (char16_t c : d.simplified) {
        b.u16(c);
    }
    for (char16_t c : d.traditional) {
        b.u16(c);
    }
    for (uint16_t p : d.pinyinOfChar) {
        b.u16(p);
    }
    for (const ChnDictionary::Word &w : d.words) {
        // The length byte counts the bytes of the character list alone. A word of 3 characters
        // stores 6, and 6 more bytes of pinyin numbers follow that it doesn't include.
        b.u8(static_cast<uint32_t>(w.chars.size() * 2));
        for (uint16_t c : w.chars) {
            b.u16(c);
        }
        for (uint16_t p : w.pinyin) {
            b.u16(p);
        }
    }
    for (const std::string &p : d.pinyins) {
        b.u8(static_cast<uint32_t>(p.size()));
        for (char c : p) {
            // Letters are stored as their distance from a base letter, so a character below the
            // base would wrap around to a large byte value.
            b.u8(static_cast<uint8_t>(c - POILDICT_LETTER_BASE));
        }
    }
    return b.data;
}

std::vector<uint8_t> blockCacheImage(int32_t originX, int32_t originY, const std::vector<BlockImagePack> &packs)
{
    Bytes b = fileHead("V27.0.030000.0001");
    b.i32(static_cast<int32_t>(packs.size()));
    b.i32(originX);
    b.i32(originY);
    const uint32_t table = b.size();
    // The offsets are known only as the packs are written, so the table is reserved with zeros
    // here and patched entry by entry in the loop.
    b.zeros(static_cast<uint32_t>(4 * packs.size()));
    for (std::size_t i = 0; i < packs.size(); ++i) {
        const BlockImagePack &p = packs[i];
        // Stored offsets count from the end of the file head. With two packs, the first lies
        // behind 12 bytes of counts and origin and 8 bytes of table, at offset 20.
        const uint32_t at = b.size() - kHeadSize;
        b.patch32(table + static_cast<uint32_t>(4 * i), p.offset >= 0 ? static_cast<uint32_t>(p.offset) : at);
        std::vector<uint8_t> data = p.data;
        if (p.compressed) {
            uLongf length = compressBound(static_cast<uLong>(data.size()));
            std::vector<uint8_t> packed(length);
            compress(packed.data(), &length, data.data(), static_cast<uLong>(data.size()));
            // compress takes the buffer's capacity in length and hands back the size it used, so
            // the unused tail is cut off here.
            packed.resize(length);
            data = packed;
        }
        b.u32(p.widths);
        b.i32(p.a);
        b.i32(p.b);
        b.i32(p.c);
        // The packed size is 0 for a plain pack, which is how the two kinds are told apart. The
        // next field is the unpacked size, taken from p.data because data may hold the packed
        // bytes by now.
        b.i32(p.compressed ? static_cast<int32_t>(data.size()) : 0);
        b.i32(static_cast<int32_t>(p.data.size()) + p.sizeDelta);
        b.append(data);
    }
    return b.data;
}

std::vector<uint8_t> engDictionaryFile(const EngDictionary &d)
{
    // Same head and count block as the Chinese file, but the letter table has one byte for each
    // entry, and both word lists carry a length byte before each word.
    Bytes b = fileHead("V27.0.030000.0001");
    b.u16(static_cast<uint32_t>(d.letters.size()));
    b.u16(static_cast<uint32_t>(d.letterWords.size()));
    b.u32(static_cast<uint32_t>(d.words.size()));
    b.zeros(POILDICT_TABLES_AT - POILDICT_COUNTS_AT - POILDICT_COUNT2_AT - 4);
    for (char c : d.letters) {
        b.u8(static_cast<uint8_t>(c));
    }
    for (const std::string &w : d.letterWords) {
        b.u8(static_cast<uint32_t>(w.size()));
        for (char c : w) {
            b.u8(static_cast<uint8_t>(c - POILDICT_ENG_UPPER_BASE));
        }
    }
    for (const std::string &w : d.words) {
        b.u8(static_cast<uint32_t>(w.size()));
        for (char c : w) {
            // This list subtracts a different base than letterWords does, so the same text gives
            // different bytes in the two lists, and a reader must know which list it is in.
            b.u8(static_cast<uint8_t>(c - POILDICT_ENG_CHAR_BASE));
        }
    }
    return b.data;
}

}  // namespace navi::mapdb
