// Part-of-speech tagging: tag-pair cost sections written by tools/irf's
// writePosBigrams and lexicons by writeChineseLexicon, inside a pack held in
// memory, applied to runs built by hand. Every expected tag is worked out by
// hand in the row's comment from the fixture's costs (rank steps of 307, the
// 10,000 bonus of 得 after a verb).
//
// Also: the section's checks at open (refused sections leave the status word
// set and fail the engine's creation with 32776), a missing section (the run
// stays byte for byte as it was), failed reads while gathering candidates and
// while testing the lexicon's verb flag, the run's bounds, and the tags a
// sentence carries through the engine with and without the section.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "speech/engine/chinese/sy_cn_debug.h"
#include "speech/engine/chinese/sy_cn_lex.h"
#include "speech/engine/chinese/sy_cn_pos.h"
#include "speech/engine/chinese/sy_cn_private.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_layouts.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_res.h"
#include "tests/speech/engine/cn_rig.h"
#include "tools/irf/container.h"
#include "tools/irf/lexicons.h"
#include "tools/irf/tables.h"

namespace {

using navi::fake::speechfront::toGbk;
using navi::speechtest::ApiHost;
using navi::speechtest::MemoryPack;
using navi::speechtest::cn::gbk;
using navi::speechtest::cn::syllable;
using Bytes = std::vector<uint8_t>;

// Tag codes.
constexpr int D = 3, N = 6, S = 10, U = 12, V = 13;

// Matrix indexes of fixture B1: the edge, n, v, u, d, everything else.
constexpr uint8_t kEdge = 0, kN = 1, kV = 2, kU = 3, kD = 4, kOther = 5;

struct Cell {
    uint8_t earlier, later;
    uint16_t cost;
};

// B1: pairs edge->0, n->1, v->2, u->3, d->4, default 5; every cell 1000 but
// (edge,n) 500, (n,edge) 500, (v,v) 100, (v,u) 3000, (v,n) 200, (n,v) 400;
// then the given cells, and the given pairs listed before B1's.
navi::irf::PosBigrams fixture(const std::vector<Cell> &cells = {},
                              const std::vector<std::array<uint8_t, 2>> &firstPairs = {})
{
    navi::irf::PosBigrams b;
    b.defaultIndex = kOther;
    b.pairs = firstPairs;
    for (const std::array<uint8_t, 2> p : std::vector<std::array<uint8_t, 2>>{
             {0, kEdge}, {N, kN}, {V, kV}, {U, kU}, {D, kD}})
        b.pairs.push_back(p);
    b.matrix.fill(1000);
    const Cell base[] = {{kEdge, kN, 500}, {kN, kEdge, 500}, {kV, kV, 100},
                         {kV, kU, 3000},   {kV, kN, 200},    {kN, kV, 400}};
    for (const Cell &c : base)
        b.matrix[c.earlier * 14u + c.later] = c.cost;
    for (const Cell &c : cells)
        b.matrix[c.earlier * 14u + c.later] = c.cost;
    return b;
}

Bytes bytesOf(const navi::irf::PosBigrams &b)
{
    std::string error;
    const auto bytes = navi::irf::writePosBigrams(b, &error);
    EXPECT_TRUE(bytes.has_value()) << error;
    return bytes.value_or(Bytes{});
}

// ---- Lexicon fixtures ----

// An entry: one character, or two (a word under its first character).
struct Entry {
    const char *text;
    const char *pos;
    bool flagged = false;
};

Bytes lexicon(const std::vector<Entry> &entries)
{
    navi::irf::CnLexicon lex;
    std::map<std::string, uint16_t> strings;
    auto posIndex = [&](const char *s) {
        auto it = strings.find(s);
        if (it != strings.end())
            return it->second;
        const auto index = static_cast<uint16_t>(lex.posStrings.size());
        lex.posStrings.push_back(s);
        strings[s] = index;
        return index;
    };
    posIndex("n");
    std::map<uint16_t, size_t> chars;
    auto character = [&](uint16_t code) -> navi::irf::CnChar & {
        auto it = chars.find(code);
        if (it == chars.end()) {
            navi::irf::CnChar c;
            c.code = code;
            c.readings = {syllable("a", 1)};
            lex.characters.push_back(c);
            it = chars.emplace(code, lex.characters.size() - 1).first;
        }
        return lex.characters[it->second];
    };
    for (const Entry &e : entries) {
        const Bytes text = toGbk(e.text);
        EXPECT_TRUE(text.size() == 2 || text.size() == 4) << e.text;
        const auto first = static_cast<uint16_t>(text[0] << 8 | text[1]);
        if (text.size() == 2) {
            character(first).pos.index = posIndex(e.pos);
            continue;
        }
        const auto second = static_cast<uint16_t>(text[2] << 8 | text[3]);
        character(second);
        navi::irf::CnWord w;
        w.rest = {second};
        w.flagged = e.flagged;
        w.pos.index = posIndex(e.pos);
        character(first).words.push_back(w);
    }
    EXPECT_LT(lex.posStrings.size(), 15u) << "keep the strings short-form";
    std::string error;
    const auto bytes = navi::irf::writeChineseLexicon(lex, &error);
    EXPECT_TRUE(bytes.has_value()) << error;
    return bytes.value_or(Bytes{});
}

// ---- The rig ----

// A word of a run: its characters, whether the lexicon's entry is attached
// (else the slot carries pos), its script.
struct Word {
    const char *text;
    bool entry = true;
    uint8_t pos = 110;  // what segmentation leaves on a character without entry
    bool latin = false;
};

struct PosRig : navi::speechtest::cn::StepRig {
    int64_t failFrom = -1;  // reads from this one on fail
    uint64_t readCount = 0;
    bool hasLexicon = false;

