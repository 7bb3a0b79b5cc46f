// Every generated forward of the facades passes its arguments and result
// unchanged to its one target (the targets run as recording fakes).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/fakes/fake_recorder.h"
#include "layer_forward.h"
#include "mek_forward.h"
#include "mis_forward.h"
#include "vmbl_forward.h"
#include "vmmid_forward.h"

namespace {

struct ForwardCase {
    const char *name;
    const char *target;
    bool returns;      // the facade has a result to hand back
    bool checksArgs;   // the target's fake records its arguments by value
    std::function<int64_t()> call;
    std::vector<std::string> args;
};

// Distinct addresses for pointer arguments, each large enough for any record a
// hand-written fake reads or fills.
[[maybe_unused]] alignas(16) char slots[16][4096];

const std::vector<ForwardCase> &allCases()
{
#define FORWARD_CASE(name, target, returns, checks, call, args) \
    ForwardCase{name, target, returns, checks, call, std::vector<std::string> args},
    static const std::vector<ForwardCase> cases = {
#include "mek_forward_cases.inc"
#include "layer_forward_cases.inc"
#include "mis_forward_cases.inc"
#include "vmbl_forward_cases.inc"
#include "vmmid_forward_cases.inc"
    };
#undef FORWARD_CASE
    return cases;
}

TEST(FacadeTest, EveryForwardReachesItsTargetWithItsArgumentsAndResult)
{
    ASSERT_FALSE(allCases().empty());
    constexpr int32_t kResult = 0x5A17;
    for (const ForwardCase &c : allCases()) {
        SCOPED_TRACE(c.name);
        navi::fake::reset();
        navi::fake::setResult(c.target, kResult);
        const int64_t result = c.call();
        if (c.returns) {
            EXPECT_EQ(result, kResult);
        }
        const std::vector<navi::fake::Call> calls = navi::fake::calls();
        ASSERT_EQ(calls.size(), 1u) << "a forward makes exactly one call";
        EXPECT_EQ(calls[0].name, c.target);
        if (c.checksArgs) {
            EXPECT_EQ(calls[0].args, c.args);
        }
    }
}

}  // namespace
