// Runs of the speech engine's interface: the text length measured per code
// page, an output callback that stops the run, syTTS_Exit outside a run and
// from a callback, calls made while a run is busy, the input callback
// protocol (short deliveries, the end, an abort, an oversize delivery, a
// host that never delivers), symbol labelling's passes and answers, a failed
// environment, and the version.
//
// The instance is made by syTTS_CreateG over a builder-made pack; where the
// exact blocks or input reads matter, a scripted preprocessor stands in for
// the instance's own (sytts_run_host.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "speech/engine/api/sy_tts_instance.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/fakes/fake_speechfront.h"
#include "tests/speech/engine/sytts_run_host.h"

namespace {

using navi::speechtest::Host;
using navi::speechtest::ScriptedPrep;

// ---- Text length ----

TEST(SyttsRun, LengthMinusOneIsMeasuredInTheInputCodePage)
{
    // UTF-16 counts 16-bit units up to a zero unit, twice; every other code
    // page the bytes up to the NUL. The texts are laid out by hand.
    struct Row {
        uint32_t codePage;
        std::vector<uint8_t> text;  // with its terminator
        uint32_t offset;            // where the text starts in its buffer
        uint32_t expected;
    } rows[] = {
        {SYTTS_CP_GBK, {'a', 'b', 'c', 0}, 0, 3},
        {SYTTS_CP_UTF16LE, {'a', 0, 'b', 0, 0, 0}, 0, 4},
        {SYTTS_CP_UTF16BE, {0, 'a', 0, 'b', 0, 0}, 0, 4},
        {SYTTS_CP_UTF16LE, {0x2D, 0x4E, 0x00, 0x01, 0, 0}, 1, 4},  // odd address; a unit with a zero low byte
        {SYTTS_CP_UTF8, {0xC3, 0xA9, 0xE4, 0xB8, 0xAD, 0}, 0, 5},   // "é中"
        {SYTTS_CP_GBK, {0}, 0, 0},
    };
    Host host;
    ASSERT_EQ(host.created, SYTTS_OK);
    ScriptedPrep prep(host);
    prep.readInput = true;
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.codePage << " at +" << row.offset);
        std::vector<uint8_t> buffer(row.offset, 0x55);
        buffer.insert(buffer.end(), row.text.begin(), row.text.end());
        ASSERT_EQ(syTTS_SetParam(host.h, SYTTS_PARAM_CODE_PAGE, row.codePage), SYTTS_OK);
        EXPECT_EQ(syTTS_SynthText(host.h, buffer.data() + row.offset, -1), SYTTS_OK);
        intptr_t length = -1;
        ASSERT_EQ(syTTS_GetParam(host.h, SYTTS_PARAM_TEXT_LENGTH, &length), SYTTS_OK);
        EXPECT_EQ(length, (intptr_t)row.expected);
        // The run read exactly those bytes.
        EXPECT_EQ(prep.input, std::vector<uint8_t>(buffer.begin() + row.offset,
                                                   buffer.begin() + row.offset + row.expected));
    }
}

TEST(SyttsRun, BadTextArgumentsAreRefusedBeforeAnyRun)
{
    Host host;
    ASSERT_EQ(host.created, SYTTS_OK);
    ScriptedPrep prep(host);
    bool ran = false;
    prep.onRun = [&](ScriptedPrep &) { ran = true; };
    EXPECT_EQ(syTTS_SynthText(host.h, nullptr, 3), SYTTS_ERR_ARGUMENT);
    EXPECT_EQ(syTTS_SynthText(host.h, "abc", -2), SYTTS_ERR_ARGUMENT);
    EXPECT_EQ(syTTS_SynthText(host.h, "abc", INT32_MIN), SYTTS_ERR_ARGUMENT);
    EXPECT_EQ(syTTS_SynthStart(host.h), SYTTS_ERR_ARGUMENT);  // no input callback
    EXPECT_FALSE(ran);
}

// ---- Output, exit, busy ----

