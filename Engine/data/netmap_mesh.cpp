/*
 * Online 2D mesh cache files: their names in a mesh directory and the
 * decoding of the cache files of one mesh, held in memory by the online
 * map-data loader, into one mesh record of the 2D map loader.
 *
 * A cache file is a complete data file holding one mesh block at byte 112:
 * sub-mesh files hold a map block (16-byte head, pack offsets, packs with
 * their companion blocks inside the same file, word 6 of a pack header
 * counted from the file start), names files a name block (8-byte head, pack
 * offsets, name packs of online dictionary indexes). The packs are decoded
 * by the installed data's decoder (m2dl_mesh.h) with the online options:
 * online byte orders, online dictionary, online description tables.
 *
 * Called by the online loader's worker (netmap_loader.cpp). Every offset and
 * length taken from a slot is checked against the slot's length before use;
 * a file failing a check counts as empty, so nothing is read outside a slot.
 */
#include "Engine/data/netmap_mesh.h"

#include <array>
#include <cstring>
#include <vector>

#include "Engine/data/dbl_io.h"
#include "Engine/data/dblpub_value.h"
#include "Engine/data/netdb.h"
#include "Engine/data/netpoil_dict.h"
#include "Engine/frame/base/gmem.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/base/gtext.h"

namespace {

// Heads of the blocks at byte 112: end, pack count, origin x, origin y / end, pack count.
constexpr uint32_t kMapBlockHead = 16;
constexpr uint32_t kNameBlockHead = 8;
// Head of a name pack: name count and total length.
constexpr uint32_t kNamePackHead = 8;
// Pack header words.
constexpr uint32_t kWordCompanion = 6;
constexpr uint32_t kWordWidths = 7;
constexpr uint32_t kWordCompanionSize = 21;
// Width code of the road property trailing value in w7.
constexpr uint32_t kWidthPropTrailing = 16;
// File name indexes of a mesh directory.
constexpr int32_t kLastSubMesh = NETMAP_SUBMESH_COUNT - 1;
constexpr int32_t kWholeMesh = 16;
constexpr int32_t kFirstNames = 17;
constexpr int32_t kFirstExtendedNames = 20;
constexpr int32_t kNamesLanguages = 3;
constexpr int32_t kNamesColumn = 6;
// The names slots when slot 16 holds nothing.
constexpr int32_t kSlotNamesAlt = 17;
constexpr int32_t kSlotNamesExAlt = 19;

uint32_t widthBytes(uint32_t code) { return code == 3 ? 4u : code; }

// The bytes of a slot that holds a file with data, else an empty span.
struct SlotBytes {
    const uint8_t *data = nullptr;
    uint32_t size = 0;
};

SlotBytes bytesOf(const tagNETMAPSUBFILE &slot)
{
    if (slot.nState != NETMAP_SLOT_DATA || !slot.pData || slot.nLength <= static_cast<int32_t>(NETMAP_FILE_HEAD_SIZE)) {
        return {};
    }
    return {slot.pData, static_cast<uint32_t>(slot.nLength)};
}

// The block of a cache file: pack count, origin and pack starts, with the
// start of the packs in the file. Pack k is [base + start k, base + start k+1).
struct Block {
    SlotBytes file;
    uint32_t packCount = 0;
    int32_t originX = 0;
    int32_t originY = 0;
    uint32_t base = 0;
    std::array<uint32_t, M2DL_MAX_PACKS + 1> starts{};
};

// Reads the block head and pack offsets of a cache file (map: 16-byte head,
// names: 8-byte head). False when any of them leaves the file.
bool netmap2dfile_GetPackOff(const SlotBytes &file, uint32_t headSize, Block &block)
{
    if (!file.data) {
        return false;
    }
    const uint64_t at = NETMAP_FILE_HEAD_SIZE;
    if (at + headSize > file.size) {
        return false;
    }
    const uint8_t *h = file.data + at;
    const uint32_t end = navi::dbl::le32(h);
    const uint32_t count = navi::dbl::le32(h + 4);
    if (count < 1 || count > M2DL_MAX_PACKS) {
        return false;
    }
    const uint64_t base = at + headSize + 4ull * count;
    if (base > file.size || end > file.size - base) {
        return false;
    }
    block.file = file;
    block.packCount = count;
    block.base = static_cast<uint32_t>(base);
    if (headSize == kMapBlockHead) {
        block.originX = static_cast<int32_t>(navi::dbl::le32(h + 8));
        block.originY = static_cast<int32_t>(navi::dbl::le32(h + 12));
    }
    for (uint32_t k = 0; k < count; ++k) {
        block.starts[k] = navi::dbl::le32(h + headSize + 4ull * k);
        if (block.starts[k] > end || (k > 0 && block.starts[k] < block.starts[k - 1])) {
            return false;
        }
    }
    block.starts[count] = end;
    return true;
}

// One map pack of a checked sub-mesh file: its header (word 6 pack-relative,
// section sizes of the section mask) and the file position of the pack.
struct MapPack {
    bool present = false;  // false for an empty pack (size 0)
    tagM2DPACKHEADER header{};
    uint32_t companion = 0;  // file position of section 6
};

// A sub-mesh file whose block and every pack header passed the checks.
struct MapFile {
    Block block;
    std::vector<MapPack> packs;
};

// Reads and checks the header of pack k. False when the pack points outside
// the file (the file then counts as empty); an empty pack is kept as absent.
bool netmap2dfile_GetMapPackInfo(const Block &b, uint32_t k, uint32_t sections, uint32_t level, MapPack &pack)
{
    const uint32_t size = b.starts[k + 1] - b.starts[k];
    if (size == 0) {
        pack.present = false;
        return true;
    }
    if (size < M2DL_PACK_HEADER_SIZE) {
        return false;
    }
    const uint32_t pos = b.base + b.starts[k];
    tagM2DPACKHEADER &hd = pack.header;
    for (uint32_t w = 0; w < M2DL_PACK_HEADER_WORDS; ++w) {
        hd.w[w] = navi::dbl::le32(b.file.data + pos + 4ull * w);
    }
    if (hd.w[0] < M2DL_PACK_HEADER_SIZE || hd.w[5] > size) {
        return false;
    }
    for (uint32_t w = 0; w < 5; ++w) {
        if (hd.w[w + 1] < hd.w[w]) {
            return false;
        }
    }
    hd.lOriginX = b.originX;
    hd.lOriginY = b.originY;
    hd.unLevel = level;
    hd.unPackIndex = k;
    hd.unPos = pos;
    hd.unSize = size;
    hd.unPropSize = 12 + widthBytes(DBM2DL_GetSaveFlg(hd.w[kWordWidths], kWidthPropTrailing));
    for (uint32_t s = 0; s < 5; ++s) {
        hd.aunSection[s] = (sections & (1u << s)) ? hd.w[s + 1] - hd.w[s] : 0;
    }
    hd.aunSection[5] = (sections & M2DL_SECTION_PROPS) ? size - hd.w[5] : 0;
    hd.aunSection[6] = 0;
    // The companion block lies in the same file, word 6 counted from the
    // file start; kept pack-relative like the installed files' word.
    const uint32_t companion = hd.w[kWordCompanion];
    const uint32_t length = hd.w[kWordCompanionSize];
    if ((sections & M2DL_SECTION_TRIANGLES) && length != 0) {
        if (companion < NETMAP_FILE_HEAD_SIZE || companion > b.file.size || length > b.file.size - companion) {
            return false;
        }
        hd.aunSection[6] = length;
    }
    pack.companion = companion;
    hd.w[kWordCompanion] = companion - pos;
    pack.present = true;
    return true;
}

// Reads a sub-mesh file: block and every pack; false counts the file as empty.
bool readMapFile(const tagNETMAPSUBFILE &slot, uint32_t sections, uint32_t level, MapFile &file)
{
    if (!netmap2dfile_GetPackOff(bytesOf(slot), kMapBlockHead, file.block)) {
        return false;
    }
    file.packs.assign(file.block.packCount, {});
    for (uint32_t k = 0; k < file.block.packCount; ++k) {
        if (!netmap2dfile_GetMapPackInfo(file.block, k, sections, level, file.packs[k])) {
            return false;
        }
    }
    return true;
}

// The sections of a pack, pointing into the slot.
void netmap2dfile_ReadPackDataFromMapFile(const MapFile &file, const MapPack &pack, tagM2DSECTIONS &sec)
{
    std::memset(&sec, 0, sizeof(sec));
    const tagM2DPACKHEADER &hd = pack.header;
    for (uint32_t s = 0; s < 6; ++s) {
        if (hd.aunSection[s] != 0) {
            sec.apData[s] = file.block.file.data + hd.unPos + hd.w[s];
            sec.aunSize[s] = hd.aunSection[s];
        }
    }
    if (hd.aunSection[6] != 0) {
        sec.apData[6] = file.block.file.data + pack.companion;
        sec.aunSize[6] = hd.aunSection[6];
    }
}

// One name pack of a checked names file.
struct NamePack {
    const uint8_t *data = nullptr;
    uint32_t size = 0;
    uint32_t count = 0;
    uint32_t units = 0;
};

// Name pack k: false when it is empty or its record starts do not fit.
bool netmap2dfile_GetNamePackInfo(const Block &b, uint32_t k, NamePack &pack)
{
    if (k >= b.packCount) {
        return false;
    }
    const uint32_t size = b.starts[k + 1] - b.starts[k];
    if (size < kNamePackHead) {
        return false;
    }
    const uint8_t *p = b.file.data + b.base + b.starts[k];
    pack.data = p;
    pack.size = size;
    pack.count = navi::dbl::le32(p);
    pack.units = navi::dbl::le32(p + 4);
    return pack.count != 0 && pack.count <= (size - kNamePackHead) / 4;
}

// The names files of a mesh: slots 16 and 18, or 17 and 19 when slot 16
// holds nothing. The statistics and the decoding use the same pair.
struct NameFiles {
    Block files[2];
    bool present[2] = {false, false};
};

NameFiles readNameFiles(const tagNETMAPSUBFILE *slots)
{
    NameFiles n;
    const bool first = bytesOf(slots[NETMAP_SLOT_NAMES]).data != nullptr;
    const int32_t pair[2] = {first ? NETMAP_SLOT_NAMES : kSlotNamesAlt, first ? NETMAP_SLOT_NAMES_EX : kSlotNamesExAlt};
    for (int32_t i = 0; i < 2; ++i) {
        n.present[i] = netmap2dfile_GetPackOff(bytesOf(slots[pair[i]]), kNameBlockHead, n.files[i]);
    }
    return n;
}

uint32_t triangleListsOf(const tagNETMAPDECODE &decode)
{
    return decode.lPointMode >= 0 && decode.lPointMode <= M2DL_MAX_TRIANGLE_LISTS
               ? static_cast<uint32_t>(decode.lPointMode)
               : 0u;
}

// The statistics of the checked files; the mesh's pack count.
uint32_t statOf(const std::vector<MapFile> &maps, const NameFiles &names, uint32_t triangleLists, tagGMESHSTAT &stat)
{
    uint32_t packs = 0;
    for (const MapFile &f : maps) {
        for (const MapPack &p : f.packs) {
            if (p.present) {
                DBM2DL_GetMapPackInfoStat(&stat, &p.header);
            }
        }
        if (f.block.packCount > packs) packs = f.block.packCount;
    }
    for (int32_t i = 0; i < 2; ++i) {
        if (!names.present[i]) {
            continue;
        }
        for (uint32_t k = 0; k < names.files[i].packCount; ++k) {
            NamePack np;
            if (netmap2dfile_GetNamePackInfo(names.files[i], k, np)) {
                DBM2DL_GetNamePackInfoStat(&stat, np.count, np.units, np.size);
            }
        }
        if (names.files[i].packCount > packs) packs = names.files[i].packCount;
    }
    stat.unTriangleLists = triangleLists;
    return packs;
}

void readMapFiles(const tagNETMAPSUBFILE *slots, const tagNETMAPDECODE &decode, std::vector<MapFile> &maps)
{
    const uint32_t level = decode.stObject.stKey.u8LayerID;
    for (int32_t s = 0; s <= kLastSubMesh; ++s) {
        MapFile f;
        if (readMapFile(slots[s], decode.unSections, level, f)) {
            maps.push_back(std::move(f));
        }
    }
}

// Names of pack k of both names files into one table of the pack.
void netmap_ParsePackNames(tagGMESHREADER &reader, const NameFiles &names, uint32_t k, int32_t language)
{
    NamePack packs[2];
    bool have[2] = {false, false};
    uint64_t total = 0;
    for (int32_t i = 0; i < 2; ++i) {
        have[i] = names.present[i] && netmap2dfile_GetNamePackInfo(names.files[i], k, packs[i]);
        if (have[i]) total += packs[i].count;
    }
    if (total == 0 || total > 0xFFFFFFFFull || DBM2DL_NewNameTable(&reader, static_cast<uint32_t>(total)) != 0) {
        return;
    }
    uint32_t position = 0;
    for (int32_t i = 0; i < 2; ++i) {
        if (have[i]) {
            DBM2DL_ParseNamesAt(&reader, packs[i].data, packs[i].size, language, position);
            position += packs[i].count;
        }
    }
}

void onlineOptions(tagGMESHOPTIONS &o)
{
    o.unByteOrder = M2DL_ORDER_ONLINE;
    o.pfnGetText = netpoil_dict_GetTextByIndex;
    o.pfnGetLayerGrid = netdblpub_GetLayerGridInfo;
    o.pfnGetPoiType = netdblpub_GetPoiType;
}

}  // namespace

