// The English processor: the class's bids and settings, the instance's text
// buffer (words joined by a blank, type 14 starting a new run, long chunks
// in pieces of 255 bytes, the prosody symbols, inline phone annotations,
// phone symbols in pieces of 200 bytes, declined chunk types, a nearly full
// buffer), the accessor table of every utterance handed off, and failures
// of the pipeline and the back end. Every hand-off is recorded by the real
// back end's sentence observer; the suite's voices have no spectrum, so
// nothing is synthesised.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "speech/engine/backend/sy_out.h"
#include "speech/engine/backend/sy_synth.h"
#include "speech/engine/chain/sy_tag.h"
#include "speech/engine/data/sy_en_classes.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_props.h"
#include "speech/engine/english/sy_en_class.h"
#include "speech/engine/english/sy_en_phones.h"
#include "speech/engine/english/sy_en_private.h"
#include "speech/engine/english/sy_en_question.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_param.h"
#include "speech/engine/frame/sy_res.h"
#include "tests/speech/engine/en_pipe_rig.h"
#include "tests/speech/engine/pack_fixture.h"
#include "tools/irf/container.h"
#include "tools/irf/lexicons.h"
#include "tools/irf/tables.h"

namespace {

using navi::speechtest::MemoryPack;
using Bytes = std::vector<uint8_t>;

// ---- Fixture packs ----

constexpr uint8_t kPatternY = 1;   // one stressed syllable
constexpr uint8_t kPatternYa = 0;  // two, the first stressed
constexpr uint8_t kPatternA = 46;  // one unstressed

// The pattern and the syllable count have to agree. The table pairs kPatternYa with 2 syllables
// and the other two patterns with 1, so a new word must keep that pairing.
struct LexWord {
    const char *letters;
    Bytes phones;
    uint8_t pattern;
    uint16_t syllables;
};

// Builds the word list once and returns it by reference. The suite's sentences are made from these
// words, and "onto" is the one with two syllables, which the grouping test depends on to see two
// syllables share a group.
const std::vector<LexWord> &lexWords()
{
    static const std::vector<LexWord> words = {
        {"turn", {7, 41, 22}, kPatternY, 1},
        {"left", {23, 36, 5, 7}, kPatternY, 1},
        {"onto", {29, 22, 7, 45}, kPatternYa, 2},
        {"keep", {8, 44, 6}, kPatternY, 1},
        {"right", {10, 31, 7}, kPatternY, 1},
        {"the", {14, 29}, kPatternA, 1},
        {"road", {10, 40, 19}, kPatternY, 1},
    };
    return words;
}

// The defaults give a pack with a full lexicon. cutIndex matters only while index is true, because
// the cut is made in the branch that adds the index section.
struct PackOptions {
    bool index = true;      // the lexicon's index section
    bool entries = true;    // and its entry section
    bool cutIndex = false;  // the index cut to 3 bytes
};

// Builds the fixture pack in memory. Both lexicon sections come out of one writer call, so they
// fit each other even when a test leaves one out. The function returns a value, which rules out
// ASSERT macros, so each result is checked with EXPECT and guarded by an if before it is used.
Bytes packBytes(const PackOptions &o)
{
    navi::irf::PackWriter writer;
    std::string error;
    std::vector<navi::irf::EnLexWord> words;
    for (const LexWord &w : lexWords())
        words.push_back(navi::speechtest::enLexWord(w.letters, w.phones, w.pattern, w.syllables));
    const auto sections = navi::irf::writeEnglishLexicon(words, {}, {}, &error);
    EXPECT_TRUE(sections.has_value()) << error;
    if (sections && o.index) {
        Bytes index = sections->index;
        if (o.cutIndex)
            index.resize(3);
        writer.add(syId_EnLexiconIndex, index);
    }
    if (sections && o.entries)
        writer.add(syId_EnLexiconEntries, sections->entries);
    // The cube goes in whatever the options say, so a pack without a lexicon differs from the full
    // one only in its lexicon sections.
    const auto cube = navi::irf::writePosCube(100, {}, &error);
    EXPECT_TRUE(cube.has_value()) << error;
    if (cube)
        writer.add(syId_PosCube, *cube);
    // Speaker 3's voice carries the marker of a voice that reads no Latin
    // inside Chinese; speaker 4's voice does not. Neither has a spectrum.
    navi::irf::PackWriter marked;
    marked.add(syId_VoiceModel5, {1});
    EXPECT_TRUE(writer.addSubPack(syId_Speaker3, marked));
    navi::irf::PackWriter plain;
    plain.add(syId_VoiceNoSpectrum, {1});
    EXPECT_TRUE(writer.addSubPack(syId_Speaker4, plain));
    return writer.bytes();
}

// ---- What the back end was handed ----

struct Spoken {
    std::string text;                 // the buffer the pipeline ran over
    std::vector<std::string> words;   // the sentence's words (with letters)
    std::unique_ptr<syEnUtt> utt;     // the record as handed off
    syBackAccess access{};            // utt points at the copy
    int32_t givenProsody = 0;         // the pipeline's flag at the hand-off
    uint8_t voiceClass = 0;           // the channel's at the hand-off
};

struct Rig;
Rig *s_rig = nullptr;

// The English languages descriptor: byte 2 says English text is read by the
// English processor.
const uint8_t kEnglishLanguage[3] = {0, 0, 1};
const uint8_t kChineseLanguage[3] = {0, 1, 0};

// A complete small engine around the English processor: arena, pack, parameter list, class and,
// unless told otherwise, one instance that has begun. Tests push chunks in with feed and end, and
// the observer callback turns each sentence handed to the back end into an entry of spoken. The
// buffers the engine works in are members, so they outlive the engine objects that the destructor
// releases.
struct Rig {
    // Elements of 64 bits give the arena 8-byte alignment. 2^17 elements of 8 bytes make 1,048,576
    // bytes, the size the constructor passes to syHeap_Open.
    std::vector<uint64_t> heap = std::vector<uint64_t>(1u << 17);  // 1 MB
    MemoryPack memory;
    syResPack pack{};
    syResPackList *list = nullptr;
    syEnv *env = nullptr;
    syParamListener *head = nullptr;
    syOutChannel channel{};
    syProcClass *cls = nullptr;
    syProc *proc = nullptr;
    std::unique_ptr<syEnUtt> scratch = std::make_unique<syEnUtt>();
    std::vector<Spoken> spoken;
    // Left at 0 it never triggers, because the count it is compared with is already at least 1
    // after the first hand-off.
    int failAtSentence = 0;  // the hand-off that fails the status word (1-based)
    syBackObserver observer{};

