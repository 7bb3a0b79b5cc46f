// The text front end (ttsfront_lib.h): the engine's own text intake over a
// voice pack file, built the way instance creation builds it (mapper, the
// seven decoders in creation order, selector, preprocessor over the pack
// list), with a recording chunk router, an output filter that holds nothing
// back and an output channel that only keeps progress reports. Conversion
// between UTF-8 and the input code pages goes through ICU.
//
// The syllables stage puts a real chunk router over the Chinese processor
// class behind the recorder: every chunk is recorded and passed on, with the
// text flags the preprocessor sets on the recorder. The output channel then
// has a format and an output callback: the only samples written are the
// processor's silences (the recording back end writes none).
#include "tools/ttsfront/ttsfront_lib.h"

#include "tools/ttsfront/cached_pack.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <utility>

#include "speech/engine/backend/sy_out.h"
#include "speech/engine/chain/sy_filter.h"
#include "speech/engine/chain/sy_router.h"
#include "speech/engine/chinese/sy_cn_class.h"
#include "speech/engine/chinese/sy_cn_lex.h"
#include "speech/engine/chinese/sy_cn_private.h"
#include "speech/engine/data/sy_cn_syllables.h"
#include "speech/engine/data/sy_engine_data.h"
#include "speech/engine/data/sy_props.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_param.h"
#include "speech/engine/frame/sy_res.h"
#include "speech/engine/sytts.h"
#include "speech/engine/text/sy_charmap.h"
#include "speech/engine/text/sy_codepage.h"
#include "speech/engine/text/sy_prep.h"
#include "speech/engine/text/sy_prep_private.h"

namespace navi::ttsfront {

namespace {

// The engine heap of the front end: generous, the tool is no phone.
constexpr size_t kHeapBytes = 4u << 20;
// The pack's block cache, as the synthesis driver gives it.
// Room for a labelled text.
constexpr uint32_t kLabelBytes = 8192;
// The user mode the front end runs in (the shipped packs' rule pack).
constexpr uint8_t kUserMode = 0;

// ICU's name of a code page's converter; null for code pages ICU does not
// need to see (UTF-8).
const char *converterName(uint32_t codePage)
{
    switch (codePage) {
    case SYTTS_CP_GBK:
    case SYTTS_CP_PHONETIC:
        return "GB18030";
    case SYTTS_CP_BIG5:
        return "windows-950";
    case SYTTS_CP_US:
        return "ibm-437";
    case SYTTS_CP_UTF16LE:
        return "UTF-16LE";
    case SYTTS_CP_UTF16BE:
        return "UTF-16BE";
    default:
        return nullptr;
    }
}

bool knownCodePage(uint32_t codePage)
{
    for (uint32_t page : kCodePages)
        if (page == codePage)
            return true;
    return false;
}

void setError(std::string *error, const std::string &text)
{
    if (error != nullptr)
        *error = text;
}

// UTF-16 of UTF-8 text; false when it is not UTF-8.
bool toUtf16(const std::string &utf8, std::u16string *out)
{
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = 0;
    u_strFromUTF8(nullptr, 0, &n, utf8.data(), static_cast<int32_t>(utf8.size()), &err);
    if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err))
        return false;
    out->assign(static_cast<size_t>(n), u'\0');
    err = U_ZERO_ERROR;
    u_strFromUTF8(out->data(), n, nullptr, utf8.data(), static_cast<int32_t>(utf8.size()), &err);
    return U_SUCCESS(err);
}

bool toUtf8(const std::u16string &text, std::string *out)
{
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = 0;
    u_strToUTF8(nullptr, 0, &n, text.data(), static_cast<int32_t>(text.size()), &err);
    if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err))
        return false;
    out->assign(static_cast<size_t>(n), '\0');
    err = U_ZERO_ERROR;
    u_strToUTF8(out->data(), n, nullptr, text.data(), static_cast<int32_t>(text.size()), &err);
    return U_SUCCESS(err);
}

