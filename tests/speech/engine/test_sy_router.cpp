// The chunk router over recording processor classes with scripted bids:
// the highest bid wins with ties to the earlier class; the target of every
// chunk type under each internal language and with a text range; the
// symbols it reads itself (numbered marks, syllabaries, Greek letters, the
// symbol table with its prosody and user-mode exceptions); rebuilding after
// a speaker change; the text flags and "disable L3" broadcasts on switching
// instances; failures and stops; its 44,000-byte arena never overrun; the
// voice announcement records.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "speech/engine/backend/sy_out.h"
#include "speech/engine/backend/sy_sound.h"
#include "speech/engine/chain/sy_chooser.h"
#include "speech/engine/chain/sy_filter.h"
#include "speech/engine/chain/sy_letters.h"
#include "speech/engine/chain/sy_pause.h"
#include "speech/engine/chain/sy_proc.h"
#include "speech/engine/chain/sy_prompt_sounds.h"
#include "speech/engine/chain/sy_router.h"
#include "speech/engine/chain/sy_tag.h"
#include "speech/engine/chinese/sy_cn_class.h"
#include "speech/engine/english/sy_en_class.h"
#include "speech/engine/data/sy_engine_data.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_props.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_param.h"
#include "speech/engine/frame/sy_res.h"
#include "tests/speech/engine/api_packs.h"
#include "tests/speech/engine/pack_fixture.h"