    static int read(void *host, void *dest, uint32_t offset, uint32_t length)
    {
        auto *rig = static_cast<PosRig *>(host);
        const uint64_t n = rig->readCount++;
        if (rig->failFrom >= 0 && n >= static_cast<uint64_t>(rig->failFrom))
            return 0;
        return MemoryPack::read(&rig->memory, dest, offset, length);
    }

    explicit PosRig(const std::optional<Bytes> &bigrams, const std::optional<Bytes> &lex = std::nullopt)
        : StepRig(8192)
    {
        navi::irf::PackWriter writer;
        if (lex) {
            writer.add(syId_LexiconMandarin, *lex);
            hasLexicon = true;
        }
        if (bigrams)
            writer.add(syId_PosBigrams, *bigrams);
        openPack(writer.bytes(), SY_CN_LANG_MANDARIN, this, &PosRig::read);
    }

    ~PosRig()
    {
        syCnPos_Release(env, &pipe.pos);
        if (hasLexicon)
            syCnLex_Close(env, &pipe.lex);
    }

    int32_t open()
    {
        if (hasLexicon)
            openLexicon();
        return syCnPos_Init(env, &pipe.pos, list);
    }

    // Lays the words out one after the other; Latin words are one slot with
    // word length 0.
    void build(const std::vector<Word> &words)
    {
        uint32_t at = 0;
        uint32_t bytes = 0;
        for (const Word &w : words) {
            const Bytes b = toGbk(w.text);
            ASSERT_LE(bytes + b.size(), SY_CN_RUN_BYTES);
            std::memcpy(text + bytes, b.data(), b.size());
            // A Latin word is one slot over its two bytes.
            const uint32_t len = w.latin ? 1u : static_cast<uint32_t>(b.size() / 2);
            ASSERT_EQ(b.size(), w.latin ? 2u : 2u * len) << w.text;
            ASSERT_LE(at + len, SY_CN_RUN_SLOTS);
            uint32_t ref = 0;
            if (w.entry && !w.latin) {
                ref = entryAt(bytes, len);
                ASSERT_NE(ref, 0u) << w.text;
            }
            for (uint32_t k = 0; k < len; ++k) {
                syCnSlot &s = run->slots[at + k];
                s.syl.textOffset = static_cast<uint8_t>(bytes + 2 * k);
                s.syl.script = w.latin ? SY_CN_SCRIPT_LATIN : SY_CN_SCRIPT_CHINESE;
                s.syl.tone = SY_CN_TONE_1;
                s.syl.pos = w.pos;
                s.wordLen = static_cast<int8_t>(w.latin ? 0 : k == 0 ? static_cast<int>(len) : -static_cast<int>(k));
                s.rhythm = s.wordLen;
                s.lexRef = k == 0 ? ref : 0;
                s.stage = SY_CN_STAGE_SEGMENTED;
            }
            at += len;
            bytes += static_cast<uint32_t>(b.size());
        }
        run->pending = static_cast<uint8_t>(bytes);
        run->slotCount = static_cast<uint8_t>(at);
    }

