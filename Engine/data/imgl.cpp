// Image data loader: index files, data files, picture sub-files, stored
// pictures (raw or zlib), palettes and junction positions. See imgl.h.
#include "Engine/data/imgl.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Engine/data/dbl_io.h"
#include "Engine/data/dblpub.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/base/gtext.h"

namespace {

using navi::dbl::readAt;
using navi::dbl::readU32At;

// File types of the index file of a kind (by variant for kind 1).
constexpr uint32_t kIndexType[6][2] = {{24, 24}, {23, 74}, {59, 59}, {62, 62}, {66, 66}, {64, 64}};
// The icon file type whose bias applies to every picture offset.
constexpr uint32_t kBiasType = 23;
// Longest picture name (bytes) and largest variants per picture accepted.
constexpr uint32_t kMaxNameLength = 256;
// The variant count read from an index header is the column stride of the record table in
// readPicIdx, so getIdxFile refuses a file whose count is 0 or above this limit.
constexpr uint32_t kMaxVariants = 16;
// Header offsets.
constexpr uint64_t kHeader = DB_FILE_HEAD_SIZE;

// The slot matters for junction pictures alone, whose two slots are separate file types. Icon
// kinds give 0 because their pictures lie in the index file itself and no data file is opened for
// them.
uint32_t dataTypeOf(int32_t kind, int32_t slot)
{
    switch (kind) {
    case IMGL_KIND_BLOB: return 60;
    case IMGL_KIND_JUNCTION: return slot != 0 ? 61 : 25;
    case IMGL_KIND_POI: return 67;
    case IMGL_KIND_REAL: return 65;
    default: return 0;
    }
}

// Besides choosing the file layout, this check guards the two-element arrays of State (pixIndex,
// pixs, pixCount, rects, rectCount), which are indexed directly by kind.
bool isIcon(int32_t kind) { return kind == IMGL_KIND_ICON0 || kind == IMGL_KIND_ICON1; }

void closeFile(GFILE *&f)
{
    if (f) {
        Gfclose(f);
        f = nullptr;
    }
}

// One picture size of an icon file. offsetTable locates one 32-bit picture offset per picture,
// rectTable two 32-bit words per picture, both in picture number order.
struct SizeEntry {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t offsetTable = 0;
    uint32_t rectTable = 0;
};

// The parts of a data file header that are used. nameLength is the fixed length of each stored
// name, so it also sets the row size of the record, palette and sub-file name tables.
struct DataHead {
    uint32_t count = 0;
    uint32_t nameLength = 0;
    uint32_t palettePos = 0;
    uint32_t recordPos = 0;
    uint32_t namePos = 0;
};

// One file record: the files of one kind in one handle.
struct ImgFile {
    // The key of the open index file is kind, indexType, region and city; getIdxFile reuses the
    // record only when all four match the request.
    int32_t kind = -1;
    uint32_t indexType = 0;
    uint32_t region = 0;
    int32_t city = 0;  // 1-based city number of the picture ids served
    GFILE *index = nullptr;
    GCHAR indexPath[GMAX_PATH] = {};
    GFILE *data[2] = {nullptr, nullptr};
    DataHead dataHead[2];
    GCHAR dataDir[2][GMAX_PATH] = {};
    int32_t current = -1;  // data slot whose header is current
    // The open sub-file, cached under subNo and subValue. Both are part of the key because the
    // same number can mean another file in the other data slot's name table.
    GFILE *sub = nullptr;
    int32_t subNo = -1;
    int32_t subValue = -1;
    // Icon header.
    uint32_t pictureCount = 0;
    uint32_t sizeCount = 0;
    uint32_t iconNameLength = 0;
    SizeEntry sizes[IMGL_MAX_PIXS];
    // Picture index header.
    uint32_t variants = 0;
    // Position of a table with one 32-bit word per city, each the position of that city's own
    // record table; 0 makes readPicIdx find nothing.
    uint32_t cityTablePos = 0;
    // The picture record just read.
    int32_t recordSub[2] = {0, 0};
    // Picture offsets by variant, still including the bias. A value below 1 means the variant has
    // no picture. Icons have a single offset, which is stored in both entries.
    int32_t recordOffset[2] = {0, 0};
    uint8_t recordName[kMaxNameLength] = {};
    uint32_t recordNameLength = 0;
    // The chosen picture.
    GFILE *pictureFile = nullptr;
    // Start of the stored picture in pictureFile, with the bias already taken off; set by
    // readImageMeshIdx and read by saveResData.
    uint32_t position = 0;
    // The variant really read, which differs from the asked one when the fallback was used;
    // callers get it in lVariant.
    int32_t variantTaken = 0;
    uint32_t initialBuffer = 0;
};

// The buffer and points belong to the handle and are reused by each read, so pointers given out in
// tagGIMAGEDATA and tagGIMAGEPOS hold only until the next read or the release of the handle.
struct Handle {
    int32_t uses = 0;
    ImgFile files[IMGL_KIND_COUNT];
    std::vector<uint8_t> buffer;
    std::vector<tagGPOINT> points;
};

// Module-wide state. The chosen icon size and the rectangle cache are kept per icon kind and not
// per handle, so a size change affects every handle.
struct State {
    bool init = false;
    tagDBLOADINFO load{};
    uint32_t bias = 0;
    int32_t handleCount = 0;
    Handle handles[IMGL_MAX_HANDLES];
    // Index of the chosen size in the size table of each icon kind's file. Readers fall back to
    // entry 0 when the open file has fewer sizes.
    int32_t pixIndex[2] = {0, 0};
    uint32_t pixs[2][IMGL_MAX_PIXS] = {};
    // Number of valid entries in pixs, or -1 until imgl_GetImagePixs has read the list.
    int32_t pixCount[2] = {-1, -1};
    std::vector<uint32_t> rects[2];
    // Number of pictures covered by rects, or -1 when the rectangles must be read again by
    // iconRect.
    int32_t rectCount[2] = {-1, -1};
};

State g_imgl;

// Closes every distinct open file of a record once and clears it.
void destroyFileInfo(ImgFile &f)
{
    // pictureFile is left out because it is only an alias of index (icons) or sub (other kinds).
    // Closing it as well would close the same file twice.
    GFILE *files[] = {f.sub, f.index, f.data[0], f.data[1]};
    for (size_t i = 0; i < std::size(files); ++i) {
        bool seen = false;
        for (size_t j = 0; j < i; ++j) {
            seen = seen || files[j] == files[i];
        }
        if (files[i] && !seen) {
            Gfclose(files[i]);
        }
    }
    // Assigning a fresh record also resets the cache keys, so the next request cannot match a file
    // that has just been closed.
    f = ImgFile{};
}

// Builds the full path of a file type and also hands back its directory, which readPicDataIdx
// keeps because sub-files are looked up beside their data file. An empty file name counts as
// failure.
bool pathOf(uint32_t region, int32_t city, uint32_t type, GCHAR *path, GCHAR *dir)
{
    GCHAR name[GMAX_PATH];
    return dblpub_GetFileName(region, city, type, dir, name) == 0 && name[0] != 0 &&
           navi::dbl::joinPath(path, {dir, name});
}

bool readIconHeader(GFILE *file, uint32_t &count, uint32_t &sizeCount, uint32_t &nameLength, SizeEntry *sizes)
{
    uint32_t tablePos = 0;
    // Four header words follow the common file head: picture count, size count, name length and
    // position of the size table. The name length is limited here because names are later read
    // into fixed arrays of kMaxNameLength bytes.
    if (!readU32At(file, kHeader, count) || !readU32At(file, kHeader + 4, sizeCount) ||
        !readU32At(file, kHeader + 8, nameLength) || !readU32At(file, kHeader + 12, tablePos) ||
        nameLength > kMaxNameLength) {
        return false;
    }
    // Sizes beyond IMGL_MAX_PIXS are ignored rather than refused, since the caller's array has
    // just that many entries.
    sizeCount = std::min<uint32_t>(sizeCount, IMGL_MAX_PIXS);
    for (uint32_t i = 0; i < sizeCount; ++i) {
        uint8_t raw[12];
        if (!readAt(file, tablePos + 12ull * i, raw, sizeof(raw))) {
            return false;
        }
        navi::dbl::ByteView v(raw, sizeof(raw));
        v.u16(0, sizes[i].width);
        v.u16(2, sizes[i].height);
        v.u32(4, sizes[i].offsetTable);
        v.u32(8, sizes[i].rectTable);
    }
    return true;
}

// Opens the index file of a request's kind (IMAGE_GetIdxFile).
bool getIdxFile(Handle &h, int32_t kind, int32_t variant, uint32_t classWord, uint32_t picture)
{
    if (kind < 0 || kind > IMGL_KIND_REAL || variant < 0 || variant > 1) {
        return false;
    }
    ImgFile &f = h.files[kind];
    const uint32_t region = classWord >> 16;
    // The upper 10 bits of a picture id are the city number and the lower 22 the picture number:
    // 0x00C00005 is picture 5 of city 3. Icons have no city and are stored under 0, though their
    // path is looked up with city 1.
    const int32_t city = isIcon(kind) ? 0 : static_cast<int32_t>(picture >> 22);
    const uint32_t type = kIndexType[kind][variant];
    // The type is compared too, so for a kind with two index types, such as the row 23 and 74, a
    // change of variant reopens the file.
    if (f.kind == kind && f.index && f.city == city && f.region == region && f.indexType == type) {
        return true;
    }
    GCHAR dir[GMAX_PATH];
    GCHAR path[GMAX_PATH];
    bool ok = pathOf(region, isIcon(kind) ? 1 : city, type, path, dir);
    if (!ok && kind == IMGL_KIND_ICON1) {
        ok = pathOf(region, 1, type, path, dir);  // tried once more
    }
    if (!ok) {
        return false;
    }
    // The old files are closed only after the new path is known, so a failed lookup leaves the
    // record usable. Data and sub-files go as well, since they belong to the previous city.
    destroyFileInfo(f);
    f.index = Gfopen(path, GSTR(u"rb"));
    if (!f.index) {
        return false;
    }
    Gstrlcpy(f.indexPath, path, GMAX_PATH);
    f.kind = kind;
    f.indexType = type;
    f.region = region;
    f.city = city;
    if (isIcon(kind)) {
        f.initialBuffer = IMGL_ICON_BUFFER;
        // On a bad header the whole record is cleared, not just the file, because the key was
        // already set above and would otherwise match on the next request.
        if (!readIconHeader(f.index, f.pictureCount, f.sizeCount, f.iconNameLength, f.sizes)) {
            destroyFileInfo(f);
            return false;
        }
        f.pictureFile = f.index;
    } else {
        f.initialBuffer = IMGL_PICTURE_BUFFER;
        uint32_t nameLength = 0;
        if (!readU32At(f.index, kHeader, f.variants) || !readU32At(f.index, kHeader + 4, nameLength) ||
            !readU32At(f.index, kHeader + 16, f.cityTablePos) || f.variants < 1 || f.variants > kMaxVariants) {
            destroyFileInfo(f);
            return false;
        }
        f.current = -1;
    }
    return true;
}

// The record number of a picture through the city tables (0: none).
uint32_t readPicIdx(ImgFile &f, uint32_t picture, uint32_t sub)
{
    const uint32_t city = picture >> 22;
    const uint32_t number = picture & 0x3FFFFFu;
    // City and picture numbers are 1-based, so 0 means no picture. The test also keeps the
    // subtractions of 1 below from wrapping around.
    if (city == 0 || number == 0 || f.cityTablePos == 0) {
        return 0;
    }
    uint32_t table = 0;
    uint32_t count = 0;
    uint32_t record = 0;
    // A file with one variant has a single column, which then serves both values of sub.
    const uint32_t s = f.variants == 1 ? 0 : sub;
    // Each city table starts with its picture count, followed by one row per picture with a column
    // per variant. Picture 5 with 2 variants and s = 1 is word 4 * 2 + 1 = 9, at table + 4 + 36.
    // The 64-bit factors keep large numbers from overflowing.
    if (s >= f.variants || !readU32At(f.index, f.cityTablePos + 4ull * (city - 1), table) || table == 0 ||
        !readU32At(f.index, table, count) || number > count ||
        !readU32At(f.index, table + 4ull + 4ull * ((static_cast<uint64_t>(number) - 1) * f.variants + s), record)) {
        return 0;
    }
    return record;
}

// Selects the data slot, opens its file and reads the picture record.
bool readPicDataIdx(ImgFile &f, uint32_t record, uint32_t sub)
{
    // As in readPicIdx, a file with one variant uses slot 0 for either sub. At most two data files
    // can be open, hence the limit of 1.
    const int32_t slot = f.variants == 1 ? 0 : static_cast<int32_t>(sub);
    if (slot > 1) {
        return false;
    }
    if (!f.data[slot]) {
        GCHAR path[GMAX_PATH];
        if (!pathOf(f.region, f.city, dataTypeOf(f.kind, slot), path, f.dataDir[slot])) {
            return false;
        }
        f.data[slot] = Gfopen(path, GSTR(u"rb"));
        if (!f.data[slot]) {
            return false;
        }
        // A newly opened file has no header read yet, so the marker is reset to force the read
        // below.
        f.current = -1;
    }
    DataHead &d = f.dataHead[slot];
    // The header is read again on each switch of slot. openSubFile and finishPalettePicture rely
    // on current to pick the matching header, so it is set only after all words were read and the
    // name length was checked.
    if (f.current != slot) {
        uint32_t w[7];
        for (uint32_t i = 0; i < 7; ++i) {
            if (!readU32At(f.data[slot], kHeader + 4ull * i, w[i])) {
                return false;
            }
        }
        if (w[3] > kMaxNameLength) {
            return false;
        }
        d = {w[1], w[3], w[4], w[5], w[6]};
        f.current = slot;
    }
    // Record numbers are 1-based; readPicIdx uses 0 for none.
    if (record < 1 || record > d.count) {
        return false;
    }
    // A record is 12 bytes plus the name: two 16-bit sub-file numbers, two 32-bit offsets, then
    // the name. The array holds the largest case because the name length was limited when the
    // header was read.
    uint8_t raw[12 + kMaxNameLength];
    const uint32_t size = 12 + d.nameLength;
    if (!readAt(f.data[slot], d.recordPos + static_cast<uint64_t>(size) * (record - 1), raw, size)) {
        return false;
    }
    navi::dbl::ByteView v(raw, size);
    uint32_t a = 0;
    uint32_t b = 0;
    v.u16(0, a);
    v.u16(2, b);
    // Sub-file numbers are signed 16-bit values: 0xFFFF becomes -1, which openSubFile refuses.
    f.recordSub[0] = static_cast<int16_t>(a);
    f.recordSub[1] = static_cast<int16_t>(b);
    v.i32(4, f.recordOffset[0]);
    v.i32(8, f.recordOffset[1]);
    f.recordNameLength = d.nameLength;
    std::memcpy(f.recordName, raw + 12, d.nameLength);
    return true;
}

// Opens sub-file n of the current data file.
bool openSubFile(ImgFile &f, int32_t number, int32_t subValue)
{
    if (f.sub && f.subNo == number && f.subValue == subValue) {
        return true;
    }
    // The old sub-file is closed before the checks, so after a failure no sub-file is open and the
    // next call cannot take a stale one for a match.
    closeFile(f.sub);
    f.subNo = -1;
    // Sub-file numbers are 0-based, unlike record and palette numbers. A current data slot is
    // needed because its header locates the name table.
    if (number < 0 || f.current < 0) {
        return false;
    }
    const DataHead &d = f.dataHead[f.current];
    // One byte more than the longest name and zero-filled, so a name that uses its full length is
    // still terminated.
    uint8_t raw[kMaxNameLength + 1] = {};
    if (d.nameLength == 0 || !readAt(f.data[f.current], d.namePos + static_cast<uint64_t>(d.nameLength) * number, raw,
                                     d.nameLength)) {
        return false;
    }
    GCHAR name[GMAX_PATH];
    GCHAR path[GMAX_PATH];
    navi::dbl::gbkToText(raw, d.nameLength, name, GMAX_PATH);
    // The name comes from the data file, so it must pass as a plain file name before it is joined
    // to the data directory.
    if (!navi::dbl::isSafeFileName(name) || !navi::dbl::joinPath(path, {f.dataDir[f.current], name})) {
        return false;
    }
    f.sub = Gfopen(path, GSTR(u"rb"));
    if (!f.sub) {
        return false;
    }
    f.subNo = number;
    f.subValue = subValue;
    return true;
}

// Finds the position of a picture (IMAGE_ReadImageMeshIdx).
bool readImageMeshIdx(ImgFile &f, int32_t variant, int32_t fallback, uint32_t classWord, uint32_t picture)
{
    // Any non-zero value in bits 8 to 15 of the class word selects the second column and data
    // slot: 0x0300 gives 1, 0x00FF gives 0.
    uint32_t sub = ((classWord >> 8) & 0xFFu) != 0 ? 1 : 0;
    if (isIcon(f.kind)) {
        const uint32_t number = picture & 0x3FFFFFu;
        if (number < 1 || number > f.pictureCount || f.sizeCount == 0) {
            return false;
        }
        const int32_t index = g_imgl.pixIndex[f.kind];
        // The chosen index was checked against the size list last read, which may come from
        // another region's file, so it is checked again here and entry 0 is used when it does not
        // fit.
        const SizeEntry &s = f.sizes[index >= 0 && static_cast<uint32_t>(index) < f.sizeCount ? index : 0];
        uint32_t offset = 0;
        if (!readU32At(f.index, s.offsetTable + 4ull * (number - 1), offset)) {
            return false;
        }
        f.recordOffset[0] = f.recordOffset[1] = static_cast<int32_t>(offset);
        f.recordNameLength = 0;
        f.pictureFile = f.index;
    } else {
        if (f.kind == IMGL_KIND_BLOB) {
            // Pictures of this kind have one data file type whatever the class word says, so the
            // column is fixed to 0.
            sub = 0;
        }
        const uint32_t record = readPicIdx(f, picture, sub);
        if (record == 0 || !readPicDataIdx(f, record, sub)) {
            return false;
        }
    }
    // IMAGE_GetReadDataOffSet: the asked variant, else the other one.
    int32_t v = variant;
    // With offsets {900, 0}, variant 1 and fallback 1 this takes variant 0. With any other
    // fallback value a missing variant fails the request.
    if (f.recordOffset[v] < 1 && fallback == 1) {
        v = 1 - v;
    }
    if (f.recordOffset[v] < 1) {
        return false;
    }
    f.variantTaken = v;
    if (!isIcon(f.kind)) {
        // The sub-file number is taken from the chosen variant, not the asked one, since the two
        // variants may lie in different sub-files.
        if (!openSubFile(f, f.recordSub[v], static_cast<int32_t>(sub))) {
            return false;
        }
        f.pictureFile = f.sub;
    }
    // Computed in 64 bits so that an offset smaller than the bias goes negative and is refused:
    // 1000 with a bias of 1200 gives -200. Only the start is compared with the file length; reads
    // past the end fail later in saveResData.
    const int64_t position = static_cast<int64_t>(f.recordOffset[v]) - g_imgl.bias;
    const int32_t length = Gflength(f.pictureFile);
    if (position < 1 || length < 0 || position >= length) {
        return false;
    }
    f.position = static_cast<uint32_t>(position);
    return true;
}

// Recognises a picture by its first two bytes, put together low byte first: a PNG starts with 89
// 50, which gives 0x5089. Fewer than two bytes give the unknown type.
int32_t pictureType(const uint8_t *bytes, uint32_t size)
{
    if (size < 2) {
        return IMGL_TYPE_UNKNOWN;
    }
    switch (bytes[0] | (bytes[1] << 8)) {
    case 0x5089: return IMGL_TYPE_PNG;
    case 0x4D42: return IMGL_TYPE_BMP;
    case 0xD8FF: return IMGL_TYPE_JPEG;
    default: return IMGL_TYPE_UNKNOWN;
    }
}

// Inflates stored bytes into out; true only when they give exactly size bytes.
bool inflateExact(const std::vector<uint8_t> &stored, uint8_t *out, uint32_t size)
{
    // uncompress takes the room in length and returns the bytes written there. A shorter result is
    // refused as well, because callers treat all size bytes as picture data.
    uLongf length = size;
    return uncompress(out, &length, stored.data(), static_cast<uLong>(stored.size())) == Z_OK && length == size;
}

bool readStored(GFILE *file, uint64_t at, uint32_t size, std::vector<uint8_t> &out)
{
    out.resize(size);
    return size == 0 || readAt(file, at, out.data(), size);
}

// The result of one read. offset is kept instead of a pointer because the palette head, when there
// is one, stays in the buffer in front of the picture.
struct Picture {
    uint32_t offset = 0;  // of the picture in the handle's buffer
    uint32_t size = 0;
    int32_t type = IMGL_TYPE_UNKNOWN;
    uint8_t name[kMaxNameLength] = {};
    uint32_t nameLength = 0;
};

// Reads a palette picture's inflated data: palette head, palette (kinds 3 to 5).
bool finishPalettePicture(Handle &h, ImgFile &f, int32_t variant, int32_t fallback, uint32_t inflated, bool handOut,
                          Picture &out)
{
    navi::dbl::ByteView v(h.buffer.data(), inflated);
    uint32_t mode = 0;
    if (!v.u32(0, mode)) {
        return false;
    }
    // Mode 1 adds two palette numbers after the mode word, so the picture starts at byte 12; with
    // any other mode it starts at byte 4 and needs no palette.
    uint32_t head = 4;
    uint32_t palette[2] = {0, 0};
    if (mode == 1) {
        if (!v.u32(4, palette[0]) || !v.u32(8, palette[1])) {
            return false;
        }
        head = 12;
    }
    out.offset = head;
    out.size = inflated - head;
    out.type = pictureType(h.buffer.data() + head, out.size);
    if (mode != 1) {
        return true;
    }
    // The palette is picked by the asked variant, not by the variant the picture was found under.
    // With palette numbers {5, 0}, variant 1 and fallback 1, palette 5 is used.
    uint32_t number = palette[variant];
    if (number == 0 && fallback == 1) {
        if (palette[1] != 0) {
            return false;
        }
        number = palette[0];
    }
    if (number < 1 || f.current < 0) {
        return false;
    }
    GFILE *file = f.data[f.current] ? f.data[f.current] : f.index;
    const DataHead &d = f.dataHead[f.current];
    uint32_t offset = 0;
    uint32_t length = 0;
    // Palette numbers are 1-based, and each row holds offset, length and a name of fixed length.
    // With 32-byte names palette 3 starts 80 bytes into the table.
    const uint64_t at = d.palettePos + static_cast<uint64_t>(8 + d.nameLength) * (number - 1);
    if (!readU32At(file, at, offset) || !readU32At(file, at + 4, length)) {
        return false;
    }
    if (offset < 1 || length < 1) {
        return true;  // no palette to apply
    }
    // A palette must fit the picture it is copied over.
    if (static_cast<uint64_t>(IMGL_PALETTE_AT) + length > out.size) {
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!readStored(file, offset, length, bytes)) {
        return false;
    }
    // The palette is read and checked in either case, but written into the picture only when the
    // caller receives the picture.
    if (handOut) {
        std::memcpy(h.buffer.data() + head + IMGL_PALETTE_AT, bytes.data(), length);
    }
    return true;
}

// Reads the stored picture at the chosen position (IMAGE_SaveResData).
bool saveResData(Handle &h, ImgFile &f, int32_t variant, int32_t fallback, bool handOut, tagGIMAGEPOS *positions,
                 Picture &out)
{
    // Reserving the usual size up front spares repeated reallocation; larger pictures still grow
    // the buffer in the resize calls below.
    if (h.buffer.capacity() < f.initialBuffer) {
        h.buffer.reserve(f.initialBuffer);
    }
    h.buffer.clear();
    GFILE *file = f.pictureFile;
    uint64_t at = f.position;
    uint32_t size = 0;
    uint32_t stored = 0;
    // Every stored picture starts with its full size and its stored size. Both are limited before
    // anything is allocated, so a damaged length cannot ask for a huge buffer.
    if (!readU32At(file, at, size) || !readU32At(file, at + 4, stored) || size > IMGL_MAX_PICTURE ||
        stored > IMGL_MAX_PICTURE) {
        return false;
    }
    at += 8;
    std::vector<uint8_t> raw;
    if (isIcon(f.kind)) {
        out.nameLength = f.iconNameLength;
        if (!readAt(file, at, out.name, f.iconNameLength)) {
            return false;
        }
        at += f.iconNameLength;
        // Icons are compressed only when the stored size is non-zero and smaller than the full
        // size. Size 4096 with stored 3000 is inflated, while stored 0 means 4096 raw bytes
        // follow.
        if (stored != 0 && stored < size) {
            h.buffer.resize(size);
            if (!readStored(file, at, stored, raw) || !inflateExact(raw, h.buffer.data(), size)) {
                return false;
            }
        } else {
            const uint32_t n = stored != 0 ? stored : size;
            h.buffer.resize(n);
            if (n != 0 && !readAt(file, at, h.buffer.data(), n)) {
                return false;
            }
            size = n;
        }
        out.offset = 0;
        out.size = size;
        out.type = pictureType(h.buffer.data(), size);
        return true;
    }
    out.nameLength = f.recordNameLength;
    std::memcpy(out.name, f.recordName, f.recordNameLength);
    if (f.kind == IMGL_KIND_BLOB) {
        // These pictures have no raw form, so both lengths must be non-zero.
        if (size == 0 || stored == 0) {
            return false;
        }
        h.buffer.resize(size);
        if (!readStored(file, at, stored, raw) || !inflateExact(raw, h.buffer.data(), size)) {
            return false;
        }
        out.offset = 0;
        out.size = size;
        out.type = pictureType(h.buffer.data(), size);
        return true;
    }
    bool positionsDone = false;
    if (f.kind == IMGL_KIND_JUNCTION) {
        uint8_t head[4];
        if (!readAt(file, at, head, sizeof(head))) {
            return false;
        }
        // The first byte of the 4-byte head is the number of positions, so there are at most 255.
        // Each takes 4 bytes: x, then y, as signed 16-bit values with the low byte first.
        const uint32_t count = head[0];
        at += 4;
        if (positions) {
            std::vector<uint8_t> pairs(4u * count);
            if (count != 0 && !readAt(file, at, pairs.data(), 4u * count)) {
                return false;
            }
            h.points.assign(count, tagGPOINT{});
            for (uint32_t i = 0; i < count; ++i) {
                h.points[i].x = static_cast<int16_t>(pairs[4 * i] | (pairs[4 * i + 1] << 8));
                h.points[i].y = static_cast<int16_t>(pairs[4 * i + 2] | (pairs[4 * i + 3] << 8));
            }
            positions->unCount = count;
            positions->pstPoints = h.points.data();
            positionsDone = true;
        }
        // The positions are skipped whether or not they were asked for, since the compressed data
        // starts behind them: 3 positions move the start by 12 bytes.
        at += 4ull * count;
    }
    h.buffer.resize(size);
    bool ok = size != 0 && readStored(file, at, stored, raw) && inflateExact(raw, h.buffer.data(), size) &&
              finishPalettePicture(h, f, variant, fallback, size, handOut, out);
    // A picture that cannot be read must not spoil positions that were. For kinds without
    // positions the flag stays false and the picture's result counts.
    if (positionsDone && !handOut) {
        ok = true;  // only the positions were asked for
    }
    return ok;
}

// Handles are 1-based numbers, which leaves 0 free as the failure result of
// imgl_CreateAssociationID.
Handle *handleOf(int32_t handle)
{
    if (handle < 1 || handle > IMGL_MAX_HANDLES) {
        return nullptr;
    }
    return &g_imgl.handles[handle - 1];
}

// Copies each byte to one text unit up to the first zero byte, cutting the name so that the
// terminator fits in IMGL_NAME_UNITS.
void widenName(const Picture &p, GCHAR *out)
{
    uint32_t n = 0;
    for (; n < p.nameLength && n < IMGL_NAME_UNITS - 1 && p.name[n] != 0; ++n) {
        out[n] = p.name[n];
    }
    out[n] = 0;
}

bool iconRect(Handle &h, int32_t kind, int32_t variant, uint32_t classWord, uint32_t picture, uint32_t *rect);

// The common read of GetImageBuf, GetImageInfo, GetImagePos and CheckImageExist.
int32_t readImage(int32_t kind, int32_t handle, int32_t variant, int32_t fallback, uint32_t classWord,
                  uint32_t picture, tagGIMAGEDATA *data, tagGIMAGEPOS *positions)
{
    Handle *h = handleOf(handle);
    if (!g_imgl.init || !h || kind < 0 || kind > IMGL_KIND_REAL || variant < 0 || variant > 1) {
        return GD_ERR_FAILED;
    }
    if (isIcon(kind)) {
        classWord = (classWord & ~0xFFu) | (static_cast<uint32_t>(g_imgl.pixIndex[kind]) & 0xFFu);
    }
    if (!getIdxFile(*h, kind, variant, classWord, picture)) {
        return GD_ERR_FAILED;
    }
    ImgFile &f = h->files[kind];
    if (!readImageMeshIdx(f, variant, fallback, classWord, picture)) {
        return GD_ERR_FAILED;
    }
    // imgl_CheckImageExist ends here: it proves that the index, record and sub-file lead to a
    // position inside the file, but does not read or inflate the picture.
    if (!data && !positions) {
        return 0;
    }
    Picture p;
    if (!saveResData(*h, f, variant, fallback, data != nullptr, positions, p)) {
        return GD_ERR_FAILED;
    }
    if (data) {
        widenName(p, data->szName);
        data->lVariant = f.variantTaken;
        data->unSize = p.size;
        data->lType = p.type;
        // Points into the handle's buffer, so the caller must use or copy the bytes before the
        // next read on this handle.
        data->pData = h->buffer.data() + p.offset;
        // Zeroed first because a missing rectangle does not fail the picture: the result of
        // iconRect is ignored and the caller then sees zeros.
        data->aunRect[0] = data->aunRect[1] = 0;
        if (isIcon(kind)) {
            iconRect(*h, kind, variant, classWord, picture, data->aunRect);
        }
    }
    return 0;
}

bool iconRect(Handle &h, int32_t kind, int32_t variant, uint32_t classWord, uint32_t picture, uint32_t *rect)
{
    // imgl_GetImageRect comes here without a picture read, so the index file is opened if needed.
    // After readImage the call finds it already open.
    if (!isIcon(kind) || !getIdxFile(h, kind, variant, classWord, picture)) {
        return false;
    }
    ImgFile &f = h.files[kind];
    const uint32_t number = picture & 0x3FFFFFu;
    // The whole rectangle table of the chosen size is read once; later calls are served from
    // memory until the count is set back to -1.
    if (g_imgl.rectCount[kind] < 0) {
        if (f.sizeCount == 0) {
            return false;
        }
        const int32_t index = g_imgl.pixIndex[kind];
        const SizeEntry &s = f.sizes[index >= 0 && static_cast<uint32_t>(index) < f.sizeCount ? index : 0];
        const uint64_t bytes = 8ull * f.pictureCount;
        const int32_t length = Gflength(f.index);
        // The table must lie inside the file before memory for it is allocated, because the
        // picture count comes from the file and could be very large.
        if (length < 0 || s.rectTable + bytes > static_cast<uint64_t>(length)) {
            return false;
        }
        std::vector<uint8_t> raw(bytes);
        if (bytes != 0 && !readAt(f.index, s.rectTable, raw.data(), static_cast<uint32_t>(bytes))) {
            return false;
        }
        g_imgl.rects[kind].assign(2ull * f.pictureCount, 0);
        navi::dbl::ByteView v(raw);
        for (uint64_t i = 0; i < 2ull * f.pictureCount; ++i) {
            v.u32(4 * i, g_imgl.rects[kind][i]);
        }
        g_imgl.rectCount[kind] = static_cast<int32_t>(f.pictureCount);
    }
    if (number < 1 || number > static_cast<uint32_t>(g_imgl.rectCount[kind])) {
        return false;
    }
    // Two words per picture: number 3 uses entries 4 and 5.
    rect[0] = g_imgl.rects[kind][2ull * (number - 1)];
    rect[1] = g_imgl.rects[kind][2ull * (number - 1) + 1];
    return true;
}

// Opens the region's icon file of a kind for a one-off header read.
GFILE *openIconFile(uint32_t regionCode, int32_t kind)
{
    if (!isIcon(kind)) {
        return nullptr;
    }
    GCHAR dir[GMAX_PATH];
    GCHAR path[GMAX_PATH];
    if (!pathOf(regionCode, 1, kIndexType[kind][0], path, dir)) {
        return nullptr;
    }
    return Gfopen(path, GSTR(u"rb"));
}

}  // namespace