// bytes in the converter's code page as UTF-16, refusing any byte sequence
// the code page does not define.
bool decodeStrict(const char *name, const std::vector<uint8_t> &bytes, std::u16string *out)
{
    UErrorCode err = U_ZERO_ERROR;
    UConverter *conv = ucnv_open(name, &err);
    if (U_FAILURE(err))
        return false;
    ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    const auto *src = reinterpret_cast<const char *>(bytes.data());
    const int32_t n = ucnv_toUChars(conv, nullptr, 0, src, static_cast<int32_t>(bytes.size()), &err);
    bool ok = err == U_BUFFER_OVERFLOW_ERROR || err == U_STRING_NOT_TERMINATED_WARNING || U_SUCCESS(err);
    if (ok) {
        out->assign(static_cast<size_t>(n), u'\0');
        err = U_ZERO_ERROR;
        ucnv_toUChars(conv, out->data(), n, src, static_cast<int32_t>(bytes.size()), &err);
        ok = U_SUCCESS(err);
    }
    ucnv_close(conv);
    return ok;
}

// UTF-16 text in the converter's code page, refusing characters it lacks.
bool encodeStrict(const char *name, const std::u16string &text, std::vector<uint8_t> *out)
{
    UErrorCode err = U_ZERO_ERROR;
    UConverter *conv = ucnv_open(name, &err);
    if (U_FAILURE(err))
        return false;
    ucnv_setFromUCallBack(conv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    const int32_t n =
        ucnv_fromUChars(conv, nullptr, 0, text.data(), static_cast<int32_t>(text.size()), &err);
    bool ok = err == U_BUFFER_OVERFLOW_ERROR || err == U_STRING_NOT_TERMINATED_WARNING || U_SUCCESS(err);
    if (ok) {
        out->assign(static_cast<size_t>(n), 0);
        err = U_ZERO_ERROR;
        ucnv_fromUChars(conv, reinterpret_cast<char *>(out->data()), n, text.data(),
                        static_cast<int32_t>(text.size()), &err);
        ok = U_SUCCESS(err) || err == U_STRING_NOT_TERMINATED_WARNING;
    }
    ucnv_close(conv);
    return ok;
}

std::string hexOf(const std::vector<uint8_t> &bytes)
{
    std::string s = "<";
    char buf[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02x", bytes[i]);
        if (i != 0)
            s += ' ';
        s += buf;
    }
    return s + ">";
}

// The text the decoders read: the caller's bytes, all of them mapped at
// once.
struct TextSource {
    syByteSource base;  // ops first
    std::vector<uint8_t> bytes;
    uint32_t pos = 0;

    static TextSource *self(syByteSource *s) { return reinterpret_cast<TextSource *>(s); }
    static uint32_t position(syByteSource *s) { return self(s)->pos; }
    static void seek(syByteSource *s, uint32_t p)
    {
        TextSource *t = self(s);
        t->pos = p < t->bytes.size() ? p : static_cast<uint32_t>(t->bytes.size());
    }
    static uint32_t map(syByteSource *s, const uint8_t **out)
    {
        TextSource *t = self(s);
        const uint32_t n = static_cast<uint32_t>(t->bytes.size()) - t->pos;
        *out = n == 0 ? nullptr : t->bytes.data() + t->pos;
        return n;
    }
    static void consume(syByteSource *s, uint32_t n)
    {
        TextSource *t = self(s);
        const uint32_t left = static_cast<uint32_t>(t->bytes.size()) - t->pos;
        t->pos += n < left ? n : left;
    }
};
constexpr syByteSourceOps kTextSourceOps = {&TextSource::position, &TextSource::seek, &TextSource::map,
                                            &TextSource::consume};

// The output filter of the front end: nothing is held back (drain answers
// done at once) and nothing is played.
void filterRelease(syFilter *) {}
void filterNop(syFilter *) {}
int32_t filterDrain(syFilter *)
{
    return 1;
}
void filterSetFormat(syFilter *, uint32_t) {}
void filterWriteSamples(syFilter *, void *, uint32_t) {}
void filterWriteSilence(syFilter *, uint32_t) {}
int filterBroadcast(syFilter *f, const char *name, intptr_t value)
{
    return syParam_Broadcast(f->env, f->head, name, value);
}
constexpr syFilterOps kFilterOps = {&filterRelease,      &filterNop,          &filterDrain,     &filterSetFormat,
                                    &filterWriteSamples, &filterWriteSilence, &filterBroadcast};

// The output format of the syllables stage; silence lengths are read back
// from its byte counts (16-bit samples).
constexpr uint32_t kOutFormat = SYTTS_FORMAT_16K_S16;
constexpr uint32_t kOutBytesPerMs = 16000u * 2u / 1000u;
// Speakers a pack may hold, in the order the engine's creation probes them.
constexpr int32_t kSpeakerNumbers[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                       14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 99};

// What a syllables run collects. The back end and the channel's poll get no
// user pointer of the front end: the run in progress is reached through
// s_collector.
struct Collector {
    std::vector<Spoken> spoken;
    // Polls since the last sample block: a silence polls once itself and
    // once per block it writes, so a block after two or more polls starts a
    // new silence.
    uint32_t polls = 0;
    bool silenceOpen = false;
};
Collector *s_collector = nullptr;
// Whether the recording back end ever made a back end in this program.
bool s_backSeen = false;

void onOutputPoll(syEnv *)
{
    if (s_collector != nullptr)
        ++s_collector->polls;
}

int onOutput(void *, uint32_t code, const void *, uint32_t length)
{
    Collector *c = s_collector;
    if (c == nullptr || code == 0)
        return 0;  // the start notice
    if (!c->silenceOpen || c->polls >= 2) {
        Spoken s;
        s.silence = true;
        c->spoken.push_back(std::move(s));
        c->silenceOpen = true;
    }
    c->polls = 0;
    // Whole milliseconds are written; the count is kept in bytes until then.
    c->spoken.back().ms += length;
    return 0;
}

}  // namespace

