// The pause processor and its table: every mark's GBK code recomputed with
// ICU from the mark itself, the longest pending pause written once at the
// end (as silence bytes: 32 a millisecond at 16 kHz), the separators that
// pause only outside user mode 0, and the output voice holding pauses back.
#include <gtest/gtest.h>

#include <unicode/ucnv.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "speech/engine/chain/sy_pause.h"
#include "speech/engine/data/sy_engine_data.h"
#include "speech/engine/data/sy_props.h"
#include "tests/speech/engine/proc_rig.h"

namespace {

using navi::speechtest::ProcRig;
using navi::speechtest::ProcTest;

// The GBK bytes of a UTF-8 text, by ICU.
std::vector<uint8_t> gbk(const std::string &utf8)
{
    UErrorCode status = U_ZERO_ERROR;
    char out[16];
    const int32_t n = ucnv_convert("GBK", "UTF-8", out, sizeof(out), utf8.data(), static_cast<int32_t>(utf8.size()),
                                   &status);
    EXPECT_TRUE(U_SUCCESS(status)) << utf8;
    return std::vector<uint8_t>(out, out + (U_SUCCESS(status) ? n : 0));
}

struct Mark {
    const char *utf8;
    int ms;
    bool notInUserMode0;
};

// The marks and their pauses as the table is meant to hold them.
const std::vector<Mark> kMarks = {
    {"、", 20, false},  {"·", 20, false},  {"（", 20, false},  {"）", 20, false},  {"。", 300, false},
    {"…", 300, false}, {"．", 300, false}, {"！", 300, false}, {"？", 300, false}, {"—", 240, false},
    {"∶", 240, false}, {"，", 240, false}, {"－", 240, false}, {"：", 240, false}, {"；", 240, false},
    {"  ", 240, false}, {"／", 20, true},  {"＼", 20, true},   {"｜", 20, true},
};

TEST(PauseTable, CodesAreTheMarksInGbk)
{
    ASSERT_EQ(syData_PauseCount, kMarks.size());
    std::set<uint16_t> codes;
    for (uint32_t i = 0; i < syData_PauseCount; ++i) {
        const syPauseRow &row = syData_Pauses[i];
        const Mark &mark = kMarks[i];
        const std::vector<uint8_t> bytes = gbk(mark.utf8);
        ASSERT_EQ(bytes.size(), 2u) << mark.utf8;
        EXPECT_EQ(row.code, (bytes[0] << 8) | bytes[1]) << mark.utf8;
        EXPECT_EQ(row.ms, mark.ms) << mark.utf8;
        EXPECT_EQ(row.notInUserMode0 != 0, mark.notInUserMode0) << mark.utf8;
        codes.insert(row.code);
    }
    EXPECT_EQ(codes.size(), kMarks.size());
}

class Pause : public ProcTest {
protected:
    void SetUp() override
    {
        rig.open();
        start(createPauseClass(rig.env, &rig.ch, rig.filter, &rig.head), false);
    }

