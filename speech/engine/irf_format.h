// Layout of a voice pack container (Resource.irf), shared by the engine that
// reads packs and the tools that write them.
//
// Little-endian. A 16-byte head, then the entry table:
//   0  u16  magic 0x7349 (the bytes "Is"); the engine checks it on the first pack only
//   2  u16  read with the magic, not checked
//   4  4 bytes not read
//   8  u32  pack size in bytes (0: the pack is refused)
//   12 u32  entry count N
//   16 N x 32-byte entries: a 16-byte resource identifier (u32, u16, u16,
//      8 bytes, compared field by field), the u32 offset of the section from
//      the start of the pack and the u32 section size; bytes 24..31 of an
//      entry are not read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace navi::irf {

constexpr uint16_t kMagic = 0x7349;
constexpr size_t kMagicOffset = 0;        // u16
constexpr size_t kSecondWordOffset = 2;   // u16
constexpr size_t kPackSizeOffset = 8;     // u32
constexpr size_t kEntryCountOffset = 12;  // u32
constexpr size_t kHeadBytes = 16;
constexpr size_t kEntryBytes = 32;
// Fields of an entry, by offset inside it.
constexpr size_t kEntryIdBytes = 16;
constexpr size_t kEntryIdData1 = 0;       // u32
constexpr size_t kEntryIdData2 = 4;       // u16
constexpr size_t kEntryIdData3 = 6;       // u16
constexpr size_t kEntryIdData4 = 8;       // 8 bytes
constexpr size_t kEntryOffset = 16;       // u32
constexpr size_t kEntrySize = 20;         // u32

// The file name of a pack inside its speaker folder.
constexpr const char *kPackFileName = "Resource.irf";

}  // namespace navi::irf
