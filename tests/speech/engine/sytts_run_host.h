// A host of the speech engine's interface for the run and pull suites: an
// instance over a builder-made pack, recording output, input and
// notification callbacks, and a scripted preprocessor that can stand in for
// the instance's own during a test.
//
// The scripted preprocessor writes the blocks a test gives through the
// instance's output channel (format, start notice, blocks) and reads the
// input through the instance's byte source, keeping every mapped count and
// byte; its labelling passes record their order, the bytes they read and
// answer what the test says. It is swapped in for the instance's own
// preprocessor and swapped back before the instance is destroyed.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "speech/engine/api/sy_tts_instance.h"
#include "speech/engine/data/sy_props.h"
#include "speech/engine/sytts.h"
#include "tests/speech/engine/api_packs.h"
#include "tests/speech/engine/pack_fixture.h"

namespace navi::speechtest {

constexpr uint32_t kHostPcm16k = SYTTS_FORMAT_16K_S16;

struct OutBlock {
    uint32_t code;
    std::vector<uint8_t> bytes;
};

struct ScriptedPrep;

// An instance over one pack in a heap of its own, with the engine's user
// data pointing back here.
struct Host {
    MemoryPack pack;
    std::vector<uint64_t> heap;
    syHandle h = nullptr;
    syStatus created = 0xFFFFFFFFu;
    ScriptedPrep *swapped = nullptr;
    syPrep *ownPrep = nullptr;
    void *owner = nullptr;  // a test's own record around the host

    // Output callback: every block kept; onOutput decides the answer.
    std::vector<OutBlock> out;
    std::function<int(Host &, uint32_t code, uint32_t length)> onOutput;
    // Input callback: onInput fills (dest, *size) and answers.
    std::function<int(Host &, uint8_t *dest, uint32_t *size)> onInput;
    std::vector<uint32_t> inputRooms;  // the room offered at each call

    // Sets onInput to deliver the pieces, one a call, then the end (1).
    void deliver(std::vector<std::string> pieces)
    {
        onInput = [pieces = std::move(pieces), next = size_t{0}](Host &, uint8_t *dest, uint32_t *size) mutable {
            if (next >= pieces.size()) return 1;
            const std::string &d = pieces[next++];
            std::memcpy(dest, d.data(), d.size());
            *size = (uint32_t)d.size();
            return 0;
        };
    }

    explicit Host(std::vector<uint8_t> bytes = minimalPack(), uint32_t heapBytes = 200000)
        : pack(std::move(bytes)), heap(heapBytes / sizeof(uint64_t))
    {
        pack.bound = 512;  // the carved cache reads whole 512-byte blocks
        syResPackDesc d = pack.desc();
        created = syTTS_CreateG(&h, heap.data(), heapBytes, this, &d, 1, 0);
        if (created == SYTTS_OK) {
            EXPECT_EQ(syTTS_SetParam(h, SYTTS_PARAM_OUTPUT_CB, (intptr_t)&Host::outputCb), SYTTS_OK);
        }
    }
    ~Host();
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    syTTS *inst() const { return static_cast<syTTS *>(h); }

    static int outputCb(void *user, uint32_t code, const void *data, uint32_t length)
    {
        auto *self = static_cast<Host *>(user);
        const auto *p = static_cast<const uint8_t *>(data);
        self->out.push_back({code, std::vector<uint8_t>(p, p + length)});
        return self->onOutput ? self->onOutput(*self, code, length) : 0;
    }
    static int inputCb(void *user, void *dest, uint32_t *size)
    {
        auto *self = static_cast<Host *>(user);
        self->inputRooms.push_back(*size);
        return self->onInput ? self->onInput(*self, static_cast<uint8_t *>(dest), size) : 1;
    }

