// Image data loader over picture files written by tools/mapdb: icon sets
// (raw and zlib, rectangles, pixel sizes), pictures through their index and
// data files (variants, fallback, palettes, junction positions, types by
// magic bytes) and hostile files.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Engine/data/imgl.h"
#include "tests/data/db_fixture.h"
#include "tools/mapdb/mapdb_image.h"

namespace navi::test {
namespace {

using mapdb::Bytes;

constexpr uint32_t kRegion = 156;
// A class word holds the region in its high half and a sub-value from bit 8 up; here the sub-value
// is 0.
constexpr uint32_t kClass = kRegion << 16;
constexpr uint32_t kClassSub1 = kClass | (1u << 8);
// The city goes from bit 22 up and the picture number into the 22 bits below, so pic(1, 3) is
// 0x400003. Both count from 1; a 0 in either is refused.
uint32_t pic(uint32_t city, uint32_t number) { return (city << 22) | number; }

// After the head each byte is fill plus its own position, cut to 8 bits: with fill 1 the byte at
// position 4 is 5. Neighbouring bytes differ, which lets a comparison notice data read from a
// shifted place.
std::vector<uint8_t> bytesOf(std::initializer_list<uint8_t> head, size_t size, uint8_t fill)
{
    std::vector<uint8_t> b(head);
    while (b.size() < size) b.push_back(static_cast<uint8_t>(fill + b.size()));
    return b;
}
// Not a whole picture: past the first bytes there is only filler, which is enough because the
// loader tells the type without decoding.
const std::vector<uint8_t> kPng = bytesOf({0x89, 0x50, 0x4E, 0x47}, 300, 1);
const std::vector<uint8_t> kJpeg = [] {
    std::vector<uint8_t> b{0xFF, 0xD8, 0xFF};
    b.resize(200, 0x11);  // compresses well
    return b;
}();
// 54 header bytes and 64 after them, 118 in all; the palette tests depend on this split.
const std::vector<uint8_t> kBmp = bytesOf({0x42, 0x4D}, 54 + 64, 3);
// Starts with none of the signatures above, so its type must come back as unknown.
const std::vector<uint8_t> kBlob = bytesOf({0x01, 0x02}, 500, 9);

// Names the files of kinds 0 to 5 in the configuration without writing them, and opens one loader
// handle. A test writes the files it needs before it asks for them. Kinds 0 and 1 are icon files
// in the overall directory, the others lie in the city's, hence the two path helpers.
class ImglTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        auto &c = scene_.config;
        c.dirs.push_back({2, "overall/icon"});
        // The size right after a push is the new entry's number, counted from 1, so it must be
        // taken before the next directory is added.
        const uint32_t iconDir = static_cast<uint32_t>(c.dirs.size());
        c.dirs.push_back({3, "pic"});
        const uint32_t picDir = static_cast<uint32_t>(c.dirs.size());
        c.setFile(24, iconDir, "icon24.dat");
        c.setFile(23, iconDir, "icon23.dat");
        c.setFile(74, iconDir, "icon74.dat");
        // Blobs are kind 2, cross pictures 3, poi 4 and real 5, each with an index and a data
        // file. Cross pictures have one index but two data files, and the class sub-value chooses
        // between them.
        for (auto [type, name] : std::vector<std::pair<uint32_t, std::string>>{
                 {59, "blob.idx"}, {60, "blob.dat"}, {62, "cross.idx"}, {61, "cross1.dat"}, {25, "cross0.dat"},
                 {66, "poi.idx"}, {67, "poi.dat"}, {64, "real.idx"}, {65, "real.dat"}}) {
            c.setFile(type, picDir, name);
        }
        open();
        tagDBLOADINFO load{};
        // An all-zero load info is refused, as ImglState checks, so the path gets one character.
        load.szPath[0] = 'x';
        ASSERT_EQ(imgl_Init(&load), 0);
        handle_ = imgl_CreateAssociationID();
        // 0 stands for no handle, so the first one given out is 1.
        ASSERT_EQ(handle_, 1);
    }
    void TearDown() override
    {
        imgl_ReleaseAssociationID(handle_);
        imgl_Uninit();
        DbTest::TearDown();
    }
    static std::string icons(const std::string &name) { return "chn/overall/icon/" + name; }
    static std::string city(const std::string &name) { return "chn/beijing/pic/" + name; }
    void putPictures(const std::string &index, const std::string &data, const mapdb::PictureIndex &pi,
                     const mapdb::PictureData &pd)
    {
        put(city(index), mapdb::encodePictureIndex(pi));
        const mapdb::PictureFiles files = mapdb::encodePictureData(pd);
        put(city(data), files.data);
        // The picture bytes lie in these sub-files, which the data file names, so they must be
        // written beside it.
        for (const auto &[name, bytes] : files.subFiles) put(city(name), bytes);
    }
    // Two icon sizes of three icons: 1 raw PNG, 2 zlib JPEG, 3 absent.
    mapdb::IconFile iconFile() const
    {
        mapdb::IconFile f;
        for (uint16_t s = 0; s < 2; ++s) {
            // Index 0 gives 16 by 24 pixels and index 1 gives 32 by 48.
            mapdb::IconSize size{static_cast<uint16_t>(16 * (s + 1)), static_cast<uint16_t>(24 * (s + 1)), {}};
            auto icon = [](bool present, const char *name, const std::vector<uint8_t> &bytes, bool compress,
                           uint32_t r0, uint32_t r1) {
                mapdb::IconEntry e;
                e.present = present;
                e.name = name;
                e.bytes = bytes;
                e.compress = compress;
                e.rect[0] = r0;
                e.rect[1] = r1;
                return e;
            };
            // The first rectangle word is 100 times the size index plus the icon number, so a
            // value of 102 can only be icon 2 of the second size.
            const mapdb::IconEntry raw = icon(true, "flag", kPng, false, s * 100u + 1, 0x00100010);
            const mapdb::IconEntry packed = icon(true, "cam", kJpeg, true, s * 100u + 2, 0x00200020);
            // An absent icon keeps its place in the list: the file counts three icons, yet a
            // request for the third fails.
            const mapdb::IconEntry absent = icon(false, "", {}, false, 0, 0);
            size.icons = {raw, packed, absent};
            f.sizes.push_back(size);
        }
        return f;
    }
    int32_t handle_ = 0;
};

