// What the tag, pause and letter-sound processors run in for their tests: an
// engine heap, the parameter list with the channel's own listener, a neutral
// 16 kHz output channel whose blocks a recording host callback keeps, the
// output-voice filter, and a recording listener added after the processor's
// class (so it hears every broadcast first, with the value passed on).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "speech/engine/backend/sy_out.h"
#include "speech/engine/chain/sy_filter.h"
#include "speech/engine/chain/sy_proc.h"
#include "speech/engine/frame/sy_env.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_param.h"
#include "speech/engine/sytts.h"
#include "tests/speech/engine/pack_fixture.h"
#include "tests/speech/engine/sound_fixture.h"

namespace navi::speechtest {

struct Heard {
    const char *name;
    intptr_t value;
    bool operator==(const Heard &o) const { return name == o.name && value == o.value; }
};

struct HostBlock {
    uint32_t code;
    std::vector<uint8_t> bytes;
};

// A host callback's block kept in blocks.
inline int keepBlock(std::vector<HostBlock> &blocks, uint32_t code, const void *data, uint32_t length)
{
    const auto *p = static_cast<const uint8_t *>(data);
    blocks.push_back({code, std::vector<uint8_t>(p, p + length)});
    return 0;
}

// The 16-bit samples of all sample blocks (format codes other than the
// notice), in order.
inline std::vector<int16_t> samplesOf(const std::vector<HostBlock> &blocks)
{
    std::vector<int16_t> s;
    for (const HostBlock &b : blocks) {
        if (b.code == SYTTS_FORMAT_NOTICE)
            continue;
        for (size_t i = 0; i + 1 < b.bytes.size(); i += 2)
            s.push_back(static_cast<int16_t>(b.bytes[i] | (b.bytes[i + 1] << 8)));
    }
    return s;
}

// The tag text "［" + inner + "］" in GBK (inner is ASCII).
inline std::vector<uint8_t> tagBytes(const std::string &inner)
{
    std::vector<uint8_t> t{0xA3, 0xDB};
    t.insert(t.end(), inner.begin(), inner.end());
    t.push_back(0xA3);
    t.push_back(0xDD);
    return t;
}

struct ProcRig {
    std::vector<uint64_t> heap = std::vector<uint64_t>(256 * 1024 / 8);
    syEnv *env = nullptr;
    syParamListener *head = nullptr;
    syOutChannel ch{};
    int32_t runState = 1;
    syPublicValues publicValues{};
    syFilter *filter = nullptr;
    std::vector<HostBlock> blocks;
    std::vector<Heard> heard;
    uint32_t listeners = 0;  // added by listen()

    // Heap, list, channel (format 16 kHz 16-bit) with its listener, filter.
    void open()
    {
        syHeap_Open(&env, heap.data(), static_cast<uint32_t>(heap.size() * 8));
        ASSERT_NE(env, nullptr);
        env->publicValues = &publicValues;
        syParam_InitList(&head);
        neutralChannel(ch, env, &ProcRig::output, this, &runState);
        syOut_SetFormat(&ch, SYTTS_FORMAT_16K_S16);
        syParam_AddListener(env, &head, syOut_OnParam, &ch);
        filter = createOutputFilter(env, &head, &ch);
        ASSERT_NE(filter, nullptr);
    }

    // The recording listener: add it after the classes under test.
    void listen()
    {
        syParam_AddListener(env, &head, &ProcRig::record, this);
        ++listeners;
    }

    void unlisten()
    {
        for (; listeners > 0; --listeners)
            syParam_RemoveListener(env, &head);
    }

    // Filter, the channel's listener, the environment (the caller released
    // its classes and called unlisten first).
    void close()
    {
        filter->ops->release(filter);
        syParam_RemoveListener(env, &head);
        EXPECT_EQ(head, nullptr);
        syHeap_Close(env);
    }

    void broadcast(const char *name, intptr_t value) { syParam_Broadcast(env, &head, name, value); }

    static int output(void *user, uint32_t code, const void *data, uint32_t length)
    {
        return keepBlock(static_cast<ProcRig *>(user)->blocks, code, data, length);
    }

    static void record(syEnv *, void *data, const char *name, intptr_t value)
    {
        static_cast<ProcRig *>(data)->heard.push_back({name, value});
    }

    // Bytes of the sample blocks (format codes other than the notice).
    size_t pcmBytes() const
    {
        size_t n = 0;
        for (const HostBlock &b : blocks)
            n += b.code != SYTTS_FORMAT_NOTICE ? b.bytes.size() : 0;
        return n;
    }

    // The 16-bit samples of all sample blocks, in order.
    std::vector<int16_t> samples() const { return samplesOf(blocks); }
};

// A test of one processor class and one instance of it in a ProcRig. The
// fixture's SetUp opens the rig and hands start() the class.
class ProcTest : public ::testing::Test {
protected:
    ProcRig rig;
    syProcClass *cls = nullptr;
    syProc *proc = nullptr;

    // Takes the class and creates the instance; with listen, the recording
    // listener goes on between the two.
    void start(syProcClass *created, bool listen)
    {
        cls = created;
        ASSERT_NE(cls, nullptr);
        if (listen)
            rig.listen();
        proc = cls->ops->create(cls);
        ASSERT_NE(proc, nullptr);
    }

    void TearDown() override
    {
        if (proc != nullptr)
            proc->ops->release(proc);
        rig.unlisten();
        if (cls != nullptr)
            cls->ops->release(cls);
        rig.close();
    }
};

// Begin, one chunk, end on an instance; returns the feed's result.
inline int32_t feedOne(syProc *proc, uint32_t type, const std::vector<uint8_t> &bytes)
{
    std::vector<uint8_t> scratch(64);
    proc->ops->begin(proc, scratch.data(), static_cast<uint32_t>(scratch.size()));
    const int32_t r = proc->ops->feed(proc, type, bytes.data(), static_cast<uint32_t>(bytes.size()));
    proc->textStart = -1;
    proc->textEnd = -1;
    proc->ops->end(proc);
    return r;
}

// An engine instance through the interface, over one builder-made pack
// (no cache: the heap is large enough to carve one), its output kept.
struct ApiHost {
    MemoryPack pack;
    std::vector<uint64_t> heap = std::vector<uint64_t>(400000 / 8);
    syHandle h = nullptr;
    std::vector<HostBlock> blocks;

    explicit ApiHost(std::vector<uint8_t> bytes) : pack(std::move(bytes)) { pack.bound = 512; }

    syStatus create()
    {
        const syResPackDesc d = pack.desc();
        const syStatus s =
            syTTS_CreateG(&h, heap.data(), static_cast<uint32_t>(heap.size() * 8), this, &d, 1, 0);
        if (s == SYTTS_OK)
            syTTS_SetParam(h, SYTTS_PARAM_OUTPUT_CB, reinterpret_cast<intptr_t>(&ApiHost::output));
        return s;
    }

    ~ApiHost()
    {
        if (h != nullptr) {
            EXPECT_EQ(syTTS_Destroy(h), SYTTS_OK);
        }
    }

    static int output(void *user, uint32_t code, const void *data, uint32_t length)
    {
        return keepBlock(static_cast<ApiHost *>(user)->blocks, code, data, length);
    }

    std::vector<int16_t> samples() const { return samplesOf(blocks); }
};

}  // namespace navi::speechtest
