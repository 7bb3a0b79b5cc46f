#include "tests/mapview/zoom_db.h"

#include <filesystem>

#include "Engine/data/dbl.h"
#include "Engine/data/dblpub.h"
#include "Engine/data/imgl.h"
#include "tests/graphics/picture/pic_fixtures.h"

namespace navi::test {

uint16_t rgb565(Colour c)
{
    return static_cast<uint16_t>(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
}

std::vector<uint8_t> halvesBmp(int32_t w, int32_t h, Colour left, Colour right)
{
    const auto word = [](Colour c) { return (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b; };
    std::vector<uint32_t> pixels(static_cast<size_t>(w * h));
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            pixels[static_cast<size_t>(y * w + x)] = word(x < w / 2 ? left : right);
        }
    }
    return picfix::MakeBmp(w, h, 24, pixels);
}

std::vector<uint8_t> patchPng(int32_t w, int32_t h, Colour colour, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    picfix::Bytes rows(static_cast<size_t>(w * h * 4), 0);
    for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1; ++x) {
            uint8_t *p = &rows[static_cast<size_t>((y * w + x) * 4)];
            p[0] = colour.r;
            p[1] = colour.g;
            p[2] = colour.b;
            p[3] = 255;
        }
    }
    return picfix::MakePng(w, h, 6, 8, rows);
}

// ---- The database ----------------------------------------------------------------------

bool PictureDb::write(const std::string &root, const std::vector<std::pair<uint32_t, std::string>> &files,
                      std::string *error)
{
    root_ = root;
    mapdb::Scene scene = mapdb::sampleScene();
    auto &config = scene.config;
    config.dirs.push_back({3, "pic"});
    const auto dir = static_cast<uint32_t>(config.dirs.size());
    for (const auto &[type, name] : files) {
        config.setFile(type, dir, name);
    }
    static const mapdb::AdminNames names = [] {
        mapdb::AdminNames n;
        mapdb::loadAdminNames(NAVI_SOURCE_DIR "/data/admin/china-admin-pca-code.json", n);
        return n;
    }();
    mapdb::WriteOptions options;
    options.names = &names;
    return mapdb::writeScene(scene, root_, options, error);
}

bool PictureDb::put(const std::string &name, const mapdb::Bytes &bytes) const
{
    return mapdb::writeFile(path(name), bytes.data);
}

bool PictureDb::putAll(const mapdb::PictureFiles &files, const std::string &dataName) const
{
    bool ok = put(dataName, files.data);
    for (const auto &[name, bytes] : files.subFiles) {
        ok = put(name, bytes) && ok;
    }
    return ok;
}

bool PictureDb::open()
{
    close();
    units_.assign(root_.begin(), root_.end());
    if (dblpub_Init(reinterpret_cast<const GCHAR *>(units_.c_str())) != 0) {
        return false;
    }
    open_ = true;
    tagDBLOADINFO load{};
    load.szPath[0] = 'x';
    if (imgl_Init(&load) != 0) {
        return false;
    }
    // The map module's block holds the picture handle its requests go through.
    params_ = std::make_unique<tagGMAPPARAMS>();
    params_->nPicHandle = imgl_CreateAssociationID();
    g_pstMapParams = params_.get();
    return params_->nPicHandle != 0;
}

void PictureDb::close()
{
    if (!open_) {
        return;
    }
    if (params_ != nullptr && params_->nPicHandle != 0) {
        imgl_ReleaseAssociationID(params_->nPicHandle);
    }
    g_pstMapParams = nullptr;
    params_.reset();
    imgl_Uninit();
    dbl_Uninit(0);
    dblpub_Uninit();
    open_ = false;
}

// ---- Junction pictures ------------------------------------------------------------------

namespace {

using Z = ZoomPictures;

mapdb::PictureVariant variant(mapdb::Bytes stored)
{
    mapdb::PictureVariant v;
    v.present = true;
    v.stored = std::move(stored);
    return v;
}

mapdb::Bytes junction(const std::vector<uint8_t> &picture)
{
    return mapdb::storedJunction(picture, {{30, 29}, {30, 15}, {12, 15}});
}

// The files of a data file, its sub-file ending 40 bytes into the last
// picture's zlib stream.
bool putCut(const PictureDb &db, mapdb::PictureFiles files, const std::string &dataName)
{
    for (auto &[name, bytes] : files.subFiles) {
        const size_t last = bytes.data.size() - junction(halvesBmp(Z::kW, Z::kH, Z::kDayLeft, Z::kDayRight)).size();
        bytes.data.resize(last + 8 + 4 + 3 * 4 + 40);
    }
    return db.putAll(files, dataName);
}

}  // namespace