struct Front::Impl {
    // The pack file and its cache.
    CachedPack pack;
    std::vector<uint64_t> heap;

    syEnv *env = nullptr;
    syResPack resPack{};
    syResPackList *packs = nullptr;
    syParamListener *head = nullptr;
    bool listening = false;
    syOutChannel channel{};
    int32_t runState = 1;
    TextSource source{};
    syFilter filter{};
    syCharMap *map = nullptr;
    syCpDecoder *decoders[SY_CP_COUNT] = {};
    uint32_t decoderCount = 0;
    syCpSelector *selector = nullptr;
    // The recorder in the router's place: feeds become chunks.
    struct Recorder {
        syRouter base;  // ops first
        Impl *owner;
    } router{};
    syPrep *prep = nullptr;
    // The syllables stage: the Chinese class and a real router over it,
    // made at the first syllables run.
    syProcClass *cnClass = nullptr;
    syRouter *cnRouter = nullptr;
    std::string chineseProblem;  // why they could not be made
    bool forwarding = false;
    Collector collector;
    bool broken = false;        // a read or heap failure: the engine is unusable

    // What the current run records.
    std::vector<Chunk> chunks;
    std::vector<Progress> reports;
    bool defaultOn = false;
    bool english = false;
    intptr_t lastState = 0;
    uint32_t ends = 0;
    uint32_t lastStart = 0;
    uint32_t lastLength = 0;

    Impl() : heap(kHeapBytes / sizeof(uint64_t)) {}
    Impl(const Impl &) = delete;
    Impl &operator=(const Impl &) = delete;

