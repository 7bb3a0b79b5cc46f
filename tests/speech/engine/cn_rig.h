// What the Chinese processor's tests run in: a voice pack made in memory by
// the project's writers (a Mandarin lexicon of a few characters, speaker 3's
// sub-pack, the rule pack of user mode 0), an engine heap with the output
// channel (ProcRig), the processor class and one instance of it, and the
// scratch buffer the router would give begin. The recording back end and
// Latin reader of navi_fake_speechfront stand behind it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "speech/engine/chinese/sy_cn_class.h"
#include "speech/engine/chinese/sy_cn_lex.h"
#include "speech/engine/chinese/sy_cn_private.h"
#include "speech/engine/data/sy_cn_syllables.h"
#include "speech/engine/data/sy_engine_data.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_props.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_res.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/fakes/fake_speechfront.h"
#include "tests/fakes/fake_speechfront_back.h"
#include "tests/speech/engine/pack_fixture.h"
#include "tests/speech/engine/proc_rig.h"
#include "tools/irf/container.h"
#include "tools/irf/lexicons.h"
#include "tools/irf/minrules.h"
#include "tools/irf/rules.h"

namespace navi::speechtest::cn {

inline std::vector<uint8_t> must(std::optional<std::vector<uint8_t>> bytes, const std::string &error, const char *what)
{
    if (!bytes) {
        std::fprintf(stderr, "cn_rig: %s: %s\n", what, error.c_str());
        std::abort();
    }
    return std::move(*bytes);
}

// The GBK code (first byte high) of one character given in UTF-8.
inline uint16_t gbk(const std::string &utf8)
{
    const std::vector<uint8_t> b = navi::fake::speechfront::toGbk(utf8);
    if (b.size() != 2) {
        std::fprintf(stderr, "cn_rig: %s is no GBK character\n", utf8.c_str());
        std::abort();
    }
    return static_cast<uint16_t>(b[0] << 8 | b[1]);
}

// A Mandarin syllable code: the table row of form and the tone digit.
inline uint16_t syllable(const char *form, uint32_t digit)
{
    const uint32_t row = sySyl_FindMandarin(form, static_cast<uint32_t>(std::strlen(form)));
    if (row == SY_CN_NONE) {
        std::fprintf(stderr, "cn_rig: no syllable %s\n", form);
        std::abort();
    }
    return static_cast<uint16_t>((row + 1u) << 4 | digit);
}

// The fixture lexicon: 中 (zhong4 listed first, then zhong1), 国 guo2,
// 你 ni3, 好 hao3, and the word 中国.
inline std::vector<uint8_t> fixtureLexicon()
{
    irf::CnLexicon lex;
    lex.posStrings = {"n"};
    irf::CnChar zhong;
    zhong.code = gbk("中");
    zhong.readings = {syllable("zhong", 4), syllable("zhong", 1)};
    irf::CnWord zhongguo;
    zhongguo.rest = {gbk("国")};
    zhongguo.readings = std::vector<uint8_t>{1, 0};
    zhong.words.push_back(zhongguo);
    irf::CnChar guo;
    guo.code = gbk("国");
    guo.readings = {syllable("guo", 2)};
    irf::CnChar ni;
    ni.code = gbk("你");
    ni.readings = {syllable("ni", 3)};
    irf::CnChar hao;
    hao.code = gbk("好");
    hao.readings = {syllable("hao", 3)};
    lex.characters = {zhong, guo, ni, hao};
    std::string error;
    return must(irf::writeChineseLexicon(lex, &error), error, "Chinese lexicon");
}

// A section of a pack: identifier and bytes.
struct Section {
    const syResId *id;
    std::vector<uint8_t> bytes;
};

// Rule pack of user mode 0, the Mandarin lexicon (bytes as given; none when
// empty), the extra sections, speaker 3's sub-pack (with the Cantonese
// marker when cantonese is set).
inline std::vector<uint8_t> cnPack(const std::vector<uint8_t> &lexicon, const std::vector<Section> &extra = {},
                                   bool cantonese = false)
{
    std::string error;
    irf::PackWriter pack;
    pack.add(syId_RulesMode0, must(irf::writeRulePack(irf::minimalRulePack(), &error), error, "rule pack"));
    if (!lexicon.empty())
        pack.add(syId_LexiconMandarin, lexicon);
    for (const Section &s : extra)
        pack.add(*s.id, s.bytes);
    irf::PackWriter voice;
    if (cantonese)
        voice.add(syId_CantoneseMarker, std::vector<uint8_t>(4, 0));
    pack.addSubPack(syId_Speaker3, voice);
    return pack.bytes();
}

struct CnRig {
    ProcRig rig;
    MemoryPack pack;
    syResPack resPack{};
    syResPackList *list = nullptr;
    syProcClass *cls = nullptr;
    syProc *proc = nullptr;
    std::vector<uint64_t> scratch = std::vector<uint64_t>(sizeof(syCnUtt) / 8 + 1);