TEST_F(ImglTest, IconsRawAndZlibWithRectanglesPerPixelSize)
{
    put(icons("icon24.dat"), mapdb::encodeIconFile(iconFile()));
    EXPECT_EQ(imgl_GetImageCnt(kRegion, 0), 3);
    const uint32_t *list = nullptr;
    ASSERT_EQ(imgl_GetImagePixs(kRegion, 0, &list), 2);
    // Width in the low half, height in the high half.
    EXPECT_EQ(list[0], 16u | (24u << 16));
    EXPECT_EQ(list[1], 32u | (48u << 16));

    tagGIMAGEDATA d{};
    ASSERT_EQ(imgl_GetImageBuf(0, handle_, 0, 0, kClass, 0, 1, &d), 0);
    EXPECT_EQ(utf8(d.szName), "flag");
    ASSERT_EQ(d.unSize, kPng.size());
    EXPECT_EQ(std::memcmp(d.pData, kPng.data(), kPng.size()), 0);
    EXPECT_EQ(d.lType, IMGL_TYPE_PNG);
    EXPECT_EQ(d.aunRect[0], 1u);
    EXPECT_EQ(d.aunRect[1], 0x00100010u);

    ASSERT_EQ(imgl_GetImageBuf(0, handle_, 0, 0, kClass, 0, 2, &d), 0);
    // The size reported is that of the inflated picture, not of the zlib data in the file.
    ASSERT_EQ(d.unSize, kJpeg.size());
    EXPECT_EQ(std::memcmp(d.pData, kJpeg.data(), kJpeg.size()), 0);
    EXPECT_EQ(d.lType, IMGL_TYPE_JPEG);

    // Another size: its rectangles replace the cached ones.
    uint32_t current = 0;
    // The size is chosen by its packed pixel value, not by its place in the list.
    ASSERT_EQ(imgl_SetImagePix(0, 32u | (48u << 16)), 0);
    ASSERT_EQ(imgl_GetCurrentImagePix(0, &current), 0);
    EXPECT_EQ(current, 32u | (48u << 16));
    uint32_t rect[2] = {};
    ASSERT_EQ(imgl_GetImageRect(0, handle_, 0, 0, kClass, 0, 2, rect), 0);
    // The same icon in the first size would give 2.
    EXPECT_EQ(rect[0], 102u);
    // A size not in the list fails and keeps the current one.
    EXPECT_EQ(imgl_SetImagePix(0, 99u), GD_ERR_FAILED);
    ASSERT_EQ(imgl_GetCurrentImagePix(0, &current), 0);
    EXPECT_EQ(current, 32u | (48u << 16));

    // Picture 0, past the count, and an absent icon fail.
    EXPECT_EQ(imgl_GetImageBuf(0, handle_, 0, 0, kClass, 0, 0, &d), GD_ERR_FAILED);
    EXPECT_EQ(imgl_GetImageBuf(0, handle_, 0, 0, kClass, 0, 4, &d), GD_ERR_FAILED);
    EXPECT_EQ(imgl_CheckImageExist(0, handle_, 0, 1, kClass, 0, 3), GD_ERR_FAILED);
    EXPECT_EQ(imgl_CheckImageExist(0, handle_, 0, 1, kClass, 0, 1), 0);
}