bool ZoomPictures::build(PictureDb &db, const std::string &root, std::string *error)
{
    if (!db.write(root, {{62, "cross.idx"}, {25, "cross0.dat"}, {61, "cross1.dat"}}, error)) {
        return false;
    }
    // Record numbers in cross0.dat and cross1.dat of each picture number.
    mapdb::PictureIndex index;
    index.variants = 2;
    index.cities = {std::vector<uint32_t>{
        1, 0,   // kPlain
        0, 1,   // kDrawnIn
        2, 0,   // kArrow1
        3, 0,   // kArrow2
        4, 0,   // kBadStream
        5, 0,   // kPastEnd
        6, 0,   // kCutPicture
        7, 0,   // kBigSize
        8, 0,   // kCutFile
    }};
    static_assert(kCount == 9);

    mapdb::PictureData plain;
    plain.subFiles = {"c0.dat"};
    mapdb::PictureRecord background{"plain", {variant(junction(halvesBmp(kW, kH, kDayLeft, kDayRight))),
                                              variant(junction(halvesBmp(kW, kH, kNightLeft, kNightRight)))}};
    mapdb::PictureRecord arrow1{
        "arrow1", {variant(junction(patchPng(kW, kH, kArrow1Colour, kArrow1X0, kArrowY0, kArrow1X1, kArrowY1))), {}}};
    mapdb::PictureRecord arrow2{
        "arrow2", {variant(junction(patchPng(kW, kH, kArrow2Colour, kArrow2X0, kArrowY0, kArrow2X1, kArrowY1))), {}}};
    // The zlib stream garbled past its header.
    mapdb::Bytes garbled = junction(halvesBmp(kW, kH, kDayLeft, kDayRight));
    for (size_t i = 8 + 4 + 3 * 4 + 2; i + 4 < garbled.data.size(); ++i) {
        garbled.data[i] ^= 0x5A;
    }
    mapdb::PictureRecord badStream{"garbled", {variant(garbled), {}}};
    mapdb::PictureVariant past = variant(junction(halvesBmp(kW, kH, kDayLeft, kDayRight)));
    past.offset = 1 << 24;
    mapdb::PictureRecord pastEnd{"past", {past, {}}};
    // A BMP whose header promises rows that are not there.
    std::vector<uint8_t> cut = halvesBmp(kW, kH, kDayLeft, kDayRight);
    cut.resize(54 + 3 * kW);
    mapdb::PictureRecord cutPicture{"cut", {variant(junction(cut)), {}}};
    mapdb::Bytes big = junction(halvesBmp(kW, kH, kDayLeft, kDayRight));
    const uint32_t declared = big.data[0] | (big.data[1] << 8) | (big.data[2] << 16) | (uint32_t{big.data[3]} << 24);
    big.patch32(0, declared + 4096);
    mapdb::PictureRecord bigSize{"big", {variant(big), {}}};
    mapdb::PictureRecord cutFile{"cutfile", {variant(junction(halvesBmp(kW, kH, kDayLeft, kDayRight))), {}}};
    plain.records = {background, arrow1, arrow2, badStream, pastEnd, cutPicture, bigSize, cutFile};

    mapdb::PictureData drawnIn;
    drawnIn.subFiles = {"c1.dat"};
    drawnIn.records = {{"drawn", {variant(junction(halvesBmp(kW, kH, kDrawnLeft, kDrawnRight))), {}}}};

    if (!db.put("cross.idx", mapdb::encodePictureIndex(index)) ||
        !putCut(db, mapdb::encodePictureData(plain), "cross0.dat") ||
        !db.putAll(mapdb::encodePictureData(drawnIn), "cross1.dat")) {
        if (error != nullptr) {
            *error = "cannot write the junction pictures";
        }
        return false;
    }
    return db.open();
}

}  // namespace navi::test
