// Writer of the engine's configuration files: the factory file Gconfig.dat
// (descriptor tables, factory and working blocks), the text overrides
// Gconfig.ini, the user file GconfigUser.dat and the phrase file
// GLanguages.dat. The navi-config command writes the product's default set
// with it; tests build their fixtures (and hostile variants) with it.
//
// Layouts (little-endian):
//   Gconfig.dat      u32 K; u16 U; u16 E; (K + U + E) descriptors of 44 bytes
//                    {u32 offset, u32 size, char key[32], u32 ini type};
//                    factory block (11,064 bytes, first u32 11064); working block.
//   GconfigUser.dat  u32 identity (checksum of the Gconfig.dat); the user
//                    fields in table order; u32 checksum of the bytes before.
//   GLanguages.dat   i32 0; i32 N phrases per language; i32 R record bytes;
//                    then language 0's N records, language 1's, ...; each
//                    record UTF-8, NUL-terminated, R bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace navi::configwriter {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kBlockSize = 11064;
constexpr uint32_t kDescriptorSize = 44;
constexpr uint32_t kKeyBytes = 32;
constexpr uint32_t kTextBytes = 260;

// Ini value types of a key descriptor.
enum IniType : uint32_t {
    kIniInt = 0,       // "%d"
    kIniPath = 1,      // a path or text
    kIniPair = 2,      // "%d,%d"
    kIniRect = 3,      // "%d,%d,%d,%d"
    kIniPair2 = 4,     // "%d,%d"
    kIniInt2 = 5,      // "%d"
};

struct Descriptor {
    uint32_t offset = 0;
    uint32_t size = 0;
    std::string key;   // at most 31 bytes are written (32 with the terminator)
    uint32_t type = kIniInt;
};

// One 11,064-byte parameter block; its first word says 11064.
class Block {
public:
    Block();
    void setI32(uint32_t offset, int32_t value);
    void setI16(uint32_t offset, int16_t value);
    void setRect(uint32_t offset, int32_t left, int32_t top, int32_t right, int32_t bottom);
    void setPair(uint32_t offset, int32_t a, int32_t b);
    // An 8-bit text in a field of size bytes (260 for paths), zero-filled.
    void setText(uint32_t offset, std::string_view text, uint32_t size = kTextBytes);
    int32_t i32(uint32_t offset) const;
    int16_t i16(uint32_t offset) const;
    std::string text(uint32_t offset, uint32_t size = kTextBytes) const;
    const Bytes &bytes() const { return bytes_; }
    Bytes &bytes() { return bytes_; }

private:
    Bytes bytes_;
};

// Everything Gconfig.dat holds.
struct ConfigSet {
    std::vector<Descriptor> keys;
    std::vector<Descriptor> user;
    std::vector<Descriptor> emergency;
    Block factory;
    Block working;
};

// The product's default configuration: tables and values of the set that
// navi-config writes (see README, "Configuration").
ConfigSet defaultConfig();

// Gconfig.dat of a set.
Bytes encodeConfig(const ConfigSet &set);
// The engine's file checksum: XOR of the little-endian words that start
// below size / 4 (0 below 4 bytes).
uint32_t checkSum(const uint8_t *data, size_t size);
uint32_t checkSum(const Bytes &bytes);
// GconfigUser.dat holding the user fields of values (in set's user table
// order), tied to identity (the checksum of the Gconfig.dat).
Bytes encodeUserFile(const ConfigSet &set, const Block &values, uint32_t identity);
// The user file that fits the set as encodeConfig writes it.
Bytes encodeUserFile(const ConfigSet &set, const Block &values);
// Gconfig.ini: one "key=value" line per entry, LF line ends.
std::string encodeIni(const std::vector<std::pair<std::string, std::string>> &lines);

// Phrases of one language, by index.
using PhraseList = std::vector<std::string>;
// GLanguages.dat: languages in order, each padded (with empty phrases) or
// cut to perLanguage records of recordBytes bytes (phrases are cut to fit
// their record with a terminator).
Bytes encodeLanguages(const std::vector<PhraseList> &languages, int32_t perLanguage, int32_t recordBytes = 260);
// The engine's phrases 0..161: Simplified Chinese, English, Traditional Chinese.
constexpr int kPhraseCount = 162;
constexpr int kLanguageCount = 3;
std::vector<PhraseList> defaultPhrases();

// ---- Hostile variants ----------------------------------------------------------
// The first keep bytes.
Bytes truncated(const Bytes &bytes, size_t keep);
// Gconfig.dat with its counts replaced (the tables stay as they are).
Bytes withCounts(const Bytes &config, uint32_t keys, uint16_t user, uint16_t emergency);
// A copy with the 32-bit word at offset replaced.
Bytes withWord(const Bytes &bytes, size_t offset, uint32_t value);
// A copy with one byte flipped (inside the checked part for small offsets).
Bytes withByteFlipped(const Bytes &bytes, size_t offset);

// ---- Files -------------------------------------------------------------------------
// Writes bytes to path (mode 0644); false on any failure.
bool writeFile(const std::string &path, const Bytes &bytes);
bool writeFile(const std::string &path, const std::string &text);
// Creates a folder and its parents (mode 0755); false when it cannot.
bool makeFolders(const std::string &path);
// The default set under dir: PathorRes/Gconfig.dat, PathorRes/GLanguages.dat
// and the folders the defaults name (PathorRes/, Config/, data/). The set
// may be changed before it is written.
bool writeConfigSet(const std::string &dir, const ConfigSet &set);
bool writeDefaultSet(const std::string &dir);

// ---- Block offsets the default set uses ------------------------------------------------
namespace off {
constexpr uint32_t kMapPath = 4;
constexpr uint32_t kPoiPath = 264;
constexpr uint32_t kResPath = 524;
constexpr uint32_t kFavPath = 784;
constexpr uint32_t kUserCfgPath = 1044;
constexpr uint32_t kExtraPath1 = 1304;
constexpr uint32_t kChnFontPath = 2084;
constexpr uint32_t kEngFontPath = 2344;
constexpr uint32_t kNetPath = 2604;
constexpr uint32_t kTtsPath = 2864;
constexpr uint32_t kSoundServer = 4164;
constexpr uint32_t kPoiServer = 4424;
constexpr uint32_t kTravelServer = 4684;
constexpr uint32_t kCommPort = 7544;
constexpr uint32_t kCommBaud = 7552;
constexpr uint32_t kSupportBus = 7616;
constexpr uint32_t kCarX = 7656;
constexpr uint32_t kCarY = 7660;
constexpr uint32_t kCarDirection = 7664;
constexpr uint32_t kTmcText1 = 8172;
constexpr uint32_t kEdition = 10076;
constexpr uint32_t kLogoPath2 = 10132;
constexpr uint32_t kLogoPath = 10392;
}  // namespace off

}  // namespace navi::configwriter