int32_t imgl_Init(const tagDBLOADINFO *load)
{
    // A second call succeeds without looking at its argument, so a new path takes effect only
    // after imgl_Uninit.
    if (g_imgl.init) {
        return 0;
    }
    if (!load || load->szPath[0] == 0) {
        return GD_ERR_FAILED;
    }
    for (int32_t k = 0; k < 2; ++k) {
        g_imgl.pixIndex[k] = 0;
        g_imgl.pixCount[k] = -1;
        g_imgl.rectCount[k] = -1;
        g_imgl.rects[k].clear();
    }
    for (Handle &h : g_imgl.handles) {
        for (ImgFile &f : h.files) {
            // This resets the records without closing files; it relies on imgl_Uninit having
            // closed them before init can be false again.
            f = ImgFile{};
        }
    }
    g_imgl.load = *load;
    g_imgl.bias = dblpub_GetFileEncode(kBiasType);
    g_imgl.init = true;
    return 0;
}

int32_t imgl_Uninit(void)
{
    for (Handle &h : g_imgl.handles) {
        for (ImgFile &f : h.files) {
            destroyFileInfo(f);
        }
        h.uses = 0;
        // Swapping with an empty vector gives the memory back, which clear alone would not do.
        std::vector<uint8_t>().swap(h.buffer);
        std::vector<tagGPOINT>().swap(h.points);
    }
    for (int32_t k = 0; k < 2; ++k) {
        std::vector<uint32_t>().swap(g_imgl.rects[k]);
        g_imgl.rectCount[k] = -1;
    }
    g_imgl.handleCount = 0;
    g_imgl.init = false;
    return 0;
}

