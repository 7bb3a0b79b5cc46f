// Packs with and without the Mandarin prosody sections, for the tests that
// compare what the front end says with the authored prosody against what it
// says without it (the polyphone table, the part-of-speech bigrams, the merge
// rules, the break tree and the length costs).
//
// packWithoutProsody reads a container (layout in sy_layouts.h, bounds
// checked against the given bytes) and writes it again through
// navi::irf::PackWriter without those five sections, at the top level and
// inside a voice sub-pack. Every other section is copied byte for byte; the
// head's second and reserved fields are kept. An unreadable pack gives an
// empty vector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "speech/engine/data/sy_id_names.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_layouts.h"
#include "tools/irf/container.h"

namespace navi::speechtest {

namespace prosodypacks_detail {

inline uint32_t u32At(const std::vector<uint8_t> &b, size_t at)
{
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

inline uint16_t u16At(const std::vector<uint8_t> &b, size_t at)
{
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

inline syResId idAt(const std::vector<uint8_t> &b, size_t at)
{
    syResId id{};
    id.d1 = u32At(b, at + SY_IRF_ENTRY_ID_D1);
    id.d2 = u16At(b, at + SY_IRF_ENTRY_ID_D2);
    id.d3 = u16At(b, at + SY_IRF_ENTRY_ID_D3);
    for (size_t i = 0; i < sizeof id.d4; ++i)
        id.d4[i] = b[at + SY_IRF_ENTRY_ID_D4 + i];
    return id;
}

inline bool sameId(const syResId &a, const syResId &b)
{
    return a.d1 == b.d1 && a.d2 == b.d2 && a.d3 == b.d3 && std::memcmp(a.d4, b.d4, sizeof a.d4) == 0;
}

inline bool isProsodySection(const syResId &id)
{
    for (const syResId *p : {&syId_PolyphonesMandarin, &syId_PosBigrams, &syId_MergeRules, &syId_ZhBreakTree,
                             &syId_ZhLengthCosts})
        if (sameId(id, *p))
            return true;
    return false;
}

inline bool isSubPack(const syResId &id)
{
    return navi::speechdata::idName(id).substr(0, 8) == std::string_view("speaker-");
}

// Rewrites container bytes into out without the prosody sections; sub-packs
// (top level only) are rewritten the same way. false when the bytes are not
// a readable container.
inline bool rewrite(const std::vector<uint8_t> &pack, bool top, navi::irf::PackWriter &out)
{
    if (pack.size() < SY_IRF_HEAD_BYTES || u16At(pack, SY_IRF_MAGIC_OFFSET) != SY_IRF_MAGIC)
        return false;
    const uint32_t count = u32At(pack, SY_IRF_ENTRY_COUNT_OFFSET);
    if (count > (pack.size() - SY_IRF_HEAD_BYTES) / SY_IRF_ENTRY_BYTES)
        return false;
    out.head().second = u16At(pack, SY_IRF_SECOND_OFFSET);
    out.head().reserved = u32At(pack, 4);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t e = SY_IRF_HEAD_BYTES + size_t{SY_IRF_ENTRY_BYTES} * i;
        const syResId id = idAt(pack, e);
        const size_t offset = u32At(pack, e + SY_IRF_ENTRY_OFFSET);
        const size_t size = u32At(pack, e + SY_IRF_ENTRY_SIZE);
        if (offset > pack.size() || size > pack.size() - offset)
            return false;
        if (isProsodySection(id))
            continue;
        const auto from = pack.begin() + static_cast<std::ptrdiff_t>(offset);
        std::vector<uint8_t> bytes(from, from + static_cast<std::ptrdiff_t>(size));
        if (top && isSubPack(id) && !bytes.empty()) {
            navi::irf::PackWriter sub;
            if (!rewrite(bytes, false, sub) || !out.addSubPack(id, sub))
                return false;
        } else {
            out.add(id, std::move(bytes));
        }
    }
    return true;
}

}  // namespace prosodypacks_detail

// The pack's bytes without the five prosody sections (see above); empty when
// the pack cannot be read.
inline std::vector<uint8_t> packWithoutProsody(const std::vector<uint8_t> &pack)
{
    navi::irf::PackWriter writer;
    if (!prosodypacks_detail::rewrite(pack, true, writer))
        return {};
    return writer.bytes();
}

}  // namespace navi::speechtest