    // With instance set to false, proc stays null. Such a rig can be used for class settings and
    // bids, but feed, end and buffered would go through a null pointer.
    explicit Rig(const PackOptions &o = {}, bool instance = true) : memory(packBytes(o))
    {
        syHeap_Open(&env, heap.data(), static_cast<uint32_t>(heap.size() * 8));
        syResPackDesc desc = memory.desc();
        syRes_PackOpen(&pack, &desc);
        list = syRes_OpenPackList(env, &pack, 1);
        // The list has to be initialised before the class is created, since creation registers the
        // class's listener in it. Later set calls reach the class through this list.
        syParam_InitList(&head);
        channel.env = env;
        cls = createEnglishClass(env, list, nullptr, &channel, &head);
        s_rig = this;
        observer.user = this;
        observer.sentence = &Rig::sentence;
        syBack_SetObserver(&observer);
        if (cls != nullptr && instance) {
            proc = cls->ops->create(cls);
            // The scratch buffer is where the instance builds its utterance record, so tests can
            // look at rig.scratch directly. It has to hold a whole syEnUtt; one byte less is
            // refused, as the failure test shows.
            if (proc != nullptr)
                proc->ops->begin(proc, scratch.get(), sizeof(syEnUtt));
        }
    }
    // Takes things down in the reverse order of their making. The observer goes first so that no
    // callback can reach a rig being destroyed, then the instance before its class, the class
    // before the pack list it was created with, and the arena last.
    ~Rig()
    {
        syBack_SetObserver(nullptr);
        s_rig = nullptr;
        if (proc != nullptr)
            proc->ops->release(proc);
        if (cls != nullptr)
            cls->ops->release(cls);
        syRes_ClosePackList(env, list);
        syHeap_Close(env);
    }
    // A copy would release the same instance, class and arena a second time, and its observer
    // would still name the first rig as its user.
    Rig(const Rig &) = delete;
    Rig &operator=(const Rig &) = delete;

    // The cast relies on the generic processor being the first part of the English instance, and
    // enClass relies on the same for the class. The result is null when the rig has no instance.
    syEnProcInst *inst() const { return reinterpret_cast<syEnProcInst *>(proc); }
    syEnProcClass *enClass() const { return reinterpret_cast<syEnProcClass *>(cls); }

    // Sends a setting the way the frame does, by name to the listeners on the list. Pointer
    // settings, such as speaker ids and language descriptors, travel as the integer value, so what
    // they point at must stay alive.
    void set(const char *name, intptr_t value) { syParam_Broadcast(env, &head, name, value); }

    int32_t feed(uint32_t type, const Bytes &bytes)
    {
        return proc->ops->feed(proc, type, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    int32_t feed(uint32_t type, const std::string &s) { return feed(type, Bytes(s.begin(), s.end())); }
    void end() { proc->ops->end(proc); }

    // Reads by the stored length and not up to a zero byte, so it shows exactly what is pending
    // between runs.
    std::string buffered() const
    {
        return std::string(reinterpret_cast<const char *>(inst()->text), inst()->length);
    }

    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const Spoken &s : spoken)
            out.push_back(s.text);
        return out;
    }