TEST(SyttsRun, AnOutputCallbackThatAnswersNonzeroEndsTheRunWithThatResult)
{
    Host host;
    ASSERT_EQ(host.created, SYTTS_OK);
    ScriptedPrep prep(host);
    prep.blocks = {std::vector<uint8_t>(320, 1), std::vector<uint8_t>(320, 2), std::vector<uint8_t>(320, 3)};
    prep.onRun = [](ScriptedPrep &p) {
        p.speak();
        syOut_Silence(&p.inst()->out, 100);
    };
    host.onOutput = [](Host &, uint32_t code, uint32_t) { return code == SYTTS_FORMAT_NOTICE ? 0 : 5; };
    EXPECT_EQ(syTTS_SynthText(host.h, "a", 1), 5u);
    // The start notice does not count; one PCM block, then nothing.
    ASSERT_EQ(host.out.size(), 2u);
    EXPECT_EQ(host.out[0].code, SYTTS_FORMAT_NOTICE);
    EXPECT_EQ(host.out[1].bytes, std::vector<uint8_t>(320, 1));
    // The next run starts clean.
    host.out.clear();
    host.onOutput = nullptr;
    prep.onRun = nullptr;
    EXPECT_EQ(syTTS_SynthText(host.h, "a", 1), SYTTS_OK);
    EXPECT_EQ(host.pcm().size(), 3u);
}

TEST(SyttsRun, ExitOutsideARunIsRefusedAndFromACallbackEndsTheRun)
{
    Host host;
    ASSERT_EQ(host.created, SYTTS_OK);
    EXPECT_EQ(syTTS_Exit(host.h), SYTTS_ERR_BUSY);
    ScriptedPrep prep(host);
    prep.blocks = {std::vector<uint8_t>(64, 1), std::vector<uint8_t>(64, 2), std::vector<uint8_t>(64, 3)};
    int exits = 0;
    std::vector<int32_t> stateSeen;
    prep.onRun = [&](ScriptedPrep &p) {
        p.speak();
        stateSeen.push_back(p.inst()->runState);
        syOut_Silence(&p.inst()->out, 10);  // 320 bytes: one block
    };
    host.onOutput = [&](Host &h, uint32_t code, uint32_t) {
        if (code != SYTTS_FORMAT_NOTICE && exits++ == 0) {
            EXPECT_EQ(syTTS_Exit(h.h), SYTTS_OK);
        }
        return 0;
    };
    EXPECT_EQ(syTTS_SynthText(host.h, "a", 1), SYTTS_OK);
    EXPECT_EQ(exits, 1);
    ASSERT_EQ(host.pcm().size(), 1u);
    EXPECT_EQ(stateSeen, std::vector<int32_t>{0});
    // Served: the next run is whole.
    host.out.clear();
    EXPECT_EQ(syTTS_SynthText(host.h, "a", 1), SYTTS_OK);
    EXPECT_EQ(host.pcm().size(), 4u);  // three blocks and the silence
    EXPECT_EQ(syTTS_Exit(host.h), SYTTS_ERR_BUSY);
}

TEST(SyttsRun, CallsThatNeedAnIdleInstanceAnswerBusyInsideARun)
{
    Host host;
    ASSERT_EQ(host.created, SYTTS_OK);
    ScriptedPrep prep(host);
    prep.blocks = {std::vector<uint8_t>(32, 1)};
    std::vector<syStatus> seen;
    host.onOutput = [&](Host &h, uint32_t code, uint32_t) {
        if (code == SYTTS_FORMAT_NOTICE) return 0;
        char out[16];
        seen.push_back(syTTS_SynthText(h.h, "b", 1));
        seen.push_back(syTTS_Run(h.h));
        seen.push_back(syTTS_SynthStart(h.h));
        seen.push_back(syTTS_SymbolLabel(h.h, "a", 1, "a", 1, out, sizeof out, 0));
        return 0;
    };
    EXPECT_EQ(syTTS_SynthText(host.h, "a", 1), SYTTS_OK);
    EXPECT_EQ(seen, std::vector<syStatus>(4, SYTTS_ERR_BUSY));
}

TEST(SyttsRun, AFailedEnvironmentAnswersStatusToEveryRun)
{
    Host host;
    ASSERT_EQ(host.created, SYTTS_OK);
    ScriptedPrep prep(host);
    prep.onRun = [](ScriptedPrep &p) { syEnv_Fail(p.inst()->env); };
    EXPECT_EQ(syTTS_SynthText(host.h, "a", 1), SYTTS_ERR_STATUS);
    bool ranAgain = false;
    prep.onRun = [&](ScriptedPrep &) { ranAgain = true; };
    EXPECT_EQ(syTTS_SynthText(host.h, "a", 1), SYTTS_ERR_STATUS);
    EXPECT_FALSE(ranAgain);
    // Back to a usable state for the destroy's own checks.
    host.inst()->env->status = 1;
}