int32_t imgl_CreateAssociationID(void)
{
    if (!g_imgl.init) {
        return 0;
    }
    // Every caller shares the first handle and the use count tells how many hold it. A later read
    // by one of them therefore replaces the buffer another may still point to.
    Handle &h = g_imgl.handles[0];
    if (h.uses == 0) {
        for (ImgFile &f : h.files) {
            destroyFileInfo(f);
        }
        g_imgl.handleCount = std::max(g_imgl.handleCount, 1);
    }
    ++h.uses;
    return 1;
}

int32_t imgl_ReleaseAssociationID(int32_t handle)
{
    Handle *h = handleOf(handle);
    if (!h) {
        return GD_ERR_FAILED;
    }
    // Files and buffers go with the last user. A release without a matching create changes nothing
    // and still returns 0.
    if (h->uses > 0 && --h->uses == 0) {
        for (ImgFile &f : h->files) {
            destroyFileInfo(f);
        }
        std::vector<uint8_t>().swap(h->buffer);
        std::vector<tagGPOINT>().swap(h->points);
    }
    return 0;
}

int32_t imgl_GetImageBuf(int32_t kind, int32_t handle, int32_t variant, int32_t fallback, uint32_t classWord,
                         int32_t /*ignored*/, uint32_t picture, tagGIMAGEDATA *data)
{
    if (!data) {
        return GD_ERR_FAILED;
    }
    return readImage(kind, handle, variant, fallback, classWord, picture, data, nullptr);
}