int32_t netmap_GetFileName(const GCHAR *directory, int32_t index, GCHAR *path)
{
    if (!directory || !path || index < 0) {
        return GD_ERR_FAILED;
    }
    GCHAR name[GMAX_PATH];
    if (index <= kLastSubMesh || index == kWholeMesh) {
        char text[32];
        if (index == kWholeMesh) {
            GsnprintfA(text, sizeof text, "mapall.dat");
        } else {
            GsnprintfA(text, sizeof text, "%d_map.dat", index);
        }
        GstrcpyGAn(name, GMAX_PATH, text);
    } else {
        const int32_t language = (index - kFirstNames) % kNamesLanguages;
        const uint32_t type = netdbConfig_GetLanguageFileType(language, kNamesColumn);
        const tagDBFILETYPEINFO *info = type != 0 ? netdbConfig_GetFileInfo(type) : nullptr;
        if (!info || info->szFileName[0] == 0) {
            return GD_ERR_FAILED;
        }
        if (Gstrlcpy(name, info->szFileName, GMAX_PATH) != 0) {
            return GD_ERR_FAILED;
        }
        if (index >= kFirstExtendedNames) {
            // "ex" before the extension: the text from the last "." on moves behind it.
            GCHAR extension[GMAX_PATH] = {0};
            GCHAR *dot = Gstrrchr(name, u'.');
            if (dot) {
                Gstrlcpy(extension, dot, GMAX_PATH);
                *dot = 0;
            }
            if (Gstrlcat(name, GSTR(u"ex"), GMAX_PATH) != 0 || Gstrlcat(name, extension, GMAX_PATH) != 0) {
                return GD_ERR_FAILED;
            }
        }
    }
    if (Gstrlen(directory) + Gstrlen(name) >= GMAX_PATH) {
        return GD_ERR_FAILED;
    }
    Gstrlcpy(path, directory, GMAX_PATH);
    Gstrlcat(path, name, GMAX_PATH);
    return 0;
}

