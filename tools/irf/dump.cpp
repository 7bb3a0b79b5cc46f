// Pack dumps (dump.h).
#include "tools/irf/dump.h"

#include <cstdio>
#include <optional>

#include "speech/engine/data/sy_id_names.h"
#include "speech/engine/data/sy_layouts.h"
#include "tools/irf/result.h"

namespace navi::irf {

namespace {

// A bounds-checked view of bytes.
struct View {
    // Borrowed, not owned: the vector given to dumpPack() must outlive the view. Offsets count
    // from here, so a sub-pack's view reads its own offsets from 0.
    const uint8_t *data;
    size_t size;

    // Subtracts instead of adding offset and count, so huge values cannot wrap: with size 10 and
    // offset 8, a count of 3 fails as 3 > 2. The first test keeps the subtraction from going below
    // zero. A count of 0 at the very end passes.
    bool has(uint64_t offset, uint64_t count) const { return offset <= size && count <= size - offset; }
    uint32_t u8(size_t at) const { return data[at]; }
    // The readers do no checking, so callers must have covered the range with has() or an earlier
    // bound. Low byte first: 34 12 reads as 0x1234.
    uint32_t u16(size_t at) const { return static_cast<uint32_t>(data[at] | data[at + 1] << 8); }
    uint32_t u32(size_t at) const
    {
        return static_cast<uint32_t>(data[at]) | static_cast<uint32_t>(data[at + 1]) << 8 |
               static_cast<uint32_t>(data[at + 2]) << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
    }
    View sub(size_t offset, size_t count) const { return View{data + offset, count}; }
};

std::string hex4(uint32_t v)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", v & 0xFFFFu);
    return text;
}

// An identifier without a name matches no prefix used here, since its name is empty and the
// prefixes are not.
bool nameStarts(const syResId &id, std::string_view prefix)
{
    return navi::speechdata::idName(id).substr(0, prefix.size()) == prefix;
}

// Picks the sections treeSummary() can walk as a single tree; en-lts-trees shares the prefix but
// is left out, so it gets a plain line.
bool isTree(const syResId &id)
{
    const std::string_view name = navi::speechdata::idName(id);
    return (nameStarts(id, "en-lts-") && name != "en-lts-trees") || name == "en-syllable-labels" ||
           name == "en-phrase-labels" || name == "en-break-tree";
}

bool isSounds(const syResId &id)
{
    const std::string_view name = navi::speechdata::idName(id);
    return name == "letter-sounds" || name == "sound-data";
}

bool isCollection(const syResId &id)
{
    const std::string_view name = navi::speechdata::idName(id);
    return name == "voice-duration" || name == "voice-pitch" || name == "voice-spectrum";
}

// Summaries of known sections; nothing and a message when malformed.
std::optional<std::string> soundSummary(View s, std::string *error)
{
    if (!s.has(0, SY_SOUND_TABLE_OFFSET))
        return fail(error, "sound section shorter than its head");
    // Two values in one word: 0x0102 prints as codec 1, format 2.
    const uint32_t format = s.u16(SY_SOUND_FORMAT_OFFSET);
    uint32_t count = 0;
    // A section that ends right after its head has no table and counts 0 sounds.
    if (s.size > SY_SOUND_TABLE_OFFSET) {
        if (!s.has(SY_SOUND_TABLE_OFFSET, 4))
            return fail(error, "sound table cut short");
        const uint32_t first = s.u32(SY_SOUND_TABLE_OFFSET);
        if (first < SY_SOUND_TABLE_OFFSET || first > s.size)
            return fail(error, "first sound offset " + std::to_string(first) + " outside the section");
        // No count is read: the table of 4-byte offsets is taken to end where the first sound
        // starts. A first offset 12 bytes past the table's start gives 3 sounds.
        count = (first - SY_SOUND_TABLE_OFFSET) / 4;
    }
    std::string out = "[sounds codec " + std::to_string(format >> 8) + " count " + std::to_string(count) +
                      " format " + std::to_string(format & 0xFF);
    if (s.has(SY_SOUND_TAG_OFFSET, 4) && std::string(reinterpret_cast<const char *>(s.data), 4) == SY_SOUND_TAG &&
        s.has(SY_SOUND_LEVEL_OFFSET, 2))
        out += " level " + std::to_string(s.u16(SY_SOUND_LEVEL_OFFSET));
    return out + "]";
}

std::optional<std::string> treeSummary(View s, std::string *error)
{
    if (!s.has(0, SY_TREE_SIZES_OFFSET))
        return fail(error, "tree section shorter than its head");
    const bool confident = s.u32(SY_TREE_CONFIDENT_OFFSET) != 0;
    const uint32_t features = s.u32(SY_TREE_FEATURE_COUNT_OFFSET);
    // The feature limit is tested first because it also bounds the fixed sizes array filled below;
    // 4ull keeps the product in 64 bits.
    if (features > SY_TREE_MAX_FEATURES || !s.has(SY_TREE_SIZES_OFFSET, 4ull * features))
        return fail(error, "tree feature count " + std::to_string(features) + " too large");
    uint32_t sizes[SY_TREE_MAX_FEATURES] = {};
    for (uint32_t i = 0; i < features; ++i)
        sizes[i] = s.u32(SY_TREE_SIZES_OFFSET + 4 * i);
    size_t at = SY_TREE_SIZES_OFFSET + 4 * features;
    uint32_t nodes = 0;
    // Steps through the nodes in the order they are laid out, without following jumps. Each length
    // comes from the node's own bytes, the feature sizes and the confidence flag, so one wrong
    // length would misplace all later nodes.
    while (at < s.size) {
        const uint32_t length = syTreeNodeLength(s.data + at, static_cast<uint32_t>(s.size - at), sizes, features,
                                                 confident ? 1 : 0);
        // A length of 0 must stop the walk, or at would never advance.
        if (length == 0)
            return fail(error, "tree node at " + std::to_string(at) + " malformed");
        at += length;
        ++nodes;
    }
    return "[tree features " + std::to_string(features) + " confidences " + (confident ? "yes" : "no") + " nodes " +
           std::to_string(nodes) + "]";
}

std::optional<std::string> collectionSummary(View s, std::string *error)
{
    if (!s.has(0, 2))
        return fail(error, "collection shorter than its count");
    const uint32_t count = s.u16(0);
    std::string models;
    size_t at = 2;
    for (uint32_t i = 0; i < count; ++i) {
        // An entry's size counts the whole entry, its size word included.
        if (!s.has(at, 6))
            return fail(error, "collection entry " + std::to_string(i) + " cut short");
        const uint32_t size = s.u32(at);
        const uint32_t ids = s.u16(at + 4);
        // The size must cover its 6 fixed bytes and the 2-byte ids: 3 ids need at least 12. This
        // also makes every step forward at least 6 bytes and keeps the id reads below inside the
        // section.
        if (size < 6 + 2ull * ids || !s.has(at, size))
            return fail(error, "collection entry " + std::to_string(i) + " size " + std::to_string(size) + " does not fit");
        for (uint32_t k = 0; k < ids; ++k) {
            if (!models.empty())
                models += ',';
            models += std::to_string(s.u16(at + 6 + 2 * k));
        }
        // Advances by the stated size, so whatever follows the ids in an entry is skipped unread.
        at += size;
    }
    return "[collection entries " + std::to_string(count) + " models " + (models.empty() ? "-" : models) + "]";
}

// Checks a container head; its summary, or nothing and a message.
std::optional<std::string> headSummary(View c, bool first, std::string *error)
{
    if (!c.has(0, SY_IRF_HEAD_BYTES))
        return fail(error, "head cut short (" + std::to_string(c.size) + " bytes)");
    const uint32_t magic = c.u16(SY_IRF_MAGIC_OFFSET);
    const uint32_t size = c.u32(SY_IRF_PACK_SIZE_OFFSET);
    const uint32_t count = c.u32(SY_IRF_ENTRY_COUNT_OFFSET);
    // Only the outermost pack must carry the magic; for a sub-pack the value is printed but not
    // judged.
    if (first && magic != SY_IRF_MAGIC)
        return fail(error, "bad magic " + hex4(magic));
    if (size == 0)
        return fail(error, "pack size 0");
    // A pack size smaller than the available bytes is accepted, and the size, not the byte count,
    // then bounds the entries.
    if (size > c.size)
        return fail(error, "pack size " + std::to_string(size) + " beyond its " + std::to_string(c.size) + " bytes");
    // Computed in 64 bits, as a large count would wrap in 32 and seem to fit. dumpEntries() relies
    // on this check when it reads the table.
    if (SY_IRF_HEAD_BYTES + static_cast<uint64_t>(count) * SY_IRF_ENTRY_BYTES > size)
        return fail(error, "entry count " + std::to_string(count) + " runs past the pack");
    return "magic " + hex4(magic) + " size " + std::to_string(size) + " count " + std::to_string(count);
}

// Needs a head already accepted by headSummary(), since it reads the head and entry table
// unchecked. Calls itself once for a sub-pack, with top false, so nesting ends at the second
// level. On false, out->error is set and the lines gathered so far remain.
bool dumpEntries(View c, const std::string &indent, bool top, PackDump *out)
{
    const uint32_t size = c.u32(SY_IRF_PACK_SIZE_OFFSET);
    const uint32_t count = c.u32(SY_IRF_ENTRY_COUNT_OFFSET);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t e = SY_IRF_HEAD_BYTES + static_cast<size_t>(i) * SY_IRF_ENTRY_BYTES;
        syResId id{};
        id.d1 = c.u32(e + SY_IRF_ENTRY_ID_D1);
        id.d2 = static_cast<uint16_t>(c.u16(e + SY_IRF_ENTRY_ID_D2));
        id.d3 = static_cast<uint16_t>(c.u16(e + SY_IRF_ENTRY_ID_D3));
        for (size_t k = 0; k < 8; ++k)
            id.d4[k] = static_cast<uint8_t>(c.u8(e + SY_IRF_ENTRY_ID_D4 + k));
        const uint32_t offset = c.u32(e + SY_IRF_ENTRY_OFFSET);
        const uint32_t length = c.u32(e + SY_IRF_ENTRY_SIZE);
        std::string line = indent + idText(id) + " offset " + std::to_string(offset) + " size " + std::to_string(length);
        // The sum is taken in 64 bits: offset 0xFFFFFFF0 with length 0x20 would wrap to 0x10 in
        // 32. Passing it keeps the view below inside c, because size is at most c.size.
        if (static_cast<uint64_t>(offset) + length > size) {
            out->error = "entry " + std::to_string(i) + " (" + idText(id) + ") runs past the pack";
            return false;
        }
        const View s = c.sub(offset, length);
        std::optional<std::string> summary;
        std::string why;
        const bool subPack = top && nameStarts(id, "speaker-");
        if (subPack) {
            summary = headSummary(s, false, &why);
            if (summary)
                summary = "[sub-pack " + *summary + "]";
        } else if (isSounds(id)) {
            summary = soundSummary(s, &why);
        } else if (isTree(id)) {
            summary = treeSummary(s, &why);
        } else if (isCollection(id)) {
            summary = collectionSummary(s, &why);
        } else {
            // An empty summary means nothing to add; an absent one means a malformed section and
            // ends the dump.
            summary = "";
        }
        if (!summary) {
            out->error = idText(id) + ": " + why;
            return false;
        }
        // Pushed only after the summary succeeded, so a malformed entry leaves no line, and before
        // the recursion, so a sub-pack's entries come under it.
        out->lines.push_back(summary->empty() ? line : line + " " + *summary);
        if (subPack && !dumpEntries(s, indent + "  ", false, out))
            return false;
    }
    return true;
}

}  // namespace

std::string idText(const syResId &id)
{
    const std::string_view name = navi::speechdata::idName(id);
    if (!name.empty())
        return std::string(name);
    // The text form takes 35 characters, 32 digits and 3 dashes, plus the terminator.
    char text[40];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X%02X%02X%02X%02X%02X%02X", id.d1, id.d2, id.d3,
                  id.d4[0], id.d4[1], id.d4[2], id.d4[3], id.d4[4], id.d4[5], id.d4[6], id.d4[7]);
    return text;
}

PackDump dumpPack(const std::vector<uint8_t> &bytes)
{
    PackDump out;
    const View pack{bytes.data(), bytes.size()};
    const std::optional<std::string> head = headSummary(pack, true, &out.error);
    if (!head)
        return out;
    out.lines.push_back("pack " + *head);
    // The result is not needed here: a failure has already put its message in out.error.
    dumpEntries(pack, "", true, &out);
    return out;
}

}  // namespace navi::irf
