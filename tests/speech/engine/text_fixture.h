// Fixtures of the text-intake tests (decoders, mapper, preprocessor, rules,
// readings, labelling): byte sources over a buffer, packs of writer-made
// sections opened as the creators take them, a recording chunk router, a
// null output filter and the rig that holds them together. The engine heap,
// listener list, channel and recording listener are ProcRig's
// (proc_rig.h); packs in memory are MemoryPack's (pack_fixture.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "speech/engine/api/sy_input.h"
#include "speech/engine/chain/sy_filter.h"
#include "speech/engine/chain/sy_router.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/frame/sy_res.h"
#include "tests/speech/engine/pack_fixture.h"
#include "tests/speech/engine/proc_rig.h"
#include "tools/irf/container.h"

namespace navi::speechtest {

// ---- Byte sources ----

// The text as the decoders read it: map hands out at most step bytes from
// the current position (step 0: everything left), consume moves on. step 1
// hands out one byte at a time, below the two bytes the engine's own source
// promises before the end: a decoder must give the same runs all the same
// (its pending state carries the rest). Every call is counted.
struct BufferSource {
    syByteSource base;  // ops first
    std::vector<uint8_t> bytes;
    uint32_t pos = 0;
    uint32_t step = 0;
    uint32_t maps = 0;
    uint32_t consumes = 0;
    uint32_t seeks = 0;
    uint32_t lastMapped = 0;  // the count the last map handed out

    explicit BufferSource(std::vector<uint8_t> text = {}, uint32_t stepBytes = 0)
        : base{&kOps}, bytes(std::move(text)), step(stepBytes)
    {
    }
    BufferSource(const BufferSource &) = delete;
    BufferSource &operator=(const BufferSource &) = delete;

    syByteSource *source() { return &base; }

    // A new text from its start (the counters are kept).
    void setText(std::vector<uint8_t> text)
    {
        bytes = std::move(text);
        pos = 0;
    }

    static BufferSource *self(syByteSource *src) { return reinterpret_cast<BufferSource *>(src); }

    static uint32_t position(syByteSource *src) { return self(src)->pos; }
    static void seek(syByteSource *src, uint32_t p)
    {
        BufferSource *s = self(src);
        ++s->seeks;
        s->pos = p < s->bytes.size() ? p : static_cast<uint32_t>(s->bytes.size());
    }
    static uint32_t map(syByteSource *src, const uint8_t **out)
    {
        BufferSource *s = self(src);
        ++s->maps;
        uint32_t n = static_cast<uint32_t>(s->bytes.size()) - s->pos;
        if (s->step != 0 && n > s->step)
            n = s->step;
        *out = n == 0 ? nullptr : s->bytes.data() + s->pos;
        s->lastMapped = n;
        return n;
    }
    static void consume(syByteSource *src, uint32_t n)
    {
        BufferSource *s = self(src);
        ++s->consumes;
        if (n > s->lastMapped) {
            ADD_FAILURE() << "consume of " << n << " bytes after a map of " << s->lastMapped;
            n = s->lastMapped;
        }
        s->pos += n;
        s->lastMapped -= n;
    }

    static constexpr syByteSourceOps kOps = {&BufferSource::position, &BufferSource::seek, &BufferSource::map,
                                             &BufferSource::consume};
};

// ---- Packs ----

// One section of a test pack.
struct Section {
    syResId id;
    std::vector<uint8_t> bytes;
};

// A container holding the sections in order (tools/irf's writer).
inline std::vector<uint8_t> textPack(const std::vector<Section> &sections)
{
    irf::PackWriter w;
    for (const Section &s : sections)
        w.add(s.id, s.bytes);
    return w.bytes();
}

// The bytes of a file (empty when it cannot be read), e.g. a voice pack of
// the data set the build wrote.
inline std::vector<uint8_t> readFileBytes(const std::string &path)
{
    std::vector<uint8_t> bytes;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return bytes;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
}

#ifdef NAVI_DATA_SET
// The data set's voice pack of a speaker ("XiaoYan", "Catherine").
inline std::string dataSetPackPath(const std::string &speaker)
{
    return std::string(NAVI_DATA_SET) + "/Dialect/" + speaker + "/Resource.irf";
}
#endif

// ---- Chunk router and output filter ----

// A chunk router that records what the preprocessor does to it. Its record
// is a real syRouter (textStart, textEnd and env are read and written as on
// the real one); nothing is created or played.
struct RecordingRouter {
    enum class Kind { Reset, Feed, End };
    struct Call {
        Kind kind;
        uint32_t type;              // Feed
        std::vector<uint8_t> bytes; // Feed
        bool byDefault;             // Feed: while the default reading was on
        int32_t textEnd;            // the record's textEnd at the call
    };

    syRouter base{};  // ops first
    std::vector<Call> calls;
    bool feedingDefault = false;
    int32_t feedAnswer = -1;

    RecordingRouter() { base.ops = &kOps; }
    RecordingRouter(const RecordingRouter &) = delete;
    RecordingRouter &operator=(const RecordingRouter &) = delete;

