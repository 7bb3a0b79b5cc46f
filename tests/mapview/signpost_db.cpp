#include "tests/mapview/signpost_db.h"

namespace navi::test {

namespace {

mapdb::PictureVariant variant(mapdb::Bytes stored)
{
    mapdb::PictureVariant v;
    v.present = true;
    v.stored = std::move(stored);
    return v;
}

}  // namespace

bool SignPostPictures::build(PictureDb &db, const std::string &root, std::string *error)
{
    if (!db.write(root, {{64, "sign.idx"}, {65, "sign.dat"}}, error)) {
        return false;
    }
    mapdb::PictureIndex index;
    index.cities = {std::vector<uint32_t>{1, 2, 3}};
    static_assert(kCount == 3);

    const std::vector<uint8_t> arrow = patchPng(kW, kH, kArrowColour, kArrowX0, kArrowY0, kArrowX1, kArrowY1);
    mapdb::Bytes garbled = mapdb::storedPicture(arrow);
    for (size_t i = 8 + 2; i + 4 < garbled.data.size(); ++i) {
        garbled.data[i] ^= 0x5A;
    }
    mapdb::PictureData data;
    data.subFiles = {"s0.dat"};
    data.records = {
        {"board", {variant(mapdb::storedPicture(halvesBmp(kW, kH, kDayLeft, kDayRight))),
                   variant(mapdb::storedPicture(halvesBmp(kW, kH, kNightLeft, kNightRight)))}},
        {"arrow", {variant(mapdb::storedPicture(arrow)), {}}},
        {"garbled", {variant(garbled), {}}},
    };
    if (!db.put("sign.idx", mapdb::encodePictureIndex(index)) ||
        !db.putAll(mapdb::encodePictureData(data), "sign.dat")) {
        if (error != nullptr) {
            *error = "cannot write the sign pictures";
        }
        return false;
    }
    return db.open();
}

}  // namespace navi::test