int32_t imgl_GetImageInfo(int32_t kind, int32_t handle, int32_t variant, int32_t fallback, uint32_t classWord,
                          int32_t /*ignored*/, uint32_t picture, tagGIMAGEDATA *data, tagGIMAGEPOS *positions)
{
    if (!data) {
        return GD_ERR_FAILED;
    }
    // Cleared before the read so that a failure, or a kind without positions, leaves an empty list
    // instead of old values.
    if (positions) {
        positions->unCount = 0;
        positions->pstPoints = nullptr;
    }
    return readImage(kind, handle, variant, fallback, classWord, picture, data, positions);
}

int32_t imgl_GetImagePos(int32_t kind, int32_t handle, int32_t variant, int32_t fallback, uint32_t classWord,
                         int32_t /*ignored*/, uint32_t picture, tagGIMAGEPOS *positions)
{
    if (!positions || picture == 0) {
        return GD_ERR_FAILED;
    }
    positions->unCount = 0;
    positions->pstPoints = nullptr;
    return readImage(kind, handle, variant, fallback, classWord, picture, nullptr, positions);
}

int32_t imgl_CheckImageExist(int32_t kind, int32_t handle, int32_t variant, int32_t fallback, uint32_t classWord,
                             int32_t /*ignored*/, uint32_t picture)
{
    return readImage(kind, handle, variant, fallback, classWord, picture, nullptr, nullptr);
}

