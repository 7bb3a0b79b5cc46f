// The tests' voice packs as the engine's own pack reader sees them: each
// variant opened through a recording read callback, its sections looked up
// by identifier and their bytes read back by item readers, the expected
// values typed from the section layouts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_layouts.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_mem.h"
#include "speech/engine/frame/sy_res.h"
#include "tests/speech/engine/api_packs.h"
#include "tests/speech/engine/pack_fixture.h"

namespace navi::speechtest {
namespace {

// A pack opened by the engine over its bytes.
struct Opened {
    // Has to live as long as the list, because the descriptor handed to the engine comes from it.
    // Its reads member keeps the (offset, count) pairs that the last test looks at.
    MemoryPack file;
    // 8192 elements of 8 bytes give the engine 65,536 bytes, and uint64_t keeps the block aligned
    // to 8.
    std::vector<uint64_t> heap = std::vector<uint64_t>(64 * 1024 / 8);
    syEnv *env = nullptr;
    syResPack pack{};
    syResPackList *list = nullptr;

    // The heap comes first because opening the list needs env. Nothing is asserted here, so packs
    // with a broken head can be opened too; the tests judge the outcome by list, pack.packSize and
    // env->status.
    explicit Opened(std::vector<uint8_t> bytes) : file(std::move(bytes))
    {
        syHeap_Open(&env, heap.data(), static_cast<uint32_t>(heap.size() * 8));
        const syResPackDesc desc = file.desc();
        syRes_PackOpen(&pack, &desc);
        list = syRes_OpenPackList(env, &pack, 1);
    }
    ~Opened()
    {
        // 1 is the value the tests expect after good lookups. A broken pack can leave 0, as the
        // zero-size head does, so the status is put back before the list and the heap are closed.
        env->status = 1;
        // The list was opened with env, so it is closed while the heap behind env is still open.
        syRes_ClosePackList(env, list);
        syHeap_Close(env);
    }