namespace {

// GBK bytes of a UTF-8 text (GB18030 gives every two-byte GBK code, and the
// euro sign's two-byte code).
std::string gbk(const std::string &utf8)
{
    UErrorCode status = U_ZERO_ERROR;
    std::vector<char> out(utf8.size() * 2 + 4);
    const int32_t n = ucnv_convert("GB18030", "UTF-8", out.data(), static_cast<int32_t>(out.size()), utf8.data(),
                                   static_cast<int32_t>(utf8.size()), &status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    return std::string(out.data(), static_cast<size_t>(n));
}

// One call a recording class or instance saw.
struct Event {
    std::string who;
    std::string what;    // create, release, begin, feed, end
    uint32_t type = 0;   // feed: chunk type
    std::string text;    // feed: chunk bytes
    int64_t a = 0;       // begin: scratch size; end: textStart; feed: result
    int64_t b = 0;       // end: textEnd
};

// What a recording class does: its bids, the bytes its create takes from
// the router's arena, and its instance's answers.
struct Script {
    std::string name;
    std::map<uint32_t, uint32_t> bids;  // category -> bid (SY_CAT_RANGE: for any nonzero argument)
    uint32_t createBytes = 0;           // extra bytes of the instance, filled with kFill
    std::set<uint32_t> takes;           // chunk types its instance takes (others declined)
    bool failFeed = false;              // feed leaves the status word 0
    std::vector<Event> *log = nullptr;
    syEnv *env = nullptr;
    std::vector<uint32_t> rangeArgs;    // arguments of its SY_CAT_RANGE bids
    int english = 0;                    // SY_CAT_ENGLISH bids asked
};

Event ev(const std::string &who, const char *what, uint32_t type = 0, std::string text = {}, int64_t a = 0,
         int64_t b = 0)
{
    return Event{who, what, type, std::move(text), a, b};
}

constexpr uint8_t kFill = 0x5A;

struct RecClass {
    syProcClass base;
    Script *script;
};

struct RecProc {
    syProc base;
    Script *script;
    uint32_t bytes;
};

uint32_t recBid(syProcClass *cls, uint32_t category, uint32_t arg)
{
    Script *s = reinterpret_cast<RecClass *>(cls)->script;
    if (category == SY_CAT_RANGE) {
        s->rangeArgs.push_back(arg);
        if (arg == 0)
            return 0;
    }
    if (category == SY_CAT_ENGLISH)
        ++s->english;
    const auto it = s->bids.find(category);
    return it == s->bids.end() ? 0 : it->second;
}

void procRelease(syProc *proc)
{
    auto *p = reinterpret_cast<RecProc *>(proc);
    p->script->log->push_back(ev(p->script->name, "release"));
    // Frees where it was made: the router's arena must be current (the
    // arena asserts the order of top-end frees).
    syHeap_Free(p->script->env->arena, p, p->bytes);
}

void procBegin(syProc *proc, void *scratch, uint32_t size)
{
    auto *p = reinterpret_cast<RecProc *>(proc);
    p->script->log->push_back(ev(p->script->name, "begin", 0, {}, size));
    if (scratch != nullptr)
        std::memset(scratch, kFill, size);  // the instance may use all of it
}

int32_t procFeed(syProc *proc, uint32_t type, const uint8_t *text, uint32_t length)
{
    auto *p = reinterpret_cast<RecProc *>(proc);
    Script *s = p->script;
    const int32_t result = s->takes.count(type) != 0 ? SY_FEED_TAKEN : SY_FEED_DECLINED;
    s->log->push_back(ev(s->name, "feed", type, std::string(reinterpret_cast<const char *>(text), length), result));
    if (s->failFeed)
        s->env->status = 0;
    return result;
}

void procEnd(syProc *proc)
{
    auto *p = reinterpret_cast<RecProc *>(proc);
    p->script->log->push_back(ev(p->script->name, "end", 0, {}, p->base.textStart, p->base.textEnd));
}

const syProcOps kProcOps = {procRelease, procBegin, procFeed, procEnd};

syProc *recCreate(syProcClass *cls)
{
    Script *s = reinterpret_cast<RecClass *>(cls)->script;
    const uint32_t bytes = static_cast<uint32_t>(sizeof(RecProc)) + s->createBytes;
    auto *p = static_cast<RecProc *>(syHeap_Alloc(s->env->arena, bytes));
    if (p == nullptr) {
        s->log->push_back(ev(s->name, "create failed"));
        syEnv_Fail(s->env);
        return nullptr;
    }
    std::memset(p, kFill, bytes);
    p->base.ops = &kProcOps;
    p->base.textStart = 0;
    p->base.textEnd = 0;
    p->script = s;
    p->bytes = bytes;
    s->log->push_back(ev(s->name, "create"));
    return &p->base;
}

void recRelease(syProcClass *) {}

const syProcClassOps kClassOps = {recRelease, recBid, recCreate};

// A broadcast heard by the test's own listener.
struct Heard {
    const char *name;
    intptr_t value;
};

void hear(syEnv *, void *data, const char *name, intptr_t value)
{
    static_cast<std::vector<Heard> *>(data)->push_back({name, value});
}

// Chunk types the recording Chinese instance takes; the English one takes
// the Latin ones.
const std::set<uint32_t> kTextTypes = {3, 4, 5, 6, 7, 9, 10, 12, 13, 14};
const std::set<uint32_t> kLatinTypes = {4, 5, 6, 7, 10, 12, 14};

// A builder-made pack opened as a one-pack list in env; the test closes the
// list. It stays where it was made: the list points into it.
struct OpenedPack {
    navi::speechtest::MemoryPack pack;
    syResPack record{};
    syResPackList *list = nullptr;

    OpenedPack(syEnv *env, const navi::speechtest::PackOptions &options)
        : pack(navi::speechtest::buildPack(options))
    {
        const syResPackDesc desc = pack.desc();
        syRes_PackOpen(&record, &desc);
        list = syRes_OpenPackList(env, &record, 1);
    }
    OpenedPack(const OpenedPack &) = delete;
    OpenedPack &operator=(const OpenedPack &) = delete;
};

// The router over recording classes in an engine heap of its own.
class RouterTest : public ::testing::Test {
protected:
    static constexpr uint32_t kHeapBytes = 200000;

    std::vector<uint64_t> heap = std::vector<uint64_t>(kHeapBytes / 8);
    syEnv *env = nullptr;
    syParamListener *head = nullptr;
    std::vector<Heard> heard;
    std::vector<Event> log;
    std::vector<std::unique_ptr<Script>> scripts;
    std::vector<std::unique_ptr<RecClass>> classes;
    syRouter *router = nullptr;

    void SetUp() override
    {
        syHeap_Open(&env, heap.data(), kHeapBytes);
        ASSERT_NE(env, nullptr);
        syParam_InitList(&head);
        syParam_AddListener(env, &head, hear, &heard);
    }

    void TearDown() override
    {
        if (router != nullptr) {
            router->ops->release(router);
            syParam_RemoveListener(env, &head);
            // Everything the router took from the heap is back.
            EXPECT_EQ(head, nullptr);
        }
    }

    // Back to a fresh heap without router or classes, for the next row of a
    // table.
    void restart()
    {
        TearDown();
        router = nullptr;
        scripts.clear();
        classes.clear();
        log.clear();
        SetUp();
    }

    Script *add(const std::string &name, std::map<uint32_t, uint32_t> bids, std::set<uint32_t> takes)
    {
        auto s = std::make_unique<Script>();
        s->name = name;
        s->bids = std::move(bids);
        s->takes = std::move(takes);
        s->log = &log;
        s->env = env;
        auto c = std::make_unique<RecClass>();
        c->base.ops = &kClassOps;
        c->script = s.get();
        scripts.push_back(std::move(s));
        classes.push_back(std::move(c));
        return scripts.back().get();
    }

    // The classes of an instance: tags, sounds, pauses, Chinese (also reads
    // Latin text and takes a text range), English.
    void addUsualClasses()
    {
        add("T", {{SY_CAT_MARKUP, 2}}, {1});
        add("S", {{SY_CAT_SOUNDS, 2}}, {11});
        add("P", {{SY_CAT_SYMBOLS, 2}}, {2});
        add("CN", {{SY_CAT_CHINESE, 3}, {SY_CAT_ENGLISH, 1}}, kTextTypes);
        add("EN", {{SY_CAT_ENGLISH, 2}}, kLatinTypes);
    }

    void makeRouter()
    {
        std::vector<syProcClass *> list;
        for (auto &c : classes)
            list.push_back(&c->base);
        router = createChunkRouter(env, &head, list.data(), static_cast<uint32_t>(list.size()));
        ASSERT_NE(router, nullptr);
    }

    void broadcast(const char *name, intptr_t value) { syParam_Broadcast(env, &head, name, value); }
    void language(uint32_t row) { broadcast(syProp_InternalLanguage, reinterpret_cast<intptr_t>(syData_Lang[row])); }

    int32_t feed(uint32_t type, const std::string &bytes)
    {
        return router->ops->feed(router, type, reinterpret_cast<const uint8_t *>(bytes.data()),
                                 static_cast<uint32_t>(bytes.size()));
    }

    // The chunks taken since the log was cleared, as "who type text"
    // (offers is every feed call, declined ones too).
    std::vector<std::string> feeds(bool offers = false) const
    {
        std::vector<std::string> out;
        for (const Event &e : log) {
            if (e.what == "feed" && (offers || e.a == SY_FEED_TAKEN))
                out.push_back(e.who + " " + std::to_string(e.type) + " " + e.text);
        }
        return out;
    }

    // The log as "who what" lines.
    std::vector<std::string> calls() const
    {
        std::vector<std::string> out;
        for (const Event &e : log)
            out.push_back(e.who + " " + e.what);
        return out;
    }

    // The heap and the router's fixed fields now, to find writes outside the
    // router's arena block later. Between feeds only the environment (status
    // word, arena swap) and the router's own run fields may change there.
    struct HeapWatch {
        std::vector<uint8_t> bytes;
        syRouter fixed;
    };
    HeapWatch watchHeap() const
    {
        const auto *bytes = reinterpret_cast<const uint8_t *>(heap.data());
        return HeapWatch{std::vector<uint8_t>(bytes, bytes + kHeapBytes), *router};
    }
    void expectOnlyArenaWritten(const HeapWatch &watch) const
    {
        const auto *bytes = reinterpret_cast<const uint8_t *>(heap.data());
        const auto offset = [bytes](const void *p) {
            return static_cast<size_t>(static_cast<const uint8_t *>(p) - bytes);
        };
        const size_t blockAt = offset(router->arenaBlock);
        const size_t envAt = offset(env);
        const size_t routerAt = offset(router);
        for (size_t i = 0; i < kHeapBytes; ++i) {
            const bool inBlock = i >= blockAt && i < blockAt + SY_ROUTER_ARENA_BYTES;
            const bool inEnv = i >= envAt && i < envAt + sizeof(syEnv);
            const bool inRouter = i >= routerAt && i < routerAt + sizeof(syRouter);
            if (!inBlock && !inEnv && !inRouter && bytes[i] != watch.bytes[i]) {
                ADD_FAILURE() << "heap byte " << i << " written outside the router's arena";
                break;
            }
        }
        // The record sits right above the block: a write past the block's
        // end would land in these.
        EXPECT_EQ(router->ops, watch.fixed.ops);
        EXPECT_EQ(router->env, watch.fixed.env);
        EXPECT_EQ(router->arenaBlock, watch.fixed.arenaBlock);
        EXPECT_EQ(router->arena, watch.fixed.arena);
        EXPECT_EQ(router->head, watch.fixed.head);
        EXPECT_EQ(router->classCount, watch.fixed.classCount);
        EXPECT_EQ(0, std::memcmp(router->classes, watch.fixed.classes, sizeof router->classes));
    }

    int disableL3Count() const
    {
        int n = 0;
        for (const Heard &h : heard)
            n += h.name == syProp_DisableL3 && h.value == -1;
        return n;
    }
};

constexpr uint32_t kChinese = 1;  // rows of syData_Lang
constexpr uint32_t kEnglish = 2;
constexpr uint32_t kAuto = 0;

TEST_F(RouterTest, HighestBidWinsTiesGoToTheEarlierClassNoBidDrops)
{
    struct Row {
        uint32_t a, b, c;
        const char *winner;  // "" when nobody bids
    };
    const Row rows[] = {
        {1, 2, 3, "C"}, {3, 3, 1, "A"}, {0, 2, 2, "B"}, {5, 1, 5, "A"}, {0, 0, 0, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string("winner ") + row.winner);
        restart();
        add("A", {{SY_CAT_CHINESE, row.a}}, {3});
        add("B", {{SY_CAT_CHINESE, row.b}}, {3});
        add("C", {{SY_CAT_CHINESE, row.c}}, {3});
        makeRouter();
        language(kChinese);
        const int32_t result = feed(SY_CHUNK_CHINESE, "ab");
        if (*row.winner == 0) {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(log.empty());
        } else {
            EXPECT_EQ(result, SY_FEED_TAKEN);
            const std::string w = row.winner;
            EXPECT_EQ(calls(), (std::vector<std::string>{w + " create", w + " begin", w + " feed"}));
        }
    }
}

TEST_F(RouterTest, TargetByChunkTypeAndInternalLanguage)
{
    addUsualClasses();
    makeRouter();
    const std::string comma = gbk("，");
    struct Row {
        uint32_t type;
        const char *chinese;  // receiver with the internal language Chinese ("" dropped)
        const char *english;
        const char *automatic;
    };
    const Row rows[] = {
        {1, "T", "T", "T"},     {2, "P", "P", "P"},       {3, "CN", "CN", "CN"},  {4, "CN", "EN", ""},
        {5, "CN", "EN", ""},    {6, "CN", "EN", ""},      {7, "CN", "EN", ""},    {8, "", "", ""},
        {9, "CN", "CN", "CN"},  {10, "CN", "EN", ""},     {11, "S", "S", "S"},    {12, "CN", "EN", ""},
        {13, "CN", "CN", "CN"}, {14, "CN", "EN", ""},     {0, "", "", ""},        {15, "", "", ""},
    };
    for (const Row &row : rows) {
        const std::pair<uint32_t, const char *> cases[] = {
            {kChinese, row.chinese}, {kEnglish, row.english}, {kAuto, row.automatic}};
        for (const auto &[lang, who] : cases) {
            SCOPED_TRACE("type " + std::to_string(row.type) + " language row " + std::to_string(lang));
            language(lang);
            log.clear();
            const std::string text = row.type == SY_CHUNK_SYMBOL ? comma : "x1";
            const int32_t result = feed(row.type, text);
            if (*who == 0) {
                EXPECT_EQ(result, 0);
                EXPECT_TRUE(feeds().empty());
            } else {
                EXPECT_EQ(result, SY_FEED_TAKEN);
                const std::string expected = std::string(who) + " " + std::to_string(row.type) + " " + text;
                EXPECT_EQ(feeds(), (std::vector<std::string>{expected}));
            }
            // Leave no instance active: the next row starts from none.
            router->ops->end(router);
        }
    }
}

TEST_F(RouterTest, TextRangeTakesTheTextChunks)
{
    addUsualClasses();
    Script *range = add("R", {{SY_CAT_RANGE, 4}}, kTextTypes);
    makeRouter();
    language(kEnglish);
    broadcast(syProp_TextRange, 65537);
    const std::string comma = gbk("，");
    struct Row {
        uint32_t type;
        const char *who;
    };
    const Row rows[] = {{1, "T"}, {2, "P"},  {3, "R"},  {4, "R"},  {5, "R"},  {6, "R"},  {7, "R"}, {8, ""},
                        {9, "R"}, {10, "R"}, {11, "S"}, {12, "R"}, {13, "R"}, {14, "R"}, {0, ""}};
    for (const Row &row : rows) {
        SCOPED_TRACE("type " + std::to_string(row.type));
        log.clear();
        const std::string text = row.type == SY_CHUNK_SYMBOL ? comma : "x1";
        feed(row.type, text);
        const std::string expected = std::string(row.who) + " " + std::to_string(row.type) + " " + text;
        if (*row.who == 0) {
            EXPECT_TRUE(feeds().empty());
        } else {
            EXPECT_EQ(feeds(), (std::vector<std::string>{expected}));
        }
        router->ops->end(router);
    }
    // The range class was asked with the setting as its argument.
    ASSERT_FALSE(range->rangeArgs.empty());
    EXPECT_EQ(range->rangeArgs.back(), 65537u);
}

TEST_F(RouterTest, TextRangeWithoutABidderDropsTheText)
{
    addUsualClasses();
    makeRouter();
    language(kChinese);
    broadcast(syProp_TextRange, 65538);
    EXPECT_EQ(feed(SY_CHUNK_CHINESE, "ab"), 0);
    EXPECT_EQ(feed(SY_CHUNK_LATIN, "ab"), 0);
    EXPECT_TRUE(feeds().empty());
    EXPECT_EQ(feed(SY_CHUNK_TAG, "ab"), SY_FEED_TAKEN);
}

TEST_F(RouterTest, LatinTextUnderChineseGoesToEnglishWhenTheChineseClassDeclinesIt)
{
    add("CN", {{SY_CAT_CHINESE, 3}}, kTextTypes);
    add("EN", {{SY_CAT_ENGLISH, 2}}, kLatinTypes);
    makeRouter();
    language(kChinese);
    feed(SY_CHUNK_LATIN, "GPS");
    EXPECT_EQ(feeds(), (std::vector<std::string>{"EN 4 GPS"}));
}

// The bid for Latin text is asked of the chosen Chinese instance's own
// class, also when the instances were not made in class order: here the
// English class comes first in the class list, the Chinese instance first
// in the instance list. Asking the class at the instance's position would
// ask the English class (bid 2) and give the text to the Chinese instance.
TEST_F(RouterTest, LatinBidIsAskedOfTheChineseInstancesOwnClass)
{
    Script *en = add("EN", {{SY_CAT_ENGLISH, 2}}, kLatinTypes);
    Script *cn = add("CN", {{SY_CAT_CHINESE, 3}}, kTextTypes);
    makeRouter();
    language(kChinese);
    feed(SY_CHUNK_CHINESE, "ab");
    EXPECT_EQ(calls()[0], "CN create");  // the Chinese instance is made first
    router->ops->end(router);
    log.clear();
    en->english = 0;
    cn->english = 0;
    feed(SY_CHUNK_LATIN, "GPS");
    EXPECT_EQ(feeds(), (std::vector<std::string>{"EN 4 GPS"}));
    EXPECT_GT(cn->english, 0);
    EXPECT_EQ(en->english, 0);

    // The same class reading Latin text keeps it.
    cn->bids[SY_CAT_ENGLISH] = 1;
    router->ops->end(router);
    log.clear();
    feed(SY_CHUNK_LATIN, "GPS");
    EXPECT_EQ(feeds(), (std::vector<std::string>{"CN 4 GPS"}));
}

// One instance chosen for Chinese and English: under English it reads Latin
// text after the internal language was set to the Chinese descriptor, which
// then holds for the later chunks too.
TEST_F(RouterTest, OneInstanceForBothLanguagesReadsLatinInChineseMode)
{
    add("CN", {{SY_CAT_CHINESE, 3}, {SY_CAT_ENGLISH, 3}}, kTextTypes);
    makeRouter();
    language(kEnglish);
    heard.clear();
    feed(SY_CHUNK_LATIN, "GPS");
    EXPECT_EQ(feeds(), (std::vector<std::string>{"CN 4 GPS"}));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].name, syProp_InternalLanguage);
    EXPECT_EQ(heard[0].value, reinterpret_cast<intptr_t>(syData_Lang[1]));
    EXPECT_EQ(router->langDesc, syData_Lang[1]);
}

