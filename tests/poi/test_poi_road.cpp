// A local search down the whole road of the top half: the public request
// (GPOI_StartSearchPOI) on the worker thread, the middle facade, the real
// middle module and the scripted kernel under it (poi_kernel_script.h); the
// messages read as the application reads them, the results through the pages
// it asks for.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <vector>

#include "Engine/frame/api/gpi.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/poi/gpoi.h"
#include "Engine/poi/poi_search.h"
#include "tests/fakes/fake_modules.h"
#include "tests/poi/poi_kernel_script.h"
#include "tests/poi/poi_messages.h"

namespace {

using poitest::heldIds;
using poitest::Msg;
using poitest::PoiMessages;
using poitest::record;
using poitest::script;

// The messages once a final one (not an interim rebuilt list) has come.
std::vector<Msg> messagesToTheFinal()
{
    PoiMessages::get().waitFinals(1);
    return PoiMessages::get().all();
}

tagGSEARCHCONDITION keywordSearch()
{
    tagGSEARCHCONDITION c;
    std::memset(&c, 0, sizeof c);
    c.operatorType = GPOI_SEARCH_KEYWORD;
    c.longitude = 116400000;
    c.latitude = 39900000;
    c.keyWord[0] = 'P';
    return c;
}

class PoiRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        poitest::reset();
        PoiMessages::get().clear();
        int32_t off = 0;
        CFG_SetParam(G_POI_NET_SUPPLEMENT, &off);
        POI_Startup();
        GPI_SetMessageCB(PoiMessages::onMessage);
        ASSERT_EQ(GPOI_Startup(), 0);
    }
    void TearDown() override
    {
        GPOI_Cleanup();
        GPI_SetMessageCB(nullptr);
        POI_Cleanup();
    }
};

// Two batches: a rebuilt list after each, then the result; the pages hold the
// records by match value, then priority byte, then distance.
TEST_F(PoiRoad, ALocalSearchEndsWithItsResultAndThePagesHoldItsRecordsInOrder)
{
    script().batches = {{record(1, 19000, 0, 500), record(2, 19500, 0, 900)}, {record(3, 19000, 5, 700)}};
    tagGSEARCHCONDITION c = keywordSearch();
    ASSERT_EQ(GPOI_StartSearchPOI(&c), 0);
    const std::vector<Msg> expected = {{GPOI_MSG_REBUILT, 0}, {GPOI_MSG_REBUILT, 0}, {GPOI_MSG_LOCAL, 0}};
    EXPECT_EQ(messagesToTheFinal(), expected);
    EXPECT_EQ(heldIds(), (std::vector<int32_t>{2, 3, 1}));
    ASSERT_EQ(script().searches.size(), 1u);
    EXPECT_EQ(script().searches[0].keyword, u"P");
    EXPECT_EQ(script().searches[0].condition.lKind, GVMPOI_KIND_NAME);
}

// An abort while the kernel works: the kernel stops at its next check, the
// list keeps what came before, and exactly one final message follows.
TEST_F(PoiRoad, AnAbortStopsTheKernelAndTheSearchStillEndsWithOneResult)
{
    std::promise<void> inBatch, aborted;
    std::shared_future<void> abortedDone = aborted.get_future().share();
    script().batches = {{record(1, 19000, 0, 500)}, {record(2, 19500, 0, 900)}};
    script().afterBatch = [&inBatch, abortedDone](size_t i) {
        if (i != 0) return;
        inBatch.set_value();
        abortedDone.wait();
    };
    tagGSEARCHCONDITION c = keywordSearch();
    ASSERT_EQ(GPOI_StartSearchPOI(&c), 0);
    ASSERT_EQ(inBatch.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(POI_AbortSearchPOI(), 0);
    aborted.set_value();
    const std::vector<Msg> expected = {{GPOI_MSG_REBUILT, 0}, {GPOI_MSG_LOCAL, 0}};
    EXPECT_EQ(messagesToTheFinal(), expected);
    EXPECT_EQ(heldIds(), (std::vector<int32_t>{1}));
}

}  // namespace
