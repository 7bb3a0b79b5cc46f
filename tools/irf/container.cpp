// Writer of voice-pack containers and sub-packs (container.h).
#include "tools/irf/container.h"

#include "speech/engine/data/sy_layouts.h"
#include "tools/irf/put.h"

namespace navi::irf {

namespace {

// Sections start on this boundary.
constexpr size_t kSectionAlignment = 4;

// Rounds up by integer division: 45 becomes (45 + 3) / 4 * 4 = 48, and 48 stays 48.
size_t alignUp(size_t n)
{
    return (n + kSectionAlignment - 1) / kSectionAlignment * kSectionAlignment;
}

}  // namespace

void PackWriter::add(const syResId &id, std::vector<uint8_t> bytes)
{
    entries_.push_back(Entry{id, std::move(bytes), {}});
}

bool PackWriter::addSubPack(const syResId &id, const PackWriter &sub)
{
    if (sub.hasSubPack_)
        return false;
    // Takes sub's bytes as they are now, its overrides included; later changes to sub do not reach
    // this section.
    add(id, sub.bytes());
    hasSubPack_ = true;
    return true;
}

void PackWriter::overrideEntry(size_t index, const EntryOverride &entry)
{
    if (index < entries_.size())
        entries_[index].override = entry;
}

// Repeats the walk of bytes(), so the two must change together. With a 16-byte head, two 32-byte
// entries and a first section of 5 bytes, the sections start at 80 and, 85 rounded up, at 88. An
// index past the last entry gives the end of the last section.
uint32_t PackWriter::sectionOffset(size_t index) const
{
    size_t offset = SY_IRF_HEAD_BYTES + SY_IRF_ENTRY_BYTES * entries_.size();
    for (size_t i = 0; i < entries_.size(); ++i) {
        offset = alignUp(offset);
        if (i == index)
            break;
        offset += entries_[i].bytes.size();
    }
    return static_cast<uint32_t>(offset);
}

std::vector<uint8_t> PackWriter::bytes() const
{
    std::vector<uint8_t> out;
    // Section offsets and the total size first: the head holds the size.
    std::vector<uint32_t> offsets;
    size_t end = SY_IRF_HEAD_BYTES + SY_IRF_ENTRY_BYTES * entries_.size();
    for (const Entry &entry : entries_) {
        end = alignUp(end);
        offsets.push_back(static_cast<uint32_t>(end));
        end += entry.bytes.size();
    }

    // An override changes only the number written here; the sections are still laid out from the
    // computed offsets and sizes.
    putU16(out, head_.magic.value_or(static_cast<uint16_t>(SY_IRF_MAGIC)));
    putU16(out, head_.second.value_or(0));
    putU32(out, head_.reserved.value_or(0));
    putU32(out, head_.packSize.value_or(static_cast<uint32_t>(end)));
    putU32(out, head_.entryCount.value_or(static_cast<uint32_t>(entries_.size())));
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry &entry = entries_[i];
        putId(out, entry.override.id.value_or(entry.id));
        putU32(out, entry.override.offset.value_or(offsets[i]));
        putU32(out, entry.override.size.value_or(static_cast<uint32_t>(entry.bytes.size())));
        putU32(out, entry.override.tail0.value_or(0));
        putU32(out, entry.override.tail1.value_or(0));
    }
    for (size_t i = 0; i < entries_.size(); ++i) {
        // Pads to the same boundaries as the offsets computed above; nothing is padded after the
        // last section, so its end is the pack size.
        padTo(out, kSectionAlignment);
        out.insert(out.end(), entries_[i].bytes.begin(), entries_[i].bytes.end());
    }
    return out;
}

}  // namespace navi::irf