TEST_F(ImglTest, IconKindOneTakesItsFileByVariant)
{
    mapdb::IconFile f = iconFile();
    put(icons("icon23.dat"), mapdb::encodeIconFile(f));
    // Changed after icon23.dat has been encoded, so only icon74.dat carries this name and the name
    // shows which file was read.
    f.sizes[0].icons[0].name = "night";
    put(icons("icon74.dat"), mapdb::encodeIconFile(f));
    tagGIMAGEDATA d{};
    ASSERT_EQ(imgl_GetImageBuf(1, handle_, 1, 0, kClass, 0, 1, &d), 0);
    EXPECT_EQ(utf8(d.szName), "night");
    ASSERT_EQ(imgl_GetImageBuf(1, handle_, 0, 0, kClass, 0, 1, &d), 0);
    EXPECT_EQ(utf8(d.szName), "flag");
}

TEST_F(ImglTest, IconsThatDoNotInflateToTheirSizeOrLieOutsideAreRefused)
{
    mapdb::IconFile f = iconFile();
    f.sizes[0].icons[1].declaredSize = static_cast<uint32_t>(kJpeg.size() + 1);  // inflates short
    f.sizes[0].icons[0].declaredSize = 0x7FFFFFFFu;                                // raw, far too large
    put(icons("icon24.dat"), mapdb::encodeIconFile(f));
    tagGIMAGEDATA d{};
    EXPECT_EQ(imgl_GetImageBuf(0, handle_, 0, 0, kClass, 0, 2, &d), GD_ERR_FAILED);
    EXPECT_EQ(imgl_GetImageBuf(0, handle_, 0, 0, kClass, 0, 1, &d), GD_ERR_FAILED);

    // Offset table past the end of the file.
    Bytes b = mapdb::encodeIconFile(iconFile());
    b.patch32(mapdb::kHeadSize + 16 + 4, 0x00FFFFF0);
    put(icons("icon24.dat"), b);
    imgl_ReleaseAssociationID(handle_);  // closes the open files
    handle_ = imgl_CreateAssociationID();
    EXPECT_EQ(imgl_GetImageBuf(0, handle_, 0, 0, kClass, 0, 1, &d), GD_ERR_FAILED);
}

// Kinds 2 to 5 with variants, fallback, types, palettes and positions.
class ImglPictureTest : public ImglTest {
protected:
    void SetUp() override
    {
        ImglTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only, so it has to be
        // checked here before building on its result.
        if (HasFatalFailure()) return;
        mapdb::PictureIndex index;
        index.variants = 1;
        // The table of city 1, where picture n uses record n. City 2 gets none, which a test below
        // relies on.
        index.cities = {std::vector<uint32_t>{1, 2, 3, 4}};
        mapdb::PictureData data;
        data.subFiles = {"poi0.dat", "poi1.dat"};
        auto picture = [](const std::vector<uint8_t> &bytes, uint16_t sub) {
            mapdb::PictureVariant v;
            v.present = true;
            v.subFile = sub;
            v.stored = mapdb::storedPicture(bytes);
            return v;
        };
        data.records.resize(4);
        // The two variants lie in different sub-files and have different types, so the type shows
        // which one was read.
        data.records[0] = {"jpeg", {picture(kJpeg, 0), picture(kPng, 1)}};
        data.records[1] = {"onlyzero", {picture(kPng, 1), {}}};
        // A palette picture: variant 0 palette 1 (16 bytes), variant 1 palette 2 (too long).
        mapdb::PictureVariant pal;
        pal.present = true;
        // The last two numbers are the palettes for variants 0 and 1, counted from 1, with 0 for
        // none. Both variants share these bytes and differ only in the palette they pick.
        pal.stored = mapdb::storedPicture(kBmp, 1, 1, 2);
        data.records[2] = {"bmp", {pal, pal}};
        mapdb::PictureVariant palZero;
        palZero.present = true;
        palZero.stored = mapdb::storedPicture(kBmp, 1, 0, 3);
        data.records[3] = {"palzero", {palZero, {}}};
        // Palette 1 fits. Palette 2 has 118 - 54 + 1 = 65 bytes for the 64 that follow the
        // headers. Palette 3 has a record but no bytes.
        data.palettes = {{std::vector<uint8_t>(16, 0xAB), "p1"},
                         {std::vector<uint8_t>(kBmp.size() - 54 + 1, 0xCD), "p2"},
                         {{}, "p3"}};
        putPictures("poi.idx", "poi.dat", index, data);
    }
};