    ~Impl()
    {
        if (env == nullptr)
            return;
        // Listeners go in the reverse order of their adding: the router's
        // and the class's were added last.
        if (cnRouter != nullptr)
            cnRouter->ops->release(cnRouter);
        if (cnClass != nullptr)
            cnClass->ops->release(cnClass);
        if (prep != nullptr)
            prep->ops->destroy(prep);
        if (selector != nullptr)
            selector->ops->release(selector);
        for (uint32_t i = decoderCount; i-- > 0;)
            decoders[i]->ops->release(decoders[i]);
        if (map != nullptr)
            syCharMap_Release(env, map);
        if (packs != nullptr)
            syRes_ClosePackList(env, packs);
        if (listening)
            syParam_RemoveListener(env, &head);
        syHeap_Close(env);
    }

    static Impl *of(syRouter *r) { return reinterpret_cast<Recorder *>(r)->owner; }

    static void routerRelease(syRouter *) {}
    // The text flags the preprocessor left on the recorder go to the real
    // router for the call, and what it left of them comes back.
    template <typename Call>
    static void forward(syRouter *r, Call call)
    {
        syRouter *real = of(r)->cnRouter;
        real->textStart = r->textStart;
        real->textEnd = r->textEnd;
        call(real);
        r->textStart = real->textStart;
        r->textEnd = real->textEnd;
    }
    static void routerReset(syRouter *r)
    {
        r->textStart = -1;
        r->textEnd = 0;
        if (of(r)->forwarding)
            forward(r, [](syRouter *real) { real->ops->reset(real); });
    }
    static void routerEnd(syRouter *r)
    {
        ++of(r)->ends;
        if (of(r)->forwarding)
            forward(r, [](syRouter *real) { real->ops->end(real); });
    }
    static int32_t routerFeed(syRouter *r, uint32_t type, const uint8_t *text, uint32_t length)
    {
        Impl *self = of(r);
        Chunk c;
        c.type = type;
        if (text != nullptr) {
            if (length == 0xFFFFFFFFu)
                for (const uint8_t *p = text; *p != 0; ++p)
                    c.bytes.push_back(*p);
            else
                c.bytes.assign(text, text + length);
        }
        c.defaultFed = self->defaultOn;
        c.english = self->english;
        c.inputStart = self->lastStart;
        c.inputLength = self->lastLength;
        self->chunks.push_back(std::move(c));
        int32_t result = -1;
        if (self->forwarding)
            forward(r, [&](syRouter *real) { result = real->ops->feed(real, type, text, length); });
        return result;
    }

    static const syRouterOps kRouterOps;

    static void onDefault(void *user, uint32_t on) { static_cast<Impl *>(user)->defaultOn = on != 0; }

    static int onProgress(void *user, uint32_t position, uint32_t length)
    {
        Impl *self = static_cast<Impl *>(user);
        self->reports.push_back({position, length});
        if (length != 0) {
            self->lastStart = position;
            self->lastLength = length;
        }
        return 0;
    }

    static void onParam(syEnv *, void *data, const char *name, intptr_t value)
    {
        Impl *self = static_cast<Impl *>(data);
        if (name == syProp_InternalLanguage && value != 0)
            self->english = reinterpret_cast<const uint8_t *>(value)[0] == kSyLangEnglish;
        else if (name == syProp_State)
            self->lastState = value;
    }

    void broadcast(const char *name, intptr_t value) { syParam_Broadcast(env, &head, name, value); }