// The symbols the router reads itself, each row from a fresh router.
TEST_F(RouterTest, SymbolsReadAloud)
{
    struct Row {
        const char *symbol;  // UTF-8
        uint32_t lang;       // row of syData_Lang
        uint32_t userMode;
        bool givenProsody;
        std::vector<std::string> feeds;  // "who type text", text in UTF-8
    };
    const Row rows[] = {
        // Numbered marks.
        {"①", kChinese, 0, false, {"CN 7 1"}},
        {"①", kEnglish, 0, false, {"EN 4 first"}},
        {"⑩", kChinese, 0, false, {"CN 7 10"}},
        {"⒓", kChinese, 0, false, {"P 2 。", "CN 7 12", "P 2 ．"}},
        {"⒓", kEnglish, 0, false, {"P 2 。", "EN 4 twelfth", "P 2 ．"}},
        {"⒈", kChinese, 0, false, {"P 2 。", "CN 7 1", "P 2 ．"}},
        {"⒛", kEnglish, 0, false, {"P 2 。", "EN 4 twentieth", "P 2 ．"}},
        {"⑴", kChinese, 0, false, {"CN 7 1"}},
        {"⒇", kEnglish, 0, false, {"EN 4 twentieth"}},
        {"ⅰ", kEnglish, 0, false, {"EN 4 first"}},
        {"ⅹ", kChinese, 0, false, {"CN 7 10"}},
        {"Ⅰ", kChinese, 0, false, {"CN 7 1"}},
        {"Ⅻ", kEnglish, 0, false, {"EN 4 twelfth"}},
        {"㈠", kChinese, 0, false, {"CN 7 1"}},
        // Always the Chinese form (digits, not an ordinal); the chunk type
        // then goes where the language sends it.
        {"㈢", kEnglish, 0, false, {"EN 7 3"}},
        {"㈩", kChinese, 0, false, {"CN 7 10"}},
        // Syllabaries.
        {"ぁ", kChinese, 0, false, {"CN 13 ぁ"}},
        {"ん", kEnglish, 0, false, {"CN 13 ん"}},
        {"ァ", kChinese, 0, false, {"CN 13 ァ"}},
        {"ヶ", kChinese, 0, false, {"CN 13 ヶ"}},
        // Greek letters, capital and small alike.
        {"α", kChinese, 0, false, {"CN 4 Alpha"}},
        {"Α", kEnglish, 0, false, {"EN 4 Alpha"}},
        {"λ", kEnglish, 0, false, {"EN 4 Lambda"}},
        {"Ω", kEnglish, 0, false, {"EN 4 Omega"}},
        {"ω", kEnglish, 0, false, {"EN 4 Omega"}},
        // The symbol table.
        {"±", kChinese, 0, false, {"CN 3 正负"}},
        {"±", kEnglish, 0, false, {"EN 4 plus", "EN 4 or", "EN 4 minus"}},
        {"≌", kEnglish, 0, false, {"EN 4 is", "EN 4 congruent", "EN 4 to"}},
        {"∮", kEnglish, 0, false, {"EN 4 contour", "EN 4 integral"}},
        {"＄", kEnglish, 0, false, {"EN 4 dollar"}},
        {"€", kChinese, 0, false, {"CN 3 欧元"}},
        {"€", kEnglish, 0, false, {"EN 4 euro"}},
        {"＠", kChinese, 0, false, {"CN 4 at"}},
        {"｜", kChinese, 0, false, {"CN 3 竖线"}},
        {"＃", kChinese, 0, false, {"CN 3 井号"}},
        // Prosody marks pass while given prosody is on.
        {"＃", kChinese, 0, true, {"P 2 ＃"}},
        {"＊", kEnglish, 0, true, {"P 2 ＊"}},
        {"±", kChinese, 0, true, {"CN 3 正负"}},
        // User-mode exceptions (Chinese only).
        {"＼", kChinese, 1, false, {"P 2 ＼"}},
        {"｜", kChinese, 1, false, {"P 2 ｜"}},
        {"＼", kEnglish, 1, false, {"EN 4 backslash"}},
        {"＼", kChinese, 0, false, {"CN 3 反斜线"}},
        {"＼", kChinese, 2, false, {"CN 3 反斜线"}},
        {"～", kChinese, 2, false, {"P 2 ～"}},
        {"～", kEnglish, 2, false, {"EN 4 to"}},
        {"～", kChinese, 1, false, {"CN 3 至"}},
        {"～", kChinese, 0, false, {"CN 3 至"}},
        {"～", kChinese, 3, false, {"CN 3 至"}},  // user mode 3 counts as 0
        // Symbols not read.
        {"，", kChinese, 0, false, {"P 2 ，"}},
        {"／", kChinese, 0, false, {"P 2 ／"}},
        {"Б", kChinese, 0, false, {"P 2 Б"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.symbol) + " language row " + std::to_string(row.lang) + " user mode " +
                     std::to_string(row.userMode) + (row.givenProsody ? " given prosody" : ""));
        restart();
        addUsualClasses();
        makeRouter();
        language(row.lang);
        broadcast(syProp_UserMode, row.userMode);
        broadcast(syProp_GivenProsody, row.givenProsody ? -1 : 0);
        const std::string symbol = gbk(row.symbol);
        ASSERT_EQ(symbol.size(), 2u);
        EXPECT_EQ(feed(SY_CHUNK_SYMBOL, symbol), SY_FEED_TAKEN);
        std::vector<std::string> expected;
        for (const std::string &f : row.feeds) {
            const size_t second = f.find(' ', f.find(' ') + 1);
            expected.push_back(f.substr(0, second + 1) + gbk(f.substr(second + 1)));
        }
        EXPECT_EQ(feeds(), expected);
    }
}