int32_t imgl_GetImageCnt(uint32_t regionCode, int32_t kind)
{
    GFILE *file = openIconFile(regionCode, kind);
    uint32_t count = 0;
    if (file && !readU32At(file, kHeader, count)) {
        count = 0;
    }
    if (file) {
        Gfclose(file);
    }
    // Limited so that a large count in the file does not turn negative in the signed result.
    return static_cast<int32_t>(std::min<uint32_t>(count, 0x7FFFFFFF));
}

int32_t imgl_GetImagePixs(uint32_t regionCode, int32_t kind, const uint32_t **list)
{
    GFILE *file = openIconFile(regionCode, kind);
    if (!file) {
        return 0;
    }
    uint32_t count = 0;
    uint32_t sizeCount = 0;
    uint32_t nameLength = 0;
    SizeEntry sizes[IMGL_MAX_PIXS];
    const bool ok = readIconHeader(file, count, sizeCount, nameLength, sizes);
    Gfclose(file);
    if (!ok) {
        return 0;
    }
    for (uint32_t i = 0; i < sizeCount; ++i) {
        // Width goes into the low half and height into the high half: 32 by 48 is 0x00300020.
        // imgl_SetImagePix expects a size in this form.
        g_imgl.pixs[kind][i] = (sizes[i].width & 0xFFFFu) | (sizes[i].height << 16);
    }
    g_imgl.pixCount[kind] = static_cast<int32_t>(sizeCount);
    if (list) {
        *list = g_imgl.pixs[kind];
    }
    return static_cast<int32_t>(sizeCount);
}

