// Writer of voice-pack containers (Resource.irf) and voice sub-packs, layout
// in speech/engine/data/sy_layouts.h.
//
// Entries are written in the order they were added; the sections follow the
// entry table, each starting on a 4-byte boundary (offsets are free in the
// layout; the alignment is this writer's). A voice sub-pack is a section laid
// out as a container itself, its entries' offsets counted from the section
// start; sub-packs do not nest.
//
// Every head and entry field can be overridden with a raw value, so the tests'
// hostile packs (a count past the end, a section past its pack, zero sizes,
// a wrong magic) come from this same writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "speech/engine/data/sy_ids.h"

namespace navi::irf {

// Raw values written instead of the computed head fields.
struct HeadOverride {
    std::optional<uint16_t> magic;
    std::optional<uint16_t> second;
    std::optional<uint32_t> reserved;    // bytes 4..7 (not read by the engine)
    std::optional<uint32_t> packSize;
    std::optional<uint32_t> entryCount;  // the table still holds every entry
};

// Raw values written instead of an entry's computed fields.
struct EntryOverride {
    std::optional<syResId> id;
    std::optional<uint32_t> offset;
    std::optional<uint32_t> size;
    std::optional<uint32_t> tail0;  // bytes 24..27 (not read)
    std::optional<uint32_t> tail1;  // bytes 28..31 (not read)
};

class PackWriter {
public:
    // Adds a section with the given identifier and bytes.
    void add(const syResId &id, std::vector<uint8_t> bytes);
    // Adds a voice sub-pack: the bytes of sub as a section. false (nothing
    // added) when sub holds a sub-pack itself.
    bool addSubPack(const syResId &id, const PackWriter &sub);

    size_t entryCount() const { return entries_.size(); }
    bool hasSubPack() const { return hasSubPack_; }

    // Raw overrides; an entry override for an index that was never added is
    // ignored.
    HeadOverride &head() { return head_; }
    void overrideEntry(size_t index, const EntryOverride &entry);

    // Where section index starts in bytes() (before overrides).
    uint32_t sectionOffset(size_t index) const;

    // The container's bytes.
    std::vector<uint8_t> bytes() const;

private:
    struct Entry {
        syResId id;
        std::vector<uint8_t> bytes;
        EntryOverride override;
    };
    std::vector<Entry> entries_;
    HeadOverride head_;
    bool hasSubPack_ = false;
};

}  // namespace navi::irf