    // Begin, the marks (UTF-8, each one symbol chunk), end: the silence bytes
    // the host got.
    size_t pauseOf(const std::vector<std::string> &marks)
    {
        rig.blocks.clear();
        std::vector<uint8_t> scratch(64);
        proc->ops->begin(proc, scratch.data(), static_cast<uint32_t>(scratch.size()));
        for (const std::string &m : marks) {
            const std::vector<uint8_t> b = m == "  " ? std::vector<uint8_t>{0x20, 0x20} : gbk(m);
            EXPECT_EQ(proc->ops->feed(proc, SY_CHUNK_SYMBOL, b.data(), static_cast<uint32_t>(b.size())),
                      SY_FEED_TAKEN)
                << m;
        }
        proc->ops->end(proc);
        for (const auto &b : rig.blocks) {
            EXPECT_EQ(b.code, SYTTS_FORMAT_16K_S16);
            for (uint8_t byte : b.bytes)
                EXPECT_EQ(byte, 0);
        }
        return rig.pcmBytes();
    }
};

TEST_F(Pause, BidsOnlyForSymbols)
{
    EXPECT_EQ(cls->ops->bid(cls, SY_CAT_SYMBOLS, 0), 2u);
    for (uint32_t c : {SY_CAT_MARKUP, SY_CAT_SOUNDS, SY_CAT_RANGE, SY_CAT_CHINESE, SY_CAT_ENGLISH})
        EXPECT_EQ(cls->ops->bid(cls, c, 0), 0u) << c;
}

TEST_F(Pause, LongestPendingPauseIsWrittenOnce)
{
    struct Row {
        std::vector<std::string> marks;
        size_t bytes;
    };
    const std::vector<Row> rows = {
        {{"，", "。"}, 300u * 32u},       // the comma, then the full stop: one 300 ms silence
        {{"。", "，"}, 300u * 32u},       // whatever the order
        {{"、"}, 20u * 32u},
        {{"、", "：", "、"}, 240u * 32u},
        {{"  "}, 240u * 32u},             // two blanks
        {{"“"}, 0},                       // a mark without a pause
        {{}, 0},
        {{"／", "＼", "｜"}, 0},          // user mode 0: separators do not pause
    };
    for (const Row &row : rows)
        EXPECT_EQ(pauseOf(row.marks), row.bytes) << row.marks.size();
    // Nothing carries over to the next stretch.
    EXPECT_EQ(pauseOf({}), 0u);
}

TEST_F(Pause, SeparatorsPauseOutsideUserModeZero)
{
    for (intptr_t mode : {1, 2}) {
        rig.broadcast(syProp_UserMode, mode);
        for (const char *m : {"／", "＼", "｜"})
            EXPECT_EQ(pauseOf({m}), 20u * 32u) << m << " mode " << mode;
    }
    rig.broadcast(syProp_UserMode, 3);  // read as user mode 0
    EXPECT_EQ(pauseOf({"／"}), 0u);
    rig.broadcast(syProp_UserMode, 0);
    EXPECT_EQ(pauseOf({"｜"}), 0u);
}

TEST_F(Pause, OtherChunksAndLengths)
{
    const std::vector<uint8_t> stop = gbk("。");
    EXPECT_EQ(proc->ops->feed(proc, SY_CHUNK_CHINESE, stop.data(), 2), SY_FEED_DECLINED);
    EXPECT_EQ(proc->ops->feed(proc, SY_CHUNK_TAG, stop.data(), 2), SY_FEED_DECLINED);
    // Symbol chunks of other lengths are taken without a pause.
    rig.blocks.clear();
    std::vector<uint8_t> scratch(64);
    proc->ops->begin(proc, scratch.data(), 64);
    const std::vector<uint8_t> three = {0xA1, 0xA3, 0xA1};
    EXPECT_EQ(proc->ops->feed(proc, SY_CHUNK_SYMBOL, three.data(), 3), SY_FEED_TAKEN);
    EXPECT_EQ(proc->ops->feed(proc, SY_CHUNK_SYMBOL, stop.data(), 1), SY_FEED_TAKEN);
    EXPECT_EQ(proc->ops->feed(proc, SY_CHUNK_SYMBOL, nullptr, 0), SY_FEED_TAKEN);
    proc->ops->end(proc);
    EXPECT_EQ(rig.pcmBytes(), 0u);
}

TEST_F(Pause, OutputVoiceOffHoldsPausesBack)
{
    rig.broadcast(syProp_OutputVoice, 0);
    EXPECT_EQ(pauseOf({"。"}), 0u);
    rig.broadcast(syProp_OutputVoice, -1);
    EXPECT_EQ(pauseOf({"。"}), 300u * 32u);
}

TEST_F(Pause, SilenceFollowsTheSpeed)
{
    // A slower user speed (factor 2048 at -32768) doubles the silence.
    rig.env->userLevel = -1;
    rig.broadcast(syProp_Speed, -32768);
    ASSERT_EQ(rig.ch.speedFactor, 2048);
    EXPECT_EQ(pauseOf({"。"}), 2u * 300u * 32u);
}

}  // namespace
