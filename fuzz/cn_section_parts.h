// Small builders of the Chinese front end's section fixtures, shared by the
// seed writers (fuzz_make_seeds) and the suites that lay the same sections
// out by hand.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "tools/irf/rules.h"

namespace navi::cnparts {

// A polyphone rule: its weight, vote, candidates and conditions.
inline irf::PolyRule rule(uint16_t weight, uint8_t vote, uint8_t first,
                          std::vector<irf::PolyCondition> conditions = {}, uint8_t second = 0)
{
    irf::PolyRule r;
    r.weight = weight;
    r.vote = vote;
    r.first = first;
    r.second = second;
    r.conditions = std::move(conditions);
    return r;
}

// The parts' bytes one after the other.
inline std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const std::vector<uint8_t> &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace navi::cnparts