// ---- Input callback ----

TEST(SyttsRun, TheInputCallbackIsAskedUntilTwoBytesAreBufferedOrTheEnd)
{
    struct Row {
        const char *what;
        std::vector<std::string> deliveries;  // one per call, then the answer
        int finalAnswer;
        bool oversize;                        // the last call claims one byte more than the room
        syStatus result;
        std::string read;                     // what the run read
        size_t calls;                         // input callback calls
    } rows[] = {
        {"one byte at a time", {"h", "e", "l", "l", "o"}, 1, false, SYTTS_OK, "hello", 6},
        {"the end at once", {}, 1, false, SYTTS_OK, "", 1},
        {"an abort with 7", {"ab"}, 7, false, 7, "ab", 2},
        {"never anything", {"", "", "", "", ""}, 0, false, SYTTS_OK, "", 3},
        {"nothing twice, then bytes", {"", "", "xy", "", "", "z"}, 1, false, SYTTS_OK, "xyz", 7},
        {"more than the room", {"ab"}, 0, true, SYTTS_ERR_ARGUMENT, "ab", 2},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        Host host;
        ASSERT_EQ(host.created, SYTTS_OK);
        ScriptedPrep prep(host);
        prep.readInput = true;
        prep.blocks = {std::vector<uint8_t>(32, 1)};
        size_t call = 0;
        host.onInput = [&](Host &, uint8_t *dest, uint32_t *size) {
            const size_t k = call++;
            if (k < row.deliveries.size()) {
                const std::string &d = row.deliveries[k];
                std::memcpy(dest, d.data(), d.size());
                *size = (uint32_t)d.size();
                return 0;
            }
            if (row.oversize) {
                *size += 1;
                return 0;
            }
            if (row.finalAnswer == 0) *size = 0;
            return row.finalAnswer;
        };
        ASSERT_EQ(syTTS_SetParam(host.h, SYTTS_PARAM_INPUT_CB, (intptr_t)&Host::inputCb), SYTTS_OK);
        EXPECT_EQ(syTTS_SynthStart(host.h), row.result);
        EXPECT_EQ(std::string(prep.input.begin(), prep.input.end()), row.read);
        EXPECT_EQ(host.inputRooms.size(), row.calls);
        // Every count but the last before the end is at least 2.
        ASSERT_FALSE(prep.mapped.empty());
        EXPECT_EQ(prep.mapped.back(), 0u);
        for (size_t i = 0; i + 2 < prep.mapped.size(); ++i) EXPECT_GE(prep.mapped[i], 2u) << "map " << i;
        // The room offered is what is free of the 256 bytes.
        for (uint32_t room : host.inputRooms) EXPECT_LE(room, SY_INPUT_BUFFER_BYTES);
        if (!host.inputRooms.empty()) {
            EXPECT_EQ(host.inputRooms[0], SY_INPUT_BUFFER_BYTES);
        }
        // A stopped run speaks no more.
        EXPECT_EQ(host.pcm().size(), row.result == SYTTS_OK ? 1u : 0u);
    }
}

TEST(SyttsRun, ARunStartsTheCallbackInputAfresh)
{
    // The first run is stopped with bytes still buffered; the second sees
    // only what the callback delivers then.
    Host host;
    ASSERT_EQ(host.created, SYTTS_OK);
    ScriptedPrep prep(host);
    prep.onRun = [](ScriptedPrep &p) {
        syByteSource *src = &p.inst()->source;
        const uint8_t *b = nullptr;
        p.mapped.push_back(src->ops->map(src, &b));
        src->ops->consume(src, 1);
    };
    host.deliver({"abcd", "", "wx"});
    ASSERT_EQ(syTTS_SetParam(host.h, SYTTS_PARAM_INPUT_CB, (intptr_t)&Host::inputCb), SYTTS_OK);
    EXPECT_EQ(syTTS_SynthStart(host.h), SYTTS_OK);
    prep.readInput = true;
    prep.onRun = [](ScriptedPrep &) {};
    EXPECT_EQ(syTTS_SynthStart(host.h), SYTTS_OK);
    EXPECT_EQ(std::string(prep.input.begin(), prep.input.end()), "wx");
    EXPECT_EQ(prep.mapped.front(), 4u);
}