int32_t imgl_SetImagePix(int32_t kind, uint32_t size)
{
    if (!isIcon(kind)) {
        return GD_ERR_FAILED;
    }
    // Needs an earlier successful imgl_GetImagePixs for the kind: until then the count is -1, the
    // loop does not run and the call fails.
    for (int32_t i = 0; i < g_imgl.pixCount[kind]; ++i) {
        if (g_imgl.pixs[kind][i] == size) {
            if (g_imgl.pixIndex[kind] != i) {
                g_imgl.pixIndex[kind] = i;
                // Each size has its own rectangle table, so the cached one is dropped. The icon
                // file stays open, since picture reads look up the index each time.
                g_imgl.rectCount[kind] = -1;
                g_imgl.rects[kind].clear();
            }
            return 0;
        }
    }
    return GD_ERR_FAILED;
}

int32_t imgl_GetCurrentImagePix(int32_t kind, uint32_t *size)
{
    // Also fails while the size list has not been read, because the index 0 is not below a count
    // of -1.
    if (!isIcon(kind) || !size || g_imgl.pixIndex[kind] >= g_imgl.pixCount[kind]) {
        return GD_ERR_FAILED;
    }
    *size = g_imgl.pixs[kind][g_imgl.pixIndex[kind]];
    return 0;
}