TEST_F(RouterTest, OnlyTwoByteSymbolChunksAreRead)
{
    addUsualClasses();
    makeRouter();
    language(kChinese);
    const std::string plusMinus = gbk("±");
    feed(SY_CHUNK_SYMBOL, plusMinus + plusMinus);
    feed(SY_CHUNK_SYMBOL, plusMinus.substr(0, 1));
    feed(SY_CHUNK_CHINESE, plusMinus);
    EXPECT_EQ(feeds(), (std::vector<std::string>{"P 2 " + plusMinus + plusMinus, "P 2 " + plusMinus.substr(0, 1),
                                                 "CN 3 " + plusMinus}));
}

TEST_F(RouterTest, SpeakerChangeReleasesAllInstancesAndRebuildsAtTheNextChunk)
{
    addUsualClasses();
    makeRouter();
    language(kChinese);
    feed(SY_CHUNK_TAG, "t");
    feed(SY_CHUNK_CHINESE, "ab");
    // The tag instance is offered the text first and declines it.
    EXPECT_EQ(calls(), (std::vector<std::string>{"T create", "S create", "P create", "CN create", "EN create",
                                                 "T begin", "T feed", "T feed", "T end", "CN begin", "CN feed"}));
    router->ops->end(router);
    log.clear();

    broadcast(syProp_Speaker, reinterpret_cast<intptr_t>(&syId_Speaker3));
    EXPECT_TRUE(log.empty());  // nothing happens before the next chunk
    feed(SY_CHUNK_CHINESE, "cd");
    EXPECT_EQ(calls(), (std::vector<std::string>{"EN release", "CN release", "P release", "S release", "T release",
                                                 "T create", "S create", "P create", "CN create", "EN create",
                                                 "CN begin", "CN feed"}));
    log.clear();
    // A speaker change in the middle of a stretch ends the active instance
    // before the instances go.
    broadcast(syProp_EnglishSpeaker, reinterpret_cast<intptr_t>(&syId_Speaker20));
    feed(SY_CHUNK_CHINESE, "ef");
    const std::vector<std::string> got = calls();
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0], "CN end");
    EXPECT_EQ(got[1], "EN release");
    EXPECT_EQ(got.back(), "CN feed");
}

