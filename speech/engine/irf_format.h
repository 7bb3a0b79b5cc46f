// Layout of a voice pack container (Resource.irf) for the C++ tools and the
// synthesis driver: the same numbers as the engine's C-compatible SY_IRF_*
// constants (speech/engine/data/sy_layouts.h, which describes the layout),
// spelt once there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "speech/engine/data/sy_layouts.h"

namespace navi::irf {

constexpr uint16_t kMagic = SY_IRF_MAGIC;
constexpr size_t kMagicOffset = SY_IRF_MAGIC_OFFSET;             // u16
constexpr size_t kSecondWordOffset = SY_IRF_SECOND_OFFSET;       // u16
constexpr size_t kPackSizeOffset = SY_IRF_PACK_SIZE_OFFSET;      // u32
constexpr size_t kEntryCountOffset = SY_IRF_ENTRY_COUNT_OFFSET;  // u32
constexpr size_t kHeadBytes = SY_IRF_HEAD_BYTES;
constexpr size_t kEntryBytes = SY_IRF_ENTRY_BYTES;
// Fields of an entry, by offset inside it.
constexpr size_t kEntryIdBytes = SY_IRF_ENTRY_ID_BYTES;
constexpr size_t kEntryIdData1 = SY_IRF_ENTRY_ID_D1;  // u32
constexpr size_t kEntryIdData2 = SY_IRF_ENTRY_ID_D2;  // u16
constexpr size_t kEntryIdData3 = SY_IRF_ENTRY_ID_D3;  // u16
constexpr size_t kEntryIdData4 = SY_IRF_ENTRY_ID_D4;  // 8 bytes
constexpr size_t kEntryOffset = SY_IRF_ENTRY_OFFSET;  // u32
constexpr size_t kEntrySize = SY_IRF_ENTRY_SIZE;      // u32

// The file name of a pack inside its speaker folder.
constexpr const char *kPackFileName = "Resource.irf";

}  // namespace navi::irf
