// The Chinese lexicon reader over a pack read through the engine's block
// cache. The reader takes bytes the cache holds in place and everything else
// through its own window; with cache blocks smaller than that window and
// fewer slots than the section has blocks, every query keeps evicting the
// blocks it has just read. Each answer must still be the one the written
// records give: the word's characters at the entry the reference names (read
// from the section's bytes), its cost and reading numbers, its
// part-of-speech codes and tag letters, and the character's readings, with
// the same answer again when the pack has no cache at all.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "speech/engine/chinese/sy_cn_lex.h"
#include "speech/engine/data/sy_cn_syllables.h"
#include "speech/engine/data/sy_engine_data.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_res.h"
#include "tests/speech/engine/pack_fixture.h"
#include "tools/irf/container.h"
#include "tools/irf/lexicons.h"

namespace navi::speechtest {
namespace {

using Bytes = std::vector<uint8_t>;

uint16_t charAt(uint32_t i)
{
    return static_cast<uint16_t>((0xB0 + i % 72) << 8 | (0xA1 + i / 72));
}

uint32_t u16At(const Bytes &b, size_t at)
{
    return static_cast<uint32_t>(b[at] | b[at + 1] << 8);
}

const std::vector<std::string> kPosStrings = {"n", "v", "a", "nv", "d", "m", "q", "p", "s", "t", "u", "r", "y",
                                              "k", "h", "nvq", "}Rox|cf", ""};
const std::vector<std::string> kTagStrings = {"", "ab", "xyz", "abcdefghi", "k"};

// Characters 0..5 start words: 0 a two-character list of 300 entries (far
// longer than the reader's window), 1..5 a few words of every length with
// extended part-of-speech strings, tags and reading numbers. 400 characters
// in all, so the blocks spread over many cache blocks.
constexpr uint32_t kChars = 400;
constexpr uint32_t kLongWords = 300;

irf::CnWord makeWord(uint32_t first, uint32_t i, uint32_t length)
{
    irf::CnWord w;
    for (uint32_t k = 1; k < length; ++k)
        w.rest.push_back(charAt(6 + (first * 53 + i * 7 + k * 3) % (kChars - 6)));
    w.cost = static_cast<uint8_t>(length == 2 ? (i * 11) % 256 : (i % 64) * 4);
    w.rhythm = static_cast<uint8_t>(length == 2 ? 0 : i % 4);
    w.flagged = i % 3 == 0;
    const uint16_t pos = static_cast<uint16_t>(i % kPosStrings.size());
    w.pos.index = pos;
    if (pos >= 15) {
        const size_t n = kPosStrings[pos].size();
        w.pos.extra.assign(n >= 3 ? (n - 1) & ~size_t{1} : 0, static_cast<uint8_t>(i % 64));
    }
    if (i % 2 == 0)
        w.readings = std::vector<uint8_t>(length, 1);
    const uint8_t tag = static_cast<uint8_t>(i % kTagStrings.size());
    if (tag != 0) {
        w.tags.index = tag;
        for (size_t k = 0; k < kTagStrings[tag].size(); ++k)
            w.tags.scores.push_back(static_cast<uint8_t>(2 * ((i + k) % 60)));
    }
    return w;
}

irf::CnLexicon makeLexicon()
{
    irf::CnLexicon lex;
    lex.posStrings = kPosStrings;
    lex.tagStrings = kTagStrings;
    for (uint32_t c = 0; c < kChars; ++c) {
        irf::CnChar ch;
        ch.code = charAt(c);
        ch.cost = static_cast<uint8_t>(c);
        ch.readings = {static_cast<uint16_t>((c % 690 + 1) << 4 | 1), static_cast<uint16_t>((c % 689 + 2) << 4 | 4)};
        ch.alone = static_cast<uint8_t>(c % 2);
        const uint32_t count = c == 0 ? kLongWords : c < 6 ? 24 : 0;
        for (uint32_t i = 0; i < count; ++i) {
            const irf::CnWord w = makeWord(c, i, c == 0 ? 2 : 2 + i % 3);
            bool dup = false;
            for (const irf::CnWord &o : ch.words)
                dup = dup || o.rest == w.rest;
            if (!dup)
                ch.words.push_back(w);
        }
        lex.characters.push_back(ch);
    }
    return lex;
}

// The lexicon alone in a pack, read through a cache of the given shape
// (block size 0: no cache).
struct CachedRig {
    std::vector<uint64_t> heap = std::vector<uint64_t>(512 * 1024 / 8);
    syEnv *env = nullptr;
    MemoryPack pack;
    PackCache cache;
    syResPack resPack{};
    syResPackList *packs = nullptr;
    syCnLex lex{};

    CachedRig(const Bytes &section, uint32_t blockSize, uint32_t blockCount, uint32_t extra)
        : cache(blockSize, blockCount, extra)
    {
        irf::PackWriter w;
        w.add(syId_LexiconMandarin, section);
        pack.bytes = w.bytes();
        syHeap_Open(&env, heap.data(), static_cast<uint32_t>(heap.size() * 8));
        const syResPackDesc d = blockSize == 0 ? pack.desc() : cache.desc(pack);
        syRes_PackOpen(&resPack, &d);
        packs = syRes_OpenPackList(env, &resPack, 1);
        if (packs != nullptr) {
            EXPECT_EQ(syCnLex_Open(env, &lex, packs, 3), -1);
        }
    }

    ~CachedRig()
    {
        syCnLex_Close(env, &lex);
        if (packs != nullptr)
            syRes_ClosePackList(env, packs);
        syHeap_Close(env);
    }