TEST_F(RouterTest, FlagsAndDisableL3OnSwitchingInstances)
{
    addUsualClasses();
    makeRouter();
    language(kChinese);
    router->ops->reset(router);
    EXPECT_EQ(disableL3Count(), 1);
    feed(SY_CHUNK_TAG, "t");
    feed(SY_CHUNK_CHINESE, "ab");  // leaving the tag instance: no broadcast
    EXPECT_EQ(disableL3Count(), 1);
    feed(SY_CHUNK_SYMBOL, gbk("，"));  // leaving the Chinese instance
    EXPECT_EQ(disableL3Count(), 2);
    router->textEnd = -1;  // the preprocessor marks the last stretch
    router->ops->end(router);
    std::vector<std::string> ends;
    for (const Event &e : log) {
        if (e.what == "end")
            ends.push_back(e.who + " " + std::to_string(e.a) + " " + std::to_string(e.b));
    }
    EXPECT_EQ(ends, (std::vector<std::string>{"T -1 0", "CN 0 0", "P 0 -1"}));
    EXPECT_EQ(router->textStart, 0);
    EXPECT_EQ(router->textEnd, 0);
    EXPECT_EQ(router->active, SY_ROUTER_NONE);

    // The next text starts again.
    router->ops->reset(router);
    log.clear();
    feed(SY_CHUNK_CHINESE, "cd");
    router->ops->end(router);
    ASSERT_EQ(log.back().what, "end");
    EXPECT_EQ(log.back().a, -1);
}

