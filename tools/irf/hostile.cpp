// Hostile pack variants (hostile.h).
#include "tools/irf/hostile.h"

#include <algorithm>

#include "speech/engine/data/sy_layouts.h"

namespace navi::irf {

std::vector<uint8_t> truncatePack(const PackWriter &pack, size_t keep)
{
    std::vector<uint8_t> bytes = pack.bytes();
    bytes.resize(std::min(keep, bytes.size()));
    return bytes;
}

PackWriter countPastEnd(PackWriter pack, uint32_t extra)
{
    const uint32_t size = static_cast<uint32_t>(pack.bytes().size());
    pack.head().entryCount = (size - SY_IRF_HEAD_BYTES) / SY_IRF_ENTRY_BYTES + 1 + extra;
    return pack;
}

PackWriter zeroPackSize(PackWriter pack)
{
    pack.head().packSize = 0;
    return pack;
}

PackWriter shrinkPackSize(PackWriter pack, uint32_t less)
{
    const uint32_t size = static_cast<uint32_t>(pack.bytes().size());
    pack.head().packSize = size > less ? size - less : 0;
    return pack;
}

PackWriter sectionPastPack(PackWriter pack, size_t index)
{
    const uint32_t size = static_cast<uint32_t>(pack.bytes().size());
    const uint32_t offset = pack.sectionOffset(index);
    return entryAt(std::move(pack), index, offset, size - offset + 1);
}

PackWriter offsetOutside(PackWriter pack, size_t index)
{
    const uint32_t size = static_cast<uint32_t>(pack.bytes().size());
    EntryOverride entry;
    entry.offset = size;
    pack.overrideEntry(index, entry);
    return pack;
}

PackWriter zeroSectionSize(PackWriter pack, size_t index)
{
    EntryOverride entry;
    entry.size = 0;
    pack.overrideEntry(index, entry);
    return pack;
}

PackWriter entryAt(PackWriter pack, size_t index, uint32_t offset, uint32_t size)
{
    EntryOverride entry;
    entry.offset = offset;
    entry.size = size;
    pack.overrideEntry(index, entry);
    return pack;
}

std::vector<HostileVariant> hostileVariants(const PackWriter &pack)
{
    std::vector<HostileVariant> out;
    out.push_back({"count-past-end", countPastEnd(pack).bytes()});
    out.push_back({"zero-pack-size", zeroPackSize(pack).bytes()});
    for (size_t i = 0; i < pack.entryCount(); ++i) {
        const std::string n = std::to_string(i);
        out.push_back({"section-past-pack-" + n, sectionPastPack(pack, i).bytes()});
        out.push_back({"offset-outside-" + n, offsetOutside(pack, i).bytes()});
        out.push_back({"zero-section-size-" + n, zeroSectionSize(pack, i).bytes()});
    }
    const size_t size = pack.bytes().size();
    if (pack.entryCount() > 0) {
        out.push_back({"pack-size-short", shrinkPackSize(pack, 1).bytes()});
        out.push_back({"truncated-table", truncatePack(pack, SY_IRF_HEAD_BYTES + SY_IRF_ENTRY_BYTES / 2)});
        if (size > pack.sectionOffset(pack.entryCount() - 1))
            out.push_back({"truncated-section", truncatePack(pack, size - 1)});
    }
    out.push_back({"truncated-head", truncatePack(pack, SY_IRF_HEAD_BYTES - 1)});
    return out;
}

}  // namespace navi::irf