    // The PCM blocks (start notices left out) and their bytes in a row.
    std::vector<OutBlock> pcm() const
    {
        std::vector<OutBlock> v;
        for (const OutBlock &b : out)
            if (b.code != SYTTS_FORMAT_NOTICE) v.push_back(b);
        return v;
    }
    std::vector<uint8_t> pcmBytes() const
    {
        std::vector<uint8_t> v;
        for (const OutBlock &b : pcm()) v.insert(v.end(), b.bytes.begin(), b.bytes.end());
        return v;
    }
};

// Stands in for the instance's preprocessor.
struct ScriptedPrep {
    // The record the instance sees (its first member is the ops table).
    struct Record {
        syPrep base;
        ScriptedPrep *owner;
    } rec;
    Host *host = nullptr;
    // The run: blocks written through the channel after its format and
    // start notice; or a script of its own.
    std::vector<std::vector<uint8_t>> blocks;
    std::function<void(ScriptedPrep &)> onRun;
    bool readInput = false;            // the run reads the whole input first
    std::vector<uint32_t> mapped;      // counts the byte source gave per map
    std::vector<uint8_t> input;        // the bytes read
    // Labelling.
    uint32_t resetAnswer = 1;
    uint32_t passAnswer[4] = {0, 0, 0, 0};  // collect, check, align, write
    std::vector<std::string> passes;        // "collect:<bytes>" ...
    std::function<void(ScriptedPrep &, const char *pass)> onPass;
    std::vector<uint32_t> alignModes;
    uint32_t writeSize = 0;            // *size seen by writeLabel
    const void *writeText = nullptr;
    uint32_t writeLength = 0;

    explicit ScriptedPrep(Host &h) : host(&h)
    {
        static const syPrepOps ops = {destroy, run, resetLabel, collect, check, align, write};
        rec.base.ops = &ops;
        rec.owner = this;
        h.ownPrep = h.inst()->prep;
        h.inst()->prep = &rec.base;
        h.swapped = this;
    }
    ~ScriptedPrep()
    {
        if (host != nullptr && host->swapped == this) {
            host->inst()->prep = host->ownPrep;
            host->swapped = nullptr;
        }
    }
    ScriptedPrep(const ScriptedPrep &) = delete;
    ScriptedPrep &operator=(const ScriptedPrep &) = delete;

    static ScriptedPrep *self(syPrep *p) { return reinterpret_cast<Record *>(p)->owner; }
    syTTS *inst() const { return host->inst(); }

    // Everything the byte source gives, recording each mapped count.
    std::vector<uint8_t> readAll()
    {
        std::vector<uint8_t> bytes;
        syByteSource *src = &inst()->source;
        for (;;) {
            const uint8_t *p = nullptr;
            const uint32_t n = src->ops->map(src, &p);
            mapped.push_back(n);
            if (n == 0) break;
            bytes.insert(bytes.end(), p, p + n);
            src->ops->consume(src, n);
        }
        return bytes;
    }
    // Writes the test's blocks as the processors do.
    void speak()
    {
        syOutChannel *ch = &inst()->out;
        syOut_SetFormat(ch, kHostPcm16k);
        syOut_Start(ch);
        for (std::vector<uint8_t> b : blocks) syOut_Write(ch, b.data(), (uint32_t)b.size());
    }

    static void destroy(syPrep *) {}
    static void run(syPrep *p)
    {
        ScriptedPrep *s = self(p);
        if (s->readInput) s->input = s->readAll();
        if (s->onRun)
            s->onRun(*s);
        else
            s->speak();
        syParam_Broadcast(s->inst()->env, &s->inst()->head, syProp_State, 0);
    }
    static uint32_t resetLabel(syPrep *p) { return self(p)->resetAnswer; }
    uint32_t pass(const char *name, uint32_t answer, bool reads)
    {
        std::string entry = name;
        if (reads) {
            const std::vector<uint8_t> b = readAll();
            entry += ":" + std::string(b.begin(), b.end());
        }
        passes.push_back(entry);
        if (onPass) onPass(*this, name);
        return answer;
    }
    static uint32_t collect(syPrep *p) { return self(p)->pass("collect", self(p)->passAnswer[0], true); }
    static uint32_t check(syPrep *p) { return self(p)->pass("check", self(p)->passAnswer[1], true); }
    static uint32_t align(syPrep *p, uint32_t exact)
    {
        self(p)->alignModes.push_back(exact);
        return self(p)->pass("align", self(p)->passAnswer[2], false);
    }
    static uint32_t write(syPrep *p, const void *text, uint32_t length, void *, uint32_t *size, uint32_t)
    {
        ScriptedPrep *s = self(p);
        s->writeText = text;
        s->writeLength = length;
        s->writeSize = *size;
        return s->pass("write", s->passAnswer[3], false);
    }
};

inline Host::~Host()
{
    if (swapped != nullptr) {
        inst()->prep = ownPrep;
        swapped->host = nullptr;
    }
    if (h != nullptr && created == SYTTS_OK) {
        EXPECT_EQ(syTTS_Destroy(h), SYTTS_OK);
    }
}

}  // namespace navi::speechtest