TEST_F(RouterTest, TheActiveInstanceIsOfferedEveryChunkFirst)
{
    addUsualClasses();
    scripts[3]->takes.insert(SY_CHUNK_SYMBOL);
    makeRouter();
    language(kChinese);
    feed(SY_CHUNK_CHINESE, "ab");
    feed(SY_CHUNK_SYMBOL, gbk("，"));  // taken by the active Chinese instance
    feed(SY_CHUNK_TAG, "t");           // declined: goes to the tag instance
    EXPECT_EQ(feeds(true), (std::vector<std::string>{"CN 3 ab", "CN 2 " + gbk("，"), "CN 1 t", "T 1 t"}));
}

TEST_F(RouterTest, UnchosenTypesAreDroppedAndEndTheActiveInstance)
{
    add("CN", {{SY_CAT_CHINESE, 3}}, {3});
    makeRouter();
    language(kChinese);
    feed(SY_CHUNK_CHINESE, "ab");
    log.clear();
    heard.clear();
    EXPECT_EQ(feed(SY_CHUNK_SOUND, "\x01\x00"), 0);  // no sound class
    EXPECT_EQ(calls(), (std::vector<std::string>{"CN feed", "CN end"}));
    EXPECT_EQ(disableL3Count(), 1);
    log.clear();
    EXPECT_EQ(feed(8, "x"), 0);
    EXPECT_TRUE(feeds().empty());
}

TEST_F(RouterTest, AFailedInstanceStopsTheRouter)
{
    addUsualClasses();
    makeRouter();
    language(kChinese);
    feed(SY_CHUNK_CHINESE, "ab");
    scripts[3]->failFeed = true;
    EXPECT_EQ(feed(SY_CHUNK_CHINESE, "cd"), 0);
    EXPECT_EQ(router->active, 3u);  // left as it was
    log.clear();
    EXPECT_EQ(feed(SY_CHUNK_TAG, "t"), 0);
    EXPECT_TRUE(log.empty());
}

void countPoll(syEnv *env)
{
    ++*static_cast<int *>(env->instance);
}

TEST_F(RouterTest, StoppedRunFeedsNothingAndEveryFeedPolls)
{
    addUsualClasses();
    makeRouter();
    language(kChinese);
    int polls = 0;
    env->instance = &polls;
    router->poll = countPoll;
    EXPECT_EQ(feed(SY_CHUNK_CHINESE, "ab"), SY_FEED_TAKEN);
    EXPECT_EQ(feed(SY_CHUNK_SYMBOL, gbk("±")), SY_FEED_TAKEN);  // one poll, not one per piece
    EXPECT_EQ(polls, 2);
    broadcast(syProp_State, 0);
    log.clear();
    EXPECT_EQ(feed(SY_CHUNK_CHINESE, "cd"), 0);
    EXPECT_TRUE(log.empty());
    broadcast(syProp_State, 1);
    EXPECT_EQ(feed(SY_CHUNK_CHINESE, "cd"), SY_FEED_TAKEN);
    EXPECT_EQ(polls, 4);
    env->instance = nullptr;
}

TEST_F(RouterTest, LengthMinusOneMeansUpToTheTerminatingZero)
{
    addUsualClasses();
    makeRouter();
    language(kChinese);
    const uint8_t text[] = "abc";
    EXPECT_EQ(router->ops->feed(router, SY_CHUNK_CHINESE, text, UINT32_MAX), SY_FEED_TAKEN);
    EXPECT_EQ(feeds(), (std::vector<std::string>{"CN 3 abc"}));
}

// A new text range while another instance holds the scratch buffer: that
// instance ends before the buffer is given out again (smaller, as the range
// instance now takes part of the arena).
TEST_F(RouterTest, RangeChangeEndsTheInstanceHoldingTheScratchBuffer)
{
    addUsualClasses();
    Script *range = add("R", {{SY_CAT_RANGE, 4}}, kTextTypes);
    range->createBytes = 4000;
    makeRouter();
    language(kChinese);
    feed(SY_CHUNK_CHINESE, "ab");
    ASSERT_EQ(log[log.size() - 2].what, "begin");
    const int64_t before = log[log.size() - 2].a;
    log.clear();
    broadcast(syProp_TextRange, 65537);
    feed(SY_CHUNK_CHINESE, "cd");
    EXPECT_EQ(calls(), (std::vector<std::string>{"CN end", "R create", "R begin", "R feed"}));
    ASSERT_EQ(log[2].what, "begin");
    EXPECT_LE(log[2].a, before - 4000);
    // Another range value: the instance the set-up made goes and comes anew.
    log.clear();
    broadcast(syProp_TextRange, 65538);
    feed(SY_CHUNK_CHINESE, "ef");
    EXPECT_EQ(calls(), (std::vector<std::string>{"R end", "R release", "R create", "R begin", "R feed"}));
    EXPECT_EQ(feeds(), (std::vector<std::string>{"R 3 ef"}));
    EXPECT_EQ(range->rangeArgs.back(), 65538u);
}

// Every instance and the scratch buffer come from the router's 44,000-byte
// block: an instance that does not fit gives null and stops the router, and
// nothing outside the block is written (instances fill all they were given).
TEST_F(RouterTest, ArenaIsBoundedAndNeverOverrun)
{
    Script *a = add("A", {{SY_CAT_CHINESE, 3}}, kTextTypes);
    Script *b = add("B", {{SY_CAT_ENGLISH, 2}}, kLatinTypes);
    a->createBytes = SY_ROUTER_ARENA_BYTES / 2;
    b->createBytes = SY_ROUTER_ARENA_BYTES / 2;  // together more than the arena holds
    makeRouter();
    language(kChinese);
    const HeapWatch watch = watchHeap();

    EXPECT_EQ(feed(SY_CHUNK_CHINESE, "ab"), 0);
    EXPECT_EQ(env->status, 0);
    EXPECT_EQ(calls(), (std::vector<std::string>{"A create", "B create failed"}));
    expectOnlyArenaWritten(watch);
}