int32_t imgl_GetImageRect(int32_t kind, int32_t handle, int32_t variant, int32_t /*ignored*/, uint32_t classWord,
                          int32_t /*ignored2*/, uint32_t picture, uint32_t *rect)
{
    Handle *h = handleOf(handle);
    if (!g_imgl.init || !h || !rect || variant < 0 || variant > 1) {
        return GD_ERR_FAILED;
    }
    return iconRect(*h, kind, variant, classWord, picture, rect) ? 0 : GD_ERR_FAILED;
}

int32_t imgl_Get3DObjIdByLandMarkId(const tagGVAEOBJECTID *landmark, tagGVAEOBJECTID *result)
{
    if (!landmark || !result) {
        return GD_ERR_FAILED;
    }
    // The id is looked up before the result is written, so a failure leaves the result untouched
    // and both pointers may name the same object.
    const uint32_t id = dblpub_Get3DObjID(landmark->u16AdareaID, static_cast<int32_t>(landmark->unObjectID));
    if (id == 0) {
        return GD_ERR_FAILED;
    }
    *result = *landmark;
    result->unObjectID = id;
    return 0;
}

int32_t imgl_IsCloseFile(int32_t handle, const tagGADMINCODE *adcode)
{
    Handle *h = handleOf(handle);
    tagDBFILEOBJECT object{};
    if (!h || dblpub_GetFileObjectByAdCode(adcode, &object) != 0 || object.lCityIdx < 0) {
        return 0;
    }
    // City numbers of picture ids are 1-based, the file object's index 0-based.
    int32_t closed = 0;
    for (int32_t kind = IMGL_KIND_BLOB; kind <= IMGL_KIND_REAL; ++kind) {
        ImgFile &f = h->files[kind];
        // With city index 2 this closes files of city 3. The return value is 1 when at least one
        // record was closed, and the next request for that city opens its files again.
        if (f.index && f.city == object.lCityIdx + 1) {
            destroyFileInfo(f);
            closed = 1;
        }
    }
    return closed;
}