TEST_F(ImglPictureTest, VariantsFallbackAndTypes)
{
    tagGIMAGEDATA d{};
    ASSERT_EQ(imgl_GetImageBuf(4, handle_, 0, 0, kClass, 0, pic(1, 1), &d), 0);
    EXPECT_EQ(utf8(d.szName), "jpeg");
    EXPECT_EQ(d.lType, IMGL_TYPE_JPEG);
    EXPECT_EQ(d.lVariant, 0);
    ASSERT_EQ(d.unSize, kJpeg.size());
    EXPECT_EQ(std::memcmp(d.pData, kJpeg.data(), kJpeg.size()), 0);
    ASSERT_EQ(imgl_GetImageBuf(4, handle_, 1, 0, kClass, 0, pic(1, 1), &d), 0);
    EXPECT_EQ(d.lType, IMGL_TYPE_PNG);
    EXPECT_EQ(d.lVariant, 1);

    // Variant 1 absent: only the fallback flag takes variant 0.
    EXPECT_EQ(imgl_GetImageBuf(4, handle_, 1, 0, kClass, 0, pic(1, 2), &d), GD_ERR_FAILED);
    // The lVariant of the result tells which variant was delivered, not which was asked for.
    ASSERT_EQ(imgl_GetImageBuf(4, handle_, 1, 1, kClass, 0, pic(1, 2), &d), 0);
    EXPECT_EQ(d.lVariant, 0);
    EXPECT_EQ(d.lType, IMGL_TYPE_PNG);

    // City 0, picture 0, past the city's count, a city without a table.
    for (uint32_t id : {pic(0, 1), pic(1, 0), pic(1, 5), pic(2, 1)}) {
        EXPECT_EQ(imgl_CheckImageExist(4, handle_, 0, 1, kClass, 0, id), GD_ERR_FAILED) << id;
    }
    // Requests outside the loader's range.
    EXPECT_EQ(imgl_GetImageBuf(7, handle_, 0, 0, kClass, 0, pic(1, 1), &d), GD_ERR_FAILED);
    EXPECT_EQ(imgl_GetImageBuf(4, 8, 0, 0, kClass, 0, pic(1, 1), &d), GD_ERR_FAILED);
    EXPECT_EQ(imgl_GetImageBuf(4, handle_, 2, 0, kClass, 0, pic(1, 1), &d), GD_ERR_FAILED);
}

TEST_F(ImglPictureTest, PaletteIsCopiedAtByte54AndOneThatDoesNotFitIsRefused)
{
    tagGIMAGEDATA d{};
    ASSERT_EQ(imgl_GetImageBuf(4, handle_, 0, 0, kClass, 0, pic(1, 3), &d), 0);
    EXPECT_EQ(d.lType, IMGL_TYPE_BMP);
    ASSERT_EQ(d.unSize, kBmp.size());
    EXPECT_EQ(std::memcmp(d.pData, kBmp.data(), 54), 0);
    // The 16 palette bytes cover positions 54 to 69, so 70 is the first that must still be the
    // picture's own.
    EXPECT_EQ(d.pData[54], 0xAB);
    EXPECT_EQ(d.pData[69], 0xAB);
    EXPECT_EQ(d.pData[70], kBmp[70]);
    // Palette 2 is one byte longer than the picture after its headers.
    EXPECT_EQ(imgl_GetImageBuf(4, handle_, 1, 0, kClass, 0, pic(1, 3), &d), GD_ERR_FAILED);
    // Variant 0 without a palette number fails even with fallback when
    // variant 1 has one; a palette record without bytes gives no palette.
    EXPECT_EQ(imgl_GetImageBuf(4, handle_, 0, 1, kClass, 0, pic(1, 4), &d), GD_ERR_FAILED);
}