    syCnLexMatch match(const std::vector<uint16_t> &chars)
    {
        Bytes text;
        for (uint16_t c : chars) {
            text.push_back(static_cast<uint8_t>(c >> 8));
            text.push_back(static_cast<uint8_t>(c));
        }
        syCnLexMatch m;
        std::memset(&m, 0, sizeof m);
        EXPECT_NE(syCnLex_Match(env, &lex, text.data(), static_cast<uint32_t>(chars.size()), 4, &m), 0);
        return m;
    }
};

uint8_t posCodeOf(char letter)
{
    const char *at = std::strchr(syCnLex_PosLetters, letter);
    return at != nullptr && letter != 0 ? static_cast<uint8_t>(at - syCnLex_PosLetters + 1) : uint8_t{SY_CN_POS_NOUN};
}

struct Shape {
    uint32_t blockSize, blockCount, extra;
};

TEST(CachedLexicon, EveryWordAndQueryAsWrittenThroughEveryCacheShape)
{
    const irf::CnLexicon lexicon = makeLexicon();
    std::string error;
    const std::optional<Bytes> written = irf::writeChineseLexicon(lexicon, &error);
    ASSERT_TRUE(written.has_value()) << error;
    const Bytes &section = *written;
    // The section must span many cache blocks of every shape below.
    ASSERT_GT(section.size(), 16u * 512u);

    CachedRig plain(section, 0, 0, 0);
    ASSERT_NE(plain.lex.item, nullptr);
    // 64-byte blocks with four or sixteen slots (the fuzz target's shape):
    // blocks evicted between two reads of one query; the driver's shape.
    const Shape shapes[] = {{64, 4, 1}, {64, 16, 2}, {512, 1024, 8}};
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(testing::Message() << "blocks of " << shape.blockSize << " x " << shape.blockCount);
        CachedRig rig(section, shape.blockSize, shape.blockCount, shape.extra);
        ASSERT_NE(rig.lex.item, nullptr);
        ASSERT_EQ(rig.lex.scanLists, 0);
        uint32_t words = 0;
        for (const irf::CnChar &ch : lexicon.characters) {
            for (const irf::CnWord &w : ch.words) {
                std::vector<uint16_t> chars{ch.code};
                chars.insert(chars.end(), w.rest.begin(), w.rest.end());
                const uint32_t length = static_cast<uint32_t>(chars.size());
                SCOPED_TRACE(testing::Message() << std::hex << ch.code << " " << chars[1] << std::dec << " length "
                                                << length);
                const syCnLexMatch m = rig.match(chars);
                const uint32_t ref = m.ref[length - 1];
                ASSERT_NE(ref, 0u);
                ASSERT_EQ(SY_CN_REF_LENGTH(ref), length);
                for (uint32_t k = 1; k < length; ++k)
                    EXPECT_EQ(u16At(section, SY_CN_REF_OFFSET(ref) + 2 * k), chars[k]);
                EXPECT_EQ(m.cost[length - 1], w.cost);
                for (uint32_t k = 0; k < length; ++k)
                    EXPECT_EQ(m.readingNo[length - 1][k], w.readings ? (*w.readings)[k] : 0u) << k;
                // The character itself.
                EXPECT_EQ(m.cost[0], ch.cost);
                EXPECT_EQ(m.readingNo[0][0], ch.alone);
                ASSERT_EQ(m.readingCount, ch.readings.size());
                for (uint32_t n = 0; n < ch.readings.size(); ++n) {
                    uint8_t got[3] = {}, want[3] = {};
                    EXPECT_EQ(syCnLex_CharReading(rig.env, &rig.lex, m.readings, n, &got[0], &got[1], &got[2]), -1);
                    sySyl_DecodeMandarin(ch.readings[n], &want[0], &want[1], &want[2]);
                    EXPECT_EQ(std::memcmp(got, want, 3), 0) << "reading " << n;
                }
                // Part of speech, tags, flag.
                syCnPosCodes pos;
                EXPECT_EQ(syCnLex_PosCodes(rig.env, &rig.lex, ref, &pos), -1);
                const std::string &letters = kPosStrings[w.pos.index];
                if (letters.empty()) {
                    EXPECT_EQ(pos.count, 1u);
                    EXPECT_EQ(pos.codes[0], SY_CN_POS_NOUN);
                } else {
                    ASSERT_EQ(pos.count, letters.size());
                    for (size_t k = 0; k < letters.size(); ++k)
                        EXPECT_EQ(pos.codes[k], posCodeOf(letters[k])) << k;
                }
                syCnTagLetters tags;
                EXPECT_EQ(syCnLex_TagLetters(rig.env, &rig.lex, ref, &tags), -1);
                const std::string &tagLetters = kTagStrings[w.tags.index];
                ASSERT_EQ(tags.count, tagLetters.size());
                for (size_t k = 0; k < tagLetters.size(); ++k) {
                    EXPECT_EQ(tags.letters[k], static_cast<uint8_t>(tagLetters[k])) << k;
                    EXPECT_EQ(tags.scores[k], w.tags.scores[k]) << k;
                }
                EXPECT_EQ(syCnLex_IsFlagged(rig.env, &rig.lex, ref), w.flagged ? 1 : 0);
                // The reader without a cache answers alike.
                const syCnLexMatch p = plain.match(chars);
                EXPECT_EQ(std::memcmp(&m, &p, sizeof m), 0);
                ++words;
            }
        }
        EXPECT_GT(words, kLongWords);
        EXPECT_EQ(rig.env->status, 1);
    }
    EXPECT_EQ(plain.env->status, 1);
}

}  // namespace
}  // namespace navi::speechtest