TEST(SyttsRun, TheByteSourceSeeksInTheTextAndInWhatTheCallbackStillHolds)
{
    // What map gives after each step, read by a scripted run.
    Host host;
    ASSERT_EQ(host.created, SYTTS_OK);
    ScriptedPrep prep(host);
    std::vector<std::string> seen;
    auto mapped = [&](ScriptedPrep &p) {
        syByteSource *src = &p.inst()->source;
        const uint8_t *b = nullptr;
        const uint32_t n = src->ops->map(src, &b);
        seen.push_back(std::to_string(src->ops->position(src)) + ":" + std::string(b, b + n));
    };
    // Each step ('m' map, 'c' consume n, 's' seek to n) is followed by a map.
    using Steps = std::vector<std::pair<char, uint32_t>>;
    auto steps = [&](Steps list) {
        prep.onRun = [&, list](ScriptedPrep &p) {
            syByteSource *src = &p.inst()->source;
            for (auto [op, n] : list) {
                if (op == 'c') src->ops->consume(src, n);
                if (op == 's') src->ops->seek(src, n);
                mapped(p);
            }
        };
    };

    // Text buffer: any position up to the end.
    steps(Steps{{'m', 0}, {'c', 4}, {'s', 1}, {'s', 100}, {'c', 1}});
    ASSERT_EQ(syTTS_SynthText(host.h, "abcdef", 6), SYTTS_OK);
    EXPECT_EQ(seen, (std::vector<std::string>{"0:abcdef", "4:ef", "1:bcdef", "6:", "6:"}));

    // Callback: "abcd", then "ef", then the end. Consumed bytes stay
    // reachable until a refill moves the rest to the front; then only what
    // is held can be reached again.
    seen.clear();
    host.deliver({"abcd", "ef"});
    ASSERT_EQ(syTTS_SetParam(host.h, SYTTS_PARAM_INPUT_CB, (intptr_t)&Host::inputCb), SYTTS_OK);
    steps(Steps{{'m', 0}, {'c', 2}, {'s', 0}, {'c', 3}, {'s', 1}, {'s', 5}, {'c', 9}});
    ASSERT_EQ(syTTS_SynthStart(host.h), SYTTS_OK);
    EXPECT_EQ(seen, (std::vector<std::string>{"0:abcd", "2:cd", "0:abcd", "3:def", "3:def", "5:f", "6:"}));
}

// ---- Symbol labelling ----

TEST(SyttsRun, SymbolLabellingRunsItsPassesInOrderOverTheSecondTextFirst)
{
    Host host;
    ASSERT_EQ(host.created, SYTTS_OK);
    ScriptedPrep prep(host);
    std::vector<syStatus> busy;
    prep.onPass = [&](ScriptedPrep &p, const char *) {
        busy.push_back(syTTS_SetParam(p.host->h, SYTTS_PARAM_CODE_PAGE, SYTTS_CP_BIG5));
    };
    char out[40];
    const char *text = "zhong guo";
    EXPECT_EQ(syTTS_SymbolLabel(host.h, text, -1, "zhong1 guo2", 11, out, sizeof out, 1), SYTTS_OK);
    EXPECT_EQ(prep.passes, (std::vector<std::string>{"collect:zhong1 guo2", "check:zhong guo", "align", "write"}));
    EXPECT_EQ(prep.alignModes, std::vector<uint32_t>{1});
    EXPECT_EQ(prep.writeText, text);
    EXPECT_EQ(prep.writeLength, 9u);
    EXPECT_EQ(prep.writeSize, sizeof out);
    EXPECT_EQ(busy, std::vector<syStatus>(4, SYTTS_ERR_BUSY));
    // Idle again.
    EXPECT_EQ(syTTS_SetParam(host.h, SYTTS_PARAM_CODE_PAGE, SYTTS_CP_GBK), SYTTS_OK);
}