    // Builds the intake; an error text, or empty.
    std::string build()
    {
        const syResPackDesc desc = pack.describe();
        if (!syRes_DescValid(&desc))
            return "pack descriptor refused";

        syHeap_Open(&env, heap.data(), static_cast<uint32_t>(kHeapBytes));
        if (env == nullptr)
            return "engine heap refused";
        syParam_InitList(&head);
        syParam_AddListener(env, &head, &Impl::onParam, this);
        listening = syEnv_Ok(env);
        channel.env = env;
        channel.hostUser = this;
        channel.runState = &runState;
        channel.outputVoice = 1;
        channel.speedFactor = SY_SPEED_NEUTRAL;
        channel.timbre[0] = channel.timbre[1] = channel.timbre[2] = SY_TIMBRE_NEUTRAL;
        channel.progress = &Impl::onProgress;
        channel.output = &onOutput;
        channel.poll = &onOutputPoll;
        filter.ops = &kFilterOps;
        filter.env = env;
        filter.head = &head;
        filter.channel = &channel;
        filter.enabled = -1;
        router.base.ops = &kRouterOps;
        router.base.env = env;
        router.owner = this;
        source.base.ops = &kTextSourceOps;

        syRes_PackOpen(&resPack, &desc);
        if (resPack.packSize == 0)
            return "not a voice pack (no size word)";
        packs = syRes_OpenPackList(env, &resPack, 1);
        if (packs == nullptr)
            return failure("pack list");
        map = syCharMap_Init(env, packs, &head);
        if (map == nullptr)
            return failure("character mapper");
        for (uint32_t page : kCodePages) {
            syCpDecoder *d = syCp_CreateDecoder(env, page, &source.base, map, packs);
            if (d == nullptr)
                return failure("decoder of code page " + std::to_string(page));
            decoders[decoderCount++] = d;
        }
        selector = syCp_CreateSelector(env, decoders, kCodePages, SY_CP_COUNT);
        if (selector == nullptr)
            return failure("code-page selector");
        prep = createTextPreprocessor(env, packs, selector, &router.base, &filter, &channel, &head, nullptr, kUserMode);
        if (prep == nullptr)
            return failure("text preprocessor");
        syPrep_Record(prep)->onDefaultFeed = &Impl::onDefault;
        syPrep_Record(prep)->onDefaultFeedUser = this;
        broadcast(syProp_Language, reinterpret_cast<intptr_t>(syData_LangAuto));
        broadcast(syProp_InternalLanguage, reinterpret_cast<intptr_t>(syData_LangChinese));
        broadcast(syProp_UserMode, kUserMode);
        broadcast(syProp_TextMarkup, 0);
        broadcast(syProp_State, 1);
        if (!syEnv_Ok(env))
            return failure("initial parameters");
        syOut_SetFormat(&channel, kOutFormat);
        return {};
    }

    // The Chinese class and its router, once; an error text, or empty.
    std::string buildChinese()
    {
        if (cnRouter == nullptr && chineseProblem.empty())
            chineseProblem = makeChinese();
        return chineseProblem;
    }

    std::string makeChinese()
    {
        int32_t speaker = 0;
        for (int32_t n : kSpeakerNumbers) {
            syResItem *item = syRes_Find(env, packs, syData_SpeakerId(n));
            if (item != nullptr) {
                syRes_FreeItem(env, item);
                speaker = n;
                break;
            }
            if (!syEnv_Ok(env))
                return failure("speaker probe");
        }
        if (speaker == 0)
            return "the pack holds no speaker";
        cnClass = syCnClass_Create(env, packs, &channel, &head);
        if (cnClass == nullptr)
            return failure("Chinese processor class");
        cnRouter = createChunkRouter(env, &head, &cnClass, 1);
        if (cnRouter == nullptr)
            return failure("chunk router");
        broadcast(syProp_Speaker, reinterpret_cast<intptr_t>(syData_SpeakerId(speaker)));
        broadcast(syProp_UserMode, kUserMode);
        if (!syEnv_Ok(env))
            return failure("speaker setting");
        return {};
    }

    // The reason a creator failed, as the engine interface would answer.
    std::string failure(const std::string &what)
    {
        if (syEnv_Ok(env))
            return what + ": malformed section (" + std::to_string(SYTTS_ERR_RESOURCE) + ")";
        return what + ": read or heap failure (" + std::to_string(SYTTS_ERR_STATUS) + ")";
    }