    // Static because the observer takes a plain function pointer; the rig comes back through user.
    // The record is copied because the instance reuses one scratch buffer, so the next sentence
    // would overwrite it. The pipeline flag and the voice class are taken here too, as they can
    // change after the hand-off.
    static void sentence(void *user, const syBackAccess *access)
    {
        auto *self = static_cast<Rig *>(user);
        Spoken s;
        const syEnProcInst *in = self->inst();
        s.text = reinterpret_cast<const char *>(in->text);
        const auto *u = static_cast<const syEnUtt *>(access->utt);
        for (int32_t w = 0; w < syEnUtt_Words(u); ++w) {
            const syEnWord &word = u->words[w];
            // A word without letters has no text to cut out, and the bounds test keeps substr
            // inside the buffer. The words list can therefore be shorter than the record's word
            // count.
            if (word.letters > 0 && word.text + word.letters <= s.text.size())
                s.words.push_back(s.text.substr(word.text, word.letters));
        }
        s.utt = std::make_unique<syEnUtt>(*u);
        s.access = *access;
        // The access table arrives pointing at the live scratch record, so it is turned to the
        // copy. Moving the entry into the vector keeps this pointer valid, because the unique_ptr
        // hands over ownership and the record itself stays where it is.
        s.access.utt = s.utt.get();
        s.givenProsody = in->pipe.givenProsody;
        s.voiceClass = self->channel.voiceClass;
        self->spoken.push_back(std::move(s));
        // The count is compared after the entry is stored, so the sentence that fails is recorded
        // as well: with failAtSentence at 1, spoken ends up with one entry.
        if (static_cast<int>(self->spoken.size()) == self->failAtSentence)
            syEnv_Fail(self->env);
    }
};

// "［＝" + symbols + "］" in GBK.
Bytes annotation(const Bytes &symbols)
{
    // Two double-byte characters open the annotation and one closes it, which makes 6 bytes plus
    // the symbols. No symbols gives 6 bytes and one symbol gives 7, the two sizes on either side
    // of the shortest accepted chunk.
    Bytes b{0xA3, 0xDB, 0xA3, 0xBD};
    b.insert(b.end(), symbols.begin(), symbols.end());
    b.push_back(0xA3);
    b.push_back(0xDD);
    return b;
}

// A one-byte phone symbol that stands for one phone of the wanted kind.
uint8_t oneByteSymbol(bool vowel)
{
    // Asks the engine's own symbol table instead of fixing a byte here, so the tests follow the
    // table if it changes. A byte qualifies only when the call consumes that one byte and yields
    // exactly one phone. Starting at 0x21 leaves out the control bytes and the blank.
    for (uint32_t b = 0x21; b <= 0xFF; ++b) {
        const uint8_t sym[2] = {static_cast<uint8_t>(b), 0};
        uint8_t codes[2] = {};
        int32_t count = 0;
        if (syEnPhone_Symbol(sym, 1, codes, &count) == 1 && count == 1 &&
            (syEnPhone_IsVowel(codes[0]) != 0) == vowel)
            return static_cast<uint8_t>(b);
    }
    // ADD_FAILURE marks the test as failed without leaving the function, which still has to return
    // some byte.
    ADD_FAILURE() << "no one-byte phone symbol";
    return 'a';
}

std::string repeat(const std::string &s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// ---- Class ----

TEST(SyEnClass, CreationAndLexiconCheck)
{
    {
        Rig rig({}, false);
        ASSERT_NE(rig.cls, nullptr);
        const syEnProcClass *c = rig.enClass();
        // These are the neutral values from which the settings cases below start: a timbre of 128
        // leaves speed and pitch unscaled.
        EXPECT_EQ(c->prosody.speed, 1024);
        EXPECT_EQ(c->prosody.pitch, 128);
        EXPECT_EQ(c->prosody.timbre, 128);
        EXPECT_NE(c->hasLexicon, 0);
        EXPECT_EQ(rig.head->data, rig.cls);  // its listener is registered
    }
    {
        PackOptions o;
        o.cutIndex = true;  // a read of the index fails
        Rig rig(o, false);
        // A section that is present but cannot be read stops the creation and fails the status
        // word. A section that is absent does not: the bid cases create a class from packs with no
        // lexicon at all, which then bids 0 for English text.
        EXPECT_EQ(rig.cls, nullptr);
        EXPECT_EQ(rig.env->status, 0);
    }
}

TEST(SyEnClass, Bids)
{
    struct Case {
        const char *what;
        PackOptions pack;
        const uint8_t *language;
        uint32_t speaker;
        uint32_t category, arg, bid;
    };
    const PackOptions full;
    PackOptions noEntries;
    noEntries.entries = false;
    PackOptions noLexicon;
    noLexicon.index = false;
    noLexicon.entries = false;
    // English text needs the lexicon, both its sections, and a nonzero byte 2 in the language
    // descriptor. A range bid needs none of these: it turns on the marker in the speaker's voice
    // and on an argument from 0x110000 to 0x11FFFF, both ends included. The cases just outside,
    // 0x10FFFF and 0x120000, pin those limits.
    const std::vector<Case> cases = {
        {"English text, lexicon, language byte 1", full, kEnglishLanguage, 0, SY_CAT_ENGLISH, 0, 3},
        {"language byte 2 is 0", full, kChineseLanguage, 0, SY_CAT_ENGLISH, 0, 0},
        {"no language descriptor", full, nullptr, 0, SY_CAT_ENGLISH, 0, 0},
        {"lexicon without entries", noEntries, kEnglishLanguage, 0, SY_CAT_ENGLISH, 0, 0},
        {"no lexicon", noLexicon, kEnglishLanguage, 0, SY_CAT_ENGLISH, 0, 0},
        {"range 0x110000, marked voice", full, nullptr, 3, SY_CAT_RANGE, 0x110000, 3},
        {"range 0x11FFFF, marked voice", full, nullptr, 3, SY_CAT_RANGE, 0x11FFFF, 3},
        {"range 0x10FFFF", full, nullptr, 3, SY_CAT_RANGE, 0x10FFFF, 0},
        {"range 0x120000", full, nullptr, 3, SY_CAT_RANGE, 0x120000, 0},
        {"range, voice without the marker", full, nullptr, 4, SY_CAT_RANGE, 0x110000, 0},
        {"range, no speaker", full, nullptr, 0, SY_CAT_RANGE, 0x110000, 0},
        {"range, no lexicon, marked voice", noLexicon, nullptr, 3, SY_CAT_RANGE, 0x110001, 3},
        {"Chinese text", full, kEnglishLanguage, 3, SY_CAT_CHINESE, 0, 0},
        {"mark-up", full, kEnglishLanguage, 3, SY_CAT_MARKUP, 0, 0},
        {"sounds", full, kEnglishLanguage, 3, SY_CAT_SOUNDS, 0, 0},
        {"symbols", full, kEnglishLanguage, 3, SY_CAT_SYMBOLS, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(c.pack, false);
        ASSERT_NE(rig.cls, nullptr);
        rig.set(syProp_InternalLanguage, reinterpret_cast<intptr_t>(c.language));
        // Speaker 0 sends no setting at all, which is how the "no speaker" case leaves the class
        // without a voice to look for the marker in.
        if (c.speaker != 0)
            rig.set(syProp_EnglishSpeaker, reinterpret_cast<intptr_t>(c.speaker == 3 ? &syId_Speaker3 : &syId_Speaker4));
        EXPECT_EQ(rig.cls->ops->bid(rig.cls, c.category, c.arg), c.bid);
        // Bidding 0 is an ordinary answer and must leave the status word at 1.
        EXPECT_EQ(rig.env->status, 1);
    }
}

TEST(SyEnClass, SpeedPitchTimbreCombine)
{
    // The frame maps the parameters: speed -32768 -> 2048, 32767 -> 512;
    // timbre 32767 -> 64, -32768 -> 256, 0 -> 128; pitch 0 -> 128.
    struct Step {
        const char *name;
        intptr_t value;
    };
    struct Case {
        const char *what;
        std::vector<Step> steps;
        uint16_t speed, pitch, timbre;
    };
    // The expected numbers follow from speed x timbre / 128 and pitch x 128 / timbre. Timbre 64
    // turns 1024 into 512 and 128 into 256. In "timbre twice", 256 then takes 512 back to 1024 and
    // 256 back to 128. In "timbre back to 0" the factor is 128 / 128, so the 512 and 256 of the
    // first change remain.
    const std::vector<Case> cases = {
        {"speed alone", {{syProp_Speed, -32768}}, 2048, 128, 128},
        {"speed PE alone", {{syProp_SpeedPE, 32767}}, 512, 128, 128},
        {"timbre alone", {{syProp_Timbre, 32767}}, 512, 256, 64},
        {"timbre then speed", {{syProp_Timbre, 32767}, {syProp_Speed, -32768}}, 1024, 256, 64},
        {"speed then timbre", {{syProp_Speed, -32768}, {syProp_Timbre, 32767}}, 1024, 256, 64},
        {"timbre PE then pitch", {{syProp_TimbrePE, -32768}, {syProp_Pitch, 0}}, 2048, 64, 256},
        {"pitch then timbre", {{syProp_PitchPE, 0}, {syProp_Timbre, -32768}}, 2048, 64, 256},
        // A timbre change scales the speed and pitch that are there: a
        // second one compounds with the first rather than replacing it.
        {"timbre twice", {{syProp_Timbre, 32767}, {syProp_Timbre, -32768}}, 1024, 128, 256},
        {"timbre back to 0", {{syProp_Timbre, 32767}, {syProp_Timbre, 0}}, 512, 256, 128},
        // The Chinese processor's names leave the English prosody alone.
        {"Chinese names", {{syProp_SpeedCE, -32768}, {syProp_PitchCE, 0}, {syProp_TimbreCE, 32767}}, 1024, 128, 128},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a rig of its own, because a timbre change scales whatever values the
        // earlier settings left.
        Rig rig({}, false);
        ASSERT_NE(rig.cls, nullptr);
        for (const Step &s : c.steps)
            rig.set(s.name, s.value);
        const syBackProsody &p = rig.enClass()->prosody;
        EXPECT_EQ(p.speed, c.speed);
        EXPECT_EQ(p.pitch, c.pitch);
        EXPECT_EQ(p.timbre, c.timbre);
    }
}

TEST(SyEnClass, OtherSettings)
{
    Rig rig;
    ASSERT_NE(rig.proc, nullptr);
    const syEnProcClass *c = rig.enClass();
    rig.set(syProp_Style, 1);
    rig.set(syProp_EnglishWords, 2);
    rig.set(syProp_Volume, 20000);
    rig.set(syProp_Speaker, reinterpret_cast<intptr_t>(&syId_Speaker4));
    EXPECT_EQ(c->style, 1);
    EXPECT_EQ(c->readingMode, 2);
    EXPECT_EQ(c->prosody.volume, 20000);
    EXPECT_EQ(c->speakerId, 4u);
    EXPECT_EQ(c->prosody.running, 1);
    rig.set(syProp_State, 0);
    EXPECT_EQ(c->prosody.running, 0);
    rig.set(syProp_State, 1);
    // The reading mode reaches the utterance record with the next chunk.
    ASSERT_EQ(rig.feed(SY_CHUNK_LATIN, "turn"), SY_FEED_TAKEN);
    // The mode is already in the record although no sentence has run yet, so it is written when
    // the chunk is fed and not at the end of the text.
    EXPECT_EQ(rig.scratch->readingMode, 2);
    rig.set(syProp_EnglishSpeaker, reinterpret_cast<intptr_t>(&syId_Speaker3));
    // Both speaker settings write the same field, and the later one wins: 4 from the general name
    // above, then 3 from the English one.
    EXPECT_EQ(c->speakerId, 3u);
}

// "TTS 指定韵律" reaches the pipeline at the next run: breaks then come from
// the text only.
TEST(SyEnClass, GivenProsodyReachesThePipeline)
{
    Rig rig;
    ASSERT_NE(rig.proc, nullptr);
    rig.set(syProp_GivenProsody, 1);
    // The class stores "on" as -1, not as the 1 that was sent, so code that reads the flag has to
    // test for nonzero.
    EXPECT_EQ(rig.enClass()->givenProsody, -1);
    rig.feed(SY_CHUNK_LATIN, "turn");
    // This chunk makes "turn" run while the flag is still on. "left" stays buffered until end,
    // after the flag has been cleared, so the two sentences show that the flag is read for each
    // run and not when the text is fed.
    rig.feed(SY_CHUNK_14, "left");
    rig.set(syProp_GivenProsody, 0);
    rig.end();
    ASSERT_EQ(rig.spoken.size(), 2u);
    EXPECT_NE(rig.spoken[0].givenProsody, 0);
    EXPECT_EQ(rig.spoken[1].givenProsody, 0);
}

// The player's "[z1]" before a prompt: the tag processor broadcasts "TTS
// 指定韵律" on the list the English class listens on, so an English prompt
// after it is read with the breaks of its own punctuation and marks only.
TEST(SyEnClass, PromptTagZ1SetsGivenProsodyForEnglish)
{
    Rig rig;
    ASSERT_NE(rig.proc, nullptr);
    // The tag class is created on the rig's own parameter list. That shared list is the only link
    // between the two processors here: what the tag processor broadcasts reaches the English class
    // as a setting.
    syProcClass *tags = createTagClass(rig.env, &rig.channel, nullptr, &rig.head);
    ASSERT_NE(tags, nullptr);
    syProc *tag = tags->ops->create(tags);
    ASSERT_NE(tag, nullptr);
    std::vector<uint8_t> scratch(4096);
    tag->ops->begin(tag, scratch.data(), static_cast<uint32_t>(scratch.size()));
    const Bytes z1 = {0xA3, 0xDB, 'z', '1', 0xA3, 0xDD};  // ［z1］
    EXPECT_EQ(rig.feed(SY_CHUNK_TAG, z1), SY_FEED_DECLINED);  // not for the English processor
    EXPECT_EQ(tag->ops->feed(tag, SY_CHUNK_TAG, z1.data(), static_cast<uint32_t>(z1.size())), SY_FEED_TAKEN);
    tag->ops->end(tag);
    // Checked after the tag processor's end, so the setting outlasts the tag that made it and
    // still holds for the text that follows.
    EXPECT_EQ(rig.enClass()->givenProsody, -1);
    rig.feed(SY_CHUNK_LATIN, "turn");
    rig.end();
    ASSERT_EQ(rig.spoken.size(), 1u);
    EXPECT_NE(rig.spoken[0].givenProsody, 0);
    // The tag instance and class were made in the rig's environment, so they are released here,
    // instance first, before the rig's destructor closes the arena.
    tag->ops->release(tag);
    tags->ops->release(tags);
}

// ---- The text buffer ----

TEST(SyEnInst, WordsJoinAndRuns)
{
    {
        SCOPED_TRACE("two type-4 chunks: one sentence, a blank between");
        Rig rig;
        ASSERT_NE(rig.proc, nullptr);
        EXPECT_EQ(rig.feed(SY_CHUNK_LATIN, "turn"), SY_FEED_TAKEN);
        EXPECT_EQ(rig.feed(SY_CHUNK_LATIN, "left"), SY_FEED_TAKEN);
        EXPECT_TRUE(rig.spoken.empty());
        rig.end();
        ASSERT_EQ(rig.spoken.size(), 1u);
        EXPECT_EQ(rig.spoken[0].text, "turn left");
        EXPECT_EQ(rig.spoken[0].words, (std::vector<std::string>{"turn", "left"}));
        EXPECT_EQ(rig.inst()->length, 0u);
    }
    {
        SCOPED_TRACE("type 14 runs what is buffered first");
        Rig rig;
        EXPECT_EQ(rig.feed(SY_CHUNK_LATIN, "turn"), SY_FEED_TAKEN);
        EXPECT_EQ(rig.feed(SY_CHUNK_14, "left"), SY_FEED_TAKEN);
        ASSERT_EQ(rig.spoken.size(), 1u);
        EXPECT_EQ(rig.buffered(), "left");
        EXPECT_EQ(rig.feed(SY_CHUNK_LATIN, "onto"), SY_FEED_TAKEN);
        rig.end();
        EXPECT_EQ(rig.texts(), (std::vector<std::string>{"turn", "left onto"}));
    }
    {
        SCOPED_TRACE("300 bytes: 255 on their own, 45 with the next text");
        Rig rig;
        // The chunk is 60 times five bytes, and 255 is 51 times five, so the cut falls between
        // words. The middle run therefore has 51 whole words, and the remaining 45 bytes hold
        // nine, to which "left" adds the tenth.
        const std::string chunk = repeat("turn ", 60);  // 300 bytes
        EXPECT_EQ(rig.feed(SY_CHUNK_LATIN, "keep"), SY_FEED_TAKEN);
        EXPECT_EQ(rig.feed(SY_CHUNK_LATIN, chunk), SY_FEED_TAKEN);
        EXPECT_EQ(rig.buffered(), chunk.substr(255));
        EXPECT_EQ(rig.feed(SY_CHUNK_LATIN, "left"), SY_FEED_TAKEN);
        rig.end();
        const std::vector<std::string> texts = rig.texts();
        ASSERT_EQ(texts.size(), 3u);
        EXPECT_EQ(texts[0], "keep");
        EXPECT_EQ(texts[1], chunk.substr(0, 255));
        EXPECT_EQ(texts[1].size(), 255u);
        // The remainder already ends in a blank and joining adds another, so two blanks stand
        // before "left". The word count shows that this makes no extra word.
        EXPECT_EQ(texts[2], chunk.substr(255) + " left");
        EXPECT_EQ(rig.spoken[1].words.size(), 51u);
        EXPECT_EQ(rig.spoken[2].words.size(), 10u);
    }
    {
        SCOPED_TRACE("600 bytes: two pieces of 255, 90 kept");
        Rig rig;
        const std::string chunk = repeat("turn ", 120);
        EXPECT_EQ(rig.feed(SY_CHUNK_LATIN, chunk), SY_FEED_TAKEN);
        // Checked without calling end: the two full pieces run during the feed itself, and only
        // the last 90 bytes wait for more text.
        EXPECT_EQ(rig.texts(), (std::vector<std::string>{chunk.substr(0, 255), chunk.substr(255, 255)}));
        EXPECT_EQ(rig.buffered(), chunk.substr(510));
    }
    {
        SCOPED_TRACE("a chunk that does not fit behind the text runs it first");
        Rig rig;
        const std::string first = repeat("keep ", 40) + "keep";   // 204 bytes
        const std::string second = repeat("right ", 7) + "left";  // 46 bytes
        EXPECT_EQ(rig.feed(SY_CHUNK_LATIN, first), SY_FEED_TAKEN);
        EXPECT_EQ(rig.feed(SY_CHUNK_LATIN, second), SY_FEED_TAKEN);  // 204 + 1 + 46 = 251 fits
        EXPECT_TRUE(rig.spoken.empty());
        EXPECT_EQ(rig.feed(SY_CHUNK_LATIN, "onto"), SY_FEED_TAKEN);  // 251 + 1 + 4 > 255
        EXPECT_EQ(rig.texts(), (std::vector<std::string>{first + " " + second}));
        EXPECT_EQ(rig.buffered(), "onto");
    }
}

TEST(SyEnInst, FewerThanTwoBytesOfRoomRunFirst)
{
    // The mark takes one byte in the buffer, yet two must be free before it is added. With 253
    // bytes filled there are 255 - 253 = 2 left and it joins the text; with 254 or 255 the text
    // runs first and the mark starts the next buffer.
    for (uint32_t filled : {253u, 254u, 255u}) {
        SCOPED_TRACE(filled);
        Rig rig;
        const std::string text = repeat("turn ", 51).substr(0, filled);
        ASSERT_EQ(rig.feed(SY_CHUNK_LATIN, text), SY_FEED_TAKEN);
        ASSERT_EQ(rig.inst()->length, filled);
        EXPECT_EQ(rig.feed(SY_CHUNK_SYMBOL, Bytes{0xA3, 0xA3}), SY_FEED_TAKEN);  // ＃
        if (filled == 253) {
            EXPECT_TRUE(rig.spoken.empty());
            EXPECT_EQ(rig.buffered(), text + "#");
        } else {
            EXPECT_EQ(rig.texts(), (std::vector<std::string>{text}));
            EXPECT_EQ(rig.buffered(), "#");
        }
    }
}

TEST(SyEnInst, Symbols)
{
    // A mark goes straight behind the word with no blank, and the blank of the next Latin chunk
    // follows it, hence "turn- left". The ideographic space turns into a blank itself, so two
    // blanks result. A declined symbol leaves the buffer alone, and the words join as if it had
    // never been fed.
    struct Case {
        Bytes gbk;
        int32_t result;
        std::string text;  // after "turn", the symbol, "left"
    };
    const std::vector<Case> cases = {
        {{0xA3, 0xAD}, SY_FEED_TAKEN, "turn- left"},     // －
        {{0xA3, 0xA3}, SY_FEED_TAKEN, "turn# left"},     // ＃
        {{0xA3, 0xAA}, SY_FEED_TAKEN, "turn* left"},     // ＊
        {{0xA1, 0xA1}, SY_FEED_TAKEN, "turn  left"},     // 　
        {{0xA3, 0xAC}, SY_FEED_DECLINED, "turn left"},   // ，
        {{0xA1, 0xA3}, SY_FEED_DECLINED, "turn left"},   // 。
        {{0xA3, 0xAE}, SY_FEED_DECLINED, "turn left"},   // ．
        {{0xA3, 0xBD}, SY_FEED_DECLINED, "turn left"},   // ＝
        {{'-', '-'}, SY_FEED_DECLINED, "turn left"},
        {{0xA3}, SY_FEED_DECLINED, "turn left"},         // one byte
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Rig rig;
        rig.feed(SY_CHUNK_LATIN, "turn");
        EXPECT_EQ(rig.feed(SY_CHUNK_SYMBOL, c.gbk), c.result);
        rig.feed(SY_CHUNK_LATIN, "left");
        rig.end();
        EXPECT_EQ(rig.texts(), (std::vector<std::string>{c.text}));
    }
}

// "＃" and "＊" reach the sentence source as the marks it knows: a break of
// level 4 or 2 after the syllable before them.
TEST(SyEnInst, ProsodyMarksReachThePipeline)
{
    struct Case {
        Bytes gbk;
        uint8_t level;
    };
    for (const Case &c : {Case{{0xA3, 0xA3}, 4}, Case{{0xA3, 0xAA}, 2}}) {
        Rig rig;
        // With given prosody on, breaks come from the text alone, so the level found below must be
        // the mark's and not a predicted one.
        rig.set(syProp_GivenProsody, 1);
        rig.feed(SY_CHUNK_LATIN, "turn");
        rig.feed(SY_CHUNK_SYMBOL, c.gbk);
        rig.feed(SY_CHUNK_LATIN, "left");
        rig.end();
        ASSERT_EQ(rig.spoken.size(), 1u);
        const syEnUtt &u = *rig.spoken[0].utt;
        ASSERT_EQ(rig.spoken[0].words, (std::vector<std::string>{"turn", "left"}));
        // "turn" has one syllable, so its first syllable is also its last, the one that carries
        // the break after the word. A longer word would need its last syllable looked up instead.
        const uint16_t turn = u.words[0].firstSyllable;
        EXPECT_EQ(u.syllables[turn].breakAfter, c.level);
    }
}

TEST(SyEnInst, InlinePhoneAnnotations)
{
    const uint8_t vowel = oneByteSymbol(true);
    const uint8_t consonant = oneByteSymbol(false);
    {
        SCOPED_TRACE("after a word: [=...]");
        Rig rig;
        rig.feed(SY_CHUNK_LATIN, "turn");
        EXPECT_EQ(rig.feed(SY_CHUNK_TAG, annotation({consonant, vowel, consonant})), SY_FEED_TAKEN);
        // The double-byte brackets and equals sign become plain ones, written directly behind the
        // word with no blank, so the reading stays attached to "turn".
        EXPECT_EQ(rig.buffered(), std::string("turn[=") + char(consonant) + char(vowel) + char(consonant) + "]");
        rig.feed(SY_CHUNK_LATIN, "left");
        rig.end();
        ASSERT_EQ(rig.spoken.size(), 1u);
        EXPECT_EQ(rig.spoken[0].text,
                  std::string("turn[=") + char(consonant) + char(vowel) + char(consonant) + "] left");
    }
    {
        SCOPED_TRACE("seven bytes, one symbol");
        Rig rig;
        rig.feed(SY_CHUNK_LATIN, "turn");
        const Bytes seven = annotation({vowel});
        ASSERT_EQ(seven.size(), 7u);
        EXPECT_EQ(rig.feed(SY_CHUNK_TAG, seven), SY_FEED_TAKEN);
        EXPECT_EQ(rig.buffered(), std::string("turn[=") + char(vowel) + "]");
    }
    struct Refused {
        const char *what;
        bool buffered;
        Bytes chunk;
    };
    // The last two chunks are 8 bytes long, so their length alone cannot be what refuses them.
    // They fail on their form: the equals sign has to come directly after the opening bracket.
    const std::vector<Refused> refused = {
        {"six bytes", true, annotation({})},
        {"nothing buffered", false, annotation({vowel})},
        {"a control tag", true, {0xA3, 0xDB, 'z', '1', 0xA3, 0xDD, 0xA3, 0xDD}},
        {"equals as the first symbol", true, {0xA3, 0xDB, 'a', 0xA3, 0xBD, 'b', 0xA3, 0xDD}},
    };
    for (const Refused &r : refused) {
        SCOPED_TRACE(r.what);
        Rig rig;
        if (r.buffered)
            rig.feed(SY_CHUNK_LATIN, "turn");
        const std::string before = rig.buffered();
        EXPECT_EQ(rig.feed(SY_CHUNK_TAG, r.chunk), SY_FEED_DECLINED);
        EXPECT_EQ(rig.buffered(), before);
    }
    {
        SCOPED_TRACE("a reading with no room behind its word is dropped, not cut");
        Rig rig;
        const std::string text = repeat("turn ", 50);  // 250 bytes
        rig.feed(SY_CHUNK_LATIN, text);
        // The chunk counts as taken although nothing is stored. The buffer is not run to make room
        // either, since that would part the reading from the word it belongs to. Two brackets, the
        // equals sign and three symbols need 6 bytes where 255 - 250 = 5 are free; one symbol less
        // fits exactly.
        EXPECT_EQ(rig.feed(SY_CHUNK_TAG, annotation({vowel, vowel, vowel})), SY_FEED_TAKEN);  // needs 6 of 5
        EXPECT_EQ(rig.buffered(), text);
        EXPECT_EQ(rig.feed(SY_CHUNK_TAG, annotation({vowel, vowel})), SY_FEED_TAKEN);  // needs 5 of 5
        EXPECT_EQ(rig.buffered(), text + "[=" + char(vowel) + char(vowel) + "]");
    }
}

// The annotation's phones become syllables of the word before it.
TEST(SyEnInst, AnnotationPhonesReachTheUtterance)
{
    const uint8_t vowel = oneByteSymbol(true);
    uint8_t code[2] = {};
    int32_t count = 0;
    ASSERT_EQ(syEnPhone_Symbol(&vowel, 1, code, &count), 1);
    Rig plain;
    plain.feed(SY_CHUNK_LATIN, "turn");
    plain.end();
    // Built only after the plain rig has finished speaking, because each Rig constructor installs
    // its own observer.
    Rig annotated;
    annotated.feed(SY_CHUNK_LATIN, "turn");
    annotated.feed(SY_CHUNK_TAG, annotation({vowel}));
    annotated.end();
    ASSERT_EQ(plain.spoken.size(), 1u);
    ASSERT_EQ(annotated.spoken.size(), 1u);
    const syEnUtt &a = *annotated.spoken[0].utt;
    // The word gains one syllable: the annotation's phone, the last real one.
    EXPECT_EQ(a.words[0].syllables, plain.spoken[0].utt->words[0].syllables + 1u);
    // The last two phones of a record are its closing edge, so phoneCount - 3 is the last spoken
    // one. The next check shows that its syllable also begins there: the annotated vowel forms a
    // syllable by itself.
    EXPECT_EQ(a.phones[a.phoneCount - 3], code[0]);
    EXPECT_EQ(a.syllables[a.phoneToSyllable[a.phoneCount - 3]].firstPhone, a.phoneCount - 3);
}

TEST(SyEnInst, PhoneSymbolsInPiecesOf200)
{
    const uint8_t vowel = oneByteSymbol(true);
    Rig rig;
    rig.feed(SY_CHUNK_LATIN, "turn");
    const Bytes phones(450, vowel);
    EXPECT_EQ(rig.feed(SY_CHUNK_PHONES, phones), SY_FEED_TAKEN);
    // One sentence for the buffered "turn" and three for the phones: 450 = 200 + 200 + 50. The
    // last, short piece also runs within the feed, so the end call further down adds nothing.
    ASSERT_EQ(rig.spoken.size(), 4u);
    EXPECT_EQ(rig.spoken[0].text, "turn");  // the buffer ran first
    // Each piece: its phones between the edges (0, 252 ... 253, 0), one
    // syllable a vowel behind three sentinels each side, no words.
    const int32_t pieces[3] = {200, 200, 50};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const syEnUtt &u = *rig.spoken[1 + i].utt;
        // Two edge phones on each side add 4 to the phone count, and three sentinel syllables on
        // each side add 6 to the syllable count. The first piece thus has 204 phones and 206
        // syllables.
        EXPECT_EQ(u.phoneCount, pieces[i] + 4);
        EXPECT_EQ(u.syllableCount, pieces[i] + 6);
        EXPECT_EQ(u.wordCount, 0);
        EXPECT_TRUE(rig.spoken[1 + i].words.empty());
    }
    EXPECT_EQ(rig.inst()->length, 0u);
    rig.end();
    EXPECT_EQ(rig.spoken.size(), 4u);
    // Bytes that are no symbol give no utterance.
    EXPECT_EQ(rig.feed(SY_CHUNK_PHONES, Bytes{0x01, 0x02}), SY_FEED_TAKEN);
    EXPECT_EQ(rig.spoken.size(), 4u);
}

TEST(SyEnInst, OtherChunkTypesDeclined)
{
    Rig rig;
    rig.feed(SY_CHUNK_LATIN, "turn");
    for (uint32_t type : {0u, 3u, 5u, 6u, 7u, 8u, 9u, 11u, 12u, 13u, 15u, 200u}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(rig.feed(type, "left"), SY_FEED_DECLINED);
    }
    EXPECT_EQ(rig.feed(SY_CHUNK_LATIN, ""), SY_FEED_DECLINED);
    EXPECT_EQ(rig.buffered(), "turn");
    EXPECT_TRUE(rig.spoken.empty());
    // Declining a chunk is not a failure: the status word stays at 1 and the buffered word is
    // still there for the next text.
    EXPECT_EQ(rig.env->status, 1);
}

// A zero byte inside a chunk would end the text: it is buffered as a blank.
TEST(SyEnInst, ZeroBytesBecomeBlanks)
{
    Rig rig;
    rig.feed(SY_CHUNK_LATIN, Bytes{'t', 'u', 'r', 'n', 0, 'l', 'e', 'f', 't'});
    rig.end();
    ASSERT_EQ(rig.spoken.size(), 1u);
    EXPECT_EQ(rig.spoken[0].words, (std::vector<std::string>{"turn", "left"}));
}

// ---- The accessor table ----

TEST(SyEnAccess, HandOff)
{
    Rig rig;
    rig.set(syProp_Style, 1);
    rig.feed(SY_CHUNK_LATIN, "turn left onto");
    // The full stop inside this chunk makes the pipeline hand off two sentences from a single run,
    // which is what lets the test see the flags on the first and not on the second.
    rig.feed(SY_CHUNK_LATIN, "keep. right");
    rig.proc->textStart = -1;
    rig.proc->textEnd = -1;
    rig.end();
    ASSERT_EQ(rig.spoken.size(), 2u);
    // The text flags go with the first hand-off and are cleared.
    EXPECT_EQ(rig.spoken[0].access.textStart, -1);
    EXPECT_EQ(rig.spoken[0].access.textEnd, -1);
    EXPECT_EQ(rig.spoken[1].access.textStart, 0);
    EXPECT_EQ(rig.spoken[1].access.textEnd, 0);
    EXPECT_EQ(rig.proc->textStart, 0);
    EXPECT_EQ(rig.proc->textEnd, 0);
    for (const Spoken &s : rig.spoken) {
        const syBackAccess &a = s.access;
        const syEnUtt &u = *s.utt;
        EXPECT_EQ(a.style, 1u);
        EXPECT_EQ(s.voiceClass, SY_EN_VOICE_CLASS);
        EXPECT_EQ(a.query, 0u);
        EXPECT_EQ(a.askQuestion, &syEnQuestion_Ask);
        EXPECT_EQ(a.firstUnit(a.utt), 1u);
        // Phones 0 and phoneCount - 1 lie outside the units the back end walks. Unit 1 holds the
        // start code and unit phoneCount - 2 the end code, so the spoken phones lie strictly
        // between them.
        EXPECT_EQ(a.endUnit(a.utt), static_cast<uint32_t>(u.phoneCount - 2));
        EXPECT_EQ(a.unitCode(a.utt, a.endUnit(a.utt)), SY_EN_PHONE_END);
        EXPECT_EQ(a.unitCode(a.utt, 1), SY_EN_PHONE_START);
        EXPECT_EQ(a.slowDown(a.utt), 0u);
        for (int32_t p = 0; p < u.phoneCount; ++p) {
            EXPECT_EQ(a.unitSyllable(a.utt, static_cast<uint32_t>(p)), u.phoneToSyllable[p]) << p;
            EXPECT_EQ(a.unitCode(a.utt, static_cast<uint32_t>(p)), u.phones[p]) << p;
        }
        // The first index past the phones gets the "no syllable" answer instead of whatever lies
        // behind the table.
        EXPECT_EQ(a.unitSyllable(a.utt, static_cast<uint32_t>(u.phoneCount)), SY_BACK_NO_SYLLABLE);
        for (uint32_t syl = 0; syl <= 255; ++syl)
            EXPECT_EQ(a.syllableModel(a.utt, syl), SY_MODEL_LATIN);
        // unitDone answers nothing the back end reads; it must not touch the record.
        const syEnUtt before = u;
        // Runs far past the phones of these short sentences, so the comparison below also covers
        // calls with an index out of range.
        for (uint32_t p = 0; p < 800; ++p)
            a.unitDone(a.utt, p);
        EXPECT_EQ(std::memcmp(&before, &u, sizeof u), 0);
    }
    EXPECT_EQ(rig.spoken[0].words, (std::vector<std::string>{"turn", "left", "onto", "keep"}));
    EXPECT_EQ(rig.spoken[1].words, (std::vector<std::string>{"right"}));
}

TEST(SyEnAccess, EndUnitAndSlowDownOnSmallRecords)
{
    auto u = std::make_unique<syEnUtt>();
    std::memset(u.get(), 0, sizeof *u);
    syBackAccess a;
    syEnAccess_Fill(&a, u.get());
    // The end unit is the phone count less 2, never below 0 and never above SY_EN_MAX_PHONES - 2.
    // Counts of 0 to 2 and negative ones give 0, 3 gives 1, and 100000 is held to the upper limit,
    // so a damaged count cannot lead the back end out of the phone table.
    for (const auto &[count, end] : std::vector<std::pair<int32_t, uint32_t>>{
             {0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 2}, {-5, 0}, {100000, SY_EN_MAX_PHONES - 2}}) {
        u->phoneCount = count;
        EXPECT_EQ(a.endUnit(a.utt), end) << count;
    }
    for (const auto &[count, slow] : std::vector<std::pair<int32_t, uint32_t>>{{0, 0}, {1, 1}, {2, 0}, {7, 0}}) {
        u->syllableCount = count;
        EXPECT_EQ(a.slowDown(a.utt), slow) << count;
    }
}

// The spans the back end makes from the groups: the syllables of one word
// share a group, the next word starts a new one; isolating a span makes
// edges of the phones around it, and restoring leaves every byte of the
// record as it was.
TEST(SyEnAccess, GroupsAndSpanIsolation)
{
    Rig rig;
    rig.feed(SY_CHUNK_LATIN, "turn left onto the road keep right");
    rig.end();
    ASSERT_EQ(rig.spoken.size(), 1u);
    const syBackAccess &a = rig.spoken[0].access;
    syEnUtt &u = *rig.spoken[0].utt;
    // "onto": two syllables, one group.
    const syEnWord &onto = u.words[2];
    ASSERT_EQ(rig.spoken[0].words[2], "onto");
    ASSERT_EQ(onto.syllables, 2u);
    // Groups are compared by address, not by the text they point at, so two equal words next to
    // each other need different pointers to count as separate spans.
    const uint8_t *g0 = a.syllableText(a.utt, onto.firstSyllable);
    EXPECT_EQ(a.syllableText(a.utt, onto.firstSyllable + 1u), g0);
    EXPECT_NE(a.syllableText(a.utt, onto.firstSyllable - 1u), g0);  // "left"
    EXPECT_NE(a.syllableText(a.utt, onto.firstSyllable + 2u), g0);  // "the"
    EXPECT_EQ(a.syllableText(a.utt, 255), a.syllableText(a.utt, 300));

    // The back end's span loop (units first + 1 .. end - 1 grouped).
    const std::vector<uint8_t> original(reinterpret_cast<uint8_t *>(&u), reinterpret_cast<uint8_t *>(&u) + sizeof u);
    const uint32_t end = a.endUnit(a.utt);
    uint32_t spans = 0;
    // Starts one past the first unit, which holds the start edge. Each pass widens the span while
    // the next phone's syllable has the same group pointer, and stops short of the end unit.
    for (uint32_t first = a.firstUnit(a.utt) + 1u; first < end;) {
        const uint8_t *group = a.syllableText(a.utt, a.unitSyllable(a.utt, first));
        uint32_t last = first;
        while (last + 1u < end && a.syllableText(a.utt, a.unitSyllable(a.utt, last + 1u)) == group)
            ++last;
        // Isolation writes over the phones and syllables next to the span, and inside the sentence
        // these belong to the neighbouring words. It therefore has to be undone before the next
        // span is looked at, or that word would be read with edges in place of its own phones.
        a.isolateSpan(a.utt, first, last);
        EXPECT_EQ(u.phones[first - 1], SY_EN_PHONE_START) << first;
        EXPECT_EQ(u.phones[last + 1], SY_EN_PHONE_END) << last;
        const uint32_t s0 = u.phoneToSyllable[first];
        const uint32_t s1 = u.phoneToSyllable[last];
        EXPECT_EQ(u.syllables[s0 - 1].stress, SY_EN_STRESS_SENTINEL);
        EXPECT_EQ(u.syllables[s1 + 1].stress, SY_EN_STRESS_SENTINEL);
        EXPECT_EQ(u.syllables[s0 - 1].breakAfter, SY_EN_BREAK_EDGE);
        EXPECT_EQ(u.syllables[s1].breakAfter, SY_EN_BREAK_EDGE);
        a.restoreSpan(a.utt, first, last);
        EXPECT_EQ(std::memcmp(original.data(), &u, sizeof u), 0) << "span " << first << ".." << last;
        ++spans;
        first = last + 1u;
    }
    // One span a word (seven words).
    EXPECT_EQ(spans, 7u);
    // Odd spans (no phone or syllable on a side, reversed, out of range)
    // leave the record as it was too.
    for (const auto &[first, last] : std::vector<std::pair<uint32_t, uint32_t>>{
             {0, 3}, {5, 4}, {2, end + 1}, {1, 1}, {2, 100000}}) {
        a.isolateSpan(a.utt, first, last);
        a.restoreSpan(a.utt, first, last);
    }
    EXPECT_EQ(std::memcmp(original.data(), &u, sizeof u), 0);
}

// unitStart and unitEnd: the stretch around a syllable that no break of at
// least the level divides.
TEST(SyEnAccess, UnitStartAndEnd)
{
    // The record is zeroed and filled by hand, so only the syllable count and the breaks matter
    // here and no pipeline run can disturb the numbers.
    auto u = std::make_unique<syEnUtt>();
    std::memset(u.get(), 0, sizeof *u);
    // Syllables 0..9; breaks after: 2 -> 10, 4 -> 4, 6 -> 8, 9 is the last.
    u->syllableCount = 10;
    const uint8_t breaks[10] = {0, 0, 10, 1, 4, 0, 8, 1, 2, 10};
    for (int i = 0; i < 10; ++i)
        u->syllables[i].breakAfter = breaks[i];
    syBackAccess a;
    syEnAccess_Fill(&a, u.get());
    struct Case {
        uint32_t syl, level, start, end;
    };
    // The start moves back until the syllable before it has a break of at least the level; the end
    // moves forward to the first syllable that has one. For {5, 8}, going back passes 4 (break 4)
    // and 3 (break 1) and stops at 2 (break 10), so the start is 3; going forward, 6 has break 8,
    // so the end is 6. Level 11 matches nothing and gives the whole range 0 to 9. Syllable 50 is
    // treated as the last one, 9.
    const std::vector<Case> cases = {
        {5, 4, 5, 6}, {5, 8, 3, 6}, {4, 4, 3, 4}, {7, 4, 7, 9}, {7, 2, 7, 8},
        {7, 11, 0, 9}, {3, 1, 3, 3}, {50, 4, 7, 9}, {0, 10, 0, 2},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(a.unitStart(a.utt, c.syl, c.level), c.start) << c.syl << " " << c.level;
        EXPECT_EQ(a.unitEnd(a.utt, c.syl, c.level), c.end) << c.syl << " " << c.level;
    }
}

// ---- Failures ----

TEST(SyEnInst, FailingBackEndOrPipeline)
{
    {
        SCOPED_TRACE("the back end fails the status word at the first sentence");
        Rig rig;
        rig.failAtSentence = 1;
        EXPECT_EQ(rig.feed(SY_CHUNK_LATIN, "turn"), SY_FEED_TAKEN);
        // Feeding "turn" only buffered it, so the failure shows up here, when the new chunk forces
        // the run. The new text is then declined and not stored, and with the status word at 0
        // neither more text nor end hands off anything.
        EXPECT_EQ(rig.feed(SY_CHUNK_14, "left"), SY_FEED_DECLINED);
        EXPECT_EQ(rig.env->status, 0);
        EXPECT_EQ(rig.feed(SY_CHUNK_LATIN, "onto"), SY_FEED_DECLINED);
        rig.end();
        EXPECT_EQ(rig.spoken.size(), 1u);
    }
    {
        SCOPED_TRACE("phone symbols: the second piece fails");
        Rig rig;
        rig.failAtSentence = 2;
        // 600 symbols would make three pieces of 200. The second hand-off fails, the third piece
        // is never tried, and the whole chunk is reported as declined.
        EXPECT_EQ(rig.feed(SY_CHUNK_PHONES, Bytes(600, oneByteSymbol(true))), SY_FEED_DECLINED);
        EXPECT_EQ(rig.spoken.size(), 2u);
    }
    {
        SCOPED_TRACE("the pack's reads fail inside the pipeline");
        Rig rig;
        EXPECT_EQ(rig.feed(SY_CHUNK_LATIN, "turn"), SY_FEED_TAKEN);
        // Reads are made to fail only now, because creating the class reads the pack too and would
        // already have failed. The run then breaks off before any sentence reaches the back end.
        rig.memory.failReads = true;
        EXPECT_EQ(rig.feed(SY_CHUNK_14, "left"), SY_FEED_DECLINED);
        EXPECT_EQ(rig.env->status, 0);
        EXPECT_TRUE(rig.spoken.empty());
    }
    {
        SCOPED_TRACE("a scratch buffer smaller than the record");
        // Made without an instance so that the test can call begin itself with a buffer one byte
        // too small. The rig does not know this instance, so the test also has to release it.
        Rig rig({}, false);
        syProc *proc = rig.cls->ops->create(rig.cls);
        ASSERT_NE(proc, nullptr);
        proc->ops->begin(proc, rig.scratch.get(), sizeof(syEnUtt) - 1u);
        EXPECT_EQ(rig.env->status, 0);
        const uint8_t turn[] = {'t', 'u', 'r', 'n'};
        EXPECT_EQ(proc->ops->feed(proc, SY_CHUNK_LATIN, turn, 4), SY_FEED_DECLINED);
        proc->ops->release(proc);
    }
    {
        SCOPED_TRACE("an arena too small for the instance");
        Rig rig({}, false);
        const uint32_t space = syHeap_FreeSpace(rig.env->arena);
        // Takes the free space except for 64 bytes, so the class exists but its instance no longer
        // fits. The block is given back with the same size it was taken with, before the rig
        // releases the class and closes the arena.
        void *fill = syHeap_Alloc(rig.env->arena, space - 64u);
        ASSERT_NE(fill, nullptr);
        EXPECT_EQ(rig.cls->ops->create(rig.cls), nullptr);
        EXPECT_EQ(rig.env->status, 0);
        syHeap_Free(rig.env->arena, fill, space - 64u);
    }
}

}  // namespace