    int32_t tag() { return syCnPos_Run(env, &pipe, run.get()); }

    std::vector<int> tags() const
    {
        return column([](const syCnSlot &s) { return s.syl.pos; });
    }
};

// ---- The search ----

struct SearchRow {
    const char *what;
    std::vector<Cell> cells;                       // over B1
    std::vector<std::array<uint8_t, 2>> firstPairs;  // listed before B1's
    std::vector<Entry> entries;
    std::vector<Word> words;
    std::vector<int> expected;  // per slot
};

TEST(SyCnPos, ChoosesTheCheapestPath)
{
    const SearchRow rows[] = {
        // v: 1000 + 1000 = 2000; n: 500 + 500 + 307 = 1307.
        {"one word, two candidates", {}, {}, {{"好", "vn"}}, {{"好"}}, {N}},
        // v: 2000; n: 1000 + 693 + 307 = 2000: the tie keeps the earlier one.
        {"one word, a tie at the edge", {{kEdge, kN, 1000}, {kN, kEdge, 693}}, {}, {{"好", "vn"}}, {{"好"}}, {V}},
        // n 500 + 500 = 1000; v 307 + 2000 = 2307; a 614 + 2000 = 2614;
        // d 921 + 0 + 0 = 921.
        {"rank steps of 307", {{kEdge, kD, 0}, {kD, kEdge, 0}}, {}, {{"好", "nvad"}}, {{"好"}}, {D}},
        // 走 v 1000; 得 v 1100 -> 2100 at the end; 得 u 1000 + 3000 - 10000
        // + 307 = -5693 -> -4693 at the end.
        {"得 after a verb", {}, {}, {{"走", "v"}, {"得", "vu"}}, {{"走"}, {"得"}}, {V, U}},
        // 地 u: 4307 + 1000 = 5307 against v 2100.
        {"地 after a verb: no bonus", {}, {}, {{"走", "v"}, {"地", "vu"}}, {{"走"}, {"地"}}, {V, V}},
        // 人 n 500; 得 v 900 -> 1900; 得 u 500 + 1000 + 307 = 1807 -> 2807.
        {"得 after a noun: no bonus", {}, {}, {{"人", "n"}, {"得", "vu"}}, {{"人"}, {"得"}}, {N, V}},
        {"得 without the auxiliary tag", {}, {}, {{"走", "v"}, {"得", "v"}}, {{"走"}, {"得"}}, {V, V}},
        // 走 n 500, v 1307. 得 v: from n 900 (from v 1407) -> 1900 at the
        // end. 得 u: from n 500, then from v 1307 + 20000 - 10000 = 11307 is
        // taken at once: 11614 -> 12614. (Keeping the cheaper 500 would make
        // it 1807 and choose n u.)
        {"the bonus is taken at once, even when dearer",
         {{kV, kU, 20000}, {kN, kU, 0}}, {}, {{"走", "nv"}, {"得", "vu"}}, {{"走"}, {"得"}}, {N, V}},
        // The verb first: 走 v 1000, n 307 + 500 = 807. 得 v: from v 1100.
        // 得 u: from v 1000 + 20000 - 10000 = 11000 ends the search over
        // predecessors (from n it would be 807): 11307. At the end v 2100,
        // u 11307. (Trying n after v would give u 1114 and choose n u.)
        {"the bonus ends the search over predecessors",
         {{kV, kU, 20000}, {kN, kU, 0}, {kU, kEdge, 0}}, {}, {{"走", "vn"}, {"得", "vu"}}, {{"走"}, {"得"}}, {V, V}},
        // u takes index 14: (v,u) and (u,edge) cost 0xFFFF; 得 u 1000 +
        // 65535 - 10000 + 307 + 65535 against v 2100.
        {"an index past the matrix", {}, {{U, 14}}, {{"走", "v"}, {"得", "vu"}}, {{"走"}, {"得"}}, {V, V}},
        // 好 v 1307, n 307 + 1000 = 1307; 了 (no entry, 12): from v 1807,
        // from n 1807: the earlier predecessor stays.
        {"equal sums keep the earlier predecessor",
         {{kEdge, kV, 1307}, {kEdge, kN, 1000}, {kV, kU, 500}, {kN, kU, 500}, {kU, kEdge, 0}}, {},
         {{"好", "vn"}}, {{"好"}, {"了", false, 12}}, {V, U}},
        // 得了 is a two-character word: 走 v, 得了 v 1100 -> 2100; u 4307 ->
        // 5307.
        {"得 inside a longer word: no bonus", {}, {}, {{"走", "v"}, {"得了", "vu"}}, {{"走"}, {"得了"}}, {V, V, V}},
        // A Latin slot over 得's bytes, tagged 12 from its slot: 好 n 500 +
        // 1000 = 1500 against v 1307 + 3000 = 4307 (with the bonus v would
        // win at -5693).
        {"a Latin slot over 得's bytes: no bonus", {}, {}, {{"好", "nv"}},
         {{"好"}, {"得", false, 12, true}}, {N, U}},
        // 走 v; the Latin slot (byte 0) becomes n; 人 n.
        {"a Latin slot is a word of its own", {}, {}, {{"走", "v"}, {"人", "n"}},
         {{"走"}, {"AB", false, 0, true}, {"人"}}, {V, N, N}},
        // 走 n 500, v 1307; 了 (s, index 5): from n 1500, from v 2307; 好 n:
        // from 了 1500 + 1000 = 2500 -> 3000; s, no entry: 10 is a tag.
        {"slots without entry keep their own tag", {}, {}, {{"走", "nv"}, {"好", "n"}},
         {{"走"}, {"了", false, S}, {"好"}}, {N, S, N}},
        // The entry's string wins over what the slot carries.
        {"an entry's candidates, not the slot's byte", {}, {}, {{"走", "v"}}, {{"走", true, N}}, {V}},
    };
    for (const SearchRow &row : rows) {
        SCOPED_TRACE(row.what);
        PosRig rig(bytesOf(fixture(row.cells, row.firstPairs)), lexicon(row.entries));
        ASSERT_EQ(rig.open(), -1);
        rig.build(row.words);
        EXPECT_EQ(rig.tag(), -1);
        EXPECT_EQ(rig.env->status, 1);
        EXPECT_EQ(rig.tags(), row.expected);
    }
}

// A slot without entry: byte 0 and codes past the tags become n, others stay.
TEST(SyCnPos, SlotsWithoutEntry)
{
    const struct {
        uint8_t before;
        int after;
    } rows[] = {{0, N}, {110, N}, {21, N}, {255, N}, {20, 20}, {10, 10}, {1, 1}};
    for (const auto &row : rows) {
        SCOPED_TRACE(static_cast<int>(row.before));
        PosRig rig(bytesOf(fixture()));
        ASSERT_EQ(rig.open(), -1);
        rig.build({{"好", false, row.before}});
        EXPECT_EQ(rig.tag(), -1);
        EXPECT_EQ(rig.tags(), std::vector<int>{row.after});
    }
}

// A reference with no lexicon open: the slot's own byte is the candidate.
TEST(SyCnPos, AReferenceWithoutLexicon)
{
    PosRig rig(bytesOf(fixture()));
    ASSERT_EQ(rig.open(), -1);
    rig.build({{"走", false, V}, {"得", false, 110}});
    rig.run->slots[0].lexRef = 1u << 24 | 4u;
    rig.run->slots[1].lexRef = 1u << 24 | 8u;
    EXPECT_EQ(rig.tag(), -1);
    EXPECT_EQ(rig.tags(), (std::vector<int>{V, N}));
    EXPECT_EQ(rig.env->status, 1);
}

// Words the rhythm rules formed (no entry, the unit's code on every slot)
// and word lengths that run past the run: every slot of a word takes its tag.
TEST(SyCnPos, WordLayouts)
{
    PosRig rig(bytesOf(fixture()), lexicon({{"走", "v"}}));
    ASSERT_EQ(rig.open(), -1);
    rig.build({{"走"}, {"你好", false, V}, {"人", false, 0}});
    rig.run->slots[1].flags = SY_CN_FLAG_BREAK_FIXED;
    // The last word claims three slots with one left.
    rig.run->slots[3].wordLen = 3;
    rig.run->slots[4].syl.pos = 99;  // past the run
    EXPECT_EQ(rig.tag(), -1);
    EXPECT_EQ(rig.tags(), (std::vector<int>{V, V, V, N}));
    EXPECT_EQ(rig.run->slots[4].syl.pos, 99);
    // A unit without entry is never tested for the verb flag.
    EXPECT_EQ(rig.run->slots[1].flags, SY_CN_FLAG_BREAK_FIXED);
}

// The verb flag: on the first slot of a tagged verb of two or more
// characters whose entry the lexicon flags; other flags kept, never cleared.
TEST(SyCnPos, FlaggedVerbs)
{
    const struct {
        const char *what;
        Entry entry;
        uint16_t before;
        uint16_t after;
    } rows[] = {
        {"flagged verb", {"走开", "v", true}, 0x0100, 0x0101},
        {"verb, not flagged", {"走开", "v", false}, 0x0100, 0x0100},
        {"flagged, tagged n", {"走开", "n", true}, 0x0100, 0x0100},
        {"flagged, n chosen over v", {"走开", "nv", true}, 0, 0},
        {"one character", {"走", "v"}, 0, 0},
        {"bit already set, not a verb", {"走开", "n", false}, 0x0001, 0x0001},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        PosRig rig(bytesOf(fixture()), lexicon({row.entry, {"人", "n"}}));
        ASSERT_EQ(rig.open(), -1);
        rig.build({{"人"}, {row.entry.text}});
        rig.run->slots[1].flags = row.before;
        EXPECT_EQ(rig.tag(), -1);
        EXPECT_EQ(rig.run->slots[1].flags, row.after);
        if (rig.run->slotCount > 2) {
            EXPECT_EQ(rig.run->slots[2].flags, 0);
        }
        EXPECT_EQ(rig.env->status, 1);
    }
}

// A full run: 60 pairs of 走 (v) and 得 (vu); every 得 takes u.
TEST(SyCnPos, AFullRun)
{
    PosRig rig(bytesOf(fixture()), lexicon({{"走", "v"}, {"得", "vu"}}));
    ASSERT_EQ(rig.open(), -1);
    std::vector<Word> words;
    for (uint32_t i = 0; i < SY_CN_RUN_SLOTS / 2; ++i) {
        words.push_back({"走"});
        words.push_back({"得"});
    }
    // The text holds 108 bytes: slots past 54 reuse its characters.
    std::vector<Word> head(words.begin(), words.begin() + 54);
    rig.build(head);
    for (uint32_t i = 54; i < SY_CN_RUN_SLOTS; ++i) {
        rig.run->slots[i] = rig.run->slots[i % 2];
    }
    rig.run->slotCount = SY_CN_RUN_SLOTS;
    std::vector<int> expected;
    for (uint32_t i = 0; i < SY_CN_RUN_SLOTS / 2; ++i) {
        expected.push_back(V);
        expected.push_back(U);
    }
    EXPECT_EQ(rig.tag(), -1);
    EXPECT_EQ(rig.tags(), expected);
    // A count past the slots is bounded to them: the spare slot is not a word.
    rig.run->slotCount = SY_CN_RUN_SLOTS + 1;
    rig.run->slots[SY_CN_RUN_SLOTS].syl.pos = 99;
    EXPECT_EQ(rig.tag(), -1);
    EXPECT_EQ(rig.run->slots[SY_CN_RUN_SLOTS].syl.pos, 99);
}

// Nothing to do: no section, or no slots. The run stays as it was.
TEST(SyCnPos, WithoutTheSectionTheRunStaysAsItWas)
{
    PosRig rig(std::nullopt, lexicon({{"走", "nv"}, {"得", "vu"}, {"走开", "v", true}}));
    ASSERT_EQ(rig.open(), -1);
    EXPECT_EQ(rig.pipe.pos.item, nullptr);
    rig.build({{"走"}, {"得"}, {"走开"}, {"人", false, 110}});
    auto before = std::make_unique<syCnRun>(*rig.run);
    EXPECT_EQ(rig.tag(), -1);
    EXPECT_EQ(std::memcmp(before.get(), rig.run.get(), sizeof(syCnRun)), 0);
    EXPECT_EQ(rig.run->slots[4].syl.pos, 110);

    PosRig empty(bytesOf(fixture()));
    ASSERT_EQ(empty.open(), -1);
    empty.run->slots[0].syl.pos = 110;
    auto untouched = std::make_unique<syCnRun>(*empty.run);
    EXPECT_EQ(empty.tag(), -1);
    EXPECT_EQ(std::memcmp(untouched.get(), empty.run.get(), sizeof(syCnRun)), 0);
}

// A failed read while gathering candidates: 0, status 0, nothing written.
// A failed read of the verb flag: the tags written up to that word stay.
TEST(SyCnPos, FailedReads)
{
    const std::vector<Entry> entries = {{"人", "n"}, {"走开", "v", true}};
    const std::vector<Word> words = {{"人"}, {"走开"}, {"好", false, 110}};
    uint64_t good = 0, before = 0;
    {
        PosRig rig(bytesOf(fixture()), lexicon(entries));
        ASSERT_EQ(rig.open(), -1);
        rig.build(words);
        before = rig.readCount;
        EXPECT_EQ(rig.tag(), -1);
        good = rig.readCount;
        EXPECT_EQ(rig.tags(), (std::vector<int>{N, V, V, N}));
        EXPECT_EQ(rig.run->slots[1].flags, SY_CN_FLAG_FLAGGED_VERB);
        ASSERT_GT(good, before + 1);
    }
    {
        PosRig rig(bytesOf(fixture()), lexicon(entries));
        ASSERT_EQ(rig.open(), -1);
        rig.build(words);
        auto kept = std::make_unique<syCnRun>(*rig.run);
        rig.failFrom = static_cast<int64_t>(rig.readCount);
        EXPECT_EQ(rig.tag(), 0);
        EXPECT_EQ(rig.env->status, 0);
        EXPECT_EQ(std::memcmp(kept.get(), rig.run.get(), sizeof(syCnRun)), 0);
        // A failed environment: the step returns at once.
        rig.failFrom = -1;
        EXPECT_EQ(rig.tag(), 0);
        EXPECT_EQ(std::memcmp(kept.get(), rig.run.get(), sizeof(syCnRun)), 0);
    }
    {
        // Only the last read fails: the flag of 走开.
        PosRig rig(bytesOf(fixture()), lexicon(entries));
        ASSERT_EQ(rig.open(), -1);
        rig.build(words);
        rig.failFrom = static_cast<int64_t>(good - 1);
        EXPECT_EQ(rig.tag(), 0);
        EXPECT_EQ(rig.env->status, 0);
        EXPECT_EQ(rig.tags(), (std::vector<int>{N, V, V, 110}));
        EXPECT_EQ(rig.run->slots[1].flags, 0);
    }
}

// ---- The section ----

Bytes rawSection(uint8_t defaultIndex, const std::vector<std::array<uint8_t, 2>> &pairs, size_t costBytes)
{
    Bytes b = {defaultIndex, static_cast<uint8_t>(pairs.size())};
    for (const auto &p : pairs) {
        b.push_back(p[0]);
        b.push_back(p[1]);
    }
    for (size_t i = 0; i < costBytes; ++i)
        b.push_back(static_cast<uint8_t>(i));
    return b;
}

TEST(SyCnPos, RefusedSectionsKeepTheStatusWord)
{
    const struct {
        const char *what;
        Bytes section;
    } rows[] = {
        {"empty", {}},
        {"one byte", {0}},
        {"pairs only: three pairs in seven bytes", rawSection(0, {{1, 1}, {2, 2}, {3, 3}}, 1)},
        {"a matrix one byte short", rawSection(0, {{1, 1}, {2, 2}, {3, 3}}, 391)},
        {"no pairs, a matrix one byte short", rawSection(0, {}, 391)},
        {"a count past the section", {5, 255, 1, 1}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        PosRig rig(row.section);
        EXPECT_EQ(rig.open(), 0);
        EXPECT_EQ(rig.env->status, 1);
        EXPECT_EQ(rig.pipe.pos.item, nullptr);
    }
}

TEST(SyCnPos, AcceptedSectionsAreCachedAtOpen)
{
    {
        // Exactly 2 + 2n + 392 bytes; index 200 accepted (every cost 0xFFFF).
        // The first pair of tag 7 wins; unlisted tags take the default.
        PosRig rig(rawSection(200, {{7, 3}, {7, 9}, {0, 13}}, 392));
        ASSERT_EQ(rig.open(), -1);
        EXPECT_NE(rig.pipe.pos.item, nullptr);
        EXPECT_EQ(rig.pipe.pos.index[7], 3);
        EXPECT_EQ(rig.pipe.pos.index[0], 13);
        EXPECT_EQ(rig.pipe.pos.index[6], 200);
        EXPECT_EQ(rig.pipe.pos.index[255], 200);
        // Cells little-endian: bytes i, i + 1 of the raw fill.
        EXPECT_EQ(rig.pipe.pos.cost[0], 0x0100);
        EXPECT_EQ(rig.pipe.pos.cost[195], 0x8786);  // bytes 390, 391 -> 0x86, 0x87
    }
    {
        // Trailing bytes are ignored.
        PosRig rig(rawSection(1, {}, 400));
        ASSERT_EQ(rig.open(), -1);
        EXPECT_EQ(rig.pipe.pos.index[13], 1);
        EXPECT_EQ(rig.pipe.pos.cost[1], 0x0302);
    }
    {
        // A missing section: -1 with no item.
        PosRig rig(std::nullopt);
        EXPECT_EQ(rig.open(), -1);
        EXPECT_EQ(rig.pipe.pos.item, nullptr);
    }
    {
        // A failed read: 0 with the status word 0.
        PosRig rig(bytesOf(fixture()));
        rig.memory.failReads = true;
        EXPECT_EQ(rig.open(), 0);
        EXPECT_EQ(rig.env->status, 0);
        EXPECT_EQ(rig.pipe.pos.item, nullptr);
    }
}

// Once the section is cached, a run reads nothing from the pack unless it
// asks the lexicon.
TEST(SyCnPos, ARunWithoutEntriesReadsNothing)
{
    PosRig rig(bytesOf(fixture()));
    ASSERT_EQ(rig.open(), -1);
    rig.build({{"人", false, V}, {"得", false, U}});
    rig.failFrom = static_cast<int64_t>(rig.readCount);
    EXPECT_EQ(rig.tag(), -1);
    EXPECT_EQ(rig.env->status, 1);
    EXPECT_EQ(rig.tags(), (std::vector<int>{V, U}));
}

// ---- Through the engine ----

Bytes engineLexicon()
{
    navi::irf::CnLexicon lex;
    lex.posStrings = {"n", "nv", "vu"};
    navi::irf::CnChar zou;
    zou.code = gbk("走");
    zou.readings = {syllable("zou", 3)};
    zou.pos.index = 1;
    navi::irf::CnChar de;
    de.code = gbk("得");
    de.readings = {syllable("de", 2)};
    de.pos.index = 2;
    lex.characters = {de, zou};
    std::string error;
    const auto bytes = navi::irf::writeChineseLexicon(lex, &error);
    EXPECT_TRUE(bytes.has_value()) << error;
    return bytes.value_or(Bytes{});
}

TEST(SyCnPos, AHostileSectionFailsTheEnginesCreation)
{
    const struct {
        const char *what;
        Bytes section;
        syStatus status;
    } rows[] = {
        {"B1", bytesOf(fixture()), SYTTS_OK},
        {"one byte", {0}, SYTTS_ERR_RESOURCE},
        {"a matrix one byte short", rawSection(0, {{1, 1}}, 391), SYTTS_ERR_RESOURCE},
        {"index 200 everywhere", rawSection(200, {}, 392), SYTTS_OK},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        navi::fake::reset();
        ApiHost host(navi::speechtest::cn::cnPack(engineLexicon(), {{&syId_PosBigrams, row.section}}));
        EXPECT_EQ(host.create(), row.status);
    }
    EXPECT_EQ(static_cast<int>(SYTTS_ERR_RESOURCE), 32776);
}

// 走得 through the engine: segmentation leaves the first codes (走 n, 得
// v); with B1 the tagger chooses 走 v 得 u (走 n 500, v 1307; 得 u from v:
// 1307 + 3000 - 10000 + 307 = -5386, at the end -4386 against 得 v 1900).
TEST(SyCnPos, TagsReachTheSentence)
{
    const struct {
        const char *what;
        std::optional<Bytes> section;
        std::vector<int> tags;
    } rows[] = {
        {"without the section", std::nullopt, {N, V}},
        {"with the section", bytesOf(fixture()), {V, U}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        navi::fake::reset();
        std::vector<navi::speechtest::cn::Section> extra;
        if (row.section)
            extra.push_back({&syId_PosBigrams, *row.section});
        ApiHost host(navi::speechtest::cn::cnPack(engineLexicon(), extra));
        ASSERT_EQ(host.create(), SYTTS_OK);
        ASSERT_EQ(syTTS_SetParam(host.h, SYTTS_PARAM_SPEAKER, 3), SYTTS_OK);
        const Bytes text = toGbk("走得");
        ASSERT_EQ(syTTS_SynthText(host.h, text.data(), static_cast<int32_t>(text.size())), SYTTS_OK);
        const auto s = navi::fake::speechback::sentences();
        ASSERT_EQ(s.size(), 1u);
        std::vector<int> tags;
        for (const syCnSylView &v : s[0].syllables)
            tags.push_back(v.pos);
        EXPECT_EQ(tags, row.tags);
    }
}

}  // namespace