    void setText(const std::vector<uint8_t> &bytes)
    {
        source.bytes = bytes;
        source.pos = 0;
    }
};

const syRouterOps Front::Impl::kRouterOps = {&Impl::routerRelease, &Impl::routerReset, &Impl::routerEnd,
                                             &Impl::routerFeed};

Front::Front(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Front::~Front() = default;

std::unique_ptr<Front> Front::open(const std::string &packFile, std::string *error)
{
    auto impl = std::make_unique<Impl>();
    std::FILE *f = std::fopen(packFile.c_str(), "rb");
    if (f == nullptr) {
        setError(error, "cannot read " + packFile);
        return nullptr;
    }
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        impl->pack.bytes.insert(impl->pack.bytes.end(), buf, buf + n);
    const bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (readError) {
        setError(error, "cannot read " + packFile);
        return nullptr;
    }
    const std::string problem = impl->build();
    if (!problem.empty()) {
        setError(error, packFile + ": " + problem);
        return nullptr;
    }
    return std::unique_ptr<Front>(new Front(std::move(impl)));
}

bool Front::run(const std::vector<uint8_t> &text, const Options &options, std::vector<Chunk> *chunks,
                std::string *error)
{
    Impl &m = *impl_;
    if (chunks != nullptr)
        chunks->clear();
    m.chunks.clear();
    m.reports.clear();
    m.ends = 0;
    m.lastState = 1;
    m.lastStart = m.lastLength = 0;
    m.defaultOn = false;
    if (m.broken || !syEnv_Ok(m.env)) {
        setError(error, "engine failed earlier");
        return false;
    }
    if (!knownCodePage(options.codePage) || options.markup > 1 ||
        (options.language != kLanguageChinese && options.language != kLanguageEnglish &&
         options.language != kLanguageAuto)) {
        setError(error, "bad options");
        return false;
    }
    m.setText(text);
    if (!m.selector->ops->selectCodePage(m.selector, options.codePage)) {
        setError(error, "code page " + std::to_string(options.codePage) + " not selected");
        return false;
    }
    // Progress starts again at the text's first byte, as every run of the
    // engine interface starts it.
    m.channel.position = 0;
    m.channel.length = 0;
    m.channel.runResult = 0;
    const uint8_t *language = options.language == kLanguageChinese   ? syData_LangChinese
                              : options.language == kLanguageEnglish ? syData_LangEnglish
                                                                     : syData_LangAuto;
    const uint8_t *internal = options.language == kLanguageAuto ? syData_LangChinese : language;
    m.broadcast(syProp_TextMarkup, options.markup);
    m.broadcast(syProp_Language, reinterpret_cast<intptr_t>(language));
    m.broadcast(syProp_InternalLanguage, reinterpret_cast<intptr_t>(internal));
    m.prep->ops->run(m.prep);
    if (!syEnv_Ok(m.env)) {
        m.broken = true;
        setError(error, "run failed: read or heap failure (" + std::to_string(SYTTS_ERR_STATUS) + ")");
        return false;
    }
    if (chunks != nullptr)
        *chunks = m.chunks;
    return true;
}

const std::vector<Progress> &Front::progress() const
{
    return impl_->reports;
}

bool Front::finished() const
{
    return impl_->lastState == 0 && impl_->ends == 1;
}

bool Front::syllables(const std::vector<uint8_t> &text, const Options &options, std::vector<Spoken> *out,
                      std::string *error)
{
    Impl &m = *impl_;
    if (out != nullptr)
        out->clear();
    if (m.broken || !syEnv_Ok(m.env)) {
        setError(error, "engine failed earlier");
        return false;
    }
    const std::string problem = m.buildChinese();
    if (!problem.empty()) {
        if (!syEnv_Ok(m.env))
            m.broken = true;
        setError(error, problem);
        return false;
    }
    Options chinese = options;
    chinese.language = kLanguageChinese;
    m.collector = Collector{};
    Collector *saved = s_collector;
    s_collector = &m.collector;
    m.forwarding = true;
    const bool ran = run(text, chinese, nullptr, error);
    m.forwarding = false;
    s_collector = saved;
    if (!ran)
        return false;
    for (Spoken &s : m.collector.spoken)
        if (s.silence)
            s.ms /= kOutBytesPerMs;
    // An instance was made without the recording back end: the program
    // links another one, and the sentences went there.
    if (m.cnRouter->instCount > 0 && !s_backSeen) {
        setError(error, "no recording back end in this program");
        return false;
    }
    if (out != nullptr)
        *out = std::move(m.collector.spoken);
    return true;
}

bool Front::label(const std::vector<uint8_t> &text, const Options &options, const std::string &pinyin, bool exact,
                  std::vector<uint8_t> *out, std::string *error)
{
    Impl &m = *impl_;
    if (out != nullptr)
        out->clear();
    if (m.broken || !syEnv_Ok(m.env)) {
        setError(error, "engine failed earlier");
        return false;
    }
    std::vector<uint8_t> pinyinBytes;
    if (!encodeText(pinyin, options.codePage, &pinyinBytes, error))
        return false;
    if (!m.selector->ops->selectCodePage(m.selector, options.codePage)) {
        setError(error, "code page " + std::to_string(options.codePage) + " not selected");
        return false;
    }
    m.broadcast(syProp_State, 1);
    syPrep *prep = m.prep;
    uint32_t result = 0;
    std::vector<uint8_t> labelled(kLabelBytes);
    uint32_t size = kLabelBytes;
    if (prep->ops->resetLabel(prep) == 0) {
        setError(error, "labelling may not start");
        return false;
    }
    m.setText(pinyinBytes);
    result = prep->ops->collectLabelPinyin(prep);
    if (result == 0) {
        m.setText(text);
        result = prep->ops->checkLabelText(prep);
    }
    if (result == 0)
        result = prep->ops->alignLabel(prep, exact ? 1u : 0u);
    if (result == 0)
        result = prep->ops->writeLabel(prep, text.data(), static_cast<uint32_t>(text.size()), labelled.data(), &size,
                                       exact ? 1u : 0u);
    if (!syEnv_Ok(m.env)) {
        m.broken = true;
        setError(error, "labelling failed: read or heap failure (" + std::to_string(SYTTS_ERR_STATUS) + ")");
        return false;
    }
    if (result != 0) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%x", result);
        setError(error, std::string("labelling refused: ") + buf);
        return false;
    }
    if (size > kLabelBytes)
        size = kLabelBytes;
    if (out != nullptr)
        out->assign(labelled.begin(), labelled.begin() + size);
    return true;
}