TEST_F(RouterTest, ScratchBufferIsTheRestOfTheArena)
{
    addUsualClasses();
    scripts[3]->createBytes = 6000;  // a Chinese instance of some size
    makeRouter();
    language(kChinese);
    const HeapWatch watch = watchHeap();
    feed(SY_CHUNK_CHINESE, "ab");
    ASSERT_EQ(log[5].what, "begin");
    const uint32_t instances = 5 * static_cast<uint32_t>(sizeof(RecProc)) + 6000;
    // All but the instances, the arena record and rounding.
    EXPECT_EQ(router->scratchSize, static_cast<uint32_t>(log[5].a));
    EXPECT_LE(router->scratchSize, SY_ROUTER_ARENA_BYTES - instances - sizeof(syArena));
    EXPECT_GE(router->scratchSize, SY_ROUTER_ARENA_BYTES - instances - sizeof(syArena) - 8 * SY_GRANULE);
    expectOnlyArenaWritten(watch);
}

// The voice announcement records: read and checked, the text descrambled.
TEST_F(RouterTest, AnnouncementRecords)
{
    using navi::speechtest::Announce;
    struct Row {
        Announce kind;
        int result;
        int status;
    };
    const Row rows[] = {
        {Announce::None, 1, 1},      {Announce::Good, 1, 1},      {Announce::BadKey, 0, 1},
        {Announce::Language2, 0, 1}, {Announce::Length31, 0, 1},  {Announce::Truncated, 0, 1},
    };
    addUsualClasses();
    makeRouter();
    for (const Row &row : rows) {
        SCOPED_TRACE(static_cast<int>(row.kind));
        navi::speechtest::PackOptions options;
        options.announcement = row.kind;
        OpenedPack opened(env, options);
        syResPackList *list = opened.list;
        ASSERT_NE(list, nullptr);
        router->announceLen = 0;
        EXPECT_EQ(syRouter_LoadVoiceSections(router, list), row.result);
        EXPECT_EQ(env->status, row.status);
        if (row.kind == Announce::Good) {
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(router->announce), router->announceLen),
                      navi::speechtest::kGoodAnnouncementText);
            EXPECT_EQ(router->announceType, SY_CHUNK_LATIN);
        }
        syRes_ClosePackList(env, list);
        env->status = 1;
    }

    // A failed read: status 0.
    navi::speechtest::PackOptions options;
    options.announcement = Announce::Good;
    OpenedPack opened(env, options);
    syResPackList *list = opened.list;
    ASSERT_NE(list, nullptr);
    opened.pack.failReads = true;
    EXPECT_EQ(syRouter_LoadVoiceSections(router, list), 0);
    EXPECT_EQ(env->status, 0);
    syRes_ClosePackList(env, list);
    env->status = 1;
}

TEST_F(RouterTest, BadCreationArguments)
{
    addUsualClasses();
    syProcClass *list[7] = {};
    for (size_t i = 0; i < 5; ++i)
        list[i] = &classes[i]->base;
    list[5] = list[0];
    list[6] = list[0];
    EXPECT_EQ(createChunkRouter(env, &head, list, 7), nullptr);
    EXPECT_EQ(env->status, 0);
    env->status = 1;
    EXPECT_EQ(createChunkRouter(env, nullptr, list, 5), nullptr);
    env->status = 1;
    EXPECT_EQ(createChunkRouter(env, &head, nullptr, 5), nullptr);
    env->status = 1;
    // No room for the arena.
    std::vector<uint64_t> small(30000 / 8);
    syEnv *tight = nullptr;
    syHeap_Open(&tight, small.data(), 30000);
    ASSERT_NE(tight, nullptr);
    syParamListener *tightHead = nullptr;
    syParam_InitList(&tightHead);
    EXPECT_EQ(createChunkRouter(tight, &tightHead, list, 5), nullptr);
    EXPECT_EQ(tight->status, 0);
}

// What the host's output callback received.
struct Host {
    uint64_t bytes = 0;
    uint64_t nonzero = 0;
};

int hostOutput(void *user, uint32_t code, const void *data, uint32_t length)
{
    auto *host = static_cast<Host *>(user);
    if (code == 0)
        return 0;  // the start notice
    host->bytes += length;
    const auto *p = static_cast<const uint8_t *>(data);
    for (uint32_t i = 0; i < length; ++i)
        host->nonzero += p[i] != 0;
    return 0;
}

// A channel at 16 kHz, neutral speed and timbre, to a recording host.
void openChannel(syOutChannel *ch, syEnv *env, Host *host, int32_t *runState)
{
    *ch = syOutChannel{};
    ch->env = env;
    ch->outUser = host;
    ch->output = hostOutput;
    ch->runState = runState;
    ch->outputVoice = -1;
    ch->speedFactor = SY_SPEED_NEUTRAL;
    for (int16_t &t : ch->timbre)
        t = SY_TIMBRE_NEUTRAL;
    syOut_SetFormat(ch, 0x210);
}

constexpr uint32_t kBytesPerMs16k = 32;  // 16,000 samples of 2 bytes a second

