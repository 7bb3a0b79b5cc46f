// The text-intake tests' rig (text_fixture.h) against the engine's own
// readers and contracts: what a test builds must be what the modules see.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "speech/engine/data/sy_ids.h"
#include "speech/engine/frame/sy_res.h"
#include "tests/speech/engine/text_fixture.h"

namespace {

using namespace navi::speechtest;

// A section written into the rig's pack comes back byte for byte through
// the engine's section lookup; the rig's list, channel and listeners close
// cleanly (ProcRig checks the listener list is empty).
TEST(TextRig, PackSectionsReadBackThroughTheEngine)
{
    const std::vector<uint8_t> rules{1, 0, 0, 0, 0};
    const std::vector<uint8_t> table{9, 8, 7, 6, 5, 4, 3, 2, 1};
    TextRig t;
    t.open(textPack({{syId_RulesMode0, rules}, {syId_MapperGeneral, table}}));
    ASSERT_NE(t.packs, nullptr);
    for (const Section &s : {Section{syId_RulesMode0, rules}, Section{syId_MapperGeneral, table}}) {
        syResItem *item = syRes_Find(t.env(), t.packs, &s.id);
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(syRes_ItemSize(item), s.bytes.size());
        std::vector<uint8_t> got(s.bytes.size());
        ASSERT_TRUE(syRes_ReadBytes(t.env(), item, got.data(), static_cast<uint32_t>(got.size())));
        EXPECT_EQ(got, s.bytes);
        syRes_FreeItem(t.env(), item);
    }
    EXPECT_EQ(syRes_Find(t.env(), t.packs, &syId_Readings0), nullptr);
    EXPECT_TRUE(syEnv_Ok(t.env()));
    syProgress_Report(t.channel(), 3, 4);
    syProgress_Advance(t.channel());
    EXPECT_EQ(t.progress, (std::vector<ProgressEvent>{{3, 4}, {7, 0}}));
    t.close();
}

// Reading a text through the source's operations in slices of every size
// gives the text; seek clamps to the end.
TEST(TextRig, BufferSourceHandsOutAtMostStepBytesAtATime)
{
    const std::vector<uint8_t> text{'a', 0xD6, 0xD0, 'b', 0xB9, 0xFA, '1'};
    for (uint32_t step : {0u, 1u, 2u, 3u}) {
        BufferSource src(text, step);
        syByteSource *s = src.source();
        std::vector<uint8_t> got;
        for (;;) {
            const uint8_t *bytes = nullptr;
            const uint32_t n = s->ops->map(s, &bytes);
            if (n == 0)
                break;
            EXPECT_LE(n, step == 0 ? text.size() : step);
            got.insert(got.end(), bytes, bytes + n);
            s->ops->consume(s, n);
        }
        EXPECT_EQ(got, text) << "step " << step;
        EXPECT_EQ(s->ops->position(s), text.size());
        s->ops->seek(s, 100);
        EXPECT_EQ(s->ops->position(s), text.size());
        s->ops->seek(s, 1);
        EXPECT_EQ(s->ops->position(s), 1u);
    }
}

// The router keeps every call with the text-end flag as it was; the chunks
// fed while the default reading is on are marked; the filter drains at once.
TEST(TextRig, RouterAndFilterRecord)
{
    RecordingRouter r;
    syRouter *router = r.router();
    router->ops->reset(router);
    const uint8_t gbk[] = {0xD6, 0xD0};
    EXPECT_EQ(router->ops->feed(router, 3, gbk, 2), -1);
    RecordingRouter::onDefaultFeed(&r, 1);
    router->textEnd = 1;
    router->ops->feed(router, 7, reinterpret_cast<const uint8_t *>("12"), 0xFFFFFFFFu);
    RecordingRouter::onDefaultFeed(&r, 0);
    router->ops->end(router);
    ASSERT_EQ(r.calls.size(), 4u);
    EXPECT_EQ(r.calls[0].kind, RecordingRouter::Kind::Reset);
    EXPECT_EQ(r.calls[3].kind, RecordingRouter::Kind::End);
    EXPECT_EQ(r.calls[3].textEnd, 1);
    const auto chunks = r.chunks();
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].type, 3u);
    EXPECT_EQ(chunks[0].bytes, (std::vector<uint8_t>{0xD6, 0xD0}));
    EXPECT_FALSE(chunks[0].byDefault);
    EXPECT_EQ(chunks[0].textEnd, 0);
    EXPECT_EQ(chunks[1].bytes, (std::vector<uint8_t>{'1', '2'}));
    EXPECT_TRUE(chunks[1].byDefault);

    NullFilter f;
    EXPECT_EQ(f.filter()->ops->drain(f.filter()), 1);
    EXPECT_EQ(f.drains, 1u);
}

}  // namespace