TEST(SyttsRun, SymbolLabellingAnswers)
{
    char out[8];
    struct Row {
        const char *what;
        const void *text;
        const void *text2;
        void *out;
        uint32_t outSize;
        uint32_t resetAnswer;
        uint32_t failingPass;  // 1..4, 0 none
        uint32_t expected;
        size_t passes;
    } rows[] = {
        {"null text", nullptr, "b", out, 8, 1, 0, SYTTS_ERR_ARGUMENT, 0},
        {"null second text", "a", nullptr, out, 8, 1, 0, SYTTS_ERR_ARGUMENT, 0},
        {"null buffer", "a", "b", nullptr, 8, 1, 0, SYTTS_ERR_ARGUMENT, 0},
        {"zero size", "a", "b", out, 0, 1, 0, SYTTS_ERR_ARGUMENT, 0},
        {"labelling may not start", "a", "b", out, 8, 0, 0, 0xFFFFu, 0},
        {"first pass fails", "a", "b", out, 8, 1, 1, 41, 1},
        {"second pass fails", "a", "b", out, 8, 1, 2, 42, 2},
        {"third pass fails", "a", "b", out, 8, 1, 3, 43, 3},
        {"the write fails", "a", "b", out, 8, 1, 4, 44, 4},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        Host host;
        ASSERT_EQ(host.created, SYTTS_OK);
        ScriptedPrep prep(host);
        prep.resetAnswer = row.resetAnswer;
        if (row.failingPass != 0) prep.passAnswer[row.failingPass - 1] = 40 + row.failingPass;
        EXPECT_EQ(syTTS_SymbolLabel(host.h, row.text, -1, row.text2, -1, row.out, row.outSize, 0), row.expected);
        EXPECT_EQ(prep.passes.size(), row.passes);
    }
}

// ---- Through the instance's own preprocessor ----

TEST(SyttsRun, TheStandInPreprocessorRunsTheTextAndTheLabellingPasses)
{
    // The suite links the stand-ins of the later modules: the preprocessor
    // the instance made is the one that runs, reading the text through the
    // byte source and the decoders.
    navi::fake::reset();
    Host host;
    ASSERT_EQ(host.created, SYTTS_OK);
    EXPECT_EQ(syTTS_SynthText(host.h, "abc", -1), SYTTS_OK);
    EXPECT_EQ(navi::fake::callCount("preprocessor.run"), 1);

    // The callback's text, a byte at a time, reaches it whole.
    const std::string delivered = "xyz12";
    size_t at = 0;
    host.onInput = [&](Host &, uint8_t *dest, uint32_t *size) {
        if (at >= delivered.size()) return 1;
        *dest = (uint8_t)delivered[at++];
        *size = 1;
        return 0;
    };
    ASSERT_EQ(syTTS_SetParam(host.h, SYTTS_PARAM_INPUT_CB, (intptr_t)&Host::inputCb), SYTTS_OK);
    EXPECT_EQ(syTTS_SynthStart(host.h), SYTTS_OK);
    const std::vector<navi::fake::Call> all = navi::fake::calls();
    std::vector<std::string> runs;
    for (const navi::fake::Call &call : all) {
        if (call.name == "preprocessor.run") runs.push_back(call.args.at(0));
    }
    EXPECT_EQ(runs, (std::vector<std::string>{"abc", "xyz12"}));

    char out[32];
    ASSERT_EQ(syTTS_SymbolLabel(host.h, "zhongguo", -1, "zhong1guo2", -1, out, sizeof out, 1), SYTTS_OK);
    std::vector<std::string> passes;
    for (const navi::fake::Call &call : navi::fake::calls()) {
        if (call.name.find("Label") != std::string::npos) passes.push_back(call.text());
    }
    EXPECT_EQ(passes, (std::vector<std::string>{
                          "preprocessor.resetLabel()",
                          "preprocessor.collectLabelPinyin(zhong1guo2)",
                          "preprocessor.checkLabelText(zhongguo)",
                          "preprocessor.alignLabel(1)",
                          "preprocessor.writeLabel(8, 32, 1)",
                      }));
}

// ---- Version ----

TEST(SyttsRun, VersionIsFiveZeroTwentyEight)
{
    uint8_t major = 0, minor = 9;
    uint16_t build = 0;
    EXPECT_EQ(syTTS_GetVersion(&major, &minor, &build), SYTTS_OK);
    EXPECT_EQ(major, 5);
    EXPECT_EQ(minor, 0);
    EXPECT_EQ(build, 28);
    EXPECT_EQ(syTTS_GetVersion(nullptr, &minor, &build), SYTTS_ERR_ARGUMENT);
    EXPECT_EQ(syTTS_GetVersion(&major, nullptr, &build), SYTTS_ERR_ARGUMENT);
    EXPECT_EQ(syTTS_GetVersion(&major, &minor, nullptr), SYTTS_ERR_ARGUMENT);
}

}  // namespace