    // Size of the section carrying id, -1 when there is none.
    int64_t sectionSize(syResPackList *in, const syResId &id)
    {
        // The list is a parameter so that sub-packs can be searched as well as the top level. The
        // item is freed before returning, and an empty section gives 0, which stays distinct from
        // -1.
        syResItem *item = syRes_Find(env, in, &id);
        if (item == nullptr)
            return -1;
        const int64_t size = syRes_ItemSize(item);
        syRes_FreeItem(env, item);
        return size;
    }
    // Looks in the top-level list only; a section of zero bytes still counts as present.
    bool has(const syResId &id) { return sectionSize(list, id) >= 0; }
    // Reads the whole section whatever was read from the item before, by moving its position back
    // to the start. The caller still owns the item and frees it. A failed read fails the test but
    // still returns a vector of the full size.
    std::vector<uint8_t> bytes(syResItem *item)
    {
        std::vector<uint8_t> out(syRes_ItemSize(item));
        item->current = item->start;
        EXPECT_TRUE(syRes_ReadBytes(env, item, out.data(), static_cast<uint32_t>(out.size())));
        return out;
    }
};

// Little-endian: bytes 34 12 (hex) read as 0x1234. The index is not checked, so at + 1 must lie
// inside the vector.
uint16_t u16(const std::vector<uint8_t> &b, size_t at)
{
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
// Little-endian like u16. The top byte is widened to unsigned before its shift, since 0x80 or more
// shifted by 24 would not fit a signed int.
uint32_t u32(const std::vector<uint8_t> &b, size_t at)
{
    return static_cast<uint32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16)) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// The order is shared with the present columns of the sub-pack test, which index both with the
// same k.
const syResId *const kSpeakerIds[] = {&syId_Speaker3, &syId_Speaker15, &syId_Speaker22, &syId_Speaker99};

TEST(ApiPacks, TopLevelSectionsAreThereExactlyWhenAskedFor)
{
    PackOptions mode1;
    mode1.userMode1 = true;
    PackOptions mode2;
    mode2.userMode2 = true;
    PackOptions noRules;
    noRules.rulesMode0 = false;
    // A row checks just the sections it names; a section in neither list is not looked at.
    struct Row {
        const char *what;
        PackOptions options;
        std::vector<const syResId *> present;
        std::vector<const syResId *> absent;
    };
    const Row rows[] = {
        {"minimal", PackOptions{}, {&syId_RulesMode0, &syId_Speaker3},
         {&syId_RulesMode1, &syId_UserDictMode1, &syId_SoundData, &syId_SoundLexicon, &syId_Announcement}},
        {"user mode 1", mode1, {&syId_RulesMode0, &syId_RulesMode1, &syId_UserDictMode1},
         {&syId_RulesMode2, &syId_UserDictMode2}},
        {"user mode 2", mode2, {&syId_RulesMode0, &syId_RulesMode2, &syId_UserDictMode2},
         {&syId_RulesMode1, &syId_UserDictMode1}},
        {"no rules", noRules, {&syId_Speaker3}, {&syId_RulesMode0}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        Opened p(buildPack(row.options));
        // The lookups below hand this list to the engine, so a null one ends the test here.
        ASSERT_NE(p.list, nullptr);
        EXPECT_EQ(p.pack.packSize, p.file.bytes.size());
        for (const syResId *id : row.present)
            EXPECT_TRUE(p.has(*id));
        for (const syResId *id : row.absent)
            EXPECT_FALSE(p.has(*id));
        // Looking up the absent sections must leave the status good: a missing section is an
        // answer, not an error.
        EXPECT_EQ(p.env->status, 1);
    }
}

TEST(ApiPacks, TheRulePackHasOneTerminalRootPerTokenType)
{
    Opened p(minimalPack());
    syResItem *rules = syRes_Find(p.env, p.list, &syId_RulesMode0);
    ASSERT_NE(rules, nullptr);
    const std::vector<uint8_t> b = p.bytes(rules);
    // Root: selector (token 1, test kind), flags (terminal), reserved,
    // priority, program offset; the program: a length byte, one action.
    const struct {
        uint8_t test;
        uint8_t action;
    } expected[] = {{4, 0x00}, {1, 0x60}, {5, 0x60}, {3, 0x20}, {2, 0x80}};
    // Asserted because the loop walks five consecutive records of 6 bytes, 30 bytes in all, and
    // compares them in stored order.
    ASSERT_EQ(b[SY_RULES_ROOT_COUNT_OFFSET], 5);
    size_t at = SY_RULES_ROOTS_OFFSET;
    for (const auto &root : expected) {
        SCOPED_TRACE(int(root.test));
        ASSERT_LE(at + 6, b.size());
        // The token number sits in the high four bits and the test kind in the low four, so the
        // first root reads 0x14.
        EXPECT_EQ(b[at], 0x10 | root.test);
        EXPECT_EQ(b[at + 1], SY_RULES_FLAG_TERMINAL);
        EXPECT_EQ(b[at + 3], 1) << "priority";
        // The offset counts from the start of the section, so it indexes b directly.
        const uint16_t program = u16(b, at + 4);
        // Covers both bytes read next, the program's length and its single action.
        ASSERT_LT(program + 1u, b.size());
        EXPECT_EQ(b[program], 1);
        EXPECT_EQ(b[program + 1u], root.action);
        at += 6;
    }
    syRes_FreeItem(p.env, rules);
}

TEST(ApiPacks, SpeakerSubPacksAreTheOnesAskedFor)
{
    struct Row {
        std::vector<uint32_t> speakers;
        std::vector<bool> present;  // per kSpeakerIds
    };
    // The last row asks for no speaker at all, and then not even speaker 3 is there.
    const Row rows[] = {
        {{3}, {true, false, false, false}},
        {{3, 15, 22}, {true, true, true, false}},
        {{99}, {false, false, false, true}},
        {{}, {false, false, false, false}},
    };
    for (const Row &row : rows) {
        PackOptions options;
        options.speakers = row.speakers;
        Opened p(buildPack(options));
        for (size_t k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            syResPackList *sub = syRes_OpenSubPack(p.env, p.list, kSpeakerIds[k]);
            // A sub-pack that was not asked for comes back as null, and the status checked after
            // the loop must still be 1.
            EXPECT_EQ(sub != nullptr, row.present[k]);
            if (sub != nullptr) {
                // An empty sub-pack: a container head with no entries.
                EXPECT_EQ(syRes_ItemSize(&sub->items[0]), SY_IRF_HEAD_BYTES);
                // Closed in each turn, before p and its heap go away at the end of the row.
                syRes_ClosePackList(p.env, sub);
            }
        }
        EXPECT_EQ(p.env->status, 1);
    }
}

TEST(ApiPacks, LetterSoundsSitInSpeakerThreeAsDistinctImaTones)
{
    PackOptions options;
    // Speaker 3 is left out on purpose: asking for letter sounds has to bring it in, while 15
    // stays without them.
    options.speakers = {15};
    options.letterSounds = true;
    Opened p(buildPack(options));
    syResPackList *fifteen = syRes_OpenSubPack(p.env, p.list, &syId_Speaker15);
    ASSERT_NE(fifteen, nullptr);
    EXPECT_EQ(p.sectionSize(fifteen, syId_LetterSounds), -1);
    syRes_ClosePackList(p.env, fifteen);
    syResPackList *three = syRes_OpenSubPack(p.env, p.list, &syId_Speaker3);
    ASSERT_NE(three, nullptr) << "speaker 3 is added for the letters";
    syResItem *letters = syRes_Find(p.env, three, &syId_LetterSounds);
    ASSERT_NE(letters, nullptr);
    const std::vector<uint8_t> b = p.bytes(letters);
    // The format word holds the codec in its high byte and the rate code in its low byte.
    EXPECT_EQ(u16(b, SY_SOUND_FORMAT_OFFSET), (SY_SOUND_CODEC_IMA << 8) | kLetterRateCode);
    const uint32_t first = u32(b, SY_SOUND_TABLE_OFFSET);
    // The table has one 4-byte offset per sound and the first sound follows it directly, so the
    // first offset also tells how many entries there are.
    ASSERT_EQ((first - SY_SOUND_TABLE_OFFSET) / 4, kLetterCount);
    for (uint32_t i = 0; i < kLetterCount; ++i) {
        const uint32_t start = u32(b, SY_SOUND_TABLE_OFFSET + 4 * i);
        // A sound ends where the next one starts; the last has no successor in the table and ends
        // with the section.
        const uint32_t end = i + 1 < kLetterCount ? u32(b, SY_SOUND_TABLE_OFFSET + 4 * (i + 1)) : uint32_t(b.size());
        EXPECT_EQ(end - start, kLetterSamples / 2) << "two samples a byte";
    }
    syRes_FreeItem(p.env, letters);
    syRes_ClosePackList(p.env, three);

    // The tones: distinct frequencies, each letterPcm a sine of its own
    // (zero crossings over 800 samples at 16 kHz: 2 x hz / 20).
    for (uint32_t i = 0; i < kLetterCount; ++i) {
        const std::vector<int16_t> pcm = letterPcm(i);
        ASSERT_EQ(pcm.size(), kLetterSamples);
        int crossings = 0;
        for (size_t k = 1; k < pcm.size(); ++k)
            crossings += (pcm[k - 1] < 0) != (pcm[k] < 0);
        // A sine changes sign twice per cycle and 800 samples last 0.05 s, so a 400 Hz tone would
        // give 40 crossings. The tolerance of 2 allows for the ends of the buffer.
        EXPECT_NEAR(crossings, 2 * letterHz(i) * kLetterSamples / 16000.0, 2.0) << i;
        // Strictly rising frequencies prove that no two letters share a tone.
        if (i > 0) {
            EXPECT_GT(letterHz(i), letterHz(i - 1));
        }
    }
}

TEST(ApiPacks, PromptSoundsCarryTheirCodecAndLexicon)
{
    PackOptions adpcm;
    // Two sounds of 160 and 80 samples, with a name of one token and a name of two. The expected
    // sizes below follow from these numbers.
    adpcm.adpcm = AdpcmPrompts{{std::vector<int16_t>(160, 100), std::vector<int16_t>(80, -100)},
                               {{{{5, 1}}, "A"}, {{{5, 1}, {3, 1}}, "B2"}}};
    PackOptions g7231;
    // The empty second member gives the sounds no names, which is why no lexicon section is
    // expected at the end.
    g7231.g7231 = G7231Prompts{{g7231Sound(480)}, {}, uint16_t{20000}};
    {
        Opened p(buildPack(adpcm));
        syResItem *data = syRes_Find(p.env, p.list, &syId_SoundData);
        ASSERT_NE(data, nullptr);
        const std::vector<uint8_t> b = p.bytes(data);
        EXPECT_EQ(u16(b, SY_SOUND_FORMAT_OFFSET), (SY_SOUND_CODEC_IMA << 8) | 16u);
        // Two offsets of 4 bytes make a table of 8 bytes, and the first sound starts right behind
        // it.
        EXPECT_EQ(u32(b, SY_SOUND_TABLE_OFFSET), SY_SOUND_TABLE_OFFSET + 8u);
        // At two samples a byte, 160 samples take 80 bytes and 80 samples take 40.
        EXPECT_EQ(b.size(), SY_SOUND_TABLE_OFFSET + 8u + 80u + 40u);
        syRes_FreeItem(p.env, data);
        syResItem *lex = syRes_Find(p.env, p.list, &syId_SoundLexicon);
        ASSERT_NE(lex, nullptr);
        const std::vector<uint8_t> l = p.bytes(lex);
        // One name of one token (entry 0), one of two (entry 1).
        for (uint32_t n : {1u, 2u}) {
            // Names are grouped by token count n. Each group holds one name here, so the group for
            // n starts at entry n - 1.
            const uint32_t record = SY_SOUNDLEX_GROUP_OFFSET(n);
            EXPECT_EQ(u16(l, record + SY_SOUNDLEX_GROUP_FIRST), n - 1);
            EXPECT_EQ(u16(l, record + SY_SOUNDLEX_GROUP_COUNT), 1u);
        }
        const uint32_t text = u32(l, SY_SOUNDLEX_TEXT_AREA_OFFSET);
        // The texts are stored back to back without separators, "A" then "B2", up to the end of
        // the section.
        EXPECT_EQ(std::string(l.begin() + text, l.end()), "AB2");
        syRes_FreeItem(p.env, lex);
    }
    {
        Opened p(buildPack(g7231));
        syResItem *data = syRes_Find(p.env, p.list, &syId_SoundData);
        ASSERT_NE(data, nullptr);
        const std::vector<uint8_t> b = p.bytes(data);
        EXPECT_EQ(std::string(b.begin(), b.begin() + 4), SY_SOUND_TAG);
        EXPECT_EQ(u16(b, SY_SOUND_LEVEL_OFFSET), 20000u);
        EXPECT_EQ(u16(b, SY_SOUND_FORMAT_OFFSET), (SY_SOUND_CODEC_G7231_53 << 8) | 16u);
        // The sound starts with its sample count in 4 bytes, and the frames follow, hence the + 4
        // below.
        const uint32_t sound = u32(b, SY_SOUND_TABLE_OFFSET);
        EXPECT_EQ(u32(b, sound), 480u);
        // (480 + 59) / 240 + 1 = 3 numbered frames of 20 bytes.
        EXPECT_EQ(b.size() - sound - 4, 3u * SY_SOUND_G7231_53_FRAME_BYTES);
        // The first two bytes of each frame hold its number, counted from 0.
        for (uint32_t f = 0; f < 3; ++f)
            EXPECT_EQ(u16(b, sound + 4 + f * SY_SOUND_G7231_53_FRAME_BYTES), f);
        syRes_FreeItem(p.env, data);
        EXPECT_FALSE(p.has(syId_SoundLexicon));
    }
}

TEST(ApiPacks, AnnouncementRecordsAreGoodOrBrokenOneWayEach)
{
    // The sizes are a head of 34 bytes plus the text. The truncated record stops after the
    // language byte at 32, so its length column is never compared.
    struct Row {
        Announce kind;
        uint32_t size;
        bool keyMatches;
        uint8_t language;
        uint8_t length;
    };
    const Row rows[] = {
        {Announce::Good, 34 + 5, true, 1, 5},
        {Announce::BadKey, 34 + 5, false, 1, 5},
        {Announce::Language2, 34 + 5, true, 2, 5},
        {Announce::Length31, 34 + 31, true, 1, 31},
        {Announce::Truncated, 33, true, 1, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(int(row.kind));
        PackOptions options;
        options.announcement = row.kind;
        Opened p(buildPack(options));
        syResItem *item = syRes_Find(p.env, p.list, &syId_Announcement);
        ASSERT_NE(item, nullptr);
        const std::vector<uint8_t> b = p.bytes(item);
        // Asserted before the fixed offsets are read: even the shortest record, 33 bytes, reaches
        // the language byte at 32.
        ASSERT_EQ(b.size(), row.size);
        // The key fills bytes 16 to 31: 4 for d1, 2 each for d2 and d3, and 8 for d4. It is put
        // together field by field, so the result does not depend on the host's byte order.
        syResId key{};
        key.d1 = u32(b, 16);
        key.d2 = u16(b, 20);
        key.d3 = u16(b, 22);
        for (int k = 0; k < 8; ++k)
            key.d4[k] = b[24 + k];
        EXPECT_EQ(syId_Equal(&key, &syId_AnnouncementKey) != 0, row.keyMatches);
        EXPECT_EQ(b[32], row.language);
        // Neither the length byte nor any text exists here, so the item is freed and the remaining
        // checks are skipped.
        if (row.kind == Announce::Truncated) {
            syRes_FreeItem(p.env, item);
            continue;
        }
        EXPECT_EQ(b[33], row.length);
        std::string text;
        // Each text byte is stored XORed with 0xAA, so 'H' (0x48) lies in the pack as 0xE2.
        for (size_t k = 34; k < b.size(); ++k)
            text.push_back(static_cast<char>(b[k] ^ 0xAA));
        EXPECT_EQ(text, row.kind == Announce::Length31 ? std::string(31, 'a') : std::string("Hello"));
        syRes_FreeItem(p.env, item);
    }
}

TEST(ApiPacks, FillerAndBrokenHeads)
{
    {
        PackOptions options;
        // 20,971,520 bytes, far more than the 65,536-byte heap. The section's size is asked for,
        // but its bytes are never read through an item.
        options.fillerBytes = 20u * 1024u * 1024u;
        Opened p(buildPack(options));
        EXPECT_GE(p.file.bytes.size(), options.fillerBytes);
        EXPECT_EQ(p.sectionSize(p.list, kFillerId), int64_t(options.fillerBytes));
        EXPECT_TRUE(p.has(syId_RulesMode0));
        EXPECT_EQ(p.file.bytes.back(), 0x5A) << "the filler comes last";
    }
    {
        PackOptions options;
        options.head = Head::WrongMagic;
        Opened p(buildPack(options));
        EXPECT_EQ(p.file.bytes[0], 'X');
        EXPECT_EQ(p.file.bytes[1], 's');
        EXPECT_TRUE(p.has(syId_RulesMode0)) << "only the magic differs";
    }
    {
        PackOptions options;
        options.head = Head::SizeZero;
        Opened p(buildPack(options));
        // The size comes from the pack's head, not from the length of the byte vector.
        EXPECT_EQ(p.pack.packSize, 0u);
        EXPECT_FALSE(p.has(syId_RulesMode0));
        EXPECT_EQ(p.env->status, 0) << "a pack of no bytes holds no entry table";
    }
    // The recording callback saw only reads inside the pack.
    Opened p(minimalPack());
    // The lookup has to succeed before the recorded reads are examined.
    ASSERT_TRUE(p.has(syId_Speaker3));
    ASSERT_FALSE(p.file.reads.empty());
    // The first read fetches the 4-byte size field in the head.
    EXPECT_EQ(p.file.reads[0], std::make_pair(uint32_t{SY_IRF_PACK_SIZE_OFFSET}, uint32_t{4}));
}

}  // namespace
}  // namespace navi::speechtest
