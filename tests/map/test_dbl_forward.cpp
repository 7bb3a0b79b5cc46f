// The data layer's forwarders of the 2D map, picture and 3D loaders (the
// dbl_m2dl_*, dbl_imgl_*, dbl_m3dl_* rows of dbl_forward.tbl): each passes its
// arguments and result unchanged to its loader function (recording fakes).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dbl_forward.h"
#include "tests/fakes/fake_recorder.h"

namespace {

struct ForwardCase {
    const char *name;
    const char *target;
    bool returns;     // the facade hands a result back
    bool checksArgs;  // the target's fake records its arguments by value
    std::function<int64_t()> call;
    std::vector<std::string> args;
};

// Distinct addresses for pointer arguments, large enough for any record a
// hand-written fake reads.
alignas(16) char slots[16][4096];

TEST(DblForwardTest, EveryForwarderReachesItsLoaderWithItsArgumentsAndResult)
{
#define FORWARD_CASE(name, target, returns, checks, call, args) \
    ForwardCase{name, target, returns, checks, call, std::vector<std::string> args},
    const std::vector<ForwardCase> cases = {
#include "dbl_forward_cases.inc"
    };
#undef FORWARD_CASE
    EXPECT_GT(cases.size(), 55u);
    constexpr int32_t kResult = 0x5A17;
    for (const ForwardCase &c : cases) {
        SCOPED_TRACE(c.name);
        navi::fake::reset();
        navi::fake::setResult(c.target, kResult);
        const int64_t result = c.call();
        if (c.returns) {
            EXPECT_EQ(result, kResult);
        }
        const std::vector<navi::fake::Call> calls = navi::fake::calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].name, c.target);
        if (c.checksArgs) {
            EXPECT_EQ(calls[0].args, c.args);
        }
    }
}

}  // namespace