bool encodeText(const std::string &utf8, uint32_t codePage, std::vector<uint8_t> *out, std::string *error)
{
    if (out != nullptr)
        out->clear();
    if (!knownCodePage(codePage)) {
        setError(error, "unknown code page " + std::to_string(codePage));
        return false;
    }
    std::u16string units;
    if (!toUtf16(utf8, &units)) {
        setError(error, "text is not UTF-8");
        return false;
    }
    std::vector<uint8_t> bytes;
    if (codePage == SYTTS_CP_UTF8) {
        bytes.assign(utf8.begin(), utf8.end());
    } else if (!encodeStrict(converterName(codePage), units, &bytes)) {
        setError(error, "text has a character code page " + std::to_string(codePage) + " lacks");
        return false;
    }
    if (out != nullptr)
        *out = std::move(bytes);
    return true;
}

bool decodeText(const std::vector<uint8_t> &bytes, uint32_t codePage, std::string *utf8, std::string *error)
{
    if (utf8 != nullptr)
        utf8->clear();
    if (!knownCodePage(codePage)) {
        setError(error, "unknown code page " + std::to_string(codePage));
        return false;
    }
    std::u16string units;
    const char *name = codePage == SYTTS_CP_UTF8 ? "UTF-8" : converterName(codePage);
    std::string text;
    if (!decodeStrict(name, bytes, &units) || !toUtf8(units, &text)) {
        setError(error, "bytes do not decode in code page " + std::to_string(codePage));
        return false;
    }
    if (utf8 != nullptr)
        *utf8 = std::move(text);
    return true;
}