TEST_F(ImglPictureTest, FallbackReadsTheOtherVariantAtItsBiasedOffset)
{
    // Record 1: variant 0 at stored offset 1000, variant 1 absent.
    mapdb::PictureIndex index;
    index.cities = {std::vector<uint32_t>{1}};
    mapdb::PictureData data;
    data.subFiles = {"real0.dat"};
    mapdb::PictureVariant v0;
    // The offset is set by hand here, with no stored bytes given. The loader takes 5 off a stored
    // offset, so 1000 means byte 995 of the sub-file, which is why 995 zeros come first below.
    v0.offset = 1000;
    data.records = {{"scene", {v0, {}}}};
    putPictures("real.idx", "real.dat", index, data);
    Bytes sub;
    sub.zeros(995);
    sub.append(mapdb::storedPicture(kJpeg).data);
    // Written after putPictures, so that this content is what the loader finds in the sub-file.
    put(city("real0.dat"), sub);
    tagGIMAGEDATA d{};
    ASSERT_EQ(imgl_GetImageBuf(5, handle_, 1, 1, kClass, 0, pic(1, 1), &d), 0);
    EXPECT_EQ(d.lVariant, 0);
    EXPECT_EQ(d.lType, IMGL_TYPE_JPEG);
    ASSERT_EQ(d.unSize, kJpeg.size());
}

TEST_F(ImglPictureTest, JunctionPositionsAndBlobsByTheirDataFile)
{
    mapdb::PictureIndex index;
    index.variants = 2;
    // The slot goes with the data file: slot 0 belongs to cross0.dat and slot 1 to cross1.dat.
    index.cities = {std::vector<uint32_t>{1, 1}};  // picture 1: record 1 in both slots
    mapdb::PictureData slot0;
    slot0.subFiles = {"j0.dat"};
    mapdb::PictureVariant j;
    j.present = true;
    // Points are stored as x and y only; z must come back as 0.
    j.stored = mapdb::storedJunction(kPng, {{10, -20}, {300, 400}});
    slot0.records = {{"cross", {j, {}}}};
    mapdb::PictureData slot1 = slot0;
    slot1.subFiles = {"j1.dat"};
    // One point here against two in the other file, so the count alone tells which file was read.
    slot1.records[0].variants[0].stored = mapdb::storedJunction(kJpeg, {{1, 2}});
    put(city("cross.idx"), mapdb::encodePictureIndex(index));
    for (auto [name, pd] : {std::pair{std::string("cross0.dat"), slot0}, std::pair{std::string("cross1.dat"), slot1}}) {
        const mapdb::PictureFiles files = mapdb::encodePictureData(pd);
        put(city(name), files.data);
        for (const auto &[sub, bytes] : files.subFiles) put(city(sub), bytes);
    }
    tagGIMAGEDATA d{};
    tagGIMAGEPOS pos{};
    ASSERT_EQ(imgl_GetImageInfo(3, handle_, 0, 0, kClass, 0, pic(1, 1), &d, &pos), 0);
    EXPECT_EQ(d.lType, IMGL_TYPE_PNG);
    ASSERT_EQ(pos.unCount, 2u);
    EXPECT_EQ(pos.pstPoints[0].x, 10);
    EXPECT_EQ(pos.pstPoints[0].y, -20);
    EXPECT_EQ(pos.pstPoints[1].x, 300);
    EXPECT_EQ(pos.pstPoints[1].z, 0);
    // A class sub-value not 0 reads the other data file.
    ASSERT_EQ(imgl_GetImagePos(3, handle_, 0, 0, kClassSub1 | (5u << 8), 0, pic(1, 1), &pos), 0);
    // The request joins 1 and 5 in the sub-value, which gives 5: values above 1 lead to the second
    // file as well.
    ASSERT_EQ(pos.unCount, 1u);
    EXPECT_EQ(pos.pstPoints[0].y, 2);
    EXPECT_EQ(imgl_GetImagePos(3, handle_, 0, 0, kClass, 0, 0, &pos), GD_ERR_FAILED);

    // Blob: a 3D object stored compressed, type unknown.
    mapdb::PictureIndex bi;
    bi.cities = {std::vector<uint32_t>{1}};
    mapdb::PictureData bd;
    bd.subFiles = {"b.dat"};
    mapdb::PictureVariant b;
    b.present = true;
    b.stored = mapdb::storedBlob(kBlob);
    bd.records = {{"tower", {b, {}}}};
    putPictures("blob.idx", "blob.dat", bi, bd);
    // The sub-value of 1 changes nothing for this kind, which has a single data file.
    ASSERT_EQ(imgl_GetImageBuf(2, handle_, 0, 0, kClassSub1, 0, pic(1, 1), &d), 0);
    EXPECT_EQ(d.lType, IMGL_TYPE_UNKNOWN);
    ASSERT_EQ(d.unSize, kBlob.size());
    EXPECT_EQ(std::memcmp(d.pData, kBlob.data(), kBlob.size()), 0);
}

