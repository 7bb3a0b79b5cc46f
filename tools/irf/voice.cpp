// Voice collection writers (voice.h).
#include "tools/irf/voice.h"

#include "speech/engine/data/sy_layouts.h"
#include "tools/irf/put.h"
#include "tools/irf/result.h"

namespace navi::irf {

namespace {

// Serves the helpers that return bool; the functions returning an optional return the result of
// fail directly.
bool refuse(std::string *error, const std::string &message)
{
    fail(error, message);
    return false;
}

// Encodes tree, puts nothing; false with a message on failure.
bool encode(const VoiceTree &tree, bool leafHeaders, EncodedVoiceTree *out, const std::string &what,
            std::string *error)
{
    // The encoder's reason is caught in a local string so that what can be put in front of it: the
    // message reads "entry 2 state 0: " and then the reason.
    std::string message;
    auto encoded = encodeVoiceTree(tree, leafHeaders, &message);
    if (!encoded)
        return refuse(error, what + ": " + message);
    // Both callers write the node length as a u16, and this check is what keeps their casts
    // lossless. The leaf table is not measured here: encodeVoiceTree bounds only where each record
    // starts, so a table can still run past 65535 bytes.
    if (encoded->nodes.size() > 0xFFFFu)
        return refuse(error, what + ": tree longer than 16 bits can tell");
    *out = std::move(*encoded);
    return true;
}

// Puts neither length nor padding, so the caller has to have written the node length before this
// call.
void putTree(Bytes &out, const EncodedVoiceTree &tree)
{
    out.insert(out.end(), tree.nodes.begin(), tree.nodes.end());
    out.insert(out.end(), tree.leafTable.begin(), tree.leafTable.end());
}

uint16_t flags(bool leafHeaders)
{
    return leafHeaders ? static_cast<uint16_t>(SY_VOICE_LEAF_HEADER_FLAG) : uint16_t{0};
}

// A collection from each entry's ids and data.
std::optional<Bytes> collect(const std::vector<std::pair<const std::vector<uint16_t> *, Bytes>> &entries,
                             std::string *error)
{
    if (entries.size() > 0xFFFFu)
        return fail(error, "more than 65535 entries");
    Bytes out;
    // No entries is accepted and gives a collection of just this zero count.
    putU16(out, static_cast<uint16_t>(entries.size()));
    for (size_t k = 0; k < entries.size(); ++k) {
        const auto &[ids, data] = entries[k];
        if (ids->size() > 0xFFFFu)
            return fail(error, "entry " + std::to_string(k) + ": more than 65535 model ids");
        // The size counts its own 4 bytes, the u16 id count, the ids and the data, so it spans the
        // whole entry. 3 ids and 100 bytes of data give 4 + 2 + 6 + 100 = 112. The sum is made in
        // 64 bits so that the check below sees an oversized entry before the cast narrows it.
        const uint64_t size = 4u + 2u + 2u * static_cast<uint64_t>(ids->size()) + data.size();
        if (size > 0xFFFFFFFFu)
            return fail(error, "entry " + std::to_string(k) + ": larger than 32 bits can tell");
        putU32(out, static_cast<uint32_t>(size));
        putU16(out, static_cast<uint16_t>(ids->size()));
        for (uint16_t id : *ids)
            putU16(out, id);
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

// The pitch and spectrum entry data: first, flags, the given word, five
// tree lengths, five trees with their leaf tables.
bool stateTrees(const std::array<VoiceTree, 5> &trees, uint16_t first, uint16_t word, bool leafHeaders, Bytes *data,
                const std::string &what, std::string *error)
{
    // All five trees are encoded before the first byte is put, since their lengths stand together
    // ahead of the trees. It also leaves data untouched when one of them fails.
    std::array<EncodedVoiceTree, 5> encoded;
    for (size_t j = 0; j < trees.size(); ++j) {
        if (!encode(trees[j], leafHeaders, &encoded[j], what + " state " + std::to_string(j), error))
            return false;
    }
    putU16(*data, first);
    putU16(*data, flags(leafHeaders));
    putU16(*data, word);
    for (const auto &tree : encoded)
        putU16(*data, static_cast<uint16_t>(tree.nodes.size()));
    // Same order as the lengths above; a tree's place is known only by its position among the
    // five.
    for (const auto &tree : encoded)
        putTree(*data, tree);
    return true;
}

// The pitch or spectrum collection: each entry's data from stateTrees, with
// the entry's field word as the given word.
template <typename Entry>
std::optional<Bytes> stateCollection(const std::vector<Entry> &entries, uint16_t Entry::*word, bool leafHeaders,
                                     std::string *error)
{
    // The id lists are held by pointer, not copied. They belong to entries, which outlives built,
    // so they are still valid when collect reads them.
    std::vector<std::pair<const std::vector<uint16_t> *, Bytes>> built;
    for (size_t k = 0; k < entries.size(); ++k) {
        Bytes data;
        // The pointer to member picks the one field that differs between the two kinds of entry:
        // meanPitch for pitch, sampleRate for spectrum.
        if (!stateTrees(entries[k].trees, entries[k].first, entries[k].*word, leafHeaders, &data,
                        "entry " + std::to_string(k), error))
            return std::nullopt;
        built.emplace_back(&entries[k].modelIds, std::move(data));
    }
    return collect(built, error);
}

}  // namespace

Bytes leafRecordS16(const std::vector<int16_t> &values)
{
    Bytes out;
    // The cast keeps the two's complement bits: {-2, 300} becomes FE FF 2C 01.
    for (int16_t v : values)
        putU16(out, static_cast<uint16_t>(v));
    return out;
}

std::optional<Bytes> writeDurationCollection(const std::vector<DurationEntry> &entries, bool leafHeaders,
                                             std::string *error)
{
    std::vector<std::pair<const std::vector<uint16_t> *, Bytes>> built;
    for (size_t k = 0; k < entries.size(); ++k) {
        const DurationEntry &entry = entries[k];
        const std::string what = "entry " + std::to_string(k);
        // Both trees are encoded before any field is put, because the length of the second tree's
        // leaf table comes ahead of the first tree.
        EncodedVoiceTree phone, state;
        if (!encode(entry.phoneTree, leafHeaders, &phone, what + " phone tree", error) ||
            !encode(entry.stateTree, leafHeaders, &state, what + " state tree", error))
            return std::nullopt;
        // Only the state tree's leaf table has its length written, so only that one must fit a
        // u16; the phone tree's table has no such limit here.
        if (state.leafTable.size() > 0xFFFFu)
            return fail(error, what + ": state leaf area longer than 16 bits can tell");
        Bytes data;
        putU16(data, entry.first);
        putU16(data, flags(leafHeaders));
        putU16(data, static_cast<uint16_t>(state.leafTable.size()));
        putU16(data, entry.fourth);
        putU8(data, entry.fifth);
        // Unlike in stateTrees, each length stands directly before its own tree, so these four
        // steps must keep their order.
        putU16(data, static_cast<uint16_t>(phone.nodes.size()));
        putTree(data, phone);
        putU16(data, static_cast<uint16_t>(state.nodes.size()));
        putTree(data, state);
        built.emplace_back(&entry.modelIds, std::move(data));
    }
    return collect(built, error);
}

std::optional<Bytes> writePitchCollection(const std::vector<PitchEntry> &entries, bool leafHeaders,
                                          std::string *error)
{
    return stateCollection(entries, &PitchEntry::meanPitch, leafHeaders, error);
}

std::optional<Bytes> writeSpectrumCollection(const std::vector<SpectrumEntry> &entries, bool leafHeaders,
                                             std::string *error)
{
    return stateCollection(entries, &SpectrumEntry::sampleRate, leafHeaders, error);
}

}  // namespace navi::irf
