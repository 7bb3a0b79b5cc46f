// The user-mode dictionary over writer-made sections (tools/irf
// writeUserDictionary) in packs made by the container writer: which mode's
// section is used, the longest word starting at the text, word class,
// sub-words and character readings, sections broken on purpose (refused at
// the open with the status word kept), and failed reads (status 0, every
// answer 0).
//
// Expectations come from the word lists themselves (the words a text starts
// with, found by brute force) and from layout bytes worked out by hand, not
// from the reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "speech/engine/chinese/sy_cn_udict.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_layouts.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_res.h"
#include "tests/speech/engine/pack_fixture.h"
#include "tools/irf/container.h"
#include "tools/irf/lexicons.h"

namespace navi::speechtest {
namespace {

using Bytes = std::vector<uint8_t>;

// GB2312 characters (lead byte high, as the writer takes them).
constexpr uint16_t kA = 0xD6D0;  // 中
constexpr uint16_t kB = 0xBBAA;  // 华
constexpr uint16_t kC = 0xC8CB;  // 人
constexpr uint16_t kD = 0xC3F1;  // 民
constexpr uint16_t kE = 0xB9B2;  // 共
constexpr uint16_t kF = 0xBACD;  // 和
constexpr uint16_t kG = 0xB9FA;  // 国
constexpr uint16_t kH = 0xB1B1;  // 北

// Text bytes of characters (lead byte first).
Bytes gbk(const std::vector<uint16_t> &chars)
{
    // Each code is split high byte first, whatever the byte order of the machine, so kA (0xD6D0)
    // becomes the bytes D6 D0 as they stand in GB2312 text.
    Bytes out;
    for (uint16_t c : chars) {
        out.push_back(static_cast<uint8_t>(c >> 8));
        out.push_back(static_cast<uint8_t>(c));
    }
    return out;
}

// Builds one word for the writer. Leaving subs out makes each character its own sub-word; readings
// are listed as character index, syllable id and tone.
irf::UserWord word(std::vector<uint16_t> chars, uint16_t cls, std::vector<uint8_t> subs = {},
                   std::vector<irf::UserReading> readings = {})
{
    irf::UserWord w;
    // This has to come before chars is moved from, since the default takes its length from chars.
    if (subs.empty())
        subs.assign(chars.size(), 1);
    w.characters = std::move(chars);
    w.wordClass = cls;
    w.subWords = std::move(subs);
    w.readings = std::move(readings);
    return w;
}

// The ids are neither consecutive nor sorted, so a lookup that took an override's id for a
// position in the list would give the wrong text.
const std::vector<irf::UserSyllable> kSyllables = {{1, "a"}, {42, "lv"}, {7, "zhong"}};

Bytes section(const irf::UserDictionary &dict)
{
    std::string error;
    std::optional<Bytes> bytes = irf::writeUserDictionary(dict, &error);
    // EXPECT and not ASSERT, because a gtest ASSERT can only stand in a function returning void. A
    // refusal by the writer fails the test with its message, and the empty bytes let the caller go
    // on.
    EXPECT_TRUE(bytes.has_value()) << error;
    return bytes ? *bytes : Bytes{};
}

struct Part {
    const syResId *id;
    Bytes bytes;
};

// Adds the parts in the order given. The ids are held by pointer, so they must outlive the call;
// the tests pass the engine's own id objects.
Bytes container(const std::vector<Part> &parts)
{
    irf::PackWriter w;
    for (const Part &p : parts)
        w.add(*p.id, p.bytes);
    return w.bytes();
}

// ---- Layout, read by hand from a section's bytes ----

uint32_t u32(const Bytes &b, size_t at)
{
    // Put together byte by byte, lowest first, so neither alignment nor the machine's byte order
    // matters. at() throws on an offset outside the section, so a mistake in a test's arithmetic
    // shows itself instead of reading stray memory.
    return static_cast<uint32_t>(b.at(at)) | static_cast<uint32_t>(b.at(at + 1)) << 8 |
           static_cast<uint32_t>(b.at(at + 2)) << 16 | static_cast<uint32_t>(b.at(at + 3)) << 24;
}

uint16_t u16(const Bytes &b, size_t at)
{
    return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8);
}

// Overwrites four bytes in place, lowest first, and never grows the section. The edits below use
// it to change one offset or count while all else keeps its place.
void setU32(Bytes &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

void setU16(Bytes &b, size_t at, uint16_t v)
{
    b.at(at) = static_cast<uint8_t>(v);
    b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}

// The five offsets of the 20-byte header, plus helpers that walk the tables after it. Nothing is
// checked here, so build it from a section the writer made and use its offsets to place edits in a
// copy.
struct Layout {
    uint32_t texts, blocks, keys, nodes, trie;
    explicit Layout(const Bytes &b)
        : texts(u32(b, 0)), blocks(u32(b, 4)), keys(u32(b, 8)), nodes(u32(b, 12)), trie(u32(b, 16))
    {
    }
    // The section offset of the first node of first character ch.
    size_t root(const Bytes &b, uint16_t ch) const
    {
        // Swapping the halves gives the value u16 reads from a key stored lead byte first: kA is
        // 0xD6D0, its bytes are D6 D0, and read lowest byte first they make 0xD0D6.
        const uint16_t key = static_cast<uint16_t>((ch & 0xFF) << 8 | ch >> 8);
        // The key array has no count of its own here; it ends where the node offsets begin. Key k
        // and node offset k belong together, one being 2 bytes wide and the other 4.
        for (uint32_t k = 0; keys + 2u * k < nodes; ++k)
            if (u16(b, keys + 2u * k) == key)
                return trie + u32(b, nodes + 4u * k);
        // The 0 returned after this points at the header, not at a node; the failure is already
        // recorded by then.
        ADD_FAILURE() << "no key " << std::hex << ch;
        return 0;
    }
    // The index runs over the keys of all blocks together, not from the start of the key's own
    // block.
    size_t keyIndexAt(const Bytes &b, uint16_t ch) const
    {
        const uint16_t key = static_cast<uint16_t>((ch & 0xFF) << 8 | ch >> 8);
        for (uint32_t k = 0; keys + 2u * k < nodes; ++k)
            if (u16(b, keys + 2u * k) == key)
                return k;
        ADD_FAILURE() << "no key " << std::hex << ch;
        return 0;
    }
    // Node fields (node at section offset at): n u8, n u16, child, sibling, flags.
    static size_t childAt(const Bytes &b, size_t at) { return at + 1 + 2u * b.at(at); }
    // The fields after the characters move with their number n. With n = 2 the child is at byte 5
    // of the node, the sibling at 9, the flags at 13 and the data at 14.
    static size_t siblingAt(const Bytes &b, size_t at) { return childAt(b, at) + 4; }
    static size_t flagsAt(const Bytes &b, size_t at) { return childAt(b, at) + 8; }
    static size_t dataAt(const Bytes &b, size_t at) { return childAt(b, at) + 9; }
    // The section offset of the child of the node at `at`.
    size_t child(const Bytes &b, size_t at) const { return trie + u32(b, childAt(b, at)); }
};

// ---- Engine rig: heap, packs, dictionary ----

struct Rig {
    // 64 KiB, kept as 64-bit words so that the block given to the heap is aligned to 8 bytes.
    std::vector<uint64_t> heap = std::vector<uint64_t>(64 * 1024 / 8);
    syEnv *env = nullptr;
    // Held through unique_ptr so that the packs and caches stay at their addresses while these
    // vectors grow.
    std::vector<std::unique_ptr<MemoryPack>> memory;
    std::vector<std::unique_ptr<PackCache>> caches;
    std::vector<syResPack> packs;
    syResPackList *list = nullptr;
    syCnUdict dict{};
    bool opened = false;

    // One pack per container; with cached, each is read through a cache of
    // 64-byte blocks.
    explicit Rig(const std::vector<Bytes> &containers, bool cached = false)
    {
        syHeap_Open(&env, heap.data(), static_cast<uint32_t>(heap.size() * 8));
        EXPECT_NE(env, nullptr);
        // Sized before any pack is opened: growing the vector later would move packs that are
        // already open.
        packs.resize(containers.size());
        for (size_t i = 0; i < containers.size(); ++i) {
            memory.push_back(std::make_unique<MemoryPack>(containers[i]));
            syResPackDesc d = memory.back()->desc();
            if (cached) {
                caches.push_back(std::make_unique<PackCache>(64, 8, 1));
                // The cached descriptor replaces the direct one, and the memory pack stays alive
                // underneath as the source of the bytes.
                d = caches.back()->desc(*memory.back());
            }
            syRes_PackOpen(&packs[i], &d);
            EXPECT_NE(packs[i].packSize, 0u);
        }
        list = syRes_OpenPackList(env, packs.data(), static_cast<uint32_t>(packs.size()));
        EXPECT_NE(list, nullptr);
    }

    ~Rig()
    {
        // Taken down in the reverse order of building: dictionary, pack list, heap. The dictionary
        // needs both of the others, so it must go first.
        if (opened)
            closeUserDictionary(env, &dict);
        // After a failed read the status word is 0, and the list and the heap are not closed
        // through the engine. Their storage is the heap vector, which frees itself.
        if (syEnv_Ok(env)) {
            syRes_ClosePackList(env, list);
            syHeap_Close(env);
        }
    }

    // openUserDictionary's answer; *mode gets the mode in use.
    int32_t open(uint8_t *mode)
    {
        // Set before the call, so a dictionary whose open was refused is closed as well.
        opened = true;
        return openUserDictionary(env, &dict, list, mode);
    }

    // Returns matchWord's answer, which the tests only compare with 0. The text bytes are gone
    // when this returns, so later questions about the match must be answered from the record and
    // the section.
    int32_t match(const std::vector<uint16_t> &chars)
    {
        const Bytes text = gbk(chars);
        return matchWord(env, &dict, text.data(), static_cast<uint32_t>(text.size()));
    }

    // matchLength after matching chars.
    int32_t lengthOf(const std::vector<uint16_t> &chars)
    {
        // The answer of match is dropped on purpose: matchLength tells more, with the word's
        // length in characters, -2 for no match and 0 after a failed read.
        match(chars);
        return matchLength(&dict);
    }

    // charReading as text + tone; "" for the plain answers (their value in
    // *answer).
    std::string reading(uint32_t index, int32_t *answer)
    {
        // Eight spare bytes follow the space the reading may use. All are filled with 0xEE
        // beforehand, so a write just past the end changes the first spare byte.
        uint8_t out[SY_UDICT_READING_BYTES + 8];
        std::fill(std::begin(out), std::end(out), 0xEE);
        *answer = charReading(env, &dict, index, out);
        EXPECT_EQ(out[SY_UDICT_READING_BYTES], 0xEE) << "written past the output";
        if (*answer <= 0)
            return "";
        return std::string(out, out + *answer - 1) + "/" + std::to_string(out[*answer - 1]);
    }

    int32_t status() const { return env->status; }
};

// Single-pack rig over one section with the given id.
std::vector<Bytes> onePack(const syResId *id, const Bytes &sectionBytes)
{
    return {container({{id, sectionBytes}})};
}

// ---- Modes ----

// Mode 1 lists 中华 (class 1), mode 2 lists 人民 (class 2).
Bytes modeOneSection()
{
    // The two sections share no word and no class, so whichever word is found tells which section
    // is in use.
    return section({kSyllables, {word({kA, kB}, 1)}});
}

Bytes modeTwoSection()
{
    return section({kSyllables, {word({kC, kD}, 2)}});
}

TEST(UserDictionaryModes, OpensTheSectionOfTheModeAskedForOrNone)
{
    struct Row {
        const char *name;
        bool mode1;
        bool mode2;
        uint8_t ask;
        uint8_t inUse;
        bool findsAB;
        bool findsCD;
    };
    // Each row gives the sections present, the mode asked for, the mode expected in use, and which
    // of the two words must then be found.
    const Row rows[] = {
        {"mode 0 matches nothing, mode stays 0", true, true, 0, 0, false, false},
        {"mode 1 with its section", true, true, 1, 1, true, false},
        {"mode 2 with its section", true, true, 2, 2, false, true},
        {"mode 1 without a mode-1 section forced to 0", false, true, 1, 0, false, false},
        {"mode 2 without a mode-2 section forced to 0", true, false, 2, 0, false, false},
        {"mode 3 is no mode", true, true, 3, 0, false, false},
        {"mode 255 is no mode", true, true, 255, 0, false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<Part> parts;
        if (row.mode1)
            parts.push_back({&syId_UserDictMode1, modeOneSection()});
        if (row.mode2)
            parts.push_back({&syId_UserDictMode2, modeTwoSection()});
        Rig rig({container(parts)});
        uint8_t mode = row.ask;
        // The open answers -1 even where the mode is forced to 0: a missing section or an unknown
        // mode is no error, just a dictionary that matches nothing. The answer 0 is kept for
        // refused sections and failed reads.
        EXPECT_EQ(rig.open(&mode), -1);
        EXPECT_EQ(mode, row.inUse);
        EXPECT_EQ(rig.match({kA, kB}) != 0, row.findsAB);
        EXPECT_EQ(rig.lengthOf({kA, kB}), row.findsAB ? 2 : -2);
        EXPECT_EQ(rig.match({kC, kD}) != 0, row.findsCD);
        // Asks about the match of 人民 made on the line before. The order matters, since each match
        // replaces the one before it.
        EXPECT_EQ(wordClass(&rig.dict), row.findsCD ? 2u : SY_UDICT_NO_MATCH);
        EXPECT_EQ(rig.status(), 1);
    }
}

TEST(UserDictionaryModes, SelectSearchesEveryPackAndHoldsItsReaderInTheRecord)
{
    // Pack 0 holds mode 1's section, pack 1 mode 2's.
    Rig rig({container({{&syId_UserDictMode1, modeOneSection()}}),
             container({{&syId_UserDictMode2, modeTwoSection()}})});
    uint8_t mode = 0;
    // Taken after the pack list is open but before the dictionary is, so the comparison in the
    // loop counts what the dictionary itself keeps on the heap.
    const uint32_t freeBefore = syArena_FreeSpace(rig.env->arena);
    EXPECT_EQ(rig.open(&mode), -1);
    struct Step {
        uint8_t ask;
        uint8_t inUse;
        int32_t lengthAB;
        int32_t lengthCD;
    };
    // The steps go up, down, to no dictionary, to an unknown mode, and twice to the same mode. A
    // match left over from the section before would show as a wrong length for one of the two
    // words.
    const Step steps[] = {{2, 2, -2, 2}, {1, 1, 2, -2}, {0, 0, -2, -2}, {2, 2, -2, 2},
                          {3, 0, -2, -2}, {1, 1, 2, -2}, {1, 1, 2, -2}};
    for (const Step &s : steps) {
        SCOPED_TRACE(static_cast<int>(s.ask));
        // A value that is no mode, so a call that forgets to write the mode in use cannot pass by
        // chance.
        uint8_t out = 0xAA;
        EXPECT_EQ(selectUserDictionary(rig.env, &rig.dict, rig.list, &out, s.ask), s.inUse);
        EXPECT_EQ(out, s.inUse);
        EXPECT_EQ(rig.lengthOf({kA, kB}), s.lengthAB);
        EXPECT_EQ(rig.lengthOf({kC, kD}), s.lengthCD);
        // Nothing of the dictionary stays on the heap between switches.
        EXPECT_EQ(syArena_FreeSpace(rig.env->arena), freeBefore);
    }
    EXPECT_EQ(rig.status(), 1);
}

// ---- Longest match ----

TEST(UserDictionaryMatch, AnswersTheLongestListedWordStartingAtTheText)
{
    // Words sharing a start share nodes, and a run without a branch is one node: under 中华人 the
    // rest 民共 is a single two-character node. The writer wants one class per first character, so
    // all words in 中 have class 3 and all in 华 class 4.
    const Bytes dict = section({kSyllables,
                                {word({kA}, 3), word({kA, kB}, 3), word({kA, kB, kC}, 3), word({kA, kB, kC, kD, kE}, 3),
                                 word({kA, kD}, 3), word({kB, kD}, 4), word({kB, kE, kF}, 4), word({kG, kH}, 2)}});
    Rig rig(onePack(&syId_UserDictMode1, dict));
    uint8_t mode = 1;
    ASSERT_EQ(rig.open(&mode), -1);
    ASSERT_EQ(mode, 1);
    struct Row {
        const char *name;
        std::vector<uint16_t> text;
        int32_t length;
        uint32_t cls;
    };
    // A walk remembers the last word it passed. For the text 中华人民 it passes 中, 中华 and 中华人, enters
    // the node 民共 and runs out of text inside it, so the answer is 3 characters. Where no word was
    // passed, the length is -2 and the class SY_UDICT_NO_MATCH.
    const Row rows[] = {
        {"ABC and AB listed, text ABCD", {kA, kB, kC, kD}, 3, 3},
        {"whole text a word", {kA, kB}, 2, 3},
        {"one-character word", {kA}, 1, 3},
        {"one-character word, next character listed nowhere", {kA, kC}, 1, 3},
        {"AB then a character no child has", {kA, kB, kD}, 2, 3},
        {"five characters through a two-character node", {kA, kB, kC, kD, kE}, 5, 3},
        {"five characters then more text", {kA, kB, kC, kD, kE, kF}, 5, 3},
        {"node DE unequal on its second character", {kA, kB, kC, kD, kF}, 3, 3},
        {"text ends inside node DE", {kA, kB, kC, kD}, 3, 3},
        {"sibling after the first child", {kA, kD}, 2, 3},
        {"sibling, then text left over", {kA, kD, kB}, 2, 3},
        {"second block's key", {kB, kD}, 2, 4},
        {"three characters in the second block", {kB, kE, kF}, 3, 4},
        {"text ends inside a first node", {kB, kE}, -2, SY_UDICT_NO_MATCH},
        {"key without a one-character word", {kB}, -2, SY_UDICT_NO_MATCH},
        {"key whose words all differ", {kB, kC}, -2, SY_UDICT_NO_MATCH},
        {"third block", {kG, kH, kA}, 2, 2},
        {"character that is no key", {kC, kD}, -2, SY_UDICT_NO_MATCH},
        {"key only as a later character", {kH}, -2, SY_UDICT_NO_MATCH},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const int32_t found = rig.match(row.text);
        EXPECT_EQ(found != 0, row.length > 0);
        EXPECT_EQ(matchLength(&rig.dict), row.length);
        EXPECT_EQ(wordClass(&rig.dict), row.cls);
    }

    // A last odd byte is no character; fewer than two bytes are no text.
    Bytes text = gbk({kA, kB});
    // 0xC8 is the lead byte of 人, and 中华人 is a listed word. Reading a sixth byte to complete the
    // character would go past the text and might find three characters instead of two.
    text.push_back(0xC8);
    EXPECT_NE(matchWord(rig.env, &rig.dict, text.data(), 5), 0);
    EXPECT_EQ(matchLength(&rig.dict), 2);
    EXPECT_EQ(matchWord(rig.env, &rig.dict, text.data(), 1), 0);
    EXPECT_EQ(matchLength(&rig.dict), -2);
    EXPECT_EQ(matchWord(rig.env, &rig.dict, text.data(), 0), 0);
    EXPECT_EQ(matchLength(&rig.dict), -2);
    EXPECT_EQ(rig.status(), 1);
}

TEST(UserDictionaryMatch, SearchesOnlyTheFirstBlockHoldingTheFirstCharacter)
{
    // 中华 under class 3, 人民 under class 7; the broken copy lists 中 again
    // as the second block's key, so that 中民 is a word only there.
    const Bytes good = section({kSyllables, {word({kA, kB}, 3), word({kC, kD}, 7)}});
    Bytes broken = good;
    const Layout layout(good);
    // The key is copied as stored, with its bytes already in section order, so no swap is needed
    // here.
    const uint16_t keyOfA = u16(good, layout.keys + 2u * layout.keyIndexAt(good, kA));
    // Only the key changes. Its node offset still leads to the nodes of 人, which is how 民 comes to
    // follow 中 in the second block.
    setU16(broken, layout.keys + 2u * layout.keyIndexAt(good, kC), keyOfA);
    struct Row {
        const char *name;
        const Bytes *bytes;
        std::vector<uint16_t> text;
        int32_t length;
        uint32_t cls;
        int32_t key;  // index of the key found: 中 is key 0 (class 3), 人 key 1
    };
    // The broken copy still opens, since keys must ascend only within one block and each block
    // here has a single key. For 中民 the search settles on key 0, finds no word there and does not
    // go on to key 1, so the key is 0 although the length is -2.
    const Row rows[] = {
        {"intact: first block", &good, {kA, kB}, 2, 3, 0},
        {"intact: second block", &good, {kC, kD}, 2, 7, 1},
        {"broken: first block's word", &broken, {kA, kB}, 2, 3, 0},
        {"broken: word only under the second class", &broken, {kA, kD}, -2, SY_UDICT_NO_MATCH, 0},
        {"broken: the key replaced", &broken, {kC, kD}, -2, SY_UDICT_NO_MATCH, -1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig(onePack(&syId_UserDictMode2, *row.bytes));
        uint8_t mode = 2;
        ASSERT_EQ(rig.open(&mode), -1);
        ASSERT_EQ(mode, 2);
        EXPECT_EQ(rig.lengthOf(row.text), row.length);
        EXPECT_EQ(wordClass(&rig.dict), row.cls);
        // Tells apart the two ways of finding nothing: -1 when no key fits the first character, an
        // index of 0 or more when the key was found but no word followed.
        EXPECT_EQ(rig.dict.lastKey, row.key);
    }
}

TEST(UserDictionaryMatch, EndsTheWalkInsideANodeWithoutTryingItsSiblings)
{
    // Under 中: node 华共 (word 中华共), its sibling 共 (word 中共). The broken
    // copy turns the sibling into 华: a second node starting with 华, which a
    // walk that has passed 华 in the first node must never reach.
    const Bytes good = section({kSyllables, {word({kA, kB, kE}, 3), word({kA, kE}, 3)}});
    const Layout layout(good);
    const size_t first = layout.root(good, kA);
    // The first node under a key holds the characters after the first one, so 华共 counts two here
    // and the 中 of the key is not among them.
    ASSERT_EQ(good.at(first), 2u);
    const size_t sibling = layout.trie + u32(good, Layout::siblingAt(good, first));
    ASSERT_EQ(good.at(sibling), 1u);
    Bytes broken = good;
    // The lead byte goes first, as in the key array. The count byte before it stays 1, so the node
    // keeps its size and its links stay where they were.
    broken.at(sibling + 1) = static_cast<uint8_t>(kB >> 8);
    broken.at(sibling + 2) = static_cast<uint8_t>(kB);
    struct Row {
        const char *name;
        const Bytes *bytes;
        std::vector<uint16_t> text;
        int32_t length;
    };
    // In the broken copy the sibling would make 中华 a word. The texts 中华 and 中华民 both pass 华 in the
    // first node and then fail, so a length of 2 there would mean that the walk had gone back to
    // the sibling.
    const Row rows[] = {
        {"first node whole", &good, {kA, kB, kE}, 3},
        {"sibling after a first character unequal", &good, {kA, kE, kA}, 2},
        {"text ends inside the first node", &broken, {kA, kB}, -2},
        {"second character of the first node unequal", &broken, {kA, kB, kD}, -2},
        {"first node whole, broken copy", &broken, {kA, kB, kE}, 3},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig(onePack(&syId_UserDictMode1, *row.bytes));
        uint8_t mode = 1;
        ASSERT_EQ(rig.open(&mode), -1);
        EXPECT_EQ(rig.lengthOf(row.text), row.length);
    }
}

// ---- Readings ----

TEST(UserDictionaryReadings, FindsEachOverrideThroughTheMapBits)
{
    std::vector<irf::UserSyllable> syllables = kSyllables;
    syllables.push_back({9, "abcdefghijklmno"});  // 15 bytes: the most that fits with the tone
    const std::vector<uint16_t> eight = {kA, kB, kC, kD, kE, kF, kG, kH};
    // The same characters backwards, so that the word begins with another key and has a first node
    // of its own whose data can be read by hand.
    const std::vector<uint16_t> eightToo = {kH, kG, kF, kE, kD, kC, kB, kA};
    const std::vector<uint16_t> fourteen = {kC, kA, kB, kC, kD, kE, kF, kG, kH, kA, kB, kC, kD, kE};
    const std::vector<uint16_t> two = {kD, kE};
    // No word here is the start of another and each has its own first character, so the whole rest
    // of each word sits in the first node of its key. That is why the map can be read straight
    // from root().
    const Bytes dict = section(
        {syllables,
         {word(eight, 9, {}, {{6, 42, 3}}),
          word(eightToo, 9, {}, {{1, 1, 1}, {6, 42, 3}, {7, 7, 4}}),
          word(fourteen, 9, {}, {{0, 1, 1}, {13, 7, 2}}),
          word(two, 9, {}, {{1, 9, 5}})}});
    // Map bytes worked out by hand: byte 0 holds characters 0..5 in bits 1..6,
    // byte 1 characters 6..12 in bits 0..6, byte 2 from character 13; bit 7
    // says another byte follows.
    const Layout layout(dict);
    // Copies the first n bytes of the node's data. The map begins there, with the overrides and
    // then the sub-word codes behind it.
    const auto map = [&](uint16_t first, size_t n) {
        const size_t at = Layout::dataAt(dict, layout.root(dict, first));
        return Bytes(dict.begin() + static_cast<ptrdiff_t>(at), dict.begin() + static_cast<ptrdiff_t>(at + n));
    };
    EXPECT_EQ(map(kA, 2), (Bytes{0x80, 0x01}));
    // Characters 1, 6 and 7 carry overrides: character 1 is bit 2 of byte 0 (0x04, with 0x80 for
    // the byte that follows), characters 6 and 7 are bits 0 and 1 of byte 1 (0x03).
    EXPECT_EQ(map(kH, 2), (Bytes{0x84, 0x03}));
    // Byte 1 marks no character but must still be there with bit 7 set, or the walk would stop
    // before character 13 in byte 2.
    EXPECT_EQ(map(kC, 3), (Bytes{0x82, 0x80, 0x01}));
    EXPECT_EQ(map(kD, 1), (Bytes{0x04}));

    // The same section with bit 0 of the first map byte set: it is no part
    // of the map and must not shift the overrides.
    Bytes bitZero = dict;
    // Turns 0x84 into 0x85. An override's place is the number of marked characters before it, so
    // counting bit 0 as well would give character 1 the second override, "lv/3", in place of
    // "a/1".
    bitZero.at(Layout::dataAt(dict, layout.root(dict, kH))) |= 0x01;

    struct Row {
        const char *name;
        std::vector<uint16_t> text;
        uint32_t index;
        int32_t answer;
        std::string reading;
    };
    // Three plain answers are told apart: 0 for a character of the word without an override, -3
    // for an index past the word, and -2 when there is no match at all.
    const std::vector<Row> rows = {
        {"eight characters, override on the seventh", eight, 6, 3, "lv/3"},
        {"eight characters, first", eight, 0, 0, ""},
        {"eight characters, sixth", eight, 5, 0, ""},
        {"eight characters, eighth", eight, 7, 0, ""},
        {"eight characters, past the word", eight, 8, -3, ""},
        {"far past the word", eight, 1000, -3, ""},
        {"second character through byte 0", eightToo, 1, 2, "a/1"},
        {"seventh after an override in byte 0", eightToo, 6, 3, "lv/3"},
        {"eighth: third override", eightToo, 7, 6, "zhong/4"},
        {"third character without override", eightToo, 2, 0, ""},
        {"first of fourteen", fourteen, 0, 2, "a/1"},
        {"fourteenth through the third map byte", fourteen, 13, 6, "zhong/2"},
        {"twelfth, second map byte empty", fourteen, 11, 0, ""},
        {"text of fifteen bytes and the tone", two, 1, 16, "abcdefghijklmno/5"},
    };
    for (const Bytes *bytes : std::vector<const Bytes *>{&dict, &bitZero}) {
        Rig rig(onePack(&syId_UserDictMode1, *bytes));
        uint8_t mode = 1;
        ASSERT_EQ(rig.open(&mode), -1);
        for (const Row &row : rows) {
            SCOPED_TRACE(row.name);
            // Matched again for each row, because the index asked for next refers to the last
            // match.
            ASSERT_EQ(rig.lengthOf(row.text), static_cast<int32_t>(row.text.size()));
            int32_t answer = 99;
            EXPECT_EQ(rig.reading(row.index, &answer), row.reading);
            EXPECT_EQ(answer, row.answer);
        }
        // Without a match: -2 for every index.
        EXPECT_EQ(rig.lengthOf({kB, kA}), -2);
        int32_t answer = 99;
        rig.reading(0, &answer);
        EXPECT_EQ(answer, -2);
        EXPECT_EQ(rig.status(), 1);
    }
}

// ---- Sub-words ----

TEST(UserDictionarySubWords, SplitsTheLastMatchAsListed)
{
    struct Row {
        const char *name;
        std::vector<uint16_t> chars;
        std::vector<uint8_t> subs;
    };
    // Each sub-word takes a 2-bit code holding its length less 1, four codes to a byte from the
    // low bits up. The split 2 + 3 gives the codes 1 and 2, so one byte 0x09; five sub-words need
    // a second byte and nine a third.
    const std::vector<Row> rows = {
        {"five characters as 2 + 3", {kA, kB, kC, kD, kE}, {2, 3}},
        {"five codes: a second code byte", {kC, kD, kE, kF, kG, kH}, {1, 1, 1, 1, 2}},
        {"one sub-word of four", {kB, kC, kD, kE}, {4}},
        {"eight as 4 + 4", {kD, kE, kF, kG, kH, kA, kB, kC}, {4, 4}},
        {"one character", {kH}, {1}},
        {"nine ones: three code bytes", {kG, kA, kA, kA, kA, kA, kA, kA, kA}, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    // All the words go into one dictionary under one class, and each starts with a different
    // character, so every row matches its own word whole.
    irf::UserDictionary d{kSyllables, {}};
    for (const Row &row : rows)
        d.words.push_back(word(row.chars, 5, row.subs));
    Rig rig(onePack(&syId_UserDictMode1, section(d)));
    uint8_t mode = 1;
    ASSERT_EQ(rig.open(&mode), -1);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(rig.lengthOf(row.chars), static_cast<int32_t>(row.chars.size()));
        // Lengths asked before the count and after it (counted once).
        for (int pass = 0; pass < 2; ++pass) {
            for (size_t i = 0; i < row.subs.size(); ++i)
                EXPECT_EQ(subWordLength(rig.env, &rig.dict, static_cast<uint32_t>(i)), row.subs[i]) << i;
            // One index past the last sub-word gives the same answer as having no match, so a
            // caller can step through until it meets SY_UDICT_NO_MATCH.
            EXPECT_EQ(subWordLength(rig.env, &rig.dict, static_cast<uint32_t>(row.subs.size())), SY_UDICT_NO_MATCH);
            EXPECT_EQ(subWordCount(rig.env, &rig.dict), row.subs.size());
        }
    }
    // 共 occurs inside several of the words but begins none, so it is no key. This match also
    // clears the one before, which the two lines after it rely on.
    EXPECT_EQ(rig.lengthOf({kE}), -2);
    EXPECT_EQ(subWordCount(rig.env, &rig.dict), SY_UDICT_NO_MATCH);
    EXPECT_EQ(subWordLength(rig.env, &rig.dict, 0), SY_UDICT_NO_MATCH);
    EXPECT_EQ(rig.status(), 1);
}

// ---- Every accessor against the word list itself ----

// Random dictionaries over a few characters (so that words share prefixes
// and nodes branch), checked text by text against the longest listed word
// the text starts with, found by brute force over the word list.
TEST(UserDictionaryMatch, AgreesWithTheWordListOnRandomDictionaries)
{
    const uint16_t alphabet[] = {kA, kB, kC, kD, kE};
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        // The remainder is taken by hand instead of with a standard distribution: the numbers of
        // mt19937 are fixed by the standard, those of a distribution are not. A failing seed thus
        // gives the same dictionary everywhere.
        const auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
        irf::UserDictionary d{kSyllables, {}};
        std::vector<std::vector<uint16_t>> seen;
        for (int i = 0; i < 120; ++i) {
            std::vector<uint16_t> chars(1 + pick(9));
            for (uint16_t &c : chars)
                c = alphabet[pick(5)];
            // Repeated words are dropped, so that each text has one longest word and one set of
            // sub-words and readings to compare with. The dictionary may therefore hold fewer than
            // 120 words.
            if (std::find(seen.begin(), seen.end(), chars) != seen.end())
                continue;
            seen.push_back(chars);
            std::vector<uint8_t> subs;
            for (size_t left = chars.size(); left > 0;) {
                // Between 1 and 4 characters, but no more than are left, so the sub-words add up
                // to the word exactly.
                const uint8_t s = static_cast<uint8_t>(1 + pick(static_cast<uint32_t>(std::min<size_t>(4, left))));
                subs.push_back(s);
                left -= s;
            }
            std::vector<irf::UserReading> readings;
            for (size_t k = 0; k < chars.size(); ++k)
                if (pick(3) == 0)
                    readings.push_back(
                        {static_cast<uint8_t>(k), kSyllables[pick(3)].id, static_cast<uint16_t>(1 + pick(5))});
            // One class per first character, as the writer wants.
            const uint16_t cls = static_cast<uint16_t>(10 + (chars[0] & 7));
            d.words.push_back(word(chars, cls, subs, readings));
        }
        const Bytes bytes = section(d);
        for (bool cached : {false, true}) {
            SCOPED_TRACE(cached ? "cached" : "direct");
            Rig rig(onePack(&syId_UserDictMode2, bytes), cached);
            uint8_t mode = 2;
            ASSERT_EQ(rig.open(&mode), -1);
            for (int t = 0; t < 300; ++t) {
                // Up to 11 characters against words of at most 9, so some texts run on past any
                // word that could match.
                std::vector<uint16_t> text(1 + pick(11));
                for (uint16_t &c : text)
                    c = alphabet[pick(5)];
                // The brute-force answer: of all the words the text begins with, the one with the
                // most characters. It uses the word list alone and nothing of the section.
                const irf::UserWord *best = nullptr;
                for (const irf::UserWord &w : d.words)
                    if (w.characters.size() <= text.size() &&
                        std::equal(w.characters.begin(), w.characters.end(), text.begin()) &&
                        (best == nullptr || w.characters.size() > best->characters.size()))
                        best = &w;
                rig.match(text);
                if (best == nullptr) {
                    EXPECT_EQ(matchLength(&rig.dict), -2);
                    continue;
                }
                ASSERT_EQ(matchLength(&rig.dict), static_cast<int32_t>(best->characters.size()));
                EXPECT_EQ(wordClass(&rig.dict), best->wordClass);
                EXPECT_EQ(subWordCount(rig.env, &rig.dict), best->subWords.size());
                for (size_t i = 0; i < best->subWords.size(); ++i)
                    EXPECT_EQ(subWordLength(rig.env, &rig.dict, static_cast<uint32_t>(i)), best->subWords[i]);
                for (uint32_t k = 0; k < best->characters.size(); ++k) {
                    // Stays empty when the character has no override, which is what reading()
                    // returns for a plain answer.
                    std::string want;
                    for (const irf::UserReading &r : best->readings) {
                        for (const irf::UserSyllable &s : kSyllables) {
                            if (r.index == k && s.id == r.syllable)
                                want = s.text + "/" + std::to_string(r.tone);
                        }
                    }
                    int32_t answer = 99;
                    EXPECT_EQ(rig.reading(k, &answer), want) << k;
                }
            }
            EXPECT_EQ(rig.status(), 1);
        }
    }
}

// ---- Hostile sections ----

// 中 (one character, with a reading), 中华 (2), 中华人 (1 + 2), 华民 under
// class 3; 人民 under class 5.
Bytes hostileBase()
{
    return section({kSyllables,
                    {word({kA}, 3, {1}, {{0, 1, 1}}), word({kA, kB}, 3, {2}), word({kA, kB, kC}, 3, {1, 2}),
                     word({kB, kD}, 3), word({kC, kD}, 5, {2})}});
}

// Each row damages one place in a copy of a good section. The open must answer 0 with the mode at
// 0, but leave the status word at 1: bad contents are not a failed read, and the engine goes on
// without a dictionary.
TEST(UserDictionaryHostile, RefusesABrokenSectionAtTheOpenWithTheStatusKept)
{
    const Bytes base = hostileBase();
    const Layout l(base);
    // These three nodes end the words 中, 中华 and 中华人, each the child of the one before. The loops
    // below are made by pointing one of them back to itself or to an earlier one.
    const size_t rootA = l.root(base, kA);
    const size_t nodeB = l.child(base, rootA);
    const size_t nodeC = l.child(base, nodeB);
    // The trie runs to the end of the section, so this is the first offset outside it. Starting a
    // node 5 bytes before it cannot work either: even with no characters, a node needs 10 bytes
    // before its data.
    const uint32_t trieSize = static_cast<uint32_t>(base.size()) - l.trie;
    const size_t lastText = l.blocks - 1;  // the NUL of the last syllable text
    using Edit = std::function<void(Bytes &)>;
    struct Row {
        const char *name;
        Edit edit;
    };
    // The block table is a 4-byte count, then 6 bytes per block: class (2) and number of keys (4).
    // The key counts are thus at bytes 6 and 12. The blocks hold 2 keys and 1, so setting the
    // second to 2 makes 4 keys where there are 3. SY_UDICT_NONE ends a child or sibling link, but
    // each key must have a node, so as a node offset it is refused.
    const std::vector<Row> rows = {
        {"shorter than its header", [](Bytes &b) { b.resize(16); }},
        {"trie offset past the section", [&](Bytes &b) { setU32(b, 16, static_cast<uint32_t>(b.size()) + 1); }},
        {"syllable texts inside the header", [](Bytes &b) { setU32(b, 0, 12); }},
        {"key array before the block table", [&](Bytes &b) { setU32(b, 8, l.blocks - 1); }},
        {"node offsets after the trie", [&](Bytes &b) { setU32(b, 12, l.trie + 4); }},
        {"syllable count past its table", [&](Bytes &b) { setU16(b, l.texts, 4); }},
        {"syllable text without NUL", [&](Bytes &b) { b.at(lastText) = 'x'; }},
        {"block count past its table", [&](Bytes &b) { setU32(b, l.blocks, 3); }},
        {"block key count past the key array", [&](Bytes &b) { setU32(b, l.blocks + 6, 1000); }},
        {"key counts adding past the arrays", [&](Bytes &b) { setU32(b, l.blocks + 12, 2); }},
        {"keys not ascending in a block", [&](Bytes &b) { setU16(b, l.keys + 2, u16(b, l.keys)); }},
        {"node offset past the trie", [&](Bytes &b) { setU32(b, l.nodes, trieSize); }},
        {"node offset of none", [&](Bytes &b) { setU32(b, l.nodes, SY_UDICT_NONE); }},
        {"node cut by the section's end", [&](Bytes &b) { setU32(b, l.nodes, trieSize - 5); }},
        {"node characters past the section", [&](Bytes &b) { b.at(l.root(b, kC)) = 200; }},
        {"node characters fitting, its links cut by the section's end",
         [&](Bytes &b) {
             const size_t rootC = l.root(b, kC);  // the last node
             // Half the bytes left after the count, rounded down. The characters still fit, but at
             // most one byte remains behind them, so it is the links and not the characters that
             // run over the end.
             b.at(rootC) = static_cast<uint8_t>((b.size() - rootC - 1) / 2);
         }},
        {"child past the trie", [&](Bytes &b) { setU32(b, Layout::childAt(b, nodeB), trieSize + 40); }},
        {"child looping back to its node",
         [&](Bytes &b) { setU32(b, Layout::childAt(b, rootA), static_cast<uint32_t>(rootA - l.trie)); }},
        {"child looping back to the first node",
         [&](Bytes &b) { setU32(b, Layout::childAt(b, nodeC), static_cast<uint32_t>(rootA - l.trie)); }},
        {"sibling looping back to its node",
         [&](Bytes &b) { setU32(b, Layout::siblingAt(b, nodeB), static_cast<uint32_t>(nodeB - l.trie)); }},
        {"sibling looping back to the first node",
         [&](Bytes &b) { setU32(b, Layout::siblingAt(b, rootA), static_cast<uint32_t>(rootA - l.trie)); }},
        {"map that never ends",
         [&](Bytes &b) { std::fill(b.begin() + static_cast<ptrdiff_t>(Layout::dataAt(b, rootA)), b.end(), 0xFF); }},
        {"overrides past the section",  // six set bits: 24 bytes of overrides, 12 left
         [&](Bytes &b) {
             // Bits 1 to 6, one for each of the characters 0 to 5. Each override takes 4 bytes.
             b.at(Layout::dataAt(b, nodeC)) = 0x7E;
             b.resize(Layout::dataAt(b, nodeC) + 12);
         }},
        {"sub-word codes that overshoot the word",
         [&](Bytes &b) { b.at(Layout::dataAt(b, nodeB) + 1) = 0x03; }},  // 4 for a word of 2
        {"sub-word codes past the section", [](Bytes &b) { b.pop_back(); }},
        {"a word flag on a node whose data is cut",
         [&](Bytes &b) {
             // Keeps the node up to and including its flags, which still call it a word, and cuts
             // off the first map byte.
             const size_t rootC = l.root(b, kC);
             b.resize(Layout::flagsAt(b, rootC) + 1);
         }},
    };
    {
        // The unedited section must open and match; otherwise the refusals below would prove
        // nothing about the edits.
        SCOPED_TRACE("intact");
        Rig rig(onePack(&syId_UserDictMode1, base));
        uint8_t mode = 1;
        EXPECT_EQ(rig.open(&mode), -1);
        EXPECT_EQ(mode, 1);
        EXPECT_EQ(rig.lengthOf({kA, kB, kC}), 3);
    }
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh copy for each row, so the edits never add up and the offsets taken from the base
        // stay right.
        Bytes bytes = base;
        row.edit(bytes);
        Rig rig(onePack(&syId_UserDictMode1, bytes));
        uint8_t mode = 1;
        EXPECT_EQ(rig.open(&mode), 0);
        EXPECT_EQ(mode, 0);
        EXPECT_EQ(rig.status(), 1);
        EXPECT_EQ(rig.match({kA, kB, kC}), 0);
        EXPECT_EQ(matchLength(&rig.dict), -2);
        EXPECT_EQ(subWordCount(rig.env, &rig.dict), SY_UDICT_NO_MATCH);
    }
}

// The format itself can hold these values, and the writer makes the sections without complaint. It
// is the open that has to refuse them, so that no later answer overflows the reading or passes for
// another one.
TEST(UserDictionaryHostile, RefusesWriterMadeValuesTheAnswersCannotCarry)
{
    // A syllable text and its tone byte fill at most the reading's 16 bytes;
    // a sub-word count must stay below 254, the answer for no match.
    struct Row {
        const char *name;
        std::string text;
        size_t ones;  // a word of this many one-character sub-words
        bool accepted;
    };
    // A text of 15 bytes and its tone fill the 16 exactly, while 16 bytes would need 17. Likewise
    // 253 is the largest count that cannot be taken for "no match".
    const Row rows[] = {
        {"text of 15 bytes", "abcdefghijklmno", 2, true},
        {"text of 16 bytes", "abcdefghijklmnop", 2, false},
        {"253 sub-words", "a", 253, true},
        {"254 sub-words", "a", 254, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // One character repeated, so the word is a single run and its length alone decides the
        // number of sub-words.
        const std::vector<uint16_t> chars(row.ones, kA);
        const Bytes bytes = section({{{1, row.text}}, {word(chars, 1, {}, {{0, 1, 1}})}});
        Rig rig(onePack(&syId_UserDictMode1, bytes));
        uint8_t mode = 1;
        EXPECT_EQ(rig.open(&mode), row.accepted ? -1 : 0);
        EXPECT_EQ(mode, row.accepted ? 1 : 0);
        EXPECT_EQ(rig.status(), 1);
        if (row.accepted) {
            ASSERT_EQ(rig.lengthOf(chars), static_cast<int32_t>(row.ones));
            EXPECT_EQ(subWordCount(rig.env, &rig.dict), row.ones);
            int32_t answer = 0;
            EXPECT_EQ(rig.reading(0, &answer), row.text + "/1");
        }
    }
}

// 中 followed by i times 华 and 共 (i = 0..254), and by 255 times 华: words
// of up to 256 characters, the longest the writer makes, and a path of 255
// nodes 华 each with a sibling 共 waiting while the check goes deeper.
Bytes deepSection()
{
    irf::UserDictionary d{kSyllables, {}};
    // For i = 0 the word is 中共, for i = 254 it is 中, 254 times 华 and 共, and for i = 255 it is 中
    // and 255 times 华. The last two both have 256 characters.
    for (size_t i = 0; i <= 255; ++i) {
        std::vector<uint16_t> chars(1 + i, kB);
        chars[0] = kA;
        if (i < 255)
            chars.push_back(kE);
        // As many sub-words of 4 as fit, then one for the rest. This keeps the count low: 256
        // characters make 64 sub-words, where single characters would make 256 and be refused at
        // the open.
        std::vector<uint8_t> subs(chars.size() / 4, 4);
        if (chars.size() % 4 != 0)
            subs.push_back(static_cast<uint8_t>(chars.size() % 4));
        d.words.push_back(word(chars, 3, subs));
    }
    return section(d);
}

TEST(UserDictionaryHostile, AcceptsTheDeepestPathTheWriterMakesAndRefusesADeeperLoop)
{
    const Bytes good = deepSection();
    const Layout l(good);
    const size_t first = l.root(good, kA);
    size_t last = first;
    size_t depth = 1;
    // Follows first children only. Each step adds one 华, so the number of nodes passed is the
    // number of 华 in the longest path.
    while (u32(good, Layout::childAt(good, last)) != SY_UDICT_NONE) {
        last = l.child(good, last);
        ++depth;
    }
    ASSERT_EQ(depth, 255u);
    // Even the deepest node still has a sibling waiting, so a check that keeps waiting siblings
    // aside has to have room for all 255 at once.
    ASSERT_NE(u32(good, Layout::siblingAt(good, last)), SY_UDICT_NONE);
    Bytes broken = good;
    // The last 华 now leads back to the first. Every node and offset is in range by itself, so just
    // the length of the path can show that it does not end.
    setU32(broken, Layout::childAt(broken, last), static_cast<uint32_t>(first - l.trie));

    {
        Rig rig(onePack(&syId_UserDictMode1, good));
        uint8_t mode = 1;
        ASSERT_EQ(rig.open(&mode), -1);
        // The text becomes 中, 254 times 华, 共 and a spare 中: 257 characters, of which the word
        // takes 256. It ends in the sibling of the deepest 华.
        std::vector<uint16_t> text(255, kB);
        text[0] = kA;
        text.push_back(kE);
        text.push_back(kA);
        EXPECT_EQ(rig.lengthOf(text), 256);
        // Now the other word of 256 characters, ending in the deepest 华 itself. It is matched
        // first as the whole text, then with one 华 too many.
        text.assign(256, kB);
        text[0] = kA;
        EXPECT_EQ(rig.lengthOf(text), 256);
        text.push_back(kB);
        EXPECT_EQ(rig.lengthOf(text), 256);
        EXPECT_EQ(subWordCount(rig.env, &rig.dict), 64u);
        EXPECT_EQ(subWordLength(rig.env, &rig.dict, 63), 4u);
    }
    {
        Rig rig(onePack(&syId_UserDictMode1, broken));
        uint8_t mode = 1;
        EXPECT_EQ(rig.open(&mode), 0);
        EXPECT_EQ(mode, 0);
        EXPECT_EQ(rig.status(), 1);
    }
}

// ---- Failed reads ----

TEST(UserDictionaryFailedRead, SetsTheStatusWordAndEveryAnswerIsZero)
{
    enum class When { Open, Match, Reading, SubWords };
    const std::pair<const char *, When> rows[] = {
        {"while opening", When::Open},
        {"while matching", When::Match},
        {"while reading a character", When::Reading},
        {"while counting sub-words", When::SubWords},
    };
    for (const auto &[name, when] : rows) {
        SCOPED_TRACE(name);
        Rig rig(onePack(&syId_UserDictMode1, hostileBase()));
        uint8_t mode = 1;
        if (when == When::Open) {
            // Reads begin to fail only here, after the pack and the pack list were opened, so the
            // failure falls on the dictionary's own reading.
            rig.memory[0]->failReads = true;
            EXPECT_EQ(rig.open(&mode), 0);
            EXPECT_EQ(mode, 0);
        } else {
            ASSERT_EQ(rig.open(&mode), -1);
            if (when != When::Match) {
                // This match has to succeed while reads still work; the reading or the sub-words
                // asked for next must then go back to the pack for the node's data.
                ASSERT_EQ(rig.lengthOf({kA, kB, kC}), 3);
            }
            rig.memory[0]->failReads = true;
            if (when == When::Match) {
                EXPECT_EQ(rig.match({kA, kB, kC}), 0);
            } else if (when == When::Reading) {
                uint8_t out[SY_UDICT_READING_BYTES];
                // Character 0 of 中华人 has no override, so 0 would be the answer without a failure
                // too. What tells the two apart is the status word checked below.
                EXPECT_EQ(charReading(rig.env, &rig.dict, 0, out), 0);
            } else {
                EXPECT_EQ(subWordCount(rig.env, &rig.dict), 0u);
            }
        }
        // The status word is 0 after a failed read and stays so. From here on no answer may look
        // like an ordinary one, so even "no match" is 0 and not -2 or SY_UDICT_NO_MATCH.
        EXPECT_EQ(rig.status(), 0);
        int32_t answer = 99;
        EXPECT_EQ(rig.match({kA, kB}), 0);
        // matchLength and wordClass take no environment and so cannot look at the status word;
        // their zeros must come from what the record holds.
        EXPECT_EQ(matchLength(&rig.dict), 0);
        EXPECT_EQ(wordClass(&rig.dict), 0u);
        EXPECT_EQ(subWordCount(rig.env, &rig.dict), 0u);
        EXPECT_EQ(subWordLength(rig.env, &rig.dict, 0), 0u);
        rig.reading(0, &answer);
        EXPECT_EQ(answer, 0);
        uint8_t out = 0xAA;
        // Selecting a mode again does not bring the dictionary back. The mode is still written, as
        // 0, so the caller is not left with an old value.
        EXPECT_EQ(selectUserDictionary(rig.env, &rig.dict, rig.list, &out, 1), 0);
        EXPECT_EQ(out, 0);
    }
}

}  // namespace
}  // namespace navi::speechtest