TEST_F(ImglPictureTest, HostileDataFilesAreRefused)
{
    tagGIMAGEDATA d{};
    struct Case {
        const char *what;
        // Spoils one thing in tables that would otherwise work, before they are encoded.
        std::function<void(mapdb::PictureData &, mapdb::PictureIndex &)> change;
    };
    // The first case drops record 2 while the index still names it. The size case declares 5000
    // bytes for a picture that inflates to 200.
    const std::vector<Case> cases = {
        {"record count past the end", [](auto &pd, auto &) { pd.records.resize(1); }},
        {"offset past the sub-file", [](auto &pd, auto &) { pd.records[0].variants[0].offset = 0x7FFFFFF0; }},
        {"sub-file outside the directory", [](auto &pd, auto &) { pd.subFiles[0] = "../poi0.dat"; }},
        {"inflated size differs",
         [](auto &pd, auto &) { pd.records[0].variants[0].stored = mapdb::storedPicture(kJpeg, 0, 0, 0, 5000); }},
        {"no city table", [](auto &, auto &pi) { pi.cities.clear(); }},
    };
    for (const Case &c : cases) {
        mapdb::PictureIndex index;
        index.cities = {std::vector<uint32_t>{1, 2}};
        mapdb::PictureData data;
        data.subFiles = {"poi0.dat"};
        mapdb::PictureVariant v;
        v.present = true;
        v.stored = mapdb::storedPicture(kJpeg);
        data.records = {{"a", {v, {}}}, {"b", {v, {}}}};
        c.change(data, index);
        // Released before the new files are written: a file the old handle kept open could
        // otherwise still answer for the previous case.
        imgl_ReleaseAssociationID(handle_);
        handle_ = imgl_CreateAssociationID();
        putPictures("poi.idx", "poi.dat", index, data);
        // The shortened table still holds record 1, so this case has to ask for picture 2, whose
        // record is gone.
        const uint32_t id = std::string(c.what) == "record count past the end" ? pic(1, 2) : pic(1, 1);
        EXPECT_EQ(imgl_GetImageBuf(4, handle_, 0, 0, kClass, 0, id, &d), GD_ERR_FAILED) << c.what;
    }
    // A truncated data file.
    imgl_ReleaseAssociationID(handle_);
    handle_ = imgl_CreateAssociationID();
    truncate(city("poi.dat"), 130);
    EXPECT_EQ(imgl_GetImageBuf(4, handle_, 0, 0, kClass, 0, pic(1, 1), &d), GD_ERR_FAILED);
}

TEST_F(ImglPictureTest, CityUpdateClosesThePictureFilesOfTheCity)
{
    tagGIMAGEDATA d{};
    // This read opens the city's files; without it there would be nothing to close.
    ASSERT_EQ(imgl_GetImageBuf(4, handle_, 0, 0, kClass, 0, pic(1, 1), &d), 0);
    const tagGADMINCODE tianjin{156, 120100};
    const tagGADMINCODE beijing{156, 110100};
    EXPECT_EQ(imgl_IsCloseFile(handle_, &tianjin), 0);
    EXPECT_EQ(imgl_IsCloseFile(handle_, &beijing), 1);
    // The result is 1 only when something was closed: the other city's code finds no file of its
    // own, and a repeated call finds them already closed. The read that follows must open them
    // again by itself.
    EXPECT_EQ(imgl_IsCloseFile(handle_, &beijing), 0);
    ASSERT_EQ(imgl_GetImageBuf(4, handle_, 0, 0, kClass, 0, pic(1, 1), &d), 0);
}

TEST(ImglState, NotInitialisedGivesNoHandle)
{
    EXPECT_EQ(imgl_CreateAssociationID(), 0);
    tagDBLOADINFO empty{};
    EXPECT_EQ(imgl_Init(&empty), GD_ERR_FAILED);
    // 0 is the value for no handle, so there is nothing to release.
    EXPECT_EQ(imgl_ReleaseAssociationID(0), GD_ERR_FAILED);
}

}  // namespace
}  // namespace navi::test
