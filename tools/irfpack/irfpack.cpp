// Voice pack container writer (see irfpack.h).
#include "tools/irfpack/irfpack.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace navi::irfpack {

namespace {

void putU16(std::vector<uint8_t> &out, size_t at, uint16_t value)
{
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}

void putU32(std::vector<uint8_t> &out, size_t at, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i) {
        out[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

}  // namespace

std::vector<uint8_t> headOnlyPack(const PackHead &head)
{
    std::vector<uint8_t> out(irf::kHeadBytes, 0);
    putU16(out, irf::kMagicOffset, head.magic);
    putU16(out, irf::kSecondWordOffset, head.second);
    putU32(out, irf::kPackSizeOffset, head.packSize);
    putU32(out, irf::kEntryCountOffset, head.entryCount);
    return out;
}

bool writePack(const std::string &path, const std::vector<uint8_t> &bytes, std::string *error)
{
    auto fail = [&](const std::string &why) {
        if (error != nullptr) {
            *error = why;
        }
        return false;
    };
    const std::filesystem::path file(path);
    std::error_code ec;
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), ec);
        if (ec) {
            return fail("cannot make " + file.parent_path().string() + ": " + ec.message());
        }
    }
    std::FILE *out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return fail("cannot write " + path);
    }
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    const bool closed = std::fclose(out) == 0;
    return written && closed ? true : fail("cannot write " + path);
}

std::vector<std::string> dataSetSpeakers() { return {"XiaoYan", "Catherine"}; }

bool writeDataSetPacks(const std::string &dir, std::string *error)
{
    for (const std::string &speaker : dataSetSpeakers()) {
        if (!writePack(dir + "/Dialect/" + speaker + "/" + irf::kPackFileName, headOnlyPack(), error)) {
            return false;
        }
    }
    return true;
}

}  // namespace navi::irfpack