uint32_t netmap_GetMapStat(const tagNETMAPSUBFILE *slots, const tagNETMAPDECODE *decode, tagGMESHSTAT *stat)
{
    if (!slots || !decode || !stat) {
        return 0;
    }
    std::vector<MapFile> maps;
    readMapFiles(slots, *decode, maps);
    return statOf(maps, readNameFiles(slots), triangleListsOf(*decode), *stat);
}

uint32_t netdbm2dl_ParseLine(const uint8_t *record, uint32_t length, uint32_t w7, int32_t section, int32_t format,
                             tagDBDATABUF *out, tagGMESHLINE *line, uint8_t *lanes1, uint8_t *lanes2)
{
    tagGMESHOPTIONS o{};
    onlineOptions(o);
    return DBM2DL_ParseLineRecord(&o, record, length, w7, section, format, out, line, lanes1, lanes2);
}

uint32_t netdbm2dl_ParseArea(const uint8_t *record, uint32_t length, uint32_t w7, int32_t format, tagDBDATABUF *out,
                             tagGMESHAREA *area)
{
    tagGMESHOPTIONS o{};
    onlineOptions(o);
    return DBM2DL_ParseAreaRecord(&o, record, length, w7, format, out, area);
}

int32_t netdbm2dl_ParseRoadProd(tagGMESHROADPROP *prop, const uint8_t *record, uint32_t size, uint32_t trailingCode)
{
    return DBM2DL_ParseRoadProdOrder(prop, record, size, trailingCode, M2DL_ORDER_ONLINE);
}

