// The English front end over fuzzed sections: lexicon index and entries, a
// letter-to-sound tree and the tag cost cube in one pack, and fuzzed English
// text run through the whole pipeline (sentence source, tagging, indexing).
//
// Input: [o0][o1][index part][entries part][tree part][cube part][text...]
//   each part a u16 length and its bytes (packfuzz::takePart);
//   o0: two bits per section (index, entries, tree, cube, from bit 0 up):
//     0 missing, 1 the well-formed section written here, 2 the part's bytes
//     as the section, 3 the well-formed section patched by the part (each
//     three bytes: u16 offset modulo the section's size, then a new byte);
//   o1: bits 0..4 which tree the tree section stands for (modulo 27: the
//     letters a..z, then the stress tree), bits 5..6 the word reading mode
//     (3: the text is phone symbols, built into an utterance and handed off
//     with mode 1), bit 7 reads the pack through a block cache.
//   The text is the rest, cut at the first NUL and at 255 bytes (the
//   processor's text buffer).
//
// Oracle: nothing reads or writes outside its buffers (the sanitizers), the
// run ends, and every utterance handed off carries the indexing's
// sentinels, maps and edge breaks, whatever the sections held.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/pack_fuzz_common.h"
#include "speech/engine/data/sy_en_classes.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/english/sy_en_phones.h"
#include "speech/engine/english/sy_en_pipe.h"
#include "tools/irf/container.h"
#include "tools/irf/lexicons.h"
#include "tools/irf/tables.h"
#include "tools/irf/dtree.h"
#include "tools/irf/treedesc.h"