    // Opens the class over the pack (speaker 3, Chinese internal language,
    // the recording listener after the class).
    void open(std::vector<uint8_t> bytes = cnPack(fixtureLexicon()))
    {
        navi::fake::reset();
        pack.bytes = std::move(bytes);
        rig.open();
        const syResPackDesc desc = pack.desc();
        syRes_PackOpen(&resPack, &desc);
        list = syRes_OpenPackList(rig.env, &resPack, 1);
        ASSERT_NE(list, nullptr);
        cls = syCnClass_Create(rig.env, list, &rig.ch, &rig.head);
        ASSERT_NE(cls, nullptr);
        rig.listen();
        rig.broadcast(syProp_InternalLanguage, reinterpret_cast<intptr_t>(syData_LangChinese));
        speaker(3);
    }

    void speaker(int32_t n)
    {
        rig.broadcast(syProp_Speaker, reinterpret_cast<intptr_t>(syData_SpeakerId(n)));
    }

    syCnClass *klass() { return reinterpret_cast<syCnClass *>(cls); }
    syCnInst *inst() { return reinterpret_cast<syCnInst *>(proc); }
    syCnUtt *utt() { return reinterpret_cast<syCnUtt *>(scratch.data()); }

    // An instance, begun.
    void start()
    {
        proc = cls->ops->create(cls);
        ASSERT_NE(proc, nullptr);
        proc->ops->begin(proc, scratch.data(), static_cast<uint32_t>(scratch.size() * 8));
        ASSERT_TRUE(syEnv_Ok(rig.env));
    }