// The real tag and pause processors behind the router, with recording
// Chinese and English classes: tags broadcast, punctuation becomes the
// longest pending pause when the stretch ends, a pause tag writes its
// silence, and a speaker tag makes the next chunk rebuild every instance.
TEST_F(RouterTest, RealTagAndPauseProcessors)
{
    Host host;
    int32_t runState = 1;
    syOutChannel ch;
    openChannel(&ch, env, &host, &runState);
    syFilter *filter = createOutputFilter(env, &head, &ch);
    ASSERT_NE(filter, nullptr);
    syProcClass *tag = createTagClass(env, &ch, filter, &head);
    syProcClass *pause = createPauseClass(env, &ch, filter, &head);
    ASSERT_NE(tag, nullptr);
    ASSERT_NE(pause, nullptr);
    syTag_SetSectionMask(tag, 1u << (32 - 3));  // speaker 3 present
    add("CN", {{SY_CAT_CHINESE, 3}, {SY_CAT_ENGLISH, 1}}, kTextTypes);
    add("EN", {{SY_CAT_ENGLISH, 2}}, kLatinTypes);
    syProcClass *list[4] = {tag, pause, &classes[0]->base, &classes[1]->base};
    router = createChunkRouter(env, &head, list, 4);
    ASSERT_NE(router, nullptr);
    language(kChinese);
    broadcast(syProp_UserMode, 0);
    broadcast(syProp_State, 1);
    router->ops->reset(router);

    heard.clear();
    EXPECT_EQ(feed(SY_CHUNK_TAG, gbk("［v3］")), SY_FEED_TAKEN);
    bool volume = false;
    for (const Heard &h : heard)
        volume = volume || (h.name == syProp_Volume && h.value == 3 * 6553 - 32765);
    EXPECT_TRUE(volume);

    // "，" (240 ms) and "。" (300 ms): one silence, the longer, when the
    // Chinese text takes over.
    EXPECT_EQ(feed(SY_CHUNK_SYMBOL, gbk("，")), SY_FEED_TAKEN);
    EXPECT_EQ(feed(SY_CHUNK_SYMBOL, gbk("。")), SY_FEED_TAKEN);
    EXPECT_EQ(host.bytes, 0u);
    EXPECT_EQ(feed(SY_CHUNK_CHINESE, "ab"), SY_FEED_TAKEN);
    EXPECT_EQ(host.bytes, 300u * kBytesPerMs16k);
    EXPECT_EQ(host.nonzero, 0u);

    // A pause tag: its silence at once.
    host = Host{};
    EXPECT_EQ(feed(SY_CHUNK_TAG, gbk("［p100］")), SY_FEED_TAKEN);
    EXPECT_EQ(host.bytes, 100u * kBytesPerMs16k);

    // A speaker tag: the next chunk rebuilds (the tag instance that
    // broadcast it included), and the text goes on.
    log.clear();
    heard.clear();
    EXPECT_EQ(feed(SY_CHUNK_TAG, gbk("［m3］")), SY_FEED_TAKEN);
    bool speaker = false;
    for (const Heard &h : heard)
        speaker = speaker || (h.name == syProp_Speaker && h.value == reinterpret_cast<intptr_t>(&syId_Speaker3));
    EXPECT_TRUE(speaker);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(feed(SY_CHUNK_CHINESE, "cd"), SY_FEED_TAKEN);
    EXPECT_EQ(calls(), (std::vector<std::string>{"EN release", "CN release", "CN create", "EN create", "CN begin",
                                                 "CN feed"}));
    // "／" reads no pause in user mode 0.
    host = Host{};
    EXPECT_EQ(feed(SY_CHUNK_SYMBOL, gbk("／")), SY_FEED_TAKEN);
    router->ops->end(router);
    EXPECT_EQ(host.bytes, 0u);

    router->ops->release(router);
    router = nullptr;
    pause->ops->release(pause);
    tag->ops->release(tag);
    filter->ops->release(filter);
    syParam_RemoveListener(env, &head);
    EXPECT_EQ(head, nullptr);
}

// The class set creation makes (prompt sounds, tags, pauses, the stand-in
// Chinese and English classes, letter sounds) leaves the scratch buffer the
// English processor needs (25,816 bytes) in the router's arena.
TEST_F(RouterTest, ScratchBudgetWithTheCreationClassSet)
{
    navi::speechtest::PackOptions options;
    options.letterSounds = true;
    OpenedPack opened(env, options);
    syResPackList *packs = opened.list;
    ASSERT_NE(packs, nullptr);
    Host host;
    int32_t runState = 1;
    syOutChannel ch;
    openChannel(&ch, env, &host, &runState);
    syFilter *filter = createOutputFilter(env, &head, &ch);
    sySoundClass *adpcm = createAdpcmSounds(env, &ch, &head);
    ASSERT_NE(filter, nullptr);
    ASSERT_NE(adpcm, nullptr);
    syChooser *chooser = createHandlerChooser(env, &adpcm, 1);
    ASSERT_NE(chooser, nullptr);
    uint8_t speaker = 3;
    syPromptSounds prompts;
    syProcClass *list[6] = {
        createPromptSounds(env, &prompts, packs, chooser, filter, &speaker),
        createTagClass(env, &ch, filter, &head),
        createPauseClass(env, &ch, filter, &head),
        syCnClass_Create(env, packs, &ch, &head),
        createEnglishClass(env, packs, chooser, &ch, &head),
        createLetterSoundClass(env, packs, chooser, &ch, filter, &head),
    };
    for (syProcClass *cls : list)
        ASSERT_NE(cls, nullptr);
    router = createChunkRouter(env, &head, list, 6);
    ASSERT_NE(router, nullptr);
    language(kChinese);
    broadcast(syProp_Speaker, reinterpret_cast<intptr_t>(&syId_Speaker3));
    broadcast(syProp_State, 1);
    router->ops->reset(router);
    feed(SY_CHUNK_CHINESE, gbk("你好"));
    feed(SY_CHUNK_LATIN, "GPS");
    router->ops->end(router);
    EXPECT_EQ(env->status, 1);
    EXPECT_GE(router->instCount, 3u);
    EXPECT_GE(router->scratchSize, 25816u);
    std::printf("router scratch buffer: %u of %u bytes, %u instances\n", router->scratchSize, SY_ROUTER_ARENA_BYTES,
                router->instCount);

    router->ops->release(router);
    router = nullptr;
    for (int i = 5; i >= 1; --i)
        list[i]->ops->release(list[i]);
    closePromptSounds(env, &prompts);
    chooser->ops->release(chooser);
    adpcm->ops->release(adpcm);
    filter->ops->release(filter);
    syRes_ClosePackList(env, packs);
    syParam_RemoveListener(env, &head);
    EXPECT_EQ(head, nullptr);
}

}  // namespace