namespace {

using navi::packfuzz::check;
using Bytes = std::vector<uint8_t>;

constexpr size_t kTextBytes = 255;
constexpr uint32_t kTreeCount = 27;

// The well-formed sections.
struct Sections {
    Bytes index, entries, cube;
    Bytes trees[kTreeCount];
};

// A tree over the letter features: the class is the entry index; it tests
// the letter after and the phone before, and never names an entry past
// the letter's list.
Bytes letterTree(uint32_t entries)
{
    navi::irf::TreeDesc t;
    t.featureCount = SY_EN_LTS_FEATURES;
    for (uint32_t f = 0; f < SY_EN_LTS_FEATURES; ++f)
        t.sizes.push_back(f < 8 ? SY_EN_LTS_LETTER_VALUES : SY_EN_LTS_PHONE_VALUES);
    const uint8_t second = entries > 1 ? 1 : 0;
    const uint8_t last = static_cast<uint8_t>(entries - 1);
    navi::irf::TreeNode root;
    root.kind = navi::irf::TreeNode::Kind::In;
    root.feature = 4;  // the letter after
    root.values = {4, 8, SY_EN_LTS_OUTSIDE};
    root.children = {1, 2};
    navi::irf::TreeNode a;
    a.cls = second;
    navi::irf::TreeNode b;
    b.kind = navi::irf::TreeNode::Kind::In;
    b.feature = 10;  // the phone before
    b.values = {0, 28};
    b.children = {3, 4};
    navi::irf::TreeNode c;
    c.cls = 0;
    navi::irf::TreeNode d;
    d.cls = last;
    t.nodes = {root, a, b, c, d};
    std::string error;
    const auto bytes = navi::irf::encodeDecisionTree(t, {}, &error);
    check(bytes.has_value());
    return *bytes;
}

// The stress tree: primary on a syllable whose vowel is 28 or 44, else by
// the syllable count.
Bytes stressTree()
{
    navi::irf::TreeDesc t;
    t.featureCount = SY_EN_LTS_STRESS_FEATURES;
    for (uint32_t f = 0; f < SY_EN_LTS_STRESS_FEATURES; ++f)
        t.sizes.push_back(f == 0 ? 21u : 0u);
    navi::irf::TreeNode root;
    root.kind = navi::irf::TreeNode::Kind::In;
    root.feature = 0;
    root.values = {1, 17};
    root.children = {1, 2};
    navi::irf::TreeNode primary;
    primary.cls = 1;
    navi::irf::TreeNode count;
    count.kind = navi::irf::TreeNode::Kind::Gt;
    count.feature = 21;
    count.values = {2};
    count.children = {3, 4};
    navi::irf::TreeNode secondary;
    secondary.cls = 2;
    navi::irf::TreeNode light;
    light.cls = 0;
    t.nodes = {root, primary, count, secondary, light};
    std::string error;
    const auto bytes = navi::irf::encodeDecisionTree(t, {}, &error);
    check(bytes.has_value());
    return *bytes;
}

const Sections &sections()
{
    static const Sections s = [] {
        Sections out;
        struct Word {
            const char *letters;
            Bytes phones;
            uint8_t pattern;
            uint16_t syllables;
            bool fromLetters;
        };
        const Word words[] = {
            {"turn", {7, 41, 22}, 1, 1, false},       {"left", {23, 36, 5, 7}, 1, 1, false},
            {"right", {10, 31, 7}, 1, 1, false},      {"onto", {29, 22, 7, 45}, 0, 2, false},
            {"the", {14, 29}, 46, 1, false},          {"a", {29}, 46, 1, false},
            {"road", {10, 40, 19}, 1, 1, false},      {"metres", {21, 44, 7, 41, 15}, 0, 2, false},
            {"kilometres", {8, 42, 23, 29, 21, 44, 7, 41, 15}, 2, 4, false},
            {"street", {1, 7, 10, 44, 7}, 1, 1, false}, {"go", {}, 1, 1, true},
            {"keep", {8, 44, 6}, 1, 1, false},        {"run", {10, 29, 22}, 1, 1, false},
            {"knife", {22, 31, 5}, 1, 1, false},      {"try", {7, 10, 31}, 1, 1, false},
        };
        std::vector<navi::irf::EnLexWord> lex;
        uint8_t ambiguous = SY_EN_CLASS_NN;
        for (uint32_t c = 0; c < SY_EN_CLASS_COUNT; ++c) {
            if (syEnClasses[c].count > 1) {
                ambiguous = static_cast<uint8_t>(c);
                break;
            }
        }
        uint32_t n = 0;
        for (const Word &w : words) {
            navi::irf::EnLexWord e;
            e.letters = w.letters;
            e.pronunciation.phones = w.phones;
            e.pronunciation.fromLetters = w.fromLetters;
            e.pronunciation.stress = w.pattern;
            e.pronunciation.syllables = w.syllables;
            e.pronunciation.wordClass = (n++ % 3 == 0) ? ambiguous : SY_EN_CLASS_NN;
            if (n == 2) {
                e.pronunciation.contextPairs = {{1, 2}};
                e.pronunciation.contextSingles = {3};
            }
            lex.push_back(e);
        }
        navi::irf::EnLexWord exception;
        exception.letters = "tries";
        exception.pronunciation.phones = {7, 10, 31, 15};
        exception.pronunciation.stress = 1;
        exception.pronunciation.syllables = 1;
        exception.pronunciation.wordClass = SY_EN_CLASS_NN;
        std::string error;
        const auto lexSections = navi::irf::writeEnglishLexicon(lex, {exception}, {}, &error);
        check(lexSections.has_value());
        out.index = lexSections->index;
        out.entries = lexSections->entries;
        std::vector<navi::irf::CubeCost> costs;
        for (uint8_t t = 0; t < SY_EN_TAG_COUNT; ++t)
            costs.push_back({0, t, static_cast<uint8_t>((t * 7) % SY_EN_TAG_COUNT), static_cast<uint8_t>(t * 5)});
        const auto cube = navi::irf::writePosCube(120, costs, &error);
        check(cube.has_value());
        out.cube = *cube;
        for (uint32_t l = 0; l < SY_EN_LTS_LETTERS; ++l)
            out.trees[l] = letterTree(syEnLts_PhoneList(l)[0]);
        out.trees[SY_EN_LTS_LETTERS] = stressTree();
        return out;
    }();
    return s;
}

const syResId &treeId(uint32_t which)
{
    return *syId_EnLtsTreeIds[which % kTreeCount];
}

// The section a mode asks for; false when it stays out of the pack.
bool sectionOf(uint32_t mode, const Bytes &wellFormed, const Bytes &part, Bytes *out)
{
    switch (mode & 3u) {
    case 0:
        return false;
    case 1:
        *out = wellFormed;
        return true;
    case 2:
        *out = part;
        return true;
    default:
        *out = wellFormed;
        for (size_t i = 0; i + 2 < part.size() && !out->empty(); i += 3) {
            const size_t at = (static_cast<size_t>(part[i]) | static_cast<size_t>(part[i + 1]) << 8) % out->size();
            (*out)[at] = part[i + 2];
        }
        return true;
    }
}

// What a hand-off sees: the record the run fills.
struct Run {
    syEnUtt *utt;
    uint32_t handOffs;
};

void handOff(syEnv *env, void *instance)
{
    check(syEnv_Ok(env));
    auto *run = static_cast<Run *>(instance);
    const syEnUtt &u = *run->utt;
    ++run->handOffs;
    const int32_t sc = u.syllableCount;
    const int32_t pc = u.phoneCount;
    if (sc == 0 && pc == 0)
        return;  // an empty phone-symbol utterance
    check(sc >= 6 && sc <= SY_EN_MAX_SYLLABLES);
    check(pc >= 4 && pc <= SY_EN_MAX_PHONES);
    check(u.phoneToSyllable[0] == SY_EN_NONE && u.phoneToSyllable[1] == 2);
    check(u.phoneToSyllable[pc - 2] == sc - 3 && u.phoneToSyllable[pc - 1] == SY_EN_NONE);
    check(u.syllables[2].breakAfter == SY_EN_BREAK_EDGE);
    check(u.syllables[sc - 4].breakAfter == SY_EN_BREAK_EDGE);
    check(u.wordCount >= 0 && u.wordCount <= SY_EN_SENTENCE_WORDS);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t o0 = data[0];
    const uint8_t o1 = data[1];
    data += 2;
    size -= 2;
    const Bytes indexPart = navi::packfuzz::takePart(data, size);
    const Bytes entriesPart = navi::packfuzz::takePart(data, size);
    const Bytes treePart = navi::packfuzz::takePart(data, size);
    const Bytes cubePart = navi::packfuzz::takePart(data, size);
    Bytes text;
    for (size_t i = 0; i < size && i < kTextBytes && data[i] != 0; ++i)
        text.push_back(data[i]);
    const size_t symbolCount = text.size();
    text.push_back(0);

    const Sections &well = sections();
    const uint32_t which = (o1 & 31u) % kTreeCount;
    navi::irf::PackWriter writer;
    Bytes section;
    if (sectionOf(o0, well.index, indexPart, &section))
        writer.add(syId_EnLexiconIndex, section);
    if (sectionOf(o0 >> 2, well.entries, entriesPart, &section))
        writer.add(syId_EnLexiconEntries, section);
    if (sectionOf(o0 >> 4, well.trees[which], treePart, &section))
        writer.add(treeId(which), section);
    // The other trees as written here, so that the letters around the
    // fuzzed one walk real trees.
    for (uint32_t t = 0; t < kTreeCount; ++t)
        if (t != which && (t + which) % 3 == 0)
            writer.add(treeId(t), well.trees[t]);
    if (sectionOf(o0 >> 6, well.cube, cubePart, &section))
        writer.add(syId_PosCube, section);
    const Bytes pack = writer.bytes();

    static navi::packfuzz::PackRig rig(512 * 1024, {{512, 64, 8}});
    navi::packfuzz::File file{pack.data(), pack.size()};
    if (!rig.open(file, (o1 & 0x80u) ? 1 : 0))
        return 0;
    syEnv *env = rig.env();
    static syEnPipe pipe;
    static syEnUtt utt;
    if (rig.packs() != nullptr && syEnv_Ok(env)) {
        syEnPipe_Init(env, &pipe, rig.packs());
        std::memset(&utt, 0, sizeof utt);
        const uint32_t mode = (o1 >> 5) & 3u;
        Run run{&utt, 0};
        if (syEnv_Ok(env)) {
            if (mode == 3) {
                check(syEnUtt_FromPhones(env, &utt, text.data(), static_cast<int32_t>(symbolCount)) ==
                      static_cast<int32_t>(symbolCount));
                syEnPipe_Run(env, &pipe, &utt, text.data(), &handOff, &run, 1);
                check(run.handOffs == 1);
            } else {
                utt.readingMode = static_cast<uint8_t>(mode);
                syEnPipe_Run(env, &pipe, &utt, text.data(), &handOff, &run, 0);
                // At most one sentence per byte of text.
                check(run.handOffs <= symbolCount);
            }
        }
        syEnPipe_Release(env, &pipe);
    }
    rig.close();
    return 0;
}