int32_t netdbm2dl_ParseName(GCHAR *text, const uint8_t *record, uint32_t length, int32_t language)
{
    return DBM2DL_ParseNameWith(text, record, length, language, netpoil_dict_GetTextByIndex);
}

int32_t netmap_GetMeshDataFromMem(const tagNETMAPSUBFILE *slots, tagGMESHDATA *record, const tagNETMAPDECODE *decode)
{
    if (!slots || !record || !decode) {
        return GD_ERR_FAILED;
    }
    std::memset(record, 0, sizeof(*record));
    // 1. Statistics of the files that pass the checks.
    std::vector<MapFile> maps;
    readMapFiles(slots, *decode, maps);
    const NameFiles names = readNameFiles(slots);
    tagGMESHSTAT stat{};
    const uint32_t triangleLists = triangleListsOf(*decode);
    const uint32_t packs = statOf(maps, names, triangleLists, stat);
    if (packs == 0 || maps.empty() || stat.unPacks == 0) {
        return GD_ERR_FAILED;
    }
    // 2. One zero-filled block for the whole record.
    const int32_t format = decode->lCoordType;
    const int32_t withProps = (decode->unSections & M2DL_SECTION_PROPS) ? 1 : 0;
    const uint32_t size = DBM2DL_GetMeshBlockSize(&stat, format, withProps);
    void *block = size != 0 ? Gmalloc(size) : nullptr;
    if (!block) {
        return GD_ERR_FAILED;
    }
    std::memset(block, 0, size);
    tagGMESHREADER reader;
    if (DBM2DL_InitMeshBlock(&reader, record, block, size, &stat, format, withProps) != 0) {
        Gfree(block);
        std::memset(record, 0, sizeof(*record));
        return GD_ERR_FAILED;
    }
    onlineOptions(reader.stOptions);
    reader.unTriangleLists = triangleLists;
    reader.unRegionIdx = decode->stObject.unRegionIdx;
    const bool wantNames = (decode->unSections & M2DL_SECTION_NAMES) != 0;
    // 3. Pack k of every sub-mesh file goes into pack record k.
    uint32_t decoded = 0;
    for (uint32_t k = 0; k < packs; ++k) {
        bool any = false;
        for (const MapFile &f : maps) {
            any = any || (k < f.packs.size() && f.packs[k].present);
        }
        if (!any) {
            continue;
        }
        reader.ppszNames = nullptr;
        reader.unNameCount = 0;
        if (wantNames) {
            netmap_ParsePackNames(reader, names, k, decode->alLanguage[0]);
        }
        const GCHAR **table = reader.ppszNames;
        const uint32_t tableCount = reader.unNameCount;
        for (const MapFile &f : maps) {
            if (k >= f.packs.size() || !f.packs[k].present) {
                continue;
            }
            tagM2DSECTIONS sec;
            netmap2dfile_ReadPackDataFromMapFile(f, f.packs[k], sec);
            DBM2DL_ParsePackMapData(&reader, &f.packs[k].header, &sec);
            reader.ppszNames = table;
            reader.unNameCount = tableCount;
            DBM2DL_FinishPack(&reader, &f.packs[k].header);
        }
        if (DBM2DL_AddPackRecord(&reader, k, &decode->stObject) == 0) {
            ++decoded;
        }
        record->unSource = 2;
        record->unBlockSize = size - static_cast<uint32_t>(reader.stOut.lWordLeft);
    }
    if (decoded == 0) {
        Gfree(block);
        std::memset(record, 0, sizeof(*record));
        return GD_ERR_FAILED;
    }
    record->stKey = decode->stObject.stKey;
    return 0;
}

void netmap_FreeMeshData(tagGMESHDATA *record)
{
    if (record) {
        Gfree(record->pBlock);
        std::memset(record, 0, sizeof(*record));
    }
}