    syRouter *router() { return &base; }

    // The feeds only, in order.
    std::vector<Call> chunks() const
    {
        std::vector<Call> v;
        for (const Call &c : calls)
            if (c.kind == Kind::Feed)
                v.push_back(c);
        return v;
    }

    // Hook for the preprocessor's onDefaultFeed (user: the router).
    static void onDefaultFeed(void *user, uint32_t on) { static_cast<RecordingRouter *>(user)->feedingDefault = on != 0; }

    static RecordingRouter *self(syRouter *r) { return reinterpret_cast<RecordingRouter *>(r); }
    static void release(syRouter *) {}
    static void reset(syRouter *r)
    {
        r->textStart = -1;
        r->textEnd = 0;
        self(r)->calls.push_back({Kind::Reset, 0, {}, false, r->textEnd});
    }
    static void end(syRouter *r) { self(r)->calls.push_back({Kind::End, 0, {}, false, r->textEnd}); }
    static int32_t feed(syRouter *r, uint32_t type, const uint8_t *text, uint32_t length)
    {
        RecordingRouter *s = self(r);
        std::vector<uint8_t> bytes;
        if (text != nullptr) {
            if (length == 0xFFFFFFFFu)
                for (const uint8_t *p = text; *p != 0; ++p)
                    bytes.push_back(*p);
            else
                bytes.assign(text, text + length);
        }
        s->calls.push_back({Kind::Feed, type, std::move(bytes), s->feedingDefault, r->textEnd});
        return s->feedAnswer;
    }

    static constexpr syRouterOps kOps = {&RecordingRouter::release, &RecordingRouter::reset, &RecordingRouter::end,
                                         &RecordingRouter::feed};
};

// An output filter that holds nothing back: drain answers 1 at once (each
// call counted); the other operations do nothing.
struct NullFilter {
    syFilter base{};  // ops first
    uint32_t drains = 0;

    explicit NullFilter(syEnv *env = nullptr)
    {
        base.ops = &kOps;
        base.env = env;
    }
    NullFilter(const NullFilter &) = delete;
    NullFilter &operator=(const NullFilter &) = delete;

    syFilter *filter() { return &base; }

    static void release(syFilter *) {}
    static void nop(syFilter *) {}
    static int32_t drain(syFilter *f)
    {
        ++reinterpret_cast<NullFilter *>(f)->drains;
        return 1;
    }
    static void setFormat(syFilter *, uint32_t) {}
    static void writeSamples(syFilter *, void *, uint32_t) {}
    static void writeSilence(syFilter *, uint32_t) {}
    static int broadcast(syFilter *, const char *, intptr_t) { return 0; }

    static constexpr syFilterOps kOps = {&NullFilter::release,      &NullFilter::nop,         &NullFilter::drain,
                                         &NullFilter::setFormat,    &NullFilter::writeSamples, &NullFilter::writeSilence,
                                         &NullFilter::broadcast};
};

// ---- The rig ----

// A progress report of the channel: (position, length); an advance comes
// as length 0 at the new position.
struct ProgressEvent {
    uint32_t position;
    uint32_t length;
    bool operator==(const ProgressEvent &o) const { return position == o.position && length == o.length; }
};

// What the text modules run in: ProcRig's heap, listener list, channel and
// recording listener; one pack in memory opened as the instance's pack
// list; a recording router, a null filter and the channel's progress
// reports. open(pack) before use, close() after the modules are released.
struct TextRig {
    ProcRig rig;
    MemoryPack pack;
    syResPack resPack{};
    syResPackList *packs = nullptr;
    RecordingRouter router;
    NullFilter filter;
    std::vector<ProgressEvent> progress;

    // Opens the rig over packBytes (a container; empty: no pack list),
    // read through cache when one is given.
    void open(std::vector<uint8_t> packBytes, PackCache *cache = nullptr)
    {
        rig.open();
        ASSERT_NE(rig.env, nullptr);
        filter.base.env = rig.env;
        router.base.env = rig.env;
        rig.ch.progress = &TextRig::onProgress;
        rig.ch.hostUser = this;
        if (packBytes.empty())
            return;
        pack.bytes = std::move(packBytes);
        const syResPackDesc d = cache != nullptr ? cache->desc(pack) : pack.desc();
        syRes_PackOpen(&resPack, &d);
        ASSERT_NE(resPack.packSize, 0u);
        packs = syRes_OpenPackList(rig.env, &resPack, 1);
        ASSERT_NE(packs, nullptr);
    }

    // Closes the pack list and the rig (the modules are released already).
    void close()
    {
        if (packs != nullptr)
            syRes_ClosePackList(rig.env, packs);
        packs = nullptr;
        rig.unlisten();
        rig.close();
    }

    syEnv *env() const { return rig.env; }
    syParamListener **params() { return &rig.head; }
    syOutChannel *channel() { return &rig.ch; }

    static int onProgress(void *user, uint32_t position, uint32_t length)
    {
        static_cast<TextRig *>(user)->progress.push_back({position, length});
        return 0;
    }
};

}  // namespace navi::speechtest