std::string chunkText(const Chunk &chunk)
{
    // A prompt sound's value is a number, not text.
    constexpr uint32_t kSoundChunk = 11;
    if (chunk.type == kSoundChunk)
        return hexOf(chunk.bytes);
    std::u16string units;
    std::string text;
    if (!decodeStrict("GB18030", chunk.bytes, &units) || !toUtf8(units, &text))
        return hexOf(chunk.bytes);
    for (char16_t u : units)
        if (u < 0x20 || u == 0x7F)
            return hexOf(chunk.bytes);
    return text;
}

}  // namespace navi::ttsfront

namespace navi::ttsfront {

void backCreated()
{
    s_backSeen = true;
}

void backSentence(Spoken sentence)
{
    Collector *c = s_collector;
    if (c == nullptr)
        return;
    c->silenceOpen = false;
    c->spoken.push_back(std::move(sentence));
}

namespace {

// The spelling part of a syllable's printed pinyin.
std::string spellingOf(const Syllable &syllable)
{
    if (syllable.script == SY_CN_SCRIPT_LATIN)
        return syllable.letters;
    if (syllable.initial == 0 && syllable.final_ == 0)
        return std::string(1, '-');
    const uint32_t row = sySyl_ByPhonesMandarin(syllable.initial, syllable.final_);
    char form[SY_CN_FORM_BYTES] = {};
    if (row == SY_CN_NONE || sySyl_SpellMandarin(row, form) == 0)
        return std::string(1, '?');
    // The table spells ê in GBK (A8 BA).
    if (static_cast<uint8_t>(form[0]) == 0xA8 && static_cast<uint8_t>(form[1]) == 0xBA && form[2] == 0)
        return std::string{static_cast<char>(0xC3), static_cast<char>(0xAA)};
    return std::string(form);
}

}  // namespace

std::string pinyinOf(const Syllable &syllable)
{
    std::string text = spellingOf(syllable);
    constexpr uint8_t kFirstTone = 5;
    constexpr uint8_t kLastTone = 14;
    constexpr uint8_t kTones = 5;
    if (syllable.tone >= kFirstTone && syllable.tone <= kLastTone)
        text += static_cast<char>('1' + (syllable.tone - kFirstTone) % kTones);
    return text;
}

char posLetter(uint8_t code)
{
    if (code >= 1 && code <= SY_CN_POS_CODES)
        return syCnLex_PosLetters[code - 1];
    return 'n';
}

std::vector<std::string> syllableLines(const std::vector<Spoken> &spoken)
{
    std::vector<std::string> lines;
    uint32_t sentence = 0;
    for (const Spoken &s : spoken) {
        if (s.silence) {
            lines.push_back("silence " + std::to_string(s.ms));
            continue;
        }
        lines.push_back("sentence " + std::to_string(++sentence));
        for (const Syllable &syl : s.syllables) {
            std::string line = "syl " + pinyinOf(syl) + " " + std::to_string(syl.breakBefore) + " " +
                               posLetter(syl.pos) + " " + std::to_string(syl.rhythm);
            if (syl.script == SY_CN_SCRIPT_LATIN && !syl.units.empty()) {
                line += " units ";
                for (size_t i = 0; i < syl.units.size(); ++i)
                    line += (i > 0 ? "," : "") + std::to_string(syl.units[i]);
            }
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

}  // namespace navi::ttsfront