    int32_t feed(uint32_t type, const std::vector<uint8_t> &bytes)
    {
        return proc->ops->feed(proc, type, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    int32_t feed(uint32_t type, const std::string &utf8) { return feed(type, navi::fake::speechfront::toGbk(utf8)); }

    // The router's end of a text: both flags set.
    void end()
    {
        proc->textStart = -1;
        proc->textEnd = -1;
        proc->ops->end(proc);
    }

    void close()
    {
        if (proc != nullptr)
            proc->ops->release(proc);
        proc = nullptr;
        rig.unlisten();
        if (cls != nullptr)
            cls->ops->release(cls);
        cls = nullptr;
        if (list != nullptr)
            syRes_ClosePackList(rig.env, list);
        list = nullptr;
        rig.close();
    }
};

// The rig of one step of the front end run by hand: an engine heap of
// heapWords 8-byte words, a pack made in memory with its list open on the
// heap, a pipeline of one language and a Chinese run over its own text,
// laid out by the suite. The suite's rig releases its step; the heap and
// the pack live as long as the rig.
struct StepRig {
    std::vector<uint64_t> heap;
    syEnv *env = nullptr;
    MemoryPack memory;
    syResPack pack{};
    syResPackList *list = nullptr;
    syCnPipe pipe{};
    std::unique_ptr<syCnRun> run = std::make_unique<syCnRun>();
    uint8_t text[SY_CN_RUN_BYTES + 2] = {};

    explicit StepRig(size_t heapWords) : heap(heapWords) {}
    StepRig(const StepRig &) = delete;
    StepRig &operator=(const StepRig &) = delete;

    // Opens the heap and the list of the pack bytes, read through
    // read(host, ...) when read is given, else straight from memory; the
    // pipeline takes the language kind and the run is emptied.
    void openPack(std::vector<uint8_t> bytes, uint8_t kind = SY_CN_LANG_MANDARIN, void *host = nullptr,
                  syReadCB read = nullptr)
    {
        memory.bytes = std::move(bytes);
        syHeap_Open(&env, heap.data(), static_cast<uint32_t>(heap.size() * 8));
        syResPackDesc desc = memory.desc();
        if (read != nullptr) {
            desc.host = host;
            desc.read = read;
        }
        syRes_PackOpen(&pack, &desc);
        list = syRes_OpenPackList(env, &pack, 1);
        pipe.kind = kind;
        std::memset(run.get(), 0, sizeof(syCnRun));
        run->kind = 1;
        run->text = text;
    }

    // The GBK bytes become the run's text, a slot for every two of them
    // (their fields left to the suite); the count of slots.
    size_t setText(const std::vector<uint8_t> &bytes)
    {
        std::memcpy(text, bytes.data(), bytes.size());
        run->pending = static_cast<uint8_t>(bytes.size());
        run->slotCount = static_cast<uint8_t>(bytes.size() / 2);
        return bytes.size() / 2;
    }

    // The pack's Mandarin lexicon into the pipeline (expected to open).
    void openLexicon()
    {
        EXPECT_EQ(syCnLex_Open(env, &pipe.lex, list, 3), -1);
        EXPECT_NE(pipe.lex.item, nullptr);
    }

    // The lexicon entry of the word of count characters at the text's byte
    // offset (0: none).
    uint32_t entryAt(uint32_t offset, uint32_t count)
    {
        syCnLexMatch m{};
        EXPECT_EQ(syCnLex_Match(env, &pipe.lex, text + offset, count, count, &m), -1);
        return m.ref[count - 1];
    }

    // One field of every slot of the run, in order.
    template <typename Field>
    std::vector<int> column(Field field) const
    {
        std::vector<int> out;
        for (uint32_t i = 0; i < run->slotCount; ++i)
            out.push_back(static_cast<int>(field(run->slots[i])));
        return out;
    }
};

// A word of a run built by hand: its characters (UTF-8), its part-of-speech
// code and the tone of each syllable (first tone where none is given).
struct RunWord {
    std::string chars;
    uint8_t pos;
    std::vector<uint8_t> tones;
};

// Lays the words into the run as segmentation and the rhythm rules leave it:
// the GBK text from offset 0, one Chinese slot a character, each word one
// rhythm unit of its own length; slot count and pending bytes set.
inline void layWords(syCnRun *run, const std::vector<RunWord> &words)
{
    uint32_t at = 0;
    for (const RunWord &w : words) {
        const std::vector<uint8_t> b = navi::fake::speechfront::toGbk(w.chars);
        const uint32_t len = static_cast<uint32_t>(b.size() / 2);
        ASSERT_LE(2 * (at + len), SY_CN_RUN_BYTES);
        std::memcpy(run->text + 2 * at, b.data(), b.size());
        for (uint32_t k = 0; k < len; ++k) {
            syCnSlot &s = run->slots[at + k];
            s.syl.textOffset = static_cast<uint8_t>(2 * (at + k));
            s.syl.script = SY_CN_SCRIPT_CHINESE;
            s.syl.tone = k < w.tones.size() ? w.tones[k] : static_cast<uint8_t>(SY_CN_TONE_1);
            s.syl.pos = w.pos;
            s.wordLen = static_cast<int8_t>(k == 0 ? static_cast<int>(len) : -static_cast<int>(k));
            s.rhythm = s.wordLen;
            s.stage = SY_CN_STAGE_SEGMENTED;
        }
        at += len;
    }
    run->slotCount = static_cast<uint8_t>(at);
    run->pending = static_cast<uint8_t>(2 * at);
}

// The characters of a sentence as UTF-8.
inline std::string textOf(const navi::fake::speechback::Sentence &s)
{
    return navi::fake::speechfront::fromGbk(reinterpret_cast<const uint8_t *>(s.text.data()), s.text.size());
}

// The texts of all sentences spoken, joined by "|".
inline std::string spoken()
{
    std::string out;
    for (const auto &s : navi::fake::speechback::sentences()) {
        if (!out.empty())
            out += '|';
        out += textOf(s);
    }
    return out;
}

}  // namespace navi::speechtest::cn
