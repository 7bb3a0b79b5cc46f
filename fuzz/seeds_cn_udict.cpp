// Seeds of fuzz_sy_cn_udict, written with the voice-pack builder (tools/irf):
// user-mode dictionaries from writeUserDictionary, each behind a flags byte
// and a text that starts with some of its words (input layout in
// fuzz/fuzz_sy_cn_udict.cpp), and copies broken on purpose (a link looping
// back, a map that never ends, sub-word codes overshooting their word, a
// syllable text without NUL, offsets past the section, key counts past the
// key array).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/pack_fuzz_common.h"
#include "tools/irf/lexicons.h"

namespace {

namespace irf = navi::irf;
using Bytes = std::vector<uint8_t>;
using navi::packfuzz::gbkText;
using navi::packfuzz::textInput;
using navi::packfuzz::writeSeed;

// GB2312 characters, lead byte high.
constexpr uint16_t kA = 0xD6D0;
constexpr uint16_t kB = 0xBBAA;
constexpr uint16_t kC = 0xC8CB;
constexpr uint16_t kD = 0xC3F1;
constexpr uint16_t kE = 0xB9B2;
constexpr uint16_t kF = 0xBACD;
constexpr uint16_t kG = 0xB9FA;
constexpr uint16_t kH = 0xB1B1;

irf::UserWord Word(std::vector<uint16_t> chars, uint16_t cls, std::vector<uint8_t> subs = {},
                   std::vector<irf::UserReading> readings = {})
{
    irf::UserWord w;
    if (subs.empty())
        subs.assign(chars.size(), 1);
    w.characters = std::move(chars);
    w.wordClass = cls;
    w.subWords = std::move(subs);
    w.readings = std::move(readings);
    return w;
}

uint32_t U32(const Bytes &b, size_t at)
{
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

void SetU32(Bytes &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

bool ChineseUdictSeeds(const std::string &root)
{
    const std::string dir = root + "/sy_cn_udict/";

    const std::vector<irf::UserSyllable> syllables = {{1, "a"}, {42, "lv"}, {7, "zhong"}, {9, "abcdefghijklmno"}};
    std::string error;
    const std::optional<Bytes> words = irf::writeUserDictionary(
        {syllables,
         {Word({kA}, 3, {1}, {{0, 1, 1}}), Word({kA, kB}, 3, {2}), Word({kA, kB, kC}, 3, {1, 2}),
          Word({kA, kB, kC, kD, kE}, 3, {2, 3}), Word({kA, kD}, 3), Word({kB, kD}, 4), Word({kB, kE, kF}, 4),
          Word({kG, kH}, 2, {2}, {{1, 9, 5}})}},
        &error);
    const std::optional<Bytes> readings = irf::writeUserDictionary(
        {syllables,
         {Word({kA, kB, kC, kD, kE, kF, kG, kH}, 9, {4, 4}, {{6, 42, 3}}),
          Word({kC, kA, kB, kC, kD, kE, kF, kG, kH, kA, kB, kC, kD, kE}, 9, {}, {{0, 1, 1}, {13, 7, 2}}),
          Word({kH, kG, kF, kE, kD, kC, kB, kA}, 9, {1, 1, 1, 1, 2, 2}, {{1, 1, 1}, {6, 42, 3}, {7, 7, 4}})}},
        &error);
    const std::optional<Bytes> empty = irf::writeUserDictionary({}, &error);
    if (!words || !readings || !empty)
        return false;

    const Bytes wordText = gbkText({kA, kB, kC, kD, kE, kF, kA, kD, kB, kE, kF, kG, kH, kA});
    const Bytes readingText = gbkText({kA, kB, kC, kD, kE, kF, kG, kH, kG, kF, kE, kD, kC, kB, kA, kC, kA});
    bool ok = writeSeed(dir + "words", textInput(0, wordText, *words)) &&
              writeSeed(dir + "words-mode2-cached", textInput(3, wordText, *words)) &&
              writeSeed(dir + "readings", textInput(2, readingText, *readings)) &&
              writeSeed(dir + "empty", textInput(1, wordText, *empty));

    // Broken copies of the word list. Header: syllable texts, blocks, keys,
    // node offsets, trie. The first block is class 2's, so the first key is
    // 国 and its first node (at the trie's start) the word 国北, whose child,
    // sibling, flags and word data follow its one character. The trie's last
    // byte is the sub-word code byte of 华共和.
    const Bytes &base = *words;
    const uint32_t blocks = U32(base, 4), keys = U32(base, 8), nodes = U32(base, 12), trie = U32(base, 16);
    const uint32_t firstNode = trie + U32(base, nodes);
    const size_t firstChild = firstNode + 1 + 2u * base[firstNode];
    using Edit = std::function<void(Bytes &)>;
    const std::pair<const char *, Edit> broken[] = {
        {"sibling-loop", [&](Bytes &b) { SetU32(b, firstChild + 4, firstNode - trie); }},
        {"child-loop", [&](Bytes &b) { SetU32(b, firstChild, firstNode - trie); }},
        {"map-never-ends",
         [&](Bytes &b) {
             for (size_t i = firstChild + 9; i < b.size(); ++i)
                 b[i] = 0xFF;
         }},
        {"codes-overshoot", [&](Bytes &b) { b[b.size() - 1] = 0xFF; }},
        {"text-without-nul", [&](Bytes &b) { b[blocks - 1] = 'x'; }},
        {"trie-past-section", [&](Bytes &b) { SetU32(b, 16, static_cast<uint32_t>(b.size()) + 4); }},
        {"key-count-past-keys", [&](Bytes &b) { SetU32(b, blocks + 6, (nodes - keys) / 2 + 1); }},
        {"node-past-trie", [&](Bytes &b) { SetU32(b, nodes, static_cast<uint32_t>(b.size()) - trie - 3); }},
    };
    for (const auto &[name, edit] : broken) {
        Bytes b = base;
        edit(b);
        ok = ok && writeSeed(dir + name, textInput(0, wordText, b));
    }
    return ok;
}
